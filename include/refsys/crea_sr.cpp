// Building a reference-system record from the catalogue and, for a layer's own system, its REL file.
// Every text read here comes from tables users can edit or from a layer's REL: copies are bounded to the
// record's fields and no value is ever used as a format. See crea_sr.h.
#include "refsys/crea_sr.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <windows.h>

#include "dbf/CapcaDBF.h"
#include "general/cadenes.h"
#include "general/cerca.h"
#include "general/codipag.h"
#include "general/copiafit.h"
#include "general/fitxer.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/textcomu.h"
#include "geometry/ellipsoi.h"
#include "general/unitats.h"
#include "refsys/cataleg_sr.h"
#include "refsys/ids_sr.h"
#include "refsys/pas_datum.h"
#include "refsys/unitats_sr.h"

namespace {

// Passed with the source line number to message 486 when a thesaurus table lacks a column.
const char kModulCreaSr[] = "f_snyder";
const char kParPrj[] = "ParPrj.dbf";

// Room for any catalogue value (the widest DBF character field holds 254 bytes).
const size_t kMidaValor = 1023;

// "%lf" whatever the user's locale: false when no number starts the text.
bool LlegeixDoubleCreaSr(const char *text, double *valor)
{
    // Null text counts as "no number", so the result of Valor can be passed straight in when a
    // field may be absent.
    if (!text) return false;
    double v;
    // The number is parsed into a local, so on failure the caller's variable keeps what it had and
    // the caller chooses the default.
    if (LlegeixValorParametreProjeccio(&v, text, "", "") != 0) return false;
    *valor = v;
    return true;
}

// Reads the digits at the start of a text, after spaces or tabs, and ignores what follows them:
// "12 km" gives 12, while "-5" and an empty text give false. The output is written only on
// success, so callers set their default before the call.
bool LlegeixUnsigned(const char *text, uint32_t *valor)
{
    if (!text) return false;
    while (*text == ' ' || *text == '\t') text++;
    if (*text < '0' || *text > '9') return false;
    // The 64-bit accumulator is tested after each digit, so it is at most UINT32_MAX before the
    // next multiplication and cannot wrap: "4294967295" is accepted and "4294967296" is refused.
    uint64_t v = 0;
    for (; *text >= '0' && *text <= '9'; text++) {
        v = v * 10 + uint64_t(*text - '0');
        if (v > UINT32_MAX) return false;
    }
    *valor = uint32_t(v);
    return true;
}

// A logical value is true when its first letter is one of 1, O, S, T, Y in either case.
bool EsCert(const char *t) { return t && t[0] && strchr("1OoSsTtYy", t[0]); }

// A catalogue value into a fixed field of the record (at most mida - 1 characters).
void Copia(char *desti, size_t mida, const char *valor) { CopiaCadenaAcotada(desti, valor ? valor : "", mida); }

// Two messages in one box, the second on a new line.
void MostraDosMissatges(const std::string &a, const std::string &b) { MostraMissatgeError((a + "\n" + b).c_str()); }

// For a name that the table has and the projection's routines do not; ParametreNoATaula reports
// the opposite case. Both name the table again on the second line.
void ParametreNoCodificat(const char *parametre, const char *taula)
{
    MostraDosMissatges(FormataMissatge(1583, parametre, taula), FormataMissatge(1585, taula));
}

// For a key or parameter that the program needs and the table does not have.
void ParametreNoATaula(const char *parametre, const char *taula)
{
    MostraDosMissatges(FormataMissatge(1584, parametre, taula), FormataMissatge(1585, taula));
}

// Shared access to one catalogue field; a null key is searched as an empty one. The result is null
// when there is no value, so callers test it and not the buffer. mida leaves out the terminator,
// which is why buffers are declared with kMidaValor + 1. Tables read by a single key pass
// occurrence -1, whereas ParPrj, with several records for each projection, passes 0, 1, 2...
char *Valor(char *out, const char *camp, const char *clau, int ocurrencia, int entrada, const char *rel,
            uint32_t flags, size_t mida = kMidaValor)
{
    return LlegeixCampCatalegSR(out, mida, camp, clau ? clau : "", ocurrencia, entrada, nullptr, rel, flags);
}

// The description of a record in the current language, through STB# translation.
char *Descripcio(int16_t *numero, const char *clau, int ocurrencia, int entrada, const char *rel, uint32_t extra)
{
    char buf[kMidaValor + 1];
    *numero = 0;
    // A record without a description gives null and number 0.
    if (!LlegeixDescripcioCatalegSR(buf, kMidaValor, clau ? clau : "", ocurrencia, entrada, nullptr, rel, extra,
                                    nullptr))
        return nullptr;
    // The copy is on the heap and belongs to whoever receives it, who must release it with free.
    return DuplicaTextAmbSTB(buf, numero);
}

// The ParPrj records of a projection: occurrences 0, 1, 2 ... with their ID_PARPRJ. A REL file answers
// every occurrence with the same value once the master table has none: a value met before ends the list.
template <class F> void RecorreParPrj(const char *projeccio, const char *rel, F fes)
{
    // Names already handed to fes, kept to detect the end of the list.
    std::vector<std::string> vists;
    char nom[kMidaValor + 1];
    // Worked case: the master table has A and B, and the REL answers C from then on. Occurrences
    // 0, 1 and 2 pass A, B and C to fes; occurrence 3 gives C again and the loop ends.
    for (int d = 0;; d++) {
        if (!Valor(nom, "ID_PARPRJ", projeccio, d, CATALEG_SR_PARPRJ, rel, CATALEG_SR_CERCA_MESTRA)) break;
        bool repetit = false;
        for (const std::string &v : vists) repetit = repetit || v == nom;
        // This has to leave the loop and not just skip the name: with a REL that repeats its
        // answer, no later occurrence would ever come back empty.
        if (repetit) break;
        vists.push_back(nom);
        fes(d, nom);
    }
}

// Exact, case-sensitive search by name. The result points into the projection's own array, so it
// must not be kept once that array is replaced or released.
PARAMETRE_PROJECCIO *CercaParametreCreaSr(PROJECCIO *prj, const char *nom)
{
    for (uint32_t i = 0; prj->Parametres && i < prj->NParametres; i++)
        if (strcmp(prj->Parametres[i].Nom, nom) == 0) return &prj->Parametres[i];
    return nullptr;
}

// The numbered column of Prj.dbf: "3", "2", "1" give the bits of the table.
uint32_t Propietat(const char *valor, uint32_t b3, uint32_t b2, uint32_t b1)
{
    // A column that is absent adds no property.
    if (!valor) return 0;
    // The whole text is compared, so anything other than exactly "3", "2" or "1" sets no bit.
    if (strcmp(valor, "3") == 0) return b3;
    if (strcmp(valor, "2") == 0) return b2;
    if (strcmp(valor, "1") == 0) return b1;
    return 0;
}

// Each catalogue parameter of the projection that the projection has, with its description read; a name
// the projection does not know is reported and passed over.
template <class F> void RecorreParametresDescrits(PROJECCIO *prj, const char *rel, F fes)
{
    RecorreParPrj(prj->Nom, rel, [&](int d, const char *nom) {
        // The catalogue sets the order of the walk, and parameters are matched by name, so the
        // table and the projection's array may be ordered differently.
        PARAMETRE_PROJECCIO *p = CercaParametreCreaSr(prj, nom);
        if (!p) {
            ParametreNoCodificat(nom, kParPrj);
            return;
        }
        // Numero does double duty: a parameter still at -1 after the walk was not in the table,
        // and the loops that follow the walks report it.
        p->Numero = 0;
        // The walk may run over parameters that already own a description, so the old one is
        // released before it is replaced.
        free(p->Descripcio);
        p->Descripcio = Descripcio(&p->Numero, prj->Nom, d, CATALEG_SR_PARPRJ, rel, 0);
        // fes runs once the description is in place and receives the occurrence d, with which it
        // can read other columns of the same record.
        fes(d, p);
    });
}

// Step 3 of the UTM replacement: the Transverse_Mercator parameters' descriptions and ISO names.
void DescripcionsTransversaMercator(PROJECCIO *prj, const char *rel)
{
    // The walk searches ParPrj by prj->Nom, so this must run after the replacement has changed the
    // projection.
    ObreTaulesCatalegSR(CATALEG_SR_PARPRJ);
    RecorreParametresDescrits(prj, rel, [&](int d, PARAMETRE_PROJECCIO *p) {
        char iso[kMidaValor + 1];
        free(p->NomISO);
        p->NomISO = Valor(iso, "N_ISO19115", prj->Nom, d, CATALEG_SR_PARPRJ, rel, CATALEG_SR_CERCA_MESTRA)
                        ? strdup(iso)
                        : nullptr;
    });
    // Parameters the walk did not reach are reported, but they stay in the projection with their
    // values.
    for (uint32_t i = 0; i < prj->NParametres; i++)
        if (prj->Parametres[i].Numero == -1) ParametreNoATaula(prj->Parametres[i].Nom, kParPrj);
}

} // namespace

