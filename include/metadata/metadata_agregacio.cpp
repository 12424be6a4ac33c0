// The aggregation sections of a REL and the Cut of a Sheet: its polygons in the Cut's polygon file, found
// through the entity identifier of the Cut's main table.
#include "metadata/metadata_agregacio.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "dbf/CapcaDBF.h"
#include "dbf/lect_dbf.h"
#include "rel/odbc_dbf.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/datfitx.h"
#include "general/fitxer.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "geometry/env.h"
#include "rel/codisiso.h"
#include "metadata/convrel.h"
#include "metadata/poligons_tall.h"
#include "metadata/md_niv2.h"
#include "refsys/f_snyder.h"
#include "metadata/srhciclat.h"
#include "rel/L_REL_qx.h"
#include "rel/nomrel.h"
#include "metadata/taula_capa.h"

namespace {

// Reads and writes the numbered aggregation sections of a REL and, for a Sheet, looks up its Cut.
// The reader turns each section into an entry with the identifiers of the aggregated dataset and
// marks the ones the record belongs to; the writer numbers the entries again from 1. From the
// marked Cut entry, DonaInfoTallAgregat finds the polygon file and asks for the envelope or the
// names of one entity code. Both answers come from matching that code in the Cut's main table, and
// are returned in static storage that the next call overwrites. Two further functions copy the
// graphic overviews and keywords between identification records.
const char *const kPrefixAgregacio = "IDENTIFICATION:AGGREGATION_INFO";
// Sections past this number are not read: the numbers come from the file.
#define MAX_SECCIONS_AGREGACIO 100000
// These values are positions in the code lists, as held in the entries. The REL holds the ISO
// codes, and the conversion takes place when reading and writing.
#define ASSOCIACIO_FULL_AG 2
#define ASSOCIACIO_TALL_AG 3
#define INICIATIVA_COLLECTION_AG 2
#define FLAG_ENV_DE_TALL 4
// Limit from which a bound counts as undefined. It is also the starting value of an envelope to
// which nothing has been joined.
#define NO_DEFINIT_AG 2.9e301

std::string SeccioAgregacio(uint32_t n) { return kPrefixAgregacio + std::to_string(n); }

// Which belongs-to key a record of that level reads for an entry of that association type; null for none.
const char *ClauPertinenca(int nivell, int nom_nivell, int tipus)
{
    // A dataset uses the same key for its Sheet and its Cut, and the association type tells them
    // apart. A series uses a key only if it is a Sheet, and only for its Cut. EscriuInfoAgregacio
    // repeats these conditions, so the two must change together.
    if (nivell == MD_SCOPE_DATASET && (tipus == ASSOCIACIO_FULL_AG || tipus == ASSOCIACIO_TALL_AG)) return "EsRelDeSerie";
    if (nivell == MD_SCOPE_SERIES && nom_nivell == NIVELL_FULL && tipus == ASSOCIACIO_TALL_AG) return "EsRelDeTall";
    return nullptr;
}

// A polygon file stands for its "P.rel".
std::string RelDeFitxerAgregat(const char *f)
{
    // Four characters, the dot and "pol", give way to "P.rel": "tall.pol" becomes "tallP.rel". A
    // file with another extension is returned unchanged.
    if (!TeExtensio(f, "pol")) return f;
    std::string s = f;
    return s.substr(0, s.size() - 4) + "P.rel";
}

// ISO code to list index; a code out of the list gives 0 after message 398 and 528.
uint8_t IndexCodiAgregacio(const char *rel, const std::string &seccio, const char *clau, int n_llista, bool inicativa,
                           int mostra)
{
    char v[32];
    LlegeixClauMD(rel, seccio.c_str(), clau, "0", v, sizeof v);
    int codi = atoi(v);
    int index = inicativa ? DonaIndexDS_InitiativeTypeCode(codi) : DonaIndexDS_AssociationTypeCode(codi);
    int torna = inicativa ? DonaCodiDS_InitiativeTypeCode(index) : DonaCodiDS_AssociationTypeCode(index);
    // The index is converted back to a code, and the two must agree, so a code that the lookup
    // merely maps to some default position is refused. Code 0, which is also what an absent key
    // gives, is accepted as undefined.
    if (index >= 0 && index < n_llista && (codi == 0 || torna == codi)) return (uint8_t)index;
    if (mostra) {
        // In two steps: stb's text lives in a buffer that the formatting of the first message reuses.
        std::string t = FormataMissatge(398, v, clau, seccio.c_str(), rel);
        t += std::string(" ") + stb(0, 528, IDIOMA_ACTUAL);
        MostraMissatgeError(t.c_str());
    }
    return 0;
}

// In a numeric field the values are compared as numbers, so "7", "007" and "7.0" are the same
// code. In other fields the texts must be identical, and "007" differs from "7".
bool CodiIgual(const CAMP_BDXP &camp, const char *valor, const char *codi)
{
    if (camp.tipus == 'N' || camp.tipus == 'F') {
        char *f1 = nullptr, *f2 = nullptr;
        double a = strtod(valor, &f1), b = strtod(codi, &f2);
        // Both texts have to be numbers to the last character. An empty cell or one like "7a"
        // falls through to the text comparison.
        if (f1 != valor && f2 != codi && !*f1 && !*f2) return a == b;
    }
    return !strcmp(valor, codi);
}

// The records of the Cut's main table whose entity field holds the code: the values of field `altre` of
// each, in order. False, after its message, when the table cannot be used.
bool RegistresCodiTall(const char *fitxer_pol, const char *codi, const char *descripcio, bool noms,
                       std::vector<std::string> *valors)
{
    std::string rel = RelDeFitxerAgregat(fitxer_pol);
    BD_TAULA bd;
    // Zeroed before opening, because the structure is released even when the opening fails.
    memset(&bd, 0, sizeof bd);
    if (ObreTaulaDeCapa(rel.c_str(), &bd, nullptr, 0) != 0) {
        AlliberaBD(&bd);
        return false;
    }
    // Only a DBF table gives the field structure used from here on; another kind of table ends
    // with an internal error message.
    BDXP *b = bd.TipusBD == BD_DBF ? DonaBDXPDeBD(&bd) : nullptr;
    if (!b) {
        MostraMissatgeErrorId(486, (long)__LINE__, "metadata");
        AlliberaBD(&bd);
        return false;
    }
    // Without an entity field there is nothing to match the code against. The description passed
    // by the caller goes into the message.
    if (b->IdEntitat < 0 || (uint32_t)b->IdEntitat >= b->ncamps) {
        MostraMissatgeError(FormataMissatge(1734, descripcio).c_str());
        AlliberaBD(&bd);
        return false;
    }
    uint32_t altre = b->IdGrafic;
    if (noms) {
        int32_t i = CercaIndexCamp(b, -1, "NOM_FULL");
        // The number of fields serves as "not found", since it is one past the last valid index. A
        // missing NOM_FULL gives false without a message, while a missing graphic identifier is
        // reported.
        altre = i < 0 ? b->ncamps : (uint32_t)i;
    }
    if (altre >= b->ncamps) {
        if (!noms) MostraMissatgeErrorId(486, (long)__LINE__, "metadata");
        AlliberaBD(&bd);
        return false;
    }
    char c[MAX_PATH];
    // The code is trimmed at both ends because the cells are walked trimmed too. With blanks left
    // on, equal codes would not match.
    CopiaCadenaAcotada(c, codi, sizeof c);
    TreuBlancsInicials(TreuBlancsFinals(c));
    const CAMP_BDXP &camp = b->Camp[b->IdEntitat];
    // Each cell keeps its width, with a NUL after it.
    const uint32_t segona = camp.BytesPerCamp + 1;
    uint32_t camps[2] = {(uint32_t)b->IdEntitat, altre};
    // The table's file is open only while its records are walked.
    bool obert = EsFitxerBDXPObert(b);
    char mode[4];
    CopiaCadenaAcotada(mode, b->ModeLectura, sizeof mode);
    if (!obert) {
        CopiaCadenaAcotada(b->ModeLectura, "rb", sizeof b->ModeLectura);
        if (ObreFitxerBDXP_Avis(b, -1, 0) != 0) {
            MostraMissatgeErrorId(3, b->NomFitxer);
            CopiaCadenaAcotada(b->ModeLectura, mode, sizeof b->ModeLectura);
            AlliberaBD(&bd);
            return false;
        }
    }
    RecorreValorsCampsBDXP(b, 2, camps, VALORS_CAMPS_SEPARATS | VALORS_CAMPS_TREU_FINALS | VALORS_CAMPS_TREU_INICIALS,
                           [&](char *const *files, uint32_t, uint32_t m) {
                               for (uint32_t k = 0; k < m; k++) {
                                   const char *entitat = files[k];
                                   // The walk hands over rows in blocks, and the matches are added
                                   // in record order. The same code may appear in several records,
                                   // so the list can hold more than one value, or none with the
                                   // function still returning true.
                                   if (CodiIgual(camp, entitat, c)) valors->push_back(entitat + segona);
                               }
                               return true;
                           });
    if (!obert) {
        TancaFitxerBDXP(b, -1);
        CopiaCadenaAcotada(b->ModeLectura, mode, sizeof b->ModeLectura);
    }
    AlliberaBD(&bd);
    return true;
}

} // namespace

