// The polygon-building context: its work tables, the reader of arc vertices and the pool of ring records.
#include "topo/ciclarX.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>

#include "dbf/CapcaDBF.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "metadata/copiamd.h"
#include "metadata/llegeixmd.h"
#include "metadata/metadades.h"

namespace {

// One hook for the whole process, asked by both allocators below before they touch the heap; while
// it is null every size is allowed.
FUNCIO_CONTROL_ASSIGNACIO_CICLAR ControlAssignacioCiclarX = nullptr;

bool PermetCiclarX(size_t mida) { return !ControlAssignacioCiclarX || ControlAssignacioCiclarX(mida); }

void MostraSenseMemoria64Bits()
{
    const std::string a = FormataMissatge(264), b = FormataMissatge(8138);
    MostraMissatgeError(FormataText("%s. %s", a.c_str(), b.c_str()).c_str());
}

// Takes a byte offset in the arc file, as the arc records hold it, and turns it into a place in
// the block: DesplacamentBase + 3 * sizeof(PUNT_2D) puts Cursor at Vertexs + 3. An offset before
// the block or between two points is refused and Cursor stays put.
int PosicionaMemoria(LECTOR_VERTEXS *l, uint32_t offset)
{
    if (offset < l->DesplacamentBase || (offset - l->DesplacamentBase) % sizeof(PUNT_2D)) return 1;
    const uint64_t i = (offset - l->DesplacamentBase) / sizeof(PUNT_2D);
    // The position just past the last point is accepted; from there only a read of 0 points
    // succeeds.
    if (i > l->NVertexs) return 1;
    l->Cursor = l->Vertexs + i;
    return 0;
}

// All or nothing: a read that would pass the end copies no point and leaves Cursor where it was. A
// good read advances it, so successive reads continue along the block. The sum is made in 64 bits
// so that a large n cannot wrap.
int LlegeixMemoria(PUNT_2D *desti, uint32_t n, LECTOR_VERTEXS *l)
{
    if (uint64_t(l->Cursor - l->Vertexs) + n > l->NVertexs) return 1;
    memcpy(desti, l->Cursor, size_t(n) * sizeof(PUNT_2D));
    l->Cursor += n;
    return 0;
}

} // namespace

void EstableixControlAssignacioCiclar(FUNCIO_CONTROL_ASSIGNACIO_CICLAR control) { ControlAssignacioCiclarX = control; }

// NomArcs is a stem, to which both extensions are added. On failure, whatever was opened or read
// stays in the context for AlliberaContextCiclar to release.
int LlegeixArcsINodesCiclar(CONTEXT_CICLAR *c, bool comprova_versio)
{
    const std::string nod = std::string(c->NomArcs) + ".nod", arc = std::string(c->NomArcs) + ".arc";
    if (!(c->FitxerNodes = ObreFitxer(nod.c_str(), "rb"))) {
        MostraMissatgeErrorId(3, nod.c_str());
        return 1;
    }
    if (!(c->FitxerArcs = ObreFitxer(arc.c_str(), "rb"))) {
        MostraMissatgeErrorId(3, arc.c_str());
        return 1;
    }
    CAPCALERA_VECTOR ca, cn;
    for (auto [f, ext, cap] : {std::tuple{c->FitxerArcs, ".arc", &ca}, std::tuple{c->FitxerNodes, ".nod", &cn}}) {
        if (LlegeixCapcaleraVector(f, ext, cap)) {
            MostraMissatgeErrorId(62);
            return 1;
        }
        if (comprova_versio && (cap->VersioMajor != 1 || cap->VersioMinor > 1)) {
            MostraMissatgeErrorId(167);
            return 1;
        }
    }
    c->NArcs = ca.nElements;
    c->NNodes = cn.nElements;
    // An empty arc-node set has nothing to build: said as such, before anything is read or allocated for it.
    if (c->NArcs == 0) {
        MostraMissatgeErrorId(7119);
        return 1;
    }
    if (_fseeki64(c->FitxerArcs, MIDA_CAPCALERA_VECTOR, SEEK_SET) ||
        !(c->Arcs = LlegeixArcsVector(c->FitxerArcs, c->NArcs, arc.c_str(), true)))
        return 1;
    // With no nodes nothing is read and Nodes stays as it was; the check below then fails on the
    // first arc, since no node number is below 0.
    if (c->NNodes && (_fseeki64(c->FitxerNodes, MIDA_CAPCALERA_VECTOR, SEEK_SET) ||
                      !(c->Nodes = LlegeixNodesVector(c->FitxerNodes, c->NNodes, nod.c_str(), true))))
        return 1;
    // Every node an arc names must exist.
    for (uint32_t i = 0; i < c->NArcs; i++)
        if (c->Arcs[i].NODE_INI >= c->NNodes || c->Arcs[i].NODE_FI >= c->NNodes) {
            MostraMissatgeErrorId(20, arc.c_str());
            return 1;
        }
    return 0;
}

