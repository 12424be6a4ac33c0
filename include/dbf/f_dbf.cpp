// Record selections: names, reading from a profile, copying, releasing, the record testers and the
// lookup of related records.
#include "dbf/f_dbf.h"

#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <map>
#include <string>

#include "dbf/odbc_dbf.h"
#include "general/cadenes.h"
#include "general/carac.h"
#include "general/cerca.h"
#include "general/codipag.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/numeric.h"
#include "general/stb.h"
#include "general/textcomu.h"

namespace {

// Manages record selections, which are conditions chained by connectors, and tests cells against
// one condition at a time. No length is stored: the first NEXE_CAP ends the chain and estat -1
// marks an empty selection, so copying and releasing count the connectors first. The INI and text
// readers both run LlegeixSeleccioDeClaus, each with its own way of finding a key. A tester chosen
// by operator code reads the cell and the limits from AVALUACIO_CONDICIO and appends accepted
// records to its array. The relational lookup at the end is separate and searches sorted indexes.
const char *const kNomsOperadors[] = {"EQ",       "NO_EQ",    "LT",           "GT",             "LT_EQ",
                                      "GT_EQ",    "INTERVAL", "EQ_SUBCADENA", "NO_EQ_SUBCADENA"};

} // namespace

// ---- Names and codes ---------------------------------------------------------------------------------------

const char *DonaNomOperadorSeleccio(uint8_t operador) { return operador <= 8 ? kNomsOperadors[operador] : ""; }

// The position in the name table is the operator code, so the table must follow the order of the
// codes. Case matters, and null or unknown text gives SENSE_OPERADOR.
uint8_t DonaOperadorSeleccioDeNom(const char *text)
{
    if (text)
        for (uint8_t i = 0; i <= 8; i++)
            if (strcmp(text, kNomsOperadors[i]) == 0) return i;
    return SENSE_OPERADOR;
}

const char *DonaNomNexeSeleccio(uint8_t nexe) { return nexe == NEXE_AND ? "AND" : nexe == NEXE_OR ? "OR" : "CAP"; }

uint8_t DonaNexeSeleccioDeNom(const char *text)
{
    if (!text) return NEXE_CAP;
    if (strcmp(text, "AND") == 0) return NEXE_AND;
    if (strcmp(text, "OR") == 0) return NEXE_OR;
    // Unknown text counts as no connector, which ends the chain at that condition.
    return NEXE_CAP;
}

const char *DonaSimbolOperadorSeleccio(uint8_t operador, int html)
{
    // Overwritten by the next call, so a caller that needs two symbols at once must copy the
    // first.
    static char simbol[STB_MIDA_RESULTAT];
    const char *s = "";
    switch (operador) {
    case EQ: s = "="; break;
    case NO_EQ: s = "=/="; break;
    case LT: s = html ? "&lt;" : "<"; break;
    case GT: s = ">"; break;
    case LT_EQ: s = html ? "&lt;=" : "<="; break;
    case GT_EQ: s = ">="; break;
    case INTERVAL: s = "[a,b]"; break;
    case EQ_SUBCADENA: s = stb(0, 9042, IDIOMA_ACTUAL); break;
    case NO_EQ_SUBCADENA: s = stb(0, 9043, IDIOMA_ACTUAL); break;
    default: break;
    }
    CopiaCadenaAcotada(simbol, s, sizeof simbol);
    return simbol;
}

const char *DonaTextNexeSeleccio(uint8_t nexe)
{
    static char text[STB_MIDA_RESULTAT];
    uint16_t id = nexe == NEXE_AND ? 9025 : nexe == NEXE_OR ? 9026 : 9024;
    CopiaCadenaAcotada(text, stb(0, id, IDIOMA_ACTUAL), sizeof text);
    return text;
}

// ---- Counting ----------------------------------------------------------------------------------------------

int DonaNNexesSeleccio(const SELECCIO_REGISTRES *seleccio)
{
    // An empty selection is answered before its connectors are looked at, as they need not be
    // meaningful then.
    if (!seleccio || seleccio->estat == -1) return 0;
    int n = 0;
    while (n < MAX_CONDICIONS_SELECCIO - 1 && seleccio->nexe[n] != NEXE_CAP) n++;
    return n;
}

