// The binary element files of a vector layer (points ".pnt", arcs ".arc", nodes ".nod", polygons ".pol"):
// their common 48-byte header, the element records that follow it, the Z section of three-dimensional
// files, the Z range of a layer, and the operations on a layer's whole set of files.
//
// Every number on disk is little-endian and every double IEEE 754 binary64, whatever the machine: records
// are decoded field by field. A vector file from outside is untrusted: every count and offset is checked
// against the file's length before anything is sized or read from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "general/fitxmem.h"
#include "geometry/env.h"

#define MIDA_CAPCALERA_VECTOR 48

// Flag byte of the header.
#define VEC_ESTRUCTURAT 0x01        // topologically structured
#define VEC_DECIDIT_ESTRUCTURA 0x02 // written by a step that decided 0x01
#define VEC_ARC_POLIGONAT 0x04      // polygons have been built from this arc file
#define VEC_POL_GRUPS 0x08          // some polygon has more than one outer ring
#define VEC_3D 0x10                 // the file carries a Z section
#define VEC_POL_INDEPENDENTS 0x20   // polygons made as independent shapes
#define VEC_POL_0_AMB_EXTERIOR 0x40 // polygon 0 has a ring marked as outer

struct CAPCALERA_VECTOR {
    char tipus[5]; // "PNT", "ARC", "NOD", "POL"; a writer may put ".nod" here, the leading dot is skipped
    uint8_t VersioMajor;
    uint8_t VersioMinor;
    uint8_t flags;
    ENVOLUPANT envolupant;
    uint32_t nElements;
};

CAPCALERA_VECTOR *InicialitzaCapcaleraVector(CAPCALERA_VECTOR *capcalera);
// 0 done (stream at offset 48); 1 major above 99 or minor above 9 (nothing written); 2 seek or write failure.
// No message.
int EscriuCapcaleraVector(FILE *f, const CAPCALERA_VECTOR *capcalera);
int EscriuCapcaleraVectorMemoria(FITXER_MEMORIA *fm, const CAPCALERA_VECTOR *capcalera);
// 0 read (stream at offset 48); 1 extension absent or not a vector element file (no message); 2 first
// bytes unreadable (message 19) or another type (message 166); 3 version out of 1..99 "." 0..9 (message
// 167); 4 the rest of the header unreadable (no message).
int LlegeixCapcaleraVector(FILE *f, const char *extensio, CAPCALERA_VECTOR *capcalera);
// The extent at offset 8, from the stream or (f null) from the named file. 1 after message 20 when the file
// cannot be opened; 0 otherwise, also when fewer than four doubles could be read.
int LlegeixEnvolupantCapcaleraVector(const char *nom_fitxer, FILE *f, ENVOLUPANT *envolupant);
// 0 neither 0x08 nor 0x40; else 1 with 0x01, 2 without.
int ClassificaIndicadorsPol(uint8_t flags);
int EstableixIndicadorsPol(const char *fitxer_pol, bool exterior_a_pol_0, bool grups);
int MarcaCapcaleraVector3D(const char *fitxer);
int EsFitxerVector3D(const char *fitxer);
// The element file that holds the geometry of a layer file, or null after a message. A result other than
// the argument belongs to the caller.
char *DonaFitxerElementsCapa(const char *fitxer, bool *es_pnt, bool *era_nod, bool *era_pol);
int EsborraFitxersPnt(const char *fitxer);
int EsborraFitxersArcNod(const char *fitxer, int part);
int EsborraFitxersPol(const char *fitxer);

// The element records, held in memory exactly as on disk (the same sizes and field order).
struct REGISTRE_ARC {
    ENVOLUPANT envolupant;
    uint32_t N_VERTEXS;
    uint32_t OffsetPrimerVertex;
    uint32_t NODE_INI;
    uint32_t NODE_FI;
    double LONG_ARC;
};
struct REGISTRE_NODE {
    uint16_t ARCS_A_NOD;
    uint8_t TIPUS_NODE;
    uint8_t zero;
    uint32_t OffsetLlistaArcs;
};
struct COSTATS_ARC {
    int32_t PolEsquerre;
    int32_t PolDret;
};
struct REGISTRE_POLIGON {
    ENVOLUPANT envolupant;
    uint32_t N_ARCS;
    int32_t NArcsExterior;
    uint32_t N_POLIG;
    uint32_t OffsetLlistaArcs;
    double PERIMETRE;
    double AREA;
};
#pragma pack(push, 1)
struct ENTRADA_LLISTA_ARCS {
    uint8_t flags;
    uint32_t arc;
};
#pragma pack(pop)
static_assert(sizeof(REGISTRE_ARC) == 56 && sizeof(REGISTRE_NODE) == 8 && sizeof(COSTATS_ARC) == 8 &&
              sizeof(REGISTRE_POLIGON) == 64 && sizeof(ENTRADA_LLISTA_ARCS) == 5);

