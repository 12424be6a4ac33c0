// Stand-in for the ECW library ("NCSEcw4_RO.dll") with the entry points the readers bind: JPEG 2000 files
// decoded by OpenJPEG, the georeference taken from "<file>.standin". Failures are injected through the
// environment: STANDIN_ECW_FALLA = "obre", "info", "vista", "vista75" or "fila:N" (the N-th row read fails).
// Built without NCScbmReadViewLineBILEx when STANDIN_SENSE_LECTURA is defined, and without
// NCScbmOpenFileView when STANDIN_SENSE_OBERTURA is.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "jp2_openjpeg.h"
#include "tiff/dllecw.h"

#define EXPORTA extern "C" __attribute__((visibility("default")))

namespace {

// The state behind an NCS_VISTA_ECW handle: the image, its description and the current view. info
// points into datum and projeccio, so those strings must stay unchanged while the view lives.
struct VistaStandin {
    standin::ImatgeJP2 im;
    NCS_INFO_FITXER_ECW info{};
    std::string datum, projeccio;
    std::vector<uint32_t> bandes;
    // x1 and y1 are inclusive. ow and oh are the output size, fila the next output row of this
    // view, and llegides the rows requested over all the views of the handle.
    uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0, ow = 0, oh = 0, fila = 0, llegides = 0;
};

// Compares the whole text, so "vista75" does not set off "vista". The "fila:N" form is parsed
// where rows are read.
bool Falla(const char *que)
{
    const char *f = getenv("STANDIN_ECW_FALLA");
    return f && !strcmp(f, que);
}

// Converts to T and stores at index i of an array of T that the caller has sized.
template <class T> void Escriu(void *desti, uint32_t i, int32_t v) { static_cast<T *>(desti)[i] = T(v); }

} // namespace

#ifndef STANDIN_SENSE_OBERTURA
EXPORTA int NCScbmOpenFileView(char *url, NCS_VISTA_ECW *vista, NCS_REFRESC_ECW)
{
    if (!url || !vista || Falla("obre")) return 13;
    auto *v = new VistaStandin;
    if (!standin::ObreJP2(url, &v->im)) {
        delete v;
        return 13;
    }
    const std::string c = url;
    v->datum = standin::ValorCostat(c, "datum", "RAW");
    v->projeccio = standin::ValorCostat(c, "projection", "RAW");
    NCS_INFO_FITXER_ECW &i = v->info;
    i.nSizeX = v->im.amplada;
    i.nSizeY = v->im.alcada;
    i.nBands = uint16_t(v->im.bandes);
    i.eCellSizeUnits = atoi(standin::ValorCostat(c, "units", "1").c_str());
    i.fCellIncrementX = atof(standin::ValorCostat(c, "incx", "1").c_str());
    i.fCellIncrementY = atof(standin::ValorCostat(c, "incy", "1").c_str());
    i.fOriginX = atof(standin::ValorCostat(c, "originx", "0").c_str());
    i.fOriginY = atof(standin::ValorCostat(c, "originy", "0").c_str());
    // Both pointers stay good until the view is closed, since v lives on the heap and the strings
    // are not modified again.
    i.szDatum = v->datum.data();
    i.szProjection = v->projeccio.data();
    int32_t tipus = v->im.precisio <= 8 ? (v->im.amb_signe ? NCSCT_INT8 : NCSCT_UINT8)
                    : v->im.precisio <= 16 ? (v->im.amb_signe ? NCSCT_INT16 : NCSCT_UINT16)
                                            : (v->im.amb_signe ? NCSCT_INT32 : NCSCT_UINT32);
    i.eCellType = atoi(standin::ValorCostat(c, "celltype", std::to_string(tipus).c_str()).c_str());
    // The first view covers the whole image at full size, but selects no bands, so reading a row
    // fails until NCScbmSetFileView is called.
    v->x1 = i.nSizeX - 1;
    v->y1 = i.nSizeY - 1;
    v->ow = i.nSizeX;
    v->oh = i.nSizeY;
    *vista = v;
    return 0;
}
#endif

// Lends the description held in the view; the pointer dies when the view is closed.
EXPORTA int NCScbmGetViewFileInfoEx(NCS_VISTA_ECW vista, NCS_INFO_FITXER_ECW **info)
{
    if (!vista || !info || Falla("info")) return 20;
    *info = &static_cast<VistaStandin *>(vista)->info;
    return 0;
}

EXPORTA int NCScbmSetFileView(NCS_VISTA_ECW vista, uint32_t n_bandes, uint32_t *bandes, uint32_t x0, uint32_t y0,
                              uint32_t x1, uint32_t y1, uint32_t amplada, uint32_t alcada)
{
    auto *v = static_cast<VistaStandin *>(vista);
    if (!v || Falla("vista")) return 21;
    if (Falla("vista75")) return NCS_ERROR_VISTA_75;
    // Everything is checked before anything is stored, so a refused call leaves the previous view
    // as it was.
    if (!n_bandes || !bandes || x1 < x0 || y1 < y0 || x1 >= v->im.amplada || y1 >= v->im.alcada || !amplada || !alcada)
        return 22;
    // Band numbers count from zero and may come in any order or repeat.
    for (uint32_t b = 0; b < n_bandes; b++)
        if (bandes[b] >= v->im.bandes) return 22;
    v->bandes.assign(bandes, bandes + n_bandes);
    // Reading starts again at the first output row, while llegides keeps counting for "fila:N".
    v->x0 = x0, v->y0 = y0, v->x1 = x1, v->y1 = y1, v->ow = amplada, v->oh = alcada, v->fila = 0;
    return 0;
}

