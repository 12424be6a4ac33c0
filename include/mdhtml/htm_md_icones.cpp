// Section icons, topic categories, keywords, INSPIRE themes and thesauri of the metadata documents. Every
// picture is a PNG of the template folder embedded as base64 data, so that a document needs no file beside
// it; a picture that is missing or unreadable makes its value empty, and a list with pictures empty as a
// whole.
#include "mdhtml/htm_md_icones.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cgi/b64.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/datahora.h"
#include "general/directori.h"
#include "general/fitxer.h"
#include "general/fitxpar.h"
#include "general/LecQXPar.h"
#include "general/missatge.h"
#include "general/ordres.h"
#include "general/stb.h"
#include "mdhtml/htm_md_families.h"
#include "mdhtml/htm_md_format.h"
#include "mdhtml/htm_md.h"
#include "mdhtml/htm_md_valors.h"
#include "refsys/f_snyder.h"
#include "metadata/md_niv2_categories.h"
#include "metadata/md_niv2_paraules_clau.h"
#include "metadata/metadades.h"
#include "metadata/metadades_rel.h"
#include "metadata/qualitat_organisme.h"
#include "rel/codisiso.h"

// Answers the icon, topic and keyword keys of a document. ValorClauIconesMD compares the key and
// calls one getter, which returns a text to release with AlliberaValorMD; null from the dispatcher
// means the key belongs to another family. Pictures pass through ImatgeBase64MD, which looks in
// the folder named here, so it has to be set before documents are made. Thesaurus getters first
// find the keyword by index, then in general prefer the record of the thesaurus table and fall
// back on values fixed here or on the configured organisation.
char DirectoriPlantillaMD[260] = "";

