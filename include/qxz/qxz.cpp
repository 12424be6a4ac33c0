// The old package container (".qxz"): its header, the chained directory of entry records with their texts
// and, from version 4, the optional sections, read with every count and offset checked against the file;
// members added from files or from other packages, and packages merged into one.
#include "qxz/qxz.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "compat/octets.h"
#include "general/cadenes.h"
#include "general/codipag.h"
#include "general/datahora.h"
#include "general/datfitx.h"
#include "general/directori.h"
#include "general/fitxer.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/textcomu.h"
#include "qxz/crc32.h"
#include "qxz/deflate.h"

namespace {

// All bits set ends a chain of records or marks a section as absent. Read as a signed 32-bit
// number it is -1, the value kept in the seguent fields.
constexpr uint32_t SENSE_OFFSET = 0xFFFFFFFFu;
// The fixed part of an entry record. The name, the comment and the extra bytes follow it directly,
// in that order.
constexpr int64_t MIDA_REGISTRE_ENTRADA = 60;
// The fixed part of a variable record: magic 4, next offset 4, a field written as zero 4, and
// three 16-bit counts.
constexpr int64_t MIDA_MINIMA_VARIABLE = 18;
constexpr size_t MIDA_CAMI = 260;

// ---- Reports ----

std::string Text(uint16_t id, int slot = 0) { return stb(slot, id, IDIOMA_DESCONEGUT); }

void MostraError(uint16_t id) { MostraMissatgeError(stb(0, id, IDIOMA_DESCONEGUT)); }

void MostraErrorAmb(uint16_t id, const char *valor) { MostraMissatgeErrorId(id, valor ? valor : ""); }

// The package ends before what it points at.
void MostraTruncat()
{
    std::string t = Text(104, 0);
    t += "\n";
    t += Text(105, 1);
    MostraMissatgeError(t.c_str());
}

// ---- Little-endian fields ----

bool Llegeix(FILE *f, void *p, size_t n) { return n == 0 || std::fread(p, 1, n, f) == n; }

// On a short read the function returns false and leaves *v as it was; LlegeixU32 does the same.
bool LlegeixU16(FILE *f, uint16_t *v)
{
    uint8_t b[2];
    if (!Llegeix(f, b, 2)) return false;
    *v = octets::U16(b);
    return true;
}

bool LlegeixU32(FILE *f, uint32_t *v)
{
    uint8_t b[4];
    if (!Llegeix(f, b, 4)) return false;
    *v = octets::U32(b);
    return true;
}

// Offsets are 64-bit here so that any unsigned 32-bit value from a package can be used without
// turning negative.
bool Posiciona(FILE *f, int64_t offset) { return offset >= 0 && _fseeki64(f, int64_t(offset), SEEK_SET) == 0; }

// Leaves the file position at the end, so the caller must seek before it reads or writes. An
// unknown length comes back as -1.
int64_t LlargadaFitxer(FILE *f) { return _fseeki64(f, 0, SEEK_END) == 0 ? int64_t(_ftelli64(f)) : -1; }

// Both cases of the third letter are accepted, because EscriuDirectoriQXZ writes "QXz" for version
// 4 and "QXZ" for the others.
bool EsMagic(const uint8_t *p) { return p[0] == 'Q' && p[1] == 'X' && (p[2] == 'Z' || p[2] == 'z'); }

bool Escriu(FILE *f, const void *p, size_t n) { return n == 0 || std::fwrite(p, 1, n, f) == n; }

bool EscriuU16(FILE *f, uint16_t v)
{
    uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    return Escriu(f, b, 2);
}

// The bytes are taken out by shifts, so the file is little-endian whatever the machine's own
// order.
bool EscriuU32(FILE *f, uint32_t v)
{
    uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    return Escriu(f, b, 4);
}

// Zero bytes up to the next multiple of 8.
bool Alinea8(FILE *f)
{
    int64_t pos = _ftelli64(f);
    if (pos < 0) return false;
    static const uint8_t zeros[8] = {};
    // At position 45 the remainder is 5 and 3 zeros are written. At 48 the outer modulo turns 8
    // into 0, so an aligned file gets nothing.
    return Escriu(f, zeros, size_t((8 - pos % 8) % 8));
}

// A text of n bytes in code page 850, read into a new internal text. Null when the read fails or memory
// runs out (*sense_memoria tells which).
char *LlegeixText(FILE *f, size_t n, bool *sense_memoria)
{
    // One byte more than the text for the terminator, so a text of length 0 becomes an empty
    // string and not null. The caller releases it with free.
    char *t = static_cast<char *>(std::malloc(n + 1));
    if (!t) {
        *sense_memoria = true;
        return nullptr;
    }
    if (!Llegeix(f, t, n)) {
        std::free(t);
        return nullptr;
    }
    t[n] = 0;
    // The conversion works in place on the block just read.
    GanxoOEMAIntern(t);
    return t;
}

// The bytes of a package served from one window of it: the records of a directory follow one another, so
// a chain of records costs a read per window instead of a seek and a read per record. Every range asked
// for is checked against the file's length before it is read.
class FinestraQXZ {
public:
    // The window keeps the length it is given. If the caller changes the file afterwards, the
    // checks no longer describe it; a length of -1 makes Dades refuse each request.
    FinestraQXZ(FILE *f, int64_t llargada) : f_(f), llargada_(llargada) {}
    int64_t Llargada() const { return llargada_; }
    // The n bytes at offset, or null when they pass the end of the file or cannot be read.
    const uint8_t *Dades(int64_t offset, size_t n)
    {
        // The size is subtracted from the length instead of being added to the offset, so the
        // comparison cannot overflow.
        if (offset < 0 || llargada_ < 0 || int64_t(n) > llargada_ || offset > llargada_ - int64_t(n)) return nullptr;
        // The returned pointer goes straight into the window and holds only until the next call,
        // which may refill it. Copy what is needed first.
        if (offset >= inici_ && offset - inici_ + int64_t(n) <= int64_t(b_.size())) return b_.data() + (offset - inici_);
        // Reads at least the n bytes asked for and normally a full window, but never past the end.
        // In a file of 3,000,000 bytes, asking for 60 at 2,500,000 reads the remaining 500,000.
        size_t mida = size_t(std::min<int64_t>(std::max<int64_t>(int64_t(n), kFinestra), llargada_ - offset));
        b_.clear();
        // The window is marked empty before the seek and the read, so a failure cannot leave old
        // bytes to be served for a new offset.
        inici_ = -1;
        if (!Posiciona(f_, offset)) return nullptr;
        b_.resize(mida);
        if (!Llegeix(f_, b_.data(), mida)) {
            b_.clear();
            return nullptr;
        }
        inici_ = offset;
        return b_.data();
    }

private:
    // One mebibyte.
    static constexpr int64_t kFinestra = 1 << 20;
    FILE *f_;
    int64_t llargada_;
    int64_t inici_ = -1;
    std::vector<uint8_t> b_;
};

// A text of n bytes at offset, as LlegeixText.
char *LlegeixText(FinestraQXZ &w, int64_t offset, size_t n, bool *sense_memoria)
{
    const uint8_t *p = w.Dades(offset, n);
    // Null with *sense_memoria unchanged means the range lies outside the file or could not be
    // read. The callers pick their message by that flag.
    if (!p) return nullptr;
    char *t = static_cast<char *>(std::malloc(n + 1));
    if (!t) {
        *sense_memoria = true;
        return nullptr;
    }
    std::memcpy(t, p, n);
    t[n] = 0;
    GanxoOEMAIntern(t);
    return t;
}

// An internal text as written to a package: in code page 850, at most 65,535 bytes.
std::string TextOEM(const char *text)
{
    std::string t = text ? text : "";
    // Lengths are stored in 16 bits, so the text is cut before conversion to keep the stored
    // length and the bytes written in step. A null text is written as an empty one.
    if (t.size() > 0xFFFF) t.resize(0xFFFF);
    GanxoInternAOEM(t.data());
    return t;
}

// Also releases half-read sections. The arrays come zeroed from calloc, and freeing the null
// pointers of slots not yet filled does nothing.
void AlliberaSeccions(SECCIONS_QXZ *s)
{
    if (!s) return;
    std::free(s->descripcio);
    if (s->variables) {
        for (uint32_t i = 0; i < s->n_variables; i++) AlliberaVariableCamiQXZ(&s->variables[i]);
        std::free(s->variables);
    }
    if (s->parells) {
        for (uint32_t i = 0; i < s->n_parells; i++) AlliberaParellClauValorQXZ(&s->parells[i]);
        std::free(s->parells);
    }
    std::free(s);
}

// Names in a package are compared as Windows compares file names: without regard to case.
bool MateixNomQxz(const char *a, const char *b)
{
    // Two null names are equal, and a null name equals nothing else.
    if (!a || !b) return a == b;
    for (; *a && *b; a++, b++)
        if (GanxoMajuscula(*a) != GanxoMajuscula(*b)) return false;
    // True only when both ended together, so "a.pol" and "a.pol2" differ.
    return *a == *b;
}

bool EsFitxerDelCauQxz(const char *cami)
{
    return AcabaAmbCadenaSenseMajuscules(cami, ".qxm") || AcabaAmbCadenaSenseMajuscules(cami, ".rel") ||
           AcabaAmbCadenaSenseMajuscules(cami, ".dsn");
}

// "*%3d%%" with the percentage that compression saved.
void ProgresFinalAfegit(const ENTRADA_QXZ *e, PROGRES_DESCOMPRESSIO *progres, FUNCIO_PROGRES_QXZ funcio)
{
    if (!funcio) return;
    int percentatge = 0;
    // A packed size that is not smaller shows 0. For example, 2000 bytes packed into 500 give 1500
    // * 100 / 2000 = 75 and the text "* 75%". The product is 64-bit because sizes may approach 2
    // GB.
    if (e->mida > 0 && e->mida_comprimida < e->mida)
        percentatge = int((int64_t(e->mida) - e->mida_comprimida) * 100 / e->mida);
    char text[16];
    std::snprintf(text, sizeof text, "*%3d%%", percentatge);
    funcio(text, e->mida, e->mida, progres);
}

} // namespace

