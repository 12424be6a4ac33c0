// GDAL's data folder for the MrSID library: which GDAL_DATA setting is kept, that only the user's
// environment is ever written, and the tables downloaded from a local server and unpacked by the package
// reader, a member that would land outside its folder refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <windows.h>

#include "testenv.h"
#include "tiff/gdaldata.h"
#include "../general/obre_taules.h"
#include "../general/servidors.h"

namespace {

// Runs EscriuVariableEntorn and PreparaDadesGDAL against the GDAL_DATA value of two registry keys,
// the machine's, named here, and the user's "Environment". Both keys are process-wide state, so
// the fixture empties them before and after each test. A test writes the settings it needs, points
// the download address at a server or at a dead port, queues the answers to the expected questions
// and only then calls the product. What it checks afterwards is the registry, the files on disk
// and the boxes shown.
const char kClauMaquinaGDAL[] = "System\\CurrentControlSet\\Control\\Session Manager\\Environment";

// The value, or "(none)".
std::string LlegeixRegistre(HKEY arrel, const char *clau)
{
    HKEY k;
    if (RegOpenKeyExA(arrel, clau, 0, KEY_QUERY_VALUE, &k) != ERROR_SUCCESS) return "(none)";
    // Zero-filled, so a shorter value stored without its terminator still ends. A value over 600
    // bytes fails the query and reads as "(none)".
    char valor[600] = "";
    DWORD mida = sizeof valor, tipus = 0;
    LONG r = RegQueryValueExA(k, "GDAL_DATA", nullptr, &tipus, reinterpret_cast<BYTE *>(valor), &mida);
    RegCloseKey(k);
    return r == ERROR_SUCCESS ? std::string(valor) : "(none)";
}

// The ASSERT needs a void function and leaves only this helper: after a failure the calling test
// goes on.
void EscriuRegistre(HKEY arrel, const char *clau, const std::string &valor)
{
    HKEY k;
    ASSERT_EQ(RegCreateKeyExA(arrel, clau, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &k, nullptr), ERROR_SUCCESS);
    // REG_SZ data counts its final zero, hence size + 1.
    RegSetValueExA(k, "GDAL_DATA", 0, REG_SZ, reinterpret_cast<const BYTE *>(valor.c_str()), DWORD(valor.size() + 1));
    RegCloseKey(k);
}

// A missing key or value is the normal case here, so neither is reported.
void EsborraRegistre(HKEY arrel, const char *clau)
{
    HKEY k;
    if (RegOpenKeyExA(arrel, clau, 0, KEY_SET_VALUE, &k) != ERROR_SUCCESS) return;
    RegDeleteValueA(k, "GDAL_DATA");
    RegCloseKey(k);
}

// Changes the product's global buffer, cutting an address that does not fit. TearDown empties it.
void PosaAdrecaDescarregues(const std::string &adreca)
{
    snprintf(AdrecaLlocDescarregues, sizeof AdrecaLlocDescarregues, "%s", adreca.c_str());
}

class DadesGDAL : public ::testing::Test {
  protected:
    void SetUp() override
    {
        tvtest::ObreTaulesMissatges();
        tvtest::ResetUser();
        dir = tvtest::NewFolder("gdaldata");
        Neteja();
    }
    void TearDown() override
    {
        Neteja();
        AdrecaLlocDescarregues[0] = 0;
    }
    // Deletes real settings from the registry of the environment the tests run in. The machine key
    // can only be changed with write access to HKEY_LOCAL_MACHINE.
    void Neteja()
    {
        EsborraRegistre(HKEY_LOCAL_MACHINE, kClauMaquinaGDAL);
        EsborraRegistre(HKEY_CURRENT_USER, "Environment");
    }
    // A folder with the tables (or without), as a product path.
    std::string Carpeta(const std::string &nom, bool amb_taules)
    {
        std::string c = tvtest::NewFolder("gdaldata_" + nom);
        if (amb_taules) tvtest::WriteFile(c + "/gcs.csv", "COORD_REF_SYS_CODE\n");
        return tvtest::W(c);
    }
    std::string dir;
};

// A usable machine folder wins over the user's setting; an unusable one gives way to the program's
// folder, which then goes to the user's key. In "maquina_inutil" the machine value stays and the
// user value becomes the program's.
TEST_F(DadesGDAL, QuinValorEsMantenIQueNomesEsEscriuElDeLUsuari)
{
    struct Cas {
        const char *nom;
        int maquina, usuari; // 0 none, 1 a usable folder, 2 a folder without the tables
        bool queda_maquina;  // the machine's folder ends in the buffer
        bool queda_usuari;   // the user's old folder stays
    } casos[] = {
        {"res", 0, 0, false, false},
        {"maquina_util", 1, 0, true, false},
        {"maquina_inutil", 2, 0, false, false},
        {"usuari_util", 0, 1, false, true},
        {"usuari_inutil", 0, 2, false, false},
        {"maquina_util_usuari_inutil", 1, 2, true, true},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.nom);
        Neteja();
        std::string maquina = c.maquina ? Carpeta(std::string(c.nom) + "_m", c.maquina == 1) : "";
        std::string usuari = c.usuari ? Carpeta(std::string(c.nom) + "_u", c.usuari == 1) : "";
        if (c.maquina) EscriuRegistre(HKEY_LOCAL_MACHINE, kClauMaquinaGDAL, maquina);
        if (c.usuari) EscriuRegistre(HKEY_CURRENT_USER, "Environment", usuari);
        // In and out: it enters with the program's folder and leaves with the one in force, so it
        // needs room for any path.
        char valor[MAX_PATH] = "C:\\Programa\\gdalLibs\\share\\gdal";
        EXPECT_EQ(EscriuVariableEntorn("GDAL_DATA", valor), 0);
        // The machine's setting is never written.
        EXPECT_EQ(LlegeixRegistre(HKEY_LOCAL_MACHINE, kClauMaquinaGDAL), c.maquina ? maquina : "(none)");
        // The machine is tested first because the last case sets both flags: its buffer takes the
        // machine's folder while the user's value is merely left alone.
        if (c.queda_maquina) EXPECT_EQ(std::string(valor), maquina);
        else if (c.queda_usuari) EXPECT_EQ(std::string(valor), usuari);
        else EXPECT_EQ(std::string(valor), "C:\\Programa\\gdalLibs\\share\\gdal");
        EXPECT_EQ(LlegeixRegistre(HKEY_CURRENT_USER, "Environment"),
                  c.queda_usuari || (c.usuari && c.queda_maquina) ? usuari
                  : c.queda_maquina                               ? "(none)"
                                                                  : "C:\\Programa\\gdalLibs\\share\\gdal");
    }
    EXPECT_TRUE(tvtest::User().boxes.empty());
}

