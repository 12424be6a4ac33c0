// Record edits of DBF tables. Every edit is described as the table's new record sequence (runs of old
// records, blank records, given records) and handed to one rewriter, which either builds the new content
// in memory and swaps it in whole, or writes the new file beside the table and renames it over; a table
// is never left half rewritten.
#include "dbf/f_dbf_registres_edicio.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "dbf/CapcaDBF.h"
#include "dbf/f_dbf_taula_nova.h"
#include "general/diarirev.h"
#include "general/cadenes.h"
#include "general/canvifit.h"
#include "general/copiafit.h"
#include "general/datahora.h"
#include "general/fitxer.h"
#include "general/fitxmem.h"
#include "general/missatge.h"
#include "general/stb.h"

namespace {

constexpr int kMissatgeObrir = 3;
constexpr int kMissatgeEscriptura = 24;
constexpr int kMissatgeTallar = 30;
constexpr int kMissatgeNoEscriu = 68;
constexpr int kMissatgeManca = 264;
constexpr int kMissatgeMemoria64 = 8153;
constexpr int kTaulaBuida = 9003;
constexpr int kRangErroni = 9009;
constexpr int kDespresNegatiu = 9010;
constexpr int kNoDespres = 9020;
constexpr int kCurentErroni = 9040;
constexpr int kNoEsPodenMoure = 9030;
constexpr int kPosicioBloc = 9130;
constexpr uint64_t kMaxim32 = 0x7FFFFFFF;
constexpr int kMissatgeFormat = 128;
// Records are copied in blocks of this size whatever the record length, so that no buffer is sized by a
// value read from a header.
constexpr size_t kBloc = 1u << 20;

void PosaU32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; i++) p[i] = (uint8_t)(v >> (8 * i));
}

void PosaCapcalera(uint8_t *h, uint32_t n, const CANVI_CAPCALERA_REGISTRES &canvi)
{
    if (canvi.canvia_data) {
        h[1] = (uint8_t)((canvi.any - 1900) & 0xFF);
        h[2] = (uint8_t)canvi.mes;
        h[3] = (uint8_t)canvi.dia;
    }
    PosaU32(h + 4, n);
}

void MostraEscriptura(const BDXP *bd_xp, int id) { MostraMissatgeErrorId((uint16_t)id, bd_xp->NomFitxer); }

CANVI_CAPCALERA_REGISTRES CanviAvui(int missatge)
{
    CANVI_CAPCALERA_REGISTRES c{true, 0, 0, 0, missatge};
    DonaDataAvui(&c.dia, &c.mes, &c.any);
    return c;
}

uint64_t NRegistresTrossos(const std::vector<TROS_REGISTRES> &trossos)
{
    uint64_t n = 0;
    for (auto &t : trossos) n += t.n;
    return n;
}

// Runs of old records that follow each other become one, so that they are copied in one go.
std::vector<TROS_REGISTRES> Compacta(const std::vector<TROS_REGISTRES> &trossos)
{
    std::vector<TROS_REGISTRES> r;
    for (auto &t : trossos) {
        if (t.n == 0) continue;
        if (!r.empty() && r.back().tipus == t.tipus) {
            TROS_REGISTRES &b = r.back();
            if (t.tipus == TROS_REGISTRES::BLANCS) {
                b.n += t.n;
                continue;
            }
            if (t.tipus == TROS_REGISTRES::ANTICS && (uint64_t)b.inici + b.n == t.inici) {
                b.n += t.n;
                continue;
            }
        }
        r.push_back(t);
    }
    return r;
}

// The new sequence keeps old records 0..k-1 and nothing else (a cut), or keeps all old records and adds
// records after them (an append): both can be done on the file itself.
bool EsTall(const BDXP *bd_xp, const std::vector<TROS_REGISTRES> &t)
{
    if (t.empty()) return true;
    return t.size() == 1 && t[0].tipus == TROS_REGISTRES::ANTICS && t[0].inici == 0 && t[0].n <= bd_xp->nRegistres;
}

