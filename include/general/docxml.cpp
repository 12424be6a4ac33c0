// XML documents on libxml2 and libxslt. A DOM_XML wraps libxml2's tree with what the handle's users rely
// on and libxml2 keeps elsewhere: whether the text had an XML declaration and its data, the namespaces
// that selections may name by prefix, the nodes detached from the tree (freed with the document), and the
// parser's last error.
#include "general/docxml.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <libxml/encoding.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlsave.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <windows.h>

#include "compat/paths.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/carac.h"
#include "general/codipag.h"
#include "general/datfitx.h"
#include "general/fitxer.h"
#include "general/ini.h"
#include "general/internet.h"
#include "general/missatge.h"
#include "general/nomfitx.h"
#include "general/stb.h"
#include "general/temporal.h"
#include "general/textcomu.h"

// Keeps each XML document as a libxml2 tree in UTF-8 while callers pass and receive texts in the
// internal code page: A8 converts on the way in, De8 on the way out. ObreDocumentXML loads a file,
// URL or text through Analitza, which makes this record and hangs it on the tree's _private, so
// Dom finds it again from a node. Selections run through Seleccio on one shared XPath context.
// Nodes stay owned by the document: a created or unlinked node is noted in desenganxats, and
// AlliberaDom frees those still without a parent, then the tree.
struct DOM_XML {
    xmlDocPtr doc = nullptr;
    bool te_declaracio = false;
    // What stands between "<?xml " and "?>", as it was written.
    std::string dades_declaracio;
    xmlNodePtr declaracio = nullptr; // the declaration as a node, made when asked for
    // True once ns has been collected, so the tree is walked once and not for each selection.
    bool ns_fets = false;
    std::vector<std::pair<std::string, std::string>> ns; // prefix, URI: the first binding of each prefix
    // Made at the first selection and shared by the later ones, which must set its context node
    // each time.
    xmlXPathContextPtr xpath = nullptr;
    std::set<xmlNodePtr> desenganxats; // nodes made or removed here, freed with the document when detached
    // The parser's last error.
    bool error = false;
    // Line and column count from 1; 0 means the parser gave none.
    int codi = 0, linia = 0, columna = 0;
    std::string missatge, font, text_linia;
};

// A list of pointers only: the nodes belong to the document, so deleting the list frees none of
// them, and the list is of no use once the document is released.
struct LLISTA_NODES_XML {
    std::vector<xmlNodePtr> nodes;
};

