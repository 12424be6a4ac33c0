// The band and acquisition sections of a SPOT DIMAP document: display order and NODATA, source scenes
// (grid reference, date, mission, instrument, angles), the spectral kind and calibration of each band, and
// the satellite's position.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "general/cadenes.h"
#include "general/codipag.h"
#include "general/datahora.h"
#include "general/missatge.h"
#include "general/nombtext.h"
#include "general/numeric.h"
#include "metadata/bandesmd.h"
#include "metadata/md_niv2_plataforma.h"
#include "metadata/metadades.h"
#include "rel/BDGneric.h"
#include "tiff/dimap.h"
#include "tiff/dimap_intern.h"

namespace {

// Copies four sections of a SPOT DIMAP document into the layer's metadata record, sending values
// without a matching field to notes. The functions share the record and the instrument table kept
// in EstatLecturaDIMAP: the sources step chooses that table from the first source's instrument,
// and the band step takes wavelengths and resolution from it, so sources must be read before
// bands. NODATA from the display step must also come first, because tone counts and radiance
// limits depend on it. After band values change, the layer's global metadata is refreshed from the
// bands.
const unsigned kMsgMemoriaBandesDIMAP = 264, kMsgHaDApareixerDIMAP = 466, kMsgNomesNCopsDIMAP = 467,
               kMsgPrimeresNDIMAP = 468, kMsgBandaDIMAP = 9222;

// Rows by band kind: PAN, XS1, XS2, XS3, SWIR (minimum and maximum wavelength in micrometres, resolution).
const TAULA_INSTRUMENT_DIMAP kTaulaHRV = {
    4, {{0.50, 0.73, 10}, {0.50, 0.59, 20}, {0.61, 0.68, 20}, {0.78, 0.89, 20}, {0, 0, 0}}};
const TAULA_INSTRUMENT_DIMAP kTaulaHRVIR = {
    5, {{0.61, 0.68, 10}, {0.50, 0.59, 20}, {0.61, 0.68, 20}, {0.78, 0.89, 20}, {1.58, 1.75, 20}}};
const TAULA_INSTRUMENT_DIMAP kTaulaHRG = {
    5, {{0.49, 0.71, 5}, {0.50, 0.59, 10}, {0.61, 0.68, 10}, {0.78, 0.89, 10}, {1.58, 1.75, 20}}};

// The format receives, in this order, the word for band, numero, the text of the message whose
// identifier is color, the two wavelengths and their unit. A changed format string must keep those
// argument types and that order.
struct TIPUS_BANDA_DIMAP {
    const char *text, *nom, *format;
    unsigned numero, color;
};
// The position in this array is also the row number used in the instrument tables, so both must
// keep the same order: XS2 is entry 2 here and reads row 2 of the table, 0.61 to 0.68.
const TIPUS_BANDA_DIMAP kTipusBandaDIMAP[] = {
    {"PAN", "PAN", "%s %u [% s % .3f - % .3f % s]", 1, 6802},
    {"XS1", "1-G", "%s %u [%s %.3f-%.3f %s]", 1, 1245},
    {"XS2", "2-R", "%s %u [%s %.3f-%.3f %s]", 2, 1246},
    {"XS3", "3-IRp", "%s %u [%s %.3f-%.3f %s]", 3, 1247},
    {"SWIR", "4-IRm", "%s %u [%s %.3f-%.3f %s]", 4, 1248},
};

void ErrorDIMAP(const std::string &text)
{
    MostraMissatgeError(text.c_str());
}

// The count of an element that must appear exactly n times; reports fewer (466) and more (467, 468).
void ComprovaRepeticionsDIMAP(uint32_t trobats, uint32_t n, const char *cami, int *resultat, bool exacte)
{
    // With exacte false, a shortage goes unreported and only a surplus is. The result is raised to
    // 1 and never lowered here, so a problem noted earlier in the section survives later checks
    // that succeed.
    if (exacte && trobats < n) {
        MostraErrorContingutDIMAP(FormataMissatge(kMsgHaDApareixerDIMAP, cami, int(n)).c_str());
        *resultat = 1;
    } else if (trobats > n) {
        // Two messages are joined: how many times the element may appear, and that only the first
        // n are read. The callers must therefore limit their own loops to n, since nothing is
        // removed from the list here.
        MostraErrorContingutDIMAP(
            (FormataMissatge(kMsgNomesNCopsDIMAP, cami, int(n)) + " " + FormataMissatge(kMsgPrimeresNDIMAP, int(n)))
                .c_str());
        *resultat = 1;
    }
}

// The nodes of a list, the list released.
std::vector<NODE_XML *> NodesDIMAP(LLISTA_NODES_XML *llista)
{
    // Takes ownership of the list and releases it before returning. The node pointers stay in use
    // by the callers afterwards, so they must not depend on the list's lifetime. A null list gives
    // an empty vector, which lets a search result be passed in directly.
    std::vector<NODE_XML *> nodes;
    const uint32_t n = llista ? DonaNombreNodesXML(llista) : 0;
    for (uint32_t i = 0; i < n; i++) nodes.push_back(DonaNodeLlistaXML(llista, i));
    AlliberaLlistaNodesXML(&llista);
    return nodes;
}

// The element's text, then " " and its unit attribute when it has one.
std::string TextAmbUnitatDIMAP(NODE_XML *node, const char *text)
{
    char unitat[MIDA_TEXT_DIMAP];
    std::string t = text;
    // A missing attribute leaves the text as it was. With text 45.2 and a unit attribute of DEG
    // the result is "45.2 DEG".
    if (LlegeixAtributXML(node, "unit", unitat, sizeof unitat) == 0) t += std::string(" ") + unitat;
    return t;
}

} // namespace

