// The keys of a plain REL that the metadata reader and writer handle themselves (identification, technical
// aspects, extent, content dates): round trips for every layer kind, the written keys as Python's
// configparser reads them, and the wrong values the reader reports.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "general/fitxer.h"
#include "general/ini.h"
#include "metadata/copiamd.h"
#include "metadata/escriumd.h"
#include "metadata/llegeixmd.h"
#include "metadata/metadades_rel.h"
#include "refsys/cataleg_sr.h"
#include "prova_res.h"
#include "testenv.h"

namespace {

// Puts small REL texts through the metadata reader and writer and checks the record, the return
// value and the message boxes at each stage. Text goes to disk in the test folder, is read into a
// METADADES_CAPA, written to a second REL and read again, and the two records are compared;
// Python's configparser gives an independent view of the written keys. Message boxes pile up in
// tvtest::User(), so a step that counts or searches them resets them first. Each record read is
// released with AlliberaMetadades. Later tests cover wrong values, donor RELs and copying from
// file to file.
const char *const kRelSeccions =
    "[VERSIO]\nVers=4\nSubVers=3\nVersMetaDades=5\nSubVersMetaDades=0\n"
    "[METADADES]\nFileIdentifier=capa_777\nMDIdiom=cat,eng\nlanguage=cat\n"
    "BD_Documental=no_hi_es.mdb\n"
    "[IDENTIFICATION]\ncode=C-1\ncodeSpace=ICGC\nDatasetTitle=Capa de prova\nDatasetTitle_eng=Test layer\n"
    "[IDENTIFICATION:GRAPHIC_OVERVIEW_1]\nfileName=vista.png\nfileDescription=Vista\nfileDescription_eng=View\n"
    "fileType=PNG\n"
    "[OVERVIEW]\nContentDate=20200101,20200131;20210301\n"
    "[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\nHorizontalSystemIdentifier=EPSG:25831\n";

class SeccionsRelMD : public ProvaMetadadesRes {
  protected:
    // The prefix and the running test's name make up the folder's name; the donor test below
    // spells that full name out, so the two must change together.
    SeccionsRelMD() : ProvaMetadadesRes("seccmd_") {}
    // Writes through the test folder's own path but returns the backslash form that the reader
    // takes. The INI functions are told to forget the file because it changes on disk without
    // them, and an earlier text under the same name must not answer for the new one.
    std::string EscriuRel(const std::string &nom, const std::string &text)
    {
        tvtest::WriteFile(carpeta + "/" + nom, text);
        std::string r = w + "\\" + nom;
        OblidaFitxerINI(r.c_str());
        return r;
    }
    // The sections and keys of the RELs as configparser gives them, one "file|section|key=value" a line.
    std::string Configparser(const std::vector<std::string> &noms)
    {
        std::string script = carpeta + "/claus.py";
        // The parser is set to alter nothing: optionxform = str keeps the case of keys, which
        // configparser would otherwise lower, interpolation=None leaves percent signs alone, and
        // strict=False accepts a repeated section or key instead of stopping.
        tvtest::WriteFile(script,
                          "import configparser, os, sys\n"
                          "for f in sys.argv[1:]:\n"
                          "    c = configparser.ConfigParser(interpolation=None, strict=False)\n"
                          "    c.optionxform = str\n"
                          "    c.read_string(open(f, encoding='cp1252').read())\n"
                          "    for s in c.sections():\n"
                          "        for k, v in c.items(s):\n"
                          "            print(os.path.basename(f) + '|' + s + '|' + k + '=' + v)\n");
        std::string ordre = "/usr/bin/python3 " + tvtest::QuoteForCommand(script);
        for (const std::string &n : noms) ordre += " " + tvtest::QuoteForCommand(carpeta + "/" + n);
        // Error output is joined to the result, so a missing interpreter or a Python traceback
        // shows up in the text of the failed check.
        return tvtest::CommandOutput(ordre + " 2>&1");
    }
    // Each line of the list, prefixed by the file's name, is (or is not) among the keys.
    void ComprovaClaus(const std::string &claus, const std::string &nom, const std::string &llista, bool hi_son)
    {
        // Every entry of the list must end in a newline. Without the last one find would give
        // npos, j + 1 would wrap to 0 and the loop would start over. An empty list checks nothing.
        for (size_t i = 0, j; i < llista.size(); i = j + 1) {
            j = llista.find('\n', i);
            std::string clau = nom + "|" + llista.substr(i, j - i);
            // A key that must be there is searched with its newline, so "MaxX=200" would not match
            // "MaxX=200.5". One that must be absent is searched without it, so "EXTENT|MinX="
            // rejects the key whatever its value.
            if (hi_son)
                EXPECT_NE(claus.find(clau + "\n"), std::string::npos) << clau << "\n" << claus;
            else
                EXPECT_EQ(claus.find(clau), std::string::npos) << clau << "\n" << claus;
        }
    }
    std::string Caixes()
    {
        std::string t;
        for (const auto &b : tvtest::User().boxes) t += b.text + "\n";
        return t;
    }
};

TEST_F(SeccionsRelMD, RoundTripsOfEveryLayerKind)
{
    // One REL for each case: the common sections plus the extra text, and the values expected
    // after reading. The letter before ".rel" settles the expected objects value, and J, like I,
    // gives 'I'. The limits 2.9e301 and -2.9e301, minimum above maximum, are what a layer with no
    // extent keeps; they raise no message and are not written.
    struct Cas {
        const char *nom;
        const char *extra;
        char objectes;
        // In the order MinX, MaxX, MinY, MaxY. For mdtI.rel, which has no EXTENT, the limits come
        // from the raster's size: 4 columns and 3 rows give 0, 4, 0, 3, and they are not written
        // back.
        double env[4];
        double toler;
        int32_t columnes, files;
        // A single DPI key serves both axes: ortoI.rel gives only 600 and reads as 600 and 600,
        // and the Y key is then left out on writing. With 300 and 150 both keys are written. A
        // cell of 0 means that the cell size is not checked.
        double dpi_x, dpi_y, cella;
        uint16_t qualitat;
        // One "section|key=value" entry a line; ComprovaClaus puts the file's name in front.
        // Numbers are given as the writer formats them, so 1e6 in the source is expected as
        // 1000000.
        const char *escrites;  // keys the written REL has, "|" between them
        const char *absents;   // keys it must not have
    } casos[] = {
        {"puntsT.rel",
         "[EXTENT]\nMinX=100\nMaxX=200.5\nMinY=-50\nMaxY=75\ntoler_env=0.5\n"
         "[OVERVIEW:ASPECTES_TECNICS]\nUbicacioAlternativa=\\\\servidor\\dades\nBaseAlternativa=\n"
         "comment1=Primera linia\ncomment2=Segona\ncomment_eng1=First line\n",
         'T', {100, 200.5, -50, 75}, 0.5, 0, 0, 0, 0, 0, 0,
         "EXTENT|MinX=100\nEXTENT|MaxX=200.5\nEXTENT|MinY=-50\nEXTENT|MaxY=75\nEXTENT|toler_env=0.5\n"
         "OVERVIEW:ASPECTES_TECNICS|UbicacioAlternativa=\\\\servidor\\dades\n"
         "OVERVIEW:ASPECTES_TECNICS|comment1=Primera linia\nOVERVIEW:ASPECTES_TECNICS|comment2=Segona\n"
         "OVERVIEW:ASPECTES_TECNICS|comment_eng1=First line\n",
         "OVERVIEW:ASPECTES_TECNICS|columns=\n"},
        {"riusA.rel", "[EXTENT]\nMinX=1\nMaxX=1\nMinY=2\nMaxY=3\n", 'A', {1, 1, 2, 3}, 0, 0, 0, 0, 0, 0, 0,
         "EXTENT|MinX=1\nEXTENT|MaxX=1\n", "EXTENT|toler_env=\n"},
        {"conquesP.rel", "[EXTENT]\nMinX=0.125\nMaxX=1e6\nMinY=-2.5\nMaxY=4\n[OVERVIEW:ASPECTES_TECNICS]\nArcSource=rius.arc\n",
         'P', {0.125, 1e6, -2.5, 4}, 0, 0, 0, 0, 0, 0, 0,
         "EXTENT|MinX=0.125\nEXTENT|MaxX=1000000\nOVERVIEW:ASPECTES_TECNICS|ArcSource=rius.arc\n", ""},
        {"nodesN.rel", "", 'N', {2.9e301, -2.9e301, 2.9e301, -2.9e301}, 0, 0, 0, 0, 0, 0, 0, "",
         "EXTENT|MinX=\nEXTENT|toler_env=\n"},
        {"mdtI.rel",
         "[OVERVIEW:ASPECTES_TECNICS]\ncolumns=4\nrows=3\nResolucioEscanneig_DPI=300\nResolucioEscanneig_Y_DPI=150\n",
         'I', {0, 4, 0, 3}, 0, 4, 3, 300, 150, 1, 0,
         "OVERVIEW:ASPECTES_TECNICS|columns=4\nOVERVIEW:ASPECTES_TECNICS|rows=3\n"
         "OVERVIEW:ASPECTES_TECNICS|ResolucioEscanneig_DPI=300\nOVERVIEW:ASPECTES_TECNICS|ResolucioEscanneig_Y_DPI=150\n",
         "EXTENT|MinX=\nEXTENT|MaxY=\n"},
        {"ortoI.rel",
         "[OVERVIEW:ASPECTES_TECNICS]\ncolumns=40\nrows=20\nResolucioEscanneig_DPI=600\n"
         "[EXTENT]\nMinX=400000\nMaxX=400400\nMinY=4600000\nMaxY=4600200\n",
         'I', {400000, 400400, 4600000, 4600200}, 0, 40, 20, 600, 600, 10, 0,
         "OVERVIEW:ASPECTES_TECNICS|columns=40\nEXTENT|MinX=400000\nEXTENT|MaxY=4600200\n"
         "OVERVIEW:ASPECTES_TECNICS|ResolucioEscanneig_DPI=600\n",
         "OVERVIEW:ASPECTES_TECNICS|ResolucioEscanneig_Y_DPI=\n"},
        {"fotoJ.rel", "[OVERVIEW:ASPECTES_TECNICS]\nQualitatJPEG=75\n", 'I', {2.9e301, -2.9e301, 2.9e301, -2.9e301}, 0, 0, 0, 0, 0, 0,
         75, "OVERVIEW:ASPECTES_TECNICS|QualitatJPEG=75\n", "OVERVIEW:ASPECTES_TECNICS|columns=\n"},
    };
    // The copies are gathered so that Python runs once for all of them. Each pass adds one name or
    // ends the test at a failed ASSERT, so copies[k] belongs to casos[k].
    std::vector<std::string> copies;
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.nom);
        tvtest::ResetUser();
        std::string rel = EscriuRel(c.nom, std::string(kRelSeccions) + c.extra);
        METADADES_CAPA *md = nullptr;
        ASSERT_EQ(LlegeixMetadades(rel.c_str(), &md, nullptr, 0), 0) << Caixes();
        ASSERT_NE(md, nullptr);
        // The documentary database that is not there is named; the reading goes on.
        ASSERT_EQ(tvtest::User().boxes.size(), 1u) << Caixes();
        EXPECT_NE(tvtest::User().boxes[0].text.find("no_hi_es.mdb"), std::string::npos);
        // The missing database is dropped from the record, which is why the copy must not have a
        // BD_Documental key.
        EXPECT_EQ(md->BD_Documental, nullptr);
        EXPECT_EQ(md->VisioGeneral.objects, c.objectes);
        const IDENTIFICACIO_MD &id = md->identificacio;
        EXPECT_STREQ(id.code, "C-1");
        EXPECT_STREQ(id.codeSpace, "ICGC");
        // The index follows the order of MDIdiom=cat,eng: the key without a suffix is text 0 and
        // the one with "_eng" is text 1.
        EXPECT_STREQ(id.DatasetTitle[0], "Capa de prova");
        EXPECT_STREQ(id.DatasetTitle[1], "Test layer");
        ASSERT_EQ(id.nGraphicOverview, 1u);
        EXPECT_STREQ(id.GraphicOverview[0].fileDescription[1], "View");
        const DESCRIPCIO_ESPACIAL &d = md->DescEspacial;
        EXPECT_DOUBLE_EQ(d.env.MinX, c.env[0]);
        EXPECT_DOUBLE_EQ(d.env.MaxX, c.env[1]);
        EXPECT_DOUBLE_EQ(d.env.MinY, c.env[2]);
        EXPECT_DOUBLE_EQ(d.env.MaxY, c.env[3]);
        EXPECT_EQ(d.FlagEnv, 0);
        EXPECT_DOUBLE_EQ(d.toler_env, c.toler);
        // Three dates make two entries: the semicolon separates entries, and the comma holds
        // 20200101 and 20200131 together in the first.
        ASSERT_EQ(d.nContentDate, 2);
        const ASPECTES_TECNICS &at = md->VisioGeneral.AspectesTecnics;
        EXPECT_EQ(at.columns, c.columnes);
        EXPECT_EQ(at.rows, c.files);
        EXPECT_DOUBLE_EQ(at.ResolucioEscanneig_DPI, c.dpi_x);
        EXPECT_DOUBLE_EQ(at.ResolucioEscanneig_Y_DPI, c.dpi_y);
        // The cell is the extent divided by the raster's size: for ortoI.rel 400 / 40 columns and
        // 200 / 20 rows, 10 both ways; for mdtI.rel 4 / 4 and 3 / 3, which is 1.
        if (c.cella) {
            EXPECT_DOUBLE_EQ(at.AmpladaCella, c.cella);
            EXPECT_DOUBLE_EQ(at.AlcadaCella, c.cella);
        }
        EXPECT_EQ(at.QualitatJPEG, c.qualitat);
        if (c.objectes == 'T') {
            EXPECT_STREQ(at.UbicacioAlternativa, "\\\\servidor\\dades");
            // A key present without a value gives an empty string, not a null pointer.
            ASSERT_NE(at.BaseAlternativa, nullptr);
            EXPECT_STREQ(at.BaseAlternativa, "");
            ASSERT_NE(at.comentari.text[0], nullptr);
            // The numbered comment keys are joined into one text, each line closed by CR LF; the
            // writer splits it again into comment1 and comment2.
            EXPECT_STREQ(at.comentari.text[0], "Primera linia\r\nSegona\r\n");
        }

