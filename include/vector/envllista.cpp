// The envelopes of the files of a list and their index file ("ENV"), written beside the list with the
// list's own file times so that a later reader can tell whether it still describes the list.
//
// Layout (little-endian): the 48-byte header of the vector element files with the type "ENV", the union
// and the count n; n envelopes sorted by MinY; n running maxima of MaxY; u32 m, the size of a name slot;
// n names of m bytes; n u32 list positions. The index comes from outside: its size must be exactly what
// n and m make it, every name must end inside its slot and every list position must be a distinct
// number below n before anything is kept.
#include "vector/envllista.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "compat/octets.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/datfitx.h"
#include "general/fitxer.h"
#include "general/llistcad.h"
#include "general/missatge.h"
#include "geometry/elements_vector_bytes.h"
#include "vector/LibTop.h"
#include "vector/envfitxer.h"
#include "vector/envsimbols.h"

namespace {

enum : unsigned {
    MSG_ERROR_LLEGINT_ENVLLISTA = 20,
    MSG_ERROR_ESCRIPTURA_ENVLLISTA = 40,
    MSG_NO_POT_CREAR_ENVLLISTA = 51,
    MSG_MANCA_MEMORIA_ENVLLISTA = 264,
    MSG_ERROR_INESPERAT_ENVLLISTA = 486,
};

const uint8_t kVersioMajor = 2, kVersioMinor = 1;
const int32_t kToleranciaDates = 60;
// Below this many entries the whole index is read; above it the window search steps n / kPassos.
const uint32_t kPassos = 100;
const char kTipusEnvllista[] = "ENV";

uint64_t g_calculats = 0;

using octets::F64;
using octets::PosaF64;
using octets::PosaU32;
using octets::U32;

void ReportaEnvllista(unsigned id, const char *nom) { MostraMissatgeError(FormataMissatge(id, nom ? nom : "").c_str()); }

bool EnvolupantDefinit(const ENVOLUPANT &e)
{
    return !EsValorEnvolupantIndefinit(e.MinX) && !EsValorEnvolupantIndefinit(e.MaxX) &&
           !EsValorEnvolupantIndefinit(e.MinY) && !EsValorEnvolupantIndefinit(e.MaxY);
}

// Names at a fixed stride in one block, with the pointer array over it; null after message 264.
char **CreaBlocNoms(const std::vector<std::string> &noms, size_t pas)
{
    char **p = (char **)malloc(std::max<size_t>(noms.size(), 1) * sizeof(char *));
    char *bloc = (char *)calloc(std::max<size_t>(noms.size(), 1), pas);
    if (!p || !bloc) {
        free(p);
        free(bloc);
        MostraMissatgeErrorId(MSG_MANCA_MEMORIA_ENVLLISTA);
        return nullptr;
    }
    for (size_t i = 0; i < noms.size(); i++) {
        p[i] = bloc + i * pas;
        CopiaCadenaAcotada(p[i], noms[i].c_str(), pas);
    }
    if (noms.empty()) p[0] = bloc;
    return p;
}

void AlliberaNoms(char **noms)
{
    if (noms) free(noms[0]);
    free(noms);
}

// The envelopes and names handed to the caller; null (nothing kept) after message 264.
ENVOLUPANT *Resultat(const std::vector<ENVOLUPANT> &envs, const std::vector<std::string> &noms, size_t pas,
                     char ***sortida_noms, uint32_t *n)
{
    ENVOLUPANT *e = (ENVOLUPANT *)malloc(std::max<size_t>(envs.size(), 1) * sizeof(ENVOLUPANT));
    if (!e) {
        MostraMissatgeErrorId(MSG_MANCA_MEMORIA_ENVLLISTA);
        return nullptr;
    }
    char **p = CreaBlocNoms(noms, pas);
    if (!p) {
        free(e);
        return nullptr;
    }
    std::copy(envs.begin(), envs.end(), e);
    if (sortida_noms) *sortida_noms = p;
    else AlliberaNoms(p);
    if (n) *n = (uint32_t)envs.size();
    return e;
}

struct Nom {
    char *p = nullptr;
    ~Nom() { free(p); }
};

// The open index with its header, when it is current and valid; sizes checked against the file.
struct IndexObert {
    FILE *f = nullptr;
    std::string nom;
    CAPCALERA_VECTOR capcalera{};
    uint32_t n = 0, m = 0;
    ~IndexObert()
    {
        if (f) fclose(f);
    }

