// What a packing writes and what an unpacking lets through, read by outside tools: member names that never
// climb or name a root (Python's zipfile lists them), references written the same from any current folder,
// references of zip packages relocated on unpacking, table values left alone when their file is not packed,
// nesting deeper than the collectors follow reported as a failure, and unpacking that keeps the first of
// members named alike, refuses decompression bombs (made by Python's zipfile) and tells a damaged package.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "qxz/conjdades.h"
#include "qxz/empaqueta.h"
#include "qxz/qxz.h"

#include "ajuts_extreu.h"
#include "../dbf/dbf_util.h"
#include "testenv.h"

namespace {

std::string Python(const std::string &codi, const std::string &args)
{
    return tvtest::CommandOutput("/usr/bin/python3 -c " + tvtest::QuoteForCommand(codi) + " " + args +
                                 " 2>&1 || echo 'python3 failed (is python3 installed?)'");
}

// The member names of a zip package as Python's zipfile lists them, one a line.
std::string NomsZip(const std::string &paquet)
{
    return Python("import sys, zipfile\n"
                  "for n in zipfile.ZipFile(sys.argv[1]).namelist(): print(n)\n",
                  tvtest::QuoteForCommand(paquet));
}

// One member of a zip package as Python's zipfile reads it.
std::string BytesMembreZip(const std::string &paquet, const std::string &nom)
{
    return Python("import sys, zipfile\n"
                  "sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]))\n",
                  tvtest::QuoteForCommand(paquet) + " " + tvtest::QuoteForCommand(nom));
}

// The member names of an old package, read from its directory.
std::string NomsQXZ(const std::string &paquet)
{
    FILE *f = ObreFitxerQXZ(W(paquet).c_str(), "rb");
    if (!f) return "cannot open " + paquet;
    DIRECTORI_QXZ *d = LlegeixDirectoriQXZ(f);
    std::fclose(f);
    if (!d) return "cannot read " + paquet;
    std::string noms;
    for (uint32_t i = 0; i < d->n_entrades; i++) noms += std::string(d->entrades[i].cami_paquet) + "\n";
    AlliberaDirectoriQXZ(d);
    return noms;
}

// A name that would leave the folder it is unpacked into: rooted, with a drive, or with a ".." step.
bool Surt(const std::string &nom)
{
    if (nom.empty() || nom[0] == '/' || nom[0] == '\\' || nom.find(':') != std::string::npos) return true;
    std::string n = nom;
    std::replace(n.begin(), n.end(), '\\', '/');
    return ("/" + n + "/").find("/../") != std::string::npos;
}

int Empaqueta(const std::string &paquet, const std::string &fitxer, uint32_t flags, int mode,
              const char *base = nullptr)
{
    return EmpaquetaConjuntDades(W(paquet).c_str(), W(fitxer).c_str(), "Anna", mode, base, UBICACIO_QXZ_CAMI, 6, "",
                                 flags, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
}

std::vector<std::string> Linies(const std::string &text)
{
    std::vector<std::string> r;
    size_t p = 0;
    while (p < text.size()) {
        size_t f = text.find('\n', p);
        if (f == std::string::npos) f = text.size();
        r.push_back(text.substr(p, f - p));
        p = f + 1;
    }
    return r;
}

// The value of the first line of a map that begins with the key.
std::string Valor(const std::string &mapa, const std::string &clau)
{
    size_t p = mapa.find(clau);
    if (p == std::string::npos) return "(no " + clau + ")";
    p += clau.size();
    return mapa.substr(p, mapa.find_first_of("\r\n", p) - p);
}

} // namespace

// A map naming a file of another top-level folder by an absolute path and by a path that climbs past the
// root: in every container and naming mode but the absolute one, no member name climbs or names a root, the
// outside file is packed under the neutral form of its path and named in the closing report.
TEST(PaquetNoms, NoMemberNameClimbsOrNamesARoot)
{
    Taules();
    std::string f = tvtest::NewFolder("paquet_noms_fora");
    for (const char *fitxer : {"/etc/hostname", "/etc/passwd"})
        ASSERT_TRUE(std::filesystem::is_regular_file(fitxer)) << "the test packs " << fitxer;
    std::string pujada;
    for (int i = 0; i < 40; i++) pujada += "..\\";
    tvtest::WriteFile(f + "/d/capa.img", Dades(3000, 5));
    tvtest::WriteFile(f + "/d/capa.doc", "file title  : Capa\r\n");
    tvtest::WriteFile(f + "/d/mapa.qxm", "[RASTER_1]\r\nFitxer=capa.img\r\n[TEXT_1]\r\nFitxer=" + pujada +
                                             "etc\\hostname\r\n[TEXT_2]\r\nFitxer=" + W("/etc/passwd") + "\r\n");
    std::string base = W(f + "/d");
    struct Cas {
        const char *paquet;
        int mode;
        const char *base;
    } casos[] = {{"m0.zip", 0, nullptr}, {"m1.zip", 1, base.c_str()}, {"m3.zip", 3, nullptr},
                 {"m0.qxz", 0, nullptr}, {"m1.qxz", 1, base.c_str()}, {"m3.qxz", 3, nullptr}};
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.paquet);
        tvtest::ResetUser();
        std::string paquet = f + "/" + c.paquet;
        ASSERT_EQ(Empaqueta(paquet, f + "/d/mapa.qxm", EMPAQUETA_CONJUNT, c.mode, c.base), 0) << TextsCaixes();
        bool zip = paquet.size() > 4 && paquet.compare(paquet.size() - 4, 4, ".zip") == 0;
        std::string noms = zip ? NomsZip(paquet) : NomsQXZ(paquet);
        std::vector<std::string> llista = Linies(noms);
        ASSERT_EQ(llista.size(), 5u) << noms;
        for (const std::string &n : llista) EXPECT_FALSE(Surt(n)) << n;
        for (const char *n : {"mapa.qxm", "capa.img", "capa.doc"})
            EXPECT_NE(std::find(llista.begin(), llista.end(), n), llista.end()) << n << "\n" << noms;
        for (const char *fitxer : {"/etc/hostname", "/etc/passwd"}) {
            std::string nom = std::string("Z$") + fitxer;
            if (!zip) std::replace(nom.begin(), nom.end(), '/', '\\');
            ASSERT_NE(std::find(llista.begin(), llista.end(), nom), llista.end()) << nom << "\n" << noms;
            if (zip) {
                EXPECT_EQ(BytesMembreZip(paquet, nom), tvtest::ReadFile(fitxer));
            }
        }
        // The closing report names the outside files and the names they went under.
        ASSERT_EQ(tvtest::User().boxes.size(), 1u) << TextsCaixes();
        EXPECT_EQ(tvtest::User().boxes[0].text,
                  "These files lie outside the folder of the dataset and have been packed under the names that "
                  "follow:\n" + W("/etc/hostname") + " -> Z$\\etc\\hostname\n" + W("/etc/passwd") +
                      " -> Z$\\etc\\passwd\n");
        std::filesystem::remove(paquet);
    }
}

