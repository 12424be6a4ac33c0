// JPEG files to rasters, BMP and GIF: see conversio_jpeg_raster.h.
#include "raster/conversio_jpeg_raster.h"

#include <cassert>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "dbf/palclrgb.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/fitxer.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/substfitx.h"
#include "raster/conversio_bmp.h"
#include "jpeg/conversio_imatges.h"
#include "jpeg/bmpmod_qx.h"
#include "jpeg/indeximg.h"
#include "jpeg/jpeg_error.h"
#include "jpeg/jpeg_qx.h"
#include "metadata/bandesmd.h"
#include "metadata/escriumd.h"
#include "metadata/fitxgeoref.h"
#include "metadata/llegeixmd.h"
#include "metadata/mdraster.h"
#include "metadata/metadades.h"
#include "metadata/qualitat_procesactual.h"
#include "metadata/rasterrel.h"
#include "metadata/srsrel.h"
#include "raster/LibImg.h"
#include "raster/composicio_imatges.h"
#include "rel/nomrel.h"
#include "rel/BDGneric.h"
#include "rel/tipusdada.h"

namespace {

constexpr size_t kCamiConversioJpegRaster = 260;
constexpr int8_t kRLEByte = -1;

// One output file, written beside its name, with the offsets of its rows.
struct FitxerSortida : FitxerAlCostat {
    std::vector<int32_t> desplacaments;
};

struct Descompressio {
    jpeg_decompress_struct d{};
    ERROR_JPEG err{};
    bool creada = false;
    ~Descompressio()
    {
        if (creada) jpeg_destroy_decompress(&d);
    }
};

std::string SenseExtensio(const char *nom)
{
    std::string s = nom;
    const size_t punt = s.find_last_of(".\\/:");
    if (punt != std::string::npos && s[punt] == '.') s.erase(punt);
    return s;
}

std::string NomDeFitxer(const char *nom)
{
    std::string s = SenseExtensio(nom);
    const size_t sep = s.find_last_of("\\/:");
    return sep == std::string::npos ? s : s.substr(sep + 1);
}

} // namespace

