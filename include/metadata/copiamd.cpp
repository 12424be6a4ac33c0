// Deep copies and comparisons of metadata records. Every part copy that starts from a byte copy of its
// source first takes the source's pointers out of the destination: a failure then frees what the copy
// made, never the source's arrays.
#include "metadata/copiamd.h"
#include "rel/origen_bd_espacial.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dbf/CapcaDBF.h"
#include "general/cadenes.h"
#include "general/datfitx.h"
#include "general/missatge.h"
#include "general/numeric.h"
#include "general/textcomu.h"
#include "metadata/metadata.h"
#include "metadata/metadata_agregacio.h"
#include "refsys/f_snyder.h"
#include "rel/taulesassoc.h"

namespace {

// Wraps CopiaText4Llengues, which returns 0 on success, as a bool so that copies can be chained
// with &&. The target is zeroed without being released, so it must not own texts when it comes in.
// After a failure whatever was copied is released again.
bool CopiaText4(TEXT_4_LLENGUES *desti, const TEXT_4_LLENGUES *origen)
{
    memset(desti, 0, sizeof *desti);
    if (CopiaText4Llengues(desti, origen) == 0) return true;
    AlliberaText4Llengues(desti);
    return false;
}

// Bridges the signed count of the period lists to DuplicaArrayMD, which takes an unsigned one. The
// target pair starts as null and 0 and gets its count only after the array exists, so a failure
// leaves an empty list that can be released.
bool CopiaPeriodes(PERIODE **desti, int32_t *n_desti, const PERIODE *origen, int32_t n)
{
    *desti = nullptr;
    *n_desti = 0;
    // The test for n <= 0 has to come before the cast below: a count of -1 would turn into
    // 4294967295 items. An empty source is a success with a null array.
    if (!origen || n <= 0) return true;
    if (!DuplicaArrayMD(desti, origen, uint32_t(n))) return false;
    *n_desti = n;
    return true;
}

// Two names of the same file are equal; null and empty names only to themselves.
int FitxerDiferent(const char *a, const char *b)
{
    // Two nulls give 0. A null against any text, even an empty one, gives 1.
    if (!a || !b) return a != b;
    if (strcmp(a, b) == 0) return 0;
    // The equal case, two empty names included, has already returned, so one empty name here means
    // a difference. EsMateixFitxer is thus called with two non-empty names that are spelled
    // differently.
    if (!*a || !*b) return 1;
    // Just the answer 1 counts as the same file; any other result of EsMateixFitxer makes the
    // names different.
    return EsMateixFitxer(a, b, 0, nullptr) == 1 ? 0 : 1;
}

// ComparaLlistesPeriodes answers non-zero for equal lists, the opposite of the Compara functions
// of this module, so the result is turned round here to fit into their || chains.
int PeriodesDiferents(int32_t na, const PERIODE *a, int32_t nb, const PERIODE *b)
{
    return ComparaLlistesPeriodes(na, a, nb, b) ? 0 : 1;
}

int Dif(double a, double b) { return DifereixenDoublesSimple(a, b); }

// ComparaQualitat also answers non-zero for equal, so it is inverted here as in PeriodesDiferents.
// Calling it directly in a chain of differences would reverse the outcome.
int QualitatsDiferents(const PARAMETRES_QUALITAT &a, const PARAMETRES_QUALITAT &b)
{
    return ComparaQualitat(&a, &b) ? 0 : 1;
}

// Zeroing the target first matters to callers such as CopiaSRVertical, whose byte copy has just
// placed the source's pointers in it: they are dropped here without being released. On failure the
// target's partial copy is released.
bool CopiaQualitat(PARAMETRES_QUALITAT *desti, const PARAMETRES_QUALITAT *origen)
{
    memset(desti, 0, sizeof *desti);
    if (CopiaMesuresQualitat(desti, origen, nullptr) == 0) return true;
    AlliberaQualitat(desti);
    return false;
}

} // namespace

// ---- Copies ----

int CopiaDonant(DONANT_METADADES **desti, const DONANT_METADADES *origen)
{
    *desti = nullptr;
    // A single record is duplicated as an array of one item. The target pointer is overwritten
    // without a release, so the caller must have freed an earlier donor.
    return DuplicaArrayMD(desti, origen, 1) ? 0 : 1;
}

// Copies the code, its code space and the mark, and leaves the other fields of the target as they
// were. The fields are fixed arrays inside the record, so nothing is allocated and the result is
// always 0.
int CopiaCodiIdentificacio(IDENTIFICACIO_MD *desti, const IDENTIFICACIO_MD *origen)
{
    memcpy(desti->code, origen->code, sizeof desti->code);
    memcpy(desti->codeSpace, origen->codeSpace, sizeof desti->codeSpace);
    desti->MarcaCode = origen->MarcaCode;
    return 0;
}

// The count is written last, so after a failure the target still reads as null with 0 items and
// its owner can be emptied normally. No items in the source is a success.
int CopiaLlistaAgregacions(AGGREGATION_INFO **desti, uint32_t *n_desti, const AGGREGATION_INFO *origen, uint32_t n)
{
    *desti = nullptr;
    *n_desti = 0;
    if (!origen || !n) return 0;
    if (!DuplicaArrayMD(desti, origen, n)) return 1;
    *n_desti = n;
    return 0;
}

// Plain fields travel with the byte copy; each list is then detached and duplicated on its own.
// Whatever the target held before is overwritten without being released, so it must come in empty.
int CopiaIdentificacio(IDENTIFICACIO_MD *desti, const IDENTIFICACIO_MD *origen)
{
    memcpy(desti, origen, sizeof *desti);
    desti->AlternateTitle = nullptr;
    desti->language = nullptr;
    desti->AggregationInfo = nullptr;
    desti->nAlternateTitle = desti->nLanguage = desti->nAggregationInfo = 0;
    // Nothing of the source's is left in the target before a copy can fail and the target be emptied.
    desti->GraphicOverview = nullptr;
    desti->ParaulesClau = nullptr;
    memset(&desti->TaulaParaulesClau1, 0, sizeof desti->TaulaParaulesClau1);
    memset(&desti->TaulaParaulesClau2, 0, sizeof desti->TaulaParaulesClau2);
    // The && chain stops at the first failure, and the arrays not yet reached are still null from
    // the resets above, so BuidaIdentificacio finds nothing of the source's there.
    bool ok = CopiaLlistaVistesGrafiques(desti, origen) == 0 && CopiaParaulesClauMetadades(desti, origen) == 0 &&
              DuplicaArrayMD(&desti->AlternateTitle, origen->AlternateTitle, origen->nAlternateTitle) &&
              DuplicaArrayMD(&desti->language, origen->language, origen->nLanguage);
    if (ok) {
        // A count is kept only together with its array: a source with a null array and a count of
        // 3 gives a copy with 0, so later loops over the copy do not index a null pointer.
        desti->nAlternateTitle = origen->AlternateTitle ? origen->nAlternateTitle : 0;
        desti->nLanguage = origen->language ? origen->nLanguage : 0;
        ok = CopiaLlistaAgregacions(&desti->AggregationInfo, &desti->nAggregationInfo, origen->AggregationInfo,
                                    origen->nAggregationInfo) == 0;
    }
    if (!ok) {
        BuidaIdentificacio(desti);
        return 1;
    }
    return 0;
}

// The copy is built in a local record and handed to the target once it is complete, so the target
// is either null or whole. A null source is an absent part, not an error: it gives null and 0.
int CopiaMantenimentContingut(MANTENIMENT_CONTINGUT **desti, const MANTENIMENT_CONTINGUT *origen)
{
    *desti = nullptr;
    if (!origen) return 0;
    MANTENIMENT_CONTINGUT *m = (MANTENIMENT_CONTINGUT *)calloc(1, sizeof(MANTENIMENT_CONTINGUT));
    if (!m) {
        MostraErrorMancaMemoria();
        return 1;
    }
    m->ContentMaintenanceCode = origen->ContentMaintenanceCode;
    // The period is a separate allocation of one item. Because the record came from calloc, a
    // failure at either step leaves null or zeroed fields for the release below.
    if (!DuplicaArrayMD(&m->ContentMaintenancePeriode, origen->ContentMaintenancePeriode, 1) ||
        !CopiaText4(&m->ContentMaintenance, &origen->ContentMaintenance)) {
        AlliberaMantenimentContingut(&m);
        return 1;
    }
    *desti = m;
    return 0;
}

