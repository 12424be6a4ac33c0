// Reference-system records: the dispatcher of the fifteen projections, parameter values from their texts,
// the rewriting of a UTM projection as a transverse Mercator one, the unit steps, the ellipsoid constants,
// the choice of a datum's shift routines, and the copy, comparison and release of the records.
#include "refsys/f_snyder.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <windows.h>

#include "general/cadenes.h"
#include "general/missatge.h"
#include "general/numeric.h"
#include "general/textcomu.h"
#include "refsys/pas_datum.h"
#include "refsys/prj_comu.h"

namespace {

// Source name that goes with the line number in message 486, the internal error of
// SubstitueixUTMPerTransversaMercator.
const char *const kModulFSnyder = "f_snyder";

// The dispatcher's order.
const GRUP_FUNCIONS_PROJECCIO *const kGrups[] = {
    &GrupLatLong,        &GrupSinusoidal,     &GrupAzimutalEquidistant, &GrupLambertAzimutal,
    &GrupLambertConica,  &GrupUTM,            &GrupCilindricaEquidistant, &GrupCilindricaEquivalent,
    &GrupGoode,          &GrupMercator,       &GrupTransversaMercator,  &GrupAlbers,
    &GrupMercatorObliqua, &GrupGeoestacionaria, &GrupConicaEquidistant,
};

// A double as "%lf" reads one, whatever the user's locale: leading blanks, an optional sign, then the
// longest number; what follows is ignored. False when no number starts the text.
bool LlegeixDoubleFSnyder(const char *text, double *valor)
{
    if (!text) return false;
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r' || *text == '\v' || *text == '\f')
        text++;
    // std::from_chars does not accept a leading '+', so the sign is taken off here and applied at
    // the end. It does accept '-', so a second sign is refused first; otherwise "+-5" would be
    // read as -5.
    bool negatiu = false;
    if (*text == '+' || *text == '-') negatiu = *text++ == '-';
    if (*text == '+' || *text == '-') return false;
    double v;
    auto r = std::from_chars(text, text + strlen(text), v, std::chars_format::general);
    // In this case from_chars leaves v without a value, and strtod is used only to tell the two
    // causes apart: 1e400 comes back above 1 and becomes infinity, 1e-400 does not and becomes
    // zero.
    if (r.ec == std::errc::result_out_of_range) {
        // Like strtod: overflow gives infinity, underflow zero.
        v = std::fabs(std::strtod(text, nullptr)) > 1 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (r.ec != std::errc()) {
        // Nothing is written to the output, so the caller keeps its previous value.
        return false;
    }
    *valor = negatiu ? -v : v;
    return true;
}

bool TextsIguals(const char *a, const char *b, bool sense_majuscules)
{
    // Two null texts are equal, and a null one differs from any other, even from an empty one.
    if (!a || !b) return a == b;
    return sense_majuscules ? IgualsSenseMajuscules(a, b) : strcmp(a, b) == 0;
}

void MancaMemoria() { MostraMissatgeErrorId(264); }

void AlliberaResum(RESUM_SISTEMA_REFERENCIA *r)
{
    // Only the text is released. The summary is a member of an ID_OFICIAL_SR, whose memory belongs
    // to the list.
    free(r->Descripcio);
    r->Descripcio = nullptr;
}

} // namespace

// ---- Dispatch and parameters ----

int AssignaFuncionsProjeccio(PROJECCIO *prj, FUNCIO_N_PARAMETRES_PROJECCIO *n_parametres,
                             FUNCIO_NOM_PARAMETRE_PROJECCIO *nom_parametre)
{
    // Returns 1 for a null projection or a name that no group carries, and then changes neither
    // the projection nor the outputs. Both outputs are optional. The name must therefore be set
    // before the call, and changing it later requires a new one.
    if (!prj) return 1;
    for (const GRUP_FUNCIONS_PROJECCIO *g : kGrups) {
        if (!IgualsSenseMajuscules(prj->Nom, g->Nom)) continue;
        if (n_parametres) *n_parametres = g->NParametres;
        if (nom_parametre) *nom_parametre = g->NomParametre;
        // Only the text and set-up routines are assigned here; Directa and Inversa keep the value
        // they had.
        prj->TextParametres = g->TextParametres;
        prj->Prepara = g->Prepara;
        return 0;
    }
    return 1;
}

int LlegeixValorParametreProjeccio(double *valor, const char *text, const char *projeccio, const char *parametre)
{
    if (!valor) return 1;
    // Minus infinity stands for "auto". SubstitueixUTMPerTransversaMercator recognises it with
    // isinf, and no zone or hemisphere read from a valid text can be confused with it.
    const double kAuto = -std::numeric_limits<double>::infinity();
    // The two UTM parameters have their own rules and show a message when the text is not valid.
    // For other parameters a text without a number gives 1 in silence, and telling the user is up
    // to the caller. In every failure the output is left untouched.
    if (IgualsSenseMajuscules(projeccio, "UTM") && IgualsSenseMajuscules(parametre, "hemisphere")) {
        if (IgualsSenseMajuscules(text, "N")) *valor = 0.0;
        else if (IgualsSenseMajuscules(text, "S")) *valor = 1.0;
        else if (IgualsSenseMajuscules(text, "auto")) *valor = kAuto;
        else {
            MostraMissatgeErrorId(8042, "hemisphere");
            return 1;
        }
        return 0;
    }
    if (IgualsSenseMajuscules(projeccio, "UTM") && IgualsSenseMajuscules(parametre, "zone")) {
        if (IgualsSenseMajuscules(text, "auto")) {
            *valor = kAuto;
            return 0;
        }
        double z;
        // The range is written as a negated condition so that NaN, for which every comparison is
        // false, is refused too. "31" passes, while "0", "61" and "nan" do not.
        if (!LlegeixDoubleFSnyder(text, &z) || !(z > 0 && z <= 60)) {
            MostraMissatgeErrorId(8042, "zone");
            return 1;
        }
        *valor = z;
        return 0;
    }
    double v;
    if (!LlegeixDoubleFSnyder(text, &v)) return 1;
    *valor = v;
    return 0;
}

static void AlliberaParametres(PROJECCIO *prj)
{
    // The texts of each entry are freed before the array that holds their pointers. Afterwards the
    // projection has a null array and a count of 0, so a second call does nothing.
    for (uint32_t i = 0; prj->Parametres && i < prj->NParametres; i++) {
        free(prj->Parametres[i].Descripcio);
        free(prj->Parametres[i].NomISO);
    }
    free(prj->Parametres);
    prj->Parametres = nullptr;
    prj->NParametres = 0;
}

int OmpleParametresProjeccioPerDefecte(PROJECCIO *prj, FUNCIO_N_PARAMETRES_PROJECCIO n_parametres,
                                       FUNCIO_NOM_PARAMETRE_PROJECCIO nom_parametre)
{
    // The previous parameters are released first, so the projection must hold either an array it
    // owns or null. A projection without parameters ends with none and still counts as success.
    AlliberaParametres(prj);
    int n = n_parametres ? n_parametres() : 0;
    if (n <= 0) return 0;
    prj->Parametres = (PARAMETRE_PROJECCIO *)calloc((size_t)n, sizeof(PARAMETRE_PROJECCIO));
    if (!prj->Parametres) {
        MancaMemoria();
        return 1;
    }
    // The count is set only once the array exists, so that AlliberaParametres never walks a null
    // or shorter array. The memory from calloc leaves the texts of each entry null.
    prj->NParametres = (uint32_t)n;
    for (uint32_t i = 0; i < prj->NParametres; i++) {
        double defecte = 0;
        // The routine gives the name as its result and the default value through the pointer. It
        // must be supplied whenever n_parametres reports more than zero.
        const char *nom = nom_parametre(&defecte, i);
        CopiaCadenaAcotada(prj->Parametres[i].Nom, nom ? nom : "", sizeof prj->Parametres[i].Nom);
        prj->Parametres[i].Valor = defecte;
        prj->Parametres[i].Numero = -1;
    }
    return 0;
}

int SubstitueixUTMPerTransversaMercator(PROJECCIO *prj)
{
    // The transverse Mercator routines are looked up on a scratch projection, so a failed lookup
    // leaves the caller's one intact.
    PROJECCIO treball{};
    CopiaCadenaAcotada(treball.Nom, "Transverse_Mercator", sizeof treball.Nom);
    FUNCIO_N_PARAMETRES_PROJECCIO n_tm = nullptr;
    FUNCIO_NOM_PARAMETRE_PROJECCIO nom_tm = nullptr;
    if (AssignaFuncionsProjeccio(&treball, &n_tm, &nom_tm) != 0) {
        MostraMissatgeErrorId(1582, treball.Nom);
        return 1;
    }
    // The code below uses fixed positions: it reads UTM's scale factor, zone and hemisphere from
    // 0, 1 and 2 and writes the five of the new projection to 0 through 4. Any other layout has to
    // stop here.
    if (n_tm() != 5 || !prj->Parametres || prj->NParametres < 3) {
        MostraMissatgeErrorId(486, (long)__LINE__, kModulFSnyder);
        return 1;
    }
    // "auto" zone and hemisphere take the UTM set-up's choice from the envelope of use before they become
    // a central meridian and a false northing.
    if (std::isinf(prj->Parametres[1].Valor) || std::isinf(prj->Parametres[2].Valor)) {
        // A temporary system borrows the caller's parameter array, so what the set-up writes lands
        // directly in prj. It needs complete ellipsoid constants and the envelope, hence the few
        // members filled in.
        SISTEMA_REFERENCIA prova{};
        prova.Ellipsoide.a = 6378137.0;
        prova.Ellipsoide.InvAplanament = 298.257222101;
        CalculaConstantsEllipsoide(&prova.Ellipsoide);
        prova.Projeccio.Parametres = prj->Parametres;
        prova.Projeccio.NParametres = prj->NParametres;
        prova.Projeccio.EnvolupantUs = prj->EnvolupantUs;
        PreparaProjeccioUTM(&prova); // writes the chosen zone and hemisphere back into the parameters
        // Only the derived values belong to the temporary system. Its parameters are those of prj
        // and must not be freed here.
        free(prova.Projeccio.Derivats);
    }
    if (prj->NParametres < 5) {
        // The result goes to a separate pointer because a failed realloc keeps the old block
        // alive; that block is still reachable through prj and is released before returning.
        auto *p = (PARAMETRE_PROJECCIO *)realloc(prj->Parametres, 5 * sizeof(PARAMETRE_PROJECCIO));
        if (!p) {
            MancaMemoria();
            AlliberaParametres(prj);
            return 1;
        }
        // realloc does not clear the added part. Without this, the loop below would pass
        // indeterminate Descripcio and NomISO pointers to free.
        memset(p + prj->NParametres, 0, (5 - prj->NParametres) * sizeof(PARAMETRE_PROJECCIO));
        prj->Parametres = p;
        prj->NParametres = 5;
    }
    // Each position takes its new name and loses the texts that described the UTM parameter
    // formerly there. The values are still the UTM ones until the assignments that follow.
    for (uint32_t i = 0; i < 5; i++) {
        PARAMETRE_PROJECCIO &q = prj->Parametres[i];
        double rebuig;
        const char *nom = nom_tm(&rebuig, i);
        CopiaCadenaAcotada(q.Nom, nom ? nom : "", sizeof q.Nom);
        q.Numero = -1;
        free(q.Descripcio);
        q.Descripcio = nullptr;
        free(q.NomISO);
        q.NomISO = nullptr;
    }
    PARAMETRE_PROJECCIO *p = prj->Parametres;
    // The order matters, because each value is read before its place is overwritten: hemisphere
    // from 2, scale factor from 2's new source 0, zone from 1. For zone 31 north, {0.9996, 31, 0}
    // becomes {3, 0, 0.9996, 500000, 0}; for zone 30 south the central meridian is (30 - 31) * 6 +
    // 3 = -3 and the false northing 10000000.
    p[4].Valor = p[2].Valor != 0 ? 10000000.0 : 0.0;
    p[2].Valor = p[0].Valor;
    p[0].Valor = (p[1].Valor - 31) * 6 + 3;
    p[1].Valor = 0;
    p[3].Valor = 500000.0;
    CopiaCadenaAcotada(prj->Nom, "Transverse_Mercator", sizeof prj->Nom);
    // The set-up routine must change together with the name, since the UTM one would read the
    // parameters in their old order.
    prj->Prepara = treball.Prepara;
    // The UTM text would show the central meridian as the scale factor: the new parameters get their own.
    prj->TextParametres = treball.TextParametres;
    return 0;
}

void AssignaFactorUnitatsProjeccio(PROJECCIO *prj, double factor)
{
    // The tolerance is about 3e-6, so 1.000002 counts as 1 while 0.3048 does not. Zero, NaN and
    // infinite factors also end here, which keeps the division below from giving an unusable
    // inverse.
    if (!std::isfinite(factor) || factor == 0 ||
        std::fabs(factor - 1) <= 25 * 1.1920929e-7 * std::fmax(std::fabs(factor), 1.0)) {
        prj->FactorUnitats = 1;
        prj->FactorUnitatsInvers = 1;
        // With a factor of 1 the unit steps are plain copies, so callers can always go through the
        // two pointers without asking whether there is a conversion.
        prj->UnitatsEntrada = CopiaPuntPas;
        prj->UnitatsSortida = CopiaPuntPas;
        return;
    }
    // Both factors and both steps are set together; changing only one of them would make the
    // forward and inverse conversions disagree.
    prj->FactorUnitats = factor;
    prj->FactorUnitatsInvers = 1 / factor;
    prj->UnitatsEntrada = EscalaAUnitatsProjeccio;
    prj->UnitatsSortida = EscalaDesDeUnitatsProjeccio;
}

// ---- Ellipsoid and datum ----

void CalculaConstantsEllipsoide(ELLIPSOIDE *ell)
{
    // A zero inverse flattening marks a sphere. It is handled apart because the formulas below
    // divide by that value; b becomes the radius and every eccentricity is 0.
    if (ell->InvAplanament == 0) {
        ell->b = ell->a;
        ell->f = ell->e = ell->e2 = ell->e4 = ell->e6 = ell->e8 = ell->e2prima = 0;
        return;
    }
    double a = ell->a;
    // b comes first because the eccentricities are derived from the two axes. With a = 6378137 and
    // 1/f = 298.257222101, b is about 6356752.314, e2 about 0.00669438 and f about 0.00335281. The
    // semi-major axis must already be set and not be zero.
    ell->b = a - a / ell->InvAplanament;
    ell->e2 = (a * a - ell->b * ell->b) / (a * a);
    ell->e2prima = ell->e2 / (1 - ell->e2);
    ell->f = 1 / ell->InvAplanament;
    ell->e = std::sqrt(ell->e2);
    ell->e4 = ell->e2 * ell->e2;
    ell->e6 = ell->e2 * ell->e4;
    ell->e8 = ell->e4 * ell->e4;
}

void CompletaEixosEllipsoide(double a, double *b, double *inv_aplanament)
{
    // The inverse flattening prevails: when it is given, b is recalculated even if it had a value.
    // With a = 100 and 1/f = 5, b becomes 100 - 20 = 80.
    if (*inv_aplanament != 0) {
        *b = a - a / *inv_aplanament;
        return;
    }
    // With neither of the two given the figure is a sphere of radius a, and the inverse flattening
    // stays at 0.
    if (*b == 0) {
        *b = a;
        return;
    }
    // Only b is known here. With a = 100 and b = 80, f is 0.2 and the inverse 5. When b equals a,
    // f is 0 and is left as the result, the same mark of a sphere used elsewhere, instead of
    // dividing by zero.
    double f = (a - *b) / a;
    *inv_aplanament = f;
    if (f != 0) *inv_aplanament = 1 / f;
}

void AssignaFuncioCanviDatum(DATUM *datum, double parametres[DATUM_N_PARAMETRES], FUNCIO_PAS_TRANSFORMACIO *slot,
                             int invers)
{
    // The common datum needs no shift, so its step is a plain copy and its parameters are left
    // unconverted.
    if (IgualsSenseMajuscules(datum->IdDatum, ID_DATUM_COMU)) {
        *slot = CopiaPuntPas;
        return;
    }
    // Three translations are enough when rotations and scale are all zero. A scale alone, without
    // rotations, already needs the seven-parameter step.
    if (parametres[DATUM_OMEGA] == 0 && parametres[DATUM_FI] == 0 && parametres[DATUM_KAPPA] == 0 &&
        parametres[DATUM_ESCALA] == 0) {
        *slot = invers ? AplicaTranslacioInversa : AplicaTranslacio;
        return;
    }
    // The array is converted in place, from seconds of arc to radians (1 second is about 4.848e-6)
    // and from parts per million to a factor (2 becomes 1.000002). This must happen only once per
    // loaded array: a second call would take the converted values for raw ones and convert them
    // again.
    for (int i = DATUM_OMEGA; i <= DATUM_KAPPA; i++) parametres[i] = parametres[i] / 3600 * PI_SR / 180;
    parametres[DATUM_ESCALA] = 1 + parametres[DATUM_ESCALA] * 1e-6;
    *slot = invers ? AplicaHelmert7Invers : AplicaHelmert7;
}

void AssignaFuncionsDatum(DATUM *datum)
{
    // Each direction has its own array and its own step, so each array is converted exactly once
    // by this function. It belongs to loading; a datum copied from a prepared one already carries
    // converted values and routines.
    AssignaFuncioCanviDatum(datum, datum->Directe, &datum->CanviDirecte, 0);
    AssignaFuncioCanviDatum(datum, datum->Invers, &datum->CanviInvers, 1);
    // The geocentric steps depend on the shape of the datum's ellipsoid. A datum without an
    // ellipsoid takes the ellipsoidal ones, so Ellipsoide should be set before this call.
    if (datum->Ellipsoide && datum->Ellipsoide->InvAplanament == 0) {
        datum->AGeocentriques = GeodesiquesAGeocentriquesEsfera;
        datum->DesDeGeocentriques = GeocentriquesAGeodesiquesEsfera;
    } else {
        datum->AGeocentriques = GeodesiquesAGeocentriques;
        datum->DesDeGeocentriques = GeocentriquesAGeodesiques;
    }
}

// ---- Release ----

void AlliberaProjeccio(PROJECCIO *prj)
{
    // Frees what the projection owns but not the structure, which is normally a member of a system
    // record. The pointers and counts are cleared, so a repeated call is harmless.
    if (!prj) return;
    free(prj->Descripcio);
    free(prj->Descriptor);
    free(prj->Font);
    AlliberaParametres(prj);
    free(prj->Derivats);
    prj->Descripcio = prj->Descriptor = prj->Font = nullptr;
    prj->Derivats = nullptr;
    prj->NDerivats = 0;
}

void AlliberaEllipsoide(ELLIPSOIDE *ell)
{
    if (!ell) return;
    free(ell->Descripcio);
    free(ell->Font);
    ell->Descripcio = ell->Font = nullptr;
}

void AlliberaDatum(DATUM *datum, const ELLIPSOIDE *ellipsoide_propi)
{
    if (!datum) return;
    // The datum may point at the ellipsoid embedded in its record, which is not a heap block of
    // its own. The caller passes that address so that only a separate ellipsoid is freed; null
    // means that any ellipsoid held belongs to the datum.
    if (datum->Ellipsoide && datum->Ellipsoide != ellipsoide_propi) {
        AlliberaEllipsoide(datum->Ellipsoide);
        free(datum->Ellipsoide);
    }
    datum->Ellipsoide = nullptr;
    free(datum->Descripcio);
    free(datum->Llocs);
    free(datum->Font);
    datum->Descripcio = datum->Llocs = datum->Font = nullptr;
}

void AlliberaLlistaIdsOficials(ID_OFICIAL_SR **llista, uint32_t *n)
{
    if (!llista) return;
    // The count is needed to release the texts inside the entries. The array goes last, and the
    // caller's pointer and count are then reset.
    for (uint32_t i = 0; *llista && n && i < *n; i++) {
        AlliberaResum(&(*llista)[i].Resum);
        free((*llista)[i].Nota);
    }
    free(*llista);
    *llista = nullptr;
    if (n) *n = 0;
}

void BuidaSistemaReferencia(SISTEMA_REFERENCIA *sr)
{
    // Leaves the structure itself allocated, with its owned pointers null, so it also serves for
    // records held as members or local variables.
    if (!sr) return;
    free(sr->Descripcio);
    sr->Descripcio = nullptr;
    AlliberaProjeccio(&sr->Projeccio);
    // The address of the embedded ellipsoid is passed so that a datum sharing it does not try to
    // free memory in the middle of the record.
    AlliberaDatum(&sr->Datum, &sr->Ellipsoide);
    AlliberaEllipsoide(&sr->Ellipsoide);
    free(sr->CodificacioOriginal);
    sr->CodificacioOriginal = nullptr;
    AlliberaLlistaIdsOficials(&sr->IdsOficials, &sr->NIdsOficials);
    free(sr->ParaulesClau);
    sr->ParaulesClau = nullptr;
    sr->NParaulesClau = 0;
}

void AlliberaSistemaReferencia(SISTEMA_REFERENCIA *sr)
{
    // Only for records that were allocated on the heap on their own; for others
    // BuidaSistemaReferencia is the one to use.
    if (!sr) return;
    BuidaSistemaReferencia(sr);
    free(sr);
}

// ---- Copies ----
// Each copy starts as a byte copy whose owned members are then cleared and duplicated one by one, so that
// a copy cut short by a failed allocation owns only what it holds and can be released safely.

int CopiaParametreProjeccio(PARAMETRE_PROJECCIO *desti, const PARAMETRE_PROJECCIO *origen)
{
    *desti = *origen;
    // The byte copy has just replaced the pointers of the destination, so it must not own texts
    // beforehand: they would be lost without being freed.
    bool falla = false;
    desti->Descripcio = DuplicaTextAcumulant(origen->Descripcio, &falla);
    // When the first duplicate failed, the pointer is set to null and not left alone, because
    // after the byte copy it still refers to the text of the source.
    desti->NomISO = !falla ? DuplicaTextAcumulant(origen->NomISO, &falla) : nullptr;
    if (falla) {
        // Unlike the larger copies, this one cleans up after itself, so its caller need not count
        // the failed entry.
        free(desti->Descripcio);
        desti->Descripcio = nullptr;
        MancaMemoria();
        return 1;
    }
    return 0;
}

int CopiaProjeccio(PROJECCIO *desti, const PROJECCIO *origen)
{
    *desti = *origen;
    // Every owned pointer is cleared before the first allocation. From here on AlliberaProjeccio
    // can be called on the destination at any point of failure without touching memory of the
    // source.
    desti->Descripcio = desti->Descriptor = desti->Font = nullptr;
    desti->Parametres = nullptr;
    desti->NParametres = 0;
    desti->Derivats = nullptr;
    desti->NDerivats = 0;
    bool falla = false;
    desti->Descripcio = DuplicaTextAcumulant(origen->Descripcio, &falla);
    if (!falla) desti->Descriptor = DuplicaTextAcumulant(origen->Descriptor, &falla);
    if (!falla) desti->Font = DuplicaTextAcumulant(origen->Font, &falla);
    if (falla) {
        MancaMemoria();
        return 1;
    }
    if (origen->Parametres && origen->NParametres) {
        desti->Parametres = (PARAMETRE_PROJECCIO *)calloc(origen->NParametres, sizeof(PARAMETRE_PROJECCIO));
        if (!desti->Parametres) {
            MancaMemoria();
            return 1;
        }
        for (uint32_t i = 0; i < origen->NParametres; i++) {
            if (CopiaParametreProjeccio(&desti->Parametres[i], &origen->Parametres[i]) != 0) {
                // Only entries 0 to i - 1 are complete, and the failed one has already freed its
                // text, so the count excludes it.
                desti->NParametres = i;
                return 1;
            }
            desti->NParametres = i + 1;
        }
    }
    // The derived values are copied along with the routine pointers of the byte copy, so the copy
    // of a prepared projection keeps its preparation.
    if (origen->Derivats && origen->NDerivats) {
        desti->Derivats = (double *)malloc(origen->NDerivats * sizeof(double));
        if (!desti->Derivats) {
            MancaMemoria();
            return 1;
        }
        memcpy(desti->Derivats, origen->Derivats, origen->NDerivats * sizeof(double));
        desti->NDerivats = origen->NDerivats;
    }
    return 0;
}

int CopiaEllipsoide(ELLIPSOIDE *desti, const ELLIPSOIDE *origen)
{
    *desti = *origen;
    // The numeric constants come with the byte copy; only the two texts need duplicates. On
    // failure the destination keeps what it already has, and the caller releases it.
    desti->Descripcio = desti->Font = nullptr;
    bool falla = false;
    desti->Descripcio = DuplicaTextAcumulant(origen->Descripcio, &falla);
    if (!falla) desti->Font = DuplicaTextAcumulant(origen->Font, &falla);
    if (falla) {
        MancaMemoria();
        return 1;
    }
    return 0;
}

int CopiaDatum(DATUM *desti, const DATUM *origen, const ELLIPSOIDE *ellipsoide_origen, ELLIPSOIDE *ellipsoide_desti)
{
    *desti = *origen;
    desti->Descripcio = desti->Llocs = desti->Font = nullptr;
    desti->Ellipsoide = nullptr;
    bool falla = false;
    desti->Descripcio = DuplicaTextAcumulant(origen->Descripcio, &falla);
    if (!falla) desti->Llocs = DuplicaTextAcumulant(origen->Llocs, &falla);
    if (!falla) desti->Font = DuplicaTextAcumulant(origen->Font, &falla);
    if (falla) {
        MancaMemoria();
        return 1;
    }
    // When the source datum shares its record's ellipsoid, the copy must share that of its own
    // record. Keeping the old address would leave it pointing into the source, which may be
    // released first.
    if (origen->Ellipsoide == ellipsoide_origen) desti->Ellipsoide = ellipsoide_desti;
    else if (origen->Ellipsoide) {
        auto *e = (ELLIPSOIDE *)calloc(1, sizeof(ELLIPSOIDE));
        if (!e) {
            MancaMemoria();
            return 1;
        }
        // Linked before it is filled, so that if its copy fails the new ellipsoid is still reached
        // and freed by AlliberaDatum.
        desti->Ellipsoide = e;
        if (CopiaEllipsoide(e, origen->Ellipsoide) != 0) return 1;
    }
    return 0;
}

int CopiaLlistaIdsOficials(ID_OFICIAL_SR **desti, uint32_t *n_desti, const ID_OFICIAL_SR *origen, uint32_t n_origen)
{
    *desti = nullptr;
    *n_desti = 0;
    // An empty source is a success that leaves a null list and a count of 0. The previous content
    // of the destination is not freed, so it must be empty on entry.
    if (!origen || !n_origen) return 0;
    *desti = (ID_OFICIAL_SR *)calloc(n_origen, sizeof(ID_OFICIAL_SR));
    if (!*desti) {
        MancaMemoria();
        return 1;
    }
    for (uint32_t i = 0; i < n_origen; i++) {
        ID_OFICIAL_SR &d = (*desti)[i];
        d = origen[i];
        // The pointers brought by the byte copy are dropped before the first duplicate, so a
        // partial entry holds no text of the source.
        d.Resum.Descripcio = d.Nota = nullptr;
        bool falla = false;
        d.Resum.Descripcio = DuplicaTextAcumulant(origen[i].Resum.Descripcio, &falla);
        // The count goes up before the failure is checked, so an entry with only one of its texts
        // is included and AlliberaLlistaIdsOficials frees it too.
        if (!falla) d.Nota = DuplicaTextAcumulant(origen[i].Nota, &falla);
        *n_desti = i + 1;
        if (falla) {
            MancaMemoria();
            return 1;
        }
    }
    return 0;
}

int CopiaParaulesClauSR(PARAULA_CLAU_TESAURE **desti, uint32_t *n_desti, const PARAULA_CLAU_TESAURE *origen,
                        uint32_t n_origen)
{
    *desti = nullptr;
    *n_desti = 0;
    if (!origen || !n_origen) return 0;
    *desti = (PARAULA_CLAU_TESAURE *)malloc(n_origen * sizeof(PARAULA_CLAU_TESAURE));
    if (!*desti) {
        MancaMemoria();
        return 1;
    }
    // The keywords hold no separately owned memory, as their release with a single free shows, so
    // a block copy is complete.
    memcpy(*desti, origen, n_origen * sizeof(PARAULA_CLAU_TESAURE));
    *n_desti = n_origen;
    return 0;
}

int CopiaSistemaReferencia(SISTEMA_REFERENCIA *desti, const SISTEMA_REFERENCIA *origen)
{
    *desti = *origen;
    // All owned members are cleared before the first step that can fail. Otherwise an early return
    // would leave pointers of the source in the destination, and releasing it would free them
    // twice.
    desti->Descripcio = desti->CodificacioOriginal = nullptr;
    memset(&desti->Projeccio, 0, sizeof desti->Projeccio);
    desti->Datum.Descripcio = desti->Datum.Llocs = desti->Datum.Font = nullptr;
    desti->Datum.Ellipsoide = nullptr;
    desti->Ellipsoide.Descripcio = desti->Ellipsoide.Font = nullptr;
    desti->IdsOficials = nullptr;
    desti->NIdsOficials = 0;
    desti->ParaulesClau = nullptr;
    desti->NParaulesClau = 0;
    bool falla = false;
    desti->Descripcio = DuplicaTextAcumulant(origen->Descripcio, &falla);
    if (!falla) desti->CodificacioOriginal = DuplicaTextAcumulant(origen->CodificacioOriginal, &falla);
    if (falla) {
        MancaMemoria();
        return 1;
    }
    // From here each part is copied by its own function and the first failure ends the work. The
    // caller must then release the destination with BuidaSistemaReferencia or
    // AlliberaSistemaReferencia, according to how it was allocated.
    if (CopiaProjeccio(&desti->Projeccio, &origen->Projeccio) != 0) return 1;
    if (CopiaEllipsoide(&desti->Ellipsoide, &origen->Ellipsoide) != 0) return 1;
    // Both embedded ellipsoids are passed so that a shared one is redirected to the new record.
    // The byte copy already brought the datum's converted parameters and routines, so
    // AssignaFuncionsDatum must not be run on the copy.
    if (CopiaDatum(&desti->Datum, &origen->Datum, &origen->Ellipsoide, &desti->Ellipsoide) != 0) return 1;
    if (CopiaLlistaIdsOficials(&desti->IdsOficials, &desti->NIdsOficials, origen->IdsOficials,
                               origen->NIdsOficials) != 0)
        return 1;
    return CopiaParaulesClauSR(&desti->ParaulesClau, &desti->NParaulesClau, origen->ParaulesClau,
                               origen->NParaulesClau);
}

// ---- Comparisons ----

int SonDiferentsEnvolupantsSR(const ENVOLUPANT *a, const ENVOLUPANT *b)
{
    // As in the other comparisons of single records, 0 means equal and 1 different; two null
    // pointers are equal and a single one is different. Coordinates are compared with the
    // tolerance of DoublesIguals.
    if (!a || !b) return a == b ? 0 : 1;
    return DoublesIguals(a->MinX, b->MinX) && DoublesIguals(a->MaxX, b->MaxX) &&
                   DoublesIguals(a->MinY, b->MinY) && DoublesIguals(a->MaxY, b->MaxY)
               ? 0
               : 1;
}

int SonDiferentsParametresProjeccio(const PARAMETRE_PROJECCIO *a, const PARAMETRE_PROJECCIO *b)
{
    if (!a || !b) return a == b ? 0 : 1;
    // Texts are compared exactly, with case, and a null description differs from an empty one.
    return strcmp(a->Nom, b->Nom) == 0 && TextsIguals(a->Descripcio, b->Descripcio, false) && a->Numero == b->Numero &&
                   TextsIguals(a->NomISO, b->NomISO, false) && strcmp(a->Unitats, b->Unitats) == 0 &&
                   DoublesIguals(a->Valor, b->Valor)
               ? 0
               : 1;
}

int SonDiferentsProjeccions(const PROJECCIO *a, const PROJECCIO *b)
{
    if (!a || !b) return a == b ? 0 : 1;
    // The counts are compared here, before the loops, so that the same index is valid in both
    // arrays. A nonzero count must come with its array.
    if (strcmp(a->Nom, b->Nom) != 0 || !TextsIguals(a->Descripcio, b->Descripcio, false) ||
        a->NumeroDescripcio != b->NumeroDescripcio || strcmp(a->Instancia, b->Instancia) != 0 ||
        !TextsIguals(a->Descriptor, b->Descriptor, false) || a->NumeroDescriptor != b->NumeroDescriptor ||
        strcmp(a->UnitatsDemanades, b->UnitatsDemanades) != 0 ||
        strcmp(a->UnitatsProjeccio, b->UnitatsProjeccio) != 0 || !TextsIguals(a->Font, b->Font, false) ||
        a->Propietats != b->Propietats || a->NParametres != b->NParametres || a->NDerivats != b->NDerivats)
        return 1;
    for (uint32_t i = 0; i < a->NParametres; i++)
        if (SonDiferentsParametresProjeccio(&a->Parametres[i], &b->Parametres[i])) return 1;
    for (uint32_t i = 0; i < a->NDerivats; i++)
        if (!DoublesIguals(a->Derivats[i], b->Derivats[i])) return 1;
    if (SonDiferentsEnvolupantsSR(&a->EnvolupantUs, &b->EnvolupantUs)) return 1;
    // The routines and unit steps count as well, so a projection already prepared differs from the
    // same one still without its functions.
    if (a->Prepara != b->Prepara || a->Inversa != b->Inversa || a->Directa != b->Directa ||
        a->UnitatsEntrada != b->UnitatsEntrada || a->UnitatsSortida != b->UnitatsSortida ||
        a->TextParametres != b->TextParametres)
        return 1;
    return DoublesIguals(a->FactorUnitats, b->FactorUnitats) &&
                   DoublesIguals(a->FactorUnitatsInvers, b->FactorUnitatsInvers)
               ? 0
               : 1;
}

int SonDiferentsEllipsoides(const ELLIPSOIDE *a, const ELLIPSOIDE *b)
{
    if (!a || !b) return a == b ? 0 : 1;
    // The derived constants are included, so an ellipsoid whose constants have not been calculated
    // differs from a complete one with the same axes. Both tables must list the members in the
    // same order.
    const double va[] = {a->a, a->InvAplanament, a->b, a->f, a->e, a->e2, a->e4, a->e6, a->e8, a->e2prima};
    const double vb[] = {b->a, b->InvAplanament, b->b, b->f, b->e, b->e2, b->e4, b->e6, b->e8, b->e2prima};
    for (size_t i = 0; i < sizeof va / sizeof *va; i++)
        if (!DoublesIguals(va[i], vb[i])) return 1;
    return strcmp(a->IdEllip, b->IdEllip) == 0 && TextsIguals(a->Descripcio, b->Descripcio, false) &&
                   a->NumeroDescripcio == b->NumeroDescripcio && TextsIguals(a->Font, b->Font, false)
               ? 0
               : 1;
}

int SonDiferentsParametresDatum(const double *a, const double *b, int n)
{
    // Both arrays must hold at least n values; the datum comparison uses it for the parameters and
    // for the three sigmas.
    for (int i = 0; i < n; i++)
        if (!DoublesIguals(a[i], b[i])) return 1;
    return 0;
}

int SonDiferentsDatums(const DATUM *a, const DATUM *b)
{
    if (!a || !b) return a == b ? 0 : 1;
    if (strcmp(a->IdDatum, b->IdDatum) != 0 || strcmp(a->IdGrup, b->IdGrup) != 0 ||
        !TextsIguals(a->Descripcio, b->Descripcio, false) || a->NumeroDescripcio != b->NumeroDescripcio ||
        !TextsIguals(a->Llocs, b->Llocs, false) || a->NumeroLlocs != b->NumeroLlocs)
        return 1;
    // The parameters are compared as they stand, so a datum with rotations differs from the same
    // one after AssignaFuncionsDatum has converted its units.
    if (SonDiferentsParametresDatum(a->Directe, b->Directe, DATUM_N_PARAMETRES) ||
        SonDiferentsParametresDatum(a->SigmesDirecte, b->SigmesDirecte, 3) ||
        SonDiferentsParametresDatum(a->Invers, b->Invers, DATUM_N_PARAMETRES) ||
        SonDiferentsParametresDatum(a->SigmesInvers, b->SigmesInvers, 3))
        return 1;
    if (a->CanviDirecte != b->CanviDirecte || a->CanviInvers != b->CanviInvers ||
        a->AGeocentriques != b->AGeocentriques || a->DesDeGeocentriques != b->DesDeGeocentriques)
        return 1;
    // The ellipsoids are compared by content and not by address, since two equal records each
    // point at their own.
    if (SonDiferentsEllipsoides(a->Ellipsoide, b->Ellipsoide)) return 1;
    return a->NSatellits == b->NSatellits && TextsIguals(a->Font, b->Font, false) ? 0 : 1;
}

int SonDiferentsIdsOficials(const ID_OFICIAL_SR *a, uint32_t na, const ID_OFICIAL_SR *b, uint32_t nb)
{
    // Entries are paired by position, so the same identifiers in another order count as different.
    // Case is ignored in the texts of these entries, unlike in those of the projection, ellipsoid
    // and datum.
    if (na != nb) return 1;
    for (uint32_t i = 0; i < na; i++) {
        const ID_OFICIAL_SR &x = a[i], &y = b[i];
        if (!IgualsSenseMajuscules(x.Resum.IdGeodes, y.Resum.IdGeodes) ||
            !TextsIguals(x.Resum.Descripcio, y.Resum.Descripcio, true) ||
            !IgualsSenseMajuscules(x.Resum.Unitats, y.Resum.Unitats) || x.Resum.Flags != y.Resum.Flags ||
            !IgualsSenseMajuscules(x.IdOficial, y.IdOficial) || !TextsIguals(x.Nota, y.Nota, true))
            return 1;
    }
    return 0;
}

int SonDiferentsParaulesClau(const PARAULA_CLAU_TESAURE *a, uint32_t na, const PARAULA_CLAU_TESAURE *b, uint32_t nb)
{
    if (na != nb) return 1;
    for (uint32_t i = 0; i < na; i++) {
        const PARAULA_CLAU_TESAURE &x = a[i], &y = b[i];
        // The four keyword texts and the concept ignore case, while the type, origin, number and
        // mark must match exactly. Position counts here too.
        for (int k = 0; k < 4; k++)
            if (!IgualsSenseMajuscules(x.keyword[k], y.keyword[k])) return 1;
        if (!IgualsSenseMajuscules(x.Concepte, y.Concepte) || x.keyword_type != y.keyword_type ||
            x.Origen != y.Origen || x.keyword_id != y.keyword_id || x.Marca != y.Marca)
            return 1;
    }
    return 0;
}

int SonDiferentsSistemesReferencia(const SISTEMA_REFERENCIA *a, const SISTEMA_REFERENCIA *b)
{
    if (!a || !b) return a == b ? 0 : 1;
    if (strcmp(a->IdGeodes, b->IdGeodes) != 0 || !TextsIguals(a->Descripcio, b->Descripcio, false) ||
        a->NumeroDescripcio != b->NumeroDescripcio)
        return 1;
    // The cheap identifier and description tests come first and the nested parts follow, ending at
    // the first difference. Every part must be equal for the result to be 0.
    if (SonDiferentsProjeccions(&a->Projeccio, &b->Projeccio) ||
        SonDiferentsEllipsoides(&a->Ellipsoide, &b->Ellipsoide) || SonDiferentsDatums(&a->Datum, &b->Datum))
        return 1;
    if (SonDiferentsIdsOficials(a->IdsOficials, a->NIdsOficials, b->IdsOficials, b->NIdsOficials)) return 1;
    return SonDiferentsParaulesClau(a->ParaulesClau, a->NParaulesClau, b->ParaulesClau, b->NParaulesClau);
}
