// The reading phase of arc-node building: every input layer becomes rows of the arc list. Line elements get
// their vertices in the vertex pool after the removal of coinciding vertices, point elements are rows without
// vertices whose envelope is the point; Z values and attribute links travel with their rows.
//
// Inputs are untrusted: an element count is checked against the file before anything is sized from it, and a
// row is committed (row count and pool counts advanced) only once its whole element has been read, so that a
// failure leaves the list as it was before that element.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dbf/CapcaDBF.h"
#include "dbf/f_dbf_cella.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/nombtext.h"
#include "rel/nomrel.h"
#include "geometry/TopDBF_geom.h"
#include "geometry/ellipsoi.h"
#include "geometry/geometri.h"
#include "metadata/metadades.h"
#include "refsys/crea_sr.h"
#include "refsys/f_snyder.h"
#include "refsys/transf_sr.h"
#include "refsys/unitats_sr.h"
#include "topo/memoria_tessim.h"
#include "topo/tessim2.h"
#include "topo/tessim2_shp.h"
#include "vector/LibTop.h"
#include "vector/LibTop_topologia.h"
#include "vector/TopDBF.h"
#include "vector/importshp.h"
#include "vector/lectvec.h"

#include <shapefil.h>

namespace {

// Room for one more row, in steps of the growth of the row list.
int AmpliaFilaSeguent(CONTEXT_TESSIM *c)
{
    if (c->NArcs < c->NArcsReservats) return 0;
    return AmpliaFilesArcs(c, uint64_t(c->NArcsReservats) + N_ARCS_AMPLIACIO_TESSIM);
}

// The Z pool takes its first size when the first input with Z comes.
int IniciaValorsZ(CONTEXT_TESSIM *c)
{
    if (c->ValorZ) return 0;
    c->ValorZ = static_cast<double *>(AssignaZerosTessim(N_VALORS_Z_INICIALS_TESSIM, sizeof(double)));
    if (!c->ValorZ) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    c->NValorsZReservats = N_VALORS_Z_INICIALS_TESSIM;
    c->NValorsZ = c->NValorsZLliures = 0;
    return 0;
}

bool Coincideixen(const CONTEXT_TESSIM *c, const PUNT_2D &a, const PUNT_2D &b)
{
    const double p = c->Tolerancies.Precisio;
    if (c->Opcions & TESSIM_PARELLES) return PuntsDinsTolerancia(a.x, a.y, b.x, b.y, p) != 0;
    return std::fabs(a.x - b.x) <= p && std::fabs(a.y - b.y) <= p;
}

// The vertex filter, in place: n vertices (with nz values each, vertex after vertex) become the kept ones,
// whose number it gives. The last vertex, when it coincides with the last kept one but not with the one
// before, takes that one's place and leaves its Z values.
uint32_t FiltraVertexs(const CONTEXT_TESSIM *c, PUNT_2D *v, double *z, uint32_t n, int32_t nz)
{
    if (n == 0) return 0;
    const size_t w = z && nz > 0 ? size_t(nz) : 0;
    auto Guarda = [&](uint32_t desti, uint32_t origen) {
        v[desti] = v[origen];
        if (w && desti != origen) memmove(z + desti * w, z + origen * w, w * sizeof(double));
    };
    uint32_t k = 1;
    for (uint32_t i = 1; i + 1 < n; i++)
        if (!Coincideixen(c, v[i], v[k - 1])) Guarda(k++, i);
    if (n < 2) return k;
    const uint32_t darrer = n - 1;
    if (k == 1) Guarda(k++, darrer);
    else if (!Coincideixen(c, v[darrer], v[k - 1])) Guarda(k++, darrer);
    else if (!Coincideixen(c, v[darrer], v[k - 2])) v[k - 1] = v[darrer];
    return k;
}

struct EstatLectura {
    int decimals_recordats = 0; // kept across the ASCII inputs of one phase
};

// Commits the row at NArcs whose vertices (kept of them) and Z values sit at the ends of their pools, with
// its links. Every pool has been made large enough before, so only the block envelopes can run out of
// memory: then the row is given back whole. 0, or 1 after message 264.
int ConfirmaFila(CONTEXT_TESSIM *c, uint32_t kept, int32_t nz, const ENLLAC_ATRIBUT *enllacos, uint32_t n_enllacos,
                 uint8_t indicadors, uint32_t ordre)
{
    ARC_TESSIM &a = c->Arc[c->NArcs];
    memset(&a, 0, sizeof a);
    a.Vertex = c->NVertexs;
    a.NVertexs = kept;
    a.Ordre = ordre;
    a.Indicadors = indicadors;
    c->NVertexs += kept;
    if (nz > 0) {
        a.ValorZ = c->NValorsZ;
        a.NValorsZ = nz;
        c->NValorsZ += kept * uint32_t(nz);
    }
    if (CalculaEnvBlocsArc(c, c->NArcs)) {
        c->NVertexs -= kept;
        if (nz > 0) c->NValorsZ -= kept * uint32_t(nz);
        memset(&a, 0, sizeof a);
        return 1;
    }
    if (n_enllacos) {
        a.Enllac = c->NEnllacos;
        ReservaEnllacosAtribut(c, n_enllacos, enllacos); // room made before: cannot fail
        a.NEnllacos = n_enllacos;
    }
    c->NArcs++;
    return 0;
}

// A point row: no vertices, the point as its envelope, its Z values (nz of them, at the end of the Z pool
// already) and its links.
void ConfirmaPunt(CONTEXT_TESSIM *c, const PUNT_2D &p, int32_t nz, const ENLLAC_ATRIBUT *enllacos, uint32_t n_enllacos,
                  uint32_t ordre)
{
    ARC_TESSIM &a = c->Arc[c->NArcs];
    memset(&a, 0, sizeof a);
    a.EnvBlocs.EnvTotal = ENVOLUPANT{p.x, p.x, p.y, p.y};
    a.Ordre = ordre;
    if (nz > 0) {
        a.ValorZ = c->NValorsZ;
        a.NValorsZ = nz;
        c->NValorsZ += uint32_t(nz);
    }
    if (n_enllacos) {
        a.Enllac = c->NEnllacos;
        ReservaEnllacosAtribut(c, n_enllacos, enllacos);
        a.NEnllacos = n_enllacos;
    }
    c->NArcs++;
}

} // namespace

