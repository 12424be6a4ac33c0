// Field value search and replacement.
//
// The column is read once; exact, numeric and logical searches compare every value with the sought one in
// record order (one pass, which also gives the record numbers in ascending order), and substring searches
// find the non-overlapping occurrences of each value. Numbers that are no number are marked by a flag of
// their own, never by a value a real cell could hold. Replacements are checked whole before the table is
// rewritten beside itself.
#include "dbf/f_dbf_cerca.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dbf/CapcaDBF.h"
#include "dbf/datadbf.h"
#include "dbf/f_dbf_cella.h"
#include "dbf/f_dbf_omple.h"
#include "dbf/f_dbf_tipus.h"
#include "dbf/f_dbf_valors.h"
#include "general/cadenes.h"
#include "general/codipag.h"
#include "general/fitxer.h"
#include "general/missatge.h"

namespace {

std::string g_missatge_cerca;

std::string MinusculesCerca(std::string s)
{
    for (char &c : s) c = GanxoMinuscula ? GanxoMinuscula(c) : (char)tolower((unsigned char)c);
    return s;
}

// The column of a field, one text of its width per record; false after its message.
bool LlegeixColumnaCerca(const BDXP *b, uint32_t camp, std::vector<std::string> *valors)
{
    FILE *f = ObreFitxer(b->NomFitxer, "rb");
    if (!f) return MostraMissatgeErrorId(3, b->NomFitxer), false;
    const CAMP_BDXP &c = b->Camp[camp];
    std::vector<char> reg(b->BytesPerRegistre);
    bool be = c.BytesAcumulats + (uint64_t)c.BytesPerCamp <= b->BytesPerRegistre &&
              _fseeki64(f, b->OffsetPrimerRegistre, SEEK_SET) == 0;
    setvbuf(f, nullptr, _IOFBF, 1 << 16);
    try {
        for (uint32_t r = 0; be && r < b->nRegistres; r++) {
            be = fread(reg.data(), 1, reg.size(), f) == reg.size();
            if (be) valors->emplace_back(reg.data() + c.BytesAcumulats, c.BytesPerCamp);
        }
    } catch (const std::bad_alloc &) {
        fclose(f);
        return MostraMissatgeErrorId(264), false;
    }
    fclose(f);
    if (!be) MostraMissatgeErrorId(20, b->NomFitxer);
    return be;
}

bool TeBytesAlts(const std::string &s)
{
    for (unsigned char c : s)
        if (c > 127) return true;
    return false;
}

struct AlliberaTaulaCerca {
    BDXP *b;
    ~AlliberaTaulaCerca() { AlliberaBDXPIBuffer(b, nullptr, 0); }
};

} // namespace

const char *DonaMissatgeCercaValorCamp(void) { return g_missatge_cerca.c_str(); }

