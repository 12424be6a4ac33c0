#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <compat/target.h>

#include "general/fitxer.h"
#include "general/ini.h"
#include "relfix.h"
#include "rel/nomrel.h"

namespace {

class NomsREL : public ::testing::Test {
protected:
    void SetUp() override
    {
        tvtest::ObreTaulesMissatges();
        tvtest::ResetUser();
    }
    void TearDown() override { AlliberaCacheINI(); }
    static size_t Caixes() { return tvtest::User().boxes.size(); }
    // A raster REL that lists the given band files.
    static std::string RELBandes(const std::vector<std::string> &fitxers)
    {
        std::string index, claus, seccions;
        for (size_t i = 0; i < fitxers.size(); i++) {
            std::string n = std::to_string(i + 1);
            index += (i ? "," : "") + n;
            claus += "NomCamp_" + n + "=" + n + "\n";
            seccions += "[ATTRIBUTE_DATA:" + n + "]\nNomFitxer=" + fitxers[i] + "\n";
        }
        return "[VERSIO]\nVers=4\n[ATTRIBUTE_DATA]\nIndexsNomsCamps=" + index + "\n" + claus + seccions;
    }
};

TEST_F(NomsREL, NamesOfDataFiles)
{
    relfix::Carpeta c("noms");
    struct Cas {
        const char *dades, *rel, *sufix;
    } casos[] = {{"river.IMG", "riverI.rel", "I.rel"}, {"roads.arc", "roadsA.rel", "A.rel"},
                 {"a.vec", "aV.rel", "V.rel"},        {"f.tiff", "fF.rel", "F.rel"},
                 {"j.jpeg", "jJ.rel", "J.rel"},       {"p.bmp", "pB.rel", "B.rel"},
                 {"x.JPC", "xC.rel", "C.rel"},        {"g.gif", "gI.rel", "I.rel"}};
    for (const Cas &k : casos) {
        char sufix[8] = "?";
        std::string r = DonaNomFitxerREL(c.Cami(k.dades).c_str(), sufix, 1);
        EXPECT_EQ(r, c.Cami(k.rel)) << k.dades;
        EXPECT_STREQ(sufix, k.sufix);
    }
    EXPECT_EQ(Caixes(), 0u);
    char sufix[8] = "?";
    EXPECT_STREQ(DonaNomFitxerREL(c.Cami("t.xyz").c_str(), sufix, 0), "");
    EXPECT_STREQ(sufix, "");
    EXPECT_EQ(Caixes(), 0u);
    EXPECT_STREQ(DonaNomFitxerREL(c.Cami("t.xyz").c_str(), sufix, 1), "");
    EXPECT_EQ(tvtest::DarreraCaixa(), "No REL associated with the extension of " + c.Cami("t.xyz"));
    EXPECT_STREQ(DonaNomFitxerREL(c.Cami("t.longextens").c_str(), nullptr, 0), "");

    EXPECT_STREQ(DonaSufixRELDExtensio("vec"), "");
    EXPECT_STREQ(DonaSufixRELDExtensio(".bmp"), "");
    EXPECT_STREQ(DonaSufixRELDExtensio(".TIF"), "F.rel");
    EXPECT_STREQ(DonaSufixRELDExtensio("pnt"), "T.rel");
}

TEST_F(NomsREL, BandListedByAnotherRelOfTheFolder)
{
    relfix::Carpeta c("multi");
    c.Fitxer("b1.img", "x");
    c.Fitxer("b2.img", "x");
    c.Fitxer("b2I.rel", RELBandes({"b1.img"}));
    c.Fitxer("setI.rel", RELBandes({"b1.img", "b2.img"}));
    EXPECT_EQ(std::string(DonaNomFitxerREL(c.Cami("b2.img").c_str(), nullptr, 1)), c.Cami("setI.rel"));
    // The expected REL that lists the band wins; the expected name alone looks at nothing.
    c.Fitxer("b1I.rel", RELBandes({"b1.img"}));
    EXPECT_EQ(std::string(DonaNomFitxerREL(c.Cami("b1.img").c_str(), nullptr, 1)), c.Cami("b1I.rel"));
    EXPECT_EQ(std::string(DonaNomFitxerRELCercant(c.Cami("b2.img").c_str(), nullptr, 1, CERCA_REL_NOM_ESPERAT)),
              c.Cami("b2I.rel"));
    EXPECT_EQ(Caixes(), 0u);

    // Searching for all: b1.img is documented by b1I.rel and setI.rel; the user is asked and "no" gives "".
    tvtest::User().QueueAnswer(IDNO);
    EXPECT_STREQ(DonaNomFitxerRELCercant(c.Cami("b1.img").c_str(), nullptr, 1, CERCA_REL_TOTS), "");
    ASSERT_EQ(Caixes(), 1u);
    std::string q = tvtest::DarreraCaixa();
    EXPECT_NE(q.find("Different files containing metadata for the layer " + c.Cami("b1.img")), std::string::npos);
    EXPECT_NE(q.find("     - " + c.Cami("setI.rel")), std::string::npos);
    EXPECT_NE(q.find("Are you sure you want to continue?"), std::string::npos);
    tvtest::User().QueueAnswer(IDYES);
    EXPECT_EQ(std::string(DonaNomFitxerRELCercant(c.Cami("b1.img").c_str(), nullptr, 1, CERCA_REL_TOTS)),
              c.Cami("b1I.rel"));
}

// Within a search scope the answers are those of a search without one, for a table of rasters and RELs.
TEST_F(NomsREL, ScopeGivesTheSameRels)
{
    relfix::Carpeta c("ambit");
    for (const char *r : {"a.img", "b.img", "c.img", "d.img", "e.img", "f.jpg", "g.img", "h.img"}) c.Fitxer(r, "x");
    c.Fitxer("setI.rel", RELBandes({"a.img", "b.img"}));
    c.Fitxer("altreI.rel", RELBandes({"B.IMG", "c.img"}));   // b.img again, named in other case
    c.Fitxer("jpegJ.rel", RELBandes({"a.img", "f.jpg"}));    // J after I: setI.rel wins for a.img
    c.Fitxer("dI.rel", RELBandes({"d.img"}));                // the expected one
    c.Fitxer("gI.rel", RELBandes({"e.img"}));                // an expected name that documents another
    c.Fitxer("subI.rel", RELBandes({"sub\\..\\h.img"})); // a path that reaches h.img another way
    c.Fitxer("ambit.rel", RELBandes({"e.img"}));             // no raster suffix: not a raster REL
    std::vector<std::string> rasters = {"a.img", "b.img", "c.img", "d.img", "e.img", "f.jpg", "h.img", "x.img"};
    std::vector<std::string> sense;
    for (const std::string &r : rasters) sense.push_back(DonaNomFitxerREL(c.Cami(r).c_str(), nullptr, 1));
    EXPECT_EQ(sense[0], c.Cami("setI.rel"));
    EXPECT_EQ(sense[1], c.Cami("altreI.rel")); // first in the folder's order
    EXPECT_EQ(sense[2], c.Cami("altreI.rel"));
    EXPECT_EQ(sense[3], c.Cami("dI.rel"));
    EXPECT_EQ(sense[4], c.Cami("gI.rel"));
    EXPECT_EQ(sense[5], c.Cami("jpegJ.rel"));
    EXPECT_EQ(sense[6], c.Cami("subI.rel"));
    EXPECT_EQ(sense[7], c.Cami("xI.rel"));
    {
        AmbitCercaREL ambit;
        AmbitCercaREL niat; // nested scopes share one memory
        for (size_t i = 0; i < rasters.size(); i++)
            EXPECT_EQ(std::string(DonaNomFitxerREL(c.Cami(rasters[i]).c_str(), nullptr, 1)), sense[i]) << rasters[i];
        // Searching for all, the user is shown every REL that documents b.img and says no.
        tvtest::User().QueueAnswer(IDNO);
        EXPECT_STREQ(DonaNomFitxerRELCercant(c.Cami("b.img").c_str(), nullptr, 1, CERCA_REL_TOTS), "");
        ASSERT_EQ(Caixes(), 1u);
        std::string q = tvtest::DarreraCaixa();
        EXPECT_NE(q.find("     - " + c.Cami("setI.rel")), std::string::npos) << q;
        EXPECT_NE(q.find("     - " + c.Cami("altreI.rel")), std::string::npos) << q;
        EXPECT_LT(q.find(c.Cami("altreI.rel")), q.find(c.Cami("setI.rel"))) << q;
    }
    EXPECT_EQ(Caixes(), 1u);
}

// A folder of many rasters without their REL among many multi-band RELs: within a scope the folder is
// listed, and each REL read, once for all of its rasters, so the work per raster does not grow with the
// number of RELs (without a scope every raster reads every REL of its folder).
TEST_F(NomsREL, ScopeReadsEachRelOnceForAFolder)
{
    relfix::Carpeta c("molts");
    const int n_rels = 60;
    for (int i = 0; i < n_rels; i++) {
        std::string b = "banda" + std::to_string(i);
        c.Fitxer(b + ".img", "x");
        c.Fitxer("conjunt" + std::to_string(i) + "I.rel", RELBandes({b + ".img", "altra" + std::to_string(i) + ".img"}));
    }
    auto Cerca = [&](int des, int fins) {
        compat::NameLookups abans = compat::CountedNameLookups();
        for (int i = des; i < fins; i++) {
            std::string r = c.Cami("sol" + std::to_string(i) + ".img");
            EXPECT_EQ(std::string(DonaNomFitxerREL(r.c_str(), nullptr, 1)), c.Cami("sol" + std::to_string(i) + "I.rel"));
        }
        compat::NameLookups despres = compat::CountedNameLookups();
        return std::pair<uint64_t, uint64_t>{despres.lookups - abans.lookups, despres.listings - abans.listings};
    };
    for (int i = 0; i < 40; i++) c.Fitxer("sol" + std::to_string(i) + ".img", "x");
    AlliberaCacheINI();
    AmbitCercaREL ambit;
    auto primers = Cerca(0, 10);  // the folder is listed and its RELs read here
    auto seguents = Cerca(10, 40); // and not again
    EXPECT_LE(seguents.second, 30u);
    // A few name lookups of its own per raster (its expected REL, itself), none per REL of the folder.
    EXPECT_LE(seguents.first, 30u * 8u) << "first ten: " << primers.first;
    EXPECT_EQ(std::string(DonaNomFitxerREL(c.Cami("banda7.img").c_str(), nullptr, 1)), c.Cami("conjunt7I.rel"));
    EXPECT_EQ(Caixes(), 0u);
}

// A folder of rasters none of which has a REL, and no REL that names a band: within a scope, once the
// folder is known, a raster's search looks up no name at all (its listing tells that the expected REL is
// missing, and the raster itself is not opened for its identity), where asking for the expected REL's
// existence alone costs lookups.
TEST_F(NomsREL, ScopeWithoutBandRelsLooksUpOnlyTheExpectedRel)
{
    relfix::Carpeta c("sense_rels");
    for (int i = 0; i < 12; i++) c.Fitxer("r" + std::to_string(i) + ".img", "x");
    c.Fitxer("taula.rel", "[VERSIO]\r\nVers=4\r\n"); // not a raster REL
    AmbitCercaREL ambit;
    EXPECT_EQ(std::string(DonaNomFitxerREL(c.Cami("r0.img").c_str(), nullptr, 1)), c.Cami("r0I.rel"));
    compat::NameLookups abans = compat::CountedNameLookups();
    for (int i = 1; i < 12; i++)
        EXPECT_EQ(std::string(DonaNomFitxerREL(c.Cami("r" + std::to_string(i) + ".img").c_str(), nullptr, 1)),
                  c.Cami("r" + std::to_string(i) + "I.rel"));
    compat::NameLookups mig = compat::CountedNameLookups();
    for (int i = 1; i < 12; i++) EXPECT_NE(AccesFitxer(c.Cami("r" + std::to_string(i) + "I.rel").c_str(), 0), 0);
    compat::NameLookups despres = compat::CountedNameLookups();
    EXPECT_EQ(mig.lookups - abans.lookups, 0u);
#ifdef _WIN32
    (void)despres; // the system finds names there, and the layer counts none
#else
    EXPECT_GT(despres.lookups - mig.lookups, 0u);
#endif
    EXPECT_EQ(mig.listings - abans.listings, 0u);
    EXPECT_EQ(Caixes(), 0u);
}

// Within a scope, whether a REL is there is told by its folder's listing, the same as the system tells it
// (the peer here): in any case, hidden, a folder of that name, in a folder that is not there. Names the
// listing cannot answer for (not a REL, beyond ASCII) and any question without a scope get -1.
TEST_F(NomsREL, ScopeTellsWhetherARelIsThereAsTheSystemDoes)
{
    relfix::Carpeta c("existeix_rel");
    c.Fitxer("aI.rel", "x");
    c.Fitxer("bI.REL", "x");
    c.Fitxer(".hI.rel", "x");
    c.Fitxer("dI.rel/x.txt", "x"); // a folder named like a REL
    c.Fitxer("r.img", "x");
    const std::string absent_folder = c.Cami("none") + "\\xI.rel";
    std::string accent = c.Cami("aI.rel");
    accent[accent.size() - 6] = '\xe0'; // "\xe0I.rel" in the program's code page
    EXPECT_EQ(AmbitCercaREL::ExisteixREL(c.Cami("aI.rel").c_str()), -1);
    AmbitCercaREL ambit;
    struct Fila {
        std::string cami;
        int esperat;
    };
    const Fila files[] = {
        {c.Cami("aI.rel"), 1},  {c.Cami("AI.REL"), 1},  {c.Cami("bI.rel"), 1}, {c.Cami("cI.rel"), 0},
        {c.Cami(".hI.rel"), 1}, {c.Cami("dI.rel"), 1},  {absent_folder, 0},     {c.Cami("r.img"), -1},
        {accent, -1},
    };
    for (const Fila &r : files) {
        EXPECT_EQ(AmbitCercaREL::ExisteixREL(r.cami.c_str()), r.esperat) << r.cami;
        if (r.esperat >= 0) {
            EXPECT_EQ(AccesFitxer(r.cami.c_str(), 0) == 0, r.esperat == 1) << r.cami;
        }
    }
}

// Folders asked for in turn within a scope, one of them also written in other case: each question is
// answered for its own folder, as the system answers it.
TEST_F(NomsREL, ScopeAnswersForFoldersAskedInTurn)
{
    relfix::Carpeta a("torn_a"), b("torn_b");
    a.Fitxer("xI.rel", "x");
    b.Fitxer("yI.rel", "x");
    auto EnMajuscules = [](std::string cami) {
        const size_t fi = cami.find_last_of('\\'), inici = cami.find_last_of('\\', fi - 1) + 1;
        for (size_t i = inici; i < fi; i++) cami[i] = char(toupper((unsigned char)cami[i]));
        return cami;
    };
    struct Fila {
        std::string cami;
        int esperat;
    };
    const Fila files[] = {
        {a.Cami("xI.rel"), 1}, {b.Cami("xI.rel"), 0}, {a.Cami("yI.rel"), 0}, {b.Cami("yI.rel"), 1},
        {EnMajuscules(b.Cami("yI.rel")), 1}, {EnMajuscules(b.Cami("xI.rel")), 0}, {a.Cami("xI.rel"), 1},
    };
    AmbitCercaREL ambit;
    for (int volta = 0; volta < 2; volta++)
        for (const Fila &r : files) {
            EXPECT_EQ(AmbitCercaREL::ExisteixREL(r.cami.c_str()), r.esperat) << r.cami;
            EXPECT_EQ(AccesFitxer(r.cami.c_str(), 0) == 0, r.esperat == 1) << r.cami;
        }
}

TEST_F(NomsREL, ExpectedRelOfOtherRastersGivesANewName)
{
    relfix::Carpeta c("nou");
    c.Fitxer("b2.img", "x");
    c.Fitxer("b2I.rel", RELBandes({"b1.img", "b3.img"}));
    std::string r = DonaNomFitxerREL(c.Cami("b2.img").c_str(), nullptr, 1);
    ASSERT_NE(r, "");
    EXPECT_NE(r, c.Cami("b2I.rel"));
    std::string nom = r.substr(r.find_last_of('\\') + 1);
    ASSERT_EQ(nom.size(), std::string("b20000I.rel").size()) << nom;
    EXPECT_EQ(nom.substr(0, 2), "b2");
    EXPECT_TRUE(std::all_of(nom.begin() + 2, nom.begin() + 6, ::isdigit)) << nom;
    EXPECT_EQ(nom.substr(6), "I.rel");
    ASSERT_EQ(Caixes(), 1u);
    EXPECT_EQ(tvtest::DarreraCaixa(), "Expected REL name for layer \"" + c.Cami("b2.img") +
                                          "\" (b2I.rel) already exists and it documents other rasters. For this "
                                          "reason the suggested REL name is \"" + nom + "\".");
}

TEST_F(NomsREL, ExtensionAndSuffixOfARel)
{
    relfix::Carpeta c("ext");
    struct Cas {
        const char *rel, *ext, *sufix;
    } casos[] = {{"rT.rel", ".pnt", "T.rel"}, {"ri.rel", ".img", "I.rel"}, {"rf.rel", ".tiff", "F.rel"},
                 {"rV.rel", ".vec", "V.rel"}, {"rC.rel", ".jpc", "C.rel"}};
    for (const Cas &k : casos) {
        EXPECT_STREQ(DonaExtensioDeNomREL(c.Cami(k.rel).c_str(), 1), k.ext) << k.rel;
        EXPECT_STREQ(DonaSufixRELDeNomREL(c.Cami(k.rel).c_str(), 1), k.sufix) << k.rel;
    }
    c.Fitxer("r.j2c", "x");
    EXPECT_STREQ(DonaExtensioDeNomREL(c.Cami("rC.rel").c_str(), 1), ".j2c");
    EXPECT_EQ(Caixes(), 0u);
    EXPECT_EQ(DonaExtensioDeNomREL(c.Cami("rQ.rel").c_str(), 0), nullptr);
    EXPECT_EQ(Caixes(), 0u);
    EXPECT_EQ(DonaExtensioDeNomREL(c.Cami("rQ.rel").c_str(), 1), nullptr);
    EXPECT_EQ(tvtest::DarreraCaixa(), "This program cannot consider '" + c.Cami("rQ.rel") + "' as a valid file name.");
    tvtest::ResetUser();
    std::string g = c.Fitxer("gI.rel", "[METADADES]\nhierarchyLevelName=##CapaFullDeGeoDatabase##\n");
    EXPECT_EQ(DonaExtensioDeNomREL(g.c_str(), 1), nullptr);
    EXPECT_EQ(DonaSufixRELDeNomREL(g.c_str(), 1), nullptr);
    std::string p = c.Fitxer("pI.rel", "[METADADES]\nhierarchyLevelName=##CapaFullPntDeTaula##\n");
    EXPECT_STREQ(DonaExtensioDeNomREL(p.c_str(), 1), ".pnt");
    EXPECT_STREQ(DonaSufixRELDeNomREL(p.c_str(), 1), "T.rel");
    EXPECT_EQ(Caixes(), 0u);
}

TEST_F(NomsREL, DataFilesOfARel)
{
    relfix::Carpeta c("llista");
    for (int i = 1; i <= 7; i++) {
        c.Fitxer("tm" + std::to_string(i) + ".img", "x");
        c.Fitxer("tm" + std::to_string(i) + ".doc", "ref. system : utm-31n\nref. units  : m\n");
    }
    char rel[MAX_PATH];
    strcpy(rel, c.Cami("tm1I.rel").c_str());
    char ext[8];
    NOM_FITXER_REL *llista = nullptr;
    uint32_t n = 0;
    ASSERT_NE(LlistaFitxersDadesDeREL(rel, ext, &llista, &n, LLISTA_REL_CERCA_DIRECTORI | LLISTA_REL_IDRISI), nullptr);
    EXPECT_EQ(n, 7u);
    EXPECT_STREQ(ext, ".img");
    EXPECT_EQ(std::string(rel), c.Cami("tmI.rel"));
    free(llista);

    // A band whose documentation disagrees is dropped, after a box when asked.
    c.Fitxer("tm4.doc", "ref. system : utm-30n\nref. units  : m\n");
    strcpy(rel, c.Cami("tm1I.rel").c_str());
    ASSERT_NE(LlistaFitxersDadesDeREL(rel, ext, &llista, &n,
                                      LLISTA_REL_CERCA_DIRECTORI | LLISTA_REL_IDRISI | LLISTA_REL_AVISA_BANDES),
              nullptr);
    EXPECT_EQ(n, 6u);
    ASSERT_EQ(Caixes(), 1u);
    EXPECT_NE(tvtest::DarreraCaixa().find("Reference system inconsistence (utm-31n and utm-30n)"), std::string::npos);
    free(llista);

    // A vector REL gives its one data file; a raster REL its band files.
    strcpy(rel, c.Cami("roadsA.rel").c_str());
    ASSERT_NE(LlistaFitxersDadesDeREL(rel, ext, &llista, &n, 0), nullptr);
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(std::string(llista[0]), c.Cami("roads.arc"));
    free(llista);
    c.Fitxer("setI.rel", RELBandes({"tm2.img", "*.img", "tm3.img"}));
    strcpy(rel, c.Cami("setI.rel").c_str());
    ASSERT_NE(LlistaFitxersDadesDeREL(rel, ext, &llista, &n, 0), nullptr);
    ASSERT_EQ(n, 3u);
    EXPECT_EQ(std::string(llista[0]), c.Cami("tm2.img"));
    EXPECT_EQ(std::string(llista[1]), "*.img");
    free(llista);
    strcpy(rel, c.Cami("xQ.rel").c_str());
    EXPECT_EQ(LlistaFitxersDadesDeREL(rel, ext, &llista, &n, 0), nullptr);
    EXPECT_EQ(n, 0u);
    EXPECT_STREQ(ext, "");
}

} // namespace