// A reference that climbs past the root through "." steps, doubled separators and both kinds of separator
// names the file the system would open: the member takes the neutral form of that file's path.
TEST(PaquetNoms, StepsThatClimbPastTheRootAreResolvedAsTheSystemOpensThem)
{
    Taules();
    std::string f = tvtest::NewFolder("paquet_noms_passes");
    ASSERT_TRUE(std::filesystem::is_regular_file("/etc/hostname")) << "the test packs /etc/hostname";
    std::string pujada;
    for (int i = 0; i < 40; i++) pujada += i % 2 ? "../" : ".\\..\\\\";
    tvtest::WriteFile(f + "/d/capa.img", Dades(3000, 7));
    tvtest::WriteFile(f + "/d/capa.doc", "file title  : Capa\r\n");
    tvtest::WriteFile(f + "/d/mapa.qxm", "[RASTER_1]\r\nFitxer=capa.img\r\n[TEXT_1]\r\nFitxer=" + pujada +
                                             "etc/.\\hostname\r\n");
    for (const char *paquet : {"m1.zip", "m1.qxz"}) {
        SCOPED_TRACE(paquet);
        tvtest::ResetUser();
        std::string cami = f + "/" + paquet;
        ASSERT_EQ(Empaqueta(cami, f + "/d/mapa.qxm", EMPAQUETA_CONJUNT, 1, W(f + "/d").c_str()), 0) << TextsCaixes();
        const bool zip = std::strstr(paquet, ".zip") != nullptr;
        std::vector<std::string> llista = Linies(zip ? NomsZip(cami) : NomsQXZ(cami));
        std::string nom = zip ? "Z$/etc/hostname" : "Z$\\etc\\hostname";
        EXPECT_NE(std::find(llista.begin(), llista.end(), nom), llista.end()) << nom;
        for (const std::string &n : llista) EXPECT_FALSE(Surt(n)) << n;
        std::filesystem::remove(cami);
    }
}

