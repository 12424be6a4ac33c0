// The identification, overview and technical keys of the metadata documents: identifiers, titles,
// languages, topic categories, keywords and aggregation entries; summary, purpose, parties in the four
// fixed roles, dates, the technical aspects of the data, platform and instrument, maintenance, content
// dates, coverage content and constraints.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>

#include "general/cadenes.h"
#include "general/camins.h"
#include "general/datahora.h"
#include "general/missatge.h"
#include "dbf/qualitat_parametres.h"
#include "general/numeric.h"
#include "general/stb.h"
#include "general/textcomu.h"
#include "mdhtml/htm_md.h"
#include "mdhtml/htm_md_families.h"
#include "mdhtml/htm_md_format.h"
#include "mdhtml/htm_md_text.h"
#include "mdhtml/htm_md_valors.h"
#include "metadata/bandesmd.h"
#include "metadata/idiomes.h"
#include "metadata/llegeixmd.h"
#include "metadata/md_niv2_categories.h"
#include "metadata/md_niv2_durada.h"
#include "metadata/metadades.h"
#include "refsys/f_snyder.h"
#include "rel/BDGneric.h"
#include "rel/codisiso.h"
#include "rel/nomrel.h"
#include "rel/versrel.h"

namespace {

// The hierarchy level decides where several answers come from: the list of languages, the creation
// date, the database connection and the name of a series relation all change with it.
bool EsDataset(const METADADES_CAPA *md) { return md->hierarchyLevel == MD_SCOPE_DATASET; }

// The languages of the identification: the dataset's own list, or the metadata list for other levels.
void LlenguesIdentificacio(const METADADES_CAPA *md, const IDIOMA_DADES **llista, uint32_t *n)
{
    // A null list always goes out with a count of 0, whatever count the record holds, so an index
    // that is below the count never meets a null list.
    if (EsDataset(md)) {
        *llista = md->identificacio.language;
        *n = md->identificacio.language ? md->identificacio.nLanguage : 0;
    } else {
        *llista = md->metadades.language;
        *n = md->metadades.language ? md->metadades.nLanguage : 0;
    }
}

// Turns a stored code into text, with the code itself as the row of its table: either the message
// of the row in the language of the messages, or its ISO name.
char *CodiISO(const CODI_ISO_19115 *taula, uint32_t n, uint32_t fila, bool llegible, int llengua)
{
    // The row is a value read from the metadata, so it is checked against the table before any
    // access; a code past the end gives the empty text.
    if (fila >= n) return CadenaBuidaMD;
    if (llegible) return CopiaValorMD(stb(0, taula[fila].IdMissatge, llengua));
    // A row without an ISO code (the product's own "unknown" rows) writes none.
    return taula[fila].CodiISO ? CopiaValorMD(taula[fila].NomISO) : CadenaBuidaMD;
}

// Mode 0 writes the whole period in readable form, mode 1 the start as an ISO date and mode 2 the
// same date with dashes. The modal flag counts in mode 0 only. A null period gives the empty text,
// so callers can pass the result of a failed lookup straight in.
char *Data(const PERIODE *p, int mode, const ARGS_CLAU_MD &a, bool modal = false)
{
    if (!p) return CadenaBuidaMD;
    if (mode == 0) {
        char text[512];
        // Keeps the buffer a valid empty text even if the formatter writes nothing into it.
        text[0] = 0;
        Periode_a_CadenaLlegible(p, 0, text, sizeof text, a.LlenguaMissatges, modal ? 1 : 0);
        return CopiaValorMD(text);
    }
    // Years 0 and 9999 both stand for a date that is not given. The ISO forms have no way to
    // express that, so they give the empty text.
    if (p->inici.any == 0 || p->inici.any == 9999) return CadenaBuidaMD;
    return DonaDataISO(&p->inici, mode == 2);
}

// Returns null for anything outside the list. The count is signed, so it must be tested as
// positive before the cast: -1 as unsigned would be 4294967295 and would let nearly any index
// through.
const PERIODE *ElementHtmMdClausIdentificacio(const PERIODE *llista, int32_t n, uint32_t i)
{
    return llista && n > 0 && i < (uint32_t)n ? &llista[i] : nullptr;
}

// Takes the key without its prefix, so that the layer's content dates and a band's share the same
// answers. Except for "ContentDate", which leaves a null period to Data, the period is tested
// before the keys below read it.
char *ValorDataContingut(const std::string &k, const PERIODE *p, const ARGS_CLAU_MD &a, bool modal)
{
    if (k == "ContentDate") return Data(p, 0, a, modal);
    if (!p) return CadenaBuidaMD;
    if (k == "ContentDateISOguions") return DonaDataHoraISO8601MD(&p->inici);
    // The end of the period is preferred. An end year of 2015 gives the end date; an end year of 0
    // or 9999 means there is none and the start is used.
    if (k == "ContentDateISO_FiOIni_guions")
        return DonaDataHoraISO8601MD(p->fi.any != 0 && p->fi.any != 9999 ? &p->fi : &p->inici);
    // The answer is the end date itself, so the key works as a condition and as a value at once:
    // the text is empty when the period has no end.
    if (k == "ContentDateEsInterval")
        return p->fi.any != 0 && p->fi.any != 9999 ? DonaDataISO(&p->fi, 1) : CadenaBuidaMD;
    // The opposite condition of the previous key, on the same two marks for a missing year.
    if (k == "ContentDateEsDataHoraUnica") return ValorSiMD(p->fi.any == 0 || p->fi.any == 9999, a);
    return nullptr;
}

// The platform keys apply to a band table with the platform part: null, or the answer to give at once.
char *ComprovaPlataformaAplicable(const METADADES_CAPA *md, const ARGS_CLAU_MD &a)
{
    // No table at all gives the empty text, whereas a table that cannot carry a platform gives the
    // not applicable text.
    if (md->taula.TipusBD == BD_CAP) return CadenaBuidaMD;
    // Null is returned only when the platform part exists. ValorPlataforma relies on this to read
    // the part without a test of its own.
    if (md->taula.TipusBD == BD_BANDES && md->VisioGeneral.AspectesTecnics.PlataformaInstrument) return nullptr;
    return ValorNoAplicableMD(a);
}

// The work goes in a fixed order: the key is recognised, the layer is checked, and only then is
// the platform part read. The pointer p can be null until ComprovaPlataformaAplicable has let the
// call pass.
char *ValorPlataforma(const std::string &k, const ARGS_CLAU_MD &a)
{
    const METADADES_CAPA *md = a.md;
    const INFO_PLATAFORMA_INSTRUMENT *p = md->VisioGeneral.AspectesTecnics.PlataformaInstrument;
    // Answered ahead of the general check because DonaHiHaPlataforma has its own answer for each
    // kind of table.
    if (k == "HihaPlataforma") return DonaHiHaPlataforma(md, a.LlenguaMissatges);
    // A key has to be in this list as well as in the chain below. One that is listed without a
    // branch of its own would reach the last return and get the units of the local principal
    // point.
    static const char *const claus[] = {"MissionName",  "PlatformFullName", "PlatformShortName", "PlatformSerialIdentifier",
                                        "InstrumentFullName", "InstrumentShortName", "TipusEscena", "PathNumber",
                                        "RowNumber",    "FinalRowNumber",   "RowNumberIsApprox", "PathRowISO",
                                        "InstrumentPositionX", "InstrumentPositionY", "InstrumentPositionZ",
                                        "font_InstrumentPosition", "InstrumentPosition_HorizontalSystemDefinition",
                                        "InstrumentPosition_HorizontalSystemIdentifier", "InstrumentPosition_DescUnitats",
                                        "InstrumentPosition_unitats", "InstrumentAttitude_degDeriv",
                                        "InstrumentAttitude_degCapci", "InstrumentAttitude_degAlete",
                                        "font_InstrumentAttitude_deg", "FocalLength_mm", "font_FocalLength_mm",
                                        "LocalPrincipalPointOfSymmetryX", "LocalPrincipalPointOfSymmetryY",
                                        "font_LocalPrincipalPointOfSymmetry",
                                        "LocalPrincipalPointOfSymmetry_HorizontalSystemDefinition",
                                        "LocalPrincipalPointOfSymmetry_HorizontalSystemIdentifier",
                                        "LocalPrincipalPointOfSymmetry_DescUnitats",
                                        "LocalPrincipalPointOfSymmetry_unitats"};
    bool conegut = false;
    for (const char *c : claus) conegut = conegut || k == c;
    if (!conegut) return nullptr;
    // Unknown keys have already left with null, so they are never answered as empty or not
    // applicable. A non-null result here is the final answer.
    if (char *r = ComprovaPlataformaAplicable(md, a)) return r;
    const int ll = a.LlenguaMissatges;
    // Fields read through this helper give the shared empty text when they are blank; the other
    // fields are copied as they stand.
    auto no_blanc = [](const char *t) { return EsTextBlanc(t) ? CadenaBuidaMD : CopiaValorMD(t); };
    if (k == "MissionName") return CopiaValorMD(p->MissionName);
    if (k == "PlatformFullName") return no_blanc(p->PlatformFullName);
    if (k == "PlatformShortName") return no_blanc(p->PlatformShortName);
    if (k == "PlatformSerialIdentifier") return CopiaValorMD(p->PlatformSerialIdentifier);
    if (k == "InstrumentFullName") return CopiaValorMD(p->InstrumentFullName);
    if (k == "InstrumentShortName") return no_blanc(p->InstrumentShortName);
    if (k == "TipusEscena") {
        // The empty code has a row and a message of its own, so a scene without a type still gets
        // a text. Only a code that is in no row gives the empty text.
        static const struct {
            const char *codi;
            uint16_t missatge;
        } escenes[] = {{"", 6500},  {"F", 6501}, {"E", 6502}, {"1", 6503}, {"2", 6504}, {"3", 6505},
                       {"4", 6506}, {"Q", 6507}, {"O", 6508}, {"W", 6509}, {"C", 6510}};
        for (const auto &e : escenes)
            if (!strcmp(p->TipusEscena, e.codi)) return CopiaValorMD(stb(0, e.missatge, ll));
        return CadenaBuidaMD;
    }
    if (k == "PathNumber") return no_blanc(p->PathNumber);
    if (k == "RowNumber") return no_blanc(p->RowNumber);
    if (k == "FinalRowNumber") return no_blanc(p->FinalRowNumber);
    if (k == "RowNumberIsApprox") {
        // The message is taken into a string of its own so that its first '&' can be removed
        // without touching the message table: "S&i" would become "Si".
        std::string t = stb(0, p->RowNumberIsApprox == 1 ? 534 : 535, ll);
        size_t amp = t.find('&');
        if (amp != std::string::npos) t.erase(amp, 1);
        return CopiaValorMD(t);
    }
    if (k == "PathRowISO") {
        // The result is empty only when both parts are blank. With path 198 and row 031 it is
        // "198-031"; with the row missing the dash stays, as in "198-".
        if (EsTextBlanc(p->PathNumber) && EsTextBlanc(p->RowNumber)) return CadenaBuidaMD;
        return CopiaValorMD(std::string(p->PathNumber) + "-" + p->RowNumber);
    }
    if (k == "InstrumentPositionX") return CopiaTextReal15(p->InstrumentPosition[0]);
    if (k == "InstrumentPositionY") return CopiaTextReal15(p->InstrumentPosition[1]);
    if (k == "InstrumentPositionZ") return CopiaTextReal15(p->InstrumentPosition[2]);
    if (k == "font_InstrumentPosition") return CopiaValorMD(DonaTextEtiquetaSTB(&p->font_InstrumentPosition));
    if (k == "InstrumentPosition_HorizontalSystemDefinition")
        return DonaTipusSistemaHoritzontal(p->SRHInstrumentPosition.tipus, ll);
    if (k == "InstrumentPosition_HorizontalSystemIdentifier")
        return DonaIdentificadorSistema(p->SRHInstrumentPosition.HorizontalSystemIdentifier, 0);
    if (k == "InstrumentPosition_DescUnitats") return DonaDescripcioUnitats(p->SRHInstrumentPosition.unitats, ll);
    if (k == "InstrumentPosition_unitats") return CopiaValorMD(p->SRHInstrumentPosition.unitats);
    if (k == "InstrumentAttitude_degDeriv") return CopiaTextReal15(p->InstrumentAttitude_deg[0]);
    if (k == "InstrumentAttitude_degCapci") return CopiaTextReal15(p->InstrumentAttitude_deg[1]);
    if (k == "InstrumentAttitude_degAlete") return CopiaTextReal15(p->InstrumentAttitude_deg[2]);
    if (k == "font_InstrumentAttitude_deg") return CopiaValorMD(DonaTextEtiquetaSTB(&p->font_InstrumentAttitude_deg));
    if (k == "FocalLength_mm") return CopiaTextReal15(p->FocalLength_mm);
    if (k == "font_FocalLength_mm") return CopiaValorMD(DonaTextEtiquetaSTB(&p->font_FocalLength_mm));
    if (k == "LocalPrincipalPointOfSymmetryX") return CopiaTextReal15(p->LocalPrincipalPointOfSymmetry[0]);
    if (k == "LocalPrincipalPointOfSymmetryY") return CopiaTextReal15(p->LocalPrincipalPointOfSymmetry[1]);
    if (k == "font_LocalPrincipalPointOfSymmetry")
        return CopiaValorMD(DonaTextEtiquetaSTB(&p->font_LocalPrincipalPointOfSymmetry));
    if (k == "LocalPrincipalPointOfSymmetry_HorizontalSystemDefinition")
        return DonaTipusSistemaHoritzontal(p->SRHLocalPrincipalPointOfSymmetry.tipus, ll);
    if (k == "LocalPrincipalPointOfSymmetry_HorizontalSystemIdentifier")
        return DonaIdentificadorSistema(p->SRHLocalPrincipalPointOfSymmetry.HorizontalSystemIdentifier, 0);
    if (k == "LocalPrincipalPointOfSymmetry_DescUnitats")
        return DonaDescripcioUnitats(p->SRHLocalPrincipalPointOfSymmetry.unitats, ll);
    // Only "LocalPrincipalPointOfSymmetry_unitats" is left at this point, because the list of
    // known keys has stopped everything else.
    return CopiaValorMD(p->SRHLocalPrincipalPointOfSymmetry.unitats);
}

// The cached ancestor that an aggregation entry stands for: the Multiseries of a sheet entry that names
// it, the Sheet of a sheet entry, the Series of a series entry; null when the entry is none of them or the
// ancestor is not held.
const METADADES_CAPA *AvantpassatAgregat(const AGGREGATION_INFO &ag, const METADADES_CAPA *md)
{
    // The two arrays run in parallel: the name in a slot tells whether the record in the same slot
    // of Components is held, so both must exist before either is used.
    if (!ag.EsRelDeSerieOTall || !md->NomsComponents || !md->Components) return nullptr;
    auto te = [&](int slot) { return !EsTextBlanc(md->NomsComponents[slot]); };
    // This test has to come before the plain sheet one, since both entries carry association type
    // 2 and only the entity name and the initiative type tell them apart. The marker is 14
    // characters long, so the limit of 26 reaches its terminator and the comparison covers the
    // whole text.
    if (ag.associationType == 2 && !strncmp(ag.aggregateDataSetIdEntitat, "##Multiserie##", 26) &&
        ag.initiativeType == 2 && te(COMPONENT_MULTISERIE))
        return &md->Components[COMPONENT_MULTISERIE];
    if (ag.associationType == 2 && te(COMPONENT_FULL)) return &md->Components[COMPONENT_FULL];
    if (ag.associationType == 3 && te(COMPONENT_SERIE)) return &md->Components[COMPONENT_SERIE];
    return nullptr;
}

// Title, first alternate title, creation date and first revision date of an aggregated layer: from the
// cached ancestor it stands for, else from the aggregated file's own metadata.
char *ValorCapaAgregada(const std::string &quin, const AGGREGATION_INFO &ag, const METADADES_CAPA *md, uint32_t slot)
{
    auto data = [](const DATA_HORA &d) { return DonaDataISO(&d, 1); };
    if (const METADADES_CAPA *av = AvantpassatAgregat(ag, md)) {
        // The document's slot is used directly on the ancestor's titles, with no search by
        // language as there is for a file read from disk.
        if (quin == "TitolCapaAgregada")
            return slot < N_IDIOMES_MD ? CopiaValorMD(av->identificacio.DatasetTitle[slot]) : CadenaBuidaMD;
        if (quin == "1rTitolAlternatiuCapaAgregada")
            return av->identificacio.AlternateTitle && av->identificacio.nAlternateTitle
                       ? CopiaValorMD(av->identificacio.AlternateTitle[0].text)
                       : CadenaBuidaMD;
        if (quin == "CreationDateCapaAgregada") {
            const DATA_HORA &d = av->VisioGeneral.CreationDate.inici;
            // An ancestor without a creation year lends the document's own date: with 9999 in the
            // ancestor and 2004 in the document, the 2004 date is written.
            return data(d.any == 0 || d.any == 9999 ? md->VisioGeneral.CreationDate.inici : d);
        }
        return CadenaBuidaMD;
    }
    METADADES_CAPA *m = nullptr;
    // The blank name is tested first, so no read is tried without a file. The record is released
    // on this path too, because a read that reports an error may still have handed one over.
    if (EsTextBlanc(ag.aggregateDataset.Fitxer) || (LlegeixMetadades(ag.aggregateDataset.Fitxer, &m, nullptr, 0) & MD_ERROR) || !m) {
        AlliberaMetadades(m);
        return CadenaBuidaMD;
    }
    char *v = CadenaBuidaMD;
    if (quin == "TitolCapaAgregada") {
        // The slot of the aggregated record that holds the language of the document's slot.
        const char *codi = slot < N_IDIOMES_MD ? md->metadades.idiomes.idioma[slot].codi : "";
        // Slots are matched by language code because two records can order their languages
        // differently: if the document's slot is 1 and holds "es", and the other record has "es"
        // in slot 2, title 2 is taken. A blank code skips the search, as it would match a slot
        // that holds no language.
        for (int k = 0; k < N_IDIOMES_MD && !EsTextBlanc(codi); k++)
            if (!strcmp(m->metadades.idiomes.idioma[k].codi, codi)) {
                v = CopiaValorMD(m->identificacio.DatasetTitle[k]);
                break;
            }
    } else if (quin == "1rTitolAlternatiuCapaAgregada") {
        // Alternate titles are not kept by language here; the first one answers whatever the slot
        // is.
        if (m->identificacio.AlternateTitle && m->identificacio.nAlternateTitle)
            v = CopiaValorMD(m->identificacio.AlternateTitle[0].text);
    } else if (quin == "CreationDateCapaAgregada") {
        v = data(m->VisioGeneral.CreationDate.inici);
    } else if (m->VisioGeneral.ActualizationDate && m->VisioGeneral.nActualizationDate > 0) {
        v = data(m->VisioGeneral.ActualizationDate[0].inici);
    }
    // The record can go only now, since until this point the texts were being copied out of it.
    // The value in v is a text of its own and outlives it.
    AlliberaMetadades(m);
    return v;
}

} // namespace