namespace {

// Position ties each picture to the key at the same index of kClausIconesSeccioMD, so both lists
// must change together.
const char *const kIconesSeccioMD[] = {"pestanyes\\metadata.png",      "pestanyes\\identification.png",
                                       "pestanyes\\overview.png",      "pestanyes\\refsystem.png",
                                       "pestanyes\\extent.png",        "pestanyes\\attributedata.png",
                                       "pestanyes\\lineage.png",       "pestanyes\\distribution.png"};
const char *const kClausIconesSeccioMD[] = {"Icon_METADATA",      "Icon_IDENTIFICATION", "Icon_OVERVIEW",
                                            "Icon_REFSYSTEM",     "Icon_EXTENT",         "Icon_ATTRIBUTEDATA",
                                            "Icon_LINEAGE",       "Icon_DISTRIBUTION"};
// Indexed by the category number itself, 1 to 19; entry 0 only fills the unused place.
// MD_TopicCategoryCode starts at category 1 and is read with categoria - 1.
const char *const kIconesCategoriaMD[] = {
    "desconegut", "farming",    "biota",    "boundaries", "climate",   "economy",   "elevation",
    "environment", "information", "health", "imagery",    "military",  "waters",    "location",
    "oceans",     "cadastre",   "society",  "structure",  "transportation", "utilities"};
// The order is the numbering: a theme's code is found at keyword_id minus kPrimerTemaINSPIRE, so
// inserting or sorting entries would give themes the wrong icon.
const char *const kTemesINSPIREMD[] = {"AD", "AU", "AF", "AM", "AC", "BR", "BU", "CP", "RS", "EL", "ER", "EF",
                                       "GG", "GN", "GE", "HB", "HH", "HY", "LC", "LU", "MF", "MR", "NZ", "OF",
                                       "OI", "PD", "PF", "PS", "SR", "SO", "SD", "SU", "TN", "US"};
constexpr uint32_t kPrimerTemaINSPIRE = 900000;
// Thesaurus numbers as kept in Origen. They count from 1, since 0 means that the keyword has no
// thesaurus, and number n is row n - 1 of the thesaurus table.
constexpr uint8_t kTesaureGEMET = 4, kTesaureTemesINSPIRE = 5;
constexpr int32_t kTipusParaulaTema = 5;

// A picture of the template folder as base64, or empty.
std::string ImatgeBase64MD(const char *nom)
{
    std::string cami;
    if (DirectoriPlantillaMD[0] == '\0')
        cami = nom;
    else if (!ComposaCamiCopia(DirectoriPlantillaMD, nom, true, &cami))
        return std::string();
    if (AccesFitxer(cami.c_str(), 0) != 0) return std::string();
    char *b64 = LlegeixFitxerEnBase64(cami.c_str(), nullptr, nullptr, nullptr);
    // The reader's buffer is copied and then freed here; a null result becomes an empty string,
    // which callers take as a missing picture.
    std::string r = b64 ? b64 : "";
    free(b64);
    return r;
}

std::string EtiquetaImatgePNG(const std::string &b64)
{
    return "<img src=\"data:image/png;base64," + b64 + "\">";
}

// Null when the list is absent or the index is past its end; the getters turn that into
// CadenaBuidaMD.
const PARAULA_CLAU_TESAURE *ParaulaMD(const METADADES_CAPA *md, uint32_t i)
{
    const IDENTIFICACIO_MD &id = md->identificacio;
    return id.ParaulesClau && i < id.nParaulesClau ? &id.ParaulesClau[i] : nullptr;
}

// Both conditions are needed: a keyword of type theme from another thesaurus is listed with the
// ordinary keywords.
bool EsTemaINSPIRE(const PARAULA_CLAU_TESAURE &p)
{
    return p.keyword_type == kTipusParaulaTema && p.Origen == kTesaureTemesINSPIRE;
}

// The name lives in a static buffer that the next call overwrites, so it must be used before
// asking for another theme.
const char *IconaTemaINSPIRE(uint32_t id)
{
    static char nom[16];
    // The 34 codes cover ids 900000 to 900033; an id outside them has no icon.
    if (id < kPrimerTemaINSPIRE || id >= kPrimerTemaINSPIRE + sizeof kTemesINSPIREMD / sizeof *kTemesINSPIREMD)
        return nullptr;
    // Id 900002 has offset 2, code "AF", and gives "IS\AF.png".
    snprintf(nom, sizeof nom, "IS\\%s.png", kTemesINSPIREMD[id - kPrimerTemaINSPIRE]);
    return nom;
}

// A column of the thesaurus table's record of thesaurus n, trailing blanks removed; empty without it.
std::string CampTesaure(const METADADES_CAPA *md, uint8_t tesaure, uint32_t columna)
{
    const TAULA_PARAULES_CLAU &t = md->identificacio.TaulaParaulesClau2;
    // Number 0 is refused before the subtraction below, which is unsigned and would wrap to a huge
    // row.
    if (!t.bd || tesaure == 0 || tesaure > t.nRegistres) return std::string();
    const char *f = DonaCampTaulaParaulesClau(&t, tesaure - 1u, columna);
    std::string s = f ? f : "";
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
    return s;
}

// Chooses the title column by the metadata language of the slot, not by the message language. Any
// code other than "spa" or "eng", and a slot out of range, gives the COL_ORIGEN_CA column.
uint32_t ColumnaTitolTesaure(const METADADES_CAPA *md, uint32_t slot)
{
    const char *codi = slot < N_IDIOMES_MD ? md->metadades.idiomes.idioma[slot].codi : "";
    if (strcasecmp(codi, "spa") == 0) return COL_ORIGEN_ES;
    if (strcasecmp(codi, "eng") == 0) return COL_ORIGEN_US;
    return COL_ORIGEN_CA;
}

// The date of a thesaurus; false when it has none.
bool DataTesaure(uint8_t tesaure, DATA_HORA *d)
{
    // Clearing first leaves the fields that are not filled below at zero instead of undefined.
    memset(d, 0, sizeof *d);
    // These two have fixed dates, 10 June 2008 for kTesaureGEMET and 1 June 2008 for
    // kTesaureTemesINSPIRE, so no file is looked up.
    if (tesaure == kTesaureGEMET || tesaure == kTesaureTemesINSPIRE) {
        d->any = 2008;
        d->mes = 6;
        d->dia = tesaure == kTesaureGEMET ? 10 : 1;
        return true;
    }
    // The other thesauri are dated by the last write of their keyword file: m_kw.dbf for 1 and 2,
    // u_kw.dbf for the rest. Copying or saving that file can therefore change the date shown.
    char *cami = CercaFitxerEnDirectoris(tesaure == 1 || tesaure == 2 ? "m_kw.dbf" : "u_kw.dbf", DirectoriExecutable,
                                         DirectoriTreball);
    if (cami == nullptr) return false;
    FITXER_TROBAT f;
    const bool trobat = CercaPrimerFitxer(cami, &f) == 0;
    TancaCercaFitxer(&f);
    free(cami);
    if (!trobat) return false;
    d->any = static_cast<int16_t>(f.darrera_escriptura.wYear);
    d->mes = static_cast<uint8_t>(f.darrera_escriptura.wMonth);
    d->dia = static_cast<uint8_t>(f.darrera_escriptura.wDay);
    d->tipus_hora = TIPUS_HORA_CAP;
    // A year of zero counts as no date.
    return d->any != 0;
}

// Returns n, one past the last row, when the name is not found; callers must compare the result
// with the table's size before indexing.
uint32_t FilaCodiISO(const CODI_ISO_19115 *taula, uint32_t n, const char *nom)
{
    for (uint32_t i = 0; i < n; i++)
        if (strcmp(taula[i].NomISO, nom) == 0) return i;
    return n;
}

// The first on-line resource of the organisation found without a record. The pointer is borrowed
// from that organisation, so callers copy its text and do not free it.
const RECURS_EN_LINIA *RecursOrganismeConfigurat()
{
    const DADES_ORGANISME *o = DonaOrganismeAmbRol(nullptr, ROL_ORGANISME_DESCONEGUT);
    return o && o->Recursos && o->nRecursos ? &o->Recursos[0] : nullptr;
}

const char kAdrecaGEMET[] = "https://www.eionet.europa.eu/gemet/";
const char kAdrecaTemesINSPIRE[] = "http://inspire.ec.europa.eu/theme/";

} // namespace

