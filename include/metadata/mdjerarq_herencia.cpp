// The metadata of a file of a map series built from its levels: every single value from the nearest level
// that documents it, every list the union of the levels' lists, every quality measure from the nearest
// tree that holds it, each with the level it came from.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "general/cadenes.h"
#include "general/missatge.h"
#include "general/numeric.h"
#include "general/unitats.h"
#include "geometry/env.h"
#include "metadata/copiamd.h"
#include "metadata/mdjerarq.h"
#include "metadata/mdjerarq_nivells.h"
#include "refsys/f_snyder.h"

namespace {

// One defined bound is enough. A level that gives only MinX counts as documenting its envelope,
// and HeretaExtent then takes all four bounds from it, the undefined ones included.
bool EnvolupantAmbValorMD(const ENVOLUPANT &e)
{
    return EsDoubleDefinit(e.MinX) || EsDoubleDefinit(e.MaxX) || EsDoubleDefinit(e.MinY) ||
           EsDoubleDefinit(e.MaxY);
}

// A new text set from the level's, the record's previous texts released. 1 after a failed copy.
int PrenText4MD(TEXT_4_LLENGUES *desti, const TEXT_4_LLENGUES *origen)
{
    // The old texts go first, so desti must not be the same set as origen. Callers meet this
    // because origen sits in a component slot and desti in the record itself. After a failed copy
    // the old texts are already gone.
    AlliberaText4Llengues(desti);
    return CopiaText4Llengues(desti, origen);
}

// A quality tree merged from the levels in quality order, every measure with the level of its tree.
template <class Arbre> int HeretaQualitatMD(PARAMETRES_QUALITAT *desti, const NivellHerenciaMD *v, int n, Arbre arbre)
{
    // The merge is built in a zeroed local tree, and desti is only touched once every level has
    // been copied. A failure therefore releases the partial tree and leaves the record's previous
    // one as it was.
    PARAMETRES_QUALITAT nou{};
    for (int i = 0; i < n; i++) {
        // CopiaMesuresQualitat takes the level by address, hence a local copy rather than a
        // pointer into the const level entry.
        uint8_t nivell = v[i].nivell;
        if (CopiaMesuresQualitat(&nou, arbre(*v[i].md), &nivell)) {
            AlliberaQualitat(&nou);
            return 1;
        }
    }
    // The old tree is released just before the plain struct assignment, which hands everything nou
    // owns to desti. Releasing nou after this point would free the record's own tree.
    AlliberaQualitat(desti);
    *desti = nou;
    return 0;
}

// The system rule: the Multiseries' defined system; else a Series or Sheet record's own; else the
// Sheet's, the Series' or the own one of a Layer-sheet.
template <class Definit>
const NivellHerenciaMD *TriaSistemaMD(const METADADES_CAPA *md, const NivellHerenciaMD *primer, int n, Definit definit)
{
    // A defined Multiseries system wins even over a nearer level with its own, the reverse of the
    // nearest-first rule for the other single values.
    const NivellHerenciaMD *multi = NivellMultiserieMD(primer, n);
    if (multi && definit(*multi->md)) return multi;
    // In a Layer-sheet this loop tests just the Sheet and then the Series. With Multiseries and
    // Sheet undefined and Series defined, the result is the Series entry, level 2. In a Series or
    // Sheet record the first entry is the own level, and it is returned at once whether defined or
    // not.
    for (int i = 0; i < n; i++) {
        if (primer[i].nivell == 3) continue;
        if (primer[i].nivell == 0 && EsCapaFullMD(md)) continue;
        if (definit(*primer[i].md) || !EsCapaFullMD(md)) return &primer[i];
    }
    // The own level is first in primer, as OrdrePrimerMD puts it there without checking a slot, so
    // the result is not null and callers use it unchecked.
    return &primer[0];
}

// Gives a zeroed array of n items. A null result has two meanings, so the outcome is reported
// through ok: a count of 0 gives null with ok true (an empty list), a failed allocation gives null
// with ok false after a message.
template <class T> T *CreaArrayMD(uint32_t n, bool *ok)
{
    *ok = true;
    if (!n) return nullptr;
    T *a = (T *)calloc(n, sizeof(T));
    if (!a) {
        MostraMissatgeErrorId(264);
        *ok = false;
    }
    return a;
}

} // namespace

