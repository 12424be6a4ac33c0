// Key lines of the IDRISI-kind documentation files: finding a key and taking its value, the limits table,
// the comment block with its history entry and tolerance lines, single-key reads and rewrites, and the
// default reference system of a new record.
#include "metadata/docdvc.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "general/cadenes.h"
#include "general/camins.h"
#include "general/codipag.h"
#include "general/datahora.h"
#include "general/fitxer.h"
#include "general/fitxpar.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "refsys/ids_sr.h"
#include "refsys/llistes_sr.h"

char NomDocActual[MAX_PATH] = "";
bool HistoriaProcesAfegida = false;

void EstableixNomDocActual(const char *path)
{
    CopiaCadenaAcotada(NomDocActual, path ? path : "", sizeof NomDocActual);
}

namespace {

std::string AmbNomDoc(const std::string &text)
{
    return text + " (" + NomDocActual + ")";
}

std::string TaulaLimits()
{
    char b[1024];
    EscriuLimitsClausDoc(b);
    return b;
}

int FinalFitxerDoc(int mode)
{
    if (mode != DOC_INFORMA_RES) MostraMissatgeError(AmbNomDoc(FormataMissatge(574)).c_str());
    return CLAU_DOC_FINAL_FITXER;
}

} // namespace

int CercaClauDoc(FILE *f, const char *key, int mode)
{
    if (!f) return CLAU_DOC_FINAL_FITXER;
    int c;
    do c = fgetc(f);
    while (c == '\r' || c == '\n');
    if (c == EOF) return FinalFitxerDoc(mode);
    size_t n_clau = key ? strlen(key) : 0, k = 0;
    for (;;) {
        if (k < n_clau) {
            if (c != (unsigned char)key[k] || c == '\n') {
                if (mode != DOC_INFORMA_RES)
                    MostraMissatgeError(AmbNomDoc(FormataMissatge(406, key) + TaulaLimits()).c_str());
                return CLAU_DOC_ALTRA_CLAU;
            }
            k++;
        }
        c = fgetc(f);
        if (c == EOF) return FinalFitxerDoc(mode);
        if (c == ':') break;
    }
    c = fgetc(f);
    if (c == ' ') return CLAU_DOC_TROBADA;
    if (c != EOF) ungetc(c, f);
    if (mode == DOC_INFORMA_TOT) MostraMissatgeError(AmbNomDoc(FormataMissatge(407, key ? key : "")).c_str());
    return CLAU_DOC_SENSE_BLANC;
}

int LlegeixClauDoc(char *buffer, int size, FILE *f, const char *key, int mode)
{
    if (!buffer || size < 1) return 1;
    buffer[0] = '\0';
    if (CercaClauDoc(f, key, mode) != CLAU_DOC_TROBADA) return 1;
    char linia[512];
    bool ok = true;
    if (!fgets(linia, sizeof linia, f)) {
        // A value at the very end of the file, with no line end, is whole; a read error is not.
        linia[0] = '\0';
        ok = !ferror(f);
    }
    size_t n = strlen(linia);
    if (ok && n > 0 && linia[n - 1] != '\n' && linia[n - 1] != '\r' && !feof(f)) ok = false;
    if (ok) {
        while (n > 0 && (linia[n - 1] == '\r' || linia[n - 1] == '\n')) linia[--n] = '\0';
        while (n > 0 && (linia[n - 1] == ' ' || linia[n - 1] == '\t')) linia[--n] = '\0';
        if (n >= (size_t)size) ok = false;
    }
    if (!ok) {
        if (mode != DOC_INFORMA_RES) {
            std::string clau = FormataText("'%s' (%s)", key ? key : "", NomDocActual);
            MostraMissatgeError((FormataMissatge(405, clau.c_str()) + TaulaLimits()).c_str());
        }
        return 1;
    }
    memcpy(buffer, linia, n + 1);
    return 0;
}

char *EscriuLimitsClausDoc(char *buffer)
{
    if (!buffer) return buffer;
    std::string s = "\n\n" + FormataMissatge(408) + ":\n";
    s += FormataText("  file title  : %4d\t  |       flag value  : %4d\n", 254, 24);
    s += FormataText("  data type   : %4d\t  |       flag def'n  : %4d\n", 17, 65);
    s += FormataText("  file type   : %4d\t  |       category ## : %4d\n", 13, 255);
    s += FormataText("  ref. system : %4d\t  |       comment     : %4d\n", 79, 255);
    s += FormataText("  ref. units  : %4d\t  |\n", 65);
    s += FormataText("  pos'n error : %4d\t  |       id type     : %4d\n", 19, 11);
    s += FormataText("  resolution  : %4d\t  |       tolerance   : %4d\n", 19, 19);
    s += FormataText("  value units : %4d\t  |       ARC source  : %4d\n", 65, 260);
    s += FormataText("  value error : %4d\t  |       Ciclat ###  : %4d\n", 24, 260);
    // The message texts are short; a translation that grows past the buffer is cut, not overrun.
    CopiaCadenaAcotada(buffer, s.c_str(), 1024);
    return buffer + strlen(buffer);
}