namespace {

// Sets a heap text of a band.
bool PosaText(char **camp, const char *valor)
{
    char *nou = strdup(valor);
    if (!nou) {
        MostraMissatgeErrorId(264);
        return false;
    }
    free(*camp);
    *camp = nou;
    return true;
}

// Appends " [what]" to every description the band has, when it fits.
void AfegeixEtiqueta(DESCRIPCIO_BANDA &b, const std::string &etiqueta)
{
    for (auto &d : b.descripcio) {
        if (!d[0] && &d != &b.descripcio[0]) continue;
        const std::string nou = std::string(d) + " [" + etiqueta + "]";
        if (nou.size() < MIDA_DESCRIPCIO_BANDA) CopiaCadenaAcotada(d, nou.c_str(), MIDA_DESCRIPCIO_BANDA);
    }
}

// The input's documentation made into the output's (one band of the picture, or three band files).
// cami: the outputs' absolute paths. 0, or 1 after a message.
int AdaptaMetadadesEntrada(METADADES_CAPA *md, const char *nom_jpeg, bool color, bool tres, bool gris,
                           char (*cami)[kCamiConversioJpegRaster])
{
    BD_GENERICA *bd = md->taula.TipusBD == BD_BANDES ? static_cast<BD_GENERICA *>(md->taula.descriptor) : nullptr;
    const int32_t i0 = bd ? DonaBandaDeFitxer(bd, nom_jpeg, 0) : -1;
    if (i0 < 0) {
        MostraMissatgeError(FormataText("%s\n%s", FormataMissatge(473).c_str(), FormataMissatge(494).c_str()).c_str());
        return 1;
    }
    int32_t i1 = i0, i2 = i0;
    if (color) {
        i1 = DonaBandaDeFitxer(bd, nom_jpeg, 1);
        i2 = DonaBandaDeFitxer(bd, nom_jpeg, 2);
        if (i1 < 0) i1 = i0;
        if (i2 < 0) i2 = i0;
    }
    if (!tres) {
        DESCRIPCIO_BANDA &b = bd->banda[i0];
        if (i1 != i0 || i2 != i0) {
            for (int l = 0; l < 4; l++) {
                const char *d0 = b.descripcio[l], *d1 = bd->banda[i1].descripcio[l], *d2 = bd->banda[i2].descripcio[l];
                if (l > 0 && !d0[0] && !d1[0] && !d2[0]) continue;
                std::string nou;
                if (d0[0] && d1[0] && d2[0]) nou = FormataText("%s, %s, %s", d0, d1, d2);
                if (nou.empty() || nou.size() >= MIDA_DESCRIPCIO_BANDA) nou = FormataMissatge(425);
                CopiaCadenaAcotada(b.descripcio[l], nou.c_str(), MIDA_DESCRIPCIO_BANDA);
            }
        }
        AfegeixEtiqueta(b, FormataMissatge(gris ? 1153 : 1003));
        if (!PosaText(&b.NomFitxer, cami[0])) return 1;
        b.canal = 0;
        if (RestringeixBandesAUnFitxer(md, nullptr, uint32_t(i0))) return 1;
        bd = static_cast<BD_GENERICA *>(md->taula.descriptor);
        bd->banda[0].unitats[0] = 0;
        return 0;
    }
    // Three band files: the three bands (copies of one band when the documentation has one) in order.
    const bool una = bd->nBandes == 1;
    const int32_t origen[3] = {i0, i1, i2};
    DESCRIPCIO_BANDA *noves = CreaBandes(3);
    if (!noves) return 1;
    for (int k = 0; k < 3; k++)
        if (CopiaBanda(&noves[k], &bd->banda[origen[k]])) {
            for (int j = 0; j < 3; j++) AlliberaContingutBanda(&noves[j]);
            free(noves);
            return 1;
        }
    for (uint32_t i = 0; i < bd->nBandes; i++) AlliberaContingutBanda(&bd->banda[i]);
    free(bd->banda);
    bd->banda = noves;
    bd->nBandes = 3;
    const char *claus[3] = {"R", "G", "B"};
    for (int k = 0; k < 3; k++) {
        DESCRIPCIO_BANDA &b = noves[k];
        if (una) {
            CopiaCadenaAcotada(b.descripcio[0], FormataMissatge(1232 + unsigned(k)).c_str(), MIDA_DESCRIPCIO_BANDA);
            for (int l = 1; l < 4; l++) b.descripcio[l][0] = 0;
        }
        if (!PosaText(&b.NomFitxer, cami[k])) return 1;
        b.canal = 0;
    }
    // Copies of one band share its name: the REL keys bands by name.
    if (origen[1] == origen[0] || origen[2] == origen[0] || origen[1] == origen[2])
        for (int k = 0; k < 3; k++)
            if (!PosaText(&noves[k].nom, claus[k]) || !PosaText(&noves[k].descriptor, claus[k])) return 1;
    return 0;
}

} // namespace

