// Map-series hierarchies: partial multiseries and the Series of a layer-sheet.
#include "metadata/multiseries.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "dbf/CapcaDBF.h"
#include "dbf/lect_dbf.h"
#include "dbf/relcomu.h"
#include "general/camins.h"
#include "general/fitxer.h"
#include "general/memoria.h"
#include "general/missatge.h"
#include "general/textcomu.h"
#include "rel/codisiso.h"
#include "rel/versrel.h"

namespace {

// Association type of an aggregation entry that names a larger work (DS_AssociationTypeCode row).
const uint8_t kAssociacioSerie = 3;

std::string RetallaMS(const char *t) { return RetallaBlancsISaltsFinals(t ? t : ""); }

// Sets aside every item of the runs of one partial multiseries whose levels disagree or are out of range.
void VerificaMultiseriesParcials(TAULA_MULTISERIES_PARCIALS *t, const char *rel)
{
    // A run is a stretch of neighbouring items with the same name, compared byte for byte. With
    // names A, A, B, A the runs are items 0-1, 2 and 3, so the last A is judged on its own. Items
    // without a name are stepped over one at a time.
    for (uint32_t i = 0; i < t->n;) {
        MULTISERIE_PARCIAL *primer = &t->items[i];
        if (!primer->MultiserieParcial[0]) {
            i++;
            continue;
        }
        uint32_t fi = i + 1;
        while (fi < t->n && strcmp(t->items[fi].MultiserieParcial, primer->MultiserieParcial) == 0) fi++;
        bool aparta = false;
        // Each count is measured against the run's first item. One that differs is enough to
        // condemn the run, so the search stops there and a single message is shown.
        for (uint32_t k = i + 1; k < fi; k++)
            if (t->items[k].nNivells != primer->nNivells) {
                MostraMissatgeErrorId(1756, t->items[k].MultiserieParcial, rel);
                aparta = true;
                break;
            }
        // Testing the first item is enough: if the others agree they share its value, and if one
        // differs the run is already set aside. Counts from 1 to 12 pass.
        if (primer->nNivells == 0 || primer->nNivells > MAX_NIVELLS_MULTISERIE_PARCIAL) {
            char text[1024];
            snprintf(text, sizeof text, "The number of levels on a partial multiseries (%s) cannot be 0 nor > %u (%s).",
                     primer->MultiserieParcial, unsigned(MAX_NIVELLS_MULTISERIE_PARCIAL), rel);
            MostraMissatgeError(text);
            aparta = true;
        }
        if (aparta)
            for (uint32_t k = i; k < fi; k++) {
                // The items stay in the table with their identifier and file; only their link to
                // the partial multiseries is erased.
                t->items[k].MultiserieParcial[0] = '\0';
                t->items[k].nNivells = 0;
            }
        i = fi;
    }
}

} // namespace

const char *DonaFitxerTaulaUnidaIdTema(const char *rel, int segueix_rel)
{
    // The text lives in one static buffer that each call overwrites, so a caller that needs it
    // after another call must copy it first.
    static char resultat[MIDA_CAMI_MD];
    resultat[0] = '\0';
    if (!rel) return resultat;
    const char *seccio = "TAULA_PRINCIPAL:ID_TEMA";
    std::string index = relcomu::Valor(rel, seccio, "IndexsJoinTaula");
    // Only the first join of the list is followed: "J1,J2" gives "J1". Without a comma, find gives
    // npos and substr takes the whole text.
    std::string primer = RetallaBlancsISaltsFinals(index.substr(0, index.find(',')));
    if (primer.empty()) return resultat;
    std::string taula = relcomu::ValorRetallat(rel, seccio, ("JoinTaula_" + primer).c_str());
    if (taula.empty()) return resultat;
    std::string nom = relcomu::ValorRetallat(rel, ("TAULA_" + taula).c_str(), "NomFitxer");
    std::string cami;
    if (nom.empty() || !relcomu::ComposaAmbDirectori(rel, nom, &cami)) return resultat;
    if (segueix_rel && _stricmp(relcomu::Extensio(cami.c_str()).c_str(), "rel") == 0) {
        // A table given by its REL: that REL's own main table, or the table named as the REL.
        std::string propi = relcomu::ValorRetallat(cami.c_str(), "TAULA_PRINCIPAL", "NomFitxer");
        std::string dbf;
        if (propi.empty()) dbf = relcomu::SenseExtensio(cami.c_str()) + ".dbf";
        else if (!relcomu::ComposaAmbDirectori(cami.c_str(), propi, &dbf)) return resultat;
        cami = dbf;
    }
    CopiaTextABuffer(resultat, sizeof resultat, cami);
    return resultat;
}

