// Rasters and pictures to JPEG and GIF: see conversio_jpeg_gif.h.
#include "raster/conversio_jpeg_gif.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "dbf/palclrgb.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/fitxer.h"
#include "general/formtext.h"
#include "general/missatge.h"
#include "raster/imatges_md.h"
#include "rel/nomrel.h"
#include "general/substfitx.h"
#include "general/numeric.h"
#include "general/unitats.h"
#include "geometry/env.h"
#include "jpeg/bmp_qx.h"
#include "jpeg/conversio_imatges.h"
#include "jpeg/gif_qx.h"
#include "jpeg/jpeg_qx.h"
#include "metadata/bandesmd.h"
#include "metadata/escriumd.h"
#include "metadata/fitxgeoref.h"
#include "metadata/llegeixmd.h"
#include "metadata/metadades.h"
#include "metadata/qualitat_procesactual.h"
#include "raster/LibImg.h"
#include "raster/imatges_md.h"
#include "rel/BDGneric.h"
#include "rel/tipusdada.h"

namespace {

constexpr int8_t kCodiJPEG = 11;
constexpr size_t kCamiConversioJpegGif = 260;

void MostraDosMissatges(unsigned a, unsigned b)
{
    MostraMissatgeError(FormataText("%s\n%s", FormataMissatge(a).c_str(), FormataMissatge(b).c_str()).c_str());
}

// Luminance of a colour as the JPEG library computes it for a grey stream.
uint8_t Lluminancia(uint8_t r, uint8_t g, uint8_t b)
{
    return uint8_t((19595u * r + 38470u * g + 7471u * b + 32768u) >> 16);
}

// The output, written beside its name: removed unless put in place.
using SortidaConversioJpegGif = FitxerAlCostat;

// A raster band seen as palette indices: the palette, the map of values onto it, and the rows.
struct FontRaster {
    uint8_t r[256] = {}, g[256] = {}, b[256] = {};
    uint32_t n_colors = 0;
    double escala = 1, desplacament = 0;
    bool directa = true;
    uint8_t index_nodata = 255, index_minim = 0, index_maxim = 254;
    bool te_nodata = false;
    double nodata = 0;
    int32_t columnes = 0, files = 0;

    // The palette of the file, or 256 greys without one (or when it cannot be read or is empty).
    void PreparaPaleta(const char *nom_paleta)
    {
        PALETA p{};
        const bool llegida = nom_paleta && !LlegeixPaleta(nom_paleta, &p, PALETA_VALORS, 0) && p.n_colors > 0;
        if (llegida) {
            // A GIF or a JPEG palette holds 256 colours at most.
            n_colors = p.n_colors > 256 ? 256 : p.n_colors;
            int32_t nd = -1;
            for (uint32_t i = 0; i < n_colors; i++) {
                r[i] = p.r[i];
                g[i] = p.g[i];
                b[i] = p.b[i];
                if (p.valors && p.valors[i] == -1) nd = int32_t(i);
            }
            index_nodata = uint8_t(nd >= 0 ? uint32_t(nd) : n_colors - 1);
            index_minim = index_nodata == 0 ? 1 : 0;
            index_maxim = uint8_t(index_nodata == n_colors - 1 ? (n_colors >= 2 ? n_colors - 2 : 0) : n_colors - 1);
        } else {
            n_colors = 256;
            for (uint32_t i = 0; i < 256; i++) r[i] = g[i] = b[i] = uint8_t(i);
            index_nodata = 255;
            index_minim = 0;
            index_maxim = 254;
        }
        if (nom_paleta) AlliberaPaleta(&p, PALETA_VALORS);
    }

