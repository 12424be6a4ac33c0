// Writers killed (kill -9) at a chosen step of putting a layer's files in place, and two writers of one
// layer at once: real processes made with fork, held and let go through pipes (no waiting on the clock).
// Linux-only, as are the tests that include it.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "general/fitxer.h"
#include "general/substfitx.h"
#include "testenv.h"

namespace tvtest {

namespace escriptors_morts {

inline int &Avis()
{
    static int f = -1;
    return f;
}
inline int &Espera()
{
    static int f = -1;
    return f;
}
inline size_t &Pas()
{
    static size_t p = 0;
    return p;
}

// The hook of a child: at its step, says so on the pipe and waits until the parent lets it go (a byte) or
// kills it.
inline void Atura(size_t posats)
{
    if (posats != Pas()) return;
    if (write(Avis(), "r", 1) != 1) _exit(7);
    char c;
    if (read(Espera(), &c, 1) != 1) _exit(8);
}

// A child that runs escriu stopped at step pas; *avis is read once it is there, a byte on *espera lets it go.
inline pid_t Engega(size_t pas, const std::function<int()> &escriu, int *avis, int *espera)
{
    int a[2], e[2];
    if (pipe(a) != 0) return -1;
    if (pipe(e) != 0) {
        close(a[0]);
        close(a[1]);
        return -1;
    }
    const pid_t fill = fork();
    if (fill == 0) {
        close(a[0]);
        close(e[1]);
        Avis() = a[1];
        Espera() = e[0];
        Pas() = pas;
        GanxoEscripturaConjunta = Atura;
        _exit(escriu() == 0 ? 0 : 1);
    }
    close(a[1]);
    close(e[0]);
    *avis = a[0];
    *espera = e[1];
    return fill;
}

} // namespace escriptors_morts

// Runs escriu in a child process that stops at step pas of EscripturaConjunta::Substitueix
// (kAbansDeSubstituir: every file written and none in place; 0: the record written; n: n files in place),
// and kills it there. False when the child ended without getting there.
inline bool MataEscriptorAlPas(size_t pas, const std::function<int()> &escriu)
{
    int avis = -1, espera = -1;
    const pid_t fill = escriptors_morts::Engega(pas, escriu, &avis, &espera);
    if (fill < 0) return false;
    char c;
    const bool hi_es = read(avis, &c, 1) == 1;
    kill(fill, SIGKILL);
    waitpid(fill, nullptr, 0);
    close(avis);
    close(espera);
    return hi_es;
}

// What the next writer of this program in the folder does first, done by another process: a fork that
// names the folder by a spelling this process never uses itself (a process cleans each folder once, by the
// name it is given, and the fork inherits what this one cleaned). Only forks use the spelling, so one does:
// a spelling that grew with every call passed the path limit after a few hundred calls. False when the
// child could not write there.
inline bool NetejaCarpetaDesDAltreProces(const std::string &dir)
{
    const std::string cami = W(dir + "/./altre_escriptor.dbf");
    const pid_t fill = fork();
    if (fill == 0) {
        char temporal[4096];
        FILE *f = ObreFitxerAlCostat(cami.c_str(), temporal, sizeof temporal);
        if (!f) _exit(1);
        fclose(f);
        EsborraFitxer(temporal);
        _exit(0);
    }
    int estat = 0;
    return fill > 0 && waitpid(fill, &estat, 0) == fill && WIFEXITED(estat) && WEXITSTATUS(estat) == 0;
}

// Two writers of one layer at once: the first stops once it has put one file in place, the second runs
// until it is about to put its own in place (or waits for the first), and then the first goes on. True when
// both ended with 0.
inline bool DosEscriptorsAlhora(const std::function<int()> &primer, const std::function<int()> &segon)
{
    int avis_a = -1, espera_a = -1, avis_b = -1, espera_b = -1;
    const pid_t a = escriptors_morts::Engega(1, primer, &avis_a, &espera_a);
    if (a < 0) return false;
    char c;
    bool be = read(avis_a, &c, 1) == 1;
    const pid_t b = be ? escriptors_morts::Engega(kAbansDeSubstituir, segon, &avis_b, &espera_b) : -1;
    if (b > 0) {
        be = read(avis_b, &c, 1) == 1 && write(espera_b, "g", 1) == 1;
        be = write(espera_a, "g", 1) == 1 && be;
    }
    int sa = 0, sb = 0;
    if (b <= 0) kill(a, SIGKILL);
    waitpid(a, &sa, 0);
    if (b > 0) waitpid(b, &sb, 0);
    for (int f : {avis_a, espera_a, avis_b, espera_b})
        if (f >= 0) close(f);
    return be && b > 0 && WIFEXITED(sa) && WEXITSTATUS(sa) == 0 && WIFEXITED(sb) && WEXITSTATUS(sb) == 0;
}

} // namespace tvtest
