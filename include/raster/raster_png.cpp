// Raster to PNG export: see raster_png.h.
#include "raster/raster_png.h"

#include <cassert>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "rel/odbc_dbf.h"
#include "dbf/palclrgb.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/fitxer.h"
#include "general/formtext.h"
#include "general/memoria.h"
#include "general/missatge.h"
#include "general/numeric.h"
#include "geometry/env.h"
#include "jpeg/png_qx.h"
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

constexpr int8_t kCodiByteImatgeRasterPng = 11;
constexpr uint32_t kClasses = 256;
constexpr size_t kCamiRasterPng = 260;

// Everything the export holds open; released on every way out. The PNG is written into a file beside
// its final name and put in place only when whole, so a failed export leaves nothing behind.
struct Exportacio {
    METADADES_CAPA *md = nullptr;
    FILE *png = nullptr;
    char temporal[kCamiRasterPng + 32] = {};
    ESCRIPTOR_PNG *escriptor = nullptr;
    FILE *entrada[3] = {};
    PALETA paleta{};
    bool hi_ha_paleta = false;
    int32_t *taula = nullptr;
    uint32_t longitud_taula = 0;
    unsigned char *bytes = nullptr;
    unsigned char *files_bytes[3] = {};
    double *doubles = nullptr;
    unsigned char *rgba = nullptr;
    // What the steps share: the bands taken, the cells' form and the scale onto the classes.
    BD_GENERICA *bd = nullptr;
    int32_t i_principal = -1, i_verd = -1, i_blau = -1;
    bool composicio = false, amb_paleta = false, escala = false, byte = false, te_nodata = false;
    double factor = 1, desplacament = 0, nodata = 0;
    int32_t columnes = 0, files = 0;
    int8_t tipus = 0;
    uint8_t bytes_valor = 0;
    uint32_t bytes_per_fila = 0, n_entrades = 1, n_paleta = 0;
    const char *noms[3] = {nullptr, nullptr, nullptr};

    ~Exportacio()
    {
        if (escriptor) AnullaEscripturaPNG(escriptor); // closes the stream too
        else if (png) fclose(png);
        if (temporal[0]) EsborraFitxer(temporal);
        for (FILE *f : entrada)
            if (f) fclose(f);
        if (hi_ha_paleta) AlliberaPaleta(&paleta, PALETA_VALORS);
        free(taula);
        free(bytes);
        free(doubles);
        free(rgba);
        if (md) AlliberaMetadades(md);
    }
};

// Appends a copy of band `origen` without name or index key; its index, or -1 out of memory.
int32_t AfegeixBandaSenseNom(BD_GENERICA *bd, uint32_t origen)
{
    const int32_t i = AfegeixCopiaIgualBanda(bd, origen);
    if (i < 0) return -1;
    DESCRIPCIO_BANDA *b = &bd->banda[i];
    free(b->nom);
    free(b->descriptor);
    b->nom = b->descriptor = nullptr;
    return i;
}

bool ObreEntradaRasterPng(FILE **f, const char *nom)
{
    *f = ObreFitxer(nom, "rb");
    if (!*f) MostraMissatgeErrorId(3, nom);
    return *f != nullptr;
}

