// The keys of a plain REL that the metadata reader and writer handle themselves: identification, the
// technical aspects, the extent and the content dates. Result bits are those of the reader (MD_*) and of
// the writer (ESCRIU_MD_*).
#pragma once

#include <string>
#include <vector>

#include "metadata/metadades.h"

// Kind letter of the REL and its route facts, as the reader has told them.
struct CLASSE_REL_MD {
    char lletra;       // 'T', 'A', 'N', 'P', 'I' or 0
    char sufix;        // the first letter of the REL's own suffix ('V', 'J', ... ), 0 for none
    bool propi;        // an alternative REL (the layer's own REL is named by "FitxerRELPropi")
    bool taula;        // the REL of a plain table
};

// The band files of a raster: those of its band table, else those its REL (when given) names or implies.
std::vector<std::string> FitxersBandesMD(const char *rel, const METADADES_CAPA *md);

// Reading. The route facts of a REL whose record has its level and own-REL name; a Series takes its kind
// letter from "OVERVIEW" "objects" (message 398 for a wrong one) and puts it in the record.
CLASSE_REL_MD ClasseRelMD(const char *rel, METADADES_CAPA *md, char lletra);
int LlegeixAspectesTecnicsRelMD(const char *rel, METADADES_CAPA *md, const CLASSE_REL_MD &c, int flags);
int LlegeixExtentRelMD(const char *rel, METADADES_CAPA *md, const CLASSE_REL_MD &c, int flags);
// An extent limit that is +-2.9e301 (within the double tolerance) or infinite.
bool LimitEnvNoDefinitMD(double v);
// The extent in the header of the vector file that a layer's REL names (its name without the kind letter
// and ".rel", with the kind's extension); limits that are not finite or beyond 2.9e301 become undefined.
// false when the file does not open or is too short.
bool LlegeixEnvCapcaleraVectorMD(const char *rel, ENVOLUPANT &e);
// One axis: a maximum not above (strictly: below) its defined minimum is reported with the message given
// and the REL; false then.
bool ComprovaEixEnvMD(const char *rel, double *minim, double *maxim, bool estricte, unsigned id_missatge);
int LlegeixIdentificacioRelMD(const char *rel, METADADES_CAPA *md, int flags);
// The main table (a raster's band table); 0x0C when it does not open.
int LlegeixTaulaPrincipalRelMD(const char *rel, METADADES_CAPA *md, const CLASSE_REL_MD &c, int flags);

// Writing; a failed key write gives 0x100 (message 40 shown), a warned one 0x10.
int EscriuIdentificacioRelMD(const char *rel, METADADES_CAPA *md, int flags);
int EscriuAspectesTecnicsRelMD(const char *rel, const METADADES_CAPA *md, int flags);
int EscriuExtentRelMD(const char *rel, const METADADES_CAPA *md);
// The main table's sections; a failure gives 0x108.
int EscriuTaulaPrincipalRelMD(const char *rel, METADADES_CAPA *md, int flags);
