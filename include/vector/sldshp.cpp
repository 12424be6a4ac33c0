// Styled-layer descriptors applied to layers imported from shapefiles: the driver, the paths and colours
// every writer shares, the category tables, and the line symbols.
#include "vector/sldshp.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <windows.h>

#include "dbf/CapcaDBF.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/carac.h"
#include "general/fitxer.h"
#include "general/htmltext.h"
#include "general/initip.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/nombtext.h"
#include "metadata/llegeixmd.h"
#include "rel/odbc_dbf.h"
#include "vector/importshp.h"

struct SLD_REGLES {
    xmlXPathContextPtr ctx;
    std::vector<xmlNodePtr> regles;
    xmlNodePtr capa = nullptr; // the named layer
};

namespace {

const char kSeccio[] = "COLOR_TEXT";
const char kNsOgc[] = "http://www.opengis.net/ogc";
const char kNsXlink[] = "http://www.w3.org/1999/xlink";
const char kNsSld[] = "http://www.opengis.net/sld";
const char kNsSe[] = "http://www.opengis.net/se";

const xmlChar *X(const char *t) { return reinterpret_cast<const xmlChar *>(t); }

// The nodes a path selects from a node.
std::vector<xmlNodePtr> Selecciona(xmlXPathContextPtr ctx, xmlNodePtr node, const std::string &cami)
{
    std::vector<xmlNodePtr> v;
    ctx->node = node;
    xmlXPathObjectPtr r = xmlXPathEvalExpression(X(cami.c_str()), ctx);
    if (r && r->type == XPATH_NODESET && r->nodesetval)
        for (int i = 0; i < r->nodesetval->nodeNr; i++) v.push_back(r->nodesetval->nodeTab[i]);
    if (r) xmlXPathFreeObject(r);
    return v;
}

// The text of the first node a path selects (the text of its descendants), in the program's code page;
// false when it selects nothing.
bool Text(xmlXPathContextPtr ctx, xmlNodePtr node, const std::string &cami, std::string *text)
{
    std::vector<xmlNodePtr> v = Selecciona(ctx, node, cami);
    if (v.empty()) return false;
    xmlChar *c = xmlNodeGetContent(v[0]);
    std::string u = c ? reinterpret_cast<const char *>(c) : "";
    xmlFree(c);
    std::vector<char> t(u.size() + 1);
    if (TextUTF8AANSI(u.c_str(), t.data(), t.size()) != 0) CopiaCadenaAcotada(t.data(), u.c_str(), t.size());
    *text = t.data();
    return true;
}

std::string Format(const char *format, const char *prefix)
{
    std::string r, f = format;
    for (size_t i = 0; i < f.size(); i++) {
        if (f.compare(i, 2, "%s") == 0) {
            r += prefix;
            i++;
        } else
            r += f[i];
    }
    return r;
}

bool IgualsSldshp(const std::string &a, const std::string &b) { return _stricmp(a.c_str(), b.c_str()) == 0; }

// A colour of the SLD as "r,g,b"; false when it is none.
bool Color(const std::string &text, std::string *rgb)
{
    COLORREF c = 0;
    if (NomColorAHex(&c, text.c_str()) != 0) return false;
    short r = 0, g = 0, b = 0;
    if (sscanf(DonaTextColorRGB(c, 0), "%hd,%hd,%hd", &r, &g, &b) != 3) return false;
    char t[32];
    snprintf(t, sizeof t, "%hd,%hd,%hd", r, g, b);
    *rgb = t;
    return true;
}

// Creates the table `nom` of the text fields described in bd and writes its n rows, field j of row i holding
// valor(i, j) (the fields are as wide as their values); bd is released. 0, or 1 after its message.
template <typename V> int EscriuTaulaTextsSLD(BDXP *bd, const std::string &nom, size_t n, V valor)
{
    if (CreaDBFDeBDXP(bd, nom.c_str(), 0) != 1) {
        MostraMissatgeErrorId(51, nom.c_str());
        AlliberaBDXP(bd);
        return 1;
    }
    strcpy(bd->ModeLectura, "r+b");
    bd->ModeAcces = MODE_ACCES_FLUX;
    bool be = ObreFitxerBDXP(bd, -1) == 0 && PosicionaFitxerBDXP(bd, bd->OffsetPrimerRegistre) == 0;
    std::vector<char> reg(bd->BytesPerRegistre + 1);
    for (size_t i = 0; be && i < n; i++) {
        std::fill(reg.begin(), reg.end(), ' ');
        for (uint32_t j = 0; j < bd->ncamps; j++) {
            const CAMP_BDXP &c = bd->Camp[j];
            const std::string &v = valor(i, j);
            memcpy(&reg[c.BytesAcumulats], v.data(), std::min<size_t>(v.size(), c.BytesPerCamp));
        }
        be = EscriuFitxerBDXP(bd, reg.data(), bd->BytesPerRegistre) == bd->BytesPerRegistre;
    }
    const char fi = 0x1A;
    be = be && EscriuFitxerBDXP(bd, &fi, 1) == 1;
    if (be) {
        bd->nRegistres = (uint32_t)n;
        be = DesaNRegistresBDXP(bd) == 1;
    }
    TancaFitxerBDXP(bd, -1);
    AlliberaBDXP(bd);
    if (!be) {
        MostraMissatgeErrorId(40, nom.c_str());
        return 1;
    }
    return 0;
}

// A category table of a key and three colour components, written whole at the end.
struct TaulaColors {
    std::string nom;
    std::vector<std::pair<std::string, std::string>> files; // key, "r,g,b"
    bool Te(const std::string &clau) const
    {
        for (auto &f : files)
            if (IgualsSldshp(f.first, clau)) return true;
        return false;
    }
    int Escriu() const
    {
        size_t llarg = 0;
        for (auto &f : files) llarg = std::max(llarg, f.first.size());
        const uint32_t amplada = (uint32_t)(llarg >= 254 ? llarg : llarg + 1);
        BDXP *bd = CreaBDXP(4);
        if (!bd) return 1;
        const std::string tipus = FormataMissatge(8080), gruix = FormataMissatge(7903);
        OmpleCampBDXP(&bd->Camp[0], "CLAUSIMBOL", tipus.c_str(), 'C', amplada, 0, 1);
        bd->Camp[0].simbolitzable = 1;
        const char *noms[] = {"R_COLOR", "G_COLOR", "B_COLOR"};
        for (int i = 0; i < 3; i++) OmpleCampBDXP(&bd->Camp[1 + i], noms[i], gruix.c_str(), 'N', 4, 0, 1);
        return EscriuTaulaTextsSLD(bd, nom, files.size(), [&](size_t i, uint32_t j) -> std::string {
            if (j == 0) return files[i].first;
            int c[3] = {0, 0, 0};
            sscanf(files[i].second.c_str(), "%d,%d,%d", &c[0], &c[1], &c[2]);
            return FormataText("%*d", (int)bd->Camp[j].BytesPerCamp, c[j - 1]);
        });
    }
};

struct Condicio {
    std::string propietat, literal;
};

// Every ogc:PropertyIsEqualTo at any depth below the rule's filter, level by level; the count of all, the
// first three kept.
size_t Condicions(xmlXPathContextPtr ctx, xmlNodePtr regla, std::vector<Condicio> *c)
{
    c->clear();
    size_t n = 0;
    for (std::string cami = "ogc:Filter/*";; cami += "/*") {
        std::vector<xmlNodePtr> v = Selecciona(ctx, regla, cami);
        if (v.empty()) break;
        for (xmlNodePtr e : v) {
            if (!e->ns || !e->ns->href || strcmp((const char *)e->ns->href, kNsOgc) != 0 ||
                strcmp((const char *)e->name, "PropertyIsEqualTo") != 0)
                continue;
            n++;
            if (c->size() < 3) {
                Condicio k;
                Text(ctx, e, "ogc:PropertyName", &k.propietat);
                Text(ctx, e, "ogc:Literal", &k.literal);
                c->push_back(k);
            }
        }
    }
    return n;
}

// The stroke parameters of a rule: (name attribute of the CssParameter at the child's position, child's text).
std::vector<std::pair<std::string, std::string>> ParametresTrac(xmlXPathContextPtr ctx, xmlNodePtr regla, const char *prefix)
{
    std::vector<std::pair<std::string, std::string>> v;
    for (xmlNodePtr trac : Selecciona(ctx, regla, Format("%sLineSymbolizer/%sStroke", prefix))) {
        std::vector<xmlNodePtr> fills = Selecciona(ctx, trac, "*");
        for (size_t k = 0; k < fills.size(); k++) {
            std::string nom, valor;
            // Positions count from 1 in XPath.
            Text(ctx, trac, Format("%sCssParameter[", prefix) + std::to_string(k + 1) + "]/@name", &nom);
            Text(ctx, fills[k], ".", &valor);
            v.push_back({nom, valor});
        }
    }
    return v;
}

// The keys of colours taken from a palette by a field's categories (prefix "Color" or "ColorVores").
void ClausColorsPerCamp(std::vector<std::pair<std::string, std::string>> &k, const std::string &prefix,
                        const std::string &paleta, const std::string &camp)
{
    k.push_back({prefix + "_TractamentVariable", "Categoric"});
    k.push_back({prefix + "_QueFerQuanForaDeRangONoATaulaSMB", "3"});
    k.push_back({prefix + "_AvisarForaDeRangONoATaulaSMB", "0"});
    k.push_back({prefix + "_IgnoraRegistreoCampColorBuits", "2"});
    k.push_back({prefix + "_Paleta", DarrerNomCami(paleta)});
    k.push_back({prefix + "_CampTextOQueIndexaColor", camp});
}

// The keys of the width of lines: by a field, constant, or none.
void ClausGruix(SIMBOLITZACIO_SLD *s, const std::string &camp, bool constant, double gruix)
{
    auto &k = s->claus;
    if (!camp.empty()) {
        k.push_back({"GruixConstant_L", "0"});
        k.push_back({"UnitatsGruix_L", "0"});
        k.push_back({"Gruixos_TractamentVariable", "QuantitatiuContinu"});
        k.push_back({"Gruixos_QueFerQuanForaDeRangONoATaulaSMB", "0"});
        k.push_back({"Gruixos_AvisarForaDeRangONoATaulaSMB", "0"});
        k.push_back({"Gruixos_IgnoraRegistreoCampColorBuits", "2"});
        k.push_back({"Gruixos_CampTextOQueIndexaColor", camp});
        k.push_back({"Gruixos_EscalatColor", "AssigDirecta"});
        k.push_back({"Gruixos_ValorColor_0", "1"});
        k.push_back({"Gruixos_ValorColor_n_1", "5"});
    } else if (constant) {
        k.push_back({"GruixConstant_L", "1"});
        k.push_back({"GruixLinia", TextDecimalSenseZeros(gruix)});
        k.push_back({"UnitatsGruix_L", "0"});
    }
}

} // namespace