// One nonblank field out of the four is enough. A platform part that holds only short names, or
// only a final row, counts as none. A null record is accepted and gives 0.
int HiHaPlataformaOInstrument(const METADADES_CAPA *md)
{
    const INFO_PLATAFORMA_INSTRUMENT *p = md ? md->VisioGeneral.AspectesTecnics.PlataformaInstrument : nullptr;
    if (!p) return 0;
    return !EsTextBlanc(p->PlatformFullName) || !EsTextBlanc(p->InstrumentFullName) || !EsTextBlanc(p->PathNumber) ||
           !EsTextBlanc(p->RowNumber);
}

// Uses the same test as DonaHiHaAdquisicioISO, so the root element is the MI one of ISO 19115-2
// exactly when the document also reports acquisition information. If one of the two changes, the
// other has to follow.
char *DonaElementArrelMD(const METADADES_CAPA *md, int amb_prefix)
{
    const bool iso_2 = HiHaPlataformaOInstrument(md) != 0;
    if (amb_prefix) return CopiaValorMD(iso_2 ? "gmi:MI_Metadata" : "gmd:MD_Metadata");
    return CopiaValorMD(iso_2 ? "MI_Metadata" : "MD_Metadata");
}

// Works as a condition: the message text means yes and the empty text means no.
char *DonaHiHaAdquisicioISO(const METADADES_CAPA *md, int llengua)
{
    return HiHaPlataformaOInstrument(md) ? CopiaValorMD(stb(0, 506, llengua)) : CadenaBuidaMD;
}

