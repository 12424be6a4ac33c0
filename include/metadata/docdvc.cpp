// Vector documentation files (".dvt", ".dva", ".dvn", ".dvp" beside the product's vector files, ".dvc"
// beside an ASCII vector file): the record, its reader and writer, the polygon files an arc file lists, and
// the copies of a layer's documentation.
#include "metadata/docdvc.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include <windows.h>

#include "general/cadenes.h"
#include "general/camins.h"
#include "general/codipag.h"
#include "general/copiafit.h"
#include "general/datfitx.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/nombtext.h"
#include "general/numeric.h"
#include "refsys/ids_sr.h"
#include "metadata/docdvc_comu.h"

namespace {

// One documentation form: the two extensions that select it, the extension of its documentation
// file, and the object type implied by that choice. A null objecte marks the ".dvc" form, whose
// file states its own id, file and object types.
struct FormaDoc {
    const char *ext[2];
    const char *doc;
    const char *objecte; // null: read from the file
};
// The order matters. FormaDeExtensio returns entry 4 for an empty extension, and DonaExtensioDoc
// scans the first four entries by index, so a new form must not shift these.
const FormaDoc kFormes[] = {
    {{"pnt", "dvt"}, ".dvt", "point"}, {{"arc", "dva"}, ".dva", "arc"}, {{"nod", "dvn"}, ".dvn", "node"},
    {{"pol", "dvp"}, ".dvp", "polygon"}, {{"vec", "dvc"}, ".dvc", nullptr},
};

// The form of an extension with or without its dot; "" is the ".dvc" form; null when refused.
const FormaDoc *FormaDeExtensio(const char *ext)
{
    if (ext && ext[0] == '.') ext++;
    if (!ext || !ext[0]) return &kFormes[4];
    for (const FormaDoc &f : kFormes)
        if (_stricmp(ext, f.ext[0]) == 0 || _stricmp(ext, f.ext[1]) == 0) return &f;
    return nullptr;
}

} // namespace

namespace docdvc {

// A dot counts only after the last separator: "C:\a.b\roads" has its dot at 4 and its last
// backslash at 6 and gives "", while "C:\a.b\roads.arc" gives "arc". The result has no dot, and a
// null path gives "".
std::string ExtensioCami(const char *path)
{
    std::string s = path ? path : "";
    size_t barra = s.find_last_of("\\/"), punt = s.rfind('.');
    if (punt == std::string::npos || (barra != std::string::npos && punt < barra)) return "";
    return s.substr(punt + 1);
}

// The hook converts the characters in place, inside the string's own buffer, so its result must
// not be longer than the input. Returning through c_str() rebuilds the string up to its first
// null, which corrects the length if the hook shortened the text.
std::string Llegit(const char *text)
{
    std::string s = text ? text : "";
    if (GanxoTextDeFitxer) GanxoTextDeFitxer(s.data());
    return s.c_str();
}

// Counterpart of Llegit for text on its way to a file, with the same in-place limit on the hook.
// Null becomes an empty string, so the writers can pass optional fields directly.
std::string AEscriure(const char *text)
{
    std::string s = text ? text : "";
    if (GanxoTextAFitxer) GanxoTextAFitxer(s.data());
    return s.c_str();
}

// Only blanks and tabs are skipped before the word, so an empty value gives false instead of
// taking a word from the next line. A 512-byte buffer accepts up to 511 characters. After a false
// caused by length the buffer has no terminator and must not be read as text.
bool LlegeixMotDoc(FILE *f, char *buffer, size_t size)
{
    int c;
    do c = fgetc(f);
    while (c == ' ' || c == '\t');
    size_t n = 0;
    while (c != EOF && c != ' ' && c != '\t' && c != '\r' && c != '\n') {
        if (n + 1 >= size) return false; // a token no field can hold
        buffer[n++] = (char)c;
        c = fgetc(f);
    }
    // The delimiter goes back to the stream, so a line end is still there for whatever reads next.
    if (c != EOF) ungetc(c, f);
    buffer[n] = '\0';
    return n > 0;
}

// Finds the key, takes one word, lets DonaNumeroCompletatPrecisioDouble complete it and parses the
// result as a double. An empty word, a null completion and a failed parse all end in message 399
// with the key and path; when the key is not found, no message is added here.
bool LlegeixLimitDoc(FILE *f, const char *key, double *out, const char *path)
{
    char mot[512];
    if (CercaClauDoc(f, key, DOC_INFORMA_TOT) != CLAU_DOC_TROBADA) return false;
    if (LlegeixMotDoc(f, mot, sizeof mot)) {
        const char *complet = DonaNumeroCompletatPrecisioDouble(mot);
        if (complet && sscanf(complet, "%lf", out) == 1) return true;
    }
    MostraMissatgeError((FormataMissatge(399, key) + " (" + path + ")").c_str());
    return false;
}

// Takes everything from the current position to the end of the file, so it has to be the last read
// of a document. The previous comments are freed and replaced, and *comments stays null when no
// line qualifies.
void LlegeixComentarisDoc(FILE *f, char **comments)
{
    std::string c;
    char linia[254];
    while (fgets(linia, sizeof linia, f)) {
        size_t n = strlen(linia);
        size_t visibles = n;
        while (visibles > 0 && (linia[visibles - 1] == '\n' || linia[visibles - 1] == '\r')) visibles--;
        // The length is measured without the line end, so a line shorter than the comment prefix
        // is dropped, whatever its line ending.
        if (visibles < LLARGADA_PREFIX_COMENTARI_DOC) continue;
        c.append(linia, visibles);
        // A CR LF of the file is one line end in memory.
        c += '\n';
    }
    free(*comments);
    *comments = nullptr;
    if (c.empty()) return;
    if (GanxoTextDeFitxer) GanxoTextDeFitxer(c.data());
    *comments = strdup(c.c_str());
}

// The writers put the line end before each field and none after the last, so the leading line end
// here closes the last field. Without comments the block is that line end alone; otherwise the
// text is made to finish with one.
std::string BlocComentarisDoc(const char *comments)
{
    if (!comments || !comments[0]) return "\n";
    std::string s = "\n" + AEscriure(comments);
    if (s.back() != '\n') s += "\n";
    return s;
}

int EscriuDocAlCostat(const char *nom, const std::string &text)
{
    // Tested before writing, because afterwards the file may exist in either case. It decides
    // between result 2 with message 50, for a file that was already there, and result 3 with
    // message 40, for a new one.
    bool existia = AccesFitxer(nom, 0) == 0;
    switch (EscriuTextDocAlCostat(nom, text.c_str(), true)) {
    case 0:
        return 0;
    case 1:
        if (existia) {
            MostraMissatgeErrorId(50, nom);
            return 2;
        }
        MostraMissatgeErrorId(40, nom);
        return 3;
    default:
        MostraMissatgeErrorId(40, nom);
        return 4;
    }
}

} // namespace docdvc

