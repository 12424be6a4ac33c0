// A polygon added to a polygon layer from its vertex rings: each ring a new closed arc, then the polygon's
// record, arc list and arc sides in the .pol and its table record.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "general/cadenes.h"
#include "general/missatge.h"
#include "geometry/ellipsoi.h"
#include "geometry/mesurpla.h"
#include "metadata/srhciclat.h"
#include "refsys/crea_sr.h"
#include "refsys/f_snyder.h"
#include "refsys/transf_sr.h"
#include "refsys/unitats_sr.h"
#include "topo/GiraArc.h"
#include "topo/GiraArc_capa.h"
#include "topo/GiraArc_edicio.h"
#include "topo/GiraArc_es.h"
#include "topo/GiraPol.h"

namespace {

// Copies the four bytes with memcpy, so o needs no alignment and the value is stored in the
// machine's own byte order. There is no bounds check: b must already hold o + 4 bytes.
void PosaU32Afegeix(std::vector<uint8_t> &b, uint64_t o, uint32_t v)
{
    memcpy(&b[o], &v, 4);
}

// The rings checked: each closed and of 4 vertices at least (messages 175 and 177 name the ring).
bool AnellsValidsAfegeix(const PUNT_2D *v, const uint32_t *n, uint32_t n_anells)
{
    if (!v || !n || n_anells == 0) {
        MostraMissatgeErrorId(175, 0UL, 0UL);
        return false;
    }
    uint64_t o = 0;
    // o is the index of ring k's first vertex. The step adds n[k] before k moves on; the other
    // order would add the next ring's count and read past the array on the last turn.
    for (uint32_t k = 0; k < n_anells; o += n[k], k++) {
        if (n[k] < 4) {
            MostraMissatgeErrorId(175, (unsigned long)k, (unsigned long)n[k]);
            return false;
        }
        // The comparison is exact, with no tolerance: a ring whose last vertex differs from its
        // first in the last bit is refused.
        if (v[o].x != v[o + n[k] - 1].x || v[o].y != v[o + n[k] - 1].y) {
            MostraMissatgeErrorId(177, (unsigned long)k);
            return false;
        }
    }
    return true;
}

// Measures the rings, adds each one as an arc through AfegeixArcConjunt, rebuilds the .pol in
// memory and writes it whole, then adds the table record. Returns 0, or 1 on failure. The arcs go
// in before the .pol is touched, so a return of 1 can come with arcs already added;
// AfegeixPoligonAnells runs it on an edition and confirms only after a 0.
int AfegeixPoligonAnellsTreball(CONJUNT_FITXERS_VECTOR *c, const PUNT_2D *vertexs, const uint32_t *n_vertexs, uint32_t n_anells,
                                const uint8_t *exteriors, const double *z, const int32_t *n_z, BDXP *taula_pol,
                                uint32_t n_registres_pol, char **registres_pol, BDXP *taula_arcs,
                                const uint32_t *n_registres_arcs, char **registres_arcs, const TRANSFORMACIO_COORD *t,
                                COPIA_REGISTRE_ARC **copies_arcs, uint32_t *n_copies_arcs, ESTRUCTURA_TOPOLOGICA *e,
                                const uint8_t *opcions, bool assigna_ciclat)
{
    AvisaCamps3DPoligons(c->Pol.NomFitxer);
    if (!e) {
        MostraMissatgeErrorId(486, long(__LINE__), MODUL_GIRAPOL);
        return 1;
    }
    if (!AnellsValidsAfegeix(vertexs, n_vertexs, n_anells)) return 1;
    // Index of the first new arc. Ring k becomes arc primer + k, which the sides, the perimeter
    // and the arc list below all rely on.
    const uint32_t primer = e->NArcs;
    // Orientation: outer rings clockwise, holes counterclockwise; a ring that runs the other way is walked
    // backwards in the polygon's list.
    std::vector<uint8_t> invers(n_anells, 0);
    double area = 0;
    uint64_t total = 0;
    for (uint32_t k = 0; k < n_anells; total += n_vertexs[k], k++) {
        // Without exteriors, ring 0 is the outer one and the rest are holes. The same test is
        // repeated wherever a ring's role matters, so the copies must stay alike.
        const bool ext = exteriors ? exteriors[k] != 0 : k == 0;
        double a = AreaPoligonPla(vertexs + total, &n_vertexs[k], 1);
        // A positive area means clockwise here. The flip leaves outer rings adding and holes
        // subtracting: an outer ring of 100 and a hole drawn the same way with 20 give invers 0
        // and 1, and area 100 - 20 = 80.
        if ((ext && a < 0) || (!ext && a >= 0)) {
            invers[k] = 1;
            a = -a;
        }
        area += a;
    }
    ENVOLUPANT env;
    CalculaEnvolupantPuntsPerParts(vertexs, n_vertexs, n_anells, &env);
    double per_e = 0, area_e = 0;
    if (t) {
        EstableixEllipsoideGeodesic(t->Origen);
        // The transformation overwrites its points, so it works on a copy: vertexs must keep the
        // layer's own coordinates, as they are what the arcs are made of later.
        std::vector<PUNT_2D> g(vertexs, vertexs + total);
        TransformaPuntsPerParts(t, g.data(), n_vertexs, n_anells);
        per_e = LongitudGeodesicaPerParts(g.data(), n_vertexs, n_anells);
        const char *id = t->Origen ? t->Origen->IdGeodes : nullptr;
        const int eq = id && id[0] ? DonaPropietatProjeccio(id, PROPIETAT_PRJ_EQUIVALENT) : PROPIETAT_PRJ_DESCONEGUDA;
        // With an answer from 0 to 2 the area is measured on the ellipsoid; with another one, or
        // without a projection id, the plane area is used instead.
        if (eq >= 0 && eq <= 2) {
            uint64_t o = 0;
            for (uint32_t k = 0; k < n_anells; o += n_vertexs[k], k++) {
                const bool ext = exteriors ? exteriors[k] != 0 : k == 0;
                // The points in g keep the direction the caller gave, which may be the wrong one,
                // so the sign of each measure is dropped and the ring's role decides whether it
                // adds or subtracts.
                const double a = std::abs(AreaEllipsoidalPoligonSobreescrivint(g.data() + o, &n_vertexs[k], 1));
                area_e += ext ? a : -a;
            }
        } else
            area_e = area;
    }
    // One eix is shared by the arc calls of all the rings, so that after the loop it tells whether
    // a table column was widened by one of them.
    CAMPS_EIXAMPLATS eix{};
    PETICIO_OBERTURA pet;
    InicialitzaPeticioObertura(&pet);
    if (ObreConjuntFitxersVector(c, e, &pet)) return 1;
    // Declared once the opening has succeeded; none of the returns below closes the set by hand.
    TancaConjuntAlSortir tanca(c, &pet);
    if (!c->TePoligons || !c->Pol.Fitxer) {
        MostraMissatgeErrorId(486, long(__LINE__), MODUL_GIRAPOL);
        return 1;
    }
    // The arc-adding routine must not see the polygon file: the new arcs' sides are written here.
    FILE *fpol = c->Pol.Fitxer;
    // The name is copied because its buffer is blanked just below; RetornaPol needs it to put the
    // set back as it was.
    const std::string nom_pol = c->Pol.NomFitxer;
    c->Pol.Fitxer = nullptr;
    c->TePoligons = 0;
    c->Pol.NomFitxer[0] = 0;
    // Undoes the three changes above. Each way out of the arc steps must call it before returning,
    // or the set would keep a null polygon file and its FILE would be lost to whatever closes the
    // set.
    auto RetornaPol = [&] {
        c->Pol.Fitxer = fpol;
        c->TePoligons = 1;
        CopiaCadenaAcotada(c->Pol.NomFitxer, nom_pol.c_str(), sizeof c->Pol.NomFitxer);
    };
    // Three separate positions run along the flat input arrays: o in vertices, oz in z values and
    // orr in table records, since the rings may take different amounts of each.
    uint64_t o = 0, oz = 0, orr = 0;
    for (uint32_t k = 0; k < n_anells; o += n_vertexs[k], k++) {
        std::vector<PUNT_2D> anell(vertexs + o, vertexs + o + n_vertexs[k]);
        const int32_t nz = z && n_z ? n_z[k] : 0;
        // A positive n_z is a count per vertex, a negative one the total for the ring: 2 with 5
        // vertices takes 10 values, -3 takes 3. Widening to 64 bits before the sign change keeps
        // the lowest int32_t from overflowing.
        const uint64_t quants_z = nz < 0 ? uint64_t(-int64_t(nz)) : uint64_t(nz) * n_vertexs[k];
        std::vector<double> zs(z && nz ? z + oz : nullptr, z && nz ? z + oz + quants_z : nullptr);
        oz += quants_z;
        const uint32_t nr = n_registres_arcs && registres_arcs ? n_registres_arcs[k] : 0;
        const int r = AfegeixArcConjunt(c, anell.data(), uint32_t(anell.size()), -1, -1, zs.empty() ? nullptr : zs.data(), nz,
                                        taula_pol, taula_arcs, nr, nr ? registres_arcs + orr : nullptr, t, copies_arcs,
                                        n_copies_arcs, nullptr, e, opcions, 0, nullptr, &eix, 0);
        orr += nr;
        if (r) {
            RetornaPol();
            return 1;
        }
    }
    // This waits until all the rings are in, because a column widened for a later ring also
    // concerns the record images of the earlier ones.
    if (HiHaCampsEixamplats(&eix)) {
        orr = 0;
        for (uint32_t k = 0; k < n_anells && n_registres_arcs && registres_arcs; k++) {
            if (AfegeixRegistresElement(c->Arc.NomFitxer, taula_arcs, n_registres_arcs[k], registres_arcs + orr, t != nullptr,
                                        e->NArcs, nullptr, nullptr, 0, 0, 0, &eix, 0)) {
                RetornaPol();
                return 1;
            }
            orr += n_registres_arcs[k];
        }
    }
    RetornaPol();
    // Each ring must have become exactly one arc of its own; anything else (a ring noded against the
    // existing arcs) would give the polygon a list that does not walk its rings.
    if (e->NArcs != primer + n_anells) {
        MostraMissatgeErrorId(486, long(__LINE__), MODUL_GIRAPOL);
        return 1;
    }
    // The .pol rebuilt in memory: sides of every arc, the records, the lists behind them.
    std::vector<uint8_t> b;
    if (!LlegeixSencerGiraArc(c->Pol.Fitxer, c->Pol.NomFitxer, &b)) return 1;
    // The polygon count before the addition, polygon 0 included, and therefore also the new
    // polygon's number: with 5 polygons, 0 to 4, the new one is 5.
    const uint32_t n = c->Pol.Capcalera.nElements;
    // The records start behind the header and one pair of sides per old arc. primer is used, not
    // e->NArcs, because the file does not hold the new arcs' sides yet.
    const uint64_t ini_regs = MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_COSTATS_ARC) * primer;
    // File and memory must agree before anything is spliced: the file has to reach the end of its
    // records, and e must hold the same number of polygons. At least polygon 0 must exist, as
    // regs[0] is written to below.
    if (b.size() < ini_regs + uint64_t(MIDA_REGISTRE_POLIGON) * n || !e->Poligons || e->NPoligons != n || n == 0) {
        MostraMissatgeErrorId(20, c->Pol.NomFitxer);
        return 1;
    }
    // What is inserted ahead of the lists: one pair of sides per ring plus one polygon record.
    // Each old list moves back by this same amount.
    const uint64_t desplacament = uint64_t(MIDA_COSTATS_ARC) * n_anells + MIDA_REGISTRE_POLIGON;
    std::vector<uint8_t> nou(b.begin(), b.begin() + ini_regs);
    for (uint32_t k = 0; k < n_anells; k++) {
        // Clockwise outer rings and counterclockwise holes both keep the polygon on the right of
        // the walk. An arc walked forwards thus has n as its second side, one walked backwards as
        // its first; the other side is polygon 0.
        const COSTATS_ARC s = invers[k] ? COSTATS_ARC{int32_t(n), 0} : COSTATS_ARC{0, int32_t(n)};
        const uint8_t *p = reinterpret_cast<const uint8_t *>(&s);
        nou.insert(nou.end(), p, p + sizeof s);
    }
    std::vector<REGISTRE_POLIGON> regs(e->Poligons, e->Poligons + n);
    // The narrowing to 32 bits is covered by the size check further down, which refuses a file
    // whose end would not fit; regs is dropped in that case.
    for (REGISTRE_POLIGON &r : regs) r.OffsetLlistaArcs = uint32_t(r.OffsetLlistaArcs + desplacament);
    REGISTRE_POLIGON np{};
    np.envolupant = env;
    // One arc per ring, so both counts are n_anells. The record starts zeroed, which the perimeter
    // sum and the count of outer arcs depend on.
    np.N_ARCS = np.N_POLIG = n_anells;
    for (uint32_t k = 0; k < n_anells; k++) np.PERIMETRE += e->Arcs[primer + k].LONG_ARC;
    np.AREA = area;
    const uint64_t fi_llistes = b.size() + desplacament;
    // The new list starts on the next multiple of 8: an end at 1003 gives 1008, and one at 1008
    // stays there.
    const uint64_t offset_llista = (fi_llistes + 7) / 8 * 8;
    // List offsets are stored in 32 bits, so the end of the new list is tested in 64 bits before
    // the offset is narrowed.
    if (offset_llista + uint64_t(MIDA_ENTRADA_LLISTA_ARCS) * n_anells > UINT32_MAX) {
        MostraMissatgeErrorId(68, c->Pol.NomFitxer);
        return 1;
    }
    np.OffsetLlistaArcs = uint32_t(offset_llista);
    std::vector<ENTRADA_LLISTA_ARCS> llista;
    // Two passes put the outer rings ahead of the holes, whatever the input order. With exteriors
    // 1, 0, 1 and primer 10 the list is arcs 10, 12, 11 and NArcsExterior is 2.
    for (int pas = 0; pas < 2; pas++)
        for (uint32_t k = 0; k < n_anells; k++) {
            const bool ext = exteriors ? exteriors[k] != 0 : k == 0;
            if (ext != (pas == 0)) continue;
            llista.push_back(ENTRADA_LLISTA_ARCS{uint8_t((ext ? LLISTA_ARC_EXTERIOR : 0) | LLISTA_ARC_TANCA_ANELL |
                                                         (invers[k] ? LLISTA_ARC_INVERTIT : 0)),
                                                 primer + k});
            if (ext) np.NArcsExterior++;
        }
    // The header's envelope widened by the polygon's, and polygon 0's envelope is the header's.
    std::vector<uint8_t> cap(b.begin(), b.begin() + MIDA_CAPCALERA_VECTOR);
    // A minimum above the maximum marks an envelope that holds nothing yet. This must be read
    // before the header is widened, since afterwards the difference is gone.
    const bool buit = EnvolupantCapcaleraCapaGiraArc(cap).MinX > EnvolupantCapcaleraCapaGiraArc(cap).MaxX;
    EixamplaCapcaleraCapaGiraArc(cap, env, buit);
    regs[0].envolupant = EnvolupantCapcaleraCapaGiraArc(cap);
    regs.push_back(np);
    for (const REGISTRE_POLIGON &r : regs) {
        const uint8_t *p = reinterpret_cast<const uint8_t *>(&r);
        nou.insert(nou.end(), p, p + MIDA_REGISTRE_POLIGON);
    }
    // The old lists are copied byte for byte; only the offsets that point to them have changed.
    nou.insert(nou.end(), b.begin() + ini_regs + uint64_t(MIDA_REGISTRE_POLIGON) * n, b.end());
    // At this point nou is fi_llistes bytes long, so at most seven zero bytes are added to reach
    // the offset stored in the new record.
    nou.resize(offset_llista, 0);
    const uint8_t *pl = reinterpret_cast<const uint8_t *>(llista.data());
    nou.insert(nou.end(), pl, pl + llista.size() * MIDA_ENTRADA_LLISTA_ARCS);
    // The file ends on a multiple of 8, as the polygon writer leaves it.
    nou.resize((nou.size() + 7) / 8 * 8, 0);
    // Two or more rings, holes included, set the groups flag; a single ring leaves it as it was.
    // The structured flag is cleared in either case.
    cap[7] = uint8_t((cap[7] | (n_anells >= 2 ? VEC_POL_GRUPS : 0)) & ~VEC_ESTRUCTURAT);
    PosaU32Afegeix(cap, 40, n + 1);
    // nou was begun with the old header, so the changed one is laid over it last, with the
    // envelope, the flags and the count all in place.
    std::copy(cap.begin(), cap.end(), nou.begin());
    if (!EscriuSencerGiraArc(c->Pol.Fitxer, c->Pol.NomFitxer, nou, &b) || !BuidaGiraArc(c->Pol.Fitxer, c->Pol.NomFitxer)) return 1;
    // The header in memory follows only after the file has been written and flushed, so a failed
    // write leaves it with the old count.
    c->Pol.Capcalera.nElements = n + 1;
    c->Pol.Capcalera.flags = cap[7];
    c->Pol.Capcalera.envolupant = regs[0].envolupant;
    if (!SubstitueixArrayGiraArc(&e->Poligons, regs)) return 1;
    e->NPoligons = n + 1;
    if (AfegeixRegistresElement(c->Pol.NomFitxer, taula_pol, n_registres_pol, registres_pol, t != nullptr, n + 1, nullptr, &np,
                                per_e, area_e, total, nullptr, 1))
        return 1;
    // Skipped when the files are an edition's copies: the link has to carry the layer's final
    // names, so AfegeixPoligonAnells makes it itself after confirming.
    if (assigna_ciclat && AssignaCiclatAArc(c->Arc.NomFitxer, c->Pol.NomFitxer)) {
        MostraMissatgeErrorId(68, c->Arc.NomFitxer);
        return 1;
    }
    return 0;
}

} // namespace

