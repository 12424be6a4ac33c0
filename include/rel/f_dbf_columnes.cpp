// Columns of DBF tables: distinct values, column search, cell texts and percentage fields.
#include "rel/f_dbf_columnes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dbf/CapcaDBF.h"
#include "dbf/datadbf.h"
#include "dbf/f_dbf.h"
#include "dbf/lect_dbf.h"
#include "rel/odbc_dbf.h"
#include "general/cadenes.h"
#include "general/codipag.h"
#include "general/copiafit.h"
#include "general/fitxmem.h"
#include "general/memoria.h"
#include "general/missatge.h"
#include "general/nombtext.h"
#include "general/stb.h"
#include "general/textcomu.h"

namespace {

// Passed with message 486 by ErrorInternColumna, together with a line number, to mark an error of
// the calling code and not of the data.
const char kModulFDbfColumnes[] = "f_dbf";
// Overwrites the first byte of a repeated text in DonaValorsDiferents. The count of distinct
// values, not this byte, tells where the repeats begin, because a genuine value may start with the
// same byte.
const uint8_t kMarcaRepetit = 0xFF;
// Records read at once when a column is walked.
const size_t kBytesLectura = 1 << 16;

// Returns the locked address of a movable global block, or null with nothing left allocated. A
// size of 0 is raised to 1, since GlobalAlloc answers a movable request for 0 bytes with a
// discarded block that has no address.
void *ReservaGlobal(size_t mida, bool zeros)
{
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | (zeros ? GMEM_ZEROINIT : 0), mida ? mida : 1);
    void *p = h ? GlobalLock(h) : nullptr;
    if (!p && h) GlobalFree(h);
    return p;
}

void ErrorInternColumna(long linia) { MostraMissatgeErrorId(486, linia, kModulFDbfColumnes); }

// The pointer array and the slots of a column of texts, in global memory; null after message 256.
char **ReservaTextos(uint32_t n, size_t mida_slot)
{
    // The texts are two blocks: the pointers, and one contiguous run of n slots.
    // DonaValorsDiferents sorts that run as a plain array and AlliberaValorsColumna frees it
    // through textos[0], so slots allocated one by one would break both.
    size_t mida_punters = (size_t)std::max<uint32_t>(n, 1) * sizeof(char *), mida_slots = (size_t)n * mida_slot;
    char **textos = (char **)ReservaGlobal(mida_punters, false);
    char *slots = textos ? (char *)ReservaGlobal(mida_slots, true) : nullptr;
    if (!slots) {
        AlliberaMemoriaGlobal(textos);
        MostraMissatgeErrorId(256, (unsigned long long)(mida_punters + mida_slots));
        return nullptr;
    }
    for (uint32_t i = 0; i < n; i++) textos[i] = slots + (size_t)i * mida_slot;
    // Without rows the loop sets no pointer, yet the slot block exists and textos[0] is the way to
    // free it.
    if (n == 0) textos[0] = slots;
    return textos;
}

double *ReservaDoubles(uint32_t n)
{
    // Room for at least one value, zeroed: the tail kept for cells that do not read as numbers
    // stays 0 unless something writes to it.
    size_t mida = (size_t)std::max<uint32_t>(n, 1) * sizeof(double);
    double *d = (double *)ReservaGlobal(mida, true);
    if (!d) MostraMissatgeErrorId(256, (unsigned long long)mida);
    return d;
}

// "%lf" of a cell: true with the value when the cell reads as a number.
bool LlegeixNombreFDbfColumnes(const char *cella, double *valor) { return sscanf(cella, "%lf", valor) == 1; }

// Where the cells of a column are and how they are read.
struct FontColumna {
    uint32_t n_registres;
    uint64_t offset_primer;
    uint32_t bytes_per_registre;
    // Counted from the start of the record, while offset_primer is counted from the start of the
    // file.
    uint32_t offset_camp;
    uint32_t amplada;
    const char *nom;
    // Reads n bytes at a position; false on failure.
    bool (*llegeix)(void *context, uint64_t posicio, void *buffer, size_t n);
    // Must match the reader: the BDXP for LlegeixTaula, the FILE for LlegeixFlux.
    void *context;
    // 0 stands for a size that could not be found; a table with records then fails the size check
    // instead of being read.
    uint64_t mida_fitxer;
};

// Goes through the table's own positioning and reading calls, so the caller need not know whether
// the table is a disk file or one held in memory.
bool LlegeixTaula(void *context, uint64_t posicio, void *buffer, size_t n)
{
    BDXP *bd_xp = (BDXP *)context;
    return PosicionaFitxerBDXP(bd_xp, posicio) == 0 && LlegeixFitxerBDXP(bd_xp, buffer, n) == n;
}

// Seeks before reading, so it does not depend on where the stream stood. It serves the associated
// files and also the column search over a FILE.
bool LlegeixFlux(void *context, uint64_t posicio, void *buffer, size_t n)
{
    FILE *f = (FILE *)context;
    return _fseeki64(f, (int64_t)posicio, SEEK_SET) == 0 && fread(buffer, 1, n, f) == n;
}