namespace {

// Carregador reads it to tell this module's own parsing from that of other libxml2 users on the
// thread.
thread_local bool t_propi = false;          // a parse or transformation of this module is running
thread_local bool t_permet_fitxers = false; // style sheets read local files; documents never do
xmlExternalEntityLoader g_carregador_anterior = nullptr;

// External entities and DTDs are never read for documents; style sheets may read local files. Other users
// of libxml2 in the process keep the loader they had.
xmlParserInputPtr Carregador(const char *url, const char *id, xmlParserCtxtPtr ctxt)
{
    // Not our parse: the loader that was installed before answers, if there was one.
    if (!t_propi) return g_carregador_anterior ? g_carregador_anterior(url, id, ctxt) : nullptr;
    if (!t_permet_fitxers || !url) return nullptr;
    if (strstr(url, "://") && _strnicmp(url, "file://", 7) != 0) return nullptr;
    return xmlNoNetExternalEntityLoader(url, id, ctxt);
}

// libxml2 writes its errors to the standard error stream by default; these two swallow them, and
// the parser's last error is fetched from its context instead.
void SilenciaErrors(void *, const char *, ...) {}
void SilenciaErrorsEstructurats(void *, xmlErrorPtr) {}

std::once_flag g_inici;
xsltSecurityPrefsPtr g_seguretat = nullptr;

// Windows-1252 for a libxml2 built without iconv (as the Windows build's is): documents declared
// "windows-1252", the internal code page, must open there too. Input bytes to UTF-8, a byte at a time.
int Win1252AUtf8(unsigned char *sortida, int *mida_sortida, const unsigned char *entrada, int *mida_entrada)
{
    int i = 0, o = 0;
    for (; i < *mida_entrada; i++) {
        const std::string u = compat::Utf8From1252(std::string_view(reinterpret_cast<const char *>(entrada + i), 1));
        // A character goes out whole or not at all. The euro sign, byte 0x80, needs three UTF-8
        // bytes; with two left it stays unread and the next call begins with it.
        if (o + (int)u.size() > *mida_sortida) break;
        memcpy(sortida + o, u.data(), u.size());
        o += (int)u.size();
    }
    *mida_entrada = i;
    *mida_sortida = o;
    // The two sizes now tell libxml2 how much was read and written, which is how it knows where to
    // resume.
    return o;
}

// UTF-8 to Windows-1252, a character at a time; a character the code page lacks stops with -2, and libxml2
// writes it as a character reference.
int Utf8AWin1252(unsigned char *sortida, int *mida_sortida, const unsigned char *entrada, int *mida_entrada)
{
    int i = 0, o = 0, r = 0;
    while (i < *mida_entrada && o < *mida_sortida) {
        const unsigned char c = entrada[i];
        // The first byte gives the length of the sequence: 0xE2 falls in the range of three-byte
        // characters.
        const int n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (i + n > *mida_entrada) break; // the rest comes with the next call
        const std::string caracter(reinterpret_cast<const char *>(entrada + i), (size_t)n);
        const std::string b = n == 1 ? caracter : compat::Cp1252FromUtf8(caracter);
        // The character is converted back and compared, because a converter may put a substitute
        // such as "?" for what the code page lacks, and that would pass as a good result.
        if (b.size() != 1 || (n > 1 && compat::Utf8From1252(b) != caracter)) {
            r = -2;
            break;
        }
        sortida[o++] = (unsigned char)b[0];
        i += n;
    }
    *mida_entrada = i;
    *mida_sortida = o;
    // With -2, *mida_entrada stops just before the character that failed, so libxml2 can see which
    // one to write as a reference.
    return r ? r : o;
}

void RegistraWin1252()
{
    // A library that already knows the encoding keeps its own converter; the handler found here
    // was only a test and is closed.
    if (xmlCharEncodingHandlerPtr h = xmlFindCharEncodingHandler("windows-1252")) {
        xmlCharEncCloseFunc(h);
        return;
    }
    // From here on the handler belongs to libxml2, so it is not freed here.
    xmlNewCharEncodingHandler("windows-1252", Win1252AUtf8, Utf8AWin1252);
}

// Must run before libxml2 or libxslt is used on a thread. The first part is done once for the
// process, the last three lines at each call.
void Inicia()
{
    std::call_once(g_inici, [] {
        xmlInitParser();
        RegistraWin1252();
        // The old loader is saved before the new one is set, since Carregador passes other users'
        // requests on to it.
        g_carregador_anterior = xmlGetExternalEntityLoader();
        xmlSetExternalEntityLoader(Carregador);
        // Style sheets may neither write files, create folders nor use the network. Reading local
        // files is not forbidden here; Carregador decides on the files that are loaded as XML.
        g_seguretat = xsltNewSecurityPrefs();
        xsltSetSecurityPrefs(g_seguretat, XSLT_SECPREF_WRITE_FILE, xsltSecurityForbid);
        xsltSetSecurityPrefs(g_seguretat, XSLT_SECPREF_CREATE_DIRECTORY, xsltSecurityForbid);
        xsltSetSecurityPrefs(g_seguretat, XSLT_SECPREF_READ_NETWORK, xsltSecurityForbid);
        xsltSetSecurityPrefs(g_seguretat, XSLT_SECPREF_WRITE_NETWORK, xsltSecurityForbid);
    });
    // libxml2's generic error handlers are per thread.
    xmlSetGenericErrorFunc(nullptr, SilenciaErrors);
    xmlSetStructuredErrorFunc(nullptr, SilenciaErrorsEstructurats);
    xsltSetGenericErrorFunc(nullptr, SilenciaErrors);
}

const xmlChar *X(const char *s) { return reinterpret_cast<const xmlChar *>(s); }
const char *C(const xmlChar *s) { return reinterpret_cast<const char *>(s); }

// Internal code page -> UTF-8.
std::string A8(const char *text)
{
    if (!text) return std::string();
    // Plain ASCII is the same in both encodings, so a text without high bytes is copied without a
    // conversion.
    const char *p = text;
    while (*p && !(*p & 0x80)) p++;
    if (!*p) return std::string(text, size_t(p - text));
    size_t n = strlen(text);
    // Room for four UTF-8 bytes for each input byte and the terminator: three bytes get 13.
    std::string out(4 * n + 1, '\0');
    int r = TextAUTF8(text, out.data(), out.size());
    // A failed conversion gives an empty text, which callers cannot tell from an empty input.
    out.resize(r > 0 ? strlen(out.c_str()) : 0);
    return out;
}

// UTF-8 -> internal code page; false when the conversion fails.
bool De8(const xmlChar *utf8, std::string &out)
{
    out.clear();
    // No text is an empty text, not a failure.
    if (!utf8) return true;
    const char *t = C(utf8);
    const char *p = t;
    while (*p && !(*p & 0x80)) p++;
    if (!*p) {
        out.assign(t, size_t(p - t));
        return true;
    }
    size_t n = strlen(t);
    // The UTF-8 length is enough: a character outside ASCII takes two bytes or more there, so the
    // result in the code page is not longer.
    out.assign(n + 1, '\0');
    if (TextUTF8AANSI(t, out.data(), out.size()) <= 0) return false;
    out.resize(strlen(out.c_str()));
    return true;
}

// The way from a libxml2 document back to its record, through the pointer that Analitza stores.
DOM_XML *Dom(xmlDocPtr doc) { return doc ? static_cast<DOM_XML *>(doc->_private) : nullptr; }

// Notes a node that is, or may end up, outside the tree. It need not be taken out when it is
// inserted later, because AlliberaDom looks at the parent; being a set, it also takes the same
// node twice without harm.
void Desenganxat(xmlNodePtr n)
{
    if (!n || !n->doc) return;
    if (DOM_XML *d = Dom(n->doc)) d->desenganxats.insert(n);
}

void AlliberaDom(DOM_XML *d)
{
    if (!d) return;
    // The XPath context refers to the document, so it goes first.
    if (d->xpath) xmlXPathFreeContext(d->xpath);
    // Only the roots of detached subtrees are freed, all of them judged before any is.
    std::vector<xmlNodePtr> arrels;
    // Freeing a root frees its descendants, and some of these may be in the set as well. Looking
    // at a node's parent after that would read freed memory, hence the two passes.
    for (xmlNodePtr n : d->desenganxats)
        if (!n->parent) arrels.push_back(n);
    for (xmlNodePtr n : arrels) {
        if (n->type == XML_ATTRIBUTE_NODE) xmlFreeProp(reinterpret_cast<xmlAttrPtr>(n));
        else xmlFreeNode(n);
    }
    if (d->declaracio) xmlFreeNode(d->declaracio);
    // The tree goes last: the detached nodes freed above still refer to it and may share its name
    // dictionary.
    if (d->doc) xmlFreeDoc(d->doc);
    delete d;
}

// The namespaces a selection may name: every prefix declared in the document (its first binding).
void FesNamespaces(DOM_XML *d)
{
    if (d->ns_fets) return;
    d->ns_fets = true;
    std::set<std::string> vistos;
    // A stack of its own instead of recursion, so a deeply nested document cannot exhaust the
    // thread's stack.
    std::vector<xmlNodePtr> pila;
    if (xmlNodePtr arrel = xmlDocGetRootElement(d->doc)) pila.push_back(arrel);
    while (!pila.empty()) {
        xmlNodePtr n = pila.back();
        pila.pop_back();
        for (xmlNsPtr ns = n->nsDef; ns; ns = ns->next) {
            // A default namespace has no prefix, so an XPath expression could not name it.
            if (!ns->prefix || !ns->href) continue;
            // insert tells whether the prefix is new; a later binding of the same prefix to
            // another URI is ignored.
            if (vistos.insert(C(ns->prefix)).second) d->ns.emplace_back(C(ns->prefix), C(ns->href));
        }
        // Pushed from the last child to the first, so that the first is popped first and the walk
        // follows the document's order. This is what makes the binding kept the first one.
        for (xmlNodePtr f = n->last; f; f = f->prev)
            if (f->type == XML_ELEMENT_NODE) pila.push_back(f);
    }
}

xmlXPathContextPtr ContextXPath(DOM_XML *d)
{
    // Collecting the prefixes and registering them is done together with making the context.
    if (!d->xpath) {
        FesNamespaces(d);
        d->xpath = xmlXPathNewContext(d->doc);
        if (!d->xpath) return nullptr;
        for (auto &p : d->ns) xmlXPathRegisterNs(d->xpath, X(p.first.c_str()), X(p.second.c_str()));
    }
    return d->xpath;
}

// The nodes a path selects from a node (the document node included); empty on any failure. The node set
// of the evaluation is used as it stands (no copy), unless it holds namespace nodes, which are left out.
class Seleccio {
public:
    // Each early return leaves both pointers null, so a missing node, a bad path and an empty
    // result all look like an empty selection.
    Seleccio(xmlNodePtr context, const char *cami)
    {
        if (!context || !cami || !context->doc) return;
        DOM_XML *d = Dom(context->doc);
        if (!d) return;
        Inicia();
        xmlXPathContextPtr ctx = ContextXPath(d);
        if (!ctx) return;
        // The context is shared by the whole document, so the start node is set again for each
        // evaluation.
        ctx->node = context;
        std::string c = A8(cami);
        r_ = xmlXPathEvalExpression(X(c.c_str()), ctx);
        // An expression that gives a number, a text or a truth value selects no nodes.
        if (!r_ || r_->type != XPATH_NODESET || !r_->nodesetval) return;
        // The pointers lead into the result's own table, which lives as long as r_; whoever needs
        // the nodes afterwards must copy the pointers.
        inici_ = r_->nodesetval->nodeTab;
        fi_ = inici_ + r_->nodesetval->nodeNr;
        // Namespace entries are not real nodes, and reading them as such would read the wrong
        // memory. The first one found makes a filtered list of the whole set, and the loop ends
        // there.
        for (xmlNodePtr *p = inici_; p < fi_; p++)
            if (!*p || (*p)->type == XML_NAMESPACE_DECL) {
                for (xmlNodePtr *q = inici_; q < fi_; q++)
                    if (*q && (*q)->type != XML_NAMESPACE_DECL) filtrats_.push_back(*q);
                inici_ = filtrats_.data();
                fi_ = inici_ + filtrats_.size();
                break;
            }
    }
    ~Seleccio()
    {
        // Frees the set, not the nodes it lists.
        if (r_) xmlXPathFreeObject(r_);
    }
    // Two copies would both free r_.
    Seleccio(const Seleccio &) = delete;
    Seleccio &operator=(const Seleccio &) = delete;
    bool empty() const { return inici_ == fi_; }
    size_t size() const { return size_t(fi_ - inici_); }
    // The index is not checked; callers test empty() or size() first.
    xmlNodePtr operator[](size_t i) const { return inici_[i]; }
    xmlNodePtr *begin() const { return inici_; }
    xmlNodePtr *end() const { return fi_; }

private:
    xmlXPathObjectPtr r_ = nullptr;
    xmlNodePtr *inici_ = nullptr, *fi_ = nullptr;
    std::vector<xmlNodePtr> filtrats_;
};

void InformaNoTrobat(const char *cami)
{
    std::string text = FormataMissatge(968) + "\n" + FormataMissatge(463, cami ? cami : "");
    MostraMissatgeError(text.c_str());
}

void InformaContingut(const char *nom)
{
    std::string text = FormataMissatge(968) + "\n" + FormataMissatge(1294, nom ? nom : "");
    MostraMissatgeError(text.c_str());
}

void InformaSenseSuport()
{
    std::string text = FormataMissatge(474) + " " + FormataMissatge(475);
    MostraMissatgeError(text.c_str());
}

// The name of a node as the DOM gives it.
std::string NomUtf8(xmlNodePtr n)
{
    // These node types have fixed names in the DOM, while libxml2 stores others or none.
    switch (n->type) {
    case XML_TEXT_NODE: return "#text";
    case XML_CDATA_SECTION_NODE: return "#cdata-section";
    case XML_COMMENT_NODE: return "#comment";
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE: return "#document";
    case XML_DOCUMENT_FRAG_NODE: return "#document-fragment";
    default: break;
    }
    std::string nom = n->name ? C(n->name) : "";
    // libxml2 keeps prefix and local name apart; here they are joined again, so "p" and "item"
    // give "p:item".
    if ((n->type == XML_ELEMENT_NODE || n->type == XML_ATTRIBUTE_NODE) && n->ns && n->ns->prefix)
        nom = std::string(C(n->ns->prefix)) + ":" + nom;
    return nom;
}

std::string NomBaseUtf8(xmlNodePtr n)
{
    std::string nom = NomUtf8(n);
    // Names such as "#text" are not qualified names and are returned whole.
    if (nom[0] == '#') return nom;
    size_t p = nom.find(':');
    return p == std::string::npos ? nom : nom.substr(p + 1);
}

// The text of a node: its own for text and attributes, its descendants' for elements and documents, with
// the blanks around an element's text left out as the DOM does.
bool TextUtf8(xmlNodePtr n, std::string &out)
{
    // libxml2 gives a new string that must go back through xmlFree; it may be null, which is read
    // as empty.
    xmlChar *c = xmlNodeGetContent(n);
    out = c ? C(c) : "";
    xmlFree(c);
    if (n->type == XML_ELEMENT_NODE || n->type == XML_DOCUMENT_NODE) {
        size_t a = out.find_first_not_of(" \t\r\n");
        // An element holding nothing but blanks has an empty text. Otherwise the inner blanks
        // stay: " a b " becomes "a b". Attributes and text nodes are not trimmed.
        if (a == std::string::npos) out.clear();
        else out = out.substr(a, out.find_last_not_of(" \t\r\n") - a + 1);
    }
    return true;
}

// The text of a node as a new heap text in the internal code page, without intermediate copies; null when
// memory or the conversion fails.
char *TextHeapNode(xmlNodePtr n)
{
    // Must trim by the same rules as TextUtf8, or the list functions would give other texts than
    // the single-node ones.
    xmlChar *c = xmlNodeGetContent(n);
    const char *a = c ? C(c) : "";
    size_t llarg = strlen(a);
    if (n->type == XML_ELEMENT_NODE || n->type == XML_DOCUMENT_NODE) {
        while (llarg && strchr(" \t\r\n", *a)) a++, llarg--;
        while (llarg && strchr(" \t\r\n", a[llarg - 1])) llarg--;
    }
    // Only the part left after trimming is examined; if it is pure ASCII its bytes can be copied
    // as they are.
    bool ascii = true;
    for (size_t i = 0; i < llarg && ascii; i++) ascii = !(a[i] & 0x80);
    char *r = nullptr;
    if (ascii) {
        r = static_cast<char *>(malloc(llarg + 1));
        if (r) {
            memcpy(r, a, llarg);
            r[llarg] = 0;
        }
    } else {
        // The trimmed part has no terminator of its own in the original string, so the conversion
        // needs this copy.
        std::string u(a, llarg), t;
        if (De8(X(u.c_str()), t)) r = strdup(t.c_str());
    }
    xmlFree(c);
    return r;
}

bool Text(xmlNodePtr n, std::string &out)
{
    std::string u;
    TextUtf8(n, u);
    return De8(X(u.c_str()), out);
}

// Accepts a prefix with or without its colon: "ab" and "ab:" both give "ab:name". A null or blank
// prefix leaves the name alone.
std::string QN(const char *nom, const char *prefix)
{
    std::string n = nom ? nom : "";
    if (!prefix || EsTextBlanc(prefix)) return n;
    size_t lp = strlen(prefix);
    if (lp == 1 || prefix[lp - 1] != ':') return std::string(prefix) + ":" + n;
    return std::string(prefix) + n;
}

// An element or attribute named "prefix:name" without a namespace takes the one its place declares.
void ResolNamespace(xmlNodePtr n, xmlNodePtr lloc)
{
    if (!n || !lloc) return;
    // A node that already has a namespace is left as it is.
    if ((n->type == XML_ELEMENT_NODE || n->type == XML_ATTRIBUTE_NODE) && !n->ns && n->name) {
        const char *dos = strchr(C(n->name), ':');
        // Exactly one colon with something on both sides; "a:b:c", ":b" and "a:" are not touched.
        if (dos && dos != C(n->name) && dos[1] && !strchr(dos + 1, ':')) {
            std::string prefix(C(n->name), size_t(dos - C(n->name)));
            // Looks for the prefix at lloc and then at its ancestors. If nobody declares it, the
            // name keeps its colon as plain text.
            xmlNsPtr ns = xmlSearchNs(lloc->doc, lloc, X(prefix.c_str()));
            if (ns) {
                // Copied first: dos points into the old name, which xmlNodeSetName releases.
                std::string local = dos + 1;
                xmlNodeSetName(n, X(local.c_str()));
                xmlSetNs(n, ns);
            }
        }
    }
    // The element's attributes are resolved with the element as their place. Child elements are
    // not visited.
    if (n->type == XML_ELEMENT_NODE)
        for (xmlAttrPtr a = n->properties; a; a = a->next) ResolNamespace(reinterpret_cast<xmlNodePtr>(a), n);
}

// Finds an attribute by its name as written, prefix included, and not by namespace URI: two
// prefixes bound to the same URI are different here.
xmlAttrPtr CercaAtribut(xmlNodePtr e, const std::string &qn8)
{
    if (!e || e->type != XML_ELEMENT_NODE) return nullptr;
    for (xmlAttrPtr a = e->properties; a; a = a->next)
        if (NomUtf8(reinterpret_cast<xmlNodePtr>(a)) == qn8) return a;
    return nullptr;
}

// 9 stands for a missing output. A size of 0 writes nothing and still succeeds.
int CopiaText(const std::string &t, char *sortida, size_t mida)
{
    if (!sortida) return 9;
    if (mida) CopiaCadenaAcotada(sortida, t.c_str(), mida);
    return 0;
}

// The new text belongs to the caller, who releases it with free.
int HeapText(const std::string &t, char **sortida)
{
    *sortida = strdup(t.c_str());
    return *sortida ? 0 : 9;
}

// The data of the declaration at the start of a text ("version=... encoding=..."), if there is one.
bool Declaracio(const std::string &dades, std::string &text)
{
    size_t p = 0;
    // A UTF-8 byte order mark may stand before the declaration.
    if (dades.compare(0, 3, "\xEF\xBB\xBF") == 0) p = 3;
    // The blank after "<?xml" is needed to tell a declaration from an instruction such as
    // "<?xml-stylesheet".
    if (dades.compare(p, 5, "<?xml") != 0 || p + 5 >= dades.size() || !strchr(" \t\r\n", dades[p + 5])) return false;
    size_t fi = dades.find("?>", p);
    if (fi == std::string::npos) return false;
    // Skips "<?xml" and one blank. In <?xml version="1.0"?> the end mark is at 19, so the 13
    // characters from position 6 are taken.
    text = dades.substr(p + 6, fi - p - 6);
    while (!text.empty() && strchr(" \t\r\n", text.back())) text.pop_back();
    return true;
}

std::string PseudoAtribut(const std::string &dades, const char *nom)
{
    size_t p = dades.find(nom);
    // The name may also appear inside a value, so each occurrence is tried until one is followed
    // by "=" and a quote. Without one the result is empty.
    while (p != std::string::npos) {
        size_t q = p + strlen(nom);
        while (q < dades.size() && dades[q] == ' ') q++;
        if (q < dades.size() && dades[q] == '=') {
            q++;
            while (q < dades.size() && dades[q] == ' ') q++;
            if (q < dades.size() && (dades[q] == '"' || dades[q] == '\'')) {
                // The value ends at the same kind of quote that opened it, so the other kind may
                // stand inside.
                size_t r = dades.find(dades[q], q + 1);
                if (r != std::string::npos) return dades.substr(q + 1, r - q - 1);
            }
        }
        p = dades.find(nom, p + 1);
    }
    return std::string();
}

// No network, entities replaced by their text, blank nodes between elements dropped, nothing
// reported. NOCDATA times 0 adds nothing, so CDATA sections stay nodes of their own.
const int kOpcionsParser = XML_PARSE_NONET | XML_PARSE_NOENT | XML_PARSE_NOBLANKS | XML_PARSE_NOERROR |
                           XML_PARSE_NOWARNING | XML_PARSE_NOCDATA * 0;

int LlegeixFlux(void *context, char *buffer, int n)
{
    size_t r = fread(buffer, 1, size_t(n), static_cast<FILE *>(context));
    // libxml2 reads 0 as the end of the input, so a failed read must give -1 or a cut file would
    // look complete.
    return r == 0 && ferror(static_cast<FILE *>(context)) ? -1 : int(r);
}

// Parses a text, or a file streamed from f (the text then only gives the declaration, and the failing line
// is read again from the file); null with the parser's error in *error.
DOM_XML *Analitza(const std::string &dades, const char *url, const char *codificacio, bool valida, DOM_XML *error,
                  FILE *f = nullptr)
{
    Inicia();
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt) return nullptr;
    // Clears the flag on each way out of the function; left set, it would make Carregador treat
    // other users' parsing as ours.
    struct Propi {
        Propi() { t_propi = true; }
        ~Propi() { t_propi = false; }
    } propi;
    xmlDocPtr doc = f ? xmlCtxtReadIO(ctxt, LlegeixFlux, nullptr, f, url, codificacio, kOpcionsParser)
                      : xmlCtxtReadMemory(ctxt, dades.data(), (int)dades.size(), url, codificacio, kOpcionsParser);
    // The error belongs to the parser context, so its fields are copied below before the context
    // is freed.
    xmlErrorPtr e = xmlCtxtGetLastError(ctxt);
    // Validation needs a DTD: a document without one is accepted even when valida is set.
    if (doc && valida && (doc->intSubset || doc->extSubset)) {
        xmlValidCtxtPtr v = xmlNewValidCtxt();
        if (v) {
            v->error = SilenciaErrors;
            v->warning = SilenciaErrors;
            // An invalid document is dropped and reported like one that does not parse.
            if (!xmlValidateDocument(v, doc)) {
                xmlFreeDoc(doc);
                doc = nullptr;
                // The validator does not report through the parser context, so the error is taken
                // from the thread's last one.
                e = xmlGetLastError();
            }
            xmlFreeValidCtxt(v);
        }
    }
    if (!doc) {
        error->error = true;
        error->codi = e ? e->code : 0;
        error->linia = e ? e->line : 0;
        // For parser errors libxml2 puts the column in int2.
        error->columna = e ? e->int2 : 0;
        error->missatge = e && e->message ? e->message : "";
        while (!error->missatge.empty() && error->missatge.back() == '\n') error->missatge.pop_back();
        error->font = url ? url : "";
        // The source line, from the text itself.
        error->text_linia.clear();
        std::string tot;
        if (f && error->linia > 0) {
            // The parser has already moved through the file, and dades holds only its start, so
            // the file is read again in full. This happens on errors only.
            rewind(f);
            char bloc[1 << 16];
            size_t n;
            while ((n = fread(bloc, 1, sizeof bloc, f)) > 0) tot.append(bloc, n);
        }
        const std::string &dades_error = f ? tot : dades;
        if (error->linia > 0) {
            const std::string &dades = dades_error;
            size_t p = 0;
            for (int l = 1; l < error->linia && p != std::string::npos; l++) {
                p = dades.find('\n', p);
                if (p != std::string::npos) p++;
            }
            if (p != std::string::npos && p < dades.size()) {
                size_t q = dades.find('\n', p);
                // At most 511 characters are kept, enough for a message even if the document is
                // one long line.
                error->text_linia = dades.substr(p, std::min<size_t>(q == std::string::npos ? dades.size() - p : q - p, 511));
                while (!error->text_linia.empty() && error->text_linia.back() == '\r') error->text_linia.pop_back();
            }
        }
        xmlFreeParserCtxt(ctxt);
        return nullptr;
    }
    xmlFreeParserCtxt(ctxt);
    DOM_XML *d = new DOM_XML;
    d->doc = doc;
    // Dom depends on this pointer; without it selections come out empty and detached nodes are not
    // noted.
    doc->_private = d;
    d->te_declaracio = Declaracio(dades, d->dades_declaracio); // from the start of the text
    return d;
}

