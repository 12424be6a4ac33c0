// The HTML page and the ISO 19139 document of 1,000 raster layers of a realistic size (8 bands with their
// statistics, a lineage of 20 processes, a legend table joined to a band), written by our template engine
// from the templates of bench/md_xslt, against xsltproc turning the same content, exported once as one XML
// file, into the same documents with the stylesheets beside them. Both sides do the same work: ours reads
// the layers' RELs and writes the documents of all of them into two files, xsltproc reads its XML file and
// writes two files. Both sides are timed in processor time; xsltproc's start-up is taken off each of its
// runs. The same comparison with 5, 20 and 80 processes and with 2, 8 and 32 bands shows how each side's
// cost grows with them: linearly, for ours.
//
// Refuses to run without xsltproc (Debian package xsltproc).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "comparacio.h"
#include "compat/paths.h"
#include "dbf/CapcaDBF.h"
#include "dbf/odbc_dbf.h"
#include "general/cadenes.h"
#include "general/ini.h"
#include "rel/odbc_dbf.h"
#include "general/missatge.h"
#include "general/ordres.h"
#include "general/stb.h"
#include "mdhtml/htm_md.h"
#include "mdhtml/htm_md_families.h"
#include "mdhtml/htm_md_plantilla.h"
#include "mdhtml/htm_md_valors.h"
#include "metadata/bandesmd.h"
#include "metadata/escriumd.h"
#include "metadata/llegeixmd.h"
#include "metadata/metadades.h"
#include "metadata/qualitat_llinatge.h"
#include "refsys/f_snyder.h"
#include "rel/BDGneric.h"
#include "rel/tipusdada.h"
#include "vector/enllac_capes.h"
#include "inici_bench.h"

