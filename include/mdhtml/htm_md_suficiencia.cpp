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

bool TeAny(const DATA_HORA &d) { return d.any != 0 && d.any != 9999; }
bool Completa(const DATA_HORA &d) { return TeAny(d) && d.mes != 99 && d.dia != 99; }
// A date that has a year but lacks its month or day.
bool Incompleta(const DATA_HORA &d) { return TeAny(d) && (d.mes == 99 || d.dia == 99); }

const char *Text4(const TEXT_4_LLENGUES &t, int slot) { return slot >= 0 && slot < 4 ? t.text[slot] : nullptr; }

// Over a list of dates: one is complete; none of those examined before the first complete one (all when
// none is) lacks its month or day.
void ExaminaDates(const PERIODE *dates, int32_t n, bool *alguna_completa, bool *completes)
{
    *alguna_completa = false;
    *completes = true;
    for (int32_t i = 0; dates && i < n; i++) {
        if (Completa(dates[i].inici)) {
            *alguna_completa = true;
            return;
        }
        if (Incompleta(dates[i].inici)) *completes = false;
    }
}

struct TrobadesSlot {
    bool titol = true, resum = true, proposit = true, paraula = true, tema = true, llinatge = true;
};

TrobadesSlot JutjaSlot(const METADADES_CAPA *md, int slot)
{
    TrobadesSlot t;
    t.titol = !EsTextBlanc(md->identificacio.DatasetTitle[slot]);
    t.resum = !EsTextBlanc(Text4(md->VisioGeneral.summary, slot));
    t.proposit = !EsTextBlanc(Text4(md->VisioGeneral.purpose, slot));
    t.paraula = t.tema = false;
    for (uint32_t i = 0; md->identificacio.ParaulesClau && i < md->identificacio.nParaulesClau; i++) {
        const PARAULA_CLAU_TESAURE &p = md->identificacio.ParaulesClau[i];
        if (EsTextBlanc(p.keyword[slot])) continue;
        t.paraula = true;
        if (p.Origen == kTesaureGEMET || p.Origen == kTesaureTemesINSPIRE) t.tema = true;
    }
    t.llinatge = !EsTextBlanc(Text4(md->llinatge.statement, slot));
    return t;
}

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
        if (EsTextBlanc(md->metadades.idiomes.idioma[s].codi)) break;
        TrobadesSlot t = JutjaSlot(md, s);
        acumulat.titol = t.titol;
        acumulat.resum = acumulat.resum && t.resum;
        acumulat.proposit = acumulat.proposit && t.proposit;
        acumulat.paraula = acumulat.paraula && t.paraula;
        acumulat.tema = acumulat.tema && t.tema;
        if (CompleixSlot(acumulat, perfil)) break;
        *slot_informe = s;
    }
    return acumulat;
}

bool PrimerOrganismeAmbCorreu(const DADES_ORGANISME *o)
{
    for (uint32_t i = 0; o->electronicMailAddress && i < o->nElectronicMailAddress; i++)
        if (!EsTextBlanc(o->electronicMailAddress[i])) return true;
    return false;
}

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
        if (vg.CONSTRAINTS[c].tipusConstraints != TIPUS_RESTRICCIO_LEGAL || !l) continue;
        if (l->accessConstraints || l->useConstraints) return true;
        for (uint32_t i = 0; l->otherConstraints && i < l->nOtherConstraints; i++)
            if (TextEnSlot(l->otherConstraints[i], slot)) return true;
    }
    return false;
}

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
        unsigned char u = (unsigned char)c;
        if ((u >= 'A' && u <= 'Z') || (u >= 0xC0 && u <= 0xDE && u != 0xD7)) c = (char)(u + 0x20);
    }
    return s;
}

void Item(std::string &informe, const std::string &etiqueta) { informe += "\t- " + etiqueta + "\r\n"; }

// A global block holding the text; null after message 264 under the caption.
char *BlocGlobal(const std::string &text, const char *TitolErrors)
{
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    char *p = h ? (char *)GlobalLock(h) : nullptr;
    if (!p) {
        if (h) GlobalFree(h);
        MostraMissatgeErrorAmbTitol(stb(0, 264, IDIOMA_ACTUAL), TitolErrors);
        return nullptr;
    }
    memcpy(p, text.c_str(), text.size() + 1);
    return p;
}

void Lliura(char *text, const char *TitolErrors)
{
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

} // namespace

