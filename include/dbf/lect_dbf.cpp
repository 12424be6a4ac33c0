// Cell and record access of DBF tables.
#include "dbf/lect_dbf.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dbf/CapcaDBF.h"
#include "dbf/CapcaDBF_intern.h"
#include "dbf/f_dbf.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/codipag.h"
#include "general/copiafit.h"
#include "general/fitxmem.h"
#include "general/memoria.h"
#include "general/missatge.h"
#include "general/stb.h"

namespace {

// Used in the message for a field list that names a field the table does not have, in
// RecorreValorsCamps.
const char kModul[] = "lect_dbf.c";

// True when texts of this code page need no conversion to the internal one.
bool SenseConversio(int codi)
{
    // Only the default hook makes the conversion needless. With any other function in
    // GanxoDBFAANSI every 'C' text goes through it, even from a table in ANSI 1252 or with code 0.
    return GanxoDBFAANSI == ConverteixDBFaANSI && (codi == JOC_CARAC_ANSI1252 || codi == 0);
}

uint64_t PosicioCella(const BDXP *bd_xp, uint32_t registre, uint32_t offset)
{
    // The product is made in 64 bits because a large table passes 4 GB. The offset counts the
    // record's flag byte, so a header of 97 bytes and records of 10 put offset 1 of record 2 at 97
    // + 20 + 1 = 118.
    return (uint64_t)bd_xp->OffsetPrimerRegistre + (uint64_t)registre * bd_xp->BytesPerRegistre + offset;
}

void MostraErrorLectura(const char *nom)
{
    MostraMissatgeError(FormataText("%s (%s)", stb(0, 19, IDIOMA_ACTUAL), nom).c_str());
}

void MostraErrorEscriptura(const char *nom)
{
    MostraMissatgeError(FormataText("%s (%s)", stb(0, 24, IDIOMA_ACTUAL), nom).c_str());
}

// Opens the table's file for one call when it is closed, in the given mode; the destructor closes it and
// restores the mode.
struct ObreDurantLaCrida {
    // A table that is already open is left as it is: obert stays false, so the destructor neither
    // closes it nor touches its mode. Callers must test be before using the file, since a failed
    // opening is reported there.
    BDXP *bd_xp;
    bool obert = false;
    bool be = true;
    char mode[4];
    ObreDurantLaCrida(BDXP *b, const char *mode_crida, bool avisa_no_obert = true) : bd_xp(b)
    {
        // The mode is saved before anything can change it. A failed opening puts it back here,
        // because the destructor returns early when obert is false.
        CopiaCadenaAcotada(mode, b->ModeLectura, sizeof mode);
        if (EsFitxerBDXPObert(b)) return;
        strcpy(b->ModeLectura, mode_crida);
        if (ObreFitxerBDXP_Avis(b, -1, 0) != 0) {
            if (avisa_no_obert) MostraMissatgeErrorId(3, b->NomFitxer);
            strcpy(b->ModeLectura, mode);
            be = false;
            return;
        }
        obert = true;
    }
    ~ObreDurantLaCrida()
    {
        if (!obert) return;
        TancaFitxerBDXP(bd_xp, -1);
        strcpy(bd_xp->ModeLectura, mode);
    }
};

bool LlegeixA(BDXP *bd_xp, uint64_t posicio, void *buffer, size_t n)
{
    // A short read counts as a failure, so a caller never takes a partly filled buffer for a cell
    // or a record.
    return PosicionaFitxerBDXP(bd_xp, posicio) == 0 && LlegeixFitxerBDXP(bd_xp, buffer, n) == n;
}

bool EscriuALectDbf(BDXP *bd_xp, uint64_t posicio, const void *buffer, size_t n)
{
    return PosicionaFitxerBDXP(bd_xp, posicio) == 0 && EscriuFitxerBDXP(bd_xp, buffer, n) == n;
}

} // namespace

// ---- Cells -------------------------------------------------------------------------------------------------

int LlegeixCellaBDXP(BDXP *bd_xp, uint32_t camp, uint32_t registre, char *buffer)
{
    if (camp >= bd_xp->ncamps) {
        MostraMissatgeErrorId(20, bd_xp->NomFitxer);
        return 0;
    }
    const CAMP_BDXP *c = &bd_xp->Camp[camp];
    if (!LlegeixA(bd_xp, PosicioCella(bd_xp, registre, c->BytesAcumulats), buffer, c->BytesPerCamp)) {
        // The buffer needs BytesPerCamp + 1 bytes, and after a failure its content is not to be
        // used.
        MostraMissatgeErrorId(20, bd_xp->NomFitxer);
        return 0;
    }
    // Callers hand a buffer of the width + 1: the terminator keeps the conversion and the caller inside the cell.
    buffer[c->BytesPerCamp] = '\0';
    if (c->tipus == 'C') {
        int codi = DonaJocCaracDeByteDBF(bd_xp->CharSet);
        // The conversion works in place on the buffer, after the terminator is set. Cells of other
        // types are handed over as the bytes of the file.
        if (!SenseConversio(codi)) GanxoDBFAANSI(buffer, codi);
    }
    return 1;
}

