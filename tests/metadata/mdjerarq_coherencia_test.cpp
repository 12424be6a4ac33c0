// The checks that a map-series level agrees with its superior levels: object kinds, reference systems and
// envelopes, with the reports they show (message tables' English texts) and the tolerance they widen.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "rel/codisiso.h"
#include "metadata/convrel.h"
#include "metadata/mdjerarq.h"
#include "testenv.h"

namespace {

// A Layer-sheet record with its four levels read (slot order: own, Series, Sheet, Multiseries).
struct NivellsCoherencia {
    // Owned by this object and released in its destructor with the level records inside it.
    METADADES_CAPA *md = nullptr;
    // Sets up what the merge expects to find: a record with its hierarchy blocks, and in every
    // slot a name and an initialized record with no documented content.
    NivellsCoherencia()
    {
        md = CreaMetadades();
        EXPECT_EQ(CreaBlocsJerarquia(md), 0);
        const char *noms[] = {"C:\\s\\capaP.rel", "C:\\s\\serieP.rel", "C:\\s\\full.rel", "C:\\s\\multi.rel"};
        // Listed in slot order, as the names are. This is not the order of nearness: the Series
        // sits in slot 1 and the Sheet in slot 2, though the Sheet is the nearer level.
        const uint8_t nivells[] = {NIVELL_CAPA_FULL, NIVELL_SERIE, NIVELL_FULL, NIVELL_MULTISERIE};
        for (int s = 0; s < 4; s++) {
            // A slot counts as read through its name, so all four are given one here; a test that
            // wants an unread level has to blank the name and the record.
            strcpy(md->NomsComponents[s], noms[s]);
            InicialitzaMetadades(&md->Components[s]);
            md->Components[s].hierarchyLevel = s ? MD_SCOPE_SERIES : MD_SCOPE_DATASET;
            md->Components[s].hierarchyLevelName = nivells[s];
            // A vertical system with the unit "?" counts as not documented. With all four like
            // this, no vertical report appears unless a test sets the units.
            strcpy(md->Components[s].SRVertical.unitats, "?");
        }
    }
    ~NivellsCoherencia() { AlliberaMetadades(md); }
    METADADES_CAPA &operator[](int slot) { return md->Components[slot]; }
};

// All the reports since the last ResetUser, one per line and in the order shown, so that the tests
// check the order and the number of messages too.
std::string TextsCoherencia()
{
    std::string t;
    for (const auto &b : tvtest::User().boxes) t += b.text + "\n";
    return t;
}

// The result is the largest distance by which a side of the child passes the parent's, or
// -NO_DEFINIT_MD when none passes the tolerance. In the third case the sides give 1, 3, 2 and 0.5,
// so 3 is returned.
TEST(MdJerarquiaCoherencia, EnvelopeExcess)
{
    // Stands for an undefined side. The case that uses it as the parent's west limit ignores a
    // child starting at -50, because there is nothing to compare it with.
    const double N = NO_DEFINIT_MD;
    struct Cas {
        const char *nom;
        ENVOLUPANT pare, fill;
        double toler, exces;
    } casos[] = {
        {"inside", {0, 100, 0, 100}, {10, 90, 10, 90}, 0, -N},
        {"12.5 west", {0, 100, 0, 100}, {-12.5, 90, 10, 90}, 0, 12.5},
        {"largest side wins", {0, 100, 0, 100}, {-1, 103, -2, 100.5}, 0, 3},
        {"within the tolerance", {0, 100, 0, 100}, {-1, 101, 0, 100}, 1, -N},
        {"parent side undefined", {N, 100, 0, 100}, {-50, 90, 10, 90}, 0, -N},
        {"negative tolerance counts the west side inside", {0, 100, 0, 100}, {5, 90, 10, 90}, -10, -5},
    };
    // The last case shows that the tolerance is a threshold and is not subtracted. The child
    // starts 5 inside the west side, an excess of -5, which is above -10 and is returned as it is.
    for (const Cas &c : casos) EXPECT_EQ(DonaExcesEnvolupant(&c.pare, &c.fill, c.toler), c.exces) << c.nom;
}

// A kind that differs is not always a conflict: N under a Series with A passes in silence, while T
// under A is reported. The report does not stop the merge, and the layer keeps its own kind in
// each case.
TEST(MdJerarquiaCoherencia, ObjectKindOfTheLayerSheetAndItsSeries)
{
    // The expected reports are the texts of the message tables, so without them no comparison
    // below would mean anything and the test stops.
    ASSERT_TRUE(tvtest::OpenMessageTables());
    struct Cas {
        char capa, serie;
        bool amb_serie;
        const char *informe;
    } casos[] = {
        {'N', 'A', true, ""},
        {'P', 'P', true, ""},
        {'T', 'A', false, ""},
        {'T', 'A', true,
         "The Series informs that the type of object is \"Arcs\" (A).\n\nThe Layer-Sheet informs that the type of "
         "object \"Points\" (T).\n\nThese two values should be equal. Continuing is allowed but it is necessary to "
         "correct this divergence (documenting the correct object type in the Series or detaching the Layer of this "
         "Series).\n"},
    };
    for (const Cas &c : casos) {
        // Clears the boxes of the previous case, since the comparison takes everything shown so
        // far.
        tvtest::ResetUser();
        NivellsCoherencia n;
        n[COMPONENT_CAPA_FULL].VisioGeneral.objects = c.capa;
        n[COMPONENT_SERIE].VisioGeneral.objects = c.serie;
        if (!c.amb_serie) {
            // An unread slot: an empty name and an all-zero record.
            BuidaMetadades(&n[COMPONENT_SERIE], 0);
            // Zeroing comes after BuidaMetadades because it overwrites every pointer in the
            // record, and memory still held through them could no longer be released.
            memset(&n[COMPONENT_SERIE], 0, sizeof(METADADES_CAPA));
            n.md->NomsComponents[COMPONENT_SERIE][0] = '\0';
        }
        // With the flag 1 the kind of object is still reported; the envelope test below shows the
        // reports that this flag does silence.
        ASSERT_EQ(HeretaMetadadesNivellsSuperiors(n.md, 1), 0);
        EXPECT_EQ(n.md->VisioGeneral.objects, c.capa);
        EXPECT_EQ(TextsCoherencia(), c.informe) << c.capa << c.serie;
    }
}

// The system of a superior level replaces the layer's own. A Multiseries system comes first, then
// the Sheet's, then the Series'. A report appears for a replaced own system that differs, and
// another when Series and Sheet disagree.
TEST(MdJerarquiaCoherencia, ReferenceSystemsThatDisagree)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    struct Cas {
        const char *capa, *serie, *full, *multi; // identifiers; "" undefined
        const char *informe;
        const char *hereta;
        // The level stored as the mark, not a slot: 0 is the layer itself, 1 the Sheet, 2 the
        // Series and 3 the Multiseries. In the last case all four agree, and the mark is still 3
        // because the Multiseries is the one taken.
        int nivell;
    } casos[] = {
        {"EPSG:25831", "", "", "EPSG:23031",
         "The Reference System of this hierarchical level (Layer-sheet) and that of the Multiseries must be equal "
         "and they are not. The Reference System of this level will be overwritten.\n",
         "EPSG:23031", 3},
        {"EPSG:4326", "EPSG:23031", "EPSG:25831", "",
         "The Reference Systems  defined in the Series and in the Sheet that this Layer-Sheet belongs to are "
         "different. The information of the Reference Systems of the Sheet is inherited.\nThe Reference System of "
         "this hierarchical level (Layer-sheet) and that of the Sheet must be equal and they are not. The Reference "
         "System of this level will be overwritten.\n",
         "EPSG:25831", 1},
        {"EPSG:4326", "EPSG:23031", "", "",
         "The Reference System of this hierarchical level (Layer-sheet) and that of the Series must be equal and "
         "they are not. The Reference System of this level will be overwritten.\n",
         "EPSG:23031", 2},
        {"EPSG:25831", "EPSG:25831", "EPSG:25831", "EPSG:25831", "", "EPSG:25831", 3},
    };
    for (const Cas &c : casos) {
        tvtest::ResetUser();
        NivellsCoherencia n;
        // Put in slot order, so that the same index serves for the identifiers and for the levels.
        // An empty identifier leaves the system of that level as initialized.
        const char *ids[] = {c.capa, c.serie, c.full, c.multi};
        for (int s = 0; s < 4; s++)
            if (ids[s][0]) {
                n[s].SRH.tipus = SRH_CARTOGRAFIC;
                strcpy(n[s].SRH.HorizontalSystemIdentifier, ids[s]);
                strcpy(n[s].SRH.unitats, "m");
                strcpy(n[s].SRH.unitatsY, "m");
            }
        ASSERT_EQ(HeretaMetadadesNivellsSuperiors(n.md, 1), 0);
        EXPECT_EQ(TextsCoherencia(), c.informe) << c.capa;
        EXPECT_STREQ(n.md->SRH.HorizontalSystemIdentifier, c.hereta);
        EXPECT_EQ(n.md->SRH.MarcaDefinicio, c.nivell);
    }
    // The vertical system follows the same rule.
    tvtest::ResetUser();
    // A fresh record with no horizontal system at any level, so the one report expected can come
    // only from the two vertical units.
    NivellsCoherencia n;
    strcpy(n[COMPONENT_CAPA_FULL].SRVertical.unitats, "EGM08");
    strcpy(n[COMPONENT_MULTISERIE].SRVertical.unitats, "EVRF2000");
    ASSERT_EQ(HeretaMetadadesNivellsSuperiors(n.md, 1), 0);
    EXPECT_EQ(TextsCoherencia(), "The Reference System of this hierarchical level (Layer-sheet) and that of the "
                                 "Multiseries must be equal and they are not. The Reference System of this level "
                                 "will be overwritten.\n");
    EXPECT_STREQ(n.md->SRVertical.unitats, "EVRF2000");
}

