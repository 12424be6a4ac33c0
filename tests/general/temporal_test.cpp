/*
 * Exercises the temporary-folder, unique-name and backup-copy routines against a real folder on
 * disk. The fixture points the library at a fresh folder before a test and releases it afterwards;
 * files are planted and inspected through the Linux form of the path, while the library is called
 * with the Windows form and answers in it. Generated names come back as heap strings that the
 * caller frees. Numbering counters outlive a single test, so a case that expects an exact number
 * uses a stem of its own.
 */
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>
#ifndef _WIN32
#include <sys/wait.h>
#endif
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>

#include "cgi/utilweb.h"
#include "compat/crt.h"
#include "compat/paths.h"
#include "general/camins.h"
#include "general/fitxer.h"
#include "general/temporal.h"
#include "obre_taules.h"
#include "testenv.h"

namespace {

// A temporary folder of its own for each test, so that counters and files of other tests do not meet.
class AmbTemporal : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder comes first because the library is then pointed at it. Message boxes are
        // reset last, so that a test can count only those it causes itself.
        carpeta_ = tvtest::NewFolder("temp");
        w_ = compat::WindowsPath(carpeta_);
        DefineixDirectoriTemporal((w_ + "\\").c_str());
        tvtest::ResetUser();
    }
    void TearDown() override { AlliberaDirectoriTemporal(); }
    // Takes ownership of the heap name: copies it, then frees it. A null becomes "(null)", so a
    // failed call shows up as a plain mismatch instead of building a string from null.
    std::string Nom(char *heap)
    {
        std::string s = heap ? heap : "(null)";
        free(heap);
        return s;
    }
    // One folder in two spellings: carpeta_ for direct file access, w_ for calls to the library
    // and for the names it returns.
    std::string carpeta_, w_;
};

TEST_F(AmbTemporal, CounterNamesContinueWhereTheyStopped)
{
    // A stem of its own, so that the slot starts at 0 whatever ran before in this process.
    EXPECT_EQ(Nom(DonaNomFitxerTemporal("QX", ".QXZ")), w_ + "\\QX0000.QXZ");
    EXPECT_EQ(Nom(DonaNomFitxerTemporal("QX", ".QXZ")), w_ + "\\QX0001.QXZ");
    // The letters stay as the caller wrote them while the number carries on from the upper-case
    // calls: 0002, not 0000.
    EXPECT_EQ(Nom(DonaNomFitxerTemporal("qx", ".qxz")), w_ + "\\qx0002.qxz") << "the slot ignores case";
    // The counter would hand out 0003 next; an empty file on disk is enough to push it on to 0004.
    tvtest::WriteFile(carpeta_ + "/QX0003.QXZ", "");
    EXPECT_EQ(Nom(DonaNomFitxerTemporal("QX", ".QXZ")), w_ + "\\QX0004.QXZ") << "an existing name is passed over";
}

TEST_F(AmbTemporal, NamesWithoutExtension)
{
    tvtest::WriteFile(carpeta_ + "/SENSE0000", "");
    tvtest::WriteFile(carpeta_ + "/SENSE0001", "");
    // The number itself is left open: only the stem, the length and the fact that no such file
    // exists are checked.
    std::string nom = Nom(CreaNomFitxerTemporal("SENSE", nullptr, 4, 0));
    EXPECT_EQ(nom.substr(0, w_.size() + 6), w_ + "\\SENSE");
    EXPECT_EQ(access(compat::LinuxPath(nom).c_str(), F_OK), -1);
    // One separator, then five letters and four digits.
    EXPECT_EQ(nom.size(), w_.size() + 1 + 9);
}

TEST_F(AmbTemporal, StemsAndExtensionsOfNames)
{
    // The third argument is the tail that must stay behind the number: "dadesT.rel" without
    // "T.rel" leaves "dades", giving dades + 0000 + T.rel. With null the number goes in front of
    // the extension instead.
    EXPECT_EQ(Nom(CreaNomFitxerUnic(w_.c_str(), "dadesT.rel", "T.rel", 4, 0)), w_ + "\\dades0000T.rel");
    EXPECT_EQ(Nom(CreaNomFitxerUnic(w_.c_str(), "mapa.img", nullptr, 4, 0)), w_ + "\\mapa0000.img");
    std::string punt = Nom(CreaNomFitxerUnic((w_ + "\\").c_str(), "punt.", nullptr, 4, 0));
    EXPECT_EQ(punt.substr(0, w_.size() + 5), w_ + "\\punt") << "no second separator, the final dot dropped";
    EXPECT_EQ(punt.size(), w_.size() + 5 + 4);
    // An empty folder adds no separator, so the bare name comes back; a null folder or a null name
    // yields null.
    EXPECT_EQ(Nom(CreaNomFitxerUnic("", "buit.txt", nullptr, 4, 0)), "buit0000.txt");
    EXPECT_EQ(CreaNomFitxerUnic(nullptr, "a", nullptr, 4, 0), nullptr);
    EXPECT_EQ(CreaNomFitxerUnic("C:\\", nullptr, nullptr, 4, 0), nullptr);
    // A folder written with forward slashes is continued with a forward slash.
    EXPECT_EQ(Nom(DonaNomFitxerUnicNumerat("C:/x", "a.b")), "C:/x/a0000.b");
}