int ComprovaCoordenadesTessim(const PUNT_2D *v, uint32_t n, const char *fitxer, uint32_t element)
{
    for (uint32_t i = 0; i < n; i++) {
        const bool finit = std::isfinite(v[i].x) && std::isfinite(v[i].y);
        if (finit && std::fabs(v[i].x) <= LIMIT_COORDENADA_TESSIM && std::fabs(v[i].y) <= LIMIT_COORDENADA_TESSIM) continue;
        const std::string punt = FormataText("%.17g %.17g", v[i].x, v[i].y);
        if (finit)
            MostraMissatgeErrorId(7002, (unsigned long)element, fitxer ? fitxer : "", punt.c_str(),
                                  FormataText("%g", LIMIT_COORDENADA_TESSIM).c_str());
        else
            MostraMissatgeErrorId(7001, (unsigned long)element, fitxer ? fitxer : "", punt.c_str());
        return 1;
    }
    return 0;
}

namespace {

std::string UneixTessim2Llegeix(unsigned a, const std::string &b, const char *format)
{
    return FormataText(format, FormataMissatge(a).c_str(), b.c_str());
}

// ---- ASCII vector files ----

// The lines of an ASCII file with the offset of the next one counted from what was read: a whole line
// ends in its newline (or the file), and anything else (a line longer than the buffer, a NUL inside one)
// asks the stream where it stands, which costs a system call a line.
class LiniesVecTessim2Llegeix {
  public:
    explicit LiniesVecTessim2Llegeix(FILE *f) : f_(f), posicio_(_ftelli64(f)) {}
    bool Llegeix(char *b, size_t mida)
    {
        if (!fgets(b, int(mida), f_)) return false;
        const size_t n = strlen(b);
        if (posicio_ >= 0 && n > 0 && (b[n - 1] == '\n' || feof(f_))) posicio_ += int64_t(n);
        else posicio_ = _ftelli64(f_);
        return true;
    }
    int64_t Posicio() const { return posicio_; }

