// The main table of a file of a map series: its own level's, with the geometric units re-derived when the
// reference system came from a superior level, and, for a Layer-sheet, the field descriptions that its
// Series documents once for all its sheets.
#include <cstdlib>
#include <cstring>
#include <string>

#include "dbf/CapcaDBF.h"
#include "rel/odbc_dbf.h"
#include "general/cadenes.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "metadata/mdjerarq.h"
#include "metadata/mdjerarq_nivells.h"
#include "rel/geotopo.h"

namespace {

#define MIDA_NOM_CAMP_COMPARAT 129

bool EsTaulaDBFMD(const BD_TAULA &t) { return t.TipusBD == BD_DBF && t.descriptor; }

// The report of a Series field that the Layer-sheet's table lacks.
void InformaCampAbsentMD(const CAMP_BDXP &c)
{
    std::string camp = EsCadenaBuida(c.DescripcioCamp[0]) ? std::string(c.NomCamp)
                                                           : FormataText("%s (%s)", c.DescripcioCamp[0], c.NomCamp);
    std::string text = FormataMissatge(1722, camp.c_str());
    // The two texts share the lookup's result slot: the inner one is copied first.
    std::string que = stb(0, 1725, IDIOMA_ACTUAL);
    std::string correccio = FormataMissatge(1723, que.c_str());
    MostraMissatgeError((text + " " + correccio).c_str());
}

// The Series field's values into the Layer-sheet's field. 1 after a failed copy.
int HeretaCampMD(CAMP_BDXP &d, const CAMP_BDXP &s, const CAMP_BDXP *propi)
{
    d.NivellJerarquic = 2;
    memcpy(d.DescripcioCamp, s.DescripcioCamp, sizeof d.DescripcioCamp);
    free(d.DefinicioURL);
    d.DefinicioURL = nullptr;
    if (s.DefinicioURL && !(d.DefinicioURL = strdup(s.DefinicioURL))) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    d.TractamentVariable = s.TractamentVariable;
    // A geometric field keeps the units of its own role.
    if (!d.TipusCampGeoTopo) memcpy(d.unitats, s.unitats, sizeof d.unitats);
    d.MostrarUnitats = s.MostrarUnitats;
    d.AmpleDesitjat = s.AmpleDesitjat;
    d.AmpleDesitjatOriginal = s.AmpleDesitjatOriginal;
    d.EsHipervincle = s.EsHipervincle;
    d.EsContingutIncrustat = s.EsContingutIncrustat;
    d.EsExpressio = s.EsExpressio;
    auto enllac = [](uint8_t v) { return v == 2 || v == 3; };
    if (!enllac(d.visible) && !enllac(s.visible)) d.visible = s.visible;
    AlliberaText4Llengues(&d.separador);
    if (CopiaText4Llengues(&d.separador, &s.separador)) return 1;
    d.simbolitzable = s.simbolitzable;

    PARAMETRES_QUALITAT q{};
    uint8_t nivell = 2, propi_nivell = 0;
    if (CopiaMesuresQualitat(&q, &s.qualitat, &nivell) || (propi && CopiaMesuresQualitat(&q, &propi->qualitat, &propi_nivell))) {
        AlliberaQualitat(&q);
        return 1;
    }
    AlliberaQualitat(&d.qualitat);
    d.qualitat = q;

    if (s.NTaulesAssociades && s.TaulesAssociades) {
        if (!d.NTaulesAssociades && d.TaulesAssociades) {
            free(d.TaulesAssociades);
            d.TaulesAssociades = nullptr;
        }
        uint32_t n_propies = d.TaulesAssociades ? d.NTaulesAssociades : 0;
        BD_TAULA *t = (BD_TAULA *)calloc(s.NTaulesAssociades + n_propies, sizeof(BD_TAULA));
        if (!t) {
            MostraMissatgeErrorId(264);
            return 1;
        }
        // The Series' tables first, the field's own ones behind.
        if (n_propies) memcpy(t + s.NTaulesAssociades, d.TaulesAssociades, n_propies * sizeof(BD_TAULA));
        free(d.TaulesAssociades);
        d.TaulesAssociades = t;
        d.NTaulesAssociades = s.NTaulesAssociades + n_propies;
        for (uint32_t k = 0; k < s.NTaulesAssociades; k++) {
            if (CopiaBD(&t[k], &s.TaulesAssociades[k])) return 1;
            MarcaNivellTaulaHeretada(&t[k], 2, 1);
        }
    }
    if (enllac(s.visible)) d.visible = s.visible;
    return 0;
}

} // namespace

