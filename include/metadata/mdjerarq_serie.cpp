// The index of a Multiseries from its tables, the selection of its Layer-sheets, and the check that a
// Layer-sheet's REL agrees with the tables.
#include "metadata/mdjerarq_serie.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dbf/CapcaDBF.h"
#include "dbf/lect_dbf.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/datfitx.h"
#include "general/fitxer.h"
#include "general/memoria.h"
#include "general/missatge.h"
#include "general/numeric.h"
#include "general/stb.h"
#include "general/textcomu.h"
#include "geometry/env.h"
#include "rel/codisiso.h"
#include "metadata/convrel.h"
#include "metadata/copiamd.h"
#include "metadata/mdjerarq.h"
#include "metadata/metadata_agregacio.h"
#include "metadata/srsrel.h"
#include "rel/nomrel.h"
#include "dbf/relcomu.h"

namespace {

// Given to message 486 together with one of the LINIA_ numbers below, so the pair tells which
// check raised an internal error.
const char *const kModulSerie = "..\\..\\..\\..\\..\\include\\docrel\\mdjerarq";
#define LINIA_TAULA_FULLS 407
#define LINIA_TAULA_SERIES 582
#define LINIA_TAULA_MULTISERIE 736
#define LINIA_TIPUS_SELECCIO 1074
// Association types of the aggregation entries that name the levels (DS_AssociationTypeCode rows).
#define ASSOCIACIO_SERIE_FULL 2
#define ASSOCIACIO_SERIE_SERIE 3

// One inner vector per record, its values in the order in which the field names were asked for.
// Callers index by that position: with {"FITXER", "ID_TEMA", "ID_DATA"}, f[0] is the file and f[2]
// the ID_DATA.
typedef std::vector<std::vector<std::string>> FILES_TAULA_SERIE;

// Shrinks a global block to n items (at least one byte is kept).
template <typename T> void EncongeixGlobalSerie(T **p, uint32_t n)
{
    // A failed reallocation leaves *p on the larger block, which still holds the items, so there
    // is no error to report. The item count kept beside the pointer, not the block size, says how
    // many are valid.
    if (void *q = ReassignaMemoriaGlobal(*p, n ? sizeof(T) * n : 1, GMEM_MOVEABLE)) *p = (T *)q;
}

// Every record's values of the named fields (found ignoring case), trimmed and cut to 254 characters.
// 0 read; else the flag: not named or unreadable, not a table or a field missing or a failed reading,
// out of memory. An extended DBF is an internal error when a line is given.
int LlegeixTaulaSerie(const std::string &taula, const std::vector<const char *> &noms, long linia_estesa,
                      FILES_TAULA_SERIE *files)
{
    // Callers reuse one vector for several tables. Rows are added after the last failing exit, so
    // a result other than 0 comes with an empty vector.
    files->clear();
    if (taula.empty() || AccesFitxer(taula.c_str(), 4) != 0) return INCOH_MS_NO_OBRE;
    // Closes the table on every exit below, the early error returns included.
    struct TancaBD {
        void operator()(BDXP *b) const { TancaIAlliberaBDXP(b); }
    };
    std::unique_ptr<BDXP, TancaBD> bd(LlegeixBDXPAmbREL(taula.c_str()));
    if (!bd) return INCOH_MS_FORMAT;
    // The index builder passes a line and so refuses extended tables; the coherence check passes 0
    // and reads them.
    if (linia_estesa && bd->versio == VERSIO_DBF_ESTESA) {
        MostraMissatgeErrorId(486, linia_estesa, kModulSerie);
        return INCOH_MS_FORMAT;
    }
    std::vector<uint32_t> camps, offset;
    uint32_t posicio = 0;
    // Works out where each value starts in a record's buffer: a field takes its width plus one
    // byte for the terminating null. Widths of 50, 10 and 10 give offsets 0, 51 and 62. The
    // offsets follow the order of noms, not the order of the fields in the table.
    for (const char *nom : noms) {
        int32_t i = CercaIndexCamp(bd.get(), -1, nom);
        if (i < 0) return INCOH_MS_FORMAT;
        camps.push_back((uint32_t)i);
        offset.push_back(posicio);
        posicio += DonaAmpladaCampBDXP(bd.get(), -1, (uint32_t)i) + 1;
    }
    // A table without records is a valid, empty result; the value reader is not called for it.
    if (!bd->nRegistres) return 0;
    char **valors = nullptr;
    if (!LlegeixValorsCampsBDXP_Opcions(bd.get(), (int32_t)camps.size(), camps.data(), &valors, 1, 0, 0, nullptr))
        return INCOH_MS_FORMAT;
    for (uint32_t r = 0; r < bd->nRegistres; r++) {
        std::vector<std::string> fila;
        // The cut at 254 characters leaves room for the null in the MIDA_VALOR_TAULA_SERIE arrays
        // of the index records.
        for (uint32_t o : offset) fila.push_back(RetallaBlancsISaltsFinals(valors[r] + o).substr(0, MIDA_VALOR_TAULA_SERIE - 1));
        files->push_back(fila);
    }
    AlliberaMatriu2DGlobal(valors);
    return 0;
}

// A name joined to a folder, ".." steps resolved.
std::string AbsolutSerie(const std::string &carpeta, const std::string &nom)
{
    char c[MAX_PATH];
    CopiaCadenaAcotada(c, nom.c_str(), sizeof c);
    if (ComposaCamiFitxer(carpeta.c_str(), c, true)) SimplificaCami(c);
    return RetallaBlancsISaltsFinals(c);
}

// The selection's test: exact, as the undefined values are stored.
bool EnvolupantSenseIndefinitsSerie(const ENVOLUPANT &e)
{
    // Both signs are tested on each bound, so a single undefined bound, whichever way round it was
    // stored, rules out the whole envelope.
    for (double x : {e.MinX, e.MaxX, e.MinY, e.MaxY})
        if (x == NO_DEFINIT_MD || x == -NO_DEFINIT_MD) return false;
    return true;
}

// The start value for the envelope of the whole Multiseries, before those of its Layer-sheets are
// joined to it. It has the same signs per bound as the defaults in EnvolupantRelSerie.
ENVOLUPANT EnvolupantIndefinitSerie() { return {NO_DEFINIT_MD, -NO_DEFINIT_MD, NO_DEFINIT_MD, -NO_DEFINIT_MD}; }

double LlegeixRealSerie(const char *rel, const char *seccio, const char *clau, double defecte)
{
    std::string t = relcomu::ValorRetallat(rel, seccio, clau);
    double v;
    // sscanf takes the leading number and ignores what follows, so "25000 m" gives 25000. An empty
    // text or one that starts with no number does not return 1, and the default stands.
    return sscanf(t.c_str(), "%lf", &v) == 1 ? v : defecte;
}

ENVOLUPANT EnvolupantRelSerie(const char *rel)
{
    // Each bound falls back by itself: a REL with three of the four keys gives a partly undefined
    // envelope, which the index builder then tries to replace as a whole.
    return {LlegeixRealSerie(rel, "EXTENT", "MinX", NO_DEFINIT_MD), LlegeixRealSerie(rel, "EXTENT", "MaxX", -NO_DEFINIT_MD),
            LlegeixRealSerie(rel, "EXTENT", "MinY", NO_DEFINIT_MD), LlegeixRealSerie(rel, "EXTENT", "MaxY", -NO_DEFINIT_MD)};
}

// A polygon file stands for its REL.
std::string RelDeFitxerSerie(const std::string &f)
{
    // "tall.pol" becomes "tallP.rel", with the extension compared ignoring case; a name with
    // another extension is returned as it came.
    if (!_stricmp(relcomu::Extensio(f.c_str()).c_str(), "pol")) return relcomu::SenseExtensio(f.c_str()) + "P.rel";
    return f;
}

// The envelope of a Sheet's own polygons in its Cut (the marked entry of association type 3), not the
// Cut's whole extent. 0 with *env taken from the Cut; 1 when the Sheet has no Cut or its polygons give
// none (*env unchanged; a Cut that is no polygon file is reported); -1 out of memory, reported.
int EnvolupantTallSerie(const char *rel, ENVOLUPANT *env)
{
    uint32_t n = 0;
    AGGREGATION_INFO *entrades = nullptr;
    if (LlegeixInfoAgregacio(&n, &entrades, rel, MD_SCOPE_SERIES, NIVELL_FULL, 1, 0)) return -1;
    // The Cut's envelope is written to a copy, so that *env keeps its earlier bounds when nothing
    // is found.
    ENVOLUPANT e = *env;
    uint8_t trobat = 0;
    DonaInfoTallAgregat(n, entrades, INFO_TALL_ENVOLUPANT, &e, &trobat);
    // The aggregation entries are released with free, unlike the arrays of the index, which live
    // in global memory.
    free(entrades);
    if (!trobat) return 1;
    *env = e;
    return 0;
}

// A REL's identifier: [IDENTIFICATION] code, else [METADADES] FileIdentifier.
std::string IdentificadorRelSerie(const std::string &rel)
{
    std::string c = relcomu::ValorRetallat(rel.c_str(), "IDENTIFICATION", "code");
    return c.empty() ? relcomu::ValorRetallat(rel.c_str(), "METADADES", "FileIdentifier") : c;
}

bool IdentificadorEsSerie(const std::string &rel, const std::string &a, const std::string &b)
{
    // The identifier expected in a REL is the two keys joined by an underscore, compared ignoring
    // case: "relleu" and "2010" match the code "RELLEU_2010". The underscore is there even when
    // the second key is empty.
    return !_stricmp(IdentificadorRelSerie(rel).c_str(), (a + "_" + b).c_str());
}

// The first of the run of equal first keys (ignoring case) whose second key is equal too; null when none.
const SERIE_JERARQUIA *CercaSerie(const JERARQUIA_MULTISERIE *h, const char *tema, const char *data)
{
    const SERIE_JERARQUIA *fi = h->Series + h->nSeries;
    // The binary search needs Series already sorted by ID_TEMA ignoring case, so this can be
    // called only after the sort in LlegeixJerarquiaMultiserie. ID_DATA takes no part in that
    // order, hence the linear walk through the run of equal ID_TEMA.
    const SERIE_JERARQUIA *p = std::lower_bound(
        (const SERIE_JERARQUIA *)h->Series, fi, tema, [](const SERIE_JERARQUIA &s, const char *t) { return _stricmp(s.ID_TEMA, t) < 0; });
    for (; p < fi && !_stricmp(p->ID_TEMA, tema); p++)
        if (!_stricmp(p->ID_DATA, data)) return p;
    return nullptr;
}

// The same search as CercaSerie over the Sheets, which must be sorted by ID_FULL. Several Sheets
// may share an ID_FULL, and ID_TALL then decides among them.
const FULL_JERARQUIA *CercaFull(const JERARQUIA_MULTISERIE *h, const char *full, const char *tall)
{
    const FULL_JERARQUIA *fi = h->Fulls + h->nFulls;
    const FULL_JERARQUIA *p = std::lower_bound(
        (const FULL_JERARQUIA *)h->Fulls, fi, full, [](const FULL_JERARQUIA &f, const char *t) { return _stricmp(f.ID_FULL, t) < 0; });
    for (; p < fi && !_stricmp(p->ID_FULL, full); p++)
        if (!_stricmp(RetallaBlancsISaltsFinals(p->ID_TALL).c_str(), tall)) return p;
    return nullptr;
}

// Common failure exit of the index builder: empties the record and returns 0, so that callers can
// return its result directly. memoria is set when the failure is an allocation that still has to
// be reported.
int FallaJerarquia(JERARQUIA_MULTISERIE *h, bool memoria)
{
    if (memoria) MostraMissatgeErrorId(264);
    BuidaJerarquiaMultiserie(h);
    return 0;
}

} // namespace