char *AfegeixLiniaComentari(char *comments, const char *text)
{
    if (!text) return comments;
    const char *vell = comments ? comments : "";
    size_t n_vell = strlen(vell), n_text = strlen(text);
    bool salt = n_vell > 0 && vell[n_vell - 1] != '\n';
    size_t mida = n_vell + LLARGADA_PREFIX_COMENTARI_DOC + (n_text < 255 ? n_text : 255) + 1 + (salt ? 1 : 0);
    char *nou = (char *)malloc(mida);
    if (!nou) return nullptr;
    memcpy(nou, vell, n_vell);
    char *p = nou + n_vell;
    if (salt) *p++ = '\n';
    memcpy(p, PREFIX_COMENTARI_DOC, LLARGADA_PREFIX_COMENTARI_DOC);
    p += LLARGADA_PREFIX_COMENTARI_DOC;
    if (n_text <= 255) {
        memcpy(p, text, n_text);
        p += n_text;
    } else {
        memcpy(p, text, 251);
        memcpy(p + 251, "...", 3);
        p += 254;
    }
    *p = '\0';
    free(comments);
    return nou;
}

namespace {

// The running program's path without its extension, in double quotes when it holds a blank.
std::string CamiProgramaHistoria()
{
    char cami[MAX_PATH] = "";
    DWORD n = GetModuleFileNameA(nullptr, cami, sizeof cami);
    if (n == 0 || n >= sizeof cami) cami[0] = '\0';
    std::string s = NomSenseExtensio(cami);
    if (s.find(' ') != std::string::npos) s = "\"" + s + "\"";
    return s;
}

// Appends a comment line; false when out of memory (the comments are kept).
bool AfegeixLinia(char **comments, const std::string &text)
{
    char *nou = AfegeixLiniaComentari(*comments, text.c_str());
    if (!nou) return false;
    *comments = nou;
    return true;
}

} // namespace

int AfegeixHistoriaProcesComentaris(char **comments)
{
    if (!comments) return 0;
    std::string ordre = FormataMissatge(8045);
    // Appended piece by piece: GCC 12 misreads a chain of concatenations as an overrun (bug 105651).
    std::string programa = CamiProgramaHistoria();
    std::string prefix = PREFIX_COMENTARI_DOC;
    prefix.append(ordre).append(" ");
    std::string linia_programa = PREFIX_COMENTARI_DOC;
    linia_programa.append("   -> ").append(programa);
    if (*comments) {
        bool armat = false;
        const char *p = *comments;
        while (*p) {
            const char *fi = strchr(p, '\n');
            size_t n = fi ? size_t(fi - p) : strlen(p);
            std::string linia(p, n);
            if (!linia.empty() && linia.back() == '\r') linia.pop_back();
            if (armat) {
                armat = false;
                if (linia == linia_programa && HistoriaProcesAfegida) return 0;
            }
            if (linia.compare(0, prefix.size(), prefix) == 0) armat = true;
            p += n;
            if (*p) p++;
        }
    }
    char *treball = *comments ? strdup(*comments) : nullptr;
    if (*comments && !treball) return 1;
    if (!AfegeixLinia(&treball, FormataText("%s %s :", ordre.c_str(), DonaTextDataHoraActualAmbZona())) ||
        !AfegeixLinia(&treball, std::string("   -> ").append(programa))) {
        free(treball);
        return 1;
    }
    free(*comments);
    *comments = treball;
    HistoriaProcesAfegida = true;
    return 0;
}

