// Filling a field over a range of records. Every cell is worked out and checked before anything is written;
// the table is then copied beside itself with the new cells and renamed over itself.
#include "dbf/f_dbf_omple.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "dbf/datadbf.h"
#include "dbf/f_dbf_tipus.h"
#include "dbf/f_dbf_valors.h"
#include "dbf/f_dbf_taula_nova.h"
#include "general/cadenes.h"
#include "general/canvifit.h"
#include "general/directori.h"
#include "general/fitxer.h"
#include "general/fitxmem.h"
#include "general/missatge.h"

namespace {

// The checked range, -1 as last replaced; false after message 9139, 9126 or 9144.
bool ComprovaRang(const BDXP *b, uint32_t camp, int32_t primer, int32_t *darrer)
{
    if (camp >= b->ncamps) return MostraMissatgeErrorId(9139), false;
    if (b->nRegistres == 0) return MostraMissatgeErrorId(9126), false;
    // Replaced after the test for an empty table, where the subtraction would wrap. With 10
    // records, -1 becomes 9; both ends belong to the range, so 0 to 9 is the widest one accepted.
    if (*darrer == -1) *darrer = (int32_t)(b->nRegistres - 1);
    if (primer < 0 || *darrer < primer || (uint32_t)*darrer >= b->nRegistres) return MostraMissatgeErrorId(9144), false;
    return true;
}

} // namespace

// Calls cella once per record in file order, stopping at the first read or write failure. A null
// answer keeps the stored cell; otherwise exactly BytesPerCamp bytes are copied from the pointer,
// so the cell must be filled to that width and needs no terminator. The field index is not checked
// here: callers do it beforehand.
bool ReescriuCellesCamp(BDXP *b, uint32_t camp, const std::function<const char *(uint32_t)> &cella)
{
    // An open file is closed first: a memory-held one writes what it holds, and no handle stays on the
    // file that the copy replaces.
    if (EsFitxerBDXPObert(b)) TancaFitxerBDXP(b, -1);
    BloqueigFitxer bloqueig;
    if (!BloquejaTaulaASubstituir(bloqueig, b->NomFitxer, b->nRegistres)) return false;
    FILE *f = ObreFitxer(b->NomFitxer, "rb");
    if (!f) return MostraMissatgeErrorId(19), false;
    char temporal[MAX_PATH + 64];
    FILE *o = ObreFitxerAlCostat(b->NomFitxer, temporal, sizeof temporal);
    if (!o) {
        fclose(f);
        return MostraMissatgeErrorId(68, b->NomFitxer), false;
    }
    const uint64_t l = b->BytesPerRegistre, off = b->OffsetPrimerRegistre;
    const CAMP_BDXP &c = b->Camp[camp];
    // One buffer serves the header, the records and the tail, so it takes the larger size: a
    // header of 321 bytes and records of 50 give 321.
    std::vector<char> reg((size_t)std::max<uint64_t>(l, off));
    bool lectura = fread(reg.data(), 1, (size_t)off, f) == off, escriptura = true;
    escriptura = lectura && fwrite(reg.data(), 1, (size_t)off, o) == off;
    for (uint32_t r = 0; lectura && escriptura && r < b->nRegistres; r++) {
        lectura = fread(reg.data(), 1, (size_t)l, f) == l;
        if (!lectura) break;
        // The new cell is laid over the record just read, so the deletion byte and the other
        // fields go to the copy unchanged.
        if (const char *nova = cella(r)) memcpy(reg.data() + c.BytesAcumulats, nova, c.BytesPerCamp);
        escriptura = fwrite(reg.data(), 1, (size_t)l, o) == l;
    }
    // What follows the records (the end-of-file mark) goes along.
    for (size_t q; lectura && escriptura && (q = fread(reg.data(), 1, reg.size(), f)) > 0;)
        escriptura = fwrite(reg.data(), 1, q, o) == q;
    // fread gives a short count both at the end of the file and on an error; ferror tells them
    // apart.
    lectura = lectura && !ferror(f);
    fclose(f);
    // The flush and the close stand on the left of && so that they run even after a failed write.
    // Buffered data may fail to reach the disk only here, so their results count before the table
    // is replaced.
    escriptura = fflush(o) == 0 && escriptura;
    escriptura = fclose(o) == 0 && escriptura;
    // The table has not been touched yet: deleting the copy is enough to undo the work.
    if (!lectura || !escriptura) {
        EsborraFitxer(temporal);
        MostraMissatgeErrorId(lectura ? 68 : 19, b->NomFitxer);
        return false;
    }
    if (SubstitueixFitxer(b->NomFitxer, temporal) != 0) return MostraMissatgeErrorId(68, b->NomFitxer), false;
    // The status kept in the descriptor described the replaced file, so it is taken again from the
    // new one.
    DonaEstatFitxer(b->NomFitxer, &b->EstatFitxer, 2);
    return true;
}

