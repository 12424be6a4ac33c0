// Key resolution: the document-level keys of a record, the quality-report keys, the keys of table and field
// blocks, and the shared end step that escapes every value that is not markup. Keys whose family is not
// resolved here go down the chain to its last step, which answers with the key's own text.
#include "mdhtml/htm_md_claus.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

#include "dbf/CapcaDBF.h"
#include "dbf/odbc_dbf.h"
#include "general/LecQXPar.h"
#include "rel/odbc_dbf.h"
#include "general/cadenes.h"
#include "general/codipag.h"
#include "general/datahora.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "mdhtml/htm_md.h"
#include "mdhtml/htm_md_families.h"
#include "mdhtml/htm_md_format.h"
#include "mdhtml/htm_md_icones.h"
#include "mdhtml/htm_md_pagina.h"
#include "mdhtml/htm_md_text.h"
#include "mdhtml/htm_md_serveis.h"
#include "mdhtml/htm_md_valors.h"
#include "metadata/Fmetadata.h"
#include "metadata/bandesmd.h"
#include "metadata/metadades.h"
#include "metadata/qualitat_parametres.h"
#include "rel/BDGneric.h"
#include "rel/codisiso.h"
#include "rel/versrel.h"

namespace {

// Last step shared by both resolvers below. Null becomes the shared empty value, plain text is
// escaped for the output type, and markup skips that escape but still goes through the page
// adaptation. Callers must go on with the returned pointer, because it can differ from the one
// passed in.
char *Escapa(char *valor, int sense_escapar, uint8_t TipusSortida)
{
    if (!valor) return CadenaBuidaMD;
    // Compares addresses, not contents: CadenaBuidaMD is a shared marker for "no value", so it is
    // handed back before any step that could replace it. An empty text held in another buffer does
    // not match here.
    if (valor == CadenaBuidaMD) return valor;
    if (!sense_escapar) valor = EscapaTextPerSortida(valor, TipusSortida);
    return AdaptaValorPaginaMD(valor, TipusSortida, sense_escapar);
}

// A heap text taken over as a result (null: empty).
char *PrenHtmMdClaus(char *heap)
{
    if (!heap) return CadenaBuidaMD;
    // An empty heap text is released and swapped for the shared marker, so that later code can
    // test for "no value" with a pointer comparison, as the band suffix step in ValorClauQualitat
    // does.
    if (!*heap) {
        free(heap);
        return CadenaBuidaMD;
    }
    return heap;
}

// The quality lists of the report keys: layer lists by name, band lists by name and band.
const PARAMETRES_QUALITAT *LlistaQualitat(const METADADES_CAPA *md, const std::string &llista, bool banda,
                                          uint32_t Index1)
{
    // For layer lists Index1 is ignored, and a name other than "Hori" or "Vert" gives the list
    // kept in DescEspacial, which is how "Temp" is answered.
    if (!banda) {
        if (llista == "Hori") return &md->SRH.qualitat;
        if (llista == "Vert") return &md->SRVertical.qualitat;
        return &md->DescEspacial.qualitat;
    }
    const DESCRIPCIO_BANDA *b = DonaBandaMD(md, Index1);
    if (!b) return nullptr;
    // Two lists are told apart here, so "Vert" would get the DescEspacial one. ValorClauQualitat
    // skips the "Vert" band combination before calling.
    return llista == "Hori" ? &b->QualitatHoritzontal : &b->DescEspacial.qualitat;
}

// The value of a report key over one parameter; null when the key is none of the stems.
char *ValorParametreQualitat(const std::string &tronc, const PARAMETRE_QUALITAT *p, uint32_t indicador,
                             uint32_t mesura, int llengua, bool de_taula, bool *conegut)
{
    *conegut = true;
    if (tronc == "Parameter") return PrenHtmMdClaus(DuplicaTextEtiquetaSTB(&p->etiqueta));
    // An indicator index past the end is a known key without a value: the marker comes back and
    // conegut stays true, so the caller does not mistake it for a foreign key.
    if (tronc == "ParameterIndicador")
        return indicador < p->nIndicadors ? PrenHtmMdClaus(DonaNomIndicadorQualitat(p, indicador)) : CadenaBuidaMD;
    // The order of the two tests matters: the indicator index is checked first, because the
    // measure count is read from that indicator. With nIndicadors 2 and indicador 2 the test stops
    // at once and m is null.
    const MESURA_QUALITAT *m = indicador < p->nIndicadors && mesura < p->Indicadors[indicador].nMesures
                                   ? &p->Indicadors[indicador].Mesures[mesura]
                                   : nullptr;
    if (tronc == "ParameterIndicadorMeasure") return m ? PrenHtmMdClaus(DonaNomMesuraQualitat(p, indicador, mesura)) : CadenaBuidaMD;
    if (tronc == "ParameterIndicadorMeasureResultValue") return DonaValorResultatMesura(p, indicador, mesura);
    if (tronc == "ParameterIndicadorMeasureResultUnits") return DonaUnitatsResultatMesura(p, indicador, mesura);
    if (tronc == "ParameterIndicadorMeasureTypeValues") return DonaTipusValorsMesura(p, indicador, mesura, llengua);
    // The description has two producers, and de_taula chooses between them: table and field blocks
    // pass true, record keys pass false.
    if (tronc == "DescripcioParameterIndicadorMeasure")
        return de_taula ? DonaDescripcioMesuraQualitatText(p, indicador, mesura)
                        : DonaDescripcioMesuraQualitat(p, indicador, mesura);
    *conegut = false;
    // Null alone would be ambiguous to a caller, so conegut is what says that the stem is not one
    // of those compared above.
    return nullptr;
}

// Quality report keys of the record: a stem, a list name ("Hori", "Vert", "Temp") and "Banda" for the band
// lists. Null when the key is not one of them.
char *ValorClauQualitat(const std::string &clau, const METADADES_CAPA *md, uint32_t Index1, uint32_t Index2,
                        uint32_t Index3, uint32_t Index4, int LlenguaMissatges)
{
    static const char *const llistes[] = {"Hori", "Vert", "Temp"};
    // These seven stems are the same seven that ValorParametreQualitat compares, which is why
    // conegut is not looked at after the call below. A stem added here needs its branch there too.
    static const char *const troncs[] = {"ParameterIndicadorMeasureResultValue", "ParameterIndicadorMeasureResultUnits",
                                         "ParameterIndicadorMeasureTypeValues", "DescripcioParameterIndicadorMeasure",
                                         "ParameterIndicadorMeasure", "ParameterIndicador", "Parameter"};
    for (const char *llista : llistes)
        for (const char *tronc : troncs)
            for (int banda = 0; banda < 2; banda++) {
                // Combinations without a key of their own are left out. Of the 3 x 7 x 2 = 42
                // possible names, the seven "Vert" band names and the "Hori" and "Temp" band
                // descriptions go, which leaves 33.
                if (banda && (!strcmp(llista, "Vert") || !strcmp(tronc, "DescripcioParameterIndicadorMeasure"))) continue;
                // The whole name is rebuilt and compared for equality, so stems that begin alike
                // cannot be confused. "ParameterIndicadorHoriBanda" matches at stem
                // "ParameterIndicador", list "Hori", banda 1, and not at the shorter stem
                // "Parameter".
                std::string nom = std::string(tronc) + llista + (banda ? "Banda" : "");
                if (clau != nom) continue;
                const PARAMETRES_QUALITAT *q = LlistaQualitat(md, llista, banda, Index1);
                // The key is recognised by now, so a missing band, a parameter index out of range
                // or an absent array gives the empty marker. Null would send the key on to the
                // next families as if it were unknown.
                if (!q || Index2 >= q->n || !q->Parametres) return CadenaBuidaMD;
                bool conegut;
                // Index2 picks the parameter, Index3 the indicator and Index4 the measure; Index1
                // has already served as the band number for band lists.
                char *v = ValorParametreQualitat(tronc, &q->Parametres[Index2], Index3, Index4, LlenguaMissatges, false,
                                                 &conegut);
                std::string t = std::string(tronc);
                // With two or more bands, the names of a layer-level parameter or indicator get
                // message 1162 after them. Band keys, measure keys and empty values stay as they
                // are, so the suffix does not appear on its own.
                if (!banda && v != CadenaBuidaMD && (t == "Parameter" || t == "ParameterIndicador") &&
                    DonaNombreBandesMD(md) >= 2) {
                    std::string s = std::string(v) + " " + stb(0, 1162, LlenguaMissatges);
                    // The old value may be released only after its text has been copied into s;
                    // the enlarged copy then takes its place.
                    AlliberaValorMD(v);
                    v = CopiaValorMD(s);
                }
                return v;
            }
    return nullptr;
}

// The report element keys: 0 none, else 1 + closing flag + 2 * prefix flag.
int ClauTipusReportISO(const std::string &clau)
{
    // Callers subtract 1 and split the bits. For "TipusReportISO_Fi_AmbPrefix" the result is 4, so
    // 3 & 1 = 1 marks a closing element and 3 >> 1 = 1 asks for the prefix; for 3 the two flags
    // are 0 and 1.
    if (clau == "TipusReportISO_Ini") return 1;
    if (clau == "TipusReportISO_Fi") return 2;
    if (clau == "TipusReportISO_Ini_AmbPrefix") return 3;
    if (clau == "TipusReportISO_Fi_AmbPrefix") return 4;
    return 0;
}

// The record's texts are in Windows-1252 unless the parameter file says code page 850.
bool TextosEnANSI() { return ParametresAplicacio.JocCaracTXTPerDefecte != JOC_CARAC_OEM850; }

// Indexed directly by hierarchyLevel, so the order must follow those codes. The key
// "METADADES:hierarchyLevelISO" checks against a literal 5, which has to change together with the
// length of this list.
const char *const NomsNivellJerarquicISO[] = {"attribute", "attributeType", "dataset", "series", "propertyType"};

} // namespace

