// Raster documentation files: the file as written and read back, the reader's refusals and checks, bit
// rasters, legend categories and category lists, and the record operations.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "ajuts_vector.h"
#include "metadata/catgoria.h"
#include "testenv.h"

namespace fs = std::filesystem;

namespace {

// Each test writes small text files into the folder that Carpeta gives it, runs the documentation
// reader, writer or record functions on them, and checks both the record and the text of the
// message boxes. The templates below supply a valid file in which a test changes just the fields
// it is about. Records that a call returns belong to the test, which hands them to
// AlliberaDocRaster.
class DocRaster : public vectest::Carpeta {
protected:
    // The flag belongs to the process and not to a record, so it is set again for every test,
    // whatever an earlier one left in it.
    DocRaster() : Carpeta("docraster") { HistoriaProcesAfegida = true; }
    tvtest::ResWorkFolder res_; // the reference-system catalogue
    // Returns a temporary string. Its c_str() lasts to the end of the full expression, which is
    // enough for a call argument but not for a pointer kept in a variable.
    std::string W(const std::string &nom) { return tvtest::W(dir + "/" + nom); }
};

// A ".doc" text with fields to replace: %DT% data type, %FT% file type, %C% columns, %R% rows, %X1% max X,
// %V0% and %V1% the values, %U% ref. units, %N% legend cats and %CATS% the category lines.
std::string PlantillaDR()
{
    // The Y range 0 to 30, the minimum X of 0 and the resolution of 10 are fixed, so the default
    // 10 columns, 3 rows and maximum X of 100 give square cells of 10. The %CATS% text must bring
    // its own line ends, because the comment line follows it directly.
    return "file title  : Land cover\r\ndata type   : %DT%\r\nfile type   : %FT%\r\ncolumns     : %C%\r\n"
           "rows        : %R%\r\nref. system : plane\r\nref. units  : %U%\r\nunit dist.  : 1.000000\r\n"
           "min. X      : 0\r\nmax. X      : %X1%\r\nmin. Y      : 0\r\nmax. Y      : 30\r\npos'n error : 1\r\n"
           "resolution  : 10\r\nmin. value  : %V0%\r\nmax. value  : %V1%\r\nvalue units : classes\r\n"
           "value error : unknown\r\nflag value  : 255\r\nflag def'n  : no data\r\nlegend cats : %N%\r\n%CATS%"
           "comment     : a comment\r\n";
}

// The changes go in first and the defaults then fill the markers still left. With {"%C%", "0"} the
// columns line becomes 0, and the default 10 finds no marker to replace.
std::string OmpleDR(std::initializer_list<std::pair<const char *, std::string>> canvis)
{
    std::string t = PlantillaDR();
    std::initializer_list<std::pair<const char *, std::string>> defecte = {
        {"%DT%", "byte"}, {"%FT%", "binary"}, {"%C%", "10"}, {"%R%", "3"}, {"%X1%", "100"}, {"%V0%", "0"},
        {"%V1%", "200"}, {"%U%", "m"}, {"%N%", "2"}, {"%CATS%", "category  0 : water\r\ncategory  1 : forest\r\n"}};
    // A key must be a marker of the template and be given once: if find fails, replace throws
    // std::out_of_range.
    for (auto &[k, v] : canvis) t.replace(t.find(k), strlen(k), v);
    for (auto &[k, v] : defecte)
        if (t.find(k) != std::string::npos) t.replace(t.find(k), strlen(k), v);
    return t;
}

TEST_F(DocRaster, ReadsEveryKey)
{
    tvtest::WriteFile(dir + "/r.doc", OmpleDR({}));
    // The name given is that of the data file, which does not exist here. The reader goes to
    // "r.doc" beside it.
    DOC_RASTER *d = LlegeixDocRaster(W("r.img").c_str(), 0);
    ASSERT_NE(d, nullptr) << Caixes();
    EXPECT_STREQ(d->titol, "Land cover");
    EXPECT_EQ(d->CodiTipus, 1);
    EXPECT_EQ(d->BytesValor, 1);
    EXPECT_EQ(d->CodiMida, 1);
    EXPECT_EQ(d->TipusFitxer, 1);
    EXPECT_EQ(d->columnes, 10);
    EXPECT_EQ(d->files, 3);
    // 10 columns of 1 byte each.
    EXPECT_EQ(d->BytesFila, 10);
    // Derived from the extent and not read from the resolution line: (100 - 0) / 10 columns here,
    // and (30 - 0) / 3 rows for the height.
    EXPECT_EQ(d->AmpladaCella, 10);
    EXPECT_EQ(d->AlcadaCella, 10);
    EXPECT_EQ(d->ValorMaxim, 200);
    EXPECT_STREQ(d->UnitatsValor, "classes");
    EXPECT_STREQ(d->ValorIndicador, "255");
    EXPECT_EQ(d->IndicadorNumeric, 1);
    EXPECT_STREQ(d->DefinicioIndicador, "no data");
    ASSERT_EQ(d->nCategories, 2);
    EXPECT_STREQ(d->categories[1], "forest");
    EXPECT_STREQ(d->comentaris, "comment     : a comment\n");
    // Written and read back: the same record.
    ASSERT_EQ(EscriuDocRaster(d, W("copia.img").c_str()), 0);
    // A name with no extension also leads to the ".doc".
    DOC_RASTER *r = LlegeixDocRaster(W("copia").c_str(), 0);
    ASSERT_NE(r, nullptr) << Caixes();
    EXPECT_EQ(SonDiferentsDocRaster(d, r), 0);
    EXPECT_EQ(SonIgualsGeometriesDocRaster(d, r, true), 1);
    EXPECT_STREQ(r->categories[0], "water");
    EXPECT_EQ(std::string(r->comentaris), std::string(d->comentaris) + "\n"); // d got this run's history entry
    EXPECT_EQ(r->ValorMinim, 0);
    AlliberaDocRaster(r);
    std::string escrit = tvtest::ReadFile(dir + "/copia.doc");
    // Whole values are written without decimals, although the record keeps them as floating-point
    // numbers.
    EXPECT_NE(escrit.find("\r\nmin. value  : 0\r\nmax. value  : 200\r\nvalue units : classes\r\n"), std::string::npos)
        << escrit;
    EXPECT_NE(escrit.find("\r\nlegend cats : 2\r\ncategory  0 : water\r\ncategory  1 : forest\r\n"), std::string::npos);
    // rfind with position 0 can match only at the start, so this tests how the file begins.
    EXPECT_EQ(escrit.rfind("file title  : Land cover\r\ndata type   : byte\r\nfile type   : binary\r\n", 0), 0u);
    AlliberaDocRaster(d);
    EXPECT_EQ(Caixes(), "");
}

TEST_F(DocRaster, ReaderChecks)
{
    // The lists stay valid as long as the array only because Cas is an aggregate filled with
    // braces. If a constructor took the list, its elements would be gone before the loop runs.
    struct Cas {
        std::initializer_list<std::pair<const char *, std::string>> canvis;
        const char *caixa;
    } casos[] = {
        {{{"%DT%", "RGB24"}}, "Unsupported raster file type."},
        {{{"%DT%", "Byte"}}, "Error de format 1 al fitxer de documentaci"},
        {{{"%DT%", "uinteger"}}, "Error de format 1"},
        {{{"%FT%", "packed"}}, "Format 'packed-binary' not supported."},
        {{{"%FT%", "text"}}, "Error de format 2"},
        {{{"%C%", "x"}}, "'columns' value is non numeric."},
        {{{"%C%", "0"}}, "Number of 'columns' negative or 0."},
        {{{"%R%", "-2"}}, "Number of 'rows' negative or 0."},
        {{{"%X1%", "0"}}, "Maximum X <= Minimum X in metadata file"},
        {{{"%V1%", "256"}}, "MinValue and/or MaxValue are out of range"},
        {{{"%DT%", "real"}, {"%V1%", "1e39"}}, "MinValue and/or MaxValue are out of range"},
        {{{"%V0%", "5"}, {"%V1%", "4"}}, "MaxValue<MinValue"},
        {{{"%N%", "-1"}}, "'legend cats' cannot be a negative value."},
        {{{"%N%", "3"}}, "Cannot read legend category '2'"},
        {{{"%N%", "2000000000"}}, "Cannot read legend category '2'"}, // no slots ahead of the lines
    };
    // Each row breaks a file that is otherwise valid, so the box comes from the field changed. 256
    // is one past the top of a byte and 1e39 is past the largest float, about 3.4e38. Three
    // categories declared over two lines fail at index 2, since categories count from 0.
    for (auto &c : casos) {
        SCOPED_TRACE(c.caixa);
        // Clears the boxes, so a message from the row before cannot satisfy this one.
        tvtest::ResetUser();
        tvtest::WriteFile(dir + "/r.doc", OmpleDR(c.canvis));
        EXPECT_EQ(LlegeixDocRaster(W("r.doc").c_str(), 0), nullptr);
        EXPECT_NE(Caixes().find(c.caixa), std::string::npos) << Caixes();
    }
    // Accepted: blank values skip the checks, equal values, "ascii" in any case, Pixels in any case.
    struct Bo {
        std::initializer_list<std::pair<const char *, std::string>> canvis;
    } bons[] = {{{{"%V0%", ""}, {"%V1%", ""}}}, {{{"%V0%", "7"}, {"%V1%", "7"}}}, {{{"%FT%", "ASCII"}}},
                {{{"%U%", "PIXELS"}}}, {{{"%DT%", "integer-RLE"}, {"%V0%", "-32768"}}}};
    // Here the reader must return a record. The value -32768 is the lowest a 16-bit integer holds,
    // so it checks that the range includes its own limit.
    for (auto &b : bons) {
        tvtest::ResetUser();
        tvtest::WriteFile(dir + "/r.doc", OmpleDR(b.canvis));
        DOC_RASTER *d = LlegeixDocRaster(W("r").c_str(), 0);
        ASSERT_NE(d, nullptr) << Caixes();
        EXPECT_EQ(d->UnitatsReferencia[0] == 'p' || d->UnitatsReferencia[0] == 'm', true) << d->UnitatsReferencia;
        if (!strcmp(d->TipusDades, "integer-RLE")) {
            // A run-length type has the negative of the plain type's code. Its rows have no fixed
            // length, hence 0 bytes per row.
            EXPECT_EQ(d->CodiTipus, -2);
            EXPECT_EQ(d->BytesFila, 0);
        }
        AlliberaDocRaster(d);
    }
    tvtest::WriteFile(dir + "/r.doc", OmpleDR({{"%U%", "PIXELS"}}));
    DOC_RASTER *d = LlegeixDocRaster(W("r").c_str(), 0);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->UnitatsReferencia, "pixels");
    AlliberaDocRaster(d);
    tvtest::WriteFile(dir + "/r.doc", OmpleDR({{"%V0%", ""}, {"%V1%", ""}}));
    d = LlegeixDocRaster(W("r").c_str(), 0);
    ASSERT_NE(d, nullptr);
    // Blank limits leave an inverted pair, the minimum far above the maximum. Code that uses the
    // range has to expect this, and the MaxValue<MinValue check must not refuse it.
    EXPECT_EQ(d->ValorMinim, 2.9e301);
    EXPECT_EQ(d->ValorMaxim, -2.9e301);
    AlliberaDocRaster(d);
    tvtest::ResetUser();
    // A missing file gives null without a box, while a wrong extension gives null with one.
    // "r.doc" still exists at that second call, so it is the ".tif" name that is refused.
    EXPECT_EQ(LlegeixDocRaster(W("absent.img").c_str(), 0), nullptr);
    EXPECT_EQ(Caixes(), "");
    EXPECT_EQ(LlegeixDocRaster(W("r.tif").c_str(), 0), nullptr);
    EXPECT_NE(Caixes().find("Wrong file extension."), std::string::npos);
}