    uint64_t OffsetMaxims() const { return MIDA_CAPCALERA_VECTOR + 32ull * n; }
    uint64_t OffsetNoms() const { return MIDA_CAPCALERA_VECTOR + 40ull * n + 4; }
    uint64_t OffsetPosicions() const { return OffsetNoms() + (uint64_t)m * n; }

    bool Llegeix(uint64_t offset, void *b, size_t mida)
    {
        return _fseeki64(f, (int64_t)offset, SEEK_SET) == 0 && fread(b, 1, mida, f) == mida;
    }
    bool LlegeixEnvolupant(uint32_t i, ENVOLUPANT *e)
    {
        uint8_t b[32];
        if (!Llegeix(MIDA_CAPCALERA_VECTOR + 32ull * i, b, sizeof b)) return false;
        libtop::DescodificaEnvolupant(e, b);
        return true;
    }
    bool LlegeixMaxim(uint32_t i, double *v)
    {
        uint8_t b[8];
        if (!Llegeix(OffsetMaxims() + 8ull * i, b, sizeof b)) return false;
        *v = F64(b);
        return true;
    }
};

// Opens the index when it is current and valid (no message, except what the header reader shows), and
// reads m, checked with n against the file's length. False also for a damaged file: the caller recomputes.
bool ObreIndex(const char *llista, IndexObert *ix, bool amb_mida)
{
    Nom nom{DonaNomFitxerIndexEnv(llista)};
    if (!nom.p) return false;
    ix->nom = nom.p;
    const char *i = ix->nom.c_str();
    if (AccesFitxer(i, 4) != 0) return false;
    if (DiferenciaDatesFitxers(llista, i, kToleranciaDates) != 0) return false;
    ix->f = ObreFitxer(i, "rb");
    if (!ix->f) return false;
    if (LlegeixCapcaleraVector(ix->f, kTipusEnvllista, &ix->capcalera) != 0) return false;
    if (ix->capcalera.VersioMajor != kVersioMajor || ix->capcalera.nElements == 0) return false;
    if (!EnvolupantDefinit(ix->capcalera.envolupant)) return false;
    ix->n = ix->capcalera.nElements;
    if (!amb_mida) return true;

    if (_fseeki64(ix->f, 0, SEEK_END) != 0) return false;
    const int64_t mida = _ftelli64(ix->f);
    const uint64_t n = ix->n;
    if (mida < 0 || (uint64_t)mida < MIDA_CAPCALERA_VECTOR + 40 * n + 4) return false;
    uint8_t b[4];
    if (!ix->Llegeix(MIDA_CAPCALERA_VECTOR + 40 * n, b, 4)) return false;
    ix->m = U32(b);
    // A slot holds at least one character and its terminator, and at most a path.
    if (ix->m < 2 || ix->m > MAX_PATH) return false;
    const uint64_t esperada = ix->OffsetPosicions() + (ix->capcalera.VersioMinor == 0 ? 0 : 4 * n);
    return (uint64_t)mida == esperada;
}

// Integer part of v clamped to [0, n - 1]; an infinite or undefined product counts as the top.
uint32_t PosicioEnvllista(double v, uint32_t n)
{
    if (std::isnan(v) || v >= (double)(n - 1)) return n - 1;
    if (v < 1) return 0;
    return (uint32_t)v;
}

// The window of stored positions [L, K] that holds every entry that can meet the query's Y range. False
// when a probe cannot be read.
bool CercaFinestra(IndexObert *ix, const ENVOLUPANT *q, uint32_t *L, uint32_t *K)
{
    const uint32_t n = ix->n;
    const ENVOLUPANT &h = ix->capcalera.envolupant;
    const double s = (double)(n - 1) / (h.MaxY - h.MinY);
    const uint32_t d = n / kPassos;
    ENVOLUPANT e;

    double dif = q->MaxY - h.MinY;
    uint32_t k = dif > 0 ? PosicioEnvllista(s * dif, n) : 0;
    if (k >= n - 1) {
        *K = n - 1;
    } else {
        if (!ix->LlegeixEnvolupant(k, &e)) return false;
        if (e.MinY > q->MaxY) {
            *K = k;
            while (*K >= d) {
                uint32_t p = *K - d;
                if (!ix->LlegeixEnvolupant(p, &e)) return false;
                if (!(e.MinY > q->MaxY)) break;
                *K = p;
            }
        } else {
            for (;;) {
                if ((uint64_t)k + d >= n - 1) {
                    *K = n - 1;
                    break;
                }
                k += d;
                if (!ix->LlegeixEnvolupant(k, &e)) return false;
                if (e.MinY > q->MaxY) {
                    *K = k;
                    break;
                }
            }
        }
    }

    dif = q->MinY - h.MinY;
    uint32_t l = dif > 0 ? PosicioEnvllista(s * dif, n) : 0;
    double maxim;
    if (l < 1) {
        *L = 0;
        return true;
    }
    if (!ix->LlegeixMaxim(l, &maxim)) return false;
    if (maxim >= q->MinY) {
        for (;;) {
            if (l < d + 1) {
                *L = 0;
                break;
            }
            l -= d;
            if (!ix->LlegeixMaxim(l, &maxim)) return false;
            if (maxim < q->MinY) {
                *L = l;
                break;
            }
        }
    } else {
        while ((uint64_t)l + d < n - 1) {
            if (!ix->LlegeixMaxim(l + d, &maxim)) return false;
            if (!(maxim < q->MinY)) break;
            l += d;
        }
        *L = l;
    }
    return true;
}

} // namespace

