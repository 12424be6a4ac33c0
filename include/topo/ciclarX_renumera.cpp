// After a rebuild has traced its polygons: each new polygon takes the values of an old one, polygons with
// equal values are grouped, and the polygons are numbered again with polygon 0 kept as 0.
#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "dbf/CapcaDBF.h"
#include "dbf/lect_dbf.h"
#include "general/cadenes.h"
#include "general/missatge.h"
#include "general/textcomu.h"
#include "geometry/env.h"
#include "topo/ciclarX.h"
#include "vector/TopDBF.h"

namespace {

// Number of bytes that ComparaRegistres and ComparaValorsRegistre hand to memcmp. It sits at file
// level because qsort callbacks receive two elements and no context, so it must be set before a
// sort or comparison of whole records and stay unchanged until that work ends.
uint32_t MidaRegistreComparacio = 0;

// Compares instead of subtracting, because a difference of unsigned values would wrap: Ordre(2u,
// 5u) gives -1, while 2u - 5u is 4294967293. With bool arguments false goes before true, which
// several comparators below use to send rows to the end.
template <typename T> int Ordre(T a, T b) { return a < b ? -1 : (a > b ? 1 : 0); }

bool EsTextBuit(const char *v) { return EsCampDeBlancsONuls(v, uint32_t(strlen(v))); }

const REGISTRE_POLIGON_ORIGEN &Fila(const void *p) { return *static_cast<const REGISTRE_POLIGON_ORIGEN *>(p); }

} // namespace

void EstableixMidaRegistreComparacio(uint32_t mida) { MidaRegistreComparacio = mida; }

// Rows that have values go before rows whose Valors is null. After this sort the usable rows form
// a prefix of the array that can be counted up to the first null.
int ComparaValorsPresents(const void *a, const void *b)
{
    return Ordre(Fila(a).Valors == nullptr, Fila(b).Valors == nullptr);
}

// The number of values decides first, so a row with the single value "b" goes before one with "a"
// and "c". With equal counts the texts are compared in position, which tells equal sets apart from
// different ones only if both rows went through NormalitzaValors.
int ComparaValorsText(const void *a, const void *b)
{
    const REGISTRE_POLIGON_ORIGEN &x = Fila(a), &y = Fila(b);
    if (int o = Ordre(x.NValors, y.NValors)) return o;
    for (uint32_t k = 0; k < x.NValors; k++)
        if (int o = strcmp(x.Valors[k], y.Valors[k])) return o;
    return 0;
}

// Gives 0 only for two rows with the same number of values, all of them empty text. Normalising
// leaves a polygon with three empty records with one empty value, so it matches a polygon that has
// no records at all.
int ComparaValorsBuits(const void *a, const void *b)
{
    const REGISTRE_POLIGON_ORIGEN &x = Fila(a), &y = Fila(b);
    if (int o = Ordre(x.NValors, y.NValors)) return o;
    for (uint32_t k = 0; k < x.NValors; k++) {
        if (!EsTextBuit(x.Valors[k])) return 1;
        if (!EsTextBuit(y.Valors[k])) return -1;
    }
    return 0;
}

// Same order as ComparaValorsText, but the values are raw records of MidaRegistreComparacio bytes.
// They have no terminator, so strcmp would run past their end.
int ComparaValorsRegistre(const void *a, const void *b)
{
    const REGISTRE_POLIGON_ORIGEN &x = Fila(a), &y = Fila(b);
    if (int o = Ordre(x.NValors, y.NValors)) return o;
    for (uint32_t k = 0; k < x.NValors; k++)
        if (int o = memcmp(x.Valors[k], y.Valors[k], MidaRegistreComparacio)) return o;
    return 0;
}

// Relies on ValorsBuits having been computed for each row beforehand. Among rows with the same
// number of values, the empty ones compare equal and go first; the rest fall back to comparing
// their bytes.
int ComparaValorsRegistreBuits(const void *a, const void *b)
{
    const REGISTRE_POLIGON_ORIGEN &x = Fila(a), &y = Fila(b);
    if (int o = Ordre(x.NValors, y.NValors)) return o;
    if (x.ValorsBuits && y.ValorsBuits) return 0;
    if (x.ValorsBuits) return -1;
    if (y.ValorsBuits) return 1;
    return ComparaValorsRegistre(a, b);
}

// Sorts an array of pointers, so each argument is the address of a pointer to a record and needs
// one more dereference than in the comparators of rows.
int ComparaRegistres(const void *a, const void *b)
{
    return memcmp(*static_cast<char *const *>(a), *static_cast<char *const *>(b), MidaRegistreComparacio);
}

int ComparaPoligonNou(const void *a, const void *b)
{
    // -1 sorts last: compared as unsigned.
    return Ordre(uint32_t(Fila(a).PoligonNou), uint32_t(Fila(b).PoligonNou));
}

// Rows without boundary nodes go first, which also keeps NodesFrontera[0] from being read through
// a null pointer. DivideixPerConnexio uses this order once the first node of each list has been
// replaced by the number of the group.
int ComparaPrimerNode(const void *a, const void *b)
{
    const REGISTRE_POLIGON_ORIGEN &x = Fila(a), &y = Fila(b);
    if (!x.NNodesFrontera || !y.NNodesFrontera) return Ordre(x.NNodesFrontera != 0, y.NNodesFrontera != 0);
    return Ordre(x.NodesFrontera[0], y.NodesFrontera[0]);
}

int ComparaNodeConnexio(const void *a, const void *b)
{
    return Ordre(uint32_t(static_cast<const CONNEXIO_NODE *>(a)->Node), uint32_t(static_cast<const CONNEXIO_NODE *>(b)->Node));
}

// Compared as unsigned, so entries with polygon -1 go behind those of real polygons, which matches
// a list whose removed entries are at its end.
int ComparaPoligonEntrada(const void *a, const void *b)
{
    return Ordre(uint32_t(static_cast<const ENTRADA_ARC_CICLAR *>(a)->Poligon),
                 uint32_t(static_cast<const ENTRADA_ARC_CICLAR *>(b)->Poligon));
}

int ComparaTramPoligon(const void *a, const void *b)
{
    return Ordre(static_cast<const TRAM_LLISTA *>(a)->Poligon, static_cast<const TRAM_LLISTA *>(b)->Poligon);
}

int ComparaPunterNoNul(const void *a, const void *b)
{
    return Ordre(*static_cast<void *const *>(a) == nullptr, *static_cast<void *const *>(b) == nullptr);
}

int ComparaPoligonOrigen(const void *a, const void *b)
{
    return Ordre(static_cast<const NUMERACIO_POLIGON *>(a)->Poligon, static_cast<const NUMERACIO_POLIGON *>(b)->Poligon);
}

