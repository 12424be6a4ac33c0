// The writable probe of an existing file reads its dates and puts them back through the handle it opened:
// a file that takes the name while the probe runs keeps its own dates.
#include <gtest/gtest.h>

#include <string>
#include <windows.h>

#include "general/carac.h"
#include "general/codipag.h"
#include "general/datfitx.h"
#include "testenv.h"

namespace {

std::string g_escrivible_cami; // the Windows path whose file is replaced at each pass through the path hook
int g_escrivible_passos = 0;

FILETIME DataDeLAny(WORD any, WORD mes)
{
    SYSTEMTIME s{};
    s.wYear = any;
    s.wMonth = mes;
    s.wDay = 1;
    s.wHour = 12;
    FILETIME f{};
    SystemTimeToFileTime(&s, &f);
    return f;
}

// A new file with text "k" and dates of its own (last write in year 2000 + k, last access a month later),
// renamed over the path.
bool PosaFitxerNumerat(const std::string &cami, int k)
{
    std::string nou = cami + ".nou";
    HANDLE h = CreateFileA(nou.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    std::string text = std::to_string(k);
    DWORD escrits = 0;
    FILETIME w = DataDeLAny(WORD(2000 + k), 1), a = DataDeLAny(WORD(2000 + k), 2);
    bool ok = WriteFile(h, text.data(), DWORD(text.size()), &escrits, nullptr) && SetFileTime(h, nullptr, &a, &w);
    if (!CloseHandle(h)) ok = false;
    return ok && MoveFileExA(nou.c_str(), cami.c_str(), MOVEFILE_REPLACE_EXISTING);
}

char *SubstitueixACadaPas(char *text)
{
    if (text && g_escrivible_cami == text) {
        g_escrivible_passos++;
        if (!PosaFitxerNumerat(g_escrivible_cami, g_escrivible_passos)) g_escrivible_passos = -1000;
    }
    return text;
}

} // namespace

TEST(ProvaEscrivible, AFileThatTakesTheNameMeanwhileKeepsItsOwnDates)
{
    std::string cami = tvtest::W(tvtest::NewFolder("escrivible")) + "\\Prova.dat";
    ASSERT_TRUE(PosaFitxerNumerat(cami, 0));
    ASSERT_EQ(GanxoCami, RetornaArgument);
    g_escrivible_cami = cami;
    g_escrivible_passos = 0;
    GanxoCami = SubstitueixACadaPas;
    int resultat = ComprovaFitxerEscrivible(cami.c_str(), 0);
    GanxoCami = RetornaArgument;
    EXPECT_EQ(resultat, 0);
    ASSERT_GT(g_escrivible_passos, 0) << "the probe passed its path through the hook";

    // The times first: reading the text may move the last access.
    HANDLE h = CreateFileA(cami.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    FILETIME c{}, a{}, w{};
    ASSERT_TRUE(GetFileTime(h, &c, &a, &w));
    char text[16] = {};
    DWORD llegits = 0;
    ASSERT_TRUE(ReadFile(h, text, sizeof text - 1, &llegits, nullptr));
    CloseHandle(h);
    int k = atoi(text);
    FILETIME w_propia = DataDeLAny(WORD(2000 + k), 1), a_propia = DataDeLAny(WORD(2000 + k), 2);
    EXPECT_EQ(CompareFileTime(&w, &w_propia), 0) << "file " << k << " of " << g_escrivible_passos;
    EXPECT_EQ(CompareFileTime(&a, &a_propia), 0) << "file " << k << " of " << g_escrivible_passos;
    DeleteFileA(cami.c_str());
}
