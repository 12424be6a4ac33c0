// Installer roads that fail, each run in a child of this test in a world of its own (mon_proces.h): a medium
// whose package is cut or damaged, and failures after the packages are unpacked (a file stands where the
// program group goes, or the templates' folder lies too deep for their paths). The run ends with exit code 1
// and one box naming what could not be installed, and the world (its files, registry and profiles) is as
// it was before the run. Failures made by a full disk or by the Linux layer's registry files are in the
// *_posix files beside this one.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>

#include <windows.h>
#include <shlobj.h>

#include "mon_proces.h"
#include "testenv.h"

namespace rutes_fallides_proces {

using namespace rutes_proces;

std::string ProgramaFallida(const MonProces &m)
{
    fs::create_directories(m.Mon());
    return tvtest::W(m.Mon()) + "\\Talvera";
}

// A local standard installation from a medium (a Windows folder): in English (or, with no language, the one
// the dialog proposes), with the six "create the folder?" questions when the folders are new.
std::string GuioFallida(const std::string &programa, const std::string &medi, bool angles, bool carpetes_noves,
                        const std::string &tipus = kEstandardProces)
{
    std::string g = angles ? kAnglesProces : "[DialegIdiomaInstalacio] enter\n";
    g += tipus + "[DialegDirectoriInstalacioQX3] type 601 " + TeclejaProces(medi) +
         "\n[DialegDirectoriInstalacioQX3] type 622 " + TeclejaProces(programa + "\\Maps") +
         "\n[DialegDirectoriInstalacioQX3] enter\n[DialegTancaAplicacions] click 1\n";
    // After the parameter file is merged the user's organisation is asked for (a run that stops earlier
    // leaves the action unused).
    g += "[DLG_DADES_ORGANISME] escape\n";
    if (carpetes_noves) g += kSisCarpetesProces;
    return g;
}

MonProces::Execucio InstallaFallida(MonProces &m, const std::string &medi, const std::string &guio)
{
    return m.Instalador(medi + "\\inst_qx10.exe", "/DT=\"" + ProgramaFallida(m) + "\"", guio);
}

// The run failed with one box that names the file, after the questions answered before it, and said so in
// its exit code; nothing says it was successful.
void ComprovaFalladaProces(const MonProces::Execucio &r, const std::string &nomenat, size_t preguntes)
{
    EXPECT_EQ(r.codi, 1) << r.caixes;
    EXPECT_EQ(r.caixes.find("successful"), std::string::npos) << r.caixes;
    EXPECT_EQ(r.caixes.find("Unfinished"), std::string::npos) << r.caixes;
    EXPECT_EQ(r.caixes.find("ERROR '"), std::string::npos) << r.caixes;
    ASSERT_EQ(CaixesAmbProces(r, " could not be installed."), 1u) << r.caixes;
    for (const std::string &caixa : r.llista) {
        size_t at = caixa.find(" could not be installed.");
        if (at == std::string::npos) continue;
        EXPECT_NE(caixa.substr(0, at).find(nomenat), std::string::npos) << caixa;
        EXPECT_NE(caixa.find('\n', at), std::string::npos) << "the cause follows the name: " << caixa;
    }
    EXPECT_EQ(r.llista.size(), preguntes + 1) << r.caixes;
}

// A medium whose installation fails: a package cut to half, a package with a damaged member.
struct MediFallit {
    const char *nom;
    const char *paquet;
    bool meitat; // cut to half, else one byte of the middle changed
};
class RutesProcesMediFallit : public ::testing::TestWithParam<MediFallit> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fs::exists(MediProces() + "/inst_qx10.exe")) << "the sample medium is not built";
    }
    // The damaged copy of the sample medium, in the world's folder; its Windows path.
    std::string Medi(const MonProces &m)
    {
        const MediFallit f = GetParam();
        std::string medi = m.Carpeta() + "/medi";
        fs::create_directories(medi);
        // The files left whole are links to the sample medium's.
        for (auto &e : fs::directory_iterator(MediProces())) {
            const std::string copia = medi + "/" + e.path().filename().string();
            std::error_code ec;
            fs::create_hard_link(e.path(), copia, ec);
            if (ec) fs::copy(e.path(), copia);
        }
        std::string cami = medi + "/" + f.paquet, bytes = tvtest::ReadFile(cami);
        if (f.meitat) bytes.resize(bytes.size() / 2);
        else bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x5A);
        fs::remove(cami);
        tvtest::WriteFile(cami, bytes);
        return tvtest::W(medi);
    }
    std::string Nomenat() const { return GetParam().meitat ? GetParam().paquet : ".exe"; }
