// Lists of texts.
#include "general/llistcad.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "general/cadenes.h"
#include "general/camins.h"
#include "general/codipag.h"
#include "general/datfitx.h"
#include "general/fitxer.h"
#include "general/formtext.h"
#include "general/missatge.h"
#include "general/stb.h"

namespace {

// Starting size of a compact text block and the least it grows by, so that a long run of short
// paths seldom calls realloc.
const uint32_t kBlocCompacte = 26000;

// Fills message text id with the file name, a null name standing as empty. The buffer holds the
// format, the name and 8 spare bytes, and is then cut to the length that snprintf reports; a
// negative result leaves an empty text.
void MostraErrorNomLlistcad(int id, const char *nom)
{
    const char *format = stb(0, id, 3);
    std::string text(strlen(format) + strlen(nom ? nom : "") + 8, '\0');
    int n = snprintf(text.data(), text.size(), format, nom ? nom : "");
    text.resize(n > 0 ? size_t(n) : 0);
    MostraMissatgeError(text.c_str());
}

// Reads one whole line, whatever its length; false at the end of the file.
bool LlegeixLinia(FILE *f, std::string *linia)
{
    linia->clear();
    // fgets hands over at most 511 characters at a time, so a line is put together from pieces
    // until one ends in a line break. A line of 1200 characters plus its break arrives as 511, 511
    // and 179.
    char buffer[512];
    while (fgets(buffer, sizeof buffer, f)) {
        linia->append(buffer);
        if (!linia->empty() && linia->back() == '\n') return true;
    }
    // A last line without a line break still counts as a line; an empty text here means that
    // nothing was left to read.
    return !linia->empty();
}

// A list line cleaned and made absolute against folder; false for a blank line. *valida is false when
// the line cannot be made into a path.
bool NetejaLinia(std::string linia, const char *directori, std::string *cami, bool *valida)
{
    *valida = true;
    // The order matters: the line break goes first so that blanks before it become outer blanks,
    // then the outer blanks so that quotes become the outermost characters, and blanks are trimmed
    // again because some may have stood inside the quotes.
    std::string b = linia;
    b.push_back(0);
    TreuSaltsDeLiniaFinals(b.data());
    TreuBlancsExtrems(b.data());
    TreuCometesExtremes(b.data());
    TreuBlancsExtrems(b.data());
    if (EsCadenaBuida(b.data())) return false;
    GanxoTextDeFitxer(b.data());
    // Going through c_str() cuts the text at its first NUL, since the helpers shorten it in place
    // without changing the size of the string object.
    std::string net = b.c_str();
    // ComposaCamiFitxer works in a path buffer; room is left for whatever the line holds.
    std::string buffer(std::max<size_t>(MAX_PATH, net.size() + strlen(directori) + 2) + 1, '\0');
    memcpy(buffer.data(), net.c_str(), net.size() + 1);
    if (!ComposaCamiFitxer(directori, buffer.data(), true)) {
        *valida = false;
        // True with *valida false means that the line has content but gives no path. *cami is left
        // as it was, so the caller must choose between refusing the line and using the raw text.
        return true;
    }
    *cami = buffer.c_str();
    return true;
}

// Gives the folder of the list file, the base against which its relative entries are read and
// written.
std::string DirectoriDeLlistcad(const char *nom_fitxer)
{
    char d[MAX_PATH];
    ExtreuDirectori(d, sizeof d, nom_fitxer);
    return d;
}

// Recomputes the elements of a compact list from element 0 after its block moved.
void RepuntaCompacta(char **llista, uint32_t n)
{
    // Needs element 0 to point at the new block already. The other starts follow from the text
    // lengths, which works because the texts lie in list order with one NUL between neighbours.
    for (uint32_t i = 1; i < n; i++) llista[i] = llista[i - 1] + strlen(llista[i - 1]) + 1;
}

// Bytes in use, from the start of element 0 to past the NUL of the last text. For "ab" and "c" the
// last text starts at offset 3, so the result is 3 + 1 + 1 = 5.
uint32_t UsatCompacta(char **llista, uint32_t n)
{
    if (!llista || n == 0) return 0;
    return uint32_t(llista[n - 1] + strlen(llista[n - 1]) + 1 - llista[0]);
}

// Appends to a compact list whose pointer array has room for *capacitat elements and whose block has
// *mida bytes; the block grows by at least creixement bytes.
bool AfegeixCompacta(const char *text, char ***llista, uint32_t *n, uint32_t *capacitat, uint32_t *mida,
                     uint32_t creixement, uint32_t pas_llista)
{
    // text must not point into the list's own block: growing may move that block before the copy
    // is taken. When memory runs out the list keeps its earlier texts and count, and stays usable.
    size_t llarg = strlen(text) + 1;
    uint32_t usat = UsatCompacta(*llista, *n);
    if (*n == *capacitat) {
        char **nova = (char **)realloc(*llista, (*capacitat + pas_llista) * sizeof(char *));
        if (!nova) return false;
        *llista = nova;
        *capacitat += pas_llista;
    }
    char *bloc = *n ? (*llista)[0] : nullptr;
    // With 26000 bytes allocated, 25990 used and a text of 20 bytes with its NUL, 26010 passes the
    // limit and the block grows to 52000. Taking the larger of the step and the text length makes
    // one growth enough for any text.
    if (!bloc || usat + llarg >= *mida) {
        uint32_t nova_mida = *mida + std::max<uint32_t>(creixement, (uint32_t)llarg);
        if (!bloc) nova_mida = std::max<uint32_t>(creixement, (uint32_t)llarg);
        char *nou = (char *)realloc(bloc, nova_mida);
        if (!nou) return false;
        *mida = nova_mida;
        // realloc may have moved the block, which leaves the element pointers aimed at the old
        // place. They are rebuilt before anything reads them.
        if (*n) {
            (*llista)[0] = nou;
            RepuntaCompacta(*llista, *n);
        }
        bloc = nou;
    }
    memcpy(bloc + usat, text, llarg);
    (*llista)[*n] = bloc + usat;
    (*n)++;
    return true;
}

// Adds a heap copy of text, so the caller keeps its own. The pointer array grows by pas elements
// when full, and *llista is updated at once, so a failing strdup afterwards still leaves a valid
// list with its old count.
bool AfegeixSeparada(const char *text, char ***llista, uint32_t *n, uint32_t *capacitat, uint32_t pas)
{
    if (*n == *capacitat) {
        char **nova = (char **)realloc(*llista, (*capacitat + pas) * sizeof(char *));
        if (!nova) return false;
        *llista = nova;
        *capacitat += pas;
    }
    char *copia = strdup(text);
    if (!copia) return false;
    (*llista)[(*n)++] = copia;
    return true;
}

// Folders, hidden and system files are let into the search results; Recull then sorts out the
// folders by their attribute.
const unsigned kMascaraTot = _A_SUBDIR | _A_HIDDEN | _A_SYSTEM;

// Collects the files of one pattern (and its sub-folders); afegeix adds one absolute path.
template <class Afegeix, class Progres>
bool Recull(const std::string &patro, bool recursiu, Afegeix &afegeix, Progres &progres)
{
    // The pattern is split at its last separator of either kind, and that same character joins the
    // paths built later. Without a separator the folder part stays empty and the search runs on
    // the bare name.
    std::string directori, nom_patro;
    size_t tall = patro.find_last_of("\\/");
    directori = tall == std::string::npos ? std::string() : patro.substr(0, tall);
    nom_patro = tall == std::string::npos ? patro : patro.substr(tall + 1);
    char sep = tall == std::string::npos ? '\\' : patro[tall];
    std::string cerca = patro;
    bool es_directori = false;
    BLOC_CERCA_FITXER bloc;
    memset(&bloc, 0, sizeof bloc);
    if (CercaPrimerFitxerBloc(patro.c_str(), &bloc, kMascaraTot) == 0) {
        // Comparing the found name with the last part of the pattern tells a named folder from a
        // wildcard that happens to match one. "C:\data" becomes a search for "C:\data\*.*", while
        // "*.txt" that meets a folder "old.txt" stays a file pattern.
        if ((bloc.dades.attrib & _A_SUBDIR) && !EsNomPuntOPuntPunt(bloc.dades.name) && lstrcmpiA(bloc.dades.name, nom_patro.c_str()) == 0) {
            // The pattern names a folder: all its files.
            es_directori = true;
            directori = patro;
            nom_patro = "*.*";
            cerca = directori + sep + nom_patro;
        }
        TancaCercaFitxerBloc(&bloc);
    }
    progres(cerca.c_str());
    memset(&bloc, 0, sizeof bloc);
    for (int r = CercaPrimerFitxerBloc(cerca.c_str(), &bloc, kMascaraTot); r == 0; r = CercaSeguentFitxerBloc(&bloc)) {
        if (bloc.dades.attrib & _A_SUBDIR) continue;
        char cami[MAX_PATH], absolut[MAX_PATH];
        CopiaCadenaAcotada(cami, bloc.dades.name, sizeof cami);
        // Search results carry the bare name, so the folder is put before it. Should no absolute
        // path come out, the composed path is added as it is.
        if (!directori.empty()) ComposaCamiFitxer((directori + sep).c_str(), cami, false);
        if (!DonaCamiAbsolut(absolut, cami)) CopiaCadenaAcotada(absolut, cami, sizeof absolut);
        if (!afegeix(absolut)) {
            TancaCercaFitxerBloc(&bloc);
            // A false from afegeix means out of memory. The open search is closed first, and the
            // false then travels up through the recursive calls.
            return false;
        }
    }
    TancaCercaFitxerBloc(&bloc);
    if (!recursiu) return true;
    // Sub-folders need a search of their own with "*.*", because a pattern such as "*.txt" would
    // miss folders whose names do not match it.
    std::string tots = directori.empty() ? std::string("*.*") : directori + sep + "*.*";
    // The names are gathered and the search closed before descending, so no search stays open
    // during the recursion, however deep the tree is.
    std::vector<std::string> subdirectoris;
    memset(&bloc, 0, sizeof bloc);
    for (int r = CercaPrimerFitxerBloc(tots.c_str(), &bloc, kMascaraTot); r == 0; r = CercaSeguentFitxerBloc(&bloc))
        if ((bloc.dades.attrib & _A_SUBDIR) && !EsNomPuntOPuntPunt(bloc.dades.name))
            subdirectoris.push_back(directori.empty() ? std::string(bloc.dades.name) : directori + sep + bloc.dades.name);
    TancaCercaFitxerBloc(&bloc);
    for (const std::string &sub : subdirectoris) {
        // A folder given by name passes on as a folder name, which the next call widens to its
        // files. Otherwise the name pattern is carried down: "C:\data\*.txt" with sub-folder "old"
        // goes on as "C:\data\old\*.txt".
        std::string seguent = es_directori ? sub : sub + sep + nom_patro;
        if (!Recull(seguent, true, afegeix, progres)) return false;
    }
    return true;
}

} // namespace

