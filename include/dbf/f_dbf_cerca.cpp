// Field value search and replacement.
//
// The column is loaded once into a search table; the sought value is prepared by the field's type and
// the search chosen by it (exact, logical with synonyms, or substrings). Replacements are checked whole
// before the table is rewritten beside itself.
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
#include "dbf/f_dbf_cerca_taula.h"
#include "dbf/f_dbf_omple.h"
#include "dbf/f_dbf_tipus.h"
#include "dbf/f_dbf_valors.h"
#include "general/cadenes.h"
#include "general/codipag.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/textcomu.h"

namespace {

std::string g_missatge_cerca;

std::string MinusculesCerca(std::string s)
{
    if (GanxoMinuscules) GanxoMinuscules(s.data());
    return s;
}

} // namespace

const char *DonaMissatgeCercaValorCamp(void) { return g_missatge_cerca.c_str(); }

int CercaValorCamp(const char *cami, uint32_t camp, const char *cercat, uint32_t *n, uint32_t **registres,
                   int32_t **ocurrencies, uint32_t *stride, uint8_t vol_ocurrencies, uint8_t numeros_com_text,
                   uint8_t mode, uint8_t valida, uint8_t missatge_compte)
{
    if (n) *n = 0;
    if (stride) *stride = 0;
    if (!n || !registres || *registres || (ocurrencies && *ocurrencies) || !cami) return MostraMissatgeErrorId(9060), 0;
    BDXP *b = LlegeixBDXPAmbREL(cami);
    if (!b) return 0;
    const int res = CercaValorCampBDXP(b, camp, cercat, n, registres, ocurrencies, stride, vol_ocurrencies,
                                       numeros_com_text, mode, valida, missatge_compte);
    AlliberaCercaCamp(b, nullptr, nullptr);
    return res;
}

