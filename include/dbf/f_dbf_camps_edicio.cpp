// Field edits of DBF tables. Each edit works out the new layout of the fields, then ReescriuTaulaDBF writes
// the whole table in that layout into a file beside the old one and puts it in its place: the old file is
// read only, so a failure anywhere leaves it whole, and the descriptor changes only once the new file is
// in place. Edits made of several rewrites keep a copy of the table beside it and put it back on failure.
#include "dbf/f_dbf_camps_edicio.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dbf/CapcaDBF_intern.h"
#include "dbf/datadbf.h"
#include "dbf/f_dbf_memoria.h"
#include "dbf/f_dbf_tipus.h"
#include "dbf/lect_dbf.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/codipag.h"
#include "general/copiafit.h"
#include "general/datahora.h"
#include "general/fitxer.h"
#include "general/fitxmem.h"
#include "general/ini.h"
#include "general/memoria.h"
#include "general/missatge.h"
#include "general/nombtext.h"
#include "general/stb.h"
#include "general/winsis.h"
#include "dbf/funcions_rel.h"
#include "dbf/f_dbf_taula_nova.h"

namespace {

// The largest field count of the engine (32-byte descriptors whose header still fits 32 bits).
const uint64_t kMaxCampsFDbfCampsEdicio = 13421772;

// A Yes/No question: `no_per_defecte` makes No the default button; `silenci` is the answer when boxes
// are silenced.
bool PreguntaSiNo(const std::string &text, bool no_per_defecte, int silenci)
{
    return MostraCaixaMissatge(FinestraPrincipalPrograma, text.c_str(), DonaBannerPrograma(),
                               MB_YESNO | MB_ICONQUESTION | (no_per_defecte ? MB_DEFBUTTON2 : 0), silenci) == IDYES;
}

// When boxes are silenced the answer is IDOK, so an unattended run goes on with the edit; only a
// Cancel from the user stops it.
bool PreguntaAcceptar(const std::string &text)
{
    return MostraCaixaMissatge(FinestraPrincipalPrograma, text.c_str(), DonaBannerPrograma(),
                               MB_OKCANCEL | MB_ICONWARNING, IDOK) == IDOK;
}

void PosaDataAvui(BDXP *bd_xp)
{
    int dia, mes, any;
    DonaDataAvui(&dia, &mes, &any);
    bd_xp->any = (uint16_t)any;
    bd_xp->mes = (uint8_t)mes;
    bd_xp->dia = (uint8_t)dia;
}

// The table's REL: its name without extension + ".rel".
std::string NomRELTaula(const char *nom_fitxer)
{
    char rel[MAX_PATH];
    CopiaCadenaAcotada(rel, nom_fitxer, sizeof rel);
    CanviaExtensioFitxer(rel, "rel");
    return rel;
}

// True only for a file that exists and is a REL4. A table with no REL fails both this test and
// EsREL1, and the functions below then return success without writing: a table need not have a
// REL.
bool EsRELActual(const std::string &rel)
{
    return AccesFitxer(rel.c_str(), 0) == 0 && EsVersioREL4(rel.c_str());
}

std::string SeccioCamp(const char *nom) { return std::string(SECCIO_TAULA_PRINCIPAL ":") + nom; }

// ---- The REL kept in step ----------------------------------------------------------------------------------
// A REL4 keeps one section [TAULA_PRINCIPAL:<field>] per field, edited through the profile cache. An old
// REL1 keeps one line per field ("NAME=description", ";NAME=..." when hidden) in its [PRINCIPAL] block and
// one [ASSOCIAT] block per linked field; it is edited as lines and written beside itself and put in place.

bool EsREL1(const std::string &rel)
{
    return AccesFitxer(rel.c_str(), 0) == 0 && !EsVersioREL4(rel.c_str());
}

// The lines, joined in order, are the text that was read, so writing them back changes only what
// was edited. The two positions are indices into `linies`; once lines are added or taken out they
// no longer mark the block, so the edits below do that last, just before EscriuREL1.
struct DocumentREL1 {
    std::vector<std::string> linies; // each with its own line end
    size_t principal = 0, fi_principal = 0; // [principal, fi_principal): the [PRINCIPAL] block
};

// A block opens with "[" or, when it is hidden, with ";[". Either one also ends the block before
// it.
bool IniciBloc(const std::string &l) { return (!l.empty() && l[0] == '[') || l.compare(0, 2, ";[") == 0; }

// False after message 3 (unreadable) or 169 (no [PRINCIPAL]).
bool LlegeixREL1FDbfCampsEdicio(const std::string &rel, DocumentREL1 &doc)
{
    char *text = LlegeixFitxerSencer(rel.c_str(), 0);
    if (!text) {
        MostraMissatgeErrorId(3, rel.c_str());
        return false;
    }
    // The copy is taken as a C string, so the text ends at its first NUL, and the buffer read is
    // released at once.
    std::string t = text;
    free(text);
    for (size_t p = 0; p < t.size();) {
        // Each piece keeps its "\n", and a last line without one is kept as it is: "A\r\nB" gives
        // "A\r\n" and "B".
        size_t q = t.find('\n', p);
        q = q == std::string::npos ? t.size() : q + 1;
        doc.linies.push_back(t.substr(p, q - p));
        p = q;
    }
    size_t i = 0;
    while (i < doc.linies.size() && doc.linies[i].compare(0, 11, "[PRINCIPAL]") != 0) i++;
    if (i == doc.linies.size()) {
        MostraMissatgeError(TextMissatgeActual(169).c_str());
        return false;
    }
    doc.principal = i;
    // Stops at the next block's first line, or at the end of the text when [PRINCIPAL] is the last
    // block. Either way fi_principal is one past the block's last line, blank lines at its end
    // included.
    for (i++; i < doc.linies.size() && !IniciBloc(doc.linies[i]); i++) {
    }
    doc.fi_principal = i;
    return true;
}

// The new text goes to a file beside the REL, which is replaced only after every write and the
// close have succeeded. A failure before that leaves the old REL as it was and takes the temporary
// file away; message 40 is shown for every failure.
bool EscriuREL1(const std::string &rel, const DocumentREL1 &doc)
{
    char temporal[MAX_PATH + 64];
    FILE *f = ObreFitxerAlCostat(rel.c_str(), temporal, sizeof temporal);
    bool be = f != nullptr;
    for (size_t i = 0; be && i < doc.linies.size(); i++)
        be = fwrite(doc.linies[i].data(), 1, doc.linies[i].size(), f) == doc.linies[i].size();
    // The close is tested too, because buffered bytes may fail to reach the disk only then. It
    // runs even after a failed write, so that the stream is closed before its file is deleted.
    if (f && fclose(f) != 0) be = false;
    if (!be) {
        if (f) EsborraFitxer(temporal);
        MostraMissatgeErrorId(40, rel.c_str());
        return false;
    }
    if (SubstitueixFitxer(rel.c_str(), temporal) != 0) {
        MostraMissatgeErrorId(40, rel.c_str());
        return false;
    }
    OblidaFitxerINI(rel.c_str()); // the cache must read the new text
    return true;
}

// A line of the field's description: its name, or ";" and its name, followed by "=".
bool EsLiniaCamp(const std::string &l, const std::string &nom)
{
    // The "=" must come right after the name, so for "COD" the lines "COD=x" and ";COD=x" match
    // but "CODI=x" does not. The comparison is case-sensitive.
    size_t p = (!l.empty() && l[0] == ';') ? 1 : 0;
    return l.compare(p, nom.size(), nom) == 0 && l.size() > p + nom.size() && l[p + nom.size()] == '=';
}

// The line end alone: "A=1\r\n" gives "\r\n", "A=1" gives an empty text, and a line made only of
// line-end characters gives itself. Rebuilt lines use it to keep the file's own style.
std::string FinalLinia(const std::string &l)
{
    size_t p = l.find_last_not_of("\r\n");
    return p == std::string::npos ? l : l.substr(p + 1);
}

// Returns 1 when the field is gone from the REL or was not there, 0 after a message. `index` is
// the field's position and serves only to find colour blocks in a REL1; callers undoing an
// insertion pass UINT32_MAX, a position no field can have.
int EsborraCampDeREL(const char *nom_fitxer, const char *nom_camp, uint32_t index)
{
    std::string rel = NomRELTaula(nom_fitxer);
    if (EsREL1(rel)) {
        DocumentREL1 doc;
        if (!LlegeixREL1FDbfCampsEdicio(rel, doc)) return 0;
        std::vector<std::string> l;
        std::string nom = nom_camp, enllac = std::string("PrincipalRel=") + nom_camp;
        std::string color = "CampTextOQueIndexaColor=" + std::to_string(index);
        bool enllac_tret = false;
        for (size_t i = 0; i < doc.linies.size();) {
            if (i > doc.principal && i < doc.fi_principal && EsLiniaCamp(doc.linies[i], nom)) {
                i++;
                continue;
            }
            if (i >= doc.fi_principal && IniciBloc(doc.linies[i])) {
                // A block after [PRINCIPAL] is judged as a whole: lines i to j-1 are either all
                // kept or all dropped. An [ASSOCIAT] block goes when it links through the field,
                // but only the first such block; a [COLOR_TEXT] block goes when it names the
                // field's index.
                size_t j = i + 1;
                while (j < doc.linies.size() && !IniciBloc(doc.linies[j])) j++;
                bool treu = false;
                std::string cap = doc.linies[i].substr(doc.linies[i][0] == ';' ? 1 : 0);
                for (size_t k = i; k < j && !treu; k++) {
                    // The comparison is made without the line end. For a line of nothing but
                    // line-end characters find_last_not_of gives npos, and npos + 1 wraps to 0, so
                    // the text is empty; t[0] is then the terminating NUL and matches nothing.
                    std::string t = doc.linies[k].substr(0, doc.linies[k].find_last_not_of("\r\n") + 1);
                    if (t[0] == ';') t.erase(0, 1);
                    if (cap.compare(0, 10, "[ASSOCIAT]") == 0 && !enllac_tret && t == enllac) treu = enllac_tret = true;
                    if (cap.compare(0, 12, "[COLOR_TEXT]") == 0 && t == color) treu = true;
                }
                if (!treu) l.insert(l.end(), doc.linies.begin() + (long)i, doc.linies.begin() + (long)j);
                i = j;
                continue;
            }
            l.push_back(doc.linies[i++]);
        }
        doc.linies = l;
        return EscriuREL1(rel, doc) ? 1 : 0;
    }
    if (!EsRELActual(rel)) return 1;
    std::string seccio = SeccioCamp(nom_camp);
    // A field the REL4 has no section for leaves nothing to remove, which counts as success and
    // writes nothing.
    if (!HiHaSeccioINI(seccio.c_str(), rel.c_str())) return 1;
    if (!EscriuCadenaINI(seccio.c_str(), nullptr, nullptr, rel.c_str())) {
        MostraMissatgeErrorId(40, rel.c_str());
        return 0;
    }
    return 1;
}

// Describes a new field in the REL. A REL1 gets one line, a REL4 a section of keys; a table
// without a REL gets nothing and the result is still 1. With `amaga` the field is described as
// hidden: a leading ";" in the first form, "visible" as 0 in the second.
int EscriuCampAREL(const char *nom_fitxer, const CAMP_BDXP *camp, int amaga)
{
    std::string rel = NomRELTaula(nom_fitxer);
    if (EsREL1(rel)) {
        DocumentREL1 doc;
        if (!LlegeixREL1FDbfCampsEdicio(rel, doc)) return 0;
        // The new line goes right after the last field line, followed by one empty line.
        size_t fi = doc.fi_principal;
        while (fi > doc.principal + 1 && doc.linies[fi - 1].find_first_not_of("\r\n") == std::string::npos) fi--;
        // The new lines copy the line end of the [PRINCIPAL] line, and use "\r\n" when that line
        // is the unterminated last one of the file.
        std::string fl = FinalLinia(doc.linies[doc.principal]);
        if (fl.empty()) fl = "\r\n";
        // If the line before the insertion point closes the file without a line end, it is given
        // one; otherwise the new field's text would run on in the same line.
        if (FinalLinia(doc.linies[fi - 1]).empty()) doc.linies[fi - 1] += fl;
        // GanxoTextAFitxer works on the buffer it is given, so it gets a copy and the caller's
        // field keeps its description unchanged.
        std::vector<char> descripcio(camp->DescripcioCamp[0], camp->DescripcioCamp[0] + strlen(camp->DescripcioCamp[0]) + 1);
        GanxoTextAFitxer(descripcio.data());
        std::string linia = std::string(amaga ? ";" : "") + camp->NomCamp + "=" + descripcio.data() + fl;
        doc.linies.erase(doc.linies.begin() + (long)fi, doc.linies.begin() + (long)doc.fi_principal);
        doc.linies.insert(doc.linies.begin() + (long)fi, {linia, fl});
        return EscriuREL1(rel, doc) ? 1 : 0;
    }
    if (!EsRELActual(rel)) return 1;
    std::string s = SeccioCamp(camp->NomCamp);
    const char *f = rel.c_str();
    char tipus[2] = {camp->tipus, 0};
    std::string mida = std::to_string(camp->BytesPerCamp), decimals = std::to_string(camp->decimals);
    // Only what the type does not already tell gets a value: "Tipus" for types other than C,
    // "Mida" for C and N, "Decimals" for an N that has some. The rest are passed as null. A C
    // field 20 wide thus has "Mida" 20 and no "Tipus", while a D field has "Tipus" D and no
    // "Mida".
    bool be = EscriuCadenaINI(s.c_str(), "Tipus", camp->tipus == 'C' ? nullptr : tipus, f) &&
              EscriuCadenaINI(s.c_str(), "Mida", (camp->tipus == 'C' || camp->tipus == 'N') ? mida.c_str() : nullptr, f) &&
              EscriuCadenaINI(s.c_str(), "Decimals", (camp->tipus == 'N' && camp->decimals) ? decimals.c_str() : nullptr, f) &&
              EscriuCadenaINI(s.c_str(), "descriptor", camp->DescripcioCamp[0][0] ? camp->DescripcioCamp[0] : nullptr, f) &&
              EscriuCadenaINI(s.c_str(), "visible", amaga ? "0" : nullptr, f);
    if (!be) MostraMissatgeErrorId(40, f);
    return be ? 1 : 0;
}

// The field under its new name; a field the REL does not describe is no failure.
bool CanviaNomCampAREL(const char *nom_fitxer, const char *nom_antic, const char *nom_nou)
{
    std::string rel = NomRELTaula(nom_fitxer);
    // The comparison is case-sensitive, so a rename that only changes capitals still goes through
    // to the REL, whose field lines are matched by exact case.
    if (strcmp(nom_antic, nom_nou) == 0) return true;
    if (EsREL1(rel)) {
        DocumentREL1 doc;
        if (!LlegeixREL1FDbfCampsEdicio(rel, doc)) return false;
        std::string antic = nom_antic;
        for (size_t i = doc.principal + 1; i < doc.fi_principal; i++)
            if (EsLiniaCamp(doc.linies[i], antic)) {
                // Skipping the ";" replaces only the name, so a hidden field stays hidden and the
                // description after "=" is kept.
                size_t p = doc.linies[i][0] == ';' ? 1 : 0;
                doc.linies[i].replace(p, antic.size(), nom_nou);
                break;
            }
        // Blocks of linked files refer to the field by name, so their PrincipalRel lines have to
        // follow the rename or the links would point to a field that is no longer there. Every
        // matching line after [PRINCIPAL] is changed, each with its own line end.
        std::string enllac = "PrincipalRel=" + antic;
        for (size_t i = doc.fi_principal; i < doc.linies.size(); i++)
            if (doc.linies[i].substr(0, doc.linies[i].find_last_not_of("\r\n") + 1) == enllac)
                doc.linies[i] = std::string("PrincipalRel=") + nom_nou + FinalLinia(doc.linies[i]);
        return EscriuREL1(rel, doc);
    }
    if (!EsRELActual(rel)) return true;
    std::string antiga = SeccioCamp(nom_antic), nova = SeccioCamp(nom_nou);
    if (!HiHaSeccioINI(antiga.c_str(), rel.c_str())) return true;
    if (CanviaNomSeccioINI(nova.c_str(), antiga.c_str(), rel.c_str()) != 0) {
        MostraMissatgeErrorId(40, rel.c_str());
        return false;
    }
    return true;
}

// Returns 1 when written or when there is nothing to describe, 0 after a message. In a REL1 the
// field's line is rebuilt with its ";" and line end kept; in a REL4 an empty description is passed
// as null, as EscriuCampAREL does, instead of being stored as an empty text.
int CanviaDescripcioCampAREL(const char *nom_fitxer, const char *nom_camp, const char *descripcio)
{
    std::string rel = NomRELTaula(nom_fitxer);
    if (EsREL1(rel)) {
        DocumentREL1 doc;
        if (!LlegeixREL1FDbfCampsEdicio(rel, doc)) return 0;
        for (size_t i = doc.principal + 1; i < doc.fi_principal; i++)
            if (EsLiniaCamp(doc.linies[i], nom_camp)) {
                std::string fl = FinalLinia(doc.linies[i]);
                doc.linies[i] = std::string(doc.linies[i][0] == ';' ? ";" : "") + nom_camp + "=" + descripcio + fl;
                break;
            }
        return EscriuREL1(rel, doc) ? 1 : 0;
    }
    if (!EsRELActual(rel)) return 1;
    if (!EscriuCadenaINI(SeccioCamp(nom_camp).c_str(), "descriptor", descripcio[0] ? descripcio : nullptr, rel.c_str())) {
        MostraMissatgeErrorId(40, rel.c_str());
        return 0;
    }
    return 1;
}

// Field checks shared by the creation and the copy of fields; false after the message.
bool ComprovaCampNou(const CAMP_BDXP *c, bool *estesa)
{
    switch (c->tipus) {
    case 'C':
        if (c->BytesPerCamp == 0 || c->BytesPerCamp == UINT32_MAX) {
            MostraMissatgeErrorId(9098, TextMissatgeActual(9100).c_str(), TextMissatgeActual(9105).c_str());
            return false;
        }
        // The flag is raised here and never lowered, so one wide C field in a series marks the
        // whole table. The caller has to start it at false.
        if (c->BytesPerCamp > MAX_AMPLADA_C_CLASSIC) *estesa = true;
        if (c->decimals) {
            MostraMissatgeErrorId(9107, c->NomCamp);
            return false;
        }
        return true;
    case 'D':
        if (c->BytesPerCamp != 8) {
            MostraMissatgeErrorId(9098, TextMissatgeActual(9101).c_str(), "8");
            return false;
        }
        return true;
    case 'L':
        if (c->BytesPerCamp != 1) {
            MostraMissatgeErrorId(9098, TextMissatgeActual(9102).c_str(), "1");
            return false;
        }
        return true;
    case 'N':
        if (c->BytesPerCamp < 1 || c->BytesPerCamp > 21) {
            MostraMissatgeErrorId(9098, TextMissatgeActual(9099).c_str(), "21");
            return false;
        }
        // Decimals need room for the point and at least one digit before it: a width of 5 allows
        // up to 3 decimals, as in "1.234". The test for a width below 2 comes first because the
        // subtraction is unsigned and would wrap for a width of 1.
        if (c->decimals > 0 && (c->BytesPerCamp < 2 || c->decimals > c->BytesPerCamp - 2)) {
            MostraMissatgeErrorId(9107, c->NomCamp);
            return false;
        }
        return true;
    default:
        MostraMissatgeErrorId(9103);
        return false;
    }
}

// A new calloc'd array of n fields.
CAMP_BDXP *NouArrayCamps(uint32_t n)
{
    // At least one element is asked for, so that null means lack of memory even for a table left
    // with no fields. The array is meant for ReescriuTaulaDBF, which takes it over whether it
    // succeeds or fails.
    CAMP_BDXP *c = (CAMP_BDXP *)calloc(n ? n : 1, sizeof(CAMP_BDXP));
    if (!c) MostraErrorMancaMemoria();
    return c;
}

// The new layout that keeps every field in place, with one conversion.
bool PreparaMateixaEstructura(const BDXP *bd_xp, CAMP_BDXP **nous, std::vector<ORIGEN_CAMP_DBF> &origens)
{
    *nous = NouArrayCamps(bd_xp->ncamps);
    if (!*nous) return false;
    // A byte copy: until the rewrite ends, the old and the new array point to the same owned
    // members. Marking every field as `mou` below is what makes the new array their only owner
    // afterwards; without it they would be released while still in use.
    if (bd_xp->ncamps) memcpy(*nous, bd_xp->Camp, (size_t)bd_xp->ncamps * sizeof(CAMP_BDXP));
    origens.assign(bd_xp->ncamps, ORIGEN_CAMP_DBF());
    for (uint32_t i = 0; i < bd_xp->ncamps; i++) {
        origens[i].camp = (int32_t)i;
        origens[i].mou = true;
    }
    return true;
}

// A clipboard value tested and formatted for the field in place (the buffer holds width + 3 bytes at
// least): 'C' padded with blanks, 'N' a number right-aligned, 'L' one of T, Y, S, F, N, 'D' a valid date;
// empty is valid (blanks). 0 with the text blanked and the reason in `error` when not valid.
int ComprovaIFormataValorCamp(char *valor, const CAMP_BDXP *camp, std::string &error)
{
    uint32_t w = camp->BytesPerCamp;
    std::string v = valor;
    // Ends a refusal: the cell becomes blanks of the full width, the reason goes to the caller and
    // the 0 is passed on as the result.
    auto blanc = [&](const std::string &motiu) {
        memset(valor, ' ', w);
        valor[w] = 0;
        error = motiu;
        return 0;
    };
    if (v.empty() || v.find_first_not_of(' ') == std::string::npos) {
        memset(valor, ' ', w);
        valor[w] = 0;
        return 1;
    }
    switch (camp->tipus) {
    case 'N': {
        char copia[64];
        CopiaCadenaAcotada(copia, v.c_str(), sizeof copia);
        double x;
        char resta;
        // The conversion must read a number and then find nothing after it: "12" gives 1 and
        // passes, "12x" gives 2, "abc" gives 0. A trailing blank would count as something after
        // the number, so the text has to arrive trimmed. Texts of 64 characters or more are
        // refused before their shortened copy could pass for the number.
        if (v.size() >= sizeof copia || sscanf(copia, "%lf%c", &x, &resta) != 1) return blanc(v + ": " + TextMissatgeActual(9099));
        // Written with the field's decimals, as every other cell of the column.
        std::vector<char> t((size_t)w + 2);
        // The number must fill exactly the field's width. One that does not fit with the field's
        // decimals is refused rather than stored cut.
        if (RealACadenaAmplada(t.data(), (int)w, camp->decimals, x) < 0 || strlen(t.data()) != w) return blanc(v);
        memcpy(valor, t.data(), w);
        valor[w] = 0;
        return 1;
    }
    case 'L': {
        char c = (char)toupper((unsigned char)v[0]);
        // A single letter in either case is taken and stored as a capital, so "t" becomes "T".
        // Whole words such as "TRUE" are refused.
        if (v.size() != 1 || !strchr("TYSFN", c)) return blanc(v + ": " + TextMissatgeActual(9102));
        memset(valor, ' ', w);
        valor[0] = c;
        valor[w] = 0;
        return 1;
    }
    case 'D': {
        char data[16];
        CopiaCadenaAcotada(data, v.c_str(), sizeof data);
        if (!ValidaTextData(data, 0)) return blanc(v + ": " + TextMissatgeActual(9101));
        memset(valor, ' ', w);
        // The cell is filled from `data`, the buffer handed to the validation, and not from the
        // pasted text. The copy is bounded by the field's width.
        memcpy(valor, data, std::min<size_t>(strlen(data), w));
        valor[w] = 0;
        return 1;
    }
    default:
        // A text longer than the field is refused and leaves the cell blank; it is not cut to fit.
        if (v.size() > w) return blanc(v);
        memset(valor, ' ', w);
        memcpy(valor, v.data(), v.size());
        valor[w] = 0;
        return 1;
    }
}

// The counts of the header bound nothing until the file is seen to hold that many records.
bool RegistresAlFitxerFDbfCampsEdicio(const BDXP *bd_xp, FILE *obert = nullptr)
{
    FILE *f = obert ? obert : ObreFitxer(bd_xp->NomFitxer, "rb");
    int64_t mida = f ? DonaMidaFitxerObert(f) : -1;
    if (f && !obert) fclose(f);
    // The product is made in 64 bits because counts that each fit in 32 can exceed them together:
    // 3,000,000 records of 2,000 bytes are 6,000,000,000 bytes. A file that cannot be opened or
    // measured has size -1 and gives false.
    return mida >= 0 &&
           (uint64_t)bd_xp->OffsetPrimerRegistre + (uint64_t)bd_xp->nRegistres * bd_xp->BytesPerRegistre <= (uint64_t)mida;
}

} // namespace

