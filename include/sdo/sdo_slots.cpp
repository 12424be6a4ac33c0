// Query and statement slots on the first connection of an Oracle Spatial layer.
#include "sdo/sdo_slots.h"

#include <cstdlib>
#include <cstring>

#include "odbc/odbc_consulta.h"

namespace {

// A query that returned no rows still has its description, so its slot counts as taken.
bool EsConsultaLliureSDO(const CONSULTA_SQL &q) { return !q.files && !q.NFiles && !q.descripcio && !q.BytesTextFila; }

// Frees statement j; the count drops when it was the last one.
int AlliberaSentenciaSlotSDO(BDODBC *bd, int32_t j, bool nomes_darrera)
{
    // A j of -1 or past the count is nothing to free and gives 0, as success.
    if (!bd->Num_Connec || j < 0) return 0;
    CONNEXIO_ODBC *c = &bd->connexions[0];
    if ((uint32_t)j >= c->NSentencies) return 0;
    if (c->sentencies[j] && !SQL_SUCCEEDED(SQLFreeHandle(SQL_HANDLE_STMT, c->sentencies[j]))) {
        MostraDiagnosticODBC(nullptr, nullptr, c->sentencies[j]);
        return 1;
    }
    // A null handle marks the slot for reuse and leaves the other indices valid: of 3 statements,
    // freeing j = 1 keeps the count at 3, while freeing j = 2 lowers it to 2.
    c->sentencies[j] = nullptr;
    if ((uint32_t)j + 1 == c->NSentencies || nomes_darrera) c->NSentencies--;
    return 0;
}

} // namespace

// Gives the first free positions, or the counts themselves when there is no gap. Nothing is
// reserved here.
void CercaPosicionsLliuresSDO(const BDODBC *bd, int32_t *k, int32_t *j)
{
    *k = (int32_t)bd->NConsultesSQL;
    for (uint32_t i = 0; i < bd->NConsultesSQL; i++)
        if (EsConsultaLliureSDO(bd->consultes[i])) {
            *k = (int32_t)i;
            break;
        }
    const CONNEXIO_ODBC *c = bd->Num_Connec ? &bd->connexions[0] : nullptr;
    *j = c ? c->NSentencies : 0;
    for (uint16_t i = 0; c && i < c->NSentencies; i++)
        if (!c->sentencies[i]) {
            *j = i;
            break;
        }
}

// Adds the query after the existing ones and reads its first n rows, or all of them when n is 0.
int ExecutaConsultaSDO(BDODBC *bd, const char *sql, int32_t *k, int32_t *j, uint32_t n)
{
    uint16_t s = 0;
    if (!bd || !ReservaSentenciaODBC(bd, 0, 0xFFFF, &s)) return 1;
    *j = s;
    *k = (int32_t)bd->NConsultesSQL;
    SQLHSTMT h = ExecutaConsultaODBC(bd, (uint32_t)*k, 0, s, sql, nullptr, 0, nullptr, nullptr, 0, 0);
    if (!h) {
        AlliberaSentenciaSlotSDO(bd, *j, false);
        *k = -1;
        return 1;
    }
    CONSULTA_SQL *q = &bd->consultes[*k];
    if (q->descripcio) q->descripcio->JocTextAmple = bd->connexions[0].JocTextAmple;
    uint32_t llegides = 0;
    // The two readers report success in opposite ways, hence the negation of the second.
    int ok = n ? LlegeixFilesODBC(h, q->descripcio, &q->files, n, 98, 0, &llegides, nullptr, &q->BytesTextFila)
               : !LlegeixTotesFilesODBC(h, q->descripcio, &q->files, &llegides, &q->BytesTextFila, 0);
    q->NFiles = llegides;
    if (q->descripcio) q->descripcio->NRegistres = llegides;
    // After a failed read k and j stay set, so the caller can still close the query.
    return ok ? 0 : 1;
}

int AlliberaDarreraConsultaSDO(BDODBC *bd, int32_t *k, int32_t j)
{
    if (*k >= 0 && (uint32_t)*k < bd->NConsultesSQL) {
        AlliberaConsultaSQL(&bd->consultes[*k]);
        TreuConsultaSQL(bd, (uint32_t)*k);
    }
    *k = -1;
    return AlliberaSentenciaSlotSDO(bd, j, true);
}

int TancaConsultaSDO(BDODBC *bd, int32_t *k, int32_t j)
{
    if (*k >= 0 && (uint32_t)*k < bd->NConsultesSQL) {
        AlliberaConsultaSQL(&bd->consultes[*k]);
        // An earlier query keeps its place, so the indices held for later ones still stand.
        if ((uint32_t)*k + 1 == bd->NConsultesSQL) TreuConsultaSQL(bd, (uint32_t)*k);
    }
    *k = -1;
    return AlliberaSentenciaSlotSDO(bd, j, false);
}

// Runs sql in the slots of k and j, or in free ones when k is negative. It reads no rows.
int ReexecutaConsultaSDO(BDODBC *bd, const char *sql, int32_t *k, int32_t *j)
{
    if (!bd || !bd->Num_Connec) return 1;
    char **files = nullptr;
    uint32_t bytes = 0;
    if (*k < 0) CercaPosicionsLliuresSDO(bd, k, j);
    else if ((uint32_t)*k < bd->NConsultesSQL) {
        // The row buffer is kept for the next fetch of the new cursor.
        CONSULTA_SQL *q = &bd->consultes[*k];
        files = q->files;
        bytes = q->BytesTextFila;
        // Detached before the release so that the buffer survives it. From here each failure path
        // has to free it.
        q->files = nullptr;
        AlliberaConsultaSQL(q);
        if (AlliberaSentenciaSlotSDO(bd, *j, false)) {
            AlliberaFilesODBC(files);
            return 1;
        }
        if (*j > bd->connexions[0].NSentencies) *j = bd->connexions[0].NSentencies;
    }
    uint16_t s = 0;
    if (!ReservaSentenciaODBC(bd, 0, (uint16_t)*j, &s)) {
        AlliberaFilesODBC(files);
        return 1;
    }
    *j = s;
    if (!ExecutaConsultaODBC(bd, (uint32_t)*k, 0, s, sql, nullptr, 0, nullptr, nullptr, 0, 0)) {
        AlliberaFilesODBC(files);
        AlliberaSentenciaSlotSDO(bd, *j, false);
        return 1;
    }
    if (bd->consultes[*k].descripcio) bd->consultes[*k].descripcio->JocTextAmple = bd->connexions[0].JocTextAmple;
    if (files) {
        bd->consultes[*k].files = files;
        bd->consultes[*k].BytesTextFila = bytes;
    }
    return 0;
}

int AlliberaSentenciesSDO(BDODBC *bd)
{
    if (!bd || !bd->Num_Connec) return 0;
    CONNEXIO_ODBC *c = &bd->connexions[0];
    // Going from the end, each pass lowers the count by one, even for an empty slot. A failure
    // leaves the count as it was, so the loop must stop there.
    while (c->NSentencies > 0)
        if (AlliberaSentenciaSlotSDO(bd, c->NSentencies - 1, true)) return 1;
    return 0;
}