char *DonaNomFitxerIndexEnv(const char *llista)
{
    if (!llista || !llista[0]) return nullptr;
    size_t n = strlen(llista);
    if (llista[n - 1] == '{') return nullptr;
    char *nom = strdup(llista);
    if (!nom) {
        MostraMissatgeErrorId(MSG_MANCA_MEMORIA_ENVLLISTA);
        return nullptr;
    }
    nom[n - 1] = '{';
    return nom;
}

uint64_t DonaNombreEnvolupantsCalculatsLlista(void) { return g_calculats; }

void UneixVectorEnvolupants(ENVOLUPANT *env, const ENVOLUPANT *envs, uint32_t n)
{
    if (!env || !envs || n == 0) return;
    *env = envs[0];
    for (uint32_t i = 1; i < n; i++) UneixEnvolupants(env, &envs[i]);
}

ENVOLUPANT *ConstrueixIndexEnv(const char *llista, char ***noms, uint32_t *n)
{
    if (noms) *noms = nullptr;
    if (n) *n = 0;
    if (!llista) return nullptr;
    uint32_t compte = 0, mida_bloc = 0;
    char **llegits = LlegeixLlistaNomsFitxers(llista, &compte, &mida_bloc);
    if (!llegits) return nullptr;
    struct AlliberaLlegits {
        char **p;
        ~AlliberaLlegits() { AlliberaLlistaCadenesCompacta(p); }
    } allibera_llegits{llegits};
    if (compte == 0) return nullptr;

    struct Entrada {
        ENVOLUPANT env;
        uint32_t posicio;
    };
    std::vector<Entrada> entrades(compte);
    std::vector<ENVOLUPANT> envs(compte);
    std::vector<std::string> absoluts(compte);
    size_t pas = 1;
    for (uint32_t i = 0; i < compte; i++) {
        InicialitzaEnvolupant(&envs[i]);
        CalculaEnvolupantFitxer(&envs[i], llegits[i]);
        g_calculats++;
        entrades[i] = {envs[i], i};
        absoluts[i] = llegits[i];
        pas = std::max(pas, absoluts[i].size() + 1);
    }
    // An undefined MinY sorts last, so that the order stays strict.
    auto clau = [](const Entrada &e) { return std::isnan(e.env.MinY) ? INFINITY : e.env.MinY; };
    std::stable_sort(entrades.begin(), entrades.end(),
                     [&](const Entrada &a, const Entrada &b) { return clau(a) < clau(b); });

    Nom index{DonaNomFitxerIndexEnv(llista)};
    if (!index.p) return nullptr;
    // An index made read-only with its list is not replaced.
    if (AccesFitxer(index.p, 0) == 0 && AccesFitxer(index.p, 2) != 0) {
        ReportaEnvllista(MSG_NO_POT_CREAR_ENVLLISTA, index.p);
        return nullptr;
    }

    char carpeta[MAX_PATH] = "";
    ExtreuDirectori(carpeta, sizeof carpeta, index.p);
    std::vector<std::string> relatius(compte);
    uint32_t m = 1;
    for (uint32_t i = 0; i < compte; i++) {
        char cami[MAX_PATH];
        CopiaCadenaAcotada(cami, absoluts[entrades[i].posicio].c_str(), sizeof cami);
        if (carpeta[0] && !DonaCamiRelatiu(carpeta, cami)) return nullptr;
        relatius[i] = cami;
        m = std::max<uint32_t>(m, (uint32_t)relatius[i].size() + 1);
    }

    CAPCALERA_VECTOR c;
    InicialitzaCapcaleraVector(&c);
    memcpy(c.tipus, kTipusEnvllista, sizeof kTipusEnvllista);
    c.VersioMajor = kVersioMajor;
    c.VersioMinor = kVersioMinor;
    c.flags = 0;
    c.nElements = compte;
    c.envolupant = entrades[0].env;
    for (uint32_t i = 1; i < compte; i++) UneixEnvolupants(&c.envolupant, &entrades[i].env);

    std::vector<uint8_t> cos;
    cos.reserve((size_t)compte * (40 + 4 + m) + 4);
    uint8_t b[32];
    double maxim = entrades[0].env.MaxY;
    for (const Entrada &e : entrades) {
        PosaF64(b, e.env.MinX);
        PosaF64(b + 8, e.env.MaxX);
        PosaF64(b + 16, e.env.MinY);
        PosaF64(b + 24, e.env.MaxY);
        cos.insert(cos.end(), b, b + 32);
    }
    for (const Entrada &e : entrades) {
        maxim = e.env.MaxY > maxim ? e.env.MaxY : maxim;
        PosaF64(b, maxim);
        cos.insert(cos.end(), b, b + 8);
    }
    PosaU32(b, m);
    cos.insert(cos.end(), b, b + 4);
    for (const std::string &r : relatius) {
        cos.insert(cos.end(), r.begin(), r.end());
        cos.insert(cos.end(), m - r.size(), 0);
    }
    for (const Entrada &e : entrades) {
        PosaU32(b, e.posicio);
        cos.insert(cos.end(), b, b + 4);
    }

    // Written beside and renamed over: a failed write leaves an earlier index whole.
    char temporal[MAX_PATH + 32];
    FILE *f = ObreFitxerAlCostat(index.p, temporal, sizeof temporal);
    if (!f) {
        ReportaEnvllista(MSG_NO_POT_CREAR_ENVLLISTA, index.p);
        return nullptr;
    }
    bool ok = EscriuCapcaleraVector(f, &c) == 0 && fwrite(cos.data(), 1, cos.size(), f) == cos.size();
    ok = fclose(f) == 0 && ok;
    if (!ok || SubstitueixFitxer(index.p, temporal) != 0) {
        if (!ok) EsborraFitxer(temporal);
        ReportaEnvllista(MSG_ERROR_ESCRIPTURA_ENVLLISTA, index.p);
        return nullptr;
    }
    CopiaDatesFitxer(llista, index.p);
    return Resultat(envs, absoluts, pas, noms, n);
}

