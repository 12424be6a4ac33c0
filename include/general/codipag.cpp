// The internal code page and the conversion hooks.
#include "general/codipag.h"

#include <cstring>
#include <string>

#include "general/fitxpar.h"
#include "general/ini.h"

// Keeps the process-wide function pointers through which 8-bit texts are converted, and maps DBF
// language-driver bytes to code pages. AjustaConversionsCodiPagina sets the hooks that depend on
// ModeTextOEM alone, EstableixJocsCaracPerDefecte the three that also depend on the code pages of
// text and DBF files. Both read ModeTextOEM when called, so the flag must have its value before
// them, and a later change of it needs both again. The converters work in place on writable texts,
// except TextADBF, which builds a new string.
uint8_t ModeTextOEM = 0;
uint8_t FitxersTextEn1252 = 0;
uint8_t FitxersDBFEn1252 = 0;

// The initial hooks are those the two setters choose for ModeTextOEM clear with text files in 1252
// and DBF files in 850, so conversions work before either has run.
GANXO_TEXT GanxoTextAFitxer = RetornaArgument;
GANXO_TEXT GanxoTextDeFitxer = RetornaArgument;
GANXO_TEXT GanxoTextADBF = ConverteixTextANSIaOEM;
GANXO_TEXT_JOC GanxoDBFAANSI = ConverteixDBFaANSI;
GANXO_TEXT_JOC GanxoANSIADBF = ConverteixANSIaDBF;
GANXO_TEXT GanxoInternAANSI = RetornaArgument;
GANXO_CARACTER GanxoCaracterInternAANSI = RetornaCaracter;
GANXO_TEXT GanxoANSIAIntern = RetornaArgument;
GANXO_TEXT GanxoOEMAIntern = ConverteixTextOEMaANSI;
GANXO_TEXT GanxoInternAOEM = ConverteixTextANSIaOEM;
GANXO_CARACTER GanxoCaracterInternAOEM = ConverteixCaracterANSIaOEM;
GANXO_TEXT GanxoNom = RetornaArgument;
GANXO_TEXT GanxoCami = RetornaArgument;

GANXO_CAS GanxoMajuscula = MajusculaAmbAccents;
GANXO_CAS GanxoMinuscula = MinusculaAmbAccents;
GANXO_TEXT GanxoMajuscules = MajusculesAmbAccents;
GANXO_TEXT GanxoMinuscules = MinusculesAmbAccents;
char TextQuadratIntern[2] = {char(0xB2), 0};
char TextCubIntern[2] = {char(0xB3), 0};
char TextDieresiIntern[2] = {char(0xA8), 0};

// Both branches assign the same set of hooks and bytes, so a switch in either direction leaves
// nothing from the other mode. A hook added to one branch must be added to the other.
void AjustaConversionsCodiPagina(void)
{
    if (ModeTextOEM) {
        GanxoInternAANSI = ConverteixTextOEMaANSI;
        GanxoCaracterInternAANSI = ConverteixCaracterOEMaANSI;
        GanxoANSIAIntern = ConverteixTextANSIaOEM;
        GanxoOEMAIntern = RetornaArgument;
        GanxoInternAOEM = RetornaArgument;
        GanxoCaracterInternAOEM = RetornaCaracter;
        // These two convert in opposite directions: GanxoNom from ANSI to OEM, GanxoCami from OEM
        // to ANSI.
        GanxoNom = ConverteixTextANSIaOEM;
        GanxoCami = ConverteixTextOEMaANSI;
        GanxoMajuscula = MajusculaOEM;
        GanxoMinuscula = MinusculaOEM;
        GanxoMajuscules = MajusculesOEM;
        GanxoMinuscules = MinusculesOEM;
        TextQuadratIntern[0] = char(0xFD);
        TextCubIntern[0] = char(0xFC);
        TextDieresiIntern[0] = char(0xF9);
    } else {
        GanxoInternAANSI = RetornaArgument;
        GanxoCaracterInternAANSI = RetornaCaracter;
        GanxoANSIAIntern = RetornaArgument;
        GanxoOEMAIntern = ConverteixTextOEMaANSI;
        GanxoInternAOEM = ConverteixTextANSIaOEM;
        GanxoCaracterInternAOEM = ConverteixCaracterANSIaOEM;
        GanxoNom = RetornaArgument;
        GanxoCami = RetornaArgument;
        GanxoMajuscula = MajusculaAmbAccents;
        GanxoMinuscula = MinusculaAmbAccents;
        GanxoMajuscules = MajusculesAmbAccents;
        GanxoMinuscules = MinusculesAmbAccents;
        TextQuadratIntern[0] = char(0xB2);
        TextCubIntern[0] = char(0xB3);
        TextDieresiIntern[0] = char(0xA8);
    }
}

