// The header shared by the four element files and the element records that follow it: encoded and decoded
// field by field, and read with every count checked against the file's length first.
#include "geometry/elements_vector.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "general/cadenes.h"
#include "general/copiafit.h"
#include "general/fitxer.h"
#include "general/fitxmem.h"
#include "general/missatge.h"
#include "geometry/elements_vector_bytes.h"
#include "geometry/env.h"

using namespace libtop;

// Converts the header and the records of the element files between memory and their byte layout,
// and reads whole tables of them into new arrays. Each Codifica routine has a reader that uses the
// same byte positions, so both sides must change together. The table readers share
// LlegeixRegistres, which checks the count against the file's length, reads in blocks and decodes
// record by record. In a polygon file the order is header, arc sides, polygon records and arc
// lists, and the start of each part follows from the counts of arcs and polygons.
void libtop::DescodificaEnvolupant(ENVOLUPANT *e, const uint8_t *p)
{
    e->MinX = F64(p);
    e->MaxX = F64(p + 8);
    e->MinY = F64(p + 16);
    e->MaxY = F64(p + 24);
}

namespace {

// The three upper-case letters of a type text or extension, skipping one leading dot; "" when absent.
std::string TresLletres(const char *text)
{
    std::string s;
    if (!text) return s;
    if (*text == '.') text++;
    // The cast matters because toupper is undefined for negative char values. A shorter text gives
    // fewer letters: ".pnt" becomes "PNT", but "ab" only "AB".
    for (int i = 0; i < 3 && text[i]; i++) s += (char)toupper((unsigned char)text[i]);
    return s;
}

// "ENV": the envelope index of a list of files shares the header of the element files.
bool EsTipusVector(const std::string &t)
{
    return t == "PNT" || t == "ARC" || t == "NOD" || t == "POL" || t == "ENV";
}

void CodificaCapcalera(uint8_t *h, const CAPCALERA_VECTOR *c)
{
    // Zeroing first gives a defined value to the bytes no field covers, and to the type letters
    // when the type is shorter than three.
    memset(h, 0, MIDA_CAPCALERA_VECTOR);
    std::string t = TresLletres(c->tipus);
    memcpy(h, t.c_str(), t.size());
    char versio[16];
    // Right-aligned in four characters, so the dot falls at byte 5, where LlegeixCapcaleraVector
    // looks for it: 1.1 is stored as " 1.1" and 12.3 as "12.3". The writers refuse versions above
    // 99.9, which would not fit.
    snprintf(versio, sizeof versio, "%4s", (std::to_string(c->VersioMajor) + "." + std::to_string(c->VersioMinor)).c_str());
    memcpy(h + 3, versio, 4);
    h[7] = c->flags;
    PosaF64(h + 8, c->envolupant.MinX);
    PosaF64(h + 16, c->envolupant.MaxX);
    PosaF64(h + 24, c->envolupant.MinY);
    PosaF64(h + 32, c->envolupant.MaxY);
    PosaU32(h + 40, c->nElements);
}

// The length of an open stream, or -1.
int64_t MidaLibTop(FILE *f) { return f ? DonaMidaFitxerObert(f) : -1; }

void ErrorLectura(const char *nom_fitxer, bool mostra)
{
    if (!mostra) return;
    if (nom_fitxer)
        MostraMissatgeErrorId(20, nom_fitxer);
    else
        MostraMissatgeErrorId(101);
}

// Reads n records of `mida` bytes from `offset`, checked against the file's length first, decoding each
// into the new array.
template <class T, class Descodifica>
T *LlegeixRegistres(FILE *f, uint32_t n, uint64_t offset, size_t mida, const char *nom_fitxer, bool mostra,
                    Descodifica descodifica)
{
    int64_t llargada = MidaLibTop(f);
    // Dividing the room left avoids the overflow that n * mida could suffer, and the earlier tests
    // keep the subtraction from wrapping. With 1000 bytes, an offset of 100 and records of 56, 16
    // fit and n = 17 is refused before any memory is requested for it.
    if (llargada < 0 || (uint64_t)llargada < offset || ((uint64_t)llargada - offset) / mida < n) {
        ErrorLectura(nom_fitxer, mostra);
        return nullptr;
    }
    // An empty table still gets an array, so null can only mean failure. The caller frees the
    // result.
    T *registres = (T *)calloc(n ? n : 1, sizeof(T));
    if (!registres) {
        if (mostra) MostraErrorMancaMemoria();
        return nullptr;
    }
    if (_fseeki64(f, (int64_t)offset, SEEK_SET) != 0) {
        free(registres);
        ErrorLectura(nom_fitxer, mostra);
        return nullptr;
    }
    const uint32_t per_bloc = 4096;
    std::vector<uint8_t> bloc(per_bloc * mida);
    // 10000 records are read as 4096, 4096 and 1808. A short read discards the whole array, so a
    // partly filled table is not returned.
    for (uint32_t i = 0; i < n;) {
        uint32_t k = n - i < per_bloc ? n - i : per_bloc;
        if (fread(bloc.data(), mida, k, f) != k) {
            free(registres);
            ErrorLectura(nom_fitxer, mostra);
            return nullptr;
        }
        for (uint32_t j = 0; j < k; j++) descodifica(&registres[i + j], bloc.data() + j * mida);
        i += k;
    }
    return registres;
}

// The order is both X limits and then both Y limits, as DescodificaEnvolupant expects.
void CodificaEnvolupant(uint8_t *p, const ENVOLUPANT *e)
{
    PosaF64(p, e->MinX);
    PosaF64(p + 8, e->MaxX);
    PosaF64(p + 16, e->MinY);
    PosaF64(p + 24, e->MaxY);
}

} // namespace