int ImportaSimbolitzacioLiniesSLD(const SLD_REGLES *r, const char *prefix, const char *base, SIMBOLITZACIO_SLD *s)
{
    xmlXPathContextPtr ctx = r->ctx;
    std::string camp_gruix, camp_color;
    std::vector<Condicio> c;
    for (xmlNodePtr regla : r->regles) {
        const size_t k = Condicions(ctx, regla, &c);
        if (k == 0) break;
        if (k > 2) continue;
        if (c.size() >= 2 && !c[0].literal.empty() && IgualsSldshp(c[0].literal, c[1].literal)) continue;
        for (auto &p : ParametresTrac(ctx, regla, prefix)) {
            if (!IgualsSldshp(p.first, "stroke-width")) continue;
            bool trobat = false;
            for (auto &ci : c)
                if (IgualsSldshp(p.second, ci.literal)) {
                    camp_gruix = ci.propietat;
                    trobat = true;
                    break;
                }
            if (trobat) break;
        }
        if (k == 2 && !camp_gruix.empty()) {
            camp_color = !IgualsSldshp(c[0].propietat, camp_gruix) ? c[0].propietat : c[1].propietat;
            break;
        }
        if (k == 1) {
            if (camp_gruix.empty()) camp_color = c[0].propietat;
            break;
        }
    }
    TaulaColors taula;
    taula.nom = std::string(base) + "_DC.dbf";
    std::string color_constant;
    bool te_gruix = false;
    double gruix = 0;
    for (xmlNodePtr regla : r->regles) {
        const auto parametres = ParametresTrac(ctx, regla, prefix);
        if (!camp_color.empty()) {
            Condicions(ctx, regla, &c);
            for (auto &ci : c) {
                if (!IgualsSldshp(ci.propietat, camp_color) || taula.Te(ci.literal)) continue;
                for (auto &p : parametres) {
                    std::string rgb;
                    if (IgualsSldshp(p.first, "stroke") && Color(p.second, &rgb) && !taula.Te(ci.literal))
                        taula.files.push_back({ci.literal, rgb});
                }
            }
        }
        if (camp_color.empty() || camp_gruix.empty())
            for (auto &p : parametres) {
                std::string rgb;
                if (camp_color.empty() && IgualsSldshp(p.first, "stroke") && Color(p.second, &rgb)) color_constant = "(" + rgb + ")";
                double g = 0;
                if (camp_gruix.empty() && IgualsSldshp(p.first, "stroke-width") && sscanf(p.second.c_str(), "%lf", &g) == 1) {
                    gruix = g;
                    te_gruix = true;
                }
            }
    }
    auto &k = s->claus;
    k.push_back({"Simb_Vers", "5"});
    k.push_back({"Simb_SubVers", "1"});
    if (!camp_color.empty()) {
        if (taula.Escriu()) return 1;
        s->taules.push_back(taula.nom);
        k.push_back({"ColorConstant_L", "0"});
        ClausColorsPerCamp(k, "Color", taula.nom, camp_color);
    } else if (!color_constant.empty()) {
        k.push_back({"ColorConstant_L", "1"});
        k.push_back({"ColorLinia", color_constant});
    }
    ClausGruix(s, camp_gruix, te_gruix, gruix);
    return 0;
}