bool EsAfegit(const BDXP *bd_xp, const std::vector<TROS_REGISTRES> &t)
{
    if (t.empty()) return false;
    size_t i = 0;
    if (bd_xp->nRegistres) {
        if (t[0].tipus != TROS_REGISTRES::ANTICS || t[0].inici != 0 || t[0].n != bd_xp->nRegistres) return false;
        i = 1;
    }
    if (i == t.size()) return false;
    for (; i < t.size(); i++)
        if (t[i].tipus == TROS_REGISTRES::ANTICS) return false;
    return true;
}

bool EsEscriptura(const char *mode) { return strchr(mode, '+') != nullptr || strchr(mode, 'a') != nullptr; }

// ---- Tables held in memory -----------------------------------------------------------------------------

int RecomposaMemoria(BDXP *bd_xp, const std::vector<TROS_REGISTRES> &trossos, uint32_t nous,
                     const CANVI_CAPCALERA_REGISTRES &canvi)
{
    FITXER_MEMORIA *fm = bd_xp->pfmBD;
    const uint64_t l = bd_xp->BytesPerRegistre, off = bd_xp->OffsetPrimerRegistre;
    if (fm->acces != 'w' || off < 8) {
        MostraEscriptura(bd_xp, canvi.missatge_escriptura);
        return 1;
    }
    if (off + bd_xp->nRegistres * l > fm->mida) {
        MostraMissatgeErrorId(kMissatgeFormat, bd_xp->NomFitxer);
        return 1;
    }
    uint64_t mida = off + nous * l;
    if (mida > kMaxim32) {
        MostraMissatgeErrorId(kMissatgeMemoria64);
        return 1;
    }
    for (auto &t : trossos)
        if (t.tipus == TROS_REGISTRES::ANTICS && off + ((uint64_t)t.inici + t.n) * l > fm->mida) {
            MostraEscriptura(bd_xp, canvi.missatge_escriptura);
            return 1;
        }
    // Records that keep their place at the head of the table are left where they are: only what follows
    // them is composed apart and written over the old content.
    size_t primer = 0;
    uint64_t intactes = 0;
    if (!trossos.empty() && trossos[0].tipus == TROS_REGISTRES::ANTICS && trossos[0].inici == 0) {
        intactes = trossos[0].n;
        primer = 1;
    }
    const uint64_t desde = off + intactes * l;
    std::vector<char> nou;
    try {
        nou.reserve((size_t)(mida - desde));
    } catch (const std::bad_alloc &) {
        MostraMissatgeErrorId(kMissatgeManca);
        return 1;
    }
    for (size_t k = primer; k < trossos.size(); k++) {
        const TROS_REGISTRES &t = trossos[k];
        switch (t.tipus) {
        case TROS_REGISTRES::ANTICS: {
            const char *p = fm->bloc + off + (uint64_t)t.inici * l;
            nou.insert(nou.end(), p, p + (uint64_t)t.n * l);
            break;
        }
        case TROS_REGISTRES::BLANCS: nou.insert(nou.end(), (size_t)((uint64_t)t.n * l), ' '); break;
        case TROS_REGISTRES::DONATS:
            for (uint32_t j = 0; j < t.n; j++) nou.insert(nou.end(), t.donats[j], t.donats[j] + l);
            break;
        case TROS_REGISTRES::FLUX: {
            size_t n = (size_t)((uint64_t)t.n * l), ja = nou.size();
            nou.resize(ja + n);
            if (_fseeki64(t.flux, (int64_t)t.offset_flux, SEEK_SET) != 0 || fread(nou.data() + ja, 1, n, t.flux) != n) {
                MostraEscriptura(bd_xp, canvi.missatge_escriptura);
                return 1;
            }
            break;
        }
        }
    }
    // One write puts the new records in (it grows the block before copying into it, so a failure leaves
    // the old content); the header's count and date follow, inside the block; a shorter table is cut.
    uint8_t capcalera[8];
    memcpy(capcalera, fm->bloc, 8);
    PosaCapcalera(capcalera, nous, canvi);
    if (PosicionaFitxerMemoria(fm, (int32_t)desde, SEEK_SET) != 0 ||
        (!nou.empty() && EscriuFitxerMemoria(nou.data(), 1, nou.size(), fm) != nou.size()) ||
        PosicionaFitxerMemoria(fm, 0, SEEK_SET) != 0 || EscriuFitxerMemoria(capcalera, 1, 8, fm) != 8) {
        MostraEscriptura(bd_xp, canvi.missatge_escriptura);
        return 1;
    }
    if (fm->mida > mida && TallaFitxerMemoria(fm, (uint32_t)mida) != 0) {
        // The content is gone: nothing is written back, the file keeps the old table.
        fm->modificat = 0;
        MostraMissatgeErrorId(kMissatgeTallar);
        return 1;
    }
    return 0;
}

