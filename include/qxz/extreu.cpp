// Unpacking a package.
#include "qxz/extreu.h"

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>


#include "compat/target.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/codipag.h"
#include "general/directori.h"
#include "general/fitxer.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "qxz/conjdades.h"
#include "qxz/qxm.h"
#include "qxz/reubica.h"
#include "general/nomfitx.h"
#include "general/stb.h"
#include "general/temporal.h"
#include "general/tempsis.h"
#include "qxz/camidisc.h"
#include "qxz/crc32.h"
#include "qxz/deflate.h"
#include "qxz/inflate.h"
#include "rel/nomrel.h"

namespace {

constexpr size_t kBufferPaquet = 256 * 1024;

enum : uint16_t {
    MSG_NO_POT_OBRIR_EXTREU = 3,
    MSG_ERROR_LLEGINT_EXTREU = 20,
    MSG_ERROR_ESCRIPTURA_EXTREU = 40,
    MSG_NO_POT_CREAR_EXTREU = 51,
    MSG_ERROR_ATRIBUTS = 93,
    MSG_METODE_DESCONEGUT = 201,
    MSG_LONGITUD_INVALIDA_EXTREU = 202,
    MSG_CRC_INVALID_EXTREU = 203,
    MSG_COMPLETANT = 212,
    MSG_FORA_PREGUNTA = 9310,
    MSG_FORA_REFUSAT_EXTREU = 9311,
    MSG_DISPOSITIU_EXTREU = 9312,
    MSG_MEMBRE_REPETIT = 9601,
    MSG_BOMBA = 9602,
};

// Decompression bombs: a member that expands more than kRaoMaxima times its stored size counts towards
// kTotalExpansiuMaxim, the bytes that such members may take in all in one extraction. A raster of one value
// deflates about 1000:1, so a small one still unpacks; a package of hundreds of MiB at that ratio does not.
constexpr uint64_t kRaoMaxima = 100;
constexpr uint64_t kTotalExpansiuMaxim = 64ull << 20;

void ErrorExtreu(uint16_t id, const char *a = nullptr) { MostraMissatgeErrorId(id, a ? a : ""); }

void ProgresExtreu(FUNCIO_PROGRES_QXZ funcio, const char *text, int32_t fet, int32_t total, PROGRES_DESCOMPRESSIO *p)
{
    if (funcio) funcio(text, fet, total, p);
}

std::string Minuscules(std::string s)
{
    for (char &c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A path split into its root and its components, "." and ".." resolved. A relative path keeps the count of
// the ".." steps that climb above its start; a rooted one that climbs above its root escapes.
struct CamiNormal {
    std::string arrel;
    std::vector<std::string> parts;
    int pujades = 0;
    bool escapa = false;
};

CamiNormal Normalitza(const std::string &s)
{
    CamiNormal r;
    size_t i = 0;
    if (s.size() >= 2 && s[1] == ':') {
        r.arrel = Minuscules(s.substr(0, 2));
        i = 2;
        if (i < s.size() && EsSeparadorCami(s[i])) {
            r.arrel += '\\';
            i++;
        }
    } else if (s.size() >= 2 && EsSeparadorCami(s[0]) && EsSeparadorCami(s[1])) {
        // \\server\share
        i = 2;
        r.arrel = "\\\\";
        for (int k = 0; k < 2; k++) {
            size_t j = i;
            while (j < s.size() && !EsSeparadorCami(s[j])) j++;
            r.arrel += Minuscules(s.substr(i, j - i)) + "\\";
            i = j < s.size() ? j + 1 : j;
        }
    } else if (!s.empty() && EsSeparadorCami(s[0])) {
        r.arrel = "\\";
        i = 1;
    }
    // Each step is looked at in place; only the ones kept are copied, into room taken once.
    r.parts.reserve(16);
    while (i <= s.size()) {
        size_t j = i;
        while (j < s.size() && !EsSeparadorCami(s[j])) j++;
        std::string_view part(s.data() + i, j - i);
        i = j + 1;
        if (part != "..") {
            // The system ignores trailing dots and spaces of a name.
            while (!part.empty() && (part.back() == '.' || part.back() == ' ')) part.remove_suffix(1);
        }
        if (part.empty()) continue;
        if (part == "..") {
            if (!r.parts.empty()) r.parts.pop_back();
            else if (r.arrel.empty()) r.pujades++;
            else r.escapa = true;
            continue;
        }
        r.parts.emplace_back(part);
    }
    return r;
}

// Whether a path lies inside a folder (split by Normalitza), and its steps below it. The path is judged as
// it will be opened: a relative one is relative to the current folder, not to the target, so it is inside
// only a relative target. Names are compared with their case, as the file system that holds them may: a
// step that differs only in case may be another folder.
bool PassosSota(const CamiNormal &nc, const std::string &arrel, const std::vector<std::string> &parts, int pujades,
                bool escapa, std::vector<std::string> *passos)
{
    if (nc.escapa || escapa || nc.arrel != arrel || nc.pujades != pujades) return false;
    if (nc.parts.size() <= parts.size()) return false;
    for (size_t i = 0; i < parts.size(); i++)
        if (nc.parts[i] != parts[i]) return false;
    // A colon past the root names a drive or a stream: never a place inside the folder.
    for (size_t i = parts.size(); i < nc.parts.size(); i++)
        if (nc.parts[i].find(':') != std::string::npos) return false;
    if (passos) passos->assign(nc.parts.begin() + std::ptrdiff_t(parts.size()), nc.parts.end());
    return true;
}

// Whether the user lets the members that would land outside the target folder be written there; a silent
// run answers no.
bool AccepteFora(const char *carpeta_desti, const std::vector<const char *> &camins)
{
    std::string llista;
    for (const char *c : camins) {
        llista += c;
        llista += '\n';
    }
    std::string text = FormataMissatge(MSG_FORA_PREGUNTA, carpeta_desti ? carpeta_desti : ".", llista.c_str());
    return MostraCaixaMissatge(FinestraPrincipalPrograma, text.c_str(), DonaBannerPrograma(),
                               MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, IDNO) == IDYES;
}

// The limits that guard an extraction against members that repeat a name already written (but for case and
// separators: one file on the systems the packages are made for) and against decompression bombs. Each
// refusal is reported and counts as a fault of the package.
class GuardaMembres {
  public:
    explicit GuardaMembres(DIRECTORI_QXZ *d) : d_(d) { noms_.reserve(d->n_entrades); }

    // True when the entry may be written.
    bool Admet(const ENTRADA_QXZ &e)
    {
        if (!e.cami_disc || !e.cami_disc[0]) return true;
        auto [it, nou] = noms_.emplace(ClauCamiLlista(e.cami_disc), &e);
        if (!nou) {
            const ENTRADA_QXZ *primer = it->second;
            MostraMissatgeErrorId(MSG_MEMBRE_REPETIT, NomMembre(e), NomMembre(*primer));
            d_->n_membres_fallits++;
            return false;
        }
        uint64_t mida = uint64_t(uint32_t(e.mida));
        uint64_t comprimida = uint64_t(uint32_t(e.mida_comprimida));
        if (mida > kRaoMaxima * (comprimida ? comprimida : 1)) {
            if (expansius_ + mida > kTotalExpansiuMaxim) {
                uint64_t rao = mida / (comprimida ? comprimida : 1);
                MostraMissatgeErrorId(MSG_BOMBA, NomMembre(e), std::to_string(rao).c_str(),
                                      std::to_string(mida).c_str(), std::to_string(kRaoMaxima).c_str(),
                                      std::to_string(kTotalExpansiuMaxim).c_str());
                noms_.erase(it);
                d_->n_membres_fallits++;
                return false;
            }
            expansius_ += mida;
        }
        return true;
    }

  private:
    static const char *NomMembre(const ENTRADA_QXZ &e) { return e.cami_paquet ? e.cami_paquet : e.cami_disc; }
    DIRECTORI_QXZ *d_;
    std::unordered_map<std::string, const ENTRADA_QXZ *> noms_;
    uint64_t expansius_ = 0;
};

// The overwrite callback of the caller, told apart from the faults: a member the user keeps is no fault.
struct SobreescriuComptat {
    FUNCIO_SOBREESCRIU_QXZ funcio;
    void *context;
    bool refusat;
};

int SobreescriuAmbCompte(ENTRADA_QXZ *e, void *c)
{
    auto *s = static_cast<SobreescriuComptat *>(c);
    int r = s->funcio(e, s->context);
    if (r == 0) s->refusat = true;
    return r;
}

// Builds the table that leads every name in the package to where its member went; false after message
// 264 (the table released).
bool TaulaReubicacioPaquet(const DIRECTORI_QXZ *d, const char *carpeta_desti, TAULA_REUBICACIO *t)
{
    *t = TAULA_REUBICACIO{};
    t->carpeta_desti = carpeta_desti;
    uint32_t n = d->n_entrades ? d->n_entrades : 1;
    t->noms_paquet = static_cast<char **>(std::calloc(n, sizeof(char *)));
    t->noms_disc = static_cast<char **>(std::calloc(n, sizeof(char *)));
    bool ok = t->noms_paquet && t->noms_disc;
    for (uint32_t i = 0; ok && i < d->n_entrades; i++) {
        const ENTRADA_QXZ &e = d->entrades[i];
        if (!e.cami_paquet || !e.cami_disc || !e.cami_disc[0]) continue;
        char *p = strdup(e.cami_paquet), *c = strdup(e.cami_disc);
        t->noms_paquet[t->n] = p;
        t->noms_disc[t->n] = c;
        t->n++;
        ok = p && c;
        // Names are looked up with '\\' as the separator, so they are sorted that way too.
        for (char *q = p; q && *q; q++)
            if (*q == '/') *q = '\\';
    }
    if (!ok) {
        AlliberaTaulaReubicacio(t);
        std::free(t->noms_paquet);
        std::free(t->noms_disc);
        MostraErrorMancaMemoria();
        return false;
    }
    OrdenaTaulaReubicacio(t);
    return true;
}

// Points the file references inside the extracted files of every dataset the package holds at where
// their files went, then brings the cycle lists of extracted arc layers up to date. 0 done; 1 the table
// or a dataset list could not be made (reported).
int ReubicaReferenciesPaquetExtret(DIRECTORI_QXZ *d, const char *carpeta_desti, intptr_t dada,
                                   FUNCIO_TRIA_DIRECTORI_QXZ tria, PROGRES_DESCOMPRESSIO *progres,
                                   FUNCIO_PROGRES_QXZ funcio_progres)
{
    AmbitCarpetesSenseEnllacos carpetes; // each unpacked folder checked for links once, not once a reference
    for (uint32_t a = 0; a < d->n_entrades; a++) {
        const ENTRADA_QXZ &arrel = d->entrades[a];
        // A root that was not written has nothing of its own to relocate.
        if (arrel.arrel != 1 || arrel.tipus_ubicacio == UBICACIO_QXZ_INTACTE || !arrel.fitxer_de_treball) continue;
        TAULA_REUBICACIO taula;
        if (!TaulaReubicacioPaquet(d, carpeta_desti, &taula)) return 1;
        LLISTA_FITXERS_CONJUNT_DADES llista{};
        llista.taula_substitucio = &taula;
        llista.variables = d->seccions;
        char nom[260];
        CopiaCadenaAcotada(nom, arrel.cami_paquet, sizeof nom);
        for (char *q = nom; *q; q++)
            if (*q == '/') *q = '\\';
        int recollit;
        {
            AmbitCercaREL ambit_rel; // each folder's RELs read once for all its rasters
            recollit = AfegeixFitxerConjuntDades(&llista, nom, -1, RELACIO_CONJUNT_ALTRES);
        }
        if (recollit != 0) {
            AlliberaLlistaFitxersConjuntDades(&llista);
            AlliberaTaulaReubicacio(&taula);
            return 1;
        }
        ProgresExtreu(funcio_progres, nullptr, 10, 100, progres);
        // Each listed file finds its member through one map of the members' names, the first one of a
        // name winning, so a package of many files costs its length, not its length squared.
        std::unordered_map<std::string, uint32_t> membres;
        membres.reserve(d->n_entrades);
        for (uint32_t i = 0; i < d->n_entrades; i++)
            membres.emplace(ClauCamiLlista(d->entrades[i].cami_paquet ? d->entrades[i].cami_paquet : ""), i);
        int32_t n = llista.n;
        for (int32_t j = 0; j < n; j++) {
            ProgresExtreu(funcio_progres, nullptr, 3 * n + 17 * j, 20 * n, progres);
            auto trobat = membres.find(ClauCamiLlista(llista.noms[j]));
            if (trobat == membres.end()) continue;
            ENTRADA_QXZ &e = d->entrades[trobat->second];
            if (e.fitxer_de_treball == 1)
                ReubicaReferenciesFitxer(e.cami_disc, e.cami_disc, nullptr, &taula, d->seccions, dada, tria,
                                         ReubicaReferenciaDesDePaquet);
        }
        AlliberaLlistaFitxersConjuntDades(&llista);
        AlliberaTaulaReubicacio(&taula);
        std::free(taula.noms_paquet);
        std::free(taula.noms_disc);
    }
    for (uint32_t i = 0; i < d->n_entrades; i++) {
        const ENTRADA_QXZ &e = d->entrades[i];
        if (e.fitxer_de_treball == 1 && e.tipus_ubicacio != UBICACIO_QXZ_INTACTE && TeExtensio(e.cami_disc, "dva"))
            RevisaCiclatsDVA(e.cami_disc);
    }
    return 0;
}

// In a zip package, which any tool may have made, only what a packing wrote is relocated: a reference
// with a packing mark ('*' or '?'). Every other reference is left as the file holds it.
struct ReubicacioZip {
    const TAULA_REUBICACIO *taula;
    uint32_t canvis; // references changed in the file being read
};

int ReubicaReferenciaMarcadaDesDePaquet(char *sortida, const char *referencia, const char *fitxer, const void *arg,
                                        SECCIONS_QXZ *seccions, intptr_t dada, FUNCIO_TRIA_DIRECTORI_QXZ tria)
{
    auto *r = static_cast<ReubicacioZip *>(const_cast<void *>(arg));
    if (referencia[0] != '*' && referencia[0] != '?') {
        CopiaCadenaAcotada(sortida, referencia, 260);
        return 0;
    }
    int canviat = ReubicaReferenciaDesDePaquet(sortida, referencia, fitxer, r->taula, seccions, dada, tria);
    r->canvis++;
    return canviat;
}

// Whether a file's text holds a byte that may begin a packing mark: a file without one is not read as
// references at all (a member that only looks like a table is then not reported as a broken one).
bool PotTenirMarques(const std::string &text)
{
    return text.find_first_of("*?") != std::string::npos;
}

// Members up to this size are read whole at once to be looked at for marks.
constexpr uint32_t kMidaLecturaSencera = 1u << 20;

// The same look at a file on disk, in blocks.
bool FitxerPotTenirMarques(const char *cami)
{
    FILE *f = ObreFitxerQXZ(cami, "rb");
    if (!f) return false;
    std::vector<char> bloc(65536);
    bool trobat = false;
    size_t n;
    while (!trobat && (n = std::fread(bloc.data(), 1, bloc.size(), f)) > 0)
        trobat = std::memchr(bloc.data(), '*', n) || std::memchr(bloc.data(), '?', n);
    std::fclose(f);
    return trobat;
}

// Whether the rule met a marked reference: a file with none is left byte for byte as it came (the rewriter
// would still give an HTML page its own line ends and quotes).
bool HiHaReferenciesMarcades(const void *arg)
{
    return static_cast<const ReubicacioZip *>(arg)->canvis > 0;
}

// A rewritten file of the package goes through the target the extraction wrote it into: beside its name in
// the folder already open, and renamed over it, keeping its owner and mode, with the date and attributes
// its reading saw.
struct EscripturaDesti {
    DESTI_EXTRACCIO_QXZ *desti;
    const char *nom;     // the member's name, for messages
    bool sense_fitxer;   // no file could be made for it (reported)
};

int EscriuReubicatAlDesti(const char *fitxer, const std::string &text, const ENTRADA_QXZ *dates, bool amb_dates,
                          void *context);

// Members the target holds until their references are rewritten (RetenMembreQXZ), defined with it below:
// taking the entry's text when it holds one; writing one as any member is written (0 done, 1 reported).
bool PrenRetingut(DESTI_EXTRACCIO_QXZ *desti, const ENTRADA_QXZ *e, std::string *text);
int EscriuRetingut(DESTI_EXTRACCIO_QXZ *desti, ENTRADA_QXZ *e, const std::string &text);

// Writes every member the target still holds as it came: 0 done, else the count that failed (reported,
// their entries no longer marked as written).
uint32_t EscriuRetinguts(DIRECTORI_QXZ *d, DESTI_EXTRACCIO_QXZ *desti)
{
    uint32_t fallits = 0;
    std::string text;
    for (uint32_t i = 0; i < d->n_entrades; i++)
        if (PrenRetingut(desti, &d->entrades[i], &text) && EscriuRetingut(desti, &d->entrades[i], text) != 0) {
            d->entrades[i].fitxer_de_treball = 0;
            fallits++;
        }
    return fallits;
}

// The references inside the files extracted from a zip package, which places every member as it is named:
// each extracted file that can hold references (a file of no such kind is left untouched by the rewriter)
// has its marked references led to where their files went, as the old container's extraction does for the
// files of its datasets, so that no packing mark stays and an unpacked dataset opens. Needing no list of
// the dataset, it neither fails nor reports over an incomplete one. 0 done; 1 no memory (reported).
int ReubicaReferenciesZipExtret(DIRECTORI_QXZ *d, const char *carpeta, DESTI_EXTRACCIO_QXZ *desti, intptr_t dada,
                                FUNCIO_TRIA_DIRECTORI_QXZ tria)
{
    TAULA_REUBICACIO taula;
    if (!TaulaReubicacioPaquet(d, carpeta, &taula)) {
        d->n_membres_fallits += EscriuRetinguts(d, desti);
        return 1;
    }
    AmbitCarpetesSenseEnllacos carpetes; // each unpacked folder checked for links once, not once a reference
    AmbitAccesFitxers accessos;          // a file named by several references found readable once
    // Every member this run wrote, or holds to write below, is there for the references that name it, and is
    // a file the run made through the target (or makes there below), no link.
    for (uint32_t i = 0; i < d->n_entrades; i++)
        if (d->entrades[i].fitxer_de_treball == 1 && d->entrades[i].cami_disc) {
            AmbitAccesFitxers::Recorda(d->entrades[i].cami_disc);
            AmbitCarpetesSenseEnllacos::RecordaFitxer(d->entrades[i].cami_disc);
        }
    // The members held are written first, each once: rewritten when the rule met a marked reference, else as
    // they came. Last ones first: a package lists a dataset's main file before the files it names, which are
    // then on disk when its references are looked at.
    std::string retingut;
    std::vector<bool> escrits(d->n_entrades);
    for (uint32_t i = d->n_entrades; i-- > 0;) {
        ENTRADA_QXZ &e = d->entrades[i];
        if (!PrenRetingut(desti, &e, &retingut)) continue;
        escrits[i] = true;
        ReubicacioZip reubicacio{&taula, 0};
        EscripturaDesti escriptura{desti, e.cami_paquet, false};
        // A rewrite that failed leaves the member to be written as it came, unless no file could be made.
        if (ReubicaReferenciesTextSiCal(e.cami_disc, retingut, &e, &reubicacio, d->seccions, dada, tria,
                                        ReubicaReferenciaMarcadaDesDePaquet, PotTenirMarques, HiHaReferenciesMarcades,
                                        EscriuReubicatAlDesti, &escriptura) != 0 &&
            (escriptura.sense_fitxer || EscriuRetingut(desti, &e, retingut) != 0)) {
            e.fitxer_de_treball = 0;
            d->n_membres_fallits++;
        }
    }
    for (uint32_t i = 0; i < d->n_entrades; i++) {
        const ENTRADA_QXZ &e = d->entrades[i];
        if (escrits[i] || MembreSenseMarquesQXZ(desti, &e)) continue;
        if (e.fitxer_de_treball != 1 || !e.cami_disc || TipusPartOPC(e.cami_paquet) != PART_OPC_CAP) continue;
        if (!EsFitxerAmbReferencies(e.cami_disc)) continue;
        // A large member (a table of data, mostly) is first looked at in blocks, so that one with no mark is
        // not taken into memory whole.
        if (uint32_t(e.mida) > kMidaLecturaSencera && !FitxerPotTenirMarques(e.cami_disc)) continue;
        // Each file is read once: looked at for marks, rewritten in memory, and written only when the rule
        // met a marked reference, so that each reference is also resolved on disk once.
        ReubicacioZip reubicacio{&taula, 0};
        EscripturaDesti escriptura{desti, e.cami_paquet, false};
        ReubicaReferenciesFitxerSiCal(e.cami_disc, &reubicacio, d->seccions, dada, tria,
                                      ReubicaReferenciaMarcadaDesDePaquet, PotTenirMarques, HiHaReferenciesMarcades,
                                      EscriuReubicatAlDesti, &escriptura);
    }
    AlliberaTaulaReubicacio(&taula);
    std::free(taula.noms_paquet);
    std::free(taula.noms_disc);
    for (uint32_t i = 0; i < d->n_entrades; i++) {
        const ENTRADA_QXZ &e = d->entrades[i];
        if (e.fitxer_de_treball == 1 && TeExtensio(e.cami_disc, "dva")) RevisaCiclatsDVA(e.cami_disc);
    }
    return 0;
}

} // namespace

int EsNomDispositiuCami(const char *cami)
{
    if (!cami) return 0;
    static const char *const kNoms[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    const char *p = cami;
    while (*p) {
        const char *fi = p;
        while (*fi && !EsSeparadorCami(*fi)) fi++;
        std::string nom(p, size_t(fi - p));
        // What follows a dot or a colon (an extension, a stream) does not change the device a name opens.
        bool unitat = p == cami && nom.size() == 2 && nom[1] == ':';
        size_t tall = unitat ? std::string::npos : nom.find_first_of(".:");
        if (tall != std::string::npos) nom.resize(tall);
        while (!nom.empty() && nom.back() == ' ') nom.pop_back();
        for (const char *d : kNoms)
            if (_stricmp(nom.c_str(), d) == 0) return 1;
        // COM and LPT with a digit, the superscript digits 1-3 of the code page included.
        if (nom.size() == 4 && (_strnicmp(nom.c_str(), "COM", 3) == 0 || _strnicmp(nom.c_str(), "LPT", 3) == 0)) {
            unsigned char x = static_cast<unsigned char>(nom[3]);
            if ((x >= '0' && x <= '9') || x == 0xB9 || x == 0xB2 || x == 0xB3) return 1;
        }
        p = *fi ? fi + 1 : fi;
    }
    return 0;
}

int EsNomMembreSimpleQXZ(const char *nom)
{
    if (!nom || !nom[0] || std::strchr(nom, ':') || EsNomDispositiuCami(nom)) return 0;
    const char *p = nom;
    for (;;) {
        const char *fi = p;
        while (*fi && !EsSeparadorCami(*fi)) fi++;
        size_t n = size_t(fi - p);
        if (n == 0 || (n == 1 && p[0] == '.') || (n == 2 && p[0] == '.' && p[1] == '.')) return 0;
        if (!*fi) return 1;
        p = fi + 1;
    }
}

int EsCamiDinsCarpeta(const char *cami, const char *carpeta)
{
    if (!cami || !cami[0]) return 0;
    CamiNormal nf = Normalitza(carpeta ? carpeta : "");
    return PassosSota(Normalitza(cami), nf.arrel, nf.parts, nf.pujades, nf.escapa, nullptr) ? 1 : 0;
}

struct DESTI_EXTRACCIO_QXZ {
    // The folder as the system gets it (through the path hook), split as Normalitza splits it.
    std::string arrel;
    std::vector<std::string> parts;
    int pujades = 0;
    bool escapa = false;
    bool ini_oblidats = false;
    compat::TargetFolder folder;
    // Members held until their references are rewritten (RetenMembreQXZ): their texts by entry, the bytes
    // they may take in all and those they take now.
    std::unordered_map<const ENTRADA_QXZ *, std::string> retinguts;
    int64_t pressupost_retencio = 0, retingut = 0;
    // Members whose whole text was seen to hold no packing mark: the rewrite of references passes them by.
    std::unordered_set<const ENTRADA_QXZ *> sense_marques;
    // The last entry date turned into a file time: members packed together share it, and the zone is
    // asked about once (it does not change during a run).
    struct DataConvertida {
        int32_t data = 0;
        uint8_t hora = 0, minut = 0, segons_2 = 0;
        FILETIME ft{};
    } darrera_data;
    explicit DESTI_EXTRACCIO_QXZ(const std::string &carpeta) : folder(carpeta)
    {
        CamiNormal n = Normalitza(carpeta);
        arrel = n.arrel;
        parts = n.parts;
        pujades = n.pujades;
        escapa = n.escapa;
    }
};

namespace {

// The path as the system gets it; false when it does not fit a path.
bool CamiSistema(const char *cami, std::string *sortida)
{
    char copia[260];
    if (!cami || std::strlen(cami) >= sizeof copia) return false;
    std::strcpy(copia, cami);
    *sortida = GanxoCami(copia);
    return true;
}

// The steps of a path below the target: its folders, then its name. False when the path does not lie
// inside the target by its name (as EsCamiDinsCarpeta judges it, on the path as the system gets it).
bool PassosDins(const DESTI_EXTRACCIO_QXZ *desti, const char *cami, std::vector<std::string> *passos)
{
    std::string sistema;
    if (!CamiSistema(cami, &sistema)) return false;
    return PassosSota(Normalitza(sistema), desti->arrel, desti->parts, desti->pujades, desti->escapa, passos);
}

void ErrorNoPotCrear(const char *cami)
{
    char text[1024];
    CopiaCadenaAcotada(text, FormataMissatge(MSG_NO_POT_CREAR_EXTREU, cami ? cami : "").c_str(), sizeof text);
    MostraMissatgeError(cami && std::strlen(cami) >= 240 ? AfegeixAvisCamiLlarg(cami, text, sizeof text) : text);
}

// The entry's date as the last-write time of its file (the entry keeps local time).
bool DataEntrada(const ENTRADA_QXZ *e, FILETIME *ft);

// DataEntrada within a run's target, which keeps the last conversion.
bool DataEntradaDesti(DESTI_EXTRACCIO_QXZ *desti, const ENTRADA_QXZ *e, FILETIME *ft)
{
    if (!desti) return DataEntrada(e, ft);
    DESTI_EXTRACCIO_QXZ::DataConvertida &c = desti->darrera_data;
    if (c.data != 0 && c.data == e->data && c.hora == e->hora && c.minut == e->minut && c.segons_2 == e->segons_2) {
        *ft = c.ft;
        return true;
    }
    if (!DataEntrada(e, ft)) return false;
    c.data = e->data, c.hora = e->hora, c.minut = e->minut, c.segons_2 = e->segons_2;
    c.ft = *ft;
    return true;
}

bool DataEntrada(const ENTRADA_QXZ *e, FILETIME *ft)
{
    SYSTEMTIME t{};
    t.wYear = WORD(e->data / 10000);
    t.wMonth = WORD(e->data / 100 % 100);
    t.wDay = WORD(e->data % 100);
    t.wHour = e->hora;
    t.wMinute = e->minut;
    t.wSecond = WORD(2 * e->segons_2);
    FILETIME local;
    if (!SystemTimeToFileTime(&t, &local)) return false;
    if (!FILETIME_Local_a_UTC(&local, ft)) *ft = local;
    return true;
}

bool PrenRetingut(DESTI_EXTRACCIO_QXZ *desti, const ENTRADA_QXZ *e, std::string *text)
{
    if (!desti || desti->retinguts.empty()) return false;
    auto it = desti->retinguts.find(e);
    if (it == desti->retinguts.end()) return false;
    *text = std::move(it->second);
    desti->retingut -= int64_t(text->size());
    desti->retinguts.erase(it);
    return true;
}

int EscriuRetingut(DESTI_EXTRACCIO_QXZ *desti, ENTRADA_QXZ *e, const std::string &text)
{
    FILE *f = ObreFitxerTreballMembreQXZ(desti, e->cami_disc, e->cami_paquet ? e->cami_paquet : e->cami_disc);
    if (!f) return 1;
    if (std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fflush(f) != 0) {
        DescartaFitxerTreballMembreQXZ(desti);
        ErrorExtreu(MSG_ERROR_ESCRIPTURA_EXTREU, e->cami_disc);
        return 1;
    }
    return PosaFitxerTreballMembreQXZ(desti, e);
}

int EscriuReubicatAlDesti(const char *fitxer, const std::string &text, const ENTRADA_QXZ *dates, bool amb_dates,
                          void *context)
{
    auto *w = static_cast<EscripturaDesti *>(context);
    FILE *f = ObreFitxerTreballMembreQXZ(w->desti, fitxer, w->nom);
    if (!f) {
        w->sense_fitxer = true;
        return 1;
    }
    bool escrit = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    if (std::fflush(f) != 0 || !escrit) {
        DescartaFitxerTreballMembreQXZ(w->desti);
        MostraMissatgeErrorId(24);
        return 1;
    }
    FILETIME data;
    const bool amb_data = amb_dates && dates->data != 0 && DataEntradaDesti(w->desti, dates, &data);
    // Without what its reading saw, the file keeps the read-only bit it has now.
    DWORD atributs = amb_dates ? DWORD(dates->atributs & ATRIBUTS_QXZ) : DonaAtributsFitxer(fitxer);
    if (atributs == INVALID_FILE_ATTRIBUTES) atributs = 0;
    bool atributs_fallits = false;
    if (w->desti->folder.Place(amb_data ? &data : nullptr, atributs, &atributs_fallits) != 0) {
        MostraMissatgeErrorId(24);
        return 1;
    }
    AmbitTextsFitxers::Oblida(fitxer);
    return 0;
}

} // namespace

std::string CarpetaDelCamiQXZ(const char *cami)
{
    std::string c = cami ? cami : "";
    size_t tall = c.find_last_of("\\/");
    return tall == std::string::npos ? std::string() : c.substr(0, tall + 1);
}

DESTI_EXTRACCIO_QXZ *ObreDestiExtraccioQXZ(const char *carpeta)
{
    std::string sistema;
    if (carpeta && carpeta[0] && !CamiSistema(carpeta, &sistema)) sistema = carpeta;
    return new DESTI_EXTRACCIO_QXZ(sistema);
}

void TancaDestiExtraccioQXZ(DESTI_EXTRACCIO_QXZ *desti) { delete desti; }

void OblidaINIsDestiQXZ(DESTI_EXTRACCIO_QXZ *desti, const char *carpeta)
{
    if (!desti || !carpeta || !carpeta[0]) return;
    OblidaFitxersINIDinsCarpeta(carpeta);
    desti->ini_oblidats = true;
}

int INIsOblidatsDestiQXZ(const DESTI_EXTRACCIO_QXZ *desti) { return desti && desti->ini_oblidats ? 1 : 0; }

void PermetRetencioDestiQXZ(DESTI_EXTRACCIO_QXZ *desti, int64_t pressupost)
{
    if (desti) desti->pressupost_retencio = pressupost;
}

int MembreSenseMarquesQXZ(const DESTI_EXTRACCIO_QXZ *desti, const ENTRADA_QXZ *e)
{
    return desti && !desti->sense_marques.empty() && desti->sense_marques.count(e) ? 1 : 0;
}

int PotRetenirMembreQXZ(const DESTI_EXTRACCIO_QXZ *desti, uint64_t mida)
{
    return desti && desti->retingut + int64_t(mida) <= desti->pressupost_retencio ? 1 : 0;
}

int RetenMembreQXZ(DESTI_EXTRACCIO_QXZ *desti, const ENTRADA_QXZ *e, std::string *text)
{
    FILETIME data;
    if (desti && e && text && desti->pressupost_retencio > 0 && !PotTenirMarques(*text)) {
        try {
            desti->sense_marques.insert(e);
        } catch (const std::bad_alloc &) {
            // Looked at again by the rewrite.
        }
        return 0;
    }
    if (!desti || !e || !text || !PotRetenirMembreQXZ(desti, text->size()) || !PotTenirMarques(*text) ||
        e->data == 0 || !DataEntradaDesti(desti, e, &data) || desti->retinguts.count(e))
        return 0;
    try {
        desti->retinguts.emplace(e, std::move(*text));
    } catch (const std::bad_alloc &) {
        return 0;
    }
    desti->retingut += int64_t(desti->retinguts[e].size());
    return 1;
}

int EspaiLliureDestiQXZ(DESTI_EXTRACCIO_QXZ *desti, uint64_t *lliures)
{
    DWORD error;
    return desti && desti->folder.FreeSpace(lliures, &error) ? 1 : 0;
}

int ExisteixMembreQXZ(DESTI_EXTRACCIO_QXZ *desti, const char *cami)
{
    std::vector<std::string> passos;
    return desti && PassosDins(desti, cami, &passos) && desti->folder.Exists(passos) ? 1 : 0;
}

FILE *ObreFitxerTreballMembreQXZ(DESTI_EXTRACCIO_QXZ *desti, const char *cami, const char *nom)
{
    std::vector<std::string> passos;
    if (!desti || !cami || !cami[0] || std::strlen(cami) >= 260) {
        ErrorNoPotCrear(cami);
        return nullptr;
    }
    if (!PassosDins(desti, cami, &passos)) {
        ErrorExtreu(MSG_FORA_REFUSAT_EXTREU, nom ? nom : cami);
        return nullptr;
    }
    FILE *f = nullptr;
    DWORD error = 0;
    switch (desti->folder.Create(passos, &f, &error)) {
    case compat::TargetFolder::kDone: return f;
    case compat::TargetFolder::kOutside: ErrorExtreu(MSG_FORA_REFUSAT_EXTREU, nom ? nom : cami); return nullptr;
    case compat::TargetFolder::kFailed: break;
    }
    ErrorNoPotCrear(cami);
    return nullptr;
}

int PosaFitxerTreballMembreQXZ(DESTI_EXTRACCIO_QXZ *desti, const ENTRADA_QXZ *e, FILETIME *posada, bool *amb_posada)
{
    if (amb_posada) *amb_posada = false;
    FILETIME data;
    bool amb_data = e->data != 0;
    bool data_valida = !amb_data || DataEntradaDesti(desti, e, &data);
    bool atributs_fallits = false;
    DWORD r = desti->folder.Place(amb_data && data_valida ? &data : nullptr, e->atributs & ATRIBUTS_QXZ,
                                  &atributs_fallits);
    if (r != 0) {
        ErrorExtreu(MSG_ERROR_ESCRIPTURA_EXTREU, e->cami_disc);
        return 1;
    }
    if (atributs_fallits || !data_valida) ErrorExtreu(MSG_ERROR_ATRIBUTS);
    else if (amb_data && posada && amb_posada) {
        *posada = data;
        *amb_posada = true;
    }
    return 0;
}

void DescartaFitxerTreballMembreQXZ(DESTI_EXTRACCIO_QXZ *desti)
{
    if (desti) desti->folder.Discard();
}

int DescomprimeixEntradaQXZ(ENTRADA_QXZ *entrada, FILE *paquet, PROGRES_DESCOMPRESSIO *progres,
                            FUNCIO_PROGRES_QXZ funcio_progres, void *context_sobreescriu,
                            FUNCIO_SOBREESCRIU_QXZ funcio_sobreescriu)
{
    std::string carpeta = CarpetaDelCamiQXZ(entrada ? entrada->cami_disc : nullptr);
    DESTI_EXTRACCIO_QXZ *desti = ObreDestiExtraccioQXZ(carpeta.empty() ? nullptr : carpeta.c_str());
    int r = DescomprimeixEntradaDinsQXZ(entrada, paquet, desti, progres, funcio_progres, context_sobreescriu,
                                        funcio_sobreescriu);
    TancaDestiExtraccioQXZ(desti);
    return r;
}

int DescomprimeixEntradaDinsQXZ(ENTRADA_QXZ *entrada, FILE *paquet, DESTI_EXTRACCIO_QXZ *desti,
                                PROGRES_DESCOMPRESSIO *progres, FUNCIO_PROGRES_QXZ funcio_progres,
                                void *context_sobreescriu, FUNCIO_SOBREESCRIU_QXZ funcio_sobreescriu)
{
    if (!entrada) return 1;
    const char *cami = entrada->cami_disc;
    entrada->fitxer_de_treball = 0;
    if (!cami || !cami[0] || !paquet) {
        ErrorExtreu(MSG_NO_POT_CREAR_EXTREU, cami);
        return 1;
    }
    // A device or a folder name ("dir\\") is no file to write.
    size_t llarg = std::strlen(cami);
    if (EsNomDispositiuCami(cami)) {
        ErrorExtreu(MSG_DISPOSITIU_EXTREU, entrada->cami_paquet ? entrada->cami_paquet : cami);
        return 1;
    }
    if (EsSeparadorCami(cami[llarg - 1])) {
        ErrorExtreu(MSG_NO_POT_CREAR_EXTREU, cami);
        return 1;
    }
    if (funcio_sobreescriu && ExisteixMembreQXZ(desti, cami) && !funcio_sobreescriu(entrada, context_sobreescriu))
        return 1;
    if (TeExtensio(cami, "qxm") || TeExtensio(cami, "rel") || TeExtensio(cami, "dsn"))
        EscriuCadenaINI(nullptr, nullptr, nullptr, cami);
    // The member goes to a working file beside its path, which it replaces only once checked: a member
    // that fails leaves the user's file of that name as it was.
    FILE *f = ObreFitxerTreballMembreQXZ(desti, cami, entrada->cami_paquet ? entrada->cami_paquet : cami);
    if (!f) return 1;
    const int32_t mida = entrada->mida;
    ProgresExtreu(funcio_progres, cami, 0, mida, progres);
    if (std::fseek(paquet, long(entrada->offset_dades), SEEK_SET) != 0) {
        DescartaFitxerTreballMembreQXZ(desti);
        ErrorExtreu(MSG_ERROR_LLEGINT_EXTREU, cami);
        return 1;
    }
    int32_t escrits;
    struct NomEscrit {
        explicit NomEscrit(const char *c) { FitxerEscritQXZ = c; }
        ~NomEscrit() { FitxerEscritQXZ = nullptr; }
    } nom_escrit(cami);
    if (entrada->metode == METODE_QXZ_EMMAGATZEMAT) {
        // Never more than the declared size, whatever the stored size says.
        escrits = CopiaDadesAmbCRC(paquet, f, std::min(entrada->mida_comprimida, mida < 0 ? 0 : mida), progres,
                                   funcio_progres);
        if (escrits >= 0 && entrada->mida_comprimida != mida) escrits = mida == 0 ? 1 : -2;
    } else if (entrada->metode == METODE_QXZ_DEFLATE) {
        escrits = DescomprimeixDeflate(paquet, f, mida < 0 ? 0 : mida, progres, funcio_progres);
    } else {
        DescartaFitxerTreballMembreQXZ(desti);
        ErrorExtreu(MSG_METODE_DESCONEGUT);
        ProgresExtreu(funcio_progres, "*", mida, mida, progres);
        return 1;
    }
    // A failed copy or expansion (already reported) never counts, even for an empty member.
    if (escrits == -1 || (escrits == 0 && mida != 0)) {
        DescartaFitxerTreballMembreQXZ(desti);
        ProgresExtreu(funcio_progres, "*", mida, mida, progres);
        return 1;
    }
    bool escrit = std::fflush(f) == 0;
    const int error_escriptura = errno;
    ProgresExtreu(funcio_progres, "*", mida, mida, progres);
    if (!escrit) {
        // What the disk did not take is no damage of the package.
        DescartaFitxerTreballMembreQXZ(desti);
        if (EsDiscPleQXZ(error_escriptura)) MostraDiscPleQXZ(cami, uint64_t(mida));
        else ErrorExtreu(MSG_ERROR_ESCRIPTURA_EXTREU, cami);
        return 1;
    }
    if (escrits != mida) {
        DescartaFitxerTreballMembreQXZ(desti);
        ErrorExtreu(MSG_LONGITUD_INVALIDA_EXTREU);
        return 1;
    }
    if (ActualitzaCRC32("", 0) != entrada->crc32) {
        DescartaFitxerTreballMembreQXZ(desti);
        ErrorExtreu(MSG_CRC_INVALID_EXTREU);
        return 1;
    }
    if (PosaFitxerTreballMembreQXZ(desti, entrada) != 0) return 1;
    entrada->fitxer_de_treball = 1;
    return 0;
}

namespace {

// A zip member is written only where its name keeps it: inside the target folder and never on a device. The
// listing joined the name to the folder without resolving "..", so the part after the folder decides. No
// question is asked: a zip member's place is the listing's, never a dataset going back where it was.
bool MembreZipSegur(const ENTRADA_QXZ &e, const char *carpeta)
{
    const char *cami = e.cami_disc ? e.cami_disc : "";
    size_t n = std::strlen(carpeta);
    const char *rel = strncmp(cami, carpeta, n) == 0 ? cami + n : cami;
    if (EsNomDispositiuCami(rel)) {
        ErrorExtreu(MSG_DISPOSITIU_EXTREU, e.cami_paquet);
        return false;
    }
    if (!EsCamiDinsCarpeta(cami, carpeta)) {
        ErrorExtreu(MSG_FORA_REFUSAT_EXTREU, e.cami_paquet);
        return false;
    }
    if (std::strlen(cami) >= 260) {
        char text[1024];
        CopiaCadenaAcotada(text, FormataMissatge(MSG_NO_POT_CREAR_EXTREU, cami).c_str(), sizeof text);
        MostraMissatgeError(AfegeixAvisCamiLlarg(cami, text, sizeof text));
        return false;
    }
    return true;
}

// The package relationships go to a working file of the temporary folder, read for the root and removed.
void ExtreuRelacionsPaquetZip(ENTRADA_QXZ &e, ARXIU_ZIP_QXZ *zip, uint32_t k, const char *paquet)
{
    char *treball = DonaNomFitxerTemporal("OPC!", ".TMP");
    if (e.cami_disc != e.cami_paquet) std::free(e.cami_disc);
    // Without a working file the listing's path, which may hold an older file, must not be read.
    e.cami_disc = treball ? treball : strdup("");
    e.fitxer_de_treball = 0;
    if (!treball) return;
    e.fitxer_de_treball = 1;
    if (DescomprimeixMembreArxiuZipQXZ(&e, zip, k, paquet, nullptr, nullptr, nullptr, nullptr, nullptr) != 0)
        EsborraFitxer(treball);
}

// A plain zip of several shapefiles or TIFF files and no map gets a map of them, beside the package (in the
// temporary folder for a relative package path), as its root.
void FesMapaZip(DIRECTORI_QXZ *d, const char *paquet)
{
    if (d->n_entrades >= d->capacitat) return;
    char sense_extensio[260];
    TreuExtensio(sense_extensio, sizeof sense_extensio, paquet);
    std::string nom = sense_extensio;
    if (!EsCamiAbsolut(paquet) && !EsSeparadorCami(paquet[0])) {
        char temporal[260];
        DonaDirectoriTemporal(temporal);
        nom = temporal;
        if (!nom.empty() && !EsSeparadorCami(nom.back())) nom += '\\';
        nom += DonaNomFitxer(sense_extensio);
    }
    nom += "_tmp.qxm";
    if (nom.size() >= 260) {
        char text[1024];
        CopiaCadenaAcotada(text, FormataMissatge(MSG_NO_POT_CREAR_EXTREU, nom.c_str()).c_str(), sizeof text);
        MostraMissatgeError(AfegeixAvisCamiLlarg(nom.c_str(), text, sizeof text));
        return;
    }
    char *mapa = strdup(nom.c_str());
    if (!mapa) {
        MostraErrorMancaMemoria();
        return;
    }
    const uint32_t n_membres = d->n_entrades;
    ENTRADA_QXZ &m = d->entrades[d->n_entrades++];
    std::memset(&m, 0, sizeof m);
    m.cami_paquet = m.cami_disc = mapa;
    std::time_t ara = std::time(nullptr);
    std::tm local{};
    localtime_s(&local, &ara);
    m.data = int32_t(local.tm_year + 1900) * 10000 + int32_t(local.tm_mon + 1) * 100 + local.tm_mday;
    m.hora = uint8_t(local.tm_hour);
    m.minut = uint8_t(local.tm_min);
    m.segons_2 = uint8_t(local.tm_sec / 2);
    m.metode = METODE_QXZ_EMMAGATZEMAT;
    m.arrel = 1;
    m.tipus_ubicacio = UBICACIO_QXZ_INTACTE;

    // A map left by an earlier extraction would keep sections that are no longer true.
    EscriuCadenaINI(nullptr, nullptr, nullptr, mapa);
    if (AccesFitxer(mapa, 0) == 0) {
        PosaAtributsFitxer(mapa, FILE_ATTRIBUTE_NORMAL);
        EsborraFitxer(mapa);
    }
    char carpeta_mapa[260];
    CopiaCadenaAcotada(carpeta_mapa, DonaDirectoriFitxer(mapa), sizeof carpeta_mapa);
    bool escrit = true;
    int vectors = 0, rasters = 0;
    for (uint32_t i = 0; i < n_membres; i++) {
        const ENTRADA_QXZ &e = d->entrades[i];
        bool vector = TeExtensio(e.cami_paquet, "shp");
        bool raster = TeExtensio(e.cami_paquet, "tif") || TeExtensio(e.cami_paquet, "tiff") ||
                      TeExtensio(e.cami_paquet, "geotiff");
        if (!vector && !raster) continue;
        char valor[260];
        CopiaCadenaAcotada(valor, e.cami_disc ? e.cami_disc : "", sizeof valor);
        DonaCamiRelatiu(carpeta_mapa, valor);
        char seccio[32];
        std::snprintf(seccio, sizeof seccio, vector ? "VECTOR_%d" : "RASTER_%d", vector ? ++vectors : ++rasters);
        escrit = EscriuCadenaINI(seccio, "Fitxer", valor, mapa) != 0 && escrit;
    }
    EscriuCadenaINI(nullptr, nullptr, nullptr, mapa);
    m.fitxer_de_treball = escrit && AccesFitxer(mapa, 0) == 0 ? 1 : 0;
}

// Zip packages: ".zip" files and ".qxzx" packages.
DIRECTORI_QXZ *DescomprimeixPaquetZip(const char *carpeta_desti, const char *paquet, bool opc, int flags,
                                      PROGRES_DESCOMPRESSIO *progres, FUNCIO_PROGRES_QXZ funcio_progres,
                                      void *context_sobreescriu, FUNCIO_SOBREESCRIU_QXZ funcio_sobreescriu,
                                      intptr_t dada_reubicacio, FUNCIO_TRIA_DIRECTORI_QXZ funcio_tria_directori)
{
    ARXIU_ZIP_QXZ *zip = ObreArxiuZipQXZ(paquet);
    if (!zip) {
        char text[1024];
        CopiaCadenaAcotada(text, FormataMissatge(MSG_NO_POT_OBRIR_EXTREU, paquet).c_str(), sizeof text);
        MostraMissatgeError(AfegeixAvisCamiLlarg(paquet, text, sizeof text));
        return nullptr;
    }
    char temporal[260];
    const char *carpeta = carpeta_desti ? carpeta_desti : DonaDirectoriTemporal(temporal);
    int32_t arrel = -1, compte = 0;
    DIRECTORI_QXZ *d = LlegeixDirectoriArxiuZipQXZ(zip, paquet, carpeta, opc ? nullptr : &arrel, opc ? nullptr : &compte);
    if (!d) {
        TancaArxiuZipQXZ(zip);
        return nullptr;
    }
    uint64_t total = 0;
    for (uint32_t i = 0; i < d->n_entrades; i++) total += uint32_t(d->entrades[i].mida);
    DESTI_EXTRACCIO_QXZ *desti = ObreDestiExtraccioQXZ(carpeta);
    if (ComprovaEspaiDiscQXZ(carpeta, total, desti) != 0) {
        TancaDestiExtraccioQXZ(desti);
        TancaArxiuZipQXZ(zip);
        AlliberaDirectoriQXZ(d);
        return nullptr;
    }
    // Many members may be profile files: the cache forgets the target's files once, not member by member.
    OblidaINIsDestiQXZ(desti, carpeta);

    // The small files of references written below are kept for the rewrite of their references.
    AmbitTextsFitxers textos(kPressupostAvancZipQXZ / 2);
    // Those whose text holds packing marks are held instead and written once, rewritten (not with an open
    // packaging of parts: its parts are classified from the files on disk).
    if (!opc) PermetRetencioDestiQXZ(desti, kPressupostAvancZipQXZ / 2);
    const bool classifica = opc && !(flags & EXTREU_QXZ_TOTS_ELS_MEMBRES);
    bool relacions = false;
    GuardaMembres guarda(d);
    // The listing took every record: the entries are the records that are not folders, in order.
    const uint32_t n_registres = NombreMembresArxiuZipQXZ(zip);
    for (uint32_t i = 0, k = 0; i < d->n_entrades && k < n_registres; k++) {
        if (EsCarpetaArxiuZipQXZ(zip, k)) continue;
        ENTRADA_QXZ &e = d->entrades[i++];
        int tipus = classifica ? TipusPartOPC(e.cami_paquet) : PART_OPC_CAP;
        if (tipus == PART_OPC_RELACIONS_PAQUET && !relacions) {
            relacions = true;
            ExtreuRelacionsPaquetZip(e, zip, k, paquet);
        } else if (tipus == PART_OPC_CAP) {
            // A member that fails is reported and counted as a fault; the others are still extracted.
            if (!MembreZipSegur(e, carpeta)) d->n_membres_fallits++;
            else if (guarda.Admet(e) &&
                     DescomprimeixMembreArxiuZipQXZ(&e, zip, k, paquet, desti, progres, funcio_progres,
                                                    context_sobreescriu, funcio_sobreescriu) != 0)
                d->n_membres_fallits++;
        }
    }
    TancaArxiuZipQXZ(zip);

    if (opc) {
        // With every member asked for, the relationships file is the caller's and stays where it went.
        int32_t k = -1;
        for (uint32_t i = 0; i < d->n_entrades && k < 0; i++)
            if (TipusPartOPC(d->entrades[i].cami_paquet) == PART_OPC_RELACIONS_PAQUET) k = int32_t(i);
        uint8_t treball = k >= 0 ? d->entrades[k].fitxer_de_treball : 0;
        if (k >= 0 && !classifica) d->entrades[k].fitxer_de_treball = 0;
        MarcaArrelOPC(d);
        if (k >= 0 && !classifica) d->entrades[k].fitxer_de_treball = treball;
    }
    // The references inside the extracted files lose their packing marks and lead to where their files went.
    // (A map made below names the members where they are and needs nothing.)
    if (funcio_progres)
        ProgresExtreu(funcio_progres, stb(0, MSG_COMPLETANT, IDIOMA_DESCONEGUT), 0, int32_t(d->n_entrades), progres);
    // The target stays open for the rewritten files to go back through the folders it has open.
    const int reubicat = ReubicaReferenciesZipExtret(d, carpeta, desti, dada_reubicacio, funcio_tria_directori);
    TancaDestiExtraccioQXZ(desti);
    // A text the rewrite did not take goes now, not with a scope the caller may hold open for longer.
    for (uint32_t i = 0; i < d->n_entrades; i++)
        if (d->entrades[i].fitxer_de_treball == 1 && EsFitxerAmbReferencies(d->entrades[i].cami_disc))
            AmbitTextsFitxers::Oblida(d->entrades[i].cami_disc);
    if (reubicat != 0) {
        AlliberaDirectoriQXZ(d);
        return nullptr;
    }
    if (!opc && arrel == -1 && compte > 1) FesMapaZip(d, paquet);
    ProgresExtreu(funcio_progres, "*", int32_t(d->n_entrades), int32_t(d->n_entrades), progres);
    return d;
}

} // namespace

DIRECTORI_QXZ *DescomprimeixFitxerQXZ(const char *carpeta_desti, const char *paquet, int mode, int flags,
                                      PROGRES_DESCOMPRESSIO *progres, FUNCIO_PROGRES_QXZ funcio_progres,
                                      void *context_sobreescriu, FUNCIO_SOBREESCRIU_QXZ funcio_sobreescriu,
                                      intptr_t dada_reubicacio, FUNCIO_TRIA_DIRECTORI_QXZ funcio_tria_directori)
{
    if (!paquet) return nullptr;
    // Members are placed, checked for containment and their references rewritten against the target: a
    // target relative to the current folder is taken as the folder it names now, once.
    char absolut[260];
    if (carpeta_desti && carpeta_desti[0] && !EsCamiAbsolut(carpeta_desti)) {
        if (!DonaCamiAbsolut(absolut, carpeta_desti)) {
            ErrorExtreu(MSG_NO_POT_CREAR_EXTREU, carpeta_desti);
            return nullptr;
        }
        carpeta_desti = absolut;
    }
    if (TeExtensio(paquet, "zip") || TeExtensio(paquet, "qxzx"))
        return DescomprimeixPaquetZip(carpeta_desti, paquet, TeExtensio(paquet, "qxzx"), flags, progres,
                                      funcio_progres, context_sobreescriu, funcio_sobreescriu, dada_reubicacio,
                                      funcio_tria_directori);
    // The expansion reads ahead of a member's data; a buffer that holds that read-ahead lets the seek to
    // the next member stay in memory instead of reading the same blocks again for every small member. (It
    // outlives the stream, closed on every return below.)
    std::vector<char> buffer(kBufferPaquet);
    FILE *f = ObreFitxerQXZ(paquet, "rb");
    if (!f) {
        ErrorExtreu(MSG_NO_POT_OBRIR_EXTREU, paquet);
        return nullptr;
    }
    std::setvbuf(f, buffer.data(), _IOFBF, buffer.size());
    DIRECTORI_QXZ *d = LlegeixDirectoriQXZ(f);
    if (!d) {
        std::fclose(f);
        return nullptr;
    }
    if (mode < 0 || mode > 3) mode = 0;
    if (AssignaCamiDiscEntradesQXZ(d, carpeta_desti, mode) != 0) {
        std::fclose(f);
        AlliberaDirectoriQXZ(d);
        return nullptr;
    }

    // Nothing is placed outside the target folder without the user's consent, and never on a device.
    std::vector<char> extreu(d->n_entrades, 1);
    std::vector<const char *> fora;
    std::vector<uint32_t> index_fora;
    for (uint32_t i = 0; i < d->n_entrades; i++) {
        ENTRADA_QXZ &e = d->entrades[i];
        if (!e.cami_disc || !e.cami_disc[0]) {
            extreu[i] = 0;  // a name with no path on disk, reported when it was placed
            d->n_membres_fallits++;
        } else if (EsNomDispositiuCami(e.cami_disc)) {
            ErrorExtreu(MSG_DISPOSITIU_EXTREU, e.cami_paquet);
            extreu[i] = 0;
            d->n_membres_fallits++;
        } else if (!EsCamiDinsCarpeta(e.cami_disc, carpeta_desti)) {
            bool pot_preguntar = !(flags & EXTREU_QXZ_REFUSA_FORA) &&
                                 (e.tipus_ubicacio == UBICACIO_QXZ_CAMI || e.tipus_ubicacio == UBICACIO_QXZ_INTACTE);
            if (pot_preguntar) {
                fora.push_back(e.cami_disc);
                index_fora.push_back(i);
            } else {
                ErrorExtreu(MSG_FORA_REFUSAT_EXTREU, e.cami_paquet);
                extreu[i] = 0;
                d->n_membres_fallits++;
            }
        }
    }
    if (!fora.empty() && !AccepteFora(carpeta_desti, fora))
        for (uint32_t i : index_fora) extreu[i] = 0;

    // Sizes come from the package: a package that could not fit on the target's disk is refused before
    // anything is written.
    uint64_t total = 0;
    for (uint32_t i = 0; i < d->n_entrades; i++)
        if (extreu[i] && d->entrades[i].mida > 0) total += uint64_t(d->entrades[i].mida);
    DESTI_EXTRACCIO_QXZ *desti = ObreDestiExtraccioQXZ(carpeta_desti);
    if (ComprovaEspaiDiscQXZ(carpeta_desti, total, desti) != 0) {
        TancaDestiExtraccioQXZ(desti);
        std::fclose(f);
        AlliberaDirectoriQXZ(d);
        return nullptr;
    }

    // Members the user let go outside the target are written into the folder their path names.
    GuardaMembres guarda(d);
    SobreescriuComptat comptat{funcio_sobreescriu, context_sobreescriu, false};
    FUNCIO_SOBREESCRIU_QXZ sobreescriu = funcio_sobreescriu ? SobreescriuAmbCompte : nullptr;
    for (uint32_t i = 0; i < d->n_entrades; i++) {
        ENTRADA_QXZ &e = d->entrades[i];
        comptat.refusat = false;
        int r = 0;
        if (!extreu[i] || !guarda.Admet(e)) e.fitxer_de_treball = 0;
        else if (EsCamiDinsCarpeta(e.cami_disc, carpeta_desti))
            r = DescomprimeixEntradaDinsQXZ(&e, f, desti, progres, funcio_progres, &comptat, sobreescriu);
        else
            r = DescomprimeixEntradaQXZ(&e, f, progres, funcio_progres, &comptat, sobreescriu);
        if (r != 0 && !comptat.refusat) d->n_membres_fallits++;
    }
    TancaDestiExtraccioQXZ(desti);
    std::fclose(f);
    // The text is looked up only for a caller that shows it: the installer extracts its own tables
    // before they are open.
    if (funcio_progres)
        ProgresExtreu(funcio_progres, stb(0, MSG_COMPLETANT, IDIOMA_DESCONEGUT), 0, int32_t(d->n_entrades), progres);
    if (ReubicaReferenciesPaquetExtret(d, carpeta_desti, dada_reubicacio, funcio_tria_directori, progres,
                                       funcio_progres) != 0) {
        AlliberaDirectoriQXZ(d);
        return nullptr;
    }
    ProgresExtreu(funcio_progres, "*", int32_t(d->n_entrades), int32_t(d->n_entrades), progres);
    return d;
}

// Only what this extraction wrote is removed: a skipped or refused member's path may hold the user's own file.
int EsborraFitxersDirectoriQXZ(DIRECTORI_QXZ *directori, const char *carpeta_aturada)
{
    char temporal[260];
    if (!carpeta_aturada) {
        if (!DonaDirectoriTemporal(temporal) || !temporal[0]) {
            ErrorExtreu(854, "%temp%");
            return 1;
        }
        carpeta_aturada = temporal;
    }
    if (!directori) return 0;
    for (uint32_t i = 0; i < directori->n_entrades; i++) {
        ENTRADA_QXZ &e = directori->entrades[i];
        if (!e.fitxer_de_treball || !e.cami_disc || !e.cami_disc[0]) continue;
        PosaAtributsFitxer(e.cami_disc, FILE_ATTRIBUTE_NORMAL);
        // Folders are climbed only inside the stop folder.
        if (EsCamiDinsCarpeta(e.cami_disc, carpeta_aturada)) EsborraFitxerIDirectorisBuits(e.cami_disc, carpeta_aturada);
        else EsborraFitxer(e.cami_disc);
    }
    return 0;
}

int EsborraFitxersTemporalsQXZ(DIRECTORI_QXZ *directori)
{
    if (!directori) return 0;
    for (uint32_t i = 0; i < directori->n_entrades; i++) {
        ENTRADA_QXZ &e = directori->entrades[i];
        if (!e.fitxer_de_treball || !e.cami_disc || !EsFitxerDelDirectoriTemporal(e.cami_disc)) continue;
        PosaAtributsFitxer(e.cami_disc, FILE_ATTRIBUTE_NORMAL);
        EsborraFitxer(e.cami_disc);
    }
    return 0;
}