using namespace docdvc;

// Accepts the data extensions of the first four forms, with or without the dot, but not the
// documentation ones: "arc" gives ".dva", while "dva" and "vec" give "". An "img" layer uses
// ".doc", which is not among the vector forms.
const char *DonaExtensioDoc(const char *extension)
{
    if (extension && extension[0] == '.') extension++;
    if (!extension) return "";
    for (int i = 0; i < 4; i++)
        if (_stricmp(extension, kFormes[i].ext[0]) == 0) return kFormes[i].doc;
    if (_stricmp(extension, "img") == 0) return ".doc";
    return "";
}

void BuidaComentarisDocVector(DOC_VECTOR *doc) { BuidaComentarisDoc(doc); }

// Pointer and count are reset together, so the record stays usable and a second call does no harm.
void BuidaCiclatsDocVector(DOC_VECTOR *doc)
{
    if (!doc) return;
    free(doc->Ciclats);
    doc->Ciclats = nullptr;
    doc->nCiclats = 0;
}

// Frees the comments, the polygon list and then the record itself, so the record must come from
// the malloc family, as in LlegeixDocVector and CopiaDocVector.
void AlliberaDocVector(DOC_VECTOR *doc)
{
    if (!doc) return;
    BuidaComentarisDocVector(doc);
    BuidaCiclatsDocVector(doc);
    free(doc);
}

namespace {

// Ends a read: the partial record released, the file closed, the document name reset.
DOC_VECTOR *FallaLectura(DOC_VECTOR *doc, FILE *f)
{
    // A null f means that the file was not opened or has already been closed.
    if (f) fclose(f);
    AlliberaDocVector(doc);
    EstableixNomDocActual("");
    return nullptr;
}

} // namespace

