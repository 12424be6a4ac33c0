// Raster documentation files: the data-type table, the reader and writer of ".doc" and ".rdc" files, legend
// categories and category lists.
#include "metadata/catgoria.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include <windows.h>

#include "general/cadenes.h"
#include "general/camins.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/nombtext.h"
#include "general/stb.h"
#include "refsys/ids_sr.h"
#include "metadata/docdvc_comu.h"

using namespace docdvc;

namespace {

// Each row ties a type's text in the file to its numeric code and sizes. The table is searched by
// text when reading and by code when a text is assigned, and the first match is taken, so both
// must stay unique.
struct TipusDades {
    const char *text;
    int8_t codi;
    uint8_t bytes;
    // The same figure as bytes, but negative for the RLE and image-format types.
    int16_t mida;
};
// An RLE code is the plain code negated. In two-digit codes the tens give the data type and the
// units the format: 24 is integer (2) in ECW (4), and 54 is uinteger in the same format.
const TipusDades kTipusCatgoria[] = {
    {"bit", 0, 0, 0},
    {"byte", 1, 1, 1},
    {"integer", 2, 2, 2},
    {"uinteger", 5, 2, 2},
    {"long", 3, 4, 4},
    {"real", 4, 4, 4},
    {"double", 8, 8, 8},
    {"byte-RLE", -1, 1, -1},
    {"integer-RLE", -2, 2, -2},
    {"uinteger-RLE", -5, 2, -2},
    {"long-RLE", -3, 4, -4},
    {"real-RLE", -4, 4, -4},
    {"double-RLE", -8, 8, -8},
    {"byte-JPEG", 11, 1, -1},
    {"byte-JPEG2000", 12, 1, -1},
    {"byte-MrSID", 13, 1, -1},
    {"byte-ECW", 14, 1, -1},
    {"byte-TIFF", 15, 1, -1},
    {"integer-JPEG2000", 22, 2, -2},
    {"integer-MrSID", 23, 2, -2},
    {"integer-ECW", 24, 2, -2},
    {"integer-TIFF", 25, 2, -2},
    {"uinteger-JPEG2000", 52, 2, -2},
    {"uinteger-MrSID", 53, 2, -2},
    {"uinteger-ECW", 54, 2, -2},
    {"uinteger-TIFF", 55, 2, -2},
    {"long-JPEG2000", 32, 4, -4},
    {"long-MrSID", 33, 4, -4},
    {"long-ECW", 34, 4, -4},
    {"long-TIFF", 35, 4, -4},
    {"real-JPEG2000", 42, 4, -4},
    {"real-MrSID", 43, 4, -4},
    {"real-ECW", 44, 4, -4},
    {"real-TIFF", 45, 4, -4},
};

// The form of a raster documentation file: ".doc" or ".rdc"; its name, or "" when the extension is refused.
struct NomDocRaster {
    std::string nom;
    bool rdc = false;
};

NomDocRaster NomLectura(const char *path)
{
    std::string e = ExtensioCami(path);
    // A bare name is taken as that of the document itself: "sol" reads "sol.doc", as does
    // "sol.img" through the next line.
    if (e.empty()) return {std::string(path) + ".doc", false};
    if (!_stricmp(e.c_str(), "doc") || !_stricmp(e.c_str(), "img")) return {NomSenseExtensio(path) + ".doc", false};
    if (!_stricmp(e.c_str(), "rdc")) return {path, true};
    // An IDRISI raster's data is its ".rst": its documentation is the ".rdc" beside it, never the data.
    if (!_stricmp(e.c_str(), "rst")) return {NomSenseExtensio(path) + ".rdc", true};
    // Any other extension, such as "sol.txt", gives an empty name, which the reader answers with
    // message 11.
    return {"", false};
}

NomDocRaster NomEscriptura(const char *path)
{
    // Unlike the reading side, no extension is refused here: "sol.tif" is written as "sol.doc".
    std::string e = ExtensioCami(path);
    if (!_stricmp(e.c_str(), "rdc")) return {path, true};
    if (!_stricmp(e.c_str(), "rst")) return {NomSenseExtensio(path) + ".rdc", true};
    // Any other name is a data file's: its ".doc" is written beside it, never over it.
    return {NomSenseExtensio(path) + ".doc", false};
}

// Common exit for a failed read: it closes the file, frees the partly filled document and clears
// the current document name. It returns null so that callers can return its result directly. Pass
// a null f when the file was not opened or is already closed.
DOC_RASTER *FallaLecturaRaster(DOC_RASTER *doc, FILE *f)
{
    if (f) fclose(f);
    AlliberaDocRaster(doc);
    EstableixNomDocActual("");
    return nullptr;
}

std::string AmbCami(const std::string &t, const char *path)
{
    return t + " (" + path + ")";
}

// The range of values a data type holds, by type code; false for codes without a range test.
bool RangTipus(int codi, double *mn, double *mx)
{
    switch (codi) {
    case 0: *mn = 0, *mx = 1; return true;
    case 1: case -1: *mn = 0, *mx = 255; return true;
    case 2: case -2: *mn = -32768, *mx = 32767; return true;
    case 3: case -3: *mn = -2147483648.0, *mx = 2147483647.0; return true;
    // The bound lies just above the largest finite float, so that value still passes when the file
    // gives it rounded to 3.4028235e38.
    case 4: case -4: *mn = -3.4028235e38, *mx = 3.4028235e38; return true;
    case 5: case -5: *mn = 0, *mx = 65535; return true;
    // Codes without a range, such as 8, leave the outputs unset, so they may be read only after a
    // true result.
    default: return false;
    }
}

void AvisError(const std::string &text)
{
    FesSoMissatge(MB_ICONEXCLAMATION);
    MostraCaixaMissatge(FinestraPrincipalPrograma, text.c_str(), "Talvera: Error", MB_OK | MB_ICONEXCLAMATION, IDOK);
}

bool LlegeixEnterDoc(FILE *f, const char *key, long *out)
{
    char b[64];
    // The number is read from the current position, so the caller must already have found its key.
    if (!LlegeixMotDoc(f, b, sizeof b)) return false;
    char *fi;
    long v = strtol(b, &fi, 10);
    // No digits at all is a failure and leaves *out unchanged. Text after the digits is ignored:
    // "12abc" gives 12.
    if (fi == b) return false;
    *out = v;
    return true;
}

} // namespace

