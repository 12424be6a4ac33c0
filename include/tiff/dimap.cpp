// SPOT DIMAP 1.1 documents: the driver of a reading, the element lookup that every section step shares, and
// the steps of identification, dimensions, frame, reference system, production and processing.
#include "tiff/dimap.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "general/angles.h"
#include "general/cadenes.h"
#include "general/codipag.h"
#include "general/datahora.h"
#include "general/docxml.h"
#include "general/missatge.h"
#include "general/nombtext.h"
#include "general/stb.h"
#include "metadata/Fmetadata.h"
#include "metadata/bandesmd.h"
#include "metadata/md_niv2_categories.h"
#include "metadata/metadades.h"
#include "metadata/qualitat_llinatge.h"
#include "metadata/qualitat_organisme.h"
#include "metadata/qualitat_procesactual.h"
#include "refsys/ids_sr.h"
#include "rel/BDGneric.h"
#include "tiff/dimap_intern.h"

// Enriches an existing metadata record with what a SPOT DIMAP document says. OmpleMDDesDeXMLSpot
// parses the document, checks its format and dimensions, runs one step per section in a fixed
// order and finally composes the title. The steps share the lookup functions, which report missing
// or repeated elements and raise a result: 0 is fine, 1 is a problem that lets the reading go on,
// 2 ends it. This global state carries the file name for messages and the index of the production
// process, which the processing step extends; it serves one reading at a time and is reset on
// exit.
ESTAT_LECTURA_DIMAP EstatLecturaDIMAP = {nullptr, -1, nullptr};

namespace {

const unsigned kMsgContingutXMLDIMAP = 462, kMsgHaDExistirDIMAP = 463, kMsgNoRepetibleDIMAP = 464,
               kMsgNomesPrimeraDIMAP = 465, kMsgMemoriaDIMAP = 264, kMsgImatgeDIMAP = 6800, kMsgOrbitaDIMAP = 6801,
               kMsgDescripcioProcesDIMAP = 7669, kMsgDocumentIllegibleDIMAP = 9455;
// imageryBaseMapsEarthCover of the ISO topic categories.
const int kTemaImatgesDIMAP = 10;
// Role "processor" of CI_RoleCode and function "information" of CI_OnLineFunctionCode.
const uint8_t kRolProcessadorDIMAP = 6, kFuncioInformacioDIMAP = 2;

void MostraErrorDIMAP(const std::string &text)
{
    MostraMissatgeError(text.c_str());
}

// Copies within a fixed field: at most mida - 1 characters.
void CopiaCampDIMAP(char *desti, const char *origen, size_t mida)
{
    CopiaCadenaAcotada(desti, origen, mida);
}

// `n` characters of a text from position `p`, or false when the text is shorter.
bool TrosDIMAP(const char *text, size_t p, size_t n, std::string *tros)
{
    const size_t llargada = strlen(text);
    // A piece that ends exactly at the end of the text is accepted: 2 characters from position 16
    // need a length of 18. On false, `tros` is left unchanged.
    if (p + n > llargada) return false;
    tros->assign(text + p, n);
    return true;
}

// Appends a period to every band's content dates, unless an equal one is there; false after message 264.
bool AfegeixDataBandesDIMAP(METADADES_CAPA *md, const PERIODE &periode)
{
    for (uint32_t i = 0;; i++) {
        DESCRIPCIO_BANDA *b = DonaBandaMD(md, i);
        // The loop has no count: a null band marks the end.
        if (!b) break;
        bool hi_es = false;
        for (int32_t j = 0; j < b->DescEspacial.nContentDate && !hi_es; j++)
            hi_es = ComparaPeriodes(&b->DescEspacial.ContentDate[j], &periode) == 0;
        // Skipping equal periods keeps a second reading of the same document from duplicating
        // dates.
        if (hi_es) continue;
        // A nonzero answer is the failure. Bands already handled keep their new period.
        if (AfegeixPeriodeALlista(&b->DescEspacial.ContentDate, &b->DescEspacial.nContentDate, &periode)) {
            MostraMissatgeErrorId(kMsgMemoriaDIMAP);
            return false;
        }
    }
    return true;
}

// The title: image, platform or mission, instrument, the first content date and the orbit.
void ComposaTitolDIMAP(METADADES_CAPA *md)
{
    // May be null when no platform information exists; each field then reads as an empty text.
    const INFO_PLATAFORMA_INSTRUMENT *p = md->VisioGeneral.AspectesTecnics.PlataformaInstrument;
    // A field still at the record's "STB#" default is that message in the current language, never its key.
    std::string textos[6];
    const char *camps[6] = {p ? p->PlatformShortName : "", p ? p->PlatformSerialIdentifier : "",
                            p ? p->MissionName : "",       p ? p->InstrumentShortName : "",
                            p ? p->PathNumber : "",        p ? p->RowNumber : ""};
    for (int i = 0; i < 6; i++) {
        char *t = TradueixTextSTB(camps[i]);
        // Each text is copied, so the translation can be released at once. When there is no
        // translation the field's own text is used.
        textos[i] = t ? t : camps[i];
        AlliberaTextSTB(t);
    }
    // These pointers look into `textos`, which must stay unchanged until the title has been
    // formatted.
    const char *curt = textos[0].c_str(), *serie = textos[1].c_str(), *missio = textos[2].c_str(),
               *instrument = textos[3].c_str(), *cami = textos[4].c_str(), *fila = textos[5].c_str();
    // Year 0 marks a date that was never set, and the title then omits the whole date bracket.
    const PERIODE *d = md->DescEspacial.nContentDate > 0 && md->DescEspacial.ContentDate &&
                               md->DescEspacial.ContentDate[0].inici.any != 0
                           ? &md->DescEspacial.ContentDate[0]
                           : nullptr;
    const std::string imatge = FormataMissatge(kMsgImatgeDIMAP), orbita = FormataMissatge(kMsgOrbitaDIMAP);
    std::string t;
    // Without a platform short name the mission name takes the place of the "short-serial" pair.
    // Example: short name SPOT and serial 4 give "SPOT-4" after the image word, followed by the
    // instrument, the date if known, and the orbit as path-row.
    if (EsCadenaBuida(curt)) {
        if (!d)
            t = FormataText("%s %s %s  [%s:%s-%s]", imatge.c_str(), missio, instrument, orbita.c_str(), cami, fila);
        else
            t = FormataText("%s %s %s [%02d-%02d-%d %02d:%02d:%02d (UTC)]  [%s:%s-%s]", imatge.c_str(), missio,
                            instrument, d->inici.dia, d->inici.mes, d->inici.any, d->inici.hora, d->inici.minut,
                            d->inici.segon, orbita.c_str(), cami, fila);
    } else if (!d)
        t = FormataText("%s %s-%s %s  [%s:%s-%s]", imatge.c_str(), curt, serie, instrument, orbita.c_str(), cami, fila);
    else
        t = FormataText("%s %s-%s %s  [%02d-%02d-%d %02d:%02d:%02d (UTC)]  [%s:%s-%s]", imatge.c_str(), curt, serie,
                        instrument, d->inici.dia, d->inici.mes, d->inici.any, d->inici.hora, d->inici.minut,
                        d->inici.segon, orbita.c_str(), cami, fila);
    CopiaCampDIMAP(md->identificacio.DatasetTitle[0], t.c_str(), sizeof md->identificacio.DatasetTitle[0]);
}

} // namespace

