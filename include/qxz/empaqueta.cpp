// Packing a dataset: the package directory built from a dataset file list (rewritten copies, certification
// companions, package-structure parts), stored in either container, and the packing of the files that a
// pattern matches. Packages are written beside their path and put in place once whole.
#include "qxz/empaqueta.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <minizip/zip.h>
#include <windows.h>

#include "general/cadenes.h"
#include "general/camins.h"
#include "general/carac.h"
#include "general/datfitx.h"
#include "general/directori.h"
#include "general/fitxer.h"
#include "general/ini_ambit.h"
#include "general/llistcad.h"
#include "general/missatge.h"
#include "general/temporal.h"
#include "general/textcomu.h"
#include "qxz/conjdades_bdespacial.h"
#include "qxz/camidisc.h"
#include "qxz/conjdades.h"
#include "qxz/extreu.h"
#include "qxz/qxm.h"
#include "qxz/qxz_miniatura.h"
#include "qxz/qxz_opc.h"
#include "qxz/reubica.h"
#include "rel/nomrel.h"
#include "rel/versrel.h"

namespace {

constexpr size_t kCamiEmpaqueta = 260;
constexpr uint32_t kBlocEmpaqueta = 65535;

enum : unsigned {
    MSG_ERROR_ESCRIPTURA_EMPAQUETA = 40,
    MSG_NO_POT_CREAR_EMPAQUETA = 51,
    MSG_CAP_FITXER_PATRO = 126,
    MSG_AFEGEIX_TOTS = 127,
    MSG_SENSE_ARREL = 205,
    MSG_CAMI_REFERENCIA = 438,
    MSG_ERROR_INESPERAT = 486,
    MSG_FITXERS_FORA = 9600,
};

bool TeExtensioEmpaqueta(const char *cami, std::initializer_list<const char *> extensions)
{
    return TeExtensioDeLlista(cami, extensions);
}

bool EsPaquetZip(const char *paquet) { return TeExtensioEmpaqueta(paquet, {"zip", "qxzx"}); }

bool EsSeparador(char c) { return c == '\\' || c == '/'; }

// True when a name would leave the folder it is placed under: absolute, rooted, or with a ".." step.
bool SurtDeLaCarpeta(const char *nom)
{
    if (!nom[0] || EsCamiAbsolut(nom) || EsSeparador(nom[0]) || (nom[0] && nom[1] == ':')) return true;
    for (const char *p = nom; *p;) {
        const char *fi = p;
        while (*fi && !EsSeparador(*fi)) fi++;
        if (fi - p == 2 && p[0] == '.' && p[1] == '.') return true;
        p = *fi ? fi + 1 : fi;
    }
    return false;
}

// A name that still climbs after its root was neutralised: its "." and empty steps go, and each ".." step
// becomes "$.", so that the name stays below wherever it is placed.
void TreuPassosQuePugen(char *nom)
{
    std::string r;
    for (const char *p = nom; *p;) {
        const char *fi = p;
        while (*fi && !EsSeparador(*fi)) fi++;
        std::string pas(p, size_t(fi - p));
        if (pas == "..") pas = "$.";
        if (!pas.empty() && pas != ".") {
            if (!r.empty()) r += '\\';
            r += pas;
        }
        p = *fi ? fi + 1 : fi;
    }
    CopiaCadenaAcotada(nom, r.c_str(), kCamiEmpaqueta);
}

// A rooted path with its "." and ".." steps resolved as the system opens it: a ".." at the root stays there
// (C:\..\x is C:\x). Other paths are copied as they are (260 bytes out).
void NomSensePujades(char *sortida, const char *nom)
{
    CopiaCadenaAcotada(sortida, nom, kCamiEmpaqueta);
    char buffer_arrel[kCamiEmpaqueta];
    const char *arrel = DonaArrelCami(buffer_arrel, nom);
    if (!arrel || !arrel[0]) return;
    size_t n = std::strlen(arrel);
    const char sep = DonaSeparadorCami(nom, '\\');
    // Most names have nothing to take off: after the root, steps each after one `sep`, none "." or "..",
    // nothing after the last. They come out as they are, already copied.
    if (std::strncmp(nom, arrel, n) == 0 && nom[n] == sep) {
        const char *p = nom + n;
        bool net = true;
        while (net && *p) {
            net = *p == sep;
            const char *q = ++p;
            while (*p && !EsSeparador(*p)) p++;
            const size_t l = size_t(p - q);
            net = net && l > 0 && !(l == 1 && q[0] == '.') && !(l == 2 && q[0] == '.' && q[1] == '.');
        }
        if (net) return;
    }
    // The steps are written as they are taken, each after a separator; a ".." step cuts the text back to the
    // last step's separator (a step holds none), never into the root.
    std::string r;
    r.reserve(n + std::strlen(nom) + 2);
    r = arrel;
    for (const char *p = nom + n; *p;) {
        while (EsSeparador(*p)) p++;
        const char *fi = p;
        while (*fi && !EsSeparador(*fi)) fi++;
        const size_t llarg = size_t(fi - p);
        if (llarg == 2 && p[0] == '.' && p[1] == '.') {
            if (r.size() > n) r.resize(r.rfind(sep));
        } else if (llarg > 0 && !(llarg == 1 && p[0] == '.')) {
            r += sep;
            r.append(p, llarg);
        }
        p = fi;
    }
    if (r.size() == n) r += sep;
    CopiaCadenaAcotada(sortida, r.c_str(), kCamiEmpaqueta);
}

// The name of a file inside the package by the naming mode (260 bytes out). Outside mode 2, whose names
// are absolute by design, a name never climbs out of the folder the package is unpacked into nor names a
// root: a file outside the base folder takes the neutralised form of its absolute path (as mode 3 names
// it: "$$" names for the shared folders, the drive or share made a folder), and *fora tells so.
bool NomDinsPaquet(char *sortida, const char *nom_llista, int mode, const char *base, bool *fora = nullptr)
{
    if (fora) *fora = false;
    CopiaCadenaAcotada(sortida, nom_llista, kCamiEmpaqueta);
    if (mode == NOM_PAQUET_ABSOLUT) return true;
    char nom[kCamiEmpaqueta];
    NomSensePujades(nom, nom_llista);
    // Asked once: the name is compared with the base folder for its form and for *fora.
    const bool dins_base = base && EsCamiDinsCarpetaText(nom, base);
    if (!base) {
        NeutralitzaCamiAbsolut(sortida);
    } else {
        if (mode == NOM_PAQUET_CARPETES_USUARI || !dins_base) {
            char dins[kCamiEmpaqueta];
            if (!DonaNomDinsPaquetCarpetaBase(dins, nom, base)) return false;
            CopiaCadenaAcotada(sortida, dins, kCamiEmpaqueta);
        }
        if (!DonaCamiRelatiu(base, sortida)) return false;
    }
    // Files of the shared folders go under their "$$" names by design; any other outside file is told.
    if (fora && !dins_base && !(sortida[0] == '$' && sortida[1] == '$'))
        *fora = true;
    if (SurtDeLaCarpeta(sortida)) TreuPassosQuePugen(sortida);
    return sortida[0] != 0;
}

// Grows the entry array to hold n more entries, the new slots zeroed.
bool FesLlocEntrades(DIRECTORI_QXZ *d, uint32_t mes)
{
    uint32_t cal = d->n_entrades + mes;
    if (d->entrades && cal <= d->capacitat) return true;
    auto *nou = static_cast<ENTRADA_QXZ *>(std::realloc(d->entrades, size_t(cal + 1) * sizeof(ENTRADA_QXZ)));
    if (!nou) {
        MostraErrorMancaMemoria();
        return false;
    }
    std::memset(nou + d->n_entrades, 0, size_t(cal + 1 - d->n_entrades) * sizeof(ENTRADA_QXZ));
    d->entrades = nou;
    d->capacitat = cal;
    return true;
}

// A new entry at the end of the directory (room made beforehand) that takes over both paths.
ENTRADA_QXZ *NovaEntrada(DIRECTORI_QXZ *d, char *cami_disc, char *cami_paquet, int tipus_ubicacio, bool treball)
{
    ENTRADA_QXZ &e = d->entrades[d->n_entrades++];
    std::memset(&e, 0, sizeof e);
    e.cami_disc = cami_disc;
    e.cami_paquet = cami_paquet;
    e.tipus_ubicacio = uint8_t(tipus_ubicacio);
    e.fitxer_de_treball = treball ? 1 : 0;
    return &e;
}

// The working files of the entries from index `des` on.
void EsborraTreballsDes(DIRECTORI_QXZ *d, uint32_t des, int extret, const char *carpeta)
{
    for (uint32_t i = des; i < d->n_entrades; i++) EsborraFitxerTreballEntrada(extret, carpeta, &d->entrades[i]);
}

// Writes a package-structure part into a new working file and adds it as an entry.
template <typename Escriptor>
bool AfegeixPartOPC(DIRECTORI_QXZ *d, const char *cami_paquet, int tipus_ubicacio, Escriptor escriu)
{
    char *treball = DonaNomFitxerTemporal("OPC!", ".TMP");
    if (!treball) {
        MostraMissatgeErrorId(MSG_NO_POT_CREAR_EMPAQUETA, "OPC!.TMP");
        return false;
    }
    char *paquet = DuplicaTextOAvisa(cami_paquet);
    if (!paquet) {
        std::free(treball);
        return false;
    }
    ENTRADA_QXZ *e = NovaEntrada(d, treball, paquet, tipus_ubicacio, true);
    return escriu(e->cami_disc) == 0;
}

// The package itself is never stored in it.
bool EsElPaquet(const ENTRADA_QXZ &e, const char *paquet, const COMPARACIO_FITXER &comparacio)
{
    return e.cami_disc && paquet && EsMateixFitxerComparat(&comparacio, e.cami_disc);
}

// Stores the entries added from `abans` on, with the store function (0 stored, 1 not readable: dropped,
// above 1: the package cannot be written). An entry named like one kept before it (as the list compares
// paths: a '/' and a '\' spelling are one member) or the package itself is dropped. The entries kept close
// up in one pass, so a long list costs no more than its length. Working files go in every case.
// How the references of the entries marked referencies_pendents are rewritten when they are stored.
// The packed files, by ClauCamiLlista of their names, with their paths in the package: each key and path
// one after another in one block of text, and a sorted table of where each pair starts. A string for each
// and a node of a hash table, as they were held, were most of the memory a package of many small files
// took. Looked up once they are in (sorted at the first look-up after an addition); of a key added twice
// the first holds.
class MembresReescriptura {
  public:
    void Reserva(size_t n) { inicis.reserve(inicis.size() + n); }
    void Afegeix(std::string_view clau, std::string_view cami)
    {
        inicis.push_back(text.size());
        text.append(clau).push_back('\0');
        text.append(cami).push_back('\0');
        ordenat = false;
    }
    // The path in the package of a key, or null.
    const char *Troba(std::string_view clau) const
    {
        Ordena();
        auto it = std::lower_bound(inicis.begin(), inicis.end(), clau,
                                   [this](size_t a, std::string_view b) { return Clau(a) < b; });
        if (it == inicis.end() || Clau(*it) != clau) return nullptr;
        return text.c_str() + *it + Clau(*it).size() + 1;
    }