std::string TextErrorParser(const DOM_XML *d)
{
    if (!d || !d->error) return "Error desconegut durant el parser";
    auto conv = [](const std::string &u) {
        std::string o;
        // If the message cannot be converted it is shown as it came, which is better than no
        // message.
        if (!De8(X(u.c_str()), o)) o = u;
        return o.substr(0, 511);
    };
    std::string t = FormataMissatge(968) + "\n";
    t += FormataText("Code = 0x%x\n", (unsigned)d->codi);
    t += "Error Description = ";
    t += conv(d->missatge) + "\n";
    t += "Source = ";
    t += conv(d->font) + "\n";
    t += FormataText("Line: %ld; Char: %ld\n", (long)d->linia, (long)d->columna);
    if (!d->text_linia.empty()) {
        t += "Source code:\n";
        t += conv(d->text_linia) + "\n";
        // Puts "^" under the failing column: column 5 gets four blanks before it. It is left out
        // when the text would grow to 512 characters or more.
        if (d->columna > 0 && t.size() + size_t(d->columna) < 512) t += std::string(size_t(d->columna - 1), ' ') + "^\n";
    }
    // Leaves room for the terminator in the 1024-byte buffer of the callers.
    return t.substr(0, 1023);
}

void InformaDocxml(const std::string &text, char *text_error)
{
    // A caller that passes text_error gets the message there, in a buffer of at least 1024 bytes,
    // and no box is shown.
    if (text_error) CopiaCadenaAcotada(text_error, text.c_str(), 1024);
    else MostraMissatgeError(text.c_str());
}

// The serialised text of a node or a document, in UTF-8.
bool Serialitza(xmlNodePtr n, std::string &out)
{
    xmlBufferPtr b = xmlBufferCreate();
    if (!b) return false;
    bool ok;
    if (n->type == XML_DOCUMENT_NODE) {
        DOM_XML *d = Dom(n->doc);
        // A document that came without a declaration is written without one.
        xmlSaveCtxtPtr s = xmlSaveToBuffer(b, "UTF-8", d && !d->te_declaracio ? XML_SAVE_NO_DECL : 0);
        ok = s && xmlSaveDoc(s, reinterpret_cast<xmlDocPtr>(n)) >= 0;
        // Closing flushes what is still held back, so the buffer is complete only after it. It
        // must run after a failed save too, because it frees the context.
        if (s) ok = xmlSaveClose(s) >= 0 && ok;
    } else {
        // Written without indentation or added line breaks, so the text matches the tree.
        ok = xmlNodeDump(b, n->doc, n, 0, 0) >= 0;
    }
    if (ok) out.assign(C(xmlBufferContent(b)), size_t(xmlBufferLength(b)));
    xmlBufferFree(b);
    return ok;
}

} // namespace

// ---- the document ----

void InicialitzaDocumentXML(DOCUMENT_XML *document)
{
    // Only clears the fields. A document that is still open must go through AlliberaDocumentXML
    // first, or its tree is lost.
    if (document) memset(document, 0, sizeof *document);
}

void AlliberaDocumentXML(DOCUMENT_XML *document)
{
    if (!document) return;
    // Profiles kept in its nodes go with it: nothing may write into a released document.
    if (document->DocumentDOM) OblidaINIsDeDocumentXML(document);
    document->NodeArrel = nullptr;
    AlliberaDom(document->DocumentDOM);
    document->DocumentDOM = nullptr;
    if (document->NomFitxerLocal) {
        // Only a copy that was downloaded is deleted from the disk; a local file belongs to the
        // user.
        if (document->EsCopiaTemporal == 1) EsborraFitxer(document->NomFitxerLocal);
        free(document->NomFitxerLocal);
        document->NomFitxerLocal = nullptr;
    }
    // All fields are now zero, so releasing the same document again does nothing.
    document->EsCopiaTemporal = 0;
}