char *AfegeixComentarisTolerancies(char *comments, float precision, float weed, float arc_snap, float undershoot,
                                   float node_snap, float dangle)
{
    int w = 0;
    for (unsigned id : {7026u, 7027u, 7028u, 7029u, 7030u, 7031u}) {
        int n = (int)FormataMissatge(id).size();
        if (n > w) w = n;
    }
    std::string lead = FormataMissatge(7032);
    int v = (int)lead.size();
    char *c = comments;
    std::string primera = FormataText("%*s %*s: %f", v, lead.c_str(), w, FormataMissatge(7026).c_str(), precision);
    char *nou = AfegeixLiniaComentari(c, primera.c_str());
    if (!nou) return nullptr;
    c = nou;
    struct {
        float valor;
        unsigned id;
    } altres[] = {{weed, 7027}, {arc_snap, 7029}, {undershoot, 7030}, {node_snap, 7028}, {dangle, 7031}};
    for (auto &a : altres) {
        if (a.valor == 0) continue;
        std::string l = FormataText("%*s %*s: %f", v, "", w, FormataMissatge(a.id).c_str(), a.valor);
        nou = AfegeixLiniaComentari(c, l.c_str());
        if (!nou) {
            free(c);
            return nullptr;
        }
        c = nou;
    }
    return c;
}

namespace {

// The whole of a file's bytes; false when it cannot be opened or read.
bool LlegeixFitxerSencer(const char *path, std::string &out)
{
    FILE *f = ObreFitxer(path, "rb");
    if (!f) return false;
    out.clear();
    char b[4096];
    size_t n;
    while ((n = fread(b, 1, sizeof b, f)) > 0) out.append(b, n);
    bool ok = !ferror(f);
    fclose(f);
    return ok;
}

// The lines of a text, each with its own line end.
std::vector<std::string> PartsEnLinies(const std::string &text)
{
    std::vector<std::string> l;
    size_t i = 0;
    while (i < text.size()) {
        size_t fi = text.find('\n', i);
        size_t n = fi == std::string::npos ? text.size() - i : fi - i + 1;
        l.push_back(text.substr(i, n));
        i += n;
    }
    return l;
}

bool ComencaAmbClau(const std::string &linia, const char *key)
{
    size_t n = strlen(key);
    return linia.compare(0, n, key) == 0;
}

// Whether a line ends the key lines, as the reader sees it: its first read (255 characters, up to a NUL)
// without its line ends is 12 characters or fewer. A key written past such a line could never be read.
bool TancaClausDoc(const std::string &linia)
{
    std::string l = linia.substr(0, 255);
    l.resize(strlen(l.c_str()));
    while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
    return l.size() <= 12;
}

std::string PerEscriure(const char *text)
{
    std::string s = text ? text : "";
    if (GanxoTextAFitxer) GanxoTextAFitxer(s.data());
    return s;
}

} // namespace

int EscriuTextDocAlCostat(const char *path, const char *text, bool text_mode)
{
    if (!path || !text) return 1;
    return EscriuTextDocAlCostat(path, text, strlen(text), text_mode);
}

int EscriuTextDocAlCostat(const char *path, const char *text, size_t llarg, bool text_mode)
{
    if (!path || !text) return 1;
    char temporal[MAX_PATH + 64];
    FILE *f = ObreFitxerAlCostat(path, temporal, sizeof temporal);
    if (!f) return 1;
    std::string disc;
    disc.reserve(llarg + llarg / 16);
    for (const char *p = text; p < text + llarg; p++) {
        if (text_mode && *p == '\n') disc += '\r';
        disc += *p;
    }
    bool ok = fwrite(disc.data(), 1, disc.size(), f) == disc.size();
    if (fflush(f) != 0 || ferror(f)) ok = false;
    if (fclose(f) != 0) ok = false;
    if (!ok) {
        EsborraFitxer(temporal);
        return 2;
    }
    return SubstitueixFitxer(path, temporal) == 0 ? 0 : 3;
}

int LlegeixValorDoc(const char *stem, const char *extension, const char *key, char *out, const char *def, int n)
{
    if (out) CopiaCadenaAcotada(out, def ? def : "", 255);
    std::string cami = std::string(stem ? stem : "") + (extension ? extension : "");
    FILE *f = ObreFitxer(cami.c_str(), "rb");
    if (!f) {
        MostraMissatgeErrorId(3, cami.c_str());
        return 1;
    }
    // Whole lines, read byte by byte: a NUL inside one must not make its end look like the start of the
    // next. Of each, what a line buffer of 255 characters holds as text is compared.
    std::string linia;
    int trobades = 0;
    for (int ch = getc(f); ch != EOF; ch = getc(f)) {
        linia.assign(1, (char)ch);
        while (ch != '\n' && (ch = getc(f)) != EOF) linia += (char)ch;
        if (TancaClausDoc(linia)) break;
        std::string l = linia.substr(0, 255);
        l.resize(strlen(l.c_str()));
        if (key && ComencaAmbClau(l, key) && ++trobades == n) {
            while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
            std::string valor = l.substr(14 < l.size() ? 14 : l.size());
            if (GanxoTextDeFitxer) GanxoTextDeFitxer(valor.data());
            if (out) CopiaCadenaAcotada(out, valor.c_str(), 255);
            fclose(f);
            return 0;
        }
    }
    fclose(f);
    return 2;
}

