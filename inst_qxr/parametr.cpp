// The parameter file around the unpacking (kept aside under "PAK", merged or put back after it) and the
// product files the wizard copies and checks: the server's files for a network client, the start-up menu,
// the date of the user reference list, the metadata templates, the folder keys and the language files.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "general/cadenes.h"
#include "general/camins.h"
#include "general/copiafit.h"
#include "general/datfitx.h"
#include "general/directori.h"
#include "general/fitxer.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "instalad.h"

namespace {

// Keeps the user's settings and the product's files in step with an installation, by way of small
// path helpers and the profile cache. DesaCopiaFitxerParametres renames the parameter file before
// the unpacking; afterwards CombinaORecuperaFitxerParametres merges it into the new one or puts it
// back, and RecuperaCopiaFitxerParametres puts it back whole, so the renaming has to come first.
// Because files are renamed and replaced beneath the profile cache, these functions flush it with
// Buida around such steps. The remaining functions copy or check files folder by folder; their
// copies go through CopiaFitxerInstalacio, which takes the destination first and answers nonzero
// when it succeeds.
const char *const kTaulesReferencia[] = {"Geodes.dbf", "Datum.dbf",  "ParDtm.dbf", "Ellip.dbf", "ParPrj.dbf",
                                         "Prj.dbf",    "IdOfic.dbf", "ValPrj.ini", "Geo_KW.dbf"};

const char *const kPlantilles[] = {"PlantillaCompleta.htm",        "PlantillaCompletaKestoPlus.htm",
                                   "PlantillaCompletaInterna.htm", "PlantillaCompletaInternaKestoPlus.htm",
                                   "PlantillaResum.htm",           "PlantillaResumKestoPlus.htm",
                                   "PlantillaCoreISO.htm",         "PlantillaCoreISOKestoPlus.htm"};

std::string FitxerParametres(const char *dir) { return DinsCarpeta(dir, NOM_FITXER_PARAMETRES_INST); }

// Replaces the last three characters of the path, so the name must end in a three-letter
// extension: "x.par" gives "x.PAK". The backup stays in the same folder, which lets a plain rename
// move it both ways.
std::string CopiaParametr(const std::string &cami) { return cami.substr(0, cami.size() - 3) + "PAK"; }

// Mode 0 asks for existence only, so this serves for folders and for files other than the
// parameter file too, as CopiaDirectoriServidor and ComprovaPlantillesMetadades use it.
bool ExisteixParametr(const std::string &cami) { return AccesFitxer(cami.c_str(), 0) == 0; }
bool Escrivible(const std::string &cami) { return AccesFitxer(cami.c_str(), 2) == 0; }

// Drops a profile from the cache, written back first, so that what follows reads what is on disk.
void Buida(const std::string &cami) { EscriuCadenaINI(nullptr, nullptr, nullptr, cami.c_str()); }

// Puts the backup in the place of the parameter file, replacing what stands there. 0 done, 1 failed.
int PosaCopiaAlLloc(const std::string &par)
{
    // Callers flush the profile cache before coming here, because the move replaces the file
    // without the profile functions knowing.
    std::string pak = CopiaParametr(par);
    if (!Escrivible(pak)) return 0; // no backup: nothing to put back
    // MoveFileExA refuses to replace a read-only file, even with the replace flag, so the
    // attributes of the target go first.
    if (ExisteixParametr(par)) TreuAtributsFitxer(par.c_str());
    if (!MoveFileExA(pak.c_str(), par.c_str(), MOVEFILE_REPLACE_EXISTING)) return 1;
    return 0;
}

const char *IdiomaExtensio(int idioma, const char *catala, const char *castella, const char *angles)
{
    // Any language other than Catalan and Castilian falls to the third choice.
    return idioma == IDIOMA_CATALA ? catala : idioma == IDIOMA_CASTELLA ? castella : angles;
}

} // namespace

