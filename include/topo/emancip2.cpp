// Emancipation of a polygon layer from a shared arc-node set.
#include "topo/emancip2.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <windows.h>

#include "dbf/CapcaDBF.h"
#include "dbf/odbc_dbf.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/datfitx.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/temporal.h"
#include "metadata/Fmetadata.h"
#include "metadata/escriumd.h"
#include "metadata/llegeixmd.h"
#include "metadata/metadades.h"
#include "metadata/qualitat_procesactual.h"
#include "metadata/srhciclat.h"
#include "topo/GiraArc.h"
#include "vector/LibTop.h"
#include "vector/LibTop_topologia.h"

namespace {

// Owns the six file handles and the three malloc'd record arrays, so an early return from a step
// still releases them. A step that closes a handle sooner must set it to null, or the destructor
// would close it again. Hand it on by reference, since a copy would release the same resources
// twice.
struct RecursosEmancipa {
    FILE *farc = nullptr, *fpol = nullptr, *fnod = nullptr, *nou_arc = nullptr, *nou_pol = nullptr, *nou_nod = nullptr;
    REGISTRE_ARC *arcs = nullptr;
    REGISTRE_NODE *nodes = nullptr;
    REGISTRE_Z *zarcs = nullptr;
    ~RecursosEmancipa()
    {
        for (FILE *f : {farc, fpol, fnod, nou_arc, nou_pol, nou_nod})
            if (f) fclose(f);
        free(arcs);
        free(nodes);
        free(zarcs);
    }
};

// Reads exactly n bytes at an absolute offset. A short read counts as a failure just like a bad
// seek, and the message is shown here, so callers only pass the false on.
bool LlegeixEmancipa(FILE *f, uint64_t on, void *p, size_t n)
{
    if (fseek(f, long(on), SEEK_SET) == 0 && fread(p, 1, n, f) == n) return true;
    MostraMissatgeErrorId(62);
    return false;
}

// Goes back to byte 0 first, so the header is parsed correctly wherever the handle stood.
bool CapcaleraEmancipa(FILE *f, const char *ext, CAPCALERA_VECTOR *c)
{
    if (fseek(f, 0, SEEK_SET) != 0) {
        MostraMissatgeErrorId(62);
        return false;
    }
    return LlegeixCapcaleraTopologia(f, ext, c);
}

// Grows e in place until it also covers a. It works from the inverted extent set in
// TriaNodesEmancipa: with MinX at 2.9e301 and MaxX at -2.9e301, a first box from 5 to 8 gives
// exactly 5 and 8.
void EstenEmancipa(ENVOLUPANT &e, const ENVOLUPANT &a)
{
    e.MinX = std::min(e.MinX, a.MinX);
    e.MaxX = std::max(e.MaxX, a.MaxX);
    e.MinY = std::min(e.MinY, a.MinY);
    e.MaxY = std::max(e.MaxY, a.MaxY);
}

// A copy of a table's structure at `desti` with the records `tria` keeps, each as `tria` leaves it.
bool CopiaTaulaEmancipa(const std::string &origen, const std::string &desti,
                        const std::function<bool(BDXP *, char *)> &tria)
{
    BDXP *o = LlegeixBDXPAmbREL(origen.c_str());
    if (!o) return false;
    BDXP *d = CreaBDXP(0);
    bool be = d && CopiaBDXP(d, o) == 0;
    if (be) {
        // The copied structure still carries the source's record count. It is zeroed so that the
        // table is created empty, and the real count goes in at the end, once the kept records are
        // known.
        d->nRegistres = 0;
        snprintf(d->ModeLectura, sizeof d->ModeLectura, "%s", "wb");
        be = CreaDBFDeBDXP(d, desti.c_str(), 0) == 1;
    }
    // The source is opened for reading and the new table for update. The new table is placed once
    // at its first record and then only written forwards, so the kept records end up contiguous.
    if (be) {
        snprintf(o->ModeLectura, sizeof o->ModeLectura, "%s", "rb");
        o->ModeAcces = MODE_ACCES_FLUX;
        snprintf(d->ModeLectura, sizeof d->ModeLectura, "%s", "r+b");
        d->ModeAcces = MODE_ACCES_FLUX;
        be = ObreFitxerBDXP(o, -1) == 0 && ObreFitxerBDXP(d, -1) == 0 && PosicionaFitxerBDXP(d, d->OffsetPrimerRegistre) == 0;
        if (!be) MostraMissatgeErrorId(51, desti.c_str());
    }
    std::vector<char> r(o->BytesPerRegistre + 1);
    uint32_t escrits = 0;
    for (uint32_t k = 0; be && k < o->nRegistres; k++) {
        // The offset is worked out in 64 bits from the record number: with a first record at 97
        // and 20 bytes per record, record 3 is read at 97 + 3 * 20 = 157.
        if (PosicionaFitxerBDXP(o, uint64_t(o->OffsetPrimerRegistre) + uint64_t(k) * o->BytesPerRegistre) != 0 ||
            LlegeixFitxerBDXP(o, r.data(), o->BytesPerRegistre) != o->BytesPerRegistre) {
            MostraMissatgeErrorId(20, origen.c_str());
            be = false;
            break;
        }
        // The filter edits the buffer in place, using the field layout of the source table, which
        // the new table shares. A rejected record writes nothing and so leaves no gap.
        if (!tria(o, r.data())) continue;
        if (EscriuFitxerBDXP(d, r.data(), o->BytesPerRegistre) != o->BytesPerRegistre) {
            MostraMissatgeErrorId(40, desti.c_str());
            be = false;
        }
        escrits++;
    }
    if (be) {
        // 0x1A is the end-of-file mark of the DBF format. It must follow the last record directly,
        // so it is written before the count is saved.
        const char fi = 0x1A;
        d->nRegistres = escrits;
        be = EscriuFitxerBDXP(d, &fi, 1) == 1 && DesaNRegistresBDXP(d) == 1;
        if (!be) MostraMissatgeErrorId(40, desti.c_str());
    }
    if (d) TancaIAlliberaBDXP(d);
    TancaIAlliberaBDXP(o);
    return be;
}

// The identifier of a record (blanks trimmed, "%d"), or -1.
int64_t IdEmancipa(const BDXP *t, const char *r)
{
    // An IdGrafic at or beyond the field count means that the table has no identifier field.
    if (t->IdGrafic >= t->ncamps) return -1;
    const CAMP_BDXP &c = t->Camp[t->IdGrafic];
    std::string s(r + c.BytesAcumulats, c.BytesPerCamp);
    int v = 0;
    char resta = 0;
    // The extra %c catches anything left after the number. "  12  " converts one item and gives
    // 12; "12.5" converts two and gives -1; a blank field converts none and also gives -1.
    if (sscanf(s.c_str(), "%d %c", &v, &resta) != 1) return -1;
    return v;
}

// Writes v right-aligned into a field of the record, padded with blanks on the left: 42 in a field
// of 6 becomes four blanks and "42". A field index out of range is ignored, which lets callers
// pass the result of a failed field search. A number too wide for the field leaves the old
// contents.
void PosaEmancipa(const BDXP *t, char *r, int32_t camp, uint64_t v)
{
    if (camp < 0 || uint32_t(camp) >= t->ncamps) return;
    const CAMP_BDXP &c = t->Camp[camp];
    const std::string s = FormataText("%*llu", int(c.BytesPerCamp), (unsigned long long)v);
    if (s.size() <= c.BytesPerCamp) memcpy(r + c.BytesAcumulats, s.data(), c.BytesPerCamp);
}

// What the steps of one emancipation share: the names, the files and records open, the counts and the maps
// from old to new numbers.
struct EstatEmancipa {
    // Borrowed from the caller. ResolNomsEmancipa also stores an allocated name in its
    // NomArcsOrigen.
    PETICIO_EMANCIPACIO *p = nullptr;
    std::string base_o, pol_o, base_arc_o, base_d, base_ad, arc_d, pol_d, nod_d, nod_o;
    char arc_o[MAX_PATH] = "";
    char absolut[MAX_PATH] = "";
    // in_situ means that the request names no destination layer; arcs_propis means that it names
    // the new arc set itself.
    bool in_situ = false, arcs_propis = false;
    RecursosEmancipa r;
    CAPCALERA_VECTOR ca{}, cp{}, cn{};
    uint32_t n = 0; // arcs of the source
    uint32_t k = 0; // arcs kept
    uint32_t m = 0; // nodes of the source
    uint32_t l = 0; // nodes kept
    std::vector<COSTATS_ARC> c;
    // Indexed by source number and holding the new number, or -1 for an element that is dropped.
    std::vector<int32_t> mapa_arcs, mapa_nodes;
    // The inverse of mapa_arcs, in ascending source order. With arcs 1 and 4 kept, kept is {1, 4},
    // mapa_arcs[1] is 0 and mapa_arcs[4] is 1.
    std::vector<uint32_t> kept;
    ENVOLUPANT env_arcs{}, env_nodes{};
    // Both arrays are indexed by new number and already hold the renumbered values. The file steps
    // fill them and CopiaTaulesEmancipa takes its field values from them.
    std::vector<REGISTRE_ARC> nous_arcs;
    std::vector<REGISTRE_NODE> nous_nodes;
};

// The source's names, its arc file opened, and the names of the new layer and set (a free name beside the
// layer when in place).
bool ResolNomsEmancipa(EstatEmancipa &t)
{
    PETICIO_EMANCIPACIO *p = t.p;
    t.base_o = NomSenseExtensio(p->NomPoligonsOrigen);
    t.pol_o = TeAlgunaExtensio(p->NomPoligonsOrigen) ? std::string(p->NomPoligonsOrigen) : t.base_o + ".pol";
    if (ComprovaFitxerLlegible(t.pol_o.c_str(), 1)) return false;
    DonaArcSourceDePol(t.arc_o, t.pol_o.c_str());
    if (!t.arc_o[0]) return false;
    if (!(t.r.farc = ObreFitxer(t.arc_o, "rb"))) {
        MostraMissatgeErrorId(3, t.arc_o);
        return false;
    }
    t.base_arc_o = NomSenseExtensio(t.arc_o);
    // The request receives its own malloc'd copy. EmancipaPoligons frees it on success; after a
    // failure it can still be set, and the caller has to free it.
    p->NomArcsOrigen = strdup(t.base_arc_o.c_str());
    if (!p->NomArcsOrigen) {
        MostraMissatgeErrorId(264);
        return false;
    }
    t.in_situ = p->NomPoligonsDesti == nullptr;
    if (!t.in_situ) {
        t.base_d = NomSenseExtensio(p->NomPoligonsDesti);
        // Any nonzero answer stops the work here, before EmancipaPoligons opens the destination
        // with "w+b", which would empty the source if both were one file.
        if (EsMateixFitxer((t.base_d + ".pol").c_str(), t.pol_o.c_str(), 1, TextMissatgeActual(7350).c_str()) != 0) return false;
    } else {
        // A free name in the layer's folder: the layer's first three characters and a counter.
        char nom[MAX_PATH] = "", carpeta[MAX_PATH] = "";
        ExtreuNomFitxer(nom, sizeof nom, t.base_o.c_str());
        nom[3] = '\0';
        ExtreuDirectori(carpeta, sizeof carpeta, t.base_o.c_str());
        char *unic = CreaNomFitxerUnic(carpeta, nom, ".pol", 4, 0);
        if (!unic) {
            MostraMissatgeErrorId(264);
            return false;
        }
        // Even in place, the new files are first built complete under this free name, while the
        // source is still being read. PosaAlLlocEmancipa moves them over the old ones at the end.
        t.base_d = NomSenseExtensio(unic);
        free(unic);
    }
    t.arcs_propis = p->NomArcsDesti != nullptr;
    // Without a name of its own, the arc set shares the base name of the new layer, so the .arc,
    // .nod and .pol files stand side by side.
    t.base_ad = t.arcs_propis ? NomSenseExtensio(p->NomArcsDesti) : t.base_d;
    if (t.arcs_propis && EsMateixFitxer((t.base_ad + ".arc").c_str(), t.arc_o, 1, TextMissatgeActual(7351).c_str()) != 0)
        return false;
    return true;
}

// The arcs kept (a polygon on each side) and their new numbers.
bool TriaArcsEmancipa(EstatEmancipa &t)
{
    if (!CapcaleraEmancipa(t.r.farc, ".arc", &t.ca)) return false;
    t.n = t.ca.nElements;
    if (!(t.r.fpol = ObreFitxer(t.pol_o.c_str(), "rb"))) {
        MostraMissatgeErrorId(3, t.pol_o.c_str());
        return false;
    }
    if (!CapcaleraEmancipa(t.r.fpol, ".pol", &t.cp)) return false;
    COSTATS_ARC *costats = LlegeixCostatsArcsPol(t.r.fpol, t.n, t.pol_o.c_str(), false);
    if (!costats) {
        MostraMissatgeErrorId(62);
        return false;
    }
    // The sides are copied into a vector so that the malloc'd block can be freed at once and no
    // later return has to care about it.
    t.c.assign(costats, costats + t.n);
    free(costats);
    t.mapa_arcs.assign(t.n, -1);
    // -1 on a side means no polygon there, so an arc with sides 0 and 3 is kept and one with -1
    // and -1 is dropped. The new number is the size of kept before the push, which keeps the
    // numbering dense and in source order.
    for (uint32_t a = 0; a < t.n; a++)
        if (t.c[a].PolEsquerre != -1 && t.c[a].PolDret != -1) {
            t.mapa_arcs[a] = int32_t(t.kept.size());
            t.kept.push_back(a);
        }
    t.k = uint32_t(t.kept.size());
    return true;
}

// The polygon file: the same header, the kept arcs' sides, the records with their lists moved back by the
// dropped sides, and the lists with the arcs renumbered.
bool EscriuPoligonsEmancipa(EstatEmancipa &t)
{
    RecursosEmancipa &r = t.r;
    const uint32_t n = t.n, k = t.k;
    uint8_t cap_bytes[MIDA_CAPCALERA_VECTOR];
    // The header can be copied byte for byte because no polygon is dropped or renumbered; for the
    // same reason the side records below keep their polygon numbers.
    if (!LlegeixEmancipa(r.fpol, 0, cap_bytes, sizeof cap_bytes) || !EscriuTotFitxer(r.nou_pol, cap_bytes, sizeof cap_bytes, 64))
        return false;
    {
        std::vector<uint8_t> b(size_t(MIDA_COSTATS_ARC) * k);
        for (uint32_t i = 0; i < k; i++) CodificaCostatsArc(&b[size_t(i) * MIDA_COSTATS_ARC], &t.c[t.kept[i]]);
        if (!EscriuTotFitxer(r.nou_pol, b.data(), b.size(), 64)) return false;
    }
    const uint32_t np = t.cp.nElements;
    // In the source, the polygon records start after the header and the side records of all n
    // arcs, not just of the kept ones.
    if (fseek(r.fpol, long(MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_COSTATS_ARC) * n), SEEK_SET) != 0) return false;
    REGISTRE_POLIGON *pols = LlegeixPoligonsVector(r.fpol, np, n, t.pol_o.c_str(), false);
    if (!pols) {
        MostraMissatgeErrorId(62);
        return false;
    }
    std::vector<REGISTRE_POLIGON> poligons(pols, pols + np);
    free(pols);
    // Only the side table shrinks, so each list moves back by the same distance: with 10 arcs and
    // 7 kept, by 3 * MIDA_COSTATS_ARC bytes.
    const uint32_t menys = (n - k) * MIDA_COSTATS_ARC;
    {
        std::vector<uint8_t> b(size_t(MIDA_REGISTRE_POLIGON) * np);
        for (uint32_t i = 0; i < np; i++) {
            // The shift is applied to a copy. The array itself keeps the source offsets, which the
            // list loop below still needs for reading.
            REGISTRE_POLIGON q = poligons[i];
            q.OffsetLlistaArcs -= menys;
            CodificaRegistrePoligon(&b[size_t(i) * MIDA_REGISTRE_POLIGON], &q);
        }
        if (!EscriuTotFitxer(r.nou_pol, b.data(), b.size(), 64)) return false;
    }
    // Bytes written so far to the new file: header, kept sides and polygon records. The lists are
    // appended from here without seeking, so this count must stay equal to the real position.
    uint64_t posicio = MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_COSTATS_ARC) * k + uint64_t(MIDA_REGISTRE_POLIGON) * np;
    std::vector<uint8_t> llista;
    for (uint32_t i = 0; i < np; i++) {
        // With this flag, the list of polygon 0 is not copied. Any room it took before the next
        // list is filled with zeros by the gap handling below.
        if (i == 0 && (t.cp.flags & VEC_POL_INDEPENDENTS)) continue;
        const REGISTRE_POLIGON &q = poligons[i];
        llista.resize(size_t(q.N_ARCS) * MIDA_ENTRADA_LLISTA_ARCS);
        if (!llista.empty() && !LlegeixEmancipa(r.fpol, q.OffsetLlistaArcs, llista.data(), llista.size())) return false;
        for (uint32_t e = 0; e < q.N_ARCS; e++) {
            ENTRADA_LLISTA_ARCS en;
            DescodificaEntradaLlistaArcs(&en, &llista[size_t(e) * MIDA_ENTRADA_LLISTA_ARCS]);
            // The arc number is checked against n before it indexes the map. A list that names a
            // dropped arc contradicts the side table and has no valid new number, so the whole
            // operation stops.
            if (en.arc >= n || t.mapa_arcs[en.arc] < 0) {
                MostraMissatgeErrorId(62);
                return false;
            }
            en.arc = uint32_t(t.mapa_arcs[en.arc]);
            CodificaEntradaLlistaArcs(&llista[size_t(e) * MIDA_ENTRADA_LLISTA_ARCS], &en);
        }
        const uint64_t nou = uint64_t(q.OffsetLlistaArcs) - menys;
        // Lists must come in ascending order without overlap, because the output only goes
        // forwards. A gap is kept by writing zeros: at position 1020 with the next list due at
        // 1024, four zero bytes go in first.
        if (nou < posicio) {
            MostraMissatgeErrorId(62);
            return false;
        }
        const std::vector<uint8_t> zeros(size_t(nou - posicio), 0);
        if (!EscriuTotFitxer(r.nou_pol, zeros.data(), zeros.size(), 64) || !EscriuTotFitxer(r.nou_pol, llista.data(), llista.size(), 64))
            return false;
        posicio = nou + llista.size();
    }
    // Trailing padding of the last list, as it was.
    {
        // The outer % 8 turns a full 8 into 0: position 1020 gets 4 zero bytes, position 1024 gets
        // none.
        const std::vector<uint8_t> zeros(size_t((8 - posicio % 8) % 8), 0);
        if (!EscriuTotFitxer(r.nou_pol, zeros.data(), zeros.size(), 64)) return false;
    }
    // Nothing more is read from the source layer. It is closed now because working in place
    // replaces this very file later, which an open handle could prevent.
    fclose(r.fpol);
    r.fpol = nullptr;
    return true;
}

