// The zip side of the package module: plain ".zip" files and ".qxzx" packages (zip archives that follow the
// Open Packaging Conventions) listed, extracted and written through minizip's 64-bit interface, whole
// extractions read through our own reader (qxz/arxiu_zip.h) with the same checks, and the root member of a
// package chosen from its relationships.
#include "qxz/qxz.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>
#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <zlib.h>

#include "compat/paths.h"
#ifndef _WIN32
#include "compat/crt.h"
#endif
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/codipag.h"
#include "general/datfitx.h"
#include "general/directori.h"
#include "general/fitxer.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/nomfitx.h"
#include "general/stb.h"
#include "general/temporal.h"
#include "general/textcomu.h"
#include "qxz/arxiu_zip.h"
#include "qxz/camidisc.h"
#include "qxz/crc32.h"
#include "qxz/extreu.h"
#include "qxz/inflate.h"
#include "qxz/qxm.h"

namespace {

constexpr size_t kCamiQxzZip = 260;
constexpr uint32_t kBlocQxzZip = 65535;
constexpr unsigned long kAtributCarpeta = 0x10;
// The UTF-8 name flag of the zip format; names without it are in the OEM code page, except those of
// archives made on Unix (the high byte of "version made by"), whose zip programs write the system's own
// names (UTF-8 today) without the flag, as Info-ZIP's zip does.
constexpr unsigned long kNomUTF8 = 0x800;
constexpr unsigned long kSistemaUnix = 3;

enum : uint16_t {
    MSG_NO_POT_OBRIR_QXZ_ZIP = 3,
    MSG_ERROR_LLEGINT_QXZ_ZIP = 20,
    MSG_ERROR_ESCRIPTURA_QXZ_ZIP = 40,
    MSG_NO_POT_CREAR_QXZ_ZIP = 51,
    MSG_NO_LLEGEIX_ATRIBUTS = 92,
    MSG_LONGITUD_INVALIDA_QXZ_ZIP = 202,
    MSG_CRC_INVALID_QXZ_ZIP = 203,
    MSG_ERROR_COMPRESSIO = 90,
    MSG_DISC_PLE = 9604,
    MSG_DISC_PLE_FITXER = 9605,
    MSG_ERROR_ESCRIPTURA_NOM = 851,
    MSG_FORA_REFUSAT_QXZ_ZIP = 9311,
    MSG_DISPOSITIU_QXZ_ZIP = 9312,
};

// ---- Reports ----

void ErrorQxzZip(uint16_t id, const char *valor = nullptr) { MostraMissatgeErrorId(id, valor ? valor : ""); }

// Bytes as whole kilobytes: needed rounded up, free rounded down (the user frees at least the difference).
std::string KBText(uint64_t bytes, bool amunt = true)
{
    return std::to_string(amunt ? (bytes + 1023) / 1024 : bytes / 1024);
}

void ProgresQxzZip(FUNCIO_PROGRES_QXZ funcio, const char *text, int32_t fet, int32_t total, PROGRES_DESCOMPRESSIO *p)
{
    if (funcio) funcio(text, fet, total, p);
}

// ---- Names ----

bool EsFitxerGeografic(const char *cami)
{
    return TeExtensio(cami, "shp") || TeExtensio(cami, "tif") || TeExtensio(cami, "tiff") ||
           TeExtensio(cami, "geotiff");
}

bool EsFitxerDelCauQxzZip(const char *cami)
{
    return TeExtensio(cami, "qxm") || TeExtensio(cami, "rel") || TeExtensio(cami, "dsn");
}

// Names in a package are compared as Windows compares file names: without regard to case.
bool MateixNomQxzZip(const char *a, const char *b)
{
    if (!a || !b) return false;
    for (; *a && *b; a++, b++)
        if (GanxoMajuscula(*a) != GanxoMajuscula(*b)) return false;
    return *a == *b;
}

// A product path as Linux sees it: through the path hook, then the platform's drive mapping. Paths of 260
// characters or more do not exist for the product; they are refused rather than cut short.
bool CamiLinux(const char *cami, std::string *sortida)
{
    if (!cami || !cami[0] || std::strlen(cami) >= kCamiQxzZip) return false;
    char copia[kCamiQxzZip];
    std::strcpy(copia, cami);
    GanxoCami(copia);
    *sortida = compat::LinuxPath(copia);
    return !sortida->empty();
}

// The system's path of a file taken as written, with no look-up: a file found there is the one the system
// resolves the name to.
bool CamiExacteQxzZip(const char *cami, std::string *sortida)
{
    if (!cami || !cami[0] || std::strlen(cami) >= kCamiQxzZip) return false;
    char copia[kCamiQxzZip];
    std::strcpy(copia, cami);
    GanxoCami(copia);
    *sortida = compat::ExactLinuxPath(copia);
    return !sortida->empty();
}

// ---- Reading an archive ----

// Minizip goes back and forth between the central directory at the end of an archive and each member at
// the front; on a plain stream every move costs a seek and a read of the system. Reads are served from
// two windows of the file instead, the one least recently used giving way.
constexpr size_t kFinestra = 128 * 1024;

struct LecturaZip {
    FILE *f = nullptr;
    int64_t mida = 0;
    int64_t pos = 0;
    bool error = false;
    struct Finestra {
        int64_t inici = -1;
        size_t n = 0;
        uint64_t us = 0;
        std::vector<char> dades;
    } finestres[2];
    Finestra *darrera = nullptr; // the window that served the last read
    uint64_t rellotge = 0;
};

voidpf ZCALLBACK ObreLectura(voidpf, const void *nom, int mode)
{
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) return nullptr;
    FILE *f = std::fopen(static_cast<const char *>(nom), "rb");
    if (!f) return nullptr;
    int64_t mida = _fseeki64(f, 0, SEEK_END) == 0 ? _ftelli64(f) : -1;
    if (mida < 0) {
        std::fclose(f);
        return nullptr;
    }
    LecturaZip *l = new LecturaZip;
    l->f = f;
    l->mida = mida;
    return l;
}

uLong ZCALLBACK LlegeixLectura(voidpf, voidpf flux, void *buf, uLong n)
{
    LecturaZip &l = *static_cast<LecturaZip *>(flux);
    char *desti = static_cast<char *>(buf);
    // Minizip reads a record's fields a byte at a time: a read inside the window last used is served at once.
    if (LecturaZip::Finestra *w = l.darrera; w && w->inici >= 0 && l.pos >= w->inici &&
                                            l.pos + int64_t(n) <= w->inici + int64_t(w->n)) {
        const char *font = w->dades.data() + (l.pos - w->inici);
        // The fields of a record are of one, two or four bytes: copied without a call.
        if (n <= 8) {
            for (uLong i = 0; i < n; i++) desti[i] = font[i];
        } else {
            std::memcpy(desti, font, n);
        }
        w->us = ++l.rellotge;
        l.pos += int64_t(n);
        return n;
    }
    uLong fet = 0;
    while (fet < n && l.pos < l.mida) {
        LecturaZip::Finestra *w = nullptr;
        for (auto &c : l.finestres)
            if (c.inici >= 0 && l.pos >= c.inici && l.pos < c.inici + int64_t(c.n)) w = &c;
        if (!w) {
            // A read as large as a window goes straight to the file.
            if (n - fet >= kFinestra) {
                size_t r = _fseeki64(l.f, l.pos, SEEK_SET) == 0 ? std::fread(desti + fet, 1, n - fet, l.f) : 0;
                if (r == 0) l.error = true;
                fet += uLong(r);
                l.pos += int64_t(r);
                break;
            }
            w = l.finestres[0].us <= l.finestres[1].us ? &l.finestres[0] : &l.finestres[1];
            // No larger than what is left of the file: a small archive costs no window's worth of pages.
            const size_t demanats = size_t(std::min<int64_t>(int64_t(kFinestra), l.mida - l.pos));
            if (w->dades.size() < demanats) w->dades.resize(demanats);
            w->inici = l.pos;
            w->n = _fseeki64(l.f, l.pos, SEEK_SET) == 0 ? std::fread(w->dades.data(), 1, demanats, l.f) : 0;
            if (w->n == 0) {
                w->inici = -1;
                l.error = true;
                break;
            }
        }
        w->us = ++l.rellotge;
        l.darrera = w;
        size_t k = std::min<size_t>(n - fet, size_t(w->inici + int64_t(w->n) - l.pos));
        std::memcpy(desti + fet, w->dades.data() + (l.pos - w->inici), k);
        fet += uLong(k);
        l.pos += int64_t(k);
    }
    return fet;
}

uLong ZCALLBACK EscriuLectura(voidpf, voidpf, const void *, uLong) { return 0; }

ZPOS64_T ZCALLBACK PosicioLectura(voidpf, voidpf flux) { return ZPOS64_T(static_cast<LecturaZip *>(flux)->pos); }

long ZCALLBACK MouLectura(voidpf, voidpf flux, ZPOS64_T offset, int origen)
{
    LecturaZip &l = *static_cast<LecturaZip *>(flux);
    int64_t base = origen == ZLIB_FILEFUNC_SEEK_SET ? 0 : origen == ZLIB_FILEFUNC_SEEK_CUR ? l.pos : l.mida;
    int64_t nova = base + int64_t(offset);
    if (nova < 0) return -1;
    l.pos = nova;
    return 0;
}

int ZCALLBACK TancaLectura(voidpf, voidpf flux)
{
    LecturaZip *l = static_cast<LecturaZip *>(flux);
    int r = std::fclose(l->f);
    delete l;
    return r;
}

int ZCALLBACK ErrorLectura(voidpf, voidpf flux) { return static_cast<LecturaZip *>(flux)->error ? 1 : 0; }

// ---- Members of an open archive ----

struct Membre {
    unz_file_info64 info;
    std::string nom; // as stored in the archive
};

int LlegeixMembre(void *zip, Membre *m)
{
    // Most names fit a small buffer: the record, which the library reads a byte at a time, is read once.
    char curt[256];
    int r = unzGetCurrentFileInfo64(zip, &m->info, curt, sizeof curt, nullptr, 0, nullptr, 0);
    if (r != UNZ_OK) return r;
    if (m->info.size_filename < sizeof curt) {
        m->nom = curt; // ended by the library after the name
        return UNZ_OK;
    }
    std::string nom(size_t(m->info.size_filename) + 1, '\0');
    r = unzGetCurrentFileInfo64(zip, &m->info, nom.data(), uLong(nom.size()), nullptr, 0, nullptr, 0);
    if (r != UNZ_OK) return r;
    m->nom = nom.c_str();
    return UNZ_OK;
}

// A member whose name ends in a separator is a folder even when its maker left the attribute out.
bool EsCarpeta(const Membre &m)
{
    return (m.info.external_fa & kAtributCarpeta) != 0 || (!m.nom.empty() && EsSeparadorCami(m.nom.back()));
}

// Well-formed UTF-8 (shortest forms, no surrogates) with at least one byte above 127.
bool EsUTF8NoASCII(const std::string &s)
{
    bool no_ascii = false;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = (unsigned char)s[i];
        if (c < 0x80) {
            i++;
            continue;
        }
        no_ascii = true;
        size_t n;
        uint32_t cp;
        if (c >= 0xC2 && c <= 0xDF) n = 1, cp = c & 0x1F;
        else if (c >= 0xE0 && c <= 0xEF) n = 2, cp = c & 0x0F;
        else if (c >= 0xF0 && c <= 0xF4) n = 3, cp = c & 0x07;
        else return false;
        if (i + n >= s.size()) return false;
        for (size_t k = 1; k <= n; k++) {
            const unsigned char d = (unsigned char)s[i + k];
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += n + 1;
    }
    return no_ascii;
}