namespace {

// A value checked, and formatted in `text`, by a field's rules; the rule's message shown when it fails.
struct ComprovacioValorCamp {
    const CAMP_BDXP *c = nullptr;
    std::vector<char> text;
    char missatge[MIDA_MISSATGE_FORMAT_VALOR] = "";
    bool Comprova(const std::string &v, int estil, int avisa)
    {
        text.assign(std::max<size_t>(v.size(), c->BytesPerCamp) + 16, '\0');
        memcpy(text.data(), v.data(), v.size());
        missatge[0] = '\0';
        if (ComprovaIFormataValorCamp(text.data(), c, missatge, estil, avisa)) return true;
        if (avisa && missatge[0]) MostraMissatgeError(missatge);
        return false;
    }
};

// The sought value prepared by the field's type: its text cut to the width (blank for an empty one), or a
// number; how it is sought.
struct ValorCercat {
    std::string s;
    bool subcadena = false, logic = false, numeric = false;
    double sv = 0;
};

// Prepares the sought value for field c searched as type `tipus` (a date searched as text is 'C'). False
// after its message.
bool PreparaValorCercat(const CAMP_BDXP &c, char tipus, uint8_t mode, uint8_t numeros_com_text, ValorCercat *vc)
{
    const uint32_t w = c.BytesPerCamp;
    std::string &s = vc->s;
    ComprovacioValorCamp k;
    k.c = &c;
    switch (tipus) {
    case 'D':
        s = s.substr(0, w);
        if (EsCadenaBuida(s.c_str())) s.assign(w, ' ');
        else {
            // Checked in the form users type; the stored form is what is sought.
            k.text.assign(32, '\0');
            memcpy(k.text.data(), s.data(), s.size());
            DataDBFAText(k.text.data());
            if (s.size() != 8 || s.find_first_not_of("0123456789") != std::string::npos ||
                !k.Comprova(std::string(k.text.data()), FORMAT_VALOR_COMPROVA, 0))
                return false;
        }
        return true;
    case 'L':
        s = s.substr(0, w);
        vc->logic = mode != 0;
        if (EsCadenaBuida(s.c_str())) {
            s.assign(w, ' ');
            vc->logic = false;
        } else if (vc->logic && !k.Comprova(s, FORMAT_VALOR_COMPROVA, 1))
            return false;
        return true;
    case 'C':
        s = s.substr(0, w);
        if (s.empty()) s.assign(w, ' ');
        else if (s.size() < w) vc->subcadena = true;
        if (mode) s = MinusculesCerca(s);
        return true;
    case 'N':
        s = s.substr(0, w);
        if (numeros_com_text) {
            if (s.empty()) s.assign(w, ' ');
            else if (s.size() < w) vc->subcadena = true;
            if (mode) s = MinusculesCerca(s);
            return true;
        }
        if (EsCadenaBuida(s.c_str())) {
            MostraMissatgeError(FormataText("%s\n%s", FormataMissatge(393).c_str(), FormataMissatge(9148).c_str()).c_str());
            return false;
        }
        if (!k.Comprova(s, FORMAT_VALOR_COMPROVA, 0) || !LlegeixNombreCellaDBF(s.data(), s.size(), &vc->sv)) return false;
        vc->numeric = true;
        return true;
    }
    return true;
}

// The substrings search, its room for each record's occurrences grown until the record that needs the most
// fits: what Buscar_Camp_Caracter_SUBCADENES returns, or CERCA_CAMP_FALLIDA after the message that a record
// needs more than an entry holds.
int CercaSubcadenesCamp(char *taula, const char *buscat, BDXP *b, uint32_t entrada, uint32_t slot, uint32_t *n,
                        uint32_t **registres, uint8_t sense_majuscules, int32_t **oc_p, uint32_t *pas_p,
                        uint8_t vol_ocurrencies)
{
    uint32_t capacitat = 2;
    for (;;) {
        *n = capacitat;
        const int res = Buscar_Camp_Caracter_SUBCADENES(taula, buscat, b, entrada, slot, n, registres, sense_majuscules,
                                                        oc_p, pas_p, vol_ocurrencies);
        if (res < 0) return res;
        // Straight to the capacity that the reported record needs, as growing it by 2 would reach.
        const uint32_t cal = ComptaOcurrenciesEntradaCerca(taula + (size_t)*n * entrada, buscat, b, sense_majuscules);
        const uint32_t nova = std::max<uint32_t>((uint32_t)res + 2, cal + (cal & 1));
        if (nova > MAX_OCURRENCIES_REGISTRE) {
            const uint32_t registre = *n;
            std::string t = FormataText("The maximum number of replacements per record is %d and some records would "
                                        "need more (or to replace again).\n\nE.g., record: ",
                                        MAX_OCURRENCIES_REGISTRE);
            t += std::to_string((unsigned long)registre + 1) + "\n\n\n";
            t += FormataMissatge(300);
            MostraMissatgeError(t.c_str());
            return CERCA_CAMP_FALLIDA;
        }
        capacitat = nova;
    }
}

// The records found in order, with their occurrence entries (pas bytes each, the record number first)
// in the same order.
void OrdenaResultatsCerca(uint32_t n, uint32_t *registres, int32_t *oc, uint32_t pas)
{
    if (n == 0) return;
    std::sort(registres, registres + n);
    if (!oc) return;
    const size_t paraules = pas / 4;
    std::vector<uint32_t> ordre(n);
    for (uint32_t k = 0; k < n; k++) ordre[k] = k;
    std::sort(ordre.begin(), ordre.end(), [&](uint32_t x, uint32_t y) {
        return (uint32_t)oc[x * paraules] < (uint32_t)oc[y * paraules];
    });
    std::vector<int32_t> copia(oc, oc + (size_t)n * paraules);
    for (uint32_t k = 0; k < n; k++) memcpy(oc + (size_t)k * paraules, copia.data() + (size_t)ordre[k] * paraules, pas);
}

} // namespace

