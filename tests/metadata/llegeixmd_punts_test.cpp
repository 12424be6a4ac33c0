// A points layer made from a table of points: the table's REL gives the metadata, the layer's own REL its
// extent, creation date and lineage processes. Also the sources that this build cannot read yet (old
// documentation headers, images without a REL, spatial databases): one message naming the operation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include <windows.h>

#include "rel/odbc_dbf.h"
#include "general/ini.h"
#include "rel/codisiso.h"
#include "metadata/copiamd.h"
#include "metadata/escriumd.h"
#include "metadata/funcions_imatges.h"
#include "metadata/llegeixmd.h"
#include "metadata/metadades_rel.h"
#include "metadata/mdjerarq.h"
#include "metadata/metadades.h"
#include "prova_res.h"
#include "testenv.h"
#include "../rel/relfix.h"

namespace {

// The points table's REL, the donor: a title, a creation date and one process of its own.
const char *const kRelTaula =
    "[VERSIO]\nVers=4\nSubVers=3\nVersMetaDades=5\nSubVersMetaDades=0\n"
    "[METADADES]\nFileIdentifier=estacions_taula\nMDIdiom=cat\nlanguage=cat\nhierarchyLevel=005\n"
    "hierarchyLevelName=%NIVELL%\n"
    "[IDENTIFICATION]\ncode=EST\nDatasetTitle=Estacions\n"
    "[OVERVIEW]\nCreationDate=20100101\n"
    "[QUALITY:LINEAGE]\nprocesses=1\n[QUALITY:LINEAGE:PROCESS1]\nhistory=taula\n";

// The points layer's own part: extent, creation date, the table of points and one process.
const char *const kPropiPunts =
    "[EXTENT]\nMinX=1\nMaxX=2\nMinY=3\nMaxY=4\n[OVERVIEW]\nCreationDate=20200315\n"
    "[TAULA_PRINCIPAL]\nNomFitxer=estacions.dbf\nIdGrafic=ID_GRAFIC\nTipusRelacio=RELACIO_1_1_DICC\n"
    "[TAULA_PRINCIPAL:ALT]\ndescriptor=Height\nunitats=m\n"
    "[QUALITY:LINEAGE]\nprocesses=1\n[QUALITY:LINEAGE:PROCESS1]\nhistory=punts\n";

const double kND = 2.9e301;

std::string Substitueix(std::string s, const std::string &que, const std::string &per)
{
    size_t p = s.find(que);
    if (p != std::string::npos) s.replace(p, que.size(), per);
    return s;
}

// The header of a points file with this envelope at byte 8 (little-endian doubles).
std::string CapcaleraPnt(double min_x, double max_x, double min_y, double max_y)
{
    std::string b(48, '\0');
    double v[4] = {min_x, max_x, min_y, max_y};
    for (int i = 0; i < 4; i++) {
        uint64_t u;
        memcpy(&u, &v[i], sizeof u);
        for (int k = 0; k < 8; k++) b[8 + i * 8 + k] = char((u >> (8 * k)) & 0xff);
    }
    return b;
}

class CapaPuntsDonada : public ProvaMetadadesRes {
  protected:
    CapaPuntsDonada() : ProvaMetadadesRes("pntdonat_") {}
    std::string Escriu(const std::string &nom, const std::string &text)
    {
        tvtest::WriteFile(carpeta + "/" + nom, text);
        std::string r = w + "\\" + nom;
        OblidaFitxerINI(r.c_str());
        return r;
    }
    // The points layer's REL naming the table's REL as its donor, with these sections of its own.
    std::string CapaPunts(const std::string &propi, const char *nivell_taula = "##CapaFullPntDeTaula##")
    {
        Escriu("taulaT.rel", Substitueix(kRelTaula, "%NIVELL%", nivell_taula));
        tvtest::WriteFile(carpeta + "/estacions.dbf",
                          relfix::DBF({{"ID_GRAFIC", 'N', 5}, {"ALT", 'N', 8, 2}, {"NOM", 'C', 20}},
                                      {{"1", "12.50", "Puig"}, {"2", "3.25", "Coll"}}));
        return Escriu("estacionsT.rel", "[VERSIO]\nVers=4\nSubVers=3\nVersMetaDades=5\n[DONA_METADADES]\nNomFitxer=taulaT.rel\n"
                                        "TipusDonaMetaDades=Tipus_BDPNT_f\n" +
                                            propi);
    }
    std::string TextCaixes()
    {
        std::string t;
        for (const auto &b : tvtest::User().boxes) t += b.text + "\n";
        return t;
    }
};

TEST_F(CapaPuntsDonada, TheTableGivesTheMetadataAndTheLayerItsOwnPart)
{
    std::string rel = CapaPunts(kPropiPunts);
    METADADES_CAPA *md = nullptr;
    EXPECT_EQ(LlegeixMetadades(rel.c_str(), &md, nullptr, 0), 0) << TextCaixes();
    // The layer's main table: the table of points.
    ASSERT_NE(md->taula.descriptor, nullptr);
    BDXP *b = DonaBDXPDeBD(&md->taula);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->ncamps, 3u);
    ASSERT_NE(md, nullptr);
    EXPECT_TRUE(tvtest::User().boxes.empty()) << TextCaixes();
    EXPECT_STREQ(md->FileIdentifier, "estacions_taula");
    ASSERT_NE(md->Donant, nullptr);
    EXPECT_STREQ(md->Donant->NomFitxer, "taulaT.rel");
    EXPECT_EQ(md->Donant->tipus, DONANT_BDPNT);
    // A plain layer-sheet of points, stored in binary.
    EXPECT_EQ(md->hierarchyLevelName, NIVELL_CAPA_FULL);
    EXPECT_EQ(md->VisioGeneral.objects, 'T');
    EXPECT_EQ(md->VisioGeneral.AspectesTecnics.representacio, 1);
    const ENVOLUPANT &e = md->DescEspacial.env;
    EXPECT_EQ(e.MinX, 1);
    EXPECT_EQ(e.MaxX, 2);
    EXPECT_EQ(e.MinY, 3);
    EXPECT_EQ(e.MaxY, 4);
    EXPECT_EQ(md->VisioGeneral.CreationDate.inici.any, 2020);
    EXPECT_EQ(md->VisioGeneral.CreationDate.inici.mes, 3);
    // The table's process, then the layer's own, marked as the layer's.
    ASSERT_EQ(md->llinatge.nProcessos, 2u);
    EXPECT_STREQ(md->llinatge.Processos[0].history, "taula");
    EXPECT_EQ(md->llinatge.Processos[0].Marca, 0);
    EXPECT_STREQ(md->llinatge.Processos[1].history, "punts");
    EXPECT_EQ(md->llinatge.Processos[1].Marca, NIVELL_HERENCIA_CAPA_PUNTS);
    AlliberaMetadades(md);
}

