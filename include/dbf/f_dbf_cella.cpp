// Cell writers, record copy by field names, code tables and the release helpers of the table tools.
//
// A number is written into a cell only when its text fits the width: cutting "123456" to a cell of four
// would store another number, so such a value is refused and the cell keeps what it held.
#include "dbf/f_dbf_cella.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dbf/f_dbf_ordena.h"
#include "dbf/f_dbf_taula_nova.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/copiafit.h"
#include "general/datahora.h"
#include "general/datfitx.h"
#include "general/fitxmem.h"
#include "general/memoria.h"
#include "general/missatge.h"

namespace {

// Strips blanks and tabs at both ends, and NUL bytes at the tail only, so a cell buffer passed
// with its terminator still gives clean text: "  12 " becomes "12". An all-blank cell gives an
// empty string, because a stops at n and the second loop never goes below a.
std::string SenseBlancsExtrems(const char *text, size_t n)
{
    size_t a = 0;
    while (a < n && (text[a] == ' ' || text[a] == '\t')) a++;
    while (n > a && (text[n - 1] == ' ' || text[n - 1] == '\t' || text[n - 1] == '\0')) n--;
    return std::string(text + a, n - a);
}

// Closes the table's file, telling whether what was written reached it.
bool TancaTaulaEscrita(BDXP *b)
{
    // Both handles are cleared once closed, so a later EsFitxerBDXPObert or release does not act
    // on them again. The close results matter because buffered bytes may reach the disk only here,
    // and a full disk then shows up as a failed close rather than a failed write.
    bool be = true;
    if (b->pfmBD) {
        be = TancaFitxerMemoria(b->pfmBD) == 0;
        b->pfmBD = nullptr;
    }
    if (b->pfBD) {
        // fclose stands first in the condition so that it runs even when be is already false; the
        // other way round the stream would stay open.
        be = fclose(b->pfBD) == 0 && be;
        b->pfBD = nullptr;
    }
    DonaEstatFitxer(b->NomFitxer, &b->EstatFitxer, 2);
    return be;
}

} // namespace

// Reads the leading number of a cell and reports whether there was one. The cell need not end in
// NUL, hence the copy. Text after the number is ignored, so "12 m" gives 12, while a blank cell
// returns false with *v at 0.
bool LlegeixNombreCellaDBF(const char *cella, size_t n, double *v)
{
    std::string t(cella, n); // a cell holds no NUL of its own
    const char *p = t.c_str();
    while (*p == ' ' || *p == '\t') p++;
    char *fi;
    *v = strtod(p, &fi);
    return fi != p;
}

bool RegistresCabenAlFitxer(const BDXP *bd_xp, FILE *f)
{
    // A null stream gives -1 and takes the same error path as a file that is too short. The
    // product is done in 64 bits, since nRegistres times the record length can exceed 32. With a
    // first record at 97 and 10 records of 20 bytes, at least 297 bytes are needed; a longer file
    // is accepted.
    const int64_t mida = f ? DonaMidaFitxerObert(f) : -1;
    if (mida >= 0 &&
        (uint64_t)mida >= bd_xp->OffsetPrimerRegistre + (uint64_t)bd_xp->nRegistres * bd_xp->BytesPerRegistre)
        return true;
    MostraMissatgeErrorId(128, bd_xp->NomFitxer);
    return false;
}

TaulaAmbFlux::~TaulaAmbFlux()
{
    if (f) fclose(f);
    AlliberaBDXPIBuffer(b, nullptr, 0);
}