// Zeroes the target, then builds the texts and, for a legal restriction, the legal block. The
// target must own nothing on entry, and on failure it is emptied before returning 1, so callers
// need not release the item themselves.
int CopiaRestriccio(RESTRICCIO *desti, const RESTRICCIO *origen)
{
    memset(desti, 0, sizeof *desti);
    desti->tipusConstraints = origen->tipusConstraints;
    desti->Marca = origen->Marca;
    bool ok = true;
    if (origen->nTexts && origen->Texts) {
        desti->Texts = (TEXT_4_LLENGUES *)calloc(origen->nTexts, sizeof(TEXT_4_LLENGUES));
        if (!desti->Texts) MostraErrorMancaMemoria();
        ok = desti->Texts != nullptr;
        // The counter grows in the loop step, which also runs after a failed copy: if the second
        // of 3 texts fails, nTexts ends at 2 and covers the good one and the failed one, whose
        // content CopiaText4 has already released.
        for (uint32_t i = 0; ok && i < origen->nTexts; i++, desti->nTexts++)
            ok = CopiaText4(&desti->Texts[i], &origen->Texts[i]);
    }
    // The type decides, not the pointer: a restriction of another type gets a null Legal even if
    // the source carries one. ComparaRestriccio follows the same rule and ignores Legal for other
    // types.
    if (ok && origen->tipusConstraints == TIPUS_RESTRICCIO_LEGAL && origen->Legal) {
        const RESTRICCIO_LEGAL *l = origen->Legal;
        desti->Legal = (RESTRICCIO_LEGAL *)calloc(1, sizeof(RESTRICCIO_LEGAL));
        if (!desti->Legal) MostraErrorMancaMemoria();
        ok = desti->Legal != nullptr;
        if (ok) {
            desti->Legal->accessConstraints = l->accessConstraints;
            desti->Legal->useConstraints = l->useConstraints;
            if (l->nOtherConstraints && l->otherConstraints) {
                desti->Legal->otherConstraints =
                    (TEXT_4_LLENGUES *)calloc(l->nOtherConstraints, sizeof(TEXT_4_LLENGUES));
                if (!desti->Legal->otherConstraints) MostraErrorMancaMemoria();
                ok = desti->Legal->otherConstraints != nullptr;
                // The number of other constraints starts at 0 from calloc and grows with the
                // copies, so BuidaRestriccio sees a count that does not go beyond the items
                // processed.
                for (uint32_t i = 0; ok && i < l->nOtherConstraints; i++, desti->Legal->nOtherConstraints++)
                    ok = CopiaText4(&desti->Legal->otherConstraints[i], &l->otherConstraints[i]);
            }
        }
    }
    if (!ok) {
        BuidaRestriccio(desti);
        return 1;
    }
    return 0;
}

// Sizes, marks and other plain values come with the byte copy. The texts and pointers are then
// reset before the first allocation, because BuidaAspectesTecnics would otherwise release the
// source's on a failure.
int CopiaAspectesTecnics(ASPECTES_TECNICS *desti, const ASPECTES_TECNICS *origen)
{
    memcpy(desti, origen, sizeof *desti);
    memset(&desti->DescMidaUsuari, 0, sizeof desti->DescMidaUsuari);
    memset(&desti->comentari, 0, sizeof desti->comentari);
    desti->UbicacioAlternativa = desti->BaseAlternativa = nullptr;
    desti->Ciclat = nullptr;
    desti->nCiclat = 0;
    desti->PlataformaInstrument = nullptr;
    // Every step allocates for the target alone and the chain ends at the first failure. The steps
    // after it leave their fields null or zero, which is the state the emptying below relies on.
    bool ok = CopiaText4(&desti->DescMidaUsuari, &origen->DescMidaUsuari) &&
              DuplicaTextMD(&desti->UbicacioAlternativa, origen->UbicacioAlternativa) &&
              DuplicaTextMD(&desti->BaseAlternativa, origen->BaseAlternativa) &&
              DuplicaArrayMD(&desti->Ciclat, origen->Ciclat, origen->nCiclat) &&
              CopiaText4(&desti->comentari, &origen->comentari) &&
              CopiaInfoPlataformaInstrument(&desti->PlataformaInstrument, origen->PlataformaInstrument) == 0;
    if (!ok) {
        BuidaAspectesTecnics(desti);
        return 1;
    }
    // Set after the whole chain has succeeded; until then the count is 0. A source without the
    // array gives 0 whatever its count says.
    desti->nCiclat = origen->Ciclat ? origen->nCiclat : 0;
    return 0;
}

// Copies the plain fields in one go and then rebuilds each owned part. The order is texts, dates,
// maintenance, organisations, restrictions and technical aspects, and a failure in any of them
// empties the whole target.
int CopiaVisioGeneral(VISIO_GENERAL *desti, const VISIO_GENERAL *origen)
{
    memcpy(desti, origen, sizeof *desti);
    memset(&desti->summary, 0, sizeof desti->summary);
    memset(&desti->purpose, 0, sizeof desti->purpose);
    desti->ActualizationDate = desti->Dates2 = nullptr;
    desti->nActualizationDate = desti->nDates2 = 0;
    desti->Manteniment = nullptr;
    desti->Organismes = nullptr;
    desti->nOrganismes = 0;
    desti->CONSTRAINTS = nullptr;
    desti->nConstraints = desti->nMaxConstraints = 0;
    // The nested record owns pointers too. It is copied last, so it must be zeroed now: a failure
    // in an earlier part would otherwise let BuidaVisioGeneral release the source's technical
    // aspects.
    memset(&desti->AspectesTecnics, 0, sizeof desti->AspectesTecnics);
    // CopiaLlistaOrganismes takes the source first and the target after it, the reverse of the
    // other copies in this chain.
    bool ok = CopiaText4(&desti->summary, &origen->summary) && CopiaText4(&desti->purpose, &origen->purpose) &&
              CopiaPeriodes(&desti->ActualizationDate, &desti->nActualizationDate, origen->ActualizationDate,
                            origen->nActualizationDate) &&
              CopiaPeriodes(&desti->Dates2, &desti->nDates2, origen->Dates2, origen->nDates2) &&
              CopiaMantenimentContingut(&desti->Manteniment, origen->Manteniment) == 0 &&
              CopiaLlistaOrganismes(origen->Organismes, origen->nOrganismes, &desti->Organismes, &desti->nOrganismes) == 0;
    if (ok && origen->nConstraints && origen->CONSTRAINTS) {
        desti->CONSTRAINTS = (RESTRICCIO *)calloc(origen->nConstraints, sizeof(RESTRICCIO));
        if (!desti->CONSTRAINTS) MostraErrorMancaMemoria();
        ok = desti->CONSTRAINTS != nullptr;
        // As in CopiaRestriccio, the step also counts the item whose copy failed. That item was
        // emptied by CopiaRestriccio, so releasing it with the others frees nothing twice.
        for (uint32_t i = 0; ok && i < origen->nConstraints; i++, desti->nConstraints++)
            ok = CopiaRestriccio(&desti->CONSTRAINTS[i], &origen->CONSTRAINTS[i]) == 0;
        // The array was allocated for exactly the items in use, so the maximum is brought down to
        // the count: a source with 3 restrictions and a maximum of 10 gives 3 and 3. Keeping 10
        // would promise room that was not allocated.
        desti->nMaxConstraints = desti->nConstraints;
    }
    if (ok) ok = CopiaAspectesTecnics(&desti->AspectesTecnics, &origen->AspectesTecnics) == 0;
    if (!ok) {
        BuidaVisioGeneral(desti);
        return 1;
    }
    return 0;
}

