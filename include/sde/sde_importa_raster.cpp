// The import of one raster of an ArcSDE raster column, at one pyramid level, into the program's raster files:
// one ".img" per band with its REL and one REL that joins them. The server hands the raster out in tiles;
// each tile becomes a small raster of its own with a bit raster of its validity mask, the raster mosaic joins
// the tiles of a band, and the cells the mask marks invalid get a NODATA value. Everything is made in a working
// folder beside the output and takes the output's names only when the whole import has succeeded.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "general/cadenes.h"
#include "general/camins.h"
#include "general/copiafit.h"
#include "general/fitxer.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/substfitx.h"
#include "general/temporal.h"
#include "general/textcomu.h"
#include "metadata/bandesmd.h"
#include "metadata/escriumd.h"
#include "metadata/mdraster.h"
#include "metadata/metadades.h"
#include "metadata/metadata.h"
#include "metadata/qualitat_procesactual.h"
#include "metadata/rasterrel.h"
#include "raster/LibImg.h"
#include "raster/mosaic2.h"
#include "refsys/unitats_sr.h"
#include "rel/BDGneric.h"
#include "rel/metadades_capa.h"
#include "rel/srh_capa.h"
#include "rel/tipusdada.h"
#include "rel/versrel.h"
#include "sde/sde_intern.h"

namespace {

const double kBuitRasterSDE = 2.9e301;

void ProgresRasterSDE(const CAPA_SDE *capa, const std::string &text)
{
    if (capa->hDlgProgres) MostraProgresSDE(capa->hDlgProgres, capa->IdControlProgres, text.c_str());
}

// Reports an ArcSDE code; true when there was one.
bool FallaSDERaster(int32_t codi)
{
    if (!codi) return false;
    InformaErrorSDE(codi);
    return true;
}

// Geometry of the raster at the imported level.
struct GeometriaRasterSDE {
    SE_ENVELOPE ambit{};  // of the cells' centres
    double desplacament_x = 0, desplacament_y = 0;
    int32_t amplada = 0, alcada = 0, amplada_tessella = 0, alcada_tessella = 0, tipus_pixel = 0;
    double cela_x = 0, cela_y = 0, tx = 0, ty = 0;
    ENVOLUPANT vores{};   // the edge extent
    double x0 = 0, y0 = 0; // the tile grid's origin
};

// Everything one import holds, released on every way out, and what its steps share.
struct ImportacioRasterSDE {
    CAPA_SDE *capa;
    SE_STREAM stream = nullptr;
    SE_RASTERATTR atributs = nullptr;
    SE_QUERYINFO consulta = nullptr;
    SE_RASCONSTRAINT restriccio = nullptr;
    SE_RASTILEINFO tessella = nullptr;
    METADADES_CAPA *plantilla_dades = nullptr, *plantilla_mascara = nullptr, *primera = nullptr;
    std::vector<std::string> esborra; // working files of the run that go whatever the end
    // The request.
    RASTER_SDE *ras = nullptr;
    int32_t nivell = 0;
    const ENVOLUPANT *finestra = nullptr;
    const PUNT_2D *punt = nullptr;
    GeometriaRasterSDE g;
    // The tiles asked for, and the bands' numbers (from 1).
    int32_t pc0 = 0, pc1 = 0, pr0 = 0, pr1 = 0, n_columnes = 0, n_files = 0;
    std::vector<int32_t> numeros;
    // The cells' type and a tile's sizes.
    int8_t tipus = 0;
    uint8_t bytes_cella = 0;
    uint32_t bytes_fila = 0, bytes_mascara = 0;
    uint64_t bytes_tessella = 0, bytes_mascara_tessella = 0;
    // The working folder and the names in it; the output's cells.
    EscripturaConjunta *escriptura = nullptr;
    std::string rel_final, carpeta, arrel_treball;
    ENVOLUPANT ambit_sortida{};
    std::vector<unsigned char> fila_uns, fila_bits;
    std::vector<std::string> bandes_escrites;
    int64_t total = 0, comptador = 0;

