// The corporate user search opens its table no more often than one read of its header, the user's column and
// the group's cell need (inotify counts the opens: Linux only). What it finds is checked in usuari_corporatiu_test.cpp.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/inotify.h>
#include <unistd.h>
#include <utility>

#include "dbf/usuari_corporatiu.h"
#include "dbf_util.h"

using namespace dbftest;
namespace fs = std::filesystem;

namespace {

class UsuariCorporatiuObertures : public ::testing::Test {
protected:
    void SetUp() override
    {
        Prepara();
        dir = tvtest::NewFolder("corporatiu_obertures");
        cami = dir + "/usuaris.dbf";
        // USUARI C 10, GRUP C 8.
        tvtest::WriteFile(cami, FesDBF({{"USUARI", 'C', 10}, {"GRUP", 'C', 8}},
                                       {"anna      tecnics ", "joan              ", "pere      gis     ",
                                        "anna      altres  "}));
    }
    void TearDown() override { fs::remove_all(dir); }

    // The search's answer, and the group it hands back ("" for none).
    std::pair<int, std::string> Cerca(const char *usuari)
    {
        char *grup = nullptr;
        int r = CercaUsuariTaulaDBF(usuari, W(cami).c_str(), &grup);
        std::string g = grup ? grup : "";
        free(grup);
        return {r, g};
    }

    std::string dir, cami;
};

// Opens of a file counted while a search runs: each open is followed by its close, so no two events in the
// queue are the same and none is merged.
class ComptaObertures {
public:
    explicit ComptaObertures(const std::string &cami)
    {
        fd_ = inotify_init1(IN_NONBLOCK);
        if (fd_ >= 0) wd_ = inotify_add_watch(fd_, cami.c_str(), IN_OPEN | IN_CLOSE);
    }
    ~ComptaObertures()
    {
        if (fd_ >= 0) close(fd_);
    }
    bool Vigila() const { return fd_ >= 0 && wd_ >= 0; }
    int Obertures()
    {
        int n = 0;
        alignas(inotify_event) char buf[4096];
        for (ssize_t l; (l = read(fd_, buf, sizeof buf)) > 0;)
            for (char *p = buf; p < buf + l; p += sizeof(inotify_event) + ((inotify_event *)p)->len)
                if (((inotify_event *)p)->mask & IN_OPEN) n++;
        return n;
    }

private:
    int fd_ = -1, wd_ = -1;
};

} // namespace

TEST_F(UsuariCorporatiuObertures, TheHeaderIsReadOnce)
{
    ComptaObertures comptador(cami);
    ASSERT_TRUE(comptador.Vigila()) << "inotify cannot watch " << cami;
    auto [r, g] = Cerca("pere");
    ASSERT_EQ(r, 1);
    EXPECT_EQ(g, "gis");
    // Two opens for the header (its bytes, then the file's state), one for the USUARI column, one for the
    // group's cell. Reading the header a second time for the search took six more.
    EXPECT_LE(comptador.Obertures(), 4);
}
