// Command-line switches and arguments.
#include "general/ordres.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include <windows.h>

#include "general/cadenes.h"
#include "general/camins.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/stb.h"

// Takes switches out of a command line and keeps what they set: working directory, transcript,
// silent flags and a number. ExtreuParametreLiniaComandes does the reading and blanks what it has
// consumed, so the same line can go through the readers one after another. The working directory
// is changed for the run, and the earlier one is kept to be restored at exit. A separate part
// splits a command line into an argument array held in globals, which stays until
// AlliberaArguments.
char *DirectoriTreball = nullptr;
char *DirectoriActualInicial = nullptr;
int32_t NumeroSQX = 0;
char **ArgumentsLiniaComandes = nullptr;
int32_t NombreArgumentsLiniaComandes = 0;

namespace {

constexpr int kPathOrdres = 260;

char g_valor[512];
char g_cami[kPathOrdres];
char g_executable[kPathOrdres];
char g_buida_ordres[1];
bool g_restauracio_registrada = false;

void RestauraAlSortir() { RestauraDirectoriActualInicial(); }

} // namespace

// Works on the first occurrence of the switch. When the switch is absent the value buffer keeps
// its old content; it is emptied just for a null line or a null or empty switch.
int ExtreuParametreLiniaComandes(char *line, const char *sw, uint8_t case_sensitive, uint8_t escape, char *value,
                                 int value_size, uint8_t digits_only)
{
    if (!line || !sw || !*sw) {
        if (value && value_size > 0) value[0] = 0;
        return 0;
    }
    // The search only reads the line: it is touched where the switch stands, once found.
    const char *trobat = case_sensitive ? strstr(line, sw) : CercaSubcadenaSenseMajuscules(line, sw);
    if (!trobat) return 0;
    size_t pos = size_t(trobat - line);

    size_t len = strlen(sw);
    size_t inici;
    // A quote before the switch covers switch and value together, so it is moved next to the
    // value: "/DT=C:\a b" with its quotes becomes blanks followed by "C:\a b" in quotes, and the
    // blank inside does not end the value.
    if (pos > 0 && line[pos - 1] == '"') {
        line[pos - 1] = ' ';
        for (size_t i = 0; i + 1 < len; i++) line[pos + i] = ' ';
        line[pos + len - 1] = '"';
        inici = pos + len - 1;
    } else {
        for (size_t i = 0; i < len; i++) line[pos + i] = ' ';
        inici = pos + len;
    }
    // Without a buffer the switch alone is blanked and its value stays in the line.
    if (!value || value_size <= 0) return 1;

    char esc = escape ? sw[0] : 0;
    bool entre_cometes = line[inici] == '"';
    char marca = entre_cometes ? '"' : ' ';
    int limit = value_size - 1 - (entre_cometes ? 1 : 0);
    int k = 0;
    size_t i = inici;
    while (line[i] && k < limit) {
        char c = line[i];
        bool ordinari = false;
        if (esc && c == esc) {
            if (k == limit - 1) {
                value[k++] = c;
                line[i] = ' ';
                break;
            }
            if (line[i + 1] != esc) break;
            value[k++] = c;
            line[i] = ' ';
            i++;
            c = line[i];
            ordinari = true;
            if (k >= limit) break;
        }
        if (digits_only && !isdigit((unsigned char)c)) break;
        if (!ordinari && c == marca) {
            if (marca == ' ') break;
            if (i != inici) {
                line[i] = ' ';
                break;
            }
        }
        value[k++] = c;
        line[i] = ' ';
        i++;
    }
    // A quoted value keeps its quotes, and the closing one is written even when the line ended
    // without it; limit held a byte back for it.
    if (entre_cometes) value[k++] = '"';
    value[k] = 0;
    if (esc) {
        char doble[3] = {esc, esc, 0}, simple[2] = {esc, 0};
        SubstitueixSubcadena(value, doble, simple);
    }
    return 1;
}