// Works as the "is documented" test for multilingual texts: one non-blank language is enough, and
// the caller then takes the whole set. A text present in one language at a near level hides the
// fuller translations of a farther one.
int HiHaTextEnAlgunaLlengua(const TEXT_4_LLENGUES *t)
{
    if (!t) return 0;
    for (const char *s : t->text)
        if (s && !EsCadenaBuida(s)) return 1;
    return 0;
}

// All four conditions must hold. A local system without identifier but with a known unit on either
// axis counts as defined and can be inherited.
int EsSRHCapaIndefinit(const SRH_CAPA *srh)
{
    return srh->tipus == SRH_LOCAL && EsCadenaBuida(srh->HorizontalSystemIdentifier) && !strcmp(srh->unitats, "?") &&
           !strcmp(srh->unitatsY, "?");
}

int EsSRVerticalIndefinit(const SR_VERTICAL *srv) { return !strcmp(srv->unitats, "?"); }

// Copies the system definition and gives desti its own clone of the SISTEMA_REFERENCIA, so that
// record and level can be released independently. Resolution, scale and quality are settled
// afterwards by HeretaSRHCapa, each possibly from another level.
int CopiaSRHCapaHeretat(SRH_CAPA *desti, const SRH_CAPA *origen)
{
    if (CopiaSRHCapa(desti, origen, SRH_NOMES_DEFINICIO)) return 1;
    if (desti->SistemaReferencia) AlliberaSistemaReferencia(desti->SistemaReferencia);
    // Cleared before the early returns below, so that neither a source without a reference system
    // nor a failed allocation leaves a pointer to released memory.
    desti->SistemaReferencia = nullptr;
    if (!origen->SistemaReferencia) return 0;
    desti->SistemaReferencia = (SISTEMA_REFERENCIA *)calloc(1, sizeof(SISTEMA_REFERENCIA));
    if (!desti->SistemaReferencia) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    if (CopiaSistemaReferencia(desti->SistemaReferencia, origen->SistemaReferencia)) {
        // A half-copied system is released and the pointer cleared, so emptying the record later
        // does not release it again.
        AlliberaSistemaReferencia(desti->SistemaReferencia);
        desti->SistemaReferencia = nullptr;
        return 1;
    }
    return 0;
}