int LlegeixCellaBDXPObrint(BDXP *bd_xp, uint32_t camp, uint32_t registre, char *buffer)
{
    ObreDurantLaCrida o(bd_xp, "rb");
    if (!o.be) return 0;
    return LlegeixCellaBDXP(bd_xp, camp, registre, buffer);
}

// Writes the cell in place in the open file and returns 1, or 0 on failure; avisa only decides
// whether a message is shown. The caller's text is not changed, as the cell is built in a separate
// string.
int EscriuCellaBDXP(BDXP *bd_xp, uint32_t camp, uint32_t registre, char *text, int avisa)
{
    if (camp >= bd_xp->ncamps) {
        if (avisa) MostraMissatgeErrorId(68, bd_xp->NomFitxer);
        return 0;
    }
    const CAMP_BDXP *c = &bd_xp->Camp[camp];
    // The cell is always its width: a shorter text is padded rather than read past its end, a longer one
    // cut where no character of the table's code page is split.
    std::string cella;
    if (c->tipus == 'C') {
        int codi = DonaJocCaracDeByteDBF(bd_xp->CharSet);
        // The text is converted first and cut afterwards, because the width of the cell is
        // measured in bytes of the table's code page.
        cella = TextADBF(text, codi);
        cella.resize(TallaTextDBF(cella, c->BytesPerCamp, codi));
    } else {
        // strnlen stops at the width, so a text that fills the cell needs no terminator. The text
        // goes to the left of the cell whatever its type: "12" in a numeric cell of 5 is stored as
        // "12" and three spaces, unlike in EscriuValorCampARegistre.
        cella.assign(text, strnlen(text, c->BytesPerCamp));
    }
    cella.resize(c->BytesPerCamp, ' ');
    bool be = EscriuALectDbf(bd_xp, PosicioCella(bd_xp, registre, c->BytesAcumulats), cella.data(), cella.size());
    if (!be && avisa) MostraMissatgeErrorId(68, bd_xp->NomFitxer);
    return be ? 1 : 0;
}

int EscriuCellaBDXPObrint(BDXP *bd_xp, uint32_t camp, uint32_t registre, char *text)
{
    ObreDurantLaCrida o(bd_xp, "r+b");
    if (!o.be) return 0;
    return EscriuCellaBDXP(bd_xp, camp, registre, text, 1);
}