// Builds the cell text in cella, which must have room for the field width plus a NUL. Numbers are
// right-aligned: 3.14159 in a field of 6 with 2 decimals gives "  3.14". Text is left-aligned and
// cut at the width. False is returned only for a number that does not fit, and cella is then
// blank, so the caller must not write it.
bool FormataValorCella(char *cella, const CAMP_BDXP *camp, const char *valor, uint8_t numeros_com_text)
{
    const uint32_t w = camp->BytesPerCamp;
    if (!valor) valor = "";
    size_t n = strlen(valor);
    memset(cella, ' ', w);
    cella[w] = '\0';
    if (camp->tipus == 'N') {
        std::string t;
        if (numeros_com_text) t = SenseBlancsExtrems(valor, n);
        else {
            double v;
            if (!LlegeixNombreCellaDBF(valor, n, &v)) return true; // no number: a blank cell
            t = FormataText("%*.*f", (int)w, (int)camp->decimals, v);
            // The padding added by the format is removed so that the width test sees only the
            // digits; they are aligned again below.
            t = SenseBlancsExtrems(t.c_str(), t.size());
        }
        if (t.size() > w) return false;
        memcpy(cella + (w - t.size()), t.data(), t.size());
        return true;
    }
    memcpy(cella, valor, n < w ? n : w);
    return true;
}

// Writes one cell and returns 1 on success, 0 otherwise. A table that was already open stays open;
// one opened here is closed again before returning. The value is formatted before the file is
// touched, so a refused number leaves the stored cell unchanged. The record number is not compared
// with nRegistres, so the caller must pass one that exists.
int EscriuValorCella(BDXP *b, uint32_t camp, uint32_t registre, const char *valor, uint8_t numeros_com_text)
{
    if (!b) return 0;
    bool obert_aqui = false;
    if (!EsFitxerBDXPObert(b)) {
        strcpy(b->ModeLectura, "r+b");
        if (ObreFitxerBDXP(b, -1) != 0) return 0;
        obert_aqui = true;
    }
    int resultat = 0;
    if (camp >= b->ncamps) MostraMissatgeErrorId(9123);
    else {
        const CAMP_BDXP &c = b->Camp[camp];
        std::string cella(c.BytesPerCamp + 1, '\0');
        if (!FormataValorCella(cella.data(), &c, valor, numeros_com_text))
            MostraMissatgeErrorId(392, (int)c.BytesPerCamp);
        else if (PosicionaFitxerBDXP(b, (uint64_t)b->OffsetPrimerRegistre + (uint64_t)registre * b->BytesPerRegistre +
                                            c.BytesAcumulats) != 0 ||
                 EscriuFitxerBDXP(b, cella.data(), c.BytesPerCamp) != c.BytesPerCamp)
            MostraMissatgeErrorId(24);
        else resultat = 1;
    }
    // The close runs whenever the file was opened here, but its failure is reported only if the
    // write had seemed to succeed, which avoids a second message for one error.
    if (obert_aqui && !TancaTaulaEscrita(b) && resultat) {
        MostraMissatgeErrorId(24);
        resultat = 0;
    }
    return resultat;
}

// ---- The staged column writer -------------------------------------------------------------------------------

namespace {

struct EstatColumna {
    char *valor = nullptr;
    bool obert_aqui = false;
    bool posicionat = false;
    // Absolute offset of the last cell addressed. With a first record at 97, records of 20 bytes
    // and a field at offset 5, record 3 starts the column at 97 + 60 + 5 = 162, and the next cell
    // is at 182.
    uint64_t posicio = 0;
};
// One state shared by all callers: only one column can be in progress at a time, and preparing
// another discards it.
EstatColumna g_columna;

// Frees the buffer and resets the state, closing the table only if the preparation opened it. A
// null b skips the close and counts as success.
bool AcabaColumna(BDXP *b)
{
    bool be = !(g_columna.obert_aqui && b) || TancaTaulaEscrita(b);
    free(g_columna.valor);
    g_columna = EstatColumna();
    return be;
}

} // namespace