  private:
    std::string_view Clau(size_t inici) const { return std::string_view(text.c_str() + inici); }
    void Ordena() const
    {
        if (ordenat) return;
        std::stable_sort(inicis.begin(), inicis.end(), [this](size_t a, size_t b) { return Clau(a) < Clau(b); });
        inicis.erase(std::unique(inicis.begin(), inicis.end(), [this](size_t a, size_t b) { return Clau(a) == Clau(b); }),
                     inicis.end());
        ordenat = true;
    }
    std::string text;
    mutable std::vector<size_t> inicis;
    mutable bool ordenat = true;
};

struct ReescripturaDiferida {
    std::string base;
    bool amb_base = false; // mode 2 and a dataset with no common folder have none
    int mode = 0;
    // Only a reference to one of the packed files is rewritten.
    MembresReescriptura membres;
    // The files from outside the dataset's folder, with the names they are packed under.
    std::vector<std::pair<std::string, std::string>> fora;
};

// The rule of a packing: a reference whose file is packed is written as the rules of the naming mode say
// (in modes 0 and 1 as the member's own path in the package, marked relative); one inside a path
// variable's folder goes through the variable; any other is left as the file holds it, since nothing in
// the package answers to it.
int ReubicaReferenciaAMembre(char *sortida, const char *referencia, const char *fitxer, const void *arg,
                             SECCIONS_QXZ *seccions, intptr_t dada, FUNCIO_TRIA_DIRECTORI_QXZ tria)
{
    const auto *r = static_cast<const ReescripturaDiferida *>(arg);
    const char *base = r->amb_base ? r->base.c_str() : nullptr;
    CopiaCadenaAcotada(sortida, referencia, kCamiEmpaqueta);
    if (!EsTextDeCami(referencia) || !referencia[0]) return 0;
    char resolta[kCamiEmpaqueta];
    CopiaCadenaAcotada(resolta, referencia, kCamiEmpaqueta);
    bool llegible = ResolReferenciaFitxer(resolta, fitxer, nullptr) == 0;
    bool per_variable = EsDinsVariableCami(resolta, seccions) != 0;
    const char *membre = nullptr;
    if (llegible) {
        char clau[kCamiEmpaqueta];
        const size_t n = std::strlen(resolta);
        PlegaClauCamiLlista(clau, resolta, n);
        membre = r->membres.Troba(std::string_view(clau, n));
    }
    if (!per_variable && !membre) return 0;
    if (r->mode == NOM_PAQUET_CARPETES_USUARI)
        return ReubicaReferenciaAPaquetCarpetaBase(sortida, referencia, fitxer, base, seccions, dada, tria);
    if (per_variable || !base) return ReubicaReferenciaAPaquet(sortida, referencia, fitxer, base, seccions, dada, tria);
    char c[kCamiEmpaqueta];
    CopiaCadenaAcotada(c, membre, kCamiEmpaqueta);
    char ext[8] = "";
    // The member's extension is that of its name before any "#" (member paths fit the buffer whole).
    char *coixinet = std::strchr(c, '#');
    if (coixinet) *coixinet = '\0';
    DonaExtensioFitxer(ext, sizeof ext, c);
    if (coixinet) *coixinet = '#';
    RestitueixSufixReferencia(c, referencia, ext);
    sortida[0] = '*';
    CopiaCadenaAcotada(sortida + 1, c, kCamiEmpaqueta - 1);
    return 1;
}

// The working copy of a marked entry, made just before it is stored: 0 stored through it (or stored as it
// is, without references that change), 2 the copy failed (reported) and the package cannot be made.
// A store of the text itself (desa_text, when the container takes one) needs no working copy at all.
struct SenseDesaText {};
template <typename Desa, typename DesaText = SenseDesaText>
int DesaAmbCopia(ENTRADA_QXZ *e, const ReescripturaDiferida &r, SECCIONS_QXZ *seccions, Desa desa,
                 DesaText desa_text = {})
{
    e->referencies_pendents = 0;
    if constexpr (!std::is_same_v<DesaText, SenseDesaText>) {
        std::string text;
        ENTRADA_QXZ dates{};
        bool amb_dates = false;
        int res = ReubicaReferenciesAMemoria(&text, e->cami_disc, &r, seccions, ReubicaReferenciaAMembre, &dates,
                                             &amb_dates);
        if (res > 0) return 2;
        // A file without a reference to change is stored from the text already read, as it is.
        if (res < 0 && text.empty()) return desa(e);
        // The member takes the date and attributes its file's reading saw, not asking for them again.
        if (amb_dates) {
            e->data = dates.data;
            e->hora = dates.hora;
            e->minut = dates.minut;
            e->segons_2 = dates.segons_2;
            e->atributs = dates.atributs;
        }
        return desa_text(e, text, amb_dates);
    }
    char *copia = nullptr;
    int res = ReubicaReferenciesACopiaTemporal(&copia, e->cami_disc, &r, seccions, ReubicaReferenciaAMembre);
    if (res > 0) return 2;
    if (res < 0) return desa(e);
    // The entry names its copy only while it is stored; the copy goes at once, so a dataset of any number
    // of rewritten files holds one working copy at a time.
    char *original = e->cami_disc;
    uint8_t treball = e->fitxer_de_treball;
    e->cami_disc = copia;
    e->fitxer_de_treball = 1;
    int resultat = desa(e);
    TreuAtributsFitxer(copia);
    EsborraFitxer(copia);
    std::free(copia);
    e->cami_disc = original;
    e->fitxer_de_treball = treball;
    return resultat;
}

template <typename Desa, typename Acaba, typename DesaText = SenseDesaText>
int DesaEntrades(DIRECTORI_QXZ *d, uint32_t abans, const char *paquet, int extret, const char *carpeta, Desa desa,
                 Acaba acaba, const ReescripturaDiferida *diferida = nullptr, DesaText desa_text = {})
{
    // The names kept, by the entries' own texts (which stay where they are while the entries move), hashed
    // and compared as the list compares paths.
    struct HashNom {
        size_t operator()(const char *n) const { return size_t(HashCamiLlista(n)); }
    };
    struct MateixNom {
        bool operator()(const char *a, const char *b) const { return ComparaCamiLlista(a, b) == 0; }
    };
    std::unordered_set<const char *, HashNom, MateixNom> noms;
    for (uint32_t j = 0; j < abans; j++)
        if (d->entrades[j].cami_paquet) noms.insert(d->entrades[j].cami_paquet);
    int resultat = 0;
    // The package is only written beside its name while the entries are stored: its existence stays.
    const COMPARACIO_FITXER comparacio = IniciaComparacioFitxer(paquet);
    uint32_t desti = abans, i = abans;
    for (; i < d->n_entrades; i++) {
        ENTRADA_QXZ &e = d->entrades[i];
        bool repetit = e.cami_paquet && noms.count(e.cami_paquet) > 0;
        int r = 1;
        if (!repetit && !EsElPaquet(e, paquet, comparacio)) {
            const uint32_t k = i - abans;
            if (e.referencies_pendents && diferida)
                r = DesaAmbCopia(&e, *diferida, d->seccions, [&](ENTRADA_QXZ *c) { return desa(c, k); }, desa_text);
            else
                r = desa(&e, k);
        }
        if (r == 1) {
            EsborraFitxerTreballEntrada(extret, carpeta, &e);
            AlliberaEntradaQXZ(&e);
            std::memset(&e, 0, sizeof e);
            continue;
        }
        if (r != 0) {
            resultat = 1;
            break;
        }
        if (e.cami_paquet) noms.insert(e.cami_paquet);
        if (desti != i) {
            d->entrades[desti] = e;
            std::memset(&e, 0, sizeof e);
        }
        desti++;
    }
    // After a failure the entries not reached keep their place after those kept, for their working files.
    for (; i < d->n_entrades; i++, desti++)
        if (desti != i) {
            d->entrades[desti] = d->entrades[i];
            std::memset(&d->entrades[i], 0, sizeof(ENTRADA_QXZ));
        }
    d->n_entrades = desti;
    // Whatever still reads the files is done before any working file goes.
    acaba();
    EsborraTreballsDes(d, abans, extret, carpeta);
    return resultat;
}

// Room-making and cleaning around the list of one call of AfegeixConjuntDadesADirectori.
struct LlistaLocal {
    LLISTA_FITXERS_CONJUNT_DADES l{};
    ~LlistaLocal() { AlliberaLlistaFitxersConjuntDades(&l); }
};

// The file name of a certification companion: the same path with its last character made "K".
std::string Companya(const char *cami)
{
    std::string c = cami;
    if (!c.empty()) c.back() = 'K';
    return c;
}

bool TeCompanya(const char *cami_paquet)
{
    return TeExtensioEmpaqueta(cami_paquet, {"pnt", "arc", "dbf", "img", "jpg", "jpeg", "sid", "jp2", "jpc", "j2c", "bmp",
                                    "shp", "tif", "tiff", "geotiff", "vec"});
}

// The kinds of file whose references the rewriter follows; a working copy is named only for them.
bool TeReferencies(const char *cami)
{
    return TeExtensioEmpaqueta(cami, {"qxm", "rel", "dsn", "dvp", "dva", "htm", "html", "dbf"});
}

// Which certification companions exist, by folder: each folder is listed once, and names are matched
// without regard to case, so that looking for the companions of thousands of files costs one listing of
// each folder. Only the names a companion can have (ending in "K", in either case) are listed: the others
// are not looked at one by one for their status.
class FitxersExistents {
  public:
    // Whether the companion of `cami` (the same path with its last character made "K") exists; the folder
    // and name are folded into buffers kept between calls, so that a look-up takes no memory of its own.
    bool ExisteixCompanya(const char *cami)
    {
        const size_t n = std::strlen(cami);
        if (n == 0) return false;
        // The last character becomes "K", so the companion's folder ends before it.
        size_t s = n - 1;
        while (s > 0 && !EsSeparador(cami[s - 1])) s--;
        carpeta_.assign(s == 0 ? "." : cami, s == 0 ? 1 : s - 1);
        clau_.resize(carpeta_.size());
        for (size_t i = 0; i < carpeta_.size(); i++) clau_[i] = MinusculaAmbAccents(carpeta_[i]);
        auto it = carpetes_.find(clau_);
        if (it == carpetes_.end()) it = carpetes_.emplace(clau_, Llista(carpeta_)).first;
        nom_.resize(n - s);
        for (size_t i = s; i + 1 < n; i++) nom_[i - s] = MinusculaAmbAccents(cami[i]);
        nom_.back() = MinusculaAmbAccents('K');
        return it->second.count(nom_) > 0;
    }

