// The parts that make a zip package self-describing after the Open Packaging Conventions: content types,
// package relationships, core properties, and the core properties read back from a part or a package.
#pragma once

#include <cstdint>

#include "qxz/qxz.h"

struct METADADES_CAPA;
struct LLISTA_FITXERS_CONJUNT_DADES;

#define MIDA_DATA_PROPIETATS_NUCLI 31

// The core properties of a zip package (all zero: nothing set). Texts are owned and in the internal code
// page; the owner releases them with AlliberaPropietatsNucli.
struct PROPIETATS_NUCLI_QXZ {
    char *title;
    char *subject;
    char *creator;
    char *lastModifiedBy;
    char *language;
    int32_t revision;
    uint8_t version_major;
    uint8_t version_minor;
    char version_lletra;
    char *description;
    char *keywords;
    char *identifier;
    char created[MIDA_DATA_PROPIETATS_NUCLI];  // W3CDTF, empty when not set
    char modified[MIDA_DATA_PROPIETATS_NUCLI];
    char *contentStatus;
    char *category;
};

// Namespaces and relationship types of the standard.
#define NS_TIPUS_CONTINGUT_OPC "http://schemas.openxmlformats.org/package/2006/content-types"
#define NS_PROPIETATS_NUCLI_OPC "http://schemas.openxmlformats.org/package/2006/metadata/core-properties"
#define NS_DUBLIN_CORE "http://purl.org/dc/elements/1.1/"
#define NS_DCMI_TERMES "http://purl.org/dc/terms/"
#define NS_DCMI_TIPUS "http://purl.org/dc/dcmitype/"
#define NS_XML_SCHEMA_INSTANCIA "http://www.w3.org/2001/XMLSchema-instance"
#define TIPUS_RELACIO_PROPIETATS_NUCLI \
    "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties"
#define TIPUS_RELACIO_MINIATURA "http://schemas.openxmlformats.org/package/2006/relationships/metadata/thumbnail"

// The program-wide owner name that the installer may set at start-up (heap text, or null: none).
extern char *NomPropietariPrograma;

// Writers: each makes its file anew; 0 written, 1 after reporting (the file is left as far as it got).
// names: the paths of the package's files, with either separator.
int EscriuTipusContingutOPC(const char *fitxer, const char *const *noms, uint32_t n_noms);
int EscriuRelacionsPaquetOPC(const char *fitxer, const char *cami_arrel);
int EscriuPropietatsNucliOPC(const char *fitxer, const PROPIETATS_NUCLI_QXZ *propietats);
// The relationships of the list's file index to the other files of its dataset, one per relation that the
// list records for it; entry i of the array holds file i of the list (its path in the package). The list's
// relations are grouped first (AgrupaRelacionsLlista); 1 when they are not.
int EscriuRelacionsArrelOPC(const char *fitxer, const LLISTA_FITXERS_CONJUNT_DADES *llista,
                            const ENTRADA_QXZ *entrades, int32_t index);

// The name of the product's relationship type of a relation kind of the dataset file lists, for the
// relationships of one member ("others" for a kind without a name of its own).
const char *DonaNomTipusRelacioQXZ(int tipus);

// Fills the record (zeroed first) from a layer's metadata; the author, when given, is the last modifier.
int OmplePropietatsDeMetadades(PROPIETATS_NUCLI_QXZ *propietats, const METADADES_CAPA *md, const char *autor);
// Fills the record (zeroed first) from the first layer documentation file of the list whose metadata can
// be read, silently; left zeroed when there is none. 0.
int OmplePropietatsDeLlista(PROPIETATS_NUCLI_QXZ *propietats, const LLISTA_FITXERS_CONJUNT_DADES *llista,
                            const char *autor);
void AlliberaPropietatsNucli(PROPIETATS_NUCLI_QXZ *propietats);

// 0 read, 1 the document cannot be opened or has no root element (the record is zeroed first).
int LlegeixPropietatsNucliXML(PROPIETATS_NUCLI_QXZ *propietats, const char *fitxer);
// 0 read, also when the package has none (zeroed record); 1 failure, reported.
int LlegeixPropietatsPaquetZip(PROPIETATS_NUCLI_QXZ *propietats, const char *paquet);
