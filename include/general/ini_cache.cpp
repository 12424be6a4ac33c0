// The profile cache: its memory, the names and entries of its files, and the calls that read and write
// profiles through it.
#include "general/ini.h"
#include "general/ini_ambit.h"
#include "general/ini_intern.h"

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
#include "general/llistcad.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "compat/paths.h"
#include "general/directori.h"
#include "general/docxml.h"
#include "general/nomfitx.h"
#include "general/temporal.h"

using namespace ini;

namespace ini {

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
// kLecturesReserva more large files are read is freed. The reserve holds at most kMaximReserva, or the
// blocks of one of the last two large files read where they take more: a file larger than the bound, read
// again, then finds its blocks instead of asking the system for hundreds of megabytes afresh, whose first
// writes (the system clearing every page) were most of its time of reading.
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
uint64_t g_blocs_demanats = 0; // asked of the system
size_t g_presa_lectura = 0, g_presa_anterior = 0; // reserve-sized bytes taken by this large read and the last

size_t LimitReserva() { return std::max(kMaximReserva, std::max(g_presa_lectura, g_presa_anterior)); }
std::map<uintptr_t, size_t> g_blocs_donats; // blocks handed out from here, with their size

// The reserve's blocks come from the system's global memory, which gives a large block in large pages
// where it can: its first writes (a fresh block of a large file read) then cost a fault per 2 MiB instead
// of per 4 KiB. Such faults were most of the time of reading a file larger than the reserve keeps, which
// therefore grew much faster than the file.
char *NouBloc(size_t m) { return (char *)GlobalAlloc(GMEM_FIXED, m); }
void AlliberaBloc(void *p) { GlobalFree((HGLOBAL)p); }

size_t MidaBlocReserva(size_t n)
{
    size_t m = kBlocReservable;
    while (m < n && m < (SIZE_MAX >> 1)) m <<= 1;
    return m;
}

// Small blocks (a file's text, its first piece of key arrays, its section array) of entries dropped, with
// their sizes, for the next file read: a reader of many small files that drops each after reading it would
// otherwise ask the heap for three blocks of about a file's size per file, each asking of it (above a
// kilobyte) to gather first every small block freed since.
struct BlocPetit {
    char *p;
    size_t mida;
};
const size_t kBlocsPetits = 8;
const size_t kMidaPetitMinima = 512;
BlocPetit g_petits[kBlocsPetits];
size_t g_n_petits = 0;

// A kept block of at least n bytes, not more than four times as large (null when none).
char *BlocPetitGuardat(size_t n, size_t *mida)
{
    size_t millor = kBlocsPetits;
    for (size_t k = 0; k < g_n_petits; k++)
        if (g_petits[k].mida >= n && g_petits[k].mida / 4 <= n &&
            (millor == kBlocsPetits || g_petits[k].mida < g_petits[millor].mida))
            millor = k;
    if (millor == kBlocsPetits) return nullptr;
    char *p = g_petits[millor].p;
    *mida = g_petits[millor].mida;
    g_petits[millor] = g_petits[--g_n_petits];
    return p;
}

void AlliberaBlocsPetits()
{
    for (size_t k = 0; k < g_n_petits; k++) free(g_petits[k].p);
    g_n_petits = 0;
}

// A block of at least n bytes; *mida gets its size. Small requests go to the heap, or take a kept block.
void *PrenBloc(size_t n, size_t *mida)
{
    if (n < kBlocReservable / 2) {
        if (n >= kMidaPetitMinima)
            if (char *p = BlocPetitGuardat(n, mida)) return p;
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
    if (!p) {
        p = NouBloc(m);
        if (!p) return nullptr;
        g_blocs_demanats++;
    }
    g_presa_lectura += m;
    g_blocs_donats[(uintptr_t)p] = m;
    *mida = m;
    return p;
}

void ComencaLecturaGran()
{
    g_lectures++;
    g_presa_anterior = g_presa_lectura;
    g_presa_lectura = 0;
    AlliberaReservaVella(false);
}

void AlliberaReservaVella(bool tota)
{
    for (size_t i = g_reserva.size(); i-- > 0;)
        if (tota || g_reserva[i].lectura + kLecturesReserva < g_lectures) {
            AlliberaBloc(g_reserva[i].p);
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
    const size_t limit = LimitReserva();
    while (!g_reserva.empty() && g_mida_reserva + m > limit) {
        AlliberaBloc(g_reserva.front().p);
        g_mida_reserva -= g_reserva.front().mida;
        g_reserva.erase(g_reserva.begin());
    }
    if (m > limit) {
        AlliberaBloc(p);
        return;
    }
    g_reserva.push_back({(char *)p, m, g_lectures});
    g_mida_reserva += m;
}

// Frees a block of PrenBloc of mida bytes (the size it gave): a small one is kept for the next reads, in
// place of the smallest kept when there is no room.
void DeixaBlocAmbMida(void *p, size_t mida)
{
    if (!p) return;
    if (mida < kMidaPetitMinima || mida >= kBlocReservable / 2) {
        DeixaBloc(p);
        return;
    }
    if (g_n_petits == kBlocsPetits) {
        size_t menor = 0;
        for (size_t k = 1; k < g_n_petits; k++)
            if (g_petits[k].mida < g_petits[menor].mida) menor = k;
        if (g_petits[menor].mida >= mida) {
            free(p);
            return;
        }
        free(g_petits[menor].p);
        g_petits[menor] = g_petits[--g_n_petits];
    }
    g_petits[g_n_petits++] = {(char *)p, mida};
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

void MostraErrorId(int id) { MostraMissatgeError(stb(0, id, 3)); }

std::string Formata(const char *format, const char *a, const char *b)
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
    // Names of one file share long beginnings (and a hint is mostly the very name): equal bytes are
    // stepped over eight at a time, and folding starts at the first byte that differs.
    uint32_t i0 = 0;
    for (; i0 + 8 <= n; i0 += 8) {
        uint64_t x, y;
        memcpy(&x, a + i0, 8);
        memcpy(&y, b + i0, 8);
        if (x != y) break;
    }
    a += i0, b += i0, n -= i0;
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

// Two names of n bytes each, equal without regard to case. Names of one file that share a length mostly
// differ in their last bytes (numbered sections and keys): those are told apart by that byte alone, folded
// by the table where there is one (a hook without one is called as the full comparison calls it).
inline bool IgualsMateixaMida(const char *a, const char *b, uint32_t n)
{
    if (n && a[n - 1] != b[n - 1])
        if (const unsigned char *t = TaulaCas())
            if (t[(unsigned char)a[n - 1]] != t[(unsigned char)b[n - 1]]) return false;
    return ComparaNoms(a, n, b, n) == 0;
}

bool NomsIgualsINI(const char *a, uint32_t la, const char *b, uint32_t lb)
{
    return la == lb && IgualsMateixaMida(a, b, la);
}

bool NomsIguals(const char *a, const char *b)
{
    return ComparaNoms(a, (uint32_t)strlen(a), b, (uint32_t)strlen(b)) == 0;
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
// where it could read back as a key or a header: such a line is written as a comment line. So is a line
// that starts with a byte-order mark: first in the file, the reader drops the mark, and what follows
// could read as a header.
std::string LiniesComentari(const char *text, uint32_t n)
{
    std::string t;
    const char *fi = text + n;
    for (const char *l = text; l < fi;) {
        const char *fl = (const char *)memchr(l, '\n', size_t(fi - l));
        if (!fl) fl = fi;
        const bool marca = fl - l >= 3 && memcmp(l, "\xEF\xBB\xBF", 3) == 0;
        if (*l != ';' && l < fl && (*l == '[' || marca || memchr(l, '=', size_t(fl - l)))) t += ';';
        t.append(l, fl);
        if (fl < fi) t += '\n';
        l = fl < fi ? fl + 1 : fi;
    }
    return t;
}

// A comment as stored: the lines trimmed as a whole; empty for none.
std::string Comentari(const char *inici, const char *fi)
{
    Retallat(inici, fi, true);
    return std::string(inici, fi);
}

// ---- section records ----

// Sections a cached file gained wait at the end of its array, found through their folded names, and go
// to their sorted places only when something needs the whole array sorted: writing many new sections then
// moves none of the others and compares no names along a search. Held beside the entry, by its cache key
// (which stays put while entries move).
// Never taken apart: a destructor run at exit cost the pages of its code in every program.
std::unordered_map<const char *, AfegidesINI> &g_afegides = *new std::unordered_map<const char *, AfegidesINI>;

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
    DeixaBlocAmbMida(f->seccions, f->capacitat_seccions * sizeof(SECCIO_INI));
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

// Up to this many names, a search without an insertion place walks them instead of halving.
constexpr uint32_t kCercaLineal = 8;

// Binary search of a key by name; *pos gets the insertion place (after equal names).
int32_t CercaClau(const SECCIO_INI *s, const char *nom, uint32_t llarg, uint32_t *pos)
{
    // Most sections hold a few keys: the names are walked in order, and only one of the same length can be
    // equal (the first such is the first of the equal names).
    if (!pos && s->n_claus <= kCercaLineal) {
        for (uint32_t k = 0; k < s->n_claus; k++)
            if (s->claus[k].llarg_nom == llarg && IgualsMateixaMida(nom, s->claus[k].nom, llarg)) return (int32_t)k;
        return -1;
    }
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
        while (trobat > 0 && NomsIgualsINI(nom, llarg, s->claus[trobat - 1].nom, s->claus[trobat - 1].llarg_nom))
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
    return NomsIgualsINI(nom, llarg, s.nom, s.llarg_nom) ? (int32_t)it->second : -1;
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
    // The hint is mostly the name as written in the file: bytes first, folding only when they differ. It
    // gives the section only when it is the last of its equal names (the repeated "ASSOCIAT" sections),
    // the one the search gives. A next name of another length is told apart without comparing.
    auto es_pista = [&](uint32_t p) {
        if (p >= f->n_seccions) return false;
        const SECCIO_INI &s = f->seccions[p];
        const uint32_t seguent = p + 1;
        return s.llarg_nom == llarg &&
               (memcmp(nom, s.nom, llarg) == 0 || IgualsMateixaMida(nom, s.nom, llarg)) &&
               (seguent >= f->n_seccions || f->seccions[seguent].llarg_nom != llarg ||
                !IgualsMateixaMida(nom, f->seccions[seguent].nom, llarg));
    };
    // Besides the section found last, each name asked recalls where it was found, in a slot picked by a few
    // of its bytes: a reader that turns to a section it read before finds it without a search. A slot is only
    // a hint, checked as the last one is, so that names sharing a slot, or sections moved since, cost a search
    // and never a wrong answer.
    uint32_t *ranura = nullptr;
    if (!pos) {
        if (es_pista(f->pista_seccio)) return (int32_t)f->pista_seccio;
        if (llarg) {
            const unsigned char *u = (const unsigned char *)nom;
            uint32_t h = llarg * 7u + u[0] * 3u + u[llarg - 1] * 11u + u[llarg / 2] * 5u + u[(llarg - 1) * 3 / 4];
            ranura = &f->pistes_seccions[h % kPistesSeccions];
            if (*ranura != f->pista_seccio && es_pista(*ranura)) {
                f->pista_seccio = *ranura;
                return (int32_t)f->pista_seccio;
            }
        }
    }
    AfegidesINI *a = Afegides(f);
    const uint32_t ordenades = f->n_seccions - (a ? std::min(a->n, f->n_seccions) : 0);
    uint32_t lo = 0, hi = ordenades;
    int32_t trobat = -1;
    // A file of a few sections is walked from the end: the first of the same name met is the last of the
    // equal names, as the search gives it, and a name of another length is passed without comparing.
    if (!pos && ordenades <= kCercaLineal) {
        for (uint32_t k = ordenades; k-- > 0;)
            if (f->seccions[k].llarg_nom == llarg && IgualsMateixaMida(nom, f->seccions[k].nom, llarg)) {
                trobat = (int32_t)k;
                break;
            }
        lo = hi;
    }
    while (lo < hi) {
        uint32_t m = (lo + hi) / 2;
        int c = ComparaNoms(nom, llarg, f->seccions[m].nom, f->seccions[m].llarg_nom);
        if (c == 0) trobat = (int32_t)m;
        if (c == 0 && !pos) {
            // Equal names lie together, and the search gives the last of them: the ones after it are
            // stepped over instead of searched.
            while (uint32_t(trobat) + 1 < ordenades &&
                   NomsIgualsINI(nom, llarg, f->seccions[trobat + 1].nom, f->seccions[trobat + 1].llarg_nom))
                trobat++;
            break;
        }
        if (c < 0) hi = m;
        else lo = m + 1;
    }
    if (pos) *pos = lo;
    if (trobat < 0 && a) trobat = CercaAfegida(f, a, nom, llarg);
    if (trobat >= 0) {
        f->pista_seccio = (uint32_t)trobat;
        if (ranura) *ranura = (uint32_t)trobat;
    }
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
    // A few records (the keys of most sections) are put in place one by one, in the same order: the rows
    // below would cost more than the comparisons they save.
    if (n <= 16) {
        for (uint32_t i = 1; i < n; i++) {
            if (!abans(v[i], v[i - 1])) continue;
            T r = v[i];
            uint32_t j = i;
            for (; j > 0 && abans(r, v[j - 1]); j--) v[j] = v[j - 1];
            v[j] = r;
        }
        return;
    }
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
    DeixaBlocAmbMida(files, mida_files);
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

// The key's form of a path: folded as the case hook folds names.
std::string Plegada(const std::string &clau)
{
    // Folded in one copy of its own; the text ends where the fold leaves its first NUL.
    std::string b = clau;
    if (GanxoMajuscules) GanxoMajuscules(b.data());
    b.resize(strlen(b.c_str()));
    return b;
}

// The absolute name of a file as the system is asked for it (through the path hook); *sistema false when
// the name has no such form, the name itself then standing for the key. The absolute name before the hook
// goes to *absolut when asked.
std::string NomSistema(const char *cami, bool *sistema, std::string *absolut_abans = nullptr)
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
    if (absolut_abans) *absolut_abans = clau;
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
    std::string absolut;
    std::string clau = NomSistema(cami, &sistema, &absolut);
    // A name whose absolute form was just read under that form (a reader makes the names it is given
    // absolute) has that form's key: its folders are not looked at again.
    if (sistema && absolut != cami)
        if (const std::string *recordada = ClauRecordada(absolut.c_str())) return *recordada;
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
// (or share), or are rooted where the system puts such names on one drive, are kept: the others depend on
// the current folder. Dropping an entry forgets the names that
// resolved to it; those of the entries still cached stay (a reader that drops each file after reading it
// would otherwise resolve again the name of every file it still holds).
struct NomResolt {
    std::string nom, clau, mapa;
    GANXO_TEXT cami = nullptr, majuscules = nullptr;
    // The entry the key was last found at, with that entry's own key text: while the entry there still holds
    // that very text, it is the entry (an entry is dropped only with every record of its key forgotten, so
    // that its key text, freed, cannot stand for another entry).
    uint32_t index = 0;
    const char *clau_entrada = nullptr;
    // The reading scope whose mapping was found to be this one (0: none): within it, not compared again.
    uint64_t ambit = 0;
};
const size_t kNomsResolts = 8;
NomResolt g_noms_resolts[kNomsResolts];
size_t g_seguent_nom_resolt = 0;
size_t g_darrer_nom_resolt = 0; // the record found last, looked at first

bool NomAmbUnitat(const char *cami)
{
    bool lletra = isalpha((unsigned char)cami[0]) && cami[1] == ':' && (cami[2] == '\\' || cami[2] == '/');
    bool unc = (cami[0] == '\\' || cami[0] == '/') && (cami[1] == '\\' || cami[1] == '/');
    // A rooted name is on one drive wherever the current folder is, where the system says so.
    bool arrel = (cami[0] == '\\' || cami[0] == '/') && !compat::DriveOfRootedPath().empty();
    return lletra || unc || arrel;
}

// The mapping taken when the outermost reading scope opened (AmbitLecturaINI), and that scope's number.
uint32_t g_ambits_lectura = 0;
std::string g_mapa_ambit;
uint64_t g_numero_ambit = 0;

bool MapaIgual(NomResolt &r)
{
    if (!g_ambits_lectura) return r.mapa == compat::PathMapping();
    // The mapping stays the same while a scope is open.
    if (r.ambit == g_numero_ambit) return true;
    if (r.mapa != g_mapa_ambit) return false;
    r.ambit = g_numero_ambit;
    return true;
}

std::string MapaActual() { return g_ambits_lectura ? g_mapa_ambit : compat::PathMapping(); }

NomResolt *NomRecordat(const char *cami)
{
    // Every key read passes here: the name is compared in one pass (a recorded name holds no NUL, so equal
    // texts are equal lengths), and the mapping is asked only of a match.
    auto igual = [&](NomResolt &r) {
        return !r.nom.empty() && strcmp(r.nom.c_str(), cami) == 0 && r.cami == GanxoCami &&
               r.majuscules == GanxoMajuscules &&
               ((g_ambits_lectura && r.ambit == g_numero_ambit) || MapaIgual(r));
    };
    // A reader asks for one file many times over: the name found last is looked at first.
    if (igual(g_noms_resolts[g_darrer_nom_resolt])) return &g_noms_resolts[g_darrer_nom_resolt];
    for (size_t k = 0; k < kNomsResolts; k++)
        if (k != g_darrer_nom_resolt && igual(g_noms_resolts[k])) {
            g_darrer_nom_resolt = k;
            return &g_noms_resolts[k];
        }
    return nullptr;
}

const std::string *ClauRecordada(const char *cami)
{
    const NomResolt *r = NomRecordat(cami);
    return r ? &r->clau : nullptr;
}

int32_t EntradaRecordada(const char *cami, uint32_t *pos)
{
    NomResolt *r = NomRecordat(cami);
    if (!r) return -1;
    if (r->clau_entrada && r->index < g_n_fitxers && g_fitxers[r->index].clau == r->clau_entrada)
        return int32_t(r->index);
    int32_t i = CercaEntrada(r->clau, pos);
    if (i >= 0) {
        r->index = uint32_t(i);
        r->clau_entrada = g_fitxers[i].clau;
    }
    return i;
}

void RecordaClau(const char *cami, const std::string &clau, int32_t index)
{
    if (!NomAmbUnitat(cami)) return;
    NomResolt &r = g_noms_resolts[g_seguent_nom_resolt];
    g_seguent_nom_resolt = (g_seguent_nom_resolt + 1) % kNomsResolts;
    r.nom = cami;
    r.clau = clau;
    r.mapa = MapaActual();
    r.ambit = g_ambits_lectura ? g_numero_ambit : 0;
    r.cami = GanxoCami;
    r.majuscules = GanxoMajuscules;
    r.index = uint32_t(index);
    r.clau_entrada = index >= 0 && uint32_t(index) < g_n_fitxers ? g_fitxers[index].clau : nullptr;
}

// The records of the names that resolved to a key (or that last found the entry holding it).
void OblidaNomsResolts(const char *clau)
{
    for (NomResolt &r : g_noms_resolts)
        if (!r.nom.empty() && (r.clau_entrada == clau || (clau && r.clau == clau))) r = NomResolt{};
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
    oberta->amb_atributs = compat::OpenedStatus(fp, &oberta->data, &oberta->mida, &obert, &oberta->atributs);
    if (!oberta->amb_atributs || obert.empty() ||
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
    OblidaNomsResolts(g_fitxers[index].clau);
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

} // namespace ini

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
    if (g_ambits_lectura++ == 0) {
        g_mapa_ambit = compat::PathMapping();
        g_numero_ambit++;
    }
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

int HiHaCanvisPendentsINI(void)
{
    for (uint32_t i = 0; i < g_n_fitxers; i++)
        if (g_fitxers[i].modificat) return 1;
    return 0;
}

void DesaTotsFitxersINI(void)
{
    while (g_n_fitxers > 0) BuidaEntrada(g_n_fitxers - 1, true);
    free(g_fitxers);
    g_fitxers = nullptr;
    g_n_fitxers = g_capacitat = g_pista = 0;
}

uint64_t BlocsDemanatsINI(void) { return g_blocs_demanats; }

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
    AlliberaBlocsPetits();
}

// ---- reading ----

namespace {

// A text trimmed of blanks at both ends, in place; a value also of the quotes around it.
inline void Retalla(const char *t, bool valor, const char *&p, uint32_t &n)
{
    // Most defaults are empty texts.
    if (!*t) {
        p = t;
        n = 0;
        return;
    }
    const char *inici = t, *fi = t + strlen(t);
    Retallat(inici, fi, false);
    if (valor && fi - inici > 2 && ((*inici == '"' && fi[-1] == '"') || (*inici == '\'' && fi[-1] == '\''))) {
        inici++;
        fi--;
    }
    p = inici;
    n = uint32_t(fi - inici);
}

// The bytes of a value to the caller's buffer, cut to mida - 1.
inline DWORD CopiaDirecta(char *buffer, DWORD mida, const char *valor, size_t llarg)
{
    if (!buffer || mida == 0) return 0;
    size_t n = std::min<size_t>(llarg, mida - 1);
    memcpy(buffer, valor, n);
    buffer[n] = 0;
    return (DWORD)n;
}

// A key of a section read with no code-page hook: the names are used where they stand and the value goes
// straight to the caller. Most reads of a layer's metadata come here, most of them for keys that are absent.
DWORD LlegeixClauSenseConversio(const char *seccio, const char *clau, const char *per_defecte, char *buffer,
                                DWORD mida, const char *fitxer, DWORD *mida_necessaria)
{
    auto defecte = [&](bool amb_mida) {
        const char *p;
        uint32_t n;
        Retalla(per_defecte ? per_defecte : "", true, p, n);
        if (amb_mida && mida_necessaria) *mida_necessaria = (DWORD)n + 1;
        return CopiaDirecta(buffer, mida, p, n);
    };
    int32_t i = TrobaEntrada(fitxer, 0);
    if (i < 0) return defecte(false);
    const char *ps, *pk;
    uint32_t ns, nk;
    Retalla(seccio, false, ps, ns);
    FITXER_INI *f = &g_fitxers[i];
    int32_t si = CercaSeccio(f, ps, ns, nullptr);
    if (si < 0) return defecte(true);
    Retalla(clau, false, pk, nk);
    const SECCIO_INI *sec = &f->seccions[si];
    int32_t ci = CercaClau(sec, pk, nk, nullptr);
    if (ci < 0) return defecte(true);
    const CLAU_INI &c = sec->claus[ci];
    if (mida_necessaria) *mida_necessaria = c.llarg_valor + 1;
    return CopiaDirecta(buffer, mida, c.valor, c.llarg_valor);
}

} // namespace

DWORD LlegeixCadenaINIAmbMida(const char *seccio, const char *clau, const char *per_defecte, char *buffer,
                              DWORD mida, const char *fitxer, DWORD *mida_necessaria)
{
    if (mida_necessaria) *mida_necessaria = 0;
    if (seccio && clau && (!GanxoTextAFitxer || GanxoTextAFitxer == RetornaArgument) &&
        (!GanxoTextDeFitxer || GanxoTextDeFitxer == RetornaArgument))
        return LlegeixClauSenseConversio(seccio, clau, per_defecte, buffer, mida, fitxer, mida_necessaria);
    Vista s, k;
    PreparaVista(seccio, false, s);
    PreparaVista(clau, false, k);
    // The default is prepared only when it is given back: most reads find their key.
    auto per_defecte_copiat = [&](bool amb_mida) {
        Vista d;
        PreparaVista(per_defecte ? per_defecte : "", true, d);
        if (amb_mida && mida_necessaria) *mida_necessaria = (DWORD)d.n + 1;
        return CopiaValor(buffer, mida, d.p, d.n);
    };
    int32_t i = TrobaEntrada(fitxer, 0);
    if (i < 0) return per_defecte_copiat(false);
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
    if (si < 0) return per_defecte_copiat(true);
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
    if (ci < 0) return per_defecte_copiat(true);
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
    // Readers ask for many sections that are not there: the name is used where it stands.
    Vista s;
    PreparaVista(seccio, false, s);
    if (!s.present) return 0;
    int32_t i = TrobaEntrada(fitxer, 0);
    if (i < 0) return 0;
    int32_t si = CercaSeccio(&g_fitxers[i], s.p, s.n, nullptr);
    return si >= 0 && g_fitxers[i].seccions[si].n_claus > 0 ? 1 : 0;
}

void ClausPresentsINI(const char *seccio, const char *const *claus, uint32_t n, uint8_t *presents,
                      const char *fitxer)
{
    for (uint32_t k = 0; k < n; k++) presents[k] = 0;
    Vista s;
    PreparaVista(seccio, false, s);
    if (!s.present) return;
    int32_t i = TrobaEntrada(fitxer, 0);
    if (i < 0) return;
    int32_t si = CercaSeccio(&g_fitxers[i], s.p, s.n, nullptr);
    if (si < 0) return;
    const SECCIO_INI *sec = &g_fitxers[i].seccions[si];
    for (uint32_t k = 0; k < n; k++) {
        Vista c;
        PreparaVista(claus[k], false, c);
        presents[k] = c.present && CercaClau(sec, c.p, c.n, nullptr) >= 0;
    }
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

void AlliberaLlistaSeccionsINI(char **llista) { AlliberaLlistaCadenesCompacta(llista); }

void AlliberaLlistaClausINI(char **llista) { AlliberaLlistaSeccionsINI(llista); }

void AlliberaLlistaCadenes(char **llista, uint32_t n) { AlliberaLlistaCadenesSeparades(llista, n); }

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

int EscriuCadenaLiteralINI(const char *seccio, const char *clau, const char *valor, const char *fitxer)
{
    if (!valor) return EscriuCadenaINI(seccio, clau, nullptr, fitxer);
    // The form a file line holds is the form the argument rules give back.
    std::string v = ValorEscrit(valor, (uint32_t)strlen(valor));
    return EscriuCadenaINI(seccio, clau, v.c_str(), fitxer);
}

int EscriuCadenaINI(const char *seccio, const char *clau, const char *valor, const char *fitxer)
{
    if (!seccio) {
        if (!clau && !valor) {
            if (!fitxer || EsCadenaBuida(fitxer) || !g_fitxers) return 1;
            // A name just read is found by the key it resolved to, without resolving it again.
            const std::string *recordada = ClauRecordada(fitxer);
            if (CercaEntrada(recordada ? *recordada : ClauDeCami(fitxer), nullptr) < 0) return 1;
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