// The member's name in the internal code page.
std::string NomIntern(const Membre &m)
{
    std::string nom = m.nom;
    const bool unix_utf8 = (m.info.version >> 8) == kSistemaUnix && EsUTF8NoASCII(nom);
    if ((m.info.flag & kNomUTF8) || unix_utf8) {
        nom = compat::Cp1252FromUtf8(nom);
        GanxoANSIAIntern(nom.data());
    } else {
        GanxoOEMAIntern(nom.data());
    }
    return nom;
}

// The member's date and time; a DOS date that names no real day gives none.
void PosaDataMembre(ENTRADA_QXZ &e, const tm_unz &t)
{
    bool valida = t.tm_mon <= 11 && t.tm_mday >= 1 && t.tm_mday <= 31 && t.tm_hour <= 23 && t.tm_min <= 59 &&
                  t.tm_sec <= 59 && t.tm_year <= 9999;
    if (!valida) {
        e.data = 0;
        e.hora = e.minut = e.segons_2 = 0;
        return;
    }
    e.data = int32_t(t.tm_year) * 10000 + int32_t(t.tm_mon + 1) * 100 + int32_t(t.tm_mday);
    e.hora = uint8_t(t.tm_hour);
    e.minut = uint8_t(t.tm_min);
    e.segons_2 = uint8_t(t.tm_sec / 2);
}

// Where a member lands: its name with '\' separators, a drive or network prefix neutralised, joined to the
// folder without resolving "..". A leading separator does not climb to the folder's root.
std::string CamiDiscMembre(const char *nom, const char *carpeta, uint8_t *tipus)
{
    std::string rel = nom;
    for (char &c : rel)
        if (c == '/') c = '\\';
    *tipus = UBICACIO_QXZ_INTACTE;
    if (EsCamiAbsolut(rel.c_str())) {
        NeutralitzaCamiAbsolut(rel.data());
        *tipus = UBICACIO_QXZ_SENSE_UNITAT;
    }
    size_t inici = 0;
    while (inici < rel.size() && rel[inici] == '\\') inici++;
    return UneixCami(carpeta ? carpeta : "", rel.c_str() + inici);
}

// ---- XML ----

// Reads the text of the first node that an XPath selects in an XML file (no network, no DTD, no entity
// expansion), in the internal code page. It moves to the base library's XML document module once that
// module exists.
bool LlegeixTextXPathXML(const char *fitxer, const char *prefix, const char *espai_noms, const char *xpath,
                         char *sortida, size_t mida)
{
    sortida[0] = 0;
    std::string cami;
    if (!CamiLinux(fitxer, &cami)) return false;
    xmlDocPtr doc = xmlReadFile(cami.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc) return false;
    bool trobat = false;
    xmlXPathContextPtr context = xmlXPathNewContext(doc);
    if (context && xmlXPathRegisterNs(context, BAD_CAST prefix, BAD_CAST espai_noms) == 0) {
        xmlXPathObjectPtr resultat = xmlXPathEvalExpression(BAD_CAST xpath, context);
        if (resultat && resultat->type == XPATH_NODESET && resultat->nodesetval &&
            resultat->nodesetval->nodeNr > 0) {
            xmlChar *text = xmlNodeGetContent(resultat->nodesetval->nodeTab[0]);
            if (text) {
                std::string t = compat::Cp1252FromUtf8(reinterpret_cast<const char *>(text));
                GanxoANSIAIntern(t.data());
                CopiaCadenaAcotada(sortida, t.c_str(), mida);
                xmlFree(text);
                trobat = true;
            }
        }
        xmlXPathFreeObject(resultat);
    }
    xmlXPathFreeContext(context);
    xmlFreeDoc(doc);
    return trobat;
}

int32_t PrimeraRelacionsPaquet(const DIRECTORI_QXZ *d)
{
    for (uint32_t i = 0; i < d->n_entrades; i++)
        if (TipusPartOPC(d->entrades[i].cami_paquet) == PART_OPC_RELACIONS_PAQUET) return int32_t(i);
    return -1;
}

// ---- Writing ----

// Minizip writes each member's local header before its data and then goes back to put the sizes and CRC
// into it; on a plain stream that costs two seeks and a flush per member. The archive is written through
// a buffer instead, whose position lives in memory: a move back into the bytes not yet written costs
// nothing, and the file sees large sequential writes. 64 kB: a larger buffer was a large part of the
// memory a package of small files takes (each of its pages is touched as it fills), and writes of this
// size cost the system no more than larger ones.
constexpr size_t kBufferEscripturaZip = 1 << 16;

struct EscripturaZip {
    FILE *f = nullptr;
    int64_t inici = 0;      // offset in the file of buffer[0]
    int64_t pos_fitxer = 0; // where the stream of f stands
    int64_t fi = 0;         // the end of what was written to the file
    size_t cursor = 0;      // position in the buffer
    bool error = false;
    // Bytes held: the first `ple` of the buffer. Its size only grows (by doubling, within the room reserved
    // at the start), so that a member's header, data and directory record are copied in without clearing
    // room for them first.
    std::vector<uint8_t> buffer;
    size_t ple = 0;

    bool Buida()
    {
        if (ple == 0) return !error;
        if (pos_fitxer != inici && _fseeki64(f, inici, SEEK_SET) != 0) error = true;
        if (!error && std::fwrite(buffer.data(), 1, ple, f) != ple) error = true;
        pos_fitxer = inici + int64_t(ple);
        fi = std::max(fi, pos_fitxer);
        inici += int64_t(cursor);
        ple = 0;
        cursor = 0;
        return !error;
    }
};

voidpf ZCALLBACK ObreEscripturaBuffer(voidpf, const void *nom, int mode)
{
    if (!(mode & ZLIB_FILEFUNC_MODE_CREATE)) return nullptr;
    FILE *f = std::fopen(static_cast<const char *>(nom), "wb");
    if (!f) return nullptr;
    // Our buffer is the only one.
    std::setvbuf(f, nullptr, _IONBF, 0);
    auto *w = new (std::nothrow) EscripturaZip;
    if (!w) {
        std::fclose(f);
        return nullptr;
    }
    // Its whole room at once: growing it would copy what it holds and keep both blocks for a moment. The
    // pages are touched only as they fill.
    try {
        w->buffer.reserve(kBufferEscripturaZip);
    } catch (const std::bad_alloc &) {
    }
    w->f = f;
    return w;
}

uLong ZCALLBACK LlegeixEscriptura(voidpf, voidpf, void *, uLong) { return 0; }

uLong ZCALLBACK EscriuEscriptura(voidpf, voidpf flux, const void *dades, uLong n)
{
    EscripturaZip &w = *static_cast<EscripturaZip *>(flux);
    if (w.error) return 0;
    const auto *p = static_cast<const uint8_t *>(dades);
    // A write at the end of a full buffer, or one as large as the buffer, goes out first.
    if (w.cursor == w.ple && w.ple + n > kBufferEscripturaZip && !w.Buida()) return 0;
    if (w.ple == 0 && n >= kBufferEscripturaZip) {
        if (w.pos_fitxer != w.inici && _fseeki64(w.f, w.inici, SEEK_SET) != 0) w.error = true;
        if (w.error || std::fwrite(p, 1, n, w.f) != n) {
            w.error = true;
            return 0;
        }
        w.inici += int64_t(n);
        w.pos_fitxer = w.inici;
        w.fi = std::max(w.fi, w.pos_fitxer);
        return n;
    }
    try {
        if (w.cursor + n > w.buffer.size())
            w.buffer.resize(std::max(w.cursor + n, std::min(2 * w.buffer.size(), kBufferEscripturaZip)));
    } catch (const std::bad_alloc &) {
        w.error = true;
        return 0;
    }
    std::memcpy(w.buffer.data() + w.cursor, p, n);
    w.cursor += n;
    w.ple = std::max(w.ple, w.cursor);
    return n;
}

ZPOS64_T ZCALLBACK PosicioEscriptura(voidpf, voidpf flux)
{
    const EscripturaZip &w = *static_cast<EscripturaZip *>(flux);
    return ZPOS64_T(w.inici + int64_t(w.cursor));
}

long ZCALLBACK MouEscriptura(voidpf, voidpf flux, ZPOS64_T offset, int origen)
{
    EscripturaZip &w = *static_cast<EscripturaZip *>(flux);
    const int64_t final = std::max(w.fi, w.inici + int64_t(w.ple));
    int64_t base = origen == ZLIB_FILEFUNC_SEEK_SET   ? 0
                   : origen == ZLIB_FILEFUNC_SEEK_CUR ? w.inici + int64_t(w.cursor)
                                                      : final;
    int64_t nova = base + int64_t(offset);
    if (nova < 0 || w.error) return -1;
    if (nova >= w.inici && nova <= w.inici + int64_t(w.ple)) {
        w.cursor = size_t(nova - w.inici);
        return 0;
    }
    // Outside the buffer: what it holds goes out, and the next write starts at the new place.
    w.cursor = w.ple;
    if (!w.Buida()) return -1;
    w.inici = nova;
    return 0;
}

int ZCALLBACK TancaEscriptura(voidpf, voidpf flux)
{
    auto *w = static_cast<EscripturaZip *>(flux);
    w->cursor = w->ple;
    bool be = w->Buida();
    be = std::fclose(w->f) == 0 && be;
    delete w;
    return be ? 0 : -1;
}

int ZCALLBACK ErrorEscriptura(voidpf, voidpf flux) { return static_cast<EscripturaZip *>(flux)->error ? 1 : 0; }

void *ObreEscripturaZip(const char *paquet)
{
    std::string cami;
    if (!CamiLinux(paquet, &cami)) return nullptr;
    zlib_filefunc64_def funcions{};
    funcions.zopen64_file = ObreEscripturaBuffer;
    funcions.zread_file = LlegeixEscriptura;
    funcions.zwrite_file = EscriuEscriptura;
    funcions.ztell64_file = PosicioEscriptura;
    funcions.zseek64_file = MouEscriptura;
    funcions.zclose_file = TancaEscriptura;
    funcions.zerror_file = ErrorEscriptura;
    return zipOpen2_64(cami.c_str(), APPEND_STATUS_CREATE, nullptr, &funcions);
}

// Frees the entry and closes the gap; the freed last slot is cleared.
void TreuEntrada(DIRECTORI_QXZ *d, uint32_t i)
{
    AlliberaEntradaQXZ(&d->entrades[i]);
    std::memmove(&d->entrades[i], &d->entrades[i + 1], size_t(d->n_entrades - i - 1) * sizeof(ENTRADA_QXZ));
    std::memset(&d->entrades[d->n_entrades - 1], 0, sizeof(ENTRADA_QXZ));
    d->n_entrades--;
}

bool EsElMateixPaquet(const ENTRADA_QXZ &e, const COMPARACIO_FITXER &paquet)
{
    return e.cami_disc && EsMateixFitxerComparat(&paquet, e.cami_disc);
}

// A package is written beside its path and put in its place only once whole, so that a failed write (a
// full disk) leaves an older package of that name as it was.
bool NomTreballPaquet(const char *paquet, char *treball, size_t mida)
{
    FILE *f = ObreFitxerAlCostat(paquet, treball, mida);
    if (!f) return false;
    std::fclose(f);
    return true;
}

int PosaPaquet(const char *paquet, const char *treball)
{
    if (SubstitueixFitxer(paquet, treball) == 0) return 0;
    ErrorQxzZip(MSG_ERROR_ESCRIPTURA_NOM, paquet);
    return 1;
}