// Reads the fields in file order into a zeroed record, which the caller must release with
// AlliberaDocVector. Failures after the allocation leave through FallaLectura, so neither the file
// nor a half-filled record survives. A null result does not always come with a message, since a
// file that cannot be opened is silent.
DOC_VECTOR *LlegeixDocVector(const char *path, const char *extension, uint8_t flags)
{
    (void)flags;
    if (!path || !path[0]) {
        MostraMissatgeErrorId(34);
        return nullptr;
    }
    DOC_VECTOR *doc = (DOC_VECTOR *)calloc(1, sizeof(DOC_VECTOR));
    if (!doc) {
        MostraMissatgeErrorId(264);
        return nullptr;
    }
    // Set only once the record exists; from here on, success and failure both reset the name
    // before returning.
    EstableixNomDocActual(path);
    std::string ext_cami = ExtensioCami(path);
    const char *ext = extension ? extension : ext_cami.c_str();
    const FormaDoc *forma = FormaDeExtensio(ext);
    if (!forma) {
        MostraMissatgeError(FormataText("%s -> %s (%s)", FormataMissatge(11).c_str(), ext, path).c_str());
        return FallaLectura(doc, nullptr);
    }
    bool dvc = forma->objecte == nullptr;
    // The path loses its extension only if that extension belongs to a known form. "roads.arc"
    // becomes "roads.dva", but "roads.v2" read with ".dva" becomes "roads.v2.dva", since "v2" is
    // part of the name.
    std::string nom = (FormaDeExtensio(ext_cami.c_str()) ? NomSenseExtensio(path) : std::string(path)) + forma->doc;
    FILE *f = ObreFitxer(nom.c_str(), "rb");
    if (!f) return FallaLectura(doc, nullptr); // no documentation: not a failure to report
    const std::string cami = path;
    auto amb_cami = [&](const std::string &t) { return t + " (" + cami + ")"; };
    char b[512];

    if (LlegeixClauDoc(b, MIDA_TITOL_DOC, f, "file title", DOC_INFORMA_TOT)) return FallaLectura(doc, f);
    CopiaCadenaAcotada(doc->titol, Llegit(b).c_str(), sizeof doc->titol);
    if (dvc) {
        if (LlegeixClauDoc(b, 12, f, "id type", DOC_INFORMA_TOT)) return FallaLectura(doc, f);
        // "integer" and "long" share code 2, and the word itself is kept in TipusId so that the
        // writer repeats it unchanged. These comparisons are case-sensitive, unlike those of the
        // file type below.
        if (!strcmp(b, "integer") || !strcmp(b, "long"))
            doc->CodiTipusId = 2;
        else if (!strcmp(b, "real"))
            doc->CodiTipusId = 4;
        else if (!strcmp(b, "string"))
            doc->CodiTipusId = 0;
        else {
            MostraMissatgeError(amb_cami(FormataMissatge(568, 1, nom.c_str())).c_str());
            return FallaLectura(doc, f);
        }
        CopiaCadenaAcotada(doc->TipusId, b, sizeof doc->TipusId);
        if (LlegeixClauDoc(b, 14, f, "file type", DOC_INFORMA_TOT)) return FallaLectura(doc, f);
        // Only "ascii" passes in a ".dvc". The two binary kinds are recognised just to give their
        // own message, and any other word is reported as a bad value.
        if (_stricmp(b, "ascii") == 0)
            doc->TipusFitxer = FITXER_DOC_ASCII;
        else if (_stricmp(b, "binary") == 0 || _stricmp(b, "TopPolBinary") == 0) {
            MostraMissatgeError((FormataMissatge(568, 2, nom.c_str()) + "\n" + FormataMissatge(130)).c_str());
            return FallaLectura(doc, f);
        } else {
            MostraMissatgeError((FormataMissatge(568, 2, nom.c_str()) + "\n" + FormataMissatge(399, "file type")).c_str());
            return FallaLectura(doc, f);
        }
        if (LlegeixClauDoc(b, 12, f, "object type", DOC_INFORMA_TOT)) return FallaLectura(doc, f);
        CopiaCadenaAcotada(doc->TipusObjecte, b, sizeof doc->TipusObjecte);
    } else {
        // The other forms do not carry these three keys, so their values are fixed by the form.
        // TipusObjecte later selects the polygon or arc part of the file.
        strcpy(doc->TipusId, "long");
        doc->CodiTipusId = 2;
        doc->TipusFitxer = FITXER_DOC_BINARI;
        strcpy(doc->TipusObjecte, forma->objecte);
    }
    if (LlegeixClauDoc(doc->SistemaReferencia, sizeof doc->SistemaReferencia, f, "ref. system", DOC_INFORMA_TOT))
        return FallaLectura(doc, f);
    ConverteixAIdGeodes(doc->SistemaReferencia, sizeof doc->SistemaReferencia, nullptr, 0);
    if (LlegeixClauDoc(b, sizeof doc->UnitatsReferencia, f, "ref. units", DOC_INFORMA_TOT)) return FallaLectura(doc, f);
    CopiaCadenaAcotada(doc->UnitatsReferencia, Llegit(b).c_str(), sizeof doc->UnitatsReferencia);

    if (CercaClauDoc(f, "unit dist.", DOC_INFORMA_TOT) != CLAU_DOC_TROBADA) return FallaLectura(doc, f);
    char *fi = nullptr;
    float unitat = LlegeixMotDoc(f, b, sizeof b) ? strtof(b, &fi) : 0;
    // fi stays null when there was no word, and equals b when the word does not start with a
    // number; both count as an unreadable value.
    if (!fi || fi == b) {
        MostraMissatgeError(amb_cami(FormataMissatge(399, "unit dist")).c_str());
        return FallaLectura(doc, f);
    }
    // Written as a negated comparison so that a NaN is refused together with zero and negative
    // units.
    if (!(unitat > 0)) {
        MostraMissatgeError(FormataText("%s (%s)", FormataMissatge(581).c_str(), path).c_str());
        return FallaLectura(doc, f);
    }
    doc->UnitatDistancia = unitat;

    if (!LlegeixLimitDoc(f, "min. X", &doc->MinX, path) || !LlegeixLimitDoc(f, "max. X", &doc->MaxX, path))
        return FallaLectura(doc, f);
    // Equal limits are accepted, so a layer with a single point passes, but a minimum of 100 with
    // a maximum of 99 is refused. When neither limit is defined, their order is not checked.
    if ((EsDoubleDefinit(doc->MinX) || EsDoubleDefinit(doc->MaxX)) && doc->MaxX < doc->MinX) {
        MostraMissatgeError(amb_cami(FormataMissatge(151)).c_str());
        return FallaLectura(doc, f);
    }
    if (!LlegeixLimitDoc(f, "min. Y", &doc->MinY, path) || !LlegeixLimitDoc(f, "max. Y", &doc->MaxY, path))
        return FallaLectura(doc, f);
    if ((EsDoubleDefinit(doc->MinY) || EsDoubleDefinit(doc->MaxY)) && doc->MaxY < doc->MinY) {
        MostraMissatgeError(FormataText("%s (%s)", FormataMissatge(152).c_str(), path).c_str());
        return FallaLectura(doc, f);
    }

    if (LlegeixClauDoc(b, sizeof doc->ErrorPosicio, f, "pos'n error", DOC_INFORMA_TOT)) return FallaLectura(doc, f);
    CopiaCadenaAcotada(doc->ErrorPosicio, Llegit(b).c_str(), sizeof doc->ErrorPosicio);
    if (LlegeixClauDoc(doc->resolucio, sizeof doc->resolucio, f, "resolution", DOC_INFORMA_TOT))
        return FallaLectura(doc, f);

    if (!dvc) {
        if (LlegeixClauDoc(doc->tolerancia, sizeof doc->tolerancia, f, "tolerance", DOC_INFORMA_TOT))
            return FallaLectura(doc, f);
        if (!strcmp(doc->TipusObjecte, "polygon")) {
            if (LlegeixClauDoc(b, MIDA_NOM_CICLAT_DOC + 1, f, "ARC source", DOC_INFORMA_TOT)) return FallaLectura(doc, f);
            std::string font = Llegit(TreuBlancsExtrems(b));
            // The name is kept with its extension in memory: "lines" becomes "lines.arc".
            // EscriuDocVector removes it again before writing.
            if (!TeExtensio(font.c_str(), "arc")) font += ".arc";
            CopiaCadenaAcotada(doc->FontArcs, font.c_str(), sizeof doc->FontArcs);
        } else if (!strcmp(doc->TipusObjecte, "arc")) {
            // Files written before the polygon list existed go straight from "tolerance" to the comments.
            long on = ftell(f);
            if (CercaClauDoc(f, "Nr Ciclats", DOC_INFORMA_RES) != CLAU_DOC_TROBADA) {
                // The failed search has moved the file position, so it returns to the point after
                // "tolerance"; otherwise the comments passed over would be lost.
                if (on < 0 || fseek(f, on, SEEK_SET) != 0) return FallaLectura(doc, f);
            } else {
                // An unreadable or out-of-range count becomes -65537, below INT16_MIN, so one test
                // catches both cases. A count of 70000 is therefore an error, while 0 or -3 is
                // accepted and leaves the list empty.
                long n = -1;
                if (LlegeixMotDoc(f, b, sizeof b)) {
                    n = strtol(b, &fi, 10);
                    if (fi == b || n < INT16_MIN || n > INT16_MAX) n = -1 - 0x10000;
                } else
                    n = -1 - 0x10000;
                if (n < INT16_MIN) {
                    MostraMissatgeError(amb_cami(FormataMissatge(399, "Nr Ciclats")).c_str());
                    return FallaLectura(doc, f);
                }
                if (n > 0) {
                    // The count is at most 32767 here, so nCiclats can hold it. The whole array is
                    // reserved at once as fixed-width names.
                    doc->Ciclats = (char(*)[MIDA_NOM_CICLAT_DOC])calloc((size_t)n, MIDA_NOM_CICLAT_DOC);
                    if (!doc->Ciclats) {
                        MostraMissatgeErrorId(264);
                        return FallaLectura(doc, f);
                    }
                    // Each entry is read before it is counted: a count larger than the file fails at its end.
                    for (long i = 0; i < n; i++) {
                        if (CercaClauDoc(f, "Ciclat", DOC_INFORMA_TOT) != CLAU_DOC_TROBADA) return FallaLectura(doc, f);
                        if (!LlegeixMotDoc(f, b, sizeof b)) {
                            MostraMissatgeError(amb_cami(FormataMissatge(402, (int)i)).c_str());
                            return FallaLectura(doc, f);
                        }
                        std::string nom_pol = b;
                        if (!TeExtensio(b, "pol")) nom_pol += ".pol";
                        CopiaCadenaAcotada(doc->Ciclats[i], Llegit(nom_pol.c_str()).c_str(), MIDA_NOM_CICLAT_DOC);
                        doc->nCiclats = (int16_t)(i + 1);
                    }
                }
            }
        }
    }

    LlegeixComentarisDoc(f, &doc->comentaris);
    // fgets also returns null on a read error, so without this test a comment block cut short
    // would pass for a complete one.
    if (ferror(f)) {
        MostraMissatgeErrorId(20, nom.c_str());
        return FallaLectura(doc, f);
    }
    if (fclose(f) != 0) {
        MostraMissatgeErrorId(26, nom.c_str());
        // fclose releases the stream even when it fails, so null is passed to avoid closing it
        // twice.
        return FallaLectura(doc, nullptr);
    }
    EstableixNomDocActual("");
    return doc;
}