// Works in two ways. With SRH_NOMES_DEFINICIO it updates the definition fields of a live target
// and leaves its system, resolution, scale and quality alone; otherwise it overwrites the whole
// target, which must then own nothing.
int CopiaSRHCapa(SRH_CAPA *desti, const SRH_CAPA *origen, int flags)
{
    if (flags & SRH_NOMES_DEFINICIO) {
        desti->tipus = origen->tipus;
        memcpy(desti->HorizontalSystemIdentifier, origen->HorizontalSystemIdentifier,
               sizeof desti->HorizontalSystemIdentifier);
        memcpy(desti->unitats, origen->unitats, sizeof desti->unitats);
        memcpy(desti->unitatsY, origen->unitatsY, sizeof desti->unitatsY);
        desti->FactorDistorsio = origen->FactorDistorsio;
        return 0;
    }
    memcpy(desti, origen, sizeof *desti);
    desti->SistemaReferencia = nullptr;
    memset(&desti->qualitat, 0, sizeof desti->qualitat);
    // SRH_SENSE_SISTEMA gives a copy whose SistemaReferencia is null, and that counts as success.
    // The pointer was cleared above, so the copy does not share the source's system.
    if (origen->SistemaReferencia && !(flags & SRH_SENSE_SISTEMA)) {
        desti->SistemaReferencia = (SISTEMA_REFERENCIA *)calloc(1, sizeof(SISTEMA_REFERENCIA));
        if (!desti->SistemaReferencia) {
            MostraErrorMancaMemoria();
            // Nothing needs emptying here: the system pointer is null and the quality is still
            // zeroed.
            return 1;
        }
        if (CopiaSistemaReferencia(desti->SistemaReferencia, origen->SistemaReferencia)) {
            AlliberaSistemaReferencia(desti->SistemaReferencia);
            desti->SistemaReferencia = nullptr;
            return 1;
        }
    }
    // By now the target may own a reference system, so a failure has to empty the whole part and
    // not just the quality.
    if (!CopiaQualitat(&desti->qualitat, &origen->qualitat)) {
        BuidaSRHCapa(desti);
        return 1;
    }
    return 0;
}

// The byte copy briefly leaves the quality pointers shared with the source. CopiaQualitat starts
// by zeroing that part of the target, which takes them out before anything can fail.
int CopiaSRVertical(SR_VERTICAL *desti, const SR_VERTICAL *origen)
{
    memcpy(desti, origen, sizeof *desti);
    return CopiaQualitat(&desti->qualitat, &origen->qualitat) ? 0 : 1;
}

// Does not clean up after itself: on failure the texts already duplicated stay in the target, with
// null in the other places. CopiaSeccioMetadades, which calls it, empties the whole section in
// that case.
int CopiaConfigHTM(CONFIG_HTM *desti, const CONFIG_HTM *origen)
{
    *desti = *origen;
    // The loop variable is a reference to the pointer; with a plain copy of it the target's slots
    // would go on pointing at the source's texts.
    for (char *&f : desti->Fitxer) f = nullptr;
    desti->PlantillaHTM = nullptr;
    bool ok = DuplicaTextMD(&desti->PlantillaHTM, origen->PlantillaHTM);
    for (int i = 0; ok && i < N_IDIOMES_MD; i++) ok = DuplicaTextMD(&desti->Fitxer[i], origen->Fitxer[i]);
    return ok ? 0 : 1;
}

// Same contract as CopiaConfigHTM: the pointers are cleared before the first duplication, and a
// partial result is left for the caller to empty.
int CopiaConfigXML(CONFIG_XML *desti, const CONFIG_XML *origen)
{
    *desti = *origen;
    for (char *&f : desti->Fitxer) f = nullptr;
    desti->PlantillaXML = nullptr;
    bool ok = DuplicaTextMD(&desti->PlantillaXML, origen->PlantillaXML);
    for (int i = 0; ok && i < N_IDIOMES_MD; i++) ok = DuplicaTextMD(&desti->Fitxer[i], origen->Fitxer[i]);
    return ok ? 0 : 1;
}

// Plain values, the language slots among them, come with the byte copy. The language list and the
// organisations are duplicated, while the document settings depend on the flags.
int CopiaSeccioMetadades(SECCIO_METADADES *desti, const SECCIO_METADADES *origen, int flags)
{
    memcpy(desti, origen, sizeof *desti);
    // No text of the source's document settings is left shared, whatever the flags.
    memset(desti->ConfigHTM, 0, sizeof desti->ConfigHTM);
    memset(desti->ConfigXML, 0, sizeof desti->ConfigXML);
    desti->language = nullptr;
    desti->nLanguage = 0;
    desti->Organismes = nullptr;
    desti->nOrganismes = 0;
    bool ok = true;
    // The HTM and XML settings name files on disk, so they are duplicated just for a copy that
    // keeps the source's identifier. Any other copy has them zeroed and does not point at the
    // source's documents.
    if (flags & COPIA_MD_MATEIX_IDENTIFICADOR)
        for (int i = 0; ok && i < N_CONFIG_DOCUMENT; i++)
            ok = CopiaConfigHTM(&desti->ConfigHTM[i], &origen->ConfigHTM[i]) == 0 &&
                 CopiaConfigXML(&desti->ConfigXML[i], &origen->ConfigXML[i]) == 0;
    if (ok) ok = DuplicaArrayMD(&desti->language, origen->language, origen->nLanguage);
    if (ok) desti->nLanguage = origen->language ? origen->nLanguage : 0;
    if (ok)
        ok = CopiaLlistaOrganismes(origen->Organismes, origen->nOrganismes, &desti->Organismes, &desti->nOrganismes) == 0;
    if (!ok) {
        BuidaSeccioMetadades(desti);
        return 1;
    }
    return 0;
}

// The three texts are copied in a chain over a zeroed target, so a failure in the second leaves
// the third empty and AlliberaProcesComanda can release the record as it stands.
int CopiaProcesComanda(PROCES_COMANDA *desti, const PROCES_COMANDA *origen)
{
    memset(desti, 0, sizeof *desti);
    desti->plannedAvailableDateTime = origen->plannedAvailableDateTime;
    if (CopiaText4(&desti->fees, &origen->fees) &&
        CopiaText4(&desti->orderingInstructions, &origen->orderingInstructions) &&
        CopiaText4(&desti->turnaround, &origen->turnaround))
        return 0;
    AlliberaProcesComanda(desti);
    return 1;
}

// Unlike the other copies, this one accepts a target that already holds a record and reuses it,
// allocating one when the pointer is null. A null source returns 0 and leaves the target
// unchanged, so it does not clear an existing medium.
int CopiaMitja(MITJA_DISTRIBUCIO **desti, const MITJA_DISTRIBUCIO *origen)
{
    if (!origen) return 0;
    if (!*desti) {
        *desti = (MITJA_DISTRIBUCIO *)calloc(1, sizeof(MITJA_DISTRIBUCIO));
        if (!*desti) {
            MostraErrorMancaMemoria();
            return 1;
        }
    } else {
        // The old note must go before the copy, since CopiaText4 zeroes the field without
        // releasing it and its texts would be lost.
        AlliberaText4Llengues(&(*desti)->mediumNote);
    }
    (*desti)->name = origen->name;
    (*desti)->volumes = origen->volumes;
    // On failure the record stays in the target with an empty note; it belongs to the owner, for
    // example the transfer option, which releases it.
    return CopiaText4(&(*desti)->mediumNote, &origen->mediumNote) ? 0 : 1;
}

// The initial zeroing also makes MEDIUM null, which tells CopiaMitja to allocate a new record.
// Without it, CopiaMitja would treat a stray value as an existing medium.
int CopiaOpcioTransferencia(OPCIO_TRANSFERENCIA *desti, const OPCIO_TRANSFERENCIA *origen)
{
    memset(desti, 0, sizeof *desti);
    desti->transferSize = origen->transferSize;
    desti->Marca = origen->Marca;
    bool ok = CopiaText4(&desti->unitsOfDistribution, &origen->unitsOfDistribution);
    if (ok && origen->nRecursos && origen->Recursos) {
        desti->Recursos = (RECURS_EN_LINIA *)calloc(origen->nRecursos, sizeof(RECURS_EN_LINIA));
        if (!desti->Recursos) MostraErrorMancaMemoria();
        ok = desti->Recursos != nullptr;
        // CopiaRecursEnLinia takes the source first. The step counts the failed resource too, so
        // the release of the option visits that item as well.
        for (uint32_t i = 0; ok && i < origen->nRecursos; i++, desti->nRecursos++)
            ok = CopiaRecursEnLinia(&origen->Recursos[i], &desti->Recursos[i]) == 0;
    }
    if (ok) ok = CopiaMitja(&desti->MEDIUM, origen->MEDIUM) == 0;
    if (!ok) {
        AlliberaOpcioTransferencia(desti);
        return 1;
    }
    return 0;
}

