// Values of one band of a raster record: its display name and units, whether two bands share a grid, and
// its NODATA set from a number or a text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "rel/odbc_dbf.h"
#include "metadata/Fmetadata.h"
#include "metadata/bandesmd.h"
#include "metadata/copiamd.h"
#include "rel/BDGneric.h"
#include "rel/tipusdada.h"
#include "testenv.h"

namespace {

// A record of n bands owning its band table; the table is detached before the record is freed.
struct RasterBandesCapa {
    // Both objects are created by these initialisers, before the constructor body links them, and
    // the destructor releases each one separately.
    METADADES_CAPA *md = CreaMetadades();
    BD_GENERICA *bd = CreaBDGenerica();
    explicit RasterBandesCapa(uint32_t n, char objectes = 'I')
    {
        md->VisioGeneral.objects = objectes;
        // With no bands the table pointer is null and the count 0, so the two agree.
        bd->banda = n ? CreaBandes(n) : nullptr;
        bd->nBandes = n;
        // The table type and the descriptor are set as a pair; the type says what the descriptor
        // points to.
        md->taula.TipusBD = BD_BANDES;
        md->taula.descriptor = bd;
    }
    ~RasterBandesCapa()
    {
        // The pointer and the type are cleared together, so the record no longer refers to bd when
        // the two are released one after the other.
        md->taula.descriptor = nullptr;
        md->taula.TipusBD = BD_CAP;
        AlliberaBDGenerica(bd);
        AlliberaMetadades(md);
    }
    // There is no range check here: i must be below the n given to the constructor.
    DESCRIPCIO_BANDA &B(uint32_t i) { return bd->banda[i]; }
};

// The expected name is the title with the band's label in parentheses. The label is the
// description, else the descriptor, else the bare file name. With one band, an object type other
// than 'I' or an index past the end, the title stands alone; without a title, the label does.
TEST(BandesCapa, DisplayNameOfABand)
{
    struct Cas {
        const char *cas;
        char objectes;
        uint32_t n_bandes;
        const char *titol, *descripcio, *descriptor, *fitxer;
        uint32_t banda;
        const char *esperat;
    } casos[] = {
        {"description", 'I', 3, "Ortofoto", "Banda vermella", "R", "/d/orto_r.img", 1, "Ortofoto (Banda vermella)"},
        {"descriptor", 'I', 3, "Ortofoto", "", "R", "/d/orto_r.img", 1, "Ortofoto (R)"},
        {"file without folder and extension", 'I', 3, "Ortofoto", "", "", "/d/orto_r.img", 1, "Ortofoto (orto_r)"},
        {"no title", 'I', 2, "", "Banda vermella", "R", "/d/orto_r.img", 0, "Banda vermella"},
        {"one band", 'I', 1, "Ortofoto", "Banda vermella", "R", "/d/orto_r.img", 0, "Ortofoto"},
        {"not a raster", 'P', 3, "Parcel·les", "Banda vermella", "R", "/d/orto_r.img", 0, "Parcel·les"},
        {"band past the last", 'I', 3, "Ortofoto", "Banda vermella", "R", "/d/orto_r.img", 3, "Ortofoto"},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.cas);
        RasterBandesCapa r(c.n_bandes, c.objectes);
        strcpy(r.md->identificacio.DatasetTitle[0], c.titol);
        // Each band gets the same texts, so the band index matters just for the range: index 3 of
        // 3 bands finds no label.
        for (uint32_t i = 0; i < c.n_bandes; i++) {
            strcpy(r.B(i).descripcio[0], c.descripcio);
            r.B(i).descriptor = strdup(c.descriptor);
            r.B(i).NomFitxer = strdup(c.fitxer);
        }
        char out[256];
        EXPECT_STREQ(DonaNomBandaMetadades(out, r.md, c.banda), c.esperat);
    }
    // A long title and band name are cut to 255 characters.
    RasterBandesCapa r(2);
    // The full name would have 200 + 2 + 200 + 1 = 403 characters. Cut to 255 it keeps the title,
    // the opening parenthesis and 53 letters of the band name, and loses the closing one. With its
    // terminator it exactly fills the 256 bytes of out.
    std::string titol(200, 't'), banda(200, 'b');
    strcpy(r.md->identificacio.DatasetTitle[0], titol.c_str());
    strcpy(r.B(0).descripcio[0], banda.c_str());
    char out[256];
    EXPECT_EQ(std::string(DonaNomBandaMetadades(out, r.md, 0)), (titol + " (" + banda + ")").substr(0, 255));
}