    explicit ImportacioRasterSDE(CAPA_SDE *c) : capa(c) {}
    ~ImportacioRasterSDE()
    {
        for (const std::string &f : esborra) {
            EscriuCadenaINI(nullptr, nullptr, nullptr, f.c_str());
            if (AccesFitxer(f.c_str(), 0) == 0) EsborraFitxer(f.c_str());
        }
        AlliberaMetadades(plantilla_dades);
        AlliberaMetadades(plantilla_mascara);
        AlliberaMetadades(primera);
        if (tessella) FnSDE.SE_rastileinfo_free(tessella);
        if (restriccio) FnSDE.SE_rasconstraint_free(restriccio);
        if (consulta) FnSDE.SE_queryinfo_free(consulta);
        if (atributs) FnSDE.SE_rasterattr_free(atributs);
        if (stream) FnSDE.SE_stream_free(stream);
        ProgresRasterSDE(capa, "");
    }
};

// The value of cell k of a row of raw values of a data type.
double ValorCellaSDE(int8_t tipus, const unsigned char *fila, int32_t k)
{
    switch (tipus) {
    case TIPUS_IMG_BIT: return (fila[k / 8] >> (k % 8)) & 1;
    case TIPUS_IMG_BYTE: return fila[k];
    case TIPUS_IMG_INTEGER: { int16_t v; memcpy(&v, fila + 2 * k, 2); return v; }
    case TIPUS_IMG_UINTEGER: { uint16_t v; memcpy(&v, fila + 2 * k, 2); return v; }
    case TIPUS_IMG_LONG: { int32_t v; memcpy(&v, fila + 4 * k, 4); return v; }
    case TIPUS_IMG_REAL: { float v; memcpy(&v, fila + 4 * k, 4); return v; }
    default: { double v; memcpy(&v, fila + 8 * k, 8); return v; }
    }
}

unsigned char InverteixBitsSDE(unsigned char b)
{
    unsigned char r = 0;
    for (int i = 0; i < 8; i++)
        if (b & (1u << i)) r |= (unsigned char)(0x80u >> i);
    return r;
}

// Drops a layer file's REL from the profile cache and deletes both.
void EsborraFitxerIRelSDE(const std::string &img)
{
    const std::string rel = NomSenseExtensio(img.c_str()) + "I.rel";
    EscriuCadenaINI(nullptr, nullptr, nullptr, rel.c_str());
    EsborraFitxer(rel.c_str());
    EsborraFitxer(img.c_str());
}

// Documents a tile from a template: its extent, cell sizes and value range, its file and a new identifier.
int DocumentaTessellaSDE(METADADES_CAPA *md, const std::string &fitxer, const ENVOLUPANT &env,
                         const GeometriaRasterSDE &g, double minim, double maxim)
{
    BD_GENERICA *bd = DonaBandesCapa(md);
    DESCRIPCIO_BANDA &b = bd->banda[0];
    b.DescEspacial.env = env;
    b.AmpladaCella = g.cela_x;
    b.AlcadaCella = g.cela_y;
    b.estadistics.Minim = minim;
    b.estadistics.Maxim = maxim;
    free(b.NomFitxer);
    b.NomFitxer = DuplicaText(fitxer.c_str());
    if (!b.NomFitxer) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    ActualitzaMetadadesGlobalsDeBandes(md);
    ActualitzaExtensioGlobal(md);
    CopiaCadenaAcotada(md->FileIdentifier, GeneraFileIdentifier(fitxer.c_str()), sizeof md->FileIdentifier);
    return EscriuMetadades(fitxer.c_str(), md, 0) & ESCRIU_MD_ERROR_ESCRIPTURA ? 1 : 0;
}

// The raster mosaic of the tiles into one band file over the extent; the new file's record goes to *md.
int MosaicTessellesSDE(const std::vector<std::string> &tesselles, const std::string &sortida, const ENVOLUPANT &env,
                       METADADES_CAPA **md)
{
    std::vector<std::string> noms = tesselles;
    std::vector<char *> punters;
    for (std::string &n : noms) punters.push_back(n.data());
    std::string nom = sortida, extensio = ".img";
    PARAMETRES_MOSAIC p;
    InicialitzaParametresMosaic(&p);
    p.nom_sortida = nom.data();
    p.extensio_sortida = extensio.data();
    p.n_entrades = (uint32_t)punters.size();
    p.noms_entrades = punters.data();
    p.nodata_sortida = NODATA_INTERN_IMG; // no background value
    p.tolerancia = 1e10;                  // no tile is dropped for its alignment
    p.mode_ambit = AMBIT_MOSAIC_DEMANAT;
    p.env_demanat = env;
    p.flags.cridador_mante_metadades = 1;
    p.flags.sobreescriu_sense_preguntar = 1;
    const int r = FesMosaicRaster(&p);
    *md = p.md_sortida;
    if (r) {
        AlliberaMetadades(*md);
        *md = nullptr;
        return 1;
    }
    return *md ? 0 : 1;
}

// The cells of the band whose mask bit is 0 become the NODATA value, in a result type that the band's value
// range leaves it free in; the band file is rewritten beside itself and takes its name. 0 or 1.
int AplicaMascaraSDE(const std::string &banda, const std::string &mascara, METADADES_CAPA *md, double minim,
                     double maxim, const std::string &carpeta)
{
    DESCRIPCIO_BANDA *b = DonaBandaMD(md, 0);
    if (!b || !b->TipusDada) {
        MostraMissatgeErrorId(62);
        return 1;
    }
    const int8_t tipus = b->TipusDada->codi;
    const int32_t columnes = b->columnes, files = b->files;
    double nodata = 0;
    int8_t tipus_sortida = tipus;
    TriaValorNoData(minim, maxim, tipus, &nodata, &tipus_sortida);
    uint32_t bytes_sortida = 0, bytes_mascara = 0, bytes_banda = b->BytesPerFila;
    if (!DonaBytesPerFila(&bytes_sortida, tipus_sortida, columnes) || !DonaBytesPerFila(&bytes_mascara, 0, columnes) ||
        (!bytes_banda && !DonaBytesPerFila(&bytes_banda, tipus, columnes))) {
        MostraMissatgeErrorId(251);
        return 1;
    }
    char *temporal = DonaNomFitxerUnicNumerat(carpeta.c_str(), "TMP.img");
    if (!temporal) {
        MostraMissatgeErrorId(42, "TMP????.img");
        return 1;
    }
    const std::string nom_temporal = temporal;
    free(temporal);
    struct Fitxers {
        FILE *b = nullptr, *m = nullptr, *t = nullptr;
        ~Fitxers()
        {
            for (FILE *f : {b, m, t})
                if (f) fclose(f);
        }
    } f;
    const char *no_obert = nullptr;
    if (!(f.b = ObreFitxer(banda.c_str(), "rb"))) no_obert = banda.c_str();
    else if (!(f.m = ObreFitxer(mascara.c_str(), "rb"))) no_obert = mascara.c_str();
    else if (!(f.t = ObreFitxer(nom_temporal.c_str(), "w+b"))) no_obert = nom_temporal.c_str();
    if (no_obert) {
        MostraMissatgeErrorId(3, no_obert);
        if (f.t) EsborraFitxer(nom_temporal.c_str());
        return 1;
    }
    std::vector<double> fila((size_t)columnes);
    std::vector<unsigned char> bits((size_t)bytes_mascara + 1);
    for (int32_t j = 0; j < files; j++) {
        if (LlegeixFilaIMGADouble(0, f.b, nullptr, fila.data(), columnes, tipus, bytes_banda) ||
            LlegeixFilaIMG(f.m, bits.data(), columnes, TIPUS_IMG_BIT, bytes_mascara, 1, 0)) {
            fclose(f.t);
            f.t = nullptr;
            EsborraFitxer(nom_temporal.c_str());
            MostraMissatgeErrorId(62);
            return 1;
        }
        for (int32_t k = 0; k < columnes; k++)
            if (!((bits[(size_t)k / 8] >> (k % 8)) & 1)) fila[(size_t)k] = nodata;
        if (EscriuFilaIMGDesDeDouble(f.t, fila.data(), 0, columnes, tipus_sortida, bytes_sortida)) {
            fclose(f.t);
            f.t = nullptr;
            EsborraFitxer(nom_temporal.c_str());
            return 1;
        }
    }
    fclose(f.b);
    fclose(f.m);
    const int tancat = fclose(f.t);
    f.b = f.m = f.t = nullptr;
    EsborraFitxerIRelSDE(mascara);
    if (tancat != 0 || EsborraFitxer(banda.c_str()) != 0 || CanviaNomFitxer(nom_temporal.c_str(), banda.c_str()) != 0) {
        EsborraFitxer(nom_temporal.c_str());
        MostraMissatgeErrorId(51, banda.c_str());
        return 1;
    }
    // The result type first: the NODATA value is set within the range of the band's type.
    const TIPUS_DADA *fila_tipus = nullptr;
    if (DonaTipusDada(&fila_tipus, tipus_sortida)) b->TipusDada = fila_tipus;
    b->BytesPerFila = bytes_sortida;
    EstableixNoDataBandaDeValor(md, 0, 1, nodata, "NODATA");
    return 0;
}

// The query of the layer's raster column. false after the message.
bool ConsultaRasterSDE(ImportacioRasterSDE &imp, int16_t *indicador)
{
    const char *taules[] = {imp.capa->Taula};
    const char *columnes[] = {"RASTER"};
    if (FallaSDERaster(FnSDE.SE_stream_create(imp.capa->Connexio, &imp.stream)) ||
        FallaSDERaster(FnSDE.SE_rasterattr_create(&imp.atributs, 0)) ||
        FallaSDERaster(FnSDE.SE_queryinfo_create(&imp.consulta)) ||
        FallaSDERaster(FnSDE.SE_queryinfo_set_tables(imp.consulta, 1, taules, nullptr)) ||
        FallaSDERaster(FnSDE.SE_queryinfo_set_columns(imp.consulta, 1, columnes)) ||
        FallaSDERaster(FnSDE.SE_stream_query_with_info(imp.stream, imp.consulta)))
        return false;
    FnSDE.SE_queryinfo_free(imp.consulta);
    imp.consulta = nullptr;
    return !FallaSDERaster(FnSDE.SE_stream_bind_output_column(imp.stream, 1, imp.atributs, indicador)) &&
           !FallaSDERaster(FnSDE.SE_stream_execute(imp.stream));
}

// The rows up to the raster asked for, its attributes bound. false after the message.
bool CercaRasterSDE(ImportacioRasterSDE &imp, const int16_t *indicador)
{
    for (;;) {
        const int32_t r = FnSDE.SE_stream_fetch(imp.stream);
        if (r == SE_FINISHED) {
            // The rows ran out before the raster's: its level attributes are unknown, so nothing is imported
            // and the table is named as one that does not hold the raster asked for.
            MostraMissatgeErrorId(9707, imp.capa->Taula);
            return false;
        }
        if (FallaSDERaster(r)) return false;
        if (*indicador != 2) continue;
        int32_t id = -1;
        if (FallaSDERaster(FnSDE.SE_rasterattr_get_raster_id(imp.atributs, &id))) return false;
        if (id == imp.ras->IdRaster) return true;
    }
}

// The raster's geometry at the level, its sizes checked, and the tile query's records. false after the message.
bool LlegeixGeometriaRasterSDE(ImportacioRasterSDE &imp)
{
    GeometriaRasterSDE &g = imp.g;
    int32_t nivell_maxim = 0, salta = 0, ox = 0, oy = 0, n_bandes_nivell = 0;
    if (FallaSDERaster(FnSDE.SE_rasterattr_get_max_level(imp.atributs, &nivell_maxim, &salta))) return false;
    if (nivell_maxim < imp.nivell) {
        MostraMissatgeErrorId(8995);
        return false;
    }
    if (FallaSDERaster(FnSDE.SE_rasterattr_get_extent_by_level(imp.atributs, &g.ambit, &g.desplacament_x,
                                                               &g.desplacament_y, imp.nivell)) ||
        FallaSDERaster(FnSDE.SE_rasterattr_get_image_size_by_level(imp.atributs, &g.amplada, &g.alcada, &ox, &oy,
                                                                   &n_bandes_nivell, imp.nivell)) ||
        FallaSDERaster(FnSDE.SE_rasterattr_get_tile_size(imp.atributs, &g.amplada_tessella, &g.alcada_tessella)) ||
        FallaSDERaster(FnSDE.SE_rasterattr_get_pixel_type(imp.atributs, &g.tipus_pixel)))
        return false;
    FnSDE.SE_rasterattr_free(imp.atributs);
    imp.atributs = nullptr;
    if (FallaSDERaster(FnSDE.SE_rasconstraint_create(&imp.restriccio)) ||
        FallaSDERaster(FnSDE.SE_rastileinfo_create(&imp.tessella)))
        return false;
    // The server's sizes bound nothing until checked: a raster of one cell in a direction has its cell size
    // from the other, and a tile has a size.
    if (g.amplada < 1 || g.alcada < 1 || (g.amplada < 2 && g.alcada < 2) || g.amplada_tessella < 1 ||
        g.alcada_tessella < 1 || g.amplada_tessella > 65536 || g.alcada_tessella > 65536) {
        MostraMissatgeErrorId(251);
        return false;
    }
    g.cela_x = g.amplada > 1 ? (g.ambit.maxx - g.ambit.minx) / (g.amplada - 1) : 0;
    g.cela_y = g.alcada > 1 ? (g.ambit.maxy - g.ambit.miny) / (g.alcada - 1) : 0;
    if (g.amplada < 2) g.cela_x = g.cela_y;
    if (g.alcada < 2) g.cela_y = g.cela_x;
    if (!(g.cela_x > 0) || !(g.cela_y > 0)) {
        MostraMissatgeErrorId(251);
        return false;
    }
    g.tx = g.amplada_tessella * g.cela_x;
    g.ty = g.alcada_tessella * g.cela_y;
    g.vores = {g.ambit.minx - g.cela_x / 2, g.ambit.maxx + g.cela_x / 2, g.ambit.miny - g.cela_y / 2,
               g.ambit.maxy + g.cela_y / 2};
    g.x0 = g.ambit.minx - g.desplacament_x;
    g.y0 = g.ambit.maxy + g.desplacament_y;
    return true;
}

// The tile range of the window, the point or the whole raster, each value truncated, and never beyond the
// raster's own tiles. false after the message.
bool CalculaTessellesRasterSDE(ImportacioRasterSDE &imp)
{
    const GeometriaRasterSDE &g = imp.g;
    const ENVOLUPANT *finestra = imp.finestra;
    const PUNT_2D *punt = imp.punt;
    const int32_t tot_c0 = (int32_t)((g.ambit.minx - g.x0) / g.tx), tot_c1 = (int32_t)((g.ambit.maxx - g.x0) / g.tx);
    const int32_t tot_r0 = (int32_t)((g.y0 - g.ambit.maxy) / g.ty), tot_r1 = (int32_t)((g.y0 - g.ambit.miny) / g.ty);
    double c0 = tot_c0, c1 = tot_c1, r0 = tot_r0, r1 = tot_r1;
    if (finestra) {
        c0 = std::trunc((finestra->MinX - g.cela_x / 2 - g.x0) / g.tx);
        c1 = std::trunc((finestra->MaxX + g.cela_x / 2 - g.x0) / g.tx);
        r0 = std::trunc((g.y0 - (finestra->MaxY + g.cela_y / 2)) / g.ty);
        r1 = std::trunc((g.y0 - (finestra->MinY - g.cela_y / 2)) / g.ty);
    } else if (punt) {
        c0 = c1 = std::trunc((punt->x + g.cela_x / 2 - g.x0) / g.tx);
        r0 = r1 = std::trunc((g.y0 - (punt->y + g.cela_y / 2)) / g.ty);
    }
    imp.pc0 = (int32_t)std::fmax(c0, tot_c0);
    imp.pc1 = (int32_t)std::fmin(c1, tot_c1);
    imp.pr0 = (int32_t)std::fmax(r0, tot_r0);
    imp.pr1 = (int32_t)std::fmin(r1, tot_r1);
    if (!(c0 == c0 && c1 == c1 && r0 == r0 && r1 == r1) || imp.pc0 > imp.pc1 || imp.pr0 > imp.pr1) {
        // A window or point beyond the raster: no tile holds it.
        MostraMissatgeErrorId(9707, imp.capa->Taula);
        return false;
    }
    imp.n_columnes = imp.pc1 - imp.pc0 + 1;
    imp.n_files = imp.pr1 - imp.pr0 + 1;
    return true;
}

// The bands: the listed ones of the raster, or all; then the tile query over them. false after the message.
bool ConsultaTessellesRasterSDE(ImportacioRasterSDE &imp, const int32_t *bandes, int32_t n_bandes)
{
    const RASTER_SDE *ras = imp.ras;
    std::vector<bool> triada((size_t)(ras->NBandes > 0 ? ras->NBandes : 0), bandes == nullptr);
    for (int32_t i = 0; bandes && i < n_bandes; i++)
        if (bandes[i] >= 0 && bandes[i] < ras->NBandes) triada[(size_t)bandes[i]] = true;
    for (int32_t i = 0; i < ras->NBandes; i++)
        if (triada[(size_t)i]) imp.numeros.push_back(i + 1);
    if (imp.numeros.empty()) {
        MostraMissatgeErrorId(9707, imp.capa->Taula);
        return false;
    }
    if (FallaSDERaster(FnSDE.SE_rasconstraint_set_envelope(imp.restriccio, imp.pc0, imp.pr0, imp.pc1, imp.pr1)) ||
        FallaSDERaster(FnSDE.SE_rasconstraint_set_bands(imp.restriccio, (int32_t)imp.numeros.size(), imp.numeros.data())) ||
        FallaSDERaster(FnSDE.SE_rasconstraint_set_level(imp.restriccio, imp.nivell)) ||
        FallaSDERaster(FnSDE.SE_rasconstraint_set_interleave(imp.restriccio, 0)) ||
        FallaSDERaster(FnSDE.SE_stream_query_raster_tile(imp.stream, imp.restriccio)))
        return false;
    FnSDE.SE_rasconstraint_free(imp.restriccio);
    imp.restriccio = nullptr;
    return true;
}

// The cells' type and the bytes of a tile's rows, cells and mask. false after the message.
bool MidesTessellaRasterSDE(ImportacioRasterSDE &imp)
{
    uint8_t tipus_dada = 0;
    if (DonaTipusDadaPixelSDE(imp.g.tipus_pixel, &tipus_dada, &imp.bytes_cella)) return false;
    imp.tipus = (int8_t)tipus_dada;
    if (!DonaBytesPerFila(&imp.bytes_fila, imp.tipus, imp.g.amplada_tessella) ||
        !DonaBytesPerFila(&imp.bytes_mascara, TIPUS_IMG_BIT, imp.g.amplada_tessella)) {
        MostraMissatgeErrorId(251);
        return false;
    }
    imp.bytes_tessella = (uint64_t)imp.g.alcada_tessella * imp.bytes_fila;
    imp.bytes_mascara_tessella = (uint64_t)imp.g.alcada_tessella * imp.bytes_mascara;
    return true;
}

// The documentation templates of the data and mask tiles. false on failure.
bool CreaPlantillesRasterSDE(ImportacioRasterSDE &imp)
{
    char sr[80];
    DonaSistemaReferenciaRasterSDE(imp.capa, sr);
    const bool pla = _stricmp(sr, "plane") == 0;
    const char *unitats = pla ? nullptr : DonaUnitatsProjeccio(sr);
    const std::string text_unitats = unitats ? unitats : "";
    const GeometriaRasterSDE &g = imp.g;
    imp.plantilla_dades = CreaMetadadesRaster(pla ? SRH_LOCAL : SRH_CARTOGRAFIC, sr, unitats ? text_unitats.c_str() : nullptr,
                                              1, nullptr, g.amplada_tessella, g.alcada_tessella, 1, imp.tipus, nullptr);
    imp.plantilla_mascara = CreaMetadadesRaster(pla ? SRH_LOCAL : SRH_CARTOGRAFIC, sr,
                                                unitats ? text_unitats.c_str() : nullptr, 1, nullptr, g.amplada_tessella,
                                                g.alcada_tessella, 1, TIPUS_IMG_BIT, nullptr);
    return imp.plantilla_dades && imp.plantilla_mascara;
}

// One band as its tiles come: their files, the range of the valid cells, and whether the server gave a mask.
struct BandaRasterSDE {
    int32_t index = 0;
    double minim = kBuitRasterSDE, maxim = -kBuitRasterSDE;
    std::vector<std::string> dades, mascares;
    bool amb_mascara = false;
};

// The data tile p (with its mask m, or none) in nom_dades, and the range of its valid cells inside the
// output. false after the message.
bool EscriuDadesTessellaRasterSDE(ImportacioRasterSDE &imp, BandaRasterSDE &banda, const std::string &nom_dades,
                                  const ENVOLUPANT &env, const unsigned char *p, const unsigned char *m)
{
    const GeometriaRasterSDE &g = imp.g;
    const ENVOLUPANT &ambit_sortida = imp.ambit_sortida;
    double tmin = kBuitRasterSDE, tmax = -kBuitRasterSDE;
    FILE *f = ObreFitxer(nom_dades.c_str(), "wb");
    if (!f) {
        MostraMissatgeErrorId(3, nom_dades.c_str());
        return false;
    }
    int escrit = 0;
    for (int32_t k = 0; k < g.alcada_tessella && !escrit; k++) {
        const unsigned char *fd = p + (size_t)k * imp.bytes_fila;
        escrit = EscriuFilaIMG(f, fd, 0, g.amplada_tessella, imp.tipus, imp.bytes_fila, imp.bytes_cella);
        const double y = env.MaxY - (k + 0.5) * g.cela_y;
        if (y < ambit_sortida.MinY || y > ambit_sortida.MaxY) continue;
        for (int32_t u = 0; u < g.amplada_tessella; u++) {
            const double x = env.MinX + (u + 0.5) * g.cela_x;
            if (x < ambit_sortida.MinX || x > ambit_sortida.MaxX) continue;
            if (m && !((m[(size_t)k * imp.bytes_mascara + (size_t)u / 8] >> (7 - u % 8)) & 1)) continue;
            const double v = ValorCellaSDE(imp.tipus, fd, u);
            if (v < tmin) tmin = v;
            if (v > tmax) tmax = v;
        }
    }
    if (fclose(f) != 0 || escrit) {
        MostraMissatgeErrorId(51, nom_dades.c_str());
        return false;
    }
    if (tmin < banda.minim) banda.minim = tmin;
    if (tmax > banda.maxim) banda.maxim = tmax;
    if (tmin > tmax) tmin = tmax = 0;
    if (DocumentaTessellaSDE(imp.plantilla_dades, nom_dades, env, g, tmin, tmax)) return false;
    banda.dades.push_back(nom_dades);
    return true;
}

// The mask tile in nom_mascara: the server's mask m with the first cell in the lowest bit, or all valid.
// false after the message.
bool EscriuMascaraTessellaRasterSDE(ImportacioRasterSDE &imp, BandaRasterSDE &banda, const std::string &nom_mascara,
                                    const ENVOLUPANT &env, const unsigned char *m)
{
    const GeometriaRasterSDE &g = imp.g;
    FILE *f = ObreFitxer(nom_mascara.c_str(), "wb");
    if (!f) {
        MostraMissatgeErrorId(3, nom_mascara.c_str());
        return false;
    }
    int escrit = 0;
    for (int32_t k = 0; k < g.alcada_tessella && !escrit; k++) {
        const unsigned char *fila_escrita = imp.fila_uns.data();
        if (m) {
            for (uint32_t i = 0; i < imp.bytes_mascara; i++)
                imp.fila_bits[i] = InverteixBitsSDE(m[(size_t)k * imp.bytes_mascara + i]);
            fila_escrita = imp.fila_bits.data();
        }
        escrit = EscriuFilaIMG(f, fila_escrita, 0, g.amplada_tessella, TIPUS_IMG_BIT, imp.bytes_mascara, 1);
    }
    if (fclose(f) != 0 || escrit) {
        MostraMissatgeErrorId(51, nom_mascara.c_str());
        return false;
    }
    if (m) banda.amb_mascara = true;
    if (DocumentaTessellaSDE(imp.plantilla_mascara, nom_mascara, env, g, 0, 1)) return false;
    banda.mascares.push_back(nom_mascara);
    return true;
}

// The next tile of the query, at row fila and column columna of the grid: its data and mask files. A tile
// without cells makes none. false after the message.
bool ImportaTessellaRasterSDE(ImportacioRasterSDE &imp, BandaRasterSDE &banda, int32_t fila, int32_t columna)
{
    const GeometriaRasterSDE &g = imp.g;
    imp.comptador++;
    void *pixels = nullptr;
    int32_t longitud = 0;
    if (FallaSDERaster(FnSDE.SE_stream_get_raster_tile(imp.stream, imp.tessella)) ||
        FallaSDERaster(FnSDE.SE_rastileinfo_get_pixel_data(imp.tessella, &pixels, &longitud)))
        return false;
    ProgresRasterSDE(imp.capa, FormataText("%siy: %ld/%ld, ix: %ld/%ld, i: %ld/%ld", "", (long)(fila - imp.pr0),
                                           (long)imp.n_files, (long)(columna - imp.pc0), (long)imp.n_columnes,
                                           (long)imp.comptador, (long)imp.total));
    if (!pixels || longitud <= 0) return true;
    const bool te_mascara = (uint64_t)longitud > imp.bytes_tessella;
    // A tile shorter than its cells, or whose mask is cut short, is refused.
    if ((uint64_t)longitud < imp.bytes_tessella ||
        (te_mascara && (uint64_t)longitud < imp.bytes_tessella + imp.bytes_mascara_tessella)) {
        MostraMissatgeErrorId(62);
        return false;
    }
    const unsigned char *p = (const unsigned char *)pixels;
    const unsigned char *m = te_mascara ? p + imp.bytes_tessella : nullptr;
    ENVOLUPANT env;
    env.MinX = g.vores.MinX - g.desplacament_x + columna * g.tx;
    env.MaxX = env.MinX + g.tx;
    env.MaxY = g.vores.MaxY + g.desplacament_y - fila * g.ty;
    env.MinY = env.MaxY - g.ty;
    char nom[MAX_PATH];
    DonaNomFitxerTessellaSDE(nom, imp.carpeta.c_str(), "RSDE_", imp.capa->Taula, imp.ras->IdRaster, banda.index,
                             imp.nivell, columna, fila, ".img");
    const std::string nom_dades = nom;
    DonaNomFitxerTessellaSDE(nom, imp.carpeta.c_str(), "BitMaskRSDE_", imp.capa->Taula, imp.ras->IdRaster, banda.index,
                             imp.nivell, columna, fila, ".img");
    const std::string nom_mascara = nom;
    for (const std::string &f : {nom_dades, nom_mascara}) {
        imp.esborra.push_back(f);
        imp.esborra.push_back(NomSenseExtensio(f.c_str()) + "I.rel");
    }
    return EscriuDadesTessellaRasterSDE(imp, banda, nom_dades, env, p, m) &&
           EscriuMascaraTessellaRasterSDE(imp, banda, nom_mascara, env, m);
}

// The band's file made of its tiles, masked by the server's mask when it gave one, with its range and cell
// size documented; the first band's documentation kept for the joint REL. false on failure.
bool ComposaBandaRasterSDE(ImportacioRasterSDE &imp, const BandaRasterSDE &banda)
{
    const int32_t index = banda.index;
    const std::string nom_banda = FormataText("%s_%ld%s", imp.arrel_treball.c_str(), (long)index, ".img");
    imp.esborra.push_back(nom_banda);
    imp.esborra.push_back(NomSenseExtensio(nom_banda.c_str()) + "I.rel");
    METADADES_CAPA *md = nullptr;
    if (MosaicTessellesSDE(banda.dades, nom_banda, imp.ambit_sortida, &md)) return false;
    struct AlliberaBanda {
        METADADES_CAPA **md;
        ~AlliberaBanda() { AlliberaMetadades(*md); }
    } allibera{&md};
    for (const std::string &t : banda.dades) EsborraFitxerIRelSDE(t);
    if (banda.amb_mascara) {
        const std::string nom_mascara =
            FormataText("%s_%ld_bitmask%s", imp.arrel_treball.c_str(), (long)index, ".img");
        imp.esborra.push_back(nom_mascara);
        imp.esborra.push_back(NomSenseExtensio(nom_mascara.c_str()) + "I.rel");
        EsborraFitxerIRelSDE(nom_mascara);
        METADADES_CAPA *md_mascara = nullptr;
        const int r = MosaicTessellesSDE(banda.mascares, nom_mascara, imp.ambit_sortida, &md_mascara);
        AlliberaMetadades(md_mascara);
        for (const std::string &t : banda.mascares) EsborraFitxerIRelSDE(t);
        if (r || AplicaMascaraSDE(nom_banda, nom_mascara, md, banda.minim, banda.maxim, imp.carpeta)) return false;
    } else {
        for (const std::string &t : banda.mascares) EsborraFitxerIRelSDE(t);
    }
    DESCRIPCIO_BANDA *b = DonaBandaMD(md, 0);
    if (b) {
        if (banda.minim <= banda.maxim) {
            b->estadistics.Minim = banda.minim;
            b->estadistics.Maxim = banda.maxim;
        }
        b->AmpladaCella = imp.g.cela_x;
        b->AlcadaCella = imp.g.cela_y;
    }
    ActualitzaMetadadesGlobalsDeBandes(md);
    if (EscriuMetadades(nom_banda.c_str(), md, 0) & ESCRIU_MD_ERROR_ESCRIPTURA) return false;
    imp.bandes_escrites.push_back(nom_banda);
    if (!imp.primera) {
        imp.primera = md;
        md = nullptr;
    }
    return true;
}

// One band (numero, from 1): its tiles, then its file. false on failure.
bool ImportaBandaRasterSDE(ImportacioRasterSDE &imp, int32_t numero)
{
    BandaRasterSDE banda;
    banda.index = numero - 1;
    ProgresRasterSDE(imp.capa, FormataText("%s: %ld", FormataMissatge(9222).c_str(), (long)banda.index));
    for (int32_t fila = imp.pr0; fila <= imp.pr1; fila++)
        for (int32_t columna = imp.pc0; columna <= imp.pc1; columna++)
            if (!ImportaTessellaRasterSDE(imp, banda, fila, columna)) return false;
    if (banda.dades.empty()) {
        // No tile of the band holds cells.
        MostraMissatgeErrorId(9707, imp.capa->Taula);
        return false;
    }
    return ComposaBandaRasterSDE(imp, banda);
}

// The joint REL of the bands, titled by the raster, with the bands' own RELs kept. false on failure.
bool EscriuRelConjuntRasterSDE(ImportacioRasterSDE &imp)
{
    const RASTER_SDE *ras = imp.ras;
    const std::string rel_treball = imp.arrel_treball + "I.rel";
    imp.esborra.push_back(rel_treball);
    const char *titol = !EsCadenaBuida(ras->DescripcioRaster)     ? ras->DescripcioRaster
                        : !EsCadenaBuida(ras->DescripcioColumna) ? ras->DescripcioColumna
                                                                  : imp.capa->Taula;
    CopiaCadenaAcotada(imp.primera->identificacio.DatasetTitle[0], titol, sizeof imp.primera->identificacio.DatasetTitle[0]);
    std::vector<const char *> noms;
    for (const std::string &n : imp.bandes_escrites) noms.push_back(n.c_str());
    // The join takes the bands' own RELs away; each band file keeps its REL, so they are put back after it.
    std::vector<std::pair<std::string, std::string>> rels_bandes;
    for (const std::string &n : imp.bandes_escrites) {
        const std::string rel = NomSenseExtensio(n.c_str()) + "I.rel", copia = NomSenseExtensio(n.c_str()) + "_I.rel";
        imp.esborra.push_back(copia);
        EscriuCadenaINI(nullptr, nullptr, nullptr, rel.c_str());
        if (CopiaFitxer(rel.c_str(), copia.c_str(), 1) != 0) {
            MostraMissatgeErrorId(51, rel.c_str());
            return false;
        }
        rels_bandes.emplace_back(copia, rel);
    }
    if (AfegeixFitxersARELMultibanda(imp.primera, rel_treball.c_str(), (uint32_t)noms.size(), noms.data(),
                                     DonaVersioRELACrear(), 0, nullptr))
        return false;
    for (const auto &r : rels_bandes) {
        EscriuCadenaINI(nullptr, nullptr, nullptr, r.second.c_str());
        EsborraFitxer(r.second.c_str());
        if (CanviaNomFitxer(r.first.c_str(), r.second.c_str()) != 0) {
            MostraMissatgeErrorId(51, r.second.c_str());
            return false;
        }
    }
    AfegeixProcesActualLlinatge(&imp.primera->llinatge, nullptr, FormataMissatge(7162).c_str(), nullptr, nullptr,
                                nullptr);
    return !(EscriuMetadades(rel_treball.c_str(), imp.primera, 0) & ESCRIU_MD_ERROR_ESCRIPTURA);
}

// Every file of the new raster takes its name, as one; the profile cache forgets what the working names and
// the final names held. false after the message.
bool ColocaRasterSDE(ImportacioRasterSDE &imp)
{
    std::vector<std::string> finals;
    const std::string carpeta_final = DonaDirectoriFitxer(imp.rel_final.c_str());
    for (const std::string &f : imp.esborra) {
        EscriuCadenaINI(nullptr, nullptr, nullptr, f.c_str());
        if (AccesFitxer(f.c_str(), 0) == 0) finals.push_back(carpeta_final + DonaNomFitxer(f.c_str()));
    }
    if (SubstitueixCarpetaTreball(*imp.escriptura, imp.carpeta, 51) != 0) return false;
    for (const std::string &f : finals) EscriuCadenaINI(nullptr, nullptr, nullptr, f.c_str());
    imp.esborra.clear();
    return true;
}

} // namespace

