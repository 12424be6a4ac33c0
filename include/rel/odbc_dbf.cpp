// The table handle: the per-kind accessors, and band tables as a kind of table.
#include "rel/odbc_dbf.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "general/cadenes.h"
#include "general/camins.h"
#include "general/datfitx.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/textcomu.h"
#include "odbc/odbc_c.h"
#include "rel/BDGneric.h"
#include "rel/tipusdada.h"

namespace {

const char kModulOdbcDbf[] = "odbc_dbf";

// linia is the caller's __LINE__, handed down through the helpers, so that message 486 points at
// the accessor that was asked and not at this function.
void ErrorInternOdbcDbf(long linia) { MostraMissatgeErrorId(486, linia, kModulOdbcDbf); }

// The band table of a handle of kind 2, or null.
BD_GENERICA *DescriptorBandes(const BD_TAULA *bd)
{
    return bd && bd->TipusBD == BD_BANDES ? (BD_GENERICA *)bd->descriptor : nullptr;
}

// Accessors that band tables do not answer: the handle answers as one without descriptor, after the
// internal error when it holds a band table.
bool SenseDescriptorPropi(const BD_TAULA *bd, long linia)
{
    if (bd && bd->TipusBD == BD_BANDES && bd->descriptor) ErrorInternOdbcDbf(linia);
    return true;
}

// The description of query q of an ODBC handle, or null.
TAULA_ODBC *DescripcioODBC(const BD_TAULA *bd, uint32_t q = 0)
{
    // A handle holds several queries and q picks one. Accessors without a q parameter work on
    // query 0, so fields of later queries are reached only through those that take q.
    if (!bd || bd->TipusBD != BD_ODBC || !bd->descriptor) return nullptr;
    const BDODBC *b = (const BDODBC *)bd->descriptor;
    return b->consultes && q < b->NConsultesSQL ? b->consultes[q].descripcio : nullptr;
}

// Null for a handle that is not ODBC as well as for a query or field out of range, so several
// accessors try it first and go on to the DBF field when it gives nothing.
CAMP_ODBC *CampODBC(const BD_TAULA *bd, uint32_t i, uint32_t q = 0)
{
    TAULA_ODBC *t = DescripcioODBC(bd, q);
    return t && t->camp && i < (uint32_t)t->ncamps ? &t->camp[i] : nullptr;
}

// The quiet lookup: a wrong kind of handle or an index past the last field gives null with no
// message. CampDBFOError is the one that complains about the kind.
CAMP_BDXP *CampDBFOdbcDbf(const BD_TAULA *bd, uint32_t i)
{
    BDXP *bd_xp = DescriptorDBFDeBD(bd);
    if (!bd_xp || i >= bd_xp->ncamps) return nullptr;
    return &bd_xp->Camp[i];
}

// The accessors of fields marked "internal error" for other kinds.
CAMP_BDXP *CampDBFOError(const BD_TAULA *bd, uint32_t i, long linia)
{
    // A null handle, or a DBF index out of range, gives null without a message; only a handle of
    // another kind raises the internal error.
    if (!bd) return nullptr;
    if (bd->TipusBD == BD_DBF) return CampDBFOdbcDbf(bd, i);
    ErrorInternOdbcDbf(linia);
    return nullptr;
}

// The position in this array is the numeric code of the relation, and both conversions below rely
// on it: "RELACIO_1_1" is code 1 and "RELACIO_N_1" is code 5. Reordering the names would change
// the meaning of the codes, and adding one also means changing the 8 written in both functions.
const char *const kNomsRelacions[] = {"RELACIO_N_1_DICC", "RELACIO_1_1",      "RELACIO_1_1_DICC",
                                      "RELACIO_1_N",      "RELACIO_1_N_DICC", "RELACIO_N_1",
                                      "RELACIO_N_N",      "RELACIO_N_N_DICC"};

} // namespace

// ---- Band tables as a kind of table ------------------------------------------------------------------------

namespace {

// A band table that differs says so when asked.
int ComparaBandesDeTaula(const BD_GENERICA *a, const BD_GENERICA *b, int flags)
{
    // Zero means equal, as in ComparaBDGenerica; any difference found there is reduced to 1.
    if (!ComparaBDGenerica(a, b, flags)) return 0;
    if (flags & COMPARA_BD_MOSTRA) MostraMissatgeError("Different band table");
    return 1;
}

} // namespace

// Registers how a band table is released, copied and compared, so that code handling handles of
// any kind can do so without knowing BD_GENERICA. It has to run before band handles are treated
// that way.
void DeclaraDescriptorBandes(void)
{
    using Operacions = OperacionsDescriptorDe<BD_GENERICA, AlliberaBDGenerica, CopiaBDGenerica, ComparaBandesDeTaula>;
    DeclaraOperacionsDescriptorBD(BD_BANDES, &Operacions::operacions);
}

const char *DonaNomTipusRelacio(uint8_t tipus) { return tipus < 8 ? kNomsRelacions[tipus] : nullptr; }

// The match is exact, including case; -1 stands for a null or unknown name, since 0 is a real
// code.
int DonaTipusRelacioDeNom(const char *nom)
{
    if (!nom) return -1;
    for (int i = 0; i < 8; i++)
        if (strcmp(nom, kNomsRelacions[i]) == 0) return i;
    return -1;
}

// ---- Unpacking ---------------------------------------------------------------------------------------------

BDXP *DonaBDXPDeBD(const BD_TAULA *bd)
{
    // An ODBC handle gives null quietly, whereas a band table also raises the internal error.
    if (!bd) return nullptr;
    if (bd->TipusBD == BD_DBF) return (BDXP *)bd->descriptor;
    SenseDescriptorPropi(bd, __LINE__);
    return nullptr;
}

