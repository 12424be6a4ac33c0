// Dataset file lists: the list's own rules (case, relations, levels), a list that runs out of memory, and the
// lists of raster, vector, shapefile and GML datasets, written out by hand from the companion tables.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <compat/target.h>

#include "general/memoria.h"
#include "qxz/conjdades.h"
#include "rel/nomrel.h"
#include "ajuts_conjunt.h"
#include "ajuts_extreu.h"
#include "../dbf/dbf_util.h"

namespace {

int crides_fins_fallada = -1;
void *ReassignacioConjuntQueFalla(void *bloc, size_t nova, size_t antiga)
{
    if (crides_fins_fallada == 0) return nullptr;
    if (crides_fins_fallada > 0) crides_fins_fallada--;
    return ReassignaMemoriaAmbZeros(bloc, nova, antiga);
}

struct AllocadorDeProva {
    AllocadorDeProva() { ReassignaLlistaConjuntDades = ReassignacioConjuntQueFalla; }
    ~AllocadorDeProva()
    {
        ReassignaLlistaConjuntDades = ReassignaMemoriaAmbZeros;
        crides_fins_fallada = -1;
    }
};

const char *const kRELActual = "[VERSIO]\r\nVersMetaDades=4\r\n";

// The collectors read a table's header and fields: a table of one character field holding no file name.
std::string TaulaSenseNomsConjunt() { return dbftest::FesDBF({{"NOM", 'C', 8}}, {"cap     "}) + "\x1A"; }

bool EsTaulaConjunt(const std::string &f) { return f.size() > 4 && f.compare(f.size() - 4, 4, ".dbf") == 0; }

} // namespace

TEST(DatasetFileList, NamesRelationsAndLevelsFollowTheListRules)
{
    LLISTA_FITXERS_CONJUNT_DADES l{};
    EXPECT_EQ(CercaFitxerLlista(&l, "a.img"), -1);
    EXPECT_EQ(AfegeixFitxerLlista(&l, "C:\\d\\a.img", -1, 0), 0);
    EXPECT_EQ(l.n_rel, 0) << "the starting file has no parent";
    EXPECT_EQ(AfegeixFitxerLlista(&l, "c:\\D\\A.IMG", -1, 0), 0) << "case does not make a new entry";
    EXPECT_EQ(l.n, 1);
    EXPECT_EQ(AfegeixFitxerLlista(&l, "b.rel", 0, 10), 1);
    EXPECT_EQ(AfegeixFitxerLlista(&l, "b.rel", 0, 9), 1) << "the first kind of a pair stays";
    EXPECT_EQ(AfegeixFitxerLlista(&l, "c.dbf", 1, 6), 2);
    EXPECT_EQ(AfegeixFitxerLlista(&l, "c.dbf", 0, 7), 2);
    l.nivell = 3;
    EXPECT_EQ(AfegeixFitxerLlista(&l, "d.doc", 0, 12), 3);
    std::vector<EntradaLlista> esperat = {
        {"C:\\d\\a.img", -1, 0, 0}, {"b.rel", 0, 10, 0}, {"c.dbf", 1, 6, 0}, {"d.doc", 0, 12, 3}};
    // c.dbf is the child of both: the helper shows its last parent's relation; its first is checked below.
    EXPECT_EQ(LlegeixLlistaConjunt(l, ""), esperat);
    // Grouped by parent: the records of parent 0, then that of parent 1.
    ASSERT_EQ(AgrupaRelacionsLlista(&l), 0);
    ASSERT_EQ(l.n_rel, 4);
    EXPECT_EQ(l.n_relacions[0], 3);
    EXPECT_EQ(l.n_relacions[1], 1);
    EXPECT_EQ(l.relacions[3].fill, 2);
    EXPECT_EQ(l.relacions[3].tipus, 6u);
    AlliberaLlistaFitxersConjuntDades(&l);
    EXPECT_EQ(l.n, 0);
    EXPECT_EQ(l.noms, nullptr);
    AlliberaLlistaFitxersConjuntDades(&l);
}

