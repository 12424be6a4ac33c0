// The life cycle of the table handle and of field paths, which the tables set up, copy, compare and release
// themselves: the handle's own names here, its descriptor through the operations of its kind. The handle's
// accessors and the paths' resolution read ODBC and band tables, and stand in the REL layer
// (rel/odbc_dbf.cpp, rel/accescamp.cpp).
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "dbf/CapcaDBF.h"
#include "dbf/accescamp.h"
#include "dbf/odbc_dbf.h"
#include "general/memoria.h"
#include "general/cadenes.h"
#include "general/missatge.h"
#include "general/textcomu.h"

// Copies, compares and releases table handles and field paths, keeping for each handle kind a slot
// with the operations that know its descriptor. A handle owns its three names and its descriptor:
// the names are treated here directly, while the descriptor goes through the slot chosen by
// TipusBD. A kind's operations must therefore be declared before a handle of that kind holding a
// descriptor is copied, compared or released; otherwise the internal error appears. Results follow
// two conventions: the handle functions return 0 for success or equality, the field path functions
// return 1.
uint8_t BlancEsNULL = 0;

namespace {

const char kModulTaulaBD[] = "odbc_dbf";

void ErrorInternTaulaBD(long linia) { MostraMissatgeErrorId(486, linia, kModulTaulaBD); }

using OperacionsDBF = OperacionsDescriptorDe<BDXP, DestrueixBDXP, CopiaBDXP, ComparaBDXP, 0xFF>;

// One slot per kind; the kinds of the layers above fill theirs when they make a descriptor, maybe from
// several threads at once.
std::atomic<const OPERACIONS_DESCRIPTOR_BD *> g_operacions[BD_ODBC + 1] = {nullptr, &OperacionsDBF::operacions,
                                                                          nullptr, nullptr};

// The operations of the handle's kind; null, after the internal error, for a kind without them.
const OPERACIONS_DESCRIPTOR_BD *OperacionsDescriptor(uint8_t tipus, long linia)
{
    // The range test comes first because the kind indexes the table directly: a kind above BD_ODBC
    // gives null without reading past the last slot.
    const OPERACIONS_DESCRIPTOR_BD *o = tipus <= BD_ODBC ? g_operacions[tipus].load() : nullptr;
    if (!o) ErrorInternTaulaBD(linia);
    return o;
}

// Returns 0 when both texts are missing or identical byte for byte, so case counts. A text against
// a null is a difference with its own message, and messages appear only with COMPARA_BD_MOSTRA.
int DifereixText(const char *a, const char *b, int flags, const char *diferent, const char *nul)
{
    if (!a && !b) return 0;
    if (a && b) {
        if (strcmp(a, b) == 0) return 0;
        if (flags & COMPARA_BD_MOSTRA) MostraMissatgeError(diferent);
        return 1;
    }
    if (flags & COMPARA_BD_MOSTRA) MostraMissatgeError(nul);
    return 1;
}

} // namespace

// The block comes zeroed, so its pointers and counts start empty. Null is returned after the
// memory message, and the caller has to stop there.
void *ReservaDescriptorBD(size_t mida)
{
    void *d = calloc(1, mida);
    if (!d) MostraErrorMancaMemoria();
    return d;
}

// An unknown kind, BD_CAP or a null pointer is ignored silently. Declaring a kind again replaces
// its slot. Only the pointer is kept, so the operations must outlive every handle that uses them.
void DeclaraOperacionsDescriptorBD(uint8_t tipus, const OPERACIONS_DESCRIPTOR_BD *operacions)
{
    if (tipus <= BD_ODBC && tipus != BD_CAP && operacions) g_operacions[tipus].store(operacions);
}

// Overwrites the handle without releasing anything, so it must not hold names or a descriptor
// still needed. The descriptor pointer is stored as given, not duplicated, and AlliberaBD will
// later release it.
void InicialitzaBD(BD_TAULA *bd, uint8_t tipus, void *descriptor, uint8_t tipus_relacio)
{
    memset(bd, 0, sizeof *bd);
    bd->TipusBD = tipus;
    bd->descriptor = descriptor;
    bd->TipusRelacio = tipus_relacio;
}

int CopiaBD(BD_TAULA *desti, const BD_TAULA *origen)
{
    // Brings over the plain fields in one go; the owned pointers copied with them still belong to
    // the source, and releasing the destination in that state would free the source's memory.
    memcpy(desti, origen, sizeof *desti);
    // Until each copy is made the destination owns nothing of the source.
    desti->descriptor = nullptr;
    desti->NomREL = desti->alies_join = desti->alies = nullptr;
    if (origen->descriptor) {
        const OPERACIONS_DESCRIPTOR_BD *o = OperacionsDescriptor(origen->TipusBD, __LINE__);
        if (!o || o->Copia(&desti->descriptor, origen->descriptor)) return 1;
    }
    bool error = false;
    desti->NomREL = DuplicaTextAcumulant(origen->NomREL, &error);
    desti->alies_join = DuplicaTextAcumulant(origen->alies_join, &error);
    desti->alies = DuplicaTextAcumulant(origen->alies, &error);
    // One flag gathers the outcome of the three duplications, so the message appears once. What
    // was already copied stays in the destination, and the caller releases it with AlliberaBD.
    if (error) {
        MostraErrorMancaMemoria();
        return 1;
    }
    return 0;
}