  private:
    static std::set<std::string> Llista(const std::string &carpeta)
    {
        std::set<std::string> noms;
        FITXER_TROBAT trobat;
        std::string patro = carpeta + "\\*K";
        for (int r = CercaPrimerFitxer(patro.c_str(), &trobat); r == 0; r = CercaSeguentFitxer(&trobat))
            if (!(trobat.atributs & FILE_ATTRIBUTE_DIRECTORY)) noms.insert(MinusculesAmbAccentsText(trobat.nom));
        TancaCercaFitxer(&trobat);
        return noms;
    }
    std::map<std::string, std::set<std::string>> carpetes_;
    std::string carpeta_, clau_, nom_;
};

// The folder and name of a member's relationships part: <folder>\_rels\<name>.rels.
std::string CamiRelacionsMembre(const char *cami_paquet)
{
    std::string c = cami_paquet;
    size_t s = c.find_last_of("\\/");
    std::string carpeta = s == std::string::npos ? std::string() : c.substr(0, s + 1);
    std::string nom = s == std::string::npos ? c : c.substr(s + 1);
    return carpeta + "_rels\\" + nom + ".rels";
}

// The old package of a dataset, extracted into a working folder: the list starts with its root member.
int ListaPaquetExtret(LLISTA_FITXERS_CONJUNT_DADES *l, const char *fitxer, char **carpeta,
                      PROGRES_DESCOMPRESSIO *progres, FUNCIO_PROGRES_QXZ funcio_progres, void *context,
                      FUNCIO_SOBREESCRIU_QXZ sobreescriu, intptr_t dada, FUNCIO_TRIA_DIRECTORI_QXZ tria)
{
    char *nom = DonaNomFitxerTemporal("QXZ", "");
    char absolut[kCamiEmpaqueta];
    if (!nom || !DonaCamiAbsolut(absolut, nom)) {
        std::free(nom);
        MostraMissatgeErrorId(MSG_NO_POT_CREAR_EMPAQUETA, fitxer);
        return 1;
    }
    std::free(nom);
    DIRECTORI_QXZ *extret = DescomprimeixFitxerQXZ(absolut, fitxer, UBICACIO_QXZ_DIRECTORI_COMU, 0, progres,
                                                    funcio_progres, context, sobreescriu, dada, tria);
    if (!extret) return 1;
    // Later removals stop at the temporary folder, the parent of the working folder.
    char temporal[kCamiEmpaqueta] = "";
    DonaDirectoriTemporal(temporal);
    *carpeta = DuplicaTextOAvisa(temporal);
    int resultat = *carpeta ? 0 : 1;
    for (uint32_t i = 0; resultat == 0 && i < extret->n_entrades; i++)
        if (extret->entrades[i].arrel && extret->entrades[i].fitxer_de_treball) {
            if (AfegeixFitxerLlista(l, extret->entrades[i].cami_disc, -1, RELACIO_CONJUNT_ALTRES) < 0) resultat = 1;
            break;
        }
    if (resultat == 0 && l->n == 0) {
        MostraMissatgeErrorId(MSG_SENSE_ARREL, fitxer);
        EsborraFitxersDirectoriQXZ(extret, *carpeta);
        resultat = 1;
    }
    for (uint32_t i = 0; resultat == 0 && i < extret->n_entrades; i++) {
        const ENTRADA_QXZ &e = extret->entrades[i];
        if (!e.fitxer_de_treball || CercaFitxerLlista(l, e.cami_disc) >= 0) continue;
        if (AfegeixFitxerLlista(l, e.cami_disc, -1, RELACIO_CONJUNT_ALTRES) < 0) resultat = 1;
    }
    if (resultat != 0 && *carpeta) EsborraFitxersDirectoriQXZ(extret, *carpeta);
    AlliberaDirectoriQXZ(extret);
    return resultat;
}

} // namespace

