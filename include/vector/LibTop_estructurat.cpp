// Writing structured arc and polygon files in one pass: the helpers that stream vertices, points and
// arc-list entries behind a reserved space, the growable tables of fixed-size records, and the two
// finishing operations that put header and records in front of the streamed part.
#include "vector/LibTop_estructurat.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "general/cadenes.h"
#include "general/camins.h"
#include "general/copiafit.h"
#include "general/fitxer.h"
#include "general/memoria.h"
#include "general/missatge.h"
#include "geometry/elements_vector_bytes.h"

using namespace libtop;

namespace {

// Offsets inside a vector file stay below 2^31.
const uint64_t kMaxOffset = 0x7FFFFFFFu;
// Bounds the encoding buffer: with 16-byte vertices, a full block is 65536 bytes per write.
const uint32_t kPerBlocLibTopEstructurat = 4096;

std::string NomComplet(const char *nom, const char *nom2) { return std::string(nom ? nom : "") + (nom2 ? nom2 : ""); }

// Message 40 with the name, or 24 without one.
void ErrorEscripturaNom(const char *nom, const char *nom2)
{
    if (nom) MostraMissatgeErrorId(40, NomComplet(nom, nom2).c_str());
    else MostraMissatgeErrorId(24);
}

// Returns the locked address of a movable block, which the other helpers here take as the table
// itself. A count of 0 still asks for one byte, so that null means failure and not an empty table.
template <class T> T *NouBlocGlobal(uint64_t n, bool zeros)
{
    uint64_t bytes = n * sizeof(T);
    // The product above may have wrapped around. This test discards it before it is used, so a
    // huge count fails instead of yielding a small block.
    if (n > SIZE_MAX / sizeof(T)) return nullptr;
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | (zeros ? GMEM_ZEROINIT : 0), bytes ? (SIZE_T)bytes : 1);
    return h ? (T *)GlobalLock(h) : nullptr;
}

// Grows a table of global memory from n to n_nou entries (new part zeroed when asked); false leaves it whole.
template <class T> bool CreixBlocGlobal(T **taula, uint64_t n, uint64_t n_nou, bool zeros)
{
    // A null table is one the caller chose not to keep, and that counts as success. This lets
    // AmpliaTaulesVectorEstructurat chain its tables without testing each for having been
    // reserved.
    if (!*taula) return true;
    if (n_nou > SIZE_MAX / sizeof(T)) return false;
    T *nou = (T *)ReassignaMemoriaGlobal(*taula, (size_t)(n_nou * sizeof(T)), GMEM_MOVEABLE);
    if (!nou) return false;
    // The flags given to the reallocation carry no zeroing, so the entries from n on are cleared
    // by hand; the first n keep their contents.
    if (zeros && n_nou > n) memset((void *)(nou + n), 0, (size_t)((n_nou - n) * sizeof(T)));
    *taula = nou;
    return true;
}

// Nulling the pointer makes a second release of the same variable do nothing, and the failure path
// of ReservaTaulesVectorEstructurat counts on those nulls.
template <class T> void AlliberaBloc(T **taula)
{
    if (taula && *taula) {
        AlliberaMemoriaGlobal(*taula);
        *taula = nullptr;
    }
}

// The area term is taken relative to the ring's first vertex: on raw map coordinates (a few 1e6) the
// products are 1e12 and more, and their rounding swamps the area of a small ring.
void AcumulaSegment(REGISTRE_POLIGON *area, double *longitud, double x0, double y0, double x1, double y1,
                    const PUNT_2D *origen)
{
    // The unit square run clockwise through (0,0), (0,1), (1,1), (1,0) and back gives the terms 0,
    // 1, 1 and 0. AREA ends at 2, twice the area, since the halving is not done here; the length
    // ends at 4.
    const double dx = x1 - x0, dy = y1 - y0;
    *longitud += std::sqrt(dx * dx + dy * dy);
    if (!area) return;
    const double ox = origen ? origen->x : 0, oy = origen ? origen->y : 0;
    area->AREA += (x1 - ox) * (y0 - oy) - (x0 - ox) * (y1 - oy);
}

