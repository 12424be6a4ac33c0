// Path variables and the relocation rules of file references. Packing marks each reference ('*' relative
// to the file that holds it, '?' absolute) or puts a path variable in its place; unpacking takes the mark
// off and points the reference at the extracted file, or resolves its variable on this machine. Whatever
// unpacking writes names a file inside the folder the package went into: the package was written by
// someone else, and its references must not lead the program out of that folder.
#include "qxz/reubica.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>

#include "general/LecQXPar.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/fitxer.h"
#include "general/fitxpar.h"
#include "general/htmltext.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/ordres.h"
#include "general/stb.h"
#include "qxz/camidisc.h"
#include "qxz/extreu.h"

namespace {

const size_t kCamiReubica = 260;
const char *const kAbsentParametres = "@#&%$@#&%$";

std::string Ext(const char *cami, bool fins_coixinet)
{
    std::string s = cami;
    if (fins_coixinet) {
        size_t h = s.find('#');
        if (h != std::string::npos) s.resize(h);
    }
    char e[8];
    DonaExtensioFitxer(e, sizeof e, s.c_str());
    return e;
}

void CopiaReubica(char *desti, const char *font) { CopiaCadenaAcotada(desti, font, kCamiReubica); }

std::string CarpetaReubica(const char *fitxer)
{
    char c[kCamiReubica];
    ExtreuDirectori(c, sizeof c, fitxer ? fitxer : "");
    return c;
}

// The cleaned form of a reference as the rules compare it.
std::string Neta(const char *ref)
{
    std::string v;
    for (const char *p = ref; *p; p++)
        if (*p != '"' && *p != '\r' && *p != '\n') v += *p;
    size_t a = v.find_first_not_of(" \t"), b = v.find_last_not_of(" \t");
    return a == std::string::npos ? std::string() : v.substr(a, b - a + 1);
}

// Resolves the reference against the file that holds it and puts a variable in; false when it names no
// readable file and lies in no variable's folder. *variable tells whether a variable went in.
bool ResolPerPaquet(char *c, const char *referencia, const char *fitxer, SECCIONS_QXZ *seccions, bool *variable)
{
    CopiaReubica(c, referencia);
    int r = ResolReferenciaFitxer(c, fitxer, nullptr);
    *variable = PosaVariableCami(c, seccions) != 0;
    return r == 0 || *variable;
}

// A variable's name is a plain identifier: anything else is not looked up in the environment.
bool EsNomVariableSegur(const std::string &nom)
{
    if (nom.empty()) return false;
    for (char c : nom)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

// The folders of the open scope found free of links (AmbitCarpetesSenseEnllacos), or null.
thread_local std::unordered_set<std::string> *g_carpetes_sense_enllacos = nullptr;

// True when no existing step of the path below the folder is a link: a link leads wherever it points.
bool SenseEnllacosSota(const std::string &cami, const std::string &carpeta)
{
    std::string pas = carpeta;
    size_t i = carpeta.size();
    while (i < cami.size()) {
        while (i < cami.size() && EsSeparadorCami(cami[i])) i++;
        size_t f = i;
        while (f < cami.size() && !EsSeparadorCami(cami[f])) f++;
        if (f == i) break;
        if (!pas.empty() && !EsSeparadorCami(pas.back())) pas += '\\';
        pas.append(cami, i, f - i);
        i = f;
        // A folder of the open scope already found free of links is not asked again; the last step, the
        // file itself, always is, unless the scope's caller made it.
        const bool ultim = i >= cami.size();
        if (g_carpetes_sense_enllacos && g_carpetes_sense_enllacos->count(pas)) continue;
        DWORD a = DonaAtributsFitxer(pas.c_str());
        if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
        if (!ultim && g_carpetes_sense_enllacos && a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY))
            g_carpetes_sense_enllacos->insert(pas);
    }
    return true;
}

// True when the reference, as the program will open it from the file that holds it, lies inside the folder.
bool QuedaDins(const char *referencia, const char *fitxer, const char *carpeta)
{
    if (!referencia[0]) return true;
    char c[kCamiReubica + 1];
    CopiaReubica(c, referencia);
    if (!EsCamiAbsolut(c) && !EsSeparadorCami(c[0])) {
        std::string f = CarpetaReubica(fitxer);
        if (!ComposaCamiFitxer(f.c_str(), c, true)) return false;
    }
    if (!EsCamiDinsCarpeta(c, carpeta)) return false;
    if (!carpeta) return true;
    // The steps already checked by name are checked for links on disk.
    std::string cami = c, base = carpeta;
    size_t k = 0;
    while (k < base.size() && k < cami.size() && (std::tolower((unsigned char)base[k]) == std::tolower((unsigned char)cami[k]) ||
                                                  (EsSeparadorCami(base[k]) && EsSeparadorCami(cami[k]))))
        k++;
    if (k < base.size()) return true; // same folder spelt otherwise: the name check above decided
    return SenseEnllacosSota(cami, base);
}

} // namespace