int ComparaBD(const BD_TAULA *a, const BD_TAULA *b, int flags)
{
    bool mostra = flags & COMPARA_BD_MOSTRA;
    if (!a && !b) return 0;
    if (!a || !b) {
        if (mostra) MostraMissatgeError("Null bd_# pointer");
        return 1;
    }
    // Kinds must match before the descriptors are looked at, since both are handed to the
    // operations of a single kind.
    if (a->TipusBD != b->TipusBD) {
        if (mostra) MostraMissatgeError("Different BD type");
        return 1;
    }
    if ((a->descriptor == nullptr) != (b->descriptor == nullptr)) {
        if (mostra) MostraMissatgeError("Null BD type pointer");
        return 1;
    }
    // Past the previous test both descriptors are null or neither is, so checking one is enough.
    if (a->descriptor) {
        const OPERACIONS_DESCRIPTOR_BD *o = OperacionsDescriptor(a->TipusBD, __LINE__);
        if (!o || o->Compara(a->descriptor, b->descriptor, flags)) return 1;
    }
    // Either flag alone is enough to leave the three names out of the comparison.
    if (!(flags & (COMPARA_BD_SENSE_NOMS_1 | COMPARA_BD_SENSE_NOMS_2))) {
        if (DifereixText(a->NomREL, b->NomREL, flags, "Different REL name", "Null REL name pointer")) return 1;
        if (DifereixText(a->alies_join, b->alies_join, flags, "Different alies_join name",
                         "Null alies_join name pointer"))
            return 1;
        if (DifereixText(a->alies, b->alies, flags, "Different alies name", "Null alies name pointer")) return 1;
    }
    if (a->TipusRelacio != b->TipusRelacio) return 1;
    return 0;
}

// Leaves an empty handle, so a second call finds nothing to free. The BD_TAULA itself is not
// freed.
void AlliberaBD(BD_TAULA *bd)
{
    if (!bd) return;
    free(bd->NomREL);
    free(bd->alies_join);
    free(bd->alies);
    bd->NomREL = bd->alies_join = bd->alies = nullptr;
    // TipusBD selects the operations that release the descriptor, so it may be reset only after
    // this step.
    if (bd->descriptor) {
        if (const OPERACIONS_DESCRIPTOR_BD *o = OperacionsDescriptor(bd->TipusBD, __LINE__))
            o->Allibera(bd->descriptor);
        bd->descriptor = nullptr;
    }
    bd->TipusBD = BD_CAP;
    bd->TipusRelacio = 0;
    bd->NivellJerarquic = 0;
}

// The outputs stay null and 0 until every table is copied, so a failure never hands over a partial
// array. An empty source is a success.
int CopiaTaulesAssociades(BD_TAULA **desti, uint32_t *n_desti, const BD_TAULA *origen, uint32_t n_origen)
{
    *desti = nullptr;
    *n_desti = 0;
    if (!origen || n_origen == 0) return 0;
    BD_TAULA *taules = (BD_TAULA *)calloc(n_origen, sizeof(BD_TAULA));
    if (!taules) {
        MostraErrorMancaMemoria();
        return 1;
    }
    for (uint32_t j = 0; j < n_origen; j++) {
        if (CopiaBD(&taules[j], &origen[j])) {
            // Includes entry j, whose copy failed halfway: if the third table fails (j = 2),
            // entries 0, 1 and 2 are released.
            for (uint32_t k = 0; k <= j; k++) AlliberaBD(&taules[k]);
            free(taules);
            return 1;
        }
    }
    *desti = taules;
    *n_desti = n_origen;
    return 0;
}

// Returns 1 on success, also for an empty source, which gives an empty path, and 0 when memory
// runs out. The steps are copied flat, and the count is set only once they are in place.
int CopiaAccesACampBD4(AccesACampBD4 *desti, const AccesACampBD4 *origen)
{
    desti->n_passos = 0;
    desti->pas = nullptr;
    if (!origen || origen->n_passos == 0 || !origen->pas) return 1;
    desti->pas = (PAS_ACCES_CAMP_BD4 *)malloc(origen->n_passos * sizeof(PAS_ACCES_CAMP_BD4));
    if (!desti->pas) {
        MostraErrorMancaMemoria();
        return 0;
    }
    memcpy(desti->pas, origen->pas, origen->n_passos * sizeof(PAS_ACCES_CAMP_BD4));
    desti->n_passos = origen->n_passos;
    return 1;
}

// Returns 1 when equal, the reverse of ComparaBD. Steps must match in order, and a null path
// equals only another null, not an empty path.
int ComparaAccesACampBD4(const AccesACampBD4 *a, const AccesACampBD4 *b)
{
    if (!a || !b) return a == b;
    if (a->n_passos != b->n_passos) return 0;
    for (uint16_t i = 0; i < a->n_passos; i++)
        if (a->pas[i].camp != b->pas[i].camp || a->pas[i].taula != b->pas[i].taula) return 0;
    return 1;
}

void AlliberaAccesACampBD4(AccesACampBD4 *acces)
{
    if (!acces) return;
    free(acces->pas);
    acces->pas = nullptr;
    acces->n_passos = 0;
}

// The final zeroing clears the freed pointers, so the structure can be released again or reused;
// the structure itself remains the caller's.
void AlliberaLecturaCampsBD(LECTURA_CAMPS_BD *l)
{
    if (!l) return;
    free(l->camps);
    free(l->amplades);
    free(l->offsets);
    if (l->files) AlliberaMatriu2DGlobal(l->files);
    memset(l, 0, sizeof *l);
}
