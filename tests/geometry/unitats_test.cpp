// Units of length and area (texts in Windows-1252: "\xB0" degree, "\xB2" squared, "\xB5" micro).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "general/unitats.h"

TEST(Unitats, LengthFactors)
{
    // Names match by alias and without regard to case. Two identical names convert with factor 1
    // even when the unit is not known, as with "xyz".
    struct Cas {
        const char *de, *a;
        int res;
        double factor;
    } casos[] = {
        {"km", "m", 1, 1000},         {"m", "km", 1, 0.001},
        {"m", "metre", 1, 1.0},       {"\xB0", "m", 1, 111136.5443079},
        {"\xB0", "deg", 1, 1.0},      {"N.M.", "S.M.", 1, 1852 / 1609.3},
        {"EPSG:9002", "inch", 1, 12}, {"''", "cm", 1, 2.54},
        {"pixels", "pixels", 1, 1.0}, {"xyz", "xyz", 1, 1.0},
        {"xyz", "m", 0, 1.0},         {"m", "xyz", 0, 1.0},
        {"m", "m\xB2", 0, 1.0}, // the two tables are separate
        {"Km", "KM", 1, 1.0},         {"milla n\xE0utica", "NM", 1, 1.0},
        {"\xF8", "grados", 1, 1.0},   {"M", "m", 1, 1.0},
    };
    for (const Cas &c : casos) {
        // The seed -1 proves that the factor is written even on failure, when it must be 1.0.
        double f = -1;
        EXPECT_EQ(DonaFactorConversioUnitats(c.de, &f, c.a), c.res) << c.de << " " << c.a;
        EXPECT_DOUBLE_EQ(f, c.factor) << c.de << " " << c.a;
    }
    double f;
    EXPECT_EQ(DonaFactorConversioUnitats("S.M.", &f, "hm"), 1);
    // A statute mile counts as 1609.3 m, so it is 16.093 hm; the N.M. row above relies on the same
    // length.
    EXPECT_NEAR(f, 16.093, 1e-12);
    EXPECT_EQ(DonaFactorConversioUnitats("m", &f, "m"), 1);
    EXPECT_EQ(f, 1.0); // the diagonal is exact
    EXPECT_EQ(DonaFactorConversioUnitats(nullptr, &f, "m"), 0);
}

TEST(Unitats, AreaFactorsAndEquivalence)
{
    struct Cas {
        const char *de, *a;
        int res;
        double factor;
    } casos[] = {
        {"m\xB2", "M2", 1, 1.0},         {"ha", "hm\xB2", 1, 1.0},
        {"km\xB2", "ha", 1, 100},        {"ha", "m\xB2", 1, 10000},
        {"sq. miles", "S.M.\xB2", 1, 1}, {"a", "m\xB2", 1, 100},
        {"\xF8\xFD", "deg^2", 1, 1},     {"ac", "m\xB2", 1, 1 / 0.000247107},
        {"m", "m\xB2", 0, 1.0},
    };
    for (const Cas &c : casos) {
        double f = -1;
        EXPECT_EQ(DonaFactorConversioUnitatsSuperficie(c.de, &f, c.a), c.res) << c.de << " " << c.a;
        // The tolerance is relative: for ha to square metres it is 1e-12 * 10000 = 1e-8.
        EXPECT_NEAR(f, c.factor, 1e-12 * c.factor) << c.de << " " << c.a;
    }
    // Equivalence and a length factor of one are different questions. "?" and "unknown" are
    // equivalent without such a factor, and the area pairs have none either, because es_u looks
    // only at lengths. Identical names pass both.
    struct Equiv {
        const char *a, *b;
        int equivalents, es_u;
    } equivs[] = {
        {"?", "unknown", 1, 0}, {"UNKNOWN", "?", 1, 0}, {"m", "metre", 1, 1},   {"pixels", "pixels", 1, 1},
        {"xyz", "xyz", 1, 1},   {"m\xB2", "M2", 1, 0},  {"ha", "hm\xB2", 1, 0}, {"m", "km", 0, 0},
        {"?", "?", 1, 1},       {"?", "pixel", 0, 0},
    };
    for (const Equiv &e : equivs) {
        EXPECT_EQ(SonUnitatsEquivalents(e.a, e.b), e.equivalents) << e.a << " " << e.b;
        EXPECT_EQ(FactorConversioUnitatsEsU(e.a, e.b), e.es_u) << e.a << " " << e.b;
    }
    // The area counterpart accepts the pair that the length check above turned down.
    EXPECT_EQ(FactorConversioSuperficieEsU("ha", "hm\xB2"), 1);
}

