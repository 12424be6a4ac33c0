// What the Landsat readers share: the header's lines and entries, the walks through its groups, notes in
// the technical comments and the instrument and platform names the readers write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>

#include "tiff/landsat.h"

struct METADADES_CAPA;
struct INFO_PLATAFORMA_INSTRUMENT;
struct DESCRIPCIO_BANDA;
struct RADIOMETRIA_BANDA;
struct DATA_HORA;

// A header's whole text as CarregaFitxerTextMTL loads it (null when it could not), freed with its holder.
struct TextCarregatMTL {
    char *text;
    explicit TextCarregatMTL(const char *cami) : text(CarregaFitxerTextMTL(cami)) {}
    ~TextCarregatMTL() { free(text); }
    TextCarregatMTL(const TextCarregatMTL &) = delete;
    TextCarregatMTL &operator=(const TextCarregatMTL &) = delete;
};

// Whether the text ends with the given ending (case counts).
bool AcabaEnLandsat(const char *text, const std::string &final);
// A message's English text ("" when the tables lack it).
std::string TextEnAnglesLandsat(unsigned id);
// A time of day of a header, in UTC to the second (the hundredths unknown).
void PosaHoraUTCLandsat(DATA_HORA *d, uint8_t hora, uint8_t minut, uint8_t segon);
// What a header reader fills for one band: the band at index, the record's platform entry (made when missing)
// and a new radiometry record put in place of the band's own. False when any is missing.
bool PreparaBandaLandsat(METADADES_CAPA *md, uint32_t index, DESCRIPCIO_BANDA **b, INFO_PLATAFORMA_INSTRUMENT **p,
                         RADIOMETRIA_BANDA **r);

// How a walk finds the sub-group and where it ends.
enum RECORREGUT_MTL {
    RECORREGUT_TANCAT,         // exact names; the sub-group's END_GROUP ends it
    RECORREGUT_TANCAT_REPETIT, // exact names; a later block of the same name is walked too
    RECORREGUT_OBERT,          // exact names; goes on past the sub-group's end through later groups
    RECORREGUT_OBERT_CONTE     // as the open walk, a sub-group whose name contains the one asked for
};

// The next LF-ended line from *pos (at most MIDA_LINIA_MTL - 1 bytes kept); false at the end.
bool SeguentLiniaMTL(const char *text, size_t *pos, std::string *linia);
// KEY = VALUE, both stripped, the value cut at CR or LF and without enclosing quotes; false without "=".
bool ParteixEntradaMTL(const std::string &linia, std::string *clau, std::string *valor);
// A value without any double quote, stripped again.
std::string NetejaValorMTL(const std::string &valor);
// Visits each entry of the sub-group of the group as the walk says, while the visitor returns true.
void RecorreMTL(const char *text, const char *grup, const char *subgrup, RECORREGUT_MTL recorregut,
                const std::function<bool(const std::string &, const std::string &)> &visita);
// A line of the technical comments.
void AfegeixNotaMTL(METADADES_CAPA *md, const std::string &nota);

// Mission, platform and serial of a Landsat (or unknown) platform for a spacecraft number.
void PosaPlataformaLandsat(INFO_PLATAFORMA_INSTRUMENT *p, int32_t plataforma, int nau);
// Instrument names of an entry of the instrument list (nothing for 0).
void PosaInstrumentLandsat(INFO_PLATAFORMA_INSTRUMENT *p, int32_t sensor);
// The short name of a band: its number, a dash and the label message (formats such as "3-%s1").
std::string NomCurtBandaLandsat(const char *format, unsigned etiqueta, bool angles);
// The first band's scene part: maintenance (18 days for the MSS of Landsat 1 to 3, else 16), coverage
// type, the party "NASA-USGS" and the title (two blanks before each bracket when asked). False when memory
// ran out.
bool MantenimentITitolLandsat(METADADES_CAPA *md, bool mss_antic, int nau, bool dos_blancs);