// Passes bytes bytes to escriu a block at a time, each block filled by llegeix (null: spaces).
template <typename L, typename F> bool CopiaPerBlocs(uint64_t bytes, L llegeix, F escriu)
{
    std::vector<char> bloc((size_t)std::min<uint64_t>(bytes, kBloc), ' ');
    for (uint64_t fet = 0; fet < bytes;) {
        size_t n = (size_t)std::min<uint64_t>(kBloc, bytes - fet);
        if (!llegeix(bloc.data(), n) || !escriu(bloc.data(), n)) return false;
        fet += n;
    }
    return true;
}

// Copies the records of a piece read from another stream.
template <typename F> bool CopiaDeFlux(const TROS_REGISTRES &t, uint32_t l, F escriu)
{
    if (_fseeki64(t.flux, (int64_t)t.offset_flux, SEEK_SET) != 0) return false;
    return CopiaPerBlocs((uint64_t)t.n * l, [&](char *b, size_t n) { return fread(b, 1, n, t.flux) == n; }, escriu);
}

// ---- Streams: the file itself for cuts and appends -----------------------------------------------------

bool EscriuAFDbfRegistresEdicio(BDXP *bd_xp, uint64_t posicio, const void *dades, size_t n)
{
    return PosicionaFitxerBDXP(bd_xp, posicio) == 0 && EscriuFitxerBDXP(bd_xp, dades, n) == n &&
           fflush(bd_xp->pfBD) == 0;
}

// Removes the last records: the header is written first and put back when the file cannot be cut.
int TallaFlux(BDXP *bd_xp, uint32_t nous, const CANVI_CAPCALERA_REGISTRES &canvi)
{
    uint8_t antiga[8], nova[8];
    if (PosicionaFitxerBDXP(bd_xp, 0) != 0 || LlegeixFitxerBDXP(bd_xp, antiga, 8) != 8) {
        MostraEscriptura(bd_xp, canvi.missatge_escriptura);
        return 1;
    }
    memcpy(nova, antiga, 8);
    PosaCapcalera(nova, nous, canvi);
    if (!EscriuAFDbfRegistresEdicio(bd_xp, 0, nova, 8)) {
        EscriuAFDbfRegistresEdicio(bd_xp, 0, antiga, 8);
        MostraEscriptura(bd_xp, canvi.missatge_escriptura);
        return 1;
    }
    uint64_t mida = bd_xp->OffsetPrimerRegistre + (uint64_t)nous * bd_xp->BytesPerRegistre;
    if (!AbansDEscriureDiariActiu(bd_xp->NomFitxer, mida, UINT64_MAX) || CanviaMidaFitxer(bd_xp->pfBD, (int32_t)mida) != 0) {
        EscriuAFDbfRegistresEdicio(bd_xp, 0, antiga, 8);
        MostraMissatgeErrorId(kMissatgeTallar);
        return 1;
    }
    return 0;
}