// Nodes touched by the kept arcs, renumbered in their order, and the kept arcs' extent.
bool TriaNodesEmancipa(EstatEmancipa &t)
{
    RecursosEmancipa &r = t.r;
    t.nod_o = t.base_arc_o + ".nod";
    if (!(r.fnod = ObreFitxer(t.nod_o.c_str(), "rb"))) {
        MostraMissatgeErrorId(3, t.nod_o.c_str());
        return false;
    }
    if (!CapcaleraEmancipa(r.fnod, ".nod", &t.cn)) return false;
    t.m = t.cn.nElements;
    // The arc records stay in memory until the end: the node step needs their source node numbers
    // to recognise closed arcs.
    if (fseek(r.farc, MIDA_CAPCALERA_VECTOR, SEEK_SET) != 0 || !(r.arcs = LlegeixArcsVector(r.farc, t.n, t.arc_o, false))) {
        MostraMissatgeErrorId(62);
        return false;
    }
    t.mapa_nodes.assign(t.m, -1);
    // An inverted, empty extent, so that the first box added replaces it entirely.
    const ENVOLUPANT buit{2.9e301, -2.9e301, 2.9e301, -2.9e301};
    t.env_arcs = t.env_nodes = buit;
    for (uint32_t a : t.kept) {
        const REGISTRE_ARC &ra = r.arcs[a];
        if (ra.NODE_INI >= t.m || ra.NODE_FI >= t.m) {
            MostraMissatgeErrorId(62);
            return false;
        }
        // Here 0 only marks the node as used; the real number is given in the pass below.
        t.mapa_nodes[ra.NODE_INI] = t.mapa_nodes[ra.NODE_FI] = 0;
        EstenEmancipa(t.env_arcs, ra.envolupant);
    }
    t.l = 0;
    // A second pass over the marks numbers the nodes in source order. With 5 nodes and 0, 3 and 4
    // in use, the marks 0 -1 -1 0 0 become 0 -1 -1 1 2, and l ends at 3.
    for (uint32_t i = 0; i < t.m; i++)
        if (t.mapa_nodes[i] == 0) t.mapa_nodes[i] = int32_t(t.l++);
    return true;
}