int EscriuValorDoc(const char *stem, const char *extension, const char *key, const char *value, int n)
{
    if (!key) return 1;
    std::string cami = std::string(stem ? stem : "") + (extension ? extension : "");
    std::string vell;
    if (!LlegeixFitxerSencer(cami.c_str(), vell)) return 1;
    // The lines kept are copied byte for byte; the new one gets the CR LF of text mode.
    std::string nova_linia = FormataText("%-12s: %s\r\n", key, PerEscriure(value).c_str());
    std::string nou;
    int trobades = 0;
    bool substituida = false, en_claus = true;
    for (const std::string &l : PartsEnLinies(vell)) {
        // Only the key lines before the first short one are the reader's: a new line goes there too.
        if (en_claus && TancaClausDoc(l)) {
            en_claus = false;
            if (!substituida) {
                if (!nou.empty() && nou.back() != '\n') nou += "\r\n";
                nou += nova_linia;
                substituida = true;
            }
        }
        if (en_claus && !substituida && ComencaAmbClau(l, key) && ++trobades == n) {
            nou += nova_linia;
            substituida = true;
        } else
            nou += l;
    }
    if (!nou.empty() && nou.back() != '\n') nou += "\r\n";
    if (!substituida) nou += nova_linia;
    // Every byte kept, NULs included.
    return EscriuTextDocAlCostat(cami.c_str(), nou.data(), nou.size(), false) == 0 ? 0 : 1;
}

int CanviaValorClauDoc(const char *path, const char *key, const char *value, bool report)
{
    if (!path || !key) return 1;
    std::string text;
    if (AccesFitxer(path, 0) == 0 && !LlegeixFitxerSencer(path, text)) {
        if (report) MostraMissatgeErrorId(19);
        return 1;
    }
    std::string linia = FormataText("%-*s: %s", AMPLADA_CLAU_DOC, key, value ? value : "");
    std::string nou;
    size_t n_clau = strlen(key), inici = std::string::npos, curta = std::string::npos;
    // The key is looked for, and a new line put, among the key lines the reader reads: those before the
    // first line of 12 characters or fewer.
    for (size_t i = 0; i < text.size(); i = text.find('\n', i), i = i == std::string::npos ? text.size() : i + 1) {
        size_t fi = text.find('\n', i);
        if (TancaClausDoc(text.substr(i, fi == std::string::npos ? std::string::npos : fi + 1 - i))) {
            curta = i;
            break;
        }
        if (text.compare(i, n_clau, key) == 0) {
            inici = i;
            break;
        }
    }
    if (text.empty())
        nou = linia;
    else if (inici != std::string::npos) {
        // The line runs to its LF, as the reader reads it; only the CRs right before the LF are its end.
        size_t fi = text.find('\n', inici);
        if (fi == std::string::npos) fi = text.size();
        while (fi > inici && text[fi - 1] == '\r') fi--;
        nou = text.substr(0, inici) + linia + text.substr(fi);
    } else {
        size_t fi = text.find_last_not_of("\r\n");
        if (fi == std::string::npos)
            nou = linia; // line ends only: a blank first line would hide the new one
        else if (curta != std::string::npos && curta <= fi)
            nou = text.substr(0, curta) + linia + "\r\n" + text.substr(curta);
        else
            nou = text.substr(0, fi + 1) + "\r\n" + linia;
    }
    if (EscriuTextDocAlCostat(path, nou.data(), nou.size(), false) != 0) {
        if (report) MostraMissatgeErrorId(53);
        return 1;
    }
    return 0;
}

int DonaSistemaReferenciaPerDefecte(char *system, char *units, double min_x, double max_x, double min_y,
                                    double max_y)
{
    char sr[80], un[66];
    DonaSistemaReferenciaPerDefecte(sr, un);
    bool pixels = _strnicmp(sr, "UTM-", 4) == 0 && strcmp(un, "m") == 0;
    for (double v : {min_x, max_x, min_y, max_y})
        if (!(v > -32000 && v < 32000)) pixels = false;
    if (pixels) {
        // Such an extent is one of image coordinates.
        strcpy(sr, "plane");
        strcpy(un, "pixels");
    }
    ConverteixAIdGeodes(sr, sizeof sr, nullptr, 0);
    if (system) CopiaCadenaAcotada(system, sr, 80);
    if (units) CopiaCadenaAcotada(units, un, 66);
    return 0;
}
