// Unpacking a package.
#include "qxz/extreu.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "general/camins.h"
#include "general/directori.h"
#include "general/fitxer.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/temporal.h"
#include "qxz/camidisc.h"
#include "qxz/crc32.h"
#include "qxz/deflate.h"
#include "qxz/inflate.h"

namespace {

enum : uint16_t {
    MSG_NO_POT_OBRIR = 3,
    MSG_ERROR_LLEGINT = 20,
    MSG_NO_POT_CREAR = 51,
    MSG_ERROR_ATRIBUTS = 93,
    MSG_METODE_DESCONEGUT = 201,
    MSG_LONGITUD_INVALIDA = 202,
    MSG_CRC_INVALID = 203,
    MSG_COMPLETANT = 212,
    MSG_FORA_PREGUNTA = 9310,
    MSG_FORA_REFUSAT = 9311,
    MSG_DISPOSITIU = 9312,
    MSG_CONTENIDOR_NO_DISPONIBLE = 9313,
    MSG_REFERENCIES_NO_ACTUALITZADES = 9314,
};

std::string Formata(uint16_t id, const char *a, const char *b = nullptr)
{
    const char *format = stb(0, id, IDIOMA_DESCONEGUT);
    int n = std::snprintf(nullptr, 0, format, a ? a : "", b ? b : "");
    if (n < 0) return format;
    std::string t(size_t(n) + 1, '\0');
    std::snprintf(t.data(), t.size(), format, a ? a : "", b ? b : "");
    t.resize(size_t(n));
    return t;
}

void Error(uint16_t id, const char *a = nullptr) { MostraMissatgeError(Formata(id, a).c_str()); }

void Progres(FUNCIO_PROGRES_QXZ funcio, const char *text, int32_t fet, int32_t total, PROGRES_DESCOMPRESSIO *p)
{
    if (funcio) funcio(text, fet, total, p);
}

bool EsSep(char c) { return c == '\\' || c == '/'; }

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
        if (i < s.size() && EsSep(s[i])) {
            r.arrel += '\\';
            i++;
        }
    } else if (s.size() >= 2 && EsSep(s[0]) && EsSep(s[1])) {
        // \\server\share
        i = 2;
        r.arrel = "\\\\";
        for (int k = 0; k < 2; k++) {
            size_t j = i;
            while (j < s.size() && !EsSep(s[j])) j++;
            r.arrel += Minuscules(s.substr(i, j - i)) + "\\";
            i = j < s.size() ? j + 1 : j;
        }
    } else if (!s.empty() && EsSep(s[0])) {
        r.arrel = "\\";
        i = 1;
    }
    while (i <= s.size()) {
        size_t j = i;
        while (j < s.size() && !EsSep(s[j])) j++;
        std::string part = s.substr(i, j - i);
        i = j + 1;
        if (part != "..") {
            // The system ignores trailing dots and spaces of a name.
            while (!part.empty() && (part.back() == '.' || part.back() == ' ')) part.pop_back();
        }
        if (part.empty()) continue;
        if (part == "..") {
            if (!r.parts.empty()) r.parts.pop_back();
            else if (r.arrel.empty()) r.pujades++;
            else r.escapa = true;
            continue;
        }
        r.parts.push_back(Minuscules(part));
    }
    return r;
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
    std::string text = Formata(MSG_FORA_PREGUNTA, carpeta_desti ? carpeta_desti : ".", llista.c_str());
    return MostraCaixaMissatge(FinestraPrincipalPrograma, text.c_str(), nullptr,
                               MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, IDNO) == IDYES;
}

bool TeExtensio(const char *cami, const char *ext)
{
    char buf[260];
    return cami && DonaExtensioFitxer(buf, sizeof buf, cami) && strcasecmp(buf, ext) == 0;
}

