#include "enllac_registre.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "compat/paths.h"
#include "testenv.h"

namespace {

void Llegeix(HKEY clau, const std::string &cami, Registre &r)
{
    auto &valors = r[cami];
    for (DWORD i = 0;; i++) {
        char nom[1024];
        DWORD mida_nom = sizeof nom, tipus = 0, mida = 0;
        if (RegEnumValueA(clau, i, nom, &mida_nom, nullptr, &tipus, nullptr, &mida) != ERROR_SUCCESS) break;
        std::string dades(mida, '\0');
        DWORD mida2 = mida;
        mida_nom = sizeof nom;
        RegEnumValueA(clau, i, nom, &mida_nom, nullptr, &tipus, reinterpret_cast<BYTE *>(dades.data()), &mida2);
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

void PosaText(HKEY arrel, const std::string &clau, const char *valor, const std::string &text)
{
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyExA(arrel, clau.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr), ERROR_SUCCESS);
    RegSetValueExA(h, valor && *valor ? valor : nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(text.c_str()),
                   DWORD(text.size() + 1));
    RegCloseKey(h);
}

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
    return std::string(buf, mida && buf[mida - 1] == 0 ? mida - 1 : mida);
}

bool ExisteixClauProva(HKEY arrel, const std::string &clau)
{
    HKEY h = nullptr;
    if (RegOpenKeyExA(arrel, clau.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
    RegCloseKey(h);
    return true;
}