// Records encoded in blocks and written from the stream's position. False on a short write.
template <class T, class Codifica>
bool EscriuRegistres(FILE *f, const T *registres, uint32_t n, size_t mida, Codifica codifica)
{
    // Sized for the records given: a writer of many small arcs calls this once per arc.
    std::vector<uint8_t> bloc((size_t)std::min<uint32_t>(n, kPerBlocLibTopEstructurat) * mida);
    // With n = 10000 the blocks hold 4096, 4096 and 1808 records, all encoded in the same buffer.
    // With n = 0 nothing is written and the result is true, so an empty table needs no special
    // case in the callers.
    for (uint32_t i = 0; i < n;) {
        uint32_t k = n - i < kPerBlocLibTopEstructurat ? n - i : kPerBlocLibTopEstructurat;
        for (uint32_t j = 0; j < k; j++) codifica(bloc.data() + (size_t)j * mida, &registres[i + j]);
        if (fwrite(bloc.data(), mida, k, f) != k) return false;
        i += k;
    }
    return true;
}

// The flush brings out write errors that buffering had held back, and ferror catches one left on
// the stream by an earlier call.
bool BuidaLibTopEstructurat(FILE *f) { return fflush(f) == 0 && !ferror(f); }

// Moves the streamed block that starts at `desde` to `a` and checks that it reached the disk. Every
// failure shows message 24 (or the mover's own read message).
bool MouBloc(FILE *f, uint64_t a, uint32_t desde)
{
    // Both callers have checked the target against kMaxOffset by now, so narrowing it to 32 bits
    // for the mover loses nothing.
    if (a == desde) return true;
    // What is still in the stream's buffer has to be out before the block is moved, and a failure
    // here stops the work while the block is still in its old place.
    if (!BuidaLibTopEstructurat(f)) {
        MostraMissatgeErrorId(24);
        return false;
    }
    // Without a name the mover reports its own failures with message 24 (19 for a read).
    if (DesplacaRestaFitxer(f, (uint32_t)a, desde, nullptr) != 0) return false;
    if (!BuidaLibTopEstructurat(f)) {
        MostraMissatgeErrorId(24);
        return false;
    }
    return true;
}

// The header goes on last, once everything behind it is on disk. When it cannot be put there whole, its
// first bytes are cleared as far as possible, so that the file is not taken for a complete one.
bool EscriuCapcaleraDarrera(FILE *f, const char *nom, const char *extensio, uint8_t flags,
                            const ENVOLUPANT *envolupant, uint32_t n)
{
    CAPCALERA_VECTOR c;
    InicialitzaCapcaleraVector(&c);
    char ext[MAX_PATH] = "";
    // An extension given by the caller wins over that of the name. With neither of them, the type
    // is copied from an empty text.
    if (extensio) CopiaCadenaAcotada(ext, extensio, sizeof ext);
    else if (nom) DonaExtensioFitxer(ext, sizeof ext, nom);
    // A leading dot is skipped, so ".arc" and "arc" give the same type.
    CopiaCadenaAcotada(c.tipus, ext[0] == '.' ? ext + 1 : ext, 4);
    c.flags = flags;
    // Without an extent, the header keeps the one its initialisation gave it.
    if (envolupant) c.envolupant = *envolupant;
    c.nElements = n;
    if (EscriuCapcaleraVector(f, &c) == 0 && BuidaLibTopEstructurat(f)) return true;
    // The error state is cleared before the attempt to blank the start of the file. The results of
    // that attempt are not looked at, because the function reports failure either way.
    clearerr(f);
    const uint8_t zeros[8] = {0};
    if (_fseeki64(f, 0, SEEK_SET) == 0) {
        fwrite(zeros, 1, sizeof zeros, f);
        fflush(f);
    }
    MostraMissatgeErrorId(24);
    return false;
}

} // namespace

