// Level-2 metadata parts: keyword tables and the platform/instrument comparison.
#include "metadata/md_niv2.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "dbf/CapcaDBF.h"
#include "general/cadenes.h"
#include "general/numeric.h"
#include "metadata/md_niv2_plataforma.h"
#include "metadata/metadades.h"

// A keyword table holds a structure (bd) and one flat block of nRegistres records of LongRegistre
// bytes, and releasing, copying and comparing handle both together. The copy duplicates them, so
// the two tables are released separately, and it calls the release to undo a half-made copy. The
// platform comparison goes from absent parts to names and codes, then numbers, then reference
// systems and source labels, stopping at the first difference. The Compara functions return 0 for
// equal, whereas DoublesMD returns true for a match.
void AlliberaTaulaParaulesClau(TAULA_PARAULES_CLAU *t)
{
    if (!t) return;
    if (t->bd) AlliberaBDXP(t->bd);
    free(t->registres);
    // Null pointers and a zero count make a second release of the same table harmless.
    memset(t, 0, sizeof *t);
}

int CopiaTaulaParaulesClau(TAULA_PARAULES_CLAU *desti, const TAULA_PARAULES_CLAU *origen)
{
    // What desti held is overwritten, not released, so the caller must release it beforehand.
    // desti must not be origen, whose contents this would wipe.
    memset(desti, 0, sizeof *desti);
    memcpy(desti->configuracio, origen->configuracio, sizeof desti->configuracio);
    desti->LongRegistre = origen->LongRegistre;
    if (origen->bd) {
        desti->bd = (BDXP *)calloc(1, sizeof(BDXP));
        if (!desti->bd || CopiaBDXP(desti->bd, origen->bd)) {
            if (!desti->bd) MostraErrorMancaMemoria();
            // When the calloc failed this frees null, which does nothing; otherwise it drops the
            // block that CopiaBDXP could not fill.
            free(desti->bd);
            desti->bd = nullptr;
            return 1;
        }
    }
    // The product is taken in size_t, so 3 records of 40 bytes give 120. With no block or a zero
    // size nRegistres stays 0 from the memset, and the copy never counts records it does not hold.
    size_t mida = size_t(origen->nRegistres) * origen->LongRegistre;
    if (origen->registres && mida) {
        desti->registres = (char *)malloc(mida);
        if (!desti->registres) {
            MostraErrorMancaMemoria();
            AlliberaTaulaParaulesClau(desti);
            return 1;
        }
        memcpy(desti->registres, origen->registres, mida);
        desti->nRegistres = origen->nRegistres;
    }
    return 0;
}

int ComparaTaulaParaulesClau(const TAULA_PARAULES_CLAU *a, const TAULA_PARAULES_CLAU *b, int n_configuracio)
{
    if (!a->bd || !b->bd) {
        // At least one side is null here, so the pointers are equal only when neither table has a
        // structure.
        if (a->bd != b->bd) return 1;
    } else if (ComparaBDXP(a->bd, b->bd, COMPARA_BDXP_ESTRUCTURA)) {
        return 1;
    }
    // Has to come before the memcmp below, which applies the size worked out from a to both
    // blocks.
    if (a->LongRegistre != b->LongRegistre || a->nRegistres != b->nRegistres) return 1;
    size_t mida = size_t(a->nRegistres) * a->LongRegistre;
    // With a size of 0 the pointers are not looked at, so a null block equals an empty one.
    if (mida && (!a->registres || !b->registres || memcmp(a->registres, b->registres, mida))) return 1;
    // n_configuracio must not exceed the words in configuracio; nothing here checks it.
    return memcmp(a->configuracio, b->configuracio, sizeof(int32_t) * size_t(n_configuracio)) != 0;
}

namespace {

int ComparaSRHPosicio(const SRH_POSICIO &a, const SRH_POSICIO &b)
{
    return a.tipus != b.tipus || strcmp(a.HorizontalSystemIdentifier, b.HorizontalSystemIdentifier) ||
           strcmp(a.unitats, b.unitats);
}

bool DoublesMD(const double *a, const double *b, int n)
{
    for (int i = 0; i < n; i++)
        if (DifereixenDoublesSimple(a[i], b[i])) return false;
    return true;
}

} // namespace

