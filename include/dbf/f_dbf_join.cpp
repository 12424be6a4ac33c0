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
std::vector<ClauJoin> g_claus_join;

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

int JoinFisicDBFIRP(const char *cami1, const char *cami2, const char *cami_resultat, uint32_t n_claus,
                    const uint32_t *claus1, const uint32_t *claus2, uint32_t f1, uint32_t f2,
                    const CORRESPONDENCIA_CAMP *mapa, uint8_t tipus_parella, uint8_t manten_sense_parella,
                    uint8_t valida, uint8_t restringeix, LLISTA_REGISTRES *llista, uint8_t manten_buida)
{
    if (!cami1 || !cami2 || !cami_resultat) return MostraMissatgeErrorId(9060), 0;
    // The result is compared under the name it will have.
    char resultat[MAX_PATH];
    CopiaCadenaAcotada(resultat, cami_resultat, sizeof resultat - 4);
    AfegeixExtensioSiCal(resultat, ".dbf");
    const char *parells[3][2] = {{cami1, cami2}, {cami1, resultat}, {cami2, resultat}};
    for (auto &p : parells) {
        int m = EsMateixFitxer(p[0], p[1], 0, nullptr);
        if (m == 1) MostraMissatgeErrorId(9142, p[0], p[1]);
        if (m != 0) return 0;
    }
    TaulaAmbFlux t1, t2;
    if (!(t1.b = LlegeixBDXPAmbREL(cami1)) || !(t2.b = LlegeixBDXPAmbREL(cami2))) return 0;
    const BDXP *b1 = t1.b, *b2 = t2.b;

    // Arguments. Indexes are checked whether or not the caller asked: they decide where bytes go.
    if (valida && (b1->nRegistres == 0 || b2->nRegistres == 0)) return MostraMissatgeErrorId(9118), 0;
    if (n_claus && (!claus1 || !claus2)) return MostraMissatgeError(FormataText("%s (%s).", FormataMissatge(9060).c_str(), "JoinFisicDBFIRP").c_str()), 0;
    for (uint32_t k = 0; k < n_claus; k++) {
        if (claus1[k] >= b1->ncamps || claus2[k] >= b2->ncamps) return MostraMissatgeErrorId(9114), 0;
        const CAMP_BDXP &a = b1->Camp[claus1[k]], &c = b2->Camp[claus2[k]];
        if (!valida) continue;
        if (!a.tipus || !strchr("CDLN", a.tipus)) return MostraMissatgeErrorId(327, a.tipus), 0;
        if (a.tipus != c.tipus || a.BytesPerCamp != c.BytesPerCamp || a.decimals != c.decimals)
            return MostraMissatgeErrorId(9117), 0;
    }
    if (valida && b1->versio != b2->versio) MostraMissatgeInformacio(FormataMissatge(9120).c_str());
    const uint64_t n_camps = (uint64_t)f1 + f2;
    if (n_camps > MAX_CAMPS_JOIN) return MostraMissatgeErrorId(9116), 0;
    if (n_camps == 0) return MostraMissatgeErrorId(9121), 0;
    if (!mapa) return MostraMissatgeError(FormataText("%s (%s).", FormataMissatge(9060).c_str(), "JoinFisicDBFIRP").c_str()), 0;
    std::vector<char> desti_usat((size_t)n_camps, 0);
    for (uint32_t e = 0; e < n_camps; e++) {
        const BDXP *o = e < f1 ? b1 : b2;
        int32_t d = mapa[e].desti;
        if (mapa[e].origen >= o->ncamps || d < 0 || (uint64_t)d >= n_camps || desti_usat[(size_t)d])
            return MostraMissatgeErrorId(9115), 0;
        desti_usat[(size_t)d] = 1;
    }
    if (llista && llista->n && (!llista->registres || llista->n > llista->capacitat)) return MostraMissatgeErrorId(9060), 0;

    t1.f = ObreFitxer(b1->NomFitxer, "rb");
    if (!t1.f) return MostraMissatgeErrorId(3, b1->NomFitxer), 0;
    t2.f = ObreFitxer(b2->NomFitxer, "rb");
    if (!t2.f) return MostraMissatgeErrorId(3, b2->NomFitxer), 0;
    // The key table is sized from table 2's count: only once the file holds those records.
    if (!RegistresCabenAlFitxer(b1, t1.f) || !RegistresCabenAlFitxer(b2, t2.f)) return 0;
    setvbuf(t1.f, nullptr, _IOFBF, 1 << 16);
    const Conversio conv = TriaConversio(b1->CharSet, b2->CharSet);

    // Key layout.
    std::vector<ClauJoin> claus;
    uint32_t mida = 0;
    for (uint32_t k = 0; k < n_claus; k++) {
        const CAMP_BDXP &c = b2->Camp[claus2[k]];
        bool num = c.tipus == 'N';
        claus.push_back({claus1[k], claus2[k], mida, c.BytesPerCamp, num});
        mida += num ? 1 + (uint32_t)sizeof(double) : c.BytesPerCamp + 1;
    }
    const uint32_t mida_clau = mida + 4;
    g_claus_join = claus;
    auto compara = [](const char *a, const char *b) { return ComparaClausJoin(a, b); };

    // Table 2's cells that the map takes, converted once: held beside the keys when they are few, read
    // again from the file where a match takes them otherwise.
    struct Carrega {
        uint32_t offset_origen, offset, amplada;
        bool text;
    };
    std::vector<Carrega> carregues;
    uint32_t mida_carrega = 0;
    for (uint32_t e = f1; e < n_camps; e++) {
        const CAMP_BDXP &o = b2->Camp[mapa[e].origen];
        carregues.push_back({o.BytesAcumulats, mida_carrega, o.BytesPerCamp, o.tipus == 'C'});
        mida_carrega += o.BytesPerCamp;
    }
    auto omple_carrega = [&](const char *reg, char *desti) {
        for (const Carrega &c : carregues) {
            memcpy(desti + c.offset, reg + c.offset_origen, c.amplada);
            if (c.text) Converteix(desti + c.offset, c.amplada, conv);
        }
    };
    const uint32_t n2 = b2->nRegistres;
    const bool carrega_en_memoria = (uint64_t)n2 * mida_carrega <= (256u << 20);
    std::vector<char> carrega_taula;

    // Key table of table 2, sorted; equal keys stay in record order.
    const uint64_t l1 = b1->BytesPerRegistre, l2 = b2->BytesPerRegistre;
    std::vector<char> reg1((size_t)l1 + 1), reg2((size_t)l2 + 1), taula, carrega((size_t)mida_carrega + 1);
    try {
        std::vector<char> brut((size_t)n2 * mida_clau);
        if (carrega_en_memoria) carrega_taula.resize((size_t)n2 * mida_carrega);
        setvbuf(t2.f, nullptr, _IOFBF, 1 << 16);
        if (n2 && _fseeki64(t2.f, b2->OffsetPrimerRegistre, SEEK_SET) != 0) return MostraMissatgeErrorId(20, b2->NomFitxer), 0;
        for (uint32_t r = 0; r < n2; r++) {
            if (fread(reg2.data(), 1, (size_t)l2, t2.f) != l2) return MostraMissatgeErrorId(20, b2->NomFitxer), 0;
            if (carrega_en_memoria) omple_carrega(reg2.data(), carrega_taula.data() + (size_t)r * mida_carrega);
            char *p = brut.data() + (size_t)r * mida_clau;
            for (const ClauJoin &k : claus) {
                const char *cella = reg2.data() + b2->Camp[k.camp2].BytesAcumulats;
                if (k.numerica) {
                    double v = 0;
                    p[k.offset] = LlegeixNombreCellaDBF(cella, k.amplada2, &v) && !std::isnan(v) ? 1 : 0;
                    memcpy(p + k.offset + 1, &v, sizeof v);
                } else {
                    memcpy(p + k.offset, cella, k.amplada2);
                    Converteix(p + k.offset, k.amplada2, conv);
                    p[k.offset + k.amplada2] = '\0';
                }
            }
            memcpy(p + mida, &r, 4);
        }
        std::vector<uint32_t> ordre(n2);
        for (uint32_t r = 0; r < n2; r++) ordre[r] = r;
        std::stable_sort(ordre.begin(), ordre.end(), [&](uint32_t x, uint32_t y) {
            return compara(brut.data() + (size_t)x * mida_clau, brut.data() + (size_t)y * mida_clau) < 0;
        });
        taula.resize(brut.size());
        for (uint32_t r = 0; r < n2; r++)
            memcpy(taula.data() + (size_t)r * mida_clau, brut.data() + (size_t)ordre[r] * mida_clau, mida_clau);
    } catch (const std::bad_alloc &) {
        return MostraMissatgeErrorId(264), 0;
    }
    // Otherwise table 2's records are read one by one where a match takes them, through a stream without
    // a buffer: a buffer would be filled anew at every seek.
    fclose(t2.f);
    t2.f = nullptr;
    if (!carrega_en_memoria) {
        t2.f = ObreFitxer(b2->NomFitxer, "rb");
        if (!t2.f) return MostraMissatgeErrorId(3, b2->NomFitxer), 0;
        setvbuf(t2.f, nullptr, _IONBF, 0);
    }

    // Result descriptor.
    BDXP *t = ReservaBDXP((uint32_t)n_camps);
    if (!t) return 0;
    struct AlliberaResultat {
        BDXP *t;
        ~AlliberaResultat() { AlliberaBDXPIBuffer(t, nullptr, 0); }
    } allibera{t};
    for (uint32_t e = 0; e < n_camps; e++) {
        const CAMP_BDXP &o = (e < f1 ? b1 : b2)->Camp[mapa[e].origen];
        if (CopiaCampBDXP(&t->Camp[mapa[e].desti], &o) != 0) return MostraMissatgeErrorId(264), 0;
    }
    for (uint32_t i = 0; i < n_camps; i++)
        if (!t->Camp[i].tipus) return MostraMissatgeErrorId(9134, resultat), 0;
    for (uint32_t i = 0; i < n_camps; i++)
        for (uint32_t j = i + 1; j < n_camps; j++)
            if (_stricmp(t->Camp[i].NomCamp, t->Camp[j].NomCamp) == 0) FesNomCampUnic(&t->Camp[j], t, 1, 0);
    t->versio = std::max(b1->versio, b2->versio);
    t->CharSet = b1->CharSet;
    t->any = b1->any;
    t->mes = b1->mes;
    t->dia = b1->dia;
    t->IdGrafic = t->CampRelacional = (uint32_t)n_camps;
    t->IdEntitat = -1;
    t->CampQueTeFitxerObert = -1;
    CopiaCadenaAcotada(t->NomFitxer, resultat, sizeof t->NomFitxer);
    PreparaCapcaleraBDXP(t);
    std::vector<Origen> origens((size_t)n_camps);
    for (uint32_t e = 0; e < n_camps; e++) {
        const CAMP_BDXP &o = (e < f1 ? b1 : b2)->Camp[mapa[e].origen];
        origens[e] = {e >= f1, e >= f1 ? carregues[e - f1].offset : o.BytesAcumulats, t->Camp[mapa[e].desti].BytesAcumulats,
                      o.BytesPerCamp};
    }
    TaulaNovaAlCostat nova;
    if (!nova.Obre(t, ModeAvisosBD == 1)) return 0;

    // The caller's list changes only when the join succeeds.
    // The list as it grows: its final head, then what is left of the caller's entries from `vella`.
    std::vector<uint32_t> restriccio, llista_nova;
    size_t vella = 0;
    const size_t n_vella = llista ? llista->n : 0;
    bool restringit = restringeix && llista;
    if (restringit) {
        restriccio.assign(llista->registres, llista->registres + n_vella);
        std::sort(restriccio.begin(), restriccio.end());
    }
    std::vector<char> sortida((size_t)t->BytesPerRegistre), clau(mida_clau);
    int64_t darrer2 = -1;
    // The mapped cells of a record of table 2, null after a failed read.
    auto llegeix2 = [&](uint32_t r2) -> const char * {
        if (carrega_en_memoria) return carrega_taula.data() + (size_t)r2 * mida_carrega;
        if ((int64_t)r2 == darrer2) return carrega.data();
        darrer2 = -1;
        if (_fseeki64(t2.f, (int64_t)(b2->OffsetPrimerRegistre + (uint64_t)r2 * l2), SEEK_SET) != 0 ||
            fread(reg2.data(), 1, (size_t)l2, t2.f) != l2)
            return nullptr;
        omple_carrega(reg2.data(), carrega.data());
        darrer2 = r2;
        return carrega.data();
    };
    auto escriu = [&](const char *r2) {
        sortida[0] = reg1[0];
        for (const Origen &o : origens) {
            char *d = sortida.data() + o.offset_desti;
            if (!o.taula2) memcpy(d, reg1.data() + o.offset_origen, o.amplada);
            else if (!r2) memset(d, ' ', o.amplada);
            else memcpy(d, r2 + o.offset_origen, o.amplada);
        }
        if (nova.NRegistres() == UINT32_MAX) return MostraMissatgeErrorId(264), false;
        return nova.Afegeix(sortida.data(), sortida.size());
    };
    if (_fseeki64(t1.f, b1->OffsetPrimerRegistre, SEEK_SET) != 0) return MostraMissatgeErrorId(20, b1->NomFitxer), 0;
    size_t cursor = 0;
    for (uint32_t r = 0; r < b1->nRegistres; r++) {
        if (fread(reg1.data(), 1, (size_t)l1, t1.f) != l1) return MostraMissatgeErrorId(20, b1->NomFitxer), 0;
        if (restringit) {
            while (cursor < restriccio.size() && restriccio[cursor] < r) cursor++;
            if (cursor >= restriccio.size() || restriccio[cursor] != r) continue;
            cursor++;
        }
        // Search key.
        bool cercable = true;
        std::fill(clau.begin(), clau.end(), 0);
        for (const ClauJoin &k : claus) {
            const CAMP_BDXP &c1 = b1->Camp[k.camp1];
            const char *cella = reg1.data() + c1.BytesAcumulats;
            char *slot = clau.data() + k.offset;
            if (k.numerica || c1.tipus == 'N') {
                double v;
                // NaN equals nothing, itself included.
                if (!LlegeixNombreCellaDBF(cella, c1.BytesPerCamp, &v) || std::isnan(v)) {
                    cercable = false;
                    break;
                }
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
                for (uint32_t i = w2; i < w1 && cercable; i++) cercable = cella[i] == ' ' || cella[i] == '\t';
                memcpy(slot, cella, w2);
            }
            slot[w2] = '\0';
        }
        uint32_t primer = 0, final = 0;
        if (cercable && n2) {
            auto menor = [&](uint32_t i, const char *c) { return compara(taula.data() + (size_t)i * mida_clau, c) < 0; };
            auto major = [&](const char *c, uint32_t i) { return compara(c, taula.data() + (size_t)i * mida_clau) < 0; };
            // Bisection over positions 0 .. n2 - 1.
            uint32_t lo = 0, hi = n2;
            while (lo < hi) {
                uint32_t m = lo + (hi - lo) / 2;
                if (menor(m, clau.data())) lo = m + 1;
                else hi = m;
            }
            primer = lo;
            final = lo;
            if (lo < n2 && !major(clau.data(), lo)) {
                if (tipus_parella == JOIN_TOTES_LES_PARELLES) {
                    hi = n2;
                    while (lo < hi) {
                        uint32_t m = lo + (hi - lo) / 2;
                        if (!major(clau.data(), m)) lo = m + 1;
                        else hi = m;
                    }
                    final = lo;
                } else final = primer + 1;
            }
        }
        if (final > primer) {
            for (uint32_t i = primer; i < final; i++) {
                uint32_t r2;
                memcpy(&r2, taula.data() + (size_t)i * mida_clau + mida, 4);
                const char *c2 = llegeix2(r2);
                if (!c2) return MostraMissatgeErrorId(20, b2->NomFitxer), 0;
                if (!escriu(c2)) return 0;
            }
            uint32_t k = final - primer;
            if (llista && k > 1) {
                // The entries of this main record's first result are repeated for its k - 1 others.
                // Places before p are final: later insertions come after them.
                uint64_t p = (uint64_t)nova.NRegistres() - (k - 1);
                if (p >= 1 && p <= llista_nova.size() + (n_vella - vella)) {
                    try {
                        while (llista_nova.size() < p) llista_nova.push_back(llista->registres[vella++]);
                        const uint32_t origen = llista_nova[(size_t)p - 1];
                        if (llista_nova.size() == p) llista_nova.insert(llista_nova.end(), k - 1, origen);
                    } catch (const std::bad_alloc &) {
                        return MostraMissatgeErrorId(264), 0;
                    }
                    if (llista_nova.size() + (n_vella - vella) > UINT32_MAX) return MostraMissatgeErrorId(264), 0;
                }
            }
        } else if (manten_sense_parella) {
            if (!escriu(nullptr)) return 0;
        } else if (llista) {
            // A main record dropped for want of a match gives no result record: its entry leaves the list.
            const uint64_t p = nova.NRegistres();
            if (p >= llista_nova.size() && p - llista_nova.size() < n_vella - vella) {
                try {
                    while (llista_nova.size() < p) llista_nova.push_back(llista->registres[vella++]);
                } catch (const std::bad_alloc &) {
                    return MostraMissatgeErrorId(264), 0;
                }
                vella++;
            }
        }
    }
    if (llista) {
        try {
            llista_nova.insert(llista_nova.end(), llista->registres + vella, llista->registres + n_vella);
        } catch (const std::bad_alloc &) {
            return MostraMissatgeErrorId(264), 0;
        }
        while (llista->capacitat < llista_nova.size())
            if (!AmpliaLlistaRegistres(llista, 1)) return 0;
    }
    if (nova.NRegistres() == 0 && !manten_buida) {
        nova.Abandona();
        MostraMissatgeInformacio(FormataMissatge(9122, resultat).c_str());
    } else if (!nova.Acaba())
        return 0;
    if (llista) {
        if (!llista_nova.empty()) memcpy(llista->registres, llista_nova.data(), llista_nova.size() * sizeof(uint32_t));
        llista->n = (uint32_t)llista_nova.size();
    }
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
