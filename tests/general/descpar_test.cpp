/*
 * Downloads batches of URLs from a local test server and checks the files on disk, the value
 * returned and what the callback was told. The larger batches keep their URLs and Windows-style
 * target paths in a Llista, which makes the pointer arrays the calls take. The callback appends to
 * a Vistos under its mutex, and the test reads that list only once the call has returned.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "compat/paths.h"
#include "general/descpar.h"
#include "obre_taules.h"
#include "servidors.h"
#include "testenv.h"

namespace {

// The server is made at the first call and kept until the process ends, so the tests share it.
tvtest::Servidor &HttpDescarregues()
{
    static tvtest::Servidor s("servidor_http.py");
    return s;
}

struct Vistos {
    std::mutex m;
    std::vector<std::tuple<uint32_t, int, std::string, uint32_t>> fets; // index, result, headers, elapsed
};

void Anota(FIL_DESCARREGA *f, const char *capcaleres, int resultat)
{
    // dades is the &vistos passed next to Anota in the call, so the cast holds only while that
    // argument is a Vistos.
    Vistos *v = static_cast<Vistos *>(f->dades);
    std::lock_guard<std::mutex> l(v->m);
    v->fets.emplace_back(f->index, resultat, capcaleres ? capcaleres : "", f->temps_transcorregut);
}

// u and f point into the strings of urls and fitxers: after Fes neither vector may grow nor its
// strings change, and a second Fes would append every pointer again.
struct Llista {
    std::vector<std::string> urls, fitxers;
    std::vector<const char *> u;
    std::vector<char *> f;
    void Fes()
    {
        for (auto &x : urls) u.push_back(x.c_str());
        for (auto &x : fitxers) f.push_back(x.data());
    }
};

} // namespace

TEST(PeticionsHTTPGetEnParalel, RunAtOnceAndResultsAddUp)
{
    tvtest::OpenMessageTables();
    tvtest::ResetUser();
    ASSERT_NE(HttpDescarregues().Port(), 0);
    std::string dir = tvtest::NewFolder("par");
    // The four transfers that succeed are answered only once all four are at the server at the same time
    // (a group of this run's own: the server may serve other runs).
    const std::filesystem::path carpeta(dir);
    const std::string grup = carpeta.parent_path().filename().string() + "-" + carpeta.filename().string();
    Llista l;
    for (int i = 0; i < 6; i++) {
        l.urls.push_back(HttpDescarregues().Url("/slow?ms=600&together=4&group=" + grup + "&size=" + std::to_string(1000 + i)));
        l.fitxers.push_back(compat::WindowsPath(dir + "/f" + std::to_string(i)));
    }
    // With 2 and 4 failing, 0, 1, 3 and 5 remain, just the four that together=4 waits for.
    l.urls[2] = HttpDescarregues().Url("/missing");
    l.urls[4] = "http://127.0.0.1:1/refused";
    l.Fes();
    Vistos vistos;
    int r = PeticionsHTTPGetEnParalel(l.f.data(), l.u.data(), 6, OBERTURA_INTERNET_RECARREGA, nullptr, 60000, Anota,
                                      &vistos, 0);
    EXPECT_EQ(r, 2); // two failures with result 1
    ASSERT_EQ(vistos.fets.size(), 6u);
    std::set<uint32_t> indexos;
    for (auto &[index, resultat, capcaleres, temps] : vistos.fets) {
        // Callbacks may come in any order, so each result is checked by its index and the set
        // shows that none came twice.
        indexos.insert(index);
        bool falla = index == 2 || index == 4;
        EXPECT_EQ(resultat, falla ? 1 : 0) << index;
        if (!falla) {
            EXPECT_NE(capcaleres.find("X-Slow: yes"), std::string::npos) << index;
            // The server is asked for 600 ms; the bound of 500 leaves room for timer differences.
            EXPECT_GE(temps, 500u) << index;
            EXPECT_EQ(std::filesystem::file_size(compat::LinuxPath(l.fitxers[index])), 1000u + index);
        }
    }
    EXPECT_EQ(indexos.size(), 6u);
    EXPECT_EQ(tvtest::User().boxes.size(), 2u);
}

TEST(PeticionsHTTPGetEnParalel, OneUrlIsASingleTransfer)
{
    tvtest::OpenMessageTables();
    std::string dir = tvtest::NewFolder("par1");
    std::string url = HttpDescarregues().Url("/file?size=77"), fitxer = compat::WindowsPath(dir + "/one");
    const char *urls[] = {url.c_str()};
    char *fitxers[] = {fitxer.data()};
    EXPECT_EQ(PeticionsHTTPGetEnParalel(fitxers, urls, 1, 0, nullptr, 0, nullptr, nullptr, 0), 0);
    EXPECT_EQ(std::filesystem::file_size(dir + "/one"), 77u);
    // A count of zero is a success with nothing to do.
    EXPECT_EQ(PeticionsHTTPGetEnParalel(fitxers, urls, 0, 0, nullptr, 0, nullptr, nullptr, 0), 0);
}

TEST(DescarregaURLsEnParalel, FilesAndCacheCopies)
{
    tvtest::OpenMessageTables();
    std::string dir = tvtest::NewFolder("parsys");
    // More than the 64 handles the system's wait takes: they run in groups.
    Llista l;
    for (int i = 0; i < 70; i++) {
        l.urls.push_back(HttpDescarregues().Url("/file?size=" + std::to_string(10 + i)));
        l.fitxers.push_back(compat::WindowsPath(dir + "/s" + std::to_string(i)));
    }
    l.urls[69] = HttpDescarregues().Url("/missing");
    l.Fes();
    int r = DescarregaURLsEnParalel(l.u.data(), l.f.data(), 70, nullptr, nullptr);
    EXPECT_EQ((uint32_t)r, 0x800C0008u);
    for (int i = 0; i < 69; i++) EXPECT_EQ(std::filesystem::file_size(dir + "/s" + std::to_string(i)), 10u + i);
    // Two failures of the system kind in one group and in two: their sum does not fit an int, and must not
    // come out as 0 or as a wrapped success.
    for (int segon : {68, 3}) {
        // A new list is needed because the pointers in l still lead to its own strings; only the
        // strings are copied, then Fes runs.
        Llista dues;
        dues.urls = l.urls;
        dues.fitxers = l.fitxers;
        dues.urls[segon] = HttpDescarregues().Url("/missing");
        dues.Fes();
        EXPECT_EQ((uint32_t)DescarregaURLsEnParalel(dues.u.data(), dues.f.data(), 70, nullptr, nullptr), 0x800C0008u)
            << segon;
    }

    std::vector<std::string> buffers(3, std::string(MAX_PATH, '\0'));
    std::vector<char *> b;
    for (auto &x : buffers) b.push_back(x.data());
    EXPECT_EQ(DescarregaURLsACauEnParalel(l.u.data(), b.data(), 3, MAX_PATH, nullptr, nullptr), 0);
    std::set<std::string> noms;
    for (int i = 0; i < 3; i++) {
        std::string nom = b[i];
        noms.insert(nom);
        std::string linux = compat::LinuxPath(nom);
        EXPECT_EQ(std::filesystem::file_size(linux), 10u + i) << nom;
        // The call chose this path, outside the test's control, so the test removes the file
        // itself.
        std::filesystem::remove(linux);
    }
    EXPECT_EQ(noms.size(), 3u); // each worker its own cache file
}
