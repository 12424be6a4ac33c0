// Extraction where POSIX gives the means: links already in the target, and a disk that fills up, played
// by a file-size limit in a forked child.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#include <unistd.h>

#include "general/missatge.h"
#include "qxz/extreu.h"
#include "qxz/qxz.h"
#include "ajuts_extreu.h"
#include "ajuts_paquet.h"
#include "file_size_limit.h"
#include "testenv.h"

TEST(ExtreuQXZ, WritingOverAPackageOnAFullDiskKeepsTheOldOne)
{
    Taules();
    std::string base = tvtest::NewFolder("disc_ple");
    tvtest::WriteFile(base + "/gran.bin", tvpaquet::Dades(3 << 20, 5));
    for (const char *nom : {"/vell.zip", "/vell.qxz"}) {
        std::string vell = "paquet antic que ha de quedar";
        tvtest::WriteFile(base + nom, vell);
        // A file-size limit stands for a disk that fills up.
        EXPECT_EQ(tvtest::RunUnderFileSizeLimit(1 << 20, [&] {
                      DIRECTORI_QXZ *d = static_cast<DIRECTORI_QXZ *>(std::calloc(1, sizeof(DIRECTORI_QXZ)));
                      d->versio_major = 1;
                      d->capacitat = 1;
                      d->entrades = static_cast<ENTRADA_QXZ *>(std::calloc(2, sizeof(ENTRADA_QXZ)));
                      d->entrades[0].cami_disc = strdup(W(base + "/gran.bin").c_str());
                      d->entrades[0].cami_paquet = strdup("gran.bin");
                      d->n_entrades = 1;
                      EXPECT_NE(EscriuPaquet(W(base + nom).c_str(), d, 1, nullptr, nullptr), 0);
                  }),
                  0)
            << nom;
        EXPECT_EQ(tvtest::ReadFile(base + nom), vell) << nom;
        for (const std::string &f : Fitxers(base)) EXPECT_EQ(f.find(".tmp"), std::string::npos) << f;
    }
}

