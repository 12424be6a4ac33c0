// Setting a rasterisation up from a vector file name: kind and mode by extension and object type, the
// messages of refused names, the output grid's documentation, the copy of a template grid, and the caption of
// cells without features.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "metadata/catgoria.h"
#include "metadata/docdvc.h"
#include "testenv.h"
#include "topogen/tirafila.h"

namespace tirafila_inicia_prova {
namespace {

// Checks how a vector file name becomes a rasterisation context, and which message appears when it
// cannot. SetUp gives each test an initialised context and an empty folder, where CapaVec writes
// small ASCII layers whose object type drives the result. Tests that need a fresh context midway
// release the member and initialise it again. Message boxes pile up in the test user until
// ResetUser clears them, so it runs before checks on exact texts. The caption test leaves the
// context alone and calls EsTipusVectorDoc on local documentation structures.
class IniciaTirafila : public ::testing::Test {
protected:
    tvtest::ResWorkFolder res_;
    void SetUp() override
    {
        ASSERT_TRUE(tvtest::OpenMessageTables());
        tvtest::ResetUser();
        dir = tvtest::NewFolder("inicia_tirafila");
        InicialitzaContextTirafila(&ct);
    }
    void TearDown() override
    {
        AlliberaContextTirafila(&ct);
        std::filesystem::remove_all(dir);
    }
    // Each text is closed by ";", so one box "X" reads "X;" and no boxes read "". Comparing the
    // whole string therefore also checks how many boxes were shown.
    std::string Caixes()
    {
        std::string s;
        for (auto &b : tvtest::User().boxes) s += b.text + ";";
        return s;
    }
    // An ASCII layer's documentation with this object type, written beside "<nom>.vec".
    std::string CapaVec(const char *nom, const char *objecte)
    {
        // Zeroed memory leaves the fields not set below empty or 0. The structure stays this
        // function's own after the write and is released below.
        DOC_VECTOR *d = (DOC_VECTOR *)calloc(1, sizeof(DOC_VECTOR));
        strcpy(d->titol, "Wells");
        strcpy(d->TipusId, "integer");
        d->CodiTipusId = 2;
        d->TipusFitxer = FITXER_DOC_ASCII;
        strcpy(d->TipusObjecte, objecte);
        strcpy(d->SistemaReferencia, "plane");
        strcpy(d->UnitatsReferencia, "m");
        d->UnitatDistancia = 1;
        // The four bounds differ and are exact in binary, so tests can compare them for equality
        // after the trip through the documentation file, and a swapped pair would show.
        d->MinX = 10.5;
        d->MaxX = 20.25;
        d->MinY = -3;
        d->MaxY = 7;
        strcpy(d->ErrorPosicio, "1 m");
        strcpy(d->resolucio, "0.1");
        const std::string w = tvtest::W(dir + "/" + nom);
        EXPECT_EQ(EscriuDocVector(d, (w + ".vec").c_str(), nullptr), 0) << Caixes();
        AlliberaDocVector(d);
        // The body holds only "0 0", so a bound such as MinX 10.5 can reach the context only from
        // the documentation.
        tvtest::WriteFile(dir + "/" + nom + ".vec", "0 0\r\n");
        // The name goes back without its extension, so callers can append ".vec", ".VEC" or
        // ".Vec".
        return w;
    }
    std::string dir;
    CONTEXT_TIRAFILA ct;
};

TEST_F(IniciaTirafila, KindAndModeByObjectTypeOfAsciiLayers)
{
    // The field mode_abans is the mode held before set-up: the "line" case starts zonal and must
    // still end in the line mode.
    struct Cas {
        const char *objecte;
        const char *extensio;  // as the name is given
        int32_t mode_abans;
        int32_t tipus, mode;
    } casos[] = {
        {"point", ".vec", 0, 6, MODE_TIRAFILA_PUNTS},
        {"node", ".VEC", 0, 6, MODE_TIRAFILA_PUNTS},
        {"line", ".Vec", MODE_TIRAFILA_ZONAL_POLIGONS, 5, MODE_TIRAFILA_LINIES},
        {"arc", ".vec", 0, 5, MODE_TIRAFILA_LINIES},
        // Only a polygon file (".pol") keeps a zonal mode; an ASCII layer of polygons takes mode 1.
        {"polygon", ".vec", MODE_TIRAFILA_ZONAL_POLIGONS, 4, MODE_TIRAFILA_POLIGONS},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.objecte);
        const std::string w = CapaVec(c.objecte, c.objecte);
        AlliberaContextTirafila(&ct);
        InicialitzaContextTirafila(&ct);
        ct.mode = c.mode_abans;
        // Stale flags go in as 0x7 and must come out as 0x80001: bits 0x2 and 0x4 are dropped and
        // 0x80000 is added.
        ct.flags = 0x7;
        // The margin and angle start non-zero so that the zeros expected below prove that set-up
        // resets them.
        ct.marge = 3;
        ct.angle = 1;
        ASSERT_EQ(IniciaContextTirafila(&ct, (w + c.extensio).c_str()), 0) << Caixes();
        EXPECT_EQ(ct.tipus_capa, c.tipus);
        EXPECT_EQ(ct.mode, c.mode);
        EXPECT_EQ(ct.flags, 0x80001u);
        EXPECT_STREQ(ct.extensio, ".vec");
        EXPECT_EQ(std::string(ct.nom_base), w);
        EXPECT_EQ(ct.marge, 0);
        EXPECT_EQ(ct.angle, 0.0);
        EXPECT_EQ(ct.mida_punt, 0.0);
        ASSERT_NE(ct.doc, nullptr);
        EXPECT_EQ(ct.doc->TipusFitxer, 1);
        EXPECT_STREQ(ct.doc->SistemaReferencia, "plane");
        EXPECT_STREQ(ct.doc->UnitatsReferencia, "m");
        EXPECT_EQ(ct.doc->UnitatDistancia, 1.0f);
        EXPECT_EQ(ct.doc->MinX, 10.5);
        EXPECT_EQ(ct.doc->MaxX, 20.25);
        EXPECT_EQ(ct.doc->MinY, -3.0);
        EXPECT_EQ(ct.doc->MaxY, 7.0);
        EXPECT_STREQ(ct.doc->ErrorPosicio, "1 m");
        EXPECT_STREQ(ct.doc->UnitatsValor, "unknown");
        EXPECT_STREQ(ct.doc->ErrorValor, "unknown");
        EXPECT_STREQ(ct.doc->ValorIndicador, "none");
        EXPECT_EQ(ct.doc->IndicadorNumeric, 0);
        // Plain set-up fills in the extent but no grid size; the template variant is what brings
        // columns and rows.
        EXPECT_EQ(ct.doc->columnes, 0);
    }
    EXPECT_EQ(Caixes(), "");
}

TEST_F(IniciaTirafila, RefusedNamesAndObjectTypes)
{
    // No layer is written under this name, so with ".vec" it passes the extension check and fails
    // on opening. The "surface" layer does exist and is refused for its object type instead.
    const std::string sense_doc = tvtest::W(dir + "/absent");
    const std::string superficie = CapaVec("surface", "surface");
    struct Cas {
        std::string fitxer;
        std::string caixa;
    } casos[] = {
        {tvtest::W(dir + "/roads"), "File name has not extension and it needs it.;"},
        {tvtest::W(dir + "/roads."), "File name has not extension and it needs it.;"},
        // A dot in a folder's name is no extension.
        {tvtest::W(dir + "/a.b/roads"), "File name has not extension and it needs it.;"},
        {tvtest::W(dir + "/roads.shp"),
         "This program cannot consider '" + tvtest::W(dir + "/roads.shp") + "' as a valid file name.;"},
        {tvtest::W(dir + "/roads.pntx"),
         "This program cannot consider '" + tvtest::W(dir + "/roads.pntx") + "' as a valid file name.;"},
        {sense_doc + ".vec", "Cannot open " + sense_doc + " file.;"},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.fitxer);
        tvtest::ResetUser();
        AlliberaContextTirafila(&ct);
        InicialitzaContextTirafila(&ct);
        EXPECT_EQ(IniciaContextTirafila(&ct, c.fitxer.c_str()), 1);
        EXPECT_EQ(Caixes(), c.caixa);
        // Refusals in this table must leave no output documentation in the context.
        EXPECT_EQ(ct.doc, nullptr);
    }
    tvtest::ResetUser();
    AlliberaContextTirafila(&ct);
    InicialitzaContextTirafila(&ct);
    EXPECT_EQ(IniciaContextTirafila(&ct, (superficie + ".vec").c_str()), 1);
    // A result of 0 from rfind with start 0 means the text begins with this phrase; the rest of
    // the message is left open.
    EXPECT_EQ(Caixes().rfind("Object type must be ", 0), 0u) << Caixes();
    // Whatever the failure left, the context is released whole (the sanitizers of the debug build watch).
}

