// Runs the validator program and reads its answer.
#include "validador_apart.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

// Starts the validator program with its standard output on a pipe, reads that output to its end,
// waits for the process and splits the text back into faults and area. A missing pipe, a failed
// start and an unexpected ending all come back through errors, as a layer's own faults do.
extern char **environ;

namespace tvtest {

ResultatValidacio ValidaTopologiaAPart(const std::string &base_arcs, const std::string &base_pol)
{
    ResultatValidacio r;
    const std::string programa = TALVERA_VALIDA_TOPOLOGIA;
    int p[2];
    if (pipe(p) != 0) {
        r.errors = "no pipe for the validator program";
        return r;
    }
    posix_spawn_file_actions_t accions;
    posix_spawn_file_actions_init(&accions);
    posix_spawn_file_actions_adddup2(&accions, p[1], 1);
    posix_spawn_file_actions_addclose(&accions, p[0]);
    posix_spawn_file_actions_addclose(&accions, p[1]);
    std::string a0 = programa, a1 = base_arcs, a2 = base_pol;
    char *args[] = {a0.data(), a1.data(), base_pol.empty() ? nullptr : a2.data(), nullptr};
    pid_t fill = -1;
    const int engegat = posix_spawn(&fill, programa.c_str(), &accions, nullptr, args, environ);
    posix_spawn_file_actions_destroy(&accions);
    // The parent's write end has to be closed before reading: while it is open, read never meets
    // the end of the output and the loop below would not finish.
    close(p[1]);
    std::string sortida;
    char b[4096];
    for (ssize_t n; engegat == 0 && ((n = read(p[0], b, sizeof b)) > 0 || (n < 0 && errno == EINTR));)
        if (n > 0) sortida.append(b, size_t(n));
    close(p[0]);
    int estat = 0;
    if (engegat != 0 || waitpid(fill, &estat, 0) != fill) {
        r.errors = "the validator program " + programa + " could not be run";
        return r;
    }
    // The faults, then the area on the last line.
    const size_t fi = sortida.size() && sortida.back() == '\n' ? sortida.size() - 1 : sortida.size();
    // For a sound layer of area 2 the output is "\n2\n": fi is 2 and salt 0, so errors comes out
    // empty and the area is read from position 1.
    const size_t salt = sortida.rfind('\n', fi ? fi - 1 : 0);
    if (!WIFEXITED(estat) || WEXITSTATUS(estat) > 1 || salt == std::string::npos) {
        r.errors = "the validator program " + programa + " ended without its answer: " + sortida;
        return r;
    }
    r.errors = sortida.substr(0, salt);
    r.area = std::strtod(sortida.c_str() + salt + 1, nullptr);
    if (WEXITSTATUS(estat) == 1 && r.errors.empty()) r.errors = "the validator program found faults it did not name";
    return r;
}

} // namespace tvtest
