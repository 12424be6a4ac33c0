// The ArcSDE client library bound at run time, the password scrambling, the layer context, the connection
// descriptions and the connection cache, against the tests' stand-in library over PostGIS.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "general/LecQXPar.h"
#include "../general/servidors.h"
#include "sde_pg.h"

using namespace sdetest;

namespace {

// In sde.layers the fourth value is a mask of shape kinds: 2 for points, 4 for lines, 16 for
// polygons. The mask of mixta is 18, that is 2 + 16, to see which bit wins. The table dem is
// entered as a polygon layer and also in sde.raster_columns, to see that the raster entry takes
// precedence.
const char kCapesSDE[] =
    "CREATE TABLE punts (objectid integer PRIMARY KEY, nom varchar(20), shape geometry(Point, 25831));"
    "INSERT INTO punts VALUES (1, 'u', ST_SetSRID(ST_MakePoint(10, 20), 25831)),"
    " (2, 'dos', ST_SetSRID(ST_MakePoint(30, 5), 25831));"
    "CREATE TABLE rius (fid integer PRIMARY KEY, shape geometry(LineString));"
    "CREATE TABLE barris (fid integer PRIMARY KEY, shape geometry(Polygon));"
    "CREATE TABLE mixta (fid integer PRIMARY KEY, shape geometry);"
    "CREATE TABLE dem (fid integer PRIMARY KEY, raster integer, shape geometry);"
    "INSERT INTO sde.layers VALUES (1, 'punts', 'shape', 2, 25831), (2, 'rius', 'shape', 4, 0),"
    " (3, 'barris', 'shape', 16, 0), (4, 'mixta', 'shape', 18, 0), (5, 'dem', 'shape', 16, 0);"
    "INSERT INTO sde.raster_columns VALUES (1, 'dem', 'raster', NULL, 'elevacions');";

// Adds nothing to ProvaSDE; it gives these tests a suite name of their own.
class ConnexioSDE : public ProvaSDE {};

} // namespace

TEST(ClauSDE, LettersBytesAndMixing)
{
    // Each half of the byte becomes one letter counted from 'A', high half first: 4 gives 'E' and
    // 15 gives 'P'.
    const unsigned char b = 0x4F;
    char lletres[3];
    EXPECT_STREQ(ConverteixBytesALletres(lletres, &b, 1), "EP");
    unsigned char bytes[2];
    ConverteixLletresABytes(bytes, "EP");
    EXPECT_EQ(bytes[0], 0x4F);
    EXPECT_EQ(SumaPonderadaText("abc"), 1381);
    // The text holds the separators ';' and '=' and a byte above 127, which must come back
    // unchanged.
    const char *clau_text = "sec;ret=pa\xE7";
    for (const char *clau : {"talvera", "", "x"}) {
        unsigned char barrejat[32], tornat[32];
        size_t n = strlen(clau_text);
        // Mixing is its own inverse: a second pass with the same key restores the text. The length
        // passed leaves out the terminator, yet the result is read as a C string, so the function
        // itself has to end its output with a zero byte.
        BarrejaBitsAmbClau(barrejat, (const unsigned char *)clau_text, n, clau);
        BarrejaBitsAmbClau(tornat, barrejat, n, clau);
        EXPECT_EQ(std::string((char *)tornat), clau_text) << clau;
    }
}

TEST_F(ConnexioSDE, BindsOnceAndRefusesALibraryThatLacksAName)
{
    ASSERT_TRUE(Prepara(""));
    ASSERT_EQ(CarregaDLLSDE(), 0);
    // Loading fills the table FnSDE with the library's entry points, and the other tests call the
    // library through it.
    EXPECT_NE(FnSDE.SE_connection_create, nullptr);
    // Loaded: a second call does not look at the folder.
    remove((carpeta + "/sde.dll").c_str());
    EXPECT_EQ(CarregaDLLSDE(), 0);
    // Pointing at another library makes the next call load afresh, although one was already bound.
    PosaBibliotecaSDE(carpeta + "/incompleta", TALVERA_SDE_PG_INCOMPLETA);
    EXPECT_EQ(CarregaDLLSDE(), 1);
    // A library that lacks one name is given up entirely: a half-filled table of functions does
    // not count as loaded.
    EXPECT_EQ(EsCarregadaDLLSDE(), 0);
    auto caixes = Caixes();
    ASSERT_EQ(caixes.size(), 1u);
    // Finding the text at position 0 is a test for the beginning only; what follows the line break
    // is not pinned down.
    EXPECT_EQ(caixes[0].rfind("GetProcAddress(hLib, SE_stream_set_raster_constraint):\n", 0), 0u) << caixes[0];
}

