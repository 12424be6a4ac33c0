// The profile cache and the text of profile files.
#include "general/ini.h"
#include "general/ini_ambit.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <deque>
#include <map>
#include <set>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>
#ifdef _WIN32
#include <io.h>
#endif

#include "general/cadenes.h"
#include "general/camins.h"
#include "general/carac.h"
#include "general/codipag.h"
#include "general/copiafit.h"
#include "general/datfitx.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "compat/paths.h"
#include "general/directori.h"
#include "general/docxml.h"
#include "general/nomfitx.h"
#include "general/temporal.h"


// What this process changed in a cached file since reading it: at write-back, everything else is taken
// from the file as it is then, so that another process's writes in the meantime are kept.
struct CANVIS_INI {
    std::set<std::string> seccions; // folded names of sections deleted or replaced whole
    // Folded "section\nkey" -> the value as read (absent: false), for the question on a conflict.
    std::map<std::string, std::pair<bool, std::string>> claus;
};

// The sections read from a file keep their key arrays and text blocks in a few large pieces owned by the
// file's entry instead of two allocations each: with many small sections, those allocations and the fresh
// memory they touch were most of the time of reading. The text blocks are laid out in the file's own text,
// over the part already parsed; the key arrays go to pieces that grow twice at a time. A section changed
// later moves to blocks of its own; an array or block inside a piece is never freed or resized alone.
struct MEMORIA_INI {
    std::vector<std::pair<char *, size_t>> trossos; // pieces of key arrays
    size_t usat = 0;                                 // in the last of them
    size_t primer = 1024;                            // the size of the first: about the file's size
    std::vector<std::pair<char *, size_t>> textos;   // file texts read, with their capacity
    char *escriptura = nullptr; // where the next text block goes in the last file text
    char *fi_text = nullptr;
    void *Reserva(size_t n);
    void Adopta(char *text, size_t mida, size_t capacitat);
    ~MEMORIA_INI();
};

