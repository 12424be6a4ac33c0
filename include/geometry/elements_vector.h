// The header shared by the four element files of a vector layer (points ".pnt", arcs ".arc", nodes ".nod",
// polygons ".pol") and the element records that follow it. They stand low, with the envelopes they hold,
// because the metadata read a Cut's polygon envelopes; the rest of a layer's files is vector/LibTop.h.
//
// Every number on disk is little-endian and every double IEEE 754 binary64, whatever the machine: records
// are decoded field by field. A vector file from outside is untrusted: every count and offset is checked
// against the file's length before anything is sized or read from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "geometry/env.h"

struct FITXER_MEMORIA; // general/fitxmem.h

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
void DescodificaRegistrePoligon(REGISTRE_POLIGON *pol, const uint8_t *origen);
void CodificaEntradaLlistaArcs(uint8_t *desti, const ENTRADA_LLISTA_ARCS *entrada);
void DescodificaEntradaLlistaArcs(ENTRADA_LLISTA_ARCS *entrada, const uint8_t *origen);