// Relations added in any parent order stay grouped by parent, each group in the order it was added and a
// repeated pair kept once, as a plain list of lists per parent has them; each group starts where the
// counts before it end. Many entries, so the kept starts are used and brought up to date many times.
TEST(DatasetFileList, ManyParentsKeepTheirRelationsGroupedInOrder)
{
    LLISTA_FITXERS_CONJUNT_DADES l{};
    std::vector<std::vector<std::pair<int32_t, uint32_t>>> model;
    uint32_t llavor = 12345;
    auto seguent = [&]() { return llavor = llavor * 1103515245u + 12345u, (llavor >> 8); };
    ASSERT_EQ(AfegeixFitxerLlista(&l, "arrel.qxm", -1, 0), 0);
    model.emplace_back();
    for (int i = 1; i < 1500; i++) {
        int32_t pare = int32_t(seguent() % uint32_t(i));
        uint32_t tipus = seguent() % 20;
        std::string nom = "f" + std::to_string(i) + ".dat";
        ASSERT_EQ(AfegeixFitxerLlista(&l, nom.c_str(), pare, tipus), i);
        model.emplace_back();
        model[size_t(pare)].push_back({i, tipus});
        // A second parent for an older entry, and now and then the same pair again (kept once).
        int32_t altre = int32_t(seguent() % uint32_t(i + 1)), fill = int32_t(seguent() % uint32_t(i + 1));
        ASSERT_EQ(AfegeixRelacioLlista(&l, altre, fill, 3), 0);
        bool ja = false;
        for (const auto &r : model[size_t(altre)]) ja = ja || r.first == fill;
        if (!ja) model[size_t(altre)].push_back({fill, 3});
        if (i % 7 == 0) {
            ASSERT_EQ(AfegeixRelacioLlista(&l, pare, i, 99), 0);
        }
    }
    ASSERT_EQ(l.n, int32_t(model.size()));
    ASSERT_EQ(AgrupaRelacionsLlista(&l), 0);
    int32_t r = 0;
    for (size_t p = 0; p < model.size(); p++) {
        ASSERT_EQ(l.n_relacions[p], int32_t(model[p].size())) << "parent " << p;
        EXPECT_EQ(IniciRelacionsLlista(&l, int32_t(p)), r) << "parent " << p;
        for (const auto &esperada : model[p]) {
            ASSERT_EQ(l.relacions[r].fill, esperada.first) << "parent " << p;
            ASSERT_EQ(l.relacions[r].tipus, esperada.second) << "parent " << p;
            r++;
        }
    }
    EXPECT_EQ(l.n_rel, r);
    AlliberaLlistaFitxersConjuntDades(&l);
}

// Relations added with their parents interleaved read back grouped by parent, each group in the order of its
// adds and a repeated pair once; adds after a grouping are grouped again on the next one.
TEST(DatasetFileList, InterleavedParentsAreGroupedWhenAsked)
{
    struct Relacio {
        int32_t pare, fill;
        uint32_t tipus;
    };
    struct Etapa {
        std::vector<Relacio> afegides;  // a child past the entries so far is added as a new entry
        std::vector<std::pair<int32_t, uint32_t>> agrupades;
        std::vector<int32_t> inicis;    // of entries 0 .. n
    } etapes[] = {
        {{{2, 3, 1}, {0, 1, 2}, {2, 4, 3}, {0, 2, 4}, {1, 4, 5}, {0, 1, 9}, {2, 3, 7}, {0, 3, 6}},
         {{1, 2}, {2, 4}, {3, 6}, {4, 5}, {3, 1}, {4, 3}},
         {0, 3, 4, 6, 6, 6}},
        {{{1, 0, 8}, {3, 5, 11}, {0, 5, 12}, {5, 5, 13}},
         {{1, 2}, {2, 4}, {3, 6}, {5, 12}, {4, 5}, {0, 8}, {3, 1}, {4, 3}, {5, 11}, {5, 13}},
         {0, 4, 6, 8, 9, 9, 10}},
    };
    LLISTA_FITXERS_CONJUNT_DADES l{};
    for (int i = 0; i < 5; i++) ASSERT_EQ(AfegeixFitxerLlista(&l, ("e" + std::to_string(i)).c_str(), -1, 0), i);
    int etapa = 0;
    for (const Etapa &e : etapes) {
        SCOPED_TRACE("stage " + std::to_string(etapa++));
        for (const Relacio &r : e.afegides) {
            if (r.fill >= l.n) {
                ASSERT_EQ(AfegeixFitxerLlista(&l, ("e" + std::to_string(r.fill)).c_str(), r.pare, r.tipus), r.fill);
            } else {
                ASSERT_EQ(AfegeixRelacioLlista(&l, r.pare, r.fill, r.tipus), 0);
            }
        }
        EXPECT_EQ(RelacionsLlistaAgrupades(&l), 0);
        ASSERT_EQ(AgrupaRelacionsLlista(&l), 0);
        EXPECT_EQ(RelacionsLlistaAgrupades(&l), 1);
        ASSERT_EQ(l.n_rel, int32_t(e.agrupades.size()));
        for (size_t k = 0; k < e.agrupades.size(); k++) {
            EXPECT_EQ(l.relacions[k].fill, e.agrupades[k].first) << "relation " << k;
            EXPECT_EQ(l.relacions[k].tipus, e.agrupades[k].second) << "relation " << k;
        }
        ASSERT_EQ(int32_t(e.inicis.size()), l.n + 1);
        for (int32_t p = 0; p <= l.n; p++) EXPECT_EQ(IniciRelacionsLlista(&l, p), e.inicis[size_t(p)]) << "entry " << p;
    }
    AlliberaLlistaFitxersConjuntDades(&l);
}

