// Vertices of Oracle Spatial geometries read from rows of text, block by block.
#include "sdo/sdo_geometria.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "general/cadenes.h"
#include "general/memoria.h"
#include "general/nombtext.h"
#include "general/missatge.h"
#include "odbc/odbc_consulta.h"
#include "sdo/sdo_intern.h"
#include "sdo/sdo_progres.h"
#include "sdo/sdo_slots.h"
#include "vector/LibTop.h"

namespace {

void *CreixBlocSDO(void *bloc, size_t mida)
{
    if (bloc) return ReassignaMemoriaGlobal(bloc, mida, GMEM_MOVEABLE | GMEM_ZEROINIT);
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, mida);
    return h ? GlobalLock(h) : nullptr;
}

// Both arrays to a capacity of nova entries. false after message 264 (the old blocks kept).
bool CreixVertexsSDO(PUNT_2D **vertexs, double **z, uint32_t *capacitat, uint64_t nova, bool tres_d)
{
    if (nova <= *capacitat) return true;
    if (nova > UINT32_MAX / sizeof(PUNT_2D)) {
        MostraErrorMancaMemoria();
        return false;
    }
    PUNT_2D *v = (PUNT_2D *)CreixBlocSDO(*vertexs, (size_t)nova * sizeof(PUNT_2D));
    if (!v) {
        MostraErrorMancaMemoria();
        return false;
    }
    *vertexs = v;
    if (tres_d) {
        double *nz = (double *)CreixBlocSDO(*z, (size_t)nova * sizeof(double));
        if (!nz) {
            MostraErrorMancaMemoria();
            return false;
        }
        *z = nz;
    }
    *capacitat = (uint32_t)nova;
    return true;
}

double LlegeixCoordenadaSDO(const CAPA_SDO *capa, const char *text)
{
    std::string t = NormalitzaNombreSDO(capa, text);
    return strtod(t.c_str(), nullptr);
}

std::string CoordenadaNormalitzadaSDO(const BDODBC *bd, const char *text)
{
    char b[48];
    CopiaCadenaAcotada(b, text ? text : "", 41);
    const CONNEXIO_ODBC *c = bd->Num_Connec ? &bd->connexions[0] : nullptr;
    NormalitzaSeparadorDecimal(b, c ? c->SeparadorDecimal : nullptr, c ? c->SeparadorMilers : nullptr);
    return b;
}

std::string ClauFilaSDO(const BDODBC *bd, uint32_t k, uint32_t fila, int32_t col)
{
    const char *v = ValorFilaSDO(bd, k, fila, col);
    std::string s = v ? v : "";
    size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

} // namespace

int LlegeixVertexsSDO(uint32_t n, BDODBC *bd, uint32_t k, uint32_t *fila, int32_t col_x, int32_t col_y, int32_t col_z,
                      PUNT_2D **vertexs, double **z, uint32_t *n_vertexs, uint32_t *capacitat, bool tres_d)
{
    std::string x_ant, y_ant;
    for (uint32_t i = 0; i < n; i++, (*fila)++) {
        std::string x = CoordenadaNormalitzadaSDO(bd, ValorFilaSDO(bd, k, *fila, col_x));
        std::string y = CoordenadaNormalitzadaSDO(bd, ValorFilaSDO(bd, k, *fila, col_y));
        // A vertex that repeats the one before it (as text) is dropped.
        if (i > 0 && x == x_ant && y == y_ant) continue;
        if (*n_vertexs >= *capacitat && !CreixVertexsSDO(vertexs, z, capacitat, (uint64_t)*capacitat + 500, tres_d))
            return 1;
        (*vertexs)[*n_vertexs] = {strtod(x.c_str(), nullptr), strtod(y.c_str(), nullptr)};
        if (tres_d) (*z)[*n_vertexs] = strtod(CoordenadaNormalitzadaSDO(bd, ValorFilaSDO(bd, k, *fila, col_z)).c_str(), nullptr);
        (*n_vertexs)++;
        x_ant = x;
        y_ant = y;
    }
    return 0;
}

int AfegeixVertexsSDO(const PUNT_2D *punts, const double *zs, uint32_t n, PUNT_2D **vertexs, double **z,
                      uint32_t *n_vertexs, uint32_t *capacitat, bool tres_d)
{
    if ((uint64_t)*n_vertexs + n >= *capacitat &&
        !CreixVertexsSDO(vertexs, z, capacitat, (uint64_t)*n_vertexs + n, tres_d))
        return 1;
    memcpy(*vertexs + *n_vertexs, punts, (size_t)n * sizeof(PUNT_2D));
    if (tres_d && zs) memcpy(*z + *n_vertexs, zs, (size_t)n * sizeof(double));
    *n_vertexs += n;
    return 0;
}