// The Z section of the kept arcs after their vertices (ending at pos_arc): the extremes, the records and
// the values copied.
bool EscriuSeccioZEmancipa(EstatEmancipa &t, uint64_t pos_arc)
{
    RecursosEmancipa &r = t.r;
    const uint32_t k = t.k;
    double zmin, zmax;
    if (!(r.zarcs = LlegeixSeccio3DArcs(r.farc, r.arcs, t.n, &zmin, &zmax))) return false;
    std::vector<REGISTRE_Z> nz(k);
    double lo = 2.9e301, hi = -2.9e301;
    // The section is a 32-byte head (16 zero bytes and the two extremes), then k records, then the
    // values. The values start at a known place even though the records, which need the offsets,
    // are written last.
    uint64_t pos_valors = pos_arc + 32 + uint64_t(MIDA_REGISTRE_Z) * k;
    for (uint32_t i = 0; i < k; i++) {
        nz[i] = r.zarcs[t.kept[i]];
        lo = std::min(lo, nz[i].zMinim);
        hi = std::max(hi, nz[i].zMaxim);
    }
    const uint8_t zeros[16] = {};
    // The head is written without a seek, so the stream must already stand at pos_arc, where the
    // last vertex ended. The seek afterwards leaves room for the records.
    bool be = fwrite(zeros, 1, 16, r.nou_arc) == 16 && fwrite(&lo, 8, 1, r.nou_arc) == 1 && fwrite(&hi, 8, 1, r.nou_arc) == 1 &&
              fseek(r.nou_arc, long(pos_valors), SEEK_SET) == 0;
    for (uint32_t i = 0; be && i < k; i++) {
        const REGISTRE_Z &z = r.zarcs[t.kept[i]];
        be = fseek(r.farc, long(z.OffsetValors), SEEK_SET) == 0;
        const int64_t copiats = be ? CopiaZElement(r.nou_arc, r.farc, r.arcs[t.kept[i]].N_VERTEXS, &z) : -1;
        // Offsets are stored in 32 bits, so a position beyond UINT32_MAX ends the copy as a
        // failure instead of being cut short in the record.
        be = copiats >= 0 && pos_valors <= UINT32_MAX;
        nz[i].OffsetValors = uint32_t(pos_valors);
        // CopiaZElement gives the number of values copied, at 8 bytes each: 5 values move the
        // position by 40. A negative result is raised to 0 here, and be already ends the loop.
        pos_valors += 8ull * uint64_t(std::max<int64_t>(copiats, 0));
    }
    if (be) {
        std::vector<uint8_t> b(size_t(MIDA_REGISTRE_Z) * k);
        // The records are copied as they lie in memory, which requires REGISTRE_Z to have exactly
        // the file layout and size of MIDA_REGISTRE_Z.
        memcpy(b.data(), nz.data(), b.size());
        be = fseek(r.nou_arc, long(pos_arc + 32), SEEK_SET) == 0 && fwrite(b.data(), 1, b.size(), r.nou_arc) == b.size();
    }
    if (!be) {
        MostraMissatgeErrorId(24);
        return false;
    }
    return true;
}