// Written back, the table's REL takes the record as a points layer made from a table and the layer's REL
// keeps only its own part; read again, the same record.
TEST_F(CapaPuntsDonada, WrittenBackAndReadAgain)
{
    std::string rel = CapaPunts(kPropiPunts);
    METADADES_CAPA *md = nullptr;
    ASSERT_EQ(LlegeixMetadades(rel.c_str(), &md, nullptr, 0), 0) << TextCaixes();
    EXPECT_EQ(EscriuMetadades(rel.c_str(), md, ESCRIU_MD_MANTE_DATA_ORGANISMES), 0) << TextCaixes();
    EXPECT_EQ(md->hierarchyLevelName, NIVELL_CAPA_FULL);
    METADADES_CAPA *altre = nullptr;
    ASSERT_EQ(LlegeixMetadades(rel.c_str(), &altre, nullptr, 0), 0) << TextCaixes();
    EXPECT_EQ(ComparaMetadades(md, altre, 0), 0);
    ASSERT_EQ(altre->llinatge.nProcessos, 2u);
    EXPECT_STREQ(altre->llinatge.Processos[1].history, "punts");
    AlliberaMetadades(md);
    AlliberaMetadades(altre);

    // The keys as Python's configparser reads them.
    std::string script = carpeta + "/claus.py";
    tvtest::WriteFile(script, "import configparser, sys\n"
                              "for f in sys.argv[1:]:\n"
                              "    c = configparser.ConfigParser(interpolation=None, strict=False)\n"
                              "    c.optionxform = str\n"
                              "    c.read(f, encoding='cp1252')\n"
                              "    g = lambda s, k: c.get(s, k, fallback='-')\n"
                              "    print(g('METADADES', 'hierarchyLevelName'), g('DONA_METADADES', 'TipusDonaMetaDades'),\n"
                              "          g('OVERVIEW', 'CreationDate'), g('QUALITY:LINEAGE:PROCESS1', 'history'),\n"
                              "          g('IDENTIFICATION', 'DatasetTitle'))\n");
    std::string sortida = tvtest::CommandOutput("/usr/bin/python3 " + tvtest::QuoteForCommand(script) + " " +
                                                tvtest::QuoteForCommand(carpeta + "/taulaT.rel") + " " +
                                                tvtest::QuoteForCommand(carpeta + "/estacionsT.rel"));
    EXPECT_EQ(sortida, "##CapaFullPntDeTaula## - - taula Estacions\n"
                       "- Tipus_BDPNT_f 20200315 punts -\n");
}