// A new header has version 1.1, no type, no flags and no elements; the caller sets the type before
// writing it.
CAPCALERA_VECTOR *InicialitzaCapcaleraVector(CAPCALERA_VECTOR *c)
{
    memset(c, 0, sizeof *c);
    InicialitzaEnvolupant(&c->envolupant);
    c->VersioMajor = 1;
    c->VersioMinor = 1;
    return c;
}

int EscriuCapcaleraVector(FILE *f, const CAPCALERA_VECTOR *c)
{
    // Returns 1 for a version that does not fit its four characters, before the file is touched,
    // and 2 when the header cannot be written.
    if (c->VersioMajor > 99 || c->VersioMinor > 9) return 1;
    uint8_t h[MIDA_CAPCALERA_VECTOR];
    CodificaCapcalera(h, c);
    // The header goes at the start wherever the stream was, and on success the stream is left just
    // behind it. It can thus be rewritten at the end, once the element count is known.
    if (!f || _fseeki64(f, 0, SEEK_SET) != 0 || fwrite(h, 1, sizeof h, f) != sizeof h) return 2;
    return 0;
}

int EscriuCapcaleraVectorMemoria(FITXER_MEMORIA *fm, const CAPCALERA_VECTOR *c)
{
    if (c->VersioMajor > 99 || c->VersioMinor > 9) return 1;
    uint8_t h[MIDA_CAPCALERA_VECTOR];
    CodificaCapcalera(h, c);
    // The same checks and results as EscriuCapcaleraVector, with one item of the header's size
    // written to the memory file.
    if (!fm || PosicionaFitxerMemoria(fm, 0, SEEK_SET) != 0 || EscriuFitxerMemoria(h, sizeof h, 1, fm) != 1) return 2;
    return 0;
}