// The input's documentation and the bands taken from it (the three of a composition), the main one's bounds
// and scale onto the classes, and the form of its cells. 0, or 1 after a message.
int PreparaBandesRasterPng(Exportacio &x, double minim, double maxim)
{
    const char *primer = x.noms[0];
    if (LlegeixMetadades(primer, &x.md, nullptr, 0) & MD_ERROR) return 1;
    x.bd = x.md && x.md->taula.TipusBD == BD_BANDES ? static_cast<BD_GENERICA *>(x.md->taula.descriptor) : nullptr;
    x.i_principal = x.bd ? DonaBandaDeFitxer(x.bd, primer, 0) : -1;
    if (x.i_principal < 0) {
        MostraMissatgeError(FormataText("%s\n%s", FormataMissatge(473).c_str(), FormataMissatge(494).c_str()).c_str());
        return 1;
    }
    x.i_verd = x.i_blau = x.i_principal;
    if (x.composicio) {
        x.i_verd = DonaBandaDeFitxer(x.bd, x.noms[1], 0);
        x.i_blau = DonaBandaDeFitxer(x.bd, x.noms[2], 0);
        if (x.i_verd < 0) x.i_verd = x.i_principal;
        if (x.i_blau < 0) x.i_blau = x.i_principal;
    }
    DESCRIPCIO_BANDA &p = x.bd->banda[x.i_principal];
    if (EsDoubleDefinit(minim)) p.estadistics.Minim = minim;
    if (EsDoubleDefinit(maxim)) p.estadistics.Maxim = maxim;
    x.escala = !(minim > maxim) &&
               CalculaTransformacioLinealBanda(&x.factor, &x.desplacament, x.md, uint32_t(x.i_principal), kClasses);
    const DESCRIPCIO_BANDA &principal = x.bd->banda[x.i_principal];
    x.columnes = principal.columnes;
    x.files = principal.files;
    if (!principal.TipusDada || x.columnes <= 0 || x.files <= 0) {
        MostraMissatgeErrorId(480);
        return 1;
    }
    x.tipus = principal.TipusDada->codi;
    x.bytes_valor = principal.TipusDada->mida_valor;
    x.bytes_per_fila = principal.BytesPerFila;
    x.te_nodata = principal.HiHaNoData != 0;
    x.nodata = principal.NoData;
    x.byte = EsTipusIMGByte(x.tipus);
    // Composition and grey levels take the cells as bytes: a wider band would be read past its row.
    if (!x.byte && !x.amb_paleta) {
        MostraMissatgeError(FormataText("%s\n%s", FormataMissatge(480).c_str(), FormataMissatge(494).c_str()).c_str());
        return 1;
    }
    return 0;
}

// The PNG opened beside its name with its header, the inputs and the palette opened, the rows reserved.
int ObreFitxersRasterPng(Exportacio &x, const char *nom_png)
{
    x.png = ObreFitxerAlCostat(nom_png, x.temporal, sizeof x.temporal);
    if (!x.png) {
        x.temporal[0] = 0;
        MostraMissatgeErrorId(51, nom_png);
        return 1;
    }
    if (!ObreEntradaRasterPng(&x.entrada[0], x.noms[0])) return 1;
    if (x.composicio && (!ObreEntradaRasterPng(&x.entrada[1], x.noms[1]) || !ObreEntradaRasterPng(&x.entrada[2], x.noms[2])))
        return 1;
    if (x.amb_paleta) {
        x.hi_ha_paleta = true;
        if (LlegeixPaleta(x.noms[1], &x.paleta, PALETA_VALORS, 1)) {
            MostraMissatgeErrorId(20, x.noms[1]);
            return 1;
        }
        if (CreaTaulaValorsPaleta(&x.paleta, &x.taula, &x.longitud_taula)) return 1;
    }
    x.n_paleta = x.hi_ha_paleta ? x.paleta.n_colors : 0;
    const size_t columnes = size_t(x.columnes);
    if (x.byte) {
        if (!(x.bytes = static_cast<unsigned char *>(ReservaMemoriaAvisant(columnes * x.n_entrades)))) return 1;
        for (uint32_t i = 0; i < x.n_entrades; i++) x.files_bytes[i] = x.bytes + columnes * i;
    } else if (!(x.doubles = static_cast<double *>(ReservaMemoriaAvisant(columnes * sizeof(double))))) {
        return 1;
    }
    if (!(x.rgba = static_cast<unsigned char *>(ReservaMemoriaAvisant(columnes * 4)))) return 1;
    if (!(x.escriptor = ObreEscripturaPNG(x.png, nom_png))) return 1;
    if (EscriuCapcaleraPNG(x.escriptor, uint32_t(x.columnes), uint32_t(x.files))) return 1;
    return 0;
}

// The palette as a row's loop reads it, held apart from the record: the pixels written are bytes, which the
// compiler must assume may change the record.
struct ColorsRasterPng {
    const int32_t *taula;
    uint32_t longitud_taula, n_paleta;
    const unsigned char *r, *g, *b;
    explicit ColorsRasterPng(const Exportacio &x)
        : taula(x.taula), longitud_taula(x.longitud_taula), n_paleta(x.n_paleta), r(x.paleta.r), g(x.paleta.g),
          b(x.paleta.b)
    {
    }
    // The palette's colour of a value, opaque; a value without an entry leaves the pixel as it is.
    void Posa(unsigned char *p, uint32_t valor) const
    {
        if (valor >= longitud_taula) return;
        const int32_t entrada = taula[valor];
        if (entrada < 0 || uint32_t(entrada) >= n_paleta) return;
        p[0] = r[entrada];
        p[1] = g[entrada];
        p[2] = b[entrada];
        p[3] = 255;
    }
};

