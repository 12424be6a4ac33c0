// Documentation headers made from a raster's metadata, checked with GDAL's IDRISI driver (gdalinfo on the
// ".rst"/".rdc" pair), read back into a record, and written all or none.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ajuts_vector.h"
#include "metadata/bandesmd.h"
#include "metadata/mdraster.h"
#include "metadata/metadades.h"
#include "metadata/qualitat_llinatge.h"
#include "metadata/qualitat_procesactual.h"
#include "dbf/CapcaDBF.h"
#include "rel/odbc_dbf.h"
#include "rel/BDGneric.h"
#include "rel/tipusdada.h"
#include "testenv.h"
#include "metadata/docmetadades.h"

namespace {

// Fixture shared by the tests below. Registre builds a three-band record together with its cell
// files, and Rel gives the REL name passed to the writer. Headers are therefore written and read
// inside the test's own folder.
class DocsDeMetadades : public vectest::Carpeta {
protected:
    // GoogleTest builds a new fixture object for each test, so the flag is set again before each
    // test body runs.
    DocsDeMetadades() : Carpeta("docs_de_metadades") { HistoriaProcesAfegida = true; }
    // Three byte bands of 4 x 2 cells of 10 m over (100, 140, 20, 40); band 0 has NODATA 255.
    METADADES_CAPA *Registre(const std::string &carpeta_banda1)
    {
        // On failure the null record is passed on, so each caller asserts on the result before
        // using it. The caller owns the record and ends with AlliberaMetadades.
        METADADES_CAPA *md = CreaMetadadesRaster(1, "", "m", 3, tvtest::W(dir + "/b0.rst").c_str(), 4, 2, 1, 1, "");
        if (!md) return nullptr;
        for (uint32_t i = 0; i < 3; i++) {
            DESCRIPCIO_BANDA *b = DonaBandaMD(md, i);
            // Only band 1's recorded path follows the argument. Its cell file is still written in
            // dir, so a folder that does not exist gives a record whose band 1 points to a place
            // where no header can be created.
            const std::string f = (i == 1 ? carpeta_banda1 : dir) + "/b" + std::to_string(i) + ".rst";
            // 4 x 2 cells of one byte make 8 bytes, each holding the band's index.
            tvtest::WriteFile(dir + "/b" + std::to_string(i) + ".rst", std::string(8, char(i)));
            // The record owns this string, so the old one is freed and the new one is a heap copy
            // that can be released with the record.
            free(b->NomFitxer);
            b->NomFitxer = strdup(tvtest::W(f).c_str());
            b->DescEspacial.env = {100, 140, 20, 40};
            // The cell size must agree with the extent and the grid: (140 - 100) / 4 = 10 across
            // and (40 - 20) / 2 = 10 down.
            b->AmpladaCella = b->AlcadaCella = 10;
        }
        // GDAL takes a flag value as NODATA only with a definition other than "none".
        EstableixNoDataBandaDeValor(md, 0, 1, 255, "missing data");
        return md;
    }
    std::string Rel() const { return tvtest::W(dir + "/bI.rel"); }
    tvtest::ResWorkFolder res_;
};

TEST_F(DocsDeMetadades, HeadersReadByGdalAndBackIntoTheSameRecord)
{
    // A missing tool fails the test at once instead of skipping it, since without gdalinfo the
    // headers would not be checked by an independent reader.
    ASSERT_EQ(tvtest::CommandOutput("gdalinfo --version >/dev/null 2>&1 && echo si"), "si\n")
        << "gdalinfo (gdal-bin) is needed to check raster documentation files";
    METADADES_CAPA *md = Registre(dir);
    ASSERT_NE(md, nullptr) << Caixes();
    ASSERT_EQ(EscriuDocsDesDeMetadades(Rel().c_str(), md, nullptr, 0), 0) << Caixes();

    for (int i = 0; i < 3; i++) {
        const std::string rst = dir + "/b" + std::to_string(i) + ".rst";
        const std::string info = tvtest::CommandOutput("gdalinfo '" + rst + "' 2>&1");
        // GDAL gives the origin as the upper left corner, so it is MinX and MaxY, 100 and 40. The
        // cell height is negative because rows run downwards from there.
        for (const char *t : {"Driver: RST/", "Size is 4, 2", "Origin = (100.000000000000000,40.000000000000000)",
                              "Pixel Size = (10.000000000000000,-10.000000000000000)", "Type=Byte"})
            EXPECT_NE(info.find(t), std::string::npos) << i << ": " << t << "\n" << info;
        // Both sides are booleans, so this checks two things: NODATA is reported for band 0 and is
        // absent for bands 1 and 2.
        EXPECT_EQ(info.find("NoData Value=255") != std::string::npos, i == 0) << info;
    }

    // Read back: the record has the same bands, grid, type and NODATA.
    DOC_RASTER docs[3];
    // Names and documents are parallel arrays: noms[i] must be the raster that docs[i] describes.
    char noms[3][260];
    for (int i = 0; i < 3; i++) {
        snprintf(noms[i], sizeof noms[i], "%s", tvtest::W(dir + "/b" + std::to_string(i) + ".rst").c_str());
        DOC_RASTER *d = LlegeixDocRaster(noms[i], 0);
        ASSERT_NE(d, nullptr) << Caixes();
        // This is a shallow copy. Only the outer block is freed next, and the categories and
        // comments it points to now belong to docs[i], which releases them at the end of the test.
        docs[i] = *d;
        free(d);
    }
    METADADES_CAPA *r = CreaMetadadesDeDocRaster(docs, noms, 3, "\r\n", nullptr, 0);
    ASSERT_NE(r, nullptr) << Caixes();
    EXPECT_EQ(r->SRH.tipus, md->SRH.tipus);
    for (uint32_t i = 0; i < 3; i++) {
        const DESCRIPCIO_BANDA *a = DonaBandaMD(md, i), *b = DonaBandaMD(r, i);
        ASSERT_NE(b, nullptr);
        EXPECT_STREQ(b->NomFitxer, a->NomFitxer);
        EXPECT_EQ(b->columnes, a->columnes);
        EXPECT_EQ(b->files, a->files);
        EXPECT_EQ(b->DescEspacial.env.MinX, a->DescEspacial.env.MinX);
        EXPECT_EQ(b->DescEspacial.env.MaxX, a->DescEspacial.env.MaxX);
        EXPECT_EQ(b->DescEspacial.env.MinY, a->DescEspacial.env.MinY);
        EXPECT_EQ(b->DescEspacial.env.MaxY, a->DescEspacial.env.MaxY);
        EXPECT_EQ(b->AmpladaCella, a->AmpladaCella);
        // Asserted, not just expected, because the next line reads through the pointer.
        ASSERT_NE(b->TipusDada, nullptr);
        EXPECT_EQ(b->TipusDada->codi, a->TipusDada->codi);
        EXPECT_EQ(b->HiHaNoData, a->HiHaNoData) << i;
        // The NODATA value is compared only where the band has one, which is band 0.
        if (a->HiHaNoData) {
            EXPECT_EQ(b->NoData, a->NoData);
        }
    }
    // The new record does not take over the documents' categories and comments, so they are
    // released here, apart from both records.
    for (DOC_RASTER &d : docs) {
        BuidaCategoriesDocRaster(&d);
        BuidaComentarisDocRaster(&d);
    }
    AlliberaMetadades(r);
    AlliberaMetadades(md);
}

// The value range of each band goes into its header as "min. value" and "max. value", the only value
// limits a header has: no display range is written, and the band's two further value limits come back
// undefined. gdalinfo reads the range written; an undefined range is written blank.
TEST_F(DocsDeMetadades, ValueRangeWrittenReadByGdalAndBack)
{
    ASSERT_EQ(tvtest::CommandOutput("gdalinfo --version >/dev/null 2>&1 && echo si"), "si\n")
        << "gdalinfo (gdal-bin) is needed to check raster documentation files";
    METADADES_CAPA *md = Registre(dir);
    ASSERT_NE(md, nullptr) << Caixes();
    // One case per band: whole numbers, fractions, and an undefined range. The last is marked by a
    // minimum of 2.9e301 and a maximum of -2.9e301, and its null gdal text skips the gdalinfo
    // check.
    const struct {
        double minim, maxim;
        const char *linies, *gdal;
    } casos[] = {{3, 200, "min. value  : 3\nmax. value  : 200\n", "Min=3.000 Max=200.000"},
                 {0.5, 12.25, "min. value  : 0.5\nmax. value  : 12.25\n", "Min=0.500 Max=12.250"},
                 {2.9e301, -2.9e301, "min. value  : \nmax. value  : \n", nullptr}};
    for (uint32_t i = 0; i < 3; i++) {
        DonaBandaMD(md, i)->estadistics.Minim = casos[i].minim;
        DonaBandaMD(md, i)->estadistics.Maxim = casos[i].maxim;
    }
    ASSERT_EQ(EscriuDocsDesDeMetadades(Rel().c_str(), md, nullptr, 0), 0) << Caixes();
    for (int i = 0; i < 3; i++) {
        std::string doc = tvtest::ReadFile(dir + "/b" + std::to_string(i) + ".rdc");
        // Carriage returns are dropped so that the two expected lines, joined by a bare newline,
        // match whichever line ending the header uses.
        doc.erase(std::remove(doc.begin(), doc.end(), '\r'), doc.end());
        EXPECT_NE(doc.find(casos[i].linies), std::string::npos) << i << "\n" << doc;
        EXPECT_EQ(doc.find("display"), std::string::npos) << i << "\n" << doc;
        if (casos[i].gdal) {
            const std::string rst = dir + "/b" + std::to_string(i) + ".rst";
            const std::string info = tvtest::CommandOutput("gdalinfo '" + rst + "' 2>&1");
            // Clears any side file left next to the raster, so that what is read later comes from
            // the header alone. Removing a file that is not there is not an error.
            std::filesystem::remove(rst + ".aux.xml");
            EXPECT_NE(info.find(casos[i].gdal), std::string::npos) << i << "\n" << info;
        }
    }

    // Read back: the same range, undefined where it was, and undefined further limits.
    DOC_RASTER docs[3];
    char noms[3][260];
    for (int i = 0; i < 3; i++) {
        snprintf(noms[i], sizeof noms[i], "%s", tvtest::W(dir + "/b" + std::to_string(i) + ".rst").c_str());
        // Here the reader is given the header's own name, while the previous test gives it the
        // raster's name; both must work. The record is still built with the raster names in noms.
        DOC_RASTER *d = LlegeixDocRaster(tvtest::W(dir + "/b" + std::to_string(i) + ".rdc").c_str(), 0);
        ASSERT_NE(d, nullptr) << Caixes();
        docs[i] = *d;
        free(d);
    }
    METADADES_CAPA *r = CreaMetadadesDeDocRaster(docs, noms, 3, "\r\n", nullptr, 0);
    ASSERT_NE(r, nullptr) << Caixes();
    for (uint32_t i = 0; i < 3; i++) {
        const DESCRIPCIO_BANDA *b = DonaBandaMD(r, i);
        ASSERT_NE(b, nullptr);
        // For band 2 this shows that blank header lines come back as the same undefined pair,
        // 2.9e301 and -2.9e301, and not as zeros.
        EXPECT_EQ(b->estadistics.Minim, casos[i].minim) << i;
        EXPECT_EQ(b->estadistics.Maxim, casos[i].maxim) << i;
        EXPECT_EQ(b->estadistics.Suma, 2.9e301) << i;
        EXPECT_EQ(b->estadistics.SumaQuadrats, 2.9e301) << i;
    }
    for (DOC_RASTER &d : docs) {
        BuidaCategoriesDocRaster(&d);
        BuidaComentarisDocRaster(&d);
    }
    AlliberaMetadades(r);
    AlliberaMetadades(md);
}

TEST_F(DocsDeMetadades, AFailureAtABandLeavesTheEarlierHeadersAsTheyWere)
{
    METADADES_CAPA *md = Registre(dir);
    ASSERT_NE(md, nullptr);
    // A first successful write leaves real headers on disk, which the failed write below must not
    // alter.
    ASSERT_EQ(EscriuDocsDesDeMetadades(Rel().c_str(), md, nullptr, 0), 0) << Caixes();
    AlliberaMetadades(md);
    const std::string abans = tvtest::ReadFile(dir + "/b0.rdc");

    // The same record, but band 1 lies in a folder that does not exist and band 0 has a new extent.
    md = Registre(dir + "/no_such_folder");
    ASSERT_NE(md, nullptr);
    // With a different extent a rewritten b0.rdc would have different text, so the comparison
    // below can tell an untouched header from a replaced one.
    DonaBandaMD(md, 0)->DescEspacial.env = {0, 40, 0, 20};
    EXPECT_EQ(EscriuDocsDesDeMetadades(Rel().c_str(), md, nullptr, 0), ESCRIU_DOC_ERROR_ESCRIPTURA);
    EXPECT_EQ(tvtest::ReadFile(dir + "/b0.rdc"), abans);
    // Nothing provisional is left behind.
    int fitxers = 0;
    // Adds 1 for each entry whose path contains "escrivint", the mark of a provisional file.
    for (const auto &e : std::filesystem::directory_iterator(dir)) fitxers += e.path().string().find("escrivint") != std::string::npos;
    EXPECT_EQ(fitxers, 0);
    AlliberaMetadades(md);
}

TEST_F(DocsDeMetadades, PolygonLayerHeaderAndShortRelName)
{
    METADADES_CAPA *md = CreaMetadades();
    ASSERT_NE(md, nullptr);
    snprintf(md->VisioGeneral.AspectesTecnics.ArcSource, sizeof md->VisioGeneral.AspectesTecnics.ArcSource, "%s",
             tvtest::W(dir + "/arcs/roads.arc").c_str());
    // The arc file's full path is shortened relative to the REL's folder: both are under dir, so
    // only "arcs\roads.arc" remains.
    DOC_VECTOR *d = CreaDocVectorDesDeMetadades(md, tvtest::W(dir + "/roadsP.rel").c_str());
    ASSERT_NE(d, nullptr) << Caixes();
    EXPECT_STREQ(d->FontArcs, "arcs\\roads.arc");
    AlliberaDocVector(d);
    tvtest::ResetUser();
    // Apart from the "P.rel" ending this name has nothing in it, so no layer name is left to work
    // with. The call must return null and show a message.
    EXPECT_EQ(CreaDocVectorDesDeMetadades(md, "P.rel"), nullptr);
    EXPECT_NE(Caixes().find("Invalid file name."), std::string::npos) << Caixes();
    AlliberaMetadades(md);
}


// A rename that fails after an earlier one succeeded: the earlier header is put back as it was.
TEST_F(DocsDeMetadades, AFailedRenameAfterAnEarlierOneLeavesTheEarlierHeadersAsTheyWere)
{
    METADADES_CAPA *md = Registre(dir);
    ASSERT_NE(md, nullptr);
    ASSERT_EQ(EscriuDocsDesDeMetadades(Rel().c_str(), md, nullptr, 0), 0) << Caixes();
    AlliberaMetadades(md);
    const std::string abans0 = tvtest::ReadFile(dir + "/b0.rdc"), abans2 = tvtest::ReadFile(dir + "/b2.rdc");
    // Band 1's header cannot be renamed into place: a folder holds its name.
    std::filesystem::remove(dir + "/b1.rdc");
    // The folder is given a content so that it can neither be overwritten by a file nor removed as
    // an empty folder.
    std::filesystem::create_directories(dir + "/b1.rdc/inside");

    md = Registre(dir);
    ASSERT_NE(md, nullptr);
    // All three extents change, so a header that was replaced and not put back would differ from
    // the saved text.
    for (uint32_t i = 0; i < 3; i++) DonaBandaMD(md, i)->DescEspacial.env = {0, 40, 0, 20};
    EXPECT_EQ(EscriuDocsDesDeMetadades(Rel().c_str(), md, nullptr, 0), ESCRIU_DOC_ERROR_ESCRIPTURA);
    EXPECT_EQ(tvtest::ReadFile(dir + "/b0.rdc"), abans0);
    EXPECT_EQ(tvtest::ReadFile(dir + "/b2.rdc"), abans2);
    // The obstacle itself must survive: undoing the write may not delete what already held the
    // name.
    EXPECT_TRUE(std::filesystem::is_directory(dir + "/b1.rdc"));
    std::vector<std::string> sobrants;
    for (const auto &e : std::filesystem::directory_iterator(dir))
        if (e.path().filename().string().find("escrivint") != std::string::npos) sobrants.push_back(e.path().string());
    // The message after the check is evaluated only when the check fails, so front() is never
    // called on an empty list.
    EXPECT_TRUE(sobrants.empty()) << sobrants.front();
    AlliberaMetadades(md);
}

// The comments of a header: the record's comment line by line, then each dated process with a command line.
TEST_F(DocsDeMetadades, LineageBecomesCommentLines)
{
    // Zero initialisation matters: a process with no date or command line set below really has
    // zeros and a null pointer there.
    PROCES_LLINATGE p[3]{};
    std::string llarga(400, 'x');
    p[0].runTimeParameters = strdup("linarc roads.arc"); // no date: nothing
    p[1].runTimeParameters = strdup(llarga.c_str());
    p[1].date.inici.any = 2020, p[1].date.inici.mes = 5, p[1].date.inici.dia = 1;
    p[2].date.inici.any = 2021, p[2].date.inici.mes = 1, p[2].date.inici.dia = 1; // no command line: nothing
    LLINATGE ll{};
    ll.nProcessos = 3;
    // The lineage only borrows this local array, so the test frees the command strings itself and
    // never releases ll.
    ll.Processos = p;
    // Starts null: the call allocates the text, and the test frees it.
    char *c = nullptr;
    ASSERT_EQ(AfegeixLlinatgeADocVector(&c, "first line\r\nsecond line", &ll), 0);
    ASSERT_NE(c, nullptr);
    std::vector<std::string> linies;
    std::string t = c;
    // Each turn takes the text from a up to the next newline. If the last line has none, b becomes
    // the text's length and a passes the end, which stops the loop.
    for (size_t a = 0, b; a < t.size(); a = b + 1) {
        b = t.find('\n', a);
        if (b == std::string::npos) b = t.size();
        std::string l = t.substr(a, b - a);
        while (!l.empty() && l.back() == '\r') l.pop_back();
        // Each line must start with this 14-character label, and the next line cuts off exactly
        // that many. Asserting first keeps a wrong line from being cut at the wrong place.
        ASSERT_EQ(l.rfind("comment     : ", 0), 0u) << l;
        linies.push_back(l.substr(14));
    }
    // Two lines come from the comment and two from p[1]; p[0] has no date and p[2] has no command,
    // so they add none.
    ASSERT_EQ(linies.size(), 4u) << t;
    EXPECT_EQ(linies[0], "first line");
    EXPECT_EQ(linies[1], "second line");
    EXPECT_EQ(linies[2].rfind("Command ", 0), 0u) << linies[2];
    EXPECT_NE(linies[2].find("2020"), std::string::npos) << linies[2];
    EXPECT_EQ(linies[2].substr(linies[2].size() - 2), " :") << linies[2];
    // The 400-character command is cut to fit: 6 characters of "   -> ", 245 of the command and 3
    // dots make 254.
    EXPECT_EQ(linies[3].size(), 254u);
    EXPECT_EQ(linies[3], "   -> " + std::string(245, 'x') + "...");
    free(c);
    for (PROCES_LLINATGE &q : p) free(q.runTimeParameters);
}

// A band linked to an attribute table made by GDAL from a CSV: its records give the header's legend, which
// gdalinfo lists.
TEST_F(DocsDeMetadades, LegendFromTheBandsAttributeTableReadByGdal)
{
    ASSERT_EQ(tvtest::CommandOutput("ogr2ogr --version >/dev/null 2>&1 && echo si"), "si\n")
        << "ogr2ogr and gdalinfo (gdal-bin) are needed";
    // Value 3 appears twice, so its two names must be joined in one category, and the gap up to 7
    // must stay without a name.
    tvtest::WriteFile(dir + "/classes.csv", "VALUE,NAME\n3,pine\n3,oak\n7,lake\n");
    ASSERT_EQ(tvtest::RunCommand("ogr2ogr -q -f 'ESRI Shapefile' '" + dir + "/classes.dbf' '" + dir + "/classes.csv'"), 0);
    METADADES_CAPA *md = Registre(dir);
    ASSERT_NE(md, nullptr);
    BDXP *xp = LlegeixCapcaleraBDXP(tvtest::W(dir + "/classes.dbf").c_str(), 0);
    ASSERT_NE(xp, nullptr) << Caixes();
    // Field 0 is VALUE, so records are matched to cells by their value.
    xp->CampRelacional = 0;
    DESCRIPCIO_BANDA *b = DonaBandaMD(md, 0);
    // The array and xp are handed to the record; the test does not free either on its own.
    b->TaulesAssociades = (BD_TAULA *)calloc(1, sizeof(BD_TAULA));
    InicialitzaBD(b->TaulesAssociades, BD_DBF, xp, RELACIO_N_1);
    b->NTaulesAssociades = 1;
    b->visible = 3;

    char **cats = nullptr;
    uint32_t n = 0;
    int32_t primer = -1;
    ASSERT_EQ(DonaCategoriesDeTaulaBanda(&cats, &n, nullptr, ", ", md, 0, &primer), 0) << Caixes();
    // Categories are indexed by cell value, so the highest value, 7, needs 8 places. Values
    // without a record, such as 0, hold null.
    ASSERT_EQ(n, 8u);
    EXPECT_STREQ(cats[3], "pine, oak");
    EXPECT_STREQ(cats[7], "lake");
    EXPECT_EQ(cats[0], nullptr);
    // The field used for the names is NAME, at index 1, after the linking field.
    EXPECT_EQ(primer, 1);
    // The caller owns both the strings and the array; freeing the null places does nothing.
    for (uint32_t i = 0; i < n; i++) free(cats[i]);
    free(cats);
    // A band without a table has no categories and no failure.
    EXPECT_EQ(DonaCategoriesDeTaulaBanda(&cats, &n, nullptr, ", ", md, 1, nullptr), 0);
    // The count was 8 from the call before, so this shows that it is reset when the band has no
    // table.
    EXPECT_EQ(n, 0u);

    ASSERT_EQ(EscriuDocsDesDeMetadades(Rel().c_str(), md, nullptr, 0), 0) << Caixes();
    const std::string info = tvtest::CommandOutput("gdalinfo '" + dir + "/b0.rst' 2>&1");
    for (const char *t : {"3: pine, oak", "7: lake"}) EXPECT_NE(info.find(t), std::string::npos) << t << "\n" << info;
    AlliberaMetadades(md);
}

// A vector layer's header goes beside the REL's data file, and its main table's REL is written unless asked not to.
TEST_F(DocsDeMetadades, VectorHeaderBesideItsDataFileAndTheMainTablesRel)
{
    tvtest::WriteFile(dir + "/wells.pnt", std::string(48, '\0'));
    tvtest::WriteFile(dir + "/wells.csv", "ID_GRAFIC,NAME\n1,north\n");
    ASSERT_EQ(tvtest::RunCommand("ogr2ogr -q -f 'ESRI Shapefile' '" + dir + "/wells.dbf' '" + dir + "/wells.csv'"), 0);
    // With flags 1 only the header is written; with 0 the main table's REL is written too.
    struct Cas {
        int flags;
        bool rel;
    } casos[] = {{1, false}, {0, true}};
    for (const Cas &c : casos) {
        // Both results are removed before each case, so that a file from an earlier case cannot
        // pass for one written now.
        std::filesystem::remove(dir + "/wellsT.rel");
        std::filesystem::remove(dir + "/wells.dvt");
        METADADES_CAPA *md = CreaMetadades();
        ASSERT_NE(md, nullptr);
        md->VisioGeneral.objects = 'T';
        md->SRH.tipus = SRH_LOCAL;
        // Four different numbers, so that a mix-up of limits would show: MaxY is the last, 4.
        md->DescEspacial.env = {1, 2, 3, 4};
        snprintf(md->identificacio.DatasetTitle[0], sizeof md->identificacio.DatasetTitle[0], "Wells");
        BDXP *xp = LlegeixCapcaleraBDXP(tvtest::W(dir + "/wells.dbf").c_str(), 0);
        ASSERT_NE(xp, nullptr) << Caixes();
        InicialitzaBD(&md->taula, BD_DBF, xp, RELACIO_1_1);
        EXPECT_EQ(EscriuDocsDesDeMetadades(tvtest::W(dir + "/wellsT.rel").c_str(), md, nullptr, c.flags), 0) << Caixes();
        // The REL is called wellsT.rel but the data file is wells.pnt. Reading by the data file's
        // name succeeds only if the header was written beside it under the matching name.
        DOC_VECTOR *d = LlegeixDocVector(tvtest::W(dir + "/wells.pnt").c_str(), nullptr, 0);
        ASSERT_NE(d, nullptr) << Caixes();
        EXPECT_EQ(d->MaxY, 4);
        AlliberaDocVector(d);
        // Checked in both directions: the REL must exist with flags 0 and must not exist with
        // flags 1.
        EXPECT_EQ(std::filesystem::exists(dir + "/wellsT.rel"), c.rel) << c.flags;
        if (c.rel) {
            EXPECT_NE(tvtest::ReadFile(dir + "/wellsT.rel").find("[TAULA_PRINCIPAL]"), std::string::npos);
        }
        AlliberaMetadades(md);
    }
}

} // namespace