TEST_F(ConnexioSDE, ADownloadedLibraryLoadsOnlyWithACarriedChecksum)
{
    ASSERT_TRUE(Prepara(""));
    // With no sde.dll in the folder, the loader has to turn to the download.
    remove((carpeta + "/sde.dll").c_str());
    std::string servidor = tvtest::NewFolder("servidor_actualitzacions");
    std::string dlls = servidor + "/v8/win32/dlls/";
    tvtest::WriteFile(dlls + "sde.dll", tvtest::ReadFile(TALVERA_SDE_PG));
    // The two companions are plain text, because what matters for them is that they pass the
    // checksum and arrive byte for byte.
    tvtest::WriteFile(dlls + "sg.dll", "companion one");
    tvtest::WriteFile(dlls + "pe.dll", "companion two");
    // The update server: the test's HTTP server gives the files of a folder under "/doc/" by their names.
    tvtest::Servidor http("servidor_http.py", {}, {{"TV_DOCS", dlls}});
    ASSERT_NE(http.Port(), 0) << "python3 is missing";
    // The download address is shared by the whole program, so the value it had is kept to be put
    // back.
    char anterior[260];
    CopiaCadenaAcotada(anterior, ParametresAplicacio.URLBaseDescarreguesRecursos, sizeof anterior);
    CopiaCadenaAcotada(ParametresAplicacio.URLBaseDescarreguesRecursos, ("http://127.0.0.1:" + std::to_string(http.Port()) + "/doc").c_str(), 260);
    // A failed ASSERT returns from the test at once; restoring in a destructor covers that path
    // too. The pointer refers to anterior, which is declared earlier and therefore outlives this
    // object.
    struct Restaura {
        const char *a;
        ~Restaura() { CopiaCadenaAcotada(ParametresAplicacio.URLBaseDescarreguesRecursos, a, 260); }
    } restaura{anterior};

    // Not carried: the download is refused and removed, with a message naming the library.
    OblidaSumesAdmesesDLLSDE();
    tvtest::User().answers.assign({IDYES});
    EXPECT_EQ(CarregaDLLSDE(), 1);
    // The refused file must not stay in the folder, where the next start would find and load it.
    EXPECT_FALSE(tvtest::ReadFile(carpeta + "/sde.dll").size());
    auto caixes = Caixes();
    ASSERT_FALSE(caixes.empty());
    EXPECT_NE(caixes.back().find("sde.dll"), std::string::npos) << ::testing::PrintToString(caixes);
    EXPECT_NE(caixes.back().find("checksum"), std::string::npos) << caixes.back();

    // Carried (the digests of sha256sum, a peer of our own digest): the three land and sde.dll loads.
    for (const char *f : {"sde.dll", "sg.dll", "pe.dll"}) {
        std::string suma = tvtest::CommandOutput("sha256sum " + tvtest::QuoteForCommand(dlls + f) + " | cut -c1-64");
        // The 65 characters are the 64 hexadecimal digits and the line break; a missing command
        // gives some other length.
        ASSERT_EQ(suma.size(), 65u) << "sha256sum (Debian package coreutils) is missing";
        AfegeixSumaAdmesaDLLSDE(suma.substr(0, 64).c_str());
    }
    // One Yes for each of the three files to be fetched.
    tvtest::User().answers.assign({IDYES, IDYES, IDYES});
    EXPECT_EQ(CarregaDLLSDE(), 0) << ::testing::PrintToString(Caixes());
    EXPECT_EQ(tvtest::ReadFile(carpeta + "/pe.dll"), "companion two");
    // The accepted digests outlive the test, so they are cleared for the tests that follow.
    OblidaSumesAdmesesDLLSDE();
}

