// Servers on 127.0.0.1 for the transfer tests: small Python programs in tests/fixtures/servidors, started
// on a free port and stopped (by their process id) when the object goes; they also stop by themselves.
#pragma once

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "testenv.h"

namespace tvtest {

class Servidor {
public:
    // script: a file of tests/fixtures/servidors; args: its arguments.
    Servidor(const std::string &script, const std::vector<std::string> &args = {},
             const std::vector<std::pair<std::string, std::string>> &entorn = {})
    {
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
        FILE *f = fdopen(tub[0], "r");
        if (f) {
            if (fscanf(f, "%d", &port_) != 1) port_ = 0;
            fclose(f);
        }
    }
    ~Servidor()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    int Port() const { return port_; }
    std::string Url(const std::string &cami, const char *esquema = "http") const
    {
        return std::string(esquema) + "://127.0.0.1:" + std::to_string(port_) + cami;
    }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

} // namespace tvtest
