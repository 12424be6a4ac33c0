// Quality measures added by name, copied between trees and merged keeping the worst value; the ISO 19115
// data-quality element of an indicator and new copies of the label texts for metadata documents.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <windows.h>

#include "general/cadenes.h"
#include "general/missatge.h"
#include "general/textcomu.h"
#include "general/stb.h"
#include "general/unitats.h"
#include "dbf/qualitat_parametres.h"

namespace {

// Goes by the text the label shows in the current language, so a message label and a literal one
// match when they read the same. ComparaNomsQualitat returns 0 for equal names, ignoring case and
// taking a 0xA0 blank as a space.
bool TextIgual(const ETIQUETA_STB *e, const char *nom)
{
    return ComparaNomsQualitat(DonaTextEtiquetaSTB(e), nom) == 0;
}

// Identifier 0 matches no name, so an empty catalogue field is not looked up in the message
// tables.
bool MissatgeIgual(uint16_t id, const char *nom)
{
    return id && ComparaNomsQualitat(stb(0, id, IDIOMA_ACTUAL), nom) == 0;
}

// The label of a new entry: a message of the first catalogue row that fits, else a literal of the name.
bool EtiquetaNova(ETIQUETA_STB *e, uint16_t id)
{
    // A message label owns no heap text, and AlliberaEtiquetaSTB does not free the text of this
    // type.
    e->IdMissatge = id;
    e->tipus = ETIQUETA_STB_NUMERO;
    e->text = nullptr;
    return true;
}

// A null name is stored as an empty literal. On failure the text is null, so the caller can still
// pass the label to AlliberaEtiquetaSTB.
bool EtiquetaLiteral(ETIQUETA_STB *e, const char *nom)
{
    e->tipus = ETIQUETA_STB_LITERAL;
    e->IdMissatge = 0;
    e->text = strdup(nom ? nom : "");
    return e->text != nullptr;
}

// Grows an array by one zeroed element; the array is left as it was when memory runs out.
template <class T> T *Creix(T **array, uint32_t *n)
{
    // The count is left to the caller, who raises it once the element has its label. The array may
    // move, so earlier pointers into it are stale after a successful call.
    T *nou = (T *)realloc(*array, (*n + 1) * sizeof(T));
    if (!nou) return nullptr;
    *array = nou;
    memset(&nou[*n], 0, sizeof(T));
    return &nou[*n];
}

// Null units count as an empty text, so two measures without units are equivalent.
bool UnitatsEquivalents(const char *a, const char *b)
{
    return SonUnitatsEquivalents(a ? a : "", b ? b : "") != 0;
}

// Reads the number at the start and ignores what follows: "12 m" gives 12. It fails when the text
// does not begin with a number.
bool LlegeixReal(const char *t, double *x)
{
    char *fi = nullptr;
    *x = strtod(t, &fi);
    return fi != t;
}

// Base 10 and stops at the first character that is no digit, so "3.7" reads as 3.
bool LlegeixEnterQ(const char *t, long long *x)
{
    char *fi = nullptr;
    *x = strtoll(t, &fi, 10);
    return fi != t;
}

} // namespace

// The result points into the tree, so it holds until that measure is changed or its array grows or
// is freed. A null tree or a missing name gives an empty text. The search goes on through later
// parameters and indicators that repeat a name when the first one lacks the measure.
const char *DonaValorMesuraQualitat(const PARAMETRES_QUALITAT *tree, const char *parametre, const char *indicador,
                                    const char *mesura)
{
    for (uint32_t i = 0; tree && i < tree->n; i++) {
        const PARAMETRE_QUALITAT &p = tree->Parametres[i];
        if (!TextIgual(&p.etiqueta, parametre)) continue;
        for (uint32_t j = 0; j < p.nIndicadors; j++) {
            const INDICADOR_QUALITAT &ind = p.Indicadors[j];
            if (!TextIgual(&ind.etiqueta, indicador)) continue;
            for (uint32_t k = 0; k < ind.nMesures; k++)
                if (TextIgual(&ind.Mesures[k].etiqueta, mesura)) return ind.Mesures[k].valor;
        }
    }
    return "";
}

