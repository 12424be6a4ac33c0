// The sufficiency check of a metadata record for the three XML profiles (IDEC BETA, IDEC 2007, INSPIRE
// 2008): which findings hold, the verdict of each profile, the report of what is missing or of the dates
// that are not complete, and its delivery to the document run or to an error box.
#include <cstdio>
#include <cstring>
#include <string>

#include <windows.h>

#include "general/cadenes.h"
#include "general/memoria.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/textcomu.h"
#include "mdhtml/htm_md.h"
#include "mdhtml/htm_md_extensio.h"
#include "mdhtml/htm_md_serveis.h"
#include "metadata/mdjerarq.h"
#include "metadata/metadades.h"
#include "metadata/qualitat_llinatge.h"
#include "refsys/f_snyder.h"
#include "rel/codisiso.h"

namespace {

// The thesauri whose keywords name a theme: GEMET and the INSPIRE spatial data themes.
constexpr uint8_t kTesaureGEMET = 4;
constexpr uint8_t kTesaureTemesINSPIRE = 5;

// Year 0 and year 9999 both count as no year, so a date holding either one is neither complete nor
// incomplete: Completa and Incompleta are both false for it.
bool TeAny(const DATA_HORA &d) { return d.any != 0 && d.any != 9999; }
// A month or day of 99 is the mark of a missing part. 2007-03-99 has its year but is not complete;
// 2007-03-15 is.
bool Completa(const DATA_HORA &d) { return TeAny(d) && d.mes != 99 && d.dia != 99; }
// A date that has a year but lacks its month or day.
bool Incompleta(const DATA_HORA &d) { return TeAny(d) && (d.mes == 99 || d.dia == 99); }

// A slot outside 0 to 3 yields null instead of reading past the four texts.
const char *Text4(const TEXT_4_LLENGUES &t, int slot) { return slot >= 0 && slot < 4 ? t.text[slot] : nullptr; }

// Over a list of dates: one is complete; none of those examined before the first complete one (all when
// none is) lacks its month or day.
void ExaminaDates(const PERIODE *dates, int32_t n, bool *alguna_completa, bool *completes)
{
    *alguna_completa = false;
    *completes = true;
    // A null or empty list leaves the starting values: no complete date, yet nothing incomplete
    // either, so an absent list never asks for a date to be completed.
    for (int32_t i = 0; dates && i < n; i++) {
        if (Completa(dates[i].inici)) {
            *alguna_completa = true;
            // Stopping here makes the order of the list matter. With 2005-99-99 followed by
            // 2007-03-01 the result is one complete date and *completes false; with the two
            // swapped, the incomplete one is not reached and *completes stays true.
            return;
        }
        if (Incompleta(dates[i].inici)) *completes = false;
    }
}

// The findings start as true because TrobadesDeSlot narrows them with "and" over several slots; a
// false start could never become true there.
struct TrobadesSlot {
    bool titol = true, resum = true, proposit = true, paraula = true, tema = true, llinatge = true;
};

// Judges the texts of a single language slot. The title and the keywords are indexed directly,
// without the range test of Text4, so the caller must pass a slot from 0 to 3.
TrobadesSlot JutjaSlot(const METADADES_CAPA *md, int slot)
{
    TrobadesSlot t;
    t.titol = !EsTextBlanc(md->identificacio.DatasetTitle[slot]);
    t.resum = !EsTextBlanc(Text4(md->VisioGeneral.summary, slot));
    t.proposit = !EsTextBlanc(Text4(md->VisioGeneral.purpose, slot));
    // These two must be lowered from the struct's true defaults, since the loop below can only
    // raise them.
    t.paraula = t.tema = false;
    for (uint32_t i = 0; md->identificacio.ParaulesClau && i < md->identificacio.nParaulesClau; i++) {
        const PARAULA_CLAU_TESAURE &p = md->identificacio.ParaulesClau[i];
        // A keyword counts only in the languages where it has text: a GEMET keyword written in
        // slot 0 alone gives neither a keyword nor a theme to slot 1.
        if (EsTextBlanc(p.keyword[slot])) continue;
        t.paraula = true;
        if (p.Origen == kTesaureGEMET || p.Origen == kTesaureTemesINSPIRE) t.tema = true;
    }
    t.llinatge = !EsTextBlanc(Text4(md->llinatge.statement, slot));
    return t;
}

// Tells the walk of TrobadesDeSlot when it may stop, so it looks only at findings that depend on
// the language. The lineage statement is not among them, and the full verdict belongs to
// ElementsSuficients.
bool CompleixSlot(const TrobadesSlot &t, int perfil)
{
    if (perfil == 0) return t.titol && t.resum;
    if (perfil == 1) return t.titol && t.resum && t.paraula && t.proposit;
    return t.titol && t.resum && t.tema;
}

// The slot findings: judged in the slot, or for a slot of 4 or more walked over the record's slots.
// *slot_informe takes the slot that the report names.
TrobadesSlot TrobadesDeSlot(const METADADES_CAPA *md, int slot, int perfil, int *slot_informe)
{
    *slot_informe = slot;
    if (slot >= 0 && slot < 4) return JutjaSlot(md, slot);
    TrobadesSlot acumulat;
    for (int s = 0; s < 4; s++) {
        // Used slots are taken to be contiguous: the first blank language code ends the walk, and
        // slots behind it are not read.
        if (EsTextBlanc(md->metadades.idiomes.idioma[s].codi)) break;
        TrobadesSlot t = JutjaSlot(md, s);
        acumulat.titol = t.titol;
        // Once a slot lacks its summary the finding stays false for the rest of the walk, as it
        // does for the purpose, the keyword and the theme. The title is instead taken from the
        // latest slot judged.
        acumulat.resum = acumulat.resum && t.resum;
        acumulat.proposit = acumulat.proposit && t.proposit;
        acumulat.paraula = acumulat.paraula && t.paraula;
        acumulat.tema = acumulat.tema && t.tema;
        // Leaving before the assignment below keeps *slot_informe on the last slot that did not
        // meet the tests. If slot 0 meets them at once, it still holds the value the caller passed
        // in.
        if (CompleixSlot(acumulat, perfil)) break;
        *slot_informe = s;
    }
    return acumulat;
}

// The pointer is read without a test, so callers check that there is an organisation first. One
// address with text is enough, wherever it stands in the list.
bool PrimerOrganismeAmbCorreu(const DADES_ORGANISME *o)
{
    for (uint32_t i = 0; o->electronicMailAddress && i < o->nElectronicMailAddress; i++)
        if (!EsTextBlanc(o->electronicMailAddress[i])) return true;
    return false;
}

// A slot from 0 to 3 must hold the text itself; with any other slot number, text in one of the
// four languages is enough, whether or not that slot has a language code.
bool TextEnSlot(const TEXT_4_LLENGUES &t, int slot)
{
    if (slot >= 0 && slot < 4) return !EsTextBlanc(t.text[slot]);
    for (int s = 0; s < 4; s++)
        if (!EsTextBlanc(t.text[s])) return true;
    return false;
}

// Profile 2 also needs a use limitation, a legal constraint and a distributor's transfer option that
// names an on-line address.
bool HiHaLimitacioUsSlot(const METADADES_CAPA *md, int slot)
{
    const VISIO_GENERAL &vg = md->VisioGeneral;
    // The type of the constraint is not looked at, so the texts of a legal constraint count here
    // as well.
    for (uint32_t c = 0; vg.CONSTRAINTS && c < vg.nConstraints; c++)
        for (uint32_t i = 0; vg.CONSTRAINTS[c].Texts && i < vg.CONSTRAINTS[c].nTexts; i++)
            if (TextEnSlot(vg.CONSTRAINTS[c].Texts[i], slot)) return true;
    return false;
}

bool HiHaRestriccioLegalSlot(const METADADES_CAPA *md, int slot)
{
    const VISIO_GENERAL &vg = md->VisioGeneral;
    for (uint32_t c = 0; vg.CONSTRAINTS && c < vg.nConstraints; c++) {
        const RESTRICCIO_LEGAL *l = vg.CONSTRAINTS[c].Legal;
        // The type and the pointer are both tested, because a constraint may be marked as legal
        // and carry no legal block.
        if (vg.CONSTRAINTS[c].tipusConstraints != TIPUS_RESTRICCIO_LEGAL || !l) continue;
        // An access or use code other than zero satisfies the finding in every language; the free
        // texts matter only when both codes are zero.
        if (l->accessConstraints || l->useConstraints) return true;
        for (uint32_t i = 0; l->otherConstraints && i < l->nOtherConstraints; i++)
            if (TextEnSlot(l->otherConstraints[i], slot)) return true;
    }
    return false;
}

// A single address at any depth of distributor, transfer option and resource is enough. It takes
// no slot because the address is one string, not one per language.
bool HiHaDistribucioEnLinia(const METADADES_CAPA *md)
{
    const INFO_DISTRIBUCIO &d = md->distribucio;
    for (uint32_t i = 0; d.Distributors && i < d.nDistributors; i++) {
        const DISTRIBUIDOR &dist = d.Distributors[i];
        for (uint32_t t = 0; dist.TransferOptions && t < dist.nTransferOptions; t++)
            for (uint32_t r = 0; dist.TransferOptions[t].Recursos && r < dist.TransferOptions[t].nRecursos; r++)
                if (!EsTextBlanc(dist.TransferOptions[t].Recursos[r].linkage)) return true;
    }
    return false;
}

std::string MinusculesHtmMdSuficiencia(std::string s)
{
    // Windows-1252: ASCII capitals and the accented capitals of Latin-1.
    for (char &c : s) {
        // Where char is signed, an accented capital such as 0xC0 would be negative and fail the
        // range tests, hence the unsigned copy. 0xC0 becomes 0xE0; 0xD7 is left out because it is
        // the multiplication sign, and adding 0x20 would turn it into the division sign.
        unsigned char u = (unsigned char)c;
        if ((u >= 'A' && u <= 'Z') || (u >= 0xC0 && u <= 0xDE && u != 0xD7)) c = (char)(u + 0x20);
    }
    return s;
}

void Item(std::string &informe, const std::string &etiqueta) { informe += "\t- " + etiqueta + "\r\n"; }

// A global block holding the text; null after message 264 under the caption.
char *BlocGlobal(const std::string &text, const char *TitolErrors)
{
    // A moveable block gives a handle, not an address, so it must be locked before use. It is
    // returned still locked, and whoever receives it must release it with AlliberaMemoriaGlobal.
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    char *p = h ? (char *)GlobalLock(h) : nullptr;
    if (!p) {
        // The allocation may succeed and the lock fail; the handle would then be lost without
        // this.
        if (h) GlobalFree(h);
        MostraMissatgeErrorAmbTitol(stb(0, 264, IDIOMA_ACTUAL), TitolErrors);
        return nullptr;
    }
    memcpy(p, text.c_str(), text.size() + 1);
    return p;
}

// Takes over the block: it is either kept in the run's report pointer or shown and released here,
// so the caller must not touch it afterwards.
void Lliura(char *text, const char *TitolErrors)
{
    // With nothing to deliver, a report already kept by the run stays as it is.
    if (!text) return;
    if (InformeMDInsuficients) {
        // A second check of the same run replaces the first one's report.
        AlliberaMemoriaGlobal(*InformeMDInsuficients);
        *InformeMDInsuficients = text;
        return;
    }
    MostraMissatgeErrorAmbTitol(text, TitolErrors);
    AlliberaMemoriaGlobal(text);
}

// What a layer's documentation holds of the elements that the profiles ask for.
struct ElementsMD {
    // True means "nothing to object to", not strictly "present": an element that does not apply to
    // the record's level or to the profile is set to true, so neither the verdict nor the list of
    // items needs an exception for it.
    bool idioma_md, idioma_dades, organisme_md, nom_org_md, correu_org_md, data_md, data_md_completa;
    bool data_creacio, data_creacio_completa, data_revisio, revisions_completes, contingut, continguts_complets;
    bool identificador, titol_alternatiu, representacio, resolucio, escala, categoria, envolupant;
    bool nom_org_capa, correu_org_capa, url_org_capa, limitacio_us, restriccio_legal, distribucio;
    TrobadesSlot t;    // the texts of the language slot judged
    int slot_informe;  // that slot, or -1
};

ElementsMD ExaminaElementsMD(const METADADES_CAPA *md, int IndexLlengua, int perfil, const char *NomFitxerDades,
                             int OpcioClaus)
{
    // The empty braces set the flags to false, which titol_alternatiu and url_org_capa rely on:
    // the loops below only ever raise them.
    ElementsMD e{};
    const bool dataset = md->hierarchyLevel == MD_SCOPE_DATASET;
    const SECCIO_METADADES &s = md->metadades;
    const VISIO_GENERAL &vg = md->VisioGeneral;
    e.idioma_md = s.language && s.nLanguage > 0;
    // Only datasets are asked for a data language, a creation date and a revision date. For other
    // hierarchy levels these flags are true whatever the record holds.
    e.idioma_dades = !dataset || (md->identificacio.language && md->identificacio.nLanguage > 0);
    const DADES_ORGANISME *org_md = s.Organismes && s.nOrganismes > 0 ? &s.Organismes[0] : nullptr;
    e.organisme_md = org_md != nullptr;
    e.nom_org_md = org_md && !EsTextBlanc(org_md->OrganisationName);
    e.correu_org_md = org_md && PrimerOrganismeAmbCorreu(org_md);
    e.data_md = TeAny(s.dateStamp.inici);
    // A missing year is not an incomplete date: it is reported once, as missing, through data_md.
    // A stamp of 2010-99-99 gives data_md true and data_md_completa false.
    e.data_md_completa = !TeAny(s.dateStamp.inici) || Completa(s.dateStamp.inici);
    e.data_creacio = !dataset || TeAny(vg.CreationDate.inici);
    e.data_creacio_completa = !dataset || !TeAny(vg.CreationDate.inici) || Completa(vg.CreationDate.inici);
    bool revisio_completa;
    ExaminaDates(vg.ActualizationDate, vg.nActualizationDate, &revisio_completa, &e.revisions_completes);
    // A revision counts only if one in the list is complete, whereas a creation date counts with
    // its year alone. A single revision of 2006-99-99 therefore leaves data_revisio false.
    e.data_revisio = !dataset || revisio_completa;
    // Must follow ExaminaDates, which has just written this flag from the list.
    if (!dataset) e.revisions_completes = true;
    ExaminaDates(md->DescEspacial.ContentDate, md->DescEspacial.nContentDate, &e.contingut, &e.continguts_complets);
    e.identificador = !EsTextBlanc(md->identificacio.code);
    for (uint32_t i = 0; md->identificacio.AlternateTitle && i < md->identificacio.nAlternateTitle; i++)
        if (!EsTextBlanc(md->identificacio.AlternateTitle[i].text)) e.titol_alternatiu = true;
    // The text returned is used only to see whether it is blank, and has to be handed back to
    // AlliberaValorMD after that test.
    char *repr = DonaTipusRepresentacioEspacial(md, NomFitxerDades, OpcioClaus, IDIOMA_ACTUAL, 0);
    e.representacio = !EsTextBlanc(repr);
    AlliberaValorMD(repr);
    e.resolucio = md->SRH.resolution != 0.0 || md->SRH.ResolutionY != 0.0;
    e.escala = md->SRH.EquivalentScaleDenominator != 0;
    e.categoria = HiHaCategoriesTematiques(md) != 0;
    // The west longitude alone stands for the whole envelope; the other three bounds are not
    // checked.
    e.envolupant = DonaLongitudOest(md) != NO_DEFINIT_MD;
    // Only the first organisation is examined: a name or address held by a later one does not make
    // up for its absence here.
    const DADES_ORGANISME *org_capa = vg.Organismes && vg.nOrganismes > 0 ? &vg.Organismes[0] : nullptr;
    e.nom_org_capa = org_capa && !EsTextBlanc(org_capa->OrganisationName);
    e.correu_org_capa = org_capa && PrimerOrganismeAmbCorreu(org_capa);
    for (uint32_t i = 0; org_capa && org_capa->Recursos && i < org_capa->nRecursos; i++)
        if (!EsTextBlanc(org_capa->Recursos[i].linkage)) e.url_org_capa = true;
    e.t = TrobadesDeSlot(md, IndexLlengua, perfil, &e.slot_informe);
    // For profiles 0 and 1 the three flags are true without searching the record, so they cannot
    // affect the verdict.
    e.limitacio_us = perfil != 2 || HiHaLimitacioUsSlot(md, IndexLlengua);
    e.restriccio_legal = perfil != 2 || HiHaRestriccioLegalSlot(md, IndexLlengua);
    e.distribucio = perfil != 2 || HiHaDistribucioEnLinia(md);
    return e;
}

// Whether the documentation holds every element that the profile asks for.
bool ElementsSuficients(const ElementsMD &e, int perfil)
{
    // These conditions and the items of ItemsElementsQueFalten must change together. A condition
    // added only here would fail a record with a report that does not say why.
    const TrobadesSlot &t = e.t;
    if (perfil == 0)
        return e.idioma_md && e.idioma_dades && e.organisme_md && e.data_md && (e.data_creacio || e.data_revisio) &&
               e.identificador && t.titol && t.resum && e.escala && e.categoria && e.envolupant;
    if (perfil == 1)
        return e.idioma_md && e.idioma_dades && e.nom_org_md && e.data_md && e.data_creacio && e.identificador && t.titol &&
               e.titol_alternatiu && t.paraula && e.representacio && t.resum && t.proposit && e.escala && e.categoria;
    // Any one of the content, creation or revision dates will do, and either a resolution or a
    // scale, but both the name and the mail address are required of each of the two organisations.
    return t.titol && t.resum && e.url_org_capa && e.identificador && e.idioma_dades && e.categoria && t.tema &&
           e.envolupant && (e.contingut || e.data_creacio || e.data_revisio) && t.llinatge &&
           (e.resolucio || e.escala) && e.nom_org_capa && e.correu_org_capa && e.nom_org_md && e.correu_org_md &&
           e.data_md && e.idioma_md && e.limitacio_us && e.restriccio_legal && e.distribucio;
}

// The items of the report of a profile's missing elements.
void ItemsElementsQueFalten(std::string &informe, const ElementsMD &e, int perfil)
{
    const TrobadesSlot &t = e.t;
    const std::string dia_mes_any = TextMissatgeActual(51035);
    // The joining words carry their own spaces: i_ links elements that are all required, o_ links
    // alternatives.
    const std::string i_ = " " + TextMissatgeActual(1024) + " ", o_ = " " + TextMissatgeActual(1073) + " ";
    const std::string coordenades = TextMissatgeActual(50421) + ", " + TextMissatgeActual(50422) + ", " + TextMissatgeActual(50423) + i_ + TextMissatgeActual(50424);
    if (perfil == 0) {
        if (!e.idioma_md) Item(informe, TextMissatgeActual(50807));
        if (!e.idioma_dades) Item(informe, TextMissatgeActual(50120));
        if (!e.organisme_md) Item(informe, TextMissatgeActual(51551));
        if (!e.data_md) Item(informe, TextMissatgeActual(51026) + " " + dia_mes_any);
        // Alternatives make a single item, listed only when none of them is present.
        if (!e.data_creacio && !e.data_revisio) Item(informe, TextMissatgeActual(50221) + o_ + TextMissatgeActual(50222) + " " + dia_mes_any);
        if (!e.identificador) Item(informe, TextMissatgeActual(51766));
        if (!t.titol) Item(informe, TextMissatgeActual(50105));
        if (!t.resum) Item(informe, TextMissatgeActual(1178));
        if (!e.escala) Item(informe, TextMissatgeActual(50326));
        if (!e.categoria) Item(informe, TextMissatgeActual(50112));
        if (!e.envolupant) Item(informe, coordenades);
    } else if (perfil == 1) {
        if (!e.idioma_md) Item(informe, TextMissatgeActual(50807));
        if (!e.idioma_dades) Item(informe, TextMissatgeActual(50120));
        if (!e.nom_org_md) Item(informe, TextMissatgeActual(51551) + " (" + TextMissatgeActual(51561) + ")");
        if (!e.data_md) Item(informe, TextMissatgeActual(51026) + " " + dia_mes_any);
        if (!e.data_creacio) Item(informe, TextMissatgeActual(50221) + " " + dia_mes_any);
        if (!e.identificador) Item(informe, TextMissatgeActual(51766));
        if (!t.titol) Item(informe, TextMissatgeActual(50105));
        if (!e.titol_alternatiu) Item(informe, TextMissatgeActual(50107));
        if (!t.resum) Item(informe, TextMissatgeActual(1178));
        if (!t.proposit) Item(informe, TextMissatgeActual(50706));
        if (!t.paraula) Item(informe, TextMissatgeActual(50121));
        if (!e.representacio) Item(informe, TextMissatgeActual(6382));
        if (!e.escala) Item(informe, TextMissatgeActual(50326));
        if (!e.categoria) Item(informe, TextMissatgeActual(50112));
    } else {
        if (!e.identificador) Item(informe, TextMissatgeActual(51766));
        if (!t.titol) Item(informe, TextMissatgeActual(50105));
        if (!t.resum) Item(informe, TextMissatgeActual(1178));
        if (!e.url_org_capa) Item(informe, TextMissatgeActual(51550) + " (" + TextMissatgeActual(51557) + ")");
        if (!e.idioma_dades) Item(informe, TextMissatgeActual(50120));
        if (!e.categoria) Item(informe, TextMissatgeActual(50112));
        if (!t.tema) Item(informe, TextMissatgeActual(50121) + " (GEMET Thesaurus)");
        if (!e.envolupant) Item(informe, coordenades);
        if (!e.contingut && !e.data_creacio && !e.data_revisio)
            Item(informe, TextMissatgeActual(9358) + o_ + TextMissatgeActual(50221) + o_ + TextMissatgeActual(50222) + " " + dia_mes_any);
        if (!t.llinatge) Item(informe, TextMissatgeActual(9262) + " - " + TextMissatgeActual(50702));
        if (!e.limitacio_us) Item(informe, TextMissatgeActual(50282));
        if (!e.restriccio_legal) Item(informe, TextMissatgeActual(50283) + " (" + MinusculesHtmMdSuficiencia(TextMissatgeActual(50285)) + ")");
        if (!e.distribucio) Item(informe, TextMissatgeActual(50900) + " (" + TextMissatgeActual(50904) + " - " + TextMissatgeActual(51557) + ")");
        if (!e.resolucio && !e.escala) Item(informe, TextMissatgeActual(50311) + o_ + TextMissatgeActual(50326));
        // The item names both the organisation's name and its mail address even when just one of
        // them is missing.
        if (!e.nom_org_capa || !e.correu_org_capa) Item(informe, TextMissatgeActual(51550) + ": " + TextMissatgeActual(51561) + i_ + TextMissatgeActual(51573));
        if (!e.nom_org_md || !e.correu_org_md) Item(informe, TextMissatgeActual(51551) + ": " + TextMissatgeActual(51561) + i_ + TextMissatgeActual(51573));
        if (!e.data_md) Item(informe, TextMissatgeActual(51026) + " " + dia_mes_any);
        if (!e.idioma_md) Item(informe, TextMissatgeActual(50807));
    }
}

// The report of a sufficient documentation whose dates are incomplete (profiles 1 and 2): 1, with the
// report in *informe_sortida (or released); 0 after message 264.
int InformeDatesIncompletes(std::string informe, const ElementsMD &e, const char *TitolErrors, char **informe_sortida)
{
    // Read before the format: both texts come through the message table's one result buffer.
    const std::string dia_mes_any = TextMissatgeActual(51035);
    char cap[2 * STB_MIDA_RESULTAT];
    // The message itself is the format, so its text in every language must keep exactly one string
    // conversion. A result longer than the buffer is cut, not overrun.
    snprintf(cap, sizeof cap, stb(0, 51808, IDIOMA_ACTUAL), dia_mes_any.c_str());
    informe += std::string(cap) + " " + TextMissatgeActual(51809) + " " + TextMissatgeActual(51810) + " \r\n\r\n";
    if (!e.data_md_completa) Item(informe, TextMissatgeActual(51026));
    if (!e.data_creacio_completa) Item(informe, TextMissatgeActual(50221));
    if (!e.revisions_completes) Item(informe, TextMissatgeActual(50222));
    if (!e.continguts_complets) Item(informe, TextMissatgeActual(9358));
    char *bloc = BlocGlobal(informe, TitolErrors);
    if (!bloc) return 0;
    // Ownership passes to the caller. Without an output pointer the block is released, and the
    // result is still 1 because the documentation is sufficient.
    if (informe_sortida) *informe_sortida = bloc;
    else AlliberaMemoriaGlobal(bloc);
    return 1;
}

} // namespace

