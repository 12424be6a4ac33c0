// Pictures and palette rasters composed into one picture: see composicio_imatges.h.
#include "raster/composicio_imatges.h"

#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "dbf/palclrgb.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/substfitx.h"
#include "jpeg/gif_qx.h"
#include "jpeg/jpeg_qx.h"
#include "jpeg/png_qx.h"
#include "metadata/llegeixmd.h"
#include "metadata/metadades.h"
#include "raster/LibImg.h"
#include "rel/BDGneric.h"
#include "rel/tipusdada.h"

namespace {

// The number serves twice: as the cells of a table with one entry per triple of 64 levels, and as
// the pixel count above which building that table is preferred to searching colour by colour.
constexpr uint64_t kCellesTaulaComposicioImatges = 0x40000; // 64 x 64 x 64
constexpr int kNivellsComposicioImatges = 64;
// PNG pixels with a lower alpha are left out when laid over something: 24 is dropped, 25 is kept.
// The first input without a background ignores this limit.
constexpr uint8_t kAlfaVisibleComposicioImatges = 25;

// One input: its reader, or for an ".img" its palette and value table, and its current row.
struct EntradaComposicioImatges {
    // Borrowed from the caller's array, not copied, so the names must outlive the composition;
    // they are used again in messages while rows are read.
    const char *nom = nullptr;
    TIPUS_IMATGE tipus = IMATGE_ALTRE;
    FILE *f = nullptr;
    LECTOR_JPEG *jpeg = nullptr;
    LECTOR_PNG *png = nullptr;
    LECTOR_GIF *gif = nullptr;
    // Only a JPEG replaces the 3 components. A value of 1 is what lets a JPEG share a GIF palette
    // as a ramp of greys.
    int32_t amplada = 0, alcada = 0, components = 3;
    // ".img"
    PALETA paleta{};
    bool hi_ha_paleta = false;
    // Maps a cell value to its palette entry, with a negative number for a value that has none. It
    // is released with free in Tanca.
    int32_t *taula = nullptr;
    uint32_t longitud_taula = 0;
    int8_t codi = 1;
    uint8_t bytes_valor = 1;
    // -1 stands for no NODATA. Cells are single bytes from 0 to 255, so no cell can equal it by
    // accident.
    int32_t nodata = -1;
    // The row: colours, alpha (255 but for a PNG) and whether the pixel may be laid at all; for GIF and
    // ".img" also the entry of its palette.
    std::vector<uint8_t> rgba, index;
    // One flag per pixel, rewritten by LlegeixFila on every row. The composing loops look at
    // nothing else to decide whether a pixel covers what lies below.
    std::vector<uint8_t> deixa;