// Builds the whole text in memory and hands it to EscriuDocAlCostat only at the end, so a record
// refused on the way leaves the file untouched. Returns 0, 1 for bad arguments or extension, 4 for
// an invalid record or failed comments, or the result of that write.
int EscriuDocVector(DOC_VECTOR *doc, const char *path, const char *extension)
{
    if (!path || !path[0] || !doc) {
        MostraMissatgeErrorId(34);
        return 1;
    }
    std::string ext_cami = ExtensioCami(path);
    const char *ext = extension ? extension : ext_cami.c_str();
    const FormaDoc *forma = FormaDeExtensio(ext);
    if (!forma) {
        MostraMissatgeError(FormataText("%s -> %s (%s)", FormataMissatge(11).c_str(), ext, path).c_str());
        return 1;
    }
    const std::string nom = NomSenseExtensio(path) + forma->doc;
    bool dvc = forma->objecte == nullptr;
    std::string t = FormataText("file title  : %s", AEscriure(doc->titol).c_str());
    if (dvc) {
        static const char *const kTipus[] = {"binary", "ascii", "TopPolBinary"};
        // The file type is used as an index into kTipus, so anything outside 1 to 3 has to stop
        // here.
        if (doc->TipusFitxer < 1 || doc->TipusFitxer > 3) {
            MostraMissatgeErrorId(486, (long)__LINE__, "docdvc");
            return 4;
        }
        t += FormataText("\nid type     : %s", doc->TipusId);
        t += FormataText("\nfile type   : %s", kTipus[doc->TipusFitxer - 1]);
        t += FormataText("\nobject type : %s", doc->TipusObjecte);
    }
    t += LiniesReferenciaDoc(doc->SistemaReferencia, doc->UnitatsReferencia, doc->UnitatDistancia, doc->MinX, doc->MaxX,
                             doc->MinY, doc->MaxY, doc->ErrorPosicio);
    t += FormataText("\nresolution  : %s", doc->resolucio);
    if (!dvc) t += FormataText("\ntolerance   : %s", doc->tolerancia);
    // The form being written decides which fields appear, not the record's TipusObjecte. This lets
    // CopiaDocNodesADocPunts write a record read as nodes in the point form.
    if (!strcmp(forma->doc, ".dvp")) {
        std::string font = doc->FontArcs;
        if (_stricmp(ExtensioCami(font.c_str()).c_str(), "arc") == 0) font = NomSenseExtensio(font.c_str());
        t += FormataText("\nARC source  : %s", AEscriure(font.c_str()).c_str());
    }
    if (!strcmp(forma->doc, ".dva")) {
        // Without an array the count is written as 0, whatever nCiclats says, so that the number
        // matches the entries that follow.
        int16_t nc = doc->Ciclats ? doc->nCiclats : 0;
        t += FormataText("\nNr Ciclats  : %hd", nc);
        for (int i = 0; i < nc; i++) {
            // One byte wider than an entry, so a name that fills its whole slot still has room for
            // the terminator. The first entry is written as "Ciclat 1    : zones"; the reader puts
            // ".pol" back.
            char entrada[MIDA_NOM_CICLAT_DOC + 1];
            CopiaCadenaAcotada(entrada, doc->Ciclats[i], sizeof entrada);
            t += FormataText("\nCiclat %-5d: %s", i + 1, AEscriure(NomSenseExtensio(entrada).c_str()).c_str());
        }
    }
    // Receives the address of the record's own comment pointer, so writing can change the caller's
    // record. It must run before the comment block is formatted.
    if (AfegeixHistoriaProcesComentaris(&doc->comentaris) != 0) {
        MostraMissatgeErrorId(40, nom.c_str());
        return 4;
    }
    t += BlocComentarisDoc(doc->comentaris);
    return EscriuDocAlCostat(nom.c_str(), t);
}

