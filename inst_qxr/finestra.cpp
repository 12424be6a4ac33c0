// The wizard window: it holds the installation's folders and drives every road of the installer by
// commands it posts to itself, one modal dialog or step after another, in a fixed order per type and place.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <commctrl.h>

#include "general/cadenes.h"
#include "general/copiafit.h"
#include "general/camins.h"
#include "general/datfitx.h"
#include "general/directori.h"
#include "general/fitxer.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/winsis.h"
#include "instalad.h"
#include "qxz/extreu.h"
#include "qxz/instqxz.h"
#include "enllac.h"
#include "wqx/organism.h"

DIRECTORIS_INSTALACIO DirectorisInstalacio = {};
int CodiSortidaInstalador = 0;

namespace {

char *g_nom_producte = nullptr;
OSVERSIONINFOA *g_versio = nullptr;
HGLOBAL g_dib = nullptr;
const void *g_bits_dib = nullptr; // g_dib, locked while loaded
LOGPALETTE *g_paleta = nullptr;

bool EsNT() { return g_versio && g_versio->dwPlatformId == VER_PLATFORM_WIN32_NT; }
bool Es9x() { return g_versio && g_versio->dwPlatformId == VER_PLATFORM_WIN32_WINDOWS; }
bool AdmetAccessos() { return Es9x() || (EsNT() && g_versio->dwMajorVersion >= 4); }

void Informa(uint16_t id) { MostraMissatgeInformacio(stb(0, id, IDIOMA_ACTUAL)); }

void AcabaFinestra(HWND finestra, uint16_t missatge)
{
    if (missatge) Informa(missatge);
    PostMessageA(finestra, WM_COMMAND, ORDRE_ESBORRA_I_TANCA, 0);
}

// folder joined with a folder name, into a 260-byte buffer.
void UneixFinestra(char *desti, const char *carpeta, const char *nom_carpeta)
{
    char nom[MIDA_DIR];
    CopiaCadenaAcotada(nom, nom_carpeta, sizeof nom);
    if (ComposaCamiFitxer(carpeta, nom, true)) CopiaCadenaAcotada(desti, nom, MIDA_DIR);
    else CopiaCadenaAcotada(desti, carpeta, MIDA_DIR);
}

// The same with a message's text (a folder name in the current language).
void UneixFinestra(char *desti, const char *carpeta, uint16_t id) { UneixFinestra(desti, carpeta, stb(0, id, IDIOMA_ACTUAL)); }

// The folder the installer runs from: the medium, or a server's program folder for a network client.
// (The message tables' folder is the temporary folder, which never holds packages nor a server's files.)
std::string CarpetaInstalador()
{
    char carpeta[MIDA_DIR] = "";
    if (CamiInstalador) ExtreuDirectori(carpeta, sizeof carpeta, CamiInstalador);
    TreuSeparadorFinalDirectori(carpeta);
    return carpeta;
}

void ProposaDirectoris()
{
    DIRECTORIS_INSTALACIO &d = DirectorisInstalacio;
    const ESTAT_INSTALADOR &e = EstatInstalador;
    std::string carpeta = CarpetaInstalador();
    const char *programa = carpeta.c_str();
    if (e.CamiOrigen) ExtreuDirectori(d.DirOrigen, MIDA_DIR, e.CamiOrigen);
    else CopiaCadenaAcotada(d.DirOrigen, programa, MIDA_DIR);
    TreuSeparadorFinalDirectori(d.DirOrigen);
    if (e.Ubicacio == UBICACIO_CLIENT) CopiaCadenaAcotada(d.DirPrograma, programa, MIDA_DIR);
    else CopiaCadenaAcotada(d.DirPrograma, e.DirDesti, MIDA_DIR);
    TreuSeparadorFinalDirectori(d.DirPrograma);
    UneixFinestra(d.DirPaletesServidor, d.DirPrograma, CARPETA_PALETES);
    UneixFinestra(d.DirSimbolsServidor, d.DirPrograma, CARPETA_SIMBOLS);
    UneixFinestra(d.DirPlantillesServidor, d.DirPrograma, CARPETA_PLANTILLES);
    CopiaCadenaAcotada(d.DirConfiguracio, e.DirDesti, MIDA_DIR);
    // A network client started from the server's copy finds the server's folder as the installed one: its
    // configuration cannot live there (the server's parameter file is what it copies), so it gets a folder
    // of its own.
    if (e.Ubicacio == UBICACIO_CLIENT && _stricmp(d.DirConfiguracio, d.DirPrograma) == 0)
        CopiaCadenaAcotada(d.DirConfiguracio, _stricmp(d.DirPrograma, "c:\\Talvera") == 0 ? "c:\\Talvera Client" : "c:\\Talvera",
                           MIDA_DIR);
    UneixFinestra(d.DirColleccions, "c:\\", 1867);
    UneixFinestra(d.DirPaletes, d.DirPrograma, CARPETA_PALETES);
    UneixFinestra(d.DirSimbols, d.DirPrograma, CARPETA_SIMBOLS);
    UneixFinestra(d.DirPlantilles, d.DirPrograma, CARPETA_PLANTILLES);
}

int Dialeg(HWND finestra, const char *plantilla, DLGPROC procediment)
{
    return int(DialogBoxParamA(nullptr, plantilla, finestra, procediment, 0));
}

// Type 722 and 723: the program folder, then its removal; the full uninstall undoes the rest. A network
// client's folder is its configuration folder, known by the client's own uninstall entry: only what the
// client installed goes, and the machine's entry of the product stays.
void CamiDesinstalacio(HWND finestra)
{
    DIRECTORIS_INSTALACIO &d = DirectorisInstalacio;
    CopiaCadenaAcotada(d.DirPrograma, EstatInstalador.DirDesti, MIDA_DIR);
    if (Dialeg(finestra, "DialegDirectoriNomesPrograma", ProcDialegDirectoris) != IDOK) {
        AcabaFinestra(finestra, 10109);
        return;
    }
    const std::string entrada_client = NomEntradaClient(g_nom_producte, d.DirPrograma);
    const bool client = ExisteixDesinstalacio(entrada_client.c_str());
    // The full uninstall also removes the folders the installation made around the program folder.
    bool registrades = false;
    const std::vector<std::string> fetes =
        LlegeixCarpetesFetesInstalacio(client ? entrada_client.c_str() : g_nom_producte, &registrades);
    const std::vector<std::string> *carpetes =
        EstatInstalador.TipusInstalacio == TIPUS_DESINSTALA && registrades ? &fetes : nullptr;
    // The full uninstall undoes the registration first and removes the folder last: an uninstall stopped on
    // the way (killed) leaves the installed copy of the installer, whose next uninstall finishes it.
    const bool completa = EstatInstalador.TipusInstalacio == TIPUS_DESINSTALA;
    auto registre = [&] {
        DesfesEnllacosExtensions();
        if (AdmetAccessos()) EsborraAccessosDirectes(finestra, TitolProducte, NOM_CURT_PRODUCTE, 1);
        EsborraDesinstalacio(client ? entrada_client.c_str() : g_nom_producte);
    };
    std::function<void()> abans;
    if (completa) abans = registre;
    if ((client ? EsborraInstalacioClient(finestra, d.DirPrograma, carpetes, abans)
                : EsborraInstalacio(finestra, d.DirPrograma, carpetes, abans)) != 0) {
        AcabaFinestra(finestra, 10109);
        return;
    }
    if (completa) {
        AcabaFinestra(finestra, 10083);
        return;
    }
    AcabaFinestra(finestra, 0);
}

// The folders this installation and the earlier ones of the entry made outside the folder its uninstall
// removes (its parents, the maps folders), as long as they are there, into the entry.
bool AnotaCarpetesFetes(const char *entrada, const char *carpeta_desinstalada)
{
    std::vector<std::string> fetes = LlegeixCarpetesFetesInstalacio(entrada, nullptr);
    for (const std::string &c : CarpetesNovesInstalacio()) {
        bool vista = false;
        for (const std::string &f : fetes) vista = vista || _stricmp(f.c_str(), c.c_str()) == 0;
        if (!vista) fetes.push_back(c);
    }
    std::vector<std::string> fora;
    for (const std::string &c : fetes)
        if (AccesFitxer(c.c_str(), 0) == 0 && _stricmp(c.c_str(), carpeta_desinstalada) != 0 &&
            !EsCamiDinsCarpeta(c.c_str(), carpeta_desinstalada))
            fora.push_back(c);
    return EscriuCarpetesFetesInstalacio(entrada, fora) == 0;
}

// The uninstall entry; a network client's runs its own copy of the installer in its configuration folder.
// False after the one box of its failure.
bool RegistraEntradaDesinstalacio()
{
    const DIRECTORIS_INSTALACIO &d = DirectorisInstalacio;
    if (EstatInstalador.Ubicacio != UBICACIO_CLIENT)
        return RegistraDesinstalacio(TitolProducte, g_nom_producte, d.DirPrograma, NOM_INSTALADOR, "10") == 0 &&
               AnotaCarpetesFetes(g_nom_producte, d.DirPrograma);
    std::string copia = DinsCarpeta(d.DirConfiguracio, NOM_INSTALADOR ".exe");
    if (CamiInstalador && EsMateixFitxer(copia.c_str(), CamiInstalador, 0, nullptr) != 1 &&
        !CopiaFitxerInstalacio(copia.c_str(), CamiInstalador))
        return false;
    const std::string entrada = NomEntradaClient(g_nom_producte, d.DirConfiguracio);
    return RegistraDesinstalacio(NomVisibleClient(TitolProducte, d.DirConfiguracio).c_str(), entrada.c_str(),
                                 d.DirConfiguracio, NOM_INSTALADOR, "10") == 0 &&
           AnotaCarpetesFetes(entrada.c_str(), d.DirConfiguracio);
}

void OrdreTipus(HWND finestra)
{
    ESTAT_INSTALADOR &e = EstatInstalador;
    const int idioma = Dialeg(finestra, "DialegIdiomaInstalacio", ProcDialegIdioma);
    PosaTitolInstalador(e.Desinstalar);
    SetWindowTextA(finestra, TitolProgramaInstalador);
    // A run stopped outright in this folder (killed, the machine off) left its journal: what it changed goes
    // back before anything else is asked or done.
    if (RecuperaInstalacioInterrompuda(e.DirDesti))
        MostraMissatgeInformacio(FormataMissatge(10085, e.DirDesti).c_str());
    if (idioma == IDCANCEL) {
        AcabaFinestra(finestra, e.Desinstalar ? 10109 : 10107);
        return;
    }
    free(g_nom_producte);
    g_nom_producte = strdup(stb(0, 11811, IDIOMA_ACTUAL));

    std::string programa = CarpetaInstalador();
    e.Ubicacio = !e.CamiOrigen && AccesFitxer(DinsCarpeta(programa.c_str(), "QX_WNT.exe").c_str(), 0) == 0 ? UBICACIO_CLIENT
                                                                                                     : UBICACIO_LOCAL;
    if (e.Desinstalar) {
        e.TipusInstalacio = TIPUS_DESINSTALA;
    } else if (Dialeg(finestra, "DialegTipusInstalacio", ProcDialegTipusInstalacio) != IDOK) {
        AcabaFinestra(finestra, 10107);
        return;
    }
    if (e.TipusInstalacio == TIPUS_DESINSTALA || e.TipusInstalacio == TIPUS_ESBORRA_FITXERS) {
        PosaTitolInstalador(1);
        SetWindowTextA(finestra, TitolProgramaInstalador);
        CamiDesinstalacio(finestra);
        return;
    }

    if (!e.OpcioCopiarFitxers && !e.OpcioActualitzarPAR && !e.OpcioRegistrarExtensions && !e.OpcioAccessosDirectes) {
        AcabaFinestra(finestra, 10114);
        return;
    }
    ProposaDirectoris();
    if (g_versio && g_versio->dwPlatformId == VER_PLATFORM_WIN32s &&
        (g_versio->dwMajorVersion < 1 || g_versio->dwMinorVersion < 3)) {
        std::string text = FormataMissatge(10103, (unsigned long)g_versio->dwMajorVersion,
                                           (unsigned long)g_versio->dwMinorVersion) +
                           "\n\n" + TextInstalador(10105);
        MostraMissatgeInformacio(text.c_str());
    }
    if (e.Ubicacio == UBICACIO_CLIENT) {
        const char *exe = NomExecutablePrincipal();
        if (AccesFitxer(DinsCarpeta(DirectorisInstalacio.DirPrograma, exe).c_str(), 0) != 0) {
            // The message first: formatted after the note was taken, it would reuse the note's result slot.
            std::string text = FormataMissatge(10517, exe, DirectorisInstalacio.DirPrograma) + "\n\n";
            text += stb(0, 10518, IDIOMA_ACTUAL);
            MostraMissatgeError(text.c_str());
            AcabaFinestra(finestra, 10107);
            return;
        }
    }
    PostMessageA(finestra, WM_COMMAND, ORDRE_DIRECTORIS, 0);
}

const char *PlantillaDirectorisFinestra()
{
    const ESTAT_INSTALADOR &e = EstatInstalador;
    if (e.Ubicacio == UBICACIO_SERVIDOR)
        return e.CamiOrigen ? "DialegDirectoriNomesPrograma" : "DialegDirectoriFontQXZIPrograma";
    if (e.OpcioCopiarFitxers) return e.CamiOrigen ? "DialegDirectoriInstalacio" : "DialegDirectoriInstalacioQX3";
    return e.Ubicacio == UBICACIO_CLIENT ? "DialegDirectoriInstalacioClientLAN" : "DialegDirectoriInstalacio";
}

void MarcaTaulesTemporals(const char *nom_dst, char *stb_flag, char *dst_flag)
{
    std::string temporal = DinsCarpeta(CarpetaTemporalInstalador, nom_dst);
    std::string programa = DinsCarpeta(DirectorisInstalacio.DirPrograma, nom_dst);
    *stb_flag = *dst_flag = EsMateixFitxer(temporal.c_str(), programa.c_str(), 0, nullptr) == 1 ? 0 : 1;
}

void OrdreDirectoris(HWND finestra)
{
    ESTAT_INSTALADOR &e = EstatInstalador;
    DIRECTORIS_INSTALACIO &d = DirectorisInstalacio;
    if (Dialeg(finestra, PlantillaDirectorisFinestra(), ProcDialegDirectoris) != IDOK) {
        // The folders its questions made are the run's: they go with it (left as they were when not empty).
        DesfesCanvisInstalacio();
        AcabaFinestra(finestra, 10107);
        return;
    }
    if (e.OpcioCopiarFitxers) {
        MarcaTaulesTemporals("General.dst", &e.EsborrarGeneralStb, &e.EsborrarGeneralDst);
        MarcaTaulesTemporals("Metadata.dst", &e.EsborrarMetadataStb, &e.EsborrarMetadataDst);
    }
    bool servidor = e.Ubicacio == UBICACIO_SERVIDOR, client = e.Ubicacio == UBICACIO_CLIENT;
    const char *dir_par = servidor ? d.DirPrograma : d.DirConfiguracio;
    // From here on each change is written ahead into the journal, where the next run looks for it.
    IniciaDiariInstalacio(CarpetaDesinstalador(d.DirPrograma, d.DirConfiguracio));
    DesaCopiaFitxerParametres(dir_par);
    if (e.OpcioCopiarFitxers) {
        InitCommonControls();
        int r = Dialeg(finestra, e.Win32Complet ? "DialegDescomprimintFitxersEx" : "DialegDescomprimintFitxers",
                       ProcDialegDescomprimint);
        if (r == IDCANCEL || r == IDABORT) {
            // Cancelled or failed (its one message shown): the machine goes back to what it was.
            DesfesCanvisInstalacio();
            RecuperaCopiaFitxerParametres(dir_par);
            if (r == IDABORT) CodiSortidaInstalador = 1;
            AcabaFinestra(finestra, r == IDCANCEL ? 10107 : 0);
            return;
        }
    }
    // From here on every step is checked as the unpacking was: the first that fails has shown its one box,
    // and everything the run changed goes back.
    const std::string par = DinsCarpeta(dir_par, NOM_FITXER_PARAMETRES_INST);
    auto falla = [&]() {
        OblidaFitxerINI(par.c_str()); // what could not be written is not written later either
        DesfesCanvisInstalacio();
        RecuperaCopiaFitxerParametres(dir_par);
        CodiSortidaInstalador = 1;
        AcabaFinestra(finestra, 0);
    };
    // A check that stops the road, or the user's cancel, keeps what was done.
    auto interromp = [&]() {
        ConfirmaCanvisInstalacio();
        AcabaFinestra(finestra, 10107);
    };
    // The installing user's organisation, asked once the parameter file is merged; a cancel keeps the file's.
    auto organisme = [&] {
        if (e.OpcioActualitzarPAR)
            DialogBoxParamA(GetModuleHandleA(nullptr), DLG_DADES_ORGANISME, finestra, ProcDialegDadesOrganismeUsuari,
                            reinterpret_cast<LPARAM>(par.c_str()));
    };
    if (servidor) {
        if (!PasInstalacio(par.c_str(),
                           [&] { return CombinaORecuperaFitxerParametres(d.DirPrograma, e.OpcioActualitzarPAR); }))
            return falla();
        organisme();
    } else {
        if (client) {
            uint16_t pregunta = e.TipusInstalacio == TIPUS_ESTANDARD;
            if (CopiaFitxerParametresServidor(d.DirPrograma, d.DirConfiguracio) != 0 ||
                CopiaDirectoriServidor(d.DirPaletesServidor, d.DirPaletes, pregunta ? 10115 : 0) != 0 ||
                CopiaDirectoriServidor(d.DirSimbolsServidor, d.DirSimbols, pregunta ? 10116 : 0) != 0 ||
                CopiaDirectoriServidor(d.DirPlantillesServidor, d.DirPlantilles, pregunta ? 10117 : 0) != 0 ||
                CopiaTaulesReferenciaUsuari(d.DirPrograma, d.DirConfiguracio) != 0)
                return falla();
        }
        if (!PasInstalacio(par.c_str(),
                           [&] { return CombinaORecuperaFitxerParametres(d.DirConfiguracio, e.OpcioActualitzarPAR); }))
            return falla();
        organisme();
        if (!PasInstalacio(par.c_str(), [&] {
                ActualitzaMenuInicial(d.DirConfiguracio, e.OpcioActualitzarPAR == 2); // declined is no failure
                return 0;
            }))
            return falla();
        EsborraCopiesTaulesReferencia(d.DirConfiguracio);
        if (ComprovaDataTaulesReferencia(d.DirPrograma, d.DirConfiguracio) != 0) return interromp();
        ComprovaPlantillesMetadades(d.DirPlantilles);
        if (!client) EsborraCopiesTaulesReferencia(d.DirPrograma);
    }
    if (!RegistraEntradaDesinstalacio()) return falla();
    if (!servidor) {
        if (!PasInstalacio(par.c_str(), [&] {
                EscriuDirectoriParametres(d.DirConfiguracio, d.DirMapes, "ImgDir");
                char clau[16];
                snprintf(clau, sizeof clau, "%s1", "CollecDir");
                EscriuDirectoriParametres(d.DirConfiguracio, d.DirColleccions, clau);
                EscriuDirectoriParametres(d.DirConfiguracio, d.DirPaletes, "PalDir");
                EscriuDirectoriParametres(d.DirConfiguracio, d.DirSimbols, "SimbolDir");
                EscriuDirectoriParametres(d.DirConfiguracio, d.DirPlantilles, "PlantillaDir");
                return 0;
            }))
            return falla();
        if (g_versio && g_versio->dwPlatformId == VER_PLATFORM_WIN32_NT) {
            if (!client) CreaAccesConsola(d.DirPrograma, d.DirConfiguracio);
            CreaAccesConsola(d.DirConfiguracio, d.DirConfiguracio);
        }
        if (e.OpcioRegistrarExtensions) {
            uint32_t flags = (e.Win32Complet ? ENLLACA_WIN32_COMPLET : 0) |
                             (e.OpcioRegistrarExtensions == 2 ? ENLLACA_PREGUNTA : 0);
            // New associations go again on a failure; those of an earlier installation get back the values
            // this run replaced.
            const bool anteriors = ExisteixRegistreEnllacos();
            if (!anteriors) AnotaDesferEnllacosNous();
            DesfesValorsEnllacos(anteriors);
            int r = EnllacaExtensions(g_nom_producte, d.DirPrograma, d.DirConfiguracio, flags);
            DesfesValorsEnllacos(0);
            if (r == IDABORT) return falla();
            if (r != IDOK) return interromp();
        }
        if (e.OpcioAccessosDirectes && AdmetAccessos() &&
            CreaAccessosDirectes(finestra, TitolProducte, NOM_CURT_PRODUCTE, d.DirPrograma, d.DirConfiguracio,
                                 NOM_INSTALADOR, e.OpcioAccessosDirectes == 2) == 2)
            return falla();
        AvisaColorsPantalla(finestra);
    }
    if (InstallaMissatgesIdioma(d.DirPrograma) != 0) return falla();
    ConfirmaCanvisInstalacio();
    std::string final = TextInstalador(10106);
    if (!e.CamiOrigen)
        final += std::string("\n\n") + TextInstalador(10110) + "\n\n" + TextInstalador(10111);
    MostraMissatgeInformacio(final.c_str());
    PostMessageA(finestra, WM_COMMAND, ORDRE_TANCA, 0);
}

void EsborraMembresDesplegats()
{
    DIRECTORI_QXZ *d = DirectoriPaquetInstalacio;
    if (!d) return;
    for (uint32_t i = 0; i < d->n_entrades; i++)
        if (d->entrades[i].cami_disc) EsborraFitxerIDirectorisBuits(d->entrades[i].cami_disc, CarpetaTemporalInstalador);
}

} // namespace