// Only the output that goes with the kind of the handle is written: for a DBF handle, descripcio
// and bd_generica keep what they had. Callers should set their variables to null first. The result
// 1 tells that the kind is known, not that a descriptor was obtained, which may still be null.
int DonaDescriptorsBD(const BD_TAULA *bd, BDXP **bd_xp, void **descripcio, void **bd_generica)
{
    if (bd && bd->TipusBD == BD_DBF) {
        if (bd_xp) *bd_xp = (BDXP *)bd->descriptor;
        return 1;
    }
    if (bd && bd->TipusBD == BD_ODBC) {
        if (descripcio) *descripcio = DescripcioODBC(bd);
        return 1;
    }
    if (bd && bd->TipusBD == BD_BANDES) {
        SenseDescriptorPropi(bd, __LINE__);
        if (bd_generica) *bd_generica = nullptr;
        return 1;
    }
    if (bd_xp) *bd_xp = nullptr;
    if (descripcio) *descripcio = nullptr;
    return 0;
}

// Both outputs are required and are cleared first, so at most one is not null on return. For ODBC
// it hands over the whole BDODBC, with its connections and queries, where DonaDescriptorsBD gives
// only the description of the first query.
int DonaBDXPOBDODBC(const BD_TAULA *bd, BDXP **bd_xp, void **bd_odbc)
{
    *bd_xp = nullptr;
    *bd_odbc = nullptr;
    if (bd && bd->TipusBD == BD_DBF) {
        *bd_xp = (BDXP *)bd->descriptor;
        return 1;
    }
    if (bd && bd->TipusBD == BD_ODBC) {
        *bd_odbc = bd->descriptor;
        return 1;
    }
    return 0;
}

// In ODBC the descriptor is a set of queries, and the table is the description of the first one;
// for the other kinds the descriptor is itself the table. The result is what the functions taking
// a bare descriptor and a kind expect.
void *DonaTaulaDescriptor(void *descriptor, uint8_t tipus)
{
    if (tipus == BD_ODBC) {
        const BDODBC *b = (const BDODBC *)descriptor;
        return b && b->consultes && b->NConsultesSQL ? b->consultes[0].descripcio : nullptr;
    }
    return descriptor;
}

// ---- Table-wide accessors ----------------------------------------------------------------------------------

uint32_t DonaNCampsBD(const BD_TAULA *bd)
{
    if (!bd || !bd->descriptor) return 0;
    if (BDXP *b = DescriptorDBFDeBD(bd)) return b->ncamps;
    // A count that is negative gives 0, because the cast would turn -1 into 4294967295 and send
    // every loop over the fields out of the array.
    if (TAULA_ODBC *t = DescripcioODBC(bd)) return t->ncamps > 0 ? (uint32_t)t->ncamps : 0;
    if (BD_GENERICA *g = DescriptorBandes(bd)) return g->nBandes;
    return 0;
}

uint32_t DonaNRegistresBD(const BD_TAULA *bd)
{
    if (!bd || !bd->descriptor) return 0;
    if (BDXP *b = DescriptorDBFDeBD(bd)) return b->nRegistres;
    if (TAULA_ODBC *t = DescripcioODBC(bd)) return t->NRegistres;
    // A band table has a field count but no record count here, so it answers 0 after the internal
    // error.
    SenseDescriptorPropi(bd, __LINE__);
    return 0;
}

uint32_t DonaCampRelacionalBD(const BD_TAULA *bd)
{
    if (BDXP *b = DescriptorDBFDeBD(bd)) return b->CampRelacional;
    // The cast keeps the bits: a -1 in the description reaches the caller as 4294967295 and has to
    // be compared as such.
    if (TAULA_ODBC *t = DescripcioODBC(bd)) return (uint32_t)t->CampRelacional;
    if (bd && bd->TipusBD != BD_DBF) ErrorInternOdbcDbf(__LINE__);
    return 0;
}

uint32_t DonaCampIdGraficBD(const BD_TAULA *bd)
{
    if (BDXP *b = DescriptorDBFDeBD(bd)) return b->IdGrafic;
    if (TAULA_ODBC *t = DescripcioODBC(bd)) return (uint32_t)t->IdGrafic;
    if (bd && bd->TipusBD != BD_DBF) ErrorInternOdbcDbf(__LINE__);
    return 0;
}

uint32_t DonaBytesPerRegistreBD(const BD_TAULA *bd)
{
    if (BDXP *b = DescriptorDBFDeBD(bd)) return b->BytesPerRegistre;
    if (TAULA_ODBC *t = DescripcioODBC(bd)) {
        // The width is worked out on the first request and kept in the description, even though
        // the handle is const. Zero means not yet worked out, so code that changes the fields
        // afterwards must set it back to 0 to get a new sum.
        if (!t->BytesPerRegistre) t->BytesPerRegistre = DonaAmpladaRegistreODBC(t);
        return t->BytesPerRegistre;
    }
    if (bd && bd->TipusBD != BD_DBF) ErrorInternOdbcDbf(__LINE__);
    return 0;
}

uint8_t DonaJocCaractersBD(const BD_TAULA *bd)
{
    if (BDXP *b = DescriptorDBFDeBD(bd)) return b->CharSet;
    // ODBC handles answer 'X' whatever their descriptor holds; 0 is left for band tables and for
    // handles with nothing to ask.
    if (bd && bd->TipusBD == BD_ODBC) return 'X';
    return 0;
}