// ---- The rewrite -------------------------------------------------------------------------------------------

int ReescriuTaulaDBF(BDXP *bd_xp, CAMP_BDXP *nous, uint32_t n, const ORIGEN_CAMP_DBF *origens)
{
    // Takes ownership of `nous` in every case: it is freed on failure and becomes the descriptor's
    // field array on success. Returns 0, or 1 after a message with the descriptor's fields and
    // counts untouched. A table that was open on entry is opened again on either way out.
    bool era_obert = EsFitxerBDXPObert(bd_xp);
    if (era_obert) TancaFitxerBDXP(bd_xp, -1); // a file held in memory goes back to disk first
    // The common way out on failure. Code 0 means the failing call has already reported, 24 goes
    // without a file name and the others name the table. A plain free is enough for `nous`, since
    // the members it points to still belong to the old array.
    auto falla = [&](int missatge) {
        if (missatge == 24)
            MostraMissatgeErrorId(24);
        else if (missatge)
            MostraMissatgeErrorId((uint16_t)missatge, bd_xp->NomFitxer);
        free(nous);
        if (era_obert) ObreFitxerBDXP(bd_xp, -1);
        return 1;
    };

    // The new layout, composed on a provisional copy of the descriptor.
    uint64_t acumulat = 1;
    // Offsets start at 1 because byte 0 of a record is its deletion mark. Widths 10, 8 and 1 give
    // offsets 1, 11 and 19 and a record of 20 bytes. The sum is kept in 64 bits so that the test
    // below sees a total that no longer fits in 32.
    for (uint32_t j = 0; j < n; j++) {
        nous[j].BytesAcumulats = (uint32_t)acumulat;
        acumulat += nous[j].BytesPerCamp;
    }
    if (acumulat > UINT32_MAX || n > kMaxCampsFDbfCampsEdicio) return falla(24);
    BDXP prov;
    // A byte copy that owns nothing. It lets the header be composed for the new layout while
    // `bd_xp` still describes the old file, from which the records are about to be read. With no
    // fields left, the record length and the record count both become 0.
    memcpy(&prov, bd_xp, sizeof prov);
    prov.Camp = nous;
    prov.ncamps = n;
    prov.BytesPerRegistre = n ? (uint32_t)acumulat : 0;
    prov.nRegistres = n ? bd_xp->nRegistres : 0;
    PosaDataAvui(&prov);
    std::vector<uint8_t> capcalera;
    if (!ComposaCapcaleraDBF(&prov, capcalera)) return falla(0); // reported there

    BloqueigFitxer bloqueig;
    // The lock is taken before the first record is read and, being held by a local object, lasts
    // past the replacement at the end, so the copying and the swap happen under one lock.
    if (!BloquejaTaulaASubstituir(bloqueig, bd_xp->NomFitxer, bd_xp->nRegistres)) return falla(0);
    char temporal[MAX_PATH + 64];
    FILE *desti = ObreFitxerAlCostat(bd_xp->NomFitxer, temporal, sizeof temporal);
    if (!desti) return falla(68);
    bool be = fwrite(capcalera.data(), 1, capcalera.size(), desti) == capcalera.size();
    uint32_t antiga = bd_xp->BytesPerRegistre, nova = prov.BytesPerRegistre, nreg = prov.nRegistres;
    FILE *origen = nullptr;
    if (be && nreg && nova) {
        // A table that had no fields has no old cells to read. Its records, if the header counts
        // any, are then written as blanks without opening the old file.
        if (antiga) {
            origen = ObreFitxer(bd_xp->NomFitxer, "rb");
            if (!origen || !RegistresAlFitxerFDbfCampsEdicio(bd_xp, origen)) {
                if (origen) fclose(origen);
                fclose(desti);
                EsborraFitxer(temporal);
                return falla(20);
            }
            if (fseek(origen, (long)bd_xp->OffsetPrimerRegistre, SEEK_SET) != 0) be = false;
        }
        // The cells of each new field: its source's offset and width in the old record.
        std::vector<uint32_t> offset_antic(n, 0), amplada_antiga(n, 0);
        // A width of 0 means "no old cell". It stays so for new fields (source -1), and is also
        // set when the source field would run past the end of the old record, which keeps the copy
        // below within the bytes read.
        for (uint32_t j = 0; j < n; j++) {
            int32_t c = origens[j].camp;
            if (c >= 0 && (uint32_t)c < bd_xp->ncamps && antiga) {
                offset_antic[j] = bd_xp->Camp[c].BytesAcumulats;
                amplada_antiga[j] = bd_xp->Camp[c].BytesPerCamp;
                if ((uint64_t)offset_antic[j] + amplada_antiga[j] > antiga) amplada_antiga[j] = 0;
            }
        }
        // Records go in blocks of about 1 MiB, sized by the longer of the two layouts. From 200 to
        // 250 bytes a record, a block holds 1048576 / 250 = 4194 records; 10,000 records then take
        // blocks of 4194, 4194 and 1612. A record longer than 1 MiB still goes one at a time.
        size_t per_bloc = std::max<size_t>(1, (1u << 20) / std::max(antiga, nova));
        std::vector<char> llegits((size_t)per_bloc * std::max<uint32_t>(antiga, 1)), escrits((size_t)per_bloc * nova);
        for (uint32_t r = 0; be && r < nreg; r += (uint32_t)per_bloc) {
            size_t k = std::min<size_t>(per_bloc, nreg - r);
            if (antiga && fread(llegits.data(), antiga, k, origen) != k) {
                be = false;
                break;
            }
            // Everything starts as blanks, so new fields, the tail of widened cells and the
            // deletion mark of a record with no old bytes need no further step.
            memset(escrits.data(), ' ', k * nova);
            for (size_t q = 0; q < k && be; q++) {
                const char *vell = antiga ? &llegits[q * antiga] : nullptr;
                char *nou = &escrits[q * nova];
                // The deletion mark travels with the record: deleted records are kept and stay
                // marked as deleted.
                if (vell) nou[0] = vell[0];
                for (uint32_t j = 0; j < n; j++) {
                    char *cella = nou + nous[j].BytesAcumulats;
                    const char *cella_antiga = vell && amplada_antiga[j] ? vell + offset_antic[j] : nullptr;
                    // A converter replaces the plain copy for its field. It gets the old cell,
                    // which is not ended by a NUL, with its width (or an empty text and 0 when
                    // there is none), the new cell already blanked, and the record number counted
                    // from 0. Any result other than 0 abandons the whole rewrite.
                    if (origens[j].converteix) {
                        static const char buit[1] = {0};
                        if (origens[j].converteix(cella_antiga ? cella_antiga : buit, cella_antiga ? amplada_antiga[j] : 0,
                                                  cella, nous[j].BytesPerCamp, (uint32_t)(r + q)) != 0) {
                            be = false;
                            break;
                        }
                    } else if (cella_antiga) {
                        // Without a converter the bytes are copied from the left and cut at the
                        // shorter width. An edit that changes the width of right-aligned values
                        // therefore has to supply a converter.
                        memcpy(cella, cella_antiga, std::min(amplada_antiga[j], nous[j].BytesPerCamp));
                    }
                }
            }
            if (be && fwrite(escrits.data(), nova, k, desti) != k) be = false;
        }
    }
    // The end-of-file mark of the DBF format closes the file, also when there are no records.
    if (be && fputc(0x1A, desti) == EOF) be = false;
    if (origen) fclose(origen);
    // Flush and close are both tested because a full disk may show up only there; the old file
    // must not be replaced by one that is incomplete.
    if (fflush(desti) != 0) be = false;
    if (fclose(desti) != 0) be = false;
    if (!be) {
        EsborraFitxer(temporal);
        return falla(24);
    }
    if (SubstitueixFitxer(bd_xp->NomFitxer, temporal) != 0) return falla(40);

    // The descriptor follows the file: moved fields keep their owned members, the others are released.
    std::vector<bool> mogut(bd_xp->ncamps, false);
    // Finds where an old field has gone, or gives `cap` when it is no longer there. After removing
    // field 1 of four, old field 2 is found at 1. Only fields marked `mou` count, so a link
    // follows the original field and not a copy that takes its cells from it.
    auto troba = [&](uint32_t vell, uint32_t cap) {
        for (uint32_t j = 0; j < n; j++)
            if (origens[j].mou && origens[j].camp == (int32_t)vell) return j;
        return cap;
    };
    for (uint32_t j = 0; j < n; j++)
        if (origens[j].mou && origens[j].camp >= 0 && (uint32_t)origens[j].camp < bd_xp->ncamps) mogut[origens[j].camp] = true;
    uint32_t id_grafic = bd_xp->IdGrafic < bd_xp->ncamps ? troba(bd_xp->IdGrafic, n) : n;
    uint32_t relacional = bd_xp->CampRelacional < bd_xp->ncamps ? troba(bd_xp->CampRelacional, n) : n;
    // When the relational field is removed its index of values goes with it. This has to happen
    // before the old array is freed, as the field's type is read from there.
    if (relacional == n && bd_xp->CampRelacional < bd_xp->ncamps)
        AlliberaIndexValors(&bd_xp->ValorsRelacionals, bd_xp->Camp[bd_xp->CampRelacional].tipus);
    // "None" is -1 here, unlike the two positions above, where it is the field count. A lost field
    // gives UINT32_MAX, which the assignment further down turns into -1.
    int32_t entitat = bd_xp->IdEntitat >= 0 && (uint32_t)bd_xp->IdEntitat < bd_xp->ncamps
                          ? (int32_t)troba((uint32_t)bd_xp->IdEntitat, UINT32_MAX)
                          : -1;
    // Fields that have not moved release what they own; for moved ones the new array already holds
    // the same pointers, and releasing them here would leave it with dangling ones. The old array
    // itself is freed only after this loop.
    for (uint32_t i = 0; i < bd_xp->ncamps; i++)
        if (!mogut[i]) AlliberaExtresCampBDXP(&bd_xp->Camp[i]);
    free(bd_xp->Camp);
    if (n == 0) {
        free(nous);
        nous = nullptr;
    }
    bd_xp->Camp = nous;
    bd_xp->ncamps = n;
    bd_xp->BytesPerRegistre = prov.BytesPerRegistre;
    bd_xp->nRegistres = nreg;
    // The start of the records comes from the length of the header just written, since the number
    // of fields and the length of their names can both move it.
    bd_xp->OffsetPrimerRegistre = (uint32_t)capcalera.size();
    bd_xp->versio = prov.versio;
    bd_xp->any = prov.any;
    bd_xp->mes = prov.mes;
    bd_xp->dia = prov.dia;
    bd_xp->IdGrafic = id_grafic;
    bd_xp->CampRelacional = relacional;
    bd_xp->IdEntitat = entitat == (int32_t)UINT32_MAX ? -1 : entitat;
    // The table is described as closed and in stream mode, and the state of the file is read again
    // because the file on disk is now a different one. Only then is it reopened for a caller that
    // had it open.
    bd_xp->CampQueTeFitxerObert = -1;
    bd_xp->ModeAcces = MODE_ACCES_FLUX;
    DonaEstatFitxer(bd_xp->NomFitxer, &bd_xp->EstatFitxer, 1);
    if (era_obert) ObreFitxerBDXP(bd_xp, -1);
    return 0;
}

