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
#include "jpeg/jpeg_error.h"
#include "metadata/bandesmd.h"
#include "metadata/escriumd.h"
#include "metadata/mdraster.h"
#include "metadata/metadades.h"
#include "metadata/qualitat_procesactual.h"
#include "raster/LibImg.h"
#include "raster/composicio_imatges.h"
#include "rel/nomrel.h"
#include "rel/BDGneric.h"
#include "rel/tipusdada.h"

namespace {

constexpr size_t kCami = 260;
constexpr int8_t kRLEByte = -1;

// One output file, written beside its name.
struct FitxerSortida {
    std::string nom;
    FILE *f = nullptr;
    char temporal[kCami + 32] = {};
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
        if (flags & JPEG_RASTER_PALETA_EXISTENT) {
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

    Descompressio x;
    jpeg_decompress_struct *d = &x.d;
    d->err = IniciaErrorJPEG(&x.err, nom_jpeg);
    FitxerSortida sortides[3];
    const volatile int n_sortides = tres ? 3 : 1;
    std::vector<uint8_t> fila, plans;
    int32_t columnes = 0, files = 0;
    volatile uint32_t n_paleta = 0;
    uint8_t paleta[3][256] = {};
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
    try {
        fila.resize(size_t(columnes) * size_t(components));
    } catch (const std::bad_alloc &) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    if (d->quantize_colors && amb_paleta) {
        n_paleta = uint32_t(d->actual_number_of_colors);
        for (uint32_t i = 0; i < n_paleta && i < 256; i++)
            for (int c = 0; c < 3; c++) paleta[c][i] = d->colormap[gris ? 0 : c][i];
    }
    const char *noms[3] = {nom_sortida, segon, tercer};
    for (int i = 0; i < n_sortides; i++)
        if (!sortides[i].Obre(noms[i])) return 1;
    try {
        plans.resize(size_t(columnes) * 3);
    } catch (const std::bad_alloc &) {
        MostraMissatgeErrorId(264);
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
                for (int32_t c = 0; c < columnes; c++) p[c] = components == 1 ? fila[size_t(c)] : fila[3 * size_t(c) + size_t(i)];
                valors = p;
            }
            const int64_t posicio = _ftelli64(sortides[i].f);
            if (posicio < 0 || posicio > INT32_MAX) {
                MostraMissatgeErrorId(8962, sortides[i].nom.c_str());
                jpeg_abort_decompress(d);
                return 1;
            }
            sortides[i].desplacaments.push_back(int32_t(posicio));
            if (EscriuFilaIMG(sortides[i].f, valors, 0, columnes, kRLEByte, uint32_t(columnes), 1)) {
                jpeg_abort_decompress(d);
                return 1;
            }
        }
    }
    jpeg_finish_decompress(d);
    for (int i = 0; i < n_sortides; i++) {
        sortides[i].desplacaments.push_back(int32_t(_ftelli64(sortides[i].f)));
        if (DesaIndexFilesIMG(0, sortides[i].f, nullptr, files, 1, sortides[i].desplacaments.data())) return 1;
    }
    const int32_t amplada_imatge = int32_t(d->image_width), alcada_imatge = int32_t(d->image_height);

    // The palette file.
    if (amb_paleta) {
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

    // The documentation: unit cells of the picture (or larger by the scale).
    char cami[3][kCami];
    for (int i = 0; i < n_sortides; i++)
        if (!DonaCamiAbsolut(cami[i], noms[i])) {
            MostraMissatgeErrorId(51, noms[i]);
            return 1;
        }
    METADADES_CAPA *md = CreaMetadadesRaster(2, nullptr, FormataMissatge(1064).c_str(), uint32_t(n_sortides), cami[0],
                                             columnes, files, 1, kRLEByte, nullptr);
    if (!md) return 1;
    struct Allibera {
        METADADES_CAPA *md;
        ~Allibera() { AlliberaMetadades(md); }
    } allibera{md};
    BD_GENERICA *bd = static_cast<BD_GENERICA *>(md->taula.descriptor);
    const char *descriptors[3] = {tres ? "R" : "1", "G", "B"};
    for (int i = 0; i < n_sortides; i++) {
        DESCRIPCIO_BANDA &b = bd->banda[i];
        char *f = strdup(cami[i]), *nm = strdup(descriptors[i]), *ds = strdup(descriptors[i]);
        if (!f || !nm || !ds) {
            free(f);
            free(nm);
            free(ds);
            MostraMissatgeErrorId(264);
            return 1;
        }
        free(b.NomFitxer);
        free(b.nom);
        free(b.descriptor);
        b.NomFitxer = f;
        b.nom = nm;
        b.descriptor = ds;
        b.canal = 0;
        DonaTipusDada(&b.TipusDada, kRLEByte);
        b.BytesPerFila = uint32_t(columnes);
        b.estadistics.Minim = 0;
        b.estadistics.Maxim = amb_paleta ? double(n_paleta) - 1 : 255;
        b.AmpladaCella = double(amplada_imatge) / columnes;
        b.AlcadaCella = double(alcada_imatge) / files;
        b.DescEspacial.env = {0, double(amplada_imatge), 0, double(alcada_imatge)};
    }
    CopiaCadenaAcotada(md->identificacio.DatasetTitle[0], NomDeFitxer(nom_jpeg).c_str(),
                       sizeof md->identificacio.DatasetTitle[0]);
    ActualitzaMetadadesGlobalsDeBandes(md);
    if (!(flags & JPEG_RASTER_SENSE_LLINATGE) &&
        AfegeixProcesActualLlinatge(&md->llinatge, nullptr, nullptr, nullptr, nullptr, nom_sortida))
        return 1;
    if (EscriuMetadades(nom_sortida, md, 0)) return 1;
    const std::string rel = DonaNomFitxerREL(nom_sortida, nullptr, 0);
    if (!tres && !rel.empty()) {
        // The palette of the band, relative to the REL's folder; none for a grey band.
        std::string valor;
        if (amb_paleta) {
            char relatiu[kCami], carpeta[kCami];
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