// ---- Directory and entries ----

void AlliberaEntradaQXZ(ENTRADA_QXZ *e)
{
    if (!e) return;
    // After a read, both paths are the same pointer, and it must be freed once. The pointers are
    // cleared at the end, so a second call on the same entry does nothing. The entry itself
    // belongs to its array.
    if (e->cami_disc != e->cami_paquet) std::free(e->cami_disc);
    std::free(e->cami_paquet);
    std::free(e->comentari);
    std::free(e->extra);
    e->cami_disc = e->cami_paquet = e->comentari = nullptr;
    e->extra = nullptr;
}

void AlliberaVariableCamiQXZ(VARIABLE_CAMI_QXZ *v)
{
    if (!v) return;
    std::free(v->nom);
    std::free(v->valor);
    std::free(v->directori_triat);
    std::free(v->descripcio);
    if (v->candidats) {
        for (uint32_t i = 0; i < v->n_candidats; i++) std::free(v->candidats[i]);
        std::free(v->candidats);
    }
    // Clearing the pointers and the count makes a repeated call harmless. The variable's own
    // storage is left to its owner.
    v->nom = v->valor = v->directori_triat = v->descripcio = nullptr;
    v->candidats = nullptr;
    v->n_candidats = 0;
}

void AlliberaParellClauValorQXZ(PARELL_CLAU_VALOR_QXZ *p)
{
    if (!p) return;
    std::free(p->clau);
    std::free(p->valor);
    p->clau = p->valor = nullptr;
}

void AlliberaDirectoriQXZ(DIRECTORI_QXZ *d)
{
    if (!d) return;
    if (d->entrades) {
        // Walks the capacity and not n_entrades, so an entry that failed halfway is released too.
        // In return, slots beyond the entries in use must be zeroed, which is why the array is
        // made with calloc and cleared when it grows.
        for (uint32_t i = 0; i < d->capacitat; i++) AlliberaEntradaQXZ(&d->entrades[i]);
        std::free(d->entrades);
    }
    AlliberaSeccions(d->seccions);
    std::free(d);
}

// Makes a deep copy with texts of its own. On failure it reports, returns 1 and leaves a partial
// copy that the caller must hand to AlliberaEntradaQXZ.
int CopiaEntradaQXZ(ENTRADA_QXZ *desti, const ENTRADA_QXZ *font)
{
    *desti = *font;
    // The assignment above has copied font's pointers. They are cleared before anything can fail,
    // or releasing a partial copy would free the texts of font.
    desti->cami_disc = desti->cami_paquet = desti->comentari = nullptr;
    desti->extra = nullptr;
    desti->cami_paquet = DuplicaText(font->cami_paquet);
    if (font->cami_paquet && !desti->cami_paquet) goto sense_memoria;
    // Keeps the sharing of one path between the two fields, which AlliberaEntradaQXZ recognises by
    // comparing the pointers.
    if (font->cami_disc == font->cami_paquet) {
        desti->cami_disc = desti->cami_paquet;
    } else {
        desti->cami_disc = DuplicaText(font->cami_disc);
        if (font->cami_disc && !desti->cami_disc) goto sense_memoria;
    }
    desti->comentari = DuplicaText(font->comentari);
    if (font->comentari && !desti->comentari) goto sense_memoria;
    if (font->extra && font->llargada_extra > 0) {
        desti->extra = static_cast<uint8_t *>(std::malloc(size_t(font->llargada_extra)));
        if (!desti->extra) goto sense_memoria;
        std::memcpy(desti->extra, font->extra, size_t(font->llargada_extra));
    }
    return 0;
sense_memoria:
    MostraErrorMancaMemoria();
    return 1;
}

