// Small level-2 operations: the creation date, the identifiers of the extent, the parties the writer
// counts as the record's own, the keys of one constraint section, the last period of a list and the
// release of a presentation-file entry.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <windows.h>

#include "general/cadenes.h"
#include "general/datahora.h"
#include "general/ini.h"
#include "general/initip.h"
#include "general/missatge.h"
#include "metadata/Fmetadata.h"
#include "rel/codisiso.h"
#include "metadata/md_niv2_comu.h"
#include "metadata/md_niv2_seccions.h"
#include "metadata/metadades.h"
#include "metadata/metadata_agregacio.h"
#include "rel/nomrel.h"

namespace {

const char *const kOverviewE = "OVERVIEW";
const char *const kExtentE = "EXTENT";
#define ROL_AUTOR_E 4
#define NIVELL_NOM_FULL_E 6
#define CLASSE_SERIE_E 3

// Deletes every key base<suffix><number> of the section, whatever numbers are missing between them: a
// key past a gap would otherwise outlive the list it belonged to.
void EsborraNumeradesE(const char *rel, const char *seccio, const char *base, const char *sufix)
{
    uint32_t n = 0;
    char **claus = DonaLlistaClausINI(rel, seccio, &n);
    std::string prefix = std::string(base) + sufix;
    for (uint32_t i = 0; claus && i < n; i++) {
        const char *c = claus[i];
        if (_strnicmp(c, prefix.c_str(), prefix.size())) continue;
        const char *x = c + prefix.size();
        if (!*x || strspn(x, "0123456789") != strlen(x)) continue;
        EscriuCadenaINI(seccio, c, nullptr, rel);
    }
    AlliberaLlistaClausINI(claus);
}

} // namespace

int LlegeixDataCreacio(const char *rel, METADADES_CAPA *md)
{
    PERIODE &p = md->VisioGeneral.CreationDate;
    char v[512];
    LlegeixCadenaINI(kOverviewE, "CreationDate", SENTINELLA_CLAU_ABSENT, v, sizeof v, rel);
    if (!strcmp(v, SENTINELLA_CLAU_ABSENT)) {
        IniciaPeriode(&p);
        return 0;
    }
    int32_t n = 0;
    PERIODE *r = Cadena_a_LlistaPeriodes(&n, 1, &p, v, kOverviewE, "CreationDate", rel, nullptr, 1);
    p.marca = 0;
    return r ? 0 : NIVELL2_VALOR_ERRONI;
}

int EscriuDataCreacio(const char *rel, METADADES_CAPA *md, int flags)
{
    PERIODE &p = md->VisioGeneral.CreationDate;
    if (!(flags & NIVELL2_DATA_CREACIO_TAL_QUAL)) {
        IniciaPeriode(&p);
        char copia[MAX_PATH];
        CopiaCadenaAcotada(copia, rel, sizeof copia);
        NOM_FITXER_REL *llista = nullptr;
        uint32_t n = 0;
        NOM_FITXER_REL *noms = LlistaFitxersDadesDeREL(copia, nullptr, &llista, &n, 0);
        if (noms && n) DonaPeriodeDatesFitxers(&p, (int32_t)n, (const char *)noms, 0);
        free(noms);
    }
    if (p.inici.any == 0 && p.fi.any == 0) {
        EscriuCadenaINI(kOverviewE, "CreationDate", nullptr, rel);
        return 0;
    }
    char *text = nullptr;
    if (LlistaPeriodes_a_Cadena(&text, 1, &p, 1)) {
        free(text);
        MostraMissatgeErrorId(264);
        return 1;
    }
    int r = 0;
    if (!text || !text[0])
        EscriuCadenaINI(kOverviewE, "CreationDate", nullptr, rel);
    else if (!EscriuCadenaINI(kOverviewE, "CreationDate", text, rel)) {
        MostraMissatgeErrorId(40, rel);
        r = 1;
    }
    free(text);
    return r;
}