    uint8_t Index(double v, bool es_nodata) const
    {
        if (es_nodata || std::isnan(v)) return index_nodata;
        const double i = std::trunc(directa ? v : desplacament + escala * v);
        if (i <= index_minim) return index_minim;
        if (i >= index_maxim) return index_maxim;
        return uint8_t(i);
    }
};

// The rows of ".img" band files: one band through the palette, or three byte bands.
struct FontIMG : FontRaster {
    FILE *f[3] = {};
    const char *noms[3] = {};
    int8_t tipus[3] = {};
    uint8_t bytes_valor[3] = {};
    uint32_t bytes_fila = 0;
    bool tres = false;
    std::vector<double> doubles;
    std::vector<uint8_t> bytes;
    ~FontIMG()
    {
        for (FILE *x : f)
            if (x) fclose(x);
    }
    // Indices of the next row (one band), or its red, green and blue (three bands). 0 done, 1 after message 20.
    int LlegeixFila(uint8_t **plans)
    {
        if (tres) {
            for (int i = 0; i < 3; i++)
                if (LlegeixFilaIMG(f[i], plans[i], columnes, tipus[i], 0, bytes_valor[i], 0)) {
                    MostraMissatgeErrorId(20, noms[i]);
                    return 1;
                }
            return 0;
        }
        if (LlegeixFilaIMGADouble(0, f[0], nullptr, doubles.data(), columnes, tipus[0], bytes_fila)) {
            MostraMissatgeErrorId(20, noms[0]);
            return 1;
        }
        for (int32_t c = 0; c < columnes; c++) {
            const double v = doubles[size_t(c)];
            plans[0][c] = Index(v, te_nodata && DoublesIgualsTolFloat(v, nodata));
        }
        return 0;
    }
};

// The rows of a byte band held in memory, seen through the palette.
struct FontMemoria : FontRaster {
    const unsigned char *bytes = nullptr;
    int64_t nodata_enter = -1; // the NODATA value as the bytes are compared with it
    int32_t fila = 0;
    // Indices of the next row. 0.
    int LlegeixFila(uint8_t **plans)
    {
        const size_t n = size_t(columnes > 0 ? columnes : 0);
        const unsigned char *p = bytes + size_t(fila++) * n;
        for (size_t c = 0; c < n; c++) plans[0][c] = Index(p[c], te_nodata && int64_t(p[c]) == nodata_enter);
        return 0;
    }
};

// The source of a byte band in memory: the palette (256 greys without one) and the map of the band's values
// onto it. Only the real types count as real when the span is formed, and the NODATA value is compared as a
// whole number.
void ConstrueixFontRasterMemoria(FontMemoria *font, const char *nom_paleta, const unsigned char *bytes,
                                 const DESCRIPCIO_BANDA &desc)
{
    font->bytes = bytes;
    font->columnes = desc.columnes;
    font->files = desc.files;
    font->PreparaPaleta(nom_paleta);
    const double mn = desc.estadistics.Minim, mx = desc.estadistics.Maxim;
    const int8_t codi = desc.TipusDada ? desc.TipusDada->codi : 1;
    const bool real = codi == 4 || uint8_t(codi) == 252;
    double span = mn > mx ? 1 : real ? mx - mn : mx + 1 - mn;
    if (desc.HiHaNoData && (desc.NoData < mn - mn * double(FLT_EPSILON) || desc.NoData > mx + mx * double(FLT_EPSILON)))
        span += 1;
    const double n = font->n_colors;
    font->directa = n >= span && mx <= n && mn >= 0;
    if (!font->directa) {
        font->escala = n / span;
        font->desplacament = -n * mn / span;
    }
    font->te_nodata = desc.HiHaNoData != 0;
    font->nodata_enter = font->te_nodata && std::isfinite(desc.NoData) ? int64_t(desc.NoData) : -1;
}

// Density in dots per centimetre from the cell size in the layer's units.
void Densitat(const METADADES_CAPA *md, const DESCRIPCIO_BANDA &b, double factor, uint16_t *x, uint16_t *y)
{
    *x = *y = 0;
    if (factor == 0 || !md) return;
    double cm = 1.0;
    DonaFactorConversioUnitats(md->SRH.unitats, &cm, "cm");
    const double d = std::trunc(b.AmpladaCella * factor * cm);
    const uint16_t v = d <= 0 || !std::isfinite(d) ? 0 : d >= 65535 ? 65535 : uint16_t(d);
    *x = *y = v;
}

bool EscriuMon(const char *nom, const char *extensio, const DESCRIPCIO_BANDA &b, EscripturaConjunta *conjunta = nullptr)
{
    if (EscriuFitxerGeoreferencia(nom, extensio, b.DescEspacial.env.MinX, b.DescEspacial.env.MaxY, b.AmpladaCella,
                                  b.AlcadaCella, conjunta))
        return true;
    std::string mon = nom;
    const size_t punt = mon.find_last_of(".\\/:");
    if (punt != std::string::npos && mon[punt] == '.') mon.erase(punt);
    mon += extensio[0] == '.' ? extensio : std::string(".") + extensio;
    MostraMissatgeErrorId(51, mon.c_str());
    return false;
}

bool PosaNomBanda(DESCRIPCIO_BANDA *b, const char *nom)
{
    char *n = strdup(nom), *d = strdup(nom);
    if (!n || !d) {
        free(n);
        free(d);
        return false;
    }
    free(b->nom);
    free(b->descriptor);
    b->nom = n;
    b->descriptor = d;
    return true;
}

struct Metadades {
    METADADES_CAPA *md = nullptr;
    ~Metadades()
    {
        if (md) AlliberaMetadades(md);
    }
};

// Writes the GIF of the rows of `llegeix` (indices) through the palette, transparent at `index_nodata`
// when asked. 0 done, 1 after a message.
template <typename L>
int EscriuGIF(const char *nom, FILE *f, const uint8_t *r, const uint8_t *g, const uint8_t *b, int32_t n_colors,
              bool transparent, uint8_t index_transparent, int32_t columnes, int32_t files, L llegeix)
{
    ESCRIPTOR_GIF *gif =
        ObreEscripturaGIF(f, nom, r, g, b, n_colors, transparent ? 1 : 0, index_transparent, columnes, files);
    if (!gif) return 1;
    std::vector<uint8_t> fila;
    try {
        fila.resize(size_t(columnes > 0 ? columnes : 1));
    } catch (const std::bad_alloc &) {
        MostraMissatgeErrorId(264);
        {
            SilenciMissatges silenci; // given up after a failure already shown: it ends quietly
            TancaEscripturaGIF(gif);
        }
        return 1;
    }
    uint8_t *pla[1] = {fila.data()};
    for (int32_t y = 0; y < files; y++) {
        if (llegeix(pla) || EscriuFilaGIF(gif, pla)) {
            {
                SilenciMissatges silenci; // given up after a failure already shown: it ends quietly
                TancaEscripturaGIF(gif);
            }
            return 1;
        }
    }
    return TancaEscripturaGIF(gif);
}

} // namespace