int LlegeixInfoAgregacio(uint32_t *n, AGGREGATION_INFO **entrades, const char *rel, int nivell, int nom_nivell,
                         int nomes_pertinents, int mostra)
{
    if (!n || !entrades) return 1;
    // The former list is freed, so *entrades must be null or a pointer from malloc. From here on
    // the caller has a valid empty result, whichever way the function ends.
    free(*entrades);
    *entrades = nullptr;
    *n = 0;
    if (!rel) return 0;
    // The count stops at the first missing number: with sections 1, 2 and 4, two are read.
    uint32_t total = 0;
    while (total < MAX_SECCIONS_AGREGACIO && HiHaSeccioINI(SeccioAgregacio(total + 1).c_str(), rel)) total++;
    if (total == MAX_SECCIONS_AGREGACIO && HiHaSeccioINI(SeccioAgregacio(total + 1).c_str(), rel) && mostra)
        MostraMissatgeErrorId(486, (long)__LINE__, "metadata");
    if (!total) return 0;
    // Space is reserved for as many entries as there are sections. Those skipped below leave room
    // unused at the end of the block.
    AGGREGATION_INFO *a = (AGGREGATION_INFO *)calloc(total, sizeof(AGGREGATION_INFO));
    if (!a) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    // Place of the next entry to keep. It moves forward only at the end of the loop, so an entry
    // that is not kept is overwritten by the following one.
    uint32_t d = 0;
    bool full_vist = false, tall_vist = false;
    for (uint32_t s = 1; s <= total; s++) {
        std::string seccio = SeccioAgregacio(s);
        char v[MIDA_CAMI_MD];
        LlegeixClauMD(rel, seccio.c_str(), "aggregateDatasetIdentifierFile", "", v, sizeof v);
        // A section without a file name is passed over, but its number still counts in the
        // sequence.
        if (EsCadenaBuida(v)) continue;
        std::string fitxer = CamiAbsolutDesDeRelMD(rel, v);
        // The aggregated file must be readable, because its identifiers are taken from it next.
        // Otherwise the entry is dropped, with a message if mostra allows it.
        if (AccesFitxer(fitxer.c_str(), 4) != 0) {
            if (mostra)
                MostraMissatgeError((FormataMissatge(3, fitxer.c_str()) + "\n\n" +
                                     FormataMissatge(419, "aggregateDatasetIdentifierFile", seccio.c_str(), rel))
                                        .c_str());
            continue;
        }
        AGGREGATION_INFO &e = a[d];
        // The place may still hold an entry that was read and not kept, so it is cleared again in
        // spite of the calloc.
        memset(&e, 0, sizeof e);
        REFERENCIA_CONJUNT_DADES &r = e.aggregateDataset;
        CopiaCadenaAcotada(r.Fitxer, fitxer.c_str(), sizeof r.Fitxer);
        // The identifiers come from the aggregated dataset's own REL, not from the one being read.
        // For a polygon file that is its "P.rel".
        std::string rel_agregat = RelDeFitxerAgregat(fitxer.c_str());
        LlegeixClauMD(rel_agregat.c_str(), "METADADES", "FileIdentifier", "", r.FileIdentifier, sizeof r.FileIdentifier);
        LlegeixClauMD(rel_agregat.c_str(), "IDENTIFICATION", "code", "", r.code, sizeof r.code);
        // A dataset without a code is known by its file identifier, so later users find a code
        // whenever one of the two is there.
        if (!r.code[0]) CopiaCadenaAcotada(r.code, r.FileIdentifier, sizeof r.code);
        LlegeixClauMD(rel_agregat.c_str(), "IDENTIFICATION", "codeSpace", "", r.codeSpace, sizeof r.codeSpace);
        e.associationType = IndexCodiAgregacio(rel, seccio, "associationType", N_DS_AssociationTypeCode, false, mostra);
        // The association type must have been read by now, as it chooses the key. A null key means
        // that the entry cannot mark membership.
        if (const char *clau = ClauPertinenca(nivell, nom_nivell, e.associationType)) {
            char f[32];
            LlegeixClauMD(rel, seccio.c_str(), clau, "0", f, sizeof f);
            if (atoi(f) == 1) {
                // Only the first Sheet, the first Series or the first Cut is the one it belongs to.
                bool &vist = e.associationType == ASSOCIACIO_FULL_AG ? full_vist : tall_vist;
                // Sheet and Cut have separate marks, so a dataset can belong to one of each. A
                // second Cut whose key is also 1 stays in the list but without the membership
                // mark.
                if (!vist) {
                    vist = true;
                    e.EsRelDeSerieOTall = 1;
                    // The entity code is kept for a series, where it tells which polygon of the
                    // Cut corresponds to this Sheet.
                    if (nivell == MD_SCOPE_SERIES) {
                        char id[260];
                        LlegeixClauMD(rel, seccio.c_str(), "aggregateDataSetIdEntitat", "", id, sizeof id);
                        CopiaCadenaAcotada(e.aggregateDataSetIdEntitat, id, sizeof e.aggregateDataSetIdEntitat);
                    }
                }
            }
        }
        e.initiativeType = IndexCodiAgregacio(rel, seccio, "initiativeType", N_DS_InitiativeTypeCode, true, mostra);
        // With nomes_pertinents, an entry without the membership mark does not advance d and so
        // disappears from the result.
        if (!nomes_pertinents || e.EsRelDeSerieOTall) d++;
    }
    // An empty result is always null with a count of 0, never an allocated block without entries.
    if (!d) {
        free(a);
        a = nullptr;
    }
    *entrades = a;
    *n = d;
    return 0;
}

