// Record images of the transfer's result table: merges of receptor and donor records worked out by hand, the
// clean-ups after them, and an element whose merged records outgrow the list's first room.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbf/CapcaDBF.h"
#include "testenv.h"
#include "topogen/vudeziv2_registres.h"

namespace {

// ID (structural, 4 wide, at 1), A (3 wide, at 5), B (3 wide, at 8): records of 11 bytes.
class RegistresTransferencia : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(tvtest::OpenMessageTables());
        tvtest::ResetUser();
        camps.resize(3);
        for (CAMP_BDXP &c : camps) InicialitzaCampBDXP(&c);
        const uint32_t amples[] = {4, 3, 3}, offsets[] = {1, 5, 8};
        for (int i = 0; i < 3; i++) {
            camps[i].BytesPerCamp = amples[i];
            camps[i].BytesAcumulats = offsets[i];
        }
        origens = {{-1, 0, 1}, {-1, 1, 0}, {0, -1, 0}};
        d = DISPOSICIO_REGISTRES_RESULTAT{3, camps.data(), origens.data(), 11};
    }
    LLISTA_REGISTRES_RESULTAT Llista(const std::vector<std::string> &r, uint32_t capacitat = 0)
    {
        LLISTA_REGISTRES_RESULTAT l;
        EXPECT_EQ(CreaLlistaRegistres(&l, capacitat ? capacitat : uint32_t(r.size()), 11), 0);
        for (const std::string &s : r) {
            EXPECT_EQ(s.size(), 11u);
            EXPECT_EQ(AfegeixRegistreALlista(&l, s.c_str()), 0);
        }
        return l;
    }
    static std::vector<std::string> Text(const LLISTA_REGISTRES_RESULTAT &l)
    {
        std::vector<std::string> v;
        for (uint32_t i = 0; i < l.N; i++) v.emplace_back(l.Registre[i], 11);
        return v;
    }
    std::vector<CAMP_BDXP> camps;
    std::vector<ORIGEN_CAMP_RESULTAT> origens;
    DISPOSICIO_REGISTRES_RESULTAT d{};
};

} // namespace

TEST_F(RegistresTransferencia, MergesOfReceptorAndDonorRecords)
{
    struct Cas {
        const char *nom;
        std::vector<std::string> receptor, emissor, esperat;
    };
    const std::vector<Cas> casos = {
        {"all compatible", {" 0001X     ", " 0001Y     "}, {" 0001   P  ", " 0001   Q  "},
         {" 0001X  P  ", " 0001X  Q  ", " 0001Y  P  ", " 0001Y  Q  "}},
        {"all compatible, with repeats", {" 0001X     ", " 0001X     "}, {" 0001   P  ", " 0001   Q  "},
         {" 0001X  P  ", " 0001X  Q  "}},
        {"incompatible: each alone", {" 0001X     "}, {" 0001Z  P  "}, {" 0001X     ", " 0001Z  P  "}},
        {"one donor record unused", {" 0001X  P  "}, {" 0001   P  ", " 0001   Q  "}, {" 0001X  P  ", " 0001   Q  "}},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.nom);
        LLISTA_REGISTRES_RESULTAT r = Llista(c.receptor), e = Llista(c.emissor), out = Llista({});
        ASSERT_EQ(FusionaRegistresReceptorEmissor(&d, &r, &e, &out), 0);
        EliminaRegistresRepetits(&out);
        EXPECT_EQ(Text(out), c.esperat);
        AlliberaLlistaRegistres(&r);
        AlliberaLlistaRegistres(&e);
        AlliberaLlistaRegistres(&out);
    }
}

TEST_F(RegistresTransferencia, MergedRecordsBeyondTheFirstRoomAreAllKept)
{
    // Three receptor records by three donor records, all compatible: nine records into a list that had room
    // for two. None is dropped, and no box says that some were.
    LLISTA_REGISTRES_RESULTAT r = Llista({" 0007A     ", " 0007B     ", " 0007C     "});
    LLISTA_REGISTRES_RESULTAT e = Llista({" 0007   1  ", " 0007   2  ", " 0007   3  "});
    LLISTA_REGISTRES_RESULTAT out;
    ASSERT_EQ(CreaLlistaRegistres(&out, 2, 11), 0);
    ASSERT_EQ(FusionaRegistresReceptorEmissor(&d, &r, &e, &out), 0);
    EXPECT_EQ(Text(out), (std::vector<std::string>{" 0007A  1  ", " 0007A  2  ", " 0007A  3  ", " 0007B  1  ",
                                                  " 0007B  2  ", " 0007B  3  ", " 0007C  1  ", " 0007C  2  ",
                                                  " 0007C  3  "}));
    EXPECT_TRUE(tvtest::User().boxes.empty());
    AlliberaLlistaRegistres(&r);
    AlliberaLlistaRegistres(&e);
    AlliberaLlistaRegistres(&out);
}