TEST(MdJerarquiaCoherencia, EnvelopesOutsideTheirLevels)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    struct Cas {
        const char *nom;
        bool propi;     // the own envelope is documented
        // With 1 the tolerance of the record is widened to cover the excess and nothing is shown;
        // with 0 it stays as it was and each disagreement is reported.
        int flags;
        double toler;   // the record's tolerance after the merge
        const char *informe;
    } casos[] = {
        {"own, widened", true, 1, 12.5, ""},
        {"own, reported", true, 0, 0,
         "The Geographic Bounding Box of the \"Layer-sheet\" should be contained in the Geographic Bounding Box of "
         "the \"Sheet\" and is not it. Continuing is allowed but it is necessary to correct this divergence.\r\n"
         "(C:\\s\\capaP / C:\\s\\full / max. dif.=12.5)\n"
         "The Geographic Bounding Box of the \"Layer-sheet\" should be contained in the Geographic Bounding Box of "
         "the \"Multiseries\" and is not it. Continuing is allowed but it is necessary to correct this divergence.\r\n"
         "(C:\\s\\capaP / C:\\s\\multi / max. dif.=12.5)\n"},
        {"the Sheet's, reported against the Multiseries", false, 0, 0,
         "The Geographic Bounding Box of the \"Layer-sheet (inherited from \"Sheet\")\" should be contained in the "
         "Geographic Bounding Box of the \"Multiseries\" and is not it. Continuing is allowed but it is necessary to "
         "correct this divergence.\r\n(C:\\s\\full / C:\\s\\multi / max. dif.=0.25)\n"},
    };
    for (const Cas &c : casos) {
        tvtest::ResetUser();
        NivellsCoherencia n;
        // Without this line the own envelope stays undefined, as initialized. With it, the west
        // side lies 12.5 outside both the Sheet and the Multiseries, which explains two reports
        // with the same figure.
        if (c.propi) n[COMPONENT_CAPA_FULL].DescEspacial.env = {-12.5, 50, 0, 50};
        // The east side passes the Multiseries by 100.25 - 100 = 0.25. That excess is reported
        // only in the case where the layer takes this envelope as its own.
        n[COMPONENT_FULL].DescEspacial.env = {0, 100.25, 0, 100};
        n[COMPONENT_MULTISERIE].DescEspacial.env = {0, 100, 0, 100};
        ASSERT_EQ(HeretaMetadadesNivellsSuperiors(n.md, c.flags), 0) << c.nom;
        EXPECT_EQ(n.md->DescEspacial.toler_env, c.toler) << c.nom;
        EXPECT_EQ(TextsCoherencia(), c.informe) << c.nom;
    }
}

} // namespace
