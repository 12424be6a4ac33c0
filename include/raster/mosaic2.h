// Mosaics of rasters, map documents and vector layers, and the process-state file through which long
// processes report how far they have come.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "geometry/env.h"

// Process state. Every key reaches the disk before the write returns, so that another program can follow
// the process; with no state file set, writes do nothing and reads give the empty text.
#define SECCIO_ESTAT_PROCES "ESTAT_PROCES"
#define CLAU_ESTAT_CAPA_PROCES "QXZ_CapaProces"
#define CLAU_ESTAT_ACABAT "Acabat"

// The program that starts a long process names its state file (a copy is kept; null or empty: none) and
// may turn writing off (0) or on (1). Naming a new file forgets the previous one.
void EstableixFitxerEstatProces(const char *fitxer);
const char *DonaFitxerEstatProces(void);
void EstableixEscripturaEstatProces(uint8_t activa);
// A null value removes the key. Always 0.
int EscriuEstatProces(const char *clau, const char *valor);
// 1 when the value is empty or blanks only (also with no state file), else 0.
int LlegeixEstatProces(const char *clau, char *buffer, uint32_t mida);
// Marks the end ("Acabat" = "1") and forgets the file. Always 0.
int AcabaEstatProces(void);

// --- Mosaic records ---

struct METADADES_CAPA;
struct PALETA;
struct LECTOR_JPEG;
struct LECTOR_GIF;
struct LECTOR_PNG;
struct ESCRIPTOR_JPEG;
struct ESCRIPTOR_GIF;
struct ESCRIPTOR_PNG;

// Output and input kinds.
#define FORMAT_MOSAIC_IMG 0
#define FORMAT_MOSAIC_JPEG_GRIS 1
#define FORMAT_MOSAIC_JPEG_COLOR 2
#define FORMAT_MOSAIC_GIF 3
#define FORMAT_MOSAIC_PNG 4

// Extent modes.
#define AMBIT_MOSAIC_UNIO 1
#define AMBIT_MOSAIC_DEMANAT 2
#define AMBIT_MOSAIC_RETALL 3

// State bits of an input.
#define ENTRADA_MOSAIC_OBERTA 0x01
#define ENTRADA_MOSAIC_ACCEPTADA 0x02
#define ENTRADA_MOSAIC_HI_CONTRIBUEIX 0x04

#define MIDA_ATRIBUT_RETALL_MOSAIC 2601

// What the raster mosaic is asked to do. Each option is a field of its own: the vector mosaic's options
// live in a record apart, so that no bit means one thing to one mosaic and another to the other.
struct FLAGS_MOSAIC_RASTER {
    uint8_t avisa_sense_entrades;       // no input in the extent: warn and end without error
    uint8_t esborra_nomes_nodata;       // delete an output with no value other than NODATA
    uint8_t esborra_un_sol_valor;       // delete an output whose cells all hold one value
    uint8_t multibanda;                 // every band of the inputs
    uint8_t imatges_sense_metadades;    // image inputs share the first input's metadata; no merge
    uint8_t entrades_del_cridador;      // the input records are supplied by the caller and kept
    uint8_t transparencia_escacs;       // checkerboard transparency for PNG and GIF output
    uint8_t retorna_noms;               // return the output names
    uint8_t rangs_de_les_entrades;      // .img output ranges from the inputs' ranges, not the cells
    uint8_t sobreescriu_sense_preguntar;
    uint8_t nomes_comprova;             // read and check only, write no output
    uint8_t histograma;                 // count a histogram (byte data only)
    uint8_t malla_per_arrodoniment;     // grid counted by rounding instead of snapping the maximum
    uint8_t sense_ajust_primera;        // do not snap the grid to the first input
    uint8_t cridador_mante_metadades;   // the caller keeps the output metadata
    uint8_t avisa_entrades_lentes;      // warn once about slow inputs
    uint8_t entrades_pel_centre;        // inputs taken by their centre and shifted into the extent
    uint8_t sortida_rle;                // RLE output
    uint8_t fusio_lleugera_metadades;   // light metadata merge
    uint8_t fusio_sense_radiometria_ni_llinatge;  // merge no calibration, sun angles, associated tables,
                                                  // lineage, maintenance, geographic identifier or platform
};

// What the vector mosaic hands to the structuring of its layers.
struct OPCIONS_MOSAIC_VECTORIAL {
    uint8_t sense_marca_estructuracio;  // the structuring's flag argument is 0 instead of 1
    uint8_t opcions_triades;            // the options word is built from the fields below instead of 64
    uint8_t opcio_8000;                 // with opcions_triades: 0x8000 ...
    uint8_t opcio_10000;                // ... else 0x10000, else 0x20000
    uint8_t sense_opcio_40000;          // with opcions_triades: 0x40000 left out
    uint8_t opcio_1000000;              // 0x1000000 added
};

