// Dataset file lists of maps and HTML documents: the keys of a map's lines that name layers and
// symbolisation files, the flags that leave some of them out, and the links of HTML documents. Expected
// lists are written out by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qxz/conjdades.h"
#include "ajuts_conjunt.h"
#include "ajuts_extreu.h"
#include "../dbf/dbf_util.h"

namespace {

void EscriuFitxersMapes(const std::string &d, const std::vector<std::pair<std::string, std::string>> &fitxers)
{
    for (const auto &[nom, contingut] : fitxers) tvtest::WriteFile(d + "/" + nom, contingut);
}

// The lines include near misses whose files exist on disk, so only the key can keep them out of
// the list: a space before Fitxer, a space before the equals sign, and a suffix of eleven digits.
// Fitxer12, with a short number, is a valid layer key.
const char *const kMapa = "[VISTA]\r\nPaleta=<Automatic>\r\n"
                          "[RASTER_1]\r\nFitxer=r1.img\r\n"
                          "[RASTER_RGB_1]\r\nFitxerR=b4.img\r\n"
                          "[RASTER_2]\r\nFitxer12=r2.img\r\nPaleta=pal.dbf\r\n"
                          "[CAPA_3]\r\nFitxer=capa.rel\r\nTaulaSimbols=simb.dbf\r\n"
                          " Fitxer=indent.img\r\nFitxerX =blanc.img\r\n\r\n"
                          "SerieColorTextVisuLlegenda=llegenda.txt\r\nFitxer12345678901=onze.img\r\n";

} // namespace

TEST(DatasetFileListMaps, AMapBringsItsLayersAndSymbolisationFiles)
{
    Taules();
    std::string d = tvtest::NewFolder("llista_mapa");
    // Values are padded with spaces to the field width of 8. Both tables name z.txt, in fields X
    // and NOM, and it must not be listed; only the value under FI_SIMBOL is followed, which brings
    // s.bmp.
    std::string taula_pal = dbftest::FesDBF({{"X", 'C', 8}}, {"z.txt   "}) + "\x1A";
    std::string taula_simb = dbftest::FesDBF({{"FI_SIMBOL", 'C', 8}, {"NOM", 'C', 8}}, {"s.bmp   z.txt   "}) + "\x1A";
    EscriuFitxersMapes(d, {{"m.qxm", kMapa},
                           {"r1.img", "x"},
                           {"r1.doc", "x"},
                           {"b4.img", "x"},
                           {"b4.doc", "x"},
                           {"r2.img", "x"},
                           {"r2.doc", "x"},
                           {"pal.dbf", taula_pal},
                           {"z.txt", "x"},
                           {"capa.rel", "[VERSIO]\r\nVers=4\r\nVersMetaDades=5\r\n"},
                           {"simb.dbf", taula_simb},
                           {"s.bmp", "x"},
                           {"indent.img", "x"},
                           {"blanc.img", "x"},
                           {"onze.img", "x"},
                           {"llegenda.txt", "x"}});
    std::string w = W(d) + "\\";
    struct Cas {
        const char *nom;
        uint32_t flags;
        std::vector<EntradaLlista> esperat;
    };
    // The second number of a row is the position of the entry that brought the file in, or -1 for
    // none. It moves when earlier entries are left out: simb.dbf, which brings s.bmp, is at 9 in
    // the full list, at 5 without the first raster sections and at 3 without the map.
    const Cas casos[] = {
        {"all",
         0,
         {{"m.qxm", -1, 0, 0},
          {"r1.img", 0, 5, 1},
          {"r1.doc", 1, 12, 1},
          {"b4.img", 0, 5, 1},
          {"b4.doc", 3, 12, 1},
          {"r2.img", 0, 5, 1},
          {"r2.doc", 5, 12, 1},
          {"pal.dbf", 0, 8, 1},
          {"capa.rel", 0, 9, 1},
          {"simb.dbf", 0, 8, 1},
          {"s.bmp", 9, 5, 2},
          {"llegenda.txt", 0, 0, 1}}},
        {"without the first raster sections",
         LLISTA_CONJUNT_SENSE_RASTER_1,
         {{"m.qxm", -1, 0, 0},
          {"r2.img", 0, 5, 1},
          {"r2.doc", 1, 12, 1},
          {"pal.dbf", 0, 8, 1},
          {"capa.rel", 0, 9, 1},
          {"simb.dbf", 0, 8, 1},
          {"s.bmp", 5, 5, 2},
          {"llegenda.txt", 0, 0, 1}}},
        // The map has no entry of its own, and its Fitxer, FitxerR, FitxerG and FitxerB keys are not followed.
        {"without the map",
         LLISTA_CONJUNT_SENSE_MAPA,
         {{"r2.img", -1, 0, 1},
          {"r2.doc", 0, 12, 1},
          {"pal.dbf", -1, 0, 1},
          {"simb.dbf", -1, 0, 1},
          {"s.bmp", 3, 5, 2},
          {"llegenda.txt", -1, 0, 1}}},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.nom);
        tvtest::ResetUser();
        LLISTA_FITXERS_CONJUNT_DADES l{};
        // The flags must be in the list before the collection starts, as the call takes no flags
        // of its own.
        l.flags = c.flags;
        // The -1 and the 0 passed here are the ones that show up in the row of the map itself.
        EXPECT_EQ(AfegeixFitxerConjuntDades(&l, (w + "m.qxm").c_str(), -1, 0), 0) << TextsCaixes();
        EXPECT_EQ(LlegeixLlistaConjunt(l, w), c.esperat);
        // Collecting goes down a level for each nested file, and the counter has to be back at 0
        // at the end.
        EXPECT_EQ(l.nivell, 0);
        EXPECT_EQ(TextsCaixes(), "");
        AlliberaLlistaFitxersConjuntDades(&l);
    }
}