// Adds records after the last one; the file is cut back to its old length when a write fails.
int AfegeixFlux(BDXP *bd_xp, const std::vector<TROS_REGISTRES> &trossos, uint32_t nous,
                const CANVI_CAPCALERA_REGISTRES &canvi, int64_t mida_antiga)
{
    const uint32_t l = bd_xp->BytesPerRegistre;
    uint8_t antiga[8], nova[8];
    bool be = PosicionaFitxerBDXP(bd_xp, 0) == 0 && LlegeixFitxerBDXP(bd_xp, antiga, 8) == 8;
    uint64_t posicio = bd_xp->OffsetPrimerRegistre + (uint64_t)bd_xp->nRegistres * l;
    be = be && PosicionaFitxerBDXP(bd_xp, posicio) == 0;
    std::vector<char> blancs;
    for (auto &t : trossos) {
        if (!be || t.tipus == TROS_REGISTRES::ANTICS) continue;
        if (t.tipus == TROS_REGISTRES::BLANCS) {
            blancs.assign(l, ' ');
            for (uint32_t k = 0; be && k < t.n; k++) be = EscriuFitxerBDXP(bd_xp, blancs.data(), l) == l;
        } else if (t.tipus == TROS_REGISTRES::FLUX) {
            be = CopiaDeFlux(t, l, [&](const char *b, size_t n) { return EscriuFitxerBDXP(bd_xp, b, n) == n; });
        } else {
            for (uint32_t k = 0; be && k < t.n; k++) be = EscriuFitxerBDXP(bd_xp, t.donats[k], l) == l;
        }
    }
    be = be && fflush(bd_xp->pfBD) == 0;
    if (be) {
        memcpy(nova, antiga, 8);
        PosaCapcalera(nova, nous, canvi);
        be = EscriuAFDbfRegistresEdicio(bd_xp, 0, nova, 8);
        if (!be) EscriuAFDbfRegistresEdicio(bd_xp, 0, antiga, 8);
    }
    if (!be) {
        CanviaMidaFitxer(bd_xp->pfBD, (int32_t)mida_antiga);
        MostraEscriptura(bd_xp, canvi.missatge_escriptura);
        return 1;
    }
    return 0;
}

// ---- Streams: the new table written beside the old one -------------------------------------------------

int RecomposaAlCostat(BDXP *bd_xp, const std::vector<TROS_REGISTRES> &trossos, uint32_t nous,
                      const CANVI_CAPCALERA_REGISTRES &canvi, bool obert_aqui)
{
    const uint64_t l = bd_xp->BytesPerRegistre, off = bd_xp->OffsetPrimerRegistre;
    // The table must still hold what was read of it, and stays so until it is replaced.
    if (bd_xp->pfBD) fflush(bd_xp->pfBD);
    BloqueigFitxer bloqueig;
    if (!BloquejaTaulaASubstituir(bloqueig, bd_xp->NomFitxer, bd_xp->nRegistres)) return 1;
    char temporal[MAX_PATH + 64];
    FILE *desti = ObreFitxerAlCostat(bd_xp->NomFitxer, temporal, sizeof temporal);
    if (!desti) {
        MostraEscriptura(bd_xp, canvi.missatge_escriptura);
        return 1;
    }
    auto escriu = [&](const char *b, size_t n) { return fwrite(b, 1, n, desti) == n; };
    auto llegeix = [&](char *b, size_t n) { return LlegeixFitxerBDXP(bd_xp, b, n) == n; };
    // The header, with the new count and date, and every run of records go across a block at a time.
    bool primer = true;
    bool be = off >= 32 && PosicionaFitxerBDXP(bd_xp, 0) == 0 &&
              CopiaPerBlocs(off,
                            [&](char *b, size_t n) {
                                if (!llegeix(b, n)) return false;
                                if (primer) PosaCapcalera((uint8_t *)b, nous, canvi);
                                primer = false;
                                return true;
                            },
                            escriu);
    for (auto &t : trossos) {
        if (!be) break;
        switch (t.tipus) {
        case TROS_REGISTRES::ANTICS:
            be = PosicionaFitxerBDXP(bd_xp, off + (uint64_t)t.inici * l) == 0 &&
                 CopiaPerBlocs((uint64_t)t.n * l, llegeix, escriu);
            break;
        case TROS_REGISTRES::BLANCS:
            be = CopiaPerBlocs((uint64_t)t.n * l, [](char *, size_t) { return true; }, escriu);
            break;
        case TROS_REGISTRES::DONATS:
            for (uint32_t k = 0; be && k < t.n; k++) be = fwrite(t.donats[k], 1, (size_t)l, desti) == l;
            break;
        case TROS_REGISTRES::FLUX:
            be = CopiaDeFlux(t, (uint32_t)l, [&](const char *b, size_t n) { return fwrite(b, 1, n, desti) == n; });
            break;
        }
    }
    if (fflush(desti) != 0) be = false;
    if (fclose(desti) != 0) be = false;
    if (!be) {
        EsborraFitxer(temporal);
        MostraEscriptura(bd_xp, canvi.missatge_escriptura);
        return 1;
    }
    // The stream on the old file is closed before the new file takes its place (Windows keeps an open
    // file from being replaced); one the caller had open is opened again on the new file.
    fclose(bd_xp->pfBD);
    bd_xp->pfBD = nullptr;
    int resultat = 0;
    if (SubstitueixFitxer(bd_xp->NomFitxer, temporal) != 0) {
        MostraEscriptura(bd_xp, canvi.missatge_escriptura);
        resultat = 1;
    }
    DonaEstatFitxer(bd_xp->NomFitxer, &bd_xp->EstatFitxer, 2);
    if (!obert_aqui && ObreFitxerBDXP_Avis(bd_xp, -1, 0) != 0) {
        MostraMissatgeErrorId(kMissatgeObrir, bd_xp->NomFitxer);
        // The edit itself is done when the file was replaced.
    }
    return resultat;
}

} // namespace

