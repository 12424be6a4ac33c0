// Dataset file lists: the list itself (names, substitutes, levels and relations grouped by parent), the
// cleaning and resolution of references read from inside files, the dispatch of a file to its collector by
// extension, and the collectors of rasters, vectors, shapefiles and GML files with their companions.
#include "qxz/conjdades.h"
#include "qxz/conjdades_intern.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "general/cadenes.h"
#include "general/camins.h"
#include "general/fitxer.h"
#include "general/htmltext.h"
#include "general/ini.h"
#include "general/memoria.h"
#include "general/missatge.h"
#include "general/ordres.h"
#include "metadata/Fmetadata.h"
#include "qxz/qxm.h"
#include "qxz/reubica.h"
#include "rel/nomrel.h"

void *(*ReassignaLlistaConjuntDades)(void *bloc, size_t mida_nova, size_t mida_antiga) = ReassignaMemoriaAmbZeros;

namespace {

const int32_t kCreixementNoms = 256;
const int32_t kCreixementRelacions = 1024;

// Grows one per-entry array to the new capacity; false (the array as it was) when it cannot.
template <typename T> bool Creix(T **a, int32_t abans, int32_t despres)
{
    void *nou = ReassignaLlistaConjuntDades(*a, size_t(despres) * sizeof(T), size_t(abans) * sizeof(T));
    if (!nou) return false;
    *a = static_cast<T *>(nou);
    return true;
}

// Room for one more entry in every per-entry array; false after message 264 with the list whole.
bool FesLloc(LLISTA_FITXERS_CONJUNT_DADES *l)
{
    if (l->noms && l->n < l->capacitat) return true;
    int32_t abans = l->noms ? l->capacitat : 0;
    int32_t despres = l->noms ? abans + std::max(kCreixementNoms, abans / 2) : (l->n + 1 > kCreixementNoms ? l->n + 1 : kCreixementNoms);
    if (!l->noms) {
        // A zeroed list, or one released: every array starts anew. The level stays: a collector that
        // lists nothing of its own (a map under LLISTA_CONJUNT_SENSE_MAPA) has raised it already.
        l->n = 0;
        l->capacitat = 0;
        abans = 0;
    }
    // Each array grows on its own; the capacity follows only when all of them have grown, so a failure
    // leaves arrays at least as large as the capacity says and nothing else changed.
    if (!Creix(&l->noms, abans, despres) || !Creix(&l->substituts, abans, despres) ||
        !Creix(&l->nivells, abans, despres) || !Creix(&l->n_relacions, abans, despres) ||
        !Creix(&l->primera_rel, abans, despres) || !Creix(&l->darrera_rel, abans, despres)) {
        l->sense_memoria = 1;
        MostraErrorMancaMemoria();
        return false;
    }
    l->capacitat = despres;
    return true;
}

char *CopiaNom(const char *nom)
{
    size_t n = std::strlen(nom) + 1;
    char *c = static_cast<char *>(ReassignaLlistaConjuntDades(nullptr, n, 0));
    if (c) std::memcpy(c, nom, n);
    return c;
}

} // namespace

namespace conjunt {

// The extension of at most 7 characters (none when longer).
std::string Extensio(const char *fitxer)
{
    char ext[8];
    if (!DonaExtensioFitxer(ext, sizeof ext, fitxer)) return {};
    return ext;
}

bool Es(const std::string &ext, std::initializer_list<const char *> llista)
{
    for (const char *e : llista)
        if (_stricmp(ext.c_str(), e) == 0) return true;
    return false;
}

std::string Base(const char *fitxer)
{
    std::string s = fitxer;
    size_t p = s.find_last_of(".\\/");
    if (p != std::string::npos && s[p] == '.') s.resize(p);
    return s;
}

// The file on disk of a listed (or companion) name.
std::string Real(const LLISTA_FITXERS_CONJUNT_DADES *l, const std::string &nom)
{
    char b[kCami];
    CopiaCadenaAcotada(b, nom.c_str(), sizeof b);
    return DonaFitxerReal(b, l->taula_substitucio);
}

bool Existeix(const LLISTA_FITXERS_CONJUNT_DADES *l, const std::string &nom)
{
    if (nom.size() >= kCami) return false;
    // A REL beside data files is answered by the search scope's listing of its folder, which the REL
    // search of a raster has just made: a missing REL is not asked for again.
    if (!l->taula_substitucio)
        if (int segons_ambit = AmbitCercaREL::ExisteixREL(nom.c_str()); segons_ambit >= 0) return segons_ambit == 1;
    char b[kCami];
    CopiaCadenaAcotada(b, nom.c_str(), sizeof b);
    const char *real = DonaFitxerReal(b, l->taula_substitucio);
    // Over an unpacked package a companion counts only inside the folder the package went into.
    const TAULA_REUBICACIO *t = l->taula_substitucio;
    if (t && t->carpeta_desti && !EsFitxerDinsCarpetaReal(real, t->carpeta_desti)) return false;
    return AccesFitxer(real, 0) == 0;
}

// A companion added when its file exists: 0 (added or absent), 1 the add failed.
int AfegeixSiExisteix(LLISTA_FITXERS_CONJUNT_DADES *l, const std::string &nom, int32_t pare, uint32_t tipus)
{
    if (!Existeix(l, nom)) return 0;
    return AfegeixFitxerLlista(l, nom.c_str(), pare, tipus) < 0 ? 1 : 0;
}

// A companion that must exist: reported and 1 when missing.
int AfegeixRequerit(LLISTA_FITXERS_CONJUNT_DADES *l, const std::string &nom, int32_t pare, uint32_t tipus)
{
    if (nom.size() >= kCami || !Admes(l, nom.c_str()) || ComprovaFitxerExisteix(l, nom.c_str()) != 0) return 1;
    return AfegeixFitxerLlista(l, nom.c_str(), pare, tipus) < 0 ? 1 : 0;
}

// The certification file (the name with its last character 'K'), looked for only over a package.
int AfegeixCertificacio(LLISTA_FITXERS_CONJUNT_DADES *l, const char *fitxer, int32_t pare)
{
    if (!l->taula_substitucio) return 0;
    std::string k = fitxer;
    if (k.empty()) return 0;
    k.back() = 'K';
    return AfegeixSiExisteix(l, k, pare, RELACIO_CONJUNT_CERTIFICACIO);
}

// Steps shared by every collector: an entry already listed gets the relation; a file of another extension
// or one that is missing fails; otherwise it is added. True with the entry's index when the collector goes
// on; false with the collector's result in *resultat.
bool Comenca(LLISTA_FITXERS_CONJUNT_DADES *l, const char *fitxer, int32_t pare, uint32_t tipus,
             std::initializer_list<const char *> extensions, int32_t *index, int *resultat)
{
    *resultat = 1;
    if (!l || !fitxer || std::strlen(fitxer) >= kCami) return false;
    int32_t i = CercaFitxerLlista(l, fitxer);
    if (i >= 0) {
        *resultat = AfegeixRelacioLlista(l, pare, i, tipus);
        return false;
    }
    if (!Es(Extensio(fitxer), extensions)) return false;
    if (!Admes(l, fitxer) || ComprovaFitxerExisteix(l, fitxer) != 0) return false;
    *index = AfegeixFitxerLlista(l, fitxer, pare, tipus);
    return *index >= 0;
}

bool Admes(const LLISTA_FITXERS_CONJUNT_DADES *l, const char *nom)
{
    if (l->nivell >= kNivellMaxim) {
        // Reported once per list: the collection that hit the bound is incomplete, and its caller fails.
        if (!l->massa_profund)
            MostraMissatgeError(FormataMissatge(9603, nom, int(kNivellMaxim)).c_str());
        const_cast<LLISTA_FITXERS_CONJUNT_DADES *>(l)->massa_profund = 1;
        return false;
    }
    const TAULA_REUBICACIO *t = l->taula_substitucio;
    if (!t || !t->carpeta_desti) return true;
    std::string real = Real(l, nom);
    if (EsFitxerDinsCarpetaReal(real.c_str(), t->carpeta_desti)) return true;
    std::string text = FormataMissatge(3, nom);
    text += "\n";
    text += std::strerror(EACCES);
    MostraMissatgeError(text.c_str());
    return false;
}

} // namespace conjunt