TEST_F(AmbTemporal, RandomMode)
{
    std::string nom = Nom(CreaNomFitxerUnic(w_.c_str(), "r.dat", nullptr, 3, NOM_UNIC_ALEATORI));
    // Separator, "r", three drawn characters and ".dat". Asserted, because the substr calls below
    // rely on this length.
    ASSERT_EQ(nom.size(), w_.size() + 1 + 1 + 3 + 4);
    std::string mig = nom.substr(w_.size() + 2, 3);
    for (char c : mig) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) << nom;
    EXPECT_EQ(nom.substr(nom.size() - 4), ".dat");
}

#ifndef _WIN32
// (Linux only: fork and symbolic links.)
// Reserved unique files: names that two processes started alike do not share (the fork's child and its
// parent draw from the same generator state, so only the system's own randomness tells them apart), made
// by creating the file, mode 0600, and never through a link already under the name.
TEST_F(AmbTemporal, PrivateFilesOfUnforeseeableNames)
{
    int tub[2];
    // The pipe must exist before the fork so that both processes hold its ends; the child sends
    // the name it drew to its parent.
    ASSERT_EQ(pipe(tub), 0);
    const pid_t fill = fork();
    ASSERT_GE(fill, 0);
    if (fill == 0) {
        char *nom = ReservaNomFitxerUnic(w_.c_str(), "OPC.tmp", 8, 0);
        const std::string s = nom ? nom : "";
        free(nom);
        ssize_t escrit = write(tub[1], s.c_str(), s.size());
        // Leaves without returning into the test framework, which would otherwise carry on in the
        // child and run the fixture's teardown there as well.
        _exit(escrit == ssize_t(s.size()) ? 0 : 1);
    }
    // With the parent's write end closed, read reports end of file if the child sends nothing,
    // instead of waiting for ever. That case gives n = 0 and fails the assertion below.
    close(tub[1]);
    char *nom = ReservaNomFitxerUnic(w_.c_str(), "OPC.tmp", 8, 0);
    ASSERT_NE(nom, nullptr);
    // Zero-filled and read one byte short of its size, so the received name stays terminated.
    char del_fill[600] = "";
    ssize_t n = read(tub[0], del_fill, sizeof del_fill - 1);
    close(tub[0]);
    int estat = 0;
    waitpid(fill, &estat, 0);
    ASSERT_GT(n, 0);
    EXPECT_STRNE(del_fill, nom) << "two processes drew the same name";
    // The stem, eight letters or digits of one case, the extension; an empty file only its owner reaches.
    const std::string s = nom;
    ASSERT_EQ(s.size(), w_.size() + 1 + 3 + 8 + 4) << s;
    // Offset 4 skips the separator and "OPC".
    for (char c : s.substr(w_.size() + 4, 8)) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) << s;
    struct stat st;
    ASSERT_EQ(stat(compat::LinuxPath(s).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 0);
    // Mode "r+" needs an existing file, so this also shows that the reserved file can be opened
    // and written by its owner.
    FILE *f = ObreFitxer(nom, "r+b");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(fputs("x", f) >= 0 && fclose(f) == 0, true);
    EsborraFitxer(nom);
    // The child exits without removing its file, so the parent deletes both.
    EsborraFitxer(del_fill);
    free(nom);
    // A link under the name, dangling or to a file: nothing is opened or made through it.
    const std::string desti = carpeta_ + "/desti.txt", penjant = carpeta_ + "/penjant.tmp", a_fitxer = carpeta_ + "/enllac.tmp";
    // The link's target does not exist yet, but the link itself occupies the name, hence EEXIST.
    // Creation that followed links would succeed here and leave desti.txt behind.
    ASSERT_EQ(symlink(desti.c_str(), penjant.c_str()), 0);
    EXPECT_EQ(compat::CreateNewPrivateFile((w_ + "\\penjant.tmp").c_str()), nullptr);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_NE(access(desti.c_str(), F_OK), 0) << "the dangling link was followed";
    tvtest::WriteFile(desti, "keep");
    ASSERT_EQ(symlink(desti.c_str(), a_fitxer.c_str()), 0);
    EXPECT_EQ(compat::CreateNewPrivateFile((w_ + "\\enllac.tmp").c_str()), nullptr);
    // The unchanged text shows that the target was not truncated through the link either.
    EXPECT_EQ(tvtest::ReadFile(desti), "keep");
    // Many names in a row, each new.
    std::vector<std::string> noms;
    for (int i = 0; i < 200; i++) {
        char *m = ReservaNomFitxerUnic(w_.c_str(), "T", 8, 0);
        ASSERT_NE(m, nullptr);
        noms.push_back(m);
        free(m);
    }
    // Sorting brings equal names together, so finding no equal neighbours proves all 200 distinct.
    std::sort(noms.begin(), noms.end());
    EXPECT_EQ(std::adjacent_find(noms.begin(), noms.end()), noms.end());
    for (const std::string &m : noms) EsborraFitxer(m.c_str());
}
#endif