// The arc file: the kept arcs' vertices behind their records, the Z section when there is one; then the
// new arc and polygon files are closed and the source's arc file with them.
bool EscriuArcsEmancipa(EstatEmancipa &t)
{
    RecursosEmancipa &r = t.r;
    const uint32_t k = t.k;
    CAPCALERA_VECTOR cad = t.ca;
    cad.nElements = k;
    cad.envolupant = t.env_arcs;
    t.nous_arcs.assign(k, REGISTRE_ARC{});
    uint64_t pos_arc = MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_REGISTRE_ARC) * k;
    // Skips the space for the header and the records. They are written after the vertices, once
    // each arc's new offset is known.
    if (fseek(r.nou_arc, long(pos_arc), SEEK_SET) != 0) {
        MostraMissatgeErrorId(64);
        return false;
    }
    std::vector<PUNT_2D> v;
    for (uint32_t i = 0; i < k; i++) {
        REGISTRE_ARC ra = r.arcs[t.kept[i]];
        // An arc without vertices is refused, because the first and last vertex are taken below.
        if (!ra.N_VERTEXS) {
            MostraMissatgeErrorId(62);
            return false;
        }
        v.resize(ra.N_VERTEXS);
        // The vertices go from file to file as raw pairs of doubles, 16 bytes each, so PUNT_2D
        // must be exactly that pair.
        if (!LlegeixEmancipa(r.farc, ra.OffsetPrimerVertex, v.data(), 16ull * ra.N_VERTEXS)) return false;
        ra.NODE_INI = uint32_t(t.mapa_nodes[ra.NODE_INI]);
        ra.NODE_FI = uint32_t(t.mapa_nodes[ra.NODE_FI]);
        if (pos_arc > UINT32_MAX) {
            MostraMissatgeErrorId(64);
            return false;
        }
        ra.OffsetPrimerVertex = uint32_t(pos_arc);
        // Nodes lie at the ends of arcs, so their extent grows only with the first and last
        // vertex, whereas the arcs' extent was taken from their whole boxes.
        EstenEmancipa(t.env_nodes, ENVOLUPANT{std::min(v.front().x, v.back().x), std::max(v.front().x, v.back().x),
                                              std::min(v.front().y, v.back().y), std::max(v.front().y, v.back().y)});
        if (!EscriuTotFitxer(r.nou_arc, v.data(), 16ull * ra.N_VERTEXS, 64)) return false;
        pos_arc += 16ull * ra.N_VERTEXS;
        t.nous_arcs[i] = ra;
    }
    if ((t.ca.flags & VEC_3D) && !EscriuSeccioZEmancipa(t, pos_arc)) return false;
    {
        std::vector<uint8_t> b(size_t(MIDA_REGISTRE_ARC) * k);
        for (uint32_t i = 0; i < k; i++) CodificaRegistreArc(&b[size_t(i) * MIDA_REGISTRE_ARC], &t.nous_arcs[i]);
        if (EscriuCapcaleraVector(r.nou_arc, &cad) != 0 || !EscriuTotFitxer(r.nou_arc, b.data(), b.size(), 64)) {
            MostraMissatgeErrorId(64);
            return false;
        }
    }
    // Closing flushes the buffered data, so a write error may only show up here. The first result
    // is kept in a variable so that the second file is closed even when the first one fails; a
    // single && of the two calls would skip it.
    const bool arc_tancat = fclose(r.nou_arc) == 0;
    const bool tancats = fclose(r.nou_pol) == 0 && arc_tancat;
    r.nou_arc = r.nou_pol = nullptr;
    // The source arc file has had its last read. DocumentaEmancipa rewrites that set's metadata
    // later.
    fclose(r.farc);
    r.farc = nullptr;
    if (!tancats) {
        MostraMissatgeErrorId(64);
        return false;
    }
    return true;
}

