// MrSID images through the MrSID library: the open image with its properties, its description as a raster
// layer, and reading it row by row at full size through a cache of whole compression blocks, to convert it
// into run-length IMG rasters.
#include "tiff/mrsid.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "compat/paths.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/datfitx.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/nomfitx.h"
#include "general/substfitx.h"
#include "metadata/bandesmd.h"
#include "metadata/fitxgeoref.h"
#include "metadata/mdraster.h"
#include "metadata/metadades.h"
#include "raster/LibImg.h"
#include "refsys/ids_sr.h"
#include "refsys/unitats_sr.h"
#include "rel/BDGneric.h"
#include "tiff/ecw2img.h"

namespace {

// Opening an image copies its size, colour space, sample type and geographic placement out of the
// library into one structure, and the readers then work from that structure. SeguentFila drives
// row reading: a row is copied from the cache when it lies there, otherwise the cache is refilled
// starting at that row, and the counter then advances. Preparing the cache keeps the counter, so
// conversion to IMG needs an image whose row reading has not begun. Describing the image as a
// raster layer opens it separately, takes the reference system from the metadata and prefers an
// external georeference to the image's own.
const unsigned kMsgExtensioMrSID = 11, kMsgLecturaMrSID = 19, kMsgCreaMrSID = 51, kMsgFormatMrSID = 128,
               kMsgTipusMrSID = 251, kMsgMemoriaMrSID = 264, kMsgNoImplementatMrSID = 508;

// The first value of a metadata record of an integer type 1 to 6.
bool PrimerEnter(int32_t tipus, const void *valors, uint64_t *v)
{
    switch (tipus) {
    case 1: *v = *static_cast<const uint8_t *>(valors); return true;
    case 2: *v = uint64_t(int64_t(*static_cast<const int8_t *>(valors))); return true;
    case 3: { uint16_t x; memcpy(&x, valors, 2); *v = x; return true; }
    case 4: { int16_t x; memcpy(&x, valors, 2); *v = uint64_t(int64_t(x)); return true; }
    case 5: { uint32_t x; memcpy(&x, valors, 4); *v = x; return true; }
    case 6: { int32_t x; memcpy(&x, valors, 4); *v = uint64_t(int64_t(x)); return true; }
    default: return false;
    }
}

// Closes its image when the scope ends.
struct ImatgeOberta {
    IMATGE_MRSID *im;
    ~ImatgeOberta() { TancaImatgeMrSID(im); }
};

// First row 1 and last row 0 mark the cache as empty: row 0 lies below the first and every later
// row beyond the last, so the test in LlegeixFilaMrSID misses for any row.
void AlliberaCacheMrSID(IMATGE_MRSID *im)
{
    AlliberaFilesBandes(im->CacheFiles);
    im->CacheFiles = nullptr;
    im->PrimeraFilaCache = 1;
    im->DarreraFilaCache = 0;
}

// Decodes n rows from a row at full size into one buffer per band.
int DescodificaFilesMrSID(IMATGE_MRSID *im, uint32_t fila, uint32_t n, void **bandes)
{
    if (FuncionsMrSID.ltic_decode(im->imatge, 0, fila, im->amplada, n, 1.0, bandes)) {
        MostraMissatgeErrorId(kMsgLecturaMrSID);
        return 1;
    }
    return 0;
}

// Fills the cache from the next row.
int OmpleCacheMrSID(IMATGE_MRSID *im)
{
    // The last block is cut at the bottom of the image: with 1000 rows and blocks of 128, the fill
    // at row 896 decodes 104 rows. The subtraction is unsigned, so SeguentFila must not exceed
    // alcada.
    const uint32_t n = std::min(im->FilesPerBloc, im->alcada - im->SeguentFila);
    if (DescodificaFilesMrSID(im, im->SeguentFila, n, im->CacheFiles)) {
        // A failed decode may have overwritten part of the buffers, so the rows held before are no
        // longer offered.
        im->PrimeraFilaCache = 1;
        im->DarreraFilaCache = 0;
        return 1;
    }
    im->PrimeraFilaCache = im->SeguentFila;
    im->DarreraFilaCache = im->SeguentFila + n - 1;
    return 0;
}

} // namespace

