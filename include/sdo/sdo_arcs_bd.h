// The arcs, nodes and polygons of a line or polygon layer imported from a spatial database, where every line
// piece or ring becomes an arc of its own and every geometry one polygon with its own arc list: the arc and
// polygon files written block-first behind a reserve, the records kept in tables until the end, the measures,
// and the finishing (nodes, records in front, the Z section, and for polygons the arc table and the arc REL).
// The Oracle Spatial and the ArcSDE imports build their layers through it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "dbf/CapcaDBF.h"
#include "sdo/sdo_intern.h"
#include "vector/LibTop.h"
#include "vector/LibTop_nodes.h"
#include "vector/TopDBF_taules.h"

struct METADADES_CAPA;
struct TRANSFORMACIO_COORD;

// The polygon being built.
struct PoligonBD {
    REGISTRE_POLIGON reg;
    MESURES_POLIGON mes;
    double area2 = 0, area_ell2 = 0;
    uint32_t anells = 0, exteriors = 0, arcs = 0;
    void Inicia();
};

// A number right-aligned in the field's place of the record (r: the record with its deletion byte).
void EscriuNombreCampBD(std::string *r, const CAMP_BDXP &c, double v, bool enter);

// Kinds of arc.
#define ARC_BD_LINIA 0
#define ARC_BD_EXTERIOR 1
#define ARC_BD_FORAT 2

struct ArcsPoligonsBD : TaulesArcsPoligons {
    bool poligons = false, tres_d = false, ellipsoidal = false;
    // Rings as the program's own polygon layers walk them: outer rings clockwise and holes counterclockwise,
    // whichever way the source runs them, every arc's sides naming its polygon where it lies, and a hole's
    // area taken away whatever its direction. Without it, the arc list follows the source's direction by
    // kind of ring alone (outer rings on the right of their arcs, holes on the left).
    bool orienta_anells = false;
    // Polygon 0's list offset follows the lists when the file is completed (its list is empty).
    bool desplaca_poligon_0 = false;
    // A 3-D layer without arcs still gets its (empty) Z section.
    bool seccio_3d_buida = true;
    const TRANSFORMACIO_COORD *transf = nullptr; // to longitude and latitude, with the ellipsoidal measures
    std::string unitats;
    std::string base, nom_arc, nom_pol;
    FILE *farc = nullptr, *fpol = nullptr;
    ZPuntsSDO z;
    std::vector<PUNT_2D> geo;
    PoligonBD pol;
    // Where the vertex and arc-list blocks start: the files' reserves.
    uint64_t reserva_arc = 0, reserva_pol = 0;
    uint64_t offset_vertexs = 0, offset_llistes = 0;
    bool multi_exterior = false;
    ENVOLUPANT env;
    double z_min = VALOR_INDEFINIT, z_max = -VALOR_INDEFINIT;

    ArcsPoligonsBD();
    ~ArcsPoligonsBD();
    ArcsPoligonsBD(const ArcsPoligonsBD &) = delete;
    ArcsPoligonsBD &operator=(const ArcsPoligonsBD &) = delete;

    // Opens base + ".arc" (and base + ".pol") with their reserves, and the Z file named from prefix_z for a 3-D
    // layer. 0 done, 1 after the message.
    int Obre(const std::string &base_capa, const char *prefix_z, uint64_t reserva_arcs, uint64_t reserva_poligons);
    // One arc from n vertices (fewer than 2 make none): written, measured, its ends and, for a polygon, its
    // entry in the current polygon's list; tanca: the entry closes its ring. 0 done, 1 after the message.
    int Arc(const PUNT_2D *v, const double *zv, uint32_t n, int tipus, bool tanca);
    // Closes the current polygon when it lists some arc: its record (n_exteriors for the field after N_ARCS,
    // -1 when not counted) and its list padded; *fet tells whether it is pols.back(). 0 done, 1 after the
    // message.
    int TancaPoligon(int32_t n_exteriors, bool *fet);
    // The standard values of the table record of line arc k (ID_GRAFIC, N_VERTEXS, LONG_ARC, [LONG_ARCE],
    // NODE_INI and NODE_FI as they stand before the nodes) or of polygon p (ID_GRAFIC, N_VERTEXS, PERIMETRE,
    // [PERIMETREE], AREA, [AREAE], N_ARCS, N_POLIG), and which of them are whole numbers.
    void ValorsRegistreArc(uint32_t k, std::vector<double> *v, std::vector<bool> *enters) const;
    void ValorsRegistrePoligon(uint32_t p, std::vector<double> *v, std::vector<bool> *enters) const;
    // The nodes from the arcs' ends (base + ".nod" with its table and REL); then, for a line layer whose table
    // is given, the table's NODE_INI and NODE_FI (fields camp_node_ini and the next) rewritten with them.
    // 0 done, 1 after the message.
    int ConstrueixNodes(const ENVOLUPANT &envolupant, const METADADES_CAPA *md, uint8_t sense_dades,
                        BDXP *taula_linies, uint32_t camp_node_ini, uint32_t *n_nodes);
    // The arc file completed with its Z section and closed, and for polygons the arc table, the arc REL and the
    // polygon file; en_lloc: the reserves are known to hold the records. 0 done, 1 after the message.
    int CompletaFitxers(const ENVOLUPANT &envolupant, const ENVOLUPANT &envolupant_poligon_0, METADADES_CAPA *md,
                        uint32_t n_nodes, bool longituds_ellipsoidals_taula, uint8_t sense_dades, bool en_lloc_arcs,
                        bool en_lloc_poligons);
};