        std::string nom_copia = std::string("copia_") + c.nom;
        std::string copia = w + "\\" + nom_copia;
        EXPECT_EQ(EscriuMetadades(copia.c_str(), md, 0), 0);
        METADADES_CAPA *altre = nullptr;
        tvtest::ResetUser();
        EXPECT_EQ(LlegeixMetadades(copia.c_str(), &altre, nullptr, 0), 0) << Caixes();
        ASSERT_NE(altre, nullptr);
        EXPECT_EQ(ComparaMetadades(md, altre, 0), 0);
        AlliberaMetadades(md);
        AlliberaMetadades(altre);

        copies.push_back(nom_copia);
    }
    std::string claus = Configparser(copies);
    // Needed before the checks below: with no output from Python, every check for an absent key
    // would pass.
    ASSERT_NE(claus.find("|VERSIO|"), std::string::npos) << "python3 with configparser is needed: " << claus;
    for (size_t k = 0; k < copies.size(); k++) {
        SCOPED_TRACE(copies[k]);
        ComprovaClaus(claus, copies[k],
                      std::string("IDENTIFICATION|code=C-1\nIDENTIFICATION|codeSpace=ICGC\n"
                                  "IDENTIFICATION|DatasetTitle=Capa de prova\nIDENTIFICATION|DatasetTitle_eng=Test layer\n"
                                  "IDENTIFICATION:GRAPHIC_OVERVIEW_1|fileName=vista.png\n"
                                  "IDENTIFICATION:GRAPHIC_OVERVIEW_1|fileDescription_eng=View\n"
                                  "IDENTIFICATION:GRAPHIC_OVERVIEW_1|fileType=PNG\n"
                                  "OVERVIEW|ContentDate=20200101,20200131;20210301\n") +
                          casos[k].escrites,
                      true);
        ComprovaClaus(claus, copies[k], std::string("METADADES|BD_Documental=\n") + casos[k].absents, false);
    }
}