#define MIDA_REGISTRE_ARC 56
#define MIDA_REGISTRE_NODE 8
#define MIDA_COSTATS_ARC 8
#define MIDA_REGISTRE_POLIGON 64
#define MIDA_ENTRADA_LLISTA_ARCS 5

// Node types.
#define NODE_TIPIC 0
#define NODE_LINIA 1
#define NODE_ANELL 2
#define NODE_FINAL 3

// Flags of an arc-list entry.
#define LLISTA_ARC_EXTERIOR 0x01
#define LLISTA_ARC_TANCA_ANELL 0x02
#define LLISTA_ARC_INVERTIT 0x04

REGISTRE_ARC *InicialitzaRegistreArc(REGISTRE_ARC *arc);
REGISTRE_POLIGON *InicialitzaRegistrePoligon(REGISTRE_POLIGON *pol);
void OmpleRegistrePoligon(REGISTRE_POLIGON *pol, const REGISTRE_POLIGON *envolupant_de, uint32_t n_arcs,
                          int32_t n_arcs_exterior, uint32_t n_polig, uint32_t offset_llista, double perimetre,
                          double area);
// New arrays read from the file (the caller frees them), or null; messages 264, 20 (with the name) or 101
// when asked. A count that the file cannot hold is a read failure, found before anything is allocated.
REGISTRE_ARC *LlegeixArcsVector(FILE *f, uint32_t n, const char *nom_fitxer, bool mostra);
REGISTRE_NODE *LlegeixNodesVector(FILE *f, uint32_t m, const char *nom_fitxer, bool mostra);
COSTATS_ARC *LlegeixCostatsArcsPol(FILE *f, uint32_t a, const char *nom_fitxer, bool mostra);
REGISTRE_POLIGON *LlegeixPoligonsVector(FILE *f, uint32_t p, uint32_t a, const char *nom_fitxer, bool mostra);
// Sets every list offset; returns the size of the list block.
uint64_t AssignaAdrecesLlistesArcs(REGISTRE_POLIGON *pol, uint32_t p, uint32_t a);

// Record encoders and decoders shared by the readers and writers of these files.
void CodificaRegistreArc(uint8_t *desti, const REGISTRE_ARC *arc);
void DescodificaRegistreArc(REGISTRE_ARC *arc, const uint8_t *origen);
void CodificaRegistreNode(uint8_t *desti, const REGISTRE_NODE *node);
void CodificaCostatsArc(uint8_t *desti, const COSTATS_ARC *costats);
void CodificaRegistrePoligon(uint8_t *desti, const REGISTRE_POLIGON *pol);
void CodificaEntradaLlistaArcs(uint8_t *desti, const ENTRADA_LLISTA_ARCS *entrada);
void DescodificaEntradaLlistaArcs(ENTRADA_LLISTA_ARCS *entrada, const uint8_t *origen);

// ---- Z sections of three-dimensional point and arc files ----

#define VALOR_Z_NUL (-1e300) // a vertex without Z
#define MIDA_REGISTRE_Z 24

struct REGISTRE_Z {
    double zMinim; // leaving out no-values
    double zMaxim;
    int32_t nValors; // 0 no Z; c > 0: c values per vertex; c < 0: the same |c| values at every vertex, stored once
    uint32_t OffsetValors;
};
static_assert(sizeof(REGISTRE_Z) == 24);

// Modes of combining several values into one.
#define COMBINA_Z_MAXIM 1
#define COMBINA_Z_MINIM 2
#define COMBINA_Z_PRIMER 0