// Compares the first key alone, so records that differ just in ID_DATA count as equal. It must
// order exactly as the lower_bound in CercaSerie does, ignoring case, or the search would miss
// records.
int ComparaSeriesJerarquia(const void *a, const void *b)
{
    return _stricmp(((const SERIE_JERARQUIA *)a)->ID_TEMA, ((const SERIE_JERARQUIA *)b)->ID_TEMA);
}

// The counterpart for CercaFull: ID_TALL is left out, and a change of order here needs the same
// change in that search.
int ComparaFullsJerarquia(const void *a, const void *b)
{
    return _stricmp(((const FULL_JERARQUIA *)a)->ID_FULL, ((const FULL_JERARQUIA *)b)->ID_FULL);
}

void BuidaJerarquiaMultiserie(JERARQUIA_MULTISERIE *h)
{
    if (!h) return;
    if (h->CapesFull) AlliberaMemoriaGlobal(h->CapesFull);
    if (h->Fulls) AlliberaMemoriaGlobal(h->Fulls);
    if (h->Series) AlliberaMemoriaGlobal(h->Series);
    // Clearing the pointers and counts lets the record be emptied again or rebuilt without
    // releasing a block twice.
    memset(h, 0, sizeof *h);
}

int LlegeixJerarquiaMultiserie(const char *rel, JERARQUIA_MULTISERIE *h)
{
    if (!rel || !h || AccesFitxer(rel, 4) != 0) return 0;
    // The blocks of an earlier index are released here, so h must be zeroed or hold a built index
    // on entry. rel must not point into h, because h is cleared before rel is copied.
    BuidaJerarquiaMultiserie(h);
    CopiaTextABuffer(h->FitxerREL, sizeof h->FitxerREL, rel);

    // Sheets.
    char seccio[128];
    std::string taula = DonaFitxerTaulaFulls(rel, 1, seccio, sizeof seccio);
    FILES_TAULA_SERIE files;
    if (LlegeixTaulaSerie(taula, {"FITXER", "ID_FULL", "ID_TALL"}, LINIA_TAULA_FULLS, &files))
        return FallaJerarquia(h, false);
    // File names in a table are relative to the folder of that table, which need not be the folder
    // of the REL.
    std::string carpeta = relcomu::Directori(taula.c_str());
    // Room for every record. Rows without a file are skipped below, so nFulls may end up smaller
    // and the block is shrunk after the loop.
    if (!(h->Fulls = (FULL_JERARQUIA *)ReservaMemoriaGlobalZeros(sizeof(FULL_JERARQUIA) * files.size())))
        return FallaJerarquia(h, true);
    for (const auto &f : files) {
        std::string fitxer = f[0].empty() ? "" : AbsolutSerie(carpeta, f[0]);
        if (fitxer.empty()) continue;
        FULL_JERARQUIA &s = h->Fulls[h->nFulls++];
        CopiaTextABuffer(s.Fitxer, sizeof s.Fitxer, fitxer);
        CopiaTextABuffer(s.ID_FULL, sizeof s.ID_FULL, f[1]);
        CopiaTextABuffer(s.ID_TALL, sizeof s.ID_TALL, f[2]);
        s.env = EnvolupantRelSerie(s.Fitxer);
        // A Sheet whose REL lacks some bound takes the envelope of its polygons in the Cut. Having
        // no Cut is no failure: the Sheet keeps what its REL gave. Only the negative result ends
        // the build.
        if (!EsEnvolupantTotDefinit(&s.env) && EnvolupantTallSerie(s.Fitxer, &s.env) < 0) return FallaJerarquia(h, false);
    }
    EncongeixGlobalSerie(&h->Fulls, h->nFulls);
    // CercaFull relies on this order when the Layer-sheets are read, so Sheets and Series must be
    // loaded and sorted before them. The sort is stable: of two records with equal keys, the one
    // first in the table is found.
    std::stable_sort(h->Fulls, h->Fulls + h->nFulls,
                     [](const FULL_JERARQUIA &a, const FULL_JERARQUIA &b) { return ComparaFullsJerarquia(&a, &b) < 0; });

    // Series.
    taula = DonaFitxerTaulaTemes(rel, 1);
    if (LlegeixTaulaSerie(taula, {"FITXER", "ID_TEMA", "ID_DATA"}, LINIA_TAULA_SERIES, &files))
        return FallaJerarquia(h, false);
    carpeta = relcomu::Directori(taula.c_str());
    if (!(h->Series = (SERIE_JERARQUIA *)ReservaMemoriaGlobalZeros(sizeof(SERIE_JERARQUIA) * files.size())))
        return FallaJerarquia(h, true);
    for (const auto &f : files) {
        std::string fitxer = f[0].empty() ? "" : AbsolutSerie(carpeta, f[0]);
        if (fitxer.empty()) continue;
        SERIE_JERARQUIA &s = h->Series[h->nSeries++];
        CopiaTextABuffer(s.Fitxer, sizeof s.Fitxer, fitxer);
        CopiaTextABuffer(s.ID_TEMA, sizeof s.ID_TEMA, f[1]);
        CopiaTextABuffer(s.ID_DATA, sizeof s.ID_DATA, f[2]);
        // The scale range is read once per Series here and copied below to each Layer-sheet that
        // names it.
        s.EscalaMinima = LlegeixRealSerie(s.Fitxer, "COLOR_TEXT", "EscalaMinima", ESCALA_MINIMA_SERIE_DEFECTE);
        s.EscalaMaxima = LlegeixRealSerie(s.Fitxer, "COLOR_TEXT", "EscalaMaxima", ESCALA_MAXIMA_SERIE_DEFECTE);
    }
    EncongeixGlobalSerie(&h->Series, h->nSeries);
    // Puts the Series in the order CercaSerie needs; as with the Sheets, table order is kept among
    // equal keys.
    std::stable_sort(h->Series, h->Series + h->nSeries,
                     [](const SERIE_JERARQUIA &a, const SERIE_JERARQUIA &b) { return ComparaSeriesJerarquia(&a, &b) < 0; });

    // Layer-sheets.
    h->env = EnvolupantIndefinitSerie();
    taula = DonaFitxerTaulaPrincipal(rel);
    if (LlegeixTaulaSerie(taula, {"FITXER", "ID_TEMA", "ID_DATA", "ID_FULL", "ID_TALL"}, LINIA_TAULA_MULTISERIE, &files))
        return FallaJerarquia(h, false);
    carpeta = relcomu::Directori(taula.c_str());
    if (!(h->CapesFull = (CAPA_FULL_JERARQUIA *)ReservaMemoriaGlobalZeros(sizeof(CAPA_FULL_JERARQUIA) * files.size())))
        return FallaJerarquia(h, true);
    for (const auto &f : files) {
        if (f[0].empty()) continue;
        std::string fitxer = AbsolutSerie(carpeta, f[0]);
        // The table may name the data file instead of its REL; a name with another extension is
        // turned into that of its REL.
        std::string nom_rel = _stricmp(relcomu::Extensio(fitxer.c_str()).c_str(), "rel")
                                  ? RetallaBlancsISaltsFinals(DonaNomFitxerREL(fitxer.c_str(), nullptr, 0))
                                  : fitxer;
        // Rows without a file or without a REL name are left out, so a position in CapesFull can
        // be lower than the record number in the table.
        if (nom_rel.empty()) continue;
        CAPA_FULL_JERARQUIA &c = h->CapesFull[h->nCapesFull++];
        CopiaTextABuffer(c.FitxerREL, sizeof c.FitxerREL, nom_rel);
        c.EscalaMinima = ESCALA_MINIMA_SERIE_DEFECTE;
        c.EscalaMaxima = ESCALA_MAXIMA_SERIE_DEFECTE;
        CopiaTextABuffer(c.ID_TEMA, sizeof c.ID_TEMA, f[1]);
        CopiaTextABuffer(c.ID_DATA, sizeof c.ID_DATA, f[2]);
        // A Layer-sheet whose Series is not in the Series Table keeps the default range of 0 to
        // 900000000.
        if (const SERIE_JERARQUIA *s = CercaSerie(h, c.ID_TEMA, c.ID_DATA)) {
            c.EscalaMinima = s->EscalaMinima;
            c.EscalaMaxima = s->EscalaMaxima;
        }
        CopiaTextABuffer(c.ID_FULL, sizeof c.ID_FULL, f[3]);
        CopiaTextABuffer(c.ID_TALL, sizeof c.ID_TALL, f[4]);
        c.env = EnvolupantRelSerie(c.FitxerREL);
        // The REL of the Layer-sheet comes first; if any bound is missing, the whole envelope of
        // its Sheet replaces it, not just the missing bound. Without a matching Sheet it stays
        // incomplete, and a selection by envelope passes over it.
        if (!EsEnvolupantTotDefinit(&c.env))
            if (const FULL_JERARQUIA *s = CercaFull(h, c.ID_FULL, c.ID_TALL)) c.env = s->env;
        UneixEnvolupants(&h->env, &c.env);
    }
    EncongeixGlobalSerie(&h->CapesFull, h->nCapesFull);
    h->env2 = h->env;

    SRH_CAPA srh{};
    // A reference system that cannot be read does not fail the index: the identifier and the units
    // stay empty from the initial clearing. The temporary record is emptied in both cases.
    if (LlegeixSRHCapa(rel, "SPATIAL_REFERENCE_SYSTEM:HORIZONTAL", "Cartographic", &srh, 1) == 0) {
        CopiaTextABuffer(h->HorizontalSystemIdentifier, sizeof h->HorizontalSystemIdentifier, srh.HorizontalSystemIdentifier);
        CopiaTextABuffer(h->unitats, sizeof h->unitats, srh.unitats);
    }
    BuidaSRHCapa(&srh);
    return 1;
}