char *DonaCarpetaBasePaquet(const char *base, int *mode, const char *const *noms, int32_t n)
{
    if (*mode == NOM_PAQUET_CARPETA_BASE && (!base || !base[0])) *mode = NOM_PAQUET_CARPETA_COMUNA;
    if (*mode == NOM_PAQUET_ABSOLUT) return nullptr;
    if (*mode == NOM_PAQUET_CARPETES_USUARI && base && base[0]) return DuplicaTextOAvisa(base);
    char comuna[kCamiEmpaqueta];
    bool te_comuna = n > 0 && DonaCarpetaComunaFitxers(comuna, noms, n, 0) != nullptr;
    // Files that share no more than a drive or the root with the main file do not make the root the
    // dataset's folder: the main file's folder is, and they are outside it.
    char buffer_arrel[kCamiEmpaqueta];
    const char *arrel = te_comuna ? DonaArrelCami(buffer_arrel, comuna) : nullptr;
    if (arrel && arrel[0] && std::strlen(comuna) <= std::strlen(arrel) + 1) {
        char carpeta_principal[kCamiEmpaqueta];
        ExtreuDirectori(carpeta_principal, sizeof carpeta_principal, noms[0]);
        if (std::strlen(carpeta_principal) > std::strlen(comuna))
            CopiaCadenaAcotada(comuna, carpeta_principal, sizeof comuna);
    }
    if (*mode == NOM_PAQUET_CARPETA_BASE) {
        if (!te_comuna) return nullptr;
        if (_stricmp(comuna, base) != 0 && !EsCamiDinsCarpetaText(comuna, base)) {
            MostraMissatgeErrorId(MSG_CAMI_REFERENCIA, comuna);
            return DuplicaTextOAvisa(comuna);
        }
        return DuplicaTextOAvisa(base);
    }
    return te_comuna ? DuplicaTextOAvisa(comuna) : nullptr;
}

void EsborraFitxerTreballEntrada(int extret, const char *carpeta, ENTRADA_QXZ *e)
{
    if (!e || !e->cami_disc) return;
    if (extret) {
        TreuAtributsFitxer(e->cami_disc);
        EsborraFitxerIDirectorisBuits(e->cami_disc, carpeta);
    } else if (e->fitxer_de_treball) {
        TreuAtributsFitxer(e->cami_disc);
        EsborraFitxer(e->cami_disc);
    }
    e->fitxer_de_treball = 0;
}

