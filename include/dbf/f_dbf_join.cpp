// The physical join of two DBF tables.
//
// Table 2's keys are loaded into a sorted key table (its keys and record numbers, never its records) and
// table 1 is read once in record order, with one bisection per record. The field map, the key indexes and
// the record list are checked before anything is read: a map whose destinations are not a permutation of
// the result's fields would write outside the result's descriptor. A numeric key of table 2 that is no
// number ("nan" included) is marked by a flag byte of its own, so that no real value (-2.9e301 included)
// can match it.
#include "dbf/f_dbf_join.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dbf/f_dbf_cella.h"
#include "dbf/f_dbf_taula_nova.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/carac.h"
#include "general/codipag.h"
#include "general/datfitx.h"
#include "general/fitxer.h"
#include "general/missatge.h"

#define MAX_CAMPS_JOIN 13421772u

namespace {

struct ClauJoin {
    uint32_t camp1, camp2, offset, amplada2;
    bool numerica; // table 2's key is N: a flag byte (1 number, 0 none) and a double
};

// The key layout of the last join, which the key comparison reads (one join at a time).
// Never taken apart: a destructor run at exit cost the pages of its code in every program.
std::vector<ClauJoin> &g_claus_join = *new std::vector<ClauJoin>;

enum class Conversio { cap, ansi_a_oem, oem_a_ansi };

Conversio TriaConversio(uint8_t l1, uint8_t l2)
{
    if (l1 == l2) return Conversio::cap;
    const int d = FitxersDBFEn1252 ? 1252 : 850;
    bool ansi1 = EsLanguageDriverANSI(l1), oem1 = EsLanguageDriverOEM850(l1);
    bool ansi2 = EsLanguageDriverANSI(l2), oem2 = EsLanguageDriverOEM850(l2);
    if (oem1 && (ansi2 || (l2 == 0 && d == 1252))) return Conversio::ansi_a_oem;
    if (ansi1 && (oem2 || (l2 == 0 && d == 850))) return Conversio::oem_a_ansi;
    if (l1 == 0 && d == 850 && ansi2) return Conversio::ansi_a_oem;
    if (l1 == 0 && d != 850 && oem2) return Conversio::oem_a_ansi;
    return Conversio::cap;
}

void Converteix(char *text, size_t n, Conversio c)
{
    if (c == Conversio::ansi_a_oem) ConverteixTextANSIaOEMN(text, n);
    else if (c == Conversio::oem_a_ansi) ConverteixTextOEMaANSIN(text, n);
}

// Where each field of the result takes its bytes from.
struct Origen {
    bool taula2; // its offset is then into the mapped cells of table 2
    uint32_t offset_origen, offset_desti, amplada;
};

} // namespace

int ComparaClausJoin(const void *a, const void *b)
{
    for (const ClauJoin &k : g_claus_join) {
        const char *x = (const char *)a + k.offset, *y = (const char *)b + k.offset;
        if (k.numerica) {
            if (x[0] != y[0]) return x[0] < y[0] ? -1 : 1;
            double u, v;
            memcpy(&u, x + 1, sizeof u);
            memcpy(&v, y + 1, sizeof v);
            if (u != v) return u < v ? -1 : 1;
        } else if (int d = memcmp(x, y, k.amplada2)) return d < 0 ? -1 : 1;
    }
    return 0;
}