int CercaValorCampBDXP(BDXP *b, uint32_t camp, const char *cercat, uint32_t *n, uint32_t **registres,
                       int32_t **ocurrencies, uint32_t *stride, uint8_t vol_ocurrencies, uint8_t numeros_com_text,
                       uint8_t mode, uint8_t valida, uint8_t missatge_compte)
{
    if (n) *n = 0;
    if (stride) *stride = 0;
    if (!n || !registres || *registres || (ocurrencies && *ocurrencies) || !b) return MostraMissatgeErrorId(9060), 0;
    TAULA_CERCA *taula = nullptr;
    char *buscat = nullptr;
    // The header stays the caller's.
    struct Allibera {
        TAULA_CERCA *&t;
        char *&s;
        ~Allibera() { AlliberaCercaCamp(nullptr, t, s); }
    } allibera{taula, buscat};
    // Bounds are checked whatever the caller asked: the field decides where bytes are read.
    if (camp >= b->ncamps) return MostraMissatgeErrorId(9139), 0;
    if (valida && b->nRegistres == 0) return MostraMissatgeErrorId(9140), 0;
    const CAMP_BDXP &c = b->Camp[camp];
    if (!c.tipus || !strchr("CDLN", c.tipus)) return MostraMissatgeErrorId(327, c.tipus ? c.tipus : ' '), 0;
    const uint32_t w = c.BytesPerCamp;
    const char tipus = c.tipus == 'D' && numeros_com_text ? 'C' : c.tipus;
    ValorCercat vc;
    vc.s = cercat ? cercat : "";
    if (!PreparaValorCercat(c, tipus, mode, numeros_com_text, &vc)) return 0;
    const std::string &s = vc.s;

    // The sought value in a slot of the search table's form.
    const uint32_t slot = vc.numeric ? 8 : (tipus == 'D' ? 9 : w + 1);
    buscat = (char *)calloc(std::max<size_t>(slot, s.size() + 1), 1);
    if (!buscat) return MostraMissatgeErrorId(264), 0;
    if (vc.numeric) memcpy(buscat, &vc.sv, sizeof vc.sv);
    else memcpy(buscat, s.data(), s.size());
    const uint64_t entrada = (uint64_t)slot + 4;
    if (entrada > UINT32_MAX) return MostraMissatgeErrorId(264), 0;
    if (LlegeixTaulaCercaCamp(&taula, b, camp, (uint32_t)entrada, slot, vc.numeric ? 1 : 0) != 0) return 0;

    // Stride only together with the occurrence entries: asking for occurrences without them is refused.
    uint32_t pas = 0, *pas_p = ocurrencies ? &pas : nullptr;
    int32_t *oc = nullptr;
    int32_t **oc_p = ocurrencies ? &oc : nullptr;
    int res;
    const uint8_t sense_majuscules = mode && !vc.logic && tipus != 'D' ? 1 : 0;
    if (vc.subcadena)
        res = CercaSubcadenesCamp(taula, buscat, b, (uint32_t)entrada, slot, n, registres, sense_majuscules, oc_p, pas_p,
                                  vol_ocurrencies);
    else if (vc.logic)
        res = Buscar_Camp_Logic_NOLITERAL(taula, buscat, b, (uint32_t)entrada, slot, n, registres, oc_p, pas_p,
                                          vol_ocurrencies);
    else
        res = Buscar_Camp_Caracter_LITERAL(taula, buscat, b, (uint32_t)entrada, slot, n, registres, sense_majuscules,
                                           vc.numeric ? CERCA_COMPARA_NUMERO : tipus == 'D' ? CERCA_COMPARA_DATA : CERCA_COMPARA_TEXT,
                                           oc_p, pas_p, vol_ocurrencies);
    if (res == CERCA_CAMP_FALLIDA) {
        *n = 0;
        return 0;
    }
    if (missatge_compte) g_missatge_cerca = FormataMissatge(9141, (unsigned long)*n);
    OrdenaResultatsCerca(*n, *registres, oc, pas);
    if (ocurrencies) {
        *ocurrencies = oc;
        if (stride) *stride = pas;
    }
    return 1;
}