TAULA_MULTISERIES_PARCIALS *LlegeixTaulaMultiseriesParcials(const char *rel)
{
    if (!rel || AccesFitxer(rel, 4) != 0 || !EsRELDeMultiserie(rel)) return nullptr;
    int scope, nom;
    if (DonaNivellJerarquic(rel, &scope, &nom) != 0 || scope != MD_SCOPE_SERIES || nom != NIVELL_MULTISERIE)
        return nullptr;
    std::string taula = DonaFitxerTaulaUnidaIdTema(rel, 1);
    if (EsTextBlanc(taula) || AccesFitxer(taula.c_str(), 4) != 0) return nullptr;

    // As the deleter of the unique_ptr, this closes and then releases the table on every exit
    // below, including the early returns for a missing field or failed memory.
    struct AlliberaBD {
        void operator()(BDXP *b) const
        {
            TancaFitxerBDXP(b, -1);
            AlliberaBDXP(b);
        }
    };
    std::unique_ptr<BDXP, AlliberaBD> bd(LlegeixBDXPAmbREL(taula.c_str()));
    if (!bd) return nullptr;

    // Required and optional fields, in the order of the row read below.
    const char *const kNoms[] = {"ID_TEMA", "ID_DATA", "FITXER", "MS_PARCIAL", "NIV_MS_PAR"};
    int32_t index[5];
    uint32_t camps[5], offset[5] = {};
    int32_t n_camps = 0;
    uint32_t posicio = 0;
    // Only the fields found are requested, so offsets are built from those alone. Each takes its
    // width plus one byte, which lets it be read as a text of its own: widths 10, 8 and 50 give
    // offsets 0, 11 and 20. A missing optional field keeps a negative index and offset 0, which is
    // where ID_TEMA stands, so later code must test the index and not the offset.
    for (int k = 0; k < 5; k++) {
        index[k] = CercaIndexCamp(bd.get(), -1, kNoms[k]);
        if (index[k] < 0) {
            if (k < 3) {
                MostraMissatgeErrorId(128, taula.c_str());
                return nullptr;
            }
            continue;
        }
        camps[n_camps++] = uint32_t(index[k]);
        offset[k] = posicio;
        posicio += DonaAmpladaCampBDXP(bd.get(), -1, uint32_t(index[k])) + 1;
    }
    char **files = nullptr;
    if (!LlegeixValorsCampsBDXP_Opcions(bd.get(), n_camps, camps, &files, 1, 0, 0, nullptr)) return nullptr;
    // Declared only after the read succeeded, so the matrix of values is released on each later
    // return.
    struct AlliberaFiles {
        char **f;
        ~AlliberaFiles()
        {
            if (f) AlliberaMatriu2DGlobal(f);
        }
    } allibera_files{files};

    // Zeroed memory is what gives items their defaults: an empty partial multiseries and 0 levels
    // when the optional fields are missing. A table without records is still a valid result, with
    // n 0 and null items.
    auto *t = (TAULA_MULTISERIES_PARCIALS *)calloc(1, sizeof(TAULA_MULTISERIES_PARCIALS));
    uint32_t n = bd->nRegistres;
    if (t && n) t->items = (MULTISERIE_PARCIAL *)calloc(n, sizeof(MULTISERIE_PARCIAL));
    if (!t || (n && !t->items)) {
        free(t);
        MostraMissatgeErrorId(264);
        return nullptr;
    }
    CopiaTextABuffer(t->FitxerTaula, sizeof t->FitxerTaula, taula);
    t->n = n;
    std::string carpeta = relcomu::Directori(rel);
    for (uint32_t k = 0; k < n; k++) {
        // Rows are taken backwards: with 3 records, item 0 comes from row 2 and item 2 from row 0.
        const char *fila = files[n - 1 - k];
        MULTISERIE_PARCIAL &item = t->items[k];
        CopiaTextABuffer(item.identificador, sizeof item.identificador,
                RetallaMS(fila + offset[0]) + "_" + RetallaMS(fila + offset[1]));
        char fitxer[MAX_PATH];
        CopiaTextABuffer(fitxer, sizeof fitxer, RetallaMS(fila + offset[2]));
        const char *absolut = ComposaCamiFitxer(carpeta.c_str(), fitxer, true);
        // When no absolute path can be composed, the name is kept as the table has it.
        CopiaTextABuffer(item.Fitxer, sizeof item.Fitxer, absolut ? absolut : fitxer);
        if (index[3] >= 0) CopiaTextABuffer(item.MultiserieParcial, sizeof item.MultiserieParcial, RetallaMS(fila + offset[3]));
        unsigned short nivells;
        // A blank or non-numeric cell converts nothing and leaves the 0 from calloc, which the
        // check below rejects if the item has a partial multiseries.
        if (index[4] >= 0 && sscanf(fila + offset[4], "%hu", &nivells) == 1) item.nNivells = nivells;
    }
    // This has to wait until all items are loaded, because it compares neighbours in their final
    // order.
    VerificaMultiseriesParcials(t, rel);
    return t;
}

void AlliberaTaulaMultiseriesParcials(TAULA_MULTISERIES_PARCIALS *t)
{
    if (!t) return;
    if (t->n && t->items) free(t->items);
    free(t);
}

int DonaIndexSerieAgregada(const METADADES_CAPA *md)
{
    if (!md || md->hierarchyLevel != MD_SCOPE_DATASET || md->hierarchyLevelName != NIVELL_CAPA_FULL) return -1;
    const IDENTIFICACIO_MD &id = md->identificacio;
    // An entry must both have the Series association and be flagged as a Series or sheet relation;
    // the association type alone is not enough.
    for (uint32_t i = 0; id.AggregationInfo && i < id.nAggregationInfo; i++)
        if (id.AggregationInfo[i].associationType == kAssociacioSerie && id.AggregationInfo[i].EsRelDeSerieOTall)
            return int(i);
    return -1;
}