int DonaNCondicionsSeleccio(const SELECCIO_REGISTRES *seleccio, int nomes_si_actiu)
{
    if (!seleccio || seleccio->estat == -1) return 0;
    if (nomes_si_actiu && !seleccio->actiu) return 0;
    int nexes = DonaNNexesSeleccio(seleccio);
    // Two connectors mean three conditions. With no connector there may be one condition or none,
    // and the first entry has to tell.
    if (nexes) return nexes + 1;
    const CONDICIO_SELECCIO *c = &seleccio->condicio[0];
    if (!c->valor) return 0;
    // An entry with blank indexes, no path, no name and EQ or no operator is an unused one, even
    // with a value. The same entry with LT counts as a condition.
    bool indexs_buits = (c->taula == 0 && c->camp == 0) || (c->taula == -1 && c->camp == -1) ||
                        (c->taula == CONDICIO_PER_NOM && c->camp == CONDICIO_PER_NOM);
    if (indexs_buits && c->acces.n_passos == 0 && !c->NomCamp && (c->operador == EQ || c->operador == SENSE_OPERADOR))
        return 0;
    return 1;
}

// ---- Lifetime ----------------------------------------------------------------------------------------------

void AlliberaNomCondicio(CONDICIO_SELECCIO *condicio, int allibera)
{
    // With allibera at 0 the pointer is dropped without freeing, for bitwise copies whose blocks
    // belong to another selection. The two functions that follow work the same way.
    if (allibera) free(condicio->NomCamp);
    condicio->NomCamp = nullptr;
}

void AlliberaValorCondicio(CONDICIO_SELECCIO *condicio, int allibera)
{
    if (allibera) free(condicio->valor);
    condicio->valor = nullptr;
}

void AlliberaCondicioSeleccio(CONDICIO_SELECCIO *condicio, int allibera)
{
    AlliberaNomCondicio(condicio, allibera);
    AlliberaValorCondicio(condicio, allibera);
    if (allibera) {
        AlliberaAccesACampBD4(&condicio->acces);
    } else {
        condicio->acces.pas = nullptr;
        condicio->acces.n_passos = 0;
    }
}

void BuidaSeleccioRegistres(SELECCIO_REGISTRES *seleccio, int allibera)
{
    if (!seleccio || seleccio->estat == -1) return;
    // Counted before the loop clears the connectors, since the count comes from them.
    int n = DonaNNexesSeleccio(seleccio) + 1;
    for (int i = 0; i < n; i++) {
        AlliberaCondicioSeleccio(&seleccio->condicio[i], allibera);
        if (i < MAX_CONDICIONS_SELECCIO - 1) seleccio->nexe[i] = NEXE_CAP;
    }
    seleccio->actiu = 0;
    // This mark makes a second call return at once and the counting functions answer 0.
    seleccio->estat = -1;
}

// Duplicates just the blocks a condition owns; the indexes, operator and connectors must already
// have been copied. On failure nothing stays allocated in this condition.
int CopiaCondicioSeleccio(SELECCIO_REGISTRES *desti, const SELECCIO_REGISTRES *origen, int i)
{
    CONDICIO_SELECCIO *d = &desti->condicio[i];
    const CONDICIO_SELECCIO *o = &origen->condicio[i];
    // After a bitwise copy these may still be the source's pointers, so they are dropped before
    // anything can fail and free them.
    d->valor = nullptr;
    d->NomCamp = nullptr;
    d->acces.n_passos = 0;
    d->acces.pas = nullptr;
    if (o->valor && !(d->valor = DuplicaCadenaAmbMidaMinima(o->valor, 48))) return 0;
    if (o->NomCamp && !(d->NomCamp = strdup(o->NomCamp))) {
        AlliberaValorCondicio(d, 1);
        return 0;
    }
    if (!CopiaAccesACampBD4(&d->acces, &o->acces)) {
        AlliberaValorCondicio(d, 1);
        AlliberaNomCondicio(d, 1);
        return 0;
    }
    return 1;
}