using namespace conjunt;

namespace {

// The REL of a raster or image: found among the package's files, or by its name.
std::string RELRaster(const LLISTA_FITXERS_CONJUNT_DADES *l, const char *fitxer)
{
    if (l->taula_substitucio) return CercaRELRasterSubstitucio(fitxer, l->taula_substitucio);
    return DonaNomFitxerREL(fitxer, nullptr, 1);
}

bool RELActual(const LLISTA_FITXERS_CONJUNT_DADES *l, const std::string &rel)
{
    return EsVersioMetadades4(Real(l, rel).c_str()) != 0;
}

// An image's REL, when it exists, with kind 10; then its world files unless the REL failed.
int RELIMonImatge(LLISTA_FITXERS_CONJUNT_DADES *l, const std::string &rel, int32_t i,
                  std::initializer_list<std::pair<const char *, uint32_t>> mons, const std::string &base)
{
    if (!rel.empty() && Existeix(l, rel) &&
        AfegeixFitxersREL(l, rel.c_str(), i, RELACIO_CONJUNT_REL_MULTIBANDA) != 0)
        return 1;
    for (const auto &m : mons)
        if (AfegeixSiExisteix(l, base + m.first, i, m.second) != 0) return 1;
    return 0;
}

// Main table and REL of a point, node, arc or polygon file; *actual tells whether the REL is current.
int TaulaIRELPrincipals(LLISTA_FITXERS_CONJUNT_DADES *l, const std::string &base, const char *lletra, int32_t i,
                        bool *actual)
{
    std::string taula = base + lletra + ".dbf";
    std::string rel = base + lletra + ".rel";
    LLISTA_NOMS_CAMPS camps{};
    if (LlegeixCampsHipervincle("TAULA_PRINCIPAL", taula.c_str(), rel.c_str(), &camps, l) != 0) return 1;
    int r = AfegeixFitxersDBF(l, taula.c_str(), nullptr, &camps, i, RELACIO_CONJUNT_TAULA_PRINCIPAL);
    AlliberaLlistaNomsCamps(&camps);
    if (r != 0) return 1;
    if (AfegeixFitxersREL(l, rel.c_str(), i, RELACIO_CONJUNT_REL) != 0) return 1;
    *actual = RELActual(l, rel);
    return 0;
}

int ComparaConjdades(const char *a, const char *b) { return _stricmp(a, b); }

} // namespace

// ---- The list ----

namespace {

// One character as a list compares paths: ASCII case folded (as _stricmp does) and one separator.
inline unsigned char PlegaCaracter(char c)
{
    unsigned char u = static_cast<unsigned char>(c);
    if (u == '/') return '\\';
    return u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u + ('a' - 'A')) : u;
}

constexpr uint64_t kUnsParaula = 0x0101010101010101ull;
constexpr uint64_t kSetBits = kUnsParaula * 0x7F, kBitAlt = kUnsParaula * 0x80;

// Eight characters folded at once as PlegaCaracter folds each: paths run to a hundred characters, and a
// list looks each one up several times. No byte carries into the next (every sum stays below 0x100).
inline uint64_t PlegaParaula(uint64_t x)
{
    const uint64_t set = x & kSetBits;
    const uint64_t des_de_a = set + kUnsParaula * (0x80 - 'A'); // high bit: 'A' or above
    const uint64_t passat_z = set + kUnsParaula * (0x7F - 'Z'); // high bit: above 'Z'
    x ^= (des_de_a & ~passat_z & ~x & kBitAlt) >> 2;            // bit 5 set: the small letter
    const uint64_t y = x ^ (kUnsParaula * '/');
    const uint64_t barra = ~(((y & kSetBits) + kSetBits) | y) & kBitAlt; // the bytes that were '/'
    return x ^ ((barra >> 7) * ('/' ^ '\\'));
}

