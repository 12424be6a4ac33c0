// Process descriptions of the suite's programs (WPS 1.0 DescribeProcess responses) read through the
// library's XML documents. The document's own prefixes are bound for the queries, so the paths below
// name the elements of a response written with "wps:", "ows:" and "xlink:"; the elements that the
// schema leaves unqualified (ProcessDescription, DataInputs, Input, LiteralData ...) carry no prefix.
#include "metadata/qualitat_wps.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "general/camins.h"
#include "general/cadenes.h"
#include "general/fitxer.h"
#include "general/fitxpar.h"
#include "general/stb.h"
#include "general/textcomu.h"
#include "metadata/qualitat.h"

namespace {

const char kDescripcions[] = "/wps:ProcessDescriptions/ProcessDescription";
const char kEntradesSortides[] = "DataInputs/Input | ProcessOutputs/Output";
const char kIdentificador[] = "ows:Identifier";
const char kTitol[] = "ows:Metadata/@xlink:title";

// The text that a relative path selects, cut to MAX_TEXT_WPS characters; empty when nothing is selected.
std::string TextWPS(NODE_XML *node, const char *cami)
{
    char buffer[MAX_TEXT_WPS + 1];
    if (!node || LlegeixTextNodeXML(node, buffer, sizeof buffer, cami, 0) != 0) return std::string();
    return buffer;
}

const char *ValorParametre(const PARAMETRE_PROCES *p)
{
    return p->ResultValueLlarg ? p->ResultValueLlarg : p->ResultValue;
}

bool ComencaPerParam(const std::string &titol) { return titol.compare(0, 5, "Param") == 0; }

// Each run of decimal digits replaced by one "#".
std::string FamiliaNumerada(const std::string &nom)
{
    std::string r;
    for (size_t i = 0; i < nom.size(); i++) {
        if (nom[i] >= '0' && nom[i] <= '9') {
            if (i == 0 || nom[i - 1] < '0' || nom[i - 1] > '9') r += '#';
        } else {
            r += nom[i];
        }
    }
    return r;
}

// Copies a text into a caller's buffer of mida bytes, cut.
void CopiaAcotada(char *desti, size_t mida, const std::string &text)
{
    if (!desti || mida == 0) return;
    size_t n = text.size() < mida - 1 ? text.size() : mida - 1;
    memcpy(desti, text.data(), n);
    desti[n] = 0;
}

// Does the condition after the prefix of a process description hold for the process's parameters?
bool CondicioCompleix(const std::string &identificador, const PROCES_LLINATGE *proces)
{
    const size_t prefix = strlen(PREFIX_DESCRIPCIO_WPS);
    if (identificador.compare(0, prefix, PREFIX_DESCRIPCIO_WPS) != 0) return false;
    size_t dos_punts = identificador.find(':', prefix);
    if (dos_punts == std::string::npos) return false;
    std::string condicio = identificador.substr(dos_punts + 1);
    bool negativa = !condicio.empty() && condicio[0] == '!';
    if (negativa) condicio.erase(0, 1);
    size_t separador = condicio.find(':');
    bool amb_valor = separador != std::string::npos;
    std::string nom = amb_valor ? condicio.substr(0, separador) : condicio;
    std::string valor = amb_valor ? condicio.substr(separador + 1) : std::string();
    const PARAMETRE_PROCES *trobat = nullptr;
    for (uint32_t i = 0; proces && proces->Parametres && i < proces->nParametres && !trobat; i++)
        if (nom == proces->Parametres[i].identifier) trobat = &proces->Parametres[i];
    if (!amb_valor) return negativa ? !trobat : trobat != nullptr;
    bool igual = trobat && valor == ValorParametre(trobat);
    return negativa ? (!trobat || !igual) : igual;
}

// The kind of value of an input or output from its data type.
char TipusDeDataType(NODE_XML *node)
{
    NODE_XML *tipus = nullptr;
    if (SeleccionaNodeXML(node, &tipus, "LiteralData/ows:DataType", 0) != 0) {
        NODE_XML *complex = nullptr;
        return SeleccionaNodeXML(node, &complex, "ComplexData | ComplexOutput", 0) == 0 ? 'S' : 'C';
    }
    char buffer[MAX_TEXT_WPS + 1];
    CopiaTextNodeXML(tipus, buffer, sizeof buffer);
    std::string t = buffer;
    static const char *const enters[] = {"integer", "long", "int", "short", "byte", "unsignedLong",
                                         "unsignedInt", "unsignedShort", "unsignedByte"};
    for (const char *e : enters)
        if (IgualsSenseMajuscules(t, e)) return 'N';
    if (t.find("Integer") != std::string::npos) return 'N';
    for (const char *r : {"float", "double", "decimal"})
        if (IgualsSenseMajuscules(t, r)) return 'F';
    if (IgualsSenseMajuscules(t, "boolean")) return 'L';
    if (IgualsSenseMajuscules(t, "string")) return 'C';
    if (IgualsSenseMajuscules(t, "anyURI")) return 'S';
    return 0;
}

struct Llista {
    LLISTA_NODES_XML *l = nullptr;
    Llista(NODE_XML *descripcio, const char *cami) { HiHaNodesXML(descripcio, &l, cami, 0); }
    ~Llista() { AlliberaLlistaNodesXML(&l); }
    uint32_t n() const { return l ? DonaNombreNodesXML(l) : 0; }
    NODE_XML *operator[](uint32_t i) const { return DonaNodeLlistaXML(l, i); }
};

} // namespace

