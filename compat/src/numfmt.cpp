// Number formatting of the layer's locale (GetNumberFormatA).
#include <cstring>
#include <string>

#include <windows.h>

// Turns a plain decimal string into grouped, rounded display text by working on its characters, so
// no binary floating point affects the result. The text is split into sign, whole and fraction
// digits, rounded, stripped of leading zeros, grouped and given its sign last. Without lpFormat,
// "-1234.567" becomes "-1,234.57". Failures return 0 with the last error set.
int WINAPI GetNumberFormatA(LCID Locale, DWORD dwFlags, LPCSTR lpValue, const NUMBERFMTA *lpFormat,
                            LPSTR lpNumberStr, int cchNumber)
{
    if (!lpValue || cchNumber < 0 || (cchNumber > 0 && !lpNumberStr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    UINT digits = lpFormat ? lpFormat->NumDigits : 2;
    UINT leading = lpFormat ? lpFormat->LeadingZero : 1;
    UINT grouping = lpFormat ? lpFormat->Grouping : 3;
    std::string dec = lpFormat && lpFormat->lpDecimalSep ? lpFormat->lpDecimalSep : ".";
    std::string thousand = lpFormat && lpFormat->lpThousandSep ? lpFormat->lpThousandSep : ",";
    UINT negative_order = lpFormat ? lpFormat->NegativeOrder : 1;
    if (digits > 9 || negative_order > 4) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }

    const char *p = lpValue;
    bool negative = *p == '-';
    if (negative) p++;
    std::string whole, frac;
    while (*p >= '0' && *p <= '9') whole += *p++;
    if (*p == '.') {
        p++;
        while (*p >= '0' && *p <= '9') frac += *p++;
    }
    // Leftover characters, such as a space, plus sign or exponent, reject the value; "5." and ".5"
    // pass.
    if (*p || (whole.empty() && frac.empty())) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Round half away from zero on the decimal digits.
    bool round_up = frac.size() > digits && frac[digits] >= '5';
    // Cuts or pads to exactly digits characters, which the split after the carry relies on.
    frac.resize(digits, '0');
    if (round_up) {
        // The carry can cross the decimal point: "9.995" at two digits gives "999", then "1000",
        // split into "10" and "00".
        std::string all = whole + frac;
        int i = int(all.size()) - 1;
        while (i >= 0 && all[size_t(i)] == '9') all[size_t(i--)] = '0';
        if (i >= 0) all[size_t(i)]++;
        else all.insert(all.begin(), '1');
        whole = all.substr(0, all.size() - digits);
        frac = all.substr(all.size() - digits);
    }
    // Tested after rounding, so "-0.001" at two digits yields "0.00" without a sign.
    bool zero = whole.find_first_not_of('0') == std::string::npos && frac.find_first_not_of('0') == std::string::npos;
    size_t nz = whole.find_first_not_of('0');
    whole = nz == std::string::npos ? "" : whole.substr(nz);
    if (whole.empty() && leading) whole = "0";
    if (grouping > 0 && grouping < 10 && whole.size() > grouping) {
        std::string grouped;
        size_t first = whole.size() % grouping;
        // A full first group keeps "123456" from starting with a separator.
        if (first == 0) first = grouping;
        grouped = whole.substr(0, first);
        for (size_t i = first; i < whole.size(); i += grouping) grouped += thousand + whole.substr(i, grouping);
        whole = grouped;
    }
    std::string number = whole;
    if (digits) number += dec + frac;
    if (negative && !zero) {
        switch (negative_order) {
        case 0: number = "(" + number + ")"; break;
        case 1: number = "-" + number; break;
        case 2: number = "- " + number; break;
        case 3: number += "-"; break;
        case 4: number += " -"; break;
        }
    }
    // A zero size asks for the length needed, terminator included.
    if (cchNumber == 0) return int(number.size() + 1);
    if (number.size() + 1 > size_t(cchNumber)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    memcpy(lpNumberStr, number.c_str(), number.size() + 1);
    return int(number.size() + 1);
}