// Reads the list file into separate strings, skipping blank lines. Null means failure, already
// reported; a file without entries gives a non-null list with count 0. The caller releases the
// list with AlliberaLlistaCadenesSeparades.
char **LlegeixLiniesFitxer(const char *nom_fitxer, uint32_t *n)
{
    if (n) *n = 0;
    FILE *f = ObreFitxer(nom_fitxer, "rt");
    if (!f) {
        MostraErrorNomLlistcad(3, nom_fitxer);
        return nullptr;
    }
    std::string directori = DirectoriDeLlistcad(nom_fitxer);
    uint32_t capacitat = 10, compte = 0;
    char **llista = (char **)malloc(capacitat * sizeof(char *));
    std::string linia, cami;
    bool ok = llista != nullptr;
    while (ok && LlegeixLinia(f, &linia)) {
        bool valida;
        if (!NetejaLinia(linia, directori.c_str(), &cami, &valida)) continue;
        if (!valida) cami = linia; // kept as read; only the compact reader refuses such a line
        ok = AfegeixSeparada(cami.c_str(), &llista, &compte, &capacitat, 10);
    }
    fclose(f);
    if (!ok) {
        AlliberaLlistaCadenesSeparades(llista, compte);
        MostraErrorMancaMemoria();
        return nullptr;
    }
    if (n) *n = compte;
    return llista;
}