int EsEscalaDinsRangCapaFull(const CAPA_FULL_JERARQUIA *c, double escala)
{
    // The keys are read either way round: the defaults of a Series without keys (0 and 900000000) then
    // leave its Layer-sheets visible at every scale.
    double petita = std::min(c->EscalaMinima, c->EscalaMaxima), gran = std::max(c->EscalaMinima, c->EscalaMaxima);
    // Both ends belong to the range. Keys of 50000 and 5000 give 5000 to 50000, so scales 5000 and
    // 25000 are accepted and 60000 is not.
    return petita <= escala && escala <= gran;
}

int SeleccionaCapesFull(const JERARQUIA_MULTISERIE *h, uint32_t **index, uint32_t *n, double escala,
                        const ENVOLUPANT *env, int tipus)
{
    if (!h || !index || !n) return 1;
    // *index must be null or a global memory block on entry. Both outputs are reset before the
    // kind is checked, so a later failure leaves a null array and a count of 0.
    if (*index) AlliberaMemoriaGlobal(*index);
    *index = nullptr;
    *n = 0;
    if (tipus == SELECCIO_CAPES_PER_ENVOLUPANT || tipus == SELECCIO_CAPES_PER_ESCALA_I_ENVOLUPANT) {
        // The envelope is required just for the kinds that use it; a selection by scale may pass
        // null.
        if (!env || !EnvolupantSenseIndefinitsSerie(*env)) return 1;
    } else if (tipus != SELECCIO_CAPES_PER_ESCALA) {
        MostraMissatgeErrorId(486, (long)LINIA_TIPUS_SELECCIO, kModulSerie);
        return 1;
    }
    // Sized for the case in which every Layer-sheet is selected, then shrunk to the final count.
    // When none is selected the result is still a block, with *n at 0, and the caller has to
    // release it.
    uint32_t *sel = (uint32_t *)ReservaMemoriaGlobalZeros(sizeof(uint32_t) * h->nCapesFull);
    if (!sel) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    for (uint32_t i = 0; i < h->nCapesFull; i++) {
        const CAPA_FULL_JERARQUIA &c = h->CapesFull[i];
        bool per_escala = EsEscalaDinsRangCapaFull(&c, escala);
        bool per_env = false;
        if (tipus != SELECCIO_CAPES_PER_ESCALA) {
            const ENVOLUPANT &e = c.env;
            // A bound left undefined either way round stands for no envelope, not for an endless one.
            per_env = EnvolupantSenseIndefinitsSerie(e) && IntersecaEnvolupants(nullptr, &e, env);
        }
        bool tria = tipus == SELECCIO_CAPES_PER_ESCALA ? per_escala
                    : tipus == SELECCIO_CAPES_PER_ENVOLUPANT ? per_env
                                                             : per_escala && per_env;
        // Positions are stored in increasing order, which is the order of the Layer-sheets in the
        // table.
        if (tria) sel[(*n)++] = i;
    }
    EncongeixGlobalSerie(&sel, *n);
    *index = sel;
    return 0;
}

