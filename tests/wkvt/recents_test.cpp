// The recent-file lists of the launcher's profile and the notification that feeds them: entries added,
// refreshed, replaced when a list is full and removed; the message a running launcher receives; the
// notification file made only where nothing stood; and two programs reporting at once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>

#include "compat/paths.h"
#include "general/fitxpar.h"
#include "general/ini.h"
#include "general/temporal.h"
#include "carpeta_recents.h"
#include "testenv.h"
#include "wkvt/expl_dir.h"

namespace fs = std::filesystem;

namespace {

std::string DataRecents(int i)
{
    char d[40];
    snprintf(d, sizeof d, "2026-03-%02dT10:%02d:00.000Z", 1 + i / 60, i % 60);
    return d;
}

// The launcher's window: what it received.
struct AvisRebut {
    UINT missatge = 0;
    WPARAM wparam = 99;
    LPARAM lparam = -1;
    int n = 0;
};
AvisRebut g_avis_recents;
UINT g_missatge_recents = 0;

LRESULT CALLBACK ProcLlancadorRecents(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (g_missatge_recents && m == g_missatge_recents) {
        g_avis_recents.missatge = m;
        g_avis_recents.wparam = w;
        g_avis_recents.lparam = l;
        g_avis_recents.n++;
        return 1;
    }
    return DefWindowProcA(h, m, w, l);
}

std::vector<std::string> NotificacionsRecents(const std::string &carpeta)
{
    std::vector<std::string> v;
    for (auto &e : fs::directory_iterator(carpeta)) {
        std::string n = e.path().filename().string();
        if (n.rfind("EXLQ", 0) == 0) v.push_back(n);
    }
    return v;
}

} // namespace

TEST(RecentFileLists, AddRefreshAndRemove)
{
    // On Windows a launcher window of another test program on the desktop would take the reports.
    tvtest::SystemTurn torn("TalveraProvaLlancador");
    ASSERT_TRUE(tvtest::OpenMessageTables());
    CarpetaRecents c("recents_afegeix");
    const std::string a = c.W() + "\\a.img", b = c.W() + "\\b.img", d = c.W() + "\\d.img", e = c.W() + "\\e.img";

    // A file reported twice keeps one entry, with the later date and session.
    ASSERT_EQ(c.Aplica("RECENT_USED_FILE_1", a, "2026-03-01T10:00:00.000Z", 1, "session=4\r\n"), 0);
    ASSERT_EQ(c.Aplica("RECENT_USED_FILE_1", a, "2026-03-02T11:30:00.000Z", 1, "session=5\r\nhwnd=0x1234\r\n"), 0);
    EXPECT_EQ(c.Compte("RECENT_USED_FILE_"), 1);
    EXPECT_EQ(c.Clau("RECENT_USED_FILE_1", "file"), a);
    EXPECT_EQ(c.Clau("RECENT_USED_FILE_1", "date"), "2026-03-02T11:30:00.000Z");
    EXPECT_EQ(c.Clau("RECENT_USED_FILE_1", "session"), "5");
    EXPECT_EQ(c.Clau("RECENT_USED_FILE_1", "hwnd"), "0x1234");
    EXPECT_EQ(c.Compte("OPEN_FILE_"), 0);

    // The section of the notification decides the list; a relative name is taken in the notification's folder.
    ASSERT_EQ(c.Aplica("OPEN_FILE_1", "b.img", "2026-03-03T00:00:00.000Z", 1), 0);
    EXPECT_EQ(c.Clau("OPEN_FILE_1", "file"), b);
    // A notification naming no file changes nothing.
    EXPECT_EQ(c.Aplica("SOMETHING_1", a, "2026-03-03T00:00:00.000Z", 1), 1);

    // Removing entry 2 of 4 moves the later ones down, without their descriptions.
    for (const std::string &f : {b, d, e})
        ASSERT_EQ(c.Aplica("RECENT_USED_FILE_1", f, "2026-03-04T00:00:00.000Z", 1, "session=7\r\n"), 0);
    EscriuCadenaINI("RECENT_USED_FILE_3", "Titol", "Rivers", c.Par());
    EscriuCadenaINI(nullptr, nullptr, nullptr, c.Par());
    ASSERT_EQ(c.Aplica("RECENT_USED_FILE_1", b, "2026-03-05T00:00:00.000Z", 0), 0);
    EXPECT_EQ(c.Compte("RECENT_USED_FILE_"), 3);
    EXPECT_EQ(c.Clau("RECENT_USED_FILE_1", "file"), a);
    EXPECT_EQ(c.Clau("RECENT_USED_FILE_2", "file"), d);
    EXPECT_EQ(c.Clau("RECENT_USED_FILE_2", "session"), "7");
    EXPECT_EQ(c.Clau("RECENT_USED_FILE_2", "Titol"), "");
    EXPECT_EQ(c.Clau("RECENT_USED_FILE_3", "file"), e);
    EXPECT_EQ(c.Clau("RECENT_USED_FILE_4", "file"), "");
    // A file that is not listed: nothing happens.
    ASSERT_EQ(c.Aplica("RECENT_USED_FILE_1", b, "2026-03-05T00:00:00.000Z", 0), 0);
    EXPECT_EQ(c.Compte("RECENT_USED_FILE_"), 3);

    // A read "RERIZ_" file is not reported.
    EXPECT_EQ(NotificaFitxerLlegit((c.W() + "\\RERIZ_x.img").c_str(), 1, nullptr), 0);
    EXPECT_EQ(c.Compte("RECENT_USED_FILE_"), 3);
    EXPECT_TRUE(NotificacionsRecents(c.Linux()).empty());
}

