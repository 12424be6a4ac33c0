// The table descriptor and its field records: allocation and defaults, queries, deep copy, comparison,
// release, unique names and display widths.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dbf/CapcaDBF.h"
#include "dbf/CapcaDBF_intern.h"
#include "dbf/odbc_dbf.h"
#include "general/camins.h"
#include "general/cadenes.h"
#include "general/carac.h"
#include "general/copiafit.h"
#include "general/datfitx.h"
#include "general/fitxer.h"
#include "general/ini.h"
#include "general/memoria.h"
#include "general/missatge.h"
#include "general/nomfitx.h"
#include "general/stb.h"
#include "general/temporal.h"
#include "general/winsis.h"

// Keeps the in-memory form of a table: one table record owning a single array of field records,
// which in turn own heap texts, linked tables and blocks of Windows global memory. Code that
// changes the number of fields ends by recomputing field offsets, record length and header length,
// so those follow the array. Copies start from raw bytes with the owned pointers blanked and are
// refilled one by one, so a copy that stops halfway can still be released. Release runs in a fixed
// order: files, the structures shared between linked fields, what each field owns, then the array.
// The text getters answer from static buffers, and lookups by name ignore case.
int ModeAvisosBD = 0;
int JocCaracTaulesSenseMarca = 0;
int JocCaracVisualitzacio = 0;
int TreuBlancsInicialsCamps = 0;

// The number is a fixed tag chosen by the caller, such as 4033 or 4096 in FesNomCampUnic, and is
// shown together with the module name to tell internal failures apart.
void ErrorInternCapcaDBF(long linia) { MostraMissatgeErrorId(486, linia, "CapcaDBF"); }

// ---- Allocation and defaults ------------------------------------------------------------------------------

namespace {

// The defaults of a field record already zeroed (calloc): a record is some 9 KB, zeroed once.
void DefectesCampZeratBDXP(CAMP_BDXP *camp)
{
    // Just the defaults that differ from zero are written, plus a few for clarity; every other
    // member relies on the caller having zeroed the record.
    camp->tipus = 'C';
    camp->visible = CAMP_VISIBLE;
    camp->simbolitzable = 1;
    // 0 is a valid field index, so "none" has to be set explicitly.
    camp->CampDescHipervincle = -1;
    // With -1 the field counts as owner of its associated file, and AlliberaEnllacREL1Camp then
    // closes the file and frees the index.
    camp->CampPropietariAssociat = -1;
    camp->TractamentVariable = TRACTAMENT_VARIABLE_NO_DEFINIT;
    camp->TipusCampGeoTopo = 0;
    InicialitzaEstadistics(&camp->estadistics);
}

} // namespace

// Overwrites the record without freeing anything, so it is meant for new memory or for a record
// whose owned members were released already, as AlliberaCampBDXP does.
void InicialitzaCampBDXP(CAMP_BDXP *camp)
{
    memset(camp, 0, sizeof *camp);
    DefectesCampZeratBDXP(camp);
}

CAMP_BDXP *ReservaCampsBDXP(uint32_t n)
{
    // At least one record is allocated, so a null result can mean nothing but lack of memory. For
    // n = 0 that spare record stays zeroed, without defaults.
    CAMP_BDXP *camps = (CAMP_BDXP *)calloc(n ? n : 1, sizeof(CAMP_BDXP));
    if (!camps) {
        MostraErrorMancaMemoria();
        return nullptr;
    }
    for (uint32_t i = 0; i < n; i++) DefectesCampZeratBDXP(&camps[i]);
    return camps;
}

// With n = 0 the table has no field array at all. Apart from the fields everything is zero, and a
// zero in IdGrafic, IdEntitat, CampRelacional or CampQueTeFitxerObert names field 0, not "none";
// the caller has to set them, as CreaBDXP does.
BDXP *ReservaBDXP(uint32_t n)
{
    BDXP *bd_xp = (BDXP *)calloc(1, sizeof(BDXP));
    if (!bd_xp) {
        MostraErrorMancaMemoria();
        return nullptr;
    }
    if (n) {
        bd_xp->Camp = ReservaCampsBDXP(n);
        if (!bd_xp->Camp) {
            free(bd_xp);
            return nullptr;
        }
        bd_xp->ncamps = n;
    }
    return bd_xp;
}

// Gives a table of n text fields, 50 bytes wide, with generated names. Field offsets, record
// length and header length are still 0 on return, since nothing here computes them.
BDXP *CreaBDXP(uint32_t n)
{
    BDXP *bd_xp = ReservaBDXP(n);
    if (!bd_xp) return nullptr;
    bd_xp->CharSet = DonaLanguageDriverDBFPerDefecte();
    strcpy(bd_xp->ModeLectura, "a+b");
    // An index equal to the number of fields stands for "none" here and in CampRelacional, whereas
    // IdEntitat and CampQueTeFitxerObert use -1.
    bd_xp->IdGrafic = n;
    bd_xp->IdEntitat = -1;
    // 255 fields still give the classical version, 256 the extended one.
    bd_xp->versio = n > MAX_CAMPS_DBF_CLASSIC ? VERSIO_DBF_ESTESA : VERSIO_DBF_CLASSIC;
    bd_xp->CampQueTeFitxerObert = -1;
    bd_xp->CampRelacional = n;
    for (uint32_t i = 0; i < n; i++) {
        CAMP_BDXP *c = &bd_xp->Camp[i];
        // Both patterns fit the 10 bytes of a classical name up to field 99999999: CAMP00001 takes
        // 9 bytes, CM100000 takes 8.
        if (i + 1 <= 99999)
            snprintf(c->NomCamp, sizeof c->NomCamp, "CAMP%05u", i + 1);
        else
            snprintf(c->NomCamp, sizeof c->NomCamp, "CM%u", i + 1);
        c->tipus = 'C';
        c->decimals = 0;
        c->BytesPerCamp = 50;
        c->visible = CAMP_VISIBLE;
    }
    return bd_xp;
}

// Fills one record from its arguments. A null name leaves the present name alone, a null
// description empties the first one, and the other three descriptions are not touched. Offsets are
// not recomputed, so a new width shows up in the layout only after the caller refreshes it.
bool OmpleCampBDXP(CAMP_BDXP *camp, const char *nom, const char *descripcio, char tipus, uint32_t amplada,
                   uint8_t decimals, uint8_t visible)
{
    if (nom) {
        // Refused before anything is written, so a false result leaves the record as it was.
        if (ClassificaNomCamp(nom) == 3) return false;
        CopiaCadenaAcotada(camp->NomCamp, nom, sizeof camp->NomCamp);
        // The class is taken again from the stored copy, which was bounded to the buffer, so the
        // long-name data match the name the record really holds.
        if (ClassificaNomCamp(camp->NomCamp) == 2) {
            DesaLongitudNomLlarg(camp);
            FesNomClassicDeLlarg(camp->NomCampClassic, camp->NomCamp);
        } else {
            EsborraLongitudNomLlarg(camp);
            EsborraOffsetNomLlarg(camp);
        }
    }
    CopiaCadenaAcotada(camp->DescripcioCamp[0], descripcio ? descripcio : "", sizeof camp->DescripcioCamp[0]);
    camp->tipus = tipus;
    camp->BytesPerCamp = amplada;
    camp->decimals = decimals;
    camp->visible = visible;
    return true;
}

// Offsets, record length and header length after the field array changed.
static void RecalculaOffsetsBDXP(BDXP *bd_xp)
{
    // Offsets start at 1 because byte 0 of each record is its flag. Widths 50 and 8 give offsets 1
    // and 51 and a record length of 59.
    uint64_t acumulat = 1;
    for (uint32_t i = 0; i < bd_xp->ncamps; i++) {
        bd_xp->Camp[i].BytesAcumulats = (uint32_t)acumulat;
        acumulat += bd_xp->Camp[i].BytesPerCamp;
    }
    bd_xp->BytesPerRegistre = (uint32_t)acumulat;
    bd_xp->OffsetPrimerRegistre = CalculaOffsetPrimerRegistre(bd_xp);
}