// Yes-or-nothing value: message 506 when the condition holds, otherwise the empty marker rather
// than a "no".
char *ValorSiMD(bool cert, const ARGS_CLAU_MD &a)
{
    return cert ? CopiaValorMD(stb(0, 506, a.LlenguaMissatges)) : CadenaBuidaMD;
}

// Text of the requested language slot. A slot number of N_LLENGUES_TEXT or more gives the empty
// marker instead of reading past the array.
char *ValorSlotMD(const TEXT_4_LLENGUES &t, const ARGS_CLAU_MD &a)
{
    return a.IndexLlengua < N_LLENGUES_TEXT ? CopiaValorMD(t.text[a.IndexLlengua]) : CadenaBuidaMD;
}

char *ValorNoAplicableMD(const ARGS_CLAU_MD &a) { return CopiaValorMD(stb(0, 1126, a.LlenguaMissatges)); }

// Finds the quality list for a kind. The meaning of banda depends on tipus: for the horizontal,
// vertical and temporal kinds it is a band number or BANDA_CAPA_MD for the layer itself, while for
// the two field kinds it is a field index. Null means that there is no such list, so callers must
// test it.
const PARAMETRES_QUALITAT *DonaQualitatPerTipus(const METADADES_CAPA *md, uint8_t tipus, uint32_t banda)
{
    if (!md) return nullptr;
    switch (tipus) {
    case QUALITAT_MD_HORITZONTAL:
        if (banda == BANDA_CAPA_MD) return &md->SRH.qualitat;
        if (const DESCRIPCIO_BANDA *b = DonaBandaMD(md, banda)) return &b->QualitatHoritzontal;
        return nullptr;
    case QUALITAT_MD_CAMP_PRINCIPAL:
    case QUALITAT_MD_CAMP:
        // Here banda counts fields of the record's table, hence the check against the number of
        // fields and not of bands.
        return banda < DonaNCampsBD(&md->taula) ? DonaParametresQualitatCampBD(&md->taula, banda) : nullptr;
    case QUALITAT_MD_VERTICAL:
        // The vertical list exists for the layer alone; a band number gives null.
        return banda == BANDA_CAPA_MD ? &md->SRVertical.qualitat : nullptr;
    case QUALITAT_MD_TEMPORAL:
        // The temporal kind reads the same DescEspacial lists that the "Temp" report keys use, for
        // the layer and for a band.
        if (banda == BANDA_CAPA_MD) return &md->DescEspacial.qualitat;
        if (const DESCRIPCIO_BANDA *b = DonaBandaMD(md, banda)) return &b->DescEspacial.qualitat;
        return nullptr;
    default:
        return nullptr;
    }
}