int DesaCopiaFitxerParametres(const char *dir)
{
    std::string par = FitxerParametres(dir);
    // With no parameter file, or one that cannot be written, there is nothing to set aside and the
    // installation goes on.
    if (!Escrivible(par)) return 0;
    // Pending profile writes must reach the file while it still has its own name; after the
    // renaming they would no longer go into the backup.
    Buida(par);
    std::string pak = CopiaParametr(par);
    // A PAK left by an earlier run is cleared away, so that the one in the folder afterwards holds
    // this run's settings.
    TreuAtributsFitxer(pak.c_str());
    if (ExisteixParametr(pak)) EsborraFitxer(pak.c_str());
    // Until the installation is over, a failure puts the user's file back from here (and so does the next
    // run, from the journal, if this one is stopped outright).
    AnotaCopiaApartadaPrevista(par.c_str(), pak.c_str());
    // The journal hears of the move twice: as planned before the renaming and as done only if the
    // renaming succeeded. A stop between the two still leaves the planned entry to work from.
    if (CanviaNomFitxer(par.c_str(), pak.c_str()) == 0) AnotaCopiaApartada(par.c_str(), pak.c_str());
    return 0;
}

int RecuperaCopiaFitxerParametres(const char *dir)
{
    // The backup replaces whatever the interrupted unpacking left in its place: the user's configuration
    // must come back whole.
    std::string par = FitxerParametres(dir);
    Buida(par);
    // A missing backup counts as success here, so the message appears only when a backup exists
    // and could not be moved.
    if (PosaCopiaAlLloc(par) != 0) {
        MostraMissatgeError(FormataMissatge(40, par.c_str()).c_str());
        return 1;
    }
    return 0;
}

int CombinaORecuperaFitxerParametres(const char *dir, int opcio)
{
    std::string par = FitxerParametres(dir);
    std::string pak = CopiaParametr(par);
    Buida(par);
    int r = 0;
    // Merging needs both the caller's choice and a parameter file that the unpacking left
    // writable. In every other case the backup takes the place of the parameter file, even if a
    // new one was unpacked.
    if (opcio && Escrivible(par)) {
        // Once merged, the backup has nothing the parameter file lacks: it goes when the installation is over
        // (a later failure puts it back).
        if (ExisteixParametr(pak)) CombinaFitxersParametres(pak.c_str(), par.c_str());
    } else if (PosaCopiaAlLloc(par) != 0) {
        // Leaving the configuration in the backup while reporting success would lose it for the user.
        MostraMissatgeError(FormataMissatge(40, par.c_str()).c_str());
        r = 1;
    }
    // Whichever way was taken, the file on disk has just changed, and later profile reads must see
    // the new contents.
    Buida(par);
    return r;
}

