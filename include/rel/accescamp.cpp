// Field access paths and their resolution into the values of every record of a main table.
//
// A path is a list of (field, associated table) steps; its last step names the field. The tree of tables
// is walked in one fixed order (a table's fields in index order, each field of kind 3 followed at once by
// the fields of its associated tables, depth first), which the enumeration, the positions and the flat
// indexes of a single table share. A resolution reads the key and value columns of every table on the
// path once, sorts each linked table by its key and finds the linked rows of the level before by binary
// search: its memory follows the two columns read, not the table.
#include "rel/accescamp.h"
#include "odbc/odbc_consulta.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <windows.h>

#include "dbf/lect_dbf.h"
#include "rel/odbc_dbf.h"
#include "general/cadenes.h"
#include "general/memoria.h"
#include "general/missatge.h"
#include "general/nomfitx.h"
#include "general/winsis.h"
#include "rel/campsvis.h"
#include "rel/taulesassoc.h"

namespace {

const char kModulAcces[] = "odbc_dbf";

void ErrorInternAcces(long linia) { MostraMissatgeErrorId(486, linia, kModulAcces); }

// A step that leads to an associated table; the validation also asks the field's kind byte to be 3.
bool PotFerPas(const BD_TAULA *t, const PAS_ACCES_CAMP_BD4 &p, bool valida)
{
    return p.taula >= 0 && p.camp < DonaNCampsBD(t) && (!valida || DonaTipusEnllacCampBD(t, p.camp) == 3) &&
           DonaTaulaAssociadaCampBD(t, p.camp, (uint32_t)p.taula) != nullptr;
}

const BD_TAULA *SegueixCami(const BD_TAULA *bd, const AccesACampBD4 *acces, bool valida)
{
    if (!bd || !acces || acces->n_passos == 0 || !acces->pas) return nullptr;
    const BD_TAULA *t = bd;
    for (uint16_t s = 0; s + 1 < acces->n_passos; s++) {
        if (!PotFerPas(t, acces->pas[s], valida)) return nullptr;
        t = DonaTaulaAssociadaCampBD(t, acces->pas[s].camp, (uint32_t)acces->pas[s].taula);
    }
    return acces->pas[acces->n_passos - 1].camp < DonaNCampsBD(t) ? t : nullptr;
}

// One field met while walking a tree: its table, index, depth and the steps that lead to its table.
struct CampArbre {
    const BD_TAULA *taula;
    uint32_t camp;
    const std::vector<PAS_ACCES_CAMP_BD4> *cami; // steps down to the table (each with its table index)
};

// Walks the tree in its order; the visitor answers true to stop. True when stopped.
bool RecorreArbre(const BD_TAULA *t, std::vector<PAS_ACCES_CAMP_BD4> &cami,
                  const std::function<bool(const CampArbre &)> &visita)
{
    uint32_t n = DonaNCampsBD(t);
    for (uint32_t i = 0; i < n; i++) {
        if (visita(CampArbre{t, i, &cami})) return true;
        if (DonaTipusEnllacCampBD(t, i) != 3) continue;
        uint32_t na = DonaNTaulesAssociadesCampBD(t, i);
        for (uint32_t j = 0; j < na && j <= INT16_MAX; j++) {
            const BD_TAULA *a = DonaTaulaAssociadaCampBD(t, i, j);
            if (!a) continue;
            cami.push_back({i, (int16_t)j});
            bool parat = RecorreArbre(a, cami, visita);
            cami.pop_back();
            if (parat) return true;
        }
    }
    return false;
}

bool PassaFiltres(const CampArbre &c, int filtre_camps, int filtre_tipus)
{
    switch (filtre_camps) {
    case FILTRE_CAMPS_VISIBLES:
        if (!EsCampVisibleBD(c.taula, c.camp)) return false;
        break;
    case FILTRE_CAMPS_SIMBOLITZABLES:
        if (!EsCampSimbolitzableBD(c.taula, c.camp)) return false;
        break;
    case FILTRE_CAMPS_NO_GEOTOPO:
        if (c.cami->empty() && TeTipusGeoTopoCampBD(DonaBDXPDeBD(c.taula), c.taula, c.camp)) return false;
        break;
    default:
        break;
    }
    static const char tipus[] = {0, 'N', 'C', 'L', 'D'};
    if (filtre_tipus >= 1 && filtre_tipus <= 4 && DonaTipusCampBD(c.taula, 0, c.camp) != tipus[filtre_tipus])
        return false;
    return true;
}

bool CampCompta(const CampArbre &c, int flags)
{
    if (!(flags & ACCES_SENSE_RELACIONALS)) return true;
    return !(DonaCampRelacionalBD(c.taula) == c.camp && DonaCampIdGraficBD(c.taula) != c.camp);
}

bool EsCamiDe(const CampArbre &c, const AccesACampBD4 *acces)
{
    if (acces->n_passos != c.cami->size() + 1) return false;
    for (size_t k = 0; k < c.cami->size(); k++)
        if (acces->pas[k].camp != (*c.cami)[k].camp || acces->pas[k].taula != (*c.cami)[k].taula) return false;
    return acces->pas[c.cami->size()].camp == c.camp && acces->pas[c.cami->size()].taula == -1;
}

// A new path (count steps) from the steps down to a table and the field; false after message 264.
bool FesCami(AccesACampBD4 *acces, const CampArbre &c)
{
    AlliberaAccesACampBD4(acces);
    size_t n = c.cami->size() + 1;
    if (n > UINT16_MAX) return false;
    acces->pas = (PAS_ACCES_CAMP_BD4 *)malloc(n * sizeof(PAS_ACCES_CAMP_BD4));
    if (!acces->pas) {
        MostraErrorMancaMemoria();
        return false;
    }
    for (size_t k = 0; k + 1 < n; k++) acces->pas[k] = (*c.cami)[k];
    acces->pas[n - 1] = {c.camp, -1};
    acces->n_passos = (uint16_t)n;
    return true;
}

AccesACampBD4 *NouAcces()
{
    AccesACampBD4 *a = (AccesACampBD4 *)calloc(1, sizeof(AccesACampBD4));
    if (!a) MostraErrorMancaMemoria();
    return a;
}

void AlliberaNouAcces(AccesACampBD4 *a)
{
    AlliberaAccesACampBD4(a);
    free(a);
}

bool MateixaDescripcio(const BD_TAULA *bd, const AccesACampBD4 *a, const BD_TAULA *altra, const AccesACampBD4 *b)
{
    std::string da = DonaDescripcioCampAccesACampBD4(bd, a, 1, 0);
    return da == DonaDescripcioCampAccesACampBD4(altra, b, 1, 0);
}

// Appends when the result with its terminator stays within mida bytes.
bool AfegeixSiHiCap(std::string &s, const std::string &a, size_t mida)
{
    if (s.size() + a.size() + 1 > mida) return false;
    s += a;
    return true;
}

void AfegeixOrigen(std::string &s, const BD_TAULA *t, size_t mida)
{
    const char *nom_taula = DonaNomTaulaBD(t);
    const char *nom_fitxer = DonaNomFitxerBD(t);
    if (EsCadenaBuida(nom_taula) || EsCadenaBuida(nom_fitxer)) return;
    if (s.size() + 1 + 12 > mida) return;
    s += " (";
    if (t->TipusBD == BD_DBF) {
        if (AfegeixSiHiCap(s, std::string(nom_fitxer) + ")", mida)) return;
        std::vector<char> cami(nom_fitxer, nom_fitxer + strlen(nom_fitxer) + 1);
        size_t resta = mida - 1 - s.size() - 1;
        EscurcaCamiPerMostrar(cami.data(), (int16_t)std::min<size_t>(resta, INT16_MAX));
        s += cami.data();
    } else {
        std::string font = std::string(nom_taula) + " #" + DonaTextConnexioBD(t) + "#)";
        if (AfegeixSiHiCap(s, font, mida)) return;
        s += nom_taula;
    }
    if (s.size() + 1 > mida - 1) s.resize(mida >= 3 ? mida - 3 : 0);
    s += ")";
}

} // namespace