int ObreDocumentXML(DOCUMENT_XML *document, const char *cami, const char *text, char *text_error, int flags)
{
    if (!document) return 1;
    // Clears the handle without releasing what it held, so the caller passes a new or released
    // one. When both cami and text are given, cami is used.
    InicialitzaDocumentXML(document);
    if (!cami && !text) {
        InformaDocxml(FormataMissatge(58), text_error);
        return 1;
    }
    std::string dades;
    std::string url_parser;
    const char *codificacio = nullptr;
    FILE *flux = nullptr;
    // Holds flux by reference, so the file is closed on each return, also when it is opened only
    // further down.
    struct Tanca {
        FILE *&f;
        ~Tanca()
        {
            if (f) fclose(f);
        }
    } tanca{flux};
    if (cami) {
        if (DonaLongitudPrefixURL(cami, true) > 0) {
            char *url_visible = DonaURLPerMissatges(cami);
            std::string visible = url_visible ? url_visible : "";
            free(url_visible);
            document->NomFitxerLocal = DonaNomFitxerTemporal("GC", ".xml");
            if (!document->NomFitxerLocal) {
                InformaDocxml(FormataMissatge(3, visible.c_str()), text_error);
                return 1;
            }
            // Set as soon as the name exists, so that releasing the document also deletes the
            // file.
            document->EsCopiaTemporal = 1;
            std::string url = _strnicmp(cami, "www.", 4) == 0 ? std::string("http://") + cami : std::string(cami);
            if (PeticioHTTPGet(document->NomFitxerLocal, nullptr, url.c_str(), nullptr, OBERTURA_INTERNET_RECARREGA,
                               nullptr, 0, 0) != 0) {
                InformaDocxml(FormataMissatge(3, visible.c_str()), text_error);
                // A failed request may have left part of a file behind. The fields are cleared by
                // hand because no tree exists yet.
                if (AccesFitxer(document->NomFitxerLocal, 0) == 0) EsborraFitxer(document->NomFitxerLocal);
                free(document->NomFitxerLocal);
                document->NomFitxerLocal = nullptr;
                document->EsCopiaTemporal = 0;
                return 1;
            }
        } else {
            if (AccesFitxer(cami, 0) != 0) {
                std::string t = FormataMissatge(3, cami);
                if (!text_error) {
                    std::vector<char> b(t.begin(), t.end());
                    // AfegeixAvisCamiLlarg adds to the text in place, so the buffer gets 1024
                    // bytes more than the message. This is done only for a message shown on
                    // screen.
                    b.resize(t.size() + 1024, 0);
                    AfegeixAvisCamiLlarg(cami, b.data(), b.size());
                    t = b.data();
                }
                InformaDocxml(t, text_error);
                return 1;
            }
            if (ComprovaFitxerLlegible(cami, 0) != 0) {
                InformaDocxml(FormataMissatge(3, cami), text_error);
                return 1;
            }
            // A heap copy, so that AlliberaDocumentXML can free the name in the same way for local
            // and downloaded files.
            document->NomFitxerLocal = strdup(cami);
            if (!document->NomFitxerLocal) {
                InformaDocxml(FormataMissatge(264), text_error);
                return 1;
            }
        }
        flux = ObreFitxer(document->NomFitxerLocal, "rb");
        if (!flux) {
            InformaDocxml(FormataMissatge(3, cami), text_error);
            AlliberaDocumentXML(document);
            return 1;
        }
        // The start of the file tells whether it has a declaration; the parser streams the rest.
        char cap[1024];
        size_t n = fread(cap, 1, sizeof cap, flux);
        dades.assign(cap, n);
        // The bytes just read must be seen by the parser too.
        rewind(flux);
        // The content comes from flux; this name serves as the document's address and as the
        // source named in errors.
        url_parser = compat::LinuxPath(document->NomFitxerLocal);
    } else {
        // A text in memory is already characters: its declared encoding does not apply.
        dades = A8(text);
        codificacio = "UTF-8";
    }
    DOM_XML error;
    bool valida = (flags & XML_VALIDA) != 0;
    // dades is the whole text for a document in memory, but only the first 1024 bytes for a file.
    DOM_XML *d = Analitza(dades, url_parser.empty() ? nullptr : url_parser.c_str(), codificacio, valida, &error, flux);
    if (!d && error.codi == XML_ERR_DOCUMENT_EMPTY && dades.find('<') != std::string::npos) {
        // Well formed but without an element (a declaration, comments): opened, and the handle empty.
        AlliberaDocumentXML(document);
        // 0 with an empty handle: callers must test DocumentDOM as well as the result.
        return 0;
    }
    if (!d) {
        if (flags & XML_MOSTRA_ERROR_PARSER) InformaDocxml(TextErrorParser(&error), text_error);
        // Offers to open the document without validation, when validation was asked for and the
        // caller allows the question.
        if ((flags & XML_VALIDA) && (flags & XML_PREGUNTA_SENSE_VALIDAR)) {
            int r = MostraCaixaMissatge(GetActiveWindow(), FormataMissatge(1858).c_str(), DonaBannerPrograma(),
                                        MB_OKCANCEL | MB_ICONQUESTION, IDOK);
            if (r == IDOK) {
                DOM_XML error2;
                // The first attempt has consumed the stream, so the second must start from the
                // beginning.
                if (flux) rewind(flux);
                d = Analitza(dades, url_parser.empty() ? nullptr : url_parser.c_str(), codificacio, false, &error2, flux);
                if (!d && (flags & XML_MOSTRA_ERROR_PARSER)) InformaDocxml(TextErrorParser(&error2), text_error);
            }
        }
        if (!d) {
            AlliberaDocumentXML(document);
            return 1;
        }
    }
    document->DocumentDOM = d;
    // A shortcut into the tree, not owned: it goes with DocumentDOM.
    document->NodeArrel = xmlDocGetRootElement(d->doc);
    if (!document->NodeArrel) AlliberaDocumentXML(document);
    return 0;
}

void MostraErrorParserXML(DOM_XML *document, char *text_error) { InformaDocxml(TextErrorParser(document), text_error); }

// The whole document is turned into bytes in memory before the disk is touched, so a character or
// encoding problem cannot harm the file. Returns 0 or 1.
int DesaDocumentXML(DOM_XML *document, const char *cami)
{
    if (!document || !cami) return 1;
    if (ComprovaFitxerEscrivible(cami, 1) != 0) return 1;
    // Keeps the encoding the document declares; without one it is UTF-8.
    const char *codificacio = document->doc->encoding ? C(document->doc->encoding) : "UTF-8";
    xmlBufferPtr b = xmlBufferCreate();
    if (!b) return 1;
    xmlSaveCtxtPtr s = xmlSaveToBuffer(b, codificacio, document->te_declaracio ? 0 : XML_SAVE_NO_DECL);
    bool ok = s && xmlSaveDoc(s, document->doc) >= 0;
    if (s) ok = xmlSaveClose(s) >= 0 && ok;
    if (!ok) {
        xmlBufferFree(b);
        return 1;
    }
    // Written beside and put in its place (owner, mode and links kept): a failed write leaves the old file whole.
    char temporal[MAX_PATH * 4];
    FILE *f = ObreFitxerAlCostat(cami, temporal, sizeof temporal);
    if (!f) {
        xmlBufferFree(b);
        return 1;
    }
    size_t n = size_t(xmlBufferLength(b));
    ok = fwrite(xmlBufferContent(b), 1, n, f) == n;
    // Part of the data may still wait in the stream's buffer, so a full disk can show up only on
    // closing.
    ok = fclose(f) == 0 && ok;
    xmlBufferFree(b);
    if (!ok) {
        EsborraFitxer(temporal);
        return 1;
    }
    return SubstitueixFitxer(cami, temporal) == 0 ? 0 : 1;
}

int DonaArrelDocumentXML(DOM_XML *document, NODE_XML **node, int flags)
{
    if (!node) return 1;
    *node = nullptr;
    if (!document || !document->doc) {
        if (flags & XML_INFORMA_MEMORIA) InformaSenseSuport();
        return 3;
    }
    // The root is the first element below the document node; comments or instructions before it
    // are passed over. The cast works because libxml2's documents and nodes begin with the same
    // fields.
    return DonaFillElementXML(reinterpret_cast<xmlNodePtr>(document->doc), node, 0, 0);
}

void AlliberaNodeXML(NODE_XML **node)
{
    // Nodes belong to their document, so letting go of one only clears the caller's pointer.
    if (node) *node = nullptr;
}

void AlliberaLlistaNodesXML(LLISTA_NODES_XML **llista)
{
    if (!llista) return;
    // Deletes the list; the nodes stay in the document and other pointers to them remain good.
    delete *llista;
    *llista = nullptr;
}

uint32_t DonaNombreNodesXML(const LLISTA_NODES_XML *llista) { return llista ? (uint32_t)llista->nodes.size() : 0; }

NODE_XML *DonaNodeLlistaXML(const LLISTA_NODES_XML *llista, uint32_t i)
{
    // A null list or an index past the end gives null, so a loop may run until it gets one.
    return llista && i < llista->nodes.size() ? llista->nodes[i] : nullptr;
}

DOM_XML *DonaDocumentNodeXML(NODE_XML *node) { return node ? Dom(node->doc) : nullptr; }

// ---- getters ----

int CopiaNomNodeXML(NODE_XML *node, char *sortida, size_t mida)
{
    // The getters share their codes: 9 no output or no memory, 1 no node, 2 a name that cannot be
    // converted. The output is emptied before the other checks, so it can be read after a failure.
    if (!sortida) return 9;
    if (mida) sortida[0] = 0;
    if (!node) return 1;
    std::string t;
    if (!De8(X(NomUtf8(node).c_str()), t)) return 2;
    return CopiaText(t, sortida, mida);
}

int CopiaTextNodeXML(NODE_XML *node, char *sortida, size_t mida)
{
    if (!sortida) return 9;
    if (mida) sortida[0] = 0;
    if (!node) return 1;
    std::string t;
    if (!Text(node, t)) return 9;
    return CopiaText(t, sortida, mida);
}

int DonaNomBaseNodeXML(NODE_XML *node, char *sortida, size_t mida)
{
    if (!sortida) return 9;
    if (mida) sortida[0] = 0;
    if (!node) return 1;
    std::string t;
    if (!De8(X(NomBaseUtf8(node).c_str()), t)) return 2;
    return CopiaText(t, sortida, mida);
}

// Like CopiaNomNodeXML, but the name comes as new heap text that the caller frees; it is null on
// failure.
int DonaNomNodeXML(NODE_XML *node, char **sortida)
{
    if (!sortida) return 9;
    *sortida = nullptr;
    if (!node) return 1;
    std::string t;
    if (!De8(X(NomUtf8(node).c_str()), t)) return 2;
    return HeapText(t, sortida);
}

int DonaTextNodeXML(NODE_XML *node, char **sortida)
{
    if (!sortida) return 9;
    *sortida = nullptr;
    if (!node) return 1;
    std::string t;
    if (!Text(node, t)) return 9;
    return HeapText(t, sortida);
}

int DonaPrefixNodeXML(NODE_XML *node, char *sortida)
{
    if (!node || !sortida) return 1;
    sortida[0] = 0;
    if ((node->type == XML_ELEMENT_NODE || node->type == XML_ATTRIBUTE_NODE) && node->ns && node->ns->prefix) {
        std::string t;
        if (!De8(node->ns->prefix, t)) return 9;
        // The size is not passed in: the caller's buffer must hold 512 bytes. A node without a
        // prefix gives an empty text and 0.
        CopiaCadenaAcotada(sortida, t.c_str(), 512);
    }
    return 0;
}

