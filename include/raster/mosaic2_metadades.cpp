// The metadata of a raster mosaic: what the inputs that gave cells say, merged into the output's record,
// and the output's REL written (one per tile), with the first contributing input's palette.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "general/cadenes.h"
#include "general/camins.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/textcomu.h"
#include "general/datahora.h"
#include "rel/odbc_dbf.h"
#include "dbf/qualitat_parametres.h"
#include "metadata/Fmetadata.h"
#include "metadata/md_niv2_plataforma.h"
#include "metadata/copiamd.h"
#include "metadata/metadata_agregacio.h"
#include "metadata/qualitat_edicio.h"
#include "metadata/qualitat_organisme.h"
#include "metadata/bandesmd.h"
#include "metadata/escriumd.h"
#include "metadata/metadades.h"
#include "metadata/qualitat_procesactual.h"
#include "qxz/claus_mapa.h"
#include "raster/LibImg.h"
#include "raster/mosaic2.h"
#include "rel/BDGneric.h"
#include "rel/metadades_capa.h"
#include "rel/nomrel.h"
#include "dbf/relcomu.h"

namespace {

// Passed to MostraMissatgeErrorId wherever an allocation or a list copy fails in this code.
const unsigned kSenseMemoriaMosaic2Metadades = 264;
// Marks a number as undefined. Valid rejects it with either sign, and sun angles on which the
// inputs disagree are set to it.
const double kIndefinitMosaic2Metadades = 2.9e301;
const char kColorTextMosaic2Metadades[] = "COLOR_TEXT";

// A number counts only when it is finite and is not the undefined mark in either sign. The
// resolution merge uses this so that an input with no resolution neither sets nor raises the
// output's.
bool Valid(double v)
{
    return std::isfinite(v) && !SonIgualsDoubleIMG(v, kIndefinitMosaic2Metadades) && !SonIgualsDoubleIMG(v, -kIndefinitMosaic2Metadades);
}

// Compares without regard to case and takes a null text as an empty one, so a band with no name
// matches another whose name is "".
bool IgualsTextos(const char *a, const char *b)
{
    return _stricmp(a ? a : "", b ? b : "") == 0;
}

// Skips leading blanks and then compares only the length of VALOR_AUTOMATIC, with case. Text after
// the mark is therefore accepted, while an empty or all-blank value gives npos and is not
// automatic.
bool EsAutomatic(const std::string &v)
{
    size_t a = v.find_first_not_of(" \t");
    return a != std::string::npos && v.compare(a, strlen(VALOR_AUTOMATIC), VALOR_AUTOMATIC) == 0;
}

// The palette named by the REL of an input's band file, as a full path ("<Automatic>" and empty values as
// they stand). False when the REL names none.
bool PaletaEntrada(const char *fitxer_banda, const char *descriptor, std::string *paleta)
{
    const std::string rel = DonaNomFitxerREL(fitxer_banda, nullptr, 0);
    if (rel.empty()) return false;
    std::vector<std::string> seccions;
    // The section of this band's descriptor is tried before the general one, so a palette set for
    // one band of a multiband REL wins over the one for the whole file.
    if (descriptor && descriptor[0]) seccions.push_back(std::string(kColorTextMosaic2Metadades) + ":" + descriptor);
    seccions.push_back(kColorTextMosaic2Metadades);
    for (const std::string &s : seccions)
        for (const char *clau : {"Color_Paleta", "Paleta"}) {
            // The first key that exists ends the search, even with an empty value. The result is
            // then true with an empty palette, which differs from false, where no key was found
            // and the output REL's palette is left alone.
            if (!HiHaClauINI(s.c_str(), clau, rel.c_str())) continue;
            std::string v = relcomu::ValorRetallat(rel.c_str(), s.c_str(), clau);
            if (!v.empty() && !EsAutomatic(v)) {
                std::string absolut;
                // Relative names are resolved against the folder of the input's REL, since the
                // output REL may lie elsewhere. If no full path can be composed, the value stays
                // as it was read.
                if (relcomu::ComposaAmbDirectori(rel.c_str(), v, &absolut)) v = absolut;
            }
            *paleta = v;
            return true;
        }
    return false;
}

// The palette key of an output REL, its file name relative to the REL's folder.
void EscriuPaleta(const std::string &rel, const char *seccio, std::string paleta)
{
    // Empty and automatic values are not paths and are written as they stand.
    if (!paleta.empty() && !EsAutomatic(paleta)) {
        char cami[MAX_PATH];
        CopiaCadenaAcotada(cami, paleta.c_str(), sizeof cami);
        const std::string carpeta = relcomu::Directori(rel.c_str());
        // The path is made relative inside the local buffer, and the parameter changes only when
        // that succeeds; otherwise the path received is what gets written.
        if (!carpeta.empty() && DonaCamiRelatiu(carpeta.c_str(), cami)) paleta = cami;
    }
    EscriuCadenaINI(seccio, "Paleta", paleta.c_str(), rel.c_str());
    EscriuCadenaINI(nullptr, nullptr, nullptr, rel.c_str());
}

// Shows the out-of-memory message and gives back 1, so a merging step can report and fail in a
// single return statement.
int SenseMemoriaFusioMosaic()
{
    MostraMissatgeErrorId(kSenseMemoriaMosaic2Metadades);
    return 1;
}

// Clears the caller's pointer as well as freeing it. A null pointer afterwards means "no common
// calibration", and a second call does nothing.
void AlliberaRadiometriaMosaic(RADIOMETRIA_BANDA **r)
{
    free(*r);
    *r = nullptr;
}

// Undefined angles are compared like any other number, so a defined angle and an undefined one
// count as different.
bool DifereixenAnglesMosaic(double a, double b)
{
    return !SonIgualsDoubleIMG(a, b);
}

// What one contributing input's band gives the output band beside its texts: the first one its sun angles,
// periods, quality, table kind and associated tables and a copy of its calibration set aside; each later
// one drops the calibration and the angles it does not share and adds its periods and quality measures.
int FusionaBandaMosaic(DESCRIPCIO_BANDA *bo, const DESCRIPCIO_BANDA &be, bool primera, bool lleugera,
                       bool sense_radiometria, RADIOMETRIA_BANDA **calibracio)
{
    // The light merge leaves out calibration, angles, associated tables, periods and quality. The
    // other flag leaves out only the first three, so periods and quality are still merged under
    // it.
    const bool radiometria = !lleugera && !sense_radiometria;
    if (primera) {
        if (radiometria) {
            // When the first input has no calibration the pointer stays null, and no later input
            // can fill it: the band ends with none.
            if (be.radiometria && CopiaRadiometriaBanda(calibracio, be.radiometria) != 0) return 1;
            bo->IluminationElevationAngle = be.IluminationElevationAngle;
            bo->IluminationAzimuthAngle = be.IluminationAzimuthAngle;
        }
        if (!lleugera) {
            // The output's own periods are dropped, not extended: the list starts again from the
            // first input, and later inputs add to it.
            free(bo->DescEspacial.ContentDate);
            if (CopiaLlistaPeriodes(&bo->DescEspacial.ContentDate, &bo->DescEspacial.nContentDate,
                                    be.DescEspacial.ContentDate, be.DescEspacial.nContentDate) != 0 ||
                CopiaMesuresQualitat(&bo->qualitat, &be.qualitat, nullptr) != 0 ||
                CopiaMesuresQualitat(&bo->QualitatHoritzontal, &be.QualitatHoritzontal, nullptr) != 0)
                return SenseMemoriaFusioMosaic();
        }
        // These two are copied even in the light merge, because they stand outside both tests.
        bo->visible = be.visible;
        bo->TractamentVariable = be.TractamentVariable;
        // The associated tables are copied whole: the input keeps its own.
        if (radiometria && be.visible == 3 && be.NTaulesAssociades &&
            CopiaTaulesAssociades(&bo->TaulesAssociades, &bo->NTaulesAssociades, be.TaulesAssociades,
                                  be.NTaulesAssociades) != 0)
            return 1;
        return 0;
    }
    if (radiometria) {
        // One disagreement, or one input with no calibration, drops the copy for good, since only
        // the first input ever creates it.
        if (*calibracio && (!be.radiometria || ComparaRadiometriaBanda(*calibracio, be.radiometria) != 0))
            AlliberaRadiometriaMosaic(calibracio);
        // Both angles go together, even if only one differs. With elevations 40, 52 and 40, the
        // second input makes the pair undefined; the third then differs from the undefined mark
        // and leaves it undefined, so the result does not return to 40.
        if (DifereixenAnglesMosaic(be.IluminationElevationAngle, bo->IluminationElevationAngle) ||
            DifereixenAnglesMosaic(be.IluminationAzimuthAngle, bo->IluminationAzimuthAngle))
            bo->IluminationElevationAngle = bo->IluminationAzimuthAngle = kIndefinitMosaic2Metadades;
    }
    if (!lleugera &&
        (AfegeixPeriodesALlista(&bo->DescEspacial.ContentDate, &bo->DescEspacial.nContentDate,
                                be.DescEspacial.ContentDate, be.DescEspacial.nContentDate) != 0 ||
         FusionaMesuresQualitatMaxim(&bo->qualitat, &be.qualitat) != 0 ||
         FusionaMesuresQualitatMaxim(&bo->QualitatHoritzontal, &be.QualitatHoritzontal) != 0))
        return SenseMemoriaFusioMosaic();
    return 0;
}

// The texts of colour band b (0 red, 1 green, 2 blue) from the first contributing input: its band of the
// same place when it is a colour picture, else its first band's description marked with the colour.
int TextsBandaColorMosaic(DESCRIPCIO_BANDA *bo, const BD_GENERICA *bi, uint32_t b, bool entrada_color)
{
    // With no bands to take texts from, the output keeps its own, and this is not an error.
    if (!bi || bi->nBandes == 0) return 0;
    if (entrada_color) {
        if (b >= bi->nBandes) return 0;
        const DESCRIPCIO_BANDA &be = bi->banda[b];
        // Both copies are made before anything of the output is freed, so a failed allocation
        // leaves the band's old texts whole. A null source text stays null and must be told apart
        // from a failed copy, hence the paired tests below.
        char *n = be.nom ? DuplicaText(be.nom) : nullptr;
        char *d = be.descriptor ? DuplicaText(be.descriptor) : nullptr;
        if ((be.nom && !n) || (be.descriptor && !d)) {
            free(n);
            free(d);
            return SenseMemoriaFusioMosaic();
        }
        free(bo->nom);
        free(bo->descriptor);
        bo->nom = n;
        bo->descriptor = d;
        CopiaCadenaAcotada(bo->descripcio[0], be.descripcio[0], sizeof bo->descripcio[0]);
        return 0;
    }
    static const char *const kSufixColorMosaic[3] = {" (R)", " (G)", " (B)"};
    // Band 1 of an input described as "Relief" becomes "Relief (G)". The index is held to the
    // three suffixes, and the name and descriptor of the output band are not touched in this case.
    const std::string text = std::string(bi->banda[0].descripcio[0]) + kSufixColorMosaic[b < 3 ? b : 2];
    CopiaCadenaAcotada(bo->descripcio[0], text.c_str(), sizeof bo->descripcio[0]);
    return 0;
}

// The layer's texts, languages, topics, keywords, parties and dates: from the first contributing input
// where the output has none; the supplemental information of every one; the dates of every one.
int FusionaCapaMosaic(METADADES_CAPA *md, const std::vector<const ENTRADA_MOSAIC *> &contribueixen)
{
    for (size_t c = 0; c < contribueixen.size(); c++) {
        const METADADES_CAPA *mi = contribueixen[c]->md;
        const char *suplementaria = mi->VisioGeneral.AspectesTecnics.comentari.text[0];
        // This stands before the split between first and later inputs, so each input's comment is
        // joined on, in input order, separated by a line break.
        if (suplementaria &&
            ConcatenaText4Llengues(&md->VisioGeneral.AspectesTecnics.comentari, suplementaria, "\r\n", 0) != 0)
            return 1;
        VISIO_GENERAL &vo = md->VisioGeneral;
        const VISIO_GENERAL &vi = mi->VisioGeneral;
        // Later inputs add only their periods here; the remaining texts, parties and keywords come
        // from the first input alone.
        if (c > 0) {
            if (AfegeixPeriodesALlista(&vo.ActualizationDate, &vo.nActualizationDate, vi.ActualizationDate,
                                       vi.nActualizationDate) != 0 ||
                AfegeixPeriodesALlista(&vo.Dates2, &vo.nDates2, vi.Dates2, vi.nDates2) != 0)
                return SenseMemoriaFusioMosaic();
            continue;
        }
        IDENTIFICACIO_MD &io = md->identificacio;
        const IDENTIFICACIO_MD &ii = mi->identificacio;
        // FusionaMetadadesMosaic has already put the caller's description in the title, so the
        // input's title is used only when that description was null or empty.
        if (!io.DatasetTitle[0][0])
            CopiaCadenaAcotada(io.DatasetTitle[0], ii.DatasetTitle[0], sizeof io.DatasetTitle[0]);
        // Both a null summary and an empty one count as missing, on either side. The copy is made
        // before the old text is freed, so a failed allocation changes nothing.
        if ((!vo.summary.text[0] || !vo.summary.text[0][0]) && vi.summary.text[0] && vi.summary.text[0][0]) {
            char *t = DuplicaText(vi.summary.text[0]);
            if (!t) return SenseMemoriaFusioMosaic();
            free(vo.summary.text[0]);
            vo.summary.text[0] = t;
        }
        // The elements are copied as raw bytes into a block of the output's own. The count is set
        // only after the new block is in place, so count and pointer agree.
        if (io.nLanguage == 0 && ii.nLanguage > 0 && ii.language) {
            IDIOMA_DADES *l = (IDIOMA_DADES *)malloc(ii.nLanguage * sizeof(IDIOMA_DADES));
            if (!l) return SenseMemoriaFusioMosaic();
            memcpy(l, ii.language, ii.nLanguage * sizeof(IDIOMA_DADES));
            free(io.language);
            io.language = l;
            io.nLanguage = ii.nLanguage;
        }
        io.topicCategory = ii.topicCategory;
        // Keywords are taken only if the output has neither a list nor records in either of its
        // two keyword tables, so that two sources are not mixed.
        if (io.nParaulesClau == 0 && !io.TaulaParaulesClau1.nRegistres && !io.TaulaParaulesClau2.nRegistres &&
            CopiaParaulesClauMetadades(&io, &ii) != 0)
            return 1;
        if (vo.nOrganismes == 0 && vi.nOrganismes > 0 &&
            CopiaLlistaOrganismes(vi.Organismes, vi.nOrganismes, &vo.Organismes, &vo.nOrganismes) != 0)
            return 1;
        if (md->metadades.nOrganismes == 0 && mi->metadades.nOrganismes > 0 &&
            CopiaLlistaOrganismes(mi->metadades.Organismes, mi->metadades.nOrganismes, &md->metadades.Organismes,
                                  &md->metadades.nOrganismes) != 0)
            return 1;
        // The dates the output had are discarded rather than kept, unlike the texts above. The
        // first input's lists replace them, and the later inputs' periods are added to those.
        free(vo.ActualizationDate);
        free(vo.Dates2);
        if (CopiaLlistaPeriodes(&vo.ActualizationDate, &vo.nActualizationDate, vi.ActualizationDate,
                                vi.nActualizationDate) != 0 ||
            CopiaLlistaPeriodes(&vo.Dates2, &vo.nDates2, vi.Dates2, vi.nDates2) != 0)
            return 1;
    }
    return 0;
}

// Empties a platform text that another input gives otherwise; true when it did.
bool BuidaSiDifereixMosaic(char *text, const char *altre)
{
    if (strcmp(text, altre ? altre : "") == 0) return false;
    text[0] = 0;
    return true;
}

// The inputs' lineage processes, the geographic identifiers of all of them, and the maintenance and the
// platform and instrument that they all share.
int FusionaLlinatgeMosaic(METADADES_CAPA *md, const std::vector<const ENTRADA_MOSAIC *> &contribueixen)
{
    char *geo = md->DescEspacial.geographicIdentifier[0];
    // The size is taken from the field itself, because sizeof on the pointer above would give the
    // size of a pointer.
    const size_t mida_geo = sizeof md->DescEspacial.geographicIdentifier[0];
    for (size_t c = 0; c < contribueixen.size(); c++) {
        const METADADES_CAPA *mi = contribueixen[c]->md;
        // Lineage is gathered from each input and needs no agreement, unlike the maintenance and
        // platform below.
        if (AfegeixProcessosLlinatge(&mi->llinatge, &md->llinatge) != 0) return SenseMemoriaFusioMosaic();
        const char *geo_i = mi->DescEspacial.geographicIdentifier[0];
        // A reference to the pointer, so that freeing and creating the record through it changes
        // the output's own field.
        INFO_PLATAFORMA_INSTRUMENT *&po = md->VisioGeneral.AspectesTecnics.PlataformaInstrument;
        const INFO_PLATAFORMA_INSTRUMENT *pi = mi->VisioGeneral.AspectesTecnics.PlataformaInstrument;
        if (c == 0) {
            CopiaCadenaAcotada(geo, geo_i, mida_geo);
            // What the output had is released even if the first input has no maintenance. It then
            // stays null, as later inputs can only remove it.
            AlliberaMantenimentContingut(&md->VisioGeneral.Manteniment);
            if (mi->VisioGeneral.Manteniment &&
                CopiaMantenimentContingut(&md->VisioGeneral.Manteniment, mi->VisioGeneral.Manteniment) != 0)
                return 1;
            AlliberaInfoPlataformaInstrument(&po);
            if (pi) {
                if (!(po = CreaInfoPlataformaInstrument())) return SenseMemoriaFusioMosaic();
                CopiaCadenaAcotada(po->MissionName, pi->MissionName, sizeof po->MissionName);
                CopiaCadenaAcotada(po->PlatformFullName, pi->PlatformFullName, sizeof po->PlatformFullName);
                // The two short names come from functions that take the input's whole metadata,
                // not from its platform record. Later inputs are compared through the same
                // functions, so like is compared with like.
                CopiaCadenaAcotada(po->PlatformShortName, DonaPlatformShortName(mi), sizeof po->PlatformShortName);
                CopiaCadenaAcotada(po->PlatformSerialIdentifier, pi->PlatformSerialIdentifier,
                                   sizeof po->PlatformSerialIdentifier);
                CopiaCadenaAcotada(po->InstrumentFullName, pi->InstrumentFullName, sizeof po->InstrumentFullName);
                CopiaCadenaAcotada(po->InstrumentShortName, DonaInstrumentShortName(mi),
                                   sizeof po->InstrumentShortName);
                CopiaCadenaAcotada(po->TipusEscena, pi->TipusEscena, sizeof po->TipusEscena);
                CopiaCadenaAcotada(po->PathNumber, pi->PathNumber, sizeof po->PathNumber);
                CopiaCadenaAcotada(po->RowNumber, pi->RowNumber, sizeof po->RowNumber);
                CopiaCadenaAcotada(po->FinalRowNumber, pi->FinalRowNumber, sizeof po->FinalRowNumber);
                po->RowNumberIsApprox = pi->RowNumberIsApprox;
            }
            continue;
        }
        // A place named once, whatever the case of its letters.
        if (geo_i[0] && _stricmp(geo_i, geo) != 0) {
            // The search ignores case and looks anywhere in the list gathered so far. With
            // "Girona, Lleida", an input giving "LLEIDA" adds nothing, while "Tarragona" gives
            // "Girona, Lleida, Tarragona".
            std::string minuscules = geo, buscat = geo_i;
            // The cast is needed because tolower is undefined for negative values, which accented
            // letters can have in a signed char.
            for (char &ch : minuscules) ch = (char)tolower((unsigned char)ch);
            for (char &ch : buscat) ch = (char)tolower((unsigned char)ch);
            if (minuscules.find(buscat) == std::string::npos) {
                // The separator is left out when the list is still empty, as when the first input
                // named no place. The copy is bounded by the field's size, so a long list is cut.
                const std::string junt = geo[0] ? std::string(geo) + ", " + geo_i : std::string(geo_i);
                CopiaCadenaAcotada(geo, junt.c_str(), mida_geo);
            }
        }
        // Kept only while each input has an equal one. After the first difference the pointer is
        // null and this test is skipped for the rest.
        if (md->VisioGeneral.Manteniment &&
            (!mi->VisioGeneral.Manteniment ||
             ComparaMantenimentContingut(md->VisioGeneral.Manteniment, mi->VisioGeneral.Manteniment) != 0))
            AlliberaMantenimentContingut(&md->VisioGeneral.Manteniment);
        if (po) {
            static const INFO_PLATAFORMA_INSTRUMENT kSensePlataforma = {};
            // An input with no platform record is compared as one with empty fields, so it clears
            // the output's texts instead of being ignored.
            const INFO_PLATAFORMA_INSTRUMENT &q = pi ? *pi : kSensePlataforma;
            bool difereix = false;
            // The |= form matters: a short-circuit || would stop at the first difference and leave
            // the later fields uncleared, since BuidaSiDifereixMosaic does its work as it is
            // evaluated.
            difereix |= BuidaSiDifereixMosaic(po->MissionName, q.MissionName);
            difereix |= BuidaSiDifereixMosaic(po->PlatformFullName, q.PlatformFullName);
            difereix |= BuidaSiDifereixMosaic(po->PlatformShortName, DonaPlatformShortName(mi));
            difereix |= BuidaSiDifereixMosaic(po->PlatformSerialIdentifier, q.PlatformSerialIdentifier);
            difereix |= BuidaSiDifereixMosaic(po->InstrumentFullName, q.InstrumentFullName);
            difereix |= BuidaSiDifereixMosaic(po->InstrumentShortName, DonaInstrumentShortName(mi));
            difereix |= BuidaSiDifereixMosaic(po->TipusEscena, q.TipusEscena);
            difereix |= BuidaSiDifereixMosaic(po->PathNumber, q.PathNumber);
            difereix |= BuidaSiDifereixMosaic(po->RowNumber, q.RowNumber);
            difereix |= BuidaSiDifereixMosaic(po->FinalRowNumber, q.FinalRowNumber);
            // The flag qualifies the texts above, so any difference among them resets it, as does
            // a difference in the flag itself.
            if (difereix || q.RowNumberIsApprox != po->RowNumberIsApprox) po->RowNumberIsApprox = 0;
        }
    }
    return 0;
}

// The inputs that gave cells, in input order.
std::vector<const ENTRADA_MOSAIC *> EntradesQueContribueixen(const PARAMETRES_MOSAIC *p)
{
    std::vector<const ENTRADA_MOSAIC *> contribueixen;
    // A negative first input counts as 0. The maximum is taken while the value is still signed,
    // before the cast could turn it into a huge index.
    for (uint32_t k = (uint32_t)std::max(p->primera_entrada, 0); k < p->n_entrades_acceptades; k++) {
        const ENTRADA_MOSAIC *e = &p->entrades[k];
        // Inputs whose metadata has no bands are left out here, which is why the merging functions
        // use DonaBandesCapa on these inputs without testing for null.
        if ((e->estat & ENTRADA_MOSAIC_ACCEPTADA) && (e->estat & ENTRADA_MOSAIC_HI_CONTRIBUEIX) && DonaBandesCapa(e->md))
            contribueixen.push_back(e);
    }
    return contribueixen;
}

// The palette that each output band's REL gets, when it has one.
struct PaletesSortidaMosaic {
    std::vector<std::string> text;
    std::vector<bool> te;
};

// The texts that the contributing inputs' bands share, while they share them.
struct TextsBandaMosaic {
    std::string nom, descriptor, descripcio;
    bool te_nom = false, te_descriptor = false, te_descripcio = false;
};

// Merges band W of every contributing input into output band bo: ranges and resolution, the band's
// description, the texts they share (in t) and the calibration they all agree on. 0, or 1 after its message.
int FusionaBandesEntrades(const PARAMETRES_MOSAIC *p, DESCRIPCIO_BANDA &bo, uint32_t W,
                          const std::vector<const ENTRADA_MOSAIC *> &contribueixen, TextsBandaMosaic *t)
{
    const bool lleugera = p->flags.fusio_lleugera_metadades;
    const bool sense_radiometria = p->flags.fusio_sense_radiometria_ni_llinatge != 0;
    // Set when an input's descriptor differs from the first one's. From then on, later inputs
    // count only for range and resolution.
    bool tancada = false;
    RADIOMETRIA_BANDA *calibracio = nullptr;  // the first contributing input's, while all agree
    for (size_t c = 0; c < contribueixen.size(); c++) {
        const BD_GENERICA *bi = DonaBandesCapa(contribueixen[c]->md);
        // An input with fewer bands than the output simply gives nothing to this band.
        if (W >= bi->nBandes) continue;
        const DESCRIPCIO_BANDA &be = bi->banda[W];
        if (p->flags.rangs_de_les_entrades) {
            // The range only widens, starting from what the output band already holds: 0 to 200
            // merged with -5 to 180 gives -5 to 200.
            if (be.estadistics.Minim < bo.estadistics.Minim) bo.estadistics.Minim = be.estadistics.Minim;
            if (be.estadistics.Maxim > bo.estadistics.Maxim) bo.estadistics.Maxim = be.estadistics.Maxim;
        }
        if (!lleugera) {
            // The coarsest resolution wins: inputs of 10 and 30 give 30. An undefined output takes
            // the first defined value.
            if (Valid(be.resolucio) && (!Valid(bo.resolucio) || bo.resolucio < be.resolucio))
                bo.resolucio = be.resolucio;
            if (Valid(be.resolucioY) && (!Valid(bo.resolucioY) || bo.resolucioY < be.resolucioY))
                bo.resolucioY = be.resolucioY;
        }
        // Placed after the range and resolution on purpose, so that those two still cover the
        // inputs that follow a change of meaning.
        if (tancada) continue;
        if (FusionaBandaMosaic(&bo, be, c == 0, lleugera, sense_radiometria, &calibracio) != 0) {
            AlliberaRadiometriaMosaic(&calibracio);
            return 1;
        }
        if (c == 0) {
            t->te_nom = be.nom != nullptr;
            t->nom = be.nom ? be.nom : "";
            t->te_descriptor = be.descriptor != nullptr;
            t->descriptor = be.descriptor ? be.descriptor : "";
            t->te_descripcio = true;
            t->descripcio = be.descripcio[0];
            bo.TractamentVariable = be.TractamentVariable;
        } else {
            // If the first input had no descriptor the flag is already false, so this test never
            // closes the merge and later inputs go on being merged.
            if (t->te_descriptor && !IgualsTextos(be.descriptor, t->descriptor.c_str())) {
                // Bands of other meanings: no text describes them all, and no later input is merged.
                t->te_descriptor = false;
                tancada = true;
            }
            // Name and description are judged separately, so one may survive when the other does
            // not.
            if (t->te_nom && !IgualsTextos(be.nom, t->nom.c_str())) t->te_nom = false;
            if (t->te_descripcio && !IgualsTextos(be.descripcio[0], t->descripcio.c_str())) t->te_descripcio = false;
            if (be.TractamentVariable != bo.TractamentVariable) bo.TractamentVariable = 3;
        }
    }
    // The calibration that every contributing input shares.
    if (!lleugera && !sense_radiometria && !contribueixen.empty()) {
        // The output's previous calibration is replaced even when the inputs disagree, leaving
        // null. Ownership passes to the band, and the local pointer is cleared so that the release
        // below does not free what the band now holds.
        AlliberaRadiometriaMosaic(&bo.radiometria);
        bo.radiometria = calibracio;
        calibracio = nullptr;
    }
    AlliberaRadiometriaMosaic(&calibracio);
    return 0;
}

// The shared descriptor, name and description as output band bo's. 0, or 1 after its message.
int PosaTextsBandaMosaic(DESCRIPCIO_BANDA &bo, const TextsBandaMosaic &t)
{
    char *d = DuplicaText(t.descriptor);
    if (!d) {
        MostraMissatgeErrorId(kSenseMemoriaMosaic2Metadades);
        return 1;
    }
    free(bo.descriptor);
    bo.descriptor = d;
    if (t.te_nom) {
        char *n = DuplicaText(t.nom);
        if (!n) {
            MostraMissatgeErrorId(kSenseMemoriaMosaic2Metadades);
            return 1;
        }
        free(bo.nom);
        bo.nom = n;
    }
    if (t.te_descripcio) CopiaCadenaAcotada(bo.descripcio[0], t.descripcio.c_str(), sizeof bo.descripcio[0]);
    return 0;
}

// Output band b from the contributing inputs' bands: merged, its texts (a colour picture's, or those the
// inputs share) and the palette of the first input for an ".img" output. 0, or 1 after its message.
int FusionaBandaSortidaMosaic(const PARAMETRES_MOSAIC *p, BD_GENERICA *bs, uint32_t b,
                              const std::vector<const ENTRADA_MOSAIC *> &contribueixen, PaletesSortidaMosaic *paletes)
{
    DESCRIPCIO_BANDA &bo = bs->banda[b];
    // Without the multiband flag, all output bands are fed from the first band of each input.
    const uint32_t W = p->flags.multibanda ? b : 0;
    TextsBandaMosaic t;
    if (FusionaBandesEntrades(p, bo, W, contribueixen, &t)) return 1;
    const bool color = p->format_sortida == FORMAT_MOSAIC_JPEG_COLOR || p->format_sortida == FORMAT_MOSAIC_PNG;
    // The value used with no inputs is only a filler: the tests below also require a contributing
    // input.
    const int32_t tipus0 = contribueixen.empty() ? FORMAT_MOSAIC_IMG : contribueixen[0]->tipus;
    // Colour outputs take their texts from the first input alone, whether or not the others agree.
    // Other outputs need a descriptor that the inputs share, and without it they keep the texts
    // they had.
    if (color && !contribueixen.empty()) {
        if (TextsBandaColorMosaic(&bo, DonaBandesCapa(contribueixen[0]->md), b,
                                  tipus0 == FORMAT_MOSAIC_JPEG_COLOR || tipus0 == FORMAT_MOSAIC_PNG) != 0)
            return 1;
    } else if (!contribueixen.empty() && t.te_descriptor) {
        if (PosaTextsBandaMosaic(bo, t)) return 1;
    }
    // The palette of the first contributing input.
    if (p->format_sortida == FORMAT_MOSAIC_IMG && !contribueixen.empty()) {
        const BD_GENERICA *bi = DonaBandesCapa(contribueixen[0]->md);
        // Falls back to the first band when the input has no band W, so there is a descriptor to
        // look for.
        const DESCRIPCIO_BANDA &be = bi->banda[W < bi->nBandes ? W : 0];
        // The REL is sought from the file of the input's first band, or from the input's own name
        // when that band names no file.
        paletes->te[b] = PaletaEntrada(bi->banda[0].NomFitxer ? bi->banda[0].NomFitxer : contribueixen[0]->nom,
                                       be.descriptor, &paletes->text[b]);
    }
    return 0;
}

// Writes the REL of the picture `fitxer` beside its name (it takes its place with the pictures as one), with
// the bands' palettes; *darrer, its name. 0, or 1 after its message.
int EscriuRELSortidaMosaic(PARAMETRES_MOSAIC *p, METADADES_CAPA *md, const PaletesSortidaMosaic &paletes,
                           const char *fitxer, std::string *darrer)
{
    const BD_GENERICA *bs = DonaBandesCapa(md);
    const std::string rel = DonaNomFitxerREL(fitxer, nullptr, 0);
    if (rel.empty()) return 1;
    char *nom_treball = nullptr;
    // The name is freed on failure too, as the call may already have set it.
    if (NomTreballSortidaMosaic(p, rel.c_str(), &nom_treball) != 0) return free(nom_treball), 1;
    const std::string treball = nom_treball;
    free(nom_treball);
    // The metadata must be written before the palettes, which are then added as keys to the same
    // working file.
    if (EscriuMetadades(treball.c_str(), md, (int)(p->flags_escriptura_metadades | 0x800)) != 0) return 1;
    for (uint32_t b = 0; b < bs->nBandes; b++) {
        if (!paletes.te[b]) continue;
        // A section per band is used only with several bands and a descriptor; otherwise the
        // general one serves. PaletaEntrada reads the same section names, so an output can later
        // serve as an input.
        const std::string seccio = bs->nBandes > 1 && bs->banda[b].descriptor
                                       ? std::string(kColorTextMosaic2Metadades) + ":" + bs->banda[b].descriptor
                                       : std::string(kColorTextMosaic2Metadades);
        EscriuPaleta(treball, seccio.c_str(), paletes.text[b]);
    }
    *darrer = rel;
    return 0;
}

// One REL per tile, each band's extent, size and file the tile's; the bands are given back as they were.
// 0, or 1 after its message.
int EscriuRELsRajolesMosaic(PARAMETRES_MOSAIC *p, METADADES_CAPA *md, const PaletesSortidaMosaic &paletes,
                            std::string *darrer)
{
    BD_GENERICA *bs = DonaBandesCapa(md);
    std::vector<ENVOLUPANT> envs(bs->nBandes);
    std::vector<int32_t> cols(bs->nBandes), files(bs->nBandes);
    std::vector<char *> noms(bs->nBandes);
    for (uint32_t b = 0; b < bs->nBandes; b++) {
        envs[b] = bs->banda[b].DescEspacial.env;
        cols[b] = bs->banda[b].columnes;
        files[b] = bs->banda[b].files;
        noms[b] = bs->banda[b].NomFitxer;
        // The pointer was set aside above and must be null here, because the tile loop frees this
        // field before each new name and would otherwise free the saved one.
        bs->banda[b].NomFitxer = nullptr;
        // Sizes are divided once for all tiles: 4000 columns over 4 tiles give 1000 each. The
        // counts must not be zero, which the caller checks.
        bs->banda[b].columnes /= (int32_t)p->n_rajoles_x;
        bs->banda[b].files /= (int32_t)p->n_rajoles_y;
    }
    int ret = 0;
    for (uint32_t q = 0; q < p->n_rajoles_y && ret == 0; q++)
        for (uint32_t i = 0; i < p->n_rajoles_x && ret == 0; i++) {
            // Names are stored row by row: with 3 tiles across, row 1 and column 2 give index 5.
            const char *tile = p->noms_rajoles[q * p->n_rajoles_x + i];
            for (uint32_t b = 0; b < bs->nBandes; b++) {
                const ENVOLUPANT &s = envs[b];
                const double w = (s.MaxX - s.MinX) / p->n_rajoles_x, h = (s.MaxY - s.MinY) / p->n_rajoles_y;
                ENVOLUPANT &e = bs->banda[b].DescEspacial.env;
                // Rows count down from the top. For X from 0 to 300 in 3 tiles, column 1 covers
                // 100 to 200; for Y from 0 to 200 in 2 tiles, row 0 covers 100 to 200. The last
                // column and row take the mosaic's own edge, so rounding cannot shift it.
                e.MinX = s.MinX + i * w;
                e.MaxX = i + 1 == p->n_rajoles_x ? s.MaxX : s.MinX + (i + 1) * w;
                e.MaxY = s.MaxY - q * h;
                e.MinY = q + 1 == p->n_rajoles_y ? s.MinY : s.MaxY - (q + 1) * h;
                free(bs->banda[b].NomFitxer);
                bs->banda[b].NomFitxer = DuplicaText(tile ? tile : "");
            }
            // The layer's extent must follow the bands' before each write, or every REL would
            // carry the extent of the whole mosaic.
            md->DescEspacial.env = bs->banda[0].DescEspacial.env;
            ActualitzaExtensioGlobal(md);
            // A missing tile name or a failed write ends both loops through their condition
            // instead of returning, so the bands are still restored below.
            if (!tile || EscriuRELSortidaMosaic(p, md, paletes, tile, darrer) != 0) ret = 1;
        }
    // Runs after success and failure alike. It frees the last tile's name and gives each band back
    // its own pointer, extent and size.
    for (uint32_t b = 0; b < bs->nBandes; b++) {
        free(bs->banda[b].NomFitxer);
        bs->banda[b].NomFitxer = noms[b];
        bs->banda[b].DescEspacial.env = envs[b];
        bs->banda[b].columnes = cols[b];
        bs->banda[b].files = files[b];
    }
    // The global values were last computed for a tile, so they are worked out again from the
    // restored bands.
    md->DescEspacial.env = bs->banda[0].DescEspacial.env;
    ActualitzaMetadadesGlobalsDeBandes(md);
    ActualitzaExtensioGlobal(md);
    return ret;
}

}  // namespace