void UnitatsCampsGeometricsMD(BDXP *bd, const char *unitats_capa, int amb_ellipsoidals)
{
    for (uint32_t i = 0; i < bd->ncamps; i++) {
        CAMP_BDXP &c = bd->Camp[i];
        char unitats[MIDA_UNITATS_CAMP];
        // Attribute fields and unknown roles keep their units.
        if (c.TipusCampGeoTopo &&
            !DonaUnitatsCampGeometric(c.TipusCampGeoTopo, unitats_capa, unitats, sizeof unitats, amb_ellipsoidals))
            CopiaCadenaAcotada(c.unitats, unitats, sizeof c.unitats);
    }
}

int MarcaNivellTaulaHeretada(BD_TAULA *t, uint8_t nivell, int recursiu)
{
    if (!t) return 1;
    t->NivellJerarquic = nivell;
    uint32_t n = t->descriptor ? DonaNCampsBD(t) : 0;
    for (uint32_t i = 0; i < n; i++) {
        if (uint8_t *m = DonaNivellJerarquicCampBD(t, i)) *m = 2;
        if (!recursiu) continue;
        uint32_t na = DonaNTaulesAssociadesCampBD(t, i);
        for (uint32_t k = 0; k < na; k++) MarcaNivellTaulaHeretada(DonaTaulaAssociadaCampBD(t, i, k), nivell, 1);
    }
    return 0;
}

int HeretaTaulaPrincipal(METADADES_CAPA *md, const METADADES_CAPA *propi)
{
    // The record already holds a copy of the own level's table.
    BD_TAULA &t = md->taula;
    bool capa = EsCapaFullMD(md);
    if ((capa || md->hierarchyLevelName == NIVELL_SERIE) && md->SRH.MarcaDefinicio &&
        strcmp(md->SRH.unitats, propi->SRH.unitats) && EsTaulaDBFMD(t)) {
        UnitatsCampsGeometricsMD((BDXP *)t.descriptor, md->SRH.unitats, 1);
    }
    const METADADES_CAPA *serie = SlotOmpletMD(md, COMPONENT_SERIE);
    if (!capa || !serie || !EsTaulaDBFMD(serie->taula) || !EsTaulaDBFMD(t) ||
        (md->VisioGeneral.objects == 'N' && serie->VisioGeneral.objects == 'A'))
        return 0;
    BDXP *bd = (BDXP *)t.descriptor;
    const BDXP *bs = (const BDXP *)serie->taula.descriptor;
    const BDXP *bp = EsTaulaDBFMD(propi->taula) ? (const BDXP *)propi->taula.descriptor : nullptr;
    for (uint32_t j = 0; j < bs->ncamps; j++) {
        const CAMP_BDXP &s = bs->Camp[j];
        uint32_t i = 0;
        while (i < bd->ncamps && _strnicmp(bd->Camp[i].NomCamp, s.NomCamp, MIDA_NOM_CAMP_COMPARAT)) i++;
        if (i == bd->ncamps) {
            InformaCampAbsentMD(s);
            continue;
        }
        if (HeretaCampMD(bd->Camp[i], s, bp && i < bp->ncamps ? &bp->Camp[i] : nullptr)) return 1;
    }
    return 0;
}