ENVOLUPANT *LlegeixIndexEnv(const char *llista, char ***noms, uint32_t *n, const ENVOLUPANT *consulta)
{
    if (noms) *noms = nullptr;
    if (n) *n = 0;
    if (!llista) return nullptr;
    IndexObert ix;
    if (!ObreIndex(llista, &ix, true)) return nullptr;

    uint32_t L = 0, K = ix.n - 1;
    if (consulta && ix.n > kPassos) {
        if (!CercaFinestra(&ix, consulta, &L, &K)) {
            ReportaEnvllista(MSG_ERROR_LLEGINT_ENVLLISTA, ix.nom.c_str());
            return nullptr;
        }
        if (K < L) {
            MostraMissatgeError(FormataMissatge(MSG_ERROR_INESPERAT_ENVLLISTA, 2664L, "env").c_str());
            return nullptr;
        }
    }
    const uint32_t compte = K - L + 1;

    // (stored position, list position), in the order the entries are returned.
    std::vector<std::pair<uint32_t, uint32_t>> ordre(compte);
    if (ix.capcalera.VersioMinor == 0) {
        for (uint32_t i = 0; i < compte; i++) ordre[i] = {L + i, L + i};
    } else {
        std::vector<uint8_t> b((size_t)compte * 4);
        if (!ix.Llegeix(ix.OffsetPosicions() + 4ull * L, b.data(), b.size())) {
            ReportaEnvllista(MSG_ERROR_LLEGINT_ENVLLISTA, ix.nom.c_str());
            return nullptr;
        }
        for (uint32_t i = 0; i < compte; i++) ordre[i] = {L + i, U32(&b[4 * (size_t)i])};
        std::sort(ordre.begin(), ordre.end(), [](const auto &a, const auto &c) { return a.second < c.second; });
        // A damaged index could name one list position twice, or one beyond the list.
        for (uint32_t i = 0; i < compte; i++)
            if (ordre[i].second >= ix.n || (i > 0 && ordre[i].second == ordre[i - 1].second)) {
                ReportaEnvllista(MSG_ERROR_LLEGINT_ENVLLISTA, ix.nom.c_str());
                return nullptr;
            }
    }

    char carpeta[MAX_PATH] = "";
    ExtreuDirectori(carpeta, sizeof carpeta, ix.nom.c_str());
    const size_t pas = strlen(carpeta) + ix.m + 1;
    // The window's envelopes and names in one read each: their sizes are bounded by the file's, checked above.
    std::vector<uint8_t> bloc_envs((size_t)compte * 32), bloc_noms((size_t)compte * ix.m);
    if (!ix.Llegeix(MIDA_CAPCALERA_VECTOR + 32ull * L, bloc_envs.data(), bloc_envs.size()) ||
        !ix.Llegeix(ix.OffsetNoms() + (uint64_t)ix.m * L, bloc_noms.data(), bloc_noms.size())) {
        ReportaEnvllista(MSG_ERROR_LLEGINT_ENVLLISTA, ix.nom.c_str());
        return nullptr;
    }
    std::vector<ENVOLUPANT> envs(compte);
    std::vector<std::string> absoluts(compte);
    std::vector<char> nom(MAX_PATH + 1);
    for (uint32_t i = 0; i < compte; i++) {
        const size_t k = ordre[i].first - L;
        libtop::DescodificaEnvolupant(&envs[i], &bloc_envs[32 * k]);
        const char *slot = (const char *)&bloc_noms[(size_t)ix.m * k];
        // A name must end inside its slot.
        if (!memchr(slot, 0, ix.m) || !slot[0]) {
            ReportaEnvllista(MSG_ERROR_LLEGINT_ENVLLISTA, ix.nom.c_str());
            return nullptr;
        }
        memcpy(nom.data(), slot, ix.m);
        if (carpeta[0] && !ComposaCamiFitxer(carpeta, nom.data(), true)) return nullptr;
        absoluts[i] = nom.data();
    }
    return Resultat(envs, absoluts, pas, noms, n);
}