int LlegeixImageDisplayDIMAP(DOM_XML *document, METADADES_CAPA *md)
{
    int r = 0;
    NODE_XML *seccio = CercaSeccioDIMAP(document, "Image_Display", DIMAP_REQUERIT, &r);
    if (!seccio) return r;
    NODE_XML *ordre = CercaFillDIMAP(seccio, "Band_Display_Order", "Image_Display:Band_Display_Order", DIMAP_REQUERIT, &r);
    const char *capcalera = "Band Display Order: ";
    std::string nota = capcalera;
    // The channels are listed in the order they appear in the note, and the separators belong to
    // the formats. With red 3, green 2 and blue 1 the note reads "Band Display Order: R: 3, G: 2,
    // B: 1".
    const struct {
        const char *nom, *format;
    } canals[] = {{"RED_CHANNEL", "R: %s, "}, {"GREEN_CHANNEL", "G: %s, "}, {"BLUE_CHANNEL", "B: %s"}};
    char text[MIDA_TEXT_DIMAP];
    for (const auto &c : canals)
        if (TextFillDIMAP(ordre, c.nom, (std::string("Image_Display:Band_Display_Order:") + c.nom).c_str(),
                          DIMAP_REQUERIT, &r, text, sizeof text))
            nota += FormataText(c.format, text);
    // The note is cut to fit a buffer of MIDA_TEXT_DIMAP characters with its terminator. The next
    // test then compares it with the bare heading, so no note is added when none of the channels
    // had text.
    if (nota.size() >= MIDA_TEXT_DIMAP) nota.resize(MIDA_TEXT_DIMAP - 1);
    if (nota.size() > strlen(capcalera)) AfegeixNotaDIMAP(md, nota.c_str());

    const std::vector<NODE_XML *> especials = NodesDIMAP(CercaFillsDIMAP(seccio, "Special_Value"));
    ComprovaRepeticionsDIMAP(uint32_t(especials.size()), 2, "Image_Display:Special_Value", &r, true);
    // Only the first two special values are used, matching the surplus message just given. Each is
    // handled alone, with its own note and NODATA flag.
    for (size_t k = 0; k < especials.size() && k < 2; k++) {
        const char *inici = "Special_Value: ";
        std::string nota_especial = inici;
        bool nodata = false;
        if (TextFillDIMAP(especials[k], "SPECIAL_VALUE_TEXT", "Image_Display:Special_Value:SPECIAL_VALUE_TEXT",
                          DIMAP_REQUERIT, &r, text, sizeof text)) {
            // The name decides where the index goes: NODATA turns it into a band property, while
            // another name makes it part of a note. This has to be read before SPECIAL_VALUE_INDEX
            // for that reason.
            if (strcmp(text, "NODATA") == 0)
                nodata = true;
            else
                nota_especial += text;
        }
        if (TextFillDIMAP(especials[k], "SPECIAL_VALUE_INDEX", "Image_Display:Special_Value:SPECIAL_VALUE_INDEX",
                          DIMAP_REQUERIT, &r, text, sizeof text)) {
            if (nodata) {
                double v;
                // A NODATA index that is not a number is reported and the element is dropped, so
                // the bands keep whatever NODATA setting they had.
                if (!LlegeixRealDIMAP(text, &v)) {
                    ErrorDIMAP("SPECIAL_VALUE_INDEX format incorrecte");
                    continue;
                }
                // The document gives one NODATA value for the whole image, so it is applied to
                // each band in turn until DonaBandaMD returns null.
                for (uint32_t i = 0;; i++) {
                    DESCRIPCIO_BANDA *b = DonaBandaMD(md, i);
                    if (!b) break;
                    EstableixNoDataBandaDeValor(md, i, 1, v, "NODATA");
                    // The NODATA value must not count as a real extreme. If NODATA is 0 and the
                    // recorded minimum is 0, the minimum becomes 1; if NODATA is 255 and the
                    // maximum is 255, the maximum becomes 254. Other extremes are left alone.
                    if (v == 0 && b->estadistics.Minim == 0) b->estadistics.Minim = 1;
                    if (v == 255 && b->estadistics.Maxim == 255) b->estadistics.Maxim = 254;
                }
                ActualitzaMetadadesGlobalsDeBandes(md);
            } else {
                // The equals sign is added only when a name came first: SATURATED with index 255
                // gives "Special_Value: SATURATED=255", while an index alone gives "Special_Value:
                // 255".
                if (nota_especial.size() > strlen(inici)) nota_especial += "=";
                nota_especial += text;
            }
        }
        if (!nodata && nota_especial.size() > strlen(inici)) AfegeixNotaDIMAP(md, nota_especial.c_str());
    }
    return r;
}