// Tells whether the first n fields need the extended form. The count is a parameter because
// CanviaNCampsBDXP asks before it lowers ncamps, when the released fields are still in the array.
static bool DemanaFormaEstesa(const BDXP *bd_xp, uint32_t n)
{
    if (n > MAX_CAMPS_DBF_CLASSIC) return true;
    for (uint32_t i = 0; i < n; i++) {
        const CAMP_BDXP *c = &bd_xp->Camp[i];
        if (ClassificaNomCamp(c->NomCamp) == 2) return true;
        // Only text fields are bound by this width: a 'C' field of 254 bytes fits the classical
        // form, one of 255 does not.
        if (c->tipus == 'C' && c->BytesPerCamp > MAX_AMPLADA_C_CLASSIC) return true;
    }
    return false;
}

// Cuts or extends the array at its end. It returns 1 when done, also when n is already the count,
// and 0 when memory runs out; EsborraCampBDXP uses the opposite sense.
int CanviaNCampsBDXP(BDXP *bd_xp, uint32_t n)
{
    if (n == bd_xp->ncamps) return 1;
    if (n < bd_xp->ncamps) {
        // The dropped fields are released before the new array is requested, so from here on they
        // must not be counted again even if the allocation fails.
        for (uint32_t i = n; i < bd_xp->ncamps; i++) AlliberaCampBDXP(&bd_xp->Camp[i]);
        // The version goes back to classical only when no remaining field has a long name or an
        // over-wide text.
        if (n > 0 && bd_xp->versio == VERSIO_DBF_ESTESA && n <= MAX_CAMPS_DBF_CLASSIC &&
            !DemanaFormaEstesa(bd_xp, n))
            bd_xp->versio = VERSIO_DBF_CLASSIC;
    } else if (bd_xp->versio != VERSIO_DBF_ESTESA && n > MAX_CAMPS_DBF_CLASSIC) {
        bd_xp->versio = VERSIO_DBF_ESTESA;
    }
    if (n > 0) {
        CAMP_BDXP *nous = (CAMP_BDXP *)calloc(n, sizeof(CAMP_BDXP));
        if (!nous) {
            MostraErrorMancaMemoria();
            if (n < bd_xp->ncamps) bd_xp->ncamps = n; // the dropped ones are released already
            return 0;
        }
        uint32_t conserva = n < bd_xp->ncamps ? n : bd_xp->ncamps;
        // The bytes move with their owned pointers, so ownership passes to the new array. That is
        // why the old one is freed below without releasing its fields.
        if (conserva) memcpy(nous, bd_xp->Camp, (size_t)conserva * sizeof(CAMP_BDXP));
        for (uint32_t i = conserva; i < n; i++) InicialitzaCampBDXP(&nous[i]);
        free(bd_xp->Camp);
        bd_xp->Camp = nous;
    } else {
        free(bd_xp->Camp);
        bd_xp->Camp = nullptr;
        // A table without fields has nothing left that would need the extended form.
        if (bd_xp->versio == VERSIO_DBF_ESTESA) bd_xp->versio = VERSIO_DBF_CLASSIC;
    }
    bd_xp->ncamps = n;
    // Added fields have width 0 until they are filled, so they share one offset: one field of 10
    // bytes extended to three gives offsets 1, 11, 11 and a record length of 11.
    RecalculaOffsetsBDXP(bd_xp);
    // After a cut, an index beyond the end is brought to n, the mark for "none"; one equal to n
    // already reads that way.
    if (bd_xp->IdGrafic > n) bd_xp->IdGrafic = n;
    if (bd_xp->CampRelacional > n) bd_xp->CampRelacional = n;
    if (bd_xp->IdEntitat >= 0 && (uint32_t)bd_xp->IdEntitat >= n) bd_xp->IdEntitat = -1;
    return 1;
}

// Removes field i and closes the gap. It returns 0 when done or when there are no fields, and 1
// for an index out of range or a failed reallocation; in the latter case the field is gone all the
// same.
int EsborraCampBDXP(BDXP *bd_xp, uint32_t i)
{
    if (bd_xp->ncamps == 0) return 0;
    if (i >= bd_xp->ncamps) {
        MostraMissatgeErrorId(9123);
        return 1;
    }
    // Must come before the move, which overwrites this record and with it the only pointers to
    // what the field owns.
    AlliberaCampBDXP(&bd_xp->Camp[i]);
    uint32_t n = bd_xp->ncamps - 1;
    // The ranges overlap, hence memmove. The later fields keep their owned pointers, which simply
    // change place.
    if (i < n) memmove(&bd_xp->Camp[i], &bd_xp->Camp[i + 1], (size_t)(n - i) * sizeof(CAMP_BDXP));
    if (n == 0) {
        // The last field is handled apart because a realloc to size 0 may return null, which would
        // be taken for lack of memory.
        free(bd_xp->Camp);
        bd_xp->Camp = nullptr;
    } else {
        CAMP_BDXP *nous = (CAMP_BDXP *)realloc(bd_xp->Camp, (size_t)n * sizeof(CAMP_BDXP));
        if (!nous) {
            // The array keeps its size; its last record is a stale copy that is no longer counted.
            MostraErrorMancaMemoria();
            bd_xp->ncamps = n;
            RecalculaOffsetsBDXP(bd_xp);
            return 1;
        }
        bd_xp->Camp = nous;
    }
    bd_xp->ncamps = n;
    RecalculaOffsetsBDXP(bd_xp);
    // Before the removal an index of n + 1 or more meant none.
    auto ajusta = [&](uint32_t &index) {
        // Deleting field 2 of 5 leaves n = 4: index 1 stays, 2 becomes 4 (none), 3 becomes 2, 4
        // becomes 3, and the old "none" 5 becomes 4.
        if (index == i || index > n) index = n;
        else if (index > i) index--;
    };
    ajusta(bd_xp->IdGrafic);
    ajusta(bd_xp->CampRelacional);
    // The entity index marks "none" with -1, so it cannot go through the adjustment above; -1
    // passes both tests unchanged.
    if (bd_xp->IdEntitat == (int32_t)i) bd_xp->IdEntitat = -1;
    else if (bd_xp->IdEntitat > (int32_t)i) bd_xp->IdEntitat--;
    return 0;
}

// Frees a value index of an associated key or the relational values of a linked table: for text keys a
// block of entries whose first entry points at the block of texts.
void AlliberaIndexValors(void **index, char tipus)
{
    if (!*index) return;
    // The type has to be that of the key the list was built with, because it decides the layout: a
    // numeric list read as text would take the bytes of a double for a pointer, and a text list
    // read as numeric would lose its block of texts.
    if (tipus == 'C' || tipus == 'D' || tipus == 'L') {
        INDEX_VALOR_TEXT *e = (INDEX_VALOR_TEXT *)*index;
        // The first entry has to point at the very start of the texts, since this pointer is the
        // one handed back to the system.
        if (e->valor) AlliberaMemoriaGlobal(e->valor);
    }
    AlliberaMemoriaGlobal(*index);
    *index = nullptr;
}