// The table is created in one mode and reopened in another: "w+b" makes the file empty, while
// "r+b" keeps the header just written, which a second opening with "w+b" would erase.
int ObreTaulaBuidaCiclar(BDXP *t, const char *nom)
{
    PreparaCapcaleraBDXP(t);
    strcpy(t->ModeLectura, "w+b");
    t->nRegistres = 0;
    if (!CreaDBFDeBDXP(t, nom, 1)) return 1;
    TancaFitxerBDXP(t, -1);
    strcpy(t->ModeLectura, "r+b");
    if (ObreFitxerBDXP(t, -1)) {
        MostraMissatgeErrorId(3, nom);
        return 1;
    }
    return 0;
}

int ErrorInternCiclarX(long linia)
{
    MostraMissatgeErrorId(486, linia, MODUL_CICLAR);
    return 1;
}

// A size of 0 asks for one byte, so that null means failure alone and callers need no special case
// for empty tables. The block is released with free.
void *AssignaMemoriaCiclar(size_t mida)
{
    if (!PermetCiclarX(mida)) return nullptr;
    return malloc(mida ? mida : 1);
}

void *AssignaZerosCiclar(size_t n, size_t mida)
{
    // The product is checked before it is formed, because the hook is given n * mida and a wrapped
    // value would show it a small size.
    if (mida && n > SIZE_MAX / mida) return nullptr;
    if (!PermetCiclarX(n * mida)) return nullptr;
    return calloc(n ? n : 1, mida ? mida : 1);
}

// Counts from the first arc's offset to the end of the last arc, so it relies on the records
// following the order of the vertices in the file. If the last arc starts 10 points after the
// first and has 5, the result is 15. A last arc lying before the first gives 0.
uint64_t NombreVertexsArcs(const REGISTRE_ARC *arcs, uint32_t n_arcs)
{
    if (!n_arcs) return 0;
    const REGISTRE_ARC &p = arcs[0], &d = arcs[n_arcs - 1];
    if (d.OffsetPrimerVertex < p.OffsetPrimerVertex) return 0;
    return (uint64_t(d.OffsetPrimerVertex) - p.OffsetPrimerVertex) / sizeof(PUNT_2D) + d.N_VERTEXS;
}