int DonaNomDescripcioWPS(char *out, const char *programa)
{
    if (!out) return 1;
    out[0] = 0;
    if (!programa) return 1;
    CopiaAcotada(out, MAX_PATH, programa);
    int idioma = TaulesStb.IdiomaActual;
    CanviaExtensioFitxer(out, idioma == 1 ? "wus" : idioma == 2 ? "wes" : "wca");
    TreuSubdirectoriNT(out);
    return AccesFitxer(out, 0) == 0 ? 0 : 1;
}

int ExisteixDescripcioWPS(const char *programa)
{
    char nom[MAX_PATH];
    return DonaNomDescripcioWPS(nom, programa) == 0 ? 1 : 0;
}

int ObreDescripcioWPS(DOCUMENT_XML *document, const char *programa)
{
    if (!document) return 1;
    InicialitzaDocumentXML(document);
    char nom[MAX_PATH];
    if (DonaNomDescripcioWPS(nom, programa) != 0) return 1;
    if (ObreDocumentXML(document, nom, nullptr, nullptr, 0) != 0) {
        AlliberaDocumentXML(document);
        return 1;
    }
    return 0;
}

NODE_XML *CercaDescripcioProcesWPS(DOCUMENT_XML *document, const PROCES_LLINATGE *proces)
{
    if (!document || !document->DocumentDOM) return nullptr;
    LLISTA_NODES_XML *llista = nullptr;
    if (HiHaNodesXML(document->DocumentDOM, &llista, kDescripcions, 0) != 0) return nullptr;
    NODE_XML *resultat = nullptr;
    for (uint32_t i = 0; i < DonaNombreNodesXML(llista) && !resultat; i++) {
        NODE_XML *node = DonaNodeLlistaXML(llista, i);
        if (CondicioCompleix(TextWPS(node, kIdentificador), proces)) resultat = node;
    }
    AlliberaLlistaNodesXML(&llista);
    return resultat;
}

int CercaEntradaSortidaWPS(const LLISTA_NODES_XML *llista, const PARAMETRE_PROCES *parametre)
{
    if (!llista || !parametre) return -1;
    std::string nom = parametre->identifier;
    if (!nom.empty() && nom[0] == '/') nom.erase(0, 1);
    uint32_t n = DonaNombreNodesXML(llista);
    for (uint32_t i = 0; i < n; i++) {
        NODE_XML *node = DonaNodeLlistaXML(llista, i);
        std::string titol = TextWPS(node, kTitol);
        // A positional input answers only to its title.
        if (ComencaPerParam(titol)) {
            if (IgualsSenseMajuscules(titol, nom)) return (int)i;
        } else if (IgualsSenseMajuscules(TextWPS(node, kIdentificador), nom)) {
            return (int)i;
        }
    }
    std::string familia = FamiliaNumerada(nom);
    if (familia == nom) return -1;
    for (uint32_t i = 0; i < n; i++)
        if (IgualsSenseMajuscules(TextWPS(DonaNodeLlistaXML(llista, i), kIdentificador), familia)) return (int)i;
    return -1;
}

