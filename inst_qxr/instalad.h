// The installer: its run state, the folders of one installation and the operations of its modules
// (start-up, the wizard window, the wizard dialogs, unpacking, the parameter file, shortcuts, uninstalling
// and the splash picture). The wizard window drives everything; each module reports its own failures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <windows.h>
#include <shtypes.h>

#include "qxz/qxz.h"

// Types of installation (the type dialog's buttons).
#define TIPUS_ESTANDARD 700
#define TIPUS_PERSONALITZADA 701
#define TIPUS_COMPLETA 702
#define TIPUS_ACTUALITZA 703
#define TIPUS_DESINSTALA 722
#define TIPUS_ESBORRA_FITXERS 723

// Places of installation.
#define UBICACIO_CLIENT 1
#define UBICACIO_LOCAL 2
#define UBICACIO_SERVIDOR 3

// Commands the wizard window posts to itself.
#define ORDRE_PORTADA 100
#define ORDRE_TIPUS 102
#define ORDRE_DIRECTORIS 103
#define ORDRE_ESBORRA_I_TANCA 104
#define ORDRE_TANCA 105

#define NOM_INSTALADOR "inst_qx10"
#define NOM_CURT_PRODUCTE "QX"
#define NOM_FITXER_PARAMETRES_INST "Talvera.par"
#define MIDA_DIR 260
// The folders the product packages fill with palettes, symbols and templates, whatever the language: the
// user folders are proposed there, so that the parameter file names the folders the files are in.
#define CARPETA_PALETES "Palettes"
#define CARPETA_SIMBOLS "Symbols"
#define CARPETA_PLANTILLES "Template"

// The run state, one set for the process.
struct ESTAT_INSTALADOR {
    int IdiomaLiniaComandes;
    char *DirDesti;
    char Desinstalar;
    char *CamiOrigen;
    char Windows64;
    char OpcioCopiarFitxers;
    char OpcioActualitzarPAR;
    char OpcioRegistrarExtensions;
    char OpcioAccessosDirectes;
    char Ubicacio;
    int TipusInstalacio;
    int Win32Complet;
    char EsborrarGeneralStb, EsborrarGeneralDst, EsborrarMetadataStb, EsborrarMetadataDst;
};
extern ESTAT_INSTALADOR EstatInstalador;
// Puts the run state back to its start values (freeing its texts).
void ReiniciaEstatInstalador(void);

// The eleven folders of one installation (260-byte heap buffers).
struct DIRECTORIS_INSTALACIO {
    char *DirOrigen;
    char *DirPrograma;
    char *DirPaletesServidor;
    char *DirSimbolsServidor;
    char *DirPlantillesServidor;
    char *DirConfiguracio;
    char *DirMapes;
    char *DirColleccions;
    char *DirPaletes;
    char *DirSimbols;
    char *DirPlantilles;
};
extern DIRECTORIS_INSTALACIO DirectorisInstalacio;
int AssignaDirectorisInstalacio(DIRECTORIS_INSTALACIO *d); // 0, or 1 out of memory
void AlliberaDirectorisInstalacio(DIRECTORIS_INSTALACIO *d);

// Start-up and shutdown.
extern char *CarpetaTemporalInstalador;     // the temporary folder the embedded package went to
extern char *CamiInstalador;                // the installer's own file
extern DIRECTORI_QXZ *DirectoriPaquetInstalacio; // what the embedded package held
extern char CamiPortada[MIDA_DIR];
extern char TitolInstalador[80];
extern char TitolProducte[80];
extern char TitolProgramaInstalador[65];    // the caption of every box and dialog
// The embedded package as length-prefixed blocks (made at build time).
extern const unsigned char DadesPaquetInstalacio[];
extern const size_t MidaDadesPaquetInstalacio;