// ---- Lookup ----

LLISTA_NODES_XML *CercaSeccionsDIMAP(DOM_XML *document, const char *nom)
{
    // The "//" prefix makes the search find the element at any depth of the document. A nonzero
    // answer means that there is nothing to use and becomes null; otherwise the caller owns the
    // list.
    LLISTA_NODES_XML *llista = nullptr;
    if (!document || HiHaNodesXML(document, &llista, (std::string("//") + nom).c_str(), 0)) return nullptr;
    return llista;
}

LLISTA_NODES_XML *CercaFillsDIMAP(NODE_XML *pare, const char *nom)
{
    // The name goes without a prefix, so the search is relative to `pare`. A null parent gives a
    // null list, which callers treat as no occurrences.
    LLISTA_NODES_XML *llista = nullptr;
    if (!pare || HiHaNodesXML(pare, &llista, nom, 0)) return nullptr;
    return llista;
}

void MostraErrorContingutDIMAP(const char *resta)
{
    // The document's name comes first and the specific complaint on the next line. The name is
    // available only while a reading is under way.
    MostraErrorDIMAP(FormataMissatge(kMsgContingutXMLDIMAP, EstatLecturaDIMAP.fitxer ? EstatLecturaDIMAP.fitxer : "") +
                     "\n" + resta);
}

// Takes over the list and releases it, so callers must not use it afterwards. It returns the first
// node or null, and `*resultat` is only ever raised, so a serious result from an earlier lookup
// survives later ones.
NODE_XML *PrimeraOcurrenciaDIMAP(LLISTA_NODES_XML *llista, const char *cami, REQUERIMENT_DIMAP requeriment,
                                 int *resultat)
{
    const uint32_t n = llista ? DonaNombreNodesXML(llista) : 0;
    // The node is fetched before the list is released; it is used afterwards, independently of the
    // list.
    NODE_XML *node = n ? DonaNodeLlistaXML(llista, 0) : nullptr;
    AlliberaLlistaNodesXML(&llista);
    if (n == 0) {
        // A missing optional element is silent and leaves the result alone; a required one is
        // reported and gives 1, or 2 when the reading cannot go on without it.
        if (requeriment != DIMAP_OPCIONAL) {
            MostraErrorContingutDIMAP(FormataMissatge(kMsgHaDExistirDIMAP, cami).c_str());
            const int r = requeriment == DIMAP_REQUERIT_FINAL ? 2 : 1;
            if (*resultat < r) *resultat = r;
        }
        return nullptr;
    }
    if (n > 1) {
        // Repetition is reported even for optional elements, but the first occurrence is still
        // used, so the result rises only to 1.
        MostraErrorContingutDIMAP(
            (FormataMissatge(kMsgNoRepetibleDIMAP, cami) + " " + FormataMissatge(kMsgNomesPrimeraDIMAP)).c_str());
        if (*resultat < 1) *resultat = 1;
    }
    return node;
}

NODE_XML *CercaSeccioDIMAP(DOM_XML *document, const char *nom, REQUERIMENT_DIMAP requeriment, int *resultat)
{
    // For a section the name searched for and the path shown in messages are the same.
    return PrimeraOcurrenciaDIMAP(CercaSeccionsDIMAP(document, nom), nom, requeriment, resultat);
}

NODE_XML *CercaFillDIMAP(NODE_XML *pare, const char *nom, const char *cami, REQUERIMENT_DIMAP requeriment,
                         int *resultat)
{
    // A missing parent was the concern of its own lookup, so its children give no further messages
    // and do not change the result.
    if (!pare) return nullptr;
    return PrimeraOcurrenciaDIMAP(CercaFillsDIMAP(pare, nom), cami, requeriment, resultat);
}

bool TextNodeDIMAP(NODE_XML *node, char *text, size_t mida)
{
    // The buffer is emptied first, so callers can print it in an error message even when the node
    // had no readable text.
    if (mida) text[0] = 0;
    return node && CopiaTextNodeXML(node, text, mida) == 0;
}

bool TextFillDIMAP(NODE_XML *pare, const char *nom, const char *cami, REQUERIMENT_DIMAP requeriment, int *resultat,
                   char *text, size_t mida)
{
    // Looks up the element and copies its text in one go. False means either no element or no
    // text; only the first case can raise the result.
    return TextNodeDIMAP(CercaFillDIMAP(pare, nom, cami, requeriment, resultat), text, mida);
}