namespace {

using Parametres = std::vector<std::pair<std::string, std::string>>;

// Each Fill of a rule's polygon symbolizers: (name of its first CssParameter, value of that parameter).
Parametres ParametresFarciment(xmlXPathContextPtr ctx, xmlNodePtr regla, const char *prefix)
{
    Parametres v;
    for (xmlNodePtr f : Selecciona(ctx, regla, Format("%sPolygonSymbolizer/%sFill", prefix))) {
        std::string nom, valor;
        Text(ctx, f, Format("%sCssParameter/@name", prefix), &nom);
        // The Fill's text runs its parameters together; its beginning is the first parameter's value.
        if (!Text(ctx, f, Format("%sCssParameter", prefix), &valor)) Text(ctx, f, ".", &valor);
        v.push_back({nom, valor});
    }
    return v;
}

// Each Stroke of a rule's polygon symbolizers, with its parameters in order.
std::vector<Parametres> ParametresVores(xmlXPathContextPtr ctx, xmlNodePtr regla, const char *prefix)
{
    std::vector<Parametres> v;
    for (xmlNodePtr trac : Selecciona(ctx, regla, Format("%sPolygonSymbolizer/%sStroke", prefix))) {
        Parametres p;
        std::vector<xmlNodePtr> fills = Selecciona(ctx, trac, "*");
        for (size_t k = 0; k < fills.size(); k++) {
            std::string nom, valor;
            Text(ctx, trac, Format("%sCssParameter[", prefix) + std::to_string(k + 1) + "]/@name", &nom);
            Text(ctx, fills[k], ".", &valor);
            p.push_back({nom, valor});
        }
        v.push_back(p);
    }
    return v;
}

// Key detection by change: the attribute whose filter value changed with the colour.
void DetectaCanvi(const std::string &c, std::string *anterior, std::string *camp, const std::string &altre1,
                  const std::string &altre2, const std::vector<Condicio> &ara, const std::vector<Condicio> &abans,
                  bool primera)
{
    if (anterior->empty()) {
        *anterior = c;
        return;
    }
    if (!IgualsSldshp(c, *anterior) && !primera) {
        int trobats = 0;
        std::string primer;
        for (const Condicio &a : ara)
            for (const Condicio &b : abans) {
                if (!IgualsSldshp(a.propietat, b.propietat) || IgualsSldshp(a.literal, b.literal)) continue;
                if ((!altre1.empty() && IgualsSldshp(a.propietat, altre1)) || (!altre2.empty() && IgualsSldshp(a.propietat, altre2)))
                    continue;
                if (++trobats == 1) primer = a.propietat;
            }
        if (trobats == 1 && camp->empty()) *camp = primer;
        else if (trobats > 1) camp->clear();
    }
    *anterior = c;
}

// The first value of a kind met in the walk, and whether a later one differs; the current value, if any.
bool Valor(const std::string &v, std::string *primer, bool *varia, std::string *actual)
{
    if (primer->empty()) {
        *primer = v;
        *actual = v;
        return true;
    }
    if (!IgualsSldshp(v, *primer)) {
        *varia = true;
        *actual = v;
        return true;
    }
    return false;
}

// What a polygon layer's rules say of its fills, outlines and widths: whether each varies from rule to
// rule, the field its changes follow, and the constant values where none varies.
struct AnalisiPoligonsSLD {
    std::string primer_fill, primer_vora, primer_gruix, anterior_fill, anterior_vora;
    bool varia_fill = false, varia_vora = false, varia_gruix = false;
    std::string camp_int, camp_vora, camp_gruix;
    size_t max_fills = 0, max_vores = 0;
    TaulaColors interior, vores;
    std::string fill_constant, vora_constant;
    bool te_gruix = false;
    double gruix = 0;
    bool AmbInterior() const { return varia_fill && !camp_int.empty(); }
    bool AmbVores() const { return varia_vora && !camp_vora.empty(); }
};

// Which parameters vary from rule to rule, and the field whose conditions change with each.
void DetectaCampsPoligonsSLD(const SLD_REGLES *r, const char *prefix, AnalisiPoligonsSLD *a)
{
    xmlXPathContextPtr ctx = r->ctx;
    std::vector<Condicio> c, abans;
    for (size_t i = 0; i < r->regles.size(); i++) {
        xmlNodePtr regla = r->regles[i];
        Condicions(ctx, regla, &c);
        c.erase(std::remove_if(c.begin(), c.end(),
                               [&](const Condicio &k) {
                                   return (!a->camp_int.empty() && IgualsSldshp(k.propietat, a->camp_int)) ||
                                          (!a->camp_vora.empty() && IgualsSldshp(k.propietat, a->camp_vora)) ||
                                          (!a->camp_gruix.empty() && IgualsSldshp(k.propietat, a->camp_gruix));
                               }),
                c.end());
        const Parametres fills = ParametresFarciment(ctx, regla, prefix);
        a->max_fills = std::max(a->max_fills, fills.size());
        for (auto &f : fills) {
            if (!IgualsSldshp(f.first, "fill") || !a->camp_int.empty()) continue;
            std::string actual;
            if (Valor(f.second, &a->primer_fill, &a->varia_fill, &actual))
                DetectaCanvi(actual, &a->anterior_fill, &a->camp_int, a->camp_vora, a->camp_gruix, c, abans, i == 0);
        }
        const std::vector<Parametres> vores = ParametresVores(ctx, regla, prefix);
        a->max_vores = std::max(a->max_vores, vores.size());
        for (const Parametres &vora : vores) {
            std::string actual_vora, actual_gruix;
            for (auto &p : vora) {
                if (IgualsSldshp(p.first, "stroke")) Valor(p.second, &a->primer_vora, &a->varia_vora, &actual_vora);
                else if (IgualsSldshp(p.first, "stroke-width")) Valor(p.second, &a->primer_gruix, &a->varia_gruix, &actual_gruix);
                if (!actual_vora.empty() && a->camp_vora.empty())
                    DetectaCanvi(actual_vora, &a->anterior_vora, &a->camp_vora, a->camp_int, a->camp_gruix, c, abans, i == 0);
                if (!actual_gruix.empty() && a->camp_gruix.empty())
                    for (auto &k : c)
                        if (IgualsSldshp(k.literal, actual_gruix)) a->camp_gruix = k.propietat;
                if (a->varia_vora && a->varia_gruix && !a->camp_vora.empty() && !a->camp_gruix.empty()) break;
            }
        }
        abans = c;
    }
}

// A rule's colours by the values of the fields that the fills and outlines follow, into their tables.
void AfegeixColorsReglaPoligonsSLD(xmlXPathContextPtr ctx, xmlNodePtr regla, const Parametres &fills,
                                   const std::vector<Parametres> &vs, AnalisiPoligonsSLD *a)
{
    std::vector<Condicio> c;
    Condicions(ctx, regla, &c);
    for (auto &k : c) {
        if (EsCadenaBuida(k.literal.c_str())) continue;
        if (a->AmbInterior() && IgualsSldshp(k.propietat, a->camp_int) && !a->interior.Te(k.literal))
            for (auto &f : fills) {
                std::string rgb;
                if (!f.first.empty() && Color(f.second, &rgb) && !a->interior.Te(k.literal))
                    a->interior.files.push_back({k.literal, rgb});
            }
        if (a->AmbVores() && IgualsSldshp(k.propietat, a->camp_vora) && !a->vores.Te(k.literal))
            for (auto &v : vs) {
                std::string rgb;
                if (!v.empty() && IgualsSldshp(v[0].first, "stroke") && Color(v[0].second, &rgb) && !a->vores.Te(k.literal))
                    a->vores.files.push_back({k.literal, rgb});
            }
    }
}

// The constant fill, outline colour and width, from the first rule that gives each.
void ValorsConstantsReglaPoligonsSLD(const Parametres &fills, const std::vector<Parametres> &vs, AnalisiPoligonsSLD *a)
{
    if (!a->varia_fill && a->max_fills && a->fill_constant.empty())
        for (auto &f : fills) {
            std::string rgb;
            if (!f.first.empty() && Color(f.second, &rgb)) {
                a->fill_constant = "(" + rgb + ")";
                break;
            }
        }
    if (!a->varia_vora && a->max_vores && a->vora_constant.empty())
        for (auto &v : vs) {
            for (auto &p : v) {
                std::string rgb;
                if (IgualsSldshp(p.first, "stroke") && Color(p.second, &rgb)) {
                    a->vora_constant = "(" + rgb + ")";
                    break;
                }
            }
            if (!a->vora_constant.empty()) break;
        }
    if (!a->varia_gruix && a->max_vores && !a->te_gruix)
        for (auto &v : vs) {
            for (auto &p : v) {
                double g = 0;
                if (IgualsSldshp(p.first, "stroke-width") && sscanf(p.second.c_str(), "%lf", &g) == 1) {
                    a->gruix = g;
                    a->te_gruix = true;
                }
            }
            if (a->te_gruix) break;
        }
}

// The interior's keys: painted by a colour table of its field, with a constant colour, or not painted. 0,
// or 1 (reported).
int ClausInteriorPoligonsSLD(AnalisiPoligonsSLD &a, SIMBOLITZACIO_SLD *s)
{
    auto &k = s->claus;
    if (a.AmbInterior()) {
        if (a.interior.Escriu()) return 1;
        s->taules.push_back(a.interior.nom);
        k.push_back({"PintarInteriorPOL", "1"});
        k.push_back({"ColorConstant_P", "0"});
        ClausColorsPerCamp(k, "Color", a.interior.nom, a.camp_int);
    } else if (!a.varia_fill && a.max_fills && !a.fill_constant.empty()) {
        k.push_back({"PintarInteriorPOL", "1"});
        k.push_back({"ColorConstant_P", "1"});
        k.push_back({"ColorPoligon", a.fill_constant});
    } else
        k.push_back({"PintarInteriorPOL", "0"});
    return 0;
}

// The outline's keys: its colour by a table of its field or constant, its width by a field or constant,
// or no outline. 0, or 1 (reported).
int ClausVoraPoligonsSLD(AnalisiPoligonsSLD &a, SIMBOLITZACIO_SLD *s)
{
    auto &k = s->claus;
    bool vora = false;
    if (a.AmbVores()) {
        if (a.vores.Escriu()) return 1;
        s->taules.push_back(a.vores.nom);
        k.push_back({"ColorConstant_L", "0"});
        ClausColorsPerCamp(k, "ColorVores", a.vores.nom, a.camp_vora);
        vora = true;
    } else if (!a.varia_vora && a.max_vores && !a.vora_constant.empty()) {
        k.push_back({"ColorConstant_L", "1"});
        k.push_back({"ColorLinia", a.vora_constant});
        vora = true;
    }
    const bool gruix_camp = a.varia_gruix && !a.camp_gruix.empty();
    const bool gruix_constant = !a.varia_gruix && a.max_vores && a.te_gruix;
    if (gruix_camp || gruix_constant) {
        ClausGruix(s, gruix_camp ? a.camp_gruix : std::string(), gruix_constant, a.gruix);
        vora = true;
    }
    if (!vora) k.push_back({"PintarVoraPOL", "0"});
    return 0;
}

} // namespace

