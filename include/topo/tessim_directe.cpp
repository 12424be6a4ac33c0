// The direct input stage: every element of every input read once, its ends snapped, its vertices written
// straight to the result's element file, with its arc record, its two arc ends, its links and its Z record.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dbf/CapcaDBF.h"
#include "general/copiafit.h"
#include "general/camins.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/nombtext.h"
#include "general/temporal.h"
#include "geometry/TopDBF_geom.h"
#include "geometry/ellipsoi.h"
#include "geometry/mesurpla.h"
#include "metadata/metadades.h"
#include "refsys/crea_sr.h"
#include "refsys/f_snyder.h"
#include "refsys/transf_sr.h"
#include "refsys/unitats_sr.h"
#include "topo/memoria_tessim.h"
#include "topo/tessim2.h"
#include "topo/tessim_directe.h"
#include "vector/LibTop.h"
#include "vector/LibTop_nodes.h"
#include "vector/TopDBF.h"
#include "vector/lectvec.h"

namespace {

// The result's per-arc arrays grow together with the rows; each is replaced only when it grew, and the
// capacity counts the new size only when all did.
int AmpliaArcsDirecte(CONTEXT_TESSIM *c, uint32_t nova)
{
    // A request that the current capacity already covers is a success and changes nothing, so
    // callers may pass an upper bound without comparing first.
    if (nova <= c->NArcsReservats) return 0;
    const size_t vella = c->NArcsReservats;
    // A null array is passed over as a success: LongitudEllipsoidal and RegistreZ exist only when
    // the result needs ellipsoidal lengths or Z, and growing must not create them.
    auto Amplia = [&](void **p, size_t mida) {
        if (!*p) return true;
        void *q = ReassignaZerosTessim(*p, nova * mida, vella * mida);
        if (!q) return false;
        *p = q;
        return true;
    };
    // The chain stops at the first array that cannot grow. Those before it are then already larger
    // than NArcsReservats says, which does no harm because the old, smaller capacity is the one
    // that stays in force. ExtremArc holds two entries per arc, hence the doubled element size.
    const bool ok = Amplia(reinterpret_cast<void **>(&c->Arc), sizeof(ARC_TESSIM)) &&
                    Amplia(reinterpret_cast<void **>(&c->RegistreArc), sizeof(REGISTRE_ARC)) &&
                    Amplia(reinterpret_cast<void **>(&c->ExtremArc), 2 * sizeof(EXTREM_ARC)) &&
                    Amplia(reinterpret_cast<void **>(&c->LongitudEllipsoidal), sizeof(double)) &&
                    Amplia(reinterpret_cast<void **>(&c->RegistreZ), sizeof(REGISTRE_Z));
    if (!ok) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    c->NArcsReservats = nova;
    return 0;
}

// Work arrays of one element: its points and, with Z, its values.
struct TreballTessimDirecte {
    // The .vec reader compacts the kept vertices at the front of v, while the .arc reader loads
    // the whole arc there and deletes in place. The vector is reused from element to element and
    // does not shrink, so its size() is not the vertex count of the current element.
    std::vector<PUNT_2D> v;
    // Filled by the .vec reader alone, with one value per kept vertex at the same index as in v.
    // The .arc reader keeps its Z values in a separate buffer, because an arc there can have
    // several values per vertex.
    std::vector<double> z;
};

// Makes room for n points and, if amb_z, n values. Entries left by the previous element are not
// cleared, so the caller must write each one before reading it. A failed allocation becomes
// message 264 and false.
bool AmpliaTreball(TreballTessimDirecte &t, size_t n, bool amb_z)
{
    try {
        if (t.v.size() < n) t.v.resize(n);
        if (amb_z && t.z.size() < n) t.z.resize(n);
    } catch (...) {
        MostraMissatgeErrorId(264);
        return false;
    }
    return true;
}

// Snaps a point through the list: 0 done (the point may have moved), 1 out of memory.
int EnganxaPunt(CONTEXT_TESSIM *c, PUNT_2D *p)
{
    uint32_t i = 0;
    const int r = CercaOInsereixPuntAmbTolerancia(p, &i, &c->Punts, c->Tolerancies.Precisio);
    if (r == PUNT_LLISTA_SENSE_MEMORIA) return 1;
    // The listed coordinates replace the point's own, so arc ends that meet within the tolerance
    // carry identical values from here on. The list is shared by all the inputs, so the order in
    // which they are read can decide which coordinates are kept.
    if (r == PUNT_LLISTA_SUBSTITUEIX) *p = c->Punts.Punt[i];
    return 0;
}

// One arc of n vertices (n >= 2) into the result: its vertices at the end of the element file, its record,
// its ends, its ellipsoidal length, its Z values and its row. 0, or 1 after the message.
int EscriuArcDirecte(CONTEXT_TESSIM *c, const PUNT_2D *v, uint32_t n, const double *z, int32_t nz, uint64_t *offset)
{
    // The new row is the current NArcs, but the count is not raised here. The caller adds the
    // row's links first, also by NArcs, and then increments it.
    const uint32_t a = c->NArcs;
    if (a >= c->NArcsReservats && AmpliaArcsDirecte(c, c->NArcsReservats + N_ARCS_AMPLIACIO_TESSIM)) return 1;
    // Vertex offsets are stored in 32 bits, so the block has to end within that range before
    // anything is written. This check also makes the cast of *offset below lossless.
    if (*offset + 16ull * n > UINT32_MAX) {
        MostraMissatgeErrorId(2033);
        return 1;
    }
    std::vector<uint8_t> bytes(size_t(n) * 16);
    for (uint32_t i = 0; i < n; i++) {
        memcpy(&bytes[i * 16], &v[i].x, 8);
        memcpy(&bytes[i * 16 + 8], &v[i].y, 8);
    }
    // There is no seek before this write: it relies on the output file still being positioned
    // where the previous arc ended, which must be the same place as *offset. Any other use of
    // FitxerSortida between two arcs would break that match.
    if (fwrite(bytes.data(), 1, bytes.size(), c->FitxerSortida) != bytes.size()) {
        MostraMissatgeErrorId(24);
        return 1;
    }
    REGISTRE_ARC &r = c->RegistreArc[a];
    InicialitzaRegistreArc(&r);
    r.N_VERTEXS = n;
    // The offset counts from the start of the vertex block, which for now begins at byte 0 of the
    // file. LlegeixEntradesTessimDirecte adds the room of the header and records once the number
    // of arcs is known.
    r.OffsetPrimerVertex = uint32_t(*offset);
    CalculaEnvolupantPunts(v, n, &r.envolupant);
    LongitudPolilinia(v, n, &r.LONG_ARC);
    *offset += 16ull * n;
    // Arc a owns entries 2a and 2a + 1, its initial and final end: arc 3 fills 6 and 7. They are
    // taken from the vertices after snapping.
    OmpleExtremArc(&c->ExtremArc[2 * a], v[0].x, v[0].y, EXTREM_INICIAL, a, 0);
    OmpleExtremArc(&c->ExtremArc[2 * a + 1], v[n - 1].x, v[n - 1].y, EXTREM_FINAL, a, 0);
    // PropietatProjeccio stays above 2 unless the transformation and the length array were both
    // created, so this test also protects the call that uses TransformacioGeografiques.
    if (c->LongitudEllipsoidal && c->PropietatProjeccio <= 2) {
        // The transformation overwrites the points it is given, so it works on a copy and the
        // caller's plane coordinates stay as they were.
        std::vector<PUNT_2D> g(v, v + n);
        const uint32_t np = n;
        TransformaPuntsPerParts(c->TransformacioGeografiques, g.data(), &np, 1);
        c->LongitudEllipsoidal[a] = LongitudGeodesica(g.data(), n);
    }
    // When the result has Z, this is called for each arc, including those from inputs without Z,
    // which arrive with a null z and nz 0. RegistreZ thus keeps one record per row.
    if (c->Opcions & TESSIM_3D) {
        if (EscriuZElement(&c->RegistreZ[a], z, nz, n, c->FitxerZ)) return 1;
    }
    ARC_TESSIM &fila = c->Arc[a];
    // Clearing the row sets NEnllacos to 0, which AfegeixEnllacDirecte reads to recognise the
    // first link. The row must therefore be written before its links are added.
    memset(&fila, 0, sizeof fila);
    fila.NVertexs = n;
    return 0;
}

// One link of row a appended to the link pool. 0, or 1 after message 264.
int AfegeixEnllacDirecte(CONTEXT_TESSIM *c, uint32_t a, int32_t registre, ENTRADA_TESSIM *e)
{
    const ENLLAC_ATRIBUT l{registre, e};
    // The row stores the pool position of its first link and a count, so its links have to be
    // contiguous. They are, as long as all the links of one arc are added before those of the
    // next.
    if (!c->Arc[a].NEnllacos) c->Arc[a].Enllac = c->NEnllacos;
    if (!ReservaEnllacosAtribut(c, 1, &l)) return 1;
    c->Arc[a].NEnllacos++;
    return 0;
}

// Reads the elements of a .vec file in one pass until a header with a vertex count of 0; reaching
// the end of the file before that is an error. Vertices are filtered as they are read, each
// surviving element becomes one arc with one link, and the identifiers settle the type and width
// of the input's field. On failure e->Fitxer may stay open, and the caller closes it.
int LlegeixEntradaVecTessimDirecte(CONTEXT_TESSIM *c, ENTRADA_TESSIM *e, TreballTessimDirecte &t, uint64_t *offset)
{
    const std::string nom = std::string(e->Nom) + ".vec";
    const bool amb_z = e->Es3D;
    const int32_t nz = amb_z ? 1 : 0;
    // The element count is a hint for the arrays, bounded by what the file can hold (12 bytes at least per
    // element: its header and two vertex lines).
    e->Fitxer = ObreFitxer(nom.c_str(), "rb");
    if (!e->Fitxer) {
        MostraMissatgeErrorId(3, nom.c_str());
        return 1;
    }
    _fseeki64(e->Fitxer, 0, SEEK_END);
    const int64_t mida = _ftelli64(e->Fitxer);
    _fseeki64(e->Fitxer, 0, SEEK_SET);
    const int64_t pista = std::min<int64_t>(DonaNombreElementsVector(nom.c_str()), mida / 12);
    if (uint64_t(c->NArcs) + uint64_t(std::max<int64_t>(pista, 0)) > c->NArcsReservats &&
        AmpliaArcsDirecte(c, uint32_t(std::min<uint64_t>(uint64_t(c->NArcs) + uint64_t(pista), UINT32_MAX))))
        return 1;
    CAMP_BDXP &camp = e->Taula->Camp[0];
    bool numeric = camp.tipus == 'N';
    size_t amplada = camp.BytesPerCamp, llargada_maxima = 0;
    int decimals = camp.decimals, decimals_minims = 0;
    const double t_p = c->Tolerancies.Precisio;
    for (uint32_t element = 0;; element++) {
        // Taken before the header line is read, this is the byte offset of the element in the
        // file. It later becomes the record number of the arc's link.
        const int64_t posicio = _ftelli64(e->Fitxer);
        char linia[MAX_LINIA_CAPCALERA_VEC + 2];
        if (!fgets(linia, sizeof linia, e->Fitxer)) {
            MostraMissatgeErrorId(62);
            return 1;
        }
        const uint32_t n = LlegeixCapcaleraElementVec(linia, true);
        if (!n) break;
        // A vertex count larger than the rest of the file could hold bounds nothing.
        if (int64_t(n) * 4 > mida - posicio) {
            MostraMissatgeErrorId(62);
            return 1;
        }
        if (!AmpliaTreball(t, n, amb_z)) return 1;
        // Counts the vertices kept so far. It cannot pass i, so writing at t.v[quedats] stays
        // within the n places reserved.
        uint32_t quedats = 0;
        for (uint32_t i = 0; i < n; i++) {
            char lv[MAX_LINIA_VERTEX_VEC + 2];
            PUNT_2D p;
            double z = VALOR_Z_NUL;
            if (!fgets(lv, sizeof lv, e->Fitxer) || !LlegeixVertexVec(lv, &p.x, &p.y, amb_z ? &z : nullptr)) {
                MostraMissatgeErrorId(62);
                return 1;
            }
            // Checked before snapping, so a coordinate that is refused does not enter the shared
            // point list.
            if (ComprovaCoordenadesTessim(&p, 1, nom.c_str(), element)) return 1;
            const bool extrem = i == 0 || i == n - 1;
            // Interior vertices are not snapped; they are only compared with the last vertex kept.
            // The first and last go through the list before that comparison, so the filtering uses
            // their final position.
            if (extrem && EnganxaPunt(c, &p)) return 1;
            if (i == 0) {
                t.v[0] = p;
                if (amb_z) t.z[0] = z;
                quedats = 1;
                continue;
            }
            const PUNT_2D &darrer = t.v[quedats - 1];
            if (!PuntsDinsTolerancia(p.x, p.y, darrer.x, darrer.y, t_p)) {
                t.v[quedats] = p;
                if (amb_z) t.z[quedats] = z;
                quedats++;
            } else if (i == n - 1 && quedats >= 2) {
                // With a tolerance of 0.1 and vertices kept at x = 0, 5 and 9.95, an end snapped
                // to 10 is too close to 9.95 to be added. It is far from 5, so it overwrites 9.95
                // and the arc finishes exactly on the snapped point.
                const PUNT_2D &penultim = t.v[quedats - 2];
                // The snapped end takes the place of the last vertex kept, which keeps its own Z.
                if (!PuntsDinsTolerancia(p.x, p.y, penultim.x, penultim.y, t_p)) t.v[quedats - 1] = p;
            }
        }
        // The identifier shapes the input's one-field table.
        char *id = linia;
        while (*id == ' ' || *id == '\t') id++;
        const size_t llargada = strlen(id);
        int dec = 0;
        if (ClassificaCadenaNumerica(id, &dec) == CLASSE_NO_NUMERO) {
            // One identifier that is not a number makes the whole field text, and nothing later in
            // the loop turns it back.
            numeric = false;
            amplada = std::max(amplada, llargada);
        } else {
            decimals = std::max(decimals, dec);
            amplada = std::max(amplada, llargada);
            if (llargada > llargada_maxima) {
                llargada_maxima = llargada;
                decimals_minims = dec;
            } else if (llargada == llargada_maxima) decimals_minims = std::min(decimals_minims, dec);
        }
        // An element left with fewer than two vertices gives no arc and no link, for instance when
        // both ends snap together with nothing between them. Its identifier has already counted
        // towards the field's type and width.
        if (quedats < 2) continue;
        if (EscriuArcDirecte(c, t.v.data(), quedats, amb_z ? t.z.data() : nullptr, nz, offset)) return 1;
        if (AfegeixEnllacDirecte(c, c->NArcs, int32_t(posicio), e)) return 1;
        c->NArcs++;
    }
    if (numeric && decimals > decimals_minims) amplada += size_t(decimals - decimals_minims);
    camp.tipus = numeric ? 'N' : 'C';
    camp.decimals = numeric ? uint8_t(decimals) : 0;
    camp.BytesPerCamp = uint32_t(std::min<size_t>(amplada, MAX_LINIA_CAPCALERA_VEC));
    fclose(e->Fitxer);
    e->Fitxer = nullptr;
    return 0;
}

// Loads the arc records, the index from arc to table records and, where they apply, the Z records
// and polygon sides. It then treats the arcs one by one: read, clean, snap, write, link. The
// unique_ptr guards release the malloc blocks on each return, and the caller closes e->Fitxer
// after a failure.
int LlegeixEntradaArc(CONTEXT_TESSIM *c, ENTRADA_TESSIM *e, TreballTessimDirecte &t, uint64_t *offset)
{
    const std::string nom = std::string(e->Nom) + ".arc";
    if (!e->Taula || e->Taula->IdGrafic >= e->Taula->ncamps) {
        MostraMissatgeError(FormataText("%s\n%s", FormataMissatge(359).c_str(),
                                        FormataMissatge(128, (std::string(e->Nom) + "A.rel").c_str()).c_str())
                                .c_str());
        return 1;
    }
    e->Fitxer = ObreFitxer(nom.c_str(), "rb");
    if (!e->Fitxer) {
        MostraMissatgeErrorId(3, nom.c_str());
        return 1;
    }
    CAPCALERA_VECTOR cap;
    const int rc = LlegeixCapcaleraVector(e->Fitxer, ".arc", &cap);
    // Return codes 2 and 3 of the header reader end the input without a further message here. A
    // header that was read but is newer than version 1.1 gets message 167, and other codes get 62.
    if (rc == 3 || (rc == 0 && !(cap.VersioMajor == 1 && cap.VersioMinor <= 1))) {
        if (rc == 0) MostraMissatgeErrorId(167);
        return 1;
    }
    if (rc) {
        if (rc != 2) MostraMissatgeErrorId(62);
        return 1;
    }
    const uint32_t m = cap.nElements;
    REGISTRE_ARC *arcs = LlegeixArcsVector(e->Fitxer, m, nom.c_str(), true);
    if (!arcs && m) return 1;
    std::unique_ptr<REGISTRE_ARC, decltype(&free)> guard_arcs(arcs, free);
    // Room is made for all m arcs at once. This is an upper bound, since arcs may be skipped
    // below, and it spares repeated growth inside EscriuArcDirecte.
    if (uint64_t(c->NArcs) + m > c->NArcsReservats && AmpliaArcsDirecte(c, uint32_t(std::min<uint64_t>(uint64_t(c->NArcs) + m, UINT32_MAX))))
        return 1;
    // The graphic-identifier index of its table, the table closed again.
    const std::string dbf = std::string(e->Nom) + "A.dbf";
    INDEX_ID_GRAFIC *index = nullptr;
    uint32_t bytes_registre = 0;
    {
        BDXP *capcalera = LlegeixCapcaleraBDXP(dbf.c_str(), 0);
        // The field is looked up by name in the header just read from the .dbf, because the byte
        // position and width passed to the index must be those of that file.
        const int32_t camp = capcalera ? CercaIndexCamp(capcalera, -1, e->Taula->Camp[e->Taula->IdGrafic].NomCamp) : -1;
        FILE *fd = capcalera && camp >= 0 ? ObreFitxer(dbf.c_str(), "rb") : nullptr;
        if (fd) {
            const CAMP_BDXP &ci = capcalera->Camp[camp];
            index = CreaIndexIdGrafic_DBF(fd, m, capcalera->nRegistres, capcalera->OffsetPrimerRegistre,
                                          capcalera->BytesPerRegistre, ci.BytesAcumulats, ci.BytesPerCamp);
            // Kept because the header is released before the arc loop, which still needs the
            // record size to step through the records of one arc.
            bytes_registre = capcalera->BytesPerRegistre;
            fclose(fd);
        }
        if (capcalera) AlliberaBDXP(capcalera);
        if (!index && m) {
            MostraMissatgeErrorId(7128);
            return 1;
        }
    }
    std::unique_ptr<INDEX_ID_GRAFIC, decltype(&free)> guard_index(index, free);
    REGISTRE_Z *rz = nullptr;
    double zmin, zmax;
    if (e->Es3D) {
        rz = LlegeixSeccio3DArcs(e->Fitxer, arcs, m, &zmin, &zmax);
        if (!rz) return 1;
    }
    std::unique_ptr<REGISTRE_Z, decltype(&free)> guard_rz(rz, free);
    COSTATS_ARC *costats = nullptr;
    if (e->NomPoligons && !(costats = LlegeixCostatsPoligonsTessim(e->NomPoligons, m, nullptr))) return 1;
    std::unique_ptr<COSTATS_ARC, decltype(&free)> guard_costats(costats, free);
    const double t_p = c->Tolerancies.Precisio;
    double *zv = nullptr;
    uint64_t cap_z = 0;
    // The guard holds the address of zv and not its value, since LlegeixValorsZ receives &zv and
    // may replace the buffer. What is freed on leaving is whatever zv points to at that moment.
    std::unique_ptr<double *, void (*)(double **)> guard_zv(&zv, [](double **p) { free(*p); });
    for (uint32_t v = 0; v < m; v++) {
        // When the input has polygons, an arc with -1 on either side is left out of the result
        // along with its links.
        if (costats && (costats[v].PolEsquerre == -1 || costats[v].PolDret == -1)) continue;
        uint32_t n = arcs[v].N_VERTEXS;
        if (n < 2) continue;
        if (!AmpliaTreball(t, n, false)) return 1;
        std::vector<uint8_t> bytes(size_t(n) * 16);
        if (_fseeki64(e->Fitxer, arcs[v].OffsetPrimerVertex, SEEK_SET) ||
            fread(bytes.data(), 1, bytes.size(), e->Fitxer) != bytes.size()) {
            MostraMissatgeErrorId(62);
            return 1;
        }
        for (uint32_t i = 0; i < n; i++) {
            memcpy(&t.v[i].x, &bytes[i * 16], 8);
            memcpy(&t.v[i].y, &bytes[i * 16 + 8], 8);
        }
        if (ComprovaCoordenadesTessim(t.v.data(), n, nom.c_str(), v)) return 1;
        int32_t nz = 0;
        if (rz && rz[v].nValors) {
            // The values are read with the vertex count of the file, before any vertex is removed.
            // Each later EliminaVertexIZ then shortens the points and the values together.
            if (LlegeixValorsZ(&zv, &cap_z, &rz[v], n, e->Fitxer)) return 1;
            nz = rz[v].nValors;
        }
        if (EnganxaPunt(c, &t.v[0])) return 1;
        // Each interior vertex is compared with the one kept before it, and i does not advance
        // after a removal because the next vertex has moved into its place. With tolerance 0.15
        // and x = 0, 0.1, 0.2, 5, the 0.1 goes, then 0.2 is compared with 0 and stays.
        for (uint32_t i = 1; i + 1 < n;) {
            if (PuntsDinsTolerancia(t.v[i].x, t.v[i].y, t.v[i - 1].x, t.v[i - 1].y, t_p)) {
                EliminaVertexIZ(t.v.data(), zv, n, nz, i);
                n--;
            } else i++;
        }
        if (EnganxaPunt(c, &t.v[n - 1])) return 1;
        // Snapping may have moved the end onto its neighbour. That neighbour is then removed,
        // unless the vertex before it is also within tolerance of the end. The end keeps its own Z
        // values here.
        if (n >= 3 && PuntsDinsTolerancia(t.v[n - 2].x, t.v[n - 2].y, t.v[n - 1].x, t.v[n - 1].y, t_p) &&
            !PuntsDinsTolerancia(t.v[n - 3].x, t.v[n - 3].y, t.v[n - 1].x, t.v[n - 1].y, t_p)) {
            EliminaVertexIZ(t.v.data(), zv, n, nz, n - 2);
            n--;
        }
        if (n < 2) continue;
        // zv is reused between arcs and may still hold the values of an earlier one, so an arc
        // without Z has to pass null.
        if (EscriuArcDirecte(c, t.v.data(), n, nz ? zv : nullptr, nz, offset)) return 1;
        // The records of one arc are taken as consecutive in the table and linked by byte offset:
        // a first offset of 500 with records of 40 bytes gives 500, 540 and 580. An arc without
        // records gets no link. The index can be null only when the file has no arcs.
        for (uint32_t k = 0; index && k < index[v].NRegistresId; k++)
            if (AfegeixEnllacDirecte(c, c->NArcs, int32_t(index[v].OffsetPrimerRegistre + k * bytes_registre), e))
                return 1;
        c->NArcs++;
    }
    fclose(e->Fitxer);
    e->Fitxer = nullptr;
    return 0;
}

} // namespace