// Returns 0 when done, 1 for an extension of no known type, 2 for an unreadable start or another
// type, 3 for a bad version and 4 for a header cut short. Results 1 and 4 show no message. From
// the type check on, c is filled step by step, so after 3 or 4 it holds only part of the header.
int LlegeixCapcaleraVector(FILE *f, const char *extensio, CAPCALERA_VECTOR *c)
{
    std::string esperat = TresLletres(extensio);
    if (!EsTipusVector(esperat)) return 1;
    uint8_t h[MIDA_CAPCALERA_VECTOR];
    // Only the first eight bytes are read at first, so that a wrong type or version is reported as
    // such even in a file shorter than a header.
    if (!f || _fseeki64(f, 0, SEEK_SET) != 0 || fread(h, 1, 8, f) != 8) {
        MostraMissatgeErrorId(19);
        return 2;
    }
    if (memcmp(h, esperat.c_str(), 3) != 0) {
        MostraMissatgeErrorId(166);
        return 2;
    }
    // At this point esperat has exactly three letters, so the fourth byte copied is its
    // terminator.
    memcpy(c->tipus, esperat.c_str(), 4);
    c->tipus[4] = 0;
    // The version: a number of 1 to 99 (blanks before it), a dot at byte 5, one digit at byte 6.
    int major = 0, k = 3, xifres = 0;
    while (k < 5 && h[k] == ' ') k++;
    // The digits must run up to the dot: " 1.1" gives major 1 with k at 5, whereas "1 .1" stops at
    // k = 4 and is refused.
    for (; k < 5 && isdigit(h[k]); k++, xifres++) major = major * 10 + (h[k] - '0');
    if (xifres == 0 || k != 5 || major < 1 || major > 99 || h[5] != '.' || !isdigit(h[6])) {
        MostraMissatgeErrorId(167);
        return 3;
    }
    c->VersioMajor = (uint8_t)major;
    c->VersioMinor = (uint8_t)(h[6] - '0');
    c->flags = h[7];
    if (fread(h + 8, 1, MIDA_CAPCALERA_VECTOR - 8, f) != MIDA_CAPCALERA_VECTOR - 8) return 4;
    DescodificaEnvolupant(&c->envolupant, h + 8);
    c->nElements = U32(h + 40);
    return 0;
}

int LlegeixEnvolupantCapcaleraVector(const char *nom_fitxer, FILE *f, ENVOLUPANT *e)
{
    // Holds the stream only when it is opened here, so the caller's stream is not closed, though
    // its position is moved.
    FILE *propi = nullptr;
    if (!f) {
        propi = f = nom_fitxer ? ObreFitxer(nom_fitxer, "rb") : nullptr;
        if (!f) {
            MostraMissatgeErrorId(20, nom_fitxer ? nom_fitxer : "");
            return 1;
        }
    }
    uint8_t b[32];
    // Items of eight bytes are requested, so llegits counts complete doubles. If the file ends
    // early, the remaining limits of e keep their previous values and the result is still 0.
    size_t llegits = _fseeki64(f, 8, SEEK_SET) == 0 ? fread(b, 8, 4, f) : 0;
    double *camps[] = {&e->MinX, &e->MaxX, &e->MinY, &e->MaxY};
    for (size_t i = 0; i < llegits; i++) *camps[i] = F64(b + 8 * i);
    if (propi) fclose(propi);
    return 0;
}

int ClassificaIndicadorsPol(uint8_t flags)
{
    // 0 when neither polygon bit is set; otherwise 1 if the file is also marked as structured and
    // 2 if not.
    if (!(flags & (VEC_POL_GRUPS | VEC_POL_0_AMB_EXTERIOR))) return 0;
    return flags & VEC_ESTRUCTURAT ? 1 : 2;
}

// Element records.

REGISTRE_ARC *InicialitzaRegistreArc(REGISTRE_ARC *arc)
{
    memset(arc, 0, sizeof *arc);
    InicialitzaEnvolupant(&arc->envolupant);
    return arc;
}

REGISTRE_POLIGON *InicialitzaRegistrePoligon(REGISTRE_POLIGON *pol)
{
    memset(pol, 0, sizeof *pol);
    InicialitzaEnvolupant(&pol->envolupant);
    // -1 rather than the 0 left by memset, so that an unset count differs from a count of zero;
    // the field is signed on disk too.
    pol->NArcsExterior = -1;
    return pol;
}