namespace {

// The note of a source other than the only one: "<prefix>  (n): <rest>" forms.
std::string PrefixFontDIMAP(const char *format, unsigned n)
{
    return FormataText(format, n);
}

} // namespace

int LlegeixDatasetSourcesDIMAP(DOM_XML *document, METADADES_CAPA *md)
{
    int r = 0;
    NODE_XML *seccio = CercaSeccioDIMAP(document, "Dataset_Sources", DIMAP_REQUERIT, &r);
    if (!seccio) return r;
    const std::vector<NODE_XML *> fonts = NodesDIMAP(CercaFillsDIMAP(seccio, "Source_Information"));
    if (fonts.empty()) {
        // Called with a null node to report the absent element through the same path as other
        // required elements.
        PrimeraOcurrenciaDIMAP(nullptr, "Dataset_Sources:Source_Information", DIMAP_REQUERIT, &r);
        return r;
    }
    ComprovaRepeticionsDIMAP(uint32_t(fonts.size()), 3, "Dataset_Sources:Source_Information", &r, false);
    // S is the full count even when it exceeds three. It decides below whether a differing value
    // may replace the one from the dataset name (a single source) or is only recorded as a
    // numbered note (several sources).
    const uint32_t S = uint32_t(fonts.size());
    const DESCRIPCIO_BANDA *b0 = DonaBandaMD(md, 0);
    // Taken before the loop because the loop itself adds dates to the bands. It records whether
    // the bands already had a date of their own, which is the only case in which the two dates are
    // written as notes.
    const bool tenia_data = b0 && b0->DescEspacial.nContentDate > 0;
    const std::string base = "Dataset_Sources:Source_Information:Scene_Source:";
    char text[MIDA_TEXT_DIMAP];
    double incidencia = 0;
    for (uint32_t n = 1; n <= S && n <= 3; n++) {
        // Every Scene_Source of the source is read in turn; each overwrites what the previous one set.
        for (NODE_XML *escena : NodesDIMAP(CercaFillsDIMAP(fonts[n - 1], "Scene_Source"))) {
            INFO_PLATAFORMA_INSTRUMENT *p = md->VisioGeneral.AspectesTecnics.PlataformaInstrument;
            auto cami = [&](const char *nom) { return base + nom; };
            // 1. Grid reference against the path and row of the dataset name.
            if (p && TextFillDIMAP(escena, "GRID_REFERENCE", cami("GRID_REFERENCE").c_str(), DIMAP_OPCIONAL, &r, text,
                                   sizeof text)) {
                // The first three characters are compared with the path and the next three with
                // the row: "040265" gives 040 and 265. The length test keeps substr from being
                // called beyond the end of a short reference, which would throw; such a reference
                // has an empty row.
                const std::string g = text, k = g.substr(0, 3), j = g.size() > 3 ? g.substr(3, 3) : "";
                // A part counts as different only where the record already has a value for it, so
                // an empty path or row alone does not trigger the replacement or the note.
                const bool difereix = (!EsCadenaBuida(p->PathNumber) && k != p->PathNumber) ||
                                      (!EsCadenaBuida(p->RowNumber) && j != p->RowNumber);
                if (difereix) {
                    if (S == 1) {
                        CopiaCadenaAcotada(p->PathNumber, k.c_str(), sizeof p->PathNumber);
                        CopiaCadenaAcotada(p->RowNumber, j.c_str(), sizeof p->RowNumber);
                        AfegeixNotaDIMAP(md, ("DATASET_NAME: GRID_REFERENCE" + g).c_str());
                    } else
                        AfegeixNotaDIMAP(
                            md, (PrefixFontDIMAP("Dataset_Sources:Source_Information  (%u): Scene_Source:GRID_REFERENCE: ", n) + g)
                                    .c_str());
                }
            }
            // 2. Imaging date and time.
            char hora[MIDA_TEXT_DIMAP];
            // Both texts are needed to build a moment. The minimum lengths, ten for the date and
            // eight for the time, guarantee that each fixed-position substr below lies inside its
            // string.
            if (TextFillDIMAP(escena, "IMAGING_DATE", cami("IMAGING_DATE").c_str(), DIMAP_REQUERIT, &r, text,
                              sizeof text) &&
                TextFillDIMAP(escena, "IMAGING_TIME", cami("IMAGING_TIME").c_str(), DIMAP_REQUERIT, &r, hora,
                              sizeof hora) &&
                strlen(text) >= 10 && strlen(hora) >= 8) {
                const std::string d = text, h = hora;
                // Separators are skipped by position, whatever they are: 2005-07-14 and 10:25:31
                // become "20050714 10253100Z". Anything after the seconds is ignored.
                const std::string compacte =
                    d.substr(0, 4) + d.substr(5, 2) + d.substr(8, 2) + " " + h.substr(0, 2) + h.substr(3, 2) + h.substr(6, 2) + "00Z";
                const uint8_t sense_solar = 0;
                PERIODE periode;
                IniciaPeriode(&periode);
                // The date is used only if it both parses and passes the plausibility check;
                // otherwise the bands and notes are left without it.
                if (Cadena_a_DataHora(compacte.c_str(), &periode.inici, nullptr, nullptr, nullptr, 0, &sense_solar) == 0 &&
                    DataHoraPossibleDIMAP(periode.inici)) {
                    for (uint32_t i = 0;; i++) {
                        DESCRIPCIO_BANDA *b = DonaBandaMD(md, i);
                        if (!b) break;
                        bool hi_es = false;
                        // The band's list is searched first so that sources taken at the same
                        // moment, or a date already known from the dataset name, do not add a
                        // duplicate period.
                        for (int32_t q = 0; q < b->DescEspacial.nContentDate && !hi_es; q++)
                            hi_es = ComparaPeriodes(&b->DescEspacial.ContentDate[q], &periode) == 0;
                        // A nonzero result from the addition means it failed. Returning 2 ends the
                        // whole reading, and bands already visited keep the period they received.
                        if (!hi_es &&
                            AfegeixPeriodeALlista(&b->DescEspacial.ContentDate, &b->DescEspacial.nContentDate, &periode)) {
                            MostraMissatgeErrorId(kMsgMemoriaBandesDIMAP);
                            return 2;
                        }
                    }
                    ActualitzaMetadadesGlobalsDeBandes(md);
                    // When the bands had a date beforehand, the new one sits beside it in the
                    // list, so two notes tell the reader which date came from the dataset name and
                    // which from the source.
                    if (md->DescEspacial.nContentDate > 0 && tenia_data) {
                        char llegible[MIDA_TEXT_DIMAP];
                        Periode_a_CadenaLlegible(&md->DescEspacial.ContentDate[0], 1, llegible, sizeof llegible, -1, 0);
                        AfegeixNotaDIMAP(md, (std::string("DATASET_NAME: DATE= ") + llegible).c_str());
                        DataHora_a_CadenaLlegible(&periode.inici, 1, llegible, sizeof llegible);
                        AfegeixNotaDIMAP(md, (PrefixFontDIMAP("Source_Information (%u): Scene_Source:IMAGING_DATE: ", n) +
                                              llegible)
                                                 .c_str());
                    }
                }
            }
            // 3. Mission.
            if (TextFillDIMAP(escena, "MISSION", cami("MISSION").c_str(), DIMAP_REQUERIT, &r, text, sizeof text) &&
                strcmp(text, "SPOT") != 0) {
                // With one source the document prevails: the assumed mission is kept as a note and
                // the full platform name is replaced. The short name is emptied because it would
                // still describe the former platform.
                if (S == 1) {
                    AfegeixNotaDIMAP(md, "DATASET_NAME: MISSION= SPOT");
                    if (p) {
                        CopiaCadenaAcotada(p->PlatformFullName, text, sizeof p->PlatformFullName);
                        p->PlatformShortName[0] = 0;
                    }
                } else
                    AfegeixNotaDIMAP(
                        md, (PrefixFontDIMAP("Dataset_Sources:Source_Information  (%u): Scene_Source:MISSION: ", n) + text)
                                .c_str());
            }
            // 4. Mission index.
            if (TextFillDIMAP(escena, "MISSION_INDEX", cami("MISSION_INDEX").c_str(), DIMAP_REQUERIT, &r, text,
                              sizeof text) &&
                p && strcmp(text, p->PlatformSerialIdentifier) != 0) {
                if (S == 1) {
                    // The note must be written before the copy, since it preserves the old
                    // identifier that the next line overwrites.
                    AfegeixNotaDIMAP(md, (std::string("DATASET_NAME: MISSION_INDEX= ") + p->PlatformSerialIdentifier).c_str());
                    CopiaCadenaAcotada(p->PlatformSerialIdentifier, text, sizeof p->PlatformSerialIdentifier);
                } else
                    AfegeixNotaDIMAP(
                        md, (PrefixFontDIMAP("Dataset_Sources:Source_Information  (%u): MISSION_INDEX: ", n) + text).c_str());
            }
            // 5. Instrument.
            if (TextFillDIMAP(escena, "INSTRUMENT", cami("INSTRUMENT").c_str(), DIMAP_REQUERIT, &r, text, sizeof text)) {
                // The names are written in ANSI bytes and converted to the internal character set
                // before being stored. A null table, as for HRS, means the instrument is
                // recognised but gives the bands no wavelengths or resolution.
                static const struct {
                    const char *codi, *nom;
                    const TAULA_INSTRUMENT_DIMAP *taula;
                } instruments[] = {{"HRV", "Haute R\xE9solution Visible", &kTaulaHRV},
                                   {"HRS", "Haute R\xE9solution St\xE9r\xE9oscopique", nullptr},
                                   {"HRVIR", "Haute R\xE9solution Visible et Infrarouge", &kTaulaHRVIR},
                                   {"HRG", "Haute R\xE9solution G\xE9om\xE9trique", &kTaulaHRG}};
                int trobat = -1;
                for (int i = 0; i < 4; i++)
                    if (strcmp(text, instruments[i].codi) == 0) trobat = i;
                // The first source alone sets the instrument, even when there are several, unlike
                // the mission fields, which are replaced only when there is a single source.
                if (n == 1) {
                    if (p) {
                        if (trobat >= 0) {
                            char complet[MIDA_INSTRUMENT_FULL_NAME];
                            CopiaCadenaAcotada(complet, instruments[trobat].nom, sizeof complet);
                            CopiaCadenaAcotada(p->InstrumentFullName, GanxoANSIAIntern(complet), sizeof p->InstrumentFullName);
                            CopiaCadenaAcotada(p->InstrumentShortName, instruments[trobat].codi, sizeof p->InstrumentShortName);
                        } else {
                            // An unknown code is stored as the full name, and the short name is
                            // cleared so that it does not keep an instrument from an earlier
                            // value.
                            CopiaCadenaAcotada(p->InstrumentFullName, text, sizeof p->InstrumentFullName);
                            p->InstrumentShortName[0] = 0;
                        }
                    }
                    // Assigned even when the code is unknown, so that a table chosen earlier is
                    // not applied to this image's bands. LlegeixImageInterpretationDIMAP reads it
                    // later.
                    EstatLecturaDIMAP.TaulaInstrument = trobat >= 0 ? instruments[trobat].taula : nullptr;
                } else if (trobat < 0 || !p || strcmp(p->InstrumentShortName, text) != 0)
                    AfegeixNotaDIMAP(md, (PrefixFontDIMAP("Source_Information (%u): Scene_Source:INSTRUMENT: ", n) + text).c_str());
            }
            // 6. Incidence angle.
            if (TextFillDIMAP(escena, "INCIDENCE_ANGLE", cami("INCIDENCE_ANGLE").c_str(), DIMAP_REQUERIT, &r, text,
                              sizeof text)) {
                double v;
                // SPOT writes the side of the track before the angle ("L12.345", "R3.1"): left is taken as
                // negative, right as positive, and the text is kept as a note.
                const char costat = (char)toupper((unsigned char)text[0]);
                // The number after the letter must parse and be non-negative, because the letter
                // already carries the sign: "L12.345" gives -12.345 and "R3.1" gives 3.1.
                // Lower-case letters are accepted through toupper. Text without a side falls
                // through to the plain number, which keeps its own sign.
                const bool amb_costat = (costat == 'L' || costat == 'R') && LlegeixRealDIMAP(text + 1, &v) && v >= 0;
                if (amb_costat) {
                    incidencia = costat == 'L' ? -v : v;
                    AfegeixNotaDIMAP(md, (std::string("Source_Information:Scene_Source:INCIDENCE_ANGLE: ") + text).c_str());
                } else if (LlegeixRealDIMAP(text, &v))
                    incidencia = v;
                else
                    ErrorDIMAP("Source_Information:Scene_Source:INCIDENCE_ANGLE: format incorrecte");
                if (p) p->InstrumentAttitude_deg[2] = incidencia;
            }
            // 7. Angles as notes.
            const struct {
                const char *nom;
                REQUERIMENT_DIMAP requeriment;
            } angles[] = {{"VIEWING_ANGLE", DIMAP_OPCIONAL}, {"SUN_AZIMUTH", DIMAP_REQUERIT}, {"SUN_ELEVATION", DIMAP_REQUERIT}};
            // These angles are kept only as notes, with their unit. The source number appears in
            // the prefix when there is more than one source, so that notes from different scenes
            // can be told apart.
            for (const auto &a : angles) {
                NODE_XML *node = CercaFillDIMAP(escena, a.nom, cami(a.nom).c_str(), a.requeriment, &r);
                if (!TextNodeDIMAP(node, text, sizeof text)) continue;
                const std::string prefix = S == 1 ? FormataText("Source_Information:Scene_Source:%s: ", a.nom)
                                                  : FormataText("Source_Information (%u): Scene_Source:%s: ", n, a.nom);
                AfegeixNotaDIMAP(md, (prefix + TextAmbUnitatDIMAP(node, text)).c_str());
            }
        }
    }
    return r;
}

