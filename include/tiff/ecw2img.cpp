// ECW and JPEG 2000 images into the product's rasters, read row by row through the ECW library; and band
// statistics of an open view at full or reduced size.
#include "tiff/ecw2img.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "general/aleator.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/datfitx.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/nomfitx.h"
#include "general/substfitx.h"
#include "general/temporal.h"
#include "jpeg/jpeg_qx.h"
#include "metadata/bandesmd.h"
#include "metadata/escriumd.h"
#include "metadata/llegeixmd.h"
#include "metadata/mdraster.h"
#include "metadata/metadades.h"
#include "metadata/qualitat_procesactual.h"
#include "raster/LibImg.h"
#include "rel/BDGneric.h"
#include "rel/nomrel.h"

namespace {

// Turns an ECW or JPEG 2000 source into IMG or JPEG rasters with their metadata, and finds band
// minima and maxima of an open view. Both jobs set the view's bands, region and output size, then
// take its rows in order into one buffer per band. In a conversion each row goes straight to the
// open output streams, which are closed and only then put in place together, and the metadata is
// written last. The conversion state sits in one object whose destructor releases it on an early
// return, so a pointer already closed or handed over must be cleared there first.
const unsigned kMsgNoObreFont = 3, kMsgMetadadesFont = 4, kMsgFilaECW = 21, kMsgTemporalECW = 42,
               kMsgNoCreaECW = 51, kMsgComprimitECW = 89, kMsgFormatECW = 128, kMsgTipusECW = 251,
               kMsgMemoriaECW = 264, kMsgBandaExtreta = 1021, kMsgSortidaNoAdmesa = 9445;

// The product's type of a cell type the conversion accepts (0 for the others), and its value size.
struct TipusProducteECW {
    int8_t codi;
    uint8_t bytes;
};
// The sign of the code carries the compression and the size stays that of the uncompressed value:
// NCSCT_INT16 gives {2, 2}, or {-2, 2} with comprimit set. An unlisted type leaves {0, 0}.
TipusProducteECW TipusProducte(int32_t tipus_cella, int comprimit)
{
    // byte, integer, uinteger, long, real; run-length codes are their negatives.
    TipusProducteECW t{0, 0};
    switch (tipus_cella) {
    case NCSCT_UINT8: t = {1, 1}; break;
    case NCSCT_INT16: t = {2, 2}; break;
    case NCSCT_UINT16: t = {5, 2}; break;
    case NCSCT_INT32: t = {3, 4}; break;
    case NCSCT_IEEE4: t = {4, 4}; break;
    default: return t;
    }
    if (comprimit) t.codi = int8_t(-t.codi);
    return t;
}

// Must list the same types as the switch in TipusProducte: one accepted here but unknown there
// would get 0 bytes per value and so rows of no length.
bool TipusAcceptat(int32_t t) { return t == NCSCT_UINT8 || t == NCSCT_UINT16 || t == NCSCT_INT16 || t == NCSCT_INT32 || t == NCSCT_IEEE4; }

// Cuts after the last backslash, slash or colon, so "C:\\a\\b.ecw" and "C:b.ecw" both give
// "b.ecw". A null path gives an empty name.
std::string NomSenseCarpeta(const char *path)
{
    std::string n = path ? path : "";
    size_t barra = n.find_last_of("\\/:");
    return barra == std::string::npos ? n : n.substr(barra + 1);
}

// Joins the library's own text for the error, the general message and the name of the call that
// failed.
void MostraErrorLlibreria(int e, const char *crida)
{
    MostraMissatgeError((TextErrorECW(e) + FormataText("%s %s", FormataMissatge(kMsgComprimitECW).c_str(), crida)).c_str());
}

// The output names of a conversion made here, in the temporary folder after the source's name; null after
// the message. The REL name goes to *rel.
char **FesNomsSortida(const char *font, uint32_t n, std::string *rel)
{
    auto **noms = static_cast<char **>(calloc(n, sizeof(char *)));
    if (!noms) {
        MostraMissatgeErrorId(kMsgMemoriaECW);
        return nullptr;
    }
    char temporal[MAX_PATH];
    DonaDirectoriTemporal(temporal);
    std::string nom_font = NomSenseExtensio(NomSenseCarpeta(font).c_str());
    std::string base = UneixCami(temporal, nom_font.c_str());
    // Room for the longest suffix: with 11 bands the last is "_10", three characters; with 2 to 10
    // bands it takes two; a single band has none. The 4 is ".img", and 259 leaves the terminator
    // its place in a 260-byte path.
    const size_t reserva = n >= 11 ? 3 : n >= 2 ? 2 : 0;
    bool amb_base = base.size() + reserva + 4 <= 259;
    for (uint32_t i = 0; i < n; i++) {
        // Three bands are taken as red, green and blue; other counts above one are numbered from
        // "_0".
        std::string sufix = n == 3 ? std::string(i == 0 ? "_R" : i == 1 ? "_G" : "_B") : n > 1 ? "_" + std::to_string(i) : "";
        char *nom = nullptr;
        // Once a name based on the source fails, amb_base stays false and the remaining bands get
        // general temporary names; the names already made are kept.
        if (amb_base) {
            std::string candidat = base + sufix + ".img";
            if (AccesFitxer(candidat.c_str(), 4) == 0) {
                // An existing output is never written over: a new name beginning with the source's.
                if (candidat.size() > 255 || !(nom = DonaNomFitxerTemporal(nom_font.c_str(), (sufix + ".img").c_str())))
                    amb_base = false;
            } else if (ComprovaFitxerEscrivible(candidat.c_str(), 0) == 0)
                nom = strdup(candidat.c_str());
            else
                amb_base = false;
        }
        // Last resort for this band. If it fails too, only the i names made so far are freed, then
        // the array, so the caller receives nothing to release.
        if (!nom && !(nom = DonaNomFitxerTemporal("EC2I", ".img"))) {
            MostraMissatgeErrorId(kMsgTemporalECW, "");
            for (uint32_t j = 0; j < i; j++) free(noms[j]);
            free(noms);
            return nullptr;
        }
        noms[i] = nom;
    }
    // Several bands share one REL named after the first file: "foto_R.img" gives "foto_RI.rel".
    if (n > 1) *rel = NomSenseExtensio(noms[0]) + "I.rel";
    else *rel = DonaNomFitxerREL(noms[0], nullptr, 0);
    return noms;
}

// What a conversion holds, released on every way out.
struct ConversioECW {
    // tipus and n tell the destructor how many entries fluxos has, so both must be set before
    // fluxos is allocated.
    int32_t tipus = 0, n = 0;
    VISTA_ECW *vista = nullptr;
    void **files = nullptr;
    METADADES_CAPA *md = nullptr;
    FILE **fluxos = nullptr;
    ESCRIPTOR_JPEG *jpeg = nullptr;
    // The outputs are written beside their names and take their places together once whole: a failure
    // leaves files that were there before as they were.
    std::unique_ptr<EscripturaConjunta> escriptura;
    // The body runs before the members are destroyed, so the streams are closed before escriptura
    // goes. The last argument, 0, leaves the library bound for other views.
    ~ConversioECW()
    {
        // The JPEG writer works on fluxos[0], so it is cancelled while that stream is still open.
        if (jpeg) AnullaEscripturaJPEG(jpeg);
        AlliberaConversioECW(tipus, n, vista, nullptr, files, md, nullptr, fluxos, nullptr, 0);
    }
    // The first call creates the joint writing and later ones add to it, so that one replacement
    // covers all the outputs. The stream returned is the caller's to close, here by way of fluxos.
    FILE *Obre(const char *nom)
    {
        if (!escriptura) escriptura = std::make_unique<EscripturaConjunta>(nom);
        FILE *f = escriptura->Obre(nom);
        if (!f) MostraMissatgeErrorId(kMsgNoCreaECW, nom);
        return f;
    }
};

} // namespace

