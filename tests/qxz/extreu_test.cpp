#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <compat/paths.h>

#include "general/missatge.h"
#include "general/stb.h"
#include "general/temporal.h"
#include "qxz/extreu.h"
#include "qxz/qxz.h"
#include "ajuts_paquet.h"
#include "testenv.h"

namespace {

using tvpaquet::CreaPaquet;
using tvpaquet::Dades;
using tvpaquet::Membre;

std::string Win(const std::string &linux_path) { return compat::WindowsPath(linux_path); }

DIRECTORI_QXZ *Extreu(const std::string &desti, const std::string &paquet, int mode = 0,
                      FUNCIO_SOBREESCRIU_QXZ sobreescriu = nullptr, int flags = 0)
{
    return DescomprimeixFitxerQXZ(Win(desti).c_str(), Win(paquet).c_str(), mode, flags, nullptr, nullptr, nullptr,
                                  sobreescriu, 0, nullptr);
}

// The real message tables, in English, so that the boxes read as the user sees them.
void Taules()
{
    static bool fet = false;
    if (fet) return;
    std::string real = compat::WindowsPath(tvtest::ResFile("inst_qx10.exe"));
    ASSERT_EQ(IniciaStb(real.c_str(), 13), 0);
    CanviaIdiomaStb(IDIOMA_ANGLES);
    fet = true;
}

std::string TextsCaixes()
{
    std::string t;
    for (const auto &b : tvtest::User().boxes) t += b.text + "\n";
    return t;
}

TEST(ExtreuQXZ, WritesAndChecksEveryMember)
{
    Taules();
    tvtest::ResetUser();
    std::string base = tvtest::NewFolder("extreu_tot");
    std::vector<Membre> membres = {{"a.txt", Dades(40000, 1), 3},
                                   {"sub\\b.bin", Dades(3000, 2), 3},
                                   {"buit.txt", "", 3},
                                   {"C:\\dades\\c.txt", "c", 3}};
    std::string paquet = CreaPaquet(base, membres);
    std::string desti = base + "/desti";
    DIRECTORI_QXZ *d = Extreu(desti, paquet);
    ASSERT_NE(d, nullptr);
    const char *llocs[] = {"/a.txt", "/sub/b.bin", "/buit.txt", "/C$/dades/c.txt"};
    for (size_t i = 0; i < membres.size(); i++) {
        EXPECT_EQ(d->entrades[i].fitxer_de_treball, 1) << i;
        EXPECT_EQ(tvtest::ReadFile(desti + llocs[i]), membres[i].dades) << i;
    }
    EXPECT_TRUE(tvtest::User().boxes.empty()) << TextsCaixes();
    AlliberaDirectoriQXZ(d);
}

int NoSobreescriu(ENTRADA_QXZ *, void *) { return 0; }
int Sobreescriu(ENTRADA_QXZ *, void *) { return 1; }

TEST(ExtreuQXZ, ExistingFilesFollowTheOverwriteAnswer)
{
    struct Cas {
        FUNCIO_SOBREESCRIU_QXZ funcio;
        bool substituit;
    } casos[] = {{NoSobreescriu, false}, {Sobreescriu, true}, {nullptr, true}};
    int n = 0;
    for (const Cas &c : casos) {
        Taules();
        tvtest::ResetUser();
        std::string base = tvtest::NewFolder("sobreescriu" + std::to_string(n++));
        std::string paquet = CreaPaquet(base, {{"x.txt", "nou", 3}});
        std::string desti = base + "/desti";
        tvtest::WriteFile(desti + "/x.txt", "vell");
        DIRECTORI_QXZ *d = Extreu(desti, paquet, 0, c.funcio);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(tvtest::ReadFile(desti + "/x.txt"), c.substituit ? "nou" : "vell");
        EXPECT_EQ(d->entrades[0].fitxer_de_treball, c.substituit ? 1 : 0);
        AlliberaDirectoriQXZ(d);
    }
}

// The user decides about members that placement kinds 1 and 5 put outside the target; a silent run refuses.
TEST(ExtreuQXZ, OutsideTheTargetOnlyWithConsent)
{
    struct Cas {
        int resposta;  // 0: silent run
        bool escrit;
    } casos[] = {{IDYES, true}, {IDNO, false}, {0, false}};
    int n = 0;
    for (const Cas &c : casos) {
        Taules();
        tvtest::ResetUser();
        std::string base = tvtest::NewFolder("fora" + std::to_string(n++));
        std::string paquet = CreaPaquet(base, {{"..\\fora.txt", "f", 1}, {"dins.txt", "d", 1}});
        std::string desti = base + "/desti/sub";
        if (c.resposta) tvtest::User().QueueAnswer(c.resposta);
        else ModeMut = 1;
        DIRECTORI_QXZ *d = Extreu(desti, paquet);
        ModeMut = 0;
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(std::filesystem::exists(base + "/desti/fora.txt"), c.escrit);
        EXPECT_EQ(d->entrades[0].fitxer_de_treball, c.escrit ? 1 : 0);
        EXPECT_EQ(tvtest::ReadFile(desti + "/dins.txt"), "d");
        EXPECT_EQ(d->entrades[1].fitxer_de_treball, 1);
        if (c.resposta) {
            ASSERT_EQ(tvtest::User().boxes.size(), 1u);
            EXPECT_NE(tvtest::User().boxes[0].text.find("fora.txt"), std::string::npos);
        }
        AlliberaDirectoriQXZ(d);
    }
}

// The installer never asks: whatever would land outside its folder is refused with a message per member,
// in every mode it uses, and the rest is extracted.
TEST(ExtreuQXZ, InstallerRefusesOutsideMembersWithoutAsking)
{
    for (int mode : {0, 1}) {
        Taules();
        tvtest::ResetUser();
        std::string base = tvtest::NewFolder("instal" + std::to_string(mode));
        std::string paquet = CreaPaquet(base, {{"..\\fora.txt", "f", 1},
                                               {Win(base + "/intacte.txt"), "i", 5},
                                               {"dins.txt", "d", 1}});
        std::string desti = base + "/desti/sub";
        DIRECTORI_QXZ *d = Extreu(desti, paquet, mode, nullptr, EXTREU_QXZ_REFUSA_FORA);
        ASSERT_NE(d, nullptr);
        EXPECT_FALSE(std::filesystem::exists(base + "/desti/fora.txt"));
        EXPECT_FALSE(std::filesystem::exists(base + "/intacte.txt"));
        EXPECT_EQ(d->entrades[0].fitxer_de_treball, 0);
        EXPECT_EQ(d->entrades[1].fitxer_de_treball, 0);
        EXPECT_EQ(tvtest::ReadFile(desti + "/dins.txt"), "d");
        EXPECT_EQ(d->entrades[2].fitxer_de_treball, 1);
        std::string t = TextsCaixes();
        EXPECT_EQ(tvtest::User().boxes.size(), 2u) << t;
        EXPECT_NE(t.find("..\\fora.txt"), std::string::npos) << t;
        EXPECT_NE(t.find("outside the destination folder"), std::string::npos) << t;
        AlliberaDirectoriQXZ(d);
    }
}

TEST(ExtreuQXZ, DevicesAndEscapingPathsAreRefused)
{
    Taules();
    tvtest::ResetUser();
    std::string base = tvtest::NewFolder("refusats");
    std::string paquet = CreaPaquet(base, {{"CON.txt", "1", 3},
                                           {"dir\\aux", "2", 3},
                                           {"a\\..\\..\\escapa.txt", "3", 3},
                                           {"bo.txt", "4", 3}});
    std::string desti = base + "/desti";
    DIRECTORI_QXZ *d = Extreu(desti, paquet);
    ASSERT_NE(d, nullptr);
    for (int i = 0; i < 3; i++) EXPECT_EQ(d->entrades[i].fitxer_de_treball, 0) << i;
    EXPECT_FALSE(std::filesystem::exists(base + "/escapa.txt"));
    EXPECT_EQ(tvtest::ReadFile(desti + "/bo.txt"), "4");
    EXPECT_EQ(d->entrades[3].fitxer_de_treball, 1);
    EXPECT_EQ(tvtest::User().boxes.size(), 3u) << TextsCaixes();
    AlliberaDirectoriQXZ(d);
}

TEST(ExtreuQXZ, DamagedMembersAreNeverSuccess)
{
    struct Cas {
        uint32_t canvi_crc;
        uint8_t metode;
        const char *missatge;
        bool fitxer_escrit;
    } casos[] = {{0, METODE_QXZ_DEFLATE, nullptr, true},
                 {1, METODE_QXZ_DEFLATE, "CRC", true},
                 {0, 5, "compression method", false}};
    int n = 0;
    for (const Cas &c : casos) {
        Taules();
        tvtest::ResetUser();
        std::string base = tvtest::NewFolder("malmes" + std::to_string(n++));
        std::string dades = Dades(20000, 7);
        std::string paquet = CreaPaquet(base, {{"m.txt", dades, 3}});
        FILE *f = ObreFitxerQXZ(Win(paquet).c_str(), "rb");
        ASSERT_NE(f, nullptr);
        DIRECTORI_QXZ *d = LlegeixDirectoriQXZ(f);
        ASSERT_NE(d, nullptr);
        ENTRADA_QXZ &e = d->entrades[0];
        e.crc32 ^= c.canvi_crc;
        e.metode = c.metode;
        std::string sortida = base + "/m.txt";
        if (e.cami_disc != e.cami_paquet) std::free(e.cami_disc);
        e.cami_disc = strdup(Win(sortida).c_str());
        int r = DescomprimeixEntradaQXZ(&e, f, nullptr, nullptr, nullptr, nullptr);
        std::fclose(f);
        EXPECT_EQ(r, c.missatge ? 1 : 0);
        EXPECT_EQ(e.fitxer_de_treball, c.missatge ? 0 : 1);
        if (c.missatge) {
            ASSERT_EQ(tvtest::User().boxes.size(), 1u);
            EXPECT_NE(tvtest::User().boxes[0].text.find(c.missatge), std::string::npos);
        } else {
            EXPECT_TRUE(tvtest::User().boxes.empty()) << TextsCaixes();
        }
        if (c.fitxer_escrit) {
            EXPECT_EQ(tvtest::ReadFile(sortida), dades);
        }
        AlliberaDirectoriQXZ(d);
    }
}

TEST(ExtreuQXZ, ABrokenZipFailsWithOneMessage)
{
    Taules();
    tvtest::ResetUser();
    std::string base = tvtest::NewFolder("zip");
    tvtest::WriteFile(base + "/p.zip", "PK");
    EXPECT_EQ(Extreu(base + "/desti", base + "/p.zip"), nullptr);
    EXPECT_EQ(tvtest::User().boxes.size(), 1u);
}

TEST(ExtreuQXZ, DeviceNamesAndContainment)
{
    struct Dispositiu {
        const char *cami;
        int esperat;
    } dispositius[] = {{"CON", 1},         {"x\\con.txt", 1}, {"COM1.dat", 1}, {"lpt9", 1},  {"NUL .x", 1},
                       {"aux\\fitxer", 1}, {"COM0", 0},        {"CONSOLA", 0}, {"com10", 0}, {"a\\b.txt", 0}};
    for (const auto &c : dispositius) EXPECT_EQ(EsNomDispositiuCami(c.cami), c.esperat) << c.cami;

    struct Dins {
        const char *cami, *carpeta;
        int esperat;
    } dins[] = {
        {"C:\\out\\a.txt", "C:\\out", 1},       {"c:\\OUT\\x\\..\\a", "C:\\out", 1},
        {"C:\\out\\..\\a.txt", "C:\\out", 0},   {"C:\\outside\\a", "C:\\out", 0},
        {"C:\\out", "C:\\out", 0},              {"D:\\out\\a", "C:\\out", 0},
        {"a\\b.txt", nullptr, 1},               {"..\\b.txt", nullptr, 0},
        {"a\\..\\..\\b", "C:\\out", 0},         {"a.txt", "C:\\out", 1},
        {"\\\\srv\\s\\a", "\\\\srv\\s", 1},     {"\\\\srv\\t\\a", "\\\\srv\\s", 0},
        {"C:\\out\\...\\..\\..\\a", "C:\\out", 0}, {"", "C:\\out", 0},
    };
    for (const auto &c : dins)
        EXPECT_EQ(EsCamiDinsCarpeta(c.cami, c.carpeta), c.esperat) << c.cami << " in " << (c.carpeta ? c.carpeta : "");
}

TEST(ExtreuQXZ, RemovingWhatAnExtractionWrote)
{
    Taules();
    tvtest::ResetUser();
    std::string base = tvtest::NewFolder("esborra");
    std::string temporal = base + "/temp";
    std::filesystem::create_directories(temporal);
    ASSERT_EQ(DefineixDirectoriTemporal(Win(temporal).c_str()), 0);
    std::string paquet = CreaPaquet(base, {{"a\\b\\x.txt", "x", 3}, {"y.txt", "nou", 3}});
    std::string treball = temporal + "/treball";
    tvtest::WriteFile(treball + "/y.txt", "de l'usuari");
    DIRECTORI_QXZ *d = Extreu(treball, paquet, 0, NoSobreescriu);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->entrades[0].fitxer_de_treball, 1);
    EXPECT_EQ(EsborraFitxersDirectoriQXZ(d, nullptr), 0);
    EXPECT_FALSE(std::filesystem::exists(treball + "/a"));
    EXPECT_EQ(tvtest::ReadFile(treball + "/y.txt"), "de l'usuari");  // skipped, so not ours to remove
    EXPECT_TRUE(std::filesystem::exists(temporal));
    AlliberaDirectoriQXZ(d);