int AssignaDirectorisInstalacio(DIRECTORIS_INSTALACIO *d)
{
    char **camps[] = {&d->DirOrigen,   &d->DirPrograma, &d->DirPaletesServidor, &d->DirSimbolsServidor,
                      &d->DirPlantillesServidor, &d->DirConfiguracio, &d->DirMapes, &d->DirColleccions,
                      &d->DirPaletes,  &d->DirSimbols,  &d->DirPlantilles};
    for (char **c : camps)
        if (!(*c = static_cast<char *>(calloc(MIDA_DIR, 1)))) {
            AlliberaDirectorisInstalacio(d);
            return 1;
        }
    return 0;
}

void AlliberaDirectorisInstalacio(DIRECTORIS_INSTALACIO *d)
{
    char **camps[] = {&d->DirOrigen,   &d->DirPrograma, &d->DirPaletesServidor, &d->DirSimbolsServidor,
                      &d->DirPlantillesServidor, &d->DirConfiguracio, &d->DirMapes, &d->DirColleccions,
                      &d->DirPaletes,  &d->DirSimbols,  &d->DirPlantilles};
    for (char **c : camps) {
        free(*c);
        *c = nullptr;
    }
}

LRESULT CALLBACK ProcFinestraInstalador(HWND finestra, UINT missatge, WPARAM wparam, LPARAM lparam)
{
    switch (missatge) {
    case WM_CREATE: {
        FinestraPrincipalPrograma = finestra;
        if (!(g_nom_producte = strdup(stb(0, 11811, IDIOMA_ACTUAL)))) {
            MostraMissatgeError(FormataMissatge(264).c_str());
            ExitProcess(1);
        }
        g_paleta = static_cast<LOGPALETTE *>(calloc(1, sizeof(LOGPALETTE) + 255 * sizeof(PALETTEENTRY)));
        if (!g_paleta) {
            MostraMissatgeError(FormataMissatge(264).c_str());
            PostQuitMessage(1);
            return 0;
        }
        g_paleta->palVersion = 0x300;
        if (!(g_versio = DonaInfoVersioSO())) ExitProcess(1);
        EstatInstalador.Win32Complet = g_versio->dwPlatformId != VER_PLATFORM_WIN32s;
        // Without its records the wizard cannot run: a message and a clean stop, not an empty window.
        if (RecordaDataInstalador(CamiInstalador) != 0 || AssignaDirectorisInstalacio(&DirectorisInstalacio) != 0) {
            MostraMissatgeError(FormataMissatge(264).c_str());
            PostMessageA(finestra, WM_COMMAND, ORDRE_TANCA, 0);
            return 0;
        }
        PostMessageA(finestra, WM_COMMAND, ORDRE_PORTADA, 0);
        PostMessageA(finestra, WM_COMMAND, ORDRE_TIPUS, 0);
        return 0;
    }
    case WM_DESTROY:
        AlliberaDirectorisInstalacio(&DirectorisInstalacio);
        OblidaDataInstalador();
        free(g_nom_producte);
        g_nom_producte = nullptr;
        if (g_dib) {
            GlobalUnlock(g_dib);
            GlobalFree(g_dib);
            g_dib = nullptr;
            g_bits_dib = nullptr;
        }
        free(g_versio);
        g_versio = nullptr;
        free(g_paleta);
        g_paleta = nullptr;
        FinestraPrincipalPrograma = nullptr;
        PostQuitMessage(CodiSortidaInstalador);
        return 0;
    case WM_PAINT: PintaPortada(finestra, g_bits_dib, g_paleta); return 0;
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case ORDRE_PORTADA:
            if (g_dib) {
                GlobalUnlock(g_dib);
                GlobalFree(g_dib);
            }
            g_dib = LlegeixFitxerBMP(CamiPortada);
            g_bits_dib = g_dib ? GlobalLock(g_dib) : nullptr;
            if (g_bits_dib) GlobalUnlock(g_dib); // the reader keeps its own lock while loaded
            if (g_bits_dib && g_paleta && DonaBitsPixelDIB(g_bits_dib) < 24) OmplePaletaDIB(g_bits_dib, g_paleta);
            InvalidateRect(finestra, nullptr, TRUE);
            return 0;
        case ORDRE_TIPUS: OrdreTipus(finestra); return 0;
        case ORDRE_DIRECTORIS: OrdreDirectoris(finestra); return 0;
        case ORDRE_ESBORRA_I_TANCA: EsborraMembresDesplegats(); [[fallthrough]];
        case ORDRE_TANCA: SendMessageA(finestra, WM_CLOSE, 0, 0); return 0;
        default: break;
        }
        break;
    default: break;
    }
    return DefWindowProcA(finestra, missatge, wparam, lparam);
}
