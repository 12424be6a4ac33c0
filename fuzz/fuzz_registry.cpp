// Registry hives from outside bytes: the input becomes the user hive file, which is then walked whole
// (keys, values, data); a hive that cannot be read whole must refuse changes and stay as it was.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <windows.h>

#include "carpeta_fuzz.h"

namespace {

void Walk(HKEY key, int depth)
{
    char name[300];
    BYTE value[4096];
    for (DWORD i = 0;; i++) {
        DWORD n = sizeof name, size = sizeof value, type = 0;
        LONG r = RegEnumValueA(key, i, name, &n, nullptr, &type, value, &size);
        if (r == ERROR_NO_MORE_ITEMS) break;
        if (r != ERROR_SUCCESS && r != ERROR_MORE_DATA) abort();
    }
    if (depth > 16) return;
    for (DWORD i = 0;; i++) {
        DWORD n = sizeof name;
        LONG r = RegEnumKeyExA(key, i, name, &n, nullptr, nullptr, nullptr, nullptr);
        if (r == ERROR_NO_MORE_ITEMS) break;
        if (r != ERROR_SUCCESS) break;
        HKEY sub;
        if (RegOpenKeyExA(key, name, 0, KEY_READ, &sub) == ERROR_SUCCESS) {
            Walk(sub, depth + 1);
            RegCloseKey(sub);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The scratch folder is the prefix.
    const std::string &prefix = carpetafuzz::g_carpeta;
    if (carpetafuzz::Prepara("fuzz_registry")) {
        setenv("TALVERA_PREFIX", prefix.c_str(), 1);
        mkdir((prefix + "/registry").c_str(), 0777);
    }
    // A new file each time (written aside and renamed), as another process would leave it.
    std::string hive = prefix + "/registry/HKEY_CURRENT_USER.reg";
    carpetafuzz::EscriuFitxer(hive + ".new", (const char *)data, size);
    rename((hive + ".new").c_str(), hive.c_str());

    Walk(HKEY_CURRENT_USER, 0);
    // A change either works or leaves the file as it was.
    LONG r = RegSetValueExA(HKEY_CURRENT_USER, "fuzz", 0, REG_SZ, reinterpret_cast<const BYTE *>("x"), 2);
    if (r != ERROR_SUCCESS) {
        FILE *g = ::fopen(hive.c_str(), "rb");
        if (!g) abort();
        std::string back;
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, g)) > 0) back.append(buf, n);
        fclose(g);
        if (back != std::string(reinterpret_cast<const char *>(data), size)) abort();
    }
    return 0;
}