// Reads a cell as text from the main table (negative propietari) or from the table associated with
// field propietari. In the second case the cell of that field in the main record is the key, the
// key gives the record of the associated table, and camp is a field of that table. Returns 1 with
// an empty text when the key is blank or has no match, and 0 on failure. The buffer must hold the
// width of the cell read + 1.
int LlegeixCellaBDXPText(BDXP *bd_xp, int32_t propietari, uint32_t camp, uint32_t registre, char *buffer)
{
    buffer[0] = '\0';
    if (propietari < 0) {
        if (camp >= bd_xp->ncamps) return 0;
        ObreDurantLaCrida o(bd_xp, "rb");
        if (!o.be) return 0;
        uint32_t w = bd_xp->Camp[camp].BytesPerCamp;
        buffer[w] = '\0';
        if (!LlegeixCellaBDXP(bd_xp, camp, registre, buffer)) {
            buffer[0] = '\0';
            return 0;
        }
        buffer[w] = '\0';
        // A cell without content becomes an empty string, so callers can test the first byte. Any
        // other cell keeps its trailing blanks.
        if (EsCadenaBuida(buffer)) buffer[0] = '\0';
        return 1;
    }
    if ((uint32_t)propietari >= bd_xp->ncamps) return 0;
    CAMP_BDXP *o = &bd_xp->Camp[propietari];
    if (o->visible != CAMP_AMB_FITXER_ASSOCIAT || !o->SubCamp || camp >= o->NSubCamps) return 0;
    std::vector<char> clau(o->BytesPerCamp + 1, '\0');
    // The call with -1 reads the key from the main table and opens that table if needed. A blank
    // key comes back empty, which the next line treats as "no related record" and not as an error.
    if (!LlegeixCellaBDXPText(bd_xp, -1, (uint32_t)propietari, registre, clau.data())) return 0;
    if (clau[0] == '\0') return 1;
    if (!o->PucFerCercaBinariaAssociat) {
        MostraMissatgeError("There is no support for 'PucFerCercaBinaria=0' on function: 'LlegeixCellaDUnIdGrafic_DBF'");
        return 0;
    }
    int32_t r = RegistreOnEsValorRelacional(bd_xp, (uint32_t)propietari, clau.data());
    if (r < 0) return 1;
    CAMP_BDXP *propi = o;
    // A field can use the associated file of another field. The open file and its name are then
    // taken from that field, while the offsets, the sub-fields and the character set still come
    // from o.
    if (o->CampPropietariAssociat >= 0 && (uint32_t)o->CampPropietariAssociat < bd_xp->ncamps)
        propi = &bd_xp->Camp[o->CampPropietariAssociat];
    // Only a file opened by this call is closed by it; one that was already open stays open for
    // its user.
    bool obert_aqui = !propi->FitxerAssociat;
    if (obert_aqui && ObreFitxerBDXP_Avis(bd_xp, propietari, ModeAvisosBD == 1) != 0) return 0;
    const CAMP_BDXP *s = &o->SubCamp[camp];
    // The same sum as PosicioCella, with the measures of the associated table: its header length,
    // its record length and the offset of the sub-field.
    uint64_t posicio = (uint64_t)o->OffsetPrimerRegistreAssociat + (uint64_t)r * o->BytesPerRegistreAssociat + s->BytesAcumulats;
    bool be = _fseeki64(propi->FitxerAssociat, (int64_t)posicio, SEEK_SET) == 0 &&
              fread(buffer, 1, s->BytesPerCamp, propi->FitxerAssociat) == s->BytesPerCamp;
    if (obert_aqui) TancaFitxerBDXP(bd_xp, propietari);
    if (!be) {
        buffer[0] = '\0';
        MostraMissatgeErrorId(20, propi->NomFitxerAssociat);
        return 0;
    }
    buffer[s->BytesPerCamp] = '\0';
    if (s->tipus == 'C') GanxoDBFAANSI(buffer, DonaJocCaracDeByteDBF(o->CharSetAssociat));
    if (EsCadenaBuida(buffer)) buffer[0] = '\0';
    return 1;
}

// Reads a cell of the k-th of the n consecutive records that belong to one object. A primer of
// zero or more is the number of the first record; a negative one is its byte position in the file
// with the sign changed. Returns the buffer, or null when k is out of range, the position is not
// valid or the reading fails.
char *LlegeixCellaDUnIdGrafic_DBF(char *buffer, BDXP *bd_xp, int32_t propietari, uint32_t camp, int32_t k,
                                  int64_t primer, uint32_t n)
{
    if (n == 0) return nullptr;
    // A negative k counts from the end: with n = 3, -1 gives 2 and -3 gives 0, while -4 stays
    // negative and is refused.
    int64_t kk = k < 0 ? (int64_t)k + n : k;
    if (kk < 0 || kk >= (int64_t)n) return nullptr;
    int64_t registre;
    if (primer >= 0) {
        registre = primer + kk;
    } else {
        if (bd_xp->BytesPerRegistre == 0) return nullptr;
        // With a header of 97 bytes and records of 10, a primer of -117 gives 117 - 97 = 20, which
        // is record 2, and kk is added to it. A position inside the header gives a negative number
        // and is refused.
        int64_t desplacament = -primer - (int64_t)bd_xp->OffsetPrimerRegistre;
        if (desplacament < 0) return nullptr;
        registre = desplacament / bd_xp->BytesPerRegistre + kk;
    }
    // The sum is kept in 64 bits and checked here because the cast below would silently wrap a
    // larger record number.
    if (registre < 0 || registre > UINT32_MAX) return nullptr;
    return LlegeixCellaBDXPText(bd_xp, propietari, camp, (uint32_t)registre, buffer) ? buffer : nullptr;
}

// ---- Records -----------------------------------------------------------------------------------------------

int LlegeixRegistreBDXP(BDXP *bd_xp, uint32_t registre, void *buffer)
{
    // The buffer receives BytesPerRegistre raw bytes, the flag byte included, with neither a
    // terminator nor a code page conversion.
    if (!LlegeixA(bd_xp, PosicioCella(bd_xp, registre, 0), buffer, bd_xp->BytesPerRegistre)) {
        MostraErrorLectura(bd_xp->NomFitxer);
        return 0;
    }
    return 1;
}

