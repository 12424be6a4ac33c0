// Would writing a raster's metadata drop bands that the REL on disk documents? And the reference systems
// that one layer's REL hands to another's record.
#include <cstdlib>
#include <string>
#include <vector>

#include <windows.h>

#include "rel/odbc_dbf.h"
#include "general/datfitx.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "metadata/escriumd.h"
#include "metadata/llegeixmd.h"
#include "metadata/mdjerarq.h"
#include "metadata/metadata_seccions.h"
#include "rel/BDGneric.h"
#include "rel/versrel.h"

int ComprovaBandesMetadadesDisc(const char *rel, int tipus, const void *dades, uint32_t n, int pregunta)
{
    std::vector<std::string> noves;
    if (tipus == 1 && dades) {
        const METADADES_CAPA *md = (const METADADES_CAPA *)dades;
        // Without a band table the record names no band files: there is nothing to compare.
        if (md->taula.TipusBD != BD_BANDES || !md->taula.descriptor) return 0;
        noves = FitxersBandesMD(nullptr, md);
    } else if (tipus == 2 && dades && n) {
        const char *const *noms = (const char *const *)dades;
        for (uint32_t i = 0; i < n; i++)
            if (noms[i]) noves.push_back(noms[i]);
    } else
        return 2;
    if (!rel || AccesFitxer(rel, 0) != 0 || !EsVersioREL4(rel)) return 0;
    METADADES_CAPA *disc = nullptr;
    // The band files come from the REL's band table; one that does not open leaves those the REL names.
    LlegeixMetadades(rel, &disc, nullptr, LLEGEIX_MD_SENSE_NIVELL2);
    if (!disc) return 0;
    std::vector<std::string> perdudes;
    for (const std::string &b : FitxersBandesMD(rel, disc)) {
        bool hi_es = false;
        for (const std::string &nova : noves)
            if (!_stricmp(b.c_str(), nova.c_str()) || EsMateixFitxer(b.c_str(), nova.c_str(), 0, nullptr) == 1) hi_es = true;
        if (!hi_es) perdudes.push_back(b);
    }
    AlliberaMetadades(disc);
    if (perdudes.empty()) return 0;
    if (!pregunta) return 4;
    std::string text = FormataText("%s %s:\n\n    %s\n", stb(0, 610, IDIOMA_ACTUAL), stb(1, 611, IDIOMA_ACTUAL), perdudes[0].c_str());
    for (size_t i = 1; i < perdudes.size(); i++) text += FormataText("    %s\n", perdudes[i].c_str());
    text += FormataText("\n%s", stb(0, 510, IDIOMA_ACTUAL));
    int r = MostraCaixaMissatge(nullptr, text.c_str(), DonaBannerPrograma(), MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2, IDYES);
    return r == IDYES ? 0 : 4;
}

int CopiaSRHDeREL(const char *rel, METADADES_CAPA *md, int construeix)
{
    return HeretaSRHDeFitxerGerma(rel, md, construeix);
}