// Goes down the three levels, taking the first entry with each name or creating it, then stores
// the value. Returns 0 when done and 1 out of memory; a parameter or indicator created before the
// failure stays in the tree with no measures under it.
int AfegeixMesuraQualitat(PARAMETRES_QUALITAT *tree, const char *parametre, const char *indicador, const char *mesura,
                          char tipus, const char *valor, const char *unitats, uint8_t marca, uint8_t marca2, int forca)
{
    bool nou = false;
    PARAMETRE_QUALITAT *p = nullptr;
    for (uint32_t i = 0; !p && i < tree->n; i++)
        if (TextIgual(&tree->Parametres[i].etiqueta, parametre)) p = &tree->Parametres[i];
    if (!p) {
        uint16_t id = 0;
        // The catalogue ends at the row whose parameter is 0. The first row whose message reads
        // like the name supplies the identifier: a name equal to the text of message 6000 gives a
        // label with number 6000, and a name found nowhere becomes a literal.
        for (const ELEMENT_QUALITAT_CONEGUT *e = ELEMENTS_QUALITAT_CONEGUTS; !id && e->parametre; e++)
            if (MissatgeIgual(e->parametre, parametre)) id = e->parametre;
        ETIQUETA_STB et{};
        // The label is made before the array grows, so whichever step fails, only the local label
        // has to be released and the tree keeps its old count.
        if (!(id ? EtiquetaNova(&et, id) : EtiquetaLiteral(&et, parametre)) || !(p = Creix(&tree->Parametres, &tree->n))) {
            AlliberaEtiquetaSTB(&et);
            MostraMissatgeErrorId(264);
            return 1;
        }
        // The plain copy hands the literal's heap text over to the tree, so the local label must
        // not be freed from here on.
        p->etiqueta = et;
        tree->n++;
        nou = true;
    }
    INDICADOR_QUALITAT *ind = nullptr;
    for (uint32_t j = 0; !ind && j < p->nIndicadors; j++)
        if (TextIgual(&p->Indicadors[j].etiqueta, indicador)) ind = &p->Indicadors[j];
    if (!ind) {
        uint16_t id = 0;
        // An indicator gets a message only under a parameter that has one, and only for a pair
        // listed in the catalogue. LlegeixQualitat applies the same rule when it reads a section,
        // so a tree built here and one read back carry the same kind of labels.
        if (p->etiqueta.tipus != ETIQUETA_STB_LITERAL) {
            uint16_t idp = DonaIdEtiquetaSTB(&p->etiqueta);
            for (const ELEMENT_QUALITAT_CONEGUT *e = ELEMENTS_QUALITAT_CONEGUTS; !id && e->parametre; e++)
                if (e->parametre == idp && MissatgeIgual(e->indicador, indicador)) id = e->indicador;
        }
        ETIQUETA_STB et{};
        if (!(id ? EtiquetaNova(&et, id) : EtiquetaLiteral(&et, indicador)) ||
            !(ind = Creix(&p->Indicadors, &p->nIndicadors))) {
            AlliberaEtiquetaSTB(&et);
            MostraMissatgeErrorId(264);
            return 1;
        }
        ind->etiqueta = et;
        p->nIndicadors++;
        nou = true;
    }
    MESURA_QUALITAT *m = nullptr;
    for (uint32_t k = 0; !m && k < ind->nMesures; k++)
        if (TextIgual(&ind->Mesures[k].etiqueta, mesura)) m = &ind->Mesures[k];
    // Worked out before the fields are overwritten below. The value is compared as text, so "1.0"
    // against "1" counts as a change, while units that are merely equivalent do not.
    bool canviat = false;
    if (!m) {
        uint16_t id = 0;
        // The whole triple must be in the catalogue: the rows are filtered by both parent
        // identifiers before the measure's text is compared. A literal indicator therefore leads
        // to a literal measure.
        if (ind->etiqueta.tipus != ETIQUETA_STB_LITERAL) {
            uint16_t idp = DonaIdEtiquetaSTB(&p->etiqueta), idi = DonaIdEtiquetaSTB(&ind->etiqueta);
            for (const ELEMENT_QUALITAT_CONEGUT *e = ELEMENTS_QUALITAT_CONEGUTS; !id && e->parametre; e++)
                if (e->parametre == idp && e->indicador == idi && MissatgeIgual(e->mesura, mesura)) id = e->mesura;
        }
        ETIQUETA_STB et{};
        if (!(id ? EtiquetaNova(&et, id) : EtiquetaLiteral(&et, mesura)) || !(m = Creix(&ind->Mesures, &ind->nMesures))) {
            AlliberaEtiquetaSTB(&et);
            MostraMissatgeErrorId(264);
            return 1;
        }
        m->etiqueta = et;
        ind->nMesures++;
        nou = true;
    } else
        canviat = m->TipusValor != tipus || strcmp(m->valor, valor ? valor : "") != 0 ||
                  !UnitatsEquivalents(m->unitats, unitats);
    m->TipusValor = tipus;
    CopiaCadenaAcotada(m->valor, valor ? valor : "", MIDA_VALOR_MESURA);
    CopiaCadenaAcotada(m->unitats, unitats ? unitats : "", MIDA_UNITATS_MESURA);
    // With force, both marks are stored as given. Without it, a new measure takes the first mark
    // in both fields, and an existing one keeps Marca while Marca2 becomes the mark if something
    // changed, or 0 if not. EscriuQualitat leaves out a measure when both are non-zero, so these
    // fields decide what reaches the file.
    if (forca) {
        m->Marca = marca;
        m->Marca2 = marca2;
    } else if (nou) {
        m->Marca = marca;
        m->Marca2 = marca;
    } else
        m->Marca2 = canviat ? marca : 0;
    return 0;
}