void **ReservaFilesBandes(uint32_t n, size_t bytes_fila)
{
    auto **files = static_cast<void **>(calloc(n, sizeof(void *)));
    if (!files) return nullptr;
    // Sizes of at least 1 make a null result mean lack of memory and not an empty request.
    auto *bloc = static_cast<unsigned char *>(calloc(n ? n : 1, bytes_fila ? bytes_fila : 1));
    if (!bloc) {
        free(files);
        return nullptr;
    }
    // With 3 bands and rows of 100 bytes the pointers fall at 0, 100 and 200 of the block.
    // files[0] is the block's start, which the release relies on.
    for (uint32_t i = 0; i < n; i++) files[i] = bloc + i * bytes_fila;
    return files;
}

void AlliberaFilesBandes(void **files)
{
    if (!files) return;
    // Frees the rows of all the bands at once; the other pointers lie inside the same block and
    // must not be freed.
    free(files[0]);
    free(files);
}

// Takes ownership of all it is given. When fluxos is present flux is not looked at, and its length
// is n_bandes for SORTIDA_ECW_IMG_BANDES and 1 for the other kinds. Null streams are skipped, so a
// partly opened set can be passed.
void AlliberaConversioECW(int32_t tipus_sortida, int32_t n_bandes, VISTA_ECW *vista, uint32_t *bandes, void **files,
                          METADADES_CAPA *md, FILE *flux, FILE **fluxos, void *extra, int allibera_dll)
{
    TancaVistaECW(vista);
    free(bandes);
    AlliberaFilesBandes(files);
    if (md) AlliberaMetadades(md);
    if (fluxos) {
        const int32_t n = tipus_sortida == SORTIDA_ECW_IMG_BANDES ? n_bandes : 1;
        for (int32_t i = 0; i < n; i++)
            if (fluxos[i]) fclose(fluxos[i]);
        free(fluxos);
    } else if (flux)
        fclose(flux);
    free(extra);
    // Comes last, after the view opened through the library has been closed.
    if (allibera_dll) AlliberaDLLECW();
}

