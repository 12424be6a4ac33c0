// Raster REL utilities: cell sizes and tolerances, band numbers, the files acceptable as bands, and
// joining single-band layers into a multiband REL, whose bands' own RELs go only once it is written.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

#include "rel/odbc_dbf.h"
#include "general/datfitx.h"
#include "general/ini.h"
#include "metadata/escriumd.h"
#include "metadata/llegeixmd.h"
#include "metadata/metadades.h"
#include "rel/BDGneric.h"
#include "metadata/mdraster.h"
#include "metadata/rasterrel.h"
#include "relfix.h"
#include "file_size_limit.h"

namespace {

// With the program's data folder, where the reference systems the layers name are found.
class RasterREL : public ::testing::Test {
protected:
    // The tests read the message boxes recorded in tvtest::User(), so the message tables are
    // opened and the record cleared before a test body runs.
    void SetUp() override
    {
        tvtest::ObreTaulesMissatges();
        tvtest::ResetUser();
    }
    // Built together with the fixture object, so the folder is in place before SetUp runs and
    // lasts until the fixture is destroyed.
    tvtest::ResWorkFolder res_;
};

// Checks the cell-size calculation first, then the two comparisons under it: cell sizes are held
// to a much finer tolerance than coordinates.
TEST_F(RasterREL, SquareCells)
{
    // Despite its name, quadrada is 1 when the cells are not square: it is the expected return
    // value, and it doubles as the number of boxes expected.
    struct Cas {
        double amplada, alcada;
        const char *unitats;
        int quadrada;
    } casos[] = {
        {1000, 999.9995, "m", 0}, // 1 and 0.9999995: within 1e-6
        {1000, 999.998, "m", 1},  // 2e-6 apart
        {1000, 1000, "m", 0},
    };
    for (const Cas &k : casos) {
        tvtest::ResetUser();
        // The envelope is divided into 1000 by 1000 cells, so a width of 1000 gives a cell of 1
        // and a height of 999.998 gives 0.999998, a gap of 2e-6 that is over the tolerance.
        ENVOLUPANT env{0, k.amplada, 0, k.alcada};
        double w = 0, h = 0;
        uint32_t flags = 0;
        EXPECT_EQ(CalculaMidaCellaIVerificaQuadrada(&w, &h, &env, 1000, 1000, k.unitats, &flags, "capa"), k.quadrada);
        // The size must be stored whichever way the comparison turns out, so it is checked in the
        // cases that warn too.
        EXPECT_DOUBLE_EQ(w, k.amplada / 1000);
        EXPECT_EQ(tvtest::User().boxes.size(), size_t(k.quadrada));
        if (k.quadrada) {
            EXPECT_NE(tvtest::DarreraCaixa().find("Pixel size from X: 1.00000000"), std::string::npos) << tvtest::DarreraCaixa();
            EXPECT_EQ(flags & MIDA_CELLA_CANCELADA, 0u); // the default answer is OK
        }
    }
    // With a count of zero no cell size can be worked out: the call must return 1, and must do so
    // with null outputs, null flags and a null layer name.
    ENVOLUPANT env{0, 10, 0, 10};
    EXPECT_EQ(CalculaMidaCellaIVerificaQuadrada(nullptr, nullptr, &env, 0, 10, "m", nullptr, nullptr), 1);
    // Degrees: a thousand times the factor from metres to degrees.
    EXPECT_EQ(SonIgualsMidesCella(1.0, 1.0 + 5e-9, "deg"), 1);
    // Together with the next line this brackets the tolerance for metres: a gap of 5e-9 is equal,
    // a gap of 2e-6 is not.
    EXPECT_EQ(SonIgualsMidesCella(1.0, 1.0 + 5e-9, "m"), 1);
    EXPECT_EQ(SonIgualsMidesCella(1.0, 1.0 + 2e-6, "m"), 0);
    // Coordinates in metres bear a wider gap than cell sizes: 5e-5 still counts as equal and 2e-4
    // does not, while 2e-6 was already too much for a cell.
    EXPECT_EQ(SonIgualsCoordenades(100.0, 100.00005, "m"), 1);
    EXPECT_EQ(SonIgualsCoordenades(100.0, 100.0002, "m"), 0);
}

// The number of a band depends on its name and on the sensor. Sentinel-2 has a band 8A besides
// band 8, so for that platform "08a" becomes 13, after band 12, while without platform data the
// same name gives plain 8.
TEST_F(RasterREL, BandNumbers)
{
    // "B4" does not begin with a digit and is expected to give 3, the position of the band at
    // index 2 counted from one, not the 4 in its name.
    struct Cas {
        const char *nom;
        bool sentinel;
        int32_t numero;
    } casos[] = {
        {"08a", true, 13}, {"08A.img", true, 13}, {"08a", false, 8}, {"B4", false, 3}, {"12", true, 12},
    };
    for (const Cas &k : casos) {
        SCOPED_TRACE(k.nom);
        // Three bands are created so that index 2, the one renamed and asked about below, exists.
        METADADES_CAPA *md = CreaMetadadesRaster(SRH_LOCAL, nullptr, "m", 3, nullptr, 2, 2, 1, 1, nullptr);
        ASSERT_TRUE(md);
        BD_GENERICA *bd = (BD_GENERICA *)md->taula.descriptor;
        // The band name is a heap string held by the descriptor, so the old one is freed and the
        // new one comes from strdup; a pointer to the literal in k.nom would not be a valid
        // replacement.
        free(bd->banda[2].nom);
        bd->banda[2].nom = strdup(k.nom);
        if (k.sentinel) {
            // Platform data is attached just for the Sentinel cases; the others keep what
            // CreaMetadadesRaster left, which is what separates the two "08a" results.
            md->VisioGeneral.AspectesTecnics.PlataformaInstrument = CreaInfoPlataformaInstrument();
            INFO_PLATAFORMA_INSTRUMENT *p = md->VisioGeneral.AspectesTecnics.PlataformaInstrument;
            ASSERT_TRUE(p);
            strcpy(p->PlatformShortName, "Sentinel");
            strcpy(p->PlatformSerialIdentifier, "2A");
            strcpy(p->InstrumentShortName, "MSI");
        }
        EXPECT_EQ(DonaNumeroBandaDeCapa(md, 2), k.numero);
        AlliberaMetadades(md);
    }
}

// The extension decides and its case does not matter, as ".JPEG" shows. These paths are not
// created here, so the answer has to come from the name.
TEST_F(RasterREL, FilesAcceptableAsBands)
{
    // Two refusals with different texts: a REL is not a layer name at all, while a .tif is turned
    // down as a kind of file that cannot be a band.
    struct Cas {
        const char *fitxer;
        int acceptable;
        const char *missatge;
    } casos[] = {
        {"c:\\d\\a.img", 1, ""},
        {"c:\\d\\a.JPEG", 1, ""},
        {"c:\\d\\aI.rel", 0, "aI.rel cannot be considered a valid layer name."},
        {"c:\\d\\a.tif", 0, "Currently, multiband files can only contain raster files."},
    };
    for (const Cas &k : casos) {
        tvtest::ResetUser();
        EXPECT_EQ(EsFitxerBandaAcceptable(k.fitxer, "Join"), k.acceptable) << k.fitxer;
        // An empty missatge skips the text check, so for accepted names the return value is what
        // is tested.
        if (*k.missatge) {
            EXPECT_NE(tvtest::DarreraCaixa().find(k.missatge), std::string::npos) << tvtest::DarreraCaixa();
        }
    }
}

// Two single-band layers a and b, each with its REL.
void RasterRELCapes(const relfix::Carpeta &c)
{
    for (const char *nom : {"a", "b"}) {
        // Twelve bytes fill the 4 by 3 raster described below at one byte a cell.
        tvtest::WriteFile(c.Linux() + "/" + nom + ".img", std::string(12, '\1'));
        std::string fitxer = c.Cami(std::string(nom) + ".img");
        METADADES_CAPA *md = CreaMetadadesRaster(SRH_LOCAL, "plane", "m", 1, fitxer.c_str(), 4, 3, 1, 1, nullptr);
        ASSERT_TRUE(md);
        // The image path is passed, not the REL's: the description of a.img ends up beside it as
        // aI.rel, the name the tests later read.
        ASSERT_EQ(EscriuMetadades(fitxer.c_str(), md, 0), 0) << tvtest::DarreraCaixa();
        AlliberaMetadades(md);
    }
}

// The join starts from the description of a, already read into memory, and adds b to it under a
// new REL name; the result is then judged from the file read back, not from md.
TEST_F(RasterREL, JoiningTwoLayers)
{
    relfix::Carpeta c("rasterrel_unio");
    RasterRELCapes(c);
    METADADES_CAPA *md = nullptr;
    ASSERT_EQ(LlegeixMetadades(c.Cami("aI.rel").c_str(), &md, nullptr, LLEGEIX_MD_AMB_SISTEMA_REFERENCIA), 0)
        << tvtest::DarreraCaixa();
    // The descriptor may be read as a BD_GENERICA because the table is of type BD_BANDES, so this
    // is checked before the join.
    ASSERT_EQ(md->taula.TipusBD, BD_BANDES);
    std::string multi = c.Cami("abI.rel"), b = c.Cami("b.img");
    // The array holds a pointer into b, so b must stay alive and unchanged until the join returns.
    const char *fitxers[] = {b.c_str()};
    ASSERT_EQ(AfegeixFitxersARELMultibanda(md, multi.c_str(), 1, fitxers, 4, 0, "Join"), 0) << tvtest::DarreraCaixa();
    AlliberaMetadades(md);
    // access gives 0 for a file that exists, so a nonzero result means b's own REL has gone.
    EXPECT_NE(access((c.Linux() + "/bI.rel").c_str(), F_OK), 0);
    METADADES_CAPA *llegit = nullptr;
    ASSERT_EQ(LlegeixMetadades(multi.c_str(), &llegit, nullptr, LLEGEIX_MD_AMB_SISTEMA_REFERENCIA), 0) << tvtest::DarreraCaixa();
    const BD_GENERICA *bd = (const BD_GENERICA *)llegit->taula.descriptor;
    ASSERT_TRUE(bd);
    ASSERT_EQ(bd->nBandes, 2u);
    // Order matters: the band already in md stays first and the added file follows. The names come
    // back as full paths.
    EXPECT_EQ(std::string(bd->banda[0].NomFitxer), c.Cami("a.img"));
    EXPECT_EQ(std::string(bd->banda[1].NomFitxer), b);
    AlliberaMetadades(llegit);
}

// The multiband REL cannot be written (a full disk: a file-size limit in a child): the join fails, and the
// band's own REL is still there.
TEST_F(RasterREL, AFailedJoinKeepsTheBandsRELs)
{
    relfix::Carpeta c("rasterrel_ple");
    RasterRELCapes(c);
    // Taken before the limited run, since the comparison at the end needs the exact earlier
    // content and not just proof that the file exists.
    const std::string vell = tvtest::ReadFile(c.Linux() + "/bI.rel");
    // The layers were written before this point because the limit would stop their files as well;
    // inside the child, only the join has to write.
    EXPECT_EQ(tvtest::RunUnderFileSizeLimit(64, [&] {
                  METADADES_CAPA *md = nullptr;
                  ASSERT_EQ(LlegeixMetadades(c.Cami("aI.rel").c_str(), &md, nullptr, LLEGEIX_MD_AMB_SISTEMA_REFERENCIA), 0);
                  ASSERT_NE(md, nullptr);
                  std::string multi = c.Cami("abI.rel"), b = c.Cami("b.img");
                  const char *fitxers[] = {b.c_str()};
                  EXPECT_EQ(AfegeixFitxersARELMultibanda(md, multi.c_str(), 1, fitxers, 4, 0, "Join"), 1);
              }),
              0);
    // Checked in the parent, on what the child left on disk: a join that removed b's REL before
    // finishing the multiband one would fail here.
    EXPECT_EQ(tvtest::ReadFile(c.Linux() + "/bI.rel"), vell);
}

} // namespace