// Summary and purpose come whole from the nearest level that has them, perhaps from two different
// levels. Organisations and constraints are unions. When no level has a text, the record keeps
// what it copied from its own level. The levels are read from propi and the component slots, not
// from md, so md's parts can be released while they are rebuilt.
int HeretaVisioGeneral(METADADES_CAPA *md, const METADADES_CAPA *propi)
{
    VISIO_GENERAL &vg = md->VisioGeneral;
    NivellHerenciaMD primer[4], unio[4];
    int np = OrdrePrimerMD(md, propi, primer), nu = OrdreUnioMD(md, propi, unio);
    ComprovaTipusObjectesNivells(md);

    if (const NivellHerenciaMD *t = PrimerAmbValorMD(
            primer, np, [](const METADADES_CAPA &m) { return HiHaTextEnAlgunaLlengua(&m.VisioGeneral.summary); })) {
        if (PrenText4MD(&vg.summary, &t->md->VisioGeneral.summary)) return 1;
        vg.FlagSummary = t->md->VisioGeneral.FlagSummary;
        vg.MarcaSummary = t->nivell;
    }
    if (const NivellHerenciaMD *t = PrimerAmbValorMD(
            primer, np, [](const METADADES_CAPA &m) { return HiHaTextEnAlgunaLlengua(&m.VisioGeneral.purpose); })) {
        if (PrenText4MD(&vg.purpose, &t->md->VisioGeneral.purpose)) return 1;
        vg.MarcaPurpose = t->nivell;
    }

    // The capacity is the sum of the levels' counts before duplicates are dropped, so the union
    // cannot outgrow the array. The record's own copy of the list is released because the own
    // level comes back in as the last one of the union.
    uint32_t suma = 0;
    for (int i = 0; i < nu; i++) suma += unio[i].md->VisioGeneral.nOrganismes;
    AlliberaLlistaOrganismes(&vg.Organismes, &vg.nOrganismes);
    bool ok;
    vg.Organismes = CreaArrayMD<DADES_ORGANISME>(suma, &ok);
    if (!ok) return 1;
    for (int i = 0; i < nu; i++)
        AfegeixOrganismesHeretats(unio[i].md->VisioGeneral.nOrganismes, unio[i].md->VisioGeneral.Organismes,
                                  vg.Organismes, unio[i].nivell, &vg.nOrganismes, suma);
    // The sort is stable: organisations that compare as equal stay in union order, Multiseries,
    // Sheet, Series, own. The array is null when no level has organisations.
    if (vg.Organismes)
        std::stable_sort(vg.Organismes, vg.Organismes + vg.nOrganismes,
                         [](const DADES_ORGANISME &a, const DADES_ORGANISME &b) {
                             return ComparaOrganismesPerOrdenar(&a, &b) < 0;
                         });

    suma = 0;
    for (int i = 0; i < nu; i++) suma += unio[i].md->VisioGeneral.nConstraints;
    // Each constraint is emptied before the array is freed, since free alone would lose what the
    // items own. The count then returns to 0 because the union appends from that index.
    if (vg.CONSTRAINTS)
        for (uint32_t i = 0; i < vg.nConstraints; i++) BuidaRestriccio(&vg.CONSTRAINTS[i]);
    free(vg.CONSTRAINTS);
    vg.nConstraints = 0;
    vg.CONSTRAINTS = CreaArrayMD<RESTRICCIO>(suma, &ok);
    // Records the allocated size, which can exceed nConstraints when levels share constraints.
    vg.nMaxConstraints = ok ? suma : 0;
    if (!ok) return 1;
    for (int i = 0; i < nu; i++)
        AfegeixRestriccionsHeretades(unio[i].md->VisioGeneral.nConstraints, unio[i].md->VisioGeneral.CONSTRAINTS,
                                     vg.CONSTRAINTS, unio[i].nivell, &vg.nConstraints, suma);

    // Raster descriptions: a hierarchy holds no rasters, so they keep the values of a new record.
    ASPECTES_TECNICS &at = vg.AspectesTecnics;
    at.columns = at.rows = 0;
    at.ResolucioEscanneig_DPI = at.ResolucioEscanneig_Y_DPI = 0;
    at.QualitatJPEG = 0;
    AlliberaPlataformaTecnics(&at);
    return 0;
}

