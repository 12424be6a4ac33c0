// What the files of the selection save share among themselves: the fields of in-memory file images, the
// tables held as their bytes, the output files of a save, the arcs and polygons read from a source, and
// the steps each kind's file gives the others.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "general/substfitx.h"
#include "compat/octets.h"
#include "sdo/vecsele2.h"
#include "vector/LibTop.h"

void ErrorInternVecsele(long linia);

// ---- Little-endian fields of in-memory file images (the caller has checked that the bytes are there) ----
inline const uint8_t *OctetsSel(const std::string &b, size_t o) { return reinterpret_cast<const uint8_t *>(b.data()) + o; }
inline uint32_t SelU32(const std::string &b, size_t o) { return octets::U32(OctetsSel(b, o)); }
inline uint16_t SelU16(const std::string &b, size_t o) { return octets::U16(OctetsSel(b, o)); }
inline double SelF64(const std::string &b, size_t o) { return octets::F64(OctetsSel(b, o)); }
inline void SelPosaU32(std::string *b, size_t o, uint32_t v) { octets::PosaU32(reinterpret_cast<uint8_t *>(b->data()) + o, v); }
inline void SelAfegeixF64(std::string *b, double d)
{
    uint8_t p[8];
    octets::PosaF64(p, d);
    b->append(reinterpret_cast<const char *>(p), sizeof p);
}
inline void SelAfegeixU32(std::string *b, uint32_t v)
{
    uint8_t p[4];
    octets::PosaU32(p, v);
    b->append(reinterpret_cast<const char *>(p), sizeof p);
}

bool LlegeixFitxerSencerSel(FILE *f, std::string *b);
bool LlegeixFitxerNomSel(const char *nom, std::string *b);
// The shared extension constant of an extension (with or without its dot), null for another.
const char *ExtensioConstantSel(const char *ext);
// The extension (at most 8 characters, without the dot) and the path without it.
std::string ExtensioDeSel(const char *cami);
std::string ArrelDeSel(const char *cami);

ENVOLUPANT EnvolupantBuitSel();
void AmpliaEnvolupantSel(ENVOLUPANT *e, double x, double y);
void AmpliaEnvolupantSel(ENVOLUPANT *e, const ENVOLUPANT &o);

// A DBF table held in memory as its file bytes: header, records and the field that carries ID_GRAFIC.
struct TaulaSel {
    std::string b;
    uint32_t cap = 0, mida = 0, n = 0;
};
bool CarregaTaulaSel(const char *nom, TaulaSel *t);
std::string RegistreTaulaSel(const TaulaSel &t, uint32_t r);

// Offset in the record (after the deletion byte) and width of field i.
struct CampSel {
    int32_t i = -1;
    uint32_t offset = 0, amplada = 0;
};
CampSel TrobaCampSel(const BDXP *bd, int32_t i);
// The field that links the graphic identifier: the table's own mark, else a field named ID_GRAFIC.
CampSel CampIdGraficSel(const BDXP *bd);
// The number right-justified in the field; false when it does not fit.
bool PosaNombreSel(std::string *registre, const CampSel &c, uint64_t v);
int64_t LlegeixNombreSel(const std::string &registre, const CampSel &c);
// The same byte-level structure of two table images (version, header length, field descriptors).
bool EstructuraIgualSel(const std::string &a, const std::string &b);

// The source's table image and its ID_GRAFIC field. 0 done; 1 after message 3 or 62.
int CarregaTaulaOrigenSel(const CONTEXT_SELECCIO *c, TaulaSel *t, CampSel *id);

// The header of a vector file: 0 read; 1 after message 3, 167 (a version other than 1.0 or 1.1) or 62.
int ComprovaCapcaleraSel(const char *nom, const char *ext, CAPCALERA_VECTOR *cap);

// ---- Output ----

// The table file: the source's header with the count and the records.
std::string FesTaulaSel(const TaulaSel &model, const std::vector<std::string> &registres);
std::string FesCapcaleraSel(const char *tipus, uint8_t flags, const ENVOLUPANT &env, uint32_t n);