#ifdef _WIN32
    tvtest::SystemTurn torn_{"TalveraProvesAssociacions"};
#endif
};

TEST_P(RutesProcesMediFallit, LeavesANewMachineAsItWas)
{
    MonProces m(std::string("fallida_nova_") + GetParam().nom);
    const std::string medi = Medi(m), programa = ProgramaFallida(m);
    const auto abans = EstatMonProces(m);
    auto r = InstallaFallida(m, medi, GuioFallida(programa, medi, true, true) + "answer OK\n");
    ComprovaFalladaProces(r, Nomenat(), 6);
    EXPECT_EQ(DiferenciesMonProces(abans, EstatMonProces(m)), "");
}

TEST_P(RutesProcesMediFallit, LeavesTheEarlierInstallationAsItWas)
{
    MonProces m(std::string("fallida_sobre_") + GetParam().nom);
    const std::string programa = ProgramaFallida(m), sa = tvtest::W(MediProces());
    auto r = InstallaFallida(m, sa, GuioFallida(programa, sa, true, true) + "answer OK\n");
    ASSERT_EQ(r.codi, 0) << r.caixes;
    // Older programs of the earlier installation, which the new ones replace without a question (one of
    // them a program of its own).
    tvtest::WriteFile(MonProces::Local(programa + "\\QX64.exe"), "the earlier program");
    const auto antic = DataProces(978307200); // 2001
    for (auto &e : fs::directory_iterator(MonProces::Local(programa)))
        if (e.path().extension() == ".exe") fs::last_write_time(e.path(), antic);
    const std::string medi = Medi(m);
    const auto abans = EstatMonProces(m);
    r = InstallaFallida(m, medi, GuioFallida(programa, medi, false, false) + "answer OK\n");
    ComprovaFalladaProces(r, Nomenat(), 0);
    EXPECT_EQ(DiferenciesMonProces(abans, EstatMonProces(m)), "");
}

INSTANTIATE_TEST_SUITE_P(Medis, RutesProcesMediFallit,
                         ::testing::Values(MediFallit{"truncat", "general.qxz", true},
                                           MediFallit{"malmes", "aplic.qxz", false}),
                         [](const ::testing::TestParamInfo<MediFallit> &i) { return std::string(i.param.nom); });

// Failures after the packages are unpacked.
struct CasFallidaProces {
    const char *nom;
    // What the world holds before the run, the fault included.
    std::function<void(MonProces &)> prepara;
    bool carpetes_noves; // the run asks about its six folders
    // What the box names: a file of the program folder, or (empty) the world's program group.
    const char *nomenat;
};

// A run that stops before anything is installed: the world then holds what any run makes of it.
void PreparaFallida(MonProces &m)
{
    auto r = InstallaFallida(m, tvtest::W(MediProces()),
                             std::string(kAnglesProces) + "[DialegTipusInstalacio] escape\nanswer OK\n");
    ASSERT_EQ(r.codi, 0) << r.caixes;
}

void InstallaLocalFallida(MonProces &m)
{
    const std::string sa = tvtest::W(MediProces());
    auto r = InstallaFallida(m, sa, GuioFallida(ProgramaFallida(m), sa, true, true) + "answer OK\n");
    ASSERT_EQ(r.codi, 0) << r.caixes;
    ASSERT_NE(r.caixes.find("Installation successful."), std::string::npos) << r.caixes;
}

