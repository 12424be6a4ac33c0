// A single table from a table and its linked tables.
#include "metadata/f_dbf_unica.h"

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <commctrl.h>

#include "controls/ctrldlg.h"
#include "dbf/f_dbf_camps_edicio.h"
#include "dbf/f_dbf_registres_edicio.h"
#include "metadata/odbc_dbf_exporta.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/copiafit.h"
#include "general/fitxer.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/temporal.h"
#include "metadata/convrel.h"
#include "odbc/odbc_c.h"
#include "rel/e_rel_qx.h"

namespace {

bool EsJoinMultiple(uint8_t relacio)
{
    return relacio == RELACIO_1_N || relacio == RELACIO_1_N_DICC || relacio == RELACIO_N_N ||
           relacio == RELACIO_N_N_DICC;
}

// The relation type of a result whose records no longer match the main table's one to one.
uint8_t RelacioMultiplicada(uint8_t r)
{
    switch (r) {
    case RELACIO_N_1_DICC: return RELACIO_N_N_DICC;
    case RELACIO_1_1: return RELACIO_1_N;
    case RELACIO_1_1_DICC: return RELACIO_1_N_DICC;
    case RELACIO_N_1: return RELACIO_N_N;
    default: return r;
    }
}

void PosaOffsets(BDXP *r)
{
    uint32_t offset = 1, llargs = 0;
    for (uint32_t i = 0; i < r->ncamps; i++) {
        r->Camp[i].BytesAcumulats = offset;
        offset += r->Camp[i].BytesPerCamp;
        if (strlen(r->Camp[i].NomCamp) > 10) llargs += (uint32_t)strlen(r->Camp[i].NomCamp) + 1;
    }
    r->BytesPerRegistre = offset;
    r->OffsetPrimerRegistre = 33 + 32 * r->ncamps + llargs;
}

std::string NomCamp(const BDXP *b, uint32_t i) { return i < b->ncamps ? b->Camp[i].NomCamp : ""; }

uint32_t CercaNom(const BDXP *b, const std::string &nom)
{
    for (uint32_t i = 0; i < b->ncamps; i++)
        if (_stricmp(b->Camp[i].NomCamp, nom.c_str()) == 0) return i;
    return b->ncamps;
}

// Copies a file into place: written beside the target and renamed over it.
bool CopiaAlCostat(const char *origen, const char *desti, const BDXP *noms)
{
    FILE *f = ObreFitxer(origen, "rb");
    if (!f) return false;
    std::string bytes;
    char bloc[1 << 15];
    size_t n;
    while ((n = fread(bloc, 1, sizeof bloc, f)) > 0) bytes.append(bloc, n);
    bool llegit = !ferror(f);
    fclose(f);
    if (!llegit) return false;
    // The names made unique go into the classic field descriptors of the header.
    if (noms && bytes.size() >= 32 && (uint8_t)bytes[0] != VERSIO_DBF_ESTESA)
        for (uint32_t i = 0; i < noms->ncamps && 32 + 32 * (size_t)(i + 1) <= bytes.size(); i++) {
            const size_t llarg = strlen(noms->Camp[i].NomCamp);
            if (llarg > 10) continue;
            char nom[11] = {};
            memcpy(nom, noms->Camp[i].NomCamp, llarg);
            memcpy(&bytes[32 + 32 * (size_t)i], nom, 11);
        }
    return EscriuFitxerAlCostat(desti, bytes.data(), bytes.size()) == 0;
}

// Deletes from a copy the records of the main table that the selection leaves out; the list holds
// ascending record indexes.
bool AplicaSeleccio(const char *cami, const LLISTA_REGISTRES *llista, uint32_t n_registres)
{
    uint32_t seguent = n_registres;
    for (uint32_t k = llista->n; k-- > 0;) {
        uint32_t r = llista->registres[k];
        if (r + 1 < seguent && !EsborraRangRegistresFitxerDBF(cami, r + 1, seguent - 1, 0)) return false;
        seguent = r;
    }
    return seguent == 0 || EsborraRangRegistresFitxerDBF(cami, 0, seguent - 1, 0);
}

// A caller's path of fields, as the joins move it, with its place in the caller's list.
struct CamiTaulaUnica {
    std::vector<PAS_ACCES_CAMP_BD4> passos;
    uint32_t index;
};

} // namespace