// Unlike the other getters this one returns null on failure, for a bad index as well as for a
// missing picture, and the caller has to replace it.
char *DonaIconaSeccioMD(int index)
{
    if (index < 0 || index > 7) return nullptr;
    const std::string b64 = ImatgeBase64MD(kIconesSeccioMD[index]);
    return b64.empty() ? nullptr : CopiaValorMD(EtiquetaImatgePNG(b64));
}

// The picture is read before anything is appended, so on failure the list is left as it was.
int AfegeixCategoriaAmbIcona(std::string *llista, int categoria, int llengua)
{
    if (categoria < 1 || categoria > 19) return 1;
    const std::string b64 = ImatgeBase64MD(("topic_category\\" + std::string(kIconesCategoriaMD[categoria]) + ".png").c_str());
    if (b64.empty()) return 1;
    *llista += "<dd>" + EtiquetaImatgePNG(b64) + " " + stb(0, MD_TopicCategoryCode[categoria - 1].IdMissatge, llengua) +
               "</dd>";
    return 0;
}

// With tots at 0 only categories whose NivellTema is 0 are listed; otherwise all those set in the
// record. They come out in numeric order.
char *DonaLlistaCategoriesAmbIcones(const METADADES_CAPA *md, int llengua, int tots)
{
    std::string llista = "<dl>";
    bool algun = false;
    for (int c = 1; c <= 19; c++) {
        if (!TeTopicCategory(&md->identificacio.topicCategory, c)) continue;
        if (!tots && md->identificacio.topicCategory.NivellTema[c - 1] != 0) continue;
        // One missing picture discards the items already gathered, so a reader never gets a list
        // that silently lacks a category.
        if (AfegeixCategoriaAmbIcona(&llista, c, llengua)) return CadenaBuidaMD;
        algun = true;
    }
    // Without any category the result is empty rather than a bare pair of list tags.
    return algun ? CopiaValorMD(llista + "</dl>") : CadenaBuidaMD;
}