int IniciaLectorVertexs(LECTOR_VERTEXS *l, FILE *farc, const REGISTRE_ARC *arcs, uint32_t n_arcs)
{
    *l = LECTOR_VERTEXS{};
    // Without arcs the reader is ready but empty, with Vertexs and both functions null.
    if (!n_arcs) return 0;
    const uint64_t n = NombreVertexsArcs(arcs, n_arcs);
    const uint32_t base = arcs[0].OffsetPrimerVertex;
    // Every arc's vertices must lie in the block, and the block in the file, before the block is sized.
    for (uint32_t i = 0; i < n_arcs; i++) {
        const REGISTRE_ARC &a = arcs[i];
        // An arc needs at least its two end points. With n = 15, an arc starting at point 12 with
        // 4 vertices would end at 16 and is refused. When the count above is 0, the first arc
        // already fails here.
        if (a.OffsetPrimerVertex < base || (a.OffsetPrimerVertex - base) % sizeof(PUNT_2D) || a.N_VERTEXS < 2 ||
            (uint64_t(a.OffsetPrimerVertex) - base) / sizeof(PUNT_2D) + a.N_VERTEXS > n) {
            MostraMissatgeErrorId(101);
            return 1;
        }
    }
    if (_fseeki64(farc, 0, SEEK_END)) {
        MostraMissatgeErrorId(101);
        return 1;
    }
    const int64_t mida = _ftelli64(farc);
    // Comparing with the file's length first keeps damaged records from asking for a block far
    // larger than the data.
    if (mida < 0 || uint64_t(base) + n * sizeof(PUNT_2D) > uint64_t(mida)) {
        MostraMissatgeErrorId(101);
        return 1;
    }
    // A build reading vertices from the stream cannot keep ring lists pointing into them: refused.
    l->Vertexs = n <= SIZE_MAX / sizeof(PUNT_2D) ? static_cast<PUNT_2D *>(AssignaMemoriaCiclar(size_t(n) * sizeof(PUNT_2D)))
                                                 : nullptr;
    if (!l->Vertexs) {
        MostraSenseMemoria64Bits();
        return 1;
    }
    if (_fseeki64(farc, base, SEEK_SET) || fread(l->Vertexs, sizeof(PUNT_2D), size_t(n), farc) != size_t(n)) {
        free(l->Vertexs);
        l->Vertexs = nullptr;
        MostraMissatgeErrorId(101);
        return 1;
    }
    // Filled in only once the points are read, so every failure above leaves the reader as cleared
    // at the start.
    l->NVertexs = n;
    l->Posiciona = PosicionaMemoria;
    l->Llegeix = LlegeixMemoria;
    l->Cursor = l->Vertexs;
    l->DesplacamentBase = base;
    return 0;
}

// Ring lists hold pointers into this block, so they must not be used after it is released.
// Clearing the record makes a second call harmless.
void AlliberaLectorVertexs(LECTOR_VERTEXS *l)
{
    free(l->Vertexs);
    *l = LECTOR_VERTEXS{};
}

// Sized for the two sides of each arc: 100 arcs with 1000 vertices give room for 200 rings and
// 2000 vertex pointers. After a failure the arrays already obtained stay in r, for
// AlliberaReservaAnells.
int IniciaReservaAnells(RESERVA_ANELLS *r, uint32_t n, uint64_t v)
{
    r->Anells = static_cast<ANELL_VERTEXS *>(AssignaZerosCiclar(2 * size_t(n), sizeof(ANELL_VERTEXS)));
    r->PunterVertexs = static_cast<const PUNT_2D **>(AssignaZerosCiclar(size_t(2 * v), sizeof(PUNT_2D *)));
    if (!r->Anells || !r->PunterVertexs) {
        MostraSenseMemoria64Bits();
        return 1;
    }
    r->NAnellsReservats = 2 * uint64_t(n);
    r->NPuntersReservats = 2 * v;
    r->IncrementBlocs20 = 5 * n;
    // The largest table that can be had is taken: for 100 arcs, 1000 entries, then 500, 200 and
    // 100. Only when the last size fails too is it an error; CapacitatBlocs20 records the size
    // obtained.
    const uint32_t intents[] = {10 * n, 5 * n, 2 * n, n};
    for (uint32_t k : intents) {
        r->Blocs20 = static_cast<ENVOLUPANT_PUNTERS *>(AssignaZerosCiclar(k, sizeof(ENVOLUPANT_PUNTERS)));
        if (r->Blocs20) {
            r->CapacitatBlocs20 = k;
            break;
        }
    }
    if (!r->Blocs20) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    // The added 1 keeps these capacities above zero for very few arcs: 2 arcs give 1 entry in each
    // table, 100 arcs give 34 and 13.
    r->CapacitatBlocs400 = n / 3 + 1;
    r->IncrementBlocs400 = n / 2;
    r->CapacitatBlocs8000 = n / 8 + 1;
    r->IncrementBlocs8000 = n / 4;
    r->Blocs400 = static_cast<ENVOLUPANT_PUNTERS *>(AssignaZerosCiclar(r->CapacitatBlocs400, sizeof(ENVOLUPANT_PUNTERS)));
    r->Blocs8000 = static_cast<ENVOLUPANT_PUNTERS *>(AssignaZerosCiclar(r->CapacitatBlocs8000, sizeof(ENVOLUPANT_PUNTERS)));
    if (!r->Blocs400 || !r->Blocs8000) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    BuidaReservaAnells(r);
    return 0;
}