// The reference relocation and the cycle-list check of extracted datasets need the dataset lists, map
// references and path variables, which this version lacks: it tells so instead of claiming success.
int ReubicaReferenciesPaquetExtret(DIRECTORI_QXZ *directori, intptr_t, FUNCIO_TRIA_DIRECTORI_QXZ)
{
    for (uint32_t i = 0; i < directori->n_entrades; i++) {
        const ENTRADA_QXZ &e = directori->entrades[i];
        if (e.tipus_ubicacio == UBICACIO_QXZ_INTACTE) continue;
        if (e.arrel == 1 || (e.fitxer_de_treball && TeExtensio(e.cami_disc, "dva"))) return 1;
    }
    return 0;
}

} // namespace

int EsNomDispositiuCami(const char *cami)
{
    if (!cami) return 0;
    static const char *const kNoms[] = {"CON", "PRN", "AUX", "NUL"};
    const char *p = cami;
    while (*p) {
        const char *fi = p;
        while (*fi && !EsSep(*fi)) fi++;
        std::string nom(p, size_t(fi - p));
        size_t punt = nom.find('.');
        if (punt != std::string::npos) nom.resize(punt);
        while (!nom.empty() && nom.back() == ' ') nom.pop_back();
        for (const char *d : kNoms)
            if (strcasecmp(nom.c_str(), d) == 0) return 1;
        if (nom.size() == 4 && (strncasecmp(nom.c_str(), "COM", 3) == 0 || strncasecmp(nom.c_str(), "LPT", 3) == 0) &&
            nom[3] >= '1' && nom[3] <= '9')
            return 1;
        p = *fi ? fi + 1 : fi;
    }
    return 0;
}

int EsCamiDinsCarpeta(const char *cami, const char *carpeta)
{
    if (!cami || !cami[0]) return 0;
    std::string c = cami;
    std::string f = carpeta ? carpeta : "";
    CamiNormal nc = Normalitza(c);
    if (nc.arrel.empty() && !f.empty()) nc = Normalitza(f + "\\" + c);
    CamiNormal nf = Normalitza(f);
    if (nc.escapa || nf.escapa || nc.arrel != nf.arrel || nc.pujades != nf.pujades) return 0;
    if (nc.parts.size() <= nf.parts.size()) return 0;
    for (size_t i = 0; i < nf.parts.size(); i++)
        if (nc.parts[i] != nf.parts[i]) return 0;
    return 1;
}

int DescomprimeixEntradaQXZ(ENTRADA_QXZ *entrada, FILE *paquet, PROGRES_DESCOMPRESSIO *progres,
                            FUNCIO_PROGRES_QXZ funcio_progres, void *context_sobreescriu,
                            FUNCIO_SOBREESCRIU_QXZ funcio_sobreescriu)
{
    if (!entrada) return 1;
    const char *cami = entrada->cami_disc;
    entrada->fitxer_de_treball = 0;
    if (!cami || !cami[0] || !paquet) {
        Error(MSG_NO_POT_CREAR, cami);
        return 1;
    }
    bool existeix = AccesFitxer(cami, 0) == 0;
    if (funcio_sobreescriu && existeix && !funcio_sobreescriu(entrada, context_sobreescriu)) return 1;
    if (TeExtensio(cami, "qxm") || TeExtensio(cami, "rel") || TeExtensio(cami, "dsn"))
        EscriuCadenaINI(nullptr, nullptr, nullptr, cami);
    if (existeix) PosaAtributsFitxer(cami, FILE_ATTRIBUTE_NORMAL);
    FILE *f = ObreFitxerCreantDirectori(cami, "wb");
    if (!f) {
        Error(MSG_NO_POT_CREAR, cami);
        return 1;
    }
    const int32_t mida = entrada->mida;
    Progres(funcio_progres, cami, 0, mida, progres);
    if (std::fseek(paquet, long(entrada->offset_dades), SEEK_SET) != 0) {
        std::fclose(f);
        Error(MSG_ERROR_LLEGINT, cami);
        return 1;
    }
    int32_t escrits;
    if (entrada->metode == METODE_QXZ_EMMAGATZEMAT) {
        escrits = CopiaDadesAmbCRC(paquet, f, entrada->mida_comprimida, progres, funcio_progres);
    } else if (entrada->metode == METODE_QXZ_DEFLATE) {
        escrits = DescomprimeixDeflate(paquet, f, mida, progres, funcio_progres);
    } else {
        std::fclose(f);
        Error(MSG_METODE_DESCONEGUT);
        Progres(funcio_progres, "*", mida, mida, progres);
        return 1;
    }
    // A failed copy or expansion (already reported) never counts, even for an empty member.
    if (escrits < 0 || (escrits == 0 && mida != 0)) {
        std::fclose(f);
        Progres(funcio_progres, "*", mida, mida, progres);
        return 1;
    }
    bool tancat = std::fclose(f) == 0;
    Progres(funcio_progres, "*", mida, mida, progres);
    if (!tancat || escrits != mida) {
        Error(MSG_LONGITUD_INVALIDA);
        return 1;
    }
    if (ActualitzaCRC32("", 0) != entrada->crc32) {
        Error(MSG_CRC_INVALID);
        return 1;
    }
    entrada->fitxer_de_treball = 1;
    if (PosaDataIAtributsEntradaQXZ(entrada) != 0) Error(MSG_ERROR_ATRIBUTS);
    return 0;
}