int HeretaSRHCapa(METADADES_CAPA *md, const METADADES_CAPA *propi)
{
    SRH_CAPA &srh = md->SRH;
    NivellHerenciaMD primer[4], qualitat[4];
    int np = OrdrePrimerMD(md, propi, primer), nq = OrdreQualitatMD(md, propi, qualitat);

    const NivellHerenciaMD *s =
        TriaSistemaMD(md, primer, np, [](const METADADES_CAPA &m) { return !EsSRHCapaIndefinit(&m.SRH); });
    ComprovaSistemesNivells(md, propi, true);
    // Must precede the resolution step, which reads srh.unitats as the units of the chosen system.
    if (CopiaSRHCapaHeretat(&srh, &s->md->SRH)) return 1;
    srh.MarcaDefinicio = s->nivell;

    // A value on either axis is enough, and both axes come from the same level. Example: a Series
    // with resolution 30 and blank resolution units, under a Multiseries whose system is in "m",
    // gives 30 with units "m", MarcaResolucio 2 and MarcaDefinicio 3.
    if (const NivellHerenciaMD *t = PrimerAmbValorMD(
            primer, np, [](const METADADES_CAPA &m) { return m.SRH.resolution != 0 || m.SRH.ResolutionY != 0; })) {
        const SRH_CAPA &n = t->md->SRH;
        srh.resolution = n.resolution;
        srh.ResolutionY = n.ResolutionY;
        // A level whose REL gives no resolution units of their own has them read as its own system's units;
        // when the record takes its system from another level, they are that system's units (a Series
        // without a system of its own measures its resolution in the Multiseries' units).
        if (!n.ResolutionUnits[0] || FactorConversioUnitatsEsU(n.ResolutionUnits, n.unitats) == 1)
            CopiaCadenaAcotada(srh.ResolutionUnits, srh.unitats, sizeof srh.ResolutionUnits);
        else
            memcpy(srh.ResolutionUnits, n.ResolutionUnits, sizeof srh.ResolutionUnits);
        srh.MarcaResolucio = t->nivell;
    }
    const NivellHerenciaMD *e =
        PrimerAmbValorMD(primer, np, [](const METADADES_CAPA &m) { return m.SRH.EquivalentScaleDenominator != 0; });
    // With no denominator at any level, a Layer-sheet still refers to its Multiseries: the
    // denominator stays 0 but MarcaEscala becomes 3. Without a Multiseries slot e stays null and
    // the own level's values remain.
    if (!e && EsCapaFullMD(md)) e = NivellMultiserieMD(primer, np);
    if (e) {
        srh.EquivalentScaleDenominator = e->md->SRH.EquivalentScaleDenominator;
        srh.MarcaEscala = e->nivell;
    }
    return HeretaQualitatMD(&srh.qualitat, qualitat, nq, [](const METADADES_CAPA &m) { return &m.SRH.qualitat; });
}

// The system follows the same choice as the horizontal one, with units "?" as the sole sign of an
// undefined system. Unlike the other quality trees, this one is merged directly into the record,
// so a failure can leave it partly merged; the caller then empties the whole record.
int HeretaSRVertical(METADADES_CAPA *md, const METADADES_CAPA *propi)
{
    NivellHerenciaMD primer[4], qualitat[4];
    int np = OrdrePrimerMD(md, propi, primer), nq = OrdreQualitatMD(md, propi, qualitat);
    const NivellHerenciaMD *s = TriaSistemaMD(
        md, primer, np, [](const METADADES_CAPA &m) { return !EsSRVerticalIndefinit(&m.SRVertical); });
    ComprovaSistemesNivells(md, propi, false);
    BuidaSRVertical(&md->SRVertical);
    if (CopiaSRVertical(&md->SRVertical, &s->md->SRVertical)) return 1;
    md->SRVertical.Marca = s->nivell;
    // The chosen system's tree, then every level's over it.
    for (int i = 0; i < nq; i++) {
        uint8_t nivell = qualitat[i].nivell;
        if (CopiaMesuresQualitat(&md->SRVertical.qualitat, &qualitat[i].md->SRVertical.qualitat, &nivell)) return 1;
    }
    return 0;
}

