// File references inside maps, REL, data-source, documentation and HTML files, the cycle lists of arc
// layers and vector layers added to maps. Expected files are written out by hand from the line formats.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "general/ini.h"
#include "qxz/qxm.h"
#include "ajuts_extreu.h"
#include "../dbf/dbf_util.h"
#include "bytes_le.h"

namespace {

// A rule that shows what it was given: "R(" reference ")".
int ReglaQueMarca(char *sortida, const char *referencia, const char *, const void *, SECCIONS_QXZ *, intptr_t,
                  FUNCIO_TRIA_DIRECTORI_QXZ)
{
    // The buffer arrives without its size, so the rule limits itself to 260 characters, the
    // closing zero included. The mark shows the reference as the rule received it, with quotes
    // already taken off or an extension already added.
    std::snprintf(sortida, 260, "R(%s)", referencia);
    return 1;
}

// Writes the text to a source file, has it rewritten by ReglaQueMarca into a second file beside it
// and returns what that second file holds. The return code goes out through resultat, so read it
// only after the call. When no destination was made a fixed marker comes back, which keeps that
// case apart from an empty destination.
std::string Reescriu(const std::string &carpeta, const std::string &nom, const std::string &text, int *resultat)
{
    std::string cami = carpeta + "/" + nom;
    tvtest::WriteFile(cami, text);
    // A prefix leaves the end of the name alone: "xI.rel" becomes "sortida_xI.rel", so source and
    // destination share their ending and extension.
    std::string desti = carpeta + "/sortida_" + nom;
    *resultat = ReubicaReferenciesFitxer(W(desti).c_str(), W(cami).c_str(), nullptr, nullptr, nullptr, 0, nullptr,
                                         ReglaQueMarca);
    return std::filesystem::exists(desti) ? tvtest::ReadFile(desti) : "<none>";
}

} // namespace

TEST(FileReferences, EachKindOfFileHasItsReferenceLinesRewritten)
{
    Taules();
    std::string d = tvtest::NewFolder("referencies_linies");
    struct Cas {
        // The extension matters: a "Fitxer=" line is rewritten in "m.qxm", while the same kind of
        // line in "x.txt" below gives -1 and no output.
        const char *nom;
        // In the documentation formats a name is completed before the rule sees it: "arcs\a"
        // arrives as "arcs\a.arc" and "p1" as "p1.pol". In "p.dvp" the line "short", which has no
        // separator, ends the output, so it and the line after it are missing from the expected
        // text.
        const char *entrada;
        const char *esperat;
    };
    // In maps and REL files the key has to match in full, case included: "Fitxer =", "nomfitxer"
    // and "ColorTrames_PaletaX" stay as they are. Blanks and quotes around a value come off before
    // the rule gets it. A rewritten line ends in CR LF, while its untouched neighbours keep their
    // bare LF.
    const Cas casos[] = {
        {"m.qxm",
         "[RASTER_1]\nFitxer= \"img\\x.img\" \nPaleta=  <Automatic>\nFitxer =no.img\nColor_Paleta=p.pal\n"
         "ColorTrames_PaletaX=no\nFitxerR=r.img\nSerieColorTextVisuLlegenda=s.dbf\nAltre=a.img\n",
         "[RASTER_1]\nFitxer=R(img\\x.img)\r\nPaleta=  <Automatic>\nFitxer =no.img\nColor_Paleta=R(p.pal)\r\n"
         "ColorTrames_PaletaX=no\nFitxerR=R(r.img)\r\nSerieColorTextVisuLlegenda=R(s.dbf)\r\nAltre=a.img\n"},
        {"xI.rel",
         "[A]\nNomFitxer=t.dbf\nColorTrames_Paleta=c.pal\nparentIdentifierFile1=p.rel\nparentIdentifierFile=q.rel\n"
         "aggregateDatasetIdentifierFile=g.rel\nArcSource=a.arc\nFitxerRELPropi=f.rel\nSerie_1=s.rel\nnomfitxer=no\n",
         "[A]\nNomFitxer=R(t.dbf)\r\nColorTrames_Paleta=R(c.pal)\r\nparentIdentifierFile1=R(p.rel)\r\n"
         "parentIdentifierFile=q.rel\naggregateDatasetIdentifierFile=R(g.rel)\r\nArcSource=R(a.arc)\r\n"
         "FitxerRELPropi=R(f.rel)\r\nSerie_1=R(s.rel)\r\nnomfitxer=no\n"},
        {"n.qxm", "F\n\nFont_Paleta=f.pal\nFont_Color=x\nTaulaSimbols=t.sim\nFitxerB=b.img\nFitxerX=x.img\n",
         "F\n\nFont_Paleta=R(f.pal)\r\nFont_Color=x\nTaulaSimbols=R(t.sim)\r\nFitxerB=R(b.img)\r\nFitxerX=x.img\n"},
        {"f.dsn", "[ODBC]\r\nDBQ=c:\\x\\y.mdb\r\nDefaultDir=c:\\x\r\nDriver=z\r\n",
         "[ODBC]\r\nDBQ=R(c:\\x\\y.mdb)\r\nDefaultDir=R(c:\\x)\r\nDriver=z\r\n"},
        {"p.dvp", "file title  : t\r\nARC source  : arcs\\a\r\nid          : 3\r\nshort\r\nafter : x\r\n",
         "file title  : t\r\nARC source  : R(arcs\\a.arc)\r\nid          : 3\r\n"},
        {"a.dva", "Nr Ciclats  : 2\r\nCiclat 1    : p1\r\nCiclat 2    : q\\p2.pol\r\n",
         "Nr Ciclats  : 2\r\nCiclat 1    : R(p1.pol)\r\nCiclat 2    : R(q\\p2.pol)\r\n"},
        {"h.htm",
         "<html><body background=fons.gif>\n<A HREF=\"doc\\a.htm\">x</A> <a href=\"#top\">t</a> \n"
         "<IMG src=http://h/y.png><img src=file://c:\\d\\e.png>\n<!-- <a href=\"no.htm\">\nsecond\n-->\n"
         "<p class=\"a\">\n<img\nsrc=\"z.png\">\n\n",
         "<html><body background=\"R(fons.gif)\">\r\n<A HREF=\"R(doc/a.htm)\">x</A> <a href=\"#top\">t</a>\r\n"
         "<IMG src=\"http://h/y.png\"><img src=\"file://R(c:/d/e.png)\">\r\n<!-- <a href=\"no.htm\">\r\nsecond\r\n-->\r\n"
         "<p class=\"a\">\r\n<img src=\"R(z.png)\">\r\n\r\n"},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.nom);
        // The start value -2 is neither 0 nor -1, the results expected in this test, so a result
        // that was never stored would show.
        int r = -2;
        EXPECT_EQ(Reescriu(d, c.nom, c.entrada, &r), c.esperat);
        EXPECT_EQ(r, 0);
    }
    int r = -2;
    EXPECT_EQ(Reescriu(d, "x.txt", "Fitxer=a.img\n", &r), "<none>");
    EXPECT_EQ(r, -1);
}

