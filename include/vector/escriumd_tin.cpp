// Whether a polygon file is a triangulated network.
#include "vector/escriumd_tin.h"

#include <cstdlib>
#include <cstring>

#include <windows.h>

#include "dbf/CapcaDBF.h"
#include "dbf/lect_dbf.h"
#include "rel/odbc_dbf.h"
#include "metadata/escriumd.h"
#include "vector/LibTop.h"

namespace {

#define ROL_N_VERTEXS 4
#define ROL_N_POLIG 16

// Gives the first field with the role, or -1 when the table has none; callers must test the sign
// before using it as an index.
int32_t CampDeRol(const BDXP *bd, uint8_t rol)
{
    for (uint32_t i = 0; i < bd->ncamps; i++)
        if (bd->Camp[i].TipusCampGeoTopo == rol) return int32_t(i);
    return -1;
}

bool EnterTIN(const char *text, long *valor)
{
    char *fi = nullptr;
    *valor = strtol(text, &fi, 10);
    // The whole text must be a number: "4" passes, "4.0" stops at the point and fails, and an
    // empty cell fails because no digit was read.
    return fi != text && *fi == '\0';
}

} // namespace

int EsPoligonsTIN(const METADADES_CAPA *md, const char *fitxer_pol)
{
    if (!md || !fitxer_pol || md->VisioGeneral.objects != 'P' || md->taula.TipusBD == BD_BANDES) return 0;
    if (md->taula.TipusBD != BD_DBF || !md->taula.descriptor) return 0;
    BDXP *bd = (BDXP *)md->taula.descriptor;
    int32_t nv = CampDeRol(bd, ROL_N_VERTEXS), np = CampDeRol(bd, ROL_N_POLIG);
    if (nv < 0 || np < 0 || !EsFitxerVector3D(fitxer_pol)) return 0;
    const uint32_t camps[2] = {uint32_t(nv), uint32_t(np)};
    bool tin = true;
    // Separated cells follow one another at their fields' widths, each with room for its end.
    const size_t segona = size_t(bd->Camp[nv].BytesPerCamp) + 1;
    // Read in blocks: the answer needs one pass and no more memory than a block, whatever the layer.
    int be = RecorreValorsCampsBDXP(bd, 2, camps,
                                    VALORS_CAMPS_SEPARATS | VALORS_CAMPS_TREU_FINALS | VALORS_CAMPS_TREU_INICIALS,
                                    [&](char *const *files, uint32_t primer, uint32_t m) {
                                        for (uint32_t q = 0; q < m; q++) {
                                            if (primer + q == 0) continue; // the universal polygon
                                            const char *v = files[q];
                                            const char *p = v + segona;
                                            long vertexs, poligons;
                                            // A record without whole numbers in both cells counts
                                            // neither for nor against, so tin keeps its value.
                                            if (!EnterTIN(v, &vertexs) || !EnterTIN(p, &poligons)) continue;
                                            if (vertexs != 4 || poligons > 1) {
                                                tin = false;
                                                // One counterexample settles the answer, so false
                                                // ends the pass; tin carries the reason out of the
                                                // callback.
                                                return false;
                                            }
                                        }
                                        return true;
                                    });
    // Both are needed: a pass that reports 0 proves nothing, even if no counterexample was met
    // before it ended.
    return be && tin ? 1 : 0;
}