// A path names one file however its separators are written: a map may name a table with '/' and its REL
// with '\'. Case is ignored as before; other differences still make other entries.
TEST(DatasetFileList, EitherSeparatorNamesTheSameEntry)
{
    struct Cas {
        const char *llistat, *cercat;
        bool mateix;
    } casos[] = {
        {"C:\\d\\taules\\t.dbf", "C:\\d\\taules/t.dbf", true},
        {"C:/d/taules/t.dbf", "c:\\D\\TAULES\\T.DBF", true},
        {"taules/t.dbf", "TAULES\\t.dbf", true},
        {"C:\\d\\taules\\t.dbf", "C:\\d\\taules\\t.dbf.rel", false},
        {"C:\\d\\taules\\t.dbf", "C:\\d\\taules2\\t.dbf", false},
        {"C:\\d\\t-a.dbf", "C:\\d\\t_a.dbf", false},
        // Names folded eight characters at a time: differences at every place of a word and past it.
        {"abcdefg", "ABCDEFG", true},
        {"abcdefgh", "abcdefgH", true},
        {"abcdefgh", "abcdefgi", false},
        {"abcdefghi", "ABCDEFGH", false},
        {"abcdefghijklmnop/q", "ABCDEFGHIJKLMNOP\\Q", true},
        {"xbcdefghijklmnopq", "abcdefghijklmnopq", false},
        {"C:\\dades\\taules\\llarg\\p00001.dbf", "C:\\dades\\taules\\llarg\\p00002.dbf", false},
        // Only ASCII letters fold: the bytes around A-Z and a-z, and letters of the code page, stay apart.
        {"C:\\d\\@[`{.dbf", "C:\\d\\`{@[.dbf", false},
        {"C:\\d\\caf\xC9s.dbf", "C:\\d\\caf\xE9s.dbf", false},
        {"C:\\d\\\xC1\xDA\xC0.dbf", "C:\\d\\\xC1\xDA\xC0.DBF", true},
        {"C:\\d\\\xC1.dbf", "C:\\d\\\xE1.dbf", false},
        {"C:\\d\\\xAF.dbf", "C:\\d\\/.dbf", false},
        {"C:\\d\\\xDC.dbf", "C:\\d\\\\.dbf", false},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(std::string(c.llistat) + " / " + c.cercat);
        LLISTA_FITXERS_CONJUNT_DADES l{};
        ASSERT_EQ(AfegeixFitxerLlista(&l, c.llistat, -1, 0), 0);
        EXPECT_EQ(CercaFitxerLlista(&l, c.cercat), c.mateix ? 0 : -1);
        EXPECT_EQ(AfegeixFitxerLlista(&l, c.cercat, 0, 9), c.mateix ? 0 : 1);
        EXPECT_EQ(l.n, c.mateix ? 1 : 2);
        EXPECT_EQ(ComparaCamiLlista(c.llistat, c.cercat) == 0, c.mateix);
        EXPECT_EQ(ClauCamiLlista(c.llistat) == ClauCamiLlista(c.cercat), c.mateix);
        // Sets of paths hash a name as they compare it.
        if (c.mateix) {
            EXPECT_EQ(HashCamiLlista(c.llistat), HashCamiLlista(c.cercat));
        }
        AlliberaLlistaFitxersConjuntDades(&l);
    }
    // The order of two paths is that of their first characters that differ once folded, '\\' standing for '/'.
    struct Ordre {
        const char *a, *b;
        int signe;
    } ordres[] = {
        {"abcdefghij", "ABCDEFGHIK", -1}, {"abcdefghik", "ABCDEFGHIJ", 1}, {"abcdefgh", "abcdefghi", -1},
        {"abcdefghi", "ABCDEFGH", 1},     {"a/b", "a]b", -1},              {"a/b", "a[b", 1},
        {"a\xE9", "a\xC9", 1},
        {"a_b", "a^b", 1},                {"", "a", -1},                  {"ABCDEFGHIJKLMNOPQRS", "abcdefghijklmnopqrs", 0},
    };
    for (const Ordre &o : ordres) {
        const int r = ComparaCamiLlista(o.a, o.b);
        EXPECT_EQ((r > 0) - (r < 0), o.signe) << o.a << " / " << o.b;
    }
    // A long list finds every entry by either spelling, and no name it does not hold.
    LLISTA_FITXERS_CONJUNT_DADES l{};
    for (int i = 0; i < 3000; i++)
        ASSERT_EQ(AfegeixFitxerLlista(&l, ("C:\\d\\f" + std::to_string(i) + ".img").c_str(), i ? 0 : -1, 0), i);
    for (int i = 0; i < 3000; i += 7) {
        EXPECT_EQ(CercaFitxerLlista(&l, ("c:/D/F" + std::to_string(i) + ".IMG").c_str()), i);
        EXPECT_EQ(CercaFitxerLlista(&l, ("C:\\d\\g" + std::to_string(i) + ".img").c_str()), -1);
    }
    AlliberaLlistaFitxersConjuntDades(&l);
    EXPECT_EQ(CercaFitxerLlista(&l, "C:\\d\\f1.img"), -1);
}

