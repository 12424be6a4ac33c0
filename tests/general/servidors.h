// Servers on 127.0.0.1 for the transfer tests: small Python programs in tests/fixtures/servidors, started
// on a free port and stopped (by their process id) when the object goes; they also stop by themselves when
// the test process goes. WaitForChildProcesses does not wait for them.
#pragma once

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif
#include <vector>

#include "testenv.h"

namespace tvtest {

class Servidor {
public:
    // script: a file of tests/fixtures/servidors; args: its arguments.
    Servidor(const std::string &script, const std::vector<std::string> &args = {},
             const std::vector<std::pair<std::string, std::string>> &entorn = {})
    {
#ifdef _WIN32
        // Under Wine a test cannot start python3: the plain HTTP server (no arguments, no environment) is
        // started by CTest for the whole run and has written its port to a file of the build. Any other
        // server has port 0.
        if (script != "servidor_http.py" || !args.empty() || !entorn.empty()) return;
        std::string fitxer = std::string("Z:") + TALVERA_BINARY_DIR + "/servidor_http.port";
        if (FILE *f = std::fopen(fitxer.c_str(), "r")) {
            if (std::fscanf(f, "%d", &port_) != 1) port_ = 0;
            std::fclose(f);
        }
#else
        int tub[2];
        if (pipe(tub) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(tub[1], 1);
            close(tub[0]);
            close(tub[1]);
            for (auto &e : entorn) setenv(e.first.c_str(), e.second.c_str(), 1);
            std::string cami = Fixture("servidors/" + script);
            std::vector<char *> argv{(char *)"/usr/bin/python3", (char *)cami.c_str()};
            for (const std::string &a : args) argv.push_back((char *)a.c_str());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(tub[1]);
        if (pid_ > 0) MarkServerProcess(long(pid_), true);
        FILE *f = fdopen(tub[0], "r");
        if (f) {
            if (fscanf(f, "%d", &port_) != 1) port_ = 0;
            fclose(f);
        }
#endif
    }
#ifndef _WIN32
    ~Servidor()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            MarkServerProcess(long(pid_), false);
            waitpid(pid_, nullptr, 0);
        }
    }
#endif
    int Port() const { return port_; }
    std::string Url(const std::string &cami, const char *esquema = "http") const
    {
        return std::string(esquema) + "://127.0.0.1:" + std::to_string(port_) + cami;
    }

private:
#ifndef _WIN32
    pid_t pid_ = -1;
#endif
    int port_ = 0;
};

} // namespace tvtest