namespace {

void PosaDataDeTrobatQXZ(ENTRADA_QXZ *e, const SYSTEMTIME &t, uint32_t atributs)
{
    // The date is one decimal number: 15 July 2003 becomes 20030715.
    e->data = int32_t(t.wYear) * 10000 + int32_t(t.wMonth) * 100 + int32_t(t.wDay);
    e->hora = uint8_t(t.wHour);
    e->minut = uint8_t(t.wMinute);
    // Seconds are kept in units of two, so 59 is stored as 29 and restored as 58.
    e->segons_2 = uint8_t(t.wSecond / 2);
    e->atributs = uint8_t(atributs & ATRIBUTS_QXZ);
}

} // namespace

// Fills date, time and attributes from the file at cami_disc. Returns 1 with those fields zeroed
// when the path is null or the file is not found. A caller that passes sortida also gets the
// search result itself.
int LlegeixDataIAtributsEntradaQXZ(ENTRADA_QXZ *e, FITXER_TROBAT *sortida)
{
    FITXER_TROBAT propi;
    FITXER_TROBAT &trobat = sortida ? *sortida : propi;
    int r = e->cami_disc ? CercaPrimerFitxer(e->cami_disc, &trobat) : 2;
    if (e->cami_disc) TancaCercaFitxer(&trobat);
    if (r != 0) {
        e->data = 0;
        e->hora = e->minut = e->segons_2 = e->atributs = 0;
        return 1;
    }
    PosaDataDeTrobatQXZ(e, trobat.darrera_escriptura, trobat.atributs);
    return 0;
}

// For a caller that already holds the file's time and attributes, so that no search on disk is
// needed. The time is converted to local time first, the form the entry stores.
void PosaDataIAtributsDeFitxerQXZ(ENTRADA_QXZ *e, const FILETIME &darrera_escriptura, uint32_t atributs)
{
    SYSTEMTIME t;
    TempsFitxerLocal(darrera_escriptura, &t);
    PosaDataDeTrobatQXZ(e, t, atributs);
}

int PosaDataIAtributsEntradaQXZ(ENTRADA_QXZ *e)
{
    // A zero date means none is known and the file's own is left alone. Otherwise 20030715 splits
    // into 2003, 7 and 15.
    if (e->data != 0 && PosaDataModificacioFitxer(e->cami_disc, e->data / 10000, e->data / 100 % 100, e->data % 100,
                                                  e->hora, e->minut, 2 * e->segons_2) != 0)
        return 1;
    // Comes after the date, because a read-only attribute set first could keep the file from being
    // opened to change its time. The results 1 and 2 tell which of the two steps failed.
    if (PosaAtributsFitxer(e->cami_disc, e->atributs & ATRIBUTS_QXZ) == INVALID_FILE_ATTRIBUTES) return 2;
    return 0;
}

FILE *ObreFitxerQXZ(const char *cami, const char *mode) { return ObreFitxer(cami, mode); }

// Says whether the file exceeds 2,147,483,647 bytes, the largest size a signed 32-bit field holds.
// A file that cannot be opened or measured gives 0.
int EsFitxerMassaGranQXZ(const char *cami)
{
    FILE *f = ObreFitxer(cami, "rb");
    if (!f) return 0;
    int64_t n = LlargadaFitxer(f);
    std::fclose(f);
    return n > int64_t(INT32_MAX) ? 1 : 0;
}

// ---- Reading ----

DIRECTORI_QXZ *LlegeixCapcaleraQXZ(FILE *f)
{
    DIRECTORI_QXZ *d = static_cast<DIRECTORI_QXZ *>(std::calloc(1, sizeof *d));
    if (!d) {
        MostraErrorMancaMemoria();
        return nullptr;
    }
    uint8_t c[8];
    // Reads from the current position, so the caller must have the file at its start.
    bool correcte = Llegeix(f, c, 8) && EsMagic(c);
    if (correcte) {
        // "%2d.%1d": the major version right-aligned in two places, then the minor digit.
        int major = -1;
        // " 4" gives 4 and "12" gives 12, but "4 " is refused, as a space is accepted only before
        // the first digit. The byte between major and minor is not examined.
        for (int i = 3; i < 5 && correcte; i++) {
            if (c[i] >= '0' && c[i] <= '9') major = (major < 0 ? 0 : major * 10) + (c[i] - '0');
            else if (c[i] != ' ' || major >= 0) correcte = false;
        }
        // A reader takes versions 1 and up (newer ones are refused with their own message).
        correcte = correcte && major >= 1 && c[6] >= '0' && c[6] <= '9';
        if (correcte) {
            d->versio_major = uint8_t(major);
            d->versio_menor = uint8_t(c[6] - '0');
            d->variant = c[7];
        }
    }
    if (!correcte) {
        MostraError(89);
        std::free(d);
        return nullptr;
    }
    // No directory offset has been read yet; LlegeixDirectoriQXZ fills it in.
    d->offset_directori = SENSE_OFFSET;
    return d;
}

// For callers that want just the version and the variant. The offset is 0 here, not SENSE_OFFSET,
// and no entries are attached.
DIRECTORI_QXZ *LlegeixNomesCapcaleraQXZ(FILE *f)
{
    DIRECTORI_QXZ *d = LlegeixCapcaleraQXZ(f);
    if (d) {
        d->offset_directori = 0;
        d->n_entrades = d->capacitat = 0;
        d->entrades = nullptr;
    }
    return d;
}

