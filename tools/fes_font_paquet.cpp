// Turns a package into a C++ source that holds it as the installer's embedded data: consecutive blocks,
// each preceded by its length as a little-endian u32, which the installer writes out in order.
//
//   fes_font_paquet PACKAGE.qxz OUTPUT.cpp
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "us_eina.h"

// Reads the whole package into memory, cuts it into blocks of at most 87334 bytes with a length
// before each, and prints the result as a decimal byte array with its size. An empty package gives
// no blocks and a size of 0.
int main(int argc, char **argv)
{
    const char us[] = "usage: fes_font_paquet PACKAGE.qxz OUTPUT.cpp\n";
    if (einaus::DemanaUs(argc, argv, us, argc)) return 2;
    if (argc != 3) {
        std::fputs(us, stderr);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "fes_font_paquet: cannot open %s\n", argv[1]);
        return 1;
    }
    std::vector<unsigned char> paquet((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t kBloc = 87334;
    std::vector<unsigned char> dades;
    for (size_t pos = 0; pos < paquet.size(); pos += kBloc) {
        size_t n = paquet.size() - pos < kBloc ? paquet.size() - pos : kBloc;
        // Low byte first whatever the host's byte order: a full block of 87334 gives 38, 85, 1, 0.
        for (int i = 0; i < 4; i++) dades.push_back((unsigned char)(n >> (8 * i)));
        dades.insert(dades.end(), paquet.begin() + long(pos), paquet.begin() + long(pos + n));
    }
    // The extern declarations come first because a const at namespace scope would otherwise be
    // local to the generated source and could not be linked to.
    std::string out = "// Made at build time from " + std::string(argv[1]) +
                      ": the installer's embedded package.\n#include <cstddef>\n\nextern const unsigned char "
                      "DadesPaquetInstalacio[];\nextern const size_t MidaDadesPaquetInstalacio;\n\nconst unsigned "
                      "char DadesPaquetInstalacio[] = {\n";
    char buf[8];
    for (size_t i = 0; i < dades.size(); i++) {
        std::snprintf(buf, sizeof buf, "%u,", unsigned(dades[i]));
        out += buf;
        if (i % 24 == 23) out += '\n';
    }
    // The final 0 closes the list after the last comma and keeps the array from being empty; the
    // size leaves it out.
    out += "0};\nconst size_t MidaDadesPaquetInstalacio = " + std::to_string(dades.size()) + ";\n";
    std::FILE *f = std::fopen(argv[2], "wb");
    if (!f || std::fwrite(out.data(), 1, out.size(), f) != out.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "fes_font_paquet: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