TEST_F(ConnexioSDE, ContextClearCopyAndCompare)
{
    CAPA_SDE a, b;
    IniciaCapaSDE(&a);
    EXPECT_EQ(a.IdCapa, -1);
    EXPECT_EQ(a.CodiEPSGRaster, -1);
    // The cleared extent is inside out, its minimum huge and its maximum hugely negative, so that
    // the first real coordinate replaces both.
    EXPECT_EQ(a.EnvolupantREL.MinX, 2.9e301);
    EXPECT_EQ(a.EnvolupantREL.MaxY, -2.9e301);
    strcpy(a.Servidor, "s");
    strcpy(a.Taula, "GIS.ROADS");
    // The mark for a temporary REL moves with the copy instead of being duplicated: afterwards b
    // has it and a does not, which leaves a single owner.
    a.RelTemporal = 1;
    // Made-up handles: they only serve to see what the copy and the comparison do with them.
    a.hDlgProgres = (HWND)0x1234;
    a.Connexio = (SE_CONNECTION)0x5678;
    ReservaLlistaCapesSDE(&a, 2);
    ASSERT_EQ(a.NCapes, 2);
    strcpy(a.Capes[1].NomCapa, "ROADS");
    a.Capes[1].Tipus = 2;
    IniciaCapaSDE(&b);
    CopiaCapaSDE(&b, &a, 0);
    EXPECT_EQ(b.RelTemporal, 1);
    EXPECT_EQ(a.RelTemporal, 0);
    // The connection is not handed over; a copy has to call ConnectaSDE itself, so that the cache
    // counts it as a user.
    EXPECT_EQ(b.Connexio, nullptr);
    EXPECT_STREQ(b.Capes[1].NomCapa, "ROADS");
    // The copy took this mark away from a. It is set again so that the comparison below does not
    // differ on that account.
    a.RelTemporal = 1;
    // Handles and progress dialogs take no part.
    b.hDlgProgres = nullptr;
    EXPECT_EQ(ComparaCapaSDE(&a, &b), 0);
    // One differing member in one entry of the layer list is enough to make the contexts unequal.
    b.Capes[1].Tipus = 3;
    EXPECT_EQ(ComparaCapaSDE(&a, &b), 1);
    // Null arguments are treated differently by the two functions: two null rasters compare as
    // different, two null contexts as equal.
    EXPECT_EQ(ComparaRasterSDE(nullptr, nullptr), 1);
    EXPECT_EQ(ComparaCapaSDE(nullptr, nullptr), 0);
    // The password takes no part in the connection's identity.
    strcpy(b.Contrasenya, "x");
    EXPECT_EQ(ComparaConnexioSDE(&a, &b), 0);
    TancaCapaSDE(&a);
    TancaCapaSDE(&b);
    // Closing releases the layer list and brings its count back to zero.
    EXPECT_EQ(a.NCapes, 0);
}