namespace {

const uint32_t kMaximFitxers = 3128;
// The largest piece of key arrays: pieces this small come from the heap and are used again when freed,
// where a larger one is mapped afresh, and every page of it then costs a fault.
const size_t kMidaTros = 1u << 20;
const uint32_t kCreixementCache = 20;
const char kSentinella[] = "@#&%$|``|$%&#@";
const char kModul[] = "..\\..\\..\\..\\..\\include\\general\\ini";
const char kContacteSuport[] = "Talvera technical support";

FITXER_INI *g_fitxers = nullptr;
uint32_t g_n_fitxers = 0;
uint32_t g_capacitat = 0;
uint32_t g_pista = 0;
bool g_registrat_sortida = false;
std::string g_text_seccions; // result of TextSeccionsINI
// The text of an XML node being opened as a profile: read in place of a file by LlegeixFitxerINI.
const std::string *g_text_node_xml = nullptr;

// Every piece of every MEMORIA_INI, start -> end: whether a section's array or block is its own.
std::map<uintptr_t, uintptr_t> g_trossos;
// Sections and keys moved within their arrays by merges and removals of duplicates.
uint64_t g_registres_moguts = 0;
// Profile files read from disk (not from an XML node): what the cache saves is counted against this.
uint64_t g_fitxers_llegits = 0;
// The key array that each section being read fills before its keys go to the file's pieces.
CLAU_INI *g_claus_lectura = nullptr;
uint32_t g_capacitat_lectura = 0;

// Large blocks (file texts, section arrays, pieces of key arrays) of entries dropped, kept for the reads
// that follow. The C library hands such blocks back to the system when they are freed, and every page of a
// block then asked for again costs a fault: with a large profile read again and again (or two read in turn),
// those faults were most of the time of reading, and grew faster than the file. The sizes are powers of
// two from kBlocReservable, so that a block fits any later request of its size; a block unused while
// kLecturesReserva more large files are read is freed, and the reserve never holds more than kMaximReserva.
const size_t kBlocReservable = 1u << 20;
const size_t kMaximReserva = size_t(64) << 20;
const uint64_t kLecturesReserva = 4;
struct BlocReserva {
    char *p;
    size_t mida;
    uint64_t lectura; // the file read when it was kept
};
std::vector<BlocReserva> g_reserva;
size_t g_mida_reserva = 0;
uint64_t g_lectures = 0; // large files read
std::map<uintptr_t, size_t> g_blocs_donats; // blocks handed out from here, with their size

size_t MidaBlocReserva(size_t n)
{
    size_t m = kBlocReservable;
    while (m < n && m < (SIZE_MAX >> 1)) m <<= 1;
    return m;
}

// A block of at least n bytes; *mida gets its size. Small requests go straight to the heap.
void *PrenBloc(size_t n, size_t *mida)
{
    if (n < kBlocReservable / 2) {
        *mida = n;
        return malloc(n ? n : 1);
    }
    size_t m = MidaBlocReserva(n);
    char *p = nullptr;
    for (size_t i = g_reserva.size(); i-- > 0;)
        if (g_reserva[i].mida == m) {
            p = g_reserva[i].p;
            g_mida_reserva -= m;
            g_reserva.erase(g_reserva.begin() + (ptrdiff_t)i);
            break;
        }
    if (!p) p = (char *)malloc(m);
    if (!p) return nullptr;
    g_blocs_donats[(uintptr_t)p] = m;
    *mida = m;
    return p;
}

void AlliberaReservaVella(bool tota)
{
    for (size_t i = g_reserva.size(); i-- > 0;)
        if (tota || g_reserva[i].lectura + kLecturesReserva < g_lectures) {
            free(g_reserva[i].p);
            g_mida_reserva -= g_reserva[i].mida;
            g_reserva.erase(g_reserva.begin() + (ptrdiff_t)i);
        }
}

// Frees a block of PrenBloc (or of the heap): one of the reserve's sizes is kept for the next reads.
void DeixaBloc(void *p)
{
    if (!p) return;
    auto it = g_blocs_donats.find((uintptr_t)p);
    if (it == g_blocs_donats.end()) {
        free(p);
        return;
    }
    size_t m = it->second;
    g_blocs_donats.erase(it);
    // The oldest blocks make room first.
    while (!g_reserva.empty() && g_mida_reserva + m > kMaximReserva) {
        free(g_reserva.front().p);
        g_mida_reserva -= g_reserva.front().mida;
        g_reserva.erase(g_reserva.begin());
    }
    if (m > kMaximReserva) {
        free(p);
        return;
    }
    g_reserva.push_back({(char *)p, m, g_lectures});
    g_mida_reserva += m;
}

// A block of PrenBloc grown to n bytes, its first `usat` bytes kept; null (the old one still whole) on failure.
void *CreixBloc(void *p, size_t usat, size_t n, size_t *mida)
{
    void *nou = PrenBloc(n, mida);
    if (!nou) return nullptr;
    if (p && usat) memcpy(nou, p, usat);
    DeixaBloc(p);
    return nou;
}

bool EnMemoriaLectura(const void *p)
{
    auto it = g_trossos.upper_bound((uintptr_t)p);
    if (it == g_trossos.begin()) return false;
    --it;
    return (uintptr_t)p < it->second;
}

// Frees a section's array or block unless it lies in the pieces of a file read.
void AlliberaPropi(void *p)
{
    if (p && !EnMemoriaLectura(p)) free(p);
}

// ---- small helpers ----

bool EsBlanc(char c) { return c == ' ' || c == '\t'; }
bool EsBlancOSalt(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

void MostraErrorId(int id) { MostraMissatgeError(stb(0, id, 3)); }

std::string Formata(const char *format, const char *a, const char *b = "")
{
    std::string s(strlen(format) + strlen(a) + strlen(b) + 32, '\0');
    int n = snprintf(s.data(), s.size(), format, a, b);
    s.resize(n > 0 ? size_t(n) : 0);
    return s;
}

void MostraErrorNom(int id, const char *nom) { MostraMissatgeError(Formata(stb(0, id, 3), nom ? nom : "").c_str()); }

void RegistraSortida()
{
    if (g_registrat_sortida) return;
    g_registrat_sortida = true;
    atexit(AlliberaCacheINI);
}

char Majuscula(char c) { return GanxoMajuscula ? GanxoMajuscula(c) : (char)toupper((unsigned char)c); }

// The folding of the installed case hook as a table, when the hook is one of the system's own, which fold
// each byte by fixed lists; null for any other hook, which is then called for each byte (it may hold state).
GANXO_CAS g_taula_cas_de = nullptr;
const unsigned char *g_taula_cas = nullptr;

inline const unsigned char *TaulaCas()
{
    if (GanxoMajuscula != g_taula_cas_de) {
        g_taula_cas_de = GanxoMajuscula;
        g_taula_cas = GanxoMajuscula == MajusculaAmbAccents ? TaulaMajusculesAmbAccents()
                      : GanxoMajuscula == MajusculaOEM     ? TaulaMajusculesOEM()
                                                           : nullptr;
    }
    return g_taula_cas;
}

// Names compare without regard to case.
int ComparaNoms(const char *a, uint32_t la, const char *b, uint32_t lb)
{
    uint32_t n = std::min(la, lb);
    if (const unsigned char *t = TaulaCas()) {
        for (uint32_t i = 0; i < n; i++) {
            if (a[i] == b[i]) continue;
            unsigned char ca = t[(unsigned char)a[i]], cb = t[(unsigned char)b[i]];
            if (ca != cb) return ca < cb ? -1 : 1;
        }
        return la < lb ? -1 : la > lb ? 1 : 0;
    }
    for (uint32_t i = 0; i < n; i++) {
        // Names of one file share long beginnings: equal bytes need no folding.
        if (a[i] == b[i]) continue;
        unsigned char ca = (unsigned char)Majuscula(a[i]), cb = (unsigned char)Majuscula(b[i]);
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return la < lb ? -1 : la > lb ? 1 : 0;
}

bool NomsIguals(const char *a, const char *b)
{
    return ComparaNoms(a, (uint32_t)strlen(a), b, (uint32_t)strlen(b)) == 0;
}

// Narrows [inici, fi) to its text without blanks (and line ends) at either end.
void Retallat(const char *&inici, const char *&fi, bool salts)
{
    while (inici < fi && (salts ? EsBlancOSalt(*inici) : EsBlanc(*inici))) inici++;
    while (fi > inici && (salts ? EsBlancOSalt(fi[-1]) : EsBlanc(fi[-1]))) fi--;
}

std::string Retalla(const char *inici, const char *fi, bool salts)
{
    Retallat(inici, fi, salts);
    return std::string(inici, fi);
}

// A value as stored: trimmed, and without the quotes that enclose a text longer than two characters.
std::string ValorSenseCometes(std::string v)
{
    if (v.size() > 2 && ((v.front() == '"' && v.back() == '"') || (v.front() == '\'' && v.back() == '\'')))
        return v.substr(1, v.size() - 2);
    return v;
}

bool CalenCometes(const char *v, uint32_t n)
{
    if (n == 0) return false;
    if (EsBlanc(v[0]) || EsBlanc(v[n - 1])) return true;
    if (v[0] == '"' && v[n - 1] == '"') return true;
    if (v[0] == '\'' && v[n - 1] == '\'') return true;
    return false;
}

std::string ValorEscrit(const char *v, uint32_t n)
{
    if (CalenCometes(v, n)) return "\"" + std::string(v, n) + "\"";
    return std::string(v, n);
}

// A key line as written. A name that begins with ';' or '[' gets a blank in front, so that it is read
// back as a key and not as a comment or a section header.
std::string LiniaClau(const CLAU_INI *c)
{
    std::string t;
    if (c->llarg_nom && (c->nom[0] == ';' || c->nom[0] == '[')) t += ' ';
    t.append(c->nom, c->llarg_nom);
    t += '=';
    t += ValorEscrit(c->valor, c->llarg_valor);
    return t;
}

// Comment lines as written. Text that followed a section header on its line becomes a line of its own,
// where it could read back as a key or a header: such a line is written as a comment line.
std::string LiniesComentari(const char *text, uint32_t n)
{
    std::string t;
    const char *fi = text + n;
    for (const char *l = text; l < fi;) {
        const char *fl = (const char *)memchr(l, '\n', size_t(fi - l));
        if (!fl) fl = fi;
        if (*l != ';' && l < fl && (*l == '[' || memchr(l, '=', size_t(fl - l)))) t += ';';
        t.append(l, fl);
        if (fl < fi) t += '\n';
        l = fl < fi ? fl + 1 : fi;
    }
    return t;
}

// A comment as stored: the lines trimmed as a whole; empty for none.
std::string Comentari(const char *inici, const char *fi) { return Retalla(inici, fi, true); }

// ---- section records ----

// Sections a cached file gained wait at the end of its array, found through their folded names, and go
// to their sorted places only when something needs the whole array sorted: writing many new sections then
// moves none of the others and compares no names along a search. Held beside the entry, by its cache key
// (which stays put while entries move).
struct AfegidesINI {
    uint32_t n = 0; // the last n sections of the array
    bool indexades = false;
    GANXO_CAS plegador = nullptr; // the folding the index was made with
    std::unordered_map<std::string, uint32_t> index;
};
std::unordered_map<const char *, AfegidesINI> g_afegides;

void AlliberaSeccio(SECCIO_INI *s)
{
    AlliberaPropi(s->bloc);
    AlliberaPropi(s->claus);
    memset(s, 0, sizeof *s);
}

void AlliberaEntrada(FITXER_INI *f)
{
    delete f->canvis;
    for (uint32_t i = 0; i < f->n_seccions; i++) AlliberaSeccio(&f->seccions[i]);
    delete f->memoria;
    DeixaBloc(f->seccions);
    if (f->clau) g_afegides.erase(f->clau);
    free(f->clau);
    free(f->cami);
    free(f->text_final);
    if (f->font_xml) {
        free(f->font_xml->prefix);
        free(f->font_xml->xpath);
        free(f->font_xml);
    }
    memset(f, 0, sizeof *f);
}

// Binary search of a key by name; *pos gets the insertion place (after equal names).
int32_t CercaClau(const SECCIO_INI *s, const char *nom, uint32_t llarg, uint32_t *pos)
{
    uint32_t lo = 0, hi = s->n_claus;
    int32_t trobat = -1;
    while (lo < hi) {
        uint32_t m = (lo + hi) / 2;
        int c = ComparaNoms(nom, llarg, s->claus[m].nom, s->claus[m].llarg_nom);
        if (c == 0) trobat = (int32_t)m;
        // Equal names lie together: any of them leads to the first, unless the insertion place is asked.
        if (c == 0 && !pos) break;
        if (c < 0) hi = m;
        else lo = m + 1;
    }
    if (pos) *pos = lo;
    if (trobat >= 0) {
        // The first of the equal names.
        while (trobat > 0 && ComparaNoms(nom, llarg, s->claus[trobat - 1].nom, s->claus[trobat - 1].llarg_nom) == 0)
            trobat--;
    }
    return trobat;
}

AfegidesINI *Afegides(const FITXER_INI *f)
{
    if (!f->clau) return nullptr;
    auto it = g_afegides.find(f->clau);
    return it != g_afegides.end() && it->second.n ? &it->second : nullptr;
}

std::string NomPlegat(const char *nom, uint32_t llarg)
{
    std::string t(nom, llarg);
    for (char &c : t) c = Majuscula(c);
    return t;
}

int32_t CercaAfegida(const FITXER_INI *f, AfegidesINI *a, const char *nom, uint32_t llarg)
{
    uint32_t primera = f->n_seccions - std::min(a->n, f->n_seccions);
    if (!a->indexades || a->plegador != GanxoMajuscula) {
        a->index.clear();
        for (uint32_t k = primera; k < f->n_seccions; k++)
            a->index.emplace(NomPlegat(f->seccions[k].nom, f->seccions[k].llarg_nom), k);
        a->indexades = true;
        a->plegador = GanxoMajuscula;
    }
    auto it = a->index.find(NomPlegat(nom, llarg));
    if (it == a->index.end() || it->second >= f->n_seccions) return -1;
    const SECCIO_INI &s = f->seccions[it->second];
    return ComparaNoms(nom, llarg, s.nom, s.llarg_nom) == 0 ? (int32_t)it->second : -1;
}

// The array sorted whole again.
void OrdenaSeccions(FITXER_INI *f);
void OrdenaAfegides(FITXER_INI *f)
{
    if (Afegides(f)) OrdenaSeccions(f);
}

// *pos (the sorted place, after equal names) is asked for only when no section waits at the end.
int32_t CercaSeccio(FITXER_INI *f, const char *nom, uint32_t llarg, uint32_t *pos)
{
    if (f->pista_seccio < f->n_seccions) {
        SECCIO_INI &s = f->seccions[f->pista_seccio];
        if (ComparaNoms(nom, llarg, s.nom, s.llarg_nom) == 0 && !pos) return (int32_t)f->pista_seccio;
    }
    AfegidesINI *a = Afegides(f);
    const uint32_t ordenades = f->n_seccions - (a ? std::min(a->n, f->n_seccions) : 0);
    uint32_t lo = 0, hi = ordenades;
    int32_t trobat = -1;
    while (lo < hi) {
        uint32_t m = (lo + hi) / 2;
        int c = ComparaNoms(nom, llarg, f->seccions[m].nom, f->seccions[m].llarg_nom);
        if (c == 0) trobat = (int32_t)m;
        if (c == 0 && !pos) {
            // Equal names lie together, and the search gives the last of them: the ones after it are
            // stepped over instead of searched.
            while (uint32_t(trobat) + 1 < ordenades &&
                   ComparaNoms(nom, llarg, f->seccions[trobat + 1].nom, f->seccions[trobat + 1].llarg_nom) == 0)
                trobat++;
            break;
        }
        if (c < 0) hi = m;
        else lo = m + 1;
    }
    if (pos) *pos = lo;
    if (trobat < 0 && a) trobat = CercaAfegida(f, a, nom, llarg);
    if (trobat >= 0) f->pista_seccio = (uint32_t)trobat;
    return trobat;
}

bool ReservaClaus(SECCIO_INI *s, uint32_t pista)
{
    if (s->n_claus < s->capacitat_claus) return true;
    // A hint (the keys a section being read holds) is taken as it is; otherwise the capacity grows in
    // proportion, which keeps many single additions linear.
    uint32_t nova = pista > s->capacitat_claus ? pista : s->capacitat_claus + std::max<uint32_t>(16, s->capacitat_claus / 2);
    CLAU_INI *c;
    if (EnMemoriaLectura(s->claus)) {
        c = (CLAU_INI *)malloc(nova * sizeof(CLAU_INI));
        if (c) memcpy(c, s->claus, s->capacitat_claus * sizeof(CLAU_INI));
    } else {
        c = (CLAU_INI *)realloc(s->claus, nova * sizeof(CLAU_INI));
    }
    if (!c) {
        MostraErrorMancaMemoria();
        return false;
    }
    memset(c + s->capacitat_claus, 0, (nova - s->capacitat_claus) * sizeof(CLAU_INI));
    s->claus = c;
    s->capacitat_claus = nova;
    return true;
}

bool ReservaSeccions(FITXER_INI *f, uint32_t pista)
{
    if (f->n_seccions < f->capacitat_seccions) return true;
    uint32_t pas = f->capacitat_seccions == 0 && pista > 0 ? pista : std::max<uint32_t>(50, f->capacitat_seccions / 2);
    uint32_t nova = f->capacitat_seccions + pas;
    size_t mida;
    SECCIO_INI *s = (SECCIO_INI *)CreixBloc(f->seccions, f->capacitat_seccions * sizeof(SECCIO_INI),
                                            nova * sizeof(SECCIO_INI), &mida);
    if (!s) {
        MostraErrorMancaMemoria();
        return false;
    }
    memset(s + f->capacitat_seccions, 0, (nova - f->capacitat_seccions) * sizeof(SECCIO_INI));
    f->seccions = s;
    f->capacitat_seccions = nova;
    return true;
}

// Points a text of a section at a temporary copy; CompactaSeccioINI then brings it into the block.
// A deque never moves its elements, so that pointers into short texts stay valid however many are added.
struct TextsTemporals {
    std::deque<std::string> textos;
    char *posa(const std::string &t)
    {
        textos.push_back(t);
        return textos.back().data();
    }
};

// Sorts records by name without regard to case, equal names in their order. Input read from a file is
// often sorted already, which costs one pass; otherwise each name is folded to upper case once and the
// records sorted by the folded names, so that a large file costs neither a folding per comparison nor
// moves of whole records per step.
template <typename T> void OrdenaPerNom(T *v, uint32_t n)
{
    auto abans = [](const T &a, const T &b) {
        int c = ComparaNoms(a.nom, a.llarg_nom, b.nom, b.llarg_nom);
        return c != 0 ? c < 0 : a.ordre < b.ordre;
    };
    bool ordenat = true;
    for (uint32_t i = 1; i < n && ordenat; i++)
        if (abans(v[i], v[i - 1])) ordenat = false;
    if (ordenat) return;
    // The folding table is made once for each case hook, not once for every section sorted.
    static unsigned char plega[256];
    static GANXO_CAS plega_de = nullptr;
    static bool plega_feta = false;
    if (!plega_feta || plega_de != GanxoMajuscula) {
        for (int c = 0; c < 256; c++) plega[c] = (unsigned char)Majuscula((char)c);
        plega_de = GanxoMajuscula;
        plega_feta = true;
    }
    // The names are sorted by the eight folded bytes that follow the part common to them all, held beside
    // each record's place: most comparisons then read no name and touch nothing outside that one array.
    size_t comu = v[0].llarg_nom;
    for (uint32_t i = 1; i < n && comu > 0; i++) {
        size_t m = std::min<size_t>(comu, v[i].llarg_nom), k = 0;
        while (k < m && plega[(unsigned char)v[i].nom[k]] == plega[(unsigned char)v[0].nom[k]]) k++;
        comu = k;
    }
    struct Fila {
        uint64_t clau;
        const char *nom;
        uint32_t llarg, lloc;
    };
    // The rows come from the reserve: a large array asked of the heap afresh costs a fault per page.
    size_t mida_files;
    Fila *files = (Fila *)PrenBloc(n * sizeof(Fila), &mida_files);
    if (!files) {
        // Without memory for the rows, the sort goes on without them, slower.
        std::stable_sort(v, v + n, abans);
        return;
    }
    for (uint32_t i = 0; i < n; i++) {
        uint64_t c = 0;
        for (size_t k = comu; k < comu + 8; k++) c = c << 8 | (k < v[i].llarg_nom ? plega[(unsigned char)v[i].nom[k]] : 0);
        files[i] = {c, v[i].nom, v[i].llarg_nom, i};
    }
    std::sort(files, files + n, [&](const Fila &a, const Fila &b) {
        if (a.clau != b.clau) return a.clau < b.clau;
        // The same bytes there: both names end within them (no name holds a NUL) or the rest decides.
        for (size_t k = comu + 8; k < a.llarg && k < b.llarg; k++) {
            unsigned char ca = plega[(unsigned char)a.nom[k]], cb = plega[(unsigned char)b.nom[k]];
            if (ca != cb) return ca < cb;
        }
        if (a.llarg != b.llarg) return a.llarg < b.llarg;
        return v[a.lloc].ordre != v[b.lloc].ordre ? v[a.lloc].ordre < v[b.lloc].ordre : a.lloc < b.lloc;
    });
    // The records move along the cycles of the order, one at a time, instead of through a copy of them all.
    for (uint32_t i = 0; i < n; i++) {
        if (files[i].lloc == i) continue;
        T primer = v[i];
        uint32_t j = i;
        while (files[j].lloc != i) {
            uint32_t k = files[j].lloc;
            v[j] = v[k];
            files[j].lloc = j;
            j = k;
        }
        v[j] = primer;
        files[j].lloc = j;
    }
    DeixaBloc(files);
}

void OrdenaClaus(SECCIO_INI *s) { OrdenaPerNom(s->claus, s->n_claus); }

void OrdenaSeccions(FITXER_INI *f)
{
    OrdenaPerNom(f->seccions, f->n_seccions);
    if (f->clau) g_afegides.erase(f->clau);
}

// Adds a key (texts in temporaries) at its sorted place; the block must be compacted afterwards.
bool AfegeixClau(SECCIO_INI *s, TextsTemporals &tmp, const std::string &nom, const std::string &valor,
                 const std::string &comentari, uint32_t ordre, uint32_t pista)
{
    if (!ReservaClaus(s, pista)) return false;
    uint32_t pos;
    CercaClau(s, nom.data(), (uint32_t)nom.size(), &pos);
    memmove(s->claus + pos + 1, s->claus + pos, (s->n_claus - pos) * sizeof(CLAU_INI));
    CLAU_INI &c = s->claus[pos];
    memset(&c, 0, sizeof c);
    c.nom = tmp.posa(nom);
    c.llarg_nom = (uint32_t)nom.size();
    c.valor = tmp.posa(valor);
    c.llarg_valor = (uint32_t)valor.size();
    if (!comentari.empty()) {
        c.comentari = tmp.posa(comentari);
        c.llarg_comentari = (uint32_t)comentari.size();
    }
    c.ordre = ordre;
    s->n_claus++;
    return true;
}

// Texts with line ends inside would break the file's lines when written back.
std::string SenseSalts(std::string t)
{
    for (char &c : t)
        if (c == '\r' || c == '\n') c = ' ';
    return t;
}

// ---- the cache ----

// What finding a file's key already did with it: the stream it opened (with the time and size that opening
// took), or that nothing was there under any case.
struct ObertaINI {
    FILE *fp = nullptr;
    FILETIME data{};
    int64_t mida = -1;
    bool absent = false;
    ~ObertaINI()
    {
        if (fp) fclose(fp);
    }
};

int LlegeixFitxerINIObert(FITXER_INI *f, const char *cami, int per_escriure, ObertaINI *oberta);

// The key's form of a path: folded as the case hook folds names.
std::string Plegada(const std::string &clau)
{
    std::vector<char> b(clau.begin(), clau.end());
    b.push_back(0);
    if (GanxoMajuscules) GanxoMajuscules(b.data());
    return b.data();
}

// The absolute name of a file as the system is asked for it (through the path hook); *sistema false when
// the name has no such form, the name itself then standing for the key.
std::string NomSistema(const char *cami, bool *sistema)
{
    *sistema = false;
    if (cami[0] == ':') return cami;
    std::string clau;
    char absolut[MAX_PATH * 4];
    if (DonaCamiAbsolut(absolut, cami)) {
        // "." and ".." steps must not make two entries of one file.
        SimplificaCami(absolut);
        clau = absolut;
    } else {
        clau = cami;
    }
    if (clau[0] == ':') return clau;
    char nom[MAX_PATH * 4];
    CopiaCadenaAcotada(nom, clau.c_str(), sizeof nom);
    GanxoCami(nom);
    *sistema = true;
    return nom;
}

std::string ClauDeCami(const char *cami)
{
    bool sistema;
    std::string clau = NomSistema(cami, &sistema);
    // One file, one key: whatever separators or form (drive letter, Linux path) it is reached by, the key
    // is the path the system opens.
    if (sistema) {
        std::string linux_path = compat::LinuxPath(clau);
        if (!linux_path.empty()) clau = linux_path;
    }
    return Plegada(clau);
}

// The last names given for files and the keys they resolved to. Resolving a name looks at every folder on
// its way (names are found without regard to case), which a read of one key must not repeat: the key of a
// name depends only on its text, the hooks and the drive mapping, never on what the file holds, so a name
// already resolved under the same hooks and mapping is not resolved again. Only names that carry their drive
// (or share) are kept: the others depend on the current folder. Dropping an entry forgets them all.
struct NomResolt {
    std::string nom, clau, mapa;
    GANXO_TEXT cami = nullptr, majuscules = nullptr;
};
const size_t kNomsResolts = 8;
NomResolt g_noms_resolts[kNomsResolts];
size_t g_seguent_nom_resolt = 0;

bool NomAmbUnitat(const char *cami)
{
    bool lletra = isalpha((unsigned char)cami[0]) && cami[1] == ':' && (cami[2] == '\\' || cami[2] == '/');
    bool unc = (cami[0] == '\\' || cami[0] == '/') && (cami[1] == '\\' || cami[1] == '/');
    return lletra || unc;
}

// The mapping taken when the outermost reading scope opened (AmbitLecturaINI).
uint32_t g_ambits_lectura = 0;
std::string g_mapa_ambit;

bool MapaIgual(const std::string &mapa)
{
    return g_ambits_lectura ? mapa == g_mapa_ambit : mapa == compat::PathMapping();
}

std::string MapaActual() { return g_ambits_lectura ? g_mapa_ambit : compat::PathMapping(); }

const std::string *ClauRecordada(const char *cami)
{
    // Every key read passes here: the name is measured once, and the mapping is asked only of a match.
    const size_t llarg = strlen(cami);
    for (const NomResolt &r : g_noms_resolts)
        if (r.nom.size() == llarg && llarg && memcmp(r.nom.data(), cami, llarg) == 0 && r.cami == GanxoCami &&
            r.majuscules == GanxoMajuscules && MapaIgual(r.mapa))
            return &r.clau;
    return nullptr;
}

void RecordaClau(const char *cami, const std::string &clau)
{
    if (!NomAmbUnitat(cami)) return;
    NomResolt &r = g_noms_resolts[g_seguent_nom_resolt];
    g_seguent_nom_resolt = (g_seguent_nom_resolt + 1) % kNomsResolts;
    r.nom = cami;
    r.clau = clau;
    r.mapa = MapaActual();
    r.cami = GanxoCami;
    r.majuscules = GanxoMajuscules;
}

void OblidaNomsResolts()
{
    for (NomResolt &r : g_noms_resolts) r = NomResolt{};
}

int32_t CercaEntrada(const std::string &clau, uint32_t *pos)
{
    uint32_t lo = 0, hi = g_n_fitxers;
    if (g_pista < g_n_fitxers && clau == g_fitxers[g_pista].clau) {
        if (pos) *pos = g_pista;
        return (int32_t)g_pista;
    }
    while (lo < hi) {
        uint32_t m = (lo + hi) / 2;
        int c = strcmp(clau.c_str(), g_fitxers[m].clau);
        if (c == 0) {
            if (pos) *pos = m;
            return (int32_t)m;
        }
        if (c < 0) hi = m;
        else lo = m + 1;
    }
    if (pos) *pos = lo;
    return -1;
}

// The key of a file that is not cached under its name as written, found by opening the file, which its
// reading then goes on from: the opening resolves the name as LinuxPath does, so the key is the same and
// the file is looked at once. Empty (nothing left open) where the name's key must be found the usual way.
std::string ClauObrint(const char *cami, ObertaINI *oberta)
{
    // A network name is connected to before its first opening; a name with short forms is expanded.
    if (cami[0] == ':' || ((cami[0] == '\\' || cami[0] == '/') && (cami[1] == '\\' || cami[1] == '/')) ||
        strchr(cami, '~'))
        return std::string();
    bool sistema;
    std::string nom = NomSistema(cami, &sistema);
    if (!sistema || nom.empty()) return std::string();
    if (CercaEntrada(Plegada(compat::ExactLinuxPath(nom)), nullptr) >= 0) return std::string();
    SetLastError(0);
    FILE *fp = compat::fopen(nom.c_str(), "rb");
    if (!fp) {
        DWORD e = GetLastError();
        oberta->absent = e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND;
        return std::string();
    }
    std::string obert;
    if (!compat::OpenedStatus(fp, &oberta->data, &oberta->mida, &obert) || obert.empty() ||
        obert.find('~') != std::string::npos) {
        fclose(fp);
        return std::string();
    }
    oberta->fp = fp;
    return Plegada(obert);
}

void FesMesRecent(uint32_t index)
{
    uint32_t r = g_fitxers[index].recencia;
    if (r == 0) return;
    for (uint32_t i = 0; i < g_n_fitxers; i++)
        if (g_fitxers[i].recencia < r) g_fitxers[i].recencia++;
    g_fitxers[index].recencia = 0;
}

// TreuFitxerINIDeCache.
void TreuEntrada(uint32_t index)
{
    uint32_t r = g_fitxers[index].recencia;
    OblidaNomsResolts();
    AlliberaEntrada(&g_fitxers[index]);
    memmove(g_fitxers + index, g_fitxers + index + 1, (g_n_fitxers - index - 1) * sizeof(FITXER_INI));
    g_n_fitxers--;
    memset(g_fitxers + g_n_fitxers, 0, sizeof(FITXER_INI));
    for (uint32_t i = 0; i < g_n_fitxers; i++)
        if (g_fitxers[i].recencia > r) g_fitxers[i].recencia--;
    if (g_pista >= g_n_fitxers) g_pista = g_n_fitxers / 2;
}

// Writes an entry back and drops it (an XML-held one stays). 0 when written or nothing to write.
int BuidaEntrada(uint32_t index, bool sempre_treu)
{
    int r = DesaFitxerINIMemoria(&g_fitxers[index]);
    if ((r == 0 || sempre_treu) && !g_fitxers[index].font_xml) TreuEntrada(index);
    else if (sempre_treu) TreuEntrada(index);
    g_pista = g_n_fitxers / 2;
    return r;
}

FILETIME DataFitxer(const char *cami, bool *existeix)
{
    FILETIME ft = {0, 0};
    struct stat st;
    *existeix = false;
    if (DonaDadesFitxer(cami, &st) != 0) return ft;
    *existeix = true;
    // 100-nanosecond intervals since 1601, as Windows keeps them; whole seconds when it cannot be opened.
    if (DonaDatesFitxerFILETIME(cami, nullptr, &ft, nullptr) == 0) return ft;
    uint64_t t = (uint64_t)(st.st_mtime + 11644473600LL) * 10000000ull;
    ft.dwLowDateTime = (DWORD)t;
    ft.dwHighDateTime = (DWORD)(t >> 32);
    return ft;
}

// The last-write time and size of an open file, from one look at the file it reads (the same time that
// DataFitxer gives by its name).
bool DadesFitxerObert(FILE *fp, FILETIME *data, int64_t *mida)
{
    HANDLE h = (HANDLE)_get_osfhandle(_fileno(fp));
    BY_HANDLE_FILE_INFORMATION i;
    if (h == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(h, &i)) return false;
    *data = i.ftLastWriteTime;
    *mida = int64_t((uint64_t(i.nFileSizeHigh) << 32) | i.nFileSizeLow);
    return true;
}

bool DataZero(const FILETIME &f) { return f.dwLowDateTime == 0 && f.dwHighDateTime == 0; }

// ---- the file's text ----

// Is the line that starts at p a comment line?
bool EsLiniaComentari(const char *p) { return *p == ';'; }

// The next "\n[" at or after p, below fi; null when none.
const char *CercaCapcalera(const char *p, const char *fi)
{
    // Brackets are rarer than line ends: each one found is checked for the line end before it.
    for (const char *q = p + 1; q < fi; q++) {
        q = (const char *)memchr(q, '[', size_t(fi - q));
        if (!q) return nullptr;
        if (q[-1] == '\n') return q - 1;
    }
    return nullptr;
}

// Parses the key area [inici, fi) of a section (capcalera: its first line is the rest of the header
// line, which holds no key). Returns where the text left after the last key starts.
const char *LlegeixClaus(SECCIO_INI *s, const char *inici, const char *fi, uint32_t pista, bool capcalera)
{
    const char *run = inici;
    const char *linia = inici;
    bool primera = true;
    while (linia < fi) {
        const char *fl = (const char *)memchr(linia, '\n', size_t(fi - linia));
        if (!fl) fl = fi;
        bool clau = !(primera && capcalera) && !EsLiniaComentari(linia) && memchr(linia, '=', size_t(fl - linia));
        primera = false;
        if (clau) {
            const char *fi_run = fl;
            LlegeixClauINI(s, run, &fi_run, pista);
            run = fl;
        }
        linia = fl < fi ? fl + 1 : fi;
    }
    return run;
}

bool TeTextReal(const char *a, const char *b)
{
    for (; a < b; a++)
        if (!EsBlancOSalt(*a)) return true;
    return false;
}

std::string TextEscrit(FITXER_INI *f)
{
    std::vector<SECCIO_INI *> seccions;
    for (uint32_t i = 0; i < f->n_seccions; i++) seccions.push_back(&f->seccions[i]);
    std::stable_sort(seccions.begin(), seccions.end(), [](SECCIO_INI *a, SECCIO_INI *b) { return a->ordre < b->ordre; });
    std::string t;
    bool primera = true;
    for (SECCIO_INI *s : seccions) {
        if (!primera) t += '\n';
        primera = false;
        if (s->comentari && s->llarg_comentari) {
            t += LiniesComentari(s->comentari, s->llarg_comentari);
            t += "\n\n";
        }
        t += '[';
        t.append(s->nom, s->llarg_nom);
        t += "]\n";
        std::vector<CLAU_INI *> claus;
        for (uint32_t k = 0; k < s->n_claus; k++) claus.push_back(&s->claus[k]);
        std::stable_sort(claus.begin(), claus.end(), [](CLAU_INI *a, CLAU_INI *b) { return a->ordre < b->ordre; });
        for (CLAU_INI *c : claus) {
            if (c->comentari && c->llarg_comentari) {
                t += LiniesComentari(c->comentari, c->llarg_comentari);
                t += '\n';
            }
            t += LiniaClau(c);
            t += '\n';
        }
    }
    if (f->text_final && f->llarg_text_final) {
        t += '\n';
        t += LiniesComentari(f->text_final, f->llarg_text_final);
        t += '\n';
    }
    return t;
}

// Parses a whole text (framed by line ends) into the entry's sections.
// The text (a heap block) passes to the entry, whose sections' texts it then holds.
int LlegeixText(FITXER_INI *f, char *text, size_t llarg, size_t capacitat, const char *cami)
{
    const char *fi = text + llarg;
    uint32_t claudators = (uint32_t)std::count(text, text + llarg, '[');
    if (!f->memoria) {
        f->memoria = new MEMORIA_INI;
        f->memoria->primer = std::clamp<size_t>(llarg, 1024, kMidaTros);
    }
    f->memoria->Adopta(text, llarg, capacitat);
    const char *cur = text;
    for (;;) {
        const char *capcalera = CercaCapcalera(cur, fi);
        if (!capcalera) break;
        const char *seguent = CercaCapcalera(capcalera + 1, fi);
        const char *fi_bloc = seguent ? seguent : fi;
        if (LlegeixSeccioBlocINI(f, nullptr, cur, &fi_bloc, 0, claudators) != 0) return 1;
        cur = fi_bloc;
        if (!seguent) break;
    }
    // The text after the last key of the last section (or the whole text of a file without sections,
    // which is kept instead of being lost).
    std::string final = Comentari(cur, fi);
    free(f->text_final);
    f->text_final = nullptr;
    f->llarg_text_final = 0;
    if (!final.empty()) {
        f->text_final = strdup(final.c_str());
        if (!f->text_final) {
            MostraErrorMancaMemoria();
            return 1;
        }
        f->llarg_text_final = (uint32_t)final.size();
    }
    OrdenaSeccions(f);
    if (FusionaSeccionsDuplicadesINI(f)) f->modificat = 1;
    f->pista_seccio = f->n_seccions / 2;
    f->seguent_ordre_seccio = f->n_seccions;
    (void)cami;
    return 0;
}

// The entry of a file, created and read when not cached; the index in the cache or -1.
int32_t TrobaEntrada(const char *cami, int per_escriure)
{
    if (!cami || EsCadenaBuida(cami)) return -1;
    RegistraSortida();
    uint32_t pos;
    if (const std::string *recordada = ClauRecordada(cami)) {
        int32_t i = CercaEntrada(*recordada, &pos);
        if (i >= 0) {
            g_pista = (uint32_t)i;
            FesMesRecent((uint32_t)i);
            return i;
        }
    }
    ObertaINI oberta;
    std::string clau = ClauObrint(cami, &oberta);
    if (clau.empty()) clau = ClauDeCami(cami);
    int32_t i = CercaEntrada(clau, &pos);
    bool expandit = false;
    if (i < 0 && cami[0] != ':' && clau.find('~') != std::string::npos) {
        expandit = true;
        char llarg[MAX_PATH];
        CopiaCadenaAcotada(llarg, clau.c_str(), sizeof llarg);
        ExpandeixNomsCurts(llarg);
        if (GanxoMajuscules) GanxoMajuscules(llarg);
        clau = llarg;
        i = CercaEntrada(clau, &pos);
    }
    if (i < 0) {
        if (g_n_fitxers == g_capacitat) {
            if (g_capacitat < kMaximFitxers) {
                uint32_t nova = std::min(g_capacitat + kCreixementCache, kMaximFitxers);
                FITXER_INI *n = (FITXER_INI *)realloc(g_fitxers, nova * sizeof(FITXER_INI));
                if (!n) {
                    MostraErrorMancaMemoria();
                    return -1;
                }
                memset(n + g_capacitat, 0, (nova - g_capacitat) * sizeof(FITXER_INI));
                g_fitxers = n;
                g_capacitat = nova;
            } else {
                int32_t vell = -1;
                for (uint32_t k = 0; k < g_n_fitxers; k++)
                    if (g_fitxers[k].recencia == g_capacitat - 1) vell = (int32_t)k;
                if (vell < 0) {
                    char text[512];
                    snprintf(text, sizeof text, stb(0, 486, 3), 3081L, kModul);
                    MostraMissatgeError(text);
                    return -1;
                }
                BuidaEntrada((uint32_t)vell, true);
                CercaEntrada(clau, &pos);
            }
        }
        FITXER_INI nova{};
        nova.recencia = g_n_fitxers;
        nova.clau = strdup(clau.c_str());
        nova.cami = strdup(cami);
        if (!nova.clau || !nova.cami) {
            free(nova.clau);
            free(nova.cami);
            MostraErrorMancaMemoria();
            return -1;
        }
        if (LlegeixFitxerINIObert(&nova, cami, per_escriure, &oberta) != 0) {
            AlliberaEntrada(&nova);
            return -1;
        }
        memmove(g_fitxers + pos + 1, g_fitxers + pos, (g_n_fitxers - pos) * sizeof(FITXER_INI));
        g_fitxers[pos] = nova;
        g_n_fitxers++;
        i = (int32_t)pos;
    }
    // A name that short names were expanded in depends on the disk: it is resolved every time.
    if (!expandit) RecordaClau(cami, clau);
    g_pista = (uint32_t)i;
    FesMesRecent((uint32_t)i);
    return i;
}

// Argument preparation: trimmed copies in the text-file code page.
struct Argument {
    bool present = false;
    std::string text;
};

Argument Prepara(const char *s, bool valor)
{
    Argument a;
    if (!s) return a;
    a.present = true;
    a.text = Retalla(s, s + strlen(s), false);
    if (valor) a.text = ValorSenseCometes(a.text);
    // The hook converts in place, within the text's own terminated bytes.
    if (GanxoTextAFitxer) {
        GanxoTextAFitxer(a.text.data());
        a.text.resize(strlen(a.text.c_str()));
    }
    return a;
}

// The same for a read: the trimmed text is used where it stands, and copied only when the code page hook
// converts it.
struct Vista {
    bool present = false;
    const char *p = "";
    uint32_t n = 0;
    std::string propi;
};

void PreparaVista(const char *s, bool valor, Vista &a)
{
    if (!s) return;
    a.present = true;
    const char *inici = s, *fi = s + strlen(s);
    Retallat(inici, fi, false);
    if (valor && fi - inici > 2 && ((*inici == '"' && fi[-1] == '"') || (*inici == '\'' && fi[-1] == '\''))) {
        inici++;
        fi--;
    }
    if (GanxoTextAFitxer && GanxoTextAFitxer != RetornaArgument) {
        a.propi.assign(inici, fi);
        GanxoTextAFitxer(a.propi.data());
        a.propi.resize(strlen(a.propi.c_str()));
        a.p = a.propi.c_str();
        a.n = (uint32_t)a.propi.size();
    } else {
        a.p = inici;
        a.n = (uint32_t)(fi - inici);
    }
}

std::string AIntern(std::string s)
{
    std::vector<char> b(s.begin(), s.end());
    b.push_back(0);
    if (GanxoTextDeFitxer) GanxoTextDeFitxer(b.data());
    return b.data();
}

// Copies a value into the caller's buffer, cut to mida - 1.
DWORD CopiaValor(char *buffer, DWORD mida, const char *valor, size_t llarg)
{
    if (!buffer || mida == 0) return 0;
    if (!GanxoTextDeFitxer || GanxoTextDeFitxer == RetornaArgument) {
        // No conversion: the bytes go straight to the caller, with no copy between.
        size_t n = std::min<size_t>(llarg, mida - 1);
        memcpy(buffer, valor, n);
        buffer[n] = 0;
        return (DWORD)n;
    }
    std::string v = AIntern(std::string(valor, llarg));
    size_t n = std::min<size_t>(v.size(), mida - 1);
    memcpy(buffer, v.data(), n);
    buffer[n] = 0;
    return (DWORD)n;
}

// Copies a list of names (NUL after each, one more at the end); size - 2 when cut.
DWORD CopiaLlista(char *buffer, DWORD mida, const std::vector<std::string> &noms)
{
    if (!buffer || mida == 0) return 0;
    if (mida == 1) {
        buffer[0] = 0;
        return 0;
    }
    std::string tot;
    for (const std::string &n : noms) {
        tot += AIntern(n);
        tot += '\0';
    }
    if (tot.size() + 1 <= mida) {
        memcpy(buffer, tot.data(), tot.size());
        buffer[tot.size()] = 0;
        if (tot.empty()) buffer[1] = 0;
        return (DWORD)tot.size();
    }
    memcpy(buffer, tot.data(), mida - 2);
    buffer[mida - 2] = 0;
    buffer[mida - 1] = 0;
    return mida - 2;
}

std::vector<std::string> NomsSeccions(FITXER_INI *f)
{
    std::vector<SECCIO_INI *> s;
    for (uint32_t i = 0; i < f->n_seccions; i++) s.push_back(&f->seccions[i]);
    std::stable_sort(s.begin(), s.end(), [](SECCIO_INI *a, SECCIO_INI *b) { return a->ordre < b->ordre; });
    std::vector<std::string> noms;
    for (SECCIO_INI *x : s) noms.emplace_back(x->nom, x->llarg_nom);
    return noms;
}

std::vector<CLAU_INI *> ClausEnOrdre(SECCIO_INI *s)
{
    std::vector<CLAU_INI *> c;
    for (uint32_t k = 0; k < s->n_claus; k++) c.push_back(&s->claus[k]);
    std::stable_sort(c.begin(), c.end(), [](CLAU_INI *a, CLAU_INI *b) { return a->ordre < b->ordre; });
    return c;
}

// Removes the section at index i, handing its comment on; the hint becomes its index.
void TreuSeccio(FITXER_INI *f, uint32_t i)
{
    SECCIO_INI *s = &f->seccions[i];
    if (s->comentari && s->llarg_comentari) {
        std::string c(s->comentari, s->llarg_comentari);
        int32_t seguent = -1;
        for (uint32_t k = 0; k < f->n_seccions; k++)
            if (f->seccions[k].ordre > s->ordre && (seguent < 0 || f->seccions[k].ordre < f->seccions[seguent].ordre))
                seguent = (int32_t)k;
        if (seguent >= 0) {
            SECCIO_INI *n = &f->seccions[seguent];
            TextsTemporals tmp;
            std::string nou = n->comentari ? c + "\n" + std::string(n->comentari, n->llarg_comentari) : c;
            n->comentari = tmp.posa(nou);
            n->llarg_comentari = (uint32_t)nou.size();
            CompactaSeccioINI(n, 0);
        } else {
            std::string nou = f->text_final ? c + "\n" + std::string(f->text_final, f->llarg_text_final) : c;
            char *t = strdup(nou.c_str());
            if (t) {
                free(f->text_final);
                f->text_final = t;
                f->llarg_text_final = (uint32_t)nou.size();
            }
        }
    }
    if (AfegidesINI *a = Afegides(f)) {
        // The places of the waiting sections after it move down by one.
        if (i >= f->n_seccions - std::min(a->n, f->n_seccions)) a->n--;
        a->indexades = false;
    }
    AlliberaSeccio(&f->seccions[i]);
    memmove(f->seccions + i, f->seccions + i + 1, (f->n_seccions - i - 1) * sizeof(SECCIO_INI));
    f->n_seccions--;
    memset(f->seccions + f->n_seccions, 0, sizeof(SECCIO_INI));
    f->pista_seccio = i < f->n_seccions ? i : (i > 0 ? i - 1 : 0);
}

// A new section with the file's next order number, at the end of a cached file's array (waiting for its
// sorted place) or at its sorted place; its index or -1.
int32_t NovaSeccio(FITXER_INI *f, const std::string &nom)
{
    if (!ReservaSeccions(f, 0)) return -1;
    uint32_t pos = f->n_seccions;
    if (!f->clau) CercaSeccio(f, nom.data(), (uint32_t)nom.size(), &pos);
    memmove(f->seccions + pos + 1, f->seccions + pos, (f->n_seccions - pos) * sizeof(SECCIO_INI));
    SECCIO_INI *s = &f->seccions[pos];
    memset(s, 0, sizeof *s);
    TextsTemporals tmp;
    s->nom = tmp.posa(nom);
    s->llarg_nom = (uint32_t)nom.size();
    // The text of a file that has no section yet goes before the first one instead of being lost.
    if (f->n_seccions == 0 && f->text_final) {
        s->comentari = tmp.posa(std::string(f->text_final, f->llarg_text_final));
        s->llarg_comentari = f->llarg_text_final;
        free(f->text_final);
        f->text_final = nullptr;
        f->llarg_text_final = 0;
    }
    s->ordre = f->seguent_ordre_seccio++;
    f->n_seccions++;
    if (CompactaSeccioINI(s, 0) != 0) {
        AlliberaSeccio(s);
        memmove(f->seccions + pos, f->seccions + pos + 1, (f->n_seccions - pos - 1) * sizeof(SECCIO_INI));
        f->n_seccions--;
        memset(f->seccions + f->n_seccions, 0, sizeof(SECCIO_INI));
        return -1;
    }
    if (f->clau) {
        AfegidesINI &a = g_afegides[f->clau];
        a.n++;
        if (a.indexades) a.index.emplace(NomPlegat(s->nom, s->llarg_nom), pos);
    }
    f->pista_seccio = pos;
    return (int32_t)pos;
}

// The key lines of a list ("key=value" texts ended by an empty one) parsed into a section.
void LlegeixLlistaClaus(SECCIO_INI *s, const char *llista)
{
    std::string text = "\n";
    for (const char *p = llista; p && *p; p += strlen(p) + 1) {
        text += p;
        text += '\n';
    }
    std::vector<char> b(text.begin(), text.end());
    b.push_back(0);
    const char *inici = b.data();
    uint32_t iguals = (uint32_t)std::count(text.begin(), text.end(), '=');
    LlegeixClaus(s, inici, inici + text.size(), iguals, false);
    CompactaSeccioINI(s, 0);
}

std::string DescripcioCaixa()
{
    char nom[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, nom, sizeof nom);
    char *punt = strrchr(nom, '.');
    char *barra = strrchr(nom, '\\');
    if (punt && (!barra || punt > barra)) *punt = 0;
    return nom;
}

std::string Plegat(const char *nom, uint32_t llarg)
{
    std::string t;
    t.reserve(llarg);
    for (uint32_t k = 0; k < llarg; k++) t += Majuscula(nom[k]);
    return t;
}

std::string PlegatClau(const std::string &seccio, const std::string &clau)
{
    return Plegat(seccio.data(), (uint32_t)seccio.size()) + '\n' + Plegat(clau.data(), (uint32_t)clau.size());
}

CANVIS_INI *Canvis(FITXER_INI *f)
{
    if (!f->canvis) f->canvis = new CANVIS_INI;
    return f->canvis;
}

// Notes a change of a key, with its value as it was before this process first changed it.
void AnotaClau(FITXER_INI *f, const std::string &seccio, const std::string &clau)
{
    if (f->font_xml) return;
    std::pair<bool, std::string> abans{false, ""};
    int32_t si = CercaSeccio(f, seccio.data(), (uint32_t)seccio.size(), nullptr);
    if (si >= 0) {
        SECCIO_INI *s = &f->seccions[si];
        int32_t ci = CercaClau(s, clau.data(), (uint32_t)clau.size(), nullptr);
        if (ci >= 0) abans = {true, std::string(s->claus[ci].valor, s->claus[ci].llarg_valor)};
    }
    Canvis(f)->claus.emplace(PlegatClau(seccio, clau), abans);
}

// Notes a section deleted or replaced whole. Its keys' values as they stand go with it: a key written into
// the section afterwards (a writer that clears a section before filling it) is then compared, at
// write-back, with what this process read, not with its own deletion, which would take the file's
// unchanged key for another process's change.
void AnotaSeccio(FITXER_INI *f, const char *nom, uint32_t llarg)
{
    if (f->font_xml) return;
    CANVIS_INI *c = Canvis(f);
    int32_t si = CercaSeccio(f, nom, llarg, nullptr);
    if (si >= 0) {
        const SECCIO_INI *s = &f->seccions[si];
        const std::string seccio(s->nom, s->llarg_nom);
        for (uint32_t k = 0; k < s->n_claus; k++) {
            const CLAU_INI &cl = s->claus[k];
            c->claus.emplace(PlegatClau(seccio, std::string(cl.nom, cl.llarg_nom)),
                             std::pair<bool, std::string>{true, std::string(cl.valor, cl.llarg_valor)});
        }
    }
    c->seccions.insert(Plegat(nom, llarg));
}

// A lock on a profile file held while it is read back and replaced. The file is replaced by renaming, so
// after the lock is taken the path must still name the locked file; otherwise the lock is taken again.
struct Bloqueig {
    HANDLE h = INVALID_HANDLE_VALUE;
    bool Pren(const char *cami);
    void Deixa();
    ~Bloqueig() { Deixa(); }
};

bool Bloqueig::Pren(const char *cami)
{
    char sistema[MAX_PATH * 4];
    CopiaCadenaAcotada(sistema, cami, sizeof sistema);
    GanxoCami(sistema);
    for (int intent = 0; intent < 1000; intent++) {
        h = CreateFileA(sistema, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) return false;
        // One byte far past any data: a Windows lock also bars reading the bytes it covers.
        OVERLAPPED o{};
        o.OffsetHigh = 0x40000000;
        if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &o)) {
            Deixa();
            return false;
        }
        HANDLE ara = CreateFileA(sistema, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        BY_HANDLE_FILE_INFORMATION a{}, b{};
        bool mateix = ara != INVALID_HANDLE_VALUE && GetFileInformationByHandle(h, &a) &&
                      GetFileInformationByHandle(ara, &b) && a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
                      a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
        if (ara != INVALID_HANDLE_VALUE) CloseHandle(ara);
        if (mateix) return true;
        Deixa();
    }
    return false;
}

void Bloqueig::Deixa()
{
    if (h == INVALID_HANDLE_VALUE) return;
    OVERLAPPED o{};
    o.OffsetHigh = 0x40000000;
    UnlockFileEx(h, 0, 1, 0, &o);
    CloseHandle(h);
    h = INVALID_HANDLE_VALUE;
}

// Brings into the entry what another process wrote to the file since this one read it: every section and
// key this process did not change takes the file's present state. True when another process also changed
// a key that this process changed (the write-back then overwrites that change).
bool ReconciliaAmbDisc(FITXER_INI *f)
{
    FITXER_INI d{};
    d.cami = strdup(f->cami);
    if (!d.cami || LlegeixFitxerINI(&d, f->cami, 0) != 0) {
        AlliberaEntrada(&d);
        return false;
    }
    static const CANVIS_INI cap;
    const CANVIS_INI &c = f->canvis ? *f->canvis : cap;
    bool conflicte = false;
    for (const auto &[nom, abans] : c.claus) {
        size_t salt = nom.find('\n');
        int32_t si = CercaSeccio(&d, nom.data(), (uint32_t)salt, nullptr);
        std::pair<bool, std::string> ara{false, ""};
        if (si >= 0) {
            SECCIO_INI *s = &d.seccions[si];
            int32_t ci = CercaClau(s, nom.data() + salt + 1, uint32_t(nom.size() - salt - 1), nullptr);
            if (ci >= 0) ara = {true, std::string(s->claus[ci].valor, s->claus[ci].llarg_valor)};
        }
        if (ara != abans) conflicte = true;
    }
    auto canviada = [&](const std::string &plegat) { return c.seccions.count(plegat) > 0; };
    auto alguna_clau = [&](const std::string &plegat) {
        auto it = c.claus.lower_bound(plegat + '\n');
        return it != c.claus.end() && it->first.compare(0, plegat.size() + 1, plegat + '\n') == 0;
    };
    // Sections of the file.
    for (uint32_t i = 0; i < d.n_seccions; i++) {
        SECCIO_INI *sd = &d.seccions[i];
        std::string nom(sd->nom, sd->llarg_nom), plegat = Plegat(sd->nom, sd->llarg_nom);
        if (canviada(plegat)) continue;
        int32_t si = CercaSeccio(f, sd->nom, sd->llarg_nom, nullptr);
        if (si < 0) {
            si = NovaSeccio(f, nom);
            if (si < 0) continue;
        }
        SECCIO_INI *s = &f->seccions[si];
        TextsTemporals tmp;
        bool tocat = false;
        // A name repeated in a section (the "-SEPARA-" lines of old RELs) pairs its occurrences in order:
        // the n-th of the file with the n-th of the entry. Equal names lie together in file order, so the
        // next occurrence is the place after the previous one.
        int32_t anterior = -1;
        for (uint32_t k = 0; k < sd->n_claus; k++) {
            CLAU_INI *cd = &sd->claus[k];
            const bool repetida = k > 0 && ComparaNoms(cd->nom, cd->llarg_nom, sd->claus[k - 1].nom, sd->claus[k - 1].llarg_nom) == 0;
            std::string clau(cd->nom, cd->llarg_nom), valor(cd->valor, cd->llarg_valor);
            if (c.claus.count(plegat + '\n' + Plegat(cd->nom, cd->llarg_nom))) continue;
            int32_t ci;
            if (!repetida) ci = CercaClau(s, cd->nom, cd->llarg_nom, nullptr);
            else if (anterior >= 0 && (uint32_t)anterior + 1 < s->n_claus &&
                     ComparaNoms(cd->nom, cd->llarg_nom, s->claus[anterior + 1].nom, s->claus[anterior + 1].llarg_nom) == 0)
                ci = anterior + 1;
            else ci = -1;
            anterior = ci;
            if (ci < 0) {
                AfegeixClau(s, tmp, clau, valor, "", s->seguent_ordre_clau++, 0);
                tocat = true;
            } else if (s->claus[ci].llarg_valor != cd->llarg_valor || memcmp(s->claus[ci].valor, cd->valor, cd->llarg_valor) != 0) {
                s->claus[ci].valor = tmp.posa(valor);
                s->claus[ci].llarg_valor = cd->llarg_valor;
                tocat = true;
            }
        }
        if (tocat) CompactaSeccioINI(s, 0);
        // Keys the other process deleted: of a repeated name, the occurrences beyond those the file has.
        std::vector<uint32_t> esborrades;
        for (uint32_t a = 0; a < s->n_claus;) {
            const CLAU_INI *cl = &s->claus[a];
            uint32_t b = a + 1;
            while (b < s->n_claus && ComparaNoms(cl->nom, cl->llarg_nom, s->claus[b].nom, s->claus[b].llarg_nom) == 0) b++;
            uint32_t al_disc = 0;
            int32_t di = CercaClau(sd, cl->nom, cl->llarg_nom, nullptr);
            if (di >= 0)
                for (uint32_t j = (uint32_t)di; j < sd->n_claus && al_disc < b - a &&
                                                ComparaNoms(cl->nom, cl->llarg_nom, sd->claus[j].nom, sd->claus[j].llarg_nom) == 0;
                     j++)
                    al_disc++;
            if (al_disc < b - a && !c.claus.count(plegat + '\n' + Plegat(cl->nom, cl->llarg_nom)))
                for (uint32_t k = a + al_disc; k < b; k++) esborrades.push_back(k);
            a = b;
        }
        for (size_t k = esborrades.size(); k-- > 0;) EsborraClauDeSeccioINI(&s->claus[esborrades[k]], s);
    }
    // Sections the other process deleted.
    for (uint32_t i = f->n_seccions; i-- > 0;) {
        SECCIO_INI *s = &f->seccions[i];
        if (CercaSeccio(&d, s->nom, s->llarg_nom, nullptr) >= 0) continue;
        std::string plegat = Plegat(s->nom, s->llarg_nom);
        if (canviada(plegat) || alguna_clau(plegat)) continue;
        TreuSeccio(f, i);
    }
    AlliberaEntrada(&d);
    return conflicte;
}

} // namespace

void *MEMORIA_INI::Reserva(size_t n)
{
    usat = (usat + alignof(CLAU_INI) - 1) & ~(alignof(CLAU_INI) - 1);
    if (trossos.empty() || usat + n > trossos.back().second) {
        // Each piece twice the last: the room left unused stays below the room used.
        size_t mida = std::max(n, trossos.empty() ? primer : std::min<size_t>(trossos.back().second * 2, kMidaTros));
        char *t = (char *)PrenBloc(mida, &mida);
        if (!t) return nullptr;
        trossos.emplace_back(t, mida);
        g_trossos[(uintptr_t)t] = (uintptr_t)t + mida;
        usat = 0;
    }
    void *p = trossos.back().first + usat;
    usat += n;
    return p;
}

void MEMORIA_INI::Adopta(char *text, size_t mida, size_t capacitat)
{
    textos.emplace_back(text, capacitat);
    g_trossos[(uintptr_t)text] = (uintptr_t)text + mida;
    escriptura = text;
    fi_text = text + mida;
}

MEMORIA_INI::~MEMORIA_INI()
{
    for (auto &[t, mida] : trossos) {
        g_trossos.erase((uintptr_t)t);
        DeixaBloc(t);
    }
    for (auto &[t, mida] : textos) {
        g_trossos.erase((uintptr_t)t);
        DeixaBloc(t);
    }
}

namespace {

// The room a section's texts take in a block, NUL-terminated.
size_t MidaBlocSeccio(const SECCIO_INI *s)
{
    size_t cal = 0;
    if (s->comentari) cal += s->llarg_comentari + 1;
    cal += s->llarg_nom + 1;
    for (uint32_t k = 0; k < s->n_claus; k++) {
        const CLAU_INI &c = s->claus[k];
        if (c.comentari) cal += c.llarg_comentari + 1;
        cal += c.llarg_nom + 1 + c.llarg_valor + 1;
    }
    return cal;
}

// Copies a section's texts into a block of MidaBlocSeccio bytes and points them there.
void CopiaBlocSeccio(SECCIO_INI *s, char *bloc)
{
    char *p = bloc;
    auto copia = [&](char *&text, uint32_t llarg) {
        if (llarg) memmove(p, text, llarg);
        p[llarg] = 0;
        text = p;
        p += llarg + 1;
    };
    if (s->comentari) copia(s->comentari, s->llarg_comentari);
    copia(s->nom, s->llarg_nom);
    for (uint32_t k = 0; k < s->n_claus; k++) {
        CLAU_INI &c = s->claus[k];
        if (c.comentari) copia(c.comentari, c.llarg_comentari);
        copia(c.nom, c.llarg_nom);
        copia(c.valor, c.llarg_valor);
    }
}

} // namespace

// Moves a section just read (its texts still in the parsed text, its keys in the shared array) into the
// file's pieces, laid out as CompactaSeccioINI lays out a block.
static int PassaAPeces(FITXER_INI *f, SECCIO_INI *s)
{
    if (!f->memoria) f->memoria = new MEMORIA_INI;
    MEMORIA_INI *m = f->memoria;
    size_t cal = MidaBlocSeccio(s);
    CLAU_INI *claus = s->n_claus ? (CLAU_INI *)m->Reserva(s->n_claus * sizeof(CLAU_INI)) : nullptr;
    // The block goes over the parsed text when every text, in the block's order, lies in the file's text
    // past the place of its copy: each text is then moved back, never over one not yet moved.
    char *bloc = m->escriptura;
    const char *p = bloc;
    auto cap = [&](const char *text, uint32_t llarg) {
        if (p && (text <= p || text + llarg > m->fi_text)) p = nullptr;
        if (p) p += llarg + 1;
    };
    if (s->comentari) cap(s->comentari, s->llarg_comentari);
    cap(s->nom, s->llarg_nom);
    for (uint32_t k = 0; k < s->n_claus && p; k++) {
        const CLAU_INI &c = s->claus[k];
        if (c.comentari) cap(c.comentari, c.llarg_comentari);
        cap(c.nom, c.llarg_nom);
        cap(c.valor, c.llarg_valor);
    }
    if (p) m->escriptura += cal;
    else bloc = (char *)m->Reserva(cal);
    if ((s->n_claus && !claus) || !bloc) {
        MostraErrorMancaMemoria();
        return 1;
    }
    if (s->n_claus) memcpy(claus, s->claus, s->n_claus * sizeof(CLAU_INI));
    s->claus = claus;
    s->capacitat_claus = s->n_claus;
    CopiaBlocSeccio(s, bloc);
    s->bloc = bloc;
    s->capacitat_bloc = s->usat_bloc = s->inici_lliure = (uint32_t)cal;
    return 0;
}

// ---- the text of profile files ----

char *ExtreuTextRetallat(char *text)
{
    if (!text) return nullptr;
    while (EsBlancOSalt(*text)) text++;
    if (!*text) return nullptr;
    char *fi = text + strlen(text);
    while (fi > text && EsBlancOSalt(fi[-1])) fi--;
    *fi = 0;
    return text;
}

int CompactaSeccioINI(SECCIO_INI *s, uint32_t espai)
{
    if (!s) return 1;
    size_t cal = MidaBlocSeccio(s);
    size_t capacitat = cal + espai;
    char *bloc = (char *)malloc(capacitat ? capacitat : 1);
    if (!bloc) {
        MostraErrorMancaMemoria();
        return 1;
    }
    CopiaBlocSeccio(s, bloc);
    AlliberaPropi(s->bloc);
    s->bloc = bloc;
    s->capacitat_bloc = (uint32_t)capacitat;
    s->usat_bloc = (uint32_t)cal;
    s->inici_lliure = (uint32_t)cal;
    return 0;
}

int LlegeixClauINI(SECCIO_INI *s, const char *inici, const char **fi, uint32_t pista)
{
    if (!s || !inici || !fi || !*fi) return 1;
    const char *final = *fi;
    // A run that does not begin with a line end begins with the rest of a header line: no key there.
    bool capcalera = *inici != '\n';
    const char *linia = capcalera ? inici : inici + 1;
    const char *primera = linia;
    const char *linia_clau = nullptr, *igual = nullptr;
    bool primera_linia = true;
    while (linia < final) {
        const char *fl = (const char *)memchr(linia, '\n', size_t(final - linia));
        if (!fl) fl = final;
        if (!(primera_linia && capcalera) && !EsLiniaComentari(linia)) {
            const char *e = (const char *)memchr(linia, '=', size_t(fl - linia));
            if (e) {
                linia_clau = linia;
                igual = e;
                break;
            }
        }
        primera_linia = false;
        linia = fl < final ? fl + 1 : final;
    }
    if (!linia_clau) {
        *fi = inici; // given back: it belongs to what follows
        return 0;
    }
    const char *fl = (const char *)memchr(linia_clau, '\n', size_t(final - linia_clau));
    if (!fl) fl = final;
    // The texts point into the parsed text until the section's block is compacted.
    const char *na = linia_clau, *nb = igual;
    while (na < nb && EsBlancOSalt(*na)) na++;
    while (nb > na && EsBlancOSalt(nb[-1])) nb--;
    const char *va = igual + 1, *vb = fl;
    while (va < vb && EsBlanc(*va)) va++;
    while (vb > va && EsBlanc(vb[-1])) vb--;
    if (vb - va > 2 && ((*va == '"' && vb[-1] == '"') || (*va == '\'' && vb[-1] == '\''))) {
        va++;
        vb--;
    }
    const char *ca = primera, *cb = linia_clau;
    while (ca < cb && EsBlancOSalt(*ca)) ca++;
    while (cb > ca && EsBlancOSalt(cb[-1])) cb--;
    if (!ReservaClaus(s, pista)) return 1;
    CLAU_INI &c = s->claus[s->n_claus];
    memset(&c, 0, sizeof c);
    c.nom = (char *)na;
    c.llarg_nom = uint32_t(nb - na);
    c.valor = (char *)va;
    c.llarg_valor = uint32_t(vb - va);
    if (cb > ca) {
        c.comentari = (char *)ca;
        c.llarg_comentari = uint32_t(cb - ca);
    }
    c.ordre = s->n_claus;
    s->n_claus++;
    return 0;
}

int LlegeixSeccioBlocINI(FITXER_INI *f, SECCIO_INI *seccio, const char *inici, const char **fi, int mode,
                         uint32_t pista)
{
    if (!inici || !fi || !*fi) return 1;
    const char *final = *fi;
    const char *cami = f ? f->cami : nullptr;
    const char *capcalera = CercaCapcalera(inici, final);
    if (!capcalera && inici < final && inici[0] == '[') capcalera = inici - 1; // a block that starts at its header
    if (!capcalera) {
        // Only text: a "]" outside comment lines is a malformed header.
        for (const char *l = inici; l < final;) {
            const char *fl = (const char *)memchr(l, '\n', size_t(final - l));
            if (!fl) fl = final;
            if (!EsLiniaComentari(l) && memchr(l, ']', size_t(fl - l)) && mode != 0) {
                if (cami) MostraErrorNom(984, cami);
                else MostraErrorId(985);
                return 1;
            }
            l = fl < final ? fl + 1 : final;
        }
        return 0; // nothing of a section: the text belongs to what follows
    }
    const char *nom_inici = capcalera + 2;
    const char *fi_linia = (const char *)memchr(nom_inici, '\n', size_t(final - nom_inici));
    if (!fi_linia) fi_linia = final;
    const char *tanca = (const char *)memchr(nom_inici, ']', size_t(fi_linia - nom_inici));
    if (!tanca) {
        if (cami) MostraErrorNom(447, cami);
        else MostraErrorId(448);
        return 1;
    }
    const char *na = nom_inici, *nb = tanca;
    Retallat(na, nb, false);
    const char *ca = inici, *cb = capcalera > inici ? capcalera : inici;
    Retallat(ca, cb, true);

    SECCIO_INI nova{};
    SECCIO_INI *s = &nova;
    uint32_t ordre = 0;
    if (mode == 0) {
        if (!f) return 1;
        ordre = f->n_seccions;
    } else if (seccio) {
        ordre = seccio->ordre;
    }
    // The texts point into the parsed text until the one compaction below.
    s->nom = (char *)na;
    s->llarg_nom = uint32_t(nb - na);
    if (cb > ca) {
        s->comentari = (char *)ca;
        s->llarg_comentari = uint32_t(cb - ca);
    }
    s->ordre = ordre;

    // A section that joins a file entry gathers its keys in one array kept from section to section, and
    // then moves to the entry's pieces.
    bool a_peces = mode == 0 && f;
    if (a_peces) {
        s->claus = g_claus_lectura;
        s->capacitat_claus = g_capacitat_lectura;
    }
    // The keys' hint is this block's own count: the file's hint counts sections, and taken for every
    // section it would make reading cost the square of their number.
    uint32_t iguals = (uint32_t)std::count(tanca, final, '=');
    const char *resta = LlegeixClaus(s, tanca + 1, final, iguals, true);
    if (a_peces) {
        g_claus_lectura = s->claus;
        g_capacitat_lectura = s->capacitat_claus;
    }
    // The lines after the last key belong to the next section (or are the file's trailing text).
    *fi = TeTextReal(resta, final) ? resta : final;

    if (a_peces ? PassaAPeces(f, s) != 0 : CompactaSeccioINI(s, 0) != 0) {
        if (a_peces && s->claus == g_claus_lectura) s->claus = nullptr;
        AlliberaSeccio(s);
        return 1;
    }
    OrdenaClaus(s);
    if (TreuClausDuplicadesINI(s, cami) && f) f->modificat = 1;
    s->seguent_ordre_clau = s->n_claus;

    if (mode == 0) {
        if (!ReservaSeccions(f, pista)) {
            AlliberaSeccio(s);
            return 1;
        }
        f->seccions[f->n_seccions++] = *s;
    } else {
        if (!seccio) {
            AlliberaSeccio(s);
            return 1;
        }
        AlliberaSeccio(seccio);
        *seccio = *s;
    }
    return 0;
}

int LlegeixFitxerINI(FITXER_INI *f, const char *cami, int per_escriure)
{
    return LlegeixFitxerINIObert(f, cami, per_escriure, nullptr);
}

namespace {

int LlegeixFitxerINIObert(FITXER_INI *f, const char *cami, int per_escriure, ObertaINI *oberta)
{
    if (!f || !cami) return 1;
    if (cami[0] == '\\' && cami[1] == '\\') {
        char arrel[MAX_PATH];
        DonaArrelUNC(arrel, cami);
        bool connectat = false;
        for (uint32_t i = 0; i < g_n_fitxers && !connectat; i++) {
            char altra[MAX_PATH];
            const char *c = g_fitxers[i].cami;
            if (c && c[0] == '\\' && c[1] == '\\' && DonaArrelUNC(altra, c) && NomsIguals(altra, arrel)) connectat = true;
        }
        if (!connectat) ConnectaRecursXarxa(cami);
    }
    if (cami[0] == ':' && g_text_node_xml) {
        // A profile held in an XML node: its text, framed by line ends, parsed as a file.
        std::string normal = "\n";
        for (size_t i = 0; i < g_text_node_xml->size(); i++) {
            char c = (*g_text_node_xml)[i];
            if (c == '\r' && i + 1 < g_text_node_xml->size() && (*g_text_node_xml)[i + 1] == '\n') continue;
            normal += c;
        }
        normal += '\n';
        char *text = (char *)malloc(normal.size());
        if (!text) {
            MostraErrorMancaMemoria();
            return 1;
        }
        memcpy(text, normal.data(), normal.size());
        return LlegeixText(f, text, normal.size(), normal.size(), cami) != 0 ? 1 : 0;
    }
    // Binary: the line ends are read below, and a Ctrl+Z, which ends a text-mode read, must not cut off
    // the rest of a file that is later written back whole. The file is opened at once (a missing one is
    // told apart only when the open fails), and its time and size come from the open file itself.
    FILE *fp = nullptr;
    int64_t previst = -1;
    bool estat = false;
    if (oberta && oberta->fp) {
        // Opened while its key was found: read from that opening, with what it saw of the file.
        std::swap(fp, oberta->fp);
        f->data_fitxer = oberta->data;
        previst = oberta->mida;
        estat = true;
    } else if (!(oberta && oberta->absent)) {
        fp = ObreFitxer(cami, "rb");
    }
    if (!fp) {
        if ((oberta && oberta->absent) || AccesFitxer(cami, 0) != 0) {
            if (!per_escriure) return 1;
            return 0; // an empty profile, written when it gets something
        }
        MostraErrorNom(3, cami);
        return 1;
    }
    g_fitxers_llegits++;
    // Read straight into the block below, through no buffer of the stream's own.
    setvbuf(fp, nullptr, _IONBF, 0);
    // The opening already looked at the file (to refuse a folder): its time and size are taken from there.
    if (!estat && !compat::OpenedStatus(fp, &f->data_fitxer, &previst) && !DadesFitxerObert(fp, &f->data_fitxer, &previst)) {
        bool existeix;
        f->data_fitxer = DataFitxer(cami, &existeix);
        previst = DonaMidaFitxerObert(fp);
    }
    // Read straight into a heap block of the file's size, framed by line ends; a file that grows meanwhile
    // is read to its end. The block then holds the sections' texts.
    size_t capacitat = size_t(previst > 0 ? previst : 0) + 3, llarg = 1;
    if (capacitat >= kBlocReservable / 2) {
        g_lectures++;
        AlliberaReservaVella(false);
    }
    char *text = (char *)PrenBloc(capacitat, &capacitat);
    bool error = !text;
    while (!error) {
        if (capacitat - llarg < 2) {
            char *t = (char *)CreixBloc(text, llarg, capacitat + capacitat / 2 + 65536, &capacitat);
            if (!t) {
                error = true;
                break;
            }
            text = t;
        }
        size_t n = fread(text + llarg, 1, capacitat - 1 - llarg, fp);
        llarg += n;
        if (n == 0 || feof(fp)) break;
    }
    error = error || ferror(fp) != 0;
    fclose(fp);
    if (error) {
        DeixaBloc(text);
        if (text) MostraErrorNom(20, cami);
        else MostraErrorMancaMemoria();
        return 1;
    }
    text[0] = '\n';
    // A NUL byte is no text: such a file is refused rather than cut short and rewritten.
    if (memchr(text, 0, llarg)) {
        DeixaBloc(text);
        MostraErrorNom(128, cami);
        return 1;
    }
    // A UTF-8 byte-order mark before the first line is no part of it: left there it would hide the first
    // header, and the keys under it would be written back as comments.
    // Files written by editors that put a mark before an existing one carry several: all of them go.
    size_t marques = 0;
    while (llarg - 1 - marques >= 3 && memcmp(text + 1 + marques, "\xEF\xBB\xBF", 3) == 0) marques += 3;
    // Text mode: a CR LF pair is one line end, and so is a CR alone (files from old systems). The text
    // only shrinks, so it is normalised in place.
    size_t escrit = 1;
    for (size_t i = 1 + marques; i < llarg;) {
        const char *cr = (const char *)memchr(text + i, '\r', llarg - i);
        size_t fi = cr ? size_t(cr - text) : llarg;
        if (escrit != i) memmove(text + escrit, text + i, fi - i);
        escrit += fi - i;
        if (!cr) break;
        if (fi + 1 >= llarg || text[fi + 1] != '\n') text[escrit++] = '\n';
        i = fi + 1;
    }
    text[escrit++] = '\n';
    if (LlegeixText(f, text, escrit, capacitat, cami) != 0) return 1;
    return 0;
}

} // namespace

const char *TextSeccionsINI(SECCIO_INI *seccions, uint32_t n)
{
    if (!seccions || n == 0) return nullptr;
    std::vector<SECCIO_INI *> s;
    for (uint32_t i = 0; i < n; i++) s.push_back(&seccions[i]);
    std::stable_sort(s.begin(), s.end(), [](SECCIO_INI *a, SECCIO_INI *b) { return a->ordre < b->ordre; });
    std::string t = "\n";
    bool primera = true;
    for (SECCIO_INI *x : s) {
        if (primera) {
            t += '[';
            t.append(x->nom, x->llarg_nom);
            t += "]\n";
        } else {
            t += '\n';
            if (x->comentari) t += LiniesComentari(x->comentari, x->llarg_comentari);
            t += '\n';
        }
        primera = false;
        for (CLAU_INI *c : ClausEnOrdre(x)) {
            if (c->comentari) {
                t += LiniesComentari(c->comentari, c->llarg_comentari);
                t += '\n';
            }
            t += LiniaClau(c);
            t += '\n';
        }
    }
    g_text_seccions = t;
    return g_text_seccions.c_str();
}

int FusionaSeccionsDuplicadesINI(FITXER_INI *f)
{
    if (!f) return 0;
    OrdenaAfegides(f);
    int fusionat = 0;
    // The array is compacted in one pass, each section moved at most once: moving the rest of the array
    // down after every merge made a large profile with sections repeated here and there cost the square of
    // its size.
    const uint32_t n = f->n_seccions;
    uint32_t escrit = 0, i = 0;
    auto mou = [&](uint32_t des_de, uint32_t quantes) {
        if (escrit != des_de && quantes) {
            memmove(f->seccions + escrit, f->seccions + des_de, quantes * sizeof(SECCIO_INI));
            g_registres_moguts += quantes;
        }
        escrit += quantes;
    };
    // What is left goes down whole, and the room freed is cleared.
    auto acaba = [&]() {
        mou(i, n - i);
        if (escrit < n) memset(f->seccions + escrit, 0, (n - escrit) * sizeof(SECCIO_INI));
        f->n_seccions = escrit;
        return fusionat;
    };
    while (i < n) {
        SECCIO_INI *a = &f->seccions[i];
        uint32_t j = i + 1;
        while (j < n && ComparaNoms(a->nom, a->llarg_nom, f->seccions[j].nom, f->seccions[j].llarg_nom) == 0) j++;
        std::string nom(a->nom, a->llarg_nom);
        if (j - i < 2 || NomsIguals(nom.c_str(), "ASSOCIAT")) {
            mou(i, j - i);
            i = j;
            continue;
        }
        const char *text = TextSeccionsINI(f->seccions + i, j - i);
        if (!text) return acaba();
        std::string copia = text;
        SECCIO_INI unida{};
        uint32_t primer_ordre = f->seccions[i].ordre;
        std::string comentari;
        for (uint32_t k = i; k < j; k++)
            if (f->seccions[k].ordre <= primer_ordre) {
                primer_ordre = f->seccions[k].ordre;
                comentari = f->seccions[k].comentari ? std::string(f->seccions[k].comentari, f->seccions[k].llarg_comentari) : "";
            }
        unida.ordre = primer_ordre;
        // The first section's comment stays with the merged section.
        std::string ple = comentari + copia;
        const char *fi = ple.c_str() + ple.size();
        if (LlegeixSeccioBlocINI(f, &unida, ple.c_str(), &fi, 2, 0) != 0) return acaba();
        unida.ordre = primer_ordre;
        // Whatever followed the last key of the run stays with the merged section's last lines.
        for (uint32_t k = i; k < j; k++) AlliberaSeccio(&f->seccions[k]);
        f->seccions[escrit++] = unida;
        i = j;
        fusionat = 1;
        f->modificat = 1;
    }
    return acaba();
}

int TreuClausDuplicadesINI(SECCIO_INI *s, const char *cami)
{
    if (!s) return 0;
    int tret = 0;
    // Compacted in one pass, each key moved at most once, as the sections of a file are.
    const uint32_t n = s->n_claus;
    uint32_t escrit = 0;
    for (uint32_t i = 0; i < n;) {
        uint32_t j = i + 1;
        while (j < n && ComparaNoms(s->claus[i].nom, s->claus[i].llarg_nom, s->claus[j].nom, s->claus[j].llarg_nom) == 0)
            j++;
        if (j - i < 2 || NomsIguals(std::string(s->claus[i].nom, s->claus[i].llarg_nom).c_str(), "-SEPARA-")) {
            if (escrit != i) {
                memmove(s->claus + escrit, s->claus + i, (j - i) * sizeof(CLAU_INI));
                g_registres_moguts += j - i;
            }
            escrit += j - i;
            i = j;
            continue;
        }
        // The first occurrence in the file stays.
        uint32_t queda = i;
        for (uint32_t k = i; k < j; k++)
            if (s->claus[k].ordre < s->claus[queda].ordre) queda = k;
        bool diferents = false;
        std::string valor(s->claus[queda].valor, s->claus[queda].llarg_valor);
        for (uint32_t k = i; k < j; k++)
            if (k != queda && std::string(s->claus[k].valor, s->claus[k].llarg_valor) != valor) diferents = true;
        if (diferents) {
            std::string nom(s->claus[queda].nom, s->claus[queda].llarg_nom), seccio(s->nom, s->llarg_nom);
            std::string text = Formata(stb(0, 128, 3), cami ? cami : "");
            text += " ";
            text += Formata(stb(0, 453, 3), nom.c_str(), seccio.c_str());
            text += " ";
            text += stb(0, 469, 3);
            MostraMissatgeError(text.c_str());
        }
        if (escrit != queda) {
            s->claus[escrit] = s->claus[queda];
            g_registres_moguts++;
        }
        escrit++;
        tret = 1;
        i = j;
    }
    if (escrit < n) memset(s->claus + escrit, 0, (n - escrit) * sizeof(CLAU_INI));
    s->n_claus = escrit;
    if (tret) CompactaSeccioINI(s, 0);
    return tret;
}

uint64_t RegistresMogutsINI(void) { return g_registres_moguts; }

uint64_t FitxersLlegitsINI(void) { return g_fitxers_llegits; }

int EsborraClauDeSeccioINI(CLAU_INI *clau, SECCIO_INI *s)
{
    if (!clau || !s || s->n_claus == 0) return 0;
    uint32_t i = uint32_t(clau - s->claus);
    if (i >= s->n_claus) return 0;
    TextsTemporals tmp;
    if (clau->comentari && clau->llarg_comentari && i + 1 < s->n_claus) {
        CLAU_INI &seguent = s->claus[i + 1];
        std::string c(clau->comentari, clau->llarg_comentari);
        std::string nou = seguent.comentari ? c + "\n" + std::string(seguent.comentari, seguent.llarg_comentari) : c;
        seguent.comentari = tmp.posa(nou);
        seguent.llarg_comentari = (uint32_t)nou.size();
    }
    memmove(s->claus + i, s->claus + i + 1, (s->n_claus - i - 1) * sizeof(CLAU_INI));
    s->n_claus--;
    memset(s->claus + s->n_claus, 0, sizeof(CLAU_INI));
    if (s->n_claus == 0) {
        AlliberaPropi(s->claus);
        s->claus = nullptr;
        s->capacitat_claus = 0;
    }
    CompactaSeccioINI(s, 0);
    return 0;
}

// Rewrites a profile in place, a copy of the old file kept in the temporary folder until the new text is
// whole; a failed write puts the copy back. 0 done, 1 reported.
int EscriuEnLloc(FITXER_INI *f, const char *cami, const std::string &disc)
{
    char *copia = DonaNomFitxerTemporal("INI", ".TMP");
    char origen[MAX_PATH * 4], desti[MAX_PATH * 4];
    CopiaCadenaAcotada(origen, cami, sizeof origen);
    GanxoCami(origen);
    if (copia) {
        CopiaCadenaAcotada(desti, copia, sizeof desti);
        GanxoCami(desti);
    }
    if (!copia || !CopyFileA(origen, desti, FALSE)) {
        if (copia) free(copia);
        MostraErrorNom(51, cami);
        return 1;
    }
    FILE *fp = ObreFitxer(cami, "wb");
    bool error = !fp;
    if (fp) {
        if (!disc.empty() && fwrite(disc.data(), 1, disc.size(), fp) != disc.size()) error = true;
        if (fflush(fp) != 0 || ferror(fp)) error = true;
        if (fclose(fp) != 0) error = true;
    }
    if (error) {
        CopyFileA(desti, origen, FALSE);
        EsborraFitxer(copia);
        free(copia);
        MostraErrorNom(40, cami);
        return 1;
    }
    EsborraFitxer(copia);
    free(copia);
    bool existeix;
    f->data_fitxer = DataFitxer(cami, &existeix);
    f->modificat = 0;
    delete f->canvis;
    f->canvis = nullptr;
    return 0;
}

int DesaFitxerINIMemoria(FITXER_INI *f)
{
    if (!f || !f->modificat) return 0;
    if (f->font_xml) {
        // The text goes back into its node: wrapped as character data, after the prefix.
        FONT_XML_INI *x = f->font_xml;
        if (!x->document || !x->document->DocumentDOM) return 1;
        std::string t = TextEscrit(f);
        std::vector<char> intern(t.begin(), t.end());
        intern.push_back(0);
        if (GanxoTextDeFitxer) GanxoTextDeFitxer(intern.data());
        size_t capacitat = strlen(intern.data()) + 1;
        char *text = (char *)malloc(capacitat);
        if (!text) {
            MostraErrorMancaMemoria();
            return 1;
        }
        memcpy(text, intern.data(), capacitat);
        if (!EsCadenaBuida(text) && EmbolcallaCDATA(&text, &capacitat) != 0) {
            free(text);
            return 1;
        }
        std::string valor = (x->prefix && !EsCadenaBuida(x->prefix) ? std::string(x->prefix) : std::string()) + text;
        free(text);
        NODE_XML *node = nullptr;
        if (SeleccionaNodeXML(x->document->DocumentDOM, &node, x->xpath, XML_INFORMA_MEMORIA) != 0) return 1;
        if (PosaTextNodeXML(node, valor.c_str()) != 0) return 1;
        f->modificat = 0;
        return 0;
    }
    const char *cami = f->cami;
    bool existeix;
    FILETIME ara = DataFitxer(cami, &existeix);
    // Other processes writing the file wait here until this one has replaced it, and this one takes in
    // what they wrote before: what it did not change itself is kept as the file has it now.
    Bloqueig bloqueig;
    bool previ = existeix;
    if (bloqueig.Pren(cami) && previ) {
        ara = DataFitxer(cami, &existeix);
    }
    bool desaparegut = !existeix && !DataZero(f->data_fitxer);
    bool conflicte = false;
    if (existeix && previ) conflicte = ReconciliaAmbDisc(f);
    // Asked only where overwriting loses something: a key another process changed that this one changed
    // too, or a file that was deleted meanwhile.
    if (desaparegut || conflicte) {
        std::string text = Formata(stb(0, 125, 3), cami);
        text += " ";
        text += stb(1, 124, 3);
        std::string titol = DescripcioCaixa();
        HWND propietari = GetActiveWindow();
        if (MostraCaixaMissatge(propietari, text.c_str(), titol.c_str(), MB_OKCANCEL | MB_ICONEXCLAMATION, 1) == IDCANCEL)
            return 1;
    }
    // The new text goes to a temporary file beside the old one, which it then replaces (keeping its owner,
    // mode and links), so that a failure never leaves half a file.
    char temporal[MAX_PATH * 4] = "";
    FILE *fp = nullptr;
    bool protegit = existeix && AccesFitxer(cami, 2) != 0;
    for (int intent = 0; intent < 6 && !fp && !protegit; intent++) {
        if (intent > 0) Sleep(130);
        fp = ObreFitxerAlCostat(cami, temporal, sizeof temporal);
    }
    std::string text = TextEscrit(f);
    std::string disc;
    disc.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') disc += '\r';
        disc += c;
    }
    if (!fp) {
        // No file can be made beside it (a folder the user cannot write to): a file that is itself writable
        // is rewritten in place, after a copy of it is kept to put back if that write fails.
        if (existeix && !protegit) return EscriuEnLloc(f, cami, disc);
        MostraErrorNom(51, cami);
        return 1;
    }
    bool error = !disc.empty() && fwrite(disc.data(), 1, disc.size(), fp) != disc.size();
    if (fflush(fp) != 0 || ferror(fp)) error = true;
    if (error) {
        fclose(fp);
        EsborraFitxer(temporal);
        MostraErrorNom(40, cami);
        return 1;
    }
    if (fclose(fp) != 0) {
        EsborraFitxer(temporal);
        MostraErrorNom(26, cami);
        return 1;
    }
    if (SubstitueixFitxer(cami, temporal) != 0) {
        MostraErrorNom(40, cami);
        return 1;
    }
    f->data_fitxer = DataFitxer(cami, &existeix);
    f->modificat = 0;
    delete f->canvis;
    f->canvis = nullptr;
    return 0;
}

