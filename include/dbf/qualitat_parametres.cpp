// Quality trees of parameters, indicators and measures in a REL section, and the labels that name them:
// a message of the message tables (so the name reads in the user's language) or a literal text.
#include "dbf/qualitat_parametres.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <windows.h>

#include "general/cadenes.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/numeric.h"
#include "general/stb.h"

// Known combinations of (parameter, indicator, measure) message identifiers, searched in table order.
#define QP(p, i, m) {p, i, m}
namespace {
// Each of these macros expands to the catalogue rows of one parameter and indicator pair, one row
// per allowed measure. A measure added to a list is thereby allowed for every pair in the table
// that uses the macro.
#define MESURES_POSICIONALS(p, i)                                                                                   \
    QP(p, i, 6009), QP(p, i, 6010), QP(p, i, 6011), QP(p, i, 6012), QP(p, i, 6066), QP(p, i, 6013), QP(p, i, 6014), \
        QP(p, i, 6015), QP(p, i, 6016), QP(p, i, 6065), QP(p, i, 6017), QP(p, i, 6018), QP(p, i, 6019),             \
        QP(p, i, 6020), QP(p, i, 6021), QP(p, i, 6022), QP(p, i, 6023), QP(p, i, 6037), QP(p, i, 6024), QP(p, i, 6046)
// A subset of the positional list: 14 of its 20 measures, without 6010, 6011, 6014, 6015, 6018 and
// 6019.
#define MESURES_VERTICALS(p, i)                                                                                     \
    QP(p, i, 6009), QP(p, i, 6012), QP(p, i, 6066), QP(p, i, 6013), QP(p, i, 6016), QP(p, i, 6065), QP(p, i, 6017), \
        QP(p, i, 6020), QP(p, i, 6021), QP(p, i, 6022), QP(p, i, 6023), QP(p, i, 6037), QP(p, i, 6024), QP(p, i, 6046)
// 6047 is a measure here and also a parameter in the table below. An identifier is only a message,
// so its level comes from the field it stands in.
#define MESURES_TEMPORALS(p, i)                                                                                     \
    QP(p, i, 6009), QP(p, i, 6025), QP(p, i, 6038), QP(p, i, 6026), QP(p, i, 6042), QP(p, i, 6043), QP(p, i, 6047), \
        QP(p, i, 6050), QP(p, i, 6051)
#define MESURES_QUANTITATIVES(p, i)                                                                                 \
    QP(p, i, 6009), QP(p, i, 6025), QP(p, i, 6038), QP(p, i, 6026), QP(p, i, 6036), QP(p, i, 6042), QP(p, i, 6043), \
        QP(p, i, 6046)
#define MESURES_CLASSIFICACIO(p, i)                                                                                 \
    QP(p, i, 6027), QP(p, i, 6028), QP(p, i, 6029), QP(p, i, 6030), QP(p, i, 6031), QP(p, i, 6032), QP(p, i, 6033)
} // namespace

// The row of zeros ends the table, and the loops over it stop at a zero parameter, so it must stay
// last. Order counts when names are looked up by text: the earliest row that matches supplies the
// identifier.
const ELEMENT_QUALITAT_CONEGUT ELEMENTS_QUALITAT_CONEGUTS[] = {
    MESURES_POSICIONALS(6000, 6004), MESURES_POSICIONALS(6000, 6039), MESURES_POSICIONALS(6000, 6053),
    MESURES_POSICIONALS(6000, 6054), MESURES_POSICIONALS(6000, 6055), MESURES_VERTICALS(6000, 6044),
    MESURES_VERTICALS(6000, 6045), MESURES_TEMPORALS(6047, 6048), MESURES_TEMPORALS(6047, 6049),
    MESURES_TEMPORALS(6047, 6056), MESURES_TEMPORALS(6047, 6057), MESURES_TEMPORALS(6047, 6058),
    MESURES_QUANTITATIVES(6001, 6005), MESURES_QUANTITATIVES(6001, 6040), MESURES_QUANTITATIVES(6052, 6059),
    MESURES_QUANTITATIVES(6052, 6060), MESURES_CLASSIFICACIO(6052, 6006), MESURES_CLASSIFICACIO(6002, 6006),
    QP(6003, 6007, 6034), QP(6003, 6008, 6035), QP(0, 0, 0)};

