// An arc-node set read whole into memory for an edit that adds or removes elements: the arc and node files'
// images, with their records decoded, and the bytes of the elements an edit adds or changes beside them.
// Vertices, Z values and node lists stay where the images hold them until written back: the new image is
// laid out as the readers expect it (vertices in arc order behind the records, the Z section behind the
// last vertices, node lists in node order, each on a multiple of 8) from runs of the old one, so that the
// cost of an edit is that of moving the file's tail, as it would be in place.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "topo/girapol.h"
#include "vector/LibTop.h"
#include "vector/LibTop_topologia.h"

struct CapaArcsGiraArc {
    std::vector<uint8_t> cap_arcs, cap_nodes; // the 48-byte headers
    // The records. An arc's N_VERTEXS and OffsetPrimerVertex, a Z record's OffsetValors (when it has
    // values) and a node's ARCS_A_NOD and OffsetLlistaArcs locate its bytes in the model (see Octets*):
    // the file's offsets once read or written, set by the model's own calls in between.
    std::vector<REGISTRE_ARC> arcs;
    bool es_3d = false; // the arc file's flag
    double z_seccio[2] = {VALOR_Z_NUL, VALOR_Z_NUL};
    std::vector<REGISTRE_Z> rz; // one per arc in a 3-D file
    std::vector<REGISTRE_NODE> nodes;
    // The files as read (or last written): what they hold now.
    std::vector<uint8_t> imatge_arcs, imatge_nodes;
    // The bytes of added or changed elements, addressed from the end of the image on.
    std::vector<uint8_t> afegits_arcs, afegits_nodes;
    // Pending: list entries above this arc number stand one lower (RebaixaArcsLlistesCapaGiraArc).
    uint32_t arc_tret_llistes = UINT32_MAX;

    const uint8_t *OctetsArcs(uint32_t offset) const
    {
        return offset < imatge_arcs.size() ? &imatge_arcs[offset] : &afegits_arcs[offset - imatge_arcs.size()];
    }
    const uint8_t *OctetsNodes(uint32_t offset) const
    {
        return offset < imatge_nodes.size() ? &imatge_nodes[offset] : &afegits_nodes[offset - imatge_nodes.size()];
    }
    // 1 for added bytes, 0 for the image's (two sources whose runs are never one).
    int FontArcs(uint32_t offset) const { return offset < imatge_arcs.size() ? 0 : 1; }
    int FontNodes(uint32_t offset) const { return offset < imatge_nodes.size() ? 0 : 1; }
    std::vector<PUNT_2D> Vertexs(uint32_t i) const;
    // The arc's stored Z values (none when its count is 0).
    std::vector<double> ValorsZ(uint32_t i) const;
    // Entry q of node j's list (and the whole list), a pending renumbering applied.
    uint32_t ArcLlista(uint32_t j, uint32_t q) const;
    std::vector<uint32_t> Llista(uint32_t j) const;
    // An arc appended with its vertices (and, in a 3-D file, its Z record and stored values); false after
    // message 256 when the model cannot hold it.
    bool AfegeixArc(const REGISTRE_ARC &r, const PUNT_2D *v, uint32_t nv, const REGISTRE_Z *z = nullptr, const double *valors = nullptr);
    void TreuArc(uint32_t i);
    // A node appended, or a node's list replaced: false after message 256 (or 68 naming the node file for a
    // list longer than a node record counts).
    bool AfegeixNode(const REGISTRE_NODE &r, const std::vector<uint32_t> &llista, const char *nom);
    bool PosaLlista(uint32_t j, const std::vector<uint32_t> &llista, const char *nom);
    void TreuNode(uint32_t j);
};

// Every list entry above arc a lowered by one, as it is written next (EscriuNodesCapaGiraArc); false when no
// entry is above a (nothing to write).
bool RebaixaArcsLlistesCapaGiraArc(CapaArcsGiraArc *k, uint32_t a);

// A new file image built from runs of bytes of the model: adjacent runs of one source are copied at once.
class TramsCapaGiraArc {
  public:
    explicit TramsCapaGiraArc(std::vector<uint8_t> *b) : b_(b) {}
    ~TramsCapaGiraArc() { Buida(); }
    // n bytes at p, of source font (runs of different sources are never one).
    void Afegeix(const uint8_t *p, size_t n, int font = 0)
    {
        if (p == fi_ && p && font == font_) {
            fi_ += n;
            return;
        }
        Buida();
        ini_ = p;
        fi_ = p + n;
        font_ = font;
    }
    // n zero bytes.
    void Zeros(size_t n);
    void Buida()
    {
        if (fi_ != ini_) b_->insert(b_->end(), ini_, fi_);
        ini_ = fi_ = nullptr;
    }