int EscriuPaquetZip(const char *paquet, DIRECTORI_QXZ *d, PROGRES_DESCOMPRESSIO *progres,
                    FUNCIO_PROGRES_QXZ funcio_progres)
{
    char treball[kCamiQxzZip];
    if (!NomTreballPaquet(paquet, treball, sizeof treball)) {
        ErrorQxzZip(MSG_NO_POT_CREAR_QXZ_ZIP, paquet);
        return 1;
    }
    void *zip = ObreEscripturaZip(treball);
    if (!zip) {
        EsborraFitxer(treball);
        ErrorQxzZip(MSG_NO_POT_CREAR_QXZ_ZIP, paquet);
        return 1;
    }
    void *buffer = std::malloc(kBlocQxzZip);
    if (!buffer) {
        MostraErrorMancaMemoria();
        zipClose(zip, nullptr);
        EsborraFitxer(treball);
        return 1;
    }
    // k counts the entries as they were when the workers started, whatever the loop drops.
    AVANC_ZIP_QXZ *avanc = IniciaAvancZipQXZ(d->entrades, d->n_entrades);
    // Written beside its name until the end: whether the package exists does not change in the loop.
    const COMPARACIO_FITXER comparacio = IniciaComparacioFitxer(paquet);
    for (uint32_t i = 0, k = 0; i < d->n_entrades; k++) {
        ENTRADA_QXZ &e = d->entrades[i];
        if (EsElMateixPaquet(e, comparacio) ||
            AfegeixFitxerZipAvancat(&e, k, avanc, zip, buffer, kBlocQxzZip, progres, funcio_progres) == 1)
            TreuEntrada(d, i);
        else
            i++;
    }
    AcabaAvancZipQXZ(avanc);
    std::free(buffer);
    // The central directory is written on closing: a failure there leaves no usable package.
    if (zipClose(zip, nullptr) != ZIP_OK) {
        EsborraFitxer(treball);
        ErrorQxzZip(MSG_ERROR_ESCRIPTURA_NOM, paquet);
        return 1;
    }
    return PosaPaquet(paquet, treball);
}

int EscriuPaquetAntic(const char *paquet, DIRECTORI_QXZ *d, int nivell, PROGRES_DESCOMPRESSIO *progres,
                      FUNCIO_PROGRES_QXZ funcio_progres)
{
    char treball[kCamiQxzZip];
    FILE *f = ObreFitxerAlCostat(paquet, treball, sizeof treball);
    if (!f) {
        ErrorQxzZip(MSG_NO_POT_CREAR_QXZ_ZIP, paquet);
        return 1;
    }
    int64_t inici = d->versio_major == 1 && d->versio_menor == 0 ? 16 : 40;
    if (_fseeki64(f, inici, SEEK_SET) != 0) {
        ErrorQxzZip(MSG_ERROR_ESCRIPTURA_QXZ_ZIP, paquet);
        std::fclose(f);
        EsborraFitxer(treball);
        return 1;
    }
    const COMPARACIO_FITXER comparacio = IniciaComparacioFitxer(paquet);
    for (uint32_t i = 0; i < d->n_entrades;) {
        ENTRADA_QXZ &e = d->entrades[i];
        int r = EsElMateixPaquet(e, comparacio) ? 1 : AfegeixFitxerQXZ(&e, f, nivell, progres, funcio_progres);
        if (r == 0) {
            i++;
        } else if (r == 1) {
            TreuEntrada(d, i);
        } else {
            std::fclose(f);
            EsborraFitxer(treball);
            return 1;
        }
    }
    int r = EscriuDirectoriQXZ(f, d);
    bool tancat = std::fclose(f) == 0;
    if (r != 0 || !tancat) {
        EsborraFitxer(treball);
        if (r == 0) ErrorQxzZip(MSG_ERROR_ESCRIPTURA_QXZ_ZIP, paquet);
        return 1;
    }
    return PosaPaquet(paquet, treball);
}

} // namespace

void *ObreEscripturaZipQXZ(const char *paquet) { return ObreEscripturaZip(paquet); }

void *ObreLecturaZipQXZ(const char *paquet)
{
    std::string cami;
    if (!CamiLinux(paquet, &cami)) return nullptr;
    zlib_filefunc64_def funcions = {ObreLectura, LlegeixLectura, EscriuLectura, PosicioLectura,
                                    MouLectura,  TancaLectura,   ErrorLectura,  nullptr};
    return unzOpen2_64(cami.c_str(), &funcions);
}

namespace {

// The listing of an archive from a walk of its records: `seguent(&m, &crida)` gives UNZ_OK with the next
// record, UNZ_END_OF_LIST_OF_FILE past the last, or an error code with the zip library's call it is told
// as. One entry per member that is not a folder; null after reporting.
template <typename Seguent>
DIRECTORI_QXZ *LlistaMembresZip(const char *paquet, const char *carpeta, int32_t *arrel, int32_t *compte,
                                Seguent &&seguent)
{
    if (arrel) *arrel = -1;
    if (compte) *compte = 0;
    // The count in the archive's header is only the walk's bound (never a size taken before the records are
    // read); every member walked is a record read from the file.
    std::vector<ENTRADA_QXZ> llegides;
    char temporal[kCamiQxzZip];
    if (!carpeta) carpeta = DonaDirectoriTemporal(temporal);
    auto falla = [&](const char *funcio, int codi) {
        for (ENTRADA_QXZ &e : llegides) {
            std::free(e.cami_paquet);
            std::free(e.cami_disc);
        }
        if (funcio) MostraErrorZipQXZ(paquet, funcio, codi);
        else MostraErrorMancaMemoria();
        return nullptr;
    };
    for (;;) {
        Membre m;
        const char *crida = nullptr;
        const int r = seguent(&m, &crida);
        if (r == UNZ_END_OF_LIST_OF_FILE) break;
        if (r != UNZ_OK) return falla(crida, r);
        if (EsCarpeta(m)) continue;
        if (llegides.size() >= size_t(INT32_MAX) - 2) return falla("unzGoToNextFile", UNZ_BADZIPFILE);
        std::string nom = NomIntern(m);
        const uint32_t i = uint32_t(llegides.size());
        if (arrel && *arrel == -1 && TeExtensio(nom.c_str(), "qxm")) *arrel = int32_t(i);
        if (compte && (!arrel || *arrel == -1) && EsFitxerGeografic(nom.c_str())) (*compte)++;
        ENTRADA_QXZ e{};
        PosaDataMembre(e, m.info.tmu_date);
        e.atributs = uint8_t(m.info.external_fa & ATRIBUTS_QXZ);
        e.metode = m.info.compression_method == Z_DEFLATED ? METODE_QXZ_DEFLATE : METODE_QXZ_EMMAGATZEMAT;
        e.crc32 = uint32_t(m.info.crc);
        e.mida_comprimida = int32_t(uint32_t(m.info.compressed_size));
        e.mida = int32_t(uint32_t(m.info.uncompressed_size));
        e.offset_dades = 0;
        e.llargada_extra = 0;
        e.cami_paquet = DuplicaText(nom);
        e.cami_disc = DuplicaText(CamiDiscMembre(nom.c_str(), carpeta, &e.tipus_ubicacio));
        llegides.push_back(e);
        if (!e.cami_paquet || !e.cami_disc) return falla(nullptr, 0);
    }
    const uint32_t n = uint32_t(llegides.size());
    // The root is known once every member is read: the map, or the only geographic file.
    for (uint32_t i = 0; i < n; i++) {
        ENTRADA_QXZ &e = llegides[i];
        if (arrel && *arrel != -1) e.arrel = int32_t(i) == *arrel ? 1 : 0;
        else if (compte && *compte == 1 && EsFitxerGeografic(e.cami_paquet)) e.arrel = 1;
    }

    DIRECTORI_QXZ *d = static_cast<DIRECTORI_QXZ *>(std::calloc(1, sizeof *d));
    ENTRADA_QXZ *entrades = static_cast<ENTRADA_QXZ *>(std::calloc(size_t(n) + 1, sizeof(ENTRADA_QXZ)));
    if (!d || !entrades) {
        std::free(d);
        std::free(entrades);
        return falla(nullptr, 0);
    }
    if (n) std::memcpy(entrades, llegides.data(), size_t(n) * sizeof(ENTRADA_QXZ));
    d->versio_major = 4;
    d->versio_menor = 1;
    d->entrades = entrades;
    d->capacitat = n + 1;
    d->n_entrades = n;
    return d;
}

} // namespace

DIRECTORI_QXZ *LlegeixDirectoriZip(void *zip, const char *paquet, const char *carpeta, int32_t *arrel,
                                   int32_t *compte)
{
    if (arrel) *arrel = -1;
    if (compte) *compte = 0;
    if (!zip) return nullptr;
    unz_global_info64 global;
    int r = unzGetGlobalInfo64(zip, &global);
    if (r != UNZ_OK) {
        MostraErrorZipQXZ(paquet, "unzGetGlobalInfo", r);
        unzClose(zip);
        return nullptr;
    }
    bool primer = true, fi = global.number_entry == 0;
    DIRECTORI_QXZ *d = LlistaMembresZip(paquet, carpeta, arrel, compte, [&](Membre *m, const char **crida) {
        if (fi) return UNZ_END_OF_LIST_OF_FILE;
        int codi = primer ? unzGoToFirstFile(zip) : unzGoToNextFile(zip);
        *crida = primer ? "unzGetCurrentFileInfo64" : "unzGoToNextFile";
        if (codi == UNZ_END_OF_LIST_OF_FILE && !primer) return UNZ_END_OF_LIST_OF_FILE;
        primer = false;
        if (codi == UNZ_OK) {
            *crida = "unzGetCurrentFileInfo64";
            codi = LlegeixMembre(zip, m);
        }
        return codi == UNZ_END_OF_LIST_OF_FILE ? UNZ_BADZIPFILE : codi;
    });
    if (!d) unzClose(zip);
    return d;
}

namespace {

// The record of the member that EsCarpetaMembreZip read last, kept for the extraction that the caller's
// walk asks for next on the same member: each record of the central directory is then read once. It
// serves one extraction of that very member (its archive handle and place in the directory) only.
struct MembreLlegitZip {
    void *zip = nullptr;
    unz64_file_pos lloc{};
    bool ple = false;
    Membre m;
};
thread_local MembreLlegitZip g_membre_llegit_zip;

bool LlocMembreZip(void *zip, unz64_file_pos *lloc) { return unzGetFilePos64(zip, lloc) == UNZ_OK; }

// The current member's record: the one kept by EsCarpetaMembreZip when it is this member's, else read.
int LlegeixMembreActualZip(void *zip, Membre *m)
{
    MembreLlegitZip &k = g_membre_llegit_zip;
    unz64_file_pos lloc;
    if (k.ple && k.zip == zip && LlocMembreZip(zip, &lloc) && lloc.pos_in_zip_directory == k.lloc.pos_in_zip_directory &&
        lloc.num_of_file == k.lloc.num_of_file) {
        k.ple = false;
        *m = std::move(k.m);
        return UNZ_OK;
    }
    k.ple = false;
    return LlegeixMembre(zip, m);
}

} // namespace

int EsCarpetaMembreZip(void *zip, const char *paquet)
{
    MembreLlegitZip &k = g_membre_llegit_zip;
    k.ple = false;
    if (!zip || LlegeixMembre(zip, &k.m) != UNZ_OK) return 0;
    k.zip = zip;
    k.ple = LlocMembreZip(zip, &k.lloc);
    return EsCarpeta(k.m) ? 1 : 0;
}