TEST(DatasetFileList, RunningOutOfMemoryLeavesTheListWhole)
{
    Taules();
    struct Cas {
        const char *nom;
        int previs;       // entries added before the failing one
        int crides;       // allocations that work before the failure
    };
    // 1 allocation per name; the first entry also makes the six arrays and then the two relation arrays.
    const Cas casos[] = {
        {"the first arrays", 0, 0},
        {"the third of the first arrays", 0, 2},
        {"the first name", 0, 6},
        {"the name array's growth", 256, 0},
        {"the last array's growth", 256, 5},
        {"the name after growing", 256, 6},
        {"the relation array", 1, 1},
        {"the second relation array", 1, 2},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.nom);
        tvtest::ResetUser();
        LLISTA_FITXERS_CONJUNT_DADES l{};
        for (int i = 0; i < c.previs; i++) ASSERT_EQ(AfegeixFitxerLlista(&l, ("f" + std::to_string(i)).c_str(), -1, 0), i);
        {
            AllocadorDeProva a;
            crides_fins_fallada = c.crides;
            // The relation case needs a parent: the new entry's relation is the one that cannot be stored.
            EXPECT_EQ(AfegeixFitxerLlista(&l, "nou.img", c.previs ? 0 : -1, 5), -1);
        }
        EXPECT_EQ(l.sense_memoria, 1);
        EXPECT_NE(TextsCaixes().find("Out of memory"), std::string::npos) << TextsCaixes();
        ASSERT_EQ(l.n, c.previs);
        for (int i = 0; i < c.previs; i++) EXPECT_EQ(std::string(l.noms[i]), "f" + std::to_string(i));
        EXPECT_EQ(CercaFitxerLlista(&l, "nou.img"), -1);
        EXPECT_EQ(l.n_rel, 0);
        // With memory back the list goes on from where it was.
        EXPECT_EQ(AfegeixFitxerLlista(&l, "nou.img", c.previs ? 0 : -1, 5), c.previs);
        EXPECT_EQ(l.n_rel, c.previs ? 1 : 0);
        AlliberaLlistaFitxersConjuntDades(&l);
    }
}

// Grouping that finds no memory says so and leaves the relations unread; with memory back it groups them.
TEST(DatasetFileList, GroupingWithoutMemoryIsReportedAndDoneLater)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    for (int crides : {0, 1}) {  // the grouped array, then the starts
        SCOPED_TRACE(crides);
        tvtest::ResetUser();
        LLISTA_FITXERS_CONJUNT_DADES l{};
        ASSERT_EQ(AfegeixFitxerLlista(&l, "a.qxm", -1, 0), 0);
        ASSERT_EQ(AfegeixFitxerLlista(&l, "b.img", 0, 5), 1);
        ASSERT_EQ(AfegeixFitxerLlista(&l, "b.rel", 1, 10), 2);
        ASSERT_EQ(AfegeixFitxerLlista(&l, "c.img", 0, 5), 3);
        {
            AllocadorDeProva a;
            crides_fins_fallada = crides;
            EXPECT_EQ(AgrupaRelacionsLlista(&l), 1);
        }
        EXPECT_EQ(l.sense_memoria, 1);
        EXPECT_NE(TextsCaixes().find("Out of memory"), std::string::npos) << TextsCaixes();
        EXPECT_EQ(RelacionsLlistaAgrupades(&l), 0);
        ASSERT_EQ(AgrupaRelacionsLlista(&l), 0);
        ASSERT_EQ(l.n_rel, 3);
        const int32_t fills[] = {1, 3, 2};
        for (int k = 0; k < 3; k++) EXPECT_EQ(l.relacions[k].fill, fills[k]) << "relation " << k;
        EXPECT_EQ(IniciRelacionsLlista(&l, 2), 3);
        AlliberaLlistaFitxersConjuntDades(&l);
    }
}