// Adds to the new file the keys that only the old one has; a key present in both keeps the new
// file's value. With A=1, B=2 in the old and A=5 in the new, the result is A=5, B=2. The old file
// is only read.
int CombinaFitxersParametres(const char *antic, const char *nou)
{
    Buida(antic);
    Buida(nou);
    uint32_t n_antic = 0, n_nou = 0;
    char **seccions_antic = DonaLlistaSeccionsINI(antic, &n_antic);
    char **seccions_nou = DonaLlistaSeccionsINI(nou, &n_nou);
    // An improbable text given as the default value tells a missing key from one that is present
    // but empty: an empty value is a value and is kept.
    static const char kAbsent[] = "@#&%$|``|$%&#@";
    std::string valor_buf(4096, '\0');
    auto llegeix = [&](const char *seccio, const char *clau, const char *fitxer) -> std::string {
        DWORD mida_necessaria = 0;
        LlegeixCadenaINIAmbMida(seccio, clau, kAbsent, valor_buf.data(), DWORD(valor_buf.size()), fitxer,
                                &mida_necessaria);
        // A value that does not fit is read again into a larger buffer: a needed size of 5000
        // against 4096 makes it 5001. The buffer is shared by all the reads and stays enlarged for
        // the following ones.
        if (mida_necessaria >= valor_buf.size()) {
            valor_buf.assign(mida_necessaria + 1, '\0');
            LlegeixCadenaINIAmbMida(seccio, clau, kAbsent, valor_buf.data(), DWORD(valor_buf.size()), fitxer,
                                    &mida_necessaria);
        }
        // The string made here ends at the first zero byte, so the unused rest of the buffer does
        // not enter the comparisons with kAbsent.
        return valor_buf.c_str();
    };
    for (uint32_t i = 0; i < n_antic; i++) {
        const char *seccio = seccions_antic[i];
        bool al_nou = false;
        // Section names are compared without regard to case, as the Windows profile functions do.
        // A section not found in the new file has all its keys copied without looking each one up
        // there.
        for (uint32_t j = 0; j < n_nou && !al_nou; j++) al_nou = _stricmp(seccions_nou[j], seccio) == 0;
        uint32_t n_claus = 0;
        char **claus = DonaLlistaClausINI(antic, seccio, &n_claus);
        for (uint32_t k = 0; k < n_claus; k++) {
            std::string valor_antic = llegeix(seccio, claus[k], antic);
            if (valor_antic == kAbsent) continue;
            if (al_nou && llegeix(seccio, claus[k], nou) != kAbsent) continue;
            // Written through the profile functions, which create the section in the new file when
            // it is not there yet.
            EscriuCadenaINI(seccio, claus[k], valor_antic.c_str(), nou);
        }
        if (claus) AlliberaLlistaClausINI(claus);
    }
    if (seccions_antic) AlliberaLlistaSeccionsINI(seccions_antic);
    if (seccions_nou) AlliberaLlistaSeccionsINI(seccions_nou);
    Buida(nou);
    return 0;
}

// Sets the start-up menu back to 0, asking first if pregunta is set. The result is 0 when the
// value is or becomes 0, and 1 when it was left alone, because the user did not answer Yes or the
// menu has no title.
int ActualitzaMenuInicial(const char *dir, int pregunta)
{
    std::string par = FitxerParametres(dir);
    char valor[64];
    LlegeixCadenaINI("MENUS", "MenuInicial", "0", valor, sizeof valor, par.c_str());
    // A missing value, text that is not a number and "0" all give 0 here, and then there is
    // nothing to change.
    int n = atoi(valor);
    if (n == 0) return 0;
    if (pregunta) {
        char seccio[32], titol[256];
        snprintf(seccio, sizeof seccio, "MENU_%d", n);
        LlegeixCadenaINI(seccio, "Titol", "*", titol, sizeof titol, par.c_str());
        // The asterisk is the default for a missing title: without a name to show, the question
        // cannot be put.
        if (strcmp(titol, "*") == 0) return 1;
        std::string net;
        // The ampersand marks the shortcut letter in a menu title and would show in the message:
        // "&Map" becomes "Map".
        for (const char *p = titol; *p; p++)
            if (*p != '&') net += *p;
        std::string text = FormataMissatge(10511, net.c_str());
        if (n == 5) text += std::string("\n") + TextInstalador(10512) + "\n" + TextInstalador(10514);
        else text += std::string("\n") + TextInstalador(10513);
        text += std::string("\n\n") + TextInstalador(10515);
        if (MessageBoxA(FinestraPrincipalPrograma, text.c_str(), TitolProgramaInstalador, MB_YESNO | MB_ICONQUESTION) !=
            IDYES)
            return 1;
    }
    EscriuCadenaINI("MENUS", "MenuInicial", "0", par.c_str());
    Buida(par);
    return 0;
}

int CopiaFitxerParametresServidor(const char *servidor, const char *client)
{
    return CopiaFitxerInstalacio(FitxerParametres(client).c_str(), FitxerParametres(servidor).c_str()) ? 0 : 1;
}