char *DonaNomCategoriaISO(const METADADES_CAPA *md, uint32_t categoria)
{
    // The range is tested on the unsigned number before the conversion to int and before the table
    // is indexed.
    return categoria >= 1 && categoria <= 19 && TeTopicCategory(&md->identificacio.topicCategory, (int)categoria)
               ? CopiaValorMD(MD_TopicCategoryCode[categoria - 1].NomISO)
               : CadenaBuidaMD;
}

// Empty in three cases: the keyword does not exist, it is not an INSPIRE theme, or its picture
// cannot be read.
char *DonaIconaTemaINSPIRE(const METADADES_CAPA *md, uint32_t paraula)
{
    const PARAULA_CLAU_TESAURE *p = ParaulaMD(md, paraula);
    const char *icona = p && EsTemaINSPIRE(*p) ? IconaTemaINSPIRE(p->keyword_id) : nullptr;
    const std::string b64 = icona ? ImatgeBase64MD(icona) : std::string();
    return b64.empty() ? CadenaBuidaMD : CopiaValorMD(EtiquetaImatgePNG(b64));
}

// The complement of DonaLlistaTemesINSPIRE: EsTemaINSPIRE decides in both, so each keyword falls
// in exactly one of the two lists.
char *DonaLlistaParaulesClauNoINSPIRE(const METADADES_CAPA *md, uint32_t slot)
{
    if (slot >= N_IDIOMES_MD) return CadenaBuidaMD;
    std::string llista;
    for (uint32_t i = 0; i < md->identificacio.nParaulesClau && md->identificacio.ParaulesClau; i++) {
        const PARAULA_CLAU_TESAURE &p = md->identificacio.ParaulesClau[i];
        if (!EsTemaINSPIRE(p)) llista += std::string("<dd>") + p.keyword[slot] + "</dd>";
    }
    return llista.empty() ? CadenaBuidaMD : CopiaValorMD("<dl>" + llista + "</dl>");
}

char *DonaLlistaTemesINSPIRE(const METADADES_CAPA *md, uint32_t slot, int amb_icones)
{
    if (slot >= N_IDIOMES_MD) return CadenaBuidaMD;
    std::string llista;
    for (uint32_t i = 0; i < md->identificacio.nParaulesClau && md->identificacio.ParaulesClau; i++) {
        const PARAULA_CLAU_TESAURE &p = md->identificacio.ParaulesClau[i];
        if (!EsTemaINSPIRE(p)) continue;
        // Null here means that no icons were asked for or that the id has none; the theme is then
        // listed by its text alone.
        const char *icona = amb_icones ? IconaTemaINSPIRE(p.keyword_id) : nullptr;
        if (!icona) {
            llista += std::string("<dd>") + p.keyword[slot] + "</dd>";
            continue;
        }
        const std::string b64 = ImatgeBase64MD(icona);
        // A theme that should have a picture but whose file cannot be read empties the whole list,
        // unlike a theme without an icon above.
        if (b64.empty()) return CadenaBuidaMD;
        llista += "<dd>" + EtiquetaImatgePNG(b64) + " " + p.keyword[slot] + "</dd>";
    }
    return llista.empty() ? CadenaBuidaMD : CopiaValorMD("<dl>" + llista + "</dl>");
}

// Looks the type up in the first keyword table and returns its name there; the first matching row
// wins.
char *DonaTipusParaulaClau(const METADADES_CAPA *md, uint32_t paraula)
{
    const PARAULA_CLAU_TESAURE *p = ParaulaMD(md, paraula);
    const TAULA_PARAULES_CLAU &t = md->identificacio.TaulaParaulesClau1;
    if (!p || !t.bd) return CadenaBuidaMD;
    // The table holds its ids as text, so the number is turned into decimal digits and compared
    // with the field once its padding is removed: type 5 matches "  5 ".
    const std::string tipus = std::to_string(static_cast<uint32_t>(p->keyword_type));
    for (uint32_t r = 0; r < t.nRegistres; r++) {
        const char *id = DonaCampTaulaParaulesClau(&t, r, COL_TIPUS_ID);
        std::string s = id ? id : "";
        // On a field of blanks only the search gives npos, and erase then empties the string.
        s.erase(0, s.find_first_not_of(" \t"));
        while (!s.empty() && s.back() == ' ') s.pop_back();
        if (s != tipus) continue;
        const char *nom = DonaCampTaulaParaulesClau(&t, r, COL_TIPUS_IDIOMA);
        std::string n = nom ? nom : "";
        while (!n.empty() && n.back() == ' ') n.pop_back();
        return CopiaValorMD(n);
    }
    return CadenaBuidaMD;
}

