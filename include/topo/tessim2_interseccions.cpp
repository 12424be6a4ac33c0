// The intersection phase of arc-node building: the rows left by the reading phase become a clean arc set
// (thinned, split at every crossing, ends snapped, duplicates and short dangles removed, pseudo-nodes joined,
// rows of layers that only cut the others removed), and its last step writes the vertex block and builds the
// arc records and ends that the writing phase needs.
//
// The crossing search is the sweep line unless the options ask for the pairwise one, which is also what the
// phase falls back to where the sweep fails or gives up.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "general/fitxer.h"
#include "general/missatge.h"
#include "geometry/ellipsoi.h"
#include "geometry/mesurpla.h"
#include "refsys/transf_sr.h"
#include "topo/memoria_tessim.h"
#include "topo/tessim2.h"
#include "topo/tessim2r.h"
#include "topo/tessimf_extrems.h"
#include "vector/LibTop.h"
#include "vector/LibTop_nodes.h"

namespace {

const char kModulTessim2Interseccions[] = "tessim2";

bool EsResultatLinies(const CONTEXT_TESSIM *c) { return c->Opcions & (TESSIM_ARCS | TESSIM_LINIES); }

void CalculaLongituds(CONTEXT_TESSIM *c)
{
    for (uint32_t r = 0; r < c->NArcs; r++)
        if (c->Arc[r].NVertexs) LongitudPolilinia(VertexsArc(c, &c->Arc[r]), c->Arc[r].NVertexs, &c->Arc[r].Longitud);
}

// The output element file closed and removed, when there is one.
void EsborraSortida(CONTEXT_TESSIM *c)
{
    if (c->FitxerSortida) fclose(c->FitxerSortida);
    c->FitxerSortida = nullptr;
    if (c->NomSortida && c->ExtensioSortida) EsborraFitxer((std::string(c->NomSortida) + c->ExtensioSortida).c_str());
}

} // namespace

int EliminaArcsNoAportats(CONTEXT_TESSIM *c)
{
    // In one pass (each removal moved the rows after it).
    TreuFilesTessim(c, [c](uint32_t r) {
        const ARC_TESSIM &a = c->Arc[r];
        bool conserva = a.NEnllacos == 0;
        const ENLLAC_ATRIBUT *l = EnllacosArc(c, &a);
        for (uint32_t i = 0; i < a.NEnllacos && !conserva; i++) conserva = l[i].Entrada && l[i].Entrada->AportaElements == 1;
        return !conserva;
    });
    return 0;
}

