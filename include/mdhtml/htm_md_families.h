// The key families of the metadata documents beside the document-level keys of htm_md_claus.cpp: each one
// answers the keys it knows with a value (a new text or CadenaBuidaMD, not yet escaped) and any other key
// with null, so that the chain goes on. Texts held per language slot are read in the slot IndexLlengua (the
// slot that holds the document's language); messages are written in LlenguaMissatges.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct METADADES_CAPA;
struct DADES_ORGANISME;
struct DISTRIBUIDOR;
struct OPCIO_TRANSFERENCIA;
struct FORMAT_DISTRIBUCIO;
struct RECURS_EN_LINIA;
struct MITJA_DISTRIBUCIO;
struct TEXT_4_LLENGUES;
struct LLINATGE;
struct DATA_HORA;
struct PERIODE;
struct PARAMETRE_QUALITAT;
struct PARAMETRES_QUALITAT;
struct BD_TAULA;

struct ARGS_CLAU_MD {
    const METADADES_CAPA *md;
    const char *NomFitxerDades;
    uint32_t Index1, Index2, Index3, Index4;
    const char *ParamClauText;
    int OpcioClaus;
    const char *TitolErrors;
    uint8_t TipusSortida;
    int LlenguaMissatges;
    uint32_t IndexLlengua;
    uint8_t TipusQualitat;
    char **BufferTreball;
    uint32_t *MidaBufferTreball;
};

// Shared answers of the families.
char *ValorSiMD(bool cert, const ARGS_CLAU_MD &a);         // message 506 "yes" or empty
char *ValorSlotMD(const TEXT_4_LLENGUES &t, const ARGS_CLAU_MD &a); // the text of slot IndexLlengua
char *ValorNoAplicableMD(const ARGS_CLAU_MD &a);           // message 1126 "Not applicable"

// "code space/code" of a data-set identifier, every backslash made a slash.
char *DonaIdentificadorConjuntDades(const char *espai, const char *codi);
// The beginning of a period as an ISO date ("YYYYMMDD", or dashed with guions); empty for no date.
char *DonaDataISOPeriodeMD(const PERIODE *p, int guions);

// Responsible parties at the four levels; level 0 metadata, 1 overview, 2 lineage, 3 distribution.
char *ValorClauOrganismesMD(const std::string &clau, const ARGS_CLAU_MD &a, int *sense_escapar);
// Lineage keys of the record ("QUALITY:LINEAGE:...").
char *ValorClauLlinatgeMD(const std::string &clau, const ARGS_CLAU_MD &a);
// Identification keys ("HihaIDENTIFICATION", "IDENTIFICATION:...") and overview and technical keys
// ("OVERVIEW:...", "ATTRIBUTE_DATA:CAMP:..." of a band, platform and instrument, constraints).
char *ValorClauIdentificacioMD(const std::string &clau, const ARGS_CLAU_MD &a, int *sense_escapar);
char *ValorClauVisioGeneralMD(const std::string &clau, const ARGS_CLAU_MD &a, int *sense_escapar);
// 1 when the record has a platform part with a platform or instrument name, or a path or row number.
int HiHaPlataformaOInstrument(const METADADES_CAPA *md);
// The root element of an ISO document: ISO 19115-2's ("MI_Metadata") when HiHaPlataformaOInstrument holds,
// else ISO 19115's ("MD_Metadata"); with its namespace prefix ("gmi:", "gmd:") when amb_prefix is set.
char *DonaElementArrelMD(const METADADES_CAPA *md, int amb_prefix);
// Message 506 "yes" in the language when HiHaPlataformaOInstrument holds, else empty.
char *DonaHiHaAdquisicioISO(const METADADES_CAPA *md, int llengua);
// For a band table, "yes" when the record has the platform part (empty without it); empty without a main
// table; message 1126 "Not applicable" for any other table.
char *DonaHiHaPlataforma(const METADADES_CAPA *md, int llengua);
// The name of a language code in the message language from "language.dbf" ("[code] name" with amb_codi);
// the code itself when the table does not hold it.
char *DonaNomLlengua(const char *codi, int llengua, int amb_codi);
// The files of a layer: the total size in bytes and, when llista is given, a short list of their names in
// that heap text (capacity *capacitat). A dataset counts its data files and their companions, any other
// level its REL file only; 0 on a failure (reported).
uint64_t DonaMidaFitxersCapa(const METADADES_CAPA *md, char **llista, size_t *capacitat, const char *rel,
                             const char *TitolErrors);
uint64_t DonaMidaILlistaFitxersCapa(const METADADES_CAPA *md, char **llista, size_t *capacitat, const char *rel,
                                    const char *TitolErrors);
uint64_t DonaMidaINomFitxer(char **llista, size_t *capacitat, const char *nom);
// Reference-system keys: horizontal and vertical systems, band resolutions and scales, projection
// parameters and the catalogue values of the loaded system.
char *ValorClauSistemaReferenciaMD(const std::string &clau, const ARGS_CLAU_MD &a, int *sense_escapar);
// Readable units: blank empty; "?" or "unknown" message 1630; one of 15 known units its message; any other
// text as it is.
char *DonaDescripcioUnitats(const char *unitats, int llengua);
// Message 1633 "Local" (kind 1), 50305 "Talvera Graphic" (kind 2) or 1632 "Cartographic".
char *DonaTipusSistemaHoritzontal(uint8_t tipus, int llengua);
// The identifier, or (uri 1) its OGC definition URI when it has one.
char *DonaIdentificadorSistema(const char *id, int uri);
// Extent keys ("EXTENT:...").
char *ValorClauExtensioMD(const std::string &clau, const ARGS_CLAU_MD &a, int *sense_escapar);

