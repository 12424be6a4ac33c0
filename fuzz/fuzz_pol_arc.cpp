// Arc sides from outside polygon files: the bytes are read as a polygon file whose arc source has as many
// arcs as the last byte says, its side table built by the three readers (completed and left open) and
// written back to a scratch file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "compat/ui.h"
#include "general/memoria.h"
#include "general/missatge.h"
#include "vector/LibTop.h"
#include "vector/pol_arc.h"

namespace {
std::string g_carpeta;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (g_carpeta.empty()) {
        char tmpl[] = "/tmp/fuzz_pol_arc_XXXXXX";
        if (!mkdtemp(tmpl)) abort();
        g_carpeta = tmpl;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(g_carpeta, ec);
        });
        compat::ui::SetDriver(compat::ui::MakeDriver("auto"));
        ModeMut = 1;
    }
    const std::string cami = g_carpeta + "/input.pol", copia = g_carpeta + "/copia.pol";
    FILE *f = ::fopen(cami.c_str(), "wb");
    if (!f) abort();
    if (size) fwrite(data, 1, size, f);
    fclose(f);
    f = ::fopen(cami.c_str(), "rb");
    if (!f) abort();
    const uint32_t a = size ? data[size - 1] : 0;
    CAPCALERA_VECTOR c;
    REGISTRE_POLIGON *pol = nullptr;
    if (LlegeixCapcaleraVector(f, "pol", &c) == 0) pol = LlegeixPoligonsVector(f, c.nElements, a, nullptr, true);
    for (int lector = 0; pol && lector < 3; lector++) {
        for (bool oberta : {false, true}) {
            COSTAT_ARC_POLIGON *t = lector == 0   ? Llegeix_pol_arc(f, pol, c.nElements, a, oberta)
                                    : lector == 1 ? Llegeix_pol_arc_QX_calloc(f, pol, c.nElements, a, oberta)
                                                  : Llegeix_pol_arc_rapid(f, pol, c.nElements, a, oberta);
            if (!t) continue;
            if (FILE *g = ::fopen(copia.c_str(), "wb")) {
                EscriuPoligonsILlistesArcs(g, t, pol, c.nElements);
                fclose(g);
            }
            if (lector == 1) AlliberaMemoriaGlobal(t);
            else free(t);
        }
    }
    free(pol);
    fclose(f);
    return 0;
}