ENVOLUPANT *DonaEnvolupantsLlistaFitxers(const char *fitxer, char ***noms, uint32_t *n, const ENVOLUPANT *consulta,
                                         double amplada_cella, double alcada_cella)
{
    if (noms) *noms = nullptr;
    if (n) *n = 0;
    if (!fitxer) return nullptr;
    if (ENVOLUPANT *e = LlegeixIndexEnv(fitxer, noms, n, consulta)) return e;
    if (TeExtensio(fitxer, "pnt")) return CalculaEnvolupantsSimbolsPunts(fitxer, noms, n, amplada_cella, alcada_cella);
    return ConstrueixIndexEnv(fitxer, noms, n);
}

int ActualitzaIndexEnv(const char *llista)
{
    char **noms = nullptr;
    uint32_t n = 0;
    ENVOLUPANT *e = ConstrueixIndexEnv(llista, &noms, &n);
    AlliberaNoms(noms);
    const int r = e ? 0 : 1;
    free(e);
    return r;
}

int LlegeixEnvolupantIndexEnv(ENVOLUPANT *env, const char *llista)
{
    if (!env || !llista) return 1;
    IndexObert ix;
    if (!ObreIndex(llista, &ix, false)) return 1;
    *env = ix.capcalera.envolupant;
    return 0;
}

int CalculaEnvolupantLlistaFitxers(ENVOLUPANT *env, const char *llista)
{
    if (!env || !llista) return 1;
    if (TeExtensio(llista, "pnt")) return CalculaEnvolupantVector(env, llista);
    if (LlegeixEnvolupantIndexEnv(env, llista) == 0) return 0;
    uint32_t compte = 0, mida_bloc = 0;
    char **noms = LlegeixLlistaNomsFitxers(llista, &compte, &mida_bloc);
    if (!noms) return 1;
    struct Allibera {
        char **p;
        ~Allibera() { AlliberaLlistaCadenesCompacta(p); }
    } allibera{noms};
    if (compte == 0) return 1;
    InicialitzaEnvolupant(env);
    for (uint32_t i = 0; i < compte; i++) {
        ENVOLUPANT e;
        InicialitzaEnvolupant(&e);
        CalculaEnvolupantFitxer(&e, noms[i]);
        g_calculats++;
        if (i == 0) *env = e;
        else UneixEnvolupants(env, &e);
    }
    return 0;
}
