// Copying a layer's symbolisation between RELs: see simbolitzacio_rel.h.
#include "raster/simbolitzacio_rel.h"

#include <cstring>
#include <set>
#include <string>

#include <windows.h>

#include "dbf/relcomu.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "qxz/claus_mapa.h"
#include "rel/BDGneric_rel.h"
#include "rel/nomrel.h"
#include "rel/versrel.h"

namespace {

// Both names serve twice: alone for the section of the layer as a whole, and followed by a colon
// and a band name for the section of one band.
const char kColorTextSimbolitzacioRel[] = "COLOR_TEXT";
const char kVisuLlegenda[] = "VISU_LLEGENDA";

// The comparison ignores case, so "REL" and "rel" both count as a REL.
bool EsNomREL(const char *cami) { return _stricmp(relcomu::Extensio(cami).c_str(), "rel") == 0; }

// The REL of an argument: itself when it is one, else the REL that documents the data file ("" when none).
std::string RelDe(const char *cami, bool *es_dades)
{
    *es_dades = !EsNomREL(cami);
    if (!*es_dades) return cami;
    return DonaNomFitxerREL(cami, nullptr, 0);
}

// A file name of the source's folder, relative to the destination's.
bool Reubica(const std::string &valor, const std::string &rel_origen, const std::string &rel_desti, std::string *sortida)
{
    std::string absolut;
    // A stored name is relative to the REL that holds it, so it is first resolved from the
    // source's folder and only then expressed from the destination's. When the destination's path
    // has no folder part, the resolved path is kept. The output is written only on success.
    if (!relcomu::ComposaAmbDirectori(rel_origen.c_str(), valor, &absolut)) return false;
    char cami[MAX_PATH];
    CopiaCadenaAcotada(cami, absolut.c_str(), sizeof cami);
    const std::string carpeta = relcomu::Directori(rel_desti.c_str());
    if (!carpeta.empty() && !DonaCamiRelatiu(carpeta.c_str(), cami)) return false;
    *sortida = cami;
    return true;
}

void CopiaSeccioSimbolitzacioRel(const char *seccio, const std::string &desti, const std::string &origen, int mou)
{
    // A section the source lacks leaves the destination's own section untouched.
    if (!HiHaSeccioINI(seccio, origen.c_str())) return;
    CopiaSeccioINIAFitxer(seccio, desti.c_str(), origen.c_str(), mou);
    ReubicaFitxersSimbolitzacio(seccio, desti.c_str(), origen.c_str());
}

// The sections of every band of the source whose names begin with the prefix, under their own names.
void CopiaSeccionsBandes(const char *prefix, const std::string &desti, const std::string &origen, int mou)
{
    uint32_t n = 0;
    // The list is complete before the first copy, so moving sections out of the source cannot
    // disturb the loop. It belongs to this function and is freed here.
    char **seccions = DonaLlistaSeccionsAmbPrefix(origen.c_str(), &n, prefix, 0);
    if (!seccions) return;
    for (uint32_t i = 0; i < n; i++) CopiaSeccioSimbolitzacioRel(seccions[i], desti, origen, mou);
    AlliberaLlistaCadenes(seccions, n);
}

// The RELs already being copied from: a series that names itself, or two that name each other, would
// otherwise be followed without end.
int CopiaSimbolitzacio(const char *desti, const char *origen, int mou, int mante_enllac, int per_bandes,
                       std::set<std::string> *visitats)
{
    bool desti_dades, origen_dades;
    const std::string rel_d = RelDe(desti, &desti_dades), rel_o = RelDe(origen, &origen_dades);
    // Having no REL on either side counts as nothing to copy, not as a failure.
    if (rel_d.empty() || rel_o.empty()) return 0;
    // With A naming B and B naming A, the second arrival at A fails to insert and returns 0, which
    // ends the chain as a success.
    if (!visitats->insert(rel_o).second) return 0;
    // 2.
    CopiaSeccioSimbolitzacioRel(kColorTextSimbolitzacioRel, rel_d, rel_o, mou);
    CopiaSeccioSimbolitzacioRel(kVisuLlegenda, rel_d, rel_o, mou);
    // 3. The link to the series the layer belongs to.
    for (int n = 1;; n++) {
        const std::string seccio = FormataText("%s:%s%d", "IDENTIFICATION", "AGGREGATION_INFO", n);
        // Links are numbered from 1 without gaps: the first missing number ends the search, and
        // only the first link that passes both tests is used.
        if (!HiHaSeccioINI(seccio.c_str(), rel_o.c_str())) break;
        if (relcomu::ValorRetallat(rel_o.c_str(), seccio.c_str(), "associationType") != "003" ||
            relcomu::ValorRetallat(rel_o.c_str(), seccio.c_str(), "EsRelDeSerie") != "1")
            continue;
        EscriuCadenaINI(seccio.c_str(), "associationType", "003", rel_d.c_str());
        EscriuCadenaINI(seccio.c_str(), "EsRelDeSerie", "1", rel_d.c_str());
        const std::string serie = relcomu::ValorRetallat(rel_o.c_str(), seccio.c_str(), "aggregateDatasetIdentifierFile");
        std::string absolut;
        // The series is copied into the same destination with mou at 0, so its REL keeps its
        // sections, and with mante_enllac at 0, so a series of that series is followed too.
        if (!mante_enllac && !serie.empty() && relcomu::ComposaAmbDirectori(rel_o.c_str(), serie, &absolut) &&
            CopiaSimbolitzacio(rel_d.c_str(), absolut.c_str(), 0, 0, 0, visitats))
            return 1;
        break;
    }
    // 4.
    if (per_bandes) {
        char banda[MAX_PATH] = "";
        uint32_t n_origen = 0, n_desti = 0;
        char no_usat[MAX_PATH];
        DonaNomBandaDeFitxer(no_usat, &n_desti, desti_dades ? desti : "", rel_d.c_str());
        if (origen_dades) DonaNomBandaDeFitxer(banda, &n_origen, origen, rel_o.c_str());
        // One band taken out of a multiband source into a single-band file: its section becomes
        // the general one. For a band "B4", "COLOR_TEXT:B4" ends as "COLOR_TEXT". Every other case
        // keeps the band names.
        if (n_origen > 1 && n_desti == 1 && desti_dades && origen_dades && banda[0]) {
            for (const char *seccio : {kColorTextSimbolitzacioRel, kVisuLlegenda}) {
                const std::string de_banda = FormataText("%s:%s", seccio, banda);
                // Without a section for the band, the general one copied earlier stays.
                if (!HiHaSeccioINI(de_banda.c_str(), rel_o.c_str())) continue;
                CopiaSeccioINIAFitxer(de_banda.c_str(), rel_d.c_str(), rel_o.c_str(), mou);
                // The general section is deleted first, so that the band's section can take its
                // name without leaving two alike.
                EscriuCadenaINI(seccio, nullptr, nullptr, rel_d.c_str());
                CanviaNomSeccioINI(seccio, de_banda.c_str(), rel_d.c_str());
                ReubicaFitxersSimbolitzacio(seccio, rel_d.c_str(), rel_o.c_str());
            }
        } else {
            CopiaSeccionsBandes("COLOR_TEXT:", rel_d, rel_o, mou);
            CopiaSeccionsBandes("VISU_LLEGENDA:", rel_d, rel_o, mou);
        }
    }
    // 5.
    EscriuCadenaINI(nullptr, nullptr, nullptr, rel_d.c_str());
    // The source is written to only when sections are moved out of it.
    if (mou) EscriuCadenaINI(nullptr, nullptr, nullptr, rel_o.c_str());
    return 0;
}

} // namespace