int EscriuInfoAgregacio(const METADADES_CAPA *md, const char *rel)
{
    const IDENTIFICACIO_MD &id = md->identificacio;
    int r = 0;
    // Numbers the sections written, apart from the index of the entry. Skipped entries must leave
    // no gap, since the reader stops at the first missing number.
    uint32_t j = 0;
    for (uint32_t i = 0; id.AggregationInfo && i < id.nAggregationInfo; i++) {
        const AGGREGATION_INFO &e = id.AggregationInfo[i];
        // Entries taken from a superior level are that level's.
        if (e.aggregateDataset.Marca) continue;
        // The Multiseries entry is rebuilt from "parentIdentifierFile" on reading.
        if (md->parent.Fitxer[0] && e.aggregateDataset.Fitxer[0] &&
            EsMateixFitxer(e.aggregateDataset.Fitxer, md->parent.Fitxer, 0, nullptr) == 1 &&
            e.associationType == ASSOCIACIO_FULL_AG && e.EsRelDeSerieOTall &&
            !strncmp(e.aggregateDataSetIdEntitat, "##Multiserie##", 14) && e.initiativeType == INICIATIVA_COLLECTION_AG)
            continue;
        std::string s = SeccioAgregacio(++j);
        const char *sec = s.c_str();
        std::string fitxer;
        if (e.aggregateDataset.Fitxer[0]) {
            char c[MAX_PATH];
            CopiaCadenaAcotada(c, e.aggregateDataset.Fitxer, sizeof c);
            std::string dir = DonaDirectoriFitxer(rel);
            // The path is stored relative to the folder of the REL. If that cannot be done, the
            // original is written, not the working copy.
            fitxer = DonaCamiRelatiu(dir.c_str(), c) ? c : e.aggregateDataset.Fitxer;
        }
        r |= EscriuClauMD(rel, sec, "aggregateDatasetIdentifierFile", fitxer.c_str());
        char codi[16] = "";
        // The stored index is turned into its ISO code with three digits, so code 2 is written
        // "002". Index 0 means undefined and leaves the text empty.
        if (e.associationType) snprintf(codi, sizeof codi, "%03d", DonaCodiDS_AssociationTypeCode(e.associationType));
        r |= EscriuClauMD(rel, sec, "associationType", codi);
        bool serie = md->hierarchyLevel == MD_SCOPE_DATASET &&
                     (e.associationType == ASSOCIACIO_FULL_AG || e.associationType == ASSOCIACIO_TALL_AG);
        bool tall = md->hierarchyLevel == MD_SCOPE_SERIES && md->hierarchyLevelName == NIVELL_FULL &&
                    e.associationType == ASSOCIACIO_TALL_AG;
        // The key is written with null when the entry is not marked, so a mark from an earlier
        // save under the same section number does not stay.
        r |= EscriuClauMD(rel, sec, "EsRelDeSerie", serie && e.EsRelDeSerieOTall ? "1" : nullptr);
        if (!serie) {
            r |= EscriuClauMD(rel, sec, "EsRelDeTall", tall && e.EsRelDeSerieOTall ? "1" : nullptr);
            // The entity code goes with the Cut of a Sheet even if the entry is not the marked
            // one. For other entries here the key gets null.
            r |= EscriuClauMD(rel, sec, "aggregateDataSetIdEntitat", tall ? e.aggregateDataSetIdEntitat : nullptr);
        }
        // The buffer still holds the association code. Without this reset, an undefined initiative
        // would be written with it.
        codi[0] = '\0';
        if (e.initiativeType) snprintf(codi, sizeof codi, "%03d", DonaCodiDS_InitiativeTypeCode(e.initiativeType));
        r |= EscriuClauMD(rel, sec, "initiativeType", codi);
    }
    // The sections that were there after the last one written, and one more.
    uint32_t abans = 0;
    while (abans < MAX_SECCIONS_AGREGACIO && HiHaSeccioINI(SeccioAgregacio(abans + 1).c_str(), rel)) abans++;
    // With 5 sections there and 3 entries written, the loop clears 4, 5 and 6. A failed call
    // counts as an error only if the section is still there, so clearing one that never existed
    // does no harm.
    for (uint32_t k = j + 1; k <= abans + 1; k++)
        if (EscriuCadenaINI(SeccioAgregacio(k).c_str(), nullptr, nullptr, rel) == 0 && HiHaSeccioINI(SeccioAgregacio(k).c_str(), rel))
            r = 1;
    return r ? 1 : 0;
}