int ImportaSimbolitzacioPoligonsSLD(const SLD_REGLES *r, const char *prefix, const char *base, SIMBOLITZACIO_SLD *s)
{
    xmlXPathContextPtr ctx = r->ctx;
    AnalisiPoligonsSLD a;
    DetectaCampsPoligonsSLD(r, prefix, &a);
    a.interior.nom = std::string(base) + "_DI.dbf";
    a.vores.nom = std::string(base) + "_DV.dbf";
    for (xmlNodePtr regla : r->regles) {
        const Parametres fills = ParametresFarciment(ctx, regla, prefix);
        const std::vector<Parametres> vs = ParametresVores(ctx, regla, prefix);
        if (a.varia_fill || a.varia_vora || a.varia_gruix) AfegeixColorsReglaPoligonsSLD(ctx, regla, fills, vs, &a);
        ValorsConstantsReglaPoligonsSLD(fills, vs, &a);
    }
    auto &k = s->claus;
    if (a.varia_fill || a.varia_vora || a.varia_gruix || a.max_fills || a.max_vores) {
        for (const char *d : {"Simb_Vers=5", "Simb_SubVers=1", "UnificVisCons=1", "visualitzable=1", "consultable=1",
                              "copiable=1", "connectable=1", "TipusLinia=1"}) {
            const std::string t = d;
            k.push_back({t.substr(0, t.find('=')), t.substr(t.find('=') + 1)});
        }
    }
    if (ClausInteriorPoligonsSLD(a, s)) return 1;
    return ClausVoraPoligonsSLD(a, s);
}

namespace {

// SLD 1.1 writes its rules in Symbology Encoding (se:Rule, se:SvgParameter ...), which carries what the
// SLD 1.0 forms carry: its elements are read as those of the document's SLD namespace.
void LlegeixFormesSESldshp(xmlNodePtr arrel)
{
    if (!arrel->ns || !arrel->ns->href || strcmp((const char *)arrel->ns->href, kNsSld) != 0) return;
    std::vector<xmlNodePtr> pila = {arrel};
    while (!pila.empty()) {
        xmlNodePtr n = pila.back();
        pila.pop_back();
        if (n->ns && n->ns->href && strcmp((const char *)n->ns->href, kNsSe) == 0) {
            xmlSetNs(n, arrel->ns);
            if (strcmp((const char *)n->name, "SvgParameter") == 0) xmlNodeSetName(n, X("CssParameter"));
        }
        for (xmlNodePtr c = n->children; c; c = c->next)
            if (c->type == XML_ELEMENT_NODE) pila.push_back(c);
    }
}

} // namespace