// ---- The path record ---------------------------------------------------------------------------------------

BD_TAULA *ResolCampAccesACampBD4(const BD_TAULA *bd, const AccesACampBD4 *acces, uint32_t *camp)
{
    if (camp) *camp = 0;
    const BD_TAULA *t = SegueixCami(bd, acces, false);
    if (t && camp) *camp = acces->pas[acces->n_passos - 1].camp;
    return const_cast<BD_TAULA *>(t);
}

int ValidaAccesACampBD4(const BD_TAULA *bd, const AccesACampBD4 *acces)
{
    if (!acces) return ACCES_NUL;
    if (acces->n_passos == 0) return ACCES_BUIT;
    if (!bd || !acces->pas) return ACCES_INVALID;
    // The last step is checked too: a field past the end of its table is no field.
    if (acces->pas[acces->n_passos - 1].taula != -1) return ACCES_INVALID;
    return SegueixCami(bd, acces, true) ? ACCES_VALID : ACCES_INVALID;
}

// ---- Text forms --------------------------------------------------------------------------------------------

int Cadena_a_AccesACampBD4(const BD_TAULA *bd, AccesACampBD4 *acces, const char *text, int estil, int avisa)
{
    AlliberaAccesACampBD4(acces);
    if (estil != 7 && estil != 8) {
        MostraMissatgeError(
            FormataText("Style %d not implemented in Cadena_a_AccesACampBD4(). Probably has no sense.", estil).c_str());
        return 0;
    }
    auto falla = [&](const std::string &que) {
        AlliberaAccesACampBD4(acces);
        if (avisa) MostraMissatgeError(FormataText("Wrong access to field (%s)", que.c_str()).c_str());
        return 0;
    };
    if (!text) return falla("");
    std::vector<std::string> peces(1);
    for (const char *p = text; *p; p++) {
        if (*p == SEPARADOR_ACCES_CAMP) peces.emplace_back();
        else peces.back() += *p;
    }
    size_t n = (peces.size() - 1) / 2 + 1;
    if (n > UINT16_MAX) return falla(text);
    acces->pas = (PAS_ACCES_CAMP_BD4 *)malloc(n * sizeof(PAS_ACCES_CAMP_BD4));
    if (!acces->pas) {
        if (avisa) MostraErrorMancaMemoria();
        return 0;
    }
    acces->n_passos = (uint16_t)n;
    const BD_TAULA *t = bd;
    for (size_t k = 0; k < n; k++) {
        if (!t) return falla(text);
        const std::string &nom = peces[2 * k];
        uint32_t nc = DonaNCampsBD(t), i = 0;
        while (i < nc && _stricmp(DonaNomCampBD(t, i, 1), nom.c_str()) != 0) i++;
        if (i == nc) return falla(nom);
        acces->pas[k].camp = i;
        if (k + 1 == n) {
            acces->pas[k].taula = -1;
            return 1;
        }
        if (2 * k + 1 >= peces.size()) return falla(text);
        const std::string &peca = peces[2 * k + 1];
        uint32_t na = DonaTipusEnllacCampBD(t, i) == 3 ? DonaNTaulesAssociadesCampBD(t, i) : 0;
        int32_t j = -1;
        for (uint32_t a = 0; a < na && a <= INT16_MAX && j < 0; a++) {
            const BD_TAULA *ta = DonaTaulaAssociadaCampBD(t, i, a);
            if (ta && ta->alies && _stricmp(ta->alies, peca.c_str()) == 0) j = (int32_t)a;
        }
        if (j < 0) {
            int16_t v = -1;
            const char *ini = peca.c_str(), *fi = ini + peca.size();
            while (ini < fi && *ini == ' ') ini++;
            auto r = std::from_chars(ini, fi, v);
            if (r.ec != std::errc() || r.ptr != fi || v < 0 || (uint32_t)v >= na) return falla(peca);
            j = v;
        }
        acces->pas[k].taula = (int16_t)j;
        t = DonaTaulaAssociadaCampBD(t, i, (uint32_t)j);
    }
    return falla(text);
}

char *AccesACampBD4_a_Cadena(const BD_TAULA *bd, const AccesACampBD4 *acces, char *buffer, size_t mida, int estil)
{
    if (!buffer || mida == 0) return nullptr;
    buffer[0] = '\0';
    bool conegut = (estil >= 1 && estil <= 8) || estil == 11;
    if (!conegut) {
        MostraMissatgeError(FormataText("Style %d not implemented in AccesACampBD4_a_Cadena()", estil).c_str());
        return buffer;
    }
    uint32_t i;
    const BD_TAULA *t = ResolCampAccesACampBD4(bd, acces, &i);
    if (!t) return buffer;
    std::string s;
    auto retalla = [&](std::string v) {
        if (v.size() + 1 > mida) v.resize(mida - 1);
        return v;
    };
    auto tipus = [&]() { return std::string(" (") + DonaTipusCampBD(t, 0, i) + ")"; };
    switch (estil) {
    case 1:
    case 2:
    case 11:
    case 3:
        s = retalla(DonaDescripcioONomCampBD(t, -1, i, 1, 0));
        if (estil == 2) {
            const char *u = DonaUnitatsCampBD(t, i);
            if (DonaMostrarUnitatsCampBD(t, i) && u && *u) AfegeixSiHiCap(s, std::string(" (") + u + ")", mida);
        } else if (estil == 11) AfegeixSiHiCap(s, tipus(), mida);
        else if (estil == 3) AfegeixOrigen(s, t, mida);
        break;
    case 4:
    case 5:
    case 6:
        s = retalla(estil == 6 ? DonaDescripcioONomCampBD(t, -1, i, 1, 0) : DonaNomCampBD(t, i, 1));
        if (estil != 4) AfegeixSiHiCap(s, tipus(), mida);
        AfegeixOrigen(s, t, mida);
        break;
    default: { // 7 and 8
        const BD_TAULA *c = bd;
        const char sep[2] = {SEPARADOR_ACCES_CAMP, '\0'};
        bool tallat = false;
        for (uint16_t k = 0; k + 1 < acces->n_passos; k++) {
            const PAS_ACCES_CAMP_BD4 &p = acces->pas[k];
            const BD_TAULA *a = DonaTaulaAssociadaCampBD(c, p.camp, (uint32_t)p.taula);
            // A table without alias is written by its index, which reads back the same.
            std::string taula = estil == 7 && a && !EsCadenaBuida(a->alies) ? std::string(a->alies)
                                                                             : std::to_string(p.taula);
            if (!AfegeixSiHiCap(s, DonaNomCampBD(c, p.camp, 1) + std::string(sep) + taula + sep, mida)) {
                AfegeixSiHiCap(s, "...", mida);
                tallat = true;
                break;
            }
            c = a;
        }
        if (!tallat) AfegeixSiHiCap(s, DonaNomCampBD(t, i, 1), mida);
        break;
    }
    }
    CopiaCadenaAcotada(buffer, s.c_str(), mida);
    return buffer;
}

// ---- Searching and enumerating -----------------------------------------------------------------------------