int ObreINIDeNodeXML(DOCUMENT_XML *document, const char *xpath, const char *prefix, char **pseudo_cami)
{
    if (pseudo_cami) *pseudo_cami = nullptr;
    if (!document || !document->DocumentDOM || !document->NodeArrel || !xpath || EsCadenaBuida(xpath)) return 1;
    char *llegit = nullptr;
    if (LlegeixTextNodeXMLAlloc(document->DocumentDOM, &llegit, xpath, XML_INFORMA_MEMORIA) != 0) return 1;
    std::string text = Retalla(llegit, llegit + strlen(llegit), false);
    free(llegit);
    size_t llarg_prefix = prefix ? strlen(prefix) : 0;
    if (llarg_prefix && (text.size() < llarg_prefix || _strnicmp(text.c_str(), prefix, llarg_prefix) != 0)) return 1;
    text.erase(0, llarg_prefix);
    size_t b = text.find_first_not_of(" \t");
    text.erase(0, b == std::string::npos ? text.size() : b);
    std::vector<char> sense(text.begin(), text.end());
    sense.push_back(0);
    if (_strnicmp(sense.data(), "<![CDATA[", 9) == 0) {
        // The first "<![CDATA[" and the last "]]>" frame the profile; the section ends inside were rewritten.
        std::string t = sense.data() + 9;
        size_t fi = t.rfind("]]>");
        if (fi != std::string::npos) t.erase(fi, 3);
        for (size_t p; (p = t.find("]]]]><![CDATA[>")) != std::string::npos;) t.replace(p, 15, "]]>");
        for (size_t p; (p = t.find("]]&gt;")) != std::string::npos;) t.replace(p, 6, "]]>");
        text = t;
    } else {
        text = sense.data();
    }
    // The pseudo-path names the document's file; a document read from a text is named by its handle.
    std::string lloc;
    if (document->NomFitxerLocal) {
        char absolut[MAX_PATH * 4];
        lloc = DonaCamiAbsolut(absolut, document->NomFitxerLocal) ? absolut : document->NomFitxerLocal;
        if (lloc.find('~') != std::string::npos && lloc.size() < MAX_PATH) {
            char llarg[MAX_PATH];
            CopiaCadenaAcotada(llarg, lloc.c_str(), sizeof llarg);
            ExpandeixNomsCurts(llarg);
            lloc = llarg;
        }
    } else {
        char h[32];
        snprintf(h, sizeof h, "#%p", (void *)document->DocumentDOM);
        lloc = h;
    }
    std::string pseudo = ":" + lloc + "(" + xpath + ")";
    std::vector<char> fitxer(text.begin(), text.end());
    fitxer.push_back(0);
    if (GanxoTextAFitxer) GanxoTextAFitxer(fitxer.data());
    std::string text_fitxer = fitxer.data();
    g_text_node_xml = &text_fitxer;
    int32_t i = TrobaEntrada(pseudo.c_str(), 1);
    g_text_node_xml = nullptr;
    if (i < 0) return 1;
    FITXER_INI *f = &g_fitxers[i];
    if (!f->font_xml) {
        f->font_xml = (FONT_XML_INI *)calloc(1, sizeof(FONT_XML_INI));
        if (!f->font_xml) {
            MostraErrorMancaMemoria();
            TreuEntrada((uint32_t)i);
            return 1;
        }
        f->font_xml->document = document;
        f->font_xml->prefix = prefix ? strdup(prefix) : nullptr;
        f->font_xml->xpath = strdup(xpath);
    }
    if (pseudo_cami) *pseudo_cami = strdup(f->cami);
    return 0;
}

