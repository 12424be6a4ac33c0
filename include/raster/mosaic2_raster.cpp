// The mosaic dispatcher and the raster mosaic: the inputs' rows pasted in input order into one grid, row
// by row, holding one row per input and one output row.
#include <algorithm>
#include <cassert>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "dbf/palclrgb.h"
#include "dbf/relcomu.h"
#include "general/datfitx.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/textcomu.h"
#include "metadata/bandesmd.h"
#include "metadata/escriumd.h"
#include "metadata/mdraster.h"
#include "metadata/metadades.h"
#include "raster/LibImg.h"
#include "raster/funcions_rasteritzacio.h"
#include "raster/mosaic2.h"
#include "raster/mosaic2_imatges.h"
#include "rel/BDGneric.h"
#include "rel/metadades_capa.h"
#include "rel/tipusdada.h"

namespace {

const unsigned kNoObreMosaic2Raster = 3;
const unsigned kFormatPaleta = 128;
const unsigned kErrorLecturaMosaic2Raster = 19;
const unsigned kFitxerMalmesMosaic2Raster = 20;
const unsigned kNoCreaMosaic2Raster = 51;
const unsigned kSenseMemoriaBytes = 256;
const unsigned kSenseMemoriaMosaic2Raster = 264;
const unsigned kNomesByte = 479;
const unsigned kNoImplementatMosaic2Raster = 508;
const unsigned kValorFons = 589;
const unsigned kLecturaFitxer = 905;
const unsigned kIndexNoIndexat = 1284;
const unsigned kLentsIMG = 794;
const unsigned kLentsJPEG = 793;
const unsigned kCoordenadesIncoherents = 7550;
const unsigned kDescartadaMosaic2Raster = 7554;
const unsigned kCellesAmbValorNoData = 9773;

const uint32_t kSenseEntrada = 2147483647u;
// Inputs from this index on are closed after each row and reopened at their place.
const uint32_t kMaxObertes = 16;

// The slow-input warning is shown once in the process.
bool avis_lentes_mostrat = false;

std::string ExtensioMinuscules(const char *nom)
{
    std::string e = nom ? nom : "";
    for (char &c : e) c = (char)tolower((unsigned char)c);
    return e;
}

// Halves rounded down: the whole part of v + 0.5 rounded toward minus infinity, with halves going down.
double ArrodoneixMeitatsAvallMosaic2Raster(double v) { return std::ceil(v - 0.5); }

double ArrodoneixMeitatsFora(double v) { return std::round(v); }

void AlliberaPlans(ENTRADA_MOSAIC *e);

// Everything one mosaic holds between its steps; released on every way out.
struct Treball {
    PARAMETRES_MOSAIC *p;
    DADES_RASTERITZACIO retall{};
    bool retall_obert = false;
    METADADES_CAPA *md_index = nullptr;
    FILE *f_index = nullptr;
    std::string index_temporal, index_final;
    bool entrades_propies = false;
    bool sortides_propies = false;
    bool fet = false;  // the mosaic was made: the histogram is the caller's

    explicit Treball(PARAMETRES_MOSAIC *q) : p(q) {}
    ~Treball()
    {
        if (f_index) {
            fclose(f_index);
            EsborraFitxer(index_temporal.c_str());
        }
        AlliberaMetadades(md_index);
        if (retall_obert) {
            FuncionsRasteritzacio.AcabaRasteritzacio(&retall);
            FuncionsRasteritzacio.AlliberaRasteritzacio(&retall);
        }
        // Nothing written is kept unless the mosaic was confirmed.
        DescartaSortidesMosaic(p);
        TancaEntrades();
        if (sortides_propies) {
            free(p->sortides);
            p->sortides = nullptr;
        }
        if (entrades_propies) {
            AlliberaEntradesMosaic(p);
        } else if (p->entrades) {
            for (uint32_t i = 0; i < p->n_entrades; i++) {
                ENTRADA_MOSAIC *e = &p->entrades[i];
                free(e->fila);
                e->fila = nullptr;
            }
        }
        if (!fet) {
            free(p->histograma);
            p->histograma = nullptr;
        }
        if (!p->flags.cridador_mante_metadades) {
            AlliberaMetadades(p->md_sortida);
            p->md_sortida = nullptr;
        }
    }
    // Every input file closed and its row freed, its rows to be read again from the first.
    void TancaEntrades()
    {
        if (!p->entrades) return;
        for (uint32_t i = 0; i < p->n_entrades_acceptades; i++) Tanca(&p->entrades[i]);
    }
    static void Tanca(ENTRADA_MOSAIC *e)
    {
        if (e->f_img) fclose(e->f_img);
        e->f_img = nullptr;
        TancaLectorImatgeMosaic(e);
        free(e->fila);
        e->fila = nullptr;
        AlliberaPlans(e);
        e->estat &= (uint8_t)~ENTRADA_MOSAIC_OBERTA;
        e->posicio_desada = 0;
        e->fila_actual = 0;
    }
};

void AlliberaPlans(ENTRADA_MOSAIC *e)
{
    if (!e->plans) return;
    for (int k = 0; k < 3; k++) free(e->plans[k]);
    free(e->plans);
    e->plans = nullptr;
}

// The band of input e that output band j is made from.
DESCRIPCIO_BANDA *BandaEntrada(const PARAMETRES_MOSAIC *p, const ENTRADA_MOSAIC *e, uint32_t j)
{
    BD_GENERICA *bd = DonaBandesCapa(e->md);
    const uint32_t X = p->flags.multibanda ? j : 0;
    return bd && X < bd->nBandes ? &bd->banda[X] : nullptr;
}

// Shifts an input lying partly outside the extent into it (inputs taken by their centre).
void DesplacaDinsAmbit(ENVOLUPANT *e, const ENVOLUPANT &o, double t, bool forcada)
{
    const bool fora = o.MaxX <= e->MaxX + t || e->MinX - t <= o.MinX || o.MaxY <= e->MaxY + t || e->MinY - t <= o.MinY;
    if (!fora) return;
    bool desplaca;
    if (forcada) {
        desplaca = o.MaxX - t > e->MinX && e->MaxX - t > o.MinX && o.MaxY - t > e->MinY && e->MaxY - t > o.MinY;
    } else {
        const double cx = (e->MinX + e->MaxX) / 2, cy = (e->MinY + e->MaxY) / 2;
        desplaca = cx > o.MinX && cx < o.MaxX && cy > o.MinY && cy < o.MaxY;
    }
    if (!desplaca) return;
    double dx = e->MinX < o.MinX ? o.MinX - e->MinX : e->MaxX > o.MaxX ? o.MaxX - e->MaxX : 0;
    double dy = e->MinY < o.MinY ? o.MinY - e->MinY : e->MaxY > o.MaxY ? o.MaxY - e->MaxY : 0;
    if (forcada) dx = -dx, dy = -dy;
    e->MinX += dx;
    e->MaxX += dx;
    e->MinY += dy;
    e->MaxY += dy;
}

// Copies the input's values that are not the internal NODATA, and records the input of each copied cell.
void EnganxaFilaDouble(double *desti, uint32_t *font, const double *origen, int32_t n, uint32_t k)
{
    for (int32_t i = 0; i < n; i++) {
        if (SonIgualsFloatANombreIMG(origen[i], NODATA_INTERN_IMG)) continue;
        desti[i] = origen[i];
        font[i] = k;
    }
}

// Copies the input's bytes that are not its NODATA byte, and records the input of each copied cell.
void EnganxaFilaBytesSenseNoData(unsigned char *desti, uint32_t *font, const unsigned char *origen, int32_t n,
                                 uint32_t k, unsigned char nodata)
{
    for (int32_t i = 0; i < n; i++) {
        const bool copia = origen[i] != nodata;
        desti[i] = copia ? origen[i] : desti[i];
        font[i] = copia ? k : font[i];
    }
}

// The byte a band's NODATA value stands for in a row of bytes: a whole number from 0 to 255, the only
// values the value rules find equal to a byte's (another value matches no byte or is left to the rows of
// numbers).
bool NoDataByteMosaic2Raster(const DESCRIPCIO_BANDA &b, unsigned char *v)
{
    if (!b.HiHaNoData || !(b.NoData >= 0 && b.NoData <= 255) || b.NoData != std::floor(b.NoData)) return false;
    *v = (unsigned char)b.NoData;
    return true;
}

// Each source pixel over the output by its alpha a: every channel, alpha too, becomes
// min(out x (255 - a) + source x a, 65025) / 255; sources recorded where a > 0.
void EnganxaFilaPNG(unsigned char *desti, uint32_t *font, const unsigned char *origen, int32_t n, uint32_t k)
{
    for (int32_t i = 0; i < n; i++) {
        const unsigned a = origen[(size_t)i * 4 + 3];
        if (a == 0) continue;
        for (int q = 0; q < 4; q++) {
            unsigned char &o = desti[(size_t)i * 4 + (size_t)q];
            o = (unsigned char)(std::min(o * (255u - a) + origen[(size_t)i * 4 + (size_t)q] * a, 65025u) / 255u);
        }
        font[i] = k;
    }
}

// Copies a plane of bytes and records the input of each copied cell.
void EnganxaFilaBytes(unsigned char *desti, uint32_t *font, const unsigned char *origen, int32_t n, uint32_t k)
{
    memcpy(desti, origen, (size_t)n);
    if (font)
        for (int32_t i = 0; i < n; i++) font[i] = k;
}

// Copies every index but the transparent one.
void EnganxaFilaGIF(unsigned char *desti, uint32_t *font, const unsigned char *origen, int32_t n, uint32_t k,
                    uint8_t transparent)
{
    for (int32_t i = 0; i < n; i++) {
        if (origen[i] == transparent) continue;
        desti[i] = origen[i];
        font[i] = k;
    }
}

// Copies the colours of a raster's row into the three planes of a colour JPEG, except where the raster
// has no value: there earlier inputs show, as they do in a raster mosaic.
void EnganxaFilaColorsRaster(unsigned char **desti, uint32_t *font, unsigned char *const *origen,
                             const double *valors, int32_t n, uint32_t k)
{
    for (int32_t i = 0; i < n; i++) {
        if (SonIgualsFloatIMG(valors[i], NODATA_INTERN_IMG)) continue;
        for (int q = 0; q < 3; q++) desti[q][i] = origen[q][i];
        font[i] = k;
    }
}

// A row of values as three planes of colours: white where there is no value; through the input's palette
// when it has one (negative values take entry 0, values past the palette its last entry); else grey, the
// whole part of the value within 0 to 255.
void ConverteixFilaAColors(const double *fila, int32_t n, const PALETA *paleta, unsigned char **plans)
{
    for (int32_t i = 0; i < n; i++) {
        const double v = fila[i];
        unsigned char r, g, b;
        if (SonIgualsFloatIMG(v, NODATA_INTERN_IMG)) {
            r = g = b = 255;
        } else if (paleta && paleta->n_colors && paleta->r) {
            uint32_t e = 0;
            if (v >= 0) e = v < (double)paleta->n_colors ? (uint32_t)v : paleta->n_colors - 1;
            r = paleta->r[e], g = paleta->g[e], b = paleta->b[e];
        } else {
            const double q = v < 0 ? 0 : v > 255 ? 255 : std::floor(v);
            r = g = b = (unsigned char)q;
        }
        plans[0][i] = r, plans[1][i] = g, plans[2][i] = b;
    }
}

// The next row of a picture input.
int LlegeixFilaEntrada(ENTRADA_MOSAIC *e)
{
    return LlegeixFilaImatgeMosaic(e);
}

int SenseMemoriaMosaic2Raster(size_t bytes)
{
    if (bytes) MostraMissatgeErrorId(kSenseMemoriaBytes, (unsigned long long)bytes);
    else MostraMissatgeErrorId(kSenseMemoriaMosaic2Raster);
    return 1;
}

}  // namespace