// The request's mode selects the stage. A column starts with one of the two prepare modes, goes on
// with writes and ends with the finishing mode, which closes a table opened by the preparation.
// Preparing with a formatted value and then only writing repeats that value down the column;
// formatting on each write gives each record its own. The field must stay the same throughout,
// because the buffer is sized for it at preparation.
int EscriuColumnaPerEtapes(ESCRIPTURA_COLUMNA *p)
{
    if (!p || !p->bd_xp) return 0;
    BDXP *b = p->bd_xp;
    if (p->mode == ESCRIPTURA_COLUMNA_ACABA) {
        if (AcabaColumna(b)) return 1;
        MostraMissatgeErrorId(24);
        return 0;
    }
    if (p->mode == ESCRIPTURA_COLUMNA_PREPARA || p->mode == ESCRIPTURA_COLUMNA_PREPARA_I_FORMATA) {
        // Null is passed because the table of an unfinished column is not known here: its buffer
        // is dropped, but its file is not closed. Each column therefore needs its own finishing
        // call.
        AcabaColumna(nullptr);
        if (!EsFitxerBDXPObert(b)) {
            strcpy(b->ModeLectura, "r+b");
            if (ObreFitxerBDXP(b, -1) != 0) return 0;
            g_columna.obert_aqui = true;
        }
        if (p->camp >= b->ncamps) {
            MostraMissatgeErrorId(9123);
            AcabaColumna(b);
            return 0;
        }
        g_columna.valor = (char *)calloc(b->Camp[p->camp].BytesPerCamp + 1, 1);
        if (!g_columna.valor) {
            MostraMissatgeErrorId(264);
            AcabaColumna(b);
            return 0;
        }
    }
    if (!g_columna.valor || p->camp >= b->ncamps) return 0; // not prepared
    const CAMP_BDXP &c = b->Camp[p->camp];
    if (p->mode == ESCRIPTURA_COLUMNA_PREPARA_I_FORMATA || p->mode == ESCRIPTURA_COLUMNA_FORMATA_I_ESCRIU) {
        if (!FormataValorCella(g_columna.valor, &c, p->valor, p->NumerosComText)) {
            MostraMissatgeErrorId(392, (int)c.BytesPerCamp);
            // A NUL in the first byte marks the buffer as holding no value, so a plain write after
            // a refused number does not store the blank cell left by the formatting.
            memset(g_columna.valor, 0, c.BytesPerCamp + 1);
            return 0;
        }
    }
    if (p->mode == ESCRIPTURA_COLUMNA_ESCRIU || p->mode == ESCRIPTURA_COLUMNA_FORMATA_I_ESCRIU) {
        // The first write goes to the request's record, each later one to the same field of the next.
        if (!g_columna.posicionat)
            g_columna.posicio = (uint64_t)b->OffsetPrimerRegistre + (uint64_t)p->registre * b->BytesPerRegistre + c.BytesAcumulats;
        else g_columna.posicio += b->BytesPerRegistre;
        // The position is recorded before the empty check, so a plain write with nothing formatted
        // still uses up its record and the next one goes a record further.
        g_columna.posicionat = true;
        if (!g_columna.valor[0]) return 0; // nothing formatted: no cell is written with NUL bytes
        if (PosicionaFitxerBDXP(b, g_columna.posicio) != 0 ||
            EscriuFitxerBDXP(b, g_columna.valor, c.BytesPerCamp) != c.BytesPerCamp) {
            MostraMissatgeErrorId(24);
            return 0;
        }
    }
    return 1;
}

// ---- Copying a record by field names ------------------------------------------------------------------------