int ObreFitxerBinariNou(FILE **f, const char *nom_fitxer, int64_t reserva)
{
    *f = nom_fitxer ? ObreFitxer(nom_fitxer, "w+b") : nullptr;
    // The stream is placed beyond the end of the new, empty file, and the space in front is left
    // for the header and records that the finishing operations write. If the seek fails, the file
    // is closed and *f nulled, so that a result of 0 leaves nothing for the caller to close.
    if (*f && reserva > 0 && _fseeki64(*f, reserva, SEEK_SET) != 0) {
        fclose(*f);
        *f = nullptr;
    }
    if (!*f) {
        MostraMissatgeErrorId(51, nom_fitxer ? nom_fitxer : "");
        return 0;
    }
    return 1;
}

int EscriuVertexs(FILE *f, const PUNT_2D *vertexs, uint32_t n)
{
    // Each vertex is encoded to 16 bytes, X at 0 and Y at 8. The finishing check in
    // CompletaFitxerArcs multiplies by the same 16, so the two must change together.
    bool be = EscriuRegistres(f, vertexs, n, 16, [](uint8_t *b, const PUNT_2D *p) {
        PosaF64(b, p->x);
        PosaF64(b + 8, p->y);
    });
    if (!be) {
        MostraMissatgeErrorId(24);
        return 0;
    }
    return 1;
}

int EscriuPuntIEnvolupant(FILE *f, const PUNT_2D *punt, const char *nom_fitxer, const char *nom_fitxer2,
                          ENVOLUPANT *envolupant)
{
    uint8_t b[16];
    PosaF64(b, punt->x);
    PosaF64(b + 8, punt->y);
    if (fwrite(b, 1, sizeof b, f) != sizeof b) {
        ErrorEscripturaNom(nom_fitxer, nom_fitxer2);
        return 0;
    }
    // Widened after the write has succeeded, so a point that failed does not enter the extent.
    if (envolupant) AmpliaEnvolupantAmbPunt(punt, envolupant);
    return 1;
}

void AcumulaLongitudIArea(REGISTRE_POLIGON *area, REGISTRE_ARC *longitud, const PUNT_2D *anterior,
                          const PUNT_2D *actual, const PUNT_2D *origen)
{
    // The overloads differ in the field that receives the length: LONG_ARC for an arc record,
    // PERIMETRE for a polygon record. The area term goes to the separate area record in both, and
    // that may be null.
    AcumulaSegment(area, &longitud->LONG_ARC, anterior->x, anterior->y, actual->x, actual->y, origen);
}

void AcumulaLongitudIArea(REGISTRE_POLIGON *area, REGISTRE_POLIGON *longitud, const PUNT_2D *anterior,
                          const PUNT_2D *actual, const PUNT_2D *origen)
{
    AcumulaSegment(area, &longitud->PERIMETRE, anterior->x, anterior->y, actual->x, actual->y, origen);
}

void AcumulaLongitudIAreaXY(REGISTRE_POLIGON *area, REGISTRE_ARC *longitud, const double *x, const double *y,
                            const PUNT_2D *origen)
{
    // Reads one position before the pointers, so the caller's loop has to start at the second
    // vertex.
    AcumulaSegment(area, &longitud->LONG_ARC, x[-1], y[-1], x[0], y[0], origen);
}

void AcumulaLongitudIAreaXY(REGISTRE_POLIGON *area, REGISTRE_POLIGON *longitud, const double *x, const double *y,
                            const PUNT_2D *origen)
{
    AcumulaSegment(area, &longitud->PERIMETRE, x[-1], y[-1], x[0], y[0], origen);
}

int EscriuEntradaLlistaArcs(FILE *f, const ENTRADA_LLISTA_ARCS *entrada, const char *nom_fitxer,
                            const char *nom_fitxer2)
{
    uint8_t b[MIDA_ENTRADA_LLISTA_ARCS];
    CodificaEntradaLlistaArcs(b, entrada);
    if (fwrite(b, 1, sizeof b, f) != sizeof b) {
        ErrorEscripturaNom(nom_fitxer, nom_fitxer2);
        return 0;
    }
    return 1;
}