// Distribution content tests: 1 something to write, 0 nothing (also for an index out of range).
int HiHaProcesComandaDistribuidor(const METADADES_CAPA *md, uint32_t distribuidor, uint32_t proces, int slot);
int HiHaRecursEnLiniaTransferenciaDistribuidor(const METADADES_CAPA *md, uint32_t distribuidor, uint32_t opcio);
int HiHaMitjaTransferenciaDistribuidor(const METADADES_CAPA *md, uint32_t distribuidor, uint32_t opcio, int slot);
int HiHaOpcioTransferenciaDistribuidor(const METADADES_CAPA *md, uint32_t distribuidor, uint32_t opcio, int slot);
int HiHaFormatDistribuidor(const METADADES_CAPA *md, uint32_t distribuidor, uint32_t format, int slot);
int HiHaFormatDistribucio(const METADADES_CAPA *md, uint32_t format, int slot);
int HiHaRecursEnLiniaTransferencia(const METADADES_CAPA *md, uint32_t opcio);
int HiHaMitjaTransferencia(const METADADES_CAPA *md, uint32_t opcio, int slot);
int HiHaOpcioTransferencia(const METADADES_CAPA *md, uint32_t opcio, int slot);

// Lineage getters: yes when a process has quality content in the slot, when process i has tolerances;
// the name and value (15 significant digits) of tolerance j of process i.
char *HiHaProcessosQualitat(const METADADES_CAPA *md, int slot, int llengua);
char *HiHaToleranciaProces(const METADADES_CAPA *md, uint32_t proces, int llengua);
char *DonaNomToleranciaProces(const METADADES_CAPA *md, uint32_t proces, uint32_t toleranca);
char *DonaValorToleranciaProces(const METADADES_CAPA *md, uint32_t proces, uint32_t toleranca);
// The credits sentence of a generated document (message 8083): the user the program runs for, the program
// (null: the running program's path without extension) and the current local date and time.
char *DonaCreditsDocumentMD(const char *programa, int llengua);
// ISO 8601 text of a date and time; empty for none.
char *DonaDataHoraISO8601MD(const DATA_HORA *data);
// The medium's MD_MediumNameCode: code name (llegible 0) or readable message; empty beyond the list.
char *DonaNomMitjaDistribucio(const MITJA_DISTRIBUCIO *mitja, int llegible, int llengua);

// Quality reports. The ISO 19115 data-quality element of an indicator ("DQ_..."; empty for none), and the
// report element made of it: "<", "</", "<gmd:" or "</gmd:", the name and ">" (empty without a name).
char *DonaNomElementQualitatISO(const PARAMETRE_QUALITAT *p, uint32_t indicador);
char *DonaEtiquetaTipusReportISO(const PARAMETRE_QUALITAT *p, uint32_t indicador, int tancament, int prefix);
// "parameter:indicator:measure" of the labels (the indicator left out when blank); empty when the measure's
// name is blank. The first from the label copies, the second from the labels' texts.
char *DonaDescripcioMesuraQualitat(const PARAMETRE_QUALITAT *p, uint32_t indicador, uint32_t mesura);
char *DonaDescripcioMesuraQualitatText(const PARAMETRE_QUALITAT *p, uint32_t indicador, uint32_t mesura);
// A measure's result value (a logical one as "True" or "False" in the program's language), its units (none
// for a logical one) and the readable kind of its values.
char *DonaValorResultatMesura(const PARAMETRE_QUALITAT *p, uint32_t indicador, uint32_t mesura);
char *DonaUnitatsResultatMesura(const PARAMETRE_QUALITAT *p, uint32_t indicador, uint32_t mesura);
char *DonaTipusValorsMesura(const PARAMETRE_QUALITAT *p, uint32_t indicador, uint32_t mesura, int llengua);
// The quality tree of a field of a DBF or ODBC table, or of a band of a band table; null for none.
const PARAMETRES_QUALITAT *DonaQualitatCampMD(const BD_TAULA *taula, uint32_t camp);

// Table, field and band keys that need more than a copy: the character set and relation of a table, the
// description of all bands ("name: description (data type)" joined by "; ", descriptions of the slot), a
// field's type, treatment, flags, units, visibility and special role, and a band's statistics, no-data
// value, indexing, radiometry and illumination. Null for any other key; *sense_escapar set for markup.
char *ValorClauCampMD(const std::string &clau, const BD_TAULA *t, uint32_t camp, int llengua, uint32_t slot,
                      uint8_t TipusSortida, int *sense_escapar);
char *DonaDescripcioBandes(const BD_TAULA *taula, uint32_t slot);
// 1 when every band has the table's illumination angles (invers: when some band has not); 0 for other tables.
int EsIluminacioComunaBandes(const BD_TAULA *taula, int invers);
// The tables joined to a field of a DBF or ODBC table or to a band of a band table.
uint32_t DonaNTaulesAssociadesMD(const BD_TAULA *taula, uint32_t camp);
const BD_TAULA *DonaTaulaAssociadaMD(const BD_TAULA *taula, uint32_t camp, uint32_t i);