int LlegeixRegistreBDXPObrint(BDXP *bd_xp, uint32_t registre, void *buffer)
{
    ObreDurantLaCrida o(bd_xp, "rb");
    if (!o.be) return 0;
    return LlegeixRegistreBDXP(bd_xp, registre, buffer);
}

// Writes n consecutive records from primer on; the buffer must hold n x BytesPerRegistre bytes. It
// does not change nRegistres, so a caller that adds records has to keep the count.
int EscriuRegistresBDXP(BDXP *bd_xp, uint32_t primer, const void *buffer, uint32_t n)
{
    if (n == 0) return 1;
    uint64_t bytes = (uint64_t)n * bd_xp->BytesPerRegistre;
    bool be = PosicionaFitxerBDXP(bd_xp, PosicioCella(bd_xp, primer, 0)) == 0;
    if (be && buffer) {
        be = EscriuFitxerBDXP(bd_xp, buffer, (size_t)bytes) == bytes;
    } else if (be) {
        // Blank records are written from one buffer of at most 1 MB, so a long run does not need
        // memory for all of it. The space that falls on the flag byte marks each record as not
        // deleted.
        std::vector<char> blancs((size_t)std::min<uint64_t>(bytes, 1 << 20), ' ');
        for (uint64_t fet = 0; be && fet < bytes;) {
            size_t t = (size_t)std::min<uint64_t>(blancs.size(), bytes - fet);
            be = EscriuFitxerBDXP(bd_xp, blancs.data(), t) == t;
            fet += t;
        }
    }
    if (!be) MostraErrorEscriptura(bd_xp->NomFitxer);
    return be ? 1 : 0;
}

int EscriuRegistreBDXP(BDXP *bd_xp, uint32_t registre, const void *buffer)
{
    return EscriuRegistresBDXP(bd_xp, registre, buffer, 1);
}

int EscriuRegistreBDXPObrint(BDXP *bd_xp, uint32_t registre, const void *buffer)
{
    ObreDurantLaCrida o(bd_xp, "r+b");
    if (!o.be) return 0;
    return EscriuRegistreBDXP(bd_xp, registre, buffer);
}

// Reads a raw record of the main table (negative camp) or of the table associated with field camp.
// A field without an associated table gives 0 with no message. As in LlegeixCellaBDXPText, the
// file may belong to another field, while the offsets are those of camp.
int LlegeixRegistreAssociat(BDXP *bd_xp, uint32_t registre, int32_t camp, void *buffer)
{
    if (camp < 0) return LlegeixRegistreBDXPObrint(bd_xp, registre, buffer);
    if ((uint32_t)camp >= bd_xp->ncamps || bd_xp->Camp[camp].visible != CAMP_AMB_FITXER_ASSOCIAT) return 0;
    CAMP_BDXP *c = &bd_xp->Camp[camp];
    CAMP_BDXP *propi = c;
    if (c->CampPropietariAssociat >= 0 && (uint32_t)c->CampPropietariAssociat < bd_xp->ncamps)
        propi = &bd_xp->Camp[c->CampPropietariAssociat];
    bool obert_aqui = !propi->FitxerAssociat;
    if (obert_aqui && ObreFitxerBDXP_Avis(bd_xp, camp, 0) != 0) {
        MostraMissatgeErrorId(3, propi->NomFitxerAssociat ? propi->NomFitxerAssociat : "");
        return 0;
    }
    uint64_t posicio = (uint64_t)c->OffsetPrimerRegistreAssociat + (uint64_t)registre * c->BytesPerRegistreAssociat;
    bool be = _fseeki64(propi->FitxerAssociat, (int64_t)posicio, SEEK_SET) == 0 &&
              fread(buffer, 1, c->BytesPerRegistreAssociat, propi->FitxerAssociat) == c->BytesPerRegistreAssociat;
    if (obert_aqui) TancaFitxerBDXP(bd_xp, camp);
    if (!be) MostraErrorLectura(propi->NomFitxerAssociat);
    return be ? 1 : 0;
}