namespace {

// Case is ignored, so "stb#" also marks a value that refers to a message.
bool ComencaSTB(const char *t)
{
    return _strnicmp(t, "STB#", 4) == 0;
}

// Decides whether LlegeixQualitat keeps a parameter's message number or turns the label into a
// literal.
bool EsParametreConegut(uint16_t p)
{
    for (const ELEMENT_QUALITAT_CONEGUT *e = ELEMENTS_QUALITAT_CONEGUTS; e->parametre; e++)
        if (e->parametre == p) return true;
    return false;
}

// The pair is tested together because an indicator may belong to some parameters and not to
// others: 6006 is listed under 6002 and 6052, but not under 6001.
bool EsIndicadorConegut(uint16_t p, uint16_t i)
{
    for (const ELEMENT_QUALITAT_CONEGUT *e = ELEMENTS_QUALITAT_CONEGUTS; e->parametre; e++)
        if (e->parametre == p && e->indicador == i) return true;
    return false;
}

// A measure is known only as part of its triple: 6034 is accepted under 6003 and 6007, but not
// under 6003 and 6008.
bool EsMesuraConeguda(uint16_t p, uint16_t i, uint16_t m)
{
    for (const ELEMENT_QUALITAT_CONEGUT *e = ELEMENTS_QUALITAT_CONEGUTS; e->parametre; e++)
        if (e->parametre == p && e->indicador == i && e->mesura == m) return true;
    return false;
}

// A message label outside the known combinations becomes a literal of its text. False out of memory.
bool FesLiteral(ETIQUETA_STB *e)
{
    // The text is taken while the label still holds its number, and in the current language, which
    // the literal then keeps. If the copy fails the label is unchanged.
    char *t = strdup(DonaTextEtiquetaSTB(e));
    if (!t) return false;
    e->tipus = ETIQUETA_STB_LITERAL;
    e->IdMissatge = 0;
    e->text = t;
    return true;
}

// Indices start at 1, since 0 means that the level is absent. ClauQ(2) gives "Parameter2" and
// ClauQ(2, 1, 3) gives "Parameter2Indicator1Measure3". Three ten-digit numbers and the words take
// 55 characters, so the buffer is large enough.
std::string ClauQ(uint32_t i, uint32_t j = 0, uint32_t k = 0)
{
    char b[96];
    if (k) snprintf(b, sizeof b, "%s%u%s%u%s%u", "Parameter", i, "Indicator", j, "Measure", k);
    else if (j) snprintf(b, sizeof b, "%s%u%s%u", "Parameter", i, "Indicator", j);
    else snprintf(b, sizeof b, "%s%u", "Parameter", i);
    return b;
}

// The size includes the terminator, so 2 leaves room for a one-letter value.
std::string LlegeixQ(const char *seccio, const std::string &clau, const char *fitxer, size_t mida, const char *def = "")
{
    std::string b(mida, '\0');
    LlegeixCadenaINI(seccio, clau.c_str(), def, b.data(), (DWORD)mida, fitxer);
    // Going through c_str() cuts the string at the first zero byte; returning the buffer itself
    // would keep the padding and make every value look non-empty.
    return b.c_str();
}

// Quotes a path that contains blanks, so that it reads as one item within a message.
std::string FitxerMissatge(const char *fitxer)
{
    return strpbrk(fitxer, " \t") ? std::string("\"") + fitxer + "\"" : fitxer;
}

// Only tells the user; changing the type to 'C' is left to LlegeixMesura. Each text is kept in a
// string before the next message is requested.
void AvisaTipusCanviat(const std::string &valor, const std::string &clau, const char *seccio, const char *fitxer,
                       const std::string &de)
{
    std::string text = FormataMissatge(398, ("\"" + valor + "\"").c_str(), ("\"" + clau + "\"").c_str(), seccio,
                                       FitxerMissatge(fitxer).c_str());
    std::string caracter = stb(1, 9100, IDIOMA_ACTUAL);
    text += "\n\n" + FormataMissatge(8062, de.c_str(), caracter.c_str());
    MostraMissatgeError(text.c_str());
}

// Reports no failure to its caller: a value that does not fit is repaired or turned into type 'C',
// with a message to the user.
void LlegeixMesura(MESURA_QUALITAT *m, const std::string &clau, const char *seccio, const char *fitxer)
{
    std::string tipus = LlegeixQ(seccio, clau + "TypeValues", fitxer, 2);
    // An absent type becomes 0, which fails the test below and so ends as 'C' after the warning.
    m->TipusValor = tipus.empty() ? 0 : tipus[0];
    if (m->TipusValor != 'C' && m->TipusValor != 'L' && m->TipusValor != 'N' && m->TipusValor != 'F') {
        AvisaTipusCanviat(tipus, clau + "TypeValues", seccio, fitxer, tipus);
        m->TipusValor = 'C';
    }
    CopiaCadenaAcotada(m->valor, LlegeixQ(seccio, clau + "ResultValue", fitxer, MIDA_VALOR_MESURA).c_str(),
                       MIDA_VALOR_MESURA);
    // Logical values are brought to "0" or "1": "F" becomes "0", "V" and "T" become "1". The
    // comparison is case-sensitive, so "v" or "true" is reported and the measure keeps its text as
    // type 'C'. The replacement has the same length as the text it replaces, so it fits.
    if (m->TipusValor == 'L') {
        if (!strcmp(m->valor, "F")) strcpy(m->valor, "0");
        else if (!strcmp(m->valor, "V") || !strcmp(m->valor, "T")) strcpy(m->valor, "1");
        if (strcmp(m->valor, "0") && strcmp(m->valor, "1")) {
            AvisaTipusCanviat(m->valor, clau + "ResultValue", seccio, fitxer, stb(0, 9102, IDIOMA_ACTUAL));
            m->TipusValor = 'C';
        }
    }
    // The default makes a missing units key read as "?".
    CopiaCadenaAcotada(m->unitats, LlegeixQ(seccio, clau + "ResultUnits", fitxer, MIDA_UNITATS_MESURA, "?").c_str(),
                       MIDA_UNITATS_MESURA);
    // strspn gives the position of the first character that is not a blank, so units made of
    // blanks alone pass without a message. A value turned into type 'C' above is no longer logical
    // and keeps its units.
    if (m->TipusValor == 'L' && m->unitats[strspn(m->unitats, " \t")]) {
        MostraMissatgeErrorId(398, ("\"" + std::string(m->unitats) + "\"").c_str(),
                              ("\"" + clau + "ResultUnits\"").c_str(), seccio, FitxerMissatge(fitxer).c_str());
        m->unitats[0] = '\0';
    }
    // With both marks at 0, EscriuQualitat will write the measure back.
    m->Marca = m->Marca2 = 0;
}

// A key that is not in the section counts as deleted, so the file is not written for it.
bool Esborra(const char *seccio, const std::string &clau, const char *fitxer)
{
    return !HiHaClauINI(seccio, clau.c_str(), fitxer) || EscriuCadenaINI(seccio, clau.c_str(), nullptr, fitxer);
}




// Equal texts are enough for any type. Otherwise only 'N' and 'F' are compared as numbers: "1.50"
// equals "1.5" as 'F' but not as 'C'. The type is read from the first measure alone, as
// MesuresIgualsQ has already required both types to agree.
bool ValorsIgualsQ(const MESURA_QUALITAT &a, const MESURA_QUALITAT &b)
{
    if (!strcmp(a.valor, b.valor)) return true;
    if (a.TipusValor != 'N' && a.TipusValor != 'F') return false;
    double x, y;
    // When the texts differ and one of them does not start with a number, the values count as
    // different.
    if (sscanf(a.valor, "%lf", &x) != 1 || sscanf(b.valor, "%lf", &y) != 1) return false;
    return DoublesIgualsTolFloat(x, y);
}

std::string Majuscules(std::string t)
{
    // The cast is needed because toupper is undefined for the negative values that accented
    // characters have where char is signed.
    for (char &ch : t) ch = (char)toupper((unsigned char)ch);
    return t;
}

// Returns an own copy so that two label texts can be held at the same time, as ComparaEtiquetesSTB
// needs.
std::string TextQ(const ETIQUETA_STB *e)
{
    return DonaTextEtiquetaSTB(e);
}

} // namespace