namespace {

// The records of the directory chain, each checked against the file's length; -1 (reported) when one is not.
int32_t CompteEntrades(FinestraQXZ &w)
{
    const int64_t llargada = w.Llargada();
    if (llargada < 0) {
        MostraError(89);
        return -1;
    }
    if (llargada < 8) {
        MostraTruncat();
        return -1;
    }
    const uint8_t *p = w.Dades(8, 4);
    if (!p) {
        MostraError(89);
        return -1;
    }
    // The first record's offset is stored right after the 8 bytes of magic, version and variant.
    uint32_t offset = octets::U32(p);
    // Records do not overlap, so a chain longer than the file can hold loops.
    const int64_t maxim = llargada / MIDA_REGISTRE_ENTRADA;
    int32_t n = 0;
    while (offset != SENSE_OFFSET) {
        // The sum is made in 64 bits, as an offset near 4 GB plus 60 would wrap in 32.
        if (int64_t(offset) + MIDA_REGISTRE_ENTRADA > llargada) {
            MostraTruncat();
            return -1;
        }
        // The counter is tested before the read, so a chain that points back into itself ends
        // here. A file of 6,000 bytes allows 100 records. Only the first 40 bytes are needed to
        // check a record.
        const uint8_t *r = ++n > maxim ? nullptr : w.Dades(offset, 40);
        if (!r || !EsMagic(r)) {
            MostraError(89);
            return -1;
        }
        int32_t comprimida = int32_t(octets::U32(r + 36));
        if (comprimida < 0) {
            MostraError(89);
            return -1;
        }
        // The packed data must lie wholly inside the file, so later code can seek to offset_dades
        // and copy mida_comprimida bytes.
        if (int64_t(octets::U32(r + 12)) + comprimida > llargada) {
            MostraTruncat();
            return -1;
        }
        offset = octets::U32(r + 4);
    }
    return n;
}

} // namespace

// Moves the file position and reports any fault itself; -1 tells the caller that a message has
// already been shown.
int32_t CompteEntradesQXZ(FILE *f)
{
    FinestraQXZ w(f, LlargadaFitxer(f));
    return CompteEntrades(w);
}

int32_t CompteVariablesCamiQXZ(FILE *f)
{
    const int64_t llargada = LlargadaFitxer(f);
    if (llargada < 0) {
        MostraError(89);
        return -1;
    }
    if (llargada < 24) {
        MostraTruncat();
        return -1;
    }
    uint32_t offset;
    // Byte 24 holds the second of the three section offsets, the one for the variables.
    if (!Posiciona(f, 24) || !LlegeixU32(f, &offset)) {
        MostraError(89);
        return -1;
    }
    // Records start at multiples of 8 and take at least 18 bytes.
    const int64_t maxim = llargada / 16;
    int32_t n = 0;
    while (offset != SENSE_OFFSET) {
        if (int64_t(offset) + MIDA_MINIMA_VARIABLE > llargada) {
            MostraTruncat();
            return -1;
        }
        uint8_t r[8];
        // The count is checked first, so a looping chain stops before another read. Only the magic
        // and the next offset are read here; LlegeixSeccionsQXZ reads the rest.
        if (++n > maxim || !Posiciona(f, offset) || !Llegeix(f, r, sizeof r) || !EsMagic(r)) {
            MostraError(89);
            return -1;
        }
        offset = octets::U32(r + 4);
    }
    return n;
}

// Returns the sections in a new block released through AlliberaSeccions. Null comes back both for
// a version 1.0 package and after a reported failure.
SECCIONS_QXZ *LlegeixSeccionsQXZ(FILE *f, DIRECTORI_QXZ *d)
{
    if (!d || (d->versio_major == 1 && d->versio_menor == 0)) return nullptr;
    const int64_t llargada = LlargadaFitxer(f);
    SECCIONS_QXZ *s = static_cast<SECCIONS_QXZ *>(std::calloc(1, sizeof *s));
    if (!s) {
        MostraErrorMancaMemoria();
        return nullptr;
    }
    // -1 marks a section as absent until its offset has been accepted.
    s->offset_descripcio = s->offset_variables = s->offset_clau_valor = -1;
    bool sense_memoria = false;
    uint32_t offsets[3];
    // The offsets are at 16, 24 and 32. Each is followed by 4 bytes that are skipped here and
    // written as zeros.
    for (int i = 0; i < 3; i++)
        if (!Posiciona(f, 16 + 8 * i) || !LlegeixU32(f, &offsets[i])) goto error;
    // Each section present must at least have room for its 4-byte magic. Reading past the end
    // further on is caught by the reads themselves.
    for (uint32_t o : offsets)
        if (o != SENSE_OFFSET && int64_t(o) + 4 > llargada) {
            MostraTruncat();
            AlliberaSeccions(s);
            return nullptr;
        }

    if (offsets[0] != SENSE_OFFSET) {
        uint8_t m[4];
        uint16_t n;
        if (!Posiciona(f, offsets[0]) || !Llegeix(f, m, 4) || !EsMagic(m) || !LlegeixU16(f, &n)) goto error;
        if (!(s->descripcio = LlegeixText(f, n, &sense_memoria))) goto error;
        s->offset_descripcio = int32_t(offsets[0]);
    }

    if (offsets[1] != SENSE_OFFSET) {
        // Counting moves the file position, so the loop below seeks to each record again, starting
        // from offsets[1].
        int32_t n = CompteVariablesCamiQXZ(f);
        if (n < 0) {
            AlliberaSeccions(s);
            return nullptr;
        }
        // At least one element is requested, because calloc may return null for zero elements and
        // that would look like lack of memory.
        s->variables = static_cast<VARIABLE_CAMI_QXZ *>(std::calloc(size_t(n ? n : 1), sizeof *s->variables));
        if (!s->variables) {
            sense_memoria = true;
            goto error;
        }
        // The count is set as soon as the array exists, so that the error path releases the texts
        // read so far.
        s->n_variables = uint32_t(n);
        s->offset_variables = int32_t(offsets[1]);
        uint32_t offset = offsets[1];
        for (int32_t i = 0; i < n && offset != SENSE_OFFSET; i++) {
            VARIABLE_CAMI_QXZ &v = s->variables[i];
            uint8_t r[18];
            if (!Posiciona(f, offset) || !Llegeix(f, r, sizeof r) || !EsMagic(r)) goto error;
            v.seguent = int32_t(octets::U32(r + 4));
            // The record goes on with k candidate lengths, then the name, the description and the
            // candidates, all without separators. The reads must follow that order, since nothing
            // seeks between them.
            uint16_t llarg_nom = octets::U16(r + 12), llarg_descripcio = octets::U16(r + 14), k = octets::U16(r + 16);
            std::vector<uint16_t> llargades(k);
            for (uint16_t j = 0; j < k; j++)
                if (!LlegeixU16(f, &llargades[j])) goto error;
            if (!(v.nom = LlegeixText(f, llarg_nom, &sense_memoria))) goto error;
            if (!(v.descripcio = LlegeixText(f, llarg_descripcio, &sense_memoria))) goto error;
            // The chosen folder is not in the package. It starts as an empty text in a buffer of
            // MIDA_CAMI bytes.
            v.directori_triat = static_cast<char *>(std::calloc(1, MIDA_CAMI));
            if (k) v.candidats = static_cast<char **>(std::calloc(k, sizeof *v.candidats));
            if (!v.directori_triat || (k && !v.candidats)) {
                sense_memoria = true;
                goto error;
            }
            // Set only once the pointer array exists. Candidates not yet read are null, which the
            // release accepts.
            v.n_candidats = k;
            for (uint16_t j = 0; j < k; j++)
                if (!(v.candidats[j] = LlegeixText(f, llargades[j], &sense_memoria))) goto error;
            offset = uint32_t(v.seguent);
        }
    }

    if (offsets[2] != SENSE_OFFSET) {
        uint8_t r[18];
        if (!Posiciona(f, offsets[2]) || !Llegeix(f, r, sizeof r) || !EsMagic(r)) goto error;
        s->offset_clau_valor = int32_t(offsets[2]);
        s->data_clau_valor = octets::U32(r + 4);
        s->primer_nombre = octets::U32(r + 8);
        s->segon_nombre = octets::U32(r + 12);
        uint16_t p = octets::U16(r + 16);
        if (p) {
            s->parells = static_cast<PARELL_CLAU_VALOR_QXZ *>(std::calloc(p, sizeof *s->parells));
            if (!s->parells) {
                sense_memoria = true;
                goto error;
            }
            s->n_parells = p;
            // Each pair has two 16-bit lengths, for the key and the value. All the lengths come
            // first, so three pairs take 12 bytes before the first text.
            std::string llargades(size_t(p) * 4, '\0');
            if (!Llegeix(f, llargades.data(), llargades.size())) goto error;
            const uint8_t *l = reinterpret_cast<const uint8_t *>(llargades.data());
            for (uint16_t j = 0; j < p; j++) {
                // The texts alternate between key and value in the same order as the lengths, at 4
                // * j and 4 * j + 2.
                if (!(s->parells[j].clau = LlegeixText(f, octets::U16(l + 4 * j), &sense_memoria))) goto error;
                if (!(s->parells[j].valor = LlegeixText(f, octets::U16(l + 4 * j + 2), &sense_memoria))) goto error;
            }
        }
    }
    return s;

error:
    if (sense_memoria) MostraErrorMancaMemoria();
    else MostraError(89);
    AlliberaSeccions(s);
    return nullptr;
}

