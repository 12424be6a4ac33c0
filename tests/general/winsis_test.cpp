/*
 * Exercises the wrappers over Windows services (version, clipboard, error texts, screen, windows
 * and menus) on top of a layer that plays Windows on another system. Many of the tests change
 * state shared by the whole process, such as an environment variable, the clipboard, the last
 * error or the display settings, so the order of steps inside a test matters. Message boxes are
 * recorded rather than waited for: a test empties the record with ResetUser, calls a wrapper and
 * then looks at the last text or the number of boxes.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "compat/gdi.h"
#include "compat/paths.h"
#include "general/carac.h"
#include "general/memoria.h"
#include "general/winsis.h"
#include "obre_taules.h"
#include "testenv.h"

namespace {

// Filled by the window procedure in order of arrival. It outlives a single test, so it has to be
// cleared before messages are counted.
std::vector<std::pair<WPARAM, LPARAM>> MissatgesUsuari;

// Records the one user message the tests send and answers 77, a value that shows the sender gets
// the procedure's own result. The rest goes to the default procedure, which also keeps the
// window's text.
LRESULT CALLBACK ProcedimentProva(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_USER + 1) {
        MissatgesUsuari.push_back({wparam, lparam});
        return 77;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

HWND FinestraProva()
{
    // Registering the same class name twice in a process fails, so success is remembered. After a
    // failure the next call tries again.
    static bool registered = false;
    if (!registered) {
        WNDCLASSA wc;
        memset(&wc, 0, sizeof wc);
        wc.lpfnWndProc = ProcedimentProva;
        wc.lpszClassName = "ProvaWinsis";
        registered = RegisterClassA(&wc) != 0;
    }
    return ObreFinestraEx(0, "ProvaWinsis", "Title", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr, nullptr,
                          nullptr);
}

// Makes heap copies, since the function under test works on an array of char pointers. The vector
// does not own them: the caller frees the texts that remain after the call.
std::vector<char *> Texts(const std::vector<std::string> &values)
{
    std::vector<char *> out;
    for (const std::string &v : values) out.push_back(strdup(v.c_str()));
    return out;
}

} // namespace

TEST(WinSis, WindowsVersionAndWidth)
{
    DWORD platform = 0, code = 0;
    DonaVersioWindows(&platform, &code);
    EXPECT_EQ(platform, DWORD(VER_PLATFORM_WIN32_NT));
    EXPECT_EQ(code, DWORD(VERSIO_WINDOWS_10));
    // Back to zero, so that the next check proves the platform is written even when no code is
    // asked for.
    platform = 0;
    DonaVersioWindows(&platform, nullptr);
    EXPECT_EQ(platform, DWORD(VER_PLATFORM_WIN32_NT));
    EXPECT_EQ(EsWindowsXPOPosterior(), 1);

    OSVERSIONINFOA *info = DonaInfoVersioSO();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->dwMajorVersion, 10u);
    EXPECT_EQ(info->dwMinorVersion, 0u);
    EXPECT_EQ(info->dwBuildNumber, 19045u);
    free(info);

    // The layer plays a 32-bit program: on a 64-bit Windows it asks the native information.
    struct Cas {
        const char *bits;
        int wow64, resultat;
    } casos[] = {{"64", 1, 64}, {"32", 0, 32}};
    // The variable changes between passes, so an answer remembered from the first pass would fail
    // the second.
    for (const Cas &c : casos) {
        setenv("TALVERA_WINDOWS_BITS", c.bits, 1);
        EXPECT_EQ(EsProces32BitsEnWindows64(), c.wow64) << c.bits;
        EXPECT_EQ(DonaBitsSistema(), c.resultat) << c.bits;
    }
    // Removed so that later code does not go on with the last value of the table.
    unsetenv("TALVERA_WINDOWS_BITS");
    SYSTEM_INFO native;
    EXPECT_EQ(DonaInfoNativaSistema(&native), 0);
    EXPECT_GT(native.dwNumberOfProcessors, 0u);
}

TEST(WinSis, PlatformFromTheFilesOfTheWindowsFolder)
{
    char windows[MAX_PATH];
    ASSERT_GT(GetWindowsDirectoryA(windows, MAX_PATH), 0u);
    std::string folder = compat::LinuxPath(windows);
    // A fresh prefix answers as the Windows version the layer reports (an NT system).
    EXPECT_EQ(DetectaPlataformaPerFitxers(), 2);
    // The system folder of the prefix has to go first, so that the files of each row decide the
    // answer.
    std::filesystem::remove_all(compat::LinuxPath(std::string(windows) + "\\System32"));
    // WIN.COM with SYSTEM32/KERNEL32.DLL gives 0, and the same pair plus SYSTEM/KERNEL32.DLL gives
    // 2. With none of the files the answer is 1.
    struct Cas {
        std::vector<std::string> files;
        int resultat;
    } casos[] = {
        {{"WIN.COM", "SYSTEM32/KERNEL32.DLL"}, 0},
        {{"SYSTEM32/KERNEL32.DLL"}, 2},
        {{}, 1},
        {{"SYSTEM/KERNEL32.DLL", "SYSTEM32/KERNEL32.DLL", "WIN.COM"}, 2},
        {{"WIN32S16.DLL"}, 2},
    };
    for (const Cas &c : casos) {
        for (const std::string &f : c.files) tvtest::WriteFile(folder + "/" + f, "x");
        EXPECT_EQ(DetectaPlataformaPerFitxers(), c.resultat) << c.files.size();
        // Only the files are removed. The folders that held them stay, so the empty row also shows
        // that a folder alone does not count.
        for (const std::string &f : c.files) std::filesystem::remove(folder + "/" + f);
    }
}

TEST(WinSis, Clipboard)
{
    // Held until the end of the test, because the steps below count on nobody else changing the
    // clipboard between them.
    tvtest::SystemTurn torn(tvtest::kClipboardTurn);
    tvtest::ObreTaulesMissatges();
    // Values that are neither null nor zero show that reading an empty clipboard really sets both
    // outputs. It still returns 1: having no text is not a failure.
    char *block = (char *)1;
    size_t bytes = 9;
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
    EXPECT_EQ(LlegeixTextPortaretalls(&block, &bytes), 1);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(bytes, 0u);

    const char text[] = "Cam\xED\r\nline";
    // The size includes the final NUL, 11 bytes here, and the same 11 must come back.
    EXPECT_EQ(CopiaTextAPortaretalls(text, sizeof text), 1);
    EXPECT_EQ(LlegeixTextPortaretalls(&block, &bytes), 1);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(bytes, sizeof text);
    EXPECT_EQ(memcmp(block, text, sizeof text), 0);
    AlliberaMemoriaGlobal(block);

    // Another window holds the clipboard: both operations say so.
    tvtest::ResetUser();
    // An invented window handle takes the clipboard and keeps it through both calls. The record of
    // boxes was emptied just before, so the count of 2 below means one box for each failed
    // operation.
    ASSERT_TRUE(OpenClipboard((HWND)0x4321));
    EXPECT_EQ(CopiaTextAPortaretalls("x", 2), 0);
    EXPECT_EQ(tvtest::DarreraCaixa(), "Cannot open the clipboard");
    EXPECT_EQ(LlegeixTextPortaretalls(&block, &bytes), 0);
    EXPECT_EQ(tvtest::User().boxes.size(), 2u);
    CloseClipboard();
}

TEST(WinSis, SortedDistinctTexts)
{
    struct Cas {
        // In the third row 0xE9 sorts after "z" (0x7A). As a signed char it would be negative and
        // come first. "Z" and "z" are different texts, so both stay.
        std::vector<std::string> in, out;
    } casos[] = {
        {{"b", "a", "b", "a", "c"}, {"a", "b", "c"}},
        {{"a", "b"}, {"a", "b"}},
        {{"z", "\xE9", "Z", "z"}, {"Z", "z", "\xE9"}}, // bytes compared unsigned
        {{}, {}},
    };
    for (const Cas &c : casos) {
        std::vector<char *> texts = Texts(c.in);
        uint32_t count = uint32_t(texts.size());
        // The function receives the addresses of both the array and its count, so the array is a
        // heap block of its own. An empty list still gets one slot, as malloc(0) may return null.
        char **array = (char **)malloc((count ? count : 1) * sizeof(char *));
        if (count) memcpy(array, texts.data(), count * sizeof(char *));
        EXPECT_EQ(OrdenaIEliminaRepetitsCadenes(&array, &count), 1);
        // Stops the test on a wrong count, before the loop reads entries that may not exist.
        ASSERT_EQ(count, c.out.size());
        for (uint32_t i = 0; i < count; i++) EXPECT_STREQ(array[i], c.out[i].c_str());
        for (uint32_t i = 0; i < count; i++) free(array[i]);
        free(array);
    }
    // std::set as the reference on random lists.
    std::mt19937 rng(31);
    for (int round = 0; round < 100; round++) {
        std::vector<std::string> values;
        // A text is one of four letters written once or twice, so only 8 values are possible.
        // Lists of up to 29 texts are therefore full of repeats, and empty lists turn up too.
        for (int k = int(rng() % 30); k > 0; k--) values.push_back(std::string(1 + rng() % 2, char('a' + rng() % 4)));
        std::set<std::string> expected(values.begin(), values.end());
        std::vector<char *> texts = Texts(values);
        uint32_t count = uint32_t(texts.size());
        char **array = (char **)malloc((count ? count : 1) * sizeof(char *));
        if (count) memcpy(array, texts.data(), count * sizeof(char *));
        OrdenaIEliminaRepetitsCadenes(&array, &count);
        std::vector<std::string> got;
        for (uint32_t i = 0; i < count; i++) {
            got.push_back(array[i]);
            free(array[i]);
        }
        free(array);
        EXPECT_EQ(got, std::vector<std::string>(expected.begin(), expected.end()));
    }
}

TEST(WinSis, TextHelpers)
{
    // The literal adds its own NUL after the written one, and the two together end the list.
    char block[] = "one\0t\xE8\0three\0";
    EXPECT_EQ(RecorreLlistaCadenesDobleNul(block, MajusculesAmbAccents), block);
    // Compares the whole array, so a separator overwritten by the conversion would show.
    EXPECT_EQ(std::string(block, sizeof block), std::string("ONE\0T\xC8\0THREE\0", sizeof block));
    // Two NULs and nothing else: a list without texts.
    char empty[] = "\0";
    RecorreLlistaCadenesDobleNul(empty, MajusculesAmbAccents);
    char text[] = "same";
    EXPECT_EQ(FuncioIdentitat(text), text);
    // Room for three characters and the terminator, so "abcdef" is cut to "abc".
    char out[4];
    EXPECT_STREQ(CopiaCadenaAmbMida(out, "abcdef", sizeof out), "abc");

    char error[256];
    // Set right before the call, because other system calls can replace the last error.
    SetLastError(ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(DonaTextDarrerErrorSistema(error, sizeof error), 0);
    // rfind from position 0 tests for a prefix, which leaves room for whatever follows the
    // sentence.
    EXPECT_EQ(std::string(error).rfind("The system cannot find the file specified.", 0), 0u);
    // A code with no system message: the result changes from 0 to 1.
    SetLastError(0x7FFF1234);
    EXPECT_EQ(DonaTextDarrerErrorSistema(error, sizeof error), 1);
}

TEST(WinSis, ReportsAndOnceOnlyServices)
{
    tvtest::ObreTaulesMissatges();
    tvtest::ResetUser();
    AvisaFitxerMassaGran();
    EXPECT_EQ(tvtest::DarreraCaixa(), "Program compiled without support to files larger than 2-4 Gbytes.");
    tvtest::ResetUser();
    // Called twice because a repeated call must pass without a message too.
    DesactivaFantasmesFinestres();
    DesactivaFantasmesFinestres();
    EXPECT_TRUE(tvtest::User().boxes.empty());
    EXPECT_EQ(IniciaCOM(), 0);
    FinalitzaCOM();
    FinalitzaCOM(); // only once after a successful start
}

TEST(WinSis, Screen)
{
    // Display() gives access to the shared settings themselves, so a copy is kept and put back at
    // the end. The checks between are EXPECTs, which do not leave the test early and skip that
    // step.
    compat::gdi::DisplaySettings saved = compat::gdi::Display();
    compat::gdi::Display().dpi = 144;
    compat::gdi::Display().width = 1280;
    compat::gdi::Display().height = 720;
    double vertical = 0;
    // 144 dpi over the standard 96 is 1.5, which a double holds exactly, so plain equality is
    // enough.
    EXPECT_EQ(DonaFactorEscalaPantalla(&vertical), 1.5);
    EXPECT_EQ(vertical, 1.5);
    EXPECT_EQ(DonaFactorEscalaPantalla(nullptr), 1.5);
    DonaResolucioPantalla(1);
    EXPECT_EQ(ResolucioHoritzontalPantalla, 1280);
    EXPECT_EQ(ResolucioVerticalPantalla, 720);
    compat::gdi::Display() = saved;
}

TEST(WinSis, WindowWrappers)
{
    tvtest::ObreTaulesMissatges();
    HWND window = FinestraProva();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(EscriuTextFinestra(window, "Hola \xE0"));
    char text[32];
    // Five characters of "Hola " and one byte for the accented letter make 6. The terminator is
    // not counted.
    EXPECT_EQ(LlegeixTextFinestra(window, text, sizeof text), 6);
    EXPECT_STREQ(text, "Hola \xE0");

    MissatgesUsuari.clear();
    // With 0 as the last argument the message is sent and the procedure's 77 comes back. With 1,
    // below, it is posted: the call reports only that it was queued, and the procedure sees it
    // once the loop dispatches it.
    EXPECT_EQ(EnviaMissatgeUsuari(window, 5, 6, 0), 77);
    EXPECT_EQ(EnviaMissatgeFinestra(window, WM_USER + 1, 7, 8), 77);
    EXPECT_TRUE(EnviaMissatgeUsuari(window, 9, 10, 1));
    ASSERT_EQ(MissatgesUsuari.size(), 2u); // the posted one waits in the queue
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    ASSERT_EQ(MissatgesUsuari.size(), 3u);
    EXPECT_EQ(MissatgesUsuari[2], std::make_pair(WPARAM(9), LPARAM(10)));

    // Read before the change, since the wrapper returns the previous style.
    LONG style = LONG(GetWindowLongA(window, GWL_STYLE));
    tvtest::ResetUser();
    EXPECT_EQ(CanviaEstilFinestra(window, WS_POPUP), style);
    EXPECT_TRUE(tvtest::User().boxes.empty());
    EXPECT_EQ(CanviaEstilFinestra(nullptr, WS_POPUP), 0);
    EXPECT_EQ(tvtest::DarreraCaixa(), "Could not change window style");

    HMENU menu = CreatePopupMenu();
    EXPECT_TRUE(AfegeixItemMenu(menu, MF_STRING, 11, "&Open"));
    // MF_BYPOSITION makes the 0 a position rather than an item identifier, so "&New" goes in front
    // and "&Open" moves from 0 to 1.
    EXPECT_TRUE(InsereixItemMenu(menu, 0, MF_BYPOSITION | MF_STRING, 10, "&New"));
    EXPECT_EQ(GetMenuItemID(menu, 0), 10u);
    EXPECT_EQ(GetMenuItemID(menu, 1), 11u);
    DestroyMenu(menu);

    char path[MAX_PATH];
    // A null module stands for the running program.
    EXPECT_GT(DonaCamiModul(nullptr, path, sizeof path), 0u);
    DestroyWindow(window);
}