int WINAPI WinMain(HINSTANCE instancia, HINSTANCE anterior, LPSTR linia_ordres, int mostra);
// The whole run of the installer whose own file (the medium's copy, whose folder holds the packages) is
// cami_instalador, on the command line without the program's name: WinMain with the module's own file.
int ExecutaInstalador(HINSTANCE instancia, const char *cami_instalador, const char *linia_ordres, int mostra);
int EscriuPaquetInstalacio(const char *cami);
char *DonaCarpetaTemporal(void);
DIRECTORI_QXZ *DesplegaPaquetInstalacio(char **carpeta);
INT_PTR CALLBACK ProcDialegPreparantInstalacio(HWND dialeg, UINT missatge, WPARAM wparam, LPARAM lparam);
void EsborraFitxersDesplegats(void);
void PosaTitolInstalador(int desinstalar);
// A message of the current language as a copy (the tables keep one result buffer per slot).
std::string TextInstalador(uint16_t id);
// The process's command line after the program's own name (quoted, or up to the first blank) and the
// blanks that follow it, as Windows hands it to a GUI program's WinMain.
char *LiniaOrdresSenseNomPrograma(char *linia);
// Reads the switches and the source package out of a writable command line into the run state:
// 0 done, 1 the source package is missing (message shown), 2 out of memory (message shown).
int LlegeixLiniaOrdresInstalador(char *linia);
// True when the command line asks for the usage ("--help" or "/?") or gives an option the installer does not
// take: what is left after its switches starts with '-' (its own switches start with '/'). Nothing is changed.
bool DemanaUsInstalador(const char *linia);
// The installer's usage: for the error output, on Windows in a message box (a GUI program has no console).
extern const char kUsInstalador[];
// The proposed target folder without a trailing separator (a drive root keeps it).
void TreuSeparadorFinalDirectori(char *dir);

// The wizard window.
LRESULT CALLBACK ProcFinestraInstalador(HWND finestra, UINT missatge, WPARAM wparam, LPARAM lparam);

// Wizard dialogs.
INT_PTR CALLBACK ProcDialegIdioma(HWND dialeg, UINT missatge, WPARAM wparam, LPARAM lparam);
INT_PTR CALLBACK ProcDialegTipusInstalacio(HWND dialeg, UINT missatge, WPARAM wparam, LPARAM lparam);
INT_PTR CALLBACK ProcDialegOpcionsInstalacio(HWND dialeg, UINT missatge, WPARAM wparam, LPARAM lparam);
INT_PTR CALLBACK ProcDialegDirectoris(HWND dialeg, UINT missatge, WPARAM wparam, LPARAM lparam);
INT_PTR CALLBACK ProcDialegProgramaActualitzacio(HWND dialeg, UINT missatge, WPARAM wparam, LPARAM lparam);
int PaquetInstallaPrograma(const char *paquet);
int ComprovaDirectoriInstalacio(HWND dialeg, const char *dir, int prova_escriptura);
void ProposaDirectorisUsuari(DIRECTORIS_INSTALACIO *d, int tots);
void RefrescaDirectorisUsuari(HWND dialeg);
int MapesCoincideixenAmbConfiguracio(const DIRECTORIS_INSTALACIO *d);
void CanviaUbicacioPaletes(HWND dialeg);
void TriaDirectoriDialeg(HWND dialeg, int edicio, const char *titol, const char *nom_fitxer);
// The shell's item list of the folder, or of the nearest folder above it that exists: 1, or 0 for none.
int DonaIDListCarpetaPropera(LPITEMIDLIST *llista, const char *cami);
// The name of the product's main executable on this system ("QX64.exe" or "VI32.exe").
const char *NomExecutablePrincipal(void);

// Unpacking.
extern PROGRES_DESCOMPRESSIO ProgresDescompressio;
INT_PTR CALLBACK ProcDialegDescomprimint(HWND dialeg, UINT missatge, WPARAM wparam, LPARAM lparam);
void MostraProgresDescompressio(const char *nom, int32_t fet, int32_t mida, PROGRES_DESCOMPRESSIO *progres);
int PreguntaSobreescriure(ENTRADA_QXZ *entrada, void *propietari);
INT_PTR CALLBACK ProcDialegTancaAplicacions(HWND dialeg, UINT missatge, WPARAM wparam, LPARAM lparam);
INT_PTR CALLBACK ProcDialegLlistaFitxers(HWND dialeg, UINT missatge, WPARAM wparam, LPARAM lparam);
INT_PTR CALLBACK ProcDialegAltreDisquet(HWND dialeg, UINT missatge, WPARAM wparam, LPARAM lparam);
INT_PTR CALLBACK ProcDialegSobreescriure(HWND dialeg, UINT missatge, WPARAM wparam, LPARAM lparam);
// Moves the palettes, symbols and templates unpacked into the program folder to the user's folders. False
// after one box naming the file that could not be written.
bool MouDadesReferenciaUsuari(DIRECTORI_QXZ *directori, PROGRES_DESCOMPRESSIO *progres);
bool MouFitxersCarpetaUsuari(DIRECTORI_QXZ *directori, const char *dir_usuari, const char *carpeta_paquet,
                             PROGRES_DESCOMPRESSIO *progres);
