// Quality and lineage, responsible parties, on-line resources and message labels, in the least form that
// the metadata record and the table engine need: their records, release, copy and comparison. Reading
// and writing their REL sections comes with the rest of the module.
//
// The quality parameters of a field or a record: the full tree of parameters, indicators and measures is
// kept flat here (one entry per measure).
#pragma once

#include <cstdint>

#include "dbf/text4ll.h"
#include "general/datahora.h"

struct METADADES_CAPA;

struct MESURA_QUALITAT {
    char *parametre;  // heap texts, possibly null
    char *indicador;
    char *mesura;
    double valor;     // numeric measure
    uint8_t Marca;    // taken over from another record
    uint8_t MarcaOrigen;
};

struct PARAMETRES_QUALITAT {
    uint32_t n;
    MESURA_QUALITAT *mesures; // heap array of n
};

// Merges every measure of the source into the destination (a measure with the same three names is
// replaced); an empty destination gets a copy. 0 done, 1 out of memory (message 264). The third
// argument is kept for the callers and not used here.
int CopiaMesuresQualitat(PARAMETRES_QUALITAT *dest, const PARAMETRES_QUALITAT *src, const void *flag);
// Non-zero when both trees hold the same measures (names equal; values within 25 float epsilons,
// relative), 0 when they differ.
int ComparaQualitat(const PARAMETRES_QUALITAT *a, const PARAMETRES_QUALITAT *b);
// Frees every measure; the count becomes 0.
void AlliberaQualitat(PARAMETRES_QUALITAT *tree);
// Clears the marks of every measure.
void DesmarcaQualitat(PARAMETRES_QUALITAT *tree);
// Reads the tree of a quality section ("Parameter" i, "Indicator" j, "Measure" k and the measure's
// "ResultValue") into an empty tree; an absent section gives an empty tree. 0; 1 out of memory.
int LlegeixQualitat(PARAMETRES_QUALITAT *tree, const char *seccio, const char *fitxer);
// Writes the tree into its section, numbered afresh; an empty tree clears the section. 0; 1 when a write
// failed.
int EscriuQualitat(const PARAMETRES_QUALITAT *tree, const char *seccio, const char *fitxer);

// ---- On-line resources and responsible parties ----

#define MIDA_LINKAGE 260
#define MIDA_PROTOCOL 500
#define MIDA_APLICATION_PROFILE 1000
#define MIDA_NOM_RECURS 260

struct RECURS_EN_LINIA {
    char linkage[MIDA_LINKAGE];
    char protocol[MIDA_PROTOCOL];
    char aplicationProfile[MIDA_APLICATION_PROFILE];
    char name[4][MIDA_NOM_RECURS];
    TEXT_4_LLENGUES description;
    uint8_t function; // index into CI_OnLineFunctionCode
};

#define MIDA_NOM_ORGANISME 260
#define MIDA_TELEFON 50
#define MIDA_CIUTAT 100
#define MIDA_CODI_POSTAL 20
#define MIDA_EMAIL 100

struct DADES_ORGANISME {
    uint8_t role;            // index into CI_RoleCode
    uint8_t DeBDDocumental;  // names taken from the documentary database
    char IndividualName[MIDA_NOM_ORGANISME];
    char PositionName[MIDA_NOM_ORGANISME];
    char OrganisationName[MIDA_NOM_ORGANISME];
    uint8_t NivellHerencia;  // 0 own party; else the hierarchy level it was taken from
    uint32_t nPhoneVoice;
    char (*phoneVoice)[MIDA_TELEFON];
    uint32_t nPhoneFacsimile;
    char (*phoneFacsimile)[MIDA_TELEFON];
    uint32_t nDeliveryPoint;
    char **deliveryPoint;
    char city[MIDA_CIUTAT];
    char administrativeArea[MIDA_CIUTAT];
    char postalCode[MIDA_CODI_POSTAL];
    char country[MIDA_CIUTAT];
    uint32_t nElectronicMailAddress;
    char (*electronicMailAddress)[MIDA_EMAIL];
    uint32_t nRecursos;
    RECURS_EN_LINIA *Recursos;
    TEXT_4_LLENGUES hoursOfService;
    TEXT_4_LLENGUES contactInstructions;
};