int LlegeixAtributXML(NODE_XML *element, const char *nom, char *sortida, size_t mida)
{
    // A missing attribute gives 2 and an empty one gives 0, so the two can be told apart although
    // the output is empty in both.
    if (!nom || !sortida) return 9;
    if (mida) sortida[0] = 0;
    if (!element || element->type != XML_ELEMENT_NODE) return 1;
    xmlAttrPtr a = CercaAtribut(element, A8(nom));
    if (!a) return 2;
    std::string t;
    if (!Text(reinterpret_cast<xmlNodePtr>(a), t)) return 2;
    return CopiaText(t, sortida, mida);
}

int DonaPareNodeXML(NODE_XML *node, NODE_XML **pare, int flags)
{
    if (pare) *pare = nullptr;
    // The root's parent is the document node; asking for that one's parent gives 1.
    if (!node || !pare || !node->parent) {
        if (flags & XML_INFORMA_NO_TROBAT) InformaContingut("");
        return 1;
    }
    *pare = node->parent;
    return 0;
}

int DonaFillElementXML(NODE_XML *node, NODE_XML **fill, uint32_t index, int flags)
{
    if (fill) *fill = nullptr;
    if (node && fill) {
        uint32_t i = 0;
        for (xmlNodePtr f = node->children; f; f = f->next) {
            if (f->type != XML_ELEMENT_NODE) continue;
            // Counts elements only, from 0: with the children text, a, comment, b, index 1 gives
            // b.
            if (i++ == index) {
                *fill = f;
                return 0;
            }
        }
    }
    if (flags & XML_INFORMA_NO_TROBAT) InformaContingut("");
    return 1;
}

int DonaTextXMLNode(NODE_XML *node, char **sortida, int flags)
{
    if (!sortida) return 9;
    *sortida = nullptr;
    if (!node) return 2;
    std::string u, t;
    // Gives the markup of the node, tags included, where DonaTextNodeXML gives its text content.
    if (!Serialitza(node, u)) return 2;
    if (!De8(X(u.c_str()), t)) return 9;
    if (HeapText(t, sortida) != 0) {
        if (flags & XML_INFORMA_MEMORIA) MostraMissatgeErrorId(264);
        return 9;
    }
    return 0;
}

// ---- setters ----

int PosaTextNodeXML(NODE_XML *node, const char *text)
{
    if (!node) return 1;
    if (!text) return 2;
    std::string t = A8(text);
    if (node->type == XML_ELEMENT_NODE || node->type == XML_ATTRIBUTE_NODE) {
        // The children give way to one text node; those detached are freed with the document.
        while (xmlNodePtr f = node->children) {
            // Unlinked but not freed, so a caller that still holds one of these children keeps a
            // good pointer until the document is released.
            xmlUnlinkNode(f);
            Desenganxat(f);
        }
        // An empty text leaves the element with no children at all.
        if (!t.empty()) {
            // The text is taken literally, so an "&" needs no escaping here and is escaped when
            // the document is written.
            xmlNodePtr tn = xmlNewDocText(node->doc, X(t.c_str()));
            if (!tn || !xmlAddChild(node, tn)) return 7;
        }
        return 0;
    }
    if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE || node->type == XML_COMMENT_NODE ||
        node->type == XML_PI_NODE) {
        // For these types the content is the node's own string: it is emptied first and the new
        // text is then added.
        xmlNodeSetContentLen(node, nullptr, 0);
        xmlNodeAddContent(node, X(t.c_str()));
        return 0;
    }
    // Other node types, such as the document, take no text.
    return 7;
}

int InsereixNodeXML(NODE_XML *pare, NODE_XML *nou, NODE_XML *referencia)
{
    if (!pare || !nou || nou == pare) return 6;
    // The reference must be a direct child of pare, because the new node is placed beside it.
    if (referencia && referencia->parent != pare) return 6;
    for (xmlNodePtr a = pare; a; a = a->parent)
        if (a == nou) return 6; // a node cannot go inside itself
    DOM_XML *d = Dom(nou->doc);
    // A node that already has a place is moved, not copied.
    if (nou->parent) xmlUnlinkNode(nou);
    if (d && nou->type == XML_TEXT_NODE) d->desenganxats.erase(nou); // adjacent texts merge and free it
    // Done before the insertion, with the new parent as the place where a prefix is looked up.
    ResolNamespace(nou, pare);
    // Without a reference the node goes after the last child.
    xmlNodePtr r = referencia ? xmlAddPrevSibling(referencia, nou) : xmlAddChild(pare, nou);
    if (!r) return 6;
    if (d) d->ns_fets = d->ns_fets && !nou->nsDef;
    return 0;
}

int SubstitueixNodeXML(NODE_XML *pare, NODE_XML *antic, NODE_XML *nou)
{
    if (!pare || !antic || !nou || antic->parent != pare || nou == antic) return 8;
    // The new node must not be an ancestor of the place, or the tree would contain itself.
    for (xmlNodePtr a = pare; a; a = a->parent)
        if (a == nou) return 8;
    if (nou->parent) xmlUnlinkNode(nou);
    ResolNamespace(nou, pare);
    xmlReplaceNode(antic, nou);
    // The old node can still be used or inserted elsewhere; if it is not, it is freed with the
    // document.
    Desenganxat(antic);
    return 0;
}

int ClonaNodeXML(NODE_XML *node, NODE_XML **clon, int profund)
{
    if (clon) *clon = nullptr;
    if (!node || !clon || node->type == XML_DOCUMENT_NODE) return 12;
    // 1 copies the node with everything below it; 2 copies its attributes and namespaces but no
    // children.
    xmlNodePtr c = xmlDocCopyNode(node, node->doc, profund ? 1 : 2);
    if (!c) return 12;
    // The clone has no parent yet: noting it here frees it with the document if nobody inserts it.
    Desenganxat(c);
    *clon = c;
    return 0;
}

int EsborraFillXML(NODE_XML *pare, NODE_XML *fill)
{
    // Only a direct child can be removed through its parent; a deeper node gives 5.
    if (!pare || !fill || fill->parent != pare) return 5;
    xmlUnlinkNode(fill);
    Desenganxat(fill);
    return 0;
}

// ---- selection ----

int SeleccionaNodeXML(NODE_XML *node, NODE_XML **sortida, const char *cami, int flags)
{
    if (sortida) *sortida = nullptr;
    Seleccio s(node, cami);
    // A null sortida counts as not found, even when the path selects something.
    if (s.empty() || !sortida) {
        if (flags & XML_INFORMA_NO_TROBAT) InformaNoTrobat(cami);
        return 1;
    }
    *sortida = s[0];
    return 0;
}

int HiHaNodesXML(NODE_XML *node, LLISTA_NODES_XML **llista, const char *cami, int flags)
{
    if (llista) *llista = nullptr;
    Seleccio s(node, cami);
    if (s.empty() || !llista) {
        if (flags & XML_INFORMA_NO_TROBAT) InformaNoTrobat(cami);
        return 1;
    }
    *llista = new LLISTA_NODES_XML{std::vector<xmlNodePtr>(s.begin(), s.end())};
    return 0;
}

int LlegeixTextNodeXML(NODE_XML *node, char *sortida, size_t mida, const char *cami, int flags)
{
    if (sortida && mida) sortida[0] = 0;
    Seleccio s(node, cami);
    if (s.empty()) {
        if (flags & XML_INFORMA_NO_TROBAT) InformaNoTrobat(cami);
        return 1;
    }
    if (!sortida) return 9;
    // XML_DONA_NOM asks for the name of the selected node instead of its text.
    std::string u = (flags & XML_DONA_NOM) ? NomUtf8(s[0]) : std::string();
    if (!(flags & XML_DONA_NOM)) TextUtf8(s[0], u);
    std::string t;
    if (!De8(X(u.c_str()), t)) {
        if (flags & XML_INFORMA_MEMORIA) InformaNoTrobat(cami);
        return 2;
    }
    CopiaCadenaAcotada(sortida, t.c_str(), mida);
    return 0;
}

int LlegeixTextNodeXMLAlloc(NODE_XML *node, char **sortida, const char *cami, int flags)
{
    if (sortida) *sortida = nullptr;
    Seleccio s(node, cami);
    if (s.empty()) {
        if (flags & XML_INFORMA_NO_TROBAT) InformaNoTrobat(cami);
        return 1;
    }
    if (!sortida) return 9;
    std::string u;
    if (flags & XML_DONA_NOM) u = NomUtf8(s[0]);
    else TextUtf8(s[0], u);
    std::string t;
    // Conversion and memory failures share the code 9 here, while the version with a fixed buffer
    // gives 2 for the conversion.
    if (!De8(X(u.c_str()), t) || HeapText(t, sortida) != 0) {
        if (flags & XML_INFORMA_MEMORIA) MostraMissatgeErrorId(264);
        return 9;
    }
    return 0;
}

int LlegeixTextsNodesXML(NODE_XML *node, char ***textos, uint32_t *n, const char *cami, int flags)
{
    if (n) *n = 0;
    if (textos) *textos = nullptr;
    Seleccio s(node, cami);
    // With a null textos the call only counts, and then an empty selection is a success with *n at
    // 0.
    if (!textos) {
        if (n) *n = (uint32_t)s.size();
        return 0;
    }
    if (s.empty()) {
        if (flags & XML_INFORMA_NO_TROBAT) InformaNoTrobat(cami);
        return 1;
    }
    char **v = static_cast<char **>(calloc(s.size(), sizeof(char *)));
    if (!v) {
        if (flags & XML_INFORMA_MEMORIA) MostraMissatgeErrorId(264);
        return 9;
    }
    std::string u, t;
    for (size_t i = 0; i < s.size(); i++) {
        if (flags & XML_DONA_NOM) {
            u = NomUtf8(s[i]);
            v[i] = De8(X(u.c_str()), t) ? strdup(t.c_str()) : nullptr;
        } else {
            v[i] = TextHeapNode(s[i]);
        }
        if (!v[i]) {
            // All texts or none: those already made are freed. On success the caller frees each
            // text and then the array.
            for (size_t k = 0; k < i; k++) free(v[k]);
            free(v);
            if (flags & XML_INFORMA_MEMORIA) MostraMissatgeErrorId(264);
            return 9;
        }
    }
    *textos = v;
    if (n) *n = (uint32_t)s.size();
    return 0;
}

namespace {

// Common start of the overloads that take a document. *sense tells them to clear their outputs and
// return 3; otherwise the document node becomes the start of the selection.
xmlNodePtr NodeDocument(DOM_XML *d, int flags, bool *sense)
{
    *sense = !d || !d->doc;
    if (*sense && (flags & XML_INFORMA_MEMORIA)) InformaSenseSuport();
    return *sense ? nullptr : reinterpret_cast<xmlNodePtr>(d->doc);
}

} // namespace

// The same as the version for a node, but starting at the document, so a relative path begins at
// the root element's name.
int SeleccionaNodeXML(DOM_XML *document, NODE_XML **sortida, const char *cami, int flags)
{
    bool sense;
    xmlNodePtr n = NodeDocument(document, flags, &sense);
    if (sense) {
        if (sortida) *sortida = nullptr;
        return 3;
    }
    return SeleccionaNodeXML(n, sortida, cami, flags);
}

