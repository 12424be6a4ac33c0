// Dataset file lists of tables and REL files: the file names held in character fields, the keys of a REL
// that name files, the arc file of a polygon layer, cycles between RELs, and a list over an unpacked
// package that meets names leading out of its folder. Expected lists are written out by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qxz/conjdades.h"
#include "ajuts_conjunt.h"
#include "ajuts_extreu.h"
#include "../dbf/dbf_util.h"

namespace {

// A value padded with blanks to the field's width, as a DBF stores it.
std::string CampTaules(const std::string &v, size_t amplada) { return v + std::string(amplada - v.size(), ' '); }

// A table of two character fields (16 and 8 bytes wide).
std::string TaulaDosCamps(const char *primer, const char *segon, const std::vector<std::pair<std::string, std::string>> &r)
{
    std::vector<std::string> registres;
    for (const auto &[a, b] : r) registres.push_back(CampTaules(a, 16) + CampTaules(b, 8));
    return dbftest::FesDBF({{primer, 'C', 16}, {segon, 'C', 8}}, registres) + "\x1A";
}

void EscriuFitxersTaules(const std::string &d, const std::vector<std::pair<std::string, std::string>> &fitxers)
{
    for (const auto &[nom, contingut] : fitxers) tvtest::WriteFile(d + "/" + nom, contingut);
}

std::vector<EntradaLlista> LlistaDe(const std::string &w, const std::string &inici, int resultat_esperat,
                                    uint32_t flags = 0)
{
    LLISTA_FITXERS_CONJUNT_DADES l{};
    l.flags = flags;
    EXPECT_EQ(AfegeixFitxerConjuntDades(&l, (w + inici).c_str(), -1, 0), resultat_esperat) << TextsCaixes();
    EXPECT_EQ(l.nivell, 0);
    std::vector<EntradaLlista> v = LlegeixLlistaConjunt(l, w);
    AlliberaLlistaFitxersConjuntDades(&l);
    return v;
}

const char *const kRELPuntsActual = "[VERSIO]\r\nVers=4\r\nSubVers=3\r\nVersMetaDades=5\r\n"
                                    "[TAULA_PRINCIPAL:IMG]\r\nEsHipervincle=1\r\n"
                                    "[TAULA_PRINCIPAL:NOM]\r\nEsHipervincle=0\r\n"
                                    "[TAULA_MUNICIPIS]\r\nNomFitxer=mun.dbf\r\n"
                                    "[TAULA_MUNICIPIS:ESCUT]\r\nEsContingutIncrustat=1\r\n"
                                    "[SIMBOLS]\r\nPaleta=<Automatic>\r\nTaulaSimbols=simb.dbf\r\n"
                                    "[QUALITY:LINEAGE:SOURCE1]\r\nAssociatRel=font.rel\r\n"
                                    "[QUALITY:LINEAGE:SOURCE2]\r\nAssociatRel=absent.rel\r\n";

} // namespace

TEST(DatasetFileListTables, APointLayerBringsWhatItsTablesAndItsRelName)
{
    Taules();
    struct Cas {
        const char *nom;
        const char *rel;
        std::vector<EntradaLlista> esperat;
    };
    const Cas casos[] = {
        // REL 4.3: only the hyperlink and embedded-content fields are read; the linked table's and the
        // symbol table's fields name images; a lineage source is listed without its own keys.
        {"current REL",
         kRELPuntsActual,
         {{"p.pnt", -1, 0, 0},
          {"pT.dbf", 0, 6, 0},
          {"fotos\\b.jpg", 1, 5, 1},
          {"fotos\\b.jgw", 2, 18, 1},
          {"doc.txt", 1, 17, 1},
          {"pT.rel", 0, 9, 0},
          {"mun.dbf", 5, 7, 1},
          {"escuts\\e.bmp", 6, 5, 2},
          {"escuts\\e.bpw", 7, 18, 2},
          {"simb.dbf", 5, 8, 1},
          {"icones\\i.bmp", 9, 5, 2},
          {"font.rel", 5, 9, 1}}},
        // REL 4.1: every character field of the main table is read, field after field.
        {"older REL",
         "[VERSIO]\r\nVers=4\r\nSubVers=1\r\nVersMetaDades=5\r\n",
         {{"p.pnt", -1, 0, 0},
          {"pT.dbf", 0, 6, 0},
          {"fotos\\b.jpg", 1, 5, 1},
          {"fotos\\b.jgw", 2, 18, 1},
          {"doc.txt", 1, 17, 1},
          {"n.img", 1, 5, 1},
          {"n.doc", 5, 12, 1},
          {"pT.rel", 0, 9, 0}}},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.nom);
        tvtest::ResetUser();
        std::string d = tvtest::NewFolder("llista_taules");
        EscriuFitxersTaules(
            d, {{"p.pnt", "x"},
                {"pT.dbf", TaulaDosCamps("IMG", "NOM",
                                         {{"fotos\\b.jpg", "n.img"},
                                          {"http://h/c.jpg", ""},
                                          {"a<b.jpg", ""},
                                          {"doc.txt", ""},
                                          {"fotos\\b.jpg", ""}})},
                {"pT.rel", c.rel},
                {"fotos/b.jpg", "x"},
                {"fotos/b.jgw", "x"},
                {"doc.txt", "x"},
                {"n.img", "x"},
                {"n.doc", "x"},
                {"mun.dbf", TaulaDosCamps("ESCUT", "NOM", {{"escuts\\e.bmp", "z.txt"}})},
                {"escuts/e.bmp", "x"},
                {"escuts/e.bpw", "x"},
                {"z.txt", "x"},
                {"simb.dbf", TaulaDosCamps("FI_ICONA", "NOM", {{"icones\\i.bmp", "q.txt"}})},
                {"icones/i.bmp", "x"},
                {"q.txt", "x"},
                {"font.rel", "[VERSIO]\r\nVers=4\r\nVersMetaDades=5\r\n[X]\r\nPaleta=fp.dbf\r\n"},
                {"fp.dbf", TaulaDosCamps("A", "B", {})}});
        std::string w = W(d) + "\\";
        EXPECT_EQ(LlistaDe(w, "p.pnt", 0), c.esperat);
        EXPECT_EQ(TextsCaixes(), "");
    }
}