// Reads the list file into the compact form. Unlike LlegeixLiniesFitxer it gives up on the whole
// file at the first line that makes no path. *mida_bloc receives the allocated size, which later
// calls that append need.
char **LlegeixLlistaNomsFitxers(const char *nom_fitxer, uint32_t *n, uint32_t *mida_bloc)
{
    if (n) *n = 0;
    if (mida_bloc) *mida_bloc = 0;
    FILE *f = ObreFitxer(nom_fitxer, "rt");
    if (!f) {
        MostraErrorNomLlistcad(3, nom_fitxer);
        return nullptr;
    }
    std::string directori = DirectoriDeLlistcad(nom_fitxer);
    uint32_t capacitat = 100, compte = 0, mida = 0;
    char **llista = (char **)malloc(capacitat * sizeof(char *));
    char *bloc = (char *)malloc(kBlocCompacte);
    bool ok = llista && bloc;
    if (ok) {
        // Element 0 holds the block even before there is a text, so a list with count 0 still
        // releases its block through AlliberaLlistaCadenesCompacta.
        llista[0] = bloc;
        mida = kBlocCompacte;
    } else {
        free(bloc);
    }
    std::string linia, cami;
    bool format = true;
    while (ok && format && LlegeixLinia(f, &linia)) {
        bool valida;
        if (!NetejaLinia(linia, directori.c_str(), &cami, &valida)) continue;
        if (!valida) {
            format = false;
            break;
        }
        // AfegeixCompacta takes a count of 0 to mean that there is no block yet and would allocate
        // another, so the first text is placed by hand. A path of 25999 characters needs 26000
        // bytes, meets the limit, and the block is enlarged to 52000.
        if (compte == 0) {
            // The first text goes at the start of the block allocated above.
            if (cami.size() + 1 >= mida) {
                char *nou = (char *)realloc(llista[0], cami.size() + 1 + kBlocCompacte);
                if (!nou) {
                    ok = false;
                    break;
                }
                llista[0] = nou;
                mida = (uint32_t)cami.size() + 1 + kBlocCompacte;
            }
            memcpy(llista[0], cami.c_str(), cami.size() + 1);
            compte = 1;
            continue;
        }
        ok = AfegeixCompacta(cami.c_str(), &llista, &compte, &capacitat, &mida, kBlocCompacte, 100);
    }
    fclose(f);
    if (!ok || !format) {
        if (llista) free(llista[0]);
        free(llista);
        if (!format) MostraErrorNomLlistcad(128, nom_fitxer);
        else MostraErrorMancaMemoria();
        return nullptr;
    }
    if (n) *n = compte;
    if (mida_bloc) *mida_bloc = mida;
    return llista;
}