int AlineaLlistaArcs(FILE *f, const char *nom_fitxer, const char *nom_fitxer2, uint32_t n_entrades, uint64_t *mida)
{
    *mida += (uint64_t)MIDA_ENTRADA_LLISTA_ARCS * n_entrades;
    // Three entries added to a size of 0 give 15 bytes and one byte of padding. Eight entries give
    // 40 and none, which is why the outer remainder is there: without it a size already aligned
    // would gain 8 bytes.
    const size_t farcit = (size_t)((8 - *mida % 8) % 8);
    const uint8_t zeros[8] = {0};
    if (f && farcit && fwrite(zeros, 1, farcit, f) != farcit) {
        ErrorEscripturaNom(nom_fitxer, nom_fitxer2);
        return 0;
    }
    *mida += farcit;
    return 1;
}

int ReservaTaulesVectorEstructurat(const CAPACITAT_VECTOR_ESTRUCTURAT *capacitat, bool amb_poligons,
                                   REGISTRE_POLIGON **poligons, REGISTRE_ARC **arcs, COSTATS_ARC **costats,
                                   EXTREM_ARC **extrems, double **per_arc, DADES_POLIGON_ESTRUCTURAT **per_poligon,
                                   REGISTRE_Z **rz)
{
    const uint64_t a = capacitat->arcs, p = capacitat->poligons;
    // Every local starts at null so that the failure path can release whatever had been made when
    // a later table failed.
    REGISTRE_POLIGON *t_pol = nullptr;
    REGISTRE_ARC *t_arcs = NouBlocGlobal<REGISTRE_ARC>(a, true);
    COSTATS_ARC *t_costats = nullptr;
    // Two ends per arc, so the ends of arc i have room at 2i and 2i + 1.
    EXTREM_ARC *t_extrems = NouBlocGlobal<EXTREM_ARC>(2 * a, true);
    double *t_per_arc = nullptr;
    DADES_POLIGON_ESTRUCTURAT *t_per_pol = nullptr;
    REGISTRE_Z *t_rz = nullptr;
    bool be = t_arcs && t_extrems;
    if (be && per_arc) be = (t_per_arc = NouBlocGlobal<double>(a, false)) != nullptr;
    if (be && rz) be = (t_rz = NouBlocGlobal<REGISTRE_Z>(a, true)) != nullptr;
    if (be && amb_poligons) {
        be = (t_costats = NouBlocGlobal<COSTATS_ARC>(a, true)) && (t_pol = NouBlocGlobal<REGISTRE_POLIGON>(p, true)) &&
             (t_per_pol = NouBlocGlobal<DADES_POLIGON_ESTRUCTURAT>(p, true));
    }
    // The release also nulls the locals, so the assignments below hand out nulls after a failure
    // and the caller has nothing to free.
    if (!be) {
        AlliberaTaulesVectorEstructurat(&t_pol, &t_arcs, &t_costats, &t_extrems, &t_per_arc, &t_per_pol, &t_rz);
        MostraErrorMancaMemoria();
    }
    // The arc and end tables are written back without a test, so their out pointers are required;
    // the others may be null.
    if (poligons) *poligons = t_pol;
    *arcs = t_arcs;
    if (costats) *costats = t_costats;
    *extrems = t_extrems;
    if (per_arc) *per_arc = t_per_arc;
    if (per_poligon) *per_poligon = t_per_pol;
    if (rz) *rz = t_rz;
    return be ? 1 : 0;
}