// Checks the source, settles the names, opens the outputs, builds the metadata in memory, copies
// the rows, puts the files in place and writes the REL. The order matters: a refused format or a
// failed read ends before any output takes its final name.
int ConverteixECWAIMG(const char *font, char ***noms, int comprimit, int32_t *n_bandes, uint16_t qualitat_jpeg,
                      int32_t *tipus_sortida, char **nom_rel)
{
    // Cleared before the first check, so that a failed call leaves no stale pointer.
    if (nom_rel) *nom_rel = nullptr;
    if (!font || !n_bandes) return 1;
    // A stream address is not a path on disk, so only files are tested for access.
    if (!EsURLECWP(font) && AccesFitxer(font, 4) != 0) {
        MostraMissatgeErrorId(kMsgNoObreFont, font);
        return 1;
    }
    // From here on a plain return is enough to release whatever has been opened or allocated.
    ConversioECW c;
    if (!(c.vista = ObreVistaECW(font))) return 1;
    NCS_INFO_FITXER_ECW *info = nullptr;
    if (int e = FuncionsECW.NCScbmGetViewFileInfoEx(c.vista->vista, &info); e || !info) {
        MostraErrorLlibreria(e, "(NCScbmGetViewFileInfoEx)");
        return 1;
    }
    const int32_t tipus_cella = c.vista->TipusCella;
    if (!TipusAcceptat(tipus_cella)) {
        MostraMissatgeError(FormataText("%s %s", FormataMissatge(kMsgTipusECW).c_str(), font).c_str());
        return 1;
    }
    // Check-only call: the source has opened and its cell type is accepted, but the band count is
    // not compared.
    if (!noms) return 0;
    const uint32_t n = c.vista->n_bandes, amplada = c.vista->amplada, alcada = c.vista->alcada;
    // -1 accepts whatever count the source has.
    if (*n_bandes != -1 && *n_bandes != int32_t(n)) {
        MostraMissatgeError((FormataMissatge(kMsgFormatECW, font) + FormataText(" nBands %d!=%d", int(n), int(*n_bandes))).c_str());
        return -1;
    }
    {
        std::vector<uint32_t> llista(n);
        for (uint32_t i = 0; i < n; i++) llista[i] = i;
        // The corners are inclusive: an image 1000 wide is asked for as columns 0 to 999 into 1000
        // output columns, so cells come one to one without resampling.
        if (int e = FuncionsECW.NCScbmSetFileView(c.vista->vista, n, llista.data(), 0, 0, amplada - 1, alcada - 1, amplada, alcada)) {
            MostraErrorLlibreria(e, "(NCScbmSetFileView)");
            return 1;
        }
    }
    std::string rel;
    const bool noms_fets = *noms == nullptr;
    if (noms_fets) {
        if (!(*noms = FesNomsSortida(font, n, &rel))) return 1;
    }
    // Names made here go back to the caller only when the conversion is done.
    struct NomsFets {
        char ***noms;
        uint32_t n;
        bool actiu;
        // Undoes the names on any return before actiu is cleared. With names supplied by the
        // caller actiu is false from the start and they are left alone.
        ~NomsFets()
        {
            if (!actiu) return;
            for (uint32_t i = 0; i < n; i++) free((*noms)[i]);
            free(*noms);
            *noms = nullptr;
        }
    } guarda_noms{noms, n, noms_fets};
    char **sortida = *noms;
    // The first name alone decides the format of the whole conversion.
    const std::string ext = DonaExtensioMinuscules(sortida[0]);
    const TipusProducteECW tp = TipusProducte(tipus_cella, comprimit);
    c.n = int32_t(n);
    if (ext == "jpg" || ext == "jpeg") {
        // The JPEG writer is fed rows of 8-bit samples, so wider cell types are refused instead of
        // being scaled.
        if (tipus_cella != NCSCT_UINT8) {
            MostraMissatgeError((FormataMissatge(kMsgFormatECW, font) + FormataText(" eType==%d", int(tipus_cella))).c_str());
            return 1;
        }
        if (n != 1 && n != 3) {
            MostraMissatgeError((FormataMissatge(kMsgFormatECW, font) + FormataText(" nBands==%d", int(n))).c_str());
            return 1;
        }
        if (!ConfirmaSobreescriure(sortida[0], 2)) return 1;
        // Set before fluxos exists, since the clean-up reads the number of streams from it.
        c.tipus = SORTIDA_ECW_JPEG;
        if (!(c.fluxos = static_cast<FILE **>(calloc(1, sizeof(FILE *))))) {
            MostraMissatgeErrorId(kMsgMemoriaECW);
            return 1;
        }
        if (!(c.fluxos[0] = c.Obre(sortida[0]))) return 1;
        if (!(c.jpeg = ObreEscripturaJPEG(c.fluxos[0], sortida[0], int(n), qualitat_jpeg, int32_t(amplada), int32_t(alcada), 0, nullptr)))
            return 1;
    } else if (ext == "img") {
        // The caller who passed -1 learns the real count here; the JPEG branch leaves it as it
        // was.
        if (*n_bandes == -1) *n_bandes = int32_t(n);
        if (*n_bandes < 1) {
            MostraMissatgeError((FormataMissatge(kMsgFormatECW, font) + FormataText(" nBands!=1 (%d)", int(n))).c_str());
            return 1;
        }
        c.tipus = n == 1 ? SORTIDA_ECW_IMG : SORTIDA_ECW_IMG_BANDES;
        // Zeroed, so that if opening the third file fails the clean-up closes just the first two.
        if (!(c.fluxos = static_cast<FILE **>(calloc(n, sizeof(FILE *))))) {
            MostraMissatgeErrorId(kMsgMemoriaECW);
            return 1;
        }
        for (uint32_t i = 0; i < (c.tipus == SORTIDA_ECW_IMG ? 1u : n); i++)
            if (!(c.fluxos[i] = c.Obre(sortida[i]))) return 1;
    } else {
        // Nothing would be written: said, rather than reported as done.
        MostraMissatgeErrorId(kMsgSortidaNoAdmesa, sortida[0], font);
        return 1;
    }
    // Given as soon as the kind is settled, so it may be set even when the conversion fails later.
    if (tipus_sortida) *tipus_sortida = c.tipus;
    const size_t bytes_fila = size_t(amplada) * tp.bytes;
    if (!(c.files = ReservaFilesBandes(n, bytes_fila))) {
        MostraMissatgeErrorId(kMsgMemoriaECW);
        return 1;
    }

    // The result's record: reference system by the library's names, georeference from the source's own
    // description.
    uint8_t tipus_srh = 1;
    char id_srh[80] = "", unitats[66] = "";
    DonaSistemaReferenciaECW(font, info->szProjection, info->szDatum, 0, &tipus_srh, id_srh, sizeof id_srh);
    // Units are asked for only while the reference system type is still the initial 1. Empty texts
    // go on as null below.
    if (tipus_srh == 1) DonaUnitatsCellaECW(info->eCellSizeUnits, unitats);
    if (!(c.md = CreaMetadadesRaster(tipus_srh, id_srh[0] ? id_srh : nullptr, unitats[0] ? unitats : nullptr, n,
                                     sortida[0], int32_t(amplada), int32_t(alcada), 0, tp.codi, nullptr)))
        return 1;
    DESCRIPCIO_BANDA *b = static_cast<BD_GENERICA *>(c.md->taula.descriptor)->banda;
    // The record was created with the first file's name only, so each further IMG band needs its
    // own heap copy. The bands of a JPEG share one file and skip this.
    if (c.tipus == SORTIDA_ECW_IMG_BANDES)
        for (uint32_t i = 1; i < n; i++) {
            free(b[i].NomFitxer);
            if (!(b[i].NomFitxer = strdup(sortida[i]))) {
                MostraMissatgeErrorId(kMsgMemoriaECW);
                return 1;
            }
        }
    {
        METADADES_CAPA *md_font = nullptr;
        // A description beside the source is preferred to one built from the image: for "foto.ecw"
        // it is "fotoW.rel". Streams have no such neighbour and go straight to the second way.
        const std::string rel_font = NomSenseExtensio(font) + "W.rel";
        if (!EsURLECWP(font) && AccesFitxer(rel_font.c_str(), 0) == 0) LlegeixMetadades(rel_font.c_str(), &md_font, nullptr, 0);
        else CreaDescripcioRasterDesDeECW(font, &md_font);
        if (!md_font || !md_font->taula.descriptor) {
            if (md_font) AlliberaMetadades(md_font);
            MostraMissatgeErrorId(kMsgMetadadesFont);
            return 1;
        }
        // Copied by value, because the source's record is released on the next line.
        const ENVOLUPANT env = static_cast<BD_GENERICA *>(md_font->taula.descriptor)->banda[0].DescEspacial.env;
        AlliberaMetadades(md_font);
        for (uint32_t i = 0; i < n; i++) {
            b[i].DescEspacial.env = env;
            // The increments carry the direction of the axes, while the record gets plain sizes:
            // -0.5 becomes 0.5.
            b[i].AmpladaCella = fabs(info->fCellIncrementX);
            b[i].AlcadaCella = fabs(info->fCellIncrementY);
        }
        ActualitzaMetadadesGlobalsDeBandes(c.md);
    }

    for (uint32_t f = 0; f < alcada; f++) {
        // The call takes no row number: each one delivers the next row of the view for every band,
        // so none may be skipped or repeated.
        if (int e = FuncionsECW.NCScbmReadViewLineBILEx(c.vista->vista, tipus_cella, c.files)) {
            MostraMissatgeError((TextErrorECW(e) + FormataMissatge(kMsgFilaECW, long(f))).c_str());
            return 1;
        }
        if (c.tipus == SORTIDA_ECW_JPEG) {
            if (EscriuFilaJPEG(c.jpeg, reinterpret_cast<unsigned char **>(c.files))) return 1;
        } else {
            for (uint32_t i = 0; i < (c.tipus == SORTIDA_ECW_IMG ? 1u : n); i++)
                if (EscriuFilaIMG(c.fluxos[i], c.files[i], MODE_RLE_AMB_LITERALS, int32_t(amplada), tp.codi,
                                  uint32_t(bytes_fila), tp.bytes)) {
                    MostraMissatgeErrorId(kMsgNoCreaECW, sortida[i]);
                    return 1;
                }
        }
    }
    if (c.jpeg) {
        ESCRIPTOR_JPEG *j = c.jpeg;
        // Cleared before closing, so that the destructor does not cancel a writer that has already
        // been finished.
        c.jpeg = nullptr;
        if (TancaEscripturaJPEG(j)) return 1;
    }
    for (uint32_t i = 0; i < (c.tipus == SORTIDA_ECW_IMG_BANDES ? n : 1u); i++) {
        FILE *f = c.fluxos[i];
        c.fluxos[i] = nullptr;
        // Buffered data may fail to reach the disk only at this point, so the result is checked.
        // The entry is cleared first to avoid a second close, and all the streams must be closed
        // before the replacement below.
        if (fclose(f)) {
            MostraMissatgeErrorId(kMsgNoCreaECW, sortida[i]);
            return 1;
        }
    }
    std::string fallat;
    // escriptura exists here, as both accepted formats have opened at least one output. If no
    // failing name comes back, the first output is reported.
    if (c.escriptura->Substitueix(&fallat)) {
        MostraMissatgeErrorId(kMsgNoCreaECW, fallat.empty() ? sortida[0] : fallat.c_str());
        return 1;
    }
    if (n > 1) {
        const std::string nom_font = NomSenseCarpeta(font).substr(0, 360);
        for (uint32_t i = 0; i < n; i++)
            CopiaCadenaAcotada(b[i].descripcio[0], FormataMissatge(kMsgBandaExtreta, int(i), nom_font.c_str()).c_str(),
                               MIDA_DESCRIPCIO_BANDA);
        // Repeated because the band descriptions have changed since the first update.
        ActualitzaMetadadesGlobalsDeBandes(c.md);
    }
    AfegeixProcesActualLlinatge(&c.md->llinatge, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (EscriuMetadades(noms_fets ? rel.c_str() : sortida[0], c.md, 0)) return 1;
    if (noms_fets) {
        if (nom_rel) *nom_rel = strdup(rel.c_str());
    }
    // Last step before success: the names made here now belong to the caller.
    guarda_noms.actiu = false;
    return 0;
}

namespace {

// The codes match those of TipusProducte but are always positive, since the rows examined come
// uncompressed from the library.
uint8_t BytesCellaEstadistica(int32_t tipus, int8_t *codi)
{
    switch (tipus) {
    case NCSCT_UINT8: *codi = 1; return 1;
    case NCSCT_INT16: *codi = 2; return 2;
    case NCSCT_UINT16: *codi = 5; return 2;
    case NCSCT_INT32: *codi = 3; return 4;
    case NCSCT_IEEE4: *codi = 4; return 4;
    default: *codi = 1; return 1;
    }
}

// Minimum and maximum of the listed bands of the view at the factor; 0, 1 or 2 (error 75 when asked).
int MinMaxECW(VISTA_ECW *v, const std::vector<uint32_t> &bandes, double *minims, double *maxims, const double *nodata,
              double factor, bool distingeix_75)
{
    uint32_t w = v->amplada, h = v->alcada;
    if (factor != 0) {
        // The factor multiplies the cell size: an extent of 1000 with cells of 0.5 has 2000
        // columns, and factor 4 gives 1000 / (4 * 0.5) = 500. At least one column is kept.
        w = uint32_t(std::max<int32_t>(1, ArrodoneixAEnter((v->env.MaxX - v->env.MinX) / (factor * v->AmpladaCella))));
        // AlcadaCella is negative in a view whose rows run from north to south; the sign change
        // makes the quotient positive.
        h = uint32_t(std::max<int32_t>(1, ArrodoneixAEnter((v->env.MaxY - v->env.MinY) / (factor * -v->AlcadaCella))));
    }
    int8_t codi;
    const uint8_t bytes = BytesCellaEstadistica(v->TipusCella, &codi);
    void **files = ReservaFilesBandes(uint32_t(bandes.size()), size_t(w) * bytes);
    if (!files) {
        MostraMissatgeErrorId(kMsgMemoriaECW);
        return 1;
    }
    std::vector<uint32_t> llista = bandes;
    // The region is the whole image and only the output size shrinks, so the library does the
    // reduction. This replaces the view's earlier setting: a reader using the same view must set
    // its own again.
    if (int e = FuncionsECW.NCScbmSetFileView(v->vista, uint32_t(llista.size()), llista.data(), 0, 0, v->amplada - 1,
                                              v->alcada - 1, w, h)) {
        AlliberaFilesBandes(files);
        MostraErrorLlibreria(e, "(NCScbmSetFileView)");
        // The message has been shown in both cases; 2 only lets a caller that asked for it tell
        // error 75 apart.
        return distingeix_75 && e == NCS_ERROR_VISTA_75 ? 2 : 1;
    }
    for (size_t i = 0; i < bandes.size(); i++) {
        // The minimum starts above the maximum, so that the first cell counted can replace both.
        minims[i] = 2.9e301;
        maxims[i] = -2.9e301;
    }
    for (uint32_t f = 0; f < h; f++) {
        if (int e = FuncionsECW.NCScbmReadViewLineBILEx(v->vista, v->TipusCella, files)) {
            AlliberaFilesBandes(files);
            MostraMissatgeError((TextErrorECW(e) + FormataMissatge(kMsgFilaECW, long(f))).c_str());
            return 1;
        }
        for (size_t i = 0; i < bandes.size(); i++)
            CalculaMinMaxFilaIMG(codi, int32_t(w), files[i], &minims[i], &maxims[i], nodata);
    }
    AlliberaFilesBandes(files);
    return 0;
}

} // namespace

// Bands count from 0. The list of one band makes minim and maxim work as arrays of one element,
// and error 75 comes back as a plain 1.
int CalculaMinMaxBandaECW(VISTA_ECW *vista, double *minim, double *maxim, const double *nodata, uint32_t banda,
                          double factor)
{
    if (!vista || !minim || !maxim || banda >= vista->n_bandes) return 1;
    return MinMaxECW(vista, {banda}, minim, maxim, nodata, factor, false);
}

int CalculaMinMaxBandesECW(VISTA_ECW *vista, double **minims, double **maxims, const double *nodata, double factor)
{
    if (!vista || (!minims && !maxims)) return 1;
    const uint32_t n = vista->n_bandes;
    std::vector<uint32_t> bandes(n);
    for (uint32_t i = 0; i < n; i++) bandes[i] = i;
    // Both arrays are needed for the calculation even if the caller wants only one.
    auto *mn = static_cast<double *>(calloc(n, sizeof(double)));
    auto *mx = static_cast<double *>(calloc(n, sizeof(double)));
    if (!mn || !mx) {
        free(mn);
        free(mx);
        MostraMissatgeErrorId(kMsgMemoriaECW);
        return 1;
    }
    int r = MinMaxECW(vista, bandes, mn, mx, nodata, factor, true);
    // The partial results are dropped and the caller's pointers set to null, so nothing is left to
    // free after a failed calculation.
    if (r) {
        free(mn);
        free(mx);
        if (minims) *minims = nullptr;
        if (maxims) *maxims = nullptr;
        return r;
    }
    // A requested array passes to the caller, who releases it with free; the other is freed here.
    if (minims) *minims = mn;
    else free(mn);
    if (maxims) *maxims = mx;
    else free(mx);
    return 0;
}