int ConverteixRasterAGIF(const char *nom_gif, const unsigned char *bytes, const char *nom_paleta, METADADES_CAPA *md,
                         uint32_t banda, double minim, double maxim, double factor_densitat,
                         const char *extensio_georef, uint32_t flags)
{
    (void)factor_densitat; // a GIF carries no density
    if (DonaTipusImatge(nom_gif) != IMATGE_GIF) {
        MostraMissatgeErrorId(416);
        return 0;
    }
    BD_GENERICA *bd = DonaBandesCapa(md);
    if (!bd || banda >= bd->nBandes || !bytes) {
        MostraMissatgeErrorId(480);
        return 1;
    }
    DESCRIPCIO_BANDA &desc = bd->banda[banda];
    if (EsDoubleDefinit(minim)) desc.estadistics.Minim = minim;
    if (EsDoubleDefinit(maxim)) desc.estadistics.Maxim = maxim;

    FontMemoria font;
    ConstrueixFontRasterMemoria(&font, nom_paleta, bytes, desc);

    SortidaConversioJpegGif out;
    if (!out.Obre(nom_gif)) return 1;
    auto llegeix = [&](uint8_t **pla) { return font.LlegeixFila(pla); };
    if (EscriuGIF(nom_gif, out.f, font.r, font.g, font.b, int32_t(font.n_colors), font.te_nodata, font.index_nodata,
                  font.columnes, font.files, llegeix))
        return 1;
    if (out.Desa()) return 1;
    if ((flags & CONVERSIO_JPEG_FITXER_MON) && extensio_georef && !EscriuMon(nom_gif, extensio_georef, desc)) return 1;
    return 0;
}