NODE_XML *DonaEntradaSortidaWPS(NODE_XML *descripcio, const PARAMETRE_PROCES *parametre)
{
    if (!descripcio) return nullptr;
    Llista nodes(descripcio, kEntradesSortides);
    int i = CercaEntradaSortidaWPS(nodes.l, parametre);
    return i < 0 ? nullptr : nodes[(uint32_t)i];
}

void LlegeixTipusParametreWPS(NODE_XML *descripcio, NODE_XML *node, const PARAMETRE_PROCES *parametre,
                              char *unitats, size_t mida, char *tipus, uint8_t *sentit, char **defecte)
{
    if (defecte) *defecte = nullptr;
    if (unitats && mida) CopiaAcotada(unitats, mida, TextWPS(node, "LiteralData/UOMs/Default/ows:UOM"));
    char t = TipusDeDataType(node);
    if (tipus) *tipus = t;
    if (sentit && (parametre || *sentit != 0)) {
        char nom[64];
        DonaNomBaseNodeXML(node, nom, sizeof nom);
        *sentit = _stricmp(nom, "Input") == 0 ? 0 : 1;
        if (parametre) {
            Llista nodes(descripcio, kEntradesSortides);
            uint32_t iguals = 0;
            for (uint32_t i = 0; i < nodes.n(); i++)
                if (TextWPS(nodes[i], kIdentificador) == parametre->identifier) iguals++;
            if (iguals > 1) *sentit = 2;
        }
    }
    if (defecte && t != 'S') {
        // XPath counts positions from 1: the first allowed value.
        if (LlegeixTextNodeXMLAlloc(node, defecte, "LiteralData/DefaultValue", 0) != 0)
            LlegeixTextNodeXMLAlloc(node, defecte, "LiteralData/ows:AllowedValues/ows:Value[1]", 0);
    }
}

int DonaNomPosicionalWPS(char *nom, size_t mida, NODE_XML *descripcio)
{
    if (!nom || !descripcio) return -1;
    std::string buscat = nom[0] == '/' ? nom + 1 : nom;
    Llista nodes(descripcio, kEntradesSortides);
    for (uint32_t i = 0; i < nodes.n(); i++) {
        if (!IgualsSenseMajuscules(TextWPS(nodes[i], kIdentificador), buscat)) continue;
        std::string titol = TextWPS(nodes[i], kTitol);
        if (ComencaPerParam(titol)) CopiaAcotada(nom, mida, titol);
        return (int)i;
    }
    return -1;
}

int DonaNomParametreWPS(char *nom, size_t mida, NODE_XML *descripcio)
{
    if (!nom || !descripcio) return -1;
    Llista nodes(descripcio, kEntradesSortides);
    for (uint32_t i = 0; i < nodes.n(); i++) {
        std::string titol = TextWPS(nodes[i], kTitol);
        if (ComencaPerParam(titol) && IgualsSenseMajuscules(titol, nom)) {
            CopiaAcotada(nom, mida, TextWPS(nodes[i], kIdentificador));
            return (int)i;
        }
    }
    // The caller's buffer bounds the name with its switch.
    CopiaAcotada(nom, mida, std::string("/") + nom);
    return -1;
}

char *DonaDescripcioProces(const PROCES_LLINATGE *proces)
{
    if (!proces) return nullptr;
    if (proces->purpose && !EsCadenaBuida(proces->purpose)) return strdup(proces->purpose);
    if (EsCadenaBuida(proces->NomFitxer)) return nullptr;
    DOCUMENT_XML document;
    if (ObreDescripcioWPS(&document, proces->NomFitxer) != 0) return nullptr;
    char *text = nullptr;
    NODE_XML *descripcio = CercaDescripcioProcesWPS(&document, proces);
    if (descripcio) LlegeixTextNodeXMLAlloc(descripcio, &text, "ows:Abstract", 0);
    AlliberaDocumentXML(&document);
    return text;
}