    ~EntradaComposicioImatges() { Tanca(); }
    void TancaLectors()
    {
        // The readers go before the stream they were opened on, so Tanca calls this ahead of
        // fclose. The pointers are cleared because Reinicia opens new readers in the same fields
        // and the destructor comes here again.
        if (jpeg) TancaLecturaJPEG(jpeg);
        if (gif) TancaLecturaGIF(gif);
        if (png) AlliberaLecturaPNG(png);
        jpeg = nullptr;
        gif = nullptr;
        png = nullptr;
    }
    void Tanca()
    {
        TancaLectors();
        if (f) fclose(f);
        f = nullptr;
        if (hi_ha_paleta) AlliberaPaleta(&paleta, PALETA_VALORS);
        hi_ha_paleta = false;
        free(taula);
        taula = nullptr;
    }
    // The picture's reader on the stream from its start. 0 done, 1 after a message (none from libpng).
    int ObreLector()
    {
        switch (tipus) {
        case IMATGE_JPEG:
            if (!(jpeg = ObreLecturaJPEG(f, nom))) return 1;
            amplada = DonaAmpladaLectorJPEG(jpeg);
            alcada = DonaNFilesLectorJPEG(jpeg);
            components = DonaComponentsLectorJPEG(jpeg);
            return 0;
        case IMATGE_PNG:
            // The reader is stored before its header is read, so when IniciaLecturaPNG fails it is
            // still released by TancaLectors.
            if (!(png = ObreLecturaPNG(f, nom)) || IniciaLecturaPNG(png)) return 1;
            amplada = int32_t(DonaAmpladaPNG(png));
            alcada = int32_t(DonaAlcadaPNG(png));
            return 0;
        case IMATGE_GIF:
            if (!(gif = ObreLecturaGIF(f, nom))) return 1;
            amplada = int32_t(gif->cinfo.image_width);
            alcada = int32_t(gif->cinfo.image_height);
            return 0;
        default:
            return 0;
        }
    }
    int Reinicia()
    {
        // Rows can only be read forwards, so a second pass needs a new reader on the rewound
        // stream. For an ".img", which has no reader, the rewind is all that happens.
        TancaLectors();
        rewind(f);
        return ObreLector();
    }
    bool Entrada_(uint32_t v, uint32_t *e) const
    {
        // Three ways to have no colour: a value beyond the table, a value marked negative in it,
        // or an entry past the palette's end. *e is left untouched then, so callers set it
        // beforehand.
        if (v >= longitud_taula || taula[v] < 0 || uint32_t(taula[v]) >= paleta.n_colors) return false;
        *e = uint32_t(taula[v]);
        return true;
    }
    // Reads the next row; `primer_sense_fons`: the first input without a background colour, laid whole.
    int LlegeixFila(bool primer_sense_fons)
    {
        const size_t w = size_t(amplada);
        bool llegida = true;
        if (tipus == IMATGE_JPEG) {
            // The three planes are read one after the other into the first 3w bytes of the same
            // buffer that will hold the pixels, which has room for 4w.
            uint8_t *plans[3] = {rgba.data(), rgba.data() + w, rgba.data() + 2 * w};
            llegida = !LlegeixFilaJPEG(jpeg, plans, -1);
            if (llegida) {
                // Planes to pixels, from the end so that nothing is overwritten before it is read.
                std::vector<uint8_t> p(rgba.begin(), rgba.begin() + 3 * long(w));
                // Reading from the copy p is what makes this order possible: with w = 4, pixel 1
                // writes bytes 4 to 7, where the second plane began. A grey JPEG fills only the
                // first plane, so its value is repeated in all three colours.
                for (size_t x = 0; x < w; x++) {
                    const uint8_t r = p[x], g = components == 1 ? p[x] : p[w + x], b = components == 1 ? p[x] : p[2 * w + x];
                    rgba[4 * x] = r;
                    rgba[4 * x + 1] = g;
                    rgba[4 * x + 2] = b;
                    rgba[4 * x + 3] = 255;
                    // For a grey JPEG this is its position in the ramp of 256 greys that
                    // ComponGIFPaletesComposicioImatges puts in the palette. With three components
                    // the index is not used.
                    index[x] = r;
                    deixa[x] = 1;
                }
            }
        } else if (tipus == IMATGE_PNG) {
            llegida = !LlegeixFilaPNG(png, rgba.data());
            for (size_t x = 0; llegida && x < w; x++) deixa[x] = primer_sense_fons || rgba[4 * x + 3] >= kAlfaVisibleComposicioImatges;
        } else if (tipus == IMATGE_GIF) {
            uint8_t *pla[1] = {index.data()};
            llegida = !LlegeixFilaGIF(gif, pla);
            for (size_t x = 0; llegida && x < w; x++) {
                const uint8_t i = index[x];
                // An index without a colour in the map is shown black instead of reading past the
                // map.
                const bool te = gif->mapa_colors && int32_t(i) < gif->nombre_colors;
                rgba[4 * x] = te ? gif->mapa_colors[0][i] : 0;
                rgba[4 * x + 1] = te ? gif->mapa_colors[1][i] : 0;
                rgba[4 * x + 2] = te ? gif->mapa_colors[2][i] : 0;
                rgba[4 * x + 3] = 255;
                // The first input without a background lays its transparent pixels too, since
                // there is nothing below them to show.
                deixa[x] = primer_sense_fons || !gif->transparencia || i != gif->index_transparent;
            }
        } else {
            // The raw cell values land in index first and are turned into palette entries below.
            // One-bit cells take whole bytes per row: 10 columns need (10 + 7) / 8 = 2 bytes.
            llegida = !LlegeixFilaIMG(f, index.data(), amplada, codi, codi == 0 ? uint32_t((amplada + 7) / 8) : 0,
                                      bytes_valor, 0);
            for (size_t x = 0; llegida && x < w; x++) {
                uint32_t e = 0;
                const bool te = Entrada_(index[x], &e);
                rgba[4 * x] = te ? paleta.r[e] : 0;
                rgba[4 * x + 1] = te ? paleta.g[e] : 0;
                rgba[4 * x + 2] = te ? paleta.b[e] : 0;
                rgba[4 * x + 3] = 255;
                // NODATA is compared with the cell value, so this must come before index is
                // overwritten with the palette entry. A value without an entry is not laid even by
                // the first input, as there is no colour to give it.
                deixa[x] = te && (primer_sense_fons || nodata == -1 || int32_t(index[x]) != nodata);
                index[x] = uint8_t(e);
            }
        }
        // The message is shown here for every kind of input, so the callers only pass the failure
        // on.
        if (!llegida) MostraMissatgeErrorId(20, nom);
        return llegida ? 0 : 1;
    }
    // Colours of its palette (GIF colour map, ".img" palette), 0 for other inputs.
    uint32_t NColorsPaleta() const
    {
        // A JPEG or PNG gives 0, which callers rely on to leave such inputs without a colour map
        // of their own.
        if (tipus == IMATGE_GIF) return gif->nombre_colors > 0 ? uint32_t(gif->nombre_colors) : 0;
        if (tipus == IMATGE_IMG) return paleta.n_colors;
        return 0;
    }
    void ColorPaleta(uint32_t i, uint8_t *r, uint8_t *g, uint8_t *b) const
    {
        // The index is not checked: i must be below NColorsPaleta(), and the input must be a GIF
        // or an ".img".
        if (tipus == IMATGE_GIF) {
            *r = gif->mapa_colors[0][i];
            *g = gif->mapa_colors[1][i];
            *b = gif->mapa_colors[2][i];
        } else {
            *r = paleta.r[i];
            *g = paleta.g[i];
            *b = paleta.b[i];
        }
    }
};

using SortidaComposicioImatges = FitxerAlCostat;

// Opens input i. 0 done, 1 after a message (none for an ".img" without palette names, or from libpng).
int ObreEntradaComposicioImatges(EntradaComposicioImatges &e, const char *nom, const char *paleta, const int32_t *nodata, const TIPUS_DADA *tipus,
                bool mida_de_les_entrades)
{
    e.nom = nom;
    e.tipus = DonaTipusImatge(nom);
    if (!(e.f = ObreFitxer(nom, "rb"))) {
        MostraMissatgeErrorId(3, nom);
        return 1;
    }
    if (e.tipus == IMATGE_JPEG || e.tipus == IMATGE_PNG || e.tipus == IMATGE_GIF) return e.ObreLector();
    if (e.tipus != IMATGE_IMG) {
        MostraMissatgeError(FormataText("%s (%s)", FormataMissatge(11).c_str(), nom).c_str());
        return 1;
    }
    if (!paleta) return 1;
    const TIPUS_DADA *fila = tipus;
    e.nodata = nodata ? *nodata : -1;
    // The documentation is read only when something is lacking: the size, the cell type or the
    // NODATA value. Values passed by the caller win over the documented ones even when it is read
    // for the size alone.
    if (mida_de_les_entrades || !tipus || !nodata) {
        METADADES_CAPA *md = nullptr;
        const int r = LlegeixMetadades(nom, &md, nullptr, LLEGEIX_MD_SENSE_NIVELL2);
        const BD_GENERICA *bd =
            md && md->taula.TipusBD == BD_BANDES ? static_cast<const BD_GENERICA *>(md->taula.descriptor) : nullptr;
        if ((r & MD_ERROR) || !bd || !bd->nBandes) {
            if (md) AlliberaMetadades(md);
            if (!(r & MD_ERROR)) MostraMissatgeErrorId(20, nom);
            return 1;
        }
        const DESCRIPCIO_BANDA &b = bd->banda[0];
        e.amplada = b.columnes;
        e.alcada = b.files;
        if (!tipus) fila = b.TipusDada;
        // A NODATA that is NaN or infinite cannot match a byte cell and counts as none. A
        // fractional one is truncated, so 254.7 becomes 254.
        if (!nodata) e.nodata = b.HiHaNoData && std::isfinite(b.NoData) ? int32_t(b.NoData) : -1;
        AlliberaMetadades(md);
    }
    // A cell is taken as one byte: a wider type would be read past its row.
    if (!fila || (fila->codi != 1 && fila->codi != -1 && fila->codi != 0)) {
        MostraMissatgeError(FormataText("%s\n%s (%s)", FormataMissatge(480).c_str(), FormataMissatge(494).c_str(), nom).c_str());
        return 1;
    }
    e.codi = fila->codi;
    e.bytes_valor = fila->mida_valor ? fila->mida_valor : 1;
    // Set before the palette is read, so that Tanca also releases whatever a failed read left in
    // it.
    e.hi_ha_paleta = true;
    if (LlegeixPaleta(paleta, &e.paleta, PALETA_VALORS, 1)) {
        MostraMissatgeErrorId(20, nom);
        return 1;
    }
    return CreaTaulaValorsPaleta(&e.paleta, &e.taula, &e.longitud_taula) ? 1 : 0;
}

} // namespace

