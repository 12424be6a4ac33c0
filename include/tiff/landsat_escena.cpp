// A Landsat scene from its MTL header: collection, level, spacecraft, sensor and product, and the band files
// the header names with what each one yields.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "general/cadenes.h"
#include "general/camins.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "metadata/metadades.h"
#include "rel/codisiso.h"
#include "tiff/landsat.h"
#include "tiff/landsat_intern.h"

namespace {

// Turns a Landsat MTL header into the facts of the scene and a heap list of the band files it
// names. LlegeixFitxersBandaMTL drives the work: it loads the text, has IdentificaEscenaMTL settle
// collection and sensor, then walks the lines and passes accepted file keys to
// ClassificaClauFitxerBandaMTL, which needs both to tell how many bands a file adds. Names are
// looked for in the folder of the given path, and the list's length is kept in the scene record.
// The list is released with AlliberaFitxersBandaMTL. The two functions that write platform and
// instrument names stand apart from this path.
const unsigned kMsgMemoriaEscena = 264, kMsgBandaNoAfegida = 616;

// Band-file keys, the old and the new forms, and those of collection 2 only.
const char *const kClausFitxerBanda[] = {
    "BAND1_FILE_NAME", "BAND2_FILE_NAME", "BAND3_FILE_NAME", "BAND4_FILE_NAME", "BAND5_FILE_NAME",
    "BAND6_FILE_NAME", "BAND7_FILE_NAME", "BAND8_FILE_NAME", "BAND61_FILE_NAME", "BAND62_FILE_NAME",
    "FILE_NAME_BAND_1", "FILE_NAME_BAND_2", "FILE_NAME_BAND_3", "FILE_NAME_BAND_4", "FILE_NAME_BAND_5",
    "FILE_NAME_BAND_6", "FILE_NAME_BAND_7", "FILE_NAME_BAND_8", "FILE_NAME_BAND_9", "FILE_NAME_BAND_10",
    "FILE_NAME_BAND_11", "FILE_NAME_BAND_6_VCID_1", "FILE_NAME_BAND_6_VCID_2", "FILE_NAME_BAND_QUALITY"};
const char *const kClausFitxerBandaC2[] = {
    "FILE_NAME_QUALITY_L1_PIXEL", "FILE_NAME_QUALITY_L1_RADIOMETRIC_SATURATION",
    "FILE_NAME_ANGLE_SENSOR_AZIMUTH_BAND_4", "FILE_NAME_ANGLE_SENSOR_ZENITH_BAND_4",
    "FILE_NAME_ANGLE_SOLAR_AZIMUTH_BAND_4", "FILE_NAME_ANGLE_SOLAR_ZENITH_BAND_4"};

bool EsUnaDeMTL(const std::string &clau, const char *const *llista, size_t n)
{
    for (size_t i = 0; i < n; i++)
        if (clau == llista[i]) return true;
    return false;
}

// The last occurrence of `de` in the text replaced by `a`; false when there is none.
bool SubstitueixDarreraMTL(std::string *text, const char *de, const char *a)
{
    // Searching from the end favours the file name over the folder: in "B/x_B4.tif" only the
    // second B is replaced.
    const size_t p = text->rfind(de);
    if (p == std::string::npos) return false;
    text->replace(p, strlen(de), a);
    return true;
}

char *DuplicaMTL(const std::string &t)
{
    return strdup(t.c_str());
}

// A stored text with its "STB#" reference resolved in the current language.
std::string TraduccioEscena(const char *text)
{
    char *t = TradueixTextSTB(text);
    // The translation is copied before it is released; a null one falls back on the text as
    // stored.
    std::string r = t ? t : text;
    AlliberaTextSTB(t);
    return r;
}

} // namespace

void PosaPlataformaLandsat(INFO_PLATAFORMA_INSTRUMENT *p, int32_t plataforma, int nau)
{
    const ENTRADA_PLATAFORMA_INSTRUMENT *e = DonaEntradaTaulaPlataformes(plataforma);
    const std::string complet = TraduccioEscena(e->NomComplet);
    CopiaCadenaAcotada(p->MissionName, FormataText("%s-%d", complet.c_str(), nau).c_str(), sizeof p->MissionName);
    CopiaCadenaAcotada(p->PlatformFullName, complet.c_str(), sizeof p->PlatformFullName);
    CopiaCadenaAcotada(p->PlatformShortName, e->NomCurt, sizeof p->PlatformShortName);
    CopiaCadenaAcotada(p->PlatformSerialIdentifier, FormataText("%d", nau).c_str(), sizeof p->PlatformSerialIdentifier);
}