int HeretaExtent(METADADES_CAPA *md, const METADADES_CAPA *propi, int flags)
{
    DESCRIPCIO_ESPACIAL &d = md->DescEspacial;
    NivellHerenciaMD primer[4], qualitat[4];
    int np = OrdrePrimerMD(md, propi, primer), nq = OrdreQualitatMD(md, propi, qualitat);
    bool capa = EsCapaFullMD(md);

    // The envelope: a Layer-sheet's own one only when its REL gave it (level byte 0).
    const NivellHerenciaMD *e = nullptr;
    // Takes the nearest level with a usable envelope. A Layer-sheet whose own FlagEnv is 2, say,
    // did not get the envelope from its REL, so its own one is passed over and the search goes on
    // to the Sheet.
    for (int i = 0; i < np && !e; i++) {
        const DESCRIPCIO_ESPACIAL &n = primer[i].md->DescEspacial;
        if (capa && primer[i].nivell == 0 && n.FlagEnv != 0) continue;
        if (EnvolupantAmbValorMD(n.env)) e = &primer[i];
    }
    if (e) {
        const DESCRIPCIO_ESPACIAL &n = e->md->DescEspacial;
        d.env = n.env;
        d.toler_env = n.toler_env;
        // A Sheet's own non-zero byte (taken from its Cut, or an alternative REL) goes on; so does a Series or
        // Sheet record's own one.
        if (e->nivell == NIVELL_HERENCIA_FULL || (e->nivell == 0 && !capa))
            d.FlagEnv = n.FlagEnv ? n.FlagEnv : e->nivell;
        else
            d.FlagEnv = e->nivell;
    } else {
        // No level qualified. A Layer-sheet's own envelope that the loop passed over is used here
        // after all, with level byte 0.
        d.env = propi->DescEspacial.env;
        d.toler_env = propi->DescEspacial.toler_env;
        d.FlagEnv = 0;
    }
    ComprovaEnvolupantsNivells(md, propi, e ? e->nivell : NIVELL_HERENCIA_PROPI, flags);

    // One non-blank identifier makes the level the source, and the whole array is taken from it;
    // identifiers of different levels are not mixed.
    if (const NivellHerenciaMD *t = PrimerAmbValorMD(primer, np, [](const METADADES_CAPA &m) {
            for (const char *g : m.DescEspacial.geographicIdentifier)
                if (!EsCadenaBuida(g)) return true;
            return false;
        })) {
        const DESCRIPCIO_ESPACIAL &n = t->md->DescEspacial;
        memcpy(d.geographicIdentifier, n.geographicIdentifier, sizeof d.geographicIdentifier);
        if ((t->nivell == NIVELL_HERENCIA_FULL || (t->nivell == 0 && !capa)) && n.MarcaGeographicIdentifier)
            d.MarcaGeographicIdentifier = n.MarcaGeographicIdentifier;
        else
            d.MarcaGeographicIdentifier = t->nivell;
    }
    if (const NivellHerenciaMD *t = PrimerAmbValorMD(primer, np, [](const METADADES_CAPA &m) {
            return HiHaTextEnAlgunaLlengua(&m.DescEspacial.DescripcioExtensio);
        })) {
        if (PrenText4MD(&d.DescripcioExtensio, &t->md->DescEspacial.DescripcioExtensio)) return 1;
        d.MarcaDescripcioExtensio = t->nivell;
    }
    if (const NivellHerenciaMD *t =
            PrimerAmbValorMD(primer, np, [](const METADADES_CAPA &m) { return m.DescEspacial.nContentDate > 0; })) {
        // The record's copy of the own list is released and reset first, so the copy starts from
        // an empty list. Each period then carries the level it came from, in place of one mark for
        // the list.
        free(d.ContentDate);
        d.ContentDate = nullptr;
        d.nContentDate = 0;
        // A list that cannot be copied stays empty; the step goes on.
        if (CopiaLlistaPeriodes(&d.ContentDate, &d.nContentDate, t->md->DescEspacial.ContentDate,
                                t->md->DescEspacial.nContentDate) == 0)
            for (int32_t i = 0; i < d.nContentDate; i++) d.ContentDate[i].marca = t->nivell;
    }
    if (HeretaQualitatMD(&d.qualitat, qualitat, nq, [](const METADADES_CAPA &m) { return &m.DescEspacial.qualitat; }))
        return 1;
    // Comes after the envelope is settled, because for objects other than 'I' the global envelope
    // is the one just chosen. For 'I' the own level's value is kept.
    d.EnvGlobal = md->VisioGeneral.objects == 'I' ? propi->DescEspacial.EnvGlobal : d.env;
    return 0;
}