// Gate for describing an image as a layer. ConverteixMrSIDAIMG is stricter and also refuses
// multiband images.
bool EsEspaiColorLlegibleMrSID(int32_t espai)
{
    return espai == LTI_COLORSPACE_GRIS || espai == LTI_COLORSPACE_RGB || espai == LTI_COLORSPACE_RGBK ||
           espai == LTI_COLORSPACE_MULTIBANDA;
}

uint32_t DonaMidaMostraMrSID(int32_t tipus_dada)
{
    // Indexed by the library's type code: code 3 gives 2 bytes and code 8 gives 8. Entry 0 is the
    // invalid type, and codes outside the table also give 0.
    static const uint32_t mides[] = {0, 1, 1, 2, 2, 4, 4, 4, 8};
    return tipus_dada >= 0 && tipus_dada <= 8 ? mides[tipus_dada] : 0;
}

// The file and its extension are checked before the library is loaded, so a missing file or an
// unknown extension fails without needing it. The caller owns the result and must close it with
// TancaImatgeMrSID.
IMATGE_MRSID *ObreImatgeMrSID(const char *path, int tipus)
{
    if (!path || ComprovaFitxerLlegible(path, 1) != 0) return nullptr;
    if (tipus == IMATGE_MRSID_TRIA) {
        const std::string ext = DonaExtensioMinuscules(path);
        if (ext == "sid") tipus = IMATGE_MRSID_SID;
        else if (ext == "jp2" || ext == "j2c" || ext == "jpc") tipus = IMATGE_MRSID_JP2;
        else {
            char e[9];
            DonaExtensioFitxer(e, sizeof e, path);
            MostraMissatgeError(FormataText("%s -> %s", FormataMissatge(kMsgExtensioMrSID).c_str(), e).c_str());
            return nullptr;
        }
    }
    if (CarregaDLLMrSID()) return nullptr;
    const std::string cami = compat::LinuxPath(path);
    // Zeroed memory matters: it starts SeguentFila at row 0, leaves the cache pointer null and
    // sets MagnificacioMaxima to its default.
    auto *im = static_cast<IMATGE_MRSID *>(calloc(1, sizeof(IMATGE_MRSID)));
    if (!im) {
        MostraMissatgeErrorId(kMsgMemoriaMrSID);
        return nullptr;
    }
    // Starts as a failure, so a kind that is neither SID nor JP2 ends in the format error without
    // any open call.
    int r = 1;
    if (tipus == IMATGE_MRSID_SID) r = FuncionsMrSID.ltic_openMrSIDImageFile(&im->imatge, cami.c_str());
    else if (tipus == IMATGE_MRSID_JP2) r = FuncionsMrSID.ltic_openJP2ImageFile(&im->imatge, cami.c_str());
    if (r || !im->imatge) {
        free(im);
        MostraMissatgeErrorId(kMsgFormatMrSID, path);
        return nullptr;
    }
    const FUNCIONS_MRSID &f = FuncionsMrSID;
    im->amplada = f.ltic_getWidth(im->imatge);
    im->alcada = f.ltic_getHeight(im->imatge);
    im->n_bandes = f.ltic_getNumBands(im->imatge);
    im->EspaiColor = f.ltic_getColorSpace(im->imatge);
    im->TipusDada = f.ltic_getDataType(im->imatge);
    im->ResolucioX = f.ltic_getGeoXResolution(im->imatge);
    im->ResolucioY = f.ltic_getGeoYResolution(im->imatge);
    im->OrigenX = f.ltic_getGeoXOrigin(im->imatge);
    im->OrigenY = f.ltic_getGeoYOrigin(im->imatge);
    im->tipus = uint8_t(tipus);
    im->PrimeraFilaCache = 1;
    // The library's values for an image without georeference stand for its grid of cells.
    if (im->OrigenX == 0 && im->ResolucioX == 1 && im->ResolucioY == -1 && im->OrigenY == double(im->alcada) - 1) {
        // A 100 by 50 image with origin (0, 49) and cells of 1 by -1 gets the envelope 0 to 100 by
        // 0 to 50. The general formula below would shift it by half a cell, to -0.5 to 99.5 and
        // -0.5 to 49.5.
        im->env = {0, double(im->amplada), 0, double(im->alcada)};
    } else {
        // The origin is taken as the centre of the top left cell and ResolucioY as negative, so
        // the edges lie half a cell outwards. With origin X 1000, cells of 10 and 100 columns, X
        // runs from 995 to 1995; with origin Y 5000, -10 and 50 rows, Y runs from 4505 to 5005.
        im->env.MinX = im->OrigenX - im->ResolucioX / 2;
        im->env.MaxX = im->OrigenX + (im->amplada - 0.5) * im->ResolucioX;
        im->env.MinY = im->OrigenY + im->ResolucioY * (im->alcada - 0.5);
        im->env.MaxY = im->OrigenY - im->ResolucioY / 2;
    }
    return im;
}