void PosaInstrumentLandsat(INFO_PLATAFORMA_INSTRUMENT *p, int32_t sensor)
{
    if (sensor == 0) return;
    const ENTRADA_PLATAFORMA_INSTRUMENT *e = DonaEntradaTaulaInstruments(sensor);
    CopiaCadenaAcotada(p->InstrumentFullName, TraduccioEscena(e->NomComplet).c_str(), sizeof p->InstrumentFullName);
    CopiaCadenaAcotada(p->InstrumentShortName, e->NomCurt, sizeof p->InstrumentShortName);
}

int IdentificaEscenaMTL(const char *text, const char *grup, INFO_ESCENA_LANDSAT *escena)
{
    escena->col_leccio = 1;
    escena->nivell = 1;
    // The lookup gives "" when no such sub-group turns up, hence the second try. Results are
    // copied into v because DonaValorClauMTL reuses one buffer for its next call.
    std::string v = DonaValorClauMTL(text, grup, "METADATA_FILE_INFO", "COLLECTION_NUMBER");
    if (v.empty()) v = DonaValorClauMTL(text, grup, "PRODUCT_CONTENTS", "COLLECTION_NUMBER");
    // Base 10 is explicit so that a leading zero does no harm: "02" gives 2, and "08" is not read
    // as octal.
    if (!v.empty()) escena->col_leccio = uint8_t(strtoul(v.c_str(), nullptr, 10));
    // One 2 anywhere in the value is enough: "L2SP" gives level 2, while "L1TP" leaves it at 1.
    if (strchr(DonaValorClauMTL(text, grup, "PRODUCT_CONTENTS", "PROCESSING_LEVEL"), '2')) escena->nivell = 2;
    const char *atributs = escena->col_leccio == 1 ? "PRODUCT_METADATA" : "IMAGE_ATTRIBUTES";
    v = DonaValorClauMTL(text, grup, atributs, "SPACECRAFT_ID");
    if (!v.empty()) {
        // The spacecraft is what follows the first t and an optional underscore: "LANDSAT_8" has
        // its T at index 6 and the underscore at 7, so "8" is copied from index 8. Without a t the
        // field is left alone.
        size_t t = v.find('t');
        if (t == std::string::npos) t = v.find('T');
        if (t != std::string::npos) {
            t++;
            if (t < v.size() && v[t] == '_') t++;
            CopiaCadenaAcotada(escena->nau, v.c_str() + t, sizeof escena->nau);
        }
    }
    v = DonaValorClauMTL(text, grup, atributs, "SENSOR_ID");
    static const struct {
        const char *text;
        int32_t sensor;
    } sensors[] = {{"ETM+", SENSOR_LANDSAT_ETM}, {"ETM", SENSOR_LANDSAT_ETM}, {"TM", SENSOR_LANDSAT_TM},
                   {"MSS", SENSOR_LANDSAT_MSS},  {"OLI_TIRS", SENSOR_LANDSAT_OLI_TIRS},
                   {"OLI", SENSOR_LANDSAT_OLI},  {"TIRS", SENSOR_LANDSAT_TIRS}};
    // The whole text must match, so "OLI_TIRS" is not taken for "OLI"; an unlisted sensor leaves
    // the field as the caller set it.
    for (const auto &s : sensors)
        if (v == s.text) {
            escena->sensor = s.sensor;
            break;
        }
    v = DonaValorClauMTL(text, grup, atributs, "LANDSAT_PRODUCT_ID");
    // The USGS writes the identifier in the group of the file (collection 1) or of the contents (2), before
    // the attributes: looked for there too.
    if (v.empty())
        v = DonaValorClauMTL(text, grup, escena->col_leccio == 1 ? "METADATA_FILE_INFO" : "PRODUCT_CONTENTS",
                             "LANDSAT_PRODUCT_ID");
    if (!v.empty()) CopiaCadenaAcotada(escena->IdProducte, v.c_str(), sizeof escena->IdProducte);
    return 1;
}

