// Extraction where POSIX gives the means: links already in the target, and a disk that fills up, played
// by a file-size limit in a forked child.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include "general/fitxer.h"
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

// A zip package as another tool writes it (Python's zipfile), with dates and DOS attributes of its own:
// the files whose references carry packing marks lose them and keep the date and read-only attribute of
// their member; a file without a mark stays byte for byte as it came, also one that only looks like a
// table or a page the rewriter would write otherwise, and nothing is reported.
TEST(ExtreuQXZ, MarkedFilesLoseTheirMarksAndKeepTheirMembersDateAndAttributes)
{
    Taules();
    tvtest::ResetUser();
    namespace fs = std::filesystem;
    std::string f = tvtest::NewFolder("extreu_marques");
    const std::string dbf = std::string("\x03\x7c\x01\x01\x01\x00\x00\x00\x41\x00\x09\x00", 12) + std::string(20, '\0') + "NOM" +
                            std::string(8, '\0') + "C" + std::string(4, '\0') + "\x08" + std::string(15, '\0') +
                            "\x0d cap     \x1a";
    struct Cas {
        const char *nom;
        int any, mes, dia, hora, minut, segon; // the member's date, local time
        int atributs;                          // DOS attributes in the member
        std::string dades, esperat;            // the member, and the file unpacked from it
    };
    const std::string rel = "[VERSIO]\r\nVers=4\r\nSubVers=3\r\n[TAULA_PRINCIPAL]\r\nNomFitxer=";
    // Members over a megabyte are looked at for marks in blocks before they are read whole.
    std::string llarg = "[COMENTARI]\r\n";
    for (int i = 0; i < 120000; i++) llarg += "linia=" + std::to_string(i) + "\r\n";
    const Cas casos[] = {
        {"t/gran.rel", 2019, 3, 4, 5, 6, 8, 0x20, rel + "*t.dbf\r\n" + llarg, rel + "t.dbf\r\n" + llarg},
        {"gran.dbf", 2017, 1, 2, 3, 4, 6, 0x20, llarg, llarg},
        {"t/t.rel", 2019, 3, 4, 5, 6, 8, 0x20, rel + "*t.dbf\r\n", rel + "t.dbf\r\n"},
        {"t/ro.rel", 2018, 11, 30, 23, 58, 40, 0x21, rel + "*t.dbf\r\n", rel + "t.dbf\r\n"},
        {"t/t.dbf", 2017, 1, 2, 3, 4, 6, 0x20, dbf, dbf},
        {"fals.dbf", 2017, 1, 2, 3, 4, 6, 0x20, "no table at all", "no table at all"},
        {"p.htm", 2016, 7, 8, 9, 10, 12, 0x20, "<p><a href=x.img>x</a></p>\n", "<p><a href=x.img>x</a></p>\n"},
        {"x.img", 2016, 7, 8, 9, 10, 12, 0x20, "raster", "raster"},
    };
    std::string codi = "import sys, zipfile\n"
                       "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n";
    for (const Cas &c : casos) {
        tvtest::WriteFile(f + "/" + std::to_string(&c - casos), c.dades);
        codi += "    i = zipfile.ZipInfo('" + std::string(c.nom) + "', (" + std::to_string(c.any) + ", " +
                std::to_string(c.mes) + ", " + std::to_string(c.dia) + ", " + std::to_string(c.hora) + ", " +
                std::to_string(c.minut) + ", " + std::to_string(c.segon) + "))\n" +
                "    i.external_attr = " + std::to_string(c.atributs) + "\n" + "    i.compress_type = zipfile.ZIP_DEFLATED\n" +
                "    z.writestr(i, open(sys.argv[2] + '/" + std::to_string(&c - casos) + "', 'rb').read())\n";
    }
    std::string sortida = tvtest::CommandOutput("/usr/bin/python3 -c " + tvtest::QuoteForCommand(codi) + " " +
                                                tvtest::QuoteForCommand(f + "/p.zip") + " " +
                                                tvtest::QuoteForCommand(f) + " 2>&1 || echo 'python3 failed (is python3 installed?)'");
    ASSERT_EQ(sortida, "");
    // Also under a caller's scope of kept texts, which holds none of the package's files once it returns.
    for (bool ambit : {false, true}) {
        const std::string fora = f + (ambit ? "/fora_ambit" : "/fora");
        {
            std::optional<AmbitTextsFitxers> textos;
            if (ambit) textos.emplace(int64_t(1) << 20);
            DIRECTORI_QXZ *d = Extreu(fora, f + "/p.zip", UBICACIO_QXZ_CAMI);
            ASSERT_NE(d, nullptr) << TextsCaixes();
            AlliberaDirectoriQXZ(d);
            EXPECT_EQ(AmbitTextsFitxers::Retingut(), 0);
        }
        EXPECT_TRUE(tvtest::User().boxes.empty()) << TextsCaixes();
        for (const Cas &c : casos) {
            const std::string cami = fora + "/" + c.nom;
            EXPECT_EQ(tvtest::ReadFile(cami), c.esperat) << c.nom;
            struct tm t{};
            t.tm_year = c.any - 1900, t.tm_mon = c.mes - 1, t.tm_mday = c.dia;
            t.tm_hour = c.hora, t.tm_min = c.minut, t.tm_sec = c.segon, t.tm_isdst = -1;
            struct stat st{};
            ASSERT_EQ(::stat(cami.c_str(), &st), 0) << c.nom;
            EXPECT_EQ(st.st_mtime, std::mktime(&t)) << c.nom;
            EXPECT_EQ((st.st_mode & 0222) == 0, (c.atributs & 1) != 0) << c.nom;
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(cami))) << c.nom;
        }
        for (const std::string &n : Fitxers(fora)) EXPECT_EQ(n.find(".tmp"), std::string::npos) << n;
    }
}