void *CopiaIndexValorsClau(const void *index, const CAMP_BDXP *camp, uint32_t n)
{
    if (!index || !camp || n == 0) return nullptr;
    switch (camp->tipus) {
    case 'C': case 'D': case 'L': {
        const INDEX_VALOR_TEXT *e = (const INDEX_VALOR_TEXT *)index;
        // Each key takes the field width plus its terminator, so 100 keys of width 10 need 1100
        // bytes of text.
        size_t amplada = size_t(camp->BytesPerCamp) + 1;
        size_t mida_entrades = size_t(n) * sizeof(INDEX_VALOR_TEXT), mida_textos = size_t(n) * amplada;
        HGLOBAL he = GlobalAlloc(GMEM_MOVEABLE, mida_entrades), ht = GlobalAlloc(GMEM_MOVEABLE, mida_textos);
        INDEX_VALOR_TEXT *ne = he ? (INDEX_VALOR_TEXT *)GlobalLock(he) : nullptr;
        char *nt = ht ? (char *)GlobalLock(ht) : nullptr;
        // Either allocation or either lock may have failed on its own. A locked block is released
        // through its pointer, one that was allocated but not locked through its handle.
        if (!ne || !nt) {
            if (ne) AlliberaMemoriaGlobal(ne);
            else if (he) GlobalFree(he);
            if (nt) AlliberaMemoriaGlobal(nt);
            else if (ht) GlobalFree(ht);
            MostraMissatgeErrorId(256, (unsigned long long)(mida_entrades + mida_textos));
            return nullptr;
        }
        const char *bloc = e[0].valor;
        // The texts are copied as one block, and the entries are then pointed into the new block
        // by their distance from the start of the old one.
        memcpy(nt, bloc, mida_textos);
        for (uint32_t k = 0; k < n; k++) {
            size_t desp = size_t(e[k].valor - bloc);
            // Each key lies at its own place of the one block; anything else is no key list of this field.
            if (e[k].valor < bloc || desp >= mida_textos) {
                AlliberaMemoriaGlobal(ne);
                AlliberaMemoriaGlobal(nt);
                return nullptr;
            }
            // Keys keep their place even when the entries are in another order: with width 10, an
            // entry at distance 22 of the old block gets distance 22 of the new one.
            ne[k].valor = nt + desp;
            ne[k].registre = e[k].registre;
        }
        return ne;
    }
    case 'N': {
        size_t mida = size_t(n) * sizeof(INDEX_VALOR_NUMERIC);
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, mida);
        void *p = h ? GlobalLock(h) : nullptr;
        if (!p) {
            if (h) GlobalFree(h);
            MostraMissatgeErrorId(256, (unsigned long long)mida);
            return nullptr;
        }
        // Numeric entries hold the value itself and no pointer, so a plain byte copy is complete.
        memcpy(p, index, mida);
        return p;
    }
    default: {
        std::string t = FormataText("Unexpected error. Field type: %c. Abort!", camp->tipus);
        MostraMissatgeError(t.c_str());
        return nullptr;
    }
    }
}

// Releases the linked tables, separators, quality data and definition URL of a field. The members
// of an old REL1 link are left for AlliberaEnllacREL1Camp or for the table-wide closing of shared
// structures.
void AlliberaExtresCampBDXP(CAMP_BDXP *camp)
{
    // The pointer is tested as well as the kind, so tables still hanging from a field whose kind
    // was changed are released too.
    if (camp->visible == CAMP_AMB_TAULES_ASSOCIADES || camp->TaulesAssociades) {
        for (uint32_t j = 0; j < camp->NTaulesAssociades; j++) {
            BD_TAULA *t = &camp->TaulesAssociades[j];
            if (t->TipusBD == BD_DBF && t->descriptor) {
                BDXP *enllacada = (BDXP *)t->descriptor;
                // The key list goes before the linked table is handed to AlliberaBD, and it is
                // freed by the type of this linking field. A descriptor whose CampQueTeFitxerObert
                // is not -1 keeps its list here.
                if (enllacada->CampQueTeFitxerObert == -1)
                    AlliberaIndexValors(&enllacada->ValorsRelacionals, camp->tipus);
            }
            AlliberaBD(t);
        }
        free(camp->TaulesAssociades);
        camp->TaulesAssociades = nullptr;
        camp->NTaulesAssociades = 0;
        // With its tables gone the field becomes an ordinary visible one, so no reader expects
        // linked tables behind it.
        if (camp->visible == CAMP_AMB_TAULES_ASSOCIADES) camp->visible = CAMP_VISIBLE;
    }
    AlliberaText4Llengues(&camp->separador);
    AlliberaQualitat(&camp->qualitat);
    free(camp->DefinicioURL);
    camp->DefinicioURL = nullptr;
}

// Releases the REL1 link members of a field (visible 2): its name, its file and value index when it owns
// them, and its sub-fields.
void AlliberaEnllacREL1Camp(CAMP_BDXP *camp)
{
    free(camp->NomFitxerAssociat);
    camp->NomFitxerAssociat = nullptr;
    // Only the owner closes the file and frees the index. A field that shares them just drops its
    // pointers below, otherwise they would be released twice.
    if (camp->CampPropietariAssociat == -1) {
        if (camp->FitxerAssociat && fclose(camp->FitxerAssociat) != 0) MostraMissatgeErrorId(25);
        // The type of the key is read from the sub-fields, so this has to run before they are
        // freed. Without a valid key sub-field the index is taken as a single block, as for 'N'.
        const CAMP_BDXP *clau =
            camp->SubCamp && camp->CampClauAssociat < camp->NSubCamps ? &camp->SubCamp[camp->CampClauAssociat] : nullptr;
        AlliberaIndexValors(&camp->IndexValors, clau ? clau->tipus : 'N');
    }
    camp->FitxerAssociat = nullptr;
    camp->IndexValors = nullptr;
    if (camp->SubCamp) {
        // Separators are heap texts of each sub-field and have to go before the block that holds
        // their pointers.
        for (uint32_t k = 0; k < camp->NSubCamps; k++) AlliberaText4Llengues(&camp->SubCamp[k].separador);
        AlliberaMemoriaGlobal(camp->SubCamp);
    }
    camp->SubCamp = nullptr;
    camp->NSubCamps = 0;
}

// Releases everything the field owns and leaves a blank default record, text of width 0, so
// releasing it once more does nothing harmful. The order matters: the final reset would wipe the
// pointers that the two releases need.
void AlliberaCampBDXP(CAMP_BDXP *camp)
{
    AlliberaExtresCampBDXP(camp);
    if (camp->visible == CAMP_AMB_FITXER_ASSOCIAT || camp->NomFitxerAssociat || camp->SubCamp)
        AlliberaEnllacREL1Camp(camp);
    InicialitzaCampBDXP(camp);
}

// ---- Queries -----------------------------------------------------------------------------------------------

static const CAMP_BDXP *CampsDe(const BDXP *bd_xp, int32_t propietari, uint32_t *n)
{
    // A negative owner selects the table's own fields. An owner out of range, or one without an
    // old link and sub-fields, gives null and a count of 0, so loops over the result simply do not
    // run.
    if (propietari < 0) {
        *n = bd_xp->ncamps;
        return bd_xp->Camp;
    }
    if ((uint32_t)propietari >= bd_xp->ncamps) {
        *n = 0;
        return nullptr;
    }
    const CAMP_BDXP *p = &bd_xp->Camp[propietari];
    // Sub-fields are visible to the queries only while the owner is of the linked-file kind.
    if (p->visible != CAMP_AMB_FITXER_ASSOCIAT || !p->SubCamp) {
        *n = 0;
        return nullptr;
    }
    *n = p->NSubCamps;
    return p->SubCamp;
}

// Returns the first field whose full name matches regardless of case, or -1, also when the owner
// has no sub-fields. The classical name is not looked at.
int32_t CercaIndexCamp(const BDXP *bd_xp, int32_t propietari, const char *nom)
{
    uint32_t n;
    const CAMP_BDXP *c = CampsDe(bd_xp, propietari, &n);
    for (uint32_t i = 0; i < n; i++)
        if (_stricmp(c[i].NomCamp, nom) == 0) return (int32_t)i;
    return -1;
}

// The indexes are used as given: the owner must have sub-fields and i must be below their count.
// The width, type, decimals and offset getters that follow share this precondition, unlike those
// built on CampOSubcampAcotat.
CAMP_BDXP *DonaDescriptorCampBDXP(const BDXP *bd_xp, int32_t propietari, uint32_t i)
{
    if (propietari < 0) return &bd_xp->Camp[i];
    return &bd_xp->Camp[propietari].SubCamp[i];
}

uint32_t DonaAmpladaCampBDXP(const BDXP *bd_xp, int32_t propietari, uint32_t i)
{
    return DonaDescriptorCampBDXP(bd_xp, propietari, i)->BytesPerCamp;
}

char DonaTipusCampBDXP(const BDXP *bd_xp, int32_t propietari, uint32_t i)
{
    return DonaDescriptorCampBDXP(bd_xp, propietari, i)->tipus;
}

uint8_t DonaDecimalsCampBDXP(const BDXP *bd_xp, int32_t propietari, uint32_t i)
{
    return DonaDescriptorCampBDXP(bd_xp, propietari, i)->decimals;
}

uint32_t DonaOffsetCampBDXP(const BDXP *bd_xp, int32_t propietari, uint32_t i)
{
    return DonaDescriptorCampBDXP(bd_xp, propietari, i)->BytesAcumulats;
}

