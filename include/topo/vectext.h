// Editing of IDRISI vector text files (".vec") through the topology-editing tools.
#pragma once

#include <cstdint>

#include "geometry/env.h"

#define OPERACIO_UNEIX_LINIES_VEC 9
#define UNEIX_LINIES_VEC_ERROR 0x7FFFFFFF

// The joined feature, when the caller asks for it: its vertex count and its vertices (heap, the caller frees).
struct LINIA_VEC_UNIDA {
    uint32_t NVertexs;
    PUNT_2D *Vertexs;
};

// Joins the two line features whose header lines start at the offsets, when their ends meet (within 1e-5):
// the joined feature takes the first one's place and identifier, the second one leaves the file. Digits
// and decimals as the writers of the format take them (decimals below 0: each coordinate with its digit
// count of significant digits, or "%f" for a count below 0). 0 joined; 1 the ends do not meet (the file
// unchanged); UNEIX_LINIES_VEC_ERROR after a message, the file as it was.
int UneixLiniesVecFitxer(const char *fitxer, uint32_t primer, uint32_t segon, int xifres_x, int xifres_y, int xifres_z,
                         int decimals, const char *terminador, LINIA_VEC_UNIDA *unida);
// The same, recording an undo step first when the options ask for it.
int UneixLiniesVec(const char *fitxer, uint32_t primer, uint32_t segon, int xifres_x, int xifres_y, int xifres_z,
                   int decimals, const char *terminador, LINIA_VEC_UNIDA *unida, const uint8_t *opcions);

// ---- Writing a polygon layer as a vector text file ----

// Owner field of EscriuPoligonsVec: the polygon table itself, or no table at all.
#define PROPIETARI_VEC_TAULA (-1)
#define PROPIETARI_VEC_SENSE_TAULA (-4)
// Rules for an empty identifier value: the constant text, or one made from the polygon number.
#define REGLA_ID_VEC_CONSTANT 1
#define REGLA_ID_VEC_NUMERO 2
// Options: of several Z values of a vertex the highest, or the lowest (else the first); no Z at all.
#define ESCRIU_VEC_Z_MAXIM 0x01
#define ESCRIU_VEC_Z_MINIM 0x02
#define ESCRIU_VEC_SENSE_Z 0x04

// The polygons of a layer (.pol over its arc source) as an IDRISI polygon text file with its ".dvc": every
// ring of a polygon once per record of the polygon, its vertices last to first. The identifier comes from a
// field of P.dbf (owner PROPIETARI_VEC_TAULA) or of the associated file of field `propietari`, from an
// access path through related tables, or is the constant (owner PROPIETARI_VEC_SENSE_TAULA or field -1).
// An identifier that holds a blank, a tab or a line break inside would break the file's lines: refused,
// naming the value. The ".vec" and ".dvc" are written beside and put in place together, so a failure leaves
// both as they were. 0 done; 1 failure (an input whose extension is not "pol" without a message).
int EscriuPoligonsVec(const char *sortida, const char *pol, int32_t propietari, int32_t camp, const char *acces,
                      const char *constant, uint8_t regla, int decimals, uint8_t ambit, uint8_t mostra, uint8_t opcions);

// ---- Rebuilding vector text files through the topology ----

// The object type from the text (NULL: from the input's ".dvc"; any case) decides: "polygon" to
// ReconstrueixPoligonsVec, "line" or "arc" to ReconstrueixLiniesVec. Output NULL: in place. Decimals below
// 0: those of the input's first vertex line, else 6. 0 done, 1 failure (reported).
int ReconstrueixVec(const char *sortida, const char *entrada, const char *tipus_objecte, const char *identificador,
                    int decimals, uint8_t mostra);
// The line features cleaned (aligned vertices, repeated lines, short dangles) and joined where exactly two
// ends meet, every feature with the identifier; the input's Z values are carried. In place the result is
// written beside the input and put over it whole.
int ReconstrueixLiniesVec(const char *sortida, const char *entrada, const char *identificador, int decimals,
                          uint8_t mostra);
// The polygons dissolved into the connected regions of their union (each with its holes: a face that no
// input polygon covers stays a hole), written back; in place the .vec and .dvc are replaced as one.
int ReconstrueixPoligonsVec(const char *sortida, const char *entrada, const char *identificador, int decimals,
                            uint8_t mostra);
// The features of a ".vec" as an arc-node set (arc name with the extension "arc") with their crossings.
int ConstrueixArcsDeVec(const char *arc, const char *entrada, uint8_t mostra);
// The field GT ('C', 1) after the last field of the layer's P.dbf, "6" in every record but polygon 0's.
int AfegeixCampDissolucio(const char *pol);

// ---- IDRISI vector import into arcs and polygons ----

// A polygon ".vec" as a new arc-node set (the target without extension + ".arc") and polygon layer (the
// target's ".pol"), each polygon with the feature's identifier in the field ATRIBUT: consecutive features
// of one identifier make one polygon (PerIdentificador), or every feature its own. A ring inside an odd
// number of the polygon's other rings is one of its holes. 0 done, 1 failure.
int ImportaPoligonsVecPerIdentificador(const char *vec, const char *pol, const char *sistema_referencia);
int ImportaPoligonsVec(const char *vec, const char *pol, const char *sistema_referencia);
// A line ".vec" as an arc-node set with its crossings, the arc table with one numeric field of that name.
int ImportaLiniesVec(const char *vec, const char *arc, const char *nom_camp, const char *descripcio_camp);