// Works on the first marked Cut entry with a file and then returns. The mode decides what sortida
// must point to: an ENVOLUPANT, or a text buffer of MIDA_NOMS_TALL bytes. Both sortida and flag
// are left untouched when nothing is found, so the caller sets their initial values.
void DonaInfoTallAgregat(uint32_t n, const AGGREGATION_INFO *entrades, int mode, void *sortida, uint8_t *flag)
{
    if (!sortida || !mode || !n || !entrades) return;
    for (uint32_t i = 0; i < n; i++) {
        const AGGREGATION_INFO &e = entrades[i];
        if (e.associationType != ASSOCIACIO_TALL_AG || !e.EsRelDeSerieOTall || !e.aggregateDataset.Fitxer[0]) continue;
        std::string pol;
        if (TeExtensio(e.aggregateDataset.Fitxer, "pol"))
            pol = e.aggregateDataset.Fitxer;
        else {
            // A REL whose data files are polygon files: the first of them.
            const char *ext = DonaExtensioDeNomREL(e.aggregateDataset.Fitxer, 0);
            // The extension is compared with or without its leading dot, ignoring case.
            if (ext && !_stricmp(ext[0] == '.' ? ext + 1 : ext, "pol")) {
                char r[MAX_PATH], x[16];
                CopiaCadenaAcotada(r, e.aggregateDataset.Fitxer, sizeof r);
                CopiaCadenaAcotada(x, ext, sizeof x);
                NOM_FITXER_REL *llista = nullptr;
                uint32_t m = 0;
                LlistaFitxersDadesDeREL(r, x, &llista, &m, 0);
                // The name is copied into a string before the list is freed.
                if (llista && m) pol = llista[0];
                free(llista);
            }
        }
        // An empty name means that the REL led to no polygon file. It is reported in the same way
        // as a file that does not exist.
        if (pol.empty() || AccesFitxer(pol.c_str(), 0) != 0) {
            MostraMissatgeErrorId(1733, e.aggregateDataset.Fitxer);
            return;
        }
        if (mode == INFO_TALL_ENVOLUPANT) {
            const ENVOLUPANT *env = DonaEnvolupantIdentificadorGeograficTall(pol.c_str(), e.aggregateDataSetIdEntitat);
            if (env) {
                *(ENVOLUPANT *)sortida = *env;
                if (flag) *flag = FLAG_ENV_DE_TALL;
            }
        } else if (mode == INFO_TALL_NOMS) {
            const char *noms = DonaNomsIdentificadorGeograficTall(pol.c_str(), e.aggregateDataSetIdEntitat);
            if (noms) {
                CopiaCadenaAcotada((char *)sortida, noms, MIDA_NOMS_TALL);
                if (flag) *flag = FLAG_ENV_DE_TALL;
            }
        } else
            MostraMissatgeErrorId(487);
        return;
    }
}