TEST(DatasetFileListMaps, AMapLineIsTakenOnlyByItsExactKey)
{
    struct Cas {
        const char *linia;
        const char *clau;
        int salta_automatic;
        int resultat;
        const char *valor;
    };
    // The key must start the line, match in case and be followed at once by the equals sign, so
    // FitxerR does not answer for Fitxer. With the third value set, <Automatic> counts as no value
    // and the result is 0.
    const Cas casos[] = {
        {"FitxerR=b4.img", "Fitxer", 0, 0, nullptr},
        {"FitxerR=b4.img", "FitxerR", 0, 1, "b4.img"},
        {"Paleta=<Automatic>", "Paleta", 1, 0, nullptr},
        {"Paleta=<Automatic>", "Paleta", 0, 1, "<Automatic>"},
        {" Fitxer=x.img", "Fitxer", 0, 0, nullptr},
        {"Fitxer =x.img", "Fitxer", 0, 0, nullptr},
        {"fitxer=x.img", "Fitxer", 0, 0, nullptr},
    };
    for (const Cas &c : casos) {
        char valor[260] = "";
        EXPECT_EQ(LlegeixValorClauLinia(valor, "", c.clau, c.salta_automatic, c.linia), c.resultat) << c.linia;
        // Cases without a match give no expected text; only the returned 0 is checked for them.
        if (c.valor) {
            EXPECT_STREQ(valor, c.valor);
        }
    }
}

TEST(DatasetFileListMaps, AMapWhoseLayerRelCannotBeOpenedFails)
{
    Taules();
    tvtest::ResetUser();
    std::string d = tvtest::NewFolder("llista_mapa_rel");
    // The broken layer comes first on purpose: r.img in the next section exists, so its absence
    // from the list shows that the map was abandoned at the failure.
    EscriuFitxersMapes(d, {{"m.qxm", "[CAPA_1]\r\nFitxer=falta.rel\r\n[CAPA_2]\r\nFitxer=r.img\r\n"},
                           {"r.img", "x"},
                           {"r.doc", "x"}});
    std::string w = W(d) + "\\";
    LLISTA_FITXERS_CONJUNT_DADES l{};
    EXPECT_NE(AfegeixFitxerConjuntDades(&l, (w + "m.qxm").c_str(), -1, 0), 0);
    // The map was entered before its lines were read and stays in the list after the failure; the
    // REL that could not be opened gets no entry.
    std::vector<EntradaLlista> esperat = {{"m.qxm", -1, 0, 0}};
    EXPECT_EQ(LlegeixLlistaConjunt(l, w), esperat);
    EXPECT_EQ(l.nivell, 0);
    EXPECT_NE(TextsCaixes().find("Cannot open " + w + "falta.rel file."), std::string::npos) << TextsCaixes();
    AlliberaLlistaFitxersConjuntDades(&l);
}