// Changes only the record in memory; the caller writes it afterwards. Returns 0 when done and 1
// when the table has no such field, the reverse of the reading and writing functions here.
int EscriuValorCampARegistre(BDXP *bd_xp, char *registre, const char *nom_camp, const char *text)
{
    int32_t i = CercaIndexCamp(bd_xp, -1, nom_camp);
    if (i < 0) {
        MostraMissatgeErrorId(9230, nom_camp, bd_xp->NomFitxer);
        return 1;
    }
    const CAMP_BDXP *c = &bd_xp->Camp[i];
    char *cella = registre + c->BytesAcumulats;
    // A longer text is cut to its first w bytes. A shorter one is surrounded by the blanks set
    // just below, to the left for 'N' and to the right for other types: "12" in a field of 6
    // becomes four spaces and "12" when numeric. The text must already be in the table's code
    // page, as nothing converts it here.
    size_t w = c->BytesPerCamp, l = std::min(strlen(text), w);
    memset(cella, ' ', w);
    if (c->tipus == 'N')
        memcpy(cella + (w - l), text, l);
    else
        memcpy(cella, text, l);
    return 0;
}

// Any other letter, such as the blank or '?' that DBF uses for an unset value, gives per_defecte,
// so the caller decides what an unset cell means.
char NormalitzaValorLogic(char lletra, char per_defecte)
{
    switch (lletra) {
    case '0': case 'F': case 'N': case 'f': case 'n': return 'F';
    case '1': case 'O': case 'S': case 'T': case 'Y': case 'o': case 's': case 't': case 'y': return 'T';
    default: return per_defecte;
    }
}

// ---- Columns and whole tables ------------------------------------------------------------------------------

uint32_t *DonaOffsetsCampsBDXP(int opcions, const BDXP *bd_xp)
{
    // The block is global memory that passes to the caller. One element is asked for even without
    // fields, as a movable block of zero bytes could not be locked.
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, (size_t)(bd_xp->ncamps ? bd_xp->ncamps : 1) * sizeof(uint32_t));
    uint32_t *offsets = h ? (uint32_t *)GlobalLock(h) : nullptr;
    if (!offsets) {
        if (h) GlobalFree(h);
        MostraErrorMancaMemoria();
        return nullptr;
    }
    // The 1 taken away is the flag byte, which these rows do not have. Fields of 3 and 5 bytes
    // stand at 1 and 4 in the record, so they give 0 and 3, or 0 and 4 with separators. Rows read
    // with VALORS_CAMPS_AMB_MARCA have every cell one byte further on.
    for (uint32_t i = 0; i < bd_xp->ncamps; i++)
        offsets[i] = bd_xp->Camp[i].BytesAcumulats - 1 + ((opcions & VALORS_CAMPS_SEPARATS) ? i : 0);
    return offsets;
}

namespace {

// The place of one cell in the record and in the row. The list is worked out once before reading,
// so the loop over the records only copies.
struct CellaLectDbf {
    uint32_t font;   // offset in the record
    uint32_t desti;  // offset in the row
    uint32_t amplada;
    char tipus;
};

void *ReservaBlocGlobal(size_t mida)
{
    // A size of zero is raised to 1 because a movable block of zero bytes has no memory to lock.
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, mida ? mida : 1);
    void *p = h ? GlobalLock(h) : nullptr;
    if (!p && h) GlobalFree(h);
    return p;
}

} // namespace