// With a null prj the record is allocated here and belongs to the caller. A record passed in is
// cleared without releasing anything, so it must not own heap texts. Parameter values are settled
// in layers, each over the last: the routines' default, VALOR_DEF of ParPrj, then the value of the
// instance. With 0, 3 and 5 in those places the parameter ends as 5; without the instance value it
// ends as 3.
PROJECCIO *LlegeixProjeccio(PROJECCIO *prj, const char *id_prj, const char *instancia, const char *rel,
                            const char *unitats)
{
    // Remembers who owns the record: the error returns free it only if it was allocated here.
    bool propia = prj == nullptr;
    if (propia) {
        prj = (PROJECCIO *)calloc(1, sizeof(PROJECCIO));
        if (!prj) {
            MostraMissatgeErrorId(264);
            return nullptr;
        }
    } else {
        memset(prj, 0, sizeof *prj);
    }
    if (EsTextBlanc(id_prj)) {
        MostraMissatgeErrorId(1582, " ");
        if (propia) free(prj);
        return nullptr;
    }
    Copia(prj->Nom, sizeof prj->Nom, id_prj);
    ObreTaulesCatalegSR(CATALEG_SR_PRJ);
    FUNCIO_N_PARAMETRES_PROJECCIO n_parametres = nullptr;
    FUNCIO_NOM_PARAMETRE_PROJECCIO nom_parametre = nullptr;
    // Nom must be filled before this call, which receives nothing else to tell the projection by.
    // The two functions it gives back are used further down to create the parameters.
    if (AssignaFuncionsProjeccio(prj, &n_parametres, &nom_parametre) != 0) {
        MostraMissatgeErrorId(1582, prj->Nom);
        if (propia) free(prj);
        return nullptr;
    }
    prj->Descripcio = Descripcio(&prj->NumeroDescripcio, prj->Nom, -1, CATALEG_SR_PRJ, rel, 0);

    char v[kMidaValor + 1];
    Copia(prj->UnitatsProjeccio, sizeof prj->UnitatsProjeccio,
          Valor(v, "UNITATS", prj->Nom, -1, CATALEG_SR_PRJ, rel, CATALEG_SR_CERCA_MESTRA));
    // With null units the field stays empty from the clearing above and the factor stays 1.
    if (unitats) Copia(prj->UnitatsDemanades, sizeof prj->UnitatsDemanades, unitats);
    double factor = 1;
    // An unknown pair gives 1.
    if (!EsTextBlanc(prj->UnitatsDemanades) && !EsTextBlanc(prj->UnitatsProjeccio))
        DonaFactorConversioUnitats(prj->UnitatsDemanades, &factor, prj->UnitatsProjeccio);
    // The factor is assigned even when it is 1, so the projection does not depend on units having
    // been asked for.
    AssignaFactorUnitatsProjeccio(prj, factor);

    prj->Propietats = 0;
    // Three columns are graded from 1 to 3, each grade with its own bit where there is one; the
    // two after them are plain logical values. The bits add up in Propietats, and v is reused
    // because each text is consumed before the next read.
    prj->Propietats |= Propietat(Valor(v, "EQUIVALENT", prj->Nom, -1, CATALEG_SR_PRJ, rel, CATALEG_SR_CERCA_MESTRA),
                                 PRJ_EQUIVALENT, PRJ_EQUIVALENT_APROX, PRJ_EQUIVALENT_ZONES);
    prj->Propietats |= Propietat(Valor(v, "EQUIDISTAN", prj->Nom, -1, CATALEG_SR_PRJ, rel, CATALEG_SR_CERCA_MESTRA),
                                 PRJ_EQUIDISTANT, PRJ_EQUIDISTANT_APROX, PRJ_EQUIDISTANT_DIRECCIONS);
    // Conformity has no bit for the approximate grade: "3" and "2" both give PRJ_CONFORME.
    prj->Propietats |= Propietat(Valor(v, "CONFORME", prj->Nom, -1, CATALEG_SR_PRJ, rel, CATALEG_SR_CERCA_MESTRA),
                                 PRJ_CONFORME, PRJ_CONFORME, PRJ_CONFORME_ZONES);
    if (EsCert(Valor(v, "ESFERICA", prj->Nom, -1, CATALEG_SR_PRJ, rel, CATALEG_SR_CERCA_MESTRA)))
        prj->Propietats |= PRJ_ESFERICA;
    if (EsCert(Valor(v, "ELLIPSDAL", prj->Nom, -1, CATALEG_SR_PRJ, rel, CATALEG_SR_CERCA_MESTRA)))
        prj->Propietats |= PRJ_ELLIPSOIDAL;

    // A projection without parameters is complete at this point: there are no defaults to read and
    // no instance to apply, so Instancia stays empty.
    if (OmpleParametresProjeccioPerDefecte(prj, n_parametres, nom_parametre) != 0 || prj->NParametres == 0)
        return prj;
    ObreTaulesCatalegSR(CATALEG_SR_PARPRJ);
    RecorreParametresDescrits(prj, rel, [&](int d, PARAMETRE_PROJECCIO *p) {
        char w[kMidaValor + 1];
        double valor;
        // The default from the table counts only if it is present and can be read as a value;
        // otherwise the one set by the routines remains.
        if (Valor(w, "VALOR_DEF", prj->Nom, d, CATALEG_SR_PARPRJ, rel, CATALEG_SR_CERCA_MESTRA) &&
            LlegeixValorParametreProjeccio(&valor, w, prj->Nom, p->Nom) == 0)
            p->Valor = valor;
        Copia(p->Unitats, sizeof p->Unitats,
              Valor(w, "UNITATS", prj->Nom, d, CATALEG_SR_PARPRJ, rel, CATALEG_SR_CERCA_MESTRA));
        free(p->NomISO);
        p->NomISO = Valor(w, "N_ISO19115", prj->Nom, d, CATALEG_SR_PARPRJ, rel, CATALEG_SR_CERCA_MESTRA) ? strdup(w)
                                                                                                      : nullptr;
    });
    for (uint32_t i = 0; i < prj->NParametres; i++)
        if (prj->Parametres[i].Numero == -1) ParametreNoATaula(prj->Parametres[i].Nom, kParPrj);

    // An instance given by the caller wins; with null it is searched with an empty key, which
    // leaves the answer to the REL.
    if (instancia) Copia(prj->Instancia, sizeof prj->Instancia, instancia);
    else {
        ObreTaulesCatalegSR(CATALEG_SR_VALPRJ);
        Copia(prj->Instancia, sizeof prj->Instancia,
              Valor(v, "ID_VALPRJ", "", -1, CATALEG_SR_VALPRJ, rel, 0, sizeof prj->Instancia - 1));
    }
    // Without an instance or a REL there is nowhere to take particular values from, so the
    // defaults stand. A REL alone is enough to go on, as it may hold the values itself.
    if (EsTextBlanc(prj->Instancia) && EsTextBlanc(rel)) return prj;
    ObreTaulesCatalegSR(CATALEG_SR_VALPRJ);
    const uint32_t f = CATALEG_SR_CERCA_MESTRA | CATALEG_SR_CERCA_USUARI;
    if (Valor(v, "descriptor", prj->Instancia, -1, CATALEG_SR_VALPRJ, rel, f))
        prj->Descriptor = DuplicaTextAmbSTB(v, &prj->NumeroDescriptor);
    if (Valor(v, "SRC", prj->Instancia, -1, CATALEG_SR_VALPRJ, rel, f)) prj->Font = strdup(v);
    // Each parameter's own name is the field searched in the instance. Those the instance does not
    // mention keep their default, so an instance may list only what differs.
    for (uint32_t i = 0; i < prj->NParametres; i++) {
        PARAMETRE_PROJECCIO &p = prj->Parametres[i];
        double valor;
        if (Valor(v, p.Nom, prj->Instancia, -1, CATALEG_SR_VALPRJ, rel, f) &&
            LlegeixValorParametreProjeccio(&valor, v, prj->Nom, p.Nom) == 0)
            p.Valor = valor;
    }
    return prj;
}