int CercaValorCamp(const char *cami, uint32_t camp, const char *cercat, uint32_t *n, uint32_t **registres,
                   int32_t **ocurrencies, uint32_t *stride, uint8_t vol_ocurrencies, uint8_t numeros_com_text,
                   uint8_t mode, uint8_t valida, uint8_t missatge_compte)
{
    if (n) *n = 0;
    if (stride) *stride = 0;
    if (!n || !registres || *registres || (ocurrencies && *ocurrencies) || !cami) return MostraMissatgeErrorId(9060), 0;
    if (vol_ocurrencies && !ocurrencies) {
        MostraMissatgeError("Incompatible arguments at CercaValorCamp()");
        return 0;
    }
    BDXP *b = LlegeixBDXPAmbREL(cami);
    if (!b) return 0;
    AlliberaTaulaCerca allibera{b};
    // Bounds are checked whatever the caller asked: the field decides where bytes are read.
    if (camp >= b->ncamps) return MostraMissatgeErrorId(9139), 0;
    if (valida && b->nRegistres == 0) return MostraMissatgeErrorId(9140), 0;
    const CAMP_BDXP &c = b->Camp[camp];
    if (!c.tipus || !strchr("CDLN", c.tipus)) return MostraMissatgeErrorId(327, c.tipus ? c.tipus : ' '), 0;
    const uint32_t w = c.BytesPerCamp;
    char tipus = c.tipus == 'D' && numeros_com_text ? 'C' : c.tipus;
    std::string s = cercat ? cercat : "";
    bool subcadena = false, logic = false, numeric = false;
    double sv = 0;
    char missatge[MIDA_MISSATGE_FORMAT_VALOR] = "";
    std::vector<char> text;
    auto comprova = [&](const std::string &v, int avisa) {
        text.assign(std::max<size_t>(v.size(), w) + 16, '\0');
        memcpy(text.data(), v.data(), v.size());
        missatge[0] = '\0';
        bool be = ComprovaIFormataValorCamp(text.data(), &c, missatge, FORMAT_VALOR_COMPROVA, avisa) != 0;
        if (!be && avisa && missatge[0]) MostraMissatgeError(missatge);
        return be;
    };
    switch (tipus) {
    case 'D':
        s = s.substr(0, w);
        if (EsCadenaBuida(s.c_str())) s.assign(w, ' ');
        else {
            // Checked in the form users type; the stored form is what is sought.
            text.assign(32, '\0');
            memcpy(text.data(), s.data(), s.size());
            DataDBFAText(text.data());
            if (s.size() != 8 || s.find_first_not_of("0123456789") != std::string::npos || !comprova(text.data(), 0)) return 0;
        }
        break;
    case 'L':
        s = s.substr(0, w);
        logic = mode != 0;
        if (EsCadenaBuida(s.c_str())) {
            s.assign(w, ' ');
            logic = false;
        } else if (logic && !comprova(s, 1))
            return 0;
        break;
    case 'C':
        s = s.substr(0, w);
        if (s.empty()) s.assign(w, ' ');
        else if (s.size() < w) subcadena = true;
        if (mode) s = MinusculesCerca(s);
        break;
    case 'N':
        s = s.substr(0, w);
        if (numeros_com_text) {
            if (s.empty()) s.assign(w, ' ');
            else if (s.size() < w) subcadena = true;
            if (mode) s = MinusculesCerca(s);
            break;
        }
        if (EsCadenaBuida(s.c_str())) {
            MostraMissatgeError(FormataText("%s\n%s", FormataMissatge(393).c_str(), FormataMissatge(9148).c_str()).c_str());
            return 0;
        }
        if (!comprova(s, 0) || !LlegeixNombreCellaDBF(s.data(), s.size(), &sv)) return 0;
        numeric = true;
        break;
    }

    std::vector<std::string> valors;
    if (!LlegeixColumnaCerca(b, camp, &valors)) return 0;
    const bool converteix = TeBytesAlts(s) && !numeric;
    const int jp = DonaJocCaracDeLanguageDriverDBF(b->CharSet, FitxersDBFEn1252 ? 1252 : 850);
    const bool minuscules = mode && !logic && !numeric && tipus != 'D';
    std::vector<uint32_t> trobats;
    std::vector<std::vector<int32_t>> offsets; // per record found, substring search only
    uint32_t capacitat = 2;
    std::string codis;
    if (logic) {
        char p = (char)toupper((unsigned char)s[0]);
        codis = strchr("TSY", p) ? "TSY" : strchr("FN", p) ? "FN" : std::string(1, p);
    }
    for (uint32_t r = 0; r < valors.size(); r++) {
        std::string &v = valors[r];
        if (converteix) ConverteixDBFaANSI(v.data(), jp);
        if (minuscules) v = MinusculesCerca(v);
        if (numeric) {
            double x;
            if (LlegeixNombreCellaDBF(v.data(), v.size(), &x) && x == sv) trobats.push_back(r);
        } else if (logic) {
            if (!v.empty() && codis.find((char)toupper((unsigned char)v[0])) != std::string::npos) trobats.push_back(r);
        } else if (!subcadena) {
            if (v.compare(0, std::string::npos, s, 0, w) == 0) trobats.push_back(r);
        } else {
            std::vector<int32_t> o;
            for (size_t p = v.find(s); p != std::string::npos; p = v.find(s, p + s.size())) o.push_back((int32_t)p);
            if (o.empty()) continue;
            if (o.size() > MAX_OCURRENCIES_REGISTRE) {
                MostraMissatgeError((FormataText("The maximum number of replacements per record is %d and some records would "
                                                 "need more (or to replace again).\n\nE.g., record: ",
                                                 MAX_OCURRENCIES_REGISTRE) +
                                     std::to_string(r + 1) + "\n\n\n" + FormataMissatge(300))
                                        .c_str());
                return 0;
            }
            while (capacitat < o.size()) capacitat += 2;
            trobats.push_back(r);
            if (vol_ocurrencies) offsets.push_back(std::move(o));
        }
    }
    const uint32_t pas = subcadena ? 4 * capacitat + 12 : 28;
    if (ocurrencies && stride) *stride = pas;
    if (missatge_compte) g_missatge_cerca = FormataMissatge(9141, (unsigned long)trobats.size());
    if (trobats.empty()) return 1;
    uint32_t *rs = (uint32_t *)malloc(trobats.size() * sizeof(uint32_t));
    int32_t *oc = vol_ocurrencies ? (int32_t *)calloc(trobats.size(), pas) : nullptr;
    if (!rs || (vol_ocurrencies && !oc)) {
        free(rs);
        free(oc);
        return MostraMissatgeErrorId(264), 0;
    }
    memcpy(rs, trobats.data(), trobats.size() * sizeof(uint32_t));
    for (size_t k = 0; oc && k < trobats.size(); k++) {
        int32_t *e = oc + k * (pas / 4);
        e[0] = (int32_t)trobats[k];
        if (!subcadena) {
            e[1] = 0;
            e[2] = -1;
            continue;
        }
        size_t q = 1;
        for (int32_t o : offsets[k]) e[q++] = o;
        e[q++] = -1;
        std::string v = valors[trobats[k]];
        size_t l = v.find_last_not_of(' ');
        e[q] = (int32_t)(l == std::string::npos ? 1 : l + 1);
    }
    *registres = rs;
    if (ocurrencies) *ocurrencies = oc;
    *n = (uint32_t)trobats.size();
    return 1;
}