int AmpliaTaulesVectorEstructurat(REGISTRE_POLIGON **poligons, REGISTRE_ARC **arcs, COSTATS_ARC **costats,
                                  EXTREM_ARC **extrems, double **per_arc, DADES_POLIGON_ESTRUCTURAT **per_poligon,
                                  REGISTRE_Z **rz, REGISTRE_ARC **arc_actual, REGISTRE_POLIGON **poligon_actual,
                                  DADES_POLIGON_ESTRUCTURAT **per_poligon_actual, EXTREM_ARC **extrem_actual,
                                  CAPACITAT_VECTOR_ESTRUCTURAT *capacitat, uint32_t n_arcs, uint32_t n_poligons,
                                  uint32_t pas, bool amb_poligons, bool amb_z)
{
    // A step of nothing, or one past the 32-bit counts, could never make room.
    auto Nova = [&](uint32_t n, uint32_t cap, uint64_t *nova) {
        *nova = (uint64_t)(n > cap ? n : cap) + pas;
        // The step is added to the larger of count and capacity. With a capacity of 100 and a step
        // of 50, a count of 100 gives 150 and a count of 120 gives 170. The sum is made in 64 bits
        // so that passing the 32-bit limit is noticed instead of wrapping.
        return pas > 0 && *nova <= UINT32_MAX;
    };
    // The count is also the index of the next entry, so a count equal to the capacity already
    // means there is no room for it.
    if (n_arcs >= capacitat->arcs) {
        const uint64_t abans = capacitat->arcs;
        uint64_t nova;
        bool be = Nova(n_arcs, capacitat->arcs, &nova) && CreixBlocGlobal(arcs, abans, nova, true) &&
                  CreixBlocGlobal(extrems, 2 * abans, 2 * nova, true) &&
                  (!amb_z || !rz || CreixBlocGlobal(rz, abans, nova, true)) &&
                  (!amb_poligons || !costats || CreixBlocGlobal(costats, abans, nova, true)) &&
                  (!per_arc || CreixBlocGlobal(per_arc, abans, nova, true));
        if (!be) {
            MostraErrorMancaMemoria();
            return 0;
        }
        // Recorded once every table of the group has grown, so the capacity never claims entries
        // that one of them lacks.
        capacitat->arcs = (uint32_t)nova;
        // Growing may have moved the tables, so the current pointers are set again from the new
        // bases. Any other pointer the caller kept into them has to be recomputed as well.
        if (arc_actual) *arc_actual = *arcs + n_arcs;
        if (extrem_actual) *extrem_actual = *extrems + 2 * (uint64_t)n_arcs;
    }
    if (amb_poligons && n_poligons >= capacitat->poligons) {
        const uint64_t abans = capacitat->poligons;
        uint64_t nova;
        // The polygon table itself must be given here, unlike the optional data per polygon.
        bool be = Nova(n_poligons, capacitat->poligons, &nova) && poligons && CreixBlocGlobal(poligons, abans, nova, true) &&
                  (!per_poligon || CreixBlocGlobal(per_poligon, abans, nova, true));
        if (!be) {
            MostraErrorMancaMemoria();
            return 0;
        }
        capacitat->poligons = (uint32_t)nova;
        if (poligon_actual) *poligon_actual = *poligons + n_poligons;
        if (per_poligon_actual && per_poligon && *per_poligon) *per_poligon_actual = *per_poligon + n_poligons;
    }
    return 1;
}

void AlliberaTaulesVectorEstructurat(REGISTRE_POLIGON **poligons, REGISTRE_ARC **arcs, COSTATS_ARC **costats,
                                     EXTREM_ARC **extrems, double **per_arc,
                                     DADES_POLIGON_ESTRUCTURAT **per_poligon, REGISTRE_Z **rz)
{
    AlliberaBloc(poligons);
    AlliberaBloc(arcs);
    AlliberaBloc(costats);
    AlliberaBloc(extrems);
    AlliberaBloc(per_arc);
    AlliberaBloc(per_poligon);
    AlliberaBloc(rz);
}