// Follows the ownership rule of LlegeixProjeccio: a null ell is allocated for the caller, and a
// given record is cleared without releasing its texts. Null is returned when the identifier is not
// in the catalogue; a given record then keeps only its identifier.
ELLIPSOIDE *LlegeixEllipsoide(ELLIPSOIDE *ell, const char *id_ellip, const char *rel, int flags)
{
    bool propi = ell == nullptr;
    if (propi) {
        ell = (ELLIPSOIDE *)calloc(1, sizeof(ELLIPSOIDE));
        if (!ell) {
            MostraMissatgeErrorId(264);
            return nullptr;
        }
    } else {
        memset(ell, 0, sizeof *ell);
    }
    // Of the caller's flags only the alternative-ellipsoid bit goes through; the search bits are
    // chosen at each read.
    const uint32_t f = uint32_t(flags) & CATALEG_SR_REL_ALTERNATIU;
    char v[kMidaValor + 1];
    ObreTaulesCatalegSR(CATALEG_SR_ELLIP);
    if (id_ellip) Copia(ell->IdEllip, sizeof ell->IdEllip, id_ellip);
    else Copia(ell->IdEllip, sizeof ell->IdEllip, Valor(v, "ID_ELLIP", "", -1, CATALEG_SR_ELLIP, rel, f));
    // The record's existence is settled before its figures are read, so the fallback values below
    // apply to an ellipsoid that exists with missing figures and never stand in for an unknown
    // one.
    if (!Valor(v, "ID_ELLIP", ell->IdEllip, -1, CATALEG_SR_ELLIP, rel, f | 3)) {
        MostraDosMissatges(FormataMissatge(1584, FormataMissatge(1598).c_str(), "Ellip.dbf"),
                           FormataMissatge(1585, "Ellip.dbf"));
        if (propi) free(ell);
        return nullptr;
    }
    ell->Descripcio = Descripcio(&ell->NumeroDescripcio, ell->IdEllip, -1, CATALEG_SR_ELLIP, rel, f);
    // Without a readable semi-major axis both figures are replaced together: the flattening of the
    // table is not combined with a default axis.
    if (!LlegeixDoubleCreaSr(Valor(v, "SMAJORAXIS", ell->IdEllip, -1, CATALEG_SR_ELLIP, rel, f | 3), &ell->a)) {
        ell->a = 6378388.0;
        ell->InvAplanament = 297;
    } else if (!LlegeixDoubleCreaSr(Valor(v, "RECFLATT", ell->IdEllip, -1, CATALEG_SR_ELLIP, rel, f | 3),
                              &ell->InvAplanament)) {
        // Zero stands for a sphere: LlegeixDatum picks the spherical geocentric routines when it
        // finds it.
        ell->InvAplanament = 0;
    }
    if (Valor(v, "SRC", ell->IdEllip, -1, CATALEG_SR_ELLIP, rel, f | 3)) ell->Font = strdup(v);
    // Must come after both a and InvAplanament have their final values, whichever branch set them.
    CalculaConstantsEllipsoide(ell);
    return ell;
}

