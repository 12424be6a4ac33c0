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
            char nom[11] = {};
            strncpy(nom, noms->Camp[i].NomCamp, 10);
            if (strlen(noms->Camp[i].NomCamp) <= 10) memcpy(&bytes[32 + 32 * (size_t)i], nom, 11);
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

int FesTaulaUnica(BD_TAULA *bd, const AccesACampBD4 *acces, uint32_t n_acces, uint32_t **ordre, BD_TAULA *bd_sortida,
                  const char *cami_sortida, LLISTA_REGISTRES *llista, uint8_t *opcions, HWND progres, int id_progres)
{
    HCURSOR abans = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    // The progress bar moves and the dialog's own messages are dispatched, so that it stays drawn.
    auto Progres = [&](uint32_t percentatge) {
        if (progres) EnviaMissatgeDlgIProcessaCua(progres, id_progres, PBM_SETPOS, std::min<uint32_t>(percentatge, 100), 0);
    };
    uint8_t buit = 0;
    uint8_t &op = opcions ? *opcions : buit;
    if (ordre) *ordre = nullptr;
    const BDXP *principal = bd ? DonaBDXPDeBD(bd) : nullptr;
    if (!principal || bd->TipusBD != BD_DBF) {
        MostraMissatgeErrorId(9074);
        return RestauraCursor(1, abans);
    }
    // 1. The field limit.
    uint32_t limit = MAX_CAMPS_TAULA_UNICA;
    if (DonaNCampsArbreBD(bd) > limit) {
        op |= TAULA_UNICA_TRUNCADA;
        MostraMissatgeErrorId(9322);
        op &= (uint8_t)~TAULA_UNICA_TOTS_ELS_CAMPS;
    } else {
        op &= (uint8_t)~TAULA_UNICA_TRUNCADA;
    }
    // 2. The copy that grows into the result.
    BDXP *r = (BDXP *)calloc(1, sizeof(BDXP));
    if (!r) {
        MostraMissatgeErrorId(264);
        return RestauraCursor(1, abans);
    }
    if (CopiaBDXP(r, principal) != 0) {
        AlliberaBDXP(r);
        return RestauraCursor(1, abans);
    }
    // 11. Done: the bar at its end.
    auto Acaba = [&]() {
        Progres(100);
        return RestauraCursor(0, abans);
    };
    auto Falla = [&]() {
        AlliberaBDXP(r);
        return RestauraCursor(1, abans);
    };
    const std::string id_grafic = NomCamp(r, r->IdGrafic);
    const std::string id_entitat = r->IdEntitat >= 0 ? NomCamp(r, (uint32_t)r->IdEntitat) : "";
    const std::string relacional = NomCamp(r, r->CampRelacional);
    // 4. The caller's paths, sorted; every field of the linked tables is kept until the unreached ones go.
    std::vector<CamiTaulaUnica> camins;
    for (uint32_t k = 0; acces && k < n_acces; k++) {
        if (!acces[k].n_passos || !acces[k].pas) continue;
        camins.push_back({std::vector<PAS_ACCES_CAMP_BD4>(acces[k].pas, acces[k].pas + acces[k].n_passos), k});
    }
    if (acces && n_acces) op |= TAULA_UNICA_TOTS_ELS_CAMPS;
    std::stable_sort(camins.begin(), camins.end(), [](const CamiTaulaUnica &a, const CamiTaulaUnica &b) {
        AccesACampBD4 x{(uint16_t)a.passos.size(), (PAS_ACCES_CAMP_BD4 *)a.passos.data()};
        AccesACampBD4 y{(uint16_t)b.passos.size(), (PAS_ACCES_CAMP_BD4 *)b.passos.data()};
        return ComparaOrdreAccesACampBD4(&x, &y) < 0;
    });
    const bool amb_camins = acces && n_acces;
    // 5. The steps of the progress: the joins to be made, plus one.
    uint32_t passos = 1;
    if (progres) {
        if (!amb_camins) {
            uint32_t taules = DonaNTaulesArbreBD(bd);
            passos += taules ? taules - 1 : 0;
        } else {
            // A linked table that several paths go through is joined once.
            for (size_t k = 0; k < camins.size(); k++)
                for (size_t e = 0; e + 1 < camins[k].passos.size(); e++) {
                    bool compartit = k > 0 && camins[k - 1].passos.size() > e + 1;
                    for (size_t x = 0; compartit && x <= e; x++)
                        compartit = camins[k - 1].passos[x].camp == camins[k].passos[x].camp &&
                                    camins[k - 1].passos[x].taula == camins[k].passos[x].taula;
                    if (!compartit) passos++;
                }
        }
        Progres(0);
    }
    // 3. The record map.
    if (llista && !(op & TAULA_UNICA_SELECCIO)) {
        BuidaLlistaRegistres(llista);
        llista->n = principal->nRegistres;
        if ((principal->nRegistres == 0 && (op & TAULA_UNICA_MANTE_BUIDA)) || !InicialitzaLlistaRegistres(llista))
            llista = nullptr;
    }
    // 6. Fields of kind 3 are joined with their linked tables, the last one first.
    std::string actual = principal->NomFitxer;
    bool temporal = false, primer = true;
    uint32_t joins = 0;
    for (uint32_t i = 0; i < r->ncamps;) {
        CAMP_BDXP *c = &r->Camp[i];
        if (c->visible != CAMP_AMB_TAULES_ASSOCIADES || c->NTaulesAssociades == 0) {
            i++;
            continue;
        }
        const int16_t t = (int16_t)(c->NTaulesAssociades - 1);
        BD_TAULA *l = &c->TaulesAssociades[t];
        auto Comenca = [&](const CamiTaulaUnica &p) {
            return p.passos.size() > 1 && p.passos[0].camp == i && p.passos[0].taula == t;
        };
        if (amb_camins && std::none_of(camins.begin(), camins.end(), Comenca)) {
            // No path goes through this table: it leaves the field unjoined.
            AlliberaBD(l);
            if (--c->NTaulesAssociades == 0) {
                free(c->TaulesAssociades);
                c->TaulesAssociades = nullptr;
                c->visible = CAMP_AMAGAT;
            }
            continue;
        }
        std::string copia_odbc, origen;
        if (l->TipusBD == BD_ODBC) {
            char font[MAX_PATH * 4] = "";
            if (l->descriptor && DonaTextFontDadesODBC(font, (const BDODBC *)l->descriptor) == 0) origen = font;
            char *nom = DonaNomFitxerTemporal("DBF", ".dbf");
            if (!nom) return Falla();
            copia_odbc = nom;
            free(nom);
            // The relational column is found again by name in the exported table.
            uint32_t rc = DonaCampRelacionalBD(l);
            std::string nom_rc = rc < DonaNCampsBD(l) ? DonaNomCampBD(l, rc, 0) : "";
            if (ConverteixBDODBCaDBF(copia_odbc.c_str(), l) != 0) return Falla();
            BDXP *exportada = DonaBDXPDeBD(l);
            if (exportada) exportada->CampRelacional = nom_rc.empty() ? exportada->ncamps : CercaNom(exportada, nom_rc);
        }
        const BDXP *lb = DonaBDXPDeBD(l);
        uint32_t rf = lb ? DonaCampRelacionalBD(l) : 0;
        bool tots = (op & TAULA_UNICA_TOTS_ELS_CAMPS) != 0;
        uint32_t k2 = lb ? lb->ncamps - (tots || rf >= lb->ncamps ? 0 : 1) : 0;
        if (!lb || rf >= lb->ncamps || (uint64_t)r->ncamps + k2 > limit) {
            if (lb && rf < lb->ncamps) op |= TAULA_UNICA_TRUNCADA;
            if (!copia_odbc.empty()) EsborraFitxer(copia_odbc.c_str());
            i++;
            continue;
        }
        if (origen.empty()) origen = lb->NomFitxer;
        // The placement map: the linked fields follow the joining field.
        uint32_t f1 = r->ncamps;
        std::vector<CORRESPONDENCIA_CAMP> mapa;
        for (uint32_t e = 0; e < f1; e++) mapa.push_back({e, (int32_t)(e <= i ? e : e + k2)});
        uint32_t d = i + 1;
        for (uint32_t j = 0; j < lb->ncamps; j++)
            if (tots || j != rf) mapa.push_back({j, (int32_t)d++});
        char *nou = DonaNomFitxerTemporal("JOIN", ".dbf");
        if (!nou) return Falla();
        std::string resultat = nou;
        free(nou);
        uint8_t parella = EsJoinMultiple(l->TipusRelacio) ? JOIN_TOTES_LES_PARELLES : JOIN_UNA_PARELLA;
        uint8_t restringeix = primer && (op & TAULA_UNICA_SELECCIO) && llista ? 1 : 0;
        if (!JoinFisicDBFIRP(actual.c_str(), lb->NomFitxer, resultat.c_str(), 1, &i, &rf, f1, k2, mapa.data(), parella,
                             op & TAULA_UNICA_MANTE_SENSE_PARELLA ? 1 : 0, 0, restringeix, llista,
                             op & TAULA_UNICA_MANTE_BUIDA ? 1 : 0)) {
            if (!copia_odbc.empty()) EsborraFitxer(copia_odbc.c_str());
            return Falla();
        }
        primer = false;
        joins++;
        Progres((uint32_t)((uint64_t)joins * 100 / passos));
        // The paths that went through this table now start at its fields; those of later fields move.
        for (CamiTaulaUnica &p : camins) {
            if (Comenca(p)) {
                p.passos.erase(p.passos.begin());
                p.passos[0].camp += i + 1;
            } else if (p.passos[0].camp > i) {
                p.passos[0].camp += k2;
            }
        }
        if (temporal) EsborraFitxer(actual.c_str());
        actual = resultat;
        temporal = true;
        // The descriptor follows the file: the linked fields are inserted after the joining field.
        CAMP_BDXP *camps = (CAMP_BDXP *)calloc(f1 + k2, sizeof(CAMP_BDXP));
        if (!camps) {
            MostraMissatgeErrorId(264);
            return Falla();
        }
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
        if (!copiat) return Falla();
        for (uint32_t e = i + 1; e < i + 1 + k2; e++) {
            CAMP_BDXP &n = r->Camp[e];
            if (op & TAULA_UNICA_DOCUMENTA) {
                for (int k = 0; k < N_DESCRIPCIONS_CAMP; k++) {
                    std::string t = std::string(n.DescripcioCamp[k][0] ? n.DescripcioCamp[k] : n.NomCamp) + " (" +
                                    n.tipus + ") (" + origen + ")";
                    CopiaCadenaAcotada(n.DescripcioCamp[k], t.c_str(), sizeof n.DescripcioCamp[k]);
                }
                CopiaCadenaAcotada(n.TaulaOrigen, origen.c_str(), sizeof n.TaulaOrigen);
            }
        }
        // The inserted fields take names of their own: the fields already there keep theirs, so that the
        // identifiers are found again by name.
        for (uint32_t e = i + 1; e < i + 1 + k2; e++) FesNomCampUnic(&r->Camp[e], r, op & TAULA_UNICA_DOCUMENTA ? 1 : 0, 0);
        if (!copia_odbc.empty()) EsborraFitxer(copia_odbc.c_str());
        PosaOffsets(r);
        // The joined table leaves the field.
        c = &r->Camp[i];
        uint8_t visible_rf = lb->Camp[rf].visible;
        AlliberaBD(&c->TaulesAssociades[c->NTaulesAssociades - 1]);
        if (--c->NTaulesAssociades == 0) {
            free(c->TaulesAssociades);
            c->TaulesAssociades = nullptr;
            c->visible = tots ? CAMP_AMAGAT : visible_rf;
        }
    }
    // 7. The output file.
    std::string sortida;
    bool escrit = false;
    if (cami_sortida && cami_sortida[0]) {
        sortida = cami_sortida;
    } else if (joins || (op & TAULA_UNICA_SELECCIO) || amb_camins) {
        char base[MAX_PATH];
        TreuExtensio(base, sizeof base, DonaNomFitxer(principal->NomFitxer));
        char *t = DonaNomFitxerTemporal((std::string("JOIN") + base).c_str(), ".dbf");
        if (!t) return Falla();
        sortida = t;
        free(t);
    }
    if (!sortida.empty()) {
        if (!CopiaAlCostat(actual.c_str(), sortida.c_str(), joins ? r : nullptr)) {
            MostraMissatgeErrorId(51, sortida.c_str());
            if (temporal) EsborraFitxer(actual.c_str());
            return Falla();
        }
        if (temporal) EsborraFitxer(actual.c_str());
        escrit = true;
        if (!joins && llista && (op & TAULA_UNICA_SELECCIO) && !AplicaSeleccio(sortida.c_str(), llista, principal->nRegistres))
            return Falla();
    }
    // 9. With paths, only the fields that they reach stay, in the order of their indexes.
    if (escrit && amb_camins) {
        std::vector<int64_t> cami_de(r->ncamps, -1);
        for (const CamiTaulaUnica &p : camins)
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
            if (!EsborraRangCampsFitxerDBF(sortida.c_str(), inici, fi - 1, 0, 0)) return Falla();
            for (uint32_t e = inici; e < fi; e++) AlliberaCampBDXP(&r->Camp[e]);
            memmove(r->Camp + inici, r->Camp + fi, (r->ncamps - fi) * sizeof(CAMP_BDXP));
            cami_de.erase(cami_de.begin() + inici, cami_de.begin() + fi);
            r->ncamps -= fi - inici;
            fi = inici;
        }
        PosaOffsets(r);
        if (ordre) {
            *ordre = (uint32_t *)malloc((r->ncamps ? r->ncamps : 1) * sizeof(uint32_t));
            if (!*ordre) {
                MostraMissatgeErrorId(264);
                return Falla();
            }
            for (uint32_t e = 0; e < r->ncamps; e++) (*ordre)[e] = (uint32_t)cami_de[e];
        }
    }
    // 8. The REL of the result.
    uint32_t n_registres = principal->nRegistres;
    if (escrit) {
        n_registres = LlegeixNRegistresDBF(sortida.c_str());
        std::string rel = sortida.substr(0, sortida.rfind('.')) + ".rel";
        bool be = EscriuCadenaINI("VERSIO", "Vers", "5", rel.c_str()) &&
                  EscriuCadenaINI("VERSIO", "SubVers", "0", rel.c_str()) && EscriuVersioMetadades(rel.c_str()) &&
                  EscriuCadenaINI("TAULA_PRINCIPAL", "NomFitxer", sortida.c_str(), rel.c_str()) &&
                  EscriuCadenaINI("TAULA_PRINCIPAL", "TaulaPrincipal", principal->NomFitxer, rel.c_str()) &&
                  (id_grafic.empty() || CercaNom(r, id_grafic) >= r->ncamps ||
                   EscriuCadenaINI("TAULA_PRINCIPAL", "IdGrafic", id_grafic.c_str(), rel.c_str())) &&
                  (id_entitat.empty() || CercaNom(r, id_entitat) >= r->ncamps ||
                   EscriuCadenaINI("TAULA_PRINCIPAL", "IdEntitat", id_entitat.c_str(), rel.c_str()));
        CopiaCadenaAcotada(r->NomFitxer, sortida.c_str(), sizeof r->NomFitxer);
        r->EsTaulaTemporal = 0;
        r->nRegistres = n_registres;
        if (be && (op & TAULA_UNICA_DOCUMENTA))
            for (uint32_t e = 0; e < r->ncamps && be; e++)
                be = EscriuCampAREL(FormataText("%s:%s", "TAULA_PRINCIPAL", r->Camp[e].NomCamp).c_str(), &r->Camp[e],
                                    nullptr, rel.c_str(), nullptr, ESCRIU_REL_JA_COMPROVAT) != 0;
        struct Trobat {
            const std::string &nom;
            const char *text;
        } trobats[] = {{id_grafic, "CampIdGrafic"}, {id_entitat, "IdEntitat"}, {relacional, "CampRelacional"}};
        uint32_t index[3];
        for (int k = 0; k < 3; k++) {
            index[k] = trobats[k].nom.empty() ? r->ncamps : CercaNom(r, trobats[k].nom);
            if (!trobats[k].nom.empty() && index[k] >= r->ncamps && !amb_camins)
                MostraMissatgeError(FormataText("%s not detected in the resulting single table. Please contact technical support",
                                                trobats[k].text)
                                        .c_str());
        }
        r->IdGrafic = index[0] < r->ncamps ? index[0] : 0;
        r->IdEntitat = id_entitat.empty() ? -1 : (int32_t)(index[1] < r->ncamps ? index[1] : 0);
        r->CampRelacional = index[2] < r->ncamps ? index[2] : 0;
        uint8_t relacio = n_registres == principal->nRegistres ? bd->TipusRelacio : RelacioMultiplicada(bd->TipusRelacio);
        if (be && !bd_sortida && DonaNomTipusRelacio(relacio))
            be = EscriuCadenaINI("TAULA_PRINCIPAL", "TipusRelacio", DonaNomTipusRelacio(relacio), rel.c_str()) != 0;
        if (be) be = DesaIOblidaREL(rel.c_str());
        else MostraMissatgeErrorId(40, rel.c_str());
        if (!be) return Falla();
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