int ImportaEstilSLD(const PETICIO_IMPORTACIO_SHP *p)
{
    if (!p || !p->NomSLD || !p->NomSortida) return 1;
    const char *sld = p->NomSLD;
    // Read through the program's own file access; parsed without the network and without entities.
    FILE *f = ObreFitxer(sld, "rb");
    std::string dades;
    if (f) {
        char b[65536];
        size_t n;
        while ((n = fread(b, 1, sizeof b, f)) > 0) dades.append(b, n);
        fclose(f);
    }
    xmlDocPtr doc = f ? xmlReadMemory(dades.data(), (int)dades.size(), nullptr, nullptr,
                                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING)
                      : nullptr;
    if (!doc) {
        MostraMissatgeErrorId(3, sld);
        return 1;
    }
    std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> allibera_doc(doc, xmlFreeDoc);
    const std::string ext = p->ExtensioSortida ? p->ExtensioSortida : "";
    std::string rel = p->NomSortida;
    char tipus = 0;
    if (IgualsSldshp(ext, ".pnt")) tipus = 'T';
    else if (IgualsSldshp(ext, ".arc")) tipus = 'A';
    else if (IgualsSldshp(ext, ".pol")) tipus = 'P';
    if (tipus) rel += std::string(1, tipus) + ".rel";
    xmlNodePtr arrel = xmlDocGetRootElement(doc);
    if (!arrel) {
        MostraMissatgeErrorId(462, sld);
        return 1;
    }
    LlegeixFormesSESldshp(arrel);
    xmlXPathContextPtr ctx = xmlXPathNewContext(doc);
    if (!ctx) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    std::unique_ptr<xmlXPathContext, void (*)(xmlXPathContextPtr)> allibera_ctx(ctx, xmlXPathFreeContext);
    // Every prefix the document declares, then the ones the paths use whatever the document says: the
    // root's own (a root in a default namespace gets "sld"), "ogc" and "xlink".
    std::vector<xmlNodePtr> pila = {arrel};
    while (!pila.empty()) {
        xmlNodePtr n = pila.back();
        pila.pop_back();
        for (xmlNsPtr ns = n->nsDef; ns; ns = ns->next)
            if (ns->prefix && ns->href) xmlXPathRegisterNs(ctx, ns->prefix, ns->href);
        for (xmlNodePtr c = n->children; c; c = c->next)
            if (c->type == XML_ELEMENT_NODE) pila.push_back(c);
    }
    std::string prefix;
    if (arrel->ns && arrel->ns->prefix) prefix = std::string((const char *)arrel->ns->prefix) + ":";
    else if (arrel->ns && arrel->ns->href) {
        xmlXPathRegisterNs(ctx, X("sld"), arrel->ns->href);
        prefix = "sld:";
    }
    if (!xmlXPathNsLookup(ctx, X("ogc"))) xmlXPathRegisterNs(ctx, X("ogc"), X(kNsOgc));
    if (!xmlXPathNsLookup(ctx, X("xlink"))) xmlXPathRegisterNs(ctx, X("xlink"), X(kNsXlink));
    std::vector<xmlNodePtr> fills = Selecciona(ctx, arrel, "*");
    if (fills.empty()) {
        MostraMissatgeErrorId(462, sld);
        return 1;
    }
    const std::string capa = DarrerNomCami(p->NomShp ? p->NomShp : "");
    SIMBOLITZACIO_SLD s;
    // Everything the SLD gives is gathered first: the REL receives it only when the whole SLD applied.
    auto falla = [&](bool missatge) {
        if (missatge) MostraMissatgeErrorId(462, sld);
        for (const std::string &t : s.taules) EsborraFitxer(t.c_str());
        return 1;
    };
    bool capa_trobada = false;
    for (xmlNodePtr fill : fills) {
        std::string nom;
        if (!Text(ctx, fill, Format("%sName", prefix.c_str()), &nom)) continue;
        if (!IgualsSldshp(nom, capa)) continue;
        capa_trobada = true;
        SLD_REGLES regles{ctx, Selecciona(ctx, fill, Format("%sUserStyle/%sFeatureTypeStyle/%sRule", prefix.c_str())), fill};
        if (regles.regles.empty()) return falla(true);
        // Rules that draw nothing of this kind of layer leave it as it is: the user is told so.
        const char *simbolitzadors = tipus == 'A'   ? "%sLineSymbolizer"
                                     : tipus == 'P' ? "%sPolygonSymbolizer"
                                                    : "%sPointSymbolizer|%sTextSymbolizer";
        bool dibuixa = false;
        for (xmlNodePtr regla : regles.regles)
            dibuixa = dibuixa || !Selecciona(ctx, regla, Format(simbolitzadors, prefix.c_str())).empty();
        if (!dibuixa) {
            MostraMissatgeInformacio(FormataMissatge(9651, nom.c_str(), sld).c_str());
            continue;
        }
        int r = 0;
        if (tipus == 'A') r = ImportaSimbolitzacioLiniesSLD(&regles, prefix.c_str(), p->NomSortida, &s);
        else if (tipus == 'P') r = ImportaSimbolitzacioPoligonsSLD(&regles, prefix.c_str(), p->NomSortida, &s);
        else if (tipus == 'T') r = ImportaSimbolitzacioPuntsSLD(&regles, prefix.c_str(), sld, rel.c_str(), p->NomSortida, &s);
        if (r) return falla(false);
    }
    if (!capa_trobada) MostraMissatgeInformacio(FormataMissatge(9650, sld, capa.c_str()).c_str());
    for (auto &k : s.claus)
        EscriuCadenaINI(kSeccio, k.first.c_str(), k.second.empty() ? nullptr : k.second.c_str(), rel.c_str());
    if (!s.claus.empty()) EscriuCadenaINI(nullptr, nullptr, nullptr, rel.c_str());
    return 0;
}

namespace {

// The symbol file that a name taken from the SLD gives, inside the SLD's folder (the folder the user gave
// with the SLD): a name that is absolute, names a drive or climbs out with "..", or a step below the folder
// that is a link (a link leads wherever it points), gives none.
bool FitxerDinsCarpeta(const std::string &carpeta, const std::string &nom, std::string *cami)
{
    if (nom.empty() || EsCamiAbsolut(nom.c_str()) || nom[0] == '\\' || nom[0] == '/' ||
        nom.find(':') != std::string::npos)
        return false;
    std::string pas = carpeta;
    while (!pas.empty() && (pas.back() == '\\' || pas.back() == '/')) pas.pop_back();
    const std::string arrel = pas;
    for (size_t i = 0; i <= nom.size();) {
        size_t f = nom.find_first_of("\\/", i);
        if (f == std::string::npos) f = nom.size();
        const std::string part = nom.substr(i, f - i);
        i = f + 1;
        if (part.empty() || part == ".") continue;
        // Windows drops trailing dots and blanks: ". ." or "..." may be "..".
        if (part.find_first_not_of(". ") == std::string::npos) return false;
        pas += '\\';
        pas += part;
        const DWORD a = DonaAtributsFitxer(pas.c_str());
        if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
    }
    *cami = UneixCami(arrel.c_str(), nom.c_str());
    return true;
}

// The symbol table: key, key without extension, symbol file; written whole at the end.
struct TaulaSimbols {
    std::string nom;
    struct Fila {
        std::string clau, descripcio, fitxer;
    };
    std::vector<Fila> files;
    bool Te(const std::string &clau) const
    {
        for (auto &f : files)
            if (IgualsSldshp(f.clau, clau)) return true;
        return false;
    }
    int Escriu() const
    {
        size_t llarg = 0, llarg_fi = 0;
        for (auto &f : files) {
            llarg = std::max(llarg, f.clau.size());
            llarg_fi = std::max(llarg_fi, f.fitxer.size());
        }
        // Keys longer than the field widen it; only the key field is narrowed to the longest key.
        const uint32_t amplada_clau = (uint32_t)(llarg + 1);
        const uint32_t amplada_desc = (uint32_t)(llarg >= 254 ? llarg + 1 : 254);
        const uint32_t amplada_fi = (uint32_t)(llarg_fi >= 254 ? llarg_fi + 1 : 254);
        BDXP *bd = CreaBDXP(3);
        if (!bd) {
            MostraMissatgeErrorId(264);
            return 1;
        }
        const std::string tipus = FormataMissatge(8080);
        OmpleCampBDXP(&bd->Camp[0], "NOM_SIMBOL", tipus.c_str(), 'C', amplada_clau, 0, 1);
        OmpleCampBDXP(&bd->Camp[1], "DESCRIPCIO", tipus.c_str(), 'C', amplada_desc, 0, 1);
        OmpleCampBDXP(&bd->Camp[2], "FI_SIMBOL", tipus.c_str(), 'C', amplada_fi, 0, 1);
        for (int i = 0; i < 3; i++) bd->Camp[i].simbolitzable = 1;
        return EscriuTaulaTextsSLD(bd, nom, files.size(), [&](size_t i, uint32_t j) -> const std::string & {
            return j == 0 ? files[i].clau : j == 1 ? files[i].descripcio : files[i].fitxer;
        });
    }
};

int ClasseNumerica(const std::string &t)
{
    std::vector<char> c(t.begin(), t.end());
    c.push_back(0);
    int decimals = 0;
    return ClassificaCadenaNumerica(c.data(), &decimals);
}

// Lowest and highest of the numbers given.
struct Interval {
    bool definit = false;
    double minim = 0, maxim = 0;
    void Afegeix(double v)
    {
        if (!definit) minim = maxim = v;
        minim = std::min(minim, v);
        maxim = std::max(maxim, v);
        definit = true;
    }
};

std::string Lf(double v)
{
    char t[64];
    snprintf(t, sizeof t, "%lf", v);
    return t;
}

// The comparisons "ogc:PropertyIsEqualTo" at one path, as (property, literal).
std::vector<Condicio> Comparacions(xmlXPathContextPtr ctx, xmlNodePtr regla, const char *cami)
{
    std::vector<Condicio> v;
    for (xmlNodePtr e : Selecciona(ctx, regla, cami)) {
        Condicio c;
        // A comparison lacking its name or its literal compares with an empty text.
        Text(ctx, e, "ogc:PropertyName", &c.propietat);
        Text(ctx, e, "ogc:Literal", &c.literal);
        v.push_back(c);
    }
    return v;
}

// The field of the layer's table that the rules' first comparisons name, and the sizes of the rules that
// name it from the first on. false when the metadata cannot be read.
struct Proporcional {
    int camp = -1;
    Interval interval;
    std::string enllac; // of the rule that found the field
};
bool CampProporcional(xmlXPathContextPtr ctx, const SLD_REGLES *r, const char *prefix, const char *rel,
                      Proporcional *p)
{
    METADADES_CAPA *md = nullptr;
    const int e = LlegeixMetadades(rel, &md, nullptr, 0);
    if (e || !md) {
        if (md) AlliberaMetadades(md);
        return false;
    }
    const char kPropietat[] = "ogc:Filter/ogc:PropertyIsEqualTo/ogc:PropertyName";
    const std::string cami_mida = Format("%sPointSymbolizer/%sGraphic/%sSize", prefix);
    const std::string cami_enllac = Format("%sPointSymbolizer/%sGraphic/%sExternalGraphic/%sOnlineResource/@xlink:href", prefix);
    std::string nom_camp;
    for (xmlNodePtr regla : r->regles) {
        std::string nom;
        if (!Text(ctx, regla, kPropietat, &nom)) continue;
        if (p->camp < 0) {
            const uint32_t n = DonaNCampsBD(&md->taula);
            for (uint32_t i = 0; i < n; i++) {
                const char *c = DonaNomCampBD(&md->taula, i, 0);
                if (c && IgualsSldshp(nom, c)) {
                    p->camp = (int)i;
                    nom_camp = nom;
                    Text(ctx, regla, cami_enllac, &p->enllac);
                    break;
                }
            }
            if (p->camp < 0) continue;
        }
        if (!IgualsSldshp(nom, nom_camp)) continue;
        std::string mida;
        Text(ctx, regla, cami_mida, &mida);
        // A size that does not begin with a number counts as 0.
        p->interval.Afegeix(strtod(mida.c_str(), nullptr));
    }
    AlliberaMetadades(md);
    return true;
}

} // namespace