// Fills the datum and, on the way, ellipsoide_registre, the ellipsoid that the projection will
// use. The two coincide unless an alternative ellipsoid is given. The search is a chain: the
// datum's record gives its group, and the group's record gives the ellipsoid.
DATUM *LlegeixDatum(DATUM *datum, ELLIPSOIDE *ellipsoide_registre, const char *id_datum, const char *id_ellip_alt,
                    const char *rel)
{
    bool propi = datum == nullptr;
    if (propi) {
        datum = (DATUM *)calloc(1, sizeof(DATUM));
        if (!datum) {
            MostraMissatgeErrorId(264);
            return nullptr;
        }
    } else {
        memset(datum, 0, sizeof *datum);
    }
    char v[kMidaValor + 1];
    ObreTaulesCatalegSR(CATALEG_SR_PARDTM);
    // With a null identifier the datum is the one the REL names, searched with an empty key.
    if (id_datum) Copia(datum->IdDatum, sizeof datum->IdDatum, id_datum);
    else Copia(datum->IdDatum, sizeof datum->IdDatum, Valor(v, "ID_DATUM", "", -1, CATALEG_SR_PARDTM, rel, 0));
    datum->Llocs = Descripcio(&datum->NumeroLlocs, datum->IdDatum, -1, CATALEG_SR_PARDTM, rel, 0);

    // The position of each name is the index of its value in Directe, and the same holds for the
    // other lists and their arrays: reordering one side alone would mix up the parameters.
    static const char *const kDirecte[DATUM_N_PARAMETRES] = {"DELTA_X", "DELTA_Y", "DELTA_Z", "OMEGA",
                                                             "FI",      "KAPPA",   "ESCALAT"};
    static const char *const kInvers[DATUM_N_PARAMETRES] = {"R_DELTA_X", "R_DELTA_Y", "R_DELTA_Z", "R_OMEGA",
                                                            "R_FI",      "R_KAPPA",   "R_ESCALAT"};
    // Sigmas are read for the three shifts only.
    static const char *const kSigmes[3] = {"S_DELTA_X", "S_DELTA_Y", "S_DELTA_Z"};
    static const char *const kSigmesInvers[3] = {"RS_DELTA_X", "RS_DELTA_Y", "RS_DELTA_Z"};
    const uint32_t f3 = CATALEG_SR_CERCA_MESTRA | CATALEG_SR_CERCA_USUARI;
    // A missing or unreadable field takes the default given in the call. The transformation
    // parameters use 0, which adds nothing, and the sigmas VALOR_INDEFINIT, so that an unknown
    // precision is not taken for a perfect one.
    auto llegeix = [&](const char *camp, double *valor, double defecte) {
        if (!LlegeixDoubleCreaSr(Valor(v, camp, datum->IdDatum, -1, CATALEG_SR_PARDTM, rel, f3), valor)) *valor = defecte;
    };
    for (int i = 0; i < DATUM_N_PARAMETRES; i++) llegeix(kDirecte[i], &datum->Directe[i], 0);
    for (int i = 0; i < 3; i++) llegeix(kSigmes[i], &datum->SigmesDirecte[i], VALOR_INDEFINIT);
    for (int i = 0; i < DATUM_N_PARAMETRES; i++) llegeix(kInvers[i], &datum->Invers[i], 0);
    for (int i = 0; i < 3; i++) llegeix(kSigmesInvers[i], &datum->SigmesInvers[i], VALOR_INDEFINIT);
    uint32_t n_sat = 0;
    // Read through a local so that an absent or invalid count leaves the 0 from the clearing.
    if (LlegeixUnsigned(Valor(v, "N_SAT", datum->IdDatum, -1, CATALEG_SR_PARDTM, rel, f3), &n_sat))
        datum->NSatellits = n_sat;
    if (Valor(v, "SRC", datum->IdDatum, -1, CATALEG_SR_PARDTM, rel, f3)) datum->Font = strdup(v);
    // IdGrup is the key to everything read below from Datum.dbf, so it has to be filled before
    // that table is searched.
    Copia(datum->IdGrup, sizeof datum->IdGrup, Valor(v, "ID_GRUP", datum->IdDatum, -1, CATALEG_SR_PARDTM, rel, f3));

    ObreTaulesCatalegSR(CATALEG_SR_DATUM);
    datum->Descripcio = Descripcio(&datum->NumeroDescripcio, datum->IdGrup, -1, CATALEG_SR_DATUM, rel, 0);
    char id_ellip[kMidaValor + 1];
    const char *ellip_grup = Valor(id_ellip, "ID_ELLIP", datum->IdGrup, -1, CATALEG_SR_DATUM, rel, f3);
    // With no alternative the datum only points at the caller's ellipsoid and does not own it, so
    // that record must live as long as the datum. CreaSistemaReferencia keeps both inside the same
    // system.
    if (EsTextBlanc(id_ellip_alt)) {
        if (ellipsoide_registre) LlegeixEllipsoide(ellipsoide_registre, ellip_grup, rel, 0);
        datum->Ellipsoide = ellipsoide_registre;
    } else {
        // With an alternative there are two ellipsoids: the projection's goes into the caller's
        // record, and the datum gets the group's own in a separate allocation.
        if (ellipsoide_registre) LlegeixEllipsoide(ellipsoide_registre, id_ellip_alt, rel, ELLIPSOIDE_REL_ALTERNATIU);
        // Without the group's own ellipsoid the datum has none: its geocentric steps stay empty, so that
        // transformations through it fail instead of using the projection's alternative ellipsoid.
        datum->Ellipsoide = LlegeixEllipsoide(nullptr, ellip_grup, rel, 0);
    }

    // The change functions are assigned after the parameters are read, since they are handed those
    // arrays. The last argument tells the two directions apart: 0 for the direct one, 1 for the
    // inverse.
    AssignaFuncioCanviDatum(datum, datum->Directe, &datum->CanviDirecte, 0);
    AssignaFuncioCanviDatum(datum, datum->Invers, &datum->CanviInvers, 1);
    if (!datum->Ellipsoide) {
        datum->AGeocentriques = datum->DesDeGeocentriques = nullptr;
    } else if (datum->Ellipsoide->InvAplanament != 0) {
        // The routines follow the datum's ellipsoid and not the projection's, so a spherical
        // alternative does not change how geocentric coordinates are computed.
        datum->AGeocentriques = GeodesiquesAGeocentriques;
        datum->DesDeGeocentriques = GeocentriquesAGeodesiques;
    } else {
        datum->AGeocentriques = GeodesiquesAGeocentriquesEsfera;
        datum->DesDeGeocentriques = GeocentriquesAGeodesiquesEsfera;
    }
    return datum;
}