namespace {

// The dataset's file list: the members of an old package extracted into a working folder, the files a
// dataset file names (or a spatial database layer imports), or only the file itself. 0, or 1 when the list
// cannot be had whole.
int LlistaFitxersDelConjunt(LLISTA_FITXERS_CONJUNT_DADES *l, DIRECTORI_QXZ *d, const char *fitxer,
                            const ENTRADA_QXZ *entrada_font, uint32_t flags, int *extret, char **carpeta,
                            PROGRES_DESCOMPRESSIO *progres, FUNCIO_PROGRES_QXZ funcio_progres, void *context,
                            FUNCIO_SOBREESCRIU_QXZ sobreescriu, intptr_t dada, FUNCIO_TRIA_DIRECTORI_QXZ tria)
{
    // The rasters of one folder share what the REL search learns of it while the list is built.
    AmbitCercaREL ambit_rel;
    if (fitxer && TeExtensioEmpaqueta(fitxer, {"qxz"})) {
        *extret = 1;
        return ListaPaquetExtret(l, fitxer, carpeta, progres, funcio_progres, context, sobreescriu, dada, tria) != 0 ? 1 : 0;
    }
    char absolut[kCamiEmpaqueta];
    if (!DonaCamiAbsolut(absolut, fitxer ? fitxer : entrada_font->cami_disc)) return 1;
    l->variables = d->seccions;
    l->flags = flags;
    int r;
    if (fitxer && (flags & (EMPAQUETA_CONJUNT | EMPAQUETA_CONJUNT_SENSE_MAPA))) {
        int32_t principal = -1;
        if ((flags & EMPAQUETA_BD_ESPACIAL) && TeExtensioEmpaqueta(absolut, {"rel"}) && EsCapaDeGeoDatabaseSDE(absolut))
            r = ImportaCapaBDEspacial(l, absolut, nullptr, -1, RELACIO_CONJUNT_ALTRES, 1, &principal, nullptr);
        else if ((flags & EMPAQUETA_BD_ESPACIAL) && TeExtensioEmpaqueta(absolut, {"rel"}) && EsCapaDeGeoDatabaseODBC_SDO(absolut))
            r = ImportaCapaBDEspacial(l, absolut, nullptr, -1, RELACIO_CONJUNT_ALTRES, 0, &principal, nullptr);
        else
            r = AfegeixFitxerConjuntDades(l, absolut, -1, RELACIO_CONJUNT_CAP);
    } else {
        r = AfegeixFitxerLlista(l, absolut, -1, RELACIO_CONJUNT_ALTRES) < 0 ? 1 : 0;
    }
    // A dataset whose files nest deeper than the collectors follow would be packed incomplete.
    return r != 0 || l->massa_profund ? 1 : 0;
}

// What the list's files are packed as: each one's path in the package (one after another with their
// terminators, no string of its own each), and whether its certification companion exists.
struct NomsEntradesPaquet {
    std::string noms;
    std::vector<size_t> inici;
    std::vector<bool> amb_companya;
    uint32_t companyes = 0;
    const char *Nom(int32_t j) const { return noms.data() + inici[size_t(j)]; }
};

// Names every list file in the package by the mode, and records in the rewriting rule which member each
// packed file (and each companion) becomes and which files come from outside the dataset's folder. 0 or 1.
int NomenaEntradesPaquet(const LLISTA_FITXERS_CONJUNT_DADES *l, int mode, const char *base, ReescripturaDiferida *reescriptura,
                         NomsEntradesPaquet *noms)
{
    const int32_t n_llista = l->n;
    std::vector<char> cami_paquet(kCamiEmpaqueta);
    FitxersExistents existents;
    noms->amb_companya.assign(size_t(n_llista), false);
    noms->inici.resize(size_t(n_llista));
    reescriptura->membres.Reserva(size_t(n_llista));
    for (int32_t j = 0; j < n_llista; j++) {
        const char *disc = l->substituts[j] ? l->substituts[j] : l->noms[j];
        bool fora = false;
        if (!NomDinsPaquet(cami_paquet.data(), l->noms[j], mode, base, &fora)) return 1;
        noms->inici[size_t(j)] = noms->noms.size();
        noms->noms.append(cami_paquet.data(), std::strlen(cami_paquet.data()) + 1);
        reescriptura->membres.Afegeix(ClauCamiLlista(l->noms[j]), cami_paquet.data());
        if (fora) {
            char net[kCamiEmpaqueta];
            NomSensePujades(net, l->noms[j]);
            reescriptura->fora.emplace_back(net, cami_paquet.data());
        }
        const bool amb_companya = TeCompanya(cami_paquet.data()) && existents.ExisteixCompanya(disc);
        noms->amb_companya[size_t(j)] = amb_companya;
        if (amb_companya) {
            noms->companyes++;
            reescriptura->membres.Afegeix(ClauCamiLlista(Companya(l->noms[j]).c_str()), Companya(cami_paquet.data()));
        }
    }
    return 0;
}

// The references of an entry rewritten into a working copy, which then stands for the file; a file none of
// whose references changes is stored as it is. 0, or 1 after a failure.
int ReescriuReferenciesEntrada(ENTRADA_QXZ *e, DIRECTORI_QXZ *d, ReescripturaDiferida *reescriptura, int extret,
                               const char *carpeta)
{
    char *copia = nullptr;
    const int r = ReubicaReferenciesACopiaTemporal(&copia, e->cami_disc, reescriptura, d->seccions, ReubicaReferenciaAMembre);
    if (r > 0) return 1;
    if (r != 0) return 0;
    EsborraFitxerTreballEntrada(extret, carpeta, e);
    std::free(e->cami_disc);
    e->cami_disc = copia;
    e->fitxer_de_treball = 1;
    return 0;
}

// One entry per list file, in list order, then one per companion the list did not hold already; each
// companion joins the list as its file's child. With a dataset file the files with references are
// rewritten now, or, with `diferida`, only marked to be rewritten as they are stored. 0 or 1.
int AfegeixEntradesDeLaLlista(DIRECTORI_QXZ *d, LLISTA_FITXERS_CONJUNT_DADES *l, const NomsEntradesPaquet &noms,
                              const char *fitxer, int tipus_ubicacio, int extret, const char *carpeta,
                              ReescripturaDiferida *reescriptura, bool diferida)
{
    const int32_t n_llista = l->n;
    std::vector<std::pair<std::string, std::string>> companyes_trobades;
    if (!FesLlocEntrades(d, uint32_t(n_llista) + noms.companyes)) return 1;
    for (int32_t j = 0; j < n_llista; j++) {
        const bool substitut = l->substituts[j] != nullptr;
        char *disc = DuplicaTextOAvisa(substitut ? l->substituts[j] : l->noms[j]);
        char *paquet = disc ? DuplicaTextOAvisa(noms.Nom(j)) : nullptr;
        if (!paquet) {
            std::free(disc);
            return 1;
        }
        ENTRADA_QXZ *e = NovaEntrada(d, disc, paquet, tipus_ubicacio, substitut && !extret);
        // A companion joins the list as this file's child; one the list already holds is its own entry.
        if (noms.amb_companya[size_t(j)]) {
            std::string nom = Companya(l->noms[j]);
            int32_t k = CercaFitxerLlista(l, nom.c_str());
            if (k >= 0) {
                if (AfegeixRelacioLlista(l, j, k, RELACIO_CONJUNT_CERTIFICACIO) != 0) return 1;
            } else {
                if (AfegeixFitxerLlista(l, nom.c_str(), j, RELACIO_CONJUNT_CERTIFICACIO) < 0) return 1;
                companyes_trobades.push_back({Companya(e->cami_disc), Companya(e->cami_paquet)});
            }
        }
        if (!fitxer || !TeReferencies(e->cami_disc)) continue;
        if (diferida) e->referencies_pendents = 1;
        else if (ReescriuReferenciesEntrada(e, d, reescriptura, extret, carpeta)) return 1;
    }
    // The companions follow the list's files, in the order the list took them.
    for (const auto &[disc, nom] : companyes_trobades) {
        char *c_disc = DuplicaTextOAvisa(disc.c_str());
        char *c_nom = c_disc ? DuplicaTextOAvisa(nom.c_str()) : nullptr;
        if (!c_nom) {
            std::free(c_disc);
            return 1;
        }
        NovaEntrada(d, c_disc, c_nom, tipus_ubicacio, false);
    }
    return 0;
}

// The thumbnail member: one the main program makes from the list's first file (none when it cannot), or
// the file given (none when it is empty). 0 or 1.
int AfegeixMiniaturaPaquet(DIRECTORI_QXZ *d, const LLISTA_FITXERS_CONJUNT_DADES *l, const char *miniatura, int tipus_ubicacio)
{
    if (!miniatura) {
        char *jpeg = DonaNomFitxerTemporal("OPC!", ".JPEG");
        if (jpeg && DemanaMiniaturaAlPrograma(jpeg, l->noms[0]) == 0) {
            char *nom = DuplicaTextOAvisa("qxzProps\\thumbnail.jpeg");
            if (!nom) {
                EsborraFitxer(jpeg);
                std::free(jpeg);
                return 1;
            }
            NovaEntrada(d, jpeg, nom, tipus_ubicacio, true);
        } else if (jpeg) {
            EsborraFitxer(jpeg);
            std::free(jpeg);
        }
    } else if (miniatura[0]) {
        char *disc = DuplicaTextOAvisa(miniatura);
        char *nom = disc ? DuplicaTextOAvisa("qxzProps\\thumbnail.jpeg") : nullptr;
        if (!nom) {
            std::free(disc);
            return 1;
        }
        NovaEntrada(d, disc, nom, tipus_ubicacio, false);
    }
    return 0;
}

// The OPC parts that describe the package (content types, the package's and each member's relationships,
// the core properties) and its thumbnail, after the list's entries from `primera` on. 0 or 1.
int AfegeixPartsOPCPaquet(DIRECTORI_QXZ *d, LLISTA_FITXERS_CONJUNT_DADES *l, uint32_t primera, const char *autor,
                          const char *miniatura, int tipus_ubicacio)
{
    if (AgrupaRelacionsLlista(l) != 0) return 1;
    int32_t amb_relacions = 0;
    for (int32_t j = 0; j < l->n; j++)
        if (l->n_relacions[j] > 0) amb_relacions++;
    if (!FesLlocEntrades(d, 4 + uint32_t(amb_relacions))) return 1;
    std::vector<const char *> noms;
    for (int32_t j = 0; j < l->n; j++) noms.push_back(d->entrades[primera + uint32_t(j)].cami_paquet);
    std::string arrel = d->entrades[0].cami_paquet ? d->entrades[0].cami_paquet : "";
    if (!AfegeixPartOPC(d, "[Content_Types].xml", tipus_ubicacio,
                        [&](const char *f) { return EscriuTipusContingutOPC(f, noms.data(), uint32_t(noms.size())); }))
        return 1;
    if (!AfegeixPartOPC(d, "_rels\\.rels", tipus_ubicacio, [&](const char *f) { return EscriuRelacionsPaquetOPC(f, arrel.c_str()); }))
        return 1;
    // The entries of the list are copied aside: adding parts may move the array.
    std::vector<ENTRADA_QXZ> membres(d->entrades + primera, d->entrades + primera + l->n);
    for (int32_t j = 0; j < l->n; j++) {
        if (l->n_relacions[j] == 0) continue;
        std::string cami = CamiRelacionsMembre(membres[size_t(j)].cami_paquet);
        if (!AfegeixPartOPC(d, cami.c_str(), tipus_ubicacio,
                            [&](const char *f) { return EscriuRelacionsArrelOPC(f, l, membres.data(), j); }))
            return 1;
    }
    if (!AfegeixPartOPC(d, "qxzProps\\core.xml", tipus_ubicacio, [&](const char *f) {
            PROPIETATS_NUCLI_QXZ p;
            OmplePropietatsDeLlista(&p, l, autor);
            int r = EscriuPropietatsNucliOPC(f, &p);
            AlliberaPropietatsNucli(&p);
            return r;
        }))
        return 1;
    return AfegeixMiniaturaPaquet(d, l, miniatura, tipus_ubicacio);
}

// With `diferida`, files with references are only marked and their copies are made as they are stored.
int AfegeixConjuntDadesADirectoriIntern(DIRECTORI_QXZ *d, const char *fitxer, const ENTRADA_QXZ *entrada_font,
                                        const char *autor, int mode, const char *base_donada, int tipus_ubicacio,
                                        int *extret, char **carpeta, const char *miniatura, uint32_t flags,
                                        PROGRES_DESCOMPRESSIO *progres, FUNCIO_PROGRES_QXZ funcio_progres,
                                        void *context, FUNCIO_SOBREESCRIU_QXZ sobreescriu, intptr_t dada,
                                        FUNCIO_TRIA_DIRECTORI_QXZ tria, ReescripturaDiferida *diferida)
{
    *extret = 0;
    *carpeta = nullptr;
    if (!d || (!fitxer && (!entrada_font || !entrada_font->cami_disc))) return 1;
    LlistaLocal local;
    LLISTA_FITXERS_CONJUNT_DADES *l = &local.l;
    // The collectors ask about the same files many times (a table, its REL, the files they name).
    AmbitAccesFitxers accessos;
    if (LlistaFitxersDelConjunt(l, d, fitxer, entrada_font, flags, extret, carpeta, progres, funcio_progres, context,
                                sobreescriu, dada, tria))
        return 1;
    if (l->n == 0) return 0;

    char *base = DonaCarpetaBasePaquet(base_donada, &mode, l->noms, l->n);
    struct AlliberaBase {
        char *b;
        ~AlliberaBase() { std::free(b); }
    } allibera_base{base};
    // Without a caller's record (the entries rewritten here at once) the rule's record is this call's.
    ReescripturaDiferida propia;
    ReescripturaDiferida *reescriptura = diferida ? diferida : &propia;
    reescriptura->base = base ? base : "";
    reescriptura->amb_base = base != nullptr;
    reescriptura->mode = mode;

    NomsEntradesPaquet noms;
    if (NomenaEntradesPaquet(l, mode, base, reescriptura, &noms)) return 1;
    const uint32_t primera = d->n_entrades;
    if (AfegeixEntradesDeLaLlista(d, l, noms, fitxer, tipus_ubicacio, *extret, *carpeta, reescriptura, diferida != nullptr))
        return 1;
    if (flags & EMPAQUETA_PARTS_OPC) return AfegeixPartsOPCPaquet(d, l, primera, autor, miniatura, tipus_ubicacio);
    return 0;
}

} // namespace