// Gives the first line that is not blank as a heap text owned by the caller. Null comes with a
// message when the file cannot be opened or memory runs out, and without one when the file holds
// just blank lines.
char *LlegeixPrimeraLiniaFitxer(const char *nom_fitxer)
{
    FILE *f = ObreFitxer(nom_fitxer, "rt");
    if (!f) {
        MostraErrorNomLlistcad(3, nom_fitxer);
        return nullptr;
    }
    std::string directori = DirectoriDeLlistcad(nom_fitxer);
    std::string linia, cami;
    char *resultat = nullptr;
    while (LlegeixLinia(f, &linia)) {
        bool valida;
        if (!NetejaLinia(linia, directori.c_str(), &cami, &valida)) continue;
        if (!valida) cami = linia;
        resultat = strdup(cami.c_str());
        if (!resultat) MostraErrorMancaMemoria();
        break;
    }
    fclose(f);
    return resultat;
}

// Writes one entry per line, absolute or relative to the folder of the list file, in the form that
// the readers above undo. After a write error the file stays behind with what was written so far.
int EscriuLlistaNomsFitxers(const char *nom_fitxer, char **noms, uint32_t n, int absoluts)
{
    FILE *f = ObreFitxer(nom_fitxer, "wt");
    if (!f) {
        MostraErrorNomLlistcad(51, nom_fitxer);
        return 1;
    }
    std::string directori = DirectoriDeLlistcad(nom_fitxer);
    for (uint32_t i = 0; i < n; i++) {
        // Room for the quotes that an entry with blanks gets.
        char entrada[MAX_PATH + 2];
        if (absoluts) {
            if (!DonaCamiAbsolut(entrada, noms[i])) CopiaCadenaAcotada(entrada, noms[i], MAX_PATH);
        } else {
            CopiaCadenaAcotada(entrada, noms[i], MAX_PATH);
            // The relative form is worked out in a copy, so that entrada keeps the original name
            // when DonaCamiRelatiu reports no success.
            char relatiu[MAX_PATH];
            CopiaCadenaAcotada(relatiu, entrada, sizeof relatiu);
            if (DonaCamiRelatiu(directori.c_str(), relatiu)) CopiaCadenaAcotada(entrada, relatiu, MAX_PATH);
        }
        TreuBlancsExtrems(entrada);
        PosaCometesSiTeEspais(entrada);
        GanxoTextAFitxer(entrada);
        if (fputs(entrada, f) < 0 || fputc('\n', f) == EOF) {
            fclose(f);
            MostraErrorNomLlistcad(40, nom_fitxer);
            return 1;
        }
    }
    // Buffered text may reach the disk only at closing, so a full disk can show up here after
    // successful writes.
    if (fclose(f) != 0) {
        MostraErrorNomLlistcad(40, nom_fitxer);
        return 1;
    }
    return 0;
}

