// JPEG files to rasters, BMP and GIF: see conversio_jpeg_raster.h.
#include "raster/conversio_jpeg_raster.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// One output file, written beside its name.
struct FitxerSortida {
    std::string nom;
    FILE *f = nullptr;
    char temporal[kCamiConversioJpegRaster + 32] = {};
    std::vector<int32_t> desplacaments;
    ~FitxerSortida()
    {
        if (f) fclose(f);
        if (temporal[0]) EsborraFitxer(temporal);
    }
    bool Obre(const char *n)
    {
        nom = n;
        f = ObreFitxerAlCostat(n, temporal, sizeof temporal);
        if (!f) {
            temporal[0] = 0;
            MostraMissatgeErrorId(51, n);
        }
        return f != nullptr;
    }
    int Desa()
    {
        const bool tancat = fclose(f) == 0;
        f = nullptr;
        if (!tancat || SubstitueixFitxer(nom.c_str(), temporal)) {
            if (tancat) temporal[0] = 0;
            MostraMissatgeErrorId(51, nom.c_str());
            return 1;
        }
        temporal[0] = 0;
        return 0;
    }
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
    // What the band files hold.
    const TIPUS_IMATGE tipus_segon = segon ? DonaTipusImatge(segon) : IMATGE_ALTRE;
    const bool tres = tipus_segon == IMATGE_IMG;
    const bool paleta_existent = (flags & JPEG_RASTER_PALETA_EXISTENT) && segon && !tres;
    std::string ext_paleta;
    if (segon && !tres) {
        const char *punt = strrchr(segon, '.');
        ext_paleta = punt ? punt + 1 : "";
        if (!IgualsSenseMajuscules(ext_paleta.c_str(), "p25") && !IgualsSenseMajuscules(ext_paleta.c_str(), "dbf")) {
            MostraMissatgeError(FormataText("%s %s", FormataMissatge(8042, "4").c_str(),
                                            FormataMissatge(49, ext_paleta.c_str()).c_str())
                                    .c_str());
            return 1;
        }
        // The colour-map reader takes no table by name; the colours of an existing palette are those of the
        // picture's own colour decoding, which a grey output would drop.
        if (paleta_existent && (!IgualsSenseMajuscules(ext_paleta.c_str(), "p25") || (flags & JPEG_RASTER_GRIS))) {
            MostraMissatgeErrorId(508);
            return 1;
        }
    }
    if (tres && !tercer) {
        MostraMissatgeErrorId(8012);
        return 1;
    }
    // volatile: these live across the library's jump back on an error.
    const volatile bool amb_paleta = segon && !tres;
    const volatile bool gris = !tres && (!amb_paleta || (flags & JPEG_RASTER_GRIS));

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

    // The input's own documentation, when it has one, becomes the output's.
    METADADES_CAPA *md = nullptr;
    struct Allibera {
        METADADES_CAPA **md;
        ~Allibera()
        {
            if (*md) AlliberaMetadades(*md);
        }
    } allibera{&md};
    const std::string rel_entrada = DonaNomFitxerREL(nom_jpeg, nullptr, 0);
    // volatile: read again after the decoder's error jump.
    const volatile bool md_entrada = !rel_entrada.empty() && AccesFitxer(rel_entrada.c_str(), 0) == 0;
    int32_t components_entrada = 0;
    if (md_entrada && DonaInfoImatgeJPEG(nom_jpeg, nullptr, nullptr, &components_entrada, nullptr, nullptr)) return 1;
    const char *noms[3] = {nom_sortida, segon, tercer};
    const volatile int n_sortides = tres ? 3 : 1;
    char cami[3][kCamiConversioJpegRaster];
    for (int i = 0; i < n_sortides; i++)
        if (!DonaCamiAbsolut(cami[i], noms[i])) {
            MostraMissatgeErrorId(51, noms[i]);
            return 1;
        }
    if (md_entrada) {
        if (LlegeixMetadades(nom_jpeg, &md, nullptr, 0) & MD_ERROR) return 1;
        if (!md || AdaptaMetadadesEntrada(md, nom_jpeg, components_entrada == 3, tres, gris, cami)) return 1;
    }

