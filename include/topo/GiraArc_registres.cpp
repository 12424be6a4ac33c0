// The table records of a new element (its number and standard fields, the integer columns widened first),
// the records of a new line handed to the existing arcs it runs along, and the node lying at a point.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "general/codipag.h"
#include "general/missatge.h"
#include "general/unitats.h"
#include "geometry/ellipsoi.h"
#include "metadata/llegeixmd.h"
#include "metadata/metadades.h"
#include "refsys/unitats_sr.h"
#include "topo/GiraArc.h"
#include "topo/GiraArc_es.h"

namespace {

// The character fields of a record image, in the program's code page, put into the table's.
void TextsADBFRegistres(const BDXP *t, std::string &r)
{
    const int cp = DonaJocCaracBDXP(t);
    for (uint32_t i = 0; i < t->ncamps; i++) {
        const CAMP_BDXP &c = t->Camp[i];
        // A field that would run past the end of the image is skipped; the sum is made in 64 bits
        // so that it cannot wrap.
        if (c.tipus != 'C' || c.BytesAcumulats + uint64_t(c.BytesPerCamp) > r.size()) continue;
        const std::string text = TextADBF(r.substr(c.BytesAcumulats, c.BytesPerCamp).c_str(), cp);
        // The converted text may differ in length from the original, so it is cut to what
        // TallaTextDBF allows for the field and padded with spaces: the field keeps its exact
        // width and its neighbours are not touched.
        const size_t n = TallaTextDBF(text, c.BytesPerCamp, cp);
        std::string camp = text.substr(0, n);
        camp.resize(c.BytesPerCamp, ' ');
        memcpy(&r[c.BytesAcumulats], camp.data(), c.BytesPerCamp);
    }
}

} // namespace

// A null pointer counts as nothing widened.
int HiHaCampsEixamplats(const CAMPS_EIXAMPLATS *c)
{
    return c && (c->IdGrafic || c->NodeIni || c->NodeFi || c->NVertexsArc || c->NVertexsPoligon || c->NArcs || c->NPolig);
}

// Brings the caller's record images to the table's present record size. Each new pointer is stored
// at once, so after a failure (0) the whole array can still be freed by its owner. Bytes gained by
// an image are not initialised here.
int AjustaMidaRegistres(BDXP *taula, uint32_t n_registres, char **registres)
{
    if (!registres) return 1;
    for (uint32_t i = 0; i < n_registres; i++) {
        // A size of zero is replaced by one byte, because realloc with size 0 may free the block
        // and return null.
        char *nou = static_cast<char *>(realloc(registres[i], taula->BytesPerRegistre ? taula->BytesPerRegistre : 1));
        if (!nou) {
            MostraMissatgeErrorId(264);
            return 0;
        }
        registres[i] = nou;
    }
    return 1;
}

