// A private PostgreSQL server for the benches that compare with it: initdb in a temporary folder, listening
// on a Unix socket there only (as the user nobody under root), started once per process and stopped and
// removed at exit; and the psql command line that reaches it.
#pragma once

#include <glob.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace tvbench {

// A shell word.
inline std::string Cometes(const std::string &s)
{
    std::string r = "'";
    for (char c : s) r += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return r + "'";
}

// The first file the pattern matches, or "".
inline std::string Llibreria(const char *patro)
{
    glob_t g{};
    std::string r;
    if (glob(patro, 0, nullptr, &g) == 0 && g.gl_pathc > 0) r = g.gl_pathv[0];
    globfree(&g);
    return r;
}

inline std::string ComandaPG(const std::string &ordre) { return geteuid() == 0 ? "runuser -u nobody -- " + ordre : ordre; }

struct ServidorPG {
    std::string carpeta, binaris;
    bool en_marxa = false;
    ~ServidorPG()
    {
        if (en_marxa)
            std::system(ComandaPG(binaris + "/pg_ctl -D " + Cometes(carpeta + "/dades") + " -m immediate -w stop >/dev/null 2>&1").c_str());
        if (!carpeta.empty()) std::system(("rm -rf " + Cometes(carpeta)).c_str());
    }
};

// The server, started at the first call; a missing or failed server ends the program with its cause.
inline ServidorPG &ServidorPostgres()
{
    static ServidorPG s;
    static bool fet = false;
    if (fet) return s;
    fet = true;
    std::string pg_ctl = Llibreria("/usr/lib/postgresql/*/bin/pg_ctl");
    if (pg_ctl.empty()) {
        std::fprintf(stderr, "the PostgreSQL server (Debian package postgresql) is not installed\n");
        std::exit(1);
    }
    s.binaris = pg_ctl.substr(0, pg_ctl.size() - 7);
    char plantilla[] = "/tmp/talvera-bpg-XXXXXX";
    s.carpeta = mkdtemp(plantilla);
    std::string q = Cometes(s.carpeta);
    if (geteuid() == 0) std::system(("chown nobody " + q).c_str());
    std::string opcions = "-k " + s.carpeta + " -c listen_addresses= -c fsync=off -c full_page_writes=off";
    bool ok = std::system(ComandaPG(s.binaris + "/initdb -D " + q + "/dades -A trust -U talvera -E UTF8 --locale=C "
                                                   "--no-sync >/dev/null 2>&1").c_str()) == 0 &&
              std::system(ComandaPG(s.binaris + "/pg_ctl -D " + q + "/dades -l " + q + "/servidor.log -w -t 300 -o " +
                                    Cometes(opcions) + " start >/dev/null 2>&1").c_str()) == 0;
    if (!ok) {
        std::fprintf(stderr, "the PostgreSQL server did not start\n");
        std::exit(1);
    }
    s.en_marxa = true;
    return s;
}

// psql on the server's database, with the extra arguments.
inline std::string PsqlPG(const std::string &extra)
{
    return "psql -X -q -A -t -h " + Cometes(ServidorPostgres().carpeta) + " -U talvera -d postgres " + extra;
}

} // namespace tvbench
