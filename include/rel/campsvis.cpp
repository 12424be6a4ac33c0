// Visible fields and table grid layout (module "odbc_dbf").
#include "rel/campsvis.h"

#include <cstdio>
#include <cstring>

#include <windows.h>

#include "general/winsis.h"

int32_t AmpladaGraellaTaula = 0;
int32_t AlcadaFinestraTaula = 0;
int8_t NLiniesCapcaleraTaula = 0;
int16_t PrimerNumeroRegistreTaula = 0;

namespace {

// Null for a table that is not a DBF, has no fields or has no field i. The result points into the
// table's own description.
const CAMP_BDXP *CampDBFCampsvis(const BD_TAULA *bd, uint32_t i)
{
    const BDXP *b = bd && bd->TipusBD == BD_DBF ? (const BDXP *)bd->descriptor : nullptr;
    return b && b->Camp && i < b->ncamps ? &b->Camp[i] : nullptr;
}

// The handle is of a known kind with a descriptor.
bool Desempaqueta(const BD_TAULA *bd)
{
    BDXP *b = nullptr;
    void *d = nullptr, *g = nullptr;
    return bd && DonaDescriptorsBD(bd, &b, &d, &g) && bd->descriptor;
}

// Windows versions whose column widths are used unscaled; a code outside the list gets the screen
// factor.
bool VersioSenseEscala()
{
    DWORD plataforma = 0, codi = 0;
    DonaVersioWindows(&plataforma, &codi);
    switch (codi) {
    case VERSIO_WINDOWS_95: case VERSIO_WINDOWS_98: case VERSIO_WINDOWS_ME: case VERSIO_WINDOWS_NT4:
    case VERSIO_WINDOWS_2000: case VERSIO_WINDOWS_XP: case VERSIO_WINDOWS_2003: return true;
    default: return false;
    }
}

} // namespace

// A null handle or an unknown kind of table counts as visible. A DBF field must also have a type
// the system can show and a name that does not start with '_'; bands and ODBC fields are judged by
// their visible state alone.
int EsCampVisibleBD(const BD_TAULA *bd, uint32_t i)
{
    if (!bd) return 1;
    switch (bd->TipusBD) {
    case BD_DBF: {
        const CAMP_BDXP *c = CampDBFCampsvis(bd, i);
        if (!c) return 0; // a field that does not exist is not shown
        return EsTipusCampDBF(c->tipus) && c->visible != CAMP_AMAGAT && c->visible != CAMP_AMB_TAULES_ASSOCIADES &&
                       c->NomCamp[0] != '_'
                   ? 1
                   : 0;
    }
    case BD_BANDES:
    case BD_ODBC: {
        uint8_t v = DonaVisibleCampBD(bd, i);
        return v != CAMP_AMAGAT && v != CAMP_AMB_TAULES_ASSOCIADES ? 1 : 0;
    }
    default: return 1;
    }
}

// Only a DBF can rule a field out. The visible state is not consulted here, so a hidden field may
// still qualify through its simbolitzable flag.
int EsCampSimbolitzableBD(const BD_TAULA *bd, uint32_t i)
{
    if (!bd || bd->TipusBD != BD_DBF) return 1;
    const CAMP_BDXP *c = CampDBFCampsvis(bd, i);
    if (!c) return 0;
    return EsTipusCampDBF(c->tipus) && c->NomCamp[0] != '_' && c->simbolitzable ? 1 : 0;
}

int EsCampGeoTopoVisibleBD(uint8_t codi, const BDXP *bd_xp, const BD_TAULA *bd)
{
    // bd_xp takes precedence over bd when both are given, and a role that no field holds is not
    // visible.
    int32_t i = CercaCampGeoTopoBD(codi, bd_xp, bd);
    if (i < 0) return 0;
    if (bd_xp) {
        BD_TAULA t;
        InicialitzaBD(&t, BD_DBF, (void *)bd_xp, 0);
        return EsCampVisibleBD(&t, uint32_t(i)); // the handle only lends the description
    }
    return EsCampVisibleBD(bd, uint32_t(i));
}

int DonaPrimerCampVisibleBD(const BD_TAULA *bd, uint32_t *i)
{
    uint32_t n = DonaNCampsBD(bd);
    for (uint32_t k = 0; k < n; k++)
        if (EsCampVisibleBD(bd, k)) {
            *i = k;
            return 1;
        }
    *i = 0;
    return 0;
}

// Leaves *i untouched when nothing is visible, unlike DonaPrimerCampVisibleBD, which sets it to 0.
int DonaDarrerCampVisibleBD(const BD_TAULA *bd, uint32_t *i)
{
    if (!Desempaqueta(bd)) return 0;
    for (uint32_t k = DonaNCampsBD(bd); k > 0; k--)
        if (EsCampVisibleBD(bd, k - 1)) {
            *i = k - 1;
            return 1;
        }
    return 0;
}