namespace {

// The text cut to a node's width when what it holds reads as a number.
bool CopiaNumeroDIMAP(const char *text, char (&copia)[MIDA_TEXT_DIMAP])
{
    // The test runs on the same cut copy that is scanned later, so the check and the value refer
    // to the same characters.
    CopiaCadenaAcotada(copia, text, sizeof copia);
    const int classe = ClassificaCadenaNumerica(copia, nullptr);
    return classe != CLASSE_NO_NUMERO && classe != CLASSE_BUIDA;
}

} // namespace

bool LlegeixRealDIMAP(const char *text, double *valor)
{
    char copia[MIDA_TEXT_DIMAP];
    // The classification comes first because sscanf alone would take 12 from a text such as
    // "12abc". A text that fails it leaves `*valor` untouched.
    return CopiaNumeroDIMAP(text, copia) && sscanf(copia, "%lf", valor) == 1;
}

bool LlegeixEnterDIMAP(const char *text, long *valor)
{
    char copia[MIDA_TEXT_DIMAP];
    return CopiaNumeroDIMAP(text, copia) && sscanf(copia, "%ld", valor) == 1;
}

void AfegeixNotaDIMAP(METADADES_CAPA *md, const char *nota)
{
    // Notes accumulate in the comment, separated by line breaks, so each step can add its own
    // without knowing about the others.
    ConcatenaText4Llengues(&md->VisioGeneral.AspectesTecnics.comentari, nota, "\r\n", 0);
}

bool DataHoraPossibleDIMAP(const DATA_HORA &h)
{
    // The month is checked before DiesMes uses it, and the year is passed so that 29 February
    // depends on it. Second 60 is allowed for leap seconds, and year 0 means that no date was set.
    return h.any != 0 && h.mes >= 1 && h.mes <= 12 && h.dia >= 1 && h.dia <= DiesMes(h.mes, h.any) && h.hora < 24 &&
           h.minut < 60 && h.segon <= 60 && h.centesimes < 100;
}

uint32_t NombreBandesDIMAP(const METADADES_CAPA *md)
{
    const uint32_t n = DonaNombreBandesCapa(md);
    // A layer that reports no bands counts as one, so a document with NBANDS 1 matches it.
    return n ? n : 1;
}

// ---- Steps ----

int ComprovaMetadataIdDIMAP(DOM_XML *document)
{
    // This check decides whether the document is of a supported kind, so nearly every failure
    // returns 2. A repeated element gives only 1, which the driver lets pass.
    int r = 0;
    NODE_XML *seccio = CercaSeccioDIMAP(document, "Metadata_Id", DIMAP_REQUERIT_FINAL, &r);
    if (!seccio) return 2;
    NODE_XML *format = CercaFillDIMAP(seccio, "METADATA_FORMAT", "Metadata_Id:METADATA_FORMAT", DIMAP_REQUERIT_FINAL, &r);
    if (!format) return 2;
    char text[MIDA_TEXT_DIMAP];
    // A missing version attribute is accepted; one that is present must be exactly "1.1".
    if (LlegeixAtributXML(format, "version", text, sizeof text) == 0 && strcmp(text, "1.1") != 0) {
        MostraErrorDIMAP(FormataText("Versi\xF3 del format de metadades \"%s\" no suportat", text));
        return 2;
    }
    // When the text cannot be read the buffer is empty, so the message shows an empty format
    // rather than the version read above.
    if (!TextNodeDIMAP(format, text, sizeof text) || strcmp(text, "DIMAP") != 0) {
        MostraErrorDIMAP(FormataText("Format de metadades \"%s\" no suportat", text));
        return 2;
    }
    NODE_XML *perfil =
        CercaFillDIMAP(seccio, "METADATA_PROFILE", "Metadata_Id:METADATA_PROFILE", DIMAP_REQUERIT_FINAL, &r);
    if (!perfil) return 2;
    // Only these two scene profiles are accepted, since later steps rely on their layout of names
    // and sections.
    if (!TextNodeDIMAP(perfil, text, sizeof text) ||
        (strcmp(text, "SPOTSCENE_1A") != 0 && strcmp(text, "SPOTSCENE_1B") != 0)) {
        MostraErrorDIMAP(FormataText("Perfil de metadades \"%s\" no suportat", text));
        return 2;
    }
    return r;
}

int ComprovaRasterDimensionsDIMAP(DOM_XML *document, METADADES_CAPA *md)
{
    int r = 0;
    NODE_XML *seccio = CercaSeccioDIMAP(document, "Raster_Dimensions", DIMAP_REQUERIT, &r);
    if (!seccio) return r;
    // Problems are both shown and kept as a note in the record, so they remain visible after the
    // message box is closed.
    auto informa = [&](const std::string &text) {
        MostraErrorDIMAP(text);
        AfegeixNotaDIMAP(md, text.c_str());
    };
    // The real size comes from band 0 when there is one, otherwise from the layer's own columns
    // and rows.
    const DESCRIPCIO_BANDA *b0 = DonaBandaMD(md, 0);
    const long reals[2] = {b0 ? (long)b0->columnes : (long)md->VisioGeneral.AspectesTecnics.columns,
                           b0 ? (long)b0->files : (long)md->VisioGeneral.AspectesTecnics.rows};
    const char *noms[2] = {"NCOLS", "NROWS"};
    char text[MIDA_TEXT_DIMAP];
    for (int i = 0; i < 2; i++) {
        const std::string cami = std::string("Raster_Dimensions:") + noms[i];
        // An absent element has already raised the result; the other dimension is still compared.
        if (!TextFillDIMAP(seccio, noms[i], cami.c_str(), DIMAP_REQUERIT, &r, text, sizeof text)) continue;
        long documentat;
        if (!LlegeixEnterDIMAP(text, &documentat)) {
            informa(FormataText("%s documentades (%s) format incorrecte.", cami.c_str(), text));
            if (r < 1) r = 1;
        } else if (documentat != reals[i]) {
            informa(FormataText("%s documentades (%ld) diferents a les reals (%ld).", cami.c_str(), documentat, reals[i]));
            return 2;
        }
    }
    if (TextFillDIMAP(seccio, "NBANDS", "Raster_Dimensions:NBANDS", DIMAP_REQUERIT, &r, text, sizeof text)) {
        unsigned documentat;
        long comprova;
        // LlegeixEnterDIMAP serves here only as the format check; the value compared is scanned
        // separately as unsigned, the type of the band count.
        if (!LlegeixEnterDIMAP(text, &comprova) || sscanf(text, "%u", &documentat) != 1) {
            informa(FormataText("Raster_Dimensions:NBANDS documentades (%s) format incorrecte.", text));
            if (r < 1) r = 1;
        } else if (documentat != NombreBandesDIMAP(md)) {
            informa(FormataText("Raster_Dimensions:NBANDS documentades (%u) diferents a les reals (%u).", documentat,
                                NombreBandesDIMAP(md)));
            return 2;
        }
    }
    return r;
}

