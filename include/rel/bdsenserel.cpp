// The table handle of a DBF without REL description (module "L_REL_qx").
#include "rel/bdsenserel.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "general/fitxer.h"
#include "general/memoria.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "rel/geotopo.h"
#include "general/unitats.h"

namespace {

// A field of the new table: the source's bytes with nothing owned shared, its own separators, no REL1
// link and no associated tables. 0 done, 1 out of memory.
int CopiaCampSenseEnllacos(CAMP_BDXP *desti, const CAMP_BDXP *origen)
{
    // The byte copy brings over every plain value; the lines below then replace what must not
    // carry over, and the two owned texts get copies of their own.
    CopiaBytesCampBDXP(desti, origen);
    desti->CampPropietariAssociat = -1;
    // Both states announce associated data that this copy does not have, so the field falls back
    // to plainly visible. CreaBDDeDBFSenseREL therefore has to read the source field, not the
    // copy, to learn that there was an associated file.
    if (desti->visible == CAMP_AMB_TAULES_ASSOCIADES || desti->visible == CAMP_AMB_FITXER_ASSOCIAT)
        desti->visible = CAMP_VISIBLE;
    InicialitzaEstadistics(&desti->estadistics);
    if (CopiaText4Llengues(&desti->separador, &origen->separador)) return 1;
    if (origen->DefinicioURL) {
        desti->DefinicioURL = strdup(origen->DefinicioURL);
        if (!desti->DefinicioURL) return 1;
    }
    return 0;
}

// Needs the field's type already set, because the treatment is derived from it; the unit becomes
// "?" and is not shown.
void CampPerDefecte(CAMP_BDXP *c)
{
    c->TractamentVariable = uint8_t(TractamentVariablePerDefecte(c->tipus));
    strcpy(c->unitats, "?");
    c->MostrarUnitats = 0;
}

// The header bytes of the associated file: version, date, reserved bytes.
void LlegeixCapcaleraAssociat(BDXP *b)
{
    FILE *f = ObreFitxer(b->NomFitxer, "rb");
    uint8_t h[32];
    // A file that cannot be opened or is shorter than 32 bytes is reported but does not stop the
    // work: the table is still built, dated 1 January 1901.
    if (!f || fread(h, 1, sizeof h, f) != sizeof h) {
        if (f) fclose(f);
        b->any = 1901;
        b->mes = 1;
        b->dia = 1;
        std::string t = FormataMissatge(3, b->NomFitxer) + " Date will be set to 01-01-1901.";
        MostraMissatgeError(t.c_str());
        return;
    }
    fclose(f);
    // Bytes 4 to 11 and byte 29 are left out: record count, first record offset, record size and
    // character set were already taken from the REL1 link by CreaTaulaAssociada. The year byte
    // counts from 1900, so 124 gives 2024.
    b->versio = h[0];
    b->any = uint16_t(1900 + h[1]);
    b->mes = h[2];
    b->dia = h[3];
    memcpy(b->reserved_1, h + 12, 2);
    b->transaction_flag = h[14];
    b->encryption_flag = h[15];
    memcpy(b->dbf_on_a_LAN, h + 16, 12);
    b->MDX_flag = h[28];
    memcpy(b->reserved_2, h + 30, 2);
}

// The associated table of a field with an old REL1 associated file. 0 done, 1 out of memory.
int CreaTaulaAssociada(BD_TAULA *t, const CAMP_BDXP *origen, uint32_t posicio)
{
    // The descriptor is attached only after the three allocations succeed. Until then a failure
    // frees b here; afterwards b belongs to the table and is released with it by the caller.
    InicialitzaBD(t, BD_DBF, nullptr, RELACIO_N_1_DICC);
    char nom[16];
    snprintf(nom, sizeof nom, "%u", unsigned(posicio));
    t->alies_join = strdup(nom);
    t->alies = strdup(nom);
    BDXP *b = (BDXP *)calloc(1, sizeof(BDXP));
    if (!t->alies_join || !t->alies || !b) {
        free(b);
        return 1;
    }
    t->descriptor = b;
    if (origen->NomFitxerAssociat) snprintf(b->NomFitxer, sizeof b->NomFitxer, "%s", origen->NomFitxerAssociat);
    b->EstatFitxer = origen->EstatFitxerAssociat;
    static_assert(sizeof b->certificat >= sizeof origen->TextFitxerAssociat, "certificate text fits");
    memcpy(b->certificat, origen->TextFitxerAssociat, sizeof origen->TextFitxerAssociat);
    b->CharSet = origen->CharSetAssociat;
    strcpy(b->ModeLectura, "rb");
    b->nRegistres = origen->NRegistresAssociat;
    b->BytesPerRegistre = origen->BytesPerRegistreAssociat;
    b->OffsetPrimerRegistre = origen->OffsetPrimerRegistreAssociat;
    b->IdEntitat = -1;
    b->CampQueTeFitxerObert = -1;
    b->CampRelacional = origen->CampClauAssociat;
    uint32_t n = origen->SubCamp ? origen->NSubCamps : 0;
    if (n) {
        b->Camp = (CAMP_BDXP *)calloc(n, sizeof(CAMP_BDXP));
        if (!b->Camp) return 1;
        for (uint32_t k = 0; k < n; k++) {
            CAMP_BDXP *c = &b->Camp[k];
            int r = CopiaCampSenseEnllacos(c, &origen->SubCamp[k]);
            // The field is counted before its result is checked, so a half-copied field is still
            // inside ncamps when the table is released.
            b->ncamps = k + 1;
            if (r) return 1;
            CampPerDefecte(c);
            c->simbolitzable = 1;
            // A numeric key holds codes that link records, not quantities, so it is treated as
            // categories and kept out of symbolization.
            if (k == origen->CampClauAssociat && c->tipus == 'N') {
                c->TractamentVariable = TRACTAMENT_VARIABLE_CATEGORIC;
                c->simbolitzable = 0;
            }
        }
    }
    // An index equal to ncamps matches no field, which is how "no graphic identifier" is
    // expressed.
    b->IdGrafic = b->ncamps;
    LlegeixCapcaleraAssociat(b);
    // A failed copy of the index is not an error: the pointer stays null and PucFerCercaBinaria
    // keeps the 0 given by calloc.
    if (origen->IndexValors) {
        b->ValorsRelacionals = CopiaIndexValorsClau(origen->IndexValors, origen, origen->NRegistresAssociat);
        if (b->ValorsRelacionals) b->PucFerCercaBinaria = origen->PucFerCercaBinariaAssociat;
    }
    return 0;
}

} // namespace