// ---- Labels ----

int ComparaNomsQualitat(const char *a, const char *b)
{
    // 0xA0 is the no-break space in the Windows single-byte code pages; here it equals an ordinary
    // space.
    auto normal = [](unsigned char c) { return c == 0xA0 ? ' ' : toupper(c); };
    a = a ? a : "";
    b = b ? b : "";
    // Stops at the end of the first text or at the first difference, and a shorter second text
    // differs at its terminator, so neither is read past its end.
    for (; *a && normal((unsigned char)*a) == normal((unsigned char)*b); a++, b++) {}
    // "ab" against "abc" stops with a terminator facing 'c' and gives 1. The result says equal or
    // different, not which comes first, so it cannot be used for sorting.
    return normal((unsigned char)*a) == normal((unsigned char)*b) ? 0 : 1;
}

// Gives 0 for a null label, a literal, or a descriptor that the message tables do not have, so 0
// must not be taken for a real message.
uint16_t DonaIdEtiquetaSTB(const ETIQUETA_STB *e)
{
    if (!e) return 0;
    if (e->tipus == ETIQUETA_STB_NUMERO) return e->IdMissatge;
    if (e->tipus == ETIQUETA_STB_DESCRIPTOR && e->text) {
        uint16_t id = stbDonaIDDeDescriptor(e->text);
        return id == STB_ID_NO_TROBAT ? 0 : id;
    }
    return 0;
}