namespace {

// Everything one composition holds between its steps; the inputs are closed and the output's temporary
// removed on every way out.
struct ComposicioImatges {
    // Sized once, before any input is opened. The elements hold raw pointers that their destructor
    // closes, and growing the vector later would copy those pointers and then close them under the
    // copies.
    std::vector<EntradaComposicioImatges> entrades;
    uint32_t n = 0;
    int32_t amplada = 0, alcada = 0;
    size_t w = 0;
    // Null means no background. Besides the starting colour of each row, this decides whether the
    // first input is laid whole.
    const COLOR_RGB *fons = nullptr;
    const char *nom_sortida = nullptr;
    SortidaComposicioImatges out;
};

// A JPEG or GIF writer, ended quietly when the composition is given up after a failure already shown.
template <class Escriptor, int (*TancaEscriptor)(Escriptor *)>
struct EscriptorComposicioImatges {
    Escriptor *e = nullptr;
    ~EscriptorComposicioImatges()
    {
        if (!e) return;
        // Closing a half-written picture may complain again about a failure the user has already
        // been told of, hence the silence for the rest of this scope.
        SilenciMissatges silenci;
        TancaEscriptor(e);
    }
    int Tanca()
    {
        // The pointer is cleared before closing, so that a close that fails is not repeated by the
        // destructor. Callers must use this on success, because only here does the result of
        // closing reach them.
        Escriptor *t = e;
        e = nullptr;
        return TancaEscriptor(t);
    }
};
using EscriptorJPEGComposicioImatges = EscriptorComposicioImatges<ESCRIPTOR_JPEG, TancaEscripturaJPEG>;
using EscriptorGIFComposicioImatges = EscriptorComposicioImatges<ESCRIPTOR_GIF, TancaEscripturaGIF>;

// The PNG writer, cancelled when given up: the output file goes with it.
struct EscriptorPNGComposicioImatges {
    ESCRIPTOR_PNG *e = nullptr;
    SortidaComposicioImatges *out = nullptr;
    ~EscriptorPNGComposicioImatges()
    {
        if (!e) return;
        AnullaEscripturaPNG(e);
        // Cancelling already disposes of the stream, so the pointer is cleared to keep the
        // output's own cleanup from closing it a second time.
        out->f = nullptr;
    }
    int Tanca()
    {
        ESCRIPTOR_PNG *t = e;
        e = nullptr;
        return TancaEscripturaPNG(t);
    }
};

// The next row of input i (the first one, without a background, lays even its empty pixels).
int LlegeixFilaComposicioImatges(ComposicioImatges &c, uint32_t i)
{
    assert(i < c.n);
    return c.entrades[i].LlegeixFila(i == 0 && !c.fons);
}

// The inputs opened, all of one size (the first one's when none is given), with their row buffers; the
// output opened beside its name.
int ObreComposicioImatges(ComposicioImatges &c, const char *const *noms, const char *const *paletes,
                          const int32_t *nodata, const TIPUS_DADA *const *tipus)
{
    // Both sizes must be -1 for the first input to set them. With only one at -1 the given numbers
    // are taken literally and fail in the checks below.
    const bool mida_de_les_entrades = c.amplada == -1 && c.alcada == -1;
    c.entrades.resize(c.n);
    for (uint32_t i = 0; i < c.n; i++) {
        EntradaComposicioImatges &e = c.entrades[i];
        if (ObreEntradaComposicioImatges(e, noms[i], paletes ? paletes[i] : nullptr, nodata ? &nodata[i] : nullptr,
                                         tipus ? tipus[i] : nullptr, mida_de_les_entrades))
            return 1;
        // An ".img" whose documentation was not read has the size given.
        if (e.tipus == IMATGE_IMG && !mida_de_les_entrades && tipus && nodata) {
            e.amplada = c.amplada;
            e.alcada = c.alcada;
        }
        // From here on the first input's size is the rule for the others. No input is scaled or
        // cropped: a difference of one pixel ends the composition.
        if (i == 0 && mida_de_les_entrades) {
            c.amplada = e.amplada;
            c.alcada = e.alcada;
        } else if (e.amplada != c.amplada || e.alcada != c.alcada) {
            MostraMissatgeError(FormataText("%s (%s)", FormataMissatge(149).c_str(), noms[i]).c_str());
            return 1;
        }
    }
    // Needed apart from the comparison above: an ".img" that takes the given size always agrees
    // with it, so a width of -1 with a height of 200 would get this far.
    if (c.amplada <= 0 || c.alcada <= 0) {
        MostraMissatgeError(FormataText("%s (%s)", FormataMissatge(149).c_str(), noms[0]).c_str());
        return 1;
    }
    c.w = size_t(c.amplada);
    try {
        for (EntradaComposicioImatges &e : c.entrades) {
            e.rgba.resize(c.w * 4);
            e.index.resize(c.w);
            e.deixa.resize(c.w);
        }
    } catch (const std::bad_alloc &) {
        MostraMissatgeErrorId(256, (unsigned long long)(c.w * 4 * c.n));
        return 1;
    }
    // The output is opened last, so an input that cannot be used fails before anything is written.
    return c.out.Obre(c.nom_sortida) ? 0 : 1;
}

// A JPEG: each input's laid pixels over the earlier ones.
int ComponJPEGComposicioImatges(ComposicioImatges &c, uint16_t qualitat)
{
    const size_t w = c.w;
    // Planar, as EscriuFilaJPEG takes it: w reds, then w greens, then w blues.
    std::vector<uint8_t> bloc(w * 3, 0);
    uint8_t *plans[3] = {bloc.data(), bloc.data() + w, bloc.data() + 2 * w};
    EscriptorJPEGComposicioImatges jpeg;
    if (!(jpeg.e = ObreEscripturaJPEG(c.out.f, c.nom_sortida, 3, qualitat, c.amplada, c.alcada, 0, nullptr))) return 1;
    for (int32_t y = 0; y < c.alcada; y++) {
        // Without a background the row starts black.
        memset(plans[0], c.fons ? VermellRGB(*c.fons) : 0, w);
        memset(plans[1], c.fons ? VerdRGB(*c.fons) : 0, w);
        memset(plans[2], c.fons ? BlauRGB(*c.fons) : 0, w);
        // Every input gives up one row per output row, even where later inputs will cover it,
        // because the readers advance row by row and must stay aligned.
        for (uint32_t i = 0; i < c.n; i++) {
            if (LlegeixFilaComposicioImatges(c, i)) return 1;
            const EntradaComposicioImatges &e = c.entrades[i];
            // JPEG has no transparency, so a laid PNG pixel replaces the colour entirely, whatever
            // its alpha.
            for (size_t x = 0; x < w; x++)
                if (e.deixa[x])
                    for (int k = 0; k < 3; k++) plans[k][x] = e.rgba[4 * x + size_t(k)];
        }
        if (EscriuFilaJPEG(jpeg.e, plans)) return 1;
    }
    // The writer is closed before the output is kept, since closing can still write and fail. Any
    // earlier return skips Desa.
    if (jpeg.Tanca()) return 1;
    return c.out.Desa();
}

// A PNG: a PNG input's pixels over the earlier ones by their alpha, any other input's laid pixels opaque.
int ComponPNGComposicioImatges(ComposicioImatges &c)
{
    const size_t w = c.w;
    const COLOR_RGB *fons = c.fons;
    std::vector<uint8_t> fila(w * 4, 0);
    EscriptorPNGComposicioImatges png;
    png.out = &c.out;
    if (!(png.e = ObreEscripturaPNG(c.out.f, c.nom_sortida))) return 1;
    if (EscriuCapcaleraPNG(png.e, uint32_t(c.amplada), uint32_t(c.alcada))) return 1;
    for (int32_t y = 0; y < c.alcada; y++) {
        // Without a background the row starts transparent black.
        for (size_t x = 0; x < w; x++) {
            fila[4 * x] = fons ? VermellRGB(*fons) : 0;
            fila[4 * x + 1] = fons ? VerdRGB(*fons) : 0;
            fila[4 * x + 2] = fons ? BlauRGB(*fons) : 0;
            // The alpha starts at 0 even with a background: a pixel that no input covers carries
            // the background's colour but stays transparent.
            fila[4 * x + 3] = 0;
        }
        for (uint32_t i = 0; i < c.n; i++) {
            if (LlegeixFilaComposicioImatges(c, i)) return 1;
            const EntradaComposicioImatges &e = c.entrades[i];
            for (size_t x = 0; x < w; x++) {
                if (!e.deixa[x]) continue;
                uint8_t *o = &fila[4 * x];
                const uint8_t *p = &e.rgba[4 * x];
                if (e.tipus == IMATGE_PNG) {
                    const unsigned ai = p[3], ao = o[3];
                    for (int k = 0; k < 3; k++)
                        o[k] = uint8_t(((o[k] * ao) / 255) * (255 - ai) / 255 + (p[k] * ai) / 255);
                    // Alpha accumulates with integer division: 128 over 128 gives 128 * 127 / 255
                    // = 63, plus 128, that is 191. An alpha of 0 leaves the earlier value as it
                    // was, and 255 gives 255.
                    o[3] = uint8_t((ao * (255 - ai)) / 255 + ai);
                } else {
                    o[0] = p[0];
                    o[1] = p[1];
                    o[2] = p[2];
                    o[3] = 255;
                }
            }
        }
        if (EscriuFilaPNG(png.e, fila.data())) return 1;
    }
    if (png.Tanca()) return 1;
    return c.out.Desa();
}

// A GIF whose inputs' palettes fit in one (n_colors of them, the background last): the palettes one after
// the other, a grey JPEG bringing a ramp of 256 greys; each pixel its entry moved by its input's start.
int ComponGIFPaletesComposicioImatges(ComposicioImatges &c, uint32_t n_colors)
{
    assert(n_colors <= 256);
    const size_t w = c.w;
    const COLOR_RGB *fons = c.fons;
    std::vector<uint8_t> paleta(768, 0);
    uint8_t *pr = paleta.data(), *pg = pr + 256, *pb = pg + 256;
    std::vector<uint32_t> desplacament(c.n);
    uint32_t k = 0;
    for (uint32_t i = 0; i < c.n; i++) {
        const EntradaComposicioImatges &e = c.entrades[i];
        // With a background and two GIFs of 16 and 32 colours, n_colors is 49: the inputs start at
        // 0 and 16, and the background is entry 48. Entry 5 of the second GIF is written as 21.
        // Equal colours in two palettes are not merged.
        desplacament[i] = k;
        if (e.tipus == IMATGE_JPEG) {
            // Only grey JPEGs get here, because ConverteixRasterImatge sends any composition with
            // a colour JPEG to the reduced palette.
            for (uint32_t j = 0; j < 256; j++, k++) pr[k] = pg[k] = pb[k] = uint8_t(j);
        } else {
            for (uint32_t j = 0; j < e.NColorsPaleta(); j++, k++) e.ColorPaleta(j, &pr[k], &pg[k], &pb[k]);
        }
    }
    if (fons) {
        pr[n_colors - 1] = VermellRGB(*fons);
        pg[n_colors - 1] = VerdRGB(*fons);
        pb[n_colors - 1] = BlauRGB(*fons);
    }
    std::vector<uint8_t> fila(w, 0);
    uint8_t *pla[1] = {fila.data()};
    EscriptorGIFComposicioImatges gif;
    if (!(gif.e = ObreEscripturaGIF(c.out.f, c.nom_sortida, pr, pg, pb, int32_t(n_colors), fons ? 1 : 0,
                                    uint8_t(n_colors - 1), c.amplada, c.alcada)))
        return 1;
    for (int32_t y = 0; y < c.alcada; y++) {
        memset(fila.data(), fons ? int(n_colors - 1) : 0, w);
        for (uint32_t i = 0; i < c.n; i++) {
            if (LlegeixFilaComposicioImatges(c, i)) return 1;
            const EntradaComposicioImatges &e = c.entrades[i];
            // The sum fits in a byte because all the palettes together have at most 256 colours.
            // For an ".img" the index is already the palette entry, not the cell value.
            for (size_t x = 0; x < w; x++)
                if (e.deixa[x]) fila[x] = uint8_t(desplacament[i] + e.index[x]);
        }
        if (EscriuFilaGIF(gif.e, pla)) return 1;
    }
    if (gif.Tanca()) return 1;
    return c.out.Desa();
}

// The colours of every input's laid pixels counted at 64 levels and reduced to at most 256 (*llista); each
// input read through, then back to its start.
int RedueixColorsComposicioImatges(ComposicioImatges &c, std::vector<COLOR_LLISTA> *llista)
{
    std::vector<uint64_t> histograma;
    try {
        // 262144 counters of 8 bytes, 2 MiB in one piece, which is why a failure to allocate is
        // reported by itself.
        histograma.assign(kCellesTaulaComposicioImatges, 0);
    } catch (const std::bad_alloc &) {
        MostraMissatgeErrorId(256, (unsigned long long)(kCellesTaulaComposicioImatges * sizeof(uint64_t)));
        return 1;
    }
    const size_t w = c.w;
    for (uint32_t i = 0; i < c.n; i++) {
        EntradaComposicioImatges &e = c.entrades[i];
        for (int32_t y = 0; y < c.alcada; y++) {
            if (LlegeixFilaComposicioImatges(c, i)) return 1;
            // Pixels count when their input lays them, even if a later input covers them, so
            // hidden colours also weigh in the choice of the palette.
            for (size_t x = 0; x < w; x++)
                if (e.deixa[x])
                    histograma[CellaNivells64(ANivell64(e.rgba[4 * x]), ANivell64(e.rgba[4 * x + 1]),
                                              ANivell64(e.rgba[4 * x + 2]))]++;
        }
        // The composing pass that follows reads the same inputs again from row 0, so each one must
        // be left at its start.
        if (e.tipus == IMATGE_IMG) rewind(e.f);
        else if (e.Reinicia()) return 1;
    }
    uint32_t n_colors = 0;
    COLOR_LLISTA *reduida = RedueixColorsAPaleta(&n_colors, histograma.data(), kNivellsComposicioImatges, nullptr, nullptr, 0);
    if (!reduida) return 1;
    // Swapping with an empty vector gives the memory back at once; clearing it would keep the 2
    // MiB reserved.
    std::vector<uint64_t>().swap(histograma);
    if (n_colors > 256) n_colors = 256;
    llista->assign(reduida, reduida + n_colors);
    // The reduced list belongs to this function once returned. It is copied into the vector first
    // and then released with free.
    free(reduida);
    return 0;
}

// Where the output shows what is under it (a background, a transparent first GIF, a first ".img" with
// NODATA), the palette's last entry is that colour: added when there is room, else the last colour's place
// taken. *n_cerca: the entries a pixel may be matched to.
int AfegeixColorTransparentComposicioImatges(const ComposicioImatges &c, bool primer_gif_transparent,
                                             std::vector<COLOR_LLISTA> &llista, uint32_t *n_cerca)
{
    const EntradaComposicioImatges &primer = c.entrades[0];
    *n_cerca = uint32_t(llista.size());
    if (!(c.fons || primer_gif_transparent || (primer.tipus == IMATGE_IMG && primer.nodata != -1))) return 0;
    if (llista.size() < 256) {
        try {
            llista.push_back(COLOR_LLISTA{});
        } catch (const std::bad_alloc &) {
            MostraMissatgeErrorId(264);
            return 1;
        }
    }
    const uint32_t n_colors = uint32_t(llista.size());
    *n_cerca = n_colors - 1;
    COLOR_LLISTA &t = llista[n_colors - 1];
    uint8_t r = 0, g = 0, b = 0;
    if (c.fons) {
        r = VermellRGB(*c.fons);
        g = VerdRGB(*c.fons);
        b = BlauRGB(*c.fons);
    } else if (primer_gif_transparent) {
        primer.ColorPaleta(primer.gif->index_transparent, &r, &g, &b);
    } else {
        uint32_t e = 0;
        // NODATA is a cell value, so it goes through the table to reach its colour. If it has no
        // entry the colour stays black.
        if (primer.Entrada_(uint32_t(primer.nodata), &e)) primer.ColorPaleta(e, &r, &g, &b);
    }
    // The list holds levels from 0 to 63, not bytes, and the caller expands all its entries
    // together. The background therefore comes out rounded to the 64 levels, like any other colour
    // here.
    t.r = uint8_t(ANivell64(r));
    t.g = uint8_t(ANivell64(g));
    t.b = uint8_t(ANivell64(b));
    t.n = 0;
    return 0;
}

// A GIF of a reduced palette. Small pictures look each colour up as it comes (a palette's entries once
// each); larger ones through a table of every level triple.
int ComponGIFReduitComposicioImatges(ComposicioImatges &c)
{
    std::vector<COLOR_LLISTA> llista;
    if (RedueixColorsComposicioImatges(c, &llista)) return 1;
    const EntradaComposicioImatges &primer = c.entrades[0];
    const bool primer_gif_transparent = primer.tipus == IMATGE_GIF && primer.gif->transparencia;
    uint32_t n_cerca = 0;
    if (AfegeixColorTransparentComposicioImatges(c, primer_gif_transparent, llista, &n_cerca)) return 1;
    const uint32_t n_colors = uint32_t(llista.size());
    std::vector<uint8_t> paleta(768, 0);
    uint8_t *pr = paleta.data(), *pg = pr + 256, *pb = pg + 256;
    for (uint32_t i = 0; i < n_colors; i++) {
        pr[i] = DeNivell64(llista[i].r);
        pg[i] = DeNivell64(llista[i].g);
        pb[i] = DeNivell64(llista[i].b);
    }
    // A first ".img" with NODATA has had its colour added, but it gets neither the transparent
    // mark nor the row fill: rows then start at entry 0.
    const bool omple_transparent = c.fons || primer_gif_transparent;
    EscriptorGIFComposicioImatges gif;
    if (!(gif.e = ObreEscripturaGIF(c.out.f, c.nom_sortida, pr, pg, pb, int32_t(n_colors), omple_transparent ? 1 : 0,
                                    uint8_t(n_colors - 1), c.amplada, c.alcada)))
        return 1;
    // 512 x 512 is exactly 262144 pixels and does without the table; 513 x 512 uses it. Beyond
    // that point filling the table costs fewer searches than one per pixel.
    const bool amb_taula = uint64_t(c.amplada) * uint64_t(c.alcada) > kCellesTaulaComposicioImatges;
    std::vector<uint8_t> taula;
    std::vector<std::vector<uint8_t>> mapes(c.n);
    auto Cerca = [&](uint32_t quants, uint8_t r, uint8_t g, uint8_t b) {
        return uint8_t(CercaColorMesProper(llista.data(), quants, kNivellsComposicioImatges, ANivell64(r), ANivell64(g), ANivell64(b)));
    };
    try {
        if (amb_taula) {
            taula.resize(kCellesTaulaComposicioImatges);
            for (int r = 0; r < kNivellsComposicioImatges; r++)
                for (int g = 0; g < kNivellsComposicioImatges; g++)
                    for (int b = 0; b < kNivellsComposicioImatges; b++)
                        taula[CellaNivells64(r, g, b)] = uint8_t(CercaColorMesProper(llista.data(), n_cerca, kNivellsComposicioImatges, r, g, b));
        } else {
            for (uint32_t i = 0; i < c.n; i++) {
                const EntradaComposicioImatges &e = c.entrades[i];
                const uint32_t m = e.NColorsPaleta();
                // Empty for a JPEG or a PNG, whose pixels are then searched one by one below.
                mapes[i].resize(m);
                for (uint32_t j = 0; j < m; j++) {
                    uint8_t r, g, b;
                    e.ColorPaleta(j, &r, &g, &b);
                    mapes[i][j] = Cerca(n_colors, r, g, b);
                }
            }
        }
    } catch (const std::bad_alloc &) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    const size_t w = c.w;
    std::vector<uint8_t> fila(w, 0);
    uint8_t *pla[1] = {fila.data()};
    for (int32_t y = 0; y < c.alcada; y++) {
        memset(fila.data(), omple_transparent ? int(n_colors - 1) : 0, w);
        for (uint32_t i = 0; i < c.n; i++) {
            if (LlegeixFilaComposicioImatges(c, i)) return 1;
            const EntradaComposicioImatges &e = c.entrades[i];
            const bool amb_paleta = e.tipus == IMATGE_GIF || e.tipus == IMATGE_IMG;
            for (size_t x = 0; x < w; x++) {
                if (!e.deixa[x]) continue;
                const uint8_t *p = &e.rgba[4 * x];
                // Three ways to the same kind of result, cheapest first: the table by levels, the
                // input's map by palette entry, or a search. The size check sends an index beyond
                // the input's palette to the search, with the colour LlegeixFila gave it.
                if (amb_taula) fila[x] = taula[CellaNivells64(ANivell64(p[0]), ANivell64(p[1]), ANivell64(p[2]))];
                else if (amb_paleta && e.index[x] < mapes[i].size()) fila[x] = mapes[i][e.index[x]];
                else fila[x] = Cerca(n_colors, p[0], p[1], p[2]);
            }
        }
        if (EscriuFilaGIF(gif.e, pla)) return 1;
    }
    if (gif.Tanca()) return 1;
    return c.out.Desa();
}

} // namespace

