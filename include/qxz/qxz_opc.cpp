// The Open Packaging Conventions parts of a zip package: the content types of its files, the package
// relationships that name the root member, the core properties (written from a layer's metadata and read
// back from a part or straight from a package).
#include "qxz/qxz_opc.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <minizip/unzip.h>
#include <windows.h>

#include "general/camins.h"
#include "general/cadenes.h"
#include "general/datfitx.h"
#include "general/carac.h"
#include "general/datahora.h"
#include "general/directori.h"
#include "general/docxml.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/temporal.h"
#include "metadata/Fmetadata.h"
#include "metadata/llegeixmd.h"
#include "metadata/md_niv2_categories.h"
#include "metadata/metadades.h"
#include "metadata/qualitat_organisme.h"
#include "qxz/conjdades.h"
#include "rel/versrel.h"

char *NomPropietariPrograma = nullptr;

namespace {

enum : uint16_t {
    MSG_NO_POT_OBRIR_QXZ_OPC = 3,
    MSG_ERROR_LLEGINT_QXZ_OPC = 20,
    MSG_NO_POT_CREAR_QXZ_OPC = 51,
};

constexpr char kDeclaracio[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// An XML text in UTF-8 from a text of the internal code page: "&" and "<" escaped (and, in attribute
// values, quotes and ">"), and the control characters that XML 1.0 cannot carry turned into blanks, so that
// a stray byte of the metadata never makes a part that no reader can parse. False when out of memory
// (reported).
bool TextXML(const char *text, bool atribut, std::string *sortida)
{
    std::string t = text ? text : "";
    for (char &c : t)
        if ((unsigned char)c < 0x20 && c != '\t' && c != '\n' && c != '\r') c = ' ';
    std::vector<char> escapat(t.size() * 6 + 1);
    std::memcpy(escapat.data(), t.c_str(), t.size() + 1);
    if (atribut) EscapaTextXMLCompletEnLloc(escapat.data(), escapat.size());
    else EscapaTextXMLEnLloc(escapat.data(), escapat.size());
    char *utf8 = nullptr;
    size_t capacitat = 0;
    if (ConverteixAUTF8(&utf8, &capacitat, escapat.data()) != 0) return false;
    sortida->assign(utf8 ? utf8 : "");
    std::free(utf8);
    return true;
}

// A part file: opened "wt" (CR LF line ends), message 51 when it cannot be made.
FILE *CreaPart(const char *fitxer)
{
    FILE *f = ObreFitxer(fitxer, "wt");
    if (!f) MostraMissatgeErrorId(MSG_NO_POT_CREAR_QXZ_OPC, fitxer);
    return f;
}

int TancaPart(FILE *f, const char *fitxer)
{
    bool be = !std::ferror(f);
    if (std::fclose(f) != 0) be = false;
    if (be) return 0;
    MostraMissatgeErrorId(MSG_NO_POT_CREAR_QXZ_OPC, fitxer);
    return 1;
}

// The extension of a name: the text after its last "." within the last 8 characters, at most 7
// characters; empty without one, or when a folder separator follows the point.
std::string ExtensioQxzOpc(const char *nom)
{
    size_t n = std::strlen(nom);
    size_t inici = n > 8 ? n - 8 : 0;
    const char *punt = nullptr;
    for (size_t i = n; i > inici; i--)
        if (nom[i - 1] == '.') {
            punt = nom + i - 1;
            break;
        }
    if (!punt || std::strpbrk(punt, "\\/")) return std::string();
    return std::string(punt + 1).substr(0, 7);
}

// The content type that Windows registers for an extension, or "application/x-" and the extension in lower
// case.
std::string TipusContingut(const std::string &ext)
{
    std::string clau = "." + ext;
    HKEY k;
    if (!ext.empty() && RegOpenKeyExA(HKEY_CLASSES_ROOT, clau.c_str(), 0, KEY_READ, &k) == ERROR_SUCCESS) {
        char valor[512] = "";
        DWORD tipus = 0, mida = sizeof valor - 1;
        LONG r = RegQueryValueExA(k, "Content Type", nullptr, &tipus, reinterpret_cast<BYTE *>(valor), &mida);
        RegCloseKey(k);
        if (r == ERROR_SUCCESS && tipus == REG_SZ) {
            valor[std::min<DWORD>(mida, sizeof valor - 1)] = 0;
            if (valor[0]) return valor;
        }
    }
    std::string t = "application/x-" + ext;
    for (char &c : t) c = char(std::tolower((unsigned char)c));
    return t;
}

// The part name of a path in the package: "/" before it and between folders, in UTF-8 with every byte
// that a part name cannot hold as it is written as "%XX".
std::string NomPartOPC(const char *cami)
{
    char *utf8 = nullptr;
    size_t capacitat = 0;
    std::string u = ConverteixAUTF8(&utf8, &capacitat, cami) == 0 && utf8 ? utf8 : cami;
    std::free(utf8);
    std::string part = "/";
    for (unsigned char c : u) {
        if (c == '\\') c = '/';
        if (std::isalnum(c) || std::strchr("-._~!$&'()*+,;=:@/", c)) {
            part += char(c);
        } else {
            char h[4];
            std::snprintf(h, sizeof h, "%%%02X", c);
            part += h;
        }
    }
    return part;
}

bool IgualSenseCas(const std::string &a, const std::string &b) { return _stricmp(a.c_str(), b.c_str()) == 0; }

// Dates of the core properties in the W3C profile of ISO 8601: only the parts of the date that are known,
// and a time only with its zone (turned into UTC); empty when the date is unknown or outside years 1-9999.
void DataW3C(const DATA_HORA *d, char *sortida)
{
    sortida[0] = 0;
    if (d->any < 1 || d->any > 9998 || d->mes < 1 || d->mes > 12) {
        if (d->any >= 1 && d->any <= 9998 && d->mes == 99) std::snprintf(sortida, MIDA_DATA_PROPIETATS_NUCLI, "%04d", d->any);
        return;
    }
    if (d->dia == 99 || d->dia == 0) {
        std::snprintf(sortida, MIDA_DATA_PROPIETATS_NUCLI, "%04d-%02d", d->any, d->mes);
        return;
    }
    DATA_HORA utc;
    if (d->tipus_hora != TIPUS_HORA_CAP && d->hora != 99 && DataHora_a_UTC(d, &utc) == 0 &&
        utc.tipus_hora == TIPUS_HORA_UTC && utc.any >= 1 && utc.any <= 9998) {
        CopiaCadenaAcotada(sortida, DataHora_a_CadenaISO8601(&utc), MIDA_DATA_PROPIETATS_NUCLI);
        return;
    }
    std::snprintf(sortida, MIDA_DATA_PROPIETATS_NUCLI, "%04d-%02d-%02d", d->any, d->mes, d->dia);
}

// A heap copy (null for null or an empty text); CR LF pairs turned into one blank when asked. False when out of memory (reported).
bool CopiaQxzOpc(char **desti, const char *text, bool sense_salts = false)
{
    *desti = nullptr;
    if (!text || !text[0]) return true;
    std::string t = text;
    if (sense_salts)
        for (size_t p; (p = t.find("\r\n")) != std::string::npos;) t.replace(p, 2, " ");
    *desti = static_cast<char *>(std::malloc(t.size() + 1));
    if (!*desti) {
        MostraErrorMancaMemoria();
        return false;
    }
    std::memcpy(*desti, t.c_str(), t.size() + 1);
    return true;
}

char *PrimerText(const TEXT_4_LLENGUES &t) { return t.text[0]; }

} // namespace

int EscriuTipusContingutOPC(const char *fitxer, const char *const *noms, uint32_t n_noms)
{
    std::vector<std::string> extensions, sense_extensio;
    for (uint32_t i = 0; i < n_noms; i++) {
        const char *nom = noms[i] ? noms[i] : "";
        std::string ext = ExtensioQxzOpc(nom);
        if (ext.empty()) sense_extensio.push_back(NomPartOPC(nom));
        else extensions.push_back(ext);
    }
    std::stable_sort(extensions.begin(), extensions.end(),
                     [](const std::string &a, const std::string &b) { return _stricmp(a.c_str(), b.c_str()) < 0; });
    extensions.erase(std::unique(extensions.begin(), extensions.end(), IgualSenseCas), extensions.end());

    FILE *f = CreaPart(fitxer);
    if (!f) return 1;
    std::fputs(kDeclaracio, f);
    std::fputs("<Types xmlns=\"" NS_TIPUS_CONTINGUT_OPC "\">\n", f);
    std::fputs("\t<Override PartName=\"/qxzProps/core.xml\" "
               "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>\n", f);
    std::fputs("\t<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>\n", f);
    std::fputs("\t<Default Extension=\"xml\" ContentType=\"application/xml\"/>\n", f);
    std::fputs("\t<Default Extension=\"jpeg\" ContentType=\"image/jpeg\"/>\n", f);
    for (const std::string &ext : extensions) {
        if (IgualSenseCas(ext, "jpeg") || IgualSenseCas(ext, "xml") || IgualSenseCas(ext, "rels")) continue;
        std::string e, t;
        if (!TextXML(ext.c_str(), true, &e) || !TextXML(TipusContingut(ext).c_str(), true, &t)) {
            std::fclose(f);
            return 1;
        }
        std::fprintf(f, "\t<Default Extension=\"%s\" ContentType=\"%s\"/>\n", e.c_str(), t.c_str());
    }
    // A Default needs an extension: a file without one gets its content type through its part name.
    for (const std::string &part : sense_extensio) {
        std::string nom;
        if (!TextXML(part.c_str(), true, &nom)) {
            std::fclose(f);
            return 1;
        }
        std::fprintf(f, "\t<Override PartName=\"%s\" ContentType=\"application/octet-stream\"/>\n", nom.c_str());
    }
    std::fputs("</Types>\n", f);
    return TancaPart(f, fitxer);
}

int EscriuRelacionsPaquetOPC(const char *fitxer, const char *cami_arrel)
{
    std::string arrel = cami_arrel ? cami_arrel : "";
    std::replace(arrel.begin(), arrel.end(), '\\', '/');
    std::string objectiu;
    if (!TextXML(arrel.c_str(), true, &objectiu)) return 1;
    FILE *f = CreaPart(fitxer);
    if (!f) return 1;
    std::fputs(kDeclaracio, f);
    std::fputs("<Relationships xmlns=\"" NS_RELACIONS_OPC "\">\n", f);
    std::fputs("    <Relationship Id=\"rId3\" Type=\"" TIPUS_RELACIO_PROPIETATS_NUCLI
               "\" Target=\"qxzProps/core.xml\"/>\n", f);
    std::fputs("    <Relationship Id=\"rId2\" Type=\"" TIPUS_RELACIO_MINIATURA
               "\" Target=\"qxzProps/thumbnail.jpeg\"/>\n", f);
    std::fprintf(f, "    <Relationship Id=\"rId1\" Type=\"%s\" Target=\"%s\"/>\n", URI_RELACIO_ARREL_QXZ,
                 objectiu.c_str());
    std::fputs("</Relationships>\n", f);
    return TancaPart(f, fitxer);
}

const char *DonaNomTipusRelacioQXZ(int tipus)
{
    static const char *const noms[] = {
        "others", "map", "vector", "edge", "node", "raster", "mainTable", "associatedTable",
        "symbolizationTable", "relationshipMetadataSymbolization", "relationsMultiband", "distributedRel",
        "documentation", "metadata", "lineage", "hypertext", "hyperlink", "attribute", "worldFile",
        "indexFile", "projectionFile", "application", "messages", "help", "list", "certification"};
    if (tipus < 0 || tipus >= int(sizeof noms / sizeof noms[0])) return noms[0];
    return noms[tipus];
}

int EscriuRelacionsArrelOPC(const char *fitxer, const LLISTA_FITXERS_CONJUNT_DADES *llista,
                            const ENTRADA_QXZ *entrades, int32_t index)
{
    int32_t inici = 0, n = 0;
    if (llista && llista->n_relacions && index >= 0 && index < llista->n) {
        // Relations not yet grouped would be read from the wrong places.
        if (!RelacionsLlistaAgrupades(llista)) return 1;
        inici = IniciRelacionsLlista(llista, index);
        n = llista->n_relacions[index];
    }
    const char *font = entrades[index].cami_paquet ? entrades[index].cami_paquet : "";
    // The folder of the source's path in the package, against which targets are written.
    std::string carpeta = font;
    size_t sep = carpeta.find_last_of("\\/");
    carpeta = sep == std::string::npos ? std::string() : carpeta.substr(0, sep);
    std::vector<std::string> linies;
    for (int32_t r = 0; r < n; r++) {
        const RELACIO_FITXER_CONJUNT &rel = llista->relacions[inici + r];
        if (rel.fill == index || rel.fill < 0 || rel.fill >= llista->n) continue;
        const char *desti = entrades[rel.fill].cami_paquet ? entrades[rel.fill].cami_paquet : "";
        if (EsMateixFitxer(desti, font, 0, nullptr) == 1) continue;
        char objectiu[260];
        CopiaCadenaAcotada(objectiu, desti, sizeof objectiu);
        // A source at the package's root names its targets by their whole path in the package.
        if (!carpeta.empty() && !DonaCamiRelatiu(carpeta.c_str(), objectiu)) return 1;
        std::string t = objectiu;
        std::replace(t.begin(), t.end(), '\\', '/');
        std::string atribut;
        if (!TextXML(t.c_str(), true, &atribut)) return 1;
        char id[16];
        std::snprintf(id, sizeof id, "rId%u", unsigned(r));
        linies.push_back(std::string("    <Relationship Id=\"") + id + "\" Type=\"" URI_TIPUS_RELACIO_QXZ +
                         DonaNomTipusRelacioQXZ(int(rel.tipus)) + "\" Target=\"" + atribut + "\"/>\n");
    }
    FILE *f = CreaPart(fitxer);
    if (!f) return 1;
    std::fputs(kDeclaracio, f);
    std::fputs("<Relationships xmlns=\"" NS_RELACIONS_OPC "\">\n", f);
    for (const std::string &l : linies) std::fputs(l.c_str(), f);
    std::fputs("</Relationships>\n", f);
    return TancaPart(f, fitxer);
}

int EscriuPropietatsNucliOPC(const char *fitxer, const PROPIETATS_NUCLI_QXZ *p)
{
    // Every text is escaped and in UTF-8, the "unchanged" ones too: an identifier or a language code with
    // "&" or a letter outside ASCII must still give a part that readers accept.
    struct Linia {
        const char *element;
        std::string valor;
        bool data;
    };
    std::vector<Linia> linies;
    auto text = [&](const char *element, const char *valor) {
        if (!valor) return true;
        std::string v;
        if (!TextXML(valor, false, &v)) return false;
        linies.push_back({element, v, false});
        return true;
    };
    char numero[64];
    bool be = text("dc:title", p->title) && text("dc:subject", p->subject) && text("dc:creator", p->creator) &&
              text("cp:lastModifiedBy", p->lastModifiedBy) && text("dc:language", p->language);
    if (be && p->revision != 0) {
        std::snprintf(numero, sizeof numero, "%d", int(p->revision));
        linies.push_back({"cp:revision", numero, false});
    }
    if (be && (p->version_major || p->version_minor || p->version_lletra)) {
        if (p->version_lletra) {
            char lletra[2] = {p->version_lletra, 0};
            std::string l;
            be = TextXML(lletra, false, &l);
            std::snprintf(numero, sizeof numero, "%d.%d.%s", p->version_major, p->version_minor, l.c_str());
        } else {
            std::snprintf(numero, sizeof numero, "%d.%d", p->version_major, p->version_minor);
        }
        linies.push_back({"cp:version", numero, false});
    }
    be = be && text("dc:description", p->description) && text("cp:keywords", p->keywords) &&
         text("dc:identifier", p->identifier);
    for (auto [element, data] : {std::pair{"dcterms:created", p->created}, {"dcterms:modified", p->modified}}) {
        if (!be || !data[0]) continue;
        be = text(element, data);
        if (be) linies.back().data = true;
    }
    be = be && text("cp:contentStatus", p->contentStatus) && text("cp:category", p->category);
    if (!be) return 1;

    FILE *f = CreaPart(fitxer);
    if (!f) return 1;
    std::fputs(kDeclaracio, f);
    std::fputs("<cp:coreProperties xmlns:cp=\"" NS_PROPIETATS_NUCLI_OPC "\" xmlns:dc=\"" NS_DUBLIN_CORE
               "\" xmlns:dcterms=\"" NS_DCMI_TERMES "\" xmlns:dcmitype=\"" NS_DCMI_TIPUS
               "\" xmlns:xsi=\"" NS_XML_SCHEMA_INSTANCIA "\">\n", f);
    for (const Linia &l : linies)
        std::fprintf(f, "\t<%s%s>%s</%s>\n", l.element, l.data ? " xsi:type=\"dcterms:W3CDTF\"" : "", l.valor.c_str(),
                     l.element);
    std::fputs("</cp:coreProperties>\n", f);
    return TancaPart(f, fitxer);
}

int OmplePropietatsDeMetadades(PROPIETATS_NUCLI_QXZ *p, const METADADES_CAPA *md, const char *autor)
{
    std::memset(p, 0, sizeof *p);
    const IDENTIFICACIO_MD &id = md->identificacio;
    bool be = CopiaQxzOpc(&p->title, id.DatasetTitle[0]) && CopiaQxzOpc(&p->subject, PrimerText(md->VisioGeneral.summary), true);
    if (be && md->VisioGeneral.nOrganismes > 0) {
        const DADES_ORGANISME &o = md->VisioGeneral.Organismes[0];
        be = CopiaQxzOpc(&p->creator, o.IndividualName[0] ? o.IndividualName : o.OrganisationName);
    }
    if (be) be = CopiaQxzOpc(&p->lastModifiedBy, autor ? autor : NomPropietariPrograma);
    if (be && id.nLanguage > 0 && id.language) be = CopiaQxzOpc(&p->language, id.language[0].codi);
    p->version_major = 1;
    if (be) be = CopiaQxzOpc(&p->description, PrimerText(md->VisioGeneral.AspectesTecnics.comentari), true);
    if (be) {
        const char *temes = DonaTextTopicCategory(&id.topicCategory, ", ");
        be = CopiaQxzOpc(&p->keywords, temes);
    }
    if (be) be = CopiaQxzOpc(&p->identifier, md->FileIdentifier);
    if (md->DescEspacial.nContentDate > 0 && md->DescEspacial.ContentDate)
        DataW3C(&md->DescEspacial.ContentDate[0].inici, p->created);
    DataW3C(&md->VisioGeneral.CreationDate.inici, p->modified);
    if (be) be = CopiaQxzOpc(&p->contentStatus, "Final");
    if (be) {
        char *extensio = DonaDescripcioExtensio(md);
        be = CopiaQxzOpc(&p->category, extensio);
        std::free(extensio);
    }
    if (!be) AlliberaPropietatsNucli(p);
    return 0;
}

int OmplePropietatsDeLlista(PROPIETATS_NUCLI_QXZ *p, const LLISTA_FITXERS_CONJUNT_DADES *llista, const char *autor)
{
    std::memset(p, 0, sizeof *p);
    // Reading metadata of whatever the list holds must show nothing.
    METADADES_CAPA *trobat = [&]() -> METADADES_CAPA * {
        SilenciMissatges silenci(true);
        for (int32_t i = 0; llista && llista->noms && i < llista->n; i++) {
            const char *nom = llista->noms[i];
            char ext[8];
            if (!nom || !DonaExtensioFitxer(ext, sizeof ext, nom) || _stricmp(ext, "rel") != 0) continue;
            if (AccesFitxer(nom, 0) != 0) continue;
            int tipus = 0;
            if (!EsRELDeCapa(nom, &tipus) && !EsCapaDeGeoDatabaseSDE(nom)) continue;
            METADADES_CAPA *md = nullptr;
            if ((LlegeixMetadades(nom, &md, nullptr, 1) & MD_ERROR) == 0 && md) return md;
            if (md) AlliberaMetadades(md);
        }
        return nullptr;
    }();
    if (trobat) {
        OmplePropietatsDeMetadades(p, trobat, autor);
        AlliberaMetadades(trobat);
    }
    return 0;
}

void AlliberaPropietatsNucli(PROPIETATS_NUCLI_QXZ *p)
{
    if (!p) return;
    for (char **t : {&p->title, &p->subject, &p->creator, &p->lastModifiedBy, &p->language, &p->description,
                     &p->keywords, &p->identifier, &p->contentStatus, &p->category}) {
        std::free(*t);
        *t = nullptr;
    }
}

int LlegeixPropietatsNucliXML(PROPIETATS_NUCLI_QXZ *p, const char *fitxer)
{
    std::memset(p, 0, sizeof *p);
    DOCUMENT_XML doc;
    InicialitzaDocumentXML(&doc);
    if (ObreDocumentXML(&doc, fitxer, nullptr, nullptr, 0) != 0 || !doc.NodeArrel) {
        AlliberaDocumentXML(&doc);
        return 1;
    }
    NODE_XML *arrel = doc.NodeArrel;
    char prefix_arrel[512] = "";
    DonaPrefixNodeXML(arrel, prefix_arrel);
    std::string prefix = prefix_arrel;
    if (!prefix.empty()) prefix += ":";
    // Without a prefix on the root, its own elements are in the default namespace, which an XPath name
    // without prefix does not reach: they are matched by their local name.
    auto propi = [&](const char *nom) {
        return prefix.empty() ? std::string("*[local-name()='") + nom + "']" : prefix + nom;
    };
    auto text = [&](char **camp, const std::string &cami) {
        char *valor = nullptr;
        if (LlegeixTextNodeXMLAlloc(arrel, &valor, cami.c_str(), 0) == 0) *camp = valor;
        else std::free(valor);
    };
    text(&p->title, "dc:title");
    text(&p->subject, "dc:subject");
    text(&p->creator, "dc:creator");
    text(&p->lastModifiedBy, propi("lastModifiedBy"));
    text(&p->language, "dc:language");
    char valor[512];
    if (LlegeixTextNodeXML(arrel, valor, sizeof valor, propi("revision").c_str(), 0) == 0)
        p->revision = int32_t(std::strtol(valor, nullptr, 10));
    p->version_major = 1;
    if (LlegeixTextNodeXML(arrel, valor, sizeof valor, propi("version").c_str(), 0) == 0) {
        unsigned char major, menor;
        char lletra;
        if (std::sscanf(valor, "%hhu.%hhu.%c", &major, &menor, &lletra) == 3) {
            p->version_major = major, p->version_minor = menor, p->version_lletra = lletra;
        } else if (std::sscanf(valor, "%hhu.%hhu", &major, &menor) == 2) {
            p->version_major = major, p->version_minor = menor;
        }
    }
    text(&p->description, "dc:description");
    text(&p->keywords, propi("keywords"));
    text(&p->identifier, "dc:identifier");
    LlegeixTextNodeXML(arrel, p->created, sizeof p->created, "dcterms:created", 0);
    LlegeixTextNodeXML(arrel, p->modified, sizeof p->modified, "dcterms:modified", 0);
    text(&p->contentStatus, propi("contentStatus"));
    text(&p->category, propi("category"));
    AlliberaDocumentXML(&doc);
    return 0;
}

int LlegeixPropietatsPaquetZip(PROPIETATS_NUCLI_QXZ *p, const char *paquet)
{
    std::memset(p, 0, sizeof *p);
    void *zip = ObreLecturaZipQXZ(paquet);
    if (!zip) {
        MostraMissatgeErrorId(MSG_NO_POT_OBRIR_QXZ_OPC, paquet);
        return 1;
    }
    DIRECTORI_QXZ *d = LlegeixDirectoriZip(zip, paquet, nullptr, nullptr, nullptr);
    if (!d) return 1;
    int resultat = 0;
    // Entries and the archive's members walk together; folder members have no entry.
    int err = unzGoToFirstFile(zip);
    for (uint32_t i = 0; err == 0 && i < d->n_entrades;) {
        if (EsCarpetaMembreZip(zip, paquet)) {
            err = unzGoToNextFile(zip);
            continue;
        }
        ENTRADA_QXZ &e = d->entrades[i];
        if (TipusPartOPC(e.cami_paquet) == PART_OPC_PROPIETATS_NUCLI) {
            // Into a working file of its own, whatever the member's name says.
            char *treball = DonaNomFitxerTemporal("OPC!", ".TMP");
            if (!treball) {
                resultat = 1;
                break;
            }
            if (e.cami_disc != e.cami_paquet) std::free(e.cami_disc);
            e.cami_disc = treball;
            if (DescomprimeixMembreZip(&e, zip, paquet, nullptr, nullptr, nullptr, nullptr) != 0) {
                resultat = 1;
                break;
            }
            LlegeixPropietatsNucliXML(p, e.cami_disc);
            EsborraFitxer(e.cami_disc);
            break;
        }
        i++;
        if (i < d->n_entrades) err = unzGoToNextFile(zip);
    }
    if (err != 0) {
        MostraErrorZipQXZ(paquet, "unzGetCurrentFileInfo64", err);
        resultat = 1;
    }
    unzClose(zip);
    AlliberaDirectoriQXZ(d);
    return resultat;
}
