// The hives and "win.ini" on a small disk of their own (a tmpfs, mounted as we run as root) that fills up:
// a change the disk has no room for is refused at its call, and every change made before can then be put
// back though the disk is full, the reserve kept beside them spent for it.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

#include <windows.h>

#include "testenv.h"

namespace fs = std::filesystem;

namespace {

class DiscPetit {
public:
    explicit DiscPetit(const std::string &carpeta) : carpeta_(carpeta)
    {
        fs::create_directories(carpeta);
        if (mount("tmpfs", carpeta.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=768k,mode=0755") == 0) muntat_ = true;
        else error = strerror(errno);
    }
    ~DiscPetit()
    {
        if (muntat_) umount2(carpeta_.c_str(), MNT_DETACH);
    }
    DiscPetit(const DiscPetit &) = delete;
    DiscPetit &operator=(const DiscPetit &) = delete;
    bool Muntat() const { return muntat_; }
    // Fills what is left of the disk with one file.
    void Omple() const
    {
        int f = open((carpeta_ + "/ple").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        std::string bloc(64 << 10, 'p');
        for (size_t mida = bloc.size(); f >= 0 && mida >= 512;)
            if (write(f, bloc.data(), mida) != ssize_t(mida)) mida /= 2;
        if (f >= 0) close(f);
    }
    std::string error;

private:
    std::string carpeta_;
    bool muntat_ = false;
};

// Files of the disk other than the filler and the layer's lock files.
std::vector<std::string> Fitxers(const std::string &carpeta)
{
    std::vector<std::string> noms;
    for (auto &e : fs::recursive_directory_iterator(carpeta)) {
        const std::string nom = e.path().filename().string();
        if (e.is_regular_file() && nom != "ple" && nom != ".lock" && nom != ".profile.lock")
            noms.push_back(fs::relative(e.path(), carpeta).string() + ":" + std::to_string(fs::file_size(e.path())));
    }
    return noms;
}

std::string Clau(int i) { return "Software\\Classes\\.prova" + std::to_string(i); }

// Each change on its own (no handle kept open), as the installer's put back writes them.
LONG PosaValor(int i, const std::string &text)
{
    return RegSetValueA(HKEY_LOCAL_MACHINE, Clau(i).c_str(), REG_SZ, text.c_str(), DWORD(text.size()));
}

TEST(RegistryReserve, ChangesUpToAFullDiskAreAllPutBackOnIt)
{
    const std::string prefix = tvtest::NewFolder("reserva_hives");
    DiscPetit disc(prefix);
    if (!disc.Muntat()) FAIL() << "a tmpfs cannot be mounted on " << prefix << " (" << disc.error
                               << "): the test of a really full disk needs one";
    tvtest::EnvVariable entorn("TALVERA_PREFIX", prefix.c_str());
    fs::create_directories(prefix + "/drive_c/Windows");
    // Values of 8 KB until the disk refuses one.
    const std::string text(8 << 10, 'v');
    int fets = 0;
    LONG r = ERROR_SUCCESS;
    while (fets < 200 && (r = PosaValor(fets, text)) == ERROR_SUCCESS) fets++;
    ASSERT_EQ(r, ERROR_DISK_FULL) << "after " << fets << " values";
    ASSERT_GT(fets, 10);
    // WIN.INI's lines too, then the disk filled to its last block by another file.
    ASSERT_TRUE(WriteProfileStringA("Extensions", "prv", "c:\\Talvera\\QX64.exe ^.prv"));
    disc.Omple();
    EXPECT_EQ(PosaValor(fets, text), ERROR_DISK_FULL) << "a new change finds no room";
    // Put back, as an undo does it: a key taken away and made again (the hive grows back to a size it had),
    // then everything goes.
    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, Clau(fets - 1).c_str()), ERROR_SUCCESS);
    EXPECT_EQ(PosaValor(fets - 1, text), ERROR_SUCCESS) << "a key made again as it was";
    EXPECT_TRUE(WriteProfileStringA("Extensions", "prv", nullptr));
    for (int i = fets - 1; i >= 0; i--) EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, Clau(i).c_str()), ERROR_SUCCESS) << i;
    const std::string hive = tvtest::ReadFile(prefix + "/registry/HKEY_LOCAL_MACHINE.reg");
    EXPECT_EQ(hive.find(".prova"), std::string::npos);
    EXPECT_EQ(tvtest::ReadFile(prefix + "/drive_c/Windows/win.ini").find("prv="), std::string::npos);
    // No temporary file is left; the reserves, this process's, hold bytes while it runs.
    for (const std::string &f : Fitxers(prefix)) {
        EXPECT_EQ(f.find(".XXXXXX"), std::string::npos) << f;
        EXPECT_EQ(f.find(".tmp"), std::string::npos) << f;
        if (f.find(".talvera-reserve.") != std::string::npos) {
            EXPECT_NE(f.substr(f.size() - 2), ":0") << f;
        }
    }
}

} // namespace