// A full list gives the place of its newest entry (the greatest date; of equal dates the first) to a new
// file; every other entry stays, the oldest too.
TEST(RecentFileLists, AFullListReplacesTheNewest)
{
    // On Windows a launcher window of another test program on the desktop would take the reports.
    tvtest::SystemTurn torn("TalveraProvaLlancador");
    ASSERT_TRUE(tvtest::OpenMessageTables());
    CarpetaRecents c("recents_ple");
    // Entry k (1-based) dated by the k-th minute, except entry 17, the oldest of all, and entries 23 and 31,
    // the newest of all and of one date.
    auto data = [](int i) {
        return i == 17 ? std::string("2025-12-31T23:59:59.999Z")
                       : i == 23 || i == 31 ? std::string("2027-01-01T00:00:00.000Z") : DataRecents(i);
    };
    for (int i = 1; i <= 50; i++)
        ASSERT_EQ(c.Aplica("RECENT_UPDATED_FILE_1", c.W() + "\\f" + std::to_string(i) + ".dbf", data(i), 1), 0);
    ASSERT_EQ(c.Compte("RECENT_UPDATED_FILE_"), 50);
    ASSERT_EQ(c.Aplica("RECENT_UPDATED_FILE_1", c.W() + "\\nou.dbf", DataRecents(200), 1), 0);
    EXPECT_EQ(c.Compte("RECENT_UPDATED_FILE_"), 50);
    EXPECT_EQ(c.Clau("RECENT_UPDATED_FILE_23", "file"), c.W() + "\\nou.dbf");
    EXPECT_EQ(c.Clau("RECENT_UPDATED_FILE_23", "date"), DataRecents(200));
    for (int i : {1, 16, 17, 18, 22, 24, 31, 50}) {
        EXPECT_EQ(c.Clau("RECENT_UPDATED_FILE_" + std::to_string(i), "file"), c.W() + "\\f" + std::to_string(i) + ".dbf");
        EXPECT_EQ(c.Clau("RECENT_UPDATED_FILE_" + std::to_string(i), "date"), data(i));
    }
    // Entry 31 now has the greatest date alone: the next new file takes its place.
    ASSERT_EQ(c.Aplica("RECENT_UPDATED_FILE_1", c.W() + "\\altre.dbf", DataRecents(100), 1), 0);
    EXPECT_EQ(c.Clau("RECENT_UPDATED_FILE_31", "file"), c.W() + "\\altre.dbf");
    EXPECT_EQ(c.Clau("RECENT_UPDATED_FILE_23", "file"), c.W() + "\\nou.dbf");
}

// Without a launcher a program updates the lists itself and removes its notification; with one the
// launcher is told the notification's number and the file is left for it.
TEST(RecentFileLists, TheLauncherIsToldTheNotificationNumber)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    tvtest::SystemTurn torn("TalveraProvaLlancador");
    CarpetaRecents c("recents_llancador");
    const std::string f = c.W() + "\\capa.img";
    ASSERT_EQ(NotificaFitxerRecent(f.c_str(), 3, nullptr, LLISTA_RECENTS_CREATS, 1, 1), 0);
    EXPECT_EQ(c.Clau("RECENT_UPDATED_FILE_1", "file"), f);
    EXPECT_EQ(c.Clau("RECENT_UPDATED_FILE_1", "session"), "3");
    EXPECT_EQ(c.Clau("RECENT_UPDATED_FILE_1", "date").size(), strlen("2026-03-01T10:00:00.000Z"));
    EXPECT_TRUE(NotificacionsRecents(c.Linux()).empty());

    WNDCLASSA wc{};
    wc.lpfnWndProc = ProcLlancadorRecents;
    wc.lpszClassName = "Director Talvera";
    wc.hInstance = GetModuleHandleA(nullptr);
    ATOM classe = RegisterClassA(&wc);
    ASSERT_NE(classe, 0);
    HWND llancador = CreateWindowExA(0, "Director Talvera", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                     wc.hInstance, nullptr);
    ASSERT_NE(llancador, nullptr);
    g_missatge_recents = RegisterWindowMessageA("EXE_A_Direct_TeTriaFitxer");
    g_avis_recents = {};
    // Removal, waiting for the launcher.
    ASSERT_EQ(NotificaFitxerRecent(f.c_str(), -1, nullptr, LLISTA_RECENTS_CREATS, 0, 1), 0);
    DestroyWindow(llancador);
    UnregisterClassA("Director Talvera", wc.hInstance);
    EXPECT_EQ(g_avis_recents.n, 1);
    EXPECT_EQ(g_avis_recents.wparam, WPARAM(0));
    const std::vector<std::string> v = NotificacionsRecents(c.Linux());
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(g_avis_recents.lparam, LPARAM(std::atol(v[0].substr(4, 4).c_str()))) << v[0];
    EXPECT_EQ(v[0].substr(8), ".mse");
    const std::string avis = tvtest::ReadFile(c.Linux() + "/" + v[0]);
    EXPECT_NE(avis.find("[RECENT_UPDATED_FILE_1]"), std::string::npos) << avis;
    EXPECT_NE(avis.find("file=" + f), std::string::npos) << avis;
    EXPECT_EQ(avis.find("session="), std::string::npos) << avis;
    // The launcher had not run it: the list is as it was.
    EXPECT_EQ(c.Clau("RECENT_UPDATED_FILE_1", "file"), f);
}

