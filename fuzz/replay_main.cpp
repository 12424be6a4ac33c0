// Replays every file of a corpus folder through a fuzz target, so that the sanitizers check each input that
// once mattered: fuzz_replay TARGET CORPUS...
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

// Has to come before the include of fuzz_targets.h, whose kFuzzTargets table is walked below as
// entries of this type.
struct FuzzTarget {
    const char *name;
    int (*test_one_input)(const uint8_t *data, size_t size);
};
#include "fuzz_targets.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv);

int main(int argc, char **argv)
{
    namespace fs = std::filesystem;
    const FuzzTarget *target = nullptr;
    // The argc test keeps argv[1] from being read when no argument was given; target then stays
    // null and the usage is printed.
    for (const FuzzTarget &t : kFuzzTargets)
        if (argc > 1 && std::strcmp(t.name, argv[1]) == 0) target = &t;
    if (!target) {
        std::fprintf(stderr, "usage: fuzz_replay TARGET CORPUS...\n");
        // Asking for --help takes this same path and also ends with 2, but without the complaint
        // about an unknown target.
        if (argc > 1 && std::strcmp(argv[1], "--help") != 0) std::fprintf(stderr, "no fuzz target named %s\n", argv[1]);
        std::fprintf(stderr, "targets:");
        for (const FuzzTarget &t : kFuzzTargets) std::fprintf(stderr, " %s", t.name);
        std::fprintf(stderr, "\n");
        return 2;
    }
    // Every argument is looked at before any input runs, so a stray option stops the program with
    // nothing replayed.
    for (int i = 2; i < argc; i++)
        if (argv[i][0] == '-') {
            std::fprintf(stderr, "usage: fuzz_replay TARGET CORPUS...: %s is no corpus\n", argv[i]);
            return 2;
        }
    LLVMFuzzerInitialize(&argc, &argv);
    int count = 0;
    for (int i = 2; i < argc; i++) {
        fs::path root(argv[i]);
        if (!fs::exists(root)) {
            std::fprintf(stderr, "corpus %s does not exist\n", argv[i]);
            return 1;
        }
        // The paths are gathered before the first one is run, so files a target writes cannot
        // disturb the directory walk.
        std::vector<fs::path> files;
        if (fs::is_directory(root)) {
            for (const auto &e : fs::recursive_directory_iterator(root))
                if (e.is_regular_file()) files.push_back(e.path());
        } else {
            files.push_back(root);
        }
        for (const auto &f : files) {
            std::ifstream in(f, std::ios::binary);
            std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // The result is ignored: a failing input shows itself by ending the process, through
            // abort or a sanitizer.
            target->test_one_input(bytes.data(), bytes.size());
            count++;
        }
    }
    std::printf("replayed %d inputs\n", count);
    // A corpus that lost its files would otherwise pass while checking nothing.
    if (count == 0) {
        std::fprintf(stderr, "no input to replay\n");
        return 1;
    }
    return 0;
}