namespace {

// A name blank or still the record constructor's "STB#" default.
bool NomBuitMD(const char *t) { return EsCadenaBuida(t) || !_strnicmp(t, "STB#", 4); }

bool RealsNoDefinitsMD(const double *v, int n)
{
    for (int i = 0; i < n; i++)
        if (!EsValorNoDefinitMD(v[i])) return false;
    return true;
}

// Reference systems and source labels are not examined, so a part holding only those still counts
// as empty.
bool EsInfoPlataformaBuidaMD(const INFO_PLATAFORMA_INSTRUMENT *p)
{
    return NomBuitMD(p->MissionName) && NomBuitMD(p->PlatformFullName) && NomBuitMD(p->PlatformShortName) &&
           EsCadenaBuida(p->PlatformSerialIdentifier) && NomBuitMD(p->InstrumentFullName) &&
           NomBuitMD(p->InstrumentShortName) && !p->TipusEscena[0] && EsCadenaBuida(p->PathNumber) &&
           EsCadenaBuida(p->RowNumber) && EsCadenaBuida(p->FinalRowNumber) && !p->RowNumberIsApprox &&
           RealsNoDefinitsMD(p->InstrumentPosition, 3) && RealsNoDefinitsMD(p->InstrumentAttitude_deg, 3) &&
           RealsNoDefinitsMD(&p->FocalLength_mm, 1) && RealsNoDefinitsMD(p->LocalPrincipalPointOfSymmetry, 2);
}

} // namespace

int ComparaInfoPlataformaInstrument(const INFO_PLATAFORMA_INSTRUMENT *a, const INFO_PLATAFORMA_INSTRUMENT *b)
{
    if (!a && !b) return 0;
    // A part that holds nothing (a section whose values are all absent or undefined, which the writer
    // leaves out) equals no part at all.
    if (!a || !b) return EsInfoPlataformaBuidaMD(a ? a : b) ? 0 : 1;
    // Names and the serial identifier ignore case; scene type, path and row numbers must match
    // exactly.
    if (_stricmp(a->MissionName, b->MissionName) || _stricmp(a->PlatformFullName, b->PlatformFullName) ||
        _stricmp(a->PlatformShortName, b->PlatformShortName) ||
        _stricmp(a->PlatformSerialIdentifier, b->PlatformSerialIdentifier) ||
        _stricmp(a->InstrumentFullName, b->InstrumentFullName) ||
        _stricmp(a->InstrumentShortName, b->InstrumentShortName) || strcmp(a->TipusEscena, b->TipusEscena) ||
        strcmp(a->PathNumber, b->PathNumber) || strcmp(a->RowNumber, b->RowNumber) ||
        strcmp(a->FinalRowNumber, b->FinalRowNumber) || a->RowNumberIsApprox != b->RowNumberIsApprox)
        return 1;
    // A single double goes in by address as an array of one.
    if (!DoublesMD(a->InstrumentPosition, b->InstrumentPosition, 3) ||
        !DoublesMD(a->InstrumentAttitude_deg, b->InstrumentAttitude_deg, 3) ||
        !DoublesMD(&a->FocalLength_mm, &b->FocalLength_mm, 1) ||
        !DoublesMD(a->LocalPrincipalPointOfSymmetry, b->LocalPrincipalPointOfSymmetry, 2))
        return 1;
    return ComparaSRHPosicio(a->SRHInstrumentPosition, b->SRHInstrumentPosition) ||
           ComparaSRHPosicio(a->SRHLocalPrincipalPointOfSymmetry, b->SRHLocalPrincipalPointOfSymmetry) ||
           ComparaEtiquetaSTB(&a->font_InstrumentPosition, &b->font_InstrumentPosition) ||
           ComparaEtiquetaSTB(&a->font_InstrumentAttitude_deg, &b->font_InstrumentAttitude_deg) ||
           ComparaEtiquetaSTB(&a->font_FocalLength_mm, &b->font_FocalLength_mm) ||
           ComparaEtiquetaSTB(&a->font_LocalPrincipalPointOfSymmetry, &b->font_LocalPrincipalPointOfSymmetry);
}