int RestauraCursor(int resultat, HCURSOR cursor)
{
    SetCursor(cursor);
    return resultat;
}

int ComparaOrdreAccesACampBD4(const AccesACampBD4 *a, const AccesACampBD4 *b)
{
    uint16_t n = a->n_passos < b->n_passos ? a->n_passos : b->n_passos;
    for (uint16_t k = 0; k < n; k++) {
        if (a->pas[k].camp != b->pas[k].camp) return (int)((int64_t)a->pas[k].camp - (int64_t)b->pas[k].camp);
        if (a->pas[k].taula != b->pas[k].taula) return a->pas[k].taula - b->pas[k].taula;
    }
    // The longer path comes first; equal paths are never equal for the sort.
    if (a->n_passos != b->n_passos) return a->n_passos > b->n_passos ? -1 : 1;
    return 1;
}

int ComparaOrdrePunterAccesACampBD4(const void *a, const void *b)
{
    return ComparaOrdreAccesACampBD4(*(const AccesACampBD4 *const *)a, *(const AccesACampBD4 *const *)b);
}

char *DonaTaulaPrincipalREL(const char *cami)
{
    char *t = (char *)calloc(MAX_PATH, 1);
    if (!t) {
        MostraMissatgeErrorId(264);
        return nullptr;
    }
    char rel[MAX_PATH];
    CopiaCadenaAcotada(rel, cami, sizeof rel);
    char *punt = strrchr(rel, '.');
    char *barra = strrchr(rel, '\\');
    if (punt && (!barra || punt > barra)) *punt = 0;
    if (strlen(rel) + 4 < sizeof rel) strcat(rel, ".rel");
    LlegeixCadenaINI("TAULA_PRINCIPAL", "TaulaPrincipal", "", t, MAX_PATH, rel);
    return t;
}

namespace {

// The state of one single-table run: the result's descriptor as it grows, the file it stands in and the
// caller's paths as the joins move them.
struct TaulaUnica {
    BDXP *r = nullptr;
    uint8_t &op;
    uint32_t limit = MAX_CAMPS_TAULA_UNICA;
    std::vector<CamiTaulaUnica> camins;
    bool amb_camins = false;
    LLISTA_REGISTRES *llista = nullptr;
    std::string actual; // the file the result stands in so far
    bool temporal = false, primer = true;
    uint32_t joins = 0, passos = 1;
    HWND progres = nullptr;
    int id_progres = 0;

    explicit TaulaUnica(uint8_t &o) : op(o) {}