int EscriuVertexsIRegistresArcs(CONTEXT_TESSIM *c)
{
    if (!EsResultatLinies(c)) {
        if (!c->NomSortida) return 0;
        if (!c->FitxerSortida || _fseeki64(c->FitxerSortida, MIDA_CAPCALERA_VECTOR, SEEK_SET)) {
            MostraMissatgeErrorId(24);
            return 1;
        }
        for (uint32_t r = 0; r < c->NArcs; r++) {
            const double xy[2] = {c->Arc[r].EnvBlocs.EnvTotal.MinX, c->Arc[r].EnvBlocs.EnvTotal.MinY};
            uint8_t b[16];
            memcpy(b, &xy[0], 8);
            memcpy(b + 8, &xy[1], 8);
            if (fwrite(b, 1, 16, c->FitxerSortida) != 16) {
                MostraMissatgeErrorId(24);
                return 1;
            }
        }
        return 0;
    }
    const bool ellipsoidal = c->PropietatProjeccio <= 2 && c->TransformacioGeografiques;
    c->RegistreArc = static_cast<REGISTRE_ARC *>(AssignaZerosTessim(std::max<uint32_t>(c->NArcs, 1), sizeof(REGISTRE_ARC)));
    c->ExtremArc = static_cast<EXTREM_ARC *>(AssignaZerosTessim(2 * size_t(std::max<uint32_t>(c->NArcs, 1)), sizeof(EXTREM_ARC)));
    if (ellipsoidal)
        c->LongitudEllipsoidal = static_cast<double *>(AssignaZerosTessim(std::max<uint32_t>(c->NArcs, 1), sizeof(double)));
    if (!c->RegistreArc || !c->ExtremArc || (ellipsoidal && !c->LongitudEllipsoidal)) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    // The vertex block goes behind the room of the header and the arc records, which the writing phase
    // fills; the records' offsets count from the block's start and the writer adds that room.
    const uint64_t salt = MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_REGISTRE_ARC) * c->NArcs;
    if (c->NomSortida && (!c->FitxerSortida || _fseeki64(c->FitxerSortida, int64_t(salt), SEEK_SET))) {
        MostraMissatgeErrorId(24);
        return 1;
    }
    uint64_t v = 0;
    std::vector<uint8_t> bytes;
    for (uint32_t i = 0; i < c->NArcs; i++) {
        ARC_TESSIM &a = c->Arc[i];
        if (a.NVertexs < 2) {
            MostraMissatgeErrorId(486, long(__LINE__), kModulTessim2Interseccions);
            return 1;
        }
        PUNT_2D *p = VertexsArc(c, &a);
        const uint32_t n = a.NVertexs;
        if (salt + (v + n) * 16 > UINT32_MAX) {
            MostraMissatgeErrorId(2033);
            return 1;
        }
        OmpleExtremArc(&c->ExtremArc[2 * i], p[0].x, p[0].y, EXTREM_INICIAL, i, 0);
        OmpleExtremArc(&c->ExtremArc[2 * i + 1], p[n - 1].x, p[n - 1].y, EXTREM_FINAL, i, 0);
        REGISTRE_ARC &r = c->RegistreArc[i];
        InicialitzaRegistreArc(&r);
        r.N_VERTEXS = n;
        r.OffsetPrimerVertex = uint32_t(v * 16);
        r.envolupant = a.EnvBlocs.EnvTotal;
        r.LONG_ARC = a.Longitud;
        if (c->NomSortida) {
            try {
                bytes.resize(size_t(n) * 16);
            } catch (...) {
                MostraMissatgeErrorId(264);
                return 1;
            }
            for (uint32_t k = 0; k < n; k++) {
                memcpy(&bytes[size_t(k) * 16], &p[k].x, 8);
                memcpy(&bytes[size_t(k) * 16 + 8], &p[k].y, 8);
            }
            if (fwrite(bytes.data(), 1, bytes.size(), c->FitxerSortida) != bytes.size()) {
                MostraMissatgeErrorId(24);
                return 1;
            }
        }
        if (ellipsoidal) {
            const uint32_t np = n;
            TransformaPuntsPerParts(c->TransformacioGeografiques, p, &np, 1);
            c->LongitudEllipsoidal[i] = LongitudGeodesica(p, n);
        }
        v += n;
    }
    if (ComprovaMagatzemEnvBlocs(&c->EnvBlocs, c->Arc, c->NArcs)) {
        MostraMissatgeErrorId(486, long(__LINE__), kModulTessim2Interseccions);
        return 1;
    }
    // The rows keep their counts (the writer reads them) but no longer their vertices.
    AlliberaMagatzemEnvBlocs(&c->EnvBlocs);
    for (uint32_t i = 0; i < c->NArcs; i++) {
        c->Arc[i].Vertex = 0;
        memset(&c->Arc[i].EnvBlocs.Env20, 0, sizeof(uint32_t) * 6);
    }
    free(c->Vertex);
    c->Vertex = nullptr;
    c->NVertexs = c->NVertexsReservats = c->NVertexsLliures = 0;
    return 0;
}

