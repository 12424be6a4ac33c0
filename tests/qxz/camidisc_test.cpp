/*
 * Checks how paths stored in a package directory become paths on disk, from the small string
 * helpers up to the assignment for a whole directory. Tables of cases feed plain path strings to
 * the helpers, or build a directory in memory from short entry descriptions, run one call on it
 * and compare the resulting strings, kinds and marks. A directory built here is released by the
 * test that asked for it, after the last look at its entries, since the compared strings belong to
 * it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <compat/paths.h>

#include "qxz/camidisc.h"
#include "qxz/qxz.h"
#include "testenv.h"

namespace {

struct EntradaProva {
    const char *cami_paquet;
    uint8_t tipus;
    uint8_t arrel;
};

DIRECTORI_QXZ *DirectoriAmb(const std::vector<EntradaProva> &entrades)
{
    DIRECTORI_QXZ *d = static_cast<DIRECTORI_QXZ *>(std::calloc(1, sizeof(DIRECTORI_QXZ)));
    d->versio_major = 1;
    d->n_entrades = d->capacitat = uint32_t(entrades.size());
    // One spare element keeps the request above zero bytes for an empty list, a case that the
    // common folder test passes in.
    d->entrades = static_cast<ENTRADA_QXZ *>(std::calloc(entrades.size() + 1, sizeof(ENTRADA_QXZ)));
    for (size_t i = 0; i < entrades.size(); i++) {
        ENTRADA_QXZ &e = d->entrades[i];
        e.cami_paquet = strdup(entrades[i].cami_paquet);
        // Both fields share one string here; the assignment test later checks that they no longer
        // do.
        e.cami_disc = e.cami_paquet;  // as a listing leaves it
        e.tipus_ubicacio = entrades[i].tipus;
        e.arrel = entrades[i].arrel;
    }
    return d;
}

TEST(CamiDiscQXZ, NeutralisesAbsoluteAndDotPaths)
{
    // One character gives way to '$' and the length stays the same: the colon in C:\data\x, the
    // first dot in ..\x, the first of two leading separators in //srv/x. A single leading
    // separator is left as it is.
    struct Cas {
        const char *cami, *esperat;
    } casos[] = {
        {"C:\\data\\x", "C$\\data\\x"}, {"\\\\srv\\x", "$\\srv\\x"}, {"//srv/x", "$/srv/x"},
        {"..\\x", "$.\\x"},             {".\\x", "$\\x"},           {"\\x", "\\x"},
        {"a\\b", "a\\b"},               {"C", "C"},                 {"", ""},
    };
    for (const Cas &c : casos) {
        char buf[260];
        // The cases are string literals, so the call gets a writable copy.
        std::strcpy(buf, c.cami);
        EXPECT_STREQ(NeutralitzaCamiAbsolut(buf), c.esperat) << c.cami;
    }
}

TEST(CamiDiscQXZ, LastComponentsOfAPath)
{
    // The number n counts the components kept before the file name: 1 turns a\b\c.txt into
    // b\c.txt. Either slash separates, a drive counts as a component, and an n beyond the start
    // gives the whole path.
    struct Cas {
        const char *cami;
        int n;
        const char *esperat;
    } casos[] = {
        {"a\\b\\c.txt", 0, "c.txt"}, {"a\\b\\c.txt", 1, "b\\c.txt"}, {"a\\b\\c.txt", 2, "a\\b\\c.txt"},
        {"a/b\\c", 1, "b\\c"},       {"c.txt", 3, "c.txt"},          {"C:\\x.img", 1, "C:\\x.img"},
    };
    for (const Cas &c : casos) EXPECT_STREQ(DonaFinalCami(c.cami, c.n), c.esperat) << c.cami << " " << c.n;
}

TEST(CamiDiscQXZ, CommonFolderOfTheEntries)
{
    // The last number of an entry sets its arrel mark. In the third case the marked entry is on
    // C:, so D:\y.img is passed over and the two others share C:\maps. Results carry no closing
    // separator.
    struct Cas {
        std::vector<EntradaProva> entrades;
        const char *esperat;  // null: none
    } casos[] = {
        {{{"C:\\maps\\b\\y.img", 0, 0}, {"C:\\maps\\a\\x.qxm", 0, 1}}, "C:\\maps"},
        {{{"C:\\a.txt", 0, 1}, {"C:\\b.txt", 0, 0}}, "C:"},
        // an entry on another drive takes no part in it
        {{{"C:\\maps\\a\\x.qxm", 0, 1}, {"D:\\y.img", 0, 0}, {"C:\\maps\\b\\y.img", 0, 0}}, "C:\\maps"},
        {{{"C:\\maps\\x.qxm", 0, 1}, {"rel\\y.img", 0, 0}}, nullptr},
        {{{"d/m/x.qxm", 0, 0}, {"d/m/y.img", 0, 0}}, "d/m"},
        {{{"dades\\mapa.qxm", 0, 0}, {"dades\\sub\\capa.img", 0, 0}}, "dades"},
        {{{"a\\b\\c.txt", 0, 0}}, "a\\b"},
        {{{"c.txt", 0, 0}, {"d.txt", 0, 0}}, nullptr},
        {{{"dir\\c.txt", 0, 0}, {"DIR\\d.txt", 0, 0}}, nullptr},  // case counts
        {{}, nullptr},
    };
    for (const Cas &c : casos) {
        DIRECTORI_QXZ *d = DirectoriAmb(c.entrades);
        char buf[260];
        char *r = DonaCarpetaComunaEntradesQXZ(buf, d);
        // An empty list has no first entry to name in the failure message.
        std::string desc = c.entrades.empty() ? "(empty)" : c.entrades[0].cami_paquet;
        if (c.esperat) {
            ASSERT_NE(r, nullptr) << desc;
            EXPECT_STREQ(r, c.esperat) << desc;
        } else {
            EXPECT_EQ(r, nullptr) << desc;
        }
        AlliberaDirectoriQXZ(d);
    }
}

TEST(CamiDiscQXZ, PathsOnDiskByKindAndMode)
{
    // A mode other than 0 replaces the kind, so kind 1 under mode 2 ends as 2. Kind 2 drops the
    // common folder, kind 3 keeps the whole path with '$' in it, and kind 4 keeps the bare name,
    // taking one more component when that name is already used: the second x.img becomes b\x.img.
    // Kind 1 resolves a relative path against the target, so ..\shared\p.pal from C:\out\map gives
    // C:\out\shared\p.pal.
    struct Cas {
        std::vector<EntradaProva> entrades;
        const char *desti;
        int mode;
        std::vector<std::string> esperats;
        std::vector<int> tipus;  // kinds after the assignment
    } casos[] = {
        {{{"C:\\maps\\a\\x.qxm", 1, 1}, {"C:\\maps\\b\\y.img", 1, 0}},
         "C:\\out", 2, {"C:\\out\\a\\x.qxm", "C:\\out\\b\\y.img"}, {2, 2}},
        {{{"C:\\maps\\a\\x.qxm", 3, 1}, {"D:\\other\\z.dbf", 3, 0}, {"C:\\maps\\b\\y.img", 3, 0}},
         "C:\\out", 2, {"C:\\out\\a\\x.qxm", "C:\\out\\D$\\other\\z.dbf", "C:\\out\\b\\y.img"}, {2, 2, 2}},
        // mode 0 keeps each kind; a kind 2 entry brings the common folder in
        {{{"dades\\mapa.qxm", 2, 1}, {"dades\\capa.img", 3, 0}},
         "C:\\out", 0, {"C:\\out\\mapa.qxm", "C:\\out\\dades\\capa.img"}, {2, 3}},
        {{{"a\\x.img", 4, 0}, {"b\\x.img", 4, 0}}, "C:\\T", 0, {"C:\\T\\x.img", "C:\\T\\b\\x.img"}, {4, 4}},
        {{{"a\\x.img", 4, 0}, {"b\\x.img", 4, 0}}, nullptr, 0, {"x.img", "b\\x.img"}, {4, 4}},
        // a lengthened name stays under the target
        {{{"x.img", 4, 0}, {"..\\x.img", 4, 0}}, "C:\\T", 0, {"C:\\T\\x.img", "C:\\T\\$.\\x.img"}, {4, 4}},
        {{{"D:\\x.img", 4, 0}, {"C:\\x.img", 4, 0}}, "C:\\T", 0, {"C:\\T\\x.img", "C:\\T\\C$\\x.img"}, {4, 4}},
        // kind 5 is never overridden and never moved
        {{{"C:\\data\\x.img", 5, 0}, {"C:\\data\\y.img", 1, 0}, {"rel\\z.img", 5, 0}},
         "C:\\out", 3, {"C:\\data\\x.img", "C:\\out\\C$\\data\\y.img", "C:\\out\\rel\\z.img"}, {5, 3, 5}},
        {{{"..\\shared\\p.pal", 1, 0}}, "C:\\out\\map", 0, {"C:\\out\\shared\\p.pal"}, {1}},
        {{{"..\\shared\\p.pal", 3, 0}}, "C:\\out\\map", 0, {"C:\\out\\map\\$.\\shared\\p.pal"}, {3}},
        {{{"\\\\srv\\x\\y.img", 3, 0}, {"C:\\z.img", 9, 0}}, nullptr, 0, {"$\\srv\\x\\y.img", "C$\\z.img"}, {3, 9}},
        {{{"C:\\a\\x.img", 1, 0}}, "C:\\out", 0, {"C:\\a\\x.img"}, {1}},
    };
    for (const Cas &c : casos) {
        DIRECTORI_QXZ *d = DirectoriAmb(c.entrades);
        ASSERT_EQ(AssignaCamiDiscEntradesQXZ(d, c.desti, c.mode), 0);
        for (size_t i = 0; i < c.esperats.size(); i++) {
            const ENTRADA_QXZ &e = d->entrades[i];
            EXPECT_STREQ(e.cami_disc, c.esperats[i].c_str()) << c.entrades[0].cami_paquet << " entry " << i;
            EXPECT_NE(e.cami_disc, e.cami_paquet);
            EXPECT_EQ(e.tipus_ubicacio, c.tipus[i]) << c.entrades[0].cami_paquet << " entry " << i;
            EXPECT_EQ(e.fitxer_de_treball, 1);
        }
        AlliberaDirectoriQXZ(d);
    }
}

TEST(CamiDiscQXZ, EqualNamesGetAUniqueName)
{
    std::string carpeta = tvtest::NewFolder("unic");
    std::string desti = compat::WindowsPath(carpeta);
    // Equal paths of kind 4 have no further component to tell them apart, so the second must get a
    // generated name.
    DIRECTORI_QXZ *d = DirectoriAmb({{"x.img", 4, 0}, {"x.img", 4, 0}, {"x.img", 1, 0}});
    ASSERT_EQ(AssignaCamiDiscEntradesQXZ(d, desti.c_str(), 0), 0);
    EXPECT_EQ(std::string(d->entrades[0].cami_disc), desti + "\\x.img");
    std::string segon = d->entrades[1].cami_disc;
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    EXPECT_EQ(segon.rfind(desti + "\\TMP", 0), 0u) << segon;
    EXPECT_NE(strcasecmp(segon.c_str(), d->entrades[0].cami_disc), 0);
    EXPECT_EQ(std::string(d->entrades[2].cami_disc), desti + "\\x.img");  // kind 1 does not look at the others
    AlliberaDirectoriQXZ(d);
}

} // namespace