int CopiaRegistrePerNomsCamps(const BDXP *desti, char *rd, const BDXP *origen, const char *ro)
{
    // Destination fields that find no partner keep these blanks.
    memset(rd, ' ', desti->BytesPerRegistre);
    int resultat = 1;
    // Marks destination fields already filled. With repeated names, the first source field goes to
    // the first match and the second to the next, instead of both landing on one cell.
    std::string usat(desti->ncamps, '\0');
    for (uint32_t i = 0; i < origen->ncamps; i++) {
        const CAMP_BDXP &co = origen->Camp[i];
        if (co.TipusCampGeoTopo != 0) continue;
        uint32_t j = 0;
        while (j < desti->ncamps && (usat[j] || desti->Camp[j].TipusCampGeoTopo != 0 ||
                                     _stricmp(desti->Camp[j].NomCamp, co.NomCamp) != 0))
            j++;
        if (j >= desti->ncamps) continue;
        usat[j] = 1;
        const CAMP_BDXP &cd = desti->Camp[j];
        const char *s = ro + co.BytesAcumulats;
        char *d = rd + cd.BytesAcumulats;
        const uint32_t ws = co.BytesPerCamp, wd = cd.BytesPerCamp;
        if (co.tipus == 'N' && cd.tipus == 'N') {
            // Right alignment is kept by padding on the left: "  12" from a cell of 4 becomes "
            // 12" in one of 6.
            if (ws <= wd) memcpy(d + (wd - ws), s, ws);
            else {
                // A narrower destination takes the number when its text fits, never a part of it.
                std::string t = SenseBlancsExtrems(s, ws);
                // "    123" from 7 bytes fits a cell of 4 as " 123", whereas "  12345" leaves the
                // cell blank and makes the result 0. The remaining fields are still copied.
                if (t.size() <= wd) memcpy(d + (wd - t.size()), t.data(), t.size());
                else resultat = 0;
            }
        } else if (co.tipus == 'N' && cd.tipus == 'C') {
            // Numbers become left-aligned text, so their leading blanks go. Trailing blanks are
            // dropped only when the rest would not fit otherwise.
            uint32_t a = 0;
            while (a < ws && s[a] == ' ') a++;
            uint32_t n = ws - a;
            if (n > wd) {
                std::string t = SenseBlancsExtrems(s, ws);
                if (t.size() <= wd) memcpy(d, t.data(), t.size());
                else resultat = 0;
            } else memcpy(d, s + a, n);
        } else if (co.tipus == 'C' && cd.tipus == 'N') {
            double v = 0;
            // Text without a number is stored as zero, not as blanks: in a field of 6 with 2
            // decimals it becomes "  0.00".
            if (!LlegeixNombreCellaDBF(s, ws, &v)) v = 0;
            std::string f = FormataText("%*.*f", (int)wd, (int)cd.decimals, v);
            // The format pads to at least wd, so a text that passes this test is exactly wd bytes
            // long.
            if (f.size() <= wd) memcpy(d, f.data(), wd);
            else resultat = 0;
        } else if (co.tipus == 'C' && cd.tipus == 'C') {
            memcpy(d, s, ws < wd ? ws : wd);
        } else if (co.tipus != 'C' && co.tipus != 'N' && ws == wd) {
            // Other types are copied byte for byte, and only between equal widths. Pairs that no
            // branch handles stay blank without lowering the result.
            memcpy(d, s, ws);
        }
    }
    return resultat;
}

// ---- Code tables ----------------------------------------------------------------------------------------------

