// Small REL and data file sets made by the tests, in a folder of their own under the test prefix.
#pragma once

#include <string>

#include "compat/paths.h"
#include "general/ini.h"
#include "testenv.h"
#include "../general/obre_taules.h"

namespace relfix {

class Carpeta {
public:
    explicit Carpeta(const std::string &nom) : dir_(tvtest::NewFolder(nom)) {}
    // Writes a file; its Windows path.
    std::string Fitxer(const std::string &nom, const std::string &text) const
    {
        tvtest::WriteFile(dir_ + "/" + nom, text);
        OblidaFitxerINI(Cami(nom).c_str());
        return Cami(nom);
    }
    std::string Cami(const std::string &nom) const { return compat::WindowsPath(dir_ + "/" + nom); }
    const std::string &Linux() const { return dir_; }

private:
    std::string dir_;
};

} // namespace relfix