// Calls cella(r, text) for every record with the cell's bytes NUL-ended; false after message 20 when the
// file does not hold the records or a read fails.
template <class F> bool RecorreColumna(const FontColumna &font, F cella)
{
    // Computed in 64 bits, as the product of two 32-bit header values can pass 32 bits. With the
    // first record at 97 and 1000 records of 50 bytes, the file must have at least 50097 bytes.
    uint64_t necessari = font.offset_primer + (uint64_t)font.n_registres * font.bytes_per_registre;
    // The second test keeps the field inside its record; without it the copy of a cell could run
    // past the end of the block that was read.
    if (necessari > font.mida_fitxer || (uint64_t)font.offset_camp + font.amplada > font.bytes_per_registre) {
        MostraMissatgeErrorId(20, font.nom);
        return false;
    }
    // Whole records per read: 100-byte records give 65536 / 100 = 655 at once. A record longer
    // than 65536 bytes would give 0, which is raised to 1 so that the loop advances.
    uint32_t per_lectura = (uint32_t)std::max<uint64_t>(1, kBytesLectura / std::max<uint32_t>(font.bytes_per_registre, 1));
    std::vector<char> bloc((size_t)per_lectura * font.bytes_per_registre);
    std::vector<char> text((size_t)font.amplada + 1);
    for (uint32_t r = 0; r < font.n_registres; r += per_lectura) {
        uint32_t n = std::min(per_lectura, font.n_registres - r);
        if (!font.llegeix(font.context, font.offset_primer + (uint64_t)r * font.bytes_per_registre, bloc.data(),
                          (size_t)n * font.bytes_per_registre)) {
            MostraMissatgeErrorId(20, font.nom);
            return false;
        }
        for (uint32_t k = 0; k < n; k++) {
            memcpy(text.data(), bloc.data() + (size_t)k * font.bytes_per_registre + font.offset_camp, font.amplada);
            text[font.amplada] = '\0';
            // The text lives in one buffer that is refilled for the next record. The callback may
            // change it in place, within amplada + 1 bytes, but has to copy what it wants to keep.
            cella(r + k, text.data());
        }
    }
    return true;
}

uint64_t MidaFitxerTaula(const BDXP *bd_xp)
{
    if (bd_xp->pfmBD) return bd_xp->pfmBD->mida;
    int64_t m = bd_xp->pfBD ? DonaMidaFitxerObert(bd_xp->pfBD) : 0;
    return m > 0 ? (uint64_t)m : 0;
}

// Texts equal for the column: strcmp; doubles: a total order with NaN after every number.
bool MenorDouble(double a, double b)
{
    // The test of a comes first, so two NaN are not less than each other and count as equal. A
    // bare < would break the strict ordering std::sort requires as soon as a NaN turned up.
    if (std::isnan(a)) return false;
    if (std::isnan(b)) return true;
    return a < b;
}
// Exact equality in that order (a NaN equals a NaN): the runs of equal keys, not the tolerant test.
bool IgualsDoubleOrdreTotal(double a, double b) { return !MenorDouble(a, b) && !MenorDouble(b, a); }

} // namespace

// The arguments are the addresses of the slots themselves, not of pointers to them, because qsort
// runs over the slot block.
int ComparaTextos(const void *a, const void *b) { return strcmp((const char *)a, (const char *)b); }

// Same order as MenorDouble in the form qsort and bsearch expect: two NaN compare as 0, and so do
// 0.0 and -0.0.
int ComparaDoubles(const void *a, const void *b)
{
    double x = *(const double *)a, y = *(const double *)b;
    return MenorDouble(x, y) ? -1 : MenorDouble(y, x) ? 1 : 0;
}

// Sorts the column in place and leaves the distinct values, ascending, in the first *n_diferents
// places, with the repeats behind them. The texts B, A, B, C become A, B, C and a marked B, with a
// count of 3. Texts must have the contiguous layout of ReservaTextos; the pointer array is not
// touched, so textos[i] still reaches slot i. n_no_llegits matters for numbers alone.
void DonaValorsDiferents(char **textos, double *doubles, uint32_t *n_diferents, uint32_t n, uint32_t n_no_llegits,
                         char tipus, size_t mida_slot)
{
    *n_diferents = 0;
    if (tipus != 'N') {
        if (!textos || n == 0) return;
        // A field of width 0 has slots with room for the final NUL and nothing else, so its n rows
        // are one and the same empty text.
        if (mida_slot <= 1) {
            *n_diferents = 1;
            return;
        }
        char *slots = textos[0];
        qsort(slots, n, mida_slot, ComparaTextos);
        // The distinct values are moved to the front and the repeats after them, so that no genuine value
        // (one starting with the byte of the mark included) is taken for a repeat.
        std::vector<char> ordenats(slots, slots + (size_t)n * mida_slot);
        // Repeats fill the block from the end while the copy is walked backwards, which keeps them
        // in ascending order. The second loop fills from the front, and both meet exactly because
        // distinct values and repeats add up to n.
        size_t davant = 0, darrere = n;
        for (uint32_t i = n; i-- > 0;) {
            const char *s = ordenats.data() + (size_t)i * mida_slot;
            bool repetit = i > 0 && strcmp(s, s - mida_slot) == 0;
            if (repetit) {
                darrere--;
                memcpy(slots + darrere * mida_slot, s, mida_slot);
                // Slots here have at least 2 bytes, so the mark does not fall on the NUL that
                // closes the slot.
                slots[darrere * mida_slot] = (char)kMarcaRepetit;
            }
        }
        for (uint32_t i = 0; i < n; i++) {
            const char *s = ordenats.data() + (size_t)i * mida_slot;
            if (i > 0 && strcmp(s, s - mida_slot) == 0) continue;
            memcpy(slots + davant * mida_slot, s, mida_slot);
            davant++;
        }
        *n_diferents = (uint32_t)davant;
        return;
    }
    // Also keeps the subtraction below from wrapping round when no cell was read as a number; the
    // count then stays 0.
    if (!doubles || n <= n_no_llegits) return;
    uint32_t m = n - n_no_llegits;
    std::sort(doubles, doubles + m, MenorDouble);
    uint32_t davant = 0;
    std::vector<double> repetits;
    for (uint32_t i = 0; i < m; i++) {
        // doubles[davant - 1] is the last value kept, and davant does not pass i, so compacting in
        // place overwrites no value still to be read. With n = 5 and one cell not read, 3, 1, 3, 2
        // ends as 1, 2, 3, VALOR_DBF_INDEFINIT and the untouched fifth place.
        if (i > 0 && IgualsDoubleOrdreTotal(doubles[i], doubles[davant - 1])) {
            repetits.push_back(VALOR_DBF_INDEFINIT);
            continue;
        }
        doubles[davant++] = doubles[i];
    }
    std::copy(repetits.begin(), repetits.end(), doubles + davant);
    *n_diferents = davant;
}