namespace {

// Where the bytes of the member being extracted come from: minizip's current member, or our own reader's.
struct FontMembreZip {
    virtual ~FontMembreZip() = default;
    // Opens the member: UNZ_OK or an error code, told as the zip library's unzOpenCurrentFilePassword.
    virtual int Obre() = 0;
    // The next expanded bytes (*dades: valid until the next call): their count, 0 at the end, or an error
    // code told as unzReadCurrentFile.
    virtual int Llegeix(const char **dades) = 0;
    // UNZ_OK, UNZ_CRCERROR (a member read whole whose CRC-32 differs) or another code of unzCloseCurrentFile.
    virtual int Tanca() = 0;
};

// One buffer for every member: a fresh one each time costs more than a small member's data.
// Left uncleared: a small member touches only the pages it uses.
char *BlocMembreZip()
{
    static thread_local std::unique_ptr<char[]> bloc(new char[kBlocQxzZip]);
    return bloc.get();
}

// The current member, compressed and small, expanded whole into `sortida` (kBlocQxzZip bytes) from its
// stream read raw, closed after; *n: its bytes. False, with the member closed, when it is not such a member
// or anything is amiss (an encrypted or damaged member, one of another size than declared): it is then
// to be read the usual way. Its CRC-32 is left to the caller.
bool InflaMembreCruZip(void *zip, const Membre &m, uint8_t *sortida, size_t *n)
{
    const unz_file_info64 &i = m.info;
    if (i.compression_method != Z_DEFLATED || (i.flag & 1) || i.uncompressed_size > kBlocQxzZip ||
        i.compressed_size > kBlocQxzZip)
        return false;
    static thread_local std::unique_ptr<uint8_t[]> entrada(new uint8_t[kBlocQxzZip]);
    int metode = 0, nivell = 0;
    if (unzOpenCurrentFile2(zip, &metode, &nivell, 1) != UNZ_OK) return false;
    size_t llegit = 0;
    bool be = true;
    while (be && llegit < i.compressed_size) {
        const int k = unzReadCurrentFile(zip, entrada.get() + llegit, unsigned(i.compressed_size - llegit));
        be = k > 0;
        if (be) llegit += size_t(k);
    }
    size_t escrits = 0;
    be = be && InflaMemoria(entrada.get(), llegit, sortida, size_t(i.uncompressed_size), &escrits, nullptr) ==
                   INFLAT_CORRECTE &&
         escrits == i.uncompressed_size;
    unzCloseCurrentFile(zip);
    *n = escrits;
    return be;
}

// Minizip's current member. A small compressed member is expanded whole in memory, from its stream read raw:
// no inflate stream is set up and torn down for it. Anything amiss there and it is read the usual way,
// which reports it.
struct FontMinizip final : FontMembreZip {
    void *zip;
    const Membre &m;
    char *bloc = BlocMembreZip();
    bool en_memoria = false, donat = false;
    size_t inflat = 0;
    FontMinizip(void *z, const Membre &membre) : zip(z), m(membre) {}
    int Obre() override
    {
        en_memoria = InflaMembreCruZip(zip, m, reinterpret_cast<uint8_t *>(bloc), &inflat);
        return en_memoria ? UNZ_OK : unzOpenCurrentFilePassword(zip, nullptr);
    }
    int Llegeix(const char **dades) override
    {
        *dades = bloc;
        if (!en_memoria) return unzReadCurrentFile(zip, bloc, kBlocQxzZip);
        const bool primer = !donat;
        donat = true;
        return primer ? int(inflat) : 0;
    }
    int Tanca() override { return en_memoria ? UNZ_OK : unzCloseCurrentFile(zip); }
};

// The member's bytes checked, written to the entry's path on disk through the run's target, and its size and
// CRC-32 checked (the extraction of DescomprimeixMembreZipDins, whatever reads the archive).
int ExtreuMembreZip(ENTRADA_QXZ *e, const Membre &m, FontMembreZip &font, const char *paquet,
                    DESTI_EXTRACCIO_QXZ *desti, PROGRES_DESCOMPRESSIO *progres, FUNCIO_PROGRES_QXZ funcio_progres,
                    void *context_sobreescriu, FUNCIO_SOBREESCRIU_QXZ funcio_sobreescriu)
{
    const char *cami = e->cami_disc;
    // The member's own name decides, whatever folder it was listed under: placed as the listing places it,
    // it must stay below that folder and name no device.
    uint8_t tipus;
    std::string propi = CamiDiscMembre(NomIntern(m).c_str(), "", &tipus);
    if (EsNomDispositiuCami(propi.c_str())) {
        ErrorQxzZip(MSG_DISPOSITIU_QXZ_ZIP, e->cami_paquet);
        return 1;
    }
    if (!EsCamiDinsCarpeta(propi.c_str(), nullptr)) {
        ErrorQxzZip(MSG_FORA_REFUSAT_QXZ_ZIP, e->cami_paquet);
        return 1;
    }
    if (!cami || !cami[0]) {
        ErrorQxzZip(MSG_NO_POT_CREAR_QXZ_ZIP, cami);
        return 1;
    }
    int r = font.Obre();
    if (r != UNZ_OK) {
        font.Tanca();
        MostraErrorZipQXZ(paquet, "unzOpenCurrentFilePassword", r);
        return 1;
    }
    if (funcio_sobreescriu && ExisteixMembreQXZ(desti, cami) && !funcio_sobreescriu(e, context_sobreescriu)) {
        font.Tanca();
        return 0;
    }
    const int32_t mida = e->mida;
    ProgresQxzZip(funcio_progres, e->cami_paquet, 0, mida, progres);
    // No cached copy of a profile file may outlive the new file (a run may have dropped its target's at once).
    if (EsFitxerDelCauQxzZip(cami) && !INIsOblidatsDestiQXZ(desti)) EscriuCadenaINI(nullptr, nullptr, nullptr, cami);
    // A small file of references is kept as it is written, for the pass that rewrites its references to
    // take instead of reading the file again; one whose text the run may hold is read whole first and,
    // when it holds packing marks, held to be written once with its references rewritten.
    std::string text;
    const bool guarda_text = AmbitTextsFitxers::Obert() && m.info.uncompressed_size <= kBlocQxzZip &&
                             EsFitxerAmbReferencies(cami);
    const bool reten = guarda_text && PotRetenirMembreQXZ(desti, m.info.uncompressed_size);
    FILE *f = reten ? nullptr : ObreFitxerTreballMembreQXZ(desti, cami, e->cami_paquet);
    if (!f && !reten) {
        font.Tanca();
        ProgresQxzZip(funcio_progres, "*", mida, mida, progres);
        return 1;
    }
    // Minizip checks the CRC-32 only when the whole declared size was read: the count and the CRC of what
    // was written are checked here too, so that a member cut short never passes.
    bool correcte = true;
    uint64_t escrits = 0;
    uLong crc = 0;
    for (;;) {
        const char *buffer = nullptr;
        int llegits = font.Llegeix(&buffer);
        if (llegits < 0) {
            MostraErrorZipQXZ(paquet, "unzReadCurrentFile", llegits);
            correcte = false;
            break;
        }
        if (llegits == 0) break;
        // The declared size bounds what is written: a stream that expands further is no such member.
        if (uint64_t(llegits) > m.info.uncompressed_size - escrits) {
            ErrorQxzZip(MSG_LONGITUD_INVALIDA_QXZ_ZIP);
            correcte = false;
            break;
        }
        if (f && std::fwrite(buffer, size_t(llegits), 1, f) != 1) {
            if (EsDiscPleQXZ(errno)) MostraDiscPleQXZ(cami, m.info.uncompressed_size);
            else ErrorQxzZip(MSG_ERROR_ESCRIPTURA_QXZ_ZIP, cami);
            correcte = false;
            break;
        }
        crc = CalculaCRC32Bloc(uint32_t(crc), buffer, size_t(llegits));
        escrits += uint64_t(llegits);
        if (guarda_text) text.append(buffer, size_t(llegits));
        ProgresQxzZip(funcio_progres, nullptr, int32_t(uint32_t(escrits)), mida, progres);
    }
    if (f && std::fflush(f) != 0 && correcte) {
        if (EsDiscPleQXZ(errno)) MostraDiscPleQXZ(cami, m.info.uncompressed_size);
        else ErrorQxzZip(MSG_ERROR_ESCRIPTURA_QXZ_ZIP, cami);
        correcte = false;
    }
    r = font.Tanca();
    if (correcte && r == UNZ_CRCERROR) {
        // The library checks the CRC-32 of a member read whole: told as the extraction tells it.
        ErrorQxzZip(MSG_CRC_INVALID_QXZ_ZIP);
        correcte = false;
    } else if (correcte && r != UNZ_OK) {
        MostraErrorZipQXZ(paquet, "unzCloseCurrentFile", r);
        correcte = false;
    }
    if (correcte && escrits != m.info.uncompressed_size) {
        ErrorQxzZip(MSG_LONGITUD_INVALIDA_QXZ_ZIP);
        correcte = false;
    }
    if (correcte && crc != m.info.crc) {
        ErrorQxzZip(MSG_CRC_INVALID_QXZ_ZIP);
        correcte = false;
    }
    if (correcte && reten) {
        if (RetenMembreQXZ(desti, e, &text)) {
            e->fitxer_de_treball = 1;
            ProgresQxzZip(funcio_progres, "*", mida, mida, progres);
            return 0;
        }
        // Not held: written now, as any member.
        f = ObreFitxerTreballMembreQXZ(desti, cami, e->cami_paquet);
        if (!f) {
            correcte = false;
        } else if ((!text.empty() && std::fwrite(text.data(), text.size(), 1, f) != 1) || std::fflush(f) != 0) {
            ErrorQxzZip(MSG_ERROR_ESCRIPTURA_QXZ_ZIP, cami);
            correcte = false;
        }
    }
    FILETIME data{};
    bool amb_data = false;
    if (!correcte) DescartaFitxerTreballMembreQXZ(desti);
    else if (PosaFitxerTreballMembreQXZ(desti, e, &data, &amb_data) != 0) correcte = false;
    if (correcte) e->fitxer_de_treball = 1;
    // Kept with the date the file now has and its attributes as this system shows them (only the
    // read-only bit has a counterpart): a file whose date was not set is read from disk instead.
    // (A member without any mark is not looked at again: nothing of it is kept.)
    if (correcte && guarda_text && amb_data && !MembreSenseMarquesQXZ(desti, e))
        AmbitTextsFitxers::Guarda(cami, text.data(), text.size(), data,
                                  FILE_ATTRIBUTE_ARCHIVE | (e->atributs & FILE_ATTRIBUTE_READONLY));
    ProgresQxzZip(funcio_progres, "*", mida, mida, progres);
    return correcte ? 0 : 1;
}

// Alone, a member is written under the folder it was listed under: its path less its own name.
std::string CarpetaMembreSol(const ENTRADA_QXZ *e, const Membre &m)
{
    if (!e->cami_disc) return "";
    uint8_t tipus;
    std::string propi = CamiDiscMembre(NomIntern(m).c_str(), "", &tipus);
    std::string cami = e->cami_disc;
    if (!propi.empty() && cami.size() > propi.size() && cami.compare(cami.size() - propi.size(), propi.size(), propi) == 0)
        return cami.substr(0, cami.size() - propi.size());
    return CarpetaDelCamiQXZ(e->cami_disc);
}

} // namespace

int DescomprimeixMembreZip(ENTRADA_QXZ *e, void *zip, const char *paquet, PROGRES_DESCOMPRESSIO *progres,
                           FUNCIO_PROGRES_QXZ funcio_progres, void *context_sobreescriu,
                           FUNCIO_SOBREESCRIU_QXZ funcio_sobreescriu)
{
    if (!e || !zip) return 1;
    Membre m;
    std::string carpeta;
    if (LlegeixMembre(zip, &m) == UNZ_OK) carpeta = CarpetaMembreSol(e, m);
    DESTI_EXTRACCIO_QXZ *desti = ObreDestiExtraccioQXZ(carpeta.empty() ? nullptr : carpeta.c_str());
    int r = DescomprimeixMembreZipDins(e, zip, paquet, desti, progres, funcio_progres, context_sobreescriu,
                                       funcio_sobreescriu);
    TancaDestiExtraccioQXZ(desti);
    return r;
}