    FitxerSortida sortides[3];
    std::vector<uint8_t> fila, plans;
    int32_t columnes = 0, files = 0, amplada_imatge = 0, alcada_imatge = 0;
    volatile uint32_t n_paleta = 0;
    uint8_t paleta[3][256] = {};
    // One row of an output, at its offset for the row index.
    const auto EscriuFila = [&](int i, const uint8_t *valors) {
        const int64_t posicio = _ftelli64(sortides[i].f);
        if (posicio < 0 || posicio > INT32_MAX) {
            MostraMissatgeErrorId(8962, sortides[i].nom.c_str());
            return false;
        }
        sortides[i].desplacaments.push_back(int32_t(posicio));
        return EscriuFilaIMG(sortides[i].f, valors, 0, columnes, kRLEByte, uint32_t(columnes), 1) == 0;
    };
    const auto Reserva = [&](std::vector<uint8_t> &v, size_t n) {
        try {
            v.resize(n);
        } catch (const std::bad_alloc &) {
            MostraMissatgeErrorId(264);
            return false;
        }
        return true;
    };

    if (franges) {
        // Strips are read through the reader, at full size, as the planes it gives: grey to one band or
        // three, colour to three. Colour quantisation and grey conversion belong to the library's own
        // decoding, which the strips do not go through.
        LECTOR_JPEG *lector = ObreLecturaJPEG(entrada, nom_jpeg);
        if (!lector) return 1;
        struct TancaLector {
            LECTOR_JPEG *l;
            ~TancaLector() { TancaLecturaJPEG(l); }
        } tanca_lector{lector};
        const int32_t components = DonaComponentsLectorJPEG(lector);
        if (amb_paleta || (gris && n_colors > 0 && n_colors < 256) || (!tres && components != 1)) {
            MostraMissatgeErrorId(508);
            return 1;
        }
        columnes = amplada_imatge = DonaAmpladaLectorJPEG(lector);
        files = alcada_imatge = DonaNFilesLectorJPEG(lector);
        if (!Reserva(plans, size_t(columnes) * 3)) return 1;
        for (int i = 0; i < n_sortides; i++)
            if (!sortides[i].Obre(noms[i])) return 1;
        unsigned char *p[3] = {plans.data(), plans.data() + columnes, plans.data() + 2 * size_t(columnes)};
        for (int32_t y = 0; y < files; y++) {
            if (LlegeixFilaJPEG(lector, p, y)) return 1;
            for (int i = 0; i < n_sortides; i++)
                if (!EscriuFila(i, p[components == 1 ? 0 : i])) return 1;
        }
    } else {
        Descompressio x;
        jpeg_decompress_struct *d = &x.d;
        d->err = IniciaErrorJPEG(&x.err, nom_jpeg);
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
        d->out_color_space = gris ? JCS_GRAYSCALE : JCS_RGB;
        // 256 grey levels are the decoded levels themselves: the library's quantiser would move each down by
        // one (its top level takes in two inputs).
        if (amb_paleta || (gris && n_colors > 0 && n_colors < 256)) {
            d->quantize_colors = TRUE;
            d->desired_number_of_colors = n_colors > 0 ? (n_colors > 256 ? 256 : n_colors) : 256;
        }
        if (paleta_existent) {
            // The palette's colours are the quantiser's map; the file stays as it is.
            fitxer_paleta = ObreFitxer(segon, "rb");
            if (!fitxer_paleta) {
                MostraMissatgeErrorId(3, segon);
                return 1;
            }
            read_color_map_qx(d, fitxer_paleta, nullptr);
        }
        d->two_pass_quantize = (flags & JPEG_RASTER_UNA_PASSADA) ? FALSE : TRUE;
        d->dither_mode = JDITHER_NONE;
        d->do_fancy_upsampling = (flags & JPEG_RASTER_SENSE_SUAVITZAT) ? FALSE : TRUE;
        if (numerador > 0 && denominador > 0) {
            d->scale_num = unsigned(numerador);
            d->scale_denom = unsigned(denominador);
        }
        jpeg_start_decompress(d);
        columnes = int32_t(d->output_width);
        files = int32_t(d->output_height);
        const int components = d->quantize_colors ? 1 : d->output_components;
        if (!Reserva(fila, size_t(columnes) * size_t(components))) return 1;
        if (d->quantize_colors && amb_paleta) {
            n_paleta = uint32_t(d->actual_number_of_colors);
            for (uint32_t i = 0; i < n_paleta && i < 256; i++)
                for (int c = 0; c < 3; c++) paleta[c][i] = d->colormap[gris ? 0 : c][i];
        }
        for (int i = 0; i < n_sortides; i++)
            if (!sortides[i].Obre(noms[i])) return 1;
        if (!Reserva(plans, size_t(columnes) * 3)) {
            jpeg_abort_decompress(d);
            return 1;
        }
        JSAMPROW fila_lib = fila.data();
        for (int32_t y = 0; y < files; y++) {
            jpeg_read_scanlines(d, &fila_lib, 1);
            for (int i = 0; i < n_sortides; i++) {
                const uint8_t *valors = fila.data();
                if (tres) {
                    uint8_t *p = plans.data() + size_t(i) * size_t(columnes);
                    for (int32_t c = 0; c < columnes; c++)
                        p[c] = components == 1 ? fila[size_t(c)] : fila[3 * size_t(c) + size_t(i)];
                    valors = p;
                }
                if (!EscriuFila(i, valors)) {
                    jpeg_abort_decompress(d);
                    return 1;
                }
            }
        }
        jpeg_finish_decompress(d);
        amplada_imatge = int32_t(d->image_width);
        alcada_imatge = int32_t(d->image_height);
    }
    // Packed rows carry their row index, also when they come from strips.
    for (int i = 0; i < n_sortides; i++) {
        sortides[i].desplacaments.push_back(int32_t(_ftelli64(sortides[i].f)));
        if (DesaIndexFilesIMG(0, sortides[i].f, nullptr, files, 1, sortides[i].desplacaments.data())) return 1;
    }