  private:
    FILE *f_;
    int64_t posicio_;
};

int LlegeixEntradaVecTessim2Llegeix(CONTEXT_TESSIM *c, ENTRADA_TESSIM *e, bool enllacos, EstatLectura &estat)
{
    const std::string nom = std::string(e->Nom) + ".vec";
    const bool linies = e->TipusElements == 1 || e->TipusElements == 3;
    e->Es3D = e->EsRetall && !e->AportaElements ? 0 : EsVector3D(nom.c_str(), false) == 1;
    if (e->Es3D && IniciaValorsZ(c)) return 1;
    e->Fitxer = ObreFitxer(nom.c_str(), "rb");
    if (!e->Fitxer) {
        MostraMissatgeErrorId(3, nom.c_str());
        return 1;
    }
    // The element count sizes the rows only as far as the file can hold them (two lines at least each).
    _fseeki64(e->Fitxer, 0, SEEK_END);
    const int64_t mida = _ftelli64(e->Fitxer);
    _fseeki64(e->Fitxer, 0, SEEK_SET);
    const int64_t pista = std::clamp<int64_t>(DonaNombreElementsVector(nom.c_str()), 0, mida / 4);
    if (AmpliaFilesArcs(c, uint64_t(c->NArcs) + uint64_t(pista))) return 1;
    CAMP_BDXP *camp = e->Taula && e->Taula->ncamps ? &e->Taula->Camp[0] : nullptr;
    const int32_t nz = e->Es3D ? 1 : 0;
    LiniesVecTessim2Llegeix lector(e->Fitxer);
    for (uint32_t element = 0;; element++) {
        const int64_t posicio = lector.Posicio();
        char linia[MAX_LINIA_CAPCALERA_VEC + 2];
        if (!lector.Llegeix(linia, sizeof linia)) {
            MostraMissatgeErrorId(20, nom.c_str());
            return 1;
        }
        const uint32_t n = LlegeixCapcaleraElementVec(linia, true);
        if (!n) break;
        // A vertex count larger than the rest of the file could hold (4 bytes a line at least) bounds nothing.
        if (int64_t(n) * 4 > mida - posicio) {
            MostraMissatgeErrorId(20, nom.c_str());
            return 1;
        }
        if (AmpliaFilaSeguent(c)) return 1;
        const ENLLAC_ATRIBUT enllac{enllacos ? int32_t(posicio) : 0, e}; // else the marker of a clip input
        const bool amb_enllac = enllacos || e->EsRetall;
        if (amb_enllac && AmpliaEnllacos(c, 1)) return 1;
        if (linies) {
            PUNT_2D *v = ReservaVertexs(c, n, nullptr);
            if (!v) return 1;
            double *z = nz ? ReservaValorsZ(c, n, nullptr) : nullptr;
            if (nz && !z) return 1;
            v = c->Vertex + c->NVertexs;
            for (uint32_t i = 0; i < n; i++) {
                char lv[MAX_LINIA_VERTEX_VEC + 2];
                double zi = VALOR_Z_NUL;
                if (!lector.Llegeix(lv, sizeof lv) || !LlegeixVertexVec(lv, &v[i].x, &v[i].y, nz ? &zi : nullptr)) {
                    MostraMissatgeErrorId(20, nom.c_str());
                    return 1;
                }
                if (z) z[i] = zi;
            }
            if (ComprovaCoordenadesTessim(v, n, nom.c_str(), element)) return 1;
            const uint32_t kept = FiltraVertexs(c, v, z, n, nz);
            if (kept >= 2) {
                if (ConfirmaFila(c, kept, nz, amb_enllac ? &enllac : nullptr, amb_enllac ? 1 : 0, 0, 0)) return 1;
                c->NArcsLlegits++;
            }
        } else {
            if (n != 1) {
                MostraMissatgeError(FormataText("%s != 1", FormataMissatge(383).c_str()).c_str());
                return 1;
            }
            double *z = nz ? ReservaValorsZ(c, 1, nullptr) : nullptr;
            if (nz && !z) return 1;
            char lv[MAX_LINIA_VERTEX_VEC + 2];
            PUNT_2D p;
            double zi = VALOR_Z_NUL;
            if (!lector.Llegeix(lv, sizeof lv) || !LlegeixVertexVec(lv, &p.x, &p.y, nz ? &zi : nullptr)) {
                MostraMissatgeErrorId(20, nom.c_str());
                return 1;
            }
            if (z) z[0] = zi;
            if (ComprovaCoordenadesTessim(&p, 1, nom.c_str(), element)) return 1;
            ConfirmaPunt(c, p, nz, amb_enllac ? &enllac : nullptr, amb_enllac ? 1 : 0, 0);
            c->NArcsLlegits++;
        }
        if (!enllacos || !camp) continue;
        // The identifier shapes the input's one-field table.
        char *id = linia;
        while (*id == ' ' || *id == '\t') id++;
        const size_t llargada = strlen(id);
        int dec = 0;
        const bool buit = llargada == 0;
        if (buit || ClassificaCadenaNumerica(id, &dec) != CLASSE_NO_NUMERO) {
            camp->decimals = uint8_t(std::max<int>(camp->decimals, dec));
            if (llargada > camp->BytesPerCamp) {
                camp->BytesPerCamp = uint32_t(llargada);
                estat.decimals_recordats = dec;
            } else if (llargada == camp->BytesPerCamp)
                estat.decimals_recordats = std::min(estat.decimals_recordats, dec);
        } else {
            camp->tipus = 'C';
            camp->BytesPerCamp = std::max<uint32_t>(camp->BytesPerCamp, uint32_t(llargada));
        }
    }
    if (camp && camp->tipus == 'N' && estat.decimals_recordats < camp->decimals)
        camp->BytesPerCamp += uint32_t(camp->decimals - estat.decimals_recordats);
    if (camp && camp->tipus == 'C') camp->decimals = 0;
    return 0;
}

// ---- Binary arc, polygon and point files ----

// The graphic-identifier index of the input's table, which is opened and closed again. Null after a message.
INDEX_ID_GRAFIC *IndexTaula(const ENTRADA_TESSIM *e, uint32_t m, uint32_t *bytes_registre)
{
    const std::string dbf = std::string(e->Nom) + DonaSufixDBFTopologia(e->Extensio);
    BDXP *capcalera = LlegeixCapcaleraBDXP(dbf.c_str(), 0);
    const int32_t camp =
        capcalera ? CercaIndexCamp(capcalera, -1, e->Taula->Camp[e->Taula->IdGrafic].NomCamp) : -1;
    FILE *fd = capcalera ? ObreFitxer(dbf.c_str(), "rb") : nullptr;
    if (!fd) {
        if (capcalera) AlliberaBDXP(capcalera);
        MostraMissatgeErrorId(3, dbf.c_str());
        return nullptr;
    }
    INDEX_ID_GRAFIC *index = nullptr;
    if (camp >= 0) {
        const CAMP_BDXP &ci = capcalera->Camp[camp];
        index = CreaIndexIdGrafic_DBF(fd, m, capcalera->nRegistres, capcalera->OffsetPrimerRegistre,
                                      capcalera->BytesPerRegistre, ci.BytesAcumulats, ci.BytesPerCamp);
        *bytes_registre = capcalera->BytesPerRegistre;
    }
    fclose(fd);
    AlliberaBDXP(capcalera);
    if (!index) MostraMissatgeError(UneixTessim2Llegeix(7128, dbf, "%s (%s)").c_str());
    return index;
}

// The links of element j: one per record. The room is made here, before the row changes.
int EnllacosElement(CONTEXT_TESSIM *c, ENTRADA_TESSIM *e, const INDEX_ID_GRAFIC *index, uint32_t bytes_registre,
                    uint32_t j, std::vector<ENLLAC_ATRIBUT> &l)
{
    l.clear();
    if (index) {
        for (uint32_t k = 0; k < index[j].NRegistresId; k++)
            l.push_back(ENLLAC_ATRIBUT{int32_t(index[j].OffsetPrimerRegistre + uint64_t(k) * bytes_registre), e});
    } else if (e->EsRetall) l.push_back(ENLLAC_ATRIBUT{0, e});
    return l.empty() ? 0 : AmpliaEnllacos(c, uint32_t(l.size()));
}

bool EsSeleccionat(const uint32_t *llista, uint32_t n, uint32_t valor)
{
    return llista && std::binary_search(llista, llista + n, valor);
}

// The m nodes of a node file (open in e->Fitxer, its header read) as point rows: each where its arcs, read
// from the .arc of the same name, say it lies.
int LlegeixNodesEntrada(CONTEXT_TESSIM *c, ENTRADA_TESSIM *e, uint32_t m, const INDEX_ID_GRAFIC *index,
                        uint32_t bytes_registre)
{
    const std::string nom_nod = std::string(e->Nom) + e->Extensio, nom_arc = std::string(e->Nom) + ".arc";
    FILE *farc = ObreFitxer(nom_arc.c_str(), "rb");
    if (!farc) {
        MostraMissatgeErrorId(3, nom_arc.c_str());
        return 1;
    }
    std::unique_ptr<FILE, decltype(&fclose)> guard_farc(farc, fclose);
    CAPCALERA_VECTOR cap;
    const int rc = LlegeixCapcaleraVector(farc, ".arc", &cap);
    if (rc) {
        if (rc != 2 && rc != 3) MostraMissatgeErrorId(62);
        return 1;
    }
    if (!(cap.VersioMajor == 1 && cap.VersioMinor <= 1)) {
        MostraMissatgeErrorId(167);
        return 1;
    }
    REGISTRE_ARC *arcs = LlegeixArcsVector(farc, cap.nElements, nom_arc.c_str(), c->MostraMissatges);
    if (!arcs && cap.nElements) return 1;
    std::unique_ptr<REGISTRE_ARC, decltype(&free)> guard_arcs(arcs, free);
    if (_fseeki64(e->Fitxer, MIDA_CAPCALERA_VECTOR, SEEK_SET)) {
        MostraMissatgeErrorId(20, nom_nod.c_str());
        return 1;
    }
    REGISTRE_NODE *nodes = LlegeixNodesVector(e->Fitxer, m, nom_nod.c_str(), c->MostraMissatges);
    if (!nodes && m) return 1;
    std::unique_ptr<REGISTRE_NODE, decltype(&free)> guard_nodes(nodes, free);
    std::vector<ENLLAC_ATRIBUT> l;
    for (uint32_t j = 0; j < m; j++) {
        PUNT_2D p;
        // A node that no arc reaches has no place: the file is corrupt.
        if (nodes[j].ARCS_A_NOD == 0) {
            MostraMissatgeErrorId(20, nom_nod.c_str());
            return 1;
        }
        if (DonaCoordenadesNode(&p, nullptr, j, nodes, m, e->Fitxer, arcs, nullptr, cap.nElements, farc, 0)) return 1;
        if (ComprovaCoordenadesTessim(&p, 1, nom_nod.c_str(), j)) return 1;
        if (c->NAnellsRetall && !e->EsRetall &&
            PuntDinsPoligon(c->VertexRetall, c->NVertexsAnellRetall, c->NAnellsRetall, &p, &c->EnvBlocsRetall,
                            c->Tolerancies.Precisio * 1.4142135623730951) == 0)
            continue;
        if (EnllacosElement(c, e, index, bytes_registre, j, l)) return 1;
        ConfirmaPunt(c, p, 0, l.data(), uint32_t(l.size()), c->NArcs);
        c->NArcsLlegits++;
    }
    return 0;
}

int LlegeixEntradaBinaria(CONTEXT_TESSIM *c, ENTRADA_TESSIM *e, bool enllacos)
{
    const std::string nom = std::string(e->Nom) + e->Extensio;
    e->Fitxer = ObreFitxer(nom.c_str(), "rb");
    if (!e->Fitxer) {
        MostraMissatgeErrorId(3, nom.c_str());
        return 1;
    }
    if (enllacos && (!e->Taula || e->Taula->IdGrafic >= e->Taula->ncamps)) {
        MostraMissatgeError(FormataText("%s\n%s", FormataMissatge(359).c_str(),
                                        FormataMissatge(128, (std::string(e->Nom) + DonaSufixRELDExtensio(e->Extensio)).c_str()).c_str())
                                .c_str());
        return 1;
    }
    CAPCALERA_VECTOR cap;
    const int rc = LlegeixCapcaleraVector(e->Fitxer, e->Extensio, &cap);
    if (rc) {
        if (rc != 2 && rc != 3) MostraMissatgeErrorId(62);
        return 1;
    }
    const uint32_t m = cap.nElements;
    if (enllacos && m == 0) {
        MostraMissatgeErrorId(7973);
        return 1;
    }
    if (!(cap.VersioMajor == 1 && cap.VersioMinor <= 1)) {
        MostraMissatgeErrorId(167);
        return 1;
    }
    if ((c->Opcions & TESSIM_ENTRADES_ESTRUCTURADES) && !(cap.flags & VEC_ESTRUCTURAT)) {
        MostraMissatgeError(FormataText("%s\n%s", FormataMissatge(7064).c_str(), FormataMissatge(494).c_str()).c_str());
        return 1;
    }
    const bool punts = e->Extensio == ExtensioPntTessim, nodes = e->Extensio == ExtensioNodTessim;
    // Nodes carry no Z of their own.
    e->Es3D = (c->Opcions & TESSIM_SENSE_Z) || nodes ? 0 : (cap.flags & VEC_3D) != 0;
    // The element count bounds nothing until the file is seen to hold its records.
    _fseeki64(e->Fitxer, 0, SEEK_END);
    const uint64_t mida = uint64_t(std::max<int64_t>(_ftelli64(e->Fitxer), 0));
    if (MIDA_CAPCALERA_VECTOR + uint64_t(m) * (punts ? 16 : nodes ? MIDA_REGISTRE_NODE : MIDA_REGISTRE_ARC) > mida) {
        MostraMissatgeErrorId(20, nom.c_str());
        return 1;
    }
    if (_fseeki64(e->Fitxer, MIDA_CAPCALERA_VECTOR, SEEK_SET) || AmpliaFilesArcs(c, uint64_t(c->NArcs) + m)) return 1;
    uint32_t bytes_registre = 0;
    INDEX_ID_GRAFIC *index = nullptr;
    if (enllacos && !(index = IndexTaula(e, m, &bytes_registre))) return 1;
    std::unique_ptr<INDEX_ID_GRAFIC, decltype(&free)> guard_index(index, free);
    if (e->Es3D && IniciaValorsZ(c)) return 1;
    std::vector<ENLLAC_ATRIBUT> l;
    double *zv = nullptr;
    uint64_t cap_z = 0;
    std::unique_ptr<double *, void (*)(double **)> guard_zv(&zv, [](double **p) { free(*p); });
    double zmin, zmax;
    if (nodes) return LlegeixNodesEntrada(c, e, m, index, bytes_registre);
    if (punts) {
        REGISTRE_Z *rz = nullptr;
        if (e->Es3D && !(rz = LlegeixSeccio3DPunts(e->Fitxer, m, &zmin, &zmax))) return 1;
        std::unique_ptr<REGISTRE_Z, decltype(&free)> guard_rz(rz, free);
        for (uint32_t j = 0; j < m; j++) {
            uint8_t b[16];
            PUNT_2D p;
            if (_fseeki64(e->Fitxer, MIDA_CAPCALERA_VECTOR + 16ll * j, SEEK_SET) || fread(b, 1, 16, e->Fitxer) != 16) {
                MostraMissatgeErrorId(20, nom.c_str());
                return 1;
            }
            memcpy(&p.x, b, 8);
            memcpy(&p.y, b + 8, 8);
            if (ComprovaCoordenadesTessim(&p, 1, nom.c_str(), j)) return 1;
            int32_t nz = 0;
            if (rz && rz[j].nValors) {
                if (LlegeixValorsZ(&zv, &cap_z, &rz[j], 1, e->Fitxer)) return 1;
                nz = int32_t(NombreValorsZEmmagatzemats(rz[j].nValors, 1));
                if (!ReservaValorsZ(c, uint32_t(nz), nullptr)) return 1;
                memcpy(c->ValorZ + c->NValorsZ, zv, size_t(nz) * sizeof(double));
            }
            if (EnllacosElement(c, e, index, bytes_registre, j, l)) return 1;
            ConfirmaPunt(c, p, nz, l.data(), uint32_t(l.size()), c->NArcs);
            c->NArcsLlegits++;
        }
        return 0;
    }
    REGISTRE_ARC *arcs = LlegeixArcsVector(e->Fitxer, m, nom.c_str(), c->MostraMissatges);
    if (!arcs && m) return 1;
    std::unique_ptr<REGISTRE_ARC, decltype(&free)> guard_arcs(arcs, free);
    REGISTRE_Z *rz = nullptr;
    if (e->Es3D && m && !(rz = LlegeixSeccio3DArcs(e->Fitxer, arcs, m, &zmin, &zmax))) return 1;
    std::unique_ptr<REGISTRE_Z, decltype(&free)> guard_rz(rz, free);
    COSTATS_ARC *costats = nullptr;
    uint8_t flags_pol = 0;
    if (e->NomPoligons && !(costats = LlegeixCostatsPoligonsTessim(e->NomPoligons, m, &flags_pol, nom.c_str()))) return 1;
    std::unique_ptr<COSTATS_ARC, decltype(&free)> guard_costats(costats, free);
    const bool esquerra = c->Opcions & TESSIM_VORA_ESQUERRA, dreta = c->Opcions & TESSIM_VORA_DRETA;
    // A clip layer used by its outline reads only the arcs of the outline, or those of its chosen polygons.
    const bool contorn = e->EsRetall && (c->Opcions & TESSIM_RETALL_CONTORN) && (flags_pol & VEC_ESTRUCTURAT);
    for (uint32_t j = 0; j < m; j++) {
        const REGISTRE_ARC &ra = arcs[j];
        int32_t pe = 0, pd = 0;
        if (costats) {
            pe = costats[j].PolEsquerre;
            pd = costats[j].PolDret;
            const bool menys_u = pe == -1 || pd == -1;
            if (flags_pol & VEC_POL_INDEPENDENTS) {
                if (menys_u) continue;
            } else if (contorn && e->Seleccio) {
                if (menys_u || (!EsSeleccionat(e->PoligonsSeleccio, e->NPoligonsSeleccio, uint32_t(pe)) &&
                                !EsSeleccionat(e->PoligonsSeleccio, e->NPoligonsSeleccio, uint32_t(pd))))
                    continue;
            } else if (contorn) {
                if (menys_u || (pe != 0 && pd != 0)) continue;
            } else if (menys_u || (esquerra && pe != 0 && pd != 0)) continue;
        }
        if (e->Seleccio && !EsSeleccionat(e->ArcsSeleccio, e->NArcsSeleccio, j)) continue;
        const uint32_t n = ra.N_VERTEXS;
        if (n == 0) continue;
        // The vertices must lie inside the file before any room is made for them.
        if (uint64_t(ra.OffsetPrimerVertex) + 16ull * n > mida) {
            MostraMissatgeErrorId(20, nom.c_str());
            return 1;
        }
        int32_t nz = 0;
        if (rz && rz[j].nValors) {
            if (LlegeixValorsZ(&zv, &cap_z, &rz[j], n, e->Fitxer)) return 1;
            nz = rz[j].nValors < 0 ? -rz[j].nValors : rz[j].nValors;
        }
        if (AmpliaFilaSeguent(c) || EnllacosElement(c, e, index, bytes_registre, j, l)) return 1;
        if (!ReservaVertexs(c, n, nullptr)) return 1;
        double *z = nullptr;
        if (nz) {
            if (uint64_t(n) * uint64_t(nz) > UINT32_MAX || !(z = ReservaValorsZ(c, n * uint32_t(nz), nullptr))) {
                if (uint64_t(n) * uint64_t(nz) > UINT32_MAX) MostraMissatgeErrorId(264);
                return 1;
            }
            // The row keeps every vertex's own set; one stored set stands for all of them.
            for (uint32_t i = 0; i < n; i++)
                memcpy(z + size_t(i) * nz, zv + (rz[j].nValors < 0 ? 0 : size_t(i) * nz), size_t(nz) * sizeof(double));
        }
        PUNT_2D *v = c->Vertex + c->NVertexs;
        std::vector<uint8_t> bytes(size_t(n) * 16);
        if (_fseeki64(e->Fitxer, ra.OffsetPrimerVertex, SEEK_SET) || fread(bytes.data(), 1, bytes.size(), e->Fitxer) != bytes.size()) {
            MostraMissatgeErrorId(20, nom.c_str());
            return 1;
        }
        for (uint32_t i = 0; i < n; i++) {
            memcpy(&v[i].x, &bytes[size_t(i) * 16], 8);
            memcpy(&v[i].y, &bytes[size_t(i) * 16 + 8], 8);
        }
        if (ComprovaCoordenadesTessim(v, n, nom.c_str(), j)) return 1;
        const uint32_t kept = FiltraVertexs(c, v, z, n, nz);
        if (kept < 2) continue;
        uint8_t ind = 0;
        if (costats) {
            if (esquerra) ind = pe == 0 ? 0x02 : pd == 0 ? 0x01 : 0;
            else if (dreta) ind = pe == 0 ? 0x01 : pd == 0 ? 0x02 : 0;
        }
        if (ConfirmaFila(c, kept, nz, l.data(), uint32_t(l.size()), ind, c->NArcs)) return 1;
        c->NArcsLlegits++;
    }
    return 0;
}

// ---- Shapefiles ----

// The envelope test of the clipped inputs: the element's envelope meets the clip rings' widened by Precisio.
bool PassaEnvolupantRetallLectura(const CONTEXT_TESSIM *c, const ENVOLUPANT &e)
{
    const ENVOLUPANT &r = c->EnvBlocsRetall.EnvTotal;
    const double p = c->Tolerancies.Precisio;
    return r.MaxX + p > e.MinX && e.MaxX + p > r.MinX && r.MaxY + p > e.MinY && e.MaxY + p > r.MinY;
}

// A Z read from a shapefile: the format's no-values become the missing Z.
double ZShpTessim(double z)
{
    if (!(z > -1e38) || std::fabs(z - 1e308) <= 25 * 1.1920929e-7 * std::max(std::fabs(z), 1e308)) return VALOR_Z_NUL;
    return z;
}

void MissatgeCasNoPrevistShpTessim(unsigned id)
{
    MostraMissatgeError(FormataText("%s.\n%s", FormataMissatge(id).c_str(), FormataMissatge(480).c_str()).c_str());
}

bool EsTipusShpPoligons(int t) { return t == SHPT_POLYGON || t == SHPT_POLYGONZ || t == SHPT_POLYGONM || t == SHPT_MULTIPATCH; }

} // namespace