// ---- cache control ----

FITXER_INI *DonaFitxerINIMemoria(const char *cami, int per_escriure)
{
    int32_t i = TrobaEntrada(cami, per_escriure);
    if (i < 0) return nullptr;
    // The caller sees every section at its sorted place.
    OrdenaAfegides(&g_fitxers[i]);
    return &g_fitxers[i];
}

void OblidaFitxerINI(const char *cami)
{
    if (!cami || EsCadenaBuida(cami) || !g_fitxers) return;
    // A name just read resolves to the key it was read under, without looking at its folders again.
    const std::string *recordada = ClauRecordada(cami);
    int32_t i = recordada ? CercaEntrada(*recordada, nullptr) : -1;
    if (i < 0) i = CercaEntrada(ClauDeCami(cami), nullptr);
    if (i >= 0) TreuEntrada((uint32_t)i);
}

void OblidaFitxersINIDinsCarpeta(const char *carpeta)
{
    if (!carpeta || EsCadenaBuida(carpeta) || !g_fitxers || g_n_fitxers == 0) return;
    std::string clau = ClauDeCami(carpeta);
    while (clau.size() > 1 && (clau.back() == '/' || clau.back() == '\\')) clau.pop_back();
    for (uint32_t i = g_n_fitxers; i-- > 0;) {
        const char *k = g_fitxers[i].clau;
        if (k && strncmp(k, clau.c_str(), clau.size()) == 0 && (k[clau.size()] == '/' || k[clau.size()] == '\\'))
            BuidaEntrada(i, false);
    }
}