int CreaTaulaCodisValors(const char *cami_origen, uint32_t camp, const char *cami_codis, uint8_t numeros_com_text)
{
    if (!cami_origen || !cami_codis) return MostraMissatgeErrorId(9060), 0;
    // Writing the codes over their own source would destroy it. Any other non-zero answer also
    // stops the call, without a message from here.
    int mateix = EsMateixFitxer(cami_origen, cami_codis, 0, nullptr);
    if (mateix == 1) MostraMissatgeErrorId(9142, cami_origen, cami_codis);
    if (mateix != 0) return 0;
    BDXP *o = LlegeixBDXPAmbREL(cami_origen);
    if (!o) return 0;
    if (camp >= o->ncamps) {
        AlliberaBDXPIBuffer(o, nullptr, 0);
        return MostraMissatgeErrorId(9123), 0;
    }
    CAMP_BDXP co = {};
    CopiaBytesCampBDXP(&co, &o->Camp[camp]);
    // The zero type is tested first because strchr also finds the terminating NUL and would accept
    // it.
    if (!co.tipus || !strchr("CDLN", co.tipus)) {
        AlliberaBDXPIBuffer(o, nullptr, 0);
        return MostraMissatgeErrorId(327, co.tipus ? co.tipus : ' '), 0;
    }
    strcpy(o->ModeLectura, "rb");
    if (ObreFitxerBDXP(o, -1) != 0) {
        AlliberaBDXPIBuffer(o, nullptr, 0);
        return 0;
    }
    // Treating numbers as text keeps each value as its cell's characters instead of passing
    // through a double. From here on, tipus decides the layout of valors.
    char tipus = co.tipus == 'N' && numeros_com_text ? 'C' : co.tipus;
    void *valors = nullptr;
    uint32_t n = 0;
    int llegit = o->pfmBD ? LlegeixValorsDiferentsCampMemoria(o->pfmBD, o->OffsetPrimerRegistre, o->BytesPerRegistre,
                                                             o->nRegistres, tipus, co.BytesPerCamp, co.BytesAcumulats,
                                                             &valors, &n, nullptr)
                          : LlegeixValorsDiferentsCampFitxer(o->pfBD, o->OffsetPrimerRegistre, o->BytesPerRegistre,
                                                             o->nRegistres, tipus, co.BytesPerCamp, co.BytesAcumulats,
                                                             &valors, &n, nullptr);
    // Releases the values on every return below. It keeps the type used for reading, since that
    // selects the release function.
    struct Valors {
        void *v;
        char t;
        ~Valors() { AlliberaValorsDiferents(&v, t); }
    } allibera_valors{valors, tipus};
    if (!llegit) {
        AlliberaBDXPIBuffer(o, nullptr, 0);
        return 0;
    }
    // A table without values counts as success, but no code table is created.
    if (n == 0) {
        MostraMissatgeInformacio(FormataMissatge(9113).c_str());
        AlliberaBDXPIBuffer(o, nullptr, 0);
        return 1;
    }
    BDXP *t = ReservaBDXP(2);
    if (!t) {
        AlliberaBDXPIBuffer(o, nullptr, 0);
        return 0;
    }
    // Only the value column's width decides the version, as CODI_N holds a 32-bit count of at most
    // ten digits.
    t->versio = co.BytesPerCamp < 255 ? VERSIO_DBF_CLASSIC : VERSIO_DBF_ESTESA;
    CopiaCadenaAcotada(t->NomFitxer, cami_codis, sizeof t->NomFitxer);
    AfegeixExtensioSiCal(t->NomFitxer, ".dbf");
    t->CharSet = o->CharSet;
    int dia, mes, any;
    DonaDataAvui(&dia, &mes, &any);
    t->any = (uint16_t)any;
    t->mes = (uint8_t)mes;
    t->dia = (uint8_t)dia;
    t->IdGrafic = 2;
    t->IdEntitat = -1;
    t->CampRelacional = 2;
    t->CampQueTeFitxerObert = -1;
    // Codes run from 0 to n - 1, so the digits of n are always enough.
    OmpleCampBDXP(&t->Camp[0], "CODI_N", nullptr, 'N', (uint32_t)NombreXifresEnter(n), 0, CAMP_VISIBLE);
    // The field must be copied before the source table is released on the next line.
    int copiat = CopiaCampBDXP(&t->Camp[1], &o->Camp[camp]);
    AlliberaBDXPIBuffer(o, nullptr, 0);
    if (copiat != 0) {
        AlliberaBDXPIBuffer(t, nullptr, 0);
        return 0;
    }
    t->Camp[1].tipus = tipus;
    // The record length and offsets read below depend on the fields, so their types and widths
    // must be final by now.
    PreparaCapcaleraBDXP(t);
    const CAMP_BDXP &c0 = t->Camp[0], &c1 = t->Camp[1];
    TaulaNovaAlCostat nova;
    bool be = nova.Obre(t, ModeAvisosBD == 1);
    // One buffer serves all records; every round overwrites both fields in full.
    std::string reg(t->BytesPerRegistre, ' ');
    for (uint32_t i = 0; be && i < n; i++) {
        std::string codi = FormataText("%*u", (int)c0.BytesPerCamp, i);
        memcpy(&reg[c0.BytesAcumulats], codi.data(), c0.BytesPerCamp);
        if (tipus == 'N') {
            std::string v = FormataText("%*.*f", (int)c1.BytesPerCamp, (int)c1.decimals, ((double *)valors)[i]);
            // The format width is a minimum, so long values overflow it: 1234.5 in 5 bytes with 2
            // decimals gives "1234.50", 7 characters, and the whole table is given up.
            if (v.size() > c1.BytesPerCamp) {
                MostraMissatgeErrorId(392, (int)c1.BytesPerCamp);
                be = false;
                break;
            }
            memcpy(&reg[c1.BytesAcumulats], v.data(), c1.BytesPerCamp);
        } else memcpy(&reg[c1.BytesAcumulats], ((char **)valors)[i], c1.BytesPerCamp);
        be = nova.Afegeix(reg.data(), reg.size());
    }
    // Acaba is reached only when every record was appended.
    be = be && nova.Acaba();
    AlliberaBDXPIBuffer(t, nullptr, 0);
    return be ? 1 : 0;
}