  private:
    std::vector<uint8_t> *b_;
    const uint8_t *ini_ = nullptr, *fi_ = nullptr;
    int font_ = 0;
};
// Records appended to an image: as they are in memory where that is the files' layout.
void AfegeixRegistresArcsCapaGiraArc(std::vector<uint8_t> *b, const REGISTRE_ARC *r, size_t n);
void AfegeixRegistresZCapaGiraArc(std::vector<uint8_t> *b, const REGISTRE_Z *r, size_t n);
void AfegeixRegistresNodesCapaGiraArc(std::vector<uint8_t> *b, const REGISTRE_NODE *r, size_t n);
void AfegeixRegistresPoligonsCapaGiraArc(std::vector<uint8_t> *b, const REGISTRE_POLIGON *r, size_t n);
void AfegeixVertexsCapaGiraArc(std::vector<uint8_t> *b, const PUNT_2D *v, size_t n);
void AfegeixDoublesCapaGiraArc(std::vector<uint8_t> *b, const double *v, size_t n);
// A file image's buffer for n bytes, or false after message 256.
bool ReservaImatgeCapaGiraArc(std::vector<uint8_t> *b, uint64_t n);

// The set's open arc (and node) file read: false after message 20 with the file's name.
bool LlegeixArcsCapaGiraArc(CONJUNT_FITXERS_VECTOR *c, CapaArcsGiraArc *k);
bool LlegeixNodesCapaGiraArc(CONJUNT_FITXERS_VECTOR *c, CapaArcsGiraArc *k);
// The layer's element files checked before an edit writes anything: every count and offset of the arc
// file (records, vertices, Z section), the node file (records, lists, the arcs' nodes) and the polygon file
// (sides, records, lists) within its file and naming elements that exist. A file other than an arc file
// (a point layer's) is not looked at. False after message 20 (or 3) naming the file.
// Files in the states in which they were last found sound here (checked, or as an edit of this process
// left them, RecordaFitxersComprovatsGiraArc) are not read again: another writer's change, of any of them,
// has them checked whole.
bool ComprovaFitxersCapaGiraArc(const char *pol, const char *arc);
void RecordaFitxersComprovatsGiraArc(const char *pol, const char *arc);
// The caller's structure against the layer's files: the element counts, and each arc's, node's and
// polygon's vertices, nodes and lists where the files have them; a structure read before another writer
// changed the layer differs. False after message 125 (with 494) naming the file, or 20.
bool EstructuraEsDeFitxersGiraArc(const ESTRUCTURA_TOPOLOGICA *e, const char *pol, const char *arc);
// A structure that matched files in their present states here (compared, or as an edit of this process left
// both, RecordaEstructuraGiraArc) matches them again without reading them while neither changes: another
// writer's change of a file, or the caller's of the structure, has it compared whole.
void RecordaEstructuraGiraArc(const ESTRUCTURA_TOPOLOGICA *e, const char *pol, const char *arc);
// Written back whole, laid out again from runs of the model's bytes (offsets, counts, the set's headers and
// the model's image follow): false after message 68 (256 when the new image cannot be held).
bool EscriuArcsCapaGiraArc(CONJUNT_FITXERS_VECTOR *c, CapaArcsGiraArc *k);
bool EscriuNodesCapaGiraArc(CONJUNT_FITXERS_VECTOR *c, CapaArcsGiraArc *k);
// The structure's arc and node arrays made those of the model: false after message 264 (the structure as
// it was).
bool PosaEstructuraCapaGiraArc(ESTRUCTURA_TOPOLOGICA *e, const CapaArcsGiraArc &k, bool arcs, bool nodes);
// A header's envelope (bytes 8 to 40) widened to hold env, or set to it when buit; true when it changed.
bool EixamplaCapcaleraCapaGiraArc(std::vector<uint8_t> &cap, const ENVOLUPANT &env, bool buit);
ENVOLUPANT EnvolupantCapcaleraCapaGiraArc(const std::vector<uint8_t> &cap);

void MostraSenseMemoriaCapaGiraArc(void);
// A heap array (malloc) replaced by a copy of the vector: false after message 264, the old one kept.
template <class T> bool SubstitueixArrayGiraArc(T **desti, const std::vector<T> &origen)
{
    T *nou = static_cast<T *>(malloc(origen.empty() ? 1 : origen.size() * sizeof(T)));
    if (!nou) {
        MostraSenseMemoriaCapaGiraArc();
        return false;
    }
    if (!origen.empty()) memcpy(nou, origen.data(), origen.size() * sizeof(T));
    free(*desti);
    *desti = nou;
    return true;
}
