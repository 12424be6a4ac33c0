// The rollback journal of a layer's files changed in place (see diarirev.h).
#include "general/diarirev.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

#include <zlib.h>

#include "general/camins.h"
#include "general/textcomu.h"

void (*GanxoDiariReversio)(size_t registres) = nullptr;
void (*GanxoEsperaLecturaCapa)(void) = nullptr;
std::vector<std::string> (*FitxersPropisDiariReversio)(const char *capa, const std::vector<std::string> &noms) = nullptr;

namespace {

constexpr char kMagicDiariRev[8] = {'T', 'V', 'R', 'E', 'V', 'J', '0', '1'};
constexpr uint32_t kVersioDiariRev = 1;
constexpr size_t kCapcaleraDiariRev = 32, kRegistreDiariRev = 24;
constexpr uint64_t kNoHiEra = UINT64_MAX;
// One record's payload at most: a longer range goes in several.
constexpr uint64_t kTrosDiariRev = 1u << 20;
// A payload given by the caller at least this long is written to the journal from the caller's bytes (a
// shorter one is copied: a write of its own would cost more).
constexpr size_t kExternDiariRev = 4096;

thread_local DiariReversio *t_diari_actiu = nullptr;

// The journals that live writers of this process hold: never rolled back under them.
std::mutex g_mutex_diaris_vius;
std::set<std::string> &g_diaris_vius = *new std::set<std::string>;

uint32_t Crc32DiariRev(uint32_t crc, const void *dades, size_t n)
{
    // zlib's CRC-32 (the same polynomial and form), much faster than a table a byte at a time over the
    // large ranges an edit may journal.
    const Bytef *p = static_cast<const Bytef *>(dades);
    while (n) {
        const uInt tros = uInt(std::min<size_t>(n, 1u << 30));
        crc = uint32_t(crc32(crc, p, tros));
        p += tros;
        n -= tros;
    }
    return crc;
}

void PosaU32Rev(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}
void PosaU64Rev(uint8_t *p, uint64_t v)
{
    for (int i = 0; i < 8; i++) p[i] = uint8_t(v >> (8 * i));
}
uint32_t U32Rev(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint64_t U64Rev(const uint8_t *p) { return uint64_t(U32Rev(p)) | uint64_t(U32Rev(p + 4)) << 32; }

bool EsSeparadorRev(char c) { return c == '\\' || c == '/' || c == ':'; }

std::string CarpetaRev(const std::string &path)
{
    size_t n = path.size();
    while (n > 0 && !EsSeparadorRev(path[n - 1])) n--;
    return path.substr(0, n);
}

std::string AbsolutRev(const char *nom)
{
    char b[MAX_PATH + 1];
    if (!DonaCamiAbsolut(b, nom)) return nom;
    return b;
}

bool PosicionaRev(HANDLE h, uint64_t offset)
{
    LONG alt = LONG(offset >> 32);
    return SetFilePointer(h, LONG(uint32_t(offset)), &alt, FILE_BEGIN) != INVALID_SET_FILE_POINTER || GetLastError() == NO_ERROR;
}

bool EscriuTotRev(HANDLE h, const void *b, size_t n)
{
    const uint8_t *p = static_cast<const uint8_t *>(b);
    while (n) {
        const DWORD tros = DWORD(std::min<size_t>(n, 1u << 30));
        DWORD fet = 0;
        if (!WriteFile(h, p, tros, &fet, nullptr) || fet != tros) return false;
        p += tros;
        n -= tros;
    }
    return true;
}

bool LlegeixTotRev(HANDLE h, void *b, size_t n)
{
    uint8_t *p = static_cast<uint8_t *>(b);
    while (n) {
        const DWORD tros = DWORD(std::min<size_t>(n, 1u << 30));
        DWORD fet = 0;
        if (!ReadFile(h, p, tros, &fet, nullptr) || fet != tros) return false;
        p += tros;
        n -= tros;
    }
    return true;
}

HANDLE ObreRev(const char *nom, bool escriu, DWORD disposicio = OPEN_EXISTING)
{
    return CreateFileA(nom, escriu ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, disposicio, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The folder's entries made durable (a new or removed journal). Windows keeps its folders' entries in the
// volume's own log: a folder that cannot be flushed there is no failure.
void SincronitzaCarpetaRev(const std::string &carpeta)
{
    const std::string c = carpeta.empty() ? "." : carpeta;
    HANDLE h = CreateFileA(c.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    FlushFileBuffers(h);
    CloseHandle(h);
}

struct RegistreLlegitRev {
    uint8_t tipus;
    uint32_t index;
    uint64_t a;
    std::vector<uint8_t> dades;
};

// The whole records of a journal's bytes; false when its header is not whole (nothing was touched).
bool LlegeixRegistresRev(const std::vector<uint8_t> &b, std::vector<RegistreLlegitRev> *r)
{
    if (b.size() < kCapcaleraDiariRev || memcmp(b.data(), kMagicDiariRev, 8) != 0 || U32Rev(&b[8]) != kVersioDiariRev ||
        Crc32DiariRev(0, b.data(), 24) != U32Rev(&b[24]))
        return false;
    uint8_t sal[8];
    memcpy(sal, &b[16], 8);
    size_t p = kCapcaleraDiariRev;
    while (p + kRegistreDiariRev + 4 <= b.size()) {
        const uint8_t *q = &b[p];
        const uint32_t n = U32Rev(q + 20);
        if (n > b.size() - p - kRegistreDiariRev - 4) break;
        uint32_t crc = Crc32DiariRev(0, sal, 8);
        crc = Crc32DiariRev(crc, q, kRegistreDiariRev + n);
        if (crc != U32Rev(q + kRegistreDiariRev + n) || (q[0] != 'F' && q[0] != 'R')) break;
        r->push_back({q[0], U32Rev(q + 4), U64Rev(q + 8), std::vector<uint8_t>(q + kRegistreDiariRev, q + kRegistreDiariRev + n)});
        p += kRegistreDiariRev + n + 4;
    }
    return true;
}

bool EsViuRev(const std::string &diari)
{
    std::lock_guard<std::mutex> l(g_mutex_diaris_vius);
    return g_diaris_vius.count(MajusculesASCII(diari)) != 0;
}

} // namespace

std::string NomDiariReversio(const char *capa) { return std::string(capa ? capa : "") + ".rev"; }

// A journal's whole bytes: false when it cannot be read.
bool LlegeixFitxerRev(const std::string &nom, std::vector<uint8_t> *b)
{
    HANDLE h = ObreRev(nom.c_str(), false);
    if (h == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER mida{};
    bool llegit = GetFileSizeEx(h, &mida) != 0 && mida.QuadPart >= 0;
    if (llegit) {
        try {
            b->resize(size_t(mida.QuadPart));
        } catch (...) {
            llegit = false;
        }
    }
    llegit = llegit && LlegeixTotRev(h, b->data(), b->size());
    CloseHandle(h);
    return llegit;
}

struct FitxerRev {
    std::string nom;
    uint64_t mida;
    HANDLE h = INVALID_HANDLE_VALUE;
};

// The files a journal of layer capa names (a bare name is one of carpeta, the layer's folder), each checked
// before any is written: a journal found here (planted, or moved from elsewhere) writes no file but the
// layer's own. False when one is not.
bool FitxersRev(const char *capa, const std::string &carpeta, const std::vector<RegistreLlegitRev> &registres,
                std::map<uint32_t, FitxerRev> *fitxers)
{
    bool fora = false; // a file of another folder named
    for (const RegistreLlegitRev &r : registres) {
        if (r.tipus != 'F') continue;
        std::string nom(r.dades.begin(), r.dades.end());
        if (nom.empty() || nom == "." || nom == ".." || nom.find('\0') != std::string::npos || fitxers->count(r.index)) return false;
        if (nom.find_first_of("\\/:") == std::string::npos) {
            // A bare name: a file of the journal's folder.
            nom = carpeta + nom;
        } else if (MajusculesASCII(AbsolutRev(nom.c_str())) != MajusculesASCII(nom)) {
            // Another folder's file is named by its whole path, as it stands.
            return false;
        } else
            fora = true;
        (*fitxers)[r.index] = FitxerRev{nom, r.a};
    }
    if (FitxersPropisDiariReversio) {
        std::vector<std::string> noms;
        for (const auto &[index, f] : *fitxers) noms.push_back(f.nom);
        std::set<std::string> propis;
        for (const std::string &f : FitxersPropisDiariReversio(capa, noms)) propis.insert(MajusculesASCII(AbsolutRev(f.c_str())));
        for (const auto &[index, f] : *fitxers)
            if (!propis.count(MajusculesASCII(AbsolutRev(f.nom.c_str())))) return false;
    } else if (fora) {
        // Nothing says which files are the layer's: its own folder's only.
        return false;
    }
    return true;
}

bool DesfesDiariReversio(const char *capa)
{
    const std::string diari = NomDiariReversio(capa);
    if (AccesFitxer(diari.c_str(), 0) != 0) return true;
    std::vector<uint8_t> b;
    if (!LlegeixFitxerRev(diari, &b)) return false;
    std::vector<RegistreLlegitRev> registres;
    const std::string carpeta = CarpetaRev(diari);
    if (LlegeixRegistresRev(b, &registres)) {
        std::map<uint32_t, FitxerRev> fitxers;
        if (!FitxersRev(capa, carpeta, registres, &fitxers)) return false;
        bool be = true;
        for (const RegistreLlegitRev &r : registres) {
            if (r.tipus == 'F') continue;
            auto on = fitxers.find(r.index);
            if (on == fitxers.end()) {
                be = false;
                continue;
            }
            FitxerRev &f = on->second;
            if (f.h == INVALID_HANDLE_VALUE) f.h = ObreRev(f.nom.c_str(), true, OPEN_ALWAYS);
            if (f.h == INVALID_HANDLE_VALUE || !PosicionaRev(f.h, r.a) || !EscriuTotRev(f.h, r.dades.data(), r.dades.size())) be = false;
        }
        for (auto &[index, f] : fitxers) {
            if (f.mida == kNoHiEra) {
                if (f.h != INVALID_HANDLE_VALUE) CloseHandle(f.h);
                f.h = INVALID_HANDLE_VALUE;
                if (AccesFitxer(f.nom.c_str(), 0) == 0 && !DeleteFileA(f.nom.c_str())) be = false;
                continue;
            }
            if (f.h == INVALID_HANDLE_VALUE) f.h = ObreRev(f.nom.c_str(), true, OPEN_ALWAYS);
            if (f.h == INVALID_HANDLE_VALUE || !PosicionaRev(f.h, f.mida) || !SetEndOfFile(f.h) || !FlushFileBuffers(f.h)) be = false;
            if (f.h != INVALID_HANDLE_VALUE) CloseHandle(f.h);
        }
        // A file not put back keeps the journal for the next one.
        if (!be) return false;
    }
    if (!DeleteFileA(diari.c_str()) && AccesFitxer(diari.c_str(), 0) == 0) return false;
    SincronitzaCarpetaRev(carpeta);
    return true;
}

bool AplicaDiariReversioDesat(const char *capa, const char *desat)
{
    std::vector<uint8_t> b;
    std::vector<RegistreLlegitRev> registres;
    if (!LlegeixFitxerRev(desat, &b) || !LlegeixRegistresRev(b, &registres)) return false;
    // Whole, or not used: a copy cut or damaged would put back part of an edit.
    uint64_t llegits = kCapcaleraDiariRev;
    for (const RegistreLlegitRev &r : registres) llegits += kRegistreDiariRev + r.dades.size() + 4;
    if (llegits != b.size()) return false;
    std::map<uint32_t, FitxerRev> fitxers;
    if (!FitxersRev(capa, CarpetaRev(NomDiariReversio(capa)), registres, &fitxers)) return false;
    // Through a journal of its own: a failure or a kill leaves the layer as it is now.
    DiariReversio d(capa);
    for (const auto &[index, f] : fitxers) d.Registra(f.nom.c_str());
    for (auto &[index, f] : fitxers) {
        const bool hi_es = AccesFitxer(f.nom.c_str(), 0) == 0;
        if (f.mida == kNoHiEra) {
            // Made by the edit: it goes.
            if (hi_es && (!d.AbansDeSubstituir(f.nom.c_str()) || !DeleteFileA(f.nom.c_str()))) return false;
            continue;
        }
        f.h = ObreRev(f.nom.c_str(), true, OPEN_ALWAYS);
        if (f.h == INVALID_HANDLE_VALUE) return false;
    }
    struct Tanca {
        std::map<uint32_t, FitxerRev> &f;
        ~Tanca()
        {
            for (auto &[index, x] : f)
                if (x.h != INVALID_HANDLE_VALUE) CloseHandle(x.h);
        }
    } tanca{fitxers};
    // Every range noted, with each file's cut, in one sync, before any is written.
    for (const auto &[index, f] : fitxers)
        if (f.mida != kNoHiEra && !d.AbansDeTallar(f.nom.c_str(), f.mida, false)) return false;
    for (const RegistreLlegitRev &r : registres) {
        if (r.tipus != 'R') continue;
        auto on = fitxers.find(r.index);
        if (on == fitxers.end() || on->second.mida == kNoHiEra) return false;
        if (!d.AbansDEscriure(on->second.nom.c_str(), r.a, r.dades.size(), false)) return false;
    }
    if (!d.Sincronitza()) return false;
    for (auto &[index, f] : fitxers)
        if (f.mida != kNoHiEra && (!PosicionaRev(f.h, f.mida) || !SetEndOfFile(f.h))) return false;
    for (const RegistreLlegitRev &r : registres) {
        if (r.tipus != 'R') continue;
        const FitxerRev &f = fitxers[r.index];
        if (!PosicionaRev(f.h, r.a) || !EscriuTotRev(f.h, r.dades.data(), r.dades.size())) return false;
    }
    return d.Confirma();
}

bool RecuperaDiariReversio(const char *capa)
{
    if (!capa || !capa[0]) return true;
    const std::string diari = NomDiariReversio(capa);
    if (AccesFitxer(diari.c_str(), 0) != 0 || EsViuRev(diari)) return true;
    BloqueigFitxer b;
    if (!b.Pren(capa, BloqueigFitxer::kSenseEspera)) return false;
    // Taken: its writer is gone, unless it is a live one of this thread (already excluded above).
    return DesfesDiariReversio(capa);
}

int LlegeixCapaSenseEdicio(const char *capa, const std::vector<std::string> &fitxers, const std::function<int()> &llegeix,
                           const std::function<void()> &descarta)
{
    if (!capa || !capa[0]) return llegeix();
    // The edit's own thread reads what it wrote.
    if (DiariReversio *d = DiariReversioActiu(); d && d->EsDelDiari(capa)) return llegeix();
    const std::string diari = NomDiariReversio(capa);
    // Reads done again before one is made holding the lock (an editor that keeps starting edits).
    constexpr int kIntentsSenseBloqueig = 4;
    struct Estat {
        bool hi_es;
        ESTAT_IDENTITAT_FITXER e;
    };
    for (int intent = 0;; intent++) {
        const bool darrer = intent >= kIntentsSenseBloqueig;
        BloqueigFitxer b;
        if (darrer || AccesFitxer(diari.c_str(), 0) == 0) {
            bool pres = b.Pren(capa, BloqueigFitxer::kSenseEspera);
            if (!pres) {
                if (GanxoEsperaLecturaCapa) GanxoEsperaLecturaCapa();
                pres = b.Pren(capa);
            }
            // Not to be held (no file to hold), or held by this thread already (an undo, a step of its edit).
            if (!pres || b.repetit) return llegeix();
            // Held: the journal still there is one whose editor died (unless a live one of this thread's).
            if (AccesFitxer(diari.c_str(), 0) == 0 && !EsViuRev(diari)) DesfesDiariReversio(capa);
            if (darrer) return llegeix();
            b.Deixa();
        }
        std::vector<Estat> abans(fitxers.size());
        for (size_t i = 0; i < fitxers.size(); i++) abans[i].hi_es = DonaEstatIdentitatFitxer(fitxers[i].c_str(), &abans[i].e);
        // An edit that began meanwhile is waited for.
        if (AccesFitxer(diari.c_str(), 0) == 0) continue;
        const int r = llegeix();
        bool igual = AccesFitxer(diari.c_str(), 0) != 0;
        for (size_t i = 0; igual && i < fitxers.size(); i++) {
            Estat ara{};
            ara.hi_es = DonaEstatIdentitatFitxer(fitxers[i].c_str(), &ara.e);
            igual = ara.hi_es == abans[i].hi_es && (!ara.hi_es || EstatsIdentitatIguals(ara.e, abans[i].e));
        }
        if (igual) return r;
        descarta();
    }
}

DiariReversio::DiariReversio(const char *capa)
    : capa_(capa ? capa : ""), diari_(NomDiariReversio(capa)), carpeta_(CarpetaRev(diari_))
{
}

DiariReversio::~DiariReversio()
{
    if (!confirmat_) Desfes();
    TancaLectures();
}

void DiariReversio::Registra(const char *nom, const ESTAT_IDENTITAT_FITXER *esperat)
{
    if (!nom || !nom[0] || Busca(nom)) return;
    Fitxer f;
    f.nom = nom;
    f.absolut = MajusculesASCII(AbsolutRev(nom));
    if (esperat) {
        f.esperat_donat = true;
        f.esperat = *esperat;
    }
    fitxers_.push_back(std::move(f));
    noms_.push_back({nom, fitxers_.size() - 1});
}

DiariReversio::Fitxer *DiariReversio::Busca(const char *nom)
{
    if (!nom) return nullptr;
    for (const auto &[n, i] : noms_)
        if (n == nom) return &fitxers_[i];
    if (fitxers_.empty()) return nullptr;
    const std::string absolut = MajusculesASCII(AbsolutRev(nom));
    for (size_t i = 0; i < fitxers_.size(); i++)
        if (fitxers_[i].absolut == absolut) {
            noms_.push_back({nom, i});
            return &fitxers_[i];
        }
    return nullptr;
}

bool DiariReversio::EsDelDiari(const char *nom) { return Busca(nom) != nullptr; }

bool DiariReversio::Tocat(const char *nom)
{
    Fitxer *f = Busca(nom);
    return f && f->tocat;
}

void DiariReversio::DespresDeSubstituir(const char *nom)
{
    Fitxer *f = Busca(nom);
    if (f && f->tocat) f->identificat = DonaEstatIdentitatFitxer(f->nom.c_str(), &f->identitat);
}

bool DiariReversio::EsElQueVaEscriure(const char *nom, const ESTAT_IDENTITAT_FITXER &ara)
{
    Fitxer *f = Busca(nom);
    if (!f || !f->tocat || !f->identificat) return true;
    return ara.volum == f->identitat.volum && ara.index_alt == f->identitat.index_alt && ara.index_baix == f->identitat.index_baix;
}

bool DiariReversio::Falla(ErrorDiariReversio e, const std::string &fitxer)
{
    CopiaExterns();
    error_ = e;
    fitxer_error_ = fitxer;
    invalid_ = true;
    return false;
}

bool DiariReversio::Obre()
{
    if (h_ != INVALID_HANDLE_VALUE) return true;
    // Made exclusively: a journal already there (or a link under its name) is never followed.
    h_ = CreateFileA(diari_.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h_ == INVALID_HANDLE_VALUE) return Falla(ErrorDiariReversio::kEscriptura, diari_);
    {
        std::lock_guard<std::mutex> l(g_mutex_diaris_vius);
        g_diaris_vius.insert(MajusculesASCII(diari_));
    }
    sal_ = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^ (uint64_t(GetCurrentProcessId()) << 32) ^
           uint64_t(reinterpret_cast<uintptr_t>(this));
    uint8_t cap[kCapcaleraDiariRev] = {};
    memcpy(cap, kMagicDiariRev, 8);
    PosaU32Rev(cap + 8, kVersioDiariRev);
    PosaU64Rev(cap + 16, sal_);
    PosaU32Rev(cap + 24, Crc32DiariRev(0, cap, 24));
    pendent_.assign(cap, cap + sizeof cap);
    mida_ = 0;
    return true;
}

bool DiariReversio::Afegeix(uint8_t tipus, uint32_t index, uint64_t a, const void *dades, size_t n, bool extern_)
{
    uint8_t r[kRegistreDiariRev] = {};
    r[0] = tipus;
    PosaU32Rev(r + 4, index);
    PosaU64Rev(r + 8, a);
    PosaU32Rev(r + 20, uint32_t(n));
    uint8_t sal[8];
    PosaU64Rev(sal, sal_);
    uint32_t crc = Crc32DiariRev(0, sal, 8);
    crc = Crc32DiariRev(crc, r, sizeof r);
    crc = Crc32DiariRev(crc, dades, n);
    uint8_t c[4];
    PosaU32Rev(c, crc);
    pendent_.insert(pendent_.end(), r, r + sizeof r);
    if (extern_ && n >= kExternDiariRev) externs_.push_back({pendent_.size(), static_cast<const uint8_t *>(dades), n});
    else pendent_.insert(pendent_.end(), static_cast<const uint8_t *>(dades), static_cast<const uint8_t *>(dades) + n);
    pendent_.insert(pendent_.end(), c, c + 4);
    return true;
}

void DiariReversio::CopiaExterns()
{
    if (externs_.empty()) return;
    // The caller's bytes may go once this step ends: the records not yet synced keep their own copy.
    try {
        std::vector<uint8_t> b;
        size_t total = pendent_.size();
        for (const TrosExtern &e : externs_) total += e.n;
        b.reserve(total);
        size_t p = 0;
        for (const TrosExtern &e : externs_) {
            b.insert(b.end(), pendent_.begin() + ptrdiff_t(p), pendent_.begin() + ptrdiff_t(e.posicio));
            b.insert(b.end(), e.p, e.p + e.n);
            p = e.posicio;
        }
        b.insert(b.end(), pendent_.begin() + ptrdiff_t(p), pendent_.end());
        pendent_.swap(b);
    } catch (...) {
        // No memory for them: the step failed before any of its writes, so these records guard none.
        pendent_.clear();
    }
    externs_.clear();
}

bool DiariReversio::Sincronitza()
{
    if (pendent_.empty() && externs_.empty()) return true;
    const bool primer = mida_ == 0;
    // Written as they lie: the copied records with the caller's payloads between them.
    bool be = PosicionaRev(h_, mida_);
    size_t p = 0, total = pendent_.size();
    for (const TrosExtern &e : externs_) {
        be = be && EscriuTotRev(h_, pendent_.data() + p, e.posicio - p) && EscriuTotRev(h_, e.p, e.n);
        p = e.posicio;
        total += e.n;
    }
    if (!be || !EscriuTotRev(h_, pendent_.data() + p, pendent_.size() - p) || !FlushFileBuffers(h_))
        return Falla(ErrorDiariReversio::kEscriptura, diari_);
    mida_ += total;
    pendent_.clear();
    externs_.clear();
    // A new journal's name is made durable with it.
    if (primer) SincronitzaCarpetaRev(carpeta_);
    if (GanxoDiariReversio) GanxoDiariReversio(size_t(mida_));
    return true;
}

bool DiariReversio::Toca(Fitxer *f)
{
    if (f->tocat) return true;
    if (f->esperat_donat) {
        ESTAT_IDENTITAT_FITXER ara{};
        const bool hi_es = DonaEstatIdentitatFitxer(f->nom.c_str(), &ara);
        if (!hi_es || !EstatsIdentitatIguals(ara, f->esperat)) return Falla(ErrorDiariReversio::kCanviat, f->nom);
    }
    if (!Obre()) return false;
    f->mida_original = kNoHiEra;
    f->identificat = DonaEstatIdentitatFitxer(f->nom.c_str(), &f->identitat);
    if (AccesFitxer(f->nom.c_str(), 0) == 0) {
        HANDLE h = ObreRev(f->nom.c_str(), false);
        LARGE_INTEGER mida{};
        if (h == INVALID_HANDLE_VALUE || !GetFileSizeEx(h, &mida)) {
            if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
            return Falla(ErrorDiariReversio::kLectura, f->nom);
        }
        CloseHandle(h);
        f->mida_original = uint64_t(mida.QuadPart);
    }
    // A file of the journal's folder is named bare (a layer moved with its journal is put back), one of
    // another folder by its whole path.
    std::string nom = AbsolutRev(f->nom.c_str());
    if (MajusculesASCII(CarpetaRev(nom)) == MajusculesASCII(CarpetaRev(AbsolutRev(diari_.c_str())))) nom = nom.substr(CarpetaRev(nom).size());
    Afegeix('F', uint32_t(f - fitxers_.data()), f->mida_original, nom.data(), nom.size());
    f->tocat = true;
    return true;
}

bool DiariReversio::AbansDEscriure(const char *nom, uint64_t offset, uint64_t n, bool sincronitza)
{
    return AbansDEscriure(nom, offset, n, nullptr, 0, sincronitza);
}

bool DiariReversio::AbansDEscriure(const char *nom, uint64_t offset, uint64_t n, const uint8_t *imatge, uint64_t mida_imatge,
                                   bool sincronitza)
{
    Fitxer *f = Busca(nom);
    if (!f) return true;
    if (n == 0) return true;
    if (!Toca(f)) return false;
    const uint64_t mida = f->mida_original == kNoHiEra ? 0 : f->mida_original;
    const uint64_t fi = n == UINT64_MAX || offset + n < offset ? mida : std::min(mida, offset + n);
    if (offset < fi) {
        // The parts of [offset, fi) not yet noted.
        std::vector<std::pair<uint64_t, uint64_t>> falten;
        uint64_t p = offset;
        auto it = f->notats.upper_bound(offset);
        if (it != f->notats.begin() && std::prev(it)->second > offset) --it;
        for (; it != f->notats.end() && it->first < fi; ++it) {
            if (it->first > p) falten.push_back({p, it->first});
            p = std::max(p, it->second);
        }
        if (p < fi) falten.push_back({p, fi});
        if (!falten.empty()) {
            std::vector<uint8_t> b;
            for (const auto &[a, z] : falten)
                for (uint64_t q = a; q < z; q += kTrosDiariRev) {
                    const size_t k = size_t(std::min(kTrosDiariRev, z - q));
                    // A byte not yet noted was not written in this edit, and no other writer holds the
                    // layer: the caller's image of the file, read in this edit, holds its original value.
                    if (imatge && q + k <= mida_imatge) {
                        Afegeix('R', uint32_t(f - fitxers_.data()), q, imatge + q, k, true);
                        continue;
                    }
                    if (f->lectura == INVALID_HANDLE_VALUE) f->lectura = ObreRev(f->nom.c_str(), false);
                    if (f->lectura == INVALID_HANDLE_VALUE) return Falla(ErrorDiariReversio::kLectura, f->nom);
                    b.resize(k);
                    if (!PosicionaRev(f->lectura, q) || !LlegeixTotRev(f->lectura, b.data(), k))
                        return Falla(ErrorDiariReversio::kLectura, f->nom);
                    Afegeix('R', uint32_t(f - fitxers_.data()), q, b.data(), k);
                }
            // Noted, joined with the neighbours they touch.
            for (auto [a, z] : falten) {
                auto d = f->notats.lower_bound(a);
                if (d != f->notats.begin() && std::prev(d)->second >= a) {
                    --d;
                    a = d->first;
                }
                while (d != f->notats.end() && d->first <= z) {
                    z = std::max(z, d->second);
                    d = f->notats.erase(d);
                }
                f->notats[a] = z;
            }
        }
    }
    return !sincronitza || Sincronitza();
}

void DiariReversio::TancaLectures()
{
    for (Fitxer &f : fitxers_)
        if (f.lectura != INVALID_HANDLE_VALUE) {
            CloseHandle(f.lectura);
            f.lectura = INVALID_HANDLE_VALUE;
        }
}

bool DiariReversio::Confirma() { return Confirma(nullptr); }

bool DiariReversio::DesaCopia(const char *desa)
{
    std::vector<uint8_t> b;
    try {
        b.resize(size_t(mida_));
    } catch (...) {
        return false;
    }
    if (!PosicionaRev(h_, 0) || !LlegeixTotRev(h_, b.data(), b.size())) return false;
    // Made exclusively, never through a link, and synced before the layer's journal goes.
    HANDLE h = CreateFileA(desa, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool be = EscriuTotRev(h, b.data(), b.size()) && FlushFileBuffers(h);
    CloseHandle(h);
    if (!be) DeleteFileA(desa);
    else SincronitzaCarpetaRev(CarpetaRev(desa));
    return be;
}

bool DiariReversio::Confirma(const char *desa)
{
    if (invalid_) return false;
    if (h_ == INVALID_HANDLE_VALUE) {
        confirmat_ = true;
        return true;
    }
    if (!Sincronitza()) return false;
    // The files touched synced at once, each on a thread of its own: the device takes them together, so an
    // edit of several files waits about as long as for one.
    std::vector<const Fitxer *> tocats;
    for (const Fitxer &f : fitxers_)
        if (f.tocat && AccesFitxer(f.nom.c_str(), 0) == 0) tocats.push_back(&f);
    std::vector<char> sincronitzats(tocats.size(), 0);
    const auto SincronitzaFitxer = [&](size_t i) {
        HANDLE h = ObreRev(tocats[i]->nom.c_str(), true);
        sincronitzats[i] = h != INVALID_HANDLE_VALUE && FlushFileBuffers(h);
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    };
    std::vector<std::thread> fils;
    for (size_t i = 1; i < tocats.size(); i++) {
        try {
            fils.emplace_back(SincronitzaFitxer, i);
        } catch (...) {
            SincronitzaFitxer(i); // no thread to be had: synced here
        }
    }
    if (!tocats.empty()) SincronitzaFitxer(0);
    for (std::thread &t : fils) t.join();
    for (size_t i = 0; i < tocats.size(); i++)
        if (!sincronitzats[i]) return Falla(ErrorDiariReversio::kEscriptura, tocats[i]->nom);
    if (desa && desa[0] && !DesaCopia(desa)) return Falla(ErrorDiariReversio::kEscriptura, desa);
    if (GanxoDiariReversio) GanxoDiariReversio(kDiariReversioConfirma);
    TancaLectures();
    CloseHandle(h_);
    h_ = INVALID_HANDLE_VALUE;
    if (!DeleteFileA(diari_.c_str())) {
        // Still there: the change stands only once it goes, so it is undone.
        return Falla(ErrorDiariReversio::kEscriptura, diari_);
    }
    SincronitzaCarpetaRev(carpeta_);
    {
        std::lock_guard<std::mutex> l(g_mutex_diaris_vius);
        g_diaris_vius.erase(MajusculesASCII(diari_));
    }
    confirmat_ = true;
    return true;
}

bool DiariReversio::Desfes()
{
    if (confirmat_) return true;
    bool be = true;
    TancaLectures();
    if (h_ != INVALID_HANDLE_VALUE) {
        // What is written to the journal and not yet synced was never followed by a write of the file.
        pendent_.clear();
        externs_.clear();
        CloseHandle(h_);
        h_ = INVALID_HANDLE_VALUE;
        be = DesfesDiariReversio(capa_.c_str());
    }
    {
        std::lock_guard<std::mutex> l(g_mutex_diaris_vius);
        g_diaris_vius.erase(MajusculesASCII(diari_));
    }
    for (Fitxer &f : fitxers_) {
        f.tocat = false;
        f.notats.clear();
    }
    confirmat_ = true; // nothing is left to undo, whatever the outcome
    return be;
}

DiariReversio *DiariReversioActiu() { return t_diari_actiu; }

ActivaDiariReversio::ActivaDiariReversio(DiariReversio *d) : abans_(t_diari_actiu) { t_diari_actiu = d; }
ActivaDiariReversio::~ActivaDiariReversio() { t_diari_actiu = abans_; }

bool AbansDEscriureDiariActiu(const char *nom, uint64_t offset, uint64_t n)
{
    return !t_diari_actiu || t_diari_actiu->AbansDEscriure(nom, offset, n);
}

bool AbansDeSubstituirDiariActiu(const char *nom) { return !t_diari_actiu || t_diari_actiu->AbansDeSubstituir(nom); }

void DespresDeSubstituirDiariActiu(const char *nom)
{
    if (t_diari_actiu) t_diari_actiu->DespresDeSubstituir(nom);
}