    // The progress bar moves and the dialog's own messages are dispatched, so that it stays drawn.
    void Progres(uint32_t percentatge) const
    {
        if (progres) EnviaMissatgeDlgIProcessaCua(progres, id_progres, PBM_SETPOS, std::min<uint32_t>(percentatge, 100), 0);
    }
};

// The caller's paths, sorted; an empty path is passed over.
std::vector<CamiTaulaUnica> OrdenaCamins(const AccesACampBD4 *acces, uint32_t n_acces)
{
    std::vector<CamiTaulaUnica> camins;
    for (uint32_t k = 0; acces && k < n_acces; k++) {
        if (!acces[k].n_passos || !acces[k].pas) continue;
        camins.push_back({std::vector<PAS_ACCES_CAMP_BD4>(acces[k].pas, acces[k].pas + acces[k].n_passos), k});
    }
    std::stable_sort(camins.begin(), camins.end(), [](const CamiTaulaUnica &a, const CamiTaulaUnica &b) {
        AccesACampBD4 x{(uint16_t)a.passos.size(), (PAS_ACCES_CAMP_BD4 *)a.passos.data()};
        AccesACampBD4 y{(uint16_t)b.passos.size(), (PAS_ACCES_CAMP_BD4 *)b.passos.data()};
        return ComparaOrdreAccesACampBD4(&x, &y) < 0;
    });
    return camins;
}

// The steps of the progress: the joins to be made, plus one.
uint32_t ComptaPassos(BD_TAULA *bd, const TaulaUnica &u)
{
    uint32_t passos = 1;
    if (!u.amb_camins) {
        uint32_t taules = DonaNTaulesArbreBD(bd);
        return passos + (taules ? taules - 1 : 0);
    }
    // A linked table that several paths go through is joined once.
    const std::vector<CamiTaulaUnica> &camins = u.camins;
    for (size_t k = 0; k < camins.size(); k++)
        for (size_t e = 0; e + 1 < camins[k].passos.size(); e++) {
            bool compartit = k > 0 && camins[k - 1].passos.size() > e + 1;
            for (size_t x = 0; compartit && x <= e; x++)
                compartit = camins[k - 1].passos[x].camp == camins[k].passos[x].camp &&
                            camins[k - 1].passos[x].taula == camins[k].passos[x].taula;
            if (!compartit) passos++;
        }
    return passos;
}

// The last linked table of a field leaves it; the field with none left shows as `visible`.
void TreuDarreraTaulaAssociada(CAMP_BDXP *c, uint8_t visible)
{
    AlliberaBD(&c->TaulesAssociades[c->NTaulesAssociades - 1]);
    if (--c->NTaulesAssociades == 0) {
        free(c->TaulesAssociades);
        c->TaulesAssociades = nullptr;
        c->visible = visible;
    }
}

// The descriptor follows the joined file: table lb's fields of the map (entries f1 onwards) are inserted
// after field i, documented with their origin when asked, and named apart from the fields already there
// (so that the identifiers are found again by name). False after a message.
bool InsereixCampsUnits(TaulaUnica &u, uint32_t i, uint32_t f1, uint32_t k2, const BDXP *lb,
                        const std::vector<CORRESPONDENCIA_CAMP> &mapa, const std::string &origen)
{
    BDXP *r = u.r;
    CAMP_BDXP *camps = (CAMP_BDXP *)calloc(f1 + k2, sizeof(CAMP_BDXP));
    if (!camps) return MostraMissatgeErrorId(264), false;
    memcpy(camps, r->Camp, (i + 1) * sizeof(CAMP_BDXP));
    memcpy(camps + i + 1 + k2, r->Camp + i + 1, (f1 - i - 1) * sizeof(CAMP_BDXP));
    bool copiat = true;
    for (uint32_t e = f1; e < f1 + k2; e++) {
        InicialitzaCampBDXP(&camps[mapa[e].desti]);
        if (CopiaCampBDXP(&camps[mapa[e].desti], &lb->Camp[mapa[e].origen]) != 0) copiat = false;
    }
    free(r->Camp);
    r->Camp = camps;
    r->ncamps = f1 + k2;
    if (!copiat) return false;
    const bool documenta = (u.op & TAULA_UNICA_DOCUMENTA) != 0;
    for (uint32_t e = i + 1; documenta && e < i + 1 + k2; e++) {
        CAMP_BDXP &n = r->Camp[e];
        for (int k = 0; k < N_DESCRIPCIONS_CAMP; k++) {
            std::string t = std::string(n.DescripcioCamp[k][0] ? n.DescripcioCamp[k] : n.NomCamp) + " (" + n.tipus +
                            ") (" + origen + ")";
            CopiaCadenaAcotada(n.DescripcioCamp[k], t.c_str(), sizeof n.DescripcioCamp[k]);
        }
        CopiaCadenaAcotada(n.TaulaOrigen, origen.c_str(), sizeof n.TaulaOrigen);
    }
    for (uint32_t e = i + 1; e < i + 1 + k2; e++) FesNomCampUnic(&r->Camp[e], r, documenta ? 1 : 0, 0);
    PosaOffsets(r);
    return true;
}

enum class PasUnio { mateix_camp, seguent_camp, error };

// Field i's last linked table is joined into the result, or leaves the field when no path goes through it
// (then the same field is looked at again); a table that cannot be joined leaves the field as it is.
PasUnio UneixDarreraTaula(TaulaUnica &u, uint32_t i)
{
    BDXP *r = u.r;
    CAMP_BDXP *c = &r->Camp[i];
    const int16_t t = (int16_t)(c->NTaulesAssociades - 1);
    BD_TAULA *l = &c->TaulesAssociades[t];
    auto comenca = [&](const CamiTaulaUnica &p) {
        return p.passos.size() > 1 && p.passos[0].camp == i && p.passos[0].taula == t;
    };
    if (u.amb_camins && std::none_of(u.camins.begin(), u.camins.end(), comenca)) {
        TreuDarreraTaulaAssociada(c, CAMP_AMAGAT);
        return PasUnio::mateix_camp;
    }
    // An ODBC table is joined through a DBF export of it, removed whatever happens.
    std::string copia_odbc, origen;
    struct EsborraCopia {
        const std::string &cami;
        ~EsborraCopia()
        {
            if (!cami.empty()) EsborraFitxer(cami.c_str());
        }
    } esborra{copia_odbc};
    if (l->TipusBD == BD_ODBC) {
        char font[MAX_PATH * 4] = "";
        if (l->descriptor && DonaTextFontDadesODBC(font, (const BDODBC *)l->descriptor) == 0) origen = font;
        char *nom = DonaNomFitxerTemporal("DBF", ".dbf");
        if (!nom) return PasUnio::error;
        copia_odbc = nom;
        free(nom);
        // The relational column is found again by name in the exported table.
        uint32_t rc = DonaCampRelacionalBD(l);
        std::string nom_rc = rc < DonaNCampsBD(l) ? DonaNomCampBD(l, rc, 0) : "";
        if (ConverteixBDODBCaDBF(copia_odbc.c_str(), l) != 0) return PasUnio::error;
        BDXP *exportada = DonaBDXPDeBD(l);
        if (exportada) exportada->CampRelacional = nom_rc.empty() ? exportada->ncamps : CercaNom(exportada, nom_rc);
    }
    const BDXP *lb = DonaBDXPDeBD(l);
    uint32_t rf = lb ? DonaCampRelacionalBD(l) : 0;
    const bool tots = (u.op & TAULA_UNICA_TOTS_ELS_CAMPS) != 0;
    const uint32_t k2 = lb ? lb->ncamps - (tots || rf >= lb->ncamps ? 0 : 1) : 0;
    if (!lb || rf >= lb->ncamps || (uint64_t)r->ncamps + k2 > u.limit) {
        if (lb && rf < lb->ncamps) u.op |= TAULA_UNICA_TRUNCADA;
        return PasUnio::seguent_camp;
    }
    if (origen.empty()) origen = lb->NomFitxer;
    // The placement map: the linked fields follow the joining field.
    const uint32_t f1 = r->ncamps;
    std::vector<CORRESPONDENCIA_CAMP> mapa;
    for (uint32_t e = 0; e < f1; e++) mapa.push_back({e, (int32_t)(e <= i ? e : e + k2)});
    uint32_t d = i + 1;
    for (uint32_t j = 0; j < lb->ncamps; j++)
        if (tots || j != rf) mapa.push_back({j, (int32_t)d++});
    char *nou = DonaNomFitxerTemporal("JOIN", ".dbf");
    if (!nou) return PasUnio::error;
    std::string resultat = nou;
    free(nou);
    const uint8_t parella = EsJoinMultiple(l->TipusRelacio) ? JOIN_TOTES_LES_PARELLES : JOIN_UNA_PARELLA;
    const uint8_t restringeix = u.primer && (u.op & TAULA_UNICA_SELECCIO) && u.llista ? 1 : 0;
    if (!JoinFisicDBFIRP(u.actual.c_str(), lb->NomFitxer, resultat.c_str(), 1, &i, &rf, f1, k2, mapa.data(), parella,
                         u.op & TAULA_UNICA_MANTE_SENSE_PARELLA ? 1 : 0, 0, restringeix, u.llista,
                         u.op & TAULA_UNICA_MANTE_BUIDA ? 1 : 0))
        return PasUnio::error;
    u.primer = false;
    u.joins++;
    u.Progres((uint32_t)((uint64_t)u.joins * 100 / u.passos));
    // The paths that went through this table now start at its fields; those of later fields move.
    for (CamiTaulaUnica &p : u.camins) {
        if (comenca(p)) {
            p.passos.erase(p.passos.begin());
            p.passos[0].camp += i + 1;
        } else if (p.passos[0].camp > i) {
            p.passos[0].camp += k2;
        }
    }
    if (u.temporal) EsborraFitxer(u.actual.c_str());
    u.actual = resultat;
    u.temporal = true;
    if (!InsereixCampsUnits(u, i, f1, k2, lb, mapa, origen)) return PasUnio::error;
    // The joined table leaves the field.
    TreuDarreraTaulaAssociada(&r->Camp[i], tots ? CAMP_AMAGAT : lb->Camp[rf].visible);
    return PasUnio::mateix_camp;
}

// With paths, only the fields that they reach stay in the written result, in the order of their indexes,
// which `ordre` receives when asked. False after a message.
bool DeixaCampsAbastats(TaulaUnica &u, const std::string &sortida, uint32_t **ordre)
{
    BDXP *r = u.r;
    std::vector<int64_t> cami_de(r->ncamps, -1);
    for (const CamiTaulaUnica &p : u.camins)
        if (p.passos.size() == 1 && p.passos[0].camp < r->ncamps && cami_de[p.passos[0].camp] < 0)
            cami_de[p.passos[0].camp] = p.index;
    for (uint32_t fi = r->ncamps; fi > 0;) {
        if (cami_de[fi - 1] >= 0) {
            fi--;
            continue;
        }
        uint32_t inici = fi - 1;
        while (inici > 0 && cami_de[inici - 1] < 0) inici--;
        if (inici == 0 && fi == r->ncamps) break; // no field reached: the table is left whole
        if (!EsborraRangCampsFitxerDBF(sortida.c_str(), inici, fi - 1, 0, 0)) return false;
        for (uint32_t e = inici; e < fi; e++) AlliberaCampBDXP(&r->Camp[e]);
        memmove(r->Camp + inici, r->Camp + fi, (r->ncamps - fi) * sizeof(CAMP_BDXP));
        cami_de.erase(cami_de.begin() + inici, cami_de.begin() + fi);
        r->ncamps -= fi - inici;
        fi = inici;
    }
    PosaOffsets(r);
    if (ordre) {
        *ordre = (uint32_t *)malloc((r->ncamps ? r->ncamps : 1) * sizeof(uint32_t));
        if (!*ordre) return MostraMissatgeErrorId(264), false;
        for (uint32_t e = 0; e < r->ncamps; e++) (*ordre)[e] = (uint32_t)cami_de[e];
    }
    return true;
}

// The identifying fields of the main table, found again by name in the result.
struct IdentificadorsTaula {
    std::string grafic, entitat, relacional;
};

// The REL of the written result, and the descriptor pointed at the result's file and identifying fields.
// The relation type of the result comes back in `relacio`. False after a message.
bool EscriuRELTaulaUnica(TaulaUnica &u, const BD_TAULA *bd, const BDXP *principal, const std::string &sortida,
                         const IdentificadorsTaula &id, bool amb_tipus, uint8_t *relacio)
{
    BDXP *r = u.r;
    const uint32_t n_registres = LlegeixNRegistresDBF(sortida.c_str());
    const std::string rel = sortida.substr(0, sortida.rfind('.')) + ".rel";
    bool be = EscriuCadenaINI("VERSIO", "Vers", "5", rel.c_str()) &&
              EscriuCadenaINI("VERSIO", "SubVers", "0", rel.c_str()) && EscriuVersioMetadades(rel.c_str()) &&
              EscriuCadenaINI("TAULA_PRINCIPAL", "NomFitxer", sortida.c_str(), rel.c_str()) &&
              EscriuCadenaINI("TAULA_PRINCIPAL", "TaulaPrincipal", principal->NomFitxer, rel.c_str()) &&
              (id.grafic.empty() || CercaNom(r, id.grafic) >= r->ncamps ||
               EscriuCadenaINI("TAULA_PRINCIPAL", "IdGrafic", id.grafic.c_str(), rel.c_str())) &&
              (id.entitat.empty() || CercaNom(r, id.entitat) >= r->ncamps ||
               EscriuCadenaINI("TAULA_PRINCIPAL", "IdEntitat", id.entitat.c_str(), rel.c_str()));
    CopiaCadenaAcotada(r->NomFitxer, sortida.c_str(), sizeof r->NomFitxer);
    r->EsTaulaTemporal = 0;
    r->nRegistres = n_registres;
    if (be && (u.op & TAULA_UNICA_DOCUMENTA))
        for (uint32_t e = 0; e < r->ncamps && be; e++)
            be = EscriuCampAREL(FormataText("%s:%s", "TAULA_PRINCIPAL", r->Camp[e].NomCamp).c_str(), &r->Camp[e], nullptr,
                                rel.c_str(), nullptr, ESCRIU_REL_JA_COMPROVAT) != 0;
    struct Trobat {
        const std::string &nom;
        const char *text;
    } trobats[] = {{id.grafic, "CampIdGrafic"}, {id.entitat, "IdEntitat"}, {id.relacional, "CampRelacional"}};
    uint32_t index[3];
    for (int k = 0; k < 3; k++) {
        index[k] = trobats[k].nom.empty() ? r->ncamps : CercaNom(r, trobats[k].nom);
        if (!trobats[k].nom.empty() && index[k] >= r->ncamps && !u.amb_camins)
            MostraMissatgeError(
                FormataText("%s not detected in the resulting single table. Please contact technical support", trobats[k].text)
                    .c_str());
    }
    r->IdGrafic = index[0] < r->ncamps ? index[0] : 0;
    r->IdEntitat = id.entitat.empty() ? -1 : (int32_t)(index[1] < r->ncamps ? index[1] : 0);
    r->CampRelacional = index[2] < r->ncamps ? index[2] : 0;
    *relacio = n_registres == principal->nRegistres ? bd->TipusRelacio : RelacioMultiplicada(bd->TipusRelacio);
    if (be && amb_tipus && DonaNomTipusRelacio(*relacio))
        be = EscriuCadenaINI("TAULA_PRINCIPAL", "TipusRelacio", DonaNomTipusRelacio(*relacio), rel.c_str()) != 0;
    if (be) be = DesaIOblidaREL(rel.c_str());
    else MostraMissatgeErrorId(40, rel.c_str());
    return be;
}

} // namespace

