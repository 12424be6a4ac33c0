// The binary element files of a vector layer (points ".pnt", arcs ".arc", nodes ".nod", polygons ".pol"):
// their common 48-byte header and the element records that follow it (geometry/elements_vector.h), the Z
// section of three-dimensional files, the Z range of a layer, and the operations on a layer's whole set of
// files.
//
// Every number on disk is little-endian and every double IEEE 754 binary64, whatever the machine: records
// are decoded field by field. A vector file from outside is untrusted: every count and offset is checked
// against the file's length before anything is sized or read from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "geometry/elements_vector.h"
#include "geometry/env.h"

int EstableixIndicadorsPol(const char *fitxer_pol, bool exterior_a_pol_0, bool grups);
int MarcaCapcaleraVector3D(const char *fitxer);
// The header of a new element file of version 1.1 of kind tipus ("PNT", "ARC", ...): the 3-D flag, the extent
// and the element count, the rest as InicialitzaCapcaleraVector leaves it.
CAPCALERA_VECTOR CapcaleraVectorNova(const char *tipus, bool tres_d, const ENVOLUPANT &env, uint32_t n);
int EsFitxerVector3D(const char *fitxer);
// The element file that holds the geometry of a layer file, or null after a message. A result other than
// the argument belongs to the caller.
char *DonaFitxerElementsCapa(const char *fitxer, bool *es_pnt, bool *era_nod, bool *era_pol);
int EsborraFitxersPnt(const char *fitxer);
int EsborraFitxersArcNod(const char *fitxer, int part);
int EsborraFitxersPol(const char *fitxer);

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