// Deep copy: the result owns its polygon list and comments and is released with AlliberaDocVector.
// Null input gives null without a message.
DOC_VECTOR *CopiaDocVector(const DOC_VECTOR *doc)
{
    if (!doc) return nullptr;
    DOC_VECTOR *c = (DOC_VECTOR *)malloc(sizeof(DOC_VECTOR));
    if (!c) return MostraMissatgeErrorId(264), nullptr;
    *c = *doc;
    // The pointers copied from the source are cleared before anything can fail; otherwise the
    // AlliberaDocVector calls below would free the source's memory.
    c->Ciclats = nullptr;
    c->comentaris = nullptr;
    c->nCiclats = 0;
    if (doc->Ciclats && doc->nCiclats > 0) {
        c->Ciclats = (char(*)[MIDA_NOM_CICLAT_DOC])malloc((size_t)doc->nCiclats * MIDA_NOM_CICLAT_DOC);
        if (!c->Ciclats) return AlliberaDocVector(c), MostraMissatgeErrorId(264), nullptr;
        memcpy(c->Ciclats, doc->Ciclats, (size_t)doc->nCiclats * MIDA_NOM_CICLAT_DOC);
        c->nCiclats = doc->nCiclats;
    }
    if (doc->comentaris && !(c->comentaris = strdup(doc->comentaris)))
        return AlliberaDocVector(c), MostraMissatgeErrorId(264), nullptr;
    return c;
}

