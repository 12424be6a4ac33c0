// What the Oracle Spatial module's files share among themselves.
#pragma once

#include <cstdint>
#include <string>

#include "sdo/sdotop.h"
#include "general/memoria.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/temporal.h"
#include "vector/LibTop.h"
#include <cstdio>
#include <vector>

extern const char kModulSDO[];
// The code page of an imported layer's attribute table (DBF language driver 88).
const unsigned kJocTaulaSDO = 1252;
// Characters of the texts written since the import began that the table's code page has no byte for (each
// written as "?"): the import names their count.
extern unsigned long g_caracters_perduts_sdo;
// Names the count, when there is one, and starts it again.
void InformaCaractersPerdutsSDO(const CAPA_SDO *capa);
// Whether the layer's driver gives text as wide characters: the connection then fetches text so, in the
// tables' code page; a driver that refuses them keeps giving its narrow text.
void ProvaTextAmpleSDO(CAPA_SDO *capa);

// The dictionary's form of the REL's table and owner (Oracle's folding of undelimited names).
std::string NomDiccionariSDO(const char *nom);
std::string PropietariDiccionariSDO(const char *nom);

// The text of column col of row fila of query k (null when there is none).
const char *ValorFilaSDO(const BDODBC *bd, uint32_t k, uint32_t fila, int32_t col);
// A text without its leading and trailing blanks; "" for none.
std::string RetallaSDO(const char *text);
// The first connection of the context's ODBC record, whose queries and names every text is made for (none
// before the context is connected).
const CONNEXIO_ODBC *Connexio0SDO(const CAPA_SDO *capa);
// Runs a text on the context's connection as its only query, fetching the first row (every row with
// totes). 0 done (*fila tells whether a row came, *valor holds its first column, trimmed); 1 failed.
int ConsultaSDO(CAPA_SDO *capa, const std::string &sql, bool totes, bool *fila, std::string *valor);
// The text in a new block of global memory. 0 done; 1 out of memory (message 264).
int TextGlobalSDO(const std::string &text, char **out);
// A number text as the connection writes it, made plain ("." for decimals, no thousands separator).
std::string NormalitzaNombreSDO(const CAPA_SDO *capa, const char *text);
// All four bounds defined: neither the undefined value nor its negative nor an infinity.
bool EsEnvolupantDefinitSDO(const ENVOLUPANT *env);
// EscriuMetadadesCapaSDO with the REL written for the data file escrit (a working file of the layer), the
// lineage naming NomFitxerSortida.
int EscriuMetadadesCapaSDOA(CAPA_SDO *capa, BDXP **sortida, int tipus, const char *fitxer_arcs, const char *escrit);

// A zero-filled block of global memory of n bytes (message 264 and null when none).
char *BlocGlobalSDO(size_t n);
// The progress text of an import, when the context has a progress dialog.
void ProgresSDO(const CAPA_SDO *capa, const std::string &text);
std::string SenseExtensioSDO(const std::string &cami);
std::string NomSenseCarpetaSDO(const std::string &cami);
class EscripturaConjunta;
// The set written in the working folder treball put in place of the layer final's, as one (message 51 when it
// cannot be), and the old set's display file gone. false on failure.
bool ColocaCapaImportadaSDO(EscripturaConjunta *conjunta, const std::string &treball, const std::string &final);
// A copy of the layer's attribute description, with a last field "ROWID" for a layer without primary key.
BDXP *DescripcioAtributsSDO(CAPA_SDO *capa);
// A column name as a DBF field takes it (trimmed, cut, with the characters a field name cannot hold
// replaced).
std::string NomCampValidSDO(const char *nom);
// The table of an imported point layer: ID_GRAFIC, then a copy of each attribute field named by nom (its own
// name when nom is null). Null when memory runs out.
BDXP *TaulaSortidaPuntsImportatSDO(const BDXP *atributs, std::string (*nom)(const char *));
// The fields of an attribute description named by the source's own column names, where the DBF name is a
// cleaned one (a blank in the name): the queries ask for the columns as the source names them.
void NomsColumnesOrigenSDO(CAPA_SDO *capa, BDXP *atributs);
// While it lives, the server's errors name the layer being read (the name set before comes back after).
struct CapaEnDiagnosticsSDO {
    std::string abans;
    explicit CapaEnDiagnosticsSDO(const CAPA_SDO *capa);
    ~CapaEnDiagnosticsSDO();
    CapaEnDiagnosticsSDO(const CapaEnDiagnosticsSDO &) = delete;
    CapaEnDiagnosticsSDO &operator=(const CapaEnDiagnosticsSDO &) = delete;
};
// The per-key condition of a geometry: the import's condition (or none) and the key column equal to the key,
// the key a quoted literal.
std::string CondicioClauSDO(const CAPA_SDO *capa, const char *condicio, const char *clau);
// The condition (" WHERE ..." or none) with one more part that restricts all of it.
std::string CondicioIAmbSDO(const char *condicio, const std::string &mes);
// The condition restricted to the rows whose points are kept in the ordinates (no SDO_POINT).
std::string CondicioPuntsOrdenadesSDO(const CAPA_SDO *capa, const char *condicio);
// The keys of one block of a large layer: from des_de (or the first) up to fins (or the last), fins left out.
std::string LimitsBlocClausSDO(const CAPA_SDO *capa, const char *des_de, const char *fins);

struct BlocsGlobalsSDO {
    char *registre = nullptr, *registre_sortida = nullptr, *valor = nullptr;
    PUNT_2D *vertexs = nullptr;
    double *z = nullptr;
    ~BlocsGlobalsSDO()
    {
        AlliberaMemoriaGlobal(registre);
        AlliberaMemoriaGlobal(registre_sortida);
        AlliberaMemoriaGlobal(valor);
        AlliberaMemoriaGlobal(vertexs);
        AlliberaMemoriaGlobal(z);
    }
};

// The Z values of the points, in a temporary file until the Z section is written.
struct ZPuntsSDO {
    char *nom = nullptr;
    FILE *f = nullptr;
    uint32_t offset = 0;
    std::vector<REGISTRE_Z> registres;
    ~ZPuntsSDO()
    {
        if (f) fclose(f);
        if (nom) {
            EsborraFitxer(nom);
            free(nom);
        }
    }
    bool Crea(const char *prefix = "ZZZ")
    {
        nom = DonaNomFitxerTemporal(prefix, ".TMP");
        if (!nom) return false;
        f = ObreFitxer(nom, "w+b");
        if (!f) MostraMissatgeErrorId(51, nom);
        return f != nullptr;
    }
    bool Afegeix(double z)
    {
        if (fwrite(&z, sizeof z, 1, f) != 1) {
            MostraMissatgeErrorId(40, nom);
            return false;
        }
        registres.push_back({z, z, 1, offset});
        offset += 8;
        return true;
    }
};

// Completes the point file pnt of an import (closed and null after): its header of n points within env, its
// Z section for a 3-D layer from z, and its close. false after the message naming final (message 40) or the
// Z writer's own.
bool TancaFitxerPuntsImportatSDO(FILE **pnt, ZPuntsSDO &z, bool tres_d, const ENVOLUPANT &env, uint32_t n,
                                 const std::string &nom_pnt, const std::string &final);