namespace {

bool CercaDescriptor(const BD_TAULA *t, const void *registre, AccesACampBD4 *acces, uint32_t *capacitat)
{
    auto afegeix = [&](PAS_ACCES_CAMP_BD4 p) {
        if (acces->n_passos == UINT16_MAX) return false;
        if (acces->n_passos >= *capacitat) {
            void *nou = realloc(acces->pas, ((size_t)*capacitat + 5) * sizeof(PAS_ACCES_CAMP_BD4));
            if (!nou) return false;
            acces->pas = (PAS_ACCES_CAMP_BD4 *)nou;
            *capacitat += 5;
        }
        acces->pas[acces->n_passos++] = p;
        return true;
    };
    uint32_t n = DonaNCampsBD(t);
    for (uint32_t i = 0; i < n; i++) {
        if (DonaDescriptorCampBD(t, i) == registre) {
            if (!afegeix({i, -1})) throw std::bad_alloc();
            return true;
        }
        if (DonaTipusEnllacCampBD(t, i) != 3) continue;
        uint32_t na = DonaNTaulesAssociadesCampBD(t, i);
        for (uint32_t j = 0; j < na && j <= INT16_MAX; j++) {
            const BD_TAULA *a = DonaTaulaAssociadaCampBD(t, i, j);
            if (!a) continue;
            if (!afegeix({i, (int16_t)j})) throw std::bad_alloc();
            if (CercaDescriptor(a, registre, acces, capacitat)) return true;
            acces->n_passos--;
        }
    }
    return false;
}

} // namespace

int CercaAccesACampDescriptor(const BD_TAULA *bd, const void *registre_camp, AccesACampBD4 *acces,
                              uint32_t *capacitat, int avisa)
{
    if (!bd || !registre_camp || !acces || !capacitat) return 0;
    if (!acces->pas) *capacitat = 0;
    try {
        if (CercaDescriptor(bd, registre_camp, acces, capacitat)) return 1;
    } catch (const std::bad_alloc &) {
        AlliberaAccesACampBD4(acces);
        *capacitat = 0;
        if (avisa) MostraErrorMancaMemoria();
    }
    return 0;
}

int DonaAccesNEssimCampBD(const BD_TAULA *bd, uint32_t *n, int filtre_camps, int filtre_tipus, AccesACampBD4 *acces)
{
    AlliberaAccesACampBD4(acces);
    if (!bd || !n) return 0;
    uint32_t comptador = 0;
    bool trobat = false, be = true;
    std::vector<PAS_ACCES_CAMP_BD4> cami;
    RecorreArbre(bd, cami, [&](const CampArbre &c) {
        if (!PassaFiltres(c, filtre_camps, filtre_tipus)) return false;
        if (comptador++ < *n) return false;
        trobat = true;
        be = FesCami(acces, c);
        return true;
    });
    if (!trobat) *n = comptador;
    return trobat && be;
}

int DonaPosicioAccesACampBD4(const BD_TAULA *bd, const AccesACampBD4 *acces, uint32_t *posicio, int filtre_camps,
                             int flags)
{
    if (!bd || !acces || acces->n_passos == 0 || !acces->pas) return 1;
    uint32_t comptador = 0;
    std::vector<PAS_ACCES_CAMP_BD4> cami;
    bool trobat = RecorreArbre(bd, cami, [&](const CampArbre &c) {
        if (!PassaFiltres(c, filtre_camps, 0)) return false;
        if (EsCamiDe(c, acces)) return true;
        if (CampCompta(c, flags)) comptador++;
        return false;
    });
    if (!trobat) return 1;
    if (posicio) *posicio = comptador;
    return 0;
}

AccesACampBD4 *AccesACampBD4_a_IndexPla(const BD_TAULA *bd, const BD_TAULA *altra, const AccesACampBD4 *acces,
                                        int flags)
{
    uint32_t posicio;
    if (DonaPosicioAccesACampBD4(altra, acces, &posicio, FILTRE_CAMPS_TOTS, flags) != 0) return nullptr;
    AccesACampBD4 *pla = NouAcces();
    if (!pla) return nullptr;
    pla->pas = (PAS_ACCES_CAMP_BD4 *)malloc(sizeof(PAS_ACCES_CAMP_BD4));
    if (!pla->pas) {
        MostraErrorMancaMemoria();
        AlliberaNouAcces(pla);
        return nullptr;
    }
    pla->n_passos = 1;
    pla->pas[0] = {posicio, -1};
    if ((flags & ACCES_COMPARA_DESCRIPCIO) && !MateixaDescripcio(bd, pla, altra, acces)) {
        AlliberaNouAcces(pla);
        return nullptr;
    }
    return pla;
}

AccesACampBD4 *IndexPla_a_AccesACampBD4(const BD_TAULA *bd, const BD_TAULA *altra, const AccesACampBD4 *acces,
                                        int flags)
{
    if (!bd || !acces || acces->n_passos != 1 || !acces->pas || acces->pas[0].taula != -1) return nullptr;
    AccesACampBD4 *cami_nou = NouAcces();
    if (!cami_nou) return nullptr;
    uint32_t comptador = 0;
    bool be = true;
    std::vector<PAS_ACCES_CAMP_BD4> cami;
    RecorreArbre(bd, cami, [&](const CampArbre &c) {
        if (!CampCompta(c, flags)) return false;
        if (comptador++ < acces->pas[0].camp) return false;
        be = FesCami(cami_nou, c);
        return true;
    });
    if (!be || ((flags & ACCES_COMPARA_DESCRIPCIO) && !MateixaDescripcio(bd, cami_nou, altra, acces))) {
        AlliberaNouAcces(cami_nou);
        return nullptr;
    }
    return cami_nou;
}

// ---- Accessors through a path ------------------------------------------------------------------------------

namespace {
template <typename R, typename F> R PerCami(const BD_TAULA *bd, const AccesACampBD4 *acces, R neutre, F f)
{
    uint32_t i;
    const BD_TAULA *t = ResolCampAccesACampBD4(bd, acces, &i);
    return t ? f(t, i) : neutre;
}
char buit_acces[1];
} // namespace

char *DonaNomCampAccesACampBD4(const BD_TAULA *bd, const AccesACampBD4 *acces, int converteix)
{
    buit_acces[0] = '\0';
    return PerCami(bd, acces, buit_acces, [&](const BD_TAULA *t, uint32_t i) { return DonaNomCampBD(t, i, converteix); });
}
char *DonaDescripcioCampAccesACampBD4(const BD_TAULA *bd, const AccesACampBD4 *acces, int converteix, int llengua)
{
    buit_acces[0] = '\0';
    return PerCami(bd, acces, buit_acces, [&](const BD_TAULA *t, uint32_t i) {
        return DonaDescripcioCampBD(t, -1, i, converteix, llengua);
    });
}
const char *DonaDescripcioONomCampAccesACampBD4(const BD_TAULA *bd, const AccesACampBD4 *acces, int llengua)
{
    return PerCami(bd, acces, (const char *)"", [&](const BD_TAULA *t, uint32_t i) -> const char * {
        return DonaDescripcioONomCampBD(t, -1, i, 1, llengua);
    });
}
char DonaTipusCampAccesACampBD4(const BD_TAULA *bd, const AccesACampBD4 *acces)
{
    return PerCami(bd, acces, '\0', [](const BD_TAULA *t, uint32_t i) { return DonaTipusCampBD(t, 0, i); });
}
uint32_t DonaAmpladaCampAccesACampBD4(const BD_TAULA *bd, const AccesACampBD4 *acces)
{
    return PerCami(bd, acces, 0u, [](const BD_TAULA *t, uint32_t i) { return DonaAmpladaCampBD(t, 0, i); });
}
uint8_t DonaDecimalsCampAccesACampBD4(const BD_TAULA *bd, const AccesACampBD4 *acces)
{
    return PerCami(bd, acces, (uint8_t)0, [](const BD_TAULA *t, uint32_t i) { return DonaDecimalsCampBD(t, i); });
}
char *DonaDefinicioURLCampAccesACampBD4(const BD_TAULA *bd, const AccesACampBD4 *acces)
{
    return PerCami(bd, acces, (char *)nullptr, [](const BD_TAULA *t, uint32_t i) { return DonaDefinicioURLCampBD(t, i); });
}
uint32_t EsHipervincleCampAccesACampBD4(const BD_TAULA *bd, const AccesACampBD4 *acces)
{
    return PerCami(bd, acces, 0u, [](const BD_TAULA *t, uint32_t i) { return EsHipervincleCampBD(t, i); });
}
uint32_t EsContingutIncrustatCampAccesACampBD4(const BD_TAULA *bd, const AccesACampBD4 *acces)
{
    return PerCami(bd, acces, 0u, [](const BD_TAULA *t, uint32_t i) { return EsContingutIncrustatCampBD(t, i); });
}
uint32_t EsExpressioCampAccesACampBD4(const BD_TAULA *bd, const AccesACampBD4 *acces)
{
    return PerCami(bd, acces, 0u, [](const BD_TAULA *t, uint32_t i) { return EsExpressioCampBD(t, i); });
}
const char *DonaUnitatsCampAccesACampBD4(const BD_TAULA *bd, const AccesACampBD4 *acces)
{
    return PerCami(bd, acces, (const char *)nullptr, [](const BD_TAULA *t, uint32_t i) { return DonaUnitatsCampBD(t, i); });
}
uint8_t DonaMostrarUnitatsCampAccesACampBD4(const BD_TAULA *bd, const AccesACampBD4 *acces)
{
    return PerCami(bd, acces, (uint8_t)0, [](const BD_TAULA *t, uint32_t i) { return DonaMostrarUnitatsCampBD(t, i); });
}
uint8_t DonaJocCaractersAccesACampBD4(const BD_TAULA *bd, const AccesACampBD4 *acces)
{
    return PerCami(bd, acces, (uint8_t)0, [](const BD_TAULA *t, uint32_t) { return DonaJocCaractersBD(t); });
}
void *DonaDescriptorCampAccesACampBD4(const BD_TAULA *bd, const AccesACampBD4 *acces)
{
    return PerCami(bd, acces, (void *)nullptr, [](const BD_TAULA *t, uint32_t i) { return DonaDescriptorCampBD(t, i); });
}
int EsODBCCampAccesACampBD4(const BD_TAULA *bd, const AccesACampBD4 *acces)
{
    return PerCami(bd, acces, 0, [](const BD_TAULA *t, uint32_t) { return t->TipusBD == BD_ODBC ? 1 : 0; });
}
int EsCampVisibleAccesACampBD4(const BD_TAULA *bd, const AccesACampBD4 *acces)
{
    return PerCami(bd, acces, 0, [](const BD_TAULA *t, uint32_t i) { return EsCampVisibleBD(t, i); });
}
int EsCampSimbolitzableAccesACampBD4(const BD_TAULA *bd, const AccesACampBD4 *acces)
{
    return PerCami(bd, acces, 0, [](const BD_TAULA *t, uint32_t i) { return EsCampSimbolitzableBD(t, i); });
}