int InterpretaTipusDadesDocRaster(DOC_RASTER *doc)
{
    if (!doc) return 1;
    // The match is exact, case included. Code and both sizes are set together, and an unknown text
    // leaves all three as they were.
    for (const TipusDades &t : kTipusCatgoria)
        if (!strcmp(doc->TipusDades, t.text)) {
            doc->CodiTipus = t.codi;
            doc->BytesValor = t.bytes;
            doc->CodiMida = t.mida;
            return 0;
        }
    return 1;
}

int AssignaTextTipusDadesDocRaster(DOC_RASTER *doc)
{
    if (!doc) return 1;
    int c = doc->CodiTipus;
    // Bit and double types are refused although the table has rows for them, and the document's
    // text then stays as it was.
    if (c == 0 || c == 8 || c == -8 || c == CODI_TIPUS_BITS_SENSE_FILES) return 1;
    for (const TipusDades &t : kTipusCatgoria)
        if (t.codi == c) {
            CopiaCadenaAcotada(doc->TipusDades, t.text, sizeof doc->TipusDades);
            return 0;
        }
    return 1;
}

void BuidaComentarisDocRaster(DOC_RASTER *doc) { BuidaComentarisDoc(doc); }

void BuidaCategoriesDocRaster(DOC_RASTER *doc)
{
    if (!doc) return;
    // Slots past nCategories can exist up to the capacity, so the larger of the two is used to
    // release them all. Unused slots must be null for this to work.
    int32_t n = doc->CapacitatCategories > doc->nCategories ? doc->CapacitatCategories : doc->nCategories;
    AlliberaLlistaCategories(&n, &doc->categories, nullptr);
    doc->nCategories = doc->CapacitatCategories = 0;
}

void AlliberaDocRaster(DOC_RASTER *doc)
{
    if (!doc) return;
    // The lists are reached through doc, so they go before it. The document itself must come from
    // malloc or calloc.
    BuidaCategoriesDocRaster(doc);
    BuidaComentarisDocRaster(doc);
    free(doc);
}

char **ReservaLlistaCategories(int32_t *n)
{
    // At least 256 slots are reserved, but *n is not raised to say so: a request for 10 gives 256
    // slots and leaves *n at 10. Callers therefore record the capacity as the larger of the two.
    int32_t slots = std::max<int32_t>(n ? *n : 0, 256);
    // Zeroed slots let the release functions pass unused ones to free, which ignores null.
    char **l = (char **)calloc((size_t)slots, sizeof(char *));
    if (!l) {
        if (n) *n = 0;
        MostraMissatgeErrorId(264);
    }
    return l;
}

void AlliberaLlistaCategories(int32_t *n, char ***llista, int32_t **paral)
{
    // *n must not exceed the slots allocated, and each of those slots must be null or own its
    // string.
    if (llista && *llista && n)
        for (int32_t i = *n - 1; i >= 0; i--) free((*llista)[i]);
    if (llista) {
        free(*llista);
        *llista = nullptr;
    }
    if (paral) {
        free(*paral);
        *paral = nullptr;
    }
    if (n) *n = 0;
}