TEST_F(DadesGDAL, UnaAltraCarpetaUtilNoDescarregaRes)
{
    std::string altra = Carpeta("altra", true);
    EscriuRegistre(HKEY_CURRENT_USER, "Environment", altra);
    std::string programa = tvtest::NewFolder("gdaldata_programa");
    // Nothing is expected to answer on this port, so success cannot come from a download.
    PosaAdrecaDescarregues("http://127.0.0.1:1/doc");
    EXPECT_EQ(PreparaDadesGDAL(tvtest::W(programa).c_str()), 0);
    EXPECT_TRUE(tvtest::User().boxes.empty());
    EXPECT_EQ(tvtest::CommandOutput("ls -A " + tvtest::QuoteForCommand(programa)), "");
}

TEST_F(DadesGDAL, DescarregaIDesempaquetaDinsLaCarpeta)
{
    // The archive on a local server: the tables, and a member that tries to leave the folder.
    std::string docs = tvtest::NewFolder("gdaldata_docs");
    // Errors are folded into the output, so the empty string expected below also proves that
    // python3 ran cleanly.
    std::string ordre = "cd " + tvtest::QuoteForCommand(docs) +
                        " && python3 -c \"import zipfile; z=zipfile.ZipFile('shareGDAL.zip','w'); "
                        "z.writestr('share/gdal/gcs.csv','COORD_REF_SYS_CODE\\n'); "
                        "z.writestr('../fora.txt','x'); z.close()\" 2>&1";
    ASSERT_EQ(tvtest::CommandOutput(ordre), "");
    tvtest::Servidor http("servidor_http.py", {}, {{"TV_DOCS", docs}});
    ASSERT_NE(http.Port(), 0);
    PosaAdrecaDescarregues(http.Url("/doc"));
    std::string programa_linux = tvtest::NewFolder("gdaldata_prog");
    std::string programa = tvtest::W(programa_linux);
    // Must be queued before the call, which asks while it runs.
    tvtest::User().QueueAnswer(IDYES); // the download is asked for first
    EXPECT_EQ(PreparaDadesGDAL(programa.c_str()), 0);
    EXPECT_EQ(LlegeixRegistre(HKEY_CURRENT_USER, "Environment"), programa + "\\gdalLibs\\share\\gdal");
    EXPECT_EQ(tvtest::ReadFile(programa_linux + "/gdalLibs/share/gdal/gcs.csv"), "COORD_REF_SYS_CODE\n");
    // Unpacking starts in gdalLibs, so "../fora.txt" would land in the program folder, where it is
    // looked for.
    EXPECT_EQ(fopen((programa_linux + "/fora.txt").c_str(), "rb"), nullptr);
    // A second preparation finds the tables.
    tvtest::ResetUser();
    // No answer is queued this time.
    EXPECT_EQ(PreparaDadesGDAL(programa.c_str()), 0);
    EXPECT_TRUE(tvtest::User().boxes.empty());
}

TEST_F(DadesGDAL, DescarregaRefusadaNoEscriuRes)
{
    std::string programa_linux = tvtest::NewFolder("gdaldata_refusa");
    PosaAdrecaDescarregues("http://127.0.0.1:1/doc");
    tvtest::User().QueueAnswer(IDNO);
    // Refusing gives 1, where success gives 0.
    EXPECT_EQ(PreparaDadesGDAL(tvtest::W(programa_linux).c_str()), 1);
    EXPECT_EQ(tvtest::CommandOutput("ls -A " + tvtest::QuoteForCommand(programa_linux)), "");
}

} // namespace