TEST(DatasetFileList, DatasetsListTheirCompanionsWithTheirKinds)
{
    Taules();
    std::string d = tvtest::NewFolder("llista_conjunts");
    for (const char *f : {"a.img", "b.img", "b.doc", "r.arc", "rA.dbf", "r.dva", "r.nod", "rN.dbf", "r.dvn", "p.pnt",
                          "pT.dbf", "s.shp", "s.dbf", "s.shx", "s.prj", "s.shp.xml", "g.gml", "g.sld", "g.xsd", "t.tif",
                          "t.tfw", "t.xml", "j.jpc", "j.j2w", "j.jfw", "v.vec", "v.dvc", "x.txt"})
        tvtest::WriteFile(d + "/" + f, EsTaulaConjunt(f) ? TaulaSenseNomsConjunt() : "x");
    tvtest::WriteFile(d + "/aI.rel", kRELActual);
    tvtest::WriteFile(d + "/pT.rel", kRELActual);
    tvtest::WriteFile(d + "/rA.rel", "[VERSIO]\r\nVersMetaDades=3\r\n");
    tvtest::WriteFile(d + "/rN.rel", "[VERSIO]\r\n");
    tvtest::WriteFile(d + "/r.dva", "Nr Ciclats  : 0\r\n");
    std::string w = W(d) + "\\";
    struct Cas {
        const char *fitxer;
        std::vector<EntradaLlista> esperat;
    };
    const Cas casos[] = {
        {"a.img", {{"a.img", -1, 0, 0}, {"aI.rel", 0, 10, 0}}},
        {"b.img", {{"b.img", -1, 0, 0}, {"b.doc", 0, 12, 0}}},
        {"r.arc",
         {{"r.arc", -1, 0, 0},
          {"rA.dbf", 0, 6, 0},
          {"rA.rel", 0, 9, 0},
          {"r.dva", 0, 12, 0},
          {"r.nod", 0, 4, 1},
          {"rN.dbf", 4, 6, 1},
          {"rN.rel", 4, 9, 1},
          {"r.dvn", 4, 12, 1}}},
        {"p.pnt", {{"p.pnt", -1, 0, 0}, {"pT.dbf", 0, 6, 0}, {"pT.rel", 0, 9, 0}}},
        {"s.shp",
         {{"s.shp", -1, 0, 0},
          {"s.dbf", 0, 6, 0},
          {"s.shx", 0, 19, 0},
          {"s.prj", 0, 20, 0},
          {"s.shp.xml", 0, 13, 0}}},
        {"g.gml", {{"g.gml", -1, 0, 0}, {"g.sld", 0, 20, 0}, {"g.xsd", 0, 25, 0}}},
        {"t.tif", {{"t.tif", -1, 0, 0}, {"t.tfw", 0, 18, 0}, {"t.xml", 0, 13, 0}}},
        {"j.jpc", {{"j.jpc", -1, 0, 0}, {"j.j2w", 0, 18, 0}, {"j.jfw", 0, 18, 0}}},
        {"v.vec", {{"v.vec", -1, 0, 0}, {"v.dvc", 0, 12, 0}}},
        {"x.txt", {{"x.txt", -1, 0, 0}}},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.fitxer);
        tvtest::ResetUser();
        LLISTA_FITXERS_CONJUNT_DADES l{};
        EXPECT_EQ(AfegeixFitxerConjuntDades(&l, (w + c.fitxer).c_str(), -1, 0), 0) << TextsCaixes();
        EXPECT_EQ(LlegeixLlistaConjunt(l, w), c.esperat);
        EXPECT_EQ(l.nivell, 0);
        EXPECT_EQ(TextsCaixes(), "");
        AlliberaLlistaFitxersConjuntDades(&l);
    }
}