int AfegeixConjuntDadesADirectori(DIRECTORI_QXZ *d, const char *fitxer, const ENTRADA_QXZ *entrada_font,
                                  const char *autor, int mode, const char *base_donada, int tipus_ubicacio,
                                  int *extret, char **carpeta, const char *miniatura, uint32_t flags,
                                  PROGRES_DESCOMPRESSIO *progres, FUNCIO_PROGRES_QXZ funcio_progres, void *context,
                                  FUNCIO_SOBREESCRIU_QXZ sobreescriu, intptr_t dada, FUNCIO_TRIA_DIRECTORI_QXZ tria)
{
    return AfegeixConjuntDadesADirectoriIntern(d, fitxer, entrada_font, autor, mode, base_donada, tipus_ubicacio,
                                               extret, carpeta, miniatura, flags, progres, funcio_progres, context,
                                               sobreescriu, dada, tria, nullptr);
}

namespace {

using FitxersFora = std::vector<std::pair<std::string, std::string>>;

// The closing report of a packing that took files from outside the dataset's folder: which, and under what
// names, so that nothing goes into a package unseen.
void InformaFitxersFora(const FitxersFora &fora)
{
    if (fora.empty()) return;
    std::string llista;
    for (const auto &[fitxer, nom] : fora) llista += fitxer + " -> " + nom + "\n";
    MostraMissatgeInformacio(FormataMissatge(MSG_FITXERS_FORA, llista.c_str()).c_str());
}

// Both containers add a dataset alike: its entries built under the scopes that the collectors and the
// rewrite share, then stored by `desa` (given the count of entries before, the extraction flag and folder,
// and the deferred rewrites); when they cannot be built, the working files made for them are removed.
template <typename Desa>
int AfegeixIDesaConjunt(DIRECTORI_QXZ *d, const char *fitxer, const ENTRADA_QXZ *entrada_font, const char *autor,
                        int mode, const char *base, int tipus_ubicacio, const char *miniatura, uint32_t flags,
                        PROGRES_DESCOMPRESSIO *progres, FUNCIO_PROGRES_QXZ funcio_progres, void *context,
                        FUNCIO_SOBREESCRIU_QXZ sobreescriu, intptr_t dada, FUNCIO_TRIA_DIRECTORI_QXZ tria,
                        FitxersFora *fora, Desa &&desa)
{
    // The references rewritten while storing name the files the collectors have just asked about.
    AmbitAccesFitxers accessos;
    // The files of a dataset were mostly written together: the zone is asked about once for their dates.
    AmbitTempsLocal temps;
    // The tables, RELs and maps the collectors read whole are rewritten from those texts, within a quarter of
    // the packing's memory budget; the zip read-ahead holds no more than what they leave of it.
    AmbitTextsFitxers textos(kPressupostAvancZipQXZ / 4);
    // The drive mapping cannot change while a packing reads its profiles: it is asked once.
    AmbitLecturaINI lectura;
    const uint32_t abans = d->n_entrades;
    int extret = 0;
    char *carpeta = nullptr;
    ReescripturaDiferida diferida;
    int r = AfegeixConjuntDadesADirectoriIntern(d, fitxer, entrada_font, autor, mode, base, tipus_ubicacio, &extret,
                                                &carpeta, miniatura, flags, progres, funcio_progres, context,
                                                sobreescriu, dada, tria, &diferida);
    if (r == 0)
        r = desa(abans, extret, carpeta, diferida);
    else
        EsborraTreballsDes(d, abans, extret, carpeta);
    std::free(carpeta);
    if (r == 0) fora->insert(fora->end(), diferida.fora.begin(), diferida.fora.end());
    return r;
}

int AfegeixConjuntDadesAZipIntern(void *zip, const char *paquet, DIRECTORI_QXZ *d, const char *fitxer,
                                  const char *autor, int mode, const char *base, int tipus_ubicacio, void *buffer,
                                  uint32_t mida_buffer, const char *miniatura, uint32_t flags,
                                  PROGRES_DESCOMPRESSIO *progres, FUNCIO_PROGRES_QXZ funcio_progres, void *context,
                                  FUNCIO_SOBREESCRIU_QXZ sobreescriu, intptr_t dada, FUNCIO_TRIA_DIRECTORI_QXZ tria,
                                  FitxersFora *fora)
{
    return AfegeixIDesaConjunt(
        d, fitxer, nullptr, autor, mode, base, tipus_ubicacio, miniatura, flags, progres, funcio_progres, context,
        sobreescriu, dada, tria, fora,
        [&](uint32_t abans, int extret, const char *carpeta, ReescripturaDiferida &diferida) {
            AVANC_ZIP_QXZ *avanc = IniciaAvancZipQXZ(d->entrades + abans, d->n_entrades - abans,
                                                     kPressupostAvancZipQXZ - AmbitTextsFitxers::Retingut());
            return DesaEntrades(d, abans, paquet, extret, carpeta, [&](ENTRADA_QXZ *e, uint32_t k) {
                if (AfegeixFitxerZipAvancat(e, k, avanc, zip, buffer, mida_buffer, progres, funcio_progres) == 0)
                    return 0;
                // A file that can be read and still was not stored means the package itself cannot be written.
                AmbitAccesFitxers::Oblida(e->cami_disc);
                return AccesFitxer(e->cami_disc, 4) == 0 ? 2 : 1;
            }, [&]() {
                AcabaAvancZipQXZ(avanc);
                avanc = nullptr;
            }, &diferida, [&](ENTRADA_QXZ *e, const std::string &text, bool amb_data) {
                // The rewritten text goes straight into the package; only a failure to write it fails the package.
                return AfegeixTextZipAvancat(e, text.data(), text.size(), avanc, zip, progres, funcio_progres,
                                             amb_data ? 1 : 0) == 0
                           ? 0
                           : 2;
            });
        });
}

int AfegeixConjuntDadesAQXZIntern(FILE *f, const char *paquet, DIRECTORI_QXZ *d, const char *fitxer,
                                  FILE *paquet_font, const ENTRADA_QXZ *entrada_font, const char *autor, int mode,
                                  const char *base, int tipus_ubicacio, int nivell, const char *miniatura,
                                  uint32_t flags, PROGRES_DESCOMPRESSIO *progres, FUNCIO_PROGRES_QXZ funcio_progres,
                                  void *context, FUNCIO_SOBREESCRIU_QXZ sobreescriu, intptr_t dada,
                                  FUNCIO_TRIA_DIRECTORI_QXZ tria, FitxersFora *fora)
{
    return AfegeixIDesaConjunt(
        d, fitxer, entrada_font, autor, mode, base, tipus_ubicacio, miniatura, flags, progres, funcio_progres,
        context, sobreescriu, dada, tria, fora,
        [&](uint32_t abans, int extret, const char *carpeta, ReescripturaDiferida &diferida) {
            return DesaEntrades(d, abans, paquet, extret, carpeta, [&](ENTRADA_QXZ *e, uint32_t) {
                // The source's compressed data serve only the entry made from the source's own file.
                const ENTRADA_QXZ *font = entrada_font && !fitxer && e->cami_disc && entrada_font->cami_disc &&
                                                  !e->fitxer_de_treball &&
                                                  EsMateixFitxer(e->cami_disc, entrada_font->cami_disc, 0, nullptr) == 1
                                              ? entrada_font
                                              : nullptr;
                return AfegeixEntradaDePaquetQXZ(e, f, nivell, font, font ? paquet_font : nullptr, progres, funcio_progres);
            }, []() {}, &diferida);
        });
}

} // namespace