TEST(FileReferences, AFileRewrittenOntoItselfKeepsItsDateAndLeavesNothingBeside)
{
    Taules();
    std::string d = tvtest::NewFolder("referencies_mateix");
    std::string m = d + "/m.qxm";
    tvtest::WriteFile(m, "[R]\nFitxer=a.img\n");
    // Moving the date back 400 days makes a lost date obvious: a file stamped at the moment of the
    // rewrite would miss the two-second tolerance by far.
    auto abans = std::filesystem::last_write_time(m) - std::chrono::hours(24 * 400);
    std::filesystem::last_write_time(m, abans);
    EXPECT_EQ(ReubicaReferenciesFitxer(W(m).c_str(), W(m).c_str(), nullptr, nullptr, nullptr, 0, nullptr, ReglaQueMarca), 0);
    std::string text = tvtest::ReadFile(m);
    EXPECT_NE(text.find("Fitxer=R(a.img)\r\n"), std::string::npos) << text;
    auto despres = std::filesystem::last_write_time(m);
    EXPECT_LE(std::chrono::abs(despres - abans), std::chrono::seconds(2));
    // The whole folder listing is compared, so a working file left beside the map fails the test
    // even if the map itself is right.
    EXPECT_EQ(Fitxers(d), std::vector<std::string>{"m.qxm"});
}