// Adds each source measure by name, so parameters and indicators without measures are not carried
// over, and a measure already in the target is overwritten. A null mark keeps each measure's own
// two marks; otherwise the given one goes into both. After a failure the measures copied so far
// remain.
int CopiaMesuresQualitat(PARAMETRES_QUALITAT *desti, const PARAMETRES_QUALITAT *origen, const uint8_t *marca)
{
    for (uint32_t i = 0; origen && i < origen->n; i++) {
        const PARAMETRE_QUALITAT &p = origen->Parametres[i];
        // The three names are needed together in one call, so each is copied before the next label
        // is turned into text.
        std::string tp = DonaTextEtiquetaSTB(&p.etiqueta);
        for (uint32_t j = 0; j < p.nIndicadors; j++) {
            const INDICADOR_QUALITAT &ind = p.Indicadors[j];
            std::string ti = DonaTextEtiquetaSTB(&ind.etiqueta);
            for (uint32_t k = 0; k < ind.nMesures; k++) {
                const MESURA_QUALITAT &m = ind.Mesures[k];
                std::string tm = DonaTextEtiquetaSTB(&m.etiqueta);
                if (AfegeixMesuraQualitat(desti, tp.c_str(), ti.c_str(), tm.c_str(), m.TipusValor, m.valor, m.unitats,
                                          marca ? *marca : m.Marca, marca ? *marca : m.Marca2, 1))
                    return 1;
            }
        }
    }
    return 0;
}