TEST(DatasetFileList, AMissingRequiredCompanionFailsAndKeepsWhatWasListed)
{
    Taules();
    std::string d = tvtest::NewFolder("llista_falten");
    for (const char *f : {"c.img", "v.vec", "q.arc", "qA.dbf", "q.nod", "qN.dbf", "q.dva", "n.pnt", "n.img"})
        tvtest::WriteFile(d + "/" + f, EsTaulaConjunt(f) ? TaulaSenseNomsConjunt() : "x");
    tvtest::WriteFile(d + "/qA.rel", "[VERSIO]\r\n");
    tvtest::WriteFile(d + "/q.dva", "Nr Ciclats  : 0\r\n");
    std::string w = W(d) + "\\";
    struct Cas {
        const char *fitxer;
        const char *falta;
        std::vector<std::string> llistats;
        int32_t nivell_abans;
    };
    const Cas casos[] = {
        {"c.img", "c.doc", {"inici", "c.img"}, 0},
        {"v.vec", "v.dvc", {"inici", "v.vec"}, 0},
        // The node file's REL is missing one level down: the level comes back all the same.
        {"q.arc", "qN.rel", {"inici", "q.arc", "qA.dbf", "qA.rel", "q.dva", "q.nod"}, 2},
        // The point file's REL cannot be opened: the table is not reached.
        {"n.pnt", "nT.rel", {"inici", "n.pnt"}, 0},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.fitxer);
        tvtest::ResetUser();
        LLISTA_FITXERS_CONJUNT_DADES l{};
        ASSERT_EQ(AfegeixFitxerLlista(&l, "inici", -1, 0), 0);
        l.nivell = c.nivell_abans;
        EXPECT_EQ(AfegeixFitxerConjuntDades(&l, (w + c.fitxer).c_str(), -1, 0), 1);
        std::vector<std::string> noms;
        for (const auto &e : LlegeixLlistaConjunt(l, w)) noms.push_back(e.nom);
        EXPECT_EQ(noms, c.llistats);
        EXPECT_EQ(l.nivell, c.nivell_abans);
        EXPECT_NE(TextsCaixes().find("Cannot open " + w + c.falta + " file."), std::string::npos) << TextsCaixes();
        AlliberaLlistaFitxersConjuntDades(&l);
    }
}

TEST(DatasetFileList, OverAPackageNamesGoThroughTheTableAndBringTheCertificationFile)
{
    Taules();
    std::string d = tvtest::NewFolder("llista_paquet");
    for (const char *f : {"1.dat", "2.dat", "3.dat"}) tvtest::WriteFile(d + "/" + f, "x");
    std::string w = W(d) + "\\";
    char *paquet[] = {strdup("dades\\c.doc"), strdup("dades\\c.img"), strdup("dades\\c.imK")};
    char *disc[] = {strdup((w + "1.dat").c_str()), strdup((w + "2.dat").c_str()), strdup((w + "3.dat").c_str())};
    TAULA_REUBICACIO t{paquet, disc, 3, nullptr};
    LLISTA_FITXERS_CONJUNT_DADES l{};
    l.taula_substitucio = &t;
    EXPECT_EQ(AfegeixFitxerConjuntDades(&l, "dades\\c.img", -1, 0), 0) << TextsCaixes();
    std::vector<EntradaLlista> esperat = {
        {"dades\\c.img", -1, 0, 0}, {"dades\\c.imK", 0, 25, 0}, {"dades\\c.doc", 0, 12, 0}};
    EXPECT_EQ(LlegeixLlistaConjunt(l, ""), esperat);
    AlliberaLlistaFitxersConjuntDades(&l);
    // Without a table no certification file is looked for.
    l.taula_substitucio = nullptr;
    tvtest::WriteFile(d + "/e.img", "x");
    tvtest::WriteFile(d + "/e.imK", "x");
    tvtest::WriteFile(d + "/e.doc", "x");
    EXPECT_EQ(AfegeixFitxerConjuntDades(&l, (w + "e.img").c_str(), -1, 0), 0);
    EXPECT_EQ(l.n, 2);
    AlliberaLlistaFitxersConjuntDades(&l);
    for (int i = 0; i < 3; i++) {
        std::free(paquet[i]);
        std::free(disc[i]);
    }
}

// A file asked for is looked for where the table puts it when there is one, else under its own name; a
// missing one, or a name too long for a path, is reported with its name as asked for.
TEST(DatasetFileList, AFileAskedForIsLookedForWhereTheTablePutsIt)
{
    Taules();
    std::string d = tvtest::NewFolder("llista_comprova");
    tvtest::WriteFile(d + "/1.dat", "x");
    tvtest::WriteFile(d + "/e.img", "x");
    std::string w = W(d) + "\\";
    char *paquet[] = {strdup("dades\\c.doc"), strdup("dades\\c.img")};
    char *disc[] = {strdup((w + "2.dat").c_str()), strdup((w + "1.dat").c_str())};
    TAULA_REUBICACIO t{paquet, disc, 2, nullptr};
    struct Cas {
        bool amb_taula;
        std::string nom;
        int resultat;
    };
    const Cas casos[] = {
        {true, "dades\\c.img", 0},       {true, "dades/c.img", 0},  {true, "dades\\c.doc", 1},
        {false, w + "e.img", 0},          {false, w + "f.img", 1},   {false, w + std::string(300, 'n') + ".img", 1},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.nom);
        tvtest::ResetUser();
        LLISTA_FITXERS_CONJUNT_DADES l{};
        l.taula_substitucio = c.amb_taula ? &t : nullptr;
        EXPECT_EQ(ComprovaFitxerExisteix(&l, c.nom.c_str()), c.resultat);
        if (c.resultat == 0) {
            EXPECT_TRUE(tvtest::User().boxes.empty()) << TextsCaixes();
        } else {
            EXPECT_NE(TextsCaixes().find(c.nom), std::string::npos) << TextsCaixes();
        }
    }
    for (int i = 0; i < 2; i++) {
        std::free(paquet[i]);
        std::free(disc[i]);
    }
    std::filesystem::remove_all(d);
}