// Works in two modes. Without afegeix it only widens the columns flagged in eix and adds no
// record; with it, the integer columns are widened for the new values and one record is appended
// per image, or a single one built from the element when there are no images. If both arc and pol
// are given, arc decides. Returns 0 when done and 1 on failure.
int AfegeixRegistresElement(const char *fitxer, BDXP *taula, uint32_t n_registres, char **registres, uint8_t el_lipsoidal,
                            uint32_t n_elements, const REGISTRE_ARC *arc, const REGISTRE_POLIGON *pol, double longitud_e,
                            double area_e, uint64_t n_vertexs_pol, CAMPS_EIXAMPLATS *eix, uint8_t afegeix)
{
    TaulaEdicioGiraArc o;
    if (!o.Obre(fitxer, taula)) return 1;
    BDXP *t = o.t;
    if (t->IdGrafic >= t->ncamps) {
        MostraMissatgeErrorId(359);
        return 1;
    }
    const uint32_t no = t->ncamps;
    // The value ncamps is no valid field index, so it marks the columns that are not looked up.
    uint32_t iva = no, ini = no, fi = no, la = no, lae = no, ivp = no, per = no, pere = no, ar = no, are = no, nar = no, npo = no;
    const bool amb_arc = afegeix ? arc != nullptr : eix && (eix->NodeIni || eix->NodeFi || eix->NVertexsArc);
    const bool amb_pol = afegeix ? !arc && pol : eix && (eix->NVertexsPoligon || eix->NArcs || eix->NPolig);
    if (amb_arc && DonaIndexsCampsArcs(&o.bd, &iva, &ini, &fi, &la, el_lipsoidal ? &lae : nullptr)) return 1;
    if (amb_pol && DonaIndexsCampsPoligons(&o.bd, &ivp, &per, el_lipsoidal ? &pere : nullptr, &ar, el_lipsoidal ? &are : nullptr,
                                           &nar, &npo))
        return 1;
    // The new element is already counted in n_elements: with 10 elements its number is 9.
    const uint32_t element = n_elements ? n_elements - 1 : 0;
    // Widening rewrites the column through the table's own file handling: done before the stream is opened.
    TancaFitxerBDXP(t, -1);
    const uint32_t n_im = registres ? n_registres : 0;
    // Values are 64 bits wide (polygon vertices) and are clamped, not truncated, so a huge value
    // cannot pass for a small one.
    auto Eixampla = [&](uint32_t camp, uint64_t valor, uint32_t *flag) {
        return AsseguraAmpladaCamp(t, camp, uint32_t(std::min<uint64_t>(valor, UINT32_MAX)), n_im, registres, flag, afegeix) != 0;
    };
    CAMPS_EIXAMPLATS buit{};
    CAMPS_EIXAMPLATS *f = eix ? eix : &buit;
    if (!afegeix) {
        if (!eix) return 0;
        // The requests are read from a copy, because the calls below receive the addresses of
        // these same flags and could change them midway.
        const CAMPS_EIXAMPLATS d = *eix;
        if ((d.IdGrafic && !Eixampla(t->IdGrafic, element, &f->IdGrafic)) || (d.NodeIni && arc && !Eixampla(ini, arc->NODE_INI, &f->NodeIni)) ||
            (d.NodeFi && arc && !Eixampla(fi, arc->NODE_FI, &f->NodeFi)) ||
            (d.NVertexsArc && arc && !Eixampla(iva, arc->N_VERTEXS, &f->NVertexsArc)) ||
            (d.NVertexsPoligon && !Eixampla(ivp, n_vertexs_pol, &f->NVertexsPoligon)) ||
            (d.NArcs && pol && !Eixampla(nar, pol->N_ARCS, &f->NArcs)) || (d.NPolig && pol && !Eixampla(npo, pol->N_POLIG, &f->NPolig)))
            return 1;
        if (!o.ObreFitxer()) return 1;
        return AfegeixRegistresTaulaGiraArc(t, {}) ? 0 : 1;
    }
    if (!Eixampla(t->IdGrafic, element, eix ? &f->IdGrafic : nullptr)) return 1;
    if (arc && (!Eixampla(ini, arc->NODE_INI, eix ? &f->NodeIni : nullptr) || !Eixampla(fi, arc->NODE_FI, eix ? &f->NodeFi : nullptr) ||
                !Eixampla(iva, arc->N_VERTEXS, eix ? &f->NVertexsArc : nullptr)))
        return 1;
    if (!arc && pol &&
        (!Eixampla(ivp, n_vertexs_pol, eix ? &f->NVertexsPoligon : nullptr) || !Eixampla(nar, pol->N_ARCS, eix ? &f->NArcs : nullptr) ||
         !Eixampla(npo, pol->N_POLIG, eix ? &f->NPolig : nullptr)))
        return 1;
    if (!o.ObreFitxer()) return 1;
    std::vector<std::string> nous;
    // Without images, one record is still written for the element.
    const uint32_t n = n_im ? n_im : 1;
    for (uint32_t i = 0; i < n; i++) {
        std::string r(t->BytesPerRegistre, ' ');
        // The images are read for the full record length, so they must already have the size left
        // by the widening above.
        if (n_im)
            memcpy(r.data(), registres[i], t->BytesPerRegistre);
        else {
            o.PosaEnter(r, t->IdGrafic, element);
            if (arc) {
                o.PosaEnter(r, ini, arc->NODE_INI);
                o.PosaEnter(r, fi, arc->NODE_FI);
                o.PosaEnter(r, iva, arc->N_VERTEXS);
            } else if (pol) {
                o.PosaEnter(r, ivp, n_vertexs_pol);
                o.PosaEnter(r, nar, pol->N_ARCS);
                o.PosaEnter(r, npo, pol->N_POLIG);
            }
        }
        // The number is the element's whatever the image held.
        o.PosaEnter(r, t->IdGrafic, element);
        if (arc) {
            o.PosaReal(r, la, arc->LONG_ARC);
            o.PosaReal(r, lae, longitud_e);
        } else if (pol) {
            o.PosaReal(r, per, pol->PERIMETRE);
            o.PosaReal(r, pere, longitud_e);
            o.PosaReal(r, ar, pol->AREA);
            o.PosaReal(r, are, area_e);
        }
        // The first byte of a DBF record is its deletion mark; a space makes the record a live one
        // whatever the image held.
        r[0] = ' ';
        // Only the caller's images carry text to convert; a record built here holds numbers and
        // spaces.
        if (n_im) TextsADBFRegistres(t, r);
        nous.push_back(std::move(r));
    }
    return AfegeixRegistresTaulaGiraArc(t, nous) ? 0 : 1;
}