// Returns 1 when the profile's elements are all there and 0 otherwise, but a 1 may still come with
// a report about incomplete dates. Callers must look at *informe_sortida as well as the result,
// and release the block they find there.
int ComprovaMDSuficientsXML(const METADADES_CAPA *md, const char *TitolErrors, int IndexLlengua, int linia_idioma,
                            int perfil, const char *NomFitxerDades, int OpcioClaus, char **informe_sortida)
{
    // Cleared before the first return, so that a caller can test the pointer after any outcome.
    if (informe_sortida) *informe_sortida = nullptr;
    if (!md) return 0;
    if (perfil < 0 || perfil > 2) {
        // Only the three profiles are known: any other number is a caller's error, never a pass.
        char text[STB_MIDA_RESULTAT + 64];
        snprintf(text, sizeof text, stb(0, 486, IDIOMA_ACTUAL), (long)__LINE__, "HTM_MD");
        MostraMissatgeErrorAmbTitol(text, TitolErrors);
        return 0;
    }
    const ElementsMD e = ExaminaElementsMD(md, IndexLlengua, perfil, NomFitxerDades, OpcioClaus);
    const TrobadesSlot &t = e.t;
    std::string informe;
    if (NomFitxerDades) informe = std::string(NomFitxerDades) + "\r\n\r\n";
    if (ElementsSuficients(e, perfil)) {
        // Profile 0 passes with incomplete dates and says nothing of them; only the other two go
        // on to the test below.
        if (perfil == 0) return 1;
        if (e.data_md_completa && e.data_creacio_completa && e.revisions_completes && e.continguts_complets) return 1;
        return InformeDatesIncompletes(informe, e, TitolErrors, informe_sortida);
    }

    if (perfil == 2) informe += TextMissatgeActual(51816);
    else {
        char cap[2 * STB_MIDA_RESULTAT];
        snprintf(cap, sizeof cap, stb(0, 51807, IDIOMA_ACTUAL), perfil == 0 ? "BETA" : "2007");
        informe += cap;
    }
    informe += "\r\n\r\n";
    // The language line is of use only if a text of the slot is at fault, so this gathers the text
    // findings that the profile asks for. A record lacking just its scale gets no such line.
    bool falla_slot = !t.titol || !t.resum;
    if (perfil == 1) falla_slot = falla_slot || !t.proposit || !t.paraula;
    if (perfil == 2) falla_slot = falla_slot || !t.tema || !t.llinatge;
    // The slot may still be the out-of-range number given by the caller, which has no entry in the
    // language array.
    if (linia_idioma && falla_slot && e.slot_informe >= 0 && e.slot_informe < 4) {
        const IDIOMA_MD &idioma = md->metadades.idiomes.idioma[e.slot_informe];
        informe += "\t" + TextMissatgeActual(8111) + " " + (EsTextBlanc(idioma.nom) ? idioma.codi : idioma.nom) + "\r\n";
    }
    ItemsElementsQueFalten(informe, e, perfil);
    // The result is 0 whether or not the block could be made, so a failed allocation cannot turn
    // into a pass.
    char *bloc = BlocGlobal(informe, TitolErrors);
    if (bloc && informe_sortida) *informe_sortida = bloc;
    else AlliberaMemoriaGlobal(bloc);
    return 0;
}

