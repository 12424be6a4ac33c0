// The template engine: reads a template a line at a time, resolves the conditional regions and key markers
// of every line, repeats each block once per item of the list it stands for (reading the block's lines
// again from the template for every item), and collects the document in one growing text.
//
// Templates come from outside: a line is read whole into a text of its own size (never cut into a fixed
// buffer), its CR LF or LF end is read as one line feed so that both forms give the same document, and the
// associated tables of associated tables are followed only along paths without a cycle.
#include "mdhtml/htm_md_plantilla.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "rel/odbc_dbf.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/carac.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/textcomu.h"
#include "mdhtml/htm_md.h"
#include "mdhtml/htm_md_arbre.h"
#include "mdhtml/htm_md_claus.h"
#include "mdhtml/htm_md_families.h"
#include "mdhtml/htm_md_pagina.h"
#include "mdhtml/htm_md_serveis.h"
#include "metadata/bandesmd.h"
#include "metadata/metadades.h"
#include "metadata/qualitat_llinatge.h"
#include "metadata/qualitat_organisme.h"
#include "metadata/qualitat_parametres.h"
#include "refsys/f_snyder.h"
#include "rel/BDGneric.h"

namespace {

const char OBRE_SI[] = "<!-- ##SiNoBuida:";
const char TANCA[] = "## -->";
const char FI_SI[] = "<!-- ##FiSiNoBuida## -->";
const char ARBRE[] = "<!-- ##ArbreTematica## -->";

// ---- Blocks -------------------------------------------------------------------------------------------

// What a block repeats over.
enum Repeticio {
    R_IDIOMES_MD, R_ORGANISMES_MD, R_TITOLS, R_IDIOMES_ID, R_TOPIC, R_PARAULES, R_AGREGACIO,
    R_ROL, R_ORGANISMES_OV, R_RECURSOS_PRIMER_OV, R_RESTRICCIONS, R_LIMITACIONS, R_LEGAL9, R_ALTRES_LEGALS,
    R_DATES_ACT, R_DATES_CONT, R_DATES_CONT_BANDA, R_CICLATS, R_BANDES, R_PARAMS_PROJ,
    R_QUALITAT, R_Q_PARAMETRE, R_Q_INDICADOR, R_Q_MESURA, R_EXACTITUD, R_CAMPS_QISO, R_CAMP_PQ,
    R_VECTOR, R_GRID, R_GRIDGEOREC, R_GRIDGEOREF, R_TAULA_PRINCIPAL, R_ATTRIBUTE_DATA, R_CAMPS,
    R_PROCESSOS, R_ORGANISMES_PROCES, R_TOLERANCIES, R_DISTRIBUIDORS, R_PROCESSOS_COMANDA, R_OPCIONS_DIST,
    R_RECURSOS_OPCIO, R_FORMATS9, R_FORMATS, R_OPCIONS,
    R_O_RECURSOS, R_O_VEU, R_O_FAX, R_O_ADRECA, R_O_CORREU,
};

struct BlocMD {
    const char *nom;
    Repeticio rep;
    int8_t index;           // 0..3: the item index Index1..Index4 that takes the item's number; -1 none
    uint8_t param;          // role of R_ROL, quality kind of R_QUALITAT, element group of R_CAMP_PQ, ...
    const BlocMD *const *fills; // nested blocks in their test order, null-terminated
    bool claus_taula;       // lines resolved with the table and field keys
};

// The five lists of a party, one level below the party.
#define BLOCS_PARTIT(P, I)                                                                                     \
    const BlocMD P##_R{#P ":ORGANISME:ONLINE_RESOURCES", R_O_RECURSOS, I, 0, nullptr, false};                 \
    const BlocMD P##_V{#P ":ORGANISME:PHONE:VOICE", R_O_VEU, I, 0, nullptr, false};                           \
    const BlocMD P##_F{#P ":ORGANISME:PHONE:FACSIMILE", R_O_FAX, I, 0, nullptr, false};                       \
    const BlocMD P##_A{#P ":ORGANISME:ADDRESS:DELIVERY_POINT", R_O_ADRECA, I, 0, nullptr, false};             \
    const BlocMD P##_C{#P ":ORGANISME:ADDRESS:ELECTRONIC_MAIL_ADDRESS", R_O_CORREU, I, 0, nullptr, false};

BLOCS_PARTIT(METADADES, 1)
BLOCS_PARTIT(OVERVIEW, 1)
const BlocMD LINEAGE_R{"QUALITY:LINEAGE:ORGANISME:ONLINE_RESOURCES", R_O_RECURSOS, 2, 0, nullptr, false};
const BlocMD LINEAGE_V{"QUALITY:LINEAGE:ORGANISME:PHONE:VOICE", R_O_VEU, 2, 0, nullptr, false};
const BlocMD LINEAGE_F{"QUALITY:LINEAGE:ORGANISME:PHONE:FACSIMILE", R_O_FAX, 2, 0, nullptr, false};
const BlocMD LINEAGE_A{"QUALITY:LINEAGE:ORGANISME:ADDRESS:DELIVERY_POINT", R_O_ADRECA, 2, 0, nullptr, false};
const BlocMD LINEAGE_C{"QUALITY:LINEAGE:ORGANISME:ADDRESS:ELECTRONIC_MAIL_ADDRESS", R_O_CORREU, 2, 0, nullptr, false};
BLOCS_PARTIT(DISTRIBUTION_INFO, 1)

const BlocMD *const FillsPartitMD[] = {&METADADES_R, &METADADES_V, &METADADES_F, &METADADES_A, &METADADES_C, nullptr};
const BlocMD *const FillsPartitOV[] = {&OVERVIEW_R, &OVERVIEW_V, &OVERVIEW_F, &OVERVIEW_A, &OVERVIEW_C, nullptr};
const BlocMD *const FillsPartitLL[] = {&LINEAGE_R, &LINEAGE_V, &LINEAGE_F, &LINEAGE_A, &LINEAGE_C, nullptr};

// Quality trees: the section, its parameters, their indicators and their measures.
const BlocMD Q_MES{"QUALITY:PARAMETER:INDICADOR:MEASURE", R_Q_MESURA, 3, 0, nullptr, false};
const BlocMD *const FillsQInd[] = {&Q_MES, nullptr};
const BlocMD Q_IND{"QUALITY:PARAMETER:INDICADOR", R_Q_INDICADOR, 2, 0, FillsQInd, false};
const BlocMD *const FillsQPar[] = {&Q_IND, nullptr};
const BlocMD Q_PAR{"QUALITY:PARAMETER", R_Q_PARAMETRE, 1, 0, FillsQPar, false};
const BlocMD *const FillsQualitat[] = {&Q_PAR, nullptr};
const BlocMD CQ_MES{"CAMP:QUALITY:PARAMETER:INDICADOR:MEASURE", R_Q_MESURA, -1, 0, nullptr, true};
const BlocMD *const FillsCQInd[] = {&CQ_MES, nullptr};
const BlocMD CQ_IND{"CAMP:QUALITY:PARAMETER:INDICADOR", R_Q_INDICADOR, -1, 0, FillsCQInd, true};
const BlocMD *const FillsCQPar[] = {&CQ_IND, nullptr};
const BlocMD CQ_PAR{"CAMP:QUALITY:PARAMETER", R_Q_PARAMETRE, -1, 0, FillsCQPar, true};
const BlocMD *const FillsCampQualitat[] = {&CQ_PAR, nullptr};

const BlocMD SRS_QUALITAT{"SPATIAL_REFERENCE_SYSTEM:QUALITY", R_QUALITAT, -1, QUALITAT_MD_HORITZONTAL, FillsQualitat, false};
const BlocMD SRV_QUALITAT{"SPATIAL_REFERENCE_SYSTEM:VERTICAL:QUALITY", R_QUALITAT, -1, QUALITAT_MD_VERTICAL, FillsQualitat, false};
const BlocMD TEMP_QUALITAT{"EXTENT:TEMPORAL:QUALITY", R_QUALITAT, -1, QUALITAT_MD_TEMPORAL, FillsQualitat, false};
const BlocMD CAMP_QUALITAT{"CAMP:QUALITY", R_QUALITAT, -1, QUALITAT_MD_CAMP, FillsCampQualitat, true};

const BlocMD LIMITACIONS{"OVERVIEW:CONSTRAINTS:LIMITATIONS", R_LIMITACIONS, 1, 0, nullptr, false};
const BlocMD ACCES{"OVERVIEW:CONSTRAINTS:LEGALCONSTRAINTS:ACCESSCONSTRAINTS", R_LEGAL9, 1, 0, nullptr, false};
const BlocMD US{"OVERVIEW:CONSTRAINTS:LEGALCONSTRAINTS:USECONSTRAINTS", R_LEGAL9, 1, 0, nullptr, false};
const BlocMD ALTRES{"OVERVIEW:CONSTRAINTS:LEGALCONSTRAINTS:OTHERS", R_ALTRES_LEGALS, 1, 0, nullptr, false};
const BlocMD *const FillsRestriccions[] = {&LIMITACIONS, &ACCES, &US, &ALTRES, nullptr};

const BlocMD *const FillsHoritzontal[] = {&SRS_QUALITAT, nullptr};
const BlocMD DATES_BANDA{"OVERVIEW:CONTENTDATES", R_DATES_CONT_BANDA, 1, 0, nullptr, false};
const BlocMD *const FillsTemporal[] = {&DATES_BANDA, &TEMP_QUALITAT, nullptr};

const BlocMD CAMP_PQ_POS{"QUALITATISO:CAMP:POSITIONALACCURACY", R_CAMP_PQ, -1, 1, nullptr, true};
const BlocMD CAMP_PQ_TEM{"QUALITATISO:CAMP:THEMATICACCURACY", R_CAMP_PQ, -1, 2, nullptr, true};
const BlocMD CAMP_PQ_COM{"QUALITATISO:CAMP:COMPLETENESS", R_CAMP_PQ, -1, 3, nullptr, true};
const BlocMD CAMP_PQ_TOT{"QUALITATISO:CAMP:TOTS_PQ", R_CAMP_PQ, -1, 0, nullptr, true};
const BlocMD *const FillsCampsQISO[] = {&CAMP_PQ_POS, &CAMP_PQ_TEM, &CAMP_PQ_COM, &CAMP_PQ_TOT, nullptr};

const BlocMD *const FillsCamp[] = {&CAMP_QUALITAT, nullptr};
const BlocMD CAMPS_PRINCIPAL{"TAULA_PRINCIPAL:CAMP", R_CAMPS, -1, 0, FillsCamp, true};
const BlocMD *const FillsTaulaPrincipal[] = {&CAMPS_PRINCIPAL, nullptr};
const BlocMD CAMPS_BANDES{"ATTRIBUTE_DATA:CAMP", R_CAMPS, -1, 0, FillsCamp, true};
const BlocMD *const FillsAttributeData[] = {&CAMPS_BANDES, nullptr};

const BlocMD ORGANISMES_PROCES{"QUALITY:LINEAGE:ORGANISMES", R_ORGANISMES_PROCES, 1, 0, FillsPartitLL, false};
const BlocMD TOLERANCIES{"QUALITY:LINEAGE:PROCESS:TOLERANCE", R_TOLERANCIES, 1, 0, nullptr, false};
const BlocMD *const FillsProces[] = {&ORGANISMES_PROCES, &TOLERANCIES, nullptr};

const BlocMD RECURSOS_OPCIO_DIST{"DISTRIBUTION_INFO:ORGANISME:TRANSFER_OPTIONS:ONLINE_RESOURCES", R_RECURSOS_OPCIO, 2, 0, nullptr, false};
const BlocMD *const FillsOpcionsDist[] = {&RECURSOS_OPCIO_DIST, nullptr};
const BlocMD PROCESSOS_COMANDA{"DISTRIBUTION_INFO:ORGANISME:ORDER_PROCESS", R_PROCESSOS_COMANDA, 1, 0, nullptr, false};
const BlocMD OPCIONS_DIST{"DISTRIBUTION_INFO:ORGANISME:TRANSFER_OPTIONS", R_OPCIONS_DIST, 1, 0, FillsOpcionsDist, false};
const BlocMD FORMATS_DIST{"DISTRIBUTION_INFO:ORGANISME:FORMATS", R_FORMATS9, 1, 0, nullptr, false};
const BlocMD *const FillsDistribuidor[] = {&DISTRIBUTION_INFO_R, &DISTRIBUTION_INFO_V, &DISTRIBUTION_INFO_F,
                                           &DISTRIBUTION_INFO_A, &DISTRIBUTION_INFO_C, &PROCESSOS_COMANDA,
                                           &OPCIONS_DIST,       &FORMATS_DIST,        nullptr};
const BlocMD RECURSOS_OPCIO{"DISTRIBUTION_INFO:TRANSFER_OPTIONS:ONLINE_RESOURCES", R_RECURSOS_OPCIO, 1, 0, nullptr, false};
const BlocMD *const FillsOpcions[] = {&RECURSOS_OPCIO, nullptr};

// The top-level blocks in the order a line is tested against them. ArbreTematica, TAULA and the
// ATTRIBUTE_DATA variants are handled beside them.
const BlocMD BlocsMD[] = {
    {"METADADES:LANGUAGES", R_IDIOMES_MD, 0, 0, nullptr, false},
    {"METADADES:ORGANISMES", R_ORGANISMES_MD, 0, 0, FillsPartitMD, false},
    {"IDENTIFICATION:TITOLSALTERNATIUS", R_TITOLS, 0, 0, nullptr, false},
    {"IDENTIFICATION:LANGUAGES", R_IDIOMES_ID, 0, 0, nullptr, false},
    {"IDENTIFICATION:TOPICCATEGORY", R_TOPIC, 0, 0, nullptr, false},
    {"IDENTIFICATION:KEYWORD", R_PARAULES, 0, 0, nullptr, false},
    {"IDENTIFICATION:AGGREGATION_INFOS", R_AGREGACIO, 0, 0, nullptr, false},
    {"OVERVIEW:COORDINADOR", R_ROL, 0, 0, nullptr, false},
    {"OVERVIEW:PROMOTOR", R_ROL, 0, 1, nullptr, false},
    {"OVERVIEW:EDITOR", R_ROL, 0, 2, nullptr, false},
    {"OVERVIEW:DISTRIBUIDOR", R_ROL, 0, 3, nullptr, false},
    {"OVERVIEW:ORGANISMES", R_ORGANISMES_OV, 0, 0, FillsPartitOV, false},
    {"OVERVIEW:ORGANISME:ONLINE_RESOURCES", R_RECURSOS_PRIMER_OV, 1, 0, nullptr, false},
    {"OVERVIEW:CONSTRAINTS", R_RESTRICCIONS, 0, 0, FillsRestriccions, false},
    {"OVERVIEW:ACTUALIZATIONDATES", R_DATES_ACT, 0, 0, nullptr, false},
    {"OVERVIEW:CONTENTDATES", R_DATES_CONT, 0, 0, nullptr, false},
    {"CICLATS", R_CICLATS, 0, 0, nullptr, false},
    {"ATTRIBUTE_DATA:CAMP:ASPECTES_TECNICS", R_BANDES, 0, 0, nullptr, false},
    {"PARAMETRESPROJECCIO", R_PARAMS_PROJ, 0, 0, nullptr, false},
    {"ATTRIBUTE_DATA:CAMP:HORIZONTAL", R_BANDES, 0, 0, FillsHoritzontal, false},
    {"ATTRIBUTE_DATA:CAMP:TEMPORAL", R_BANDES, 0, QUALITAT_MD_TEMPORAL, FillsTemporal, false},
    SRS_QUALITAT,
    SRV_QUALITAT,
    TEMP_QUALITAT,
    {"ATTRIBUTE_DATA:CAMP:EXTENT", R_BANDES, 0, 0, nullptr, false},
    {"QUALITATISO:POSITIONALACCURACY", R_EXACTITUD, -1, QUALITAT_MD_HORITZONTAL, nullptr, false},
    {"QUALITATISO:POSITIONALACCURACY_VERT", R_EXACTITUD, -1, QUALITAT_MD_VERTICAL, nullptr, false},
    {"QUALITATISO:POSITIONALACCURACY_TEMP", R_EXACTITUD, -1, QUALITAT_MD_TEMPORAL, nullptr, false},
    {"QUALITATISO:CAMP", R_CAMPS_QISO, -1, 0, FillsCampsQISO, true},
    {"VECTOR", R_VECTOR, -1, 0, nullptr, false},
    {"GRID", R_GRID, -1, 0, nullptr, false},
    {"GRIDGEORECTIFIED", R_GRIDGEOREC, -1, 0, nullptr, false},
    {"GRIDGEOREFERENCIABLE", R_GRIDGEOREF, -1, 0, nullptr, false},
    {"TAULA_PRINCIPAL", R_TAULA_PRINCIPAL, -1, 0, FillsTaulaPrincipal, true},
    {"ATTRIBUTE_DATA", R_ATTRIBUTE_DATA, -1, 0, FillsAttributeData, true},
    {"QUALITY:LINEAGE:PROCESS", R_PROCESSOS, 0, 0, FillsProces, false},
    {"DISTRIBUTION_INFO:ORGANISMES", R_DISTRIBUIDORS, 0, 0, FillsDistribuidor, false},
    {"DISTRIBUTION_INFO:FORMATS", R_FORMATS, 0, 0, nullptr, false},
    {"DISTRIBUTION_INFO:TRANSFER_OPTIONS", R_OPCIONS, 0, 0, FillsOpcions, false},
};
const BlocMD &BlocAttributeData() { return BlocsMD[34]; }

std::string MarcaInici(const char *nom) { return std::string("<!-- ##") + nom + TANCA; }
std::string MarcaFi(const char *nom) { return std::string("<!-- ##Fi") + nom + TANCA; }

// Removes the start and end markers of the blocks nested in a block, at every depth.
void TreuMarquesFills(std::string &linia, const BlocMD *const *fills)
{
    for (; fills && *fills; fills++) {
        TreuTotesLesAparicions(linia, MarcaInici((*fills)->nom));
        TreuTotesLesAparicions(linia, MarcaFi((*fills)->nom));
        TreuMarquesFills(linia, (*fills)->fills);
    }
}

// ---- State of one expansion ---------------------------------------------------------------------------

// What the keys of a line see: the items of the enclosing repetitions.
struct Ambit {
    uint32_t Index[4] = {0, 0, 0, 0};
    uint8_t TipusQualitat = QUALITAT_MD_HORITZONTAL;
    bool claus_taula = false;
    const BD_TAULA *taula = nullptr;
    uint32_t IndexCamp = 0;
    const PARAMETRES_QUALITAT *qualitat = nullptr;
    const PARAMETRE_QUALITAT *parametre = nullptr;
    uint32_t IndexIndicador = 0, IndexMesura = 0;
    const DADES_ORGANISME *organisme = nullptr;
    const PROCES_LLINATGE *proces = nullptr;
    const DISTRIBUIDOR *distribuidor = nullptr;
    const OPCIO_TRANSFERENCIA *opcio = nullptr;
    const RESTRICCIO *restriccio = nullptr;
    uint32_t banda = BANDA_CAPA_MD;
};

struct Expansio {
    const METADADES_CAPA *md;
    const char *NomPlantilla, *NomFitxerDades, *ParamClauText, *TitolErrors;
    int AvaluaCondicionals, OpcioClaus, IconesAmbCami;
    uint32_t IndexLlengua;
    uint8_t TipusSortida = 0;
    int LlenguaMissatges = 0;
    FILE *f = nullptr;
    std::string linia;
    std::string sortida;
    bool hi_ha_sortida = false;
    char *BufferTreball = nullptr;
    uint32_t MidaBufferTreball = 0;
    int profunditat = 0; // open conditional regions being dropped
    int talla = 0;       // the current line opened a dropped region
    bool amb_ancores = false;
    int blocs_taules[4] = {0, 0, 0, 0}; // main table, its fields, TAULA, TAULA:CAMP blocks in the template
    std::vector<const void *> cami_taules; // associated tables being described, outermost first
};

void MostraError(const Expansio &e, const std::string &text) { MostraMissatgeErrorAmbTitol(text.c_str(), e.TitolErrors); }

// Reads the next template line into e.linia with a single line feed for its end. 1 read, 0 end of the
// template, -1 too long (reported).
int LlegeixLinia(Expansio &e)
{
    e.linia.clear();
    char tros[8192];
    while (fgets(tros, sizeof tros, e.f)) {
        e.linia.append(tros);
        if (e.linia.size() > MAX_LINIA_PLANTILLA_MD + 1) break; // too long whatever its end
        if (!e.linia.empty() && e.linia.back() == '\n') break;
    }
    if (e.linia.empty()) return 0;
    size_t n = e.linia.size();
    if (n >= 2 && e.linia[n - 1] == '\n' && e.linia[n - 2] == '\r') e.linia.erase(n - 2, 1);
    if (e.linia.size() >= MAX_LINIA_PLANTILLA_MD + 1) {
        // Only the line's beginning goes into the message: the line may be of any length.
        std::string inici = e.linia.substr(0, 60) + "...";
        MostraError(e, FormataMissatge(409, inici.c_str(), e.NomPlantilla, MAX_LINIA_PLANTILLA_MD));
        return -1;
    }
    return 1;
}

// ---- Resolution of one line ---------------------------------------------------------------------------

// The value of a key where the line stands; conditional tests get no ParamClauText.
char *ValorClau(Expansio &e, const Ambit &a, const std::string &clau, bool condicional)
{
    if (a.claus_taula)
        return ValorClauTaulaCamp(clau.c_str(), a.taula, a.IndexCamp, a.parametre, a.IndexIndicador, a.IndexMesura,
                                  e.amb_ancores, e.TitolErrors, e.TipusSortida, e.LlenguaMissatges, e.IndexLlengua,
                                  e.md->VisioGeneral.CoverageContentType);
    return ValorClauMetadades(clau.c_str(), e.md, e.NomFitxerDades, a.Index[0], a.Index[1], a.Index[2], a.Index[3],
                              condicional ? nullptr : e.ParamClauText, e.OpcioClaus, e.TitolErrors, e.TipusSortida,
                              e.LlenguaMissatges, e.IndexLlengua, a.TipusQualitat, &e.BufferTreball,
                              &e.MidaBufferTreball);
}

// A region is dropped when its key's value is blank (counted as "Si" when conditions are not evaluated) or
// "Not applicable".
bool RegioBuida(Expansio &e, const Ambit &a, const std::string &clau)
{
    char *v = ValorClau(e, a, clau, true);
    bool buida = (e.AvaluaCondicionals && EsCadenaBuida(v)) || !strcmp(v, stb(0, 1126, e.LlenguaMissatges));
    AlliberaValorMD(v);
    return buida;
}

// The first opening marker that has its closing text on the line, searching from pos; npos when none.
size_t CercaObertura(const std::string &l, size_t pos, size_t fins = std::string::npos)
{
    for (size_t o = l.find(OBRE_SI, pos); o != std::string::npos && o < fins; o = l.find(OBRE_SI, o + 1))
        if (l.find(TANCA, o + sizeof OBRE_SI - 1) != std::string::npos) return o;
    return std::string::npos;
}

void BuidaSiNomesSalt(std::string &l)
{
    if (l == "\n") l.clear();
}

void ResolCondicionalsLinia(Expansio &e, const Ambit &a)
{
    std::string &l = e.linia;
    const size_t lo = sizeof OBRE_SI - 1, lt = sizeof TANCA - 1, lf = sizeof FI_SI - 1;
    for (;;) {
        size_t o = CercaObertura(l, 0);
        size_t c = l.find(FI_SI);
        if (o == std::string::npos && c == std::string::npos) break;
        if (c != std::string::npos && (o == std::string::npos || c < o)) {
            if (e.profunditat > 0) {
                e.profunditat--;
                l.erase(0, c + lf);
            } else l.erase(c, lf);
            if (o == std::string::npos) BuidaSiNomesSalt(l);
            continue;
        }
        if (c != std::string::npos) {
            // The innermost pair: the last opening before the first closing.
            size_t in = o;
            for (size_t p = CercaObertura(l, o + 1, c); p != std::string::npos; p = CercaObertura(l, p + 1, c)) in = p;
            size_t t = l.find(TANCA, in + lo);
            if (t > c) {
                // The opening's own closing text lies beyond the region's end: not a marker of this pair.
                l.erase(c, lf);
                continue;
            }
            std::string clau = l.substr(in + lo, t - in - lo);
            if (!RegioBuida(e, a, clau)) {
                l.erase(c, lf);
                l.erase(in, t + lt - in);
            } else {
                l.erase(in, c + lf - in);
                BuidaSiNomesSalt(l);
            }
            continue;
        }
        size_t t = l.find(TANCA, o + lo);
        std::string clau = l.substr(o + lo, t - o - lo);
        if (e.profunditat > 0 || RegioBuida(e, a, clau)) {
            int mes = 0;
            for (size_t p = CercaObertura(l, t + lt); p != std::string::npos; p = CercaObertura(l, p + 1)) mes++;
            e.profunditat += 1 + mes;
            l.clear();
            e.talla = 1;
            break;
        }
        l.erase(0, t + lt);
    }
}

const char *const ClausAmbGraus[] = {"OVERVIEW:ASPECTES_TECNICS:PLAT_INSTR_INFO:InstrumentAttitude_degDeriv",
                                     "OVERVIEW:ASPECTES_TECNICS:PLAT_INSTR_INFO:InstrumentAttitude_degCapci",
                                     "OVERVIEW:ASPECTES_TECNICS:PLAT_INSTR_INFO:InstrumentAttitude_degAlete"};

void ResolClausLinia(Expansio &e, const Ambit &a)
{
    struct Forma {
        const char *prefix, *tanca;
        int tipus; // 0 key value with units, 1 key value, 2 message
    };
    static const Forma formes[] = {{"<!-- ##ReadClauText:", "## -->", 0},
                                   {"!-- ##ReadClauText:", "## --!", 1},
                                   {"<!-- ##STB:", "## -->", 2}};
    // One walk over the line as the template has it: each marker is replaced by its value and the walk goes
    // on after the marker, so a value (a REL text holding marker text) is never read for markers. The
    // same marker again on the line takes the same value without resolving it twice. A form whose marker
    // has no closing resolves nothing more on the line.
    const std::string &l = e.linia;
    std::string sortida;
    std::map<std::pair<int, std::string>, std::string> resolts;
    bool activa[3] = {true, true, true};
    size_t pos = 0;
    for (;;) {
        int k = -1;
        size_t p = std::string::npos;
        for (int i = 0; i < 3; i++) {
            if (!activa[i]) continue;
            size_t q = l.find(formes[i].prefix, pos);
            if (q < p) p = q, k = i;
        }
        if (k < 0) break;
        const Forma &f = formes[k];
        const size_t lp = strlen(f.prefix), lt = strlen(f.tanca);
        size_t t = l.find(f.tanca, p + lp);
        if (t == std::string::npos) {
            activa[k] = false;
            continue;
        }
        std::string marca = l.substr(p, t + lt - p);
        auto ja = resolts.find({k, marca});
        if (ja == resolts.end()) {
            std::string clau = l.substr(p + lp, t - p - lp);
            bool maj = clau.compare(0, 4, "MAJ:") == 0;
            if (maj) clau.erase(0, 4);
            std::string valor;
            if (f.tipus == 2) {
                uint16_t id = stbCercaIDDeDescriptor(clau.c_str());
                char *v = CopiaValorMD(id == STB_ID_NO_TROBAT ? clau.c_str() : stb(0, id, e.LlenguaMissatges));
                v = AdaptaValorPaginaMD(EscapaTextPerSortida(v, e.TipusSortida), e.TipusSortida, 0);
                valor = v;
                AlliberaValorMD(v);
            } else {
                char *v = ValorClau(e, a, clau, false);
                valor = v;
                AlliberaValorMD(v);
                if (f.tipus == 0 && !a.claus_taula && !valor.empty()) {
                    for (const char *g : ClausAmbGraus)
                        if (clau == g) valor += " deg";
                    if (clau == "OVERVIEW:ASPECTES_TECNICS:PLAT_INSTR_INFO:FocalLength_mm") valor += " mm";
                }
            }
            if (maj) valor = MajusculesValorMD(valor);
            // Paragraphs of a text stay apart on an HTML page; the tag form may stand in an attribute.
            if (f.tipus != 1 && e.TipusSortida == SORTIDA_MD_HTML) valor = SaltsDeLiniaHTMLMD(valor);
            ja = resolts.emplace(std::make_pair(k, marca), valor).first;
        }
        sortida.append(l, pos, p - pos);
        sortida += ja->second;
        pos = t + lt;
    }
    if (pos == 0) return;
    sortida.append(l, pos, std::string::npos);
    e.linia = std::move(sortida);
}

void ResolLinia(Expansio &e, const Ambit &a)
{
    ResolCondicionalsLinia(e, a);
    ResolClausLinia(e, a);
}

void Afegeix(Expansio &e, const std::string &text)
{
    e.sortida += text;
    e.hi_ha_sortida = true;
}

// ---- Repetitions --------------------------------------------------------------------------------------

const DADES_ORGANISME *OrganismeOV(const METADADES_CAPA *md, uint32_t i)
{
    return md->VisioGeneral.Organismes && i < md->VisioGeneral.nOrganismes ? &md->VisioGeneral.Organismes[i] : nullptr;
}

// The items of one block where it stands: their number, and for the blocks whose items are not a plain
// count, where each one is.
struct Items {
    uint32_t n = 0;
    std::vector<uint32_t> posicions;               // role blocks: the parties' places in the overview list
    std::vector<std::array<uint32_t, 3>> ternes;   // quality walks: parameter, indicator, measure
};

// The quality tree that an ISO element group of a field or band walks: the band's reference-system quality
// for positional accuracy (images only), else the band's own quality (images) or the field's (other kinds).
const PARAMETRES_QUALITAT *QualitatGrupISO(const METADADES_CAPA *md, const Ambit &a, uint8_t grup)
{
    const bool imatge = md->VisioGeneral.objects == 'I';
    if (grup == 1) return imatge ? DonaQualitatPerTipus(md, QUALITAT_MD_HORITZONTAL, a.IndexCamp) : nullptr;
    if (imatge && !(a.taula && a.taula->TipusBD == BD_BANDES)) return nullptr;
    return DonaQualitatCampMD(a.taula, a.IndexCamp);
}

// The ISO 19115 data-quality elements of a group: 1 positional, 2 thematic, 3 completeness, 0 any.
bool EsDelGrupISO(int element, uint8_t grup)
{
    switch (grup) {
    case 1: return element == 1 || element == 2;
    case 2: return element == 4 || element == 6;
    case 3: return element == 7 || element == 8;
    default: return true;
    }
}

int TipusRepresentacio(Expansio &e)
{
    char *t = DonaTipusRepresentacioEspacial(e.md, e.NomFitxerDades, e.OpcioClaus, e.LlenguaMissatges, 0);
    int r = !strcmp(t, "vector") ? 1 : !strcmp(t, "grid") ? 2 : 0;
    AlliberaValorMD(t);
    return r;
}

void ComptaItems(Expansio &e, const BlocMD &b, const Ambit &a, Items &it)
{
    const METADADES_CAPA *md = e.md;
    const DADES_ORGANISME *o = a.organisme;
    switch (b.rep) {
    case R_IDIOMES_MD: it.n = md->metadades.nLanguage; break;
    case R_ORGANISMES_MD: it.n = md->metadades.nOrganismes; break;
    case R_TITOLS: it.n = md->identificacio.nAlternateTitle; break;
    case R_IDIOMES_ID:
        it.n = md->hierarchyLevel == 2 ? md->identificacio.nLanguage : md->metadades.nLanguage;
        break;
    case R_TOPIC: it.n = 20; break;
    case R_PARAULES: it.n = md->identificacio.nParaulesClau; break;
    case R_AGREGACIO: it.n = md->identificacio.nAggregationInfo; break;
    case R_ROL:
        for (uint32_t i = 0; i < md->VisioGeneral.nOrganismes; i++)
            if (OrganismeOV(md, i)->role == b.param) it.posicions.push_back(i);
        it.n = (uint32_t)it.posicions.size();
        break;
    case R_ORGANISMES_OV: it.n = md->VisioGeneral.nOrganismes; break;
    case R_RECURSOS_PRIMER_OV: it.n = OrganismeOV(md, 0) ? OrganismeOV(md, 0)->nRecursos : 0; break;
    case R_RESTRICCIONS: it.n = md->VisioGeneral.CONSTRAINTS ? md->VisioGeneral.nConstraints : 0; break;
    case R_LIMITACIONS: it.n = a.restriccio ? a.restriccio->nTexts : 0; break;
    case R_LEGAL9: it.n = a.restriccio && a.restriccio->Legal ? 9 : 0; break;
    case R_ALTRES_LEGALS: it.n = a.restriccio && a.restriccio->Legal ? a.restriccio->Legal->nOtherConstraints : 0; break;
    case R_DATES_ACT: it.n = md->VisioGeneral.nActualizationDate > 0 ? (uint32_t)md->VisioGeneral.nActualizationDate : 0; break;
    case R_DATES_CONT: it.n = md->DescEspacial.nContentDate > 0 ? (uint32_t)md->DescEspacial.nContentDate : 0; break;
    case R_DATES_CONT_BANDA: {
        const DESCRIPCIO_BANDA *d = DonaBandaMD(md, a.Index[0]);
        it.n = d && d->DescEspacial.nContentDate > 0 ? (uint32_t)d->DescEspacial.nContentDate : 0;
        break;
    }
    case R_CICLATS: it.n = md->VisioGeneral.objects == 'A' ? md->VisioGeneral.AspectesTecnics.nCiclat : 0; break;
    case R_BANDES: it.n = DonaNombreBandesCapa(md); break;
    case R_PARAMS_PROJ:
        it.n = md->SRH.SistemaReferencia && md->SRH.SistemaReferencia->Projeccio.Parametres
                   ? md->SRH.SistemaReferencia->Projeccio.NParametres
                   : 0;
        break;
    case R_QUALITAT: {
        const PARAMETRES_QUALITAT *q = b.claus_taula ? DonaQualitatCampMD(a.taula, a.IndexCamp)
                                                     : DonaQualitatPerTipus(md, b.param, a.banda);
        it.n = q && q->n && q->Parametres ? 1 : 0;
        break;
    }
    case R_Q_PARAMETRE: it.n = a.qualitat ? a.qualitat->n : 0; break;
    case R_Q_INDICADOR: it.n = a.parametre ? a.parametre->nIndicadors : 0; break;
    case R_Q_MESURA:
        it.n = a.parametre && a.IndexIndicador < a.parametre->nIndicadors
                   ? a.parametre->Indicadors[a.IndexIndicador].nMesures
                   : 0;
        break;
    case R_EXACTITUD:
    case R_CAMP_PQ: {
        const PARAMETRES_QUALITAT *q = b.rep == R_EXACTITUD ? DonaQualitatPerTipus(md, b.param, BANDA_CAPA_MD)
                                                            : QualitatGrupISO(md, a, b.param);
        for (uint32_t p = 0; q && q->Parametres && p < q->n; p++)
            for (uint32_t i = 0; i < q->Parametres[p].nIndicadors; i++) {
                if (b.rep == R_CAMP_PQ && !EsDelGrupISO(DonaNumElementDQ(&q->Parametres[p], i), b.param)) continue;
                for (uint32_t m = 0; m < q->Parametres[p].Indicadors[i].nMesures; m++) it.ternes.push_back({p, i, m});
            }
        it.n = (uint32_t)it.ternes.size();
        break;
    }
    case R_CAMPS_QISO: it.n = md->taula.descriptor ? DonaNCampsBD(&md->taula) : 0; break;
    case R_VECTOR: it.n = TipusRepresentacio(e) == 1; break;
    case R_GRID: it.n = TipusRepresentacio(e) == 2; break;
    case R_GRIDGEOREC: it.n = TipusRepresentacio(e) == 2 && md->SRH.tipus == SRH_CARTOGRAFIC; break;
    case R_GRIDGEOREF: it.n = TipusRepresentacio(e) == 2 && md->SRH.tipus != SRH_CARTOGRAFIC; break;
    case R_TAULA_PRINCIPAL: it.n = md->taula.TipusBD == BD_DBF ? 1 : 0; break;
    case R_ATTRIBUTE_DATA: it.n = md->taula.TipusBD == BD_BANDES ? 1 : 0; break;
    case R_CAMPS: it.n = DonaNCampsBD(a.taula); break;
    case R_PROCESSOS: it.n = md->llinatge.Processos ? md->llinatge.nProcessos : 0; break;
    case R_ORGANISMES_PROCES: it.n = a.proces && a.proces->Organismes ? a.proces->nOrganismes : 0; break;
    case R_TOLERANCIES: it.n = a.proces && a.proces->Tolerancies ? a.proces->nTolerancies : 0; break;
    case R_DISTRIBUIDORS: it.n = md->distribucio.Distributors ? md->distribucio.nDistributors : 0; break;
    case R_PROCESSOS_COMANDA: it.n = a.distribuidor ? a.distribuidor->nProcessosComanda : 0; break;
    case R_OPCIONS_DIST: it.n = a.distribuidor && a.distribuidor->TransferOptions ? a.distribuidor->nTransferOptions : 0; break;
    case R_RECURSOS_OPCIO: it.n = a.opcio && a.opcio->Recursos ? a.opcio->nRecursos : 0; break;
    case R_FORMATS9: it.n = a.distribuidor && a.distribuidor->nFormat ? 9 : 0; break;
    case R_FORMATS: it.n = md->distribucio.Format ? md->distribucio.nFormat : 0; break;
    case R_OPCIONS: it.n = md->distribucio.TransferOptions ? md->distribucio.nTransferOptions : 0; break;
    case R_O_RECURSOS: it.n = o ? o->nRecursos : 0; break;
    case R_O_VEU: it.n = o ? o->nPhoneVoice : 0; break;
    case R_O_FAX: it.n = o ? o->nPhoneFacsimile : 0; break;
    case R_O_ADRECA: it.n = o ? o->nDeliveryPoint : 0; break;
    case R_O_CORREU: it.n = o ? o->nElectronicMailAddress : 0; break;
    }
}

// Sets the scope of item k of the block.
void PrepraItem(Expansio &e, const BlocMD &b, Ambit &a, const Items &it, uint32_t k)
{
    const METADADES_CAPA *md = e.md;
    if (b.index >= 0) a.Index[b.index] = k;
    switch (b.rep) {
    case R_ORGANISMES_MD: a.organisme = &md->metadades.Organismes[k]; break;
    case R_ROL:
        a.Index[0] = it.posicions[k];
        a.organisme = OrganismeOV(md, it.posicions[k]);
        break;
    case R_ORGANISMES_OV: a.organisme = OrganismeOV(md, k); break;
    case R_RECURSOS_PRIMER_OV: a.Index[0] = 0; break;
    case R_RESTRICCIONS: a.restriccio = &md->VisioGeneral.CONSTRAINTS[k]; break;
    case R_BANDES:
        a.banda = k;
        if (b.param) a.TipusQualitat = b.param;
        break;
    case R_QUALITAT: {
        a.TipusQualitat = b.param;
        if (b.claus_taula) a.qualitat = DonaQualitatCampMD(a.taula, a.IndexCamp);
        else {
            a.qualitat = DonaQualitatPerTipus(md, b.param, a.banda);
            a.Index[0] = a.banda;
        }
        break;
    }
    case R_Q_PARAMETRE:
        a.parametre = &a.qualitat->Parametres[k];
        a.IndexIndicador = a.IndexMesura = 0;
        break;
    case R_Q_INDICADOR: a.IndexIndicador = k; break;
    case R_Q_MESURA: a.IndexMesura = k; break;
    case R_EXACTITUD:
        a.TipusQualitat = b.param;
        a.Index[0] = 0;
        a.Index[1] = it.ternes[k][0], a.Index[2] = it.ternes[k][1], a.Index[3] = it.ternes[k][2];
        break;
    case R_CAMP_PQ: {
        const PARAMETRES_QUALITAT *q = QualitatGrupISO(md, a, b.param);
        a.parametre = &q->Parametres[it.ternes[k][0]];
        a.IndexIndicador = it.ternes[k][1], a.IndexMesura = it.ternes[k][2];
        break;
    }
    case R_CAMPS_QISO:
        a.taula = &md->taula;
        a.IndexCamp = k;
        a.parametre = nullptr;
        break;
    case R_TAULA_PRINCIPAL:
    case R_ATTRIBUTE_DATA:
        a.taula = &md->taula;
        a.IndexCamp = 0;
        break;
    case R_CAMPS:
        a.IndexCamp = k;
        a.banda = k;
        break;
    case R_PROCESSOS: a.proces = &md->llinatge.Processos[k]; break;
    case R_ORGANISMES_PROCES: a.organisme = &a.proces->Organismes[k]; break;
    case R_DISTRIBUIDORS:
        a.distribuidor = &md->distribucio.Distributors[k];
        a.organisme = &a.distribuidor->organisme;
        break;
    case R_OPCIONS_DIST: a.opcio = &a.distribuidor->TransferOptions[k]; break;
    case R_OPCIONS: a.opcio = &md->distribucio.TransferOptions[k]; break;
    default: break;
    }
    if (b.claus_taula) a.claus_taula = true;
}

int FallaBloc(Expansio &e, const char *marca)
{
    MostraError(e, FormataMissatge(851, marca));
    return 1;
}

int ExpandeixTaulesAssociades(Expansio &e, long inici, const BD_TAULA *taula, int nivell);

// Reads on to the line that holds the end marker. 0 found (e.linia holds it), 1 failed (reported).
int CercaFinal(Expansio &e, const std::string &fi)
{
    for (;;) {
        int r = LlegeixLinia(e);
        if (r < 0) return 1;
        if (r == 0) {
            std::string m = std::string("\n\n") + stb(0, 478, IDIOMA_ACTUAL) + ": " + fi + "\n\n";
            MostraError(e, m);
            return 1;
        }
        if (e.linia.find(fi) != std::string::npos) return 0;
    }
}

int ExpandeixBlocQualitat(Expansio &e, const BlocMD &b, const Ambit &exterior);

// Expands a block whose start-marker line has just been read. Afterwards e.linia holds the block's
// end-marker line, which the caller copies. 0 done, 1 failed (reported).
int ExpandeixBloc(Expansio &e, const BlocMD &b, const Ambit &exterior, bool sense_items = false)
{
    const std::string fi = MarcaFi(b.nom);
    long inici = ftell(e.f);
    if (CercaFinal(e, fi)) return 1;
    std::string linia_fi = e.linia;
    Items it;
    if (!sense_items) ComptaItems(e, b, exterior, it);
    // The quality and associated-table routines keep the region state of the line that called them.
    const bool estat_propi = b.rep == R_QUALITAT;
    const int profunditat = e.profunditat, talla = e.talla;
    int *dins_rol = nullptr;
    if (b.rep == R_ROL) {
        CONTEXT_DOCUMENT_MD *c = DonaContextDocumentMD();
        int *flags[] = {&c->DinsCoordinador, &c->DinsPromotor, &c->DinsEditor, &c->DinsDistribuidor};
        dins_rol = flags[b.param];
        *dins_rol = 1;
    }
    // The projection's parameters count the false easting and northing tags written; the units element of
    // both follows the first of them, once.
    const bool parametres_projeccio = b.rep == R_PARAMS_PROJ && e.md->SRH.SistemaReferencia;
    bool unitats_falsos = false;
    if (parametres_projeccio) NParamsProjeccioMD = 0;
    int resultat = 0;
    for (uint32_t k = 0; k < it.n && !resultat; k++) {
        if (parametres_projeccio && k && !unitats_falsos && NParamsProjeccioMD == 1 && e.profunditat == 0) {
            Afegeix(e, "<falseEastingNorthingUnits><uomName>m</uomName></falseEastingNorthingUnits>");
            unitats_falsos = true;
        }
        Ambit a = exterior;
        PrepraItem(e, b, a, it, k);
        if (fseek(e.f, inici, SEEK_SET)) {
            resultat = FallaBloc(e, MarcaInici(b.nom).c_str());
            break;
        }
        for (;;) {
            int r = LlegeixLinia(e);
            if (r < 0) {
                resultat = 1;
                break;
            }
            if (r == 0 || e.linia.find(fi) != std::string::npos) break;
            e.talla = 0;
            ResolLinia(e, a);
            for (const BlocMD *const *f = b.fills; f && *f && !resultat; f++)
                if (e.linia.find(MarcaInici((*f)->nom)) != std::string::npos)
                    resultat = (*f)->rep == R_QUALITAT ? ExpandeixBlocQualitat(e, **f, a) : ExpandeixBloc(e, **f, a);
            if (resultat) break;
            if (e.profunditat > 0 && !e.talla) continue;
            TreuMarquesFills(e.linia, b.fills);
            if (TeContingutText(e.linia.c_str())) Afegeix(e, e.linia);
        }
    }
    if (parametres_projeccio && !resultat && !unitats_falsos && NParamsProjeccioMD == 1 && e.profunditat == 0)
        Afegeix(e, "<falseEastingNorthingUnits><uomName>m</uomName></falseEastingNorthingUnits>");
    if (dins_rol) *dins_rol = 0;
    if (estat_propi) e.profunditat = profunditat, e.talla = talla;
    e.linia = linia_fi;
    return resultat;
}

// A data-quality section (horizontal or vertical reference system, temporal extent, a field of a table): the
// parameter, indicator and measure blocks repeated over the section's quality tree, nothing when the tree is
// empty. The section's entry in the block table (R_QUALITAT, with its children) says how; the block
// expansion does the repeating. 0 done, 1 failed (reported).
int ExpandeixBlocQualitat(Expansio &e, const BlocMD &b, const Ambit &exterior) { return ExpandeixBloc(e, b, exterior); }

// ---- Associated tables --------------------------------------------------------------------------------

// Describes, for every field of the table and every table associated with it, the block's lines over that
// table and its fields; then does the same for the tables associated with those, depth first by field. A
// table met again on its own path (an association that leads back to itself) or a path deeper than the
// limit stops the document. 0 done, 1 failed (reported).
int ExpandeixTaulesAssociades(Expansio &e, long inici, const BD_TAULA *taula, int nivell)
{
    if (!taula || !taula->descriptor) return 0;
    uint32_t ncamps = DonaNCampsBD(taula);
    for (uint32_t i = 0; i < ncamps; i++)
        for (uint32_t j = 0; j < DonaNTaulesAssociadesMD(taula, i); j++) {
            const BD_TAULA *t = DonaTaulaAssociadaMD(taula, i, j);
            if (!t) continue;
            Ambit a;
            a.claus_taula = true;
            a.taula = t;
            if (fseek(e.f, inici, SEEK_SET)) return 1;
            for (;;) {
                int r = LlegeixLinia(e);
                if (r < 0) return 1;
                if (r == 0) {
                    std::string m = std::string("\n\n") + stb(0, 478, IDIOMA_ACTUAL) + ": <!-- ##FiTAULA## -->\n\n";
                    MostraError(e, m);
                    return 1;
                }
                if (e.linia.find("<!-- ##FiTAULA## -->") != std::string::npos) break;
                e.talla = 0;
                ResolLinia(e, a);
                if (e.linia.find("<!-- ##TAULA:CAMP## -->") != std::string::npos) {
                    static const BlocMD *const fills_camp[] = {&CAMP_QUALITAT, nullptr};
                    static const BlocMD camps{"TAULA:CAMP", R_CAMPS, -1, 0, fills_camp, true};
                    if (ExpandeixBloc(e, camps, a)) return 1;
                }
                if (e.profunditat > 0 && !e.talla) continue;
                TreuTotesLesAparicions(e.linia, "<!-- ##TAULA:CAMP## -->");
                TreuTotesLesAparicions(e.linia, "<!-- ##FiTAULA:CAMP## -->");
                TreuMarquesFills(e.linia, FillsCamp);
                if (TeContingutText(e.linia.c_str())) Afegeix(e, e.linia);
            }
        }
    for (uint32_t i = 0; i < ncamps; i++)
        for (uint32_t j = 0; j < DonaNTaulesAssociadesMD(taula, i); j++) {
            const BD_TAULA *t = DonaTaulaAssociadaMD(taula, i, j);
            if (!t || !t->descriptor) continue;
            bool en_cami = false;
            for (const void *d : e.cami_taules) en_cami |= d == t->descriptor;
            if (en_cami || nivell >= MAX_NIVELLS_TAULES_MD) return 1;
            e.cami_taules.push_back(t->descriptor);
            int r = ExpandeixTaulesAssociades(e, inici, t, nivell + 1);
            e.cami_taules.pop_back();
            if (r) return 1;
        }
    return 0;
}

// The TAULA block: its lines over the associated tables, in a text that starts with "<br>".
int ExpandeixBlocTaula(Expansio &e)
{
    long inici = ftell(e.f);
    if (CercaFinal(e, "<!-- ##FiTAULA## -->")) return 1;
    std::string linia_fi = e.linia;
    long despres = ftell(e.f);
    const int profunditat = e.profunditat, talla = e.talla;
    std::string abans;
    abans.swap(e.sortida);
    bool hi_havia = e.hi_ha_sortida;
    e.sortida = "<br>";
    e.cami_taules.assign(1, e.md->taula.descriptor);
    int r = ExpandeixTaulesAssociades(e, inici, &e.md->taula, 1);
    e.cami_taules.clear();
    std::string text;
    text.swap(e.sortida);
    e.sortida.swap(abans);
    e.hi_ha_sortida = hi_havia;
    e.profunditat = profunditat, e.talla = talla;
    if (r || fseek(e.f, despres, SEEK_SET)) return FallaBloc(e, "<!-- ##TAULA## -->");
    TreuTotesLesAparicions(text, "<!-- ##TAULA## -->");
    TreuTotesLesAparicions(text, "<!-- ##FiTAULA## -->");
    if (TeContingutText(text.c_str())) Afegeix(e, text);
    e.linia = linia_fi;
    return 0;
}

// 1 when the line holds a start marker of a top-level block, which is then expanded; *falla on failure.
bool BlocDeNivellSuperior(Expansio &e, int *falla)
{
    Ambit a;
    for (const BlocMD &b : BlocsMD) {
        if (&b == &BlocAttributeData()) {
            static const char *const variants[] = {"<!-- ##ATTRIBUTE_DATA## -->",
                                                   "<!-- ##ATTRIBUTE_DATA:SiTotsOCapSonImageDescriptionIguals## -->",
                                                   "<!-- ##ATTRIBUTE_DATA:SiAlgunsSonImageDescription## -->"};
            for (int v = 0; v < 3; v++)
                if (e.linia.find(variants[v]) != std::string::npos) {
                    // Until the band-description test is at hand, the bands count as having no image
                    // descriptions: all alike, so the first variant expands and the second does not.
                    *falla = ExpandeixBloc(e, b, a, v == 2);
                    return true;
                }
            continue;
        }
        if (e.linia.find(MarcaInici(b.nom)) == std::string::npos) continue;
        if (b.rep == R_TAULA_PRINCIPAL && e.md->taula.TipusBD == BD_ODBC) {
            MostraError(e, stb(0, 9510, IDIOMA_ACTUAL));
            *falla = 1;
            return true;
        }
        *falla = b.rep == R_QUALITAT ? ExpandeixBlocQualitat(e, b, a) : ExpandeixBloc(e, b, a);
        return true;
    }
    if (e.linia.find("<!-- ##TAULA## -->") != std::string::npos) {
        *falla = ExpandeixBlocTaula(e);
        return true;
    }
    return false;
}

// Markers that a copied top-level line loses.
void TreuMarquesNivellSuperior(std::string &l)
{
    TreuTotesLesAparicions(l, ARBRE);
    for (const BlocMD &b : BlocsMD) {
        if (!strcmp(b.nom, "ATTRIBUTE_DATA:CAMP:TEMPORAL") || !strcmp(b.nom, "EXTENT:TEMPORAL:QUALITY") ||
            !strcmp(b.nom, "OVERVIEW:ORGANISME:ONLINE_RESOURCES"))
            continue;
        TreuTotesLesAparicions(l, MarcaInici(b.nom));
        TreuTotesLesAparicions(l, MarcaFi(b.nom));
    }
    TreuTotesLesAparicions(l, "<!-- ##ATTRIBUTE_DATA:SiTotsOCapSonImageDescriptionIguals## -->");
    TreuTotesLesAparicions(l, "<!-- ##ATTRIBUTE_DATA:SiAlgunsSonImageDescription## -->");
    TreuTotesLesAparicions(l, "<!-- ##TAULA## -->");
    TreuTotesLesAparicions(l, "<!-- ##FiTAULA## -->");
}

// The theme tree of the record's table as one piece: the head row of spacer cells, the tree's rows, the
// foot. 0, or 1 after the block's write error.
int ArbreTematic(Expansio &e)
{
    int w = ComptaNivellsArbreTematic(&e.md->taula, e.TitolErrors);
    if (w < 0) return FallaBloc(e, ARBRE);
    std::string separador = "blanc1p1.gif";
    if (e.IconesAmbCami) {
        char cami[261] = "icons/blanc1p1.gif";
        if (char *r = ComposaCamiFitxer(DirectoriIconesMD, cami, false)) separador = r;
    }
    std::string t = "<BR><BR><TABLE CELLPADDING=0 CELLSPACING=0>\r\n<TR>\r\n";
    for (int i = 0; i < w; i++) t += "<TD><IMG SRC='" + separador + "' WIDTH='16' HEIGHT='1'></TD>\r\n";
    t += "<TD><IMG SRC='" + separador + "' WIDTH='800' HEIGHT='1'></TD>\r\n</TR>\r\n";
    OPCIONS_ARBRE_MD op{(uint32_t)w, e.blocs_taules[0], e.blocs_taules[1], e.blocs_taules[2], e.blocs_taules[3],
                        e.TitolErrors, e.IndexLlengua, e.IconesAmbCami};
    std::vector<uint8_t> cami(MAX_CAMI_ARBRE_MD, 0);
    if (EscriuArbreTematic(t, &e.md->taula, e.NomFitxerDades, cami.data(), &op) < 0) return FallaBloc(e, ARBRE);
    t += "</TABLE>\r\n";
    Afegeix(e, t);
    return 0;
}

uint8_t TipusSortidaDeNom(const char *nom)
{
    char ext[16] = "";
    DonaExtensioFitxer(ext, sizeof ext, nom);
    if (!_stricmp(ext, "HTML") || !_stricmp(ext, "HTM")) return 1;
    if (!_stricmp(ext, "XML")) return 2;
    return 0;
}

// The body of one expansion, run with the run's context current. The document text or null.
char *Expansiona(Expansio &e)
{
    e.f = e.NomPlantilla ? ObreFitxer(e.NomPlantilla, "rb") : nullptr;
    if (!e.f) {
        MostraError(e, FormataMissatge(3, e.NomPlantilla ? e.NomPlantilla : ""));
        return nullptr;
    }
    e.LlenguaMissatges = DonaLlenguaMissatgesMD(&e.md->metadades.idiomes, (int)e.IndexLlengua);
    e.TipusSortida = TipusSortidaDeNom(e.NomPlantilla);
    e.MidaBufferTreball = 1024;
    e.BufferTreball = (char *)calloc(e.MidaBufferTreball + 1, 1);
    if (!e.BufferTreball) {
        MostraMissatgeError(stb(0, 264, IDIOMA_ACTUAL));
        fclose(e.f);
        return nullptr;
    }
    // Pre-scan: which table blocks and whether a theme tree is there (its anchors link to them).
    int falla = 0;
    for (int r; (r = LlegeixLinia(e)) != 0;) {
        if (r < 0) {
            falla = 1;
            break;
        }
        static const std::vector<std::vector<const char *>> marques = {
            {"<!-- ##TAULA_PRINCIPAL## -->", "<!-- ##ATTRIBUTE_DATA## -->"},
            {"<!-- ##TAULA_PRINCIPAL:CAMP## -->", "<!-- ##ATTRIBUTE_DATA:CAMP## -->"},
            {"<!-- ##TAULA## -->"},
            {"<!-- ##TAULA:CAMP## -->"},
            {ARBRE}};
        bool fet = false;
        for (size_t k = 0; k < marques.size() && !fet; k++)
            for (const char *m : marques[k])
                if (!fet && e.linia.find(m) != std::string::npos) {
                    if (k < 4) e.blocs_taules[k] = 1;
                    else e.amb_ancores = true;
                    fet = true;
                }
    }
    if (!falla && fseek(e.f, 0, SEEK_SET)) falla = 1;
    while (!falla) {
        if (AturaGeneracioMD && !ContinuaAmbMDInsuficients) break;
        int r = LlegeixLinia(e);
        if (r < 0) falla = 1;
        if (r <= 0) break;
        e.talla = 0;
        Ambit a;
        ResolLinia(e, a);
        if (BlocDeNivellSuperior(e, &falla)) {
            if (falla) break;
        } else if (e.linia.find(ARBRE) != std::string::npos) {
            if (!(e.profunditat > 0 && !e.talla) && e.md->taula.descriptor && ArbreTematic(e)) falla = 1;
            IconesMDUsades = 1;
            if (falla) break;
        }
        if (e.profunditat > 0 && !e.talla) continue;
        TreuMarquesNivellSuperior(e.linia);
        if (TeContingutText(e.linia.c_str())) Afegeix(e, e.linia);
    }
    fclose(e.f);
    free(e.BufferTreball);
    if (falla) return nullptr;
    if (AturaGeneracioMD && !ContinuaAmbMDInsuficients) return nullptr;
    if (!e.hi_ha_sortida) return nullptr;
    // XML 1.0 holds no control character but tab, line feed and carriage return, and HTML parsers refuse
    // them too: a REL text holding one (a form feed, an escape) leaves it out of the document.
    if (e.TipusSortida == SORTIDA_MD_HTML || e.TipusSortida == SORTIDA_MD_XML)
        e.sortida.erase(std::remove_if(e.sortida.begin(), e.sortida.end(),
                                       [](char c) {
                                           return (unsigned char)c < 0x20 && c != '\t' && c != '\n' && c != '\r';
                                       }),
                        e.sortida.end());
    char *text = strdup(e.sortida.c_str());
    if (!text) MostraMissatgeError(stb(0, 264, IDIOMA_ACTUAL));
    return text;
}

} // namespace