int FesMosaic(PARAMETRES_MOSAIC *p)
{
    const std::string e = ExtensioMinuscules(p->extensio_sortida);
    if (e == ".img" || e == ".jpg" || e == ".jpeg" || e == ".png" || e == ".gif") return FesMosaicRaster(p);
    if (e == ".pnt" || e == ".arc" || e == ".nod" || e == ".pol" || e == ".vec") {
        p->env_sortida = p->env_demanat;
        return FesMosaicVectorial(p);
    }
    if (e == ".qxz" || e == ".qxzx") return FesMosaicDesDeMapa(p, nullptr);
    MostraMissatgeErrorId(kNoImplementatMosaic2Raster);
    return 1;
}

namespace {

// What one pass (one band, or every band of a PNG or JPEG) holds between its steps.
struct PassadaMosaic2Raster {
    uint32_t j = 0;
    DESCRIPCIO_BANDA *bo = nullptr;
    bool png = false, gif = false, jpeg = false, jpeg_color = false, imatge = false, rajoles = false;
    ENVOLUPANT env{};
    int32_t C = 0, R = 0, m = 0;
    double c = 0, tol = 0;
    std::vector<double> fila;
    // Byte inputs into a byte raster: the row stays in bytes (fila8), its empty cells those without a source.
    bool bytes = false;
    std::vector<unsigned char> fila8;
    std::vector<uint32_t> font;
    std::vector<int32_t> font_escrita;
    std::vector<unsigned char> rgba;
    std::vector<unsigned char> plans_sortida[3];
    unsigned char *plans[3] = {nullptr, nullptr, nullptr};
    // The GIF background: the first input's transparent index, else its last colour.
    uint8_t fons_gif = 0;
    bool gif_transparent = false;
    double minim = 2.9e301, maxim = -2.9e301;
    // Cells with data whose value is the band's NODATA (or, while it has none, the value its type takes
    // when a gap needs one): they are written as no data, and the end of the pass says how many.
    uint64_t amb_valor_nodata = 0;
};

// The clip layer rasterised, its extent the requested one.
int PreparaRetallMosaic2Raster(PARAMETRES_MOSAIC *p, Treball &t)
{
    if (ExtensioMinuscules(relcomu::Extensio(p->capa_retall ? p->capa_retall : "").c_str()) == "img") {
        MostraMissatgeError(FormataText("%s --> %s", FormataMissatge(kNoImplementatMosaic2Raster).c_str(), "Raster!").c_str());
        return 1;
    }
    DADES_RASTERITZACIO &r = t.retall;
    r.llarg_atribut = p->llarg_atribut_retall;
    if (r.llarg_atribut < 0) r.llarg_atribut = 0;
    if (r.llarg_atribut >= MIDA_ATRIBUT_RASTERITZACIO) r.llarg_atribut = MIDA_ATRIBUT_RASTERITZACIO - 1;
    memcpy(r.atribut, p->atribut_retall, (size_t)r.llarg_atribut);
    r.atribut[r.llarg_atribut] = 0;
    r.valoracio = r.llarg_atribut > 0 && r.atribut[0] ? 'r' : 'q';
    if (FuncionsRasteritzacio.ObreRasteritzacio(&r, p->capa_retall ? p->capa_retall : "", nullptr, 0) != 0) return 1;
    t.retall_obert = true;
    if (FuncionsRasteritzacio.RasteritzaCapa(&r) != 0 || FuncionsRasteritzacio.CalculaAmbitRasteritzacio(&r) != 0)
        return 1;
    p->env_demanat = r.env;
    return 0;
}

// The output format from the output's extension.
int TriaFormatSortidaMosaic2Raster(PARAMETRES_MOSAIC *p)
{
    const std::string ext = ExtensioMinuscules(p->extensio_sortida);
    if (ext == ".jpg" || ext == ".jpeg") p->format_sortida = FORMAT_MOSAIC_JPEG_GRIS;
    else if (ext == ".gif") p->format_sortida = FORMAT_MOSAIC_GIF;
    else if (ext == ".png") p->format_sortida = FORMAT_MOSAIC_PNG;
    else p->format_sortida = FORMAT_MOSAIC_IMG;
    if (p->format_sortida == FORMAT_MOSAIC_JPEG_GRIS) {
        p->files_tira = p->files_tira_demanades >= 1 ? p->files_tira_demanades
                        : p->files_tira_demanades < 0 ? 0
                                                      : -1;  // unset: the first JPEG input's
    }
    return 0;
}

// The input and output records, unless the caller brings them.
int ReservaRegistresMosaic2Raster(PARAMETRES_MOSAIC *p, Treball &t)
{
    if (!(p->flags.entrades_del_cridador && p->entrades)) {
        p->entrades = (ENTRADA_MOSAIC *)calloc(p->n_entrades ? p->n_entrades : 1, sizeof(ENTRADA_MOSAIC));
        if (!p->entrades) return SenseMemoriaMosaic2Raster(0);
        t.entrades_propies = true;
    }
    const bool rajoles = p->noms_rajoles && p->n_rajoles_x && p->n_rajoles_y;
    if (!p->flags.nomes_comprova) {
        p->sortides = (SORTIDA_MOSAIC *)calloc(rajoles ? p->n_rajoles_x : 1, sizeof(SORTIDA_MOSAIC));
        if (!p->sortides) return SenseMemoriaMosaic2Raster(0);
        t.sortides_propies = true;
    }
    return 0;
}

// The pass's grid: from the first input's cell and the output extent; the other bands of a PNG or colour
// JPEG take it too, and so does the clip.
int FixaReixaPassadaMosaic2Raster(PARAMETRES_MOSAIC *p, Treball &t, BD_GENERICA *bs, PassadaMosaic2Raster &ps)
{
    DESCRIPCIO_BANDA &bo = *ps.bo;
    const ENTRADA_MOSAIC *e0 = &p->entrades[p->primera_entrada];
    const DESCRIPCIO_BANDA *b0 = BandaEntrada(p, e0, ps.j);
    if (!b0) return SenseMemoriaMosaic2Raster(0);
    const double c = bo.AmpladaCella;
    if (!(c > 0) || !std::isfinite(c)) {
        MostraMissatgeErrorId(kCoordenadesIncoherents, e0->nom, 'X', c);
        return 1;
    }
    ENVOLUPANT env = p->env_sortida;
    int32_t C = 0, R = 0;
    const double max_x = env.MaxX, max_y = env.MaxY;
    AjustaAmbitAReixaReferencia(&C, &R, &env, p->flags.sense_ajust_primera ? nullptr : &b0->DescEspacial.env, c, c,
                                (int32_t)(p->multiple_rajola >= 2 ? p->multiple_rajola : 0), 0);
    if (p->flags.malla_per_arrodoniment) {
        C = std::max<int32_t>(1, (int32_t)ArrodoneixMeitatsFora((max_x - env.MinX) / c));
        R = std::max<int32_t>(1, (int32_t)ArrodoneixMeitatsFora((max_y - env.MinY) / c));
        if (p->multiple_rajola >= 2) {
            const int32_t m = (int32_t)p->multiple_rajola;
            C += (m - C % m) % m;
            R += (m - R % m) % m;
        }
        env.MaxX = env.MinX + C * c;
        env.MaxY = env.MinY + R * c;
    }
    bo.DescEspacial.env = env;
    bo.columnes = C;
    bo.files = R;
    if (!bo.TipusDada || !DonaBytesPerFila(&bo.BytesPerFila, bo.TipusDada->codi, C)) bo.BytesPerFila = 0;
    for (uint32_t k = 1; (ps.png || ps.jpeg_color) && k < bs->nBandes; k++) {
        bs->banda[k].DescEspacial.env = env;
        bs->banda[k].columnes = C;
        bs->banda[k].files = R;
        bs->banda[k].AmpladaCella = bs->banda[k].AlcadaCella = c;
        if (!p->flags.imatges_sense_metadades && bo.NomFitxer) {
            free(bs->banda[k].NomFitxer);
            if (!(bs->banda[k].NomFitxer = DuplicaText(bo.NomFitxer))) return SenseMemoriaMosaic2Raster(0);
        }
    }
    if (t.retall_obert) {
        t.retall.env = env;
        t.retall.columnes = C;
        t.retall.files = R;
        t.retall.cela = c;
    }
    ps.env = env;
    ps.C = C;
    ps.R = R;
    ps.c = c;
    ps.tol = c * 0.00001;
    return 0;
}

// The source-index band on the pass's grid, and its file opened beside its final name.
int PreparaBandaIndexFontMosaic2Raster(PARAMETRES_MOSAIC *p, Treball &t, const PassadaMosaic2Raster &ps)
{
    DESCRIPCIO_BANDA *bi = DonaBandaMD(t.md_index, ps.j);
    bi->DescEspacial.env = ps.env;
    bi->columnes = ps.C;
    bi->files = ps.R;
    bi->AmpladaCella = bi->AlcadaCella = ps.c;
    DonaBytesPerFila(&bi->BytesPerFila, -3, ps.C);
    EstableixNoDataBandaDeValor(t.md_index, ps.j, 1, -1, FormataMissatge(kValorFons).c_str());
    bi->estadistics.Minim = 0;
    bi->estadistics.Maxim = p->n_entrades_acceptades ? p->n_entrades_acceptades - 1.0 : 0.0;
    t.index_final = FormataText("%s%u.img", p->nom_base_index_font, ps.j + 1);
    free(bi->NomFitxer);
    bi->NomFitxer = DuplicaText(t.index_final);
    if (!bi->NomFitxer) return SenseMemoriaMosaic2Raster(0);
    for (uint32_t k = 0; k < p->n_entrades_acceptades; k++) {
        const ENTRADA_MOSAIC *e = &p->entrades[k];
        if (e->nom && EsMateixFitxer(t.index_final.c_str(), NomLlegitEntradaMosaic(e->nom).c_str(), 1, nullptr) != 0) return 1;
    }
    if (!p->flags.sobreescriu_sense_preguntar && !ConfirmaSobreescriure(t.index_final.c_str(), 0)) return 1;
    char temporal[MAX_PATH + 64];
    t.f_index = ObreFitxerAlCostat(t.index_final.c_str(), temporal, sizeof temporal);
    if (!t.f_index) {
        MostraMissatgeErrorId(kNoCreaMosaic2Raster, t.index_final.c_str());
        return 1;
    }
    t.index_temporal = temporal;
    return 0;
}

// An input whose corner is off the grid by more than the tolerance is dropped, with a message.
bool DescartaEntradaForaReixaMosaic2Raster(const PARAMETRES_MOSAIC *p, const PassadaMosaic2Raster &ps,
                                           ENTRADA_MOSAIC *e, const DESCRIPCIO_BANDA *bi)
{
    for (int eix = 0; eix < 2; eix++) {
        const double d = eix == 0 ? (ps.env.MinX - bi->DescEspacial.env.MinX) / ps.c
                                  : (ps.env.MinY - bi->DescEspacial.env.MinY) / ps.c;
        const double err = fabs(d - ArrodoneixMeitatsFora(d)) * ps.c;
        if (err > p->tolerancia) {
            const std::string nom = NomLlegitEntradaMosaic(e->nom);
            MostraMissatgeError((FormataMissatge(kCoordenadesIncoherents, nom.c_str(), eix == 0 ? 'X' : 'Y', err) +
                                 "\n\n" + FormataMissatge(kDescartadaMosaic2Raster, nom.c_str()) + "\n")
                                    .c_str());
            AlliberaMetadades(e->md);
            e->md = nullptr;
            e->estat &= (uint8_t)~ENTRADA_MOSAIC_ACCEPTADA;
            return true;
        }
    }
    return false;
}

// The input's row buffers, and its palette for its values' colours.
int ReservaFilesEntradaMosaic2Raster(const PARAMETRES_MOSAIC *p, const PassadaMosaic2Raster &ps, ENTRADA_MOSAIC *e,
                                     const DESCRIPCIO_BANDA *bi)
{
    if (e->tipus == FORMAT_MOSAIC_IMG) {
        const size_t bytes = (size_t)std::max<int32_t>(bi->columnes, 1) * sizeof(double);
        free(e->fila);
        if (!(e->fila = (double *)calloc(1, bytes))) return SenseMemoriaMosaic2Raster(bytes);
    }
    if (e->tipus != FORMAT_MOSAIC_IMG || ps.jpeg) {
        // PNG: one RGBA row; GIF: one plane of indices; JPEG: up to three planes.
        const size_t bytes = (size_t)std::max<int32_t>(bi->columnes, 1) * (ps.png ? 4 : 1);
        AlliberaPlans(e);
        if (!(e->plans = (unsigned char **)calloc(3, sizeof(unsigned char *)))) return SenseMemoriaMosaic2Raster(0);
        for (int q = 0; q < (ps.jpeg ? 3 : 1); q++)
            if (!(e->plans[q] = (unsigned char *)calloc(1, bytes))) return SenseMemoriaMosaic2Raster(bytes);
    }
    if (ps.imatge && p->paletes_entrades && e->nom_paleta && e->nom_paleta[0] && !e->paleta) {
        e->paleta = (PALETA *)calloc(1, sizeof(PALETA));
        if (!e->paleta) return SenseMemoriaMosaic2Raster(0);
        if (LlegeixPaleta(e->nom_paleta, e->paleta, PALETA_VALORS, 0) != 0) {
            MostraMissatgeErrorId(kFormatPaleta, e->nom_paleta);
            return 1;
        }
    }
    return 0;
}

// The inputs against the grid: misplaced ones dropped, the others placed and given their buffers.
int AjustaEntradesAReixaMosaic2Raster(PARAMETRES_MOSAIC *p, PassadaMosaic2Raster &ps)
{
    for (uint32_t k = (uint32_t)p->primera_entrada; k < p->n_entrades_acceptades; k++) {
        ENTRADA_MOSAIC *e = &p->entrades[k];
        if (!(e->estat & ENTRADA_MOSAIC_ACCEPTADA)) continue;
        DESCRIPCIO_BANDA *bi = BandaEntrada(p, e, ps.j);
        if (!bi || DescartaEntradaForaReixaMosaic2Raster(p, ps, e, bi)) continue;
        if (bi->resolucio > ps.bo->resolucio) ps.bo->resolucio = bi->resolucio;
        e->env = bi->DescEspacial.env;
        if (p->flags.entrades_pel_centre) DesplacaDinsAmbit(&e->env, ps.env, ps.tol, DonaEntradaForcadaMosaic() != 0);
        if (ReservaFilesEntradaMosaic2Raster(p, ps, e, bi) != 0) return 1;
    }
    return 0;
}

// The output row in the form the output takes, the source row, and the histogram.
int ReservaFilesSortidaMosaic2Raster(PARAMETRES_MOSAIC *p, const Treball &t, PassadaMosaic2Raster &ps)
{
    const size_t C = (size_t)ps.C;
    try {
        if (ps.png) ps.rgba.resize(C * 4);
        else if (!ps.imatge) ps.fila.resize(C);
        if (ps.bytes) ps.fila8.resize(C);
        for (int q = 0; q < (ps.jpeg_color ? 3 : ps.jpeg || ps.gif ? 1 : 0); q++) {
            ps.plans_sortida[q].resize(C);
            ps.plans[q] = ps.plans_sortida[q].data();
        }
        if (ps.png) ps.plans[0] = ps.rgba.data();
        ps.font.resize(C);
        if (t.f_index) ps.font_escrita.resize(C);
    } catch (...) {
        return SenseMemoriaMosaic2Raster(C * (sizeof(double) + 2 * sizeof(uint32_t)));
    }
    if (p->flags.histograma) {
        const DESCRIPCIO_BANDA &bo = *ps.bo;
        if (!bo.TipusDada || (bo.TipusDada->codi != 1 && bo.TipusDada->codi != -1)) {
            MostraMissatgeErrorId(kNomesByte);
            return 1;
        }
        free(p->histograma);
        if (!(p->histograma = (uint32_t *)calloc(256, sizeof(uint32_t)))) return SenseMemoriaMosaic2Raster(0);
        p->total_histograma = 0;
    }
    return 0;
}

// Whether the pass keeps its rows in bytes: raw byte inputs, each without NODATA or with a NODATA byte, into
// a plain raw byte raster (no clip, no tiles).
bool FilesEnBytesMosaic2Raster(const PARAMETRES_MOSAIC *p, const Treball &t, const PassadaMosaic2Raster &ps)
{
    if (ps.imatge || ps.rajoles || t.retall_obert || !ps.bo->TipusDada || ps.bo->TipusDada->codi != TIPUS_IMG_BYTE)
        return false;
    for (uint32_t k = (uint32_t)p->primera_entrada; k < p->n_entrades_acceptades; k++) {
        const ENTRADA_MOSAIC *e = &p->entrades[k];
        if (!(e->estat & ENTRADA_MOSAIC_ACCEPTADA)) continue;
        const DESCRIPCIO_BANDA *bi = BandaEntrada(p, e, ps.j);
        if (!bi || !bi->TipusDada) continue;
        unsigned char nodata;
        if (e->tipus != FORMAT_MOSAIC_IMG || bi->TipusDada->codi != TIPUS_IMG_BYTE ||
            (bi->HiHaNoData && !NoDataByteMosaic2Raster(*bi, &nodata)))
            return false;
    }
    return true;
}

// A row of bytes goes out as bytes when its empty cells have a NODATA byte to take, or there are none.
bool FilaEnBytesMosaic2Raster(const PassadaMosaic2Raster &ps)
{
    unsigned char nodata;
    if (ps.bo->HiHaNoData) return NoDataByteMosaic2Raster(*ps.bo, &nodata);
    return std::find(ps.font.begin(), ps.font.end(), kSenseEntrada) == ps.font.end();
}

// The row of bytes as the row of numbers the pasting of numbers makes.
void FilaBytesANombresMosaic2Raster(PassadaMosaic2Raster &ps)
{
    for (size_t i = 0; i < ps.fila8.size(); i++)
        ps.fila[i] = ps.font[i] == kSenseEntrada ? NODATA_INTERN_IMG : (double)ps.fila8[i];
}

// The first input's reader: a GIF output takes its colours, a JPEG output its strips.
int ObrePrimeraEntradaMosaic2Raster(PARAMETRES_MOSAIC *p, const PassadaMosaic2Raster &ps)
{
    ENTRADA_MOSAIC *e = &p->entrades[p->primera_entrada];
    if (ps.imatge && e->tipus != FORMAT_MOSAIC_IMG && !(e->estat & ENTRADA_MOSAIC_OBERTA) &&
        (e->estat & ENTRADA_MOSAIC_ACCEPTADA)) {
        const DESCRIPCIO_BANDA *b1 = BandaEntrada(p, e, ps.j);
        const char *fitxer = ps.gif || !b1 || !b1->NomFitxer ? e->nom : b1->NomFitxer;
        if (ObreLectorImatgeMosaic(e, fitxer, nullptr) != 0) return 1;
        if (ps.jpeg && p->files_tira < 0) {
            const int32_t franja = DonaFilesFranjaImatgeMosaic(e);
            if (franja >= 1) p->files_tira = franja;
        }
        e->estat |= ENTRADA_MOSAIC_OBERTA;
    }
    if (ps.jpeg && p->files_tira < 0) p->files_tira = 0;
    return 0;
}

// The output row before any input: white and clear, the GIF background, or no value.
void BuidaFilaSortidaMosaic2Raster(PassadaMosaic2Raster &ps)
{
    if (ps.png)
        for (size_t i = 0; i < ps.rgba.size(); i += 4)
            ps.rgba[i] = ps.rgba[i + 1] = ps.rgba[i + 2] = 255, ps.rgba[i + 3] = 0;
    else if (ps.jpeg)
        for (int q = 0; q < 3; q++) std::fill(ps.plans_sortida[q].begin(), ps.plans_sortida[q].end(), (unsigned char)255);
    else if (ps.gif)
        std::fill(ps.plans_sortida[0].begin(), ps.plans_sortida[0].end(), ps.fons_gif);
    else if (ps.bytes) {
        // Empty cells are written as the NODATA byte; without one they make the row go through numbers.
        unsigned char buit = 0;
        NoDataByteMosaic2Raster(*ps.bo, &buit);
        std::fill(ps.fila8.begin(), ps.fila8.end(), buit);
    } else
        std::fill(ps.fila.begin(), ps.fila.end(), NODATA_INTERN_IMG);
    std::fill(ps.font.begin(), ps.font.end(), kSenseEntrada);
}

// The input's file or reader closed; its row and the row it is at are kept.
void TancaLectorEntradaMosaic2Raster(ENTRADA_MOSAIC *e)
{
    if (e->f_img) fclose(e->f_img);
    e->f_img = nullptr;
    TancaLectorImatgeMosaic(e);
    e->estat &= (uint8_t)~ENTRADA_MOSAIC_OBERTA;
    e->posicio_desada = 0;
}

// The input opened at the row it is at: a picture's reader (kept open: its library holds the stream's
// state), a raster's file, or a parked raster's file reopened at its place.
int ObreEntradaMosaic2Raster(PARAMETRES_MOSAIC *p, const PassadaMosaic2Raster &ps, ENTRADA_MOSAIC *e,
                             const DESCRIPCIO_BANDA *bi)
{
    const bool es_img = e->tipus == FORMAT_MOSAIC_IMG;
    const char *nom_fitxer = bi->NomFitxer ? bi->NomFitxer : "";
    if (!(e->estat & ENTRADA_MOSAIC_OBERTA) && !es_img) {
        const char *fitxer = ps.gif || !bi->NomFitxer ? e->nom : bi->NomFitxer;
        if (ObreLectorImatgeMosaic(e, fitxer, ps.gif && p->sortides ? p->sortides[0].escriptor_gif : nullptr) != 0)
            return 1;
        e->estat |= ENTRADA_MOSAIC_OBERTA;
        if (SaltaFilesImatgeMosaic(e, e->fila_actual) != 0) return 1;
    } else if (!(e->estat & ENTRADA_MOSAIC_OBERTA)) {
        e->f_img = ObreFitxer(nom_fitxer, "rb");
        if (!e->f_img) {
            MostraMissatgeErrorId(kNoObreMosaic2Raster, nom_fitxer);
            return 1;
        }
        e->estat |= ENTRADA_MOSAIC_OBERTA;
        if (e->fila_actual > 0 && SituaFilaIMG(0, e->f_img, nullptr, bi->columnes, bi->files, bi->TipusDada->codi,
                                               bi->BytesPerFila, 0, (int32_t)e->fila_actual, nullptr) != 0) {
            MostraMissatgeErrorId(kFitxerMalmesMosaic2Raster, e->nom);
            return 1;
        }
    } else if (es_img && !e->f_img) {
        e->f_img = ObreFitxer(nom_fitxer, "rb");
        if (!e->f_img) {
            MostraMissatgeErrorId(kNoObreMosaic2Raster, nom_fitxer);
            return 1;
        }
        if (_fseeki64(e->f_img, (uint32_t)e->posicio_desada, SEEK_SET) != 0) {
            MostraMissatgeErrorId(kFitxerMalmesMosaic2Raster, e->nom);
            return 1;
        }
    }
    return 0;
}

// On the first output row, the input's rows above the output are skipped (with the one warning that
// skipping is slow where it is); an input wholly above is done for the pass (*acabada).
int SaltaFilesSuperiorsMosaic2Raster(PARAMETRES_MOSAIC *p, const PassadaMosaic2Raster &ps, ENTRADA_MOSAIC *e,
                                     const DESCRIPCIO_BANDA *bi, uint32_t k, bool *acabada)
{
    *acabada = false;
    const double s = ArrodoneixMeitatsAvallMosaic2Raster((e->env.MaxY - ps.env.MaxY) / ps.c);
    if (!(s >= 1)) return 0;
    const int32_t ri = bi->files;
    const int8_t tipus = bi->TipusDada->codi;
    const bool es_img = e->tipus == FORMAT_MOSAIC_IMG;
    const bool jpeg_en_franges =
        (e->tipus == FORMAT_MOSAIC_JPEG_GRIS || e->tipus == FORMAT_MOSAIC_JPEG_COLOR) && p->files_tira > 0;
    if (p->flags.avisa_entrades_lentes && !avis_lentes_mostrat && !es_img && !jpeg_en_franges) {
        avis_lentes_mostrat = true;
        MostraMissatgeInformacio(FormataMissatge(kLentsJPEG).c_str());
    } else if (p->flags.avisa_entrades_lentes && !avis_lentes_mostrat && es_img &&
               EsPotSituarFilaIMG(e->f_img, ri, tipus) != 0) {
        avis_lentes_mostrat = true;
        MostraMissatgeInformacio(
            (FormataMissatge(kIndexNoIndexat, e->nom) + "\n" + FormataMissatge(kLentsIMG)).c_str());
    }
    if (s >= ri) {
        e->fila_actual = (uint32_t)ri;
        if ((int32_t)k != p->primera_entrada) TancaLectorEntradaMosaic2Raster(e);
        *acabada = true;
        return 0;
    }
    if (!es_img) {
        if (SaltaFilesImatgeMosaic(e, (uint32_t)s) != 0) return 1;
    } else if (SituaFilaIMG(0, e->f_img, nullptr, bi->columnes, ri, tipus, bi->BytesPerFila, 0, (int32_t)s, nullptr) != 0) {
        MostraMissatgeErrorId(kFitxerMalmesMosaic2Raster, e->nom);
        return 1;
    }
    e->fila_actual = (uint32_t)s;
    return 0;
}

// The input's next row: a picture's through its reader; a raster's as values, in colours for a JPEG.
int LlegeixFilaEntradaMosaic2Raster(const PARAMETRES_MOSAIC *p, const PassadaMosaic2Raster &ps, ENTRADA_MOSAIC *e,
                                    const DESCRIPCIO_BANDA *bi)
{
    if (e->tipus != FORMAT_MOSAIC_IMG) return LlegeixFilaEntrada(e);
    if (ps.bytes) {
        // The row's bytes as they are, at the start of the input's row buffer.
        if (LlegeixFilaIMG(e->f_img, e->fila, bi->columnes, bi->TipusDada->codi, 0, 1, 0) != 0) {
            MostraMissatgeErrorId(kLecturaFitxer, e->nom);
            return 1;
        }
        return 0;
    }
    if (LlegeixFilaIMGADouble(0, e->f_img, nullptr, e->fila, bi->columnes, bi->TipusDada->codi, bi->BytesPerFila) != 0) {
        MostraMissatgeErrorId(kLecturaFitxer, e->nom);
        return 1;
    }
    SubstitueixNoDataFila(bi, e->fila);
    if (ps.jpeg) ConverteixFilaAColors(e->fila, bi->columnes, p->paletes_entrades ? e->paleta : nullptr, e->plans);
    return 0;
}

// The input's row pasted over the output row, its margin left out, in the way the output's form asks.
void EnganxaFilaEntradaMosaic2Raster(PassadaMosaic2Raster &ps, const ENTRADA_MOSAIC *e, const DESCRIPCIO_BANDA *bi,
                                     int32_t ci, int32_t ri, uint32_t k)
{
    const int32_t m = ps.m, C = ps.C;
    const int32_t fa = (int32_t)e->fila_actual;
    if (!(m <= fa && fa < ri - m)) return;
    const double ob = ArrodoneixMeitatsAvallMosaic2Raster((ps.env.MinX - e->env.MinX) / ps.c);
    const int32_t o_ = (int32_t)ob, d = o_ - m;
    int32_t origen, desti, n = 0;
    const bool cobreix = e->env.MaxX - m * ps.c >= ps.env.MaxX;
    if (d >= 0) {
        origen = o_;
        desti = 0;
        if (cobreix) n = C;
        else if (o_ + m < ci) n = ci - o_ - m;
    } else {
        desti = -d;
        origen = m;
        if (cobreix) n = C + d;
        else if (2 * m < ci) n = ci - 2 * m;
    }
    n = std::min(n, ci - m - origen);
    n = std::min(n, C - desti);
    if (n <= 0 || origen < 0) return;
    assert(desti >= 0 && desti + n <= C && origen + n <= ci - m);
    const bool es_img = e->tipus == FORMAT_MOSAIC_IMG;
    uint32_t *font = ps.font.data() + desti;
    unsigned char *const *plans = ps.plans;
    if (ps.png) {
        EnganxaFilaPNG(ps.rgba.data() + (size_t)desti * 4, font, e->plans[0] + (size_t)origen * 4, n, k);
    } else if (ps.jpeg && es_img) {
        unsigned char *d3[3] = {plans[0] + desti, plans[1] + desti, plans[2] + desti};
        unsigned char *o3[3] = {e->plans[0] + origen, e->plans[1] + origen, e->plans[2] + origen};
        EnganxaFilaColorsRaster(d3, font, o3, e->fila + origen, n, k);
    } else if (ps.jpeg) {
        // Only the first plane records the sources.
        for (int q = 0; q < (ps.jpeg_color ? 3 : 1); q++)
            EnganxaFilaBytes(plans[q] + desti, q == 0 ? font : nullptr, e->plans[q] + origen, n, k);
    } else if (ps.gif && ps.gif_transparent) {
        EnganxaFilaGIF(plans[0] + desti, font, e->plans[0] + origen, n, k, ps.fons_gif);
    } else if (ps.gif) {
        EnganxaFilaBytes(plans[0] + desti, font, e->plans[0] + origen, n, k);
    } else if (es_img && ps.bytes) {
        const unsigned char *origen8 = reinterpret_cast<const unsigned char *>(e->fila) + origen;
        unsigned char nodata = 0;
        if (NoDataByteMosaic2Raster(*bi, &nodata))
            EnganxaFilaBytesSenseNoData(ps.fila8.data() + desti, font, origen8, n, k, nodata);
        else
            EnganxaFilaBytes(ps.fila8.data() + desti, font, origen8, n, k);
    } else if (es_img) {
        EnganxaFilaDouble(ps.fila.data() + desti, font, e->fila + origen, n, k);
    }
}

// Input k over output row r: opened if it lies over the row (closed if not), read, pasted, and moved on.
int EnganxaEntradaMosaic2Raster(PARAMETRES_MOSAIC *p, PassadaMosaic2Raster &ps, uint32_t k, int32_t r)
{
    assert(k < p->n_entrades_acceptades);
    ENTRADA_MOSAIC *e = &p->entrades[k];
    if (!(e->estat & ENTRADA_MOSAIC_ACCEPTADA)) return 0;
    DESCRIPCIO_BANDA *bi = BandaEntrada(p, e, ps.j);
    if (!bi || !bi->TipusDada) return 0;
    const int32_t ci = bi->columnes, ri = bi->files;
    const ENVOLUPANT &o = ps.env;
    const double tol = ps.tol;
    const double baix = o.MinY + (ps.R - r - 1) * ps.c, dalt = o.MinY + (ps.R - r) * ps.c;
    const bool hi_pren = e->fila_actual < (uint32_t)std::max(ri, 0) && o.MaxX - tol > e->env.MinX &&
                         e->env.MaxX - tol > o.MinX && dalt - tol > e->env.MinY && e->env.MaxY - tol > baix;
    if (!hi_pren) {
        if ((e->estat & ENTRADA_MOSAIC_OBERTA) && (int32_t)k != p->primera_entrada) TancaLectorEntradaMosaic2Raster(e);
        return 0;
    }
    if (ObreEntradaMosaic2Raster(p, ps, e, bi) != 0) return 1;
    if (r == 0) {
        bool acabada = false;
        if (SaltaFilesSuperiorsMosaic2Raster(p, ps, e, bi, k, &acabada) != 0) return 1;
        if (acabada) return 0;
    }
    if (LlegeixFilaEntradaMosaic2Raster(p, ps, e, bi) != 0) return 1;
    EnganxaFilaEntradaMosaic2Raster(ps, e, bi, ci, ri, k);
    // Inputs beyond the first sixteen do not keep their files open.
    if (k >= kMaxObertes && e->tipus == FORMAT_MOSAIC_IMG) {
        const int64_t pos = _ftelli64(e->f_img);
        e->posicio_desada = (int32_t)(uint32_t)pos;
        fclose(e->f_img);
        e->f_img = nullptr;
    }
    e->fila_actual++;
    return 0;
}

// Outside the clip the output row goes back to its empty state; a GIF or PNG may show a chequer there too.
int RetallaFilaMosaic2Raster(PARAMETRES_MOSAIC *p, Treball &t, PassadaMosaic2Raster &ps, int32_t r)
{
    if (t.retall_obert) {
        if (FuncionsRasteritzacio.RasteritzaFila(&t.retall, r) != 0 || !t.retall.fila) {
            MostraMissatgeErrorId(kErrorLecturaMosaic2Raster);
            return 1;
        }
        const double *retall = t.retall.fila;
        for (int32_t i = 0; i < ps.C; i++)
            if (SonIgualsFloatIMG(retall[i], NODATA_INTERN_IMG)) {
                if (ps.png) {
                    unsigned char *q = ps.rgba.data() + (size_t)i * 4;
                    q[0] = q[1] = q[2] = 255, q[3] = 0;
                } else if (ps.jpeg) {
                    for (int q = 0; q < (ps.jpeg_color ? 3 : 1); q++) ps.plans[q][i] = 255;
                } else if (ps.gif) {
                    ps.plans[0][i] = ps.fons_gif;
                } else {
                    ps.fila[(size_t)i] = NODATA_INTERN_IMG;
                }
                ps.font[(size_t)i] = kSenseEntrada;
            }
    }
    if ((ps.png || ps.gif) && p->flags.transparencia_escacs)
        for (int32_t i = 0; i < ps.C; i++)
            if ((r + i) % 2) {
                if (ps.gif) {
                    ps.plans[0][i] = ps.fons_gif;
                    continue;
                }
                unsigned char *q = ps.rgba.data() + (size_t)i * 4;
                q[0] = q[1] = q[2] = 255, q[3] = 0;
            }
    return 0;
}

// The value empty cells of the band take: its NODATA, or the one its type gets when a gap first needs one.
bool NoDataCandidatMosaic2Raster(const DESCRIPCIO_BANDA &bo, double *v)
{
    if (bo.HiHaNoData) {
        *v = bo.NoData;
        return true;
    }
    return DonaNoDataPerDefecteTipus(bo.TipusDada ? bo.TipusDada->codi : int8_t(127), v) == 0;
}

// A raster row's NODATA, its range into the band's and each tile's, and its histogram.
int ComptaFilaMosaic2Raster(PARAMETRES_MOSAIC *p, PassadaMosaic2Raster &ps, int32_t r)
{
    if (ps.imatge) return 0;
    const DESCRIPCIO_BANDA &bo = *ps.bo;
    const int32_t C = ps.C, R = ps.R;
    double candidat;
    if (NoDataCandidatMosaic2Raster(bo, &candidat))
        for (int32_t i = 0; i < C; i++)
            if (ps.font[(size_t)i] != kSenseEntrada && SonIgualsDoubleIMG(ps.fila[(size_t)i], candidat)) ps.amb_valor_nodata++;
    const int a = AssignaNoDataFila(p->md_sortida, ps.j, ps.fila.data());
    if (a == 2) return 1;
    if (!p->flags.imatges_sense_metadades &&
        (!p->flags.rangs_de_les_entrades || p->flags.esborra_nomes_nodata || p->flags.esborra_un_sol_valor)) {
        const double nd = bo.NoData;
        const double *pnd = bo.HiHaNoData ? &nd : nullptr;
        const uint32_t n_slots = ps.rajoles ? p->n_rajoles_x : 1;
        const int32_t amplada = ps.rajoles ? C / (int32_t)p->n_rajoles_x : C;
        const bool fila_escrita = !ps.rajoles || (R / (int32_t)p->n_rajoles_y >= 1 &&
                                                  r / (R / (int32_t)p->n_rajoles_y) < (int32_t)p->n_rajoles_y);
        for (uint32_t s = 0; s < n_slots && amplada > 0; s++) {
            double mn = 2.9e301, mx = -2.9e301;
            if (CalculaMinMaxFilaIMG(TIPUS_IMG_DOUBLE, amplada, ps.fila.data() + (size_t)s * amplada, &mn, &mx, pnd) != 0)
                return 1;
            if (mn <= mx) {
                ps.minim = std::min(ps.minim, mn);
                ps.maxim = std::max(ps.maxim, mx);
                if (p->sortides && fila_escrita) {
                    p->sortides[s].minim = std::min(p->sortides[s].minim, mn);
                    p->sortides[s].maxim = std::max(p->sortides[s].maxim, mx);
                }
            }
        }
        if (a == 1 && bo.HiHaNoData) NoDataDinsRang(ps.minim, ps.maxim, &nd);
    }
    if (p->histograma) {
        for (int32_t i = 0; i < C; i++) {
            const double v = ps.fila[(size_t)i];
            if (v >= 0 && v < 256) p->histograma[(int)v]++;
        }
        p->total_histograma += (uint32_t)C;
    }
    return 0;
}

// ComptaFilaMosaic2Raster for a row of bytes whose empty cells hold the NODATA byte (or that has none).
int ComptaFilaBytesMosaic2Raster(PARAMETRES_MOSAIC *p, PassadaMosaic2Raster &ps)
{
    const DESCRIPCIO_BANDA &bo = *ps.bo;
    const unsigned char *fila = ps.fila8.data();
    const int32_t C = ps.C;
    double candidat;
    if (NoDataCandidatMosaic2Raster(bo, &candidat) && candidat >= 0 && candidat <= 255 && candidat == std::floor(candidat))
        for (int32_t i = 0; i < C; i++)
            if (ps.font[(size_t)i] != kSenseEntrada && fila[i] == (unsigned char)candidat) ps.amb_valor_nodata++;
    if (!p->flags.imatges_sense_metadades &&
        (!p->flags.rangs_de_les_entrades || p->flags.esborra_nomes_nodata || p->flags.esborra_un_sol_valor)) {
        unsigned char nodata = 0;
        const bool amb_nodata = NoDataByteMosaic2Raster(bo, &nodata);
        // The NODATA byte counts as neither end: 255 for the least, 0 for the greatest (masks, so that the
        // loop widens).
        unsigned char mn = 255, mx = 0;
        const unsigned char nd = nodata;
        if (amb_nodata) {
            for (int32_t i = 0; i < C; i++) {
                const unsigned char v = fila[i];
                const unsigned char fora = (unsigned char)-(int)(v == nd);
                mn = std::min(mn, (unsigned char)(v | fora));
                mx = std::max(mx, (unsigned char)(v & (unsigned char)~fora));
            }
        } else {
            for (int32_t i = 0; i < C; i++) {
                mn = std::min(mn, fila[i]);
                mx = std::max(mx, fila[i]);
            }
        }
        if (mn <= mx) {
            ps.minim = std::min(ps.minim, (double)mn);
            ps.maxim = std::max(ps.maxim, (double)mx);
            if (p->sortides) {
                p->sortides[0].minim = std::min(p->sortides[0].minim, (double)mn);
                p->sortides[0].maxim = std::max(p->sortides[0].maxim, (double)mx);
            }
        }
    }
    if (p->histograma) {
        for (int32_t i = 0; i < C; i++) p->histograma[fila[i]]++;
        p->total_histograma += (uint32_t)C;
    }
    return 0;
}

// The row written to the outputs and the source-index raster; the inputs seen in it marked as contributing.
int EscriuFilaMosaic2Raster(PARAMETRES_MOSAIC *p, Treball &t, PassadaMosaic2Raster &ps, int32_t r, bool en_bytes)
{
    const int32_t C = ps.C;
    if (!p->flags.nomes_comprova) {
        if (CanviaFranjaSortides(p, ps.j, C, ps.R, r) != 0) return 1;
        if (en_bytes ? EscriuFilaCruaSortida(p, ps.j, r, C, ps.fila8.data(), 0) != 0
                     : EscriuFilaMosaic(p, ps.j, r, C, ps.R, ps.imatge ? ps.plans : nullptr,
                                        ps.imatge ? nullptr : ps.fila.data()) != 0)
            return 1;
    }
    if (t.f_index) {
        for (int32_t i = 0; i < C; i++)
            ps.font_escrita[(size_t)i] = ps.font[(size_t)i] == kSenseEntrada ? -1 : (int32_t)ps.font[(size_t)i];
        uint32_t bytes = 0;
        DonaBytesPerFila(&bytes, -3, C);
        if (EscriuFilaIMG(t.f_index, ps.font_escrita.data(), MODE_RLE_AMB_LITERALS, C, -3, bytes, 4) != 0) return 1;
    }
    // Sources come in runs: each run's input is marked once.
    uint32_t anterior = kSenseEntrada;
    for (int32_t i = 0; i < C; i++) {
        const uint32_t k = ps.font[(size_t)i];
        if (k == anterior) continue;
        anterior = k;
        if (k != kSenseEntrada && k < p->n_entrades_acceptades) p->entrades[k].estat |= ENTRADA_MOSAIC_HI_CONTRIBUEIX;
    }
    return 0;
}

// The pass ends: inputs closed, outputs and the source-index file handed over, the band's range kept.
int AcabaPassadaMosaic2Raster(PARAMETRES_MOSAIC *p, Treball &t, PassadaMosaic2Raster &ps)
{
    EscriuEstatProces(CLAU_ESTAT_CAPA_PROCES, nullptr);
    t.TancaEntrades();
    if (!p->flags.nomes_comprova && TancaSortidesBanda(p, ps.R) != 0) return 1;
    if (!ps.imatge && !p->flags.rangs_de_les_entrades && ps.minim <= ps.maxim) {
        ps.bo->estadistics.Minim = ps.minim;
        ps.bo->estadistics.Maxim = ps.maxim;
    }
    // Cells of the inputs that hold the value the band's empty cells took are no data now: said, never silent.
    if (!ps.imatge && ps.bo->HiHaNoData && ps.amb_valor_nodata > 0)
        MostraMissatgeInformacio(FormataMissatge(kCellesAmbValorNoData, (unsigned long)ps.amb_valor_nodata,
                                                 ps.bo->NomFitxer ? ps.bo->NomFitxer : (p->nom_sortida ? p->nom_sortida : ""),
                                                 FormataText("%.16g", ps.bo->NoData).c_str())
                                     .c_str());
    if (t.f_index) {
        const bool ok = fflush(t.f_index) == 0 && !ferror(t.f_index);
        fclose(t.f_index);
        t.f_index = nullptr;
        if (!ok) {
            EsborraFitxer(t.index_temporal.c_str());
            MostraMissatgeErrorId(kNoCreaMosaic2Raster, t.index_final.c_str());
            return 1;
        }
        if (AfegeixSortidaPendentMosaic(p, t.index_temporal.c_str(), t.index_final.c_str(), 0) != 0) {
            EsborraFitxer(t.index_temporal.c_str());
            return 1;
        }
    }
    return 0;
}

// One pass: band j of a raster or GIF, every band of a PNG or JPEG.
int FesPassadaMosaic2Raster(PARAMETRES_MOSAIC *p, Treball &t, BD_GENERICA *bs, uint32_t j)
{
    PassadaMosaic2Raster ps;
    ps.j = j;
    ps.bo = &bs->banda[j];
    ps.png = p->format_sortida == FORMAT_MOSAIC_PNG;
    ps.gif = p->format_sortida == FORMAT_MOSAIC_GIF;
    ps.jpeg = p->format_sortida == FORMAT_MOSAIC_JPEG_GRIS || p->format_sortida == FORMAT_MOSAIC_JPEG_COLOR;
    ps.jpeg_color = p->format_sortida == FORMAT_MOSAIC_JPEG_COLOR;
    ps.imatge = ps.png || ps.gif || ps.jpeg;
    ps.rajoles = p->noms_rajoles && p->n_rajoles_x && p->n_rajoles_y;
    ps.m = p->marge > 0 ? p->marge : 0;
    if (FixaReixaPassadaMosaic2Raster(p, t, bs, ps) != 0) return 1;
    if (t.md_index && PreparaBandaIndexFontMosaic2Raster(p, t, ps) != 0) return 1;
    if (!ps.png && !ps.jpeg && !SonIgualsDoubleIMG(p->nodata_sortida, NODATA_INTERN_IMG))
        EstableixNoDataBandaDeValor(p->md_sortida, j, 1, p->nodata_sortida, FormataMissatge(kValorFons).c_str());
    if (AjustaEntradesAReixaMosaic2Raster(p, ps) != 0) return 1;
    ps.bytes = FilesEnBytesMosaic2Raster(p, t, ps);
    if (ReservaFilesSortidaMosaic2Raster(p, t, ps) != 0) return 1;
    if (ObrePrimeraEntradaMosaic2Raster(p, ps) != 0) return 1;
    // Statistics start empty (pictures hold 0 to 255).
    ps.bo->estadistics.Minim = 2.9e301;
    ps.bo->estadistics.Maxim = -2.9e301;
    for (uint32_t k = 0; ps.imatge && k < bs->nBandes; k++) {
        bs->banda[k].estadistics.Minim = 0;
        bs->banda[k].estadistics.Maxim = 255;
    }
    if (!p->flags.nomes_comprova && ObreSortidesBanda(p, j, ps.C, ps.R, 0) != 0) return 1;
    if (ps.gif) ps.gif_transparent = DonaFonsGIFMosaic(&p->entrades[p->primera_entrada], &ps.fons_gif) != 0;
    for (int32_t r = 0; r < ps.R; r++) {
        BuidaFilaSortidaMosaic2Raster(ps);
        // Every input over the row, in order.
        for (uint32_t k = (uint32_t)p->primera_entrada; k < p->n_entrades_acceptades; k++)
            if (EnganxaEntradaMosaic2Raster(p, ps, k, r) != 0) return 1;
        if (RetallaFilaMosaic2Raster(p, t, ps, r) != 0) return 1;
        const bool en_bytes = ps.bytes && FilaEnBytesMosaic2Raster(ps);
        if (ps.bytes && !en_bytes) FilaBytesANombresMosaic2Raster(ps);
        if ((en_bytes ? ComptaFilaBytesMosaic2Raster(p, ps) : ComptaFilaMosaic2Raster(p, ps, r)) != 0 ||
            EscriuFilaMosaic2Raster(p, t, ps, r, en_bytes) != 0)
            return 1;
    }
    return AcabaPassadaMosaic2Raster(p, t, ps);
}

// Every file takes its name, then the documentation is written beside it; the caller's inputs are given
// back holding only what it lent.
int ConfirmaMosaic2Raster(PARAMETRES_MOSAIC *p, Treball &t, BD_GENERICA *bs)
{
    const bool imatge = p->format_sortida == FORMAT_MOSAIC_PNG || p->format_sortida == FORMAT_MOSAIC_GIF ||
                        p->format_sortida == FORMAT_MOSAIC_JPEG_GRIS || p->format_sortida == FORMAT_MOSAIC_JPEG_COLOR;
    if (p->flags.rangs_de_les_entrades && !imatge)
        for (uint32_t j = 0; j < bs->nBandes; j++) {
            bs->banda[j].estadistics.Minim = 2.9e301;
            bs->banda[j].estadistics.Maxim = -2.9e301;
        }
    // The documentation is written beside too, and every file takes its name at once.
    if (!p->flags.nomes_comprova && !p->flags.imatges_sense_metadades && FusionaMetadadesMosaic(p) != 0) return 1;
    if (t.md_index) {
        const std::string rel = std::string(p->nom_base_index_font) + "I.rel";
        char *treball = nullptr;
        if (NomTreballSortidaMosaic(p, rel.c_str(), &treball) != 0) return free(treball), 1;
        const int r = EscriuMetadades(treball, t.md_index, 0);
        free(treball);
        if (r != 0) return 1;
    }
    if (ConfirmaSortidesMosaic(p) != 0) return 1;
    if (p->flags.entrades_del_cridador && !t.entrades_propies) {
        for (uint32_t i = 0; i < p->n_entrades; i++) {
            ENTRADA_MOSAIC *e = &p->entrades[i];
            ENTRADA_MOSAIC guarda = {};
            guarda.md = e->md;
            guarda.plans = e->plans;
            guarda.paleta = e->paleta;
            guarda.nom = e->nom;
            if (e->f_img) fclose(e->f_img);
            free(e->fila);
            free(e->nom_paleta);
            *e = guarda;
        }
    }
    return 0;
}

}  // namespace