// Frees what LlegeixColumnaBDXP and LlegeixValorsAccesACampBD4 hand out and clears the caller's
// pointers, so a second call does nothing. Lists from ConverteixValorsColumnaAText come from
// calloc and malloc and must not be passed here.
void AlliberaValorsColumna(char ***textos, double **doubles)
{
    if (doubles && *doubles) {
        AlliberaMemoriaGlobal(*doubles);
        *doubles = nullptr;
    }
    if (textos && *textos) {
        // The slots go first because their address is kept in the pointer array.
        AlliberaMemoriaGlobal((*textos)[0]);
        AlliberaMemoriaGlobal(*textos);
        *textos = nullptr;
    }
}

// A negative taula reads field camp of the table itself; otherwise taula is the field that has an
// associated file and camp one of its subfields. The column is read whole, the file is put back as
// it was found, and then DonaValorsDiferents reduces the values. One of textos or doubles is
// filled, according to the field's type, and the caller frees it with AlliberaValorsColumna. On
// error both stay null and the count is 0.
int LlegeixColumnaBDXP(char ***textos, double **doubles, uint32_t *n_diferents, uint32_t *n_no_llegits,
                       uint32_t *amplada, char *tipus, uint8_t *decimals, char *etiqueta, char *nom_fitxer,
                       int *codi_pagina, BDXP *bd_xp, int32_t taula, uint32_t camp)
{
    if (textos) *textos = nullptr;
    if (doubles) *doubles = nullptr;
    *n_diferents = 0;
    if (n_no_llegits) *n_no_llegits = 0;
    bool existeix = taula < 0 ? camp < bd_xp->ncamps
                              : (uint32_t)taula < bd_xp->ncamps && bd_xp->Camp[taula].visible == CAMP_AMB_FITXER_ASSOCIAT &&
                                    bd_xp->Camp[taula].SubCamp && camp < bd_xp->Camp[taula].NSubCamps;
    if (!existeix) {
        ErrorInternColumna(__LINE__);
        return VALORS_COLUMNA_ERROR;
    }
    const CAMP_BDXP *c = DonaDescriptorCampBDXP(bd_xp, taula, camp);

    FontColumna font{};
    CAMP_BDXP *propi = nullptr; // the field that owns the associated file's stream
    bool obert_aqui;
    char mode[4];
    // The reading mode is replaced while this function has the table open, and put back both when
    // opening fails and in tanca.
    CopiaCadenaAcotada(mode, bd_xp->ModeLectura, sizeof mode);
    if (taula < 0) {
        obert_aqui = !EsFitxerBDXPObert(bd_xp);
        // Opened here only to read: a writing mode kept in the descriptor would empty the file.
        if (obert_aqui) strcpy(bd_xp->ModeLectura, "rb");
        if (obert_aqui && ObreFitxerBDXP(bd_xp, -1) != 0) {
            strcpy(bd_xp->ModeLectura, mode);
            return VALORS_COLUMNA_ERROR;
        }
    } else {
        CAMP_BDXP *associat = &bd_xp->Camp[taula];
        propi = associat;
        // Several fields can share one associated file. The stream is then kept by the field that
        // CampPropietariAssociat points to, so that one is asked whether the file is open.
        if (associat->CampPropietariAssociat >= 0 && (uint32_t)associat->CampPropietariAssociat < bd_xp->ncamps)
            propi = &bd_xp->Camp[associat->CampPropietariAssociat];
        obert_aqui = !propi->FitxerAssociat;
        if (obert_aqui && ObreFitxerBDXP(bd_xp, taula) != 0) return VALORS_COLUMNA_ERROR;
    }
    // A file that was already open is left open where it stood.
    uint64_t posicio_anterior = 0;
    // Taken before anything else is read, since the language driver and the records both move the
    // position.
    if (!obert_aqui) {
        if (taula >= 0) posicio_anterior = (uint64_t)std::max<int64_t>(0, _ftelli64(propi->FitxerAssociat));
        else if (bd_xp->pfmBD) posicio_anterior = DonaPosicioFitxerMemoria(bd_xp->pfmBD);
        else posicio_anterior = (uint64_t)std::max<int64_t>(0, _ftelli64(bd_xp->pfBD));
    }
    // Each way out after the file is open has to pass through here once: it either restores the
    // position of a file that was open before or closes the one opened above.
    auto tanca = [&]() {
        if (!obert_aqui) {
            if (taula >= 0) _fseeki64(propi->FitxerAssociat, (int64_t)posicio_anterior, SEEK_SET);
            else PosicionaFitxerBDXP(bd_xp, posicio_anterior);
            return;
        }
        TancaFitxerBDXP(bd_xp, taula);
        if (taula < 0) strcpy(bd_xp->ModeLectura, mode);
    };

    int codi;
    if (taula < 0) {
        font = {bd_xp->nRegistres, bd_xp->OffsetPrimerRegistre, bd_xp->BytesPerRegistre, c->BytesAcumulats,
                c->BytesPerCamp, bd_xp->NomFitxer, LlegeixTaula, bd_xp, MidaFitxerTaula(bd_xp)};
        codi = DonaJocCaracDeByteDBF(bd_xp->CharSet);
    } else {
        const CAMP_BDXP *associat = &bd_xp->Camp[taula];
        int64_t mida = DonaMidaFitxerObert(propi->FitxerAssociat);
        font = {associat->NRegistresAssociat, associat->OffsetPrimerRegistreAssociat,
                associat->BytesPerRegistreAssociat, c->BytesAcumulats, c->BytesPerCamp,
                propi->NomFitxerAssociat ? propi->NomFitxerAssociat : "", LlegeixFlux, propi->FitxerAssociat,
                mida > 0 ? (uint64_t)mida : 0};
        // The associated file has a language driver of its own, so its texts are converted by that
        // one and not by the CharSet of the main table.
        codi = DonaJocCaracDeByteDBF(LlegeixLanguageDriverDBF(propi->FitxerAssociat, propi->NomFitxerAssociat));
    }

    const size_t mida_slot = (size_t)font.amplada + 1;
    // A table without records gives an information message and the error code, whereas
    // LlegeixValorsAccesACampBD4 treats it as a result without values.
    if (font.n_registres == 0) {
        tanca();
        MostraMissatgeInformacio(FormataMissatge(396).c_str());
        return VALORS_COLUMNA_ERROR;
    }
    const bool numeric = c->tipus == 'N';
    // The caller must pass the output that suits the field's type: doubles for N, textos for the
    // rest.
    if (numeric ? !doubles : !textos) {
        tanca();
        ErrorInternColumna(numeric ? 2026L : 2052L);
        return VALORS_COLUMNA_ERROR;
    }
    // The record count comes from the header: nothing is sized by it before the file is known to hold it.
    if (font.offset_primer + (uint64_t)font.n_registres * font.bytes_per_registre > font.mida_fitxer) {
        tanca();
        MostraMissatgeErrorId(20, font.nom);
        return VALORS_COLUMNA_ERROR;
    }
    char **t = nullptr;
    double *d = nullptr;
    if (numeric) d = ReservaDoubles(font.n_registres);
    else t = ReservaTextos(font.n_registres, mida_slot);
    // Just one of the two was requested, so both being null means that the allocation failed,
    // which has already been reported.
    if (!t && !d) {
        tanca();
        return VALORS_COLUMNA_ERROR;
    }
    uint32_t llegits = 0, no_llegits = 0;
    const bool converteix = c->tipus == 'C';
    bool be = RecorreColumna(font, [&](uint32_t r, char *cella) {
        if (numeric) {
            double valor;
            // Numbers are packed at the front without holes for unreadable cells.
            // DonaValorsDiferents relies on this when it sorts the first n - n_no_llegits places.
            if (LlegeixNombreFDbfColumnes(cella, &valor)) d[llegits++] = valor;
            else no_llegits++;
            return;
        }
        TreuBlancsFinals(cella);
        if (converteix) GanxoDBFAANSI(cella, codi);
        // Copied after trimming and conversion, so cells that differ just in trailing blanks
        // become equal texts and count once.
        memcpy(t[r], cella, mida_slot);
        t[r][font.amplada] = '\0';
    });
    // Runs before the result is looked at, so a failed read also leaves the file as it was found.
    tanca();
    if (!be) {
        AlliberaValorsColumna(&t, &d);
        return VALORS_COLUMNA_ERROR;
    }
    DonaValorsDiferents(t, d, n_diferents, font.n_registres, no_llegits, c->tipus, mida_slot);
    if (n_no_llegits) *n_no_llegits = no_llegits;
    if (amplada) *amplada = font.amplada;
    if (tipus) *tipus = c->tipus;
    if (decimals) *decimals = c->decimals;
    // etiqueta must have room for MIDA_DESCRIPCIO_CAMP_BDXP bytes, and nom_fitxer for MAX_PATH.
    if (etiqueta) CopiaCadenaAcotada(etiqueta, DonaDescripcioONomCampBDXP(bd_xp, taula, camp, 0, 0), MIDA_DESCRIPCIO_CAMP_BDXP);
    if (nom_fitxer) CopiaCadenaAcotada(nom_fitxer, font.nom, MAX_PATH);
    if (codi_pagina) *codi_pagina = codi;
    if (numeric) *doubles = d;
    else *textos = t;
    return numeric ? VALORS_COLUMNA_DOUBLES : VALORS_COLUMNA_TEXTOS;
}

