// Whether two elements of a layer carry the same table records, the polygon beside an arc, and the node at a
// point.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "general/cadenes.h"
#include "general/camins.h"
#include "general/fitxer.h"
#include "general/fitxmem.h"
#include "general/missatge.h"
#include "geometry/elements_vector_bytes.h"
#include "rel/odbc_dbf.h"
#include "topo/GiraArc.h"
#include "topo/GiraArc_es.h"
#include "vector/TopDBF.h"

namespace {

// Makes room for n records in the image list and in the matching marks, which share one capacity.
// The capacity is raised only once both hold n, so an element with 11 records on the initial 10
// grows them to 11, and one with fewer leaves them alone.
bool CreixImatgesCompara(char ***imatges, uint8_t **aparellats, uint32_t *capacitat, uint32_t n, size_t mida)
{
    if (n <= *capacitat) return true;
    if (AmpliaLlistaBuffers(imatges, *capacitat, n, mida, 0) != 0) return false;
    uint8_t *a = static_cast<uint8_t *>(realloc(*aparellats, n));
    if (!a) {
        MostraMissatgeErrorId(264);
        return false;
    }
    *aparellats = a;
    *capacitat = n;
    return true;
}

// Reads record r, counted from 0, as raw bytes into imatge, from the table's memory file when it
// has one and otherwise from disk. The offset product is taken in 64 bits so that it cannot wrap
// at 32.
bool LlegeixRegistreCompara(BDXP *t, uint32_t r, char *imatge)
{
    const uint64_t o = t->OffsetPrimerRegistre + uint64_t(r) * t->BytesPerRegistre;
    if (t->pfmBD)
        return PosicionaFitxerMemoria(t->pfmBD, int32_t(o), SEEK_SET) == 0 &&
               LlegeixFitxerMemoria(imatge, 1, t->BytesPerRegistre, t->pfmBD) == t->BytesPerRegistre;
    return LlegeixAGiraArc(t->pfBD, o, imatge, t->BytesPerRegistre, t->NomFitxer);
}

// The element's records as images (excluded fields blanked); false after a message. *buits: all blank.
bool ImatgesElementCompara(COMPARACIO_REGISTRES *c, uint32_t e, uint8_t exclou, char ***imatges, uint8_t **aparellats,
                           uint32_t *capacitat, uint32_t *n, bool *buits)
{
    BDXP *t = c->Taula;
    int32_t quants = 0;
    // The element's records are taken as one run: quants of them, in consecutive positions from
    // primer. An element without records ends here as a failure, not as an empty image set.
    const int32_t primer = CercaRegistresElementGiraArc(t, e, int32_t(e), &quants);
    if (primer < 0 || quants <= 0) return false;
    *n = uint32_t(quants);
    // One byte beyond the record holds the terminator that lets the blank test below treat the
    // image as a string.
    if (!CreixImatgesCompara(imatges, aparellats, capacitat, *n, t->BytesPerRegistre + 1)) return false;
    // The marks are reused from one pair of elements to the next, so those of the previous
    // comparison must go before matching starts.
    memset(*aparellats, 0, *n);
    *buits = true;
    for (uint32_t k = 0; k < *n; k++) {
        char *im = (*imatges)[k];
        memset(im, ' ', t->BytesPerRegistre);
        im[t->BytesPerRegistre] = '\0';
        if (!LlegeixRegistreCompara(t, uint32_t(primer) + k, im)) return false;
        // Without exclusions the records are compared whole and *buits stays true whatever they
        // hold, so the caller may look at it only when exclou is set.
        if (!exclou) continue;
        auto Blanqueja = [&](uint32_t camp) {
            if (camp < t->ncamps) memset(im + t->Camp[camp].BytesAcumulats, ' ', t->Camp[camp].BytesPerCamp);
        };
        // The graphic identifier differs between elements by nature, so leaving it in would make
        // any two of them unequal.
        Blanqueja(t->IdGrafic);
        for (uint32_t x : c->CampsExclosos) Blanqueja(x);
        // The deletion flag is no attribute.
        if (!EsCadenaBuida(im + 1)) *buits = false;
    }
    return true;
}

} // namespace