// Files a map names through "." steps, ".." steps that stay inside, doubled separators or plainly lie in the
// dataset's folder: packed without being told as outside files, a plain name kept as it is.
TEST(PaquetNoms, StepsThatStayInsideAreNotToldAsOutside)
{
    Taules();
    std::string f = tvtest::NewFolder("paquet_noms_passos");
    for (const char *t : {"t1", "t2", "t3", "t4", "t5"}) tvtest::WriteFile(f + "/d/sub/" + t + ".txt", t);
    std::filesystem::create_directories(f + "/d/sub/x");
    tvtest::WriteFile(f + "/d/mapa.qxm", "[TEXT_1]\r\nFitxer=sub\\.\\t1.txt\r\n[TEXT_2]\r\nFitxer=sub\\x\\..\\t2.txt\r\n"
                                         "[TEXT_3]\r\nFitxer=sub\\\\t3.txt\r\n[TEXT_4]\r\nFitxer=sub\\t4.txt\r\n"
                                         "[TEXT_5]\r\nFitxer=..\\d\\sub\\t5.txt\r\n");
    for (const char *paquet : {"p.qxz", "p.zip"}) {
        SCOPED_TRACE(paquet);
        tvtest::ResetUser();
        std::string cami = f + "/" + paquet;
        ASSERT_EQ(Empaqueta(cami, f + "/d/mapa.qxm", EMPAQUETA_CONJUNT, 0), 0) << TextsCaixes();
        EXPECT_TRUE(tvtest::User().boxes.empty()) << TextsCaixes();
        bool zip = cami.compare(cami.size() - 4, 4, ".zip") == 0;
        std::vector<std::string> llista = Linies(zip ? NomsZip(cami) : NomsQXZ(cami));
        EXPECT_EQ(llista.size(), 6u);
        for (const std::string &n : llista) EXPECT_FALSE(Surt(n)) << n;
        for (std::string n : {"mapa.qxm", "sub\\t4.txt"}) {
            if (zip) std::replace(n.begin(), n.end(), '\\', '/');
            EXPECT_NE(std::find(llista.begin(), llista.end(), n), llista.end()) << n;
        }
        std::filesystem::remove(cami);
    }
}

// Naming mode 2 writes each reference as the absolute path of its file, marked, whatever the current folder
// (Python's zipfile reads the map of packages made from two folders); the old package then unpacks in modes
// 2 and 3 with the map's references leading to the unpacked files.
TEST(PaquetNoms, AbsoluteModeWritesTheSameReferencesFromAnyCurrentFolder)
{
    Taules();
    std::string f = tvtest::NewFolder("paquet_noms_absolut");
    tvtest::WriteFile(f + "/d/capa.img", Dades(3000, 6));
    tvtest::WriteFile(f + "/d/capa.doc", "file title  : Capa\r\n");
    tvtest::WriteFile(f + "/d/mapa.qxm", "[RASTER_1]\r\nFitxer=capa.img\r\n");
    std::filesystem::create_directories(f + "/u/v");
    char abans[4096];
    ASSERT_NE(getcwd(abans, sizeof abans), nullptr);
    std::vector<std::string> mapes;
    for (const char *actual : {"/u", "/u/v"}) {
        tvtest::ResetUser();
        ASSERT_EQ(chdir((f + actual).c_str()), 0);
        std::string paquet = f + "/abs" + std::to_string(mapes.size()) + ".zip";
        int r = Empaqueta(paquet, f + "/d/mapa.qxm", EMPAQUETA_CONJUNT, 2);
        ASSERT_EQ(chdir(abans), 0);
        ASSERT_EQ(r, 0) << TextsCaixes();
        std::string nom_mapa = W(f + "/d/mapa.qxm");
        std::replace(nom_mapa.begin(), nom_mapa.end(), '\\', '/');
        mapes.push_back(BytesMembreZip(paquet, nom_mapa));
        EXPECT_TRUE(tvtest::User().boxes.empty()) << TextsCaixes();
    }
    EXPECT_EQ(mapes[0], mapes[1]);
    EXPECT_EQ(Valor(mapes[0], "Fitxer="), "*" + W(f + "/d/capa.img")) << mapes[0];

    std::string paquet = f + "/abs.qxz";
    ASSERT_EQ(chdir((f + "/u").c_str()), 0);
    int r = Empaqueta(paquet, f + "/d/mapa.qxm", EMPAQUETA_CONJUNT, 2);
    ASSERT_EQ(chdir(abans), 0);
    ASSERT_EQ(r, 0) << TextsCaixes();
    for (int mode : {2, 3}) {
        SCOPED_TRACE(mode);
        tvtest::ResetUser();
        std::string fora = f + "/fora" + std::to_string(mode);
        DIRECTORI_QXZ *d = Extreu(fora, paquet, mode);
        ASSERT_NE(d, nullptr) << TextsCaixes();
        std::string mapa_disc, capa_disc;
        for (uint32_t i = 0; i < d->n_entrades; i++) {
            std::string disc = compat::LinuxPath(d->entrades[i].cami_disc);
            std::replace(disc.begin(), disc.end(), '\\', '/');
            if (disc.size() > 9 && disc.compare(disc.size() - 9, 9, "/mapa.qxm") == 0) mapa_disc = disc;
            if (disc.size() > 9 && disc.compare(disc.size() - 9, 9, "/capa.img") == 0) capa_disc = disc;
        }
        EXPECT_EQ(d->n_membres_fallits, 0u);
        AlliberaDirectoriQXZ(d);
        ASSERT_FALSE(mapa_disc.empty());
        ASSERT_FALSE(capa_disc.empty());
        std::string ref = Valor(tvtest::ReadFile(mapa_disc), "Fitxer=");
        std::replace(ref.begin(), ref.end(), '\\', '/');
        std::string on = std::filesystem::path(mapa_disc).parent_path().string() + "/" + ref;
        EXPECT_TRUE(std::filesystem::is_regular_file(on)) << ref;
        if (std::filesystem::is_regular_file(on)) {
            EXPECT_TRUE(std::filesystem::equivalent(on, capa_disc)) << ref;
        }
        EXPECT_TRUE(tvtest::User().boxes.empty()) << TextsCaixes();
    }
}

