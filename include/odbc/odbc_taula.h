// Descriptions of ODBC tables: a table of a data source's catalogue or the result of a query, its
// columns, and one row of a driver's data-type information. Their release, copy and comparison.
#pragma once

#include <cstdint>

#include "dbf/CapcaDBF.h"
#include "metadata/qualitat.h"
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
};

// Frees what the description owns (not the record itself) and zeroes it; null does nothing.
void AlliberaCampODBC(CAMP_ODBC *camp);
void AlliberaTaulaODBC(TAULA_ODBC *taula);
void AlliberaTipusDadesODBC(TIPUS_DADES_ODBC *tipus, uint32_t n);
// Deep copies into a zeroed destination: 0 done, 1 failure (message 264; what was copied stays owned by
// the destination).
int CopiaCampODBC(CAMP_ODBC *desti, const CAMP_ODBC *origen);
int CopiaTaulaODBC(TAULA_ODBC *desti, const TAULA_ODBC *origen);
// 0 equal, 1 different. Flag 0x08 shows what differs.
int ComparaTaulaODBC(const TAULA_ODBC *a, const TAULA_ODBC *b, int flags);