TEST(CycleLists, MissingPolygonFilesAreDroppedAndTheRestRenumbered)
{
    Taules();
    std::string d = tvtest::NewFolder("ciclats");
    // Just p1 and p3 exist on disk. Nothing creates p2, which makes it the entry that has to go in
    // the first case.
    tvtest::WriteFile(d + "/pols/p1.pol", "x");
    tvtest::WriteFile(d + "/p3.pol", "x");
    std::string abs3 = W(d + "/p3.pol");
    struct Cas {
        const char *nom;
        std::string entrada;
        int resultat;
        std::string esperat;  // empty: the file stays as it was
    };
    // In "tres.dva" the count drops from 3 to 2 and the old third entry becomes "Ciclat 2", still
    // absolute but without its four characters ".pol". A file with no count line gets one with 0.
    // "curt.dva" announces three entries and holds two, which gives -1 and leaves the file alone.
    const Cas casos[] = {
        {"tres.dva",
         "file title  : arcs\r\nNr Ciclats  : 3\r\nCiclat 1    : pols\\p1\r\nCiclat 2    : p2\r\nCiclat 3    : " + abs3 +
             "\r\ncomment     : c\r\n",
         2,
         "file title  : arcs\r\nNr Ciclats  : 2\r\nCiclat 1    : pols\\p1\r\nCiclat 2    : " +
             abs3.substr(0, abs3.size() - 4) + "\r\ncomment     : c\r\n"},
        {"sense.dva", "file title  : arcs\r\nid          : 1\r\n", 0,
         "file title  : arcs\r\nid          : 1\r\nNr Ciclats  : 0\r\n"},
        {"curt.dva", "Nr Ciclats  : 3\r\nCiclat 1    : pols\\p1\r\nCiclat 2    : p3\r\n", -1, ""},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.nom);
        tvtest::ResetUser();
        std::string cami = d + "/" + c.nom;
        tvtest::WriteFile(cami, c.entrada);
        // The check has to run before the revision, which may rewrite the file. It gives 1 only
        // for the list that is too short; a missing polygon file, as in "tres.dva", still gives 0.
        EXPECT_EQ(ComprovaCiclatsDVA(W(cami).c_str()), c.resultat < 0 ? 1 : 0);
        EXPECT_EQ(RevisaCiclatsDVA(W(cami).c_str()), c.resultat);
        EXPECT_EQ(tvtest::ReadFile(cami), c.esperat.empty() ? c.entrada : c.esperat);
        if (c.resultat < 0) {
            EXPECT_NE(TextsCaixes().find("99"), std::string::npos) << TextsCaixes();
        }
    }
    for (const std::string &f : Fitxers(d)) EXPECT_EQ(f.find(".tmp"), std::string::npos) << f;
}

TEST(MapFiles, VectorLayersAreAddedInDrawingOrder)
{
    Taules();
    std::string d = tvtest::NewFolder("capes_mapa");
    std::string m1 = W(d + "/m1.qxm"), m2 = W(d + "/m2.qxm");
    // The first map already has a drawing order and the second has none, so the calls below cover
    // both extending an order and building one.
    tvtest::WriteFile(d + "/m1.qxm", "[VISTA]\r\nordre=RASTER_1\r\n[RASTER_1]\r\nFitxer=a.img\r\n");
    tvtest::WriteFile(d + "/m2.qxm", "[VECTOR_1]\r\nFitxer=a.pnt\r\n[VECTOR_2]\r\nFitxer=b.pnt\r\n");
    EXPECT_EQ(AfegeixCapaVectorMapa(m1.c_str(), W(d + "/v/x.arc").c_str(), 255, 1.5, CAPA_MAPA_PRIMERA | CAPA_MAPA_COLOR | CAPA_MAPA_GRUIX), 0);
    EXPECT_EQ(AfegeixCapaVectorMapa(m1.c_str(), W(d + "/y.arc").c_str(), 0, 0, 0), 0);
    EXPECT_EQ(AfegeixCapaVectorMapa(m2.c_str(), W(d + "/z.pol").c_str(), 0, 0, CAPA_MAPA_PRIMERA), 0);
    char b[512];
    // The default text tells a key that is absent from one that is present but empty. All reads
    // share the buffer b, so each value is copied into a string before the next read.
    auto Llegeix = [&](const char *s, const char *k, const std::string &m) {
        LlegeixCadenaINI(s, k, "<absent>", b, sizeof b, m.c_str());
        return std::string(b);
    };
    // The layer added with CAPA_MAPA_PRIMERA goes to the head of the order and the one added
    // without it goes to the end.
    EXPECT_EQ(Llegeix("VISTA", "ordre", m1), "VECTOR_CAMP_MAPA0,RASTER_1,VECTOR_CAMP_MAPA1");
    // The layer was passed with its full path but is stored relative to the map's folder.
    EXPECT_EQ(Llegeix("VECTOR_CAMP_MAPA0", "Fitxer", m1), "v\\x.arc");
    EXPECT_EQ(Llegeix("VECTOR_CAMP_MAPA0", "Simb_Vers", m1), "4");
    EXPECT_EQ(Llegeix("VECTOR_CAMP_MAPA0", "Simb_SubVers", m1), "5");
    EXPECT_EQ(Llegeix("VECTOR_CAMP_MAPA0", "ColorLinia", m1), "255");
    EXPECT_EQ(Llegeix("VECTOR_CAMP_MAPA0", "ColorConstant_L", m1), "1");
    EXPECT_EQ(Llegeix("VECTOR_CAMP_MAPA0", "GruixLinia", m1), "1.50");
    EXPECT_EQ(Llegeix("VECTOR_CAMP_MAPA0", "UnitatsGruix_L", m1), "0");
    // Without CAPA_MAPA_COLOR the colour argument is ignored: the 0 passed for this layer is not
    // written as a colour.
    EXPECT_EQ(Llegeix("VECTOR_CAMP_MAPA1", "ColorLinia", m1), "<absent>");
    // With no order to extend, one is built from the sections already there, with the new layer
    // first. Its number follows the highest in use, 2, and so is 3.
    EXPECT_EQ(Llegeix("VISTA", "ordre", m2), "VECTOR_3,VECTOR_1,VECTOR_2");
    EXPECT_EQ(Llegeix("VECTOR_3", "Fitxer", m2), "z.pol");
    EscriuCadenaINI(nullptr, nullptr, nullptr, m1.c_str());
    EscriuCadenaINI(nullptr, nullptr, nullptr, m2.c_str());
}