AmbitLecturaINI::AmbitLecturaINI()
{
    if (g_ambits_lectura++ == 0) g_mapa_ambit = compat::PathMapping();
}

AmbitLecturaINI::~AmbitLecturaINI() { g_ambits_lectura--; }

void OblidaINIsDeDocumentXML(const DOCUMENT_XML *document)
{
    for (uint32_t i = g_n_fitxers; i-- > 0;)
        if (g_fitxers[i].font_xml && g_fitxers[i].font_xml->document == document) TreuEntrada(i);
}

int OblidaINIDeNodeXML(const char *pseudo_cami)
{
    if (!pseudo_cami || pseudo_cami[0] != ':' || !g_fitxers) return 1;
    int32_t i = CercaEntrada(ClauDeCami(pseudo_cami), nullptr);
    if (i < 0 || !g_fitxers[i].font_xml) return 1;
    TreuEntrada((uint32_t)i);
    return 0;
}

void DesaTotsFitxersINI(void)
{
    while (g_n_fitxers > 0) BuidaEntrada(g_n_fitxers - 1, true);
    free(g_fitxers);
    g_fitxers = nullptr;
    g_n_fitxers = g_capacitat = g_pista = 0;
}

void AlliberaCacheINI(void)
{
    g_text_seccions.clear();
    g_text_seccions.shrink_to_fit();
    DesaTotsFitxersINI();
    AlliberaTaulaANSIaOEM();
    free(g_claus_lectura);
    g_claus_lectura = nullptr;
    g_capacitat_lectura = 0;
    AlliberaReservaVella(true);
}

