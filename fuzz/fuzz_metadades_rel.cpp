// A layer's metadata read from its REL and its donor's REL, both from outside, then written to another
// REL and read again. The input is the layer's REL, optionally followed by a line "#DONANT#" and the
// text of "donantT.rel" beside it. Whatever they hold, nothing may crash, read out of bounds, leak, loop
// without end or write outside the working folder; a record written and read back is the record that was
// read (but for quality parameters without a measure, which are not written).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "compat/paths.h"
#include "carpeta_fuzz.h"
#include "compat/ui.h"
#include "rel/odbc_dbf.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "metadata/copiamd.h"
#include "metadata/escriumd.h"
#include "metadata/llegeixmd.h"
#include "metadata/qualitat.h"
#include "refsys/cataleg_sr.h"

using carpetafuzz::EscriuFitxer;

namespace {

// Takes out of a quality tree the indicators that hold no measure and the parameters left without
// indicators: they are not written back, so they are left out of the comparison.
void TreuSenseMesures(PARAMETRES_QUALITAT *q)
{
    uint32_t np = 0;
    for (uint32_t i = 0; q->Parametres && i < q->n; i++) {
        PARAMETRE_QUALITAT &p = q->Parametres[i];
        uint32_t ni = 0;
        for (uint32_t j = 0; p.Indicadors && j < p.nIndicadors; j++) {
            if (p.Indicadors[j].nMesures) p.Indicadors[ni++] = p.Indicadors[j];
            else AlliberaIndicadorQualitat(&p.Indicadors[j]);
        }
        p.nIndicadors = ni;
        if (ni) q->Parametres[np++] = p;
        else AlliberaParametreQualitat(&p);
    }
    q->n = np;
    if (!np) {
        free(q->Parametres);
        q->Parametres = nullptr;
    }
}

void TreuSenseMesuresTaula(const BD_TAULA *bd, int fondaria)
{
    // Bands keep their quality elsewhere; only DBF and ODBC fields have a tree of their own.
    if (!bd || !bd->descriptor || (bd->TipusBD != BD_DBF && bd->TipusBD != BD_ODBC) || fondaria > 8) return;
    for (uint32_t i = 0; i < DonaNCampsBD(bd); i++) {
        if (PARAMETRES_QUALITAT *q = DonaParametresQualitatCampBD(bd, i)) TreuSenseMesures(q);
        for (uint32_t j = 0; j < DonaNTaulesAssociadesCampBD(bd, i); j++)
            TreuSenseMesuresTaula(DonaTaulaAssociadaCampBD(bd, i, j), fondaria + 1);
    }
}

void TreuSenseMesures(METADADES_CAPA *md)
{
    TreuSenseMesures(&md->SRH.qualitat);
    TreuSenseMesures(&md->SRVertical.qualitat);
    TreuSenseMesures(&md->DescEspacial.qualitat);
    TreuSenseMesuresTaula(&md->taula, 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    carpetafuzz::Prepara("fuzz_metadades_rel");
    const std::string &carpeta = carpetafuzz::g_carpeta;
    std::string text((const char *)data, size);
    std::string donant;
    size_t sep = text.find("#DONANT#");
    if (sep != std::string::npos) {
        donant = text.substr(sep + 8);
        text.erase(sep);
    }
    EscriuFitxer(carpeta + "/capaP.rel", text);
    EscriuFitxer(carpeta + "/donantT.rel", donant);
    std::string rel = compat::WindowsPath(carpeta + "/capaP.rel");
    std::string sortida = compat::WindowsPath(carpeta + "/sortidaP.rel");

    METADADES_CAPA *md = nullptr;
    int r = LlegeixMetadades(rel.c_str(), &md, nullptr, 0);
    if (md && !(r & MD_ERROR) && EscriuMetadades(sortida.c_str(), md, ESCRIU_MD_REL_BUIT) == 0) {
        METADADES_CAPA *altre = nullptr;
        LlegeixMetadades(sortida.c_str(), &altre, nullptr, 0);
        if (!altre) abort();
        // What was written is read back as the same record.
        TreuSenseMesures(md);
        TreuSenseMesures(altre);
        if (ComparaMetadades(md, altre, 0)) abort();
        AlliberaMetadades(altre);
    }
    AlliberaMetadades(md);
    // Nothing but the RELs may be in the folder.
    for (const auto &e : std::filesystem::directory_iterator(carpeta)) {
        std::string n = e.path().filename().string();
        if (n != "capaP.rel" && n != "donantT.rel" && n != "sortidaP.rel") abort();
    }
    AlliberaCacheINI();
    std::filesystem::remove(carpeta + "/sortidaP.rel");
    AlliberaTaulesCatalegSR();
    return 0;
}