namespace {

// The state of one join: the two tables, table 2's sorted keys and the cells of table 2 that the map takes.
struct Join {
    TaulaAmbFlux t1, t2;
    const BDXP *b1 = nullptr, *b2 = nullptr;
    Conversio conv = Conversio::cap;
    std::vector<ClauJoin> claus;
    uint32_t mida = 0, mida_clau = 0; // key bytes; with table 2's record number after them
    // Table 2's cells that the map takes, converted once: held beside the keys when they are few, read
    // again from the file where a match takes them otherwise.
    struct Carrega {
        uint32_t offset_origen, offset, amplada;
        bool text;
    };
    std::vector<Carrega> carregues;
    uint32_t mida_carrega = 0;
    bool carrega_en_memoria = false;
    std::vector<char> carrega_taula, taula, reg1, reg2, carrega;
    int64_t darrer2 = -1;
};

// The three files must be three: the result is compared under the name it will have. False after a message.
bool ComprovaFitxersJoin(const char *cami1, const char *cami2, const char *resultat)
{
    const char *parells[3][2] = {{cami1, cami2}, {cami1, resultat}, {cami2, resultat}};
    for (auto &p : parells) {
        int m = EsMateixFitxer(p[0], p[1], 0, nullptr);
        if (m == 1) MostraMissatgeErrorId(9142, p[0], p[1]);
        if (m != 0) return false;
    }
    return true;
}

void MostraArgumentIncorrecte()
{
    MostraMissatgeError(FormataText("%s (%s).", FormataMissatge(9060).c_str(), "JoinFisicDBFIRP").c_str());
}

// Indexes are checked whether or not the caller asked: they decide where bytes go. False after a message.
bool ComprovaArgumentsJoin(const BDXP *b1, const BDXP *b2, uint32_t n_claus, const uint32_t *claus1,
                           const uint32_t *claus2, uint32_t f1, uint32_t f2, const CORRESPONDENCIA_CAMP *mapa,
                           uint8_t valida, const LLISTA_REGISTRES *llista)
{
    if (valida && (b1->nRegistres == 0 || b2->nRegistres == 0)) return MostraMissatgeErrorId(9118), false;
    if (n_claus && (!claus1 || !claus2)) return MostraArgumentIncorrecte(), false;
    for (uint32_t k = 0; k < n_claus; k++) {
        if (claus1[k] >= b1->ncamps || claus2[k] >= b2->ncamps) return MostraMissatgeErrorId(9114), false;
        const CAMP_BDXP &a = b1->Camp[claus1[k]], &c = b2->Camp[claus2[k]];
        if (!valida) continue;
        if (!a.tipus || !strchr("CDLN", a.tipus)) return MostraMissatgeErrorId(327, a.tipus), false;
        if (a.tipus != c.tipus || a.BytesPerCamp != c.BytesPerCamp || a.decimals != c.decimals)
            return MostraMissatgeErrorId(9117), false;
    }
    if (valida && b1->versio != b2->versio) MostraMissatgeInformacio(FormataMissatge(9120).c_str());
    const uint64_t n_camps = (uint64_t)f1 + f2;
    if (n_camps > MAX_CAMPS_JOIN) return MostraMissatgeErrorId(9116), false;
    if (n_camps == 0) return MostraMissatgeErrorId(9121), false;
    if (!mapa) return MostraArgumentIncorrecte(), false;
    std::vector<char> desti_usat((size_t)n_camps, 0);
    for (uint32_t e = 0; e < n_camps; e++) {
        const BDXP *o = e < f1 ? b1 : b2;
        int32_t d = mapa[e].desti;
        if (mapa[e].origen >= o->ncamps || d < 0 || (uint64_t)d >= n_camps || desti_usat[(size_t)d])
            return MostraMissatgeErrorId(9115), false;
        desti_usat[(size_t)d] = 1;
    }
    if (llista && llista->n && (!llista->registres || llista->n > llista->capacitat))
        return MostraMissatgeErrorId(9060), false;
    return true;
}

// The key layout (from table 2's key fields) and the cells of table 2 that the map takes.
void PreparaClausJoin(Join &j, uint32_t n_claus, const uint32_t *claus1, const uint32_t *claus2, uint32_t f1,
                      uint32_t n_camps, const CORRESPONDENCIA_CAMP *mapa)
{
    for (uint32_t k = 0; k < n_claus; k++) {
        const CAMP_BDXP &c = j.b2->Camp[claus2[k]];
        bool num = c.tipus == 'N';
        j.claus.push_back({claus1[k], claus2[k], j.mida, c.BytesPerCamp, num});
        j.mida += num ? 1 + (uint32_t)sizeof(double) : c.BytesPerCamp + 1;
    }
    j.mida_clau = j.mida + 4;
    g_claus_join = j.claus;
    for (uint32_t e = f1; e < n_camps; e++) {
        const CAMP_BDXP &o = j.b2->Camp[mapa[e].origen];
        j.carregues.push_back({o.BytesAcumulats, j.mida_carrega, o.BytesPerCamp, o.tipus == 'C'});
        j.mida_carrega += o.BytesPerCamp;
    }
    j.carrega_en_memoria = (uint64_t)j.b2->nRegistres * j.mida_carrega <= (256u << 20);
    j.reg1.resize((size_t)j.b1->BytesPerRegistre + 1);
    j.reg2.resize((size_t)j.b2->BytesPerRegistre + 1);
    j.carrega.resize((size_t)j.mida_carrega + 1);
}

void OmpleCarrega(const Join &j, const char *reg, char *desti)
{
    for (const Join::Carrega &c : j.carregues) {
        memcpy(desti + c.offset, reg + c.offset_origen, c.amplada);
        if (c.text) Converteix(desti + c.offset, c.amplada, j.conv);
    }
}

// Table 2's key table, sorted; equal keys stay in record order. Table 2 is then read again only where a
// match takes a record whose cells are not held. False after a message.
bool CarregaClausTaula2(Join &j)
{
    const BDXP *b2 = j.b2;
    const uint32_t n2 = b2->nRegistres;
    const uint64_t l2 = b2->BytesPerRegistre;
    try {
        std::vector<char> brut((size_t)n2 * j.mida_clau);
        if (j.carrega_en_memoria) j.carrega_taula.resize((size_t)n2 * j.mida_carrega);
        setvbuf(j.t2.f, nullptr, _IOFBF, 1 << 16);
        if (n2 && _fseeki64(j.t2.f, b2->OffsetPrimerRegistre, SEEK_SET) != 0)
            return MostraMissatgeErrorId(20, b2->NomFitxer), false;
        for (uint32_t r = 0; r < n2; r++) {
            if (fread(j.reg2.data(), 1, (size_t)l2, j.t2.f) != l2) return MostraMissatgeErrorId(20, b2->NomFitxer), false;
            if (j.carrega_en_memoria) OmpleCarrega(j, j.reg2.data(), j.carrega_taula.data() + (size_t)r * j.mida_carrega);
            char *p = brut.data() + (size_t)r * j.mida_clau;
            for (const ClauJoin &k : j.claus) {
                const char *cella = j.reg2.data() + b2->Camp[k.camp2].BytesAcumulats;
                if (k.numerica) {
                    double v = 0;
                    p[k.offset] = LlegeixNombreCellaDBF(cella, k.amplada2, &v) && !std::isnan(v) ? 1 : 0;
                    memcpy(p + k.offset + 1, &v, sizeof v);
                } else {
                    memcpy(p + k.offset, cella, k.amplada2);
                    Converteix(p + k.offset, k.amplada2, j.conv);
                    p[k.offset + k.amplada2] = '\0';
                }
            }
            memcpy(p + j.mida, &r, 4);
        }
        std::vector<uint32_t> ordre(n2);
        for (uint32_t r = 0; r < n2; r++) ordre[r] = r;
        std::stable_sort(ordre.begin(), ordre.end(), [&](uint32_t x, uint32_t y) {
            return ComparaClausJoin(brut.data() + (size_t)x * j.mida_clau, brut.data() + (size_t)y * j.mida_clau) < 0;
        });
        j.taula.resize(brut.size());
        for (uint32_t r = 0; r < n2; r++)
            memcpy(j.taula.data() + (size_t)r * j.mida_clau, brut.data() + (size_t)ordre[r] * j.mida_clau, j.mida_clau);
    } catch (const std::bad_alloc &) {
        return MostraMissatgeErrorId(264), false;
    }
    // Records read one by one where a match takes them go through a stream without a buffer: a buffer
    // would be filled anew at every seek.
    fclose(j.t2.f);
    j.t2.f = nullptr;
    if (!j.carrega_en_memoria) {
        j.t2.f = ObreFitxer(b2->NomFitxer, "rb");
        if (!j.t2.f) return MostraMissatgeErrorId(3, b2->NomFitxer), false;
        setvbuf(j.t2.f, nullptr, _IONBF, 0);
    }
    return true;
}

// The mapped cells of a record of table 2, null after a failed read.
const char *LlegeixCarregaTaula2(Join &j, uint32_t r2)
{
    if (j.carrega_en_memoria) return j.carrega_taula.data() + (size_t)r2 * j.mida_carrega;
    if ((int64_t)r2 == j.darrer2) return j.carrega.data();
    j.darrer2 = -1;
    const uint64_t l2 = j.b2->BytesPerRegistre;
    if (_fseeki64(j.t2.f, (int64_t)(j.b2->OffsetPrimerRegistre + (uint64_t)r2 * l2), SEEK_SET) != 0 ||
        fread(j.reg2.data(), 1, (size_t)l2, j.t2.f) != l2)
        return nullptr;
    OmpleCarrega(j, j.reg2.data(), j.carrega.data());
    j.darrer2 = r2;
    return j.carrega.data();
}

// The result's descriptor, with the fields in the map's order and names made unique; null after a message.
BDXP *CreaDescriptorJoin(const Join &j, uint32_t f1, uint32_t n_camps, const CORRESPONDENCIA_CAMP *mapa,
                         const char *resultat)
{
    BDXP *t = ReservaBDXP(n_camps);
    if (!t) return nullptr;
    auto falla = [t](int id, const char *arg = nullptr) -> BDXP * {
        AlliberaBDXPIBuffer(t, nullptr, 0);
        if (arg) MostraMissatgeErrorId(id, arg);
        else MostraMissatgeErrorId(id);
        return nullptr;
    };
    for (uint32_t e = 0; e < n_camps; e++) {
        const CAMP_BDXP &o = (e < f1 ? j.b1 : j.b2)->Camp[mapa[e].origen];
        if (CopiaCampBDXP(&t->Camp[mapa[e].desti], &o) != 0) return falla(264);
    }
    for (uint32_t i = 0; i < n_camps; i++)
        if (!t->Camp[i].tipus) return falla(9134, resultat);
    for (uint32_t i = 0; i < n_camps; i++)
        for (uint32_t k = i + 1; k < n_camps; k++)
            if (_stricmp(t->Camp[i].NomCamp, t->Camp[k].NomCamp) == 0) FesNomCampUnic(&t->Camp[k], t, 1, 0);
    t->versio = std::max(j.b1->versio, j.b2->versio);
    t->CharSet = j.b1->CharSet;
    t->any = j.b1->any;
    t->mes = j.b1->mes;
    t->dia = j.b1->dia;
    t->IdGrafic = t->CampRelacional = n_camps;
    t->IdEntitat = -1;
    t->CampQueTeFitxerObert = -1;
    CopiaCadenaAcotada(t->NomFitxer, resultat, sizeof t->NomFitxer);
    PreparaCapcaleraBDXP(t);
    return t;
}

// The search key of table 1's current record in table 2's key layout; false when it can match nothing.
bool FormaClauCerca(const Join &j, std::vector<char> &clau)
{
    std::fill(clau.begin(), clau.end(), 0);
    for (const ClauJoin &k : j.claus) {
        const CAMP_BDXP &c1 = j.b1->Camp[k.camp1];
        const char *cella = j.reg1.data() + c1.BytesAcumulats;
        char *slot = clau.data() + k.offset;
        if (k.numerica || c1.tipus == 'N') {
            double v;
            // NaN equals nothing, itself included.
            if (!LlegeixNombreCellaDBF(cella, c1.BytesPerCamp, &v) || std::isnan(v)) return false;
            if (k.numerica) {
                slot[0] = 1;
                memcpy(slot + 1, &v, sizeof v);
                continue;
            }
        }
        const uint32_t w1 = c1.BytesPerCamp, w2 = k.amplada2;
        if (w1 <= w2) {
            memcpy(slot, cella, w1);
            memset(slot + w1, ' ', w2 - w1);
        } else {
            for (uint32_t i = w2; i < w1; i++)
                if (cella[i] != ' ' && cella[i] != '\t') return false;
            memcpy(slot, cella, w2);
        }
        slot[w2] = '\0';
    }
    return true;
}

// The positions [primer, final) of the key table that match the key: all of them, or the first only.
void CercaParelles(const Join &j, const char *clau, bool totes, uint32_t *primer, uint32_t *final)
{
    const uint32_t n2 = j.b2->nRegistres;
    auto menor = [&](uint32_t i) { return ComparaClausJoin(j.taula.data() + (size_t)i * j.mida_clau, clau) < 0; };
    auto major = [&](uint32_t i) { return ComparaClausJoin(clau, j.taula.data() + (size_t)i * j.mida_clau) < 0; };
    // Bisection over positions 0 .. n2 - 1.
    uint32_t lo = 0, hi = n2;
    while (lo < hi) {
        uint32_t m = lo + (hi - lo) / 2;
        if (menor(m)) lo = m + 1;
        else hi = m;
    }
    *primer = *final = lo;
    if (lo >= n2 || major(lo)) return;
    if (!totes) {
        *final = lo + 1;
        return;
    }
    hi = n2;
    while (lo < hi) {
        uint32_t m = lo + (hi - lo) / 2;
        if (!major(m)) lo = m + 1;
        else hi = m;
    }
    *final = lo;
}

// The caller's record list as the result grows: its final head, then what is left of the caller's entries
// from `vella`. The caller's list changes only when the join succeeds (Aplica).
struct LlistaJoin {
    LLISTA_REGISTRES *llista;
    std::vector<uint32_t> nova;
    size_t vella = 0, n_vella = 0;