const ENVOLUPANT *DonaEnvolupantIdentificadorGeograficTall(const char *fitxer_pol, const char *codi)
{
    static ENVOLUPANT env;
    if (!fitxer_pol || !codi || EsCadenaBuida(codi)) return nullptr;
    std::vector<std::string> ids;
    // Kept in a string of its own because stb's text sits in a buffer that later messages reuse.
    std::string descripcio = stb(0, 1238, IDIOMA_ACTUAL);
    if (!RegistresCodiTall(fitxer_pol, codi, descripcio.c_str(), false, &ids) || ids.empty()) return nullptr;

    uint32_t n_pol = 0;
    ENVOLUPANT *pol = LlegeixEnvolupantsPoligonsTall(fitxer_pol, &n_pol);
    if (!pol) return nullptr;
    // The envelope starts inverted, each minimum at the upper limit and each maximum at the lower
    // one, so that the first polygon joined sets the bounds.
    env = {NO_DEFINIT_AG, -NO_DEFINIT_AG, NO_DEFINIT_AG, -NO_DEFINIT_AG};
    for (const std::string &t : ids) {
        char *fi = nullptr;
        unsigned long long g = strtoull(t.c_str(), &fi, 10);
        // A graphic identifier that is blank or not a whole number is passed over without a
        // message.
        if (fi == t.c_str() || *fi) continue;
        // The identifier is the position in the polygon array, so with 10 polygons the valid ones
        // are 0 to 9. A negative text such as "-1" wraps to a huge number and is stopped here too.
        // The remaining records are still joined.
        if (g >= n_pol) {
            MostraMissatgeError(
                FormataText("%s >= %s", stb(0, 371, IDIOMA_ACTUAL), stb(1, 7242, IDIOMA_ACTUAL)).c_str());
            continue;
        }
        const ENVOLUPANT &p = pol[g];
        UneixEnvolupants(&env, &p);
    }
    free(pol);
    // If no polygon was joined, the bounds still equal the limit, which is not below itself, and
    // the result is null.
    auto definit = [](double x) { return std::isfinite(x) && fabs(x) < NO_DEFINIT_AG; };
    return definit(env.MinX) || definit(env.MaxX) || definit(env.MinY) || definit(env.MaxY) ? &env : nullptr;
}