namespace {

// Everything one conversion holds between its steps; the documentation is freed on every way out, the
// outputs' temporaries removed unless they took their names.
struct ConversioJPEGRaster {
    const char *nom_jpeg = nullptr, *nom_sortida = nullptr, *segon = nullptr;
    int32_t n_colors = 0, numerador = 0, denominador = 0;
    uint32_t flags = 0;
    bool tres = false, paleta_existent = false, amb_paleta = false, gris = false, md_entrada = false;
    int n_sortides = 1;
    const char *noms[3] = {nullptr, nullptr, nullptr};
    char cami[3][kCamiConversioJpegRaster] = {};
    METADADES_CAPA *md = nullptr;
    // The band files and the REL take their names as one.
    std::unique_ptr<EscripturaConjunta> escriptura;
    FitxerSortida sortides[3];
    std::vector<uint8_t> fila, plans;
    int32_t columnes = 0, files = 0, amplada_imatge = 0, alcada_imatge = 0;
    uint32_t n_paleta = 0;
    uint8_t paleta[3][256] = {};
    ~ConversioJPEGRaster()
    {
        if (md) AlliberaMetadades(md);
    }
};

// What the band files hold: three band files, or one band with a palette (a new one, or an existing one
// whose colours quantise) or grey. 0, or 1 after a message.
int TriaBandesJPEGRaster(ConversioJPEGRaster &c, const char *tercer)
{
    const TIPUS_IMATGE tipus_segon = c.segon ? DonaTipusImatge(c.segon) : IMATGE_ALTRE;
    c.tres = tipus_segon == IMATGE_IMG;
    c.paleta_existent = (c.flags & JPEG_RASTER_PALETA_EXISTENT) && c.segon && !c.tres;
    if (c.segon && !c.tres) {
        const char *punt = strrchr(c.segon, '.');
        const std::string ext_paleta = punt ? punt + 1 : "";
        if (!IgualsSenseMajuscules(ext_paleta.c_str(), "p25") && !IgualsSenseMajuscules(ext_paleta.c_str(), "dbf")) {
            MostraMissatgeError(FormataText("%s %s", FormataMissatge(8042, "4").c_str(),
                                            FormataMissatge(49, ext_paleta.c_str()).c_str())
                                    .c_str());
            return 1;
        }
        // The colour-map reader takes no table by name; the colours of an existing palette are those of the
        // picture's own colour decoding, which a grey output would drop.
        if (c.paleta_existent && (!IgualsSenseMajuscules(ext_paleta.c_str(), "p25") || (c.flags & JPEG_RASTER_GRIS))) {
            MostraMissatgeErrorId(508);
            return 1;
        }
    }
    if (c.tres && !tercer) {
        MostraMissatgeErrorId(8012);
        return 1;
    }
    c.amb_paleta = c.segon && !c.tres;
    c.gris = !c.tres && (!c.amb_paleta || (c.flags & JPEG_RASTER_GRIS));
    c.n_sortides = c.tres ? 3 : 1;
    return 0;
}

// The outputs' absolute paths, and the input's own documentation, when it has one, made into the output's.
int PreparaMetadadesJPEGRaster(ConversioJPEGRaster &c)
{
    const std::string rel_entrada = DonaNomFitxerREL(c.nom_jpeg, nullptr, 0);
    c.md_entrada = !rel_entrada.empty() && AccesFitxer(rel_entrada.c_str(), 0) == 0;
    int32_t components_entrada = 0;
    if (c.md_entrada && DonaInfoImatgeJPEG(c.nom_jpeg, nullptr, nullptr, &components_entrada, nullptr, nullptr))
        return 1;
    for (int i = 0; i < c.n_sortides; i++)
        if (!DonaCamiAbsolut(c.cami[i], c.noms[i])) {
            MostraMissatgeErrorId(51, c.noms[i]);
            return 1;
        }
    if (c.md_entrada) {
        if (LlegeixMetadades(c.nom_jpeg, &c.md, nullptr, 0) & MD_ERROR) return 1;
        if (!c.md || AdaptaMetadadesEntrada(c.md, c.nom_jpeg, components_entrada == 3, c.tres, c.gris, c.cami)) return 1;
    }
    return 0;
}

// One row of output i, at its offset for the row index.
bool EscriuFilaJPEGRaster(ConversioJPEGRaster &c, int i, const uint8_t *valors)
{
    assert(i >= 0 && i < c.n_sortides && c.sortides[i].f);
    const int64_t posicio = _ftelli64(c.sortides[i].f);
    if (posicio < 0 || posicio > INT32_MAX) {
        MostraMissatgeErrorId(8962, c.sortides[i].Nom().c_str());
        return false;
    }
    c.sortides[i].desplacaments.push_back(int32_t(posicio));
    return EscriuFilaIMG(c.sortides[i].f, valors, 0, c.columnes, kRLEByte, uint32_t(c.columnes), 1) == 0;
}

bool ReservaJPEGRaster(std::vector<uint8_t> &v, size_t n)
{
    try {
        v.resize(n);
    } catch (const std::bad_alloc &) {
        MostraMissatgeErrorId(264);
        return false;
    }
    return true;
}

bool ObreSortidesJPEGRaster(ConversioJPEGRaster &c)
{
    for (int i = 0; i < c.n_sortides; i++)
        if (!c.sortides[i].Obre(c.noms[i])) return false;
    return true;
}

// Strips are read through the reader, at full size, as the planes it gives: grey to one band or three,
// colour to three. Colour quantisation and grey conversion belong to the library's own decoding, which the
// strips do not go through.
int LlegeixFrangesJPEGRaster(ConversioJPEGRaster &c, FILE *entrada)
{
    LECTOR_JPEG *lector = ObreLecturaJPEG(entrada, c.nom_jpeg);
    if (!lector) return 1;
    struct TancaLector {
        LECTOR_JPEG *l;
        ~TancaLector() { TancaLecturaJPEG(l); }
    } tanca_lector{lector};
    const int32_t components = DonaComponentsLectorJPEG(lector);
    if (c.amb_paleta || (c.gris && c.n_colors > 0 && c.n_colors < 256) || (!c.tres && components != 1)) {
        MostraMissatgeErrorId(508);
        return 1;
    }
    c.columnes = c.amplada_imatge = DonaAmpladaLectorJPEG(lector);
    c.files = c.alcada_imatge = DonaNFilesLectorJPEG(lector);
    if (!ReservaJPEGRaster(c.plans, size_t(c.columnes) * 3)) return 1;
    if (!ObreSortidesJPEGRaster(c)) return 1;
    unsigned char *p[3] = {c.plans.data(), c.plans.data() + c.columnes, c.plans.data() + 2 * size_t(c.columnes)};
    for (int32_t y = 0; y < c.files; y++) {
        if (LlegeixFilaJPEG(lector, p, y)) return 1;
        for (int i = 0; i < c.n_sortides; i++)
            if (!EscriuFilaJPEGRaster(c, i, p[components == 1 ? 0 : i])) return 1;
    }
    return 0;
}

// Where the library's decoding goes, once started: its row, the palette its quantiser chose, the band files
// and the planes a row is split into. 0 done, 1 after a message.
int ConstrueixDestiRasterIMG(ConversioJPEGRaster &c, jpeg_decompress_struct *d, int components)
{
    if (!ReservaJPEGRaster(c.fila, size_t(c.columnes) * size_t(components))) return 1;
    if (d->quantize_colors && c.amb_paleta) {
        c.n_paleta = uint32_t(d->actual_number_of_colors);
        for (uint32_t i = 0; i < c.n_paleta && i < 256; i++)
            for (int k = 0; k < 3; k++) c.paleta[k][i] = d->colormap[c.gris ? 0 : k][i];
    }
    if (!ObreSortidesJPEGRaster(c)) return 1;
    if (!ReservaJPEGRaster(c.plans, size_t(c.columnes) * 3)) {
        jpeg_abort_decompress(d);
        return 1;
    }
    return 0;
}

// The library's own decoding: grey or colour, quantised to a palette (new or existing) where asked, scaled.
// The state lives in the caller's frame, so the library's jump back on an error leaves it readable.
int DescomprimeixJPEGRaster(ConversioJPEGRaster &c, FILE *entrada)
{
    Descompressio x;
    jpeg_decompress_struct *d = &x.d;
    d->err = IniciaErrorJPEG(&x.err, c.nom_jpeg);
    FILE *volatile fitxer_paleta = nullptr;
    struct TancaPaleta {
        FILE *volatile *f;
        ~TancaPaleta()
        {
            if (*f) fclose(*f);
        }
    } tanca_paleta{&fitxer_paleta};
    if (setjmp(x.err.salt)) return 1; // the library's message, with the file's name, is shown
    jpeg_create_decompress(d);
    x.creada = true;
    jpeg_stdio_src(d, entrada);
    jpeg_read_header(d, TRUE);
    d->out_color_space = c.gris ? JCS_GRAYSCALE : JCS_RGB;
    // 256 grey levels are the decoded levels themselves: the library's quantiser would move each down by
    // one (its top level takes in two inputs).
    if (c.amb_paleta || (c.gris && c.n_colors > 0 && c.n_colors < 256)) {
        d->quantize_colors = TRUE;
        d->desired_number_of_colors = c.n_colors > 0 ? (c.n_colors > 256 ? 256 : c.n_colors) : 256;
    }
    if (c.paleta_existent) {
        // The palette's colours are the quantiser's map; the file stays as it is.
        fitxer_paleta = ObreFitxer(c.segon, "rb");
        if (!fitxer_paleta) {
            MostraMissatgeErrorId(3, c.segon);
            return 1;
        }
        read_color_map_qx(d, fitxer_paleta, nullptr);
    }
    d->two_pass_quantize = (c.flags & JPEG_RASTER_UNA_PASSADA) ? FALSE : TRUE;
    d->dither_mode = JDITHER_NONE;
    d->do_fancy_upsampling = (c.flags & JPEG_RASTER_SENSE_SUAVITZAT) ? FALSE : TRUE;
    if (c.numerador > 0 && c.denominador > 0) {
        d->scale_num = unsigned(c.numerador);
        d->scale_denom = unsigned(c.denominador);
    }
    jpeg_start_decompress(d);
    c.columnes = int32_t(d->output_width);
    c.files = int32_t(d->output_height);
    const int components = d->quantize_colors ? 1 : d->output_components;
    if (ConstrueixDestiRasterIMG(c, d, components)) return 1;
    assert(components == 1 || (components == 3 && !c.gris));
    // The loop's pointers and counts held apart from the record, which its byte stores could change.
    uint8_t *const fila = c.fila.data(), *const plans = c.plans.data();
    const int32_t columnes = c.columnes, files = c.files;
    const int n_sortides = c.n_sortides;
    const bool tres = c.tres;
    JSAMPROW fila_lib = fila;
    for (int32_t y = 0; y < files; y++) {
        jpeg_read_scanlines(d, &fila_lib, 1);
        for (int i = 0; i < n_sortides; i++) {
            const uint8_t *valors = fila;
            if (tres) {
                uint8_t *p = plans + size_t(i) * size_t(columnes);
                for (int32_t k = 0; k < columnes; k++)
                    p[k] = components == 1 ? fila[size_t(k)] : fila[3 * size_t(k) + size_t(i)];
                valors = p;
            }
            if (!EscriuFilaJPEGRaster(c, i, valors)) {
                jpeg_abort_decompress(d);
                return 1;
            }
        }
    }
    jpeg_finish_decompress(d);
    c.amplada_imatge = int32_t(d->image_width);
    c.alcada_imatge = int32_t(d->image_height);
    return 0;
}

// The palette of the decoding (the quantiser's colours) into the palette file named by the second name. 0
// done, 1 after a message.
int EscriuPaletaDesti(const ConversioJPEGRaster &c)
{
    PALETA p{};
    p.n_colors = c.n_paleta;
    if (ReservaPaleta(&p, PALETA_VALORS)) return 1;
    for (uint32_t i = 0; i < c.n_paleta; i++) {
        p.valors[i] = i;
        p.r[i] = c.paleta[0][i];
        p.g[i] = c.paleta[1][i];
        p.b[i] = c.paleta[2][i];
    }
    const int r = EscriuPaleta(c.segon, &p, PALETA_VALORS);
    AlliberaPaleta(&p, PALETA_VALORS);
    return r ? 1 : 0;
}

// The outputs end with their row index (packed rows carry one, also when they come from strips), the
// palette file is written unless it was the one given, and the outputs take their names.
int DesaSortidesJPEGRaster(ConversioJPEGRaster &c)
{
    for (int i = 0; i < c.n_sortides; i++) {
        c.sortides[i].desplacaments.push_back(int32_t(_ftelli64(c.sortides[i].f)));
        if (DesaIndexFilesIMG(0, c.sortides[i].f, nullptr, c.files, 1, c.sortides[i].desplacaments.data())) return 1;
    }
    if (c.amb_paleta && !c.paleta_existent && EscriuPaletaDesti(c)) return 1;
    c.escriptura = std::make_unique<EscripturaConjunta>(c.cami[0]);
    for (int i = 0; i < c.n_sortides; i++)
        if (c.sortides[i].Lliura(c.escriptura.get())) return 1;
    return 0;
}

// The documentation: the input's, or unit cells of the picture (larger by the scale) placed by the input's
// world file when it has one.
int CompletaMetadadesJPEGRaster(ConversioJPEGRaster &c)
{
    if (!c.md) {
        c.md = CreaMetadadesRaster(2, nullptr, FormataMissatge(1064).c_str(), uint32_t(c.n_sortides), c.cami[0],
                                   c.columnes, c.files, 1, kRLEByte, nullptr);
        if (!c.md) return 1;
        BD_GENERICA *bd = static_cast<BD_GENERICA *>(c.md->taula.descriptor);
        const char *descriptors[3] = {c.tres ? "R" : "1", "G", "B"};
        for (int i = 0; i < c.n_sortides; i++) {
            DESCRIPCIO_BANDA &b = bd->banda[i];
            if (!PosaText(&b.NomFitxer, c.cami[i]) || !PosaText(&b.nom, descriptors[i]) ||
                !PosaText(&b.descriptor, descriptors[i]))
                return 1;
            b.canal = 0;
        }
        CopiaCadenaAcotada(c.md->identificacio.DatasetTitle[0], NomDeFitxer(c.nom_jpeg).c_str(),
                           sizeof c.md->identificacio.DatasetTitle[0]);
    }
    BD_GENERICA *bd = static_cast<BD_GENERICA *>(c.md->taula.descriptor);
    assert(bd->nBandes >= uint32_t(c.n_sortides));
    for (int i = 0; i < c.n_sortides; i++) {
        DESCRIPCIO_BANDA &b = bd->banda[i];
        b.columnes = c.columnes;
        b.files = c.files;
        DonaTipusDada(&b.TipusDada, kRLEByte);
        b.BytesPerFila = uint32_t(c.columnes);
        b.estadistics.Minim = 0;
        b.estadistics.Maxim = c.amb_paleta ? double(c.n_paleta) - 1 : 255;
    }
    DESCRIPCIO_BANDA &b0 = bd->banda[0];
    if (!c.md_entrada) {
        b0.DescEspacial.env = {0, double(c.amplada_imatge), 0, double(c.alcada_imatge)};
        ENVOLUPANT &e = b0.DescEspacial.env;
        int geografiques = 0;
        if (LlegeixFitxerGeoreferencia(c.nom_jpeg, c.amplada_imatge, c.alcada_imatge, &e.MinX, &e.MaxX, &e.MinY,
                                       &e.MaxY, nullptr, nullptr, &geografiques))
            AssignaSRHPerDefecte(c.md, geografiques);
        b0.AmpladaCella = (e.MaxX - e.MinX) / c.columnes;
        b0.AlcadaCella = (e.MaxY - e.MinY) / c.files;
    } else if (c.columnes != c.amplada_imatge || c.files != c.alcada_imatge) {
        b0.AmpladaCella *= double(c.amplada_imatge) / c.columnes;
        b0.AlcadaCella *= double(c.alcada_imatge) / c.files;
    }
    for (int i = 1; i < c.n_sortides; i++) {
        bd->banda[i].AmpladaCella = b0.AmpladaCella;
        bd->banda[i].AlcadaCella = b0.AlcadaCella;
        bd->banda[i].DescEspacial.env = b0.DescEspacial.env;
    }
    ActualitzaMetadadesGlobalsDeBandes(c.md);
    if (!(c.flags & JPEG_RASTER_SENSE_LLINATGE) &&
        AfegeixProcesActualLlinatge(&c.md->llinatge, nullptr, nullptr, nullptr, nullptr, c.nom_sortida))
        return 1;
    return 0;
}

// The REL written anew (an older one says nothing of these bands: sections it holds must not survive), with
// the palette of a single band relative to the REL's folder; none for a grey band.
int EscriuRELJPEGRaster(ConversioJPEGRaster &c)
{
    const std::string rel_final = DonaNomFitxerREL(c.nom_sortida, nullptr, 0);
    std::string fallat;
    if (rel_final.empty()) {
        if (c.escriptura->Substitueix(&fallat) != 0) return MostraMissatgeErrorId(51, fallat.c_str()), 1;
        return EscriuMetadades(c.nom_sortida, c.md, 0) ? 1 : 0;
    }
    // Written beside, anew, and put in place with the bands.
    std::string rel;
    if (!c.escriptura->NomTreball(rel_final.c_str(), false, &rel)) return MostraMissatgeErrorId(51, rel_final.c_str()), 1;
    c.escriptura->Substituira(rel_final.c_str(), rel.c_str());
    auto posa = [&]() {
        if (c.escriptura->Substitueix(&fallat) != 0) return MostraMissatgeErrorId(51, fallat.c_str()), 1;
        return 0;
    };
    if (EscriuMetadades(rel.c_str(), c.md, 0)) return 1;
    if (c.tres) return posa();
    std::string valor;
    if (c.amb_paleta) {
        char relatiu[kCamiConversioJpegRaster], carpeta[kCamiConversioJpegRaster];
        CopiaCadenaAcotada(relatiu, c.segon, sizeof relatiu);
        CopiaCadenaAcotada(carpeta, DonaDirectoriFitxer(rel.c_str()), sizeof carpeta);
        DonaCamiRelatiu(carpeta, relatiu);
        valor = relatiu;
    }
    if (!EscriuCadenaINI("COLOR_TEXT", "Color_Paleta", valor.c_str(), rel.c_str()) ||
        EscriuCadenaINI(nullptr, nullptr, nullptr, rel.c_str())) {
        MostraMissatgeErrorId(40, rel.c_str());
        return 1;
    }
    return posa();
}

} // namespace