// Rewinds the reserve without freeing or zeroing it. Rings handed out before will be overwritten
// by the next ones, and reused entries still hold their old contents.
void BuidaReservaAnells(RESERVA_ANELLS *r)
{
    r->SeguentAnell = r->Anells;
    r->SeguentPunter = r->PunterVertexs;
    r->NBlocs20 = r->NBlocs400 = r->NBlocs8000 = 0;
}

void AlliberaReservaAnells(RESERVA_ANELLS *r)
{
    free(r->Anells);
    free(r->PunterVertexs);
    free(r->Blocs20);
    free(r->Blocs400);
    free(r->Blocs8000);
    *r = RESERVA_ANELLS{};
}

// Needs the arcs, their count and the open arc file that LlegeixArcsINodesCiclar leaves in the
// context. A failure part way releases little itself: the tables made so far stay in the context
// until AlliberaCiclar.
int IniciaCiclar(CONTEXT_CICLAR *c)
{
    c->NArcsActiusPrevis = int32_t(c->NArcs);
    c->NCostats = 2 * c->NArcs;
    c->CostatsArcs = static_cast<ENTRADA_ARC_CICLAR *>(AssignaZerosCiclar(c->NCostats, sizeof(ENTRADA_ARC_CICLAR)));
    c->LlistaArcsPoligons =
        c->CostatsArcs ? static_cast<ENTRADA_ARC_CICLAR *>(AssignaZerosCiclar(c->NCostats, sizeof(ENTRADA_ARC_CICLAR)))
                       : nullptr;
    if (!c->CostatsArcs || !c->LlistaArcsPoligons) {
        MostraSenseMemoria64Bits();
        return 1;
    }
    if (IniciaLectorVertexs(&c->LectorVertexs, c->FitxerArcs, c->Arcs, c->NArcs)) return 1;
    // Limits with opposite signs, far beyond real coordinates, stand for an extent that holds no
    // point yet.
    c->Envolupant = ENVOLUPANT{2.9e301, -2.9e301, 2.9e301, -2.9e301};
    METADADES_CAPA *md = nullptr;
    const std::string nom = std::string(c->NomArcs) + ".arc";
    if (LlegeixMetadades(nom.c_str(), &md, nullptr, 3) & MD_ERROR) return 1;
    // A layer may have no metadata, which is not an error. Otherwise the context keeps a copy of
    // its own, and what was read is released before the copy is tested, so neither outcome leaks
    // it.
    if (md) {
        c->Metadades = CopiaMetadades(md, COPIA_MD_DESVINCULA_PARE);
        AlliberaMetadades(md);
        if (!c->Metadades) {
            MostraMissatgeErrorId(264);
            return 1;
        }
    }
    // Starts with one row per arc side, so 6 arcs give 12 rows, and never with an empty table.
    c->CapacitatPoligons = c->IncrementPoligons = c->NCostats ? c->NCostats : 2;
    c->Poligons = static_cast<REGISTRE_POLIGON *>(AssignaZerosCiclar(c->CapacitatPoligons, sizeof(REGISTRE_POLIGON)));
    c->DadesPoligons =
        static_cast<DADES_POLIGON_CICLAR *>(AssignaZerosCiclar(c->CapacitatPoligons, sizeof(DADES_POLIGON_CICLAR)));
    c->AnellsPoligons = static_cast<ANELLS_POLIGON *>(AssignaZerosCiclar(c->CapacitatPoligons, sizeof(ANELLS_POLIGON)));
    if (!c->Poligons || !c->DadesPoligons || !c->AnellsPoligons) {
        MostraSenseMemoria64Bits();
        return 1;
    }
    if (IniciaReservaAnells(&c->ReservaAnells, c->NArcs, c->LectorVertexs.NVertexs)) return 1;
    if (ReservaTaulesNodes(c)) return 1;
    BuidaReservaAnells(&c->ReservaAnells);
    c->NArcsActius = c->NArcs;
    // Arc i owns entries 2i (inverted) and 2i + 1 (forward): arc 7 has sides 14 and 15. Both start
    // untraced. In the arc lists only the polygon is marked, as their entries are filled while
    // tracing.
    for (uint32_t i = 0; i < c->NArcs; i++) {
        c->CostatsArcs[2 * i] = ENTRADA_ARC_CICLAR{i, LLISTA_ARC_INVERTIT, POLIGON_PENDENT};
        c->CostatsArcs[2 * i + 1] = ENTRADA_ARC_CICLAR{i, 0, POLIGON_PENDENT};
        c->LlistaArcsPoligons[2 * i].Poligon = c->LlistaArcsPoligons[2 * i + 1].Poligon = POLIGON_PENDENT;
    }
    c->NEntradesLlista = 0;
    return 0;
}