TEST_F(ConnexioSDE, DescriptionKeepsAPasswordOnlyWhenAsked)
{
    ASSERT_TRUE(Prepara(""));
    CAPA_SDE capa;
    OmpleConnexio(&capa, "gis", "s3cr3t");
    std::string sds = carpeta + "/servidor.sds";
    // The layers are numbered from 1 in the file and from 0 in memory, so Capes[1] is written as
    // Layer2.
    ReservaLlistaCapesSDE(&capa, 2);
    strcpy(capa.Capes[0].NomCapa, "GIS.ROADS");
    capa.Capes[0].Tipus = 2;
    strcpy(capa.Capes[1].NomCapa, "GIS.DEM");
    capa.Capes[1].Tipus = 4;
    capa.DesarContrasenya = 0;
    ASSERT_EQ(EscriuConnexioSDE(tvtest::W(sds).c_str(), &capa, 0), 1);
    std::string text = tvtest::ReadFile(sds);
    // Both the key and the value must be absent: an empty or scrambled entry would also be wrong
    // when saving was not asked for.
    EXPECT_EQ(text.find("Contrasenya"), std::string::npos) << text;
    EXPECT_EQ(text.find("s3cr3t"), std::string::npos) << text;
    EXPECT_NE(text.find("Layer2=GIS.DEM"), std::string::npos) << text;
    CAPA_SDE llegida;
    IniciaCapaSDE(&llegida);
    // The reader takes the path from the context itself, so it has to be set before the call.
    CopiaCadenaAcotada(llegida.FitxerSDS, tvtest::W(sds).c_str(), MAX_PATH);
    ASSERT_EQ(LlegeixConnexioSDE(&llegida, 0), 1);
    EXPECT_STREQ(llegida.Contrasenya, "");
    EXPECT_EQ(llegida.DesarContrasenya, 0);
    EXPECT_STREQ(llegida.Usuari, "gis");
    // The connection and the layer list are read by separate calls; LlegeixConnexioSDE alone is
    // not relied on for the layers.
    LlegeixLlistaCapesSDS(&llegida);
    ASSERT_EQ(llegida.NCapes, 2);
    EXPECT_EQ(llegida.Capes[1].Tipus, 4);

    // Asked: kept scrambled, never in the clear, and read back.
    capa.DesarContrasenya = 1;
    ASSERT_EQ(EscriuConnexioSDE(tvtest::W(sds).c_str(), &capa, 0), 1);
    text = tvtest::ReadFile(sds);
    EXPECT_NE(text.find("DesarContrasenya=1"), std::string::npos) << text;
    EXPECT_EQ(text.find("s3cr3t"), std::string::npos) << text;
    // The file has just been rewritten. Without dropping the cached text, the next read could
    // still return the version without a password.
    OblidaFitxerINI(llegida.FitxerSDS);
    ASSERT_EQ(LlegeixConnexioSDE(&llegida, 0), 1);
    EXPECT_STREQ(llegida.Contrasenya, "s3cr3t");
    EXPECT_EQ(llegida.DesarContrasenya, 1);

    // Versions later than 1.1 are refused.
    for (auto [sub, esperat] : {std::pair{"2", 0}, std::pair{"0", 1}}) {
        tvtest::WriteFile(sds, std::string("[SDE]\nVers=1\nSubVers=") + sub + "\nServidor=s\n");
        OblidaFitxerINI(llegida.FitxerSDS);
        EXPECT_EQ(LlegeixConnexioSDE(&llegida, 1), esperat) << sub;
    }
    const char *llista[] = {"  ", "a"};
    // A blank name gives -2 even though the list holds the very same blanks at index 0. Otherwise
    // the index is returned, or -1 when nothing matches, and case matters.
    EXPECT_EQ(CercaNomEnLlista(2, llista, "  "), -2);
    EXPECT_EQ(CercaNomEnLlista(2, llista, "a"), 1);
    EXPECT_EQ(CercaNomEnLlista(2, llista, "A"), -1);
    // Blanks and tabs alone count as an instance that was not given.
    strcpy(capa.Instancia, " \t");
    EXPECT_EQ(ComprovaParametresConnexioSDE(&capa, 4), 0);
    auto caixes = Caixes();
    ASSERT_EQ(caixes.size(), 1u);
    EXPECT_EQ(caixes[0], "Parameter 'Instance' has not been indicated");
    TancaCapaSDE(&capa);
    TancaCapaSDE(&llegida);
}