TEST(DatasetFileListTables, RelKeysFollowTheirSectionsRules)
{
    Taules();
    struct Cas {
        const char *nom;
        std::vector<std::pair<std::string, std::string>> fitxers;
        int resultat;
        std::vector<EntradaLlista> esperat;
        const char *missatge; // part of the one box shown, or null for none
    };
    const Cas casos[] = {
        // A missing palette stops its section; the next section is read.
        {"missing palette",
         {{"r.rel", "[VERSIO]\r\nVers=4\r\nVersMetaDades=5\r\n[A]\r\nPaleta=falta.p65\r\nTaulaSimbols=s1.dbf\r\n"
                    "[B]\r\nTaulaSimbols=s2.dbf\r\n"},
          {"s1.dbf", TaulaDosCamps("X", "Y", {})},
          {"s2.dbf", TaulaDosCamps("X", "Y", {})}},
         0,
         {{"r.rel", -1, 0, 0}, {"s2.dbf", 0, 8, 1}},
         "Cannot open WFOLDERfalta.p65 file."},
        // An old REL is read through its sections and as text; an automatic palette names nothing.
        {"old REL",
         {{"v.rel", "[VERSIO]\r\nVers=1\r\n[ATRIBUTS]\r\nPaleta=<Automatic>\r\n[T]\r\nNomFitxer=t.txt\r\n"},
          {"t.txt", "x"}},
         0,
         {{"v.rel", -1, 0, 0}, {"t.txt", 0, 0, 1}},
         nullptr},
        // A Multiseries document brings its series table, whose fields are not read.
        {"multiseries",
         {{"m.rel", "[VERSIO]\r\nVers=4\r\nVersMetaDades=5\r\n[METADADES]\r\nhierarchyLevel=006\r\n"
                    "hierarchyLevelName=##Multiserie##\r\n[TAULA_PRINCIPAL:ID_TEMA]\r\nIndexsJoinTaula=S\r\n"
                    "JoinTaula_S=SERIES\r\n[TAULA_SERIES]\r\nNomFitxer=series.dbf\r\n"},
          {"series.dbf", TaulaDosCamps("FITXER", "Y", {{"x.txt", ""}})},
          {"x.txt", "x"}},
         0,
         {{"m.rel", -1, 0, 0}, {"series.dbf", 0, 7, 1}},
         nullptr},
        // Two RELs that name each other: each is listed once. A file the dispatch collects takes the kind
        // of its extension; one already listed takes the key's.
        {"cycle",
         {{"a.rel", "[VERSIO]\r\nVers=4\r\nVersMetaDades=5\r\n[SERIES_CARTO]\r\nSerie_1=b.rel\r\n"},
          {"b.rel", "[VERSIO]\r\nVers=4\r\nVersMetaDades=5\r\n[SERIES_CARTO]\r\nSerie_1=a.rel\r\n"}},
         0,
         {{"a.rel", 1, 13, 0}, {"b.rel", 0, 9, 1}},
         nullptr},
        // A polygon REL's ArcSource without extension names an arc file (whose node file is missing here).
        {"arc source",
         {{"c.rel", "[VERSIO]\r\nVers=4\r\nVersMetaDades=5\r\n[OVERVIEW:ASPECTES_TECNICS]\r\nArcSource=land\r\n"},
          {"land.arc", "x"},
          {"landA.dbf", TaulaDosCamps("X", "Y", {})},
          {"landA.rel", "[VERSIO]\r\nVers=4\r\nVersMetaDades=5\r\n"}},
         0,
         {{"c.rel", -1, 0, 0}, {"land.arc", 0, 2, 1}, {"landA.dbf", 1, 6, 1}, {"landA.rel", 1, 9, 1}},
         "Cannot open WFOLDERland.nod file."},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.nom);
        tvtest::ResetUser();
        std::string d = tvtest::NewFolder("llista_claus_rel");
        EscriuFitxersTaules(d, c.fitxers);
        std::string w = W(d) + "\\";
        EXPECT_EQ(LlistaDe(w, c.fitxers[0].first, c.resultat), c.esperat);
        if (c.missatge) {
            std::string m = c.missatge;
            m.replace(m.find("WFOLDER"), 7, w);
            EXPECT_NE(TextsCaixes().find(m), std::string::npos) << TextsCaixes();
        } else {
            EXPECT_EQ(TextsCaixes(), "");
        }
    }
}