namespace {

// The source of ".img" band files (the input of ConverteixJPEG): its metadata, the band files (one band
// through the palette, or three byte bands) and the map onto the palette. 0 done, 1 after a message.
int ConstrueixFontRasterIMG(FontIMG &font, Metadades &m, int32_t *i_bandes, const char *entrada, const char *segon,
               const char *tercer, double minim, double maxim, uint32_t flags)
{
    font.tres = segon && DonaTipusImatge(segon) == IMATGE_IMG;
    if (font.tres && !tercer) {
        MostraMissatgeErrorId(8012);
        return 1;
    }
    const char *noms[3] = {entrada, font.tres ? segon : nullptr, font.tres ? tercer : nullptr};
    for (int i = 0; i < (font.tres ? 3 : 1); i++) {
        font.noms[i] = noms[i];
        if (!(font.f[i] = ObreFitxer(noms[i], "rb"))) {
            MostraMissatgeErrorId(3, noms[i]);
            return 1;
        }
    }
    if (LlegeixMetadades(entrada, &m.md, nullptr, 0) & MD_ERROR) return 1;
    BD_GENERICA *bd = DonaBandesCapa(m.md);
    i_bandes[0] = bd ? DonaBandaDeFitxer(bd, entrada, 0) : -1;
    if (i_bandes[0] < 0) {
        MostraDosMissatges(473, 494);
        return 1;
    }
    if (font.tres) {
        bool avisat = false;
        for (int i = 1; i < 3; i++) {
            i_bandes[i] = DonaBandaDeFitxer(bd, noms[i], 0);
            if (i_bandes[i] >= 0) continue;
            if (!(flags & CONVERSIO_JPEG_SENSE_AVIS_BANDES) && !avisat && m.md->FitxerRELPropi[0] &&
                AccesFitxer(m.md->FitxerRELPropi, 0) == 0) {
                MostraMissatgeInformacio(
                    FormataText("%s\n%s", FormataMissatge(473).c_str(), FormataMissatge(527).c_str()).c_str());
                avisat = true;
            }
            // A band of its own, shaped as the first.
            const int32_t nova = AfegeixCopiaIgualBanda(bd, uint32_t(i_bandes[0]));
            char cami[kCamiConversioJpegGif];
            if (nova < 0 || !DonaCamiAbsolut(cami, noms[i]) || !AssignaFitxerBanda(&bd->banda[nova], cami, 0)) {
                MostraMissatgeErrorId(264);
                return 1;
            }
            free(bd->banda[nova].nom);
            free(bd->banda[nova].descriptor);
            bd->banda[nova].nom = bd->banda[nova].descriptor = nullptr;
            i_bandes[i] = nova;
        }
        for (int i = 1; i < 3; i++) {
            const DESCRIPCIO_BANDA &a = bd->banda[i_bandes[0]], &b = bd->banda[i_bandes[i]];
            if (a.columnes != b.columnes || a.files != b.files) {
                MostraMissatgeError(FormataText("%s\n (%s <-> %s; REL4)", FormataMissatge(149).c_str(), noms[0], noms[i]).c_str());
                return 1;
            }
        }
        for (int i = 0; i < 3; i++) {
            const DESCRIPCIO_BANDA &b = bd->banda[i_bandes[i]];
            // The composition takes each cell as one byte: a wider band would be read past its row.
            if (!b.TipusDada || !EsTipusIMGByte(b.TipusDada->codi)) {
                MostraMissatgeError(FormataText("%s\n (%s)", FormataMissatge(150).c_str(), noms[i]).c_str());
                return 1;
            }
            font.tipus[i] = b.TipusDada->codi;
            font.bytes_valor[i] = b.TipusDada->mida_valor;
        }
    } else {
        DESCRIPCIO_BANDA &b = bd->banda[i_bandes[0]];
        if (EsDoubleDefinit(minim)) b.estadistics.Minim = minim;
        if (EsDoubleDefinit(maxim)) b.estadistics.Maxim = maxim;
        if (!b.TipusDada) {
            MostraMissatgeErrorId(480);
            return 1;
        }
        font.tipus[0] = b.TipusDada->codi;
        font.bytes_valor[0] = b.TipusDada->mida_valor;
        font.bytes_fila = b.BytesPerFila;
        font.te_nodata = b.HiHaNoData != 0;
        font.nodata = b.NoData;
        font.PreparaPaleta(segon);
        double factor = 1, desplacament = 0;
        font.directa = !CalculaTransformacioLinealBanda(&factor, &desplacament, m.md, uint32_t(i_bandes[0]), font.n_colors);
        font.escala = factor;
        font.desplacament = desplacament;
    }
    const DESCRIPCIO_BANDA &p = bd->banda[i_bandes[0]];
    font.columnes = p.columnes;
    font.files = p.files;
    if (font.columnes <= 0 || font.files <= 0) {
        MostraMissatgeErrorId(480);
        return 1;
    }
    try {
        if (font.tres) font.bytes.resize(size_t(font.columnes) * 3);
        else font.doubles.resize(size_t(font.columnes));
    } catch (const std::bad_alloc &) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    return 0;
}

// The REL of the JPEG written from an ".img" input. 0 done, 1 after a message.
int DocumentaJPEGDesDeIMG(METADADES_CAPA *md, const int32_t *i_bandes, bool tres, bool una_banda, const char *nom_jpeg,
                          const char *cami)
{
    BD_GENERICA *bd = DonaBandesCapa(md);
    auto SenseMemoria = [] {
        MostraMissatgeErrorId(264);
        return 1;
    };
    if (!tres) {
        if (MouBanda(bd, uint32_t(i_bandes[0]), 0)) return SenseMemoria();
        const uint32_t u = 0;
        if (!DeixaBandes(bd, &u, 1) || !AssignaFitxerBanda(&bd->banda[0], cami, 0)) return SenseMemoria();
        DonaTipusDada(&bd->banda[0].TipusDada, kCodiJPEG);
        if (!una_banda) {
            for (int i = 0; i < 2; i++)
                if (AfegeixCopiaIgualBanda(bd, 0) < 0) return SenseMemoria();
            const char *noms[3] = {"R", "G", "B"};
            for (uint32_t i = 0; i < 3; i++) {
                if (!PosaNomBanda(&bd->banda[i], noms[i])) return SenseMemoria();
                bd->banda[i].canal = i;
            }
        }
    } else {
        const uint32_t triades[3] = {uint32_t(i_bandes[0]), uint32_t(i_bandes[1]), uint32_t(i_bandes[2])};
        if (!DeixaBandes(bd, triades, 3)) return SenseMemoria();
        for (uint32_t i = 0; i < 3; i++) {
            if (!AssignaFitxerBanda(&bd->banda[i], cami, i)) return SenseMemoria();
            DonaTipusDada(&bd->banda[i].TipusDada, kCodiJPEG);
        }
    }
    (void)nom_jpeg;
    return 0;
}

// The input of a conversion: ".img" bands, or the rows of a GIF or a BMP, with its size.
struct FontConversio {
    TIPUS_IMATGE tipus = IMATGE_IMG;
    FontIMG img;
    Metadades m;
    int32_t i_bandes[3] = {-1, -1, -1};
    FILE *entrada = nullptr;
    LECTOR_GIF *gif = nullptr;
    LECTOR_BMP *bmp = nullptr;
    int32_t columnes = 0, files = 0;
    FontConversio() = default;
    FontConversio(const FontConversio &) = delete;
    FontConversio &operator=(const FontConversio &) = delete;
    ~FontConversio()
    {
        if (gif) TancaLecturaGIF(gif);
        if (bmp) TancaLecturaBMP(bmp);
        if (entrada) fclose(entrada);
    }
};

// Opens the input of ConverteixJPEG: 0, or 1 after its message.
int ObreFontConversio(FontConversio *font, const char *nom_entrada, const char *segon, const char *tercer, double minim,
                      double maxim, uint32_t flags)
{
    if (font->tipus == IMATGE_IMG) {
        if (ConstrueixFontRasterIMG(font->img, font->m, font->i_bandes, nom_entrada, segon, tercer, minim, maxim, flags))
            return 1;
        font->columnes = font->img.columnes;
        font->files = font->img.files;
        return 0;
    }
    if (!(font->entrada = ObreFitxer(nom_entrada, "rb"))) {
        MostraMissatgeErrorId(3, nom_entrada);
        return 1;
    }
    if (font->tipus == IMATGE_GIF) {
        if (!(font->gif = ObreLecturaGIF(font->entrada, nom_entrada))) return 1;
        font->columnes = int32_t(font->gif->cinfo.image_width);
        font->files = int32_t(font->gif->cinfo.image_height);
    } else {
        if (!(font->bmp = ObreLecturaBMP(font->entrada, nom_entrada))) return 1;
        font->columnes = int32_t(font->bmp->cinfo.image_width);
        font->files = int32_t(font->bmp->cinfo.image_height);
    }
    return 0;
}

// Writes the input as a GIF through its own palette (a GIF's, or the raster band's), with the world file
// when asked: 0, or 1 after its message.
int ConverteixAGIF(FontConversio *font, SortidaConversioJpegGif *out, const char *nom_sortida, const char *nom_entrada,
                   const char *extensio_georef, uint32_t flags)
{
    if (!out->Obre(nom_sortida)) return 1;
    LECTOR_GIF *gif = font->gif;
    FontIMG &img = font->img;
    int r;
    if (gif) {
        std::vector<uint8_t> paleta(768, 0);
        const int32_t n = gif->nombre_colors > 0 ? gif->nombre_colors : 256;
        for (int32_t i = 0; gif->mapa_colors && i < n && i < 256; i++) {
            paleta[size_t(i)] = gif->mapa_colors[0][i];
            paleta[256 + size_t(i)] = gif->mapa_colors[1][i];
            paleta[512 + size_t(i)] = gif->mapa_colors[2][i];
        }
        r = EscriuGIF(nom_sortida, out->f, paleta.data(), paleta.data() + 256, paleta.data() + 512, n,
                      gif->transparencia != 0, gif->index_transparent, font->columnes, font->files, [&](uint8_t **pla) {
                          if (!LlegeixFilaGIF(gif, pla)) return 0;
                          MostraMissatgeErrorId(20, nom_entrada);
                          return 1;
                      });
    } else if (img.tres) {
        MostraMissatgeErrorId(8012);
        return 1;
    } else {
        r = EscriuGIF(nom_sortida, out->f, img.r, img.g, img.b, int32_t(img.n_colors), img.te_nodata, img.index_nodata,
                      font->columnes, font->files, [&](uint8_t **pla) { return img.LlegeixFila(pla); });
    }
    if (r || out->Desa()) return 1;
    METADADES_CAPA *md = font->m.md;
    if ((flags & CONVERSIO_JPEG_FITXER_MON) && extensio_georef && md &&
        !EscriuMon(nom_sortida, extensio_georef, DonaBandesCapa(md)->banda[font->i_bandes[0]]))
        return 1;
    return 0;
}

// The planes of a row of palette indices: their colours, or their luminance as one band.
void PintaIndexos(uint8_t **plans, const uint8_t *index, size_t w, bool una_banda, const uint8_t *r, const uint8_t *g,
                  const uint8_t *b)
{
    for (size_t x = 0; x < w; x++) {
        const uint8_t i = index[x];
        if (una_banda) {
            plans[0][x] = Lluminancia(r[i], g[i], b[i]);
        } else {
            plans[0][x] = r[i];
            plans[1][x] = g[i];
            plans[2][x] = b[i];
        }
    }
}

// The next row of the input into the planes of a JPEG row (index, the row of palette indices): true, or
// false after the input's failure (shown by the ".img" reader; not yet by the others).
bool LlegeixFilaJPEG(FontConversio *font, uint8_t **plans, uint8_t *index, size_t w, bool una_banda)
{
    FontIMG &img = font->img;
    uint8_t *pla_index[1] = {index};
    if (font->tipus == IMATGE_IMG) {
        if (img.LlegeixFila(img.tres ? plans : pla_index)) return false;
        if (!img.tres) PintaIndexos(plans, index, w, una_banda, img.r, img.g, img.b);
        if (img.tres && una_banda)
            for (size_t x = 0; x < w; x++) plans[0][x] = Lluminancia(plans[0][x], plans[1][x], plans[2][x]);
        return true;
    }
    if (LECTOR_GIF *gif = font->gif) {
        if (LlegeixFilaGIF(gif, pla_index)) return false;
        uint8_t mapa[3][256] = {};
        for (int32_t i = 0; gif->mapa_colors && i < gif->nombre_colors && i < 256; i++) {
            mapa[0][i] = gif->mapa_colors[0][i];
            mapa[1][i] = gif->mapa_colors[1][i];
            mapa[2][i] = gif->mapa_colors[2][i];
        }
        PintaIndexos(plans, index, w, una_banda, mapa[0], mapa[1], mapa[2]);
        return true;
    }
    if (LlegeixFilaBMP(font->bmp, plans)) return false;
    if (una_banda)
        for (size_t x = 0; x < w; x++) plans[0][x] = Lluminancia(plans[0][x], plans[1][x], plans[2][x]);
    return true;
}

// Writes every row of the input into the open JPEG writer and closes it: 0, or 1 after its message (a
// writer given up after a failure ends quietly).
int EscriuFilesJPEG(FontConversio *font, ESCRIPTOR_JPEG *jpeg, uint8_t **plans, uint8_t *index, size_t w,
                    bool una_banda, const char *nom_entrada)
{
    auto Abandona = [&]() {
        SilenciMissatges silenci; // given up after a failure already shown: it ends quietly
        TancaEscripturaJPEG(jpeg);
        return 1;
    };
    for (int32_t y = 0; y < font->files; y++) {
        if (!LlegeixFilaJPEG(font, plans, index, w, una_banda)) {
            if (font->tipus != IMATGE_IMG) MostraMissatgeErrorId(20, nom_entrada);
            return Abandona();
        }
        if (EscriuFilaJPEG(jpeg, plans)) return Abandona();
    }
    return TancaEscripturaJPEG(jpeg) ? 1 : 0;
}

// What documenting the written JPEG left: go on, stop (after its message), or put the picture in place
// undocumented (a picture that cannot be read back has nothing to document).
enum class DocumentacioJPEG { Feta, Fallada, SenseDocumentacio };

// The JPEG's REL, written beside under a work name that takes the REL's at the end (added to what the REL
// there holds, as it would be in place; bands it documents are checked as theirs).
DocumentacioJPEG DocumentaJPEGConvertit(FontConversio *font, EscripturaConjunta *escriptura, const char *imatge,
                                        const char *nom_sortida, uint16_t qualitat, bool una_banda, uint32_t flags)
{
    Metadades &m = font->m;
    if (font->tipus != IMATGE_IMG) {
        // A picture read from the written JPEG; without it there is nothing to document.
        if (CreaDescripcioRasterDesDeJPEGLlegit(nom_sortida, imatge, &m.md)) return DocumentacioJPEG::SenseDocumentacio;
    } else {
        char cami[kCamiConversioJpegGif];
        if (!DonaCamiAbsolut(cami, nom_sortida)) {
            MostraMissatgeErrorId(51, nom_sortida);
            return DocumentacioJPEG::Fallada;
        }
        if (DocumentaJPEGDesDeIMG(m.md, font->i_bandes, font->img.tres, una_banda, nom_sortida, cami))
            return DocumentacioJPEG::Fallada;
        font->i_bandes[0] = 0;
    }
    m.md->VisioGeneral.AspectesTecnics.QualitatJPEG = qualitat;
    if (flags & CONVERSIO_JPEG_GRIS) {
        char grey[64];
        TreuAmpersand(grey, FormataMissatge(1153).c_str());
        char *titol = m.md->identificacio.DatasetTitle[0];
        const std::string nou = std::string(titol) + " [" + grey + "]";
        CopiaCadenaAcotada(titol, nou.c_str(), MIDA_TEXT_MD + 1 > sizeof m.md->identificacio.DatasetTitle[0]
                                                   ? sizeof m.md->identificacio.DatasetTitle[0]
                                                   : MIDA_TEXT_MD + 1);
    }
    ActualitzaMetadadesGlobalsDeBandes(m.md);
    if (!(flags & CONVERSIO_JPEG_SENSE_LLINATGE) &&
        AfegeixProcesActualLlinatge(&m.md->llinatge, nullptr, nullptr, nullptr, nullptr, nom_sortida))
        return DocumentacioJPEG::Fallada;
    const char *nom_rel = DonaNomFitxerREL(nom_sortida, nullptr, 0);
    const std::string rel_final = nom_rel ? nom_rel : "";
    std::string rel;
    if (rel_final.empty() || !escriptura->NomTreball(rel_final.c_str(), true, &rel)) {
        MostraMissatgeErrorId(51, rel_final.empty() ? nom_sortida : rel_final.c_str());
        return DocumentacioJPEG::Fallada;
    }
    escriptura->Substituira(rel_final.c_str(), rel.c_str());
    return EscriuMetadades(rel.c_str(), m.md, 0x0040) ? DocumentacioJPEG::Fallada : DocumentacioJPEG::Feta;
}

} // namespace