int LlegeixIdentificadorsExtent(const char *rel, METADADES_CAPA *md, int flags)
{
    DESCRIPCIO_ESPACIAL &d = md->DescEspacial;
    for (int i = 0; i < N_IDIOMES_MD; i++)
        if (SlotUsatN2(md, i))
            LlegeixCadenaINI(kExtentE, (std::string("GeographicIdentifierCode") + DonaSufixIdioma(md, i, flags)).c_str(), "",
                             d.geographicIdentifier[i], sizeof d.geographicIdentifier[i], rel);
    d.MarcaGeographicIdentifier = 0;
    // A Sheet without identifiers takes the names of its polygons in its Cut; they are the Cut's, not written.
    bool buits = true;
    for (int i = 0; i < N_IDIOMES_MD; i++) buits = buits && EsCadenaBuida(d.geographicIdentifier[i]);
    if (buits && md->hierarchyLevel == MD_SCOPE_SERIES && md->hierarchyLevelName == NIVELL_FULL)
        DonaInfoTallAgregat(md->identificacio.nAggregationInfo, md->identificacio.AggregationInfo, INFO_TALL_NOMS,
                            d.geographicIdentifier[0], &d.MarcaGeographicIdentifier);
    for (int i = 0; i < N_IDIOMES_MD; i++)
        if (SlotUsatN2(md, i) &&
            LlegeixTextSlotN2(rel, kExtentE, std::string("description") + DonaSufixIdioma(md, i, flags), &d.DescripcioExtensio, i) < 0)
            return NIVELL2_SENSE_MEMORIA;
    LlegeixCadenaINI(kExtentE, "CentreEscenaNominal", "", d.CentreEscenaNominal, sizeof d.CentreEscenaNominal, rel);
    int resultat = 0;
    for (double &x : d.PuntPrincipal) x = NO_DEFINIT_MD;
    if (md->VisioGeneral.objects == 'I' && md->SRH.tipus == SRH_CARTOGRAFIC &&
        HiHaClauINI(kExtentE, "CartographicPrincipalPointOfSymmetry", rel)) {
        if (LlegeixParellDoublesINI(rel, kExtentE, "CartographicPrincipalPointOfSymmetry", NO_DEFINIT_MD, &d.PuntPrincipal[0],
                                    &d.PuntPrincipal[1], &d.PuntPrincipal[2]))
            resultat |= NIVELL2_VALOR_ERRONI;
    }
    // The global envelope is the own one, with the bounds that the writer put apart for a raster whose
    // bands reach further (the union of the bands' envelopes is the metadata model's, built with them).
    d.EnvGlobal = d.env;
    if (md->VisioGeneral.objects == 'I') {
        double *limits[4] = {&d.EnvGlobal.MinX, &d.EnvGlobal.MaxX, &d.EnvGlobal.MinY, &d.EnvGlobal.MaxY};
        const char *claus[4] = {"MinXGlobal", "MaxXGlobal", "MinYGlobal", "MaxYGlobal"};
        for (int i = 0; i < 4; i++)
            if (HiHaClauINI(kExtentE, claus[i], rel)) *limits[i] = LlegeixDoubleINI(rel, kExtentE, claus[i], *limits[i], 17);
    }
    return resultat;
}

uint32_t ComptaOrganismesPropis(const METADADES_CAPA *md)
{
    const VISIO_GENERAL &vg = md->VisioGeneral;
    uint32_t n = 0;
    bool autor_bd = false;
    for (uint32_t i = 0; vg.Organismes && i < vg.nOrganismes; i++) {
        const DADES_ORGANISME &o = vg.Organismes[i];
        if (o.NivellHerencia) continue;
        if (o.role == ROL_AUTOR_E && o.DeBDDocumental) {
            if (autor_bd) continue;
            autor_bd = true;
        }
        n++;
    }
    return n;
}

void EsborraClausRestriccions(const char *rel, uint32_t n)
{
    std::string s = "OVERVIEW:CONSTRAINTS" + std::to_string(n);
    const char *S = s.c_str();
    for (const char *sufix : {"", "_cat", "_spa", "_eng", "_alt"})
        EscriuCadenaINI(S, (std::string("useLimitation") + sufix).c_str(), nullptr, rel);
    // The numbered keys without a suffix are the writer's slot-0 form: they go with the rest.
    for (const char *sufix : {"", "_cat", "_spa", "_eng", "_alt"}) EsborraNumeradesE(rel, S, "useLimitation", sufix);
    EscriuCadenaINI(S, "tipusConstraints", nullptr, rel);
    EscriuCadenaINI(S, "useConstraints", nullptr, rel);
    EscriuCadenaINI(S, "accessConstraints", nullptr, rel);
    for (const char *sufix : {"", "_cat", "_spa", "_eng", "_alt"}) EsborraNumeradesE(rel, S, "otherConstraints", sufix);
}

int32_t DonaIndexDarrerPeriode(const PERIODE *p, int32_t n)
{
    if (n <= 0 || !p) return -1;
    int32_t r = 0;
    for (int32_t i = 1; i < n; i++) {
        DATA_HORA b = p[i].inici;
        if (ComparaDataHora(&p[i - 1].inici, &b, 0) == -1) r = i;
    }
    return r;
}

namespace {

// The template first, then the four per-language documents; every pointer is left null.
void AlliberaTextsPresentacio(char *(&fitxers)[N_IDIOMES_MD], char *&plantilla)
{
    if (plantilla) {
        free(plantilla);
        plantilla = nullptr;
    }
    for (char *&f : fitxers) {
        free(f);
        f = nullptr;
    }
}

} // namespace

void AlliberaFitxerPresentacio(CONFIG_HTM *entrada)
{
    if (entrada) AlliberaTextsPresentacio(entrada->Fitxer, entrada->PlantillaHTM);
}

void AlliberaFitxerPresentacio(CONFIG_XML *entrada)
{
    if (entrada) AlliberaTextsPresentacio(entrada->Fitxer, entrada->PlantillaXML);
}
