// A PostgreSQL server for the benchmarks that read through PostgreSQL: made in a temporary folder, reached
// only through a Unix socket there, started at first use (as the user nobody under root) and stopped and
// removed when the program ends. A program that cannot start it ends with a message naming what is missing.
#pragma once

#include <glob.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "us_bench.h"

namespace tvbench {

// A text between single quotes for the shell.
inline std::string CometesShell(const std::string &s)
{
    std::string r = "'";
    for (char c : s) r += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return r + "'";
}

// The first file that a pattern finds; empty when none.
inline std::string PrimerFitxer(const char *patro)
{
    glob_t g{};
    std::string r;
    if (glob(patro, 0, nullptr, &g) == 0 && g.gl_pathc > 0) r = g.gl_pathv[0];
    globfree(&g);
    return r;
}

inline std::string ComandaPG(const std::string &ordre) { return geteuid() == 0 ? "runuser -u nobody -- " + ordre : ordre; }

struct ServidorPGBench {
    std::string carpeta, binaris;
    bool en_marxa = false;
    ~ServidorPGBench()
    {
        if (en_marxa)
            std::system(ComandaPG(binaris + "/pg_ctl -D " + CometesShell(carpeta + "/dades") +
                                  " -m immediate -w stop >/dev/null 2>&1")
                            .c_str());
        if (!carpeta.empty()) std::system(("rm -rf " + CometesShell(carpeta)).c_str());
    }
};

// The server, started once; its user is "talvera".
inline ServidorPGBench &DonaServidorPGBench()
{
    static ServidorPGBench s;
    static bool fet = false;
    if (fet) return s;
    fet = true;
    std::string pg_ctl = PrimerFitxer("/usr/lib/postgresql/*/bin/pg_ctl");
    if (pg_ctl.empty()) {
        std::fprintf(stderr, "the PostgreSQL server (Debian package postgresql) is not installed\n");
        std::exit(1);
    }
    s.binaris = pg_ctl.substr(0, pg_ctl.size() - 7);
    char *plantilla = tvbench::PlantillaTemporal("talvera-bpg-XXXXXX");
    s.carpeta = mkdtemp(plantilla);
    std::string q = CometesShell(s.carpeta);
    if (geteuid() == 0) std::system(("chown nobody " + q).c_str());
    std::string opcions = "-k " + s.carpeta + " -c listen_addresses= -c fsync=off -c full_page_writes=off";
    bool ok = std::system(ComandaPG(s.binaris + "/initdb -D " + q + "/dades -A trust -U talvera -E UTF8 --locale=C "
                                                   "--no-sync >/dev/null 2>&1")
                              .c_str()) == 0 &&
              std::system(ComandaPG(s.binaris + "/pg_ctl -D " + q + "/dades -l " + q + "/servidor.log -w -t 300 -o " +
                                    CometesShell(opcions) + " start >/dev/null 2>&1")
                              .c_str()) == 0;
    if (!ok) {
        std::fprintf(stderr, "the PostgreSQL server did not start\n");
        std::exit(1);
    }
    s.en_marxa = true;
    return s;
}

// psql on a database of the server, with more arguments.
inline std::string PsqlBench(const std::string &base, const std::string &extra)
{
    return "psql -X -q -A -t -h " + CometesShell(DonaServidorPGBench().carpeta) + " -U talvera -d " + base + " " + extra;
}

// A database of the server made empty.
inline void CreaBaseBench(const std::string &base)
{
    std::system((PsqlBench("postgres", "-c " + CometesShell("CREATE DATABASE " + base)) + " >/dev/null").c_str());
}

// psql's answer to an SQL text on a database, without its last line breaks; the program ends when psql fails.
// The text goes through a file (one of many rows passes what one argument may hold).
inline std::string ExecutaSQLBench(const std::string &base, const std::string &sql, const std::string &fitxer)
{
    if (FILE *f = std::fopen(fitxer.c_str(), "wb")) {
        std::fwrite(sql.data(), 1, sql.size(), f);
        std::fclose(f);
    }
    FILE *p = popen((PsqlBench(base, "-v ON_ERROR_STOP=1 -f " + CometesShell(fitxer)) + " 2>&1").c_str(), "r");
    std::string r;
    char b[4096];
    size_t n;
    while (p && (n = fread(b, 1, sizeof b, p)) > 0) r.append(b, n);
    if (!p || pclose(p) != 0) {
        std::fprintf(stderr, "psql failed: %s\n", r.c_str());
        std::exit(1);
    }
    while (!r.empty() && r.back() == '\n') r.pop_back();
    return r;
}

} // namespace tvbench
