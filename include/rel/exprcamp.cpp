// Expression fields turned into an associated table of computed values.
#include "rel/exprcamp.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <windows.h>

#ifndef _WIN32
#include <climits>
#include <cstdlib>

#include "compat/paths.h"
#endif

#include "dbf/CapcaDBF.h"
#include "rel/accescamp.h"
#include "dbf/f_dbf_taula_nova.h"
#include "rel/odbc_dbf.h"
#include "dbf/text4ll.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/docxml.h"
#include "general/memoria.h"
#include "general/missatge.h"
#include "general/nombtext.h"
#include "general/temporal.h"
#include "general/textcomu.h"
#include "rel/taulesassoc.h"

namespace {

// The most records an expression table may get in all.
constexpr size_t kMaxFilesTaula = 16u << 20;

void SaltaBlancs(char *&p)
{
    while (*p == ' ' || *p == '\t') p++;
}

// A quoted text at p, its doubled quotes collapsed in place; p moves past the closing quote.
bool LlegeixCometes(char *&p, char **sortida)
{
    if (*p != '"') return false;
    char *escriu = ++p;
    *sortida = escriu;
    for (;; p++) {
        if (!*p) return false;
        if (*p == '"') {
            if (p[1] != '"') break;
            p++;
        }
        *escriu++ = *p;
    }
    p++;
    *escriu = '\0'; // at or before the closing quote, which is already passed
    return true;
}

// The real path of an existing file or folder in the system's form; empty when it cannot be found.
std::string CamiReal(const std::string &cami)
{
#ifdef _WIN32
    HANDLE h = CreateFileA(cami.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return {};
    char buf[MAX_PATH * 4];
    DWORD n = GetFinalPathNameByHandleA(h, buf, sizeof buf, 0);
    CloseHandle(h);
    if (n == 0 || n >= sizeof buf) return {};
    std::string r(buf, n);
    for (char &c : r) c = (char)toupper((unsigned char)c);
    return r;
#else
    char buf[PATH_MAX];
    if (!realpath(compat::LinuxPath(cami).c_str(), buf)) return {};
    return buf;
#endif
}

bool DinsCarpeta(const std::string &fitxer, const std::string &carpeta)
{
    std::string f = CamiReal(fitxer), c = CamiReal(carpeta);
    if (f.empty() || c.empty()) return false;
    if (c.back() != '/' && c.back() != '\\') c += f.find('\\') != std::string::npos ? '\\' : '/';
    return f.size() > c.size() && f.compare(0, c.size(), c) == 0;
}

struct FilaExpressio {
    std::string expressio, valor, nombre; // nombre: the value as a number reads it (a point for a comma)
};

// The document a query names, made absolute against the table's folder; empty (reported) when the caller's
// permissions keep it from being read.
std::string DocumentPermes(const char *url, const std::string &carpeta, int permisos)
{
    if (DonaLongitudPrefixURL(url, false) > 0) {
        if (permisos & EXPRESSIO_PERMET_URL) return url;
        MostraMissatgeError(FormataText("%s: documents on the network are not read for expression fields.", url).c_str());
        return {};
    }
    char cami[MAX_PATH];
    CopiaCadenaAcotada(cami, url, sizeof cami);
    if (!EsCamiAbsolut(cami) && !ComposaCamiFitxer(carpeta.c_str(), cami, true)) return {};
    if (!(permisos & EXPRESSIO_PERMET_FORA_CARPETA) && !DinsCarpeta(cami, carpeta)) {
        MostraMissatgeError(
            FormataText("%s: expression fields read only documents in the folder of their table.", cami).c_str());
        return {};
    }
    return cami;
}

void MostraExpressioNoValida(const CAMP_BDXP *camp, const std::string &expressio)
{
    std::string m = FormataMissatge(9107, camp->NomCamp) + "\n" +
                    FormataMissatge(8086, FormataMissatge(6349).c_str(), "xpath(\"url\",\"xpath\")", "") + "\n" +
                    FormataMissatge(8106) + ": " + expressio;
    MostraMissatgeError(m.c_str());
}

} // namespace

int AnalitzaExpressioXPath(char *text, char **url, char **xpath)
{
    if (!text || !url || !xpath) return 1;
    char *p = text;
    SaltaBlancs(p);
    if (_strnicmp(p, "xpath(", 6) != 0) return 1;
    p += 6;
    SaltaBlancs(p);
    char *u, *x;
    if (!LlegeixCometes(p, &u)) return 1;
    SaltaBlancs(p);
    if (*p++ != ',') return 1;
    SaltaBlancs(p);
    if (!LlegeixCometes(p, &x)) return 1;
    SaltaBlancs(p);
    if (*p++ != ')') return 1;
    SaltaBlancs(p);
    if (*p) return 1;
    *url = u;
    *xpath = x;
    return 0;
}

namespace {

// The distinct expressions of field i_camp, trimmed and sorted, and the field's width. False when the
// field cannot be read (reported).
bool LlegeixExpressionsCamp(BD_TAULA *bd, uint32_t i_camp, std::vector<std::string> &expressions, uint32_t *amplada)
{
    PAS_ACCES_CAMP_BD4 pas{i_camp, -1};
    AccesACampBD4 acces{1, &pas};
    char **celles = nullptr;
    uint32_t n_reg = 0;
    if (!LlegeixValorsCampAccesACampBD4(bd, &acces, &celles, &n_reg, amplada)) return false;
    struct AlliberaCelles {
        char **c;
        ~AlliberaCelles()
        {
            if (c) AlliberaMatriu2DGlobal(c);
        }
    } allibera_celles{celles};
    try {
        for (uint32_t r = 0; r < n_reg && celles; r++) expressions.push_back(RetallaEspais(celles[r]));
    } catch (const std::bad_alloc &) {
        MostraMissatgeErrorId(264);
        return false;
    }
    std::sort(expressions.begin(), expressions.end());
    expressions.erase(std::unique(expressions.begin(), expressions.end()), expressions.end());
    return true;
}

// The rows of the table of values, and what the value field's type is made from.
struct ValorsExpressions {
    std::vector<FilaExpressio> files;
    size_t llarg_max = 0;
    int decimals_max = 0;
    bool nombres = true, n_a_n = false;
};

// The results of expression e, one row each. Out of memory (or of rows) throws std::bad_alloc.
void AfegeixResultatsExpressio(const std::string &e, char *const *resultats, uint32_t n, ValorsExpressions &v)
{
    if (n > 1) v.n_a_n = true;
    if (v.files.size() + n > kMaxFilesTaula) throw std::bad_alloc();
    for (uint32_t k = 0; k < n; k++) {
        // The classification writes a decimal comma as a point: a text keeps its own.
        std::string valor = RetallaEspais(resultats[k]), classificat = valor;
        int d = 0;
        int classe = ClassificaCadenaNumerica(classificat.data(), &d);
        if (classe == CLASSE_NO_NUMERO) v.nombres = false;
        else if (classe != CLASSE_BUIDA) v.decimals_max = std::max(v.decimals_max, d);
        v.llarg_max = std::max(v.llarg_max, valor.size());
        v.files.push_back({e, valor, classificat});
    }
}

// Every expression evaluated once; the previous document is kept for the next expression. An expression that
// is not a query, names a document not allowed or not read, or whose query fails gives no row. Out of memory
// throws std::bad_alloc.
void AvaluaExpressionsCamp(const CAMP_BDXP *camp, const std::vector<std::string> &expressions,
                           const std::string &carpeta, int permisos, ValorsExpressions &v)
{
    DOCUMENT_XML doc;
    InicialitzaDocumentXML(&doc);
    std::string carregat;
    struct AlliberaDoc {
        DOCUMENT_XML *d;
        ~AlliberaDoc() { AlliberaDocumentXML(d); }
    } allibera_doc{&doc};
    for (const std::string &e : expressions) {
        if (e.empty()) {
            v.files.push_back({"", "", ""});
            continue;
        }
        if (_strnicmp(e.c_str(), "xpath(", 6) != 0) {
            MostraExpressioNoValida(camp, e);
            continue;
        }
        std::vector<char> text(e.begin(), e.end());
        text.push_back('\0');
        char *url, *xpath;
        if (AnalitzaExpressioXPath(text.data(), &url, &xpath) != 0) continue;
        std::string cami = DocumentPermes(url, carpeta, permisos);
        if (cami.empty()) continue;
        if (cami != carregat) {
            AlliberaDocumentXML(&doc);
            InicialitzaDocumentXML(&doc);
            carregat.clear();
            if (ObreDocumentXML(&doc, cami.c_str(), nullptr, nullptr, 0) != 0) continue;
            carregat = cami;
        }
        char **resultats = nullptr;
        uint32_t n = 0;
        int r = AvaluaXPathDocumentXML(&doc, xpath, &resultats, &n, MAX_RESULTATS_EXPRESSIO,
                                       MAX_LLARGADA_RESULTAT_EXPRESSIO);
        if (r == 9) throw std::bad_alloc();
        if (r != 0) continue;
        struct AlliberaResultats {
            char **v;
            uint32_t n;
            ~AlliberaResultats()
            {
                for (uint32_t k = 0; k < n; k++) free(v[k]);
                free(v);
            }
        } allibera_resultats{resultats, n};
        AfegeixResultatsExpressio(e, resultats, n, v);
    }
}

// The new table's fields and header: the expression (hidden) and its value, which takes the expression
// field's documentation but not its associated tables. False when there is no memory (reported).
bool DefineixTaulaExpressio(BDXP *t, const BDXP *b, CAMP_BDXP *camp, uint32_t amplada, const ValorsExpressions &v,
                            const std::string &nom_taula)
{
    const uint32_t ample_expr = std::min<uint32_t>(std::max<uint32_t>(amplada, 1), MAX_AMPLADA_C_CLASSIC);
    const uint32_t ample_valor = (uint32_t)std::max<size_t>(v.llarg_max, 1);
    const bool numeric = v.nombres && !v.files.empty() && v.llarg_max > 0;
    const uint8_t decimals = numeric ? (uint8_t)std::min<int>(v.decimals_max, (int)ample_valor - 1) : 0;
    if (!OmpleCampBDXP(&t->Camp[0], "EXPRESSION", nullptr, 'C', ample_expr, 0, CAMP_AMAGAT))
        return MostraMissatgeErrorId(264), false;
    t->Camp[0].simbolitzable = 0;
    {
        const uint8_t visible = camp->visible;
        const uint32_t n_assoc = camp->NTaulesAssociades;
        if (visible == CAMP_AMB_TAULES_ASSOCIADES) camp->visible = CAMP_VISIBLE, camp->NTaulesAssociades = 0;
        int r = CopiaCampBDXP(&t->Camp[1], camp);
        camp->visible = visible;
        camp->NTaulesAssociades = n_assoc;
        if (r != 0) return MostraMissatgeErrorId(264), false;
    }
    CAMP_BDXP *valor = &t->Camp[1];
    CopiaCadenaAcotada(valor->NomCamp, camp->NomCamp, MAX_LONG_NOM_CAMP + 1);
    ComprovaNomCampLlarg(valor->NomCamp);
    if (!valor->DescripcioCamp[0][0]) CopiaCadenaAcotada(valor->DescripcioCamp[0], camp->NomCamp, MIDA_DESCRIPCIO_CAMP_BDXP);
    valor->tipus = numeric ? 'N' : 'C';
    valor->BytesPerCamp = ample_valor;
    valor->decimals = decimals;
    valor->EsExpressio = 0;
    t->versio = b->versio;
    t->CharSet = b->CharSet;
    t->IdGrafic = 2;
    t->CampRelacional = 0;
    t->IdEntitat = -1;
    t->CampQueTeFitxerObert = -1;
    CopiaCadenaAcotada(t->NomFitxer, nom_taula.c_str(), sizeof t->NomFitxer);
    PreparaCapcaleraBDXP(t);
    return true;
}

// The rows, written whole before the table is used. False when the table cannot be written.
bool EscriuFilesTaulaExpressio(BDXP *t, const ValorsExpressions &v, const std::string &nom_taula)
{
    const CAMP_BDXP &expr = t->Camp[0], &valor = t->Camp[1];
    const bool numeric = valor.tipus == 'N';
    TaulaNovaAlCostat nova;
    if (!nova.Obre(t, ModeAvisosBD == 1)) return MostraMissatgeErrorId(51, nom_taula.c_str()), false;
    std::vector<char> registre((size_t)t->BytesPerRegistre);
    for (const FilaExpressio &f : v.files) {
        std::fill(registre.begin(), registre.end(), ' ');
        memcpy(registre.data() + expr.BytesAcumulats, f.expressio.data(), std::min<size_t>(f.expressio.size(), expr.BytesPerCamp));
        char *cella = registre.data() + valor.BytesAcumulats;
        // Numbers stand to the right of their cell, texts to the left.
        const std::string &text = numeric ? f.nombre : f.valor;
        assert(text.size() <= valor.BytesPerCamp); // the value's width is the longest value's
        memcpy(cella + (numeric ? valor.BytesPerCamp - text.size() : 0), text.data(), text.size());
        if (!nova.Afegeix(registre.data(), registre.size())) return false;
    }
    if (!nova.Acaba()) return false;
    t->nRegistres = (uint32_t)v.files.size();
    return true;
}

// The expression field's associated tables move to the value field, and the new table (whose handle takes
// it over) hangs from the expression field under a new alias; a failure gives the field its tables back.
bool PenjaTaulaExpressio(BD_TAULA *principal, BD_TAULA *bd, CAMP_BDXP *camp, BDXP *t, bool n_a_n)
{
    CAMP_BDXP *valor = &t->Camp[1];
    BD_TAULA *assoc = camp->NTaulesAssociades ? camp->TaulesAssociades : nullptr;
    const uint32_t n_assoc = assoc ? camp->NTaulesAssociades : 0;
    const uint8_t visible = camp->visible;
    if (assoc && visible == CAMP_AMB_TAULES_ASSOCIADES) {
        valor->TaulesAssociades = assoc;
        valor->NTaulesAssociades = n_assoc;
        valor->visible = CAMP_AMB_TAULES_ASSOCIADES;
        camp->TaulesAssociades = nullptr;
        camp->NTaulesAssociades = 0;
        camp->visible = CAMP_VISIBLE;
    }
    BD_TAULA nova_bd;
    InicialitzaBD(&nova_bd, BD_DBF, t, n_a_n ? RELACIO_N_N : RELACIO_N_1);
    std::string base = FormataText("%u", principal ? DonaNTaulesArbreBD(principal) : 0u);
    if (CreaNomAliesJoin(principal ? principal : bd, &nova_bd, camp, nullptr, nullptr, base.c_str()) == 0 &&
        AfegeixTaulaAssociadaCamp(&nova_bd, 0, camp, nullptr, nullptr) == 0)
        return true;
    if (valor->TaulesAssociades == assoc && assoc) {
        valor->TaulesAssociades = nullptr;
        valor->NTaulesAssociades = 0;
        valor->visible = CAMP_VISIBLE;
        camp->TaulesAssociades = assoc;
        camp->NTaulesAssociades = n_assoc;
        camp->visible = visible;
    }
    AlliberaBD(&nova_bd);
    return false;
}

} // namespace

int ConverteixCampExpressioEnJoin(BD_TAULA *principal, BD_TAULA *bd, uint32_t i_camp, int temporal, int permisos)
{
    BDXP *b = DonaBDXPDeBD(bd);
    if (!b || i_camp >= b->ncamps) return 1;
    CAMP_BDXP *camp = &b->Camp[i_camp];
    std::vector<std::string> expressions;
    uint32_t amplada = 0;
    if (!LlegeixExpressionsCamp(bd, i_camp, expressions, &amplada)) return 1;
    if (expressions.empty()) return 0;
    const char *dir = DonaDirectoriFitxer(b->NomFitxer); // a static buffer
    std::string carpeta = dir ? dir : "";
    ValorsExpressions v;
    try {
        AvaluaExpressionsCamp(camp, expressions, carpeta, permisos, v);
    } catch (const std::bad_alloc &) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    char *nom = temporal ? DonaNomFitxerTemporal("expr", ".dbf") : DonaNomFitxerUnicNumerat(carpeta.c_str(), "expr.dbf");
    if (!nom) {
        MostraMissatgeErrorId(51, temporal ? "expr.dbf" : (carpeta + "expr.dbf").c_str());
        return 1;
    }
    std::string nom_taula = nom;
    free(nom);
    struct DestrueixTaula {
        void operator()(BDXP *t) const { DestrueixBDXP(t); }
    };
    std::unique_ptr<BDXP, DestrueixTaula> t(ReservaBDXP(2));
    if (!t || !DefineixTaulaExpressio(t.get(), b, camp, amplada, v, nom_taula) ||
        !EscriuFilesTaulaExpressio(t.get(), v, nom_taula))
        return 1;
    t->EsTaulaTemporal = temporal ? 1 : 0;
    if (!PenjaTaulaExpressio(principal, bd, camp, t.release(), v.n_a_n)) return 1;
    if (!temporal) camp->EsExpressio = 0;
    // The expression field itself is no longer a value to symbolise.
    camp->simbolitzable = 0;
    AlliberaText4Llengues(&camp->separador);
    camp->unitats[0] = '\0';
    camp->MostrarUnitats = 0;
    return 0;
}
