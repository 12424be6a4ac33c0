// Values read from an ODBC result turned into the form of a DBF cell.
#include <cstring>
#include <string>
#include <vector>

#include "general/nombtext.h"
#include "general/textcomu.h"
#include "odbc/odbc_consulta.h"

// Rewrites a fetched value in place according to its column's DBF type: dates become eight digits,
// logicals one letter and numbers right-aligned text, while other types keep their text untouched,
// blanks included. The buffer must hold the column's width plus a terminator.
int ConverteixValorODBCaDBF(const TAULA_ODBC *t, int32_t i, int mode, const char *separador_decimal,
                            const char *separador_milers, char *valor)
{
    (void)mode;
    if (!t || !valor || i < 0 || i >= t->ncamps) return 1;
    const CAMP_ODBC *camp = &t->camp[i];
    std::string v = RetallaBlancs(valor);
    switch (DonaTipusDBFCampODBC(t, i)) {
    case 'D': {
        // "YYYY-MM-DD" with or without a time.
        std::string d;
        // "2024-03-07 10:15:00" is cut to ten characters and becomes "20240307". Anything that
        // doesn't yield eight digits, such as "2024-3-7", becomes an empty text.
        for (char c : v.substr(0, 10))
            if (c >= '0' && c <= '9') d += c;
        strcpy(valor, d.size() == 8 ? d.c_str() : "");
        break;
    }
    case 'L': {
        char c = v.empty() ? '?' : v[0];
        strcpy(valor, strchr("1TtYySs", c) ? "T" : strchr("0FfNn", c) ? "F" : "?");
        break;
    }
    case 'N': {
        uint32_t amplada = DonaAmpladaCampODBC(camp);
        std::vector<char> n(v.begin(), v.end());
        // The zero fill also terminates the text, which was copied without its NUL.
        n.resize(v.size() * 2 + 4, 0);
        NormalitzaSeparadorDecimal(n.data(), separador_decimal, separador_milers);
        if (camp->escala == 0 && strchr(n.data(), '.')) TreuZerosDecimalsFinals(n.data());
        std::string r = n.data();
        // At width 8, "12.5" gets four leading spaces. A longer number is kept whole, not cut.
        if (r.size() < amplada) r = std::string(amplada - r.size(), ' ') + r;
        strcpy(valor, r.c_str());
        break;
    }
    default: break;
    }
    return 1;
}