// 0 done; 1 after message 264 (the destination then owns what was copied and is released as usual).
int CopiaRecursEnLinia(const RECURS_EN_LINIA *origen, RECURS_EN_LINIA *desti);
// 1 when different.
int ComparaRecursEnLinia(const RECURS_EN_LINIA *a, const RECURS_EN_LINIA *b);
void AlliberaRecursEnLinia(RECURS_EN_LINIA *recurs);
// Deep copy of a party (the destination's previous contents are overwritten, not freed); 1 on failure.
int CopiaOrganisme(const DADES_ORGANISME *origen, DADES_ORGANISME *desti);
// A new array of deep copies; 0, or 1 with nothing left allocated.
int CopiaLlistaOrganismes(DADES_ORGANISME **desti, uint32_t *n_desti, const DADES_ORGANISME *origen, uint32_t n);
// 0 when equal. Flag 0x10000: the inheritance level is not compared.
int ComparaOrganisme(const DADES_ORGANISME *a, const DADES_ORGANISME *b, int flags);
int ComparaLlistaOrganismes(const DADES_ORGANISME *a, uint32_t na, const DADES_ORGANISME *b, uint32_t nb, int flags);
// The sort order of party lists: role, then organisation, individual and position names.
int ComparaOrganismesPerOrdenar(const DADES_ORGANISME *a, const DADES_ORGANISME *b);
// Appends a copy of the party and sorts the list. 0; 1 out of memory or a null argument.
int AfegeixOrganismeALlista(DADES_ORGANISME **llista, uint32_t *n, const DADES_ORGANISME *organisme);
// Reads one party from a section: role (default role index), names, phones, facsimiles, address lines,
// address, e-mail addresses, and the hours of service and contact instructions per language slot of the
// record given (slot 0 only without one). 0 read; 16 a wrong value (reported); 17 out of memory.
int LlegeixOrganisme(DADES_ORGANISME *organisme, const char *seccio, const char *fitxer, int rol_defecte,
                     const METADADES_CAPA *md, int flags);
// Writes one party into a section (a role equal to the default is not written). 0; 1 when a write failed.
int EscriuOrganisme(const DADES_ORGANISME *organisme, const char *seccio, const char *fitxer, int rol_defecte,
                    const METADADES_CAPA *md, int flags);
// 1 when the party has the unknown role and no name, flag or contact data.
int EsOrganismeBuit(const DADES_ORGANISME *organisme);

// ---- Labels: a literal or a message ----

#define ETIQUETA_STB_NUMERO 0
#define ETIQUETA_STB_DESCRIPTOR 1
#define ETIQUETA_STB_LITERAL 2

struct ETIQUETA_STB {
    uint8_t tipus;
    char *text;         // kinds 1 and 2, owned
    uint16_t IdMissatge; // kind 0
};

// Kind 2 with an empty literal; 1 after message 264.
int InicialitzaEtiquetaSTB(ETIQUETA_STB *e);
// Duplicates the text of kinds 1 and 2; 1 after message 264.
int CopiaEtiquetaSTB(ETIQUETA_STB *desti, const ETIQUETA_STB *origen);
void AlliberaEtiquetaSTB(ETIQUETA_STB *e);
int ComparaEtiquetaSTB(const ETIQUETA_STB *a, const ETIQUETA_STB *b);

// ---- Lineage ----

#define MIDA_NOM_PARAMETRE_PROCES 21

struct PARAMETRE_PROCES {
    char nom[MIDA_NOM_PARAMETRE_PROCES];
    double valor;
};

struct PROCES_LLINATGE {
    uint32_t nOrganismes;
    DADES_ORGANISME *Organismes;
    char *LiniaComanda;    // owned
    char *DescripcioProgramari;
    PERIODE data;
    uint32_t nParametres;
    PARAMETRE_PROCES *Parametres;
    uint8_t Marca;
    uint8_t Origen;
};

struct FONT_LLINATGE {
    TEXT_4_LLENGUES description;
    uint8_t Marca;
    uint8_t Origen;
};

struct LLINATGE {
    TEXT_4_LLENGUES statement;
    uint8_t MarcaStatement;
    TEXT_4_LLENGUES statement2;
    uint8_t MarcaStatement2;
    uint32_t nProcessos;
    PROCES_LLINATGE *Processos;
    uint32_t nFonts;
    FONT_LLINATGE *Fonts;
};

void AlliberaProcessosLlinatge(PROCES_LLINATGE **processos, uint32_t *n);
void AlliberaLlinatge(LLINATGE *ll);
// 0 done; 1 after message 264, with the destination left empty.
int CopiaLlinatge(LLINATGE *desti, const LLINATGE *origen, int flags);
// 0 when equal.
int ComparaLlinatge(const LLINATGE *a, const LLINATGE *b, int flags);
void DesmarcaLlinatge(LLINATGE *ll);
#include "metadata/qualitat_citacio.h"
