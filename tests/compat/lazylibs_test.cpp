// The libraries few programs need are mapped only once a program calls them.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxslt/xsltutils.h>
#include <tiffio.h>

#include "odbc/odbc_api.h"

#include "testenv.h"

namespace {

const char *const kDiferides[] = {"libxml2.so", "libxslt.so", "libodbc.so", "libodbcinst.so", "libtiff.so"};

// The shared objects mapped in this process, one line of /proc/self/maps each.
std::vector<std::string> Mapades()
{
    std::vector<std::string> linies;
    std::ifstream maps("/proc/self/maps");
    for (std::string l; std::getline(maps, l);)
        if (l.find(".so") != std::string::npos) linies.push_back(l);
    return linies;
}

bool Mapada(const std::vector<std::string> &linies, const std::string &nom)
{
    for (const std::string &l : linies)
        if (l.find("/" + nom) != std::string::npos) return true;
    return false;
}

} // namespace

// Run by the test below in a process of its own, before anything else has run in it.
TEST(LazyLibraries, DISABLED_MappedOnFirstCall)
{
    std::vector<std::string> abans = Mapades();
    ASSERT_TRUE(Mapada(abans, "libc.so.6")) << "/proc/self/maps lists no libc";
    for (const char *b : kDiferides) EXPECT_FALSE(Mapada(abans, b)) << b << " is loaded at start-up";

    // Calls through the trampolines, with their arguments and results as the libraries give them.
    static const char kXml[] = "<a b='1'>text</a>";
    xmlDocPtr doc = xmlReadMemory(kXml, int(sizeof kXml - 1), "a.xml", nullptr, XML_PARSE_NONET);
    ASSERT_NE(doc, nullptr);
    xmlChar *text = xmlNodeGetContent(xmlDocGetRootElement(doc));
    EXPECT_STREQ(reinterpret_cast<const char *>(text), "text");
    xmlFree(text);
    xmlFreeDoc(doc);
    xsltSetGenericErrorFunc(nullptr, nullptr);
    SQLHENV env = SQL_NULL_HENV;
    EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_SUCCESS);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, env), SQL_SUCCESS);
    char drivers[4096];
    WORD escrits = 0;
    SQLGetInstalledDrivers(drivers, sizeof drivers, &escrits);
    TIFFOpenOptions *opcions = TIFFOpenOptionsAlloc();
    EXPECT_NE(opcions, nullptr);
    TIFFOpenOptionsFree(opcions);

    std::vector<std::string> despres = Mapades();
    for (const char *b : kDiferides) EXPECT_TRUE(Mapada(despres, b)) << b << " was not loaded by its first call";
}

TEST(LazyLibraries, AProgramThatCallsNoneDoesNotLoadThem)
{
    EXPECT_EQ(tvtest::RunChildTest("LazyLibraries.DISABLED_MappedOnFirstCall"), 0);
}