int ImportaRasterSDE(CAPA_SDE *capa, const ENVOLUPANT *finestra, const PUNT_2D *punt, const int32_t *bandes,
                     int32_t n_bandes)
{
    if (!capa) return 1;
    if (capa->TipusCapa != 1 || !capa->Raster || ConnectaCapaRasterSDE(capa)) {
        ProgresRasterSDE(capa, "");
        return 1;
    }
    ImportacioRasterSDE imp(capa);
    imp.ras = capa->Raster;
    imp.nivell = imp.ras->NivellPiramide < 0 ? 0 : imp.ras->NivellPiramide;
    imp.finestra = finestra;
    imp.punt = punt;
    if (n_bandes <= 0) bandes = nullptr;
    ProgresRasterSDE(capa, FormataText("%s. %s: %s. ", FormataMissatge(7171).c_str(), FormataMissatge(1149).c_str(),
                                       capa->Taula) +
                               FormataText("%s: %ld", FormataMissatge(1928).c_str(), (long)imp.nivell));
    int16_t indicador = 0;
    if (!ConsultaRasterSDE(imp, &indicador) || !CercaRasterSDE(imp, &indicador) || !LlegeixGeometriaRasterSDE(imp) ||
        !CalculaTessellesRasterSDE(imp) || !ConsultaTessellesRasterSDE(imp, bandes, n_bandes) ||
        !MidesTessellaRasterSDE(imp))
        return 1;
    // The working folder beside the output; it goes before the import's files do.
    const std::string arrel = NomSenseExtensio(capa->NomFitxerSortida);
    imp.rel_final = arrel + "I.rel";
    EscripturaConjunta escriptura(imp.rel_final.c_str());
    imp.escriptura = &escriptura;
    if (!escriptura.CarpetaTreball(&imp.carpeta)) {
        MostraMissatgeErrorId(51, imp.rel_final.c_str());
        return 1;
    }
    imp.arrel_treball = imp.carpeta + DonaNomFitxer(arrel.c_str());
    if (!CreaPlantillesRasterSDE(imp)) return 1;
    imp.fila_uns.assign(imp.bytes_mascara, 0xFF);
    imp.fila_bits.assign(imp.bytes_mascara, 0);
    // The output's cells: those of the window, else the whole raster's; only they count in a band's range.
    imp.ambit_sortida = finestra ? *finestra : imp.g.vores;
    imp.total = (int64_t)imp.n_columnes * imp.n_files * (int64_t)imp.numeros.size();
    for (int32_t numero : imp.numeros)
        if (!ImportaBandaRasterSDE(imp, numero)) return 1;
    FnSDE.SE_rastileinfo_free(imp.tessella);
    imp.tessella = nullptr;
    if (!EscriuRelConjuntRasterSDE(imp) || !ColocaRasterSDE(imp)) return 1;
    return 0;
}