TEST_F(CapaPuntsDonada, ADonorOfAnotherLevelIsNotedAndTheReadingGoesOn)
{
    std::string rel = CapaPunts("[EXTENT]\nMinX=1\nMaxX=2\nMinY=3\nMaxY=4\n", "##CapaFull##");
    METADADES_CAPA *md = nullptr;
    EXPECT_EQ(LlegeixMetadades(rel.c_str(), &md, nullptr, 0), 0);
    ASSERT_NE(md, nullptr);
    EXPECT_EQ(md->Donant->tipus, DONANT_BDPNT);
    EXPECT_EQ(md->DescEspacial.env.MaxY, 4);
    AlliberaMetadades(md);
    ASSERT_EQ(tvtest::User().boxes.size(), 1u) << TextCaixes();
    const auto &caixa = tvtest::User().boxes[0];
    EXPECT_TRUE(caixa.type & MB_ICONINFORMATION) << caixa.type;
    std::string donant = w + "\\taulaT", capa = w + "\\estacionsT";
    EXPECT_EQ(caixa.text, "REL file containing metadata of a point layer obtained from a database should have a "
                          "\"Layer\" hierarchy level, named \"Point layer-sheet obtained from a table\".\r\n\r\n"
                          "File \"" + donant + "\", pointed from [DONA_METADADES] section of file \"" + capa +
                              "\", has a \"Layer\" hierarchy level, named \"Layer-sheet\".\r\n\r\n"
                              "Continuing is allowed but it is necessary to correct this divergence (documenting "
                              "the proper hierarchy level and hierarchy level name).");
}