// ---- The copy kept by edits of several steps ---------------------------------------------------------------

CopiaSeguretatTaula::~CopiaSeguretatTaula()
{
    // A copy neither restored nor discarded is deleted here, so an edit that ends well has nothing
    // to do but return.
    if (activa_) EsborraFitxer(copia_);
}

// Copies the table to a file beside it. The object becomes active only when the copy is complete
// and closed; after a failure there is no copy, and Restaura then does nothing.
bool CopiaSeguretatTaula::Fes(const char *cami)
{
    CopiaCadenaAcotada(cami_, cami, sizeof cami_);
    FILE *desti = ObreFitxerAlCostat(cami, copia_, sizeof copia_);
    if (!desti) {
        MostraMissatgeErrorId(68, cami);
        return false;
    }
    FILE *origen = ObreFitxer(cami, "rb");
    bool be = origen && CopiaContingutFlux(origen, desti, nullptr, nullptr, 0) == 0;
    if (origen) fclose(origen);
    if (fclose(desti) != 0) be = false;
    if (!be) {
        EsborraFitxer(copia_);
        MostraMissatgeErrorId(68, cami);
        return false;
    }
    activa_ = true;
    return true;
}

bool CopiaSeguretatTaula::Restaura()
{
    // With no copy there is nothing to put back and the result is true, so failure paths can call
    // this without asking. The flag is cleared before the replacement: from then on the destructor
    // does not delete the copy, even if the replacement fails.
    if (!activa_) return true;
    activa_ = false;
    if (SubstitueixFitxer(cami_, copia_) == 0) return true;
    MostraMissatgeErrorId(40, cami_);
    return false;
}