// Treatment 3 gives the units, with "?" shown as unknown and an empty text as none. Treatments 1
// and 2 ignore the units, even a valid "m", and give the description, else the descriptor, else an
// empty text.
TEST(BandesCapa, UnitsOfABand)
{
    struct Cas {
        uint8_t tractament;
        const char *unitats, *descripcio, *descriptor, *esperat;
    } casos[] = {
        {3, "m", "Altitud", "Z", "m"},       {3, "?", "Altitud", "Z", "unknown"},
        {3, "", "Altitud", "Z", "none"},     {1, "m", "Usos del sòl", "U", "Usos del sòl"},
        {2, "m", "", "U", "U"},              {1, "m", "", "", ""},
    };
    for (const Cas &c : casos) {
        RasterBandesCapa r(1);
        r.B(0).TractamentVariable = c.tractament;
        strcpy(r.B(0).unitats, c.unitats);
        strcpy(r.B(0).descripcio[0], c.descripcio);
        r.B(0).descriptor = strdup(c.descriptor);
        EXPECT_STREQ(DonaUnitatsBanda(r.md, 0), c.esperat) << int(c.tractament) << " " << c.unitats;
    }
    // Index 1 is past the single band; the result is an empty text rather than null.
    RasterBandesCapa r(1);
    EXPECT_STREQ(DonaUnitatsBanda(r.md, 1), "");
}

// Two bands share a grid when columns, rows, extent, reference system, units and distortion factor
// agree. The extent has a tolerance and the texts ignore case, while a factor differing by 1e-7 is
// already another grid. The cell width counts when the flag asks for it.
TEST(BandesCapa, SameGridOfTwoBands)
{
    struct Cas {
        const char *cas;
        int32_t columnes, files;
        double min_x, max_y, amplada;
        const char *sistema, *unitats;
        double factor;
        int flag, esperat;
    } casos[] = {
        {"equal", 100, 50, 400000, 4610000, 10, "UTM-31N-ETRS89", "m", 1, 0, 1},
        {"identifier and units in another case", 100, 50, 400000, 4610000, 10, "utm-31n-etrs89", "M", 1, 0, 1},
        // 25 float epsilons of 4.6e6 is about 13.7.
        {"extent within the float tolerance", 100, 50, 400000, 4610000 + 10, 10, "UTM-31N-ETRS89", "m", 1, 0, 1},
        {"extent past the float tolerance", 100, 50, 400000, 4610000 + 20, 10, "UTM-31N-ETRS89", "m", 1, 0, 0},
        {"columns", 101, 50, 400000, 4610000, 10, "UTM-31N-ETRS89", "m", 1, 0, 0},
        {"rows", 100, 51, 400000, 4610000, 10, "UTM-31N-ETRS89", "m", 1, 0, 0},
        {"system", 100, 50, 400000, 4610000, 10, "UTM-30N-ETRS89", "m", 1, 0, 0},
        {"units", 100, 50, 400000, 4610000, 10, "UTM-31N-ETRS89", "km", 1, 0, 0},
        {"distortion factor", 100, 50, 400000, 4610000, 10, "UTM-31N-ETRS89", "m", 1.0000001, 0, 0},
        {"cell width without the flag", 100, 50, 400000, 4610000, 20, "UTM-31N-ETRS89", "m", 1, 0, 1},
        {"cell width with the flag", 100, 50, 400000, 4610000, 20, "UTM-31N-ETRS89", "m", 1, MALLA_BANDES_AMB_CELLA, 0},
        {"same cell width with the flag", 100, 50, 400000, 4610000, 10, "UTM-31N-ETRS89", "m", 1, MALLA_BANDES_AMB_CELLA, 1},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.cas);
        // The second record has two bands and its grid goes in band 1, so the call has to apply
        // each index to its own record.
        RasterBandesCapa a(1), b(2);
        auto posa = [](RasterBandesCapa &r, uint32_t i, int32_t col, int32_t fil, double min_x, double max_y,
                       double amplada, const char *sistema, const char *unitats, double factor) {
            DESCRIPCIO_BANDA &x = r.B(i);
            x.columnes = col;
            x.files = fil;
            // The extent is 1000 wide whatever the cell width, so the cases with width 20 differ
            // from the reference in that one field.
            x.DescEspacial.env = {min_x, min_x + 1000, 4600000, max_y};
            x.AmpladaCella = amplada;
            r.md->SRH.tipus = SRH_CARTOGRAFIC;
            strcpy(r.md->SRH.HorizontalSystemIdentifier, sistema);
            strcpy(r.md->SRH.unitats, unitats);
            strcpy(r.md->SRH.unitatsY, unitats);
            // The system, units and factor belong to the record, not to the band, so they hold for
            // each band in it.
            r.md->SRH.FactorDistorsio = factor;
        };
        posa(a, 0, 100, 50, 400000, 4610000, 10, "UTM-31N-ETRS89", "m", 1);
        posa(b, 1, c.columnes, c.files, c.min_x, c.max_y, c.amplada, c.sistema, c.unitats, c.factor);
        EXPECT_EQ(TenenMateixaMallaBandes(a.md, 0, b.md, 1, c.flag), c.esperat);
        // The arguments are swapped to check that the answer does not depend on which band comes
        // first.
        EXPECT_EQ(TenenMateixaMallaBandes(b.md, 1, a.md, 0, c.flag), c.esperat);
    }
    RasterBandesCapa a(1);
    // Even a record compared with itself gives 0 when one of the indexes is out of range.
    EXPECT_EQ(TenenMateixaMallaBandes(a.md, 0, a.md, 1, 0), 0); // no band 1
}

