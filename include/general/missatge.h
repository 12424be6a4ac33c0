// Message boxes, the transcript, collected texts and appending to text files. Every report to the user
// goes through MostraCaixaMissatge, which stays silent under "/MUT" or "/SAC" but still collects the text
// and copies it to the transcript.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

#include <windows.h>

// Silent flags of the switches "/MUT" and "/SAC", and the transcript path of "/LOG=" (null: none). The
// switch reader sets them at start.
extern uint8_t ModeMut;
extern uint8_t ModeSAC;
extern char *NomFitxerTranscripcio;

// While one lives the boxes are silent (ModeMut, and ModeSAC too when asked); the modes it found come back
// on every way out of its scope, a return or an exception (a longjmp across it skips it, as it skips any
// destructor).
class SilenciMissatges {
  public:
    explicit SilenciMissatges(bool tambe_sac = false) : mut_(ModeMut), sac_(ModeSAC), tambe_sac_(tambe_sac)
    {
        ModeMut = 1;
        if (tambe_sac_) ModeSAC = 1;
    }
    ~SilenciMissatges()
    {
        ModeMut = mut_;
        if (tambe_sac_) ModeSAC = sac_;
    }
    SilenciMissatges(const SilenciMissatges &) = delete;
    SilenciMissatges &operator=(const SilenciMissatges &) = delete;

  private:
    uint8_t mut_, sac_;
    bool tambe_sac_;
};

// Collection flags: 1 = every box text is appended to TextsRecollits; 2 = callers append detail lines of
// their own. TextsRecollits is a heap text owned by this module until taken.
extern uint8_t FlagsRecollidaTexts;
extern char *TextsRecollits;

// Set once a failed append to a text file has been reported: later failures of the run are silent.
extern int32_t ErrorAfegirFitxerMostrat;

// The program's main window, owner of the boxes (null: the active window), and the banner used as caption
// when none is given (null: "Talvera").
extern HWND FinestraPrincipalPrograma;
// The owner of the message boxes: the program's main window, else the active one.
HWND DonaFinestraPropietaria(void);
extern const char *BannerPrograma;
const char *DonaBannerPrograma(void);

int MostraCaixaMissatge(HWND owner, const char *text, const char *caption, UINT type, int silenced_result);
// A writer that makes a layer in a working folder before putting it in place: while it runs, a message
// naming a file there names it where it is going (the user never saw the working folder). Registered with
// the working folder's path and the layer's folder, each ending in a separator; forgotten by the same path.
void RegistraCarpetaTreballMissatges(const char *treball, const char *final);
void OblidaCarpetaTreballMissatges(const char *treball);
int MostraMissatgeError(const char *text);
// printf into a new text.
std::string FormataText(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string FormataTextV(const char *format, va_list args);
// The text of a message in the current language, filled with printf arguments. The identifier is taken as
// unsigned: va_start is defined only on a last named parameter that keeps its type when promoted.
std::string FormataMissatge(unsigned id, ...);
// Shows a message, filled with printf arguments, in an error box.
int MostraMissatgeErrorId(unsigned id, ...);
int MostraMissatgeErrorAmbTitol(const char *text, const char *caption);
// Shows the message of the current language whose one printf field takes the text (null: ""), cut at
// 2047 bytes, in an error box.
void MostraMissatgeErrorAmbText(int id, const char *text);
int MostraMissatgeInformacio(const char *text);
int MostraMissatgeInformacioAmbTitol(const char *text, const char *caption);

// Appending to text files ("at"); a null path does nothing. 0 done, 1 failed (reported once per run).
int AfegeixTextAFitxer(const char *path, const char *text, int line_end);
int AfegeixFormatAFitxer(const char *path, const char *format, va_list args, int line_end);
int EscriuFormatAFitxer(const char *path, const char *format, ...);
// "> %05d %s %s\n", and the same preceded by the local date and time.
int EscriuLiniaRegistre(const char *path, int number, const char *text, const char *text2);
int EscriuLiniaRegistreAmbData(const char *path, int number, const char *text, const char *text2);

// Appends to a heap text (a null one becomes a copy). 0 done, 1 no memory (the text is freed and nulled).
int AfegeixTextAMemoria(char **text, const char *addition, int line_end);

int ActivaRecollidaTexts(int flags);
void DesactivaRecollidaTexts(void);
char *TreuTextsRecollits(void);
void DescartaTextsRecollits(void);

void AlliberaText(char **text);
void FesSoMissatge(UINT sound);
