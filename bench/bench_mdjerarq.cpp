// Reading the metadata of a Layer-sheet of a map series through its four levels (its own REL, its Sheet,
// its Series and the Multiseries) against reading the same REL on its own, for the 1,000 Layer-sheets of a
// Multiseries of 10 Series and 1,000 Sheets. Each Layer-sheet's and each Sheet's REL is dropped from the
// profile cache after its reading, as a program reading each sheet once finds them; the Multiseries and
// Series RELs that every sheet shares stay cached. "ratio" is the hierarchy's time over the plain
// reading's (the aim is 3 or less).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "compat/paths.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/ordres.h"
#include "metadata/llegeixmd.h"
#include "vector/enllac_capes.h"
#include "processos_bench.h"
#include "inici_bench.h"

namespace {

namespace fs = std::filesystem;

// Each index below this writes one Layer-sheet REL and one Sheet REL, so the two path lists in the
// benchmark run in parallel and can share an index.
const int kNFulls = 1000;
// Sheet i belongs to Series i % 10, which gives 100 Layer-sheets to each Series REL.
const int kNSeries = 10;

// The static's initialiser runs on the first call only, so every caller gets the same folder. The
// process id in its name keeps two runs at the same time apart.
std::string CarpetaJerarquia()
{
    static std::string c = [] {
        std::string d = fs::temp_directory_path().string() + "/bench_mdjerarq_" + std::to_string(getpid());
        fs::create_directories(d);
        return d;
    }();
    return c;
}

// Binary mode writes the CR LF pairs of the texts unchanged. A file that cannot be opened stops
// the program, since timings over an incomplete tree would mean nothing.
void EscriuFitxerJerarquia(const std::string &nom, const std::string &text)
{
    FILE *f = fopen((CarpetaJerarquia() + "/" + nom).c_str(), "wb");
    if (!f) abort();
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
}

// The text ends while still inside [METADADES], so what a caller appends before the next section
// header belongs to that section: TextCapaFull adds nOrganismes directly, the others start a new
// section.
std::string CapcaleraJerarquia(const std::string &id, const char *codi, const char *nom, bool amb_pare)
{
    std::string t = "[VERSIO]\r\nVers=4\r\nSubVers=3\r\nVersMetaDades=5\r\nSubVersMetaDades=0\r\n\r\n"
                    "[METADADES]\r\nFileIdentifier=" + id + "\r\nMDIdiom=cat,eng\r\nlanguage=cat,eng\r\n"
                    "hierarchyLevel=" + codi + "\r\nhierarchyLevelName=" + nom + "\r\ndateStamp=20240301\r\n";
    // Every REL but the Multiseries' own names multi.rel as its parent.
    if (amb_pare) t += "parentIdentifierFile1=multi.rel\r\n";
    return t;
}

// The Layer-sheet of sheet i in Series i % 10: a vector layer documented as the model reader's benchmark does.
std::string TextCapaFull(int i)
{
    std::string s = std::to_string(i);
    // The two aggregation blocks link the sheet to its other levels: sheet 37 names serie7.rel
    // with association type 003 and full37.rel with 002. The text has a purpose but deliberately
    // no summary key, because the benchmark checks that a summary arrives from a level above.
    return CapcaleraJerarquia("capa_" + s, "005", "##CapaFull##", true) +
           "nOrganismes=1\r\n\r\n[METADADES:ORGANISME_1]\r\nrole=010\r\nOrganisationName=Institut de prova\r\n"
           "electronicMailAddress1=info@example.org\r\n\r\n"
           "[IDENTIFICATION]\r\nDatasetTitle=Capa full " + s + "\r\nDatasetTitle_eng=Layer-sheet " + s + "\r\n\r\n"
           "[IDENTIFICATION:AGGREGATION_INFO1]\r\naggregateDatasetIdentifierFile=serie" + std::to_string(i % kNSeries) +
           ".rel\r\nassociationType=003\r\nEsRelDeSerie=1\r\n\r\n"
           "[IDENTIFICATION:AGGREGATION_INFO2]\r\naggregateDatasetIdentifierFile=full" + s +
           ".rel\r\nassociationType=002\r\nEsRelDeSerie=1\r\n\r\n"
           "[OVERVIEW]\r\nCreationDate=20240101\r\npurpose=Capa del full\r\n\r\n"
           "[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\r\nHorizontalSystemDefinition=Local\r\nunitats=m\r\nresolution=5\r\n\r\n"
           "[EXTENT]\r\nMinX=400000\r\nMaxX=410000\r\nMinY=4600000\r\nMaxY=4610000\r\n\r\n"
           "[OVERVIEW:ASPECTES_TECNICS]\r\nArcSource=arcs" + s + ".arc\r\n\r\n"
           "[TAULA_PRINCIPAL]\r\nIdGrafic=ID_GRAFIC\r\nTipusRelacio=RELACIO_1_1\r\nNomCamp_1=ID_GRAFIC\r\n"
           "NomCamp_2=NOM\r\n\r\n[TAULA_PRINCIPAL:NOM]\r\ndescriptor=Nom\r\n";
}

// The first call writes the whole tree and later calls return the same list, so it has to be
// called before any timing starts. Element i is the path of the Layer-sheet of sheet i.
std::vector<std::string> &CapesFull()
{
    static std::vector<std::string> capes = [] {
        EscriuFitxerJerarquia("multi.rel", CapcaleraJerarquia("multi", "006", "##Multiserie##", false) +
                                               "\r\n[IDENTIFICATION]\r\ncode=MS\r\ncodeSpace=ICGC\r\n\r\n"
                                               "[OVERVIEW]\r\nsummary=Serie de mapes\r\nsummary_eng=Map series\r\n");
        // Each Series carries a summary of its own besides the one in the Multiseries, so a
        // Layer-sheet can find one at either level.
        for (int s = 0; s < kNSeries; s++)
            EscriuFitxerJerarquia("serie" + std::to_string(s) + ".rel",
                                  CapcaleraJerarquia("serie_" + std::to_string(s), "006", "##Serie##", true) +
                                      "\r\n[OVERVIEW]\r\nsummary=Tema " + std::to_string(s) + "\r\n");
        std::vector<std::string> r;
        for (int i = 0; i < kNFulls; i++) {
            std::string f = std::to_string(i);
            EscriuFitxerJerarquia("full" + f + ".rel", CapcaleraJerarquia("full_" + f, "006", "##Full##", true) +
                                                           "\r\n[EXTENT]\r\nMinX=400000\r\nMaxX=410000\r\n"
                                                           "MinY=4600000\r\nMaxY=4610000\r\n");
            EscriuFitxerJerarquia("capa" + f + "P.rel", TextCapaFull(i));
            // The path is kept in the form the reader takes, and the same string is later used to
            // drop the file from the profile cache.
            r.push_back(compat::WindowsPath(CarpetaJerarquia() + "/capa" + f + "P.rel"));
        }
        return r;
    }();
    return capes;
}

double SegonsJerarquia(std::chrono::steady_clock::time_point a)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

// Both readings of a sheet are timed one after the other within the same pass, so a slow spell of
// the machine tends to touch both sides and disturbs the ratio less.
void BM_LlegeixFullsJerarquia(benchmark::State &state)
{
    std::vector<std::string> &capes = CapesFull();
    std::vector<std::string> fulls;
    // The Sheet paths are built beforehand so that making strings is not counted as reading time.
    for (int i = 0; i < kNFulls; i++)
        fulls.push_back(compat::WindowsPath(CarpetaJerarquia() + "/full" + std::to_string(i) + ".rel"));
    double jerarquia = 0, pla = 0;
    size_t suma = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < capes.size(); i++) {
            auto t = std::chrono::steady_clock::now();
            METADADES_CAPA *md = nullptr;
            // A non-empty summary proves that the upper levels were read, as the Layer-sheet's own
            // REL has none. Without this test a reader that ignored the hierarchy would look fast.
            if (LlegeixMetadades(capes[i].c_str(), &md, nullptr, LLEGEIX_MD_SENSE_TAULA) != 0 || !md ||
                !md->VisioGeneral.summary.text[0])
                abort();
            suma += md->metadades.nOrganismes;
            AlliberaMetadades(md);
            // Dropping the Layer-sheet's REL here also makes the plain reading below start without
            // it in the cache; otherwise that side would skip the file and its parse. The release
            // and both drops count as part of the hierarchy's time.
            OblidaFitxerINI(capes[i].c_str());
            OblidaFitxerINI(fulls[i].c_str());
            jerarquia += SegonsJerarquia(t);

            t = std::chrono::steady_clock::now();
            md = nullptr;
            // The extra flag keeps the reader to this one REL, so the summary is not tested here:
            // it would be empty.
            if (LlegeixMetadades(capes[i].c_str(), &md, nullptr, LLEGEIX_MD_SENSE_TAULA | LLEGEIX_MD_NOMES_AQUEST_REL) !=
                    0 ||
                !md)
                abort();
            suma += md->metadades.nOrganismes;
            AlliberaMetadades(md);
            OblidaFitxerINI(capes[i].c_str());
            pla += SegonsJerarquia(t);
        }
    }
    benchmark::DoNotOptimize(suma);
    // The times are totals over all repetitions, hence the division. One repetition reads 1,000
    // sheets, so a value of 200 ms also means 200 microseconds per sheet. The ratio needs no
    // division, as both totals cover the same repetitions.
    double n = (double)state.iterations();
    state.counters["hierarchy_ms"] = 1000 * jerarquia / n;
    state.counters["plain_ms"] = 1000 * pla / n;
    state.counters["ratio"] = jerarquia / pla;
}

BENCHMARK(BM_LlegeixFullsJerarquia)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    // Start-up comes before anything else, and a non-zero code ends the program with that code.
    if (int codi; tvbench::Inicia(argc, argv, &codi, EnllacaCapes)) return codi;
    ModeMut = 1;
    // The program's tables (the language table the reader looks codes up in) are found in its folder.
    static std::string res = compat::WindowsPath(std::string(TALVERA_SOURCE_DIR) + "/res");
    DirectoriTreball = res.data();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    AlliberaCacheINI();
    // If a filter left the benchmark out, this call creates the folder and removes it at once.
    fs::remove_all(CarpetaJerarquia());
    return 0;
}
