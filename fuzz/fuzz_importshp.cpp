// Shapefiles from outside bytes: the input is cut into a ".shp", a ".shx" and a ".dbf" (two little-endian
// 4-byte lengths, then the three files) and imported as a layer. Whatever the bytes, the import ends with a
// result the caller knows, leaves its inputs as they were, and either writes a layer whose header reads back
// or, when it fails, leaves nothing of it behind (no partial layer, no temporary file).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "carpeta_fuzz.h"
#include "metadata/qualitat_procesactual.h"
#include "vector/LibTop.h"
#include "vector/importshp.h"

namespace {

uint32_t Longitud(const uint8_t *p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The lineage would start this program again for its build date: not what is under test.
    if (carpetafuzz::Prepara("fuzz_importshp")) EnregistraLlinatge = 0;
    if (size < 8) return 0;
    size_t n_shp = Longitud(data), n_shx = Longitud(data + 4);
    data += 8;
    size -= 8;
    if (n_shp > size) n_shp = size;
    if (n_shx > size - n_shp) n_shx = size - n_shp;
    const std::string &dir = carpetafuzz::g_carpeta;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string entrada = dir + "/entrada", sortida = dir + "/sortida";
    const char *d = reinterpret_cast<const char *>(data);
    const std::string shp(d, n_shp), shx(d + n_shp, n_shx), dbf(d + n_shp + n_shx, size - n_shp - n_shx);
    carpetafuzz::EscriuFitxer(entrada + ".shp", shp);
    carpetafuzz::EscriuFitxer(entrada + ".shx", shx);
    carpetafuzz::EscriuFitxer(entrada + ".dbf", dbf);

    PETICIO_IMPORTACIO_SHP p{};
    p.Escala = 1.0;
    p.NomShp = entrada.c_str();
    std::string nom_sortida = sortida;
    p.NomSortida = nom_sortida.data();
    const int r = ImportaShapefile(&p, 0, 0, nullptr);
    if (r != 0 && r != 1 && r != IMPORTA_SHP_LIMIT_MIDA) abort();

    // The inputs are read, never written.
    if (carpetafuzz::LlegeixFitxer(entrada + ".shp") != shp || carpetafuzz::LlegeixFitxer(entrada + ".shx") != shx ||
        carpetafuzz::LlegeixFitxer(entrada + ".dbf") != dbf)
        abort();

    int sortides = 0;
    for (const auto &e : std::filesystem::directory_iterator(dir)) {
        const std::string nom = e.path().filename().string();
        if (nom.rfind("entrada.", 0) == 0) continue;
        if (r == 1) abort(); // a failed import leaves nothing of its layer
        if (nom.rfind("sortida", 0) != 0) abort(); // nor does a successful one leave a temporary file
        sortides++;
    }
    if (r == 1) return 0;
    if (sortides == 0) abort(); // success with no layer
    // The layer's geometry file has a header that reads back.
    for (const char *ext : {"pnt", "arc", "pol"}) {
        const std::string cami = sortida + "." + ext;
        FILE *f = fopen(cami.c_str(), "rb");
        if (!f) continue;
        CAPCALERA_VECTOR c;
        const int lc = LlegeixCapcaleraVector(f, ext, &c);
        fclose(f);
        if (lc != 0) abort();
    }
    return 0;
}