// ---- Column readers ----------------------------------------------------------------------------------------

int LlegeixValorsCampsBD(const BD_TAULA *bd, int32_t n, const uint32_t *camps, char ***files, int separats,
                         int32_t *amplades)
{
    if (!files) return 0;
    *files = nullptr;
    if (!bd) return 0;
    if (bd->TipusBD == BD_ODBC) {
        if (!bd->descriptor) return 0;
        return LlegeixValorsCampsODBC((BDODBC *)bd->descriptor, n, camps, 0, 99, nullptr, files, nullptr, amplades,
                                      separats ? VALORS_ODBC_AMB_ZERO : 0);
    }
    BDXP *b = DonaBDXPDeBD(bd);
    if (bd->TipusBD != BD_DBF || !b) {
        ErrorInternAcces(__LINE__);
        return 0;
    }
    uint32_t longitud;
    if (!LlegeixValorsCampsBDXP_Opcions(b, n, camps, files, separats, 0, 1, &longitud)) return 0;
    if (amplades) {
        uint32_t k = n < 0 ? b->ncamps : (uint32_t)n;
        for (uint32_t c = 0; c < k; c++) amplades[c] = (int32_t)b->Camp[n < 0 ? c : camps[c]].BytesPerCamp;
    }
    return 1;
}

int LlegeixValorsCampAccesACampBD4(const BD_TAULA *bd, const AccesACampBD4 *acces, char ***files,
                                   uint32_t *n_registres, uint32_t *amplada)
{
    uint32_t i;
    const BD_TAULA *t = ResolCampAccesACampBD4(bd, acces, &i);
    if (!t || !files) return 0;
    int32_t w = 0;
    if (!LlegeixValorsCampsBD(t, 1, &i, files, 1, &w)) return 0;
    if (n_registres) *n_registres = DonaNRegistresBD(t);
    if (amplada) *amplada = (uint32_t)w;
    return 1;
}

int PreparaLecturaCampsBD(const BD_TAULA *bd, LECTURA_CAMPS_BD *l)
{
    if (!l) return 0;
    memset(l, 0, sizeof *l);
    if (!bd) return 0;
    if (bd->TipusBD == BD_ODBC) return PreparaLecturaCampsODBC((BDODBC *)bd->descriptor, l);
    uint32_t n = DonaNCampsBD(bd);
    std::vector<uint32_t> camps;
    for (uint32_t i = 0; i < n; i++)
        if (strchr("CDLN", DonaTipusCampBD(bd, 0, i)) && DonaTipusCampBD(bd, 0, i)) camps.push_back(i);
    if (camps.empty()) return 0;
    l->camps = (uint32_t *)malloc(camps.size() * sizeof(uint32_t));
    l->amplades = (int32_t *)malloc(camps.size() * sizeof(int32_t));
    l->offsets = (uint32_t *)malloc(camps.size() * sizeof(uint32_t));
    if (!l->camps || !l->amplades || !l->offsets) {
        MostraErrorMancaMemoria();
        AlliberaLecturaCampsBD(l);
        return 0;
    }
    l->n_camps = (uint32_t)camps.size();
    memcpy(l->camps, camps.data(), camps.size() * sizeof(uint32_t));
    if (!LlegeixValorsCampsBD(bd, (int32_t)l->n_camps, l->camps, &l->files, 1, l->amplades)) {
        AlliberaLecturaCampsBD(l);
        return 0;
    }
    uint64_t offset = 0;
    for (uint32_t k = 0; k < l->n_camps; k++) {
        l->offsets[k] = (uint32_t)offset;
        offset += (uint64_t)l->amplades[k] + 1;
    }
    l->longitud_fila = (uint32_t)(offset + 1);
    l->n_registres = DonaNRegistresBD(bd);
    return 1;
}

int ComparaNombresRegistre(const void *a, const void *b)
{
    uint32_t x = *(const uint32_t *)a, y = *(const uint32_t *)b;
    return x > y ? 1 : x < y ? -1 : 0;
}

int32_t CercaCampEnLlista(const BD_TAULA *bd, const char *nom, const uint32_t *llista, uint32_t n)
{
    if (bd && bd->descriptor && nom && (bd->TipusBD == BD_DBF || bd->TipusBD == BD_ODBC || bd->TipusBD == BD_BANDES))
        for (uint32_t k = 0; k < n && llista; k++)
            if (_stricmp(DonaNomCampBD(bd, llista[k], 0), nom) == 0) return (int32_t)k;
    if (!bd || !bd->descriptor) MostraMissatgeErrorId(9231, nom ? nom : "");
    else if (bd->TipusBD == BD_DBF) MostraMissatgeErrorId(9230, nom ? nom : "", DonaNomFitxerBD(bd));
    else if (bd->TipusBD == BD_ODBC || bd->TipusBD == BD_BANDES) MostraMissatgeErrorId(9230, nom ? nom : "", DonaNomTaulaBD(bd));
    else ErrorInternAcces(__LINE__);
    return -1;
}

// ---- Resolution --------------------------------------------------------------------------------------------