int LlegeixDatasetIdDIMAP(DOM_XML *document, METADADES_CAPA *md)
{
    int r = 0;
    NODE_XML *seccio = CercaSeccioDIMAP(document, "Dataset_Id", DIMAP_REQUERIT, &r);
    if (!seccio) return r;
    char nom[MIDA_TEXT_DIMAP], text[MIDA_TEXT_DIMAP];
    const bool te_nom = TextFillDIMAP(seccio, "DATASET_NAME", "Dataset_Id:DATASET_NAME", DIMAP_REQUERIT, &r, nom, sizeof nom);
    if (TextFillDIMAP(seccio, "COPYRIGHT", "Dataset_Id:COPYRIGHT", DIMAP_REQUERIT, &r, text, sizeof text))
        AfegeixNotaDIMAP(md, text);
    if (!te_nom) return r;

    char *titol = md->identificacio.DatasetTitle[0];
    const size_t mida_titol = sizeof md->identificacio.DatasetTitle[0];
    // An existing title is kept in front: "Lot 3" and the name "SCENE ..." become "Lot 3. SCENE
    // ...".
    std::string nou = EsCadenaBuida(titol) ? std::string(nom) : std::string(titol) + ". " + nom;
    CopiaCampDIMAP(titol, nou.c_str(), mida_titol);

    // A reference to the record's own pointer, so the release and the creation below replace the
    // information in place. What it held before is lost, so steps that write platform or
    // instrument data must run after this one.
    INFO_PLATAFORMA_INSTRUMENT *&p = md->VisioGeneral.AspectesTecnics.PlataformaInstrument;
    AlliberaInfoPlataformaInstrument(&p);
    p = CreaInfoPlataformaInstrument();
    if (!p) return 2;
    char complet[] = "Satellite Pour l'Observation de la Terre";
    CopiaCampDIMAP(p->PlatformFullName, GanxoANSIAIntern(complet), sizeof p->PlatformFullName);
    CopiaCampDIMAP(p->PlatformShortName, "SPOT", sizeof p->PlatformShortName);

    // Fixed positions of the two name layouts; a name too short for them gives no date.
    std::string any, mes, dia, hora, minut, segon, decimes, serie;
    // Becomes true only when every piece of the date lies within the name.
    bool data = false;
    auto posa_missio = [&]() {
        CopiaCampDIMAP(p->PlatformSerialIdentifier, serie.c_str(), sizeof p->PlatformSerialIdentifier);
        // Needs the short name set above and the serial just copied. Example: serial "4" gives
        // mission "SPOT-4".
        CopiaCampDIMAP(p->MissionName, FormataText("%s-%s", DonaPlatformShortName(md), p->PlatformSerialIdentifier).c_str(),
                       sizeof p->MissionName);
    };
    std::string text_data;
    // Example: "SCENE 4 042-264 99-03-05 10:20:30" gives serial 4, path 042, row 264 and the text
    // "990305 10203000Z", with zero hundredths. Separators are skipped by position and not
    // checked.
    if (strncmp(nom, "SCENE", 5) == 0) {
        std::string cami, fila;
        if (TrosDIMAP(nom, 6, 1, &serie)) posa_missio();
        if (TrosDIMAP(nom, 8, 3, &cami)) CopiaCampDIMAP(p->PathNumber, cami.c_str(), sizeof p->PathNumber);
        if (TrosDIMAP(nom, 12, 3, &fila)) CopiaCampDIMAP(p->RowNumber, fila.c_str(), sizeof p->RowNumber);
        data = TrosDIMAP(nom, 16, 2, &any) && TrosDIMAP(nom, 19, 2, &mes) && TrosDIMAP(nom, 22, 2, &dia) &&
               TrosDIMAP(nom, 25, 2, &hora) && TrosDIMAP(nom, 28, 2, &minut) && TrosDIMAP(nom, 31, 2, &segon);
        if (data) text_data = any + mes + dia + " " + hora + minut + segon + "00Z";
    } else if (strncmp(nom, "SEGME", 5) == 0) {
        // In this layout the serial is at position 9, the date starts at 17 and there is no path
        // or row. It also carries one decimal of a second, which is padded to hundredths: 5
        // becomes 50.
        if (TrosDIMAP(nom, 9, 1, &serie)) posa_missio();
        data = TrosDIMAP(nom, 17, 2, &any) && TrosDIMAP(nom, 20, 2, &mes) && TrosDIMAP(nom, 23, 2, &dia) &&
               TrosDIMAP(nom, 26, 2, &hora) && TrosDIMAP(nom, 29, 2, &minut) && TrosDIMAP(nom, 32, 2, &segon) &&
               TrosDIMAP(nom, 35, 1, &decimes);
        if (data) text_data = any + mes + dia + " " + hora + minut + segon + decimes + "0Z";
    } else
        return r;
    if (data) {
        // The name has a two-digit year. A first digit of 8 or 9 means the 1900s and anything
        // lower the 2000s: 86 becomes 1986 and 02 becomes 2002.
        const char *segle = any[0] > '7' ? "19" : "20";
        text_data = segle + text_data;
        int32_t n = 0;
        PERIODE periode;
        IniciaPeriode(&periode);
        const uint8_t sense_solar = 0;
        // This parser answers nonzero on success. A date that does not parse, or is not a possible
        // one, is passed over silently; only running out of memory while storing it ends the
        // reading.
        if (Cadena_a_LlistaPeriodes(&n, 1, &periode, text_data.c_str(), nullptr, nullptr, nullptr, &sense_solar, 0) &&
            n == 1 && DataHoraPossibleDIMAP(periode.inici) && !AfegeixDataBandesDIMAP(md, periode))
            return 2;
    }
    // The bands may have received a new content date, so the layer-wide values are refreshed from
    // them.
    ActualitzaMetadadesGlobalsDeBandes(md);
    return r;
}

