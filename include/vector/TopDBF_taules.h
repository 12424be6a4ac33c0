// The standard geometry and topology fields of the tables beside a vector layer's element files (T.dbf,
// A.dbf, N.dbf, P.dbf): their definition at the narrowest widths the data allow, the properties that mark
// them as geometry and topology fields, and the complete arc and node tables with their REL files.
#pragma once

#include <cstdint>
#include <vector>

#include "dbf/CapcaDBF.h"
#include "vector/LibTop.h"
#include "vector/LibTop_nodes.h"

// Per polygon, the measures that the polygon records lack.
struct MESURES_POLIGON {
    uint32_t NVertexs;
    double PerimetreEllipsoidal;
    double AreaEllipsoidal;
};

// The working tables of a new arc file and its polygon file while their elements are written, for the node
// builder and the files' completion: per arc its record, ellipsoidal length, sides, ends and Z record; per
// polygon its record and measures.
struct TaulesArcsPoligons {
    std::vector<REGISTRE_ARC> arcs;
    std::vector<double> ell;
    std::vector<COSTATS_ARC> costats;
    std::vector<EXTREM_ARC> extrems;
    std::vector<REGISTRE_Z> rz;
    std::vector<REGISTRE_POLIGON> pols;
    std::vector<MESURES_POLIGON> mesures;
};

// Each fills the first fields of a table made with CreaBDXP and returns how many it defined. Null records
// give every field width 21.
int DefineixCampsTaulaPunts(BDXP *bd_xp, uint32_t n, uint8_t sense_dades);
int DefineixCampsTaulaArcs(BDXP *bd_xp, const REGISTRE_ARC *arcs, const double *longituds_ellipsoidals,
                           uint32_t n_arcs, uint32_t n_nodes, bool ellipsoidal, bool mostra_ellipsoidal,
                           uint8_t decimals, const char *unitats);
int DefineixCampsTaulaNodes(BDXP *bd_xp, const REGISTRE_NODE *nodes, uint32_t n_nodes);
int DefineixCampsTaulaPoligons(BDXP *bd_xp, const REGISTRE_POLIGON *pols, const MESURES_POLIGON *mesures,
                               uint32_t n_pols, int tipus_mesura, uint8_t decimals, const char *unitats);
int EstableixPropietatsCampsGeoTopo(BDXP *bd_xp, const char *unitats);
// Units kind 1 copies the units, 2 appends the superscript two, any other gives "". The output holds
// MIDA_UNITATS_CAMP bytes. Always 0.
int DonaUnitatsCampGeoTopo(char *sortida, int tipus_unitats, const char *unitats);

// The arc table base + "A.dbf" with base + "A.rel", and the node table base + "N.dbf" with base + "N.rel".
// Each table is written beside and put in place whole. 0 done, 1 failure after its message.
int EscriuTaulaArcs(const char *base, const REGISTRE_ARC *arcs, uint32_t n_arcs, uint32_t n_nodes,
                    const double *longituds_ellipsoidals, bool ellipsoidal, const char *unitats, uint8_t sense_dades);
int EscriuTaulaNodes(const char *base, const REGISTRE_NODE *nodes, uint32_t n_nodes, uint8_t sense_dades);