int HiHaNodesXML(DOM_XML *document, LLISTA_NODES_XML **llista, const char *cami, int flags)
{
    bool sense;
    xmlNodePtr n = NodeDocument(document, flags, &sense);
    if (sense) {
        if (llista) *llista = nullptr;
        return 3;
    }
    return HiHaNodesXML(n, llista, cami, flags);
}

int LlegeixTextNodeXML(DOM_XML *document, char *sortida, size_t mida, const char *cami, int flags)
{
    bool sense;
    xmlNodePtr n = NodeDocument(document, flags, &sense);
    if (sense) {
        // The version for a node clears the output itself but is not reached here, so it must be
        // done on this way out.
        if (sortida && mida) sortida[0] = 0;
        return 3;
    }
    return LlegeixTextNodeXML(n, sortida, mida, cami, flags);
}

int LlegeixTextNodeXMLAlloc(DOM_XML *document, char **sortida, const char *cami, int flags)
{
    bool sense;
    xmlNodePtr n = NodeDocument(document, flags, &sense);
    if (sense) {
        if (sortida) *sortida = nullptr;
        return 3;
    }
    return LlegeixTextNodeXMLAlloc(n, sortida, cami, flags);
}

int LlegeixTextsNodesXML(DOM_XML *document, char ***textos, uint32_t *n, const char *cami, int flags)
{
    bool sense;
    xmlNodePtr node = NodeDocument(document, flags, &sense);
    if (sense) {
        if (textos) *textos = nullptr;
        if (n) *n = 0;
        return 3;
    }
    return LlegeixTextsNodesXML(node, textos, n, cami, flags);
}

int AvaluaXPathDocumentXML(DOCUMENT_XML *document, const char *xpath, char ***resultats, uint32_t *n,
                           uint32_t max_resultats, size_t max_llargada)
{
    if (resultats) *resultats = nullptr;
    if (n) *n = 0;
    if (!document || !document->DocumentDOM || !xpath || !resultats || !n) return 1;
    DOM_XML *d = document->DocumentDOM;
    Inicia();
    xmlXPathContextPtr ctx = ContextXPath(d);
    if (!ctx) return 9;
    // The context may still hold the node of an earlier selection.
    ctx->node = reinterpret_cast<xmlNodePtr>(d->doc);
    // Queries come from outside: their work is bounded as the document's size is.
    ctx->opLimit = 50000000;
    ctx->opCount = 0;
    std::string c = A8(xpath);
    xmlXPathObjectPtr r = xmlXPathEvalExpression(X(c.c_str()), ctx);
    // The context is shared with Seleccio: a limit left here would also stop the program's own
    // selections.
    ctx->opLimit = 0;
    if (!r) return 1;
    // Frees the result on each of the returns below.
    struct Allibera {
        xmlXPathObjectPtr r;
        ~Allibera() { xmlXPathFreeObject(r); }
    } allibera{r};
    std::vector<char *> v;
    // Takes over the text it is given: it ends in v or is freed. A long one is cut: with a limit
    // of 5, "abcdefg" becomes "abcde". A null text, from failed memory or conversion, gives false.
    auto afegeix = [&](char *t) {
        if (!t) return false;
        if (strlen(t) > max_llargada) t[max_llargada] = '\0';
        try {
            v.push_back(t);
        } catch (const std::bad_alloc &) {
            free(t);
            return false;
        }
        return true;
    };
    auto falla = [&](int codi) {
        for (char *t : v) free(t);
        return codi;
    };
    if (r->type == XPATH_NODESET) {
        int k = r->nodesetval ? r->nodesetval->nodeNr : 0;
        // Too many nodes is a failure and not a shortened list, so a caller does not take a part
        // for the whole.
        if ((uint64_t)k > max_resultats) return 1;
        for (int i = 0; i < k; i++) {
            xmlNodePtr node = r->nodesetval->nodeTab[i];
            // A namespace entry has another layout than a node, so its text cannot be read.
            if (!node || node->type == XML_NAMESPACE_DECL) continue;
            if (!afegeix(TextHeapNode(node))) return falla(9);
        }
    } else {
        // A number, truth value or text becomes one result: count(//a) may give "3" and true()
        // gives "true".
        xmlChar *t = xmlXPathCastToString(r);
        if (!t) return 9;
        std::string u;
        bool be = De8(t, u);
        xmlFree(t);
        if (!be || !afegeix(strdup(u.c_str()))) return falla(be ? 9 : 1);
    }
    // A query that selects nothing succeeds, with a null array and 0.
    if (v.empty()) return 0;
    char **a = static_cast<char **>(malloc(v.size() * sizeof(char *)));
    if (!a) return falla(9);
    // From here the caller owns the array and each text in it.
    memcpy(a, v.data(), v.size() * sizeof(char *));
    *resultats = a;
    *n = (uint32_t)v.size();
    return 0;
}

int EsborraNodesXML(NODE_XML *node, const char *cami, int *esborrat)
{
    if (esborrat) *esborrat = 0;
    Seleccio s(node, cami);
    // Tells that the path selected something, and is set before the removal is tried.
    if (!s.empty() && esborrat) *esborrat = 1;
    for (size_t i = s.size(); i-- > 0;) {
        // Only direct children of node are removed. A selected node elsewhere stops with 5, and
        // those already unlinked stay out.
        if (s[i]->parent != node) return 5;
        xmlUnlinkNode(s[i]);
        Desenganxat(s[i]);
    }
    return 0;
}

// ---- writers ----

char *DonaNomQualificatXML(const char *nom, const char *prefix) { return strdup(QN(nom, prefix).c_str()); }

int CreaElementXML(DOM_XML *document, const char *nom, const char *prefix, NODE_XML **node)
{
    if (node) *node = nullptr;
    if (!document || !document->doc || !nom || !node) return 10;
    std::string qn = A8(QN(nom, prefix).c_str());
    // A name that is not an XML name would make the document unreadable.
    if (xmlValidateQName(X(qn.c_str()), 0) != 0) return 10;
    xmlNodePtr n = xmlNewDocNode(document->doc, nullptr, X(qn.c_str()), nullptr);
    if (!n) return 10;
    // Noted at once, so the element is freed with the document even if it is not inserted.
    Desenganxat(n);
    // The final place is not known yet, so the prefix is looked up at the root. If it is not
    // declared there, InsereixNodeXML tries again at the real parent.
    if (xmlNodePtr arrel = xmlDocGetRootElement(document->doc)) ResolNamespace(n, arrel);
    *node = n;
    return 0;
}

int CreaAtributXML(DOM_XML *document, const char *nom, const char *prefix, NODE_XML **node)
{
    if (node) *node = nullptr;
    if (!document || !document->doc || !nom || !node) return 10;
    std::string qn = A8(QN(nom, prefix).c_str());
    if (xmlValidateQName(X(qn.c_str()), 0) != 0) return 10;
    // The attribute is created on its own, without an element; InsereixNodeXML attaches it.
    xmlAttrPtr a = xmlNewDocProp(document->doc, X(qn.c_str()), nullptr);
    if (!a) return 10;
    xmlNodePtr n = reinterpret_cast<xmlNodePtr>(a);
    Desenganxat(n);
    if (xmlNodePtr arrel = xmlDocGetRootElement(document->doc)) ResolNamespace(n, arrel);
    *node = n;
    return 0;
}

int AfegeixAtributXML(DOM_XML *document, NODE_XML *element, const char *nom, const char *prefix, const char *valor)
{
    if (!document || !element || !nom || element->type != XML_ELEMENT_NODE) return 10;
    std::string qn = A8(QN(nom, prefix).c_str());
    if (xmlValidateQName(X(qn.c_str()), 0) != 0) return 10;
    std::string v = A8(valor ? valor : "");
    size_t dos = qn.find(':');
    // With a prefix declared at the element or above it, the attribute is stored under its local
    // name and that namespace. With an unknown prefix the whole "p:name" is stored as the name.
    xmlNsPtr ns = dos == std::string::npos ? nullptr : xmlSearchNs(element->doc, element, X(qn.substr(0, dos).c_str()));
    // Both functions replace the value when the attribute already exists, so no duplicate arises.
    xmlAttrPtr a = ns ? xmlSetNsProp(element, ns, X(qn.substr(dos + 1).c_str()), X(v.c_str()))
                      : xmlSetProp(element, X(qn.c_str()), X(v.c_str()));
    return a ? 0 : 10;
}

int EsborraAtributXML(NODE_XML *element, const char *nom, const char *prefix)
{
    if (!element || !nom || element->type != XML_ELEMENT_NODE) return 1;
    xmlAttrPtr a = CercaAtribut(element, A8(QN(nom, prefix).c_str()));
    // Nothing to remove counts as success.
    if (!a) return 0;
    return xmlRemoveProp(a) == 0 ? 0 : 5;
}

int EscriuAtributXML(const ATRIBUT_XML *atribut, NODE_XML *element, DOM_XML *document)
{
    if (!atribut || !element) return 1;
    // A blank value means the attribute should not be there, so it is removed instead of being
    // written empty.
    if (!atribut->Valor || EsTextBlanc(atribut->Valor)) return EsborraAtributXML(element, atribut->Nom, atribut->Prefix) ? 1 : 0;
    xmlAttrPtr a = CercaAtribut(element, A8(QN(atribut->Nom, atribut->Prefix).c_str()));
    // An existing attribute only gets a new value and keeps its place and its node.
    if (a) return PosaTextNodeXML(reinterpret_cast<xmlNodePtr>(a), atribut->Valor) ? 1 : 0;
    return AfegeixAtributXML(document, element, atribut->Nom, atribut->Prefix, atribut->Valor) ? 1 : 0;
}

int EsborraElementXMLSiBuit(NODE_XML *pare, const char *nom, const char *valor, const char *prefix, int mante)
{
    // 11 is not an error: it tells the caller there is a value to write, or that the empty element
    // is wanted, and that nothing was done here.
    if (!EsTextBlanc(valor) || mante) return 11;
    std::string qn = QN(nom, prefix);
    Seleccio s(pare, qn.c_str());
    if (s.empty()) return 0;
    // Removes only the first element the name selects.
    return EsborraFillXML(pare, s[0]) ? 5 : 0;
}

int DonaReferenciaOrdreXML(NODE_XML **referencia, NODE_XML *pare, const char *nom, const char *prefix, uint32_t n,
                           const NOM_ORDRE_XML *ordre)
{
    if (referencia) *referencia = nullptr;
    // No order given: the reference stays null and InsereixNodeXML appends.
    if (!referencia || n == 0 || !ordre) return 0;
    if (!pare || !pare->children) return 0;
    std::string qn = QN(nom, prefix);
    uint32_t pos = n;
    for (uint32_t i = 0; i < n; i++)
        if (_stricmp(QN(ordre[i], prefix).c_str(), qn.c_str()) == 0) {
            pos = i;
            break;
        }
    // A name missing from the list has no known place, and this is an error.
    if (pos == n) return 1;
    // Looks for the first present element that must come after the new one. With the order a, b,
    // c, d and a parent holding a and d, writing b tries c, finds none, and returns d.
    for (uint32_t i = pos + 1; i < n; i++) {
        Seleccio s(pare, QN(ordre[i], prefix).c_str());
        for (xmlNodePtr x : s)
            if (x->parent == pare) {
                *referencia = x;
                return 0;
            }
    }
    return 0;
}