double CombinaValorZ(const double *valors, uint32_t n, int mode);
int ObreFitxerTemporalZ(FILE **fz, const char *nom_fitxer, uint32_t *offset, double *z_minim, double *z_maxim);
REGISTRE_Z *InicialitzaRegistreZ(REGISTRE_Z *rz, uint32_t offset, int32_t n_valors);
int EscriuValorZ(FILE *fz, REGISTRE_Z *rz, double valor, const char *nom_fitxer, const char *nom_fitxer2);
void AcumulaRangZ(const REGISTRE_Z *rz, uint32_t n_escrits, uint32_t *offset, double *z_minim, double *z_maxim);
int EscriuZElement(REGISTRE_Z *rz, const double *valors, int32_t n_valors, uint32_t n_vertexs, FILE *fz);
int32_t CompactaValorsZ(const double *valors, int32_t n_valors, uint32_t n_vertexs);
int32_t CopiaValorsZ(double *desti, const double *valors, int32_t n_valors, uint32_t n_vertexs);
int32_t EscampaValorsZ(double *desti, const double *valors, int32_t n_valors, uint32_t n_vertexs);
int64_t CopiaZElement(FILE *desti, FILE *origen, uint32_t n_vertexs, const REGISTRE_Z *rz);
// where: -1 the current position; 0 a point file; otherwise the size of the arc file's vertex block, whose
// arc records must already be in the file: the section starts behind the last arc's vertices, as the
// readers take it, also after a gap before the block. The records' offsets, relative to the Z file, become
// absolute.
int EscriuSeccio3D(FILE *f, FILE *fz, const char *nom_fitxer, const char *nom_fitxer2, REGISTRE_Z *rz,
                   int64_t on, uint32_t n);

int PosicionaSeccio3DPunts(FILE *f, uint32_t n);
int PosicionaSeccio3DArcs(FILE *f, const REGISTRE_ARC *arcs, uint32_t n);
REGISTRE_Z *LlegeixSeccio3DPunts(FILE *f, uint32_t n, double *z_minim, double *z_maxim);
REGISTRE_Z *LlegeixSeccio3DArcs(FILE *f, const REGISTRE_ARC *arcs, uint32_t n, double *z_minim, double *z_maxim);
// The number of values an element stores: |c| for a negative count, v x c otherwise.
uint64_t NombreValorsZEmmagatzemats(int32_t n_valors, uint32_t n_vertexs);
int LlegeixValorsZAPosicio(double *valors, int32_t n_valors, uint32_t n_vertexs, uint32_t offset, FILE *f);
int LlegeixValorsZ(double **valors, uint64_t *capacitat, const REGISTRE_Z *rz, uint32_t n_vertexs, FILE *f);
int LlegeixZVertexs(double *z, FILE *f, uint32_t n_vertexs, const REGISTRE_Z *rz, int mode);
double DonaValorZVertex(FILE *f, uint32_t vertex, uint32_t n_vertexs, const REGISTRE_Z *rz, int mode);
double DonaValorZElement(FILE *f, const REGISTRE_Z *rz, int mode);
void ActualitzaRangZ(double *z_minim, double *z_maxim, const double *valors, int32_t n_valors, uint32_t n_vertexs,
                     bool continua);
double InterpolaZ(double z1, double z2, const PUNT_2D *p1, const PUNT_2D *p, const PUNT_2D *p2);
int SeparaPuntsIValorsZ(const PUNT_3D *punts, uint32_t n, PUNT_2D **punts_2d, double **z);
bool CoincideixenValorsZ(const double *a, uint32_t na, const double *b, uint32_t nb);

// ---- Z range of a layer ----

int LlegeixRangZFitxer(FILE *f, const CAPCALERA_VECTOR *capcalera, const REGISTRE_ARC *arcs, double *z_minim,
                       double *z_maxim);
int DonaRangZCapa(const char *fitxer, double *z_minim, double *z_maxim);
// 0 all agree; 2 some element record differs and the file range agrees; 1 the file range differs; 3 failure.
int ComprovaRangsZ(const char *fitxer, double *z_minim_calc, double *z_maxim_calc, double *z_minim_reg,
                   double *z_maxim_reg, bool repara);
int EscriuRangZElementArc(FILE *f, uint32_t arc, double z_minim, double z_maxim, const CAPCALERA_VECTOR *capcalera,
                          const REGISTRE_ARC *arcs, REGISTRE_Z *rz);
int EscriuRangZElementPunt(FILE *f, uint32_t punt, double z_minim, double z_maxim,
                           const CAPCALERA_VECTOR *capcalera, REGISTRE_Z *rz);
int EscriuRangZFitxer(FILE *f, double z_minim, double z_maxim, const CAPCALERA_VECTOR *capcalera,
                      const REGISTRE_ARC *arcs);

// ---- Copying a layer's files ----

// Options of CopiaFitxersArcNod.
#define COPIA_ARC_AMB_POL_ORIGEN 1 // link the new arc file to a polygon file copied from the source's metadata
#define COPIA_ARC_SENSE_TAULA_ARCS 2
#define COPIA_ARC_SENSE_TAULA_NODES 4
#define COPIA_ARC_AMB_POL_DESTI 8 // link the new arc file to the destination's polygon file

// 0 done, 1 failure. The metadata options are those of the metadata copy.
int CopiaFitxersPnt(const char *desti, const char *origen, int opcions_metadades);
int CopiaFitxersArcNod(const char *desti, const char *origen, int opcions);