// For a band table the existence of the platform part is enough, even with all its fields blank,
// which is a looser test than the one of HiHaPlataformaOInstrument. Other tables get a message of
// their own, and a layer without a table gets the empty text.
char *DonaHiHaPlataforma(const METADADES_CAPA *md, int llengua)
{
    if (md->taula.TipusBD == BD_CAP) return CadenaBuidaMD;
    if (md->taula.TipusBD != BD_BANDES) return CopiaValorMD(stb(0, 1126, llengua));
    return md->VisioGeneral.AspectesTecnics.PlataformaInstrument ? CopiaValorMD(stb(0, 506, llengua)) : CadenaBuidaMD;
}

// Looks the code up in the language table and returns the name in Catalan for 0, in Spanish for 2
// and from the NOM_US column for any other value. With amb_codi, "cat" and the name "Català" give
// "[cat] Català".
char *DonaNomLlengua(const char *codi, int llengua, int amb_codi)
{
    if (!codi || EsCadenaBuida(codi)) return CadenaBuidaMD;
    // The table has to be open before the search. Failing to open it gives the empty text, whereas
    // a code that is not found is returned as it is, without brackets.
    if (ObreTaulaIdiomes() != 0) return CadenaBuidaMD;
    const char *camp = llengua == 0 ? "NOM_CA" : llengua == 2 ? "NOM_ES" : "NOM_US";
    char codi_taula[8], nom[256];
    if (!CercaCodiTaulaIdiomes(codi, camp, codi_taula, sizeof codi_taula, nom, sizeof nom)) return CopiaValorMD(codi);
    return CopiaValorMD(amb_codi ? "[" + std::string(codi) + "] " + nom : std::string(nom));
}

