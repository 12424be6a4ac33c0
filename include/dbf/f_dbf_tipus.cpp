// Field type and width changes of DBF tables: the cells of the changed field are converted while the
// shared rewrite of the field edits writes the table anew beside the old one; the conversion of an
// extended table back to the classical form, with its question asked before anything changes.
#include "dbf/f_dbf_tipus.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dbf/datadbf.h"
#include "dbf/f_dbf_camps_edicio.h"
#include "dbf/lect_dbf.h"
#include "general/cadenes.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/nombtext.h"
#include "general/stb.h"
#include "general/textcomu.h"

namespace {

// Changes the type, width or decimals of one field, and turns an extended table into a classical
// one. The field edits choose a cell conversion, describe the new layout on a copy of the field
// array and hand both to ReescriuTaulaDBF, which does the writing. The conversions run inside that
// call and record lost values in local flags, which become messages only after it succeeds. The
// classical conversion chains several such rewrites under a backup copy: surplus fields go first,
// then long names, then wide text fields, and the header is written last.
constexpr int kNoNombresEnBlanc = 9441;

// The number of a cell ("%lf" over the cell's bytes); false for a blank cell or one that is no number.
bool LlegeixNombreCella(const char *cella, uint32_t w, double *x)
{
    // Blank cells are refused before parsing, so callers can tell "no value" from zero.
    if (w == 0 || EsCampDEspaisONuls(cella, w)) return false;
    // The width is passed because a cell is a slice of a record with no terminator of its own.
    return LlegeixFormatTrosCadena(cella, "%lf", x, w) == 1;
}

// Whether a text is a number in the DBF numeric syntax: blanks, a sign, digits with at most one decimal
// point, an exponent, blanks; and a finite value. "%lf" would also take "nan", "Infante", "0x1A" and
// "1e999" (nan, inf, 26, inf).
bool EsNombreDBF(const char *t)
{
    const char *p = t;
    while (*p == ' ' || *p == '\t') p++;
    if (*p == '+' || *p == '-') p++;
    // Digits on both sides of the point share one count, so "5." and ".5" pass while "." or a lone
    // sign does not.
    size_t xifres = 0;
    while (*p >= '0' && *p <= '9') p++, xifres++;
    if (*p == '.') {
        p++;
        while (*p >= '0' && *p <= '9') p++, xifres++;
    }
    if (!xifres) return false;
    if (*p == 'e' || *p == 'E') {
        p++;
        if (*p == '+' || *p == '-') p++;
        // An exponent letter needs at least one digit after it: "1e5" passes, "1e" and "1e+" do
        // not.
        if (!(*p >= '0' && *p <= '9')) return false;
        while (*p >= '0' && *p <= '9') p++;
    }
    while (*p == ' ' || *p == '\t') p++;
    // Anything left over rejects the text, so "12 3" and "1,5" are not read as 12 and 1.
    if (*p) return false;
    double x;
    return LlegeixFormatTrosCadena(t, "%lf", &x, strlen(t)) == 1 && std::isfinite(x);
}

// Notes of a conversion, when the message boxes collect them.
void AfegeixNota(const std::string &nota)
{
    if (FlagsRecollidaTexts & 2) AfegeixTextAMemoria(&TextsRecollits, ("\t" + nota + ".").c_str(), 1);
}

// The number in `w` characters or, when it cannot be written there whole, blanks and the flag set: a
// number cut on the right would read as another value.
void PosaTextNombre(char *nova, uint32_t w, const char *text, bool *no_cap)
{
    size_t l = strlen(text);
    if (l > w) {
        memset(nova, ' ', w);
        *no_cap = true;
        return;
    }
    // Right-justified: "12.5" in six characters gets two blanks in front. With equal lengths there
    // is nothing to pad.
    memset(nova, ' ', w - l);
    memcpy(nova + (w - l), text, l);
}

} // namespace

// Works in place and keeps the length: "  ab" becomes "ab  ". The blanks removed in front are
// added at the end, so a cell keeps its width, and a text of blanks only comes out the same.
char *AlineaTextEsquerra(char *text)
{
    if (!text) return nullptr;
    size_t l = strlen(text), p = 0;
    while (p < l && text[p] == ' ') p++;
    if (p == 0) return text;
    // The two ranges can overlap, which memmove allows and memcpy does not.
    memmove(text, text + p, l - p);
    memset(text + (l - p), ' ', p);
    return text;
}

