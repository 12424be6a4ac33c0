// Dates of 'D' cells.
#include "dbf/datadbf.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "general/cadenes.h"
#include "general/datahora.h"
#include "general/missatge.h"

// Converts dates in place between the cell form and the display form, and to and from numeric
// parts. ValidaTextData goes the opposite way to DataDBFAText: it completes a short typed form to
// ten characters, checks it, and writes the cell form back. Both write up to 11 bytes into the
// caller's buffer, whatever the length of the text that came in.
char *DataDBFAText(char *text)
{
    if (!text[0]) return text;
    if (strncmp(text, "        ", 8) == 0 && (text[8] == '\0' || EsCadenaBuida(text + 8))) {
        text[0] = '\0';
        return text;
    }
    // Every byte from the end of the text on counts as a blank.
    char cella[8];
    // Stops at the terminator, so a short cell is never read past its end: "2024" becomes "  -
    // -2024".
    size_t l = strnlen(text, 8);
    for (size_t i = 0; i < 8; i++) cella[i] = i < l ? text[i] : ' ';
    // Assembled in a separate array because source and result overlap: "20240315" gives
    // "15-03-2024".
    char d[11] = {cella[6], cella[7], '-', cella[4], cella[5], '-', cella[0], cella[1], cella[2], cella[3], '\0'};
    memcpy(text, d, 11);
    return text;
}

// A negative owner picks a field of the table itself, otherwise a subfield of that owner's
// associated table. If the field is not found or is not of type 'D', the text is returned
// untouched.
char *FormataCellaData(const BDXP *bd_xp, int32_t propietari, uint32_t camp, char *text)
{
    const CAMP_BDXP *c = nullptr;
    if (propietari < 0) {
        if (camp < bd_xp->ncamps) c = &bd_xp->Camp[camp];
    } else if ((uint32_t)propietari < bd_xp->ncamps) {
        const CAMP_BDXP *p = &bd_xp->Camp[propietari];
        if (p->visible == CAMP_AMB_FITXER_ASSOCIAT && p->SubCamp && camp < p->NSubCamps) c = &p->SubCamp[camp];
    }
    if (c && c->tipus == 'D') DataDBFAText(text);
    return text;
}

SYSTEMTIME *DataDBFASystemTime(SYSTEMTIME *data, const char *text)
{
    if (!text[0] || (strncmp(text, "        ", 8) == 0)) return nullptr;
    memset(data, 0, sizeof *data);
    char any[5] = {0}, mes[3] = {0};
    strncpy(any, text, 4);
    size_t l = strlen(text);
    // Month and day are read only when the text reaches them; "2024" gives month 0 and day 0.
    if (l > 4) strncpy(mes, text + 4, 2);
    data->wYear = (WORD)atol(any);
    data->wMonth = (WORD)atol(mes);
    data->wDay = l > 6 ? (WORD)atol(text + 6) : 0;
    return data;
}

int DataACellaDBF(char *text, uint16_t dia, uint16_t mes, uint16_t any)
{
    // These limits keep the result at eight digits, so text needs 9 bytes. Zeros pass, and the day
    // is not matched to the month.
    if (any > 9999 || dia > 31 || mes > 12) {
        text[0] = '\0';
        return 0;
    }
    snprintf(text, 9, "%04hu%02hu%02hu", any, mes, dia);
    return 1;
}

int RebutjaTextData(const char *text, char *copia, uint16_t missatge)
{
    // The copy needs 11 bytes; longer texts are cut to ten characters.
    strncpy(copia, text, 10);
    copia[10] = '\0';
    if (missatge) MostraMissatgeErrorId(missatge, copia);
    return 0;
}

namespace {

// A blank counts as a separator too, so "5 3 2024" is read like "5-3-2024".
bool EsSeparador(char c) { return c == '-' || c == '/' || c == '.' || c == ' ' || c == ':'; }
bool EsXifra(char c) { return isdigit((unsigned char)c) != 0; }

// Whether the text is exactly the pattern: 'd' a digit, 's' a separator.
bool Encaixa(const std::string &t, const char *patro)
{
    if (t.size() != strlen(patro)) return false;
    for (size_t i = 0; i < t.size(); i++)
        if ((patro[i] == 'd' && !EsXifra(t[i])) || (patro[i] == 's' && !EsSeparador(t[i]))) return false;
    return true;
}

} // namespace