TEST_F(DocRaster, BitRasters)
{
    // The size of the data file decides how the bits are packed. With 10 columns and 3 rows, rows
    // padded to whole bytes take 2 x 3 = 6 bytes and give code 0. Bits running on without padding
    // take 30 bits, or 4 bytes, and give code 10 with no whole number of bytes per row. 5 bytes
    // fit neither layout.
    struct Cas {
        size_t bytes_img;
        int codi, per_fila;
        bool refusat;
    } casos[] = {{6, 0, 2, false}, {4, 10, 0, false}, {5, 0, 0, true}};
    for (auto &c : casos) {
        SCOPED_TRACE(c.bytes_img);
        tvtest::ResetUser();
        tvtest::WriteFile(dir + "/b.doc", OmpleDR({{"%DT%", "bit"}, {"%V1%", "1"}}));
        // Unlike the other types, the data file has to be there, because its length is compared.
        // The byte used to fill it plays no part in the expected results.
        tvtest::WriteFile(dir + "/b.img", std::string(c.bytes_img, '\x55'));
        DOC_RASTER *d = LlegeixDocRaster(W("b.img").c_str(), 0);
        if (c.refusat) {
            EXPECT_EQ(d, nullptr);
            EXPECT_NE(Caixes().find("Wrong file format found in bit"), std::string::npos) << Caixes();
            continue;
        }
        ASSERT_NE(d, nullptr) << Caixes();
        EXPECT_EQ(d->CodiTipus, c.codi);
        EXPECT_EQ(d->BytesFila, c.per_fila);
        EXPECT_EQ(AssignaTextTipusDadesDocRaster(d), 1);
        AlliberaDocRaster(d);
    }
}