// A vector REL without an extent takes it from its data file's header (four doubles from byte 8).
TEST_F(SeccionsRelMD, VectorExtentFromTheDataFile)
{
    // The reader finds the data file by name: fitesT.rel leads to fites.pnt beside it.
    std::string rel = EscriuRel("fitesT.rel", "[VERSIO]\nVersMetaDades=5\n[METADADES]\nFileIdentifier=f\n");
    const double env[4] = {420000.5, 421000.25, 4580000, 4581500};
    std::string capcalera(8, 'x');
    for (double v : env) {
        uint64_t u;
        memcpy(&u, &v, sizeof u);
        // Lowest byte first. After the 8 filler bytes, MinX takes bytes 8 to 15 and MaxY bytes 32
        // to 39. The fractions .5 and .25 are exact in binary, so the limits can be compared with
        // plain equality.
        for (int k = 0; k < 8; k++) capcalera += (char)(u >> (8 * k));
    }
    tvtest::WriteFile(carpeta + "/fites.pnt", capcalera);
    METADADES_CAPA *md = nullptr;
    ASSERT_EQ(LlegeixMetadades(rel.c_str(), &md, nullptr, 0), 0) << Caixes();
    EXPECT_EQ(md->DescEspacial.env.MinX, 420000.5);
    EXPECT_EQ(md->DescEspacial.env.MaxX, 421000.25);
    EXPECT_EQ(md->DescEspacial.env.MinY, 4580000.0);
    EXPECT_EQ(md->DescEspacial.env.MaxY, 4581500.0);
    EXPECT_EQ(md->DescEspacial.FlagEnv, 5);
    // Taken from the data file, the extent is not written into the REL.
    std::string copia = w + "\\copia_fitesT.rel";
    EXPECT_EQ(EscriuMetadades(copia.c_str(), md, 0), 0);
    AlliberaMetadades(md);
    OblidaFitxerINI(copia.c_str());
    // Shows that the copy was really written; a missing file would have no EXTENT section either.
    EXPECT_TRUE(HiHaSeccioINI("METADADES", copia.c_str()));
    EXPECT_FALSE(HiHaSeccioINI("EXTENT", copia.c_str()));
    OblidaFitxerINI(copia.c_str());
}