// Makes a list of one text whose block fits exactly. Both allocations are tested together because
// free accepts the null one.
char **CreaLlistaCadenesCompacta(const char *text, uint32_t *n, uint32_t *mida_bloc)
{
    size_t llarg = strlen(text) + 1;
    char **llista = (char **)malloc(sizeof(char *));
    char *bloc = (char *)malloc(llarg);
    if (!llista || !bloc) {
        free(llista);
        free(bloc);
        MostraErrorMancaMemoria();
        return nullptr;
    }
    memcpy(bloc, text, llarg);
    llista[0] = bloc;
    if (n) *n = 1;
    if (mida_bloc) *mida_bloc = (uint32_t)llarg;
    return llista;
}

int AfegeixALlistaCadenesCompacta(const char *text, char ***llista, uint32_t *n, uint32_t *mida_bloc)
{
    if (!*llista || *n == 0) {
        uint32_t mida = 0;
        char **nova = CreaLlistaCadenesCompacta(text, n, &mida);
        if (!nova) return 1;
        free(*llista);
        *llista = nova;
        if (mida_bloc) *mida_bloc = mida;
        return 0;
    }
    // The caller keeps no capacity: the pointer array grows by one.
    uint32_t capacitat = *n;
    // Without a size from the caller the bytes in use stand in for it, which makes the block count
    // as full and forces it to grow. A list holding "ab" in 3 bytes that gets "cde" grows to 3 + 4
    // = 7.
    uint32_t mida = mida_bloc ? *mida_bloc : UsatCompacta(*llista, *n);
    if (!AfegeixCompacta(text, llista, n, &capacitat, &mida, (uint32_t)strlen(text) + 1, 1)) {
        MostraErrorMancaMemoria();
        return 1;
    }
    if (mida_bloc) *mida_bloc = mida;
    return 0;
}

// Adds a copy of one text to a separate-strings list; a null list starts a new one whatever *n
// held. The array grows by one pointer per call, as the caller keeps no capacity.
int AfegeixCadenaALlista(const char *text, char ***llista, uint32_t *n)
{
    if (!*llista) *n = 0;
    uint32_t capacitat = *n;
    if (!AfegeixSeparada(text, llista, n, &capacitat, 1)) {
        MostraErrorMancaMemoria();
        return 1;
    }
    return 0;
}

// Stops at the first failure; texts added before it stay in the list and in the count.
int AfegeixCadenesALlista(char **texts, uint32_t n_texts, char ***llista, uint32_t *n)
{
    for (uint32_t i = 0; i < n_texts; i++)
        if (AfegeixCadenaALlista(texts[i], llista, n)) return 1;
    return 0;
}