// Over a package, the REL of a raster is the first of the table's raster RELs whose bands name it. Within a
// search scope the table's RELs are read once for all the rasters: the answers are the same, and the name
// lookups per raster do not grow with the number of RELs in the table.
TEST(DatasetFileList, OverAPackageEachRelOfTheTableIsReadOnceWithinAScope)
{
    Taules();
    std::string d = tvtest::NewFolder("llista_rels_paquet");
    std::string w = W(d) + "\\";
    const int n = 30;
    std::vector<std::pair<std::string, std::string>> parells; // (name in the package, file on disk)
    auto Banda = [](const std::string &fitxer) {
        return "[VERSIO]\nVers=4\n[ATTRIBUTE_DATA]\nIndexsNomsCamps=1\nNomCamp_1=1\n[ATTRIBUTE_DATA:1]\nNomFitxer=" +
               fitxer + "\n";
    };
    for (int i = 0; i < n; i++) {
        std::string r = "r" + std::to_string(100 + i);
        tvtest::WriteFile(d + "/" + r + ".img", "x");
        tvtest::WriteFile(d + "/m" + r + "I.rel", Banda(r + ".img"));
        parells.push_back({"dades\\" + r + ".img", w + r + ".img"});
        parells.push_back({"dades\\m" + r + "I.rel", w + "m" + r + "I.rel"});
    }
    // r100.img is named by a second REL that comes first in the table's order.
    tvtest::WriteFile(d + "/aI.rel", Banda("r100.img"));
    parells.push_back({"dades\\aI.rel", w + "aI.rel"});
    std::vector<char *> paquet, disc;
    for (const auto &p : parells) {
        paquet.push_back(strdup(p.first.c_str()));
        disc.push_back(strdup(p.second.c_str()));
    }
    TAULA_REUBICACIO t{paquet.data(), disc.data(), uint32_t(parells.size()), nullptr};
    OrdenaTaulaReubicacio(&t);
    auto Cerca = [&](int i) { return std::string(CercaRELRasterSubstitucio(("dades\\r" + std::to_string(100 + i) + ".img").c_str(), &t)); };
    std::vector<std::string> sense;
    for (int i = 0; i < n; i++) sense.push_back(Cerca(i));
    EXPECT_EQ(sense[0], "dades\\aI.rel");
    EXPECT_EQ(sense[7], "dades\\mr107I.rel");
    EXPECT_EQ(std::string(CercaRELRasterSubstitucio("dades\\x.img", &t)), "dades\\xI.rel");
    {
        AmbitCercaREL ambit;
        EXPECT_EQ(Cerca(0), sense[0]); // the table's RELs are read here
        compat::NameLookups abans = compat::CountedNameLookups();
        for (int i = 1; i < n; i++) EXPECT_EQ(Cerca(i), sense[size_t(i)]) << i;
        compat::NameLookups despres = compat::CountedNameLookups();
        EXPECT_LE(despres.lookups - abans.lookups, uint64_t(n - 1) * 4u);
        EXPECT_EQ(std::string(CercaRELRasterSubstitucio("dades\\x.img", &t)), "dades\\xI.rel");
    }
    for (size_t i = 0; i < paquet.size(); i++) {
        std::free(paquet[i]);
        std::free(disc[i]);
    }
}