int DonaCampVisibleProperBD(const BD_TAULA *bd, uint32_t *i)
{
    if (!Desempaqueta(bd)) return 0;
    uint32_t n = DonaNCampsBD(bd);
    for (uint32_t k = *i; k < n; k++)
        if (EsCampVisibleBD(bd, k)) {
            *i = k;
            return 1;
        }
    // With 5 fields and *i = 3, fields 3 and 4 were tried first, and now 3, 2, 1 and 0 are. A
    // start beyond the end begins at the last field.
    for (uint32_t k = *i < n ? *i + 1 : n; k > 0; k--)
        if (EsCampVisibleBD(bd, k - 1)) {
            *i = k - 1;
            return 1;
        }
    return 0;
}

// Moves *i one visible field per step. If the fields run out it returns limit, but *i keeps the
// last field reached; otherwise the result is the new position, capped at limit.
uint32_t AvancaCampsVisiblesBD(const BD_TAULA *bd, uint32_t *i, uint32_t passos, uint32_t limit)
{
    if (!Desempaqueta(bd)) return 0;
    uint32_t n = DonaNCampsBD(bd);
    for (uint32_t p = 0; p < passos; p++) {
        if (*i + 1 >= n) return limit;
        uint32_t k = *i + 1;
        while (k < n && !EsCampVisibleBD(bd, k)) k++;
        if (k >= n) return limit;
        *i = k;
    }
    return *i < limit ? *i : limit;
}

// The mirror of AvancaCampsVisiblesBD: here limit is a lower bound, so the larger of position and
// limit is returned.
uint32_t RetrocedeixCampsVisiblesBD(const BD_TAULA *bd, uint32_t *i, uint32_t passos, uint32_t limit)
{
    if (!Desempaqueta(bd)) return 0;
    for (uint32_t p = 0; p < passos; p++) {
        if (*i == 0) return limit;
        uint32_t k = *i;
        bool trobat = false;
        while (k > 0) {
            k--;
            if (EsCampVisibleBD(bd, k)) {
                trobat = true;
                break;
            }
        }
        if (!trobat) return limit;
        *i = k;
    }
    return *i > limit ? *i : limit;
}

uint32_t DonaAmpladaColumnaPixels(uint32_t n)
{
    // 3 characters give 38 pixels and 100 give 1008, cut to 1000. For 0 the unsigned subtraction
    // wraps round and the sum still comes to 8.
    uint32_t p = (n - 1u) * 10u + 18u;
    if (p > 1000u) p = 1000u;
    if (VersioSenseEscala()) return p;
    return uint32_t(double(p) * DonaFactorEscalaPantalla(nullptr));
}

uint32_t DonaNFilesQueHiCabenGraella(uint32_t registres)
{
    if (registres == 0xFFFFFFFFu) return 0;
    // A window of 600 pixels with 2 header lines leaves 600 - 48 - 54 = 498, which holds 20 rows
    // of 24. The signed type lets a small window go negative, which becomes 0.
    int64_t espai = int64_t(AlcadaFinestraTaula) - 24 * int64_t(NLiniesCapcaleraTaula) - 54;
    if (espai < 0) espai = 0;
    DWORD plataforma = 0, codi = 0;
    DonaVersioWindows(&plataforma, &codi);
    bool antic = codi == VERSIO_WINDOWS_95 || codi == VERSIO_WINDOWS_98 || codi == VERSIO_WINDOWS_ME ||
                 codi == VERSIO_WINDOWS_NT4 || codi == VERSIO_WINDOWS_2000;
    uint32_t limit = antic ? 30 : 90;
    uint32_t r = uint32_t(espai / 24);
    if (registres < r) r = registres;
    return r < limit ? r : limit;
}

uint32_t DonaNColumnesQueHiCabenBD(const BD_TAULA *bd, uint32_t f, uint32_t b)
{
    if (!Desempaqueta(bd)) return 0;
    char text[32];
    // The record number column is as wide as the last number shown, with at least 3 digits.
    snprintf(text, sizeof text, "%u", unsigned(b + uint32_t(PrimerNumeroRegistreTaula)));
    uint32_t digits = uint32_t(strlen(text));
    if (digits < 3) digits = 3;
    uint16_t total = uint16_t(DonaAmpladaColumnaPixels(digits));
    uint32_t columnes = 0, n = DonaNCampsBD(bd);
    for (uint32_t i = f; i < n && columnes < 256; i++) {
        if (!EsCampVisibleBD(bd, i)) continue;
        uint32_t amplada = 0;
        if (bd->TipusBD == BD_DBF) amplada = CampDBFCampsvis(bd, i)->AmpleDesitjat;
        total = uint16_t(total + DonaAmpladaColumnaPixels(amplada));
        columnes++;
        // The column that crosses the edge is counted too. With 100 pixels unscaled, a number
        // column of 38 and fields of 5 characters (58 pixels), the sums are 96 and 154, so the
        // result is 2.
        if (int32_t(total) > AmpladaGraellaTaula) return columnes;
    }
    return columnes;
}