// Statement and source description are nearest-first values, while processes and sources are
// unions of the levels, each sized by the sum of the levels' counts.
int HeretaLlinatge(METADADES_CAPA *md, const METADADES_CAPA *propi)
{
    LLINATGE &ll = md->llinatge;
    NivellHerenciaMD primer[4], unio[4];
    int np = OrdrePrimerMD(md, propi, primer), nu = OrdreUnioMD(md, propi, unio);
    if (const NivellHerenciaMD *t = PrimerAmbValorMD(
            primer, np, [](const METADADES_CAPA &m) { return HiHaTextEnAlgunaLlengua(&m.llinatge.statement); })) {
        if (PrenText4MD(&ll.statement, &t->md->llinatge.statement)) return 1;
        ll.MarcaStatement = t->nivell;
    }
    if (const NivellHerenciaMD *t = PrimerAmbValorMD(primer, np, [](const METADADES_CAPA &m) {
            return HiHaTextEnAlgunaLlengua(&m.llinatge.DescripcioFonts);
        })) {
        if (PrenText4MD(&ll.DescripcioFonts, &t->md->llinatge.DescripcioFonts)) return 1;
        ll.MarcaDescripcioFonts = t->nivell;
    }

    uint32_t sp = 0, sf = 0;
    for (int i = 0; i < nu; i++) {
        sp += unio[i].md->llinatge.nProcessos;
        sf += unio[i].md->llinatge.nFonts;
    }
    AlliberaLlistaProcessosLlinatge(&ll.Processos, &ll.nProcessos);
    AlliberaLlistaFontsLlinatge(&ll.Fonts, &ll.nFonts);
    // Two flags, because CreaArrayMD sets its flag to true on entry: with a shared one, a failure
    // for the processes would be hidden by a successful allocation for the sources.
    bool ok_p, ok_f;
    ll.Processos = CreaArrayMD<PROCES_LLINATGE>(sp, &ok_p);
    ll.Fonts = CreaArrayMD<FONT_LLINATGE>(sf, &ok_f);
    if (!ok_p || !ok_f) return 1;
    for (int i = 0; i < nu; i++) {
        const LLINATGE &o = unio[i].md->llinatge;
        AfegeixProcessosHeretats(o.nProcessos, o.Processos, ll.Processos, unio[i].nivell, &ll.nProcessos, sp);
        AfegeixFontsHeretades(o.nFonts, o.Fonts, ll.Fonts, unio[i].nivell, &ll.nFonts, sf);
    }
    return 0;
}

// Holds lists only, so there is no nearest-first order here. Example: 2 formats in the
// Multiseries, 1 in the Series and 1 own give room for 4; if the own one equals a Multiseries one,
// nFormat ends at 3 and the last place stays zeroed.
int HeretaDistribucio(METADADES_CAPA *md, const METADADES_CAPA *propi)
{
    INFO_DISTRIBUCIO &di = md->distribucio;
    NivellHerenciaMD unio[4];
    int nu = OrdreUnioMD(md, propi, unio);
    uint32_t sf = 0, sd = 0, st = 0;
    for (int i = 0; i < nu; i++) {
        sf += unio[i].md->distribucio.nFormat;
        sd += unio[i].md->distribucio.nDistributors;
        st += unio[i].md->distribucio.nTransferOptions;
    }
    // Drops the record's copy of the own distribution. The sums and the unions read the level
    // slots, so the own items are still available and are added last.
    BuidaDistribucio(&di);
    bool ok;
    di.Format = CreaArrayMD<FORMAT_DISTRIBUCIO>(sf, &ok);
    if (!ok) return 1;
    for (int i = 0; i < nu; i++)
        AfegeixFormatsHeretats(unio[i].md->distribucio.nFormat, unio[i].md->distribucio.Format, di.Format,
                               unio[i].nivell, &di.nFormat, sf);
    di.Distributors = CreaArrayMD<DISTRIBUIDOR>(sd, &ok);
    if (!ok) return 1;
    for (int i = 0; i < nu; i++)
        AfegeixDistribuidorsHeretats(unio[i].md->distribucio.nDistributors, unio[i].md->distribucio.Distributors,
                                     di.Distributors, unio[i].nivell, &di.nDistributors, sd);
    di.TransferOptions = CreaArrayMD<OPCIO_TRANSFERENCIA>(st, &ok);
    if (!ok) return 1;
    for (int i = 0; i < nu; i++)
        AfegeixOpcionsTransferenciaHeretades(unio[i].md->distribucio.nTransferOptions,
                                             unio[i].md->distribucio.TransferOptions, di.TransferOptions,
                                             unio[i].nivell, &di.nTransferOptions, st);
    return 0;
}