TEST_F(RegistresTransferencia, TestsAndCleanUps)
{
    // Structural fields never count as data.
    EXPECT_EQ(EsRegistreSenseDades(&d, " 0001      "), 1);
    EXPECT_EQ(EsRegistreSenseDades(&d, " 0001\t\t\t   "), 1);
    EXPECT_EQ(EsRegistreSenseDades(&d, " 0001  x   "), 0);
    EXPECT_EQ(SonRegistresCoherents(&d, " 0001X     ", " 0001      "), 1);
    EXPECT_EQ(SonRegistresCoherents(&d, " 0001X     ", " 0001X  P  "), 0);
    EXPECT_EQ(SonRegistresCompatibles(&d, " 0001X     ", " 0001X  P  "), 1);

    // More than nine records: the first of each kind stays, in its place.
    std::vector<std::string> v;
    for (int i = 0; i < 12; i++) v.push_back(std::string(" 0001") + char('a' + i % 4) + "     ");
    LLISTA_REGISTRES_RESULTAT l = Llista(v);
    EliminaRegistresRepetits(&l);
    EXPECT_EQ(Text(l), (std::vector<std::string>{" 0001a     ", " 0001b     ", " 0001c     ", " 0001d     "}));
    AlliberaLlistaRegistres(&l);

    // Records without data go while more than one remains.
    LLISTA_REGISTRES_RESULTAT buits = Llista({" 0001      ", " 0002      ", " 0003      "});
    EliminaRegistresSenseDades(&d, &buits);
    EXPECT_EQ(Text(buits), std::vector<std::string>{" 0003      "});
    AlliberaLlistaRegistres(&buits);
    LLISTA_REGISTRES_RESULTAT mixt = Llista({" 0001      ", " 0001X     ", " 0001      "});
    EliminaRegistresSenseDades(&d, &mixt);
    EXPECT_EQ(Text(mixt), std::vector<std::string>{" 0001X     "});
    AlliberaLlistaRegistres(&mixt);

    char r[] = " 0009X  P  ";
    BuidaCampsNoEstructurals(&d, r);
    EXPECT_STREQ(r, " 0009      ");

    const RELACIO_TRANSFERENCIA rel[] = {{1, 0, 0, 0}, {2, 0, 0, 0}, {1, 3, 0, 0}, {2, 3, 0, 0}, {4, 3, 0, 0}, {1, 5, 0, 0}};
    EXPECT_EQ(DonaMaxRelacionsPerReceptor(rel, 6), 3u);
}

TEST_F(RegistresTransferencia, DonorRecordsByDonor)
{
    // Donor 7 has one empty record, donor 9 two records, one empty; donor 4 one record with data.
    LLISTA_REGISTRES_RESULTAT l = Llista({"    1      ", "    1 x  y ", "    1      ", "    1 z    "});
    std::vector<DONANT_ELEMENT_TRANSFERENCIA> donants = {{7, 0, 1}, {9, 1, 2}, {4, 3, 1}};
    EliminaRegistresEmissorSenseDades(&d, &l, &donants);
    EXPECT_EQ(Text(l), (std::vector<std::string>{"    1 x  y ", "    1 z    "}));
    ASSERT_EQ(donants.size(), 2u);
    EXPECT_EQ(donants[0].Emissor, 9u);
    EXPECT_EQ(donants[0].Primer, 0u);
    EXPECT_EQ(donants[0].N, 1u);
    EXPECT_EQ(donants[1].Emissor, 4u);
    EXPECT_EQ(donants[1].Primer, 1u);
    // Only the first donor with data stays.
    donants = {{7, 0, 0}, {9, 0, 1}, {4, 1, 1}};
    LimitaAlPrimerEmissorAmbDades(&d, &l, &donants);
    EXPECT_EQ(Text(l), (std::vector<std::string>{"    1 x  y "}));
    ASSERT_EQ(donants.size(), 1u);
    EXPECT_EQ(donants[0].Emissor, 9u);
    AlliberaLlistaRegistres(&l);

    // An element's identifier alone, right-aligned in a numeric field.
    char r[12] = {};
    camps[0].tipus = 'N';
    OmpleRegistreNomesIdGrafic(r, 11, 42, &camps[0]);
    EXPECT_EQ(std::string(r, 11), "   42      ");
}