int CopiaFormatDistribucio(FORMAT_DISTRIBUCIO *desti, const FORMAT_DISTRIBUCIO *origen)
{
    memset(desti, 0, sizeof *desti);
    desti->Marca = origen->Marca;
    if (CopiaText4(&desti->name, &origen->name) && CopiaText4(&desti->specification, &origen->specification) &&
        DuplicaTextMD(&desti->version, origen->version) &&
        DuplicaTextMD(&desti->amendmentNumber, origen->amendmentNumber) &&
        DuplicaTextMD(&desti->fileDecompressionTechnique, origen->fileDecompressionTechnique))
        return 0;
    AlliberaFormatDistribucio(desti);
    return 1;
}

namespace {

// Deep copies a list with the copy function of its item type. On failure the array and the count
// stay in the target for the caller to release, so the function passed in must leave its own
// failed item empty, as the four used here do.
template <class T>
bool CopiaItems(T **desti, uint32_t *n_desti, const T *origen, uint32_t n, int (*copia)(T *, const T *))
{
    *desti = nullptr;
    *n_desti = 0;
    if (!origen || !n) return true;
    *desti = (T *)calloc(n, sizeof(T));
    if (!*desti) {
        MostraErrorMancaMemoria();
        return false;
    }
    // Returning from the body skips the loop step, so the failed item is not counted: when the
    // second of 3 fails, the count is 1. This differs from the loops that test ok, which count it.
    for (uint32_t i = 0; i < n; i++, (*n_desti)++)
        if (copia(&(*desti)[i], &origen[i])) return false;
    return true;
}

} // namespace

// The organisation is copied first and the three lists after it through CopiaItems. The target is
// overwritten without a release, so it must own nothing on entry.
int CopiaDistribuidor(DISTRIBUIDOR *desti, const DISTRIBUIDOR *origen)
{
    memset(desti, 0, sizeof *desti);
    desti->Marca = origen->Marca;
    bool ok = CopiaOrganisme(&origen->organisme, &desti->organisme) == 0;
    // The organisation is embedded in the record, so it is blanked when its copy fails; otherwise
    // AlliberaDistribuidor would go over what the failed copy left there.
    if (!ok) memset(&desti->organisme, 0, sizeof desti->organisme);
    ok = ok &&
         CopiaItems(&desti->ProcessosComanda, &desti->nProcessosComanda, origen->ProcessosComanda,
                    origen->nProcessosComanda, CopiaProcesComanda) &&
         CopiaItems(&desti->TransferOptions, &desti->nTransferOptions, origen->TransferOptions,
                    origen->nTransferOptions, CopiaOpcioTransferencia) &&
         CopiaItems(&desti->Format, &desti->nFormat, origen->Format, origen->nFormat, CopiaFormatDistribucio);
    if (!ok) {
        AlliberaDistribuidor(desti);
        return 1;
    }
    return 0;
}

// The lists held directly by the distribution are independent of those inside each distributor, so
// both levels are copied. Zeroing first leaves lists not yet reached as null with 0 items.
int CopiaDistribucio(INFO_DISTRIBUCIO *desti, const INFO_DISTRIBUCIO *origen)
{
    memset(desti, 0, sizeof *desti);
    bool ok = CopiaItems(&desti->Distributors, &desti->nDistributors, origen->Distributors, origen->nDistributors,
                         CopiaDistribuidor) &&
              CopiaItems(&desti->TransferOptions, &desti->nTransferOptions, origen->TransferOptions,
                         origen->nTransferOptions, CopiaOpcioTransferencia) &&
              CopiaItems(&desti->Format, &desti->nFormat, origen->Format, origen->nFormat, CopiaFormatDistribucio);
    if (!ok) {
        // Only the arrays this copy built are released.
        BuidaDistribucio(desti);
        return 1;
    }
    return 0;
}

// Copies the components slot by slot, keeping their positions, since names and records are paired
// by index. A source without either array has no components, and that is a success.
int CopiaComponentsMetadades(METADADES_CAPA *desti, const METADADES_CAPA *origen)
{
    if (!origen->Components || !origen->NomsComponents) return 0;
    desti->NomsComponents = (char (*)[MIDA_CAMI_MD])calloc(N_COMPONENTS_MD, MIDA_CAMI_MD);
    desti->Components = (METADADES_CAPA *)calloc(N_COMPONENTS_MD, sizeof(METADADES_CAPA));
    if (!desti->NomsComponents || !desti->Components) {
        MostraErrorMancaMemoria();
        // One of the two allocations may have succeeded. Both are freed, which does nothing for a
        // null pointer, and cleared so that the release of the owner does not free them again.
        free(desti->NomsComponents);
        free(desti->Components);
        desti->NomsComponents = nullptr;
        desti->Components = nullptr;
        return 1;
    }
    for (int i = 0; i < N_COMPONENTS_MD; i++) {
        // An empty name marks an unused slot. It stays zeroed from calloc in the copy.
        if (!origen->NomsComponents[i][0]) continue;
        // The flag stops the recursion after one level: components of a component are not copied.
        // As the flag for the same identifier is absent, a component with an identifier receives a
        // newly generated one.
        METADADES_CAPA *c = CopiaMetadades(&origen->Components[i], COPIA_MD_SENSE_COMPONENTS);
        // The finished slots stay in the target. CopiaMetadades answers this failure by releasing
        // the whole record they belong to.
        if (!c) return 1;
        memcpy(desti->NomsComponents[i], origen->NomsComponents[i], MIDA_CAMI_MD);
        desti->Components[i] = *c; // the contents move into the slot
        // Plain free and not AlliberaMetadades: the slot now holds the same pointers, so releasing
        // the contents here would leave it with freed memory.
        free(c);
    }
    return 0;
}