// Returns 0 when there are no fields or the owner has no sub-fields.
uint32_t DonaAmpladaMaximaCampsBDXP(const BDXP *bd_xp, int32_t propietari)
{
    uint32_t n, maxim = 0;
    const CAMP_BDXP *c = CampsDe(bd_xp, propietari, &n);
    for (uint32_t i = 0; i < n; i++)
        if (c[i].BytesPerCamp > maxim) maxim = c[i].BytesPerCamp;
    return maxim;
}

// Bounded access to a field or sub-field, null when there is none. The getters that use it turn
// null into 0, an empty text or a null pointer.
static const CAMP_BDXP *CampOSubcampAcotat(const BDXP *bd_xp, int32_t propietari, uint32_t i)
{
    uint32_t n;
    const CAMP_BDXP *c = CampsDe(bd_xp, propietari, &n);
    return c && i < n ? &c[i] : nullptr;
}

uint32_t DonaEsEnllacCampBDXP(const BDXP *bd_xp, int32_t propietari, uint32_t i)
{
    const CAMP_BDXP *c = CampOSubcampAcotat(bd_xp, propietari, i);
    return c ? c->EsHipervincle : 0;
}

uint32_t DonaEsIncrustatCampBDXP(const BDXP *bd_xp, int32_t propietari, uint32_t i)
{
    const CAMP_BDXP *c = CampOSubcampAcotat(bd_xp, propietari, i);
    return c ? c->EsContingutIncrustat : 0;
}

uint32_t DonaEsExpressioCampBDXP(const BDXP *bd_xp, int32_t propietari, uint32_t i)
{
    const CAMP_BDXP *c = CampOSubcampAcotat(bd_xp, propietari, i);
    return c ? c->EsExpressio : 0;
}

// Converts the copy in place, so the field record keeps its own bytes. It happens only when the
// caller asks and the process-wide setting is 850.
static char *CopiaAmbConversio(char *buffer, size_t mida, const char *text, int converteix)
{
    CopiaCadenaAcotada(buffer, text, mida);
    if (converteix && JocCaracVisualitzacio == 850) ConverteixTextOEMaANSI(buffer);
    return buffer;
}

// The result lives in a static buffer that the next call overwrites, so two names needed together
// must be copied first. Each text getter has a buffer of its own, hence a name and a description
// can be held at once.
char *DonaNomCampBDXP(const BDXP *bd_xp, int32_t propietari, uint32_t i, int converteix)
{
    static char nom[MIDA_NOM_CAMP_BDXP];
    const CAMP_BDXP *c = CampOSubcampAcotat(bd_xp, propietari, i);
    return CopiaAmbConversio(nom, sizeof nom, c ? c->NomCamp : "", converteix);
}

char *DonaNomClassicCampBDXP(const BDXP *bd_xp, int32_t propietari, uint32_t i, int converteix)
{
    static char nom[MIDA_NOM_CAMP_CLASSIC];
    const CAMP_BDXP *c = CampOSubcampAcotat(bd_xp, propietari, i);
    return CopiaAmbConversio(nom, sizeof nom, c ? c->NomCampClassic : "", converteix);
}

char *DonaDescripcioCampBDXP(const BDXP *bd_xp, int32_t propietari, uint32_t i, int converteix, int llengua)
{
    static char text[MIDA_DESCRIPCIO_CAMP_BDXP];
    const CAMP_BDXP *c = CampOSubcampAcotat(bd_xp, propietari, i);
    // An unknown language falls back to the first description instead of reading outside the
    // array.
    if (llengua < 0 || llengua >= N_DESCRIPCIONS_CAMP) llengua = 0;
    return CopiaAmbConversio(text, sizeof text, c ? c->DescripcioCamp[llengua] : "", converteix);
}

char *DonaDescripcioONomCampBDXP(const BDXP *bd_xp, int32_t propietari, uint32_t i, int converteix, int llengua)
{
    static char text[MIDA_DESCRIPCIO_CAMP_BDXP];
    const CAMP_BDXP *c = CampOSubcampAcotat(bd_xp, propietari, i);
    if (llengua < 0 || llengua >= N_DESCRIPCIONS_CAMP) llengua = 0;
    const char *font = "";
    // An empty description gives way to the field name directly; the descriptions in other
    // languages are not tried.
    if (c) font = c->DescripcioCamp[llengua][0] ? c->DescripcioCamp[llengua] : c->NomCamp;
    return CopiaAmbConversio(text, sizeof text, font, converteix);
}

// Unlike the other text getters it hands out the record's own pointer: it must not be freed and it
// ends with the field. Null means no URL or no such field.
char *DonaURIDefCampBDXP(const BDXP *bd_xp, int32_t propietari, uint32_t i)
{
    const CAMP_BDXP *c = CampOSubcampAcotat(bd_xp, propietari, i);
    return c ? c->DefinicioURL : nullptr;
}

bool EsTipusCampDBF(char tipus) { return tipus == 'C' || tipus == 'D' || tipus == 'L' || tipus == 'N'; }

// The buffer must hold MAX_PATH bytes. A negative index gives the table's own file, and a field
// without an associated file gives an empty text.
char *DonaNomFitxerTaulaOAssociat(char *out, const BDXP *bd_xp, int32_t camp)
{
    if (camp < 0)
        CopiaCadenaAcotada(out, bd_xp->NomFitxer, MAX_PATH);
    else if ((uint32_t)camp < bd_xp->ncamps && bd_xp->Camp[camp].NomFitxerAssociat)
        CopiaCadenaAcotada(out, bd_xp->Camp[camp].NomFitxerAssociat, MAX_PATH);
    else
        *out = '\0';
    return out;
}

// Returns the first field with that code, or -1. Code 0 is the default of all fields, so asking
// for it finds the first one without a special role.
int32_t CercaCampGeoTopo(const BDXP *bd_xp, uint8_t codi)
{
    for (uint32_t i = 0; i < bd_xp->ncamps; i++)
        if (bd_xp->Camp[i].TipusCampGeoTopo == codi) return (int32_t)i;
    return -1;
}

// Judged by the length recorded in the descriptor bytes, not by the name itself, so that record
// must have been updated after a change of name, as OmpleCampBDXP does.
int TeNomsLlargsBDXP(const BDXP *bd_xp)
{
    for (uint32_t i = 0; i < bd_xp->ncamps; i++)
        if (DonaLongitudNomLlarg(&bd_xp->Camp[i])) return 1;
    return 0;
}

int TractamentVariablePerDefecte(char tipus)
{
    return tipus == 'N' ? TRACTAMENT_VARIABLE_QC : TRACTAMENT_VARIABLE_CATEGORIC;
}

// ---- Copy --------------------------------------------------------------------------------------------------

void CopiaBytesCampBDXP(CAMP_BDXP *desti, const CAMP_BDXP *origen)
{
    // The raw copy briefly shares every pointer with the source, so each owned member must be
    // blanked below. A new owned member added to CAMP_BDXP needs its line here, or both records
    // would free the same memory.
    memcpy(desti, origen, sizeof *desti);
    memset(&desti->separador, 0, sizeof desti->separador);
    desti->DefinicioURL = nullptr;
    desti->TaulesAssociades = nullptr;
    desti->NTaulesAssociades = 0;
    memset(&desti->qualitat, 0, sizeof desti->qualitat);
    desti->NomFitxerAssociat = nullptr;
    desti->FitxerAssociat = nullptr;
    desti->SubCamp = nullptr;
    desti->NSubCamps = 0;
    desti->IndexValors = nullptr;
}