char *ExpandeixPlantillaMD(const METADADES_CAPA *Metadades, const char *NomPlantilla, const char *NomFitxerDades,
                           int AvaluaCondicionals, const char *ParamClauText, int OpcioClaus, const char *TitolErrors,
                           int IndexLlengua, int IconesAmbCami, int Continua, char **Informe)
{
    if (!Metadades) return nullptr;
    // The run's own context: nothing of an earlier run, stop request included, reaches this one.
    CONTEXT_DOCUMENT_MD context{};
    std::unordered_map<const void *, unsigned> identitats;
    context.Identitats = &identitats;
    context.ContinuaAmbInsuficients = Continua;
    context.InformeInsuficients = Informe;
    // The run's report starts empty: a second check of the run replaces the first one's block.
    if (Informe) *Informe = nullptr;
    CONTEXT_DOCUMENT_MD *abans = EstableixContextDocumentMD(&context);

    Expansio e;
    e.md = Metadades;
    e.NomPlantilla = NomPlantilla;
    e.NomFitxerDades = NomFitxerDades;
    e.ParamClauText = ParamClauText;
    e.TitolErrors = TitolErrors;
    e.AvaluaCondicionals = AvaluaCondicionals;
    e.OpcioClaus = OpcioClaus;
    e.IconesAmbCami = IconesAmbCami;
    e.IndexLlengua = IndexLlengua >= 0 && IndexLlengua < N_IDIOMES_MD ? (uint32_t)IndexLlengua : 0;
    char *text = Expansiona(e);

    EstableixContextDocumentMD(abans);
    // The icon copy that follows the expansion reads whether this document received a theme tree.
    DonaContextDocumentMD()->IconesUsades = context.IconesUsades;
    return text;
}
