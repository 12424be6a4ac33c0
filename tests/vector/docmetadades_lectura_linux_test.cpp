// Metadata records made from old documentation headers (raster ".doc", vector ".dvt"/".dvc"), read through
// LlegeixMetadades for layers without a REL, and the value table of a band's legend categories. The headers
// are literal fixtures that GDAL's IDRISI driver reads too (gdalinfo on an ".rst"/".rdc" copy); the value
// table is read back by ogrinfo.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ajuts_vector.h"
#include "rel/odbc_dbf.h"
#include "general/missatge.h"
#include "metadata/bandesmd.h"
#include "metadata/llegeixmd.h"
#include "metadata/metadades.h"
#include "rel/BDGneric.h"
#include "rel/tipusdada.h"
#include "testenv.h"
#include "metadata/docmetadades.h"

namespace {

// Builds metadata records from raster and vector documentation headers and compares them with
// expected values and, for some, with what the GDAL tools read. A Banda describes one header;
// TextDoc turns it into text, and the fixture writes that beside a small band file, from where
// LlegeixDocRaster or LlegeixMetadades loads it. The raster tests then hand the records to
// CreaMetadadesDeDocRaster, and the vector tests use CreaMetadadesVector. The last tests follow
// the legend into a DBF table and its REL. Metadata and header records are released separately,
// and the silent-mode flags are shared by the whole process.
struct Banda {
    std::string titol = "band", sistema = "plane", unitats = "m", flag = "none", definicio = "none",
                unitats_valor = "none";
    std::vector<std::string> categories;
    std::vector<std::string> comentaris;
};

// Pads the key to 12 characters, so a value starts at the fifteenth column of its line. A longer
// key would be cut, and the longest ones used here, such as "category 11", have 11.
std::string Linia(const std::string &clau, const std::string &valor)
{
    std::string c = clau;
    c.resize(12, ' ');
    return c + ": " + valor + "\n";
}

// A band header of 4 x 2 bytes over (100, 140, 20, 40). rdc: the ".rdc" form GDAL reads, which begins with
// its format line and names categories "code".
std::string TextDoc(const Banda &b, bool rdc)
{
    std::string t;
    if (rdc) t += Linia("file format", "IDRISI Raster A.1");
    // The extent and the size agree on square cells of 10: (140 - 100) / 4 across and (40 - 20) /
    // 2 down. Several tests expect that number, so the extent and the counts have to change
    // together.
    t += Linia("file title", b.titol) + Linia("data type", "byte") + Linia("file type", "binary") +
         Linia("columns", "4") + Linia("rows", "2") + Linia("ref. system", b.sistema) + Linia("ref. units", b.unitats) +
         Linia("unit dist.", "1") + Linia("min. X", "100") + Linia("max. X", "140") + Linia("min. Y", "20") +
         Linia("max. Y", "40") + Linia("pos'n error", "unknown") + Linia("resolution", "10") +
         Linia("min. value", "0") + Linia("max. value", "11") + Linia("display min", "0") +
         Linia("display max", "11") + Linia("value units", b.unitats_valor) + Linia("value error", "unknown") +
         Linia("flag value", b.flag) + Linia("flag def'n", b.definicio) +
         Linia("legend cats", std::to_string(b.categories.size()));
    // Categories are numbered from 0 and follow the line that gives their count. Blank ones are
    // written too, which keeps the numbers in step with the positions.
    for (size_t i = 0; i < b.categories.size(); i++) {
        std::string clau = (rdc ? "code " : "category ") + std::to_string(i);
        t += Linia(clau, b.categories[i]);
    }
    for (const std::string &c : b.comentaris) t += Linia("comment", c);
    return t;
}

class DocsALesMetadades : public vectest::Carpeta {
protected:
    DocsALesMetadades() : Carpeta("docs_a_metadades") { HistoriaProcesAfegida = true; }
    // Switches silent mode off here as well, because a failed ASSERT can leave a test before its
    // own reset and the next test would then run silently.
    void TearDown() override
    {
        ModeSAC = ModeMut = 0;
        Carpeta::TearDown();
    }
    // The band file and its header; with gdal, an ".rst"/".rdc" copy for gdalinfo.
    std::string Escriu(const std::string &nom, const Banda &b)
    {
        // Eight bytes are the 4 x 2 one-byte cells that the header declares.
        tvtest::WriteFile(dir + "/" + nom + ".img", std::string(8, '\1'));
        tvtest::WriteFile(dir + "/" + nom + ".doc", TextDoc(b, false));
        return tvtest::W(dir + "/" + nom + ".img");
    }
    // Writes the same band under the names GDAL's driver expects. The error output is joined to
    // the normal one, so a failed check can print what went wrong.
    std::string Gdalinfo(const std::string &nom, const Banda &b)
    {
        tvtest::WriteFile(dir + "/" + nom + ".rst", std::string(8, '\1'));
        tvtest::WriteFile(dir + "/" + nom + ".rdc", TextDoc(b, true));
        return tvtest::CommandOutput("gdalinfo '" + dir + "/" + nom + ".rst' 2>&1");
    }
    // What ogrinfo lists of a DBF: its field definitions and every record.
    static std::string Ogrinfo(const std::string &dbf) { return tvtest::CommandOutput("ogrinfo -ro -al '" + dbf + "' 2>&1"); }
    // The values of a field in the records ogrinfo lists, each followed by ",".
    static std::string Camp(const std::string &o, const std::string &camp)
    {
        std::string r;
        size_t p = 0;
        // The two spaces before the name and the bracket after it keep a field from matching
        // inside a longer name.
        while ((p = o.find("  " + camp + " (", p)) != std::string::npos) {
            size_t ig = o.find("= ", p), fi = o.find('\n', p);
            // Takes what stands between "= " and the end of the line: "  VALUE (Integer) = 3"
            // gives "3,". The search then goes on from that line end.
            r += o.substr(ig + 2, fi - ig - 2) + ",";
            p = fi;
        }
        return r;
    }
    // The definition line of a field ("VALUE: Integer (2.0)").
    static std::string Definicio(const std::string &o, const std::string &camp)
    {
        // The line break in front ties the name to the start of a line; adding 1 leaves it out of
        // the result. A field that is not listed gives an empty string.
        size_t p = o.find("\n" + camp + ": ");
        return p == std::string::npos ? "" : o.substr(p + 1, o.find('\n', p + 1) - p - 1);
    }
    // The catalogue in which names such as "UTM-31N-ETRS89" are looked up; it lives as long as the
    // test.
    tvtest::ResWorkFolder res_;
};

// ---- The raster builder ----

TEST_F(DocsALesMetadades, RecordTitleAndBandDescriptionsFromTheBandTitles)
{
    // The shared beginning of the titles becomes the record's title, without its trailing space or
    // opening bracket, and what differs describes the band: "Landsat (1)" gives "Landsat" and "1".
    // Titles with nothing in common give no descriptions, and "Infrared" is then the title
    // expected.
    struct Cas {
        std::vector<std::string> titols;
        std::string titol;
        std::vector<std::string> descripcions;
    } casos[] = {
        {{"Landsat (1)", "Landsat (2)", "Landsat (3)"}, "Landsat", {"1", "2", "3"}},
        {{"Landsat band 1", "Landsat band 2"}, "Landsat band", {"1", "2"}},
        {{"Red", "Infrared"}, "Infrared", {"", ""}},
        {{"Temperature [January]", "Temperature [February]"}, "Temperature", {"January", "February"}},
    };
    for (const Cas &c : casos) {
        std::vector<DOC_RASTER> docs;
        // The arrays of 260 characters lie one after another in the vector, which is what allows
        // the cast to rows of char[260] in the call below.
        std::vector<std::array<char, 260>> noms(c.titols.size());
        for (size_t i = 0; i < c.titols.size(); i++) {
            Banda b;
            b.titol = c.titols[i];
            DOC_RASTER *d = LlegeixDocRaster(Escriu("t" + std::to_string(i), b).c_str(), 0);
            ASSERT_NE(d, nullptr) << Caixes();
            // Copies the record with its pointers, so the copy takes over the lists of categories
            // and comments. Plain free then drops just the outer block; AlliberaDocRaster here
            // would release lists still in use.
            docs.push_back(*d);
            free(d);
            snprintf(noms[i].data(), 260, "%s", tvtest::W(dir + "/t" + std::to_string(i) + ".img").c_str());
        }
        METADADES_CAPA *md = CreaMetadadesDeDocRaster(docs.data(), (const char(*)[260])noms.data(),
                                                      (uint32_t)docs.size(), "\r\n", nullptr, 0);
        ASSERT_NE(md, nullptr) << Caixes();
        EXPECT_STREQ(md->identificacio.DatasetTitle[0], c.titol.c_str());
        for (size_t i = 0; i < c.descripcions.size(); i++)
            EXPECT_STREQ(DonaBandaMD(md, (uint32_t)i)->descripcio[0], c.descripcions[i].c_str()) << c.titol << " " << i;
        AlliberaMetadades(md);
        for (DOC_RASTER &d : docs) {
            // The records now lie inside the vector and cannot be freed as blocks, so just their
            // lists are emptied.
            BuidaCategoriesDocRaster(&d);
            BuidaComentarisDocRaster(&d);
        }
    }
}

TEST_F(DocsALesMetadades, UnknownUnitsOfTwoBandsAreReportedAsInconsistent)
{
    Banda b;
    // Both bands have the same text, "?", and must still be reported: two unknown units are not
    // taken as equal.
    b.unitats = "?";
    DOC_RASTER *d0 = LlegeixDocRaster(Escriu("u0", b).c_str(), 0);
    DOC_RASTER *d1 = LlegeixDocRaster(Escriu("u1", b).c_str(), 0);
    ASSERT_TRUE(d0 && d1) << Caixes();
    DOC_RASTER docs[2] = {*d0, *d1};
    free(d0);
    free(d1);
    // Null is passed for the file names, so the builder has to manage without them.
    METADADES_CAPA *md = CreaMetadadesDeDocRaster(docs, nullptr, 2, "\r\n", nullptr, 0);
    ASSERT_NE(md, nullptr);
    EXPECT_NE(Caixes().find("Reference units inconsistence (? and ?)"), std::string::npos) << Caixes();
    AlliberaMetadades(md);
    for (DOC_RASTER &d : docs) {
        BuidaCategoriesDocRaster(&d);
        BuidaComentarisDocRaster(&d);
    }
}

// Each band's own lines: value units, flag value, resolution and cell size as the header gives them.
TEST_F(DocsALesMetadades, BandFieldsFromTheirHeaderLines)
{
    struct Cas {
        // "none" and an empty text expect empty units, "unknown" and "Unspecified" expect "?", and
        // other text such as "metres" is kept.
        const char *unitats_valor, *flag, *resolucio;
        double amplada; // 0: none in the header, taken from the extent and the columns
        const char *unitats;
        // The flag counts as a no-data value when the whole text, without outer spaces, is a
        // number: " -5 " gives -5 and "1e3" gives 1000, while "none", "abc" and "+0.5x" give none.
        bool nodata;
        double valor_nodata;
        // The number is also kept as text, trimmed but not rewritten: "1e3" does not become
        // "1000".
        const char *text_nodata;
        // A value of -1 means that no resolution is expected, and the test then checks for "?" as
        // its units.
        double resolucio_esperada;
        double amplada_esperada, alcada_esperada;
    } casos[] = {
        {"none", "none", "25", 0, "", false, 0, nullptr, 25, 10, 10},
        {"unknown", " -5 ", "unknown", 7, "?", true, -5, "-5", -1, 7, 10},
        {"metres", "1e3", " 2.5 ", 0, "metres", true, 1000, "1e3", 2.5, 10, 10},
        {"Unspecified", "abc", "", 0, "?", false, 0, nullptr, -1, 10, 10},
        {"", "+0.5x", "x", 0, "", false, 0, nullptr, -1, 10, 10},
    };
    for (const Cas &c : casos) {
        tvtest::ResetUser();
        // A plain header is read first and the fields are changed in memory afterwards, so the
        // values of each case reach the builder exactly as the table gives them.
        DOC_RASTER *d = LlegeixDocRaster(Escriu("camps", Banda()).c_str(), 0);
        ASSERT_NE(d, nullptr) << Caixes();
        snprintf(d->UnitatsValor, sizeof d->UnitatsValor, "%s", c.unitats_valor);
        snprintf(d->ValorIndicador, sizeof d->ValorIndicador, "%s", c.flag);
        snprintf(d->resolucio, sizeof d->resolucio, "%s", c.resolucio);
        d->AmpladaCella = c.amplada;
        // Zero for both sizes makes the builder work them out, 40 / 4 = 10 and 20 / 2 = 10. The
        // case with width 7 differs from that result, which shows that a given width is kept.
        d->AlcadaCella = c.amplada ? 10 : 0;
        char noms[1][260];
        snprintf(noms[0], sizeof noms[0], "%s", tvtest::W(dir + "/camps.img").c_str());
        METADADES_CAPA *md = CreaMetadadesDeDocRaster(d, noms, 1, "\r\n", nullptr, 0);
        ASSERT_NE(md, nullptr) << Caixes();
        const DESCRIPCIO_BANDA *b = DonaBandaMD(md, 0);
        ASSERT_NE(b, nullptr);
        const std::string que = std::string(c.unitats_valor) + "/" + c.flag + "/" + c.resolucio;
        EXPECT_STREQ(b->unitats, c.unitats) << que;
        EXPECT_EQ(b->TractamentVariable, TRACTAMENT_VARIABLE_QC) << que;
        EXPECT_EQ(b->HiHaNoData != 0, c.nodata) << que;
        if (c.nodata) {
            EXPECT_EQ(b->NoData, c.valor_nodata) << que;
            ASSERT_NE(b->TextNoData, nullptr) << que;
            EXPECT_STREQ(b->TextNoData, c.text_nodata) << que;
        }
        if (c.resolucio_esperada >= 0) {
            EXPECT_EQ(b->resolucio, c.resolucio_esperada) << que;
            // The header has a single resolution, and it serves both axes.
            EXPECT_EQ(b->resolucioY, c.resolucio_esperada) << que;
            EXPECT_STREQ(b->UnitatsResolucio, "m") << que;
        } else {
            EXPECT_STREQ(b->UnitatsResolucio, "?") << que; // the record's own: unknown
        }
        EXPECT_EQ(b->AmpladaCella, c.amplada_esperada) << que;
        EXPECT_EQ(b->AlcadaCella, c.alcada_esperada) << que;
        EXPECT_STREQ(b->NomFitxer, noms[0]) << que;
        AlliberaMetadades(md);
        // This record was not copied, so one call releases the block together with its lists.
        AlliberaDocRaster(d);
    }
}

// Bands of another system or units than the first are reported, one box per band; with the record only
// asked for, the record has no bands and is a new (plane) one, which every band is compared with.
TEST_F(DocsALesMetadades, BandsOfAnotherSystemAreReportedAndTheRecordAloneHasNoBands)
{
    struct Cas {
        const char *sistemes[3];
        const char *unitats[3];
        // With 1, just the record is asked for, without bands.
        int flags;
        // The boxes expected, in full and in order. In the last case the second band is reported
        // although its system has the same name as the first: it is compared with the new plane
        // record, while the text names the first band. The first raises no box, and the third is
        // plane and agrees.
        std::vector<std::string> caixes;
    } casos[] = {
        {{"plane", "plane", "plane"}, {"m", "m", "m"}, 0, {}},
        {{"plane", "UTM-31N-ETRS89", "plane"},
         {"m", "m", "m"},
         0,
         {"Reference system inconsistence (plane and UTM-31N-ETRS89)\n between files s0.img\n and s1.img"}},
        {{"plane", "plane", "plane"},
         {"m", "km", "m"},
         0,
         {"Reference units inconsistence (m and km)\nbetween files s0.img\nand s1.img"}},
        {{"UTM-31N-ETRS89", "UTM-31N-ETRS89", "plane"},
         {"m", "m", "m"},
         1,
         {"Reference system inconsistence (UTM-31N-ETRS89 and UTM-31N-ETRS89)\n between files s0.img\n and s1.img"}},
    };
    for (const Cas &c : casos) {
        tvtest::ResetUser();
        std::vector<DOC_RASTER> docs;
        char noms[3][260];
        for (int i = 0; i < 3; i++) {
            Banda b;
            b.sistema = c.sistemes[i];
            b.unitats = c.unitats[i];
            DOC_RASTER *d = LlegeixDocRaster(Escriu("s" + std::to_string(i), b).c_str(), 0);
            ASSERT_NE(d, nullptr) << Caixes();
            docs.push_back(*d);
            free(d);
            // Bare names are enough, since they serve to identify the two files in the messages.
            snprintf(noms[i], sizeof noms[i], "s%d.img", i);
        }
        // Clears whatever reading the headers may have shown, so that the list below holds just
        // the builder's boxes.
        tvtest::ResetUser();
        METADADES_CAPA *md = CreaMetadadesDeDocRaster(docs.data(), noms, 3, "\r\n", nullptr, c.flags);
        ASSERT_NE(md, nullptr) << Caixes();
        std::vector<std::string> caixes;
        for (auto &b : tvtest::User().boxes) caixes.push_back(b.text);
        // Comparing whole lists also catches an extra box, a missing one or a change of order.
        EXPECT_EQ(caixes, c.caixes) << c.sistemes[1] << " " << c.unitats[1] << " " << c.flags;
        EXPECT_EQ(md->VisioGeneral.objects, 'I');
        // A record made with flag 1 must give null for its first band.
        EXPECT_EQ(DonaBandaMD(md, 0) != nullptr, c.flags == 0);
        AlliberaMetadades(md);
        for (DOC_RASTER &d : docs) {
            BuidaCategoriesDocRaster(&d);
            BuidaComentarisDocRaster(&d);
        }
    }
}

// A raster without a REL is read from its ".doc"; the record agrees with what GDAL reads of the same header.
TEST_F(DocsALesMetadades, RasterWithoutRelReadFromItsHeaderAsGdalReadsIt)
{
    // "si" is printed just when gdalinfo runs without error. Without the tool the test fails
    // instead of being skipped.
    ASSERT_EQ(tvtest::CommandOutput("gdalinfo --version >/dev/null 2>&1 && echo si"), "si\n")
        << "gdalinfo (gdal-bin) is needed to check raster documentation files";
    struct Cas {
        const char *flag, *definicio;
        bool nodata;
    } casos[] = {{"none", "none", false}, {"-9999", "no data", true}};
    // Gives each case its own file name, so a header left by the first cannot be read by the
    // second.
    int k = 0;
    for (const Cas &c : casos) {
        Banda b;
        b.titol = "Elevation";
        b.flag = c.flag;
        b.definicio = c.definicio;
        const std::string nom = "r" + std::to_string(k++);
        const std::string info = Gdalinfo(nom, b);
        // Makes sure first that GDAL understands the header as intended. Its origin is the upper
        // left corner, X 100 and Y 40, the same two numbers checked further down as MinX and MaxY.
        for (const char *t : {"Size is 4, 2", "Origin = (100.000000000000000,40.000000000000000)",
                              "Pixel Size = (10.000000000000000,-10.000000000000000)", "Type=Byte"})
            ASSERT_NE(info.find(t), std::string::npos) << t << "\n" << info;
        const size_t p = info.find("NoData Value=");
        ASSERT_EQ(p != std::string::npos, c.nodata) << info;
        // 13 is the length of "NoData Value=", so atof starts at the number itself.
        const double valor_gdal = p == std::string::npos ? 0 : atof(info.c_str() + p + 13);

        METADADES_CAPA *md = nullptr;
        // Receives the header records that the metadata were made from. For a raster they are
        // DOC_RASTER, hence the cast below.
        void *docs = nullptr;
        const int r = LlegeixMetadades(Escriu(nom, b).c_str(), &md, &docs, 0);
        ASSERT_EQ(r, 0) << Caixes();
        ASSERT_NE(md, nullptr);
        ASSERT_NE(docs, nullptr);
        EXPECT_STREQ(((DOC_RASTER *)docs)->titol, "Elevation");
        EXPECT_EQ(md->VisioGeneral.objects, 'I');
        EXPECT_STREQ(md->identificacio.DatasetTitle[0], "Elevation");
        const DESCRIPCIO_BANDA *bd = DonaBandaMD(md, 0);
        ASSERT_NE(bd, nullptr);
        EXPECT_EQ(bd->columnes, 4);
        EXPECT_EQ(bd->files, 2);
        EXPECT_EQ(bd->DescEspacial.env.MinX, 100);
        EXPECT_EQ(bd->DescEspacial.env.MaxY, 40);
        EXPECT_EQ(bd->AmpladaCella, 10);
        ASSERT_NE(bd->TipusDada, nullptr);
        EXPECT_EQ(bd->HiHaNoData != 0, c.nodata) << c.flag;
        if (c.nodata) {
            EXPECT_EQ(bd->NoData, valor_gdal);
            EXPECT_STREQ(bd->DefinicioNoData, c.definicio);
        }
        EXPECT_EQ(bd->resolucio, 10);
        // The header records are released on their own, with their number and the letter of their
        // kind; AlliberaMetadades takes just the metadata.
        AlliberaDocsDeMetadades(docs, 1, 'I');
        AlliberaMetadades(md);
    }
}

// A catalogue system's units stand over the header's; units that do not agree with them are reported.
TEST_F(DocsALesMetadades, CatalogueUnitsStandOverTheHeaders)
{
    // The catalogue gives metres for this system: "m" agrees and passes quietly, while "km" brings
    // the warning and the record still says "m".
    struct Cas {
        const char *unitats;
        bool avis;
    } casos[] = {{"m", false}, {"km", true}};
    for (const Cas &c : casos) {
        tvtest::ResetUser();
        Banda b;
        b.sistema = "UTM-31N-ETRS89";
        b.unitats = c.unitats;
        DOC_RASTER *d = LlegeixDocRaster(Escriu("c", b).c_str(), 0);
        ASSERT_NE(d, nullptr) << Caixes();
        METADADES_CAPA *md = CreaMetadadesDeDocRaster(d, nullptr, 1, "\r\n", nullptr, 0);
        ASSERT_NE(md, nullptr) << Caixes();
        EXPECT_EQ(md->SRH.tipus, SRH_CARTOGRAFIC);
        EXPECT_STREQ(md->SRH.HorizontalSystemIdentifier, "UTM-31N-ETRS89");
        EXPECT_STREQ(md->SRH.unitats, "m");
        // Compares two truth values, so the test also fails if the warning appears for units that
        // agree.
        EXPECT_EQ(Caixes().find("Documented units (km) do not correspond") != std::string::npos, c.avis) << Caixes();
        if (c.avis) {
            // The whole box: the message alone, which says itself that the header's units are ignored.
            ASSERT_EQ(tvtest::User().boxes.size(), 1u) << Caixes();
            EXPECT_EQ(tvtest::User().boxes[0].text,
                      "Documented units (km) do not correspond to those referred by the reference system used "
                      "(UTM-31N-ETRS89 -> m). They will be ignored.");
        }
        AlliberaMetadades(md);
        AlliberaDocRaster(d);
    }
}

// A header written by GDAL's IDRISI driver carries, besides the value range, a display range on the lines
// "display min" and "display max". Our header has no place for it: the lines are passed over, the range is
// read, and the band's two further value limits stay undefined. The range expected is the one gdalinfo
// reads from the same header.
TEST_F(DocsALesMetadades, DisplayRangeOfAGdalHeaderIsPassedOverAndTheFurtherLimitsStayUndefined)
{
    ASSERT_EQ(tvtest::CommandOutput("gdal_translate --version >/dev/null 2>&1 && echo si"), "si\n")
        << "gdal_translate and gdalinfo (gdal-bin) are needed";
    // A grid of 4 x 2 cells of 10 with its lower left corner at (100, 20).
    tvtest::WriteFile(dir + "/valors.asc", "ncols 4\nnrows 2\nxllcorner 100\nyllcorner 20\ncellsize 10\n"
                                           "1 2 3 4\n5 6 7 8\n");
    // The scaling sends 1 to 5 and 8 to 30, so the eight values run from 5 to 30, the numbers
    // looked for in the header below.
    tvtest::CommandOutput("gdal_translate -q -of RST -ot Int16 -scale 1 8 5 30 '" + dir + "/valors.asc' '" + dir +
                          "/valors.rst' 2>&1");
    const std::string rdc = tvtest::ReadFile(dir + "/valors.rdc");
    ASSERT_NE(rdc.find("display min : 5"), std::string::npos) << rdc;
    ASSERT_NE(rdc.find("display max : 30"), std::string::npos) << rdc;
    // What GDAL reads as the range, without the statistics it kept beside the raster.
    std::filesystem::remove(dir + "/valors.rst.aux.xml");
    const std::string info = tvtest::CommandOutput("gdalinfo '" + dir + "/valors.rst' 2>&1");
    // Removed once more in case gdalinfo has written it again; removing a file that is not there
    // is no error.
    std::filesystem::remove(dir + "/valors.rst.aux.xml");
    double min_gdal = 0, max_gdal = 0;
    const size_t p = info.find("Min=");
    ASSERT_NE(p, std::string::npos) << info;
    // Both numbers must be read, otherwise the zeros set above would be compared as if they were
    // the range.
    ASSERT_EQ(sscanf(info.c_str() + p, "Min=%lf Max=%lf", &min_gdal, &max_gdal), 2) << info;

    char noms[1][260];
    snprintf(noms[0], sizeof noms[0], "%s", tvtest::W(dir + "/valors.rst").c_str());
    DOC_RASTER *d = LlegeixDocRaster(tvtest::W(dir + "/valors.rdc").c_str(), 0);
    ASSERT_NE(d, nullptr) << Caixes();
    EXPECT_EQ(d->ValorMinim, min_gdal);
    EXPECT_EQ(d->ValorMaxim, max_gdal);
    // The line after the display range was read as the value units.
    EXPECT_STREQ(d->UnitatsValor, "unspecified");
    METADADES_CAPA *md = CreaMetadadesDeDocRaster(d, noms, 1, "\r\n", nullptr, 0);
    ASSERT_NE(md, nullptr) << Caixes();
    const DESCRIPCIO_BANDA *b = DonaBandaMD(md, 0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->estadistics.Minim, min_gdal);
    EXPECT_EQ(b->estadistics.Maxim, max_gdal);
    // Suma and SumaQuadrats are the two further limits, and 2.9e301 is the undefined value. It
    // shows that the display numbers did not end up here.
    EXPECT_EQ(b->estadistics.Suma, 2.9e301);
    EXPECT_EQ(b->estadistics.SumaQuadrats, 2.9e301);
    AlliberaMetadades(md);
    AlliberaDocRaster(d);
}

// ---- The vector builder ----

TEST_F(DocsALesMetadades, TextVectorHeaderTakesItsKindFromTheObjectType)
{
    // The letter expected for each object type. For "ring", a type that is not accepted, a record
    // is still returned but its kind stays 0 and a box lists what the type must be.
    struct Cas {
        const char *objecte;
        char lletra;
    } casos[] = {{"line", 'A'}, {"arc", 'A'}, {"point", 'T'}, {"node", 'N'}, {"polygon", 'P'}, {"ring", 0}};
    for (const Cas &c : casos) {
        tvtest::ResetUser();
        // The record lives on the stack with its fields set to zero, and its texts are written
        // into its own arrays, so there is nothing to release.
        DOC_VECTOR d{};
        snprintf(d.titol, sizeof d.titol, "Roads");
        snprintf(d.TipusObjecte, sizeof d.TipusObjecte, "%s", c.objecte);
        snprintf(d.SistemaReferencia, sizeof d.SistemaReferencia, "plane");
        snprintf(d.UnitatsReferencia, sizeof d.UnitatsReferencia, "m");
        d.CodiTipusId = 2;
        d.TipusFitxer = 2;
        d.MinX = 1, d.MaxX = 2, d.MinY = 3, d.MaxY = 4;
        // 'V' stands for a text vector file, whose letter says nothing about its contents; the
        // kind is then taken from TipusObjecte.
        METADADES_CAPA *md = CreaMetadadesVector(&d, 'V', nullptr, "\r\n", nullptr, 0);
        ASSERT_NE(md, nullptr) << Caixes();
        EXPECT_EQ(md->VisioGeneral.objects, c.lletra) << c.objecte;
        EXPECT_EQ(Caixes().find("Object type must be") != std::string::npos, c.lletra == 0) << Caixes();
        // One band, the file, of integer identifiers.
        ASSERT_NE(DonaBandaMD(md, 0), nullptr);
        ASSERT_NE(DonaBandaMD(md, 0)->TipusDada, nullptr);
        EXPECT_EQ(DonaBandaMD(md, 0)->TipusDada->codi, 30);
        EXPECT_STREQ(md->identificacio.DatasetTitle[0], "Roads");
        AlliberaMetadades(md);
    }
    DOC_VECTOR d{};
    // A raster letter is refused by the vector builder with null and a box, not with an empty
    // record.
    EXPECT_EQ(CreaMetadadesVector(&d, 'I', nullptr, "\r\n", nullptr, 0), nullptr);
    EXPECT_NE(Caixes().find("Still not implemented."), std::string::npos) << Caixes();
}

// A point file without a REL is read from its ".dvt", written here by our writer and checked by its reader.
TEST_F(DocsALesMetadades, PointFileWithoutRelReadFromItsHeader)
{
    DOC_VECTOR *d = (DOC_VECTOR *)calloc(1, sizeof(DOC_VECTOR));
    AssignaTitolDocVector(d, "Wells");
    snprintf(d->TipusId, sizeof d->TipusId, "long");
    d->CodiTipusId = 2;
    d->TipusFitxer = 1;
    snprintf(d->TipusObjecte, sizeof d->TipusObjecte, "point");
    snprintf(d->SistemaReferencia, sizeof d->SistemaReferencia, "plane");
    snprintf(d->UnitatsReferencia, sizeof d->UnitatsReferencia, "m");
    d->UnitatDistancia = 1;
    d->MinX = 10, d->MaxX = 20, d->MinY = 30, d->MaxY = 40;
    snprintf(d->ErrorPosicio, sizeof d->ErrorPosicio, "unknown");
    snprintf(d->resolucio, sizeof d->resolucio, "unknown");
    snprintf(d->tolerancia, sizeof d->tolerancia, "0");
    tvtest::WriteFile(dir + "/wells.pnt", std::string(48, '\0'));
    // No extension is passed, so ".pnt" in the path itself leads the writer to wells.dvt.
    ASSERT_EQ(EscriuDocVector(d, tvtest::W(dir + "/wells.pnt").c_str(), nullptr), 0) << Caixes();
    AlliberaDocVector(d);

    METADADES_CAPA *md = nullptr;
    // The caller may pass null when it does not want the header records back.
    const int r = LlegeixMetadades(tvtest::W(dir + "/wells.pnt").c_str(), &md, nullptr, LLEGEIX_MD_SENSE_TAULA);
    ASSERT_EQ(r, 0) << Caixes();
    ASSERT_NE(md, nullptr);
    EXPECT_EQ(md->VisioGeneral.objects, 'T');
    EXPECT_STREQ(md->identificacio.DatasetTitle[0], "Wells");
    // "plane" gives a local system, in contrast to the catalogue name in the raster test, which
    // gives a cartographic one.
    EXPECT_EQ(md->SRH.tipus, SRH_LOCAL);
    EXPECT_EQ(md->DescEspacial.env.MinX, 10);
    EXPECT_EQ(md->DescEspacial.env.MaxX, 20);
    EXPECT_EQ(md->DescEspacial.env.MinY, 30);
    EXPECT_EQ(md->DescEspacial.env.MaxY, 40);
    EXPECT_NE(std::string(md->FileIdentifier).find("wells"), std::string::npos) << md->FileIdentifier;
    AlliberaMetadades(md);

    // A header that is not there: the reading fails naming the file.
    tvtest::ResetUser();
    // The layer file is created here too, so the missing header is the one thing that sets it
    // apart from the wells.
    tvtest::WriteFile(dir + "/lost.pnt", std::string(48, '\0'));
    EXPECT_EQ(LlegeixMetadades(tvtest::W(dir + "/lost.pnt").c_str(), &md, nullptr, LLEGEIX_MD_SENSE_TAULA), 5);
    // md still held the address of the record released above; the failed call must set it to null,
    // or the caller would be left with a dangling pointer.
    EXPECT_EQ(md, nullptr);
    EXPECT_NE(Caixes().find("Cannot open metadata file."), std::string::npos) << Caixes();
}

// ---- The value table of the legend ----

TEST_F(DocsALesMetadades, LegendOfTwelveCategoriesWithThreeBlankGivesNineRecords)
{
    ASSERT_EQ(tvtest::CommandOutput("ogrinfo --version >/dev/null 2>&1 && echo si"), "si\n")
        << "ogrinfo (gdal-bin) is needed to read the value table";
    Banda b;
    b.unitats_valor = "land use";
    // The blanks are at positions 2, 5 and 8, one of them a single space, so 12 - 3 = 9 records
    // are expected.
    b.categories = {"water", "forest", "", "urban", "crops", " ", "rock", "ice", "", "sand", "marsh", "scrub"};
    const std::string img = Escriu("usos", b);
    DOC_RASTER *d = LlegeixDocRaster(img.c_str(), 0);
    ASSERT_NE(d, nullptr) << Caixes();
    ASSERT_EQ(d->nCategories, 12);
    char noms[1][260];
    snprintf(noms[0], sizeof noms[0], "%s", img.c_str());
    // Building the metadata also creates the legend's table, usos.dbf, beside the band.
    METADADES_CAPA *md = CreaMetadadesDeDocRaster(d, noms, 1, "\r\n", nullptr, 0);
    ASSERT_NE(md, nullptr) << Caixes();
    const DESCRIPCIO_BANDA *bd = DonaBandaMD(md, 0);
    EXPECT_EQ(bd->NTaulesAssociades, 1u) << Caixes();
    const std::string dbf = dir + "/usos.dbf";
    ASSERT_TRUE(std::filesystem::exists(dbf));
    const std::string o = Ogrinfo(dbf);
    EXPECT_EQ(Camp(o, "CATEGORY"), "water,forest,urban,crops,rock,ice,sand,marsh,scrub,") << o;
    // The records keep the position in the legend as their value: 2, 5 and 8 are left out and the
    // rest are not renumbered.
    EXPECT_EQ(Camp(o, "VALUE"), "0,1,3,4,6,7,9,10,11,") << o;
    // The widths follow the contents: two digits for the highest value, 11, and six characters for
    // "forest", the longest name.
    EXPECT_EQ(Definicio(o, "VALUE"), "VALUE: Integer (2.0)") << o;
    EXPECT_EQ(Definicio(o, "CATEGORY"), "CATEGORY: String (6.0)") << o;

    // The categories come back from the table, indexed by value.
    char **cats = nullptr;
    uint32_t n = 0;
    char desc[133];
    ASSERT_EQ(DonaCategoriesDeTaulaBanda(&cats, &n, desc, ", ", md, 0, nullptr), 0) << Caixes();
    // The array is indexed by value, so its length is the highest value plus one, 12, and not the
    // 9 records of the table.
    ASSERT_EQ(n, 12u);
    for (uint32_t i = 0; i < n; i++) {
        const std::string esperat = i < b.categories.size() ? b.categories[i] : "";
        // A value without a record may come back as null or as an empty text. The single space at
        // position 5 was not stored, so it too is expected to be empty.
        EXPECT_STREQ(cats[i] ? cats[i] : "", esperat == " " ? "" : esperat.c_str()) << i;
        // The strings and the array that holds them belong to the caller.
        free(cats[i]);
    }
    free(cats);
    // The value units of the header serve as the description of the table.
    EXPECT_STREQ(desc, "land use");

    // The table made for the band goes with it.
    EXPECT_EQ(AlliberaTaulesAtributsBanda(md, 0), 0);
    EXPECT_FALSE(std::filesystem::exists(dbf));
    EXPECT_FALSE(std::filesystem::exists(dir + "/usos.rel"));
    // There is just one band, so index 1 is refused with 1.
    EXPECT_EQ(AlliberaTaulesAtributsBanda(md, 1), 1);
    AlliberaMetadades(md);
    AlliberaDocRaster(d);
}

// An existing table beside the band (here a DBF without its REL) is written over only when the user says
// so, and never in silent mode, where nobody can be asked: a new name is taken instead.
TEST_F(DocsALesMetadades, AnExistingTableIsNeverWrittenOverWithoutAsking)
{
    struct Cas {
        const char *nom;
        bool silenci;
        int resposta; // 0: no box expected
        bool sobreescrit;
    } casos[] = {{"yes", false, IDYES, true}, {"no", false, IDNO, false}, {"silent", true, 0, false}};
    const char *cats[] = {"water", "forest"};
    const std::string antic = "not a table of ours";
    for (const Cas &c : casos) {
        tvtest::ResetUser();
        const std::string sub = dir + "/" + c.nom;
        // Each case has its own folder, so that a table made by one cannot be taken for the
        // existing table of the next.
        std::filesystem::create_directories(sub);
        tvtest::WriteFile(sub + "/band.img", std::string(8, '\0'));
        tvtest::WriteFile(sub + "/band.dbf", antic);
        ModeSAC = ModeMut = c.silenci ? 1 : 0;
        // The answer must be queued before the call, because the question is asked inside it.
        if (c.resposta) tvtest::User().QueueAnswer(c.resposta);
        BD_TAULA bd{};
        ASSERT_EQ(CreaTaulaValorsCategories(&bd, tvtest::W(sub + "/band.img").c_str(), "", cats, 2, 0, 0, 0, 0,
                                            nullptr, nullptr),
                  0)
            << c.nom << ": " << Caixes();
        // Leaves silent mode before the checks, so that it does not extend beyond the call under
        // test.
        ModeSAC = ModeMut = 0;
        // Exactly one question is expected, or none in silent mode.
        EXPECT_EQ(tvtest::User().boxes.size(), c.resposta ? 1u : 0u) << c.nom << ": " << Caixes();
        const std::string fet = DonaNomFitxerBD(&bd) ? DonaNomFitxerBD(&bd) : "";
        if (c.sobreescrit) {
            EXPECT_NE(tvtest::ReadFile(sub + "/band.dbf"), antic) << c.nom;
            EXPECT_EQ(fet, tvtest::W(sub + "/band.dbf")) << c.nom;
        } else {
            EXPECT_EQ(tvtest::ReadFile(sub + "/band.dbf"), antic) << c.nom;
            // Refusing the overwrite is no failure: the call still returns 0 and the table is made
            // under another name.
            EXPECT_NE(fet, tvtest::W(sub + "/band.dbf")) << c.nom;
            EXPECT_FALSE(fet.empty()) << c.nom;
        }
        AlliberaBD(&bd);
    }
}

// The extended-name option is the visibility the "VALUE" field is filled with: without it the table's REL
// says the field is hidden, with it the field keeps the default (no key). The REL is read by Python's
// configparser.
TEST_F(DocsALesMetadades, ExtendedNameOptionSetsTheValueFieldsVisibility)
{
    const std::string script = dir + "/visible.py";
    // Interpolation is off so that "%" is read literally, strict is off so that repeated keys are
    // accepted, and optionxform keeps the case of the key names. A missing key is printed as "-",
    // which sets it apart from a key with the value 0.
    tvtest::WriteFile(script, "import configparser, sys\n"
                              "c = configparser.ConfigParser(interpolation=None, strict=False)\n"
                              "c.optionxform = str\n"
                              "c.read_string(open(sys.argv[1], encoding='cp1252').read())\n"
                              "for s in ('TAULA_PRINCIPAL:VALUE', 'TAULA_PRINCIPAL:CATEGORY'):\n"
                              "    print(s + '=' + (c.get(s, 'visible') if c.has_option(s, 'visible') else '-'))\n");
    const char *cats[] = {"water", "forest"};
    struct Cas {
        int nom_estes;
        // What the script must print. CATEGORY has no key in either case, so the option affects
        // the "VALUE" field alone.
        const char *claus;
    } casos[] = {{0, "TAULA_PRINCIPAL:VALUE=0\nTAULA_PRINCIPAL:CATEGORY=-\n"},
                 {1, "TAULA_PRINCIPAL:VALUE=-\nTAULA_PRINCIPAL:CATEGORY=-\n"}};
    for (const Cas &c : casos) {
        const std::string sub = dir + "/estes" + std::to_string(c.nom_estes);
        std::filesystem::create_directories(sub);
        tvtest::WriteFile(sub + "/band.img", std::string(8, '\0'));
        BD_TAULA bd{};
        ASSERT_EQ(CreaTaulaValorsCategories(&bd, tvtest::W(sub + "/band.img").c_str(), "", cats, 2, 0, 0, 1,
                                            c.nom_estes, nullptr, nullptr),
                  0)
            << Caixes();
        // Checked with ASSERT because the next line compares the text, and a null name must stop
        // the test first.
        ASSERT_NE(bd.NomREL, nullptr);
        EXPECT_STREQ(bd.NomREL, tvtest::W(sub + "/band.rel").c_str());
        AlliberaBD(&bd);
        const std::string claus = tvtest::CommandOutput("/usr/bin/python3 " + tvtest::QuoteForCommand(script) + " " +
                                                        tvtest::QuoteForCommand(sub + "/band.rel") + " 2>&1");
        EXPECT_EQ(claus, c.claus) << "python3 with configparser reads the table's REL; option " << c.nom_estes;
    }
}

} // namespace
