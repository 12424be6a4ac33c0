// A temporary folder of its own for a test of the recent-file lists: the launcher's profile and the
// notifications go there.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include <windows.h>

#include "general/fitxpar.h"
#include "general/ini.h"
#include "general/temporal.h"
#include "testenv.h"
#include "wkvt/expl_dir.h"

class CarpetaRecents {
public:
    explicit CarpetaRecents(const std::string &nom)
        : linux_(tvtest::NewFolder(nom)), tmpdir_("TMPDIR", linux_.c_str()), tmp_("TMP", W().c_str()),
          temp_("TEMP", W().c_str())
    {
        DefineixDirectoriTemporal((W() + "\\").c_str());
        DonaNomFitxerParDirectQX(par_);
    }
    ~CarpetaRecents()
    {
        OblidaFitxerINI(par_);
        AlliberaDirectoriTemporal();
        std::error_code ec;
        std::filesystem::remove_all(linux_, ec);
    }
    std::string W() const { return tvtest::W(linux_); }
    const std::string &Linux() const { return linux_; }
    const char *Par() const { return par_; }
    // A key of the lists as the file on disk has it.
    std::string Clau(const std::string &seccio, const char *clau) const
    {
        OblidaFitxerINI(par_);
        char buf[MAX_PATH * 2] = "";
        LlegeixCadenaINI(seccio.c_str(), clau, "", buf, sizeof buf, par_);
        return buf;
    }
    int Compte(const char *prefix) const
    {
        OblidaFitxerINI(par_);
        return CompteSeccionsNumeradesINI(prefix, par_);
    }
    // A notification written by hand, applied as a program without a launcher does.
    int Aplica(const std::string &seccio, const std::string &fitxer, const std::string &data, int accio,
               const std::string &mes = "")
    {
        const std::string nom = linux_ + "/EXLQ9999.mse";
        tvtest::WriteFile(nom, "[" + seccio + "]\r\nfile=" + fitxer + "\r\ndate=" + data + "\r\n" + mes);
        const std::string w = tvtest::W(nom);
        int r = ActualitzaLlistaRecents(w.c_str(), accio);
        OblidaFitxerINI(w.c_str());
        std::filesystem::remove(nom);
        return r;
    }

private:
    std::string linux_;
    tvtest::EnvVariable tmpdir_, tmp_, temp_;
    char par_[MAX_PATH] = "";
};