// Works directly on p->md_sortida and stops at the first failing step with 1, leaving the merges
// already made in place. The steps depend on their order: bands come before the global values
// derived from them, and all merging comes before the REL is written. With no contributing input
// the merges add nothing, but the REL is still written.
int FusionaMetadadesMosaic(PARAMETRES_MOSAIC *p)
{
    METADADES_CAPA *md = p->md_sortida;
    BD_GENERICA *bs = DonaBandesCapa(md);
    if (!bs) return 1;
    const bool lleugera = p->flags.fusio_lleugera_metadades;
    const std::vector<const ENTRADA_MOSAIC *> contribueixen = EntradesQueContribueixen(p);
    // 1.
    CopiaCadenaAcotada(md->identificacio.DatasetTitle[0], p->descripcio_sortida ? p->descripcio_sortida : "",
                       sizeof md->identificacio.DatasetTitle[0]);
    // 2. Band by band.
    PaletesSortidaMosaic paletes{std::vector<std::string>(bs->nBandes), std::vector<bool>(bs->nBandes, false)};
    // The palettes are only collected here, since the REL that will hold them does not exist until
    // the last step.
    for (uint32_t b = 0; b < bs->nBandes; b++)
        if (FusionaBandaSortidaMosaic(p, bs, b, contribueixen, &paletes)) return 1;
    // 3. The layer.
    if (!lleugera && FusionaCapaMosaic(md, contribueixen) != 0) return 1;
    // 4. Lineage, maintenance, place and platform; then the process that made it.
    const bool sense_llinatge = lleugera || p->flags.fusio_sense_radiometria_ni_llinatge;
    if (!sense_llinatge && FusionaLlinatgeMosaic(md, contribueixen) != 0) return 1;
    // Called after the inputs' lineage has been gathered, so the mosaic's own process follows
    // those it builds on.
    if (!sense_llinatge &&
        AfegeixProcesActualLlinatge(&md->llinatge, nullptr, nullptr, nullptr, nullptr, p->nom_sortida) != 0)
        return 1;
    // 5.
    ActualitzaMetadadesGlobalsDeBandes(md);
    md->DescEspacial.env = bs->banda[0].DescEspacial.env;
    ActualitzaExtensioGlobal(md);
    // 6. The REL, one per tile.
    std::string darrer;
    // Tiles need their names and both counts above zero; this also keeps the divisions in
    // EscriuRELsRajolesMosaic from dividing by zero.
    const bool rajoles = p->noms_rajoles && p->n_rajoles_x && p->n_rajoles_y;
    if (!rajoles) {
        if (EscriuRELSortidaMosaic(p, md, paletes, bs->banda[0].NomFitxer ? bs->banda[0].NomFitxer : "", &darrer) != 0)
            return 1;
    } else if (EscriuRELsRajolesMosaic(p, md, paletes, &darrer) != 0) {
        return 1;
    }
    // 7.
    if (p->flags.retorna_noms) {
        // Any earlier name is released, and p owns the new copy. With tiles it names the REL of
        // the last one written, the bottom right.
        free(p->nom_rel);
        if (!(p->nom_rel = DuplicaText(darrer))) {
            MostraMissatgeErrorId(kSenseMemoriaMosaic2Metadades);
            return 1;
        }
    }
    return 0;
}