int AssignaTitolDocVector(DOC_VECTOR *doc, const char *text)
{
    if (doc) AssignaTitolDoc(doc->titol, text);
    return 0;
}

int AfegeixComentariDocVector(DOC_VECTOR *doc, const char *text)
{
    return doc ? AfegeixComentariDoc(&doc->comentaris, text) : 0;
}

// Adding a polygon file already in the list is a success that changes nothing. Names are compared
// without extension, so "zones.pol" and "zones" count as the same file.
int AfegeixCiclatDocVector(DOC_VECTOR *doc, const char *name)
{
    if (!doc || !name) return 0;
    std::string nou = NomSenseExtensio(name);
    for (int i = 0; doc->Ciclats && i < doc->nCiclats; i++) {
        char entrada[MIDA_NOM_CICLAT_DOC + 1];
        CopiaCadenaAcotada(entrada, doc->Ciclats[i], sizeof entrada);
        if (EsMateixFitxer(NomSenseExtensio(entrada).c_str(), nou.c_str(), 0, nullptr) == 1) return 0;
    }
    // One more entry would make 32768, which does not fit in the 16-bit count.
    if (doc->nCiclats >= INT16_MAX) return MostraMissatgeErrorId(264), 1;
    int n = doc->Ciclats ? doc->nCiclats : 0;
    auto *llista = (char(*)[MIDA_NOM_CICLAT_DOC])realloc(doc->Ciclats, (size_t)(n + 1) * MIDA_NOM_CICLAT_DOC);
    // When realloc fails the old array is still valid and still belongs to the record, so
    // doc->Ciclats is assigned only after this test.
    if (!llista) return MostraMissatgeErrorId(264), 1;
    memset(llista[n], 0, MIDA_NOM_CICLAT_DOC);
    CopiaCadenaAcotada(llista[n], name, MIDA_NOM_CICLAT_DOC);
    doc->Ciclats = llista;
    doc->nCiclats = (int16_t)(n + 1);
    return 0;
}