SHPObject *LlegeixObjecteShpTessim(SHPHandle h, int k, const std::string &nom_shp)
{
    SHPObject *o = SHPReadObject(h, k);
    bool be = o != nullptr;
    for (int j = 0; be && j < o->nParts; j++) {
        const int inici = o->panPartStart[j], fi = j + 1 < o->nParts ? o->panPartStart[j + 1] : o->nVertices;
        be = inici >= 0 && inici <= fi && fi <= o->nVertices;
    }
    if (!be) {
        if (o) SHPDestroyObject(o);
        MostraMissatgeErrorId(20, nom_shp.c_str());
        return nullptr;
    }
    return o;
}

namespace {

// A shapefile input: each point (of point shapes) or part (of lines and polygons) becomes a row linked to
// record k of the .dbf for shape k.
int LlegeixEntradaShp(CONTEXT_TESSIM *c, ENTRADA_TESSIM *e, bool enllacos)
{
    const std::string nom_shp = std::string(e->Nom) + ".shp";
    SHPHandle h = static_cast<SHPHandle>(ObreShpLectura(e->Nom));
    if (!h) {
        MostraMissatgeErrorId(128, e->Nom);
        return 1;
    }
    std::unique_ptr<SHPInfo, decltype(&SHPClose)> guard_shp(h, SHPClose);
    PETICIO_IMPORTACIO_SHP info{};
    int n = 0, tipus = 0;
    SHPGetInfo(h, &n, &tipus, info.MinLimits, info.MaxLimits);
    info.NObjectes = n;
    info.TipusShp = tipus;
    if (n < 0) n = 0;
    if (enllacos && n == 0) {
        MostraMissatgeErrorId(7973);
        return 1;
    }
    // The links name record k of the table for shape k: the table must hold a record for every shape.
    uint32_t primer_registre = 0, bytes_registre = 0;
    if (enllacos) {
        if (!e->Taula || e->Taula->nRegistres < uint32_t(n) ||
            uint64_t(e->Taula->OffsetPrimerRegistre) + uint64_t(n) * e->Taula->BytesPerRegistre > uint64_t(INT32_MAX)) {
            MostraMissatgeErrorId(7883, e->Nom, (unsigned long)(e->Taula ? e->Taula->nRegistres : 0), e->Nom, (unsigned long)n);
            return 1;
        }
        primer_registre = e->Taula->OffsetPrimerRegistre;
        bytes_registre = e->Taula->BytesPerRegistre;
    }
    e->Es3D = EsShpAmbZ(&info) ? 1 : 0;
    if (AmpliaFilesArcs(c, uint64_t(c->NArcs) + uint32_t(n))) return 1;
    if (e->Es3D && IniciaValorsZ(c)) return 1;
    const int32_t nz = e->Es3D ? 1 : 0;
    const bool linies = e->TipusElements == 1 || e->TipusElements == 3, poligons = EsTipusShpPoligons(tipus);
    const bool retallat = !e->EsRetall && c->NAnellsRetall > 0, amb_enllac = enllacos || e->EsRetall;
    const uint8_t indicadors =
        poligons ? ((c->Opcions & TESSIM_VORA_ESQUERRA) ? 0x02 : (c->Opcions & TESSIM_VORA_DRETA) ? 0x01 : 0) : 0;
    uint32_t numero_part = poligons ? 1 : 0;
    for (int k = 0; k < n; k++) {
        SHPObject *o = LlegeixObjecteShpTessim(h, k, nom_shp);
        if (!o) return 1;
        std::unique_ptr<SHPObject, decltype(&SHPDestroyObject)> guard_o(o, SHPDestroyObject);
        if (o->nSHPType == SHPT_NULL || (linies && o->nParts <= 0)) continue;
        if (o->nSHPType != tipus) {
            MissatgeCasNoPrevistShpTessim(7882);
            return 1;
        }
        const ENLLAC_ATRIBUT enllac{enllacos ? int32_t(primer_registre + uint64_t(k) * bytes_registre) : 0, e};
        if (!linies) {
            if (o->nParts > 1) {
                MissatgeCasNoPrevistShpTessim(7884);
                return 1;
            }
            for (int v = 0; v < o->nVertices; v++) {
                const PUNT_2D p{o->padfX[v], o->padfY[v]};
                if (ComprovaCoordenadesTessim(&p, 1, nom_shp.c_str(), uint32_t(k))) return 1;
                if (retallat && PuntDinsPoligon(c->VertexRetall, c->NVertexsAnellRetall, c->NAnellsRetall, &p,
                                                &c->EnvBlocsRetall, c->Tolerancies.Precisio * 1.4142135623730951) == 0)
                    continue;
                if (AmpliaFilaSeguent(c) || (amb_enllac && AmpliaEnllacos(c, 1))) return 1;
                if (nz) {
                    double *z = ReservaValorsZ(c, 1, nullptr);
                    if (!z) return 1;
                    z[0] = ZShpTessim(o->padfZ ? o->padfZ[v] : 0.0);
                }
                ConfirmaPunt(c, p, nz, amb_enllac ? &enllac : nullptr, amb_enllac ? 1 : 0, 0);
                c->NArcsLlegits++;
            }
            continue;
        }
        for (int j = 0; j < o->nParts; j++) {
            const uint32_t numero = numero_part++;
            if (e->Seleccio && !EsSeleccionat(e->ArcsSeleccio, e->NArcsSeleccio, numero)) continue;
            const int inici = o->panPartStart[j], fi = j + 1 < o->nParts ? o->panPartStart[j + 1] : o->nVertices;
            const uint32_t m = uint32_t(fi - inici);
            if (m < 2) continue; // a part of fewer than two vertices draws no line
            PUNT_2D *v = ReservaVertexs(c, m, nullptr);
            if (!v) return 1;
            double *z = nz ? ReservaValorsZ(c, m, nullptr) : nullptr;
            if (nz && !z) return 1;
            // A vertex repeating the last kept one is dropped while more than two would remain, else moved
            // 5e-6 in X, so that the part keeps two distinct ends.
            ENVOLUPANT env{2.9e301, -2.9e301, 2.9e301, -2.9e301};
            uint32_t kept = 0, eliminats = 0;
            double z_darrer = 0;
            for (uint32_t i = 0; i < m; i++) {
                PUNT_2D q{o->padfX[inici + i], o->padfY[inici + i]};
                if (ComprovaCoordenadesTessim(&q, 1, nom_shp.c_str(), uint32_t(k))) return 1;
                const double zq = nz && o->padfZ ? o->padfZ[inici + i] : 0.0;
                if (kept && SonPuntsIguals(&q, &v[kept - 1]) && (!nz || std::fabs(zq - z_darrer) <= 1e-5)) {
                    if (m - eliminats > 2) {
                        eliminats++;
                        continue;
                    }
                    q.x += 5e-6;
                }
                v[kept] = q;
                if (z) z[kept] = ZShpTessim(zq);
                z_darrer = zq;
                kept++;
                env.MinX = std::min(env.MinX, q.x);
                env.MaxX = std::max(env.MaxX, q.x);
                env.MinY = std::min(env.MinY, q.y);
                env.MaxY = std::max(env.MaxY, q.y);
            }
            if (kept < 2) continue;
            if (retallat && !PassaEnvolupantRetallLectura(c, env)) continue;
            if (AmpliaFilaSeguent(c) || (amb_enllac && AmpliaEnllacos(c, 1))) return 1;
            if (ConfirmaFila(c, kept, nz, amb_enllac ? &enllac : nullptr, amb_enllac ? 1 : 0, indicadors, 0)) return 1;
            c->NArcsLlegits++;
        }
    }
    return 0;
}

// The set-up of the ellipsoidal lengths of a line result with an output.
void PreparaLongitudsEllipsoidals(CONTEXT_TESSIM *c)
{
    c->PropietatProjeccio = 99;
    if (!DonaCampsAmbMesuresEllipsoidals() || !c->Metadades || c->Metadades->SRH.tipus != SRH_CARTOGRAFIC ||
        !c->Metadades->SRH.HorizontalSystemIdentifier[0])
        return;
    const char *id = c->Metadades->SRH.HorizontalSystemIdentifier;
    const int p = DonaPropietatProjeccio(id, PROPIETAT_PRJ_EQUIDISTANT);
    if (p < 0 || p > 2) return;
    c->SistemaReferencia = CreaSistemaReferencia(id, nullptr, nullptr, CREA_SR_MISSATGES);
    c->TransformacioGeografiques = c->SistemaReferencia ? CreaTransformacio(c->SistemaReferencia, nullptr, 5) : nullptr;
    if (!c->TransformacioGeografiques) return;
    EstableixEllipsoideGeodesic(c->SistemaReferencia);
    c->PropietatProjeccio = uint32_t(p);
}

} // namespace