// The slot is overwritten without being freed, so it must not own a string on entry. A null text
// is stored as an empty string, and a failed copy leaves the slot null.
int DuplicaCategoria(char **slot, const char *text)
{
    if (!slot) return 1;
    *slot = strdup(text ? text : "");
    if (!*slot) return MostraMissatgeErrorId(264), 1;
    return 0;
}

// Moves the string pointers to a new array without copying the strings. On failure the old list
// and the parallel array are freed and both counts become 0, so the caller must not go on using
// earlier pointers.
char **CanviaMidaLlistaCategories(char ***llista, int32_t *n_vell, int32_t *n_nou, int32_t **paral, bool mante_darrer,
                                  int32_t index)
{
    if (!llista || !n_vell || !n_nou) return nullptr;
    if (*n_vell == *n_nou) return *llista;
    // A size of zero or less releases everything and returns null, the same answer as a failure.
    if (*n_nou <= 0) {
        AlliberaLlistaCategories(n_vell, llista, paral);
        *n_nou = 0;
        return nullptr;
    }
    // An index outside the new size is reported and moved to the last slot: index 12 in a list of
    // 10 becomes 9.
    if (mante_darrer && index >= *n_nou) {
        MostraMissatgeErrorId(486, (long)__LINE__, "catgoria");
        index = *n_nou - 1;
    }
    int32_t slots = *n_nou;
    char **nova = ReservaLlistaCategories(&slots);
    if (!nova) {
        AlliberaLlistaCategories(n_vell, llista, paral);
        *n_nou = 0;
        return nullptr;
    }
    char **vella = *llista;
    // A null old list counts as having no entries, whatever *n_vell says.
    int32_t vell = vella ? *n_vell : 0;
    if (*n_nou < vell) {
        for (int32_t i = 0; i < *n_nou; i++) nova[i] = vella[i];
        for (int32_t i = *n_nou; i < vell; i++) {
            if (mante_darrer && i == index) continue;
            free(vella[i]);
        }
        // When shrinking, the entry at index is moved to the last slot. Going from 10 to 5 with
        // index 2, the string in slot 4 is freed, slot 4 takes the one from slot 2, and slot 2
        // becomes null so that no string has two owners.
        if (mante_darrer && index >= 0 && index < vell && index != *n_nou - 1) {
            free(nova[*n_nou - 1]);
            nova[*n_nou - 1] = vella[index];
            if (index < *n_nou) nova[index] = nullptr;
        }
    } else {
        for (int32_t i = 0; i < vell; i++) nova[i] = vella[i];
        if (mante_darrer && index >= 0) {
            // A list that had no entries has no last one to keep, so a "NODATA" entry is created
            // at index.
            if (vell == 0) {
                if (DuplicaCategoria(&nova[index], "NODATA")) {
                    free(nova);
                    AlliberaLlistaCategories(n_vell, llista, paral);
                    *n_nou = 0;
                    return nullptr;
                }
            } else if (index != vell - 1) {
                // When growing, the old last entry moves to index: from 5 to 10 with index 9, slot
                // 9 takes the string of slot 4 and slot 4 is cleared.
                nova[index] = nova[vell - 1];
                nova[vell - 1] = nullptr;
            }
        }
    }
    // Only the array is freed, since its remaining strings now belong to nova.
    free(vella);
    *llista = nova;
    if (paral && *paral) {
        // Entries added to the parallel array by growth have no defined value until the caller
        // fills them.
        int32_t *p = (int32_t *)realloc(*paral, (size_t)*n_nou * sizeof(int32_t));
        if (!p) {
            // The list is already the new array here, with at least 256 slots, so that count
            // covers it. A failed realloc leaves the old parallel array allocated, and the release
            // call frees it too.
            int32_t n = std::max(*n_nou, 256);
            AlliberaLlistaCategories(&n, llista, paral);
            *n_vell = *n_nou = 0;
            MostraMissatgeErrorId(264);
            return nullptr;
        }
        *paral = p;
    }
    *n_vell = *n_nou;
    return *llista;
}

