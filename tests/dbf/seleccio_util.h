// Helpers of the selection tests: selections built in memory, a table of random records with blank cells,
// and the selection decided record by record, as the user reads it, to compare the engine with.
#pragma once

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "dbf/f_dbf.h"
#include "rel/odbc_dbf.h"
#include "dbf_util.h"
#include "general/carac.h"

namespace seltest {

// Makes random records and random selections, and works out with plain loops which records a
// selection keeps, so that a test can set that answer beside the engine's. One list of conditions
// feeds both sides: Crea turns it into the engine's heap structure, and Decideix evaluates it over
// the cells that Cel cuts from the records. Link k joins conditions k and k + 1, so there is one
// link fewer than conditions. The random makers draw from the caller's generator, so the order of
// the calls decides what a seed gives.
struct Cond {
    int camp;       // field index in the main table
    uint8_t op;
    std::string valor;
};

// A selection record on the heap (release with Allibera). Links and priorities (from 0) between conditions.
inline SELECCIO_REGISTRES *Crea(const std::vector<Cond> &conds, const std::vector<uint8_t> &nexes = {},
                                const std::vector<uint16_t> &prioritats = {})
{
    SELECCIO_REGISTRES *s = (SELECCIO_REGISTRES *)calloc(1, sizeof(SELECCIO_REGISTRES));
    for (size_t i = 0; i < conds.size(); i++) {
        // Each condition owns two heap blocks, the copy of its value and its one-step access path,
        // so the caller's list may go away once the selection is built.
        CONDICIO_SELECCIO *c = &s->condicio[i];
        c->taula = TAULA_CONDICIO_PRINCIPAL;
        c->camp = conds[i].camp;
        c->operador = conds[i].op;
        c->valor = strdup(conds[i].valor.c_str());
        c->acces.n_passos = 1;
        c->acces.pas = (PAS_ACCES_CAMP_BD4 *)malloc(sizeof(PAS_ACCES_CAMP_BD4));
        c->acces.pas[0].camp = conds[i].camp;
        c->acces.pas[0].taula = -1;
    }
    for (size_t k = 0; k < nexes.size(); k++) {
        s->nexe[k] = nexes[k];
        // Without a priority of its own a link takes its position, so the links are applied from
        // left to right.
        s->prioritat[k] = k < prioritats.size() ? prioritats[k] : (uint16_t)k;
    }
    s->estat = conds.empty() ? -1 : 0;
    return s;
}

inline void Allibera(SELECCIO_REGISTRES *s)
{
    // The contents go first: the pointers to them are inside the block that free() releases.
    BuidaSeleccioRegistres(s, 1);
    free(s);
}

// The fields of the random table.
enum { ID, NOM, POB, DATA, N_CAMPS };
// The order must match the enum above, which serves as field index, and the widths 5, 10, 9 and 8
// must match the padding in RegistresAleatoris and the offsets in Cel.
inline std::vector<dbftest::CampCru> CampsAleatoris()
{
    return {{"ID", 'N', 5}, {"NOM", 'C', 10}, {"POB", 'N', 9, 2}, {"DATA", 'D', 8}};
}

inline const std::vector<std::string> &TextsNom()
{
    // Upper and lower case, an accented letter, a leading blank, a quote and the wildcards of SQL
    // patterns are all here. No text may exceed the 10 bytes of NOM, or resize() would cut it.
    static const std::vector<std::string> t = {"", "riu", "Riu", "riu gran", "aigua", "b", "bz", "c", "d", "da",
                                               "a'b", "50%", "x_y", "l'\xE0gua", " riu", "%", "a!b"};
    return t;
}
inline const std::vector<std::string> &TextsPob()
{
    // An empty cell and "0.00" are both present because a blank must not pass for zero.
    static const std::vector<std::string> t = {"", "0.00", "-3.50", "5.00", "12.25", "100.00", "1000.00", "7.00", "0.10"};
    return t;
}
inline const std::vector<std::string> &TextsData()
{
    static const std::vector<std::string> t = {"", "19950305", "20000229", "19991231", "20240101"};
    return t;
}

// Records as the bytes of their cells (the flag excepted), with cells drawn from the lists above.
inline std::vector<std::string> RegistresAleatoris(std::mt19937 &g, int n)
{
    std::vector<std::string> r;
    for (int i = 0; i < n; i++) {
        char id[16], pob[16];
        // ID is the record's position plus one. Five places hold up to 99999; a longer number
        // would shift the cells after it.
        snprintf(id, sizeof id, "%5d", i + 1);
        const std::string &p = TextsPob()[g() % TextsPob().size()];
        // Numbers are aligned to the right and an empty text becomes nine blanks, so the cell
        // keeps its width either way.
        snprintf(pob, sizeof pob, "%9s", p.c_str());
        std::string nom = TextsNom()[g() % TextsNom().size()];
        nom.resize(10, ' ');
        std::string data = TextsData()[g() % TextsData().size()];
        data.resize(8, ' ');
        r.push_back(std::string(id) + nom + pob + data);
    }
    return r;
}

// A random condition on one of the fields, of an operator that the field's type takes.
inline Cond CondicioAleatoria(std::mt19937 &g, bool sense_majuscules = false)
{
    static const std::vector<std::string> nombres = {"", "5", "0", "12.25", "-3.5", "100", "7", "1000", "abc", "0.1"};
    // Beside plain ranges there are a reversed one ("9,1", which no number satisfies), a single
    // number ("5", read as 5 to 5) and texts without a number, which select nothing.
    static const std::vector<std::string> intervals_n = {"1,9", "0,100", "5,5", "9,1", "5", "", "-10,0.1", "x,y"};
    static const std::vector<std::string> textos = {"", "riu", "b", "c", "bz", "a", "Riu", "a'b", "%", "_",
                                                    "riu gran", "iu", "!", " riu", "50%"};
    static const std::vector<std::string> intervals_t = {"b,d", ",c", "riu", "a,riu", "c,b", "b ,d", "riu,riu gran"};
    static const std::vector<std::string> dates = {"", "19950305", "20000229", "19991231", "20240101"};
    static const std::vector<std::string> intervals_d = {"19950101,20001231", ",19991231", "20000229,20240101",
                                                         "20000229"};
    Cond c;
    c.camp = (int)(g() % N_CAMPS);
    if (c.camp == ID || c.camp == POB) {
        // Numbers and dates draw codes 0 to 6; only NOM goes beyond, up to 8 or 12 according to
        // sense_majuscules.
        c.op = (uint8_t)(g() % 7);
        c.valor = c.op == INTERVAL ? intervals_n[g() % intervals_n.size()] : nombres[g() % nombres.size()];
    } else if (c.camp == NOM) {
        c.op = (uint8_t)(g() % (sense_majuscules ? 9 : 13));
        c.valor = c.op == INTERVAL ? intervals_t[g() % intervals_t.size()] : textos[g() % textos.size()];
    } else {
        c.op = (uint8_t)(g() % 7);
        c.valor = c.op == INTERVAL ? intervals_d[g() % intervals_d.size()] : dates[g() % dates.size()];
    }
    return c;
}

// ---- The selection decided record by record ---------------------------------------------------------------

inline bool Blanc(const std::string &t) { return t.find_first_not_of(" \t") == std::string::npos; }
inline std::string SenseFinals(std::string t)
{
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.pop_back();
    return t;
}
// The tolerance is relative: around 100 it is about 5.6e-13, and against 0 only 0 itself is equal.
// The comparison needs <=, since two zeros give 0 on both sides.
inline bool Iguals(double a, double b) { return std::fabs(a - b) <= 25 * DBL_EPSILON * std::max(std::fabs(a), std::fabs(b)); }

// Whether a cell (its bytes) satisfies a condition on a field of type tipus. Over a table handle only the
// cells with a value are seen.
inline bool Satisfa(const std::string &cella_crua, char tipus, const Cond &c, bool per_handle)
{
    // This comes before the operators, so over a handle a blank cell fails even NO_EQ.
    if (per_handle && Blanc(cella_crua)) return false;
    // Stands for a blank number on both sides: a blank condition equals a blank cell, and "not
    // equal to 5" accepts a blank cell.
    const double B = 2.9e301;
    if (tipus == 'N') {
        bool blanc = Blanc(cella_crua);
        double x = blanc ? B : strtod(cella_crua.c_str(), nullptr);
        if (c.op == INTERVAL) {
            double a, b;
            int n = sscanf(c.valor.c_str(), "%lf,%lf", &a, &b);
            // sscanf gives 0 for "x,y" and EOF, which is negative, for an empty text; neither
            // leaves bounds to compare with.
            if (n < 1 || blanc) return false;
            if (n == 1) b = a;
            return a <= x && x <= b;
        }
        // A text that is no number becomes 0, so EQ "abc" finds the cells with 0.00. A blank
        // condition becomes B, so LT with it accepts each filled cell of the random table.
        double v = Blanc(c.valor) ? B : strtod(c.valor.c_str(), nullptr);
        switch (c.op) {
        case EQ: return Iguals(x, v);
        case NO_EQ: return !Iguals(x, v);
        case LT: return !blanc && x < v;
        case GT: return !blanc && x > v;
        case LT_EQ: return !blanc && x <= v;
        case GT_EQ: return !blanc && x >= v;
        }
        return false;
    }
    std::string cella = tipus == 'C' ? SenseFinals(cella_crua) : cella_crua;
    if (tipus == 'D' && Blanc(cella)) cella.clear();
    // Trailing blanks are dropped from the cell and the condition alike, so "riu" equals "riu"
    // padded to 10 bytes; leading ones count.
    std::string v = tipus == 'C' ? SenseFinals(c.valor) : (tipus == 'D' && Blanc(c.valor) ? "" : c.valor);
    bool blanc = Blanc(cella);
    int cmp = strcmp(cella.c_str(), v.c_str());
    // The texts come by value, so the case conversion works on copies. An empty sought text is
    // found at position 0, hence in any cell, and "%" or "_" are ordinary characters.
    auto conte = [](std::string a, std::string b, int op) {
        if (op == EQ_SUBCADENA_MAJUSCULES || op == NO_EQ_SUBCADENA_MAJUSCULES) {
            MajusculesAmbAccents(a.data());
            MajusculesAmbAccents(b.data());
        } else if (op == EQ_SUBCADENA_SENSE_ACCENTS || op == NO_EQ_SUBCADENA_SENSE_ACCENTS) {
            MajusculesSenseAccents(a.data());
            MajusculesSenseAccents(b.data());
        }
        return a.find(b) != std::string::npos;
    };
    switch (c.op) {
    case EQ: return cmp == 0;
    case NO_EQ: return cmp != 0;
    case LT: return !blanc && cmp < 0;
    case GT: return !blanc && cmp > 0;
    case LT_EQ: return !blanc && cmp <= 0;
    case GT_EQ: return !blanc && cmp >= 0;
    case INTERVAL: {
        // A text or date range needs its comma, unlike a numeric one: "riu" alone selects nothing.
        size_t coma = v.find(',');
        if (coma == std::string::npos) return false;
        std::string a = v.substr(0, coma), b = v.substr(coma + 1);
        // Both ends are included: "b,d" takes "bz" and "d" but not "da". With ",c" the lower bound
        // compares zero bytes and passes, so blank cells are accepted too, unless per_handle has
        // already dropped them.
        return strcmp(cella.c_str(), b.c_str()) <= 0 && strncmp(cella.c_str(), a.c_str(), a.size()) >= 0;
    }
    case EQ_SUBCADENA:
    case EQ_SUBCADENA_MAJUSCULES:
    case EQ_SUBCADENA_SENSE_ACCENTS: return conte(cella, v, c.op);
    case NO_EQ_SUBCADENA:
    case NO_EQ_SUBCADENA_MAJUSCULES:
    case NO_EQ_SUBCADENA_SENSE_ACCENTS: return !conte(cella, v, c.op);
    }
    return false;
}

// The records that satisfy the selection: each link, in priority order, joins the groups on its two sides.
inline std::vector<int32_t> Decideix(const std::vector<std::vector<std::string>> &cel, const std::vector<char> &tipus,
                                     const std::vector<Cond> &conds, const std::vector<uint8_t> &nexes,
                                     const std::vector<uint16_t> &prioritats, bool per_handle)
{
    // There must be at least one condition, and prioritats must hold each number from 0 to
    // nexes.size() - 1 once; a missing one would send k past the end of the links.
    size_t n = cel.size();
    std::vector<std::vector<bool>> v(conds.size(), std::vector<bool>(n));
    for (size_t i = 0; i < conds.size(); i++)
        for (size_t r = 0; r < n; r++) v[i][r] = Satisfa(cel[r][conds[i].camp], tipus[conds[i].camp], conds[i], per_handle);
    // Each condition names the group it belongs to by the group's leftmost condition, whose row of
    // v holds the result so far.
    std::vector<size_t> grup(conds.size());
    for (size_t i = 0; i < conds.size(); i++) grup[i] = i;
    for (size_t p = 0; p < nexes.size(); p++) {
        // Finds the link whose turn is p. For A OR B AND C, priorities {1, 0} give A OR (B AND C),
        // and {0, 1} give (A OR B) AND C.
        size_t k = std::find(prioritats.begin(), prioritats.end(), p) - prioritats.begin();
        size_t l = grup[k], d = grup[k + 1];
        for (size_t r = 0; r < n; r++) v[l][r] = nexes[k] == NEXE_AND ? (v[l][r] && v[d][r]) : (v[l][r] || v[d][r]);
        // The whole right group moves to the left one, so a later link that touches any of its
        // members finds the joined result.
        for (size_t i = 0; i < conds.size(); i++)
            if (grup[i] == d) grup[i] = l;
    }
    std::vector<int32_t> res;
    // Once all links are applied, condition 0 names the only group left. Record numbers start at 0
    // and come out in ascending order.
    for (size_t r = 0; r < n; r++)
        if (v[grup[0]][r]) res.push_back((int32_t)r);
    return res;
}

// The cells of records made by RegistresAleatoris.
inline std::vector<std::vector<std::string>> Cel(const std::vector<std::string> &regs)
{
    std::vector<std::vector<std::string>> r;
    for (auto &x : regs) r.push_back({x.substr(0, 5), x.substr(5, 10), x.substr(15, 9), x.substr(24, 8)});
    return r;
}

// Random links and a random order of their priorities.
inline void NexesAleatoris(std::mt19937 &g, size_t n, std::vector<uint8_t> *nexes, std::vector<uint16_t> *prioritats)
{
    nexes->clear();
    prioritats->clear();
    for (size_t k = 0; k < n; k++) {
        nexes->push_back(g() % 2 ? NEXE_AND : NEXE_OR);
        prioritats->push_back((uint16_t)k);
    }
    // The result is a permutation of 0 to n - 1, as Decideix requires.
    std::shuffle(prioritats->begin(), prioritats->end(), g);
}

} // namespace seltest