DIRECTORI_QXZ *DescomprimeixFitxerQXZ(const char *carpeta_desti, const char *paquet, int mode, int flags,
                                      PROGRES_DESCOMPRESSIO *progres, FUNCIO_PROGRES_QXZ funcio_progres,
                                      void *context_sobreescriu, FUNCIO_SOBREESCRIU_QXZ funcio_sobreescriu,
                                      intptr_t dada_reubicacio, FUNCIO_TRIA_DIRECTORI_QXZ funcio_tria_directori)
{
    (void)flags;
    if (!paquet) return nullptr;
    if (TeExtensio(paquet, "zip") || TeExtensio(paquet, "qxzx")) {
        // The zip-based containers are not read by this version.
        Error(MSG_CONTENIDOR_NO_DISPONIBLE, paquet);
        return nullptr;
    }
    FILE *f = ObreFitxerQXZ(paquet, "rb");
    if (!f) {
        Error(MSG_NO_POT_OBRIR, paquet);
        return nullptr;
    }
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
        if (EsNomDispositiuCami(e.cami_disc)) {
            Error(MSG_DISPOSITIU, e.cami_paquet);
            extreu[i] = 0;
        } else if (!EsCamiDinsCarpeta(e.cami_disc, carpeta_desti)) {
            if (e.tipus_ubicacio == UBICACIO_QXZ_CAMI || e.tipus_ubicacio == UBICACIO_QXZ_INTACTE) {
                fora.push_back(e.cami_disc);
                index_fora.push_back(i);
            } else {
                Error(MSG_FORA_REFUSAT, e.cami_paquet);
                extreu[i] = 0;
            }
        }
    }
    if (!fora.empty() && !AccepteFora(carpeta_desti, fora))
        for (uint32_t i : index_fora) extreu[i] = 0;

    for (uint32_t i = 0; i < d->n_entrades; i++) {
        if (extreu[i]) DescomprimeixEntradaQXZ(&d->entrades[i], f, progres, funcio_progres, context_sobreescriu,
                                               funcio_sobreescriu);
        else d->entrades[i].fitxer_de_treball = 0;
    }
    std::fclose(f);
    Progres(funcio_progres, stb(0, MSG_COMPLETANT, IDIOMA_DESCONEGUT), 0, int32_t(d->n_entrades), progres);
    if (ReubicaReferenciesPaquetExtret(d, dada_reubicacio, funcio_tria_directori) != 0)
        Error(MSG_REFERENCIES_NO_ACTUALITZADES, paquet);
    Progres(funcio_progres, "*", int32_t(d->n_entrades), int32_t(d->n_entrades), progres);
    return d;
}

// Only what this extraction wrote is removed: a skipped or refused member's path may hold the user's own file.
int EsborraFitxersDirectoriQXZ(DIRECTORI_QXZ *directori, const char *carpeta_aturada)
{
    char temporal[260];
    if (!carpeta_aturada) {
        if (!DonaDirectoriTemporal(temporal) || !temporal[0]) {
            Error(854, "%temp%");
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
