// Whole-table operations of the table handle for DBF and ODBC tables.
#include "metadata/odbc_dbf_operacions.h"

#include <cstring>

#include "rel/accescamp.h"
#include "dbf/f_dbf_camps_edicio.h"
#include "rel/odbc_dbf.h"
#include "metadata/odbc_dbf_exporta.h"
#include "general/cadenes.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "rel/reobre.h"

namespace {

// Callers pair this with the comma operator, so one return statement both shows the message and
// yields 0, which is their failure answer.
void NoImplementat(const char *nom) { MostraMissatgeError(FormataText("%s (%s)", FormataMissatge(508).c_str(), nom).c_str()); }

// Every associated table of every field of kind 3, depth first, in order; stops at the first non-zero answer.
template <class F> int RecorreArbre(BD_TAULA *bd, F f)
{
    uint32_t n = DonaNCampsBD(bd);
    for (uint32_t i = 0; i < n; i++) {
        // Fields of another kind carry no associated tables, so the walk skips them. It goes
        // deeper only if f itself calls back into it, as the open and close functions below do.
        if (DonaTipusEnllacCampBD(bd, i) != CAMP_AMB_TAULES_ASSOCIADES) continue;
        for (uint32_t j = 0; j < DonaNTaulesAssociadesCampBD(bd, i); j++)
            if (int r = f(DonaTaulaAssociadaCampBD(bd, i, j))) return r;
    }
    return 0;
}

} // namespace

// Answers 0 when the file is open and 1 on failure, the reverse of the functions below that give 1
// for success. A null handle, a table that is not DBF or a missing descriptor gives 1, with a
// message only if informa is set.
int ObreFitxerBD(BD_TAULA *bd, int informa)
{
    BDXP *b = bd && bd->TipusBD == BD_DBF ? (BDXP *)bd->descriptor : nullptr;
    if (!b) {
        if (informa) MostraMissatgeError(FormataText("%s (ODBC a [PRINCIPAL])", FormataMissatge(508).c_str()).c_str());
        return 1;
    }
    // A value other than -1 is reported and reset, and the reopening still goes ahead.
    if (b->CampQueTeFitxerObert != -1) {
        MostraMissatgeError("CampQueTeFitxerObert!=MAX_TIPUS_NUMERADOR_CAMP_DBF not supported for REL4.");
        b->CampQueTeFitxerObert = -1;
    }
    return ReobreFitxerComprovantCanvis(b) ? 1 : 0;
}

// Opens the table before its associated ones and stops at the first failure, leaving open what was
// opened until then. An ODBC table is not opened itself, but its associated tables are still
// visited.
int ObreFitxersArbreBD(BD_TAULA *bd)
{
    if (!bd) return 1;
    if (bd->TipusBD == BD_DBF)
        if (int r = ObreFitxerBD(bd, 0)) return r;
    return RecorreArbre(bd, [](BD_TAULA *t) { return ObreFitxersArbreBD(t); });
}

// The count is checked before anything is opened: a tree of 40 tables is opened, one of 41 gives 2
// with no file touched.
int ObreFitxersArbreBDSiCap(BD_TAULA *bd) { return DonaNTaulesArbreBD(bd) > 40 ? 2 : ObreFitxersArbreBD(bd); }

void TancaFitxerBD(BD_TAULA *bd)
{
    if (bd && bd->TipusBD == BD_DBF && bd->descriptor) TancaFitxerObert((BDXP *)bd->descriptor);
}

void TancaFitxersArbreBD(BD_TAULA *bd)
{
    if (!bd) return;
    TancaFitxerBD(bd);
    // The callback answers 0 every time because a non-zero value would end the walk and leave the
    // remaining tables open.
    RecorreArbre(bd, [](BD_TAULA *t) {
        TancaFitxersArbreBD(t);
        return 0;
    });
}

int Crea_Camp_BDXP_O_BDODBC(const char *cami, const CAMP_BDXP *camp, uint8_t tipus)
{
    if (tipus == BD_ODBC) return NoImplementat("Crea_Camp_BDXP_O_BDODBC() for ODBC"), 0;
    if (!cami || !camp) return MostraMissatgeErrorId(8040), 0;
    // Index of the field after which the new one goes: a file with 5 fields gives 4, while a file
    // that cannot be opened or has no fields keeps -1.
    int32_t despres = -1;
    if (FILE *f = ObreFitxer(cami, "rb")) {
        fclose(f);
        BDXP *b = LlegeixBDXPAmbREL(cami);
        if (!b) return 0;
        despres = b->ncamps ? int32_t(b->ncamps - 1) : -1;
        DestrueixBDXP(b);
    }
    return CreaCamp(cami, 1, despres, camp, 1, 1, 1, 0, 0) ? 1 : 0;
}