// Removes the first entry that names the same file and keeps the order of the rest. It fits
// separate strings alone, because it frees the element itself.
int TreuFitxerDeLlista(const char *nom_fitxer, char ***llista, uint32_t *n)
{
    if (!*llista || *n == 0) return 1;
    for (uint32_t i = 0; i < *n; i++) {
        if (EsMateixFitxer(nom_fitxer, (*llista)[i], 0, nullptr) != 1) continue;
        free((*llista)[i]);
        // Closes the gap: with 4 entries and a match at index 1, the 2 pointers after it move
        // down.
        memmove(*llista + i, *llista + i + 1, (*n - i - 1) * sizeof(char *));
        (*n)--;
        if (*n == 0) {
            // An emptied list goes back to a null pointer, which the functions that add texts take
            // as a fresh start. For the others a failed shrink does no harm, as the larger array
            // remains valid.
            free(*llista);
            *llista = nullptr;
        } else {
            char **menor = (char **)realloc(*llista, *n * sizeof(char *));
            if (menor) *llista = menor;
        }
        return 0;
    }
    return 1;
}

// Compares each entry with those before it, so the time grows with the square of n. For A, B, C,
// B, A the pair at 3 and 1 is met first and the result is 1, not 0.
int CercaFitxerRepetitLlista(char **llista, uint32_t n)
{
    if (!llista || n < 2) return -1;
    for (uint32_t i = 1; i < n; i++)
        for (uint32_t j = 0; j < i; j++)
            if (EsMateixFitxer(llista[i], llista[j], 1, nullptr) == 1) return (int)j;
    return -1;
}

void AlliberaLlistaCadenesSeparades(char **llista, uint32_t n)
{
    if (!llista) return;
    for (uint32_t i = 0; i < n; i++) free(llista[i]);
    free(llista);
}

// Two calls to free are enough, since the texts share the block at element 0. That element must
// therefore be valid even when the count is 0.
void AlliberaLlistaCadenesCompacta(char **llista)
{
    if (!llista) return;
    free(llista[0]);
    free(llista);
}

// Appends to a separate-strings list, or starts one when *llista is null. No match is no error:
// the result is 0 and the list is unchanged. When memory runs out, the files found so far stay in
// the list.
int AfegeixFitxersALlista(char ***llista, uint32_t *n, const char *patro, int recursiu)
{
    if (!*llista) *n = 0;
    uint32_t capacitat = *n;
    auto afegeix = [&](const char *cami) { return AfegeixSeparada(cami, llista, n, &capacitat, 10); };
    auto progres = [](const char *) {};
    if (!Recull(patro, recursiu != 0, afegeix, progres)) {
        MostraErrorMancaMemoria();
        return 1;
    }
    return 0;
}

int AfegeixFitxersALlistaCompacta(char ***llista, uint32_t *n, uint32_t *mida_bloc, const char *patro, int recursiu,
                                  void *argument1, void *argument2, PROGRES_LLISTA_FITXERS progres)
{
    if (!*llista) *n = 0;
    uint32_t capacitat = *n;
    uint32_t mida = *n ? (mida_bloc ? *mida_bloc : UsatCompacta(*llista, *n)) : 0;
    auto afegeix = [&](const char *cami) {
        return AfegeixCompacta(cami, llista, n, &capacitat, &mida, kBlocCompacte, 100);
    };
    // Recull calls this once for each folder it searches, before reading it, so the user can
    // follow a long recursive search.
    auto avisa = [&](const char *cerca) {
        if (!progres) return;
        std::string text = std::string(stb(0, 1172, 3)) + " " + cerca + "...";
        progres(argument1, argument2, text.c_str());
    };
    bool ok = Recull(patro, recursiu != 0, afegeix, avisa);
    // Handed back even after a failure, because texts added before it may already have enlarged
    // the block and the caller's old size would be wrong.
    if (mida_bloc) *mida_bloc = mida;
    if (!ok) {
        MostraErrorMancaMemoria();
        return 1;
    }
    return 0;
}