int LlegeixEtiquetaSTB(const char *fitxer, const char *seccio, const char *clau, ETIQUETA_STB *e)
{
    // The label is released before it is filled, so it must come in zeroed or holding a valid
    // label; an uninitialised text pointer would be passed to free.
    AlliberaEtiquetaSTB(e);
    std::string v = LlegeixQ(seccio, clau, fitxer, 512);
    // "STB#" followed by a known descriptor becomes a numeric label. With an unknown descriptor
    // the whole value, prefix included, is kept as a literal, so it is not lost. "STB#" alone
    // reads as an empty name, the form that EscriuQualitat writes for one.
    if (ComencaSTB(v.c_str()) && v.size() > 4) {
        uint16_t id = stbDonaIDDeDescriptor(v.c_str() + 4);
        if (id != STB_ID_NO_TROBAT) {
            e->tipus = ETIQUETA_STB_NUMERO;
            e->IdMissatge = id;
            e->text = nullptr;
            return 0;
        }
    } else if (ComencaSTB(v.c_str()))
        v.clear();
    e->tipus = ETIQUETA_STB_LITERAL;
    e->IdMissatge = 0;
    if (!(e->text = strdup(v.c_str()))) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    return 0;
}

// A message is stored by its descriptor and not by its text, so the file does not depend on the
// language in use. A label of an unknown type removes the key.
int EscriuEtiquetaSTB(const char *fitxer, const char *seccio, const char *clau, const ETIQUETA_STB *e)
{
    std::string valor;
    bool esborra = false;
    switch (e->tipus) {
    case ETIQUETA_STB_NUMERO: {
        const char *d = stbDonaDescriptorDeID(0, e->IdMissatge);
        valor = d && d[0] ? std::string("STB#") + d : std::string();
        break;
    }
    case ETIQUETA_STB_DESCRIPTOR: valor = std::string("STB#") + (e->text ? e->text : ""); break;
    case ETIQUETA_STB_LITERAL: valor = e->text ? e->text : ""; break;
    default: esborra = true;
    }
    bool ok = esborra ? Esborra(seccio, clau, fitxer) : EscriuCadenaINI(seccio, clau, valor.c_str(), fitxer) != 0;
    if (!ok) {
        MostraMissatgeErrorId(24);
        return 1;
    }
    return 0;
}

// A literal ignores the language and returns the label's own text, which lasts only as long as the
// label. The other types return what the message module gives, so a caller that needs several
// texts at once copies each.
const char *DonaTextEtiquetaSTBLlengua(const ETIQUETA_STB *e, int idioma)
{
    if (!e) return "";
    switch (e->tipus) {
    case ETIQUETA_STB_NUMERO: return stb(0, e->IdMissatge, idioma);
    case ETIQUETA_STB_DESCRIPTOR: {
        uint16_t id = DonaIdEtiquetaSTB(e);
        // An unresolved descriptor gives an empty text, so that message 0 is not requested.
        return id ? stb(0, id, idioma) : "";
    }
    case ETIQUETA_STB_LITERAL: return e->text ? e->text : "";
    default: return "";
    }
}

const char *DonaTextEtiquetaSTB(const ETIQUETA_STB *e)
{
    return DonaTextEtiquetaSTBLlengua(e, IDIOMA_ACTUAL);
}