TEST_F(AmbTemporal, CounterWrapsAndRunsOut)
{
    tvtest::ObreTaulesMissatges();
    tvtest::ResetUser();
    // Find the slot of this stem and set it near its end.
    free(CreaNomFitxerUnic(w_.c_str(), "ple.x", nullptr, 4, 0));
    COMPTADOR_NOM_UNIC *slot = nullptr;
    for (auto &s : ComptadorsNomsUnics)
        if (strcmp(s.arrel, (w_ + "\\ple").c_str()) == 0 || strcasecmp(s.arrel, "ple") == 0) slot = &s;
    ASSERT_NE(slot, nullptr);
    // Numbering starts over before 9999 is reached: from 9950 the next four-digit name is already
    // 0000.
    slot->comptador = 9950;
    EXPECT_EQ(Nom(CreaNomFitxerUnic(w_.c_str(), "ple.x", nullptr, 4, 0)), w_ + "\\ple0000.x");

    // Occupies every four-digit number, 0000 to 9999, so the search has to give up: null and
    // exactly one message box.
    for (int i = 0; i < 10000; i++) {
        char nom[32];
        snprintf(nom, sizeof nom, "/tot%04d.y", i);
        tvtest::WriteFile(carpeta_ + nom, "");
    }
    EXPECT_EQ(CreaNomFitxerUnic(w_.c_str(), "tot.y", nullptr, 4, 0), nullptr);
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    // "Temporary directory " is 20 characters long; only the text up to the folder is compared.
    EXPECT_EQ(tvtest::DarreraCaixa().substr(0, 20 + w_.size()), "Temporary directory " + w_);
}

TEST_F(AmbTemporal, TemporaryFolder)
{
    char out[260];
    EXPECT_EQ(std::string(DonaDirectoriTemporal(out)), w_ + "\\");
    std::string dins = w_ + "\\f.txt";
    // Neither path exists on disk. A file directly in the folder counts as belonging to it, one in
    // a subfolder does not.
    EXPECT_TRUE(EsFitxerDelDirectoriTemporal(dins.c_str()));
    std::string fora = w_ + "\\sub\\f.txt";
    EXPECT_FALSE(EsFitxerDelDirectoriTemporal(fora.c_str()));
    // Drops the folder set by the fixture, so that the next question is answered from the system's
    // setting.
    AlliberaDirectoriTemporal();
    {
        // The system's folder: Windows takes it from TMP, the Linux layer from TMPDIR.
#ifdef _WIN32
        tvtest::EnvVariable sistema("TMP", carpeta_.c_str());
#else
        tvtest::EnvVariable sistema("TMPDIR", carpeta_.c_str());
#endif
        EXPECT_EQ(std::string(DonaDirectoriTemporal(out)), w_ + "\\") << "the system's folder";
        // Null fixes whatever the system's folder is at this moment. The check after the block
        // shows the stored path does not depend on the variable's object still being alive.
        EXPECT_EQ(DefineixDirectoriTemporal(nullptr), 0);
    }
    EXPECT_EQ(std::string(DirectoriTemporalFixat), w_ + "\\") << "frozen at the time it was set";

    tvtest::ObreTaulesMissatges();
    tvtest::ResetUser();
    // This folder is not created, so no name can be made in it: the result is null and the user is
    // told.
    std::string absent = w_ + "\\absent\\";
    DefineixDirectoriTemporal(absent.c_str());
    EXPECT_EQ(DonaNomFitxerTemporal("TMP", ".x"), nullptr);
    EXPECT_EQ(tvtest::DarreraCaixa(), "Cannot create a temporary file " + absent);
}