// Prints the number found in the first "amplada" characters with the given decimals,
// right-justified. The width is only a minimum: 12345.6 with width 6 and 2 decimals gives the
// eight characters "12345.60", so the caller must check the length. A text that is no number gives
// "amplada" blanks. The caller frees the result, which is null when memory runs out.
char *ReformataNombre(const char *text, uint32_t amplada, uint8_t decimals)
{
    double x;
    bool numero = text && amplada && LlegeixFormatTrosCadena(text, "%lf", &x, std::min<size_t>(strlen(text), amplada)) == 1;
    std::string r;
    if (numero) {
        // The first call only measures; the extra byte added below is for the terminator, which
        // the last resize drops again.
        int n = snprintf(nullptr, 0, "%*.*f", (int)amplada, (int)decimals, x);
        r.resize((size_t)std::max(n, 0) + 1);
        snprintf(r.data(), r.size(), "%*.*f", (int)amplada, (int)decimals, x);
        r.resize(strlen(r.c_str()));
    } else {
        r.assign(amplada, ' ');
    }
    char *out = strdup(r.c_str());
    if (!out) MostraErrorMancaMemoria();
    return out;
}

// With "comprova" the new size is validated with messages, and an unchanged size returns 0 without
// a rewrite. Without it only the bare limits further down apply, and the table is rewritten even
// when nothing differs. "mode" decides what happens to the cells: numbers are either printed again
// or moved as text, and a text cell can have its date reformatted. Returns 0 when done and 1 when
// refused or failed.
int CanviaAmpladaIDecimalsCamp(BDXP *bd_xp, uint32_t i, uint32_t amplada, uint8_t decimals, int comprova, int mode)
{
    if (i >= bd_xp->ncamps) {
        MostraMissatgeErrorId(9093, i);
        return 1;
    }
    CAMP_BDXP *c = &bd_xp->Camp[i];
    char tipus = c->tipus;
    if (comprova) {
        if (amplada == c->BytesPerCamp && decimals == c->decimals) return 0;
        switch (tipus) {
        case 'C':
            if (amplada == 0 || amplada == UINT32_MAX) {
                MostraMissatgeErrorId(9098, TextMissatgeActual(9100).c_str(), "4294967294");
                return 1;
            }
            // This only informs; the change goes on.
            if (amplada > MAX_AMPLADA_C_CLASSIC && bd_xp->versio != VERSIO_DBF_ESTESA)
                MostraMissatgeInformacio(FormataMissatge(9328, (unsigned long)MAX_AMPLADA_C_CLASSIC).c_str());
            break;
        case 'L':
            if (amplada != 1) {
                MostraMissatgeErrorId(9098, TextMissatgeActual(9102).c_str(), "1");
                return 1;
            }
            break;
        case 'N':
            if (amplada == 0 || amplada > 21) {
                MostraMissatgeErrorId(9098, TextMissatgeActual(9099).c_str(), "21");
                return 1;
            }
            // The point and one digit before it need two characters, so width 5 allows at most 3
            // decimals, as in "1.234". The test for a width under 2 comes first because the
            // unsigned subtraction would wrap around.
            if (decimals > 0 && (amplada < 2 || decimals > amplada - 2)) {
                MostraMissatgeErrorId(9097);
                return 1;
            }
            break;
        default: {
            char t[2] = {tipus, 0};
            MostraMissatgeErrorId(9096, t);
            return 1;
        }
        }
    }
    // Repeated for callers that skip the checks above; this refusal gives no message.
    if (amplada == 0 || amplada == UINT32_MAX) return 1;
    if (tipus != 'C' && tipus != 'L' && tipus != 'N') {
        MostraMissatgeErrorId(481, FormataText("Field '%c'", tipus).c_str());
        return 1;
    }
    bool reescriu = false;
    // The choice between printing again and moving the text arises only when the decimals change.
    // With equal decimals the digits stay as written and only their place in the cell changes.
    if (tipus == 'N' && decimals != c->decimals) {
        if (mode == MODE_AMPLADA_PREGUNTA)
            mode = MostraCaixaMissatge(FinestraPrincipalPrograma, TextMissatgeActual(9331).c_str(), DonaBannerPrograma(),
                                       MB_YESNO | MB_ICONWARNING, IDYES) == IDYES
                       ? MODE_AMPLADA_REESCRIU
                       : MODE_AMPLADA_ALINEA_DRETA;
        reescriu = mode == MODE_AMPLADA_REESCRIU || mode == MODE_AMPLADA_DATA_A_TEXT;
    }
    bool no_cap = false, menys_decimals = false;
    CONVERSIO_CELLA_DBF conversio;
    if (tipus == 'N' && reescriu) {
        // Prints the value again with the new decimals. A blank or non-numeric cell returns
        // without writing, which leaves the new cell as the rewrite supplied it. The flags are
        // captured by reference, so they must outlive the rewrite below.
        conversio = [&](const char *vella, uint32_t wv, char *nova, uint32_t wn, uint32_t) {
            double x;
            if (!LlegeixNombreCella(vella, wv, &x)) return 0;
            char text[64];
            if (RealACadenaAmplada(text, (int)wn, decimals, x) < 0) {
                no_cap = true;
                return 0;
            }
            if (DecimalsReduits) menys_decimals = true;
            PosaTextNombre(nova, wn, text, &no_cap);
            return 0;
        };
    } else if (tipus == 'N') {
        conversio = [&](const char *vella, uint32_t wv, char *nova, uint32_t wn, uint32_t) {
            // A wider cell keeps the old bytes at its right end, so the number stays
            // right-justified.
            if (wn >= wv) {
                memcpy(nova + (wn - wv), vella, wv);
                return 0;
            }
            // The number is the run after the cell's last blank.
            uint32_t p = wv;
            while (p > 0 && vella[p - 1] != ' ') p--;
            // When the number is shorter than the new cell, the old cell's tail is taken: "
            // 12.5" cut to five characters gives " 12.5". Otherwise the copy starts at the
            // number's first character, so "123.456" gives "123.4".
            uint32_t llarg = wv - p;
            if (llarg < wn)
                memcpy(nova, vella + (wv - wn), wn);
            else
                memcpy(nova, vella + p, wn);
            return 0;
        };
    } else if (mode == MODE_AMPLADA_DATA_A_TEXT) {
        // Reached by fields other than N. The date's first eight characters go into a larger
        // zeroed buffer, which gives DataDBFAText a terminated text with room to grow; the result
        // is cut to the new cell.
        conversio = [&](const char *vella, uint32_t wv, char *nova, uint32_t wn, uint32_t) {
            if (EsCampDEspaisONuls(vella, wv)) return 0;
            char data[16] = {0};
            memcpy(data, vella, std::min<uint32_t>(wv, 8));
            DataDBFAText(data);
            memcpy(nova, data, std::min<size_t>(strlen(data), wn));
            return 0;
        };
    }
    CAMP_BDXP *nous = (CAMP_BDXP *)calloc(bd_xp->ncamps, sizeof(CAMP_BDXP));
    if (!nous) {
        MostraErrorMancaMemoria();
        return 1;
    }
    // The new layout is described on a copy, so the descriptor still matches the file when the
    // rewrite starts.
    memcpy(nous, bd_xp->Camp, (size_t)bd_xp->ncamps * sizeof(CAMP_BDXP));
    std::vector<ORIGEN_CAMP_DBF> origens(bd_xp->ncamps);
    for (uint32_t k = 0; k < bd_xp->ncamps; k++) {
        // Each new field takes its data from the old field at the same index, since no field is
        // added, dropped or moved.
        origens[k].camp = (int32_t)k;
        origens[k].mou = true;
    }
    nous[i].BytesPerCamp = amplada;
    // Only N fields carry decimals here; for the others the parameter is ignored.
    nous[i].decimals = tipus == 'N' ? decimals : 0;
    // Calculated from the modified field, so it has to follow the new width and decimals.
    nous[i].AmpleDesitjat = nous[i].AmpleDesitjatOriginal = CalculaAmpladaVisualitzacioCamp(&nous[i]);
    origens[i].converteix = conversio;
    if (ReescriuTaulaDBF(bd_xp, nous, bd_xp->ncamps, origens.data()) != 0) return 1;
    if (no_cap) MostraMissatgeInformacio("Some value(s) could not be written properly.");
    if (menys_decimals)
        MostraMissatgeInformacio("Some value(s) was written with less decimal places than required because of field width.");
    return 0;
}

