// Recently used reference systems: the merge into the launcher's parameter file (a system already listed,
// a new one, a full list, removal) and the notice to a running launcher window, sent or posted.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "compat/paths.h"
#include "general/fitxpar.h"
#include "general/ini.h"
#include "general/temporal.h"
#include "refsys/recents_sr.h"
#include "testenv.h"

namespace {

// Checks the recent-systems list by writing its files by hand, running the code under test, and
// reading the result back from disk. The fixture gives each test its own temporary folder, holding
// the launcher's list and an exchange file that carries one system. Tests either hand the exchange
// file straight to ActualitzaSRHRecents, where 1 adds and 0 removes, or call NotificaSRHRecent,
// which updates the list itself or leaves the exchange file to a launcher window. Files written
// behind the INI functions' back must be followed by OblidaFitxerINI, or a later read could see
// old content. The window test collects its messages in globals.
struct Entrada {
    std::string id, date, session, hwnd;
};


class RecentsSR : public ::testing::Test {
  protected:
    // The order matters: the turn comes first, then the folder, and the temporary directory is set
    // before the list's name is asked for. Tests write DirectQX.par through carpeta and read it
    // through par, so both must lead to the same file.
    void SetUp() override
    {
        // On Windows every process of the desktop finds the launcher's window by its class.
        torn = std::make_unique<tvtest::SystemTurn>("TalveraProvaLlancador");
        carpeta = tvtest::NewFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        DefineixDirectoriTemporal((compat::WindowsPath(carpeta) + "\\").c_str());
        tvtest::ResetUser();
        char cami[MAX_PATH];
        par = DonaNomFitxerParDirectQX(cami);
        // A fixed exchange name for the tests that call ActualitzaSRHRecents directly;
        // NotificaSRHRecent picks its own number.
        intercanvi = compat::WindowsPath(carpeta) + "\\EXLQ9999.mse";
    }
    void TearDown() override
    {
        // Both files are forgotten while their folder still exists. The turn is given back last,
        // so another process waiting for it starts only after this test's folder is gone.
        OblidaFitxerINI(par.c_str());
        OblidaFitxerINI(intercanvi.c_str());
        AlliberaDirectoriTemporal();
        std::filesystem::remove_all(carpeta);
        torn.reset();
    }

    // Sections count from 1 and vectors from 0, hence the i + 1 in the callers.
    static std::string Seccio(size_t i) { return "RECENT_USED_SRH_" + std::to_string(i); }

    // The launcher's file with these sections, numbered from 1.
    void EscriuLlista(const std::vector<Entrada> &llista)
    {
        // Empty date, session and hwnd leave their key out altogether. Clau reads a missing key as
        // empty too, so what is written here compares equal to what Llista returns.
        std::string text;
        for (size_t i = 0; i < llista.size(); i++) {
            const Entrada &e = llista[i];
            text += "[" + Seccio(i + 1) + "]\r\nid=" + e.id + "\r\n";
            if (!e.date.empty()) text += "date=" + e.date + "\r\n";
            if (!e.session.empty()) text += "session=" + e.session + "\r\n";
            if (!e.hwnd.empty()) text += "hwnd=" + e.hwnd + "\r\n";
        }
        tvtest::WriteFile(carpeta + "/DirectQX.par", text);
        OblidaFitxerINI(par.c_str());
    }
    void EscriuIntercanvi(const Entrada &e)
    {
        // The exchange file holds its single system in section 1, whatever section that system has
        // or will get in the list.
        std::string text = "[RECENT_USED_SRH_1]\r\nid=" + e.id + "\r\n";
        if (!e.date.empty()) text += "date=" + e.date + "\r\n";
        if (!e.session.empty()) text += "session=" + e.session + "\r\n";
        if (!e.hwnd.empty()) text += "hwnd=" + e.hwnd + "\r\n";
        tvtest::WriteFile(carpeta + "/EXLQ9999.mse", text);
        OblidaFitxerINI(intercanvi.c_str());
    }
    static std::string Clau(const std::string &fitxer, const std::string &seccio, const char *clau)
    {
        char buf[256];
        // A key or section that is missing yields the default passed here, so callers see an empty
        // string and not an error.
        LlegeixCadenaINI(seccio.c_str(), clau, "", buf, sizeof buf, fitxer.c_str());
        return buf;
    }
    // The numbered sections of the launcher's file, read afresh from disk.
    std::vector<Entrada> Llista()
    {
        OblidaFitxerINI(par.c_str());
        std::vector<Entrada> v;
        // Reading stops at the first number without a section, so anything after a gap is not
        // returned. The test with a gap reads the file's text for that reason.
        for (size_t i = 1; HiHaSeccioINI(Seccio(i).c_str(), par.c_str()); i++)
            v.push_back({Clau(par, Seccio(i), "id"), Clau(par, Seccio(i), "date"), Clau(par, Seccio(i), "session"),
                         Clau(par, Seccio(i), "hwnd")});
        return v;
    }
    // Files left in the temporary folder.
    std::vector<std::string> Fitxers()
    {
        // The directory iterator promises no order, so callers expect a single file or choose by
        // name.
        std::vector<std::string> v;
        for (auto &f : std::filesystem::directory_iterator(carpeta)) v.push_back(f.path().filename().string());
        return v;
    }