int ValidaTextData(char *text, int avisa)
{
    // An empty text is a valid "no date" and becomes the blank cell.
    if (!text[0]) {
        strcpy(text, "        ");
        return 1;
    }
    std::string original(text, strnlen(text, 10));
    size_t inici = original.find_first_not_of(' ');
    std::string t = inici == std::string::npos ? std::string() : original.substr(inici);
    if (t.size() < 10 && !t.empty()) {
        bool xifra = EsXifra(t[0]);
        // Without a short form that fits, the text stays as typed.
        std::string r = original;
        if (!xifra) {
            if (Encaixa(t, "sdddd")) r = "  -  " + t;
            else if (Encaixa(t, "sddsdddd")) r = "  " + t;
        } else if (Encaixa(t, "dddd")) {
            // A year alone gets blank day and month: "2024" becomes "  -  -2024".
            r = "  -  -" + t;
        } else if (Encaixa(t, "dsdddd")) {
            r = "  -0" + t;
        } else if (Encaixa(t, "ddsdddd")) {
            r = "  -" + t;
        } else if (Encaixa(t, "dsddsdddd")) {
            r = "0" + t;
        } else if (Encaixa(t, "dsdsdddd")) {
            // Both parts get their zero: "5-3-2024" becomes "05-03-2024".
            r = std::string("0") + t[0] + "-0" + t.substr(2);
        } else if (Encaixa(t, "ddsdsdddd")) {
            r = t.substr(0, 2) + "-0" + t.substr(3);
        }
        t = r.substr(0, 10);
    } else {
        t = original;
    }
    // Padding to ten gives the fixed positions used below and makes the copy of 11 bytes include
    // the terminator.
    t.resize(10, ' ');
    memcpy(text, t.c_str(), 11);
    bool valida = EsSeparador(text[2]) && EsSeparador(text[5]);
    if (valida) {
        if (text[0] == ' ' && EsXifra(text[1])) text[0] = '0';
        if (text[3] == ' ' && EsXifra(text[4])) text[3] = '0';
        auto quatre = [&](int p, bool xifres) {
            for (int i = p; i < p + 4; i++)
                if (xifres ? !EsXifra(text[i]) : text[i] != ' ') return false;
            return true;
        };
        bool any_xifres = quatre(6, true), any_blanc = quatre(6, false);
        bool mes_xifres = EsXifra(text[3]) && EsXifra(text[4]), mes_blanc = text[3] == ' ' && text[4] == ' ';
        bool dia_xifres = EsXifra(text[0]) && EsXifra(text[1]), dia_blanc = text[0] == ' ' && text[1] == ' ';
        // Without a year a leap year is assumed, so 29 February is accepted.
        int any = any_xifres ? atoi(std::string(text + 6, 4).c_str()) : 2000;
        int mes = mes_xifres ? (text[3] - '0') * 10 + (text[4] - '0') : 0;
        valida = (any_xifres || any_blanc) && (mes_blanc || (mes_xifres && mes >= 1 && mes <= 12));
        if (valida && mes_xifres) {
            int dia = dia_xifres ? (text[0] - '0') * 10 + (text[1] - '0') : 0;
            valida = dia_blanc || (dia_xifres && dia >= 1 && dia <= DiesMes(mes, any));
        } else if (valida) {
            // A day means nothing without its month, so it is blanked.
            text[0] = text[1] = ' ';
        }
    }
    if (!valida) {
        if (avisa) {
            char copia[11];
            RebutjaTextData(text, copia, 356);
        }
        return 0;
    }
    // Reordered into the cell form, keeping unknown parts blank: "  -03-2024" becomes "202403  ".
    char cella[9] = {text[6], text[7], text[8], text[9], text[3], text[4], text[0], text[1], '\0'};
    memcpy(text, cella, 9);
    return 1;
}