TEST_F(DocRaster, RdcFilesAndLongCategories)
{
    // This form starts with a file format line and labels its categories "code" instead of
    // "category".
    std::string rdc = "file format : IDRISI Raster A.1\r\n" +
                      OmpleDR({{"%N%", "2"}, {"%CATS%", "code      3 : water\r\ncode      9 :" + std::string(300, 'w') + "\r\n"}});
    tvtest::WriteFile(dir + "/i.rdc", rdc);
    DOC_RASTER *d = LlegeixDocRaster(W("i.rst").c_str(), 0); // the data's documentation, never the data
    ASSERT_NE(d, nullptr) << Caixes();
    // The slot comes from the order of the lines and not from the number in the label: codes 3 and
    // 9 land in slots 0 and 1. The box below likewise speaks of category 1, not 9.
    EXPECT_STREQ(d->categories[0], "water");
    EXPECT_EQ(std::string(d->categories[1]), std::string(255, 'w'));
    EXPECT_NE(Caixes().find("Legend category #   1 has more than 256 characters.\nOnly the first 255 will be used."),
              std::string::npos)
        << Caixes();
    // Written back as an ".rdc" and read again.
    tvtest::WriteFile(dir + "/i.rst", "data bytes");
    ASSERT_EQ(EscriuDocRaster(d, W("i.rst").c_str()), 0);
    EXPECT_EQ(tvtest::ReadFile(dir + "/i.rst"), "data bytes");
    DOC_RASTER *r = LlegeixDocRaster(W("i.rdc").c_str(), 0);
    ASSERT_NE(r, nullptr) << Caixes();
    EXPECT_EQ(r->nCategories, 2);
    EXPECT_STREQ(r->categories[0], "water");
    AlliberaDocRaster(r);
    // A data file of another kind gets its ".doc" beside it.
    tvtest::WriteFile(dir + "/i.tif", "tiff bytes");
    ASSERT_EQ(EscriuDocRaster(d, W("i.tif").c_str()), 0);
    EXPECT_EQ(tvtest::ReadFile(dir + "/i.tif"), "tiff bytes");
    EXPECT_TRUE(fs::exists(dir + "/i.doc"));
    AlliberaDocRaster(d);
}

