// Packing a dataset: zip packages read by Python's zipfile (with the package-structure checker after
// ECMA-376 Part 2) and tested by Info-ZIP's unzip, old packages read back by the extraction, a package
// that Python wrote read by the project, the base folder of the paths in a package, a pattern that
// matches the package itself, a write that fails on a full disk leaving the older package whole, and what
// packing many small files asks of the system, counted by strace in a process of its own, the bytes the
// threaded packing holds against its budget, the same package whatever its workers (or none), and the
// thread-local storage that every start of a program and of a thread clears.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <minizip/zip.h>
#include <sstream>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "general/datfitx.h"
#include "general/temporal.h"
#include "qxz/conjdades.h"
#include "qxz/deflate.h"
#include "qxz/empaqueta.h"
#include "qxz/qxz.h"

#include "ajuts_extreu.h"
#include "../dbf/dbf_util.h"
#include "file_size_limit.h"
#include "testenv.h"

namespace {

// A raster with its documentation and its certification companion.
std::string DadesEmpaqueta(const std::string &f)
{
    tvtest::WriteFile(f + "/d/capa.img", Dades(200000, 11));
    tvtest::WriteFile(f + "/d/capa.doc", "file title  : Relleu\r\ndata type   : byte\r\n");
    tvtest::WriteFile(f + "/d/capa.imK", "certificat");
    return f + "/d/capa.img";
}

std::string PythonEmpaqueta(const std::string &codi, const std::string &args)
{
    return tvtest::CommandOutput("/usr/bin/python3 -c " + tvtest::QuoteForCommand(codi) + " " + args +
                                 " 2>&1 || echo 'python3 failed (is python3 installed?)'");
}

// Each data member of a zip package against the file of its name under the folder.
std::string MembresIguals(const std::string &paquet, const std::string &carpeta)
{
    return PythonEmpaqueta("import os, sys, zipfile\n"
                           "z = zipfile.ZipFile(sys.argv[1])\n"
                           "for n in z.namelist():\n"
                           "    if n.startswith(('[', '_rels/', 'qxzProps/')) or '/_rels/' in n: continue\n"
                           "    p = os.path.join(sys.argv[2], n)\n"
                           "    same = os.path.isfile(p) and open(p, 'rb').read() == z.read(n)\n"
                           "    print(n, 'same' if same else 'differs')\n",
                           tvtest::QuoteForCommand(paquet) + " " + tvtest::QuoteForCommand(carpeta));
}

std::string UnzipT(const std::string &paquet)
{
    return tvtest::CommandOutput("unzip -t " + tvtest::QuoteForCommand(paquet) +
                                 " 2>&1 || echo 'unzip failed (is unzip installed?)'");
}

int EmpaquetaProva(const std::string &paquet, const std::string &fitxer, uint32_t flags, int mode = 0,
                   const char *base = nullptr, const char *miniatura = nullptr)
{
    return EmpaquetaConjuntDades(W(paquet).c_str(), W(fitxer).c_str(), "Anna", mode, base, UBICACIO_QXZ_CAMI, 6,
                                 miniatura, flags, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
}

} // namespace

TEST(EmpaquetaConjunt, ZipPackageOfARasterWithItsCompanionAndParts)
{
    Taules();
    tvtest::ResetUser();
    std::string f = tvtest::NewFolder("empaqueta_zip");
    std::string capa = DadesEmpaqueta(f);
    // No thumbnail program: the package goes without the thumbnail, which its relationships still name.
    std::string paquet = f + "/capa.qxzx";
    ASSERT_EQ(EmpaquetaProva(paquet, capa, EMPAQUETA_CONJUNT | EMPAQUETA_PARTS_OPC), 0) << TextsCaixes();
    std::string script = std::string(TALVERA_SOURCE_DIR) + "/tests/qxz/comprova_opc.py";
    std::string opc = tvtest::CommandOutput("/usr/bin/python3 " + tvtest::QuoteForCommand(script) + " " +
                                            tvtest::QuoteForCommand(paquet) +
                                            " 2>&1 || echo 'python3 failed (is python3 installed?)'");
    EXPECT_EQ(opc.find("error"), std::string::npos) << opc;
    for (const char *linia :
         {"rel _rels/.rels rId1 " URI_RELACIO_ARREL_QXZ " capa.img found\n",
          "rel _rels/.rels rId2 http://schemas.openxmlformats.org/package/2006/relationships/metadata/thumbnail "
          "qxzProps/thumbnail.jpeg missing\n",
          "rel _rels/capa.img.rels rId0 " URI_TIPUS_RELACIO_QXZ "documentation capa.doc found\n",
          "rel _rels/capa.img.rels rId1 " URI_TIPUS_RELACIO_QXZ "certification capa.imK found\n",
          "core contentStatus=", "type img=application/x-img\n"})
        if (std::string(linia).rfind("core", 0) == 0) {
            EXPECT_EQ(opc.find(linia), std::string::npos) << opc;
        }
        else EXPECT_NE(opc.find(linia), std::string::npos) << linia << opc;
    EXPECT_EQ(MembresIguals(paquet, f + "/d"), "capa.img same\ncapa.doc same\ncapa.imK same\n");
    std::string unzip = UnzipT(paquet);
    EXPECT_NE(unzip.find("No errors detected"), std::string::npos) << unzip;
    // Only the files of the dataset and the package are left: no working file of the packing.
    EXPECT_EQ(Fitxers(f), (std::vector<std::string>{"capa.qxzx", "d/capa.doc", "d/capa.imK", "d/capa.img"}));
    EXPECT_TRUE(tvtest::User().boxes.empty()) << TextsCaixes();

    // Without the collecting flag only the given file is packed (with its companion), without parts.
    std::string sol = f + "/sol.zip";
    ASSERT_EQ(EmpaquetaProva(sol, capa, 0), 0);
    EXPECT_EQ(MembresIguals(sol, f + "/d"), "capa.img same\ncapa.imK same\n");
    std::filesystem::remove(sol);
}

// A certification companion is the file's path with its last character made "K", found whatever the case
// of its name on disk, in a subfolder or beside the map; a name ending otherwise is no companion.
TEST(EmpaquetaConjunt, CompanionsAreFoundWhateverTheirCase)
{
    Taules();
    struct Cas {
        const char *carpeta, *companya;
        bool es_companya;
    };
    const Cas casos[] = {
        {"r", "capa.imK", true}, {"r", "capa.imk", true}, {"r", "CAPA.IMK", true},
        {"", "capa.imk", true},  {"r", "capa.imX", false}, {"r", "capa.im", false},
    };
    std::string f = tvtest::NewFolder("empaqueta_companyes");
    for (const Cas &c : casos) {
        SCOPED_TRACE(std::string(c.carpeta) + "/" + c.companya);
        tvtest::ResetUser();
        std::filesystem::remove_all(f + "/d");
        const std::string carpeta = std::string(c.carpeta).empty() ? f + "/d" : f + "/d/" + c.carpeta;
        const std::string prefix = std::string(c.carpeta).empty() ? "" : std::string(c.carpeta) + "/";
        tvtest::WriteFile(carpeta + "/capa.img", Dades(300, 5));
        tvtest::WriteFile(carpeta + "/" + c.companya, "certificat");
        tvtest::WriteFile(f + "/d/mapa.qxm", "[RASTER_1]\r\nFitxer=" + prefix + "capa.img\r\n");
        std::string paquet = f + "/mapa.zip";
        std::filesystem::remove(paquet);
        ASSERT_EQ(EmpaquetaProva(paquet, f + "/d/mapa.qxm", EMPAQUETA_CONJUNT), 0) << TextsCaixes();
        std::string noms = PythonEmpaqueta("import sys, zipfile\n"
                                           "z = zipfile.ZipFile(sys.argv[1])\n"
                                           "for n in sorted(z.namelist()): print(n, z.read(n) == b'certificat')\n",
                                           tvtest::QuoteForCommand(paquet));
        std::set<std::string> esperats = {prefix + "capa.img False\n", "mapa.qxm False\n"};
        if (c.es_companya) esperats.insert(prefix + "capa.imK True\n");
        std::string esperat;
        for (const std::string &n : esperats) esperat += n;
        EXPECT_EQ(noms, esperat);
    }
    std::filesystem::remove_all(f);
}

TEST(EmpaquetaConjunt, OldPackageReadBackByTheExtraction)
{
    Taules();
    tvtest::ResetUser();
    std::string f = tvtest::NewFolder("empaqueta_qxz");
    std::string capa = DadesEmpaqueta(f);
    std::string paquet = f + "/capa.qxz";
    ASSERT_EQ(EmpaquetaProva(paquet, capa, EMPAQUETA_CONJUNT), 0) << TextsCaixes();
    DIRECTORI_QXZ *d = Extreu(f + "/fora", paquet, UBICACIO_QXZ_CAMI);
    ASSERT_NE(d, nullptr) << TextsCaixes();
    ASSERT_EQ(d->n_entrades, 3u);
    EXPECT_STREQ(d->entrades[0].cami_paquet, "capa.img");
    EXPECT_EQ(d->entrades[0].arrel, 1);
    EXPECT_EQ(d->entrades[1].arrel, 0);
    AlliberaDirectoriQXZ(d);
    for (const char *n : {"capa.img", "capa.doc", "capa.imK"})
        EXPECT_EQ(tvtest::ReadFile(f + "/fora/" + n), tvtest::ReadFile(f + "/d/" + n)) << n;

    // The old package as the dataset of a zip package: its members extracted, repacked, and removed again.
    std::string zip = f + "/de_qxz.zip";
    ASSERT_EQ(EmpaquetaProva(zip, paquet, EMPAQUETA_CONJUNT), 0) << TextsCaixes();
    EXPECT_EQ(MembresIguals(zip, f + "/d"), "capa.img same\ncapa.doc same\ncapa.imK same\n");
    std::string unzip = UnzipT(zip);
    EXPECT_NE(unzip.find("No errors detected"), std::string::npos) << unzip;
    EXPECT_TRUE(tvtest::User().boxes.empty()) << TextsCaixes();
}

TEST(EmpaquetaConjunt, PackageWrittenByPythonIsReadByTheProject)
{
    Taules();
    tvtest::ResetUser();
    std::string f = tvtest::NewFolder("empaqueta_python");
    DadesEmpaqueta(f);
    std::string paquet = f + "/python.qxzx";
    std::string sortida = PythonEmpaqueta("import sys, zipfile\n"
                                          "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                                          "    for n in ('capa.img', 'capa.doc', 'capa.imK'):\n"
                                          "        z.write(sys.argv[2] + '/' + n, 'dades/' + n)\n",
                                          tvtest::QuoteForCommand(paquet) + " " + tvtest::QuoteForCommand(f + "/d"));
    ASSERT_EQ(sortida, "");
    DIRECTORI_QXZ *d = Extreu(f + "/fora", paquet, UBICACIO_QXZ_CAMI);
    ASSERT_NE(d, nullptr) << TextsCaixes();
    EXPECT_EQ(d->n_entrades, 3u);
    AlliberaDirectoriQXZ(d);
    for (const char *n : {"capa.img", "capa.doc", "capa.imK"})
        EXPECT_EQ(tvtest::ReadFile(f + "/fora/dades/" + n), tvtest::ReadFile(f + "/d/" + n)) << n;
}

TEST(EmpaquetaConjunt, BaseFolderOfThePathsInAPackage)
{
    Taules();
    std::string f = tvtest::NewFolder("empaqueta_base");
    std::string a = W(f + "/a/x/u.img"), b = W(f + "/a/y/v.dbf"), comuna = W(f + "/a"), fora = W(f + "/b");
    const char *noms[] = {a.c_str(), b.c_str()};
    std::string fw = W(f);
    struct Cas {
        int mode;
        std::string base;
        int mode_final;
        std::string esperat;
        bool avis;
    } casos[] = {
        {0, "", 0, comuna, false},
        {1, "", 0, comuna, false},
        {1, fw, 1, fw, false},
        // A base that does not hold the files: the common folder, after a message naming it.
        {1, fora, 1, comuna, true},
        {2, fw, 2, "", false},
        {3, "", 3, comuna, false},
        {3, fora, 3, fora, false},
    };
    for (const Cas &c : casos) {
        tvtest::ResetUser();
        int mode = c.mode;
        char *r = DonaCarpetaBasePaquet(c.base.empty() ? nullptr : c.base.c_str(), &mode, noms, 2);
        EXPECT_EQ(r ? std::string(r) : std::string(), c.esperat) << c.mode << " " << c.base;
        EXPECT_EQ(mode, c.mode_final);
        std::free(r);
        if (c.avis) {
            ASSERT_EQ(tvtest::User().boxes.size(), 1u);
            EXPECT_EQ(tvtest::User().boxes[0].text, "Wrong reference path. '" + comuna + "' will be used");
        } else {
            EXPECT_TRUE(tvtest::User().boxes.empty()) << TextsCaixes();
        }
    }
}

TEST(EmpaquetaConjunt, PatternThatMatchesThePackageItself)
{
    Taules();
    tvtest::ResetUser();
    std::string f = tvtest::NewFolder("empaqueta_patro");
    DadesEmpaqueta(f);
    // An older package among the files of the folder: replaced, and never packed into itself.
    tvtest::WriteFile(f + "/d/tot.zip", "paquet antic");
    std::string paquet = W(f + "/d/tot.zip"), patro = W(f + "/d");
    PATRO_EMPAQUETA_QXZ p{paquet.c_str(), patro.c_str(), 0, nullptr, UBICACIO_QXZ_CAMI, 6, nullptr, 0, nullptr, nullptr};
    ASSERT_EQ(EmpaquetaPatroFitxers(&p), 0) << TextsCaixes();
    std::string llista = PythonEmpaqueta("import sys, zipfile\nprint(sorted(zipfile.ZipFile(sys.argv[1]).namelist()))",
                                         tvtest::QuoteForCommand(f + "/d/tot.zip"));
    EXPECT_EQ(llista, "['capa.doc', 'capa.imK', 'capa.img']\n");
    EXPECT_EQ(MembresIguals(f + "/d/tot.zip", f + "/d").find("differs"), std::string::npos);

    // Nothing matches: the two messages, and no package.
    std::string buit = W(f + "/res/*.xyz"), altre = W(f + "/altre.zip");
    PATRO_EMPAQUETA_QXZ q{altre.c_str(), buit.c_str(), 0, nullptr, UBICACIO_QXZ_CAMI, 6, nullptr, 0, nullptr, nullptr};
    EXPECT_EQ(EmpaquetaPatroFitxers(&q), 1);
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_EQ(tvtest::User().boxes[0].text, "Cannot find any '" + buit +
                                                "' file.\nIf you want all files in the directory, you have to add *.*");
    EXPECT_FALSE(std::filesystem::exists(f + "/altre.zip"));
}

TEST(EmpaquetaConjunt, FailedWriteOnAFullDiskKeepsTheOldPackage)
{
    Taules();
    std::string f = tvtest::NewFolder("empaqueta_ple");
    tvtest::WriteFile(f + "/d/gran.img", Dades(3 << 20, 7));
    tvtest::WriteFile(f + "/d/gran.doc", "file title  : Gran\r\n");
    for (const char *nom : {"/vell.zip", "/vell.qxz"}) {
        std::string vell = "paquet antic que ha de quedar";
        tvtest::WriteFile(f + nom, vell);
        // A file-size limit stands for a disk that fills up.
        EXPECT_EQ(tvtest::RunUnderFileSizeLimit(1 << 20, [&] {
                      EXPECT_EQ(EmpaquetaProva(f + nom, f + "/d/gran.img", EMPAQUETA_CONJUNT | EMPAQUETA_PARTS_OPC, 0,
                                               nullptr, ""),
                                1);
                  }),
                  0)
            << nom;
        EXPECT_EQ(tvtest::ReadFile(f + nom), vell) << nom;
        EXPECT_EQ(Fitxers(f), (std::vector<std::string>{"d/gran.doc", "d/gran.img", nom + 1})) << nom;
        std::filesystem::remove(f + nom);
    }
}

// A package larger than the writer's buffer: members whose headers were already written out get their
// sizes put back in place, and every member reads back whole, as unzip and Python's zipfile check them.
TEST(EmpaquetaConjunt, PackageLargerThanTheWriteBufferReadsBackWhole)
{
    Taules();
    std::string f = tvtest::NewFolder("empaqueta_buffer");
    std::string mapa = "[VERSIO]\r\nVers=4\r\nSubVers=0\r\n";
    const size_t mides[] = {3 << 20, 700000, 1500000, 40};
    for (size_t i = 0; i < std::size(mides); i++) {
        std::string r = "r" + std::to_string(i);
        tvtest::WriteFile(f + "/d/" + r + ".img", Dades(mides[i], unsigned(i + 11)));
        tvtest::WriteFile(f + "/d/" + r + ".doc", "file title  : " + r + "\r\n");
        mapa += "[RASTER_" + std::to_string(i + 1) + "]\r\nFitxer=" + r + ".img\r\n";
    }
    tvtest::WriteFile(f + "/d/mapa.qxm", mapa);
    ASSERT_EQ(EmpaquetaProva(f + "/p.zip", f + "/d/mapa.qxm", EMPAQUETA_CONJUNT), 0) << TextsCaixes();
    EXPECT_NE(UnzipT(f + "/p.zip").find("No errors detected in compressed data"), std::string::npos)
        << UnzipT(f + "/p.zip");
    std::string py = tvtest::CommandOutput(
        "/usr/bin/python3 -c " +
        tvtest::QuoteForCommand("import os, sys, zipfile\n"
                                "z = zipfile.ZipFile(sys.argv[1])\n"
                                "bad = z.testzip()\n"
                                "for m in z.namelist():\n"
                                "    if m.endswith(('.img', '.doc')) and open(os.path.join(sys.argv[2], m), 'rb').read() != z.read(m): print('differs', m)\n"
                                "print(len(z.namelist()), bad)\n") +
        " " + tvtest::QuoteForCommand(f + "/p.zip") + " " + tvtest::QuoteForCommand(f + "/d") +
        " 2>&1 || echo 'python3 failed (is python3 installed?)'");
    EXPECT_EQ(py, "9 None\n");
}

// A map packed with the rasters it names, one beside it and one in a sibling folder: once the package is
// unpacked elsewhere, each reference inside the unpacked map leads to the unpacked copy of its raster, in
// either container (no packing mark is left).
TEST(EmpaquetaConjunt, MapReferencesHoldWhereThePackageIsUnpacked)
{
    Taules();
    std::string f = tvtest::NewFolder("empaqueta_mapa");
    DadesEmpaqueta(f);
    tvtest::WriteFile(f + "/comuns/fons.img", Dades(5000, 3));
    tvtest::WriteFile(f + "/comuns/fons.doc", "file title  : Fons\r\n");
    tvtest::WriteFile(f + "/d/mapa.qxm", "[RASTER_1]\r\nFitxer=capa.img\r\n[RASTER_2]\r\nFitxer=..\\comuns\\fons.img\r\n");
    for (const char *nom : {"mapa.qxz", "mapa.zip", "mapa.qxzx"}) {
        SCOPED_TRACE(nom);
        tvtest::ResetUser();
        std::string paquet = f + "/" + nom, fora = f + "/fora_" + nom;
        ASSERT_EQ(EmpaquetaProva(paquet, f + "/d/mapa.qxm", EMPAQUETA_CONJUNT | EMPAQUETA_PARTS_OPC), 0) << TextsCaixes();
        DIRECTORI_QXZ *d = Extreu(fora, paquet, UBICACIO_QXZ_CAMI);
        ASSERT_NE(d, nullptr) << TextsCaixes();
        AlliberaDirectoriQXZ(d);
        std::string mapa = tvtest::ReadFile(fora + "/d/mapa.qxm");
        for (auto [seccio, original] : {std::pair{"[RASTER_1]", "/d/capa.img"}, {"[RASTER_2]", "/comuns/fons.img"}}) {
            size_t p = mapa.find(std::string(seccio) + "\r\nFitxer=");
            ASSERT_NE(p, std::string::npos) << mapa;
            p += std::strlen(seccio) + 9;
            std::string ref = mapa.substr(p, mapa.find('\r', p) - p);
            EXPECT_TRUE(ref.find_first_of("*?") == std::string::npos) << nom << ": " << ref;
            std::string linux = ref.size() > 1 && ref[1] == ':' ? compat::LinuxPath(ref) : fora + "/d/" + ref;
            std::replace(linux.begin(), linux.end(), '\\', '/');
            ASSERT_TRUE(std::filesystem::is_regular_file(linux)) << nom << ": " << ref;
            EXPECT_EQ(std::filesystem::weakly_canonical(linux), std::filesystem::weakly_canonical(fora + original))
                << nom << ": " << ref;
            EXPECT_EQ(tvtest::ReadFile(linux), tvtest::ReadFile(f + original)) << nom;
        }
        EXPECT_TRUE(tvtest::User().boxes.empty()) << nom << ": " << TextsCaixes();
    }
}

// A zip package of a map with a raster and a table with its REL, unpacked while nothing can be made in the
// temporary folder: the references of the unpacked map and REL still lose their packing marks and lead to
// the unpacked files, as no working copy is needed to learn that a file holds marks.
TEST(EmpaquetaConjunt, MarksAreLedHomeWithoutATemporaryFolder)
{
    Taules();
    tvtest::ResetUser();
    std::string f = tvtest::NewFolder("empaqueta_sense_temporal");
    DadesEmpaqueta(f);
    tvtest::WriteFile(f + "/d/taules/t.dbf", dbftest::FesDBF({{"NOM", 'C', 8}}, {"cap     "}) + "\x1A");
    tvtest::WriteFile(f + "/d/taules/t.rel",
                      "[VERSIO]\r\nVers=4\r\nSubVers=3\r\n[TAULA_PRINCIPAL]\r\nNomFitxer=t.dbf\r\n");
    tvtest::WriteFile(f + "/d/mapa.qxm", "[RASTER_1]\r\nFitxer=capa.img\r\n[VECTOR_1]\r\nFitxer=taules\\t.dbf\r\n"
                                         "[VECTOR_REL_1]\r\nFitxer=taules\\t.rel\r\n");
    ASSERT_EQ(EmpaquetaProva(f + "/p.zip", f + "/d/mapa.qxm", EMPAQUETA_CONJUNT), 0) << TextsCaixes();
    // The packed REL carries a mark, or there would be nothing to lead home.
    std::string rel = PythonEmpaqueta("import sys, zipfile\n"
                                      "print(zipfile.ZipFile(sys.argv[1]).read('taules/t.rel').decode('latin-1'))\n",
                                      tvtest::QuoteForCommand(f + "/p.zip"));
    EXPECT_NE(rel.find("NomFitxer="), std::string::npos) << rel;
    EXPECT_NE(rel.find_first_of("*?"), std::string::npos) << rel;
    tvtest::WriteFile(f + "/no_carpeta", "a file where the temporary folder should be");
    DIRECTORI_QXZ *d = nullptr;
    {
        tvtest::EnvVariable temporal("TMPDIR", (f + "/no_carpeta").c_str());
        d = Extreu(f + "/fora", f + "/p.zip", UBICACIO_QXZ_CAMI);
    }
    ASSERT_NE(d, nullptr) << TextsCaixes();
    AlliberaDirectoriQXZ(d);
    EXPECT_TRUE(tvtest::User().boxes.empty()) << TextsCaixes();
    struct Cas {
        const char *fitxer, *clau, *original; // the file unpacked, the key that names a file, what it names
    };
    for (const Cas &c : {Cas{"/fora/mapa.qxm", "\r\n[RASTER_1]\r\nFitxer=", "/d/capa.img"},
                         Cas{"/fora/mapa.qxm", "[VECTOR_1]\r\nFitxer=", "/d/taules/t.dbf"},
                         Cas{"/fora/taules/t.rel", "NomFitxer=", "/d/taules/t.dbf"}}) {
        SCOPED_TRACE(std::string(c.fitxer) + " " + c.clau);
        std::string text = "\r\n" + tvtest::ReadFile(f + c.fitxer);
        size_t p = text.find(c.clau);
        ASSERT_NE(p, std::string::npos) << text;
        p += std::strlen(c.clau);
        std::string ref = text.substr(p, text.find('\r', p) - p);
        EXPECT_EQ(ref.find_first_of("*?"), std::string::npos) << ref;
        std::string carpeta = CarpetaDelCamiQXZ(c.fitxer);
        std::string linux = ref.size() > 1 && ref[1] == ':' ? compat::LinuxPath(ref) : f + carpeta + ref;
        std::replace(linux.begin(), linux.end(), '\\', '/');
        ASSERT_TRUE(std::filesystem::is_regular_file(linux)) << ref;
        EXPECT_EQ(tvtest::ReadFile(linux), tvtest::ReadFile(f + c.original)) << ref;
    }
}

// A map that names a table with '/' while the table's REL names it with '\' packs the table once: two
// members of one name would make the package ambiguous to every reader (Python's zipfile keeps both).
TEST(EmpaquetaConjunt, ATableNamedWithEitherSeparatorIsOneMember)
{
    Taules();
    std::string f = tvtest::NewFolder("empaqueta_separadors");
    tvtest::WriteFile(f + "/d/taules/t.dbf", dbftest::FesDBF({{"NOM", 'C', 8}}, {"cap     "}) + "\x1A");
    tvtest::WriteFile(f + "/d/taules/t.rel",
                      "[VERSIO]\r\nVers=4\r\nSubVers=3\r\n[TAULA_PRINCIPAL]\r\nNomFitxer=t.dbf\r\n");
    tvtest::WriteFile(f + "/d/mapa.qxm", "[VECTOR_1]\r\nFitxer=taules/t.dbf\r\n[VECTOR_REL_1]\r\nFitxer=taules\\t.rel\r\n");
    for (const char *nom : {"mapa.zip", "mapa.qxz"}) {
        SCOPED_TRACE(nom);
        tvtest::ResetUser();
        std::string paquet = f + "/" + nom;
        ASSERT_EQ(EmpaquetaProva(paquet, f + "/d/mapa.qxm", EMPAQUETA_CONJUNT), 0) << TextsCaixes();
        if (std::string(nom) == "mapa.zip") {
            std::string noms = PythonEmpaqueta("import sys, zipfile\n"
                                               "for n in sorted(zipfile.ZipFile(sys.argv[1]).namelist()): print(n)\n",
                                               tvtest::QuoteForCommand(paquet));
            EXPECT_EQ(noms, "mapa.qxm\ntaules/t.dbf\ntaules/t.rel\n");
            // The map and the REL go as rewritten copies; the table as it is.
            EXPECT_NE(MembresIguals(paquet, f + "/d").find("taules/t.dbf same\n"), std::string::npos);
        } else {
            DIRECTORI_QXZ *d = Extreu(f + "/fora", paquet, UBICACIO_QXZ_CAMI);
            ASSERT_NE(d, nullptr) << TextsCaixes();
            std::vector<std::string> membres;
            for (uint32_t i = 0; i < d->n_entrades; i++) membres.push_back(ClauCamiLlista(d->entrades[i].cami_paquet));
            AlliberaDirectoriQXZ(d);
            std::sort(membres.begin(), membres.end());
            EXPECT_EQ(membres, (std::vector<std::string>{"mapa.qxm", "taules\\t.dbf", "taules\\t.rel"}));
            EXPECT_EQ(tvtest::ReadFile(f + "/fora/taules/t.dbf"), tvtest::ReadFile(f + "/d/taules/t.dbf"));
        }
        EXPECT_TRUE(tvtest::User().boxes.empty()) << TextsCaixes();
    }
}

// What is packed does not depend on what the packing remembers of the files it asked about: rasters with
// and without their REL in one folder (the REL named in capitals), certification companions, tables with
// their RELs, packed twice into each container, give the same members, the ones the collection rules name.
TEST(EmpaquetaConjunt, MembersOfAMixedDatasetAsTheRulesName)
{
    Taules();
    std::string f = tvtest::NewFolder("empaqueta_barreja");
    const std::string d = f + "/d";
    tvtest::WriteFile(d + "/rasters/r0.img", Dades(500, 1));
    tvtest::WriteFile(d + "/rasters/r0.doc", "file title  : r0\r\ndata type   : byte\r\n");
    tvtest::WriteFile(d + "/rasters/r1.img", Dades(500, 2));
    tvtest::WriteFile(d + "/rasters/r1I.REL", "[VERSIO]\r\nVers=4\r\nSubVers=3\r\nVersMetaDades=4\r\n[ATTRIBUTE_DATA]\r\nIndexsNomsCamps=1\r\n"
                                              "NomCamp_1=1\r\n[ATTRIBUTE_DATA:1]\r\nNomFitxer=r1.img\r\n");
    tvtest::WriteFile(d + "/rasters/r2.img", Dades(500, 3));
    tvtest::WriteFile(d + "/rasters/r2.doc", "file title  : r2\r\n");
    tvtest::WriteFile(d + "/rasters/r2.imK", "certificat");
    std::string mapa;
    for (int i = 0; i < 3; i++)
        mapa += "[RASTER_" + std::to_string(i + 1) + "]\r\nFitxer=rasters\\r" + std::to_string(i) + ".img\r\n";
    for (int k = 0; k < 2; k++) {
        std::string t = "t" + std::to_string(k);
        tvtest::WriteFile(d + "/taules/" + t + ".dbf", dbftest::FesDBF({{"NOM", 'C', 8}}, {"cap     "}) + "\x1A");
        tvtest::WriteFile(d + "/taules/" + t + ".rel",
                          "[VERSIO]\r\nVers=4\r\nSubVers=3\r\n[TAULA_PRINCIPAL]\r\nNomFitxer=" + t + ".dbf\r\n");
        mapa += "[VECTOR_" + std::to_string(k + 1) + "]\r\nFitxer=taules\\" + t + ".dbf\r\n[VECTOR_REL_" +
                std::to_string(k + 1) + "]\r\nFitxer=taules\\" + t + ".rel\r\n";
    }
    tvtest::WriteFile(d + "/taules/t1.dbK", "certificat");
    tvtest::WriteFile(d + "/mapa.qxm", mapa);
    const std::vector<std::string> esperats = {"mapa.qxm",        "rasters/r0.doc", "rasters/r0.img", "rasters/r1.img",
                                               "rasters/r1I.rel", "rasters/r2.doc", "rasters/r2.imK", "rasters/r2.img",
                                               "taules/t0.dbf",   "taules/t0.rel",  "taules/t1.dbK",  "taules/t1.dbf",
                                               "taules/t1.rel"};
    for (int vegada = 0; vegada < 2; vegada++)
        for (const char *nom : {"mapa.zip", "mapa.qxz"}) {
            SCOPED_TRACE(std::string(nom) + " turn " + std::to_string(vegada));
            tvtest::ResetUser();
            std::string paquet = f + "/" + nom;
            std::filesystem::remove(paquet);
            ASSERT_EQ(EmpaquetaProva(paquet, d + "/mapa.qxm", EMPAQUETA_CONJUNT), 0) << TextsCaixes();
            EXPECT_TRUE(tvtest::User().boxes.empty()) << TextsCaixes();
            std::vector<std::string> membres;
            if (std::string(nom) == "mapa.zip") {
                std::istringstream noms(PythonEmpaqueta("import sys, zipfile\n"
                                                        "for n in sorted(zipfile.ZipFile(sys.argv[1]).namelist()): print(n)\n",
                                                        tvtest::QuoteForCommand(paquet)));
                for (std::string n; std::getline(noms, n);) membres.push_back(n);
                // Files without references go in as they are.
                std::string iguals = MembresIguals(paquet, d);
                for (const char *m : {"rasters/r0.img same", "rasters/r2.imK same", "taules/t1.dbK same"})
                    EXPECT_NE(iguals.find(m), std::string::npos) << m << "\n" << iguals;
            } else {
                std::filesystem::remove_all(f + "/fora");
                DIRECTORI_QXZ *dir = Extreu(f + "/fora", paquet, UBICACIO_QXZ_CAMI);
                ASSERT_NE(dir, nullptr) << TextsCaixes();
                for (uint32_t i = 0; i < dir->n_entrades; i++) {
                    std::string m = dir->entrades[i].cami_paquet;
                    std::replace(m.begin(), m.end(), '\\', '/');
                    membres.push_back(m);
                }
                AlliberaDirectoriQXZ(dir);
                std::sort(membres.begin(), membres.end());
            }
            EXPECT_EQ(membres, esperats);
        }
    std::filesystem::remove_all(f);
}

// Working copies are named with four digits in the temporary folder: with all but a few numbers taken, a
// dataset with more rewritten files than free numbers still packs, since each copy goes once it is stored.
TEST(EmpaquetaConjunt, MoreRewrittenFilesThanFreeWorkingNames)
{
    Taules();
    char temporal[260];
    ASSERT_NE(DonaDirectoriTemporal(temporal), nullptr);
    std::string carpeta_temporal = compat::LinuxPath(temporal);
    std::vector<std::string> ocupats;
    for (int i = 0; i < 9980; i++) {
        char nom[32];
        std::snprintf(nom, sizeof nom, "/QXZ!%04d.TMP", i);
        std::string cami = carpeta_temporal + nom;
        if (std::filesystem::exists(cami)) continue;
        tvtest::WriteFile(cami, "");
        ocupats.push_back(cami);
    }
    std::string f = tvtest::NewFolder("empaqueta_noms_treball");
    std::string mapa;
    const int n = 30;
    for (int k = 1; k <= n; k++) {
        std::string t = "t" + std::to_string(k);
        tvtest::WriteFile(f + "/d/taules/" + t + ".dbf", dbftest::FesDBF({{"NOM", 'C', 8}}, {"cap     "}) + "\x1A");
        tvtest::WriteFile(f + "/d/taules/" + t + ".rel",
                          "[VERSIO]\r\nVers=4\r\nSubVers=3\r\n[TAULA_PRINCIPAL]\r\nNomFitxer=" + t + ".dbf\r\n");
        mapa += "[VECTOR_" + std::to_string(k) + "]\r\nFitxer=taules\\" + t + ".dbf\r\n[VECTOR_REL_" +
                std::to_string(k) + "]\r\nFitxer=taules\\" + t + ".rel\r\n";
    }
    tvtest::WriteFile(f + "/d/mapa.qxm", mapa);
    // One package kind only: every name probed costs, and the zip writer stores the copies the same way.
    tvtest::ResetUser();
    EXPECT_EQ(EmpaquetaProva(f + "/mapa.qxz", f + "/d/mapa.qxm", EMPAQUETA_CONJUNT), 0) << TextsCaixes();
    EXPECT_TRUE(tvtest::User().boxes.empty()) << TextsCaixes();
    // Every rewritten REL went in as a copy that names its table inside the package.
    DIRECTORI_QXZ *d = Extreu(f + "/fora", f + "/mapa.qxz", UBICACIO_QXZ_CAMI);
    ASSERT_NE(d, nullptr) << TextsCaixes();
    EXPECT_EQ(d->n_entrades, uint32_t(2 * n + 1));
    AlliberaDirectoriQXZ(d);
    EXPECT_NE(tvtest::ReadFile(f + "/fora/taules/t30.rel").find("t30.dbf"), std::string::npos);
    for (const std::string &c : ocupats) std::remove(c.c_str());
    // No working copy is left behind.
    for (const auto &e : std::filesystem::directory_iterator(carpeta_temporal))
        EXPECT_NE(e.path().filename().string().rfind("QXZ!", 0), 0u) << e.path();
}

namespace {

// A map naming n rasters with their documentation and n tables with their REL files: 4n + 1 files.
std::string FesMoltsPetits(const std::string &f, int n)
{
    std::string mapa = "[VERSIO]\r\nVers=4\r\nSubVers=0\r\n";
    for (int i = 0; i < n; i++) {
        std::string r = "r" + std::to_string(i), t = "t" + std::to_string(i);
        tvtest::WriteFile(f + "/rasters/" + r + ".img", Dades(1000 + 37 * i, unsigned(i)));
        tvtest::WriteFile(f + "/rasters/" + r + ".doc", "file title  : " + r + "\r\ndata type   : byte\r\n");
        mapa += "[RASTER_" + std::to_string(i + 1) + "]\r\nFitxer=rasters\\" + r + ".img\r\n";
        std::vector<std::string> registres;
        for (int k = 0; k < 20; k++) registres.push_back("reg" + std::to_string(k * i) + std::string(7, 'x'));
        tvtest::WriteFile(f + "/taules/" + t + ".dbf", dbftest::FesDBF({{"NOM", 'C', 16}}, registres));
        tvtest::WriteFile(f + "/taules/" + t + ".rel", "[VERSIO]\r\nVers=4\r\nSubVers=3\r\n[TAULA_PRINCIPAL]\r\nNomFitxer=" +
                                                           t + ".dbf\r\n");
        mapa += "[VECTOR_" + std::to_string(i + 1) + "]\r\nFitxer=taules\\" + t + ".dbf\r\n";
        mapa += "[VECTOR_REL_" + std::to_string(i + 1) + "]\r\nFitxer=taules\\" + t + ".rel\r\n";
    }
    tvtest::WriteFile(f + "/mapa.qxm", mapa);
    return f + "/mapa.qxm";
}

// System calls of packing the map into the package, by name, as strace -f -c counts them in a child.
std::map<std::string, long> Crides(const std::string &mapa, const std::string &paquet, const std::string &recompte)
{
    char exe[4096] = {};
    EXPECT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    std::string ordre = "env -u GTEST_SHARD_INDEX -u GTEST_TOTAL_SHARDS ASAN_OPTIONS=detect_leaks=0 TV_EMPAQUETA_MAPA=" +
                        tvtest::QuoteForCommand(mapa) + " TV_EMPAQUETA_PAQUET=" + tvtest::QuoteForCommand(paquet) +
                        " strace -f -c -o " + tvtest::QuoteForCommand(recompte) +
                        " " + tvtest::QuoteForCommand(exe) + " --gtest_also_run_disabled_tests"
                        " --gtest_filter=EmpaquetaCrides.DISABLED_PacksTheMapOfTheEnvironment >" +
                        tvtest::QuoteForCommand(recompte + ".out") + " 2>&1"
                        " && echo fet || echo 'strace or the packing failed (is strace installed?)'";
    std::string r = tvtest::CommandOutput(ordre);
    EXPECT_EQ(r, "fet\n") << tvtest::ReadFile(recompte + ".out");
    std::map<std::string, long> n;
    // Waits between the workers and the writer, and the allocator's mappings, come with the machine's load and
    // the threads' timing, not with the files: the total counted is that of the other calls.
    const std::set<std::string> de_fils = {"futex", "sched_yield", "mmap", "munmap", "mprotect", "madvise", "brk"};
    long altres = 0;
    std::istringstream in(tvtest::ReadFile(recompte));
    for (std::string l; std::getline(in, l);) {
        std::istringstream camps(l);
        std::vector<std::string> c;
        for (std::string x; camps >> x;) c.push_back(x);
        // % time, seconds, usecs/call, calls, [errors,] syscall
        if (c.size() < 5 || c[0].find_first_not_of("0123456789.") != std::string::npos) continue;
        n[c.back()] = std::atol(c[3].c_str());
        if (c.back() != "total" && !de_fils.count(c.back())) altres += n[c.back()];
    }
    n["total"] = altres;
    return n;
}

} // namespace

// Run by the test below under strace, in a process of its own.
TEST(EmpaquetaCrides, DISABLED_PacksTheMapOfTheEnvironment)
{
    Taules();
    const char *mapa = std::getenv("TV_EMPAQUETA_MAPA"), *paquet = std::getenv("TV_EMPAQUETA_PAQUET");
    ASSERT_TRUE(mapa && paquet);
    ASSERT_EQ(EmpaquetaConjuntDades(W(paquet).c_str(), W(mapa).c_str(), nullptr, 0, nullptr, UBICACIO_QXZ_CAMI, 6, "",
                                    EMPAQUETA_CONJUNT, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr),
              0)
        << TextsCaixes();
}

TEST(EmpaquetaCrides, SystemCallsPerPackedFileStayFew)
{
    std::string f = tvtest::NewFolder("empaqueta_crides");
    const int petit = 10, gran = 40;
    const std::string mapa_a = FesMoltsPetits(f + "/a", petit), mapa_b = FesMoltsPetits(f + "/b", gran);
    std::map<std::string, long> a = Crides(mapa_a, f + "/a.zip", f + "/a.txt");
    std::map<std::string, long> b = Crides(mapa_b, f + "/b.zip", f + "/b.txt");
    const double fitxers = 4.0 * (gran - petit);
    auto PerFitxer = [&](const std::string &crida) { return double(b[crida] - a[crida]) / fitxers; };
    std::string detall;
    for (auto &[crida, n] : b)
        if (n - a[crida] >= fitxers / 4) detall += crida + " " + std::to_string(PerFitxer(crida)) + "\n";
    std::printf("per file:\n%s", detall.c_str());
    // A file found as named is looked at once per question asked of it, not once more to resolve its name
    // (69.5 calls per file, 29.1 of them status calls, when every question resolved it first). The archive
    // is written without going back on the file for each member's sizes, a file the workers read is not
    // opened again, and rewritten maps, tables and RELs go into the package without a working copy (52.4
    // calls per file, 23.6 status calls, before). A table whose fields name no file is not opened again
    // after its header, the read-ahead takes a file's size with one status call, and a search for a name
    // without wildcards resolves no folder and looks at the file once (26.8 calls per file, 12.3 status
    // calls, before). A raster's missing REL is answered from its folder's listing, a file found readable is
    // not asked about again within the packing, a name found missing is resolved with fewer calls, and the
    // certification companions are looked for among the names that can be one, a table's header is read
    // with the size its opening found and without opening the table again, and the workers read a file
    // without a stream (about 21 calls per file, 8.5 status calls, 3.5 access checks and 1 seek, before).
    // A file read ahead takes its member's date from the read-ahead's status call, and a rewritten file is
    // read at the size its opening found without a stream buffer (12.2 calls per file, 3.5 status calls,
    // before). The tables, RELs and map are rewritten from the texts their collectors read, with the dates
    // those openings saw, a table's header is read without a stream buffer, the workers take a short read
    // as a file's end, a file asked whether it is there is kept as readable too, and the profile cache is
    // not asked again about files it holds no change for (about 12 calls per file, 3.1 status calls, 3 reads
    // and 1.3 access checks, before). A table read is not asked again whether it is readable, and a profile
    // is read without a read more to hear of its end (about 5.6 calls per file, 1 access check and 1.3 reads,
    // before).
    EXPECT_LE(PerFitxer("newfstatat") + PerFitxer("statx"), 1.5) << detall;
    EXPECT_LE(PerFitxer("access"), 1.0) << detall;
    EXPECT_LE(PerFitxer("lseek"), 0.25) << detall;
    EXPECT_LE(PerFitxer("read"), 1.25) << detall;
    EXPECT_LE(PerFitxer("total"), 6.0) << detall;
    // Packed again over the package it wrote before, every file is told apart from that package with the
    // package looked at once for what it is, not once a file (about 14 calls per file, 3 opens, before).
    std::map<std::string, long> a2 = Crides(mapa_a, f + "/a.zip", f + "/a2.txt");
    std::map<std::string, long> b2 = Crides(mapa_b, f + "/b.zip", f + "/b2.txt");
    auto DeNou = [&](const std::string &crida) { return double(b2[crida] - a2[crida]) / fitxers; };
    std::string detall_nou;
    for (auto &[crida, n] : b2)
        if (n - a2[crida] >= fitxers / 4) detall_nou += crida + " " + std::to_string(DeNou(crida)) + "\n";
    std::printf("packed again, per file:\n%s", detall_nou.c_str());
    EXPECT_LE(DeNou("openat"), 2.25) << detall_nou;
    EXPECT_LE(DeNou("total"), 11.0) << detall_nou;

    // Every member there with its CRC right as Python's zipfile reads them, those not rewritten (the map, the
    // tables and their RELs are, for their paths and code pages) the same bytes as their files.
    std::string py = tvtest::CommandOutput(
        "/usr/bin/python3 -c " +
        tvtest::QuoteForCommand("import os, sys, zipfile\n"
                                "z = zipfile.ZipFile(sys.argv[1])\n"
                                "bad = z.testzip()\n"
                                "n = 0\n"
                                "for m in z.namelist():\n"
                                "    p = os.path.join(sys.argv[2], m)\n"
                                "    n += 1\n"
                                "    if m.endswith(('.img', '.doc')) and open(p, 'rb').read() != z.read(m): print('differs', m)\n"
                                "print(n, bad)\n") +
        " " + tvtest::QuoteForCommand(f + "/b.zip") + " " + tvtest::QuoteForCommand(f + "/b") +
        " 2>&1 || echo 'python3 failed (is python3 installed?)'");
    EXPECT_EQ(py, std::to_string(4 * gran + 1) + " None\n");
}

// Files read and compressed ahead by the workers hold no more than the budget at once, counted in the bytes
// of their buffers, while the writer stores them in order (some entries dropped on the way, as repeated
// names are); files above a quarter of the budget are streamed by the writer. Python's zipfile reads back
// every member stored.
TEST(EmpaquetaCrides, FilesReadAheadStayWithinTheBudget)
{
    Taules();
    std::string f = tvtest::NewFolder("empaqueta_pressupost");
    const int64_t pressupost = 256 * 1024;
    const int n = 40;
    std::vector<std::string> discs(n), noms(n);
    std::vector<ENTRADA_QXZ> entrades(n);
    int64_t petits_escrits = 0;
    std::string esperat;
    for (int i = 0; i < n; i++) {
        noms[i] = "m" + std::to_string(i) + ".bin";
        discs[i] = f + "/" + noms[i];
        size_t mida = i % 10 == 9 ? 100000 : 40000;
        tvtest::WriteFile(discs[i], Dades(mida, unsigned(i)));
        entrades[i] = ENTRADA_QXZ{};
        entrades[i].cami_disc = discs[i].data();
        entrades[i].cami_paquet = noms[i].data();
        if (i % 7 != 3) {
            esperat += noms[i] + "\n";
            if (mida == 40000) petits_escrits += int64_t(mida);
        }
    }
    void *zip = ObreEscripturaZipQXZ(W(f + "/p.zip").c_str());
    ASSERT_NE(zip, nullptr);
    AVANC_ZIP_QXZ *avanc = IniciaAvancZipQXZ(entrades.data(), uint32_t(n), pressupost, 4);
    ASSERT_NE(avanc, nullptr);
    std::vector<char> buffer(65536);
    for (int i = 0; i < n; i++) {
        if (i % 7 != 3) {
            EXPECT_EQ(AfegeixFitxerZipAvancat(&entrades[i], uint32_t(i), avanc, zip, buffer.data(),
                                              uint32_t(buffer.size()), nullptr, nullptr),
                      0)
                << noms[i] << TextsCaixes();
        }
    }
    const int64_t maxim = MaximRetingutAvancZipQXZ(avanc), llegit = LlegitAvancZipQXZ(avanc);
    AcabaAvancZipQXZ(avanc);
    EXPECT_EQ(zipClose(zip, nullptr), ZIP_OK);
    EXPECT_LE(maxim, pressupost);
    // The workers did read ahead: at least one file and its stream were held, every small file stored was
    // theirs.
    EXPECT_GE(maxim, 40000);
    EXPECT_GE(llegit, petits_escrits);
    std::string py = tvtest::CommandOutput(
        "/usr/bin/python3 -c " +
        tvtest::QuoteForCommand("import os, sys, zipfile\n"
                                "z = zipfile.ZipFile(sys.argv[1])\n"
                                "if z.testzip() is not None: print('bad CRC')\n"
                                "for m in z.namelist():\n"
                                "    if open(os.path.join(sys.argv[2], m), 'rb').read() != z.read(m): print('differs', m)\n"
                                "    print(m)\n") +
        " " + tvtest::QuoteForCommand(f + "/p.zip") + " " + tvtest::QuoteForCommand(f) +
        " 2>&1 || echo 'python3 failed (is python3 installed?)'");
    EXPECT_EQ(py, esperat);
}

namespace {

// Stores the entries, in order, through the read-ahead (with that many workers; 0: as it chooses) into the
// package f/p.zip (each store expected to succeed): the bytes the read-ahead read.
int64_t DesaAvancat(const std::string &f, std::vector<ENTRADA_QXZ> *entrades, unsigned fils = 0)
{
    void *zip = ObreEscripturaZipQXZ(W(f + "/p.zip").c_str());
    EXPECT_NE(zip, nullptr);
    AVANC_ZIP_QXZ *avanc = IniciaAvancZipQXZ(entrades->data(), uint32_t(entrades->size()), kPressupostAvancZipQXZ, fils);
    EXPECT_NE(avanc, nullptr);
    if (!zip || !avanc) return -1;
    std::vector<char> buffer(65536);
    for (uint32_t i = 0; i < entrades->size(); i++) {
        ENTRADA_QXZ &e = (*entrades)[i];
        EXPECT_EQ(AfegeixFitxerZipAvancat(&e, i, avanc, zip, buffer.data(), uint32_t(buffer.size()), nullptr, nullptr), 0)
            << e.cami_paquet << TextsCaixes();
    }
    const int64_t llegit = LlegitAvancZipQXZ(avanc);
    AcabaAvancZipQXZ(avanc);
    EXPECT_EQ(zipClose(zip, nullptr), ZIP_OK);
    return llegit;
}

// Each member of f/p.zip as Python's zipfile reads it back, a line each: its name and date, after a line
// 'differs' where its bytes are not those of the file of its name in f.
std::string DatesMembres(const std::string &f)
{
    return PythonEmpaqueta("import os, sys, zipfile\n"
                           "z = zipfile.ZipFile(sys.argv[1])\n"
                           "if z.testzip() is not None: print('bad CRC')\n"
                           "for i in z.infolist():\n"
                           "    if open(os.path.join(sys.argv[2], i.filename), 'rb').read() != z.read(i): print('differs', i.filename)\n"
                           "    print(i.filename, i.date_time)\n",
                           tvtest::QuoteForCommand(f + "/p.zip") + " " + tvtest::QuoteForCommand(f));
}

} // namespace

namespace {

// Text as a document holds it (words, spaces and line ends), the same for the same seed.
std::string TextDeParaules(size_t n, unsigned llavor)
{
    static const char *paraules[] = {"mapa ", "capa ", "riu ", "punt ", "arc\r\n", "escala ", "municipi ", "12345 "};
    std::string s;
    uint32_t x = llavor * 2654435761u + 7;
    while (s.size() < n) {
        x = x * 1103515245u + 12345u;
        s += paraules[(x >> 16) % 8];
    }
    s.resize(n);
    return s;
}

// How a set of files is stored: without the read-ahead (minizip compresses each file itself), each file
// read into memory and stored as a rewritten text is, or through the read-ahead with that many workers.
// kAutomatic: the read-ahead choosing its workers, the writer reading the first files itself.
constexpr int kSenseAvanc = -1, kDesDeMemoria = 0, kAutomatic = -2;

// Stores the files named (below f), in order, into the package `paquet` (each store expected to succeed),
// the read-ahead given `pressupost`: the bytes its workers read (0 without it).
int64_t DesaFitxersAmb(const std::string &f, const std::vector<std::string> &noms, const std::string &paquet,
                       int fils, int64_t pressupost)
{
    std::vector<std::string> discs(noms.size()), paquets(noms);
    std::vector<ENTRADA_QXZ> entrades(noms.size());
    for (size_t i = 0; i < noms.size(); i++) {
        discs[i] = W(f + "/" + noms[i]);
        entrades[i] = ENTRADA_QXZ{};
        entrades[i].cami_disc = discs[i].data();
        entrades[i].cami_paquet = paquets[i].data();
    }
    void *zip = ObreEscripturaZipQXZ(W(paquet).c_str());
    EXPECT_NE(zip, nullptr) << paquet;
    if (!zip) return -1;
    AVANC_ZIP_QXZ *avanc = nullptr;
    if (fils > 0 || fils == kAutomatic) {
        avanc = IniciaAvancZipQXZ(entrades.data(), uint32_t(entrades.size()), pressupost,
                                  fils > 0 ? unsigned(fils) : 0);
        EXPECT_NE(avanc, nullptr);
    }
    std::vector<char> buffer(256 * 1024);
    for (uint32_t i = 0; i < entrades.size(); i++) {
        ENTRADA_QXZ &e = entrades[i];
        int r;
        if (fils == kDesDeMemoria) {
            const std::string text = tvtest::ReadFile(f + "/" + noms[i]);
            r = AfegeixTextZipAvancat(&e, text.data(), text.size(), nullptr, zip, nullptr, nullptr);
        } else
            r = AfegeixFitxerZipAvancat(&e, i, avanc, zip, buffer.data(), uint32_t(buffer.size()), nullptr, nullptr);
        EXPECT_EQ(r, 0) << noms[i] << " (" << fils << ")" << TextsCaixes();
    }
    const int64_t llegit = LlegitAvancZipQXZ(avanc);
    AcabaAvancZipQXZ(avanc);
    EXPECT_EQ(zipClose(zip, nullptr), ZIP_OK);
    return llegit;
}

} // namespace

// The same files give the same package, byte for byte, whether minizip compresses each file itself, the
// files are stored from memory, or the read-ahead compresses them with 1, 2 or 8 workers: many small texts
// and binary files, an empty one, files larger than the writer's buffer that the workers read whole, and
// files above a quarter of the budget that the writer streams through its buffer (texts among them: the
// internal attributes minizip sets for a text member come from the first block of its stream). Python's
// zipfile and unzip -t read every member back as its file.
TEST(EmpaquetaCrides, SameFilesGiveTheSamePackageWhateverTheWorkers)
{
    Taules();
    std::string f = tvtest::NewFolder("empaqueta_mateix_paquet");
    const int64_t pressupost = 2 << 20;
    std::vector<std::string> noms;
    int64_t llegibles = 0; // bytes of the files the workers read whole
    auto Afegeix = [&](const std::string &nom, const std::string &dades) {
        tvtest::WriteFile(f + "/fonts/" + nom, dades);
        noms.push_back(nom);
        if (int64_t(dades.size()) <= pressupost / 4) llegibles += int64_t(dades.size());
    };
    for (unsigned i = 0; i < 160; i++) {
        char nom[32];
        std::snprintf(nom, sizeof nom, i % 2 ? "b%03u.img" : "t%03u.doc", i);
        const size_t mida = 200 + 37 * i;
        Afegeix(nom, i % 2 ? Dades(mida, i) : TextDeParaules(mida, i));
    }
    Afegeix("buit.txt", "");
    Afegeix("mitja.img", Dades(300000, 3));
    Afegeix("mitja.doc", TextDeParaules(400000, 4));
    Afegeix("gran.txt", TextDeParaules(1500000, 5));
    Afegeix("gran.img", Dades(1200000, 6));
    Afegeix("barreja.doc", TextDeParaules(150000, 7) + Dades(600000, 8));
    Afegeix("dades.bin", Dades(700000, 9) + TextDeParaules(100000, 10));
    for (unsigned i = 0; i < 40; i++) Afegeix("u" + std::to_string(i) + ".doc", TextDeParaules(1 + i * i, 100 + i));

    const std::string referencia = f + "/sense_avanc.zip";
    EXPECT_EQ(DesaFitxersAmb(f + "/fonts", noms, referencia, kSenseAvanc, pressupost), 0);
    const std::string esperat = tvtest::ReadFile(referencia);
    ASSERT_FALSE(esperat.empty());
    for (int fils : {kDesDeMemoria, 1, 2, 8, kAutomatic}) {
        const std::string paquet = f + "/amb_" + std::to_string(fils) + ".zip";
        const int64_t llegit = DesaFitxersAmb(f + "/fonts", noms, paquet, fils, pressupost);
        // The workers (or the writer ahead of them) read every file within a quarter of the budget; the
        // writer streamed the others.
        if (fils != kDesDeMemoria) {
            EXPECT_EQ(llegit, llegibles) << fils;
        }
        const std::string fet = tvtest::ReadFile(paquet);
        size_t k = 0;
        while (k < fet.size() && k < esperat.size() && fet[k] == esperat[k]) k++;
        EXPECT_TRUE(fet == esperat) << "workers " << fils << ": " << fet.size() << " bytes against "
                                    << esperat.size() << ", first difference at byte " << k;
    }
    std::string py = PythonEmpaqueta(
        "import os, sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "if z.testzip() is not None: print('bad CRC')\n"
        "for i in z.infolist():\n"
        "    if open(os.path.join(sys.argv[2], i.filename), 'rb').read() != z.read(i): print('differs', i.filename)\n"
        "text = [i.internal_attr & 1 for i in z.infolist()]\n"
        "names = [i.filename for i in z.infolist()]\n"
        "print(len(names), sum(t for t, n in zip(text, names) if n[0] in 'tmgu' and n[-4:] in ('.doc', '.txt')),\n"
        "      sum(t for t, n in zip(text, names) if n.endswith(('.img', '.bin')) or n == 'buit.txt'))\n",
        tvtest::QuoteForCommand(referencia) + " " + tvtest::QuoteForCommand(f + "/fonts"));
    // Members of pure text are marked text, as Info-ZIP's zip marks them; binary and empty ones are not.
    EXPECT_EQ(py, std::to_string(noms.size()) + " 122 0\n");
    const std::string unzip = UnzipT(referencia);
    EXPECT_NE(unzip.find("No errors detected in compressed data"), std::string::npos) << unzip;
}

// Left to choose its workers, the read-ahead starts with the writer reading the files itself and hands over
// to the workers past the first few megabytes, in the middle of a run of small and larger files: the
// package has the same bytes as minizip compressing each file itself, and unzip -t reads it.
TEST(EmpaquetaCrides, WriterAloneThenWorkersGiveTheSamePackage)
{
    Taules();
    std::string f = tvtest::NewFolder("empaqueta_relleu");
    std::vector<std::string> noms;
    for (unsigned i = 0; i < 60; i++) {
        char nom[32];
        std::snprintf(nom, sizeof nom, i % 2 ? "b%02u.img" : "t%02u.doc", i);
        const size_t mida = i % 4 == 0 ? 450000 + 1000 * i : 300 + 53 * i;
        tvtest::WriteFile(f + "/fonts/" + nom, i % 2 ? Dades(mida, i) : TextDeParaules(mida, i));
        noms.push_back(nom);
    }
    const std::string referencia = f + "/sense_avanc.zip";
    EXPECT_EQ(DesaFitxersAmb(f + "/fonts", noms, referencia, kSenseAvanc, kPressupostAvancZipQXZ), 0);
    const std::string paquet = f + "/automatic.zip";
    EXPECT_GT(DesaFitxersAmb(f + "/fonts", noms, paquet, kAutomatic, kPressupostAvancZipQXZ), int64_t(6) << 20);
    const std::string esperat = tvtest::ReadFile(referencia), fet = tvtest::ReadFile(paquet);
    ASSERT_FALSE(esperat.empty());
    EXPECT_TRUE(fet == esperat) << fet.size() << " bytes against " << esperat.size();
    const std::string unzip = UnzipT(paquet);
    EXPECT_NE(unzip.find("No errors detected in compressed data"), std::string::npos) << unzip;
}

// A file the workers read ahead goes in with the date its file has on disk (as DOS stores it, to two
// seconds), one named in another case than on disk included, and with its own bytes; its entry takes the
// attributes of the file it opens: a plain file is archived (0x20), a read-only one read-only too (0x21).
// A link takes the date and attributes of the file it leads to, not its own.
TEST(EmpaquetaCrides, FilesReadAheadKeepTheirDates)
{
    Taules();
    std::string f = tvtest::NewFolder("empaqueta_dates_avanc");
    struct Cas {
        const char *al_disc, *a_l_entrada;
        const char *lleva_a; // the name is a link to this file of the folder; null for a file
        bool nomes_lectura;
        int any, mes, dia, hora, minut, segon; // the date of the file (of what a link leads to)
        const char *date_time; // as Python's zipfile reads it back
        unsigned atributs;
    };
    const Cas casos[] = {
        {"a.img", "a.img", nullptr, false, 2021, 3, 4, 10, 20, 35, "(2021, 3, 4, 10, 20, 34)", 0x20},
        {"b.doc", "b.doc", nullptr, false, 1999, 12, 31, 23, 59, 58, "(1999, 12, 31, 23, 59, 58)", 0x20},
        {"Gran.BIN", "gran.bin", nullptr, false, 2010, 7, 1, 0, 0, 1, "(2010, 7, 1, 0, 0, 0)", 0x20},
        {"c.dbf.bak", "c.dbf.bak", nullptr, false, 1981, 1, 2, 3, 4, 5, "(1981, 1, 2, 3, 4, 4)", 0x20},
        {"lectura.doc", "lectura.doc", nullptr, true, 1995, 2, 28, 13, 14, 15, "(1995, 2, 28, 13, 14, 14)", 0x21},
        {"enllac.img", "enllac.img", "desti_lectura.bin", true, 2020, 10, 11, 22, 33, 44, "(2020, 10, 11, 22, 33, 44)",
         0x21},
        {"enllac2.doc", "enllac2.doc", "desti.bin", false, 2004, 4, 5, 6, 7, 9, "(2004, 4, 5, 6, 7, 8)", 0x20},
    };
    const uint32_t n = uint32_t(std::size(casos));
    std::vector<std::string> discs(n), noms(n);
    std::vector<ENTRADA_QXZ> entrades(n);
    std::string esperat;
    int64_t mida_total = 0;
    for (uint32_t i = 0; i < n; i++) {
        const Cas &c = casos[i];
        const std::string fitxer = f + "/" + (c.lleva_a ? c.lleva_a : c.al_disc);
        tvtest::WriteFile(fitxer, Dades(3000 + 1000 * i, 40 + i));
        mida_total += 3000 + 1000 * i;
        ASSERT_EQ(PosaDataModificacioFitxer(W(fitxer).c_str(), c.any, c.mes, c.dia, c.hora, c.minut, c.segon), 0);
        if (c.nomes_lectura) {
            ASSERT_EQ(chmod(fitxer.c_str(), 0444), 0);
        }
        if (c.lleva_a) {
            ASSERT_EQ(symlink(c.lleva_a, (f + "/" + c.al_disc).c_str()), 0);
            // The link's own date, far from its file's: the member must not take it.
            const struct timespec propi[2] = {{1000000000, 0}, {1000000000, 0}};
            ASSERT_EQ(utimensat(AT_FDCWD, (f + "/" + c.al_disc).c_str(), propi, AT_SYMLINK_NOFOLLOW), 0);
        }
        discs[i] = W(f + "/" + c.a_l_entrada);
        noms[i] = c.al_disc;
        entrades[i] = ENTRADA_QXZ{};
        entrades[i].cami_disc = discs[i].data();
        entrades[i].cami_paquet = noms[i].data();
        esperat += std::string(c.al_disc) + " " + c.date_time + "\n";
    }
    // Every file was read ahead: by the writer itself, as it starts a small set, or by the workers.
    for (unsigned fils : {0u, 3u}) {
        for (uint32_t i = 0; i < n; i++) entrades[i].atributs = 0;
        EXPECT_EQ(DesaAvancat(f, &entrades, fils), mida_total) << fils;
        for (uint32_t i = 0; i < n; i++) EXPECT_EQ(unsigned(entrades[i].atributs), casos[i].atributs) << noms[i] << " " << fils;
        EXPECT_EQ(DatesMembres(f), esperat) << fils;
    }
}

// The map, table and REL rewritten from the texts their collectors read go in with the dates their files
// have on disk (as DOS stores them, to two seconds), the raster and its documentation too, and the small
// table and the REL are opened once each.
TEST(EmpaquetaCrides, RewrittenFilesKeepTheirDates)
{
    Taules();
    tvtest::ResetUser();
    std::string f = tvtest::NewFolder("empaqueta_dates_reescrits");
    const std::string mapa = FesMoltsPetits(f + "/d", 1);
    struct Cas {
        const char *fitxer;
        int any, mes, dia, hora, minut, segon;
        const char *date_time; // as Python's zipfile reads it back
    };
    const Cas casos[] = {
        {"mapa.qxm", 2003, 5, 6, 7, 8, 9, "(2003, 5, 6, 7, 8, 8)"},
        {"rasters/r0.doc", 1999, 12, 31, 23, 59, 58, "(1999, 12, 31, 23, 59, 58)"},
        {"rasters/r0.img", 2021, 3, 4, 10, 20, 35, "(2021, 3, 4, 10, 20, 34)"},
        {"taules/t0.dbf", 2010, 7, 1, 0, 0, 1, "(2010, 7, 1, 0, 0, 0)"},
        {"taules/t0.rel", 1981, 1, 2, 3, 4, 5, "(1981, 1, 2, 3, 4, 4)"},
    };
    std::string esperat;
    for (const Cas &c : casos) {
        ASSERT_EQ(PosaDataModificacioFitxer(W(f + "/d/" + c.fitxer).c_str(), c.any, c.mes, c.dia, c.hora, c.minut,
                                            c.segon),
                  0)
            << c.fitxer;
        esperat += std::string(c.fitxer) + " " + c.date_time + "\n";
    }
    // The openings of each file of the dataset, as strace sees them in a child that packs the map.
    char exe[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    const std::string traca = f + "/obertures.txt";
    std::string ordre = "env -u GTEST_SHARD_INDEX -u GTEST_TOTAL_SHARDS ASAN_OPTIONS=detect_leaks=0 TV_EMPAQUETA_MAPA=" +
                        tvtest::QuoteForCommand(mapa) + " TV_EMPAQUETA_PAQUET=" + tvtest::QuoteForCommand(f + "/p.zip") +
                        " strace -f -e trace=open,openat -o " + tvtest::QuoteForCommand(traca) + " " +
                        tvtest::QuoteForCommand(exe) +
                        " --gtest_also_run_disabled_tests --gtest_filter=EmpaquetaCrides.DISABLED_PacksTheMapOfTheEnvironment"
                        " >/dev/null 2>&1 && echo fet || echo 'strace or the packing failed (is strace installed?)'";
    ASSERT_EQ(tvtest::CommandOutput(ordre), "fet\n");
    std::map<std::string, int> obertures;
    std::istringstream in(tvtest::ReadFile(traca));
    for (std::string l; std::getline(in, l);)
        for (const Cas &c : casos)
            if (l.find("/d/" + std::string(c.fitxer) + "\"") != std::string::npos && l.find("ENOENT") == std::string::npos)
                obertures[c.fitxer]++;
    EXPECT_EQ(obertures["taules/t0.dbf"], 1);
    EXPECT_EQ(obertures["taules/t0.rel"], 1);
    std::string py = tvtest::CommandOutput(
        "/usr/bin/python3 -c " +
        tvtest::QuoteForCommand("import sys, zipfile\n"
                                "z = zipfile.ZipFile(sys.argv[1])\n"
                                "if z.testzip() is not None: print('bad CRC')\n"
                                "for i in sorted(z.infolist(), key=lambda i: i.filename):\n"
                                "    print(i.filename, i.date_time)\n") +
        " " + tvtest::QuoteForCommand(f + "/p.zip") + " 2>&1 || echo 'python3 failed (is python3 installed?)'");
    EXPECT_EQ(py, esperat);
}

// The compressor's window and block state (300 KB) is the thread's own, made on its first compression: the
// thread-local block of the program, cleared at each start and each new thread, stays small.
TEST(EmpaquetaCrides, ThreadLocalStorageClearedAtStartStaysSmall)
{
    // A compression in this thread and one in another, each read back by zlib.
    for (int fil = 0; fil < 2; fil++) {
        tvdeflate::Bytes dades = tvdeflate::Text(50000, 7), comprimit(60000), llegit;
        size_t n = 0;
        auto Comprimeix = [&] { return ComprimeixMemoria(dades.data(), dades.size(), comprimit.data(), comprimit.size(), 6, &n); };
        int r = -1;
        if (fil == 0) r = Comprimeix();
        else std::thread([&] { r = Comprimeix(); }).join();
        ASSERT_EQ(r, DEFLAT_CORRECTE);
        comprimit.resize(n);
        ASSERT_TRUE(tvdeflate::InflateZlib(comprimit, dades.size(), &llegit));
        EXPECT_TRUE(llegit == dades);
    }
    std::ifstream exe("/proc/self/exe", std::ios::binary);
    Elf64_Ehdr e{};
    ASSERT_TRUE(exe.read(reinterpret_cast<char *>(&e), sizeof e));
    ASSERT_EQ(e.e_ident[EI_CLASS], ELFCLASS64);
    uint64_t tls = 0;
    for (unsigned i = 0; i < e.e_phnum; i++) {
        Elf64_Phdr ph{};
        exe.seekg(std::streamoff(e.e_phoff + uint64_t(i) * e.e_phentsize));
        ASSERT_TRUE(exe.read(reinterpret_cast<char *>(&ph), sizeof ph));
        if (ph.p_type == PT_TLS) tls = ph.p_memsz;
    }
    EXPECT_LT(tls, 128u * 1024) << "thread-local storage of " << tls << " bytes";
}