int CopiaSeleccioRegistres(SELECCIO_REGISTRES *desti, const SELECCIO_REGISTRES *origen)
{
    // Brings over the plain members and connectors. The destination's old blocks are not freed, so
    // it has to be emptied before the call.
    memcpy(desti, origen, sizeof *desti);
    if (origen->estat == -1) return 1;
    int n = DonaNNexesSeleccio(origen) + 1;
    // Nothing owned by the source stays in the copy, whatever fails below.
    for (int i = 0; i < MAX_CONDICIONS_SELECCIO; i++) AlliberaCondicioSeleccio(&desti->condicio[i], 0);
    for (int i = 0; i < n; i++) {
        if (!CopiaCondicioSeleccio(desti, origen, i)) {
            if (i > 0) {
                // Cuts the chain just before the condition that failed. If condition 2 fails,
                // connector 1 is cleared, the count gives two conditions, and 0 and 1 are
                // released.
                desti->nexe[i - 1] = NEXE_CAP;
                BuidaSeleccioRegistres(desti, 1);
            } else {
                // Nothing was copied yet, so there is nothing to free and marking the selection
                // empty is enough.
                memset(desti->nexe, 0, sizeof desti->nexe);
                desti->estat = -1;
            }
            MostraErrorMancaMemoria();
            return 0;
        }
    }
    return 1;
}

int AlliberaAccesosSeleccio(SELECCIO_REGISTRES *seleccio)
{
    // Goes over the whole array and not just the chain, so the paths of unused entries must be
    // null or heap blocks too.
    for (int i = 0; i < MAX_CONDICIONS_SELECCIO; i++) AlliberaAccesACampBD4(&seleccio->condicio[i].acces);
    return 0;
}

// ---- Reading from a profile --------------------------------------------------------------------------------