// Reads the given fields of every record in blocks of about 1 MB, each record's cells trimmed and converted as
// the options ask into the row of `longitud` bytes `fila_de(r, q)` (the q-th record of the block from r);
// `fet(r, m)` follows each block and stops the reading by answering false. `prepara(longitud, block records)`
// runs once the file is known to hold the records. A block used again costs less than a block of the whole
// table, whose every page is asked of the system afresh.
template <typename Prepara, typename Fila, typename Fet>
static int RecorreValorsCamps(BDXP *bd_xp, int32_t n, const uint32_t *llista, bool separats, bool amb_marca,
                              bool treu_finals, bool treu_inicials, Prepara prepara, Fila fila_de, Fet fet)
{
    std::vector<CellaLectDbf> cel;
    // The flag byte, when asked for, takes position 0 of the row and moves all the cells by one.
    uint64_t desti = amb_marca ? 1 : 0, suma = 0;
    if (n < 0) {
        for (uint32_t i = 0; i < bd_xp->ncamps; i++) {
            const CAMP_BDXP *c = &bd_xp->Camp[i];
            // A negative n takes all the fields in the order of the table. Their places agree with
            // DonaOffsetsCampsBDXP, plus one when the row starts with the flag byte.
            cel.push_back({c->BytesAcumulats, (uint32_t)(c->BytesAcumulats - 1 + (amb_marca ? 1 : 0) + (separats ? i : 0)),
                           c->BytesPerCamp, c->tipus});
            suma += c->BytesPerCamp;
        }
    } else {
        for (int32_t k = 0; k < n; k++) {
            uint32_t i = llista[k];
            if (i >= bd_xp->ncamps) {
                MostraMissatgeError((FormataMissatge(486, 1099L, kModul) + " i>bd_xp->ncamps\n\n" + bd_xp->NomFitxer).c_str());
                return 0;
            }
            const CAMP_BDXP *c = &bd_xp->Camp[i];
            // With a list, cells follow one another in the order of the list, and a field may
            // appear twice. With flag byte and separators, widths 5 and 3 go to positions 1 and 7,
            // and the row takes 8 + 1 + 2 + 1 = 12 bytes.
            cel.push_back({c->BytesAcumulats, (uint32_t)desti, c->BytesPerCamp, c->tipus});
            desti += c->BytesPerCamp + (separats ? 1 : 0);
            suma += c->BytesPerCamp;
        }
    }
    // The copy loop trusts these offsets, so a cell that would reach beyond its record is refused
    // before any reading.
    for (const CellaLectDbf &c : cel)
        if ((uint64_t)c.font + c.amplada > bd_xp->BytesPerRegistre) {
            MostraMissatgeErrorId(20, bd_xp->NomFitxer);
            return 0;
        }
    // The last 1 is the NUL that closes every row, present even when the cells have no separators.
    uint64_t longitud = suma + (amb_marca ? 1 : 0) + (separats ? cel.size() : 0) + 1;
    if (longitud > UINT32_MAX) {
        MostraErrorMancaMemoria();
        return 0;
    }

    char mode[4];
    CopiaCadenaAcotada(mode, bd_xp->ModeLectura, sizeof mode);
    uint32_t mode_acces = bd_xp->ModeAcces;
    bool obert_aqui = !EsFitxerBDXPObert(bd_xp);
    uint64_t posicio_anterior = 0;
    if (obert_aqui) {
        strcpy(bd_xp->ModeLectura, "rb");
        // Called once ModeLectura holds the new mode. Both ModeLectura and ModeAcces were saved
        // above and are restored together.
        EstableixModeAccesBDXP(bd_xp);
        if (ObreFitxerBDXP(bd_xp, -1) != 0) {
            strcpy(bd_xp->ModeLectura, mode);
            bd_xp->ModeAcces = mode_acces;
            return 0;
        }
    } else if (bd_xp->pfmBD) {
        posicio_anterior = DonaPosicioFitxerMemoria(bd_xp->pfmBD);
    } else {
        posicio_anterior = (uint64_t)_ftelli64(bd_xp->pfBD);
    }
    // Every return from here on must go through acaba. It closes the file and restores the modes
    // if this call opened it, or else puts the file back at the position where its user had left
    // it.
    auto acaba = [&](int resultat) {
        if (obert_aqui) {
            TancaFitxerBDXP(bd_xp, -1);
            strcpy(bd_xp->ModeLectura, mode);
            bd_xp->ModeAcces = mode_acces;
        } else {
            PosicionaFitxerBDXP(bd_xp, posicio_anterior);
        }
        return resultat;
    };

    // The rows are sized by the record count only once the file is known to hold those records.
    uint64_t mida_fitxer;
    if (bd_xp->pfmBD)
        mida_fitxer = bd_xp->pfmBD->mida;
    else {
        int64_t m = DonaMidaFitxerObert(bd_xp->pfBD);
        mida_fitxer = m > 0 ? (uint64_t)m : 0;
    }
    uint64_t necessari = (uint64_t)bd_xp->OffsetPrimerRegistre + (uint64_t)bd_xp->nRegistres * bd_xp->BytesPerRegistre;
    // A file longer than needed is accepted, as a DBF may carry an end mark after its records. A
    // record length of zero is refused.
    if (necessari > mida_fitxer || bd_xp->BytesPerRegistre == 0) {
        MostraMissatgeErrorId(19);
        return acaba(0);
    }
    uint32_t bpr = bd_xp->BytesPerRegistre ? bd_xp->BytesPerRegistre : 1;
    // Records of 100 bytes give blocks of 10485. A record longer than 1 MB gives 0, which the next
    // line raises to one record per block.
    uint64_t tros = std::min<uint64_t>(bd_xp->nRegistres, (1u << 20) / bpr);
    if (tros < 1) tros = 1;
    // The rows are prepared for the largest block. The loop below can only make tros smaller, so
    // they are enough whatever block is obtained in the end.
    if (!prepara((uint32_t)longitud, (uint32_t)tros)) return acaba(0);
    char *bloc = nullptr;
    while (!(bloc = (char *)ReservaBlocGlobal((size_t)(tros * bpr)))) {
        if (tros == 1) {
            MostraErrorMancaMemoria();
            return acaba(0);
        }
        // When memory is short the block shrinks by 500 records at a time, down to a single one;
        // only a failure with one record gives up.
        tros = tros > 500 ? tros - 500 : 1;
    }
    int codi = DonaJocCaracDeByteDBF(bd_xp->CharSet);
    bool converteix = !SenseConversio(codi);
    std::vector<char> temporal;
    bool be = PosicionaFitxerBDXP(bd_xp, bd_xp->OffsetPrimerRegistre) == 0, seguir = true;
    for (uint32_t r = 0; be && seguir && r < bd_xp->nRegistres;) {
        uint32_t m = (uint32_t)std::min<uint64_t>(tros, bd_xp->nRegistres - r);
        size_t bytes = (size_t)m * bpr;
        if (LlegeixFitxerBDXP(bd_xp, bloc, bytes) != bytes) {
            be = false;
            break;
        }
        for (uint32_t q = 0; q < m; q++) {
            const char *reg = bloc + (size_t)q * bpr;
            char *fila = fila_de(r, q);
            if (amb_marca) fila[0] = reg[0];
            for (const CellaLectDbf &c : cel) {
                char *d = fila + c.desti;
                memcpy(d, reg + c.font, c.amplada);
                uint32_t l = c.amplada;
                if (treu_finals) {
                    while (l > 0 && (d[l - 1] == ' ' || d[l - 1] == '\t')) l--;
                    // The NUL is written only when something was removed, since d[amplada] may lie
                    // outside the cell. Without separators the end of a trimmed cell is therefore
                    // marked inside its own width.
                    if (l < c.amplada) d[l] = '\0';
                }
                if (treu_inicials) {
                    uint32_t s = 0;
                    while (s < l && (d[s] == ' ' || d[s] == '\t')) s++;
                    if (s) {
                        // Only the l bytes left by the trailing trim are moved. With both options,
                        // "  ab " in a cell of 5 first gives l = 4, then s = 2, and ends as "ab"
                        // with l = 2.
                        memmove(d, d + s, l - s);
                        l -= s;
                        d[l] = '\0';
                    }
                }
                if (separats) {
                    // The separator is set before the conversion, which needs a terminated text
                    // and works in place.
                    d[c.amplada] = '\0';
                    if (c.tipus == 'C' && converteix) GanxoDBFAANSI(d, codi);
                } else if (c.tipus == 'C' && converteix) {
                    // Without separators no terminator is sure to follow the cell, so the
                    // conversion is made on a copy that has one. At most amplada bytes return to
                    // the row, which keeps the next cell in its place.
                    temporal.assign(d, d + c.amplada);
                    temporal.push_back('\0');
                    GanxoDBFAANSI(temporal.data(), codi);
                    size_t nl = strnlen(temporal.data(), c.amplada);
                    memcpy(d, temporal.data(), nl);
                    // If the converted text is shorter, blanks cover what remains of the old one
                    // up to the trimmed length l.
                    if (nl < l) memset(d + nl, ' ', l - nl);
                }
            }
            fila[longitud - 1] = '\0';
        }
        // Stopping on request is not an error: the loop ends and the function still returns 1, so
        // a caller that must tell the two apart keeps its own flag.
        seguir = fet(r, m);
        r += m;
    }
    AlliberaMemoriaGlobal(bloc);
    if (!be) {
        MostraMissatgeErrorId(19);
        return acaba(0);
    }
    return acaba(1);
}