void EscriuProgresText(HDC dc, const char *nom, int32_t fet, int32_t mida, int32_t total);
// Forgets the yes-to-all and no-to-all answers.
void ReiniciaRespostesSobreescriure(void);
// What an installation changes is kept so that a failure can put the machine back as it was: an existing
// file about to be replaced is first set aside (false when that fails), a folder about to be made is noted;
// DesfesCanvisInstalacio undoes it all, ConfirmaCanvisInstalacio keeps it and drops what was set aside.
bool DesaAbansDeSubstituir(const char *cami);
void AnotaCarpetaNova(const char *carpeta);
// A file about to be written: an existing one is set aside, a new one is noted. False when it cannot be set aside.
bool PreparaEscripturaInstalacio(const char *cami);
// A file the installation set aside itself under another name (the parameter file's backup): put back on a
// failure unless its own step put it back already, removed once the installation is over.
void AnotaCopiaApartada(const char *cami, const char *copia);
// The same, written ahead into the journal only: the file is about to be set aside under that name by its
// own step.
void AnotaCopiaApartadaPrevista(const char *cami, const char *copia);
// The run's journal of its changes, in the folder whose uninstall removes the installation: opened once the
// folders are chosen (with what the run changed before), removed when the run confirms or undoes its changes.
#define NOM_DIARI_INSTALACIO "inst_qx10.jrn"
void IniciaDiariInstalacio(const char *carpeta);
// A run that finds the journal of a run stopped before its end (killed, the machine off) in the folder puts
// back what that run changed, from the journal: 1 when it did, 0 when there was none.
int RecuperaInstalacioInterrompuda(const char *carpeta);
// What puts back a change that is not a file (a registry entry), run on a failure before the files go back.
void AnotaDesfer(std::function<void()> desfes);
// A line of the journal for such a change (its type letter and a text without line breaks), written ahead.
void EscriuDiariInstalacio(char tipus, const std::string &text);
// A copy made by the installation: written beside its place and put there whole, what it replaces set aside.
// False after one box naming the file and the cause.
bool CopiaFitxerInstalacio(const char *desti, const char *origen);
// Runs a step of the installation with the messages of the library kept back: a step that returns nonzero or
// reports an error makes one box naming the file (or key) and what was reported, and false comes back.
bool PasInstalacio(const char *objecte, const std::function<int()> &pas);
// The one box of a failed installation: the file (or key) that could not be installed, then the cause.
void MostraFalladaInstalacio(const char *objecte, const std::string &causa);
// The cause of a failed write: the system's words for a full disk, else the write error naming the file.
std::string CausaFalladaEscriptura(int error, const char *fitxer);
// The system's text of a Windows error code; empty for none.
std::string TextErrorSistema(DWORD error);
void DesfesCanvisInstalacio(void);
void ConfirmaCanvisInstalacio(void);
// The folders this run has made so far (outermost first).
std::vector<std::string> CarpetesNovesInstalacio(void);
// The installer's exit status: 1 once an installation failed.
extern int CodiSortidaInstalador;

// Parameter file and product files.
int DesaCopiaFitxerParametres(const char *dir);
int RecuperaCopiaFitxerParametres(const char *dir);
int CombinaORecuperaFitxerParametres(const char *dir, int opcio);
int CombinaFitxersParametres(const char *antic, const char *nou);
int ActualitzaMenuInicial(const char *dir, int pregunta);
int CopiaFitxerParametresServidor(const char *servidor, const char *client);
int CopiaTaulesReferenciaUsuari(const char *de, const char *a);
int EsborraCopiesTaulesReferencia(const char *dir);
int CopiaDirectoriServidor(const char *servidor, const char *local, uint16_t pregunta);
int ComprovaDataTaulesReferencia(const char *dir_programa, const char *dir_configuracio);
int ComprovaPlantillesMetadades(const char *dir);
int EscriuDirectoriParametres(const char *dir_configuracio, const char *dir, const char *clau);
// The chosen language version over the parameter file: 0 done or none, 1 failed (its one box shown).
int InstallaParametresIdioma(const DIRECTORI_QXZ *directori);
int InstallaMissatgesIdioma(const char *dir_programa);