// Only the kind is checked, so a DBF handle that has no descriptor passes. That is why the callers
// test the descriptor again before using it. A null handle is refused with the same message as an
// ODBC one.
static bool AccesDirecte(const BD_TAULA *bd)
{
    if (bd && bd->TipusBD == BD_DBF) return true;
    MostraMissatgeError("Direct file access not allowed for ODBC. Please contact technical support.");
    return false;
}

FILE *DonaFitxerBD(const BD_TAULA *bd)
{
    if (!AccesDirecte(bd)) return nullptr;
    BDXP *b = DescriptorDBFDeBD(bd);
    return b ? b->pfBD : nullptr;
}

FITXER_MEMORIA *DonaFitxerMemoriaBD(const BD_TAULA *bd)
{
    if (!AccesDirecte(bd)) return nullptr;
    BDXP *b = DescriptorDBFDeBD(bd);
    return b ? b->pfmBD : nullptr;
}

uint32_t DonaOffsetPrimerRegistreBD(const BD_TAULA *bd)
{
    if (!AccesDirecte(bd)) return 0;
    BDXP *b = DescriptorDBFDeBD(bd);
    return b ? b->OffsetPrimerRegistre : 0;
}

// ---- Field accessors ---------------------------------------------------------------------------------------

void *DonaDescriptorCampBD(const BD_TAULA *bd, uint32_t i)
{
    // The type behind the returned pointer depends on the kind of handle: CAMP_BDXP, CAMP_ODBC or
    // a band record, so the caller must check TipusBD before casting. It points into the table's
    // own array and must not be freed.
    BDXP *b = DescriptorDBFDeBD(bd);
    if (b) {
        // Another field's record in place of a missing one would let the caller read or write the wrong field.
        if (!b->Camp || i >= b->ncamps) {
            ErrorInternOdbcDbf(__LINE__);
            return nullptr;
        }
        return &b->Camp[i];
    }
    // Unlike the other two kinds, an ODBC index out of range gives null without the internal
    // error.
    if (bd && bd->TipusBD == BD_ODBC) return CampODBC(bd, i);
    if (BD_GENERICA *g = DescriptorBandes(bd)) {
        if (i < g->nBandes) return &g->banda[i];
        ErrorInternOdbcDbf(__LINE__);
        return nullptr;
    }
    SenseDescriptorPropi(bd, __LINE__);
    return nullptr;
}

char *DonaNomCampBD(const BD_TAULA *bd, uint32_t i, int converteix)
{
    static char buit[1];
    if (BDXP *b = DescriptorDBFDeBD(bd)) return DonaNomCampBDXP(b, -1, i, converteix);
    if (TAULA_ODBC *t = DescripcioODBC(bd)) return (char *)DonaNomCampODBC(t, (int32_t)i);
    if (BD_GENERICA *g = DescriptorBandes(bd)) {
        // A band with no name is normal and gives the empty text quietly; only an index past the
        // last band is an internal error.
        if (i < g->nBandes && g->banda[i].nom) return g->banda[i].nom;
        if (i >= g->nBandes) ErrorInternOdbcDbf(__LINE__);
    } else {
        SenseDescriptorPropi(bd, __LINE__);
    }
    // The caller receives a writable pointer to this shared buffer and may have written in it, so
    // it is emptied again each time it is handed out.
    buit[0] = '\0';
    return buit;
}

char *DonaDescripcioCampBD(const BD_TAULA *bd, int32_t propietari, uint32_t i, int converteix, int llengua)
{
    static char buit[1];
    if (BDXP *b = DescriptorDBFDeBD(bd)) return DonaDescripcioCampBDXP(b, propietari, i, converteix, llengua);
    if (TAULA_ODBC *t = DescripcioODBC(bd)) return (char *)DonaDescripcioCampODBC(t, (int32_t)i, llengua);
    SenseDescriptorPropi(bd, __LINE__);
    buit[0] = '\0';
    return buit;
}

char *DonaDescripcioONomCampBD(const BD_TAULA *bd, int32_t propietari, uint32_t i, int converteix, int llengua)
{
    static char buit[1];
    if (BDXP *b = DescriptorDBFDeBD(bd)) return DonaDescripcioONomCampBDXP(b, propietari, i, converteix, llengua);
    if (TAULA_ODBC *t = DescripcioODBC(bd)) return (char *)DonaDescripcioONomCampODBC(t, (int32_t)i, llengua);
    SenseDescriptorPropi(bd, __LINE__);
    buit[0] = '\0';
    return buit;
}

char DonaTipusCampBD(const BD_TAULA *bd, uint32_t q, uint32_t i)
{
    // The type is given as a DBF letter for ODBC too, so callers can treat both kinds alike. A
    // field that cannot be found counts as text, 'C'.
    if (bd && bd->TipusBD == BD_ODBC) return DonaTipusDBFCampODBC(DescripcioODBC(bd, q), (int32_t)i);
    CAMP_BDXP *c = CampDBFOError(bd, i, __LINE__);
    return c ? c->tipus : 'C';
}

uint32_t DonaAmpladaCampBD(const BD_TAULA *bd, uint32_t q, uint32_t i)
{
    if (bd && bd->TipusBD == BD_ODBC) return DonaAmpladaCampTaulaODBC(DescripcioODBC(bd, q), (int32_t)i);
    if (BD_GENERICA *g = DescriptorBandes(bd)) {
        if (i < g->nBandes) return (uint32_t)DonaAmpladaTextTipusDada(&g->banda[i]);
        ErrorInternOdbcDbf(__LINE__);
        return 0;
    }
    CAMP_BDXP *c = CampDBFOError(bd, i, __LINE__);
    return c ? c->BytesPerCamp : 0;
}

