// The metadata of a BMP image without a REL, from its header. The header is outside input: it is read
// through the platform layer's bounded BMP header reader, and sizes that the file cannot hold are refused.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <windows.h>

#include "compat/bmpfile.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "metadata/fitxgeoref.h"
#include "metadata/md_niv2_bmp.h"
#include "metadata/md_niv2_seccions.h"
#include "metadata/metadades.h"
#include "metadata/srsrel.h"

namespace {

// Headers longer than this are not believed (the longest Windows form has 124 bytes).
#define MIDA_MAX_CAPCALERA_BMP 4096
// The most pixels one byte of run-length codes can stand for (a run of 255 in two bytes, rounded up).
#define PIXELS_PER_BYTE_RLE 256

int RefusaBMP(unsigned id, bool informacio = false, long valor = 0)
{
    std::string text = id == 145 ? FormataMissatge(id, valor) : std::string(stb(0, (uint16_t)id, IDIOMA_ACTUAL));
    if (informacio)
        MostraMissatgeInformacio(text.c_str());
    else
        MostraMissatgeError(text.c_str());
    return 1;
}

} // namespace

int DonaCapcaleraBMP(const char *fitxer, CAPCALERA_BMP *c)
{
    if (!fitxer || !c) return 1;
    FILE *f = ObreFitxer(fitxer, "rb");
    if (!f) return MostraMissatgeErrorId(3, fitxer), 1;
    std::vector<uint8_t> bytes(14 + MIDA_MAX_CAPCALERA_BMP);
    size_t llegits = fread(bytes.data(), 1, bytes.size(), f);
    long long mida = -1;
    if (fseek(f, 0, SEEK_END) == 0) mida = ftell(f);
    fclose(f);
    if (llegits < 14 || mida < (long long)llegits) return MostraMissatgeErrorId(20, fitxer), 1;
    compat::BmpHeader h;
    switch (compat::ReadBmpHeader(bytes.data(), llegits, &h)) {
    case compat::BmpHeaderStatus::ok: break;
    case compat::BmpHeaderStatus::not_bmp: return RefusaBMP(141);
    default: return MostraMissatgeErrorId(20, fitxer), 1;
    }
    *c = CAPCALERA_BMP{};
    c->os2 = h.core;
    c->columnes = h.width;
    c->files = h.height;
    c->bits = h.bpp;
    c->compressio = h.compression;
    if (h.core) {
        switch (h.bpp) {
        case 1: c->tipus = 0; break;
        case 4: c->tipus = 20; break;
        case 8: c->tipus = 1; break;
        case 24: return RefusaBMP(143);
        default: return RefusaBMP(251);
        }
    } else if (h.compression == 0) {
        switch (h.bpp) {
        case 1: c->tipus = 0; break;
        case 4: c->tipus = 20; break;
        case 8: c->tipus = 1; break;
        case 24: c->tipus = 1, c->bandes = 3, c->color = 0; break;
        default: return RefusaBMP(251);
        }
    } else if (h.compression == 1)
        c->tipus = h.bpp == 8 ? -1 : -20;
    else if (h.compression == 2)
        c->tipus = -20;
    else
        return RefusaBMP(145, true, (long)h.compression);
    // Sizes the file cannot hold: no columns or rows, rows stored top down (a negative height, which the
    // raster has no way to describe), or more pixels than the bytes after the header can give.
    if (c->columnes <= 0 || c->files <= 0) return RefusaBMP(251);
    uint64_t dades = h.bits_offset < (uint64_t)mida ? (uint64_t)mida - h.bits_offset : 0;
    uint64_t pixels = (uint64_t)c->columnes * (uint64_t)c->files;
    if (h.compression == 0) {
        uint64_t fila = ((uint64_t)c->columnes * h.bpp + 31) / 32 * 4;
        if (fila * (uint64_t)c->files > dades) return MostraMissatgeErrorId(20, fitxer), 1;
    } else if (pixels > dades * PIXELS_PER_BYTE_RLE)
        return MostraMissatgeErrorId(20, fitxer), 1;
    if (!h.core) {
        c->dpi = std::round(h.x_pixels_per_metre * 0.0254);
        c->te_dpi = 1;
    }
    return 0;
}

int LlegeixCapcaleraBMP(const char *fitxer, METADADES_CAPA **sortida)
{
    if (!fitxer || !sortida) return 1;
    CAPCALERA_BMP c;
    if (DonaCapcaleraBMP(fitxer, &c)) return 1;
    METADADES_CAPA *md = CreaMetadades();
    if (!md) return 1;
    md->VisioGeneral.objects = 'I';
    ASPECTES_TECNICS &at = md->VisioGeneral.AspectesTecnics;
    at.columns = c.columnes;
    at.rows = c.files;
    if (c.te_dpi) at.ResolucioEscanneig_DPI = at.ResolucioEscanneig_Y_DPI = c.dpi;
    ENVOLUPANT &env = md->DescEspacial.env;
    int graus = 0;
    const char *mon = LlegeixFitxerGeoreferencia(fitxer, c.columnes, c.files, &env.MinX, &env.MaxX, &env.MinY, &env.MaxY,
                                                 &at.AmpladaCella, &at.AlcadaCella, &graus);
    if (mon) AssignaSRHPerDefecte(md, graus);
    md->DescEspacial.EnvGlobal = env;
    *sortida = md;
    return 0;
}
