// The recent-files chooser offered by a file chooser, answered by the script user: the three lists merged
// and filtered, its columns with local times, sorting by a header, and removing an entry from the lists.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <windows.h>

#include "compat/dialogs.h"
#include "compat/paths.h"
#include "general/fitxpar.h"
#include "general/ini.h"
#include "general/temporal.h"
#include "testenv.h"
#include "wkvt/expl_dir.h"

namespace {

constexpr int kEditTria = 601;

const compat::DialogRegistration kAmfitrioTria({"ProvaTriaRecents",
                                                 "Host",
                                                 0,
                                                 0,
                                                 0,
                                                 200,
                                                 40,
                                                 {{"Edit", "", kEditTria, ES_AUTOHSCROLL | WS_BORDER, 7, 7, 180, 12}}});

INT_PTR CALLBACK ProcAmfitrioTria(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

std::string TextTria(HWND h)
{
    char buf[MAX_PATH] = "";
    GetDlgItemTextA(h, kEditTria, buf, sizeof buf);
    return buf;
}

void CuaTria(std::initializer_list<std::string> linies)
{
    for (const std::string &l : linies) ASSERT_TRUE(tvtest::User().Queue(l)) << l;
}

std::string FilaTria(std::initializer_list<std::string> cel)
{
    std::string r;
    bool primera = true;
    for (const std::string &c : cel) {
        if (!primera) r += " | ";
        r += c;
        primera = false;
    }
    return r;
}

} // namespace

TEST(RecentFilesChooser, MergesFiltersSortsAndRemoves)
{
    // On Windows a launcher window of another test program on the desktop would take the removals.
    tvtest::SystemTurn torn("TalveraProvaLlancador");
    ASSERT_TRUE(tvtest::OpenMessageTables());
    tvtest::ResetUser();
    tvtest::User().Clear();
    // Local time one hour ahead of UTC all year.
    tvtest::EnvVariable tz("TZ", "CET-1");
    tzset();
    const std::string linux = tvtest::NewFolder("tria_recents");
    tvtest::EnvVariable tmpdir("TMPDIR", linux.c_str());
    const std::string w = tvtest::W(linux);
    DefineixDirectoriTemporal((w + "\\").c_str());
    char par[MAX_PATH];
    DonaNomFitxerParDirectQX(par);
    tvtest::WriteFile(compat::LinuxPath(par),
                      "[OPEN_FILE_1]\r\nfile=" + w + "\\rius.img\r\ndate=2026-03-02T10:15:00.000Z\r\nsession=3\r\n"
                      "Titol=Rivers\r\n"
                      "[OPEN_FILE_2]\r\nfile=" + w + "\\taula.dbf\r\ndate=2026-03-05T08:00:00.000Z\r\n"
                      "[RECENT_USED_FILE_1]\r\nfile=" + w + "\\RIUS.IMG\r\ndate=2026-03-03T09:00:00.000Z\r\n"
                      "[RECENT_USED_FILE_2]\r\nfile=" + w + "\\camins.arc\r\ndate=2026-03-04T12:30:00.000Z\r\n"
                      "[RECENT_UPDATED_FILE_1]\r\nfile=" + w + "\\zones.pol\r\ndate=2026-02-01T00:00:00.000Z\r\n"
                      "EXTENT=Catalonia\r\ntopicCategory=Inland waters\r\nContentDate=2020-05-01T12:00:00Z\r\n"
                      "OrganisationName=ICGC\r\n");
    OblidaFitxerINI(par);
    HWND h = CreateDialogParamA(nullptr, "ProvaTriaRecents", nullptr, ProcAmfitrioTria, 0);
    ASSERT_NE(h, nullptr);

    // The layer chooser: the three lists, the file both opened and read once as opened, the table left out.
    CuaTria({"[DLG_TRIA_FITXER_RECENT] choose 302 #1", "[DLG_TRIA_FITXER_RECENT] enter"});
    EXPECT_EQ(TriaCapa(h, kEditTria, nullptr, TRIA_RECENTS), 1);
    EXPECT_EQ(TextTria(h), w + "\\camins.arc");
    ASSERT_FALSE(tvtest::User().windows.empty());
    const compat::ui::WindowView &v = tvtest::User().windows[0];
    EXPECT_EQ(v.name, "DLG_TRIA_FITXER_RECENT");
    EXPECT_EQ(v.caption, "Open layer");
    EXPECT_EQ(v.Find(302)->columns,
              (std::vector<std::string>{"Title", "Name", "Extension", "Date", "Directory", "Session", "Type", "Position",
                                        "Topic", "Content date", "Author"}));
    EXPECT_EQ(v.Find(302)->items,
              (std::vector<std::string>{
                  FilaTria({"Rivers", "rius.img", "img", "2026-03-02 11:15", w, "3", "Opened", "", "", "", ""}),
                  FilaTria({"camins", "camins.arc", "arc", "2026-03-04 13:30", w, "", "Used", "", "", "", ""}),
                  FilaTria({"zones", "zones.pol", "pol", "2026-02-01 01:00", w, "", "Created", "Catalonia",
                            "Inland waters", "2020-05-01 13:00", "ICGC"})}));
    for (int id : {303, 304, 305}) {
        EXPECT_TRUE(v.Find(id)->enabled) << id;
        EXPECT_EQ(v.Find(id)->check, BST_CHECKED) << id;
    }
    EXPECT_EQ(v.Find(306)->tooltip, "Explore...");
    EXPECT_EQ(v.Find(309)->tooltip, "Remove selected entries from the recent files history");

    // Clicking the Name header sorts by name ascending, a second click descending; the order is kept.
    tvtest::ResetUser();
    tvtest::User().Clear();
    CuaTria({"header 302 Name", "choose 302 #0", "enter"});
    EXPECT_EQ(TriaCapa(h, kEditTria, nullptr, TRIA_RECENTS), 1);
    EXPECT_EQ(TextTria(h), w + "\\camins.arc");
    tvtest::ResetUser();
    tvtest::User().Clear();
    CuaTria({"header 302 Name", "choose 302 #0", "enter"});
    EXPECT_EQ(TriaCapa(h, kEditTria, nullptr, TRIA_RECENTS), 1);
    EXPECT_EQ(TextTria(h), w + "\\zones.pol");
    EXPECT_EQ(tvtest::User().windows.at(0).Find(302)->columns.at(1), "Name ^");

    // Removing the first row (now zones.pol) takes it out of its list; nothing selected is refused.
    tvtest::ResetUser();
    tvtest::User().Clear();
    CuaTria({"choose 302 #0", "click 309", "escape"});
    EXPECT_EQ(TriaCapa(h, kEditTria, nullptr, TRIA_RECENTS), 0);
    EXPECT_EQ(tvtest::User().windows.at(0).Find(302)->columns.at(1), "Name v");
    OblidaFitxerINI(par);
    EXPECT_EQ(tvtest::ReadFile(compat::LinuxPath(par)).find("zones.pol"), std::string::npos);
    EXPECT_EQ(CompteSeccionsNumeradesINI("RECENT_UPDATED_FILE_", par), 0);
    EXPECT_EQ(CompteSeccionsNumeradesINI("OPEN_FILE_", par), 2);
    OblidaFitxerINI(par);

    DestroyWindow(h);
    AlliberaDirectoriTemporal();
    std::filesystem::remove_all(linux);
}
