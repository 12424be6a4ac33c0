// Responsible parties (ISO 19115 CI_ResponsibleParty) and their on-line resources (CI_OnlineResource):
// the records, reading and writing them in one section of a profile file, copies, comparisons, the sort
// order of party lists and collecting parties into a sorted list.
#pragma once

#include <cstdint>

#include "dbf/text4ll.h"

struct METADADES_CAPA;
struct IDIOMA_MD;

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

// Index of the unknown role in CI_RoleCode, the default of most party sections.
#define ROL_ORGANISME_DESCONEGUT 13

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

// Language flag of the party and citation operations: slot 0 takes its suffix too.
#define ORGANISME_SUFIX_SLOT_0 0x1

// The language list is an array of four IDIOMA_MD (a record's metadata languages) or null for one slot
// without suffix; a slot whose code is blank is neither read nor written.

// The language list of a record for the operations below: its four slots, or null (one slot without
// suffix) for no record.
const IDIOMA_MD *IdiomesMD(const METADADES_CAPA *md);
// Whether a slot of that list is used: with a record, one whose language is set; without, slot 0 alone.
bool SlotIdiomaUsat(const METADADES_CAPA *md, int slot);

// The party must be initialised (InicialitzaOrganisme, or zeroed). With the documentary-database context
// allowed and a record given, "origen" = "#BD_DOCUMENTAL#" takes a publisher or an author from that
// database (the author flag, when given, is set for an author). 0 read; 16 a wrong value (reported) or a
// party that could not be taken; 17 out of memory (reported).
int LlegeixOrganisme(DADES_ORGANISME *organisme, const char *seccio, const char *fitxer, int rol_defecte,
                     const IDIOMA_MD *idiomes, int flags_idioma, int context_bd_documental, METADADES_CAPA *md,
                     uint32_t i_organisme, int *es_autor);
// The sub-sections S:ONLINE_RESOURCE_m counted by "n_onlineResource"; resources that hold nothing take
// no place. 0; bit 0x10 a wrong value (reported); 17 out of memory (reported).
int LlegeixRecursosEnLinia(RECURS_EN_LINIA **recursos, uint32_t *n, const char *seccio, const char *fitxer,
                           const IDIOMA_MD *idiomes, int flags_idioma);
// 0, or 1 when writing hoursOfService or contactInstructions failed.
int EscriuOrganisme(const DADES_ORGANISME *organisme, const char *seccio, const char *fitxer, int rol_defecte,
                    const IDIOMA_MD *idiomes, int flags_idioma);
// The party emptied (unknown role, no texts or arrays); null gives null. Owned parts are not freed.
DADES_ORGANISME *InicialitzaOrganisme(DADES_ORGANISME *organisme);
// An organisation-only party in one static record, valid until the next call; null for a null name.
DADES_ORGANISME *DonaOrganismeTemporal(const char *nom_organisme, int rol);

// 0 done; 1 after message 264 (the destination then owns what was copied and is released as usual).
int CopiaRecursEnLinia(const RECURS_EN_LINIA *origen, RECURS_EN_LINIA *desti);
// 1 when different.
int ComparaRecursEnLinia(const RECURS_EN_LINIA *a, const RECURS_EN_LINIA *b);
void AlliberaRecursEnLinia(RECURS_EN_LINIA *recurs);
// Deep copy of a party (the destination's previous contents are overwritten, not freed); 1 on failure.
int CopiaOrganisme(const DADES_ORGANISME *origen, DADES_ORGANISME *desti);
// A new array of deep copies; on failure 1 and the destination holds the parties copied whole.
int CopiaLlistaOrganismes(const DADES_ORGANISME *origen, uint32_t n, DADES_ORGANISME **desti, uint32_t *n_desti);
// 0 when equal. Flag 0x10000: the inheritance level is not compared.
int ComparaOrganisme(const DADES_ORGANISME *a, const DADES_ORGANISME *b, int flags);
int ComparaLlistaOrganismes(const DADES_ORGANISME *a, uint32_t na, const DADES_ORGANISME *b, uint32_t nb, int flags);
// The sort order of party lists: role, then organisation, individual and position names.
int ComparaOrganismesPerOrdenar(const DADES_ORGANISME *a, const DADES_ORGANISME *b);
// Sorts a party list once in the order above, keeping equal parties in list order. 0; 1 out of memory (the
// list is then as it was).
int OrdenaLlistaOrganismes(DADES_ORGANISME *llista, uint32_t n);
// Deep copies of parties and comparisons for the sort order made in this process: lets a caller check that
// reading many parties costs no more than linearly many copies.
struct COMPTADORS_ORGANISMES {
    uint64_t copies;
    uint64_t comparacions;
};
extern COMPTADORS_ORGANISMES ComptadorsOrganismes;
// Appends a copy of the party and sorts the list. 0; 1 out of memory or a null argument.
int AfegeixOrganismeALlista(DADES_ORGANISME **llista, uint32_t *n, const DADES_ORGANISME *organisme);
// 1 when the party has the unknown role and no name, flag or contact data.
int EsOrganismeBuit(const DADES_ORGANISME *organisme);