// Changes the type and keeps the field's width. Each accepted pair of types picks a cell
// conversion, or none where the stored bytes serve as they are, and may switch the variable's
// treatment to suit the new type. Returns 0 when done, and 1 for a refused pair, a cancelled
// question or a failed rewrite.
int CanviaTipusCamp(BDXP *bd_xp, uint32_t i, char tipus, uint8_t decimals, int comprova, int pregunta)
{
    if (i >= bd_xp->ncamps) {
        if (comprova) MostraMissatgeErrorId(9093, i);
        return 1;
    }
    const CAMP_BDXP *c = &bd_xp->Camp[i];
    char de = c->tipus;
    uint32_t w = c->BytesPerCamp;
    // A number can become a date only from a field of width 8 without decimals, the shape of a
    // date stored as 20240131.
    bool valid = (de == 'C' && (tipus == 'N' || tipus == 'L')) || (de == 'D' && (tipus == 'C' || tipus == 'N')) ||
                 (de == 'L' && (tipus == 'C' || tipus == 'N')) || (de == 'N' && (tipus == 'C' || tipus == 'L' || tipus == 'N')) ||
                 (de == 'N' && tipus == 'D' && w == 8 && c->decimals == 0 && decimals == 0);
    if (!valid) {
        MostraMissatgeErrorId(9111);
        return 1;
    }
    // Cancelling returns 1 like a failure, before anything has been touched.
    if ((de == 'N' || de == 'C') && pregunta == 1 &&
        MostraCaixaMissatge(FinestraPrincipalPrograma, TextMissatgeActual(9112).c_str(), DonaBannerPrograma(), MB_OKCANCEL | MB_ICONWARNING,
                            IDOK) != IDOK)
        return 1;
    bool no_cap = false;
    unsigned long no_nombres = 0;
    CONVERSIO_CELLA_DBF conversio;
    uint8_t tractament = c->TractamentVariable, nous_decimals = 0;
    // Switches the treatment only when it is the expected one; another value set on the field is
    // kept.
    auto canvia_tractament = [&](uint8_t de_t, uint8_t a_t) {
        if (tractament == de_t) tractament = a_t;
    };
    // Serves both text to number and number to number. Blank cells are skipped without being
    // counted; texts that are no number are blanked and counted for the final message.
    auto reformata = [&](const char *vella, uint32_t wv, char *nova, uint32_t wn, uint32_t) {
        if (EsCampDEspaisONuls(vella, wv)) return 0;
        std::string t(vella, wv);
        // Cuts the string at its first NUL; the same is done after the separators are removed in
        // place, so that size and contents agree again.
        t = t.c_str();
        TreuSeparadorsMilersEspai(t.data());
        t = t.c_str();
        // The strict check comes first because "%lf" stops at the first character it cannot use
        // and would take "12abc" as 12.
        if (!EsNombreDBF(t.c_str())) {
            memset(nova, ' ', wn);
            no_nombres++;
            return 0;
        }
        char *r = ReformataNombre(t.c_str(), wn, decimals);
        // A nonzero return tells the rewrite that the cell failed; here that happens only when
        // memory runs out.
        if (!r) return 1;
        // The printed text can outgrow the cell: "123.5" in width 5 with 2 decimals becomes
        // "123.50", six characters, so PosaTextNombre blanks the cell and sets the flag.
        if (EsCampDEspaisONuls(r, (uint32_t)strlen(r)))
            memset(nova, ' ', wn);
        else
            PosaTextNombre(nova, wn, TreuBlancsInicials(r), &no_cap);
        free(r);
        return 0;
    };
    if (de == 'C' && tipus == 'N') {
        conversio = reformata;
        canvia_tractament(TRACTAMENT_VARIABLE_CATEGORIC, TRACTAMENT_VARIABLE_QC);
        nous_decimals = decimals;
    } else if (de == 'C' && tipus == 'L') {
        // Only the first character carries the logical value; it is normalised after the copy,
        // with a blank as the fallback.
        conversio = [](const char *vella, uint32_t wv, char *nova, uint32_t wn, uint32_t) {
            memcpy(nova, vella, std::min(wv, wn));
            if (wn) nova[0] = NormalitzaValorLogic(wv ? vella[0] : ' ', ' ');
            return 0;
        };
        nous_decimals = decimals;
    } else if (de == 'D' && tipus == 'C') {
        // No conversion is set for a date turned into text or number: its digits are already valid
        // in both.
        canvia_tractament(TRACTAMENT_VARIABLE_QC, TRACTAMENT_VARIABLE_CATEGORIC);
    } else if (de == 'D' && tipus == 'N') {
        canvia_tractament(TRACTAMENT_VARIABLE_CATEGORIC, TRACTAMENT_VARIABLE_QC);
    } else if (de == 'L' && tipus == 'N') {
        // The cell is copied first, so a first character that is neither true nor false stays as
        // it was, while T becomes 1 and F becomes 0.
        conversio = [](const char *vella, uint32_t wv, char *nova, uint32_t wn, uint32_t) {
            memcpy(nova, vella, std::min(wv, wn));
            if (wn && wv) {
                char l = NormalitzaValorLogic(vella[0], 0);
                if (l == 'T') nova[0] = '1';
                else if (l == 'F') nova[0] = '0';
            }
            return 0;
        };
    } else if (de == 'N' && tipus == 'C') {
        // Numbers sit at the right of their cell and text at the left, so "  12.5" becomes "12.5
        // ". The work is done on a string because the old cell is read-only and the alignment
        // needs a terminator.
        conversio = [](const char *vella, uint32_t wv, char *nova, uint32_t wn, uint32_t) {
            std::string t(vella, wv);
            AlineaTextEsquerra(t.data());
            memcpy(nova, t.data(), std::min(wv, wn));
            return 0;
        };
        canvia_tractament(TRACTAMENT_VARIABLE_QC, TRACTAMENT_VARIABLE_CATEGORIC);
    } else if (de == 'N' && tipus == 'L') {
        conversio = [](const char *vella, uint32_t wv, char *nova, uint32_t wn, uint32_t) {
            double x;
            if (EsCampDEspaisONuls(vella, wv)) {
                memcpy(nova, vella, std::min(wv, wn));
                return 0;
            }
            // Any nonzero number is true, so 0.5 and -1 give T and 0.00 gives F. A cell that is no
            // number is not written here.
            if (wn && LlegeixNombreCella(vella, wv, &x)) nova[0] = x != 0 ? 'T' : 'F';
            return 0;
        };
        canvia_tractament(TRACTAMENT_VARIABLE_QC, TRACTAMENT_VARIABLE_CATEGORIC);
    } else if (de == 'N' && tipus == 'D') {
        conversio = [](const char *vella, uint32_t wv, char *nova, uint32_t wn, uint32_t) {
            if (wv == 8 && memcmp(vella, "99999999", 8) == 0) return 0;
            memcpy(nova, vella, std::min(wv, wn));
            return 0;
        };
        canvia_tractament(TRACTAMENT_VARIABLE_QC, TRACTAMENT_VARIABLE_CATEGORIC);
    } else if (de == 'N' && tipus == 'N') {
        // Prints the numbers again with other decimals in the same width: "12.345" with one
        // decimal becomes "  12.3".
        conversio = reformata;
        nous_decimals = decimals;
    }
    CAMP_BDXP *nous = (CAMP_BDXP *)calloc(bd_xp->ncamps, sizeof(CAMP_BDXP));
    if (!nous) {
        MostraErrorMancaMemoria();
        return 1;
    }
    memcpy(nous, bd_xp->Camp, (size_t)bd_xp->ncamps * sizeof(CAMP_BDXP));
    std::vector<ORIGEN_CAMP_DBF> origens(bd_xp->ncamps);
    for (uint32_t k = 0; k < bd_xp->ncamps; k++) {
        origens[k].camp = (int32_t)k;
        origens[k].mou = true;
    }
    // BytesPerCamp is left as copied, so the record length does not change.
    nous[i].tipus = tipus;
    nous[i].decimals = nous_decimals;
    nous[i].TractamentVariable = tractament;
    nous[i].AmpleDesitjat = nous[i].AmpleDesitjatOriginal = CalculaAmpladaVisualitzacioCamp(&nous[i]);
    origens[i].converteix = conversio;
    if (ReescriuTaulaDBF(bd_xp, nous, bd_xp->ncamps, origens.data()) != 0) return 1;
    if (no_cap) MostraMissatgeInformacio("Some value(s) could not be written properly.");
    if (no_nombres) MostraMissatgeInformacio(FormataMissatge(kNoNombresEnBlanc, no_nombres).c_str());
    return 0;
}

