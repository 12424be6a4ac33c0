// The distinct values of one attribute field of an Oracle Spatial layer, as texts or as numbers.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dbf/accescamp.h"
#include "general/cadenes.h"
#include "general/carac.h"
#include "general/memoria.h"
#include "general/missatge.h"
#include "general/nombtext.h"
#include "odbc/odbc_consulta.h"
#include "rel/accescamp.h"
#include "sdo/sdo_intern.h"

// Runs one SELECT DISTINCT over a single field of an Oracle Spatial layer and hands the sorted
// values to the caller as texts or as numbers. The field must be reached in exactly one step. The
// SQL text is composed and opened as query 0 of the layer's connection, the rows are copied and
// trimmed into a local list, and only then is the caller's array allocated. The field's type, not
// the values, decides between the two results, and the return code tells which was filled.
int DonaValorsDistintsCampSDO(CAPA_SDO *capa, char ***textos, double **nombres, uint32_t *n, uint32_t *n_no_numerics,
                              uint32_t *amplada, uint8_t *decimals, BD_TAULA *taula, const AccesACampBD4 *acces)
{
    if (!acces || acces->n_passos > 1) return acces ? 3 : 0;
    if (decimals) *decimals = 0;
    if (acces->n_passos == 0 || !capa || !capa->Connexio || !capa->Taula || !n) return 0;
    char tipus = DonaTipusCampAccesACampBD4(taula, acces);
    const char *nom = DonaNomCampAccesACampBD4(taula, acces, 0);
    if (!nom || !*nom) return 0;
    const CONNEXIO_ODBC *c = capa->Connexio->Num_Connec ? &capa->Connexio->connexions[0] : nullptr;
    // The field as one name; the source as the layer reads it (a query layer's own SELECT, unchanged).
    std::string camp = "KK." + DelimitaIdentificadorSQL(nom, c);
    // A query layer's SELECT goes in as it stands only when EsSubconsultaUnicaSDO accepts it; any
    // other text is treated as a table name, folded and delimited part by part.
    std::string font = EsConsultaSELECT(capa->Taula) && EsSubconsultaUnicaSDO(capa->Taula) ? capa->Taula
                                                                                               : NomTaulaSQLSDO(capa->Taula, c);
    std::string sql = "SELECT DISTINCT " + camp + " FROM (" + font + ") KK ORDER BY " + camp;
    if (ObreTaulaODBC(&capa->Connexio, nullptr, nullptr, nullptr, sql.c_str(), 5000, 0, 1)) return 0;
    const CONSULTA_SQL &q = capa->Connexio->consultes[0];
    *n = q.NFiles;
    uint32_t w = q.descripcio && q.descripcio->ncamps ? DonaAmpladaCampODBC(&q.descripcio->camp[0]) : 0;
    // A number column without a width still gets one character, so the buffers and the width
    // reported are not 0.
    if (tipus == 'N' && w == 0) w = 1;
    if (amplada) *amplada = w;
    if (n_no_numerics) *n_no_numerics = 0;
    if (*n == 0) {
        if (textos) *textos = nullptr;
        if (nombres) *nombres = nullptr;
        return tipus == 'N' ? 2 : 1;
    }
    std::vector<std::string> valors;
    bool caracter = q.descripcio && DonaTipusDBFCampODBC(q.descripcio, 0) == 'C';
    for (uint32_t f = 0; f < *n; f++) {
        const char *v = ValorFilaSDO(capa->Connexio, 0, f, 0);
        std::vector<char> b(w + 2, 0);
        CopiaCadenaAcotada(b.data(), v ? v : "", w + 1);
        // A text keeps its leading blanks (" x" and "x" are two values); a number has none of its own.
        if (caracter) {
            std::string t = b.data();
            // For a text of blanks alone find_last_not_of gives npos, and npos + 1 is 0, so the
            // whole text is erased.
            t.erase(t.find_last_not_of(' ') + 1);
            CopiaCadenaAcotada(b.data(), t.c_str(), b.size());
        } else
            TreuBlancsExtrems(b.data());
        if (caracter && GanxoTextEntrada) GanxoTextEntrada(b.data());
        valors.push_back(b.data());
    }
    if (tipus != 'N') {
        if (!textos) {
            MostraMissatgeErrorId(486, (long)7873, kModulSDO);
            return 0;
        }
        char **t = (char **)calloc(*n, sizeof(char *));
        // The texts share one block in cells of w + 1 bytes: with w = 10 the third begins at byte
        // 22. t[0] is therefore the block's own address, the one to free.
        char *bloc = (char *)calloc((size_t)*n, (size_t)w + 1);
        if (!t || !bloc) {
            free(t);
            free(bloc);
            MostraMissatgeErrorId(256, (unsigned long long)*n * (w + 1));
            *textos = nullptr;
            if (nombres) *nombres = nullptr;
            return 0;
        }
        for (uint32_t i = 0; i < *n; i++) {
            t[i] = bloc + (size_t)i * (w + 1);
            CopiaCadenaAcotada(t[i], valors[i].c_str(), (size_t)w + 1);
        }
        *textos = t;
        if (nombres) *nombres = nullptr;
        return 1;
    }
    if (!nombres) {
        MostraMissatgeErrorId(486, (long)7853, kModulSDO);
        return 0;
    }
    double *d = (double *)calloc(*n, sizeof(double));
    if (!d) {
        MostraMissatgeErrorId(256, (unsigned long long)*n * 8);
        if (textos) *textos = nullptr;
        return 0;
    }
    uint32_t k = 0, no = 0;
    for (const std::string &v : valors) {
        double x;
        char *fi = nullptr;
        x = strtod(v.c_str(), &fi);
        // Only a text that strtod consumes to its end is a number: "12" is kept, "12x" and an
        // empty value are counted apart. Numbers are packed at the front while n stays the row
        // count, so of 5 rows with 2 rejected d[0] to d[2] are filled.
        if (v.empty() || !fi || *fi) {
            no++;
            continue;
        }
        d[k++] = x;
        if (decimals) {
            int dec = DonaNombreDecimals(v.c_str());
            if (dec > *decimals) *decimals = (uint8_t)dec;
        }
    }
    *nombres = d;
    if (textos) *textos = nullptr;
    if (n_no_numerics) *n_no_numerics = no;
    return 2;
}