void CopiaSeguretatTaula::Descarta()
{
    if (activa_) EsborraFitxer(copia_);
    activa_ = false;
}

// ---- Helpers -----------------------------------------------------------------------------------------------

bool ExisteixNomCamp(const BDXP *bd_xp, const char *text)
{
    for (uint32_t i = 0; i < bd_xp->ncamps; i++)
        if (_stricmp(bd_xp->Camp[i].NomCamp, text) == 0) return true;
    return false;
}

// Also looks at the classical names, so a text free among the full names can still be found taken
// here. Capitals do not matter in either comparison.
bool ExisteixNomCampOClassic(const BDXP *bd_xp, const char *text)
{
    for (uint32_t i = 0; i < bd_xp->ncamps; i++)
        if (_stricmp(bd_xp->Camp[i].NomCamp, text) == 0 || _stricmp(bd_xp->Camp[i].NomCampClassic, text) == 0)
            return true;
    return false;
}

// Returns a new text of at most `mida` - 1 characters, which the caller frees, or null after a
// message. The name is shortened to make room for the suffix: with `mida` 11, "POBLACIONS" and 12
// give "POBLACI_12", while "NOM" and 3 give "NOM_3". If not even the suffix fits, it is cut.
char *AfegeixSufixNumeric(const char *nom, uint32_t n, size_t mida)
{
    char *text = (char *)calloc(mida ? mida : 1, 1);
    if (!text) {
        MostraErrorMancaMemoria();
        return nullptr;
    }
    if (mida == 0) return text;
    char sufix[16];
    size_t ls = (size_t)snprintf(sufix, sizeof sufix, "_%u", n);
    size_t cap = mida - 1, ln = strlen(nom);
    if (ln + ls <= cap) {
        memcpy(text, nom, ln);
        memcpy(text + ln, sufix, ls);
    } else if (ls <= cap) {
        memcpy(text, nom, cap - ls);
        memcpy(text + cap - ls, sufix, ls);
    } else {
        memcpy(text, sufix, cap);
    }
    return text;
}

// ---- Removing fields ---------------------------------------------------------------------------------------

int EsborraRangCampsBDXP(BDXP *bd_xp, uint32_t primer, uint32_t darrer, int comprova, int rel)
{
    // The range includes both ends. The test is made with or without `comprova`, which only
    // decides whether the message is shown.
    if (primer > darrer || darrer >= bd_xp->ncamps) {
        if (comprova) MostraMissatgeErrorId(9050);
        return 1;
    }
    // The names are copied before the rewrite because it frees the old field array, and the REL is
    // edited only after the table has changed.
    std::vector<std::string> esborrats;
    for (uint32_t i = primer; i <= darrer; i++) esborrats.push_back(bd_xp->Camp[i].NomCamp);
    std::string nom_taula = bd_xp->NomFitxer;
    uint32_t n = bd_xp->ncamps - (darrer - primer + 1);
    CAMP_BDXP *nous = NouArrayCamps(n);
    if (!nous) return 1;
    std::vector<ORIGEN_CAMP_DBF> origens(n);
    uint32_t j = 0;
    for (uint32_t i = 0; i < bd_xp->ncamps; i++) {
        if (i >= primer && i <= darrer) continue;
        memcpy(&nous[j], &bd_xp->Camp[i], sizeof(CAMP_BDXP));
        origens[j].camp = (int32_t)i;
        origens[j].mou = true;
        j++;
    }
    if (ReescriuTaulaDBF(bd_xp, nous, n, origens.data()) != 0) return 1;
    // The table has already changed, so a failure in the REL stops the remaining removals but the
    // result is still 0. primer + k is the field's position before the removal.
    if (rel == 1)
        for (size_t k = 0; k < esborrats.size(); k++)
            if (!EsborraCampDeREL(nom_taula.c_str(), esborrats[k].c_str(), primer + (uint32_t)k)) break;
    return 0;
}