int DescomprimeixMembreZipDins(ENTRADA_QXZ *e, void *zip, const char *paquet, DESTI_EXTRACCIO_QXZ *desti,
                               PROGRES_DESCOMPRESSIO *progres, FUNCIO_PROGRES_QXZ funcio_progres,
                               void *context_sobreescriu, FUNCIO_SOBREESCRIU_QXZ funcio_sobreescriu)
{
    if (!e || !zip) return 1;
    e->fitxer_de_treball = 0;
    Membre m;
    int r = LlegeixMembreActualZip(zip, &m);
    if (r != UNZ_OK) {
        MostraErrorZipQXZ(paquet, "unzGetCurrentFileInfo64", r);
        return 1;
    }
    if (EsCarpeta(m)) return 0;
    FontMinizip font(zip, m);
    return ExtreuMembreZip(e, m, font, paquet, desti, progres, funcio_progres, context_sobreescriu,
                           funcio_sobreescriu);
}

// ---- Whole extractions through our own reader ----

struct ARXIU_ZIP_QXZ {
    std::unique_ptr<ArxiuZip> arxiu;
    // A small member's compressed data, read with its header: kept for the next member.
    std::vector<uint8_t> dades;
};

namespace {

Membre MembreDeArxiu(const MembreArxiuZip &a)
{
    Membre m;
    m.info = a.info;
    m.nom = a.nom;
    return m;
}

// A member of our reader's archive. A small one (data and expansion within a block) is read with its
// header in one read and expanded whole in memory by the package inflater; a larger one is read in blocks,
// through zlib when it is deflated.
struct FontArxiuZip final : FontMembreZip {
    ARXIU_ZIP_QXZ &zip;
    const MembreArxiuZip &membre;
    char *bloc = BlocMembreZip();
    bool petit = false, donat = false;
    int error_petit = 0;
    size_t inflat = 0;
    uint64_t inici = 0, llegits = 0; // a larger member's data: where they start, how many were read
    z_stream z{};
    bool z_iniciat = false, z_acabat = false;
    std::vector<uint8_t> entrada;
    FontArxiuZip(ARXIU_ZIP_QXZ &a, const MembreArxiuZip &m) : zip(a), membre(m) {}
    ~FontArxiuZip() override { Tanca(); }

    int Obre() override
    {
        const unz_file_info64 &i = membre.info;
        const bool desinflat = i.compression_method == Z_DEFLATED;
        // Methods other than these, and encrypted members, are no members the library reads either.
        if ((i.flag & 1) || (!desinflat && i.compression_method != 0)) return UNZ_BADZIPFILE;
        petit = i.compressed_size <= kBlocQxzZip && i.uncompressed_size <= kBlocQxzZip;
        const int r = zip.arxiu->ObreDades(membre, &inici, petit ? &zip.dades : nullptr, kBlocQxzZip);
        if (r != UNZ_OK || !petit) {
            if (r == UNZ_OK && desinflat) {
                z_iniciat = inflateInit2(&z, -MAX_WBITS) == Z_OK;
                if (!z_iniciat) return UNZ_INTERNALERROR;
            }
            return r;
        }
        const std::vector<uint8_t> &d = zip.dades;
        if (!desinflat) {
            if (!d.empty()) std::memcpy(bloc, d.data(), d.size());
            inflat = d.size();
            return UNZ_OK;
        }
        // A whole block of room, not just the declared size: the inflater's fast loop needs room ahead to run
        // at all on a small member, and a stream that expands past the declared size is told by its length.
        const int ri = InflaMemoria(d.data(), d.size(), reinterpret_cast<uint8_t *>(bloc), kBlocQxzZip, &inflat,
                                    nullptr);
        if (ri != INFLAT_CORRECTE && ri != INFLAT_SORTIDA_PLENA) error_petit = Z_DATA_ERROR;
        return UNZ_OK;
    }

    int Llegeix(const char **dades) override
    {
        *dades = bloc;
        if (petit) {
            if (error_petit) return error_petit;
            const bool primer = !donat;
            donat = true;
            return primer ? int(inflat) : 0;
        }
        const unz_file_info64 &i = membre.info;
        if (!z_iniciat) {
            // Stored: the data as they stand, a block at a time.
            const size_t n = size_t(std::min<uint64_t>(kBlocQxzZip, i.compressed_size - llegits));
            if (n == 0) return 0;
            if (!zip.arxiu->LlegeixA(inici + llegits, bloc, n)) return UNZ_ERRNO;
            llegits += n;
            return int(n);
        }
        if (z_acabat) return 0;
        if (entrada.empty()) entrada.resize(kBlocQxzZip);
        z.next_out = reinterpret_cast<Bytef *>(bloc);
        z.avail_out = kBlocQxzZip;
        while (z.avail_out > 0) {
            if (z.avail_in == 0) {
                const size_t n = size_t(std::min<uint64_t>(entrada.size(), i.compressed_size - llegits));
                // The data ended before the stream did.
                if (n == 0) return kBlocQxzZip - z.avail_out ? int(kBlocQxzZip - z.avail_out) : Z_DATA_ERROR;
                if (!zip.arxiu->LlegeixA(inici + llegits, entrada.data(), n)) return UNZ_ERRNO;
                llegits += n;
                z.next_in = entrada.data();
                z.avail_in = uInt(n);
            }
            const int r = inflate(&z, Z_NO_FLUSH);
            if (r == Z_STREAM_END) {
                z_acabat = true;
                break;
            }
            if (r != Z_OK) return r == Z_NEED_DICT || r == Z_BUF_ERROR ? Z_DATA_ERROR : r;
        }
        return int(kBlocQxzZip - z.avail_out);
    }

    int Tanca() override
    {
        if (z_iniciat) inflateEnd(&z);
        z_iniciat = false;
        return UNZ_OK;
    }
};

} // namespace

ARXIU_ZIP_QXZ *ObreArxiuZipQXZ(const char *paquet)
{
    if (!paquet || !paquet[0] || std::strlen(paquet) >= kCamiQxzZip) return nullptr;
    char cami[kCamiQxzZip];
    std::strcpy(cami, paquet);
    GanxoCami(cami);
    std::unique_ptr<ArxiuZip> a = ArxiuZip::Obre(cami);
    if (!a) return nullptr;
    ARXIU_ZIP_QXZ *z = new (std::nothrow) ARXIU_ZIP_QXZ;
    if (z) z->arxiu = std::move(a);
    return z;
}

void TancaArxiuZipQXZ(ARXIU_ZIP_QXZ *zip) { delete zip; }

DIRECTORI_QXZ *LlegeixDirectoriArxiuZipQXZ(ARXIU_ZIP_QXZ *zip, const char *paquet, const char *carpeta,
                                           int32_t *arrel, int32_t *compte)
{
    if (arrel) *arrel = -1;
    if (compte) *compte = 0;
    if (!zip) return nullptr;
    const std::vector<MembreArxiuZip> &membres = zip->arxiu->Membres();
    size_t k = 0;
    return LlistaMembresZip(paquet, carpeta, arrel, compte, [&](Membre *m, const char **crida) {
        *crida = "unzGetCurrentFileInfo64";
        if (k == membres.size())
            return zip->arxiu->ErrorDirectori() == UNZ_OK ? UNZ_END_OF_LIST_OF_FILE : zip->arxiu->ErrorDirectori();
        *m = MembreDeArxiu(membres[k++]);
        return UNZ_OK;
    });
}

uint32_t NombreMembresArxiuZipQXZ(const ARXIU_ZIP_QXZ *zip)
{
    return zip ? uint32_t(std::min<size_t>(zip->arxiu->Membres().size(), UINT32_MAX)) : 0;
}

int EsCarpetaArxiuZipQXZ(const ARXIU_ZIP_QXZ *zip, uint32_t k)
{
    if (!zip || k >= zip->arxiu->Membres().size()) return 0;
    return EsCarpeta(MembreDeArxiu(zip->arxiu->Membres()[k])) ? 1 : 0;
}

int DescomprimeixMembreArxiuZipQXZ(ENTRADA_QXZ *e, ARXIU_ZIP_QXZ *zip, uint32_t k, const char *paquet,
                                   DESTI_EXTRACCIO_QXZ *desti, PROGRES_DESCOMPRESSIO *progres,
                                   FUNCIO_PROGRES_QXZ funcio_progres, void *context_sobreescriu,
                                   FUNCIO_SOBREESCRIU_QXZ funcio_sobreescriu)
{
    if (!e || !zip || k >= zip->arxiu->Membres().size()) return 1;
    e->fitxer_de_treball = 0;
    const MembreArxiuZip &a = zip->arxiu->Membres()[k];
    const Membre m = MembreDeArxiu(a);
    if (EsCarpeta(m)) return 0;
    DESTI_EXTRACCIO_QXZ *sol = nullptr;
    if (!desti) {
        const std::string carpeta = CarpetaMembreSol(e, m);
        desti = sol = ObreDestiExtraccioQXZ(carpeta.empty() ? nullptr : carpeta.c_str());
    }
    FontArxiuZip font(*zip, a);
    const int r = ExtreuMembreZip(e, m, font, paquet, desti, progres, funcio_progres, context_sobreescriu,
                                  funcio_sobreescriu);
    if (sol) TancaDestiExtraccioQXZ(sol);
    return r;
}

int ComprovaEspaiDiscQXZ(const char *carpeta, uint64_t necessaris, DESTI_EXTRACCIO_QXZ *desti)
{
    ULARGE_INTEGER lliures;
    char temporal[kCamiQxzZip];
    if (!carpeta) carpeta = DonaDirectoriTemporal(temporal);
    bool sabut = desti ? EspaiLliureDestiQXZ(desti, &lliures.QuadPart) != 0
                       : GetDiskFreeSpaceExA(carpeta, &lliures, nullptr, nullptr) != 0;
    if (!sabut || necessaris <= lliures.QuadPart) return 0;
    MostraMissatgeError(FormataMissatge(MSG_DISC_PLE, carpeta, KBText(necessaris).c_str(),
                                        KBText(lliures.QuadPart, false).c_str()).c_str());
    return 1;
}

bool EsDiscPleQXZ(int error) { return error == ENOSPC || error == EFBIG; }

thread_local const char *FitxerEscritQXZ = nullptr;

void MostraDiscPleQXZ(const char *fitxer, uint64_t necessaris)
{
    char carpeta[kCamiQxzZip] = "";
    if (fitxer) ExtreuDirectori(carpeta, sizeof carpeta, fitxer);
    MostraMissatgeError(FormataMissatge(MSG_DISC_PLE_FITXER, carpeta[0] ? carpeta : (fitxer ? fitxer : ""),
                                        fitxer ? fitxer : "", KBText(necessaris).c_str())
                            .c_str());
}