TEST_F(DocRaster, CategoriesAndLists)
{
    // An all-zero record is a valid start, with no list, no count and no capacity. The first
    // assignment allocates the list.
    DOC_RASTER *d = (DOC_RASTER *)calloc(1, sizeof(DOC_RASTER));
    EXPECT_EQ(AssignaCategoriaDocRaster(d, "x", -1, 0), 1);
    ASSERT_EQ(AssignaCategoriaDocRaster(d, "five", 5, 0), 0);
    EXPECT_EQ(d->nCategories, 6);
    // The list grows to the index plus 150000 slots, so that filling it in ascending order does
    // not reallocate at each step. The count is the index plus one.
    EXPECT_EQ(d->CapacitatCategories, 5 + 150000);
    // Slots skipped over stay null, so code that walks the list must test each entry.
    for (int i = 0; i < 5; i++) EXPECT_EQ(d->categories[i], nullptr);
    ASSERT_EQ(AssignaCategoriaDocRaster(d, "forest", 2, 0), 0);
    // A last argument of 1 joins the new text in front of the old one, and 0 replaces it.
    ASSERT_EQ(AssignaCategoriaDocRaster(d, "wood", 2, 1), 0);
    EXPECT_STREQ(d->categories[2], "wood / forest");
    ASSERT_EQ(AssignaCategoriaDocRaster(d, "wood", 2, 0), 0);
    EXPECT_STREQ(d->categories[2], "wood");
    ASSERT_EQ(AssignaCategoriaDocRaster(d, "wood", 2, 1), 0); // the same text is not joined
    EXPECT_STREQ(d->categories[2], "wood");
    // Index 200000 lies past the 150005 slots held, so the list is reallocated to 200000 + 150000
    // and the earlier entries must survive the move.
    ASSERT_EQ(AssignaCategoriaDocRaster(d, "far", 200000, 0), 0);
    EXPECT_EQ(d->CapacitatCategories, 350000);
    EXPECT_EQ(d->nCategories, 200001);
    EXPECT_STREQ(d->categories[5], "five");
    DOC_RASTER *c = CopiaDocRaster(d);
    ASSERT_NE(c, nullptr);
    // The copy has room for the entries counted and no spare slots. Its texts are its own, which
    // is why both records can be released.
    EXPECT_EQ(c->CapacitatCategories, 200001);
    EXPECT_STREQ(c->categories[200000], "far");
    EXPECT_NE(c->categories[2], d->categories[2]);
    EXPECT_EQ(SonDiferentsDocRaster(d, c), 0);
    AlliberaDocRaster(c);
    AlliberaDocRaster(d);

    // Lists resized: shrinking keeps the first entries, growing with keep-last moves the last one.
    int32_t n = 3;
    char **l = ReservaLlistaCategories(&n);
    ASSERT_NE(l, nullptr);
    DuplicaCategoria(&l[0], "a");
    DuplicaCategoria(&l[1], "b");
    DuplicaCategoria(&l[2], "c");
    int32_t vell = 3, nou = 5;
    // With keep-last, "c" goes from slot 2 to slot 4, and the old size variable is updated to 5.
    ASSERT_NE(CanviaMidaLlistaCategories(&l, &vell, &nou, nullptr, true, 4), nullptr);
    EXPECT_EQ(vell, 5);
    EXPECT_STREQ(l[0], "a");
    EXPECT_EQ(l[2], nullptr);
    EXPECT_STREQ(l[4], "c");
    nou = 2;
    // Keep-last with an index past the new size: an internal error, and the index becomes the last slot.
    ASSERT_NE(CanviaMidaLlistaCategories(&l, &vell, &nou, nullptr, true, 4), nullptr);
    EXPECT_STREQ(l[0], "a");
    EXPECT_STREQ(l[1], "b");
    EXPECT_NE(Caixes().find("Unexpected error"), std::string::npos);
    // For a new size of 0, null is the normal result and not a failure: the list is released and
    // both the pointer and the size are cleared.
    nou = 0;
    EXPECT_EQ(CanviaMidaLlistaCategories(&l, &vell, &nou, nullptr, false, 0), nullptr);
    EXPECT_EQ(l, nullptr);
    EXPECT_EQ(vell, 0);
    int32_t buit = 0, cinc = 5;
    // An empty list has no last entry to move, so the slot asked for gets "NODATA".
    EXPECT_NE(CanviaMidaLlistaCategories(&l, &buit, &cinc, nullptr, true, 3), nullptr);
    EXPECT_STREQ(l[3], "NODATA");
    AlliberaLlistaCategories(&buit, &l, nullptr);
    EXPECT_EQ(l, nullptr);
}