// A table whose character field names a file that is not packed (the map lists the table without reading
// its fields): the table goes into the package as it is, while the map's reference to the packed table is
// rewritten.
TEST(PaquetNoms, OnlyReferencesToPackedFilesAreRewritten)
{
    Taules();
    tvtest::ResetUser();
    std::string f = tvtest::NewFolder("paquet_noms_membres");
    tvtest::WriteFile(f + "/d/docs/fitxa girona.htm", "<p>Girona</p>\n");
    tvtest::WriteFile(f + "/d/dades/t.dbf",
                      dbftest::FesDBF({{"FITXA", 'C', 40}}, {"..\\docs\\fitxa girona.htm              "}) + "\x1A");
    tvtest::WriteFile(f + "/d/mapa.qxm", "[VECTOR_1]\r\nFitxer=dades\\t.dbf\r\n");
    std::string paquet = f + "/m.zip";
    ASSERT_EQ(Empaqueta(paquet, f + "/d/mapa.qxm", EMPAQUETA_CONJUNT, 0), 0) << TextsCaixes();
    EXPECT_EQ(NomsZip(paquet), "mapa.qxm\ndades/t.dbf\n");
    EXPECT_EQ(BytesMembreZip(paquet, "dades/t.dbf"), tvtest::ReadFile(f + "/d/dades/t.dbf"));
    EXPECT_EQ(Valor(BytesMembreZip(paquet, "mapa.qxm"), "Fitxer="), "*dades\\t.dbf");
    EXPECT_TRUE(tvtest::User().boxes.empty()) << TextsCaixes();
}

// A chain of 300 pages, each linking the next: the collectors stop at their nesting bound, say so, and the
// packing fails instead of writing a package without the pages past the bound.
TEST(PaquetNoms, NestingPastTheBoundIsReportedAndThePackingFails)
{
    Taules();
    tvtest::ResetUser();
    std::string f = tvtest::NewFolder("paquet_noms_cadena");
    for (int i = 0; i < 300; i++)
        tvtest::WriteFile(f + "/d/p" + std::to_string(i) + ".htm",
                          "<a href=\"p" + std::to_string(i + 1) + ".htm\">seguent</a>\n");
    tvtest::WriteFile(f + "/d/p300.htm", "<p>final</p>\n");
    std::string paquet = f + "/cadena.zip";
    EXPECT_EQ(Empaqueta(paquet, f + "/d/p0.htm", EMPAQUETA_CONJUNT, 0), 1);
    EXPECT_FALSE(std::filesystem::exists(paquet));
    ASSERT_EQ(tvtest::User().boxes.size(), 1u) << TextsCaixes();
    EXPECT_EQ(tvtest::User().boxes[0].text,
              W(f + "/d/p64.htm") +
                  " has not been followed: the files of the dataset name one another more than 64 levels deep.");
}