// The structure and its cache are released even when the library reports an error, so the pointer
// must not be used again whatever the result. Null is accepted and gives 0.
int TancaImatgeMrSID(IMATGE_MRSID *imatge)
{
    if (!imatge) return 0;
    int r = 0;
    if (imatge->imatge && FuncionsMrSID.ltic_closeImage) r = FuncionsMrSID.ltic_closeImage(imatge->imatge) ? 1 : 0;
    AlliberaFilesBandes(imatge->CacheFiles);
    free(imatge);
    return r;
}

int DonaInfoImatgeMrSIDDeLlibreria(const char *path, int tipus, int32_t *amplada, int32_t *alcada, int32_t *bandes,
                                   double *env)
{
    ImatgeOberta o{ObreImatgeMrSID(path, tipus)};
    if (!o.im) return 1;
    if (amplada) *amplada = int32_t(o.im->amplada);
    if (alcada) *alcada = int32_t(o.im->alcada);
    if (bandes) *bandes = o.im->n_bandes;
    // The order is MinX, MaxX, MinY, MaxY, not corner by corner.
    if (env) {
        env[0] = o.im->env.MinX;
        env[1] = o.im->env.MaxX;
        env[2] = o.im->env.MinY;
        env[3] = o.im->env.MaxY;
    }
    return 0;
}

int DonaMidesMrSIDDeLlibreria(const char *path, int tipus, int32_t *amplada, int32_t *alcada, int32_t *bandes)
{
    return DonaInfoImatgeMrSIDDeLlibreria(path, tipus, amplada, alcada, bandes, nullptr);
}

uint32_t DonaNombreMetadadesMrSID(IMATGE_MRSID *imatge)
{
    // A null image counts as having no records, so the loops over metadata simply do not run.
    return imatge ? FuncionsMrSID.ltic_getNumMetadataRecords(imatge->imatge) : 0;
}

int LlegeixMetadadaMrSID(IMATGE_MRSID *imatge, uint32_t index, const char **clau, int32_t *tipus,
                         uint32_t *n_dimensions, const uint32_t **dimensions, const void **valors)
{
    METADADA_MRSID m;
    if (!DonaMetadadaMrSID(imatge, index, &m, true)) return 1;
    *clau = m.clau, *tipus = m.tipus, *n_dimensions = m.n_dimensions, *dimensions = m.dimensions, *valors = m.valors;
    return 0;
}

bool DonaMetadadaMrSID(IMATGE_MRSID *imatge, uint32_t index, METADADA_MRSID *m, bool missatge)
{
    *m = METADADA_MRSID{};
    // A record without a key counts as unread, which lets callers compare the key without testing
    // it for null.
    if (imatge && !FuncionsMrSID.ltic_getMetadataRecord(imatge->imatge, index, &m->clau, &m->tipus, &m->n_dimensions,
                                                         &m->dimensions, &m->valors) &&
        m->clau)
        return true;
    if (missatge) MostraMissatgeErrorId(kMsgLecturaMrSID);
    return false;
}