// Meant for a label with no content yet, since an earlier text would be overwritten without being
// freed. If memory runs out the text is null, which DonaTextEtiquetaSTBLlengua shows as empty.
int InicialitzaEtiquetaSTB(ETIQUETA_STB *e)
{
    e->tipus = ETIQUETA_STB_LITERAL;
    e->IdMissatge = 0;
    e->text = strdup("");
    if (!e->text) {
        MostraErrorMancaMemoria();
        return 1;
    }
    return 0;
}

// Copies all the fields first and then gives the target its own text, so that freeing one label
// does not affect the other. If that fails the text is null and no longer shared. Whatever the
// target held before is not released.
int CopiaEtiquetaSTB(ETIQUETA_STB *desti, const ETIQUETA_STB *origen)
{
    *desti = *origen;
    if (origen->tipus == ETIQUETA_STB_NUMERO || !origen->text) return 0;
    desti->text = strdup(origen->text);
    if (!desti->text) {
        MostraErrorMancaMemoria();
        return 1;
    }
    return 0;
}

void AlliberaEtiquetaSTB(ETIQUETA_STB *e)
{
    if (!e) return;
    // A numeric label does not own its text pointer, so that pointer is not freed. Setting it to
    // null makes a second call harmless.
    if (e->tipus != ETIQUETA_STB_NUMERO) free(e->text);
    e->text = nullptr;
}

// Compares what the user reads in the current language: a message label and a literal with the
// same text are equal here, but differ in ComparaEtiquetaSTB, which compares how the labels are
// stored. Returns 0 when equal.
int ComparaEtiquetesSTB(const ETIQUETA_STB *a, const ETIQUETA_STB *b)
{
    return ComparaNomsQualitat(TextQ(a).c_str(), TextQ(b).c_str());
}

int ComparaEtiquetaSTB(const ETIQUETA_STB *a, const ETIQUETA_STB *b)
{
    if (a->tipus != b->tipus) return 1;
    if (a->tipus == ETIQUETA_STB_NUMERO) return a->IdMissatge != b->IdMissatge;
    // With a text missing, the labels are equal only if both are null.
    if (!a->text || !b->text) return a->text != b->text;
    return strcmp(a->text, b->text) != 0;
}

// ---- Trees ----

void AlliberaEtiquetaMesura(MESURA_QUALITAT *m)
{
    if (m) AlliberaEtiquetaSTB(&m->etiqueta);
}

// Releases the contents but not the structure itself, which is an element of its parameter's
// array. The null pointer and zero count allow a second call.
void AlliberaIndicadorQualitat(INDICADOR_QUALITAT *ind)
{
    if (!ind) return;
    AlliberaEtiquetaSTB(&ind->etiqueta);
    for (uint32_t k = 0; ind->Mesures && k < ind->nMesures; k++) AlliberaEtiquetaMesura(&ind->Mesures[k]);
    free(ind->Mesures);
    ind->Mesures = nullptr;
    ind->nMesures = 0;
}

void AlliberaParametreQualitat(PARAMETRE_QUALITAT *p)
{
    if (!p) return;
    AlliberaEtiquetaSTB(&p->etiqueta);
    for (uint32_t j = 0; p->Indicadors && j < p->nIndicadors; j++) AlliberaIndicadorQualitat(&p->Indicadors[j]);
    free(p->Indicadors);
    p->Indicadors = nullptr;
    p->nIndicadors = 0;
}

// Frees from the leaves up, since each array must still exist while the texts and arrays of its
// elements are released. The tree structure itself stays with the caller, empty and ready for use.
void AlliberaQualitat(PARAMETRES_QUALITAT *tree)
{
    if (!tree) return;
    for (uint32_t i = 0; tree->Parametres && i < tree->n; i++) AlliberaParametreQualitat(&tree->Parametres[i]);
    free(tree->Parametres);
    tree->Parametres = nullptr;
    tree->n = 0;
}

// Clears both marks in every measure, so that EscriuQualitat leaves none out.
void DesmarcaQualitat(PARAMETRES_QUALITAT *tree)
{
    for (uint32_t i = 0; tree && i < tree->n; i++)
        for (uint32_t j = 0; j < tree->Parametres[i].nIndicadors; j++) {
            INDICADOR_QUALITAT &ind = tree->Parametres[i].Indicadors[j];
            for (uint32_t k = 0; k < ind.nMesures; k++) ind.Mesures[k].Marca = ind.Mesures[k].Marca2 = 0;
        }
}