int InformaIncoherenciesMultiserie(int flags, int mostra, const char *fitxer, const char *nom)
{
    // The flags come back unchanged with or without a report, so the check can end with a return
    // of this call at any point.
    if (!flags || !mostra) return flags;
    std::string d = fitxer ? fitxer : "";
    std::string text = FormataMissatge(1739, relcomu::SenseExtensio(d.c_str()).c_str()) + "\r\n";
    std::string relatiu;
    if (nom) {
        char c[MAX_PATH];
        CopiaCadenaAcotada(c, nom, sizeof c);
        // The path is shown relative to the folder of the checked file, or as given when no
        // relative path can be made. There is one path per report, shared by all the lines that
        // show one.
        const char *r = DonaCamiRelatiu(relcomu::Directori(d.c_str()).c_str(), c);
        relatiu = r ? r : nom;
    }
    // Position b holds the text of flag 1 << b, so the order must follow the INCOH_MS_ values:
    // INCOH_MS_SENSE_REGISTRE_SERIE is 0x20, bit 5, and takes 1741. A new flag needs an entry here
    // and a higher loop limit.
    static const unsigned kMissatges[16] = {264, 3, 128, 1740, 1743, 1741, 1744, 1742,
                                            1745, 1746, 1747, 1748, 1749, 1750, 1751, 1752};
    for (int b = 0; b < 16; b++) {
        int bit = 1 << b;
        if (!(flags & bit)) continue;
        std::string linia;
        if (bit == INCOH_MS_NO_OBRE)
            linia = nom ? FormataMissatge(3, relatiu.c_str()) : std::string(stb(0, 0, IDIOMA_ACTUAL));
        else if (bit == INCOH_MS_FORMAT)
            linia = FormataMissatge(128, relatiu.c_str());
        else if (bit == INCOH_MS_SENSE_REGISTRE_MULTISERIE || bit == INCOH_MS_SENSE_REGISTRE_SERIE ||
                 bit == INCOH_MS_SENSE_REGISTRE_FULLS) {
            // The flags for a missing record share one heading, followed by the text for the table
            // concerned. The line is added complete with its full stop, so the common ending below
            // is skipped.
            std::string cap = stb(0, 9215, IDIOMA_ACTUAL);
            std::string taula = stb(1, (uint16_t)kMissatges[b], IDIOMA_ACTUAL);
            text += nom ? FormataText("%s- %s %s: \"%s\".", "\r\n", cap.c_str(), taula.c_str(), relatiu.c_str())
                        : FormataText("%s- %s %s.", "\r\n", cap.c_str(), taula.c_str());
            continue;
        } else
            linia = stb(0, (uint16_t)kMissatges[b], IDIOMA_ACTUAL);
        // A text that ends its own sentence keeps one full stop.
        if (!linia.empty() && linia.back() == '.') linia.pop_back();
        text += FormataText("%s- %s.", "\r\n", linia.c_str());
    }
    MostraMissatgeError(text.c_str());
    return flags;
}