DIRECTORI_QXZ *LlegeixDirectoriQXZ(FILE *f)
{
    DIRECTORI_QXZ *d = LlegeixCapcaleraQXZ(f);
    if (!d) return nullptr;
    // A newer major version is refused before anything past the header is interpreted.
    if (d->versio_major > 4) {
        std::string t = Text(545, 0);
        t += "\n";
        t += Text(547, 1);
        MostraMissatgeError(t.c_str());
        AlliberaDirectoriQXZ(d);
        return nullptr;
    }
    // Version 4.2 and later within major 4 are read only if the user agrees; the second button,
    // No, is the default.
    if (d->versio_major == 4 && d->versio_menor >= 2) {
        std::string t = Text(546, 0);
        t += "\n";
        t += Text(510, 1);
        if (MostraCaixaMissatge(GetActiveWindow(), t.c_str(), DonaBannerPrograma(),
                                MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2, IDYES) != IDYES) {
            AlliberaDirectoriQXZ(d);
            return nullptr;
        }
    }
    if (!Posiciona(f, 8) || !LlegeixU32(f, &d->offset_directori)) {
        MostraError(89);
        AlliberaDirectoriQXZ(d);
        return nullptr;
    }
    // The chain is counted and then read from the same window of the file.
    FinestraQXZ w(f, LlargadaFitxer(f));
    int32_t n = CompteEntrades(w);
    if (n < 0) {
        AlliberaDirectoriQXZ(d);
        return nullptr;
    }
    if (n == 0) return d;

    const int64_t llargada = w.Llargada();
    d->entrades = static_cast<ENTRADA_QXZ *>(std::calloc(size_t(n), sizeof *d->entrades));
    if (!d->entrades) {
        MostraErrorMancaMemoria();
        AlliberaDirectoriQXZ(d);
        return nullptr;
    }
    // Set together with the array, so that AlliberaDirectoriQXZ covers each slot even if reading
    // stops at the first.
    d->capacitat = uint32_t(n);
    bool sense_memoria = false;
    uint32_t offset = d->offset_directori;
    for (int32_t i = 0; i < n && offset != SENSE_OFFSET; i++) {
        ENTRADA_QXZ &e = d->entrades[i];
        // r points into the window, and LlegeixText may refill it. All fixed fields, lengths
        // included, must therefore be taken before the name is read.
        const uint8_t *r = w.Dades(offset, MIDA_REGISTRE_ENTRADA);
        int64_t pos = int64_t(offset) + MIDA_REGISTRE_ENTRADA;
        if (!r || !EsMagic(r)) goto error;
        e.seguent = int32_t(octets::U32(r + 4));
        e.offset_dades = octets::U32(r + 12);
        e.data = int32_t(octets::U32(r + 20));
        e.hora = r[24];
        e.minut = r[25];
        e.segons_2 = r[26];
        e.atributs = r[27];
        e.metode = r[28];
        e.arrel = r[29];
        e.tipus_ubicacio = r[30];
        e.crc32 = octets::U32(r + 32);
        e.mida_comprimida = int32_t(octets::U32(r + 36));
        e.mida = int32_t(octets::U32(r + 44));
        uint16_t llarg_nom = octets::U16(r + 52), llarg_comentari = octets::U16(r + 54);
        e.llargada_extra = int32_t(octets::U32(r + 56));
        // Checked before the allocation, so a damaged length cannot ask for more memory than the
        // file has bytes.
        if (e.llargada_extra < 0 || e.llargada_extra > llargada) goto error;
        if (!(e.cami_paquet = LlegeixText(w, pos, llarg_nom, &sense_memoria))) goto error;
        pos += llarg_nom;
        // Until a destination is chosen, the disk path is the package path itself, shared and not
        // copied.
        e.cami_disc = e.cami_paquet;
        d->n_entrades = uint32_t(i + 1);
        if (llarg_comentari) {
            // Unlike the name, the comment is kept byte for byte without a code page conversion,
            // and EscriuEntrada writes it back the same way.
            e.comentari = static_cast<char *>(std::malloc(size_t(llarg_comentari) + 1));
            if (!e.comentari) {
                sense_memoria = true;
                goto error;
            }
            const uint8_t *c = w.Dades(pos, llarg_comentari);
            if (!c) goto error;
            std::memcpy(e.comentari, c, llarg_comentari);
            e.comentari[llarg_comentari] = 0;
            pos += llarg_comentari;
        }
        if (e.llargada_extra) {
            e.extra = static_cast<uint8_t *>(std::malloc(size_t(e.llargada_extra)));
            if (!e.extra) {
                sense_memoria = true;
                goto error;
            }
            const uint8_t *x = w.Dades(pos, size_t(e.llargada_extra));
            if (!x) goto error;
            std::memcpy(e.extra, x, size_t(e.llargada_extra));
        }
        offset = uint32_t(e.seguent);
    }
    // A failure in the sections has been reported by then and leaves seccions null; the entries
    // are still returned.
    d->seccions = LlegeixSeccionsQXZ(f, d);
    return d;

error:
    if (sense_memoria) MostraErrorMancaMemoria();
    else MostraError(89);
    AlliberaDirectoriQXZ(d);
    return nullptr;
}