inline uint64_t LlegeixParaula(const char *p)
{
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

uint64_t HashCami(const char *nom)
{
    const size_t n = std::strlen(nom);
    uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
    size_t i = 0;
    auto barreja = [&h](uint64_t w) {
        h ^= w * 0x87C37B91114253D5ull;
        h = ((h << 31) | (h >> 33)) * 0x4CF5AD432745937Full;
    };
    for (; i + 8 <= n; i += 8) barreja(PlegaParaula(LlegeixParaula(nom + i)));
    if (i < n) {
        uint64_t w = 0;
        std::memcpy(&w, nom + i, n - i);
        barreja(PlegaParaula(w));
    }
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    return h ^ (h >> 33);
}

void BuidaIndex(LLISTA_FITXERS_CONJUNT_DADES *l)
{
    std::free(l->index);
    l->index = nullptr;
    l->capacitat_index = 0;
    l->n_index = 0;
}

// Puts entry i in the index (room known to be there); the first of equal names keeps its slot.
void IndexaEntrada(LLISTA_FITXERS_CONJUNT_DADES *l, int32_t i)
{
    if (!l->noms[i]) return;
    uint32_t mascara = l->capacitat_index - 1;
    const uint32_t h = uint32_t(HashCami(l->noms[i]));
    for (uint32_t s = h & mascara;; s = (s + 1) & mascara) {
        int32_t k = l->index[2 * s];
        if (k == 0) {
            l->index[2 * s] = i + 1;
            l->index[2 * s + 1] = int32_t(h);
            return;
        }
        if (uint32_t(l->index[2 * s + 1]) == h && l->noms[k - 1] && ComparaCamiLlista(l->noms[k - 1], l->noms[i]) == 0)
            return;
    }
}

// Brings the index up to every entry, growing it to keep it at most half full. False when it cannot be
// had (no memory): lookups then scan the list, which stays valid either way.
bool IndexAlDia(LLISTA_FITXERS_CONJUNT_DADES *l)
{
    if (!l->noms || l->n <= 0) return false;
    if (l->index && l->n_index == l->n) return true;
    if (l->n_index > l->n) BuidaIndex(l); // entries were taken back: start anew
    if (!l->index || uint64_t(l->n) * 2 > l->capacitat_index) {
        uint32_t capacitat = 64;
        while (uint64_t(capacitat) < uint64_t(l->n) * 2 + 2) capacitat *= 2;
        // Plain calloc: the index is a cache, so its failure must not touch the list's own allocator.
        auto *nou = static_cast<int32_t *>(std::calloc(size_t(capacitat) * 2, sizeof(int32_t)));
        if (!nou) {
            BuidaIndex(l);
            return false;
        }
        std::free(l->index);
        l->index = nou;
        l->capacitat_index = capacitat;
        l->n_index = 0;
    }
    for (int32_t i = l->n_index; i < l->n; i++) IndexaEntrada(l, i);
    l->n_index = l->n;
    return true;
}

} // namespace

uint64_t HashCamiLlista(const char *nom) { return HashCami(nom); }

int ComparaCamiLlista(const char *a, const char *b)
{
    // Whole words while they fold alike, then the characters of the first word that differs.
    const size_t n = std::min(std::strlen(a), std::strlen(b));
    size_t i = 0;
    while (i + 8 <= n && PlegaParaula(LlegeixParaula(a + i)) == PlegaParaula(LlegeixParaula(b + i))) i += 8;
    for (;; i++) {
        unsigned char x = PlegaCaracter(a[i]), y = PlegaCaracter(b[i]);
        if (x != y) return x < y ? -1 : 1;
        if (!x) return 0;
    }
}

void PlegaClauCamiLlista(char *clau, const char *nom, size_t n)
{
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const uint64_t w = PlegaParaula(LlegeixParaula(nom + i));
        std::memcpy(clau + i, &w, sizeof w);
    }
    for (; i < n; i++) clau[i] = char(PlegaCaracter(nom[i]));
}

std::string ClauCamiLlista(const char *nom)
{
    std::string clau;
    if (!nom) return clau;
    const size_t n = std::strlen(nom);
    clau.resize(n);
    PlegaClauCamiLlista(clau.data(), nom, n);
    return clau;
}

int32_t CercaFitxerLlista(const LLISTA_FITXERS_CONJUNT_DADES *llista, const char *nom)
{
    if (!llista || !llista->noms || !nom || llista->n <= 0) return -1;
    // The index is kept with the list, as a cache the lookup may bring up to date.
    auto *l = const_cast<LLISTA_FITXERS_CONJUNT_DADES *>(llista);
    if (IndexAlDia(l)) {
        uint32_t mascara = l->capacitat_index - 1;
        const uint32_t h = uint32_t(HashCami(nom));
        // Names of one folder share long beginnings: the hash kept in the slot spares comparing them.
        for (uint32_t s = h & mascara; l->index[2 * s] != 0; s = (s + 1) & mascara) {
            int32_t i = l->index[2 * s] - 1;
            if (uint32_t(l->index[2 * s + 1]) == h && l->noms[i] && ComparaCamiLlista(l->noms[i], nom) == 0) return i;
        }
        return -1;
    }
    for (int32_t i = 0; i < llista->n; i++)
        if (llista->noms[i] && ComparaCamiLlista(llista->noms[i], nom) == 0) return i;
    return -1;
}

int RelacionsLlistaAgrupades(const LLISTA_FITXERS_CONJUNT_DADES *llista)
{
    if (!llista) return 0;
    return llista->n_agrupades == llista->n_rel && llista->n_inici_rel == llista->n &&
           (llista->n == 0 || llista->inici_rel);
}