    // The palette file, unless it was the one given.
    if (amb_paleta && !paleta_existent) {
        PALETA p{};
        p.n_colors = n_paleta;
        if (ReservaPaleta(&p, PALETA_VALORS)) return 1;
        for (uint32_t i = 0; i < n_paleta; i++) {
            p.valors[i] = i;
            p.r[i] = paleta[0][i];
            p.g[i] = paleta[1][i];
            p.b[i] = paleta[2][i];
        }
        const int r = EscriuPaleta(segon, &p, PALETA_VALORS);
        AlliberaPaleta(&p, PALETA_VALORS);
        if (r) return 1;
    }
    for (int i = 0; i < n_sortides; i++)
        if (sortides[i].Desa()) return 1;

    // The documentation: the input's, or unit cells of the picture (larger by the scale) placed by the
    // input's world file when it has one.
    if (!md) {
        md = CreaMetadadesRaster(2, nullptr, FormataMissatge(1064).c_str(), uint32_t(n_sortides), cami[0], columnes,
                                 files, 1, kRLEByte, nullptr);
        if (!md) return 1;
        BD_GENERICA *bd = static_cast<BD_GENERICA *>(md->taula.descriptor);
        const char *descriptors[3] = {tres ? "R" : "1", "G", "B"};
        for (int i = 0; i < n_sortides; i++) {
            DESCRIPCIO_BANDA &b = bd->banda[i];
            if (!PosaText(&b.NomFitxer, cami[i]) || !PosaText(&b.nom, descriptors[i]) ||
                !PosaText(&b.descriptor, descriptors[i]))
                return 1;
            b.canal = 0;
        }
        CopiaCadenaAcotada(md->identificacio.DatasetTitle[0], NomDeFitxer(nom_jpeg).c_str(),
                           sizeof md->identificacio.DatasetTitle[0]);
    }
    BD_GENERICA *bd = static_cast<BD_GENERICA *>(md->taula.descriptor);
    for (int i = 0; i < n_sortides; i++) {
        DESCRIPCIO_BANDA &b = bd->banda[i];
        b.columnes = columnes;
        b.files = files;
        DonaTipusDada(&b.TipusDada, kRLEByte);
        b.BytesPerFila = uint32_t(columnes);
        b.estadistics.Minim = 0;
        b.estadistics.Maxim = amb_paleta ? double(n_paleta) - 1 : 255;
    }
    DESCRIPCIO_BANDA &b0 = bd->banda[0];
    if (!md_entrada) {
        b0.DescEspacial.env = {0, double(amplada_imatge), 0, double(alcada_imatge)};
        ENVOLUPANT &e = b0.DescEspacial.env;
        int geografiques = 0;
        if (LlegeixFitxerGeoreferencia(nom_jpeg, amplada_imatge, alcada_imatge, &e.MinX, &e.MaxX, &e.MinY, &e.MaxY,
                                       nullptr, nullptr, &geografiques))
            AssignaSRHPerDefecte(md, geografiques);
        b0.AmpladaCella = (e.MaxX - e.MinX) / columnes;
        b0.AlcadaCella = (e.MaxY - e.MinY) / files;
    } else if (columnes != amplada_imatge || files != alcada_imatge) {
        b0.AmpladaCella *= double(amplada_imatge) / columnes;
        b0.AlcadaCella *= double(alcada_imatge) / files;
    }
    for (int i = 1; i < n_sortides; i++) {
        bd->banda[i].AmpladaCella = b0.AmpladaCella;
        bd->banda[i].AlcadaCella = b0.AlcadaCella;
        bd->banda[i].DescEspacial.env = b0.DescEspacial.env;
    }
    ActualitzaMetadadesGlobalsDeBandes(md);
    if (!(flags & JPEG_RASTER_SENSE_LLINATGE) &&
        AfegeixProcesActualLlinatge(&md->llinatge, nullptr, nullptr, nullptr, nullptr, nom_sortida))
        return 1;
    const std::string rel = DonaNomFitxerREL(nom_sortida, nullptr, 0);
    // An older REL of the output says nothing of these bands: sections it holds must not survive.
    if (!rel.empty() && AccesFitxer(rel.c_str(), 0) == 0) {
        EscriuCadenaINI(nullptr, nullptr, nullptr, rel.c_str());
        EsborraFitxer(rel.c_str());
    }
    if (EscriuMetadades(nom_sortida, md, 0)) return 1;
    if (!tres && !rel.empty()) {
        // The palette of the band, relative to the REL's folder; none for a grey band.
        std::string valor;
        if (amb_paleta) {
            char relatiu[kCamiConversioJpegRaster], carpeta[kCamiConversioJpegRaster];
            CopiaCadenaAcotada(relatiu, segon, sizeof relatiu);
            CopiaCadenaAcotada(carpeta, DonaDirectoriFitxer(rel.c_str()), sizeof carpeta);
            DonaCamiRelatiu(carpeta, relatiu);
            valor = relatiu;
        }
        if (!EscriuCadenaINI("COLOR_TEXT", "Color_Paleta", valor.c_str(), rel.c_str()) ||
            EscriuCadenaINI(nullptr, nullptr, nullptr, rel.c_str())) {
            MostraMissatgeErrorId(40, rel.c_str());
            return 1;
        }
    }
    return 0;
}