// Tells from the key which band a file holds, its type (0 band, 1 quality, 2 angles) and, in n,
// how many bands it adds to the load. An unknown key leaves n at 0 and the record untouched.
void ClassificaClauFitxerBandaMTL(const char *text, const char *grup, const char *subgrup, const char *clau,
                                  FITXER_BANDA_LANDSAT *fitxer, uint8_t col_leccio, int32_t sensor, uint32_t *n)
{
    *n = 0;
    const std::string k = clau ? clau : "";
    const bool tm_etm = sensor == SENSOR_LANDSAT_TM || sensor == SENSOR_LANDSAT_ETM, mss = sensor == SENSOR_LANDSAT_MSS;
    int banda = -1;
    for (int b = 1; b <= 11 && banda < 0; b++)
        if (k == "BAND" + std::to_string(b) + "_FILE_NAME" || k == "FILE_NAME_BAND_" + std::to_string(b)) banda = b;
    if (k == "BAND61_FILE_NAME" || k == "BAND62_FILE_NAME" || k == "FILE_NAME_BAND_6_VCID_1" ||
        k == "FILE_NAME_BAND_6_VCID_2")
        banda = 6;
    if (banda > 0) {
        fitxer->banda = banda;
        fitxer->tipus = 0;
        fitxer->saturada = uint8_t(EsBandaSaturadaMTL(text, grup, subgrup, unsigned(banda)));
        *n = 1;
        return;
    }
    // The count depends on collection and sensor: in collection 1 a TM scene gives 7, an MSS scene
    // 5, and a sensor that is neither of these nor ETM gives 8.
    if (k == "BANDQ_FILE_NAME" || k == "FILE_NAME_BAND_QUALITY") {
        fitxer->banda = 0;
        fitxer->tipus = 1;
        fitxer->saturada = uint8_t(EsBandaSaturadaMTL(text, grup, subgrup, 0));
        *n = col_leccio == 1 ? (tm_etm ? 7 : mss ? 5 : 8) : (tm_etm ? 10 : mss ? 3 : 12);
        return;
    }
    if (col_leccio == 1) return;
    if (k == "FILE_NAME_QUALITY_L1_PIXEL" || k == "FILE_NAME_QUALITY_L1_RADIOMETRIC_SATURATION") {
        fitxer->banda = 0;
        fitxer->tipus = 1;
        fitxer->saturada = 0;
        if (k == "FILE_NAME_QUALITY_L1_PIXEL")
            *n = tm_etm ? 10 : mss ? 3 : 12;
        else
            *n = (mss || sensor == SENSOR_LANDSAT_TM) ? 8 : 9;
        return;
    }
    // The prefix alone is not enough: an angle key outside the list, such as one for another band,
    // leaves n at 0.
    if (k.rfind("FILE_NAME_ANGLE_", 0) == 0 && EsUnaDeMTL(k, kClausFitxerBandaC2, 6)) {
        fitxer->banda = 255;
        fitxer->tipus = 2;
        fitxer->saturada = 0;
        *n = 1;
    }
}

// Needs the count that goes with the list. Strings that were not set are null, which free accepts.
void AlliberaFitxersBandaMTL(FITXER_BANDA_LANDSAT *fitxers, uint32_t n)
{
    if (!fitxers) return;
    for (uint32_t i = 0; i < n; i++) {
        free(fitxers[i].producte);
        free(fitxers[i].cami);
        free(fitxers[i].CamiAlternatiu);
    }
    free(fitxers);
}