// Builds a new record part by part and returns it for the caller to release with
// AlliberaMetadades. Null means a null source or a failure, and after a failure the partial record
// has already been released. The flags can drop the table, the components or the link to the
// parent, or keep the identifier.
METADADES_CAPA *CopiaMetadades(const METADADES_CAPA *origen, int flags)
{
    if (!origen) return nullptr;
    METADADES_CAPA *md = CreaMetadades();
    if (!md) return nullptr;
    // The new record's own initial parts are replaced by the copies below.
    BuidaMetadades(md, 0);
    // Released by hand because CopiaSeccioMetadades later overwrites this pointer with a byte copy
    // and would not free it.
    free(md->metadades.language);
    md->metadades.language = nullptr;
    bool ok = true;
    memcpy(md->FileIdentifier, origen->FileIdentifier, sizeof md->FileIdentifier);
    ok = DuplicaTextMD(&md->BD_Documental, origen->BD_Documental);
    memcpy(md->Id_BD_Documental, origen->Id_BD_Documental, sizeof md->Id_BD_Documental);
    if (ok && origen->OrigenBDEspacial && origen->OrigenBDEspacial->context) {
        // The source is copied by the module that made it, through the methods it holds.
        const ORIGEN_BD_ESPACIAL *o = origen->OrigenBDEspacial;
        // The holder is allocated just when there are methods to fill it, so a null here can mean
        // two things. The next test separates missing methods from lack of memory.
        ORIGEN_BD_ESPACIAL *c = o->metodes ? (ORIGEN_BD_ESPACIAL *)calloc(1, sizeof *c) : nullptr;
        if (!o->metodes) {
            MostraMissatgeErrorId(486, (long)__LINE__, "copiamd"); // a context without its methods
            ok = false;
        } else if (!c) {
            MostraErrorMancaMemoria();
            ok = false;
        } else if (!(c->context = o->metodes->Copia(o->context))) {
            free(c);
            ok = false;
        } else {
            c->tipus = o->tipus;
            // The method table is shared, not duplicated. ComparaOrigenBDEspacial depends on this:
            // it compares the contents of two contexts when both point at the same table.
            c->metodes = o->metodes;
            AlliberaOrigenBDEspacial(&md->OrigenBDEspacial);
            md->OrigenBDEspacial = c;
        }
    }
    md->hierarchyLevel = origen->hierarchyLevel;
    md->hierarchyLevelName = origen->hierarchyLevelName;
    memcpy(md->MarquesSeccions, origen->MarquesSeccions, sizeof md->MarquesSeccions);
    // A detached copy takes neither the parent reference nor the donor. A linked copy takes both,
    // with the mark of the reference reset to 0.
    if (!(flags & COPIA_MD_DESVINCULA_PARE)) {
        md->parent = origen->parent;
        md->parent.Marca = 0;
        if (ok) ok = CopiaDonant(&md->Donant, origen->Donant) == 0;
    }
    // Each part is emptied again when its copy fails, so the release below frees only this record's own.
    if (ok && CopiaIdentificacio(&md->identificacio, &origen->identificacio)) ok = false;
    if (ok && CopiaVisioGeneral(&md->VisioGeneral, &origen->VisioGeneral)) ok = false;
    // The flags given to this function are not passed on: the SRH copy reads its own SRH_ set, and
    // 0 asks for the full copy with its reference system.
    if (ok && CopiaSRHCapa(&md->SRH, &origen->SRH, 0)) ok = false;
    if (ok && CopiaSRVertical(&md->SRVertical, &origen->SRVertical)) ok = false;
    if (ok && CopiaDescripcioEspacial(&md->DescEspacial, &origen->DescEspacial)) ok = false;
    // Without a descriptor there is no table to copy, and COPIA_MD_SENSE_TAULA skips it on
    // request; either way this is not a failure and the remaining parts are still copied.
    if (ok && !(flags & COPIA_MD_SENSE_TAULA) && origen->taula.descriptor && CopiaBD(&md->taula, &origen->taula)) {
        AlliberaBD(&md->taula); // holds only what its copy made
        ok = false;
    }
    if (ok && CopiaLlinatge(&md->llinatge, &origen->llinatge, flags)) ok = false;
    if (ok && CopiaDistribucio(&md->distribucio, &origen->distribucio)) ok = false;
    if (ok && CopiaSeccioMetadades(&md->metadades, &origen->metadades, flags)) ok = false;
    if (!ok) {
        AlliberaMetadades(md);
        return nullptr;
    }
    if (!(flags & COPIA_MD_MATEIX_IDENTIFICADOR)) {
        std::string nom = md->FileIdentifier;
        // The last 6 characters are cut and the rest is the stem for the new identifier: 20
        // characters leave 14, exactly 6 leave an empty stem, and 5 or fewer are kept whole.
        if (nom.size() >= 6) nom.resize(nom.size() - 6);
        if (!md->FileIdentifier[0]) nom.clear();
        // An empty identifier stays empty; a new one is not invented for a record that had none.
        // The bounded copy keeps the result within the fixed field.
        if (md->FileIdentifier[0])
            CopiaCadenaAcotada(md->FileIdentifier, GeneraFileIdentifier(nom.c_str()), sizeof md->FileIdentifier);
    }
    // Detaching runs after all parts are in place, since it clears the marks in the copied lists.
    // This branch also excludes the components: a detached copy has none, even without
    // COPIA_MD_SENSE_COMPONENTS.
    if (flags & COPIA_MD_DESVINCULA_PARE) {
        DesvinculaMetadadesDelPare(md);
    } else if (!(flags & COPIA_MD_SENSE_COMPONENTS) && CopiaComponentsMetadades(md, origen)) {
        AlliberaMetadades(md);
        return nullptr;
    }
    memcpy(md->FitxerRELPropi, origen->FitxerRELPropi, sizeof md->FitxerRELPropi);
    return md;
}

// ---- Detaching ----

void DesmarcaDescripcioEspacial(DESCRIPCIO_ESPACIAL *desc)
{
    // Just flags and marks change; the described values stay, so the record keeps its data once it
    // is detached.
    desc->FlagEnv = 0;
    desc->MarcaGeographicIdentifier = desc->MarcaDescripcioExtensio = desc->MarcaCentreEscenaNominal = 0;
    for (int32_t i = 0; i < desc->nContentDate; i++) desc->ContentDate[i].marca = 0;
    DesmarcaQualitat(&desc->qualitat);
    desc->MarcaQualitat = 0;
}

// Clears the hierarchy level of the table and, for a DBF, that of each field with the marks of its
// quality. A null table is accepted.
void DesmarcaTaula(BD_TAULA *taula)
{
    if (!taula) return;
    taula->NivellJerarquic = 0;
    // The descriptor is read as a BDXP below, which is valid for the BD_DBF type alone, so other
    // types stop after the table's own level.
    if (taula->TipusBD != BD_DBF || !taula->descriptor) return;
    BDXP *b = (BDXP *)taula->descriptor;
    for (uint32_t i = 0; i < b->ncamps; i++) {
        b->Camp[i].NivellJerarquic = 0;
        DesmarcaQualitat(&b->Camp[i].qualitat);
    }
}

// Turns the record into an independent one in place: the parent reference is emptied and the marks
// and inheritance levels of the parts go to 0. No value is deleted and nothing is released. When a
// part gains a new mark that refers to the parent, it has to be cleared here too.
void DesvinculaMetadadesDelPare(METADADES_CAPA *md)
{
    if (!md) return;
    md->parent.Fitxer[0] = md->parent.FileIdentifier[0] = md->parent.code[0] = md->parent.codeSpace[0] = '\0';
    md->parent.Marca = 0;
    IDENTIFICACIO_MD &id = md->identificacio;
    id.MarcaCode = 0;
    for (uint32_t i = 0; i < id.nAlternateTitle; i++) id.AlternateTitle[i].Marca = 0;
    for (uint32_t i = 0; i < id.nLanguage; i++) id.language[i].Marca = 0;
    for (uint32_t i = 0; i < id.nGraphicOverview; i++) id.GraphicOverview[i].Marca = 0;
    // The array is tested here, so a count without an array is not followed.
    if (id.ParaulesClau)
        for (uint32_t i = 0; i < id.nParaulesClau; i++) id.ParaulesClau[i].Marca = 0;
    id.topicCategory.MarcaTema = id.topicCategory.MarcaParaulesClau = 0;
    for (uint32_t i = 0; i < id.nAggregationInfo; i++) {
        id.AggregationInfo[i].aggregateDataset.Marca = 0;
        id.AggregationInfo[i].EsRelDeSerieOTall = 0;
    }
    VISIO_GENERAL &vg = md->VisioGeneral;
    vg.MarcaObjects = vg.MarcaSummary = vg.MarcaPurpose = vg.MarcaManteniment = 0;
    vg.CreationDate.marca = 0;
    for (int32_t i = 0; i < vg.nActualizationDate; i++) vg.ActualizationDate[i].marca = 0;
    for (int32_t i = 0; i < vg.nDates2; i++) vg.Dates2[i].marca = 0;
    // Organisations record their inheritance as a level, not as a mark, and 0 is the value left in
    // a detached record. The organisations of the metadata section get the same treatment further
    // down.
    for (uint32_t i = 0; i < vg.nOrganismes; i++) vg.Organismes[i].NivellHerencia = 0;
    for (uint32_t i = 0; i < vg.nConstraints; i++) vg.CONSTRAINTS[i].Marca = 0;
    ASPECTES_TECNICS &at = vg.AspectesTecnics;
    at.MarcaRepresentacio = at.MarcaUbicacioAlternativa = at.MarcaBaseAlternativa = 0;
    at.MarcaCiclat = at.MarcaArcSource = 0;
    md->SRH.MarcaDefinicio = md->SRH.MarcaResolucio = md->SRH.MarcaEscala = md->SRH.MarcaQualitat = 0;
    // Quality has marks of its own inside, apart from the MarcaQualitat of the part that holds it,
    // so both have to be cleared.
    DesmarcaQualitat(&md->SRH.qualitat);
    md->SRVertical.Marca = md->SRVertical.MarcaQualitat = 0;
    DesmarcaQualitat(&md->SRVertical.qualitat);
    DesmarcaDescripcioEspacial(&md->DescEspacial);
    DesmarcaTaula(&md->taula);
    for (uint32_t i = 0; i < md->metadades.nLanguage; i++) md->metadades.language[i].Marca = 0;
    md->metadades.MarcaIdiomes = 0;
    md->metadades.dateStamp.marca = 0;
    for (uint32_t i = 0; i < md->metadades.nOrganismes; i++) md->metadades.Organismes[i].NivellHerencia = 0;
    DesmarcaLlinatge(&md->llinatge);
    INFO_DISTRIBUCIO &d = md->distribucio;
    for (uint32_t i = 0; i < d.nDistributors; i++) d.Distributors[i].Marca = 0;
    for (uint32_t i = 0; i < d.nTransferOptions; i++) d.TransferOptions[i].Marca = 0;
    for (uint32_t i = 0; i < d.nFormat; i++) d.Format[i].Marca = 0;
}