// Scans the two list entries of each arc. Either output may be null when the caller does not need
// that answer. With no arcs the requested outputs stay 0 and the list is not read.
void DetectaAnellsMultiples(const ENTRADA_ARC_CICLAR *llista, uint32_t n_arcs, int *multiples, int *poligon0_exterior)
{
    if (multiples) *multiples = 0;
    if (poligon0_exterior) *poligon0_exterior = 0;
    if (!n_arcs) return;
    const uint64_t n = 2 * uint64_t(n_arcs);
    if (poligon0_exterior)
        for (uint64_t i = 0; i < n; i++)
            if (llista[i].Poligon == 0 && (llista[i].Indicadors & LLISTA_ARC_EXTERIOR)) {
                *poligon0_exterior = 1;
                break;
            }
    if (!multiples) return;
    // The count restarts whenever the polygon changes, so the entries of a polygon must be
    // contiguous in the list. If they were split in two runs with one exterior ring each, neither
    // run would reach two.
    int32_t actual = -1;
    uint32_t compte = 0;
    for (uint64_t i = 0; i < n; i++) {
        const int32_t p = llista[i].Poligon;
        if (p == 0 || p == -1) continue;
        if (p != actual) {
            actual = p;
            compte = 0;
        }
        // An exterior ring is counted at the entry that closes it, where both flags are set, so a
        // ring of five arcs counts once and not five times. The second closing entry of the same
        // polygon settles the answer and ends the scan.
        if ((llista[i].Indicadors & (LLISTA_ARC_EXTERIOR | LLISTA_ARC_TANCA_ANELL)) == (LLISTA_ARC_EXTERIOR | LLISTA_ARC_TANCA_ANELL) &&
            ++compte > 1) {
            *multiples = 1;
            return;
        }
    }
}

// Spreads group g from row r to every row reachable through shared nodes, using an explicit stack
// instead of recursion. The table must be sorted by node and g must not be 0, since 0 marks a row
// without a group. Returns 1 if it meets a row of another group, otherwise 0. With rows {5,9},
// {9,12} and {20}, starting at the first one marks the second through node 9 and leaves the third
// untouched.
int MarcaGrupConnex(CONNEXIO_NODE *taula, uint32_t n, REGISTRE_POLIGON_ORIGEN *files, uint32_t r, int32_t g)
{
    if (files[r].Grup) return files[r].Grup == g ? 0 : 1;
    int resultat = 0;
    std::vector<uint32_t> pendents{r};
    files[r].Grup = g;
    while (!pendents.empty()) {
        const uint32_t f = pendents.back();
        pendents.pop_back();
        REGISTRE_POLIGON_ORIGEN &fila = files[f];
        for (uint32_t k = 0; k < fila.NNodesFrontera; k++) {
            CONNEXIO_NODE clau{};
            clau.Node = int32_t(fila.NodesFrontera[k]);
            // The entries of a node are contiguous in the sorted table: the binary search finds
            // the first one and the loop after it finds the end. Both pointers coincide if the
            // node is absent, and nothing is visited.
            CONNEXIO_NODE *inici = std::lower_bound(taula, taula + n, clau, [](const CONNEXIO_NODE &x, const CONNEXIO_NODE &y) {
                return ComparaNodeConnexio(&x, &y) < 0;
            });
            CONNEXIO_NODE *fi = inici;
            while (fi < taula + n && fi->Node == clau.Node) fi++;
            for (CONNEXIO_NODE *e = inici; e < fi; e++) {
                // The row's own entry is recognised by its new polygon number, so the rows handled
                // together must have different PoligonNou values.
                if (e->PoligonNou == fila.PoligonNou) {
                    e->Visitat = 1;
                    continue;
                }
                // A visited entry belongs to a row that has already been dealt with. Skipping it
                // avoids looking at the same row again from each neighbour that touches the node.
                if (e->Visitat) continue;
                e->Visitat = 1;
                REGISTRE_POLIGON_ORIGEN &altra = files[e->Fila];
                if (altra.Grup) {
                    if (altra.Grup != g) resultat = 1;
                    continue;
                }
                // The group is set when the row is pushed, not when it is popped, so a row reached
                // through several nodes enters the stack once.
                altra.Grup = g;
                pendents.push_back(uint32_t(e->Fila));
            }
        }
    }
    return resultat;
}

