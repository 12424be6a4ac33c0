// The symbolisation of an OGC styled-layer descriptor (SLD) for a layer imported from a shapefile: the
// SLD's named layer that names the shapefile is translated into the keys of section "COLOR_TEXT" of the
// layer's REL and into category tables beside the layer. Keys reach the REL only when the whole SLD was
// applied; category tables of an SLD that fails are removed.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct PETICIO_IMPORTACIO_SHP;

// 0 read (also when no named layer matches); 1 failure after a message.
int ImportaEstilSLD(const PETICIO_IMPORTACIO_SHP *peticio);

// What a writer gives: the keys of "COLOR_TEXT" in order (an empty value deletes the key) and the category
// tables it made.
struct SIMBOLITZACIO_SLD {
    std::vector<std::pair<std::string, std::string>> claus;
    std::vector<std::string> taules;
};

struct SLD_REGLES; // the rules of one named layer (libxml2 nodes)
// 0 done, 1 failure after a message.
int ImportaSimbolitzacioLiniesSLD(const SLD_REGLES *regles, const char *prefix, const char *base,
                                  SIMBOLITZACIO_SLD *sortida);
int ImportaSimbolitzacioPoligonsSLD(const SLD_REGLES *regles, const char *prefix, const char *base,
                                    SIMBOLITZACIO_SLD *sortida);
// Point symbols: the radius of simple marks and symbols from external graphics, whose files are taken
// only inside the SLD's folder.
int ImportaSimbolitzacioPuntsSLD(const SLD_REGLES *regles, const char *prefix, const char *sld, const char *rel,
                                 const char *base, SIMBOLITZACIO_SLD *sortida);