// Adds the images as they are, with no field filled in. Without afegeix the images are resized to
// the table's record length and no record is added. No images is a success that does not open the
// table.
int AfegeixRegistresTaula(const char *fitxer, BDXP *taula, uint32_t n_registres, char **registres, uint8_t afegeix)
{
    if (!registres || !n_registres) return 0;
    TaulaEdicioGiraArc o;
    if (!o.Obre(fitxer, taula)) return 1;
    // The resize must come before the copies below, which read BytesPerRegistre bytes from each
    // image.
    if (!AjustaMidaRegistres(o.t, n_registres, registres)) return 1;
    if (!o.ObreFitxer()) return 1;
    std::vector<std::string> nous;
    if (afegeix)
        for (uint32_t i = 0; i < n_registres; i++) {
            nous.emplace_back(registres[i], o.t->BytesPerRegistre);
            TextsADBFRegistres(o.t, nous.back());
        }
    return AfegeixRegistresTaulaGiraArc(o.t, nous) ? 0 : 1;
}

// ---- Nodes at a point ----

double ToleranciaNodeGiraArc(const CONJUNT_FITXERS_VECTOR *c)
{
    // The layer's units come from its documentation file: read once per layer.
    static std::string darrer;
    static double tolerancia = TOLERANCIA_NODE_GIRAARC;
    // One layer is remembered, the last one asked for, so going back and forth between two layers
    // reads the metadata at each change.
    if (darrer == c->Arc.NomFitxer) return tolerancia;
    // The default is restored before reading: if the metadata fail, the previous layer's tolerance
    // does not leak into this one, and the name is still recorded, so the failure is not retried
    // at each call.
    tolerancia = TOLERANCIA_NODE_GIRAARC;
    METADADES_CAPA *md = nullptr;
    const int r = LlegeixMetadades(c->Arc.NomFitxer, &md, nullptr, 0);
    if (!(r & MD_ERROR) && md) {
        // The units the file names, else those of its reference system.
        const char *u = md->SRH.unitats[0] ? md->SRH.unitats
                        : md->SRH.HorizontalSystemIdentifier[0] ? DonaUnitatsSistemaReferenciaEstatic(md->SRH.HorizontalSystemIdentifier, nullptr)
                                                                : "";
        if (u && *u && FactorConversioUnitatsEsU(u, "\xB0")) tolerancia = TOLERANCIA_NODE_GRAUS_GIRAARC;
    }
    if (md) AlliberaMetadades(md);
    darrer = c->Arc.NomFitxer;
    return tolerancia;
}

