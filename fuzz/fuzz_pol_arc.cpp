// Arc sides from outside polygon files: the bytes are read as a polygon file whose arc source has as many
// arcs as the last byte says, its side table built by the three readers (completed and left open) and
// written back to a scratch file. A completed table whose lists were all read is written back as a whole
// polygon file and read again: the second table and polygon records must be the first ones.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <string>
#include <vector>

#include "carpeta_fuzz.h"
#include "general/memoria.h"
#include "general/missatge.h"
#include "vector/LibTop.h"
#include "vector/pol_arc.h"

namespace {
std::string g_carpeta;

std::string Registres(const REGISTRE_POLIGON *pol, uint32_t p)
{
    std::string s((size_t)MIDA_REGISTRE_POLIGON * p, '\0');
    for (uint32_t i = 0; i < p; i++) CodificaRegistrePoligon((uint8_t *)&s[(size_t)MIDA_REGISTRE_POLIGON * i], &pol[i]);
    return s;
}

// The header, a side table of zeros (written: a layer without polygons writes nothing after it, and a
// seek alone leaves no bytes there), then the records (their list offsets assigned anew) and the lists that
// the table gives; read back with the first reader.
void ComprovaAnadaTornada(const std::string &copia, const CAPCALERA_VECTOR &c, const REGISTRE_POLIGON *pol,
                          const COSTAT_ARC_POLIGON *t, uint32_t a)
{
    const uint32_t p = c.nElements;
    std::vector<REGISTRE_POLIGON> propis(pol, pol + p);
    AssignaAdrecesLlistesArcs(propis.data(), p, a);
    FILE *g = ::fopen(copia.c_str(), "w+b");
    const std::string costats(8 * (size_t)a, '\0');
    if (!g || EscriuCapcaleraVector(g, &c) != 0 || fseek(g, 48, SEEK_SET) != 0 ||
        fwrite(costats.data(), 1, costats.size(), g) != costats.size() ||
        EscriuPoligonsILlistesArcs(g, t, propis.data(), p) != 0 || fflush(g) != 0)
        abort();
    CAPCALERA_VECTOR c2;
    if (LlegeixCapcaleraVector(g, "pol", &c2) != 0 || c2.nElements != p) abort();
    REGISTRE_POLIGON *pol2 = LlegeixPoligonsVector(g, p, a, nullptr, true);
    COSTAT_ARC_POLIGON *t2 = pol2 ? Llegeix_pol_arc(g, pol2, p, a, false) : nullptr;
    if (!t2 || Registres(pol2, p) != Registres(propis.data(), p) ||
        memcmp(t2, t, sizeof(COSTAT_ARC_POLIGON) * 2 * (size_t)a) != 0)
        abort();
    free(t2);
    free(pol2);
    fclose(g);
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (g_carpeta.empty()) {
        g_carpeta = carpetafuzz::FesCarpeta("fuzz_pol_arc");
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(g_carpeta, ec);
        });
        carpetafuzz::SilenciaCaixes();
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
            // Only a table that holds every list, in full, gives back the file's lists.
            uint64_t entrades = 0;
            for (uint32_t i = 0; i < c.nElements; i++) entrades += pol[i].N_ARCS;
            if (!oberta && entrades <= 2 * (uint64_t)a) ComprovaAnadaTornada(copia, c, pol, t, a);
            if (lector == 1) AlliberaMemoriaGlobal(t);
            else free(t);
        }
    }
    free(pol);
    fclose(f);
    return 0;
}
