// The main-table fields that a Layer-sheet takes from its Series: matched by name without case, with the
// Series' descriptions, quality and associated tables, and the report of a field the layer lacks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "dbf/CapcaDBF.h"
#include "rel/codisiso.h"
#include "metadata/convrel.h"
#include "metadata/mdjerarq.h"
#include "testenv.h"

namespace {

// A DBF main table with the named fields (each described by its name in lower case).
void PosaTaulaMDJ(METADADES_CAPA *m, std::initializer_list<const char *> camps, const char *prefix)
{
    // The table is created with exactly as many fields as there are names, so the index below must
    // advance once for each name.
    BDXP *bd = CreaBDXP((uint32_t)camps.size());
    ASSERT_NE(bd, nullptr);
    uint32_t i = 0;
    for (const char *c : camps) {
        // The description is the prefix followed by the name as given: "capa " and "Area" make
        // "capa Area". The tests read this prefix afterwards to tell which level a description
        // came from.
        std::string desc = std::string(prefix) + c;
        // A fatal assertion in a helper leaves only the helper, so the calling test would go on
        // with a table that was not attached.
        ASSERT_TRUE(OmpleCampBDXP(&bd->Camp[i++], c, desc.c_str(), 'N', 10, 0, 1));
    }
    InicialitzaBD(&m->taula, BD_DBF, bd, RELACIO_1_1);
}

// Gives the field n associated tables, each with a single field whose name is nom plus its
// position, so "C" with n = 2 gives C0 and C1. The names let the test check the order after
// merging.
void AfegeixTaulesAssociadesMDJ(CAMP_BDXP &c, int n, const char *nom)
{
    c.TaulesAssociades = (BD_TAULA *)calloc(n, sizeof(BD_TAULA));
    c.NTaulesAssociades = n;
    for (int k = 0; k < n; k++) {
        BDXP *bd = CreaBDXP(1);
        OmpleCampBDXP(&bd->Camp[0], (std::string(nom) + std::to_string(k)).c_str(), "", 'C', 5, 0, 1);
        InicialitzaBD(&c.TaulesAssociades[k], BD_DBF, bd, RELACIO_1_1);
    }
    c.visible = 3;
}

// Holds a metadata record with its four levels: slot 0 is the Layer-sheet, 1 its Series, 2 its
// Sheet and 3 the Multiseries. The tests fill the tables of slots 0 and 1, and the merged table
// then appears in the record itself.
struct NivellsTaulaMDJ {
    METADADES_CAPA *md = nullptr;
    NivellsTaulaMDJ(char capa, char serie)
    {
        md = CreaMetadades();
        // Non-fatal checks are used because googletest's fatal assertions return from the
        // function, which a constructor does not allow.
        EXPECT_EQ(CreaBlocsJerarquia(md), 0);
        for (int s = 0; s < 4; s++) {
            snprintf(md->NomsComponents[s], MIDA_CAMI_MD, "nivell%d.rel", s);
            InicialitzaMetadades(&md->Components[s]);
            md->Components[s].hierarchyLevel = s ? MD_SCOPE_SERIES : MD_SCOPE_DATASET;
            md->Components[s].hierarchyLevelName = s == 1 ? NIVELL_SERIE : s == 2 ? NIVELL_FULL : s == 3 ? NIVELL_MULTISERIE : NIVELL_CAPA_FULL;
            strcpy(md->Components[s].SRVertical.unitats, "?");
        }
        // The kind of object on the two levels decides whether the Series' table applies: P with P
        // takes fields from it, N with A does not.
        md->Components[0].VisioGeneral.objects = capa;
        md->Components[1].VisioGeneral.objects = serie;
    }
    ~NivellsTaulaMDJ() { AlliberaMetadades(md); }
    BDXP *Taula(int slot) { return (BDXP *)md->Components[slot].taula.descriptor; }
    // Has the merged fields only after HeretaMetadadesNivellsSuperiors has run; Taula gives the
    // tables that go into it.
    BDXP *Resultat() { return (BDXP *)md->taula.descriptor; }
};

TEST(MdJerarquiaTaula, FieldsTakenFromTheSeries)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    tvtest::ResetUser();
    NivellsTaulaMDJ n('P', 'P');
    // Area is there twice on purpose. Only the first one takes the Series' description; the second
    // stays as the layer wrote it. ID_GRAFIC is unknown to the Series, and the Series' ALTURA is
    // unknown to the layer.
    PosaTaulaMDJ(&n.md->Components[0], {"ID_GRAFIC", "Area", "NOM", "Area"}, "capa ");
    PosaTaulaMDJ(&n.md->Components[1], {"AREA", "ALTURA", "NOM"}, "serie ");
    // These are references into the source tables, so what is set through them must be in place
    // before the merge.
    CAMP_BDXP &area_s = n.Taula(1)->Camp[0], &area_c = n.Taula(0)->Camp[1];
    strcpy(area_s.unitats, "m2");
    area_s.DefinicioURL = strdup("http://example.org/area");
    // The measure "comuna" is on both levels with different values and "serie" only in the Series.
    // Merging 2 + 1 measures must therefore give 2, with the layer's value for the shared one.
    ASSERT_EQ(AfegeixMesuraQualitat(&area_s.qualitat, "P", "I", "comuna", 'C', "serie", "?", 0, 0, 1), 0);
    ASSERT_EQ(AfegeixMesuraQualitat(&area_s.qualitat, "P", "I", "serie", 'C', "serie", "?", 0, 0, 1), 0);
    ASSERT_EQ(AfegeixMesuraQualitat(&area_c.qualitat, "P", "I", "comuna", 'C', "capa", "?", 0, 0, 1), 0);
    AfegeixTaulesAssociadesMDJ(area_s, 1, "S");
    AfegeixTaulesAssociadesMDJ(area_c, 2, "C");