int EstableixDirectoriTreball(char *line)
{
    char valor[kPathOrdres];
    // The form with "=" goes first: "/DT" would also match inside "/DT=" and leave the "=" at the
    // head of the value.
    bool trobat = ExtreuParametreLiniaComandes(line, "/DT=", 0, 1, g_cami, kPathOrdres, 0) ||
                  ExtreuParametreLiniaComandes(line, "/DT", 0, 1, g_cami, kPathOrdres, 0);
    if (trobat) {
        TreuCometes(g_cami);
        if (DonaCamiAbsolut(valor, g_cami)) CopiaCadenaAcotada(g_cami, valor, kPathOrdres);
        TreuSeparadorFinal(g_cami);
        if (DonaDirectoriActual(kPathOrdres, valor) == 0 || strlen(valor) >= size_t(kPathOrdres)) return 1;
        free(DirectoriActualInicial);
        DirectoriActualInicial = strdup(valor);
        if (!CanviaDirectoriActual(g_cami)) {
            char text[700];
            snprintf(text, sizeof text, "%s: %s", stb(0, 82, 4), g_cami);
            MostraMissatgeError(text);
            // Forgetting the saved directory after a failed change leaves
            // RestauraDirectoriActualInicial with nothing to do.
            free(DirectoriActualInicial);
            DirectoriActualInicial = nullptr;
        } else if (!g_restauracio_registrada) {
            g_restauracio_registrada = true;
            atexit(RestauraAlSortir);
        }
    } else {
        if (DonaDirectoriActual(kPathOrdres, g_cami) == 0) return 1;
    }
    char *bloc = (char *)malloc(kPathOrdres);
    if (!bloc) {
        MostraErrorMancaMemoria();
        return 1;
    }
    CopiaCadenaAcotada(bloc, g_cami, kPathOrdres);
    free(DirectoriTreball);
    DirectoriTreball = bloc;
    return 0;
}

// The old transcript path is freed first, so name must not point to it. Without a name,
// "C:\p\tool.exe" gives "C:\p\tool.log"; the new ending is as long as the old, so it fits the
// copy.
int IniciaTranscripcio(const char *executable, const char *name)
{
    AlliberaNomTranscripcio();
    if (name && name[0]) {
        NomFitxerTranscripcio = strdup(name);
    } else if (executable && strlen(executable) > 4) {
        const char *cua = executable + strlen(executable) - 4;
        if (_stricmp(cua, ".exe") == 0 || _stricmp(cua, ".cgi") == 0) {
            NomFitxerTranscripcio = strdup(executable);
            if (NomFitxerTranscripcio) strcpy(NomFitxerTranscripcio + strlen(NomFitxerTranscripcio) - 4, ".log");
        }
    }
    SYSTEMTIME ara;
    GetLocalTime(&ara);
    char capcalera[80];
    snprintf(capcalera, sizeof capcalera, "\n\n====== %02d-%02d-%04d %02d:%02d:%02d ======", ara.wDay, ara.wMonth,
             ara.wYear, ara.wHour, ara.wMinute, ara.wSecond);
    return AfegeixTextAFitxer(NomFitxerTranscripcio, capcalera, 1);
}

void AlliberaNomTranscripcio(void)
{
    free(NomFitxerTranscripcio);
    NomFitxerTranscripcio = nullptr;
}

// DirectoriActualInicial is left alone, since the handler registered for exit still needs it.
void AlliberaParametresComuns(void)
{
    free(DirectoriTreball);
    DirectoriTreball = nullptr;
    AlliberaNomTranscripcio();
}

void RestauraDirectoriActualInicial(void)
{
    if (!DirectoriActualInicial) return;
    CanviaDirectoriActual(DirectoriActualInicial);
    free(DirectoriActualInicial);
    DirectoriActualInicial = nullptr;
}

int LlegeixParametresComunsLiniaComandes(char *line)
{
    if (!DirectoriTreball) EstableixDirectoriTreball(line);
    if (ExtreuParametreLiniaComandes(line, "/MUT", 0, 1, g_cami, kPathOrdres, 0)) ModeMut = 1;
    // As with "/DT", the longer form goes first. A bare "/LOG" yields an empty name, and the
    // transcript then takes the executable's.
    for (const char *sw : {"/LOG=", "/LOG"}) {
        if (!ExtreuParametreLiniaComandes(line, sw, 0, 1, g_cami, kPathOrdres, 0)) continue;
        // A quoted name names the file between its quotes.
        TreuCometes(g_cami);
        char nom[kPathOrdres];
        CopiaCadenaAcotada(nom, g_cami, kPathOrdres);
        IniciaTranscripcio(DonaCamiExecutable(), nom);
    }
    if (ExtreuParametreLiniaComandes(line, "/SAC", 0, 1, g_cami, kPathOrdres, 0)) ModeSAC = 1;
    return 0;
}

int LlegeixParametreSQX(char *line)
{
    long n = 0;
    // Digits alone are taken, so "/SQX=12ab" gives 12, and "/SQX=" without a digit makes sscanf
    // fail and gives 0.
    if (!ExtreuParametreLiniaComandes(line, "/SQX=", 0, 1, g_valor, sizeof g_valor, 1) ||
        sscanf(g_valor, "%ld", &n) != 1)
        n = 0;
    NumeroSQX = int32_t(n);
    return 0;
}