namespace {

// Joined, then separated again: each file gets its own REL back and the multiband REL goes.
TEST_F(RasterREL, SeparatingEveryFile)
{
    relfix::Carpeta c("rasterrel_separa");
    RasterRELCapes(c);
    METADADES_CAPA *md = nullptr;
    ASSERT_EQ(LlegeixMetadades(c.Cami("aI.rel").c_str(), &md, nullptr, LLEGEIX_MD_AMB_SISTEMA_REFERENCIA), 0);
    std::string multi = c.Cami("abI.rel"), b = c.Cami("b.img");
    const char *fitxers[] = {b.c_str()};
    ASSERT_EQ(AfegeixFitxersARELMultibanda(md, multi.c_str(), 1, fitxers, 4, 0, "Join"), 0) << tvtest::DarreraCaixa();
    AlliberaMetadades(md);
    // The multiband layer is now a's description (an existing REL would be written over only when allowed).
    std::remove((c.Linux() + "/aI.rel").c_str());
    // With -1 every band is separated, so none is left to describe and the multiband REL is
    // expected to disappear.
    ASSERT_EQ(SeparaFitxersDeRELMultibanda(multi.c_str(), -1, nullptr), 0) << tvtest::DarreraCaixa();
    EXPECT_NE(access((c.Linux() + "/abI.rel").c_str(), F_OK), 0);
    for (const char *nom : {"a", "b"}) {
        METADADES_CAPA *m = nullptr;
        std::string rel = c.Cami(std::string(nom) + "I.rel");
        ASSERT_EQ(LlegeixMetadades(rel.c_str(), &m, nullptr, LLEGEIX_MD_AMB_SISTEMA_REFERENCIA), 0) << nom << tvtest::DarreraCaixa();
        const BD_GENERICA *bd = (const BD_GENERICA *)m->taula.descriptor;
        ASSERT_TRUE(bd);
        // One band naming its own image shows that the description was really split, not copied
        // whole under two names.
        ASSERT_EQ(bd->nBandes, 1u);
        EXPECT_EQ(std::string(bd->banda[0].NomFitxer), c.Cami(std::string(nom) + ".img"));
        AlliberaMetadades(m);
    }
}

// A band file that lies outside the multiband REL's folder gets no REL written beside it: its band stays
// in the multiband REL, after message 620.
TEST_F(RasterREL, SeparationWritesNothingOutsideTheFolder)
{
    // The base layer a lies in the first folder and the joined file x in the second, so the
    // multiband REL in c has one band inside its folder and one outside.
    relfix::Carpeta c("rasterrel_dins"), fora("rasterrel_fora");
    RasterRELCapes(c);
    tvtest::WriteFile(fora.Linux() + "/x.img", std::string(12, '\1'));
    std::string x = fora.Cami("x.img");
    METADADES_CAPA *mx = CreaMetadadesRaster(SRH_LOCAL, "plane", "m", 1, x.c_str(), 4, 3, 1, 1, nullptr);
    ASSERT_TRUE(mx);
    ASSERT_EQ(EscriuMetadades(x.c_str(), mx, 0), 0);
    AlliberaMetadades(mx);
    METADADES_CAPA *md = nullptr;
    ASSERT_EQ(LlegeixMetadades(c.Cami("aI.rel").c_str(), &md, nullptr, LLEGEIX_MD_AMB_SISTEMA_REFERENCIA), 0);
    std::string multi = c.Cami("axI.rel");
    const char *fitxers[] = {x.c_str()};
    ASSERT_EQ(AfegeixFitxersARELMultibanda(md, multi.c_str(), 1, fitxers, 4, 0, "Join"), 0) << tvtest::DarreraCaixa();
    AlliberaMetadades(md);
    // The join removes x's REL even in the other folder. This has to hold first, or finding no
    // xI.rel after the separation would prove nothing.
    ASSERT_NE(access((fora.Linux() + "/xI.rel").c_str(), F_OK), 0);
    std::remove((c.Linux() + "/aI.rel").c_str());
    // Clears the boxes so that the search below sees just what the separation says.
    tvtest::ResetUser();
    // A band that must stay is reported but is not a failure: the call still returns 0.
    EXPECT_EQ(SeparaFitxersDeRELMultibanda(multi.c_str(), -1, nullptr), 0) << tvtest::DarreraCaixa();
    EXPECT_NE(access((fora.Linux() + "/xI.rel").c_str(), F_OK), 0);
    // The whole record is searched because the message about the band need not be the last box.
    bool dit = false;
    for (const auto &caixa : tvtest::User().boxes)
        if (caixa.text.find("It is not possible to emancipate band") != std::string::npos) dit = true;
    EXPECT_TRUE(dit) << tvtest::DarreraCaixa();
    METADADES_CAPA *m = nullptr;
    ASSERT_EQ(LlegeixMetadades(multi.c_str(), &m, nullptr, LLEGEIX_MD_AMB_SISTEMA_REFERENCIA), 0) << tvtest::DarreraCaixa();
    const BD_GENERICA *bd = (const BD_GENERICA *)m->taula.descriptor;
    ASSERT_TRUE(bd);
    // Two bands went in and one remains: a has left for its own REL, and x is the one kept.
    ASSERT_EQ(bd->nBandes, 1u);
    // Compared as files and not as text, so the test does not depend on how the path to another
    // folder is spelled in the REL.
    EXPECT_EQ(EsMateixFitxer(bd->banda[0].NomFitxer, x.c_str(), 0, nullptr), 1) << bd->banda[0].NomFitxer;
    AlliberaMetadades(m);
}

} // namespace