    // The result is 0 although the layer lacks ALTURA: the divergence is told to the user and does
    // not stop the merge.
    ASSERT_EQ(HeretaMetadadesNivellsSuperiors(n.md, 1), 0);
    BDXP *r = n.Resultat();
    ASSERT_NE(r, nullptr);
    // The merged table keeps the layer's four fields in their order, and ALTURA is not added to
    // it.
    ASSERT_EQ(r->ncamps, 4u);
    // Level 2 marks what came from the Series and 0 what is the layer's own. The mark is not the
    // slot number, since the Series is in slot 1.
    struct Cas {
        uint32_t camp;
        const char *descripcio;
        int nivell;
    } casos[] = {{0, "capa ID_GRAFIC", 0}, {1, "serie AREA", 2}, {2, "serie NOM", 2}, {3, "capa Area", 0}};
    for (const Cas &c : casos) {
        EXPECT_STREQ(r->Camp[c.camp].DescripcioCamp[0], c.descripcio) << c.camp;
        EXPECT_EQ(r->Camp[c.camp].NivellJerarquic, c.nivell) << c.camp;
    }
    const CAMP_BDXP &area = r->Camp[1];
    EXPECT_STREQ(area.unitats, "m2");
    // Checked before the comparison because a layer's field has no URL of its own here; a value
    // can only have come from the Series.
    ASSERT_NE(area.DefinicioURL, nullptr);
    EXPECT_STREQ(area.DefinicioURL, "http://example.org/area");
    // The layer's measure wins with level 0; the Series' own measure stays with level 2.
    ASSERT_EQ(area.qualitat.n, 1u);
    const INDICADOR_QUALITAT &ind = area.qualitat.Parametres[0].Indicadors[0];
    ASSERT_EQ(ind.nMesures, 2u);
    EXPECT_STREQ(ind.Mesures[0].valor, "capa");
    EXPECT_EQ(ind.Mesures[0].Marca, 0);
    EXPECT_STREQ(ind.Mesures[1].valor, "serie");
    EXPECT_EQ(ind.Mesures[1].Marca, 2);
    // The Series' associated table first, marked 2, then the layer's own two.
    ASSERT_EQ(area.NTaulesAssociades, 3u);
    const char *noms[] = {"S0", "C0", "C1"};
    for (int k = 0; k < 3; k++) {
        const BDXP *a = (const BDXP *)area.TaulesAssociades[k].descriptor;
        EXPECT_STREQ(a->Camp[0].NomCamp, noms[k]) << k;
        EXPECT_EQ(area.TaulesAssociades[k].NivellJerarquic, k ? 0 : 2) << k;
        EXPECT_EQ(a->Camp[0].NivellJerarquic, k ? 0 : 2) << k;
    }
    EXPECT_EQ(area.visible, 3);
    // The field the layer lacks is reported, and nothing else.
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    // The field is quoted as its description followed by its name in brackets, so "serie ALTURA
    // (ALTURA)" also shows that the Series' description is the one used.
    EXPECT_EQ(tvtest::User().boxes[0].text,
              "The Series informs that the field \"serie ALTURA (ALTURA)\" should be part of the main table of the "
              "Layer-Sheet, but it is not in this layer. Continuing is allowed but it is necessary to correct this "
              "divergence (documenting the field that is lacking in the main table of the Layer-Sheet).");
}

// A nodes layer of an arcs Series takes nothing from the Series' table and reports nothing.
TEST(MdJerarquiaTaula, NodesOfAnArcSeriesTakeNothing)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    tvtest::ResetUser();
    // N is the layer's kind of object and A is the Series'.
    NivellsTaulaMDJ n('N', 'A');
    PosaTaulaMDJ(&n.md->Components[0], {"NOM"}, "capa ");
    // NOM would match by name and ALTURA would be reported as lacking, so this table would leave a
    // trace in both checks if it were applied.
    PosaTaulaMDJ(&n.md->Components[1], {"NOM", "ALTURA"}, "serie ");
    ASSERT_EQ(HeretaMetadadesNivellsSuperiors(n.md, 1), 0);
    EXPECT_STREQ(n.Resultat()->Camp[0].DescripcioCamp[0], "capa NOM");
    EXPECT_EQ(n.Resultat()->Camp[0].NivellJerarquic, 0);
    EXPECT_EQ(tvtest::User().boxes.size(), 0u);
}

} // namespace