#ifndef STANDIN_SENSE_LECTURA
// Gives the next output row, with one array of ow cells per selected band in files. Rows only go
// forward; after oh of them the call returns 2 until a new view is set.
EXPORTA int NCScbmReadViewLineBILEx(NCS_VISTA_ECW vista, int32_t tipus, void **files)
{
    auto *v = static_cast<VistaStandin *>(vista);
    if (!v || !files || v->bandes.empty() || v->fila >= v->oh) return 2;
    const char *f = getenv("STANDIN_ECW_FALLA");
    // N counts from zero, so "fila:0" fails the first read. llegides stays put, so further reads
    // fail too while the variable is set.
    if (f && !strncmp(f, "fila:", 5) && v->llegides == uint32_t(atoi(f + 5))) return 2;
    v->llegides++;
    // Nearest source cell of each output cell.
    const uint64_t sw = v->x1 - v->x0 + 1, sh = v->y1 - v->y0 + 1;
    // For 100 source rows shown in 25, output row 10 takes source row 10 * 100 / 25 = 40. The
    // 64-bit product cannot overflow with 32-bit factors.
    const uint32_t font_y = v->y0 + uint32_t(uint64_t(v->fila) * sh / v->oh);
    for (size_t b = 0; b < v->bandes.size(); b++) {
        // The strip is decoded once for all the bands, so the following bands and nearby rows come
        // from memory. The pointer is used up before the next call can replace the strip.
        const int32_t *fila = standin::FilaJP2(&v->im, v->bandes[b], font_y);
        if (!fila) return 2;
        for (uint32_t j = 0; j < v->ow; j++) {
            int32_t val = fila[v->x0 + uint32_t(uint64_t(j) * sw / v->ow)];
            switch (tipus) {
            case NCSCT_UINT8: Escriu<uint8_t>(files[b], j, val); break;
            case NCSCT_UINT16: Escriu<uint16_t>(files[b], j, val); break;
            case NCSCT_INT16: Escriu<int16_t>(files[b], j, val); break;
            case NCSCT_INT32: Escriu<int32_t>(files[b], j, val); break;
            case NCSCT_UINT32: Escriu<uint32_t>(files[b], j, val); break;
            case NCSCT_IEEE4: Escriu<float>(files[b], j, val); break;
            default: return 2;
            }
        }
    }
    // Advances only when all the bands are written, so a read that failed midway is tried again on
    // the same row.
    v->fila++;
    return 0;
}
#endif

// Also ends the life of the description and texts lent by NCScbmGetViewFileInfoEx; a null view is
// harmless.
EXPORTA int NCScbmCloseFileViewEx(NCS_VISTA_ECW vista, int)
{
    delete static_cast<VistaStandin *>(vista);
    return 0;
}

EXPORTA int NCScbmCloseFileView(NCS_VISTA_ECW vista) { return NCScbmCloseFileViewEx(vista, 0); }

// Returns 0 with the code, or 1 leaving *epsg untouched when the pair is unknown.
EXPORTA int NCSGetEPSGCode(char *projeccio, char *datum, int32_t *epsg)
{
    struct {
        const char *p, *d;
        int32_t codi;
    } const conegudes[] = {{"NUTM31", "ETRS89", 25831}, {"NUTM30", "ETRS89", 25830}, {"GEODETIC", "WGS84", 4326}};
    if (!projeccio || !datum || !epsg) return 1;
    // "epsg:25831" gives 25831 directly, whatever the datum says, though the datum must not be
    // null.
    if (!strncmp(projeccio, "epsg:", 5)) {
        *epsg = atoi(projeccio + 5);
        return 0;
    }
    // Both names must match exactly, including case: "NUTM31" with "WGS84" finds nothing.
    for (const auto &c : conegudes)
        if (!strcmp(c.p, projeccio) && !strcmp(c.d, datum)) {
            *epsg = c.codi;
            return 0;
        }
    return 1;
}

// The entry points from here on keep no state; they let a caller bind the names and get a fixed
// answer.
EXPORTA void NCSSetJP2GeodataUsage(int) {}
EXPORTA void *NCScbmGetViewInfo(NCS_VISTA_ECW vista) { return vista; }
EXPORTA const char *NCSGetGDTPath(void) { return ""; }
EXPORTA void NCSSetGDTPath(const char *) {}
// Reports failure at once, without writing to the two text pointers.
EXPORTA int NCSGetProjectionAndDatum(int32_t, char **, char **) { return 1; }
EXPORTA void NCSFreeFileInfoEx(NCS_INFO_FITXER_ECW *) {}