namespace {

// What every member of an archive starts with: its file open at the start, its length, date and name.
struct MembreZip {
    FILE *f = nullptr;
    int64_t llargada = -1;
    zip_fileinfo info{};
    std::string nom;
    int zip64 = 0;
};

// Opens the entry's file and fills its date, attributes and name in the archive; false after the report
// (the file ignored).
// A file already read whole (llegit >= 0: its length) is not opened again; amb_data: the entry already holds
// the date and attributes its file had when read.
bool PreparaMembreZip(ENTRADA_QXZ *e, MembreZip *m, PROGRES_DESCOMPRESSIO *progres, FUNCIO_PROGRES_QXZ funcio_progres,
                      int64_t llegit = -1, bool amb_data = false)
{
    const char *cami = e->cami_disc;
    // The profile cache may hold changes of maps, REL and data-source files not yet on disk.
    if (llegit < 0 && EsFitxerDelCauQxzZip(cami)) EscriuCadenaINI(nullptr, nullptr, nullptr, cami);
    e->offset_dades = 0;

    // A file that cannot be read is reported once, as ignored, before anything else is said about it.
    FILE *f = nullptr;
    int64_t llargada = llegit;
    if (llegit < 0) {
        f = cami ? ObreFitxerQXZ(cami, "rb") : nullptr;
        if (f && _fseeki64(f, 0, SEEK_END) == 0) llargada = int64_t(_ftelli64(f));
        if (!f || llargada < 0 || _fseeki64(f, 0, SEEK_SET) != 0) {
            if (f) std::fclose(f);
            MostraFitxerIgnoratQXZ(cami);
            return false;
        }
    }
    if (!amb_data && LlegeixDataIAtributsEntradaQXZ(e) != 0) {
        std::string t = cami;
        t += " -> ";
        t += stb(0, MSG_NO_LLEGEIX_ATRIBUTS, IDIOMA_DESCONEGUT);
        MostraMissatgeError(t.c_str());
    }
    m->f = f;
    m->llargada = llargada;
    std::memset(&m->info, 0, sizeof m->info);
    m->info.tmz_date.tm_sec = uInt(e->segons_2) * 2;
    m->info.tmz_date.tm_min = e->minut;
    m->info.tmz_date.tm_hour = e->hora;
    m->info.tmz_date.tm_mday = uInt(e->data % 100);
    m->info.tmz_date.tm_mon = uInt(e->data % 10000 / 100) - 1;
    m->info.tmz_date.tm_year = uInt(e->data / 10000);
    // Offsets beyond a signed 32-bit value need the zip64 records.
    m->zip64 = llargada > int64_t(INT32_MAX) ? 1 : 0;

    const int32_t mida = int32_t(uint32_t(llargada));
    e->mida = mida;
    ProgresQxzZip(funcio_progres, e->cami_paquet, 0, mida, progres);
    e->metode = METODE_QXZ_DEFLATE;
    e->llargada_extra = 0;

    m->nom = e->cami_paquet ? e->cami_paquet : "";
    for (char &c : m->nom)
        if (c == '\\') c = '/';
    GanxoInternAOEM(m->nom.data());
    return true;
}

bool ObreMembreZip(void *zip, const MembreZip &m, int cru)
{
    return !m.nom.empty() && m.nom.size() <= 0xFFFF &&
           zipOpenNewFileInZip3_64(zip, m.nom.c_str(), &m.info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                   Z_DEFAULT_COMPRESSION, cru, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0,
                                   m.zip64) == ZIP_OK;
}

// The entry's fields that only the zip directory holds, after a member is written.
void AcabaEntradaZip(ENTRADA_QXZ *e, PROGRES_DESCOMPRESSIO *progres, FUNCIO_PROGRES_QXZ funcio_progres)
{
    // The real compressed size and CRC-32 live only in the zip directory.
    e->mida_comprimida = e->mida;
    e->crc32 = 0;
    ProgresQxzZip(funcio_progres, "?", e->mida, e->mida, progres);
}

// A raw deflate stream at zlib's default level, the one the streamed members are written at. One is kept
// for many blocks: a reset costs far less than setting up its quarter megabyte anew for each small file.
// Its output room is kept too, so that a small block costs no allocation.
struct Desinflador {
    z_stream z{};
    bool iniciat = false;
    std::vector<uint8_t> sortida;
    Desinflador()
    {
        iniciat = deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~Desinflador()
    {
        if (iniciat) deflateEnd(&z);
    }
    Desinflador(const Desinflador &) = delete;
    Desinflador &operator=(const Desinflador &) = delete;
};

// Output room kept past a block only up to this size: a large file's room is given back after it.
constexpr size_t kSortidaGuardada = 64 * 1024;

// The raw deflate stream of a block, through a kept stream (left ready for the next block), in the stream's
// own room: *comprimit and *mida are valid until its next block.
bool DesinflaBloc(Desinflador *d, const uint8_t *font, size_t n, const uint8_t **comprimit, size_t *mida)
{
    if (!d->iniciat || deflateReset(&d->z) != Z_OK) return false;
    z_stream &z = d->z;
    const size_t cota = deflateBound(&z, uLong(n));
    if (d->sortida.size() < cota) d->sortida = std::vector<uint8_t>(cota);
    z.next_in = const_cast<Bytef *>(font);
    z.avail_in = uInt(n);
    z.next_out = d->sortida.data();
    z.avail_out = uInt(d->sortida.size());
    int r = deflate(&z, Z_FINISH);
    *comprimit = d->sortida.data();
    *mida = size_t(z.total_out);
    return r == Z_STREAM_END;
}

// Once a block's stream is used: room larger than what small blocks need is given back.
void DeixaSortida(Desinflador *d)
{
    if (d->sortida.size() > kSortidaGuardada) d->sortida = std::vector<uint8_t>();
}

// The internal attributes of a member whose stream we compressed: minizip, compressing a member itself,
// records there zlib's guess that the data are text (taken from the stream's first block), so a member
// stored raw takes the same from its own stream, and a package has the same bytes whichever way its
// members were compressed.
uLong AtributsInternsZip(const z_stream &z)
{
    return z.data_type == Z_TEXT ? uLong(Z_TEXT) : 0;
}

// Writes a member whose raw deflate stream, size and CRC are known, taking the date and attributes of the
// entry's file: 0 stored, 1 failure (reported).
int EscriuMembreComprimitZip(ENTRADA_QXZ *e, void *zip, const uint8_t *dades, size_t n, uint64_t mida,
                             uint32_t crc, uLong atributs_interns, PROGRES_DESCOMPRESSIO *progres,
                             FUNCIO_PROGRES_QXZ funcio_progres, bool amb_data = false)
{
    MembreZip membre;
    if (!PreparaMembreZip(e, &membre, progres, funcio_progres, int64_t(mida), amb_data)) return 1;
    membre.info.internal_fa = atributs_interns;
    const char *cami = e->cami_disc;
    if (!ObreMembreZip(zip, membre, 1)) {
        ErrorQxzZip(MSG_ERROR_ESCRIPTURA_NOM, cami);
        return 1;
    }
    bool be = n == 0 || zipWriteInFileInZip(zip, dades, unsigned(n)) >= 0;
    if (!be) ErrorQxzZip(MSG_ERROR_ESCRIPTURA_NOM, cami);
    if (zipCloseFileInZipRaw64(zip, mida, crc) != ZIP_OK) {
        if (be) ErrorQxzZip(MSG_ERROR_ESCRIPTURA_NOM, cami);
        be = false;
    }
    AcabaEntradaZip(e, progres, funcio_progres);
    return be ? 0 : 1;
}

} // namespace

// Files ahead of the writer, each read whole and compressed on a worker thread; the writer takes them in
// order and only copies the compressed stream into the archive. Memory held at once is bounded: a file takes
// its share of the budget once the worker that opened it knows its size and what waits for the writer
// leaves room for it. Maps, REL and data-source files (flushed from the profile cache first) and large files
// are left to the writer, which streams them as before.
struct AVANC_ZIP_QXZ {
    // Its date and attributes when opened (the same look as its size), as the entry takes them: the fields
    // alone, not a whole entry for each of the package's files.
    struct DataMembre {
        int32_t data = 0;
        uint8_t hora = 0, minut = 0, segons_2 = 0, atributs = 0;
        void Pren(const ENTRADA_QXZ &e)
        {
            data = e.data, hora = e.hora, minut = e.minut, segons_2 = e.segons_2, atributs = e.atributs;
        }
        void Posa(ENTRADA_QXZ *e) const
        {
            e->data = data, e->hora = hora, e->minut = minut, e->segons_2 = segons_2, e->atributs = atributs;
        }
    };
    struct Membre {
        std::string cami;   // the file as the system names it; empty: the writer does it
        const char *cami_disc = nullptr; // as the entry names it, looked up when not there as written
        int64_t reservat = 0; // bytes of the budget it holds
        uint64_t mida = 0;
        uLong atributs_interns = 0; // as AtributsInternsZip gives them for its stream
        std::vector<uint8_t> dades; // raw deflate stream
        uint32_t crc = 0;
        DataMembre data;
        bool fet = false;   // the worker is done with it
        bool correcte = false;
        bool descartat = false; // the writer passed it over or took it
        bool torn_passat = false; // it took its share of the budget, or needs none
    };

    int64_t pressupost = kPressupostAvancZipQXZ;
    std::vector<Membre> membres;
    Desinflador escriptor; // the writer's own, for the files it streams
    std::vector<std::thread> fils;
    std::mutex mutex;
    std::condition_variable canvi;
    size_t seguent = 0;   // next file a worker takes
    size_t torn = 0;      // the file whose turn it is to take its share of the budget
    size_t esperat = 0;   // the file the writer waits for (all before it are taken)
    int64_t retingut = 0; // bytes held: files being read and compressed, streams not yet written
    int64_t maxim = 0;
    int64_t llegit = 0;
    bool atura = false;

    // What a file holds while a worker has it: the source read whole and the room for its stream.
    static int64_t ReservaTreball(uint64_t mida) { return int64_t(mida) + 1 + int64_t(compressBound(uLong(mida))) + 64; }

    size_t descartat_fins = 0; // files before it were written or passed over by the writer

    // Under the lock: frees what the files before k still hold; one still being read is freed by its worker.
    void DescartaFins(size_t k)
    {
        for (; descartat_fins < k && descartat_fins < membres.size(); descartat_fins++) {
            Membre &p = membres[descartat_fins];
            p.descartat = true;
            if (!p.fet) continue;
            p.dades = std::vector<uint8_t>();
            retingut -= p.reservat;
            p.reservat = 0;
        }
        descartat_fins = std::max(descartat_fins, k + 1);
    }

    void Reserva(int64_t n)
    {
        retingut += n;
        maxim = std::max(maxim, retingut);
    }

    // Under the lock: file k is done with the budget; the turn goes to the next file that still wants it.
    void PassaTorn(size_t k)
    {
        membres[k].torn_passat = true;
        while (torn < membres.size() && (membres[torn].cami.empty() || membres[torn].torn_passat)) torn++;
    }

    // Under the lock: waits for room for file k's n bytes, and takes them. A file ahead of its turn leaves
    // room for the largest file read ahead: what files after the one whose turn it is hold never keeps that
    // one out, so that the file the writer waits for always finds room once those before it are written.
    // False when the writer stops.
    bool EsperaTorn(std::unique_lock<std::mutex> &bloc, size_t k, int64_t n)
    {
        const int64_t per_al_torn = ReservaTreball(uint64_t(pressupost / 4));
        canvi.wait(bloc, [&]() { return atura || retingut + n <= pressupost - (torn == k ? 0 : per_al_torn); });
        if (atura) return false;
        Reserva(n);
        membres[k].reservat = n;
        PassaTorn(k);
        return true;
    }

