// Files written beside and put in place whole, alone or as a layer: see substfitx.h.
#include "general/substfitx.h"

#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <set>
#include <sstream>

#include "general/cadenes.h"
#include "general/camins.h"
#include "general/copiafit.h"
#include "general/diarirev.h"
#include "general/directori.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/textcomu.h"

void (*GanxoEscripturaConjunta)(size_t posats) = nullptr;

namespace {

// The first line of every journal of ours: a ".jrn" without it belongs to another program.
constexpr const char kCapcaleraDiari[] = "ESCRIPTURA-CONJUNTA 1";

bool EsSeparadorSubstFitx(char c) { return c == '\\' || c == '/' || c == ':'; }

// The folder part of a path, its separator kept ("" for a bare name).
std::string CarpetaDe(const std::string &path)
{
    size_t n = path.size();
    while (n > 0 && !EsSeparadorSubstFitx(path[n - 1])) n--;
    return path.substr(0, n);
}

// "<hex>-<hex><extensio>" and nothing else, after a file's own name and its dot: the working names that
// this program gives. *pid gets the process that made it.
bool EsSufixDeProces(const char *sufix, const char *extensio, DWORD *pid)
{
    const char *p = sufix;
    uint64_t v = 0;
    size_t n = 0;
    for (; isxdigit((unsigned char)*p); p++, n++)
        v = v * 16 + (uint64_t)(isdigit((unsigned char)*p) ? *p - '0' : (tolower(*p) - 'a' + 10));
    if (n == 0 || n > 8 || *p != '-') return false;
    p++;
    size_t m = 0;
    for (; isxdigit((unsigned char)*p); p++) m++;
    if (m == 0 || m > 8 || _stricmp(p, extensio) != 0) return false;
    *pid = (DWORD)v;
    return true;
}

// A name "<file>.<hex>-<hex><extensio>": the file's name to *base, the process to *pid.
bool EsNomDeProces(const std::string &nom, const char *extensio, std::string *base, DWORD *pid)
{
    const char *c = nom.c_str();
    const char *punt = strrchr(c, '.');
    while (punt && punt > c && punt[-1] != '.') punt--;
    if (!punt || punt - 1 <= c || !EsSufixDeProces(punt, extensio, pid)) return false;
    if (base) *base = std::string(c, size_t(punt - 1 - c));
    return true;
}

std::vector<std::string> NomsCarpeta(const std::string &carpeta, const char *patro)
{
    std::vector<std::string> noms;
    BLOC_CERCA_FITXER bloc;
    for (int r = CercaPrimerFitxerBloc((carpeta + patro).c_str(), &bloc, _A_HIDDEN); r == 0;
         r = CercaSeguentFitxerBloc(&bloc))
        noms.emplace_back(bloc.dades.name);
    TancaCercaFitxerBloc(&bloc);
    return noms;
}

std::string LlegeixDiari(HANDLE h)
{
    std::string text;
    if (SetFilePointer(h, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) return text;
    char bloc[4096];
    DWORD n = 0;
    while (ReadFile(h, bloc, sizeof bloc, &n, nullptr) && n > 0) text.append(bloc, n);
    return text;
}

bool EscriuDiari(HANDLE h, const std::string &text)
{
    if (SetFilePointer(h, 0, nullptr, FILE_END) == INVALID_SET_FILE_POINTER) return false;
    DWORD n = 0;
    return WriteFile(h, text.data(), (DWORD)text.size(), &n, nullptr) && n == text.size();
}

// The lines of a journal of ours (the heading left out); false for any other file. A line cut short by a
// kill has no end and is left out.
bool LiniesDiari(const std::string &text, std::vector<std::string> *linies)
{
    const size_t cap = sizeof kCapcaleraDiari - 1;
    if (text.compare(0, cap, kCapcaleraDiari) != 0 || text.size() <= cap || text[cap] != '\n') return false;
    linies->clear();
    for (size_t p = cap + 1; p < text.size();) {
        const size_t fi = text.find('\n', p);
        if (fi == std::string::npos) break;
        linies->push_back(text.substr(p, fi - p));
        p = fi + 1;
    }
    return true;
}

// A name as a journal keeps it: within the journal's folder, relative to it, so that any process finds it
// again; any other path marked and whole.
std::string NomAlDiari(const std::string &carpeta, const std::string &path)
{
    if (!carpeta.empty() && path.size() > carpeta.size() && _strnicmp(path.c_str(), carpeta.c_str(), carpeta.size()) == 0)
        return path.substr(carpeta.size());
    return "*" + path;
}

std::string NomDelDiari(const std::string &carpeta, const std::string &nom)
{
    return !nom.empty() && nom[0] == '*' ? nom.substr(1) : carpeta + nom;
}

// A working folder (its path without the separator at the end) and what it holds, folders inside it too (a
// writer run inside it, such as a pass over a layer being built there, makes its own working folders beside
// that layer): a folder left with one of them inside could not be removed. Links are removed, not followed.
void EsborraCarpetaTreball(const std::string &cami) { EsborraFitxerOArbre(cami.c_str()); }

// Finishes the renames of a complete record ("S <file>\t<working file>" lines, then "F"): those already
// done have no working file left.
void CompletaRegistre(const std::string &carpeta, const std::vector<std::string> &linies)
{
    if (linies.empty() || linies.back() != "F") return;
    for (const std::string &l : linies) {
        if (l.size() < 3 || l[0] != 'S' || l[1] != ' ') continue;
        const size_t tab = l.find('\t', 2);
        if (tab == std::string::npos) continue;
        const std::string desti = NomDelDiari(carpeta, l.substr(2, tab - 2)),
                          treball = NomDelDiari(carpeta, l.substr(tab + 1));
        if (AccesFitxer(treball.c_str(), 0) == 0) SubstitueixFitxer(desti.c_str(), treball.c_str());
    }
}

// Removes the files a run noted ("T <file>" lines) and its working folders ("D <folder>").
void EsborraNotats(const std::string &carpeta, const std::vector<std::string> &linies)
{
    for (const std::string &l : linies) {
        if (l.size() < 3 || (l[0] != 'T' && l[0] != 'D') || l[1] != ' ') continue;
        const std::string f = NomDelDiari(carpeta, l.substr(2));
        if (l[0] == 'D') EsborraCarpetaTreball(f);
        else if (AccesFitxer(f.c_str(), 0) == 0) EsborraFitxer(f.c_str());
    }
}

// A file that holds a journal of ours: its lines.
bool LlegeixDiariFitxer(const std::string &path, std::vector<std::string> *linies)
{
    FILE *f = ObreFitxer(path.c_str(), "rb");
    if (!f) return false;
    std::string text;
    char bloc[4096];
    for (size_t n; (n = fread(bloc, 1, sizeof bloc, f)) > 0;) text.append(bloc, n);
    fclose(f);
    return LiniesDiari(text, linies);
}

// Under the layer's lock: a complete record of a killed run is finished; the record goes (no writer of the
// layer is renaming now), and so does an empty file taken as the lock when buit says it is ours. Another
// program's file stays.
void TractaRegistre(const std::string &carpeta, const std::string &registre, const BloqueigFitxer &b, bool buit)
{
    const std::string text = LlegeixDiari(b.h);
    std::vector<std::string> linies;
    if (text.empty() ? !buit : !LiniesDiari(text, &linies)) return;
    CompletaRegistre(carpeta, linies);
    EsborraFitxer(registre.c_str());
}

// The journal of a run whose process no longer runs (nom, in carpeta): what the run made goes. Only once
// the layer's record is dealt with: its renames may still need the run's working files.
void DesfesDiari(const std::string &carpeta, const std::string &nom)
{
    DWORD pid = 0;
    if (!EsNomDeProces(nom, ".jrn", nullptr, &pid) || ProcesEnMarxa(pid)) return;
    const std::string diari = NomDelDiari(carpeta, nom);
    BloqueigFitxer b;
    if (!b.Pren(diari.c_str(), BloqueigFitxer::kSenseEspera)) return;
    std::vector<std::string> linies;
    if (!LiniesDiari(LlegeixDiari(b.h), &linies)) return;
    EsborraNotats(carpeta, linies);
    EsborraFitxer(diari.c_str());
}

void RecuperaDiari(const std::string &carpeta, const std::string &nom)
{
    std::string base;
    DWORD pid = 0;
    std::vector<std::string> linies;
    if (!EsNomDeProces(nom, ".jrn", &base, &pid) || ProcesEnMarxa(pid) || !LlegeixDiariFitxer(carpeta + nom, &linies))
        return;
    const std::string registre = carpeta + base + ".jrn";
    BloqueigFitxer r;
    if (!r.Pren(registre.c_str(), BloqueigFitxer::kCrea)) return;
    TractaRegistre(carpeta, registre, r, true);
    DesfesDiari(carpeta, nom);
}

void NetejaCarpeta(const std::string &carpeta)
{
    // Rollback journals of editors that are gone: their layers put back as before their edits.
    for (const std::string &nom : NomsCarpeta(carpeta, "*.rev"))
        if (nom.size() > 4) RecuperaDiariReversio((carpeta + nom.substr(0, nom.size() - 4)).c_str());
    std::vector<std::string> registres;
    for (const std::string &nom : NomsCarpeta(carpeta, "*.jrn")) {
        DWORD pid = 0;
        if (EsNomDeProces(nom, ".jrn", nullptr, &pid)) RecuperaDiari(carpeta, nom);
        else registres.push_back(nom);
    }
    // A record left alone: its writer was killed after its own journal went. A ".jrn" that is empty may be
    // another program's (the installer's journal as it starts): it stays.
    for (const std::string &nom : registres) {
        const std::string registre = carpeta + nom;
        BloqueigFitxer b;
        if (b.Pren(registre.c_str(), BloqueigFitxer::kSenseEspera)) TractaRegistre(carpeta, registre, b, false);
    }
    // Working files of processes that no longer run, but for those of a run whose journal is still there
    // (its writer runs, or is being recovered by another process): that journal decides on them.
    std::set<DWORD> pendents;
    for (const std::string &nom : NomsCarpeta(carpeta, "*.jrn")) {
        DWORD pid = 0;
        std::vector<std::string> linies;
        if (EsNomDeProces(nom, ".jrn", nullptr, &pid) && LlegeixDiariFitxer(carpeta + nom, &linies)) pendents.insert(pid);
    }
    for (const std::string &nom : NomsCarpeta(carpeta, "*.tmp")) {
        DWORD pid = 0;
        if (EsNomDeProces(nom, ".tmp", nullptr, &pid) && !pendents.count(pid) && !ProcesEnMarxa(pid))
            EsborraFitxer((carpeta + nom).c_str());
    }
    BLOC_CERCA_FITXER bloc;
    std::vector<std::string> carpetes;
    for (int r = CercaPrimerFitxerBloc((carpeta + "*.tmp").c_str(), &bloc, _A_SUBDIR | _A_HIDDEN); r == 0;
         r = CercaSeguentFitxerBloc(&bloc))
        if (bloc.dades.attrib & _A_SUBDIR) carpetes.emplace_back(bloc.dades.name);
    TancaCercaFitxerBloc(&bloc);
    for (const std::string &nom : carpetes) {
        DWORD pid = 0;
        if (EsNomDeProces(nom, ".tmp", nullptr, &pid) && !pendents.count(pid) && !ProcesEnMarxa(pid))
            EsborraCarpetaTreball(carpeta + nom);
    }
}

// Folders already cleaned by this process: each once, however many of its files are then written.
std::mutex g_mutex_carpetes_netes;
// Never taken apart: a destructor run at exit cost the pages of its code in every program.
std::set<std::string> &g_carpetes_netes = *new std::set<std::string>;

std::atomic<unsigned> g_comptador_diaris{0};

} // namespace

void EsborraTreballsAbandonats(const char *path)
{
    if (!path || !path[0]) return;
    const std::string carpeta = CarpetaDe(path);
    if (carpeta.size() == strlen(path)) return;
    {
        std::lock_guard<std::mutex> lock(g_mutex_carpetes_netes);
        if (!g_carpetes_netes.insert(MajusculesASCII(carpeta)).second) return;
    }
    NetejaCarpeta(carpeta);
}

FitxerAlCostat::~FitxerAlCostat()
{
    if (f) fclose(f);
    if (temporal_[0]) EsborraFitxer(temporal_);
}

bool FitxerAlCostat::Obre(const char *nom)
{
    nom_ = nom ? nom : "";
    f = ObreFitxerAlCostat(nom, temporal_, sizeof temporal_);
    if (!f) {
        temporal_[0] = 0;
        if (missatge_obre_) MostraMissatgeErrorId(missatge_obre_, nom_.c_str());
    }
    return f != nullptr;
}

int FitxerAlCostat::Desa()
{
    const bool tancat = !f || fclose(f) == 0;
    f = nullptr;
    if (!temporal_[0] || !tancat || SubstitueixFitxer(nom_.c_str(), temporal_)) {
        if (tancat) temporal_[0] = 0; // removed by the failed replacement
        if (missatge_desa_) MostraMissatgeErrorId(missatge_desa_, nom_.c_str());
        return 1;
    }
    temporal_[0] = 0;
    return 0;
}

int FitxerAlCostat::Lliura(EscripturaConjunta *e)
{
    const bool tancat = !f || fclose(f) == 0;
    f = nullptr;
    if (!e || !temporal_[0] || !tancat) {
        if (missatge_desa_) MostraMissatgeErrorId(missatge_desa_, nom_.c_str());
        return 1;
    }
    e->Substituira(nom_.c_str(), temporal_);
    temporal_[0] = 0;
    return 0;
}

EscripturaConjunta::EscripturaConjunta(const char *capa) : capa_(capa ? capa : ""), carpeta_(CarpetaDe(capa_)) {}

EscripturaConjunta::~EscripturaConjunta() { Acaba(); }

bool EscripturaConjunta::ObreDiari()
{
    if (!diari_.empty()) return true;
    if (capa_.empty()) return false;
    // What killed writers left in the folder goes before this run adds its own.
    EsborraTreballsAbandonats(capa_.c_str());
    for (int k = 0; k < 50; k++) {
        char sufix[48];
        snprintf(sufix, sizeof sufix, ".%lx-%x.jrn", (unsigned long)GetCurrentProcessId(), ++g_comptador_diaris);
        const std::string nom = capa_ + sufix;
        if (AccesFitxer(nom.c_str(), 0) == 0) continue;
        if (!bloqueig_diari_.Pren(nom.c_str(), BloqueigFitxer::kCrea)) return false;
        if (GetFileSize(bloqueig_diari_.h, nullptr) != 0) {
            bloqueig_diari_.Deixa();
            continue;
        }
        diari_ = nom;
        if (!EscriuDiari(bloqueig_diari_.h, std::string(kCapcaleraDiari) + "\n")) {
            Acaba();
            return false;
        }
        return true;
    }
    return false;
}

bool EscripturaConjunta::AnotaDiari(const std::string &path)
{
    return EscriuDiari(bloqueig_diari_.h, "T " + NomAlDiari(carpeta_, path) + "\n");
}

FILE *EscripturaConjunta::Obre(const char *path, std::string *temporal)
{
    if (!path || !ObreDiari()) return nullptr;
    char nom[MAX_PATH + 32];
    FILE *f = ObreFitxerAlCostat(path, nom, sizeof nom);
    if (!f) return nullptr;
    fets_.push_back(nom);
    // Its name says whose it is: a kill before this line still leaves it to the clean-up of the folder.
    if (!AnotaDiari(nom)) {
        fclose(f);
        return nullptr;
    }
    parells_.emplace_back(path, nom);
    if (temporal) *temporal = nom;
    return f;
}

bool EscripturaConjunta::Reserva(const char *path, std::string *temporal)
{
    FILE *f = Obre(path, temporal);
    return f && fclose(f) == 0;
}

bool EscripturaConjunta::Anota(const char *path)
{
    if (!path || !ObreDiari() || !AnotaDiari(path)) return false;
    fets_.push_back(path);
    return true;
}

bool EscripturaConjunta::CarpetaTreball(std::string *carpeta)
{
    if (!carpeta || !ObreDiari()) return false;
    const char separador = DonaSeparadorCami(capa_.c_str(), '\\');
    for (int k = 0; k < 50; k++) {
        char sufix[48];
        snprintf(sufix, sizeof sufix, ".%lx-%x.tmp", (unsigned long)GetCurrentProcessId(), ++g_comptador_diaris);
        const std::string nom = capa_ + sufix;
        if (AccesFitxer(nom.c_str(), 0) == 0) continue;
        // Noted before it is made: a kill in between leaves nothing unknown.
        if (!EscriuDiari(bloqueig_diari_.h, "D " + NomAlDiari(carpeta_, nom) + "\n")) return false;
        carpetes_.push_back(nom);
        if (CreaDirectori(nom.c_str()) != 0) return false;
        *carpeta = nom + separador;
        RegistraCarpetaTreballMissatges(carpeta->c_str(), carpeta_.c_str());
        return true;
    }
    return false;
}

void EscripturaConjunta::SubstituiraContingut(const std::string &carpeta)
{
    for (const std::string &nom : NomsCarpeta(carpeta, "*")) parells_.emplace_back(carpeta_ + nom, carpeta + nom);
}

bool EscripturaConjunta::NomTreball(const char *path, bool copia, std::string *treball)
{
    if (!path || !treball || !ObreDiari()) return false;
    const std::string p = path, carpeta = CarpetaDe(p);
    for (int k = 0; k < 50; k++) {
        char prefix[48];
        snprintf(prefix, sizeof prefix, "~%lx-%x~", (unsigned long)GetCurrentProcessId(), ++g_comptador_diaris);
        const std::string nom = carpeta + prefix + p.substr(carpeta.size());
        if (AccesFitxer(nom.c_str(), 0) == 0) continue;
        if (!Anota(nom.c_str())) return false;
        if (copia && AccesFitxer(path, 0) == 0 && CopiaFitxer(path, nom.c_str(), 1) != 0) return false;
        *treball = nom;
        return true;
    }
    return false;
}

void EscripturaConjunta::Substituira(const char *path, const char *temporal)
{
    if (!path || !temporal) return;
    parells_.emplace_back(path, temporal);
    fets_.push_back(temporal);
}

int SubstitueixCarpetaTreball(EscripturaConjunta &escriptura, const std::string &carpeta, unsigned missatge)
{
    escriptura.SubstituiraContingut(carpeta);
    std::string fallat;
    if (escriptura.Substitueix(&fallat) == 0) return 0;
    MostraMissatgeErrorId(missatge, fallat.c_str());
    return 1;
}

DWORD EscripturaConjunta::Substitueix(std::string *fallat)
{
    if (parells_.empty()) {
        Acaba();
        return 0;
    }
    if (GanxoEscripturaConjunta) GanxoEscripturaConjunta(kAbansDeSubstituir);
    const std::string registre = capa_ + ".jrn";
    BloqueigFitxer r;
    DWORD error = 0;
    if (!r.Pren(registre.c_str(), BloqueigFitxer::kCrea)) error = GetLastError() ? GetLastError() : DWORD(ERROR_ACCESS_DENIED);
    else {
        // A record that a writer killed while renaming left is finished first: this run's files come after.
        std::vector<std::string> linies;
        if (LiniesDiari(LlegeixDiari(r.h), &linies)) {
            CompletaRegistre(carpeta_, linies);
            for (const std::string &l : linies)
                if (l.size() > 2 && l[0] == 'J' && l[1] == ' ') DesfesDiari(carpeta_, l.substr(2));
        }
        std::string text = std::string(kCapcaleraDiari) + "\n";
        if (!diari_.empty()) text += "J " + NomAlDiari(carpeta_, diari_) + "\n";
        for (const auto &p : parells_)
            text += "S " + NomAlDiari(carpeta_, p.first) + "\t" + NomAlDiari(carpeta_, p.second) + "\n";
        text += "F\n";
        if (SetFilePointer(r.h, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER || !SetEndOfFile(r.h) ||
            !EscriuDiari(r.h, text) || !FlushFileBuffers(r.h)) {
            error = GetLastError() ? GetLastError() : DWORD(ERROR_ACCESS_DENIED);
            if (fallat) *fallat = registre;
        } else {
            if (GanxoEscripturaConjunta) GanxoEscripturaConjunta(0);
            for (size_t i = 0; i < parells_.size(); i++) {
                const DWORD e = SubstitueixFitxer(parells_[i].first.c_str(), parells_[i].second.c_str());
                if (e && !error) {
                    error = e;
                    if (fallat) *fallat = parells_[i].first;
                }
                // Nothing is in place yet: the old layer stays whole.
                if (e && i == 0) break;
                if (GanxoEscripturaConjunta) GanxoEscripturaConjunta(i + 1);
            }
            // A profile kept in memory under either name is no longer what is on disk.
            for (const auto &p : parells_) {
                OblidaFitxerINI(p.first.c_str());
                OblidaFitxerINI(p.second.c_str());
            }
        }
        EsborraFitxer(registre.c_str());
    }
    if (error && fallat && fallat->empty()) *fallat = registre;
    parells_.clear();
    Acaba();
    return error;
}

void EscripturaConjunta::Acaba()
{
    for (const std::string &f : fets_)
        if (AccesFitxer(f.c_str(), 0) == 0) EsborraFitxer(f.c_str());
    fets_.clear();
    const char separador = DonaSeparadorCami(capa_.c_str(), '\\');
    for (const std::string &c : carpetes_) {
        OblidaCarpetaTreballMissatges((c + separador).c_str());
        EsborraCarpetaTreball(c);
    }
    carpetes_.clear();
    parells_.clear();
    if (!diari_.empty()) EsborraFitxer(diari_.c_str());
    diari_.clear();
    bloqueig_diari_.Deixa();
}
