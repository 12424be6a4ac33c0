// Statistic sets for the zonal statistics.
#include "geometry/conjestad.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "general/textcomu.h"
#include "geometry/env.h"
#include "geometry/estadist.h"
#include "geometry/ordestad.h"

// Computes a fixed catalogue of statistics for one group of values at a time. The definitions
// table supplies each entry's name, type, start value and routines, and
// InicialitzaConjuntEstadistics copies them into a set. The Acumula routines then fill the numeric
// values, or CalculaEstadistiquesText the texts. ReiniciaConjuntEstadistics must run between
// groups, because sums, extremes and percentiles start from what the entries already hold. The
// total of examined records is a global shared by all sets, and the percentage of valid data is
// taken against it.
uint32_t NTotalRegistresExaminats = 0xFFFFFFFF;

namespace {

const uint32_t kSenseTotal = 0xFFFFFFFF;

// Enter and Real force the matching flag when a set is initialised; Mantingut leaves whatever the
// caller put in Flags.
enum class Tipus { Enter, Real, Mantingut };

// One row of the catalogue. With inici_parametre the start value is the entry's own Parametre and
// inici is ignored.
struct DEFINICIO_ESTADISTIC {
    uint16_t id_nom;
    Tipus tipus;
    double inici;
    bool inici_parametre;
    FUNCIO_ESTADISTIC_VALOR valor;
    FUNCIO_ESTADISTIC_TEXT text;
};

// Rows are found by statistic number, so their order must be that of the EST_ enumeration. The
// minimum and the maximum start from VALOR_INDEFINIT with opposite signs, for the comparisons of
// the Acumula routines.
const DEFINICIO_ESTADISTIC kDefinicions[N_ESTADISTICS] = {
    {9244, Tipus::Enter, 0, false, NRegistresExaminats, NRegistresExaminatsText},
    {9245, Tipus::Enter, 0, false, NRegistresAmbDades, NRegistresAmbDadesText},
    {674, Tipus::Enter, 0, false, PercentDadesValides, PercentDadesValidesText},
    {625, Tipus::Mantingut, 0, false, CalculaModa, ModaText},
    {637, Tipus::Real, 0, false, CalculaPercentModa, PercentModaText},
    {636, Tipus::Real, 0, false, CalculaIndexShannon, IndexShannonText},
    {624, Tipus::Real, 0, false, CalculaMitjana, TextBuit},
    {626, Tipus::Real, 0, false, CalculaDesviacioEstandard, TextBuit},
    {627, Tipus::Real, 0, false, CalculaVariancia, TextBuit},
    {628, Tipus::Real, 0, false, CalculaSumatori, TextBuit},
    {629, Tipus::Real, VALOR_INDEFINIT, false, CalculaMinim, MinimText},
    {630, Tipus::Real, -VALOR_INDEFINIT, false, CalculaMaxim, MaximText},
    {631, Tipus::Mantingut, 0, false, CalculaRang, TextBuit},
    {655, Tipus::Real, VALOR_INDEFINIT, false, PrimerQuartilOrdenant, PrimerQuartilText},
    {656, Tipus::Real, VALOR_INDEFINIT, false, CalculaMediana, MedianaText},
    {657, Tipus::Real, VALOR_INDEFINIT, false, TercerQuartilOrdenant, TercerQuartilText},
    {673, Tipus::Real, 0, false, CalculaDesviacioAbsolutaMediana, TextBuit},
    {687, Tipus::Real, 0, true, CalculaPercentil, TextBuit},
    {689, Tipus::Real, 0, true, CalculaPercentil, TextBuit},
    {690, Tipus::Real, 0, true, CalculaPercentil, TextBuit},
};

// Relies on e->Index, which therefore has to be set before the first call.
double ValorInicial(const ESTADISTIC *e)
{
    const DEFINICIO_ESTADISTIC &d = kDefinicions[e->Index];
    return d.inici_parametre ? e->Parametre : d.inici;
}

int TextEnter(uint32_t v, char **out)
{
    char buf[16];
    snprintf(buf, sizeof buf, "%u", v);
    return CopiaTextNou(buf, out);
}

double Percentatge(uint32_t n)
{
    // An unset or zero total gives 0 instead of a division by zero or a meaningless ratio.
    // Otherwise 30 records out of 120 give 25.
    if (NTotalRegistresExaminats == kSenseTotal || NTotalRegistresExaminats == 0) return 0;
    return double(n) * 100.0 / NTotalRegistresExaminats;
}

inline bool Demanat(const ESTADISTIC *e) { return e->Flags & ESTADISTIC_DEMANAT; }

// The even-count rule of a zone, from the median entry.
uint32_t ReglaZona(const ESTADISTIC *conjunt)
{
    // The first bit found wins, in this order; with none of the three set the rule is to
    // alternate, even if ESTADISTIC_ALTERNA is missing.
    uint32_t f = conjunt[EST_MEDIANA].Flags;
    if (f & ESTADISTIC_INFERIOR) return ORDRE_INFERIOR;
    if (f & ESTADISTIC_SUPERIOR) return ORDRE_SUPERIOR;
    if (f & ESTADISTIC_MITJANA) return ORDRE_MITJANA;
    return ORDRE_ALTERNA;
}

// Replaces an entry's text (a text left from an earlier call is freed, not lost).
int PosaText(ESTADISTIC *e, int (*f)(uint32_t, char **, char **), uint32_t n, char **textos)
{
    free(e->Text);
    // Cleared before the call so that a failing routine does not leave a pointer to freed memory.
    e->Text = nullptr;
    return f(n, textos, &e->Text);
}

} // namespace