bool ComprovaModeLecturaEdicio(const BDXP *bd_xp)
{
    if (strchr(bd_xp->ModeLectura, 'w') || strchr(bd_xp->ModeLectura, 't')) {
        MostraMissatgeError("Wrong \"ModeLectura\". (99)");
        return false;
    }
    return true;
}

int RecomposaRegistresBDXP(BDXP *bd_xp, const std::vector<TROS_REGISTRES> &entrada,
                           const CANVI_CAPCALERA_REGISTRES &canvi)
{
    if (!ComprovaModeLecturaEdicio(bd_xp)) return 1;
    if (bd_xp->BytesPerRegistre == 0) {
        MostraEscriptura(bd_xp, canvi.missatge_escriptura);
        return 1;
    }
    std::vector<TROS_REGISTRES> trossos = Compacta(entrada);
    uint64_t nous64 = NRegistresTrossos(trossos);
    for (auto &t : trossos)
        if (t.tipus == TROS_REGISTRES::ANTICS && (uint64_t)t.inici + t.n > bd_xp->nRegistres) nous64 = UINT64_MAX;
    if (nous64 > UINT32_MAX) {
        MostraMissatgeErrorId(kRangErroni);
        return 1;
    }
    const uint32_t nous = (uint32_t)nous64;
    const uint64_t mida_nova = bd_xp->OffsetPrimerRegistre + nous64 * bd_xp->BytesPerRegistre;
    const bool tall = EsTall(bd_xp, trossos), afegit = EsAfegit(bd_xp, trossos);

    // A table opened here is opened for writing; a cut or an append of a closed table, or a table that
    // would outgrow a file held in memory, goes through the stream.
    bool obert_aqui = !EsFitxerBDXPObert(bd_xp);
    uint32_t mode_acces = bd_xp->ModeAcces;
    if (obert_aqui && (tall || afegit || mida_nova > kMaxim32)) bd_xp->ModeAcces = MODE_ACCES_FLUX;
    if (!EsEscriptura(bd_xp->ModeLectura)) {
        bd_xp->ModeAcces = mode_acces;
        MostraEscriptura(bd_xp, canvi.missatge_escriptura);
        return 1;
    }
    if (obert_aqui && ObreFitxerBDXP_Avis(bd_xp, -1, 0) != 0) {
        bd_xp->ModeAcces = mode_acces;
        MostraMissatgeErrorId(canvi.missatge_escriptura == kMissatgeNoEscriu ? kMissatgeNoEscriu : kMissatgeObrir,
                              bd_xp->NomFitxer);
        return 1;
    }
    int resultat;
    if (bd_xp->pfmBD) {
        resultat = RecomposaMemoria(bd_xp, trossos, nous, canvi);
        if (obert_aqui) {
            if (resultat != 0) bd_xp->pfmBD->modificat = 0;
            if (TancaFitxerMemoria(bd_xp->pfmBD) != 0) resultat = 1;
            bd_xp->pfmBD = nullptr;
        }
    } else {
        int64_t mida = DonaMidaFitxerObert(bd_xp->pfBD);
        // The header's lengths and count bound nothing until the file holds what they claim.
        bool cap = mida >= 0 && (uint64_t)mida >= bd_xp->OffsetPrimerRegistre +
                                                      (uint64_t)bd_xp->nRegistres * bd_xp->BytesPerRegistre;
        bool al_fitxer = cap && (uint64_t)mida <= kMaxim32 && mida_nova <= kMaxim32;
        if (!cap) {
            MostraMissatgeErrorId(kMissatgeFormat, bd_xp->NomFitxer);
            resultat = 1;
        } else if (tall && al_fitxer)
            resultat = TallaFlux(bd_xp, nous, canvi);
        else if (afegit && al_fitxer)
            resultat = AfegeixFlux(bd_xp, trossos, nous, canvi, mida);
        else
            resultat = RecomposaAlCostat(bd_xp, trossos, nous, canvi, obert_aqui);
        if (obert_aqui && bd_xp->pfBD) {
            if (fclose(bd_xp->pfBD) != 0 && resultat == 0) {
                MostraEscriptura(bd_xp, canvi.missatge_escriptura);
                resultat = 1;
            }
            bd_xp->pfBD = nullptr;
        }
    }
    DonaEstatFitxer(bd_xp->NomFitxer, &bd_xp->EstatFitxer, 2);
    bd_xp->ModeAcces = mode_acces;
    if (resultat == 0) {
        bd_xp->nRegistres = nous;
        if (canvi.canvia_data) {
            bd_xp->any = (uint16_t)canvi.any;
            bd_xp->mes = (uint8_t)canvi.mes;
            bd_xp->dia = (uint8_t)canvi.dia;
        }
    }
    return resultat;
}