uint32_t DonaAmpladaCampBytesBD(const BD_TAULA *bd, uint32_t i)
{
    // This one takes no query, so it measures a field of query 0, and it asks the field record
    // itself rather than the table description as DonaAmpladaCampBD does.
    if (bd && bd->TipusBD == BD_ODBC) return DonaAmpladaCampODBC(CampODBC(bd, i));
    CAMP_BDXP *c = CampDBFOError(bd, i, __LINE__);
    return c ? c->BytesPerCamp : 0;
}

uint8_t DonaDecimalsCampBD(const BD_TAULA *bd, uint32_t i)
{
    if (bd && bd->TipusBD == BD_BANDES) return 0;
    if (bd && bd->TipusBD == BD_ODBC) {
        CAMP_ODBC *c = CampODBC(bd, i);
        // The scale is brought into the range of a byte before the cast: 300 gives 255, where a
        // plain cast would give 44, and a negative scale gives 0.
        return c && c->escala > 0 ? (uint8_t)std::min<int>(c->escala, 255) : 0;
    }
    CAMP_BDXP *c = CampDBFOError(bd, i, __LINE__);
    return c ? c->decimals : 0;
}

uint32_t DonaOffsetCampBD(const BD_TAULA *bd, uint32_t i)
{
    if (bd && bd->TipusBD == BD_ODBC) {
        CAMP_ODBC *o = CampODBC(bd, i);
        // Zero also answers a missing field, so it must not be taken as proof that the field
        // exists.
        return o ? o->BytesAcumulats : 0;
    }
    CAMP_BDXP *c = CampDBFOdbcDbf(bd, i);
    return c ? c->BytesAcumulats : 0;
}

const char *DonaTipusOriginalCampBD(const BD_TAULA *bd, uint32_t i)
{
    if (bd && bd->TipusBD == BD_ODBC) return DonaTipusOriginalCampODBC(DescripcioODBC(bd), (int32_t)i);
    // The empty text and not null, because DonaMaxLongTipusOriginalBD passes the result straight
    // to strlen.
    return "";
}

// The member visible holds both whether a field is shown and what it is linked to, such as
// CAMP_AMB_TAULES_ASSOCIADES, so DonaVisibleCampBD returns this same value. Walks over associated
// tables depend on it to know which fields to enter.
uint8_t DonaTipusEnllacCampBD(const BD_TAULA *bd, uint32_t i)
{
    if (bd && bd->TipusBD == BD_ODBC) {
        CAMP_ODBC *o = CampODBC(bd, i);
        return o ? o->visible : 0;
    }
    CAMP_BDXP *c = CampDBFOError(bd, i, __LINE__);
    return c ? c->visible : 0;
}

uint8_t DonaVisibleCampBD(const BD_TAULA *bd, uint32_t i) { return DonaTipusEnllacCampBD(bd, i); }

uint32_t EsHipervincleCampBD(const BD_TAULA *bd, uint32_t i)
{
    if (bd && bd->TipusBD == BD_ODBC) return EsHipervincleCampODBC(DescripcioODBC(bd), (int32_t)i);
    BDXP *b = DescriptorDBFDeBD(bd);
    return b ? DonaEsEnllacCampBDXP(b, -1, i) : 0;
}

uint32_t EsContingutIncrustatCampBD(const BD_TAULA *bd, uint32_t i)
{
    if (bd && bd->TipusBD == BD_ODBC) return EsContingutIncrustatCampODBC(DescripcioODBC(bd), (int32_t)i);
    BDXP *b = DescriptorDBFDeBD(bd);
    return b ? DonaEsIncrustatCampBDXP(b, -1, i) : 0;
}

uint32_t EsExpressioCampBD(const BD_TAULA *bd, uint32_t i)
{
    if (bd && bd->TipusBD == BD_ODBC) return EsExpressioCampODBC(DescripcioODBC(bd), (int32_t)i);
    BDXP *b = DescriptorDBFDeBD(bd);
    return b ? DonaEsExpressioCampBDXP(b, -1, i) : 0;
}

int32_t DonaCampDescHipervincleBD(const BD_TAULA *bd, uint32_t i)
{
    if (CAMP_ODBC *o = CampODBC(bd, i)) return o->CampDescHipervincle;
    CAMP_BDXP *c = CampDBFOdbcDbf(bd, i);
    return c ? c->CampDescHipervincle : -1;
}

// Only DBF fields can be set: for an ODBC handle or a missing field it returns 0 and changes
// nothing, although the getter does read ODBC fields.
int EstableixCampDescHipervincleBD(BD_TAULA *bd, uint32_t i, int32_t j)
{
    CAMP_BDXP *c = CampDBFOdbcDbf(bd, i);
    if (!c) return 0;
    // The whole index is kept: the getter answers what was set.
    c->CampDescHipervincle = j;
    return 1;
}

// Gives the address inside the field record, so the caller can change the level through it even
// with a const handle; null when there is no such field.
uint8_t *DonaNivellJerarquicCampBD(const BD_TAULA *bd, uint32_t i)
{
    if (CAMP_ODBC *o = CampODBC(bd, i)) return &o->NivellJerarquic;
    CAMP_BDXP *c = CampDBFOdbcDbf(bd, i);
    return c ? &c->NivellJerarquic : nullptr;
}