static int LlegeixValorsCamps(BDXP *bd_xp, int32_t n, const uint32_t *llista, char ***files, bool separats,
                              bool amb_marca, bool treu_finals, bool treu_inicials, uint32_t *longitud_fila)
{
    *files = nullptr;
    // An empty table, or an empty list without the flag byte, is a success with null rows, and
    // longitud_fila is left untouched. Callers must check the pointer and not only the result.
    if (bd_xp->nRegistres == 0 || (n == 0 && !amb_marca)) return 1;
    unsigned char **f = nullptr;
    uint32_t longitud = 0;
    int be = RecorreValorsCamps(
        bd_xp, n, llista, separats, amb_marca, treu_finals, treu_inicials,
        [&](uint32_t l, uint32_t) {
            longitud = l;
            // The matrix has one row for each record of the table, so the row of a record is r +
            // q. It passes to the caller on success and is freed here if the reading fails.
            return (f = CreaMatriu2DGlobal(bd_xp->nRegistres, l)) != nullptr;
        },
        [&](uint32_t r, uint32_t q) { return (char *)f[r + q]; }, [](uint32_t, uint32_t) { return true; });
    if (!be) {
        if (f) AlliberaMatriu2DGlobal(f);
        return 0;
    }
    *files = (char **)f;
    if (longitud_fila) *longitud_fila = longitud;
    return 1;
}