// ---- The edits -----------------------------------------------------------------------------------------

namespace {

TROS_REGISTRES Antics(uint32_t inici, uint32_t n) { return {TROS_REGISTRES::ANTICS, inici, n, nullptr, nullptr, 0}; }
TROS_REGISTRES Blancs(uint32_t n) { return {TROS_REGISTRES::BLANCS, 0, n, nullptr, nullptr, 0}; }

// Room for n records after record `despres`, without blanks: the slots keep the records that lay there
// (those that moved up), and blanks where the table ended.
void AfegeixEspai(std::vector<TROS_REGISTRES> &t, const BDXP *bd_xp, int64_t despres, uint32_t n, bool en_blanc)
{
    uint32_t inici = (uint32_t)(despres + 1);
    t.push_back(Antics(0, inici));
    if (en_blanc) {
        t.push_back(Blancs(n));
    } else {
        uint32_t existents = (uint32_t)std::min<uint64_t>(n, bd_xp->nRegistres - inici);
        t.push_back(Antics(inici, existents));
        t.push_back(Blancs(n - existents));
    }
    t.push_back(Antics(inici, bd_xp->nRegistres - inici));
}

// Reads a table from its file name for an edit: no REL, "r+b", the access mode by the table
// memory-management mode unless forced to the stream.
BDXP *LlegeixPerEditar(const char *nom_fitxer)
{
    BDXP *bd_xp = LlegeixCapcaleraBDXP(nom_fitxer, 0);
    if (!bd_xp) return nullptr;
    strcpy(bd_xp->ModeLectura, "r+b");
    EstableixModeAccesBDXP(bd_xp);
    return bd_xp;
}

} // namespace

int EsborraRangRegistresBDXP(BDXP *bd_xp, uint32_t primer, uint32_t darrer, int comprova)
{
    if (comprova && bd_xp->nRegistres == 0) {
        MostraMissatgeInformacio(stb(0, kTaulaBuida, IDIOMA_ACTUAL));
        return 1;
    }
    if (darrer < primer || darrer >= bd_xp->nRegistres) {
        if (comprova) MostraMissatgeErrorId(kRangErroni);
        return 1;
    }
    std::vector<TROS_REGISTRES> t{Antics(0, primer), Antics(darrer + 1, bd_xp->nRegistres - darrer - 1)};
    return RecomposaRegistresBDXP(bd_xp, t, CanviAvui(kMissatgeEscriptura));
}

bool EsborraRangRegistresFitxerDBF(const char *nom_fitxer, uint32_t primer, uint32_t darrer, int comprova)
{
    BDXP *bd_xp = LlegeixPerEditar(nom_fitxer);
    if (!bd_xp) return false;
    int r = EsborraRangRegistresBDXP(bd_xp, primer, darrer, comprova);
    AlliberaBDXP(bd_xp);
    return r == 0;
}

