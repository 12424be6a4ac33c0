// Small DBF tables held whole in memory, sorted and searched by the raw bytes of one field.
#include "dbf/f_dbf_memoria.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "general/cadenes.h"
#include "general/camins.h"
#include "general/cerca.h"
#include "general/fitxer.h"
#include "general/fitxpar.h"
#include "general/missatge.h"
#include "general/ordres.h"
#include "general/stb.h"

namespace {

// The key of the running search: the field's width and its offset inside the record.
uint32_t g_amplada_clau;
// Both values are set by CercaDBFEnMemoria just before its search, since the comparison gets
// nothing but the key and an array element. They are shared by the whole file, so two searches
// must not run at the same time.
uint32_t g_offset_clau;

// The element is the address of a slot in the records array, hence the double indirection to reach
// the record's bytes. The byte order used here must stay the one that OrdenaDBFEnMemoriaPerCamp
// sorts by, or the binary search misses records.
int ComparaClauRegistre(const void *clau, const void *element)
{
    const uint8_t *registre = *(const uint8_t *const *)element;
    return memcmp(clau, registre + g_offset_clau, g_amplada_clau);
}

// A load that returns 0 is no proof of records: a file without the dbf extension leaves the table
// null. The sort, the search and the cell reader test this first.
bool Carregada(const DBF_EN_MEMORIA *taula) { return taula && taula->table && taula->records; }

// The record pointers lead into the block, so the two are released together and set to null, after
// which Carregada gives false.
void AlliberaRegistres(DBF_EN_MEMORIA *taula)
{
    free(taula->records);
    taula->records = nullptr;
    free(taula->block);
    taula->block = nullptr;
}

} // namespace

// Works in three stages, path, descriptor and records, and skips a stage whose result is already
// there. After a failed read of the records the path and the descriptor stay, so a later call
// tries just the records again.
int CarregaDBFEnMemoria(DBF_EN_MEMORIA *taula, const char *nom_fitxer, int flags)
{
    const bool avisa = (flags & DBF_MEMORIA_AVISA) != 0;
    if (!taula->path) {
        if (flags & DBF_MEMORIA_CERCA_CARPETES)
            taula->path = nom_fitxer ? CercaFitxerEnDirectoris(nom_fitxer, DirectoriExecutable, DirectoriTreball)
                                     : nullptr;
        else
            taula->path = nom_fitxer ? strdup(nom_fitxer) : nullptr;
        if (!taula->path) {
            if (avisa) MostraMissatgeErrorId(3, nom_fitxer ? nom_fitxer : "");
            return 1;
        }
    }
    if (AccesFitxer(taula->path, 4) != 0) {
        if (avisa) MostraMissatgeErrorId(AccesFitxer(taula->path, 0) != 0 ? 3 : 20, taula->path);
        // The path is dropped so that the next call starts again from the name it is given.
        free(taula->path);
        taula->path = nullptr;
        return 1;
    }
    char extensio[8];
    DonaExtensioFitxer(extensio, sizeof extensio, taula->path);
    if (lstrcmpiA(extensio, "dbf") != 0) return 0;

    if (!taula->table) {
        taula->table = LlegeixCapcaleraBDXP(taula->path, 0);
        if (!taula->table) {
            free(taula->path);
            taula->path = nullptr;
            return 1;
        }
    }
    if (taula->records) return 0;

    BDXP *bd = taula->table;
    // The size is worked out in 64 bits: 100,000 records of 50,000 bytes make 5,000,000,000, which
    // would wrap in 32.
    const uint64_t n = bd->nRegistres, longitud = bd->BytesPerRegistre;
    const uint64_t mida_bloc = n * longitud;
    // The record count comes from the header: it sizes nothing until the file is known to hold the records.
    struct stat dades {};
    if (DonaDadesFitxer(taula->path, &dades) != 0 ||
        (uint64_t)bd->OffsetPrimerRegistre + mida_bloc > (uint64_t)dades.st_size) {
        MostraMissatgeErrorId(20, taula->path);
        return 1;
    }
    // At least one element is asked for, so an empty table also gets non-null arrays and counts as
    // loaded with zero records.
    uint8_t **registres = (uint8_t **)malloc(std::max<uint64_t>(n, 1) * sizeof(uint8_t *));
    uint8_t *bloc = (uint8_t *)malloc(std::max<uint64_t>(mida_bloc, 1));
    if (!registres || !bloc) {
        free(registres);
        free(bloc);
        if (avisa) MostraMissatgeErrorId(264);
        return 1;
    }
    // With records of 20 bytes, record 3 starts at byte 60. Sorting later moves these pointers and
    // leaves the block in file order.
    for (uint64_t i = 0; i < n; i++) registres[i] = bloc + i * longitud;

    if (ObreFitxerBDXP_Avis(bd, -1, 0) != 0) {
        free(registres);
        free(bloc);
        if (avisa) MostraMissatgeErrorId(3, taula->path);
        return 1;
    }
    bool llegit = PosicionaFitxerBDXP(bd, bd->OffsetPrimerRegistre) == 0 &&
                  LlegeixFitxerBDXP(bd, bloc, (size_t)mida_bloc) == (size_t)mida_bloc;
    // Closed before the result is looked at, so neither outcome leaves the file open. The arrays
    // pass to the table only after a complete read.
    TancaFitxerBDXP(bd, -1);
    if (!llegit) {
        free(registres);
        free(bloc);
        MostraMissatgeErrorId(20, taula->path);
        return 1;
    }
    taula->records = registres;
    taula->block = bloc;
    return 0;
}