int ConverteixJPEG(const char *nom_sortida, const char *nom_entrada, const char *segon, const char *tercer, double minim,
                   double maxim, uint16_t qualitat, double factor_densitat, const char *extensio_georef,
                   int32_t files_per_franja, const char *copia_davant, uint32_t flags)
{
    if (!nom_sortida || !nom_entrada) return 1;
    const TIPUS_IMATGE tipus = DonaTipusImatge(nom_entrada);
    const bool sortida_gif = DonaTipusImatge(nom_sortida) == IMATGE_GIF;
    if (tipus != IMATGE_IMG && tipus != IMATGE_GIF && (tipus != IMATGE_BMP || sortida_gif)) {
        MostraMissatgeError(FormataText("%s (%s)", FormataMissatge(11).c_str(), nom_entrada).c_str());
        return 1;
    }
    FontConversio font;
    font.tipus = tipus;
    if (ObreFontConversio(&font, nom_entrada, segon, tercer, minim, maxim, flags)) return 1;
    const size_t w = size_t(font.columnes > 0 ? font.columnes : 0);

    SortidaConversioJpegGif out;
    if (sortida_gif) return ConverteixAGIF(&font, &out, nom_sortida, nom_entrada, extensio_georef, flags);

    // JPEG output.
    const bool franges = files_per_franja >= 2;
    // A grey band without a palette is written in strips as one band.
    const bool una_banda = (flags & CONVERSIO_JPEG_GRIS) || (franges && tipus == IMATGE_IMG && !font.img.tres && !segon);
    uint16_t dx = 0, dy = 0;
    METADADES_CAPA *md = font.m.md;
    if (md) Densitat(md, DonaBandesCapa(md)->banda[font.i_bandes[0]], factor_densitat, &dx, &dy);
    std::vector<uint8_t> bloc;
    try {
        bloc.resize(w * 4 + 1);
    } catch (const std::bad_alloc &) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    uint8_t *plans[3] = {bloc.data(), bloc.data() + w, bloc.data() + 2 * w};
    uint8_t *index = bloc.data() + 3 * w;
    if (!out.Obre(nom_sortida)) return 1;
    const uint32_t opcions = ((flags & CONVERSIO_JPEG_OPTIMITZAT) ? JPEG_OPTIMITZAT : 0) |
                             ((flags & CONVERSIO_JPEG_PROGRESSIU) ? JPEG_PROGRESSIU : 0);
    ESCRIPTOR_JPEG *jpeg = ObreEscripturaJPEGAmbOpcions(out.f, nom_sortida, una_banda ? 1 : 3, qualitat, font.columnes,
                                                        font.files, franges ? files_per_franja : 0,
                                                        franges ? copia_davant : nullptr, opcions, dx, dy);
    if (!jpeg || EscriuFilesJPEG(&font, jpeg, plans, index, w, una_banda, nom_entrada)) return 1;

    // The picture and its REL, both written beside, take their names as one.
    EscripturaConjunta escriptura(nom_sortida);
    const std::string imatge = out.Temporal();
    if (out.Lliura(&escriptura)) return 1;
    auto posa = [&]() {
        std::string fallat;
        if (escriptura.Substitueix(&fallat) != 0) return MostraMissatgeErrorId(51, fallat.c_str()), 1;
        return 0;
    };
    if (!(flags & CONVERSIO_JPEG_SENSE_DOCUMENTACIO)) {
        switch (DocumentaJPEGConvertit(&font, &escriptura, imatge.c_str(), nom_sortida, qualitat, una_banda, flags)) {
        case DocumentacioJPEG::Fallada: return 1;
        case DocumentacioJPEG::SenseDocumentacio: return posa();
        case DocumentacioJPEG::Feta: break;
        }
    }
    // The world file goes in place with the picture and its REL.
    md = font.m.md;
    if ((flags & CONVERSIO_JPEG_FITXER_MON) && extensio_georef && md && DonaBandesCapa(md) && DonaBandesCapa(md)->nBandes &&
        !EscriuMon(nom_sortida, extensio_georef, DonaBandesCapa(md)->banda[font.i_bandes[0] >= 0 ? font.i_bandes[0] : 0],
                   &escriptura))
        return 1;
    return posa();
}
