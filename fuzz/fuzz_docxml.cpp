// XML documents from outside bytes: the text is opened as a document, selected with a few paths, written
// to, serialised and read again; the serialised text must open again. A profile may be held in a node.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "carpeta_fuzz.h"
#include "general/docxml.h"
#include "general/ini.h"
#include "general/missatge.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool iniciat = false;
    if (!iniciat) {
        iniciat = true;
        carpetafuzz::SilenciaCaixes(); // no boxes: the reports are not under test
    }
    std::string text((const char *)data, size);
    text = text.c_str(); // a text ends at its first NUL
    DOCUMENT_XML d;
    char error[1024];
    if (ObreDocumentXML(&d, nullptr, text.c_str(), error, XML_MOSTRA_ERROR_PARSER) == 0 && d.NodeArrel) {
        for (const char *cami : {"*", "//*", "//@*", "*/text()", "..", "//*[2]", "count(//*)"}) {
            char **textos = nullptr;
            uint32_t n = 0;
            if (LlegeixTextsNodesXML(d.NodeArrel, &textos, &n, cami, XML_DONA_NOM * (cami[0] == '/')) == 0) {
                for (uint32_t i = 0; i < n; i++) free(textos[i]);
                free(textos);
            }
        }
        char *perfil = nullptr;
        if (ObreINIDeNodeXML(&d, "*", nullptr, &perfil) == 0) {
            char b[64];
            LlegeixCadenaINI("S", "K", "", b, sizeof b, perfil);
            EscriuCadenaINI("S", "K", "v", perfil);
            EscriuCadenaINI(nullptr, nullptr, nullptr, perfil);
            OblidaINIDeNodeXML(perfil);
            free(perfil);
        }
        const NOM_ORDRE_XML ordre[] = {"a", "b"};
        EscriuElementXML("b", nullptr, "x<&>", nullptr, 0, d.NodeArrel, d.DocumentDOM, 0, 2, ordre);
        char *serial = nullptr;
        if (DonaTextXMLNode(d.NodeArrel, &serial, 0) == 0) {
            DOCUMENT_XML torna;
            if (ObreDocumentXML(&torna, nullptr, serial, error, 0) != 0) abort();
            AlliberaDocumentXML(&torna);
            free(serial);
        }
    }
    AlliberaDocumentXML(&d);
    // The text helpers on the same bytes.
    size_t mida = MidaTextXMLEscapat(text.c_str());
    char *esc = (char *)malloc(mida);
    memcpy(esc, text.c_str(), text.size() + 1);
    if (EscapaTextXMLCompletEnLloc(esc, mida) != 0) abort();
    free(esc);
    size_t cap = text.size() + 1;
    char *cdata = strdup(text.c_str());
    // The wrapping reads back whole unless the text already held section markers of its own.
    bool marques = text.find("<![") != std::string::npos || text.find("<![c") != std::string::npos ||
                   text.find("]]&gt;") != std::string::npos || text.find("]]]]>") != std::string::npos;
    if (EmbolcallaCDATA(&cdata, &cap) == 0 && strcmp(DesembolcallaCDATA(cdata), text.c_str()) != 0 && !marques) abort();
    free(cdata);
    free(DonaNomXMLDeText(text.c_str()));
    return 0;
}