TEST(ProgramFiles, AProgramBringsItsTablesHelpManifestAndListedFiles)
{
    Taules();
    std::string d = tvtest::NewFolder("fitxers_programa");
    for (const char *f : {"a/P.exe", "a/P.dst", "a/P.stb", "a/P.htm", "a/INST_QX3.000", "b/Q.exe", "a/dades/x.txt"})
        tvtest::WriteFile(d + "/" + f, "x");
    // The list covers each kind of line: a leading star is dropped, blanks around a name are
    // trimmed, a relative name is taken from the program's folder, and the empty line and the web
    // address add nothing.
    tvtest::WriteFile(d + "/a/P.LST", "*" + W(d + "/a/marcat.txt") + "\r\n  dades\\x.txt \r\n\r\nhttp://host/y.txt\r\n");
    std::string a = W(d + "/a") + "\\";
    struct Cas {
        std::string exe;
        int resultat;
        std::vector<std::string> noms;
    };
    // The names are compared in order. Some are listed without existing on disk, such as "P.sca",
    // "P.wca" and the starred "marcat.txt", whereas Q, which has no "dst", "htm" or "LST" file,
    // gets no such names.
    const Cas casos[] = {
        {a + "P.exe",
         0,
         {a + "P.exe", a + "P.dst", a + "P.stb", a + "P.sca", a + "P.ses", a + "P.sus", a + "P.wca", a + "P.wes",
          a + "P.wus", a + "P.htm", a + "INST_QX3.000", a + "P.LST", W(d + "/a/marcat.txt"), a + "dades\\x.txt"}},
        // Without a "stb" file no "sca", "ses" or "sus" name comes in.
        {W(d + "/b/Q.exe"),
         0,
         {W(d + "/b/Q.exe"), W(d + "/b/Q.wca"), W(d + "/b/Q.wes"), W(d + "/b/Q.wus")}},
        {a + "P.htm", 1, {}},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.exe);
        tvtest::ResetUser();
        LLISTA_FITXERS_CONJUNT_DADES l{};
        EXPECT_EQ(AfegeixFitxersPrograma(&l, c.exe.c_str(), -1, RELACIO_CONJUNT_APLICACIO), c.resultat);
        // The names are copied into strings here because the list is released at the end of each
        // pass.
        std::vector<std::string> noms(l.noms, l.noms + l.n);
        EXPECT_EQ(noms, c.noms);
        EXPECT_EQ(l.nivell, 0);
        if (c.resultat) {
            EXPECT_NE(TextsCaixes().find("Wrong file extension"), std::string::npos) << TextsCaixes();
        }
        AlliberaLlistaFitxersConjuntDades(&l);
    }
}