// Compares what the layer's REL says with its record in the main table, then looks up that
// record's keys in the Series Table and the Sheets Table. Disagreements add up in flags and the
// check goes on; a table that cannot be read or a layer without a record ends it with the flags
// gathered so far.
int ComprovaCoherenciaCapaFull(const char *fitxer, int mostra)
{
    int flags = 0;
    if (!fitxer || AccesFitxer(fitxer, 4) != 0)
        return InformaIncoherenciesMultiserie(INCOH_MS_NO_OBRE, mostra, fitxer, fitxer);
    std::string rel = _stricmp(relcomu::Extensio(fitxer).c_str(), "rel") ? RetallaBlancsISaltsFinals(DonaNomFitxerREL(fitxer, nullptr, 1))
                                                                         : std::string(fitxer);
    if (rel.empty()) return InformaIncoherenciesMultiserie(INCOH_MS_FORMAT, mostra, fitxer, fitxer);
    std::string pare = relcomu::ValorRetallat(rel.c_str(), "METADADES", "parentIdentifierFile1");
    // A layer that names no Multiseries has nothing to be compared with, so the result is 0 and no
    // report appears.
    if (pare.empty()) return InformaIncoherenciesMultiserie(0, mostra, fitxer, nullptr);

    // The Sheet and the Series the layer says it belongs to, read as the metadata reader reads them.
    std::string full_agr, serie_agr;
    uint32_t n_agr = 0;
    AGGREGATION_INFO *agr = nullptr;
    if (LlegeixInfoAgregacio(&n_agr, &agr, rel.c_str(), MD_SCOPE_DATASET, 0, 1, mostra))
        return InformaIncoherenciesMultiserie(INCOH_MS_SENSE_MEMORIA, mostra, fitxer, nullptr);
    // Exactly two entries of different types are needed, one for the Sheet and one for the Series.
    // With any other set both names stay empty, and the tables are still checked.
    if (n_agr == 2 && agr[0].associationType != agr[1].associationType) {
        // The conditional expression chooses which string is assigned: the entry of type
        // ASSOCIACIO_SERIE_FULL fills full_agr and the other one serie_agr.
        for (uint32_t i = 0; i < n_agr; i++)
            (agr[i].associationType == ASSOCIACIO_SERIE_FULL ? full_agr : serie_agr) = agr[i].aggregateDataset.Fitxer;
    } else
        flags |= INCOH_MS_SENSE_AGREGACIO;
    free(agr);
    bool amb_agr = !full_agr.empty();

    std::string carpeta = relcomu::Directori(fitxer);
    std::string multi = AbsolutSerie(carpeta, pare);
    std::string taula = DonaFitxerTaulaPrincipal(multi.c_str());
    FILES_TAULA_SERIE files;
    // The flag of a failed reading is joined to those already found, so an earlier disagreement
    // still appears in the report.
    if (int r = LlegeixTaulaSerie(taula, {"FITXER", "ID_TEMA", "ID_DATA", "ID_FULL", "ID_TALL"}, 0, &files))
        return InformaIncoherenciesMultiserie(flags | r, mostra, fitxer, taula.c_str());
    // The layer's record: the same file, whatever the form of the path in the table.
    std::string d = AbsolutSerie(carpeta, fitxer), carpeta_taula = relcomu::Directori(taula.c_str());
    std::stable_sort(files.begin(), files.end(), [](const auto &a, const auto &b) { return _stricmp(a[0].c_str(), b[0].c_str()) < 0; });
    const std::vector<std::string> *capa = nullptr;
    int n = 0;
    // Table names are resolved from the table's folder and the layer from its own, so both sides
    // are full paths. n counts every match, while !n++ is true for the first one alone, which is
    // the record kept.
    for (const auto &f : files)
        if (!f[0].empty() && !_stricmp(AbsolutSerie(carpeta_taula, f[0]).c_str(), d.c_str()) && !n++) capa = &f;
    if (!capa) return InformaIncoherenciesMultiserie(flags | INCOH_MS_SENSE_REGISTRE_MULTISERIE, mostra, fitxer, taula.c_str());
    if (n > 1) flags |= INCOH_MS_MULTIREGISTRE_MULTISERIE;
    // These must be copies: capa points into files, which the next table reading clears and
    // refills.
    const std::string tema = (*capa)[1], data = (*capa)[2], full = (*capa)[3], tall = (*capa)[4];
    if (amb_agr) {
        // The identifier in the Sheet's REL must be the ID_FULL and ID_TALL of the layer's record
        // joined by an underscore; the Series is tested likewise with ID_TEMA and ID_DATA.
        if (!IdentificadorEsSerie(RelDeFitxerSerie(full_agr), full, tall)) flags |= INCOH_MS_ID_FULL_AGREGACIO;
        if (!IdentificadorEsSerie(RelDeFitxerSerie(serie_agr), tema, data)) flags |= INCOH_MS_ID_SERIE_AGREGACIO;
    }

    // Series Table.
    taula = DonaFitxerTaulaTemes(multi.c_str(), 1);
    if (int r = LlegeixTaulaSerie(taula, {"FITXER", "ID_TEMA", "ID_DATA"}, 0, &files))
        return InformaIncoherenciesMultiserie(flags | r, mostra, fitxer, taula.c_str());
    std::stable_sort(files.begin(), files.end(), [](const auto &a, const auto &b) { return _stricmp(a[1].c_str(), b[1].c_str()) < 0; });
    const std::vector<std::string> *serie = nullptr;
    n = 0;
    for (const auto &f : files)
        if (!_stricmp(f[1].c_str(), tema.c_str()) && !_stricmp(f[2].c_str(), data.c_str()) && !n++) serie = &f;
    // Kept for the report at the end, because taula is about to be given the name of the Sheets
    // Table.
    std::string nom_taula_series = taula;
    if (!serie)
        flags |= INCOH_MS_SENSE_REGISTRE_SERIE;
    else {
        if (n > 1) flags |= INCOH_MS_MULTIREGISTRE_SERIE;
        std::string f = AbsolutSerie(relcomu::Directori(taula.c_str()), (*serie)[0]);
        // Any result other than 1 counts as a different file, so the Series of the table and that
        // of the aggregation entry must be positively recognised as the same.
        if (amb_agr && EsMateixFitxer(f.c_str(), serie_agr.c_str(), 0, nullptr) != 1) flags |= INCOH_MS_SERIE_DIFERENT;
        if (!IdentificadorEsSerie(RelDeFitxerSerie(f), tema, data)) flags |= INCOH_MS_ID_SERIE_TAULA;
    }

    // Sheets Table.
    char seccio[128];
    taula = DonaFitxerTaulaFulls(multi.c_str(), 1, seccio, sizeof seccio);
    if (int r = LlegeixTaulaSerie(taula, {"FITXER", "ID_FULL", "ID_TALL"}, 0, &files))
        return InformaIncoherenciesMultiserie(flags | r, mostra, fitxer, taula.c_str());
    std::stable_sort(files.begin(), files.end(), [](const auto &a, const auto &b) { return _stricmp(a[1].c_str(), b[1].c_str()) < 0; });
    bool algun = false;
    std::string full_rel;
    // Several records may carry the same pair of keys. algun notes that there is at least one, and
    // full_rel takes the first whose path is the Sheet file named by the layer's REL.
    for (const auto &f : files) {
        if (_stricmp(f[1].c_str(), full.c_str()) || _stricmp(f[2].c_str(), tall.c_str())) continue;
        algun = true;
        std::string a = AbsolutSerie(relcomu::Directori(taula.c_str()), f[0]);
        if (amb_agr && full_rel.empty() && !_stricmp(a.c_str(), full_agr.c_str())) full_rel = a;
    }
    const char *nom = nullptr;
    if (!algun) {
        flags |= INCOH_MS_SENSE_REGISTRE_FULLS;
        nom = taula.c_str();
    } else if (full_rel.empty())
        flags |= INCOH_MS_FULL_DIFERENT;
    else if (!IdentificadorEsSerie(RelDeFitxerSerie(full_rel), full, tall))
        flags |= INCOH_MS_ID_FULL_TAULA;
    // The report has room for one path: if both tables lack the record, the Sheets Table is the
    // one shown. The strings nom points into live until the function returns.
    if (!nom && (flags & INCOH_MS_SENSE_REGISTRE_SERIE)) nom = nom_taula_series.c_str();
    return InformaIncoherenciesMultiserie(flags, mostra, fitxer, nom);
}