bool EsborraRangCampsFitxerDBF(const char *nom_fitxer, uint32_t primer, uint32_t darrer, int comprova, int rel)
{
    if (comprova && darrer < primer) {
        MostraMissatgeErrorId(9050);
        return false;
    }
    // The upper end of the range can be tested only once the header is read; EsborraRangCampsBDXP
    // does it and releases nothing of `bd_xp`, which is freed here on both results.
    BDXP *bd_xp = LlegeixCapcaleraBDXP(nom_fitxer, 0);
    if (!bd_xp) return false;
    bd_xp->ModeAcces = (uint32_t)DonaModeGestioMemoriaTaules();
    int r = EsborraRangCampsBDXP(bd_xp, primer, darrer, comprova, rel);
    AlliberaBDXP(bd_xp);
    return r == 0;
}

// ---- Inserting fields --------------------------------------------------------------------------------------

namespace {

// The new layout with n new fields (copies of `nous`, owning nothing) after field `despres`, and the
// cells of each new field from `origen_nous` (-1: blank).
int InsereixCampsAmbOrigens(BDXP *bd_xp, uint32_t n, int32_t despres, const CAMP_BDXP *nous_camps,
                            const std::vector<int32_t> &origen_nous)
{
    // The position of the first new field. In a table of 5 fields, -1 gives 0 (before all), 2
    // gives 3 and anything from 5 on gives 5 (at the end).
    uint32_t pos = (despres < 0) ? 0 : ((uint32_t)despres >= bd_xp->ncamps ? bd_xp->ncamps : (uint32_t)despres + 1);
    uint32_t total = bd_xp->ncamps + n;
    CAMP_BDXP *camps = NouArrayCamps(total);
    if (!camps) return 1;
    std::vector<ORIGEN_CAMP_DBF> origens(total);
    uint32_t j = 0;
    for (uint32_t i = 0; i < pos; i++, j++) {
        memcpy(&camps[j], &bd_xp->Camp[i], sizeof(CAMP_BDXP));
        origens[j].camp = (int32_t)i;
        origens[j].mou = true;
    }
    for (uint32_t k = 0; k < n; k++, j++) {
        // After the copy, what belongs to the model's place in its own table is set anew: the
        // display width is worked out from the field itself, and the long-name length and offset
        // are either stored for this name or cleared, so that values of another name are not
        // carried along.
        CopiaBytesCampBDXP(&camps[j], &nous_camps[k]);
        camps[j].CampDescHipervincle = -1;
        camps[j].AmpleDesitjat = camps[j].AmpleDesitjatOriginal = CalculaAmpladaVisualitzacioCamp(&camps[j]);
        if (camps[j].TractamentVariable == 0) camps[j].TractamentVariable = (uint8_t)TractamentVariablePerDefecte(camps[j].tipus);
        if (ClassificaNomCamp(camps[j].NomCamp) == 2) {
            DesaLongitudNomLlarg(&camps[j]);
        } else {
            EsborraLongitudNomLlarg(&camps[j]);
            EsborraOffsetNomLlarg(&camps[j]);
        }
        // The field takes its cells from this source but is not marked as moved, so the original,
        // if there is one, keeps its owned members and its links. An empty list of sources leaves
        // all the new cells blank.
        origens[j].camp = k < origen_nous.size() ? origen_nous[k] : -1;
    }
    for (uint32_t i = pos; i < bd_xp->ncamps; i++, j++) {
        memcpy(&camps[j], &bd_xp->Camp[i], sizeof(CAMP_BDXP));
        origens[j].camp = (int32_t)i;
        origens[j].mou = true;
    }
    return ReescriuTaulaDBF(bd_xp, camps, total, origens.data());
}

} // namespace

// Adds fields to a table already read; returns 0, or 1 on failure. Types and widths are not tested
// here: CreaCamp does that before calling. With `confiat` the names are not compared with the
// table's and the REL is not written, even when `rel` is 1.
int InsereixCampsBDXP(BDXP *bd_xp, uint32_t n, int32_t despres, const CAMP_BDXP *nous, int comprova, int blancs,
                      int rel, int amaga, int confiat)
{
    (void)blancs; // the new cells are always blanks: the rewrite has no old bytes at their place
    if (n == 0) return 0;
    if (!nous) return 1;
    if (comprova) {
        if (despres != DARRER_CAMP_DBF && despres >= 0 && (uint32_t)despres >= bd_xp->ncamps) {
            MostraMissatgeErrorId(9070, bd_xp->ncamps);
            return 1;
        }
        if ((uint64_t)bd_xp->ncamps + n > kMaxCampsFDbfCampsEdicio) {
            MostraMissatgeErrorId(9106);
            return 1;
        }
        if (!confiat) {
            for (uint32_t k = 0; k < n; k++) {
                // Only a notice: the insertion goes on after it.
                if (nous[k].tipus == 'N' && nous[k].BytesPerCamp > 19 && bd_xp->versio == 0)
                    MostraMissatgeInformacio(TextMissatgeActual(9125).c_str());
                if (ExisteixNomCamp(bd_xp, nous[k].NomCamp)) {
                    MostraMissatgeErrorId(9108);
                    return 1;
                }
            }
        }
    } else if ((uint64_t)bd_xp->ncamps + n > kMaxCampsFDbfCampsEdicio) {
        // The limit on the number of fields holds without `comprova` too, only with no message.
        return 1;
    }
    // The REL first, as its failure stops the insertion; its new sections go again if the table fails.
    uint32_t escrits = 0;
    if (!confiat && rel == 1) {
        // `escrits` counts the fields fully described so far and is exactly what has to be undone
        // if this loop or the rewrite fails. When the REL is not written it stays 0 and the
        // undoing loops do nothing.
        for (; escrits < n; escrits++)
            if (!EscriuCampAREL(bd_xp->NomFitxer, &nous[escrits], amaga)) break;
        if (escrits < n) {
            for (uint32_t k = 0; k < escrits; k++) EsborraCampDeREL(bd_xp->NomFitxer, nous[k].NomCamp, UINT32_MAX);
            return 1;
        }
    }
    int r = InsereixCampsAmbOrigens(bd_xp, n, despres == DARRER_CAMP_DBF ? (int32_t)bd_xp->ncamps : despres, nous, {});
    if (r != 0)
        for (uint32_t k = 0; k < escrits; k++) EsborraCampDeREL(bd_xp->NomFitxer, nous[k].NomCamp, UINT32_MAX);
    return r;
}

namespace {

// Step 2 of the creation: the checks of the new fields; whether the table must be extended.
bool ComprovaCampsNous(uint32_t n, const CAMP_BDXP *nous, int confiat, bool *estesa)
{
    // Tests the new fields one by one and then against each other, ignoring capitals; clashes with
    // fields already in the table are looked for elsewhere. `confiat` leaves out only the
    // comparison between names.
    for (uint32_t k = 0; k < n; k++) {
        if (!ComprovaCampNou(&nous[k], estesa)) return false;
        if (ClassificaNomCamp(nous[k].NomCamp) == 3) {
            MostraMissatgeErrorId(9109);
            return false;
        }
        if (!confiat)
            for (uint32_t q = 0; q < k; q++)
                if (_stricmp(nous[q].NomCamp, nous[k].NomCamp) == 0) {
                    MostraMissatgeErrorId(9108);
                    return false;
                }
    }
    return true;
}

} // namespace

// Adds fields to a table on disk, and makes the table first when it cannot be accessed. With no
// fields to add it is true without touching the disk. The tests on position and arguments that
// show a message run only with `comprova`, but null arguments are refused in any case.
bool CreaCamp(const char *nom_fitxer, uint32_t n, int32_t despres, const CAMP_BDXP *nous, int comprova, int blancs,
              int rel, int amaga, int confiat)
{
    if (comprova) {
        if (!nous) {
            MostraMissatgeError(FormataText("%s (%s).", TextMissatgeActual(9060).c_str(), "CreaCamp").c_str());
            return false;
        }
        if (n == 0) return true;
        if (despres < -1) {
            MostraMissatgeErrorId(9010);
            return false;
        }
    }
    if (!nous || !nom_fitxer) return false;
    if (n == 0) return true;
    bool estesa = false;
    // Tested before looking at the file, so that bad fields never lead to creating an empty table.
    if (!ComprovaCampsNous(n, nous, confiat, &estesa)) return false;

    BDXP *bd_xp;
    bool creada = false;
    if (AccesFitxer(nom_fitxer, 4) != 0) {
        bd_xp = ReservaBDXP(0);
        if (!bd_xp) return false;
        CopiaCadenaAcotada(bd_xp->NomFitxer, nom_fitxer, sizeof bd_xp->NomFitxer);
        PosaDataAvui(bd_xp);
        // The kind of table is settled by the new fields: a single C field wider than the
        // classical limit makes it an extended one. The table is written without fields first, and
        // the insertion below then treats it like any other.
        bd_xp->versio = estesa ? VERSIO_DBF_ESTESA : VERSIO_DBF_CLASSIC;
        bd_xp->OffsetPrimerRegistre = 33;
        bd_xp->CharSet = 0x58;
        strcpy(bd_xp->ModeLectura, "a+b");
        bd_xp->ModeAcces = MODE_ACCES_FLUX;
        bd_xp->IdEntitat = -1;
        bd_xp->CampQueTeFitxerObert = -1;
        if (EscriuCapcaleraDBF(bd_xp, 1, ModeAvisosBD == 1) != 1) {
            AlliberaBDXP(bd_xp);
            return false;
        }
        creada = true;
    } else {
        bd_xp = LlegeixCapcaleraBDXP(nom_fitxer, 1);
        if (!bd_xp) return false;
    }
    strcpy(bd_xp->ModeLectura, "r+b");
    int r = InsereixCampsBDXP(bd_xp, n, despres, nous, comprova, blancs, rel, amaga, confiat);
    AlliberaBDXP(bd_xp);
    // A table made for the call does not outlive its failure.
    if (r != 0 && creada) EsborraFitxer(nom_fitxer);
    return r == 0;
}

// ---- Moving fields -----------------------------------------------------------------------------------------