TEST(Unitats, UnknownUnits)
{
    // Case is ignored for the accented letter too, and the whole name must match: "unknowns" is
    // rejected below.
    for (const char *t : {"?", "unknown", "Unknown", "p\xEDxel", "pixels", "PIXEL", "P\xCDXELS"})
        EXPECT_EQ(EsUnitatDesconeguda(t), 1) << t;
    for (const char *t : {"", "m", "pix", "??", "unknowns"}) EXPECT_EQ(EsUnitatDesconeguda(t), 0) << t;
    EXPECT_EQ(EsUnitatDesconeguda(nullptr), 0);
    // A pair needs two unknown units under different names. "?" with "pixel" counts here although
    // SonUnitatsEquivalents gives 0 for it, and a name paired with itself does not.
    struct Cas {
        const char *a, *b;
        int res;
    } parells[] = {{"?", "unknown", 1},     {"Unknown", "?", 1},   {"?", "pixel", 1}, {"p\xEDxels", "?", 1},
                   {"unknown", "PIXEL", 1}, {"pixel", "pixel", 0}, {"?", "?", 0},     {"?", "m", 0}};
    for (const Cas &c : parells) EXPECT_EQ(SonParellUnitatsDesconegudes(c.a, c.b), c.res) << c.a << " " << c.b;
}

TEST(Unitats, NamesAliasesAndAreaOfALengthUnit)
{
    char buf[66];
    struct Cas {
        const char *entrada;
        int res;
        const char *sortida;
    } longituds[] = {{"metre", 1, "m"},  {"km", 1, "km"},          {"'", 1, "ft"},          {"\"", 1, "inch"},
                     {"deg", 1, "\xB0"}, {"EPSG:9015", 1, "N.M."}, {"metres", 0, "metres"}, {"", 0, ""}};
    for (const Cas &c : longituds) {
        // The name is rewritten in place, so it is copied to a writable buffer first. An
        // unrecognised name must come out unchanged.
        strcpy(buf, c.entrada);
        EXPECT_EQ(NormalitzaNomUnitatLongitud(buf, sizeof buf), c.res) << c.entrada;
        EXPECT_STREQ(buf, c.sortida);
    }
    strcpy(buf, "statute miles");
    // The size includes the terminator: with 3, "S.M." keeps two characters, and the call still
    // returns 1.
    EXPECT_EQ(NormalitzaNomUnitatLongitud(buf, 3), 1); // cut to the buffer
    EXPECT_STREQ(buf, "S.");
    strcpy(buf, "hect\xE0rees");
    EXPECT_EQ(NormalitzaNomUnitatSuperficie(buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "ha");

    // The positions below are pinned to the order of the unit tables, so inserting or moving an
    // entry changes the expected numbers.
    int pos = -1;
    EXPECT_EQ(CercaNomUnitatLongitud("km", &pos), 1);
    EXPECT_EQ(pos, 8);
    EXPECT_EQ(CercaNomUnitatLongitud("CM", &pos), 1);
    EXPECT_EQ(pos, 1); // the alias's own position
    EXPECT_EQ(CercaNomUnitatLongitud("g", &pos), 1);
    EXPECT_EQ(pos, 68);
    EXPECT_EQ(CercaNomUnitatLongitud("gg", &pos), 0);
    EXPECT_EQ(CercaNomUnitatSuperficie("ha", &pos), 1);
    EXPECT_EQ(pos, 17);
    EXPECT_EQ(CercaNomUnitatSuperficie("g^2", &pos), 1);
    EXPECT_EQ(pos, 269);

    struct Sup {
        const char *longitud;
        int res;
        const char *area;
    } superficies[] = {{"metre", 1, "m\xB2"},
                       {"Km", 1, "km\xB2"},
                       {"deg", 1, "\xB0\xB2"},
                       {"EPSG:9002", 1, "ft\xB2"},
                       {"\xB5m", 1, "\xB5m\xB2"}};
    // The unit is normalised before the square sign is added: "EPSG:9002" becomes "ft" and then
    // "ft\xB2".
    for (const Sup &s : superficies) {
        EXPECT_EQ(DonaUnitatSuperficie(buf, s.longitud, sizeof buf), s.res) << s.longitud;
        EXPECT_STREQ(buf, s.area);
    }
    // Pixels have no area unit, and a null buffer or name is refused with 0.
    EXPECT_EQ(DonaUnitatSuperficie(buf, "pixels", sizeof buf), 0);
    EXPECT_EQ(DonaUnitatSuperficie(nullptr, "m", sizeof buf), 0);
    EXPECT_EQ(DonaUnitatSuperficie(buf, nullptr, sizeof buf), 0);

    EXPECT_STREQ(CanviaDegPerGrau("deg"), "\xB0");
    const char *m = "m";
    // This compares pointers: a text other than "deg" is handed back as it is, not copied.
    EXPECT_EQ(CanviaDegPerGrau(m), m);
    // Only the whole text "deg" is replaced, not a longer word that begins with it.
    EXPECT_STREQ(CanviaDegPerGrau("degree"), "degree");
}