// The last argument decides what happens to the map: with 1 it stays and the emptied layer folder
// is removed, with 0 the map goes and the folder remains. "altre.txt", which the map does not
// refer to, survives both calls.
TEST(DatasetRemoval, EveryFileOfADatasetGoesAndMapsStayWhenAsked)
{
    Taules();
    std::string d = tvtest::NewFolder("esborra_conjunt");
    // The shapefile's table is read for file names: it is a real table.
    const std::string taula = dbftest::FesDBF({{"NOM", 'C', 8}}, {"cap     "}) + "\x1A";
    for (const char *f : {"capes/s.shp", "capes/s.shx", "capes/s.prj", "altre.txt"}) tvtest::WriteFile(d + "/" + f, "x");
    tvtest::WriteFile(d + "/capes/s.dbf", taula);
    tvtest::WriteFile(d + "/m.qxm", "[VECTOR_1]\r\nFitxer=capes\\s.shp\r\n");
    EXPECT_EQ(EsborraFitxersConjunt(W(d + "/m.qxm").c_str(), 1), 0);
    EXPECT_EQ(Fitxers(d), (std::vector<std::string>{"altre.txt", "m.qxm"}));
    EXPECT_FALSE(std::filesystem::exists(d + "/capes")) << "the emptied folder goes with its files";
    // The first call removed the layer, so its files are made again before the second; the map is
    // still there from the start.
    tvtest::WriteFile(d + "/capes/s.shp", "x");
    tvtest::WriteFile(d + "/capes/s.dbf", taula);
    tvtest::WriteFile(d + "/capes/s.shx", "x");
    EXPECT_EQ(EsborraFitxersConjunt(W(d + "/m.qxm").c_str(), 0), 0);
    EXPECT_EQ(Fitxers(d), std::vector<std::string>{"altre.txt"});
    EXPECT_TRUE(std::filesystem::exists(d + "/capes"));
    // A map that does not exist gives 1.
    EXPECT_EQ(EsborraFitxersConjunt(W(d + "/no.qxm").c_str(), 0), 1);
}

namespace {

// Changes two values only: "a.img" grows by two characters, "b" becomes "c"; any other stays.
int ReglaDeTaula(char *sortida, const char *referencia, const char *, const void *, SECCIONS_QXZ *, intptr_t,
                 FUNCIO_TRIA_DIRECTORI_QXZ)
{
    const char *nou = referencia;
    if (std::strcmp(referencia, "a.img") == 0) nou = "d\\a.img";
    else if (std::strcmp(referencia, "b") == 0) nou = "c";
    std::snprintf(sortida, 260, "%s", nou);
    // The result is 1 even when the text is unchanged, so a caller can tell a real change only by
    // comparing the values.
    return 1;
}

// A table in Windows-1252 with the fields A C(amplada_a), N N(2), B C(4), and the given records.
std::string TaulaDeTres(int amplada_a, const std::string &registres, size_t n_registres)
{
    // The header is made without records and the record bytes are appended as given, which lets a
    // case set deletion marks and leave out the end mark. The count at offset 4 must therefore be
    // set by hand to match the records passed.
    std::string t = dbftest::FesDBF({{"A", 'C', uint32_t(amplada_a)}, {"N", 'N', 2}, {"B", 'C', 4}}, {}, 3, 0x57);
    tvtest::PutLE32(t, 4, uint32_t(n_registres));
    return t + registres;
}

} // namespace

TEST(FileReferences, TableValuesAreRewrittenInTheirRecordsAndOnlyAWiderValueWidensItsField)
{
    Taules();
    std::string d = tvtest::NewFolder("referencies_taula_bytes");
    struct Cas {
        const char *nom;
        std::string entrada, esperat;
    };
    // Each record takes 13 bytes: one for the deletion mark, then 6, 2 and 4 for the fields. With
    // A widened to 7 it takes 14, and the record marked with a star is widened like the others.
    const std::string r_a = " a.img  7b   ", r_x = " x     42    ", r_esborrat = "*keep   1zz  ";
    const Cas casos[] = {
        // "a.img" becomes seven characters: field A is widened in the header and in every record.
        {"eixampla.dbf", TaulaDeTres(6, r_a + r_x + r_esborrat + "\x1A", 3),
         TaulaDeTres(7, " d\\a.img 7c    x      42    *keep    1zz  \x1A", 3)},
        // Only "b" changes, to a value as long: the widths stay and the other records keep their bytes.
        {"iguals.dbf", TaulaDeTres(6, r_x + r_esborrat + " q       b   \x1A", 3),
         TaulaDeTres(6, r_x + r_esborrat + " q       c   \x1A", 3)},
        // Nothing changes: the records as they were, closed by the end mark the file lacked.
        {"sensemarca.dbf", TaulaDeTres(6, r_x + r_esborrat, 2), TaulaDeTres(6, r_x + r_esborrat + "\x1A", 2)},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.nom);
        std::string font = d + "/" + c.nom, desti = d + "/sortida_" + c.nom;
        tvtest::WriteFile(font, c.entrada);
        EXPECT_EQ(ReubicaReferenciesFitxer(W(desti).c_str(), W(font).c_str(), nullptr, nullptr, nullptr, 0, nullptr,
                                           ReglaDeTaula),
                  0);
        // The whole file is compared, header included, so a field width or record length that no
        // longer fits the records would fail here.
        EXPECT_EQ(tvtest::ReadFile(desti), c.esperat);
    }
}