// Returns 0 when the cells are written and 1 otherwise. The value is prepared according to the
// field's type, checked, filled to the field's width, and that single cell is written over the
// whole range. A null value counts as empty text.
int AssignaValorCampRegistres(BDXP *b, uint32_t camp, const char *valor, int32_t primer, int32_t darrer,
                              uint8_t *eixamplat)
{
    if (eixamplat) *eixamplat = 0;
    if (!b || !ComprovaRang(b, camp, primer, &darrer)) return 1;
    if (!valor) valor = "";
    CAMP_BDXP *c = &b->Camp[camp];
    std::string v = valor;
    char missatge[MIDA_MISSATGE_FORMAT_VALOR] = "";
    std::vector<char> text;
    int estil = FORMAT_VALOR_COMPROVA;
    switch (c->tipus) {
    case 'C':
        // A text of 12 characters in a field 8 wide first widens the field to 12. This happens
        // before the value is checked and written, so eixamplat can report a widened field even
        // when the call returns 1.
        if (v.size() > c->BytesPerCamp) {
            if (CanviaAmpladaIDecimalsCamp(b, camp, (uint32_t)v.size(), 0, 1, MODE_AMPLADA_MANTE_TEXTOS) != 0) {
                if (eixamplat) *eixamplat = VALOR_CAMP_NO_ENSAMPLAT;
                return 1;
            }
            if (eixamplat) *eixamplat = VALOR_CAMP_ENSAMPLAT;
            // The field is looked up again, since the change of structure may have replaced the
            // field array.
            c = &b->Camp[camp];
        }
        estil = FORMAT_VALOR_DESA;
        break;
    case 'D':
        if (v.size() > 10) {
            MostraMissatgeError(FormataText("date string too long: %s", valor).c_str());
            return 1;
        }
        v = v.substr(0, c->BytesPerCamp);
        if (!EsCadenaBuida(v.c_str())) {
            // The conversion rewrites the text in place; 16 bytes leave room beyond the 10
            // characters that a date can have at this point.
            text.assign(16, '\0');
            memcpy(text.data(), v.c_str(), v.size());
            DataDBFAText(text.data());
            v = text.data();
        }
        break;
    case 'L':
        v = v.substr(0, c->BytesPerCamp);
        break;
    case 'N':
        break;
    default:
        MostraMissatgeErrorId(327, c->tipus);
        return 1;
    }
    // The zero fill ends the string and leaves at least four spare bytes after the value, because
    // the check works on this buffer in place.
    text.assign(std::max<size_t>(v.size(), c->BytesPerCamp) + 4, '\0');
    memcpy(text.data(), v.c_str(), v.size());
    // A blank value skips the check, so it clears the cells whatever the field's type.
    if (!EsCadenaBuida(text.data()) &&
        !ComprovaIFormataValorCamp(text.data(), c, missatge, estil, 1)) {
        if (missatge[0]) MostraMissatgeError(missatge);
        return 1;
    }
    std::string cella(text.data());
    TreuBlancsFinals(cella.data());
    // The blanks were cut inside the character data, which leaves the string's own size as it was;
    // it must match before the width test and the filling.
    cella.resize(strlen(cella.c_str()));
    // Numbers keep their typed form, right-justified; a value wider than the cell is refused, never cut.
    if (cella.size() > c->BytesPerCamp) {
        MostraMissatgeErrorId(392, (int)c->BytesPerCamp);
        return 1;
    }
    // In a field 6 wide, the number 12.5 gets two blanks in front, and the text "abc" three
    // behind.
    std::string blancs(c->BytesPerCamp - cella.size(), ' ');
    cella = c->tipus == 'N' ? blancs + cella : cella + blancs;
    return ReescriuCellesCamp(b, camp, [&](uint32_t r) {
               return r >= (uint32_t)primer && r <= (uint32_t)darrer ? cella.c_str() : nullptr;
           })
               ? 0
               : 1;
}

// Reads the descriptor for this one call and frees it afterwards. When the header cannot be read
// it returns false and eixamplat is not set.
bool AssignaValorCampRegistresFitxer(const char *cami, uint32_t camp, const char *valor, int32_t primer, int32_t darrer,
                                     uint8_t *eixamplat)
{
    BDXP *b = LlegeixCapcaleraBDXP(cami, 0);
    if (!b) return false;
    int r = AssignaValorCampRegistres(b, camp, valor, primer, darrer, eixamplat);
    TancaIAlliberaBDXP(b);
    return r == 0;
}

// Undoes an opening made by the caller of this function; a file that was open before is left
// alone. mode_desat must be copied before the opening changes ModeLectura. The access mode goes
// back to MODE_ACCES_FLUX, not to a saved value.
void TancaIRestauraModeBDXP(uint8_t obert_aqui, BDXP *b, const char *mode_desat)
{
    if (!obert_aqui || !b) return;
    TancaFitxerBDXP(b, -1);
    CopiaCadenaAcotada(b->ModeLectura, mode_desat, sizeof b->ModeLectura);
    b->ModeAcces = MODE_ACCES_FLUX;
}