int AssignaCategoriaDocRaster(DOC_RASTER *doc, const char *text, int32_t index, int option)
{
    if (!doc) return 2;
    if (index < 0) return 1;
    if (!text) text = "";
    if (index < doc->nCategories && doc->categories) {
        char *vell = doc->categories[index];
        char *nou;
        // With bit 1 of option set, a differing text is joined to the old one: "forest" over
        // "wood" gives "forest / wood". Empty or identical old texts are simply replaced.
        if ((option & 1) && vell && !EsCadenaBuida(vell) && strcmp(vell, text) != 0) {
            std::string s = std::string(text) + " / " + vell;
            nou = strdup(s.c_str());
        } else
            nou = strdup(text);
        // The old string is freed only after the new one exists, so running out of memory keeps
        // the category.
        if (!nou) return MostraMissatgeErrorId(264), 2;
        free(vell);
        doc->categories[index] = nou;
        return 0;
    }
    // Keeps index + 150000 below from overflowing a 32-bit integer.
    if (index > INT32_MAX - 150000) return MostraMissatgeErrorId(264), 2;
    if (!doc->categories) {
        // A wide margin is reserved so that adding categories one after another seldom
        // reallocates: index 3 asks for 150003 slots.
        int32_t n = index + 150000;
        doc->categories = ReservaLlistaCategories(&n);
        if (!doc->categories) return 2;
        doc->CapacitatCategories = std::max(n, 256);
        doc->nCategories = 0;
    } else if (index >= doc->CapacitatCategories) {
        // The old size passed is the capacity, not the count, so every existing slot is carried
        // over.
        int32_t vell = doc->CapacitatCategories, nou = index + 150000;
        if (!CanviaMidaLlistaCategories(&doc->categories, &vell, &nou, nullptr, false, 0)) {
            // The resize has already freed the list, so the counts must drop to 0 with it.
            doc->nCategories = doc->CapacitatCategories = 0;
            return 2;
        }
        doc->CapacitatCategories = std::max(nou, 256);
    }
    // Slots skipped over become null: with 3 categories and index 7, slots 3 to 6 are cleared and
    // the count becomes 8. The writer puts out a null slot as an empty text.
    for (int32_t i = doc->nCategories; i < index; i++) {
        free(doc->categories[i]);
        doc->categories[i] = nullptr;
    }
    char *c = strdup(text);
    if (!c) return MostraMissatgeErrorId(264), 2;
    free(doc->categories[index]);
    doc->categories[index] = c;
    doc->nCategories = index + 1;
    return 0;
}

int AfegeixComentariDocRaster(DOC_RASTER *doc, const char *text)
{
    return doc ? AfegeixComentariDoc(&doc->comentaris, text) : 0;
}

int AssignaTitolDocRaster(DOC_RASTER *doc, const char *text)
{
    if (doc) AssignaTitolDoc(doc->titol, text);
    return 0;
}

void AssignaSistemaReferenciaPerDefecteDocRaster(DOC_RASTER *doc)
{
    if (!doc) return;
    // The limits are passed along, so they should be filled in before this call.
    DonaSistemaReferenciaPerDefecte(doc->SistemaReferencia, doc->UnitatsReferencia, doc->MinX, doc->MaxX, doc->MinY,
                                    doc->MaxY);
}