// Returns 2 when ready to compare, 1 on failure and 0 when there is nothing to compare.
// AcabaComparacioRegistres has to follow in each case, as an early return can leave the table or
// some buffers held.
int IniciaComparacioRegistres(const char *fitxer, BDXP *taula, uint8_t exclou, COMPARACIO_REGISTRES *c)
{
    // Zeroed first so that AcabaComparacioRegistres can tell what was obtained, however early this
    // returns.
    memset(c, 0, sizeof *c);
    c->LlegeixRegistreSencer = 1;
    c->Taula = ObreTaulaDBFDeCapa(fitxer, taula, &c->BD);
    if (!c->Taula) return 1;
    BDXP *t = c->Taula;
    if (exclou) {
        // The number of fields serves as "no field": Blanqueja ignores an index that is not below
        // it. Slots the layer type does not fill therefore exclude nothing, where a 0 would blank
        // the first field.
        for (uint32_t &x : c->CampsExclosos) x = t->ncamps;
        char ext[16] = "";
        DonaExtensioFitxer(ext, sizeof ext, fitxer);
        uint32_t *x = c->CampsExclosos;
        if (!_stricmp(ext, "pnt")) {
        } else if (!_stricmp(ext, "arc")) {
            // Arc layers fill slots 0 to 4, polygon layers 0 and 5 to 10, and point layers none,
            // which leaves them only the graphic identifier to blank.
            if (DonaIndexsCampsArcs(&c->BD, &x[0], &x[1], &x[2], &x[3], &x[4])) return 1;
        } else if (!_stricmp(ext, "pol")) {
            if (DonaIndexsCampsPoligons(&c->BD, &x[0], &x[5], &x[6], &x[7], &x[8], &x[9], &x[10])) return 1;
        } else
            return 0;
    }
    strcpy(t->ModeLectura, "r+b");
    // Kept before the mode is set for this comparison, to be put back in a table that belongs to
    // the caller.
    c->ModeAccesAbans = t->ModeAcces;
    EstableixModeAccesBDXP(t);
    if (ObreFitxerBDXP(t, -1)) return 0;
    // Must agree with the 10 buffers and 10 marks allocated below, since CreixImatgesCompara
    // trusts it and allocates nothing up to that count.
    c->Capacitat1 = c->Capacitat2 = 10;
    c->Registre = static_cast<char *>(calloc(1, t->BytesPerRegistre + 1));
    c->Imatges1 = CreaLlistaBuffers(10, t->BytesPerRegistre + 1, LLISTA_BUFFERS_EN_BLANC);
    c->Imatges2 = CreaLlistaBuffers(10, t->BytesPerRegistre + 1, LLISTA_BUFFERS_EN_BLANC);
    c->Aparellats1 = static_cast<uint8_t *>(calloc(10, 1));
    c->Aparellats2 = static_cast<uint8_t *>(calloc(10, 1));
    if (!c->Registre || !c->Imatges1 || !c->Imatges2 || !c->Aparellats1 || !c->Aparellats2) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    return 2;
}

void AcabaComparacioRegistres(BDXP *taula, COMPARACIO_REGISTRES *c)
{
    if (c->Taula) {
        TancaFitxerBDXP(c->Taula, -1);
        // A database opened here is released here, while a caller's table outlives the comparison
        // and only gets its access mode back.
        if (!taula) AlliberaBD(&c->BD);
        else taula->ModeAcces = c->ModeAccesAbans;
    }
    if (c->Imatges1) AlliberaLlistaBuffers(&c->Capacitat1, &c->Imatges1);
    if (c->Imatges2) AlliberaLlistaBuffers(&c->Capacitat2, &c->Imatges2);
    free(c->Registre);
    free(c->Aparellats1);
    free(c->Aparellats2);
    // Leaves no freed pointer behind, so a second call finds nothing to release.
    memset(c, 0, sizeof *c);
}

