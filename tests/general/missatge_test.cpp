#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "compat/paths.h"
#include "general/missatge.h"
#include "obre_taules.h"
#include "testenv.h"

namespace {

// The transcript is a text file: its line ends are CR LF on disk, as a Windows program writes them.
const std::string kRatlla = "\r\n---------------------------------\r\n";

// Each test starts with the real tables, no silent switch, no transcript and no collection, and leaves
// the module that way.
class Missatges : public ::testing::Test {
protected:
    void SetUp() override
    {
        tvtest::ObreTaulesMissatges();
        tvtest::ResetUser();
        Neteja();
    }
    void TearDown() override { Neteja(); }
    static void Neteja()
    {
        ModeMut = ModeSAC = 0;
        free(NomFitxerTranscripcio);
        NomFitxerTranscripcio = nullptr;
        DesactivaRecollidaTexts();
        free(TreuTextsRecollits());
        FinestraPrincipalPrograma = nullptr;
        BannerPrograma = "Talvera";
    }
    // A transcript in a new folder; returns its Linux path.
    static std::string PosaTranscripcio(const std::string &name)
    {
        std::string linux_path = tvtest::NewFolder(name) + "/run.log";
        NomFitxerTranscripcio = strdup(compat::WindowsPath(linux_path).c_str());
        return linux_path;
    }
};

} // namespace

TEST_F(Missatges, ErrorAndInformationBoxes)
{
    tvtest::User().QueueAnswer(IDOK);
    EXPECT_EQ(MostraMissatgeError("Broken"), IDOK);
    EXPECT_EQ(MostraMissatgeInformacio("Done"), IDOK);
    EXPECT_EQ(MostraMissatgeErrorAmbTitol("E", "Own caption"), IDOK);
    BannerPrograma = "Installer";
    MostraMissatgeInformacioAmbTitol("I", nullptr);

    auto &boxes = tvtest::User().boxes;
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_EQ(boxes[0].text, "Broken");
    EXPECT_EQ(boxes[0].caption, "Talvera");
    EXPECT_EQ(boxes[0].type, UINT(MB_ICONEXCLAMATION | MB_OK));
    EXPECT_EQ(boxes[1].caption, "Talvera");
    EXPECT_EQ(boxes[1].type, UINT(MB_ICONINFORMATION | MB_OK));
    EXPECT_EQ(boxes[2].caption, "Own caption");
    EXPECT_EQ(boxes[3].caption, "Installer");
    // Only the error boxes beep, with the stop sound.
    EXPECT_EQ(tvtest::User().beeps, (std::vector<UINT>{MB_ICONHAND, MB_ICONHAND}));
}