// Only the folder of cami is used; capcalera is the header read. Null means the load failed or
// memory ran out, while a header that names no band files gives a list with nFitxers at 0, still
// to be freed.
FITXER_BANDA_LANDSAT *LlegeixFitxersBandaMTL(const char *cami, const char *capcalera, INFO_ESCENA_LANDSAT *escena)
{
    const TextCarregatMTL carregat(capcalera);
    const char *text = carregat.text;
    if (!text) return nullptr;
    const char *grup = CercaGrupSuperiorMTL(text);
    // Must precede the walk, since collection and sensor decide which keys are taken and what they
    // yield. Without a top group both stay as the caller set them.
    if (grup) IdentificaEscenaMTL(text, grup, escena);
    // Full capacity from the start means entries do not move as the list fills, so pointers to
    // them stay good; the cleared memory leaves unset strings null.
    FITXER_BANDA_LANDSAT *llista =
        static_cast<FITXER_BANDA_LANDSAT *>(calloc(MAX_FITXERS_BANDA_LANDSAT, sizeof(FITXER_BANDA_LANDSAT)));
    if (!llista) {
        MostraMissatgeErrorId(kMsgMemoriaEscena);
        return nullptr;
    }
    escena->BandesACarregar = 0;
    escena->nFitxers = 0;
    char carpeta[MAX_PATH];
    ExtreuDirectori(carpeta, sizeof carpeta, cami);
    AfegeixSeparadorFinal(carpeta);
    bool sense_memoria = false;

    // Every block of the top groups and, inside, of the groups that name band files.
    enum { FORA, SUPERIOR, FITXERS } estat = FORA;
    std::string bloc_superior, bloc, linia, clau, valor;
    size_t pos = 0;
    // FORA waits for a top group, SUPERIOR for a block that may name files, and FITXERS reads its
    // entries. An END_GROUP steps back one level only when it names the group that was opened.
    while (!sense_memoria && SeguentLiniaMTL(text, &pos, &linia)) {
        if (!ParteixEntradaMTL(linia, &clau, &valor)) continue;
        if (estat == FORA) {
            if (clau == "GROUP" && (valor == "L1_METADATA_FILE" || valor == "LANDSAT_METADATA_FILE"))
                bloc_superior = valor, estat = SUPERIOR;
            continue;
        }
        if (estat == SUPERIOR) {
            if (clau == "END_GROUP" && valor == bloc_superior) estat = FORA;
            else if (clau == "GROUP" && (valor == "PRODUCT_METADATA" || valor == "PRODUCT_CONTENTS" ||
                                         valor == "IMAGE_ATTRIBUTES"))
                bloc = valor, estat = FITXERS;
            continue;
        }
        if (clau == "END_GROUP" && valor == bloc) {
            estat = SUPERIOR;
            continue;
        }
        const bool c2 = escena->col_leccio != 1;
        if (!EsUnaDeMTL(clau, kClausFitxerBanda, sizeof kClausFitxerBanda / sizeof *kClausFitxerBanda) &&
            !(c2 && EsUnaDeMTL(clau, kClausFitxerBandaC2, 6)))
            continue;
        std::string nom = NetejaValorMTL(valor);
        // The last extension is replaced, or added when there is none: "X_B4.TIF" becomes
        // "X_B4.tif".
        const size_t punt = nom.rfind('.');
        if (punt != std::string::npos) nom.resize(punt);
        nom += ".tif";
        // A full list drops the file with a message, and the walk goes on so that later ones are
        // reported too.
        if (escena->nFitxers >= MAX_FITXERS_BANDA_LANDSAT) {
            MostraMissatgeErrorId(kMsgBandaNoAfegida, nom.c_str());
            continue;
        }
        auto afegeix = [&](const std::string &cami_fitxer, const std::string &alternatiu, const char *producte,
                           uint8_t trobat) -> FITXER_BANDA_LANDSAT * {
            FITXER_BANDA_LANDSAT &f = llista[escena->nFitxers];
            f.cami = DuplicaMTL(cami_fitxer);
            f.CamiAlternatiu = alternatiu.empty() ? nullptr : DuplicaMTL(alternatiu);
            f.producte = producte ? strdup(producte) : nullptr;
            f.trobat = trobat;
            if (!f.cami || (!alternatiu.empty() && !f.CamiAlternatiu) || (producte && !f.producte))
                sense_memoria = true;
            // Counted even when a copy failed, so that the clean-up after the loop also frees the
            // strings this entry did get.
            escena->nFitxers++;
            return &f;
        };
        const std::string cami_fitxer = std::string(carpeta) + nom;
        FITXER_BANDA_LANDSAT provisional{};
        uint32_t n = 0;
        ClassificaClauFitxerBandaMTL(text, grup ? grup : "", "IMAGE_ATTRIBUTES", clau.c_str(), &provisional,
                                     escena->col_leccio, escena->sensor, &n);
        FITXER_BANDA_LANDSAT *f;
        if (AccesFitxer(cami_fitxer.c_str(), 0) == 0) {
            f = afegeix(cami_fitxer, "", "B", 0);
            escena->BandesACarregar += n;
        } else {
            // Second try under another name: "X_B4.tif" becomes "X_sr_band4.tif". If that is
            // there, the entry keeps both paths with state 1 and adds one band; if not, it gets
            // state 2 and adds none.
            std::string sr = cami_fitxer;
            if (SubstitueixDarreraMTL(&sr, "B", "sr_band") && AccesFitxer(sr.c_str(), 0) == 0) {
                f = afegeix(cami_fitxer, sr, "sr_band", 1);
                escena->BandesACarregar += 1;
            } else
                f = afegeix(cami_fitxer, "", nullptr, 2);
        }
        f->banda = provisional.banda;
        f->tipus = provisional.tipus;
        f->saturada = provisional.saturada;
        // In collection 1 the quality key also brings four related files: "X_BQA.tif" leads to
        // "X_pixel_qa.tif" and the rest. Each takes an entry while there is room, with state 3
        // when found and 2 when not, so one key can fill five entries.
        if (!c2 && clau == "FILE_NAME_BAND_QUALITY")
            for (const char *producte : {"pixel_qa", "radsat_qa", "sr_atmos_opacity", "sr_cloud_qa"}) {
                if (escena->nFitxers >= MAX_FITXERS_BANDA_LANDSAT) break;
                std::string alternatiu = cami_fitxer;
                if (SubstitueixDarreraMTL(&alternatiu, "BQA", producte) && AccesFitxer(alternatiu.c_str(), 0) == 0) {
                    afegeix(cami_fitxer, alternatiu, producte, 3);
                    escena->BandesACarregar += 1;
                } else
                    afegeix(cami_fitxer, "", nullptr, 2);
            }
    }
    // No partial list is returned, and the count goes back to 0 so that the scene does not
    // announce freed entries.
    if (sense_memoria) {
        MostraMissatgeErrorId(kMsgMemoriaEscena);
        AlliberaFitxersBandaMTL(llista, escena->nFitxers);
        escena->nFitxers = 0;
        return nullptr;
    }
    return llista;
}