// Compares the records of a and b as sets with repetition, in whatever order the table holds them.
// Needs a comparison for which IniciaComparacioRegistres returned 2, and can be called for many
// pairs on it.
int ComparaRegistresDosElements(uint32_t a, uint32_t b, uint8_t exclou, COMPARACIO_REGISTRES *c)
{
    uint32_t na = 0, nb = 0;
    bool buits_a = false, buits_b = false;
    if (!ImatgesElementCompara(c, a, exclou, &c->Imatges1, &c->Aparellats1, &c->Capacitat1, &na, &buits_a) ||
        !ImatgesElementCompara(c, b, exclou, &c->Imatges2, &c->Aparellats2, &c->Capacitat2, &nb, &buits_b))
        return COMPARACIO_REGISTRES_ERROR;
    if (exclou) {
        // Blank elements are told apart before the counts are compared, so two blank ones are
        // reported as such even with different numbers of records.
        if (buits_a && buits_b) return COMPARACIO_REGISTRES_BUITS;
        if (buits_a) return COMPARACIO_REGISTRES_A_BUIT;
        if (buits_b) return COMPARACIO_REGISTRES_B_BUIT;
    }
    if (na != nb) return COMPARACIO_REGISTRES_DIFERENTS;
    const uint32_t mida = c->Taula->BytesPerRegistre;
    for (uint32_t i = 0; i < na; i++) {
        bool trobat = false;
        // Each record of b is used once. With a holding X, X, Y and b holding X, Y, Y, the second
        // X finds its only equal already taken and the elements differ.
        for (uint32_t k = 0; k < nb && !trobat; k++)
            if (!c->Aparellats2[k] && memcmp(c->Imatges1[i], c->Imatges2[k], mida) == 0) {
                c->Aparellats2[k] = 1;
                c->Aparellats1[i] = 1;
                trobat = true;
            }
        if (!trobat) return COMPARACIO_REGISTRES_DIFERENTS;
    }
    for (uint32_t k = 0; k < nb; k++)
        if (!c->Aparellats2[k]) return COMPARACIO_REGISTRES_DIFERENTS;
    return COMPARACIO_REGISTRES_IGUALS;
}

// One-off form that opens and closes the table around a single pair; a failure to start gives 0.
int ComparaRegistresElements(const char *fitxer, BDXP *taula, uint32_t a, uint32_t b, uint8_t exclou)
{
    COMPARACIO_REGISTRES c;
    const int r = IniciaComparacioRegistres(fitxer, taula, exclou, &c);
    int resultat;
    if (r == 1) resultat = 0;
    else if (r == 0) resultat = 1; // nothing to compare counts as equal
    else resultat = ComparaRegistresDosElements(a, b, exclou, &c);
    AcabaComparacioRegistres(taula, &c);
    return resultat;
}

// Reads the polygon on one side of an arc straight from the polygon file, where a fixed-size
// record per arc follows the header in arc order. The structure serves only to check the arc
// number. Returns -1 after a message on failure.
int32_t DonaPoligonCostatArc(const char *pol, uint32_t arc, int costat, const ESTRUCTURA_TOPOLOGICA *e)
{
    if (!e || arc >= e->NArcs) {
        MostraMissatgeError(FormataText("%s >= %s", FormataMissatge(371).c_str(), FormataMissatge(7242).c_str()).c_str());
        return -1;
    }
    FILE *f = ObreFitxer(pol, "r+b");
    if (!f) {
        MostraMissatgeErrorId(3, pol);
        return -1;
    }
    uint8_t b[MIDA_COSTATS_ARC];
    const bool be = LlegeixAGiraArc(f, MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_COSTATS_ARC) * arc, b, sizeof b, pol);
    fclose(f);
    if (!be) return -1;
    // The record starts with two 4-byte polygon numbers: side 1 is the first, and any other value
    // of costat takes the second.
    return int32_t(libtop::U32(costat == 1 ? b : b + 4));
}

uint32_t DonaNodeEnPunt(CONJUNT_FITXERS_VECTOR *c, PUNT_2D *p, const ESTRUCTURA_TOPOLOGICA *e)
{
    return DonaNodeEnPuntConjunt(c, p, e);
}