// The grid most bands share; the first of equally shared ones; a band alone is its own.
TEST(BandesCapa, MostFrequentGrid)
{
    struct Malla {
        double min_x, amplada;
        int32_t columnes, files;
    };
    // esperat is the index of the first band having the winning grid. With rows 50, 51, 52 and 51,
    // the value 51 occurs twice, so band 1 is expected and not band 3.
    struct Cas {
        const char *cas;
        std::vector<Malla> bandes;
        uint32_t esperat;
    } casos[] = {
        {"one band", {{0, 10, 100, 50}}, 0},
        {"two of three share", {{0, 10, 100, 50}, {5, 10, 100, 50}, {5, 10, 100, 50}}, 1},
        {"a tie: the first", {{0, 10, 100, 50}, {5, 10, 100, 50}, {0, 10, 100, 50}, {5, 10, 100, 50}}, 0},
        // Within the double tolerance the extents are one grid.
        {"within the tolerance", {{7, 10, 100, 50}, {1, 10, 100, 50}, {1 + 1e-15, 10, 100, 50}}, 1},
        {"rows tell them apart", {{0, 10, 100, 50}, {0, 10, 100, 51}, {0, 10, 100, 52}, {0, 10, 100, 51}}, 1},
        {"cell width tells them apart", {{0, 10, 100, 50}, {0, 20, 100, 50}, {0, 20, 100, 50}}, 1},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.cas);
        RasterBandesCapa r((uint32_t)c.bandes.size());
        for (uint32_t i = 0; i < c.bandes.size(); i++) {
            const Malla &m = c.bandes[i];
            DESCRIPCIO_BANDA &b = r.B(i);
            b.DescEspacial.env.MinX = m.min_x;
            // The width is fixed, so a different min_x shifts both sides of the extent.
            b.DescEspacial.env.MaxX = m.min_x + 1000;
            b.DescEspacial.env.MinY = 0;
            b.DescEspacial.env.MaxY = 500;
            b.AmpladaCella = b.AlcadaCella = m.amplada;
            b.columnes = m.columnes;
            b.files = m.files;
        }
        // The function walks a plain array by element size and returns a pointer into it.
        // Comparing addresses tells the first of several equal bands from the later ones.
        EXPECT_EQ(DonaMallaMesFrequent(r.bd->banda, sizeof(DESCRIPCIO_BANDA), r.bd->nBandes), &r.B(c.esperat));
    }
    // With no bands there is nothing to choose and the result is null.
    EXPECT_EQ(DonaMallaMesFrequent(nullptr, sizeof(DESCRIPCIO_BANDA), 0), nullptr);
}