uint64_t EstimaMemoriaVectorEstructurat(const CAPACITAT_VECTOR_ESTRUCTURAT *capacitat, bool amb_poligons,
                                        bool amb_per_arc, bool amb_z)
{
    const uint64_t a = capacitat->arcs, p = capacitat->poligons;
    // Follows the tables of ReservaTaulesVectorEstructurat one by one; a table added there has to
    // be counted here and in EstimaCreixementVectorEstructurat too. The counts are already 64-bit,
    // so the products do not wrap at 32 bits.
    uint64_t bytes = (uint64_t)MIDA_REGISTRE_ARC * a + 2 * sizeof(EXTREM_ARC) * a;
    if (amb_z) bytes += (uint64_t)MIDA_REGISTRE_Z * a;
    if (amb_per_arc) bytes += sizeof(double) * a;
    if (amb_poligons)
        bytes += (uint64_t)MIDA_COSTATS_ARC * a + (uint64_t)MIDA_REGISTRE_POLIGON * p +
                 sizeof(DADES_POLIGON_ESTRUCTURAT) * p;
    return bytes;
}

uint64_t EstimaCreixementVectorEstructurat(const CAPACITAT_VECTOR_ESTRUCTURAT *capacitat, uint32_t n_arcs,
                                           uint32_t n_poligons, uint32_t pas, bool amb_poligons, bool amb_per_arc,
                                           bool amb_z)
{
    uint64_t bytes = 0;
    // The same tests as in AmpliaTaulesVectorEstructurat decide whether a group would grow, so the
    // estimate is 0 while there is still room in both.
    if (n_arcs >= capacitat->arcs) {
        uint64_t per_arc = MIDA_REGISTRE_ARC + 2 * sizeof(EXTREM_ARC);
        if (amb_z) per_arc += MIDA_REGISTRE_Z;
        if (amb_poligons) per_arc += MIDA_COSTATS_ARC;
        if (amb_per_arc) per_arc += sizeof(double);
        bytes += (uint64_t)pas * per_arc;
    }
    // A step of 1000 polygons adds 24000 bytes for their own data, at 24 each, besides their
    // records.
    if (amb_poligons && n_poligons >= capacitat->poligons)
        bytes += (uint64_t)pas * (MIDA_REGISTRE_POLIGON + sizeof(DADES_POLIGON_ESTRUCTURAT));
    return bytes;
}

int CompletaFitxerArcs(FILE *f, REGISTRE_ARC *arcs, const char *nom_fitxer, const char *extensio,
                       uint32_t offset_vertexs, uint32_t n, uint8_t flags, const ENVOLUPANT *envolupant,
                       bool en_lloc)
{
    const uint64_t inici = MIDA_CAPCALERA_VECTOR + (uint64_t)MIDA_REGISTRE_ARC * n;
    // A reserve said to hold the records but smaller than them would have them written over the vertices.
    const bool mou = !en_lloc || offset_vertexs < inici;
    // Signed, since the vertices may move either way. If they were streamed from 1000 and the
    // records end at 1400, the shift is 400 and an arc starting at 1000 goes to 1400; if the
    // records end at 800, the shift is -200.
    const int64_t salt = mou ? (int64_t)inici - (int64_t)offset_vertexs : 0;
    // All offsets are checked before any of them, or the file, is changed.
    for (uint32_t i = 0; i < n; i++) {
        int64_t nou = (int64_t)arcs[i].OffsetPrimerVertex + salt;
        // The first comparison rejects a negative offset before the second one converts it to
        // unsigned. The second measures the end of the arc's vertices, not just their start.
        if (nou < (int64_t)inici || (uint64_t)nou + 16 * (uint64_t)arcs[i].N_VERTEXS > kMaxOffset) {
            MostraMissatgeErrorId(24);
            return 0;
        }
    }
    // MouBloc has shown its own message when it fails, so the message here is kept for the limit.
    if (inici > kMaxOffset || (mou && !MouBloc(f, inici, offset_vertexs))) {
        if (inici > kMaxOffset) MostraMissatgeErrorId(24);
        return 0;
    }
    // The caller's table itself is changed, after the move has succeeded. Finishing again with the
    // same table and a move would shift the offsets twice.
    for (uint32_t i = 0; i < n; i++) arcs[i].OffsetPrimerVertex = (uint32_t)((int64_t)arcs[i].OffsetPrimerVertex + salt);
    bool be = _fseeki64(f, MIDA_CAPCALERA_VECTOR, SEEK_SET) == 0 &&
              EscriuRegistres(f, arcs, n, MIDA_REGISTRE_ARC, CodificaRegistreArc) && BuidaLibTopEstructurat(f);
    if (!be) {
        MostraMissatgeErrorId(24);
        return 0;
    }
    if (!EscriuCapcaleraDarrera(f, nom_fitxer, extensio, flags, envolupant, n)) return 0;
    // Whatever follows (a Z section) goes behind the vertices.
    if (_fseeki64(f, 0, SEEK_END) != 0) {
        MostraMissatgeErrorId(24);
        return 0;
    }
    return 1;
}

