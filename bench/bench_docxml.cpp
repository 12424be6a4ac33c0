// XML documents against plain libxml2 in one run, on a 50 MB document made here: opening (parse) and
// XPath selection with the texts of the selected nodes. The sides take turns in every repetition; the
// summary gives ours' speed over libxml2's (above 1, ours is faster).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include "compat/paths.h"
#include "general/docxml.h"
#include "general/missatge.h"

#include "comparacio.h"
#include "vector/enllac_capes.h"
#include "inici_bench.h"

namespace {

// Both libxml2 benchmarks parse with these same flags. NOBLANKS drops the whitespace-only nodes,
// such as the line ends and indents between records; NONET keeps the parser off the network.
const int kOpcions = XML_PARSE_NONET | XML_PARSE_NOENT | XML_PARSE_NOBLANKS | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
const char kCami[] = "/g:dades/g:rec/g:nom";

// The first call writes the document and keeps its path in the static string; later calls find the
// string filled and just return it.
std::string &Fitxer()
{
    static std::string f;
    if (f.empty()) {
        // mkstemp replaces the X's inside this buffer, so the path can be copied only after it has
        // run.
        char *tmpl = tvbench::PlantillaTemporal("bench_docxml_XXXXXX");
        int fd = mkstemp(tmpl);
        if (fd < 0) abort();
        close(fd);
        f = tmpl;
        FILE *o = fopen(f.c_str(), "wb");
        fputs("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<g:dades xmlns:g=\"urn:talvera:bench\" "
              "xmlns:x=\"http://www.w3.org/1999/xlink\">\n", o);
        // Counts the bytes of the records alone, from what fprintf returns; the loop stops after
        // the first record that brings them to 52,428,800 or more.
        long mida = 0;
        for (unsigned i = 0; mida < 50L * 1024 * 1024; i++) {
            // The remainders vary the values from record to record: i = 1000 gives x 0.003, y
            // 89.009 and comarca 61.
            mida += fprintf(o,
                            "  <g:rec id=\"%u\" x:href=\"#r%u\"><g:nom>Element %u</g:nom><g:x>%u.%03u</g:x>"
                            "<g:y>%u.%03u</g:y><g:desc>Riu, conca i municipi &amp; comarca %u</g:desc></g:rec>\n",
                            i, i, i, i % 1000, i % 997, i % 911, i % 991, i % 313);
        }
        fputs("</g:dades>\n", o);
        fclose(o);
        // Registered after the static string was built, so at exit it runs before that string is
        // destroyed and can still read the path.
        atexit([] { remove(Fitxer().c_str()); });
    }
    return f;
}

void Anota(benchmark::State &s, const char *nom)
{
    // kIsRate divides by the measured time: 10 iterations in 2 seconds show as 250 MB/s.
    s.counters["MB/s"] = benchmark::Counter(double(s.iterations()) * 50.0, benchmark::Counter::kIsRate);
    (void)nom;
}

// Each benchmark first runs its work once untimed: the heap then has the pages a document needs, and the
// one that runs first does not pay for growing it.
void Obre_Nostre(benchmark::State &s)
{
    // The path is converted once, outside the timed loop.
    std::string cami = compat::WindowsPath(Fitxer());
    {
        DOCUMENT_XML d;
        ObreDocumentXML(&d, cami.c_str(), nullptr, nullptr, 0);
        AlliberaDocumentXML(&d);
    }
    for (auto _ : s) {
        DOCUMENT_XML d;
        if (ObreDocumentXML(&d, cami.c_str(), nullptr, nullptr, 0) != 0) s.SkipWithError("open");
        AlliberaDocumentXML(&d);
    }
    Anota(s, "parse");
}

void Obre_Libxml2(benchmark::State &s)
{
    xmlFreeDoc(xmlReadFile(Fitxer().c_str(), nullptr, kOpcions));
    for (auto _ : s) {
        xmlDocPtr d = xmlReadFile(Fitxer().c_str(), nullptr, kOpcions);
        if (!d) s.SkipWithError("open");
        xmlFreeDoc(d);
    }
    Anota(s, "parse");
}

void XPath_Nostre(benchmark::State &s)
{
    DOCUMENT_XML d;
    // Opened before the loop, so that only the selection and the texts are timed.
    ObreDocumentXML(&d, compat::WindowsPath(Fitxer()).c_str(), nullptr, nullptr, 0);
    size_t total = 0;
    // One round: selects the nodes, receives their texts in an array, then frees each text and the
    // array itself. Returns the number of nodes.
    auto una = [&] {
        char **t = nullptr;
        uint32_t n = 0;
        LlegeixTextsNodesXML(d.DocumentDOM, &t, &n, kCami, 0);
        for (uint32_t i = 0; i < n; i++) free(t[i]);
        free(t);
        return n;
    };
    una();
    for (auto _ : s) total += una();
    AlliberaDocumentXML(&d);
    // Average per iteration; the warm-up call's count is not in the total. Equal figures on both
    // sides show that they selected equally many nodes.
    s.counters["nodes"] = double(total) / double(s.iterations());
}

void XPath_Libxml2(benchmark::State &s)
{
    xmlDocPtr d = xmlReadFile(Fitxer().c_str(), nullptr, kOpcions);
    size_t total = 0;
    auto una = [&] {
        xmlXPathContextPtr c = xmlXPathNewContext(d);
        // XPath takes prefixes from the context, not from the document, so without this the
        // expression would not evaluate. The URN must equal the one Fitxer writes.
        xmlXPathRegisterNs(c, BAD_CAST "g", BAD_CAST "urn:talvera:bench");
        xmlXPathObjectPtr r = xmlXPathEvalExpression(BAD_CAST kCami, c);
        int n = r && r->nodesetval ? r->nodesetval->nodeNr : 0;
        // The extra slot keeps the request above zero bytes when nothing matches.
        char **t = (char **)calloc(size_t(n) + 1, sizeof(char *));
        for (int i = 0; i < n; i++) {
            // The content comes as a new string owned by the caller, released with xmlFree once
            // copied.
            xmlChar *v = xmlNodeGetContent(r->nodesetval->nodeTab[i]);
            t[i] = strdup((const char *)v);
            xmlFree(v);
        }
        for (int i = 0; i < n; i++) free(t[i]);
        free(t);
        xmlXPathFreeObject(r);
        xmlXPathFreeContext(c);
        return size_t(n);
    };
    una();
    for (auto _ : s) total += una();
    xmlFreeDoc(d);
    s.counters["nodes"] = double(total) / double(s.iterations());
}

} // namespace

int main(int argc, char **argv)
{
    if (int codi; tvbench::Inicia(argc, argv, &codi, EnllacaCapes)) return codi;
    ModeMut = 1;
    // Makes the document now, so that no benchmark pays for writing it.
    Fitxer();
    tvbench::Compara("parse 50 MB", {{"ours", Obre_Nostre}, {"libxml2", Obre_Libxml2}}, 3);
    tvbench::Compara("XPath and texts", {{"ours", XPath_Nostre}, {"libxml2", XPath_Libxml2}}, 3);
    return tvbench::Executa(argc, argv);
}