    // Reads and compresses file k (the lock not held on entry, held on return).
    void FesFitxer(std::unique_lock<std::mutex> &bloc, size_t k, Desinflador *desinflador, std::vector<uint8_t> *font)
    {
        Membre &m = membres[k];
        bool be = false;
        uint32_t crc = 0;
        uLong atributs_interns = 0;
        size_t mida = 0;
        std::vector<uint8_t> dades;
        try {
            const uint8_t *comprimit = nullptr;
            size_t n = 0;
            be = LlegeixTot(k, font) && DesinflaBloc(desinflador, font->data(), font->size(), &comprimit, &n);
            if (be) {
                mida = font->size();
                crc = CalculaCRC32Bloc(0, font->data(), font->size());
                atributs_interns = AtributsInternsZip(desinflador->z);
                // Only the stream waits for the writer, at its own size.
                dades.assign(comprimit, comprimit + n);
            }
        } catch (const std::bad_alloc &) {
            // Left to the writer, which streams it through its own small buffer.
            be = false;
        }
        // A large file's source and room are not held past it.
        if (font->capacity() > kSortidaGuardada) *font = std::vector<uint8_t>();
        DeixaSortida(desinflador);
        if (!be) dades = std::vector<uint8_t>();
        bloc.lock();
        // A file that took no share passes its turn.
        if (!m.torn_passat) PassaTorn(k);
        m.correcte = be;
        m.mida = mida;
        m.crc = crc;
        m.atributs_interns = atributs_interns;
        if (!m.descartat) m.dades = std::move(dades);
        // The source is freed: the file keeps what its stream holds.
        int64_t queda = int64_t(m.dades.capacity());
        retingut -= m.reservat - queda;
        m.reservat = queda;
        if (be) llegit += int64_t(mida);
        m.fet = true;
    }

    void Treballa()
    {
        Desinflador desinflador;
        std::vector<uint8_t> font; // each file's source, its room kept for the next small one
        // Files read ahead were mostly written together: the zone is asked about once for their dates.
        AmbitTempsLocal temps;
        // A file is taken in the same hold of the lock that gives the last one to the writer.
        std::unique_lock<std::mutex> bloc(mutex);
        for (;;) {
            while (seguent < membres.size() && membres[seguent].cami.empty()) membres[seguent++].fet = true;
            if (atura || seguent >= membres.size()) {
                bloc.unlock();
                canvi.notify_all();
                return;
            }
            const size_t k = seguent++;
            bloc.unlock();
            canvi.notify_all();
            FesFitxer(bloc, k, &desinflador, &font);
        }
    }

    // Workers are started only once the writer has read this much itself: each costs its start, its stack,
    // its stream and a hand-over for every file, which a small set never pays back.
    static constexpr int64_t kLlindarFils = int64_t(4) << 20;
    unsigned n_fils = 0;      // workers to start
    bool fils_iniciats = false;
    std::vector<uint8_t> font_escriptor; // the writer's source, for the files it reads itself

    // Under the lock: files before k the writer passed over are done with, for the workers and the budget.
    void SaltaFins(size_t k)
    {
        for (; seguent < k && seguent < membres.size(); seguent++) {
            Membre &p = membres[seguent];
            p.fet = true;
            if (!p.torn_passat) PassaTorn(seguent);
        }
    }

    // Before the writer stores file k: while few bytes were read, it reads and compresses that file itself,
    // as a worker would; past that the workers start at it.
    void AvancaFins(size_t k)
    {
        std::unique_lock<std::mutex> bloc(mutex);
        if (fils_iniciats || k < seguent) return;
        SaltaFins(k);
        if (llegit >= kLlindarFils && n_fils > 0) {
            fils_iniciats = true;
            bloc.unlock();
            try {
                for (unsigned i = 0; i < n_fils; i++) fils.emplace_back([this]() { Treballa(); });
            } catch (...) {
            }
            bloc.lock();
            if (!fils.empty()) return;
            // No thread could start: the writer goes on alone.
            fils_iniciats = false;
            n_fils = 0;
        }
        if (membres[k].cami.empty()) return;
        seguent = k + 1;
        bloc.unlock();
        FesFitxer(bloc, k, &escriptor, &font_escriptor);
    }

    // The size a file may have to be read ahead: a larger one is streamed by the writer.
    bool CapAlPressupost(uint64_t mida) const { return mida <= uint64_t(pressupost / 4); }