TEST_F(AmbTemporal, TemporaryFiles)
{
    char *nom = nullptr;
    FILE *f = ObreFitxerTemporal(&nom);
    ASSERT_NE(f, nullptr);
    ASSERT_NE(nom, nullptr);
    EXPECT_EQ(std::string(nom).substr(0, w_.size() + 4), w_ + "\\TMP");
    EXPECT_GE(fputs("abc", f), 0);
    // The path is copied out first because nom is handed over to TancaFitxerTemporal, which closes
    // the stream and deletes the file.
    std::string linux = compat::LinuxPath(nom);
    EXPECT_EQ(access(linux.c_str(), F_OK), 0);
    EXPECT_EQ(TancaFitxerTemporal(f, nom), 0);
    EXPECT_EQ(access(linux.c_str(), F_OK), -1);
}

TEST_F(AmbTemporal, AuxiliaryNames)
{
    std::string dades = w_ + "\\mapa.img";
    EXPECT_EQ(Nom(CreaNomFitxerAuxiliar(dades.c_str(), ".tmp", ".bak")), w_ + "\\mapa.tmp");
    // mapa.tmp itself is still free, but its partner mapa.bak is not. Both extensions must be
    // unused for a stem to be chosen, so it moves on to mapa0000.
    tvtest::WriteFile(carpeta_ + "/mapa.bak", "");
    EXPECT_EQ(Nom(CreaNomFitxerAuxiliar(dades.c_str(), ".tmp", ".bak")), w_ + "\\mapa0000.tmp");
    EXPECT_EQ(access((carpeta_ + "/mapa0000.tmp").c_str(), F_OK), -1) << "the probe leaves nothing";
}

TEST_F(AmbTemporal, BackupCopies)
{
    std::string fitxer = carpeta_ + "/dades.txt";
    tvtest::WriteFile(fitxer, "original content");
    std::string w = compat::WindowsPath(fitxer);

    char *copia = nullptr;
    FILE *c = ObreCopiaTemporalFitxer(&copia, w.c_str());
    ASSERT_NE(c, nullptr);
    char buf[64] = {};
    // The copy is ready to read from its start: all 16 bytes arrive without a seek.
    EXPECT_EQ(fread(buf, 1, sizeof buf, c), 16u);
    EXPECT_STREQ(buf, "original content");
    // Shorter than the original, so a restore has to bring back both text and length. It also
    // works although the copy's stream has just been read to its end.
    tvtest::WriteFile(fitxer, "half writ");
    std::string linux_copia = compat::LinuxPath(copia);
    EXPECT_EQ(RestauraCopiaTemporal(c, copia, w.c_str()), 0);
    EXPECT_EQ(tvtest::ReadFile(fitxer), "original content");
    EXPECT_EQ(access(linux_copia.c_str(), F_OK), -1);

    // The other way out: discarding removes the copy and leaves the newly written content alone.
    c = ObreCopiaTemporalFitxer(&copia, w.c_str());
    ASSERT_NE(c, nullptr);
    linux_copia = compat::LinuxPath(copia);
    tvtest::WriteFile(fitxer, "new content");
    EXPECT_EQ(DescartaCopiaTemporal(c, copia), 0);
    EXPECT_EQ(tvtest::ReadFile(fitxer), "new content");
    EXPECT_EQ(access(linux_copia.c_str(), F_OK), -1);
    EXPECT_EQ(DescartaCopiaTemporal(nullptr, nullptr), 9);

    // Without a copy the file did not exist before: the half-written one is removed.
    EXPECT_EQ(RestauraCopiaTemporal(nullptr, nullptr, w.c_str()), 0);
    EXPECT_EQ(access(fitxer.c_str(), F_OK), -1);
    // The file is already gone, so the same call now reports 9 instead of 0.
    EXPECT_EQ(RestauraCopiaTemporal(nullptr, nullptr, w.c_str()), 9);

    std::string absent = w_ + "\\absent.txt";
    EXPECT_EQ(ObreCopiaTemporalFitxer(&copia, absent.c_str()), nullptr);
    // The variable still held the previous copy's pointer, so the null is written by the failed
    // call.
    EXPECT_EQ(copia, nullptr);
    int restants = 0;
    // rfind with position 0 matches only at the start of the name, so this counts the entries that
    // begin with TMP.
    for (auto &e : std::filesystem::directory_iterator(carpeta_)) restants += e.path().filename().string().rfind("TMP", 0) == 0;
    EXPECT_EQ(restants, 0) << "no partial copy is left behind";
}

} // namespace