AmbitCarpetesSenseEnllacos::AmbitCarpetesSenseEnllacos()
    : anterior_(g_carpetes_sense_enllacos), propies_(new std::unordered_set<std::string>)
{
    g_carpetes_sense_enllacos = static_cast<std::unordered_set<std::string> *>(propies_);
}

AmbitCarpetesSenseEnllacos::~AmbitCarpetesSenseEnllacos()
{
    g_carpetes_sense_enllacos = static_cast<std::unordered_set<std::string> *>(anterior_);
    delete static_cast<std::unordered_set<std::string> *>(propies_);
}

void AmbitCarpetesSenseEnllacos::RecordaFitxer(const char *cami)
{
    if (cami && g_carpetes_sense_enllacos) g_carpetes_sense_enllacos->insert(cami);
}

int EsFitxerDinsCarpetaReal(const char *cami, const char *carpeta)
{
    if (!cami || !carpeta || !EsCamiAbsolut(cami)) return 0;
    return QuedaDins(cami, cami, carpeta) ? 1 : 0;
}

int ComparaPrefixCami(const char *cami, const char *carpeta, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        char a = cami[i], b = carpeta[i];
        // Paths compared share most of their bytes: an equal byte settles without folding.
        if (a == b) {
            if (!a) return 0;
            continue;
        }
        if (EsSeparadorCami(a) && EsSeparadorCami(b)) continue;
        int da = std::tolower(static_cast<unsigned char>(a)), db = std::tolower(static_cast<unsigned char>(b));
        if (da != db) return da - db;
        if (!a) return 0;
    }
    return 0;
}

namespace {

// The variable whose folder holds the path, with the folder's length without its final separator.
const VARIABLE_CAMI_QXZ *VariableQueConte(const char *cami, const SECCIONS_QXZ *s, size_t *k)
{
    if (!cami || !s || !s->variables) return nullptr;
    for (uint32_t i = 0; i < s->n_variables; i++) {
        const VARIABLE_CAMI_QXZ &v = s->variables[i];
        if (!v.valor || !v.valor[0] || !v.nom) continue;
        size_t n = std::strlen(v.valor);
        while (n > 0 && EsSeparadorCami(v.valor[n - 1])) n--;
        if (std::strlen(cami) > n && ComparaPrefixCami(cami, v.valor, n) == 0 && EsSeparadorCami(cami[n])) {
            *k = n;
            return &v;
        }
    }
    return nullptr;
}

} // namespace

int EsDinsVariableCami(const char *cami, const SECCIONS_QXZ *seccions)
{
    size_t k;
    return VariableQueConte(cami, seccions, &k) ? 1 : 0;
}

int PosaVariableCami(char *cami, const SECCIONS_QXZ *seccions)
{
    size_t k;
    const VARIABLE_CAMI_QXZ *v = VariableQueConte(cami, seccions, &k);
    if (!v) return 0;
    std::string r = std::string("%") + v->nom + "%" + (cami + k);
    for (char &c : r)
        if (c == '/') c = '\\';
    if (r.size() >= kCamiReubica) return 0;
    std::strcpy(cami, r.c_str());
    return 1;
}