int AgrupaRelacionsLlista(LLISTA_FITXERS_CONJUNT_DADES *llista)
{
    if (!llista || RelacionsLlistaAgrupades(llista)) return 0;
    if (llista->n_rel > llista->capacitat_rel) {
        if (!Creix(&llista->relacions, llista->capacitat_rel, llista->n_rel)) {
            llista->sense_memoria = 1;
            MostraErrorMancaMemoria();
            return 1;
        }
        llista->capacitat_rel = llista->n_rel;
    }
    if (llista->n + 1 > llista->capacitat_inici_rel) {
        int32_t nova = llista->capacitat + 1; // one start past the last entry
        if (!Creix(&llista->inici_rel, llista->capacitat_inici_rel, nova)) {
            llista->sense_memoria = 1;
            MostraErrorMancaMemoria();
            return 1;
        }
        llista->capacitat_inici_rel = nova;
    }
    int32_t k = 0;
    for (int32_t p = 0; p < llista->n; p++) {
        llista->inici_rel[p] = k;
        for (int32_t r = llista->primera_rel[p]; r; r = llista->seguent_rel[r - 1])
            llista->relacions[k++] = llista->rel_afegides[r - 1];
    }
    assert(k == llista->n_rel);
    llista->inici_rel[llista->n] = k;
    llista->n_agrupades = llista->n_rel;
    llista->n_inici_rel = llista->n;
    return 0;
}

int32_t IniciRelacionsLlista(const LLISTA_FITXERS_CONJUNT_DADES *llista, int32_t pare)
{
    if (!llista || !llista->n_relacions || pare <= 0) return 0;
    if (pare > llista->n) pare = llista->n;
    if (RelacionsLlistaAgrupades(llista)) return llista->inici_rel[pare];
    int32_t inici = 0;
    for (int32_t p = 0; p < pare; p++) inici += llista->n_relacions[p];
    return inici;
}

namespace {

// With `nou`, the child is the entry being added, which no relation can name yet: the parent's relations
// are not scanned for it (a map that names thousands of files would otherwise scan them once per file).
int InsereixRelacioLlista(LLISTA_FITXERS_CONJUNT_DADES *llista, int32_t pare, int32_t fill, uint32_t tipus, bool nou)
{
    if (!llista || pare < 0 || pare >= llista->n || !llista->n_relacions) return 0;
    for (int32_t r = llista->primera_rel[pare]; !nou && r; r = llista->seguent_rel[r - 1])
        if (llista->rel_afegides[r - 1].fill == fill) return 0;
    if (llista->n_rel >= llista->capacitat_afegides) {
        // Grows by half again, so many relations cost linear copying; the capacity follows both arrays.
        int32_t abans = llista->capacitat_afegides;
        int32_t nova = abans + std::max(kCreixementRelacions, abans / 2);
        if (!Creix(&llista->rel_afegides, abans, nova) || !Creix(&llista->seguent_rel, abans, nova)) {
            llista->sense_memoria = 1;
            MostraErrorMancaMemoria();
            return 1;
        }
        llista->capacitat_afegides = nova;
    }
    int32_t r = llista->n_rel;
    llista->rel_afegides[r].fill = fill;
    llista->rel_afegides[r].tipus = tipus;
    llista->seguent_rel[r] = 0;
    if (llista->darrera_rel[pare])
        llista->seguent_rel[llista->darrera_rel[pare] - 1] = r + 1;
    else
        llista->primera_rel[pare] = r + 1;
    llista->darrera_rel[pare] = r + 1;
    llista->n_rel++;
    llista->n_relacions[pare]++;
    return 0;
}

} // namespace

int AfegeixRelacioLlista(LLISTA_FITXERS_CONJUNT_DADES *llista, int32_t pare, int32_t fill, uint32_t tipus)
{
    return InsereixRelacioLlista(llista, pare, fill, tipus, false);
}

int32_t AfegeixFitxerLlista(LLISTA_FITXERS_CONJUNT_DADES *llista, const char *nom, int32_t pare, uint32_t tipus)
{
    if (!llista || !nom) return -1;
    int32_t i = CercaFitxerLlista(llista, nom);
    if (i >= 0) return AfegeixRelacioLlista(llista, pare, i, tipus) == 0 ? i : -1;
    if (!FesLloc(llista)) return -1;
    char *copia = CopiaNom(nom);
    if (!copia) {
        llista->sense_memoria = 1;
        MostraErrorMancaMemoria();
        return -1;
    }
    int32_t nou = llista->n;
    // The entry counts only once its relation is in place: a failure leaves the list as it was.
    llista->noms[nou] = copia;
    llista->substituts[nou] = nullptr;
    llista->n_relacions[nou] = 0;
    llista->primera_rel[nou] = llista->darrera_rel[nou] = 0;
    llista->nivells[nou] = llista->nivell;
    llista->n = nou + 1;
    if (InsereixRelacioLlista(llista, pare, nou, tipus, true) != 0) {
        llista->n = nou;
        llista->noms[nou] = nullptr;
        std::free(copia);
        return -1;
    }
    return nou;
}

void AlliberaLlistaFitxersConjuntDades(LLISTA_FITXERS_CONJUNT_DADES *llista)
{
    if (!llista) return;
    if (llista->noms)
        for (int32_t i = 0; i < llista->n; i++) std::free(llista->noms[i]);
    if (llista->substituts)
        for (int32_t i = 0; i < llista->n; i++) std::free(llista->substituts[i]);
    std::free(llista->noms);
    std::free(llista->substituts);
    std::free(llista->nivells);
    std::free(llista->n_relacions);
    std::free(llista->relacions);
    std::free(llista->rel_afegides);
    std::free(llista->seguent_rel);
    std::free(llista->primera_rel);
    std::free(llista->darrera_rel);
    std::free(llista->inici_rel);
    llista->rel_afegides = nullptr;
    llista->seguent_rel = nullptr;
    llista->primera_rel = llista->darrera_rel = llista->inici_rel = nullptr;
    llista->capacitat_afegides = llista->capacitat_inici_rel = llista->n_inici_rel = llista->n_agrupades = 0;
    llista->noms = nullptr;
    llista->substituts = nullptr;
    llista->nivells = nullptr;
    llista->n_relacions = nullptr;
    llista->relacions = nullptr;
    BuidaIndex(llista);
    llista->n = llista->capacitat = llista->nivell = 0;
    llista->n_rel = llista->capacitat_rel = 0;
    llista->sense_memoria = 0;
    llista->massa_profund = 0;
}

