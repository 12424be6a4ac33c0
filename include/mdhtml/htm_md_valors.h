// The convention of the value getters of the metadata documents, and the getters that tell what kind of
// layer a record documents. Every getter gives a new heap text owned by the caller or CadenaBuidaMD, the
// shared empty text; AlliberaValorMD releases either.
#pragma once

#include <cstdint>
#include <string>

struct METADADES_CAPA;

// A new copy of the text; CadenaBuidaMD for null or "" (and, after message 264, without memory).
char *CopiaValorMD(const char *text);
char *CopiaValorMD(const std::string &text);
// A copy of a message in the language.
char *CopiaMissatgeMD(uint16_t id, int llengua);
// Frees a getter's result unless it is null or CadenaBuidaMD.
void AlliberaValorMD(char *text);
// The layer's band count: the band table's for a raster, else 1.
uint32_t DonaNombreBandesMD(const METADADES_CAPA *md);
// The value grown by " " and message 1162 "(modal data)" when it is not blank and the layer has more than
// one band; otherwise the value as it is. The result replaces the argument (CadenaBuidaMD when growing fails).
char *CopiaValorAmbNotaModal(char *valor, const METADADES_CAPA *md, int llengua);

char *DonaNombreColumnesCapa(const METADADES_CAPA *md, int amb_nota, int llengua);
char *DonaNombreColumnesMenysU(const METADADES_CAPA *md);
char *DonaNombreFilesCapa(const METADADES_CAPA *md, int amb_nota, int llengua);
char *DonaNombreFilesMenysU(const METADADES_CAPA *md);
char *DonaMidaGML(const METADADES_CAPA *md);
char *DonaNombreColumnesBanda(const METADADES_CAPA *md, uint32_t banda, int llengua);
char *DonaNombreFilesBanda(const METADADES_CAPA *md, uint32_t banda, int llengua);
char *DonaTipusFitxer(int tipus_fitxer, int llengua);
char *DonaModelDeDadesCapa(const METADADES_CAPA *md, int llengua, int general, int dimensio,
                           const char *nom_fitxer_dades);
char *DonaTipusRepresentacioEspacial(const METADADES_CAPA *md, const char *nom_fitxer_dades, int opcio_claus,
                                     int llengua, int llegible);
char *DonaTipusObjecteCapa(const METADADES_CAPA *md, int llengua, int llarg, const char *nom_fitxer_dades);
char *DonaNivellTopologia(const METADADES_CAPA *md, const char *nom_fitxer_dades, int llegible, int llengua);
char *DonaTipusObjecteGeometric(const METADADES_CAPA *md, int llegible, int llengua);
char *DonaNombreObjectesCapa(const METADADES_CAPA *md, const char *nom_fitxer_dades, int llengua);
char *DonaNombreObjectesBanda(const METADADES_CAPA *md, uint32_t banda, int llengua);
// The lowest (minim 1) or highest Z of a 3D vector layer, read from its first data file.
char *DonaZExtremCapa(const METADADES_CAPA *md, const char *nom_fitxer_dades, int minim);
char *DonaResolucioEscanneigX(const METADADES_CAPA *md, int llengua);
char *DonaResolucioEscanneigY(const METADADES_CAPA *md, int llengua);
char *DonaResolucioEscanneigXBanda(const METADADES_CAPA *md, uint32_t banda, int llengua);
char *DonaResolucioEscanneigYBanda(const METADADES_CAPA *md, uint32_t banda, int llengua);