// When an item matches one already in the target, the earlier one stays with its level. As the
// Multiseries is visited first, a format found there and in the own level is marked 3, not 0.
int AfegeixFormatsHeretats(uint32_t n_origen, const FORMAT_DISTRIBUCIO *origen, FORMAT_DISTRIBUCIO *desti,
                           uint8_t nivell, uint32_t *n, uint32_t n_max)
{
    return AfegeixHeretatsMD(
        n_origen, origen, desti, nivell, n, n_max,
        [](const FORMAT_DISTRIBUCIO &a, const FORMAT_DISTRIBUCIO &b) { return ComparaFormatDistribucio(&a, &b) == 0; },
        [](FORMAT_DISTRIBUCIO &d, const FORMAT_DISTRIBUCIO &o) { return CopiaFormatDistribucio(&d, &o); },
        [](FORMAT_DISTRIBUCIO &d, uint8_t v) { d.Marca = v; },
        [](FORMAT_DISTRIBUCIO &d) { AlliberaFormatDistribucio(&d); });
}

int AfegeixDistribuidorsHeretats(uint32_t n_origen, const DISTRIBUIDOR *origen, DISTRIBUIDOR *desti, uint8_t nivell,
                                 uint32_t *n, uint32_t n_max)
{
    return AfegeixHeretatsMD(
        n_origen, origen, desti, nivell, n, n_max,
        [](const DISTRIBUIDOR &a, const DISTRIBUIDOR &b) {
            // Marks are left out of the comparison: the target item already carries the level it
            // was added with, and counting that as a difference would keep the same distributor
            // once per level.
            return ComparaDistribuidor(&a, &b, COMPARA_MD_SENSE_MARQUES) == 0;
        },
        [](DISTRIBUIDOR &d, const DISTRIBUIDOR &o) { return CopiaDistribuidor(&d, &o); },
        [](DISTRIBUIDOR &d, uint8_t v) { d.Marca = v; }, [](DISTRIBUIDOR &d) { AlliberaDistribuidor(&d); });
}

// Like its siblings, it appends from *n, so the caller must pass an array with room for n_max
// items and a count that matches its contents. A failed copy is released and its place zeroed,
// without raising the count.
int AfegeixOpcionsTransferenciaHeretades(uint32_t n_origen, const OPCIO_TRANSFERENCIA *origen,
                                         OPCIO_TRANSFERENCIA *desti, uint8_t nivell, uint32_t *n, uint32_t n_max)
{
    return AfegeixHeretatsMD(
        n_origen, origen, desti, nivell, n, n_max,
        [](const OPCIO_TRANSFERENCIA &a, const OPCIO_TRANSFERENCIA &b) {
            return ComparaOpcioTransferencia(&a, &b) == 0;
        },
        [](OPCIO_TRANSFERENCIA &d, const OPCIO_TRANSFERENCIA &o) { return CopiaOpcioTransferencia(&d, &o); },
        [](OPCIO_TRANSFERENCIA &d, uint8_t v) { d.Marca = v; },
        [](OPCIO_TRANSFERENCIA &d) { AlliberaOpcioTransferencia(&d); });
}