namespace {

// The new value of a replacement in field c's stored form, checked (*L, the sought length; a whole text
// value replaced has the field's width). False after its message.
bool PreparaValorNouSubstitucio(const BDXP *b, const CAMP_BDXP *c, uint8_t numeros_com_text, std::string *v,
                                uint64_t *L)
{
    const uint32_t w = c->BytesPerCamp;
    ComprovacioValorCamp k;
    k.c = c;
    const int jp = DonaJocCaracDeLanguageDriverDBF(b->CharSet, FitxersDBFEn1252 ? 1252 : 850);
    switch (c->tipus) {
    case 'C':
        if (*L > 0) ConverteixANSIaDBF(v->data(), jp);
        else {
            *L = w;
            *v = v->substr(0, w);
            if (!k.Comprova(*v, FORMAT_VALOR_DESA, 1)) return false;
            *v = k.text.data();
        }
        return true;
    case 'D':
        *v = v->substr(0, 8);
        if (EsCadenaBuida(v->c_str())) {
            v->assign(w, ' ');
            return true;
        }
        k.text.assign(32, '\0');
        memcpy(k.text.data(), v->data(), v->size());
        DataDBFAText(k.text.data());
        if (v->size() != 8 || v->find_first_not_of("0123456789") != std::string::npos) {
            MostraMissatgeErrorId(9107, c->NomCamp);
            return false;
        }
        return k.Comprova(std::string(k.text.data()), FORMAT_VALOR_COMPROVA, 1);
    case 'L':
        *v = v->substr(0, 1);
        if (EsCadenaBuida(v->c_str())) {
            *v = " ";
            return true;
        }
        if (!k.Comprova(*v, FORMAT_VALOR_COMPROVA, 1)) return false;
        *v = std::string(1, k.text[0]);
        return true;
    case 'N': {
        // A number is never cut to the width: "123456" is not "12345".
        std::string net = *v;
        TreuBlancsExtrems(net.data());
        if (strlen(net.c_str()) > w) return MostraMissatgeErrorId(392, (int)w), false;
        std::string cru = *v;
        if (!EsCadenaBuida(v->c_str()) && !k.Comprova(*v, FORMAT_VALOR_COMPROVA, 1)) return false;
        if (numeros_com_text) *v = cru;
        else if (EsCadenaBuida(v->c_str())) v->assign(w, ' ');
        return true;
    }
    default:
        return MostraMissatgeErrorId(327, c->tipus), false;
    }
}

// The width that the replaced values need (every entry's text length grown by its occurrences times the
// difference of the two lengths, computed without overflow), at least w; 0 when an entry is malformed.
uint64_t AmpladaNecessariaSubstitucio(const int32_t *ocurrencies, uint32_t n, uint32_t paraules, uint32_t w,
                                      uint64_t N, uint64_t L)
{
    uint64_t necessaria = w;
    for (uint32_t k = 0; k < n; k++) {
        const int32_t *e = ocurrencies + (size_t)k * paraules;
        uint32_t q = 1;
        while (q < paraules - 1 && e[q] != -1) q++;
        if (q >= paraules - 1 || e[q] != -1) return 0;
        uint64_t h = q - 1, T = (uint32_t)e[q + 1];
        int64_t nova = (int64_t)T + (int64_t)h * ((int64_t)N - (int64_t)L);
        if (nova > (int64_t)necessaria) necessaria = (uint64_t)nova;
    }
    return necessaria;
}

// Every new cell worked out and checked before the table is written, by record: the value itself, or the
// cell with each occurrence of the sought text (L bytes) replaced. False after its message.
bool CellesNovesSubstitucio(const BDXP *b, const CAMP_BDXP *c, const int32_t *ocurrencies, uint32_t n, uint32_t paraules,
                            bool subcadena, const std::string &v, uint64_t L, uint8_t numeros_com_text,
                            std::vector<std::pair<uint32_t, std::string>> *celles)
{
    const uint32_t w = c->BytesPerCamp;
    FILE *f = ObreFitxer(b->NomFitxer, "rb");
    if (!f) return MostraMissatgeErrorId(3, b->NomFitxer), false;
    std::vector<char> cella(w + 1);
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
            return MostraMissatgeErrorId(392, (int)w), false;
        }
        celles->emplace_back(r, cel);
    }
    fclose(f);
    if (!be) return MostraMissatgeErrorId(20, b->NomFitxer), false;
    return true;
}

} // namespace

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
    if (!PreparaValorNouSubstitucio(b, c, numeros_com_text, &v, &L)) return 0;
    if (n == 0) {
        MostraMissatgeInformacio(FormataMissatge(9126).c_str());
        return 1;
    }
    if (!ocurrencies || stride < 12 || stride % 4) return MostraMissatgeErrorId(9060), 0;
    const uint32_t paraules = stride / 4;
    for (uint32_t k = 0; k < n; k++)
        if ((uint32_t)ocurrencies[(size_t)k * paraules] >= b->nRegistres) return MostraMissatgeErrorId(9144), 0;
    const bool subcadena = (c->tipus == 'C' && !s.empty() && s.size() != w) || (c->tipus == 'N' && numeros_com_text && !enters);
    const std::string nou_n = c->tipus == 'N' ? RetallaEspais(v) : v;
    const uint64_t N = subcadena && c->tipus == 'N' ? nou_n.size() : v.size();

    uint64_t necessaria = w;
    if (subcadena) {
        if (!(necessaria = AmpladaNecessariaSubstitucio(ocurrencies, n, paraules, w, N, L)))
            return MostraMissatgeErrorId(9060), 0;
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

    std::vector<std::pair<uint32_t, std::string>> celles; // by record; memory follows the entries, not the table
    if (!CellesNovesSubstitucio(b, c, ocurrencies, n, paraules, subcadena, v, L, numeros_com_text, &celles)) return 0;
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