// Gives every field a classical name and rewrites the table if a long name was among them. Tables
// that are not extended return 0 untouched. "canviat" is set to 1 after a rewrite but never
// cleared, so the caller must initialise it.
int ConverteixNomsLlargsAClassics(BDXP *bd_xp, int *canviat)
{
    if (!bd_xp) return 1;
    if (bd_xp->versio != VERSIO_DBF_ESTESA || bd_xp->ncamps == 0) return 0;
    // The new names are made on a copy of the fields: the descriptor takes them with the rewritten table.
    uint32_t n = bd_xp->ncamps;
    CAMP_BDXP *nous = (CAMP_BDXP *)calloc(n, sizeof(CAMP_BDXP));
    if (!nous) {
        MostraErrorMancaMemoria();
        return 1;
    }
    memcpy(nous, bd_xp->Camp, (size_t)n * sizeof(CAMP_BDXP));
    bool llargs = false;
    for (uint32_t i = 0; i < n; i++) {
        CAMP_BDXP *c = &nous[i];
        int classe = ClassificaNomCamp(c->NomCamp);
        if (DonaLongitudNomLlarg(c) == 0 && classe == 0) continue;
        // A stored long name or a name of class 2 calls for the rewrite; class 1 alone does not.
        if (DonaLongitudNomLlarg(c) != 0 || classe == 2) llargs = true;
        // Without a stored classical name the current one is cut to the classical length;
        // otherwise the stored one replaces it.
        if (!c->NomCampClassic[0])
            c->NomCamp[MAX_LONG_NOM_CAMP_CLASSIC] = 0;
        else
            CopiaCadenaAcotada(c->NomCamp, c->NomCampClassic, MIDA_NOM_CAMP_CLASSIC);
        // A name cut or taken as it stood may still hold what a classical name cannot.
        if (ClassificaNomCamp(c->NomCamp) != 0) FesNomCampClassic(c->NomCamp);
        EsborraLongitudNomLlarg(c);
        EsborraOffsetNomLlarg(c);
    }
    if (!llargs) {
        // Nothing is written: only the names of class 1 were touched, and they stay as they are.
        free(nous);
        return 0;
    }
    // A shallow copy of the descriptor that points to the new fields, so that names are compared
    // with each other and not with the old ones. It shares its other pointers with bd_xp and must
    // not be released.
    BDXP prov;
    memcpy(&prov, bd_xp, sizeof prov);
    prov.Camp = nous;
    // Runs once all names are shortened, because two long names with the same beginning can become
    // equal when cut.
    for (uint32_t i = 0; i < n; i++) FesNomCampUnic(&nous[i], &prov, 1, MIDA_NOM_CAMP_CLASSIC);
    std::vector<ORIGEN_CAMP_DBF> origens(n);
    for (uint32_t i = 0; i < n; i++) {
        origens[i].camp = (int32_t)i;
        origens[i].mou = true;
    }
    if (ReescriuTaulaDBF(bd_xp, nous, n, origens.data()) != 0) return 1;
    AfegeixNota(TextMissatgeActual(9396));
    if (canviat) *canviat = 1;
    return 0;
}