void OmpleRegistrePoligon(REGISTRE_POLIGON *pol, const REGISTRE_POLIGON *envolupant_de, uint32_t n_arcs,
                          int32_t n_arcs_exterior, uint32_t n_polig, uint32_t offset_llista, double perimetre,
                          double area)
{
    // With null or the record itself the present envelope is kept, so it must already be right.
    if (envolupant_de && envolupant_de != pol) pol->envolupant = envolupant_de->envolupant;
    pol->N_ARCS = n_arcs;
    pol->NArcsExterior = n_arcs_exterior;
    pol->N_POLIG = n_polig;
    pol->OffsetLlistaArcs = offset_llista;
    pol->PERIMETRE = perimetre;
    pol->AREA = area;
}

// The fields fill 56 bytes without gaps. Writing them one by one keeps the compiler's padding of
// the structure out of the file.
void CodificaRegistreArc(uint8_t *p, const REGISTRE_ARC *arc)
{
    CodificaEnvolupant(p, &arc->envolupant);
    PosaU32(p + 32, arc->N_VERTEXS);
    PosaU32(p + 36, arc->OffsetPrimerVertex);
    PosaU32(p + 40, arc->NODE_INI);
    PosaU32(p + 44, arc->NODE_FI);
    PosaF64(p + 48, arc->LONG_ARC);
}

void DescodificaRegistreArc(REGISTRE_ARC *arc, const uint8_t *p)
{
    DescodificaEnvolupant(&arc->envolupant, p);
    arc->N_VERTEXS = U32(p + 32);
    arc->OffsetPrimerVertex = U32(p + 36);
    arc->NODE_INI = U32(p + 40);
    arc->NODE_FI = U32(p + 44);
    arc->LONG_ARC = F64(p + 48);
}

void CodificaRegistreNode(uint8_t *p, const REGISTRE_NODE *node)
{
    PosaU16(p, node->ARCS_A_NOD);
    p[2] = node->TIPUS_NODE;
    // Byte 3 is written as zero whatever node->zero holds, while LlegeixNodesVector keeps the byte
    // it finds.
    p[3] = 0;
    PosaU32(p + 4, node->OffsetLlistaArcs);
}

void CodificaCostatsArc(uint8_t *p, const COSTATS_ARC *c)
{
    // The cast to unsigned preserves the bits, so -1 is stored as 0xFFFFFFFF and I32 reads it back
    // as -1.
    PosaU32(p, (uint32_t)c->PolEsquerre);
    PosaU32(p + 4, (uint32_t)c->PolDret);
}

// The layout takes 64 bytes, with the signed NArcsExterior stored through its unsigned bit
// pattern.
void CodificaRegistrePoligon(uint8_t *p, const REGISTRE_POLIGON *pol)
{
    CodificaEnvolupant(p, &pol->envolupant);
    PosaU32(p + 32, pol->N_ARCS);
    PosaU32(p + 36, (uint32_t)pol->NArcsExterior);
    PosaU32(p + 40, pol->N_POLIG);
    PosaU32(p + 44, pol->OffsetLlistaArcs);
    PosaF64(p + 48, pol->PERIMETRE);
    PosaF64(p + 56, pol->AREA);
}

void DescodificaRegistrePoligon(REGISTRE_POLIGON *pol, const uint8_t *p)
{
    DescodificaEnvolupant(&pol->envolupant, p);
    pol->N_ARCS = U32(p + 32);
    pol->NArcsExterior = I32(p + 36);
    pol->N_POLIG = U32(p + 40);
    pol->OffsetLlistaArcs = U32(p + 44);
    pol->PERIMETRE = F64(p + 48);
    pol->AREA = F64(p + 56);
}