TEST_F(CapaPuntsDonada, TheExtentFromTheKeysOrThePointsFileHeader)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Cas {
        const char *nom;
        const char *claus;       // the layer's "EXTENT" keys
        bool capcalera;          // a points file is there
        double h[4];             // its header's envelope
        int resultat;
        double esperat[4];
        const char *missatge;    // the one box expected, or null for none
    } casos[] = {
        {"keys", "MinX=5\nMaxX=6\nMinY=7\nMaxY=8\n", true, {0, 1, 0, 1}, 0, {5, 6, 7, 8}, nullptr},
        {"header", "", true, {10, 20, 30, 40}, 0, {10, 20, 30, 40}, nullptr},
        {"three keys", "MinX=5\nMaxX=6\nMinY=7\n", true, {10, 20, 30, 40}, 0, {10, 20, 30, 40}, nullptr},
        {"infinite header", "", true, {inf, -inf, inf, -inf}, 0, {kND, -kND, kND, -kND}, nullptr},
        {"no file", "", false, {}, 0, {kND, -kND, kND, -kND}, nullptr},
        {"max x below", "MinX=10\nMaxX=5\nMinY=0\nMaxY=1\n", true, {0, 1, 0, 1}, MD_ERROR, {10, 5, 0, 1},
         "Maximum X < Minimum X in metadata file"},
        {"max y below", "MinX=0\nMaxX=1\nMinY=9\nMaxY=3\n", true, {0, 1, 0, 1}, MD_ERROR, {0, 1, 9, 3},
         "Maximum Y < Minimum Y in metadata file"},
        // Equal limits pass: the test is strict.
        {"equal", "MinX=2\nMaxX=2\nMinY=3\nMaxY=3\n", true, {0, 1, 0, 1}, 0, {2, 2, 3, 3}, nullptr},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.nom);
        tvtest::ResetUser();
        std::string pnt = carpeta + "/estacions.pnt";
        std::remove(pnt.c_str());
        if (c.capcalera) tvtest::WriteFile(pnt, CapcaleraPnt(c.h[0], c.h[1], c.h[2], c.h[3]));
        std::string rel = CapaPunts(std::string("[EXTENT]\n") + c.claus);
        METADADES_CAPA *md = nullptr;
        EXPECT_EQ(LlegeixMetadades(rel.c_str(), &md, nullptr, 0), c.resultat) << TextCaixes();
        ASSERT_NE(md, nullptr);
        const ENVOLUPANT &e = md->DescEspacial.env;
        double v[4] = {e.MinX, e.MaxX, e.MinY, e.MaxY};
        for (int i = 0; i < 4; i++) EXPECT_DOUBLE_EQ(v[i], c.esperat[i]) << i;
        AlliberaMetadades(md);
        if (c.missatge) {
            ASSERT_EQ(tvtest::User().boxes.size(), 1u) << TextCaixes();
            EXPECT_EQ(tvtest::User().boxes[0].text, std::string(c.missatge) + " (" + rel + ")");
        } else
            EXPECT_TRUE(tvtest::User().boxes.empty()) << TextCaixes();
    }
}

TEST_F(CapaPuntsDonada, TheLayersOwnRoutineChecksItsArguments)
{
    std::string rel = Escriu("viesA.rel", "[EXTENT]\nMinX=1\nMaxX=2\nMinY=3\nMaxY=4\n");
    METADADES_CAPA *md = CreaMetadades();
    ASSERT_NE(md, nullptr);
    // Another kind of REL: nothing is read.
    EXPECT_EQ(LlegeixMetadadesCapaPuntsDonada(rel.c_str(), md, 0), MD_ERROR);
    EXPECT_EQ(md->VisioGeneral.objects, 0);
    EXPECT_EQ(LlegeixMetadadesCapaPuntsDonada((w + "\\puntsT.rel").c_str(), nullptr, 0), MD_SENSE_REGISTRE);
    // An extent already whole (the donor's) is kept over the keys.
    std::string punts = Escriu("puntsT.rel", "[EXTENT]\nMinX=100\nMaxX=200\nMinY=300\nMaxY=400\n");
    ENVOLUPANT &e = md->DescEspacial.env;
    e.MinX = 1, e.MaxX = 2, e.MinY = 3, e.MaxY = 4;
    EXPECT_EQ(LlegeixMetadadesCapaPuntsDonada(punts.c_str(), md, 0), 0);
    EXPECT_EQ(e.MinX, 1);
    EXPECT_EQ(e.MaxY, 4);
    AlliberaMetadades(md);
}

