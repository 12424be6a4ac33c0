// The open files of one vector layer (polygons, arcs, nodes, points) held together, opened by requests that
// nest: an inner open takes what its caller opened and its close leaves it open. And the position of a point
// against one polygon of a layer.
#pragma once

#include <cstdint>
#include <cstdio>

#include <windows.h>

#include "geometry/env.h"
#include "vector/LibTop.h"
#include "vector/LibTop_topologia.h"

#define MODUL_GIRAPOL "GiraPol"

// Slots of a request's arrays.
#define SLOT_CONJUNT_POL 0
#define SLOT_CONJUNT_ARC 1
#define SLOT_CONJUNT_NOD 2
#define SLOT_CONJUNT_PNT 3

// Kinds of TancaFitxerConjunt (another order than the slots).
#define TANCA_CONJUNT_PNT 0
#define TANCA_CONJUNT_ARC 1
#define TANCA_CONJUNT_POL 2
#define TANCA_CONJUNT_NOD 3

struct FITXER_CONJUNT_VECTOR {
    char ModeObertura[4];
    char NomFitxer[MAX_PATH];
    FILE *Fitxer;
    CAPCALERA_VECTOR Capcalera;
};

struct CONJUNT_FITXERS_VECTOR {
    uint8_t TePoligons;
    FITXER_CONJUNT_VECTOR Pol;
    FITXER_CONJUNT_VECTOR Arc;
    FITXER_CONJUNT_VECTOR Nod;
    FITXER_CONJUNT_VECTOR Pnt;
};

struct PETICIO_OBERTURA {
    uint8_t Obre[4];
    uint8_t TancaTemporalment[4];
    uint8_t TancatTemporalment[4];
    uint8_t ObertAqui[4];
    uint8_t RellegeixCapcalera[4];
    uint8_t ExigeixEstructura;
    char Mode[4][4];
};

void InicialitzaConjuntFitxersVector(CONJUNT_FITXERS_VECTOR *c, const char *pol, const char *arc, const char *pnt);
void InicialitzaPeticioObertura(PETICIO_OBERTURA *p);
// 0 every requested file open and checked; 1 after a message, what this call opened closed again.
int ObreConjuntFitxersVector(CONJUNT_FITXERS_VECTOR *c, const ESTRUCTURA_TOPOLOGICA *e, PETICIO_OBERTURA *p);
void TancaConjuntFitxersVector(CONJUNT_FITXERS_VECTOR *c, PETICIO_OBERTURA *p);
// The arc and node files alone, to be read (no polygon file): the request made here, then as
// ObreConjuntFitxersVector.
int ObreArcsNodesLecturaConjunt(CONJUNT_FITXERS_VECTOR *c, const ESTRUCTURA_TOPOLOGICA *e, PETICIO_OBERTURA *p);
// The polygon file and the arc file, the arcs only read (no node file): likewise.
int ObrePoligonsArcsLecturaConjunt(CONJUNT_FITXERS_VECTOR *c, const ESTRUCTURA_TOPOLOGICA *e, PETICIO_OBERTURA *p);
// Closes what ObreConjuntFitxersVector opened when the scope ends, on every return; Ara closes it earlier,
// before the files are written by their names.
class TancaConjuntAlSortir {
  public:
    TancaConjuntAlSortir(CONJUNT_FITXERS_VECTOR *c, PETICIO_OBERTURA *p) : c_(c), p_(p) {}
    TancaConjuntAlSortir(const TancaConjuntAlSortir &) = delete;
    TancaConjuntAlSortir &operator=(const TancaConjuntAlSortir &) = delete;
    ~TancaConjuntAlSortir() { Ara(); }
    void Ara()
    {
        if (obert_) TancaConjuntFitxersVector(c_, p_);
        obert_ = false;
    }

  private:
    CONJUNT_FITXERS_VECTOR *c_;
    PETICIO_OBERTURA *p_;
    bool obert_ = true;
};
void TancaFitxerConjunt(CONJUNT_FITXERS_VECTOR *c, PETICIO_OBERTURA *p, int tipus);
void TancaFitxersTemporalment(CONJUNT_FITXERS_VECTOR *c, PETICIO_OBERTURA *p);
int ReobreFitxersTancats(CONJUNT_FITXERS_VECTOR *c, PETICIO_OBERTURA *p);
void TancaTotsFitxersTemporalment(CONJUNT_FITXERS_VECTOR *c, PETICIO_OBERTURA *p);
int ReobreTotsFitxersTancats(CONJUNT_FITXERS_VECTOR *c, PETICIO_OBERTURA *p);
void RefrescaConjuntFitxersVector(CONJUNT_FITXERS_VECTOR *c);

#define PUNT_FORA_POLIGON_CAPA 0
#define PUNT_DINS_POLIGON_CAPA 1
#define PUNT_SOBRE_VORA_POLIGON_CAPA 2
#define PUNT_POLIGON_CAPA_ERROR 9
int PuntDinsPoligonDeCapa(CONJUNT_FITXERS_VECTOR *c, const ESTRUCTURA_TOPOLOGICA *e, uint32_t poligon,
                          const PUNT_2D *p, double tolerancia);