// ---- reading ----

DWORD LlegeixCadenaINIAmbMida(const char *seccio, const char *clau, const char *per_defecte, char *buffer,
                              DWORD mida, const char *fitxer, DWORD *mida_necessaria)
{
    if (mida_necessaria) *mida_necessaria = 0;
    Vista s, k, d;
    PreparaVista(seccio, false, s);
    PreparaVista(clau, false, k);
    PreparaVista(per_defecte ? per_defecte : "", true, d);
    int32_t i = TrobaEntrada(fitxer, 0);
    if (i < 0) return CopiaValor(buffer, mida, d.p, d.n);
    FITXER_INI *f = &g_fitxers[i];
    if (!s.present) {
        std::vector<std::string> noms = NomsSeccions(f);
        if (mida_necessaria) {
            DWORD n = 1;
            for (auto &x : noms) n += (DWORD)x.size() + 1;
            *mida_necessaria = n;
        }
        return CopiaLlista(buffer, mida, noms);
    }
    int32_t si = CercaSeccio(f, s.p, s.n, nullptr);
    if (si < 0) {
        if (mida_necessaria) *mida_necessaria = (DWORD)d.n + 1;
        return CopiaValor(buffer, mida, d.p, d.n);
    }
    SECCIO_INI *sec = &f->seccions[si];
    if (!k.present) {
        std::vector<std::string> noms;
        for (CLAU_INI *c : ClausEnOrdre(sec)) noms.emplace_back(c->nom, c->llarg_nom);
        if (mida_necessaria) {
            DWORD n = 1;
            for (auto &x : noms) n += (DWORD)x.size() + 1;
            *mida_necessaria = n;
        }
        return CopiaLlista(buffer, mida, noms);
    }
    int32_t ci = CercaClau(sec, k.p, k.n, nullptr);
    if (ci < 0) {
        if (mida_necessaria) *mida_necessaria = (DWORD)d.n + 1;
        return CopiaValor(buffer, mida, d.p, d.n);
    }
    if (mida_necessaria) *mida_necessaria = sec->claus[ci].llarg_valor + 1;
    return CopiaValor(buffer, mida, sec->claus[ci].valor, sec->claus[ci].llarg_valor);
}