const char *DonaNomFitxerOrigenCampBD(const BD_TAULA *bd, uint32_t i)
{
    if (!bd) return "";
    // Without this flag, all the fields come from the one source of the handle. With it, each DBF
    // field carries the name of the table it came from.
    if (!(bd->flags & BD_TAULA_UNICA_AMB_ORIGEN)) return DonaNomFitxerBD(bd);
    CAMP_BDXP *c = CampDBFOdbcDbf(bd, i);
    return c ? c->TaulaOrigen : "";
}

char *DonaDefinicioURLCampBD(const BD_TAULA *bd, uint32_t i)
{
    if (bd && bd->TipusBD == BD_ODBC) return (char *)DonaDefinicioURLCampODBC(DescripcioODBC(bd), (int32_t)i);
    BDXP *b = DescriptorDBFDeBD(bd);
    return b ? DonaURIDefCampBDXP(b, -1, i) : nullptr;
}

uint8_t DonaTractamentVariableCampBD(const BD_TAULA *bd, uint32_t q, uint32_t i)
{
    if (bd && bd->TipusBD == BD_ODBC) {
        CAMP_ODBC *o = CampODBC(bd, i, q);
        return o ? o->TractamentVariable : 0;
    }
    CAMP_BDXP *c = CampDBFOError(bd, i, __LINE__);
    return c ? c->TractamentVariable : 0;
}

const char *DonaUnitatsCampBD(const BD_TAULA *bd, uint32_t i)
{
    if (CAMP_ODBC *o = CampODBC(bd, i)) return o->unitats;
    CAMP_BDXP *c = CampDBFOdbcDbf(bd, i);
    // A missing field gives the empty text, which lets DonaDescripcioIUnitatsCampBD read the first
    // character without testing for null.
    return c ? c->unitats : "";
}

uint8_t DonaMostrarUnitatsCampBD(const BD_TAULA *bd, uint32_t i)
{
    if (CAMP_ODBC *o = CampODBC(bd, i)) return o->MostrarUnitats;
    CAMP_BDXP *c = CampDBFOdbcDbf(bd, i);
    return c ? c->MostrarUnitats : 0;
}

TEXT_4_LLENGUES *DonaSeparadorsCampBD(const BD_TAULA *bd, uint32_t i)
{
    if (CAMP_ODBC *o = CampODBC(bd, i)) return &o->separador;
    CAMP_BDXP *c = CampDBFOdbcDbf(bd, i);
    return c ? &c->separador : nullptr;
}

char *DonaSeparadorCampBD(const BD_TAULA *bd, uint32_t i, int llengua)
{
    TEXT_4_LLENGUES *t = DonaSeparadorsCampBD(bd, i);
    // The language indexes a fixed array, so it is checked at both ends; a missing field and an
    // unknown language both give null.
    if (!t || llengua < 0 || llengua >= N_LLENGUES_TEXT) return nullptr;
    return t->text[llengua];
}

PARAMETRES_QUALITAT *DonaParametresQualitatCampBD(const BD_TAULA *bd, uint32_t i)
{
    if (bd && bd->TipusBD == BD_ODBC) {
        CAMP_ODBC *o = CampODBC(bd, i);
        return o ? &o->qualitat : nullptr;
    }
    CAMP_BDXP *c = CampDBFOError(bd, i, __LINE__);
    return c ? &c->qualitat : nullptr;
}

uint32_t DonaNTaulesAssociadesCampBD(const BD_TAULA *bd, uint32_t i)
{
    if (bd && bd->TipusBD == BD_ODBC) {
        CAMP_ODBC *o = CampODBC(bd, i);
        return o ? o->NTaulesAssociades : 0;
    }
    CAMP_BDXP *c = CampDBFOError(bd, i, __LINE__);
    return c ? c->NTaulesAssociades : 0;
}

BD_TAULA *DonaTaulaAssociadaCampBD(const BD_TAULA *bd, uint32_t i, uint32_t j)
{
    if (bd && bd->TipusBD == BD_ODBC) {
        CAMP_ODBC *o = CampODBC(bd, i);
        // Null for a position past the last table. The recursive functions below can take that
        // null, since DonaNCampsBD answers 0 fields for it.
        return o && o->TaulesAssociades && j < o->NTaulesAssociades ? &o->TaulesAssociades[j] : nullptr;
    }
    CAMP_BDXP *c = CampDBFOError(bd, i, __LINE__);
    if (!c || !c->TaulesAssociades || j >= c->NTaulesAssociades) return nullptr;
    return &c->TaulesAssociades[j];
}

// ---- Composite accessors -----------------------------------------------------------------------------------

char *DonaDescripcioIUnitatsCampBD(const BD_TAULA *bd, int32_t propietari, uint32_t i, int converteix,
                                   int llengua)
{
    // The 4 extra bytes are for " (", ")" and the final zero. The buffer is shared by all calls,
    // so the caller must copy the text before asking for another field.
    static char text[MIDA_DESCRIPCIO_CAMP_BDXP + MIDA_UNITATS_CAMP + 4];
    CopiaCadenaAcotada(text, DonaDescripcioONomCampBD(bd, propietari, i, converteix, llengua), sizeof text);
    // Units are added only when the owner is -1 and the field asks to show them. Empty units and
    // "?" are left out: "Height" with "m" gives "Height (m)", but with "?" it stays "Height".
    if (propietari == -1 && DonaMostrarUnitatsCampBD(bd, i)) {
        const char *u = DonaUnitatsCampBD(bd, i);
        if (u[0] && strcmp(u, "?") != 0) {
            size_t l = strlen(text);
            snprintf(text + l, sizeof text - l, " (%s)", u);
        }
    }
    return text;
}