int EscriuElementXML(const char *nom, const char *prefix, const char *valor, const ATRIBUT_XML *atributs,
                     uint32_t n_atributs, NODE_XML *pare, DOM_XML *document, int mante, uint32_t n_ordre,
                     const NOM_ORDRE_XML *ordre)
{
    if (!pare) return 1;
    // Without attributes a blank value means "no element", unless mante keeps it. With attributes
    // the element is written even if its text is empty.
    if (n_atributs == 0 || !atributs) {
        int r = EsborraElementXMLSiBuit(pare, nom, valor, prefix, mante);
        if (r == 0) return 0;
        if (r != 11) return 1;
    }
    std::string qn = QN(nom, prefix);
    xmlNodePtr e = nullptr;
    // The selection lives until the loop ends. Parent and type are checked because nom goes to
    // XPath as an expression.
    for (xmlNodePtr x : Seleccio(pare, qn.c_str()))
        if (x->parent == pare && x->type == XML_ELEMENT_NODE) {
            e = x;
            break;
        }
    bool nou = false;
    if (!e) {
        if (CreaElementXML(document, nom, prefix, &e)) return 1;
        // CreaElementXML searched for the prefix at the root; a declaration nearer to the place is
        // found from here.
        ResolNamespace(e, pare);
        nou = true;
    }
    if (PosaTextNodeXML(e, valor ? valor : "")) return 1;
    for (uint32_t i = 0; i < n_atributs; i++)
        if (EscriuAtributXML(&atributs[i], e, document)) return 1;
    // A new element enters the tree only when text and attributes are complete, so a failure
    // before this leaves the tree as it was.
    if (nou) {
        xmlNodePtr ref = nullptr;
        if (DonaReferenciaOrdreXML(&ref, pare, nom, prefix, n_ordre, ordre)) return 1;
        if (InsereixNodeXML(pare, e, ref)) return 1;
    }
    return 0;
}

int AfegeixElementXML(NODE_XML **nou, const char *nom, const char *prefix, const char *valor,
                      const ATRIBUT_XML *atributs, uint32_t n_atributs, NODE_XML *pare, DOM_XML *document,
                      uint32_t n_ordre, const NOM_ORDRE_XML *ordre)
{
    if (nou) *nou = nullptr;
    // Unlike EscriuElementXML it does not look for an existing element: each call adds one more of
    // that name, as repeated elements need.
    if (!pare) return 1;
    xmlNodePtr e;
    if (CreaElementXML(document, nom, prefix, &e)) return 1;
    ResolNamespace(e, pare);
    // A null valor leaves the element without text, ready to receive children.
    if (valor && PosaTextNodeXML(e, valor)) return 1;
    for (uint32_t i = 0; i < n_atributs && atributs; i++)
        if (AfegeixAtributXML(document, e, atributs[i].Nom, atributs[i].Prefix, atributs[i].Valor)) return 1;
    xmlNodePtr ref = nullptr;
    if (DonaReferenciaOrdreXML(&ref, pare, nom, prefix, n_ordre, ordre)) return 1;
    if (InsereixNodeXML(pare, e, ref)) return 1;
    // Given only after the insertion, so a failure leaves the caller's pointer null.
    if (nou) *nou = e;
    return 0;
}

int EscriuNodeXML(NODE_XML *node, const char *valor, const ATRIBUT_XML *atributs, uint32_t n_atributs,
                  DOM_XML *document)
{
    if (!node) return 1;
    // Replaces everything inside the node, child elements included; a null valor empties it.
    // Attributes that are not in the list stay.
    if (PosaTextNodeXML(node, valor ? valor : "")) return 1;
    for (uint32_t i = 0; i < n_atributs && atributs; i++)
        if (EscriuAtributXML(&atributs[i], node, document)) return 1;
    return 0;
}

int EscriuElementXMLDosNivells(const char *nom_extern, const char *prefix_extern, const char *nom_intern,
                               const char *prefix_intern, const char *valor_intern, const ATRIBUT_XML *atributs,
                               uint32_t n_atributs, NODE_XML *pare, DOM_XML *document, int mante, uint32_t n_ordre,
                               const NOM_ORDRE_XML *ordre)
{
    if (!pare) return 1;
    if (n_atributs == 0 || !atributs) {
        // The inner value decides about the outer element: blank, without attributes and without
        // mante, the whole outer element is removed.
        int r = EsborraElementXMLSiBuit(pare, nom_extern, valor_intern, prefix_extern, mante);
        if (r == 0) return 0;
        if (r != 11) return 1;
    }
    // The outer element exists with its texts kept: only a new one gets the empty text.
    std::string qn = QN(nom_extern, prefix_extern);
    xmlNodePtr extern_ = nullptr;
    for (xmlNodePtr x : Seleccio(pare, qn.c_str()))
        if (x->parent == pare && x->type == XML_ELEMENT_NODE) {
            extern_ = x;
            break;
        }
    if (!extern_) {
        // mante is 1 here, since with no value the call would otherwise end without making the
        // element.
        if (EscriuElementXML(nom_extern, prefix_extern, nullptr, nullptr, 0, pare, document, 1, n_ordre, ordre))
            return 1;
        // EscriuElementXML does not return the element it made, so it is selected by name.
        if (SeleccionaNodeXML(pare, &extern_, qn.c_str(), 0)) return 1;
    }
    // The order list applies to the outer element; the inner one is appended when it is new.
    return EscriuElementXML(nom_intern, prefix_intern, valor_intern, atributs, n_atributs, extern_, document, mante, 0,
                            nullptr);
}

int AfegeixElementXMLDosNivells(NODE_XML **intern, const char *nom_extern, const char *prefix_extern,
                                const char *nom_intern, const char *prefix_intern, const char *valor_intern,
                                const ATRIBUT_XML *atributs, uint32_t n_atributs, NODE_XML *pare, DOM_XML *document,
                                uint32_t n_ordre, const NOM_ORDRE_XML *ordre)
{
    if (intern) *intern = nullptr;
    xmlNodePtr e;
    // A new outer element is made at each call. If the inner one then fails, the outer one stays
    // in the tree.
    if (AfegeixElementXML(&e, nom_extern, prefix_extern, nullptr, nullptr, 0, pare, document, n_ordre, ordre)) return 1;
    return AfegeixElementXML(intern, nom_intern, prefix_intern, valor_intern, atributs, n_atributs, e, document, 0,
                             nullptr);
}

// ---- the declaration ----

int DonaDeclaracioXML(DOM_XML *document, NODE_XML **node, int flags)
{
    if (node) *node = nullptr;
    if (!document || !document->te_declaracio || !node) {
        if (flags & XML_INFORMA_NO_TROBAT) InformaContingut("");
        return 1;
    }
    if (!document->declaracio) {
        // libxml2 does not keep the declaration as a node, so an instruction named "xml" stands in
        // for it. It is not linked into the tree and AlliberaDom frees it separately.
        document->declaracio = xmlNewDocPI(document->doc, X("xml"), nullptr);
        if (!document->declaracio) return 1;
    }
    // Filled again at each call, so it shows what PosaDeclaracioXML last set. A change made to
    // this node does not reach the document.
    xmlNodeSetContentLen(document->declaracio, nullptr, 0);
    xmlNodeAddContent(document->declaracio, X(document->dades_declaracio.c_str()));
    *node = document->declaracio;
    return 0;
}

int DonaTextDeclaracioXML(DOM_XML *document, char **text, int flags)
{
    if (text) *text = nullptr;
    NODE_XML *n;
    // The node is not used; the call checks that there is a declaration and reports when there is
    // none.
    if (DonaDeclaracioXML(document, &n, flags) || !text) return 1;
    std::string t;
    if (!De8(X(document->dades_declaracio.c_str()), t)) return 1;
    return HeapText(t, text) ? 1 : 0;
}

int DonaCodificacioXML(DOM_XML *document, char *sortida, size_t mida, int flags)
{
    if (sortida && mida) sortida[0] = 0;
    NODE_XML *n;
    if (DonaDeclaracioXML(document, &n, flags) || !sortida) return 1;
    // A declaration that names no encoding gives an empty text and still 0.
    CopiaCadenaAcotada(sortida, PseudoAtribut(document->dades_declaracio, "encoding").c_str(), mida);
    return 0;
}

int PosaDeclaracioXML(DOM_XML *document, const char *dades, int flags)
{
    if (!document || !document->doc) {
        if (flags & XML_INFORMA_MEMORIA) InformaSenseSuport();
        return 3;
    }
    std::string d = A8(dades ? dades : "");
    std::string codificacio = PseudoAtribut(d, "encoding");
    std::string versio = PseudoAtribut(d, "version");
    if (!codificacio.empty()) {
        // An encoding libxml2 cannot write is refused before anything is changed, because the
        // document could not be saved afterwards.
        xmlCharEncodingHandlerPtr h = xmlFindCharEncodingHandler(codificacio.c_str());
        if (!h) {
            MostraMissatgeError("no he pogut inserir el processing instruction");
            return 7;
        }
        xmlCharEncCloseFunc(h);
    }
    if (document->doc->encoding) xmlFree((void *)document->doc->encoding);
    // DesaDocumentXML takes the encoding from here; null makes it write UTF-8.
    document->doc->encoding = codificacio.empty() ? nullptr : xmlStrdup(X(codificacio.c_str()));
    // Without a version in the data the document keeps the one it had.
    if (!versio.empty()) {
        if (document->doc->version) xmlFree((void *)document->doc->version);
        document->doc->version = xmlStrdup(X(versio.c_str()));
    }
    document->te_declaracio = true;
    document->dades_declaracio = d;
    return 0;
}

// ---- whole documents ----