uint32_t DonaMidaBlocMrSID(IMATGE_MRSID *imatge)
{
    const uint32_t n = DonaNombreMetadadesMrSID(imatge);
    for (uint32_t i = 0; i < n; i++) {
        METADADA_MRSID m;
        // A record that cannot be read is passed over quietly.
        if (!DonaMetadadaMrSID(imatge, i, &m, false) || strcmp(m.clau, "IMAGE::COMPRESSION_BLOCK_SIZE") || !m.valors) continue;
        // Read by its own type: a value narrower than 32 bits is not read past its end.
        uint64_t v;
        // The first record with this key decides: if its type is not one of the integers
        // PrimerEnter knows, the result is 0 and no later record is tried.
        return PrimerEnter(m.tipus, m.valors, &v) ? uint32_t(v) : 0;
    }
    return 0;
}

int CreaDescripcioRasterDesDeMrSID(const char *path, int tipus, METADADES_CAPA **sortida)
{
    if (!sortida) return 1;
    *sortida = nullptr;
    ImatgeOberta o{ObreImatgeMrSID(path, tipus)};
    IMATGE_MRSID *im = o.im;
    if (!im) return 1;
    if (!EsEspaiColorLlegibleMrSID(im->EspaiColor)) {
        MostraMissatgeError((FormataMissatge(kMsgFormatMrSID, path) + FormataMissatge(kMsgNoImplementatMrSID)).c_str());
        return 1;
    }
    // Stays 1 unless a projected system code is found below, which turns it to 0.
    uint8_t tipus_srh = 1;
    char id[80] = "", unitats[66] = "";
    const uint32_t n = DonaNombreMetadadesMrSID(im);
    for (uint32_t i = 0; i < n; i++) {
        METADADA_MRSID m;
        if (!DonaMetadadaMrSID(im, i, &m, false) || m.tipus == 0 || !m.valors) continue;
        uint64_t codi;
        if (_stricmp(m.clau, "GEOTIFF_NUM::3072::ProjectedCSTypeGeoKey") || !PrimerEnter(m.tipus, m.valors, &codi)) continue;
        tipus_srh = 0;
        // A key value of 25831 becomes "EPSG:25831". The identifier is then converted in place,
        // and the units are looked up with the converted form, so these calls must keep their
        // order. The first usable record ends the search.
        snprintf(id, sizeof id, "EPSG:%lu", (unsigned long)(codi & 0xFFFFFFFFu));
        ConverteixAIdGeodes(id, sizeof id, nullptr, 0);
        DonaUnitatsSistemaReferencia(unitats, sizeof unitats, id, nullptr);
        break;
    }
    const int8_t codi = im->tipus == IMATGE_MRSID_JP2 ? 12 : 13;
    METADADES_CAPA *md = CreaMetadadesRaster(tipus_srh, id[0] ? id : nullptr, unitats[0] ? unitats : nullptr, im->n_bandes,
                                             path, int32_t(im->amplada), int32_t(im->alcada),
                                             im->EspaiColor == LTI_COLORSPACE_MULTIBANDA, codi, nullptr);
    if (!md) return 1;
    DESCRIPCIO_BANDA *b = static_cast<BD_GENERICA *>(md->taula.descriptor)->banda;
    ENVOLUPANT &e = b[0].DescEspacial.env;
    LlegeixFitxerGeoreferencia(b[0].NomFitxer ? b[0].NomFitxer : path, int(im->amplada), int(im->alcada), &e.MinX,
                               &e.MaxX, &e.MinY, &e.MaxY, &b[0].AmpladaCella, &b[0].AlcadaCella, nullptr);
    // The tolerance near 1 is about 0.000003, so 1.000002 still counts as 1 and 1.00001 does not.
    auto igual1 = [](double v) { return fabs(v - 1) <= 25 * 1.1920929e-7 * std::max(1.0, fabs(v)); };
    // Unit cells starting at (0, 0) are taken to mean that no real georeference was read, and the
    // placement stored in the image replaces them. The cell height is kept positive, hence the
    // change of sign of ResolucioY.
    if (igual1(b[0].AmpladaCella) && igual1(b[0].AlcadaCella) && e.MinX == 0 && e.MinY == 0) {
        b[0].AmpladaCella = im->ResolucioX;
        b[0].AlcadaCella = -im->ResolucioY;
        e = im->env;
    }
    // Needs the final envelope of band 0, which e refers to, so it must follow the choice above.
    CalculaConversioLinealEnvolupants(&im->env, &b[0].DescEspacial);
    // The bands share one geometry, so band 0 must be complete before it is copied to the others,
    // and the global metadata are updated from the bands only afterwards.
    for (uint32_t i = 1; i < im->n_bandes; i++) {
        b[i].AmpladaCella = b[0].AmpladaCella;
        b[i].AlcadaCella = b[0].AlcadaCella;
        b[i].DescEspacial = b[0].DescEspacial;
    }
    ActualitzaMetadadesGlobalsDeBandes(md);
    *sortida = md;
    return 0;
}