char *DonaTipusParaulaClauISO(const METADADES_CAPA *md, uint32_t paraula)
{
    // Ordered by keyword_type from 1 to 5; the last one, "theme", agrees with kTipusParaulaTema.
    static const char *const noms[] = {"discipline", "place", "stratum", "temporal", "theme"};
    const PARAULA_CLAU_TESAURE *p = ParaulaMD(md, paraula);
    return p && p->keyword_type >= 1 && p->keyword_type <= 5 ? CopiaValorMD(noms[p->keyword_type - 1]) : CadenaBuidaMD;
}

// The title comes from the thesaurus table when its column is filled, otherwise from the text
// fixed for thesauri 1 to 5, and for any other number from message 1126.
char *DonaTitolTesaure(const METADADES_CAPA *md, uint32_t paraula, int llengua, uint32_t slot)
{
    const PARAULA_CLAU_TESAURE *p = ParaulaMD(md, paraula);
    if (!p) return CadenaBuidaMD;
    const bool taula = md->identificacio.TaulaParaulesClau2.bd != nullptr;
    // A keyword without a thesaurus gets the message only if the thesaurus table is open; without
    // the table the value stays empty.
    if (p->Origen == 0) return taula ? CopiaMissatgeMD(1126, llengua) : CadenaBuidaMD;
    const std::string titol = CampTesaure(md, p->Origen, ColumnaTitolTesaure(md, slot));
    if (!EsCadenaBuida(titol.c_str())) return CopiaValorMD(titol);
    switch (p->Origen) {
    case 1:
        return CopiaMissatgeMD(50136, llengua);
    case 2:
        return CopiaMissatgeMD(50137, llengua);
    case 3:
        return CopiaMissatgeMD(50138, llengua);
    case kTesaureGEMET:
        return CopiaValorMD("GEMET Thesaurus version 1.0");
    case kTesaureTemesINSPIRE:
        return CopiaValorMD("GEMET - INSPIRE themes, version 1.0");
    default:
        return CopiaMissatgeMD(1126, llengua);
    }
}

// A publication date in the table is copied as it is written there; only when it is blank is the
// date of DataTesaure made readable.
char *DonaTextDataTesaure(const METADADES_CAPA *md, uint32_t paraula, int llengua)
{
    const PARAULA_CLAU_TESAURE *p = ParaulaMD(md, paraula);
    if (!p) return CadenaBuidaMD;
    if (p->Origen == 0) return CopiaMissatgeMD(1126, llengua);
    const std::string publicada = CampTesaure(md, p->Origen, COL_ORIGEN_DATA_PUBLI);
    if (!EsCadenaBuida(publicada.c_str())) return CopiaValorMD(publicada);
    DATA_HORA d;
    if (!DataTesaure(p->Origen, &d)) return CadenaBuidaMD;
    char text[512] = "";
    DataHora_a_CadenaLlegible(&d, 1, text, sizeof text);
    return CopiaValorMD(text);
}

// Built from DataTesaure alone, because the publication column is free text that is copied but
// never parsed here. For kTesaureGEMET it gives "20080610", or "2008-06-10" with guions.
char *DonaDataTesaureISO(const METADADES_CAPA *md, uint32_t paraula, int llengua, int guions)
{
    const PARAULA_CLAU_TESAURE *p = ParaulaMD(md, paraula);
    if (!p) return CadenaBuidaMD;
    if (p->Origen == 0) return CopiaValorMD("Not applicable");
    DATA_HORA d;
    if (!DataTesaure(p->Origen, &d)) return CadenaBuidaMD;
    return DonaDataISO(&d, guions);
}