namespace {

// A text read as a decimal number (blanks around it allowed), without regard to the locale.
bool LlegeixNombreAccescamp(const char *text, double *v)
{
    while (*text == ' ') text++;
    const char *fi = text + strlen(text);
    while (fi > text && fi[-1] == ' ') fi--;
    if (text < fi && *text == '+') text++;
    if (text == fi) return false;
    auto r = std::from_chars(text, fi, *v);
    return r.ec == std::errc() && r.ptr == fi;
}

// The leading number of a text, 0 when there is none.
double NombreInicial(const char *text)
{
    while (*text == ' ') text++;
    if (*text == '+') text++;
    double v = 0;
    std::from_chars(text, text + strlen(text), v);
    return v;
}

struct ClauOrdenable {
    const char *text;
    double nombre;
    bool es_nombre;
};

// Numbers in order, before them the texts that are not numbers, in byte order.
int ComparaClau(const ClauOrdenable &a, const ClauOrdenable &b, bool numerica)
{
    if (numerica) {
        if (a.es_nombre && b.es_nombre) return a.nombre < b.nombre ? -1 : a.nombre > b.nombre ? 1 : 0;
        if (a.es_nombre != b.es_nombre) return a.es_nombre ? 1 : -1;
    }
    return strcmp(a.text, b.text);
}

ClauOrdenable FesClau(const char *text, bool numerica)
{
    ClauOrdenable c{text, 0, false};
    if (numerica) c.es_nombre = LlegeixNombreAccescamp(text, &c.nombre);
    return c;
}

// Key and value columns of one table on the path.
struct Nivell {
    char **files = nullptr;
    uint32_t n = 0;
    uint32_t amplada_clau = 0; // without terminator; 0 when the table has no relational field
    uint32_t amplada_valor = 0;
    char tipus_clau = 0, tipus_valor = 0;
    bool amb_clau = false;
    uint32_t camps[2] = {0, 0}; // key (when there is one) and value
    int32_t n_camps = 0;
    std::vector<uint32_t> ordre;       // linked levels: rows sorted by key
    std::vector<int32_t> primer;       // per row of the level before: first match in ordre, -1 none
    std::vector<uint32_t> n_iguals;    // and the number of matches
    const char *Clau(uint32_t r) const { return amb_clau ? files[r] : ""; }
    const char *Valor(uint32_t r) const { return files[r] + (amb_clau ? amplada_clau + 1 : 0); }
    Nivell() = default;
    Nivell(const Nivell &) = delete;
    Nivell &operator=(const Nivell &) = delete;
    ~Nivell()
    {
        if (files) AlliberaMatriu2DGlobal(files);
    }
};

// A level's fields and sizes, its rows not read yet. The widths are known here for DBF tables only.
bool DescriuNivell(const BD_TAULA *t, uint32_t camp_valor, bool cal_clau, Nivell *c)
{
    if (camp_valor >= DonaNCampsBD(t)) {
        ErrorInternAcces(__LINE__);
        return false;
    }
    int32_t n = 0;
    uint32_t rel = DonaCampRelacionalBD(t);
    c->amb_clau = rel < DonaNCampsBD(t);
    if (!c->amb_clau && cal_clau) {
        ErrorInternAcces(__LINE__);
        return false;
    }
    if (c->amb_clau) {
        c->camps[n++] = rel;
        c->tipus_clau = DonaTipusCampBD(t, 0, rel);
    }
    c->camps[n++] = camp_valor;
    c->n_camps = n;
    c->tipus_valor = DonaTipusCampBD(t, 0, camp_valor);
    c->n = DonaNRegistresBD(t);
    const BDXP *b = t->TipusBD == BD_DBF ? DonaBDXPDeBD(t) : nullptr;
    if (b) {
        if (c->amb_clau) c->amplada_clau = b->Camp[rel].BytesPerCamp;
        c->amplada_valor = b->Camp[camp_valor].BytesPerCamp;
    }
    return true;
}

bool LlegeixFilesNivell(const BD_TAULA *t, Nivell *c)
{
    int32_t amplades[2] = {0, 0};
    if (!LlegeixValorsCampsBD(t, c->n_camps, c->camps, &c->files, 1, amplades)) return false;
    if (c->amb_clau) c->amplada_clau = (uint32_t)amplades[0];
    c->amplada_valor = (uint32_t)amplades[c->n_camps - 1];
    if (c->n > 0 && !c->files) return false;
    return true;
}

bool LlegeixNivell(const BD_TAULA *t, uint32_t camp_valor, bool cal_clau, Nivell *c)
{
    return DescriuNivell(t, camp_valor, cal_clau, c) && LlegeixFilesNivell(t, c);
}

// A hash of a key as keys compare: numbers by value, other texts by their bytes.
uint64_t HashClau(const ClauOrdenable &k, bool numerica)
{
    uint64_t h;
    if (numerica && k.es_nombre) {
        double v = k.nombre == 0 ? 0.0 : k.nombre; // -0 is 0
        memcpy(&h, &v, sizeof h);
    } else {
        h = 1469598103934665603ull;
        for (const unsigned char *p = (const unsigned char *)k.text; *p; p++) h = (h ^ *p) * 1099511628211ull;
    }
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return h;
}

bool EsNaN(const ClauOrdenable &k, bool numerica) { return numerica && k.es_nombre && k.nombre != k.nombre; }

// A linked level sorted by key, with a hash table of its runs of equal keys: one probe finds a key's run
// instead of a search.
struct Enllac {
    bool numerica = false;
    bool cerca_ordenada = false; // searched as it is sorted (see below)
    uint32_t tram_maxim = 0;     // length of the longest run
    std::vector<ClauOrdenable> ordenades;
    // Each place holds a run's hash and bounds. The hash of a number is its value mixed one to one, so two
    // numbers of equal hash are equal: only a text's match is checked against the key itself.
    // A level of 2^31 rows or more is searched as it is sorted: the top bit of fi marks a number.
    static constexpr uint32_t kNombre = 0x80000000u;
    struct Lloc {
        uint64_t hash;
        uint32_t ini, fi; // ini UINT32_MAX: empty
    };
    size_t capacitat = 16;
    std::vector<Lloc> taula;

    explicit Enllac(Nivell &niv)
    {
        numerica = niv.tipus_clau == 'N';
        std::vector<ClauOrdenable> claus(niv.n);
        for (uint32_t r = 0; r < niv.n; r++) claus[r] = FesClau(niv.Clau(r), numerica);
        niv.ordre.resize(niv.n);
        for (uint32_t r = 0; r < niv.n; r++) niv.ordre[r] = r;
        std::stable_sort(niv.ordre.begin(), niv.ordre.end(),
                         [&](uint32_t a, uint32_t b) { return ComparaClau(claus[a], claus[b], numerica) < 0; });
        ordenades.resize(niv.n);
        for (uint32_t k = 0; k < niv.n; k++) ordenades[k] = claus[niv.ordre[k]];
        claus.clear();
        claus.shrink_to_fit();
        // The runs of equal keys. A NaN compares equal to every number, which no hash can follow: a level
        // that holds one is searched as it is sorted.
        std::vector<uint32_t> trams; // first place of each run; one more at the end
        for (uint32_t k = 0; k < niv.n; k++) {
            if (k == 0 || ComparaClau(ordenades[k - 1], ordenades[k], numerica) != 0) trams.push_back(k);
            cerca_ordenada = cerca_ordenada || EsNaN(ordenades[k], numerica);
        }
        trams.push_back(niv.n);
        for (size_t t = 0; t + 1 < trams.size(); t++) tram_maxim = std::max(tram_maxim, trams[t + 1] - trams[t]);
        cerca_ordenada = cerca_ordenada || niv.n >= kNombre;
        while (capacitat < 2 * trams.size()) capacitat *= 2;
        if (cerca_ordenada) return;
        taula.assign(capacitat, Lloc{0, UINT32_MAX, 0});
        for (uint32_t t = 0; t + 1 < trams.size(); t++) {
            const ClauOrdenable &c = ordenades[trams[t]];
            uint64_t h = HashClau(c, numerica);
            size_t i = h & (capacitat - 1);
            while (taula[i].ini != UINT32_MAX) i = (i + 1) & (capacitat - 1);
            taula[i] = {h, trams[t], trams[t + 1] | (numerica && c.es_nombre ? kNombre : 0)};
        }
    }

