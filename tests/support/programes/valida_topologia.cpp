// The tests' topology validator (validador_topologia.h) as a program of its own, built optimised and without
// the sanitizers, for layers too large to check inside a test: at a million arcs it takes seconds here and
// near a minute in the test code (unoptimised, every allocation through the sanitizers' allocator).
// Arguments: the arc-node set's path without extension, and the polygon layer's (or nothing). Prints the
// faults found (nothing when the layer is sound) and, on the last line, the polygons' total area. Exit
// status 0 when sound, 1 when not, 2 for wrong arguments.
#include <cstdio>

#include "validador_topologia.h"

int main(int argc, char **argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s arc_base [polygon_base]\n", argv[0]);
        return 2;
    }
    const tvtest::ResultatValidacio r = tvtest::ValidaTopologia(argv[1], argc == 3 ? argv[2] : "");
    std::printf("%s\n%.17g\n", r.errors.c_str(), r.area);
    return r.errors.empty() ? 0 : 1;
}