// Follows the access path to the table and field it ends in, takes the cells from
// LlegeixValorsCampsBDXP as a matrix of rows, copies them into the layout of ReservaTextos or
// ReservaDoubles, and reduces them as LlegeixColumnaBDXP does. The caller frees the result with
// AlliberaValorsColumna.
int LlegeixValorsAccesACampBD4(char ***textos, double **doubles, uint32_t *n_diferents, uint32_t *n_no_llegits,
                               uint32_t *amplada, int *max_decimals, const BD_TAULA *bd, const AccesACampBD4 *acces,
                               int flags)
{
    if (textos) *textos = nullptr;
    if (doubles) *doubles = nullptr;
    *n_diferents = 0;
    if (n_no_llegits) *n_no_llegits = 0;
    if (amplada) *amplada = 0;
    if (max_decimals) *max_decimals = 0;
    if (!acces || acces->n_passos == 0) return VALORS_COLUMNA_ERROR;
    uint32_t camp;
    BD_TAULA *taula = ResolCampAccesACampBD4(bd, acces, &camp);
    if (!taula) return VALORS_COLUMNA_ERROR;
    const char tipus = DonaTipusCampAccesACampBD4(bd, acces);
    // Only DBF tables hold their cells here; the other kinds have no descriptor to read from.
    BDXP *bd_xp = DonaBDXPDeBD(taula);
    if (!bd_xp || camp >= bd_xp->ncamps) return VALORS_COLUMNA_ERROR;

    const uint32_t w = bd_xp->Camp[camp].BytesPerCamp;
    char **files = nullptr;
    uint32_t longitud = 0;
    if (!LlegeixValorsCampsBDXP(bd_xp, 1, &camp, &files, VALORS_CAMPS_SEPARATS, &longitud)) return VALORS_COLUMNA_ERROR;
    uint32_t n = files ? bd_xp->nRegistres : 0, primera = 0;
    // The first row is left out by shifting the start: with 10 rows, n becomes 9 and the loop
    // reads rows 1 to 9.
    if ((flags & VALORS_ACCES_SENSE_PRIMERA_FILA) && n > 0) {
        primera = 1;
        n--;
    }
    // Frees the matrix of cells on the way out; from here on, each return has to go through it.
    auto acaba = [&](int resultat) {
        if (files) AlliberaMatriu2DGlobal(files);
        return resultat;
    };
    const bool numeric = tipus == 'N';
    // An empty column is a result without values.
    if (n == 0) return acaba(numeric ? VALORS_COLUMNA_DOUBLES : VALORS_COLUMNA_TEXTOS);

    if (numeric ? !doubles : !textos) {
        ErrorInternColumna(numeric ? 1740L : 1763L);
        return acaba(VALORS_COLUMNA_ERROR);
    }
    const size_t mida_slot = (size_t)w + 1;
    char **t = nullptr;
    double *d = nullptr;
    if (numeric) d = ReservaDoubles(n);
    else t = ReservaTextos(n, mida_slot);
    if (!t && !d) return acaba(VALORS_COLUMNA_ERROR);
    uint32_t llegits = 0, no_llegits = 0;
    int maxim = 0;
    for (uint32_t i = 0; i < n; i++) {
        const char *cella = files[primera + i];
        if (numeric) {
            double valor;
            if (LlegeixNombreFDbfColumnes(cella, &valor)) d[llegits++] = valor;
            else no_llegits++;
            // Measured on the cell's text, so a cell that does not read as a number takes part
            // too.
            if (max_decimals) maxim = std::max(maxim, DonaNombreDecimals(cella));
        } else {
            memcpy(t[i], cella, mida_slot);
            t[i][w] = '\0';
        }
    }
    DonaValorsDiferents(t, d, n_diferents, n, no_llegits, tipus, mida_slot);
    if (n_no_llegits) *n_no_llegits = no_llegits;
    if (amplada) *amplada = w;
    if (max_decimals) *max_decimals = maxim;
    if (numeric) *doubles = d;
    else *textos = t;
    return acaba(numeric ? VALORS_COLUMNA_DOUBLES : VALORS_COLUMNA_TEXTOS);
}