    // The run [ini, fi) of sorted places whose key equals the text v; false when there is none.
    bool Cerca(const char *v, uint32_t *ini, uint32_t *fi) const
    {
        if (!v[0]) return false;
        ClauOrdenable k = FesClau(v, numerica);
        if (cerca_ordenada || EsNaN(k, numerica)) {
            auto menor = [&](const ClauOrdenable &a, const ClauOrdenable &b) { return ComparaClau(a, b, numerica) < 0; };
            auto a = std::lower_bound(ordenades.begin(), ordenades.end(), k, menor);
            if (a == ordenades.end() || ComparaClau(*a, k, numerica) != 0) return false;
            *ini = (uint32_t)(a - ordenades.begin());
            *fi = (uint32_t)(std::upper_bound(a, ordenades.end(), k, menor) - ordenades.begin());
            return true;
        }
        uint64_t h = HashClau(k, numerica);
        bool nombre = numerica && k.es_nombre;
        size_t i = h & (capacitat - 1);
        for (;; i = (i + 1) & (capacitat - 1)) {
            const Lloc &l = taula[i];
            if (l.ini == UINT32_MAX) return false;
            if (l.hash == h && ((l.fi & kNombre) != 0) == nombre && (nombre || ComparaClau(ordenades[l.ini], k, numerica) == 0))
                break;
        }
        *ini = taula[i].ini;
        *fi = taula[i].fi & ~kNombre;
        return true;
    }

    // For every row of the level before, its run of equal keys in niv.
    void Enllaca(const Nivell &abans, Nivell &niv, bool totes) const
    {
        niv.primer.assign(abans.n, -1);
        niv.n_iguals.assign(abans.n, 0);
        for (uint32_t r = 0; r < abans.n; r++) {
            uint32_t ini, fi;
            if (!Cerca(abans.Valor(r), &ini, &fi)) continue;
            niv.primer[r] = (int32_t)ini;
            niv.n_iguals[r] = totes ? fi - ini : 1;
        }
    }
};

// Integer value of a key's leading digits, 0 when it has none.
bool ClauEsZero(const char *text)
{
    while (*text == ' ') text++;
    if (*text == '+' || *text == '-') text++;
    while (*text == '0') text++;
    return !(*text >= '1' && *text <= '9');
}

// A key text that is a plain decimal integer (blanks around it, an optional sign, at most 15 digits), read
// exactly; any other text is left to the general comparison.
bool LlegeixEnterSimple(const char *text, int64_t *v)
{
    while (*text == ' ') text++;
    bool negatiu = false;
    if (*text == '+' || *text == '-') negatiu = *text++ == '-';
    int64_t x = 0;
    int n = 0;
    for (; *text >= '0' && *text <= '9'; text++, n++) x = x * 10 + (*text - '0');
    while (*text == ' ') text++;
    if (n == 0 || n > 15 || *text) return false;
    *v = negatiu ? -x : x;
    return true;
}

// A linked level whose keys are all whole numbers within a short span, as record identifiers are: each
// key's answer sits at its value's place, so that a lookup touches one small array instead of a hash table.
struct IndexDirecte {
    int64_t minim = 0, maxim = -1;
    std::vector<int32_t> lloc; // per value from minim: the answer for that key, -1 none

    // answer: per sorted place of the level, what a key found there answers (the first of a run counts).
    bool Prepara(const Enllac &e, const std::vector<int32_t> &resposta)
    {
        const std::vector<ClauOrdenable> &o = e.ordenades;
        if (!e.numerica || e.cerca_ordenada || o.empty()) return false;
        for (const ClauOrdenable &k : o)
            if (!k.es_nombre || k.nombre != std::floor(k.nombre) || std::fabs(k.nombre) > 1e15) return false;
        minim = (int64_t)o.front().nombre;
        maxim = (int64_t)o.back().nombre;
        if ((uint64_t)(maxim - minim) >= std::max<uint64_t>(4 * (uint64_t)o.size(), 1u << 16)) return false;
        lloc.assign((size_t)(maxim - minim + 1), -1);
        for (size_t p = o.size(); p-- > 0;) lloc[(size_t)((int64_t)o[p].nombre - minim)] = resposta[p];
        return true;
    }
};

// What the steps of a resolution share: the levels of the path, the result being filled (released unless
// handed over) and the rules for empty rows.
struct EstatResolucioAcces {
    RESOLUCIO_ACCES_CAMP_BD4 *res = nullptr;
    std::vector<std::unique_ptr<Nivell>> nivells;
    std::unique_ptr<Enllac> enllac_primer; // the second level's keys, linked once the main rows are known
    // A DBF main table is read once its path is known, and then in blocks when each record gives one row at
    // most: its memory is that of a block, not of the table.
    BDXP *bdxp_principal = nullptr;
    bool totes = false, mante_buits = false, salta_zeros = false, buits = false;
    size_t amplada = 0; // of a row of the result: key and value
    // Whether each value of the final level is blank, and its length within the result's width: found once
    // per linked row rather than once per main record.
    std::vector<uint8_t> final_buit;
    std::vector<uint32_t> final_llargada;
    size_t n_unic = 0; // rows placed so far when each record gives one at most

    ~EstatResolucioAcces()
    {
        if (res) AlliberaResolucioAccesACampBD4(&res);
    }
    RESOLUCIO_ACCES_CAMP_BD4 *Lliura()
    {
        RESOLUCIO_ACCES_CAMP_BD4 *r = res;
        res = nullptr;
        return r;
    }
    const Nivell &Principal() const { return *nivells[0]; }
    const Nivell &Final() const { return *nivells.back(); }