// ---- Comparisons ----

int ComparaText4LlenguesOpcional(const TEXT_4_LLENGUES *a, const TEXT_4_LLENGUES *b)
{
    // Two absent texts are equal. An absent one differs from a present one, even if the latter is
    // empty in its four languages.
    if (!a || !b) return a != b;
    return ComparaText4Llengues(a, b);
}

int ComparaOrigenBDEspacial(const ORIGEN_BD_ESPACIAL *a, const ORIGEN_BD_ESPACIAL *b)
{
    if (!a || !b) return a != b;
    if (a->tipus != b->tipus) return 1;
    // A context can be read just by the module that made it, so both sides must share one method
    // table before Compara is called. Any non-zero answer becomes 1.
    if (a->context && b->context && a->metodes && a->metodes == b->metodes)
        return a->metodes->Compara(a->context, b->context) ? 1 : 0;
    // Contexts that no module compares are equal only when they are one.
    return a->context != b->context;
}

int ComparaDonant(const DONANT_METADADES *a, const DONANT_METADADES *b)
{
    if (!a || !b) return a != b;
    // The name is compared letter by letter, without the FitxerDiferent test, so two spellings of
    // one file count as different donors.
    return strcmp(a->NomFitxer, b->NomFitxer) || a->tipus != b->tipus;
}

namespace {

// The mark takes part, so two references to the same dataset differ when their marks do.
int ReferenciaDiferent(const REFERENCIA_CONJUNT_DADES &a, const REFERENCIA_CONJUNT_DADES &b)
{
    return strcmp(a.Fitxer, b.Fitxer) || strcmp(a.FileIdentifier, b.FileIdentifier) || strcmp(a.code, b.code) ||
           strcmp(a.codeSpace, b.codeSpace) || a.Marca != b.Marca;
}

int ParaulaClauDiferent(const PARAULA_CLAU_TESAURE &a, const PARAULA_CLAU_TESAURE &b)
{
    for (int i = 0; i < 4; i++)
        if (strcmp(a.keyword[i], b.keyword[i])) return 1;
    return a.keyword_type != b.keyword_type || strcmp(a.Concepte, b.Concepte) || a.Origen != b.Origen ||
           a.keyword_id != b.keyword_id || a.Marca != b.Marca;
}

} // namespace

// Returns 1 at the first difference. Lists are compared by position, so the same items in another
// order are different, and each count is checked before its loop so that the index is valid on
// both sides.
int ComparaIdentificacio(const IDENTIFICACIO_MD *a, const IDENTIFICACIO_MD *b, int flags)
{
    if (strcmp(a->code, b->code) || strcmp(a->codeSpace, b->codeSpace) || a->MarcaCode != b->MarcaCode) return 1;
    for (int i = 0; i < N_IDIOMES_MD; i++)
        if (strcmp(a->DatasetTitle[i], b->DatasetTitle[i])) return 1;
    if (a->TitolDeBDDocumental != b->TitolDeBDDocumental || a->nAlternateTitle != b->nAlternateTitle) return 1;
    for (uint32_t i = 0; i < a->nAlternateTitle; i++) {
        const TITOL_ALTERNATIU &x = a->AlternateTitle[i], &y = b->AlternateTitle[i];
        if (strcmp(x.text, y.text) || x.DeBDDocumental != y.DeBDDocumental || x.Marca != y.Marca) return 1;
    }
    if (a->nLanguage != b->nLanguage) return 1;
    for (uint32_t i = 0; i < a->nLanguage; i++)
        if (strcmp(a->language[i].codi, b->language[i].codi) || a->language[i].Marca != b->language[i].Marca) return 1;
    if (a->nGraphicOverview != b->nGraphicOverview) return 1;
    // File name, type and descriptions decide; the mark of a graphic overview is not compared,
    // unlike those of the titles and languages above.
    for (uint32_t i = 0; i < a->nGraphicOverview; i++) {
        const GRAPHIC_OVERVIEW &x = a->GraphicOverview[i], &y = b->GraphicOverview[i];
        if (strcmp(x.fileName, y.fileName) || strcmp(x.fileType, y.fileType)) return 1;
        for (int l = 0; l < N_IDIOMES_MD; l++)
            if (strcmp(x.fileDescription[l], y.fileDescription[l])) return 1;
    }
    if (a->topicCategory.bits != b->topicCategory.bits) return 1;
    if (a->nParaulesClau != b->nParaulesClau) return 1;
    for (uint32_t i = 0; i < a->nParaulesClau; i++)
        if (ParaulaClauDiferent(a->ParaulesClau[i], b->ParaulesClau[i])) return 1;
    if (!(flags & COMPARA_MD_SENSE_TAULA_PARAULES_CLAU_1) &&
        ComparaTaulaParaulesClau(&a->TaulaParaulesClau1, &b->TaulaParaulesClau1, 5))
        return 1;
    // The second table is compared when both sides have it loaded. If one bd is null the tables
    // are passed over and do not make the records different, whereas the first table is compared
    // unless its flag says otherwise.
    if (a->TaulaParaulesClau2.bd && b->TaulaParaulesClau2.bd && !(flags & COMPARA_MD_SENSE_TAULA_PARAULES_CLAU_2) &&
        ComparaTaulaParaulesClau(&a->TaulaParaulesClau2, &b->TaulaParaulesClau2, 8))
        return 1;
    if (a->nAggregationInfo != b->nAggregationInfo) return 1;
    for (uint32_t i = 0; i < a->nAggregationInfo; i++) {
        const AGGREGATION_INFO &x = a->AggregationInfo[i], &y = b->AggregationInfo[i];
        if (ReferenciaDiferent(x.aggregateDataset, y.aggregateDataset) || x.associationType != y.associationType ||
            x.EsRelDeSerieOTall != y.EsRelDeSerieOTall ||
            strcmp(x.aggregateDataSetIdEntitat, y.aggregateDataSetIdEntitat) || x.initiativeType != y.initiativeType)
            return 1;
    }
    return 0;
}

int ComparaMantenimentContingut(const MANTENIMENT_CONTINGUT *a, const MANTENIMENT_CONTINGUT *b)
{
    if (!a || !b) return a != b;
    if (a->ContentMaintenanceCode != b->ContentMaintenanceCode) return 1;
    const DURADA *x = a->ContentMaintenancePeriode, *y = b->ContentMaintenancePeriode;
    // With one period missing the pointers differ and the answer is 1. With both missing the
    // comparison goes on to the texts.
    if (!x || !y) {
        if (x != y) return 1;
    } else if (x->anys != y->anys || x->mesos != y->mesos || x->dies != y->dies || x->hores != y->hores ||
               x->minuts != y->minuts || Dif(x->segons, y->segons)) {
        return 1;
    }
    return ComparaText4Llengues(&a->ContentMaintenance, &b->ContentMaintenance);
}