// The radius and symbol keys of the point symbolizers.
namespace {

using ClausSLD = std::vector<std::pair<std::string, std::string>>;

// The paths of a rule's point symbolizer that the point symbols read.
struct CaminsSimbolPuntsSLD {
    std::string extern_, enllac, mida;
    explicit CaminsSimbolPuntsSLD(const char *prefix)
        : extern_(Format("%sPointSymbolizer/%sGraphic/%sExternalGraphic", prefix)),
          enllac(extern_ + Format("/%sOnlineResource/@xlink:href", prefix)),
          mida(Format("%sPointSymbolizer/%sGraphic/%sSize", prefix))
    {
    }
};

// The radius of simple marks: one mark's size, or the field the rules filter on when they have none or
// several. 0, or 1 (reported).
int RadiPuntsSLD(const SLD_REGLES *r, const char *prefix, const char *rel, ClausSLD &k)
{
    xmlXPathContextPtr ctx = r->ctx;
    const std::string regla_cami = Format("%sUserStyle/%sFeatureTypeStyle/%sRule", prefix);
    auto compta = [&](const char *cua) { return Selecciona(ctx, r->capa, regla_cami + Format(cua, prefix)).size(); };
    if (compta("/%sPointSymbolizer/%sGraphic/%sMark") == 1) {
        std::string mida;
        if (compta("/%sPointSymbolizer/%sGraphic/%sSize") == 1 &&
            Text(ctx, r->capa, regla_cami + Format("/%sPointSymbolizer/%sGraphic/%sSize", prefix), &mida))
            k.push_back({"RadiPnt", mida});
        return 0;
    }
    Proporcional p;
    if (!CampProporcional(ctx, r, prefix, rel, &p)) return 1;
    if (p.camp >= 0 && p.interval.definit) {
        k.push_back({"RadiConstant", "0"});
        k.push_back({"CampQueIndexaRadi", std::to_string(p.camp)});
        k.push_back({"RadiMin", Lf(p.interval.minim)});
        k.push_back({"RadiMax", Lf(p.interval.maxim)});
    }
    return 0;
}

// One symbol for every point: the first rule's with a link and a size.
void SimbolUnicPuntsSLD(const SLD_REGLES *r, const CaminsSimbolPuntsSLD &cami, const std::string &carpeta, ClausSLD &k)
{
    for (xmlNodePtr regla : r->regles) {
        std::string enllac, mida, fitxer;
        if (!Text(r->ctx, regla, cami.enllac, &enllac) || !Text(r->ctx, regla, cami.mida, &mida)) continue;
        k.push_back({"NomSimbolConstant", "1"});
        // A link that leads out of the SLD's folder names no symbol file.
        if (FitxerDinsCarpeta(carpeta, enllac, &fitxer)) k.push_back({"FitxerSimbol", fitxer});
        k.push_back({"UnitatsCostatSimbol", "0"});
        k.push_back({"PosicioSimbol", "C"});
        k.push_back({"MidaSimbolConstant", "1"});
        k.push_back({"MidaSimbol", mida});
        k.push_back({"MidaSimbolImpr", "WYSIWYG"});
        return;
    }
}

// How the symbols are chosen: by one condition (1), by two (2), or in proportion to a field (0).
int ModeSimbolsPuntsSLD(const SLD_REGLES *r, const CaminsSimbolPuntsSLD &cami)
{
    xmlXPathContextPtr ctx = r->ctx;
    for (xmlNodePtr regla : r->regles) {
        if (Selecciona(ctx, regla, cami.extern_).empty()) continue;
        const size_t iguals = Selecciona(ctx, regla, "ogc:Filter/ogc:PropertyIsEqualTo").size();
        if (iguals) {
            std::string literal;
            Text(ctx, regla, "ogc:Filter/ogc:PropertyIsEqualTo/ogc:Literal", &literal);
            if (iguals == 1 && ClasseNumerica(literal) == 0) return 1;
            continue;
        }
        const size_t ands = Selecciona(ctx, regla, "ogc:Filter/ogc:And").size();
        if (ands) return ands == 1 ? 2 : 0;
    }
    return 0;
}

// Symbols sized in proportion to the field the rules filter on. 0, or 1 (reported).
int SimbolsProporcionalsPuntsSLD(const SLD_REGLES *r, const char *prefix, const char *rel, const std::string &carpeta,
                                 ClausSLD &k)
{
    Proporcional p;
    if (!CampProporcional(r->ctx, r, prefix, rel, &p)) return 1;
    if (p.camp < 0 || !p.interval.definit) return 0;
    std::string fitxer;
    k.push_back({"NomSimbolConstant", "1"});
    // Without a link, or with one leading out of the SLD's folder, no symbol file is named.
    k.push_back({"FitxerSimbol", FitxerDinsCarpeta(carpeta, p.enllac, &fitxer) ? fitxer : std::string()});
    k.push_back({"UnitatsCostatSimbol", "0"});
    k.push_back({"PosicioSimbol", "C"});
    k.push_back({"MidaSimbolConstant", "0"});
    k.push_back({"MidaSimbols_CampQueIndexaMidaSimbol", std::to_string(p.camp)});
    k.push_back({"RadiMinSimbol", Lf(p.interval.minim)});
    k.push_back({"RadiMaxSimbol", Lf(p.interval.maxim)});
    k.push_back({"MidaSimbolImpr", "WYSIWYG"});
    return 0;
}

// What the rules of symbols chosen by conditions give: the symbol table's rows, the fields of the symbol
// and of the size, the sizes' range (two conditions) or the one size (one condition).
struct SimbolsPerCondicions {
    TaulaSimbols taula;
    std::string camp_simbol, camp_mida, mida;
    Interval interval;
};

// One rule of symbols chosen by conditions (mode 1 or 2), unless its conditions name other fields than
// the earlier rules'.
void AfegeixReglaSimbolsPuntsSLD(const SLD_REGLES *r, xmlNodePtr regla, int mode, const CaminsSimbolPuntsSLD &cami,
                                 const std::string &carpeta, SimbolsPerCondicions *sc)
{
    xmlXPathContextPtr ctx = r->ctx;
    const size_t externs = Selecciona(ctx, regla, cami.extern_).size();
    if (externs == 0) return;
    std::vector<Condicio> c;
    if (mode == 2) {
        c = Comparacions(ctx, regla, "ogc:Filter/ogc:And/ogc:PropertyIsEqualTo");
        if (c.size() != 2) c.clear();
    } else {
        c = Comparacions(ctx, regla, "ogc:Filter/ogc:PropertyIsEqualTo");
        if (c.size() != 1) c.clear();
    }
    std::string enllac;
    if (externs == 1) Text(ctx, regla, cami.enllac, &enllac);
    std::string clau, mida_regla;
    bool te_clau = false, te_mida = false, incoherent = false;
    for (auto &ci : c) {
        const int classe = ClasseNumerica(ci.literal);
        if (classe == 0 || classe == 4) {
            if (sc->camp_simbol.empty()) sc->camp_simbol = ci.propietat;
            else if (!IgualsSldshp(sc->camp_simbol, ci.propietat) && !IgualsSldshp(ci.literal, enllac)) incoherent = true;
            clau = ci.literal;
            te_clau = true;
        } else {
            if (sc->camp_mida.empty()) sc->camp_mida = ci.propietat;
            else if (!IgualsSldshp(sc->camp_mida, ci.propietat)) incoherent = true;
            mida_regla = ci.literal;
            te_mida = true;
        }
    }
    if (incoherent) return;
    double v = 0;
    char resta = 0;
    if (mode == 2 && te_mida && sscanf(mida_regla.c_str(), "%lf %c", &v, &resta) == 1) sc->interval.Afegeix(v);
    std::string fitxer;
    // A key whose symbol file would lie outside the SLD's folder is not a symbol.
    if (te_clau && !sc->taula.Te(clau) && FitxerDinsCarpeta(carpeta, clau, &fitxer)) {
        // The key without its extension, whatever its length.
        const size_t punt = clau.find_last_of('.'), sep = clau.find_last_of("\\/");
        const bool te_ext = punt != std::string::npos && (sep == std::string::npos || punt > sep);
        sc->taula.files.push_back({clau, te_ext ? clau.substr(0, punt) : clau, fitxer});
    }
    if (mode == 1 && sc->mida.empty()) {
        std::vector<xmlNodePtr> mides = Selecciona(ctx, regla, cami.mida);
        std::string t;
        if (mides.size() == 1 && Text(ctx, mides[0], "*", &t) && ClasseNumerica(t) >= 1 && ClasseNumerica(t) <= 3)
            sc->mida = t;
    }
}

// Symbols chosen by one or two conditions, through a symbol table written beside the layer. 0, or 1
// (reported).
int SimbolsPerCondicionsPuntsSLD(const SLD_REGLES *r, int mode, const CaminsSimbolPuntsSLD &cami,
                                 const std::string &carpeta, const char *base, SIMBOLITZACIO_SLD *s)
{
    SimbolsPerCondicions sc;
    sc.taula.nom = std::string(base) + "_s.dbf";
    for (xmlNodePtr regla : r->regles) AfegeixReglaSimbolsPuntsSLD(r, regla, mode, cami, carpeta, &sc);
    if (sc.taula.Escriu()) return 1;
    s->taules.push_back(sc.taula.nom);
    ClausSLD &k = s->claus;
    k.push_back({"NomSimbolConstant", "0"});
    k.push_back({"TipusSimbols_CampQueIndexaNomSimbol", "NOM_SIMBOL"});
    k.push_back({"TaulaSimbols", sc.taula.nom});
    k.push_back({"EvitaSolapSimbols", "1"});
    k.push_back({"UnitatsCostatSimbol", "0"});
    k.push_back({"PosicioSimbol", "C"});
    if (mode == 2) {
        k.push_back({"MidaSimbolConstant", "0"});
        k.push_back({"MidaSimbols_CampQueIndexaMidaSimbol", sc.camp_mida});
        // Without a size that reads as a number there is no range to give.
        k.push_back({"RadiMinSimbol", sc.interval.definit ? Lf(sc.interval.minim) : std::string()});
        k.push_back({"RadiMaxSimbol", sc.interval.definit ? Lf(sc.interval.maxim) : std::string()});
    } else {
        k.push_back({"MidaSimbolConstant", "1"});
        k.push_back({"MidaSimbol", sc.mida});
    }
    k.push_back({"MidaSimbolImpr", "WYSIWYG"});
    return 0;
}

} // namespace