namespace {

// "long: %4.0lf" (or " lat: %3.0lf") with degrees, the degree sign and minutes, then seconds without
// their trailing decimal zeros.
void AfegeixCoordenadaCentreDIMAP(std::string *centre, const char *format, double valor)
{
    double graus = 0, minuts = 0, segons = 0;
    GrausDecimalsAGrausMinutsSegons(valor, &graus, &minuts, &segons);
    char s[64];
    // Example: 27.5 seconds are written as "27.5000" and then shortened to "27.5".
    snprintf(s, sizeof s, "%7.4lf", segons);
    TreuZerosDecimalsFinals(s);
    *centre += FormataText(format, graus);
    *centre += FormataText("%s %2.0lf", "\xB0", minuts);
    *centre += std::string("' ") + s + "''";
}

} // namespace

int LlegeixDatasetFrameDIMAP(DOM_XML *document, METADADES_CAPA *md)
{
    int r = 0;
    // The section is optional: without it the step does nothing and returns 0.
    NODE_XML *seccio = CercaSeccioDIMAP(document, "Dataset_Frame", DIMAP_OPCIONAL, &r);
    if (!seccio) return r;
    NODE_XML *centre = CercaFillDIMAP(seccio, "Scene_Center", "Dataset_Frame:Scene_Center", DIMAP_REQUERIT, &r);
    char text[MIDA_TEXT_DIMAP];
    std::string escena;
    // A missing Scene_Center has been reported already, so with a null `centre` both coordinates
    // are skipped without more messages.
    if (TextFillDIMAP(centre, "FRAME_LON", "Dataset_Frame:Scene_Center:FRAME_LON", DIMAP_REQUERIT, &r, text, sizeof text)) {
        double lon;
        // A malformed coordinate is shown but does not raise the result, and the other one is
        // still used.
        if (LlegeixRealDIMAP(text, &lon))
            AfegeixCoordenadaCentreDIMAP(&escena, "long: %4.0lf", lon);
        else
            MostraErrorDIMAP("Dataset_Frame:Scene_Center:FRAME_LON format incorrecte");
    }
    if (TextFillDIMAP(centre, "FRAME_LAT", "Dataset_Frame:Scene_Center:FRAME_LAT", DIMAP_REQUERIT, &r, text, sizeof text)) {
        double lat;
        // The leading space separates the latitude from a longitude before it, and is left out
        // when there is none.
        if (LlegeixRealDIMAP(text, &lat))
            AfegeixCoordenadaCentreDIMAP(&escena, escena.empty() ? "lat: %3.0lf" : " lat: %3.0lf", lat);
        else
            MostraErrorDIMAP("Dataset_Frame:Scene_Center:FRAME_LAT format incorrecte");
    }
    // With neither coordinate readable, the centre text already in the record is kept.
    if (!escena.empty())
        CopiaCampDIMAP(md->DescEspacial.CentreEscenaNominal, escena.c_str(), sizeof md->DescEspacial.CentreEscenaNominal);

    // Handled without PrimeraOcurrenciaDIMAP because the rule is stricter: a repeated orientation
    // is not used at all, where the shared lookup would take the first. The centre has been stored
    // by then and stays.
    LLISTA_NODES_XML *orientacions = CercaFillsDIMAP(seccio, "SCENE_ORIENTATION");
    const uint32_t n = orientacions ? DonaNombreNodesXML(orientacions) : 0;
    NODE_XML *orientacio = n ? DonaNodeLlistaXML(orientacions, 0) : nullptr;
    AlliberaLlistaNodesXML(&orientacions);
    if (n != 1) {
        MostraErrorDIMAP("Estructura del document XML de metadades incorrecta.\nL'element "
                         "\"Dataset_Frame:SCENE_ORIENTATION\" ha d'existir i no pot estar repetit.");
        return 1;
    }
    double angle = 0;
    // An orientation with no text counts as 0 without a message; a malformed one is reported and
    // also becomes 0.
    if (TextNodeDIMAP(orientacio, text, sizeof text) && !LlegeixRealDIMAP(text, &angle)) {
        MostraErrorDIMAP("Dataset_Frame:SCENE_ORIENTATION: format incorrecte");
        angle = 0;
    }
    // The platform information may be absent, for instance when the document gave no data set name
    // and the record had none; the angle is then dropped.
    if (INFO_PLATAFORMA_INSTRUMENT *p = md->VisioGeneral.AspectesTecnics.PlataformaInstrument)
        p->InstrumentAttitude_deg[0] = angle;
    return r;
}