    // carpeta is in the form std::filesystem uses here; par and intercanvi are in Windows form, as
    // the INI functions receive them.
    std::string carpeta, par, intercanvi;
    std::unique_ptr<tvtest::SystemTurn> torn;
};

void Compara(const std::vector<Entrada> &obtingut, const std::vector<Entrada> &esperat, const char *cas)
{
    // A failed size check leaves only this function, so the calling test goes on to its next case.
    // It also keeps the loop from indexing past the end of obtingut.
    SCOPED_TRACE(cas);
    ASSERT_EQ(obtingut.size(), esperat.size());
    for (size_t i = 0; i < esperat.size(); i++) {
        EXPECT_EQ(obtingut[i].id, esperat[i].id) << "section " << i + 1;
        EXPECT_EQ(obtingut[i].date, esperat[i].date) << "section " << i + 1;
        EXPECT_EQ(obtingut[i].session, esperat[i].session) << "section " << i + 1;
        EXPECT_EQ(obtingut[i].hwnd, esperat[i].hwnd) << "section " << i + 1;
    }
}

// The day is padded to two digits, so text order and date order agree: Data(7) gives
// 2026-01-07T10:00:00.000Z. Days run from 1 to 31.
std::string Data(int i) { return "2026-01-" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "T10:00:00.000Z"; }

TEST_F(RecentsSR, AddingKeepsOneSectionPerSystemAndAtMostTwenty)
{
    // In vint, section 1 has day 3, section 6 day 8, section 7 day 1 and section 20 day 22, so
    // only index 6 should change. In iguals all twenty have day 5, and the tie falls to index 0.
    std::vector<Entrada> vint, vint_esperat, iguals, iguals_esperat;
    for (int i = 1; i <= 20; i++) {
        // The oldest date is in section 7.
        vint.push_back({"SR-" + std::to_string(i), Data(i == 7 ? 1 : i + 2), "", ""});
        iguals.push_back({"SR-" + std::to_string(i), Data(5), "", ""});
    }
    vint_esperat = vint;
    vint_esperat[6] = {"NOU", Data(30), "3", "77"};
    iguals_esperat = iguals;
    iguals_esperat[0] = {"NOU", Data(30), "3", "77"};
    struct Cas {
        const char *nom;
        std::vector<Entrada> abans;
        Entrada nou;
        std::vector<Entrada> despres;
    };
    // In the second case the identifiers differ only in case and still match. The section takes
    // the new spelling, date and session, but keeps hwnd 12 because the exchange file brings none.
    const Cas casos[] = {
        {"into an empty list", {}, {"UTM-31N-ETRS89", Data(9), "", ""}, {{"UTM-31N-ETRS89", Data(9), "", ""}}},
        {"a system already listed keeps its section and gets the new date and session",
         {{"A", Data(1), "", ""}, {"UTM-31N-ETRS89", Data(2), "4", "12"}, {"B", Data(3), "", ""}},
         {"utm-31n-etrs89", Data(9), "5", ""},
         {{"A", Data(1), "", ""}, {"utm-31n-etrs89", Data(9), "5", "12"}, {"B", Data(3), "", ""}}},
        {"a new system goes after the others",
         {{"A", Data(1), "", ""}, {"B", Data(2), "", ""}},
         {"C", Data(9), "0", "8"},
         {{"A", Data(1), "", ""}, {"B", Data(2), "", ""}, {"C", Data(9), "0", "8"}}},
        {"with twenty, the oldest date goes", vint, {"NOU", Data(30), "3", "77"}, vint_esperat},
        {"with twenty of equal dates, the first goes", iguals, {"NOU", Data(30), "3", "77"}, iguals_esperat},
    };
    for (const Cas &c : casos) {
        EscriuLlista(c.abans);
        EscriuIntercanvi(c.nou);
        EXPECT_EQ(ActualitzaSRHRecents(intercanvi.c_str(), 1), 0) << c.nom;
        Compara(Llista(), c.despres, c.nom);
    }
}

// A list with a gap: "_1" missing and the others numbered on from "_2".
TEST_F(RecentsSR, AGapNeverLetsTheListGrowPastTwenty)
{
    // Each section is dated by its own number, so the lowest number present is also the oldest
    // system.
    auto escriu = [&](int primer, int darrer) {
        std::string text;
        for (int i = primer; i <= darrer; i++)
            text += "[" + Seccio(size_t(i)) + "]\r\nid=SR-" + std::to_string(i) + "\r\ndate=" + Data(i) + "\r\n";
        tvtest::WriteFile(carpeta + "/DirectQX.par", text);
        OblidaFitxerINI(par.c_str());
    };
    // Works on the raw text, since Llista would return nothing when section 1 is missing. It also
    // shows the order of the sections in the file, which numbered reads can't.
    auto seccions = [&]() {
        std::string text = tvtest::ReadFile(carpeta + "/DirectQX.par");
        std::vector<std::string> noms;
        std::regex re("\\[RECENT_USED_SRH_([0-9]+)\\]");
        // The iterator refers to text and re, so both have to outlive the loop. Group 1 is the
        // number without the rest of the name.
        for (std::sregex_iterator m(text.begin(), text.end(), re), fi; m != fi; ++m) noms.push_back((*m)[1]);
        return noms;
    };
    struct Cas {
        const char *nom;
        int primer, darrer;
        std::vector<std::string> despres; // the section numbers in file order
        const char *substituida;          // the section that now holds the new system
    };
    // Sections 2 to 21 are already twenty, so the numbers stay and section 2, the oldest, is
    // overwritten. Sections 2 to 20 are nineteen, so the new system gets the free number 1,
    // written at the end of the file.
    std::vector<std::string> de_2_a_21, de_2_a_20;
    for (int i = 2; i <= 21; i++) de_2_a_21.push_back(std::to_string(i));
    for (int i = 2; i <= 20; i++) de_2_a_20.push_back(std::to_string(i));
    std::vector<std::string> omplert = de_2_a_20;
    omplert.push_back("1");
    const Cas casos[] = {
        {"twenty after the gap: the oldest goes", 2, 21, de_2_a_21, "RECENT_USED_SRH_2"},
        {"nineteen after the gap: the gap is filled", 2, 20, omplert, "RECENT_USED_SRH_1"},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.nom);
        escriu(c.primer, c.darrer);
        EscriuIntercanvi({"NOU", Data(30), "", ""});
        EXPECT_EQ(ActualitzaSRHRecents(intercanvi.c_str(), 1), 0);
        EXPECT_EQ(seccions(), c.despres);
        OblidaFitxerINI(par.c_str());
        EXPECT_EQ(Clau(par, c.substituida, "id"), "NOU");
    }
    // Removing a system after the gap moves the ones after it down, and the list loses one section.
    escriu(2, 5);
    EscriuIntercanvi({"SR-3", Data(30), "", ""});
    EXPECT_EQ(ActualitzaSRHRecents(intercanvi.c_str(), 0), 0);
    // SR-3 was in section 3: SR-4 moves from 4 to 3, SR-5 from 5 to 4, and section 5 disappears.
    // The gap at 1 is not closed.
    EXPECT_EQ(seccions(), (std::vector<std::string>{"2", "3", "4"}));
    OblidaFitxerINI(par.c_str());
    EXPECT_EQ(Clau(par, Seccio(3), "id"), "SR-4");
    EXPECT_EQ(Clau(par, Seccio(4), "id"), "SR-5");
}