namespace {

// The conditions under the keys "COND<n>_TAULA<suffix>", "COND<n>_CAMP<suffix>", "COND<n>_OP<suffix>",
// "COND<n>_VALOR<suffix>", "COND<n>_PRIOR" and "COND<n>_NEXE", wherever they are kept: te_clau tells whether a
// key is there, llegeix gives its text (blank when absent) and, for a value that it had to allocate whole,
// the block (the caller's then). The number of conditions read.
template <typename TeClau, typename Llegeix>
int LlegeixSeleccioDeClaus(SELECCIO_REGISTRES *seleccio, const char *sufix, TeClau te_clau, Llegeix llegeix)
{
    if (!sufix) sufix = "";
    char clau[300];
    // The numeric form is told by the table key of the first condition. (Testing a key numbered 0, as an
    // older form of this test did, never matched: conditions are numbered from 1.)
    snprintf(clau, sizeof clau, "COND%hu_TAULA%s", (unsigned short)1, sufix);
    bool numerica = te_clau(clau);
    int llegides = 0;
    bool error = false;
    std::string text;
    for (unsigned short n = 1; n <= MAX_CONDICIONS_SELECCIO; n++) {
        CONDICIO_SELECCIO *c = &seleccio->condicio[n - 1];
        // Clears without freeing, so the selection must not own anything when it is read into.
        memset(c, 0, sizeof *c);
        if (numerica) {
            snprintf(clau, sizeof clau, "COND%hu_TAULA%s", n, sufix);
            text = llegeix(clau, nullptr);
            // From the second condition on, a blank table ends the list. In the first one it reads
            // as table 0.
            if (n > 1 && EsCadenaBuida(text.c_str())) break;
            c->taula = (int32_t)atol(text.c_str());
        }
        snprintf(clau, sizeof clau, "COND%hu_CAMP%s", n, sufix);
        text = llegeix(clau, nullptr);
        if (EsCadenaBuida(text.c_str())) break;
        if (numerica) {
            c->camp = (int32_t)atol(text.c_str());
        } else {
            // Both indexes get the mark that says the field is known by its name for now.
            c->taula = c->camp = CONDICIO_PER_NOM;
            c->NomCamp = strdup(text.c_str());
            if (!c->NomCamp) {
                MostraErrorMancaMemoria();
                error = true;
                break;
            }
        }
        snprintf(clau, sizeof clau, "COND%hu_OP%s", n, sufix);
        text = llegeix(clau, nullptr);
        uint8_t op = EsCadenaBuida(text.c_str()) ? (uint8_t)SENSE_OPERADOR : DonaOperadorSeleccioDeNom(text.c_str());
        // A missing or unknown operator drops this condition and ends the reading, but those read
        // before it are kept.
        if (op == SENSE_OPERADOR) {
            AlliberaCondicioSeleccio(c, 1);
            break;
        }
        c->operador = op;
        snprintf(clau, sizeof clau, "COND%hu_VALOR%s", n, sufix);
        char *llarg = nullptr;
        text = llegeix(clau, &llarg);
        if (llarg) {
            // The block allocated by the reader passes to the condition, which frees it later with
            // free.
            c->valor = llarg;
        } else {
            // A blank value is kept as an empty text: the condition then compares with blank cells.
            c->valor = DuplicaCadenaAmbMidaMinima(EsCadenaBuida(text.c_str()) ? "" : text.c_str(), 48);
            if (!c->valor) {
                AlliberaCondicioSeleccio(c, 1);
                MostraErrorMancaMemoria();
                error = true;
                break;
            }
        }
        // Raised only once the condition is complete, so the cleanup below covers whole
        // conditions; an incomplete one is released where its reading stops.
        llegides = n;
        // The last possible condition has no connector or priority after it, and the nexe array
        // has no place for one.
        if (n == MAX_CONDICIONS_SELECCIO) break;
        snprintf(clau, sizeof clau, "COND%hu_PRIOR", n);
        text = llegeix(clau, nullptr);
        // Priorities are written from 1 and kept from 0: "3" is stored as 2.
        seleccio->prioritat[n - 1] = (uint16_t)(atol(text.c_str()) - 1);
        snprintf(clau, sizeof clau, "COND%hu_NEXE", n);
        text = llegeix(clau, nullptr);
        seleccio->nexe[n - 1] = EsCadenaBuida(text.c_str()) ? (uint8_t)NEXE_CAP : DonaNexeSeleccioDeNom(text.c_str());
        if (seleccio->nexe[n - 1] == NEXE_CAP) break;
    }
    if (error || llegides == 0) {
        // What was read before a failure is released.
        for (int i = 0; i < llegides; i++) AlliberaCondicioSeleccio(&seleccio->condicio[i], 1);
        memset(seleccio->nexe, 0, sizeof seleccio->nexe);
        seleccio->estat = -1;
        return 0;
    }
    // The connector read after the last good condition may point to one that was dropped. If
    // condition 3 has no valid operator, llegides is 2 and nexe[1] goes back from AND to NEXE_CAP.
    if (llegides < MAX_CONDICIONS_SELECCIO) seleccio->nexe[llegides - 1] = NEXE_CAP;
    for (int i = llegides; i < MAX_CONDICIONS_SELECCIO - 1; i++) seleccio->nexe[i] = NEXE_CAP;
    // Marks the selection as filled; actiu is left as it was, for the caller to set.
    seleccio->estat = 0;
    return llegides;
}

} // namespace

int LlegeixSeleccioDeFitxerINI(SELECCIO_REGISTRES *seleccio, const char *sufix, const char *seccio,
                               const char *fitxer)
{
    return LlegeixSeleccioDeClaus(
        seleccio, sufix, [&](const char *clau) { return HiHaClauINI(seccio, clau, fitxer) != 0; },
        [&](const char *clau, char **llarg) {
            // Names, indexes and operators go through a fixed buffer; the value alone is asked for
            // with llarg, so that a long one can come back as its own block.
            if (!llarg) {
                char text[MAX_PATH];
                LlegeixCadenaINI(seccio, clau, "", text, sizeof text, fitxer);
                return std::string(text);
            }
            char valor[512];
            GPPS_QL(seccio, clau, "", valor, sizeof valor, fitxer, llarg);
            // When a block was allocated the returned text is ignored, so an empty one is enough.
            return *llarg ? std::string() : std::string(valor);
        });
}