// The level is set through MarcaNivellProcesLlinatge instead of a single Marca field, and the
// comparison leaves marks out so that equal steps from two levels merge.
int AfegeixProcessosHeretats(uint32_t n_origen, const PROCES_LLINATGE *origen, PROCES_LLINATGE *desti,
                             uint8_t nivell, uint32_t *n, uint32_t n_max)
{
    return AfegeixHeretatsMD(
        n_origen, origen, desti, nivell, n, n_max,
        [](const PROCES_LLINATGE &a, const PROCES_LLINATGE &b) {
            return ComparaProcesLlinatge(&a, &b, COMPARA_MD_SENSE_MARQUES) == 0;
        },
        [](PROCES_LLINATGE &d, const PROCES_LLINATGE &o) { return CopiaProcesLlinatge(&d, &o); },
        [](PROCES_LLINATGE &d, uint8_t v) { MarcaNivellProcesLlinatge(&d, v); },
        [](PROCES_LLINATGE &d) { AlliberaProcesLlinatge(&d); });
}

// Sources follow the same scheme as processes, with their own comparison, copy and marking
// functions.
int AfegeixFontsHeretades(uint32_t n_origen, const FONT_LLINATGE *origen, FONT_LLINATGE *desti, uint8_t nivell,
                          uint32_t *n, uint32_t n_max)
{
    return AfegeixHeretatsMD(
        n_origen, origen, desti, nivell, n, n_max,
        [](const FONT_LLINATGE &a, const FONT_LLINATGE &b) {
            return ComparaFontLlinatge(&a, &b, COMPARA_MD_SENSE_MARQUES) == 0;
        },
        [](FONT_LLINATGE &d, const FONT_LLINATGE &o) { return CopiaFontLlinatge(&d, &o); },
        [](FONT_LLINATGE &d, uint8_t v) { MarcaNivellFontLlinatge(&d, v); },
        [](FONT_LLINATGE &d) { AlliberaFontLlinatge(&d); });
}

// Entry point of the inheritance: the reader must have filled md->Components and
// md->NomsComponents before. Returns 1 when they are missing, leaving md as it was, or after a
// failure, with md emptied.
int HeretaMetadadesNivellsSuperiors(METADADES_CAPA *md, int flags)
{
    if (!md || !md->Components || !md->NomsComponents) return 1;
    // Points into the component array, so that array has to outlive every step below.
    METADADES_CAPA *propi = &md->Components[SlotPropiMD(md)];
    // The record starts as a copy of its own level: the parts that are not inherited are the own level's.
    METADADES_CAPA *copia = CopiaMetadades(propi, COPIA_MD_SENSE_COMPONENTS | COPIA_MD_MATEIX_IDENTIFICADOR);
    char(*noms)[MIDA_CAMI_MD] = md->NomsComponents;
    METADADES_CAPA *components = md->Components;
    if (!copia) {
        BuidaMetadades(md, 0);
        return 1;
    }
    // The component arrays are detached before the record is emptied; otherwise BuidaMetadades
    // would take them along, and propi with them.
    md->NomsComponents = nullptr;
    md->Components = nullptr;
    BuidaMetadades(md, 0);
    *md = *copia;
    // Only the outer struct is freed, since the assignment above has moved its contents into the
    // record.
    free(copia);
    // Reattached before the steps run, because they find the Sheet, Series and Multiseries through
    // these two arrays. The copy was made without components, so nothing is overwritten.
    md->NomsComponents = noms;
    md->Components = components;

    // The steps run in this order and stop at the first one that fails.
    bool fallada = HeretaIdentificacio(md, propi) || HeretaVisioGeneral(md, propi) || HeretaSRHCapa(md, propi) ||
                   HeretaSRVertical(md, propi) || HeretaExtent(md, propi, flags) ||
                   HeretaTaulaPrincipal(md, propi) || HeretaLlinatge(md, propi) || HeretaInfoMetadades(md, propi) ||
                   HeretaDistribucio(md, propi);
    // A record inherited in part would mix levels without showing it, so a failure empties it
    // completely, its component slots included.
    if (fallada) {
        BuidaMetadades(md, 0);
        return 1;
    }
    return 0;
}