int CopiaCampBDXP(CAMP_BDXP *desti, const CAMP_BDXP *origen)
{
    // Nothing owned is shared with the source, whatever fails below.
    CopiaBytesCampBDXP(desti, origen);
    // The kind is lowered until the linked tables have really been copied, so a failure before
    // that leaves no field that claims tables it lacks.
    if (desti->visible == CAMP_AMB_TAULES_ASSOCIADES) desti->visible = CAMP_VISIBLE;

    // From here on any failure returns 1 with a partial but self-owned copy, which the caller
    // releases, as CopiaBDXP does.
    if (CopiaText4Llengues(&desti->separador, &origen->separador)) return 1;
    if (origen->DefinicioURL) {
        desti->DefinicioURL = strdup(origen->DefinicioURL);
        if (!desti->DefinicioURL) {
            MostraErrorMancaMemoria();
            return 1;
        }
    }
    if (origen->visible == CAMP_AMB_FITXER_ASSOCIAT) {
        // The copy gets its own name, sub-fields and, when the source owns it, value index; its file is
        // opened when a cell is read through it. A field that shares another's index gets it back from
        // the table copy (CopiaBDXP); copied alone it has none.
        if (origen->NomFitxerAssociat) {
            desti->NomFitxerAssociat = strdup(origen->NomFitxerAssociat);
            if (!desti->NomFitxerAssociat) {
                MostraErrorMancaMemoria();
                return 1;
            }
        }
        // The binary-search mark goes with the value index. It comes back below for an owner, and
        // in CopiaBDXP for a field that shares an index.
        desti->PucFerCercaBinariaAssociat = 0;
        if (origen->SubCamp && origen->NSubCamps) {
            size_t mida = (size_t)origen->NSubCamps * sizeof(CAMP_BDXP);
            // The sub-fields must be in global memory, because AlliberaEnllacREL1Camp releases
            // them as such.
            HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, mida);
            CAMP_BDXP *sub = h ? (CAMP_BDXP *)GlobalLock(h) : nullptr;
            if (!sub) {
                if (h) GlobalFree(h);
                MostraErrorMancaMemoria();
                return 1;
            }
            memcpy(sub, origen->SubCamp, mida);
            // All separators are blanked before the first is copied: if one copy fails, the
            // remaining sub-fields must not still point to texts of the source.
            for (uint32_t k = 0; k < origen->NSubCamps; k++) memset(&sub[k].separador, 0, sizeof sub[k].separador);
            // Attached before its separators are filled, so that releasing a half-made field also
            // finds this block.
            desti->SubCamp = sub;
            desti->NSubCamps = origen->NSubCamps;
            for (uint32_t k = 0; k < origen->NSubCamps; k++)
                if (CopiaText4Llengues(&sub[k].separador, &origen->SubCamp[k].separador)) return 1;
        }
        if (origen->CampPropietariAssociat == -1) {
            if (origen->IndexValors) {
                desti->IndexValors = CopiaIndexValorsClau(origen->IndexValors, origen, origen->NRegistresAssociat);
                if (!desti->IndexValors) return 1;
            }
            desti->PucFerCercaBinariaAssociat = origen->PucFerCercaBinariaAssociat;
        }
    }
    if (origen->visible == CAMP_AMB_TAULES_ASSOCIADES) {
        if (CopiaTaulesAssociades(&desti->TaulesAssociades, &desti->NTaulesAssociades,
                                                  origen->TaulesAssociades, origen->NTaulesAssociades))
            return 1;
        desti->visible = CAMP_AMB_TAULES_ASSOCIADES;
    }
    if (CopiaMesuresQualitat(&desti->qualitat, &origen->qualitat, nullptr)) return 1;
    return 0;
}

// Makes an independent copy with its files closed and without relational values. The destination
// is overwritten without being released, so it must hold nothing. It returns 0 when done; after a
// failure, 1, the destination counts just the fields copied completely and can be released.
int CopiaBDXP(BDXP *desti, const BDXP *origen)
{
    memcpy(desti, origen, sizeof *desti);
    desti->pfBD = nullptr;
    desti->pfmBD = nullptr;
    desti->ValorsRelacionals = nullptr;
    desti->Camp = nullptr;
    // The count starts at 0 and rises with each finished field, so it never covers a record that
    // was not copied.
    desti->ncamps = 0;
    if (origen->EsTaulaTemporal) {
        char *nom = DonaNomFitxerTemporal("expr", ".dbf");
        if (!nom) {
            desti->EsTaulaTemporal = 0; // the copy does not own the source's file
            return 1;
        }
        // A temporary table needs a file of its own, since DestrueixBDXP deletes the file of such
        // a table and would take it from the other.
        CopiaCadenaAcotada(desti->NomFitxer, nom, sizeof desti->NomFitxer);
        free(nom);
        if (CopiaFitxerAmbDates(desti->NomFitxer, origen->NomFitxer, 1) != 0) return 1;
    }
    if (origen->ncamps == 0) return 0;
    desti->Camp = (CAMP_BDXP *)calloc(origen->ncamps, sizeof(CAMP_BDXP));
    if (!desti->Camp) {
        MostraErrorMancaMemoria();
        return 1;
    }
    for (uint32_t i = 0; i < origen->ncamps; i++) {
        if (CopiaCampBDXP(&desti->Camp[i], &origen->Camp[i])) {
            // The failed field keeps nothing of the source that its release could free twice.
            AlliberaExtresCampBDXP(&desti->Camp[i]);
            if (desti->Camp[i].NomFitxerAssociat || desti->Camp[i].SubCamp) AlliberaEnllacREL1Camp(&desti->Camp[i]);
            // The failed field i has just been emptied and is left out of the count; fields 0 to i
            // - 1 stay valid.
            desti->ncamps = i;
            return 1;
        }
        desti->ncamps = i + 1;
    }
    // Links that share another field's associated file share the copy of its value index.
    for (uint32_t i = 0; i < desti->ncamps; i++) {
        CAMP_BDXP *c = &desti->Camp[i];
        int32_t p = c->CampPropietariAssociat;
        // A second pass is needed because an owner may come after the field that uses it. The
        // index p means the same field in both tables, as the order is kept.
        if (c->visible != CAMP_AMB_FITXER_ASSOCIAT || p < 0 || (uint32_t)p >= desti->ncamps) continue;
        c->IndexValors = desti->Camp[p].IndexValors;
        c->PucFerCercaBinariaAssociat = origen->Camp[i].PucFerCercaBinariaAssociat;
    }
    return 0;
}

// ---- Compare -----------------------------------------------------------------------------------------------

static int Difereix(int flags, const char *text)
{
    // Returns 1 in each case, so callers can report and leave in one statement; the message
    // appears only with the show flag.
    if (flags & COMPARA_BDXP_MOSTRA) MostraMissatgeError(text);
    return 1;
}