// How many reports each child makes. The two children start their reports together (below), so each report
// of one can meet one of the other: two hundred each give hundreds of updates that cross, where a single
// update lost shows.
namespace {

const int kInformesRecents = 200;

// Holds the first child until the second one is there too, so that their reports overlap from the first one
// whatever the time either took to start; after a minute without the other it goes on alone.
void EsperaLAltreFill(const std::string &carpeta)
{
    const std::string primer = carpeta + "\\inici_1", segon = carpeta + "\\inici_2";
    HANDLE h = CreateFileA(primer.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        for (int i = 0; i < 60000 && GetFileAttributesA(segon.c_str()) == INVALID_FILE_ATTRIBUTES; i++) Sleep(1);
        return;
    }
    h = CreateFileA(segon.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
}

} // namespace

// Each child adds its own ten files, then removes them, over and over, and after every report finds its
// file listed exactly once, or not at all after a removal.
TEST(RecentFileListsChild, DISABLED_ReportsOverAndOver)
{
    if (!tvtest::AdoptParentPrefix() || !getenv("TALVERA_RECENTS_CARPETA")) GTEST_FAIL() << "runs only as the child of another test, which names it";
    ASSERT_TRUE(tvtest::OpenMessageTables());
    const std::string carpeta = getenv("TALVERA_RECENTS_CARPETA");
    DefineixDirectoriTemporal((carpeta + "\\").c_str());
    char par[MAX_PATH];
    DonaNomFitxerParDirectQX(par);
    const std::string propi = carpeta + "\\P" + std::to_string(GetCurrentProcessId()) + "_";
    EsperaLAltreFill(carpeta);
    int perduts = 0;
    for (int i = 0; i < kInformesRecents; i++) {
        const std::string f = propi + std::to_string(i % 10) + ".img";
        const int afegeix = i % 20 < 10;
        ASSERT_EQ(NotificaFitxerRecent(f.c_str(), i, nullptr, LLISTA_RECENTS_USATS, afegeix, 0), 0);
#ifdef _WIN32
        // Windows refuses to replace a file that another process is reading: there the lists are read
        // back only at the end, by the parent.
        continue;
#endif
        OblidaFitxerINI(par);
        int vegades = 0;
        const int n = CompteSeccionsNumeradesINI("RECENT_USED_FILE_", par);
        for (int k = 1; k <= n; k++) {
            char fitxer[MAX_PATH] = "", sessio[16] = "";
            const std::string s = "RECENT_USED_FILE_" + std::to_string(k);
            LlegeixCadenaINI(s.c_str(), "file", "", fitxer, sizeof fitxer, par);
            LlegeixCadenaINI(s.c_str(), "session", "", sessio, sizeof sessio, par);
            if (f == fitxer) vegades += afegeix && std::to_string(i) != sessio ? 2 : 1;
        }
        if (vegades != afegeix) perduts++;
    }
    EXPECT_EQ(perduts, 0);
}

TEST(RecentFileLists, TwoProgramsReportingAtOnceLoseNoUpdate)
{
    // On Windows a launcher window of another test program on the desktop would take the reports.
    tvtest::SystemTurn torn("TalveraProvaLlancador");
    ASSERT_TRUE(tvtest::OpenMessageTables());
    CarpetaRecents c("recents_dos");
    tvtest::EnvVariable carpeta("TALVERA_RECENTS_CARPETA", c.W().c_str());
    int codi[2] = {-1, -1};
    std::thread primer([&] { codi[0] = tvtest::RunChildTest("RecentFileListsChild.DISABLED_ReportsOverAndOver"); });
    codi[1] = tvtest::RunChildTest("RecentFileListsChild.DISABLED_ReportsOverAndOver");
    primer.join();
    EXPECT_EQ(codi[0], 0);
    EXPECT_EQ(codi[1], 0);
    // Each program removed what it added last: the list is empty, and no section is left behind.
    EXPECT_EQ(c.Compte("RECENT_USED_FILE_"), 0);
    EXPECT_EQ(tvtest::ReadFile(compat::LinuxPath(c.Par())).find("RECENT_USED_FILE_"), std::string::npos);
    EXPECT_TRUE(NotificacionsRecents(c.Linux()).empty());
}