void AlliberaTaulaReubicacio(TAULA_REUBICACIO *taula)
{
    if (!taula) return;
    for (uint32_t i = 0; i < taula->n; i++) {
        if (taula->noms_paquet) std::free(taula->noms_paquet[i]);
        if (taula->noms_disc) std::free(taula->noms_disc[i]);
    }
    std::free(taula->noms_paquet);
    std::free(taula->noms_disc);
    taula->noms_paquet = taula->noms_disc = nullptr;
    taula->n = 0;
}

void OrdenaTaulaReubicacio(TAULA_REUBICACIO *taula)
{
    if (!taula || taula->n < 2) return;
    // The two arrays sorted as pairs, names that compare equal kept in their order. An insertion sort grew
    // with the square of the members of a package listed out of order (as other tools write them).
    std::vector<std::pair<char *, char *>> parells(taula->n);
    for (uint32_t i = 0; i < taula->n; i++) parells[i] = {taula->noms_paquet[i], taula->noms_disc[i]};
    std::stable_sort(parells.begin(), parells.end(), [](const auto &a, const auto &b) {
        return ComparaConjdades(a.first, b.first) < 0;
    });
    for (uint32_t i = 0; i < taula->n; i++) {
        taula->noms_paquet[i] = parells[i].first;
        taula->noms_disc[i] = parells[i].second;
    }
}

char *DonaFitxerSubstitut(char *nom, const TAULA_REUBICACIO *taula)
{
    if (!nom) return nullptr;
    if (DonaLongitudPrefixURL(nom, false) == 0) SeparadorsABarraInversa(nom);
    if (!taula || taula->n == 0) return nullptr;
    uint32_t a = 0, b = taula->n;
    while (a < b) {
        uint32_t m = a + (b - a) / 2;
        // Names in the package may use either separator.
        char clau[kCami];
        CopiaCadenaAcotada(clau, taula->noms_paquet[m], sizeof clau);
        SeparadorsABarraInversa(clau);
        int c = ComparaConjdades(nom, clau);
        if (c == 0) return taula->noms_disc[m];
        if (c < 0) b = m;
        else a = m + 1;
    }
    return nullptr;
}

char *DonaFitxerReal(char *nom, const TAULA_REUBICACIO *taula)
{
    char *s = DonaFitxerSubstitut(nom, taula);
    if (s) return s;
    // Over an unpacked package a relative name that no member brought is still a name inside the package:
    // it is looked for in the folder the package went into, never in the process's current folder.
    if (taula && taula->carpeta_desti && taula->carpeta_desti[0] && nom[0] && !EsCamiAbsolut(nom) &&
        nom[0] != '\\' && DonaLongitudPrefixURL(nom, false) == 0) {
        std::string complet = taula->carpeta_desti;
        if (complet.back() != '\\' && complet.back() != '/') complet += '\\';
        complet += nom;
        // Too long to name a file: an empty name, which no file answers to.
        CopiaCadenaAcotada(nom, complet.size() < kCami ? complet.c_str() : "", kCami);
    }
    return nom;
}

namespace {

// Blanks and tabs at both ends and every double quote go.
void TreuVoresICometes(char *t)
{
    char *o = t;
    for (char *p = t; *p; p++)
        if (*p != '"') *o++ = *p;
    *o = 0;
    size_t n = std::strlen(t);
    while (n > 0 && (t[n - 1] == ' ' || t[n - 1] == '\t')) t[--n] = 0;
    size_t k = 0;
    while (t[k] == ' ' || t[k] == '\t') k++;
    if (k) std::memmove(t, t + k, n - k + 1);
}

} // namespace

int NormalitzaReferenciaFitxer(char *referencia, const char *fitxer_referent)
{
    if (!referencia) return 1;
    bool marcada = referencia[0] == '*' || referencia[0] == '?';
    if (marcada) std::memmove(referencia, referencia + 1, std::strlen(referencia));
    TreuSaltsDeLiniaFinals(referencia);
    TreuVoresICometes(referencia);
    if (EsCadenaBuida(referencia) || DonaLongitudPrefixURL(referencia, true) != 0) return 1;
    if (marcada) return 0;
    char carpeta[kCami];
    ExtreuDirectori(carpeta, sizeof carpeta, fitxer_referent ? fitxer_referent : "");
    char unit[kCami + 1];
    CopiaCadenaAcotada(unit, referencia, kCami);
    if (!ComposaCamiFitxer(carpeta, unit, true) || std::strlen(unit) >= kCami) return 1;
    std::strcpy(referencia, unit);
    return 0;
}

int EsTextDeCami(const char *text)
{
    if (!text) return 0;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; p++)
        if (*p < 32 || *p == '"' || *p == '<' || *p == '>' || *p == '|') return 0;
    return 1;
}

void TreuSufixReferencia(char *referencia, const char *extensio)
{
    if (!referencia) return;
    if (extensio && (_stricmp(extensio, "htm") == 0 || _stricmp(extensio, "html") == 0)) {
        char *h = std::strrchr(referencia, '#');
        if (h && !std::strpbrk(h, "/\\.")) *h = 0;
    } else if (extensio && _stricmp(extensio, "dbf") == 0) {
        char valor[12];
        if (ExtreuParametreLiniaComandes(referencia, "/R", 0, 0, valor, sizeof valor, 0)) TreuVoresICometes(referencia);
    }
    HtmlATextPla(referencia, 0);
}