uint8_t DonaTractamentVariableEfectiuCampBD(const BD_TAULA *bd, uint32_t q, uint32_t i)
{
    // Zero means that the field sets no treatment of its own, and then the default for its type is
    // used.
    uint8_t t = DonaTractamentVariableCampBD(bd, q, i);
    if (t) return t;
    return (uint8_t)TractamentVariablePerDefecte(DonaTipusCampBD(bd, q, i));
}

uint32_t DonaMaxAmpladaCampsBD(const BD_TAULA *bd)
{
    uint32_t maxim = 0, n = DonaNCampsBD(bd);
    for (uint32_t i = 0; i < n; i++) {
        uint32_t a = DonaAmpladaCampBD(bd, 0, i);
        if (a > maxim) maxim = a;
        // The widths of associated tables count too, at any depth. Nothing limits the recursion
        // here or in the other walks below, so a table must not lead back to one that contains it.
        if (DonaTipusEnllacCampBD(bd, i) == CAMP_AMB_TAULES_ASSOCIADES) {
            for (uint32_t j = 0; j < DonaNTaulesAssociadesCampBD(bd, i); j++) {
                uint32_t m = DonaMaxAmpladaCampsBD(DonaTaulaAssociadaCampBD(bd, i, j));
                if (m > maxim) maxim = m;
            }
        }
    }
    return maxim;
}

// Widens *maxim and never resets it, so the caller must give it a starting value and can chain
// several descriptors into one maximum. mode tells what descriptor points to: a bare BDXP or a
// BD_TAULA handle.
void DonaMaxAmpladaCampsDescriptor(const void *descriptor, int mode, uint32_t *maxim)
{
    if (!descriptor) return;
    if (mode == MAX_AMPLADA_DESCRIPTOR_BDXP) {
        const BDXP *b = (const BDXP *)descriptor;
        for (uint32_t i = 0; i < b->ncamps; i++) {
            const CAMP_BDXP *c = &b->Camp[i];
            if (c->BytesPerCamp > *maxim) *maxim = c->BytesPerCamp;
            // Subfields are looked at only on this path, for fields with an associated file; the
            // path for handles does not enter them.
            if (c->visible == CAMP_AMB_FITXER_ASSOCIAT && c->SubCamp)
                for (uint32_t k = 0; k < c->NSubCamps; k++)
                    if (c->SubCamp[k].BytesPerCamp > *maxim) *maxim = c->SubCamp[k].BytesPerCamp;
            // The associated tables are handles, so the recursion changes mode and they are
            // measured by the second half of the function.
            if (c->visible == CAMP_AMB_TAULES_ASSOCIADES)
                for (uint32_t j = 0; j < c->NTaulesAssociades; j++)
                    DonaMaxAmpladaCampsDescriptor(&c->TaulesAssociades[j], MAX_AMPLADA_DESCRIPTOR_BD, maxim);
        }
        return;
    }
    const BD_TAULA *bd = (const BD_TAULA *)descriptor;
    uint32_t n = DonaNCampsBD(bd);
    for (uint32_t i = 0; i < n; i++) {
        // A 'D' field counts as 47 whatever its own width: one 8 bytes wide still raises a maximum
        // of 20 to 47. The path for a bare BDXP does not do this.
        uint32_t a = DonaTipusCampBD(bd, 0, i) == 'D' ? 47 : DonaAmpladaCampBD(bd, 0, i);
        if (a > *maxim) *maxim = a;
        if (DonaTipusEnllacCampBD(bd, i) == CAMP_AMB_TAULES_ASSOCIADES)
            for (uint32_t j = 0; j < DonaNTaulesAssociadesCampBD(bd, i); j++)
                DonaMaxAmpladaCampsDescriptor(DonaTaulaAssociadaCampBD(bd, i, j), MAX_AMPLADA_DESCRIPTOR_BD, maxim);
    }
}

size_t DonaMaxLongTipusOriginalBD(const BD_TAULA *bd, size_t inici)
{
    // inici is a minimum, for instance the length of a heading: starting at 10 with types of 3 and
    // 7 letters, the result is still 10.
    size_t maxim = inici;
    for (uint32_t i = 0; i < DonaNCampsBD(bd); i++) {
        size_t l = strlen(DonaTipusOriginalCampBD(bd, i));
        if (l > maxim) maxim = l;
    }
    return maxim;
}

uint32_t DonaNCampsArbreBD(const BD_TAULA *bd)
{
    // A linking field counts itself as well as the fields behind it: 5 fields, one of them linked
    // to a table of 3, make 8.
    uint32_t n = DonaNCampsBD(bd), total = n;
    for (uint32_t i = 0; i < n; i++)
        if (DonaTipusEnllacCampBD(bd, i) == CAMP_AMB_TAULES_ASSOCIADES)
            for (uint32_t j = 0; j < DonaNTaulesAssociadesCampBD(bd, i); j++)
                total += DonaNCampsArbreBD(DonaTaulaAssociadaCampBD(bd, i, j));
    return total;
}

uint32_t DonaNTaulesArbreBD(const BD_TAULA *bd)
{
    // A table without fields counts as no table, which also covers a null handle.
    uint32_t n = DonaNCampsBD(bd), total = n ? 1 : 0;
    for (uint32_t i = 0; i < n; i++)
        if (DonaTipusEnllacCampBD(bd, i) == CAMP_AMB_TAULES_ASSOCIADES)
            for (uint32_t j = 0; j < DonaNTaulesAssociadesCampBD(bd, i); j++)
                total += DonaNTaulesArbreBD(DonaTaulaAssociadaCampBD(bd, i, j));
    return total;
}