char *DonaOrganismeTesaure(const METADADES_CAPA *md, uint32_t paraula, int llengua, uint32_t)
{
    const PARAULA_CLAU_TESAURE *p = ParaulaMD(md, paraula);
    if (!p) return CadenaBuidaMD;
    if (p->Origen == 0) return CopiaMissatgeMD(1126, llengua);
    const std::string nom = CampTesaure(md, p->Origen, COL_ORIGEN_NOM_ORG);
    if (!EsCadenaBuida(nom.c_str())) return CopiaValorMD(nom);
    switch (p->Origen) {
    case 1:
    case 2:
        return CopiaValorMD("Talvera");
    case kTesaureGEMET:
        return CopiaValorMD("European Environment Information and Observation Network (Eionet)");
    case kTesaureTemesINSPIRE:
        return CopiaValorMD("INSPIRE Spatial Data Themes");
    default: {
        // Thesauri without a fixed owner are attributed to the configured organisation; if there
        // is none, the value is empty.
        const DADES_ORGANISME *o = DonaOrganismeAmbRol(nullptr, ROL_ORGANISME_DESCONEGUT);
        return o ? CopiaValorMD(o->OrganisationName) : CadenaBuidaMD;
    }
    }
}

// The role is "originator" for every thesaurus; only its form varies, a message in the given
// language when llegible is set and the ISO name otherwise.
char *DonaRolOrganismeTesaure(const METADADES_CAPA *md, uint32_t paraula, int llengua, int llegible)
{
    const PARAULA_CLAU_TESAURE *p = ParaulaMD(md, paraula);
    if (!p) return CadenaBuidaMD;
    if (p->Origen == 0) return CopiaMissatgeMD(1126, llengua);
    const uint32_t fila = FilaCodiISO(CI_RoleCode, N_CI_RoleCode, "originator");
    if (fila >= N_CI_RoleCode) return CadenaBuidaMD;
    return llegible ? CopiaMissatgeMD(CI_RoleCode[fila].IdMissatge, llengua) : CopiaValorMD(CI_RoleCode[fila].NomISO);
}

char *DonaEnllacOrganismeTesaure(const METADADES_CAPA *md, uint32_t paraula, int llengua, uint32_t)
{
    const PARAULA_CLAU_TESAURE *p = ParaulaMD(md, paraula);
    if (!p) return CadenaBuidaMD;
    if (p->Origen == 0) return CopiaMissatgeMD(1126, llengua);
    // The table's link is consulted only for these four numbers; any other thesaurus takes the
    // link of the configured organisation.
    if (p->Origen == 1 || p->Origen == 2 || p->Origen == kTesaureGEMET || p->Origen == kTesaureTemesINSPIRE) {
        const std::string enllac = CampTesaure(md, p->Origen, COL_ORIGEN_LINK_ORG);
        if (!EsCadenaBuida(enllac.c_str())) return CopiaValorMD(enllac);
        if (p->Origen == kTesaureGEMET) return CopiaValorMD(kAdrecaGEMET);
        if (p->Origen == kTesaureTemesINSPIRE) return CopiaValorMD(kAdrecaTemesINSPIRE);
        // Reached only by thesauri 1 and 2, since the other two have returned above.
        return CopiaValorMD(ParametresAplicacio.URLWebTalvera);
    }
    const RECURS_EN_LINIA *r = RecursOrganismeConfigurat();
    return r ? CopiaValorMD(r->linkage) : CadenaBuidaMD;
}

char *DonaFuncioEnllacTesaure(const METADADES_CAPA *md, uint32_t paraula, int llengua, int llegible)
{
    const PARAULA_CLAU_TESAURE *p = ParaulaMD(md, paraula);
    if (!p) return CadenaBuidaMD;
    if (p->Origen == 0) return CopiaMissatgeMD(1126, llengua);
    uint32_t fila;
    if (p->Origen == 1 || p->Origen == 2) {
        fila = FilaCodiISO(CI_OnLineFunctionCode, N_CI_OnLineFunctionCode, "information");
    } else {
        const RECURS_EN_LINIA *r = RecursOrganismeConfigurat();
        if (!r || r->function == 0) return CadenaBuidaMD;
        // The resource's function is itself a row number of CI_OnLineFunctionCode, with 0 taken as
        // not given.
        fila = r->function;
    }
    // Covers both origins of the row: a name that was not found, which equals the count, and a
    // stored number beyond the table.
    if (fila >= N_CI_OnLineFunctionCode) return CadenaBuidaMD;
    return llegible ? CopiaMissatgeMD(CI_OnLineFunctionCode[fila].IdMissatge, llengua)
                    : CopiaValorMD(CI_OnLineFunctionCode[fila].NomISO);
}