TEST_F(Missatges, OwnerIsTheProgramsMainWindow)
{
    // A real window: the system refuses a box whose owner is no window.
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "ProvaMissatgePropietaria";
    RegisterClassA(&wc);
    HWND finestra =
        CreateWindowExA(0, wc.lpszClassName, "main", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(finestra, nullptr);
    FinestraPrincipalPrograma = finestra;
    tvtest::User().QueueAnswer(IDOK);
    EXPECT_EQ(MostraMissatgeError("x"), IDOK);
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_EQ(tvtest::User().boxes[0].owner, finestra);
    EXPECT_EQ(tvtest::User().boxes[0].text, "x");
    DestroyWindow(finestra);
}

TEST_F(Missatges, SilentSwitchesShowNothingButKeepTheTranscript)
{
    for (int which = 0; which < 2; which++) {
        SCOPED_TRACE(which == 0 ? "/MUT" : "/SAC");
        Neteja();
        tvtest::ResetUser();
        (which == 0 ? ModeMut : ModeSAC) = 1;
        std::string log = PosaTranscripcio("silent");
        EXPECT_EQ(MostraMissatgeError("first"), 1);
        EXPECT_EQ(MostraMissatgeInformacio("second"), 0);
        EXPECT_EQ(MostraCaixaMissatge(nullptr, "third", "c", MB_YESNO, IDNO), IDNO);
        EXPECT_TRUE(tvtest::User().boxes.empty());
        EXPECT_EQ(tvtest::User().beeps, std::vector<UINT>{MB_ICONHAND}); // the error box still sounds
        EXPECT_EQ(tvtest::ReadFile(log), "first" + kRatlla + "second" + kRatlla + "third" + kRatlla);
    }
}

TEST_F(Missatges, TranscriptFollowsShownBoxes)
{
    std::string log = PosaTranscripcio("shown");
    tvtest::User().QueueAnswer(IDYES);
    EXPECT_EQ(MostraCaixaMissatge(nullptr, "Go on?", "Q", MB_YESNO, IDNO), IDYES);
    EXPECT_EQ(tvtest::ReadFile(log), "Go on?" + kRatlla);
    EXPECT_EQ(std::count(kRatlla.begin(), kRatlla.end(), '-'), 33);
}

TEST_F(Missatges, UnwritableTranscriptIsReportedOnce)
{
    std::string folder = tvtest::NewFolder("nolog");
    std::string missing = compat::WindowsPath(folder + "/no/such/folder/run.log");
    NomFitxerTranscripcio = strdup(missing.c_str());
    ErrorAfegirFitxerMostrat = 0;
    MostraMissatgeError("one");
    MostraMissatgeError("two");
    auto &boxes = tvtest::User().boxes;
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].text, "one");
    EXPECT_EQ(boxes[1].text, "Write error in file " + missing +
                                 ". Open in another application? Disk error? Network error?");
    EXPECT_EQ(boxes[1].caption, "Talvera");
    EXPECT_EQ(boxes[2].text, "two");
    // The write error is shown outside the core routine: it is neither collected nor sent to the transcript.
    EXPECT_EQ(AfegeixTextAFitxer(NomFitxerTranscripcio, "x", 1), 1);
    EXPECT_EQ(boxes.size(), 3u);

    // Under "/MUT" the write error is not shown, and stays to be shown later.
    ErrorAfegirFitxerMostrat = 0;
    ModeMut = 1;
    EXPECT_EQ(AfegeixTextAFitxer(NomFitxerTranscripcio, "x", 1), 1);
    EXPECT_EQ(boxes.size(), 3u);
    EXPECT_EQ(ErrorAfegirFitxerMostrat, 0);
}

TEST_F(Missatges, CollectedTexts)
{
    ActivaRecollidaTexts(1);
    MostraMissatgeError("a");
    MostraMissatgeInformacio("b");
    ModeMut = 1; // collection goes on in silence
    MostraMissatgeError("c");
    char *t = TreuTextsRecollits();
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t, "a\nb\nc\n");
    free(t);
    EXPECT_EQ(TreuTextsRecollits(), nullptr);

    MostraMissatgeError("d");
    DescartaTextsRecollits();
    EXPECT_EQ(TextsRecollits, nullptr);

    DesactivaRecollidaTexts();
    MostraMissatgeError("e");
    EXPECT_EQ(TextsRecollits, nullptr);
}

TEST_F(Missatges, AppendingToFiles)
{
    std::string linux_path = tvtest::NewFolder("append") + "/out.txt";
    std::string path = compat::WindowsPath(linux_path);
    EXPECT_EQ(AfegeixTextAFitxer(nullptr, "x", 1), 0);
    EXPECT_EQ(AfegeixTextAFitxer(path.c_str(), "one", 1), 0);
    EXPECT_EQ(AfegeixTextAFitxer(path.c_str(), "two", 0), 0);
    EXPECT_EQ(EscriuFormatAFitxer(path.c_str(), "[%d|%s]", 42, "x"), 0);
    EXPECT_EQ(EscriuLiniaRegistre(path.c_str(), 7, "A", nullptr), 0);
    EXPECT_EQ(EscriuLiniaRegistre(path.c_str(), 123456, "B", "C"), 0);
    EXPECT_EQ(tvtest::ReadFile(linux_path), "one\r\ntwo[42|x]> 00007 A \r\n> 123456 B C\r\n");

    std::string dated_path = tvtest::NewFolder("dated") + "/out.txt";
    EXPECT_EQ(EscriuLiniaRegistreAmbData(compat::WindowsPath(dated_path).c_str(), 3, "T", "U"), 0);
    std::string dated = tvtest::ReadFile(dated_path);
    // dd-dd-dddd dd:dd:dd.ddd> 00003 T U, 'd' any digit.
    const std::string forma = "dd-dd-dddd dd:dd:dd.ddd> 00003 T U\r\n";
    bool encaixa = dated.size() == forma.size();
    for (size_t i = 0; encaixa && i < forma.size(); i++)
        encaixa = forma[i] == 'd' ? isdigit((unsigned char)dated[i]) != 0 : dated[i] == forma[i];
    EXPECT_TRUE(encaixa) << dated;
}