namespace {

// A multiband REL named after the files' common beginning; the files' own RELs go once it is written.
// A REL given without flag 1 or 2 is refused.
TEST_F(RasterREL, CreatingAMultibandREL)
{
    relfix::Carpeta c("rasterrel_crea");
    // The names share "zona_", which with the "I.rel" ending gives the zona_I.rel read below.
    for (const char *nom : {"zona_1", "zona_2"}) {
        tvtest::WriteFile(c.Linux() + "/" + nom + ".img", std::string(12, '\1'));
        std::string fitxer = c.Cami(std::string(nom) + ".img");
        METADADES_CAPA *md = CreaMetadadesRaster(SRH_LOCAL, "plane", "m", 1, fitxer.c_str(), 4, 3, 1, 1, nullptr);
        ASSERT_TRUE(md);
        ASSERT_EQ(EscriuMetadades(fitxer.c_str(), md, 0), 0);
        AlliberaMetadades(md);
    }
    std::string f1 = c.Cami("zona_1.img"), f2 = c.Cami("zona_2.img");
    const char *fitxers[] = {f1.c_str(), f2.c_str()};
    // A null REL name asks for the name to be derived from the files; flags may be 0 in this form.
    ASSERT_EQ(CreaRELMultibanda(nullptr, 2, fitxers, 0), 0) << tvtest::DarreraCaixa();
    EXPECT_NE(access((c.Linux() + "/zona_1I.rel").c_str(), F_OK), 0);
    EXPECT_NE(access((c.Linux() + "/zona_2I.rel").c_str(), F_OK), 0);
    METADADES_CAPA *m = nullptr;
    ASSERT_EQ(LlegeixMetadades(c.Cami("zona_I.rel").c_str(), &m, nullptr, LLEGEIX_MD_AMB_SISTEMA_REFERENCIA), 0)
        << tvtest::DarreraCaixa();
    const BD_GENERICA *bd = (const BD_GENERICA *)m->taula.descriptor;
    ASSERT_TRUE(bd);
    EXPECT_EQ(bd->nBandes, 2u);
    AlliberaMetadades(m);

    tvtest::ResetUser();
    // Same files and flags as before, but now with a REL name, which makes flags 0 invalid: the
    // call returns 1 and the box quotes the value.
    EXPECT_EQ(CreaRELMultibanda(c.Cami("zona_I.rel").c_str(), 2, fitxers, 0), 1);
    EXPECT_NE(tvtest::DarreraCaixa().find(": flags=0. Invalid option."), std::string::npos) << tvtest::DarreraCaixa();
}

} // namespace