// The result is null only for a key that is not handled here; a known key without a value gives
// CadenaBuidaMD. *sense_escapar is set to 1 for values that are markup, since escaping would show
// their tags as text, and is left untouched for the rest.
char *ValorClauIconesMD(const std::string &clau, const ARGS_CLAU_MD &a, int *sense_escapar)
{
    const METADADES_CAPA *md = a.md;
    const int ll = a.LlenguaMissatges;
    for (int i = 0; i < 8; i++)
        if (clau == kClausIconesSeccioMD[i]) {
            *sense_escapar = 1;
            char *v = DonaIconaSeccioMD(i);
            // Passing the null on would tell the caller that the key is unknown.
            return v ? v : CadenaBuidaMD;
        }
    if (clau == "EXTENT:ExtensioComAMapa") {
        *sense_escapar = 1;
        return DonaMapaSituacio(md, -1);
    }
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // the 15 below is the length of that prefix and must follow it.
    if (clau.rfind("IDENTIFICATION:", 0) != 0) return nullptr;
    const std::string k = clau.substr(15);
    const uint32_t i = a.Index1;
    const uint32_t slot = a.IndexLlengua;
    if (k == "topicsCategoryAmbIcones") {
        *sense_escapar = 1;
        return DonaLlistaCategoriesAmbIcones(md, ll, 1);
    }
    if (k == "KeywordsNOThemesINSPIRE") {
        *sense_escapar = 1;
        return DonaLlistaParaulesClauNoINSPIRE(md, slot);
    }
    if (k == "KeywordsThemesINSPIREAmbIcones") {
        *sense_escapar = 1;
        return DonaLlistaTemesINSPIRE(md, slot, 1);
    }
    if (k == "Keyword_INSPIREThemeIcon") {
        *sense_escapar = 1;
        return DonaIconaTemaINSPIRE(md, i);
    }
    if (k == "Keyword_type") return DonaTipusParaulaClau(md, i);
    if (k == "Keyword_typeISO") return DonaTipusParaulaClauISO(md, i);
    if (k == "Keyword_conceptURL") {
        const PARAULA_CLAU_TESAURE *p = ParaulaMD(md, i);
        return p ? CopiaValorMD(p->Concepte) : CadenaBuidaMD;
    }
    const std::string t = "Keyword:ThesaurusName:ClauDeduida_";
    if (k.rfind(t, 0) != 0) return nullptr;
    // For "Keyword:ThesaurusName:ClauDeduida_dataISO" what remains is "dataISO".
    const std::string m = k.substr(t.size());
    if (m == "titol") return DonaTitolTesaure(md, i, ll, slot);
    if (m == "data") return DonaTextDataTesaure(md, i, ll);
    // Each pair of keys shares one getter, and the comparison itself supplies the 0 or 1 that
    // picks the form.
    if (m == "dataISO" || m == "dataISOguions") return DonaDataTesaureISO(md, i, ll, m == "dataISOguions");
    if (m == "organisationName") return DonaOrganismeTesaure(md, i, ll, slot);
    if (m == "organisationRole" || m == "organisationRoleISO") return DonaRolOrganismeTesaure(md, i, ll, m == "organisationRole");
    if (m == "organisation_linkage") return DonaEnllacOrganismeTesaure(md, i, ll, slot);
    if (m == "organisation_function" || m == "organisation_functionISO")
        return DonaFuncioEnllacTesaure(md, i, ll, m == "organisation_function");
    return nullptr;
}