int DivideixArcsLlargs(CONTEXT_TESSIM *c, uint32_t k)
{
    c->Opcions |= TESSIM_INTERSECCIONS_FETES;
    if (k < 2) {
        MostraMissatgeErrorId(486, long(__LINE__), kModulTessim2Interseccions);
        return 1;
    }
    for (uint32_t i = 0; i < c->NArcs; i++)
        if (c->Arc[i].NVertexs > k) {
            const int r = DivideixArc(c, i, k - 1, nullptr);
            if (r != 1) return 1;
            // Each split copies the rest of the row: the stretches it leaves behind are closed up as they
            // mount, so that memory stays near what the rows hold.
            CompactaMagatzemsTessimSiCal(c);
        }
    CalculaLongituds(c);
    return EscriuVertexsIRegistresArcs(c) ? 1 : 0;
}

int CalculaInterseccionsTessim(CONTEXT_TESSIM *c)
{
    c->Opcions |= TESSIM_INTERSECCIONS_FETES;
    if (c->MostraMissatges && !c->NArcs) {
        MostraMissatgeErrorId(7000);
        return 1;
    }
    c->NArcsEliminats = 0;
    if (EsResultatLinies(c)) {
        const TOLERANCIES_TOPOLOGIA &t = c->Tolerancies;
        const bool sense = c->Opcions & TESSIM_SENSE_INTERSECCIONS;
        if (!(c->Opcions & TESSIM_SENSE_PSEUDOGENERALITZACIO) && t.Pseudogeneralitzacio != 0 && !sense &&
            PseudogeneralitzaArcs(c))
            return 1;
        // Ends are snapped before any search, whichever it is: the sweep's queue moves a point onto another
        // event's X within the tolerance, and an end so moved first could leave its partner beyond reach.
        if (!sense && AjustaExtremsIEliminaPseudonodes(c)) return 1;
        AlliberaLlistaPuntsOrdenada(&c->Punts);
        if (InicialitzaLlistaPuntsOrdenada(&c->Punts)) return 1;
        if (sense) {
            if (AjustaExtremsArcs(c)) return 1;
        } else {
            uint8_t canvi = 0;
            if (c->Opcions & TESSIM_PARELLES) {
                if (CalculaInterseccionsParelles(c, nullptr)) return 1;
            } else {
                // The sweep; where it fails or gives up, the pairwise search does the work. A contact that the
                // queue moved back to an earlier event's X is settled by the sweep itself (it goes back to that
                // event), so a snap is no reason to search the whole set again pair by pair.
                double x_ajust = VALOR_INDEFINIT;
                const int r = EscombraInterseccions(c, &x_ajust);
                if (c->Opcions & TESSIM_AUTOMATIC)
                    c->Opcions = (c->Opcions & ~uint32_t(TESSIM_AUTOMATIC)) | (r == 0 ? TESSIM_ESCOMBRATGE : TESSIM_PARELLES);
                if (r != 0 && CalculaInterseccionsParelles(c, &canvi)) return 1;
            }
            const int propers = AjustaArcsPropers(c);
            if (propers == 2) return 1;
            if (propers && CalculaInterseccionsParelles(c, &canvi)) return 1;
            if (!((c->Opcions & TESSIM_ESCOMBRATGE) && !canvi) && EliminaArcsDosVertexsDuplicats(c)) return 1;
        }
        CalculaLongituds(c);
        if (t.Allargades != 0 && EliminaPenjantsCurts(c)) return 1;
        RetallaArcsTessim(c);
        if (!(c->Opcions & TESSIM_CONSERVA_PSEUDONODES) && EliminaPseudonodes(c)) return 1;
        AlliberaLlistaPuntsOrdenada(&c->Punts);
    }
    const uint32_t n_anells_retall = c->NAnellsRetall;
    if (!(c->Opcions & TESSIM_CONSERVA_RETALL)) AlliberaRetallTessim(c);
    EliminaArcsNoAportats(c);
    if (!c->NArcs && n_anells_retall) {
        // Nothing inside the clip region is an answer, not a failure.
        EsborraSortida(c);
        return 0;
    }
    if (!c->NArcs) {
        if (c->MostraMissatges) MostraMissatgeErrorId(7000);
        EsborraSortida(c);
        return 1;
    }
    if (c->Opcions & TESSIM_SENSE_ESCRIPTURA) return 0;
    return EscriuVertexsIRegistresArcs(c);
}