int ConverteixDoublesATextMatriu(char ***files, double **doubles, uint32_t n, uint32_t amplada, uint8_t decimals,
                                 int allibera)
{
    *files = nullptr;
    int resultat = 0;
    if (n > 0) {
        unsigned char **f = CreaMatriu2DGlobal(n, amplada + 1);
        if (!f) {
            resultat = 1;
        } else {
            for (uint32_t i = 0; i < n; i++) {
                // Numbers are padded on the left to the width: with amplada 6 and 2 decimals, 3.5
                // gives two blanks and 3.50. The cut below keeps longer texts inside a row of
                // amplada + 1 bytes.
                std::string s = FormataText("%*.*f", (int)amplada, (int)decimals, (*doubles)[i]);
                size_t l = std::min<size_t>(s.size(), amplada);
                memcpy(f[i], s.data(), l);
                f[i][l] = '\0';
            }
            *files = (char **)f;
        }
    }
    // With allibera set the numbers are freed even when the matrix could not be made, so the
    // caller must not use them after either result.
    if (allibera) AlliberaValorsColumna(nullptr, doubles);
    return resultat;
}

// Makes a list of n texts in one of two layouts. With VALORS_TEXT_BLOC_UNIC the texts share one
// block that starts at the first entry, so that entry and the list are freed; otherwise each entry
// is freed on its own, then the list. If both sources are given, textos is used.
int ConverteixValorsColumnaAText(char ***sortida, uint32_t *n_sortida, char **textos, const double *doubles,
                                 uint32_t n, uint32_t amplada, uint8_t decimals, int flags)
{
    *sortida = nullptr;
    *n_sortida = 0;
    if ((!textos && !doubles) || n == 0) return 0;
    auto valor = [&](uint32_t i) {
        std::string s;
        if (textos) {
            s = textos[i];
            char *p = s.data();
            TreuBlancsExtrems(p);
            // The blanks are removed inside the string's own buffer, so its length has to be
            // brought back to the new NUL. The source text is not changed.
            s.resize(strlen(p));
        } else {
            s = FormataText("%*.*f", (int)amplada, (int)decimals, doubles[i]);
        }
        return s;
    };
    char **llista = (char **)calloc(n, sizeof(char *));
    if (!llista) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    if (flags & VALORS_TEXT_BLOC_UNIC) {
        // Sized for the longest case, amplada characters and a NUL per text, and shrunk
        // afterwards. With amplada 5, the texts ab and c start at 0 and 3, and 5 of the 12 bytes
        // are kept.
        char *bloc = (char *)malloc((size_t)n * ((size_t)amplada + 1));
        if (!bloc) {
            free(llista);
            MostraMissatgeErrorId(264);
            return 1;
        }
        std::vector<size_t> inici(n);
        size_t usat = 0;
        for (uint32_t i = 0; i < n; i++) {
            std::string s = valor(i);
            size_t l = std::min<size_t>(s.size(), amplada);
            inici[i] = usat;
            memcpy(bloc + usat, s.data(), l);
            bloc[usat + l] = '\0';
            usat += l + 1;
        }
        // The block may move when it shrinks: the entries are set afterwards.
        char *reduit = (char *)realloc(bloc, usat);
        // If realloc fails, the larger block is still valid and is kept.
        if (reduit) bloc = reduit;
        for (uint32_t i = 0; i < n; i++) llista[i] = bloc + inici[i];
        *sortida = llista;
        *n_sortida = n;
        return 0;
    }
    for (uint32_t i = 0; i < n; i++) {
        llista[i] = strdup(valor(i).c_str());
        if (!llista[i]) {
            // The entries made so far are handed over with their count, so after a 1 from here the
            // caller still has a list to free.
            MostraMissatgeErrorId(264);
            *sortida = llista;
            *n_sortida = i;
            return 1;
        }
    }
    *sortida = llista;
    *n_sortida = n;
    return 0;
}