// ---- Writing ----

namespace {

// Writes one record at the current position. Its length must agree with MidaRegistre, from which
// the next offsets are worked out.
bool EscriuEntrada(FILE *f, const ENTRADA_QXZ &e, const char *magic, int32_t seguent)
{
    std::string nom = TextOEM(e.cami_paquet);
    size_t llarg_comentari = e.comentari ? std::min<size_t>(std::strlen(e.comentari), 0xFFFF) : 0;
    uint32_t llarg_extra = e.extra && e.llargada_extra > 0 ? uint32_t(e.llargada_extra) : 0;
    // Starts as zeros, so the bytes that no field covers, such as the one after the three magic
    // letters, go out as 0.
    uint8_t r[MIDA_REGISTRE_ENTRADA] = {};
    std::memcpy(r, magic, 3);
    auto posa32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; i++) r[at + i] = uint8_t(v >> (8 * i));
    };
    posa32(4, uint32_t(seguent));
    posa32(12, e.offset_dades);
    posa32(20, uint32_t(e.data));
    r[24] = e.hora;
    r[25] = e.minut;
    r[26] = e.segons_2;
    r[27] = e.atributs;
    r[28] = e.metode;
    r[29] = e.arrel;
    r[30] = e.tipus_ubicacio;
    posa32(32, e.crc32);
    posa32(36, uint32_t(e.mida_comprimida));
    posa32(44, uint32_t(e.mida));
    r[52] = uint8_t(nom.size());
    r[53] = uint8_t(nom.size() >> 8);
    r[54] = uint8_t(llarg_comentari);
    r[55] = uint8_t(llarg_comentari >> 8);
    posa32(56, llarg_extra);
    // Missing comments and extras have length 0, and Escriu returns before it touches their null
    // pointers.
    return Escriu(f, r, sizeof r) && Escriu(f, nom.data(), nom.size()) && Escriu(f, e.comentari, llarg_comentari) &&
           Escriu(f, e.extra, llarg_extra);
}

// Gives the size EscriuEntrada will write, using the same limits. A name of 11 bytes with no
// comment or extra takes 71, so a record at 1000 is followed by one at 1071. A change to either
// function needs the same change in the other.
int64_t MidaRegistre(const ENTRADA_QXZ &e)
{
    size_t nom = e.cami_paquet ? std::min<size_t>(std::strlen(e.cami_paquet), 0xFFFF) : 0;
    size_t comentari = e.comentari ? std::min<size_t>(std::strlen(e.comentari), 0xFFFF) : 0;
    size_t extra = e.extra && e.llargada_extra > 0 ? size_t(e.llargada_extra) : 0;
    return MIDA_REGISTRE_ENTRADA + int64_t(nom + comentari + extra);
}

bool EscriuTextAmbLlargada(FILE *f, const char *text)
{
    std::string t = TextOEM(text);
    return EscriuU16(f, uint16_t(t.size())) && Escriu(f, t.data(), t.size());
}

// Writes the sections present at the current position, each aligned to 8, and returns their
// offsets for the header. It also updates the offsets, the date and the links held in s.
bool EscriuSeccions(FILE *f, SECCIONS_QXZ *s, uint32_t offsets[3])
{
    static const char magic[4] = {'Q', 'X', 'z', 0};
    offsets[0] = offsets[1] = offsets[2] = SENSE_OFFSET;
    if (s->descripcio) {
        if (!Alinea8(f)) return false;
        offsets[0] = uint32_t(_ftelli64(f));
        if (!Escriu(f, magic, 4) || !EscriuTextAmbLlargada(f, s->descripcio)) return false;
    }
    if (s->n_variables && s->variables) {
        for (uint32_t i = 0; i < s->n_variables; i++) {
            VARIABLE_CAMI_QXZ &v = s->variables[i];
            if (!Alinea8(f)) return false;
            int64_t inici = _ftelli64(f);
            if (i == 0) offsets[1] = uint32_t(inici);
            std::string nom = TextOEM(v.nom), descripcio = TextOEM(v.descripcio);
            uint32_t k = std::min<uint32_t>(v.candidats ? v.n_candidats : 0, 0xFFFF);
            std::vector<std::string> candidats;
            for (uint32_t j = 0; j < k; j++) candidats.push_back(TextOEM(v.candidats[j]));
            int64_t fi = int64_t(inici) + 18 + 2 * int64_t(k) + int64_t(nom.size() + descripcio.size());
            for (const auto &c : candidats) fi += int64_t(c.size());
            // The next record's place is predicted here and must match the padding that Alinea8
            // adds. A record from 1000 to 1053 gives 1060 / 8 * 8 = 1056, and Alinea8 writes 3
            // zeros after 1053. The last record gets -1.
            int32_t seguent = i + 1 < s->n_variables ? int32_t((fi + 7) / 8 * 8) : -1;
            v.seguent = seguent;
            if (!Escriu(f, magic, 4) || !EscriuU32(f, uint32_t(seguent)) || !EscriuU32(f, 0) ||
                !EscriuU16(f, uint16_t(nom.size())) || !EscriuU16(f, uint16_t(descripcio.size())) ||
                !EscriuU16(f, uint16_t(k)))
                return false;
            for (const auto &c : candidats)
                if (!EscriuU16(f, uint16_t(c.size()))) return false;
            if (!Escriu(f, nom.data(), nom.size()) || !Escriu(f, descripcio.data(), descripcio.size())) return false;
            for (const auto &c : candidats)
                if (!Escriu(f, c.data(), c.size())) return false;
        }
    }
    // Either number alone is enough to have this section written, with a pair count of 0.
    if ((s->n_parells && s->parells) || s->primer_nombre || s->segon_nombre) {
        if (!Alinea8(f)) return false;
        offsets[2] = uint32_t(_ftelli64(f));
        // The section is stamped with today's date on each write, replacing the one that was read.
        s->data_clau_valor = uint32_t(DonaDataAvuiEnter());
        uint32_t p = s->parells ? std::min<uint32_t>(s->n_parells, 0xFFFF) : 0;
        // Key and value alternate, so the lengths and then the texts go out in the order
        // LlegeixSeccionsQXZ expects.
        std::vector<std::string> textos;
        for (uint32_t j = 0; j < p; j++) {
            textos.push_back(TextOEM(s->parells[j].clau));
            textos.push_back(TextOEM(s->parells[j].valor));
        }
        if (!Escriu(f, magic, 4) || !EscriuU32(f, s->data_clau_valor) || !EscriuU32(f, s->primer_nombre) ||
            !EscriuU32(f, s->segon_nombre) || !EscriuU16(f, uint16_t(p)))
            return false;
        for (const auto &t : textos)
            if (!EscriuU16(f, uint16_t(t.size()))) return false;
        for (const auto &t : textos)
            if (!Escriu(f, t.data(), t.size())) return false;
    }
    // An absent section becomes -1 here, the same value the reader uses.
    s->offset_descripcio = int32_t(offsets[0]);
    s->offset_variables = int32_t(offsets[1]);
    s->offset_clau_valor = int32_t(offsets[2]);
    return true;
}

} // namespace