int HiHaParametreSQX(void) { return NumeroSQX != 0 ? 1 : 0; }

// The buffer needs up to 17 bytes: five for the switch, eleven for the longest int32_t and the
// NUL.
char *DonaParametreSQX(char *out)
{
    if (!out) return out;
    if (NumeroSQX != 0) sprintf(out, "/SQX=%ld", long(NumeroSQX));
    else out[0] = 0;
    return out;
}

// Quotes group blanks and are dropped, also in mid-argument: a "b c"d gives the two arguments a
// and b cd, and a lone pair of quotes gives an empty one. Each character writes at most one byte,
// so len + 2 bytes hold the arguments with their NULs.
char **DivideixLiniaComandes(const char *text, int32_t *count)
{
    if (!text) return nullptr;
    size_t len = strlen(text);
    size_t capacitat = (len + 2) / 2 + 1;
    char **args = (char **)malloc(capacitat * sizeof(char *));
    char *bloc = (char *)malloc(len + 2);
    if (!args || !bloc) {
        free(args);
        free(bloc);
        MostraErrorMancaMemoria();
        return nullptr;
    }
    enum { Entre, Dins, Cometes } estat = Entre;
    size_t n = 0;
    char *w = bloc;
    for (const char *p = text; *p; p++) {
        char c = *p;
        if (estat == Cometes) {
            if (c == '"') estat = Dins;
            else *w++ = c;
            continue;
        }
        bool separador = c == '\t' || c == '\n' || c == '\r' || c == ' ';
        if (separador) {
            if (estat == Dins) {
                *w++ = 0;
                estat = Entre;
            }
            continue;
        }
        if (estat == Entre) {
            args[n++] = w;
            estat = Dins;
        }
        if (c == '"') estat = Cometes;
        else *w++ = c;
    }
    if (estat != Entre) *w++ = 0;
    if (n == 0) {
        free(args);
        free(bloc);
        if (count) *count = 0;
        return nullptr;
    }
    char **justos = (char **)realloc(args, n * sizeof(char *));
    if (justos) args = justos;
    // The first argument starts at the head of bloc, so entry 0 can be freed as the block itself.
    // The others get copies of their own, which lets CanviaArgument replace one entry without
    // touching the rest.
    for (size_t i = 1; i < n; i++) {
        char *copia = strdup(args[i]);
        if (!copia) {
            for (size_t j = 1; j < i; j++) free(args[j]);
            free(bloc);
            free(args);
            MostraErrorMancaMemoria();
            return nullptr;
        }
        args[i] = copia;
    }
    if (count) *count = int32_t(n);
    return args;
}

int PreparaArgumentsLiniaComandes(const char *text)
{
    if (ArgumentsLiniaComandes) return 0;
    int32_t n = 0;
    char **args = DivideixLiniaComandes(text ? text : GetCommandLineA(), &n);
    if (!args) return 2;
    ArgumentsLiniaComandes = args;
    NombreArgumentsLiniaComandes = n;
    return 1;
}

int32_t DonaNombreArguments(void) { return NombreArgumentsLiniaComandes; }

// An index out of range gives an empty string, not null. The pointer lasts until CanviaArgument
// replaces that entry or AlliberaArguments runs.
const char *DonaArgument(int32_t index)
{
    if (!ArgumentsLiniaComandes || index < 0 || index >= NombreArgumentsLiniaComandes) return g_buida_ordres;
    return ArgumentsLiniaComandes[index];
}

int CanviaArgument(int32_t index, const char *text)
{
    if (!text || !ArgumentsLiniaComandes || index < 0 || index >= NombreArgumentsLiniaComandes) return 1;
    // Copying before the old entry is freed lets text point into the argument being replaced.
    char *copia = strdup(text);
    if (!copia) {
        if (text[0]) MostraErrorMancaMemoria();
        return 1;
    }
    // Entry 0 owns the block that held the first argument.
    free(ArgumentsLiniaComandes[index]);
    ArgumentsLiniaComandes[index] = copia;
    return 0;
}

void AlliberaArguments(void)
{
    if (ArgumentsLiniaComandes)
        for (int32_t i = 0; i < NombreArgumentsLiniaComandes; i++) free(ArgumentsLiniaComandes[i]);
    free(ArgumentsLiniaComandes);
    ArgumentsLiniaComandes = nullptr;
    NombreArgumentsLiniaComandes = 0;
}

char *DonaCamiExecutable(void)
{
    DWORD n = GetModuleFileNameA(nullptr, g_executable, kPathOrdres);
    if (n == 0 || n >= DWORD(kPathOrdres)) g_executable[0] = 0;
    return g_executable;
}