    // A row's texts copied into the result's place f: main record r of key clau, final level row k or -1.
    // The result's blocks come zeroed: a text needs no terminator written.
    void Omple(size_t f, uint32_t r, const char *clau, int64_t k)
    {
        assert(k < (int64_t)final_buit.size());
        ENTRADA_RESOLUCIO_ACCES_CAMP_BD4 *e = &res->entrada[f];
        e->clau = res->dades + f * amplada;
        e->valor = e->clau + res->AmpladaClau;
        e->registre = r;
        memcpy(e->clau, clau, strnlen(clau, res->AmpladaClau - 1));
        e->SenseClau = Principal().amb_clau && e->clau[0] == '\0';
        if (k >= 0) memcpy(e->valor, Final().Valor((uint32_t)k), final_llargada[(size_t)k]);
        e->SenseValor = k < 0 ? 1 : final_buit[(size_t)k];
    }
    // The final level's row reached from row k of the second level, -1 none.
    int64_t Segueix(int64_t k) const
    {
        for (size_t s = 2; s < nivells.size() && k >= 0; s++) {
            const Nivell &niv = *nivells[s];
            k = niv.primer[(uint32_t)k] >= 0 ? (int64_t)niv.ordre[(uint32_t)niv.primer[(uint32_t)k]] : -1;
        }
        return k;
    }
    // The row of main record r, of key clau, whose path ends at the final level's row k (-1 none), when each
    // record gives one row at most: it goes straight to the result's next place.
    void EmetUnic(uint32_t r, const char *clau, int64_t k)
    {
        if (Principal().amb_clau && clau[0] == '\0') {
            if (mante_buits) Omple(n_unic++, r, clau, -1);
            return;
        }
        if (salta_zeros && ClauEsZero(clau)) return;
        if (k < 0) {
            if (mante_buits) Omple(n_unic++, r, clau, -1);
        } else if (!final_buit[(size_t)k] || buits) {
            Omple(n_unic++, r, clau, k);
        }
    }
};

// The levels of the path, each with its fields and widths, the linked ones with their keys linked to the
// level before (the second's once the main rows are known). 1 read, 0 a level is empty (the result is
// whole as it stands), -1 failed.
int LlegeixNivellsResolucio(EstatResolucioAcces &e, const BD_TAULA *bd, const AccesACampBD4 *acces)
{
    RESOLUCIO_ACCES_CAMP_BD4 *res = e.res;
    const BD_TAULA *t = bd;
    for (uint16_t s = 0; s < acces->n_passos; s++) {
        if (s > 0) t = DonaTaulaAssociadaCampBD(t, acces->pas[s - 1].camp, (uint32_t)acces->pas[s - 1].taula);
        auto c = std::make_unique<Nivell>();
        bool llegit = s == 0 && e.bdxp_principal && acces->n_passos > 1 ? DescriuNivell(t, acces->pas[s].camp, false, c.get())
                                                                         : LlegeixNivell(t, acces->pas[s].camp, s > 0, c.get());
        if (!llegit) return -1;
        if (s == 0) {
            res->AmpladaClau = c->amplada_clau + 1;
            res->TipusClau = c->amb_clau ? c->tipus_clau : 'C';
            res->AmpladaValor = c->amplada_valor + 1;
            res->TipusValor = c->tipus_valor;
            if (c->n == 0) return 0;
        } else {
            if (c->n == 0) {
                res->AmpladaValor = 0;
                res->TipusValor = 0;
                return 0;
            }
            if (s == 1) e.enllac_primer = std::make_unique<Enllac>(*c);
            else Enllac(*c).Enllaca(*e.nivells.back(), *c, e.totes);
            res->AmpladaValor = c->amplada_valor + 1;
            res->TipusValor = c->tipus_valor;
        }
        e.nivells.push_back(std::move(c));
    }
    return 1;
}

// Whether some row of the levels from `primer` on matches more than one row of the next.
bool AlgunNivellMultipleResolucio(const EstatResolucioAcces &e, size_t primer)
{
    for (size_t s = primer; s < e.nivells.size(); s++)
        for (uint32_t m : e.nivells[s]->n_iguals)
            if (m > 1) return true;
    return false;
}

// With at most one match per row on every level, each record follows its path alone and gives one row at
// most (*unic); a DBF main table is then read in blocks (*en_blocs). Otherwise its rows are read here and
// linked to the second level. False when they cannot be read.
bool EnllacaPrincipalResolucio(EstatResolucioAcces &e, const BD_TAULA *bd, bool *en_blocs, bool *unic)
{
    Nivell &principal = *e.nivells[0];
    const bool unic_despres = !AlgunNivellMultipleResolucio(e, 2); // on the levels after the second
    *en_blocs = !principal.files && unic_despres && (!e.totes || e.enllac_primer->tram_maxim <= 1);
    if (!principal.files && !*en_blocs && !LlegeixFilesNivell(bd, &principal)) return false;
    if (e.enllac_primer && !*en_blocs) e.enllac_primer->Enllaca(principal, *e.nivells[1], e.totes);
    *unic = *en_blocs || (unic_despres && !AlgunNivellMultipleResolucio(e, 1));
    assert(!*en_blocs || (e.bdxp_principal && e.enllac_primer));
    return true;
}

void PreparaFinalResolucio(EstatResolucioAcces &e)
{
    const Nivell &final = e.Final();
    e.amplada = (size_t)e.res->AmpladaClau + e.res->AmpladaValor;
    e.final_buit.resize(final.n);
    e.final_llargada.resize(final.n);
    for (uint32_t k = 0; k < final.n; k++) {
        e.final_buit[k] = EsCadenaBuida(final.Valor(k)) ? 1 : 0;
        e.final_llargada[k] = (uint32_t)strnlen(final.Valor(k), e.res->AmpladaValor - 1);
    }
}

// Room in the result for `n` rows; false, with the error given, when there is no memory for it.
bool ReservaFilesResolucio(EstatResolucioAcces &e, size_t n)
{
    e.res->entrada = (ENTRADA_RESOLUCIO_ACCES_CAMP_BD4 *)ReservaMemoriaGlobalZeros(n * sizeof *e.res->entrada);
    e.res->dades = (char *)ReservaMemoriaGlobalZeros(n * e.amplada);
    if (!e.res->entrada || !e.res->dades) {
        MostraErrorMancaMemoria();
        return false;
    }
    return true;
}

// The count of rows placed straight in the result; an empty result keeps no blocks.
void TancaUnicResolucio(EstatResolucioAcces &e)
{
    e.res->n = (uint32_t)e.n_unic;
    if (e.n_unic == 0) BuidaResolucioAccesACampBD4(e.res);
}

// The main DBF table read in blocks, each record looked up in the second level's keys.
bool ResolEnBlocsResolucio(EstatResolucioAcces &e)
{
    const Nivell &principal = e.Principal();
    int opcions = VALORS_CAMPS_SEPARATS | VALORS_CAMPS_TREU_FINALS | ((TreuBlancsInicialsCamps & 1) ? VALORS_CAMPS_TREU_INICIALS : 0);
    uint32_t salt_valor = principal.amb_clau ? principal.amplada_clau + 1 : 0;
    // Each place of the second level's sorted keys leads to one final row at most: followed once here,
    // so that a main record costs one lookup whatever the path's length.
    const Nivell &segon = *e.nivells[1];
    std::vector<int32_t> final_de(segon.n);
    for (uint32_t p = 0; p < segon.n; p++) final_de[p] = (int32_t)e.Segueix((int64_t)segon.ordre[p]);
    IndexDirecte directe;
    const Enllac &enllac = *e.enllac_primer;
    const bool amb_directe = directe.Prepara(enllac, final_de);
    auto per_bloc = [&](char *const *files, uint32_t primer_registre, uint32_t m) {
        for (uint32_t q = 0; q < m; q++) {
            const char *fila = files[q];
            const char *valor = fila + salt_valor;
            int64_t k = -1, v;
            uint32_t ini, fi;
            if (amb_directe && LlegeixEnterSimple(valor, &v)) {
                if (v >= directe.minim && v <= directe.maxim) k = directe.lloc[(size_t)(v - directe.minim)];
            } else if (enllac.Cerca(valor, &ini, &fi)) {
                k = final_de[ini];
            }
            e.EmetUnic(primer_registre + q, principal.amb_clau ? fila : "", k);
        }
        return true;
    };
    if (RecorreValorsCampsBDXP(e.bdxp_principal, principal.n_camps, principal.camps, opcions, per_bloc) == 0) return false;
    TancaUnicResolucio(e);
    return true;
}

// The rows of main record r, of key clau, that reach the final level through every match of each level, as
// (r, final level row or -1).
void CaminsRegistreResolucio(const EstatResolucioAcces &e, uint32_t r, const char *clau,
                             std::vector<std::pair<uint32_t, int64_t>> &files, std::vector<uint32_t> &candidats,
                             std::vector<uint32_t> &nous)
{
    if (e.Principal().amb_clau && clau[0] == '\0') {
        if (e.mante_buits) files.push_back({r, -1});
        return;
    }
    if (e.salta_zeros && ClauEsZero(clau)) return;
    candidats.assign(1, r);
    for (size_t s = 1; s < e.nivells.size() && !candidats.empty(); s++) {
        const Nivell &niv = *e.nivells[s];
        nous.clear();
        for (uint32_t k : candidats)
            if (niv.primer[k] >= 0)
                for (uint32_t m = 0; m < niv.n_iguals[k]; m++) nous.push_back(niv.ordre[(uint32_t)niv.primer[k] + m]);
        candidats.swap(nous);
    }
    if (candidats.empty()) {
        if (e.mante_buits) files.push_back({r, -1});
        return;
    }
    for (uint32_t k : candidats) {
        if (EsCadenaBuida(e.Final().Valor(k)) && !e.buits) continue;
        files.push_back({r, k});
    }
}

// Every main record in turn, its rows read already. With one row at most per record they go straight to the
// result; otherwise they are gathered as (main record, final level row or -1) and their texts copied once
// their number is known.
bool ResolPerRegistresResolucio(EstatResolucioAcces &e, bool unic)
{
    const Nivell &principal = e.Principal();
    std::vector<std::pair<uint32_t, int64_t>> files;
    std::vector<uint32_t> candidats, nous;
    for (uint32_t r = 0; r < principal.n; r++) {
        const char *clau = principal.Clau(r);
        if (!unic) {
            CaminsRegistreResolucio(e, r, clau, files, candidats, nous);
            continue;
        }
        int64_t k = r;
        if (e.nivells.size() > 1) {
            int32_t p = e.nivells[1]->primer[r];
            k = p >= 0 ? (int64_t)e.nivells[1]->ordre[(uint32_t)p] : -1;
        }
        e.EmetUnic(r, clau, e.Segueix(k));
    }
    if (unic) {
        TancaUnicResolucio(e);
        return true;
    }
    if (files.empty()) return true;
    if (files.size() > UINT32_MAX) {
        MostraErrorMancaMemoria();
        return false;
    }
    if (!ReservaFilesResolucio(e, files.size())) return false;
    for (size_t f = 0; f < files.size(); f++) e.Omple(f, files[f].first, principal.Clau(files[f].first), files[f].second);
    e.res->n = (uint32_t)files.size();
    return true;
}

} // namespace