TEST_F(ConnexioSDE, OneConnectionPerServerDatabaseAndUser)
{
    ASSERT_TRUE(Prepara(kCapesSDE));
    RegistreSDE registre(carpeta + "/sde.log");
    CAPA_SDE a, b;
    // The two contexts differ only in the password, which does not belong to the key of the cache,
    // so the second one must find the first one's connection.
    OmpleConnexio(&a, odbctest::kUsuariPG, "one");
    OmpleConnexio(&b, odbctest::kUsuariPG, "two");
    ASSERT_EQ(ConnectaSDE(&a, nullptr, 0), 0);
    ASSERT_EQ(ConnectaSDE(&b, nullptr, 0), 0);
    EXPECT_EQ(a.Connexio, b.Connexio);
    EXPECT_EQ(registre.Compta("connection_create"), 1);
    ASSERT_EQ(DonaNConnexionsMemoriaSDE(), 1u);
    // Each context that connects is counted as a user of the shared connection, so two contexts
    // give 2.
    EXPECT_EQ(DonaConnexioMemoriaSDE(0)->NUsos, 2);
    // The cache keeps no password.
    EXPECT_STREQ(DonaConnexioMemoriaSDE(0)->Contrasenya, "");
    // A copy is not connected; it connects through the cache.
    CAPA_SDE c;
    IniciaCapaSDE(&c);
    CopiaCapaSDE(&c, &a, 0);
    EXPECT_EQ(c.Connexio, nullptr);
    ASSERT_EQ(ConnectaSDE(&c, nullptr, 0), 0);
    EXPECT_EQ(registre.Compta("connection_create"), 1);
    TancaConnexionsSDE();
    // Three contexts used the connection, but it is a single one and is freed exactly once.
    EXPECT_EQ(registre.Compta("connection_free"), 1);
    EXPECT_EQ(DonaNConnexionsMemoriaSDE(), 0u);
    for (CAPA_SDE *k : {&a, &b, &c}) TancaCapaSDE(k);
}

TEST_F(ConnexioSDE, ARefusedPasswordIsAskedForAndKeptOnlyWhenTicked)
{
    ASSERT_TRUE(Prepara(""));
    // The semicolon separates the parts of a connection string, so a password that contains one
    // must reach the server whole.
    EXPECT_EQ(Psql("postgres", std::string("CREATE USER ") + odbctest::kUsuariPGClau + " PASSWORD 'bona;clau'"), "");
    Psql("postgres", "GRANT CONNECT ON DATABASE " + base + " TO " + odbctest::kUsuariPGClau);
    RegistreSDE registre(carpeta + "/sde.log");
    for (bool desar : {false, true}) {
        // The cache ignores the password, so a connection left from the first round would be
        // reused in the second and nothing would be asked.
        TancaConnexionsSDE();
        CAPA_SDE capa;
        OmpleConnexio(&capa, odbctest::kUsuariPGClau, "dolenta");
        std::string sds = carpeta + "/clau" + std::to_string(desar) + ".sds";
        CopiaCadenaAcotada(capa.FitxerSDS, tvtest::W(sds).c_str(), MAX_PATH);
        // The description must exist beforehand, because the ticked round is expected to store the
        // password in that file.
        ASSERT_EQ(EscriuConnexioSDE(capa.FitxerSDS, &capa, 0), 1);
        // Answers the box that reports the refused password; the actions queued below are for the
        // password dialog that follows.
        tvtest::User().answers.assign({IDOK});
        ASSERT_TRUE(tvtest::User().Queue("[CaixaRebrePasswordDlgBox] type 101 bona;clau"));
        if (desar) {
            // Control 104 is the tick that asks for the password to be kept; only the second round
            // sets it.
            ASSERT_TRUE(tvtest::User().Queue("[CaixaRebrePasswordDlgBox] check 104"));
        }
        ASSERT_TRUE(tvtest::User().Queue("[CaixaRebrePasswordDlgBox] click 1"));
        ASSERT_EQ(ConnectaSDE(&capa, nullptr, 0), 0);
        auto caixes = Caixes();
        ASSERT_EQ(caixes.size(), 1u);
        EXPECT_EQ(caixes[0], "Invalid user or password");
        std::string text = tvtest::ReadFile(sds);
        EXPECT_EQ(text.find("Contrasenya="), desar ? text.find("Contrasenya=") : std::string::npos) << text;
        if (desar) {
            EXPECT_NE(text.find("Contrasenya="), std::string::npos) << text;
        }
        // Holds in both rounds: even when the password is kept, it is not readable in the file.
        EXPECT_EQ(text.find("bona"), std::string::npos) << text;
        TancaCapaSDE(&capa);
    }
    // Neither the stand-in's record nor any box saw a password.
    EXPECT_EQ(registre.Text().find("bona"), std::string::npos);
    EXPECT_EQ(registre.Text().find("dolenta"), std::string::npos);

    // Cancelled: the connection fails and nothing is cached.
    TancaConnexionsSDE();
    CAPA_SDE capa;
    OmpleConnexio(&capa, odbctest::kUsuariPGClau, "");
    // Button 2 is the standard identifier of Cancel, as 1 in the rounds above is that of OK.
    ASSERT_TRUE(tvtest::User().Queue("[CaixaRebrePasswordDlgBox] click 2"));
    EXPECT_EQ(ConnectaSDE(&capa, nullptr, 0), 1);
    EXPECT_TRUE(Caixes().empty()); // an empty password is asked for without a box
    EXPECT_EQ(DonaNConnexionsMemoriaSDE(), 0u);
    TancaCapaSDE(&capa);
}