int ComparaCampBDXP(const CAMP_BDXP *a, const CAMP_BDXP *b, int flags)
{
    if (!a || !b) {
        if (!a && !b) return 0;
        return Difereix(flags, "Null field pointer");
    }
    // Without structure flags everything is compared. The strict flag alone keeps name, type and
    // decimals. The lax flag alone drops decimals, widths and offsets but still compares
    // descriptions, units, links and other descriptive members. With both, just name and type
    // remain.
    bool estructura = flags & (COMPARA_BDXP_ESTRUCTURA | COMPARA_BDXP_ESTRUCTURA_LAXA);
    bool laxa = flags & COMPARA_BDXP_ESTRUCTURA_LAXA;
    // This comparison respects case, unlike the lookups by name.
    if (strcmp(a->NomCamp, b->NomCamp) != 0) return Difereix(flags, "Different field name");
    if (!estructura && _stricmp(a->NomCampClassic, b->NomCampClassic) != 0)
        return Difereix(flags, "Different classical field name");
    if (a->tipus != b->tipus) return Difereix(flags, "Different field type");
    if (!laxa && a->decimals != b->decimals) return Difereix(flags, "Different decimal figures");
    if (!estructura) {
        if (a->BytesPerCamp != b->BytesPerCamp) return Difereix(flags, "Different bytes per field");
        if (a->BytesAcumulats != b->BytesAcumulats) return Difereix(flags, "Different accumulated bytes");
    }
    if (!(flags & COMPARA_BDXP_ESTRUCTURA)) {
        for (int l = 0; l < N_DESCRIPCIONS_CAMP; l++) {
            const char *sa = a->separador.text[l], *sb = b->separador.text[l];
            // A null separator and an empty one count as different.
            if (sa && sb) {
                if (strcmp(sa, sb) != 0) return Difereix(flags, "Different separator");
            } else if (sa || sb) {
                return Difereix(flags, "Null separator pointer");
            }
            if (strcmp(a->DescripcioCamp[l], b->DescripcioCamp[l]) != 0)
                return Difereix(flags, "Different field description");
        }
        if ((a->DefinicioURL == nullptr) != (b->DefinicioURL == nullptr) ||
            (a->DefinicioURL && strcmp(a->DefinicioURL, b->DefinicioURL) != 0))
            return Difereix(flags, "Different field URL definition");
        if (a->simbolitzable != b->simbolitzable) return Difereix(flags, "Different symbolizable");
        if (a->CampDescHipervincle != b->CampDescHipervincle)
            return Difereix(flags, "Different field description of link");
        if (a->EsHipervincle != b->EsHipervincle) return Difereix(flags, "Different field is link");
        if (a->EsContingutIncrustat != b->EsContingutIncrustat) return Difereix(flags, "Different field is embed");
        if (a->EsExpressio != b->EsExpressio) return Difereix(flags, "Different field is expression");
        if (a->NivellJerarquic != b->NivellJerarquic) return Difereix(flags, "Different field is jerarquic level");
        if (a->visible != b->visible) return Difereix(flags, "Different visible");
        if (a->visible == CAMP_AMB_TAULES_ASSOCIADES) {
            if (a->NTaulesAssociades != b->NTaulesAssociades)
                return Difereix(flags, "Different number of associated tables");
            // The counts are equal by now, so one index serves both lists. The flags are passed
            // on, so linked tables are compared to the same degree.
            for (uint32_t j = 0; j < a->NTaulesAssociades; j++) {
                if (!a->TaulesAssociades || !b->TaulesAssociades)
                    return Difereix(flags, "Null Associated table pointer");
                if (ComparaBD(&a->TaulesAssociades[j], &b->TaulesAssociades[j], flags)) return 1;
            }
        }
        if (a->TractamentVariable != b->TractamentVariable) return Difereix(flags, "Different variable treatment");
        if (strcmp(a->unitats, b->unitats) != 0) return Difereix(flags, "Different field units");
        if (a->MostrarUnitats != b->MostrarUnitats) return Difereix(flags, "Different show units");
        if (strcmp(a->DefinicioNoData, b->DefinicioNoData) != 0) return Difereix(flags, "Different nodata definition");
        if (a->TipusCampGeoTopo != b->TipusCampGeoTopo) return Difereix(flags, "Different GeoTopo field type");
        if (a->color != b->color) return Difereix(flags, "Different color");
    }
    if (!estructura) {
        // The sense is reversed here: ComparaQualitat gives zero for a difference, while
        // SonDiferentsEstadistics below gives non-zero.
        if (!ComparaQualitat(&a->qualitat, &b->qualitat)) return Difereix(flags, "Different quality parameters");
        if (a->AmpleDesitjat != b->AmpleDesitjat) return Difereix(flags, "Different desired width");
        if (a->AmpleDesitjatOriginal != b->AmpleDesitjatOriginal)
            return Difereix(flags, "Different desired original width");
        if (memcmp(a->reserved_1, b->reserved_1, sizeof a->reserved_1) != 0) return Difereix(flags, "Different reserved_1");
        if (memcmp(a->reserved_2, b->reserved_2, sizeof a->reserved_2) != 0) return Difereix(flags, "Different reserved_2");
        if (a->MDX_camp != b->MDX_camp) return Difereix(flags, "Different MDX field");
        if (SonDiferentsEstadistics(&a->estadistics, &b->estadistics)) return Difereix(flags, "Different statistics");
        if (a->TaulaOrigen[0] || b->TaulaOrigen[0]) {
            // Two empty origins are equal and a single empty one is a difference. Two filled ones
            // are compared as files, not as texts.
            if (!a->TaulaOrigen[0] || !b->TaulaOrigen[0] || EsMateixFitxer(a->TaulaOrigen, b->TaulaOrigen, 0, nullptr) != 1)
                return Difereix(flags, "Different origin table");
        }
    }
    return 0;
}

// Tables of the arcs and nodes of one layer ("...A" and "...N") count as one.
static bool SonTaulesArcINode(const char *a, const char *b)
{
    std::string x = a, y = b;
    auto treu = [](std::string &s) {
        size_t barra = s.find_last_of("\\/");
        size_t punt = s.rfind('.');
        // A dot counts as the start of an extension only after the last path separator, so the one
        // in a folder such as "v1.2" is left alone.
        if (punt != std::string::npos && (barra == std::string::npos || punt > barra)) s.resize(punt);
    };
    treu(x);
    treu(y);
    if (x.size() < 2 || y.size() < 2 || x.size() != y.size()) return false;
    // "RIUSA.dbf" and "RIUSN.dbf" reduce to RIUSA and RIUSN: the last letters are A and N, the
    // rest is equal ignoring case, so they match. Two tables ending in A do not match here.
    char ua = (char)toupper((unsigned char)x.back()), ub = (char)toupper((unsigned char)y.back());
    if (!((ua == 'A' && ub == 'N') || (ua == 'N' && ub == 'A'))) return false;
    return _strnicmp(x.c_str(), y.c_str(), x.size() - 1) == 0;
}

// Returns 0 for equal and 1 for different, keeping just the first difference found, since each
// later test is skipped once one is set. Two null tables are equal. The path is part of the full
// comparison, so tables of different files differ unless a structure flag is given.
int ComparaBDXP(const BDXP *a, const BDXP *b, int flags)
{
    const char *diferencia = nullptr;
    // Declared out here because the difference may point into this text after the loop has ended.
    std::string text_camp;
    bool estructura = flags & (COMPARA_BDXP_ESTRUCTURA | COMPARA_BDXP_ESTRUCTURA_LAXA);
    if (!a && !b) return 0;
    if (!a || !b) {
        diferencia = "Null pointer";
    } else if (SonTaulesArcINode(a->NomFitxer, b->NomFitxer)) {
        // Decided from the names alone: neither fields nor flags are considered for an arc and
        // node pair.
        return 0;
    } else {
        if (!estructura) {
            if (a->EsTaulaTemporal != b->EsTaulaTemporal) diferencia = "Different EsTaulaTemporal field";
            else if (strcmp(a->NomFitxer, b->NomFitxer) != 0) diferencia = "Different file names";
            else if (a->EstatFitxer.trobat != b->EstatFitxer.trobat) diferencia = "Different \"reliable data\")";
            else if (ComparaEstatFitxer(&a->EstatFitxer, &b->EstatFitxer) != 0) diferencia = "Different file attributes";
            else if (strcmp(a->certificat, b->certificat) != 0) diferencia = "Different certificate";
            else if (a->CharSet != b->CharSet) diferencia = "Different character set";
            else if (strcmp(a->ModeLectura, b->ModeLectura) != 0) diferencia = "Different fopen mode";
            else if (a->ModeAcces != b->ModeAcces) diferencia = "Different file access mode";
            else if (a->nRegistres != b->nRegistres) diferencia = "Different number of records";
        }
        // The record length still counts in the strict structural comparison; only the lax one
        // ignores it.
        if (!diferencia && !(flags & COMPARA_BDXP_ESTRUCTURA_LAXA) && a->BytesPerRegistre != b->BytesPerRegistre)
            diferencia = "Different bytes per record";
        if (!diferencia && a->ncamps != b->ncamps) diferencia = "Different number of fields";
        if (!diferencia && a->ncamps && (!a->Camp || !b->Camp)) diferencia = "No fields on one table ";
        for (uint32_t i = 0; !diferencia && i < a->ncamps; i++) {
            // With the show flag a field difference gives two messages: the detail from
            // ComparaCampBDXP, then the one below with the field's index and both paths.
            if (ComparaCampBDXP(&a->Camp[i], &b->Camp[i], flags)) {
                text_camp = FormataText("Different field (%u)", i);
                diferencia = text_camp.c_str();
            }
        }
        if (!diferencia && !estructura) {
            if (a->OffsetPrimerRegistre != b->OffsetPrimerRegistre) diferencia = "Different Offset first record";
            else if (a->IdGrafic != b->IdGrafic) diferencia = "Different IdGrafic field";
            else if (a->IdEntitat != b->IdEntitat) diferencia = "Different IdEntitat field";
            else if (a->any != b->any) diferencia = "Different year";
            else if (a->mes != b->mes) diferencia = "Different month";
            else if (a->dia != b->dia) diferencia = "Different day";
            else if (a->versio != b->versio) diferencia = "Different DBF version";
            else if (memcmp(a->reserved_1, b->reserved_1, 2) != 0) diferencia = "Different reserved_1";
            else if (a->transaction_flag != b->transaction_flag) diferencia = "Different transaction flag";
            else if (a->encryption_flag != b->encryption_flag) diferencia = "Different encryption flag";
            else if (memcmp(a->dbf_on_a_LAN, b->dbf_on_a_LAN, 12) != 0) diferencia = "Different dbf_on_a_LAN";
            else if (a->MDX_flag != b->MDX_flag) diferencia = "Different MDX_flag";
            else if (memcmp(a->reserved_2, b->reserved_2, 2) != 0) diferencia = "Different reserved_2";
            else if (a->CampQueTeFitxerObert != b->CampQueTeFitxerObert) diferencia = "Different CampQueTeFitxerObert";
            else if (a->CampRelacional != b->CampRelacional) diferencia = "Different relational field";
            else if (a->PucFerCercaBinaria != b->PucFerCercaBinaria) diferencia = "Different \"can do binary search\"";
        }
    }
    if (!diferencia) return 0;
    if (flags & COMPARA_BDXP_MOSTRA) {
        std::string text = FormataText("Comparing\n\t%s\nand\n\t%s\n\n-> %s.\n\n", a ? a->NomFitxer : "NULL",
                                       b ? b->NomFitxer : "NULL", diferencia);
        if (a && b && _stricmp(a->NomFitxer, b->NomFitxer) != 0)
            text += "Check DBF or the corresponding REL.";
        else
            text += "Check the corresponding REL.";
        MostraMissatgeError(text.c_str());
    }
    return 1;
}