// Writes the entry chain at the end of the file, then the sections, and fills in the header at the
// start. The members' data must already be in the file. The caller keeps f open and closes it.
int EscriuDirectoriQXZ(FILE *f, DIRECTORI_QXZ *d)
{
    const char *magic = d->versio_major == 4 ? "QXz" : "QXZ";
    uint32_t offset = SENSE_OFFSET;
    bool correcte = true;
    if (d->n_entrades) {
        correcte = _fseeki64(f, 0, SEEK_END) == 0;
        int64_t pos = _ftelli64(f);
        // The offset must fit in 32 bits and differ from SENSE_OFFSET, which would read as an
        // empty directory.
        correcte = correcte && pos >= 0 && pos < int64_t(SENSE_OFFSET);
        offset = uint32_t(pos);
    }
    if (correcte) {
        char capcalera[16];
        std::snprintf(capcalera, sizeof capcalera, "%3.3s%2d.%1d", magic, d->versio_major % 100, d->versio_menor % 10);
        // The text is exactly 7 characters, as in "QXz 4.0", so the variant takes the place of the
        // terminator. The remainders keep each number within its width.
        capcalera[7] = char(d->variant);
        correcte = _fseeki64(f, 0, SEEK_SET) == 0 && Escriu(f, capcalera, 8) && EscriuU32(f, offset) && EscriuU32(f, 0);
    }
    d->offset_directori = offset;
    if (correcte && d->n_entrades) {
        int64_t pos = offset;
        correcte = Posiciona(f, pos);
        for (uint32_t i = 0; correcte && i < d->n_entrades; i++) {
            ENTRADA_QXZ &e = d->entrades[i];
            int64_t seguent = pos + MidaRegistre(e);
            // The last record gets -1, which is SENSE_OFFSET in the file and ends the chain.
            e.seguent = i + 1 < d->n_entrades ? int32_t(uint32_t(seguent)) : -1;
            correcte = EscriuEntrada(f, e, magic, e.seguent);
            pos = seguent;
        }
    } else if (correcte) {
        // With no entries, whatever follows starts after the 40 header bytes: 8 of magic and
        // version, 4 of offset, 4 zeros and three section slots of 8.
        correcte = Posiciona(f, 40);
    }
    if (correcte && d->versio_major >= 4) {
        // Without sections the three slots are still written, as absent, so they never hold
        // leftover bytes.
        uint32_t offsets[3] = {SENSE_OFFSET, SENSE_OFFSET, SENSE_OFFSET};
        if (d->seccions) correcte = EscriuSeccions(f, d->seccions, offsets);
        if (correcte) {
            // The slots are filled last because the offsets are known only after the sections have
            // been written.
            correcte = Posiciona(f, 16);
            for (int i = 0; correcte && i < 3; i++) correcte = EscriuU32(f, offsets[i]) && EscriuU32(f, 0);
        }
    }
    // Forces buffered data out, so that a full disk is reported here and not lost at the close.
    if (correcte) correcte = std::fflush(f) == 0;
    if (!correcte) {
        MostraError(90);
        return 1;
    }
    return 0;
}

// Packs one file from disk at the package's current position and fills in the entry. Returns 1
// when the file is left out because it cannot be read or is too large, and 2 when compression
// fails.
int AfegeixFitxerQXZ(ENTRADA_QXZ *e, FILE *paquet, int nivell, PROGRES_DESCOMPRESSIO *progres,
                     FUNCIO_PROGRES_QXZ funcio_progres)
{
    // The profile cache may hold changes of maps, REL and data-source files not yet on disk.
    if (EsFitxerDelCauQxz(e->cami_disc)) EscriuCadenaINI(nullptr, nullptr, nullptr, e->cami_disc);

    FILE *font = AccesFitxer(e->cami_disc, 4) == 0 ? ObreFitxer(e->cami_disc, "rb") : nullptr;
    int64_t mida = font ? LlargadaFitxer(font) : -1;
    // Sizes are signed 32-bit in a package: a larger file cannot be a member.
    if (!font || mida < 0 || mida > INT32_MAX || _fseeki64(font, 0, SEEK_SET) != 0) {
        if (font) std::fclose(font);
        MostraFitxerIgnoratQXZ(e->cami_disc);
        return 1;
    }
    e->mida = int32_t(mida);
    if (funcio_progres) funcio_progres(e->cami_paquet, 0, e->mida, progres);
    // Noted before compression, while the package stands at the first byte of the new member.
    e->offset_dades = uint32_t(_ftelli64(paquet));
    // A missing date is reported but does not stop the addition; the member is then stored with
    // date 0.
    if (LlegeixDataIAtributsEntradaQXZ(e) != 0) {
        std::string t = e->cami_disc;
        t += " -> ";
        t += Text(92);
        MostraMissatgeError(t.c_str());
    }
    e->metode = METODE_QXZ_DEFLATE;
    // EscriuEntrada writes extra bytes only for a positive length, so the new member carries none.
    e->llargada_extra = 0;
    int32_t comprimits = ComprimeixDeflate(font, paquet, nivell, e->mida, progres, funcio_progres);
    std::fclose(font);
    if (comprimits <= 0) return 2;
    e->mida_comprimida = comprimits;
    e->crc32 = ActualitzaCRC32("", 0);
    ProgresFinalAfegit(e, progres, funcio_progres);
    return 0;
}