int OrdenaDBFEnMemoriaPerCamp(DBF_EN_MEMORIA *taula, uint32_t camp)
{
    if (!Carregada(taula) || camp >= taula->table->ncamps) return 1;
    const CAMP_BDXP *c = &taula->table->Camp[camp];
    const uint32_t offset = c->BytesAcumulats, amplada = c->BytesPerCamp;
    // Bytes are compared as unsigned values, so "Zeta" comes before "alfa". Records with equal
    // keys end in no fixed order.
    std::sort(taula->records, taula->records + taula->table->nRegistres,
              [offset, amplada](const uint8_t *a, const uint8_t *b) {
                  return memcmp(a + offset, b + offset, amplada) < 0;
              });
    return 0;
}

int32_t CercaDBFEnMemoria(DBF_EN_MEMORIA *taula, uint32_t camp, const char *text)
{
    // A position is a valid answer: with nothing loaded there is no record to find.
    if (!Carregada(taula) || camp >= taula->table->ncamps) return -1;
    const CAMP_BDXP *c = &taula->table->Camp[camp];
    char *clau = (char *)malloc(std::max<uint32_t>(c->BytesPerCamp, 1));
    if (!clau) {
        MostraMissatgeErrorId(264);
        return -1;
    }
    // In a field 5 wide, "ab" is searched as "ab" and three blanks, and "abcdef" as "abcde". A
    // null text looks for a blank cell.
    size_t n = text ? strnlen(text, c->BytesPerCamp) : 0;
    if (n) memcpy(clau, text, n);
    memset(clau + n, ' ', c->BytesPerCamp - n);
    g_amplada_clau = c->BytesPerCamp;
    g_offset_clau = c->BytesAcumulats;
    uint32_t total = taula->table->nRegistres;
    int32_t posicio = CercaBinariaExacta(clau, taula->records, total, sizeof(uint8_t *), ComparaClauRegistre,
                                         (int32_t)(total / 2));
    free(clau);
    return posicio;
}

int DonaCellaDBFEnMemoria(const DBF_EN_MEMORIA *taula, uint32_t camp, uint32_t posicio, char *text)
{
    // Emptied before the checks, so the buffer must be valid even for a call that returns 1.
    text[0] = '\0';
    if (!Carregada(taula) || camp >= taula->table->ncamps || posicio >= taula->table->nRegistres) return 1;
    const CAMP_BDXP *c = &taula->table->Camp[camp];
    memcpy(text, taula->records[posicio] + c->BytesAcumulats, c->BytesPerCamp);
    text[c->BytesPerCamp] = '\0';
    TreuBlancsFinals(text);
    return 0;
}

void AlliberaDBFEnMemoria(DBF_EN_MEMORIA *taula)
{
    // The structure itself belongs to the caller. Its pointers end up null, so it can be loaded
    // again.
    if (!taula) return;
    free(taula->path);
    taula->path = nullptr;
    AlliberaBDXP(taula->table);
    taula->table = nullptr;
    AlliberaRegistres(taula);
}

void AlliberaBDXPIText(BDXP *bd_xp, char *text, int avisa)
{
    if (bd_xp) {
        // The file is closed while its descriptor still exists; either of the two handles being
        // set counts as open.
        if (bd_xp->pfBD || bd_xp->pfmBD) TancaFitxerBDXP(bd_xp, -1);
        AlliberaBDXP(bd_xp);
    }
    if (avisa == 1) MostraMissatgeErrorId(9091);
    free(text);
}