int NRegistresExaminats(uint32_t n, double *, double *out, uint32_t)
{
    // Only the first call stores n: after a call with 500, one with 20 still reports 500. A new
    // run has to put the global back to 0xFFFFFFFF.
    if (NTotalRegistresExaminats == kSenseTotal) NTotalRegistresExaminats = n;
    *out = NTotalRegistresExaminats;
    return 0;
}

int NRegistresExaminatsText(uint32_t n, char **, char **out)
{
    if (NTotalRegistresExaminats == kSenseTotal) NTotalRegistresExaminats = n;
    return TextEnter(NTotalRegistresExaminats, out);
}

int NRegistresAmbDades(uint32_t n, double *, double *out, uint32_t)
{
    *out = n;
    return 0;
}

int NRegistresAmbDadesText(uint32_t n, char **, char **out) { return TextEnter(n, out); }

int PercentDadesValides(uint32_t n, double *, double *out, uint32_t)
{
    *out = Percentatge(n);
    return 0;
}

int PercentDadesValidesText(uint32_t n, char **, char **out)
{
    // Without a usable total the text is a bare "0"; otherwise "%f" gives six decimals, such as
    // 25.000000.
    if (NTotalRegistresExaminats == kSenseTotal || NTotalRegistresExaminats == 0) return CopiaTextNou("0", out);
    char buf[400];
    snprintf(buf, sizeof buf, "%f", Percentatge(n));
    return CopiaTextNou(buf, out);
}

// Flags and Parametre must be filled in beforehand, since the type bits are merged into the former
// and percentiles start from the latter. Text is set to null without being freed, so a set that
// already holds texts goes through ReiniciaConjuntEstadistics instead.
ESTADISTIC *InicialitzaConjuntEstadistics(ESTADISTIC *conjunt)
{
    for (uint32_t i = 0; i < N_ESTADISTICS; i++) {
        ESTADISTIC *e = &conjunt[i];
        const DEFINICIO_ESTADISTIC &d = kDefinicions[i];
        e->Index = i;
        if (d.tipus == Tipus::Enter)
            e->Flags = (e->Flags | ESTADISTIC_ENTER) & ~uint32_t(ESTADISTIC_REAL);
        else if (d.tipus == Tipus::Real)
            e->Flags = (e->Flags | ESTADISTIC_REAL) & ~uint32_t(ESTADISTIC_ENTER);
        e->IdNom = d.id_nom;
        e->FuncioValor = d.valor;
        e->FuncioText = d.text;
        e->Text = nullptr;
        e->Valor = ValorInicial(e);
    }
    return conjunt;
}