// The files of a save, written beside their names and put in place as one layer once every one is whole:
// a failure, or a kill at any step, leaves the old layer whole (the next writer in the folder finishes or
// undoes what a killed save left).
struct FitxersSortida {
    // capa: the destination's main file, which names the save's journals.
    explicit FitxersSortida(const std::string &capa) : escriptura(capa.c_str()) {}
    FitxersSortida(const FitxersSortida &) = delete;
    FitxersSortida &operator=(const FitxersSortida &) = delete;
    EscripturaConjunta escriptura;
    std::vector<std::pair<std::string, std::string>> fitxers; // final name, bytes
    std::vector<std::pair<std::string, std::string>> escrits; // final name, working file already written
    void Afegeix(const std::string &nom, std::string b) { fitxers.emplace_back(nom, std::move(b)); }
    void AfegeixEscrit(const std::string &nom, const std::string &temporal) { escrits.emplace_back(nom, temporal); }
    // A working name of this save beside nom, noted so that it goes when the save ends. False after message
    // 51 naming nom.
    bool NomTreball(const std::string &nom, std::string *treball);
    // The working files already written go.
    void Descarta();
    // 0 every file in place; 1 after the message, the old layer as it was.
    int Escriu();
};

// The Z values of one element as its file stores them: count per vertex (negative: the same values at every
// vertex, stored once; 0: none) and the values.
struct ZSel {
    int32_t n = 0;
    std::vector<double> v;
};
// The file bytes b (a point file, or an arc file whose vertex block of bloc bytes closes it) written beside
// nom with the Z section of its elements after them, through a Z work file in the destination's folder named
// from treball; the file joins those renamed into place. 0 done; 1 after the message.
int EscriuAmbSeccio3DSel(FitxersSortida *s, const std::string &nom, const std::string &b, const std::vector<ZSel> &zs,
                         const std::vector<uint32_t> &n_vertexs, uint64_t bloc, const char *treball);

// ---- Documentation ----

// The source is documented in the current REL layout (else in the older per-layer files).
bool DocumentadaAmbRELSel(const CONTEXT_SELECCIO *c);
// The documentation written under a stem beside the destination, its RELs added to the files renamed into
// place, so that a failure leaves the destination's documentation as it was. 0 done; 1 after the message.
int DocumentaSeleccioAlCostat(CONTEXT_SELECCIO *c, bool nou, const ENVOLUPANT &env, FitxersSortida *sortida);

// ---- Objects read ----

// An entry of the list: identifiers and records never decrease and lie within the layer and its table.
// 0 good; 1 after the message.
int ComprovaEntradaSel(const OBJECTE_SELECCIONAT &o, int64_t id_anterior, int64_t *reg_anterior, uint32_t n_elements,
                       uint32_t n_registres);

struct ArcSel {
    REGISTRE_ARC r;
    std::vector<PUNT_2D> v;
    int origen; // 0 the destination's previous arc, 1 the source
    int32_t nou;
};
bool ArcsIgualsSel(const ArcSel &a, const ArcSel &b);
// The vertices of an arc record in a file image; false when they lie beyond it.
bool VertexsArcSel(const std::string &b, const REGISTRE_ARC &r, std::vector<PUNT_2D> *v);
// Arc i of the n of an arc file's image, with its vertices.
bool LlegeixArcImatgeSel(const std::string &b, uint32_t n, uint32_t i, ArcSel *a, int origen);
bool LlegeixArcsImatgeSel(const std::string &b, uint32_t n, std::vector<ArcSel> *arcs, int origen);

// An index of objects by their first X, for matching within the tolerance in logarithmic time.
struct IndexXSel {
    std::vector<std::pair<double, uint32_t>> v;
    void Construeix(std::vector<std::pair<double, uint32_t>> e);
    template <class F> int32_t Cerca(double x, F iguals) const
    {
        auto it = std::lower_bound(v.begin(), v.end(), std::make_pair(x - 1e-5, 0u));
        for (; it != v.end() && it->first <= x + 1e-5; ++it)
            if (iguals(it->second)) return int32_t(it->second);
        return -1;
    }
};

// ---- Points and arcs ----

// The working state of a point or arc save, passed to its steps.
struct EstatDesaSel {
    CONTEXT_SELECCIO *c = nullptr;
    bool punts = false; // points (from a point or node source), else arcs
    std::string arrel, desti, nom_taula;
    bool afegeix = false;
    TaulaSel taula_origen, taula_desti;
    CampSel id_origen;
    std::vector<std::vector<std::string>> registres; // the new table's records, per new identifier
    std::vector<CampSel> rescrits; // fields rewritten after the loop (an arc's nodes): not compared
    ENVOLUPANT env = EnvolupantBuitSel();
    // The destination's previous objects (append mode).
    CAPCALERA_VECTOR cap_vell{};
    std::vector<PUNT_2D> punts_vells;
    std::vector<ArcSel> arcs_vells;
    // The source: its geometry file's image and arc count; a node source's node and arc files.
    std::string geom;
    uint32_t n_arcs_origen = 0;
    std::unique_ptr<FILE, int (*)(FILE *)> fnod_origen{nullptr, fclose}, farc_origen{nullptr, fclose};
    // Heights: the source's Z records and file, the values of every new object.
    std::vector<REGISTRE_Z> z_origen;
    std::unique_ptr<FILE, int (*)(FILE *)> fz_origen{nullptr, fclose};
    std::vector<ZSel> zs;
    // The objects saved, old ones first, matched through the index; seguent the next new number.
    IndexXSel index;
    std::vector<bool> aparellat;
    std::vector<PUNT_2D> punts_nous;
    std::vector<ArcSel> arcs_nous;
    uint32_t seguent = 0;
};
// The arc file of the saved arcs, their rebuilt node file, the nodes in the arc table and the node table,
// added to the save's files. 0 done; 1 after the message.
int EscriuArcsINodesSel(EstatDesaSel *e, const CAPCALERA_VECTOR &cap_origen, FitxersSortida *sortida);