// Setting a number clamps it to the range of the band's data type and rewrites its text: 300 in a
// band of code 1 becomes 255 and "255". A null name keeps the earlier definition, while an empty
// one replaces it. Result 0 is success, and clearing counts as success too.
TEST(BandesCapa, NoDataOfABand)
{
    // The message box checked further down takes its text from these tables, so they are opened
    // first.
    ASSERT_TRUE(tvtest::OpenMessageTables());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Cas {
        int8_t codi;
        int definit;
        double valor;
        const char *nom;
        int resultat;
        uint8_t definit_sortida;
        double esperat;
        const char *text, *definicio; // "*": a real value's text, which reads back as the value stored
    } casos[] = {
        {1, 1, 300, "fora", 0, 1, 255, "255", "fora"},
        {1, 1, -5, nullptr, 0, 1, 0, "0", "abans"},
        {2, 1, -40000, "", 0, 1, -32768, "-32768", ""},
        {4, 1, 1e39, nullptr, 0, 1, 3.4028234663852886e38, "*", "abans"},
        {8, 1, -2.9e301, nullptr, 0, 1, -2.9e301, "*", "abans"},
        // Cleared: the value stays, the text and the definition go.
        {1, 0, 7, "x", 0, 0, 99, nullptr, ""},
        // A value that is not a number cannot mark a byte value as missing: nothing changes.
        {1, 1, nan, "x", 1, 1, 99, "99", "abans"},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(std::to_string(c.codi) + " " + std::to_string(c.valor));
        RasterBandesCapa r(2);
        DESCRIPCIO_BANDA &b = r.B(1);
        // DonaTipusDada reports success with 1, the opposite of the setters tested here, which
        // return 0.
        ASSERT_EQ(DonaTipusDada(&b.TipusDada, c.codi), 1);
        // A known earlier state: finding 99, "99" or "abans" afterwards shows which fields the
        // call left alone.
        b.HiHaNoData = 1;
        b.NoData = 99;
        b.TextNoData = strdup("99");
        strcpy(b.DefinicioNoData, "abans");
        EXPECT_EQ(EstableixNoDataBandaDeValor(r.md, 1, c.definit, c.valor, c.nom), c.resultat);
        EXPECT_EQ(b.HiHaNoData, c.definit_sortida);
        // The comparison is exact, so the code 4 case must store the largest float widened to
        // double, not a rounded decimal near it.
        EXPECT_EQ(b.NoData, c.esperat);
        if (c.text) {
            ASSERT_NE(b.TextNoData, nullptr);
            // A text precise enough for a float need not give the same double through strtod. Code
            // 4 is therefore read back as a float and then widened.
            if (strcmp(c.text, "*"))
                EXPECT_STREQ(b.TextNoData, c.text);
            else
                EXPECT_EQ(c.codi == 4 ? double(strtof(b.TextNoData, nullptr)) : strtod(b.TextNoData, nullptr), b.NoData);
        } else {
            EXPECT_EQ(b.TextNoData, nullptr);
        }
        EXPECT_STREQ(b.DefinicioNoData, c.definicio);
    }
    // A band of no type: message 480.
    {
        // Earlier boxes are dropped so that the count of 1 belongs to the call below.
        tvtest::ResetUser();
        RasterBandesCapa r(1);
        EXPECT_EQ(EstableixNoDataBandaDeValor(r.md, 0, 1, 5, nullptr), 1);
        ASSERT_EQ(tvtest::User().boxes.size(), 1u);
        EXPECT_EQ(tvtest::User().boxes[0].text, "Case not foreseen.");
        EXPECT_EQ(EstableixNoDataBandaDeValor(r.md, 1, 1, 5, nullptr), 1); // no band 1
    }
    // From a text, clamped the same way by the band's own setter.
    struct CasText {
        // A text out of range is refused, unlike a number: "300" for code 1 returns 3 and leaves
        // the band without NODATA, where the number 300 is stored as 255. A text that is not a
        // number returns 2.
        int8_t codi;
        const char *text;
        int resultat;
        uint8_t definit;
        double esperat;
    } textos[] = {{1, "300", 3, 0, 99}, {1, "255", 0, 1, 255}, {2, "-7", 0, 1, -7}, {1, "abc", 2, 0, 99}};
    for (const CasText &c : textos) {
        SCOPED_TRACE(c.text);
        RasterBandesCapa r(1);
        DESCRIPCIO_BANDA &b = r.B(0);
        ASSERT_EQ(DonaTipusDada(&b.TipusDada, c.codi), 1);
        b.NoData = 99;
        EXPECT_EQ(EstableixNoDataBandaDeText(r.md, 0, 1, c.text, "capaI.rel"), c.resultat);
        EXPECT_EQ(b.HiHaNoData, c.definit);
        // The stored value is compared when the text was accepted; after a refusal the flag is
        // what shows that the band has no NODATA.
        if (c.resultat == 0) {
            EXPECT_EQ(b.NoData, c.esperat);
        }
    }
}

} // namespace