// A measure is left out only when both marks are non-zero, so one with marks 1 and 0 makes the
// result 0. An indicator without measures gives 1 and is not written.
int IndicadorSenseMesuresAEscriure(const INDICADOR_QUALITAT *ind)
{
    for (uint32_t k = 0; k < ind->nMesures; k++)
        if (!ind->Mesures[k].Marca || !ind->Mesures[k].Marca2) return 0;
    return 1;
}

// The same rule one level up: a parameter without indicators, or whose indicators all have nothing
// to write, gives 1.
int ParametreSenseMesuresAEscriure(const PARAMETRE_QUALITAT *p)
{
    for (uint32_t j = 0; j < p->nIndicadors; j++)
        if (!IndicadorSenseMesuresAEscriure(&p->Indicadors[j])) return 0;
    return 1;
}

// The old contents are dropped without being freed, so the caller must release them first. After a
// result of 1 the tree holds what was read up to then, and AlliberaQualitat can release it.
int LlegeixQualitat(PARAMETRES_QUALITAT *tree, const char *seccio, const char *fitxer)
{
    tree->n = 0;
    tree->Parametres = nullptr;
    // Counts come from keys present in the file, so they are bounded by it.
    int np = CompteClausNumeradesINI(seccio, "Parameter", fitxer, 0);
    if (np <= 0) return 0;
    // The zeroed memory matters: LlegeixEtiquetaSTB frees the label it is about to fill, and the
    // counts of a parameter with no indicators must be 0.
    tree->Parametres = (PARAMETRE_QUALITAT *)calloc((size_t)np, sizeof(PARAMETRE_QUALITAT));
    if (!tree->Parametres) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    int resultat = 0;
    for (uint32_t i = 1; i <= (uint32_t)np; i++) {
        PARAMETRE_QUALITAT *p = &tree->Parametres[i - 1];
        if (LlegeixEtiquetaSTB(fitxer, seccio, ClauQ(i).c_str(), &p->etiqueta)) return 1;
        // Only numbers listed in the catalogue stay as messages; another one is replaced by its
        // text in the current language.
        if (p->etiqueta.tipus == ETIQUETA_STB_NUMERO && !EsParametreConegut(p->etiqueta.IdMissatge) &&
            !FesLiteral(&p->etiqueta)) {
            MostraMissatgeErrorId(264);
            return 1;
        }
        // The count grows after the label is complete, so a failure above leaves it covering only
        // finished parameters. The same order is kept for indicators and measures below.
        tree->n = i;
        int ni = CompteClausNumeradesINI(seccio, (ClauQ(i) + "Indicator").c_str(), fitxer, 0);
        if (ni <= 0) continue;
        p->Indicadors = (INDICADOR_QUALITAT *)calloc((size_t)ni, sizeof(INDICADOR_QUALITAT));
        if (!p->Indicadors) {
            MostraMissatgeErrorId(264);
            // The failure is remembered and the next parameters are still read, whereas a
            // parameter label that fails ends the reading at once.
            resultat = 1;
            continue;
        }
        for (uint32_t j = 1; j <= (uint32_t)ni; j++) {
            INDICADOR_QUALITAT *ind = &p->Indicadors[j - 1];
            if (LlegeixEtiquetaSTB(fitxer, seccio, ClauQ(i, j).c_str(), &ind->etiqueta)) {
                resultat = 1;
                break;
            }
            // An indicator keeps its number only under a parameter that kept its own and in a
            // listed pair: 6006 under 6001 becomes a literal of its text.
            if (ind->etiqueta.tipus == ETIQUETA_STB_NUMERO &&
                (p->etiqueta.tipus == ETIQUETA_STB_LITERAL ||
                 !EsIndicadorConegut(p->etiqueta.IdMissatge, ind->etiqueta.IdMissatge)) &&
                !FesLiteral(&ind->etiqueta)) {
                MostraMissatgeErrorId(264);
                resultat = 1;
                break;
            }
            // Set before the measures are counted, so an indicator without measures stays in the
            // tree.
            p->nIndicadors = j;
            int nm = CompteClausNumeradesINI(seccio, (ClauQ(i, j) + "Measure").c_str(), fitxer, 0);
            if (nm <= 0) continue;
            ind->Mesures = (MESURA_QUALITAT *)calloc((size_t)nm, sizeof(MESURA_QUALITAT));
            if (!ind->Mesures) {
                MostraMissatgeErrorId(264);
                resultat = 1;
                continue;
            }
            for (uint32_t k = 1; k <= (uint32_t)nm; k++) {
                MESURA_QUALITAT *m = &ind->Mesures[k - 1];
                std::string clau = ClauQ(i, j, k);
                if (LlegeixEtiquetaSTB(fitxer, seccio, clau.c_str(), &m->etiqueta)) {
                    resultat = 1;
                    break;
                }
                // The same rule with the whole triple. A literal indicator is tested first, as it
                // no longer has an identifier to look up.
                if (m->etiqueta.tipus == ETIQUETA_STB_NUMERO &&
                    (ind->etiqueta.tipus == ETIQUETA_STB_LITERAL ||
                     !EsMesuraConeguda(p->etiqueta.IdMissatge, ind->etiqueta.IdMissatge, m->etiqueta.IdMissatge)) &&
                    !FesLiteral(&m->etiqueta)) {
                    MostraMissatgeErrorId(264);
                    resultat = 1;
                    break;
                }
                LlegeixMesura(m, clau, seccio, fitxer);
                // Raised once the label and values are in place, so the count never covers a
                // half-read measure.
                ind->nMesures = k;
            }
        }
    }
    return resultat;
}

