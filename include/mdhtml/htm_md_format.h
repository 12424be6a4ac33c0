// Number and text formatting of the metadata documents: numbers with the rule of their missing value, ISO
// dates, the version of the metadata standard, an address as one sentence, the names of party roles and
// on-line functions, and the geographic text of a point. Copia* and the other new texts are released with
// AlliberaValorMD and may be CadenaBuidaMD; Dona* of numbers give a buffer of this thread, valid until the
// next call of the same operation.
#pragma once

#include <cstdint>

struct DATA_HORA;
struct DADES_ORGANISME;
struct RECURS_EN_LINIA;
struct METADADES_CAPA;
struct PUNT_3D;

// 1 when the magnitude is at most 25 double epsilons.
int EsRealZeroMD(double valor);

char *DonaTextOctet(uint8_t valor);
char *DonaTextOctet2(uint8_t valor);
char *CopiaTextOctet(uint8_t valor);
char *CopiaTextOctet2(uint8_t valor);
char *CopiaTextEnterCurtSiDefinit(uint16_t valor);
char *CopiaTextEnterCurtNoNul(uint16_t valor);
char *CopiaTextEnterLlargSiDefinit(uint32_t valor);
char *CopiaTextEnterLlargNoNul(uint32_t valor);
char *CopiaTextEnterNoNul(uint32_t valor);
char *CopiaTextEnter(uint32_t valor);
char *CopiaTextEnterAmbSigne(int32_t valor);
char *DonaTextRealSiDefinit(double valor, int xifres);
char *DonaTextReal15(double valor);
char *CopiaTextRealSiDefinit(double valor, int xifres);
char *CopiaTextReal15(double valor);
char *CopiaTextReal2Decimals(double valor);
char *DonaTextRealNoNul(double valor);
char *CopiaTextRealNoNul(double valor);
char *CopiaTextReal(double valor);
char *CopiaTextRealPositiuFloat(double valor);

// "YYYYMMDD", or "YYYY-MM-DD" with guions; an unknown month or day is "01".
char *DonaDataISO(const DATA_HORA *data, int guions);
// "5.0 (ISO 19115 FDIS)" and the like; the key resolver asks with kind 4.
char *DonaVersioEstandardMD(const char *fitxer_rel, int tipus);
char *DonaAdrecaCompleta(const DADES_ORGANISME *o, uint32_t index_adreca);
// Message 506 "yes" when the block holds contact data of the kind in the slot.
char *DonaSiHiHaDadesContacte(const DADES_ORGANISME *o, int tipus, int llengua, int slot);
char *DonaNomRolOrganisme(const DADES_ORGANISME *o, int llengua);
char *DonaNomISORolOrganisme(const DADES_ORGANISME *o);
char *DonaNomFuncioRecursEnLinia(const RECURS_EN_LINIA *r, int llengua);
char *DonaNomISOFuncioRecursEnLinia(const RECURS_EN_LINIA *r);
// The point (or the extent's centre) in degrees, minutes and seconds; message 1126 "Not applicable" when
// the record's system has no geographic form.
char *DonaTextPuntGeograficMD(const METADADES_CAPA *md, const PUNT_3D *punt, int amb_sistema, int llengua);
char *DonaTextCentreGeograficMD(const METADADES_CAPA *md, int amb_sistema, int llengua);
