/*
 * Reads the registry hives into a map, compares two such readings, reads and writes single text
 * values, and gives a test an empty registry to start from. A test calls BuidaRegistreProva before
 * it sets up keys, takes a reading before and after the code it exercises, and expects an empty
 * string from the comparison. On Windows the predefined keys lead to a subtree of the process, and
 * g_torn and g_perfils hold the turn and the saved profiles until a listener gives both back.
 * Elsewhere the hive files are removed instead.
 */
#include "enllac_registre.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include "compat/paths.h"
#include "testenv.h"

namespace {

void Llegeix(HKEY clau, const std::string &cami, Registre &r)
{
    // The entry is made even for a key without values, so that an empty key gained or lost shows
    // in a comparison.
    auto &valors = r[cami];
    for (DWORD i = 0;; i++) {
        char nom[1024];
        DWORD mida_nom = sizeof nom, tipus = 0, mida = 0;
        if (RegEnumValueA(clau, i, nom, &mida_nom, nullptr, &tipus, nullptr, &mida) != ERROR_SUCCESS) break;
        std::string dades(mida, '\0');
        DWORD mida2 = mida;
        // The first call left the length of the name here; the second needs the full buffer size
        // again.
        mida_nom = sizeof nom;
        RegEnumValueA(clau, i, nom, &mida_nom, nullptr, &tipus, reinterpret_cast<BYTE *>(dades.data()), &mida2);
        // The type goes in front of the bytes, so equal bytes under another type count as a
        // change: a REG_SZ "ab" is kept as "1:ab" and its terminating null.
        valors[nom] = std::to_string(tipus) + ":" + dades.substr(0, mida2);
    }
    std::vector<std::string> fills;
    for (DWORD i = 0;; i++) {
        char nom[1024];
        if (RegEnumKeyA(clau, i, nom, sizeof nom) != ERROR_SUCCESS) break;
        fills.push_back(nom);
    }
    for (const std::string &f : fills) {
        HKEY h = nullptr;
        // A subkey that cannot be opened is left out of the reading, with everything below it.
        if (RegOpenKeyExA(clau, f.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) continue;
        Llegeix(h, cami + "\\" + f, r);
        RegCloseKey(h);
    }
}

} // namespace

Registre LlegeixRegistre()
{
    Registre r;
    Llegeix(HKEY_LOCAL_MACHINE, "HKLM", r);
    Llegeix(HKEY_CURRENT_USER, "HKCU", r);
    return r;
}

std::string DiferenciesRegistre(const Registre &abans, const Registre &despres)
{
    std::string out;
    for (const auto &[clau, valors] : abans) {
        auto it = despres.find(clau);
        if (it == despres.end()) {
            // A removed key gets one line and its values are not listed; an added key, further
            // down, is followed by a line for each value.
            out += std::string("- [") + clau + "]\n";
            continue;
        }
        for (const auto &[nom, dades] : valors) {
            auto v = it->second.find(nom);
            if (v == it->second.end())
                out += std::string("- ") + clau + " : " + nom + "\n";
            else if (v->second != dades)
                out += std::string("~ ") + clau + " : " + nom + " = " + v->second + " (was " + dades + ")\n";
        }
        for (const auto &[nom, dades] : it->second)
            if (!valors.count(nom)) out += std::string("+ ") + clau + " : " + nom + " = " + dades + "\n";
    }
    for (const auto &[clau, valors] : despres) {
        if (abans.count(clau)) continue;
        out += std::string("+ [") + clau + "]\n";
        for (const auto &[nom, dades] : valors) out += std::string("+ ") + clau + " : " + nom + " = " + dades + "\n";
    }
    return out;
}

#ifdef _WIN32

namespace {

// On Windows the registry and WIN.INI are the system's, shared by every process: a test process works in
// keys of its own under the user's hive, which the predefined keys lead to until the test ends, and the
// processes that run association tests take turns for the profiles.
const char *const kArrelsProves = "Software\\TalveraProves";
const char *const kPerfils[] = {"win.ini", "iexplore.ini"};
// Held from the first BuidaRegistreProva of a test until its end; while set, it also tells that
// there is something to put back.
std::unique_ptr<tvtest::SystemTurn> g_torn;
// The profiles as they were before the test (absent ones are not in the map), put back at its end.
std::map<std::string, std::string> g_perfils;

std::string CamiPerfil(const char *nom)
{
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, sizeof windows);
    return std::string(windows) + "\\" + nom;
}

std::string ArrelProva() { return std::string(kArrelsProves) + "\\" + std::to_string(GetCurrentProcessId()); }

// The overrides go first: until then HKEY_CURRENT_USER leads into the test's own keys, and the
// deletion below would not find the subtree in the user's real hive.
void TornaRegistreSistema()
{
    for (HKEY k : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, HKEY_CLASSES_ROOT}) RegOverridePredefKey(k, nullptr);
    RegDeleteTreeA(HKEY_CURRENT_USER, ArrelProva().c_str());
    RegDeleteKeyA(HKEY_CURRENT_USER, kArrelsProves); // only when no other process has keys there
}