// Writes the measures that are not marked out, renumbers them from 1, then deletes the keys left
// from an earlier tree. It stops with 1 at the first failure, which can leave the section partly
// written.
int EscriuQualitat(const PARAMETRES_QUALITAT *tree, const char *seccio, const char *fitxer)
{
    // Records the keys of this tree for the clean-up at the end. They are held in upper case so
    // that a key stored with other capitals is recognised as the same one.
    std::set<std::string> escrites; // upper case
    auto escriu = [&](const std::string &clau, const char *valor) {
        escrites.insert(Majuscules(clau));
        return EscriuCadenaINI(seccio, clau.c_str(), valor, fitxer) != 0;
    };
    auto escriu_etiqueta = [&](const std::string &clau, const ETIQUETA_STB *e) {
        escrites.insert(Majuscules(clau));
        // An empty key ends the reader's count of parameters, indicators or measures: an empty name is
        // written as "STB#", which reads back as the same empty name.
        if (e->tipus == ETIQUETA_STB_LITERAL && (!e->text || !e->text[0])) {
            if (EscriuCadenaINI(seccio, clau.c_str(), "STB#", fitxer) != 0) return true;
            MostraMissatgeErrorId(24);
            return false;
        }
        return EscriuEtiquetaSTB(fitxer, seccio, clau.c_str(), e) == 0;
    };
    uint32_t c = 0;
    for (uint32_t i = 0; tree && i < tree->n; i++) {
        const PARAMETRE_QUALITAT &p = tree->Parametres[i];
        // Skipped before the counter is raised, so the numbers stay consecutive: with the second
        // of three parameters left out, the third is written as Parameter2. Indicators and
        // measures follow the same pattern.
        if (ParametreSenseMesuresAEscriure(&p)) continue;
        if (!escriu_etiqueta(ClauQ(++c), &p.etiqueta)) return 1;
        uint32_t d = 0;
        for (uint32_t j = 0; j < p.nIndicadors; j++) {
            const INDICADOR_QUALITAT &ind = p.Indicadors[j];
            if (IndicadorSenseMesuresAEscriure(&ind)) continue;
            if (!escriu_etiqueta(ClauQ(c, ++d), &ind.etiqueta)) return 1;
            uint32_t e = 0;
            for (uint32_t k = 0; k < ind.nMesures; k++) {
                const MESURA_QUALITAT &m = ind.Mesures[k];
                // Both marks must be set to leave a measure out; the same test decides in
                // IndicadorSenseMesuresAEscriure whether its indicator is written.
                if (m.Marca && m.Marca2) continue;
                std::string clau = ClauQ(c, d, ++e);
                // The type is a single character, so it needs a terminator to be written as text.
                char tipus[2] = {m.TipusValor, 0};
                if (!escriu_etiqueta(clau, &m.etiqueta) || !escriu(clau + "TypeValues", tipus) ||
                    !escriu(clau + "ResultValue", m.valor) || !escriu(clau + "ResultUnits", m.unitats))
                    return 1;
            }
        }
    }
    // Every other numbered key of an earlier, longer tree goes, also those beyond a gap in the numbers
    // that a reader never reaches: the section then holds the tree written and nothing more of it.
    uint32_t nclaus = 0;
    // The surplus names are copied out and the list is released before any key is deleted, so the
    // section is not changed while its list is being walked.
    char **claus = DonaLlistaClausINI(fitxer, seccio, &nclaus);
    std::vector<std::string> sobrants;
    for (uint32_t n = 0; claus && n < nclaus; n++)
        if (!_strnicmp(claus[n], "Parameter", 9) && !escrites.count(Majuscules(claus[n]))) sobrants.push_back(claus[n]);
    if (claus) AlliberaLlistaClausINI(claus);
    // After a tree with three parameters is replaced by one with two, this deletes Parameter3 and
    // the keys that start with it. The selection looks at the first nine letters, so other data in
    // the section must not use keys beginning with "Parameter".
    for (const std::string &clau : sobrants)
        if (!Esborra(seccio, clau, fitxer)) return 1;
    return 0;
}