TEST(DatasetFileListTables, ThePolygonLayersArcFileComesFromItsRelOrItsDocumentation)
{
    Taules();
    std::string d = tvtest::NewFolder("llista_arcs_poligons");
    std::string w = W(d) + "\\";
    struct Cas {
        const char *nom;
        const char *rel;  // the polygon REL, or null
        const char *dvp;  // the old documentation, or null
        const char *esperat; // the arc file relative to the folder, or null
        const char *missatge;
    };
    const Cas casos[] = {
        {"REL", "[VERSIO]\r\nVersMetaDades=4\r\n[OVERVIEW:ASPECTES_TECNICS]\r\nArcSource=sub\\terra\r\n", nullptr,
         "sub\\terra.arc", nullptr},
        {"REL without ArcSource", "[VERSIO]\r\nVersMetaDades=4\r\n", nullptr, nullptr,
         "Wrong value  in key ArcSource in section [OVERVIEW:ASPECTES_TECNICS] in file WFOLDERpP.rel."},
        // The value starts at the 15th character whatever the spacing before it.
        {"documentation", nullptr, "Title       : x\r\nARC source:   rius.arc\r\n", "rius.arc", nullptr},
        {"documentation, empty line first", nullptr, "Title       : x\r\n\r\nARC source  : rius.arc\r\n", nullptr,
         "\nCannot find the parameter \"ARC source\""},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.nom);
        tvtest::ResetUser();
        std::filesystem::remove(d + "/pP.rel");
        std::filesystem::remove(d + "/p.dvp");
        if (c.rel) tvtest::WriteFile(d + "/pP.rel", c.rel);
        if (c.dvp) tvtest::WriteFile(d + "/p.dvp", c.dvp);
        char arc[260];
        char *r = DonaFitxerArcsDePoligons(arc, (w + "p.pol").c_str(), nullptr);
        if (c.esperat) {
            ASSERT_NE(r, nullptr) << TextsCaixes();
            EXPECT_EQ(std::string(r), w + c.esperat);
            EXPECT_EQ(TextsCaixes(), "");
        } else {
            EXPECT_EQ(r, nullptr);
            std::string m = c.missatge;
            size_t k = m.find("WFOLDER");
            if (k != std::string::npos) m.replace(k, 7, w);
            EXPECT_EQ(TextsCaixes(), m + "\n");
        }
    }
    // The n-th occurrence of a key, and a missing file.
    tvtest::WriteFile(d + "/q.dvp", "Title       : x\r\nKEY         : one\r\nKEY         : two\r\n");
    char valor[255];
    EXPECT_EQ(LlegeixValorDocumentacio((w + "q").c_str(), ".dvp", "KEY", valor, "def", 2, nullptr), 0);
    EXPECT_STREQ(valor, "two");
    EXPECT_EQ(LlegeixValorDocumentacio((w + "q").c_str(), ".dvp", "KEY", valor, "def", 3, nullptr), 2);
    EXPECT_STREQ(valor, "def");
    EXPECT_EQ(LlegeixValorDocumentacio((w + "cap").c_str(), ".dvp", "KEY", valor, "def", 1, nullptr), 1);
}