// Anything but an exact 1252 is treated as code page 850: the value UTF-8, or 1252 with a trailing
// space, clears the flag. A conversion is then installed only where the file's code page differs
// from the internal one.
void EstableixJocsCaracPerDefecte(const char *text_files, const char *dbf_files)
{
    FitxersTextEn1252 = strcmp(text_files ? text_files : "1252", "1252") == 0;
    FitxersDBFEn1252 = strcmp(dbf_files ? dbf_files : "850", "1252") == 0;
    if (ModeTextOEM) {
        GanxoTextAFitxer = FitxersTextEn1252 ? ConverteixTextOEMaANSI : RetornaArgument;
        GanxoTextDeFitxer = FitxersTextEn1252 ? ConverteixTextANSIaOEM : RetornaArgument;
        GanxoTextADBF = FitxersDBFEn1252 ? ConverteixTextOEMaANSI : RetornaArgument;
    } else {
        GanxoTextAFitxer = FitxersTextEn1252 ? RetornaArgument : ConverteixTextANSIaOEM;
        GanxoTextDeFitxer = FitxersTextEn1252 ? RetornaArgument : ConverteixTextOEMaANSI;
        GanxoTextADBF = FitxersDBFEn1252 ? RetornaArgument : ConverteixTextANSIaOEM;
    }
}

int LlegeixJocsCaracPerDefecte(void)
{
    char text[11] = "1252", dbf[11] = "850";
    if (NomFitxerParametres) {
        LlegeixCadenaINI("Talvera", "JocCaracTXTPerDefecte", "1252", text, sizeof text, NomFitxerParametres);
        LlegeixCadenaINI("Talvera", "JocCaracDBFPerDefecte", "850", dbf, sizeof dbf, NomFitxerParametres);
    }
    EstableixJocsCaracPerDefecte(text, dbf);
    return 0;
}

int EsLanguageDriverANSI(uint8_t driver) { return driver == 3 || driver == 87 || driver == 88 || driver == 89; }

int EsLanguageDriverOEM850(uint8_t driver)
{
    switch (driver) {
    case 2: case 10: case 14: case 16: case 18: case 20: case 22: case 26: case 29: case 37: case 55:
        return 1;
    default:
        return 0;
    }
}

int EsLanguageDriverUTF8(uint8_t driver) { return driver == 0xFF; }

// Driver byte 0 and other unlisted values fall through to default_code_page.
int DonaJocCaracDeLanguageDriverDBF(uint8_t driver, int default_code_page)
{
    if (EsLanguageDriverANSI(driver)) return JOC_CARAC_ANSI1252;
    if (EsLanguageDriverOEM850(driver)) return JOC_CARAC_OEM850;
    if (EsLanguageDriverUTF8(driver)) return JOC_CARAC_UTF8;
    return default_code_page;
}

// One byte stands for each code page, so this does not undo the mapping above exactly: byte 2
// gives 850, and 850 gives back 20.
uint8_t DonaLanguageDriverDeJocCarac(int code_page)
{
    switch (code_page) {
    case JOC_CARAC_UTF8: return 0xFF;
    case JOC_CARAC_OEM850: return 20;
    case JOC_CARAC_ANSI1252: return 88;
    default: return 0;
    }
}

char *ConverteixDBFaANSI(char *text, int code_page)
{
    if (!text) return text;
    if (code_page == JOC_CARAC_OEM850) return ConverteixTextOEMaANSI(text);
    // UTF-8 never grows when it becomes one byte a character, so the text converts onto itself.
    if (code_page == JOC_CARAC_UTF8) TextUTF8AANSICorregit(text, text, strlen(text) + 1);
    return text;
}

char *ConverteixANSIaDBF(char *text, int code_page)
{
    if (!text) return text;
    if (code_page == JOC_CARAC_OEM850) return ConverteixTextANSIaOEM(text);
    return text;
}

std::string TextADBF(const char *text, int code_page)
{
    if (!text) return std::string();
    // The direct route is taken only while the hook is the built-in one. A replaced hook gets the
    // UTF-8 request too, and must then fit its result in the bytes of the text.
    if (code_page == JOC_CARAC_UTF8 && GanxoANSIADBF == ConverteixANSIaDBF) {
        // Four bytes a character and a NUL are more than enough: a 1252 character takes at most
        // three in UTF-8, as the euro sign does. The string is then cut at its NUL.
        std::string out(4 * strlen(text) + 1, '\0');
        TextAUTF8DesDe(text, out.data(), out.size(), JOC_CARAC_ANSI1252);
        out.resize(strlen(out.c_str()));
        return out;
    }
    std::string out(text);
    GanxoANSIADBF(out.data(), code_page);
    out.resize(strlen(out.c_str()));
    return out;
}

// Past the size test, text[n] exists and is the first byte left out. For the bytes 61 C3 A9 and n
// 2, text[2] is A9, a continuation byte, so n drops to 1; text[1] is C3, a lead byte, and the cut
// stays there.
size_t TallaTextDBF(const std::string &text, size_t n, int code_page)
{
    if (text.size() <= n) return text.size();
    // A UTF-8 character is cut before its lead byte: continuation bytes are 10xxxxxx.
    if (code_page == JOC_CARAC_UTF8)
        while (n > 0 && ((unsigned char)text[n] & 0xC0) == 0x80) n--;
    return n;
}

char *ConverteixDBFaOEM(char *text, int code_page)
{
    if (!text) return text;
    if (code_page == JOC_CARAC_ANSI1252) return ConverteixTextANSIaOEM(text);
    if (code_page == JOC_CARAC_UTF8) {
        // Goes through 1252 as a middle step, since the OEM conversion takes 8-bit text.
        TextUTF8AANSICorregit(text, text, strlen(text) + 1);
        return ConverteixTextANSIaOEM(text);
    }
    return text;
}

char *ConverteixOEMaDBF(char *text, int code_page)
{
    if (!text) return text;
    if (code_page == JOC_CARAC_ANSI1252) return ConverteixTextOEMaANSI(text);
    return text;
}