// A file where the world's program group goes.
void FitxerAlGrupFallida(MonProces &m)
{
    MonProces::Dins dins(m);
    const std::string grup = MonProces::Local(CarpetaEspecialProces(CSIDL_COMMON_PROGRAMS) + "\\Talvera");
    std::error_code ec;
    fs::remove_all(grup, ec);
    fs::create_directories(fs::path(grup).parent_path());
    tvtest::WriteFile(grup, "not a folder");
}

const CasFallidaProces kCasosFallidaProces[] = {
    {"shortcuts",
     [](MonProces &m) {
         PreparaFallida(m);
         FitxerAlGrupFallida(m);
     },
     true, ""},
    // An installation with its associations recorded; a file now stands where the program group goes, so
    // that the run fails after it has registered the associations again.
    {"associations_again",
     [](MonProces &m) {
         InstallaLocalFallida(m);
         FitxerAlGrupFallida(m);
     },
     false, ""},
    {"user_folders",
     [](MonProces &m) {
         InstallaLocalFallida(m);
         // The user's templates folder, moved away from the program folder, lies so deep that the longer
         // template names, with the working file written beside each, no longer fit in a path: the folder
         // itself ends 221 characters from the start of the path.
         const std::string programa = ProgramaFallida(m);
         ASSERT_LT(programa.size(), 160u) << programa;
         fs::remove_all(MonProces::Local(programa + "\\Template"));
         const size_t llarg = 221 - programa.size() - 1;
         std::string plantilles;
         while (plantilles.size() < llarg - 25) plantilles += std::string(24, 'p') + "\\";
         plantilles += std::string(llarg - plantilles.size(), 'q');
         fs::create_directories(MonProces::Local(programa + "\\" + plantilles));
         const std::string par = MonProces::Local(programa + "\\Talvera.par");
         tvtest::WriteFile(par, std::regex_replace(tvtest::ReadFile(par), std::regex("PlantillaDir=[^\r\n]*"),
                                                   "PlantillaDir=" + plantilles));
     },
     false, "KestoPlus.htm"},
};

void PrintTo(const CasFallidaProces &c, std::ostream *os) { *os << c.nom; }

class RutesProcesFallidaPosterior : public ::testing::TestWithParam<CasFallidaProces> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fs::exists(MediProces() + "/inst_qx10.exe")) << "the sample medium is not built";
    }
#ifdef _WIN32
    tvtest::SystemTurn torn_{"TalveraProvesAssociacions"};
#endif
};

TEST_P(RutesProcesFallidaPosterior, EndsWithOneBoxAFailureCodeAndTheWorldAsBefore)
{
    const CasFallidaProces &c = GetParam();
    MonProces m(std::string("fallida_") + c.nom);
    c.prepara(m);
    if (HasFatalFailure()) return;
    std::string nomenat = c.nomenat;
    if (nomenat.empty()) {
        MonProces::Dins dins(m);
        nomenat = CarpetaEspecialProces(CSIDL_COMMON_PROGRAMS) + "\\Talvera";
    }
    const auto abans = EstatMonProces(m);
    const std::string sa = tvtest::W(MediProces());
    auto r = InstallaFallida(m, sa, GuioFallida(ProgramaFallida(m), sa, true, c.carpetes_noves) + "answer OK\n");
    ComprovaFalladaProces(r, nomenat, c.carpetes_noves ? 6 : 0);
    EXPECT_EQ(DiferenciesMonProces(abans, EstatMonProces(m)), "");
}

INSTANTIATE_TEST_SUITE_P(Passos, RutesProcesFallidaPosterior, ::testing::ValuesIn(kCasosFallidaProces),
                         [](const ::testing::TestParamInfo<CasFallidaProces> &i) { return std::string(i.param.nom); });

} // namespace rutes_fallides_proces
