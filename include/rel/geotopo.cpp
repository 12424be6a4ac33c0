// Geometry and topology field roles (module "L_REL_qx").
#include "rel/geotopo.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "general/LecQXPar.h"
#include "general/missatge.h"
#include "rel/odbc_dbf.h"
#include "general/ini.h"
#include "general/textcomu.h"
#include "rel/metadades_capa.h"
#include "dbf/relcomu.h"
#include "rel/taulesassoc.h"
#include "general/unitats.h"

using namespace relcomu;

// Keeps the table of geometry and topology roles that a field can play, and gives the fields of a
// DBF table their role, treatment and units from a REL. The layer's letter (T, N, A or P) drives
// the reading: it decides which roles fall back to a standard field name when the REL names none,
// and which roles are accepted at all. Codes do not follow the positions (17 stands at index 3),
// so a role is found by searching for its code. Index 0 must stay role 1, which has no REL key and
// is handled apart from the rest.
const ROL_GEOTOPO TaulaRolsGeoTopo[N_ROLS_GEOTOPO] = {
    {1, nullptr, "ID_GRAFIC", 2, UNITATS_ROL_CAP, 0},
    {2, "NomCampCoordX", "MAPX", 3, UNITATS_ROL_LONGITUD, 0},
    {3, "NomCampCoordY", "MAPY", 3, UNITATS_ROL_LONGITUD, 0},
    {17, "NomCampCoordZ", "MAPZ", 3, UNITATS_ROL_LONGITUD, 0},
    {4, "NomCampNVertexs", "N_VERTEXS", 3, UNITATS_ROL_CAP, 0},
    {5, "NomCampLongitudArc", "LONG_ARC", 3, UNITATS_ROL_LONGITUD, 1},
    {6, "NomCampLongitudArcEllipsoidal", "LONG_ARCE", 3, UNITATS_ROL_LONGITUD, 1},
    {7, "NomCampNodeIni", "NODE_INI", 2, UNITATS_ROL_CAP, 0},
    {8, "NomCampNodeFi", "NODE_FI", 2, UNITATS_ROL_CAP, 0},
    {9, "NomCampArcsANode", "ARCS_A_NOD", 3, UNITATS_ROL_CAP, 0},
    {10, "NomCampTipusNode", "TIPUS_NODE", 1, UNITATS_ROL_CAP, 0},
    {11, "NomCampPerimetre", "PERIMETRE", 3, UNITATS_ROL_LONGITUD, 1},
    {12, "NomCampPerimetreEllipsoidal", "PERIMETREE", 3, UNITATS_ROL_LONGITUD, 1},
    {13, "NomCampArea", "AREA", 3, UNITATS_ROL_AREA, 1},
    {14, "NomCampAreaEllipsoidal", "AREAE", 3, UNITATS_ROL_AREA, 1},
    {15, "NomCampNArcs", "N_ARCS", 3, UNITATS_ROL_CAP, 0},
    {16, "NomCampNPoligons", "N_POLIG", 3, UNITATS_ROL_CAP, 0},
    {18, "NomCampPerimetre3D", "PERIM_3D", 3, UNITATS_ROL_LONGITUD, 1},
    {19, "NomCampArea3D", "AREA_3D", 3, UNITATS_ROL_AREA, 1},
    {20, "NomCampPendent", "PENDENT", 3, UNITATS_ROL_CAP, 1},
    {21, "NomCampOrientacio", "ORIENTACIO", 3, UNITATS_ROL_CAP, 1},
};

namespace {

// These roles get units only when the caller of DonaUnitatsCampGeometric asks for them.
bool EsEllipsoidal(int codi) { return codi == 6 || codi == 12 || codi == 14; }

// The list must end in 0, so 0 can never serve as a role code.
bool EnLlista(const int *llista, int codi)
{
    for (; *llista; llista++)
        if (*llista == codi) return true;
    return false;
}

// Each default role must also be accepted by EsRolGeoTopoPermes for the same letter; otherwise a
// field with the standard name would raise the error message of the reading.
const int kPerDefecteT[] = {2, 3, 17, 0};
const int kPerDefecteN[] = {17, 9, 10, 0};
const int kPerDefecteA[] = {17, 4, 5, 6, 7, 8, 0};
const int kPerDefecteP[] = {2, 3, 17, 4, 11, 12, 13, 14, 15, 16, 18, 19, 20, 21, 0};
const int kPermesT[] = {1, 2, 3, 17, 0};
const int kPermesN[] = {1, 9, 10, 17, 0};
const int kPermesA[] = {1, 4, 5, 6, 7, 8, 17, 0};

} // namespace

int DonaIndexRolGeoTopo(int codi)
{
    for (int i = 0; i < N_ROLS_GEOTOPO; i++)
        if (TaulaRolsGeoTopo[i].codi == codi) return i;
    return -1;
}

int EsRolGeoTopoPerDefecte(char lletra, int codi)
{
    switch (toupper((unsigned char)lletra)) {
    case 'T': return EnLlista(kPerDefecteT, codi);
    case 'N': return EnLlista(kPerDefecteN, codi);
    case 'A': return EnLlista(kPerDefecteA, codi);
    case 'P': return EnLlista(kPerDefecteP, codi);
    default: return 0;
    }
}

// For P the rule is a range: codes 5 to 10 are refused, so 4 and 11 pass. An unknown letter
// accepts every role, though it has no defaults, so only fields named in the REL count.
int EsRolGeoTopoPermes(char lletra, int codi)
{
    if (codi == 1) return 1;
    switch (toupper((unsigned char)lletra)) {
    case 'T': return EnLlista(kPermesT, codi);
    case 'N': return EnLlista(kPermesN, codi);
    case 'A': return EnLlista(kPermesA, codi);
    case 'P': return codi < 5 || codi > 10;
    default: return 1;
    }
}