DWORD LlegeixCadenaINI(const char *seccio, const char *clau, const char *per_defecte, char *buffer, DWORD mida,
                       const char *fitxer)
{
    return LlegeixCadenaINIAmbMida(seccio, clau, per_defecte, buffer, mida, fitxer, nullptr);
}

DWORD GPPS_QL(const char *seccio, const char *clau, const char *per_defecte, char *buffer, DWORD mida,
              const char *fitxer, char **llarg)
{
    if (llarg) *llarg = nullptr;
    bool llista = !seccio || !clau;
    if ((!llista && mida < 1) || (llista && mida < 2)) {
        char text[256];
        snprintf(text, sizeof text, llista ? "<2? Strange nSize in GPPS_QL. Contact %s" : "Strange nSize in GPPS_QL. Contact %s",
                 kContacteSuport);
        MostraMissatgeError(text);
        return LlegeixCadenaINI(seccio, clau, per_defecte, buffer, mida, fitxer);
    }
    DWORD necessaria = 0;
    DWORD n = LlegeixCadenaINIAmbMida(seccio, clau, per_defecte, buffer, mida, fitxer, &necessaria);
    bool ple = llista ? n == mida - 2 : n == mida - 1;
    if (ple && llarg && necessaria > 0) {
        char *bloc = (char *)malloc(necessaria + 1);
        if (!bloc) {
            MostraErrorMancaMemoria();
            return n;
        }
        n = LlegeixCadenaINI(seccio, clau, per_defecte, bloc, necessaria + 1, fitxer);
        *llarg = bloc;
    }
    return n;
}

DWORD LlegeixSeccioINI(const char *seccio, char *sortida, DWORD mida, const char *fitxer, DWORD *mida_necessaria)
{
    if (mida_necessaria) *mida_necessaria = 0;
    if (mida <= 1 || !sortida) return 0;
    Argument s = Prepara(seccio, false);
    int32_t i = s.present ? TrobaEntrada(fitxer, 0) : -1;
    int32_t si = i >= 0 ? CercaSeccio(&g_fitxers[i], s.text.data(), (uint32_t)s.text.size(), nullptr) : -1;
    if (si < 0) {
        sortida[0] = sortida[1] = 0;
        return 0;
    }
    SECCIO_INI *sec = &g_fitxers[i].seccions[si];
    std::string tot;
    for (CLAU_INI *c : ClausEnOrdre(sec)) {
        std::string linia = LiniaClau(c);
        tot += AIntern(linia);
        tot += '\0';
    }
    // The size that the whole list needs; never below what the caller must allocate.
    if (mida_necessaria) *mida_necessaria = std::max<DWORD>((DWORD)tot.size() + 1, sec->capacitat_bloc);
    if (tot.size() + 1 <= mida) {
        memcpy(sortida, tot.data(), tot.size());
        sortida[tot.size()] = 0;
        if (tot.empty()) sortida[1] = 0;
        return tot.empty() ? 0 : (DWORD)tot.size();
    }
    memcpy(sortida, tot.data(), mida - 2);
    sortida[mida - 2] = sortida[mida - 1] = 0;
    return mida - 2;
}