int AfegeixConjuntDadesAZip(void *zip, const char *paquet, DIRECTORI_QXZ *d, const char *fitxer, const char *autor,
                            int mode, const char *base, int tipus_ubicacio, void *buffer, uint32_t mida_buffer,
                            const char *miniatura, uint32_t flags, PROGRES_DESCOMPRESSIO *progres,
                            FUNCIO_PROGRES_QXZ funcio_progres, void *context, FUNCIO_SOBREESCRIU_QXZ sobreescriu,
                            intptr_t dada, FUNCIO_TRIA_DIRECTORI_QXZ tria)
{
    FitxersFora fora;
    int r = AfegeixConjuntDadesAZipIntern(zip, paquet, d, fitxer, autor, mode, base, tipus_ubicacio, buffer,
                                          mida_buffer, miniatura, flags, progres, funcio_progres, context,
                                          sobreescriu, dada, tria, &fora);
    InformaFitxersFora(fora);
    return r;
}

int AfegeixConjuntDadesAQXZ(FILE *f, const char *paquet, DIRECTORI_QXZ *d, const char *fitxer, FILE *paquet_font,
                            const ENTRADA_QXZ *entrada_font, const char *autor, int mode, const char *base,
                            int tipus_ubicacio, int nivell, const char *miniatura, uint32_t flags,
                            PROGRES_DESCOMPRESSIO *progres, FUNCIO_PROGRES_QXZ funcio_progres, void *context,
                            FUNCIO_SOBREESCRIU_QXZ sobreescriu, intptr_t dada, FUNCIO_TRIA_DIRECTORI_QXZ tria)
{
    FitxersFora fora;
    int r = AfegeixConjuntDadesAQXZIntern(f, paquet, d, fitxer, paquet_font, entrada_font, autor, mode, base,
                                          tipus_ubicacio, nivell, miniatura, flags, progres, funcio_progres, context,
                                          sobreescriu, dada, tria, &fora);
    InformaFitxersFora(fora);
    return r;
}