int TreuCiclatDocVector(DOC_VECTOR *doc, int index)
{
    // An index outside the list changes nothing.
    if (!doc || !doc->Ciclats || index < 0 || index >= doc->nCiclats) return 0;
    // Moves the entries after the removed one down a slot: with 5 entries and index 1, three are
    // moved. For the last entry the size is zero.
    memmove(doc->Ciclats[index], doc->Ciclats[index + 1], (size_t)(doc->nCiclats - index - 1) * MIDA_NOM_CICLAT_DOC);
    // Removing the last remaining entry frees the array too, so an empty list is a null pointer
    // with count 0.
    if (--doc->nCiclats == 0) BuidaCiclatsDocVector(doc);
    return 0;
}

// Adds a polygon file to the list in an arc file's ".dva" by reading, changing and rewriting the
// document. The path is made relative to the arc file's folder first. Returns 0 only if every step
// succeeds; a polygon already listed still causes a rewrite.
int ActualitzaEnllacDocArcs(const char *arc_path, const char *polygon_path)
{
    if (!arc_path || !polygon_path) return 1;
    std::string dva = arc_path;
    if (!TeExtensio(dva.c_str(), "dva")) dva += ".dva";
    if (AccesFitxer(dva.c_str(), 2) != 0) return 1;
    DOC_VECTOR *doc = LlegeixDocVector(dva.c_str(), ".dva", 0);
    if (!doc) return MostraMissatgeErrorId(20, dva.c_str()), 1;
    char relatiu[MAX_PATH];
    CopiaCadenaAcotada(relatiu, polygon_path, sizeof relatiu);
    std::string carpeta = DonaDirectoriFitxer(arc_path) ? DonaDirectoriFitxer(arc_path) : "";
    int r = 1;
    if (DonaCamiRelatiu(carpeta.c_str(), relatiu) && AfegeixCiclatDocVector(doc, NomSenseExtensio(relatiu).c_str()) == 0 &&
        EscriuDocVector(doc, dva.c_str(), ".dva") == 0)
        r = 0;
    AlliberaDocVector(doc);
    return r;
}

// Layer paths come without extension, since the documentation extension is simply appended. All
// types except "pol" are plain file copies. A polygon document names its arc file relative to its
// own folder, so it is read, adjusted and written again.
int CopiaDocCapa(const char *dest, const char *dest_extension, const char *src, const char *src_extension)
{
    if (!dest || !src) return 1;
    if (!src_extension || _stricmp(src_extension[0] == '.' ? src_extension + 1 : src_extension, "pol") != 0) {
        std::string de = std::string(src) + DonaExtensioDoc(src_extension);
        std::string a = std::string(dest) + DonaExtensioDoc(dest_extension);
        return CopiaFitxer(de.c_str(), a.c_str(), 1) == 0 ? 0 : 1;
    }
    std::string src_dvp = std::string(src) + ".dvp";
    DOC_VECTOR *doc = LlegeixDocVector(src_dvp.c_str(), ".dvp", 0);
    if (!doc) return 1;
    std::string carpeta_src = DonaDirectoriFitxer(src) ? DonaDirectoriFitxer(src) : "";
    std::string carpeta_dest = DonaDirectoriFitxer(dest) ? DonaDirectoriFitxer(dest) : "";
    char absolut[MAX_PATH], relatiu[MAX_PATH];
    CopiaCadenaAcotada(absolut, doc->FontArcs, sizeof absolut);
    // The arc path is made absolute from the source folder, then relative to the destination. For
    // "D:\a\zones" copied to "D:\b\zones", "lines.arc" becomes "D:\a\lines.arc" and then
    // "..\a\lines.arc". The absolute form is kept for the link update below.
    bool ok = ComposaCamiFitxer(carpeta_src.c_str(), absolut, true) != nullptr;
    CopiaCadenaAcotada(relatiu, absolut, sizeof relatiu);
    if (!ok || !DonaCamiRelatiu(carpeta_dest.c_str(), relatiu)) {
        MostraMissatgeErrorId(51, (std::string(dest) + ".dvp").c_str());
        AlliberaDocVector(doc);
        return 1;
    }
    CopiaCadenaAcotada(doc->FontArcs, relatiu, sizeof doc->FontArcs);
    std::string dest_dvp = std::string(dest) + ".dvp";
    int r = EscriuDocVector(doc, dest_dvp.c_str(), ".dvp");
    AlliberaDocVector(doc);
    if (r != 0) return 1;
    // The arc source comes from the file: its ".dva" is rewritten only when it lies in the source layer's
    // own folder tree, never somewhere a crafted path leads.
    if (CamiDinsCarpeta(carpeta_src.c_str(), absolut))
        ActualitzaEnllacDocArcs(NomSenseExtensio(absolut).c_str(), dest);
    // The result of the link update is not used: once the new ".dvp" is written the copy counts as
    // done.
    return 0;
}