int LlegeixSistemaReferenciaDIMAP(DOM_XML *document, METADADES_CAPA *md)
{
    // The section, its table of codes and the horizontal system are indispensable, so their
    // absence ends the reading with 2.
    int r = 0;
    NODE_XML *seccio = CercaSeccioDIMAP(document, "Coordinate_Reference_System", DIMAP_REQUERIT_FINAL, &r);
    if (!seccio) return 2;
    NODE_XML *taules = CercaFillDIMAP(seccio, "GEO_TABLES", "Coordinate_Reference_System:GEO_TABLES",
                                      DIMAP_REQUERIT_FINAL, &r);
    if (!taules) return 2;
    char text[MIDA_TEXT_DIMAP];
    // As with the format version, an absent attribute is accepted and a different one is refused.
    if (LlegeixAtributXML(taules, "version", text, sizeof text) == 0 && strcmp(text, "5.2") != 0) {
        MostraErrorDIMAP(FormataText("Versi\xF3 del GEO_TABLES \"%s\" no suportat", text));
        return 2;
    }
    if (!TextNodeDIMAP(taules, text, sizeof text) || strcmp(text, "EPSG") != 0) {
        MostraErrorDIMAP(FormataText("GEO_TABLES \"%s\" no suportades", text));
        return 2;
    }
    NODE_XML *horitzontal = CercaFillDIMAP(seccio, "Horizontal_CS", "Coordinate_Reference_System:Horizontal_CS",
                                           DIMAP_REQUERIT_FINAL, &r);
    if (!horitzontal) return 2;
    // A missing code is less serious than a missing section: the record keeps its reference system
    // and the reading goes on.
    if (!TextFillDIMAP(horitzontal, "HORIZONTAL_CS_CODE", "Coordinate_Reference_System:Horizontal_CS:HORIZONTAL_CS_CODE",
                       DIMAP_REQUERIT, &r, text, sizeof text))
        return r;
    char id[MIDA_ID_SRH];
    CopiaCadenaAcotada(id, text, sizeof id);
    // The conversion works in place, so after a failure the document's code is copied again in
    // case `id` was altered.
    if (!ConverteixAIdGeodes(id, sizeof id, nullptr, 0)) CopiaCadenaAcotada(id, text, sizeof id);
    // The identifier is appended in parentheses to the centre text. The frame step replaces that
    // text, so it has to run before this one.
    const std::string centre = std::string(md->DescEspacial.CentreEscenaNominal) + " (" + id + ")";
    CopiaCampDIMAP(md->DescEspacial.CentreEscenaNominal, centre.c_str(), sizeof md->DescEspacial.CentreEscenaNominal);
    md->SRH.tipus = SRH_CARTOGRAFIC;
    CopiaCadenaAcotada(md->SRH.HorizontalSystemIdentifier, id, sizeof md->SRH.HorizontalSystemIdentifier);
    return r;
}