char *LlegeixVariableCamiParametres(const char *nom)
{
    if (!nom || !NomFitxerParametres) return nullptr;
    char b[kCamiReubica];
    LlegeixCadenaINI("VARIABLES_PATH", nom, kAbsentParametres, b, sizeof b, NomFitxerParametres);
    if (std::strcmp(b, kAbsentParametres) == 0) return nullptr;
    return strdup(b);
}

int EscriuVariableCamiParametres(const char *nom, const char *carpeta)
{
    if (!nom || !NomFitxerParametres) return 0;
    return EscriuCadenaINI("VARIABLES_PATH", nom, carpeta, NomFitxerParametres);
}

int ProvaCarpetaVariableCami(char *cami, const char *carpeta, VARIABLE_CAMI_QXZ *v, const char *text, intptr_t dada,
                             FUNCIO_TRIA_DIRECTORI_QXZ tria)
{
    if (!cami || !carpeta || !v) return 1;
    if (!v->directori_triat) {
        v->directori_triat = static_cast<char *>(std::calloc(1, kCamiReubica));
        if (!v->directori_triat) {
            MostraErrorMancaMemoria();
            return v->valor ? 2 : 1;
        }
    }
    CopiaReubica(v->directori_triat, carpeta);
    const char *tancament = std::strchr(cami + 1, '%');
    if (cami[0] != '%' || !tancament || !tancament[1]) return v->valor ? 2 : 1;
    std::string resta = tancament + 2;
    std::string missatge = text ? text : "";
    char candidat[kCamiReubica + 1];
    // The user may be asked again and again; a bound keeps a callback that always answers from looping.
    for (int intent = 0; intent < 64; intent++) {
        CopiaReubica(candidat, resta.c_str());
        if (!ComposaCamiFitxer(v->directori_triat, candidat, true)) return v->valor ? 2 : 1;
        if (DonaLongitudPrefixURL(candidat, false) > 0) {
            if (!v->valor) {
                free(v->valor);
                v->valor = strdup(v->directori_triat);
            }
            SeparadorsABarra(candidat);
            CopiaReubica(cami, candidat);
            return -1;
        }
        SeparadorsABarraInversa(candidat);
        if (AccesFitxer(candidat, 4) == 0) {
            if (!v->valor) v->valor = strdup(v->directori_triat);
            CopiaReubica(cami, candidat);
            return 0;
        }
        if (!text || !tria || tria(v, missatge.c_str(), dada) != 1) return v->valor ? 2 : 1;
        missatge = FormataMissatge(114, resta.c_str(), v->directori_triat);
    }
    return v->valor ? 2 : 1;
}

int ResolVariableCami(char *cami, SECCIONS_QXZ *s, intptr_t dada, FUNCIO_TRIA_DIRECTORI_QXZ tria)
{
    if (!cami || !s || !s->variables || s->n_variables == 0 || cami[0] != '%') return 0;
    const char *fi = std::strchr(cami + 1, '%');
    if (!fi) return 0;
    std::string nom(cami + 1, size_t(fi - cami - 1));
    VARIABLE_CAMI_QXZ *v = nullptr;
    for (uint32_t i = 0; i < s->n_variables && !v; i++)
        if (s->variables[i].nom && _stricmp(s->variables[i].nom, nom.c_str()) == 0) v = &s->variables[i];
    if (!v) return 0;
    std::string resta = fi[1] ? fi + 2 : "";
    std::string carpeta, text;
    const char *entorn = EsNomVariableSegur(nom) ? std::getenv(nom.c_str()) : nullptr;
    char *parametres = nullptr;
    if (v->valor) {
        carpeta = v->valor;
        text = FormataMissatge(114, resta.c_str(), v->valor);
    } else if (entorn && entorn[0]) {
        carpeta = entorn;
        text = FormataMissatge(115, resta.c_str(), entorn, nom.c_str());
    } else if ((parametres = LlegeixVariableCamiParametres(nom.c_str())) != nullptr) {
        carpeta = parametres;
        text = FormataMissatge(116, resta.c_str(), parametres, nom.c_str(), "VARIABLES_PATH",
                               NomFitxerParametres ? NomFitxerParametres : "");
        std::free(parametres);
    } else {
        for (uint32_t c = 0; c < v->n_candidats; c++) {
            if (!v->candidats[c]) continue;
            char prova[kCamiReubica];
            CopiaReubica(prova, cami);
            int r = ProvaCarpetaVariableCami(prova, v->candidats[c], v, nullptr, dada, tria);
            if (r == 0 || r == -1) {
                CopiaReubica(cami, prova);
                return 1;
            }
        }
        if (!tria) return 0;
        if (!v->directori_triat) v->directori_triat = static_cast<char *>(std::calloc(1, kCamiReubica));
        if (!v->directori_triat || tria(v, "", dada) == 0) return 0;
        carpeta = v->directori_triat;
        text = FormataMissatge(114, resta.c_str(), carpeta.c_str());
    }
    int r = ProvaCarpetaVariableCami(cami, carpeta.c_str(), v, text.c_str(), dada, tria);
    return r == 0 || r == -1 ? 1 : 0;
}