int InsereixRegistresBDXP(BDXP *bd_xp, int32_t despres, uint32_t n, int comprova, int en_blanc, int avisa)
{
    if (comprova && n == 0) return 0;
    if (despres < -1) {
        if (comprova && avisa) MostraMissatgeErrorId(kDespresNegatiu);
        return 1;
    }
    if ((int64_t)despres >= (int64_t)bd_xp->nRegistres) {
        if (comprova && avisa) MostraMissatgeErrorId(kNoDespres, (unsigned long)bd_xp->nRegistres);
        return 1;
    }
    if (n == 0) return 0;
    std::vector<TROS_REGISTRES> t;
    AfegeixEspai(t, bd_xp, despres, n, en_blanc != 0);
    if (avisa) return RecomposaRegistresBDXP(bd_xp, t, CanviAvui(kMissatgeEscriptura));
    // Without report the edit fails silently.
    SilenciMissatges silenci;
    return RecomposaRegistresBDXP(bd_xp, t, CanviAvui(kMissatgeEscriptura));
}

bool InsereixRegistresFitxerDBF(const char *nom_fitxer, int32_t despres, uint32_t n, int comprova, int en_blanc)
{
    BDXP *bd_xp = LlegeixPerEditar(nom_fitxer);
    if (!bd_xp) return false;
    int r = InsereixRegistresBDXP(bd_xp, despres, n, comprova, en_blanc, 1);
    AlliberaBDXP(bd_xp);
    return r == 0;
}

int EscriuRegistresNousBDXP(BDXP *bd_xp, uint32_t n, char **registres, int32_t despres, int dia, int mes, int any)
{
    if (despres < -1) {
        MostraMissatgeErrorId(kDespresNegatiu);
        return 0;
    }
    if (n == 0) return 1;
    CANVI_CAPCALERA_REGISTRES canvi{true, dia, mes, any, kMissatgeNoEscriu};
    TROS_REGISTRES donats{TROS_REGISTRES::DONATS, 0, n, registres, nullptr, 0};
    std::vector<TROS_REGISTRES> t;
    if ((int64_t)despres + 1 >= (int64_t)bd_xp->nRegistres) {
        t = {Antics(0, bd_xp->nRegistres), donats};
    } else {
        uint32_t inici = (uint32_t)(despres + 1);
        t = {Antics(0, inici), donats, Antics(inici, bd_xp->nRegistres - inici)};
    }
    return RecomposaRegistresBDXP(bd_xp, t, canvi) == 0 ? 1 : 0;
}

bool BuidaRangRegistresFitxerDBF(const char *nom_fitxer, uint32_t primer, uint32_t darrer, int comprova)
{
    BDXP *bd_xp = LlegeixCapcaleraBDXP(nom_fitxer, 0);
    if (!bd_xp) return false;
    bool be = true;
    if (bd_xp->nRegistres == 0) {
        AlliberaBDXP(bd_xp);
        return true;
    }
    if (darrer < primer || darrer >= bd_xp->nRegistres) {
        if (comprova) MostraMissatgeErrorId(kRangErroni);
        be = false;
    } else {
        strcpy(bd_xp->ModeLectura, "r+b");
        EstableixModeAccesBDXP(bd_xp);
        std::vector<TROS_REGISTRES> t{Antics(0, primer), Blancs(darrer - primer + 1),
                                      Antics(darrer + 1, bd_xp->nRegistres - darrer - 1)};
        // Blanking changes neither the record count nor the update date.
        CANVI_CAPCALERA_REGISTRES canvi{false, 0, 0, 0, kMissatgeNoEscriu};
        be = RecomposaRegistresBDXP(bd_xp, t, canvi) == 0;
    }
    AlliberaBDXP(bd_xp);
    return be;
}