int LlegeixSeleccioDeText(SELECCIO_REGISTRES *seleccio, const char *text)
{
    if (!seleccio) return 0;
    // The keys as a profile section holds them: one "key=value" a line, names without regard to case, the
    // first of a repeated key, a value in double quotes without them; section headers and comments ignored.
    std::map<std::string, std::string> claus;
    const std::string tot = text ? text : "";
    // The bound includes the size itself, so a last line without line end is also handled. A
    // "\r\n" pair yields an empty line, which is skipped.
    for (size_t i = 0; i <= tot.size();) {
        size_t f = tot.find_first_of("\r\n", i);
        if (f == std::string::npos) f = tot.size();
        const std::string linia = RetallaBlancs(tot.substr(i, f - i));
        i = f + 1;
        const size_t igual = linia.find('=');
        if (linia.empty() || linia[0] == '[' || linia[0] == ';' || igual == std::string::npos) continue;
        std::string nom = RetallaBlancs(linia.substr(0, igual)), valor = RetallaBlancs(linia.substr(igual + 1));
        if (valor.size() >= 2 && valor.front() == '"' && valor.back() == '"') valor = valor.substr(1, valor.size() - 2);
        for (char &c : nom) c = (char)toupper((unsigned char)c);
        // emplace does not replace an entry, which is what keeps the first of a repeated key.
        claus.emplace(nom, valor);
    }
    const auto Troba = [&](const char *clau) {
        std::string nom = clau;
        for (char &c : nom) c = (char)toupper((unsigned char)c);
        return claus.find(nom);
    };
    return LlegeixSeleccioDeClaus(
        seleccio, "", [&](const char *clau) { return Troba(clau) != claus.end(); },
        [&](const char *clau, char **llarg) {
            // No block is ever handed over here, so the shared reader duplicates the returned
            // text.
            if (llarg) *llarg = nullptr;
            const auto it = Troba(clau);
            return it == claus.end() ? std::string() : it->second;
        });
}

// ---- Record testers ----------------------------------------------------------------------------------------

void IniciaAvaluacioCondicio(AVALUACIO_CONDICIO *context)
{
    // The record array is forgotten without being freed, so a context in use must release it
    // before starting again.
    memset(context, 0, sizeof *context);
    // A value meant to match no condition number, so the first record is not taken for a repeat.
    context->darrera_condicio = 0xFFFF;
    context->valor = context->valor_superior = VALOR_DBF_INDEFINIT;
}

int AfegeixRegistreSeleccionat(AVALUACIO_CONDICIO *context, int32_t registre)
{
    // Counts each accepted test, including those not stored because they repeat the last record.
    context->proves_superades++;
    // Just the last entry is compared: a record accepted twice running under one condition is
    // stored once, while another condition adds it again.
    if (context->n > 0 && context->darrera_condicio == context->i_condicio &&
        context->registres[context->n - 1] == registre)
        return 0;
    if (context->n == context->capacitat) {
        // 100 entries first, then half as many again: a selection of many records is not copied over and
        // over as it grows.
        uint64_t creixement = context->capacitat / 2 > 100 ? context->capacitat / 2 : 100;
        // Added in 64 bits so that the sum cannot wrap; at the 32-bit limit no growth is left and
        // the call fails.
        uint64_t nova64 = (uint64_t)context->capacitat + creixement;
        uint32_t nova = nova64 > UINT32_MAX ? UINT32_MAX : (uint32_t)nova64;
        int32_t *r = nova > context->capacitat ? (int32_t *)realloc(context->registres, (size_t)nova * sizeof(int32_t)) : nullptr;
        // On failure the context still owns its old block and the records in it, so it must be
        // released as usual.
        if (!r) {
            MostraMissatgeErrorId(263, (short)372, "");
            return 1;
        }
        context->registres = r;
        context->capacitat = nova;
    }
    context->registres[context->n++] = registre;
    context->darrera_condicio = context->i_condicio;
    return 0;
}