void CodificaEntradaLlistaArcs(uint8_t *p, const ENTRADA_LLISTA_ARCS *e)
{
    // Five packed bytes: the arc number starts at byte 1, unaligned, which is why it goes through
    // PosaU32 and U32.
    p[0] = e->flags;
    PosaU32(p + 1, e->arc);
}

void DescodificaEntradaLlistaArcs(ENTRADA_LLISTA_ARCS *e, const uint8_t *p)
{
    e->flags = p[0];
    e->arc = U32(p + 1);
}

REGISTRE_ARC *LlegeixArcsVector(FILE *f, uint32_t n, const char *nom_fitxer, bool mostra)
{
    // Arc records start right behind the header. The array has n decoded records, or is null after
    // a failure that is reported only if mostra is set.
    return LlegeixRegistres<REGISTRE_ARC>(f, n, MIDA_CAPCALERA_VECTOR, MIDA_REGISTRE_ARC, nom_fitxer, mostra,
                                          DescodificaRegistreArc);
}

REGISTRE_NODE *LlegeixNodesVector(FILE *f, uint32_t m, const char *nom_fitxer, bool mostra)
{
    return LlegeixRegistres<REGISTRE_NODE>(f, m, MIDA_CAPCALERA_VECTOR, MIDA_REGISTRE_NODE, nom_fitxer, mostra,
                                           [](REGISTRE_NODE *node, const uint8_t *p) {
                                               node->ARCS_A_NOD = U16(p);
                                               node->TIPUS_NODE = p[2];
                                               node->zero = p[3];
                                               node->OffsetLlistaArcs = U32(p + 4);
                                           });
}

COSTATS_ARC *LlegeixCostatsArcsPol(FILE *f, uint32_t a, const char *nom_fitxer, bool mostra)
{
    // The sides come first in a polygon file, one pair per arc, before the polygon records.
    return LlegeixRegistres<COSTATS_ARC>(f, a, MIDA_CAPCALERA_VECTOR, MIDA_COSTATS_ARC, nom_fitxer, mostra,
                                         [](COSTATS_ARC *c, const uint8_t *p) {
                                             c->PolEsquerre = I32(p);
                                             c->PolDret = I32(p + 4);
                                         });
}

REGISTRE_POLIGON *LlegeixPoligonsVector(FILE *f, uint32_t p, uint32_t a, const char *nom_fitxer, bool mostra)
{
    // The polygon records start after the sides, so a must be the arc count the file was written
    // with; any other value shifts every record. The product is computed in 64 bits to avoid
    // wrapping.
    return LlegeixRegistres<REGISTRE_POLIGON>(
        f, p, MIDA_CAPCALERA_VECTOR + (uint64_t)MIDA_COSTATS_ARC * a, MIDA_REGISTRE_POLIGON, nom_fitxer, mostra,
        DescodificaRegistrePoligon);
}

// N_ARCS must already be set in every record. Returns the size of the lists alone, padding
// included and without the parts before them.
uint64_t AssignaAdrecesLlistesArcs(REGISTRE_POLIGON *pol, uint32_t p, uint32_t a)
{
    uint64_t inici = MIDA_CAPCALERA_VECTOR + (uint64_t)MIDA_COSTATS_ARC * a + (uint64_t)MIDA_REGISTRE_POLIGON * p;
    uint64_t s = 0;
    for (uint32_t i = 0; i < p; i++) {
        // Offsets are 32 bits on disk; the writers stop (message 2033) before a file passes 2^31.
        pol[i].OffsetLlistaArcs = (uint32_t)(inici + s);
        s += (uint64_t)MIDA_ENTRADA_LLISTA_ARCS * pol[i].N_ARCS;
        // Rounds up to a multiple of 8. With five-byte entries, a polygon of 3 arcs takes 15 bytes
        // and the next list starts at inici + 16; 1 arc more makes 21, rounded to 24.
        s = (s + 7) & ~(uint64_t)7;
    }
    return s;
}