bool MouCampsFitxerDBF(const char *nom_fitxer, uint32_t primer, uint32_t n, int32_t despres, int comprova)
{
    // One field placed after itself, or no fields at all, needs no work; the table is not even
    // opened.
    if ((int64_t)primer == despres && n < 2) return true;
    if (comprova) {
        if (n == 0) return true;
        if (despres < -1) {
            MostraMissatgeErrorId(9010);
            return false;
        }
    }
    if (n == 0 || despres < -1) return n == 0;
    BDXP *bd_xp = LlegeixCapcaleraBDXP(nom_fitxer, 1);
    if (!bd_xp) return true; // the table cannot be opened: nothing is done
    auto acaba = [&](bool r) {
        AlliberaBDXPIText(bd_xp, nullptr, 0);
        return r;
    };
    uint32_t nc = bd_xp->ncamps;
    // The same limits are tested with and without `comprova`; the block below only adds the
    // messages. The end of the block is added up in 64 bits so that a huge `n` cannot wrap round
    // and seem to fit.
    bool valid = nc >= 2 && (despres < 0 || (uint32_t)despres < nc) && primer < nc && (uint64_t)primer + n <= nc;
    if (comprova) {
        if (nc < 2 || (despres >= 0 && (uint32_t)despres >= nc)) {
            MostraMissatgeErrorId(9080, nc);
            return acaba(false);
        }
        if (primer >= nc) {
            MostraMissatgeErrorId(9040);
            return acaba(false);
        }
        if ((uint64_t)primer + n > nc) {
            MostraMissatgeErrorId(9090);
            return acaba(false);
        }
        std::string pregunta;
        // Asks before a move that changes which field comes first with respect to the one at
        // IdGrafic: when that field is the first and is itself moved, or when a later field is
        // brought before it. No is the default button, but the move goes on when boxes are
        // silenced.
        if (bd_xp->IdGrafic == 0 && primer == 0)
            pregunta = TextMissatgeActual(9332) + ".\n\n" + TextMissatgeActual(510);
        else if (bd_xp->IdGrafic < nc && despres < (int32_t)bd_xp->IdGrafic && primer > bd_xp->IdGrafic)
            pregunta = TextMissatgeActual(9333) + ".\n\n" + TextMissatgeActual(510);
        if (!pregunta.empty() && !PreguntaSiNo(pregunta, true, IDYES)) return acaba(false);
    }
    if (!valid) return acaba(false);

    // The new order of the old fields.
    std::vector<uint32_t> ordre;
    // Builds the list of old positions in their new order. Moving fields 1 and 2 after 3 in a
    // table of five gives 0, 3, 1, 2, 4. The other branch moves towards the start: field 3 placed
    // after 0 gives that same order, and -1 puts the block before everything.
    if (despres >= (int32_t)primer) {
        if ((uint32_t)despres < primer + n) return acaba(true); // inside the block: nothing moves
        for (uint32_t i = 0; i < primer; i++) ordre.push_back(i);
        for (uint32_t i = primer + n; i <= (uint32_t)despres; i++) ordre.push_back(i);
        for (uint32_t i = primer; i < primer + n; i++) ordre.push_back(i);
        for (uint32_t i = (uint32_t)despres + 1; i < nc; i++) ordre.push_back(i);
    } else {
        for (int32_t i = 0; i <= despres; i++) ordre.push_back((uint32_t)i);
        for (uint32_t i = primer; i < primer + n; i++) ordre.push_back(i);
        for (uint32_t i = (uint32_t)(despres + 1); i < primer; i++) ordre.push_back(i);
        for (uint32_t i = primer + n; i < nc; i++) ordre.push_back(i);
    }
    CAMP_BDXP *nous = NouArrayCamps(nc);
    if (!nous) return acaba(false);
    std::vector<ORIGEN_CAMP_DBF> origens(nc);
    // Every field keeps its members and only its place changes, so all are marked as moved; the
    // rewrite then finds the new positions of the linked fields by itself.
    for (uint32_t j = 0; j < nc; j++) {
        memcpy(&nous[j], &bd_xp->Camp[ordre[j]], sizeof(CAMP_BDXP));
        origens[j].camp = (int32_t)ordre[j];
        origens[j].mou = true;
    }
    strcpy(bd_xp->ModeLectura, "r+b");
    return acaba(ReescriuTaulaDBF(bd_xp, nous, nc, origens.data()) == 0);
}

// ---- Copying fields and columns ----------------------------------------------------------------------------

namespace {

// Inserts copies of n fields, cells included, after `despres`. All the names are chosen and tested
// before anything is written; then the REL, then the table, with the REL entries taken out again
// if the table fails.
bool CopiaComNousCamps(BDXP *bd_xp, uint32_t primer, uint32_t n, int32_t despres, int comprova, int rel)
{
    const uint32_t kIntents = 13421771;
    std::vector<CAMP_BDXP> copies(n);
    for (uint32_t k = 0; k < n; k++) {
        const CAMP_BDXP *original = &bd_xp->Camp[primer + k];
        CopiaBytesCampBDXP(&copies[k], original);
        // A name is free when neither the table nor the copies already named use it. The second
        // test is needed because the copies are not in the table yet.
        auto lliure = [&](const char *nom) {
            if (ExisteixNomCamp(bd_xp, nom)) return false;
            for (uint32_t q = 0; q < k; q++)
                if (_stricmp(copies[q].NomCamp, nom) == 0) return false;
            return true;
        };
        uint32_t m = 1;
        while (!lliure(copies[k].NomCamp)) {
            if (m > kIntents) {
                MostraMissatgeErrorId(9109);
                return false;
            }
            // The number is added to the original name each time and not to the last attempt: if
            // "NOM" and "NOM_1" are taken the copy is "NOM_2", never "NOM_1_2".
            char *nom = AfegeixSufixNumeric(original->NomCamp, m++, MIDA_NOM_CAMP_BDXP);
            if (!nom) return false;
            CopiaCadenaAcotada(copies[k].NomCamp, nom, sizeof copies[k].NomCamp);
            free(nom);
        }
        // The header writer gives a long name a free classical one.
        copies[k].NomCampClassic[0] = 0;
    }
    bool estesa = false;
    if (!ComprovaCampsNous(n, copies.data(), 0, &estesa)) return false;
    for (uint32_t k = 0; k < n; k++)
        if (ExisteixNomCamp(bd_xp, copies[k].NomCamp)) {
            MostraMissatgeErrorId(9108);
            return false;
        }
    if ((uint64_t)bd_xp->ncamps + n > kMaxCampsFDbfCampsEdicio) {
        if (comprova) MostraMissatgeErrorId(9106);
        return false;
    }
    uint32_t escrits = 0;
    if (rel == 1) {
        for (; escrits < n; escrits++)
            if (!EscriuCampAREL(bd_xp->NomFitxer, &copies[escrits], 0)) break;
        if (escrits < n) {
            for (uint32_t k = 0; k < escrits; k++) EsborraCampDeREL(bd_xp->NomFitxer, copies[k].NomCamp, UINT32_MAX);
            return false;
        }
    }
    // Cells are taken from the old positions, counted before the insertion, so they do not shift
    // with `despres`.
    std::vector<int32_t> origen(n);
    for (uint32_t k = 0; k < n; k++) origen[k] = (int32_t)(primer + k);
    strcpy(bd_xp->ModeLectura, "r+b");
    if (InsereixCampsAmbOrigens(bd_xp, n, despres, copies.data(), origen) != 0) {
        for (uint32_t k = 0; k < escrits; k++) EsborraCampDeREL(bd_xp->NomFitxer, copies[k].NomCamp, UINT32_MAX);
        return false;
    }
    return true;
}

// Puts the columns on the clipboard as text, one line a record. Several columns have a tab after
// each one, the last included; a single column has none. The deletion mark is not looked at, so
// line r is always record r, which is how EnganxaPortaretallsACamp matches them.
bool CopiaColumnesAPortaretalls(BDXP *bd_xp, uint32_t primer, uint32_t n)
{
    std::string text;
    bool te_c = false;
    for (uint32_t k = 0; k < n; k++) te_c = te_c || bd_xp->Camp[primer + k].tipus == 'C';
    strcpy(bd_xp->ModeLectura, "rb");
    int64_t mida = DonaMidaFitxer(bd_xp->NomFitxer);
    // The file must really hold the records its header announces before a buffer of the announced
    // record length is made. A message is shown here only when the size could be read.
    if (mida < 0 || (uint64_t)bd_xp->OffsetPrimerRegistre + (uint64_t)bd_xp->nRegistres * bd_xp->BytesPerRegistre > (uint64_t)mida) {
        if (mida >= 0) MostraMissatgeErrorId(20, bd_xp->NomFitxer);
        return false;
    }
    if (bd_xp->nRegistres) {
        if (ObreFitxerBDXP(bd_xp, -1) != 0) return false;
        std::vector<char> registre(bd_xp->BytesPerRegistre);
        for (uint32_t r = 0; r < bd_xp->nRegistres; r++) {
            if (PosicionaFitxerBDXP(bd_xp, (uint64_t)bd_xp->OffsetPrimerRegistre + (uint64_t)r * bd_xp->BytesPerRegistre) != 0 ||
                LlegeixFitxerBDXP(bd_xp, registre.data(), registre.size()) != registre.size()) {
                TancaFitxerBDXP(bd_xp, -1);
                MostraMissatgeErrorId(24);
                return false;
            }
            for (uint32_t k = 0; k < n; k++) {
                const CAMP_BDXP *c = &bd_xp->Camp[primer + k];
                std::string cella(&registre[c->BytesAcumulats], c->BytesPerCamp);
                // Dates go out as display text, padded with blanks to 10 characters so that the
                // column keeps one width.
                if (c->tipus == 'D') {
                    char data[16];
                    CopiaCadenaAcotada(data, cella.c_str(), sizeof data);
                    DataDBFAText(data);
                    cella = data;
                    cella.resize(10, ' ');
                }
                // A NUL would end the clipboard's text.
                std::replace(cella.begin(), cella.end(), '\0', ' ');
                text += cella;
                if (n > 1) text += '\t';
            }
            text += "\r\n";
        }
        TancaFitxerBDXP(bd_xp, -1);
    }
    // The conversion runs once over the whole text, in place, and only if some column is of type
    // C. The length is measured after it, with the final NUL included.
    if (te_c) GanxoDBFAANSI(text.data(), DonaJocCaracDeLanguageDriverDBF(bd_xp->CharSet, JocCaracTaulesSenseMarca));
    return CopiaTextAPortaretalls(text.c_str(), strlen(text.c_str()) + 1) == 1;
}

bool EnganxaPortaretallsACamp(BDXP *bd_xp, uint32_t camp)
{
    char *bloc = nullptr;
    size_t mida = 0;
    if (!LlegeixTextPortaretalls(&bloc, &mida)) return false;
    // A clipboard without text is not a failure: the table stays as it is.
    if (!bloc) return true;
    std::string text(bloc, strnlen(bloc, mida));
    AlliberaMemoriaGlobal(bloc);
    // Each pasted line is made a cell of the field's width: the width is trusted only once the records it
    // belongs to are seen in the file.
    if (!RegistresAlFitxerFDbfCampsEdicio(bd_xp)) {
        MostraMissatgeErrorId(20, bd_xp->NomFitxer);
        return false;
    }
    const CAMP_BDXP *c = &bd_xp->Camp[camp];
    // Converted before it is split and measured, because the widths compared below are bytes in
    // the table's own character set.
    if (c->tipus == 'C') text = TextADBF(text.c_str(), DonaJocCaracDeLanguageDriverDBF(bd_xp->CharSet, JocCaracTaulesSenseMarca));
    std::vector<std::string> linies;
    size_t inici = 0;
    // A line end at the very end adds no empty line: "a\r\nb\r\n" gives two lines. Empty lines in
    // between are kept and become blank cells, so that later lines still meet their record.
    while (inici < text.size()) {
        size_t fi = text.find('\n', inici);
        if (fi == std::string::npos) fi = text.size();
        std::string l = text.substr(inici, fi - inici);
        while (!l.empty() && (l.back() == '\r' || l.back() == '\n')) l.pop_back();
        linies.push_back(l);
        inici = fi + 1;
    }
    uint32_t nreg = bd_xp->nRegistres;
    // If the user accepts a different count, extra lines are ignored and records without a line
    // keep their value. The answer is No when boxes are silenced, so an unattended run changes
    // nothing.
    if (linies.size() != nreg) {
        std::string nl = std::to_string(linies.size()), nr = std::to_string(nreg);
        std::string pregunta = FormataMissatge(linies.size() < nreg ? 9386 : 9387, nl.c_str(), nr.c_str());
        if (!PreguntaSiNo(pregunta, true, IDNO)) return false;
    }
    // A date may come two characters longer than its cell, which leaves room for the separators:
    // 10 for a cell of 8.
    uint32_t w = c->BytesPerCamp, limit = c->tipus == 'D' ? w + 2 : w;
    size_t mes_llarga = 0;
    int regla = TaulesStb.IdiomaActual == IDIOMA_ANGLES ? 1 : 2;
    for (auto &l : linies) {
        if (c->tipus == 'D') {
            while (!l.empty() && l.back() == ' ') l.pop_back();
            // A date line that is too long loses its leading blanks and is then cut, so dates
            // never lead to the question about long lines below; only the other types do.
            if (l.size() > limit) {
                size_t p = l.find_first_not_of(' ');
                l = p == std::string::npos ? std::string() : l.substr(p);
                if (l.size() > limit) l.resize(limit);
            }
        } else {
            std::vector<char> b(l.begin(), l.end());
            b.push_back(0);
            TreuBlancsExtrems(b.data());
            if (c->tipus == 'N') ConverteixSeparadorsSegonsIdioma(b.data(), regla);
            l = b.data();
        }
        mes_llarga = std::max(mes_llarga, l.size());
    }
    // Accepting means that the lines over the limit become blank cells, not cut ones.
    if (mes_llarga > limit) {
        std::string a = std::to_string(mes_llarga), b = std::to_string(limit);
        std::string pregunta = FormataMissatge(9361, a.c_str(), b.c_str()) + "\n\n" + TextMissatgeActual(510);
        if (!PreguntaSiNo(pregunta, true, IDNO)) return false;
    }
    std::vector<std::string> valors(std::min<size_t>(linies.size(), nreg));
    bool avisat = false;
    for (size_t r = 0; r < valors.size(); r++) {
        // The buffer is zeroed and at least 16 bytes longer than the cell or the line, which
        // covers the width + 3 that the formatting asks for and keeps the text ended.
        std::vector<char> v(std::max<size_t>(linies[r].size(), w) + 16, 0);
        std::string error;
        if (linies[r].size() > limit) {
            memset(v.data(), ' ', w);
        } else {
            memcpy(v.data(), linies[r].data(), linies[r].size());
            // Every line is tested and formatted, but only the first bad value is reported; the
            // later ones are blanked without a message.
            if (!ComprovaIFormataValorCamp(v.data(), c, error) && !avisat) {
                MostraMissatgeError(error.c_str());
                avisat = true;
            }
        }
        valors[r].assign(v.data(), w);
    }
    CAMP_BDXP *nous;
    std::vector<ORIGEN_CAMP_DBF> origens;
    if (!PreparaMateixaEstructura(bd_xp, &nous, origens)) return false;
    // Records that have a pasted line get the prepared cell and the rest get their old one back.
    // `valors` is captured by reference, which holds because the rewrite runs before this function
    // returns.
    origens[camp].converteix = [&](const char *vella, uint32_t wv, char *nova, uint32_t wn, uint32_t r) {
        if (r < valors.size())
            memcpy(nova, valors[r].data(), std::min<size_t>(wn, valors[r].size()));
        else
            memcpy(nova, vella, std::min(wv, wn));
        return 0;
    };
    strcpy(bd_xp->ModeLectura, "r+b");
    return ReescriuTaulaDBF(bd_xp, nous, bd_xp->ncamps, origens.data()) == 0;
}

} // namespace