    explicit LlistaJoin(LLISTA_REGISTRES *l) : llista(l), n_vella(l ? l->n : 0) {}

    // The entries of a main record's first result are repeated for its k - 1 others, now the last records
    // of a result of n records. Places before that first result are final: later insertions come after them.
    bool Repeteix(uint64_t n, uint32_t k)
    {
        if (!llista || k <= 1) return true;
        const uint64_t p = n - (k - 1);
        if (p < 1 || p > nova.size() + (n_vella - vella)) return true;
        try {
            while (nova.size() < p) nova.push_back(llista->registres[vella++]);
            const uint32_t origen = nova[(size_t)p - 1];
            if (nova.size() == p) nova.insert(nova.end(), k - 1, origen);
        } catch (const std::bad_alloc &) {
            return MostraMissatgeErrorId(264), false;
        }
        if (nova.size() + (n_vella - vella) > UINT32_MAX) return MostraMissatgeErrorId(264), false;
        return true;
    }

    // A main record dropped for want of a match gives no result record: its entry (place n of a result of n
    // records so far) leaves the list.
    bool Treu(uint64_t p)
    {
        if (!llista || p < nova.size() || p - nova.size() >= n_vella - vella) return true;
        try {
            while (nova.size() < p) nova.push_back(llista->registres[vella++]);
        } catch (const std::bad_alloc &) {
            return MostraMissatgeErrorId(264), false;
        }
        vella++;
        return true;
    }