TEST_F(Missatges, AppendingToHeapTexts)
{
    char *t = nullptr;
    EXPECT_EQ(AfegeixTextAMemoria(&t, "a", 0), 0);
    EXPECT_EQ(AfegeixTextAMemoria(&t, "b", 1), 0);
    EXPECT_EQ(AfegeixTextAMemoria(&t, "", 1), 0);
    EXPECT_STREQ(t, "ab\n\n");
    AlliberaText(&t);
    EXPECT_EQ(t, nullptr);
    AlliberaText(&t); // releasing null does nothing
}

// Message tables write 64-bit fields as the Windows run-time does; every system formats them.
TEST(FormatMissatges, WindowsSixtyFourBitFieldsAreFormatted)
{
    // Formats as the tables hold them, not literals the compiler would check against its own library.
    const std::string de = "(%I64u of %I64u)", amples = "%5I64d|%-4I64u|";
    EXPECT_EQ(FormataText(de.c_str(), 18446744073709551615ull, 7ull), "(18446744073709551615 of 7)");
    EXPECT_EQ(FormataText(amples.c_str(), -12ll, 3ull), "  -12|3   |");
    EXPECT_EQ(FormataText("100%% I64 %s", "x"), "100% I64 x");
}

// The silent mode is back as it was found on every way out of the guarded code: the end of the block, an
// early return, an exception, nested guards, and a mode that was silent already; the summary switch too
// when it was asked for, and only then.
namespace {

int AmbRetornAviat(bool aviat)
{
    SilenciMissatges s;
    if (aviat) return ModeMut;
    MostraMissatgeError("not shown");
    return ModeMut + 10;
}

void AmbExcepcio()
{
    SilenciMissatges s;
    throw std::runtime_error("out");
}

} // namespace

TEST_F(Missatges, SilenceRestoresTheModeOnEveryWayOut)
{
    struct {
        uint8_t mut, sac;
    } inicials[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (auto &i : inicials) {
        SCOPED_TRACE(std::to_string(i.mut) + std::to_string(i.sac));
        ModeMut = i.mut;
        ModeSAC = i.sac;
        {
            SilenciMissatges s;
            EXPECT_EQ(ModeMut, 1);
            EXPECT_EQ(ModeSAC, i.sac);
            {
                SilenciMissatges s2(true);
                EXPECT_EQ(ModeSAC, 1);
            }
            EXPECT_EQ(ModeMut, 1);
            EXPECT_EQ(ModeSAC, i.sac);
        }
        EXPECT_EQ(ModeMut, i.mut);
        EXPECT_EQ(AmbRetornAviat(true), 1);
        EXPECT_EQ(ModeMut, i.mut);
        EXPECT_EQ(AmbRetornAviat(false), 11);
        EXPECT_EQ(ModeMut, i.mut);
        EXPECT_THROW(AmbExcepcio(), std::runtime_error);
        EXPECT_EQ(ModeMut, i.mut);
        EXPECT_EQ(ModeSAC, i.sac);
    }
    // The box inside the guard reached no user.
    EXPECT_TRUE(tvtest::User().boxes.empty());
}
