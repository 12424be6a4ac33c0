// Record edits of DBF tables where POSIX files matter: a link to the table stays a link, the rewritten
// table keeps its permission bits, and a real write failure (a file-size limit, setrlimit) leaves every
// table as it was, read back by dbfread too.
#include "ajuts_edicio_registres.h"
#include "file_size_limit.h"

#include <cstdlib>
#include <sys/resource.h>

namespace {

// The rewritten table keeps the permission bits of the old one, whatever the edit and the access mode.
TEST_F(EdicioRegistres, EditsKeepThePermissionBits)
{
    // These bits are 0640, while a new file gets 0644 under the common umask 022, so a replacement
    // file that did not take over the old bits would show up.
    const fs::perms permisos = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    int k = 0;
    for (int memoria = 0; memoria < 2; memoria++) {
        mode_taules = memoria;
        for (const Cas &c : Casos()) {
            SCOPED_TRACE(std::string(c.nom) + (memoria ? " (memory)" : " (stream)"));
            std::string cami = dir + "/taula" + std::to_string(k++) + ".dbf";
            // The permissions are set from a callback because the table has to exist first, and
            // the edit has to come after.
            FesCas(c, cami, [&] { fs::permissions(cami, permisos); });
            EXPECT_EQ(fs::status(cami).permissions(), permisos);
            EXPECT_EQ(Ordre(tvtest::ReadFile(cami)), c.esperat);
        }
    }
    NomesTaules();
}

// An edit through a symbolic link rewrites the table it points to and leaves the link a link.
TEST_F(EdicioRegistres, ALinkToTheTableStaysALink)
{
    for (int memoria = 0; memoria < 2; memoria++) {
        SCOPED_TRACE(memoria ? "memory" : "stream");
        mode_taules = memoria;
        std::string cami = dir + "/taula.dbf", enllac = dir + "/enllac.dbf";
        tvtest::WriteFile(cami, TaulaDeN(5));
        // The second pass finds the link left by the first, and create_symlink throws if the name
        // is taken.
        fs::remove(enllac);
        fs::create_symlink(cami, enllac);
        EXPECT_TRUE(EsborraRangRegistresFitxerDBF(W(enllac).c_str(), 1, 2, 1));
        EXPECT_TRUE(DuplicaRegistresFitxerDBF(W(enllac).c_str(), 0, 1, 1, 1));
        EXPECT_TRUE(fs::is_symlink(enllac));
        // The table is read by its own path, not through the link. Removing records 1 to 2 of r0
        // to r4 leaves r0,r3,r4, and duplicating record 0 gives r0,r0,r3,r4.
        EXPECT_EQ(Ordre(tvtest::ReadFile(cami)), "r0,r0,r3,r4");
        EXPECT_TRUE(tvtest::User().boxes.empty()) << DarreraCaixa();
    }
}

// ---- A real write failure --------------------------------------------------------------------------------

std::vector<std::pair<const char *, std::function<bool(const std::string &)>>> EditsQueCreixen()
{
    // One raw record of 11 bytes: the deletion flag, a 6-character text and a 4-character number.
    // It is static, like the list below, so that the lambdas can use both without capturing them
    // after this function has returned.
    static char r[] = " x     0000";
    // All 3000 pointers share the one buffer, yet writing them out takes 33,000 bytes, far beyond
    // the limit used below.
    static std::vector<char *> molts(3000, r);
    return {
        {"remove", [](auto &w) { return EsborraRangRegistresFitxerDBF(w.c_str(), 10, 20, 1); }},
        {"room", [](auto &w) { return InsereixRegistresFitxerDBF(w.c_str(), 5, 40, 1, 1); }},
        {"room at the end", [](auto &w) { return InsereixRegistresFitxerDBF(w.c_str(), 1999, 3000, 1, 1); }},
        {"move", [](auto &w) { return MouRegistresFitxerDBF(w.c_str(), 0, 5, 100, 1); }},
        {"duplicate", [](auto &w) { return DuplicaRegistresFitxerDBF(w.c_str(), 0, 50, 2, 1); }},
        {"blank", [](auto &w) { return BuidaRangRegistresFitxerDBF(w.c_str(), 3, 8, 1); }},
        {"given appended",
         [](auto &w) {
             BDXP *t = LlegeixCapcaleraBDXP(w.c_str(), 0);
             strcpy(t->ModeLectura, "r+b");
             EstableixModeAccesBDXP(t);
             // Position 5000 lies past the last record, 1999, so the records go at the end. The
             // call gives 1 on success, which the return below turns into the true that the other
             // edits give.
             int r = EscriuRegistresNousBDXP(t, (uint32_t)molts.size(), molts.data(), 5000, 1, 1, 2020);
             // After the failure the descriptor must still agree with the untouched file, not
             // count the 3000 new records.
             EXPECT_EQ(t->nRegistres, 2000u);
             AlliberaBDXP(t);
             return r == 1;
         }},
        {"given inserted",
         [](auto &w) {
             BDXP *t = LlegeixCapcaleraBDXP(w.c_str(), 0);
             strcpy(t->ModeLectura, "r+b");
             int r = EscriuRegistresNousBDXP(t, 2, molts.data(), 3, 1, 1, 2020);
             AlliberaBDXP(t);
             return r == 1;
         }},
    };
}

TEST_F(EdicioRegistres, AFailedWriteLeavesEveryTableAsItWas)
{
    std::string taula = TaulaDeN(2000);
    // 2000 records of 11 bytes are 22,000 bytes plus the header. Even the edit that removes 11
    // records leaves over 21,000, so a full rewrite cannot fit under the 4096-byte limit.
    ASSERT_GT(taula.size(), 4096u * 4);
    bool dbfread = HiHaDbfread();
    for (int memoria = 0; memoria < 2; memoria++) {
        SCOPED_TRACE(memoria ? "memory" : "stream");
        size_t n = EditsQueCreixen().size();
        // Every edit gets a table of its own, numbered by its place in the list; the child counts
        // k in the same order.
        for (size_t k = 0; k < n; k++) tvtest::WriteFile(dir + "/t" + std::to_string(k) + ".dbf", taula);
        tvtest::WriteFile(dir + "/tall.dbf", taula);
        EXPECT_EQ(tvtest::RunUnderFileSizeLimit(4096, [&] {
                      // The access mode is set inside the callback, so it holds in the process
                      // that makes the edits.
                      mode_taules = memoria;
                      int k = 0;
                      for (auto &[nom, fes] : EditsQueCreixen()) {
                          SCOPED_TRACE(nom);
                          tvtest::ResetUser();
                          EXPECT_FALSE(fes(W(dir + "/t" + std::to_string(k++) + ".dbf")));
                          EXPECT_FALSE(tvtest::User().boxes.empty());
                      }
                      // Cutting the last records writes nothing beyond the limit: it goes through.
                      tvtest::ResetUser();
                      // The 1000 records kept still take 11,000 bytes, more than the limit, so
                      // this succeeds only because the file is shortened where it is instead of
                      // being written again.
                      EXPECT_TRUE(EsborraRangRegistresFitxerDBF(W(dir + "/tall.dbf").c_str(), 1000, 1999, 1));
                      EXPECT_TRUE(tvtest::User().boxes.empty()) << DarreraCaixa();
                  }),
                  0);
        for (size_t k = 0; k < n; k++) {
            std::string cami = dir + "/t" + std::to_string(k) + ".dbf";
            EXPECT_EQ(tvtest::ReadFile(cami), taula) << k;
            // The tables have just been compared byte for byte with the same original, so one
            // reading by dbfread speaks for all of them.
            if (dbfread && k == 0) {
                EXPECT_EQ(OrdreDbfread(cami), Ordre(taula));
            }
        }
        std::string tall = tvtest::ReadFile(dir + "/tall.dbf");
        // The file must really shrink, by 1000 records of 1 + 6 + 4 bytes, and not just lower the
        // count in its header.
        EXPECT_EQ(tall.size(), taula.size() - 1000 * (1 + kAmplada + 4));
        std::string primers;
        for (int i = 0; i < 1000; i++) primers += (i ? ",r" : "r") + std::to_string(i);
        EXPECT_EQ(Ordre(tall), primers);
        if (dbfread) {
            EXPECT_EQ(OrdreDbfread(dir + "/tall.dbf"), Ordre(tall));
        }
        NomesTaules();
    }
}

} // namespace