// A file whose references are rewritten goes back through the target it was unpacked into: when the disk
// stops the rewrite (a file-size limit stands for a full disk), the failure is reported, the file unpacked
// stays whole as it came and nothing is left beside it; with room, the mark is gone.
TEST(ExtreuQXZ, ARewriteStoppedByTheSystemLeavesTheUnpackedFileWhole)
{
    Taules();
    std::string f = tvtest::NewFolder("extreu_reescriptura_aturada");
    const std::string rel = "[TAULA_PRINCIPAL]\r\nNomFitxer=?taules\\t.dbf\r\n"; // absolute: rewritten longer
    tvtest::WriteFile(f + "/r.rel", rel);
    tvtest::WriteFile(f + "/t.dbf", "taula");
    std::string sortida = tvtest::CommandOutput(
        "/usr/bin/python3 -c " +
        tvtest::QuoteForCommand("import sys, zipfile\n"
                                "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                                "    z.write(sys.argv[2] + '/r.rel', 'taules/r.rel')\n"
                                "    z.write(sys.argv[2] + '/t.dbf', 'taules/t.dbf')\n") +
        " " + tvtest::QuoteForCommand(f + "/p.zip") + " " + tvtest::QuoteForCommand(f) +
        " 2>&1 || echo 'python3 failed (is python3 installed?)'");
    ASSERT_EQ(sortida, "");
    for (bool limitat : {true, false}) {
        tvtest::ResetUser();
        const std::string fora = f + (limitat ? "/limitat" : "/lliure");
        DIRECTORI_QXZ *d = nullptr;
        {
            tvtest::FileSizeLimit limit(limitat ? rel.size() + 8 : RLIM_INFINITY);
            ASSERT_TRUE(limit.Set());
            d = Extreu(fora, f + "/p.zip", UBICACIO_QXZ_CAMI);
        }
        ASSERT_NE(d, nullptr) << TextsCaixes();
        AlliberaDirectoriQXZ(d);
        const std::string text = tvtest::ReadFile(fora + "/taules/r.rel");
        if (limitat) {
            EXPECT_EQ(text, rel);
            EXPECT_NE(TextsCaixes().find("Write error"), std::string::npos) << TextsCaixes();
        } else {
            EXPECT_EQ(text.find('?'), std::string::npos) << text;
            EXPECT_NE(text.find("t.dbf"), std::string::npos) << text;
            EXPECT_GT(text.size(), rel.size() + 8) << text;
            EXPECT_TRUE(tvtest::User().boxes.empty()) << TextsCaixes();
        }
        EXPECT_EQ(Fitxers(fora + "/taules"), (std::vector<std::string>{"r.rel", "t.dbf"})) << limitat;
    }
}

// A disk that fills up while a member is written (a file-size limit plays it) is said to be full, naming the
// member's folder and what it needs: never a damaged package nor a bare write error. Both kinds of package,
// a small member (the stream's buffer fails when flushed) and a large one (a write fails on the way).
TEST(ExtreuQXZ, AMemberTheDiskHasNoRoomForSaysTheDiskIsFull)
{
    Taules();
    const std::string f = tvtest::NewFolder("extreu_disc_ple");
    const std::string petit = tvpaquet::Dades(12 << 10, 3), gran = tvpaquet::Dades(400 << 10, 4);
    struct Cas {
        const char *nom;
        std::string paquet;
        const char *membre;
    };
    std::vector<Cas> casos;
    for (const auto &[nom, dades] : {std::pair<const char *, const std::string *>{"petit", &petit}, {"gran", &gran}}) {
        const std::string carpeta = f + "/qxz_" + nom;
        casos.push_back({nom, tvpaquet::CreaPaquet(carpeta, {Membre{std::string("dades\\") + nom + ".bin", *dades}}),
                         nom});
        const std::string zip = f + "/" + nom + ".zip";
        tvtest::WriteFile(zip, tvpaquet::ZipCru({ZipMembre(std::string("dades/") + nom + ".bin", *dades)}));
        casos.push_back({nom, zip, nom});
    }
    for (size_t i = 0; i < casos.size(); i++) {
        const Cas &c = casos[i];
        SCOPED_TRACE(c.paquet);
        tvtest::ResetUser();
        const std::string fora = f + "/fora" + std::to_string(i);
        DIRECTORI_QXZ *d = nullptr;
        {
            tvtest::FileSizeLimit limit(8 << 10);
            ASSERT_TRUE(limit.Set());
            d = Extreu(fora, c.paquet, UBICACIO_QXZ_CAMI);
        }
        if (d) AlliberaDirectoriQXZ(d);
        const std::string caixes = TextsCaixes();
        EXPECT_NE(caixes.find("The disk of " + W(fora + "/dades") + " is full: writing " + W(fora + "/dades/") + c.membre +
                              ".bin needs " + std::to_string(((c.membre == std::string("petit") ? petit : gran).size() + 1023) / 1024) +
                              " KB."),
                  std::string::npos)
            << caixes;
        EXPECT_EQ(caixes.find("length invalid"), std::string::npos) << caixes;
        EXPECT_FALSE(std::filesystem::exists(fora + "/dades/" + c.membre + ".bin"));
    }
}