// Keys are asked for in a fixed sequence, so the order of these steps must follow the file's
// layout. A failing step releases what was read, so the caller gets either a document to free with
// AlliberaDocRaster or null.
DOC_RASTER *LlegeixDocRaster(const char *path, uint8_t flags)
{
    (void)flags;
    if (!path || !path[0]) return MostraMissatgeErrorId(34), nullptr;
    NomDocRaster nd = NomLectura(path);
    if (nd.nom.empty()) return MostraMissatgeErrorId(11), nullptr;
    DOC_RASTER *doc = (DOC_RASTER *)calloc(1, sizeof(DOC_RASTER));
    if (!doc) return MostraMissatgeErrorId(264), nullptr;
    // The name stays set while the file is being read, and each later exit clears it again.
    EstableixNomDocActual(path);
    FILE *f = ObreFitxer(nd.nom.c_str(), "rb");
    if (!f) return FallaLecturaRaster(doc, nullptr);
    const int M = DOC_INFORMA_TOT;
    char b[512];
    // Shows the message and then releases everything. It closes f, so it can be used only while
    // the file is open.
    auto falla = [&](const std::string &missatge) {
        MostraMissatgeError(missatge.c_str());
        return FallaLecturaRaster(doc, f);
    };
    if (nd.rdc && LlegeixClauDoc(b, 512, f, "file format", M)) return FallaLecturaRaster(doc, f);
    if (LlegeixClauDoc(b, MIDA_TITOL_DOC, f, "file title", M)) return FallaLecturaRaster(doc, f);
    CopiaCadenaAcotada(doc->titol, Llegit(b).c_str(), sizeof doc->titol);
    if (LlegeixClauDoc(b, MIDA_TIPUS_DADES_DOC, f, "data type", M)) return FallaLecturaRaster(doc, f);
    if (!strcmp(b, "RGB24") || !strcmp(b, "RGB8")) return falla(FormataMissatge(251));
    // This list is narrower than the type table: "uinteger" and "double" have rows there but are
    // refused here. Each text accepted does have a row, which is why the result of the lookup
    // below is not checked.
    static const char *const kAcceptats[] = {"bit",  "byte",     "integer",     "long",     "real",
                                             "byte-RLE", "integer-RLE", "long-RLE", "real-RLE"};
    if (std::none_of(std::begin(kAcceptats), std::end(kAcceptats), [&](const char *t) { return !strcmp(b, t); }))
        return falla(AmbCami(FormataMissatge(568, 1, b), path));
    CopiaCadenaAcotada(doc->TipusDades, b, sizeof doc->TipusDades);
    InterpretaTipusDadesDocRaster(doc);
    if (LlegeixClauDoc(b, 14, f, "file type", M)) return FallaLecturaRaster(doc, f);
    // The numbers stored match the positions of the same words in the writer's kFitxer array.
    if (!_stricmp(b, "binary"))
        doc->TipusFitxer = 1;
    else if (!_stricmp(b, "ascii"))
        doc->TipusFitxer = 2;
    else if (!_stricmp(b, "packed"))
        return falla(FormataText("%s (%s)", FormataMissatge(569).c_str(), path));
    else
        return falla(AmbCami(FormataMissatge(568, 2, b), path));
    long v;
    if (CercaClauDoc(f, "columns", M) != CLAU_DOC_TROBADA) return FallaLecturaRaster(doc, f);
    if (!LlegeixEnterDoc(f, "columns", &v)) return falla(FormataText("%s (%s)", FormataMissatge(584).c_str(), path));
    if (v < 1 || v > INT32_MAX) return falla(FormataMissatge(578));
    doc->columnes = (int32_t)v;
    if (CercaClauDoc(f, "rows", M) != CLAU_DOC_TROBADA) return FallaLecturaRaster(doc, f);
    if (!LlegeixEnterDoc(f, "rows", &v)) return falla(FormataText("%s (%s)", FormataMissatge(579).c_str(), path));
    if (v < 1 || v > INT32_MAX) return falla(FormataMissatge(580));
    doc->files = (int32_t)v;
    // Plain types have a fixed row length: 100 columns of "integer" take 200 bytes. RLE types have
    // negative codes and get 0. The product is 64-bit so that the limit test further down sees its
    // true size.
    int64_t per_fila = doc->CodiTipus > 0 ? (int64_t)doc->BytesValor * doc->columnes : 0;
    if (doc->CodiTipus == 0) {
        // Bit rows are first assumed to be padded to whole bytes, so 10 columns take 2 bytes. If
        // the ".img" cannot be opened, this assumption stands.
        per_fila = ((int64_t)doc->columnes + 7) / 8;
        std::string img = NomSenseExtensio(path) + ".img";
        if (FILE *r = ObreFitxer(img.c_str(), "rb")) {
            int64_t mida = -1;
            if (fseek(r, 0, SEEK_END) == 0) mida = ftell(r);
            fclose(r);
            if (mida != (int64_t)doc->files * per_fila) {
                // A size that does not fit padded rows may fit one continuous run of bits. For 10
                // columns and 5 rows, padded data takes 10 bytes and continuous data (50 + 7) / 8
                // = 7; the latter changes the type code and sets the row length to 0. Any other
                // size refuses the document.
                if (mida == ((int64_t)doc->columnes * doc->files + 7) / 8) {
                    per_fila = 0;
                    doc->CodiTipus = CODI_TIPUS_BITS_SENSE_FILES;
                } else
                    return falla(AmbCami(FormataMissatge(128, "bit"), path));
            }
        }
    }
    // BytesFila is a 32-bit field: 600 million "real" columns would need 2400 million bytes and
    // are refused.
    if (per_fila > INT32_MAX) return falla(AmbCami(FormataMissatge(128, doc->TipusDades), path));
    doc->BytesFila = (int32_t)per_fila;
    if (LlegeixClauDoc(doc->SistemaReferencia, sizeof doc->SistemaReferencia, f, "ref. system", M))
        return FallaLecturaRaster(doc, f);
    ConverteixAIdGeodes(doc->SistemaReferencia, sizeof doc->SistemaReferencia, nullptr, 0);
    if (LlegeixClauDoc(b, sizeof doc->UnitatsReferencia, f, "ref. units", M)) return FallaLecturaRaster(doc, f);
    CopiaCadenaAcotada(doc->UnitatsReferencia, Llegit(b).c_str(), sizeof doc->UnitatsReferencia);
    // The units are compared, ignoring case, with string 1058 in three languages, and a match is
    // replaced by string 1064 in the current one. The language the document was written in
    // therefore does not matter.
    for (int idioma : {IDIOMA_CATALA, IDIOMA_ANGLES, IDIOMA_CASTELLA}) {
        const char *pixels = stb(0, 1058, idioma);
        if (pixels && pixels[0] && !_stricmp(doc->UnitatsReferencia, pixels)) {
            CopiaCadenaAcotada(doc->UnitatsReferencia, stb(0, 1064, IDIOMA_ACTUAL), sizeof doc->UnitatsReferencia);
            break;
        }
    }
    if (CercaClauDoc(f, "unit dist.", M) != CLAU_DOC_TROBADA) return FallaLecturaRaster(doc, f);
    char *fi = nullptr;
    float unitat = LlegeixMotDoc(f, b, sizeof b) ? strtof(b, &fi) : 0;
    // fi is still null if no word was read and equals b if the word is not a number, so one test
    // covers both.
    if (!fi || fi == b) return falla(AmbCami(FormataMissatge(399, "unit. dist"), path));
    // Written as a negation so that a NaN is refused along with zero and negative values.
    if (!(unitat > 0)) return falla(FormataText("%s (%s)", FormataMissatge(581).c_str(), path));
    doc->UnitatDistancia = unitat;
    if (!LlegeixLimitDoc(f, "min. X", &doc->MinX, path) || !LlegeixLimitDoc(f, "max. X", &doc->MaxX, path))
        return FallaLecturaRaster(doc, f);
    // Equal limits and NaN fail this test too, so the cell width computed below is greater than
    // zero.
    if (!(doc->MaxX > doc->MinX)) return falla(FormataText("%s (%s)", FormataMissatge(153).c_str(), path));
    if (!LlegeixLimitDoc(f, "min. Y", &doc->MinY, path) || !LlegeixLimitDoc(f, "max. Y", &doc->MaxY, path))
        return FallaLecturaRaster(doc, f);
    if (!(doc->MaxY > doc->MinY)) return falla(FormataText("%s (%s)", FormataMissatge(154).c_str(), path));
    if (LlegeixClauDoc(b, sizeof doc->ErrorPosicio, f, "pos'n error", M)) return FallaLecturaRaster(doc, f);
    CopiaCadenaAcotada(doc->ErrorPosicio, Llegit(b).c_str(), sizeof doc->ErrorPosicio);
    if (LlegeixClauDoc(doc->resolucio, sizeof doc->resolucio, f, "resolution", M)) return FallaLecturaRaster(doc, f);
    // Cells that are not square are kept as they are: a reader asks no question.
    doc->AmpladaCella = (doc->MaxX - doc->MinX) / doc->columnes;
    doc->AlcadaCella = (doc->MaxY - doc->MinY) / doc->files;
    double *valors[] = {&doc->ValorMinim, &doc->ValorMaxim};
    const char *claus[] = {"min. value", "max. value"};
    for (int i = 0; i < 2; i++) {
        if (LlegeixClauDoc(b, 512, f, claus[i], M)) return FallaLecturaRaster(doc, f);
        // A blank limit is stored as undefined, with opposite signs for minimum and maximum. The
        // writer turns undefined limits back into blanks.
        if (EsCadenaBuida(b))
            *valors[i] = i == 0 ? VALOR_INDEFINIT_DOC : -VALOR_INDEFINIT_DOC;
        else if (sscanf(b, "%lf", valors[i]) != 1)
            return falla(AmbCami(FormataMissatge(399, claus[i]), path));
    }
    // The checks need both limits, so a document with one of them blank skips them. A "byte"
    // document with a maximum of 300 gets message 156 and is not loaded.
    if (EsDoubleDefinit(doc->ValorMinim) && EsDoubleDefinit(doc->ValorMaxim)) {
        double mn, mx;
        std::string avis;
        if (doc->ValorMaxim < doc->ValorMinim)
            avis = FormataMissatge(155);
        else if (RangTipus(doc->CodiTipus, &mn, &mx) && (doc->ValorMinim < mn || doc->ValorMaxim > mx))
            avis = FormataMissatge(156);
        if (!avis.empty()) {
            AvisError(FormataText("%s (%s)", avis.c_str(), path));
            return FallaLecturaRaster(doc, f);
        }
    }
    char linia[512];
    bool ok = fgets(linia, sizeof linia, f) != nullptr;
    // "display min" is optional. When it is there, that line and the one after it are skipped to
    // reach the units, which is why whole lines are read here instead of asking for a key.
    if (ok && !strncmp(linia, "display min", 11)) ok = fgets(linia, sizeof linia, f) && fgets(linia, sizeof linia, f);
    const char *dos_punts = ok && !strncmp(linia, "value units", 11) ? strchr(linia, ':') : nullptr;
    // Two characters must follow the colon, which a blank and a line end satisfy, so empty units
    // are accepted.
    if (!dos_punts || strlen(dos_punts + 1) < 2) return falla(AmbCami(FormataMissatge(399, "value units"), path));
    // Skips the colon and the character after it: "value units : m" gives "m".
    std::string unitats = dos_punts + 2;
    while (!unitats.empty() && (unitats.back() == '\r' || unitats.back() == '\n')) unitats.pop_back();
    CopiaCadenaAcotada(doc->UnitatsValor, Llegit(unitats.c_str()).c_str(), sizeof doc->UnitatsValor);
    if (LlegeixClauDoc(b, sizeof doc->ErrorValor, f, "value error", M)) return FallaLecturaRaster(doc, f);
    CopiaCadenaAcotada(doc->ErrorValor, Llegit(b).c_str(), sizeof doc->ErrorValor);
    if (LlegeixClauDoc(b, sizeof doc->ValorIndicador, f, "flag value", M)) return FallaLecturaRaster(doc, f);
    CopiaCadenaAcotada(doc->ValorIndicador, Llegit(b).c_str(), sizeof doc->ValorIndicador);
    // This looks only at the characters and does not parse a number: "-9999" counts as numeric,
    // while "none" and an empty text do not.
    doc->IndicadorNumeric = !EsCadenaBuida(doc->ValorIndicador) &&
                            strspn(doc->ValorIndicador, "0123456789.-+eE") == strlen(doc->ValorIndicador);
    if (LlegeixClauDoc(b, sizeof doc->DefinicioIndicador, f, "flag def'n", M)) return FallaLecturaRaster(doc, f);
    CopiaCadenaAcotada(doc->DefinicioIndicador, Llegit(b).c_str(), sizeof doc->DefinicioIndicador);
    if (CercaClauDoc(f, "legend cats", M) != CLAU_DOC_TROBADA) return FallaLecturaRaster(doc, f);
    if (!LlegeixEnterDoc(f, "legend cats", &v) || v > INT32_MAX)
        return falla(AmbCami(FormataMissatge(399, "legend cats"), path));
    if (v < 0) return falla(FormataText("%s (%s)", FormataMissatge(400).c_str(), path));
    // The count is the file's word: slots grow with the lines actually read.
    int32_t n_cats = (int32_t)v;
    if (n_cats > 0) {
        // The first reservation asks for no more than 256 slots, however many categories the file
        // announces.
        int32_t n = std::min<int32_t>(n_cats, 256);
        doc->categories = ReservaLlistaCategories(&n);
        doc->CapacitatCategories = doc->categories ? 256 : 0;
    }
    const char *clau_cat = nd.rdc ? "code" : "category";
    for (int32_t i = 0; doc->categories && i < n_cats; i++) {
        // The text is stored under i, the order of reading; the number on the line is not checked
        // here.
        int r = CercaClauDoc(f, clau_cat, DOC_INFORMA_SENSE_BLANC);
        char cat[256];
        if ((r != CLAU_DOC_TROBADA && r != CLAU_DOC_SENSE_BLANC) || !fgets(cat, sizeof cat, f))
            return falla(AmbCami(FormataMissatge(401, (long)i), path));
        size_t len = strlen(cat);
        // A line of 255 characters without a line end did not fit the buffer. That is reported,
        // but the read goes on with the text cut short.
        if (len < 255 || cat[254] == '\n')
            cat[strcspn(cat, "\r\n")] = '\0';
        else
            MostraMissatgeError(AmbCami(FormataMissatge(573, (int)i, (short)256, (short)255), path).c_str());
        if (i >= doc->CapacitatCategories) {
            // The capacity doubles but stops at the announced count: for 600 categories it goes
            // 256, 512, 600.
            int64_t nova = std::min<int64_t>((int64_t)doc->CapacitatCategories * 2, n_cats);
            char **l = (char **)realloc(doc->categories, (size_t)nova * sizeof(char *));
            if (!l) return falla(FormataMissatge(268, (long)i));
            // realloc does not clear the added slots, and releasing the document frees each slot
            // up to the capacity, so they must be null first.
            std::fill(l + doc->CapacitatCategories, l + nova, nullptr);
            doc->categories = l;
            doc->CapacitatCategories = (int32_t)nova;
        }
        doc->categories[i] = strdup(Llegit(cat).c_str());
        if (!doc->categories[i]) return falla(FormataMissatge(268, (long)i));
        doc->nCategories = i + 1;
    }
    if (n_cats > 0 && !doc->categories) doc->CapacitatCategories = 0;
    LlegeixComentarisDoc(f, &doc->comentaris);
    // A read error ends fgets just as the end of the file does, so it has to be asked for
    // separately.
    if (ferror(f)) return falla(FormataMissatge(20, nd.nom.c_str()));
    if (fclose(f) != 0) {
        MostraMissatgeErrorId(26, nd.nom.c_str());
        // fclose has ended the stream even though it failed, so f must not be passed on to be
        // closed again.
        return FallaLecturaRaster(doc, nullptr);
    }
    EstableixNomDocActual("");
    return doc;
}