// A null result leaves the key to others, and the empty text means that it is known but has no
// value. For that reason entries that depend on Index1 are first looked up as a pointer that may
// be null, and the missing ones are answered only after the key has been recognised.
char *ValorClauIdentificacioMD(const std::string &clau, const ARGS_CLAU_MD &a, int *)
{
    const METADADES_CAPA *md = a.md;
    const IDENTIFICACIO_MD &id = md->identificacio;
    const uint32_t slot = a.IndexLlengua;
    const int ll = a.LlenguaMissatges;
    if (clau == "HihaIDENTIFICATION") {
        // This key has no prefix, so it is handled before the prefix test. A title counts only in
        // the document's own language slot; a code, an alternate title or a language counts in any
        // case.
        bool hi_ha = !EsTextBlanc(id.code) || (slot < 4 && !EsTextBlanc(id.DatasetTitle[slot])) ||
                     (id.AlternateTitle && id.nAlternateTitle) || (id.language && id.nLanguage);
        return ValorSiMD(hi_ha, a);
    }
    if (clau.rfind("IDENTIFICATION:", 0) != 0) return nullptr;
    const std::string k = clau.substr(15);
    if (k == "dataSetIdentifier:code") return CopiaValorMD(id.code);
    if (k == "dataSetIdentifier:codeSpace") return CopiaValorMD(id.codeSpace);
    if (k == "dataSetIdentifier") return DonaIdentificadorConjuntDades(id.codeSpace, id.code);
    if (k == "DatasetTitle") return slot < 4 ? CopiaValorMD(id.DatasetTitle[slot]) : CadenaBuidaMD;
    // The file name stands in when the title is blank in this language, even if it is filled in
    // another one.
    if (k == "DatasetTitleONomFitxer")
        return slot < 4 && !EsTextBlanc(id.DatasetTitle[slot]) ? CopiaValorMD(id.DatasetTitle[slot])
                                                         : CopiaValorMD(a.NomFitxerDades);
    if (k == "AlternateTitle")
        return id.AlternateTitle && a.Index1 < id.nAlternateTitle ? CopiaValorMD(id.AlternateTitle[a.Index1].text)
                                                                  : CadenaBuidaMD;
    if (k == "topicCategory") {
        const char *t = DonaTextTopicCategoryIdioma(&id.topicCategory, ll, nullptr);
        return CopiaValorMD(t);
    }
    // Categories are numbered from 1 to 19 while the table starts at row 0, so category 8 reads
    // row 7. An index whose category is not set gives the empty text, which lets a document run
    // through all 19.
    if (k == "topicCategoryNameISO")
        return a.Index1 >= 1 && a.Index1 <= 19 && TeTopicCategory(&id.topicCategory, (int)a.Index1)
                   ? CopiaValorMD(MD_TopicCategoryCode[a.Index1 - 1].NomISO)
                   : CadenaBuidaMD;
    const IDIOMA_DADES *llengues;
    uint32_t n_llengues;
    LlenguesIdentificacio(md, &llengues, &n_llengues);
    // Null when Index1 is past the list; DonaNomLlengua accepts that and gives the empty text.
    const char *codi = llengues && a.Index1 < n_llengues ? llengues[a.Index1].codi : nullptr;
    if (k == "language") return DonaNomLlengua(codi, ll, 1);
    if (k == "language_Nom") return DonaNomLlengua(codi, ll, 0);
    // Here the language slot of the document, not Index1, is the position in the list of
    // languages.
    if (k == "language_stb_Nom")
        return DonaNomLlengua(llengues && slot < n_llengues ? llengues[slot].codi : nullptr, ll, 0);
    if (k == "languageISO") return CopiaValorMD(codi);
    if (k == "languageISO_639_1" || k == "language_ISO_639_1") return codi ? CopiaValorMD(DonaCodi639_1DIdioma(codi)) : CadenaBuidaMD;
    // The count as text serves as a condition too: no keywords give the empty text, not "0".
    if (k == "HihaKeywords")
        return id.ParaulesClau && id.nParaulesClau ? CopiaValorMD(std::to_string(id.nParaulesClau)) : CadenaBuidaMD;
    if (k == "Keyword")
        return id.ParaulesClau && a.Index1 < id.nParaulesClau && slot < 4
                   ? CopiaValorMD(id.ParaulesClau[a.Index1].keyword[slot])
                   : CadenaBuidaMD;
    // Null for an index outside the list. It is not acted on yet, because an unknown key must
    // still return null and not the empty text.
    const AGGREGATION_INFO *ag =
        id.AggregationInfo && a.Index1 < id.nAggregationInfo ? &id.AggregationInfo[a.Index1] : nullptr;
    if (k == "HihaAggregationInfo")
        return id.AggregationInfo && id.nAggregationInfo ? CopiaValorMD(std::to_string(id.nAggregationInfo)) : CadenaBuidaMD;
    const std::string ai = "AGGREGATION_INFO:";
    if (k.rfind(ai, 0) != 0) return nullptr;
    const std::string m = k.substr(ai.size());
    // Index1 is not read here. The entries are searched for one that names the Multiseries, and
    // the title comes from the held record, so the key can be used outside a loop over the
    // entries.
    if (m == "ClauDeduida_TitolMultiserie") {
        for (uint32_t i = 0; id.AggregationInfo && i < id.nAggregationInfo; i++) {
            const AGGREGATION_INFO &e = id.AggregationInfo[i];
            if (e.associationType != 2 || !e.EsRelDeSerieOTall || e.initiativeType != 2 ||
                strcmp(e.aggregateDataSetIdEntitat, "##Multiserie##"))
                continue;
            if (md->NomsComponents && md->Components && !EsTextBlanc(md->NomsComponents[3]) && slot < 4)
                return CopiaValorMD(md->Components[3].identificacio.DatasetTitle[slot]);
        }
        return CadenaBuidaMD;
    }
    // The 19 characters cut off are "IdInfo:ClauDeduida_", which leaves names such as
    // "TitolCapaAgregada", the form that ValorCapaAgregada compares with.
    if (m == "IdInfo:ClauDeduida_TitolCapaAgregada" || m == "IdInfo:ClauDeduida_1rTitolAlternatiuCapaAgregada" ||
        m == "IdInfo:ClauDeduida_CreationDateCapaAgregada" || m == "IdInfo:ClauDeduida_1aRevisionDateCapaAgregada")
        return ag ? ValorCapaAgregada(m.substr(19), *ag, md, a.IndexLlengua) : CadenaBuidaMD;
    static const char *const membres[] = {"IdInfo:file", "IdInfo:identifier", "IdInfo:fileIdentifier",
                                          "IdInfo:dataSetIdentifier:code", "IdInfo:dataSetIdentifier:codeSpace",
                                          "IdInfo:dataSetIdentifier", "associationType", "associationTypeISO",
                                          "EsRelDeSerieFullTall", "NomEsRelDeSerieFullTall", "IdEntitat",
                                          "initiativeType", "initiativeTypeISO"};
    // The key is checked against the full list before the entry is looked at. A name that is added
    // to the list needs a branch below, otherwise it would be answered by the last return as the
    // ISO initiative type.
    bool conegut = false;
    for (const char *x : membres) conegut = conegut || m == x;
    if (!conegut) return nullptr;
    if (!ag) return CadenaBuidaMD;
    const REFERENCIA_CONJUNT_DADES &r = ag->aggregateDataset;
    if (m == "IdInfo:file") return CopiaValorMD(r.Fitxer);
    if (m == "IdInfo:identifier" || m == "IdInfo:fileIdentifier") return CopiaValorMD(r.FileIdentifier);
    if (m == "IdInfo:dataSetIdentifier:code") return CopiaValorMD(r.code);
    if (m == "IdInfo:dataSetIdentifier:codeSpace") return CopiaValorMD(r.codeSpace);
    if (m == "IdInfo:dataSetIdentifier") return DonaIdentificadorConjuntDades(r.codeSpace, r.code);
    if (m == "associationType") return CodiISO(DS_AssociationTypeCode, N_DS_AssociationTypeCode, ag->associationType, true, ll);
    if (m == "associationTypeISO")
        return CodiISO(DS_AssociationTypeCode, N_DS_AssociationTypeCode, ag->associationType, false, ll);
    if (m == "EsRelDeSerieFullTall") return CopiaValorMD(stb(0, ag->EsRelDeSerieOTall ? 506 : 507, ll));
    // Type 2 has a single name, while the name for type 3 depends on whether this record is a
    // dataset or a record of another level. Other types have no name here.
    if (m == "NomEsRelDeSerieFullTall") {
        if (ag->associationType == 2) return CopiaValorMD(stb(0, 51754, ll));
        if (ag->associationType == 3) return CopiaValorMD(stb(0, EsDataset(md) ? 51753 : 50113, ll));
        return CadenaBuidaMD;
    }
    if (m == "IdEntitat") return EsTextBlanc(ag->aggregateDataSetIdEntitat) ? CadenaBuidaMD : CopiaValorMD(ag->aggregateDataSetIdEntitat);
    if (m == "initiativeType") return CodiISO(DS_InitiativeTypeCode, N_DS_InitiativeTypeCode, ag->initiativeType, true, ll);
    return CodiISO(DS_InitiativeTypeCode, N_DS_InitiativeTypeCode, ag->initiativeType, false, ll);
}

