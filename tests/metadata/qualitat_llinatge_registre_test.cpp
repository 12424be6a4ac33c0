// The running process recorded in the REL of a data file and of the files of a vector layer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "general/ini.h"
#include "general/ordres.h"
#include "metadata/escriumd.h"
#include "metadata/llegeixmd.h"
#include "metadata/qualitat.h"
#include "testenv.h"

namespace {

const char *const kRelRegistre = "[VERSIO]\nVers=4\nSubVers=3\nVersMetaDades=5\nSubVersMetaDades=0\n"
                                 "[METADADES]\nFileIdentifier=capa_registre\nMDIdiom=cat\nlanguage=cat\n";
// A newer metadata version than the one this library reads.
const char *const kRelRegistreNou = "[VERSIO]\nVers=4\nSubVers=3\nVersMetaDades=6\nSubVersMetaDades=0\n"
                                    "[METADADES]\nFileIdentifier=capa_registre\n";

// The histories of the processes of the lineage in the REL of a file, as read back from disk.
std::vector<std::string> HistoriesRegistrades(const std::string &fitxer, const std::string &rel)
{
    OblidaFitxerINI(rel.c_str());
    METADADES_CAPA *md = nullptr;
    std::vector<std::string> r;
    if (LlegeixMetadades(fitxer.c_str(), &md, nullptr, 0) & MD_ERROR) r.push_back("<not read>");
    for (uint32_t i = 0; md && md->llinatge.Processos && i < md->llinatge.nProcessos; i++)
        r.push_back(md->llinatge.Processos[i].history ? md->llinatge.Processos[i].history : "");
    if (md) AlliberaMetadades(md);
    return r;
}

} // namespace

TEST(RegistraProcesEnFitxersCapa, TheRunningProcessReachesTheRelsOfTheFilesAsked)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    tvtest::ResetUser();
    std::string dir = tvtest::NewFolder("llinatge_registre");
    std::string w = tvtest::W(dir);
    // The arguments name a program that is never started for its build date; the history is the
    // process's own command line.
    std::string arguments = "\"" + w + "\\eina.cgi\" /MODE=2";
    AlliberaArguments();
    PreparaArgumentsLiniaComandes(arguments.c_str());
    const std::string linia = GetCommandLineA();
    const std::vector<std::string> una{linia}, cap{};
    struct Cas {
        const char *nom;
        const char *dades;    // data file passed, in the test folder; null: no file
        int flags;
        bool amb_registre;    // a record of the caller's is given
        int resultat;
        // Per data file in the folder: the REL text written before, and the histories read back after.
        std::vector<std::pair<std::string, std::string>> rels;
        std::vector<std::vector<std::string>> esperat;
    } casos[] = {
        {"null file", nullptr, REGISTRA_PROCES_FITXER, false, 1, {}, {}},
        {"data file", "a.img", REGISTRA_PROCES_FITXER, false, 0, {{"a.img", kRelRegistre}}, {una}},
        {"unreadable REL", "b.img", REGISTRA_PROCES_FITXER, false, 1, {{"b.img", kRelRegistreNou}}, {{"<not read>"}}},
        {"record given: REL untouched", "c.img", REGISTRA_PROCES_FITXER, true, 0, {{"c.img", kRelRegistre}}, {cap}},
        {"polygons and arcs, not the nodes", "d.pol", REGISTRA_PROCES_POL | REGISTRA_PROCES_ARC, false, 0,
         {{"d.pol", std::string(kRelRegistre) + "[OVERVIEW:ASPECTES_TECNICS]\nArcSource=d.arc\n"}, {"d.arc", kRelRegistre}, {"d.nod", kRelRegistre}}, {una, una, cap}},
        {"points of a data file", "e.img", REGISTRA_PROCES_PNT, false, 0,
         {{"e.img", kRelRegistre}, {"e.pnt", kRelRegistre}}, {cap, una}},
        {"arcs read, nodes unreadable", "f.arc", REGISTRA_PROCES_ARC | REGISTRA_PROCES_NOD, false, 1,
         {{"f.arc", kRelRegistre}, {"f.nod", kRelRegistreNou}}, {una, {"<not read>"}}},
    };
    // The REL of each data file: the name, one letter for a vector file's kind, ".rel".
    auto rel_de = [](const std::string &dades) {
        std::string base = dades.substr(0, dades.size() - 4), ext = dades.substr(dades.size() - 3);
        const char *lletra = ext == "pol" ? "P" : ext == "arc" ? "A" : ext == "nod" ? "N" : ext == "pnt" ? "T" : "I";
        return base + lletra + ".rel";
    };
    for (const Cas &c : casos) {
        for (const auto &[dades, text] : c.rels) {
            tvtest::WriteFile(dir + "/" + dades, "x");
            tvtest::WriteFile(dir + "/" + rel_de(dades), text);
            OblidaFitxerINI((w + "\\" + rel_de(dades)).c_str());
        }
        std::string fitxer = c.dades ? w + "\\" + c.dades : "";
        METADADES_CAPA *md = c.amb_registre ? CreaMetadades() : nullptr;
        EnregistraLlinatge = 0;
        EXPECT_EQ(RegistraProcesEnFitxersCapa(c.dades ? fitxer.c_str() : nullptr, md, c.flags), c.resultat) << c.nom;
        EXPECT_EQ(EnregistraLlinatge, 0) << c.nom;
        EnregistraLlinatge = 1;
        if (md) {
            ASSERT_EQ(md->llinatge.nProcessos, 1u) << c.nom;
            EXPECT_STREQ(md->llinatge.Processos[0].history, linia.c_str()) << c.nom;
            AlliberaMetadades(md);
        }
        for (size_t i = 0; i < c.rels.size(); i++)
            EXPECT_EQ(HistoriesRegistrades(w + "\\" + c.rels[i].first, w + "\\" + rel_de(c.rels[i].first)),
                      c.esperat[i])
                << c.nom << " " << c.rels[i].first;
    }
    AlliberaArguments();
}