// Writes into the caller's buffer a name that stands for the object in anchors, and returns that
// buffer. Identity is the address of the object, so two calls agree only if they pass the same
// pointer. A name longer than mida is cut by snprintf.
const char *DonaIdentitatAncoraMD(const void *objecte, char *text, size_t mida)
{
    CONTEXT_DOCUMENT_MD *c = DonaContextDocumentMD();
    if (!c->Identitats) {
        // Outside a document run there is no numbering to keep: the address is unique for the moment.
        snprintf(text, mida, "%p", objecte);
        return text;
    }
    // Identitats is an untyped pointer, so whoever fills it must store a map of exactly this type.
    auto *mapa = static_cast<std::unordered_map<const void *, unsigned> *>(c->Identitats);
    // The size is read before the insertion, so numbering starts at 1, and emplace leaves an
    // existing entry alone. Asking for objects A, B and A again gives MD1, MD2 and MD1, in order
    // of first request.
    auto it = mapa->emplace(objecte, unsigned(mapa->size() + 1)).first;
    snprintf(text, mida, "MD%u", it->second);
    return text;
}

// Resolves a document-level key against one record. The sufficiency keys and the report element
// keys return early; the others run through one chain of comparisons and leave through Escapa.
// What Index1 to Index4 select depends on the key: Index1 is a language for the language keys and
// a band for the band quality keys.
char *ValorClauMetadades(const char *Clau, const METADADES_CAPA *Metadades, const char *NomFitxerDades,
                         uint32_t Index1, uint32_t Index2, uint32_t Index3, uint32_t Index4,
                         const char *ParamClauText, int OpcioClaus, const char *TitolErrors, uint8_t TipusSortida,
                         int LlenguaMissatges, uint32_t IndexLlengua, uint8_t TipusQualitat, char **BufferTreball,
                         uint32_t *MidaBufferTreball)
{
    if (!Clau || !Metadades) return CadenaBuidaMD;
    const METADADES_CAPA *md = Metadades;
    // The members are filled by position, so this list must keep the order in which ARGS_CLAU_MD
    // declares them.
    const ARGS_CLAU_MD a{md,           NomFitxerDades,   Index1,       Index2,        Index3,
                         Index4,       ParamClauText,    OpcioClaus,   TitolErrors,   TipusSortida,
                         LlenguaMissatges, IndexLlengua, TipusQualitat, BufferTreball, MidaBufferTreball};
    const std::string clau = Clau;
    int sense_escapar = 0;
    char *v = nullptr;

    // The position in this array is the profile number passed to the check, so reordering the
    // names would test the wrong profile.
    static const char *const suficiencia[] = {"HiHaMDSuficientsPerXML19139_IDEC_BETA",
                                              "HiHaMDSuficientsPerXML19139_IDEC_2007",
                                              "HiHaMDSuficientsPerXML_INSPIRE_2008"};
    for (int perfil = 0; perfil < 3; perfil++)
        if (clau == suficiencia[perfil]) {
            // These keys are used for their effect and add no text: a zero answer from the check
            // raises AturaGeneracioMD, and the key itself resolves to empty either way.
            if (!AvisaMDSuficientsXML(md, TitolErrors, (int)IndexLlengua, 1, perfil, NomFitxerDades, OpcioClaus))
                AturaGeneracioMD = 1;
            return CadenaBuidaMD;
        }

    if (int r = ClauTipusReportISO(clau)) {
        // The layer's own list of the quality kind; its parameter Index2 and indicator Index3.
        const PARAMETRES_QUALITAT *q = DonaQualitatPerTipus(md, TipusQualitat, BANDA_CAPA_MD);
        if (!q || !q->Parametres || Index2 >= q->n) return CadenaBuidaMD;
        // Returned directly because the result is an element tag: going through Escapa with
        // sense_escapar at 0 would escape its markup.
        return DonaEtiquetaTipusReportISO(&q->Parametres[Index2], Index3, (r - 1) & 1, (r - 1) >> 1);
    }

    const SECCIO_METADADES &s = md->metadades;
    // First match wins. After the direct comparisons the families are tried in turn; null means
    // "not my key" and passes it on, while the empty marker is not null and ends the search. A
    // family must therefore return the marker, not null, for a key it knows but cannot fill. Those
    // that produce markup report it through sense_escapar.
    if (clau == "ElementMDArrel") v = DonaElementArrelMD(md, 0);
    else if (clau == "ElementMDArrel_AmbPrefix") v = DonaElementArrelMD(md, 1);
    else if (clau == "METADADES:ClauDeduida_StandardName" || clau == "METADADES:StandardName")
        v = CopiaValorMD("KestoQX (ISO 19115, KestoQX profile)");
    else if (clau == "METADADES:ClauDeduida_StandardVersion" || clau == "METADADES:StandardVersion")
        v = DonaVersioEstandardMD(NomFitxerDades, 4);
    else if (clau == "METADADES:language" || clau == "METADADES:language_Nom")
        v = s.language && Index1 < s.nLanguage ? DonaNomLlengua(s.language[Index1].codi, LlenguaMissatges,
                                                                clau == "METADADES:language")
                                               : CadenaBuidaMD;
    else if (clau == "METADADES:language_stb_Nom")
        v = IndexLlengua < N_IDIOMES_MD ? DonaNomLlengua(s.idiomes.idioma[IndexLlengua].codi, LlenguaMissatges, 0)
                                        : CadenaBuidaMD;
    else if (clau == "METADADES:languageISO_639_1_stb" || clau == "METADADES:language_ISO_639_1_stb")
        v = IndexLlengua < N_IDIOMES_MD ? CopiaValorMD(DonaCodi639_1DIdioma(s.idiomes.idioma[IndexLlengua].codi))
                                        : CadenaBuidaMD;
    else if (clau == "METADADES:languageISO_639_1" || clau == "METADADES:language_ISO_639_1")
        v = s.language && Index1 < s.nLanguage ? CopiaValorMD(DonaCodi639_1DIdioma(s.language[Index1].codi))
                                               : CadenaBuidaMD;
    else if (clau == "METADADES:characterSet") v = CopiaValorMD(TextosEnANSI() ? "8859part1" : "oem850");
    else if (clau == "METADADES:characterSetXMLEncoding")
        v = TextosEnANSI() ? CopiaValorMD("ISO-8859-1") : CadenaBuidaMD;
    else if (clau == "METADADES:dateStamp") {
        // Starts as an empty string so that the copy below has a terminated text even if the
        // conversion writes nothing.
        char text[512] = "";
        Periode_a_CadenaLlegible(&s.dateStamp, 1, text, sizeof text, LlenguaMissatges, 0);
        v = CopiaValorMD(text);
    } else if (clau == "METADADES:dateStampISO" || clau == "METADADES:dateStampISOguions")
        v = DonaDataISOPeriodeMD(&s.dateStamp, clau == "METADADES:dateStampISOguions");
    else if (clau == "METADADES:hierarchyLevel")
        v = md->hierarchyLevel < N_MD_ScopeCode ? CopiaValorMD(stb(0, MD_ScopeCode[md->hierarchyLevel].IdMissatge, LlenguaMissatges))
                                                : CadenaBuidaMD;
    else if (clau == "METADADES:hierarchyLevelName") {
        // Message id 0 means that the level name has no message, and the key is then empty.
        const int id = DonaMissatgeNomNivellJerarquic(md->hierarchyLevelName);
        v = id ? CopiaValorMD(stb(0, (uint16_t)id, LlenguaMissatges)) : CadenaBuidaMD;
    } else if (clau == "METADADES:parentId_info:dataSetIdentifier")
        v = DonaIdentificadorConjuntDades(md->parent.codeSpace, md->parent.code);
    else if (clau == "VERSIO:VersMetaDades" || clau == "VERSIO:SubVersMetaDades" || clau == "VERSIO:Vers" ||
             clau == "VERSIO:SubVers") {
        // Read from the files on disk only when the caller allows it.
        if (!OpcioClaus || !NomFitxerDades) v = CadenaBuidaMD;
        else {
            const unsigned n = clau == "VERSIO:VersMetaDades"      ? DonaVersioMetadades(NomFitxerDades)
                               : clau == "VERSIO:SubVersMetaDades" ? DonaSubVersioMetadades(NomFitxerDades)
                               : clau == "VERSIO:Vers"             ? DonaVersREL(NomFitxerDades)
                                                                   : DonaSubVersREL(NomFitxerDades);
            // A version number of 0 is written as "0", unlike the counts of records and fields in
            // ValorClauTaulaCamp, where 0 becomes empty.
            v = CopiaValorMD(std::to_string(n));
        }
    } else if (clau == "METADADES:languageISO")
        v = s.language && Index1 < s.nLanguage ? CopiaValorMD(s.language[Index1].codi) : CadenaBuidaMD;
    else if (clau == "METADADES:languageISO_stb")
        v = IndexLlengua < N_IDIOMES_MD ? CopiaValorMD(s.idiomes.idioma[IndexLlengua].codi) : CadenaBuidaMD;
    else if (clau == "METADADES:FitxerHTM1") v = CopiaValorMD(s.ConfigHTM[0].Fitxer[0]);
    else if (clau == "METADADES:FitxerHTM2") v = CopiaValorMD(s.ConfigHTM[1].Fitxer[0]);
    else if (clau == "METADADES:FileIdentifier") v = CopiaValorMD(md->FileIdentifier);
    else if (clau == "METADADES:hierarchyLevelISO")
        v = md->hierarchyLevel < 5 ? CopiaValorMD(NomsNivellJerarquicISO[md->hierarchyLevel]) : CadenaBuidaMD;
    else if (clau == "METADADES:parentId_info:file") v = CopiaValorMD(md->parent.Fitxer);
    else if (clau == "METADADES:parentId_info:identifier" || clau == "METADADES:parentId_info:fileIdentifier")
        v = CopiaValorMD(md->parent.FileIdentifier);
    else if (clau == "METADADES:parentId_info:dataSetIdentifier:code") v = CopiaValorMD(md->parent.code);
    else if (clau == "METADADES:parentId_info:dataSetIdentifier:codeSpace") v = CopiaValorMD(md->parent.codeSpace);
    else if (clau == "NomFitxerMetadades") v = CopiaValorMD(NomFitxerDades);
    else if (clau == "ATTRIBUTE_DATA:DescripcioTotesBandesRaster")
        v = md->VisioGeneral.objects == 'I' ? DonaDescripcioBandes(&md->taula, IndexLlengua) : CadenaBuidaMD;
    else if (!(v = ValorClauIconesMD(clau, a, &sense_escapar)) &&
             !(v = ValorClauIdentificacioMD(clau, a, &sense_escapar)) &&
             !(v = ValorClauVisioGeneralMD(clau, a, &sense_escapar)) &&
             !(v = ValorClauQualitat(clau, md, Index1, Index2, Index3, Index4, LlenguaMissatges)) &&
             !(v = ValorClauLlinatgeMD(clau, a)) && !(v = ValorClauSistemaReferenciaMD(clau, a, &sense_escapar)) &&
             !(v = ValorClauExtensioMD(clau, a, &sense_escapar)))
        v = ValorClauDistribucioILlinatge(Clau, md, NomFitxerDades, Index1, Index2, Index3, Index4, ParamClauText,
                                          OpcioClaus, TitolErrors, TipusSortida, LlenguaMissatges, IndexLlengua,
                                          TipusQualitat, &sense_escapar);
    // Single exit of the chain. sense_escapar is still 0 unless a family has declared its value to
    // be markup, so a new branch gets its text escaped by default.
    return Escapa(v, sense_escapar, TipusSortida);
}