// A row of byte cells: the three bands' bytes, the palette's colours, or grey; NODATA stays transparent.
int PintaFilaBytesRasterPng(Exportacio &x)
{
    for (uint32_t i = 0; i < x.n_entrades; i++) {
        if (LlegeixFilaIMG(x.entrada[i], x.files_bytes[i], x.columnes, x.tipus, 0, x.bytes_valor, 0)) {
            MostraMissatgeErrorId(20, x.noms[i]);
            return 1;
        }
    }
    const unsigned char *v = x.files_bytes[0], *verd = x.files_bytes[1], *blau = x.files_bytes[2];
    unsigned char *rgba = x.rgba;
    const int32_t columnes = x.columnes;
    const bool te_nodata = x.te_nodata, composicio = x.composicio, amb_paleta = x.amb_paleta;
    const double nodata = x.nodata;
    const ColorsRasterPng colors(x);
    for (int32_t c = 0; c < columnes; c++) {
        unsigned char *p = rgba + size_t(c) * 4;
        if (te_nodata && double(v[c]) == nodata) continue;
        if (composicio) {
            p[0] = v[c];
            p[1] = verd[c];
            p[2] = blau[c];
            p[3] = 255;
        } else if (amb_paleta) {
            colors.Posa(p, v[c]);
        } else {
            p[0] = p[1] = p[2] = v[c];
            p[3] = 255;
        }
    }
    return 0;
}

// A row of wider cells: each value scaled onto a class of the palette; NODATA stays transparent.
int PintaFilaValorsRasterPng(Exportacio &x)
{
    assert(x.amb_paleta && x.doubles);
    if (LlegeixFilaIMGADouble(0, x.entrada[0], nullptr, x.doubles, x.columnes, x.tipus, x.bytes_per_fila)) {
        MostraMissatgeErrorId(20, x.noms[0]);
        return 1;
    }
    const double *valors = x.doubles;
    unsigned char *rgba = x.rgba;
    const int32_t columnes = x.columnes;
    const bool te_nodata = x.te_nodata, escala = x.escala;
    const double nodata = x.nodata, factor = x.factor, desplacament = x.desplacament;
    const ColorsRasterPng colors(x);
    for (int32_t c = 0; c < columnes; c++) {
        double valor = valors[c];
        if (te_nodata && DoublesIguals(valor, nodata)) continue;
        if (escala) valor = valor * factor + desplacament;
        // Not-a-number has no class: it stays transparent.
        if (std::isnan(valor)) continue;
        const uint32_t classe = valor < 0 ? 0 : valor > 255 ? 255 : uint32_t(valor);
        colors.Posa(rgba + size_t(c) * 4, classe);
    }
    return 0;
}

// Every row written, then the PNG closed and put in its place.
int EscriuPngRasterPng(Exportacio &x, const char *nom_png)
{
    for (int32_t fila = 0; fila < x.files; fila++) {
        memset(x.rgba, 255, size_t(x.columnes) * 4);
        for (int32_t c = 0; c < x.columnes; c++) x.rgba[size_t(c) * 4 + 3] = 0;
        if (x.byte ? PintaFilaBytesRasterPng(x) : PintaFilaValorsRasterPng(x)) return 1;
        if (EscriuFilaPNG(x.escriptor, x.rgba)) return 1;
    }
    ESCRIPTOR_PNG *e = x.escriptor;
    x.escriptor = nullptr;
    const bool tancat = !TancaEscripturaPNG(e);
    const bool desat = fclose(x.png) == 0;
    x.png = nullptr;
    if (!tancat) return 1;
    if (!desat) {
        MostraMissatgeErrorId(51, nom_png);
        return 1;
    }
    if (SubstitueixFitxer(nom_png, x.temporal)) {
        x.temporal[0] = 0; // removed by the failed replacement
        MostraMissatgeErrorId(51, nom_png);
        return 1;
    }
    x.temporal[0] = 0;
    return 0;
}

