// Metadata identifiers made for a REL without one: the file's name and five digits, never the same twice
// in one process.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

#include "metadata/metadata.h"

namespace {

bool CincXifres(const std::string &s)
{
    if (s.size() != 5) return false;
    for (char c : s)
        if (!isdigit((unsigned char)c)) return false;
    return true;
}

TEST(FileIdentifier, NameAndFiveDigits)
{
    const std::string llarg(300, 'n');
    struct Cas {
        std::string nom, prefix;
    } casos[] = {
        {"c:\\dades\\rius.pnt", "rius_"},
        {"/dades/vies.2024A.rel", "vies.2024A_"},
        {"sense_extensio", "sense_extensio_"},
        {"", "_"},
        {llarg + ".rel", std::string(248, 'n') + "_"},
    };
    for (const Cas &c : casos) {
        std::string id = GeneraFileIdentifier(c.nom.c_str());
        ASSERT_EQ(id.substr(0, c.prefix.size()), c.prefix) << c.nom;
        EXPECT_TRUE(CincXifres(id.substr(c.prefix.size()))) << id;
    }
}

// Five random digits drawn a few thousand times for one name would repeat (a birthday collision is all but
// certain past a thousand draws): every identifier given out in a process is a new one.
TEST(FileIdentifier, NeverTheSameTwice)
{
    std::set<std::string> vistos;
    for (int i = 0; i < 3000; i++) EXPECT_TRUE(vistos.insert(GeneraFileIdentifier("capa.rel")).second) << i;
}

} // namespace