int LlegeixImageInterpretationDIMAP(DOM_XML *document, METADADES_CAPA *md)
{
    int r = 0;
    NODE_XML *seccio = CercaSeccioDIMAP(document, "Image_Interpretation", DIMAP_REQUERIT, &r);
    if (!seccio) return r;
    // One Spectral_Band_Info is expected for each band. The count is used both for the check and
    // as the loop's limit, so surplus elements are reported and then ignored.
    const uint32_t B = NombreBandesDIMAP(md);
    const std::vector<NODE_XML *> infos = NodesDIMAP(CercaFillsDIMAP(seccio, "Spectral_Band_Info"));
    ComprovaRepeticionsDIMAP(uint32_t(infos.size()), B, "Image_Interpretation:Spectral_Band_Info", &r, true);
    const std::string base = "Image_Interpretation:Spectral_Band_Info:";
    char text[MIDA_TEXT_DIMAP];
    for (size_t k = 0; k < infos.size() && k < B; k++) {
        NODE_XML *info = infos[k];
        // 1. The band whose name is the index.
        DESCRIPCIO_BANDA *b = nullptr;
        // BAND_INDEX is matched as text against the band's current name, not used as a position.
        // The name may be replaced further down, for example by "2-R", after which a second
        // element with the same index no longer finds that band.
        if (TextFillDIMAP(info, "BAND_INDEX", (base + "BAND_INDEX").c_str(), DIMAP_REQUERIT, &r, text, sizeof text))
            for (uint32_t i = 0; !b; i++) {
                DESCRIPCIO_BANDA *c = DonaBandaMD(md, i);
                if (!c) break;
                if (c->nom && strcmp(c->nom, text) == 0) b = c;
            }
        if (!b) {
            ErrorDIMAP("Estructura del document XML de metadades incorrecta.\nL'element "
                       "\"Image_Interpretation:Spectral_Band_Info:BAND_INDEX\" no es correspon a cap de les bandes "
                       "existents.");
            // Without a band there is nowhere to store the calibration, so the element is skipped
            // and the remaining ones are still read.
            continue;
        }
        // 2. Its kind, and the description.
        const TIPUS_BANDA_DIMAP *tipus = nullptr;
        unsigned index_tipus = 0;
        char *descripcio = b->descripcio[0];
        if (TextFillDIMAP(info, "BAND_DESCRIPTION", (base + "BAND_DESCRIPTION").c_str(), DIMAP_REQUERIT, &r, text,
                          sizeof text)) {
            if (EsCadenaBuida(descripcio))
                CopiaCadenaAcotada(descripcio, text, MIDA_DESCRIPCIO_BANDA);
            else {
                // This combined text, such as "Band 1 (XS1)", is what remains if no kind or table
                // row is found. Otherwise the fuller description below replaces it.
                const std::string d = std::string(descripcio) + " (" + text + ")";
                CopiaCadenaAcotada(descripcio, d.c_str(), MIDA_DESCRIPCIO_BANDA);
                for (unsigned t = 0; t < sizeof kTipusBandaDIMAP / sizeof kTipusBandaDIMAP[0]; t++)
                    if (strcmp(text, kTipusBandaDIMAP[t].text) == 0) tipus = &kTipusBandaDIMAP[t], index_tipus = t;
            }
        }
        // 3. A new radiometric description.
        RADIOMETRIA_BANDA *radio = CreaRadiometriaBanda();
        if (!radio) return 2;
        free(b->radiometria);
        b->radiometria = radio;
        // 4. Wavelengths, resolution, name and descriptor of the kind.
        const TAULA_INSTRUMENT_DIMAP *taula = EstatLecturaDIMAP.TaulaInstrument;
        // The row count guards instruments that lack a band: HRV has 4 rows, so SWIR, at index 4,
        // is refused and the row of zeros is not copied into the band.
        if (tipus && taula && index_tipus < taula->nFiles) {
            const FILA_INSTRUMENT_DIMAP &fila = taula->fila[index_tipus];
            radio->MinimumWavelength = fila.MinimumWavelength;
            radio->MaximumWavelength = fila.MaximumWavelength;
            CopiaCadenaAcotada(radio->unitatsWavelength, "\xB5m", sizeof radio->unitatsWavelength);
            b->resolucio = b->resolucioY = fila.resolucio;
            // The copy is made before the old name is released, so the band still has a valid name
            // if memory runs out. The name must be heap memory because it is released with free.
            char *nom = strdup(tipus->nom);
            if (!nom) {
                MostraMissatgeErrorId(kMsgMemoriaBandesDIMAP);
                return 2;
            }
            free(b->nom);
            b->nom = nom;
            const std::string paraula = FormataMissatge(kMsgBandaDIMAP), color = FormataMissatge(tipus->color);
            // For XS2 on an HRG image this gives the word for band, then 2, then the colour name
            // with "0.610-0.680" and the unit inside brackets.
            const std::string d = FormataText(tipus->format, paraula.c_str(), tipus->numero, color.c_str(),
                                              fila.MinimumWavelength, fila.MaximumWavelength, "\xB5m");
            CopiaCadenaAcotada(descripcio, d.c_str(), MIDA_DESCRIPCIO_BANDA);
        }
        // 5. Tones.
        radio->ToneGradation = b->HiHaNoData ? 255 : 256;
        radio->BitsPerValue = 8;
        // 6 and 7. Gain and bias.
        bool amb_escala = false, amb_desplacament = false;
        // Taken after the renaming, so the notes about unusable gain or bias carry the band's
        // final name.
        const std::string nom_banda = b->nom ? b->nom : "";
        if (TextFillDIMAP(info, "PHYSICAL_GAIN", (base + "PHYSICAL_GAIN").c_str(), DIMAP_REQUERIT, &r, text, sizeof text)) {
            double guany;
            // Zero is refused along with unreadable text because the gain is used as a divisor. In
            // both cases the coefficient is marked undefined and the original text is kept in a
            // note.
            if (sscanf(DonaNumeroCompletatPrecisioDouble(text), "%lf", &guany) != 1 || DoublesIguals(guany, 0)) {
                radio->DN2L_ScaleFactorCoefficient = NO_DEFINIT_MD;
                const std::string paraula = FormataMissatge(kMsgBandaDIMAP);
                AfegeixNotaDIMAP(md, (FormataText("%s %s: DN2L_ScaleFactorCoefficient=", paraula.c_str(), nom_banda.c_str()) +
                                      text)
                                         .c_str());
            } else {
                // The document's gain divides the digital number, while the record stores a factor
                // that multiplies it, so it is inverted: a gain of 2 becomes a scale of 0.5.
                radio->DN2L_ScaleFactorCoefficient = 1 / guany;
                amb_escala = true;
                ActualitzaMetadadesGlobalsDeBandes(md);
            }
        }
        if (TextFillDIMAP(info, "PHYSICAL_BIAS", (base + "PHYSICAL_BIAS").c_str(), DIMAP_REQUERIT, &r, text, sizeof text)) {
            double biaix;
            // Zero is a valid bias, unlike a zero gain, so only unreadable text makes the offset
            // undefined.
            if (sscanf(DonaNumeroCompletatPrecisioDouble(text), "%lf", &biaix) != 1) {
                radio->DN2L_OffsetCoefficient = NO_DEFINIT_MD;
                const std::string paraula = FormataMissatge(kMsgBandaDIMAP);
                AfegeixNotaDIMAP(
                    md, FormataText("%s %s: DN2L_OffsetCoefficient=%s", paraula.c_str(), nom_banda.c_str(), text).c_str());
            } else {
                radio->DN2L_OffsetCoefficient = biaix;
                amb_desplacament = true;
                ActualitzaMetadadesGlobalsDeBandes(md);
            }
        }
        // 8. Radiance units.
        if (TextFillDIMAP(info, "PHYSICAL_UNIT", (base + "PHYSICAL_UNIT").c_str(), DIMAP_REQUERIT, &r, text, sizeof text)) {
            // The document's usual wording is rewritten in the compact unit notation, ignoring
            // case. Different wording is stored as it comes, cut to the size of the field.
            if (_stricmp(text, "equivalent radiance (W.m-2.Sr-1.um-1)") == 0)
                CopiaCadenaAcotada(radio->unitatsL, "W/(m\xB2*sr*\xB5m)", sizeof radio->unitatsL);
            else
                CopiaCadenaAcotada(radio->unitatsL, text, sizeof radio->unitatsL);
            ActualitzaMetadadesGlobalsDeBandes(md);
        }
        // 9 and 10. Calibrated radiance range.
        radio->CalibRadiom = 3;
        // The limits need both coefficients, so a missing or unusable gain or bias leaves them
        // unset here.
        if (amb_escala && amb_desplacament) {
            const double s = radio->DN2L_ScaleFactorCoefficient, o = radio->DN2L_OffsetCoefficient;
            // Radiance is offset plus scale times the digital number, evaluated at the lowest and
            // highest valid values. With scale 0.5 and offset 0, no NODATA gives 0 to 127.5;
            // NODATA 0 starts at value 1, giving 0.5 to 127.5; NODATA 255 stops at 254, giving 0
            // to 127. A NODATA value elsewhere in the range leaves both limits untouched.
            if (!b->HiHaNoData) {
                radio->MinL = o;
                radio->MaxL = o + 255 * s;
            } else if (DoublesIguals(b->NoData, 0)) {
                radio->MinL = o + s;
                radio->MaxL = o + 255 * s;
            } else if (DoublesIguals(b->NoData, 255)) {
                radio->MinL = o;
                radio->MaxL = o + 254 * s;
            }
        }
    }
    return r;
}