const char *DonaNomsIdentificadorGeograficTall(const char *fitxer_pol, const char *codi)
{
    static char noms[MIDA_NOMS_TALL];
    if (!fitxer_pol || !codi || EsCadenaBuida(codi)) return nullptr;
    std::vector<std::string> valors;
    if (!RegistresCodiTall(fitxer_pol, codi, "GeographicIdentifierCode", true, &valors)) return nullptr;
    std::string t;
    // One byte of the buffer is reserved for the final NUL.
    const size_t maxim = MIDA_NOMS_TALL - 1;
    for (size_t i = 0; i < valors.size(); i++) {
        std::string nom = valors[i];
        while (!nom.empty() && nom.back() == ' ') nom.pop_back();
        // Blank names are skipped before the separator is added, so " - " stands only between two
        // names.
        if (nom.empty()) continue;
        std::string afegit = (t.empty() ? "" : " - ") + nom;
        bool mes = i + 1 < valors.size();
        // A text that does not fit, or that would fill the buffer with values still to come, is
        // cut to end in three dots. With a maximum of 12, "Girona" and "Olot" would make 13
        // characters, so the first 9 are kept and the result is "Girona - ...".
        if (t.size() + afegit.size() > maxim || (t.size() + afegit.size() == maxim && mes)) {
            t = (t + afegit).substr(0, maxim - 3) + "...";
            break;
        }
        t += afegit;
    }
    // No matching record, or only blank names, gives null and not an empty text.
    if (t.empty()) return nullptr;
    CopiaCadenaAcotada(noms, t.c_str(), sizeof noms);
    return noms;
}