int RecorreValorsCampsBDXP(BDXP *bd_xp, int32_t n, const uint32_t *camps, int opcions,
                           const std::function<bool(char *const *files, uint32_t primer, uint32_t m)> &fet)
{
    // With n = 0 nothing is read and fet is not called, even if the flag byte is asked for;
    // LlegeixValorsCamps does read the flags in that case.
    if (bd_xp->nRegistres == 0 || n == 0) return 1;
    unsigned char **f = nullptr;
    int be = RecorreValorsCamps(
        bd_xp, n, camps, opcions & VALORS_CAMPS_SEPARATS, opcions & VALORS_CAMPS_AMB_MARCA,
        opcions & VALORS_CAMPS_TREU_FINALS, opcions & VALORS_CAMPS_TREU_INICIALS,
        [&](uint32_t l, uint32_t tros) { return (f = CreaMatriu2DGlobal(tros, l)) != nullptr; },
        [&](uint32_t, uint32_t q) { return (char *)f[q]; },
        [&](uint32_t r, uint32_t m) { return fet((char *const *)f, r, m); });
    if (f) AlliberaMatriu2DGlobal(f);
    return be;
}

int LlegeixValorsCampsBDXP(BDXP *bd_xp, int32_t n, const uint32_t *camps, char ***files, int opcions,
                           uint32_t *longitud_fila)
{
    return LlegeixValorsCamps(bd_xp, n, camps, files, opcions & VALORS_CAMPS_SEPARATS, opcions & VALORS_CAMPS_AMB_MARCA,
                              opcions & VALORS_CAMPS_TREU_FINALS, opcions & VALORS_CAMPS_TREU_INICIALS, longitud_fila);
}

int LlegeixValorsCampsBDXP_Opcions(BDXP *bd_xp, int32_t n, const uint32_t *camps, char ***files, int separats,
                                   int amb_marca, int treu_finals, uint32_t *longitud_fila)
{
    // The leading blanks have no parameter here: bit 0 of the global TreuBlancsInicialsCamps
    // decides, so the same call can give different rows when that setting changes.
    return LlegeixValorsCamps(bd_xp, n, camps, files, separats, amb_marca, treu_finals, TreuBlancsInicialsCamps & 1,
                              longitud_fila);
}

// Returns the longest text of a 'C' field without its trailing blanks, -3 for a field of another
// type and -2 for a wrong index or any failure. The cells are not converted, so the length is in
// bytes of the table's own code page.
int32_t DonaLongitudMaximaTextCamp(BDXP *bd_xp, uint32_t camp)
{
    if (camp >= bd_xp->ncamps) return -2;
    const CAMP_BDXP *c = &bd_xp->Camp[camp];
    if (c->tipus != 'C') return -3;
    ObreDurantLaCrida o(bd_xp, "r+b", false);
    if (!o.be) return -2;
    char *cella = (char *)ReservaBlocGlobal((size_t)c->BytesPerCamp + 1);
    if (!cella) {
        MostraErrorMancaMemoria();
        return -2;
    }
    // It starts at 1, so an empty table or a column of blanks gives a width of 1 and not 0.
    int32_t maxim = 1;
    for (uint32_t r = 0; r < bd_xp->nRegistres; r++) {
        if (!LlegeixA(bd_xp, PosicioCella(bd_xp, r, c->BytesAcumulats), cella, c->BytesPerCamp)) {
            // A failed reading discards the maximum found so far, as a partial one could be too
            // short for the records not read.
            maxim = -2;
            break;
        }
        cella[c->BytesPerCamp] = '\0';
        if (EsCadenaBuida(cella)) continue;
        TreuBlancsFinals(cella);
        int32_t l = (int32_t)strlen(cella);
        if (l > maxim) maxim = l;
    }
    AlliberaMemoriaGlobal(cella);
    return maxim;
}

int32_t DonaLongitudMaximaTextCampDBF(const char *nom_fitxer, uint32_t camp)
{
    char nom[MAX_PATH];
    // Four bytes are kept free for the ".dbf" that the next line may add.
    CopiaCadenaAcotada(nom, nom_fitxer, sizeof nom - 4);
    AfegeixExtensioSiCal(nom, "dbf");
    BDXP *bd_xp = LlegeixCapcaleraBDXP(nom, 0);
    if (!bd_xp) return -2;
    int32_t r = DonaLongitudMaximaTextCamp(bd_xp, camp);
    AlliberaBDXP(bd_xp);
    return r;
}