namespace {

// A thesaurus table read whole: its descriptor and every record in one block.
struct TESAURE {
    // Owned, and released by the destructor on whichever path the function ends. Objects of this
    // type are passed by pointer or reference, as a copy would release the same descriptor twice.
    BDXP *bd = nullptr;
    std::vector<char> bloc;
    // Column positions, -1 until CarregaTesaure finds them; CampTesaure uses them as indexes
    // without checking them.
    int32_t camp_paraula = -1, camp_origen = -1, camp_concepte = -1;
    ~TESAURE()
    {
        if (bd) TancaIAlliberaBDXP(bd);
    }
};

// The path of a file of the catalogue's folders, when it exists and can be read.
std::string CercaFitxerCataleg(const char *nom)
{
    char *cami = CercaFitxerCatalegSR(nom);
    if (!cami) return std::string();
    // The path is copied into the string before the original is freed.
    std::string c = AccesFitxer(cami, 4) == 0 ? cami : "";
    free(cami);
    return c;
}

// 0 loaded, 1 cannot be read, 2 lacks a column (the caller shows message 486).
int CarregaTesaure(TESAURE *t, const std::string &cami)
{
    // The descriptor is stored in t at once, so the returns below need no cleanup: the destructor
    // of TESAURE takes care of it.
    t->bd = LlegeixCapcaleraBDXP(cami.c_str(), 0);
    if (!t->bd) return 1;
    BDXP *bd = t->bd;
    // Widened before multiplying: 100000 records of 50000 bytes make 5000000000, which does not
    // fit in 32 bits.
    uint64_t total = uint64_t(bd->nRegistres) * bd->BytesPerRegistre;
    int64_t mida = DonaMidaFitxer(cami.c_str());
    // The header's counts bound nothing until the file is seen to hold that many records.
    if (mida < 0 || uint64_t(bd->OffsetPrimerRegistre) + total > uint64_t(mida) || bd->ncamps == 0) return 1;
    int idioma = TaulesStb.IdiomaActual;
    // Any language other than English or Castilian reads the Catalan column.
    const char *col = idioma == IDIOMA_ANGLES ? "KEYWORD_US" : idioma == IDIOMA_CASTELLA ? "KEYWORD_ES" : "KEYWORD_CA";
    t->camp_paraula = CercaIndexCamp(bd, -1, col);
    t->camp_origen = CercaIndexCamp(bd, -1, "ORIGEN");
    t->camp_concepte = CercaIndexCamp(bd, -1, "CONCEPTURL");
    if (t->camp_paraula < 0 || t->camp_origen < 0 || t->camp_concepte < 0) return 2;
    try {
        // The extra byte leaves a zero after the last record, so a scan for digits in the final
        // field stops inside the block. Lack of memory counts as a table that cannot be read.
        t->bloc.assign(size_t(total) + 1, '\0');
    } catch (...) {
        return 1;
    }
    bd->ModeAcces = MODE_ACCES_FLUX;
    if (ObreFitxerBDXP_Avis(bd, -1, 0) != 0) return 1;
    // A table with no records loads correctly with nothing read; otherwise a short read is a
    // failure.
    bool ok = PosicionaFitxerBDXP(bd, bd->OffsetPrimerRegistre) == 0 &&
              (total == 0 || LlegeixFitxerBDXP(bd, t->bloc.data(), size_t(total)) == size_t(total));
    // The file is closed but the descriptor stays, because the field offsets and the record size
    // are still needed to find texts in the block.
    TancaFitxerBDXP(bd, -1);
    return ok ? 0 : 1;
}

// Field i of record r, converted and trimmed, at most mida characters.
std::string CampTesaure(const TESAURE &t, uint32_t r, int32_t i, size_t mida)
{
    const CAMP_BDXP *c = &t.bd->Camp[i];
    // The length is limited by the field's width as well as by mida, so the copy never enters the
    // next field.
    size_t n = c->BytesPerCamp < mida ? c->BytesPerCamp : mida;
    std::string s(t.bloc.data() + size_t(r) * t.bd->BytesPerRegistre + c->BytesAcumulats, n);
    // The text is cut at its first zero byte before conversion, so padding does not end up in the
    // result.
    s.resize(strlen(s.c_str()));
    GanxoDBFAANSI(s.data(), DonaJocCaracDeLanguageDriverDBF(t.bd->CharSet, JocCaracTaulesSenseMarca));
    size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return std::string();
    // For "  abc " the first character is at 2 and the last at 4, so the length is 4 - 2 + 1 = 3.
    return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

// Comparison for the binary search: the key is a number and the element the text of a field, such
// as "   42". Leading spaces are passed over and reading ends at the first character that is not a
// digit.
int ComparaNumeroTesaure(const void *clau, const void *element)
{
    uint32_t k = *(const uint32_t *)clau, e = 0;
    const char *t = (const char *)element;
    while (*t == ' ') t++;
    for (; *t >= '0' && *t <= '9'; t++) e = e * 10 + uint32_t(*t - '0');
    return k < e ? -1 : k > e ? 1 : 0;
}

// The record of keyword n (the first field holds the numbers in order, right-aligned); -1 when absent.
int32_t CercaParaula(const TESAURE &t, uint32_t n)
{
    // Covers a thesaurus that was not loaded and one without records, for which the hint below
    // would have no last record.
    if (!t.bd || t.bd->nRegistres == 0) return -1;
    const CAMP_BDXP *c = &t.bd->Camp[0];
    // The search starts at the record whose position equals the keyword's number, a good guess
    // when numbers are nearly consecutive. It is limited to the last record: with 500 records,
    // keyword 900 starts at 499.
    int32_t pista = n < t.bd->nRegistres ? int32_t(n) : int32_t(t.bd->nRegistres - 1);
    int32_t r = CercaBinariaCampAmbPista(&n, t.bloc.data(), t.bd->nRegistres, t.bd->BytesPerRegistre,
                                         c->BytesAcumulats, c->BytesPerCamp, ComparaNumeroTesaure, pista);
    if (r < 0) return -1;
    const char *camp = t.bloc.data() + size_t(r) * t.bd->BytesPerRegistre + c->BytesAcumulats;
    // The record found is checked again on a copy holding this field alone. In a field of width 3,
    // " 42" followed by a 7 of the next field then reads as 42 and not as 427.
    std::string valor(camp, c->BytesPerCamp);
    return ComparaNumeroTesaure(&n, valor.c_str()) == 0 ? r : -1;
}

} // namespace

// Adds the system's keywords after the *n already in the list, so *llista must be null or a heap
// block that realloc can enlarge. It returns 0 on success, also when the system has no keywords,
// and 1 on failure. Links are read from the master table and then the user's; each gives a keyword
// number whose text is in a thesaurus.
int LlegeixParaulesClauSR(PARAULA_CLAU_TESAURE **llista, uint32_t *n, const char *id_geodes)
{
    if (!llista || !n || !id_geodes) return 1;
    if (CercaFitxerCataleg(PREFIX_CATALEG_SR_MESTRA "Geo_KW.dbf").empty()) return 1;
    ObreTaulesCatalegSR(CATALEG_SR_GEODES);
    ObreTaulesCatalegSR(CATALEG_SR_GEO_KW);
    TESAURE mestre, usuari;
    // The thesaurus tables are read whole, so they are loaded once, and only when some link to
    // this system has been found.
    bool tesaures_oberts = false, te_usuari = false;
    for (int quina : {TAULA_CATALEG_SR_MESTRA, TAULA_CATALEG_SR_USUARI}) {
        if (DonaNRegistresCatalegSR(CATALEG_SR_GEO_KW, quina) == 0) continue;
        char prova[8];
        // Probing the first record tells whether the columns can be used: without ID_GEODES the
        // table is passed over silently, but with it and without ID_KEYWORD the links lead
        // nowhere, which is reported as an error.
        if (!LlegeixCampRegistreCatalegSR(prova, 1, CATALEG_SR_GEO_KW, quina, 0, "ID_GEODES")) continue;
        if (!LlegeixCampRegistreCatalegSR(prova, 1, CATALEG_SR_GEO_KW, quina, 0, "ID_KEYWORD")) {
            const TAULA_CATALEG_SR &t =
                quina == TAULA_CATALEG_SR_MESTRA ? CatalegSR[CATALEG_SR_GEO_KW].Mestra : CatalegSR[CATALEG_SR_GEO_KW].Usuari;
            MostraMissatgeError((FormataMissatge(7201, "ID_KEYWORD") + " -> " + (t.Cami ? t.Cami : "")).c_str());
            return 1;
        }
        uint32_t *indexs = nullptr, n_indexs = 0;
        if (CercaPrefixCatalegSR(CATALEG_SR_GEO_KW, quina, "ID_GEODES", id_geodes, &indexs, &n_indexs)) return 1;
        if (n_indexs == 0) continue;
        // From here the index list is released on every exit, including the error returns and the
        // end of each turn of the loop.
        std::unique_ptr<uint32_t, decltype(&free)> guarda(indexs, free);
        if (!tesaures_oberts) {
            std::string cami = CercaFitxerCataleg("m_kw.dbf");
            if (cami.empty()) return 1;
            int r = CarregaTesaure(&mestre, cami);
            if (r == 2) {
                MostraMissatgeErrorId(486, (long)__LINE__, kModulCreaSr);
                return 1;
            }
            if (r != 0) return 1;
            std::string cami_u = CercaFitxerCataleg("u_kw.dbf");
            // The user's thesaurus is optional: if absent or unreadable, its keywords are skipped
            // and the master's still work. One that lacks a column does stop the reading, with a
            // message.
            if (!cami_u.empty()) {
                int ru = CarregaTesaure(&usuari, cami_u);
                if (ru == 2) {
                    MostraMissatgeErrorId(486, (long)__LINE__, kModulCreaSr);
                    return 1;
                }
                te_usuari = ru == 0;
            }
            tesaures_oberts = true;
        }
        // Room is made for every link found, though some may be skipped: with 2 entries and 3
        // links there is space for 5, and if one is a duplicate *n ends at 4. *n counts filled
        // entries and not the capacity.
        PARAULA_CLAU_TESAURE *nova =
            (PARAULA_CLAU_TESAURE *)realloc(*llista, (size_t(*n) + n_indexs) * sizeof(PARAULA_CLAU_TESAURE));
        if (!nova) {
            MostraMissatgeErrorId(264);
            // A failed realloc keeps the old block, so it is freed here and the list left empty,
            // which agrees with its count.
            free(*llista);
            *llista = nullptr;
            *n = 0;
            return 1;
        }
        *llista = nova;
        for (uint32_t k = 0; k < n_indexs; k++) {
            char text[kMidaValor + 1];
            uint32_t numero;
            if (!LlegeixCampRegistreCatalegSR(text, kMidaValor, CATALEG_SR_GEO_KW, quina, indexs[k], "ID_KEYWORD") ||
                !LlegeixUnsigned(text, &numero))
                continue;
            // The number itself tells which thesaurus holds the keyword: up to
            // MAX_PARAULA_CLAU_MESTRA the master's, above it the user's.
            const TESAURE *t = numero > MAX_PARAULA_CLAU_MESTRA ? (te_usuari ? &usuari : nullptr) : &mestre;
            if (!t) continue;
            int32_t r = CercaParaula(*t, numero);
            if (r < 0) continue;
            bool repetit = false;
            // The comparison covers the whole list, so a keyword linked from both the master and
            // the user tables appears once.
            for (uint32_t j = 0; j < *n && !repetit; j++) repetit = (*llista)[j].keyword_id == numero;
            if (repetit) continue;
            PARAULA_CLAU_TESAURE &p = (*llista)[*n];
            // Memory added by realloc has no defined content, so the entry is cleared before its
            // fields are filled.
            memset(&p, 0, sizeof p);
            p.keyword_id = numero;
            uint32_t origen = 0;
            LlegeixUnsigned(CampTesaure(*t, uint32_t(r), t->camp_origen, 40).c_str(), &origen);
            p.Origen = uint8_t(origen);
            Copia(p.Concepte, sizeof p.Concepte, CampTesaure(*t, uint32_t(r), t->camp_concepte, 260).c_str());
            // The text in the current language goes into the first position of keyword.
            Copia(p.keyword[0], sizeof p.keyword[0], CampTesaure(*t, uint32_t(r), t->camp_paraula, 254).c_str());
            (*n)++;
        }
    }
    return 0;
}

// Makes the system's ellipsoid the one for measurements and for the autalic calculations. It uses
// sr->Ellipsoide, which is the alternative ellipsoid when the system has one, and not the datum's.
// A null system leaves the current settings untouched.
int EstableixEllipsoideGeodesic(const SISTEMA_REFERENCIA *sr)
{
    if (!sr) return 0;
    double a = sr->Ellipsoide.a, inv_f = sr->Ellipsoide.InvAplanament;
    EstableixEllipsoideMesura(&a, nullptr, &inv_f);
    EstableixEllipsoideAutalic(a, inv_f);
    return 0;
}

namespace {

// What a system's datum needs from the catalogue (or the REL file): the datum's record, its group and the
// ellipsoids. Empty when all are there; else the missing key, a new line and the table that lacks it.
std::string PecaQueFalta(const char *id_datum, const char *id_ellip_alt, const char *rel)
{
    // Each key found is used to search for the next, so each has its own buffer and is still there
    // to be named in the answer.
    char v[kMidaValor + 1], dat[kMidaValor + 1], grup[kMidaValor + 1], ellip[kMidaValor + 1];
    ObreTaulesCatalegSR(CATALEG_SR_PARDTM);
    ObreTaulesCatalegSR(CATALEG_SR_DATUM);
    ObreTaulesCatalegSR(CATALEG_SR_ELLIP);
    Copia(dat, sizeof dat, id_datum ? id_datum : Valor(v, "ID_DATUM", "", -1, CATALEG_SR_PARDTM, rel, 0));
    const uint32_t f3 = CATALEG_SR_CERCA_MESTRA | CATALEG_SR_CERCA_USUARI;
    // Follows the same steps as LlegeixDatum, from datum to group to ellipsoid, and stops at the
    // first break. For a group G without an ellipsoid the answer is "G", a new line and
    // "Datum.dbf".
    if (!Valor(grup, "ID_GRUP", dat, -1, CATALEG_SR_PARDTM, rel, f3) || EsTextBlanc(grup))
        return std::string(dat) + "\n" + "ParDtm.dbf";
    if (!Valor(ellip, "ID_ELLIP", grup, -1, CATALEG_SR_DATUM, rel, f3) || EsTextBlanc(ellip))
        return std::string(grup) + "\n" + "Datum.dbf";
    if (!Valor(v, "ID_ELLIP", ellip, -1, CATALEG_SR_ELLIP, rel, f3)) return std::string(ellip) + "\n" + "Ellip.dbf";
    // The alternative is optional, so a blank one is not missing; when named, it is searched with
    // the same REL flag that LlegeixDatum uses to load it.
    if (!EsTextBlanc(id_ellip_alt) &&
        !Valor(v, "ID_ELLIP", id_ellip_alt, -1, CATALEG_SR_ELLIP, rel, f3 | CATALEG_SR_REL_ALTERNATIU))
        return std::string(id_ellip_alt) + "\n" + "Ellip.dbf";
    return std::string();
}

// Whether the instance of the projection has any value (descriptor, source or parameter) in ValPrj.ini or
// the REL file: a named instance without one would silently take the defaults.
bool InstanciaTrobada(const PROJECCIO *prj, const char *rel)
{
    char v[kMidaValor + 1];
    const uint32_t f = CATALEG_SR_CERCA_MESTRA | CATALEG_SR_CERCA_USUARI;
    ObreTaulesCatalegSR(CATALEG_SR_VALPRJ);
    // The first value found is enough: the aim is to know that the instance exists, not that it is
    // complete.
    if (Valor(v, "descriptor", prj->Instancia, -1, CATALEG_SR_VALPRJ, rel, f) ||
        Valor(v, "SRC", prj->Instancia, -1, CATALEG_SR_VALPRJ, rel, f))
        return true;
    for (uint32_t i = 0; i < prj->NParametres; i++)
        if (Valor(v, prj->Parametres[i].Nom, prj->Instancia, -1, CATALEG_SR_VALPRJ, rel, f)) return true;
    // A projection the routines do not know has no parameters to look for.
    return prj->NParametres == 0;
}

} // namespace

// Builds the whole system in one heap record, which the caller releases with
// AlliberaSistemaReferencia, or returns null. The order matters: identifiers are read first, the
// pieces they name are checked, then projection and datum are loaded, and the projection is
// prepared once everything it may consult is there. CREA_SR_MISSATGES governs the messages issued
// directly here.
SISTEMA_REFERENCIA *CreaSistemaReferencia(const char *id_geodes, const ENVOLUPANT *envolupant, const char *rel,
                                          int flags)
{
    const bool missatges = flags & CREA_SR_MISSATGES;
    SISTEMA_REFERENCIA *sr = (SISTEMA_REFERENCIA *)calloc(1, sizeof(SISTEMA_REFERENCIA));
    if (!sr) {
        if (missatges) MostraMissatgeErrorId(264);
        return nullptr;
    }
    // Descriptions are read in the language current at this moment, so the record notes which one
    // it was.
    sr->Idioma = TaulesStb.IdiomaActual;
    // A blank path is turned into null so that the tests on rel below have one way of saying "no
    // REL".
    if (EsTextBlanc(rel)) rel = nullptr;
    char v[kMidaValor + 1];
    if (id_geodes) Copia(sr->IdGeodes, sizeof sr->IdGeodes, id_geodes);
    else Copia(sr->IdGeodes, sizeof sr->IdGeodes, Valor(v, "ID_GEODES", "", -1, CATALEG_SR_GEODES, rel, 0));

    // Neither a user table nor a REL can make up for what the opening could not provide, so there
    // is nowhere to read the system from.
    if (ObreTaulesCatalegSR(CATALEG_SR_GEODES) == 1 && !CatalegSR[CATALEG_SR_GEODES].Usuari.Cami && !rel) {
        free(sr);
        if (missatges) {
            std::string noms = FormataText("m_%s %s u_%s", "Geodes.dbf", FormataMissatge(1073).c_str(), "Geodes.dbf");
            MostraMissatgeErrorId(3, noms.c_str());
        }
        return nullptr;
    }
    Copia(sr->IdGeoGrup, sizeof sr->IdGeoGrup, Valor(v, "ID_GEOGRUP", sr->IdGeodes, -1, CATALEG_SR_GEODES, rel, 0x41));
    {
        // Names of the description column in the master table and in the user's, which may differ.
        // Eleven bytes hold the ten characters of a DBF field name and its terminator.
        char m[11] = "", u[11] = "";
        const char *d = nullptr;
        if (DonaCampsDescripcioCatalegSR(CATALEG_SR_GEODES, m, u) == 0) {
            d = Valor(v, m, sr->IdGeodes, -1, CATALEG_SR_GEODES, rel, 0x41);
            // The user's table is tried only when the master's gives no description.
            if (!d) d = Valor(v, u, sr->IdGeodes, -1, CATALEG_SR_GEODES, rel, 0x42);
        }
        if (d) sr->Descripcio = DuplicaTextAmbSTB(d, &sr->NumeroDescripcio);
    }
    char id_prj[kMidaValor + 1];
    // The projection is the one piece of the Geodes record that cannot be absent; units, instance
    // and alternative ellipsoid all have a way to go on without them.
    if (!Valor(id_prj, "ID_PRJ", sr->IdGeodes, -1, CATALEG_SR_GEODES, rel, 0x43) || EsTextBlanc(id_prj)) {
        if (missatges) MostraMissatgeErrorId(1582, sr->IdGeodes);
        free(sr->Descripcio);
        free(sr);
        return nullptr;
    }
    // The identifier is about to form part of the instance's key, where a stray space would
    // prevent the match.
    TreuBlancsExtrems(id_prj);
    char unitats[MIDA_UNITATS_SR] = "";
    if (Valor(v, "UNITATS", sr->IdGeodes, -1, CATALEG_SR_GEODES, rel, 0x43) && !EsTextBlanc(v)) {
        Copia(unitats, sizeof unitats, v);
    } else {
        const char *u = DonaUnitatsProjeccio(sr->IdGeodes);
        Copia(unitats, sizeof unitats, u);
    }
    std::string instancia;
    char id_valprj[kMidaValor + 1];
    // Instances are named by projection and identifier together: "UTM" and "31N" give "UTM:31N".
    // When there is none the string stays empty and LlegeixProjeccio receives null.
    if (Valor(id_valprj, "ID_VALPRJ", sr->IdGeodes, -1, CATALEG_SR_GEODES, rel, 0x43) && !EsTextBlanc(id_valprj))
        instancia = std::string(id_prj) + ":" + id_valprj;

    char id_datum[kMidaValor + 1], id_alt[kMidaValor + 1];
    const char *dat = Valor(id_datum, "ID_DATUM", sr->IdGeodes, -1, CATALEG_SR_GEODES, rel, 0x43);
    const char *alt = Valor(id_alt, "ID_ELL_ALT", sr->IdGeodes, -1, CATALEG_SR_GEODES, rel, 0x43);
    // Checked before loading, so that LlegeixDatum works with a chain of records known to be
    // there.
    std::string falta = PecaQueFalta(dat, alt, rel);
    if (falta.empty()) {
        LlegeixProjeccio(&sr->Projeccio, id_prj, instancia.empty() ? nullptr : instancia.c_str(), rel, unitats);
        if (EsTextBlanc(sr->Projeccio.Nom)) Copia(sr->Projeccio.Nom, sizeof sr->Projeccio.Nom, id_prj);
        // This can only be checked once the projection is loaded, because the search goes through
        // the names of its parameters. It uses the same "key, new line, table" form as
        // PecaQueFalta.
        if (!instancia.empty() && !InstanciaTrobada(&sr->Projeccio, rel)) falta = instancia + "\n" + "ValPrj.ini";
    }
    if (!falta.empty()) {
        // Built in part, the system would project with a zero ellipsoid or default parameters: refused.
        if (missatges) {
            size_t salt = falta.find('\n');
            ParametreNoATaula(falta.substr(0, salt).c_str(), falta.substr(salt + 1).c_str());
        }
        // By now the projection may own texts and parameters, so a plain free of the record is no
        // longer enough.
        AlliberaSistemaReferencia(sr);
        return nullptr;
    }
    // Fills sr->Ellipsoide as well as the datum, and both must be ready before Prepara runs.
    LlegeixDatum(&sr->Datum, &sr->Ellipsoide, dat, alt, rel);

    // The envelope of use goes in before a UTM replacement, whose "auto" zone and hemisphere need it.
    if (envolupant) sr->Projeccio.EnvolupantUs = *envolupant;
    else sr->Projeccio.EnvolupantUs = ENVOLUPANT{VALOR_INDEFINIT, -VALOR_INDEFINIT, VALOR_INDEFINIT, -VALOR_INDEFINIT};

    if ((flags & CREA_SR_UTM_A_TM) && strcmp(sr->Projeccio.Nom, "UTM") == 0) {
        if (SubstitueixUTMPerTransversaMercator(&sr->Projeccio) != 0) {
            AlliberaSistemaReferencia(sr);
            return nullptr;
        }
        // The parameters of the replacement projection did not go through LlegeixProjeccio, so
        // their descriptions and ISO names are read now.
        DescripcionsTransversaMercator(&sr->Projeccio, rel);
    }

    // Receives the whole system and not just the projection, so it comes after the ellipsoid, the
    // datum, the envelope and any replacement of the projection.
    if (sr->Projeccio.Prepara) sr->Projeccio.Prepara(sr);

    if (rel) {
        char codi[16384];
        LlegeixCadenaINI(SECCIO_REL_SR_HORIZONTAL, "CodOri_SR", "0", codi, sizeof codi, rel);
        // "0" is also the default of the read, so a REL without the key and one that says "0" both
        // leave CodificacioOriginal null.
        if (lstrcmpiA(codi, "0") != 0) sr->CodificacioOriginal = strdup(codi);
    }
    LlegeixIdsOficials(&sr->IdsOficials, &sr->NIdsOficials, sr->IdGeodes);
    // The list starts null with a count of 0 thanks to calloc, as the function requires. Its
    // result is not consulted: a system without keywords is still valid.
    LlegeixParaulesClauSR(&sr->ParaulesClau, &sr->NParaulesClau, sr->IdGeodes);
    return sr;
}