// Removes vertex k from the points and from each run of Z values, in place. n is the count before
// the removal, and the caller must lower its own count afterwards. A k outside the range changes
// nothing, and a null z or c of 0 or less leaves the values alone.
void EliminaVertexIZ(PUNT_2D *punts, double *z, uint32_t n, int32_t c, uint32_t k)
{
    if (k >= n) return;
    memmove(punts + k, punts + k + 1, size_t(n - k - 1) * sizeof(PUNT_2D));
    if (!z || c <= 0) return;
    // Runs of n values, one per value slot: the run j loses its entry k, and everything after it moves down
    // by one place per run already shortened.
    size_t desti = 0;
    // The write position never overtakes the read position, so no second buffer is needed. With n
    // = 3, c = 2 and k = 1, the values a0 a1 a2 b0 b1 b2 become a0 a2 b0 b2, which is the layout
    // expected for n = 2.
    for (int32_t j = 0; j < c; j++)
        for (uint32_t i = 0; i < n; i++)
            if (i != k) z[desti++] = z[size_t(j) * n + i];
}

// Prepares the result's arrays, finds out which inputs have Z, reads each input through its own
// reader, and finally makes room at the front of the file for the header and records. It returns
// 0, or 1 at the first failure.
int LlegeixEntradesTessimDirecte(CONTEXT_TESSIM *c)
{
    // Start: rows, links, arc records and ends.
    c->NArcs = 0;
    c->NArcsReservats = N_ARCS_INICIALS_TESSIM;
    c->Arc = static_cast<ARC_TESSIM *>(AssignaZerosTessim(N_ARCS_INICIALS_TESSIM, sizeof(ARC_TESSIM)));
    c->Enllac = static_cast<ENLLAC_ATRIBUT *>(AssignaZerosTessim(N_ENLLACOS_INICIALS_TESSIM, sizeof(ENLLAC_ATRIBUT)));
    c->NEnllacos = c->NEnllacosLliures = 0;
    c->NEnllacosReservats = c->Enllac ? N_ENLLACOS_INICIALS_TESSIM : 0;
    c->RegistreArc = static_cast<REGISTRE_ARC *>(AssignaZerosTessim(N_ARCS_INICIALS_TESSIM, sizeof(REGISTRE_ARC)));
    c->ExtremArc = static_cast<EXTREM_ARC *>(AssignaZerosTessim(2 * N_ARCS_INICIALS_TESSIM, sizeof(EXTREM_ARC)));
    if (!c->Arc || !c->Enllac || !c->RegistreArc || !c->ExtremArc) {
        if (!c->Arc) c->NArcsReservats = 0;
        MostraMissatgeErrorId(264);
        return 1;
    }
    // Any value above 2 turns ellipsoidal lengths off in EscriuArcDirecte, so this is the state
    // until everything they need is ready.
    c->PropietatProjeccio = 99;
    // Only a system of the catalogue has a projection whose lengths can be taken on the ellipsoid.
    if (c->Metadades && c->Metadades->SRH.tipus == SRH_CARTOGRAFIC && c->Metadades->SRH.HorizontalSystemIdentifier[0] &&
        DonaCampsAmbMesuresEllipsoidals()) {
        const char *id = c->Metadades->SRH.HorizontalSystemIdentifier;
        const int p = DonaPropietatProjeccio(id, PROPIETAT_PRJ_EQUIDISTANT);
        if (p >= 0 && p <= 2) {
            c->SistemaReferencia = CreaSistemaReferencia(id, nullptr, nullptr, CREA_SR_MISSATGES);
            // Failing to create the system or the transformation is not an error of the run:
            // PropietatProjeccio keeps its value above 2 and the arcs are written without
            // ellipsoidal lengths.
            c->TransformacioGeografiques = c->SistemaReferencia ? CreaTransformacio(c->SistemaReferencia, nullptr, 5) : nullptr;
            if (c->TransformacioGeografiques) {
                EstableixEllipsoideGeodesic(c->SistemaReferencia);
                c->LongitudEllipsoidal = static_cast<double *>(AssignaZerosTessim(N_ARCS_INICIALS_TESSIM, sizeof(double)));
                if (!c->LongitudEllipsoidal) {
                    MostraMissatgeErrorId(264);
                    return 1;
                }
                c->PropietatProjeccio = uint32_t(p);
            }
        }
    }
    if (InicialitzaLlistaPuntsOrdenada(&c->Punts)) return 1;
    // Which inputs carry Z.
    for (uint32_t i = 0; i < c->NEntrades; i++) {
        ENTRADA_TESSIM &e = c->Entrada[i];
        if (e.Extensio == ExtensioVecTessim) e.Es3D = EsVector3D((std::string(e.Nom) + ".vec").c_str(), false) == 1;
        else {
            const std::string nom = std::string(e.Nom) + e.Extensio;
            FILE *f = ObreFitxer(nom.c_str(), "rb");
            if (!f) {
                MostraMissatgeErrorId(3, nom.c_str());
                return 1;
            }
            CAPCALERA_VECTOR cap;
            const int r = LlegeixCapcaleraVector(f, e.Extensio, &cap);
            fclose(f);
            if (r == 0 && !(cap.VersioMajor == 1 && cap.VersioMinor <= 1)) {
                MostraMissatgeErrorId(167);
                return 1;
            }
            if (r) {
                if (r != 2 && r != 3) MostraMissatgeErrorId(62);
                return 1;
            }
            e.Es3D = (cap.flags & VEC_3D) && !(c->Opcions & TESSIM_SENSE_Z);
        }
        if (e.Es3D) c->Opcions |= TESSIM_3D;
    }
    if (c->Opcions & TESSIM_3D) {
        c->RegistreZ = static_cast<REGISTRE_Z *>(AssignaZerosTessim(N_ARCS_INICIALS_TESSIM, sizeof(REGISTRE_Z)));
        if (!c->RegistreZ) {
            MostraMissatgeErrorId(264);
            return 1;
        }
        char carpeta[MAX_PATH * 2];
        ExtreuDirectori(carpeta, sizeof carpeta, c->NomSortida);
        // Z values wait in a temporary file beside the output, because their section goes after
        // the vertices and these are still being written. It is opened for reading as well, to be
        // copied back at the end.
        c->NomFitxerZ = DonaNomFitxerUnicNumerat(carpeta, "ARCZ.TMP");
        c->FitxerZ = c->NomFitxerZ ? ObreFitxer(c->NomFitxerZ, "w+b") : nullptr;
        if (!c->FitxerZ) {
            MostraMissatgeErrorId(51, c->NomFitxerZ ? c->NomFitxerZ : "ARCZ.TMP");
            return 1;
        }
    }
    TreballTessimDirecte t;
    // Length of the vertex block so far, carried from one input to the next so that their arcs
    // follow each other without gaps.
    uint64_t offset = 0;
    if (_fseeki64(c->FitxerSortida, 0, SEEK_SET)) {
        MostraMissatgeErrorId(24);
        return 1;
    }
    for (uint32_t i = 0; i < c->NEntrades; i++) {
        ENTRADA_TESSIM &e = c->Entrada[i];
        const int r = e.Extensio == ExtensioVecTessim ? LlegeixEntradaVecTessimDirecte(c, &e, t, &offset)
                                                      : LlegeixEntradaArc(c, &e, t, &offset);
        // The readers close the file and clear the pointer when they succeed, so this closes what
        // an early return left open.
        if (e.Fitxer) {
            fclose(e.Fitxer);
            e.Fitxer = nullptr;
        }
        if (r) return 1;
    }
    // End: the vertex block moves up behind the room of the header and the records.
    AlliberaLlistaPuntsOrdenada(&c->Punts);
    // The number of arcs is known only now, so the vertices were written from byte 0 and are
    // shifted afterwards. An arc recorded at offset 32 ends up at salt + 32.
    const uint64_t salt = MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_REGISTRE_ARC) * c->NArcs;
    const std::string nom_arc = std::string(c->NomSortida ? c->NomSortida : "") + ".arc";
    // Checked before the file is touched. It guarantees that the casts of salt and each corrected
    // offset below fit in 32 bits.
    if (salt + offset > UINT32_MAX) {
        MostraMissatgeErrorId(2033);
        return 1;
    }
    if (c->NArcs && DesplacaRestaFitxer(c->FitxerSortida, uint32_t(salt), 0, nom_arc.c_str())) return 1;
    for (uint32_t a = 0; a < c->NArcs; a++) c->RegistreArc[a].OffsetPrimerVertex += uint32_t(salt);
    if ((c->Opcions & TESSIM_3D) && c->NArcs) {
        // The Z section goes behind the vertex block, where the records (written here and again with
        // their nodes by the writing phase) say that block ends.
        if (_fseeki64(c->FitxerSortida, MIDA_CAPCALERA_VECTOR, SEEK_SET)) {
            MostraMissatgeErrorId(24);
            return 1;
        }
        std::vector<uint8_t> b(size_t(MIDA_REGISTRE_ARC) * c->NArcs);
        for (uint32_t a = 0; a < c->NArcs; a++) CodificaRegistreArc(&b[size_t(a) * MIDA_REGISTRE_ARC], &c->RegistreArc[a]);
        if (fwrite(b.data(), 1, b.size(), c->FitxerSortida) != b.size()) {
            MostraMissatgeErrorId(24);
            return 1;
        }
        if (EscriuSeccio3D(c->FitxerSortida, c->FitxerZ, nom_arc.c_str(), nullptr, c->RegistreZ, int64_t(offset), c->NArcs))
            return 1;
    }
    if (c->FitxerZ) {
        fclose(c->FitxerZ);
        c->FitxerZ = nullptr;
        // The file is closed first because Windows normally refuses to delete one that is still
        // open.
        EsborraFitxer(c->NomFitxerZ);
        free(c->NomFitxerZ);
        c->NomFitxerZ = nullptr;
    }
    // This comes last, once the .vec reader has settled the type, width and decimals of its
    // inputs' fields, and its result is the result of the whole stage.
    return PreparaTaulaSortidaTessim(c);
}