namespace {

// 1 at the point, 0 not, -1 after a message.
int NodeAlPuntRegistres(CONJUNT_FITXERS_VECTOR *c, uint32_t node, const PUNT_2D *p, const double *z, const ESTRUCTURA_TOPOLOGICA *e,
                        int seleccio_z, double tol)
{
    PUNT_2D q;
    double zq = 0;
    if (DonaCoordenadesNode(&q, z ? &zq : nullptr, node, e->Nodes, e->NNodes, c->Nod.Fitxer, e->Arcs, e->ZArcs, e->NArcs,
                            c->Arc.Fitxer, seleccio_z))
        return -1;
    if (std::fabs(q.x - p->x) > tol || std::fabs(q.y - p->y) > tol) return 0;
    if (z && std::fabs(zq - *z) > 25 * DBL_EPSILON * std::fmax(std::fabs(zq), std::fabs(*z))) return 0;
    return 1;
}

// Holds the set of files open, without the polygon file, for as long as the object lives. It
// closes only what it managed to open. A copy would close the set twice, so keep it as a local
// variable.
struct ObertsRegistres {
    CONJUNT_FITXERS_VECTOR *c;
    PETICIO_OBERTURA p;
    bool ok;
    ObertsRegistres(CONJUNT_FITXERS_VECTOR *cj, const ESTRUCTURA_TOPOLOGICA *e) : c(cj)
    {
        InicialitzaPeticioObertura(&p);
        p.Obre[SLOT_CONJUNT_POL] = 0;
        ok = ObreConjuntFitxersVector(c, e, &p) == 0;
    }
    ~ObertsRegistres()
    {
        if (ok) TancaConjuntFitxersVector(c, &p);
    }
};

} // namespace

// An open or read failure also gives 0, so the caller cannot tell it from a node lying elsewhere;
// CercaNodeEnPunt keeps the two apart.
int EsNodeEnPunt(CONJUNT_FITXERS_VECTOR *c, uint32_t node, const PUNT_2D *p, const double *z, const ESTRUCTURA_TOPOLOGICA *e,
                 int seleccio_z)
{
    if (!e || node >= e->NNodes) return 0;
    ObertsRegistres o(c, e);
    if (!o.ok) return 0;
    return NodeAlPuntRegistres(c, node, p, z, e, seleccio_z, ToleranciaNodeGiraArc(c)) == 1;
}

// Returns 0 with the lowest numbered node at the point, 1 when there is none, 2 on failure; *node
// is written only with 0. The nodes are tried one by one, so the cost grows with their number.
int CercaNodeEnPunt(CONJUNT_FITXERS_VECTOR *c, uint32_t *node, const PUNT_2D *p, const double *z, const ESTRUCTURA_TOPOLOGICA *e,
                    int seleccio_z)
{
    if (!e) return 1;
    ObertsRegistres o(c, e);
    if (!o.ok) return 2;
    const double tol = ToleranciaNodeGiraArc(c);
    for (uint32_t j = 0; j < e->NNodes; j++) {
        const int r = NodeAlPuntRegistres(c, j, p, z, e, seleccio_z, tol);
        if (r < 0) return 2;
        if (r == 1) {
            *node = j;
            return 0;
        }
    }
    return 1;
}