// The whole text is built in memory and handed over in one call at the end, so a failure before
// that does not touch the file. The document is not constant: a blank resolution is filled in and
// its comments are passed on for change.
int EscriuDocRaster(DOC_RASTER *doc, const char *path)
{
    if (!path || !path[0] || !doc) return MostraMissatgeErrorId(34), 1;
    NomDocRaster nd = NomEscriptura(path);
    // TipusFitxer indexes the four names below, so a value outside 0 to 3 would read past the
    // array. Both 0 and 1 are written as "binary".
    if (doc->TipusFitxer < 0 || doc->TipusFitxer > 3) {
        MostraMissatgeErrorId(486, (long)__LINE__, "catgoria");
        return 4;
    }
    static const char *const kFitxer[] = {"binary", "binary", "ascii", "packet binary"};
    std::string t;
    // An ".rdc" begins with its format line, which its reader expects.
    if (nd.rdc) t = "file format : IDRISI Raster A.1\n";
    t += FormataText("file title  : %s", AEscriure(doc->titol).c_str());
    t += FormataText("\ndata type   : %s", doc->TipusDades);
    t += FormataText("\nfile type   : %s", kFitxer[doc->TipusFitxer]);
    t += FormataText("\ncolumns     : %ld", (long)doc->columnes);
    t += FormataText("\nrows        : %ld", (long)doc->files);
    t += LiniesReferenciaDoc(doc->SistemaReferencia, doc->UnitatsReferencia, doc->UnitatDistancia, doc->MinX, doc->MaxX,
                             doc->MinY, doc->MaxY, doc->ErrorPosicio);
    char n[400];
    // A blank resolution takes the cell width with 15 significant digits, and the document keeps
    // that text after the write.
    if (EsCadenaBuida(doc->resolucio)) {
        RealACadenaXifresSignificatives(n, 15, doc->AmpladaCella);
        CopiaCadenaAcotada(doc->resolucio, n, sizeof doc->resolucio);
    }
    t += FormataText("\nresolution  : %s", doc->resolucio);
    const struct {
        const char *format;
        double v;
    } valors[] = {{"\nmin. value  : %s", doc->ValorMinim}, {"\nmax. value  : %s", doc->ValorMaxim}};
    for (auto &l : valors) {
        t += FormataText(l.format, EsDoubleDefinit(l.v) ? TextSignificatiuSenseZeros(l.v).c_str() : "");
    }
    t += FormataText("\nvalue units : %s", AEscriure(doc->UnitatsValor).c_str());
    t += FormataText("\nvalue error : %s", AEscriure(doc->ErrorValor).c_str());
    t += FormataText("\nflag value  : %s", AEscriure(doc->ValorIndicador).c_str());
    t += FormataText("\nflag def'n  : %s", AEscriure(doc->DefinicioIndicador).c_str());
    int32_t nc = doc->categories ? doc->nCategories : 0;
    t += FormataText("\nlegend cats : %d", nc);
    // The formats keep the colon in one column up to 9999: "category  5 :" and "category1000:"
    // both have 13 characters. From 10000 on it moves to the right.
    for (int32_t i = 0; i < nc; i++) {
        std::string c = AEscriure(doc->categories[i] ? doc->categories[i] : "");
        if (nd.rdc)
            t += FormataText("\ncode %6ld : %s", (long)i, c.c_str());
        else if (i <= 999)
            t += FormataText("\ncategory%3ld : %s", (long)i, c.c_str());
        else if (i <= 9999)
            t += FormataText("\ncategory%4ld: %s", (long)i, c.c_str());
        else
            t += FormataText("\ncategory%ld: %s", (long)i, c.c_str());
    }
    // This works on the document's own comments and must come before the comment block is built,
    // so that what it adds reaches the file.
    if (AfegeixHistoriaProcesComentaris(&doc->comentaris) != 0) {
        MostraMissatgeErrorId(40, nd.nom.c_str());
        return 4;
    }
    t += BlocComentarisDoc(doc->comentaris);
    return EscriuDocAlCostat(nd.nom.c_str(), t);
}