TEST(DatasetFileListTables, ABrokenTableKeepsWhatWasFoundBeforeAndFails)
{
    Taules();
    tvtest::ResetUser();
    std::string d = tvtest::NewFolder("llista_taula_trencada");
    // The header promises 1,000 records; the file holds two.
    std::string t = TaulaDosCamps("F", "G", {{"a.txt", ""}, {"b.txt", ""}});
    t[4] = char(0xE8);
    t[5] = char(0x03);
    t.pop_back();
    EscriuFitxersTaules(d, {{"t.dbf", t}, {"a.txt", "x"}, {"b.txt", "x"}});
    std::string w = W(d) + "\\";
    std::vector<EntradaLlista> esperat = {{"t.dbf", -1, 0, 0}, {"a.txt", 0, 17, 1}, {"b.txt", 0, 17, 1}};
    EXPECT_EQ(LlistaDe(w, "t.dbf", 1), esperat);
    EXPECT_NE(TextsCaixes().find("Error reading " + w + "t.dbf. File corrupted?"), std::string::npos) << TextsCaixes();
}

TEST(DatasetFileListTables, OverAnUnpackedPackageNoNameLeadsOutOfItsFolder)
{
    Taules();
    tvtest::ResetUser();
    std::string arrel = tvtest::NewFolder("llista_paquet_fora");
    std::string d = arrel + "/desti";
    std::string wd = W(d);
    // Files outside the folder that names inside the package point at.
    EscriuFitxersTaules(arrel, {{"fora.dbf", TaulaDosCamps("F", "G", {})}, {"fora.txt", "x"}, {"abs.txt", "x"}});
    std::string abs = W(arrel) + "\\abs.txt";
    EscriuFitxersTaules(
        d, {{"r.rel", "[VERSIO]\r\nVers=4\r\nVersMetaDades=5\r\n[A]\r\nNomFitxer=..\\fora.dbf\r\n[B]\r\nNomFitxer=" + abs +
                          "\r\n[C]\r\nNomFitxer=dins.dbf\r\n"},
            {"dins.dbf", TaulaDosCamps("F", "G", {{"..\\fora.txt", ""}})}});
    std::string rel = wd + "\\r.rel", dins = wd + "\\dins.dbf";
    char *paquet[] = {const_cast<char *>("dins.dbf"), const_cast<char *>("r.rel")};
    char *disc[] = {dins.data(), rel.data()};
    TAULA_REUBICACIO t{paquet, disc, 2, wd.c_str()};
    LLISTA_FITXERS_CONJUNT_DADES l{};
    l.taula_substitucio = &t;
    EXPECT_EQ(AfegeixFitxerConjuntDades(&l, "r.rel", -1, 0), 0);
    std::vector<EntradaLlista> esperat = {{"r.rel", -1, 0, 0}, {"dins.dbf", 0, 7, 1}};
    EXPECT_EQ(LlegeixLlistaConjunt(l, ""), esperat);
    AlliberaLlistaFitxersConjuntDades(&l);
    for (const std::string &nom : {std::string("..\\fora.dbf"), abs})
        EXPECT_NE(TextsCaixes().find("Cannot open " + nom), std::string::npos) << nom << "\n" << TextsCaixes();
}

TEST(DatasetFileListTables, AChainOfRelsNestingWithoutEndStopsAtADepth)
{
    Taules();
    tvtest::ResetUser();
    std::string d = tvtest::NewFolder("llista_cadena_rel");
    // r0 names r1, which names r2 ... each REL one level deeper than the one before.
    const int n = 100;
    for (int i = 0; i < n; i++)
        tvtest::WriteFile(d + "/r" + std::to_string(i) + ".rel", "[VERSIO]\r\nVers=4\r\nVersMetaDades=5\r\n[SERIES_CARTO]\r\nSerie_1=r" +
                                                                   std::to_string(i + 1) + ".rel\r\n");
    std::string w = W(d) + "\\";
    LLISTA_FITXERS_CONJUNT_DADES l{};
    EXPECT_EQ(AfegeixFitxerConjuntDades(&l, (w + "r0.rel").c_str(), -1, 0), 0);
    EXPECT_EQ(l.nivell, 0);
    // A real dataset nests a few levels (map, REL, table, image, REL): those are listed; the chain stops
    // before its end, the first REL refused is named with the reason, and the list tells it is incomplete.
    EXPECT_GT(l.n, 10);
    ASSERT_LT(l.n, n);
    EXPECT_EQ(std::string(l.noms[l.n - 1]), w + "r" + std::to_string(l.n - 1) + ".rel");
    EXPECT_EQ(TextsCaixes(), w + "r" + std::to_string(l.n) +
                                 ".rel has not been followed: the files of the dataset name one another more than 64 "
                                 "levels deep.\n");
    EXPECT_EQ(l.massa_profund, 1);
    AlliberaLlistaFitxersConjuntDades(&l);
}