TEST(LletraRELMetadades, ImageLettersAreRasters)
{
    const struct {
        char sufix, lletra;
    } casos[] = {{'J', 'I'}, {'G', 'I'}, {'2', 'I'}, {'C', 'I'}, {'S', 'I'}, {'B', 'I'}, {'W', 'I'}, {'F', 'I'},
                 {'I', 'I'}, {'V', 0},   {'T', 'T'}, {'A', 'A'}, {'N', 'N'}, {'P', 'P'}, {0, 0}};
    for (const auto &c : casos) EXPECT_EQ(DonaLletraRELMetadades(c.sufix), c.lletra) << c.sufix;
}

// Each source that needs a module this build lacks: one box naming the operation, the record refused.
TEST_F(CapaPuntsDonada, SourcesNotAvailableYetNameTheirOperation)
{
    Escriu("rius.pnt", CapcaleraPnt(0, 1, 0, 1));
    Escriu("rius.dvt", "file title  : Rius\r\n");
    Escriu("relleu.img", std::string(16, '\0'));
    Escriu("foto.jpg", "\xff\xd8\xff");
    Escriu("mapa.gif", "GIF89a");
    std::string sde = Escriu("carreteres.rel", "[VERSIO]\nVersMetaDades=5\n[METADADES]\nhierarchyLevel=005\n"
                                               "hierarchyLevelName=##CapaFullDeGeoDatabase##\n"
                                               "[TAULA_PRINCIPAL]\nvia=SDE\n");
    std::string sdo = Escriu("parcel.rel", "[VERSIO]\nVersMetaDades=5\n[METADADES]\nhierarchyLevel=005\n"
                                           "hierarchyLevelName=##CapaFullDeGeoDatabase##\n"
                                           "[TAULA_PRINCIPAL]\nvia=ODBC_SDO\n");
    struct Cas {
        std::string fitxer;
        const char *operacio;
        int resultat;
    } casos[] = {
        {w + "\\foto.jpg", "CreaDescripcioRasterDesDeJPEG", MD_NO_LLEGIT | MD_ERROR},
        {w + "\\mapa.gif", "CreaDescripcioRasterDesDeGIF", MD_NO_LLEGIT | MD_ERROR},
        {"ecwp://servidor/imatge.ecw", "CreaDescripcioRasterDesDeECW", MD_NO_LLEGIT | MD_ERROR},
        {sde, "ObreCapaSDE", MD_BD_ESPACIAL_NO_OBERTA | MD_ERROR},
        {sdo, "ObreCapaSDO", MD_BD_ESPACIAL_NO_OBERTA | MD_ERROR},
    };
    // As in a program without the picture modules: the test mains hand them over at start-up.
    const FUNCIONS_IMATGES_METADADES imatges = FuncionsImatgesMetadades;
    EstableixFuncionsImatgesMetadades(nullptr);
    struct Restaura {
        const FUNCIONS_IMATGES_METADADES *f;
        ~Restaura() { EstableixFuncionsImatgesMetadades(f); }
    } restaura{&imatges};
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.fitxer);
        tvtest::ResetUser();
        METADADES_CAPA *md = nullptr;
        EXPECT_EQ(LlegeixMetadades(c.fitxer.c_str(), &md, nullptr, 0), c.resultat);
        AlliberaMetadades(md);
        ASSERT_EQ(tvtest::User().boxes.size(), 1u) << TextCaixes();
        EXPECT_EQ(tvtest::User().boxes[0].text, std::string("Still not implemented. (") + c.operacio + ")");
    }
    // Old documentation headers are read now: a header that does not read (a ".dvt" of one line, an
    // ".img" without its ".doc") ends the reading with a box that names the file, and no record.
    for (const std::string &f : {w + "\\rius.pnt", w + "\\relleu.img"}) {
        SCOPED_TRACE(f);
        tvtest::ResetUser();
        METADADES_CAPA *md = nullptr;
        const int r = LlegeixMetadades(f.c_str(), &md, nullptr, 0);
        EXPECT_NE(r & MD_ERROR, 0);
        EXPECT_EQ(md, nullptr);
        EXPECT_NE(TextCaixes().find("Cannot open metadata file.\n -> " + f), std::string::npos) << TextCaixes();
        AlliberaMetadades(md);
    }
}

} // namespace