int Llegeix_Capcalera_BDXP_O_BDODBC(BD_TAULA *bd, const char *cami)
{
    if (!bd) return MostraMissatgeErrorId(8040), 0;
    if (bd->TipusBD == BD_ODBC) return NoImplementat("Llegeix_Capcalera_BDXP_O_BDODBC() for ODBC"), 0;
    // The new header is read before the old descriptor is destroyed, so a failed read leaves the
    // handle as it was. After success, pointers into the old descriptor are no longer valid.
    BDXP *b = cami ? LlegeixBDXPAmbREL(cami) : nullptr;
    if (!b) return 0;
    if (bd->descriptor && bd->TipusBD == BD_DBF) DestrueixBDXP((BDXP *)bd->descriptor);
    bd->TipusBD = BD_DBF;
    bd->descriptor = b;
    return 1;
}

int Desa_Nom_DBF_o_TaulaODBC(char *desti, const char *nom, uint8_t tipus)
{
    if (tipus == BD_ODBC) return NoImplementat("Desa_Nom_DBF_o_TaulaODBC() for ODBC"), 0;
    if (!desti || !nom) return MostraMissatgeErrorId(8040), 0;
    // The bound is MAX_PATH, not the real size of desti, so the caller must supply a buffer that
    // large.
    CopiaCadenaAcotada(desti, nom, MAX_PATH);
    return 1;
}

int CreaTaula_BDXP_O_BDODBC(const BD_TAULA *bd, BDXP *bd_xp)
{
    if (bd && bd->TipusBD == BD_ODBC) return NoImplementat("CreaTaula_BDXP_O_BDODBC() for ODBC"), 0;
    if (!bd_xp) return MostraMissatgeErrorId(8040), 0;
    return EscriuCapcaleraDBF(bd_xp, 1, ModeAvisosBD == 1);
}

int AfegeixCamps_BDXP_O_BDODBC(BDXP *bd_xp, uint8_t tipus, uint32_t n)
{
    if (tipus == BD_ODBC) return NoImplementat("CreaTaula_BDXP_O_BDODBC() for ODBC"), 0;
    if (!bd_xp) return MostraMissatgeErrorId(485), 0;
    // CanviaNCampsBDXP answers 0 on success, which is turned here into 1.
    return CanviaNCampsBDXP(bd_xp, bd_xp->ncamps + n) == 0 ? 1 : 0;
}

int AlliberaBDODBCIRetorna(int codi, BDODBC *bd)
{
    if (bd) AlliberaBDODBC(bd);
    return codi;
}

int OmpleBDXPDeTaulaODBC(BDXP *bd_xp, const TAULA_ODBC *odbc, int parts)
{
    if (!bd_xp || !odbc) return 0;
    // A negative index becomes ncamps, one past the last field: with 5 fields, -1 is stored as 5.
    // IdEntitat differs, with INT32_MAX turning into -1.
    bd_xp->CampRelacional = odbc->CampRelacional >= 0 ? uint32_t(odbc->CampRelacional) : bd_xp->ncamps;
    bd_xp->IdGrafic = odbc->IdGrafic >= 0 ? uint32_t(odbc->IdGrafic) : bd_xp->ncamps;
    bd_xp->IdEntitat = odbc->IdEntitat == INT32_MAX ? -1 : odbc->IdEntitat;
    // Fields are paired by position up to the shorter of the two lists; any left over stay
    // unchanged.
    for (uint32_t i = 0; i < bd_xp->ncamps && int32_t(i) < odbc->ncamps; i++)
        OmpleCampBDXPDeCampODBC(&bd_xp->Camp[i], &odbc->camp[i], parts);
    return 0;
}

int CopiaCampAccesACampBD4(CAMP_BDXP *camp, const BD_TAULA *bd, const AccesACampBD4 *acces)
{
    if (!camp || !bd || !acces || !acces->n_passos) return MostraMissatgeErrorId(8040), 1;
    // The table the path ends in: its last step's table.
    const BD_TAULA *t = bd;
    // The last step only names the field, so it is not followed: one step stays in bd, three steps
    // descend twice. The type of the table reached decides how the untyped descriptor is cast
    // below.
    for (uint32_t k = 0; k + 1 < acces->n_passos && t; k++)
        t = DonaTaulaAssociadaCampBD(t, acces->pas[k].camp, (uint32_t)acces->pas[k].taula);
    void *descriptor = DonaDescriptorCampAccesACampBD4(bd, acces);
    if (!t || !descriptor) return 1;
    if (t->TipusBD == BD_ODBC) return OmpleCampBDXPDeCampODBC(camp, (const CAMP_ODBC *)descriptor, 0x03);
    return CopiaCampBDXP(camp, (const CAMP_BDXP *)descriptor);
}
