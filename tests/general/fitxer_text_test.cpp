// Files opened in text mode hold the same bytes, and read the same, on every system the library runs on:
// CR LF line ends on disk, LF in the program, and Ctrl+Z as the end of the text.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "general/fitxer.h"
#include "testenv.h"

namespace {

using tvtest::W;

std::string LlegeixFitxer(FILE *f)
{
    std::string text;
    char buf[1000];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    return text;
}

std::string Repeteix(const std::string &s, int n)
{
    std::string r;
    for (int i = 0; i < n; i++) r += s;
    return r;
}

TEST(FitxerText, WritingTurnsEachLineEndIntoCrLf)
{
    struct Cas {
        std::string text, disc;
    };
    const Cas casos[] = {
        {"a\nb", "a\r\nb"},
        {"\n\n", "\r\n\r\n"},
        {"a\r\nb\n", "a\r\r\nb\r\n"}, // a CR before the LF is the caller's own: it stays
        {"lone\rcr", "lone\rcr"},
        {"x\x1Ay", "x\x1Ay"},
        {"", ""},
        {std::string(10000, 'z') + std::string(5000, '\n'), std::string(10000, 'z') + Repeteix("\r\n", 5000)},
    };
    std::string dir = tvtest::NewFolder("textw");
    int i = 0;
    for (const Cas &c : casos) {
        std::string nom = dir + "/w" + std::to_string(i++) + ".txt";
        for (const char *mode : {"wt", "w"}) { // without 'b' a stream is text, as on Windows
            FILE *f = ObreFitxer(W(nom).c_str(), mode);
            ASSERT_NE(f, nullptr) << mode;
            EXPECT_EQ(fwrite(c.text.data(), 1, c.text.size(), f), c.text.size());
            EXPECT_EQ(fclose(f), 0);
            EXPECT_EQ(tvtest::ReadFile(nom), c.disc) << mode << " " << c.text.substr(0, 20);
        }
    }

    // Appending adds to what is there, whatever its line ends; formatted output is translated too.
    std::string nom = dir + "/a.txt";
    tvtest::WriteFile(nom, "old\n");
    FILE *f = ObreFitxer(W(nom).c_str(), "at");
    ASSERT_NE(f, nullptr);
    fputs("new\n", f);
    fprintf(f, "%d\n%s", 7, "end");
    fputc('\n', f);
    EXPECT_EQ(fclose(f), 0);
    EXPECT_EQ(tvtest::ReadFile(nom), "old\nnew\r\n7\r\nend\r\n");

    // Binary streams keep every byte.
    f = ObreFitxer(W(nom).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs("a\nb\r\n", f);
    fclose(f);
    EXPECT_EQ(tvtest::ReadFile(nom), "a\nb\r\n");
}

TEST(FitxerText, ReadingTurnsCrLfIntoLfAndStopsAtCtrlZ)
{
    struct Cas {
        std::string disc, text;
    };
    const Cas casos[] = {
        {"a\r\nb\r\n", "a\nb\n"},
        {"a\nb", "a\nb"}, // a file written on Linux reads the same
        {"a\rb\r", "a\rb\r"},
        {"a\r\r\nb", "a\r\nb"},
        {"\r\n\r\n\r\n", "\n\n\n"},
        {"text\x1A" "after\r\n", "text"},
        {"\x1A", ""},
        {"", ""},
        // a CR LF pair astride the run-time's buffers
        {std::string(4095, 'x') + "\r\n" + std::string(65535, 'y') + "\r\nz", std::string(4095, 'x') + "\n" + std::string(65535, 'y') + "\nz"},
    };
    std::string dir = tvtest::NewFolder("textr");
    int i = 0;
    for (const Cas &c : casos) {
        std::string nom = dir + "/r" + std::to_string(i++) + ".txt";
        tvtest::WriteFile(nom, c.disc);
        for (const char *mode : {"rt", "r"}) {
            FILE *f = ObreFitxer(W(nom).c_str(), mode);
            ASSERT_NE(f, nullptr) << mode;
            EXPECT_EQ(LlegeixFitxer(f), c.text) << mode << " " << c.disc.substr(0, 20);
            EXPECT_TRUE(feof(f));
            EXPECT_FALSE(ferror(f));
            rewind(f);
            EXPECT_EQ(LlegeixFitxer(f), c.text) << "again after rewinding";
            fclose(f);
        }
        FILE *f = ObreFitxer(W(nom).c_str(), "rb");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(LlegeixFitxer(f), c.disc) << "binary";
        fclose(f);
    }
}

TEST(FitxerText, LinesAndPositions)
{
    std::string dir = tvtest::NewFolder("textl");
    std::string nom = dir + "/l.txt";
    tvtest::WriteFile(nom, "first\r\nsecond\r\n\r\nlast");
    FILE *f = ObreFitxer(W(nom).c_str(), "rt");
    ASSERT_NE(f, nullptr);
    char linia[64];
    ASSERT_NE(fgets(linia, sizeof linia, f), nullptr);
    EXPECT_STREQ(linia, "first\n");
    long on = ftell(f);
    ASSERT_GE(on, 0);
    ASSERT_NE(fgets(linia, sizeof linia, f), nullptr);
    EXPECT_STREQ(linia, "second\n");
    EXPECT_EQ(fgetc(f), '\n');
    EXPECT_EQ(ungetc('\n', f), '\n');
    EXPECT_EQ(LlegeixFitxer(f), "\nlast");
    // Back to a position it gave: the reading goes on from there.
    ASSERT_EQ(fseek(f, on, SEEK_SET), 0);
    EXPECT_EQ(LlegeixFitxer(f), "second\n\nlast");
    fclose(f);

    // A folder is no text file to read, and a missing file opens in no mode.
    EXPECT_EQ(ObreFitxer(W(dir).c_str(), "rt"), nullptr);
    EXPECT_EQ(ObreFitxer(W(dir + "/missing.txt").c_str(), "rt"), nullptr);
    EXPECT_EQ(ObreFitxer(W(dir + "/no/such/new.txt").c_str(), "wt"), nullptr);
}

} // namespace
