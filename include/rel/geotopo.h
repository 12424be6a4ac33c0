// Geometry and topology field roles: the one table of the 21 roles that fields of a vector layer's main
// table play (graphic identifier, coordinates, vertex counts, lengths, node links, perimeters, areas,
// slopes, orientations), the roles each kind of layer has and allows, the units of a field from its role
// and the layer's units, and the reading of [GEOMETRIA_I_TOPOLOGIA] into the fields of a table.
#pragma once

#include <cstddef>
#include <cstdint>

struct BDXP;
struct METADADES_CAPA;

#define N_ROLS_GEOTOPO 21
#define SECCIO_GEOMETRIA_I_TOPOLOGIA "GEOMETRIA_I_TOPOLOGIA"

// Kinds of units of a role.
#define UNITATS_ROL_CAP 0
#define UNITATS_ROL_LONGITUD 1
#define UNITATS_ROL_AREA 2

struct ROL_GEOTOPO {
    uint8_t codi;
    const char *clau;           // key in [GEOMETRIA_I_TOPOLOGIA]; null for the graphic identifier
    const char *camp_estandard; // standard field name
    uint8_t tractament;         // 1 Categoric, 2 Ordinal, 3 QuantitatiuContinu
    uint8_t unitats;            // UNITATS_ROL_*
    uint8_t mostrar_unitats;    // show-units flag of a field without units
};

extern const ROL_GEOTOPO TaulaRolsGeoTopo[N_ROLS_GEOTOPO];

// The row of a role code, or -1.
int DonaIndexRolGeoTopo(int codi);
// Writes the units of a field of that role (0), or gives 1 for an unknown role or a null output.
int DonaUnitatsCampGeometric(int codi, const char *unitats_capa, char *sortida, size_t mida, int amb_ellipsoidals);
// Whether a kind of layer (the letter of its REL suffix) has the role by default, and allows it.
int EsRolGeoTopoPerDefecte(char lletra, int codi);
int EsRolGeoTopoPermes(char lletra, int codi);
// The text of the kind of layer ("Points", ...), or "" for another letter.
const char *DonaTextTipusCapaGeoTopo(char lletra);
// Sets the roles, treatments and units of the fields that play a role (table kind 1 DBF, else ODBC).
void LlegeixCampsGeoTopoDeREL(BDXP *taula, int tipus_taula, const char *rel, const METADADES_CAPA *metadades,
                              const char *unitats_capa);