class FinalProva : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo &) override
    {
        // A test that never emptied the registry has nothing to put back.
        if (!g_torn) return;
        TornaRegistreSistema();
        for (const char *nom : kPerfils) {
            auto it = g_perfils.find(nom);
            // Not saved means absent before the test, so a file found now was made by it.
            if (it == g_perfils.end()) DeleteFileA(CamiPerfil(nom).c_str());
            else tvtest::WriteFile(CamiPerfil(nom), it->second);
        }
        g_perfils.clear();
        // The turn is given up last, so another process cannot start while the profiles are still
        // being put back.
        g_torn.reset();
    }
};

HKEY CreaClau(HKEY pare, const char *nom)
{
    HKEY h = nullptr;
    EXPECT_EQ(RegCreateKeyExA(pare, nom, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr), ERROR_SUCCESS) << nom;
    return h;
}

} // namespace

void BuidaRegistreProva()
{
    // The listener is added once per process; googletest takes ownership of it.
    static bool escolta = false;
    if (!escolta) {
        ::testing::UnitTest::GetInstance()->listeners().Append(new FinalProva);
        escolta = true;
    }
    // A second call within a test keeps the turn and does not save the profiles again, since by
    // then they hold the test's own content.
    if (!g_torn) {
        g_torn = std::make_unique<tvtest::SystemTurn>("TalveraProvesAssociacions");
        for (const char *nom : kPerfils)
            if (GetFileAttributesA(CamiPerfil(nom).c_str()) != INVALID_FILE_ATTRIBUTES)
                g_perfils[nom] = tvtest::ReadFile(CamiPerfil(nom));
    }
    TornaRegistreSistema();
    HKEY arrel = CreaClau(HKEY_CURRENT_USER, ArrelProva().c_str());
    if (!arrel) return;
    // As on Linux, the classes are the machine's "Software\Classes".
    HKEY maquina = CreaClau(arrel, "HKLM"), usuari = CreaClau(arrel, "HKCU");
    HKEY classes = maquina ? CreaClau(maquina, "Software\\Classes") : nullptr;
    if (maquina && usuari && classes) {
        RegOverridePredefKey(HKEY_LOCAL_MACHINE, maquina);
        RegOverridePredefKey(HKEY_CURRENT_USER, usuari);
        RegOverridePredefKey(HKEY_CLASSES_ROOT, classes);
    }
    // The system keeps its own reference to an overriding key, so these handles can be closed
    // here.
    for (HKEY h : {arrel, maquina, usuari, classes})
        if (h) RegCloseKey(h);
    for (const char *nom : kPerfils) DeleteFileA(CamiPerfil(nom).c_str());
}

#else

void BuidaRegistreProva()
{
    // The hives start empty again: removing their files is one step, where deleting key by key would
    // rewrite a hive for every key.
    std::error_code ec;
    for (const char *arrel : {"HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER"})
        std::filesystem::remove(tvtest::PrefixFolder() + "/registry/" + arrel + ".reg", ec);
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, sizeof windows);
    for (const char *nom : {"win.ini", "iexplore.ini"})
        std::filesystem::remove(compat::LinuxPath(std::string(windows) + "\\" + nom), ec);
}

#endif

// A null or empty value name writes the default value of the key. The stored size counts the
// terminating null.
void PosaText(HKEY arrel, const std::string &clau, const char *valor, const std::string &text)
{
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyExA(arrel, clau.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr), ERROR_SUCCESS);
    RegSetValueExA(h, valor && *valor ? valor : nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(text.c_str()),
                   DWORD(text.size() + 1));
    RegCloseKey(h);
}

// A missing key, a type other than REG_SZ and a text longer than the buffer also give "<absent>";
// an existing empty text gives "".
std::string DonaText(HKEY arrel, const std::string &clau, const char *valor)
{
    HKEY h = nullptr;
    if (RegOpenKeyExA(arrel, clau.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return "<absent>";
    char buf[2048];
    DWORD mida = sizeof buf, tipus = 0;
    LONG r =
        RegQueryValueExA(h, valor && *valor ? valor : nullptr, nullptr, &tipus, reinterpret_cast<BYTE *>(buf), &mida);
    RegCloseKey(h);
    if (r != ERROR_SUCCESS || tipus != REG_SZ) return "<absent>";
    // Drops one terminating null if the data has it: 4 bytes "abc\0" give "abc", and 0 bytes give
    // "".
    return std::string(buf, mida && buf[mida - 1] == 0 ? mida - 1 : mida);
}

bool ExisteixClauProva(HKEY arrel, const std::string &clau)
{
    HKEY h = nullptr;
    if (RegOpenKeyExA(arrel, clau.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
    RegCloseKey(h);
    return true;
}