TEST_F(IniciaTirafila, TemplateGridIsCopiedAndABadTypeIsAnInternalError)
{
    const std::string w = CapaVec("lakes", "polygon");
    // The type code and byte size stay 0 in the template, so the 2 and 2 expected below must be
    // derived from the name "integer".
    DOC_RASTER p = {};
    strcpy(p.TipusDades, "integer");
    // The figures agree with each other: 40 columns of 2 bytes make rows of 80, 40 × 0.25 spans X
    // from 10 to 20, and 30 × 0.25 gives 7.5 in Y. The layer's own extent starts at 10.5, so MinX
    // 10 shows that the template's bounds win.
    p.columnes = 40;
    p.files = 30;
    p.BytesFila = 80;
    p.AmpladaCella = p.AlcadaCella = 0.25;
    p.MinX = 10;
    p.MaxX = 20;
    p.MinY = 0;
    p.MaxY = 7.5;
    strcpy(p.resolucio, "0.25");
    ASSERT_EQ(IniciaContextTirafilaAmbDocRaster(&ct, (w + ".vec").c_str(), &p), 0) << Caixes();
    EXPECT_STREQ(ct.doc->TipusDades, "integer");
    EXPECT_EQ(ct.doc->CodiTipus, 2);
    EXPECT_EQ(ct.doc->BytesValor, 2);
    EXPECT_EQ(ct.doc->columnes, 40);
    EXPECT_EQ(ct.doc->files, 30);
    EXPECT_EQ(ct.doc->BytesFila, 80);
    EXPECT_EQ(ct.doc->AmpladaCella, 0.25);
    EXPECT_EQ(ct.doc->MinX, 10.0);
    EXPECT_EQ(ct.doc->MaxX, 20.0);
    EXPECT_EQ(ct.doc->MinY, 0.0);
    EXPECT_EQ(ct.doc->MaxY, 7.5);
    EXPECT_STREQ(ct.doc->resolucio, "0.25");
    EXPECT_EQ(Caixes(), "");

    AlliberaContextTirafila(&ct);
    InicialitzaContextTirafila(&ct);
    // The layer is the one that has just worked, so this failure comes from the template's type
    // name alone.
    strcpy(p.TipusDades, "quaternion");
    EXPECT_EQ(IniciaContextTirafilaAmbDocRaster(&ct, (w + ".vec").c_str(), &p), 1);
    EXPECT_NE(Caixes().find("Unexpected error in line"), std::string::npos) << Caixes();
    EXPECT_NE(Caixes().find("include\\topogen\\tirafila"), std::string::npos) << Caixes();

    // A failed set-up fails both variants.
    tvtest::ResetUser();
    AlliberaContextTirafila(&ct);
    InicialitzaContextTirafila(&ct);
    EXPECT_EQ(IniciaContextTirafilaAmbDocRaster(&ct, "roads.shp", &p), 1);
    // This name fails for its missing extension, before the null band could matter.
    EXPECT_EQ(IniciaContextTirafilaAmbBanda(&ct, "roads", nullptr, 0), 1);
    // Without a band the plain set-up is all.
    AlliberaContextTirafila(&ct);
    InicialitzaContextTirafila(&ct);
    EXPECT_EQ(IniciaContextTirafilaAmbBanda(&ct, (w + ".vec").c_str(), nullptr, 0), 0);
    EXPECT_EQ(ct.mode, MODE_TIRAFILA_POLIGONS);
}

TEST_F(IniciaTirafila, CaptionOfCellsWithoutFeatures)
{
    // An accepted type returns 0 and replaces the caption; "surface" returns 1 and must leave the
    // earlier text "before" untouched.
    struct Cas {
        const char *objecte;
        int resultat;
        const char *text;
    } casos[] = {
        {"point", 0, "Area without points"},   {"node", 0, "Area without points"},
        {"arc", 0, "Area without lines"},      {"line", 0, "Area without lines"},
        {"polygon", 0, "Area without polygons"}, {"surface", 1, "before"},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.objecte);
        DOC_RASTER r = {};
        strcpy(r.DefinicioIndicador, "before");
        DOC_VECTOR v = {};
        strcpy(v.TipusObjecte, c.objecte);
        EXPECT_EQ(EsTipusVectorDoc(&r, &v), c.resultat);
        EXPECT_STREQ(r.DefinicioIndicador, c.text);
    }
}

}  // namespace
}  // namespace tirafila_inicia_prova