uint32_t DonaBytesPerRegistreArbreBD(const BD_TAULA *bd)
{
    // Each associated table adds the width of one record, however many of its records match: 20
    // bytes with a linked table of 8 give 28.
    uint32_t total = DonaBytesPerRegistreBD(bd), n = DonaNCampsBD(bd);
    for (uint32_t i = 0; i < n; i++)
        if (DonaTipusEnllacCampBD(bd, i) == CAMP_AMB_TAULES_ASSOCIADES)
            for (uint32_t j = 0; j < DonaNTaulesAssociadesCampBD(bd, i); j++)
                total += DonaBytesPerRegistreArbreBD(DonaTaulaAssociadaCampBD(bd, i, j));
    return total;
}

// ---- Bare descriptors --------------------------------------------------------------------------------------

int32_t CercaIndexCampDescriptor(const void *descriptor, const char *nom, uint8_t tipus)
{
    // For ODBC the descriptor must be the TAULA_ODBC that DonaTaulaDescriptor returns, not the
    // BDODBC of the handle. Any other kind is read as a BDXP, so a band table must not be passed.
    if (!descriptor) return -1;
    if (tipus == BD_ODBC) return CercaIndexCampODBC((const TAULA_ODBC *)descriptor, nom);
    return CercaIndexCamp((const BDXP *)descriptor, -1, nom);
}

int32_t CercaIndexCampBD(const BD_TAULA *bd, const char *nom)
{
    if (BDXP *b = DescriptorDBFDeBD(bd)) return CercaIndexCamp(b, -1, nom);
    if (bd && bd->TipusBD == BD_ODBC) return CercaIndexCampODBC(DescripcioODBC(bd), nom);
    SenseDescriptorPropi(bd, __LINE__);
    return -1;
}

uint8_t DonaTipusGeoTopoCamp(const void *descriptor, int32_t i, uint8_t tipus)
{
    if (!descriptor || i < 0) return 0;
    if (tipus == BD_ODBC) {
        ErrorInternOdbcDbf(__LINE__);
        return 0;
    }
    const BDXP *b = (const BDXP *)descriptor;
    return (uint32_t)i < b->ncamps ? b->Camp[i].TipusCampGeoTopo : 0;
}

int EstableixTipusGeoTopoCamp(void *descriptor, int32_t i, uint8_t valor, uint8_t tipus)
{
    // An index of -1 means that there is no field to mark, which counts as done. It is tested
    // before the descriptor, so it succeeds even with a null one.
    if (i == -1) return 1;
    if (!descriptor || i < 0) return 0;
    if (tipus == BD_ODBC) {
        ErrorInternOdbcDbf(__LINE__);
        return 0;
    }
    BDXP *b = (BDXP *)descriptor;
    if ((uint32_t)i >= b->ncamps || !b->Camp) return 0;
    b->Camp[i].TipusCampGeoTopo = valor;
    return 1;
}

int32_t CercaCampGeoTopoBD(uint8_t codi, const BDXP *bd_xp, const BD_TAULA *bd)
{
    // A table given directly wins, and the handle is looked at only when bd_xp is null; the next
    // two functions do the same.
    if (!bd_xp) bd_xp = DescriptorDBFDeBD(bd);
    if (!bd_xp) {
        SenseDescriptorPropi(bd, __LINE__);
        return -1;
    }
    return CercaCampGeoTopo(bd_xp, codi);
}

int TeTipusGeoTopoCampBD(const BDXP *bd_xp, const BD_TAULA *bd, uint32_t i)
{
    if (!bd_xp) bd_xp = DescriptorDBFDeBD(bd);
    if (!bd_xp || i >= bd_xp->ncamps) return 0;
    return bd_xp->Camp[i].TipusCampGeoTopo != 0;
}

int EsCampIdEntitatBD(const BDXP *bd_xp, const BD_TAULA *bd, uint32_t i)
{
    if (!bd_xp) bd_xp = DescriptorDBFDeBD(bd);
    if (!bd_xp) return 0;
    // A negative IdEntitat means no such field. The sign has to be tested before the cast, or -1
    // would match an index of 4294967295.
    return bd_xp->IdEntitat >= 0 && (uint32_t)bd_xp->IdEntitat == i;
}

uint32_t DonaOffsetCampDescriptor(const void *descriptor, uint32_t i, uint8_t tipus)
{
    if (!descriptor) return 0;
    if (tipus == BD_ODBC) {
        const TAULA_ODBC *t = (const TAULA_ODBC *)descriptor;
        return t->camp && i < (uint32_t)t->ncamps ? t->camp[i].BytesAcumulats : 0;
    }
    const BDXP *b = (const BDXP *)descriptor;
    return i < b->ncamps ? b->Camp[i].BytesAcumulats : 0;
}

char DonaTipusCampDescriptor(const void *camp, uint8_t tipus)
{
    // Takes one field record, not a table, and the record must be of the type that tipus
    // announces.
    if (!camp) return 'C';
    if (tipus == BD_ODBC) return TipusDBFDeTipusSQL((const CAMP_ODBC *)camp);
    return ((const CAMP_BDXP *)camp)->tipus;
}

int CreaCampDescriptor(void **camp, uint8_t tipus)
{
    if (tipus == BD_ODBC) {
        ErrorInternOdbcDbf(__LINE__);
        *camp = nullptr;
        return 0;
    }
    *camp = calloc(1, sizeof(CAMP_BDXP));
    if (!*camp) {
        MostraErrorMancaMemoria();
        return 0;
    }
    return 1;
}