int LlegeixDataStripDIMAP(DOM_XML *document, METADADES_CAPA *md)
{
    int r = 0;
    NODE_XML *seccio = CercaSeccioDIMAP(document, "Data_Strip", DIMAP_REQUERIT, &r);
    if (!seccio) return 0;
    // A repeated ephemeris or child says that only one occurrence is read.
    auto un = [&](NODE_XML *pare, const char *nom, const char *cami) -> NODE_XML * {
        const std::vector<NODE_XML *> nodes = NodesDIMAP(CercaFillsDIMAP(pare, nom));
        if (nodes.empty()) {
            PrimeraOcurrenciaDIMAP(nullptr, cami, DIMAP_REQUERIT, &r);
            return nullptr;
        }
        ComprovaRepeticionsDIMAP(uint32_t(nodes.size()), 1, cami, &r, false);
        return nodes[0];
    };
    NODE_XML *efemerides = un(seccio, "Ephemeris", "Data_Strip:Ephemeris");
    if (!efemerides) return 0;
    const char *noms[3] = {"NADIR_LON", "NADIR_LAT", "SATELLITE_ALTITUDE"};
    // The zeros are what gets stored for a coordinate that is absent or has no text.
    double valors[3] = {0, 0, 0};
    char text[MIDA_TEXT_DIMAP];
    for (int i = 0; i < 3; i++) {
        const std::string cami = std::string("Data_Strip:Ephemeris:") + noms[i];
        NODE_XML *node = un(efemerides, noms[i], cami.c_str());
        if (!TextNodeDIMAP(node, text, sizeof text)) continue;
        if (!LlegeixRealDIMAP(text, &valors[i])) {
            // Resets the entry in case the failed conversion left something in it; the other
            // coordinates are still read.
            valors[i] = 0;
            ErrorDIMAP(cami + " format incorrecte");
        }
    }
    INFO_PLATAFORMA_INSTRUMENT *p = md->VisioGeneral.AspectesTecnics.PlataformaInstrument;
    // The position has no home without the platform block, so nothing is stored, though the
    // elements have been checked and any problems reported by then.
    if (!p) return 0;
    for (int i = 0; i < 3; i++) p->InstrumentPosition[i] = valors[i];
    p->SRHInstrumentPosition.tipus = md->SRH.tipus;
    CopiaCadenaAcotada(p->SRHInstrumentPosition.HorizontalSystemIdentifier, md->SRH.HorizontalSystemIdentifier,
                       sizeof p->SRHInstrumentPosition.HorizontalSystemIdentifier);
    CopiaCadenaAcotada(p->SRHInstrumentPosition.unitats, md->SRH.unitats, sizeof p->SRHInstrumentPosition.unitats);
    return 0;
}
