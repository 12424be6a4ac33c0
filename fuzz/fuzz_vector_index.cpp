// Vector element headers and graphic-identifier indexes from outside bytes: the header is read as each
// kind of element file, and the bytes after the first four are indexed as a table whose layout (count of
// identifiers, record length, field offset and width) the first four bytes choose, over a stream and over
// the same file held in memory. A header read is written back with the library's writer and read again: the
// second reading must give the first (the indexes are not written back by the library, and are left out).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "carpeta_fuzz.h"
#include "general/fitxmem.h"
#include "vector/LibTop.h"
#include "vector/TopDBF.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    carpetafuzz::Prepara("fuzz_vector_index");
    std::string cami = carpetafuzz::g_carpeta + "/input.arc";
    carpetafuzz::EscriuFitxer(cami, (const char *)data, size);

    FILE *f = ::fopen(cami.c_str(), "rb");
    if (!f) abort();
    for (const char *e : {"arc", ".PNT", "nod", "pol", "dbf", ""}) {
        CAPCALERA_VECTOR cap, cap2;
        if (LlegeixCapcaleraVector(f, e, &cap) != 0) continue;
        const std::string copia = carpetafuzz::g_carpeta + "/copia";
        FILE *g = ::fopen(copia.c_str(), "w+b");
        if (!g || EscriuCapcaleraVector(g, &cap) != 0 || fflush(g) != 0 || LlegeixCapcaleraVector(g, e, &cap2) != 0 ||
            strcmp(cap.tipus, cap2.tipus) != 0 || cap.VersioMajor != cap2.VersioMajor ||
            cap.VersioMinor != cap2.VersioMinor || cap.flags != cap2.flags ||
            memcmp(&cap.envolupant, &cap2.envolupant, sizeof cap.envolupant) != 0 || cap.nElements != cap2.nElements)
            abort();
        fclose(g);
    }
    if (size >= 4) {
        uint32_t n_ids = data[0] + 1u;
        uint32_t registre = data[1] % 32 + 1u;
        uint32_t offset = data[2] % registre;
        uint32_t amplada = data[3] % 12 + 1u;
        uint32_t n = (uint32_t)((size - 4) / registre);
        free(CreaIndexIdGrafic_DBF(f, n_ids, n, 4, registre, offset, amplada));
        FITXER_MEMORIA *fm = ObreFitxerMemoria(cami.c_str(), "rb");
        if (fm) {
            free(CreaIndexIdGrafic_DBFMemoria(fm, n_ids, n + 1, 4, registre, offset, amplada));
            TancaFitxerMemoria(fm);
        }
    }
    fclose(f);
    return 0;
}
