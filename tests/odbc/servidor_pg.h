// A PostgreSQL server for the tests of this process: made in a temporary folder, reached only through a Unix
// socket there, started once at first use and stopped and removed when the process ends. The server refuses
// to run as root: under root it runs as the unprivileged user "nobody".
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <glob.h>
#include <string>
#include <unistd.h>

#include "testenv.h"

namespace odbctest {

inline const char kUsuariPG[] = "talvera";
// The one user that the server asks for a password (every other user is trusted).
inline const char kUsuariPGClau[] = "talvera_clau";

struct ServidorPG {
    std::string carpeta;  // holds the data folder, the log and the socket
    std::string binaris;  // PostgreSQL's programs
    std::string error;    // why the server is not running; empty when it runs
};

inline std::string ComandaPG(const ServidorPG &s, const std::string &ordre)
{
    std::string c = ordre;
    if (geteuid() == 0) c = "runuser -u nobody -- " + c;
    return c;
}

inline void AturaServidorPG();

inline ServidorPG &DonaServidorPG()
{
    static ServidorPG s;
    static bool fet = false;
    if (fet) return s;
    fet = true;
    glob_t g{};
    if (glob("/usr/lib/postgresql/*/bin/pg_ctl", 0, nullptr, &g) == 0 && g.gl_pathc > 0) {
        s.binaris = g.gl_pathv[g.gl_pathc - 1];
        s.binaris.resize(s.binaris.size() - std::string("/pg_ctl").size());
    }
    globfree(&g);
    if (s.binaris.empty()) {
        s.error = "the PostgreSQL server (Debian package postgresql) is not installed";
        return s;
    }
    // A short path: the socket's own path must fit in 107 bytes.
    char plantilla[] = "/tmp/talvera-pg-XXXXXX";
    if (!mkdtemp(plantilla)) {
        s.error = "cannot make the PostgreSQL server's folder";
        return s;
    }
    s.carpeta = plantilla;
    std::atexit(AturaServidorPG);
    if (geteuid() == 0 && tvtest::RunCommand("chown nobody " + tvtest::QuoteForCommand(s.carpeta)) != 0) {
        s.error = "cannot give the PostgreSQL server's folder to the user nobody";
        return s;
    }
    std::string q = tvtest::QuoteForCommand(s.carpeta);
    std::string initdb = ComandaPG(s, s.binaris + "/initdb -D " + q + "/dades -A trust -U " + kUsuariPG +
                                          " -E UTF8 --locale=C --no-sync >" + q + "/initdb.log 2>&1");
    if (tvtest::RunCommand(initdb) != 0) {
        s.error = "initdb failed: " + tvtest::ReadFile(s.carpeta + "/initdb.log");
        return s;
    }
    std::string hba = ComandaPG(s, "sed -i " + tvtest::QuoteForCommand(std::string("1i local all ") + kUsuariPGClau +
                                                                    " scram-sha-256") +
                                       " " + q + "/dades/pg_hba.conf");
    if (tvtest::RunCommand(hba) != 0) {
        s.error = "cannot ask the PostgreSQL server for a password";
        return s;
    }
    std::string opcions = "-k " + s.carpeta + " -c listen_addresses= -c fsync=off -c full_page_writes=off";
    std::string inici = ComandaPG(s, s.binaris + "/pg_ctl -D " + q + "/dades -l " + q + "/servidor.log -w -t 300 -o " +
                                         tvtest::QuoteForCommand(opcions) + " start >/dev/null 2>&1");
    if (tvtest::RunCommand(inici) != 0) {
        s.error = "the PostgreSQL server did not start: " + tvtest::ReadFile(s.carpeta + "/servidor.log");
        return s;
    }
    return s;
}

inline void AturaServidorPG()
{
    ServidorPG &s = DonaServidorPG();
    if (s.carpeta.empty()) return;
    std::string q = tvtest::QuoteForCommand(s.carpeta);
    if (!s.binaris.empty())
        tvtest::RunCommand(ComandaPG(s, s.binaris + "/pg_ctl -D " + q + "/dades -m immediate -w stop >/dev/null 2>&1"));
    tvtest::RunCommand("rm -rf " + q);
    s.carpeta.clear();
}

// What psql prints for a command on database DB (unaligned, tuples only).
inline std::string PsqlPG(const std::string &db, const std::string &sql)
{
    ServidorPG &s = DonaServidorPG();
    return tvtest::CommandOutput("psql -X -q -A -t -h " + tvtest::QuoteForCommand(s.carpeta) + " -U " + kUsuariPG +
                                 " -d " + tvtest::QuoteForCommand(db) + " -c " + tvtest::QuoteForCommand(sql) +
                                 " 2>&1");
}

} // namespace odbctest