// With a null font the file comes from disk. Otherwise the packed bytes are copied from the other
// package as they are, so nivell plays no part and the method, sizes and CRC must come from font.
int AfegeixEntradaDePaquetQXZ(ENTRADA_QXZ *e, FILE *paquet, int nivell, const ENTRADA_QXZ *font, FILE *paquet_font,
                              PROGRES_DESCOMPRESSIO *progres, FUNCIO_PROGRES_QXZ funcio_progres)
{
    if (!font) return AfegeixFitxerQXZ(e, paquet, nivell, progres, funcio_progres);
    e->mida = font->mida;
    if (funcio_progres) funcio_progres(e->cami_paquet, 0, e->mida, progres);
    // The source has to stand at the member's first packed byte, since the copy reads from the
    // current position.
    if (!Posiciona(paquet_font, font->offset_dades)) {
        MostraErrorAmb(20, font->cami_disc);
        return 2;
    }
    e->offset_dades = uint32_t(_ftelli64(paquet));
    e->data = font->data;
    e->hora = font->hora;
    e->minut = font->minut;
    e->segons_2 = font->segons_2;
    e->atributs = font->atributs;
    e->metode = font->metode;
    e->llargada_extra = 0;
    int32_t copiats = CopiaDadesAmbCRC(paquet_font, paquet, font->mida_comprimida, progres, funcio_progres);
    // A short copy would be a damaged member.
    if (copiats < 0 || copiats != font->mida_comprimida) {
        if (funcio_progres) funcio_progres("*", e->mida, e->mida, progres);
        return 2;
    }
    e->mida_comprimida = font->mida_comprimida;
    e->crc32 = font->crc32;
    ProgresFinalAfegit(e, progres, funcio_progres);
    return 0;
}

// Merges packages into a new one, copying the packed data unchanged. An input that cannot be
// opened or read is reported and skipped without making the result 1; a failure while copying or
// writing ends the merge with 1.
int FusionaPaquetsQXZ(const char *sortida, const char *const *entrades, int n_entrades)
{
    DIRECTORI_QXZ *d = static_cast<DIRECTORI_QXZ *>(std::calloc(1, sizeof *d));
    ENTRADA_QXZ *espai = static_cast<ENTRADA_QXZ *>(std::calloc(25, sizeof *espai));
    if (!d || !espai) {
        // The two blocks are not joined yet, so each is freed on its own; either may be null.
        std::free(d);
        std::free(espai);
        MostraErrorMancaMemoria();
        return 1;
    }
    // The result is version 4.0 whatever the inputs were. Its seccions stays null, so the section
    // offsets are written as absent.
    d->versio_major = 4;
    d->entrades = espai;
    d->capacitat = 25;

    FILE *f = ObreFitxer(sortida, "wb");
    if (!f) {
        MostraErrorAmb(51, sortida);
        AlliberaDirectoriQXZ(d);
        return 1;
    }
    // Leaves room for the 40 header bytes that EscriuDirectoriQXZ fills in at the end; the
    // members' data starts here.
    if (!Posiciona(f, 40)) {
        MostraErrorAmb(40, sortida);
        std::fclose(f);
        AlliberaDirectoriQXZ(d);
        return 1;
    }
    int resultat = 0;
    for (int i = 0; i < n_entrades && resultat == 0; i++) {
        FILE *in = ObreFitxer(entrades[i], "rb");
        if (!in) {
            MostraErrorAmb(3, entrades[i]);
            continue;
        }
        DIRECTORI_QXZ *font = LlegeixDirectoriQXZ(in);
        if (!font) {
            std::fclose(in);
            continue;
        }
        // The variant bits of all inputs read are combined.
        d->variant |= font->variant;
        if (d->n_entrades + font->n_entrades > d->capacitat) {
            // Makes room for the whole input plus 15 spare slots. With 20 entries held and 10
            // coming, 30 exceeds 25 and the array grows to 45. Possible duplicates are counted
            // too, so the loop below needs no further check.
            uint32_t nova = d->n_entrades + font->n_entrades + 15;
            auto *e = static_cast<ENTRADA_QXZ *>(std::realloc(d->entrades, size_t(nova) * sizeof(ENTRADA_QXZ)));
            if (!e) {
                MostraErrorMancaMemoria();
                resultat = 1;
            } else {
                // The added slots must be zero, because AlliberaDirectoriQXZ releases the whole
                // capacity.
                std::memset(e + d->capacitat, 0, size_t(nova - d->capacitat) * sizeof *e);
                d->entrades = e;
                d->capacitat = nova;
            }
        }
        for (uint32_t j = 0; j < font->n_entrades && resultat == 0; j++) {
            const ENTRADA_QXZ &fe = font->entrades[j];
            bool repetit = false;
            // The first member with a name wins, in the order of the inputs. Members already taken
            // from the same input count as well, and case is ignored.
            for (uint32_t k = 0; k < d->n_entrades && !repetit; k++)
                repetit = MateixNomQxz(d->entrades[k].cami_paquet, fe.cami_paquet);
            if (repetit) continue;
            ENTRADA_QXZ &e = d->entrades[d->n_entrades];
            if (CopiaEntradaQXZ(&e, &fe) != 0) {
                // n_entrades has not been raised, but the slot lies within the capacity. Its
                // pointers are cleared here, so the final release finds nothing left to free.
                AlliberaEntradaQXZ(&e);
                resultat = 1;
                break;
            }
            d->n_entrades++;
            if (!Posiciona(in, fe.offset_dades)) {
                MostraErrorAmb(20, fe.cami_paquet);
                resultat = 1;
                break;
            }
            int64_t pos = _ftelli64(f);
            // The copied entry still holds its offset in the source package, which has to be
            // replaced by the place in the new one.
            e.offset_dades = uint32_t(pos);
            int32_t copiats = CopiaDadesAmbCRC(in, f, fe.mida_comprimida, nullptr, nullptr);
            // A short copy would leave an entry pointing at incomplete data, so it ends the merge
            // and the directory is not written.
            if (copiats < 0 || copiats != fe.mida_comprimida) resultat = 1;
        }
        AlliberaDirectoriQXZ(font);
        std::fclose(in);
    }
    if (resultat == 0 && EscriuDirectoriQXZ(f, d) != 0) resultat = 1;
    std::fclose(f);
    AlliberaDirectoriQXZ(d);
    return resultat;
}
