// ISO 19115 code lists: index <-> code lookups, defaults and the level names.
#include <gtest/gtest.h>

#include <cstring>

#include "rel/codisiso.h"

namespace {

// One case of CodeToIndex. The lookup under test is held as a function pointer, so a single table
// covers lists that have a function each. The lookups return a uint8_t, which is widened to int
// when compared with the expected index.
struct CasCodi {
    const char *llista;
    uint8_t (*index)(int32_t);
    int32_t codi_iso;
    int index_esperat;
};

TEST(CodisISO, CodeToIndex)
{
    // A code outside its list gives that list's own default: role 0, 12 and -91 give 13, medium 19
    // and online 6 give 0, and scope 9 gives 2. The scope default is also the index of dataset
    // (code 5), so the index alone cannot tell the two apart. Rows need not follow code order:
    // coverage code 1 sits at index 5 and code 5 at index 1.
    const CasCodi casos[] = {
        {"role coordinator", DonaIndexCI_RoleCode, 91, 0},
        {"role funder", DonaIndexCI_RoleCode, 92, 12},
        {"role unknown", DonaIndexCI_RoleCode, 0, 13},
        {"role unlisted", DonaIndexCI_RoleCode, 12, 13},
        {"role processor", DonaIndexCI_RoleCode, 9, 6},
        {"scope dataset", DonaIndexMD_ScopeCode, 5, 2},
        {"scope series", DonaIndexMD_ScopeCode, 6, 3},
        {"scope unlisted", DonaIndexMD_ScopeCode, 9, 2},
        {"scope propertyType", DonaIndexMD_ScopeCode, 11, 4},
        {"maintenance unknown", DonaIndexMD_MaintenanceFrequencyCode, 12, 0},
        {"maintenance notPlanned", DonaIndexMD_MaintenanceFrequencyCode, 11, 11},
        {"coverage thematic categorical", DonaIndexMD_CoverageContentTypeCode, 1, 5},
        {"coverage image graded", DonaIndexMD_CoverageContentTypeCode, 5, 1},
        {"medium hardcopy", DonaIndexMD_MediumNameCode, 18, 18},
        {"medium unlisted", DonaIndexMD_MediumNameCode, 19, 0},
        {"initiative trial", DonaIndexDS_InitiativeTypeCode, 15, 15},
        {"association stereoMate", DonaIndexDS_AssociationTypeCode, 5, 5},
        {"keyword theme", DonaIndexMD_KeywordTypeCode, 5, 5},
        {"online search", DonaIndexCI_OnLineFunctionCode, 5, 5},
        {"online unlisted", DonaIndexCI_OnLineFunctionCode, 6, 0},
        {"evaluation indirect", DonaIndexDQ_EvaluationMethodTypeCode, 3, 3},
        {"presentation videoHardcopy", DonaIndexCI_PresentationFormCode, 14, 14},
        {"negative code", DonaIndexCI_RoleCode, -91, 13},
    };
    for (const CasCodi &c : casos) EXPECT_EQ(c.index(c.codi_iso), c.index_esperat) << c.llista;
}

TEST(CodisISO, IndexToCode)
{
    // Past the end the defaults differ by list again: role 14 and coverage 9 give 0, while scope 7
    // gives 5, the code of dataset. Role 256 gives 91, the code of row 0, as the low eight bits of
    // 256 are zero.
    struct Cas {
        const char *llista;
        int (*codi)(int);
        int index;
        int esperat;
    } casos[] = {
        {"role 0", DonaCodiCI_RoleCode, 0, 91},
        {"role 12", DonaCodiCI_RoleCode, 12, 92},
        {"role past the list", DonaCodiCI_RoleCode, 14, 0},
        {"role 256 reads as 0", DonaCodiCI_RoleCode, 256, 91},
        {"scope past the list", DonaCodiMD_ScopeCode, 7, 5},
        {"scope 3", DonaCodiMD_ScopeCode, 3, 6},
        {"maintenance 0", DonaCodiMD_MaintenanceFrequencyCode, 0, 12},
        {"coverage 1", DonaCodiMD_CoverageContentTypeCode, 1, 5},
        {"coverage 5", DonaCodiMD_CoverageContentTypeCode, 5, 1},
        {"coverage past", DonaCodiMD_CoverageContentTypeCode, 9, 0},
        {"medium 13", DonaCodiMD_MediumNameCode, 13, 13},
        {"initiative 256", DonaCodiDS_InitiativeTypeCode, 256, 0},
        {"association 4", DonaCodiDS_AssociationTypeCode, 4, 4},
        {"keyword 2", DonaCodiMD_KeywordTypeCode, 2, 2},
        {"online 1", DonaCodiCI_OnLineFunctionCode, 1, 1},
        {"evaluation 2", DonaCodiDQ_EvaluationMethodTypeCode, 2, 2},
    };
    for (const Cas &c : casos) EXPECT_EQ(c.codi(c.index), c.esperat) << c.llista;
}

// The ISO names that documents write, for rows the document engine addresses directly.
TEST(CodisISO, NamesOfRows)
{
    EXPECT_STREQ(MD_GeometricObjectTypeCode[3].NomISO, "curve");
    EXPECT_STREQ(MD_GeometricObjectTypeCode[4].NomISO, "point");
    EXPECT_STREQ(MD_GeometricObjectTypeCode[6].NomISO, "surface");
    EXPECT_STREQ(MD_RestrictionCode[6].NomISO, "intellectualPropertyRights");
    EXPECT_STREQ(MD_MediumNameCode[13].NomISO, "1quarterInchCartridgeTape");
    // Row 13 is the index that CodeToIndex expects for an unlisted role, so such a code takes this
    // name.
    EXPECT_STREQ(CI_RoleCode[13].NomISO, "desconegut");
    EXPECT_STREQ(MD_ClassificationCode[4].NomISO, "topSecret");
    // Row 0 holds code 1, so a row number cannot stand in for the code in this list.
    EXPECT_EQ(MD_ClassificationCode[0].CodiISO, 1);
    EXPECT_STREQ(MD_ProgressCode[6].NomISO, "underDevelopment");
    EXPECT_STREQ(MD_CoverageContentTypeCodeCurt[1].NomISO, "physicalMeasurement");
    EXPECT_EQ(CI_RoleCode[3].IdMissatge, 6322); // the run 6319-6330 of the message tables
    EXPECT_EQ(MD_ScopeCode[2].IdMissatge, 1148);
    // Each name fits its field with its terminator.
    for (const CODI_ISO_19115 &c : MD_MediumNameCode) EXPECT_LT(strlen(c.NomISO), size_t(MIDA_NOM_CODI_ISO));
    // The ## on both sides belongs to the stored name; hierarchyLevelName in a REL has the same
    // form, as in ##Serie##.
    EXPECT_STREQ(NomsNivellJerarquic[NIVELL_CAPA_FULL], "##CapaFull##");
    EXPECT_STREQ(NomsNivellJerarquic[NIVELL_FULL], "##Full##");
    EXPECT_STREQ(NomsNivellJerarquic[NIVELL_CAPA_FULL_DE_GEODATABASE], "##CapaFullDeGeoDatabase##");
}

// Every list's code -> index lookup finds each row's own index back (no list repeats a code).
TEST(CodisISO, EveryRowRoundTrips)
{
    // The length goes beside the pointer because a pointer to the first row does not carry the
    // array's size.
    struct Llista {
        const CODI_ISO_19115 *files;
        int n;
    } llistes[] = {{CI_OnLineFunctionCode, N_CI_OnLineFunctionCode}, {CI_RoleCode, N_CI_RoleCode},
                   {DS_InitiativeTypeCode, N_DS_InitiativeTypeCode}, {MD_MediumNameCode, N_MD_MediumNameCode},
                   {MD_MaintenanceFrequencyCode, N_MD_MaintenanceFrequencyCode}, {MD_ScopeCode, N_MD_ScopeCode},
                   {MD_CoverageContentTypeCode, N_MD_CoverageContentTypeCode}};
    for (const Llista &l : llistes)
        for (int i = 0; i < l.n; i++) {
            // With 0 as the default, a code that is not found can pass only at row 0, where 0 is
            // the right answer. If two rows had the same code, one of them would fail here, as the
            // lookup gives a single index per code.
            EXPECT_EQ(DonaIndexCodiISO(l.files[i].CodiISO, l.files, l.n, 0), i) << l.files[i].NomISO;
            EXPECT_EQ(DonaCodiISODIndex(i, l.files, l.n, 0), l.files[i].CodiISO);
        }
}

} // namespace