TEST_F(SeccionsRelMD, WrongValuesAreReported)
{
    struct Cas {
        const char *nom;
        const char *text;
        int resultat;
        const char *missatge;
    } casos[] = {
        {"aA.rel", "[EXTENT]\nMinX=5\nMaxX=4\nMinY=0\nMaxY=1\n", 0x04, "Maximum X < Minimum X in metadata file"},
        {"bT.rel", "[EXTENT]\nMinX=0\nMaxX=1\nMinY=3\nMaxY=-3\n", 0x04, "Maximum Y < Minimum Y in metadata file"},
        {"cP.rel", "[EXTENT]\nMinX=5\nMaxX=5\nMinY=0\nMaxY=1\n", 0x04, "Maximum X <= Minimum X in metadata file"},
        {"dI.rel", "[OVERVIEW:ASPECTES_TECNICS]\ncolumns=10\nrows=10\n[EXTENT]\nMinX=0\nMaxX=1\nMinY=2\nMaxY=2\n", 0x04,
         "Maximum Y <= Minimum Y in metadata file"},
        {"eI.rel", "[OVERVIEW:ASPECTES_TECNICS]\ncolumns=abc\nrows=10\n", 0x04, "abc"},
        {"fI.rel", "[OVERVIEW:ASPECTES_TECNICS]\ncolumns=0\nrows=10\n", 0x04, "columns"},
        {"gI.rel", "[OVERVIEW:ASPECTES_TECNICS]\ncolumns=3\nrows=3\nResolucioEscanneig_DPI=-3\n", 0x10, "-3"},
        {"hJ.rel", "[OVERVIEW:ASPECTES_TECNICS]\nQualitatJPEG=101\n", 0x04, "101"},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.nom);
        tvtest::ResetUser();
        std::string rel = EscriuRel(c.nom, std::string("[VERSIO]\nVersMetaDades=5\n[METADADES]\nFileIdentifier=x\n") + c.text);
        METADADES_CAPA *md = nullptr;
        EXPECT_EQ(LlegeixMetadades(rel.c_str(), &md, nullptr, 0), c.resultat);
        ASSERT_NE(md, nullptr);
        std::string caixes = Caixes();
        EXPECT_NE(caixes.find(c.missatge), std::string::npos) << caixes;
        // Only the negative resolution gives this result; the value is dropped and the field stays
        // at 0.
        if (c.resultat == 0x10) {
            EXPECT_EQ(md->VisioGeneral.AspectesTecnics.ResolucioEscanneig_DPI, 0.0);
        }
        // The file name's first letter picks out the JPEG quality case, so no other case may start
        // with h. The rejected 101 leaves the field at 0.
        if (c.nom[0] == 'h') {
            EXPECT_EQ(md->VisioGeneral.AspectesTecnics.QualitatJPEG, 0);
        }
        AlliberaMetadades(md);
    }
}

} // namespace