// COMPARA_MD_SENSE_MARQUES leaves the mark out, so an inherited restriction and an own one with
// the same content can be equal.
int ComparaRestriccio(const RESTRICCIO *a, const RESTRICCIO *b, int flags)
{
    if (!(flags & COMPARA_MD_SENSE_MARQUES) && a->Marca != b->Marca) return 1;
    if (a->nTexts != b->nTexts) return 1;
    for (uint32_t i = 0; i < a->nTexts; i++)
        if (ComparaText4Llengues(&a->Texts[i], &b->Texts[i])) return 1;
    if (a->tipusConstraints != b->tipusConstraints) return 1;
    // The types are equal at this point, so testing one side is enough. Other types have no legal
    // block to compare.
    if (a->tipusConstraints != TIPUS_RESTRICCIO_LEGAL) return 0;
    const RESTRICCIO_LEGAL *x = a->Legal, *y = b->Legal;
    if (!x || !y) return x != y;
    if (x->accessConstraints != y->accessConstraints || x->useConstraints != y->useConstraints ||
        x->nOtherConstraints != y->nOtherConstraints)
        return 1;
    for (uint32_t i = 0; i < x->nOtherConstraints; i++)
        if (ComparaText4Llengues(&x->otherConstraints[i], &y->otherConstraints[i])) return 1;
    return 0;
}

// Real numbers go through Dif and not !=. The count of Ciclat closes the chain because the loop
// below indexes both arrays with it.
int ComparaAspectesTecnics(const ASPECTES_TECNICS *a, const ASPECTES_TECNICS *b)
{
    if (a->representacio != b->representacio || a->MarcaRepresentacio != b->MarcaRepresentacio ||
        Dif(a->MidaUsuari, b->MidaUsuari) || a->FlagMidaUsuari != b->FlagMidaUsuari ||
        ComparaText4Llengues(&a->DescMidaUsuari, &b->DescMidaUsuari) ||
        TextsDiferents(a->UbicacioAlternativa, b->UbicacioAlternativa) ||
        a->MarcaUbicacioAlternativa != b->MarcaUbicacioAlternativa ||
        TextsDiferents(a->BaseAlternativa, b->BaseAlternativa) || a->MarcaBaseAlternativa != b->MarcaBaseAlternativa ||
        a->columns != b->columns || a->rows != b->rows || Dif(a->AmpladaCella, b->AmpladaCella) ||
        Dif(a->AlcadaCella, b->AlcadaCella) || Dif(a->ResolucioEscanneig_DPI, b->ResolucioEscanneig_DPI) ||
        Dif(a->ResolucioEscanneig_Y_DPI, b->ResolucioEscanneig_Y_DPI) || a->nCiclat != b->nCiclat)
        return 1;
    // These entries and ArcSource are file names, so two spellings of one file are equal here,
    // while the alternative location and base are compared as plain texts.
    for (uint32_t i = 0; i < a->nCiclat; i++)
        if (FitxerDiferent(a->Ciclat[i], b->Ciclat[i])) return 1;
    if (a->MarcaCiclat != b->MarcaCiclat || FitxerDiferent(a->ArcSource, b->ArcSource) ||
        a->MarcaArcSource != b->MarcaArcSource || a->QualitatJPEG != b->QualitatJPEG ||
        ComparaText4Llengues(&a->comentari, &b->comentari))
        return 1;
    return ComparaInfoPlataformaInstrument(a->PlataformaInstrument, b->PlataformaInstrument);
}

// Gathers the result of each part's own comparison. The number of restrictions is checked before
// the loop, and they are compared with their marks, since the flags passed are 0.
int ComparaVisioGeneral(const VISIO_GENERAL *a, const VISIO_GENERAL *b)
{
    if (a->objects != b->objects || a->MarcaObjects != b->MarcaObjects ||
        ComparaText4Llengues(&a->summary, &b->summary) || a->MarcaSummary != b->MarcaSummary ||
        ComparaText4Llengues(&a->purpose, &b->purpose) || a->MarcaPurpose != b->MarcaPurpose ||
        ComparaPeriodes(&a->CreationDate, &b->CreationDate) ||
        PeriodesDiferents(a->nActualizationDate, a->ActualizationDate, b->nActualizationDate, b->ActualizationDate) ||
        ComparaMantenimentContingut(a->Manteniment, b->Manteniment) || a->MarcaManteniment != b->MarcaManteniment ||
        ComparaLlistaOrganismes(a->Organismes, a->nOrganismes, b->Organismes, b->nOrganismes, 0) ||
        a->CoverageContentType != b->CoverageContentType || a->nConstraints != b->nConstraints)
        return 1;
    for (uint32_t i = 0; i < a->nConstraints; i++)
        if (ComparaRestriccio(&a->CONSTRAINTS[i], &b->CONSTRAINTS[i], 0)) return 1;
    return ComparaAspectesTecnics(&a->AspectesTecnics, &b->AspectesTecnics);
}

// The flags are the SRH_ ones of CopiaSRHCapa. The cheap fields come first, so the full comparison
// of the reference systems is reached just when type and identifier agree.
int ComparaSRHCapa(const SRH_CAPA *a, const SRH_CAPA *b, int flags)
{
    if (a->tipus != b->tipus || strcmp(a->HorizontalSystemIdentifier, b->HorizontalSystemIdentifier)) return 1;
    if (!(flags & (SRH_NOMES_DEFINICIO | SRH_SENSE_SISTEMA))) {
        // When both pointers are null the test inside fails and the comparison goes on; when one
        // is null the answer is 1. SonDiferentsSistemesReferencia therefore gets two real systems.
        if (!a->SistemaReferencia || !b->SistemaReferencia) {
            if (a->SistemaReferencia != b->SistemaReferencia) return 1;
        } else if (SonDiferentsSistemesReferencia(a->SistemaReferencia, b->SistemaReferencia)) {
            return 1;
        }
    }
    if (strcmp(a->unitats, b->unitats) || strcmp(a->unitatsY, b->unitatsY) ||
        Dif(a->FactorDistorsio, b->FactorDistorsio))
        return 1;
    // The fields compared so far are the ones CopiaSRHCapa copies with this same flag. A field
    // added to one of the two functions belongs in the other as well.
    if (flags & SRH_NOMES_DEFINICIO) return 0;
    return a->MarcaDefinicio != b->MarcaDefinicio || Dif(a->resolution, b->resolution) ||
           Dif(a->ResolutionY, b->ResolutionY) || strcmp(a->ResolutionUnits, b->ResolutionUnits) ||
           a->MarcaResolucio != b->MarcaResolucio || a->EquivalentScaleDenominator != b->EquivalentScaleDenominator ||
           a->MarcaEscala != b->MarcaEscala || QualitatsDiferents(a->qualitat, b->qualitat) ||
           a->MarcaQualitat != b->MarcaQualitat;
}

int ComparaSRVertical(const SR_VERTICAL *a, const SR_VERTICAL *b)
{
    return strcmp(a->unitats, b->unitats) || a->Marca != b->Marca || QualitatsDiferents(a->qualitat, b->qualitat) ||
           a->MarcaQualitat != b->MarcaQualitat;
}

int ComparaProcesComanda(const PROCES_COMANDA *a, const PROCES_COMANDA *b)
{
    return ComparaText4Llengues(&a->fees, &b->fees) ||
           ComparaText4Llengues(&a->orderingInstructions, &b->orderingInstructions) ||
           ComparaText4Llengues(&a->turnaround, &b->turnaround) ||
           DifereixenDataHora(&a->plannedAvailableDateTime, &b->plannedAvailableDateTime);
}

int ComparaOpcioTransferencia(const OPCIO_TRANSFERENCIA *a, const OPCIO_TRANSFERENCIA *b)
{
    if (ComparaText4Llengues(&a->unitsOfDistribution, &b->unitsOfDistribution)) return 1;
    // Sizes within 25 epsilons of zero count as zero.
    const double zero = 25 * DBL_EPSILON;
    bool za = std::fabs(a->transferSize) <= zero, zb = std::fabs(b->transferSize) <= zero;
    // Dif is applied when neither size is zero; two zeros are equal without it, whatever their
    // tiny remainders.
    if (za != zb || (!za && Dif(a->transferSize, b->transferSize))) return 1;
    if (a->nRecursos != b->nRecursos) return 1;
    for (uint32_t i = 0; i < a->nRecursos; i++)
        if (ComparaRecursEnLinia(&a->Recursos[i], &b->Recursos[i])) return 1;
    const MITJA_DISTRIBUCIO *x = a->MEDIUM, *y = b->MEDIUM;
    if (!x || !y) return x != y;
    return x->name != y->name || x->volumes != y->volumes || ComparaText4Llengues(&x->mediumNote, &y->mediumNote);
}