// ---- Column search -----------------------------------------------------------------------------------------

namespace {

// Equal ignoring leading blanks of the cell (the text has lost its own) and trailing blanks of both.
bool CellaIgualText(const char *cella, const char *text)
{
    while (EsBlanc(*cella)) cella++;
    // Stops at the first difference or at the end of either text. If both have characters left
    // they differ; otherwise the rest of the longer one must be blank. The cell AB followed by
    // blanks equals AB, while AB C does not. Case counts, and an empty text matches a blank cell.
    while (*cella && *text && *cella == *text) {
        cella++;
        text++;
    }
    if (*cella && *text) return false;
    const char *resta = *cella ? cella : text;
    while (EsBlanc(*resta)) resta++;
    return *resta == '\0';
}

// The reader receives the absolute position of the cell with each call; LlegeixFlux and
// LlegeixMemoria both move there themselves.
struct AccesColumna {
    // Reads n bytes at the current position; the position is moved by the caller.
    bool (*llegeix)(void *context, uint64_t posicio, void *buffer, size_t n);
    void *context;
};

// Compares the cell of one record after another and returns the index of the first match, or -1
// for none or for lack of memory. offset_cella is the file position of the cell in the first
// record. Without llista the search ends at the first match; with it, the search goes on and
// collects the indexes.
int32_t CercaTextEnColumna(uint8_t driver, const AccesColumna &acces, uint32_t n_registres, uint64_t offset_cella,
                           uint32_t amplada, uint32_t bytes_per_registre, const char *text, uint32_t *n_trobats,
                           int32_t **llista)
{
    if (n_trobats) *n_trobats = 0;
    if (llista) *llista = nullptr;
    if (n_registres == 0) return -1;
    std::string cercat = text ? text : "";
    size_t inici = cercat.find_first_not_of(" \t");
    cercat.erase(0, inici == std::string::npos ? cercat.size() : inici);
    // The text searched for is converted once through TextADBF, so the cells can be compared as
    // the bytes that are in the file.
    cercat = TextADBF(cercat.c_str(), DonaJocCaracDeByteDBF(driver));

    char *cella = (char *)ReservaGlobal((size_t)std::max<uint32_t>(amplada, 10) + 1, false);
    if (!cella) {
        MostraMissatgeErrorId(264);
        return -1;
    }
    int32_t primer = -1;
    uint32_t capacitat = 0, n = 0;
    int32_t *trobats = nullptr;
    for (uint32_t r = 0; r < n_registres; r++) {
        // A failed read ends the search without a message, and the matches found up to there are
        // still returned.
        if (!acces.llegeix(acces.context, offset_cella + (uint64_t)r * bytes_per_registre, cella, amplada)) break;
        cella[amplada] = '\0';
        if (!CellaIgualText(cella, cercat.c_str())) continue;
        if (primer < 0) primer = (int32_t)r;
        if (!llista) break;
        if (n == capacitat) {
            // The result goes to a separate pointer because a failed realloc leaves the old list
            // allocated, and it must be freed here. *llista is still null at that point.
            int32_t *mes = (int32_t *)realloc(trobats, (capacitat + 5) * sizeof(int32_t));
            if (!mes) {
                free(trobats);
                AlliberaMemoriaGlobal(cella);
                MostraMissatgeErrorId(264);
                return -1;
            }
            trobats = mes;
            capacitat += 5;
        }
        trobats[n++] = (int32_t)r;
    }
    AlliberaMemoriaGlobal(cella);
    // The list comes from realloc, so the caller releases it with free; it is null when nothing
    // matched. Without a list, the count can be 0 or 1.
    if (llista) {
        *llista = trobats;
        if (n_trobats) *n_trobats = n;
    } else if (n_trobats) {
        *n_trobats = primer >= 0 ? 1 : 0;
    }
    return primer;
}

bool LlegeixMemoria(void *context, uint64_t posicio, void *buffer, size_t n)
{
    FITXER_MEMORIA *fm = (FITXER_MEMORIA *)context;
    // Positions in a memory file are 32-bit signed, so one beyond that range counts as a failed
    // read instead of being cut short by the cast.
    return posicio <= INT32_MAX && PosicionaFitxerMemoria(fm, (int32_t)posicio, SEEK_SET) == 0 &&
           LlegeixFitxerMemoria(buffer, 1, n, fm) == n;
}

} // namespace

int32_t CercaTextEnColumnaDBF(FILE *f, uint32_t n_registres, uint64_t offset_cella, uint32_t amplada,
                              uint32_t bytes_per_registre, const char *text, uint32_t *n_trobats, int32_t **llista)
{
    if (n_trobats) *n_trobats = 0;
    if (llista) *llista = nullptr;
    if (n_registres == 0 || !f) return -1;
    // Both the language driver and the search move the stream, so the caller's position is kept
    // here and restored at the end.
    int64_t posicio = _ftelli64(f);
    uint8_t driver = LlegeixLanguageDriverDBF(f, nullptr);
    int32_t r = CercaTextEnColumna(driver, {LlegeixFlux, f}, n_registres, offset_cella, amplada, bytes_per_registre,
                                   text, n_trobats, llista);
    if (posicio >= 0) _fseeki64(f, posicio, SEEK_SET);
    return r;
}