int CompletaFitxerPoligons(FILE *f, REGISTRE_POLIGON *poligons, const COSTATS_ARC *costats, const char *nom_fitxer,
                           const char *extensio, uint32_t offset_llistes, uint32_t p, uint32_t a, uint8_t flags,
                           const ENVOLUPANT *envolupant, bool desplaca_poligon_0, bool en_lloc)
{
    // The order in the file is header, one side record per arc, polygon records, then the arc
    // lists. The writes further down rely on this same order.
    const uint64_t inici =
        MIDA_CAPCALERA_VECTOR + (uint64_t)MIDA_COSTATS_ARC * a + (uint64_t)MIDA_REGISTRE_POLIGON * p;
    const bool mou = !en_lloc || offset_llistes < inici;
    const int64_t salt = mou ? (int64_t)inici - (int64_t)offset_llistes : 0;
    // When polygon 0 is left out, its offset is neither checked nor shifted and reaches the file
    // as the caller set it.
    const uint32_t primer = desplaca_poligon_0 ? 0 : 1;
    for (uint32_t i = primer; i < p; i++) {
        // The same check as for arcs, here with the length of the polygon's arc list in entries of
        // MIDA_ENTRADA_LLISTA_ARCS bytes, and again before anything is changed.
        int64_t nou = (int64_t)poligons[i].OffsetLlistaArcs + salt;
        if (nou < (int64_t)inici ||
            (uint64_t)nou + (uint64_t)MIDA_ENTRADA_LLISTA_ARCS * poligons[i].N_ARCS > kMaxOffset) {
            MostraMissatgeErrorId(24);
            return 0;
        }
    }
    if (inici > kMaxOffset || (mou && !MouBloc(f, inici, offset_llistes))) {
        if (inici > kMaxOffset) MostraMissatgeErrorId(24);
        return 0;
    }
    for (uint32_t i = primer; i < p; i++)
        poligons[i].OffsetLlistaArcs = (uint32_t)((int64_t)poligons[i].OffsetLlistaArcs + salt);
    // One seek is enough: the polygon records go on where the side records end, which is the place
    // counted in inici.
    bool be = _fseeki64(f, MIDA_CAPCALERA_VECTOR, SEEK_SET) == 0 &&
              EscriuRegistres(f, costats, a, MIDA_COSTATS_ARC, CodificaCostatsArc) &&
              EscriuRegistres(f, poligons, p, MIDA_REGISTRE_POLIGON, CodificaRegistrePoligon) && BuidaLibTopEstructurat(f);
    if (!be) {
        MostraMissatgeErrorId(24);
        return 0;
    }
    // The header counts polygons; the number of arcs is not passed to it.
    if (!EscriuCapcaleraDarrera(f, nom_fitxer, extensio, flags, envolupant, p)) return 0;
    // Writing the header left the stream near the start of the file. Standing at the end again
    // lets a caller append behind the arc lists without overwriting records.
    if (_fseeki64(f, 0, SEEK_END) != 0) {
        MostraMissatgeErrorId(24);
        return 0;
    }
    return 1;
}