int LlegeixProductionDIMAP(DOM_XML *document, METADADES_CAPA *md)
{
    int r = 0;
    NODE_XML *seccio = CercaSeccioDIMAP(document, "Production", DIMAP_REQUERIT, &r);
    if (!seccio) return r;
    // These prefixes also serve as the mark of an empty text: below, a string still equal to its
    // prefix means that nothing was found.
    std::string descripcio = "Production:", historia = "Software:";
    DADES_ORGANISME organisme{};
    bool amb_organisme = false;
    // The organisation is initialised on first use only, so a document without producer data
    // passes null instead of an empty organisation.
    auto organisme_nou = [&]() -> DADES_ORGANISME * {
        if (!amb_organisme) {
            InicialitzaOrganisme(&organisme);
            organisme.role = kRolProcessadorDIMAP;
            amb_organisme = true;
        }
        return &organisme;
    };
    // Releases the organisation on every return, including the memory failures. `usat` is a
    // reference, so it sees whether the organisation was created after this guard.
    struct Allibera {
        DADES_ORGANISME *o;
        bool &usat;
        ~Allibera()
        {
            if (usat) AlliberaOrganisme(o);
        }
    } allibera{&organisme, amb_organisme};

    char text[MIDA_TEXT_DIMAP];
    const struct {
        const char *nom;
        REQUERIMENT_DIMAP requeriment;
    } parts[] = {{"PRODUCT_INFO", DIMAP_REQUERIT}, {"JOB_ID", DIMAP_OPCIONAL}, {"PRODUCT_TYPE", DIMAP_REQUERIT}};
    // Example: the two required parts alone give "Production: PRODUCT_INFO=a. PRODUCT_TYPE=b."
    for (const auto &part : parts)
        if (TextFillDIMAP(seccio, part.nom, (std::string("Production:") + part.nom).c_str(), part.requeriment, &r, text,
                          sizeof text))
            descripcio += std::string(" ") + part.nom + "=" + text + ".";
    if (TextFillDIMAP(seccio, "DATASET_PRODUCER_NAME", "Production:DATASET_PRODUCER_NAME", DIMAP_REQUERIT, &r, text,
                      sizeof text)) {
        DADES_ORGANISME *o = organisme_nou();
        CopiaCampDIMAP(o->OrganisationName, text, sizeof o->OrganisationName);
        // A text as long as the field or longer was cut, since one character goes to the
        // terminator; the note then keeps it in full.
        if (strlen(text) >= sizeof o->OrganisationName)
            AfegeixNotaDIMAP(md, FormataText("DATASET_PRODUCER_NAME=%s", text).c_str());
    }
    if (NODE_XML *url = CercaFillDIMAP(seccio, "DATASET_PRODUCER_URL", "Production:DATASET_PRODUCER_URL", DIMAP_REQUERIT,
                                       &r);
        url && LlegeixAtributXML(url, "href", text, sizeof text) == 0) {
        DADES_ORGANISME *o = organisme_nou();
        // The result goes to a separate pointer, so on failure the organisation still holds its
        // old list and the guard can release it.
        RECURS_EN_LINIA *recursos =
            static_cast<RECURS_EN_LINIA *>(realloc(o->Recursos, (o->nRecursos + 1) * sizeof(RECURS_EN_LINIA)));
        if (!recursos) {
            MostraMissatgeErrorId(kMsgMemoriaDIMAP);
            return 2;
        }
        o->Recursos = recursos;
        RECURS_EN_LINIA &recurs = recursos[o->nRecursos++];
        // realloc leaves the new element undefined, so it is cleared before its fields are filled.
        memset(&recurs, 0, sizeof recurs);
        CopiaCampDIMAP(recurs.linkage, text, sizeof recurs.linkage);
        recurs.function = kFuncioInformacioDIMAP;
        if (strlen(text) >= sizeof recurs.linkage)
            AfegeixNotaDIMAP(md, FormataText("DATASET_PRODUCER_URL=%s", text).c_str());
    }
    // Stays at its initial, unset state unless the text below gives a possible date.
    PERIODE data;
    IniciaPeriode(&data);
    if (TextFillDIMAP(seccio, "DATASET_PRODUCTION_DATE", "Production:DATASET_PRODUCTION_DATE", DIMAP_REQUERIT, &r, text,
                      sizeof text)) {
        std::string a, m, d, h, mi, s, c;
        // Example: "1999-03-05T10:20:30.00" is taken by position and becomes "19990305 10203000Z".
        // A shorter text, for instance one without hundredths, gives no date.
        if (TrosDIMAP(text, 0, 4, &a) && TrosDIMAP(text, 5, 2, &m) && TrosDIMAP(text, 8, 2, &d) &&
            TrosDIMAP(text, 11, 2, &h) && TrosDIMAP(text, 14, 2, &mi) && TrosDIMAP(text, 17, 2, &s) &&
            TrosDIMAP(text, 20, 2, &c)) {
            const std::string compacte = a + m + d + " " + h + mi + s + c + "Z";
            const uint8_t sense_solar = 0;
            DATA_HORA inici;
            // This parser answers 0 on success, unlike the period parser used for the data set
            // name.
            if (Cadena_a_DataHora(compacte.c_str(), &inici, nullptr, nullptr, nullptr, 0, &sense_solar) == 0 &&
                DataHoraPossibleDIMAP(inici))
                data.inici = inici;
        }
    }
    NODE_XML *facilitat =
        CercaFillDIMAP(seccio, "Production_Facility", "Production:Production_Facility", DIMAP_REQUERIT, &r);
    // A missing facility was reported by its own lookup, so these three reads are then silent.
    if (TextFillDIMAP(facilitat, "SOFTWARE_NAME", "Production:Production_Facility:SOFTWARE_NAME", DIMAP_REQUERIT, &r,
                      text, sizeof text))
        historia += std::string(" Name=") + text + ".";
    if (TextFillDIMAP(facilitat, "SOFTWARE_VERSION", "Production:Production_Facility:SOFTWARE_VERSION", DIMAP_REQUERIT,
                      &r, text, sizeof text))
        historia += std::string(" Version=") + text + ".";
    if (TextFillDIMAP(facilitat, "PROCESSING_CENTER", "Production:Production_Facility:PROCESSING_CENTER",
                      DIMAP_REQUERIT, &r, text, sizeof text)) {
        DADES_ORGANISME *o = organisme_nou();
        // The centre goes into the position field with its element name in front, so the prefix
        // counts towards the field's length.
        const std::string posicio = FormataText("PROCESSING_CENTER=%s", text);
        CopiaCampDIMAP(o->PositionName, posicio.c_str(), sizeof o->PositionName);
        if (strlen(text) >= sizeof o->PositionName) AfegeixNotaDIMAP(md, posicio.c_str());
    }

    const bool amb_descripcio = descripcio != "Production:", amb_historia = historia != "Software:";
    // Years 0 and 9999 both stand for a date that is not known.
    const bool amb_data = data.inici.any != 0 && data.inici.any != 9999;
    // With nothing to record no process is added, and the shared index stays at -1, which the
    // processing step recognises.
    if (!amb_organisme && !amb_historia && !amb_descripcio && !amb_data) return r;
    if (AfegeixProcesLlinatge(&md->llinatge, amb_organisme ? &organisme : nullptr,
                              amb_historia ? historia.c_str() : nullptr, amb_descripcio ? descripcio.c_str() : nullptr,
                              &data, nullptr)) {
        MostraMissatgeErrorId(kMsgMemoriaDIMAP);
        return 2;
    }
    // The process just added is the last one. An index is kept instead of a pointer because adding
    // processes later may move the array.
    EstatLecturaDIMAP.ProcesProduccio = int32_t(md->llinatge.nProcessos) - 1;
    return r;
}