static int SimbolsPuntsSLD(const SLD_REGLES *r, const char *prefix, const char *sld, const char *rel,
                           const char *base, SIMBOLITZACIO_SLD *s)
{
    if (RadiPuntsSLD(r, prefix, rel, s->claus)) return 1;
    const std::string regla_cami = Format("%sUserStyle/%sFeatureTypeStyle/%sRule", prefix);
    const size_t n_externs =
        Selecciona(r->ctx, r->capa, regla_cami + Format("/%sPointSymbolizer/%sGraphic/%sExternalGraphic", prefix)).size();
    if (n_externs == 0) return 0;
    const std::string carpeta = DonaDirectoriFitxer(sld);
    const CaminsSimbolPuntsSLD cami(prefix);
    if (n_externs == 1) {
        SimbolUnicPuntsSLD(r, cami, carpeta, s->claus);
        return 0;
    }
    const int mode = ModeSimbolsPuntsSLD(r, cami);
    if (mode == 0) return SimbolsProporcionalsPuntsSLD(r, prefix, rel, carpeta, s->claus);
    return SimbolsPerCondicionsPuntsSLD(r, mode, cami, carpeta, base, s);
}

namespace {

// The font description of a rule's text symbolizer.
std::string DescripcioFont(xmlXPathContextPtr ctx, xmlNodePtr regla, const char *prefix)
{
    std::string familia, estil, pes, mida, dx, dy, rotacio, halo, farciment;
    bool te_familia = false, te_mida = false, te_dx = false, te_dy = false, te_rotacio = false;
    for (xmlNodePtr c : Selecciona(ctx, regla, Format("%sTextSymbolizer/%sFont/%sCssParameter", prefix))) {
        std::string nom, valor;
        Text(ctx, c, "@name", &nom);
        Text(ctx, c, ".", &valor);
        if (IgualsSldshp(nom, "font-family")) familia = valor, te_familia = true;
        else if (IgualsSldshp(nom, "font-style")) estil = valor;
        else if (IgualsSldshp(nom, "font-weight")) pes = valor;
        else if (IgualsSldshp(nom, "font-size")) mida = valor, te_mida = true;
    }
    for (xmlNodePtr c : Selecciona(ctx, regla, Format("%sTextSymbolizer/%sLabelPlacement/%sPointPlacement/*", prefix))) {
        const std::string nom = (const char *)c->name;
        if (nom.find("AnchorPoint") != std::string::npos) continue;
        if (nom.find("Displacement") != std::string::npos) {
            te_dx = Text(ctx, c, Format("%sDisplacementX/ogc:Literal", prefix), &dx);
            te_dy = Text(ctx, c, Format("%sDisplacementY/ogc:Literal", prefix), &dy);
        } else if (nom.find("Rotation") != std::string::npos)
            te_rotacio = Text(ctx, c, "ogc:Literal", &rotacio);
    }
    const bool te_halo = Text(ctx, regla, Format("%sTextSymbolizer/%sHalo/%sFill", prefix), &halo);
    const bool te_farciment = Text(ctx, regla, Format("%sTextSymbolizer/%sFill", prefix), &farciment);
    auto retalla = [](std::string t) {
        std::vector<char> b(t.begin(), t.end());
        b.push_back(0);
        TreuZerosDecimalsFinals(b.data());
        return std::string(b.data());
    };
    std::string d, rgb;
    if (te_familia) d += "/N" + (familia.find(' ') != std::string::npos ? "\"" + familia + "\"" : familia);
    if (te_mida) d += "/H" + retalla(mida);
    if (IgualsSldshp(pes, "bold")) d += "/B900";
    if (IgualsSldshp(estil, "italic")) d += "/I";
    if (te_farciment && Color(farciment, &rgb)) d += "/C" + rgb;
    if (te_halo && Color(halo, &rgb)) d += "/K" + rgb + "/h";
    if (te_rotacio) d += "/E" + retalla(Lf(-10 * strtod(rotacio.c_str(), nullptr)));
    if (te_dx) d += "/X" + retalla(dx);
    if (te_dy) d += "/Y" + retalla(dy);
    return d;
}

// The font table: key and font description, written whole at the end, each field as wide as its longest
// value + 1.
int EscriuTaulaFonts(const std::string &nom, const std::vector<std::pair<std::string, std::string>> &files)
{
    size_t llarg[2] = {0, 0};
    for (auto &f : files) {
        llarg[0] = std::max(llarg[0], f.first.size());
        llarg[1] = std::max(llarg[1], f.second.size());
    }
    BDXP *bd = CreaBDXP(2);
    if (!bd) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    const std::string tipus = FormataMissatge(8080);
    OmpleCampBDXP(&bd->Camp[0], "CLAUSIMBOL", tipus.c_str(), 'C', (uint32_t)(llarg[0] + 1), 0, 1);
    OmpleCampBDXP(&bd->Camp[1], "FONT", tipus.c_str(), 'C', (uint32_t)(llarg[1] + 1), 0, 1);
    bd->Camp[0].simbolitzable = bd->Camp[1].simbolitzable = 1;
    return EscriuTaulaTextsSLD(bd, nom, files.size(), [&](size_t i, uint32_t j) -> const std::string & {
        return j == 0 ? files[i].first : files[i].second;
    });
}

// The labels of the text symbolizers.
int EtiquetesSLD(const SLD_REGLES *r, size_t n_textos, const char *prefix, const char *rel, const char *base,
                 SIMBOLITZACIO_SLD *s)
{
    xmlXPathContextPtr ctx = r->ctx;
    auto &k = s->claus;
    std::vector<std::pair<std::string, std::string>> fonts;
    std::string camp_text, camp_clau;
    for (xmlNodePtr regla : r->regles) {
        std::string etiqueta, camp, clau;
        if (!Text(ctx, regla, Format("%sTextSymbolizer/%sLabel/ogc:PropertyName", prefix), &etiqueta)) continue;
        if (!Text(ctx, regla, "ogc:Filter/ogc:PropertyIsEqualTo/ogc:PropertyName", &camp) ||
            !Text(ctx, regla, "ogc:Filter/ogc:PropertyIsEqualTo/ogc:Literal", &clau))
            continue;
        const std::string descripcio = DescripcioFont(ctx, regla, prefix);
        if (n_textos == 1) {
            k.push_back({"Simb_Vers", "5"});
            k.push_back({"Simb_SubVers", "1"});
            k.push_back({"Font_Const", "1"});
            k.push_back({"Font_UsarTipusFonts", "1"});
            k.push_back({"Font_Smb", descripcio});
            k.push_back({"Font_CampText", etiqueta});
            return 0;
        }
        METADADES_CAPA *md = nullptr;
        const int e = LlegeixMetadades(rel, &md, nullptr, 0);
        if (md) AlliberaMetadades(md);
        if (e || !md) return 1;
        bool ja = false;
        for (auto &f : fonts)
            if (IgualsSldshp(f.first, clau)) ja = true;
        if (!ja) fonts.push_back({clau, descripcio});
        camp_text = etiqueta;
        camp_clau = camp;
    }
    if (n_textos == 1) return 0;
    const std::string taula = std::string(base) + "_font.dbf";
    if (EscriuTaulaFonts(taula, fonts)) return 1;
    s->taules.push_back(taula);
    k.push_back({"Simb_Vers", "5"});
    k.push_back({"Simb_SubVers", "1"});
    k.push_back({"Font_Const", "0"});
    k.push_back({"Font_TractamentVariable", "Categoric"});
    k.push_back({"Font_QueFerQuanForaDeRangONoATaulaSMB", "3"});
    k.push_back({"Font_AvisarForaDeRangONoATaulaSMB", "0"});
    k.push_back({"Font_IgnoraRegistreoCampColorBuits", "2"});
    k.push_back({"Font_Paleta", taula});
    k.push_back({"Font_CampTextOQueIndexaColor", camp_clau});
    k.push_back({"Font_CampText", camp_text});
    k.push_back({"NomSimbolConstant", "-1"});
    return 0;
}

} // namespace

int ImportaSimbolitzacioPuntsSLD(const SLD_REGLES *r, const char *prefix, const char *sld, const char *rel,
                                 const char *base, SIMBOLITZACIO_SLD *s)
{
    const std::string regla_cami = Format("%sUserStyle/%sFeatureTypeStyle/%sRule", prefix);
    const size_t n_punts = Selecciona(r->ctx, r->capa, regla_cami + Format("/%sPointSymbolizer", prefix)).size();
    const size_t n_textos = Selecciona(r->ctx, r->capa, regla_cami + Format("/%sTextSymbolizer", prefix)).size();
    if (n_punts && SimbolsPuntsSLD(r, prefix, sld, rel, base, s)) return 1;
    if (n_textos && EtiquetesSLD(r, n_textos, prefix, rel, base, s)) return 1;
    return 0;
}