int EmpaquetaConjuntDades(const char *paquet, const char *fitxer, const char *autor, int mode, const char *base,
                          int tipus_ubicacio, int nivell, const char *miniatura, uint32_t flags,
                          SECCIONS_QXZ *seccions, PROGRES_DESCOMPRESSIO *progres, FUNCIO_PROGRES_QXZ funcio_progres,
                          void *context, FUNCIO_SOBREESCRIU_QXZ sobreescriu, intptr_t dada,
                          FUNCIO_TRIA_DIRECTORI_QXZ tria)
{
    if (!paquet || !fitxer) return 1;
    auto *d = static_cast<DIRECTORI_QXZ *>(std::calloc(1, sizeof(DIRECTORI_QXZ)));
    if (!d) {
        MostraErrorMancaMemoria();
        return 1;
    }
    // The sections stay the caller's: the directory borrows them and gives them back before its release.
    d->versio_major = 4;
    d->versio_menor = seccions ? 1 : 0;
    d->seccions = seccions;
    d->offset_directori = 0xFFFFFFFFu;

    // The package is written beside its path and renamed over it once whole.
    char treball[kCamiEmpaqueta + 64];
    FILE *f = ObreFitxerAlCostat(paquet, treball, sizeof treball);
    if (!f) {
        MostraMissatgeErrorId(MSG_NO_POT_CREAR_EMPAQUETA, paquet);
        d->seccions = nullptr;
        AlliberaDirectoriQXZ(d);
        return 1;
    }
    int resultat = 1;
    FitxersFora fora;
    if (EsPaquetZip(paquet)) {
        std::fclose(f);
        void *zip = ObreEscripturaZipQXZ(treball);
        void *buffer = zip ? std::malloc(kBlocEmpaqueta) : nullptr;
        if (!zip) {
            MostraMissatgeErrorId(MSG_NO_POT_CREAR_EMPAQUETA, paquet);
        } else if (!buffer) {
            MostraErrorMancaMemoria();
        } else {
            resultat = AfegeixConjuntDadesAZipIntern(zip, paquet, d, fitxer, autor, mode, base, tipus_ubicacio,
                                                     buffer, kBlocEmpaqueta, miniatura, flags, progres, funcio_progres,
                                                     context, sobreescriu, dada, tria, &fora);
        }
        std::free(buffer);
        // The central directory is written on closing: a failure there leaves no usable package.
        if (zip && zipClose(zip, nullptr) != ZIP_OK && resultat == 0) {
            MostraMissatgeErrorId(MSG_ERROR_ESCRIPTURA_EMPAQUETA, paquet);
            resultat = 1;
        }
    } else {
        if (_fseeki64(f, 40, SEEK_SET) != 0) {
            MostraMissatgeErrorId(MSG_ERROR_ESCRIPTURA_EMPAQUETA, paquet);
        } else {
            resultat = AfegeixConjuntDadesAQXZIntern(f, paquet, d, fitxer, nullptr, nullptr, autor, mode, base,
                                                     tipus_ubicacio, nivell, miniatura, flags, progres,
                                                     funcio_progres, context, sobreescriu, dada, tria, &fora);
            if (resultat == 0 && d->n_entrades > 0) d->entrades[0].arrel = 1;
            if (resultat == 0 && EscriuDirectoriQXZ(f, d) != 0) resultat = 1;
        }
        bool tancat = std::fclose(f) == 0;
        if (resultat == 0 && !tancat) {
            MostraMissatgeErrorId(MSG_ERROR_ESCRIPTURA_EMPAQUETA, paquet);
            resultat = 1;
        }
    }
    if (resultat == 0 && SubstitueixFitxer(paquet, treball) != 0) {
        MostraMissatgeErrorId(MSG_ERROR_ESCRIPTURA_EMPAQUETA, paquet);
        resultat = 1;
    } else if (resultat != 0) {
        EsborraFitxer(treball);
    }
    d->seccions = nullptr;
    AlliberaDirectoriQXZ(d);
    if (resultat == 0) InformaFitxersFora(fora);
    return resultat;
}

int EmpaquetaPatroFitxers(const PATRO_EMPAQUETA_QXZ *p)
{
    if (!p || !p->paquet || !p->patro) return 1;
    char **fitxers = nullptr;
    uint32_t n = 0;
    if (AfegeixFitxersALlista(&fitxers, &n, p->patro, p->recursiu) != 0) {
        AlliberaLlistaCadenesSeparades(fitxers, n);
        return 1;
    }
    // The package itself, when the pattern matches it, is never packed.
    for (uint32_t i = 0; i < n;) {
        if (EsMateixFitxer(fitxers[i], p->paquet, 0, nullptr) == 1) {
            std::free(fitxers[i]);
            std::memmove(fitxers + i, fitxers + i + 1, size_t(n - i - 1) * sizeof *fitxers);
            n--;
        } else {
            i++;
        }
    }
    if (n == 0) {
        std::string t = FormataMissatge(MSG_CAP_FITXER_PATRO, p->patro);
        std::string t2 = FormataMissatge(MSG_AFEGEIX_TOTS);
        MostraMissatgeError((t + "\n" + t2).c_str());
        AlliberaLlistaCadenesSeparades(fitxers, n);
        return 1;
    }
    if (p->mode < 0 || p->mode > 3) {
        MostraMissatgeErrorId(MSG_ERROR_INESPERAT, 4801L, "..\\..\\..\\..\\..\\include\\qxz\\qxz.c");
        AlliberaLlistaCadenesSeparades(fitxers, n);
        return 1;
    }
    int mode = p->mode;
    char *base = DonaCarpetaBasePaquet(p->base, &mode, fitxers, int32_t(n));
    bool opc = p->miniatura && p->miniatura[0];
    auto *d = static_cast<DIRECTORI_QXZ *>(std::calloc(1, sizeof(DIRECTORI_QXZ)));
    int resultat = d && FesLlocEntrades(d, n + (opc ? 4 : 0)) ? 0 : 1;
    if (d) {
        d->versio_major = 1;
        d->offset_directori = 0xFFFFFFFFu;
    } else {
        MostraErrorMancaMemoria();
    }
    std::vector<char> nom(kCamiEmpaqueta);
    FitxersFora fora;
    for (uint32_t i = 0; resultat == 0 && i < n; i++) {
        bool es_fora = false;
        if (!NomDinsPaquet(nom.data(), fitxers[i], mode, base, &es_fora)) resultat = 1;
        else if (es_fora) {
            char net[kCamiEmpaqueta];
            NomSensePujades(net, fitxers[i]);
            fora.emplace_back(net, nom.data());
        }
        char *paquet = resultat == 0 ? DuplicaTextOAvisa(nom.data()) : nullptr;
        if (!paquet) {
            resultat = 1;
            break;
        }
        NovaEntrada(d, fitxers[i], paquet, p->tipus_ubicacio, false);
        fitxers[i] = nullptr;
    }
    if (resultat == 0 && opc) {
        std::vector<const char *> noms;
        for (uint32_t i = 0; i < d->n_entrades; i++) noms.push_back(d->entrades[i].cami_paquet);
        std::string arrel = d->entrades[0].cami_paquet;
        PROPIETATS_NUCLI_QXZ buides{};
        bool be = AfegeixPartOPC(d, "[Content_Types].xml", p->tipus_ubicacio, [&](const char *f) {
                      return EscriuTipusContingutOPC(f, noms.data(), uint32_t(noms.size()));
                  }) &&
                  AfegeixPartOPC(d, "_rels\\.rels", p->tipus_ubicacio,
                                 [&](const char *f) { return EscriuRelacionsPaquetOPC(f, arrel.c_str()); }) &&
                  AfegeixPartOPC(d, "qxzProps\\core.xml", p->tipus_ubicacio,
                                 [&](const char *f) { return EscriuPropietatsNucliOPC(f, &buides); });
        char *disc = be ? DuplicaTextOAvisa(p->miniatura) : nullptr;
        char *cami = disc ? DuplicaTextOAvisa("qxzProps\\thumbnail.jpeg") : nullptr;
        if (cami) {
            NovaEntrada(d, disc, cami, p->tipus_ubicacio, false);
        } else {
            std::free(disc);
            resultat = 1;
        }
    }
    AlliberaLlistaCadenesSeparades(fitxers, n);
    std::free(base);
    if (resultat == 0 && EscriuPaquet(p->paquet, d, p->nivell, p->progres, p->funcio_progres) != 0) resultat = 1;
    if (d) {
        EsborraTreballsDes(d, 0, 0, nullptr);
        AlliberaDirectoriQXZ(d);
    }
    if (resultat == 0) InformaFitxersFora(fora);
    return resultat;
}