int RectangleSDO(const PUNT_2D *c, const double *zs, uint32_t n, PUNT_2D **vertexs, double **z, uint32_t *n_vertexs,
                 uint32_t *capacitat, bool tres_d)
{
    if (n != 2) return 1;
    if ((uint64_t)*n_vertexs + 5 >= *capacitat &&
        !CreixVertexsSDO(vertexs, z, capacitat, (uint64_t)*capacitat + 5 + (*n_vertexs + 5 - *capacitat), tres_d))
        return 1;
    PUNT_2D p[5] = {{c[0].x, c[0].y}, {c[0].x, c[1].y}, {c[1].x, c[1].y}, {c[1].x, c[0].y}, {c[0].x, c[0].y}};
    for (int i = 0; i < 5; i++) (*vertexs)[*n_vertexs + i] = p[i];
    if (tres_d && zs) {
        double *d = *z + *n_vertexs;
        d[0] = zs[0];
        d[1] = InterpolaZ(zs[0], zs[1], &c[0], &p[1], &c[1]);
        d[2] = zs[1];
        d[3] = InterpolaZ(zs[1], zs[0], &c[1], &p[3], &c[0]);
        d[4] = zs[0];
    }
    *n_vertexs += 5;
    return 0;
}

int LlegeixBlocSeguentSDO(BDODBC *bd, int32_t j, uint32_t k, TAULA_ODBC *t, uint32_t n, uint32_t *fila,
                          uint32_t *n_bloc, uint32_t *n_blocs)
{
    if (!bd || !bd->Num_Connec || j < 0 || (uint32_t)j >= bd->connexions[0].NSentencies || k >= bd->NConsultesSQL) return 0;
    CONSULTA_SQL *q = &bd->consultes[k];
    uint32_t llegides = 0;
    if (!LlegeixFilesODBC(bd->connexions[0].sentencies[j], t ? t : q->descripcio, &q->files, n, 99, 0, &llegides, nullptr,
                          &q->BytesTextFila))
        return 0;
    q->NFiles = llegides;
    *fila = 0;
    *n_bloc = llegides;
    (*n_blocs)++;
    return 1;
}

void LlegeixVertexsClauSDO(CAPA_SDO *capa, const char *sql_vertexs, const char *condicio, int32_t k, uint32_t *fila,
                           int32_t col_clau, const char *clau, int32_t col_x, int32_t col_y, int32_t col_z,
                           uint32_t *llegides, PUNT_2D **vertexs, double **z, uint32_t *n_vertexs, uint32_t *capacitat,
                           bool tres_d, int *estat)
{
    BDODBC *bd = capa->Connexio;
    uint32_t n_files = bd->consultes[k].NFiles;
    if (*fila < n_files && ClauFilaSDO(bd, (uint32_t)k, *fila, col_clau) != clau) {
        if (*estat != 2) {
            // The rows of this key are not where they should be: a query of its own collects them.
            char *sql = nullptr;
            if (ConstrueixSelectVertexsClauSDO(capa, condicio, &sql)) {
                *estat = 1;
                return;
            }
            int32_t k2 = -1, j2 = -1;
            uint32_t fila2 = 0, llegides2 = 0;
            size_t mida = 0;
            int r = ReexecutaConsultaSDO(bd, sql, &k2, &j2);
            if (!r)
                r = LlegeixVertexsGeometriaSDO(capa, sql, condicio, &fila2, &llegides2, &k2, tres_d, clau, &j2,
                                               n_vertexs, capacitat, vertexs, z, &mida);
            AlliberaMemoriaGlobal(sql);
            if (TancaConsultaSDO(bd, &k2, j2)) r = 1;
            *estat = r ? 1 : 0;
            return;
        }
    }
    (void)sql_vertexs;
    for (;;) {
        if (*fila >= n_files) {
            *estat = 2;
            return;
        }
        if (ClauFilaSDO(bd, (uint32_t)k, *fila, col_clau) != clau) {
            *estat = 0;
            return;
        }
        (*llegides)++;
        if (*n_vertexs >= *capacitat && !CreixVertexsSDO(vertexs, z, capacitat, (uint64_t)*capacitat + 500, tres_d)) {
            *estat = 1;
            return;
        }
        (*vertexs)[*n_vertexs] = {LlegeixCoordenadaSDO(capa, ValorFilaSDO(bd, (uint32_t)k, *fila, col_x)),
                                  LlegeixCoordenadaSDO(capa, ValorFilaSDO(bd, (uint32_t)k, *fila, col_y))};
        if (tres_d) (*z)[*n_vertexs] = LlegeixCoordenadaSDO(capa, ValorFilaSDO(bd, (uint32_t)k, *fila, col_z));
        (*n_vertexs)++;
        (*fila)++;
    }
}

