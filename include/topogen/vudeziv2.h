// Attribute transfer between two vector layers through the relation of their elements: the donor's elements
// related to the receptor's by inclusion and incidence, by adjacency of polygons or by proximity. The first
// step works the relations out into the parameter record; the second writes the result layer from them.
#pragma once

#include <cstdint>
#include <cstdio>

// Modes.
#define TRANSFERENCIA_INCLUSIO 1
#define TRANSFERENCIA_ADJACENCIA 2
#define TRANSFERENCIA_PROXIMITAT 3

// Option bits.
#define TRANSFERENCIA_VORA_ES_DINS 0x01         // a point or vertex on a polygon boundary counts as inside
#define TRANSFERENCIA_COPIES_SEGURETAT 0x02     // keep backups when the result replaces the receptor
#define TRANSFERENCIA_ID_GRAFIC_EMISSOR 0x04    // the donor's graphic identifier joins the result
#define TRANSFERENCIA_SENSE_POLIGON_0 0x08      // point or node donors in no polygon stay without relation
#define TRANSFERENCIA_COPIA_ARC_NOD 0x10        // a non-arc receptor's arc-node set goes with the result
#define TRANSFERENCIA_CAMPS_MAPZ 0x20           // donor fields of the MAPZ role join the result

#define ELEMENT_TRANSFERENCIA_CAP 0xFFFFFFFFu
#define DISTANCIA_NO_MESURADA 2.9e301

// Node origins (proximity).
#define ORIGEN_NODE_EXISTENT 'E'
#define ORIGEN_NODE_VERTEX 'V'
#define ORIGEN_NODE_TALL 'T'

struct RELACIO_TRANSFERENCIA {
    uint32_t Emissor; // ELEMENT_TRANSFERENCIA_CAP for none
    uint32_t Receptor;
    double Distancia;   // proximity only
    int32_t OrigenNode; // proximity only
};

struct VEI_PROXIM {
    uint32_t Emissor;
    double Distancia;
};

// Zero-filled by the caller. Stems are file names without extension; extensions without the dot.
struct PARAMETRES_TRANSFERENCIA {
    char *FitxerResultat;
    char *ArrelResultat;
    char ExtensioResultat[8];
    char *ArrelReceptor;
    char ExtensioReceptor[8];
    char *ArrelEmissor;
    char ExtensioEmissor[8];
    char *FitxerEnllacos; // null or "NUL" for none
    uint32_t NElementsReceptor;
    uint32_t NElementsEmissor;
    RELACIO_TRANSFERENCIA *Relacions; // released by the caller (free)
    uint32_t NRelacions;
    uint32_t NLlistaBuidat; // 0 or 0xFFFFFFFF: no list
    int32_t *LlistaBuidat;
    int32_t CampBuidat;
    int32_t Mode;
    int32_t PoliticaDiversosEmissors;
    int32_t ComprovaRegistres;
    int32_t LletraCapa;
    FILE *Informe;
    uint32_t Opcions;
    uint32_t NReceptorsInicials;
    uint32_t NRegistresReceptorInforme;
    double DistanciaMaxima;
    uint32_t CreaNodes;
    char *NomReceptorInforme;
    uint32_t GuiatPerReceptor;
    uint32_t NProxims;
    VEI_PROXIM **LlistesProxims; // one global block per initial receptor, then the array (global too)
    uint8_t UnRegistrePerEmissor;
};

// 0 done; 1 a file could not be opened, read or allocated, or a polygon donor asked to label its own arc
// layer; 2 an arc donor asked to label the polygons built from it; 3 a node donor and an arc receptor of one
// arc-node set; 4 an arc donor and a node receptor of one set; 9 any other failure. Failures have shown their
// message, except the own-layer refusals, which write only into the report.
int TransfereixAtributsTopologics(PARAMETRES_TRANSFERENCIA *p);
// Releases the nearest lists (field LlistesProxims) and sets the field to null.
void AlliberaLlistesProxims(PARAMETRES_TRANSFERENCIA *p);
// The result written under the work stem takes the receptor's table and documentation places (stem
// arrel_resultat, layer extension extensio) as one; with TRANSFERENCIA_COPIES_SEGURETAT the former ones
// become ".bk1" (table) and ".bk2" (documentation). 0 done; 1 after message 51 (or 128 for an extension
// without table), the receptor's files whole.
int SubstitueixTaulaReceptorTransferencia(const char *arrel_treball, const char *arrel_resultat, const char *extensio,
                                          uint32_t opcions);

// The topology of a structured layer as DBF tables: LFRT.DBF (each arc's polygons on its sides), VORA.DBF
// (each polygon's arc list), INFI.DBF (each arc's end nodes), CONV.DBF (each node's arcs). The output is the
// name given when it may be written, else a new numbered name in the layer's folder. 0 done, 1 failure
// (reported); a side that names no polygon is written blank.
int EscriuRelacioArcPoligon(const char *sortida, const char *capa_pol);
int EscriuRelacioPoligonArc(const char *sortida, const char *capa_pol);
int EscriuRelacioArcNode(const char *sortida, const char *capa);
int EscriuRelacioNodeArc(const char *sortida, const char *capa);
// 1 when the point file's header carries the label-point mark (0x04), 0 when not; 1 also after a failure
// (reported).
int TePuntsMarcaEtiquetes(const char *fitxer_pnt);

// The second step: the result layer p->FitxerResultat (its extension the receptor's, or "pnt" for nodes) with a
// table joining each receptor element's records to its donors' (merged, never cut short) or to the mean of
// its nearest donors, the fields all of both tables or those of a links file, in another file or in the
// receptor's place; the text report into p->Informe when given. 0 done, 1 failure (reported; also when only
// the report could not be finished, the layer being whole).
int TransfereixAtributsPerProximitat(PARAMETRES_TRANSFERENCIA *p);
int EscriuTaulaResultatTransferencia(PARAMETRES_TRANSFERENCIA *p);