namespace {

// A record with a donor is written into the donor's REL; this REL only names it. A donor outside the
// layer's folder, or a file that is no REL, is never written; nor is a REL that cannot be written.
TEST_F(SeccionsRelMD, DonorRelWrittenOnlyInsideTheLayersFolder)
{
    tvtest::NewFolder(std::string("seccmd_DonorRelWrittenOnlyInsideTheLayersFolder/d"));
    std::string donant_original = std::string(kRelSeccions) + "[EXTENT]\nMinX=1\nMaxX=2\nMinY=3\nMaxY=4\n";
    EscriuRel("d/donantT.rel", donant_original);
    std::string rel = EscriuRel("capaT.rel", "[VERSIO]\nVersMetaDades=5\n[DONA_METADADES]\nNomFitxer=d\\donantT.rel\n");
    METADADES_CAPA *md = nullptr;
    ASSERT_EQ(LlegeixMetadades(rel.c_str(), &md, nullptr, 0), 0) << Caixes();
    ASSERT_NE(md->Donant, nullptr);
    // Copied over the text that was read, so the new title may not be longer than "Capa de prova".
    strcpy(md->identificacio.DatasetTitle[0], "Titol nou");
    tvtest::ResetUser();
    EXPECT_EQ(EscriuMetadades(rel.c_str(), md, 0), 0) << Caixes();
    std::string donant = w + "\\d\\donantT.rel";
    // Both files are forgotten so that the checks below see what is on disk and not what the INI
    // functions held before the write.
    OblidaFitxerINI(rel.c_str());
    OblidaFitxerINI(donant.c_str());
    char b[64];
    LlegeixCadenaINI("DONA_METADADES", "NomFitxer", "", b, sizeof b, rel.c_str());
    EXPECT_STREQ(b, "d\\donantT.rel");
    EXPECT_FALSE(HiHaSeccioINI("IDENTIFICATION", rel.c_str()));
    LlegeixCadenaINI("IDENTIFICATION", "DatasetTitle", "", b, sizeof b, donant.c_str());
    EXPECT_STREQ(b, "Titol nou");
    LlegeixCadenaINI("EXTENT", "MaxY", "", b, sizeof b, donant.c_str());
    EXPECT_STREQ(b, "4");
    OblidaFitxerINI(rel.c_str());
    OblidaFitxerINI(donant.c_str());

    std::string fora = tvtest::NewFolder("seccmd_fora");
    tvtest::WriteFile(fora + "/foraT.rel", donant_original);
    tvtest::WriteFile(carpeta + "/perfil.ini", "[A]\nb=1\n");
    // A REL outside the folder is refused with a message that says so; a file that is no REL is no valid name.
    // The names lead to the existing REL of a sibling folder.
    std::string fora_w = tvtest::W(fora) + "\\foraT.rel", germana = fora.substr(fora.rfind('/') + 1);
    // The second name starts inside the layer's folder and leaves it only after two steps up, so
    // looking at the start of the name would not be enough. Both messages show the resolved path.
    struct Cas {
        std::string nom, missatge;
    } casos[] = {
        {"..\\" + germana + "\\foraT.rel",
         "The metadata donor " + fora_w + " lies outside the folder of " + rel + ": it is not written."},
        {"d\\..\\..\\" + germana + "\\foraT.rel",
         "The metadata donor " + fora_w + " lies outside the folder of " + rel + ": it is not written."},
        {"perfil.ini", "This program cannot consider 'perfil.ini' as a valid file name."},
    };
    for (const Cas &c : casos) {
        const char *nom = c.nom.c_str();
        SCOPED_TRACE(nom);
        strcpy(md->Donant->NomFitxer, nom);
        tvtest::ResetUser();
        // Only the write error bit is tested; other bits may be set with it.
        EXPECT_EQ(EscriuMetadades(rel.c_str(), md, 0) & ESCRIU_MD_ERROR_ESCRIPTURA, ESCRIU_MD_ERROR_ESCRIPTURA);
        EXPECT_NE(Caixes().find(c.missatge), std::string::npos) << Caixes() << "\nexpected: " << c.missatge;
        // Read as plain bytes, past the INI functions: neither target has changed, and the layer's
        // REL has not taken the refused name.
        EXPECT_EQ(tvtest::ReadFile(fora + "/foraT.rel"), donant_original);
        EXPECT_EQ(tvtest::ReadFile(carpeta + "/perfil.ini"), "[A]\nb=1\n");
        EXPECT_EQ(tvtest::ReadFile(carpeta + "/capaT.rel").find(nom), std::string::npos);
    }

    // The folder does not exist, so the REL cannot be created. The record still names perfil.ini
    // as its donor, yet the single box expected is the one about the REL itself.
    std::string sense_carpeta = w + "\\no_hi_es\\altreT.rel";
    tvtest::ResetUser();
    EXPECT_EQ(EscriuMetadades(sense_carpeta.c_str(), md, 0), ESCRIU_MD_ERROR_ESCRIPTURA);
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_EQ(tvtest::User().boxes[0].text, "Cannot write on file " + sense_carpeta + ". Write protected?");
    AlliberaMetadades(md);
}

} // namespace