// The node file: the kept nodes with the kept arcs of their lists.
bool EscriuNodesEmancipa(EstatEmancipa &t)
{
    RecursosEmancipa &r = t.r;
    const uint32_t m = t.m, l = t.l;
    if (fseek(r.fnod, MIDA_CAPCALERA_VECTOR, SEEK_SET) != 0 || !(r.nodes = LlegeixNodesVector(r.fnod, m, t.nod_o.c_str(), false))) {
        MostraMissatgeErrorId(62);
        return false;
    }
    if (!(r.nou_nod = ObreFitxer(t.nod_d.c_str(), "w+b"))) {
        MostraMissatgeErrorId(51, t.nod_d.c_str());
        return false;
    }
    t.nous_nodes.assign(l, REGISTRE_NODE{});
    // The lists start after the l records, which are written last because each one holds the
    // offset of its list.
    uint64_t pos_nod = MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_REGISTRE_NODE) * l;
    if (fseek(r.nou_nod, long(pos_nod), SEEK_SET) != 0) return false;
    std::vector<uint32_t> llista_nod;
    for (uint32_t i = 0; i < m; i++) {
        if (t.mapa_nodes[i] < 0) continue;
        REGISTRE_NODE rn = r.nodes[i];
        llista_nod.resize(rn.ARCS_A_NOD);
        if (!llista_nod.empty() && !LlegeixEmancipa(r.fnod, rn.OffsetLlistaArcs, llista_nod.data(), 4ull * rn.ARCS_A_NOD))
            return false;
        std::vector<uint32_t> nova;
        bool tancat = false;
        // A list holds source arc numbers. Dropped arcs fall out and the rest are renumbered in
        // their old order; tancat records whether one of the kept arcs starts and ends at the same
        // node.
        for (uint32_t a : llista_nod)
            if (a < t.n && t.mapa_arcs[a] >= 0) {
                nova.push_back(uint32_t(t.mapa_arcs[a]));
                tancat = tancat || r.arcs[a].NODE_INI == r.arcs[a].NODE_FI;
            }
        // The node was marked because a kept arc ends there, so an empty list means that the arc
        // and node files disagree.
        if (nova.empty()) {
            MostraMissatgeErrorId(62);
            return false;
        }
        rn.OffsetLlistaArcs = uint32_t(pos_nod);
        // The count is taken before the padding entry is added: 3 arcs are stored as 3, although 4
        // entries, 16 bytes, are written.
        rn.ARCS_A_NOD = uint16_t(nova.size());
        // The type is derived again because a node may have lost arcs. One arc gives NODE_ANELL if
        // it is closed and NODE_FINAL if not; two give NODE_LINIA, unless one is closed;
        // everything else is NODE_TIPIC. A node that falls from three open arcs to two becomes
        // NODE_LINIA.
        rn.TIPUS_NODE = nova.size() == 1 ? (tancat ? NODE_ANELL : NODE_FINAL) : nova.size() == 2 ? (tancat ? NODE_TIPIC : NODE_LINIA) : NODE_TIPIC;
        if (nova.size() % 2) nova.push_back(0); // the next list starts on a multiple of 8
        if (!EscriuTotFitxer(r.nou_nod, nova.data(), 4 * nova.size(), 64)) return false;
        pos_nod += 4 * nova.size();
        t.nous_nodes[size_t(t.mapa_nodes[i])] = rn;
    }
    CAPCALERA_VECTOR cnd = t.cn;
    cnd.nElements = l;
    cnd.envolupant = t.env_nodes;
    std::vector<uint8_t> b(size_t(MIDA_REGISTRE_NODE) * l);
    for (uint32_t i = 0; i < l; i++) CodificaRegistreNode(&b[size_t(i) * MIDA_REGISTRE_NODE], &t.nous_nodes[i]);
    if (EscriuCapcaleraVector(r.nou_nod, &cnd) != 0 || !EscriuTotFitxer(r.nou_nod, b.data(), b.size(), 64)) {
        MostraMissatgeErrorId(64);
        return false;
    }
    const bool be = fclose(r.nou_nod) == 0;
    r.nou_nod = nullptr;
    if (!be) {
        MostraMissatgeErrorId(64);
        return false;
    }
    return true;
}

