// Documentation files from outside bytes: the same bytes read as the documentation of a point, arc, node,
// polygon and ASCII vector layer and of a raster (".doc", ".rdc"); what is read is written back beside itself
// and read again, and single keys are read and set in the same bytes.
#include <cstdint>
#include <cstring>
#include <string>

#include "carpeta_fuzz.h"
#include "metadata/catgoria.h"
#include "metadata/docdvc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    carpetafuzz::Prepara("fuzz_docdvc");
    const std::string &c = carpetafuzz::g_carpeta;
    for (const char *ext : {"dvt", "dva", "dvn", "dvp", "dvc"}) {
        std::string cami = c + "/capa." + ext;
        carpetafuzz::EscriuFitxer(cami, (const char *)data, size);
        DOC_VECTOR *d = LlegeixDocVector(cami.c_str(), nullptr, 0);
        if (!d) continue;
        DOC_VECTOR *copia = CopiaDocVector(d);
        AfegeixCiclatDocVector(copia, "extra.pol");
        TreuCiclatDocVector(copia, 0);
        if (EscriuDocVector(copia, cami.c_str(), nullptr) == 0) AlliberaDocVector(LlegeixDocVector(cami.c_str(), nullptr, 0));
        AlliberaDocVector(copia);
        AlliberaDocVector(d);
    }
    for (const char *ext : {"doc", "rdc"}) {
        std::string cami = c + "/raster." + ext;
        carpetafuzz::EscriuFitxer(cami, (const char *)data, size);
        DOC_RASTER *d = LlegeixDocRaster(cami.c_str(), 0);
        if (!d) continue;
        DOC_RASTER *copia = CopiaDocRaster(d);
        if (copia && EscriuDocRaster(copia, cami.c_str()) == 0) AlliberaDocRaster(LlegeixDocRaster(cami.c_str(), 0));
        DonaAmpladaCampValorsDocRaster(d, 0, 0, 2);
        AlliberaDocVector(ConstrueixDocVectorDesDeDocRaster(d));
        AlliberaDocRaster(copia);
        AlliberaDocRaster(d);
    }
    std::string stem = c + "/valor";
    carpetafuzz::EscriuFitxer(stem + ".doc", (const char *)data, size);
    char out[256];
    LlegeixValorDoc(stem.c_str(), ".doc", "category", out, "", 2);
    // A key written is found again with the value written.
    if (EscriuValorDoc(stem.c_str(), ".doc", "flag value", "0", 1) == 0 &&
        (LlegeixValorDoc(stem.c_str(), ".doc", "flag value", out, "", 1) != 0 || strcmp(out, "0") != 0))
        abort();
    if (CanviaValorClauDoc((stem + ".doc").c_str(), "legend cats", "3", false) == 0 &&
        (LlegeixValorDoc(stem.c_str(), ".doc", "legend cats", out, "", 1) != 0 || strcmp(out, "3") != 0))
        abort();
    return 0;
}