const char *DonaSufixDBFTopologia(const char *extensio)
{
    // Accepts the extension with or without its dot and in any case: ".ARC" gives "A.dbf". Null or
    // an unlisted extension gives an empty text, never null.
    if (!extensio) return "";
    if (*extensio == '.') extensio++;
    if (_stricmp(extensio, "pnt") == 0) return "T.dbf";
    if (_stricmp(extensio, "arc") == 0) return "A.dbf";
    if (_stricmp(extensio, "nod") == 0) return "N.dbf";
    if (_stricmp(extensio, "pol") == 0) return "P.dbf";
    return "";
}

// ---- Release helpers ----------------------------------------------------------------------------------------

void AlliberaBDXPIBuffer(BDXP *b, void *buffer, uint8_t avisa_corrupcio)
{
    // The file is closed while its descriptor still exists. A null b skips the warning too, but
    // the buffer is freed regardless.
    if (b) {
        if (EsFitxerBDXPObert(b)) TancaFitxerBDXP(b, -1);
        AlliberaBDXP(b);
        if (avisa_corrupcio) MostraMissatgeErrorId(9091);
    }
    free(buffer);
}

void AlliberaTaulesIBuffers(BDXP *a, BDXP *b, void *buffer1, void *buffer2, void *buffer3)
{
    AlliberaBDXPIBuffer(a, nullptr, 0);
    AlliberaBDXPIBuffer(b, nullptr, 0);
    free(buffer1);
    free(buffer2);
    free(buffer3);
}

void AlliberaValorsDiferents(void **valors, char tipus)
{
    // tipus must be the one the values were read with: numbers are one block, the rest a
    // two-dimensional array. Clearing the pointer makes a repeated call harmless.
    if (!valors || !*valors) return;
    if (tipus == 'N') AlliberaMemoriaGlobal(*valors);
    else AlliberaMatriu2DGlobal(*valors);
    *valors = nullptr;
}

void SumaAnteriors(int32_t *valor, uint32_t n)
{
    // valor points at the last element and the n before it must exist. For 3, 4, 5 with valor at
    // the 5 and n = 2, the 5 becomes 12.
    for (uint32_t k = 1; k <= n; k++) *valor += valor[-(int32_t)k];
}

void PosaTextDretaRegistre(std::vector<char> &registre, const CAMP_BDXP &c, const std::string &valor)
{
    // Text longer than the field keeps its right end: "12345" in 3 bytes leaves "345".
    size_t n = std::min<size_t>(valor.size(), c.BytesPerCamp);
    memset(&registre[c.BytesAcumulats], ' ', c.BytesPerCamp);
    memcpy(&registre[c.BytesAcumulats + c.BytesPerCamp - n], valor.data() + valor.size() - n, n);
}