void RestitueixSufixReferencia(char *reescrita, const char *trobada, const char *extensio)
{
    if (!reescrita || !trobada) return;
    // A suffix is a part after '#', a switch after '/' or a mark after '<': a reference without any of them
    // (almost every one) has nothing to put back, and is only bounded as the copy below would bound it.
    if (!std::strpbrk(trobada, "#/<")) {
        const size_t n = strnlen(reescrita, kCamiReubica - 1);
        std::memset(reescrita + n, 0, kCamiReubica - n);
        return;
    }
    std::string r = reescrita, t = trobada;
    while (!t.empty() && (t.back() == ' ' || t.back() == '"' || t.back() == '\r' || t.back() == '\n')) t.pop_back();
    if (extensio && (_stricmp(extensio, "htm") == 0 || _stricmp(extensio, "html") == 0)) {
        std::string cerca = std::string(".") + extensio + "#";
        std::string tm = t, cm = cerca;
        for (char &c : tm) c = char(std::tolower((unsigned char)c));
        for (char &c : cm) c = char(std::tolower((unsigned char)c));
        size_t p = tm.find(cm);
        if (p != std::string::npos) r += t.substr(p + cerca.size() - 1);
    } else if (extensio && _stricmp(extensio, "dbf") == 0) {
        char linia[kCamiReubica * 2], valor[12];
        CopiaCadenaAcotada(linia, t.c_str(), sizeof linia);
        if (ExtreuParametreLiniaComandes(linia, "/R", 0, 0, valor, sizeof valor, 0)) r = std::string("/R") + valor + r;
    }
    if (HiHaMarca(t.c_str(), "<ARG=")) {
        char marca[kCamiReubica * 2];
        CopiaCadenaAcotada(marca, t.c_str(), sizeof marca);
        ExtreuValorMarca(marca, "<ARG=");
        r = std::string("<ARG=") + marca + ">" + r;
    }
    CopiaCadenaAcotada(reescrita, r.c_str(), kCamiReubica);
}

int EsCamiDinsCarpetaText(const char *cami, const char *carpeta)
{
    if (!cami || !carpeta) return 0;
    size_t n = std::strlen(carpeta), llarg = std::strlen(cami);
    if (n == 0 || llarg < n || ComparaPrefixCami(cami, carpeta, n) != 0) return 0;
    return EsSeparadorCami(carpeta[n - 1]) || (llarg > n && EsSeparadorCami(cami[n]));
}

namespace {

// The shared folder (palettes, symbols, patterns) that holds a file, with its default name's message.
bool CarpetaCompartida(const char *fitxer, std::string *carpeta, unsigned *missatge)
{
    const struct {
        const char *dir;
        unsigned id;
    } kCarpetes[] = {{ParametresAplicacio.PalDir, 443}, {ParametresAplicacio.SimbolDir, 444},
                     {ParametresAplicacio.PatroDir, 997}};
    for (const auto &c : kCarpetes)
        if (c.dir && c.dir[0] && EsCamiDinsCarpetaText(fitxer, c.dir)) {
            *carpeta = c.dir;
            *missatge = c.id;
            return true;
        }
    return false;
}

} // namespace