    // File k read whole at the size it had when opened, without seeks, once its share of the budget is
    // taken; its date and attributes from the same look. A file that changed meanwhile reads short or long
    // and is left to the writer, as is a folder or a large file.
    bool LlegeixTot(size_t k, std::vector<uint8_t> *font)
    {
        Membre &m = membres[k];
        uint64_t mida = 0;
#ifdef _WIN32
        // Read with a stream: its date from a search, as the writer would take it.
        FITXER_TROBAT trobat;
        ENTRADA_QXZ vist{};
        vist.cami_disc = const_cast<char *>(m.cami_disc);
        int r = LlegeixDataIAtributsEntradaQXZ(&vist, &trobat);
        m.data.Pren(vist);
        if (r != 0 || (trobat.atributs & FILE_ATTRIBUTE_DIRECTORY) || !CapAlPressupost(trobat.mida)) return false;
        mida = trobat.mida;
        {
            std::unique_lock<std::mutex> bloc(mutex);
            if (!EsperaTorn(bloc, k, ReservaTreball(mida))) return false;
        }
        canvi.notify_all();
        FILE *f = std::fopen(m.cami.c_str(), "rb");
        if (!f) return false;
        font->resize(size_t(mida) + 1);
        size_t n = std::fread(font->data(), 1, font->size(), f);
        bool be = n == size_t(mida) && !std::ferror(f);
        std::fclose(f);
        font->resize(n);
        return be;
#else
        // Read with the system's own calls: a stream would ask for the file's status again to size its
        // buffer. One byte more than its size: a file that grows meanwhile is told apart.
        bool obert = false, reservat = false;
        auto Limit = [&](const compat::SystemFileStatus &estat) -> size_t {
            obert = true;
            if ((estat.attributes & FILE_ATTRIBUTE_DIRECTORY) || !CapAlPressupost(estat.size)) return 0;
            {
                std::unique_lock<std::mutex> bloc(mutex);
                reservat = EsperaTorn(bloc, k, ReservaTreball(estat.size));
            }
            canvi.notify_all();
            if (!reservat) return 0;
            mida = estat.size;
            ENTRADA_QXZ vist{};
            PosaDataIAtributsDeFitxerQXZ(&vist, estat.last_write, estat.attributes);
            m.data.Pren(vist);
            return size_t(mida) + 1;
        };
        bool llegit = compat::ReadSystemFile(m.cami.c_str(), Limit, font);
        // Not there as written: the name in another case (its folders too), found as the writer finds it.
        std::string resolt;
        if (!llegit && !obert && (errno == ENOENT || errno == ENOTDIR) && CamiLinux(m.cami_disc, &resolt) && resolt != m.cami)
            llegit = compat::ReadSystemFile(resolt.c_str(), Limit, font);
        return llegit && reservat && font->size() == size_t(mida);
#endif
    }
};

AVANC_ZIP_QXZ *IniciaAvancZipQXZ(const ENTRADA_QXZ *entrades, uint32_t n, int64_t pressupost, unsigned fils)
{
    if (!entrades || n < 2 || pressupost <= 0) return nullptr;
    auto *a = new (std::nothrow) AVANC_ZIP_QXZ;
    if (!a) return nullptr;
    a->pressupost = pressupost;
    try {
        a->membres.resize(n);
        for (uint32_t i = 0; i < n; i++) {
            const ENTRADA_QXZ &e = entrades[i];
            // A file whose copy is made only when it is stored is read by the writer.
            if (!e.cami_disc || e.referencies_pendents || EsFitxerDelCauQxzZip(e.cami_disc)) continue;
            // A name that is a pattern is left to the writer. The worker that opens the file takes its size,
            // date and attributes from the file opened: no look at it by name here.
            if (std::strpbrk(e.cami_disc, "*?")) continue;
            if (!CamiExacteQxzZip(e.cami_disc, &a->membres[i].cami)) continue;
            a->membres[i].cami_disc = e.cami_disc;
        }
        while (a->torn < n && a->membres[a->torn].cami.empty()) a->torn++;
        unsigned nuclis = std::thread::hardware_concurrency();
        a->n_fils = fils > 0 ? fils : nuclis > 1 ? std::min(nuclis, 8u) : 1;
        // A count asked for starts at once; otherwise the writer begins alone.
        if (fils > 0) {
            a->fils_iniciats = true;
            for (unsigned i = 0; i < a->n_fils; i++) a->fils.emplace_back([a]() { a->Treballa(); });
        }
    } catch (...) {
        // Without threads or memory the writer does every file itself.
        AcabaAvancZipQXZ(a);
        return nullptr;
    }
    return a;
}

int64_t MaximRetingutAvancZipQXZ(AVANC_ZIP_QXZ *a)
{
    if (!a) return 0;
    std::lock_guard<std::mutex> bloc(a->mutex);
    return a->maxim;
}

int64_t LlegitAvancZipQXZ(AVANC_ZIP_QXZ *a)
{
    if (!a) return 0;
    std::lock_guard<std::mutex> bloc(a->mutex);
    return a->llegit;
}

void AcabaAvancZipQXZ(AVANC_ZIP_QXZ *a)
{
    if (!a) return;
    {
        std::lock_guard<std::mutex> bloc(a->mutex);
        a->atura = true;
    }
    a->canvi.notify_all();
    for (std::thread &t : a->fils) t.join();
    delete a;
}

namespace {
int AfegeixFitxerZipAmb(ENTRADA_QXZ *e, void *zip, void *buffer, uint32_t mida_buffer, Desinflador *d,
                        PROGRES_DESCOMPRESSIO *progres, FUNCIO_PROGRES_QXZ funcio_progres);
} // namespace

int AfegeixFitxerZipAvancat(ENTRADA_QXZ *e, uint32_t k, AVANC_ZIP_QXZ *a, void *zip, void *buffer,
                            uint32_t mida_buffer, PROGRES_DESCOMPRESSIO *progres, FUNCIO_PROGRES_QXZ funcio_progres)
{
    if (!a) return AfegeixFitxerZip(e, zip, buffer, mida_buffer, progres, funcio_progres);
    if (k >= a->membres.size() || a->membres[k].cami.empty())
        return AfegeixFitxerZipAmb(e, zip, buffer, mida_buffer, &a->escriptor, progres, funcio_progres);
    AVANC_ZIP_QXZ::Membre &m = a->membres[k];
    a->AvancaFins(k);
    {
        std::unique_lock<std::mutex> bloc(a->mutex);
        // Files the writer passed over (dropped entries) give their bytes back.
        a->DescartaFins(k);
        a->esperat = k;
        a->canvi.notify_all();
        a->canvi.wait(bloc, [&]() { return m.fet; });
    }
    std::vector<uint8_t> dades = std::move(m.dades);
    bool correcte = m.correcte;
    // The stream's bytes leave the budget once written.
    struct Allibera {
        AVANC_ZIP_QXZ *a;
        AVANC_ZIP_QXZ::Membre &m;
        size_t k;
        std::vector<uint8_t> &dades;
        ~Allibera()
        {
            dades = std::vector<uint8_t>();
            {
                std::lock_guard<std::mutex> bloc(a->mutex);
                a->retingut -= m.reservat;
                m.reservat = 0;
                a->esperat = k + 1;
            }
            a->canvi.notify_all();
        }
    } allibera{a, m, k, dades};
    // A file the worker could not read whole is stored the usual way, which reports what is wrong.
    if (!correcte || !e || !zip)
        return AfegeixFitxerZipAmb(e, zip, buffer, mida_buffer, &a->escriptor, progres, funcio_progres);

    m.data.Posa(e);
    return EscriuMembreComprimitZip(e, zip, dades.data(), dades.size(), m.mida, m.crc, m.atributs_interns, progres,
                                    funcio_progres, true);
}

int AfegeixTextZipAvancat(ENTRADA_QXZ *e, const void *dades, size_t mida, AVANC_ZIP_QXZ *a, void *zip,
                          PROGRES_DESCOMPRESSIO *progres, FUNCIO_PROGRES_QXZ funcio_progres, int amb_data)
{
    if (!e || !zip || (!dades && mida > 0)) return 1;
    std::optional<Desinflador> propi;
    Desinflador *d = a ? &a->escriptor : &propi.emplace();
    const auto *p = static_cast<const uint8_t *>(dades);
    const uint8_t *comprimit = nullptr;
    size_t n = 0;
    bool be = false;
    try {
        be = DesinflaBloc(d, p, mida, &comprimit, &n);
    } catch (const std::bad_alloc &) {
        MostraErrorMancaMemoria();
        return 1;
    }
    if (!be) {
        DeixaSortida(d);
        ErrorQxzZip(MSG_ERROR_COMPRESSIO, e->cami_disc);
        return 1;
    }
    uint32_t crc = CalculaCRC32Bloc(0, p, mida);
    int r = EscriuMembreComprimitZip(e, zip, comprimit, n, mida, crc, AtributsInternsZip(d->z), progres,
                                     funcio_progres, amb_data != 0);
    DeixaSortida(d);
    return r;
}

namespace {

// Opens the member to be stored raw from the kept stream, with the internal attributes its stream gives.
bool ObreMembreCruZip(void *zip, MembreZip *membre, const Desinflador &d)
{
    membre->info.internal_fa = AtributsInternsZip(d.z);
    return ObreMembreZip(zip, *membre, 1);
}

// Compresses what it is given through a kept stream into the raw member, opened (*obert) before its first
// bytes: those come with the stream's first block, which settles the member's internal attributes. False
// when the member cannot be opened or the archive refuses the bytes.
bool DesinflaAMembre(Desinflador *d, void *zip, MembreZip *membre, bool *obert, const void *dades, size_t n,
                     bool final)
{
    z_stream &z = d->z;
    Bytef sortida[16384];
    z.next_in = static_cast<Bytef *>(const_cast<void *>(dades));
    z.avail_in = uInt(n);
    for (;;) {
        z.next_out = sortida;
        z.avail_out = sizeof sortida;
        int r = deflate(&z, final ? Z_FINISH : Z_NO_FLUSH);
        if (r == Z_STREAM_ERROR) return false;
        size_t fets = sizeof sortida - z.avail_out;
        if (fets > 0 && !*obert && !(*obert = ObreMembreCruZip(zip, membre, *d))) return false;
        if (fets > 0 && zipWriteInFileInZip(zip, sortida, unsigned(fets)) < 0) return false;
        if (final ? r == Z_STREAM_END : (z.avail_out != 0 && z.avail_in == 0)) return true;
        if (!final && r == Z_BUF_ERROR && z.avail_in == 0) return true;
    }
}

// AfegeixFitxerZip; with a kept stream (d) the member is compressed here and stored raw, the same bytes
// minizip would write, without setting up a stream for each file. Such a member is opened once its stream
// has its first block.
int AfegeixFitxerZipAmb(ENTRADA_QXZ *e, void *zip, void *buffer, uint32_t mida_buffer, Desinflador *d,
                        PROGRES_DESCOMPRESSIO *progres, FUNCIO_PROGRES_QXZ funcio_progres)
{
    if (!e || !zip || !buffer || mida_buffer == 0) return 1;
    if (d && (!d->iniciat || deflateReset(&d->z) != Z_OK)) d = nullptr;
    const char *cami = e->cami_disc;
    MembreZip membre;
    if (!PreparaMembreZip(e, &membre, progres, funcio_progres)) return 1;
    FILE *f = membre.f;
    const int32_t mida = e->mida;
    if (!d && !ObreMembreZip(zip, membre, 0)) {
        std::fclose(f);
        ErrorQxzZip(MSG_ERROR_ESCRIPTURA_NOM, cami);
        return 1;
    }
    bool obert = !d;           // a member stored raw is opened with its stream's first block
    bool no_obert = false;     // it could not be opened (reported)

    // A read or write failure ends the copy and fails the add: the member would hold less than the file.
    bool correcte = true;
    int64_t fet = 0;
    uLong crc = 0;
    for (;;) {
        size_t llegits = std::fread(buffer, 1, mida_buffer, f);
        if (llegits < mida_buffer && std::ferror(f)) {
            ErrorQxzZip(MSG_ERROR_LLEGINT_QXZ_ZIP, cami);
            correcte = false;
            break;
        }
        const bool final = llegits < mida_buffer;
        if (d) {
            crc = CalculaCRC32Bloc(uint32_t(crc), buffer, llegits);
            if (!DesinflaAMembre(d, zip, &membre, &obert, buffer, llegits, final)) {
                ErrorQxzZip(MSG_ERROR_ESCRIPTURA_NOM, cami);
                correcte = false;
                no_obert = !obert;
                break;
            }
        } else if (llegits > 0 && zipWriteInFileInZip(zip, buffer, unsigned(llegits)) < 0) {
            ErrorQxzZip(MSG_ERROR_ESCRIPTURA_NOM, cami);
            correcte = false;
            break;
        }
        if (llegits > 0) {
            fet += int64_t(llegits);
            ProgresQxzZip(funcio_progres, nullptr, int32_t(uint32_t(fet)), mida, progres);
        }
        if (final) break;
    }
    // A read failure before the stream's first block: the member is opened all the same, as minizip's is.
    if (!obert && !no_obert && !ObreMembreCruZip(zip, &membre, *d)) {
        if (correcte) ErrorQxzZip(MSG_ERROR_ESCRIPTURA_NOM, cami);
        no_obert = true;
    }
    // A member that was never opened is not closed.
    if (no_obert) {
        std::fclose(f);
        return 1;
    }
    if ((d ? zipCloseFileInZipRaw64(zip, ZPOS64_T(fet), crc) : zipCloseFileInZip(zip)) != ZIP_OK) {
        if (correcte) ErrorQxzZip(MSG_ERROR_ESCRIPTURA_NOM, cami);
        correcte = false;
    }
    std::fclose(f);
    AcabaEntradaZip(e, progres, funcio_progres);
    return correcte ? 0 : 1;
}

} // namespace

int AfegeixFitxerZip(ENTRADA_QXZ *e, void *zip, void *buffer, uint32_t mida_buffer, PROGRES_DESCOMPRESSIO *progres,
                     FUNCIO_PROGRES_QXZ funcio_progres)
{
    return AfegeixFitxerZipAmb(e, zip, buffer, mida_buffer, nullptr, progres, funcio_progres);
}

int EscriuPaquet(const char *paquet, DIRECTORI_QXZ *directori, int nivell, PROGRES_DESCOMPRESSIO *progres,
                 FUNCIO_PROGRES_QXZ funcio_progres)
{
    if (!paquet || !directori) return 1;
    if (TeExtensio(paquet, "zip") || TeExtensio(paquet, "qxzx"))
        return EscriuPaquetZip(paquet, directori, progres, funcio_progres);
    return EscriuPaquetAntic(paquet, directori, nivell, progres, funcio_progres);
}

int TipusPartOPC(const char *cami)
{
    if (!cami) return PART_OPC_CAP;
    if (_stricmp(cami, "[Content_Types].xml") == 0) return PART_OPC_TIPUS_CONTINGUT;
    size_t n = std::strlen(cami);
    size_t inici_nom = n;
    while (inici_nom > 0 && !EsSeparadorCami(cami[inici_nom - 1])) inici_nom--;
    if (inici_nom > 0) {
        size_t fi_carpeta = inici_nom - 1;
        size_t inici_carpeta = fi_carpeta;
        while (inici_carpeta > 0 && !EsSeparadorCami(cami[inici_carpeta - 1])) inici_carpeta--;
        if (fi_carpeta - inici_carpeta == 5 && _strnicmp(cami + inici_carpeta, "_rels", 5) == 0) {
            if (_stricmp(cami + inici_nom, ".rels") == 0) return PART_OPC_RELACIONS_PAQUET;
            if (TeExtensio(cami + inici_nom, "rels")) return PART_OPC_RELACIONS_MEMBRE;
        }
    }
    if (_stricmp(cami, "qxzProps\\core.xml") == 0 || _stricmp(cami, "qxzProps/core.xml") == 0)
        return PART_OPC_PROPIETATS_NUCLI;
    if (_stricmp(cami, "qxzProps\\thumbnail.jpeg") == 0 || _stricmp(cami, "qxzProps/thumbnail.jpeg") == 0)
        return PART_OPC_MINIATURA;
    return PART_OPC_CAP;
}

int MarcaArrelOPC(DIRECTORI_QXZ *d)
{
    if (!d || !d->entrades || d->n_entrades == 0) return 1;
    int32_t k = PrimeraRelacionsPaquet(d);
    if (k >= 0) {
        ENTRADA_QXZ &e = d->entrades[k];
        char desti[512];
        bool llegit = LlegeixTextXPathXML(e.cami_disc, "r", NS_RELACIONS_OPC,
                                          "/r:Relationships/r:Relationship[@Type='" URI_RELACIO_ARREL_QXZ "']/@Target",
                                          desti, sizeof desti);
        if (e.fitxer_de_treball && e.cami_disc) {
            TreuAtributsFitxer(e.cami_disc);
            EsborraFitxer(e.cami_disc);
            // Gone: nobody should remove a file under that name later.
            e.fitxer_de_treball = 0;
        }
        if (llegit)
            for (uint32_t i = 0; i < d->n_entrades; i++)
                if (MateixNomQxzZip(d->entrades[i].cami_paquet, desti)) {
                    d->entrades[i].arrel = 1;
                    return 0;
                }
    }
    d->entrades[0].arrel = 1;
    return 1;
}

int MarcaArrelZipObert(const char *paquet, DIRECTORI_QXZ *d, void *zip)
{
    if (!d || !zip) return 1;
    int32_t k = PrimeraRelacionsPaquet(d);
    if (k < 0) return MarcaArrelOPC(d);
    int r = unzGoToFirstFile(zip);
    for (int32_t i = 0;;) {
        if (r != UNZ_OK) {
            MostraErrorZipQXZ(paquet, "unzGetCurrentFileInfo64", r);
            return 1;
        }
        if (!EsCarpetaMembreZip(zip, paquet)) {
            if (i == k) break;
            i++;
        }
        r = unzGoToNextFile(zip);
    }
    ENTRADA_QXZ &e = d->entrades[k];
    char *treball = DonaNomFitxerTemporal("OPC!", ".TMP");
    if (!treball) {
        d->entrades[0].arrel = 1;
        return 1;
    }
    if (e.cami_disc != e.cami_paquet) std::free(e.cami_disc);
    e.cami_disc = treball;
    e.fitxer_de_treball = 1;
    if (DescomprimeixMembreZip(&e, zip, paquet, nullptr, nullptr, nullptr, nullptr) != 0) {
        // What a failed extraction left is no relationships file to read.
        EsborraFitxer(treball);
        d->entrades[0].arrel = 1;
        return 1;
    }
    return MarcaArrelOPC(d);
}

void MostraErrorZipQXZ(const char *paquet, const char *crida, int error)
{
    std::string t = FormataMissatge(MSG_ERROR_LLEGINT_QXZ_ZIP, paquet ? paquet : "");
    t += FormataText("\n(error %d, minizip %s()", error, crida);
    MostraMissatgeError(t.c_str());
}

void MostraFitxerIgnoratQXZ(const char *cami)
{
    std::string t = FormataMissatge(MSG_NO_POT_OBRIR_QXZ_ZIP, cami ? cami : "");
    t += "\n";
    t += stb(1, 528, IDIOMA_DESCONEGUT);
    MostraMissatgeError(t.c_str());
}
