// The ISO 19139 metadata documents of 100 and 1,000 layers (each with 8 bands, 20 lineage processes, three
// parties, constraints and a distributor) expanded from the project's ISO template in memory. The time per
// layer must stay flat as the number of layers grows: every layer costs the same.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "compat/paths.h"
#include "general/missatge.h"
#include "general/ordres.h"
#include "general/stb.h"
#include "mdhtml/htm_md.h"
#include "mdhtml/htm_md_plantilla.h"
#include "metadata/bandesmd.h"
#include "metadata/metadades.h"
#include "metadata/qualitat_llinatge.h"
#include "refsys/f_snyder.h"
#include "rel/BDGneric.h"
#include "vector/enllac_capes.h"
#include "processos_bench.h"
#include "inici_bench.h"

namespace {

// Returns a calloc'd array that the caller owns, with each element initialised before its name and
// role are filled in. Roles cycle through 0 to 3, so the three parties used here get 0, 1 and 2.
DADES_ORGANISME *Parts(uint32_t n)
{
    DADES_ORGANISME *o = (DADES_ORGANISME *)calloc(n, sizeof(DADES_ORGANISME));
    for (uint32_t i = 0; i < n; i++) {
        InicialitzaOrganisme(&o[i]);
        snprintf(o[i].OrganisationName, sizeof o[i].OrganisationName, "Organisation %u", i);
        o[i].role = (uint8_t)(i % 4);
    }
    return o;
}

// Only the identifier, the title and the envelope depend on k, so all layers have the same
// structure and the time per layer can be compared between sizes. The benchmark releases the
// result with AlliberaMetadades.
METADADES_CAPA *Capa(unsigned k)
{
    METADADES_CAPA *md = CreaMetadades();
    md->hierarchyLevel = 2;
    snprintf(md->FileIdentifier, sizeof md->FileIdentifier, "layer-%u", k);
    strcpy(md->metadades.idiomes.idioma[0].codi, "eng");
    // Whatever array CreaMetadades left here is released before the pointer is replaced, or it
    // would leak; free accepts null too.
    free(md->metadades.language);
    md->metadades.nLanguage = 1;
    md->metadades.language = (IDIOMA_DADES *)calloc(1, sizeof(IDIOMA_DADES));
    strcpy(md->metadades.language[0].codi, "eng");
    md->metadades.nOrganismes = 3;
    md->metadades.Organismes = Parts(3);
    snprintf(md->identificacio.DatasetTitle[0], MIDA_TEXT_MD, "Layer %u", k);
    strcpy(md->identificacio.code, "BENCH");
    // Sets the 19 low bits, 0 to 18.
    md->identificacio.topicCategory.bits = 0x7FFFF;
    // The ampersand is reserved in XML and cannot stand raw in a well-formed document.
    md->VisioGeneral.summary.text[0] = strdup("A layer of the benchmark & its summary");
    md->VisioGeneral.nOrganismes = 3;
    md->VisioGeneral.Organismes = Parts(3);
    md->VisioGeneral.nConstraints = md->VisioGeneral.nMaxConstraints = 1;
    md->VisioGeneral.CONSTRAINTS = (RESTRICCIO *)calloc(1, sizeof(RESTRICCIO));
    md->VisioGeneral.CONSTRAINTS[0].tipusConstraints = TIPUS_RESTRICCIO_LEGAL;
    md->VisioGeneral.CONSTRAINTS[0].Legal = (RESTRICCIO_LEGAL *)calloc(1, sizeof(RESTRICCIO_LEGAL));
    md->VisioGeneral.CONSTRAINTS[0].Legal->accessConstraints = 0x11;
    md->VisioGeneral.objects = 'I';
    md->VisioGeneral.AspectesTecnics.columns = 4000;
    md->VisioGeneral.AspectesTecnics.rows = 3000;
    // g stays reachable through the layer's table, so it is not released here.
    BD_GENERICA *g = CreaBDGenericaDeTaula(&md->taula);
    g->banda = CreaBandes(8);
    // Must match the number passed to CreaBandes, since code walking the bands relies on this
    // count.
    g->nBandes = 8;
    md->llinatge.statement.text[0] = strdup("Processed in twenty steps");
    md->llinatge.nProcessos = 20;
    md->llinatge.Processos = (PROCES_LLINATGE *)calloc(20, sizeof(PROCES_LLINATGE));
    for (int i = 0; i < 20; i++) {
        IniciaPeriode(&md->llinatge.Processos[i].date);
        md->llinatge.Processos[i].history = strdup("A step of the process");
    }
    md->distribucio.nDistributors = 1;
    md->distribucio.Distributors = (DISTRIBUIDOR *)calloc(1, sizeof(DISTRIBUIDOR));
    InicialitzaOrganisme(&md->distribucio.Distributors[0].organisme);
    strcpy(md->distribucio.Distributors[0].organisme.OrganisationName, "Distributor");
    md->SRH.tipus = SRH_CARTOGRAFIC;
    strcpy(md->SRH.HorizontalSystemIdentifier, "UTM-31N-ETRS89");
    strcpy(md->SRH.unitats, "m");
    // The extent is 40,000 by 30,000 m, which over 4000 columns and 3000 rows makes 10 m cells.
    // Each layer shifts by k metres in the first axis: k = 5 gives 400005 to 440005.
    md->DescEspacial.env = ENVOLUPANT{400000.0 + k, 440000.0 + k, 4600000.0, 4630000.0};
    return md;
}

// The layers are built before the timed loop and released after it, so the timing covers the
// expansion, the strlen and the release of each document.
void BM_DocumentsISO(benchmark::State &state)
{
    const unsigned n = (unsigned)state.range(0);
    std::vector<METADADES_CAPA *> capes;
    for (unsigned k = 0; k < n; k++) capes.push_back(Capa(k));
    const std::string plantilla =
        compat::WindowsPath(std::string(TALVERA_SOURCE_DIR) + "/tests/fixtures/mdhtml/iso19139.xml");
    size_t bytes = 0;
    for (auto _ : state) {
        for (METADADES_CAPA *md : capes) {
            char *informe = nullptr;
            char *t = ExpandeixPlantillaMD(md, plantilla.c_str(), "dades.rel", 1, "bench", 0, "Bench", 0, 0, 1,
                                           &informe);
            if (!t) abort();
            bytes += strlen(t);
            free(t);
            // The report is global memory, unlike the document, which goes to free; GlobalFree
            // takes a handle, so it is recovered from the pointer first.
            if (informe) GlobalFree(GlobalHandle(informe));
        }
    }
    // The inverted rate is elapsed seconds divided by layers expanded: 3 iterations of 100 layers
    // in 0.6 s give 0.002 s.
    state.counters["us_per_layer"] =
        benchmark::Counter(double(state.iterations()) * n, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // bytes accumulates over all iterations and layers, hence both divisions.
    state.counters["bytes_per_layer"] = double(bytes) / double(state.iterations()) / n;
    for (METADADES_CAPA *md : capes) AlliberaMetadades(md);
}

// Fixing three iterations means exactly 300 and 3000 expansions in the timed loops.
BENCHMARK(BM_DocumentsISO)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    if (int codi; tvbench::Inicia(argc, argv, &codi, EnllacaCapes)) return codi;
    ModeMut = 1;
    std::string taules = compat::WindowsPath(std::string(TALVERA_SOURCE_DIR) + "/res/inst_qx10.exe");
    if (IniciaStb(taules.c_str(), 13) != 0) return 1;
    CanviaIdiomaStb(1);
    // The reference-system catalogue of the extents.
    std::string res = compat::WindowsPath(std::string(TALVERA_SOURCE_DIR) + "/res");
    // Set before the benchmarks run, because the layers are built and expanded inside them.
    DirectoriTreball = strdup(res.c_str());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