// ---- Release -----------------------------------------------------------------------------------------------

void AlliberaCampsBDXP(BDXP *bd_xp)
{
    // Fields linked to an associated file share its structures: those are released once, by their owner.
    TancaEstructuresAssociadesBDXP(bd_xp);
    // Separators, quality data, URLs and linked tables belong to each single field, so they are
    // freed one by one after the shared structures are gone.
    for (uint32_t i = 0; i < bd_xp->ncamps; i++) AlliberaExtresCampBDXP(&bd_xp->Camp[i]);
    free(bd_xp->Camp);
    bd_xp->Camp = nullptr;
    bd_xp->ncamps = 0;
}

// Accepts null. Files are closed first because the handles sit in the records freed next. The file
// on disk stays, even for a temporary table.
void AlliberaBDXP(BDXP *bd_xp)
{
    if (!bd_xp) return;
    TancaFitxersBDXP(bd_xp);
    AlliberaCampsBDXP(bd_xp);
    free(bd_xp);
}

// Like AlliberaBDXP, but a temporary table also loses its file. The deletion waits until the file
// is closed, since Windows normally refuses to delete an open one, and precedes the final free
// because the path is inside the record.
void DestrueixBDXP(BDXP *bd_xp)
{
    if (!bd_xp) return;
    TancaFitxersBDXP(bd_xp);
    AlliberaCampsBDXP(bd_xp);
    if (bd_xp->EsTaulaTemporal) EsborraFitxer(bd_xp->NomFitxer);
    free(bd_xp);
}

// AlliberaBDXP runs both closing steps again, so these must stay harmless when called on a table
// already closed.
void TancaIAlliberaBDXP(BDXP *bd_xp)
{
    if (!bd_xp) return;
    TancaFitxersBDXP(bd_xp);
    TancaEstructuresAssociadesBDXP(bd_xp);
    AlliberaBDXP(bd_xp);
}

// ---- Unique names and widths -------------------------------------------------------------------------------

static bool AltreCampTeNom(const BDXP *bd_xp, const CAMP_BDXP *camp, const char *nom)
{
    // The field itself is recognised by its address, so it may be a member of the table or a
    // record not yet added to it.
    for (uint32_t i = 0; i < bd_xp->ncamps; i++)
        if (&bd_xp->Camp[i] != camp && _stricmp(bd_xp->Camp[i].NomCamp, nom) == 0) return true;
    return false;
}

static bool AltreCampTeDescripcio(const BDXP *bd_xp, const CAMP_BDXP *camp, const char *descripcio)
{
    for (uint32_t i = 0; i < bd_xp->ncamps; i++)
        if (&bd_xp->Camp[i] != camp && _stricmp(bd_xp->Camp[i].DescripcioCamp[0], descripcio) == 0) return true;
    return false;
}

// Returns 0 when nothing had to change, 1 when the name or description was altered and 2 when no
// free variant was found. The limit includes the terminator, so 11 allows 10 bytes; a value out of
// range means the full 129.
int FesNomCampUnic(CAMP_BDXP *camp, BDXP *bd_xp, int nomes_noms, int limit)
{
    if (limit <= 0 || limit > MIDA_NOM_CAMP_BDXP) limit = MIDA_NOM_CAMP_BDXP;
    int resultat = 0;
    unsigned numero_nom = 0;
    if (AltreCampTeNom(bd_xp, camp, camp->NomCamp)) {
        std::string base = camp->NomCamp;
        // The numbers are tried in groups of equal digit count, 2 to 9, 10 to 99 and 100 to 257,
        // so that the name is cut no more than the group requires.
        struct Etapa {
            unsigned primer, darrer;
            size_t xifres;
        } etapes[] = {{2, 9, 1}, {10, 99, 2}, {100, 257, 3}};
        bool trobat = false;
        for (const Etapa &e : etapes) {
            // With limit 11, "POBLACIO_A" is cut to 9 bytes and becomes "POBLACIO_2"; in the next
            // group it is cut to 8, giving "POBLACIO10". If the limit leaves no room for a root,
            // the name is just the number.
            size_t cap = (size_t)limit - 1 >= e.xifres ? (size_t)limit - 1 - e.xifres : 0;
            std::string arrel = base.substr(0, std::min(base.size(), cap));
            for (unsigned n = e.primer; n <= e.darrer && !trobat; n++) {
                std::string prova = arrel + std::to_string(n);
                if (!AltreCampTeNom(bd_xp, camp, prova.c_str())) {
                    CopiaCadenaAcotada(camp->NomCamp, prova.c_str(), sizeof camp->NomCamp);
                    numero_nom = n;
                    trobat = true;
                }
            }
            if (trobat) break;
        }
        if (!trobat) {
            ErrorInternCapcaDBF(4033);
            return 2;
        }
        resultat = 1;
    }
    // Empty descriptions are never treated as duplicates.
    if (!nomes_noms && !EsCadenaBuida(camp->DescripcioCamp[0]) &&
        AltreCampTeDescripcio(bd_xp, camp, camp->DescripcioCamp[0])) {
        std::string base = camp->DescripcioCamp[0];
        // The description starts from the number given to the name, so a field renamed to "CODI3"
        // tends to get " (3)". It may end higher if that text is taken, and 2 is the start when
        // the name was already unique.
        unsigned n = numero_nom ? numero_nom : 2;
        for (; n < 256; n++) {
            std::string sufix = " (" + std::to_string(n) + ")";
            // The original text is cut to leave room for the suffix: " (3)" has 4 bytes, so at
            // most 2143 bytes of the description remain.
            size_t cap = MIDA_DESCRIPCIO_CAMP_BDXP - 1 - sufix.size();
            std::string prova = base.substr(0, std::min(base.size(), cap)) + sufix;
            if (!AltreCampTeDescripcio(bd_xp, camp, prova.c_str())) {
                CopiaCadenaAcotada(camp->DescripcioCamp[0], prova.c_str(), sizeof camp->DescripcioCamp[0]);
                return 1;
            }
        }
        ErrorInternCapcaDBF(4096);
        // Reached also when the name was changed above, so a result of 2 does not mean that the
        // field is untouched.
        return 2;
    }
    return resultat;
}