char *DonaNomDinsPaquetCarpetaBase(char *sortida, const char *fitxer, const char *carpeta_base)
{
    if (!sortida || !fitxer) return nullptr;
    if (!carpeta_base || EsCamiDinsCarpetaText(fitxer, carpeta_base)) {
        CopiaReubica(sortida, fitxer);
        return sortida;
    }
    std::string carpeta, nom;
    unsigned id;
    if (CarpetaCompartida(fitxer, &carpeta, &id)) {
        size_t n = carpeta.size();
        const char *resta = fitxer + n;
        while (EsSeparadorCami(*resta)) resta++;
        nom = "$$" + FormataMissatge(id) + "\\" + resta;
    } else {
        char b[kCamiReubica];
        CopiaReubica(b, fitxer);
        NeutralitzaCamiAbsolut(b);
        nom = b;
    }
    char b[kCamiReubica + 1];
    CopiaReubica(b, nom.c_str());
    if (!ComposaCamiFitxer(carpeta_base, b, false)) return nullptr;
    CopiaReubica(sortida, b);
    return sortida;
}

char *DonaCarpetaComunaFitxers(char *sortida, const char *const *fitxers, int32_t n, int32_t m)
{
    if (!sortida || !fitxers || n <= 0 || m < 0 || m >= n || !fitxers[m]) return nullptr;
    const char *principal = fitxers[m];
    char arrel[kCamiReubica];
    const char *a = DonaArrelCami(arrel, principal);
    if (!a || !a[0]) return nullptr;
    std::string comu = a;
    comu += DonaSeparadorCami(principal, '\\');
    size_t inici = comu.size();
    auto AlMarge = [&](const char *f) {
        std::string c;
        unsigned id;
        if (CarpetaCompartida(f, &c, &id)) return true;
        const char *plantilles = ParametresAplicacio.PlantillaDir;
        return plantilles && plantilles[0] && EsCamiDinsCarpetaText(f, plantilles) &&
               !EsCamiDinsCarpetaText(principal, plantilles);
    };
    size_t llarg = std::strlen(principal);
    // The first place where some file of the same root parts from the main one (ends before it, differs, or
    // goes on past its end): each file is measured once against the main one, not once per place.
    size_t j = llarg + 1;
    for (int32_t i = 0; i < n && inici <= llarg; i++) {
        const char *f = fitxers[i];
        if (i == m || !f || _strnicmp(f, comu.c_str(), inici) != 0 || AlMarge(f)) continue;
        size_t k = inici;
        while (k < llarg && k < j && f[k] && f[k] == principal[k]) k++;
        if (k == llarg && !f[k]) continue; // the main file itself: it parts nowhere
        j = std::min(j, k);
    }
    // With no file parting from it, the main file's own folder.
    const bool parteix = j <= llarg;
    std::string r(principal, parteix ? j : llarg);
    if (parteix && j == 3 && principal[1] == ':') {
        CopiaReubica(sortida, r.c_str());
        return sortida;
    }
    size_t s = r.find_last_of("\\/");
    if (s == std::string::npos) return nullptr;
    r.resize(s);
    if (r.size() == 2 && r[1] == ':') r += principal[2];
    CopiaReubica(sortida, r.c_str());
    return sortida;
}

// ---- The rules ----

int ReubicaReferenciaAPaquetCarpetaBase(char *sortida, const char *referencia, const char *fitxer, const void *arg,
                                        SECCIONS_QXZ *seccions, intptr_t, FUNCIO_TRIA_DIRECTORI_QXZ)
{
    CopiaReubica(sortida, referencia);
    if (!EsTextDeCami(referencia) || !referencia[0]) return 0;
    const char *base = static_cast<const char *>(arg);
    char c[kCamiReubica];
    bool variable;
    if (!ResolPerPaquet(c, referencia, fitxer, seccions, &variable)) return 0;
    if (!variable) {
        char nom[kCamiReubica], nom_fitxer[kCamiReubica];
        if (!DonaNomDinsPaquetCarpetaBase(nom, c, base) || !DonaNomDinsPaquetCarpetaBase(nom_fitxer, fitxer, base))
            return 0;
        std::string carpeta = CarpetaReubica(nom_fitxer);
        if (!DonaCamiRelatiu(carpeta.c_str(), nom)) return 0;
        CopiaReubica(c, nom);
    }
    RestitueixSufixReferencia(c, referencia, Ext(c, true).c_str());
    CopiaReubica(sortida, c);
    return std::strcmp(sortida, referencia) != 0;
}