int SubstitueixValorCamp(const char *cami, uint32_t camp, uint32_t n, const int32_t *ocurrencies, uint32_t stride,
                         const char *nou, const char *cercat, uint8_t numeros_com_text, uint8_t enters, uint8_t informa,
                         uint8_t *estat)
{
    if (estat) *estat = SUBSTITUCIO_CAMP_IGUAL;
    BDXP *b = cami ? LlegeixCapcaleraBDXP(cami, 0) : nullptr;
    if (!b) return 0;
    struct Allibera {
        BDXP *b;
        ~Allibera() { AlliberaBDXPIBuffer(b, nullptr, 0); }
    } allibera{b};
    if (camp >= b->ncamps) return MostraMissatgeErrorId(9139), 0;
    const CAMP_BDXP *c = &b->Camp[camp];
    uint32_t w = c->BytesPerCamp;
    std::string s = cercat ? cercat : "", v = nou ? nou : "";
    uint64_t L = s.size();
    char missatge[MIDA_MISSATGE_FORMAT_VALOR] = "";
    std::vector<char> text;
    auto comprova = [&](const std::string &t, int estil) {
        text.assign(std::max<size_t>(t.size(), w) + 16, '\0');
        memcpy(text.data(), t.data(), t.size());
        missatge[0] = '\0';
        if (ComprovaIFormataValorCamp(text.data(), c, missatge, estil, 1)) return true;
        if (missatge[0]) MostraMissatgeError(missatge);
        return false;
    };
    const int jp = DonaJocCaracDeLanguageDriverDBF(b->CharSet, FitxersDBFEn1252 ? 1252 : 850);
    switch (c->tipus) {
    case 'C':
        if (L > 0) ConverteixANSIaDBF(v.data(), jp);
        else {
            L = w;
            v = v.substr(0, w);
            if (!comprova(v, FORMAT_VALOR_DESA)) return 0;
            v = text.data();
        }
        break;
    case 'D': {
        v = v.substr(0, 8);
        if (!EsCadenaBuida(v.c_str())) {
            text.assign(32, '\0');
            memcpy(text.data(), v.data(), v.size());
            DataDBFAText(text.data());
            if (v.size() != 8 || v.find_first_not_of("0123456789") != std::string::npos) {
                MostraMissatgeErrorId(9107, c->NomCamp);
                return 0;
            }
            if (!comprova(text.data(), FORMAT_VALOR_COMPROVA)) return 0;
        } else v.assign(w, ' ');
        break;
    }
    case 'L':
        v = v.substr(0, 1);
        if (!EsCadenaBuida(v.c_str()) && !comprova(v, FORMAT_VALOR_COMPROVA)) return 0;
        if (EsCadenaBuida(v.c_str())) v = " ";
        else v = std::string(1, text[0]);
        break;
    case 'N': {
        // A number is never cut to the width: "123456" is not "12345".
        std::string net = v;
        TreuBlancsExtrems(net.data());
        if (strlen(net.c_str()) > w) return MostraMissatgeErrorId(392, (int)w), 0;
        std::string cru = v;
        if (!EsCadenaBuida(v.c_str()) && !comprova(v, FORMAT_VALOR_COMPROVA)) return 0;
        if (numeros_com_text) v = cru;
        else if (EsCadenaBuida(v.c_str())) v.assign(w, ' ');
        break;
    }
    default:
        return MostraMissatgeErrorId(327, c->tipus), 0;
    }
    if (n == 0) {
        MostraMissatgeInformacio(FormataMissatge(9126).c_str());
        return 1;
    }
    if (!ocurrencies || stride < 12 || stride % 4) return MostraMissatgeErrorId(9060), 0;
    const uint32_t paraules = stride / 4;
    for (uint32_t k = 0; k < n; k++)
        if ((uint32_t)ocurrencies[(size_t)k * paraules] >= b->nRegistres) return MostraMissatgeErrorId(9144), 0;
    const bool subcadena = (c->tipus == 'C' && !s.empty() && s.size() != w) || (c->tipus == 'N' && numeros_com_text && !enters);
    std::string nou_n = c->tipus == 'N' ? std::string(text.data()) : v;
    if (c->tipus == 'N') {
        size_t a = v.find_first_not_of(' '), z = v.find_last_not_of(' ');
        nou_n = a == std::string::npos ? std::string() : v.substr(a, z - a + 1);
    }
    const uint64_t N = subcadena && c->tipus == 'N' ? nou_n.size() : v.size();

    // The width the values need, computed without overflow over every entry.
    uint64_t necessaria = w;
    if (subcadena) {
        for (uint32_t k = 0; k < n; k++) {
            const int32_t *e = ocurrencies + (size_t)k * paraules;
            uint32_t q = 1;
            while (q < paraules - 1 && e[q] != -1) q++;
            if (q >= paraules - 1 || e[q] != -1) return MostraMissatgeErrorId(9060), 0;
            uint64_t h = q - 1, T = (uint32_t)e[q + 1];
            int64_t nova = (int64_t)T + (int64_t)h * ((int64_t)N - (int64_t)L);
            if (nova > (int64_t)necessaria) necessaria = (uint64_t)nova;
        }
    } else if (c->tipus == 'C' && v.size() > w)
        necessaria = v.size();
    if (necessaria > w) {
        if (necessaria >= UINT32_MAX) {
            if (estat) *estat = SUBSTITUCIO_CAMP_NO_EIXAMPLAT;
            return MostraMissatgeErrorId(9147), 0;
        }
        if (CanviaAmpladaIDecimalsCamp(b, camp, (uint32_t)necessaria, 0, 0, MODE_AMPLADA_MANTE_TEXTOS) != 0) {
            if (estat) *estat = SUBSTITUCIO_CAMP_NO_EIXAMPLAT;
            return 0;
        }
        if (estat) *estat = SUBSTITUCIO_CAMP_EIXAMPLAT;
        c = &b->Camp[camp];
        w = c->BytesPerCamp;
    }

    // Every new cell is worked out and checked before the table is written.
    FILE *f = ObreFitxer(b->NomFitxer, "rb");
    if (!f) return MostraMissatgeErrorId(3, b->NomFitxer), 0;
    std::vector<char> cella(w + 1);
    std::vector<std::pair<uint32_t, std::string>> celles; // by record; memory follows the entries, not the table
    bool be = true;
    for (uint32_t k = 0; be && k < n; k++) {
        const int32_t *e = ocurrencies + (size_t)k * paraules;
        uint32_t r = (uint32_t)e[0];
        std::string valor = v;
        if (subcadena) {
            be = _fseeki64(f, (int64_t)(b->OffsetPrimerRegistre + (uint64_t)r * b->BytesPerRegistre + c->BytesAcumulats), SEEK_SET) == 0 &&
                 fread(cella.data(), 1, w, f) == w;
            if (!be) break;
            valor.assign(cella.data(), w);
            size_t z = valor.find_last_not_of(" \t");
            valor.resize(z == std::string::npos ? 0 : z + 1);
            for (uint32_t h = 0; e[1 + h] != -1; h++) {
                size_t o = (size_t)e[1 + h] + h * ((int64_t)v.size() - (int64_t)L);
                if (o > valor.size()) break;
                valor = valor.substr(0, o) + v + (o + L <= valor.size() ? valor.substr(o + L) : std::string());
            }
        }
        std::string cel(w + 1, '\0');
        if (!FormataValorCella(cel.data(), c, valor.c_str(), numeros_com_text)) {
            fclose(f);
            return MostraMissatgeErrorId(392, (int)w), 0;
        }
        celles.emplace_back(r, cel);
    }
    fclose(f);
    if (!be) return MostraMissatgeErrorId(20, b->NomFitxer), 0;
    // The last entry of a record holds.
    std::stable_sort(celles.begin(), celles.end(), [](const auto &x, const auto &y) { return x.first < y.first; });
    size_t cursor = 0;
    auto nova = [&](uint32_t r) -> const char * {
        while (cursor < celles.size() && celles[cursor].first < r) cursor++;
        const char *t = nullptr;
        while (cursor < celles.size() && celles[cursor].first == r) t = celles[cursor++].second.c_str();
        return t;
    };
    if (!ReescriuCellesCamp(b, camp, nova)) return 0;
    if (informa) MostraMissatgeInformacio(FormataMissatge(9145, (unsigned long)n).c_str());
    return 1;
}