RESOLUCIO_ACCES_CAMP_BD4 *ResolAccesACampBD4(const BD_TAULA *bd, const AccesACampBD4 *acces, int totes,
                                             uint8_t operador, const char *valor, int mante_buits, int salta_zeros)
{
    (void)operador; // conditions are passed to ODBC servers only
    (void)valor;
    if (!bd || !acces || acces->n_passos == 0 || !acces->pas) return nullptr;
    if (!ResolCampAccesACampBD4(bd, acces, nullptr)) {
        ErrorInternAcces(__LINE__);
        return nullptr;
    }
    EstatResolucioAcces e;
    e.res = (RESOLUCIO_ACCES_CAMP_BD4 *)ReservaMemoriaGlobalZeros(sizeof(RESOLUCIO_ACCES_CAMP_BD4));
    if (!e.res) {
        MostraErrorMancaMemoria();
        return nullptr;
    }
    e.bdxp_principal = bd->TipusBD == BD_DBF ? DonaBDXPDeBD(bd) : nullptr;
    e.totes = totes != 0;
    e.mante_buits = mante_buits != 0;
    e.salta_zeros = salta_zeros != 0;
    e.buits = mante_buits || BlancEsNULL;
    const int llegits = LlegeixNivellsResolucio(e, bd, acces);
    if (llegits <= 0) return llegits == 0 ? e.Lliura() : nullptr;
    bool en_blocs = false, unic = false;
    if (!EnllacaPrincipalResolucio(e, bd, &en_blocs, &unic)) return nullptr;
    PreparaFinalResolucio(e);
    // Then the result has a place for every record, and rows go straight to it: its pages not reached are
    // never touched.
    if (unic && !ReservaFilesResolucio(e, e.Principal().n)) return nullptr;
    if (en_blocs ? !ResolEnBlocsResolucio(e) : !ResolPerRegistresResolucio(e, unic)) return nullptr;
    return e.Lliura();
}

void BuidaResolucioAccesACampBD4(RESOLUCIO_ACCES_CAMP_BD4 *r)
{
    if (!r) return;
    AlliberaMemoriaGlobal(r->entrada);
    AlliberaMemoriaGlobal(r->dades);
    r->entrada = nullptr;
    r->dades = nullptr;
    r->n = 0;
}

void AlliberaResolucioAccesACampBD4(RESOLUCIO_ACCES_CAMP_BD4 **resolucio)
{
    if (!resolucio || !*resolucio) return;
    BuidaResolucioAccesACampBD4(*resolucio);
    AlliberaMemoriaGlobal(*resolucio);
    *resolucio = nullptr;
}

ID_RESOLUCIO *IndexaResolucioPerId(const RESOLUCIO_ACCES_CAMP_BD4 *r, uint32_t n)
{
    ID_RESOLUCIO *ids = (ID_RESOLUCIO *)malloc((size_t)(n ? n : 1) * sizeof(ID_RESOLUCIO));
    if (!ids) {
        MostraErrorMancaMemoria();
        return nullptr;
    }
    for (uint32_t k = 0; k < n; k++) ids[k] = {UINT32_MAX, 0};
    for (uint32_t f = 0; r && f < r->n; f++) {
        const ENTRADA_RESOLUCIO_ACCES_CAMP_BD4 &e = r->entrada[f];
        if (e.SenseClau) continue;
        char text[512];
        CopiaCadenaAcotada(text, e.clau, sizeof text);
        const char *p = text;
        while (*p == ' ') p++;
        const char *fi = p + strlen(p);
        while (fi > p && fi[-1] == ' ') fi--;
        uint32_t id;
        auto res = std::from_chars(p, fi, id);
        if (res.ec != std::errc() || res.ptr != fi || id >= n) continue;
        if (ids[id].primera == UINT32_MAX) ids[id].primera = f;
        ids[id].n++;
    }
    return ids;
}

int DonaValorsDiferentsResolucio(const RESOLUCIO_ACCES_CAMP_BD4 *r, char ***textos, uint32_t *n)
{
    if (!textos || !n) return 0;
    *textos = nullptr;
    *n = 0;
    if (!r || r->n == 0) return 1;
    std::vector<const char *> v(r->n);
    for (uint32_t f = 0; f < r->n; f++) v[f] = r->entrada[f].valor;
    std::sort(v.begin(), v.end(), [](const char *a, const char *b) { return strcmp(a, b) < 0; });
    v.erase(std::unique(v.begin(), v.end(), [](const char *a, const char *b) { return strcmp(a, b) == 0; }), v.end());
    char **t = (char **)CreaMatriu2DGlobal((uint32_t)v.size(), r->AmpladaValor);
    if (!t) return 0;
    for (size_t k = 0; k < v.size(); k++) CopiaCadenaAcotada(t[k], v[k], r->AmpladaValor);
    *textos = t;
    *n = (uint32_t)v.size();
    return 1;
}

int DonaMinMaxResolucio(const RESOLUCIO_ACCES_CAMP_BD4 *r, int nomes_amb_clau, double *minim, double *maxim)
{
    *minim = VALOR_DBF_INDEFINIT;
    *maxim = -VALOR_DBF_INDEFINIT;
    if (!r || r->n == 0) return 1;
    bool algun = false;
    for (uint32_t f = 0; f < r->n; f++) {
        const ENTRADA_RESOLUCIO_ACCES_CAMP_BD4 &e = r->entrada[f];
        if (e.SenseValor || (nomes_amb_clau && e.SenseClau)) continue;
        double v = NombreInicial(e.valor);
        if (!algun || v < *minim) *minim = v;
        if (!algun || v > *maxim) *maxim = v;
        algun = true;
    }
    return algun ? 0 : 2;
}

int DonaMinMaxCampAccesACampBD4(const BD_TAULA *bd, const AccesACampBD4 *acces, int totes, int nomes_amb_clau,
                                double *minim, double *maxim, int salta_zeros, int a_traves)
{
    *minim = *maxim = 0;
    if (DonaTipusCampAccesACampBD4(bd, acces) != 'N') return 3;
    const BD_TAULA *t = bd;
    AccesACampBD4 un{};
    PAS_ACCES_CAMP_BD4 pas;
    const AccesACampBD4 *cami = acces;
    if (!a_traves && acces->n_passos > 1) {
        t = ResolCampAccesACampBD4(bd, acces, &pas.camp);
        pas.taula = -1;
        un = {1, &pas};
        cami = &un;
    }
    RESOLUCIO_ACCES_CAMP_BD4 *r = ResolAccesACampBD4(t, cami, totes, SENSE_CONDICIO_RESOLUCIO, nullptr, 0, salta_zeros);
    if (!r) return 4;
    int v = DonaMinMaxResolucio(r, nomes_amb_clau, minim, maxim);
    AlliberaResolucioAccesACampBD4(&r);
    return v;
}