// The former pointer of desti is overwritten, not freed. This suits a record just copied from
// origen, whose pointer still belongs to origen; a list that desti owns must be released
// beforehand.
int CopiaLlistaVistesGrafiques(IDENTIFICACIO_MD *desti, const IDENTIFICACIO_MD *origen)
{
    desti->GraphicOverview = nullptr;
    desti->nGraphicOverview = 0;
    if (!origen->GraphicOverview || !origen->nGraphicOverview) return 0;
    if (!DuplicaArrayMD(&desti->GraphicOverview, origen->GraphicOverview, origen->nGraphicOverview)) return 1;
    // The count is set once the copy exists, so a failure leaves it at 0.
    desti->nGraphicOverview = origen->nGraphicOverview;
    return 0;
}

// As with the graphic overviews, what desti held is dropped without freeing, so it must not own
// keywords or tables on entry.
int CopiaParaulesClauMetadades(IDENTIFICACIO_MD *desti, const IDENTIFICACIO_MD *origen)
{
    desti->ParaulesClau = nullptr;
    desti->nParaulesClau = desti->nMaxParaulesClau = 0;
    // Both tables are emptied before anything can fail, so on an early return desti shares no
    // table with origen.
    memset(&desti->TaulaParaulesClau1, 0, sizeof desti->TaulaParaulesClau1);
    memset(&desti->TaulaParaulesClau2, 0, sizeof desti->TaulaParaulesClau2);
    if (origen->ParaulesClau && origen->nParaulesClau) {
        // Room for as many as the source had room for, so that adding to the copy behaves the same.
        uint32_t capacitat = std::max(origen->nParaulesClau, origen->nMaxParaulesClau);
        // With 3 keywords in a source that has room for 8, the copy also gets room for 8, and the
        // 5 spare places are zero.
        desti->ParaulesClau = (PARAULA_CLAU_TESAURE *)calloc(capacitat, sizeof(PARAULA_CLAU_TESAURE));
        if (!desti->ParaulesClau) {
            MostraMissatgeErrorId(264);
            return 1;
        }
        // The keywords are copied byte by byte, which is enough as long as PARAULA_CLAU_TESAURE
        // owns no memory of its own.
        memcpy(desti->ParaulesClau, origen->ParaulesClau, sizeof(PARAULA_CLAU_TESAURE) * origen->nParaulesClau);
        desti->nParaulesClau = origen->nParaulesClau;
        desti->nMaxParaulesClau = capacitat;
    }
    // The second table is not attempted if the first one fails. In either case the keyword list
    // already copied is released, so the caller receives no half-filled list.
    if (CopiaTaulaParaulesClau(&desti->TaulaParaulesClau1, &origen->TaulaParaulesClau1) ||
        CopiaTaulaParaulesClau(&desti->TaulaParaulesClau2, &origen->TaulaParaulesClau2)) {
        AlliberaTaulaParaulesClau(&desti->TaulaParaulesClau1);
        free(desti->ParaulesClau);
        desti->ParaulesClau = nullptr;
        desti->nParaulesClau = desti->nMaxParaulesClau = 0;
        return 1;
    }
    return 0;
}