namespace {

// What the overview keys read, worked out once per key.
struct VisioGeneralCtx {
    // These members are references to the caller's arguments and record, so the context must not
    // outlive the call that built it.
    const ARGS_CLAU_MD &a;
    const METADADES_CAPA *md;
    const VISIO_GENERAL &vg;
    const ASPECTES_TECNICS &at;
    int ll;
    int slot;
    char tipus;
    // True only for a band table that also has its descriptor; the type of the table alone is not
    // enough.
    bool bandes;
    // Null when the layer has no band table. ValorVisioCamp is the one that reads it, and tests it
    // first.
    const DESCRIPCIO_BANDA *banda;
};

// The parties in the four fixed roles: inside a party loop the one at Index1, otherwise the first of the role.
std::optional<char *> ValorVisioRol(const std::string &clau, const VisioGeneralCtx &x)
{
    static const struct {
        const char *clau;
        uint8_t rol;
    } rols[] = {{"OVERVIEW:Coordinador", 0}, {"OVERVIEW:Promotor", 1}, {"OVERVIEW:Editor", 2}, {"OVERVIEW:Distribuidor", 3}};
    for (const auto &r : rols) {
        if (clau != r.clau) continue;
        // Inside a loop over a role, Index1 counts over the whole list of parties and not over
        // those of the role, so the role is checked again. With the roles 2, 0, 2 and the key for
        // role 2, index 1 gives the empty text and index 2 the third party; outside a loop the
        // first party answers.
        const int dins = r.rol == 0 ? DinsCoordinadorMD : r.rol == 1 ? DinsPromotorMD : r.rol == 2 ? DinsEditorMD : DinsDistribuidorMD;
        const DADES_ORGANISME *o = x.vg.Organismes;
        if (dins)
            return o && x.a.Index1 < x.vg.nOrganismes && o[x.a.Index1].role == r.rol ? CopiaValorMD(o[x.a.Index1].OrganisationName)
                                                                                      : CadenaBuidaMD;
        uint32_t primer = 0;
        // The index in primer is used only after the count has come back above zero, as there is
        // no party to point at otherwise.
        if (!o || !ComptaOrganismesAmbRol(r.rol, x.vg.nOrganismes, o, &primer)) return CadenaBuidaMD;
        return CopiaValorMD(o[primer].OrganisationName);
    }
    // No value means that the key belongs to another group and the search goes on. A value that is
    // the empty text is already an answer and ends it; the other functions that return an optional
    // keep the same rule.
    return std::nullopt;
}

// The layer's name or the creation time of its files, both read from the data files its REL file lists.
char *ValorVisioFitxersDades(bool nom_capa, const VisioGeneralCtx &x)
{
    const METADADES_CAPA *md = x.md;
    // These limits hold for the layer's name only. An ODBC table reports an error to the user and
    // gives the empty text, and other tables that are not DBF get the not applicable text. The
    // creation time is worked out for any kind of table.
    if (nom_capa) {
        if (md->taula.TipusBD == BD_ODBC) {
            MostraMissatgeErrorAmbTitol(stb(0, 9510, IDIOMA_ACTUAL), x.a.TitolErrors);
            return CadenaBuidaMD;
        }
        if (md->taula.TipusBD != BD_DBF) return ValorNoAplicableMD(x.a);
    }
    if (EsTextBlanc(x.a.NomFitxerDades)) return CadenaBuidaMD;
    char rel[MAX_PATH];
    // A layer with a REL file of its own is listed through that file if its path is known, and
    // otherwise through the data file name. snprintf cuts a longer path to the buffer and always
    // terminates it.
    snprintf(rel, sizeof rel, "%s",
             TeFitxerRELPropi(x.a.NomFitxerDades) && md->FitxerRELPropi[0] ? md->FitxerRELPropi : x.a.NomFitxerDades);
    NOM_FITXER_REL *noms = nullptr;
    uint32_t n = 0;
    LlistaFitxersDadesDeREL(rel, nullptr, &noms, &n, 0);
    char *v = CadenaBuidaMD;
    if (noms && n > 0) {
        // The first file of the list gives the name of the layer.
        if (nom_capa) v = CopiaValorMD(noms[0]);
        else {
            PERIODE periode;
            // The period is computed over the n files of the list, a result of 0 means success,
            // and only its start is written, with the time. On failure v stays the empty text.
            if (DonaPeriodeDatesFitxers(&periode, (int32_t)n, noms[0], 0) == 0) v = DonaDataHoraISO8601MD(&periode.inici);
        }
    }
    // The names are read until the line above, so the list is freed last. The call also covers the
    // case of no list, since freeing a null pointer does nothing.
    free(noms);
    return v;
}

// Creation, last update and the update at Index1, each readable, ISO and ISO with dashes.
std::optional<char *> ValorVisioDates(const std::string &clau, const VisioGeneralCtx &x)
{
    // Each key is split into which date it asks for and the mode that Data understands: 0
    // readable, 1 ISO, 2 ISO with dashes.
    enum { CREACIO, DARRERA, REVISIO };
    static const struct {
        const char *clau;
        int quina;
        int mode;
    } dates[] = {{"OVERVIEW:CreationDate", CREACIO, 0},
                 {"OVERVIEW:CreationDateISO", CREACIO, 1},
                 {"OVERVIEW:CreationDateISOguions", CREACIO, 2},
                 {"OVERVIEW:LastActualizationDate", DARRERA, 0},
                 {"OVERVIEW:ActualizationDate", REVISIO, 0},
                 {"OVERVIEW:LastActualizationDateISO", DARRERA, 1},
                 {"OVERVIEW:ActualizationDateISO", REVISIO, 1},
                 {"OVERVIEW:LastActualizationDateISOguions", DARRERA, 2},
                 {"OVERVIEW:ActualizationDateISOguions", REVISIO, 2}};
    for (const auto &d : dates) {
        if (clau != d.clau) continue;
        const VISIO_GENERAL &vg = x.vg;
        // The last update is the last element of the list, whatever its date: with three updates
        // it is index 2. A list without that element leaves the pointer null, which Data turns
        // into the empty text.
        const PERIODE *p = nullptr;
        // Only a dataset has a creation date of its own here; a record of another level answers
        // with the date stamp of its metadata.
        if (d.quina == CREACIO) p = EsDataset(x.md) ? &vg.CreationDate : &x.md->metadades.dateStamp;
        else if (d.quina == DARRERA)
            p = vg.nActualizationDate > 0
                    ? ElementHtmMdClausIdentificacio(vg.ActualizationDate, vg.nActualizationDate, vg.nActualizationDate - 1)
                    : nullptr;
        else p = ElementHtmMdClausIdentificacio(vg.ActualizationDate, vg.nActualizationDate, x.a.Index1);
        return Data(p, d.mode, x.a);
    }
    return std::nullopt;
}

// The database connection a dataset's table comes from.
char *ValorVisioBase(const VisioGeneralCtx &x)
{
    // The order matters: a record without a table gives the empty text whatever its level, and
    // only then do the levels other than dataset get the not applicable text.
    if (x.md->taula.TipusBD == BD_CAP) return CadenaBuidaMD;
    if (!EsDataset(x.md)) return ValorNoAplicableMD(x.a);
    return x.md->taula.descriptor ? CopiaValorMD(DonaTextConnexioBD(&x.md->taula)) : CadenaBuidaMD;
}

// Sizes of the layer's files: with the list of files for the "IDesc" form.
char *ValorVisioMidaCapa(bool desc, const VisioGeneralCtx &x)
{
    // Without this option the sizes are not worked out at all and the key is empty; the number of
    // objects follows the same option.
    if (!x.a.OpcioClaus) return CadenaBuidaMD;
    char *llista = nullptr;
    size_t capacitat = 0;
    // A null list pointer asks for the total alone. When the list is wanted, the buffer that comes
    // back belongs to this function.
    const uint64_t mida = DonaMidaFitxersCapa(x.md, desc ? &llista : nullptr, &capacitat, x.a.NomFitxerDades, x.a.TitolErrors);
    std::string t;
    // A size of zero, or an empty list in the form that needs one, gives the empty text. With 2048
    // bytes in one file the results look like "2048 bytes" and "2048 bytes (a.dbf)".
    if (mida && (!desc || (llista && *llista))) {
        t = std::to_string(mida) + " bytes";
        if (desc) t += std::string(" (") + llista + ")";
    }
    free(llista);
    return t.empty() ? CadenaBuidaMD : CopiaValorMD(t);
}

// The comment of the technical aspects, escaped for the output, its line ends made line breaks.
char *ValorVisioComentari(const VisioGeneralCtx &x, int *sense_escapar)
{
    const ASPECTES_TECNICS &at = x.at;
    // The flag for markup is left alone on this path, since there is nothing escaped to announce.
    if (x.slot >= 4 || EsTextBlanc(at.comentari.text[x.slot])) return CadenaBuidaMD;
    *sense_escapar = 1;
    // Escaping has to come before the line breaks are put in, or the "<br>" would itself be
    // escaped. The flag set above tells the caller that the text is ready, so that it is not
    // escaped a second time.
    char *v = EscapaTextPerSortida(CopiaValorMD(at.comentari.text[x.slot]), x.a.TipusSortida);
    std::string s = v;
    AlliberaValorMD(v);
    const std::string canvi = x.a.TipusSortida == SORTIDA_MD_HTML ? "<br>" : " ";
    // Only the pair "\r\n" counts as a line end. The search goes on after the inserted text, so
    // "a\r\nb" becomes "a<br>b" in HTML and "a b" in XML.
    for (size_t p = s.find("\r\n"); p != std::string::npos; p = s.find("\r\n", p + canvi.size())) s.replace(p, 2, canvi);
    return CopiaValorMD(s);
}

// The technical keys deduced from the layer itself: file type, sizes, data model, objects, topology, place.
std::optional<char *> ValorVisioTecnicDeduida(const std::string &k, const VisioGeneralCtx &x)
{
    const METADADES_CAPA *md = x.md;
    const ARGS_CLAU_MD &a = x.a;
    const int ll = x.ll;
    if (k == "ClauDeduida_FileType") return DonaTipusFitxer(x.at.representacio, ll);
    // One function serves both keys; the comparison itself tells it whether the list of files is
    // wanted.
    if (k == "ClauDeduida_MidaCapa" || k == "ClauDeduida_MidaCapaIDesc") return ValorVisioMidaCapa(k == "ClauDeduida_MidaCapaIDesc", x);
    // The flag and not the number tells whether the user gave a size, so a size of 0 that was
    // really given is still written.
    if (k == "MidaUsuari") return x.at.FlagMidaUsuari ? CopiaTextReal15(x.at.MidaUsuari) : CadenaBuidaMD;
    if (k == "DescMidaUsuari") return ValorSlotMD(x.at.DescMidaUsuari, a);
    // The model keys differ only in two flags: the first chooses the general name and the second
    // adds the dimension.
    if (k == "ClauDeduida_ModelDeDades") return DonaModelDeDadesCapa(md, ll, 0, 0, a.NomFitxerDades);
    if (k == "ClauDeduida_ModelDeDades_i_Dimensio") return DonaModelDeDadesCapa(md, ll, 0, 1, a.NomFitxerDades);
    if (k == "ClauDeduida_ModelDeDadesGeneral") return DonaModelDeDadesCapa(md, ll, 1, 0, a.NomFitxerDades);
    if (k == "ClauDeduida_ModelDeDadesNameISO") return DonaTipusRepresentacioEspacial(md, a.NomFitxerDades, a.OpcioClaus, ll, 0);
    if (k == "ClauDeduida_ModelDeDadesNameISO_Nom") return DonaTipusRepresentacioEspacial(md, a.NomFitxerDades, a.OpcioClaus, ll, 1);
    if (k == "ClauDeduida_TipusObjecte") return DonaTipusObjecteCapa(md, ll, 0, a.NomFitxerDades);
    if (k == "ClauDeduida_TipusObjecte_DescLlarg") return DonaTipusObjecteCapa(md, ll, 1, a.NomFitxerDades);
    if (k == "ClauDeduida_NombreObjectes") return a.OpcioClaus ? DonaNombreObjectesCapa(md, a.NomFitxerDades, ll) : CadenaBuidaMD;
    if (k == "ClauDeduida_TopologyLevelCode") return DonaNivellTopologia(md, a.NomFitxerDades, 0, ll);
    if (k == "ClauDeduida_TopologyLevelCode_Nom") return DonaNivellTopologia(md, a.NomFitxerDades, 1, ll);
    if (k == "ClauDeduida_GeometricObjectType") return DonaTipusObjecteGeometric(md, 0, ll);
    if (k == "ClauDeduida_GeometricObjectType_Nom") return DonaTipusObjecteGeometric(md, 1, ll);
    // The place is the directory of the data file, so without a file name there is none.
    if (k == "ClauDeduida_Ubicacio")
        return EsTextBlanc(a.NomFitxerDades) ? CadenaBuidaMD : CopiaValorMD(DonaDirectoriFitxer(a.NomFitxerDades));
    if (k == "UbicacioAlternativa") return CopiaValorAmbNotaModal(CopiaValorMD(x.at.UbicacioAlternativa), md, ll);
    if (k == "BaseAlternativa") return CopiaValorAmbNotaModal(CopiaValorMD(x.at.BaseAlternativa), md, ll);
    if (k == "ClauDeduida_Base") return ValorVisioBase(x);
    return std::nullopt;
}

// The technical keys of one kind of layer: arcs, polygons, rasters; null for a key this file does not know.
char *ValorVisioTecnicSegonsTipus(const std::string &k, const VisioGeneralCtx &x)
{
    const METADADES_CAPA *md = x.md;
    const ASPECTES_TECNICS &at = x.at;
    const ARGS_CLAU_MD &a = x.a;
    const int ll = x.ll;
    const char tipus = x.tipus;
    // A key that belongs to another kind of layer gets the not applicable text and not null, so it
    // still counts as known.
    if (k == "ArcSource") return tipus == 'P' ? CopiaValorMD(at.ArcSource) : ValorNoAplicableMD(a);
    if (k == "ClauDeduida_NrCiclats") return tipus == 'A' ? CopiaValorMD(std::to_string(at.nCiclat)) : ValorNoAplicableMD(a);
    // Unlike the number of cycles, which can be "0" or not applicable, this one is a condition: it
    // is empty both for a layer that has no arcs and for an arc layer without cycles.
    if (k == "HihaCiclats") return tipus == 'A' && at.nCiclat > 0 ? CopiaValorMD(std::to_string(at.nCiclat)) : CadenaBuidaMD;
    if (k == "Ciclat") {
        if (tipus != 'A') return ValorNoAplicableMD(a);
        return at.Ciclat && a.Index1 < at.nCiclat ? CopiaValorMD(at.Ciclat[a.Index1]) : CadenaBuidaMD;
    }
    if (k == "QualitatJPEG") {
        // Whether the raster is a JPEG is judged by the extension of its first band's file, and
        // just "jpg" and "jpeg" in lower case match. A layer without a band table has no such name
        // and gets the not applicable text.
        const DESCRIPCIO_BANDA *b0 = x.bandes ? DonaBandaMD(md, 0) : nullptr;
        const char *nom = b0 ? b0->NomFitxer : nullptr;
        const char *punt = nom ? strrchr(nom, '.') : nullptr;
        const bool jpeg = tipus == 'I' && punt && (!strcmp(punt + 1, "jpg") || !strcmp(punt + 1, "jpeg"));
        if (!jpeg) return ValorNoAplicableMD(a);
        // A stored quality of 0 means that none was given, and 75 is written in its place.
        return CopiaValorMD(std::to_string(at.QualitatJPEG ? at.QualitatJPEG : 75));
    }
    const bool raster = tipus == 'I';
    if (k == "columns") return raster ? DonaNombreColumnesCapa(md, 1, ll) : ValorNoAplicableMD(a);
    if (k == "columnsISO") return raster ? DonaNombreColumnesCapa(md, 0, ll) : ValorNoAplicableMD(a);
    if (k == "columns_menys_u_ISO") return raster ? DonaNombreColumnesMenysU(md) : ValorNoAplicableMD(a);
    if (k == "rows") return raster ? DonaNombreFilesCapa(md, 1, ll) : ValorNoAplicableMD(a);
    if (k == "rowsISO") return raster ? DonaNombreFilesCapa(md, 0, ll) : ValorNoAplicableMD(a);
    if (k == "rows_menys_u_ISO") return raster ? DonaNombreFilesMenysU(md) : ValorNoAplicableMD(a);
    if (k == "ncol_nfil_menys_u_gml") return raster ? DonaMidaGML(md) : ValorNoAplicableMD(a);
    if (k == "ResolucioEscanneig_DPI") return DonaResolucioEscanneigX(md, ll);
    if (k == "ResolucioEscanneig_Y_DPI") return DonaResolucioEscanneigY(md, ll);
    // The vertical resolution is written only if it differs from the horizontal one: 300 and 300
    // give the not applicable text, 300 and 600 give the vertical value.
    if (k == "ResolucioEscanneig_Y_DPI_SiDifX")
        return DoublesIguals(at.ResolucioEscanneig_DPI, at.ResolucioEscanneig_Y_DPI) ? ValorNoAplicableMD(a) : DonaResolucioEscanneigY(md, ll);
    return nullptr;
}

// The keys of one band of a band table (Index1), its content dates at Index2.
char *ValorVisioCamp(const std::string &k, const VisioGeneralCtx &x)
{
    const METADADES_CAPA *md = x.md;
    const ARGS_CLAU_MD &a = x.a;
    const int ll = x.ll;
    const DESCRIPCIO_BANDA *banda = x.banda;
    // Names that are not in this list leave with null before any band is looked at, apart from the
    // content dates, which are a group of their own.
    static const char *const claus[] = {"NomFitxer", "columns", "rows", "ResolucioEscanneig_DPI",
                                        "ResolucioEscanneig_Y_DPI_SiDifX", "ResolucioEscanneig_Y_DPI",
                                        "ClauDeduida_NombreObjectes", "ClauDeduida_Ubicacio",
                                        "UbicacioAlternativa", "ClauDeduida_Base", "BaseAlternativa"};
    // Two indices are at work: Index1 has chosen the band and Index2 chooses the date within it. A
    // missing band or date passes a null period on.
    if (k.rfind("ContentDate", 0) == 0) {
        const PERIODE *p =
            banda ? ElementHtmMdClausIdentificacio(banda->DescEspacial.ContentDate, banda->DescEspacial.nContentDate, a.Index2) : nullptr;
        return ValorDataContingut(k, p, a, false);
    }
    if (std::none_of(std::begin(claus), std::end(claus), [&](const char *c) { return k == c; })) return nullptr;
    // The keys from here to the number of objects go to functions that take the record and the
    // band number, so they come before the test of the band pointer. Everything after that test
    // reads the band directly.
    if (k == "ClauDeduida_Base") return ValorVisioBase(x);
    if (k == "columns") return DonaNombreColumnesBanda(md, a.Index1, ll);
    if (k == "rows") return DonaNombreFilesBanda(md, a.Index1, ll);
    if (k == "ResolucioEscanneig_DPI") return DonaResolucioEscanneigXBanda(md, a.Index1, ll);
    if (k == "ResolucioEscanneig_Y_DPI") return DonaResolucioEscanneigYBanda(md, a.Index1, ll);
    if (k == "ClauDeduida_NombreObjectes") return DonaNombreObjectesBanda(md, a.Index1, ll);
    // A table without bands is told apart from a band that does not exist: the first gives the not
    // applicable text for these keys, the second the empty text on the next line.
    if (!x.bandes && (k == "NomFitxer" || k == "UbicacioAlternativa" || k == "BaseAlternativa")) return ValorNoAplicableMD(a);
    if (!banda) return CadenaBuidaMD;
    if (k == "ResolucioEscanneig_Y_DPI_SiDifX")
        return DoublesIguals(banda->ResolucioEscanneigX, banda->ResolucioEscanneigY) ? ValorNoAplicableMD(a)
                                                                                     : DonaResolucioEscanneigYBanda(md, a.Index1, ll);
    if (k == "NomFitxer") return CopiaValorMD(banda->NomFitxer);
    if (k == "ClauDeduida_Ubicacio")
        return EsTextBlanc(banda->NomFitxer) ? CadenaBuidaMD : CopiaValorMD(DonaDirectoriFitxer(banda->NomFitxer));
    if (k == "UbicacioAlternativa") return CopiaValorMD(banda->UbicacioAlternativa);
    // The list at the top leaves just this key, so a name added there without its own branch stops
    // here in a debug build.
    assert(k == "BaseAlternativa");
    return CopiaValorMD(banda->BaseAlternativa);
}

// Content maintenance: its period, its frequency code or its note.
std::optional<char *> ValorVisioManteniment(const std::string &clau, const VisioGeneralCtx &x)
{
    const MANTENIMENT_CONTINGUT *m = x.vg.Manteniment;
    const int ll = x.ll;
    // Three sources are tried in order: the period if there is one, then the frequency code if the
    // note is blank in every language, and otherwise the note.
    if (clau == "OVERVIEW:ContentMaintenance" || clau == "OVERVIEW:MaintenanceInformation") {
        if (!m) return CadenaBuidaMD;
        char text[512];
        if (m->ContentMaintenancePeriode) {
            FormataDuradaISO8601(text, sizeof text, m->ContentMaintenancePeriode);
            return EsTextBlanc(text) ? CadenaBuidaMD : CopiaValorMD(text);
        }
        // One language with text is enough to choose the note over the code. If the document's own
        // language is the blank one, the result is the empty text and not the code.
        if (EsText4LlenguesBuit(&m->ContentMaintenance))
            return CodiISO(MD_MaintenanceFrequencyCode, N_MD_MaintenanceFrequencyCode, m->ContentMaintenanceCode, true, ll);
        const char *nota = x.slot < 4 ? m->ContentMaintenance.text[x.slot] : nullptr;
        // The note is cut to 511 bytes and the terminator by the size of the buffer; the key for
        // the note alone does not go through this buffer.
        snprintf(text, sizeof text, "%s", nota ? nota : "");
        return EsTextBlanc(text) ? CadenaBuidaMD : CopiaValorMD(text);
    }
    if (clau == "OVERVIEW:MaintenanceInformation:maintenanceAndUpdateFrequencyNameISO" ||
        clau == "OVERVIEW:ContentMaintenanceNameISO")
        return m ? CodiISO(MD_MaintenanceFrequencyCode, N_MD_MaintenanceFrequencyCode, m->ContentMaintenanceCode, false, ll)
                 : CadenaBuidaMD;
    if (clau == "OVERVIEW:MaintenanceInformation:maintenanceAndUpdateFrequency" ||
        clau == "OVERVIEW:ContentMaintenanceNameISO_Nom")
        return m ? CodiISO(MD_MaintenanceFrequencyCode, N_MD_MaintenanceFrequencyCode, m->ContentMaintenanceCode, true, ll)
                 : CadenaBuidaMD;
    // Only a period answers here; the code and the note have their own keys.
    if (clau == "OVERVIEW:MaintenanceInformation:userDefinedMaintenanceFrequency") {
        if (!m || !m->ContentMaintenancePeriode) return CadenaBuidaMD;
        char text[128];
        FormataDuradaISO8601(text, sizeof text, m->ContentMaintenancePeriode);
        return CopiaValorMD(text);
    }
    // Both spellings of the key are accepted and give the same answer, so documents that use
    // either keep working.
    if (clau == "OVERVIEW:MaintenanceInformation:maintenaceNote" || clau == "OVERVIEW:MaintenanceInformation:maintenanceNote")
        return m ? ValorSlotMD(m->ContentMaintenance, x.a) : CadenaBuidaMD;
    return std::nullopt;
}

// What a raster's cells hold, readable or as its ISO word.
char *ValorVisioCobertura(bool iso, const VisioGeneralCtx &x)
{
    const VISIO_GENERAL &vg = x.vg;
    // The table is read only for values 0 to 8. Layers that are not rasters have no coverage
    // content and give the empty text.
    if (x.tipus != 'I' || vg.CoverageContentType >= 9) return CadenaBuidaMD;
    if (!iso) return CopiaValorMD(stb(0, MD_CoverageContentTypeCode[vg.CoverageContentType].IdMissatge, x.ll));
    const uint8_t r = vg.CoverageContentType;
    // The nine values fold into three ISO words: 0 and 1 are images, 2 and 3 physical
    // measurements, and 4 to 8 thematic classifications.
    return CopiaValorMD(r <= 1 ? "image" : r <= 3 ? "physicalMeasurement" : "thematicClassification");
}

// The constraint at Index1: its use limitations and legal constraints (their entries at Index2).
char *ValorVisioRestriccions(const std::string &k, const VisioGeneralCtx &x)
{
    const ARGS_CLAU_MD &a = x.a;
    const VISIO_GENERAL &vg = x.vg;
    // Null when Index1 names no constraint, so each key below tests it.
    const RESTRICCIO *res = vg.CONSTRAINTS && a.Index1 < vg.nConstraints ? &vg.CONSTRAINTS[a.Index1] : nullptr;
    // Set only for a constraint of the legal type, so the keys for legal constraints need to test
    // this pointer alone.
    const RESTRICCIO_LEGAL *legal = res && res->tipusConstraints == TIPUS_RESTRICCIO_LEGAL ? res->Legal : nullptr;
    if (k == "ClauDeduida_HihaUseLimitation") {
        // One limitation with text in the document's language is enough; texts that exist only in
        // other languages do not count.
        bool hi_ha = false;
        for (uint32_t i = 0; res && res->Texts && i < res->nTexts; i++)
            if (x.slot < 4 && !EsTextBlanc(res->Texts[i].text[x.slot])) hi_ha = true;
        return ValorSiMD(hi_ha, a);
    }
    // Type 0 is the generic constraint. An index without a constraint answers no to this key and
    // to the next one.
    if (k == "ClauDeduida_HihaConstraintsGeneriques") return ValorSiMD(res && res->tipusConstraints == 0, a);
    if (k == "ClauDeduida_HihaConstraintsLegals") return ValorSiMD(res && res->tipusConstraints == TIPUS_RESTRICCIO_LEGAL, a);
    if (k == "useLimitation" || k == "LIMITATIONS:useLimitation")
        return res && res->Texts && a.Index2 < res->nTexts ? ValorSlotMD(res->Texts[a.Index2], a) : CadenaBuidaMD;
    const std::string lc = "LEGALCONSTRAINTS:";
    if (k.rfind(lc, 0) != 0) return nullptr;
    const std::string l = k.substr(lc.size());
    const int ll = x.ll;
    // The set holds one bit for each restriction, and bit n stands for row n + 1 of the code
    // table. With the set 5, index 2 finds its bit and reads row 3, while index 1 finds none and
    // gives the empty text. Indices above 7 are refused because the set has eight bits.
    auto codi = [&](uint8_t conjunt, bool llegible) {
        if (a.Index2 > 7 || !((conjunt >> a.Index2) & 1)) return CadenaBuidaMD;
        return CodiISO(MD_RestrictionCode, N_MD_RestrictionCode, a.Index2 + 1, llegible, ll);
    };
    // This key and the next write the whole set as one readable text, whereas the ISO keys below
    // give one restriction for each value of Index2.
    if (l == "access") return legal ? CopiaValorMD(DonaTextRestriccioIdioma(&legal->accessConstraints, ll, nullptr)) : CadenaBuidaMD;
    if (l == "use") return legal ? CopiaValorMD(DonaTextRestriccioIdioma(&legal->useConstraints, ll, nullptr)) : CadenaBuidaMD;
    if (l == "ACCESSCONSTRAINTS:accessValueISO") return legal ? codi(legal->accessConstraints, false) : CadenaBuidaMD;
    if (l == "ACCESSCONSTRAINTS:accessNameSTBISO") return legal ? codi(legal->accessConstraints, true) : CadenaBuidaMD;
    if (l == "USECONSTRAINTS:useValueISO") return legal ? codi(legal->useConstraints, false) : CadenaBuidaMD;
    if (l == "USECONSTRAINTS:useNameSTBISO") return legal ? codi(legal->useConstraints, true) : CadenaBuidaMD;
    if (l == "OTHERS:other")
        return legal && legal->otherConstraints && a.Index2 < legal->nOtherConstraints ? ValorSlotMD(legal->otherConstraints[a.Index2], a)
                                                                                        : CadenaBuidaMD;
    return nullptr;
}

} // namespace

