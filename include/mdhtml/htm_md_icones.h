// The pictures and keyword lists of a metadata document's identification section: section icons, topic
// categories and INSPIRE themes embedded as base64 PNG data, keyword types, and the thesaurus of a keyword
// (title, date, organisation); and the situation map fetched from a web map service.
#pragma once

#include <cstdint>
#include <string>

struct METADADES_CAPA;
struct ARGS_CLAU_MD;

// The template folder whose pictures the documents embed (PlantillaDir); empty: names are taken as they
// are, relative to the current folder.
extern char DirectoriPlantillaMD[260];

char *DonaIconaSeccioMD(int index);
char *DonaLlistaCategoriesAmbIcones(const METADADES_CAPA *md, int llengua, int tots);
// Appends an item "<dd><img ...> name</dd>" to *llista; 0 done, 1 failure.
int AfegeixCategoriaAmbIcona(std::string *llista, int categoria, int llengua);
char *DonaNomCategoriaISO(const METADADES_CAPA *md, uint32_t categoria);
char *DonaIconaTemaINSPIRE(const METADADES_CAPA *md, uint32_t paraula);
char *DonaLlistaParaulesClauNoINSPIRE(const METADADES_CAPA *md, uint32_t slot);
char *DonaLlistaTemesINSPIRE(const METADADES_CAPA *md, uint32_t slot, int amb_icones);
char *DonaTipusParaulaClau(const METADADES_CAPA *md, uint32_t paraula);
char *DonaTipusParaulaClauISO(const METADADES_CAPA *md, uint32_t paraula);
char *DonaTitolTesaure(const METADADES_CAPA *md, uint32_t paraula, int llengua, uint32_t slot);
char *DonaTextDataTesaure(const METADADES_CAPA *md, uint32_t paraula, int llengua);
char *DonaDataTesaureISO(const METADADES_CAPA *md, uint32_t paraula, int llengua, int guions);
char *DonaOrganismeTesaure(const METADADES_CAPA *md, uint32_t paraula, int llengua, uint32_t slot);
char *DonaRolOrganismeTesaure(const METADADES_CAPA *md, uint32_t paraula, int llengua, int llegible);
char *DonaEnllacOrganismeTesaure(const METADADES_CAPA *md, uint32_t paraula, int llengua, uint32_t slot);
char *DonaFuncioEnllacTesaure(const METADADES_CAPA *md, uint32_t paraula, int llengua, int llegible);

// The situation map: candidate GetMap requests (complete but for BBOX, WIDTH and HEIGHT), tried in order,
// and the longer side of the picture in pixels. Nothing in the library fills them: a host does.
struct SERVEIS_MAPA_SITUACIO {
    uint32_t n;
    char **peticions;
};
extern SERVEIS_MAPA_SITUACIO ServeisMapaSituacioMD;
extern int32_t AmpladaMapaSituacioMD;
// The HTML fragment of the map with the layer's rectangle (banda -1: the layer's extent), or empty.
char *DonaMapaSituacio(const METADADES_CAPA *md, int32_t banda);

// The keys of these getters; null when the key is not one of them. Their values are markup.
char *ValorClauIconesMD(const std::string &clau, const ARGS_CLAU_MD &a, int *sense_escapar);