// Tables: the polygons' unchanged, the arcs' and nodes' of kept elements, renumbered.
bool CopiaTaulesEmancipa(const EstatEmancipa &t)
{
    if (!CopiaTaulaEmancipa(t.base_o + "P.dbf", t.base_d + "P.dbf", [](BDXP *, char *) { return true; })) return false;
    // The old identifier is read and checked against n before it indexes the map, and only then
    // overwritten. Records of dropped arcs, or without a valid identifier, are left out. The node
    // numbers come from nous_arcs, so EscriuArcsEmancipa must have run.
    auto TriaArcs = [&](BDXP *d, char *reg) {
        const int64_t id = IdEmancipa(d, reg);
        if (id < 0 || id >= int64_t(t.n) || t.mapa_arcs[size_t(id)] < 0) return false;
        const REGISTRE_ARC &ra = t.nous_arcs[size_t(t.mapa_arcs[size_t(id)])];
        PosaEmancipa(d, reg, int32_t(d->IdGrafic), uint64_t(t.mapa_arcs[size_t(id)]));
        PosaEmancipa(d, reg, CercaIndexCamp(d, -1, "NODE_INI"), ra.NODE_INI);
        PosaEmancipa(d, reg, CercaIndexCamp(d, -1, "NODE_FI"), ra.NODE_FI);
        return true;
    };
    if (!CopiaTaulaEmancipa(t.base_arc_o + "A.dbf", t.base_ad + "A.dbf", TriaArcs)) return false;
    auto TriaNodes = [&](BDXP *d, char *reg) {
        const int64_t id = IdEmancipa(d, reg);
        if (id < 0 || id >= int64_t(t.m) || t.mapa_nodes[size_t(id)] < 0) return false;
        const REGISTRE_NODE &rn = t.nous_nodes[size_t(t.mapa_nodes[size_t(id)])];
        PosaEmancipa(d, reg, int32_t(d->IdGrafic), uint64_t(t.mapa_nodes[size_t(id)]));
        // Both start at the field count, an index that PosaEmancipa ignores, so a field that is
        // not found is simply not written.
        uint32_t c_arcs = d->ncamps, c_tipus = d->ncamps;
        DonaIndexsCampsNodes(d, &c_arcs, &c_tipus);
        PosaEmancipa(d, reg, int32_t(c_arcs), rn.ARCS_A_NOD);
        PosaEmancipa(d, reg, int32_t(c_tipus), rn.TIPUS_NODE);
        return true;
    };
    return CopiaTaulaEmancipa(t.base_arc_o + "N.dbf", t.base_ad + "N.dbf", TriaNodes);
}