int LlegeixVertexsGeometriaSDO(CAPA_SDO *capa, const char *sql_vertexs, const char *condicio, uint32_t *fila,
                               uint32_t *files_llegides, int32_t *k, bool tres_d, const char *clau, int32_t *j,
                               uint32_t *n_vertexs, uint32_t *capacitat, PUNT_2D **vertexs, double **z, size_t *mida_bloc)
{
    BDODBC *bd = capa->Connexio;
    *n_vertexs = 0;
    int estat = 0;
    bool darrer = false, reexecutada = false;
    uint32_t llegides = 0;
    for (;;) {
        if (estat == 2 || *files_llegides == 0) {
            CONSULTA_SQL *q = &bd->consultes[*k];
            uint32_t n = 0;
            int ok = LlegeixBlocFilesODBC(bd->connexions[0].sentencies[*j], q->descripcio, &q->files, MIDA_BLOC_SDO,
                                          *files_llegides ? 99 : 98, 0, &n, nullptr, &q->BytesTextFila, 1, mida_bloc);
            if (!ok) {
                // Executed once more and read from its start.
                if (reexecutada || ReexecutaConsultaSDO(bd, sql_vertexs, k, j)) return 1;
                reexecutada = true;
                *files_llegides = 0;
                estat = 2;
                continue;
            }
            q->NFiles = n;
            darrer = n < MIDA_BLOC_SDO;
            *files_llegides += n;
            *fila = 0;
        }
        LlegeixVertexsClauSDO(capa, sql_vertexs, condicio, *k, fila, 0, clau, 1, 2, 3, &llegides, vertexs, z, n_vertexs,
                              capacitat, tres_d, &estat);
        if (estat == 1) return 1;
        if (estat == 2) {
            if (darrer) return 0;
            continue;
        }
        if (*n_vertexs == 0) {
            MostraMissatgeErrorId(486, (long)9401, kModulSDO);
            return 1;
        }
        return 0;
    }
}

int LlegeixAtributsGeometriaSDO(CAPA_SDO *capa, uint32_t *consumides, uint32_t *fila, uint32_t *llegides, int32_t k,
                                int32_t j, BDXP *atributs, BDXP *sortida, char **registre_sortida, char **registre,
                                char **valor, size_t *mida_valor, uint32_t primer, const char *clau,
                                const char *condicio, size_t *mida_bloc)
{
    BDODBC *bd = capa->Connexio;
    const uint32_t kBlocAtributs = MIDA_BLOC_SDO / 3 + 1;
    if (*consumides >= *llegides) {
        CONSULTA_SQL *q = &bd->consultes[k];
        uint32_t n = 0;
        if (!LlegeixBlocFilesODBC(bd->connexions[0].sentencies[j], q->descripcio, &q->files, kBlocAtributs,
                                  *llegides ? 99 : 98, 0, &n, nullptr, &q->BytesTextFila, 1, mida_bloc))
            return 1;
        q->NFiles = n;
        if (capa->hDlgProgres) MostraProgresSDO(capa->hDlgProgres, capa->IdControlProgres, "");
        *llegides += n;
        *fila = 0;
        if (n == 0) return 1;
    }
    if (!LlegeixRegistreTaulaSDO(capa, (uint32_t)k, sortida, primer, atributs, *fila, registre, registre_sortida, valor,
                                 mida_valor))
        return 1;
    (*fila)++;
    (*consumides)++;
    // The key against the entity-identifier field of the record just read.
    auto coincideix = [&]() {
        int32_t i = sortida->IdEntitat - (int32_t)primer;
        if (i < 0 || (uint32_t)i >= atributs->ncamps) return false;
        const CAMP_BDXP &c = atributs->Camp[i];
        std::string v(*registre + c.BytesAcumulats, c.BytesPerCamp);
        size_t a = v.find_first_not_of(' '), b = v.find_last_not_of(' ');
        v = a == std::string::npos ? std::string() : v.substr(a, b - a + 1);
        return v == (clau ? clau : "");
    };
    if (coincideix()) return 0;
    // Out of step with the elements: this key's row by a query of its own.
    char *sql = nullptr;
    if (ConstrueixSelectCampsSDO(capa, condicio, atributs, &sql)) return 1;
    int32_t k2 = -1, j2 = -1;
    int r = ExecutaConsultaSDO(bd, sql, &k2, &j2, 1);
    AlliberaMemoriaGlobal(sql);
    if (r || bd->consultes[k2].NFiles == 0) {
        if (k2 >= 0) AlliberaDarreraConsultaSDO(bd, &k2, j2);
        MostraMissatgeErrorId(486, (long)9508, kModulSDO);
        return 1;
    }
    if (!LlegeixRegistreTaulaSDO(capa, (uint32_t)k2, sortida, primer, atributs, 0, registre, registre_sortida, valor,
                                 mida_valor)) {
        AlliberaDarreraConsultaSDO(bd, &k2, j2);
        return 1;
    }
    if (!coincideix()) {
        AlliberaDarreraConsultaSDO(bd, &k2, j2);
        MostraMissatgeErrorId(486, (long)9520, kModulSDO);
        return 1;
    }
    if (AlliberaDarreraConsultaSDO(bd, &k2, j2)) {
        MostraMissatgeErrorId(486, (long)9528, kModulSDO);
        return 1;
    }
    return 0;
}