int MouOCopiaRegistresBDXP(BDXP *bd_xp, uint32_t primer, uint32_t n, int32_t despres, int comprova, int copia)
{
    if (n == 0) return 0;
    if (despres < -1) {
        if (comprova) MostraMissatgeErrorId(kDespresNegatiu);
        return 1;
    }
    const uint64_t final = (uint64_t)primer + n; // one past the block
    if (!copia && (((int64_t)despres >= (int64_t)primer && (uint64_t)(int64_t)despres < final) ||
                   (despres == -1 && primer == 0))) {
        if (comprova) MostraMissatgeErrorId(kPosicioBloc);
        return 1;
    }
    // Every test comes before anything changes, against the table as it is.
    if (primer >= bd_xp->nRegistres) {
        if (comprova) MostraMissatgeErrorId(kCurentErroni);
        return 1;
    }
    if (final > bd_xp->nRegistres) {
        if (comprova) MostraMissatgeErrorId(kNoEsPodenMoure, (long)n, (long)primer);
        return 1;
    }
    if ((int64_t)despres >= (int64_t)bd_xp->nRegistres) {
        if (comprova) MostraMissatgeErrorId(kNoDespres, (unsigned long)bd_xp->nRegistres);
        return 1;
    }
    const uint32_t punt = (uint32_t)(despres + 1); // the block goes in front of old record `punt`
    std::vector<TROS_REGISTRES> t;
    if (copia) {
        t = {Antics(0, punt), Antics(primer, n), Antics(punt, bd_xp->nRegistres - punt)};
    } else if (punt < primer) {
        t = {Antics(0, punt), Antics(primer, n), Antics(punt, primer - punt),
             Antics((uint32_t)final, bd_xp->nRegistres - (uint32_t)final)};
    } else {
        t = {Antics(0, primer), Antics((uint32_t)final, punt - (uint32_t)final), Antics(primer, n),
             Antics(punt, bd_xp->nRegistres - punt)};
    }
    return RecomposaRegistresBDXP(bd_xp, t, CanviAvui(kMissatgeEscriptura));
}

int MouRegistresBDXP(BDXP *bd_xp, uint32_t primer, uint32_t n, int32_t despres, int comprova)
{
    return MouOCopiaRegistresBDXP(bd_xp, primer, n, despres, comprova, 0);
}

bool MouRegistresFitxerDBF(const char *nom_fitxer, uint32_t primer, uint32_t n, int32_t despres, int comprova)
{
    BDXP *bd_xp = LlegeixCapcaleraBDXP(nom_fitxer, 0);
    if (!bd_xp) return false;
    strcpy(bd_xp->ModeLectura, "r+b");
    int r = MouRegistresBDXP(bd_xp, primer, n, despres, comprova);
    AlliberaBDXP(bd_xp);
    return r == 0;
}

int DuplicaRegistresBDXP(BDXP *bd_xp, uint32_t primer, uint32_t n, uint32_t vegades, int comprova)
{
    if (n == 0 || vegades == 0) return 0;
    const uint64_t final = (uint64_t)primer + n;
    if (primer >= bd_xp->nRegistres) {
        if (comprova) MostraMissatgeErrorId(kCurentErroni);
        return 1;
    }
    if (final > bd_xp->nRegistres) {
        if (comprova) MostraMissatgeErrorId(kNoEsPodenMoure, (long)n, (long)primer);
        return 1;
    }
    if ((uint64_t)n * vegades + bd_xp->nRegistres > UINT32_MAX) {
        if (comprova) MostraMissatgeErrorId(kNoDespres, (unsigned long)bd_xp->nRegistres);
        return 1;
    }
    // All the copies go in with one rewrite: the table gets all of them or none.
    std::vector<TROS_REGISTRES> t{Antics(0, (uint32_t)final)};
    for (uint32_t k = 0; k < vegades; k++) t.push_back(Antics(primer, n));
    t.push_back(Antics((uint32_t)final, bd_xp->nRegistres - (uint32_t)final));
    return RecomposaRegistresBDXP(bd_xp, t, CanviAvui(kMissatgeEscriptura));
}

bool DuplicaRegistresFitxerDBF(const char *nom_fitxer, uint32_t primer, uint32_t n, uint32_t vegades, int comprova)
{
    BDXP *bd_xp = LlegeixPerEditar(nom_fitxer);
    if (!bd_xp) return false;
    int r = DuplicaRegistresBDXP(bd_xp, primer, n, vegades, comprova);
    AlliberaBDXP(bd_xp);
    return r == 0;
}