int LlegeixDataProcessingDIMAP(DOM_XML *document, METADADES_CAPA *md)
{
    int r = 0;
    NODE_XML *seccio = CercaSeccioDIMAP(document, "Data_Processing", DIMAP_REQUERIT, &r);
    // The index is checked against the current count; null means that the production step added no
    // process.
    PROCES_LLINATGE *proces = EstatLecturaDIMAP.ProcesProduccio >= 0 &&
                                      uint32_t(EstatLecturaDIMAP.ProcesProduccio) < md->llinatge.nProcessos
                                  ? &md->llinatge.Processos[EstatLecturaDIMAP.ProcesProduccio]
                                  : nullptr;
    bool existeix = proces && proces->history;
    // Starts from the history that the production step wrote, so the processing levels are
    // appended to the software text. If the section is missing, the lookups below find nothing and
    // the text stays the same.
    std::string historia = existeix ? proces->history : "";
    const struct {
        const char *nom;
        REQUERIMENT_DIMAP requeriment;
    } parts[] = {{"PROCESSING_LEVEL", DIMAP_REQUERIT},
                 {"GEOMETRIC_PROCESSING", DIMAP_REQUERIT},
                 {"RADIOMETRIC_PROCESSING", DIMAP_OPCIONAL},
                 {"SPECTRAL_PROCESSING", DIMAP_OPCIONAL}};
    char text[MIDA_TEXT_DIMAP];
    for (const auto &part : parts) {
        if (!TextFillDIMAP(seccio, part.nom, (std::string("Data_Processing:") + part.nom).c_str(), part.requeriment,
                           &r, text, sizeof text))
            continue;
        // The separating space is used only when something comes before. Example: "Software:
        // Name=X." continues as " PROCESSING_LEVEL= 1A.".
        historia += FormataText(existeix ? " %s= %s." : "%s= %s.", part.nom, text);
        existeix = true;
    }
    if (proces) {
        if (!existeix) return r;
        // Copied before the old history is released, so a memory failure leaves the process
        // intact.
        char *nova = strdup(historia.c_str());
        if (!nova) {
            MostraMissatgeErrorId(kMsgMemoriaDIMAP);
            return 2;
        }
        free(proces->history);
        proces->history = nova;
        return r;
    }
    // Without a production process to extend, the processing text goes into a process of its own
    // with an unset date.
    PERIODE buida;
    IniciaPeriode(&buida);
    if (AfegeixProcesLlinatge(&md->llinatge, nullptr, existeix ? historia.c_str() : nullptr, nullptr, &buida, nullptr)) {
        MostraMissatgeErrorId(kMsgMemoriaDIMAP);
        return 2;
    }
    return r;
}

// ---- Driver ----

namespace {

// The places of the DIMAP sections that are not read.
int SeccioNoLlegidaDIMAP(DOM_XML *, METADADES_CAPA *)
{
    // Returns 0 so that the driver moves on; these entries only hold the section's position in the
    // table of steps.
    return 0;
}

} // namespace

// The record is changed in place and is not restored when the reading ends early: what the
// completed steps wrote stays, and the return is 1.
int OmpleMDDesDeXMLSpot(const char *fitxer, METADADES_CAPA *md)
{
    if (!md || !fitxer) return 1;
    DOCUMENT_XML document;
    char error[1024] = "";
    if (ObreDocumentXML(&document, fitxer, nullptr, error, XML_MOSTRA_ERROR_PARSER)) {
        // A truncated or damaged document enriches nothing: one box names it, with the parser's words.
        AlliberaDocumentXML(&document);
        std::string text = FormataMissatge(kMsgDocumentIllegibleDIMAP, fitxer);
        if (error[0]) text += std::string("\n") + error;
        MostraErrorDIMAP(text);
        return 1;
    }
    // Closes the document and resets the shared state on every return, so neither the file name
    // nor the process index outlives this reading.
    struct Tanca {
        DOCUMENT_XML *d;
        ~Tanca()
        {
            AlliberaDocumentXML(d);
            EstatLecturaDIMAP = {nullptr, -1, nullptr};
        }
    } tanca{&document};
    // The name is the caller's pointer, not a copy, and -1 says that there is no production
    // process yet.
    EstatLecturaDIMAP = {fitxer, -1, nullptr};
    DOM_XML *dom = document.DocumentDOM;

    // Both checks come before the descriptive steps, so a document of another kind or image adds
    // at most notes to the record. A result of 1 does not stop the reading.
    if (ComprovaMetadataIdDIMAP(dom) == 2 || ComprovaRasterDimensionsDIMAP(dom, md) == 2) return 1;

    AfegeixTopicCategory(&md->identificacio.topicCategory, kTemaImatgesDIMAP, 0);
    for (uint32_t i = 0;; i++) {
        DESCRIPCIO_BANDA *b = DonaBandaMD(md, i);
        if (!b) break;
        // Every band is set to digital numbers, replacing whatever unit it had.
        CopiaCadenaAcotada(b->unitats, "DN", sizeof b->unitats);
        b->MostrarUnitats = 1;
    }
    ActualitzaMetadadesGlobalsDeBandes(md);

    typedef int (*PAS_DIMAP)(DOM_XML *, METADADES_CAPA *);
    // The order matters: the data set step creates the platform information that the frame step
    // writes to, the reference system step appends to the centre text left by the frame step, and
    // the processing step extends the process added by the production step.
    const PAS_DIMAP passos[] = {LlegeixDatasetIdDIMAP,       LlegeixDatasetFrameDIMAP,   LlegeixSistemaReferenciaDIMAP,
                                SeccioNoLlegidaDIMAP,        SeccioNoLlegidaDIMAP,       LlegeixProductionDIMAP,
                                SeccioNoLlegidaDIMAP,        SeccioNoLlegidaDIMAP,       LlegeixDataProcessingDIMAP,
                                SeccioNoLlegidaDIMAP,        LlegeixImageDisplayDIMAP,   LlegeixDatasetSourcesDIMAP,
                                LlegeixImageInterpretationDIMAP, LlegeixDataStripDIMAP};
    // Only a 2 ends the reading; steps that return 1 have already shown their messages.
    for (PAS_DIMAP pas : passos)
        if (pas(dom, md) == 2) return 1;

    // Runs after all the steps because it gathers platform, instrument, orbit and date from what
    // they stored. It replaces the title that the data set step extended.
    ComposaTitolDIMAP(md);
    // The call is recorded in the lineage with the document's name, so the record shows where this
    // information came from. A reading that ended early leaves no such entry.
    const std::string ordre = FormataText("OmpleMDDesDeXMLSpot(%s)", fitxer);
    const std::string descripcio = FormataMissatge(kMsgDescripcioProcesDIMAP);
    AfegeixProcesActualLlinatge(&md->llinatge, nullptr, ordre.c_str(), descripcio.c_str(), nullptr, nullptr);
    return 0;
}