    // Only the files lying in the temporary folder itself.
    d = Extreu(temporal, CreaPaquet(base + "/p2", {{"z.txt", "z", 3}, {"d\\w.txt", "w", 3}}));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(EsborraFitxersTemporalsQXZ(d), 0);
    EXPECT_FALSE(std::filesystem::exists(temporal + "/z.txt"));
    EXPECT_TRUE(std::filesystem::exists(temporal + "/d/w.txt"));
    AlliberaDirectoriQXZ(d);
    AlliberaDirectoriTemporal();
}

TEST(ExtreuQXZ, ReadOnlyFileIsReplaced)
{
    Taules();
    tvtest::ResetUser();
    std::string base = tvtest::NewFolder("nomeslectura");
    std::string paquet = CreaPaquet(base, {{"x.txt", "nou", 3}});
    std::string desti = base + "/desti";
    tvtest::WriteFile(desti + "/x.txt", "vell");
    std::filesystem::permissions(desti + "/x.txt", std::filesystem::perms::owner_read);
    DIRECTORI_QXZ *d = Extreu(desti, paquet);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(tvtest::ReadFile(desti + "/x.txt"), "nou");
    EXPECT_EQ(d->entrades[0].fitxer_de_treball, 1);
    EXPECT_TRUE(tvtest::User().boxes.empty()) << TextsCaixes();
    AlliberaDirectoriQXZ(d);
}

} // namespace