namespace {

// The element of a with the label of b's element at index i: the one at the same place when its label is
// that one, else the first with it. Labels may repeat: matched by the first alone, a tree differed from
// itself.
template <typename T> const T *HomolegQualitat(const T *a, uint32_t na, const T &b, uint32_t i)
{
    // The comparison gives 0 for equal labels, hence the negation. The index is checked first
    // because the two arrays may differ in length.
    if (i < na && !ComparaEtiquetesSTB(&a[i].etiqueta, &b.etiqueta)) return &a[i];
    for (uint32_t k = 0; k < na; k++)
        if (!ComparaEtiquetesSTB(&a[k].etiqueta, &b.etiqueta)) return &a[k];
    return nullptr;
}

// Units must be the same text here, so equivalent units written in another way make the measures
// differ. The marks take no part.
bool MesuresIgualsQ(const MESURA_QUALITAT &ma, const MESURA_QUALITAT &mb)
{
    return !ComparaEtiquetesSTB(&ma.etiqueta, &mb.etiqueta) && ma.TipusValor == mb.TipusValor &&
           !strcmp(ma.unitats, mb.unitats) && ValorsIgualsQ(ma, mb);
}

} // namespace

// Returns 1 for equal trees and 0 for different ones, the opposite sense of the label comparisons.
// Both pointers must be valid. Elements are paired by label, so with distinct labels their order
// does not matter.
int ComparaQualitat(const PARAMETRES_QUALITAT *a, const PARAMETRES_QUALITAT *b)
{
    if (a->n != b->n) return 0;
    for (uint32_t ib = 0; ib < b->n; ib++) {
        const PARAMETRE_QUALITAT &pb = b->Parametres[ib];
        const PARAMETRE_QUALITAT *pa = HomolegQualitat(a->Parametres, a->n, pb, ib);
        // Equal counts are required at each level, so an extra indicator or measure in the first
        // tree is noticed although the loops run over the second.
        if (!pa || pa->nIndicadors != pb.nIndicadors) return 0;
        for (uint32_t jb = 0; jb < pb.nIndicadors; jb++) {
            const INDICADOR_QUALITAT &ib_ = pb.Indicadors[jb];
            const INDICADOR_QUALITAT *ia_ = HomolegQualitat(pa->Indicadors, pa->nIndicadors, ib_, jb);
            if (!ia_ || ia_->nMesures != ib_.nMesures) return 0;
            for (uint32_t kb = 0; kb < ib_.nMesures; kb++) {
                const MESURA_QUALITAT &mb = ib_.Mesures[kb];
                // The same place is tried first, then every measure of the indicator. The whole
                // measure is compared and not just its label, so of two measures with one name and
                // the values 1 and 2, each finds the one with its own value.
                bool trobada = kb < ia_->nMesures && MesuresIgualsQ(ia_->Mesures[kb], mb);
                for (uint32_t ka = 0; !trobada && ka < ia_->nMesures; ka++) trobada = MesuresIgualsQ(ia_->Mesures[ka], mb);
                if (!trobada) return 0;
            }
        }
    }
    return 1;
}
