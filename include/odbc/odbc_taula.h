// Descriptions of ODBC tables: a table of a data source's catalogue or the result of a query, its
// columns, and one row of a driver's data-type information. Their release, copy and comparison.
#pragma once

#include <cstdint>

#include "dbf/CapcaDBF.h"
#include "dbf/qualitat_parametres.h"
#include "dbf/text4ll.h"
#include "geometry/estadist.h"

struct BD_TAULA;

struct CAMP_ODBC {
    char *NomCamp;
    TEXT_4_LLENGUES descripcio;
    char *DefinicioURL;
    uint8_t visible;
    uint8_t simbolitzable;
    int32_t CampDescHipervincle;
    uint32_t hipervincle;
    uint32_t ContingutIncrustat;
    uint32_t expressio;
    uint8_t NivellJerarquic;
    int16_t TipusDadesSQL;
    char *TipusOriginal;     // 80-byte buffer
    uint32_t precisio;
    uint32_t longitud;
    int16_t escala;
    int16_t EscalaOriginal;
    uint32_t radix;
    int16_t nullable;
    uint32_t Display_Size;
    uint32_t AmpladaReal;
    uint8_t AmpleDesitjat;
    uint8_t AmpleDesitjatOriginal;
    uint32_t BytesAcumulats;
    uint32_t BytesAcumulatsDisplay_Size;
    uint32_t BytesAcumulatsAmbBarra0;
    uint32_t BytesAcumulatsDisplay_SizeAmbBarra0iNomesVisibles;
    uint32_t DesplacamentAmple; // where a row holds the column's wide text; 0 when fetched as narrow text
    TEXT_4_LLENGUES separador;
    char *ValorDefecte;      // 80-byte buffer
    uint32_t NTaulesAssociades;
    BD_TAULA *TaulesAssociades; // owned only while visible is 3
    uint8_t TractamentVariable;
    char unitats[MIDA_UNITATS_CAMP];
    uint8_t MostrarUnitats;
    PARAMETRES_QUALITAT qualitat;
    uint8_t TipusCampGeoTopo;
    RESUM_ESTADISTIC estadistics;
};

struct TAULA_ODBC {
    char *directori;
    char *propietari;
    char *taula;
    char *TipusTaula;
    char *comentari;
    uint32_t NRegistres;
    uint32_t BytesPerRegistre;
    int32_t ncamps;
    CAMP_ODBC *camp;
    int32_t CampRelacional;
    int32_t IdGrafic;
    int32_t IdEntitat;
    // 0: text columns are fetched as the driver's narrow text. Else they are fetched as wide text and the
    // rows hold them in this code page as well, "?" for a character it lacks.
    uint32_t JocTextAmple;
};

struct TIPUS_DADES_ODBC {
    char *NomTipus;
    int16_t TipusDades;
    int32_t MidaColumna;
    char *PrefixLiteral;
    char *SufixLiteral;
    char *ParametresCreacio;
    int16_t nullable;
    int16_t SensibleMajuscules;
    int16_t cercable;
    int16_t AtributSenseSigne;
    int16_t PrecisioIEscalaFixes;
    int16_t ValorUnicAutomatic;
    char *NomTipusLocal;
    int16_t EscalaMinima;
    int16_t EscalaMaxima;
    int32_t radix;
};

// Frees what the description owns (not the record itself) and zeroes it; null does nothing.
void AlliberaCampODBC(CAMP_ODBC *camp);
void AlliberaTaulaODBC(TAULA_ODBC *taula);
void AlliberaTipusDadesODBC(TIPUS_DADES_ODBC *tipus, uint32_t n);
// Deep copies into a zeroed destination: 0 done, 1 failure (message 264; what was copied stays owned by
// the destination).
int CopiaCampODBC(CAMP_ODBC *desti, const CAMP_ODBC *origen);
int CopiaTaulaODBC(TAULA_ODBC *desti, const TAULA_ODBC *origen);
// 0 equal, 1 different. Flag 0x08 shows what differs; 0x01 and 0x02 leave out presentation members.
int ComparaTaulaODBC(const TAULA_ODBC *a, const TAULA_ODBC *b, int flags);
int ComparaCampODBC(const CAMP_ODBC *a, const CAMP_ODBC *b, int flags);

// SQL data types as DBF field types: 'C', 'N', 'L', 'D', or '-' for a column that takes no part in a row.
char TipusDBFDeTipusSQL(const CAMP_ODBC *camp);
char DonaTipusDBFCampODBC(const TAULA_ODBC *t, int32_t i);
int EsTipusDBFCampODBC(const TAULA_ODBC *t, int32_t i);

// Widths: the real width once measured, else the display size; a row's is their sum, 32 bits at most.
uint32_t DonaAmpladaCampODBC(const CAMP_ODBC *camp);
uint32_t DonaAmpladaCampTaulaODBC(const TAULA_ODBC *t, int32_t i);
uint32_t DonaAmpladaRegistreODBC(const TAULA_ODBC *t);

// Field accessors; texts in module buffers valid until the next call of the same accessor.
const char *DonaNomCampODBC(const TAULA_ODBC *t, int32_t i);
const char *DonaDescripcioCampODBC(const TAULA_ODBC *t, int32_t i, int llengua);
const char *DonaDescripcioONomCampODBC(const TAULA_ODBC *t, int32_t i, int llengua);
const char *DonaDefinicioURLCampODBC(const TAULA_ODBC *t, int32_t i);
const char *DonaTipusOriginalCampODBC(const TAULA_ODBC *t, int32_t i);
uint32_t EsHipervincleCampODBC(const TAULA_ODBC *t, int32_t i);
uint32_t EsContingutIncrustatCampODBC(const TAULA_ODBC *t, int32_t i);
uint32_t EsExpressioCampODBC(const TAULA_ODBC *t, int32_t i);
int32_t CercaIndexCampODBC(const TAULA_ODBC *t, const char *nom);
int ExisteixCampODBC(const TAULA_ODBC *t, const char *nom);

// Lays out a fetched row: the text of each taking-part field at its offset, then one length indicator per
// such field (an SQLLEN, as wide as the driver writes it). 0 done; 1 when no field takes part (message 9110) or a row would not fit in 32 bits.
int CalculaDesplacamentsFilaODBC(TAULA_ODBC *t, uint32_t *bytes_text, uint32_t *bytes_indicadors);

// Rewrites a date text of at least 10 characters in place: mode 1 day-month-year to year-month-day, any
// other mode year-month-day (a timestamp's time dropped) to day-month-year.
void FormataDataODBC_a_Normal(CAMP_ODBC *camp, char *text, int mode);
