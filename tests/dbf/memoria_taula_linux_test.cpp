// A table held in memory read as dbfread (a Python program) reads it, and a file that POSIX permissions
// make unreadable (on Windows a read-only attribute still lets it be read).
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "ajuts_memoria_taula.h"
#include "unprivileged.h"

namespace {

// dbfread's records, one line each, values as text separated by '|'.
std::vector<std::string> RegistresDbfread(const std::string &cami, const std::string &dir)
{
    // A missing value prints as empty text and each record ends in one newline, so a line splits
    // back into cells by position.
    static const char script[] = "import sys, dbfread\n"
                                 "for r in dbfread.DBF(sys.argv[1], encoding='latin-1'):\n"
                                 "    print('|'.join('' if v is None else str(v) for v in r.values()))\n";
    std::string py = dir + "/llegeix.py";
    tvtest::WriteFile(py, script);
    // Error output is folded into the normal output, so if Python fails its message comes back as
    // lines; the count check in the test then fails and shows the first of them.
    std::istringstream in(tvtest::CommandOutput("/usr/bin/python3 " + py + " '" + cami + "' 2>&1"));
    std::vector<std::string> linies;
    for (std::string l; std::getline(in, l);) linies.push_back(l);
    fs::remove(py);
    return linies;
}

} // namespace

TEST_F(MemoriaTaula, CellsInFileOrderAreThoseDbfreadReadsInBothAccessModes)
{
    ASSERT_EQ(access("/usr/bin/python3", X_OK), 0) << "python3 is missing: the outside DBF reader runs on it";
    std::vector<std::string> esperat = RegistresDbfread(cami, dir);
    ASSERT_EQ(esperat.size(), kRegistres.size()) << (esperat.empty() ? "" : esperat[0]);
    int mode_parametres = 0;
    ModeGestioMemoriaTaulesParametres = &mode_parametres;
    for (int mode : {0, 1}) {
        mode_parametres = mode;
        ASSERT_EQ(CarregaDBFEnMemoria(&t, W(cami).c_str(), 0), 0);
        ASSERT_NE(t.table, nullptr);
        EXPECT_EQ(t.table->ModeAcces, mode == 1 ? (uint32_t)MODE_ACCES_MEMORIA : (uint32_t)MODE_ACCES_FLUX);
        EXPECT_FALSE(EsFitxerBDXPObert(t.table)) << "the file is closed after loading";
        // Nothing has sorted the table, so position r in memory is still record r of the file,
        // which is the order in which dbfread lists them.
        for (uint32_t r = 0; r < kRegistres.size(); r++) {
            std::string fila = Cella(0, r) + "|" + Cella(1, r) + "|";
            std::string ordre = Cella(2, r);
            // The third cell keeps the blanks to the left of its number, while dbfread prints the
            // bare value; the text is therefore taken from its first non-blank character.
            fila += ordre.substr(ordre.find_first_not_of(' '));
            EXPECT_EQ(fila, esperat[r]) << "mode " << mode << " record " << r;
            EXPECT_EQ(t.records[r][0], ' ') << "the deletion byte is kept";
        }
        // The release must come before the next turn of the loop: loading into a structure that
        // already holds a table reads nothing, so the second access mode would go untested.
        AlliberaDBFEnMemoria(&t);
        EXPECT_EQ(t.path, nullptr);
        EXPECT_EQ(t.table, nullptr);
        EXPECT_EQ(t.records, nullptr);
        EXPECT_EQ(t.block, nullptr);
    }
}

TEST_F(MemoriaTaula, AnUnreadableFileIsReportedAsExistingButNotRead)
{
    // The superuser can read a file whatever its permission bits, so the load has to run without
    // that privilege for the refusal to happen.
    tvtest::Unprivileged nobody(fs::path(cami).parent_path());
    fs::permissions(cami, fs::perms::none);
    EXPECT_EQ(CarregaDBFEnMemoria(&t, W(cami).c_str(), DBF_MEMORIA_AVISA), 1);
    EXPECT_EQ(t.path, nullptr);
    EXPECT_TRUE(AlgunaCaixaConte("Error reading")) << DarreraCaixa();
    // Gives the owner access again, so that the steps after this test do not meet a file without
    // permissions.
    fs::permissions(cami, fs::perms::owner_read | fs::perms::owner_write);
}