// Members whose names differ only in case or separator: the first is kept, the second reported and not
// written, in both containers; the package counts as damaged.
TEST(PaquetNoms, MembersNamedAlikeKeepTheFirst)
{
    Taules();
    std::string f = tvtest::NewFolder("paquet_noms_repetits");
    tvtest::WriteFile(f + "/r.zip", tvpaquet::ZipCru({ZipMembre("dir/Nom.txt", "primer"),
                                                      ZipMembre("DIR/nom.TXT", "segon")}));
    tvtest::WriteFile(f + "/r.qxz",
                      tvpaquet::PaquetCru({Cru("dir\\Nom.txt", "primer"), Cru("DIR/nom.TXT", "segon")}));
    for (const char *nom : {"r.zip", "r.qxz"}) {
        SCOPED_TRACE(nom);
        tvtest::ResetUser();
        std::string fora = f + "/fora_" + nom;
        DIRECTORI_QXZ *d = Extreu(fora, f + "/" + nom);
        ASSERT_NE(d, nullptr) << TextsCaixes();
        EXPECT_EQ(d->n_membres_fallits, 1u);
        EXPECT_EQ(d->entrades[0].fitxer_de_treball, 1);
        EXPECT_EQ(d->entrades[1].fitxer_de_treball, 0);
        AlliberaDirectoriQXZ(d);
        EXPECT_EQ(Fitxers(fora), std::vector<std::string>{"dir/Nom.txt"});
        EXPECT_EQ(tvtest::ReadFile(fora + "/dir/Nom.txt"), "primer");
        ASSERT_EQ(tvtest::User().boxes.size(), 1u) << TextsCaixes();
        std::string segon = std::string(nom) == "r.zip" ? "DIR/nom.TXT" : "DIR/nom.TXT";
        std::string primer = std::string(nom) == "r.zip" ? "dir/Nom.txt" : "dir\\Nom.txt";
        EXPECT_EQ(tvtest::User().boxes[0].text, "The file " + segon + " of the package has the same name as " +
                                                    primer + ", extracted before it, except for case or separators, "
                                                             "and has not been extracted.");
    }
}

// A zip that Python's zipfile deflated from 80 MiB of zeros (about 1000:1) is refused with a message, while
// a small member of the same ratio is still extracted; a member with a wrong CRC-32 is reported and the
// package counts as damaged.
TEST(PaquetNoms, DecompressionBombsAreRefusedAndDamageIsTold)
{
    Taules();
    tvtest::ResetUser();
    std::string f = tvtest::NewFolder("paquet_noms_bomba");
    std::string paquet = f + "/bomba.zip";
    std::string sortida = Python("import sys, zipfile\n"
                                 "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                                 "    z.writestr('petit.img', bytes(1 << 20))\n"
                                 "    with z.open('bomba.img', 'w') as m:\n"
                                 "        for i in range(80): m.write(bytes(1 << 20))\n",
                                 tvtest::QuoteForCommand(paquet));
    ASSERT_EQ(sortida, "");
    DIRECTORI_QXZ *d = Extreu(f + "/fora", paquet);
    ASSERT_NE(d, nullptr) << TextsCaixes();
    ASSERT_EQ(d->n_entrades, 2u);
    std::string rao = std::to_string(uint64_t(uint32_t(d->entrades[1].mida)) /
                                      uint64_t(uint32_t(d->entrades[1].mida_comprimida)));
    EXPECT_EQ(d->n_membres_fallits, 1u);
    AlliberaDirectoriQXZ(d);
    EXPECT_EQ(Fitxers(f + "/fora"), std::vector<std::string>{"petit.img"});
    ASSERT_EQ(tvtest::User().boxes.size(), 1u) << TextsCaixes();
    EXPECT_EQ(tvtest::User().boxes[0].text,
              "The file bomba.img of the package expands " + rao +
                  " times, to 83886080 bytes: files that expand more than 100 times may take no more than 67108864 "
                  "bytes in all in one extraction. It looks like a decompression bomb and has not been extracted.");

    tvtest::ResetUser();
    MembreZipCru dolent = ZipMembre("dolent.txt", "contingut");
    dolent.crc ^= 1;
    tvtest::WriteFile(f + "/crc.zip", tvpaquet::ZipCru({ZipMembre("bo.txt", "be"), dolent}));
    d = Extreu(f + "/fora_crc", f + "/crc.zip");
    ASSERT_NE(d, nullptr) << TextsCaixes();
    EXPECT_EQ(d->n_membres_fallits, 1u);
    AlliberaDirectoriQXZ(d);
    EXPECT_EQ(Fitxers(f + "/fora_crc"), std::vector<std::string>{"bo.txt"});
    EXPECT_EQ(TextsCaixes(), "Uncompressed file CRC invalid.\n");
}