TEST_F(ConnexioSDE, ReturnCodesBecomeMessages)
{
    ASSERT_TRUE(Prepara(""));
    ASSERT_EQ(CarregaDLLSDE(), 0);
    // The four codes take different routes: -9 and -162 have messages of their own, -51 is shown
    // with the text the client library gives for it, and -12345 ends in the general message with
    // the bare number.
    InformaErrorSDE(-9);
    InformaErrorSDE(-162);
    InformaErrorSDE(-51);
    InformaErrorSDE(-12345);
    auto caixes = Caixes();
    ASSERT_EQ(caixes.size(), 4u);
    EXPECT_EQ(caixes[0], "Invalid user or password");
    EXPECT_EQ(caixes[1], "Invalid database");
    EXPECT_EQ(caixes[2], "ERROR (-51): \"Underlying DBMS error\"");
    EXPECT_EQ(caixes[3], "Error from SDE data extraction: -12345 \n(check miscellanea in the Talvera help to get the meaning)");
    // A database that is not there, and too many connections.
    CAPA_SDE capa;
    OmpleConnexio(&capa);
    strcpy(capa.Database, "no_hi_es");
    EXPECT_EQ(ConnectaSDE(&capa, nullptr, 0), 1);
    // Fills the context again, so that the second failure comes from the forced code and not from
    // the database name set above.
    OmpleConnexio(&capa);
    {
        // While this object lives, the named call returns the given code; the braces end its
        // effect straight after the attempt.
        ErrorsSDE errors("SE_connection_create=-7");
        EXPECT_EQ(ConnectaSDE(&capa, nullptr, 0), 1);
    }
    // Caixes() hands over the boxes since it was last called, so only the two of the failed
    // connections are left here.
    caixes = Caixes();
    ASSERT_EQ(caixes.size(), 2u);
    EXPECT_EQ(caixes[0], "Invalid database");
    EXPECT_NE(caixes[1].find("maximum number of server connections"), std::string::npos);
    // A failed connection leaves no entry in the cache, so a later attempt starts from scratch.
    EXPECT_EQ(DonaNConnexionsMemoriaSDE(), 0u);
}