int ResolReferenciaFitxer(char *referencia, const char *fitxer_referent, const TAULA_REUBICACIO *taula)
{
    if (!referencia) return 1;
    TreuSaltsDeLiniaFinals(referencia);
    TreuVoresICometes(referencia);
    if (DonaLongitudPrefixURL(referencia, true) > 0) return 1;
    std::string ext = Extensio(referencia);
    TreuSufixReferencia(referencia, ext.c_str());
    SeparadorsABarraInversa(referencia);
    if (!fitxer_referent) return 0;
    if (ext.empty()) return 1;
    if (NormalitzaReferenciaFitxer(referencia, fitxer_referent) != 0) return 1;
    char b[kCami];
    CopiaCadenaAcotada(b, referencia, sizeof b);
    return AccesFitxer(DonaFitxerReal(b, taula), 4) == 0 ? 0 : 1;
}

void AvisaFitxerNoTrobat(const LLISTA_FITXERS_CONJUNT_DADES *, const char *nom)
{
    int e = errno;
    std::string text = FormataMissatge(3, nom ? nom : "");
    text += "\n";
    text += std::strerror(e ? e : ENOENT);
    MostraMissatgeError(text.c_str());
}

int ComprovaFitxerExisteix(const LLISTA_FITXERS_CONJUNT_DADES *llista, const char *nom)
{
    if (!nom) return 1;
    errno = 0;
    if (std::strlen(nom) < kCami) {
        // The name is copied only because the table's look-up may turn its separators.
        char b[kCami];
        CopiaCadenaAcotada(b, nom, sizeof b);
        if (AccesFitxer(DonaFitxerReal(b, llista->taula_substitucio), 0) == 0) return 0;
    }
    AvisaFitxerNoTrobat(llista, nom);
    return 1;
}

// ---- Dispatch ----

int AfegeixFitxerConjuntDades(LLISTA_FITXERS_CONJUNT_DADES *llista, const char *fitxer, int32_t pare,
                              uint32_t tipus)
{
    if (!llista || !fitxer) return 1;
    int32_t i = CercaFitxerLlista(llista, fitxer);
    if (i >= 0) return tipus == RELACIO_CONJUNT_CAP ? 0 : AfegeixRelacioLlista(llista, pare, i, tipus);
    std::string e = Extensio(fitxer);
    if (Es(e, {"img"})) return AfegeixFitxersIMG(llista, fitxer, pare, RELACIO_CONJUNT_RASTER);
    if (Es(e, {"jpg", "jpeg", "sid", "jp2", "jpc", "j2c"}))
        return AfegeixFitxersJPEG(llista, fitxer, pare, RELACIO_CONJUNT_RASTER);
    if (Es(e, {"bmp", "rle", "dib"})) return AfegeixFitxersBMP(llista, fitxer, pare, RELACIO_CONJUNT_RASTER);
    if (Es(e, {"tif", "tiff", "geotiff"})) return AfegeixFitxersTIFF(llista, fitxer, pare, RELACIO_CONJUNT_RASTER);
    if (Es(e, {"vec"})) return AfegeixFitxersVEC(llista, fitxer, pare, RELACIO_CONJUNT_VECTOR);
    if (Es(e, {"pnt"})) return AfegeixFitxersPNT(llista, fitxer, pare, RELACIO_CONJUNT_VECTOR);
    if (Es(e, {"arc"})) return AfegeixFitxersARC(llista, fitxer, pare, RELACIO_CONJUNT_VECTOR);
    if (Es(e, {"nod"})) return AfegeixFitxersNOD(llista, fitxer, pare, RELACIO_CONJUNT_VECTOR);
    if (Es(e, {"pol"})) return AfegeixFitxersPOL(llista, fitxer, pare, RELACIO_CONJUNT_VECTOR);
    if (Es(e, {"shp"})) return AfegeixFitxersSHP(llista, fitxer, pare, RELACIO_CONJUNT_VECTOR);
    if (Es(e, {"dbf"}))
        return AfegeixFitxersDBF(llista, fitxer, nullptr, nullptr, pare, RELACIO_CONJUNT_TAULA_ASSOCIADA);
    if (Es(e, {"rel"})) return AfegeixFitxersREL(llista, fitxer, pare, RELACIO_CONJUNT_REL);
    if (Es(e, {"htm", "html"})) return AfegeixFitxersHTML(llista, fitxer, pare, RELACIO_CONJUNT_HIPERTEXT);
    if (Es(e, {"gml"})) return AfegeixFitxersGML(llista, fitxer, pare, RELACIO_CONJUNT_HIPERTEXT);
    if (Es(e, {"qxm"})) return AfegeixFitxersMapa(llista, fitxer, pare, RELACIO_CONJUNT_MAPA);
    if (std::strlen(fitxer) >= kCami || !Admes(llista, fitxer) || ComprovaFitxerExisteix(llista, fitxer) != 0)
        return 1;
    uint32_t k = tipus == RELACIO_CONJUNT_CAP ? RELACIO_CONJUNT_ALTRES : tipus;
    return AfegeixFitxerLlista(llista, fitxer, pare, k) < 0 ? 1 : 0;
}

// ---- Collectors ----