// Links already in the target lead no member out of it, in every mode and for both package kinds: a
// member under a folder link that leaves the target is refused, a file link is itself replaced and what it
// leads to is left alone, and a link that stays inside the target is followed.
TEST(ExtreuQXZ, LinksInTheTargetLeadNothingOutOfIt)
{
    Taules();
    namespace fs = std::filesystem;
    struct Cas {
        const char *paquet;
        int mode;
    } casos[] = {{"p.qxz", 0}, {"p.qxz", 1}, {"p.qxz", 2}, {"p.qxz", 3}, {"p.zip", 0}, {"p.qxzx", 0}};
    struct Membre {
        const char *nom;
        const char *on;  // where it lands, under the target; null when refused
    } membres[] = {
        {"sub\\x.txt", nullptr},        // sub leads to a folder outside
        {"f.txt", "f.txt"},             // f.txt leads to a file outside
        {"lnk\\y.txt", "dins/y.txt"},   // lnk leads to a folder inside
        {"dins\\cap\\z.txt", nullptr},  // a link deeper down climbs out
        {"SUB\\w.txt", nullptr},        // the same folder link, named in another case
        {"bo.txt", "bo.txt"},
    };
    int n = 0;
    for (const Cas &c : casos) {
        tvtest::ResetUser();
        std::string base = tvtest::NewFolder("enllacos" + std::to_string(n++));
        std::string fora = base + "/fora", desti = base + "/desti";
        tvtest::WriteFile(fora + "/f.txt", "de fora");
        fs::create_directories(desti + "/dins");
        fs::create_directory_symlink(fora, desti + "/sub");
        fs::create_symlink(fora + "/f.txt", desti + "/f.txt");
        fs::create_directory_symlink("dins", desti + "/lnk");
        fs::create_directory_symlink("../../fora", desti + "/dins/cap");
        std::vector<MembreCru> cru;
        std::vector<MembreZipCru> zip;
        for (const Membre &m : membres) {
            cru.push_back(Cru(m.nom, std::string("<") + m.nom + ">", UBICACIO_QXZ_SENSE_UNITAT));
            std::string nom = m.nom;
            std::replace(nom.begin(), nom.end(), '\\', '/');
            zip.push_back(ZipMembre(nom, std::string("<") + m.nom + ">"));
        }
        std::string paquet = base + "/" + c.paquet;
        tvtest::WriteFile(paquet, std::string(c.paquet) == "p.qxz" ? tvpaquet::PaquetCru(cru) : tvpaquet::ZipCru(zip));
        DIRECTORI_QXZ *d = Extreu(desti, paquet, c.mode);
        ASSERT_NE(d, nullptr) << c.paquet;
        std::string cas = std::string(c.paquet) + " mode " + std::to_string(c.mode);
        EXPECT_EQ(Fitxers(fora), std::vector<std::string>{"f.txt"}) << cas;
        EXPECT_EQ(tvtest::ReadFile(fora + "/f.txt"), "de fora") << cas;
        EXPECT_FALSE(fs::is_symlink(desti + "/f.txt")) << cas;
        EXPECT_TRUE(fs::is_symlink(desti + "/sub")) << cas;
        for (const Membre &m : membres) {
            std::string nom = m.nom;
            if (c.paquet != std::string("p.qxz")) std::replace(nom.begin(), nom.end(), '\\', '/');
            const ENTRADA_QXZ *e = nullptr;
            for (uint32_t i = 0; i < d->n_entrades; i++)
                if (nom == d->entrades[i].cami_paquet) e = &d->entrades[i];
            ASSERT_NE(e, nullptr) << cas << " " << m.nom;
            EXPECT_EQ(e->fitxer_de_treball, m.on ? 1 : 0) << cas << " " << m.nom;
            if (m.on) {
                EXPECT_EQ(tvtest::ReadFile(desti + "/" + m.on), std::string("<") + m.nom + ">") << cas;
            }
        }
        std::string t = TextsCaixes();
        EXPECT_EQ(tvtest::User().boxes.size(), 3u) << cas << "\n" << t;
        EXPECT_NE(t.find("outside the destination folder"), std::string::npos) << cas << "\n" << t;
        AlliberaDirectoriQXZ(d);
    }
}

// A member extracted alone replaces a link of its name, never what the link leads to.
TEST(ExtreuQXZ, AMemberExtractedAloneReplacesALinkNotItsFile)
{
    Taules();
    tvtest::ResetUser();
    std::string base = tvtest::NewFolder("enllac_sol");
    tvtest::WriteFile(base + "/fora/f.txt", "de fora");
    std::filesystem::create_directories(base + "/desti");
    std::filesystem::create_symlink(base + "/fora/f.txt", base + "/desti/f.txt");
    tvtest::WriteFile(base + "/p.qxz", tvpaquet::PaquetCru({Cru("f.txt", "nou")}));
    FILE *f = ObreFitxerQXZ(W(base + "/p.qxz").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    DIRECTORI_QXZ *d = LlegeixDirectoriQXZ(f);
    ASSERT_NE(d, nullptr);
    ENTRADA_QXZ &e = d->entrades[0];
    e.cami_disc = strdup(W(base + "/desti/f.txt").c_str());
    EXPECT_EQ(DescomprimeixEntradaQXZ(&e, f, nullptr, nullptr, nullptr, Sobreescriu), 0);
    std::fclose(f);
    EXPECT_EQ(tvtest::ReadFile(base + "/fora/f.txt"), "de fora");
    EXPECT_FALSE(std::filesystem::is_symlink(base + "/desti/f.txt"));
    EXPECT_EQ(tvtest::ReadFile(base + "/desti/f.txt"), "nou");
    AlliberaDirectoriQXZ(d);
}