// Tries the groups of keys in turn, from single names to prefixes, and the first one that knows
// the key ends the search. Functions that return an optional can pass a key on to the next group,
// while those behind a prefix have the last word, even when that is null.
char *ValorClauVisioGeneralMD(const std::string &clau, const ARGS_CLAU_MD &a, int *sense_escapar)
{
    const METADADES_CAPA *md = a.md;
    const VISIO_GENERAL &vg = md->VisioGeneral;
    const bool bandes = md->taula.TipusBD == BD_BANDES && md->taula.descriptor;
    // The band is looked up for any key, although Index1 may be counting parties, updates or
    // constraints; it has a meaning only for the keys of a band.
    const VisioGeneralCtx x{a, md, vg, vg.AspectesTecnics, a.LlenguaMissatges, (int)a.IndexLlengua, vg.objects, bandes,
                            bandes ? DonaBandaMD(md, a.Index1) : nullptr};

    if (clau == "HiHaAquisitionInformationISO") return DonaHiHaAdquisicioISO(md, a.LlenguaMissatges);
    if (clau == "IDENTIFICACION:supplementalInformation") return ValorVisioComentari(x, sense_escapar);
    // This prefix starts with the shorter one of the technical aspects, so it must be tested
    // first, or the platform keys would be taken for technical ones and not be found.
    const std::string pi = "OVERVIEW:ASPECTES_TECNICS:PLAT_INSTR_INFO:";
    if (clau.rfind(pi, 0) == 0) return ValorPlataforma(clau.substr(pi.size()), a);
    if (clau == "OVERVIEW:summary") return ValorSlotMD(vg.summary, a);
    if (clau == "OVERVIEW:purpose") return ValorSlotMD(vg.purpose, a);
    if (auto v = ValorVisioRol(clau, x)) return *v;
    if (clau == "OVERVIEW:CreationDateTimeISO_deduida" || clau == "TAULA_PRINCIPAL:ClauDeduida_NomCapa")
        return ValorVisioFitxersDades(clau == "TAULA_PRINCIPAL:ClauDeduida_NomCapa", x);
    if (auto v = ValorVisioDates(clau, x)) return *v;

    const std::string t = "OVERVIEW:ASPECTES_TECNICS:";
    if (clau.rfind(t, 0) == 0) {
        const std::string k = clau.substr(t.size());
        // The keys deduced from the layer go first and may decline; the function for the kinds of
        // layer comes last and its null is final.
        if (auto v = ValorVisioTecnicDeduida(k, x)) return *v;
        if (k == "comment") return ValorVisioComentari(x, sense_escapar);
        return ValorVisioTecnicSegonsTipus(k, x);
    }
    const std::string c = "ATTRIBUTE_DATA:CAMP:";
    if (clau.rfind(c, 0) == 0) return ValorVisioCamp(clau.substr(c.size()), x);

    if (auto v = ValorVisioManteniment(clau, x)) return *v;
    // Cutting 9 characters removes "OVERVIEW:" and leaves the name that the band keys also use.
    // The last argument asks for the modal form of the readable date when the layer has more than
    // one band.
    if (clau.rfind("OVERVIEW:ContentDate", 0) == 0)
        return ValorDataContingut(clau.substr(9), ElementHtmMdClausIdentificacio(md->DescEspacial.ContentDate, md->DescEspacial.nContentDate, a.Index1), a,
                                  DonaNombreBandesMD(md) > 1);
    if (clau == "OVERVIEW:CoverageContentType" || clau == "OVERVIEW:CoverageContentTypeISO")
        return ValorVisioCobertura(clau == "OVERVIEW:CoverageContentTypeISO", x);
    // The number of constraints, or the empty text if there are none, so the key can be used as a
    // condition.
    if (clau == "OVERVIEW:HihaConstraints")
        return vg.CONSTRAINTS && vg.nConstraints ? CopiaValorMD(std::to_string(vg.nConstraints)) : CadenaBuidaMD;
    const std::string r = "OVERVIEW:CONSTRAINTS:";
    return clau.rfind(r, 0) == 0 ? ValorVisioRestriccions(clau.substr(r.size()), x) : nullptr;
}

char *DonaIdentificadorConjuntDades(const char *espai, const char *codi)
{
    // No identifier at all is no identifier, not a lone slash.
    if (EsTextBlanc(espai) && EsTextBlanc(codi)) return CadenaBuidaMD;
    // Null parts are replaced because a string cannot be built from a null pointer. The slash is
    // written even when one part is missing, and backslashes become slashes: "ns" and "a\b" give
    // "ns/a/b", and "ns" alone gives "ns/".
    std::string t = std::string(espai ? espai : "") + "/" + (codi ? codi : "");
    for (char &c : t)
        if (c == '\\') c = '/';
    return CopiaValorMD(t);
}

// Only the two ISO modes can be chosen here, and Data does not read its arguments in those, so an
// empty set is enough.
char *DonaDataISOPeriodeMD(const PERIODE *p, int guions) { return Data(p, guions ? 2 : 1, ARGS_CLAU_MD{}); }