int HiHaSeccioINI(const char *seccio, const char *fitxer)
{
    Argument s = Prepara(seccio, false);
    if (!s.present) return 0;
    int32_t i = TrobaEntrada(fitxer, 0);
    if (i < 0) return 0;
    int32_t si = CercaSeccio(&g_fitxers[i], s.text.data(), (uint32_t)s.text.size(), nullptr);
    return si >= 0 && g_fitxers[i].seccions[si].n_claus > 0 ? 1 : 0;
}

int HiHaClauINI(const char *seccio, const char *clau, const char *fitxer)
{
    char valor[15];
    LlegeixCadenaINI(seccio, clau, kSentinella, valor, sizeof valor, fitxer);
    return strcmp(valor, kSentinella) == 0 ? 0 : 1;
}

// prefix followed by the number in decimals, cut to the buffer as snprintf "%s%d" cuts it: counting keys
// or sections writes one name for each number tried.
static void NomNumerat(char *sortida, size_t mida, const char *prefix, int numero)
{
    char xifres[16];
    char *fi = std::to_chars(xifres, xifres + sizeof xifres, numero).ptr;
    size_t lp = prefix ? strlen(prefix) : 0, lx = size_t(fi - xifres);
    size_t n = std::min(lp, mida - 1);
    if (n) memcpy(sortida, prefix, n);
    size_t m = std::min(lx, mida - 1 - n);
    memcpy(sortida + n, xifres, m);
    sortida[n + m] = 0;
}

int CompteClausNumeradesINI(const char *seccio, const char *prefix, const char *fitxer, int compta_buides)
{
    int n = 0;
    for (;; n++) {
        char clau[512];
        NomNumerat(clau, sizeof clau, prefix, n + 1);
        char valor[16];
        LlegeixCadenaINI(seccio, clau, kSentinella, valor, sizeof valor, fitxer);
        if (strcmp(valor, kSentinella) == 0) break;
        if (valor[0] == 0 && compta_buides != 1) break;
    }
    return n;
}

static int CompteSeccions(const char *prefix, const char *fitxer, int primer)
{
    int n = 0;
    for (;; n++) {
        char seccio[512];
        NomNumerat(seccio, sizeof seccio, prefix, n + primer);
        if (!HiHaSeccioINI(seccio, fitxer)) break;
    }
    return n;
}

int CompteSeccionsNumeradesINI(const char *prefix, const char *fitxer) { return CompteSeccions(prefix, fitxer, 1); }
int CompteSeccionsNumerades0INI(const char *prefix, const char *fitxer) { return CompteSeccions(prefix, fitxer, 0); }

static char **LlistaNoms(const char *seccio, const char *fitxer, uint32_t *n)
{
    if (n) *n = 0;
    char inicial[512];
    char *llarg = nullptr;
    GPPS_QL(seccio, nullptr, "", inicial, sizeof inicial, fitxer, &llarg);
    const char *text = llarg ? llarg : inicial;
    size_t total = 0;
    for (const char *p = text; *p; p += strlen(p) + 1) total += strlen(p) + 1;
    char *bloc = (char *)malloc(total + 1);
    if (!bloc) {
        free(llarg);
        MostraErrorMancaMemoria();
        return nullptr;
    }
    memcpy(bloc, text, total);
    bloc[total] = 0;
    free(llarg);
    uint32_t capacitat = 10, compte = 0;
    char **llista = (char **)malloc(capacitat * sizeof(char *));
    if (!llista) {
        free(bloc);
        MostraErrorMancaMemoria();
        return nullptr;
    }
    for (char *p = bloc; *p; p += strlen(p) + 1) {
        if (compte == capacitat) {
            char **m = (char **)realloc(llista, (capacitat + 10) * sizeof(char *));
            if (!m) {
                free(bloc);
                free(llista);
                MostraErrorMancaMemoria();
                return nullptr;
            }
            llista = m;
            capacitat += 10;
        }
        llista[compte++] = p;
    }
    if (compte == 0) llista[0] = bloc;
    char **tallada = (char **)realloc(llista, std::max<uint32_t>(compte, 1) * sizeof(char *));
    if (tallada) llista = tallada;
    if (n) *n = compte;
    return llista;
}

char **DonaLlistaSeccionsINI(const char *fitxer, uint32_t *n) { return LlistaNoms(nullptr, fitxer, n); }
char **DonaLlistaClausINI(const char *fitxer, const char *seccio, uint32_t *n)
{
    if (!seccio) {
        if (n) *n = 0;
        return nullptr;
    }
    return LlistaNoms(seccio, fitxer, n);
}

void AlliberaLlistaSeccionsINI(char **llista)
{
    if (!llista) return;
    free(llista[0]);
    free(llista);
}

void AlliberaLlistaClausINI(char **llista) { AlliberaLlistaSeccionsINI(llista); }

void AlliberaLlistaCadenes(char **llista, uint32_t n)
{
    if (!llista) return;
    for (uint32_t i = 0; i < n; i++) free(llista[i]);
    free(llista);
}

static char **SeccionsAmbExtrem(const char *fitxer, uint32_t *n, const char *extrem, int treu, bool prefix,
                                bool nomes_primera)
{
    if (n) *n = 0;
    uint32_t total = 0;
    char **noms = DonaLlistaSeccionsINI(fitxer, &total);
    std::vector<std::string> trobats;
    size_t le = extrem ? strlen(extrem) : 0;
    for (uint32_t i = 0; noms && i < total; i++) {
        std::string nom = noms[i];
        if (nom.size() < le) continue;
        std::string part = prefix ? nom.substr(0, le) : nom.substr(nom.size() - le);
        if (le && !NomsIguals(part.c_str(), extrem)) continue;
        if (treu) nom = prefix ? nom.substr(le) : nom.substr(0, nom.size() - le);
        trobats.push_back(nom);
        if (nomes_primera) break;
    }
    AlliberaLlistaSeccionsINI(noms);
    char **llista = (char **)calloc(std::max<size_t>(trobats.size(), 1), sizeof(char *));
    if (!llista) {
        MostraErrorMancaMemoria();
        return nullptr;
    }
    for (size_t i = 0; i < trobats.size(); i++) {
        llista[i] = strdup(trobats[i].c_str());
        if (!llista[i]) {
            AlliberaLlistaCadenes(llista, (uint32_t)i);
            MostraErrorMancaMemoria();
            return nullptr;
        }
    }
    if (n) *n = (uint32_t)trobats.size();
    return llista;
}

char **DonaLlistaSeccionsAmbPrefix(const char *fitxer, uint32_t *n, const char *prefix, int treu)
{
    return SeccionsAmbExtrem(fitxer, n, prefix, treu, true, false);
}

char **DonaLlistaSeccionsAmbSufix(const char *fitxer, uint32_t *n, const char *sufix, int treu)
{
    return SeccionsAmbExtrem(fitxer, n, sufix, treu, false, false);
}

char *DonaPrimeraSeccioAmbPrefix(const char *fitxer, const char *prefix, int treu)
{
    uint32_t n = 0;
    char **llista = SeccionsAmbExtrem(fitxer, &n, prefix, treu, true, true);
    if (!llista) return nullptr;
    char *primera = llista[0];
    free(llista);
    return primera;
}

// ---- writing ----

int EscriuCadenaINI(const char *seccio, const char *clau, const char *valor, const char *fitxer)
{
    if (!seccio) {
        if (!clau && !valor) {
            if (!fitxer || EsCadenaBuida(fitxer) || !g_fitxers) return 1;
            if (CercaEntrada(ClauDeCami(fitxer), nullptr) < 0) return 1;
        }
        int32_t i = TrobaEntrada(fitxer, 1);
        if (i >= 0) BuidaEntrada((uint32_t)i, false);
        return 0;
    }
    Argument s = Prepara(seccio, false), k = Prepara(clau, false), v = Prepara(valor, true);
    s.text = SenseSalts(s.text);
    k.text = SenseSalts(k.text);
    v.text = SenseSalts(v.text);
    int32_t i = TrobaEntrada(fitxer, 1);
    if (i < 0) return 0;
    FITXER_INI *f = &g_fitxers[i];
    int32_t si = CercaSeccio(f, s.text.data(), (uint32_t)s.text.size(), nullptr);
    if (!k.present) {
        if (si >= 0) {
            AnotaSeccio(f, s.text.data(), (uint32_t)s.text.size());
            TreuSeccio(f, (uint32_t)si);
            f->modificat = 1;
        }
        return 1;
    }
    AnotaClau(f, s.text, k.text);
    if (!v.present) {
        if (si < 0) return 1;
        SECCIO_INI *sec = &f->seccions[si];
        int32_t ci = CercaClau(sec, k.text.data(), (uint32_t)k.text.size(), nullptr);
        if (ci >= 0) {
            EsborraClauDeSeccioINI(&sec->claus[ci], sec);
            f->modificat = 1;
        }
        return 1;
    }
    TextsTemporals tmp;
    if (si < 0) {
        si = NovaSeccio(f, s.text);
        if (si < 0) return 0;
        SECCIO_INI *sec = &f->seccions[si];
        if (!AfegeixClau(sec, tmp, k.text, v.text, "", sec->seguent_ordre_clau++, 0) || CompactaSeccioINI(sec, 0) != 0)
            return 0;
        f->modificat = 1;
        return 1;
    }
    SECCIO_INI *sec = &f->seccions[si];
    int32_t ci = CercaClau(sec, k.text.data(), (uint32_t)k.text.size(), nullptr);
    if (ci < 0) {
        if (!AfegeixClau(sec, tmp, k.text, v.text, "", sec->seguent_ordre_clau++, 0) || CompactaSeccioINI(sec, 0) != 0)
            return 0;
        f->modificat = 1;
        return 1;
    }
    CLAU_INI *c = &sec->claus[ci];
    if (c->llarg_valor == v.text.size() && memcmp(c->valor, v.text.data(), v.text.size()) == 0) return 1;
    char *antic = c->valor;
    uint32_t llarg_antic = c->llarg_valor;
    c->valor = tmp.posa(v.text);
    c->llarg_valor = (uint32_t)v.text.size();
    if (CompactaSeccioINI(sec, 0) != 0) {
        c->valor = antic;
        c->llarg_valor = llarg_antic;
        return 0;
    }
    f->modificat = 1;
    return 1;
}

int EscriuSeccioINI(const char *seccio, const char *llista, const char *fitxer)
{
    Argument s = Prepara(seccio, false);
    if (!s.present) return 0;
    s.text = SenseSalts(s.text);
    // The list is converted to the file's code page item by item.
    std::string convertida;
    for (const char *p = llista; p && *p; p += strlen(p) + 1) {
        std::vector<char> b(p, p + strlen(p) + 1);
        if (GanxoTextAFitxer) GanxoTextAFitxer(b.data());
        convertida += b.data();
        convertida += '\0';
    }
    convertida += '\0';
    int32_t i = TrobaEntrada(fitxer, 1);
    if (i < 0) return 0;
    FITXER_INI *f = &g_fitxers[i];
    AnotaSeccio(f, s.text.data(), (uint32_t)s.text.size());
    int32_t si = CercaSeccio(f, s.text.data(), (uint32_t)s.text.size(), nullptr);
    if (si < 0) {
        si = NovaSeccio(f, s.text);
        if (si < 0) return 0;
    }
    SECCIO_INI *sec = &f->seccions[si];
    AlliberaPropi(sec->claus);
    sec->claus = nullptr;
    sec->n_claus = sec->capacitat_claus = 0;
    LlegeixLlistaClaus(sec, convertida.c_str());
    OrdenaClaus(sec);
    TreuClausDuplicadesINI(sec, f->cami);
    sec->seguent_ordre_clau = sec->n_claus;
    f->modificat = 1;
    return 1;
}

int CanviaNomSeccioINI(const char *nou_nom, const char *nom_antic, const char *fitxer)
{
    DWORD necessaria = 0;
    char prova[2];
    LlegeixSeccioINI(nom_antic, prova, sizeof prova, fitxer, &necessaria);
    if (necessaria == 0) return 0; // no such section
    // Sized from the cached section: the file on disk may be shorter than what the cache holds.
    std::vector<char> llista(necessaria + 2, 0);
    LlegeixSeccioINI(nom_antic, llista.data(), (DWORD)llista.size(), fitxer, nullptr);
    if (EscriuCadenaINI(nom_antic, nullptr, nullptr, fitxer) == 0) return 1;
    return EscriuSeccioINI(nou_nom, llista.data(), fitxer) ? 0 : 1;
}

int CopiaSeccioINIAFitxer(const char *seccio, const char *fitxer_desti, const char *fitxer_origen, int esborra)
{
    uint32_t n = 0;
    char **claus = DonaLlistaClausINI(fitxer_origen, seccio, &n);
    if (!claus) return 1;
    int resultat = 0;
    for (uint32_t i = 0; i < n; i++) {
        char curt[512];
        char *llarg = nullptr;
        GPPS_QL(seccio, claus[i], "", curt, sizeof curt, fitxer_origen, &llarg);
        if (!EscriuCadenaINI(seccio, claus[i], llarg ? llarg : curt, fitxer_desti)) resultat = 1;
        free(llarg);
    }
    AlliberaLlistaClausINI(claus);
    if (esborra && n > 0) EscriuCadenaINI(seccio, nullptr, nullptr, fitxer_origen);
    return resultat;
}

int EsborraClausNumerades(const char *seccio, const char *prefix, const char *fitxer, uint32_t primer, uint32_t darrer)
{
    for (uint32_t i = primer; i <= darrer; i++) {
        char clau[512];
        snprintf(clau, sizeof clau, "%s%u", prefix ? prefix : "", i);
        if (!HiHaClauINI(seccio, clau, fitxer)) break;
        if (!EscriuCadenaINI(seccio, clau, nullptr, fitxer)) {
            MostraErrorNom(40, fitxer);
            return 1;
        }
        if (i == UINT32_MAX) break;
    }
    return 0;
}

int EsborraSeccionsNumerades(const char *prefix, const char *fitxer, uint32_t primer, uint32_t darrer)
{
    for (uint32_t i = primer; i <= darrer; i++) {
        char seccio[512];
        snprintf(seccio, sizeof seccio, "%s%u", prefix ? prefix : "", i);
        if (!HiHaSeccioINI(seccio, fitxer)) break;
        if (!EscriuCadenaINI(seccio, nullptr, nullptr, fitxer)) {
            MostraErrorNom(40, fitxer);
            return 1;
        }
        if (i == UINT32_MAX) break;
    }
    return 0;
}

void EsborraSeccionsBuidesINI(const char *fitxer)
{
    int32_t i = TrobaEntrada(fitxer, 0);
    if (i < 0) return;
    FITXER_INI *f = &g_fitxers[i];
    for (uint32_t k = 0; k < f->n_seccions;) {
        if (f->seccions[k].n_claus == 0) {
            AnotaSeccio(f, f->seccions[k].nom, f->seccions[k].llarg_nom);
            TreuSeccio(f, k);
            f->modificat = 1;
        } else {
            k++;
        }
    }
}