int32_t CercaTextEnColumnaDBFMemoria(FITXER_MEMORIA *fm, uint32_t n_registres, uint64_t offset_cella,
                                     uint32_t amplada, uint32_t bytes_per_registre, const char *text,
                                     uint32_t *n_trobats, int32_t **llista)
{
    if (n_trobats) *n_trobats = 0;
    if (llista) *llista = nullptr;
    if (n_registres == 0 || !fm) return -1;
    uint32_t posicio = DonaPosicioFitxerMemoria(fm);
    uint8_t driver = LlegeixLanguageDriverDBFMemoria(fm, nullptr);
    int32_t r = CercaTextEnColumna(driver, {LlegeixMemoria, fm}, n_registres, offset_cella, amplada,
                                   bytes_per_registre, text, n_trobats, llista);
    PosicionaFitxerMemoria(fm, (int32_t)posicio, SEEK_SET);
    return r;
}

// ---- Cell texts --------------------------------------------------------------------------------------------

namespace {

// A cell's contribution to a display text: C, L and N without outer blanks, D in display form, other types nothing.
void AfegeixPeca(std::string &sortida, const CAMP_BDXP *c, const char *bytes)
{
    // A copy is needed because the cell sits inside a record without a NUL of its own and the
    // functions below work in place.
    std::string cella(bytes, c->BytesPerCamp);
    // At least 11 bytes, which gives DataDBFAText more room than a date cell takes in the record.
    // Appending with c_str leaves the NUL padding out.
    cella.resize(std::max<size_t>(c->BytesPerCamp, 10) + 1, '\0');
    switch (c->tipus) {
    case 'C':
    case 'L':
    case 'N': TreuBlancsExtrems(cella.data()); break;
    case 'D': DataDBFAText(cella.data()); break;
    default: cella[0] = '\0';
    }
    sortida += cella.c_str();
}

} // namespace

// Joins the subfields of one associated record into text and puts the key, when asked for, in
// clau. No sizes are passed: text must hold the pieces with their separators, and
// registre_relacionat a whole associated record, which stays there afterwards. Returns null, with
// text empty, when the field has no associated file, registre is negative or the record cannot be
// read.
char *DonaTextRegistreRelacionat(BDXP *bd_xp, char *text, char *clau, uint32_t camp, int32_t registre,
                                 char *registre_relacionat, const char *separador, int flags)
{
    text[0] = '\0';
    if (clau) clau[0] = '\0';
    if (camp >= bd_xp->ncamps || bd_xp->Camp[camp].visible != CAMP_AMB_FITXER_ASSOCIAT || registre < 0) return nullptr;
    const CAMP_BDXP *c = &bd_xp->Camp[camp];
    if (!c->SubCamp || !LlegeixRegistreAssociat(bd_xp, (uint32_t)registre, (int32_t)camp, registre_relacionat))
        return nullptr;
    std::string sortida;
    bool primer = true;
    for (uint32_t k = 0; k < c->NSubCamps; k++) {
        const CAMP_BDXP *s = &c->SubCamp[k];
        if (k == c->CampClauAssociat) continue;
        if ((flags & TEXT_CELLA_NOMES_C) && s->tipus != 'C') continue;
        // A subfield that would reach past the end of the associated record is left out, since its
        // bytes are not in the buffer.
        if ((uint64_t)s->BytesAcumulats + s->BytesPerCamp > c->BytesPerRegistreAssociat) continue;
        // The separator goes between the subfields taken, even empty ones: A, an empty text and C
        // joined with - give A--C.
        if (!primer && separador) sortida += separador;
        primer = false;
        AfegeixPeca(sortida, s, registre_relacionat + s->BytesAcumulats);
    }
    memcpy(text, sortida.c_str(), sortida.size() + 1);
    if (clau && c->CampClauAssociat < c->NSubCamps) {
        const CAMP_BDXP *s = &c->SubCamp[c->CampClauAssociat];
        if ((uint64_t)s->BytesAcumulats + s->BytesPerCamp <= c->BytesPerRegistreAssociat) {
            std::string k;
            AfegeixPeca(k, s, registre_relacionat + s->BytesAcumulats);
            memcpy(clau, k.c_str(), k.size() + 1);
        }
    }
    return text;
}

// bytes is the whole record, or just the cell when TEXT_CELLA_BYTES_CELLA is set. A field with an
// associated file shows the text of the record its value points to. Null means that this record
// could not be reached; a field out of range gives an empty text instead.
char *DonaTextCellaBDXP(BDXP *bd_xp, char *text, uint32_t camp, const char *bytes, char *registre_relacionat,
                        const char *separador, int flags)
{
    text[0] = '\0';
    if (camp >= bd_xp->ncamps) return text;
    const CAMP_BDXP *c = &bd_xp->Camp[camp];
    const char *cella = (flags & TEXT_CELLA_BYTES_CELLA) ? bytes : bytes + c->BytesAcumulats;
    if (c->visible == CAMP_AMB_FITXER_ASSOCIAT) {
        if (!registre_relacionat) return nullptr;
        std::string clau(cella, c->BytesPerCamp);
        int32_t registre = RegistreOnEsValorRelacional(bd_xp, camp, clau.c_str());
        if (registre < 0) return nullptr;
        // Chosen just to size the buffer for the key, which DonaTextRegistreRelacionat fills and
        // which is then dropped.
        const CAMP_BDXP *s = c->SubCamp && c->CampClauAssociat < c->NSubCamps ? &c->SubCamp[c->CampClauAssociat] : c;
        std::vector<char> text_clau(std::max<size_t>(s->BytesPerCamp, 10) + 1);
        return DonaTextRegistreRelacionat(bd_xp, text, text_clau.data(), camp, registre, registre_relacionat,
                                          separador, flags);
    }
    std::string sortida;
    AfegeixPeca(sortida, c, cella);
    memcpy(text, sortida.c_str(), sortida.size() + 1);
    return text;
}