// Documentation: the new layer names its own arcs; the old arcs forget the layer; the new arcs and nodes
// take their extents and list the new layer alone.
bool DocumentaEmancipa(EstatEmancipa &t)
{
    {
        METADADES_CAPA *md = nullptr;
        // Metadata that cannot be read is not a failure: the layer is then left without this step.
        // Only a failed write stops the work.
        if (LlegeixMetadades(t.pol_o.c_str(), &md, nullptr, 0) == 0 && md) {
            DonaCamiAbsolut(t.absolut, t.arc_d.c_str());
            snprintf(md->VisioGeneral.AspectesTecnics.ArcSource, sizeof md->VisioGeneral.AspectesTecnics.ArcSource, "%s", t.absolut);
            AfegeixProcesActualLlinatge(&md->llinatge, nullptr, nullptr, nullptr, nullptr, t.pol_d.c_str());
            // The descriptor is treated as a BDXP only when the table is a DBF. Its file name
            // still points to the source's table and is redirected to the copy.
            if (md->taula.descriptor && md->taula.TipusBD == BD_DBF)
                CopiaCadenaAcotada(static_cast<BDXP *>(md->taula.descriptor)->NomFitxer, (t.base_d + "P.dbf").c_str(),
                                   sizeof static_cast<BDXP *>(md->taula.descriptor)->NomFitxer);
            EsborraFitxer((t.base_d + "P.rel").c_str());
            const int e = EscriuMetadades(t.pol_d.c_str(), md, 2048);
            AlliberaMetadades(md);
            if (e) {
                MostraMissatgeErrorId(64);
                return false;
            }
        } else if (md)
            AlliberaMetadades(md);
    }
    {
        METADADES_CAPA *md = nullptr;
        if (LlegeixMetadades(t.arc_o, &md, nullptr, 0) == 0 && md) {
            for (uint32_t i = 0; i < md->VisioGeneral.AspectesTecnics.nCiclat; i++)
                if (EsMateixFitxer(md->VisioGeneral.AspectesTecnics.Ciclat[i], t.pol_o.c_str(), 0, nullptr) == 1) {
                    // Removal changes the list being walked, so the loop stops at the first match.
                    EsborraCiclatMetadades(md, int(i));
                    break;
                }
            const int e = EscriuMetadades(t.arc_o, md, 2048);
            AlliberaMetadades(md);
            if (e) return false;
        } else if (md)
            AlliberaMetadades(md);
    }
    for (const bool nodes : {false, true}) {
        METADADES_CAPA *md = nullptr;
        const std::string o = nodes ? t.nod_o : std::string(t.arc_o), d = nodes ? t.nod_d : t.arc_d;
        if (LlegeixMetadades(o.c_str(), &md, nullptr, 0) == 0 && md) {
            // These extents were gathered while the nodes were chosen and the vertices copied, so
            // this step must come after EscriuArcsEmancipa.
            md->DescEspacial.env = nodes ? t.env_nodes : t.env_arcs;
            // The copied metadata still lists the layers of the old set. The index -1 empties that
            // list, and AssignaCiclatAArc enters the new layer afterwards.
            if (!nodes) EsborraCiclatMetadades(md, -1);
            AfegeixProcesActualLlinatge(&md->llinatge, nullptr, nullptr, nullptr, nullptr, d.c_str());
            if (md->taula.descriptor && md->taula.TipusBD == BD_DBF)
                CopiaCadenaAcotada(static_cast<BDXP *>(md->taula.descriptor)->NomFitxer,
                                   (t.base_ad + (nodes ? "N.dbf" : "A.dbf")).c_str(),
                                   sizeof static_cast<BDXP *>(md->taula.descriptor)->NomFitxer);
            const int e = EscriuMetadades(d.c_str(), md, 2048);
            AlliberaMetadades(md);
            if (e) return false;
        } else if (md)
            AlliberaMetadades(md);
    }
    return true;
}