TEST_F(RecentsSR, RemovingMovesTheFollowingSectionsDown)
{
    struct Cas {
        const char *nom;
        std::vector<Entrada> abans;
        const char *id;
        std::vector<Entrada> despres;
    };
    // The identifier alone selects what to remove, without regard to case: "a" removes "A".
    // Removing a system that is not listed still returns 0 and leaves the list as it was.
    const Cas casos[] = {
        {"the second of three",
         {{"A", Data(1), "1", "11"}, {"B", Data(2), "2", "22"}, {"C", Data(3), "3", "33"}},
         "B",
         {{"A", Data(1), "1", "11"}, {"C", Data(3), "3", "33"}}},
        // The moved system has no session nor window: the removed system's are not left to it.
        {"the first, the next without session",
         {{"A", Data(1), "1", "11"}, {"B", Data(2), "", ""}},
         "a",
         {{"B", Data(2), "", ""}}},
        {"the last", {{"A", Data(1), "", ""}, {"B", Data(2), "", ""}}, "B", {{"A", Data(1), "", ""}}},
        {"one not listed", {{"A", Data(1), "", ""}}, "Z", {{"A", Data(1), "", ""}}},
    };
    for (const Cas &c : casos) {
        EscriuLlista(c.abans);
        // The date is there only to fill the exchange file; no expected list contains day 9.
        EscriuIntercanvi({c.id, Data(9), "", ""});
        EXPECT_EQ(ActualitzaSRHRecents(intercanvi.c_str(), 0), 0) << c.nom;
        Compara(Llista(), c.despres, c.nom);
    }
}