// ---- Percentage fields -------------------------------------------------------------------------------------

int CalculaPercentatgesPerIdGrafic(BDXP *bd_xp, uint32_t camp_base, uint32_t camp_part, uint32_t camp_desti,
                                   int ajusta)
{
    if (bd_xp->IdGrafic >= bd_xp->ncamps) {
        MostraMissatgeError(FormataText("%s (%s)", stb(0, 359, IDIOMA_ACTUAL), bd_xp->NomFitxer).c_str());
        return 1;
    }
    const char *mode = bd_xp->ModeLectura;
    // Records are read and rewritten in the same open file, so the mode needs +. A w would empty
    // the table on opening, and t would translate line ends and upset the offsets: rb+ passes, wb+
    // does not.
    if (!strchr(mode, '+') || strchr(mode, 'w') || strchr(mode, 't')) {
        MostraMissatgeError("Wrong \"ModeLectura\". (99)");
        return 1;
    }
    if (camp_base >= bd_xp->ncamps || camp_part >= bd_xp->ncamps || camp_desti >= bd_xp->ncamps) {
        MostraMissatgeErrorId(68, bd_xp->NomFitxer);
        return 1;
    }
    bool obert_aqui = !EsFitxerBDXPObert(bd_xp);
    if (obert_aqui && ObreFitxerBDXP(bd_xp, -1) != 0) {
        MostraMissatgeErrorId(3, bd_xp->NomFitxer);
        return 1;
    }
    const uint32_t n = bd_xp->nRegistres;
    // The percentages wait here until their group is complete, because the adjustment needs the
    // whole group before the first cell is written.
    double *valors = (double *)ReservaGlobal((size_t)std::max<uint32_t>(n, 1) * sizeof(double), true);
    if (!valors) {
        if (obert_aqui) TancaFitxerBDXP(bd_xp, -1);
        MostraMissatgeErrorId(264);
        return 1;
    }
    const CAMP_BDXP *desti = &bd_xp->Camp[camp_desti];
    const int w = (int)desti->BytesPerCamp, decimals = desti->decimals;
    uint32_t amplada = DonaAmpladaMaximaCampsBDXP(bd_xp, -1);
    std::vector<char> cella((size_t)std::max<uint32_t>(amplada, 10) + 1), grup_cella(cella.size());
    auto llegeix = [&](uint32_t camp, uint32_t r, char *buffer) {
        buffer[bd_xp->Camp[camp].BytesPerCamp] = '\0';
        return LlegeixCellaBDXP(bd_xp, camp, r, buffer) != 0;
    };
    // be tells whether the cell could be read, not whether it holds a number: a blank cell gives 0
    // through strtod.
    auto numero = [&](uint32_t camp, uint32_t r, bool *be) {
        *be = llegeix(camp, r, cella.data());
        TreuBlancsExtrems(cella.data());
        return strtod(cella.data(), nullptr);
    };
    // Writes the values of records [inici, fi), after making them sum 100 when asked.
    auto tanca_grup = [&](uint32_t inici, uint32_t fi) {
        // The largest value, the first one if several tie, takes what is missing to 100. Three
        // values of 33.3 become 33.4, 33.3 and 33.3. A group of zeros ends with 100 in its first
        // record.
        if (ajusta && fi > inici) {
            uint32_t maxim = inici;
            double suma = 0;
            for (uint32_t r = inici; r < fi; r++) {
                suma += valors[r];
                if (valors[r] > valors[maxim]) maxim = r;
            }
            valors[maxim] = 100.0 - (suma - valors[maxim]);
        }
        for (uint32_t r = inici; r < fi; r++) {
            std::string s = FormataText("%*.*f", w, decimals, valors[r]);
            if (!EscriuCellaBDXP(bd_xp, camp_desti, r, s.data(), 1)) return false;
        }
        return true;
    };

    bool be = true;
    uint32_t inici = 0;
    for (uint32_t r = 0; r < n && be; r++) {
        if (!llegeix(bd_xp->IdGrafic, r, cella.data())) {
            be = false;
            break;
        }
        // A group is a run of consecutive records with the same identifier, so the table has to be
        // ordered by it: the identifiers 7, 8, 7 make three groups. The comparison must come
        // before numero, which reuses the same buffer.
        if (r > 0 && strcmp(cella.data(), grup_cella.data()) != 0) {
            be = tanca_grup(inici, r);
            inici = r;
        }
        memcpy(grup_cella.data(), cella.data(), cella.size());
        bool b1, b2;
        double base = numero(camp_base, r, &b1), part = numero(camp_part, r, &b2);
        if (!b1 || !b2) {
            be = false;
            break;
        }
        double v = 0;
        // A base of practically 0 is not divided by, and the percentage stays 0.
        if (std::fabs(base) > 5.551115e-15) {
            v = part / base * 100.0;
            if (v > 100) v = 100;
            // Written as a negation so that a NaN, which fails both comparisons, also becomes 0.
            if (!(v >= 0)) v = 0;
        }
        std::string s = FormataText("%*.*f", w, decimals, v);
        // Read back from its formatted text, so the group is summed with the decimals the field
        // will hold: 1 of 3 with one decimal counts as 33.3, not 33.333.
        valors[r] = strtod(s.c_str(), nullptr);
    }
    // No change of identifier follows the last group, so it is closed here. After a failure it is
    // not written, though groups closed earlier are already in the table.
    if (be && n > 0) be = tanca_grup(inici, n);
    if (obert_aqui) TancaFitxerBDXP(bd_xp, -1);
    AlliberaMemoriaGlobal(valors);
    return be ? 0 : 1;
}
