// Citations (CI_Citation) of a REL section: titles, dates, editions, identifier codes, responsible parties,
// presentation forms and the other details of a cited work, with the record's set-up, copy, comparison and
// release. The software reference of a lineage process is one of them.
#pragma once

#include <cstdint>

#include "dbf/text4ll.h"
#include "general/datahora.h"

struct METADADES_CAPA;
struct DADES_ORGANISME;

#define MIDA_TEXT_CITACIO 255
#define MIDA_ISBN_ISSN 21
#define N_SLOTS_CITACIO 4
// Language flag of the citation and party operations: slot 0 takes its key suffix too.
#define CITACIO_SUFIX_SLOT_0 0x1

struct TITOL_ALTERNATIU_CITACIO {
    char text[MIDA_TEXT_CITACIO];
    uint8_t DeBDDocumental; // kept by the metadata model, not stored in the section
    uint8_t Marca;
};

struct IDENTIFICADOR_CITACIO {
    char code[MIDA_TEXT_CITACIO];
    char codeSpace[MIDA_TEXT_CITACIO];
    uint8_t Marca;
};

struct CITACIO {
    char Titol[N_SLOTS_CITACIO][MIDA_TEXT_CITACIO];
    char *TitolBDDocumental; // kept by the metadata model, not stored in the section
    uint8_t MarcaTitol;
    uint32_t nAlternateTitle;
    TITOL_ALTERNATIU_CITACIO *AlternateTitle;
    PERIODE CreationDate;
    uint32_t nActualizationDate;
    PERIODE *ActualizationDate;
    uint32_t nPublicationDate;
    PERIODE *PublicationDate;
    uint8_t MarcaDates;
    PERIODE EditionDate;
    char Edition[N_SLOTS_CITACIO][MIDA_TEXT_CITACIO];
    uint8_t MarcaEdition;
    uint32_t nIdentificadors;
    IDENTIFICADOR_CITACIO *Identificadors;
    uint32_t nOrganismes;
    DADES_ORGANISME *Organismes;
    // CI_PresentationFormCode codes 1 to 8 in bits 0 to 7 of byte 0, codes 9 to 14 in bits 0 to 5 of byte 1.
    uint8_t PresentationForm[2];
    uint8_t MarcaPresentationForm;
    TEXT_4_LLENGUES OtherCitationDetails;
    uint8_t MarcaOtherCitationDetails;
    char CollectiveTitle[N_SLOTS_CITACIO][MIDA_TEXT_CITACIO];
    uint8_t MarcaCollectiveTitle;
    char ISBN[MIDA_ISBN_ISSN];
    uint8_t MarcaISBN;
    char ISSN[MIDA_ISBN_ISSN];
    uint8_t MarcaISSN;
};

// Every text empty, no lists, cleared dates, all levels 0. The previous contents are not freed.
void InicialitzaCitacio(CITACIO *c);
// Frees the lists, texts and parties; the citation is left initialised. Null does nothing.
void AlliberaCitacio(CITACIO *c);
// A whole copy with its own lists, texts and parties into an uninitialised destination. 0, or 1 after
// message 264 (the destination is then released and initialised).
int CopiaCitacio(CITACIO *desti, const CITACIO *origen);
// 0 equal, 1 different; two absent citations are equal. Flag 0x10000: the level bytes are left out.
int ComparaCitacio(const CITACIO *a, const CITACIO *b, int flags);

// Presentation-form set of a citation: 1 when code 1..14 is in it.
int TePresentationForm(const CITACIO *c, int codi);
void AfegeixPresentationForm(CITACIO *c, int codi);

// Reads section S into an initialised citation; the language slots are those of the record given (one
// slot without suffix when it is null). 0, or 1 after message 264.
int LlegeixCitacio(CITACIO *c, const char *seccio, const char *fitxer, const METADADES_CAPA *md, int flags);
// Rewrites section S and its party sub-sections S:ORGANISME_i. 0, or 1 when a write failed.
int EscriuCitacio(const CITACIO *c, const char *seccio, const char *fitxer, const METADADES_CAPA *md, int flags);