// In place: the new set takes the layer's names, each file put over the old one whole. 0 done, 1 failure.
int PosaAlLlocEmancipa(EstatEmancipa &t)
{
    const std::string &base_o = t.base_o, &base_d = t.base_d;
    std::string arcs_resultat = t.arc_d;
    bool pren_nom = !t.arcs_propis;
    const std::string arc_propi = base_o + ".arc";
    // An arc file may already bear the layer's name. When its metadata can be read, it is replaced
    // only if it lists this layer and no other: one entry that matches gives way, two entries keep
    // the file, and the new set then stays under its free name.
    if (pren_nom && ExisteixFitxer(arc_propi.c_str())) {
        METADADES_CAPA *md = nullptr;
        if (LlegeixMetadades(arc_propi.c_str(), &md, nullptr, 0) == 0 && md) {
            const auto &a = md->VisioGeneral.AspectesTecnics;
            pren_nom = a.nCiclat == 1 && EsMateixFitxer(a.Ciclat[0], t.pol_o.c_str(), 0, nullptr) == 1;
        }
        if (md) AlliberaMetadades(md);
    }
    auto Posa = [&](const std::string &on, const std::string &nou) {
        // A file that was not produced, such as a .rel, counts as done and leaves the old one
        // alone.
        if (!ExisteixFitxer(nou.c_str())) return true;
        if (SubstitueixFitxer(on.c_str(), nou.c_str()) != 0) {
            MostraMissatgeErrorId(51, on.c_str());
            return false;
        }
        return true;
    };
    if (pren_nom) {
        for (const char *ext : {".arc", "A.dbf", "A.rel", ".nod", "N.dbf", "N.rel"})
            if (!Posa(base_o + ext, base_d + ext)) return 1;
        // From here on the arcs are known by the layer's own name, and the ArcSource written below
        // must follow it.
        arcs_resultat = arc_propi;
    }
    if (!Posa(base_o + ".pol", t.pol_d) || !Posa(base_o + "P.dbf", base_d + "P.dbf") || !Posa(base_o + "P.rel", base_d + "P.rel"))
        return 1;
    {
        METADADES_CAPA *md = nullptr;
        // The metadata was moved along with the files and still names the temporary arc set and
        // table, so both paths are set again at the final location.
        if (LlegeixMetadades((base_o + ".pol").c_str(), &md, nullptr, 0) == 0 && md) {
            char rel[MAX_PATH] = "";
            CopiaCadenaAcotada(rel, arcs_resultat.c_str(), sizeof rel);
            DonaCamiAbsolut(t.absolut, rel);
            snprintf(md->VisioGeneral.AspectesTecnics.ArcSource, sizeof md->VisioGeneral.AspectesTecnics.ArcSource, "%s", t.absolut);
            if (md->taula.descriptor && md->taula.TipusBD == BD_DBF)
                CopiaCadenaAcotada(static_cast<BDXP *>(md->taula.descriptor)->NomFitxer, (base_o + "P.dbf").c_str(),
                                   sizeof static_cast<BDXP *>(md->taula.descriptor)->NomFitxer);
            EscriuMetadades((base_o + ".pol").c_str(), md, 2048);
        }
        if (md) AlliberaMetadades(md);
    }
    return AssignaCiclatAArc(arcs_resultat.c_str(), (base_o + ".pol").c_str());
}

} // namespace

// Returns 0 when the layer has its own arc set and 1 on failure. Without NomPoligonsDesti, the
// source layer itself is replaced at the end. A failure does not delete the files already made,
// and NomArcsOrigen may then still be allocated for the caller to free.
int EmancipaPoligons(PETICIO_EMANCIPACIO *p)
{
    if (!p || !p->NomPoligonsOrigen) return 1;
    EstatEmancipa t;
    t.p = p;
    if (!ResolNomsEmancipa(t) || !TriaArcsEmancipa(t)) return 1;
    t.arc_d = t.base_ad + ".arc";
    t.pol_d = t.base_d + ".pol";
    t.nod_d = t.base_ad + ".nod";
    // "w+b" empties an existing file, so the outputs are opened only after the names have been
    // compared with the source and the source headers have been read.
    if (!(t.r.nou_arc = ObreFitxer(t.arc_d.c_str(), "w+b"))) {
        MostraMissatgeErrorId(51, t.arc_d.c_str());
        return 1;
    }
    if (!(t.r.nou_pol = ObreFitxer(t.pol_d.c_str(), "w+b"))) {
        MostraMissatgeErrorId(51, t.pol_d.c_str());
        return 1;
    }
    // The order matters: the polygon lists need the arc map, the arcs need the node map, the node
    // file needs the arc records, the tables need the new arcs and nodes, and the metadata needs
    // the extents. The first failure stops the chain.
    if (!EscriuPoligonsEmancipa(t) || !TriaNodesEmancipa(t) || !EscriuArcsEmancipa(t) || !EscriuNodesEmancipa(t) ||
        !CopiaTaulesEmancipa(t) || !DocumentaEmancipa(t))
        return 1;
    // Only for a separate destination. In place, the final names are not settled yet, and
    // PosaAlLlocEmancipa makes this assignment itself.
    if (!t.in_situ && AssignaCiclatAArc(t.arc_d.c_str(), t.pol_d.c_str())) return 1;
    free(p->NomArcsOrigen);
    p->NomArcsOrigen = nullptr;
    if (!t.in_situ) return 0;
    return PosaAlLlocEmancipa(t);
}

// Gives an imported layer its own arcs, in place, when its arc file's name starts with "RERIZ_" in
// upper or lower case. A null name, another extension or another arc set is no error: it returns 0
// and changes nothing.
int EmancipaPoligonsImportats(const char *fitxer_pol)
{
    if (!fitxer_pol || !TeExtensio(fitxer_pol, "pol")) return 0;
    char arcs[MAX_PATH] = "", nom[MAX_PATH] = "";
    DonaArcSourceDePol(arcs, fitxer_pol);
    ExtreuNomFitxer(nom, sizeof nom, arcs);
    if (_strnicmp(nom, "RERIZ_", 6) != 0) return 0;
    // Zeroed, so both destination names are null: this is what selects the in-place mode, with the
    // arc set named after the layer.
    PETICIO_EMANCIPACIO p{};
    p.NomPoligonsOrigen = strdup(NomSenseExtensio(fitxer_pol).c_str());
    if (!p.NomPoligonsOrigen) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    const int r = EmancipaPoligons(&p);
    free(p.NomPoligonsOrigen);
    // Null after a success, which free accepts; after a failure it may be the copy left by
    // ResolNomsEmancipa.
    free(p.NomArcsOrigen);
    return r;
}