// The options word and the flag argument of the structuring of a vector mosaic.
uint32_t DonaOpcionsEstructuracioMosaic(const OPCIONS_MOSAIC_VECTORIAL *opcions);
int DonaMarcaEstructuracioMosaic(const OPCIONS_MOSAIC_VECTORIAL *opcions);

struct ENTRADA_MOSAIC {
    METADADES_CAPA *md;          // owned
    int32_t tipus;               // FORMAT_MOSAIC_*
    uint32_t fila_actual;        // rows already consumed
    double *fila;                // .img inputs: one value per input column
    unsigned char **plans;       // one or three rows of bytes, or one row of RGBA pixels
    char *nom_paleta;
    PALETA *paleta;
    int32_t posicio_desada;
    FILE *f_img;
    FILE *f_imatge;
    LECTOR_JPEG *lector_jpeg;
    LECTOR_GIF *lector_gif;
    LECTOR_PNG *lector_png;
    char *nom;
    ENVOLUPANT env;              // the band's envelope, possibly shifted
    uint8_t estat;               // ENTRADA_MOSAIC_*
};

// An input's name as it is read: ".img" added when it has none.
std::string NomLlegitEntradaMosaic(const char *nom);

struct SORTIDA_MOSAIC {
    ESCRIPTOR_JPEG *escriptor_jpeg;
    ESCRIPTOR_GIF *escriptor_gif;
    ESCRIPTOR_PNG *escriptor_png;
    int32_t *desplacaments;      // row offsets
    double minim;
    double maxim;
    FILE *f_img;
    FILE *f_imatge;
    // Work: the file is written beside its name (nom_temporal) and takes the name (nom_final) only when
    // the whole mosaic has been made.
    char *nom_temporal;
    char *nom_final;
};

struct SORTIDES_PENDENTS_MOSAIC;

// The caller zeroes it (InicialitzaParametresMosaic) and fills the fields up to the work fields.
struct PARAMETRES_MOSAIC {
    char *nom_sortida;
    char *extensio_sortida;
    char *nom_base_bandes;
    char **noms_bandes_sortida;  // out, with retorna_noms
    char *nom_rel;               // out, with retorna_noms
    uint32_t n_bandes_sortida;   // out
    uint32_t n_rajoles_x;
    uint32_t n_rajoles_y;
    char **noms_rajoles;         // row by row from the top; null: one output file per band
    uint32_t n_entrades;
    char **noms_entrades;        // in order of precedence: later ones over earlier ones
    char **paletes_entrades;
    ENVOLUPANT *env_entrades;
    double nodata_sortida;       // NODATA_INTERN_IMG: none given
    double tolerancia;
    int32_t files_tira_demanades;  // JPEG: 0 from the first JPEG input; negative: no strips
    int32_t files_tira;            // work
    uint32_t multiple_rajola;
    int32_t marge;
    uint32_t mode_ambit;           // AMBIT_MOSAIC_*
    FLAGS_MOSAIC_RASTER flags;
    OPCIONS_MOSAIC_VECTORIAL opcions_vectorials;
    uint32_t parts_metadades;
    uint32_t flags_escriptura_metadades;
    char *descripcio_sortida;
    ENVOLUPANT env_demanat;
    char *capa_retall;
    int16_t llarg_atribut_retall;
    char atribut_retall[MIDA_ATRIBUT_RETALL_MOSAIC];
    // Work fields.
    ENTRADA_MOSAIC *entrades;
    SORTIDA_MOSAIC *sortides;
    uint32_t format_sortida;       // FORMAT_MOSAIC_*
    int16_t qualitat_jpeg;         // 0: the first JPEG input's quality, else 75
    uint32_t n_entrades_acceptades;
    int32_t primera_entrada;
    METADADES_CAPA *md_sortida;
    ENVOLUPANT env_sortida;
    uint32_t *histograma;          // 256 counters, with the histogram flag (the caller frees them)
    uint32_t total_histograma;
    char *nom_base_index_font;     // one long-RLE raster per band recording the input of each cell
    SORTIDES_PENDENTS_MOSAIC *pendents;  // work: files written beside their names, renamed at the end
};

// Every field zero, the output NODATA none.
void InicialitzaParametresMosaic(PARAMETRES_MOSAIC *p);

// --- Mosaics ---