void AlliberaTextsEstadistics(ESTADISTIC *conjunt, int flag)
{
    if (flag != 1) return;
    // CalculaEstadistiquesText stores texts only in requested entries, so only those are freed.
    // The request bit must not be cleared while an entry still holds its text.
    for (uint32_t i = 0; i < N_ESTADISTICS; i++)
        if (Demanat(&conjunt[i])) {
            free(conjunt[i].Text);
            conjunt[i].Text = nullptr;
        }
}

void ReiniciaConjuntEstadistics(ESTADISTIC *conjunt)
{
    AlliberaTextsEstadistics(conjunt, 1);
    // Besides clearing sums and extremes, this gives the percentile entries their percentage back,
    // which the previous group's result has overwritten.
    for (uint32_t i = 0; i < N_ESTADISTICS; i++) conjunt[i].Valor = ValorInicial(&conjunt[i]);
}

int CalculaEstadistiquesBasiques(ESTADISTIC *c, uint32_t examinats, uint32_t n, double *valors, uint8_t categoric,
                                 uint32_t regla)
{
    c[EST_N_EXAMINATS].Valor = examinats;
    c[EST_N_AMB_DADES].Valor = n;
    // Measured against the global total, not against examinats: the result is 0 until a routine of
    // statistic 0 has latched that total.
    PercentDadesValides(n, valors, &c[EST_PERCENT_VALIDS].Valor, 0);
    // With no data the three counts are valid and the other entries keep their present values.
    if (n == 0) return 0;
    if (categoric) {
        if (CalculaModa(n, valors, &c[EST_MODA].Valor, regla)) return 1;
        if (CalculaPercentModa(n, valors, &c[EST_PERCENT_MODA].Valor, regla)) return 1;
        if (CalculaIndexShannon(n, valors, &c[EST_SHANNON].Valor, regla)) return 1;
    }
    // A global setting taken from the type of the first quartile entry; it has to be in place
    // before the quartile and median calls below.
    MitjanaValorsCentrals = (c[EST_PRIMER_QUARTIL].Flags & ESTADISTIC_REAL) ? 1 : 0;
    if (CalculaPrimerQuartil(n, valors, &c[EST_PRIMER_QUARTIL].Valor, regla)) return 1;
    if (CalculaMediana(n, valors, &c[EST_MEDIANA].Valor, regla)) return 1;
    if (CalculaTercerQuartil(n, valors, &c[EST_TERCER_QUARTIL].Valor, regla)) return 1;
    if (CalculaDesviacioAbsolutaMediana(n, valors, &c[EST_DESV_ABS_MEDIANA].Valor, regla)) return 1;
    return 0;
}