namespace {

// Returns 1 when the series is written and 0 when it is refused or fails. An empty table with a
// valid field also gives 1, after message 9126, which is why it is tested before ComprovaRang.
int OmpleSerie(BDXP *b, uint32_t camp, double inici, double pas, int32_t primer, int32_t darrer, bool obert_aqui)
{
    if (camp < b->ncamps && b->nRegistres == 0) {
        MostraMissatgeErrorId(9126);
        return 1;
    }
    if (!ComprovaRang(b, camp, primer, &darrer)) return 0;
    const CAMP_BDXP &c = b->Camp[camp];
    if (c.tipus != 'N') return MostraMissatgeErrorId(327, c.tipus), 0;
    // Every value is printed and checked first: a series may pass through wider values than its last.
    uint32_t n = (uint32_t)(darrer - primer + 1);
    // Cells lie one after another without terminators: with a width of 5, the cell of record
    // primer + 2 starts at byte 10.
    std::vector<char> cel((size_t)n * c.BytesPerCamp);
    double v = inici;
    for (uint32_t k = 0; k < n; k++, v += pas) {
        // The format pads on the left to the field's width, so the text can be wider but not
        // narrower. From 98 in steps of 1 with width 2 and no decimals, the third value, 100, is
        // refused and no record changes.
        std::string t = FormataText("%*.*f", (int)c.BytesPerCamp, (int)c.decimals, v);
        if (!std::isfinite(v) || t.size() > c.BytesPerCamp) {
            MostraMissatgeErrorId(9150, (int)c.decimals, v, (unsigned)c.BytesPerCamp);
            return 0;
        }
        memcpy(cel.data() + (size_t)k * c.BytesPerCamp, t.data(), c.BytesPerCamp);
    }
    const bool be = ReescriuCellesCamp(b, camp, [&](uint32_t r) {
        return r >= (uint32_t)primer && r <= (uint32_t)darrer ? cel.data() + (size_t)(r - (uint32_t)primer) * c.BytesPerCamp
                                                                : nullptr;
    });
    // A file that the caller had open is open again on the table as it now is; a write mode would empty it.
    if (!obert_aqui) {
        char mode[sizeof b->ModeLectura];
        memcpy(mode, b->ModeLectura, sizeof mode);
        if (b->ModeLectura[0] == 'w') CopiaCadenaAcotada(b->ModeLectura, "r+b", sizeof b->ModeLectura);
        if (ObreFitxerBDXP(b, -1) != 0) MostraMissatgeErrorId(3, b->NomFitxer);
        memcpy(b->ModeLectura, mode, sizeof mode);
    }
    // The result tells whether the cells were written; a failed reopening is reported but does not
    // change it.
    return be ? 1 : 0;
}

} // namespace

// Opens the table for reading and writing when the caller has not, so a file that cannot be
// written is refused before any value is worked out. The mode is saved before that, and a failed
// opening puts both modes back.
int OmpleCampSerieNumerica(BDXP *b, uint32_t camp, double inici, double pas, int32_t primer, int32_t darrer)
{
    if (!b) return 0;
    uint8_t obert_aqui = 0;
    char mode_desat[sizeof b->ModeLectura];
    memcpy(mode_desat, b->ModeLectura, sizeof mode_desat);
    if (!EsFitxerBDXPObert(b)) {
        const uint32_t acces_desat = b->ModeAcces;
        CopiaCadenaAcotada(b->ModeLectura, "r+b", sizeof b->ModeLectura);
        b->ModeAcces = (uint32_t)DonaModeGestioMemoriaTaules();
        if (ObreFitxerBDXP_Avis(b, -1, 0) != 0) {
            b->ModeAcces = acces_desat;
            memcpy(b->ModeLectura, mode_desat, sizeof mode_desat);
            MostraMissatgeErrorId(68, b->NomFitxer);
            return 0;
        }
        obert_aqui = 1;
    }
    const int r = OmpleSerie(b, camp, inici, pas, primer, darrer, obert_aqui != 0);
    // ReescriuCellesCamp may have closed the file already, but this is still needed: it restores
    // the mode, and closes the file when the series was refused before the rewrite.
    TancaIRestauraModeBDXP(obert_aqui, b, mode_desat);
    return r;
}

bool OmpleCampSerieNumericaFitxer(const char *cami, uint32_t camp, double inici, double pas, int32_t primer,
                                  int32_t darrer)
{
    BDXP *b = LlegeixCapcaleraBDXP(cami, 0);
    if (!b) return false;
    int r = OmpleCampSerieNumerica(b, camp, inici, pas, primer, darrer);
    TancaIAlliberaBDXP(b);
    return r == 1;
}