// ---- Polygons ----

int DesaPoligonsSeleccio(CONTEXT_SELECCIO *c, SELECCIO_OBJECTES *seleccio, uint32_t primer);

// Polygon 0 of a saved polygon layer as it is traced: its list, its row, and its ring, vertex and outer
// entry counts.
struct Poligon0Sel {
    std::vector<ENTRADA_LLISTA_ARCS> llista;
    REGISTRE_POLIGON r{};
    uint32_t anells = 0, vertexs = 0, exteriors = 0;
};
// Ring-flag mode: the boundary arcs (exactly one free side), the polygons built over them alone, and the
// reference list whose marks polygon 0's rings take. 0 done (an empty list when nothing is free), 1 after
// the message.
int PreparaLlistaPoligon0(const CONTEXT_SELECCIO *c, const std::string &geom, const std::vector<REGISTRE_ARC> &arcs,
                          const std::string &nod, const std::vector<ENTRADA_LLISTA_ARCS> &llista0, const std::vector<bool> &de_capa,
                          const std::vector<uint8_t> &usat, const std::vector<int16_t> &desat,
                          std::vector<ENTRADA_LLISTA_ARCS> *referencia);
// Polygon 0 traced over the free sides (an arc side that no saved polygon uses), its ring marks from the
// reference list when one is given. 0 done; 1 after the message.
int ReconstrueixPoligonsSeleccio(const std::string &geom, const std::vector<REGISTRE_ARC> &arcs, const std::vector<bool> &de_capa,
                                 std::vector<uint8_t> *usat, const std::string &nod, bool marca_anells, Poligon0Sel *p0,
                                 const std::vector<ENTRADA_LLISTA_ARCS> *referencia);
// The table record of a rebuilt polygon 0: the standard fields computed, the others blank, ID_GRAFIC 0.
bool EscriuRegistrePoligonSeleccio(const BDXP *bd, const TaulaSel &t, const Poligon0Sel &p0, std::string *reg);

// ---- The database branches ----

// A layer brought into the product's formats for a save: deleted with its companions when the save ends.
struct CapaTemporalSel {
    std::string nom;     // with its extension; empty when the source is read directly
    bool sdo = false;    // imported from Oracle Spatial into a folder of its own, removed with it
    bool sde = false;    // imported from ArcSDE into a folder of its own, removed with it
    CapaTemporalSel() = default;
    CapaTemporalSel(const CapaTemporalSel &) = delete;
    CapaTemporalSel &operator=(const CapaTemporalSel &) = delete;
    ~CapaTemporalSel();
};

// The rows of an Oracle Spatial layer that the selection takes, imported (structured when asked) into a
// temporary layer, over whose table the selection is then evaluated again. 0 done, -1 nothing imported, 1
// failure (reported).
int ImportaCapaSDOSeleccio(const char *rel, SELECCIO_OBJECTES *seleccio, uint8_t silenci, void *finestra_estat,
                           int32_t id_control, bool estructura, CapaTemporalSel *temporal);
// The layer an Oracle Spatial import left, removed with its folders.
void EsborraImportadaSDOSel(const std::string &nom);

// The features of an ArcSDE layer that the selection takes, imported (structured when asked) into a
// temporary layer, over whose table the selection is then evaluated again. 0 done, -1 nothing imported, 1
// failure (reported).
int ImportaCapaSDESeleccio(const char *rel, SELECCIO_OBJECTES *seleccio, uint8_t silenci, void *finestra_estat,
                           int32_t id_control, bool estructura, CapaTemporalSel *temporal);
// The layer an ArcSDE import left, removed with its folder.
void EsborraImportadaSDESel(const std::string &nom);