// For a caller that holds a file set of its own: the work is done directly on those files, and the
// link from arcs to polygons is written at once.
int AfegeixPoligonAnellsConjunt(CONJUNT_FITXERS_VECTOR *c, const PUNT_2D *vertexs, const uint32_t *n_vertexs, uint32_t n_anells,
                                const uint8_t *exteriors, const double *z, const int32_t *n_z, BDXP *taula_pol,
                                uint32_t n_registres_pol, char **registres_pol, BDXP *taula_arcs,
                                const uint32_t *n_registres_arcs, char **registres_arcs, const TRANSFORMACIO_COORD *transformacio,
                                COPIA_REGISTRE_ARC **copies_arcs, uint32_t *n_copies_arcs, ESTRUCTURA_TOPOLOGICA *e,
                                const uint8_t *opcions)
{
    return AfegeixPoligonAnellsTreball(c, vertexs, n_vertexs, n_anells, exteriors, z, n_z, taula_pol, n_registres_pol,
                                       registres_pol, taula_arcs, n_registres_arcs, registres_arcs, transformacio, copies_arcs,
                                       n_copies_arcs, e, opcions, true);
}

// The variant by file names: it prepares an edition, works on its files and on copies of the
// record images, and confirms at the end. Until Confirma succeeds the caller's images stay as they
// were.
int AfegeixPoligonAnells(const char *pol, const char *arc, const PUNT_2D *vertexs, const uint32_t *n_vertexs, uint32_t n_anells,
                         const uint8_t *exteriors, const double *z, const int32_t *n_z, BDXP *taula_pol, uint32_t n_registres_pol,
                         char **registres_pol, BDXP *taula_arcs, const uint32_t *n_registres_arcs, char **registres_arcs,
                         const TRANSFORMACIO_COORD *transformacio, COPIA_REGISTRE_ARC **copies_arcs, uint32_t *n_copies_arcs,
                         ESTRUCTURA_TOPOLOGICA *e, const uint8_t *opcions)
{
    if (!pol || !pol[0] || !arc || !arc[0]) {
        MostraMissatgeErrorId(486, long(__LINE__), MODUL_GIRAPOL);
        return 1;
    }
    // Tested here as well as in the work routine, so that bad rings are refused before an edition
    // is prepared.
    if (!AnellsValidsAfegeix(vertexs, n_vertexs, n_anells)) return 1;
    EdicioCapaGiraArc edicio(pol, arc);
    if (!edicio.Prepara(EDICIO_ARC | EDICIO_NOD | EDICIO_TAULA_ARCS | EDICIO_TAULA_NODES | EDICIO_POL | EDICIO_TAULA_POLIGONS) ||
        !edicio.Acompanya(taula_arcs) || !edicio.Acompanya(taula_pol) || !edicio.GuardaEstructura(e) ||
        !edicio.TaulesSonCopies(true))
        return 1;
    ESTRUCTURA_TOPOLOGICA *es = edicio.Estructura(e);
    if (!es) return 1;
    CONJUNT_FITXERS_VECTOR c;
    InicialitzaConjuntFitxersVector(&c, edicio.Pol(), edicio.Arc(), nullptr);
    // The caller's record images follow a widened column only once the edit is made: the edit works on
    // copies, which take their places then.
    uint32_t n_arcs_imatges = 0;
    for (uint32_t k = 0; n_registres_arcs && registres_arcs && k < n_anells; k++) n_arcs_imatges += n_registres_arcs[k];
    std::vector<char *> copies_pol, copies_arc;
    // Frees the images on every way out. It holds references, so it sees what is put in the
    // vectors later, and being declared after them it runs while they still exist.
    struct Allibera {
        std::vector<char *> &a, &b;
        ~Allibera()
        {
            for (char *x : a) free(x);
            for (char *x : b) free(x);
        }
    } allibera{copies_pol, copies_arc};
    if (n_arcs_imatges) {
        uint32_t mida = 0;
        if (!edicio.TaulesSonCopies(false, &mida) || !CopiaImatgesRegistresGiraPol(registres_arcs, n_arcs_imatges, mida, &copies_arc))
            return 1;
    }
    if (n_registres_pol && registres_pol) {
        TaulaEdicioGiraArc o;
        if (!o.Obre(edicio.Pol(), nullptr) ||
            !CopiaImatgesRegistresGiraPol(registres_pol, n_registres_pol, o.t->BytesPerRegistre, &copies_pol))
            return 1;
    }
    // The table arguments and the arc copies are passed as null, because the work here concerns
    // the edition's files; the caller's arc copies are brought up to date by the last call.
    if (AfegeixPoligonAnellsTreball(&c, vertexs, n_vertexs, n_anells, exteriors, z, n_z, nullptr, uint32_t(copies_pol.size()),
                                    copies_pol.empty() ? nullptr : copies_pol.data(), nullptr, n_arcs_imatges ? n_registres_arcs : nullptr,
                                    copies_arc.empty() ? nullptr : copies_arc.data(), transformacio, nullptr, nullptr, es, opcions,
                                    false))
        return 1;
    if (edicio.Confirma()) return 1;
    // Swapping hands the new images to the caller and leaves the old ones in the vectors, where
    // allibera calls free on them. The caller's images must therefore come from malloc or its kin.
    for (size_t i = 0; i < copies_pol.size(); i++) std::swap(registres_pol[i], copies_pol[i]);
    for (size_t i = 0; i < copies_arc.size(); i++) std::swap(registres_arcs[i], copies_arc[i]);
    // The arc set now names this layer as its only polygon layer.
    if (AssignaCiclatAArc(arc, pol)) {
        MostraMissatgeErrorId(68, arc);
        return 1;
    }
    return ActualitzaCopiesArcsIPoligons(copies_arcs, n_copies_arcs, nullptr, nullptr, e);
}