// Copies the "m_" version of each table from de to a and stops at the first failure; the tables
// copied before it stay copied at this point.
int CopiaTaulesReferenciaUsuari(const char *de, const char *a)
{
    for (const char *taula : kTaulesReferencia) {
        std::string nom = std::string("m_") + taula;
        if (!CopiaFitxerInstalacio(DinsCarpeta(a, nom.c_str()).c_str(), DinsCarpeta(de, nom.c_str()).c_str()))
            return 1;
    }
    return 0;
}

int EsborraCopiesTaulesReferencia(const char *dir)
{
    for (const char *taula : kTaulesReferencia) {
        std::string nom = std::string("m_") + taula;
        // Only the last letter changes, so "m_Prj.dbf" stands for "m_Prj.dbK" and "m_ValPrj.ini"
        // for "m_ValPrj.inK".
        nom.back() = 'K';
        std::string cami = DinsCarpeta(dir, nom.c_str());
        // Set aside: a failed installation puts it back, a finished one removes it.
        if (ExisteixParametr(cami) && !DesaAbansDeSubstituir(cami.c_str())) EsborraFitxer(cami.c_str());
    }
    return 0;
}

int CopiaDirectoriServidor(const char *servidor, const char *local, uint16_t pregunta)
{
    // Missing folders and a server folder that is the local one are no failure: there is nothing
    // to copy. The two paths are compared as text, without regard to case.
    if (!servidor || !local || !ExisteixParametr(servidor) || !ExisteixParametr(local) || _stricmp(servidor, local) == 0) return 0;
    // A pregunta of 0 copies without asking; any other value is the number of the question's text.
    // Declining also gives 0, since the user's choice is not an error.
    if (pregunta && MessageBoxA(FinestraPrincipalPrograma, TextInstalador(pregunta).c_str(), TitolProgramaInstalador,
                                MB_YESNO | MB_ICONQUESTION) != IDYES)
        return 0;
    FITXER_TROBAT trobat;
    std::string patro = DinsCarpeta(servidor, "*.*");
    int fallada = 0;
    for (int r = CercaPrimerFitxer(patro.c_str(), &trobat); r == 0 && !fallada; r = CercaSeguentFitxer(&trobat)) {
        // Subfolders are passed over, so only the files directly in the server's folder are
        // copied.
        if (trobat.atributs & FILE_ATTRIBUTE_DIRECTORY) continue;
        if (!CopiaFitxerInstalacio(DinsCarpeta(local, trobat.nom).c_str(), DinsCarpeta(servidor, trobat.nom).c_str()))
            fallada = 1;
    }
    TancaCercaFitxer(&trobat);
    return fallada;
}

int ComprovaDataTaulesReferencia(const char *dir_programa, const char *dir_configuracio)
{
    SYSTEMTIME limit_st{};
    limit_st.wYear = 2003;
    limit_st.wMonth = 3;
    limit_st.wDay = 12;
    FILETIME limit;
    SystemTimeToFileTime(&limit_st, &limit);
    // True only when the file exists, its date can be read and it is earlier than the limit, in
    // which case the message has been shown. A file written exactly at the limit passes, and so
    // does a missing one.
    auto massa_antic = [&](const char *dir) {
        std::string cami = DinsCarpeta(dir, "m_ValPrj.ini");
        FILETIME escriptura;
        if (!ExisteixParametr(cami) || DonaDatesFitxerFILETIME(cami.c_str(), nullptr, &escriptura, nullptr) != 0) return false;
        if (CompareFileTime(&escriptura, &limit) >= 0) return false;
        std::string text = FormataMissatge(10056, cami.c_str(), "general.qxz") + " (" +
                           FormataMissatge(10057, "aplic.qxz") + ").\n" + TextInstalador(825);
        MostraMissatgeError(text.c_str());
        return true;
    };
    if (massa_antic(dir_configuracio)) return 1;
    // The program folder is looked at only if it is another folder and the first one passed, so
    // the user sees one message at most.
    if (_stricmp(dir_programa, dir_configuracio) != 0 && massa_antic(dir_programa)) return 1;
    return 0;
}