// Gives an existing arc further records. Each image takes the number and standard fields of the
// arc's first record, so only the other fields can tell it apart, and an image that then equals a
// known record is dropped.
int AfegeixRegistresArc(const char *arc_fitxer, BDXP *taula_arcs, uint32_t n_registres, char **registres,
                        const TRANSFORMACIO_COORD *transformacio, uint32_t arc)
{
    TaulaEdicioGiraArc o;
    if (!o.Obre(arc_fitxer, taula_arcs)) return 1;
    BDXP *t = o.t;
    uint32_t iv, ini, fi, la, lae = t->ncamps;
    if (DonaIndexsCampsArcs(&o.bd, &iv, &ini, &fi, &la, transformacio ? &lae : nullptr)) return 1;
    if (!o.ObreFitxer()) return 1;
    std::vector<std::string> vells;
    if (!o.Registres(&vells)) return 1;
    int32_t primer = -1, n = 0;
    // Only the first unbroken run of the arc's records is taken; the loop stops at the first
    // record of another element after it.
    for (size_t r = 0; r < vells.size(); r++)
        if (o.Id(vells[r]) == int64_t(arc)) {
            if (primer < 0) primer = int32_t(r);
            n++;
        } else if (primer >= 0)
            break;
    if (primer < 0) {
        MostraMissatgeErrorId(486, long(__LINE__), MODUL_GIRAARC);
        return 1;
    }
    std::vector<std::string> retinguts;
    for (uint32_t i = 0; i < n_registres; i++) {
        std::string cand(registres[i], t->BytesPerRegistre);
        o.PosaEnter(cand, t->IdGrafic, arc);
        for (uint32_t camp : {ini, fi, la, iv, lae})
            if (camp < t->ncamps) {
                const CAMP_BDXP &cm = t->Camp[camp];
                memcpy(&cand[cm.BytesAcumulats], &vells[size_t(primer)][cm.BytesAcumulats], cm.BytesPerCamp);
            }
        bool igual = false;
        // Duplicates are looked for both among the arc's own records and among the images accepted
        // so far.
        for (int32_t k = 0; k < n && !igual; k++) igual = vells[size_t(primer + k)] == cand;
        for (const std::string &x : retinguts) igual = igual || x == cand;
        if (!igual) retinguts.push_back(cand);
    }
    if (retinguts.empty()) return 0;
    // The new records go right after the arc's run: a run of 2 starting at record 4 puts them at
    // record 6.
    vells.insert(vells.begin() + primer + n, retinguts.begin(), retinguts.end());
    return ReescriuRegistresGiraArc(t, vells) ? 0 : 1;
}

// Walks the line from node to node and hands its records to the arc joining each pair. With nodes
// at vertices 0, 2 and 4 of five, the pairs are 0-2 and 2-4, and s = 4 ends the loop. A start
// vertex that is no node, or a stretch with no node after it, gives 1; arcs already treated keep
// their new records.
int AfegeixRegistresArcsCoincidents(CONJUNT_FITXERS_VECTOR *c, const PUNT_2D *v, uint32_t nv, BDXP *taula_arcs,
                                    uint32_t n_registres, char **registres, const TRANSFORMACIO_COORD *transformacio,
                                    ESTRUCTURA_TOPOLOGICA *e)
{
    if (!registres || !n_registres) return 0;
    if (nv < 2 || !e) return 1;
    ObertsRegistres o(c, e);
    if (!o.ok) return 1;
    uint32_t s = 0;
    while (s < nv - 1) {
        uint32_t a = 0, b = 0;
        if (CercaNodeEnPunt(c, &a, &v[s], nullptr, e, 0) != 0) return 1;
        uint32_t k = s + 1;
        for (; k < nv; k++)
            if (CercaNodeEnPunt(c, &b, &v[k], nullptr, e, 0) == 0) break;
        if (k == nv) return 1;
        if (a == b) return 0;
        uint32_t u = 0;
        // The arc is recognised by its two end nodes in either direction, not by its shape; the
        // lowest numbered match takes the records.
        for (; u < e->NArcs; u++)
            if ((e->Arcs[u].NODE_INI == a && e->Arcs[u].NODE_FI == b) || (e->Arcs[u].NODE_INI == b && e->Arcs[u].NODE_FI == a)) break;
        if (u < e->NArcs) {
            if (AfegeixRegistresArc(c->Arc.NomFitxer, taula_arcs, n_registres, registres, transformacio, u)) return 1;
            s = k;
        } else
            s++;
    }
    return 0;
}