namespace {

// The raster RELs of a substitution table, read once: each band they name (as the search below compares
// names, without regard to case) leads to the first table entry that names it.
struct IndexRELsSubstitucio {
    const TAULA_REUBICACIO *taula = nullptr;
    char **noms_disc = nullptr;
    uint32_t n = 0;
    std::unordered_map<std::string, uint32_t> primera;
};

std::string PlegaASCII(const char *t)
{
    std::string s;
    for (; *t; t++) s.push_back(*t >= 'A' && *t <= 'Z' ? char(*t - 'A' + 'a') : *t);
    return s;
}

bool EsRELRasterTaula(const char *disc)
{
    size_t n = std::strlen(disc);
    return !(n <= 5 || Extensio(disc) != "rel" || (disc[n - 5] != 'I' && disc[n - 5] != 'J'));
}

// The bands of the table's entry t, each resolved against the REL, when the entry is a raster REL whose
// bands can be read.
bool BandesRELTaula(const TAULA_REUBICACIO *taula, uint32_t t, std::vector<std::string> *sortida)
{
    sortida->clear();
    const char *disc = taula->noms_disc[t];
    if (!EsRELRasterTaula(disc)) return false;
    NOM_FITXER_REL *bandes = nullptr;
    uint32_t nb = 0;
    bool llegit = LlegeixFitxersBandesDeREL(&bandes, &nb, disc) == 0;
    for (uint32_t b = 0; llegit && b < nb; b++) {
        char banda[kCami];
        CopiaCadenaAcotada(banda, bandes[b], sizeof banda);
        if (NormalitzaReferenciaFitxer(banda, disc) == 0) sortida->emplace_back(banda);
    }
    std::free(bandes);
    return llegit;
}

IndexRELsSubstitucio *IndexSubstitucio(const TAULA_REUBICACIO *taula)
{
    static const char clau = 0;
    std::shared_ptr<void> *memoria = AmbitCercaREL::Memoria(&clau);
    if (!memoria) return nullptr;
    auto *index = static_cast<IndexRELsSubstitucio *>(memoria->get());
    if (index && index->taula == taula && index->noms_disc == taula->noms_disc && index->n == taula->n) return index;
    auto nou = std::make_shared<IndexRELsSubstitucio>();
    nou->taula = taula;
    nou->noms_disc = taula->noms_disc;
    nou->n = taula->n;
    std::vector<std::string> bandes;
    for (uint32_t t = 0; t < taula->n; t++)
        if (BandesRELTaula(taula, t, &bandes))
            for (const std::string &b : bandes) nou->primera.emplace(PlegaASCII(b.c_str()), t);
    *memoria = nou;
    return nou.get();
}

} // namespace

char *CercaRELRasterSubstitucio(const char *raster, const TAULA_REUBICACIO *taula)
{
    static char resultat[kCami];
    char real[kCami];
    CopiaCadenaAcotada(real, raster, sizeof real);
    const char *disc_raster = DonaFitxerReal(real, taula);
    // Within a search scope the table's RELs were read once for all its rasters.
    if (IndexRELsSubstitucio *index = taula ? IndexSubstitucio(taula) : nullptr) {
        uint32_t millor = UINT32_MAX;
        for (const char *nom : {raster, disc_raster}) {
            auto it = index->primera.find(PlegaASCII(nom));
            if (it != index->primera.end() && it->second < millor) millor = it->second;
        }
        if (millor != UINT32_MAX) {
            CopiaCadenaAcotada(resultat, taula->noms_paquet[millor], sizeof resultat);
            return resultat;
        }
        return DonaNomFitxerREL(raster, nullptr, 1);
    }
    std::vector<std::string> bandes;
    for (uint32_t t = 0; taula && t < taula->n; t++) {
        if (!BandesRELTaula(taula, t, &bandes)) continue;
        bool trobat = false;
        // The raster may be named as in the package or by its file on disk.
        for (const std::string &b : bandes)
            trobat = trobat || _stricmp(b.c_str(), raster) == 0 || _stricmp(b.c_str(), disc_raster) == 0;
        if (trobat) {
            CopiaCadenaAcotada(resultat, taula->noms_paquet[t], sizeof resultat);
            return resultat;
        }
    }
    return DonaNomFitxerREL(raster, nullptr, 1);
}

int AfegeixFitxersIMG(LLISTA_FITXERS_CONJUNT_DADES *llista, const char *fitxer, int32_t pare, uint32_t tipus)
{
    int32_t i;
    int r;
    if (!Comenca(llista, fitxer, pare, tipus, {"img"}, &i, &r)) return r;
    if (AfegeixCertificacio(llista, fitxer, i) != 0) return 1;
    std::string rel = RELRaster(llista, fitxer);
    if (!rel.empty() && Existeix(llista, rel) && RELActual(llista, rel))
        return AfegeixFitxersREL(llista, rel.c_str(), i, RELACIO_CONJUNT_REL_MULTIBANDA) != 0 ? 1 : 0;
    return AfegeixRequerit(llista, Base(fitxer) + ".doc", i, RELACIO_CONJUNT_DOCUMENTACIO);
}

int AfegeixFitxersJPEG(LLISTA_FITXERS_CONJUNT_DADES *llista, const char *fitxer, int32_t pare, uint32_t tipus)
{
    int32_t i;
    int r;
    if (!Comenca(llista, fitxer, pare, tipus, {"jpg", "jpeg", "sid", "jp2", "jpc", "j2c"}, &i, &r)) return r;
    if (AfegeixCertificacio(llista, fitxer, i) != 0) return 1;
    std::string e = Extensio(fitxer), base = Base(fitxer), rel = RELRaster(llista, fitxer);
    if (Es(e, {"jpg", "jpeg"}))
        return RELIMonImatge(llista, rel, i, {{".jgw", 18}, {".jpgw", 18}}, base);
    if (Es(e, {"sid"})) return RELIMonImatge(llista, rel, i, {{".sdw", 18}, {".sidw", 18}}, base);
    return RELIMonImatge(llista, rel, i, {{".j2w", 18}, {".jxw", 18}, {".jfw", 18}}, base);
}

int AfegeixFitxersBMP(LLISTA_FITXERS_CONJUNT_DADES *llista, const char *fitxer, int32_t pare, uint32_t tipus)
{
    int32_t i;
    int r;
    if (!Comenca(llista, fitxer, pare, tipus, {"bmp", "rle", "dib"}, &i, &r)) return r;
    if (AfegeixCertificacio(llista, fitxer, i) != 0) return 1;
    std::string base = Base(fitxer);
    return RELIMonImatge(llista, base + "B.rel", i, {{".bpw", 18}, {".bmpw", 18}}, base);
}

