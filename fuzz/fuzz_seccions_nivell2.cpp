// The citation, platform, band radiometry, keyword, topic-category, restriction and duration texts of a
// REL from outside: each section is read, written to another REL and read again. Whatever the REL holds,
// nothing may crash, read out of bounds, leak, size anything from an unchecked count, loop without end or
// write outside the working folder; the citation and the platform part written and read back are those
// that were read (but for periods without a begin year, listed or single, which are not written).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "carpeta_fuzz.h"
#include "compat/paths.h"
#include "general/datahora.h"
#include "general/ini.h"
#include "metadata/metadades.h"
#include "rel/BDGneric.h"
#include "rel/tipusdada.h"

namespace {

std::string ValorN2(const char *rel, const char *seccio, const char *clau)
{
    char b[2048];
    LlegeixCadenaINI(seccio, clau, "", b, sizeof b, rel);
    return b;
}

// Takes out of a list of periods those without a begin year ("20" reads as such a period): a list is
// written without them, so they are left out of the comparison.
void TreuPeriodesSenseInici(PERIODE **llista, uint32_t *n)
{
    uint32_t k = 0;
    for (uint32_t i = 0; *llista && i < *n; i++)
        if ((*llista)[i].inici.any != 0) (*llista)[k++] = (*llista)[i];
    *n = k;
    if (!k) {
        free(*llista);
        *llista = nullptr;
    }
}

// The same for a single period (creation, edition): one without a begin year is not written either.
void TreuPeriodeSenseInici(PERIODE *p)
{
    if (p->inici.any == 0) IniciaPeriode(p);
}

void LlegeixIEscriu(const char *rel, const char *sortida, METADADES_CAPA *md)
{
    CITACIO c;
    InicialitzaCitacio(&c);
    LlegeixCitacio(&c, "CITACIO", rel, md, 0);
    if (EscriuCitacio(&c, "CITACIO", sortida, md, 0x1) == 0) {
        CITACIO d;
        InicialitzaCitacio(&d);
        LlegeixCitacio(&d, "CITACIO", sortida, md, 0x1);
        TreuPeriodesSenseInici(&c.ActualizationDate, &c.nActualizationDate);
        TreuPeriodesSenseInici(&c.PublicationDate, &c.nPublicationDate);
        TreuPeriodeSenseInici(&c.CreationDate);
        TreuPeriodeSenseInici(&c.EditionDate);
        if (ComparaCitacio(&c, &d, 0)) abort();
        AlliberaCitacio(&d);
    }
    AlliberaCitacio(&c);

    LlegeixInfoPlataformaInstrument(rel, md);
    LlegeixParaulesClau(rel, md, 0);
    EscriuInfoPlataformaInstrument(sortida, md);
    EscriuParaulesClau(sortida, md, 0);

    DESCRIPCIO_BANDA banda{};
    banda.NomFitxer = strdup("C:\\b.img");
    DonaTipusDada(&banda.TipusDada, 1);
    DEFECTES_RADIOMETRIA def{};
    strcpy(def.unitatsWavelength, "?");
    strcpy(def.unitatsL, "?");
    def.ToneGradation = -1;
    def.CalibRadiom = 3;
    LlegeixRadiometriaBanda(&banda, "BANDA", rel, &def);
    EscriuRadiometriaBanda(&banda, "BANDA", sortida, &def);
    free(banda.radiometria);
    free(banda.NomFitxer);

    std::string t = ValorN2(rel, "IDENTIFICATION", "topicCategory");
    CATEGORIES_TEMA tema{};
    LlegeixTopicCategories(t.c_str(), &tema);
    DonaCodisTopicCategory(&tema);
    std::string separador = ValorN2(rel, "IDENTIFICATION", "separador");
    DonaTextConjuntTopicCategory(&tema, TEXT_CONJUNT_NOMS, 0, separador.c_str(), 1);
    uint8_t restriccions = 0;
    LlegeixCodisRestriccio(ValorN2(rel, "CONSTRAINTS", "accessConstraints").c_str(), &restriccions);
    DonaTextConjuntRestriccions(&restriccions, TEXT_CONJUNT_NOMS, 0, separador.c_str());

    std::string durada = ValorN2(rel, "MAINTENANCE", "ContentMaintenancePeriode");
    std::vector<char> b(durada.begin(), durada.end());
    b.push_back(0);
    if (DURADA *d = LlegeixDuradaISO8601(b.data())) {
        char text[256];
        FormataDuradaISO8601(text, sizeof text, d);
        free(d);
    }
    DonaCodiFrequenciaManteniment(ValorN2(rel, "MAINTENANCE", "ContentMaintenanceCode").c_str());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    carpetafuzz::Prepara("fuzz_seccions_nivell2");
    const std::string &carpeta = carpetafuzz::g_carpeta;
    carpetafuzz::EscriuFitxer(carpeta + "/entrada.rel", (const char *)data, size);
    std::string rel = compat::WindowsPath(carpeta + "/entrada.rel");
    std::string sortida = compat::WindowsPath(carpeta + "/sortida.rel");
    METADADES_CAPA *md = CreaMetadades();
    if (md) {
        strcpy(md->metadades.idiomes.idioma[0].codi, "cat");
        strcpy(md->metadades.idiomes.idioma[1].codi, "eng");
        strcpy(md->metadades.idiomes.idioma[2].codi, "fra");
        md->SRH.tipus = SRH_CARTOGRAFIC;
        LlegeixIEscriu(rel.c_str(), sortida.c_str(), md);
        METADADES_CAPA *altre = CreaMetadades();
        if (altre) {
            altre->metadades.idiomes = md->metadades.idiomes;
            LlegeixInfoPlataformaInstrument(sortida.c_str(), altre);
            LlegeixParaulesClau(sortida.c_str(), altre, 0);
            if (ComparaInfoPlataformaInstrument(md->VisioGeneral.AspectesTecnics.PlataformaInstrument,
                                                altre->VisioGeneral.AspectesTecnics.PlataformaInstrument))
                abort();
            AlliberaMetadades(altre);
        }
        AlliberaMetadades(md);
    }
    // Nothing but the two RELs may be in the folder.
    for (const auto &e : std::filesystem::directory_iterator(carpeta)) {
        std::string n = e.path().filename().string();
        if (n != "entrada.rel" && n != "sortida.rel") abort();
    }
    std::filesystem::remove(carpeta + "/sortida.rel");
    AlliberaCacheINI();
    return 0;
}