// Resolves the keys of a table, field or band block. It works like the record resolver, but
// without a record: the quality parameter and the coverage content type come in as arguments, and
// a key that no branch knows is answered with its own text.
char *ValorClauTaulaCamp(const char *Clau, const BD_TAULA *Taula, uint32_t IndexCamp,
                         const PARAMETRE_QUALITAT *ParametreQualitat, uint32_t IndexIndicador, uint32_t IndexMesura,
                         int AmbAncores, const char *TitolErrors, uint8_t TipusSortida, int LlenguaMissatges, uint32_t IndexLlengua,
                         uint8_t TipusContingutCobertura)
{
    if (!Clau || !Taula) return CadenaBuidaMD;
    const std::string clau = Clau;
    int sense_escapar = 0;
    char *v = nullptr;
    const bool odbc = Taula->TipusBD == BD_ODBC;
    // Precondition of the field branches: the table has a descriptor and the index is in range.
    // They test it before asking for a name, type or description.
    const bool te_camp = Taula->descriptor && IndexCamp < DonaNCampsBD(Taula);
    char id[32];
    // Wraps a name in a link. The name is escaped here, since setting sense_escapar stops the
    // final step from escaping it along with the tags. For identity MD3 the link points to #AMD3
    // and is itself named MD3. The nom passed in is used up, and callers must replace it with the
    // result.
    auto ancora = [&](const void *objecte, char *nom) {
        nom = EscapaTextPerSortida(nom, TipusSortida);
        DonaIdentitatAncoraMD(objecte, id, sizeof id);
        std::string a = std::string("<A HREF='#A") + id + "' NAME='" + id + "'>" + nom + "</A>";
        AlliberaValorMD(nom);
        sense_escapar = 1;
        return CopiaValorMD(a);
    };

    if (clau == "ClauDeduida_DescriptorTaula") {
        const char *t = Taula->descriptor ? DonaTextConnexioBD(Taula) : nullptr;
        v = t && !EsCadenaBuida(t) ? CopiaValorMD(t) : CadenaBuidaMD;
    } else if (clau == "NomTaula") {
        if (odbc) {
            MostraMissatgeErrorAmbTitol(stb(0, 9510, IDIOMA_ACTUAL), TitolErrors);
            v = AmbAncores ? CopiaValorMD(Clau) : CadenaBuidaMD;
        } else {
            // The null test is needed because a std::string cannot be built from a null pointer. A
            // table without alias thus starts from an empty name.
            std::string nom = Taula->alies ? Taula->alies : "";
            if (Taula->TipusBD == BD_DBF) nom += " (DBF)";
            v = CopiaValorMD(nom);
            // Must come after the name is complete, suffix included, because the name is escaped
            // and enclosed in the link here. The table descriptor serves as the identity, so
            // blocks that share it get the same anchor during a document run.
            if (AmbAncores && Taula->descriptor && (Taula->TipusBD == BD_DBF || Taula->TipusBD == BD_BANDES))
                v = ancora(Taula->descriptor, v);
        }
    } else if (clau == "ClauDeduida_NRegistres") {
        // Tables that are neither DBF nor ODBC count as 0 here, and 0 is shown as empty rather
        // than as a figure.
        uint32_t n = Taula->TipusBD == BD_DBF || odbc ? DonaNRegistresBD(Taula) : 0;
        v = n ? CopiaValorMD(std::to_string(n)) : CadenaBuidaMD;
    } else if (clau == "ClauDeduida_NCamps" || clau == "ClauDeduida_NBandes") {
        uint32_t n = DonaNCampsBD(Taula);
        v = n ? CopiaValorMD(std::to_string(n)) : CadenaBuidaMD;
    } else if (clau == "ClauDeduida_NomCamp" || clau == "NomCamp") {
        v = te_camp ? CopiaValorMD(DonaNomCampBD(Taula, IndexCamp, 0)) : CadenaBuidaMD;
    } else if (clau == "NomCampComID") {
        if (te_camp) {
            // Builds an identifier from the field name: "Nom camp" becomes "ID_Nom_camp". Only
            // spaces and tabs are replaced, so names that differ just in those characters end up
            // equal.
            std::string nom = std::string("ID_") + DonaNomCampBD(Taula, IndexCamp, 0);
            for (char &c : nom)
                if (c == ' ' || c == '\t') c = '_';
            v = CopiaValorMD(nom);
        } else v = CadenaBuidaMD;
    } else if (clau == "ClauDeduida_NomCamp_enllac" || clau == "NomCamp_enllac") {
        v = te_camp ? CopiaValorMD(DonaNomCampBD(Taula, IndexCamp, 0)) : CadenaBuidaMD;
        // A range test on the enum: it relies on the order of the table types between BD_DBF and
        // BD_ODBC. The identity is the descriptor of the field, not that of the table, so fields
        // are numbered separately from their table.
        if (te_camp && AmbAncores && Taula->TipusBD >= BD_DBF && Taula->TipusBD <= BD_ODBC)
            v = ancora(DonaDescriptorCampBD(Taula, IndexCamp), v);
    } else if (clau == "descriptor" || clau == "descriptor_o_nom") {
        if (!te_camp) v = CadenaBuidaMD;
        else if (Taula->TipusBD == BD_BANDES) {
            // A band's description of the slot, or its name.
            const DESCRIPCIO_BANDA &b = ((const BD_GENERICA *)Taula->descriptor)->banda[IndexCamp];
            // A language slot of 4 or more is treated as an empty description, so
            // "descriptor_o_nom" then falls back to the band name and "descriptor" gives nothing.
            const char *d = IndexLlengua < 4 ? b.descripcio[IndexLlengua] : "";
            v = !EsCadenaBuida(d) ? CopiaValorMD(d)
                : clau == "descriptor_o_nom" ? CopiaValorMD(DonaNomCampBD(Taula, IndexCamp, 0))
                                             : CadenaBuidaMD;
        } else if (clau == "descriptor")
            v = CopiaValorMD(DonaDescripcioCampBD(Taula, -1, IndexCamp, 0, (int)IndexLlengua));
        else v = CopiaValorMD(DonaDescripcioONomCampBD(Taula, -1, IndexCamp, 0, (int)IndexLlengua));
        // Copies that turn out to be empty are released and replaced by the shared marker, which
        // Escapa returns untouched.
        if (v != CadenaBuidaMD && EsCadenaBuida(v)) {
            AlliberaValorMD(v);
            v = CadenaBuidaMD;
        }
    } else if (clau == "ClauDeduida_MidaCamp") {
        v = te_camp && Taula->TipusBD == BD_DBF ? CopiaValorMD(std::to_string(DonaAmpladaCampBD(Taula, 0, IndexCamp)))
                                                : CadenaBuidaMD;
    } else if (clau == "ClauDeduida_DecCamp") {
        // The type stays 0 for a missing field or a table that is not DBF, and 0 matches neither
        // letter below. Decimals are thus given for types 'N' and 'F' alone.
        char t = te_camp && Taula->TipusBD == BD_DBF ? DonaTipusCampBD(Taula, 0, IndexCamp) : 0;
        v = t == 'N' || t == 'F' ? CopiaValorMD(std::to_string(DonaDecimalsCampBD(Taula, IndexCamp))) : CadenaBuidaMD;
    } else if ((v = ValorClauCampMD(clau, Taula, IndexCamp, LlenguaMissatges, IndexLlengua, TipusSortida,
                                    &sense_escapar))) {
    } else if (clau == "OVERVIEW:CoverageContentType" || clau == "OVERVIEW:CoverageContentTypeISO") {
        const uint8_t r = TipusContingutCobertura;
        // Codes outside the table are cut off first, as the code indexes the message table for the
        // readable name. For the ISO name, 0 and 1 give "image", 2 and 3 "physicalMeasurement",
        // and the remaining valid codes "thematicClassification".
        if (r >= N_MD_CoverageContentTypeCode) v = CadenaBuidaMD;
        else if (clau == "OVERVIEW:CoverageContentType")
            v = CopiaValorMD(stb(0, MD_CoverageContentTypeCode[r].IdMissatge, LlenguaMissatges));
        else v = CopiaValorMD(r <= 1 ? "image" : r <= 3 ? "physicalMeasurement" : "thematicClassification");
    } else if (clau == "ContadorID") {
        // The counter is shared and grows with each request, so two uses of this key give two
        // different identifiers: after ID7 comes ID8. A text that needs the same identifier twice
        // must keep the first answer.
        v = CopiaValorMD("ID" + std::to_string(++ComptadorIDMD));
    } else if (int r = ClauTipusReportISO(clau)) {
        v = ParametreQualitat ? DonaEtiquetaTipusReportISO(ParametreQualitat, IndexIndicador, (r - 1) & 1, (r - 1) >> 1)
                              : CadenaBuidaMD;
        // The value is a tag and must not be escaped. Unlike the record resolver, which returns it
        // at once, this branch still passes it through the page adaptation in Escapa.
        sense_escapar = 1;
    } else if (ParametreQualitat && (clau.rfind("Parameter", 0) == 0 || clau == "DescripcioParameterIndicadorMeasure")) {
        bool conegut;
        // The whole key is taken as the stem, with no list name cut off. "ParameterHori" therefore
        // matches no stem, comes back with conegut false and is answered with its own text.
        v = ValorParametreQualitat(clau, ParametreQualitat, IndexIndicador, IndexMesura, LlenguaMissatges, true,
                                   &conegut);
        if (!conegut) v = CopiaValorMD(Clau);
    } else if ((clau.rfind("Parameter", 0) == 0 || clau == "DescripcioParameterIndicadorMeasure") &&
               clau.find("Hori") == std::string::npos &&
               clau.find("Vert") == std::string::npos && clau.find("Temp") == std::string::npos) {
        v = CadenaBuidaMD; // a report key outside a quality block has no parameter to read
    } else {
        // Also reached by report keys that carry a list name when there is no quality parameter:
        // they keep their text, while the plain report keys were emptied by the branch above.
        v = CopiaValorMD(Clau);
    }
    return Escapa(v, sense_escapar, TipusSortida);
}