int PreparaLecturaFilesMrSID(IMATGE_MRSID *imatge, uint32_t files_per_bloc)
{
    if (!imatge) return 1;
    // The caller's value wins, then the block size in the metadata, then 128.
    uint32_t n = files_per_bloc ? files_per_bloc : DonaMidaBlocMrSID(imatge);
    imatge->FilesPerBloc = n ? n : 128;
    AlliberaCacheMrSID(imatge);
    // With blocks of one or two rows no cache is made, and LlegeixFilaMrSID decodes each row
    // straight into the caller's buffers.
    if (imatge->FilesPerBloc < 3) return 0;
    // Bytes per band: 10000 columns of 1 byte and 128 rows take 1,280,000. Widening to size_t
    // first keeps the product from being computed in 32 bits.
    const size_t bytes = size_t(imatge->amplada) * DonaMidaMostraMrSID(imatge->TipusDada) * imatge->FilesPerBloc;
    if (!(imatge->CacheFiles = ReservaFilesBandes(imatge->n_bandes, bytes))) {
        MostraMissatgeErrorId(kMsgMemoriaMrSID);
        return 1;
    }
    // The first block is decoded at once, starting at SeguentFila, so a read error already shows
    // here.
    return OmpleCacheMrSID(imatge);
}

// Needs one buffer in files for each band of the image, including bands the caller will not use.
// Past the last row it returns 1 without a message. The counter advances only on success, so a
// failed row remains the next one.
int LlegeixFilaMrSID(IMATGE_MRSID *imatge, void **files)
{
    if (!imatge || !files || imatge->SeguentFila >= imatge->alcada) return 1;
    const size_t bytes = size_t(imatge->amplada) * DonaMidaMostraMrSID(imatge->TipusDada);
    if (imatge->FilesPerBloc > 1 && imatge->CacheFiles) {
        if (imatge->SeguentFila < imatge->PrimeraFilaCache || imatge->SeguentFila > imatge->DarreraFilaCache)
            if (OmpleCacheMrSID(imatge)) return 1;
        // With the cache starting at row 896, row 900 is found 4 rows into each band's buffer.
        const size_t desp = size_t(imatge->SeguentFila - imatge->PrimeraFilaCache) * bytes;
        for (uint16_t b = 0; b < imatge->n_bandes; b++)
            memcpy(files[b], static_cast<unsigned char *>(imatge->CacheFiles[b]) + desp, bytes);
    } else if (DescodificaFilesMrSID(imatge, imatge->SeguentFila, 1, files))
        return 1;
    imatge->SeguentFila++;
    return 0;
}