TEST_F(DocRaster, RecordOperations)
{
    DOC_RASTER d{};
    // The width is that of the longer limit as printed. For -5 to 9 with 2 decimals, "-5.00" takes
    // 5 characters and "9.00" only 4.
    struct Amplada {
        double mn, mx;
        int dec, esperat;
    } amplades[] = {{0, 255, 0, 3}, {0, 1000, 0, 4}, {-5, 9, 2, 5}};
    for (auto &a : amplades) EXPECT_EQ(DonaAmpladaCampValorsDocRaster(&d, a.mn, a.mx, a.dec), a.esperat);
    strcpy(d.TipusDades, "long");
    // Sets the type codes from the text, and has to run before the flag value is assigned. As
    // "long" is a whole-number type, 12.7 is stored as "12", cut and not rounded.
    InterpretaTipusDadesDocRaster(&d);
    AssignaValorIndicadorDocRaster(&d, 12.7);
    EXPECT_STREQ(d.ValorIndicador, "12");
    EXPECT_EQ(d.IndicadorNumeric, 1);

    DOC_VECTOR v{};
    strcpy(v.titol, "roads");
    strcpy(v.TipusId, "real");
    v.CodiTipusId = 4;
    strcpy(v.SistemaReferencia, "plane");
    strcpy(v.UnitatsReferencia, "m");
    v.UnitatDistancia = 1;
    // Cells of 10 fit 10.5 times across and 4.8 times up. The fractions are dropped, giving 10
    // columns and 4 rows.
    v.MinX = 0, v.MaxX = 105, v.MinY = 0, v.MaxY = 48;
    // With no type named, the raster takes the run-length form of the identifier type.
    DOC_RASTER *r = ConstrueixDocRasterDesDeDocVector(&v, 10, nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->TipusDades, "real-RLE");
    EXPECT_EQ(r->CodiTipus, -4);
    EXPECT_EQ(r->columnes, 10);
    EXPECT_EQ(r->files, 4);
    EXPECT_STREQ(r->resolucio, "10");
    EXPECT_STREQ(r->ValorIndicador, "none");
    // A raster record has no object type or tolerance to give back, so the vector gets "line" and
    // "0.0".
    DOC_VECTOR *torna = ConstrueixDocVectorDesDeDocRaster(r);
    ASSERT_NE(torna, nullptr);
    EXPECT_STREQ(torna->TipusId, "real");
    EXPECT_STREQ(torna->TipusObjecte, "line");
    EXPECT_STREQ(torna->tolerancia, "0.0");
    AlliberaDocVector(torna);
    AlliberaDocRaster(r);
    // Only the code changes and TipusId still says "real". The result is "long-RLE", so the code
    // decides and not the text.
    v.CodiTipusId = 2;
    r = ConstrueixDocRasterDesDeDocVector(&v, 10, nullptr);
    EXPECT_STREQ(r->TipusDades, "long-RLE");
    AlliberaDocRaster(r);
    // "auto" leaves the type open, with both codes at 0.
    r = ConstrueixDocRasterDesDeDocVector(&v, 10, "auto");
    EXPECT_EQ(r->CodiTipus, 0);
    EXPECT_EQ(r->CodiMida, 0);
    AlliberaDocRaster(r);
    EXPECT_EQ(ConstrueixDocRasterDesDeDocVector(&v, 10, "RGB24"), nullptr);
    EXPECT_NE(Caixes().find("Unsupported raster file type."), std::string::npos);
}

} // namespace