TEST(DatasetFileListMaps, AnHtmlDocumentBringsWhatItLinksTo)
{
    Taules();
    tvtest::ResetUser();
    std::string d = tvtest::NewFolder("llista_html");
    EscriuFitxersMapes(
        d, {{"doc.htm", "<html><body background=\"fons.png\">\r\n"
                        "<A HREF=pages/p2.htm>two</A> <a href=\"#top\">x</a> <a href=\"http://h/x.htm\">y</a>\r\n"
                        "<img src=file://pics/a.png> <img src =\"nope.png\">\r\n"
                        "<!-- <img src=\"comment.png\">\r\n still a comment <img src=\"comment.png\"> -->\r\n"
                        "<link rel=\"stylesheet\"\r\n href=\"estil.css\">\r\n"
                        "<script src=\"js/s.js\"></script> <a href=\"mailto:x@y\">m</a>\r\n"},
            {"pages/p2.htm", "<a href=\"../doc.htm\">back</a><img src=\"p.png\">"},
            {"fons.png", "x"},
            {"pages/p.png", "x"},
            {"pics/a.png", "x"},
            {"nope.png", "x"},
            {"comment.png", "x"},
            {"estil.css", "x"},
            {"js/s.js", "x"}});
    std::string w = W(d) + "\\";
    LLISTA_FITXERS_CONJUNT_DADES l{};
    // The two pages link to each other, so this also checks that the walk ends and that doc.htm is
    // listed once. Links are resolved from the page that holds them: p.png inside pages/p2.htm is
    // pages\p.png. Its row comes before pics\a.png because a linked page is collected as soon as
    // it is met.
    EXPECT_EQ(AfegeixFitxerConjuntDades(&l, (w + "doc.htm").c_str(), -1, 0), 0) << TextsCaixes();
    // The document is named back by the page it links to: its entry shows that relation.
    std::vector<EntradaLlista> esperat = {{"doc.htm", 2, 16, 0},     {"fons.png", 0, 16, 1},  {"pages\\p2.htm", 0, 15, 1},
                                          {"pages\\p.png", 2, 16, 2}, {"pics\\a.png", 0, 16, 1}, {"estil.css", 0, 16, 1},
                                          {"js\\s.js", 0, 16, 1}};
    EXPECT_EQ(LlegeixLlistaConjunt(l, w), esperat);
    EXPECT_EQ(l.nivell, 0);
    EXPECT_EQ(TextsCaixes(), "");
    AlliberaLlistaFitxersConjuntDades(&l);
}

TEST(DatasetFileListMaps, ADataSourceLayerNeedsItsTableKeyWhenLayersAreImported)
{
    Taules();
    std::string d = tvtest::NewFolder("llista_mapa_dsn");
    // The data source has no Taula key, which matters only when its layer is to be imported. The
    // raster in the second section shows whether the map was read on past it.
    EscriuFitxersMapes(d, {{"m.qxm", "[CAPA_1]\r\nFitxer=capa.dsn\r\n[CAPA_2]\r\nFitxer=r.img\r\n"},
                           {"capa.dsn", "[ODBC]\r\nSERVER=localhost\r\n"},
                           {"r.img", "x"},
                           {"r.doc", "x"}});
    std::string w = W(d) + "\\";
    struct Cas {
        const char *nom;
        uint32_t flags;
        int resultat;
        std::vector<EntradaLlista> esperat;
        std::string caixes;
    };
    // With the import flag the missing key stops the whole map, so r.img and r.doc are absent and
    // the message gives the key and the full path of the data source.
    const Cas casos[] = {
        // Without the import the data source is not listed and the map goes on.
        {"not imported", 0, 0, {{"m.qxm", -1, 0, 0}, {"r.img", 0, 5, 1}, {"r.doc", 1, 12, 1}}, ""},
        {"imported", LLISTA_CONJUNT_BD_ESPACIAL, 1, {{"m.qxm", -1, 0, 0}},
         "Cannot find the key 'Taula': " + w + "capa.dsn.\n"},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.nom);
        tvtest::ResetUser();
        LLISTA_FITXERS_CONJUNT_DADES l{};
        l.flags = c.flags;
        // Only success or failure is compared, not the particular code returned.
        EXPECT_EQ(AfegeixFitxerConjuntDades(&l, (w + "m.qxm").c_str(), -1, 0) != 0, c.resultat != 0);
        EXPECT_EQ(LlegeixLlistaConjunt(l, w), c.esperat);
        EXPECT_EQ(TextsCaixes(), c.caixes);
        AlliberaLlistaFitxersConjuntDades(&l);
    }
}