// The text lives in a static string: the pointer holds only until the next call that finds a known
// letter.
const char *DonaTextTipusCapaGeoTopo(char lletra)
{
    static std::string text;
    int id = 0;
    switch (toupper((unsigned char)lletra)) {
    case 'T': id = 1159; break;
    case 'N': id = 1161; break;
    case 'A': id = 1158; break;
    case 'P': id = 1127; break;
    default: return "";
    }
    text = Text(id);
    return text.c_str();
}

// Returns 1 for an unknown code or a missing buffer. A 0 does not mean that the buffer was
// written: it is left as it was for an ellipsoidal role not asked for, and for a length or area
// when no units are known. A role without units writes an empty text.
int DonaUnitatsCampGeometric(int codi, const char *unitats_capa, char *sortida, size_t mida, int amb_ellipsoidals)
{
    int i = DonaIndexRolGeoTopo(codi);
    if (i < 0) return 1;
    if (!amb_ellipsoidals && EsEllipsoidal(codi)) return 0;
    if (!sortida || mida == 0) return 1;
    std::string unitats;
    // Only a null falls back to the application's reference units; an empty text from the caller
    // stays empty. Pixels are not taken as a unit.
    if (unitats_capa) unitats = unitats_capa;
    else if (_stricmp(ParametresAplicacio.RefUnits, "pixels") != 0) unitats = ParametresAplicacio.RefUnits;
    const ROL_GEOTOPO &r = TaulaRolsGeoTopo[i];
    std::string r_text;
    if (r.unitats == UNITATS_ROL_CAP) {
        r_text = "";
    } else if (unitats.empty()) {
        return 0;
    } else if (r.unitats == UNITATS_ROL_LONGITUD) {
        r_text = unitats;
    } else {
        char area[80];
        // Byte B2 is the superscript two in Latin-1, so role 13 with "deg" gives "deg²".
        if (_stricmp(unitats.c_str(), "deg") == 0) r_text = unitats + "\xB2";
        else if (DonaUnitatSuperficie(area, unitats.c_str(), sizeof area)) r_text = area;
        else if (SonUnitatsEquivalents(unitats.c_str(), "?") || SonUnitatsEquivalents(unitats.c_str(), ""))
            r_text = unitats;
        else r_text = unitats + "\xB2";
    }
    snprintf(sortida, mida, "%s", r_text.c_str());
    return 0;
}

void LlegeixCampsGeoTopoDeREL(BDXP *taula, int tipus_taula, const char *rel, const METADADES_CAPA *metadades,
                              const char *unitats_capa)
{
    if (!taula) return;
    if (tipus_taula != BD_DBF) {
        MostraNoDisponibleEncara("LlegeixCampsGeoTopoDeREL");
        return;
    }
    // An IdGrafic not below ncamps means that no field holds the graphic identifier.
    if (taula->IdGrafic < taula->ncamps) {
        CAMP_BDXP *c = &taula->Camp[taula->IdGrafic];
        c->TipusCampGeoTopo = 1;
        c->TractamentVariable = TaulaRolsGeoTopo[0].tractament;
        DonaUnitatsCampGeometric(1, unitats_capa, c->unitats, sizeof c->unitats, 0);
        c->MostrarUnitats = 0;
    }
    // The metadata decide the letter when given; otherwise it is the last character of the REL's
    // name without extension, so a name ending in "T.rel" gives T. If it stays 0, no role has a
    // default and all are permitted.
    char lletra = 0;
    if (metadades) {
        lletra = metadades->VisioGeneral.objects;
    } else if (rel && _stricmp(Extensio(rel).c_str(), "rel") == 0) {
        std::string arrel = SenseExtensio(rel);
        if (!arrel.empty()) lletra = arrel.back();
    } else {
        ErrorIntern(4471, "L_REL_qx");
    }
    lletra = char(toupper((unsigned char)lletra));
    // Starts at 1 because role 1 was assigned above through IdGrafic.
    for (int r = 1; r < N_ROLS_GEOTOPO; r++) {
        const ROL_GEOTOPO &rol = TaulaRolsGeoTopo[r];
        const char *per_defecte = EsRolGeoTopoPerDefecte(lletra, rol.codi) ? rol.camp_estandard : "";
        std::string nom = ValorRetallat(rel, SECCIO_GEOMETRIA_I_TOPOLOGIA, rol.clau, per_defecte);
        if (nom.empty()) continue;
        int32_t i = CercaIndexCamp(taula, -1, nom.c_str());
        if (i < 0 || uint32_t(i) >= taula->ncamps) continue;
        // Checked after the field is found, so a refused role is reported only when its field
        // exists in the table.
        if (!EsRolGeoTopoPermes(lletra, rol.codi)) {
            MostraMissatgeErrorId(9343, rol.camp_estandard, DonaTextTipusCapaGeoTopo(lletra));
            continue;
        }
        // A description that refuses the role ends the reading of roles.
        if (!EstableixTipusGeoTopoCamp(taula, i, rol.codi, BD_DBF)) break;
        CAMP_BDXP *c = &taula->Camp[i];
        c->TractamentVariable = rol.tractament;
        // With the last argument at 0, ellipsoidal roles keep the units the field already had.
        DonaUnitatsCampGeometric(rol.codi, unitats_capa, c->unitats, sizeof c->unitats, 0);
        if (EsTextBlanc(c->unitats)) c->MostrarUnitats = rol.mostrar_unitats;
    }
}