TEST_F(RecentsSR, ExchangeFileWithoutSystem)
{
    EscriuLlista({{"A", Data(1), "", ""}});
    // The cases include an identifier of blanks alone and a file whose only section has another
    // name. Adding and removing both answer 1, and the list must come through untouched.
    for (const char *text : {"[RECENT_USED_SRH_1]\r\nid=   \r\ndate=x\r\n", "[ALTRA]\r\nid=A\r\n", ""}) {
        tvtest::WriteFile(carpeta + "/EXLQ9999.mse", text);
        OblidaFitxerINI(intercanvi.c_str());
        EXPECT_EQ(ActualitzaSRHRecents(intercanvi.c_str(), 1), 1) << text;
        EXPECT_EQ(ActualitzaSRHRecents(intercanvi.c_str(), 0), 1) << text;
    }
    Compara(Llista(), {{"A", Data(1), "", ""}}, "unchanged");
}

TEST_F(RecentsSR, WithoutLauncherTheFileIsUpdatedDirectly)
{
    // A window of this class would receive the notice and the list would not be updated here, so
    // the test makes sense only without one.
    ASSERT_EQ(FindWindowA(CLASSE_FINESTRA_LLANCADOR, nullptr), nullptr);
    EscriuLlista({{"A", Data(1), "", ""}});
    // The arguments are the identifier, the session, add (1) or remove (0), and send (1) or post
    // (0).
    EXPECT_EQ(NotificaSRHRecent("UTM-31N-ETRS89", 6, 1, 1), 0);
    std::vector<Entrada> l = Llista();
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[1].id, "UTM-31N-ETRS89");
    EXPECT_EQ(l[1].session, "6");
    // The date is taken at the time of the call, so only its form can be checked.
    EXPECT_TRUE(std::regex_match(l[1].date, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)"))) << l[1].date;
    // No session: none recorded; removal through the same path.
    EXPECT_EQ(NotificaSRHRecent("B", -1, 1, 0), 0);
    // B is third, after A and the UTM system; session -1 must leave no session, not the text "-1".
    EXPECT_EQ(Llista()[2].session, "");
    EXPECT_EQ(NotificaSRHRecent("A", -1, 0, 0), 0);
    l = Llista();
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0].id, "UTM-31N-ETRS89");
    EXPECT_EQ(l[1].id, "B");
    // Only the launcher's file is left in the temporary folder.
    EXPECT_EQ(Fitxers(), std::vector<std::string>{"DirectQX.par"});
}