// Unlike the full copy, a missing REL is an error here. The version goes into the destination's
// section even when the source has no Color_Paleta, and the destination's own key then stays as it
// was.
int CopiaPaletaRel(const char *desti, const char *origen)
{
    if (DonaVersioRELACrear() == 1) return 0;
    bool dades;
    const std::string rel_d = RelDe(desti, &dades), rel_o = RelDe(origen, &dades);
    if (rel_d.empty() || rel_o.empty()) return 1;
    const VERSIO_SECCIO versio{4, 10, 0};
    if (!EscriuVersioASeccio(rel_d.c_str(), kColorTextSimbolitzacioRel, "Simb_", &versio)) return 1;
    if (HiHaClauINI(kColorTextSimbolitzacioRel, "Color_Paleta", rel_o.c_str())) {
        std::string valor = relcomu::Valor(rel_o.c_str(), kColorTextSimbolitzacioRel, "Color_Paleta");
        const std::string retallat = relcomu::ValorRetallat(rel_o.c_str(), kColorTextSimbolitzacioRel, "Color_Paleta");
        // An empty or automatic value names no file and is copied as read; anything else is a path
        // that must be relocated.
        if (!retallat.empty() && retallat != VALOR_AUTOMATIC && !Reubica(retallat, rel_o, rel_d, &valor)) return 1;
        if (!EscriuCadenaINI(kColorTextSimbolitzacioRel, "Color_Paleta", valor.c_str(), rel_d.c_str())) return 1;
    }
    EscriuCadenaINI(nullptr, nullptr, nullptr, rel_d.c_str());
    return 0;
}

int CopiaSimbolitzacioRel(const char *desti, const char *origen, int mou, int mante_enllac, int per_bandes)
{
    // A new set for each call, so that an earlier copy never stops a later one from the same REL.
    std::set<std::string> visitats;
    return CopiaSimbolitzacio(desti, origen, mou, mante_enllac, per_bandes, &visitats);
}