// Decodes directly into the caller's buffers and bypasses the cache, but moves the same counter.
// It can be mixed with LlegeixFilaMrSID, whose cache is checked by row number. Asking for more
// rows than remain fails and reads nothing.
int LlegeixFilesMrSID(IMATGE_MRSID *imatge, void **bandes, uint32_t n)
{
    if (!imatge || !bandes || n == 0 || n > imatge->alcada - imatge->SeguentFila) return 1;
    if (DescodificaFilesMrSID(imatge, imatge->SeguentFila, n, bandes)) return 1;
    imatge->SeguentFila += n;
    return 0;
}

// Always starts at row 0 and leaves the row counter and the cache as they were.
int LlegeixImatgeMrSID(IMATGE_MRSID *imatge, void **bandes)
{
    if (!imatge || !bandes) return 1;
    return DescodificaFilesMrSID(imatge, 0, imatge->alcada, bandes);
}

void **ConstrueixFilesBandesMrSID(IMATGE_MRSID *imatge)
{
    if (!imatge) return nullptr;
    void **f = ReservaFilesBandes(imatge->n_bandes, size_t(imatge->amplada) * DonaMidaMostraMrSID(imatge->TipusDada));
    if (!f) MostraMissatgeErrorId(kMsgMemoriaMrSID);
    return f;
}

void **ConstrueixFilesBandesAmplesMrSID(IMATGE_MRSID *imatge)
{
    if (!imatge) return nullptr;
    // For 1000 columns of 2 bytes this reserves 16000 bytes per band, of which a row read fills
    // the first 2000.
    void **f = ReservaFilesBandes(imatge->n_bandes, 8 * size_t(imatge->amplada) * DonaMidaMostraMrSID(imatge->TipusDada));
    if (!f) MostraMissatgeErrorId(kMsgMemoriaMrSID);
    return f;
}