uint32_t DonaNodeEnPuntConjunt(CONJUNT_FITXERS_VECTOR *c, PUNT_2D *p, const ESTRUCTURA_TOPOLOGICA *e)
{
    PETICIO_OBERTURA pet;
    InicialitzaPeticioObertura(&pet);
    // The polygon file plays no part in the look-up, so it is left out of the opening request.
    pet.Obre[SLOT_CONJUNT_POL] = 0;
    if (ObreConjuntFitxersVector(c, e, &pet)) return 1;
    const uint32_t m = e->NNodes;
    // The tolerance is relative: about 2.8e-9 at a coordinate of 500000, where the envelope margin
    // is 5e-4. Near zero it shrinks to nothing, so 0 equals only 0, while the margin stays at
    // 1e-9.
    auto Igual = [](double a, double b) { return std::fabs(a - b) <= 25 * DBL_EPSILON * std::max(std::fabs(a), std::fabs(b)); };
    // Only the nodes at an end of an arc whose envelope holds the point (widened well past the equality's
    // tolerance) can be at it: their ends are read, not every node's, so a look-up costs the arcs near it.
    const double marge_x = 1e-9 * std::max(1.0, std::fabs(p->x)), marge_y = 1e-9 * std::max(1.0, std::fabs(p->y));
    std::vector<uint32_t> candidats;
    bool be = true;
    for (uint32_t a = 0; a < e->NArcs && be; a++) {
        const REGISTRE_ARC &arc = e->Arcs[a];
        const ENVOLUPANT &env = arc.envolupant;
        // An arc without vertices has to be skipped before the last vertex is located, as
        // N_VERTEXS - 1 would wrap.
        if (!arc.N_VERTEXS || !(p->x >= env.MinX - marge_x && p->x <= env.MaxX + marge_x && p->y >= env.MinY - marge_y &&
                                p->y <= env.MaxY + marge_y))
            continue;
        const uint32_t nodes[2] = {arc.NODE_INI, arc.NODE_FI};
        // A vertex takes 16 bytes, two doubles: with 5 vertices from offset 1000, the last is at
        // 1064.
        const uint64_t offsets[2] = {arc.OffsetPrimerVertex, arc.OffsetPrimerVertex + 16ull * (arc.N_VERTEXS - 1)};
        for (int k = 0; k < 2; k++) {
            // A node number outside the structure is dropped here, so every candidate can index
            // e->Nodes later.
            if (nodes[k] >= m) continue;
            uint8_t v[16];
            // A failed read clears be, which stops both this search and the one over the
            // candidates.
            if (!(be = LlegeixAGiraArc(c->Arc.Fitxer, offsets[k], v, 16, c->Arc.NomFitxer))) break;
            if (Igual(libtop::F64(v), p->x) && Igual(libtop::F64(v + 8), p->y)) candidats.push_back(nodes[k]);
        }
    }
    // Of those, the last node whose first listed arc ends at the point, as a look-up over every node finds it.
    std::sort(candidats.begin(), candidats.end());
    // Several arcs meeting at a node each add it; sorted order makes the repeats adjacent for
    // removal.
    candidats.erase(std::unique(candidats.begin(), candidats.end()), candidats.end());
    // NNodes, one past the last node, stands for no node found, and is also what a failed read
    // leaves.
    uint32_t trobat = m;
    // Runs from the highest node down, so the first one accepted is the answer.
    for (size_t k = candidats.size(); be && k-- > 0;) {
        const uint32_t i = candidats[k];
        if (e->Nodes[i].ARCS_A_NOD == 0) continue;
        uint8_t b[4];
        if (!LlegeixAGiraArc(c->Nod.Fitxer, e->Nodes[i].OffsetLlistaArcs, b, 4, c->Nod.NomFitxer)) break;
        const uint32_t a = libtop::U32(b);
        if (a >= e->NArcs) continue;
        const REGISTRE_ARC &arc = e->Arcs[a];
        uint64_t o;
        // The start is tested first, so an arc that begins and ends at this node is judged by its
        // first vertex.
        if (arc.NODE_INI == i) o = arc.OffsetPrimerVertex;
        else if (arc.NODE_FI == i && arc.N_VERTEXS) o = arc.OffsetPrimerVertex + 16ull * (arc.N_VERTEXS - 1);
        else continue;
        uint8_t v[16];
        if (!LlegeixAGiraArc(c->Arc.Fitxer, o, v, 16, c->Arc.NomFitxer)) break;
        const PUNT_2D q{libtop::F64(v), libtop::F64(v + 8)};
        // On a match the caller's point takes the stored coordinates, so it coincides exactly with
        // the vertex.
        if (Igual(q.x, p->x) && Igual(q.y, p->y)) {
            *p = q;
            trobat = i;
            break;
        }
    }
    TancaConjuntFitxersVector(c, &pet);
    return trobat;
}