void AlliberaCampDescriptor(void *camp, uint8_t tipus)
{
    if (!camp) return;
    if (tipus == BD_ODBC) {
        ErrorInternOdbcDbf(__LINE__);
        return;
    }
    // The record itself is freed at the end, so this is for records allocated on their own, as
    // CreaCampDescriptor does, and not for one inside the Camp array of a table. Each associated
    // table is released before the array that holds them.
    CAMP_BDXP *c = (CAMP_BDXP *)camp;
    AlliberaText4Llengues(&c->separador);
    for (uint32_t j = 0; j < c->NTaulesAssociades && c->TaulesAssociades; j++) AlliberaBD(&c->TaulesAssociades[j]);
    free(c->TaulesAssociades);
    free(c);
}

// ---- Texts naming the data source --------------------------------------------------------------------------

const char *DonaNomFitxerBD(const BD_TAULA *bd)
{
    if (BDXP *b = DescriptorDBFDeBD(bd)) return b->NomFitxer;
    if (bd && bd->TipusBD == BD_ODBC && bd->descriptor) return DonaNomFontDadesODBC((const BDODBC *)bd->descriptor);
    SenseDescriptorPropi(bd, __LINE__);
    return "";
}

const char *DonaNomTaulaBD(const BD_TAULA *bd)
{
    if (BDXP *b = DescriptorDBFDeBD(bd)) return b->NomFitxer;
    if (bd && bd->TipusBD == BD_ODBC && bd->descriptor) {
        const char *t = DonaNomTaulaConsultaODBC((const BDODBC *)bd->descriptor);
        // Turned into the empty text because CercaBDPerNomFitxer reads the first character without
        // a null test.
        return t ? t : "";
    }
    SenseDescriptorPropi(bd, __LINE__);
    return "";
}

const char *DonaTextConnexioBD(const BD_TAULA *bd)
{
    // Shared by all calls, so each one overwrites the text returned by the previous one.
    static char text[520];
    text[0] = '\0';
    if (!bd || !bd->descriptor) return text;
    if (BDXP *b = DescriptorDBFDeBD(bd)) {
        TreuExtensio(text, sizeof text, b->NomFitxer);
        return text;
    }
    if (bd->TipusBD == BD_BANDES) {
        const BD_GENERICA *g = (const BD_GENERICA *)bd->descriptor;
        CopiaCadenaAcotada(text, stb(0, g->nBandes >= 2 ? 9200 : 9221, IDIOMA_ACTUAL), sizeof text);
        return text;
    }
    if (bd->TipusBD == BD_ODBC) {
        const BDODBC *o = (const BDODBC *)bd->descriptor;
        std::string no_fet = FormataMissatge(508);
        // The text names one source and one table, so a handle with several connections or queries
        // cannot be described: it shows the error and gives the empty text.
        if (o->Num_Connec != 1 || o->NConsultesSQL != 1) {
            MostraMissatgeError((no_fet + " --> [Num_Connec!=1 || NConsultesSQL!=1]").c_str());
            return text;
        }
        const CONNEXIO_ODBC &c = o->connexions[0];
        std::string font;
        // The DSN file name is preferred and the database name is used only when that is empty.
        if (!EsCadenaBuida(c.szNomFitxerDSN)) font = c.szNomFitxerDSN;
        else if (c.DB_Nom) font = c.DB_Nom;
        else MostraMissatgeError((no_fet + " --> !DSN && [DB_Nom==NULL && szNomFitxerDSN==\"\"]").c_str());
        TreuExtensio(text, sizeof text, font.c_str());
        const CONSULTA_SQL &q = o->consultes[0];
        // The table name comes from the query's source table when known, then from the comment of
        // its description, and is empty if neither is there.
        const char *taula = q.TaulaOrigen && q.TaulaOrigen->taula ? q.TaulaOrigen->taula
                            : q.descripcio && q.descripcio->comentari ? q.descripcio->comentari : "";
        // Joined in a separate string because text is both a part of the result and its
        // destination.
        std::string r = std::string(text) + ", " + taula;
        CopiaCadenaAcotada(text, r.c_str(), sizeof text);
        return text;
    }
    SenseDescriptorPropi(bd, __LINE__);
    return text;
}

// out must have room for MAX_PATH characters. Handles that are not DBF give the empty text, with
// no error.
char *DonaNomIFontBD(const BD_TAULA *bd, char *out)
{
    if (BDXP *b = DescriptorDBFDeBD(bd))
        CopiaCadenaAcotada(out, b->NomFitxer, MAX_PATH);
    else
        *out = '\0';
    return out;
}

BD_TAULA *CercaBDPerNomFitxer(BD_TAULA *bd, const char *cami)
{
    if (!bd || !cami) return nullptr;
    const char *nom = DonaNomTaulaBD(bd);
    // The table itself is tested before those associated with its fields, so the match nearest the
    // root of each branch wins. A table without a name is not compared, and only an answer of
    // exactly 1 counts as the same file.
    if (nom[0] && EsMateixFitxer(nom, cami, 0, nullptr) == 1) return bd;
    uint32_t n = DonaNCampsBD(bd);
    for (uint32_t i = 0; i < n; i++) {
        if (DonaTipusEnllacCampBD(bd, i) != CAMP_AMB_TAULES_ASSOCIADES) continue;
        // Goes through the tables in field order and stops at the first match. The result points
        // into the tree of bd, so it lasts only as long as that handle and must not be released
        // separately.
        for (uint32_t j = 0; j < DonaNTaulesAssociadesCampBD(bd, i); j++)
            if (BD_TAULA *t = CercaBDPerNomFitxer(DonaTaulaAssociadaCampBD(bd, i, j), cami)) return t;
    }
    return nullptr;
}