// Reads the ".dvn" and writes the same record as a ".dvt". No conversion is needed, because
// neither form stores its object type in the file.
int CopiaDocNodesADocPunts(const char *point_path, const char *node_path)
{
    DOC_VECTOR *doc = LlegeixDocVector(node_path, ".nod", 0);
    if (!doc) return MostraMissatgeErrorId(8, node_path ? node_path : ""), 1;
    int r = EscriuDocVector(doc, point_path, ".pnt");
    AlliberaDocVector(doc);
    if (r != 0) return MostraMissatgeErrorId(51, (std::string(point_path ? point_path : "") + ".dvt").c_str()), 1;
    return 0;
}

// The system and units are chosen from the record's extents, so these must be filled in before the
// call.
void AssignaSistemaReferenciaPerDefecteDocVector(DOC_VECTOR *doc)
{
    if (!doc) return;
    DonaSistemaReferenciaPerDefecte(doc->SistemaReferencia, doc->UnitatsReferencia, doc->MinX, doc->MaxX, doc->MinY,
                                    doc->MaxY);
}

// Produces the reference block in the order in which LlegeixDocVector asks for its keys, from
// "ref. system" to "pos'n error". Each line starts with its line end, so the block can follow any
// earlier field directly.
std::string docdvc::LiniesReferenciaDoc(const char *system, const char *units, float unit, double min_x, double max_x,
                                        double min_y, double max_y, const char *position_error)
{
    // The conversion works in place, so it is done on a local copy and the caller's text stays
    // unchanged.
    char sr[80];
    CopiaCadenaAcotada(sr, system ? system : "", sizeof sr);
    ConverteixAIdGeodes(sr, sizeof sr, nullptr, 0);
    std::string t = FormataText("\nref. system : %s", sr);
    t += FormataText("\nref. units  : %s", AEscriure(units).c_str());
    t += FormataText("\nunit dist.  : %f", unit);
    const struct {
        const char *format;
        double v;
    } limits[] = {{"\nmin. X      : %s", min_x}, {"\nmax. X      : %s", max_x}, {"\nmin. Y      : %s", min_y},
                  {"\nmax. Y      : %s", max_y}};
    for (auto &l : limits) {
        char n[400];
        RealACadenaXifresSignificatives(n, 15, l.v);
        t += FormataText(l.format, n);
    }
    return t + FormataText("\npos'n error : %s", AEscriure(position_error).c_str());
}

// titol must hold at least 255 bytes. A text of up to 254 characters is copied whole; one of 300
// keeps its first 251 and gains "...", which makes 254 plus the terminator.
void docdvc::AssignaTitolDoc(char *titol, const char *text)
{
    if (!text) text = "";
    if (strlen(text) <= 254)
        strcpy(titol, text);
    else {
        memcpy(titol, text, 251);
        strcpy(titol + 251, "...");
    }
}

int docdvc::AfegeixComentariDoc(char **comentaris, const char *text)
{
    char *nou = AfegeixLiniaComentari(*comentaris, text);
    // A null result is an error only if there was text to add. In that case the old pointer is
    // left in place, so the caller keeps its comments.
    if (!nou && text) return MostraMissatgeErrorId(264), 1;
    *comentaris = nou;
    return 0;
}

// Both paths are made absolute and simplified, then compared as text without regard to case. Any
// path that cannot be resolved gives false.
bool docdvc::CamiDinsCarpeta(const char *folder, const char *path)
{
    char a[MAX_PATH], b[MAX_PATH];
    if (!folder || !path || !DonaCamiAbsolut(a, folder) || !DonaCamiAbsolut(b, path)) return false;
    SimplificaCami(a);
    SimplificaCami(b);
    std::string carpeta = a, cami = b;
    for (std::string *s : {&carpeta, &cami})
        for (char &c : *s)
            if (c == '/') c = '\\';
    if (carpeta.empty()) return false;
    // The closing separator makes the prefix end at a folder boundary; without it "D:\database\x"
    // would seem to lie inside "D:\data".
    if (carpeta.back() != '\\') carpeta += '\\';
    if (cami.find("\\..\\") != std::string::npos) return false;
    // The path must be longer than the prefix, so the folder itself does not count as being
    // inside.
    return cami.size() > carpeta.size() && _strnicmp(cami.c_str(), carpeta.c_str(), carpeta.size()) == 0;
}