int ComparaFormatDistribucio(const FORMAT_DISTRIBUCIO *a, const FORMAT_DISTRIBUCIO *b)
{
    return ComparaText4Llengues(&a->name, &b->name) || ComparaText4Llengues(&a->specification, &b->specification) ||
           TextsDiferents(a->version, b->version) || TextsDiferents(a->amendmentNumber, b->amendmentNumber) ||
           TextsDiferents(a->fileDecompressionTechnique, b->fileDecompressionTechnique);
}

// The mark is looked at last and is skipped with COMPARA_MD_SENSE_MARQUES. The three counts are
// checked first because the loops index both sides with the count of a.
int ComparaDistribuidor(const DISTRIBUIDOR *a, const DISTRIBUIDOR *b, int flags)
{
    if (ComparaOrganisme(&a->organisme, &b->organisme, 0) || a->nProcessosComanda != b->nProcessosComanda ||
        a->nTransferOptions != b->nTransferOptions || a->nFormat != b->nFormat)
        return 1;
    for (uint32_t i = 0; i < a->nProcessosComanda; i++)
        if (ComparaProcesComanda(&a->ProcessosComanda[i], &b->ProcessosComanda[i])) return 1;
    for (uint32_t i = 0; i < a->nTransferOptions; i++)
        if (ComparaOpcioTransferencia(&a->TransferOptions[i], &b->TransferOptions[i])) return 1;
    for (uint32_t i = 0; i < a->nFormat; i++)
        if (ComparaFormatDistribucio(&a->Format[i], &b->Format[i])) return 1;
    return !(flags & COMPARA_MD_SENSE_MARQUES) && a->Marca != b->Marca;
}

// The flags reach the distributors alone; the comparisons of transfer options and formats take
// none and do not look at marks. Lists are matched by position, so a changed order is a
// difference.
int ComparaDistribucio(const INFO_DISTRIBUCIO *a, const INFO_DISTRIBUCIO *b, int flags)
{
    if (a->nDistributors != b->nDistributors || a->nTransferOptions != b->nTransferOptions ||
        a->nFormat != b->nFormat)
        return 1;
    for (uint32_t i = 0; i < a->nDistributors; i++)
        if (ComparaDistribuidor(&a->Distributors[i], &b->Distributors[i], flags)) return 1;
    for (uint32_t i = 0; i < a->nTransferOptions; i++)
        if (ComparaOpcioTransferencia(&a->TransferOptions[i], &b->TransferOptions[i])) return 1;
    for (uint32_t i = 0; i < a->nFormat; i++)
        if (ComparaFormatDistribucio(&a->Format[i], &b->Format[i])) return 1;
    return 0;
}

// Strict by default: codes, names and the four slot indexes must all agree. With
// COMPARA_MD_IDIOMES_LAXES just the codes are looked at, and a conflict between two used slots is
// needed for a difference.
int ComparaIdiomesMetadades(const IDIOMES_METADADES *a, const IDIOMES_METADADES *b, int flags)
{
    if (!(flags & COMPARA_MD_IDIOMES_LAXES)) {
        for (int i = 0; i < N_IDIOMES_MD; i++)
            if (strcmp(a->idioma[i].codi, b->idioma[i].codi) || strcmp(a->idioma[i].nom, b->idioma[i].nom)) return 1;
        return a->slot_catala != b->slot_catala || a->slot_castella != b->slot_castella ||
               a->slot_angles != b->slot_angles || a->slot_altre != b->slot_altre;
    }
    for (int i = 0; i < N_IDIOMES_MD; i++) {
        // A slot empty on one side conflicts with nothing: "cat" against an empty code passes.
        if (!a->idioma[i].codi[0] || !b->idioma[i].codi[0]) continue;
        if (strcmp(a->idioma[i].codi, b->idioma[i].codi) == 0) continue;
        // Two different codes are accepted when both records use this position for slot_altre:
        // "fra" against "deu" then passes. If it is so in one record alone, the answer is 1.
        if (a->slot_altre == i && b->slot_altre == i) continue;
        return 1;
    }
    return 0;
}

// Compares the HTM settings, the XML settings, the language list and the rest in that order.
// Templates and output files go through FitxerDiferent, so another spelling of the same path is no
// difference, but null against an empty name is.
int ComparaSeccioMetadades(const SECCIO_METADADES *a, const SECCIO_METADADES *b)
{
    for (int i = 0; i < N_CONFIG_DOCUMENT; i++) {
        const CONFIG_HTM &x = a->ConfigHTM[i], &y = b->ConfigHTM[i];
        if (x.MostrarBuidesHTM != y.MostrarBuidesHTM || FitxerDiferent(x.PlantillaHTM, y.PlantillaHTM) ||
            x.ActualitzarFitxerHTM != y.ActualitzarFitxerHTM)
            return 1;
        for (int l = 0; l < N_IDIOMES_MD; l++)
            if (FitxerDiferent(x.Fitxer[l], y.Fitxer[l])) return 1;
    }
    for (int i = 0; i < N_CONFIG_DOCUMENT; i++) {
        const CONFIG_XML &x = a->ConfigXML[i], &y = b->ConfigXML[i];
        if (FitxerDiferent(x.PlantillaXML, y.PlantillaXML) || x.ActualitzarFitxerXML != y.ActualitzarFitxerXML)
            return 1;
        for (int l = 0; l < N_IDIOMES_MD; l++)
            if (FitxerDiferent(x.Fitxer[l], y.Fitxer[l])) return 1;
    }
    if (a->nLanguage != b->nLanguage) return 1;
    for (uint32_t i = 0; i < a->nLanguage; i++)
        if (strcmp(a->language[i].codi, b->language[i].codi) || a->language[i].Marca != b->language[i].Marca) return 1;
    // The language slots are compared strictly here, names and indexes included, as the flags are
    // 0.
    return ComparaIdiomesMetadades(&a->idiomes, &b->idiomes, 0) || ComparaPeriodes(&a->dateStamp, &b->dateStamp) ||
           ComparaLlistaOrganismes(a->Organismes, a->nOrganismes, b->Organismes, b->nOrganismes, 0);
}

// Answers 0 for equal and 1 for different, stopping at the first difference. Identifiers, codes
// and short texts go first and the costly parts, such as the table and the lineage, last. The
// component records are not compared.
int ComparaMetadades(const METADADES_CAPA *a, const METADADES_CAPA *b, int flags)
{
    if (!a || !b) return a != b;
    if (strcmp(a->FileIdentifier, b->FileIdentifier) || TextsDiferents(a->BD_Documental, b->BD_Documental) ||
        strcmp(a->Id_BD_Documental, b->Id_BD_Documental) ||
        ComparaOrigenBDEspacial(a->OrigenBDEspacial, b->OrigenBDEspacial) || a->hierarchyLevel != b->hierarchyLevel ||
        a->hierarchyLevelName != b->hierarchyLevelName || ComparaDonant(a->Donant, b->Donant) ||
        ReferenciaDiferent(a->parent, b->parent))
        return 1;
    if (ComparaIdentificacio(&a->identificacio, &b->identificacio, flags) ||
        ComparaVisioGeneral(&a->VisioGeneral, &b->VisioGeneral) || ComparaSRHCapa(&a->SRH, &b->SRH, flags) ||
        ComparaSRVertical(&a->SRVertical, &b->SRVertical) ||
        ComparaDescripcioEspacial(&a->DescEspacial, &b->DescEspacial))
        return 1;
    // Two records without a table are equal in this part and go on; a table on one side alone is a
    // difference. ComparaBD is thus called with two descriptors present.
    if (!a->taula.descriptor || !b->taula.descriptor) {
        if (a->taula.descriptor != b->taula.descriptor) return 1;
    } else if (ComparaBD(&a->taula, &b->taula, 0)) {
        return 1;
    }
    // The table and lineage comparisons run with flags 0, so the caller's flags have no effect on
    // them; of these last parts the distribution alone receives them.
    return ComparaLlinatge(&a->llinatge, &b->llinatge, 0) || ComparaDistribucio(&a->distribucio, &b->distribucio, flags) ||
           ComparaSeccioMetadades(&a->metadades, &b->metadades);
}