int ComprovaPlantillesMetadades(const char *dir)
{
    for (const char *plantilla : kPlantilles) {
        if (ExisteixParametr(DinsCarpeta(dir, plantilla))) continue;
        std::string paquet = TextInstalador(445);
        // The package name in the message comes from a translated text put in lower case. The cast
        // matters for accented letters, which are negative as plain char and outside what tolower
        // accepts.
        for (char &c : paquet) c = char(tolower((unsigned char)c));
        paquet += ".qxz";
        std::string text = FormataMissatge(10058, plantilla, dir, paquet.c_str()) + ".\n" + TextInstalador(825);
        MostraMissatgeError(text.c_str());
        return 1;
    }
    return 0;
}

int EscriuDirectoriParametres(const char *dir_configuracio, const char *dir, const char *clau)
{
    char relatiu[MIDA_DIR];
    // DonaCamiRelatiu rewrites the path in its buffer, so it works on a copy and the caller's
    // string stays as it was. The parameter file then holds the folder relative to the
    // configuration folder.
    CopiaCadenaAcotada(relatiu, dir, sizeof relatiu);
    DonaCamiRelatiu(dir_configuracio, relatiu);
    std::string par = FitxerParametres(dir_configuracio);
    EscriuCadenaINI("Talvera", clau, relatiu, par.c_str());
    Buida(par);
    return 0;
}

// Copies the first file of the directory with the extension of the current language over the
// ".par" of the same name, as "x.pca" over "x.par" in Catalan. No directory or no such file gives
// 0.
int InstallaParametresIdioma(const DIRECTORI_QXZ *directori)
{
    if (!directori) return 0;
    const char *extensio = IdiomaExtensio(DonaIdiomaTaulesStb(), "pca", "pes", "pus");
    for (uint32_t i = 0; i < directori->n_entrades; i++) {
        const ENTRADA_QXZ &e = directori->entrades[i];
        if (!e.cami_disc) continue;
        size_t n = strlen(e.cami_disc);
        // The length test comes first because the next one looks four characters back from the
        // end.
        if (n < 4 || e.cami_disc[n - 4] != '.' || _stricmp(e.cami_disc + n - 3, extensio) != 0) continue;
        // A language version kept from an earlier installation (the same file) serves as well as a new one.
        if (!e.fitxer_de_treball && !ExisteixParametr(e.cami_disc)) continue;
        std::string desti = std::string(e.cami_disc, n - 3) + "par";
        // Flushed before the copy, so that nothing the cache still holds for this file is written
        // over it afterwards.
        Buida(desti);
        return CopiaFitxerInstalacio(desti.c_str(), e.cami_disc) ? 0 : 1;
    }
    return 0;
}

// Unlike InstallaParametresIdioma, this goes through the folder on disk and copies every match
// until one fails: in Catalan "x.sca" becomes "x.stb".
int InstallaMissatgesIdioma(const char *dir_programa)
{
    const char *extensio = IdiomaExtensio(DonaIdiomaTaulesStb(), "*.sca", "*.ses", "*.sus");
    FITXER_TROBAT trobat;
    std::string patro = DinsCarpeta(dir_programa, extensio);
    int fallada = 0;
    for (int r = CercaPrimerFitxer(patro.c_str(), &trobat); r == 0 && !fallada; r = CercaSeguentFitxer(&trobat)) {
        if (trobat.atributs & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY)) continue;
        std::string origen = DinsCarpeta(dir_programa, trobat.nom);
        std::string desti = origen.substr(0, origen.size() - 3) + "stb";
        if (!CopiaFitxerInstalacio(desti.c_str(), origen.c_str())) fallada = 1;
    }
    TancaCercaFitxer(&trobat);
    return fallada;
}