int ReubicaReferenciaAPaquet(char *sortida, const char *referencia, const char *fitxer, const void *arg,
                             SECCIONS_QXZ *seccions, intptr_t, FUNCIO_TRIA_DIRECTORI_QXZ)
{
    CopiaReubica(sortida, referencia);
    if (!EsTextDeCami(referencia) || !referencia[0]) return 0;
    const char *base = static_cast<const char *>(arg);
    char marca = base || !EsCamiAbsolut(Neta(referencia).c_str()) ? '*' : '?';
    char c[kCamiReubica];
    bool variable;
    if (!ResolPerPaquet(c, referencia, fitxer, seccions, &variable)) return 0;
    if (base && !variable && !DonaCamiRelatiu(base, c)) return 0;
    RestitueixSufixReferencia(c, referencia, Ext(c, true).c_str());
    std::string r = std::string(1, marca) + c;
    CopiaReubica(sortida, r.c_str());
    return 1;
}

int ReubicaReferenciaDesDePaquet(char *sortida, const char *referencia, const char *fitxer, const void *arg,
                                 SECCIONS_QXZ *seccions, intptr_t dada, FUNCIO_TRIA_DIRECTORI_QXZ tria)
{
    const TAULA_REUBICACIO *taula = static_cast<const TAULA_REUBICACIO *>(arg);
    bool relativa = referencia[0] == '*';
    const char *sense_marca = referencia[0] == '*' || referencia[0] == '?' ? referencia + 1 : referencia;
    CopiaReubica(sortida, sense_marca);
    if (!EsTextDeCami(sense_marca) || !sense_marca[0]) return 0;
    char c[kCamiReubica + 1];
    CopiaReubica(c, sense_marca);
    TreuSufixReferencia(c, Ext(c, false).c_str());
    bool per_variable = false;
    char clau[kCamiReubica];
    CopiaReubica(clau, c);
    const char *extret = DonaFitxerSubstitut(clau, taula);
    if (extret) {
        CopiaReubica(c, extret);
        char prova[kCamiReubica];
        CopiaReubica(prova, c);
        if (ResolReferenciaFitxer(prova, fitxer, taula) == 0) {
            per_variable = ResolVariableCami(c, seccions, dada, tria) != 0;
            if (relativa || per_variable) DonaCamiRelatiu(CarpetaReubica(fitxer).c_str(), c);
            RestitueixSufixReferencia(c, sense_marca, Ext(c, true).c_str());
        }
    } else {
        ResolReferenciaFitxer(c, nullptr, nullptr);
        if (!ResolVariableCami(c, seccions, dada, tria)) {
            CopiaReubica(sortida, c);
            per_variable = false;
        } else {
            per_variable = true;
            // What a variable resolved to is written relative: its folder never goes into the file.
            DonaCamiRelatiu(CarpetaReubica(fitxer).c_str(), c);
            RestitueixSufixReferencia(c, sense_marca, Ext(c, true).c_str());
            CopiaReubica(sortida, c);
        }
    }
    if (extret || per_variable) CopiaReubica(sortida, c);
    // The reference as the program will open it must stay inside the folder the package went into.
    char abans_sufix[kCamiReubica];
    CopiaReubica(abans_sufix, sortida);
    TreuSufixReferencia(abans_sufix, Ext(abans_sufix, false).c_str());
    if (!QuedaDins(abans_sufix, fitxer, taula ? taula->carpeta_desti : nullptr)) {
        char nom[kCamiReubica];
        ExtreuNomFitxer(nom, sizeof nom, abans_sufix);
        CopiaReubica(sortida, nom);
    }
    return _stricmp(sortida, sense_marca) != 0;
}