    // The rest of the caller's entries, and room for the whole list in the caller's record.
    bool Acaba()
    {
        if (!llista) return true;
        try {
            nova.insert(nova.end(), llista->registres + vella, llista->registres + n_vella);
        } catch (const std::bad_alloc &) {
            return MostraMissatgeErrorId(264), false;
        }
        while (llista->capacitat < nova.size())
            if (!AmpliaLlistaRegistres(llista, 1)) return false;
        return true;
    }

    void Aplica()
    {
        if (!llista) return;
        if (!nova.empty()) memcpy(llista->registres, nova.data(), nova.size() * sizeof(uint32_t));
        llista->n = (uint32_t)nova.size();
    }
};

} // namespace

int JoinFisicDBFIRP(const char *cami1, const char *cami2, const char *cami_resultat, uint32_t n_claus,
                    const uint32_t *claus1, const uint32_t *claus2, uint32_t f1, uint32_t f2,
                    const CORRESPONDENCIA_CAMP *mapa, uint8_t tipus_parella, uint8_t manten_sense_parella,
                    uint8_t valida, uint8_t restringeix, LLISTA_REGISTRES *llista, uint8_t manten_buida)
{
    if (!cami1 || !cami2 || !cami_resultat) return MostraMissatgeErrorId(9060), 0;
    char resultat[MAX_PATH];
    CopiaCadenaAcotada(resultat, cami_resultat, sizeof resultat - 4);
    AfegeixExtensioSiCal(resultat, ".dbf");
    if (!ComprovaFitxersJoin(cami1, cami2, resultat)) return 0;
    Join j;
    if (!(j.t1.b = LlegeixBDXPAmbREL(cami1)) || !(j.t2.b = LlegeixBDXPAmbREL(cami2))) return 0;
    j.b1 = j.t1.b;
    j.b2 = j.t2.b;
    if (!ComprovaArgumentsJoin(j.b1, j.b2, n_claus, claus1, claus2, f1, f2, mapa, valida, llista)) return 0;
    const uint32_t n_camps = f1 + f2; // checked against MAX_CAMPS_JOIN

    j.t1.f = ObreFitxer(j.b1->NomFitxer, "rb");
    if (!j.t1.f) return MostraMissatgeErrorId(3, j.b1->NomFitxer), 0;
    j.t2.f = ObreFitxer(j.b2->NomFitxer, "rb");
    if (!j.t2.f) return MostraMissatgeErrorId(3, j.b2->NomFitxer), 0;
    // The key table is sized from table 2's count: only once the file holds those records.
    if (!RegistresCabenAlFitxer(j.b1, j.t1.f) || !RegistresCabenAlFitxer(j.b2, j.t2.f)) return 0;
    setvbuf(j.t1.f, nullptr, _IOFBF, 1 << 16);
    j.conv = TriaConversio(j.b1->CharSet, j.b2->CharSet);
    PreparaClausJoin(j, n_claus, claus1, claus2, f1, n_camps, mapa);
    if (!CarregaClausTaula2(j)) return 0;

    BDXP *t = CreaDescriptorJoin(j, f1, n_camps, mapa, resultat);
    if (!t) return 0;
    struct AlliberaResultat {
        BDXP *t;
        ~AlliberaResultat() { AlliberaBDXPIBuffer(t, nullptr, 0); }
    } allibera{t};
    std::vector<Origen> origens(n_camps);
    for (uint32_t e = 0; e < n_camps; e++) {
        const CAMP_BDXP &o = (e < f1 ? j.b1 : j.b2)->Camp[mapa[e].origen];
        origens[e] = {e >= f1, e >= f1 ? j.carregues[e - f1].offset : o.BytesAcumulats,
                      t->Camp[mapa[e].desti].BytesAcumulats, o.BytesPerCamp};
    }
    TaulaNovaAlCostat nova;
    if (!nova.Obre(t, ModeAvisosBD == 1)) return 0;

    LlistaJoin llista_join(llista);
    std::vector<uint32_t> restriccio;
    const bool restringit = restringeix && llista;
    if (restringit) {
        restriccio.assign(llista->registres, llista->registres + llista->n);
        std::sort(restriccio.begin(), restriccio.end());
    }
    std::vector<char> sortida((size_t)t->BytesPerRegistre), clau(j.mida_clau);
    // One result record from table 1's current record and a record of table 2's mapped cells (none: blank).
    auto escriu = [&](const char *r2) {
        sortida[0] = j.reg1[0];
        for (const Origen &o : origens) {
            char *d = sortida.data() + o.offset_desti;
            if (!o.taula2) memcpy(d, j.reg1.data() + o.offset_origen, o.amplada);
            else if (!r2) memset(d, ' ', o.amplada);
            else memcpy(d, r2 + o.offset_origen, o.amplada);
        }
        if (nova.NRegistres() == UINT32_MAX) return MostraMissatgeErrorId(264), false;
        return nova.Afegeix(sortida.data(), sortida.size());
    };

    const uint64_t l1 = j.b1->BytesPerRegistre;
    if (_fseeki64(j.t1.f, j.b1->OffsetPrimerRegistre, SEEK_SET) != 0) return MostraMissatgeErrorId(20, j.b1->NomFitxer), 0;
    size_t cursor = 0;
    for (uint32_t r = 0; r < j.b1->nRegistres; r++) {
        if (fread(j.reg1.data(), 1, (size_t)l1, j.t1.f) != l1) return MostraMissatgeErrorId(20, j.b1->NomFitxer), 0;
        if (restringit) {
            while (cursor < restriccio.size() && restriccio[cursor] < r) cursor++;
            if (cursor >= restriccio.size() || restriccio[cursor] != r) continue;
            cursor++;
        }
        uint32_t primer = 0, final = 0;
        if (FormaClauCerca(j, clau) && j.b2->nRegistres)
            CercaParelles(j, clau.data(), tipus_parella == JOIN_TOTES_LES_PARELLES, &primer, &final);
        if (final > primer) {
            for (uint32_t i = primer; i < final; i++) {
                uint32_t r2;
                memcpy(&r2, j.taula.data() + (size_t)i * j.mida_clau + j.mida, 4);
                const char *c2 = LlegeixCarregaTaula2(j, r2);
                if (!c2) return MostraMissatgeErrorId(20, j.b2->NomFitxer), 0;
                if (!escriu(c2)) return 0;
            }
            if (!llista_join.Repeteix(nova.NRegistres(), final - primer)) return 0;
        } else if (manten_sense_parella) {
            if (!escriu(nullptr)) return 0;
        } else if (!llista_join.Treu(nova.NRegistres()))
            return 0;
    }
    if (!llista_join.Acaba()) return 0;
    if (nova.NRegistres() == 0 && !manten_buida) {
        nova.Abandona();
        MostraMissatgeInformacio(FormataMissatge(9122, resultat).c_str());
    } else if (!nova.Acaba())
        return 0;
    llista_join.Aplica();
    return 1;
}