namespace {

std::string g_carpeta;

const char *const kNomsBandes[] = {"coastal", "blue", "green", "red", "nir", "swir1", "swir2", "pan"};

METADADES_CAPA *Capa(unsigned k, unsigned processos, unsigned bandes)
{
    METADADES_CAPA *md = CreaMetadades();
    md->hierarchyLevel = 2;
    snprintf(md->FileIdentifier, sizeof md->FileIdentifier, "layer-%u", k);
    strcpy(md->metadades.idiomes.idioma[0].codi, "eng");
    snprintf(md->identificacio.DatasetTitle[0], MIDA_TEXT_MD, "Orthoimage sheet %u & its bands", k);
    md->VisioGeneral.summary.text[0] = strdup("A multispectral image of the benchmark <summary>");
    md->VisioGeneral.objects = 'I';
    md->llinatge.statement.text[0] = strdup("Processed from the raw scenes");
    md->llinatge.nProcessos = processos;
    md->llinatge.Processos = (PROCES_LLINATGE *)calloc(processos, sizeof(PROCES_LLINATGE));
    for (unsigned i = 0; i < processos; i++) {
        PROCES_LLINATGE &p = md->llinatge.Processos[i];
        IniciaPeriode(&p.date);
        p.date.inici.any = (int16_t)(2000 + i % 20);
        p.date.inici.mes = (uint8_t)(1 + i % 12);
        p.date.inici.dia = (uint8_t)(1 + i % 28);
        char h[80];
        snprintf(h, sizeof h, "Step %u of the process: correction & resampling", i + 1);
        p.history = strdup(h);
    }
    BD_GENERICA *g = CreaBDGenericaDeTaula(&md->taula);
    g->TractamentVariable = TRACTAMENT_VARIABLE_QC;
    g->banda = CreaBandes(bandes);
    g->nBandes = bandes;
    for (unsigned b = 0; b < bandes; b++) {
        DESCRIPCIO_BANDA &d = g->banda[b];
        char nom[32];
        snprintf(nom, sizeof nom, "%s%u", kNomsBandes[b % 8], b / 8 + 1);
        d.nom = strdup(nom);
        snprintf(d.descripcio[0], sizeof d.descripcio[0], "Reflectance of band %u", b + 1);
        DonaTipusDada(&d.TipusDada, b % 2 ? 2 : 1);
        d.estadistics.Minim = b;
        d.estadistics.Maxim = 255.5 + b;
        d.HiHaNoData = 1;
        d.NoData = 0;
        d.TextNoData = strdup("0");
        d.TractamentVariable = TRACTAMENT_VARIABLE_QC; // a reflectance
        d.columnes = d.files = 1000;
        d.AmpladaCella = d.AlcadaCella = 10;
    }
    // A legend joined to the first band.
    DESCRIPCIO_BANDA &b0 = g->banda[0];
    b0.visible = 3;
    b0.NTaulesAssociades = 1;
    b0.TaulesAssociades = (BD_TAULA *)calloc(1, sizeof(BD_TAULA));
    BDXP *x = CreaBDXP(2);
    OmpleCampBDXP(&x->Camp[0], "CLASS", "Class", 'N', 3, 0, 1);
    OmpleCampBDXP(&x->Camp[1], "LABEL", "Label", 'C', 40, 0, 1);
    x->Camp[0].TractamentVariable = x->Camp[1].TractamentVariable = TRACTAMENT_VARIABLE_CATEGORIC;
    // The legend's file, made once beside the layers, so that a REL naming it reads back.
    const std::string llegenda = g_carpeta + "/legend.dbf";
    CopiaCadenaAcotada(x->NomFitxer, compat::WindowsPath(llegenda).c_str(), sizeof x->NomFitxer);
    if (access(llegenda.c_str(), F_OK) != 0) {
        BDXP *c = CreaBDXP(2);
        OmpleCampBDXP(&c->Camp[0], "CLASS", "Class", 'N', 3, 0, 1);
        OmpleCampBDXP(&c->Camp[1], "LABEL", "Label", 'C', 40, 0, 1);
        if (!CreaDBFDeBDXP(c, compat::WindowsPath(llegenda).c_str(), 0)) abort();
        AlliberaBDXP(c);
    }
    InicialitzaBD(&b0.TaulesAssociades[0], BD_DBF, x, RELACIO_N_1_DICC);
    b0.TaulesAssociades[0].alies = strdup("legend");
    return md;
}

std::string Escapa(const char *t)
{
    std::string r;
    for (; t && *t; t++) {
        switch (*t) {
        case '&': r += "&amp;"; break;
        case '<': r += "&lt;"; break;
        case '>': r += "&gt;"; break;
        case '"': r += "&quot;"; break;
        default: r += *t;
        }
    }
    return r;
}

std::string Real(double v)
{
    char t[40];
    snprintf(t, sizeof t, "%.15g", v);
    return t;
}

// The content of the layers as one XML file: the values the documents show, already in their texts.
void Exporta(const std::vector<METADADES_CAPA *> &capes, const std::string &fitxer)
{
    FILE *f = fopen(fitxer.c_str(), "wb");
    if (!f) abort();
    fputs("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<layers>\n", f);
    for (const METADADES_CAPA *md : capes) {
        std::string s = "<layer id=\"" + Escapa(md->FileIdentifier) + "\"><title>" +
                        Escapa(md->identificacio.DatasetTitle[0]) + "</title><summary>" +
                        Escapa(md->VisioGeneral.summary.text[0]) + "</summary><statement>" +
                        Escapa(md->llinatge.statement.text[0]) + "</statement><bands>";
        const BD_GENERICA *g = (const BD_GENERICA *)md->taula.descriptor;
        for (uint32_t b = 0; b < g->nBandes; b++) {
            const DESCRIPCIO_BANDA &d = g->banda[b];
            s += "<band><name>" + Escapa(d.nom) + "</name><description>" + Escapa(d.descripcio[0]) +
                 "</description><type>" + Escapa(d.TipusDada->nom) + "</type><min>" + Real(d.estadistics.Minim) +
                 "</min><max>" + Real(d.estadistics.Maxim) + "</max><nodata>" + Real(d.NoData) + "</nodata></band>";
        }
        s += "</bands><processes>";
        for (uint32_t i = 0; i < md->llinatge.nProcessos; i++) {
            const PROCES_LLINATGE &p = md->llinatge.Processos[i];
            char *data = DonaDataHoraISO8601MD(&p.date.inici);
            s += "<process><history>" + Escapa(p.history) + "</history><date>" + data + "</date><year>" +
                 std::to_string(p.date.inici.any) + "</year></process>";
            AlliberaValorMD(data);
        }
        s += "</processes><joins>";
        for (uint32_t b = 0; b < g->nBandes; b++)
            for (uint32_t j = 0; j < g->banda[b].NTaulesAssociades; j++) {
                const BD_TAULA &t = g->banda[b].TaulesAssociades[j];
                s += "<table name=\"" + Escapa(t.alies) + " (DBF)\">";
                for (uint32_t c = 0; c < DonaNCampsBD(&t); c++)
                    s += std::string("<field name=\"") + Escapa(DonaNomCampBD(&t, c, 0)) + "\" type=\"" +
                         Escapa(stb(0, DonaTipusCampBD(&t, 0, c) == 'N' ? 9099 : 9100, IDIOMA_ANGLES)) + "\"/>";
                s += "</table>";
            }
        s += "</joins></layer>\n";
        fputs(s.c_str(), f);
    }
    fputs("</layers>\n", f);
    fclose(f);
}

struct Mida {
    unsigned capes, processos, bandes;
    std::string nom;
};

struct Joc {
    Mida mida;
    std::vector<METADADES_CAPA *> capes;
    std::string exportat;
    std::vector<std::string> rels; // the layers written as RELs (Windows forms), which ours reads
};

std::string g_plantilla_htm, g_plantilla_xml, g_xsl_htm, g_xsl_iso;
double g_arrencada = 0;
std::vector<Joc *> g_jocs;

// Writes a whole document file, as xsltproc does with each of its outputs.
void EscriuDocument(const std::string &cami, const std::string &text)
{
    FILE *f = fopen(cami.c_str(), "wb");
    if (!f || fwrite(text.data(), 1, text.size(), f) != text.size()) abort();
    if (fclose(f) != 0) abort();
}

// Ours does the work xsltproc does: reads the layers (their RELs, as xsltproc reads its exported file) and
// writes the two documents of all of them into two files.
size_t Nostre(const Joc &j, std::string *htm = nullptr, std::string *xml = nullptr)
{
    std::string docs[2];
    for (const std::string &rel : j.rels) {
        METADADES_CAPA *md = nullptr;
        if (int r = LlegeixMetadades(rel.c_str(), &md, nullptr, 0); r & MD_ERROR || !md) {
            fprintf(stderr, "the REL %s could not be read (%d)\n", rel.c_str(), r);
            abort();
        }
        for (int k = 0; k < 2; k++) {
            char *t = ExpandeixPlantillaMD(md, (k ? g_plantilla_xml : g_plantilla_htm).c_str(), "dades.rel", 1, "bench", 0,
                                           "Bench", 0, 0, 1, nullptr);
            if (!t) abort();
            docs[k] += t;
            free(t);
        }
        AlliberaMetadades(md);
        OblidaFitxerINI(rel.c_str());
    }
    EscriuDocument(g_carpeta + "/nostra.htm", docs[0]);
    EscriuDocument(g_carpeta + "/nostra.xml", docs[1]);
    if (htm) *htm = docs[0];
    if (xml) *xml = docs[1];
    return docs[0].size() + docs[1].size();
}

bool Xsltproc(const Joc &j)
{
    const std::string sortida = g_carpeta + "/sortida";
    return tvbench::ExecutaParell({"xsltproc", "-o", sortida + ".htm", g_xsl_htm, j.exportat}) &&
           tvbench::ExecutaParell({"xsltproc", "-o", sortida + ".xml", g_xsl_iso, j.exportat});
}

size_t Compta(const std::string &text, const std::string &que)
{
    size_t n = 0;
    for (size_t p = text.find(que); p != std::string::npos; p = text.find(que, p + 1)) n++;
    return n;
}

std::string Llegeix(const std::string &fitxer)
{
    std::string r;
    FILE *f = fopen(fitxer.c_str(), "rb");
    if (!f) return r;
    char b[65536];
    for (size_t n; (n = fread(b, 1, sizeof b, f)) > 0;) r.append(b, n);
    fclose(f);
    return r;
}

// Both sides write the same documents: as many band rows, process steps and joined fields. Ours from the
// RELs it reads are the documents of the layers in memory, byte for byte.
void ComprovaIguals(const Joc &j)
{
    std::string memoria[2];
    for (METADADES_CAPA *md : j.capes)
        for (int k = 0; k < 2; k++) {
            char *t = ExpandeixPlantillaMD(md, (k ? g_plantilla_xml : g_plantilla_htm).c_str(), "dades.rel", 1, "bench",
                                           0, "Bench", 0, 0, 1, nullptr);
            if (!t) abort();
            memoria[k] += t;
            free(t);
        }
    std::string htm, xml;
    Nostre(j, &htm, &xml);
    if (htm != memoria[0] || xml != memoria[1]) {
        fprintf(stderr, "%s: the documents of the RELs read back differ from those of the layers in memory\n",
                j.mida.nom.c_str());
        exit(1);
    }
    const std::string nostre = htm + xml;
    if (!Xsltproc(j)) {
        fprintf(stderr, "xsltproc failed on %s\n", j.exportat.c_str());
        exit(1);
    }
    const std::string peer = Llegeix(g_carpeta + "/sortida.htm") + Llegeix(g_carpeta + "/sortida.xml");
    for (const char *que : {"<TR>", "<LI>", "<H2>", "<gmd:MD_Band>", "<gmd:processStep>", "Step 1 of"}) {
        if (Compta(nostre, que) != Compta(peer, que)) {
            fprintf(stderr, "%s: %zu \"%s\" in ours, %zu in xsltproc's\n", j.mida.nom.c_str(), Compta(nostre, que), que,
                    Compta(peer, que));
            exit(1);
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (int codi; tvbench::Inicia(argc, argv, &codi, EnllacaCapes, tvbench::kAmbMissatges)) return codi;
    if (!tvbench::HiHaParells({"xsltproc"}, "xsltproc")) {
        fprintf(stderr, "bench_htm_md_xslt compares with xsltproc and does not run without it\n");
        return 1;
    }
    ModeMut = 1;
    CanviaIdiomaStb(1);
    std::string res = compat::WindowsPath(std::string(TALVERA_SOURCE_DIR) + "/res");
    DirectoriTreball = strdup(res.c_str());
    const std::string fonts = std::string(TALVERA_SOURCE_DIR) + "/bench/md_xslt/";
    g_plantilla_htm = compat::WindowsPath(fonts + "document.htm");
    g_plantilla_xml = compat::WindowsPath(fonts + "document.xml");
    g_xsl_htm = fonts + "document_html.xsl";
    g_xsl_iso = fonts + "document_iso.xsl";
    char *plantilla = tvbench::PlantillaTemporal("bench_htm_md_xslt_XXXXXX");
    if (!mkdtemp(plantilla)) return 1;
    g_carpeta = plantilla;
    g_arrencada = tvbench::ArrencadaParell({"xsltproc", "--version"});

    const std::vector<Mida> mides = {{1000, 20, 8, "1000 layers, 20 processes, 8 bands"},
                                     {1000, 5, 8, "1000 layers, 5 processes, 8 bands"},
                                     {1000, 80, 8, "1000 layers, 80 processes, 8 bands"},
                                     {1000, 20, 2, "1000 layers, 20 processes, 2 bands"},
                                     {1000, 20, 32, "1000 layers, 20 processes, 32 bands"}};
    for (const Mida &m : mides) {
        Joc *j = new Joc{m, {}, g_carpeta + "/capes_" + std::to_string(g_jocs.size()) + ".xml", {}};
        for (unsigned k = 0; k < m.capes; k++) j->capes.push_back(Capa(k, m.processos, m.bandes));
        Exporta(j->capes, j->exportat);
        for (unsigned k = 0; k < m.capes; k++) {
            j->rels.push_back(compat::WindowsPath(g_carpeta + "/capa" + std::to_string(g_jocs.size()) + "_" +
                                                  std::to_string(k) + "I.rel"));
            if (EscriuMetadades(j->rels.back().c_str(), j->capes[k], 0) != 0) {
                fprintf(stderr, "the REL %s could not be written\n", j->rels.back().c_str());
                return 1;
            }
            OblidaFitxerINI(j->rels.back().c_str());
        }
        ComprovaIguals(*j);
        g_jocs.push_back(j);
        tvbench::ComparaCPU(
            m.nom,
            {{"ours",
              [j](benchmark::State &state) {
                  size_t bytes = 0;
                  for (auto _ : state) bytes += Nostre(*j);
                  state.counters["us_per_layer"] = benchmark::Counter(
                      double(state.iterations()) * j->mida.capes, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
                  state.counters["bytes"] = double(bytes) / double(state.iterations());
              }},
             {"xsltproc",
              [j](benchmark::State &state) {
                  for (auto _ : state) {
                      const double abans = tvbench::TempsCPU();
                      if (!Xsltproc(*j)) state.SkipWithError("xsltproc failed");
                      state.SetIterationTime(std::max(0.0, tvbench::TempsCPU() - abans - 2 * g_arrencada));
                  }
              },
              {},
              true}});
    }
    const int r = tvbench::Executa(argc, argv, [](tvbench::ResumComparacions &resum) {
        // The cost of one process and of one band per layer, from ours' times at 5 and 80 processes and at 2
        // and 32 bands; linear growth gives the same cost per item over both halves of each range.
        auto t = [&](const std::string &nom) { return resum.Temps(nom + "/ours"); };
        const double p5 = t("1000 layers, 5 processes, 8 bands"), p20 = t("1000 layers, 20 processes, 8 bands"),
                     p80 = t("1000 layers, 80 processes, 8 bands");
        const double b2 = t("1000 layers, 20 processes, 2 bands"), b32 = t("1000 layers, 20 processes, 32 bands");
        std::printf("ours per process and layer: %.3f us (5 to 20), %.3f us (20 to 80)\n", (p20 - p5) / 15.0,
                    (p80 - p20) / 60.0);
        std::printf("ours per band and layer: %.3f us (2 to 8), %.3f us (8 to 32)\n", (p20 - b2) / 6.0,
                    (b32 - p20) / 24.0);
    });
    for (Joc *j : g_jocs) {
        for (METADADES_CAPA *md : j->capes) AlliberaMetadades(md);
        for (const std::string &rel : j->rels) unlink(compat::LinuxPath(rel).c_str());
        unlink(j->exportat.c_str());
        delete j;
    }
    unlink((g_carpeta + "/sortida.htm").c_str());
    unlink((g_carpeta + "/sortida.xml").c_str());
    unlink((g_carpeta + "/nostra.htm").c_str());
    unlink((g_carpeta + "/nostra.xml").c_str());
    unlink((g_carpeta + "/legend.dbf").c_str());
    rmdir(g_carpeta.c_str());
    return r;
}