// Works on the parameters and indicators whose labels read the same in both trees; those found
// only in the source are not added. Within a matching pair, each source measure is either settled
// against a target measure or passed to AfegeixMesuraQualitat.
int FusionaMesuresQualitatMaxim(PARAMETRES_QUALITAT *desti, const PARAMETRES_QUALITAT *origen)
{
    for (uint32_t i = 0; origen && i < origen->n; i++) {
        const PARAMETRE_QUALITAT &P = origen->Parametres[i];
        for (uint32_t i2 = 0; i2 < desti->n; i2++) {
            // The comparison returns non-zero when the labels differ, so this passes over the
            // parameters that do not match.
            if (ComparaEtiquetesSTB(&P.etiqueta, &desti->Parametres[i2].etiqueta)) continue;
            for (uint32_t j = 0; j < P.nIndicadors; j++) {
                const INDICADOR_QUALITAT &I = P.Indicadors[j];
                // The target may grow below: find the indicator again by index each time.
                for (uint32_t j2 = 0; j2 < desti->Parametres[i2].nIndicadors; j2++) {
                    if (ComparaEtiquetesSTB(&I.etiqueta, &desti->Parametres[i2].Indicadors[j2].etiqueta)) continue;
                    for (uint32_t k = 0; k < I.nMesures; k++) {
                        const MESURA_QUALITAT &M = I.Mesures[k];
                        INDICADOR_QUALITAT &I2 = desti->Parametres[i2].Indicadors[j2];
                        bool acabat = false;
                        // The flag says that the source measure has found its counterpart, whether
                        // or not the target value had to change.
                        for (uint32_t k2 = 0; !acabat && k2 < I2.nMesures; k2++) {
                            MESURA_QUALITAT &M2 = I2.Mesures[k2];
                            if (ComparaEtiquetesSTB(&M.etiqueta, &M2.etiqueta) || !UnitatsEquivalents(M.unitats, M2.unitats))
                                continue;
                            // The source's type picks the comparison. For 'F', "0.5" against
                            // "0.25" replaces the target text with "0.5". Types other than 'F' and
                            // 'N' have no order: the same text, ignoring case, settles the
                            // measure.
                            if (M.TipusValor == 'F') {
                                double a, b;
                                if (!LlegeixReal(M.valor, &a) || !LlegeixReal(M2.valor, &b)) continue;
                                // The larger value is kept with the digits it was given: printing it with
                                // six decimals would turn 1e-7 into 0.000000.
                                if (a > b) CopiaCadenaAcotada(M2.valor, M.valor, MIDA_VALOR_MESURA);
                                acabat = true;
                            } else if (M.TipusValor == 'N') {
                                // Whole numbers are compared as 64-bit integers, since a double
                                // would round those beyond 2^53. With 12 in the source and 7 in
                                // the target, the target becomes "12".
                                long long a, b;
                                if (!LlegeixEnterQ(M.valor, &a) || !LlegeixEnterQ(M2.valor, &b)) continue;
                                if (a > b) snprintf(M2.valor, MIDA_VALOR_MESURA, "%lld", a);
                                acabat = true;
                            } else
                                acabat = _stricmp(M.valor, M2.valor) == 0;
                        }
                        if (acabat) continue;
                        // Scratch copies: the label texts live in the message module's result buffer.
                        std::string tp = DonaTextEtiquetaSTB(&P.etiqueta), ti = DonaTextEtiquetaSTB(&I.etiqueta),
                                    tm = DonaTextEtiquetaSTB(&M.etiqueta);
                        // Zero marks without force leave a newly added measure with both marks at
                        // 0, so EscriuQualitat will write it.
                        if (AfegeixMesuraQualitat(desti, tp.c_str(), ti.c_str(), tm.c_str(), M.TipusValor, M.valor,
                                                  M.unitats, 0, 0, 0))
                            return 0;
                    }
                }
            }
        }
    }
    return 0;
}

// ---- ISO 19115 data-quality elements ----

namespace {

// Indexed by the result of ElementDQ, where 0 stands for no element. The order here and the
// numbers returned there must change together.
const char *const NOMS_ELEMENTS_DQ[16] = {"",
                                          "DQ_AbsoluteExternalPositionalAccuracy",
                                          "DQ_RelativeInternalPositionalAccuracy",
                                          "DQ_GriddedDataPositionalAccuracy",
                                          "DQ_ThematicClassificationCorrectness",
                                          "DQ_NonQuantitativeAttributeAccuracy",
                                          "DQ_QuantitativeAttributeAccuracy",
                                          "DQ_CompletenessCommission",
                                          "DQ_CompletenessOmission",
                                          "DQ_AccuracyOfATimeMeasurement",
                                          "DQ_TemporalConsistency",
                                          "DQ_TemporalValidity",
                                          "DQ_ConceptualConsistency",
                                          "DQ_DomainConsistency",
                                          "DQ_FormatConsistency",
                                          "DQ_TopologicalConsistency"};

// Maps the message identifiers of a parameter and an indicator to an index from 0 to 15, the range
// of the name table.
int ElementDQ(uint16_t p, uint16_t i)
{
    switch (p) {
    case 6000:
        if (i == 6004 || i == 6044 || i == 6053) return 2;
        if (i == 6039 || i == 6045 || i == 6054) return 1;
        return i == 6055 ? 3 : 0;
    // For 6001 and 6002 the parameter alone decides, so even an indicator with a literal label
    // (identifier 0) gets an element.
    case 6001: return 6;
    case 6002: return 4;
    case 6003: return i == 6007 ? 8 : i == 6008 ? 7 : 0;
    // Four consecutive identifiers map to four consecutive names: 6061 gives 12,
    // DQ_ConceptualConsistency, and 6064 gives 15, DQ_TopologicalConsistency.
    case 6041: return i >= 6061 && i <= 6064 ? 12 + (i - 6061) : 0;
    case 6047:
        if (i == 6048 || i == 6049 || i == 6056) return 9;
        return i == 6057 ? 10 : i == 6058 ? 11 : 0;
    // Here the indicator chooses among elements that 6001 and 6002 give by themselves: 6006 yields
    // 4 and 6059 yields 6.
    case 6052: return i == 6006 ? 4 : i == 6059 ? 6 : i == 6060 ? 5 : 0;
    default: return 0;
    }
}

} // namespace