// Releases the work tables but not Arcs, Nodes, Poligons, the arc and node files or the names,
// which AlliberaContextCiclar frees afterwards.
int AlliberaCiclar(CONTEXT_CICLAR *c)
{
    AlliberaPoligonsExistents(c);
    if (c->ModeCiclat == MODE_CICLAT_SELECCIO || c->ModeCiclat == MODE_CICLAT_GRUPS) AlliberaAtributsArcs(c);
    // A table not yet handed to the documentation file (a build that failed while writing it).
    if (c->TaulaPoligons) TancaIAlliberaBDXP(c->TaulaPoligons);
    c->TaulaPoligons = nullptr;
    AlliberaTaulesNodes(c);
    free(c->CostatsArcs);
    free(c->LlistaArcsPoligons);
    c->CostatsArcs = c->LlistaArcsPoligons = nullptr;
    free(c->DadesPoligons);
    c->DadesPoligons = nullptr;
    free(c->AnellsPoligons);
    c->AnellsPoligons = nullptr;
    AlliberaReservaAnells(&c->ReservaAnells);
    AlliberaLectorVertexs(&c->LectorVertexs);
    if (c->Metadades) AlliberaMetadades(c->Metadades);
    c->Metadades = nullptr;
    return 0;
}

// The pointers released here are set to null, so that AlliberaCiclar and AlliberaContextCiclar can
// still run later without freeing or closing anything twice.
void AlliberaTracatCiclar(CONTEXT_CICLAR *c)
{
    free(c->Nodes);
    c->Nodes = nullptr;
    if (c->FitxerNodes) fclose(c->FitxerNodes);
    if (c->FitxerArcs) fclose(c->FitxerArcs);
    c->FitxerNodes = c->FitxerArcs = nullptr;
    free(c->AnellsPoligons);
    c->AnellsPoligons = nullptr;
    AlliberaReservaAnells(&c->ReservaAnells);
    AlliberaTaulesNodes(c);
    if (!c->PoligonsExistentsOberts) AlliberaLectorVertexs(&c->LectorVertexs);
}

void AlliberaContextCiclar(CONTEXT_CICLAR *c, bool iniciat)
{
    if (iniciat) AlliberaCiclar(c);
    else AlliberaPoligonsExistents(c);
    if (c->FitxerArcs) fclose(c->FitxerArcs);
    if (c->FitxerNodes) fclose(c->FitxerNodes);
    c->FitxerArcs = c->FitxerNodes = nullptr;
    free(c->Arcs);
    free(c->Nodes);
    free(c->Poligons);
    c->Arcs = nullptr;
    c->Nodes = nullptr;
    c->Poligons = nullptr;
    // The names are released with free, so a driver must give the context heap copies of its own,
    // never literals or borrowed strings. That includes FitxerOrdreGrups, although it is declared
    // const.
    free(c->NomArcs);
    free(c->NomPoligons);
    free(c->NomPoligonsOrigen);
    free(c->AccesSeleccio);
    free(const_cast<char *>(c->FitxerOrdreGrups));
    c->NomArcs = c->NomPoligons = c->NomPoligonsOrigen = c->AccesSeleccio = nullptr;
    c->FitxerOrdreGrups = nullptr;
}