// ---- Record lists -------------------------------------------------------------------------------------------

int InicialitzaLlistaRegistres(LLISTA_REGISTRES *llista)
{
    if (!llista) return 0;
    llista->registres = (uint32_t *)malloc((size_t)(llista->n ? llista->n : 1) * sizeof(uint32_t));
    if (!llista->registres) {
        llista->n = llista->capacitat = 0;
        return MostraMissatgeErrorId(264), 0;
    }
    llista->capacitat = llista->n;
    for (uint32_t i = 0; i < llista->n; i++) llista->registres[i] = i;
    return 1;
}

int AmpliaLlistaRegistres(LLISTA_REGISTRES *llista, uint32_t extra)
{
    if (!llista) return 0;
    const uint64_t cap = llista->capacitat;
    const uint64_t pas = cap < 100 ? 50 : cap < 1000 ? 500 : 5000;
    const uint64_t nova = std::min<uint64_t>(cap + std::min<uint64_t>(4294967294ull, cap * extra + pas), UINT32_MAX);
    // A failed growth leaves the list as it was: its entries are the caller's.
    uint32_t *p = nova > cap && nova * sizeof(uint32_t) <= SIZE_MAX
                      ? (uint32_t *)realloc(llista->registres, (size_t)nova * sizeof(uint32_t))
                      : nullptr;
    if (!p) return MostraMissatgeErrorId(264), 0;
    llista->registres = p;
    llista->capacitat = (uint32_t)nova;
    return 1;
}

void BuidaLlistaRegistres(LLISTA_REGISTRES *llista)
{
    if (!llista) return;
    free(llista->registres);
    llista->registres = nullptr;
    llista->n = llista->capacitat = 0;
}

void AlliberaTaulesJoin(BDXP *a, BDXP *b, BDXP *c, void *amplades, void *comparacions)
{
    AlliberaBDXPIBuffer(a, nullptr, 0);
    AlliberaBDXPIBuffer(b, nullptr, 0);
    AlliberaBDXPIBuffer(c, nullptr, 0);
    free(amplades);
    free(comparacions);
}