int ConverteixMrSIDAIMG(IMATGE_MRSID *imatge, const char *nom1, const char *nom2, const char *nom3, double *minim,
                        double *maxim, const double *nodata, int8_t *tipus)
{
    if (!imatge || !nom1) return 1;
    const bool color = imatge->EspaiColor == LTI_COLORSPACE_RGB || imatge->EspaiColor == LTI_COLORSPACE_RGBK;
    const bool gris = imatge->EspaiColor == LTI_COLORSPACE_GRIS;
    if (!color && !gris) {
        MostraMissatgeErrorId(kMsgTipusMrSID);
        return 1;
    }
    // A colour image needs three names and at least three bands; this refusal gives no message.
    if (color && (!nom2 || !nom3 || imatge->n_bandes < 3)) return 1;
    int8_t codi = 0;
    if (gris) {
        // Maps the library's sample type to the IMG code: type 3 gives -5 and type 8 gives -8. A
        // result of 0 means the type cannot be converted.
        static const int8_t codis[] = {0, -1, -1, -5, -2, -3, -3, -4, -8};
        codi = imatge->TipusDada >= 0 && imatge->TipusDada <= 8 ? codis[imatge->TipusDada] : 0;
        if (!codi) {
            MostraMissatgeErrorId(kMsgTipusMrSID);
            return 1;
        }
    }
    const char *noms[3] = {nom1, nom2, nom3};
    const int n_sortides = color ? 3 : 1;
    // The outputs are written beside their names and take their places together once whole; everything
    // opened here is closed on every way out, and a failure leaves files that were there before as they were.
    struct Sortides {
        FILE *f[3] = {};
        int n = 0;
        void **files = nullptr;
        EscripturaConjunta escriptura;
        explicit Sortides(const char *capa) : escriptura(capa) {}
        // The body runs before the members are destroyed, so the files are already closed when
        // escriptura is destroyed.
        ~Sortides()
        {
            AlliberaFilesBandes(files);
            for (int i = 0; i < n; i++)
                if (f[i]) fclose(f[i]);
        }
    } s(nom1);
    std::vector<int32_t> index;
    // One offset per row plus the end of the last.
    if (gris) index.reserve(size_t(imatge->alcada) + 1);
    for (int i = 0; i < n_sortides; i++) {
        if (!(s.f[i] = s.escriptura.Obre(noms[i]))) {
            char text[512];
            CopiaCadenaAcotada(text, FormataMissatge(kMsgCreaMrSID, noms[i]).c_str(), sizeof text);
            AfegeixAvisCamiLlarg(noms[i], text, sizeof text);
            MostraMissatgeError(text);
            return 1;
        }
        s.n = i + 1;
    }
    if (PreparaLecturaFilesMrSID(imatge, 0)) return 1;
    if (!(s.files = gris ? ConstrueixFilesBandesAmplesMrSID(imatge) : ConstrueixFilesBandesMrSID(imatge))) return 1;
    const uint32_t w = imatge->amplada;
    if (color) {
        for (uint32_t fila = 0; fila < imatge->alcada; fila++) {
            if (LlegeixFilaMrSID(imatge, s.files)) return 1;
            // Reading fills all the bands, but only the first three are written, so the fourth
            // band of an RGBK image is dropped.
            for (int b = 0; b < 3; b++)
                if (EscriuFilaIMG(s.f[b], s.files[b], MODE_RLE_AMB_LITERALS, int32_t(w), -1, w, 1)) {
                    MostraMissatgeErrorId(kMsgCreaMrSID, noms[b]);
                    return 1;
                }
        }
    } else {
        // The row writer takes the negative code, while the minimum and maximum are computed with
        // its positive counterpart: -5 for writing, 5 for the statistics.
        const int8_t pla = int8_t(-codi);
        const uint32_t mida = DonaMidaMostraMrSID(imatge->TipusDada);
        // The limits start inverted, so that ordinary values narrow them from the first row on.
        double mn = 2.9e301, mx = -2.9e301;
        // The first row starts at offset 0, and the position after each row is the start of the
        // next: rows of 120 and 95 bytes give 0, 120, 215.
        index.push_back(0);
        for (uint32_t fila = 0; fila < imatge->alcada; fila++) {
            if (LlegeixFilaMrSID(imatge, s.files)) return 1;
            CalculaMinMaxFilaIMG(pla, int32_t(w), s.files[0], &mn, &mx, nodata);
            if (EscriuFilaIMG(s.f[0], s.files[0], MODE_RLE_AMB_LITERALS, int32_t(w), codi, w * mida, uint8_t(mida))) {
                MostraMissatgeErrorId(kMsgCreaMrSID, noms[0]);
                return 1;
            }
            const long pos = ftell(s.f[0]);
            // The index stores 32-bit offsets, so the conversion stops once a row ends beyond byte
            // 2147483647.
            if (pos < 0 || pos > INT32_MAX) {
                MostraMissatgeErrorId(kMsgCreaMrSID, noms[0]);
                return 1;
            }
            index.push_back(int32_t(pos));
        }
        if (DesaIndexFilesIMG(0, s.f[0], nullptr, int32_t(imatge->alcada), 1, index.data())) return 1;
        // Filled for grey images only; a colour conversion leaves the three outputs untouched.
        if (minim) *minim = mn;
        if (maxim) *maxim = mx;
        if (tipus) *tipus = codi;
    }
    for (int i = 0; i < s.n; i++) {
        FILE *f = s.f[i];
        // Cleared before closing so the destructor does not close the same file twice, even if
        // fclose fails. The result is checked because buffered data may only be written at this
        // point.
        s.f[i] = nullptr;
        if (fclose(f)) {
            MostraMissatgeErrorId(kMsgCreaMrSID, noms[i]);
            return 1;
        }
    }
    std::string fallat;
    // Runs once all the outputs have been closed without error, so an incomplete file does not
    // take the place of an existing one.
    if (s.escriptura.Substitueix(&fallat)) {
        MostraMissatgeErrorId(kMsgCreaMrSID, fallat.empty() ? nom1 : fallat.c_str());
        return 1;
    }
    return 0;
}