int FesMosaicRaster(PARAMETRES_MOSAIC *p)
{
    Treball t(p);
    if (p->mode_ambit == AMBIT_MOSAIC_RETALL && PreparaRetallMosaic2Raster(p, t) != 0) return 1;
    if (TriaFormatSortidaMosaic2Raster(p) != 0) return 1;
    if (ReservaRegistresMosaic2Raster(p, t) != 0) return 1;
    if (ComprovaEntradesMosaic(p) != 0) return 1;
    // Nothing in the extent, and the caller allows it.
    if (p->n_entrades_acceptades == 0 && p->flags.avisa_sense_entrades) return 0;
    BD_GENERICA *bs = DonaBandesCapa(p->md_sortida);
    if (!bs) return SenseMemoriaMosaic2Raster(0);
    assert(p->primera_entrada >= 0 && (uint32_t)p->primera_entrada < p->n_entrades_acceptades);
    // The source-index raster's documentation.
    if (p->nom_base_index_font) {
        t.md_index = CreaMetadadesRaster(p->md_sortida->SRH.tipus, p->md_sortida->SRH.HorizontalSystemIdentifier,
                                         p->md_sortida->SRH.unitats, bs->nBandes, p->nom_base_index_font, 1, 1, 1, -3,
                                         "");
        if (!t.md_index) return 1;
    }
    // One pass per band; a PNG or JPEG mosaic makes its bands in one (the format is known only now: the
    // inputs may have made a JPEG a colour one).
    const bool en_una = p->format_sortida == FORMAT_MOSAIC_PNG || p->format_sortida == FORMAT_MOSAIC_JPEG_GRIS ||
                        p->format_sortida == FORMAT_MOSAIC_JPEG_COLOR;
    const uint32_t passades = en_una ? 1 : bs->nBandes;
    for (uint32_t j = 0; j < passades; j++)
        if (FesPassadaMosaic2Raster(p, t, bs, j) != 0) return 1;
    if (ConfirmaMosaic2Raster(p, t, bs) != 0) return 1;
    t.fet = true;
    return 0;
}