TEST_F(ConnexioSDE, LayerListKindsAndExtensions)
{
    ASSERT_TRUE(Prepara(kCapesSDE));
    CAPA_SDE capa;
    OmpleConnexio(&capa);
    ASSERT_EQ(LlegeixLlistaCapesServidorSDE(&capa, nullptr, 0), 0);
    ASSERT_EQ(capa.NCapes, 5);
    // The names and kinds as psql reads the catalogue: points, lines, polygons, the first matching bit,
    // and the raster column's table.
    const char *noms[] = {"punts", "rius", "barris", "mixta", "dem"};
    // 1 is points, 2 lines, 3 polygons and 4 raster. For mixta, mask 18 contains both the point
    // and the polygon bit, and the point bit decides. For dem the mask says polygon, yet the
    // result is raster.
    const int tipus[] = {1, 2, 3, 1, 4};
    for (int i = 0; i < 5; i++) {
        EXPECT_STREQ(capa.Capes[i].NomCapa, noms[i]);
        EXPECT_EQ(capa.Capes[i].Tipus, tipus[i]) << noms[i];
    }
    // Reads the names back from the catalogue in order of layer number, so that the list written
    // out above is itself checked.
    EXPECT_EQ(Psql(base, "SELECT string_agg(table_name, ',' ORDER BY layer_id) FROM sde.layers"),
              "punts,rius,barris,mixta,dem\n");
    // The extension follows the kind found when connecting, so mixta, with its two kinds, becomes
    // a point file.
    for (auto [taula, ext] : {std::pair{"mixta", ".pnt"}, std::pair{"rius", ".arc"}, std::pair{"barris", ".pol"}}) {
        CAPA_SDE l;
        OmpleConnexio(&l);
        strcpy(l.Taula, taula);
        ASSERT_EQ(ConnectaCapaSDE(&l), 0) << taula;
        EXPECT_STREQ(DonaExtensioCapaSDE(&l), ext);
        EXPECT_STREQ(l.ColumnaEspacial, "shape");
        TancaCapaSDE(&l);
    }
    CAPA_SDE l;
    OmpleConnexio(&l);
    strcpy(l.Taula, "no_hi_es");
    // The server connection itself succeeds; the failure comes from looking the table up among the
    // layers.
    EXPECT_EQ(ConnectaCapaSDE(&l), 1);
    EXPECT_EQ(Caixes().back(), "The name of the layer is not in the list of available layers");
    TancaCapaSDE(&l);
    TancaCapaSDE(&capa);
}

// The cache is closed when the program ends: a child connects and ends without closing anything.
TEST_F(ConnexioSDE, TheCacheIsClosedAtTheEnd)
{
    ASSERT_TRUE(Prepara(""));
    RegistreSDE registre(carpeta + "/sde.log");
    // The child is a separate process, so the folder, the server and the database reach it through
    // the environment.
    setenv("TALVERA_SDE_PROVA_CARPETA", carpeta.c_str(), 1);
    setenv("TALVERA_SDE_PROVA_SERVIDOR", odbctest::DonaServidorPG().carpeta.c_str(), 1);
    setenv("TALVERA_SDE_PROVA_BASE", base.c_str(), 1);
    EXPECT_EQ(tvtest::RunChildTest("ConnexioSDEFill.DISABLED_ConnectsAndEnds"), 0);
    // The parent reads the record after the child has ended: one connection made and one freed,
    // although the child closes nothing itself.
    EXPECT_EQ(registre.Compta("connection_create"), 1);
    EXPECT_EQ(registre.Compta("connection_free"), 1);
}

// Disabled, so an ordinary run skips it: it needs the environment and the prefix that the parent
// test prepares.
TEST(ConnexioSDEFill, DISABLED_ConnectsAndEnds)
{
    ASSERT_TRUE(tvtest::AdoptParentPrefix());
    tvtest::OpenMessageTables();
    const char *carpeta = getenv("TALVERA_SDE_PROVA_CARPETA");
    ASSERT_NE(carpeta, nullptr);
    // A folder apart from the one the parent uses for its library.
    PosaBibliotecaSDE(std::string(carpeta) + "/fill");
    CAPA_SDE capa;
    IniciaCapaSDE(&capa);
    CopiaCadenaAcotada(capa.Servidor, getenv("TALVERA_SDE_PROVA_SERVIDOR"), sizeof capa.Servidor);
    CopiaCadenaAcotada(capa.Database, getenv("TALVERA_SDE_PROVA_BASE"), sizeof capa.Database);
    CopiaCadenaAcotada(capa.Usuari, odbctest::kUsuariPG, sizeof capa.Usuari);
    // Ends here on purpose without closing the context or the cache; the release at the end of the
    // program is what the parent counts.
    ASSERT_EQ(ConnectaSDE(&capa, nullptr, 0), 0);
}