// Copies the header and fields first, then assigns the geometry and topology roles, and last
// completes each field, since that step depends on which fields won a role. A null source gives
// null with no message.
BD_TAULA *CreaBDDeDBFSenseREL(const BDXP *origen, const char *unitats)
{
    if (!origen) return nullptr;
    BD_TAULA *bd = (BD_TAULA *)calloc(1, sizeof(BD_TAULA));
    BDXP *b = (BDXP *)calloc(1, sizeof(BDXP));
    auto Falla = [&]() -> BD_TAULA * {
        MostraMissatgeErrorId(264);
        // Once InicialitzaBD has run, b hangs from bd and goes with it; b is freed on its own only
        // when bd itself could not be allocated.
        if (bd) {
            AlliberaBD(bd);
            free(bd);
        } else {
            free(b);
        }
        return nullptr;
    };
    if (!bd || !b) return Falla();
    InicialitzaBD(bd, BD_DBF, b, RELACIO_1_N_DICC);
    bd->alies_join = strdup("PRINCIPAL");
    bd->alies = strdup("PRINCIPAL");
    if (!bd->alies_join || !bd->alies) return Falla();

    memcpy(b, origen, sizeof *b);
    // The byte copy left pointers that belong to the source. They are cleared before any step that
    // can fail, so that Falla cannot release the source's fields or files.
    b->Camp = nullptr;
    b->ncamps = 0;
    b->pfBD = nullptr;
    b->pfmBD = nullptr;
    b->EsTaulaTemporal = 0; // the file stays the given table's
    b->IdEntitat = -1;
    b->CampQueTeFitxerObert = -1;
    b->ValorsRelacionals = nullptr;
    b->PucFerCercaBinaria = 0;
    uint32_t n = origen->Camp ? origen->ncamps : 0;
    // With 5 fields, an IdGrafic of 2 stays 2, while 9 becomes 5, which matches no field.
    b->CampRelacional = origen->IdGrafic < n ? origen->IdGrafic : n;
    if (n) {
        b->Camp = (CAMP_BDXP *)calloc(n, sizeof(CAMP_BDXP));
        if (!b->Camp) return Falla();
        for (uint32_t i = 0; i < n; i++) {
            int r = CopiaCampSenseEnllacos(&b->Camp[i], &origen->Camp[i]);
            b->ncamps = i + 1;
            if (r) return Falla();
        }
    }
    b->IdGrafic = origen->IdGrafic < n ? origen->IdGrafic : n;

    // Roles: the first field of each role takes its treatment, show-units flag and units.
    bool amb_ellipsoidals = !unitats || !SonUnitatsEquivalents(unitats, "deg");
    std::vector<bool> te_rol(n, false);
    for (int r = 0; r < N_ROLS_GEOTOPO; r++) {
        const ROL_GEOTOPO &rol = TaulaRolsGeoTopo[r];
        for (uint32_t i = 0; i < n; i++) {
            CAMP_BDXP *c = &b->Camp[i];
            if (c->TipusCampGeoTopo != rol.codi) continue;
            c->TractamentVariable = rol.tractament;
            c->MostrarUnitats = rol.mostrar_unitats;
            char u[MIDA_UNITATS_CAMP] = "";
            // If no unit can be given, the field keeps the unit copied from the source. The last
            // argument is 0 only when unitats is given and equivalent to "deg".
            if (DonaUnitatsCampGeometric(rol.codi, unitats, u, sizeof u, amb_ellipsoidals ? 1 : 0) == 0)
                memcpy(c->unitats, u, sizeof u);
            te_rol[i] = true;
            break;
        }
    }
    for (uint32_t i = 0; i < n; i++) {
        CAMP_BDXP *c = &b->Camp[i];
        const CAMP_BDXP *o = &origen->Camp[i];
        // A second field with the same role code did not win the role, so it gets the default
        // treatment below, yet it still counts as a role field for symbolization.
        bool rol = te_rol[i] || c->TipusCampGeoTopo != 0;
        if (!te_rol[i]) CampPerDefecte(c);
        if (!rol && i != b->IdGrafic) c->simbolitzable = 1;
        else c->simbolitzable = o->visible == CAMP_VISIBLE ? 1 : 0;
        if (o->visible == CAMP_AMB_FITXER_ASSOCIAT) {
            c->visible = CAMP_AMB_TAULES_ASSOCIADES;
            if (c->tipus == 'N') c->TractamentVariable = TRACTAMENT_VARIABLE_CATEGORIC;
            c->TaulesAssociades = (BD_TAULA *)calloc(1, sizeof(BD_TAULA));
            if (!c->TaulesAssociades) return Falla();
            // Set before the table is filled, so that a failure inside CreaTaulaAssociada leaves
            // the partial table within the count to release.
            c->NTaulesAssociades = 1;
            if (CreaTaulaAssociada(&c->TaulesAssociades[0], o, i)) return Falla();
        }
    }
    return bd;
}