int FesTaulaUnica(BD_TAULA *bd, const AccesACampBD4 *acces, uint32_t n_acces, uint32_t **ordre, BD_TAULA *bd_sortida,
                  const char *cami_sortida, LLISTA_REGISTRES *llista, uint8_t *opcions, HWND progres, int id_progres)
{
    HCURSOR abans = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    uint8_t buit = 0;
    TaulaUnica u(opcions ? *opcions : buit);
    u.progres = progres;
    u.id_progres = id_progres;
    uint8_t &op = u.op;
    if (ordre) *ordre = nullptr;
    const BDXP *principal = bd ? DonaBDXPDeBD(bd) : nullptr;
    if (!principal || bd->TipusBD != BD_DBF) {
        MostraMissatgeErrorId(9074);
        return RestauraCursor(1, abans);
    }
    // The field limit.
    if (DonaNCampsArbreBD(bd) > u.limit) {
        op |= TAULA_UNICA_TRUNCADA;
        MostraMissatgeErrorId(9322);
        op &= (uint8_t)~TAULA_UNICA_TOTS_ELS_CAMPS;
    } else {
        op &= (uint8_t)~TAULA_UNICA_TRUNCADA;
    }
    // The copy of the main table's descriptor that grows into the result.
    BDXP *r = u.r = (BDXP *)calloc(1, sizeof(BDXP));
    if (!r) {
        MostraMissatgeErrorId(264);
        return RestauraCursor(1, abans);
    }
    if (CopiaBDXP(r, principal) != 0) {
        AlliberaBDXP(r);
        return RestauraCursor(1, abans);
    }
    auto Acaba = [&]() {
        u.Progres(100);
        return RestauraCursor(0, abans);
    };
    auto Falla = [&]() {
        AlliberaBDXP(u.r);
        return RestauraCursor(1, abans);
    };
    const IdentificadorsTaula id{NomCamp(r, r->IdGrafic), r->IdEntitat >= 0 ? NomCamp(r, (uint32_t)r->IdEntitat) : "",
                                 NomCamp(r, r->CampRelacional)};
    // The caller's paths; every field of the linked tables is kept until the unreached ones go.
    u.camins = OrdenaCamins(acces, n_acces);
    u.amb_camins = acces && n_acces;
    if (u.amb_camins) op |= TAULA_UNICA_TOTS_ELS_CAMPS;
    if (progres) {
        u.passos = ComptaPassos(bd, u);
        u.Progres(0);
    }
    // The record map.
    u.llista = llista;
    if (llista && !(op & TAULA_UNICA_SELECCIO)) {
        BuidaLlistaRegistres(llista);
        llista->n = principal->nRegistres;
        if ((principal->nRegistres == 0 && (op & TAULA_UNICA_MANTE_BUIDA)) || !InicialitzaLlistaRegistres(llista))
            u.llista = nullptr;
    }
    // Fields with linked tables are joined with them, the last table first.
    u.actual = principal->NomFitxer;
    for (uint32_t i = 0; i < r->ncamps;) {
        const CAMP_BDXP *c = &r->Camp[i];
        if (c->visible != CAMP_AMB_TAULES_ASSOCIADES || c->NTaulesAssociades == 0) {
            i++;
            continue;
        }
        const PasUnio pas = UneixDarreraTaula(u, i);
        if (pas == PasUnio::error) return Falla();
        if (pas == PasUnio::seguent_camp) i++;
    }
    // The output file.
    std::string sortida;
    bool escrit = false;
    if (cami_sortida && cami_sortida[0]) {
        sortida = cami_sortida;
    } else if (u.joins || (op & TAULA_UNICA_SELECCIO) || u.amb_camins) {
        char base[MAX_PATH];
        TreuExtensio(base, sizeof base, DonaNomFitxer(principal->NomFitxer));
        char *t = DonaNomFitxerTemporal((std::string("JOIN") + base).c_str(), ".dbf");
        if (!t) return Falla();
        sortida = t;
        free(t);
    }
    if (!sortida.empty()) {
        if (!CopiaAlCostat(u.actual.c_str(), sortida.c_str(), u.joins ? r : nullptr)) {
            MostraMissatgeErrorId(51, sortida.c_str());
            if (u.temporal) EsborraFitxer(u.actual.c_str());
            return Falla();
        }
        if (u.temporal) EsborraFitxer(u.actual.c_str());
        escrit = true;
        if (!u.joins && u.llista && (op & TAULA_UNICA_SELECCIO) &&
            !AplicaSeleccio(sortida.c_str(), u.llista, principal->nRegistres))
            return Falla();
    }
    if (escrit && u.amb_camins && !DeixaCampsAbastats(u, sortida, ordre)) return Falla();
    if (escrit) {
        uint8_t relacio;
        if (!EscriuRELTaulaUnica(u, bd, principal, sortida, id, !bd_sortida, &relacio)) return Falla();
        if (bd_sortida) {
            EstableixModeAccesBDXP(r);
            InicialitzaBD(bd_sortida, BD_DBF, r, relacio);
            bd_sortida->flags |= BD_TAULA_UNICA_AMB_ORIGEN;
            return Acaba();
        }
    } else if (bd_sortida) {
        InicialitzaBD(bd_sortida, BD_DBF, r, bd->TipusRelacio);
        return Acaba();
    }
    AlliberaBDXP(r);
    return Acaba();
}