// Runs the check and hands its report to Lliura, returning the verdict unchanged. The report
// belongs to this function between the two calls.
int AvisaMDSuficientsXML(const METADADES_CAPA *md, const char *TitolErrors, int IndexLlengua, int linia_idioma,
                         int perfil, const char *NomFitxerDades, int OpcioClaus)
{
    char *informe = nullptr;
    int r = ComprovaMDSuficientsXML(md, TitolErrors, IndexLlengua, linia_idioma, perfil, NomFitxerDades, OpcioClaus,
                                    &informe);
    // The report goes out as it stands when the record passed with incomplete dates or when the
    // run continues in spite of missing elements. A null report also takes this way, and Lliura
    // then does nothing.
    if (r == 1 || !informe || ContinuaAmbMDInsuficients) {
        Lliura(informe, TitolErrors);
        return r;
    }
    // The closing message is added only when the check failed and the run does not continue. The
    // new block copies the old text, so the old one can be released only after it is built. If
    // that allocation fails, message 264 has already been shown and Lliura receives null.
    char *amb_tancament = BlocGlobal(std::string(informe) + "\r\n" + TextMissatgeActual(51034), TitolErrors);
    AlliberaMemoriaGlobal(informe);
    Lliura(amb_tancament, TitolErrors);
    return r;
}