// Returns 0 also when the table is not extended or the user cancels; "canviat" tells whether
// anything changed. Without "interactiu" no question is asked and the losses are accepted.
int ConverteixDBFEstesaAClassica(const char *nom_fitxer, int *canviat, int *interactiu)
{
    if (canviat) *canviat = 0;
    if (interactiu) *interactiu = 0;
    BDXP *bd_xp = LlegeixCapcaleraBDXP(nom_fitxer, 0);
    if (!bd_xp) return 1;
    if (bd_xp->versio != VERSIO_DBF_ESTESA) {
        AlliberaBDXP(bd_xp);
        return 0;
    }
    strcpy(bd_xp->ModeLectura, "r+b");
    // What is lost is found out first, so that the question comes before anything changes and Cancel
    // leaves the original table as the question promises.
    bool perd = bd_xp->ncamps > MAX_CAMPS_DBF_CLASSIC;
    // Fields beyond the classical limit will be deleted, so only those before it are examined. The
    // indices collected stay valid because the deletion takes fields from the end.
    uint32_t n_classic = std::min<uint32_t>(bd_xp->ncamps, MAX_CAMPS_DBF_CLASSIC);
    std::vector<uint32_t> amples;
    for (uint32_t i = 0; i < n_classic; i++)
        if (bd_xp->Camp[i].tipus == 'C' && bd_xp->Camp[i].BytesPerCamp > MAX_AMPLADA_C_CLASSIC) amples.push_back(i);
    if (interactiu) {
        // The texts are measured only until one loss is known, since a single one is enough to
        // ask. A wide field whose texts all fit the classical width loses nothing and raises no
        // question.
        for (size_t k = 0; k < amples.size() && !perd; k++) {
            int32_t llarg = DonaLongitudMaximaTextCamp(bd_xp, amples[k]);
            if (llarg < 0) {
                AlliberaBDXP(bd_xp);
                return 1;
            }
            perd = llarg > MAX_AMPLADA_C_CLASSIC;
        }
        if (perd) {
            *interactiu = 1;
            std::string text = FormataMissatge(9364, nom_fitxer) + ". " + TextMissatgeActual(9381) + ". ";
            if (MostraCaixaMissatge(FinestraPrincipalPrograma, text.c_str(), DonaBannerPrograma(), MB_OKCANCEL | MB_ICONWARNING,
                                    IDOK) != IDOK) {
                AlliberaBDXP(bd_xp);
                return 0;
            }
        }
    }
    // Several rewrites: a copy of the table goes back in its place when one fails.
    CopiaSeguretatTaula copia;
    if (!copia.Fes(nom_fitxer)) {
        AlliberaBDXP(bd_xp);
        return 1;
    }
    int canvi = 0;
    // Shared exit for the steps below: the descriptor is released before the copy goes back over
    // the table.
    auto falla = [&]() {
        AlliberaBDXP(bd_xp);
        copia.Restaura();
        if (canviat) *canviat = 0;
        return 1;
    };
    if (bd_xp->ncamps > MAX_CAMPS_DBF_CLASSIC) {
        // Must precede the deletion; it names the last field that is kept.
        AfegeixNota(FormataMissatge(9395, bd_xp->Camp[MAX_CAMPS_DBF_CLASSIC - 1].NomCamp));
        if (EsborraRangCampsBDXP(bd_xp, MAX_CAMPS_DBF_CLASSIC, bd_xp->ncamps - 1, 0, 0) != 0) return falla();
        canvi = 1;
    }
    // The name conversion returns at once unless the version is the extended one, so the value is
    // set again in case the deletion changed it.
    bd_xp->versio = VERSIO_DBF_ESTESA;
    if (ConverteixNomsLlargsAClassics(bd_xp, &canvi) != 0) return falla();
    for (uint32_t i : amples) {
        if (i >= bd_xp->ncamps) continue;
        // Decimals are 0 and the mode leaves the texts as text, so no cell conversion is set.
        if (CanviaAmpladaIDecimalsCamp(bd_xp, i, MAX_AMPLADA_C_CLASSIC, 0, 1, MODE_AMPLADA_MANTE_TEXTOS) != 0) return falla();
        AfegeixNota(TextMissatgeActual(9397));
        canvi = 1;
    }
    // The header decides the form from the fields: a table with nothing extended left is classical.
    if (EscriuCapcaleraDBF(bd_xp, 0, 0) != 1) return falla();
    copia.Descarta();
    if (canviat) *canviat = canvi;
    AlliberaBDXP(bd_xp);
    return 0;
}