int TransformaXMLAmbXSL(char **sortida, const char *xml, const char *xsl, int flags)
{
    if (sortida) *sortida = nullptr;
    if (!sortida) return 9;
    DOCUMENT_XML dx, ds;
    if (ObreDocumentXML(&dx, xml, nullptr, nullptr, flags) || !dx.DocumentDOM) {
        // ds has not been initialised at this point, so only dx is released.
        AlliberaDocumentXML(&dx);
        return 1;
    }
    // An opened document without a root element counts as a failure here too, hence the test of
    // DocumentDOM.
    if (ObreDocumentXML(&ds, xsl, nullptr, nullptr, flags) || !ds.DocumentDOM) {
        AlliberaDocumentXML(&dx);
        AlliberaDocumentXML(&ds);
        return 1;
    }
    auto falla = [&](int codi) {
        if (flags & XML_INFORMA_MEMORIA) {
            std::string t = FormataText("%s (XML+XSL)", FormataMissatge(9111).c_str());
            MostraMissatgeError(t.c_str());
        }
        AlliberaDocumentXML(&dx);
        AlliberaDocumentXML(&ds);
        return codi;
    };
    Inicia();
    // Both flags are needed for the loader to serve local files, which is how a style sheet
    // reaches those it imports or includes.
    t_propi = true;
    t_permet_fitxers = true;
    // A parsed style sheet takes over its document and frees it, so it gets a copy and ds keeps
    // its own tree to release.
    xmlDocPtr copia = xmlCopyDoc(ds.DocumentDOM->doc, 1);
    xsltStylesheetPtr estil = copia ? xsltParseStylesheetDoc(copia) : nullptr;
    if (!estil) {
        // When parsing the style sheet fails, the copy has not been taken over and is still ours
        // to free.
        if (copia) xmlFreeDoc(copia);
        t_permet_fitxers = t_propi = false;
        return falla(4);
    }
    xsltTransformContextPtr ctxt = xsltNewTransformContext(estil, dx.DocumentDOM->doc);
    xmlDocPtr resultat = nullptr;
    if (ctxt) {
        // Must come before the transformation starts, or the bans set up in Inicia would not apply
        // to it.
        xsltSetCtxtSecurityPrefs(g_seguretat, ctxt);
        resultat = xsltApplyStylesheetUser(estil, dx.DocumentDOM->doc, nullptr, nullptr, nullptr, ctxt);
        xsltFreeTransformContext(ctxt);
    }
    // Reset before the result is examined, so that no later return leaves the thread allowed to
    // read files.
    t_permet_fitxers = t_propi = false;
    xmlChar *text = nullptr;
    int llarg = 0;
    // The result as characters, whatever encoding the style sheet asks for its output.
    const xmlChar *codificacio = estil->encoding;
    estil->encoding = nullptr;
    bool ok = resultat && xsltSaveResultToString(&text, &llarg, resultat, estil) == 0;
    // Put back before the style sheet is freed, since the string belongs to it and is freed with
    // it.
    estil->encoding = const_cast<xmlChar *>(codificacio);
    if (resultat) xmlFreeDoc(resultat);
    xsltFreeStylesheet(estil);
    if (!ok) {
        xmlFree(text);
        return falla(4);
    }
    std::string t;
    // An empty result may come as a null text and is then an empty string, not an error.
    bool conv = De8(text ? text : X(""), t);
    xmlFree(text);
    if (!conv) return falla(9);
    if (HeapText(t, sortida)) {
        if (flags & XML_INFORMA_MEMORIA) MostraMissatgeErrorId(264);
        AlliberaDocumentXML(&dx);
        AlliberaDocumentXML(&ds);
        return 9;
    }
    AlliberaDocumentXML(&dx);
    AlliberaDocumentXML(&ds);
    return 0;
}

int DonaTextXMLFitxer(char **sortida, const char *xml, int flags)
{
    if (sortida) *sortida = nullptr;
    if (!sortida) return 9;
    DOCUMENT_XML d;
    if (ObreDocumentXML(&d, xml, nullptr, nullptr, flags) || !d.DocumentDOM) {
        AlliberaDocumentXML(&d);
        return 1;
    }
    std::string u, t;
    int r = 0;
    if (!Serialitza(reinterpret_cast<xmlNodePtr>(d.DocumentDOM->doc), u)) r = 4;
    else if (!De8(X(u.c_str()), t)) r = 9;
    else if (HeapText(t, sortida)) r = 9;
    if (r && (flags & XML_INFORMA_MEMORIA)) {
        std::string m = FormataText("%s (XML)", FormataMissatge(9111).c_str());
        // A filled t means the conversion succeeded and the copy to the heap failed: that gets the
        // memory message, and other failures the general one.
        MostraMissatgeError(r == 9 && !t.empty() ? FormataMissatge(264).c_str() : m.c_str());
    }
    AlliberaDocumentXML(&d);
    return r;
}

// ---- text helpers ----

size_t MidaTextXMLEscapat(const char *text)
{
    // 1 is the terminator alone, so the result can be used directly as a buffer size.
    if (!text) return 1;
    size_t n = 0;
    for (const char *p = text; *p; p++) {
        unsigned char c = (unsigned char)*p;
        n += 1;
        // Must agree with the replacements of EscapaEnLloc when complet is true: "&quot;" has 6
        // characters, one counted above and 5 here. "a<b" gives 3 + 3 + 1 = 7. Byte 0x92 is the
        // curly apostrophe of Windows-1252.
        if (c == '"' || c == '\'' || c == 0x92) n += 5;
        else if (c == '&') n += 4;
        else if (c == '<' || c == '>') n += 3;
    }
    return n + 1;
}

size_t MidaTextXMLEscapatBasic(const char *text)
{
    if (!text) return 1;
    size_t n = 0;
    for (const char *p = text; *p; p++) {
        n += 1;
        // Counts only what EscapaTextXMLEnLloc replaces, so the two belong together.
        if (*p == '&') n += 4;
        else if (*p == '<') n += 3;
    }
    return n + 1;
}

namespace {

// One scan; a replacement is made only when the whole text after it still fits; otherwise the character
// is dropped and counted.
int EscapaEnLloc(char *text, size_t mida, bool complet)
{
    if (!text || mida == 0) return 0;
    size_t llarg = strlen(text);
    int trets = 0;
    size_t i = 0;
    while (i < llarg) {
        unsigned char c = (unsigned char)text[i];
        const char *sub = nullptr;
        // An "&" is replaced even if it begins an entity, so calling this twice on a text escapes
        // it twice.
        if (c == '&') sub = "&amp;";
        else if (c == '<') sub = "&lt;";
        else if (complet && c == '>') sub = "&gt;";
        else if (complet && c == '"') sub = "&quot;";
        else if (complet && (c == '\'' || c == 0x92)) sub = "&apos;";
        if (!sub) {
            i++;
            continue;
        }
        size_t ls = strlen(sub);
        // One character goes, ls come, and the terminator needs a place: "a&b" becomes "a&amp;b"
        // with 3 - 1 + 5 + 1 = 8 bytes. With 7 the "&" is dropped, leaving "ab", and the result is
        // 1.
        if (llarg - 1 + ls + 1 <= mida) {
            // The count of llarg - i covers the rest of the text and its terminator.
            memmove(text + i + ls, text + i + 1, llarg - i);
            memcpy(text + i, sub, ls);
            llarg += ls - 1;
            // Steps over the replacement, whose own "&" would otherwise be escaped again without
            // end.
            i += ls;
        } else {
            memmove(text + i, text + i + 1, llarg - i);
            llarg--;
            trets++;
        }
    }
    return trets;
}

} // namespace

// For attribute values and text: also replaces ">", both quotes and byte 0x92. Size the buffer
// with MidaTextXMLEscapat.
int EscapaTextXMLCompletEnLloc(char *text, size_t mida) { return EscapaEnLloc(text, mida, true); }
int EscapaTextXMLEnLloc(char *text, size_t mida) { return EscapaEnLloc(text, mida, false); }

// Wraps a text in one CDATA section. *text must come from malloc, since it may be reallocated, and
// *capacitat is its size in bytes and is updated with it.
int EmbolcallaCDATA(char **text, size_t *capacitat)
{
    if (!text || !*text || !capacitat) return 1;
    std::string t = *text, out;
    // Number of inner sections opened and not yet closed; it decides how the next "]]>" is
    // written.
    int fondaria = 0;
    for (size_t i = 0; i < t.size();) {
        if (_strnicmp(t.c_str() + i, "<![CDATA[", 9) == 0) {
            fondaria++;
            out.append(t, i, 9);
            i += 9;
        } else if (t.compare(i, 3, "]]>") == 0) {
            if (fondaria == 0) {
                // An end mark that closes nothing is written with an entity, so that it does not
                // end the outer section.
                out += "]]&gt;";
            } else {
                // The end mark of an inner section is split over two adjacent sections, because
                // "]]>" cannot stand inside one. A parser that joins them gets "]]>" back.
                out += "]]]]><![CDATA[>";
                fondaria--;
            }
            i += 3;
        } else {
            out += t[i++];
        }
    }
    out = "<![CDATA[" + out + "]]>";
    if (out.size() + 1 > *capacitat) {
        char *nou = static_cast<char *>(realloc(*text, out.size() + 1));
        // A failed realloc leaves the old block in place, so the caller still owns the unchanged
        // text.
        if (!nou) {
            MostraMissatgeErrorId(264);
            return 1;
        }
        *text = nou;
        *capacitat = out.size() + 1;
    }
    memcpy(*text, out.c_str(), out.size() + 1);
    return 0;
}

char *DesembolcallaCDATA(char *text)
{
    if (!text) return text;
    std::string t = text;
    // The length of 12 is the 9 of the opening mark and the 3 of the closing one, so the two
    // cannot overlap. A text without both marks is returned unchanged.
    if (t.compare(0, 9, "<![CDATA[") == 0 && t.size() >= 12 && t.compare(t.size() - 3, 3, "]]>") == 0) {
        t = t.substr(9, t.size() - 12);
        // Undoes the two replacements of EmbolcallaCDATA.
        for (size_t p; (p = t.find("]]]]><![CDATA[>")) != std::string::npos;) t.replace(p, 15, "]]>");
        for (size_t p; (p = t.find("]]&gt;")) != std::string::npos;) t.replace(p, 6, "]]>");
    }
    // Each step only shortens the text, so it fits in the buffer it came from.
    memcpy(text, t.c_str(), t.size() + 1);
    return text;
}

namespace {

char *NomXML(const char *text, int (*es_lletra)(char))
{
    if (!text) return nullptr;
    size_t n = strlen(text);
    // One byte for the terminator and one for an underscore that may be put in front.
    char *b = static_cast<char *>(malloc(n + 2));
    if (!b) {
        MostraMissatgeErrorId(264);
        return nullptr;
    }
    const char *p = text;
    while (*p == ' ' || *p == '\t') p++;
    // XML reserves names that begin with "xml" in upper or lower case, so those three letters are
    // dropped: "XML2" leaves "2".
    if (_strnicmp(text, "XML", 3) == 0) p = text + 3;
    std::string s = p;
    // A name must begin with a letter or an underscore: "1a b" becomes "_1a_b", with the blank
    // replaced by the loop below. An empty text gives "_".
    if (s.empty() || (!es_lletra(s[0]) && s[0] != '_')) s.insert(s.begin(), '_');
    for (char &c : s)
        if (!es_lletra(c) && !(c >= '0' && c <= '9') && c != '-' && c != '.' && c != '_') c = '_';
    if (s.size() > n + 1) s.resize(n + 1);
    memcpy(b, s.c_str(), s.size() + 1);
    return b;
}

} // namespace

// The two functions differ only in the test that says which bytes are letters, so accented letters
// are kept according to the code page of the text. The caller frees the result.
char *DonaNomXMLDeText(const char *text) { return NomXML(text, EsLletra); }
char *DonaNomXMLDeTextOEM(const char *text) { return NomXML(text, EsLletraOEM); }
