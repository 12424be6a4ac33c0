// The arc-node set whose arcs a proximity transfer splits to give a donor far from every receptor node a new
// node on the nearest arc.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "geometry/env.h"
#include "topo/girapol.h"
#include "vector/LibTop_topologia.h"

// A place on an arc: an inner vertex, or the foot of a perpendicular inside a segment.
struct LLOC_NODE_NOU_TRANSFERENCIA {
    uint32_t Arc;
    uint32_t Segment; // the vertex, or the segment's first vertex
    PUNT_2D Punt;
    double Distancia;
};

class ArcsNodesNousTransferencia {
  public:
    ArcsNodesNousTransferencia() = default;
    ArcsNodesNousTransferencia(const ArcsNodesNousTransferencia &) = delete;
    ArcsNodesNousTransferencia &operator=(const ArcsNodesNousTransferencia &) = delete;
    ~ArcsNodesNousTransferencia();
    // The set "arrel.arc" / "arrel.nod" opened and its arcs read. 0, or 1 (open) or 9 after the message.
    int Obre(const char *arrel);
    // The inner vertex nearest to p that is nearer than fins and not farther than maxima; false when none.
    bool VertexProper(const PUNT_2D &p, double fins, double maxima, LLOC_NODE_NOU_TRANSFERENCIA *l) const;
    // The nearest foot of a perpendicular from p inside a segment, not farther than maxima; false when none.
    bool PeuProper(const PUNT_2D &p, double maxima, LLOC_NODE_NOU_TRANSFERENCIA *l) const;
    // The arc split at the place: 0 with *node the new node; 2 no split there; 9 after message 7109.
    int Talla(const LLOC_NODE_NOU_TRANSFERENCIA &l, uint32_t *node);

  private:
    bool LlegeixArc(uint32_t a);
    std::string nom_arc;
    bool obert = false;
    CONJUNT_FITXERS_VECTOR c{};
    ESTRUCTURA_TOPOLOGICA e{};
    std::vector<std::vector<PUNT_2D>> vertexs;
};