// The documentation's bands become the PNG's three channels: a composition's three bands (one copied
// where two share a band), else the main band three times, named red, green and blue.
bool BandesDelPngRasterPng(Exportacio &x, const char *cami_png)
{
    BD_GENERICA *bd = x.bd;
    if (x.composicio) {
        if (!AssignaFitxerBanda(&bd->banda[x.i_principal], cami_png, 0)) return false;
        if (x.i_verd == x.i_principal && (x.i_verd = AfegeixBandaSenseNom(bd, uint32_t(x.i_principal))) < 0) return false;
        if (!AssignaFitxerBanda(&bd->banda[x.i_verd], cami_png, 1)) return false;
        if (x.i_blau == x.i_principal && (x.i_blau = AfegeixBandaSenseNom(bd, uint32_t(x.i_principal))) < 0) return false;
        if (!AssignaFitxerBanda(&bd->banda[x.i_blau], cami_png, 2)) return false;
        const uint32_t triades[3] = {uint32_t(x.i_principal), uint32_t(x.i_verd), uint32_t(x.i_blau)};
        if (!DeixaBandes(bd, triades, 3)) return false;
    } else {
        if (!AssignaFitxerBanda(&bd->banda[x.i_principal], cami_png, 0)) return false;
        const uint32_t triada = uint32_t(x.i_principal);
        if (!DeixaBandes(bd, &triada, 1)) return false;
        DonaTipusDada(&bd->banda[0].TipusDada, kCodiByteImatgeRasterPng);
        for (int i = 0; i < 2; i++)
            if (AfegeixBandaSenseNom(bd, 0) < 0) return false;
        const unsigned textos[3] = {1232, 1233, 1234};
        for (uint32_t i = 0; i < 3; i++) {
            char sense[MIDA_DESCRIPCIO_BANDA];
            const std::string text = FormataMissatge(textos[i]);
            TreuAmpersand(sense, text.c_str());
            CopiaCadenaAcotada(bd->banda[i].descripcio[0], sense, MIDA_DESCRIPCIO_BANDA);
            bd->banda[i].canal = i;
        }
    }
    assert(bd->nBandes == 3);
    for (uint32_t i = 0; i < 3; i++) {
        bd->banda[i].estadistics.Minim = 0.0;
        bd->banda[i].estadistics.Maxim = 255.0;
    }
    return true;
}

// The PNG's documentation, with the lineage unless left out, and its world file when asked.
int DocumentaRasterPng(Exportacio &x, const char *nom_png, const char *extensio_georef, uint32_t flags)
{
    char cami_png[kCamiRasterPng];
    if (!DonaCamiAbsolut(cami_png, nom_png)) {
        MostraMissatgeErrorId(51, nom_png);
        return 1;
    }
    if (!BandesDelPngRasterPng(x, cami_png)) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    if (!(flags & RASTER_PNG_SENSE_LLINATGE) &&
        AfegeixProcesActualLlinatge(&x.md->llinatge, nullptr, nullptr, nullptr, nullptr, nom_png))
        return 1;
    if (EscriuMetadades(nom_png, x.md, 0)) return 1;
    if (!extensio_georef) return 0;
    const DESCRIPCIO_BANDA &b = x.bd->banda[0];
    if (!EscriuFitxerGeoreferencia(nom_png, extensio_georef, b.DescEspacial.env.MinX, b.DescEspacial.env.MaxY,
                                   b.AmpladaCella, b.AlcadaCella)) {
        // The writer says nothing of its failure: name the world file it could not make.
        std::string mon = nom_png;
        const size_t punt = mon.find_last_of(".\\/:");
        if (punt != std::string::npos && mon[punt] == '.') mon.erase(punt);
        mon += extensio_georef[0] == '.' ? extensio_georef : std::string(".") + extensio_georef;
        MostraMissatgeErrorId(51, mon.c_str());
        return 1;
    }
    return 0;
}

} // namespace

int ConverteixRasterAPNG(const char *nom_png, const char *primer, const char *segon, const char *tercer, double minim,
                         double maxim, const char *extensio_georef, uint32_t flags)
{
    Exportacio x;
    x.composicio = tercer != nullptr;
    if (x.composicio && !segon) {
        MostraMissatgeErrorId(480);
        return 1;
    }
    x.amb_paleta = !x.composicio && segon != nullptr;
    x.n_entrades = x.composicio ? 3 : 1;
    x.noms[0] = primer;
    x.noms[1] = segon;
    x.noms[2] = tercer;
    if (PreparaBandesRasterPng(x, minim, maxim) || ObreFitxersRasterPng(x, nom_png) || EscriuPngRasterPng(x, nom_png))
        return 1;
    return DocumentaRasterPng(x, nom_png, extensio_georef, flags);
}