namespace {

// A decimal text of at most 15 significant digits and 22 decimals, without exponent: the digits and the
// power of ten are exact doubles and one division rounds correctly, so the result is strtod's. False for any
// other text, which strtod reads.
bool LlegeixDecimalExacte(const char *t, double *v)
{
    static const double potencies[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    while (*t == ' ') t++;
    bool negatiu = *t == '-';
    if (*t == '-' || *t == '+') t++;
    uint64_t m = 0;
    int xifres = 0, decimals = 0;
    bool punt = false, alguna = false;
    for (;; t++) {
        if (*t >= '0' && *t <= '9') {
            alguna = true;
            if (punt) decimals++;
            // Leading zeros do not use up digits: "0.00012" has 5 decimals but m is 12, giving 12
            // / 1e5.
            if (m == 0 && *t == '0') continue;
            // A sixteenth digit could make the integer inexact as a double, so such texts go to
            // strtod.
            if (++xifres > 15) return false;
            m = m * 10 + (uint64_t)(*t - '0');
        } else if (*t == '.' && !punt) {
            punt = true;
        } else {
            break;
        }
    }
    // More than 22 decimals would run past the table. An 'e' or 'x' after the digits may be an
    // exponent or a hexadecimal number, which strtod must read.
    if (!alguna || decimals > 22 || *t == 'e' || *t == 'E' || *t == 'x' || *t == 'X') return false;
    // "-12.50" gives m 1250 and 2 decimals, so 1250 / 100 is 12.5 and the sign is put back after.
    double d = (double)m / potencies[decimals];
    *v = negatiu ? -d : d;
    return true;
}

double ValorCella(const AVALUACIO_CONDICIO *c)
{
    double v;
    if (LlegeixDecimalExacte(c->text_cella, &v)) return v; // never blank
    // A blank cell becomes the undefined value and not 0, so that it is not taken for a real zero.
    if (EsCadenaBuida(c->text_cella)) return VALOR_DBF_INDEFINIT;
    return strtod(c->text_cella, nullptr);
}

bool Blanc(const AVALUACIO_CONDICIO *c) { return EsCadenaBuida(c->text_cella); }

// A rejected record returns 0 like an accepted one; non-zero means that the array could not grow.
int Accepta(AVALUACIO_CONDICIO *c, int32_t r, bool si) { return si ? AfegeixRegistreSeleccionat(c, r) : 0; }

// Blank cells take part as the undefined value, so they equal a condition whose value was left
// undefined.
int EQNumeric(AVALUACIO_CONDICIO *c, int32_t r) { return Accepta(c, r, DoublesIguals(ValorCella(c), c->valor)); }
// Blank cells are accepted against an ordinary number, unlike in the order and list tests.
int NO_EQNumeric(AVALUACIO_CONDICIO *c, int32_t r) { return Accepta(c, r, !DoublesIguals(ValorCella(c), c->valor)); }
// The cell's number, and whether the cell holds one (is not blank): only a cell read as the undefined value
// needs a second look.
bool NombreCella(const AVALUACIO_CONDICIO *c, double *v)
{
    *v = ValorCella(c);
    return *v != VALOR_DBF_INDEFINIT || !Blanc(c);
}
// NombreCella has to come first in the condition, since it fills v. Blank cells never pass the
// four order tests.
int LTNumeric(AVALUACIO_CONDICIO *c, int32_t r) { double v; return Accepta(c, r, NombreCella(c, &v) && v < c->valor); }
int GTNumeric(AVALUACIO_CONDICIO *c, int32_t r) { double v; return Accepta(c, r, NombreCella(c, &v) && v > c->valor); }
int LT_EQNumeric(AVALUACIO_CONDICIO *c, int32_t r) { double v; return Accepta(c, r, NombreCella(c, &v) && v <= c->valor); }
int GT_EQNumeric(AVALUACIO_CONDICIO *c, int32_t r) { double v; return Accepta(c, r, NombreCella(c, &v) && v >= c->valor); }
int INTERVALNumeric(AVALUACIO_CONDICIO *c, int32_t r)
{
    // Both ends belong to the interval, and a blank cell is outside it.
    if (Blanc(c)) return 0;
    double v = ValorCella(c);
    return Accepta(c, r, c->valor <= v && !(v > c->valor_superior));
}
bool EsALlista(const AVALUACIO_CONDICIO *c, double v)
{
    // Bounded by the array size as well as by the count, and compared with the tolerance of
    // DoublesIguals.
    for (uint16_t i = 0; i < c->n_llista && i < MAX_VALORS_LLISTA_SELECCIO; i++)
        if (DoublesIguals(v, c->llista[i])) return true;
    return false;
}
int EQ_LLISTANumeric(AVALUACIO_CONDICIO *c, int32_t r) { return Accepta(c, r, !Blanc(c) && EsALlista(c, ValorCella(c))); }
int NO_EQ_LLISTANumeric(AVALUACIO_CONDICIO *c, int32_t r)
{
    // A blank cell is neither in the list nor out of it, so both list tests reject it.
    return Accepta(c, r, !Blanc(c) && !EsALlista(c, ValorCella(c)));
}

const char *Valor(const AVALUACIO_CONDICIO *c) { return c->text_valor ? c->text_valor : ""; }

// Compares byte by byte, so case and trailing blanks in the cell count.
int EQText(AVALUACIO_CONDICIO *c, int32_t r) { return Accepta(c, r, strcmp(c->text_cella, Valor(c)) == 0); }
int NO_EQText(AVALUACIO_CONDICIO *c, int32_t r) { return Accepta(c, r, strcmp(c->text_cella, Valor(c)) != 0); }
// Blank cells are left out; otherwise they would sort below nearly any text and be selected.
int LTText(AVALUACIO_CONDICIO *c, int32_t r) { return Accepta(c, r, !Blanc(c) && strcmp(c->text_cella, Valor(c)) < 0); }
int GTText(AVALUACIO_CONDICIO *c, int32_t r) { return Accepta(c, r, !Blanc(c) && strcmp(c->text_cella, Valor(c)) > 0); }
int LT_EQText(AVALUACIO_CONDICIO *c, int32_t r) { return Accepta(c, r, !Blanc(c) && strcmp(c->text_cella, Valor(c)) <= 0); }
int GT_EQText(AVALUACIO_CONDICIO *c, int32_t r) { return Accepta(c, r, !Blanc(c) && strcmp(c->text_cella, Valor(c)) >= 0); }
int INTERVALText(AVALUACIO_CONDICIO *c, int32_t r)
{
    const char *v = Valor(c);
    const char *coma = strchr(v, ',');
    // A value without a comma selects nothing. The first comma separates the limits, so the lower
    // one cannot contain any.
    if (!coma) return 0;
    // The lower limit is compared over its own length and the upper one whole: with "B,D" the
    // cells "B", "Ca" and "D" pass, but "Da" does not.
    return Accepta(c, r, strcmp(c->text_cella, coma + 1) <= 0 && strncmp(c->text_cella, v, (size_t)(coma - v)) >= 0);
}
// An empty value is found in any cell, so this test then accepts all records and its opposite
// none.
int EQ_SUBCADENAText(AVALUACIO_CONDICIO *c, int32_t r) { return Accepta(c, r, strstr(c->text_cella, Valor(c)) != nullptr); }
int NO_EQ_SUBCADENAText(AVALUACIO_CONDICIO *c, int32_t r)
{
    return Accepta(c, r, strstr(c->text_cella, Valor(c)) == nullptr);
}
void MajusculesCella(AVALUACIO_CONDICIO *c, bool amb_accents)
{
    // The cell is changed in place and stays so for later readers. The condition's text is not
    // touched here, so it must already come in the same capitals and accents.
    GanxoInternAANSI(c->text_cella);
    if (amb_accents)
        MajusculesAmbAccents(c->text_cella);
    else
        MajusculesSenseAccents(c->text_cella);
}
int EQ_SUBCADENA_MAJUSCULESText(AVALUACIO_CONDICIO *c, int32_t r)
{
    MajusculesCella(c, true);
    return EQ_SUBCADENAText(c, r);
}
int NO_EQ_SUBCADENA_MAJUSCULESText(AVALUACIO_CONDICIO *c, int32_t r)
{
    MajusculesCella(c, true);
    return NO_EQ_SUBCADENAText(c, r);
}
int EQ_SUBCADENA_SENSE_ACCENTSText(AVALUACIO_CONDICIO *c, int32_t r)
{
    MajusculesCella(c, false);
    return EQ_SUBCADENAText(c, r);
}
int NO_EQ_SUBCADENA_SENSE_ACCENTSText(AVALUACIO_CONDICIO *c, int32_t r)
{
    MajusculesCella(c, false);
    return NO_EQ_SUBCADENAText(c, r);
}

} // namespace

// Both tables are indexed by operator code and must keep that order. Null means that the operator
// has no tester for this kind of field, as with substrings on numbers, so callers must check it.
FUNCIO_COMPROVA_REGISTRE DonaComprovadorRegistre(uint8_t operador, int numeric)
{
    static const FUNCIO_COMPROVA_REGISTRE numerics[] = {EQNumeric,      NO_EQNumeric,       LTNumeric,    GTNumeric,
                                                        LT_EQNumeric,   GT_EQNumeric,       INTERVALNumeric};
    static const FUNCIO_COMPROVA_REGISTRE texts[] = {
        EQText,           NO_EQText,           LTText,
        GTText,           LT_EQText,           GT_EQText,
        INTERVALText,     EQ_SUBCADENAText,    NO_EQ_SUBCADENAText,
        EQ_SUBCADENA_MAJUSCULESText,     NO_EQ_SUBCADENA_MAJUSCULESText,
        EQ_SUBCADENA_SENSE_ACCENTSText,  NO_EQ_SUBCADENA_SENSE_ACCENTSText};
    if (numeric) {
        if (operador <= INTERVAL) return numerics[operador];
        if (operador == EQ_LLISTA) return EQ_LLISTANumeric;
        if (operador == NO_EQ_LLISTA) return NO_EQ_LLISTANumeric;
        return nullptr;
    }
    return operador <= NO_EQ_SUBCADENA_SENSE_ACCENTS ? texts[operador] : nullptr;
}

// ---- Relational lookup -------------------------------------------------------------------------------------

int ComparaClauTextRelacional(const void *text, const void *entrada)
{
    // The first argument is the key text itself and the second an index entry; swapping them would
    // misread memory.
    return strcmp((const char *)text, ((const INDEX_VALOR_TEXT *)entrada)->valor);
}

int ComparaClauNumericaRelacional(const void *a, const void *b)
{
    // Both arguments are read as a double, which works for an index entry because its number
    // stands at its start.
    double x = *(const double *)a, y = *(const double *)b;
    return x > y ? 1 : x == y ? 0 : -1;
}

int32_t RegistreOnEsValorRelacional(BDXP *bd_xp, uint32_t camp, const char *clau)
{
    if (camp >= bd_xp->ncamps || bd_xp->Camp[camp].visible != CAMP_AMB_FITXER_ASSOCIAT) {
        MostraMissatgeError("Should implement REL4 structures in RegistreOnEsValorRelacional().\nPlease contact technical support.");
        return -1;
    }
    const CAMP_BDXP *c = &bd_xp->Camp[camp];
    // Without an index, records or a valid key field there is nothing to search, and the answer is
    // the same as for a key not found.
    if (!c->IndexValors || c->NRegistresAssociat == 0 || !c->SubCamp || c->CampClauAssociat >= c->NSubCamps) return -1;
    uint32_t n = c->NRegistresAssociat;
    if (c->SubCamp[c->CampClauAssociat].tipus == 'N') {
        // A blank key is searched as the undefined value, so it does not match a key of 0.
        double valor = EsCadenaBuida(clau) ? VALOR_DBF_INDEFINIT : strtod(clau, nullptr);
        const INDEX_VALOR_NUMERIC *e = (const INDEX_VALOR_NUMERIC *)c->IndexValors;
        // The search needs the index sorted by this same comparison; the last argument makes it
        // start from the middle.
        int32_t i = CercaBinariaAmbPista(&valor, e, n, sizeof *e, ComparaClauNumericaRelacional, (int32_t)(n / 2));
        // The entry must really hold the key: a position beside it gives -1. The result is the
        // record number kept in the entry, not its place in the index.
        return i >= 0 && e[i].valor == valor ? (int32_t)e[i].registre : -1;
    }
    const INDEX_VALOR_TEXT *e = (const INDEX_VALOR_TEXT *)c->IndexValors;
    int32_t i = CercaBinariaAmbPista(clau, e, n, sizeof *e, ComparaClauTextRelacional, (int32_t)(n / 2));
    return i >= 0 && strcmp(e[i].valor, clau) == 0 ? (int32_t)e[i].registre : -1;
}