// The one entry point: a raster, vector or map-package mosaic chosen by the output extension. 0 done, 1
// after a message.
int FesMosaic(PARAMETRES_MOSAIC *p);
// Rasters pasted in input order (later ones over earlier ones) over one grid. Every output file is written
// beside its name and takes it only when the whole mosaic has been made: a failure leaves what the names
// held before and no partial file; an output that names an input is refused; inputs are only read. 0
// done (also when there was nothing to do and the caller allowed it), 1 after a message.
int FesMosaicRaster(PARAMETRES_MOSAIC *p);
// The vector and map-package mosaics are declared with their own parts below.

// Inputs: the output extent, the inputs taken, read and checked, and the output's bands described. 0
// ready (also when nothing lies in the extent and the caller allowed it), 1 after a message.
int ComprovaEntradesMosaic(PARAMETRES_MOSAIC *p);
// Input i read into the record of the next accepted input: 0 (accepted, or dropped for another reference
// system), 1 after a message.
int AfegeixEntradaMosaic(PARAMETRES_MOSAIC *p, uint32_t i);
// Frees the input records with their rows, palettes and metadata.
void AlliberaEntradesMosaic(PARAMETRES_MOSAIC *p);
// Tells whether the first input was taken in although it lies outside the extent.
uint8_t DonaEntradaForcadaMosaic(void);

// The inputs named by a list file. With envolupants, the list's envelope index is read (construeix 0), or
// read or built when missing or stale (construeix 1; the cell sizes serve a point layer): when it gives
// envelopes the result is 1 and the names (one block, as the index gives them) come with them, only those
// that can meet the query when there is one. Otherwise each non-blank line is an input and the result is 0
// (an unreadable file: message 128 and an empty list).
int LlegeixLlistaEntradesMosaic(char ***llista, uint32_t *n, const char *fitxer, ENVOLUPANT **envolupants,
                                const ENVOLUPANT *consulta, int construeix, double amplada_cella, double alcada_cella);
// Frees a list of either form: de_index is the result that LlegeixLlistaEntradesMosaic gave for it.
void AlliberaLlistaEntradesMosaic(char **llista, uint32_t n, ENVOLUPANT *envolupants, int de_index);

// Metadata: merged from the inputs that gave cells into the output's, and its REL written (one per tile)
// beside its name: it takes its place with the other outputs (ConfirmaSortidesMosaic).
int FusionaMetadadesMosaic(PARAMETRES_MOSAIC *p);

// Output files of one band pass. Rows, tiles and slots as described in mosaic2_sortides.cpp.
int ObreSortidaMosaic(PARAMETRES_MOSAIC *p, uint32_t banda, int32_t amplada, int32_t alcada, uint32_t rajola,
                      uint32_t slot);
int ObreSortidesBanda(PARAMETRES_MOSAIC *p, uint32_t banda, int32_t columnes, int32_t files, int32_t fila);
int EscriuFilaSortida(PARAMETRES_MOSAIC *p, uint32_t banda, int32_t fila, int32_t amplada, unsigned char **plans,
                      const double *fila_double, uint32_t slot);
// A raster output's row as raw values of its band's type, without tiles (slot 0 of a plain output).
int EscriuFilaCruaSortida(PARAMETRES_MOSAIC *p, uint32_t banda, int32_t fila, int32_t amplada, const void *fila_crua,
                          uint32_t slot);
int EscriuFilaMosaic(PARAMETRES_MOSAIC *p, uint32_t banda, int32_t fila, int32_t columnes, int32_t files,
                     unsigned char **plans, const double *fila_double);
int TancaSortidaMosaic(PARAMETRES_MOSAIC *p, int32_t files, uint32_t rajola, uint32_t slot);
int TancaSortidesBanda(PARAMETRES_MOSAIC *p, int32_t files);
int CanviaFranjaSortides(PARAMETRES_MOSAIC *p, uint32_t banda, int32_t columnes, int32_t files, int32_t fila);
// The files written so far take their names (0), or are all removed (1 after a message when a rename
// fails: the names keep what they held).
int ConfirmaSortidesMosaic(PARAMETRES_MOSAIC *p);
// Closes every open output and removes every file written beside a name: what the names held is left.
void DescartaSortidesMosaic(PARAMETRES_MOSAIC *p);
// Records a file written beside its name (kept only when the mosaic succeeds); with esborra the name
// itself is removed at the end instead. 0, or 1 out of memory (after message 264).
int AfegeixSortidaPendentMosaic(PARAMETRES_MOSAIC *p, const char *temporal, const char *final, int esborra);
// A working name beside final (a documentation file, its extension kept, what final holds now copied to it)
// that takes final's place with the other outputs, as one; noted so that a killed mosaic's goes too. 0, or
// 1 after a message naming final.
int NomTreballSortidaMosaic(PARAMETRES_MOSAIC *p, const char *final, char **treball);
// --- Merging vector layers of one kind ---