int AcumulaEstadistiquesQuantitatives(ESTADISTIC *c, uint32_t examinats, uint32_t n, double *valors, uint8_t categoric)
{
    // Minimum, maximum and sum continue from the entries' current values, while the mean divides
    // by this n alone, so the set must be freshly reset.
    for (uint32_t i = 0; i < n; i++) {
        if (valors[i] < c[EST_MINIM].Valor) c[EST_MINIM].Valor = valors[i];
        if (valors[i] > c[EST_MAXIM].Valor) c[EST_MAXIM].Valor = valors[i];
        c[EST_SUMATORI].Valor += valors[i];
    }
    // Integer data count both ends: values from 3 to 7 span 5, against 4 for real data.
    c[EST_RANG].Valor = c[EST_MAXIM].Valor - c[EST_MINIM].Valor + ((c[EST_RANG].Flags & ESTADISTIC_ENTER) ? 1 : 0);
    uint32_t regla = ReglaZona(c);
    if (n > 0) {
        c[EST_MITJANA].Valor = c[EST_SUMATORI].Valor / n;
        if (CalculaVarianciaAmbMitjana(n, valors, &c[EST_VARIANCIA].Valor, c[EST_MITJANA].Valor)) return 1;
        CalculaEstadistiquesBasiques(c, examinats, n, valors, categoric, regla);
        if (CalculaMediana(n, valors, &c[EST_MEDIANA].Valor, regla)) return 1;
        // Uses the median just computed with the zone's rule, so the deviation and the reported
        // median agree.
        if (CalculaDesviacioAbsolutaAmbMediana(n, valors, &c[EST_DESV_ABS_MEDIANA].Valor, c[EST_MEDIANA].Valor, regla))
            return 1;
    }
    if (c[EST_VARIANCIA].Valor >= 0) c[EST_DESV_ESTANDARD].Valor = std::sqrt(c[EST_VARIANCIA].Valor);
    // On entry Valor holds the percentage wanted and on exit the percentile: 25 becomes the
    // fraction 0.25, which CalculaPercentil replaces with its result. Percentages outside 0 to 100
    // are left alone. A second pass without a reset would read a result as a percentage.
    for (uint32_t i = EST_PERCENTIL; i <= EST_PERCENTIL_SUPERIOR; i++) {
        ESTADISTIC *e = &c[i];
        if (e->Valor >= 0 && e->Valor <= 100) {
            e->Valor *= 0.01;
            CalculaPercentil(n, valors, &e->Valor, regla);
        }
    }
    return 0;
}

int AcumulaEstadistiquesQualitatives(ESTADISTIC *c, uint32_t examinats, uint32_t n, double *valors, uint8_t categoric)
{
    // Only the extremes are tracked here; sum, mean, variance, range and percentiles keep their
    // start values.
    for (uint32_t i = 0; i < n; i++) {
        if (valors[i] < c[EST_MINIM].Valor) c[EST_MINIM].Valor = valors[i];
        if (valors[i] > c[EST_MAXIM].Valor) c[EST_MAXIM].Valor = valors[i];
    }
    CalculaEstadistiquesBasiques(c, examinats, n, valors, categoric, ReglaZona(c));
    return 0;
}

int CalculaEstadistiquesText(ESTADISTIC *c, uint32_t n, char **textos)
{
    // These three make sense for an empty group too, so they are written before the test on n.
    static const uint32_t kComptes[] = {EST_N_EXAMINATS, EST_N_AMB_DADES, EST_PERCENT_VALIDS};
    for (uint32_t i : kComptes)
        if (Demanat(&c[i]) && PosaText(&c[i], kDefinicions[i].text, n, textos)) return 1;
    if (n == 0) return 0;
    if (Demanat(&c[EST_MODA]) && PosaText(&c[EST_MODA], ModaText, n, textos)) return 1;
    if (Demanat(&c[EST_MINIM]) && PosaText(&c[EST_MINIM], MinimText, n, textos)) return 1;
    if (Demanat(&c[EST_MAXIM]) && PosaText(&c[EST_MAXIM], MaximText, n, textos)) return 1;
    static const uint32_t kResta[] = {EST_PERCENT_MODA, EST_SHANNON, EST_PRIMER_QUARTIL, EST_MEDIANA,
                                      EST_TERCER_QUARTIL};
    // The remaining entries get no text here, even when requested. After a failure the texts
    // already stored stay in the set, for ReiniciaConjuntEstadistics to free.
    for (uint32_t i : kResta)
        if (Demanat(&c[i]) && PosaText(&c[i], kDefinicions[i].text, n, textos)) return 1;
    return 0;
}