// Returns 0 when the picture has been written and kept, 1 otherwise. Inputs are laid in array
// order, the first at the bottom. The arrays other than noms may be null, though an ".img" cannot
// be opened without its palette name.
int ConverteixRasterImatge(const char *nom_sortida, int32_t amplada, int32_t alcada, const char *const *noms,
                           const char *const *paletes, const int32_t *nodata, const TIPUS_DADA *const *tipus,
                           uint32_t n, uint16_t qualitat, const COLOR_RGB *fons)
{
    if (n == 0 || !nom_sortida || !noms) return 1;
    ComposicioImatges c;
    c.n = n;
    c.amplada = amplada;
    c.alcada = alcada;
    c.fons = fons;
    c.nom_sortida = nom_sortida;
    if (ObreComposicioImatges(c, noms, paletes, nodata, tipus)) return 1;
    // The output's format comes from its name. Whatever is neither JPEG nor PNG is written as a
    // GIF.
    const TIPUS_IMATGE tipus_sortida = DonaTipusImatge(nom_sortida);
    if (tipus_sortida == IMATGE_JPEG) return ComponJPEGComposicioImatges(c, qualitat);
    if (tipus_sortida == IMATGE_PNG) return ComponPNGComposicioImatges(c);
    // GIF: one palette for every input; the inputs' own when they fit in it.
    uint64_t compte = 0;
    // One PNG or colour JPEG is enough to need a reduced palette. A single grey JPEG takes 256
    // entries and fits exactly; with a background the count is 257 and the colours are reduced.
    bool fitat = true;
    for (const EntradaComposicioImatges &e : c.entrades) {
        if (e.tipus == IMATGE_JPEG && e.components == 1) compte += 256;
        else if (e.tipus == IMATGE_GIF || e.tipus == IMATGE_IMG) compte += e.NColorsPaleta();
        else fitat = false;
    }
    if (fons) compte++;
    if (fitat && compte <= 256) return ComponGIFPaletesComposicioImatges(c, uint32_t(compte));
    return ComponGIFReduitComposicioImatges(c);
}
