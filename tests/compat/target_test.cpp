// The extraction target writes a file that replaces another beside its name and puts it there only once
// whole, and makes a new name exclusively: whatever the name held before (nothing, a file, a link to a file
// outside) and whatever is tried there meanwhile, the name ends holding the new file and the folder nothing
// else; a file given up leaves the folder as it was.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <windows.h>

#include "compat/target.h"
#include "testenv.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> NomsCarpetaObjectiu(const std::string &carpeta)
{
    std::vector<std::string> noms;
    for (const auto &e : fs::directory_iterator(carpeta)) noms.push_back(e.path().filename().string());
    return noms;
}

// What is at the name when the file is made, and what appears there before it is put in place.
enum class AlNom { kRes, kFitxer, kEnllac };

struct CasObjectiu {
    const char *nom;
    AlNom abans;    // when the working file is made
    AlNom durant;   // made after it, before it is put in place
};

const CasObjectiu kCasosObjectiu[] = {
    {"nothing_there", AlNom::kRes, AlNom::kRes},
    {"a_file_there", AlNom::kFitxer, AlNom::kRes},
    {"a_link_there", AlNom::kEnllac, AlNom::kRes},
    {"a_file_appears", AlNom::kRes, AlNom::kFitxer},
    {"a_link_appears", AlNom::kRes, AlNom::kEnllac},
};

void PosaAlNom(AlNom que, const std::string &cami, const std::string &fora)
{
    if (que == AlNom::kFitxer) tvtest::WriteFile(cami, "old");
    if (que == AlNom::kEnllac) {
        ASSERT_EQ(::symlink(fora.c_str(), cami.c_str()), 0);
    }
}

TEST(TargetFolder, TheNameEndsHoldingTheWholeFileAndNothingElse)
{
    for (const CasObjectiu &c : kCasosObjectiu) {
        SCOPED_TRACE(c.nom);
        const std::string arrel = tvtest::NewFolder(std::string("objectiu_") + c.nom);
        const std::string carpeta = arrel + "/desti", fora = arrel + "/fora.txt";
        fs::create_directories(carpeta);
        tvtest::WriteFile(fora, "outside");
        PosaAlNom(c.abans, carpeta + "/a.txt", fora);
        {
            compat::TargetFolder objectiu(tvtest::W(carpeta));
            FILE *f = nullptr;
            DWORD error = 0;
            ASSERT_EQ(objectiu.Create({"a.txt"}, &f, &error), compat::TargetFolder::kDone) << error;
            ASSERT_NE(f, nullptr);
            ASSERT_GE(std::fputs("new", f), 0);
            if (c.abans == AlNom::kRes && c.durant == AlNom::kEnllac) {
                // A name that was free is the new file's from the start: no link can take it.
                EXPECT_NE(::symlink(fora.c_str(), (carpeta + "/a.txt").c_str()), 0);
                EXPECT_EQ(errno, EEXIST);
            } else {
                PosaAlNom(c.durant, carpeta + "/a.txt", fora);
            }
            bool atributs_fallits = false;
            EXPECT_EQ(objectiu.Place(nullptr, 0, &atributs_fallits), 0u);
        }
        struct stat st;
        ASSERT_EQ(::lstat((carpeta + "/a.txt").c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(tvtest::ReadFile(carpeta + "/a.txt"), "new");
        EXPECT_EQ(tvtest::ReadFile(fora), "outside");
        EXPECT_EQ(NomsCarpetaObjectiu(carpeta), std::vector<std::string>{"a.txt"});
        fs::remove_all(arrel);
    }
}

// A file given up leaves the folder as it was; while it is written, the file it replaces stays whole, and
// a new one is seen under its own name alone.
TEST(TargetFolder, AFileGivenUpLeavesTheFolderAsItWas)
{
    for (AlNom abans : {AlNom::kRes, AlNom::kFitxer}) {
        const std::string arrel = tvtest::NewFolder(abans == AlNom::kRes ? "objectiu_deixat" : "objectiu_deixat_vell");
        const std::string carpeta = arrel + "/desti";
        fs::create_directories(carpeta);
        PosaAlNom(abans, carpeta + "/a.txt", "");
        const std::vector<std::string> inicials = NomsCarpetaObjectiu(carpeta);
        compat::TargetFolder objectiu(tvtest::W(carpeta));
        FILE *f = nullptr;
        DWORD error = 0;
        ASSERT_EQ(objectiu.Create({"a.txt"}, &f, &error), compat::TargetFolder::kDone) << error;
        ASSERT_GE(std::fputs("new", f), 0);
        ASSERT_EQ(std::fflush(f), 0);
        if (abans == AlNom::kRes) {
            EXPECT_EQ(NomsCarpetaObjectiu(carpeta), std::vector<std::string>{"a.txt"});
        } else {
            EXPECT_EQ(tvtest::ReadFile(carpeta + "/a.txt"), "old");
        }
        objectiu.Discard();
        EXPECT_EQ(NomsCarpetaObjectiu(carpeta), inicials);
        if (abans == AlNom::kFitxer) {
            EXPECT_EQ(tvtest::ReadFile(carpeta + "/a.txt"), "old");
        }
        fs::remove_all(arrel);
    }
}

} // namespace