// `despres` also selects the operation. From -1 up the fields are copied as new ones after that
// position; COPIA_CAMPS_A_PORTARETALLS copies the columns to the clipboard; what remains pastes
// the clipboard into field `primer`, where `n` only takes part in the range test.
bool CopiaCampsFitxerDBF(const char *nom_fitxer, uint32_t primer, uint32_t n, int32_t despres, int comprova, int rel)
{
    if (comprova) {
        if (n == 0) return true;
        if (despres < -3) {
            MostraMissatgeErrorId(9010);
            return false;
        }
    }
    if (n == 0 || despres < -3) return n == 0;
    BDXP *bd_xp = LlegeixCapcaleraBDXP(nom_fitxer, 1);
    if (!bd_xp) return false;
    auto acaba = [&](bool r) {
        AlliberaBDXPIText(bd_xp, nullptr, 0);
        return r;
    };
    uint32_t nc = bd_xp->ncamps;
    if (nc == 0 || (despres >= 0 && (uint32_t)despres >= nc)) {
        if (comprova) MostraMissatgeErrorId(9080, nc);
        return acaba(false);
    }
    if (primer >= nc) {
        if (comprova) MostraMissatgeErrorId(9040);
        return acaba(false);
    }
    if ((uint64_t)primer + n > nc) {
        if (comprova) MostraMissatgeErrorId(9090);
        return acaba(false);
    }
    if (despres >= -1) return acaba(CopiaComNousCamps(bd_xp, primer, n, despres, comprova, rel));
    if (despres == COPIA_CAMPS_A_PORTARETALLS) return acaba(CopiaColumnesAPortaretalls(bd_xp, primer, n));
    return acaba(EnganxaPortaretallsACamp(bd_xp, primer));
}

// Each copy goes right after the original block, whose position therefore never changes, and
// pushes the earlier copies on: duplicating A twice in A, B gives A, A_2, A_1, B. One copy is a
// single rewrite that fails whole, so the backup is made only from two on.
bool DuplicaCampsFitxerDBF(const char *nom_fitxer, uint32_t primer, uint32_t n, uint32_t vegades, int comprova, int rel)
{
    if (vegades == 0 || n == 0) return true;
    CopiaSeguretatTaula copia;
    if (vegades > 1 && !copia.Fes(nom_fitxer)) return false;
    for (uint32_t v = 0; v < vegades; v++)
        if (!CopiaCampsFitxerDBF(nom_fitxer, primer, n, (int32_t)(primer + n - 1), comprova, rel)) {
            copia.Restaura();
            return false;
        }
    return true;
}

// ---- Width, type, name and attributes ----------------------------------------------------------------------

bool CanviaAmpladaCampFitxerDBF(const char *nom_fitxer, uint32_t camp, uint32_t amplada, uint8_t decimals, int comprova,
                                int pregunta, int mode)
{
    BDXP *bd_xp = LlegeixCapcaleraBDXP(nom_fitxer, 0);
    if (!bd_xp) return false;
    auto acaba = [&](bool r) {
        AlliberaBDXPIText(bd_xp, nullptr, 0);
        return r;
    };
    strcpy(bd_xp->ModeLectura, "r+b");
    if (comprova && bd_xp->ncamps == 0) return acaba(true);
    if (camp >= bd_xp->ncamps) {
        if (comprova) MostraMissatgeErrorId(9093, camp);
        return acaba(false);
    }
    const CAMP_BDXP *c = &bd_xp->Camp[camp];
    if (pregunta) {
        // The question is asked for a narrower field, or for a change of decimals that the extra
        // width does not cover. From 8.2 to 10.4 both grow by 2 and nothing is asked; to 9.4 the
        // decimals grow by 2 and the width by 1, so whole digits may be lost and it asks. The
        // differences are signed 64-bit values because the fields are unsigned.
        int64_t creix_amplada = (int64_t)amplada - c->BytesPerCamp, creix_decimals = (int64_t)decimals - c->decimals;
        bool perill = amplada < c->BytesPerCamp ||
                      (decimals != c->decimals && !(creix_decimals > 0 && creix_decimals <= creix_amplada));
        if (perill && !PreguntaAcceptar(TextMissatgeActual(9094))) return acaba(false);
    }
    return acaba(CanviaAmpladaIDecimalsCamp(bd_xp, camp, amplada, decimals, comprova, mode) == 0);
}

bool CanviaTipusCampFitxerDBF(const char *nom_fitxer, uint32_t camp, char tipus, uint8_t decimals, int comprova,
                              int pregunta)
{
    BDXP *bd_xp = LlegeixCapcaleraBDXP(nom_fitxer, 0);
    if (!bd_xp) return false;
    strcpy(bd_xp->ModeLectura, "r+b");
    // Unlike the change of width, a table without fields is an error here.
    if (comprova && bd_xp->ncamps == 0) {
        MostraMissatgeErrorId(9110, nom_fitxer);
        AlliberaBDXP(bd_xp);
        return false;
    }
    int r = CanviaTipusCamp(bd_xp, camp, tipus, decimals, comprova, pregunta);
    AlliberaBDXP(bd_xp);
    return r == 0;
}