namespace {

// Node lists are cut to one element holding the group once every row of the run is marked, so that the
// walk reads whole lists.
void ReduiNodesAGrup(REGISTRE_POLIGON_ORIGEN *files, uint32_t n)
{
    // Overwrites the node lists in place, so the real nodes are lost from here on. Rows without
    // nodes keep an empty list and ComparaPrimerNode puts them ahead of the others.
    for (uint32_t i = 0; i < n; i++)
        if (files[i].NNodesFrontera) {
            files[i].NNodesFrontera = 1;
            files[i].NodesFrontera[0] = uint32_t(files[i].Grup);
        }
}

// Owns the work arrays of one renumbering and frees them on every way out, including an exception.
// The rows in Files point into Punters, PuntersParts and Nodes, and the value pointers point into
// BlocValors, so these arrays have to live as long as the rows are used. Pass it by reference: a
// copy would free the same memory twice.
struct TreballCiclarXRenumera {
    REGISTRE_POLIGON_ORIGEN *Files = nullptr;
    char *BlocValors = nullptr;
    char **Punters = nullptr;
    char **PuntersParts = nullptr; // the value pointers of the rows of split polygons
    uint32_t *Nodes = nullptr;
    NUMERACIO_POLIGON *Numeracio = nullptr;
    // The rows and their values, no longer needed once the numbering is made.
    void AlliberaValors()
    {
        // The pointers are set to null after being freed because the destructor calls this again,
        // and free accepts null.
        for (void *p : {(void *)Files, (void *)BlocValors, (void *)Punters, (void *)PuntersParts, (void *)Nodes}) free(p);
        Files = nullptr;
        BlocValors = nullptr;
        Punters = PuntersParts = nullptr;
        Nodes = nullptr;
    }
    ~TreballCiclarXRenumera()
    {
        AlliberaValors();
        free(Numeracio);
    }
};

// Returns 1, the failure code of the functions here, so that a caller can report the lack of
// memory and leave in a single statement.
int SenseMemoria()
{
    MostraMissatgeErrorId(264);
    return 1;
}

// Whole records are compared when there is no access path and the field index is -1 or -4. This
// choice fixes the size of each value, how it is read and which comparators may be used, so every
// step has to ask here and get the same answer.
bool ValorsSonRegistres(const CONTEXT_CICLAR *c)
{
    return !c->AccesAgrupacio && (c->IndexCampAgrupacio == -1 || c->IndexCampAgrupacio == -4);
}

// The values of an access path: one per row of each old polygon, its value text trimmed (one empty value for
// a polygon without rows). The value, not the row's key: the key is the polygon's own identifier, and
// comparing it would tell apart every pair of polygons that the preparation found equal.
int CarregaValorsAcces(CONTEXT_CICLAR *c, TreballCiclarXRenumera &w, uint32_t *mida_valor)
{
    const RESOLUCIO_ACCES_CAMP_BD4 *r = c->ResolucioAgrupacio;
    const ID_RESOLUCIO *ix = c->IndexResolucioOrigen;
    if (!r || !ix || !r->AmpladaValor) return ErrorInternCiclarX(__LINE__);
    const uint32_t mida = r->AmpladaValor;
    *mida_valor = mida;
    uint64_t n_valors = 0;
    // A first row of UINT32_MAX means that the polygon has no rows. It still counts as one value:
    // polygons with 2, 0 and 3 rows need 2 + 1 + 3 = 6 values, which start at positions 0, 2 and
    // 3.
    for (uint32_t p = 0; p < c->NPoligonsOrigen; p++) n_valors += std::max<uint32_t>(1, ix[p].primera == UINT32_MAX ? 0 : ix[p].n);
    w.BlocValors = static_cast<char *>(AssignaZerosCiclar(size_t(n_valors), mida));
    w.Punters = static_cast<char **>(AssignaZerosCiclar(size_t(n_valors), sizeof(char *)));
    if (!w.BlocValors || !w.Punters) return SenseMemoria();
    uint64_t seguent = 0;
    for (uint32_t p = 0; p < c->NPoligonsOrigen; p++) {
        REGISTRE_POLIGON_ORIGEN &f = w.Files[p];
        // -1 means that no new polygon is known yet. MapaVellsANousRenumera fills a row only while
        // it still holds this mark.
        f.PoligonNou = -1;
        const uint32_t n = ix[p].primera == UINT32_MAX ? 0 : ix[p].n;
        f.NValors = std::max<uint32_t>(1, n);
        f.Valors = w.Punters + seguent;
        for (uint32_t k = 0; k < f.NValors; k++) f.Valors[k] = w.BlocValors + (seguent + k) * mida;
        seguent += f.NValors;
        for (uint32_t k = 0; k < n && ix[p].primera + k < r->n; k++) {
            const ENTRADA_RESOLUCIO_ACCES_CAMP_BD4 &e = r->entrada[ix[p].primera + k];
            char *v = f.Valors[k];
            // Rows flagged as having no value stay as the empty text left by the zeroed block, so
            // they compare equal to a polygon without rows. Longer texts are cut to mida - 1
            // characters to leave room for the terminator.
            if (!e.SenseValor && e.valor) strncpy(v, e.valor, mida - 1);
            v[mida - 1] = '\0';
            TreuBlancsExtrems(v);
        }
    }
    return 0;
}

// Step of the values: one per record of each old polygon (one empty value for a polygon without records).
int CarregaValors(CONTEXT_CICLAR *c, TreballCiclarXRenumera &w, uint32_t *mida_valor)
{
    BDXP *t = c->TaulaPoligonsOrigen;
    const bool registres = ValorsSonRegistres(c);
    // The table and its index by identifier are both required, since the index gives the first
    // record and the number of records of each polygon.
    if (!t || !c->IndexPoligonsOrigen) return ErrorInternCiclarX(__LINE__);
    // The compared field: of the main table, or of the associated table that a main-table field links.
    const bool associada = !registres && c->IndexTaulaAgrupacio != -1;
    uint32_t amplada = 0;
    if (!registres) {
        if (c->IndexCampAgrupacio < 0) return ErrorInternCiclarX(__LINE__);
        if (!associada) {
            if (uint32_t(c->IndexCampAgrupacio) >= t->ncamps) return ErrorInternCiclarX(__LINE__);
            amplada = t->Camp[c->IndexCampAgrupacio].BytesPerCamp;
        } else {
            if (c->IndexTaulaAgrupacio < 0 || uint32_t(c->IndexTaulaAgrupacio) >= t->ncamps) return ErrorInternCiclarX(__LINE__);
            const CAMP_BDXP &k = t->Camp[c->IndexTaulaAgrupacio];
            if (k.visible != CAMP_AMB_FITXER_ASSOCIAT || !k.SubCamp || uint32_t(c->IndexCampAgrupacio) >= k.NSubCamps)
                return ErrorInternCiclarX(__LINE__);
            // The buffer takes the wider of the linking field and the associated field, so that a
            // cell of either width fits.
            amplada = std::max<uint32_t>(k.BytesPerCamp, k.SubCamp[c->IndexCampAgrupacio].BytesPerCamp);
        }
    }
    // Texts get one extra byte for the terminator. Records keep their exact length, because they
    // are compared by size and not as strings.
    const uint32_t mida = registres ? t->BytesPerRegistre : amplada + 1u;
    if (!mida) return ErrorInternCiclarX(__LINE__);
    if (associada && ObreFitxerBDXP(t, c->IndexTaulaAgrupacio)) return 1;
    // Closes the associated table on every return below, including the error ones. It is created
    // after the opening has succeeded, so a failed opening is not followed by a close.
    struct TancaAssociada {
        BDXP *t;
        int32_t taula;
        bool oberta;
        ~TancaAssociada()
        {
            if (oberta) TancaFitxerBDXP(t, taula);
        }
    } tanca_associada{t, c->IndexTaulaAgrupacio, associada};
    *mida_valor = mida;
    uint64_t n_valors = 0;
    for (uint32_t p = 0; p < c->NPoligonsOrigen; p++) n_valors += std::max<uint32_t>(1, c->IndexPoligonsOrigen[p].NRegistresId);
    w.BlocValors = static_cast<char *>(AssignaZerosCiclar(size_t(n_valors), mida));
    w.Punters = static_cast<char **>(AssignaZerosCiclar(size_t(n_valors), sizeof(char *)));
    if (!w.BlocValors || !w.Punters) return SenseMemoria();
    uint64_t seguent = 0;
    for (uint32_t p = 0; p < c->NPoligonsOrigen; p++) {
        REGISTRE_POLIGON_ORIGEN &f = w.Files[p];
        f.PoligonNou = -1;
        const INDEX_ID_GRAFIC &ix = c->IndexPoligonsOrigen[p];
        f.NValors = std::max<uint32_t>(1, ix.NRegistresId);
        f.Valors = w.Punters + seguent;
        for (uint32_t k = 0; k < f.NValors; k++) f.Valors[k] = w.BlocValors + (seguent + k) * mida;
        seguent += f.NValors;
        for (uint32_t k = 0; k < ix.NRegistresId; k++) {
            char *v = f.Valors[k];
            if (registres) {
                if (!t->BytesPerRegistre || ix.OffsetPrimerRegistre < t->OffsetPrimerRegistre) return ErrorInternCiclarX(__LINE__);
                // Turns the byte offset of the polygon's first record into a record number, and
                // its remaining records follow consecutively. With the first table record at 200,
                // records of 50 bytes and an offset of 350, k = 1 gives (350 - 200) / 50 + 1 = 4.
                // The check before it keeps the unsigned subtraction from wrapping.
                const uint64_t r = (uint64_t(ix.OffsetPrimerRegistre) - t->OffsetPrimerRegistre) / t->BytesPerRegistre + k;
                if (r > UINT32_MAX || !LlegeixRegistreBDXP(t, uint32_t(r), v)) return 1;
                // The identifier and the standard fields say nothing about what the polygon is.
                for (uint32_t i = 0; i < t->ncamps; i++)
                    if (i == t->IdGrafic || t->Camp[i].TipusCampGeoTopo)
                        memset(v + t->Camp[i].BytesAcumulats, ' ', t->Camp[i].BytesPerCamp);
            } else {
                if (!LlegeixCellaDUnIdGrafic_DBF(v, t, c->IndexTaulaAgrupacio, uint32_t(c->IndexCampAgrupacio), int32_t(k),
                                                 -int64_t(ix.OffsetPrimerRegistre), ix.NRegistresId))
                    return ErrorInternCiclarX(__LINE__);
                // The terminator is forced before trimming, because the trimming works on a string
                // and the cell might fill the whole buffer.
                v[mida - 1] = '\0';
                TreuBlancsExtrems(v);
            }
        }
    }
    return 0;
}

// The sorted distinct nodes where the walks of each new polygon's entries begin (modes 5 and 12).
int CarregaNodesFrontera(CONTEXT_CICLAR *c, TreballCiclarXRenumera &w, uint32_t n_files)
{
    w.Nodes = static_cast<uint32_t *>(AssignaZerosCiclar(2 * size_t(c->NArcs) + 1, sizeof(uint32_t)));
    if (!w.Nodes) return SenseMemoria();
    uint32_t *seguent = w.Nodes;
    const ENTRADA_ARC_CICLAR *llista = c->LlistaArcsPoligons;
    const uint32_t n_llista = c->NCostats;
    uint32_t fi_ordenat = 0; // entries before the first removed one
    while (fi_ordenat < n_llista && llista[fi_ordenat].Poligon >= 0) fi_ordenat++;
    for (uint32_t i = 1; i < n_files && w.Files[i].PoligonNou != -1; i++) {
        REGISTRE_POLIGON_ORIGEN &f = w.Files[i];
        ENTRADA_ARC_CICLAR clau{};
        clau.Poligon = f.PoligonNou;
        const auto menor = [](const ENTRADA_ARC_CICLAR &x, const ENTRADA_ARC_CICLAR &y) { return ComparaPoligonEntrada(&x, &y) < 0; };
        const ENTRADA_ARC_CICLAR *a = std::lower_bound(llista, llista + fi_ordenat, clau, menor);
        const ENTRADA_ARC_CICLAR *b = std::upper_bound(a, llista + fi_ordenat, clau, menor);
        f.NodesFrontera = seguent;
        for (const ENTRADA_ARC_CICLAR *e = a; e < b; e++) {
            if (e->Arc >= c->NArcs) return ErrorInternCiclarX(__LINE__);
            // An entry that walks its arc backwards begins at the final node of the arc, the
            // others at the initial one. As each arc contributes the node where its walk starts, a
            // closed ring gives all of its nodes.
            const REGISTRE_ARC &arc = c->Arcs[e->Arc];
            *seguent++ = (e->Indicadors & LLISTA_ARC_INVERTIT) ? arc.NODE_FI : arc.NODE_INI;
        }
        std::sort(f.NodesFrontera, seguent);
        // The write position goes back to the end of the distinct nodes, so the next row starts
        // right behind them. Nodes 7, 3, 7 become 3, 7 and the third place is reused.
        seguent = std::unique(f.NodesFrontera, seguent);
        f.NNodesFrontera = uint32_t(seguent - f.NodesFrontera);
        if (!f.NNodesFrontera) f.NodesFrontera = nullptr;
    }
    return 0;
}

// Turns the values of a row into a sorted set, so that the order and the repetition of the records
// do not matter: a polygon with b, a, a ends up equal to one with a, b. For records,
// MidaRegistreComparacio must already be set.
void NormalitzaValors(REGISTRE_POLIGON_ORIGEN &f, bool registres)
{
    if (!f.Valors || f.NValors < 2) return;
    if (registres)
        qsort(f.Valors, f.NValors, sizeof(char *), ComparaRegistres);
    else
        std::sort(f.Valors, f.Valors + f.NValors, [](const char *a, const char *b) { return strcmp(a, b) < 0; });
    // Goes from the end to the start so that neither side of a comparison has been set to null
    // yet. With a, a, b, b it clears positions 3 and 1, and the stable sort below moves a and b to
    // the front, leaving NValors = 2.
    for (uint32_t k = f.NValors - 1; k > 0; k--) {
        const bool igual = registres ? ComparaRegistres(&f.Valors[k - 1], &f.Valors[k]) == 0 : strcmp(f.Valors[k - 1], f.Valors[k]) == 0;
        if (igual) f.Valors[k] = nullptr;
    }
    std::stable_sort(f.Valors, f.Valors + f.NValors, [](const char *a, const char *b) { return a != nullptr && b == nullptr; });
    uint32_t n = 0;
    while (n < f.NValors && f.Valors[n]) n++;
    f.NValors = n;
}

// The rows of a run that compare equal are divided by their shared boundary nodes.
int DivideixPerConnexio(REGISTRE_POLIGON_ORIGEN *run, uint32_t n, int32_t *grup)
{
    std::vector<CONNEXIO_NODE> taula;
    // Each table entry keeps the index of its row relative to the start of the run, which is how
    // MarcaGrupConnex gets from a node to the row. It holds positions, so the run must not be
    // reordered until the marking is over.
    for (uint32_t i = 0; i < n; i++)
        for (uint32_t k = 0; k < run[i].NNodesFrontera; k++)
            taula.push_back({int32_t(run[i].NodesFrontera[k]), run[i].PoligonNou, 0, int32_t(i)});
    std::sort(taula.begin(), taula.end(), [](const CONNEXIO_NODE &x, const CONNEXIO_NODE &y) { return ComparaNodeConnexio(&x, &y) < 0; });
    for (uint32_t i = 0; i < n; i++) run[i].Grup = 0;
    // Group 0 would look like an unmarked row to MarcaGrupConnex, so the numbers start at 1 here.
    if (*grup == 0) *grup = 1;
    for (uint32_t i = 0; i < n; i++) {
        if (run[i].Grup) continue;
        // A new number after every row that starts a group, so that groups that do not touch never share one.
        MarcaGrupConnex(taula.data(), uint32_t(taula.size()), run, i, *grup);
        (*grup)++;
    }
    // Once each list holds its group number, sorting by first node puts the rows of a group
    // together. The later steps find groups by comparing neighbouring rows and would see a
    // scattered group as several.
    ReduiNodesAGrup(run, n);
    qsort(run, n, sizeof *run, ComparaPrimerNode);
    return 0;
}

// Old to new polygons through the sides that survived.
void MapaVellsANousRenumera(const CONTEXT_CICLAR *c, TreballCiclarXRenumera &w)
{
    for (uint32_t i = 0; i < c->NArcs; i++) {
        const ENTRADA_ARC_CICLAR *costat = c->CostatsArcs + 2 * size_t(i);
        if (costat[0].Poligon < 0) continue;
        const int32_t vell[2] = {c->CostatsArcsOrigen[i].PolEsquerre, c->CostatsArcsOrigen[i].PolDret};
        for (int k = 0; k < 2; k++)
            if (vell[k] >= 0 && uint32_t(vell[k]) < c->NPoligonsOrigen && w.Files[vell[k]].PoligonNou == -1)
                w.Files[vell[k]].PoligonNou = costat[k].Poligon;
    }
}

// An old polygon cut in parts (an arc kept inside it) lies on the sides of several new polygons: each part
// that no old polygon was mapped to gets a row of its own with the old polygon's values. *n_files takes the
// number of rows.
int AfegeixFilesDePartsRenumera(const CONTEXT_CICLAR *c, TreballCiclarXRenumera &w, uint32_t *n_files)
{
    // Marks the new polygons that already have a row. It is updated as parts are found too, so a
    // part bounded by many arcs gets a single row, with the values of the first old polygon met on
    // its sides.
    std::vector<uint8_t> te_fila(c->NPoligons, 0);
    for (uint32_t o = 0; o < c->NPoligonsOrigen; o++)
        if (w.Files[o].PoligonNou >= 0 && uint32_t(w.Files[o].PoligonNou) < c->NPoligons) te_fila[w.Files[o].PoligonNou] = 1;
    std::vector<std::pair<int32_t, int32_t>> parts; // {new polygon, old polygon}
    for (uint32_t i = 0; i < c->NArcs; i++) {
        const ENTRADA_ARC_CICLAR *costat = c->CostatsArcs + 2 * size_t(i);
        if (costat[0].Poligon < 0) continue;
        const int32_t vell[2] = {c->CostatsArcsOrigen[i].PolEsquerre, c->CostatsArcsOrigen[i].PolDret};
        for (int k = 0; k < 2; k++) {
            const int32_t q = costat[k].Poligon;
            if (vell[k] < 0 || uint32_t(vell[k]) >= c->NPoligonsOrigen || q < 0 || uint32_t(q) >= c->NPoligons || te_fila[q])
                continue;
            te_fila[q] = 1;
            parts.push_back({q, vell[k]});
        }
    }
    *n_files = c->NPoligonsOrigen + uint32_t(parts.size());
    if (parts.empty()) return 0;
    std::unique_ptr<REGISTRE_POLIGON_ORIGEN, decltype(&free)> files(
        static_cast<REGISTRE_POLIGON_ORIGEN *>(AssignaZerosCiclar(*n_files, sizeof(REGISTRE_POLIGON_ORIGEN))), free);
    size_t n_punters = 0;
    for (const auto &[q, o] : parts) n_punters += w.Files[o].NValors;
    w.PuntersParts = static_cast<char **>(AssignaZerosCiclar(std::max<size_t>(n_punters, 1), sizeof(char *)));
    if (!files || !w.PuntersParts) return SenseMemoria();
    // The copied rows keep pointing at the same value pointers, which belong to w.Punters and do
    // not move when Files is replaced.
    memcpy(files.get(), w.Files, size_t(c->NPoligonsOrigen) * sizeof *w.Files);
    char **seguent = w.PuntersParts;
    for (size_t k = 0; k < parts.size(); k++) {
        const REGISTRE_POLIGON_ORIGEN &vell = w.Files[parts[k].second];
        REGISTRE_POLIGON_ORIGEN &f = files.get()[c->NPoligonsOrigen + k];
        f.PoligonNou = parts[k].first;
        f.NValors = vell.NValors;
        // Its own pointers: the values are normalised row by row.
        f.Valors = seguent;
        // Copies the pointers and not the values, so the part and its old polygon share the same
        // bytes. Normalising reorders and clears pointers, so a shared pointer array would be
        // processed twice.
        std::copy(vell.Valors, vell.Valors + vell.NValors, seguent);
        seguent += vell.NValors;
    }
    assert(size_t(seguent - w.PuntersParts) == n_punters);
    // The old array is freed only when its replacement is complete. Any failure before this point
    // leaves w.Files valid for the destructor.
    free(w.Files);
    w.Files = files.release();
    return 0;
}

// Groups of the rows sorted by their values: with `buits`, the rows of empty values share group 0 and every
// other row has its own; otherwise equal values share a group, divided by their shared nodes when asked.
void AssignaGrupsRenumera(const CONTEXT_CICLAR *c, REGISTRE_POLIGON_ORIGEN *f, uint32_t n,
                          int (*compara)(const void *, const void *), bool buits, bool amb_nodes)
{
    if (buits) {
        uint32_t i = 0;
        while (i + 1 < n && compara(&f[i], &f[i + 1]) == 0) f[i++].Grup = 0;
        // The loop stops on the last row of the empty run, or on row 0 if there is no run, and
        // that row still has to take group 0. The numbers from 1 on go to the rows behind it.
        if (n) f[i++].Grup = 0;
        for (int32_t g = 1; i < n; i++) f[i].Grup = g++;
        return;
    }
    // Without nodes, sorted values a, a, b, c, c get the groups 0, 0, 1, 2, 2.
    int32_t grup = 0;
    for (uint32_t i = 0; i < n;) {
        uint32_t j = i + 1;
        while (j < n && compara(&f[i], &f[j]) == 0) j++;
        if (!amb_nodes || j - i == 1) {
            for (uint32_t k = i; k < j; k++) f[k].Grup = grup;
            // With this option the first run of equal values stays whole as group 0, whether or
            // not its polygons touch.
            grup++;
        } else if ((c->Opcions & CICLAR_INDICADORS_POL_3) && i == 0) {
            for (uint32_t k = i; k < j; k++) {
                f[k].Grup = 0;
                if (k > i) f[k].NNodesFrontera = 0;
            }
            grup++;
        } else {
            // Receives a run of at least two rows and reorders it in place. This does not disturb
            // the outer loop, since j is already beyond the run.
            DivideixPerConnexio(f + i, j - i, &grup);
        }
        i = j;
    }
}

// Polygon 0 with values that other polygons share takes them in: say so, once.
int AvisaPoligon0AmbValorsRenumera(const CONTEXT_CICLAR *c, const REGISTRE_POLIGON_ORIGEN *f, uint32_t n, bool registres)
{
    uint32_t p0 = 0;
    while (p0 < n && f[p0].PoligonNou != 0) p0++;
    // Every new polygon has a row at this point, so not finding polygon 0 means that the earlier
    // steps are inconsistent.
    if (p0 == n) return ErrorInternCiclarX(__LINE__);
    uint32_t a = p0, b = p0 + 1;
    while (a > 0 && f[a - 1].Grup == f[p0].Grup) a--;
    while (b < n && f[b].Grup == f[p0].Grup) b++;
    int (*compara_buits)(const void *, const void *) = registres ? ComparaValorsRegistreBuits : ComparaValorsBuits;
    for (uint32_t k = a; k + 1 < b; k++)
        if (compara_buits(&f[k], &f[k + 1])) {
            MostraMissatgeInformacio(FormataMissatge(7146, c->NomPoligonsOrigen ? c->NomPoligonsOrigen : "").c_str());
            break;
        }
    return 0;
}

// Each polygon maps to the first polygon of its group; the group of polygon 0 takes number 0 and the others
// follow in the order of their first polygons. w.Numeracio takes the n pairs, in that order.
int NumeraGrupsRenumera(TreballCiclarXRenumera &w, const REGISTRE_POLIGON_ORIGEN *f, uint32_t n)
{
    w.Numeracio = static_cast<NUMERACIO_POLIGON *>(AssignaZerosCiclar(n, sizeof(NUMERACIO_POLIGON)));
    if (!w.Numeracio) return SenseMemoria();
    std::vector<uint32_t> representant(n);
    for (uint32_t i = 0; i < n; i++) {
        // The first row of a group passes its polygon down the run. Each new polygon has one row,
        // so two groups cannot have the same representative.
        representant[i] = (i > 0 && f[i].Grup == f[i - 1].Grup) ? representant[i - 1] : uint32_t(f[i].PoligonNou);
        w.Numeracio[i].Poligon = uint32_t(f[i].PoligonNou);
    }
    std::vector<uint32_t> ordre(n);
    for (uint32_t i = 0; i < n; i++) ordre[i] = i;
    std::sort(ordre.begin(), ordre.end(), [&](uint32_t x, uint32_t y) {
        return representant[x] != representant[y] ? representant[x] < representant[y] : w.Numeracio[x].Poligon < w.Numeracio[y].Poligon;
    });
    // The group of polygon 0 is found through its representative, which may be a different polygon
    // if polygon 0 was not the first row of its group.
    uint32_t rep0 = UINT32_MAX;
    for (uint32_t i = 0; i < n; i++)
        if (w.Numeracio[i].Poligon == 0) rep0 = representant[i];
    if (rep0 == UINT32_MAX) return ErrorInternCiclarX(__LINE__);
    std::vector<NUMERACIO_POLIGON> parells(n);
    uint32_t numero = 0;
    for (uint32_t k = 0; k < n; k++) {
        const uint32_t i = ordre[k];
        const bool nou_tram = k == 0 || representant[i] != representant[ordre[k - 1]];
        if (representant[i] == rep0)
            parells[k] = {w.Numeracio[i].Poligon, 0};
        else {
            // The number goes up when a group starts and before it is used, so the first group
            // takes 1. The group of polygon 0 does not use one up, which leaves the numbers
            // without gaps.
            if (nou_tram) numero++;
            parells[k] = {w.Numeracio[i].Poligon, numero};
        }
    }
    std::copy(parells.begin(), parells.end(), w.Numeracio);
    return 0;
}

// The numbering of the rebuilds: polygons whose old polygons had equal values share a new number. The work
// arrays of the values are released before the polygons are summed.
int NumeracioPerValorsRenumera(CONTEXT_CICLAR *c, TreballCiclarXRenumera &w, uint32_t *n_parells)
{
    const bool amb_nodes = c->ModeCiclat == MODE_CICLAT_REFA_FUSIONANT || c->ModeCiclat == MODE_CICLAT_REFA_SENSE_GRUPS;
    const bool buits = (c->Opcions & CICLAR_MANTE_ARCS_ENTRE_ORIGENS) && c->ModeCiclat != MODE_CICLAT_REFA_SENSE_GRUPS;
    const bool registres = ValorsSonRegistres(c);
    w.Files = static_cast<REGISTRE_POLIGON_ORIGEN *>(AssignaZerosCiclar(c->NPoligonsOrigen, sizeof(REGISTRE_POLIGON_ORIGEN)));
    if (!w.Files) return SenseMemoria();
    uint32_t mida_valor = 0;
    if (c->AccesAgrupacio ? CarregaValorsAcces(c, w, &mida_valor) : CarregaValors(c, w, &mida_valor)) return 1;
    // Has to come before the first comparison of records, which happens in NormalitzaValors. The
    // text comparators do not read it, hence the 0.
    EstableixMidaRegistreComparacio(registres ? mida_valor : 0);
    MapaVellsANousRenumera(c, w);
    uint32_t n_files = 0;
    if (AfegeixFilesDePartsRenumera(c, w, &n_files)) return 1;
    // One row with values per new polygon: the first one that maps to it.
    qsort(w.Files, n_files, sizeof *w.Files, ComparaPoligonNou);
    // A null Valors discards the row: either no new polygon was found for it, or the row before it
    // already stands for the same one. Comparing with the previous row is enough because the rows
    // have just been sorted by PoligonNou.
    for (uint32_t i = 0; i < n_files; i++)
        if (w.Files[i].PoligonNou == -1 || (i > 0 && w.Files[i].PoligonNou == w.Files[i - 1].PoligonNou)) w.Files[i].Valors = nullptr;
    // Goes before the next sort, which breaks the order by PoligonNou that this step needs.
    if (amb_nodes && CarregaNodesFrontera(c, w, n_files)) return 1;
    qsort(w.Files, n_files, sizeof *w.Files, ComparaValorsPresents);
    uint32_t amb_valors = 0;
    while (amb_valors < n_files && w.Files[amb_valors].Valors) amb_valors++;
    // There must be exactly one row with values for each new polygon. A smaller number means that
    // a new polygon did not meet any old one on its sides.
    if (amb_valors != c->NPoligons) return ErrorInternCiclarX(__LINE__);
    const uint32_t n = c->NPoligons;
    REGISTRE_POLIGON_ORIGEN *f = w.Files;
    for (uint32_t i = 0; i < n; i++) {
        NormalitzaValors(f[i], registres);
        if (registres && buits) {
            // Computed after normalising, over the values that remain. One value with content is
            // enough to clear the mark. Only the comparator for empty records reads it, so the
            // other cases skip this work.
            f[i].ValorsBuits = 1;
            for (uint32_t k = 0; k < f[i].NValors; k++)
                if (!EsCampDeBlancsONuls(f[i].Valors[k], mida_valor)) f[i].ValorsBuits = 0;
        }
    }
    int (*compara)(const void *, const void *) =
        buits ? (registres ? ComparaValorsRegistreBuits : ComparaValorsBuits) : (registres ? ComparaValorsRegistre : ComparaValorsText);
    // The comparator that sorts is also the one used for grouping. With a different one, equal
    // rows might not be neighbours and would be split into several groups.
    qsort(f, n, sizeof *f, compara);
    AssignaGrupsRenumera(c, f, n, compara, buits, amb_nodes);
    if (!(c->Opcions & CICLAR_SUBSTITUEIX_AMBIT) && AvisaPoligon0AmbValorsRenumera(c, f, n, registres)) return 1;
    if (NumeraGrupsRenumera(w, f, n)) return 1;
    *n_parells = n;
    // From here on only w.Numeracio is used, so the rows and their values, possibly the largest
    // part of the memory, are gone before the sums allocate theirs.
    w.AlliberaValors();
    return 0;
}

// The numbering of the groups mode: every polygon of an odd level starts a group, those of even levels go to
// polygon 0 (all to group 1 when asked); w.Numeracio sorted by new number.
int NumeracioPerNivellsRenumera(const CONTEXT_CICLAR *c, TreballCiclarXRenumera &w, uint32_t *n_parells)
{
    w.Numeracio = static_cast<NUMERACIO_POLIGON *>(AssignaZerosCiclar(c->NPoligons, sizeof(NUMERACIO_POLIGON)));
    if (!w.Numeracio) return SenseMemoria();
    uint32_t numero = 0;
    for (uint32_t p = 0; p < c->NPoligons; p++) {
        uint32_t nou = 0;
        // Polygon 0 keeps 0 in both variants. Without the option, polygons of levels 0, 1, 2, 1
        // get the numbers 0, 1, 0, 2.
        if (p > 0) nou = (c->OpcionsGrups & 0x01) ? 1 : ((c->DadesPoligons[p].Nivell % 2) ? ++numero : 0);
        w.Numeracio[p] = {p, nou};
    }
    *n_parells = c->NPoligons;
    std::stable_sort(w.Numeracio, w.Numeracio + *n_parells,
                     [](const NUMERACIO_POLIGON &x, const NUMERACIO_POLIGON &y) { return x.NouNumero < y.NouNumero; });
    return 0;
}

// Records and measures of each new polygon: the sum of its members. The measures that the table keeps
// per polygon (vertices, ellipsoidal perimeter and area) are summed only when it has their fields.
int SumaPoligonsRenumera(CONTEXT_CICLAR *c, const NUMERACIO_POLIGON *numeracio, uint32_t n_parells, uint32_t n_nous, bool mode6)
{
    bool suma_vertexs = mode6, suma_perimetre_e = mode6, suma_area_e = mode6;
    if (!mode6 && c->TaulaPoligonsOrigen) {
        const bool el = c->PropietatEquidistant >= 0 && c->PropietatEquidistant <= 2;
        for (uint32_t i = 0; i < c->TaulaPoligonsOrigen->ncamps; i++) {
            const auto codi = c->TaulaPoligonsOrigen->Camp[i].TipusCampGeoTopo;
            if (codi == 4) suma_vertexs = true;
            if (codi == 12 && el) suma_perimetre_e = true;
            if (codi == 14 && el) suma_area_e = true;
        }
    }
    std::vector<NUMERACIO_POLIGON> per_nou(numeracio, numeracio + n_parells);
    // Puts the members of each new polygon together and in ascending order, so the first one
    // starts the total and the others add to it.
    std::stable_sort(per_nou.begin(), per_nou.end(), [](const NUMERACIO_POLIGON &x, const NUMERACIO_POLIGON &y) {
        return x.NouNumero != y.NouNumero ? x.NouNumero < y.NouNumero : x.Poligon < y.Poligon;
    });
    std::unique_ptr<REGISTRE_POLIGON, decltype(&free)> pols(
        static_cast<REGISTRE_POLIGON *>(AssignaZerosCiclar(std::max<uint32_t>(n_nous, 1), sizeof(REGISTRE_POLIGON))), free);
    std::unique_ptr<DADES_POLIGON_CICLAR, decltype(&free)> dades(
        static_cast<DADES_POLIGON_CICLAR *>(AssignaZerosCiclar(std::max<uint32_t>(n_nous, 1), sizeof(DADES_POLIGON_CICLAR))), free);
    if (!pols || !dades) return SenseMemoria();
    for (uint32_t k = 0; k < n_parells; k++) {
        const uint32_t p = per_nou[k].Poligon, q = per_nou[k].NouNumero;
        if (p >= c->NPoligons) return ErrorInternCiclarX(__LINE__);
        assert(q < n_nous);
        const REGISTRE_POLIGON &o = c->Poligons[p];
        const DADES_POLIGON_CICLAR &d = c->DadesPoligons[p];
        REGISTRE_POLIGON &r = pols.get()[q];
        DADES_POLIGON_CICLAR &s = dades.get()[q];
        if (k == 0 || per_nou[k - 1].NouNumero != q) {
            // Starts from a copy of the first member and not from zeros, because joining an
            // envelope to a zeroed one would stretch it to the origin. Members with areas 10 and 4
            // give 10 and then 14.
            r = o;
            s = d;
            // A measure that is not summed is left at 0, so that the value of the first member
            // does not pass for the total of the group.
            if (!suma_vertexs) s.NVertexs = 0;
            if (!suma_perimetre_e) s.PerimetreE = 0;
            if (!suma_area_e) s.AreaE = 0;
            continue;
        }
        UneixEnvolupants(&r.envolupant, &o.envolupant);
        r.N_ARCS += o.N_ARCS;
        r.NArcsExterior += o.NArcsExterior;
        r.N_POLIG += o.N_POLIG;
        r.PERIMETRE += o.PERIMETRE;
        r.AREA += o.AREA;
        if (suma_vertexs) s.NVertexs += d.NVertexs;
        if (suma_perimetre_e) s.PerimetreE += d.PerimetreE;
        if (suma_area_e) s.AreaE += d.AreaE;
    }
    // If the totals do not fit, the new arrays replace the old ones and c becomes their owner;
    // release keeps the smart pointers from freeing them. Otherwise they are copied into the
    // existing arrays, which keep their capacity.
    if (c->CapacitatPoligons < n_nous) {
        free(c->Poligons);
        free(c->DadesPoligons);
        c->Poligons = pols.release();
        c->DadesPoligons = dades.release();
        c->CapacitatPoligons = n_nous;
    } else {
        memcpy(c->Poligons, pols.get(), size_t(n_nous) * sizeof(REGISTRE_POLIGON));
        memcpy(c->DadesPoligons, dades.get(), size_t(n_nous) * sizeof(DADES_POLIGON_CICLAR));
    }
    return 0;
}

// Every side and list entry takes its new number; the arc lists are regrouped by the new numbers, each
// ring's entries together and in order.
void RenumeraCostatsILlistaRenumera(CONTEXT_CICLAR *c, NUMERACIO_POLIGON *numeracio, uint32_t n_parells)
{
    qsort(numeracio, n_parells, sizeof *numeracio, ComparaPoligonOrigen);
    // Direct table from old to new number, so each side and each entry is translated with one
    // access. It is sized with the old count, which is why c->NPoligons changes later.
    std::vector<uint32_t> nou_de(c->NPoligons, 0);
    for (uint32_t k = 0; k < n_parells; k++) {
        assert(numeracio[k].Poligon < c->NPoligons);
        nou_de[numeracio[k].Poligon] = numeracio[k].NouNumero;
    }
    for (uint32_t i = 0; i < c->NCostats; i++)
        if (c->CostatsArcs[i].Poligon >= 0 && uint32_t(c->CostatsArcs[i].Poligon) < c->NPoligons)
            c->CostatsArcs[i].Poligon = int32_t(nou_de[c->CostatsArcs[i].Poligon]);
    uint32_t fi_llista = 0;
    // Translates up to the first negative entry, the end of the used part of the list. fi_llista
    // marks that limit for the regrouping below.
    for (; fi_llista < c->NCostats && c->LlistaArcsPoligons[fi_llista].Poligon >= 0; fi_llista++)
        if (uint32_t(c->LlistaArcsPoligons[fi_llista].Poligon) < c->NPoligons)
            c->LlistaArcsPoligons[fi_llista].Poligon = int32_t(nou_de[c->LlistaArcsPoligons[fi_llista].Poligon]);

    // Whole runs are moved, not single entries, so the entries of a ring keep their order. New
    // numbers 2, 2, 1, 2 give the runs {2, 0, 2}, {1, 2, 1} and {2, 3, 1}; sorted, they produce 1,
    // 2, 2, 2, and the two runs of polygon 2 stay in their earlier order.
    std::vector<TRAM_LLISTA> trams;
    for (uint32_t i = 0; i < fi_llista;) {
        uint32_t j = i + 1;
        while (j < fi_llista && c->LlistaArcsPoligons[j].Poligon == c->LlistaArcsPoligons[i].Poligon) j++;
        trams.push_back({uint32_t(c->LlistaArcsPoligons[i].Poligon), i, j - i});
        i = j;
    }
    std::stable_sort(trams.begin(), trams.end(), [](const TRAM_LLISTA &x, const TRAM_LLISTA &y) { return ComparaTramPoligon(&x, &y) < 0; });
    std::vector<ENTRADA_ARC_CICLAR> nova(c->NCostats);
    uint32_t s = 0;
    for (const TRAM_LLISTA &t : trams)
        for (uint32_t k = 0; k < t.NEntrades; k++) nova[s++] = c->LlistaArcsPoligons[t.PrimeraEntrada + k];
    assert(s == fi_llista);
    // The rest of the list is filled with polygon -1, the mark at which the searches over the list
    // stop.
    for (; s < c->NCostats; s++) nova[s] = {0, 0, -1};
    std::copy(nova.begin(), nova.end(), c->LlistaArcsPoligons);
}

} // namespace