namespace {

TEST_F(SeccionsRelMD, CopyingAFilesMetadata)
{
    std::string origen = EscriuRel("origenT.rel", std::string(kRelSeccions) + "[EXTENT]\nMinX=1\nMaxX=2\nMinY=3\nMaxY=4\n");
    std::string desti = w + "\\destiT.rel";
    tvtest::ResetUser();
    // The flags reach the writer: the date stamp is kept, so the two records are equal.
    EXPECT_EQ(CopiaMetadadesFitxer(desti.c_str(), origen.c_str(), ESCRIU_MD_MANTE_DATA_ORGANISMES), 0) << Caixes();
    METADADES_CAPA *a = nullptr, *b = nullptr;
    ASSERT_EQ(LlegeixMetadades(origen.c_str(), &a, nullptr, 0), 0);
    ASSERT_EQ(LlegeixMetadades(desti.c_str(), &b, nullptr, 0), 0);
    EXPECT_EQ(ComparaMetadades(a, b, 0), 0);
    EXPECT_STREQ(b->identificacio.DatasetTitle[1], "Test layer");
    EXPECT_EQ(b->DescEspacial.env.MaxY, 4.0);
    AlliberaMetadades(a);
    AlliberaMetadades(b);

    // A source that does not read (neither a REL nor a documentation header) gives the reader's error bit and
    // writes nothing.
    std::string desti2 = w + "\\desti2T.rel";
    EXPECT_EQ(CopiaMetadadesFitxer(desti2.c_str(), (w + "\\no_hi_esT.rel").c_str(), 0) & MD_ERROR, MD_ERROR);
    // Any result but 0 means that no destination file was left behind.
    EXPECT_NE(AccesFitxer(desti2.c_str(), 0), 0);
}

} // namespace