bool CanviaNomCamp(const char *nom_fitxer, uint32_t camp, const char *nom_nou, int comprova, int rel)
{
    if (!nom_nou) {
        if (comprova) MostraMissatgeError(FormataText("%s (%s).", TextMissatgeActual(9060).c_str(), "CanviaNomCamp").c_str());
        return false;
    }
    // A name the header cannot hold is refused whatever the checks say.
    if (strlen(nom_nou) > MAX_LONG_NOM_CAMP || ClassificaNomCamp(nom_nou) == 3) {
        MostraMissatgeErrorId(9109);
        return false;
    }
    // The memory mode is set to 0 only while the header is read. It is put back at once, before
    // the result is tested, so that no way out leaves it changed.
    int mode_memoria = CanviaModeGestioMemoriaTaules(0);
    BDXP *bd_xp = LlegeixCapcaleraBDXP(nom_fitxer, 1);
    CanviaModeGestioMemoriaTaules(mode_memoria);
    if (!bd_xp) return false;
    auto acaba = [&](bool r) {
        AlliberaBDXPIText(bd_xp, nullptr, 0);
        return r;
    };
    if (bd_xp->ncamps == 0 || camp >= bd_xp->ncamps) {
        if (comprova) MostraMissatgeErrorId(9110, nom_fitxer);
        return acaba(false);
    }
    CAMP_BDXP *c = &bd_xp->Camp[camp];
    // A field may be renamed to its own name with other capitals; only a match with another field
    // is refused.
    if (_stricmp(nom_nou, c->NomCamp) != 0 && ExisteixNomCamp(bd_xp, nom_nou)) {
        MostraMissatgeErrorId(9108);
        return acaba(false);
    }
    // Extended tables are not asked about. For the others the question depends on the class of the
    // new name; Yes is both the default button and the silent answer.
    if (comprova && bd_xp->versio != VERSIO_DBF_ESTESA) {
        int classe = ClassificaNomCamp(nom_nou);
        std::string pregunta;
        if (classe == 2)
            pregunta = FormataMissatge(9335, nom_nou) + TextMissatgeActual(9336) + TextMissatgeActual(9337);
        else if (classe == 1)
            pregunta = FormataMissatge(9342, nom_nou);
        if (!pregunta.empty() && !PreguntaSiNo(pregunta, false, IDYES)) return acaba(false);
    }
    // A copy of the old name is needed because `c` points into the array that the rewrite frees,
    // and the name serves to undo the change in the REL if the table fails.
    std::string antic = c->NomCamp;
    if (rel == 1 && !CanviaNomCampAREL(nom_fitxer, antic.c_str(), nom_nou)) return acaba(false);
    // The whole table is written anew even though only its header changes: a longer name moves the
    // records, and the table must never be left half-written, nor lose its mode or links.
    CAMP_BDXP *nous;
    std::vector<ORIGEN_CAMP_DBF> origens;
    if (!PreparaMateixaEstructura(bd_xp, &nous, origens)) return acaba(false);
    CopiaCadenaAcotada(nous[camp].NomCamp, nom_nou, sizeof nous[camp].NomCamp);
    nous[camp].NomCampClassic[0] = 0;
    strcpy(bd_xp->ModeLectura, "r+b");
    if (ReescriuTaulaDBF(bd_xp, nous, bd_xp->ncamps, origens.data()) != 0) {
        if (rel == 1) CanviaNomCampAREL(nom_fitxer, nom_nou, antic.c_str());
        return acaba(false);
    }
    return acaba(true);
}

// Applies every difference between the field and `nou` as a chain of separate edits, each of which
// opens the table by its name again. A failure or a refused question in any step undoes the
// earlier ones. When nothing differs it shows a notice and returns true.
bool CanviaAtributsCamp(const char *nom_fitxer, uint32_t camp, const CAMP_BDXP *nou, int comprova, int pregunta, int rel,
                        int mode)
{
    if (!nou) {
        if (comprova) MostraMissatgeError(FormataText("%s (%s).", TextMissatgeActual(9060).c_str(), "CanviaAtributsCamp").c_str());
        return false;
    }
    BDXP *bd_xp = LlegeixCapcaleraBDXP(nom_fitxer, 1);
    if (!bd_xp) return false;
    if (bd_xp->ncamps == 0 || camp >= bd_xp->ncamps) {
        if (comprova) {
            if (bd_xp->ncamps == 0)
                MostraMissatgeErrorId(9110, nom_fitxer);
            else
                MostraMissatgeErrorId(9093, bd_xp->ncamps - 1);
        }
        AlliberaBDXP(bd_xp);
        return false;
    }
    // The old values are kept in a copy, so the descriptor can be released before the edits, which
    // work on the file itself.
    CAMP_BDXP vell;
    CopiaBytesCampBDXP(&vell, &bd_xp->Camp[camp]);
    AlliberaBDXP(bd_xp);

    uint32_t amplada = nou->BytesPerCamp;
    uint8_t decimals = nou->decimals;
    bool canvi_nom = strcmp(nou->NomCamp, vell.NomCamp) != 0;
    bool canvi_descripcio = strcmp(nou->DescripcioCamp[0], vell.DescripcioCamp[0]) != 0;
    bool canvi_tipus = nou->tipus != vell.tipus;
    bool canvi_amplada = amplada != vell.BytesPerCamp;
    bool canvi_decimals = decimals != vell.decimals;
    char de = vell.tipus, a = nou->tipus;
    if (canvi_tipus) {
        // The changes of type allowed: C to N or L, D to C or N, L to C or N, and N to C or L. N
        // to D is allowed only when the field is 8 wide without decimals before and after, and a
        // change from L needs a width of 1 and no decimals.
        bool valid = (de == 'C' && (a == 'N' || a == 'L')) || (de == 'D' && (a == 'C' || a == 'N')) ||
                     (de == 'L' && (a == 'C' || a == 'N')) || (de == 'N' && (a == 'C' || a == 'L')) ||
                     (de == 'N' && a == 'D' && vell.BytesPerCamp == 8 && amplada == 8 && vell.decimals == 0 && decimals == 0);
        if (valid && de == 'L') valid = amplada == 1 && decimals == 0;
        if (!valid) {
            MostraMissatgeErrorId(9111);
            return false;
        }
        // A date has a fixed width in its new type: 10 as text and 8 without decimals as a number,
        // whatever the caller asked for. For N the widths already agree, so both flags are cleared
        // and no separate change of width follows.
        if (de == 'D' && a == 'C') {
            amplada = 10;
            canvi_amplada = true;
        } else if (de == 'D' && a == 'N') {
            amplada = 8;
            decimals = 0;
            canvi_amplada = canvi_decimals = false;
        }
    }
    if (!canvi_nom && !canvi_descripcio && !canvi_tipus && !canvi_amplada && !canvi_decimals) {
        MostraMissatgeInformacio(TextMissatgeActual(9126).c_str());
        return true;
    }

    // Several rewrites in a row: the table and the REL go back as they were when one fails.
    CopiaSeguretatTaula copia;
    // A change of name alone is one rewrite that undoes itself, and a description is kept only in
    // the REL, so neither needs a copy of the table.
    if ((canvi_tipus || canvi_amplada || canvi_decimals) && !copia.Fes(nom_fitxer)) return false;
    bool nom_canviat = false;
    // Undoes in reverse need: the table first, then the name in the REL, and the description last,
    // because it is written under the old name and finds the field only after the name is back.
    auto falla = [&]() {
        copia.Restaura();
        if (nom_canviat && rel == 1) CanviaNomCampAREL(nom_fitxer, nou->NomCamp, vell.NomCamp);
        if (canvi_descripcio && rel == 1) CanviaDescripcioCampAREL(nom_fitxer, vell.NomCamp, vell.DescripcioCamp[0]);
        return false;
    };
    if (canvi_nom) {
        if (!CanviaNomCamp(nom_fitxer, camp, nou->NomCamp, comprova, rel)) return falla();
        nom_canviat = true;
    }
    // By now the REL knows the field by its new name if it was renamed, so the description has to
    // be looked for under that one.
    if (canvi_descripcio && rel == 1 &&
        !CanviaDescripcioCampAREL(nom_fitxer, canvi_nom ? nou->NomCamp : vell.NomCamp, nou->DescripcioCamp[0]))
        return falla();
    bool amplada_pendent = canvi_amplada;
    if (canvi_tipus) {
        // These changes convert the type first and resize the converted values afterwards. The
        // resize passes 0 decimals because the new type is C or L; clearing both flags keeps the
        // last step from running again.
        if ((de == 'N' && (a == 'C' || a == 'L')) || (de == 'C' && a == 'L')) {
            if (!CanviaTipusCampFitxerDBF(nom_fitxer, camp, a, decimals, comprova, pregunta)) return falla();
            if (canvi_amplada && !CanviaAmpladaCampFitxerDBF(nom_fitxer, camp, amplada, 0, comprova, pregunta, mode))
                return falla();
            amplada_pendent = false;
            canvi_decimals = false;
        } else if (de == 'D' && a == 'C') {
            if (!CanviaTipusCampFitxerDBF(nom_fitxer, camp, a, 0, comprova, pregunta)) return falla();
            if (!CanviaAmpladaCampFitxerDBF(nom_fitxer, camp, amplada, 0, comprova, pregunta, 4)) return falla();
            amplada_pendent = false;
        } else {
            // The remaining changes set the width first, so that the conversion writes into cells
            // of the final size. The width change keeps the decimals the field still has, and the
            // new ones are passed with the type.
            if (canvi_amplada) {
                uint8_t d = (de == 'N') ? vell.decimals : 0;
                if (!CanviaAmpladaCampFitxerDBF(nom_fitxer, camp, amplada, d, comprova, pregunta, mode)) return falla();
                amplada_pendent = false;
            }
            if (!CanviaTipusCampFitxerDBF(nom_fitxer, camp, a, decimals, comprova, pregunta)) return falla();
            // The decimals have gone with the conversion to N, so they must not cause one more
            // rewrite at the end.
            if (a == 'N' && decimals != 0) canvi_decimals = false;
        }
    }
    // Reached with work left mainly when the type stays the same: one call then sets width and
    // decimals together. From 8.2 to 10.2 the width is pending; from 8.2 to 8.3 only the decimals
    // differ and the width is passed unchanged.
    if ((canvi_decimals && !canvi_amplada) || amplada_pendent)
        if (!CanviaAmpladaCampFitxerDBF(nom_fitxer, camp, amplada, decimals, comprova, pregunta, mode)) return falla();
    return true;
}