uint8_t CalculaAmpladaVisualitzacioCamp(const CAMP_BDXP *camp)
{
    size_t nom = strlen(camp->NomCamp), descripcio = strlen(camp->DescripcioCamp[0]);
    size_t amplada;
    if (camp->tipus == 'D') {
        // A stored date has 8 digits and is shown with two separators, hence 8 + 2 = 10. Dates
        // skip the screen cap applied to the other types.
        amplada = std::max({nom, descripcio, (size_t)camp->BytesPerCamp + 2});
    } else {
        amplada = std::max({(size_t)camp->BytesPerCamp, nom, descripcio});
        size_t cap = 80;
        // The cap grows with the screen: 800 pixels give 75 characters, 1920 give 180. When the
        // resolution is not known it stays at 80.
        if (ResolucioHoritzontalPantalla > 0) cap = (size_t)(ResolucioHoritzontalPantalla * 0.00125 * 80 * 0.94);
        if (amplada > cap) amplada = cap;
    }
    // Stored in a byte: a wider result keeps the widest value a byte holds.
    return (uint8_t)(amplada > 255 ? 255 : amplada);
}

// Decimal logarithm of the magnitude, with 0 for values next to zero, where log10 would run to
// minus infinity. The sign is dropped here; the caller adds room for the minus.
static double LogAmplada(double x)
{
    if (x > -1e-9 && x < 1e-9) return 0;
    if (fabs(x) > 5.551115123125783e-15) return log10(fabs(x));
    return 0;
}

// Width that holds both extremes with the given decimals. For -1234.5 and 99 with 2 decimals the
// logarithm is 3.09, so 1 for the sign, 3 digits, 3 for point and decimals and the final 1 make 8,
// the length of "-1234.50". The decimals may be lowered, so the caller must use the value left
// there.
uint32_t CalculaAmpladaCampNumeric(double minim, double maxim, uint8_t *decimals)
{
    double l = std::max(LogAmplada(minim), LogAmplada(maxim));
    // The whole part of the logarithm is one less than the digit count, which the final + 1 makes
    // up; a one-digit value therefore gets a spare place. The bound of 1e6 keeps the conversion
    // defined for an infinite extreme.
    uint32_t xifres = l >= 1 ? (uint32_t)std::min(l, 1e6) : 1;
    uint32_t amplada = (minim < 0 ? 1 : 0) + xifres + (*decimals > 0 ? *decimals + 1u : 0u) + 1;
    if (amplada > 20) {
        // Decimals give way before integer digits: 0 to 1e11 with 10 decimals asks for 23, and 23
        // - 10 = 13 leaves 7 decimals in a width of 20. When the integer part alone fills the
        // width, none remain.
        if (amplada - *decimals < 20)
            *decimals = (uint8_t)(20 - (amplada - *decimals));
        else
            *decimals = 0;
        amplada = 20;
    }
    return amplada;
}

int NombreXifresEnter(uint32_t n) { return NombreXifresEnter64(n); }

int NombreXifresEnter64(uint64_t n)
{
    // Zero counts as one digit. Repeated integer division avoids the rounding of log10 near powers
    // of ten: 1000 is divided three times and gives 4.
    int xifres = 1;
    while (n >= 10) {
        n /= 10;
        xifres++;
    }
    return xifres;
}

int NombreXifresMaxim(int32_t a, int32_t b)
{
    // Zero is set apart because its logarithm is minus infinity. The conversion to double comes
    // before the absolute value, as the lowest 32-bit integer has no positive counterpart in 32
    // bits.
    double la = a == 0 ? 0 : log10(fabs((double)a)) + (a < 0 ? 1 : 0);
    double lb = b == 0 ? 0 : log10(fabs((double)b));
    return (int)std::max(la, lb);
}

// ---- Geometry and topology field types ---------------------------------------------------------------------

namespace {
// Ties a role code, the one kept in TipusCampGeoTopo, to the REL key that names the field and to
// the field name assumed when the key is absent.
struct TipusGeoTopo {
    uint8_t codi;
    const char *clau;
    const char *nom;
};
// The first entry has no key, because that field is known through IdGrafic; it must stay first,
// since the reading loop starts at 1. Codes need not follow the order of the rows.
const TipusGeoTopo kTipusGeoTopo[] = {
    {1, nullptr, "ID_GRAFIC"},
    {2, "NomCampCoordX", "MAPX"},
    {3, "NomCampCoordY", "MAPY"},
    {17, "NomCampCoordZ", "MAPZ"},
    {4, "NomCampNVertexs", "N_VERTEXS"},
    {5, "NomCampLongitudArc", "LONG_ARC"},
    {6, "NomCampLongitudArcEllipsoidal", "LONG_ARCE"},
    {7, "NomCampNodeIni", "NODE_INI"},
    {8, "NomCampNodeFi", "NODE_FI"},
    {9, "NomCampArcsANode", "ARCS_A_NOD"},
    {10, "NomCampTipusNode", "TIPUS_NODE"},
    {11, "NomCampPerimetre", "PERIMETRE"},
    {12, "NomCampPerimetreEllipsoidal", "PERIMETREE"},
    {13, "NomCampArea", "AREA"},
    {14, "NomCampAreaEllipsoidal", "AREAE"},
    {15, "NomCampNArcs", "N_ARCS"},
    {16, "NomCampNPoligons", "N_POLIG"},
    {18, "NomCampPerimetre3D", "PERIM_3D"},
    {19, "NomCampArea3D", "AREA_3D"},
    {20, "NomCampPendent", "PENDENT"},
    {21, "NomCampOrientacio", "ORIENTACIO"},
};
} // namespace

// Marks the fields that have a geometric or topological role, so the fields and IdGrafic must be
// in place already. Without a REL file next to the table nothing is marked, not even the graphic
// identifier.
void LlegeixTipusGeoTopoREL(BDXP *bd_xp)
{
    char rel[MAX_PATH];
    CopiaCadenaAcotada(rel, bd_xp->NomFitxer, sizeof rel);
    CanviaExtensioFitxer(rel, "rel");
    if (AccesFitxer(rel, 0) != 0) return;
    if (bd_xp->IdGrafic < bd_xp->ncamps) bd_xp->Camp[bd_xp->IdGrafic].TipusCampGeoTopo = 1;
    for (size_t k = 1; k < sizeof kTipusGeoTopo / sizeof kTipusGeoTopo[0]; k++) {
        char nom[MIDA_NOM_CAMP_BDXP];
        // Without an entry in the REL the usual name is searched for, so a field called MAPX gets
        // code 2 even if the REL does not mention it.
        LlegeixCadenaINI("GEOMETRIA_I_TOPOLOGIA", kTipusGeoTopo[k].clau, kTipusGeoTopo[k].nom, nom, sizeof nom, rel);
        int32_t i = CercaIndexCamp(bd_xp, -1, nom);
        // A role whose field is not in the table is passed over. If two roles name the same field,
        // the later row wins.
        if (i >= 0) bd_xp->Camp[i].TipusCampGeoTopo = kTipusGeoTopo[k].codi;
    }
}

void AvisaCamps3DPoligons(const char *nom_fitxer)
{
    static bool avisat = false;
    // One notice per run of the program. The mark is set only once a message is about to be shown,
    // so layers without such fields do not use it up.
    if (avisat || !nom_fitxer) return;
    char extensio[MAX_PATH];
    DonaExtensioFitxer(extensio, sizeof extensio, nom_fitxer);
    if (_stricmp(extensio, "pol") != 0) return;
    char taula[MAX_PATH];
    TreuExtensio(taula, sizeof taula, nom_fitxer);
    // The polygon table is named after the layer: "x.pol" leads to "xP.dbf".
    ConcatenaCadenaAcotada(taula, "P.dbf", sizeof taula);
    BDXP *bd_xp = LlegeixBDXPAmbREL(taula);
    if (!bd_xp) return;
    std::string noms;
    for (uint32_t i = 0; i < bd_xp->ncamps; i++) {
        uint8_t t = bd_xp->Camp[i].TipusCampGeoTopo;
        // Codes 18 to 21 are the 3D perimeter, the 3D area, the slope and the orientation in the
        // table of roles above.
        if (t >= 18 && t <= 21) {
            if (!noms.empty()) noms += ", ";
            noms += bd_xp->Camp[i].NomCamp;
        }
    }
    // The names were copied into the text, so the table can go before the early return that
    // follows.
    AlliberaBDXP(bd_xp);
    if (noms.empty()) return;
    avisat = true;
    MostraMissatgeInformacio(FormataMissatge(9402, noms.c_str()).c_str());
}