// A stand-in for the launcher's window: it keeps the registered messages it gets.
struct Rebut {
    UINT missatge;
    // 1 for adding and 0 for removing; l carries the number of the exchange file.
    WPARAM w;
    LPARAM l;
};
// Global because a window procedure is a plain function with no access to the fixture.
std::vector<Rebut> g_rebuts;
UINT g_missatge_srh = 0;

LRESULT CALLBACK ProcLlancador(HWND h, UINT m, WPARAM w, LPARAM l)
{
    // Message number 0 is WM_NULL, so without the first condition it would be recorded while
    // nothing is registered.
    if (g_missatge_srh && m == g_missatge_srh) {
        g_rebuts.push_back({m, w, l});
        return 1;
    }
    // Creation messages pass here too; CreateWindowEx fails unless they get the default answers.
    return DefWindowProcA(h, m, w, l);
}

TEST_F(RecentsSR, RunningLauncherGetsTheMessageAndTheExchangeFile)
{
    WNDCLASSA wc{};
    wc.lpfnWndProc = ProcLlancador;
    wc.lpszClassName = CLASSE_FINESTRA_LLANCADOR;
    RegisterClassA(&wc);
    // The window is never shown, but FindWindow also finds hidden top-level windows.
    HWND h = CreateWindowExA(0, CLASSE_FINESTRA_LLANCADOR, "launcher", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_NE(h, nullptr);
    // Windows gives the same number for the same text throughout the session, so sender and
    // receiver agree without sharing it.
    g_missatge_srh = RegisterWindowMessageA(MISSATGE_SRH_RECENT);
    ASSERT_NE(g_missatge_srh, 0u);
    g_rebuts.clear();
    EscriuLlista({{"A", Data(1), "", ""}});

    struct Cas {
        int afegeix, envia;
    };
    for (const Cas c : {Cas{1, 1}, Cas{0, 1}, Cas{1, 0}}) {
        g_rebuts.clear();
        // The notice leaves its exchange file behind, so the previous case's file is removed to
        // leave just one to find.
        for (const std::string &f : Fitxers())
            if (f != "DirectQX.par") std::filesystem::remove(carpeta + "/" + f);
        EXPECT_EQ(NotificaSRHRecent("UTM-31N-ETRS89", 2, c.afegeix, c.envia), 0);
        if (!c.envia) {
            EXPECT_TRUE(g_rebuts.empty()); // posted: it arrives through the queue
            // A posted message waits in this thread's queue until it is pumped. A sent one has
            // already run ProcLlancador, on this same thread, before the call returned.
            MSG m;
            while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
        }
        ASSERT_EQ(g_rebuts.size(), 1u);
        EXPECT_EQ(g_rebuts[0].w, (WPARAM)c.afegeix);
        // The second parameter is the counter in the exchange file's name, and the file stays.
        std::string nom;
        for (const std::string &f : Fitxers())
            if (f != "DirectQX.par") nom = f;
        ASSERT_TRUE(std::regex_match(nom, std::regex(R"(EXLQ\d{4}\.mse)"))) << nom;
        // For a name such as EXLQ0012.mse, the four characters from position 4 are "0012", read in
        // decimal as 12.
        EXPECT_EQ(g_rebuts[0].l, (LPARAM)std::stol(nom.substr(4, 4)));
        std::string e = compat::WindowsPath(carpeta) + "\\" + nom;
        OblidaFitxerINI(e.c_str());
        EXPECT_EQ(Clau(e, "RECENT_USED_SRH_1", "id"), "UTM-31N-ETRS89");
        EXPECT_EQ(Clau(e, "RECENT_USED_SRH_1", "session"), "2");
        // Nothing kept under this name may serve a later case or outlast the folder.
        OblidaFitxerINI(e.c_str());
    }
    // The launcher's own file is the launcher's business then.
    Compara(Llista(), {{"A", Data(1), "", ""}}, "untouched");
    // A window left open would be found by the tests that need no launcher.
    DestroyWindow(h);
    g_missatge_srh = 0;
}

} // namespace