int ConverteixJPEGARaster(const char *nom_jpeg, const char *nom_sortida, const char *segon, const char *tercer,
                          int32_t n_colors, int32_t numerador, int32_t denominador, uint32_t flags)
{
    if (!nom_jpeg || !nom_sortida) return 1;
    const TIPUS_IMATGE tipus_sortida = DonaTipusImatge(nom_sortida);
    // A BMP and a GIF are the picture's own conversions.
    if (tipus_sortida == IMATGE_BMP) return ConverteixImatgeABMP(nom_sortida, nom_jpeg, nullptr);
    if (tipus_sortida == IMATGE_GIF) {
        const char *noms[1] = {nom_jpeg};
        return ConverteixRasterImatge(nom_sortida, -1, -1, noms, nullptr, nullptr, nullptr, 1, 75, nullptr);
    }
    if (tipus_sortida != IMATGE_IMG) {
        MostraMissatgeError(FormataText("%s (%s)", FormataMissatge(11).c_str(), nom_sortida).c_str());
        return 1;
    }
    ConversioJPEGRaster c;
    c.nom_jpeg = nom_jpeg;
    c.nom_sortida = nom_sortida;
    c.segon = segon;
    c.n_colors = n_colors;
    c.numerador = numerador;
    c.denominador = denominador;
    c.flags = flags;
    c.noms[0] = nom_sortida;
    c.noms[1] = segon;
    c.noms[2] = tercer;
    if (TriaBandesJPEGRaster(c, tercer)) return 1;

    FILE *entrada = ObreFitxer(nom_jpeg, "rb");
    if (!entrada) {
        MostraMissatgeErrorId(3, nom_jpeg);
        return 1;
    }
    struct TancaEntrada {
        FILE *f;
        ~TancaEntrada() { fclose(f); }
    } tanca_entrada{entrada};
    // A file written in strips ends with the row index of their offsets.
    int32_t files_index = 0, grup_index = 0;
    const bool franges = CercaIndexFilesIMG(0, entrada, nullptr, 0, &files_index, &grup_index) != 0;
    if (_fseeki64(entrada, 0, SEEK_SET)) {
        MostraMissatgeErrorId(3, nom_jpeg);
        return 1;
    }
    if (PreparaMetadadesJPEGRaster(c)) return 1;
    if (franges ? LlegeixFrangesJPEGRaster(c, entrada) : DescomprimeixJPEGRaster(c, entrada)) return 1;
    if (DesaSortidesJPEGRaster(c) || CompletaMetadadesJPEGRaster(c) || EscriuRELJPEGRaster(c)) return 1;
    return 0;
}