int AfegeixFitxersTIFF(LLISTA_FITXERS_CONJUNT_DADES *llista, const char *fitxer, int32_t pare, uint32_t tipus)
{
    int32_t i;
    int r;
    if (!Comenca(llista, fitxer, pare, tipus, {"tif", "tiff", "geotiff"}, &i, &r)) return r;
    if (AfegeixCertificacio(llista, fitxer, i) != 0) return 1;
    std::string base = Base(fitxer);
    return RELIMonImatge(llista, RELRaster(llista, fitxer), i,
                         {{".tfw", 18}, {".tifw", 18}, {".hdr", 18}, {".xml", 13}, {".sld", 8}}, base);
}

int AfegeixFitxersVEC(LLISTA_FITXERS_CONJUNT_DADES *llista, const char *fitxer, int32_t pare, uint32_t tipus)
{
    int32_t i;
    int r;
    if (!Comenca(llista, fitxer, pare, tipus, {"vec"}, &i, &r)) return r;
    if (AfegeixCertificacio(llista, fitxer, i) != 0) return 1;
    std::string dvc = fitxer;
    dvc.replace(dvc.size() - 3, 3, "dvc");
    return AfegeixRequerit(llista, dvc, i, RELACIO_CONJUNT_DOCUMENTACIO);
}

int AfegeixFitxersPNT(LLISTA_FITXERS_CONJUNT_DADES *llista, const char *fitxer, int32_t pare, uint32_t tipus)
{
    int32_t i;
    int r;
    if (!Comenca(llista, fitxer, pare, tipus, {"pnt"}, &i, &r)) return r;
    if (AfegeixCertificacio(llista, fitxer, i) != 0) return 1;
    std::string base = Base(fitxer);
    bool actual = false;
    if (TaulaIRELPrincipals(llista, base, "T", i, &actual) != 0) return 1;
    return actual ? 0 : AfegeixRequerit(llista, base + ".dvt", i, RELACIO_CONJUNT_DOCUMENTACIO);
}

int AfegeixFitxersNOD(LLISTA_FITXERS_CONJUNT_DADES *llista, const char *fitxer, int32_t pare, uint32_t tipus)
{
    int32_t i;
    int r;
    if (!Comenca(llista, fitxer, pare, tipus, {"nod"}, &i, &r)) return r;
    std::string base = Base(fitxer);
    bool actual = false;
    if (TaulaIRELPrincipals(llista, base, "N", i, &actual) != 0) return 1;
    return actual ? 0 : AfegeixRequerit(llista, base + ".dvn", i, RELACIO_CONJUNT_DOCUMENTACIO);
}

int AfegeixFitxersARC(LLISTA_FITXERS_CONJUNT_DADES *llista, const char *fitxer, int32_t pare, uint32_t tipus)
{
    int32_t i;
    int r;
    if (!Comenca(llista, fitxer, pare, tipus, {"arc"}, &i, &r)) return r;
    if (AfegeixCertificacio(llista, fitxer, i) != 0) return 1;
    std::string base = Base(fitxer);
    bool actual = false;
    if (TaulaIRELPrincipals(llista, base, "A", i, &actual) != 0) return 1;
    if (!actual) {
        std::string dva = base + ".dva";
        if (AfegeixRequerit(llista, dva, i, RELACIO_CONJUNT_DOCUMENTACIO) != 0) return 1;
        // A faulty cycle list is reported; the arc file is listed all the same.
        ComprovaCiclatsDVA(Real(llista, dva).c_str());
    }
    NivellMesProfund nivell(llista);
    return AfegeixFitxersNOD(llista, (base + ".nod").c_str(), i, RELACIO_CONJUNT_NODE);
}

int AfegeixFitxersPOL(LLISTA_FITXERS_CONJUNT_DADES *llista, const char *fitxer, int32_t pare, uint32_t tipus)
{
    int32_t i;
    int r;
    if (!Comenca(llista, fitxer, pare, tipus, {"pol"}, &i, &r)) return r;
    std::string base = Base(fitxer);
    bool actual = false;
    if (TaulaIRELPrincipals(llista, base, "P", i, &actual) != 0) return 1;
    if (actual) return 0;
    std::string dvp = base + ".dvp";
    if (AfegeixRequerit(llista, dvp, i, RELACIO_CONJUNT_DOCUMENTACIO) != 0) return 1;
    char arc[kCami];
    if (!DonaFitxerArcsDePoligons(arc, fitxer, llista->taula_substitucio)) return 1;
    NivellMesProfund nivell(llista);
    return AfegeixFitxersARC(llista, arc, i, RELACIO_CONJUNT_ARC);
}

int AfegeixFitxersSHP(LLISTA_FITXERS_CONJUNT_DADES *llista, const char *fitxer, int32_t pare, uint32_t tipus)
{
    int32_t i;
    int r;
    if (!Comenca(llista, fitxer, pare, tipus, {"shp"}, &i, &r)) return r;
    if (AfegeixCertificacio(llista, fitxer, i) != 0) return 1;
    std::string base = Base(fitxer);
    if (AfegeixFitxersDBF(llista, (base + ".dbf").c_str(), nullptr, nullptr, i, RELACIO_CONJUNT_TAULA_PRINCIPAL) != 0)
        return 1;
    if (AfegeixRequerit(llista, base + ".shx", i, RELACIO_CONJUNT_INDEX) != 0) return 1;
    for (const auto &c : {std::pair<const char *, uint32_t>{".sbn", 0}, {".sbx", 0}, {".prj", 20}, {".shp.xml", 13}})
        if (AfegeixSiExisteix(llista, base + c.first, i, c.second) != 0) return 1;
    return 0;
}

int AfegeixFitxersGML(LLISTA_FITXERS_CONJUNT_DADES *llista, const char *fitxer, int32_t pare, uint32_t tipus)
{
    int32_t i;
    int r;
    if (!Comenca(llista, fitxer, pare, tipus, {"gml"}, &i, &r)) return r;
    std::string base = Base(fitxer);
    for (const auto &c : {std::pair<const char *, uint32_t>{".sld", 20}, {".xml", 20}, {".xsd", 25}})
        if (AfegeixSiExisteix(llista, base + c.first, i, c.second) != 0) return 1;
    return 0;
}