// Returns 0 when done and 1 on failure. It changes the polygons, their data, the sides, the arc
// list, the count and some option bits of c, so any index by the earlier polygon numbers is out of
// date afterwards.
int RenumeraPoligons(CONTEXT_CICLAR *c)
{
    // With two old polygons or fewer the traced polygons keep their numbers and just the option is
    // set.
    if (c->NPoligonsOrigen <= 2) {
        c->Opcions |= CICLAR_INDICADORS_POL_3;
        return 0;
    }
    TreballCiclarXRenumera w;
    const bool mode6 = c->ModeCiclat == MODE_CICLAT_GRUPS;
    try {
        uint32_t n_parells = 0;
        if (mode6 ? NumeracioPerNivellsRenumera(c, w, &n_parells) : NumeracioPerValorsRenumera(c, w, &n_parells)) return 1;
        uint32_t n_nous = 0;
        // The numbers start at 0 and have no gaps, so the largest plus one is the count.
        for (uint32_t k = 0; k < n_parells; k++) n_nous = std::max(n_nous, w.Numeracio[k].NouNumero + 1);
        if (SumaPoligonsRenumera(c, w.Numeracio, n_parells, n_nous, mode6)) return 1;
        RenumeraCostatsILlistaRenumera(c, w.Numeracio, n_parells);
        // Changed last, since both calls above check polygon numbers against the old count and
        // size their tables with it.
        c->NPoligons = n_nous;
    } catch (const std::bad_alloc &) {
        // Covers the vectors used by the steps, which throw when memory runs out; the arrays from
        // AssignaZerosCiclar are checked for null instead. The destructor of w still frees its
        // arrays.
        return SenseMemoria();
    }

    int multiples = 0, poligon0 = 0;
    // Has to look at the regrouped list: joining polygons can give one of them several exterior
    // rings, and they are counted correctly only when its entries are contiguous.
    DetectaAnellsMultiples(c->LlistaArcsPoligons, c->NArcs, &multiples, &poligon0);
    if (multiples) c->Opcions |= CICLAR_ANELLS_EXTERIORS_MULTIPLES;
    if (poligon0) c->Opcions |= CICLAR_POLIGON_0_AMB_ANELL_EXTERIOR;
    // This bit always ends up as the opposite of multiples, whatever it was before.
    // AssignaGrupsRenumera reads it earlier in this same call, so moving this change ahead of the
    // numbering would alter the grouping.
    if (multiples)
        c->Opcions &= ~uint32_t(CICLAR_INDICADORS_POL_3);
    else
        c->Opcions |= CICLAR_INDICADORS_POL_3;
    return 0;
}
