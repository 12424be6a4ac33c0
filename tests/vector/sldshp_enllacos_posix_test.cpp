// Symbol files named by an SLD through links: a link inside the SLD's folder that leads out of it counts as
// outside (links made with symlink, which Wine does not make).
#include <gtest/gtest.h>

#include <shapefil.h>

#include <filesystem>
#include <string>

#include "ajuts_sld.h"

// Symbol names come from the SLD: only files inside the SLD's folder are taken, whatever the name says.
TEST_F(EstilSLD, SymbolFilesStayInsideTheSldFolder)
{
    const std::filesystem::path fora = std::filesystem::path(dir).parent_path() / "estilsld_fora";
    std::filesystem::create_directories(fora);
    tvtest::WriteFile((fora / "evil.png").string(), "x");
    std::filesystem::create_directories(dir + "/sym");
    std::filesystem::create_symlink(fora, dir + "/sym/enllac");
    std::filesystem::create_symlink(fora / "evil.png", dir + "/evil.png");
    struct Cas {
        const char *href;
        bool dins;
    } casos[] = {{"sym/ok.png", true},           {"../estilsld_fora/evil.png", false},
                 {"sym/../../estilsld_fora/evil.png", false},
                 {"/etc/passwd", false},          {"C:\\Windows\\evil.png", false},
                 {"sym/enllac/evil.png", false},  {"evil.png", false}};
    int i = 0;
    for (const Cas &c : casos) {
        const std::string capa = "c" + std::to_string(i++);
        ASSERT_EQ(ImportaPunts(SldPnt(Capa("roads", ReglaPnt("", Extern(c.href) + "<sld:Size>8</sld:Size>"))), capa), 0)
            << c.href << Caixes();
        const std::string rel = capa + "T.rel";
        EXPECT_EQ(Clau("NomSimbolConstant", rel.c_str()), "1") << c.href;
        EXPECT_EQ(Clau("FitxerSimbol", rel.c_str()), c.dins ? tvtest::W(dir) + "\\" + c.href : "(absent)") << c.href;
    }
    // The same names as keys of a symbol table: only the one inside gets a record.
    std::string regles;
    for (const Cas &c : casos) regles += ReglaPnt(Filtre(Igual("TYPE", c.href)), Extern(c.href));
    ASSERT_EQ(ImportaPunts(SldPnt(Capa("roads", regles)), "taula"), 0) << Caixes();
    DBFHandle d = DBFOpen((dir + "/taula_s.dbf").c_str(), "rb");
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(DBFGetRecordCount(d), 1);
    EXPECT_STREQ(DBFReadStringAttribute(d, 0, 0), "sym/ok.png");
    DBFClose(d);
    std::filesystem::remove_all(fora);
    EXPECT_EQ(Caixes(), "");
}
