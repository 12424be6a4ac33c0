// A PostgreSQL server for the benchmarks that read through PostgreSQL: made in a temporary folder, reached
// only through a Unix socket there, started at first use (as the user nobody under root) and stopped and
// removed when the program ends. A program that cannot start it ends with a message naming what is missing.
// It starts without syncing anything (fsync and full_page_writes off, set in its configuration file, not on
// its command line, so that ALTER SYSTEM can change them): a bench that times commits made durable turns
// them on for that (PosaSincronitzacioPG).
#pragma once

#include <fcntl.h>
#include <glob.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "us_bench.h"

extern char **environ;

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
    std::string opcions = "-k " + s.carpeta + " -c listen_addresses=";
    bool ok = std::system(ComandaPG(s.binaris + "/initdb -D " + q + "/dades -A trust -U talvera -E UTF8 --locale=C "
                                                   "--no-sync >/dev/null 2>&1")
                              .c_str()) == 0;
    if (ok) {
        FILE *c = std::fopen((s.carpeta + "/dades/postgresql.conf").c_str(), "ab");
        ok = c && std::fputs("fsync = off\nfull_page_writes = off\n", c) >= 0;
        if (c && std::fclose(c) != 0) ok = false;
    }
    ok = ok && std::system(ComandaPG(s.binaris + "/pg_ctl -D " + q + "/dades -l " + q + "/servidor.log -w -t 300 -o " +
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

// One psql session on a database of the server, kept open for the program: statements go to its standard
// input and their answers are read from its output up to a mark that it echoes after them, so that a client
// can time statements one by one without starting a program for each. The program ends, with psql's
// message, when a statement fails (psql stops at the first error).
class SessioPsqlBench {
  public:
    explicit SessioPsqlBench(const std::string &base) : base_(base)
    {
        // A psql that ended makes a write fail rather than end the program.
        signal(SIGPIPE, SIG_IGN);
        int a[2], b[2];
        if (pipe2(a, O_CLOEXEC) != 0 || pipe2(b, O_CLOEXEC) != 0) Falla("no pipe for psql");
        posix_spawn_file_actions_t accions;
        posix_spawn_file_actions_init(&accions);
        posix_spawn_file_actions_adddup2(&accions, a[0], 0);
        posix_spawn_file_actions_adddup2(&accions, b[1], 1);
        posix_spawn_file_actions_adddup2(&accions, b[1], 2);
        const std::string carpeta = DonaServidorPGBench().carpeta;
        std::vector<std::string> args = {"psql", "-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", "-h", carpeta, "-U", "talvera", "-d", base};
        std::vector<char *> argv;
        for (std::string &x : args) argv.push_back(x.data());
        argv.push_back(nullptr);
        const int e = posix_spawnp(&pid_, "psql", &accions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&accions);
        close(a[0]);
        close(b[1]);
        entrada_ = a[1];
        sortida_ = b[0];
        if (e != 0) Falla("psql (Debian package postgresql-client) could not be started");
        // The server's notices would come mixed with the answers.
        Executa("SET client_min_messages = warning;");
    }
    ~SessioPsqlBench()
    {
        if (entrada_ >= 0) close(entrada_);
        if (sortida_ >= 0) close(sortida_);
        int st;
        if (pid_ > 0) waitpid(pid_, &st, 0);
    }
    SessioPsqlBench(const SessioPsqlBench &) = delete;
    SessioPsqlBench &operator=(const SessioPsqlBench &) = delete;

    // The answer to complete statements (each closed by ';'), without its last line breaks.
    std::string Executa(std::string sql)
    {
        static const std::string kMarca = "@@fi-de-les-ordres@@";
        while (!sql.empty() && (sql.back() == '\n' || sql.back() == ' ')) sql.pop_back();
        if (sql.empty() || sql.back() != ';') sql += ';';
        sql += "\n\\echo " + kMarca + "\n";
        for (size_t fet = 0; fet < sql.size();) {
            const ssize_t n = write(entrada_, sql.data() + fet, sql.size() - fet);
            if (n <= 0) Falla("psql ended: " + llegit_);
            fet += size_t(n);
        }
        const std::string final = kMarca + "\n";
        while (llegit_.size() < final.size() || llegit_.compare(llegit_.size() - final.size(), final.size(), final) != 0) {
            char b[4096];
            const ssize_t n = read(sortida_, b, sizeof b);
            if (n <= 0) Falla("psql ended: " + llegit_);
            llegit_.append(b, size_t(n));
        }
        std::string r = llegit_.substr(0, llegit_.size() - final.size());
        llegit_.clear();
        while (!r.empty() && r.back() == '\n') r.pop_back();
        return r;
    }
    const std::string &Base() const { return base_; }

  private:
    [[noreturn]] void Falla(const std::string &que)
    {
        std::fprintf(stderr, "psql session on %s: %s\n", base_.c_str(), que.c_str());
        std::exit(1);
    }
    std::string base_, llegit_;
    pid_t pid_ = -1;
    int entrada_ = -1, sortida_ = -1;
};

// The server made to sync every commit (fsync, full_page_writes and synchronous_commit on) or to sync
// nothing as it started (fsync and full_page_writes off; synchronous_commit stays on, its default, which
// without fsync syncs nothing), set with ALTER SYSTEM and a reload and read back with SHOW until the session
// sees it (the program ends when it does not within 20 s). Once syncing, one commit makes durable what the
// server wrote without syncing before (its log that the files' cache still holds), so that no timed commit
// pays for it.
inline void PosaSincronitzacioPG(SessioPsqlBench &s, bool sincronitza)
{
    const std::string v = sincronitza ? "on" : "off";
    s.Executa("ALTER SYSTEM SET fsync = " + v + "; ALTER SYSTEM SET full_page_writes = " + v +
              "; ALTER SYSTEM SET synchronous_commit = on; SELECT pg_reload_conf();");
    const std::string esperat = v + "\n" + v + "\non";
    std::string vist;
    for (int k = 0; k < 2000; k++) {
        vist = s.Executa("SHOW fsync; SHOW full_page_writes; SHOW synchronous_commit;");
        if (vist == esperat) {
            if (sincronitza) s.Executa("BEGIN; SELECT txid_current(); COMMIT;");
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (char &c : vist)
        if (c == '\n') c = ' ';
    std::fprintf(stderr, "the PostgreSQL server did not take fsync and full_page_writes = %s, synchronous_commit = on (SHOW gives %s)\n",
                 v.c_str(), vist.c_str());
    std::exit(1);
}

// How many times the server has synced its log (pg_stat_wal's wal_sync, the session's own counts sent
// first): the syncs of what a client timed are the difference across it.
inline double SincronitzacionsRegistrePG(SessioPsqlBench &s)
{
    s.Executa("SELECT pg_stat_force_next_flush();");
    return std::strtod(s.Executa("SELECT wal_sync FROM pg_stat_wal;").c_str(), nullptr);
}

} // namespace tvbench