int ComprovaMDSuficientsXML(const METADADES_CAPA *md, const char *TitolErrors, int IndexLlengua, int linia_idioma,
                            int perfil, const char *NomFitxerDades, int OpcioClaus, char **informe_sortida)
{
    if (informe_sortida) *informe_sortida = nullptr;
    if (!md) return 0;
    if (perfil < 0 || perfil > 2) {
        // Only the three profiles are known: any other number is a caller's error, never a pass.
        char text[STB_MIDA_RESULTAT + 64];
        snprintf(text, sizeof text, stb(0, 486, IDIOMA_ACTUAL), (long)__LINE__, "HTM_MD");
        MostraMissatgeErrorAmbTitol(text, TitolErrors);
        return 0;
    }
    const bool dataset = md->hierarchyLevel == MD_SCOPE_DATASET;
    const SECCIO_METADADES &s = md->metadades;
    const VISIO_GENERAL &vg = md->VisioGeneral;

    const bool idioma_md = s.language && s.nLanguage > 0;
    const bool idioma_dades = !dataset || (md->identificacio.language && md->identificacio.nLanguage > 0);
    const DADES_ORGANISME *org_md = s.Organismes && s.nOrganismes > 0 ? &s.Organismes[0] : nullptr;
    const bool organisme_md = org_md != nullptr;
    const bool nom_org_md = org_md && !EsTextBlanc(org_md->OrganisationName);
    const bool correu_org_md = org_md && PrimerOrganismeAmbCorreu(org_md);
    const bool data_md = TeAny(s.dateStamp.inici);
    const bool data_md_completa = !TeAny(s.dateStamp.inici) || Completa(s.dateStamp.inici);
    const bool data_creacio = !dataset || TeAny(vg.CreationDate.inici);
    const bool data_creacio_completa =
        !dataset || !TeAny(vg.CreationDate.inici) || Completa(vg.CreationDate.inici);
    bool revisio_completa, revisions_completes;
    ExaminaDates(vg.ActualizationDate, vg.nActualizationDate, &revisio_completa, &revisions_completes);
    const bool data_revisio = !dataset || revisio_completa;
    if (!dataset) revisions_completes = true;
    bool contingut, continguts_complets;
    ExaminaDates(md->DescEspacial.ContentDate, md->DescEspacial.nContentDate, &contingut, &continguts_complets);
    const bool identificador = !EsTextBlanc(md->identificacio.code);
    bool titol_alternatiu = false;
    for (uint32_t i = 0; md->identificacio.AlternateTitle && i < md->identificacio.nAlternateTitle; i++)
        if (!EsTextBlanc(md->identificacio.AlternateTitle[i].text)) titol_alternatiu = true;
    char *repr = DonaTipusRepresentacioEspacial(md, NomFitxerDades, OpcioClaus, IDIOMA_ACTUAL, 0);
    const bool representacio = !EsTextBlanc(repr);
    AlliberaValorMD(repr);
    const bool resolucio = md->SRH.resolution != 0.0 || md->SRH.ResolutionY != 0.0;
    const bool escala = md->SRH.EquivalentScaleDenominator != 0;
    const bool categoria = HiHaCategoriesTematiques(md) != 0;
    const bool envolupant = DonaLongitudOest(md) != NO_DEFINIT_MD;
    const DADES_ORGANISME *org_capa = vg.Organismes && vg.nOrganismes > 0 ? &vg.Organismes[0] : nullptr;
    const bool nom_org_capa = org_capa && !EsTextBlanc(org_capa->OrganisationName);
    const bool correu_org_capa = org_capa && PrimerOrganismeAmbCorreu(org_capa);
    bool url_org_capa = false;
    for (uint32_t i = 0; org_capa && org_capa->Recursos && i < org_capa->nRecursos; i++)
        if (!EsTextBlanc(org_capa->Recursos[i].linkage)) url_org_capa = true;

    int slot_informe;
    const TrobadesSlot t = TrobadesDeSlot(md, IndexLlengua, perfil, &slot_informe);
    const bool limitacio_us = perfil != 2 || HiHaLimitacioUsSlot(md, IndexLlengua);
    const bool restriccio_legal = perfil != 2 || HiHaRestriccioLegalSlot(md, IndexLlengua);
    const bool distribucio = perfil != 2 || HiHaDistribucioEnLinia(md);

    bool suficient;
    if (perfil == 0)
        suficient = idioma_md && idioma_dades && organisme_md && data_md && (data_creacio || data_revisio) &&
                    identificador && t.titol && t.resum && escala && categoria && envolupant;
    else if (perfil == 1)
        suficient = idioma_md && idioma_dades && nom_org_md && data_md && data_creacio && identificador && t.titol &&
                    titol_alternatiu && t.paraula && representacio && t.resum && t.proposit && escala && categoria;
    else
        suficient = t.titol && t.resum && url_org_capa && identificador && idioma_dades && categoria && t.tema &&
                    envolupant && (contingut || data_creacio || data_revisio) && t.llinatge &&
                    (resolucio || escala) && nom_org_capa && correu_org_capa && nom_org_md && correu_org_md &&
                    data_md && idioma_md && limitacio_us && restriccio_legal && distribucio;

    std::string informe;
    if (NomFitxerDades) informe = std::string(NomFitxerDades) + "\r\n\r\n";
    const std::string dia_mes_any = TextMissatgeActual(51035);
    if (suficient) {
        if (perfil == 0) return 1;
        if (data_md_completa && data_creacio_completa && revisions_completes && continguts_complets) return 1;
        char cap[2 * STB_MIDA_RESULTAT];
        snprintf(cap, sizeof cap, stb(0, 51808, IDIOMA_ACTUAL), dia_mes_any.c_str());
        informe += std::string(cap) + " " + TextMissatgeActual(51809) + " " + TextMissatgeActual(51810) + " \r\n\r\n";
        if (!data_md_completa) Item(informe, TextMissatgeActual(51026));
        if (!data_creacio_completa) Item(informe, TextMissatgeActual(50221));
        if (!revisions_completes) Item(informe, TextMissatgeActual(50222));
        if (!continguts_complets) Item(informe, TextMissatgeActual(9358));
        char *bloc = BlocGlobal(informe, TitolErrors);
        if (!bloc) return 0;
        if (informe_sortida) *informe_sortida = bloc;
        else AlliberaMemoriaGlobal(bloc);
        return 1;
    }

    if (perfil == 2) informe += TextMissatgeActual(51816);
    else {
        char cap[2 * STB_MIDA_RESULTAT];
        snprintf(cap, sizeof cap, stb(0, 51807, IDIOMA_ACTUAL), perfil == 0 ? "BETA" : "2007");
        informe += cap;
    }
    informe += "\r\n\r\n";
    bool falla_slot = !t.titol || !t.resum;
    if (perfil == 1) falla_slot = falla_slot || !t.proposit || !t.paraula;
    if (perfil == 2) falla_slot = falla_slot || !t.tema || !t.llinatge;
    if (linia_idioma && falla_slot && slot_informe >= 0 && slot_informe < 4) {
        const IDIOMA_MD &idioma = s.idiomes.idioma[slot_informe];
        informe += "\t" + TextMissatgeActual(8111) + " " + (EsTextBlanc(idioma.nom) ? idioma.codi : idioma.nom) + "\r\n";
    }
    const std::string i_ = " " + TextMissatgeActual(1024) + " ", o_ = " " + TextMissatgeActual(1073) + " ";
    const std::string coordenades = TextMissatgeActual(50421) + ", " + TextMissatgeActual(50422) + ", " + TextMissatgeActual(50423) + i_ + TextMissatgeActual(50424);
    if (perfil == 0) {
        if (!idioma_md) Item(informe, TextMissatgeActual(50807));
        if (!idioma_dades) Item(informe, TextMissatgeActual(50120));
        if (!organisme_md) Item(informe, TextMissatgeActual(51551));
        if (!data_md) Item(informe, TextMissatgeActual(51026) + " " + dia_mes_any);
        if (!data_creacio && !data_revisio) Item(informe, TextMissatgeActual(50221) + o_ + TextMissatgeActual(50222) + " " + dia_mes_any);
        if (!identificador) Item(informe, TextMissatgeActual(51766));
        if (!t.titol) Item(informe, TextMissatgeActual(50105));
        if (!t.resum) Item(informe, TextMissatgeActual(1178));
        if (!escala) Item(informe, TextMissatgeActual(50326));
        if (!categoria) Item(informe, TextMissatgeActual(50112));
        if (!envolupant) Item(informe, coordenades);
    } else if (perfil == 1) {
        if (!idioma_md) Item(informe, TextMissatgeActual(50807));
        if (!idioma_dades) Item(informe, TextMissatgeActual(50120));
        if (!nom_org_md) Item(informe, TextMissatgeActual(51551) + " (" + TextMissatgeActual(51561) + ")");
        if (!data_md) Item(informe, TextMissatgeActual(51026) + " " + dia_mes_any);
        if (!data_creacio) Item(informe, TextMissatgeActual(50221) + " " + dia_mes_any);
        if (!identificador) Item(informe, TextMissatgeActual(51766));
        if (!t.titol) Item(informe, TextMissatgeActual(50105));
        if (!titol_alternatiu) Item(informe, TextMissatgeActual(50107));
        if (!t.resum) Item(informe, TextMissatgeActual(1178));
        if (!t.proposit) Item(informe, TextMissatgeActual(50706));
        if (!t.paraula) Item(informe, TextMissatgeActual(50121));
        if (!representacio) Item(informe, TextMissatgeActual(6382));
        if (!escala) Item(informe, TextMissatgeActual(50326));
        if (!categoria) Item(informe, TextMissatgeActual(50112));
    } else {
        if (!identificador) Item(informe, TextMissatgeActual(51766));
        if (!t.titol) Item(informe, TextMissatgeActual(50105));
        if (!t.resum) Item(informe, TextMissatgeActual(1178));
        if (!url_org_capa) Item(informe, TextMissatgeActual(51550) + " (" + TextMissatgeActual(51557) + ")");
        if (!idioma_dades) Item(informe, TextMissatgeActual(50120));
        if (!categoria) Item(informe, TextMissatgeActual(50112));
        if (!t.tema) Item(informe, TextMissatgeActual(50121) + " (GEMET Thesaurus)");
        if (!envolupant) Item(informe, coordenades);
        if (!contingut && !data_creacio && !data_revisio)
            Item(informe, TextMissatgeActual(9358) + o_ + TextMissatgeActual(50221) + o_ + TextMissatgeActual(50222) + " " + dia_mes_any);
        if (!t.llinatge) Item(informe, TextMissatgeActual(9262) + " - " + TextMissatgeActual(50702));
        if (!limitacio_us) Item(informe, TextMissatgeActual(50282));
        if (!restriccio_legal) Item(informe, TextMissatgeActual(50283) + " (" + MinusculesHtmMdSuficiencia(TextMissatgeActual(50285)) + ")");
        if (!distribucio) Item(informe, TextMissatgeActual(50900) + " (" + TextMissatgeActual(50904) + " - " + TextMissatgeActual(51557) + ")");
        if (!resolucio && !escala) Item(informe, TextMissatgeActual(50311) + o_ + TextMissatgeActual(50326));
        if (!nom_org_capa || !correu_org_capa) Item(informe, TextMissatgeActual(51550) + ": " + TextMissatgeActual(51561) + i_ + TextMissatgeActual(51573));
        if (!nom_org_md || !correu_org_md) Item(informe, TextMissatgeActual(51551) + ": " + TextMissatgeActual(51561) + i_ + TextMissatgeActual(51573));
        if (!data_md) Item(informe, TextMissatgeActual(51026) + " " + dia_mes_any);
        if (!idioma_md) Item(informe, TextMissatgeActual(50807));
    }
    char *bloc = BlocGlobal(informe, TitolErrors);
    if (bloc && informe_sortida) *informe_sortida = bloc;
    else AlliberaMemoriaGlobal(bloc);
    return 0;
}

int AvisaMDSuficientsXML(const METADADES_CAPA *md, const char *TitolErrors, int IndexLlengua, int linia_idioma,
                         int perfil, const char *NomFitxerDades, int OpcioClaus)
{
    char *informe = nullptr;
    int r = ComprovaMDSuficientsXML(md, TitolErrors, IndexLlengua, linia_idioma, perfil, NomFitxerDades, OpcioClaus,
                                    &informe);
    if (r == 1 || !informe || ContinuaAmbMDInsuficients) {
        Lliura(informe, TitolErrors);
        return r;
    }
    char *amb_tancament = BlocGlobal(std::string(informe) + "\r\n" + TextMissatgeActual(51034), TitolErrors);
    AlliberaMemoriaGlobal(informe);
    Lliura(amb_tancament, TitolErrors);
    return r;
}