// Joins the layers (full names with their extensions) into one layer of the kind of the output's extension,
// written exactly in lower case: "pnt", "arc" and "pol" concatenate the elements and their tables, shifting
// every number that points at an element; "vec" chains FusionaDosFitxersVec. Any other extension gives 1
// without a message. An output that names one of the inputs is refused (message 88). With the overwrite
// check, an existing element output is overwritten only when the user agrees. 0 done, 1 failure (shown;
// nothing written is left behind).
int FusionaCapesVectorials(const char *const *entrades, uint32_t n, const char *sortida, uint8_t comprova_sobreescriure);

// Merges two ASCII vector files and their ".dvc" documentation after checking that they agree on object
// type, reference system, reference units and unit distance. The output may be the first file (it is then
// extended), never the second. The output's ".vec" and ".dvc" take their places only once whole. 0 done,
// 1 failure (shown).
int FusionaDosFitxersVec(const char *primer, const char *segon, const char *sortida);
// The chain of two-file merges of n ASCII files into the output (A + B, then the output + C, ...), run in
// working files beside the output so that only the whole result takes its place. One file is copied.
int FusionaFitxersVec(const char *const *entrades, uint32_t n, const char *sortida);

// Kinds of FusionaTaulesElements: the suffix of the tables merged.
#define TAULA_FUSIO_PUNTS 'T'
#define TAULA_FUSIO_ARCS 'A'
#define TAULA_FUSIO_NODES 'N'
#define TAULA_FUSIO_POLIGONS 'P'

// The dispatcher: "pnt" points, "arc" arcs with their nodes (and, with polygon names, the polygons built
// from them), "pol" the arc sources of the polygon inputs merged with them. A count of 0 gives 0 and writes
// nothing; another extension shows message 49.
int FusionaFitxersPerTipus(const char *const *entrades, uint32_t n, const char *const *poligons, uint32_t n_poligons,
                           const char *sortida, uint8_t comprova_sobreescriure);
int FusionaFitxersPunts(const char *const *entrades, uint32_t n, const char *sortida, uint8_t comprova_sobreescriure);
// The polygon merge alone, for inputs whose arc layers were merged with the arc counts and arc-number
// offsets given, input by input; the merged arc file's name becomes the output's arc source.
int FusionaFitxersPoligons(const char *const *poligons, uint32_t n, const uint32_t *n_arcs, const uint32_t *offsets_arcs,
                           uint32_t total_arcs, const char *sortida, const char *arc_sortida,
                           uint8_t comprova_sobreescriure);
// The attribute tables of one kind (TAULA_FUSIO_*) of the inputs, written as the output's table of that
// kind: graphic identifiers shifted by the element counts before (polygon tables after the first lose their
// outer polygon's records), arc tables' NODE_INI and NODE_FI by the node counts before. The fields must be
// the same and in the same order; each takes the widest of its widths, the graphic identifier exactly the
// digits of the largest one.
int FusionaTaulesElements(const char *const *entrades, uint32_t n, const uint32_t *n_elements,
                          const uint32_t *n_nodes, const char *sortida, char tipus);

// --- Mosaics of map documents ---

// Joins the map documents (".qxm") and the maps inside packages (".qxz", ".qxzx") given as inputs into one
// new map, each layer file once, and packs it with what it needs as the output package. The working folder
// (null: the temporary folder) receives the extracted packages and the new map, which are removed on every
// way out. 0 done, 1 failure (shown).
int FesMosaicDesDeMapa(PARAMETRES_MOSAIC *p, const char *carpeta_treball);
// Writes into the map named by the output name the layers of the input maps: rasters renumbered RASTER_n,
// then RASTER_RGB_n, then VECTOR_n, a layer whose file an earlier one showed left out, and the other
// sections of the first map. 0 done, 1 failure (message 264).
int LlegeixCapesMapa(PARAMETRES_MOSAIC *p);
// The file of the key of a map's section as an absolute name, added to the list unless there: 0 added
// (counted when compta is set), 1 already listed (its position in *index), 2 the key is blank or absent,
// 3 out of memory (message 264).
int AfegeixFitxerCapaMapa(const char *seccio, const char *clau, const char *mapa, char ***llista, uint32_t *index,
                          uint32_t *n, uint32_t *capacitat, uint8_t compta);

// --- Vector mosaic ---

// Joins vector layers into one topologically structured layer through the structuring of spatial analysis
// (raster/funcions_estructuracio.h): with the requested-envelope mode inside a frame polygon written from the
// output envelope (removed on every way out), with the clip mode inside the clip layer. The structured
// layer's title becomes the output description. 0 done, 1 failure (shown).
int FesMosaicVectorial(PARAMETRES_MOSAIC *p);