// Shortcuts.
int CreaAccesDirecte(const char *desti, const char *arguments, const char *cami_acces, const char *dir_treball,
                     int mostra);
int CanviaIconaAccesDirecte(const char *cami_acces, const char *fitxer_icona, int index);
int CreaAccesInternet(const char *cami_acces, const char *url, const char *dir_treball, int mostra);
int CanviaIconaAccesInternet(const char *cami_acces, const char *fitxer_icona, int index);
// 0 made, 1 not made (declined or no group), 2 a link could not be written (its one box shown).
int CreaAccessosDirectes(HWND propietari, const char *titol, const char *nom_curt, const char *dir_programa,
                         const char *dir_configuracio, const char *nom_instalador, int pregunta);
int EsborraAccessosDirectes(HWND propietari, const char *titol, const char *nom_curt, int pregunta);
int CreaAccesEscriptori(int escriptori, const char *titol, const char *dir_programa, const char *dir_configuracio);
int EsborraAccesEscriptori(int escriptori, const char *titol);
int CreaAccesConsola(const char *dir, const char *dir_treball);
int CreaAccesInicialitzacio(int tots_usuaris, const char *dir_programa, const char *dir_treball);
INT_PTR CALLBACK ProcDialegAccessosDirectes(HWND dialeg, UINT missatge, WPARAM wparam, LPARAM lparam);
int TriaGrupProgrames(HWND dialeg, int edicio, const char *titol, int tots_usuaris);
int ComprovaGrupProgrames(HWND propietari, const char *dir_grup, const char *nom_grup, int pregunta);
// A name inside a folder, joined with one backslash.
std::string DinsCarpeta(const char *carpeta, const char *nom);
// The working-folder switch of every command the installer writes: /DT="folder", always quoted, so that
// blanks in the folder cannot split it.
std::string ArgumentDirectoriTreball(const char *carpeta);
// The arguments of the uninstall link: the program folder quoted, so that blanks in it cannot split it.
void ArgumentsDesinstalacio(char *sortida, size_t mida, const char *dir_programa);

// Uninstalling.
// `carpetes_fetes`: the folders outside the program folder that the installation made, removed once they
// are left empty; null for an installation that kept no such list (its empty maps folders go instead).
// `abans`: what is undone once the user has confirmed, before any file goes (the registration).
int EsborraInstalacio(HWND propietari, const char *dir_programa,
                      const std::vector<std::string> *carpetes_fetes = nullptr,
                      const std::function<void()> &abans = nullptr);
// The same for a network client's configuration folder, which holds the client's parameter file and its
// copy of the installer (the program folder is the server's and is never removed).
int EsborraInstalacioClient(HWND propietari, const char *dir_configuracio,
                            const std::vector<std::string> *carpetes_fetes = nullptr,
                            const std::function<void()> &abans = nullptr);
// The folder of the installer that uninstalls: a network client's own copy in its configuration folder,
// otherwise the one in the program folder.
const char *CarpetaDesinstalador(const char *dir_programa, const char *dir_configuracio);
// The uninstall entry of a network client: its own key beside the machine's entry of the product, named
// after the client's configuration folder, and the name shown for it.
std::string NomEntradaClient(const char *nom_producte, const char *dir_configuracio);
std::string NomVisibleClient(const char *titol, const char *dir_configuracio);

// Splash picture and display check.
HGLOBAL LlegeixFitxerBMP(const char *cami);
DWORD DonaMidaCapcaleraDIB(const void *dib);
WORD DonaAmpladaDIB(const void *dib);
WORD DonaAlcadaDIB(const void *dib);
WORD DonaBitsPixelDIB(const void *dib);
DWORD DonaNombreColorsDIB(const void *dib);
const BYTE *DonaBitsDIB(const void *dib);
const void *OmplePaletaDIB(const void *dib, LOGPALETTE *paleta);
DWORD DonaNombreColorsPantalla(void);
void AvisaColorsPantalla(HWND propietari);
int DemanaTreureNomesLectura(HWND propietari, const char *fitxer);
// Paints the DIB with its palette (the window's WM_PAINT).
void PintaPortada(HWND finestra, const void *dib, LOGPALETTE *paleta);