TEST(DatasetFileList, ReferencesAreCleanedAndResolvedAgainstTheFileThatHoldsThem)
{
    struct Cas {
        const char *referencia;
        const char *referent;
        int resultat;
        const char *esperat;
    };
    const Cas casos[] = {
        {"  \"img\\x.img\"\r\n", "c:\\maps\\m.qxm", 0, "c:\\maps\\img\\x.img"},
        {"*img\\x.img", "c:\\maps\\m.qxm", 0, "img\\x.img"},
        {"?d:\\y.img", "c:\\maps\\m.qxm", 0, "d:\\y.img"},
        {"..\\x.img", "c:\\maps\\m.qxm", 0, "c:\\x.img"},
        {"d:\\abs\\x.img", "c:\\maps\\m.qxm", 0, "d:\\abs\\x.img"},
        {"http://host/x.img", "c:\\maps\\m.qxm", 1, nullptr},
        {"www.host.org/x.img", "c:\\maps\\m.qxm", 1, nullptr},
        {"   ", "c:\\maps\\m.qxm", 1, nullptr},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.referencia);
        char b[260];
        std::strcpy(b, c.referencia);
        EXPECT_EQ(NormalitzaReferenciaFitxer(b, c.referent), c.resultat);
        if (c.esperat) {
            EXPECT_STREQ(b, c.esperat);
        }
    }
    struct CasSufix {
        const char *referencia;
        const char *extensio;
        const char *esperat;
    };
    const CasSufix sufixos[] = {
        {"doc/page.htm#top", "htm", "doc/page.htm"},
        {"doc/page.htm#a.b", "htm", "doc/page.htm#a.b"},
        {"taula.dbf /R12", "dbf", "taula.dbf"},
        {"<b>x.img</b>", "img", "x.img"},
    };
    for (const CasSufix &c : sufixos) {
        char b[260];
        std::strcpy(b, c.referencia);
        TreuSufixReferencia(b, c.extensio);
        EXPECT_STREQ(b, c.esperat) << c.referencia;
    }
    for (const auto &[text, esperat] : std::vector<std::pair<const char *, int>>{
             {"c:\\a\\b.img", 1}, {"a\"b", 0}, {"a<b", 0}, {"a>b", 0}, {"a|b", 0}, {"a\tb", 0}})
        EXPECT_EQ(EsTextDeCami(text), esperat) << text;
}

// A relocation table built in the order a package lists its members (other tools list them in any order)
// is sorted as pairs, case and separator aside, names that compare equal keeping their order; each name is
// then found, however many members the package has and in whatever order they came.
TEST(RelocationTable, SortedAsPairsWhateverTheOrderOfThePackage)
{
    struct Cas {
        std::vector<std::pair<const char *, const char *>> entrada, esperat; // (name in the package, on disk)
    } casos[] = {
        {{{"b.rel", "1"}, {"A.dbf", "2"}, {"c\\x.img", "3"}, {"a.DBF", "4"}, {"C\\w.img", "5"}},
         {{"A.dbf", "2"}, {"a.DBF", "4"}, {"b.rel", "1"}, {"C\\w.img", "5"}, {"c\\x.img", "3"}}},
        {{{"z", "1"}, {"y", "2"}, {"x", "3"}}, {{"x", "3"}, {"y", "2"}, {"z", "1"}}},
        {{{"un", "1"}}, {{"un", "1"}}},
    };
    for (const Cas &c : casos) {
        std::vector<char *> paquet, disc;
        for (const auto &p : c.entrada) {
            paquet.push_back(strdup(p.first));
            disc.push_back(strdup(p.second));
        }
        TAULA_REUBICACIO t{paquet.data(), disc.data(), uint32_t(paquet.size()), nullptr};
        OrdenaTaulaReubicacio(&t);
        for (size_t i = 0; i < c.esperat.size(); i++) {
            EXPECT_STREQ(t.noms_paquet[i], c.esperat[i].first) << i;
            EXPECT_STREQ(t.noms_disc[i], c.esperat[i].second) << i;
        }
        for (size_t i = 0; i < paquet.size(); i++) {
            std::free(paquet[i]);
            std::free(disc[i]);
        }
    }
    // Twenty thousand names listed backwards: each found afterwards.
    const int n = 20000;
    std::vector<std::string> noms;
    for (int i = n - 1; i >= 0; i--) noms.push_back("d\\f" + std::to_string(100000 + i) + ".rel");
    std::vector<char *> paquet, disc;
    for (const std::string &nom : noms) {
        paquet.push_back(strdup(nom.c_str()));
        disc.push_back(strdup(("Z:\\x\\" + nom).c_str()));
    }
    TAULA_REUBICACIO t{paquet.data(), disc.data(), uint32_t(n), nullptr};
    OrdenaTaulaReubicacio(&t);
    for (int i = 0; i < n; i += 997) {
        char nom[64];
        std::snprintf(nom, sizeof nom, "D/F%d.REL", 100000 + i);
        const char *trobat = DonaFitxerSubstitut(nom, &t);
        ASSERT_NE(trobat, nullptr) << nom;
        EXPECT_EQ(std::string(trobat), "Z:\\x\\d\\f" + std::to_string(100000 + i) + ".rel");
    }
    for (size_t i = 0; i < paquet.size(); i++) {
        std::free(paquet[i]);
        std::free(disc[i]);
    }
}