COSTATS_ARC *LlegeixCostatsPoligonsTessim(const char *poligons, uint32_t m, uint8_t *flags, const char *arcs)
{
    const std::string pol = std::string(poligons) + ".pol";
    FILE *fp = ObreFitxer(pol.c_str(), "rb");
    if (!fp) {
        MostraMissatgeErrorId(3, pol.c_str());
        return nullptr;
    }
    COSTATS_ARC *costats = nullptr;
    CAPCALERA_VECTOR cp;
    const int rp = LlegeixCapcaleraVector(fp, ".pol", &cp);
    const bool versio = rp == 0 && cp.VersioMajor == 1 && cp.VersioMinor <= 1;
    if (rp == 0 && !versio) MostraMissatgeErrorId(167);
    else if (rp && rp != 2 && rp != 3) MostraMissatgeErrorId(62);
    if (versio) {
        if (flags) *flags = cp.flags;
        costats = LlegeixCostatsArcsPol(fp, m, pol.c_str(), true);
        if (!costats && arcs) MostraMissatgeErrorId(20, arcs);
    }
    fclose(fp);
    return costats;
}

int LlegeixEntradesTessim(CONTEXT_TESSIM *c, int atributs)
{
    c->NArcs = 0;
    c->NArcsLlegits = 0;
    c->ExtremArc = nullptr;
    c->RegistreArc = nullptr;
    if (AmpliaFilesArcs(c, N_ARCS_INICIALS_TESSIM) || AmpliaEnllacos(c, N_ENLLACOS_INICIALS_TESSIM)) return 1;
    if (!(c->Opcions & TESSIM_PUNTS)) {
        if (!c->Vertex) {
            c->Vertex = static_cast<PUNT_2D *>(AssignaZerosTessim(N_VERTEXS_INICIALS_TESSIM, sizeof(PUNT_2D)));
            if (!c->Vertex) {
                MostraMissatgeErrorId(264);
                return 1;
            }
            c->NVertexsReservats = N_VERTEXS_INICIALS_TESSIM;
            c->NVertexs = c->NVertexsLliures = 0;
        }
        if (!c->EnvBlocs.Env[0] && InicialitzaMagatzemEnvBlocs(&c->EnvBlocs, N_ARCS_INICIALS_TESSIM)) return 1;
    }
    if (ConstrueixRetallTessim(c)) return 1;
    if (!(c->Opcions & TESSIM_PARELLES)) EstableixToleranciesTopologia(c->Tolerancies.Precisio, c->Tolerancies.Precisio);
    EstatLectura estat;
    for (uint32_t i = 0; i < c->NEntrades; i++) {
        ENTRADA_TESSIM &e = c->Entrada[i];
        if (e.EsRetall && !(c->Opcions & TESSIM_ARCS)) continue;
        const bool enllacos = atributs && (!e.EsRetall || e.AportaElements);
        // The rows of a clip input count as read only when there is no clip region.
        const int32_t llegits = c->NArcsLlegits;
        int r;
        if (e.Extensio == ExtensioVecTessim) r = LlegeixEntradaVecTessim2Llegeix(c, &e, enllacos, estat);
        else if (e.Extensio == ExtensioArcTessim || e.Extensio == ExtensioPntTessim || e.Extensio == ExtensioNodTessim)
            r = LlegeixEntradaBinaria(c, &e, enllacos);
        else {
            r = LlegeixEntradaShp(c, &e, enllacos);
        }
        if (e.Fitxer) {
            fclose(e.Fitxer);
            e.Fitxer = nullptr;
        }
        if (r) return 1;
        if (e.EsRetall && c->NAnellsRetall) c->NArcsLlegits = llegits;
        if (e.Es3D) c->Opcions |= TESSIM_3D;
    }
    if (c->NomSortida && (c->Opcions & (TESSIM_ARCS | TESSIM_LINIES))) PreparaLongitudsEllipsoidals(c);
    if (atributs && PreparaTaulaSortidaTessim(c)) return 1;
    return 0;
}