// A null parameter, a missing array or an index out of range gives 0. A literal parameter label
// has identifier 0 and so gives 0 as well.
int DonaNumElementDQ(const PARAMETRE_QUALITAT *p, uint32_t i_indicador)
{
    if (!p || !p->Indicadors || i_indicador >= p->nIndicadors) return 0;
    return ElementDQ(DonaIdEtiquetaSTB(&p->etiqueta), DonaIdEtiquetaSTB(&p->Indicadors[i_indicador].etiqueta));
}

// Returns a constant of the table, not to be freed, unlike the copies that the functions below
// return.
const char *DonaNomElementDQ(const PARAMETRE_QUALITAT *p, uint32_t i_indicador)
{
    return NOMS_ELEMENTS_DQ[DonaNumElementDQ(p, i_indicador)];
}

// The text passes through a 512-byte buffer, so a longer label is cut. A null label is copied as
// an empty text.
char *DuplicaTextEtiquetaSTB(const ETIQUETA_STB *e)
{
    char text[512];
    CopiaCadenaAcotada(text, e ? DonaTextEtiquetaSTB(e) : "", sizeof text);
    return DuplicaTextOAvisa(text);
}

char *DuplicaTextEtiquetaSTB2(const ETIQUETA_STB *e)
{
    return DuplicaTextEtiquetaSTB(e);
}

char *DuplicaTextEtiquetaSTBFormat(const ETIQUETA_STB *e)
{
    char text[512];
    // The "%s" format keeps a percent sign inside a label from being read as a conversion. At most
    // 511 characters are kept.
    snprintf(text, sizeof text, "%s", e ? DonaTextEtiquetaSTB(e) : "");
    return DuplicaTextOAvisa(text);
}

// A bad index gives a copy of an empty text made by the same function as the normal result, so the
// caller releases both in the same way.
char *DonaNomIndicadorQualitat(const PARAMETRE_QUALITAT *p, uint32_t i_indicador)
{
    if (!p || i_indicador >= p->nIndicadors) return DuplicaTextOAvisa("");
    return DuplicaTextEtiquetaSTB(&p->Indicadors[i_indicador].etiqueta);
}

char *DonaNomMesuraIndicador(const INDICADOR_QUALITAT *ind, uint32_t i_mesura)
{
    if (!ind || i_mesura >= ind->nMesures) return DuplicaTextOAvisa("");
    return DuplicaTextEtiquetaSTB(&ind->Mesures[i_mesura].etiqueta);
}

char *DonaNomMesuraQualitat(const PARAMETRE_QUALITAT *p, uint32_t i_indicador, uint32_t i_mesura)
{
    // Only the indicator is checked here, because its address is taken next;
    // DonaNomMesuraIndicador checks the measure index.
    if (!p || i_indicador >= p->nIndicadors) return DuplicaTextOAvisa("");
    return DonaNomMesuraIndicador(&p->Indicadors[i_indicador], i_mesura);
}
