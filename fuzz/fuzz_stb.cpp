// Message tables from outside bytes: the input becomes the message file (first byte even) or the
// definition file (first byte odd) of a general table, which is loaded into memory and also read in
// file mode, and looked up.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "compat/paths.h"
#include "compat/ui.h"
#include "general/missatge.h"
#include "general/stb.h"

namespace {

std::string g_folder;

void Neteja()
{
    for (const char *name : {"/general.DST", "/general.STB"}) ::remove((g_folder + name).c_str());
    ::rmdir(g_folder.c_str());
}

void Escriu(const std::string &path, const uint8_t *data, size_t size)
{
    FILE *f = ::fopen(path.c_str(), "wb");
    if (!f) abort();
    if (size) fwrite(data, 1, size, f);
    fclose(f);
}

void Escriu(const std::string &path, const std::string &text) { Escriu(path, (const uint8_t *)text.data(), text.size()); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (g_folder.empty()) {
        char tmpl[] = "/tmp/fuzz_stb_XXXXXX";
        if (!mkdtemp(tmpl)) abort();
        g_folder = tmpl;
        atexit(Neteja);
        compat::ui::SetDriver(compat::ui::MakeDriver("auto"));
        ModeMut = 1; // no boxes: the reports are what is under test, not the user
    }
    const std::string dst = "#define MANCA_MEMORIA 264\n#define NOM_IDIOMA 8039\n#define A 1\n#define B 2\n";
    const std::string msg = "MANCA_MEMORIA, \"Out of memory\"\nNOM_IDIOMA, \"English\"\nA, \"a\"\nB, \"b\\\"\"\n";
    bool definicions = size > 0 && (data[0] & 1);
    if (definicions) {
        Escriu(g_folder + "/general.DST", data + 1, size - 1);
        Escriu(g_folder + "/general.STB", msg);
    } else {
        Escriu(g_folder + "/general.DST", dst);
        Escriu(g_folder + "/general.STB", size ? data + 1 : data, size ? size - 1 : 0);
    }
    std::string programa = compat::WindowsPath(g_folder + "/prog.exe");
    // Memory mode: the whole table is parsed; then file mode, which scans for each identifier.
    for (int flags : {7, 3}) {
        if (IniciaStb(programa.c_str(), flags) == 0) {
            for (uint16_t id : {0, 1, 2, 264, 8039, 9999}) stb(0, id, 3);
            stbDonaDescriptorDeID(0, 1);
            stbDonaIDDeDescriptor("A");
            char *t = TradueixTextSTB("STB#B");
            AlliberaTextSTB(t);
        }
        FinalitzaStb();
    }
    return 0;
}
