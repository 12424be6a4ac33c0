// The arcs, nodes and polygons of a layer imported from a spatial database (see sdo_arcs_bd.h).
#include "sdo/sdo_arcs_bd.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "general/cadenes.h"
#include "general/missatge.h"
#include "geometry/ellipsoi.h"
#include "metadata/escriumd.h"
#include "metadata/metadades.h"
#include "refsys/transf_sr.h"
#include "vector/LibTop_estructurat.h"

// Builds the arc, node and polygon files of a layer from vertex runs, writing bulk data at once
// and keeping the records in memory. Obre sets the offsets past the reserves; each Arc call
// appends vertices and a record and, for polygon layers, adds to the current polygon, which
// TancaPoligon turns into a record. ConstrueixNodes then replaces the provisional node numbers, so
// it has to run before CompletaFitxers writes the arc records into the reserve. The tables run in
// parallel: position k or p is the graphic identifier that the table values and the arcs' sides
// use.
void EscriuNombreCampBD(std::string *r, const CAMP_BDXP &c, double v, bool enter)
{
    // Every number of every record passes here: the digits are made in place, as printf's "%*lu" and
    // "%*.*f" make them, without a formatted string of their own.
    char b[512];
    std::to_chars_result x = enter ? std::to_chars(b, b + sizeof b, (unsigned long)v)
                                   : std::to_chars(b, b + sizeof b, v, std::chars_format::fixed, (int)c.decimals);
    // The digits did not fit in the buffer, as a huge value in fixed notation may not; the
    // formatted text is cut to the field so that the record keeps its length.
    if (x.ec != std::errc()) {
        std::string t = FormataText("%*.*f", (int)c.BytesPerCamp, (int)c.decimals, v);
        if (t.size() > c.BytesPerCamp) t.resize(c.BytesPerCamp);
        r->replace(c.BytesAcumulats, t.size(), t);
        return;
    }
    const size_t n = size_t(x.ptr - b), amplada = c.BytesPerCamp;
    // A number too wide keeps its leading characters: 1234567 in a field of 5 leaves "12345". This
    // also keeps the subtraction below from wrapping around.
    if (n >= amplada) {
        r->replace(c.BytesAcumulats, amplada, b, amplada);
        return;
    }
    // Blanks go in first because the record may still hold an earlier value. With a width of 8 and
    // 3 digits, 5 blanks precede the digits.
    r->replace(c.BytesAcumulats, amplada - n, amplada - n, ' ');
    r->replace(c.BytesAcumulats + amplada - n, n, b, n);
}

void PoligonBD::Inicia()
{
    memset(&reg, 0, sizeof reg);
    InicialitzaRegistrePoligon(&reg);
    // The envelope starts empty rather than zeroed, or joining the arcs' envelopes would stretch
    // it to the origin.
    InicialitzaEnvolupant(&reg.envolupant);
    mes = MESURES_POLIGON{};
    area2 = area_ell2 = 0;
    anells = exteriors = arcs = 0;
}

ArcsPoligonsBD::ArcsPoligonsBD()
{
    InicialitzaEnvolupant(&env);
    pol.Inicia();
}

ArcsPoligonsBD::~ArcsPoligonsBD()
{
    // Files are still open here when CompletaFitxers did not get to close them; it sets each
    // pointer to null after its own fclose, so none is closed twice.
    if (farc) fclose(farc);
    if (fpol) fclose(fpol);
}

int ArcsPoligonsBD::Obre(const std::string &base_capa, const char *prefix_z, uint64_t reserva_arcs,
                         uint64_t reserva_poligons)
{
    base = base_capa;
    nom_arc = base + ".arc";
    nom_pol = base + ".pol";
    // Offsets count from the start of the file, so the first vertex lies right after the reserve;
    // CompletaFitxers subtracts the reserve again to get the bytes of vertices. The flags tres_d
    // and poligons must be set before this call, as they decide which files are opened.
    reserva_arc = offset_vertexs = reserva_arcs;
    reserva_pol = offset_llistes = reserva_poligons;
    if (tres_d && !z.Crea(prefix_z)) return 1;
    if (!ObreFitxerBinariNou(&farc, nom_arc.c_str(), (int64_t)reserva_arc)) return 1;
    if (poligons && !ObreFitxerBinariNou(&fpol, nom_pol.c_str(), (int64_t)reserva_pol)) return 1;
    return 0;
}

int ArcsPoligonsBD::Arc(const PUNT_2D *v, const double *zv, uint32_t n, int tipus, bool tanca)
{
    if (n < 2) return 0; // an arc needs two ends
    const uint32_t k = (uint32_t)arcs.size();
    // Each vertex takes 16 bytes, two doubles. The sum is made in 64 bits so that it cannot wrap
    // before the comparison.
    if (offset_vertexs + 16ull * n > UINT32_MAX) {
        // The file's 32-bit offsets cannot reach the vertices.
        MostraMissatgeErrorId(24);
        return 1;
    }
    REGISTRE_ARC a;
    InicialitzaRegistreArc(&a);
    InicialitzaEnvolupant(&a.envolupant);
    a.LONG_ARC = 0;
    double area2 = 0;
    REGISTRE_Z r{VALOR_INDEFINIT, -VALOR_INDEFINIT, 1, z.offset};
    for (uint32_t i = 0; i < n; i++) {
        AmpliaEnvolupantAmbPunt(&v[i], &a.envolupant);
        if (i) {
            a.LONG_ARC += std::hypot(v[i].x - v[i - 1].x, v[i].y - v[i - 1].y);
            // Cross product relative to the first vertex, which keeps the factors small when
            // coordinates are large. The square (0,0) (0,1) (1,1) (1,0) (0,0), walked clockwise,
            // adds 0 + 1 + 1 + 0 = 2, twice its area with a positive sign.
            area2 += (v[i].x - v[0].x) * (v[i - 1].y - v[0].y) - (v[i - 1].x - v[0].x) * (v[i].y - v[0].y);
        }
        if (tres_d) {
            // A piece without Z values still writes a zero for each vertex, since the Z block must
            // stay in step with the vertices.
            double zi = zv ? zv[i] : 0;
            if (fwrite(&zi, sizeof zi, 1, z.f) != 1) {
                MostraMissatgeErrorId(40, z.nom);
                return 1;
            }
            r.zMinim = std::min(r.zMinim, zi);
            r.zMaxim = std::max(r.zMaxim, zi);
        }
    }
    if (!EscriuVertexs(farc, v, n)) {
        MostraMissatgeErrorId(40, nom_arc.c_str());
        return 1;
    }
    double long_ell = 0, area_ell2 = 0;
    if (ellipsoidal) {
        // The transformation works in place, so it gets a copy; v is still needed in its own
        // coordinates for the ends.
        geo.assign(v, v + n);
        TransformaPuntsPerParts(transf, geo.data(), &n, 1);
        long_ell = LongitudGeodesica(geo.data(), n);
        for (uint32_t i = 1; poligons && i < n; i++) area_ell2 += TermeAreaEllipsoidalSegment(&geo[i - 1], &geo[i]);
    }
    if (tres_d) {
        z.offset += 8 * n;
        rz.push_back(r);
        z_min = std::min(z_min, r.zMinim);
        z_max = std::max(z_max, r.zMaxim);
    }
    a.N_VERTEXS = n;
    a.OffsetPrimerVertex = (uint32_t)offset_vertexs;
    // Provisional nodes, two per arc: arc 3 has 6 and 7. They match the order in which the ends
    // are pushed into extrems below.
    a.NODE_INI = 2 * k;
    a.NODE_FI = 2 * k + 1;
    offset_vertexs += 16ull * n;
    UneixEnvolupants(&env, &a.envolupant);
    arcs.push_back(a);
    if (ellipsoidal) ell.push_back(long_ell);
    EXTREM_ARC e0, e1;
    OmpleExtremArc(&e0, v[0].x, v[0].y, EXTREM_INICIAL, k, 0);
    OmpleExtremArc(&e1, v[n - 1].x, v[n - 1].y, EXTREM_FINAL, k, 0);
    extrems.push_back(e0);
    extrems.push_back(e1);
    if (!poligons) return 0;
    // Clockwise: twice the signed area is positive.
    const bool horari = area2 > 0;
    const bool exterior = tipus != ARC_BD_FORAT;
    // The number the current polygon will have once TancaPoligon appends it. A polygon dropped for
    // having no arcs uses up no number.
    const int32_t p = (int32_t)pols.size();
    uint8_t f = tanca ? LLISTA_ARC_TANCA_ANELL : 0;
    if (exterior) f |= LLISTA_ARC_EXTERIOR;
    COSTATS_ARC costat;
    if (orienta_anells) {
        // The polygon lies on the right of its walk: an outer ring walked clockwise, a hole counterclockwise.
        const bool invers = exterior != horari;
        if (invers) f |= LLISTA_ARC_INVERTIT;
        costat = invers ? COSTATS_ARC{p, 0} : COSTATS_ARC{0, p};
        // Signs are set by the kind of ring, so a hole subtracts even if it runs the same way as
        // its outer ring.
        area2 = exterior ? std::fabs(area2) : -std::fabs(area2);
        area_ell2 = exterior ? std::fabs(area_ell2) : -std::fabs(area_ell2);
    } else {
        // Here the areas keep the sign of the walk, so a hole subtracts when it runs opposite to
        // its outer ring: a counterclockwise 10 by 10 ring gives -200 and a clockwise 2 by 2 hole
        // +8, which TancaPoligon turns into 96.
        if (!horari) f |= exterior ? 0 : LLISTA_ARC_INVERTIT;
        else if (exterior) f |= LLISTA_ARC_INVERTIT;
        costat = exterior ? COSTATS_ARC{0, p} : COSTATS_ARC{p, 0};
    }
    costats.push_back(costat);
    ENTRADA_LLISTA_ARCS entrada{f, k};
    if (!EscriuEntradaLlistaArcs(fpol, &entrada, nom_pol.c_str(), nullptr)) return 1;
    UneixEnvolupants(&pol.reg.envolupant, &a.envolupant);
    pol.arcs++;
    pol.reg.PERIMETRE += a.LONG_ARC;
    pol.area2 += area2;
    pol.mes.NVertexs += n;
    pol.mes.PerimetreEllipsoidal += long_ell;
    pol.area_ell2 += area_ell2;
    return 0;
}

int ArcsPoligonsBD::TancaPoligon(int32_t n_exteriors, bool *fet)
{
    *fet = false;
    if (pol.arcs == 0) {
        pol.Inicia();
        return 0;
    }
    // Arc counts arcs but not rings: anells and exteriors must be filled in before this call. One
    // polygon with several outer rings marks the whole file through VEC_POL_GRUPS.
    if (pol.exteriors > 1) multi_exterior = true;
    REGISTRE_POLIGON g = pol.reg;
    // The list's start is taken before AlineaLlistaArcs, which moves offset_llistes on to where
    // the next list begins.
    OmpleRegistrePoligon(&g, nullptr, pol.arcs, n_exteriors, pol.anells, (uint32_t)offset_llistes, pol.reg.PERIMETRE,
                         std::fabs(pol.area2 * 0.5));
    g.envolupant = pol.reg.envolupant;
    if (!AlineaLlistaArcs(fpol, nom_pol.c_str(), nullptr, pol.arcs, &offset_llistes)) return 1;
    if (offset_llistes > UINT32_MAX) {
        MostraMissatgeErrorId(24);
        return 1;
    }
    MESURES_POLIGON m = pol.mes;
    if (ellipsoidal) m.AreaEllipsoidal = std::fabs(pol.area_ell2 * 0.5);
    // Both tables grow together, as ValorsRegistrePoligon reads them with the same index.
    pols.push_back(g);
    mesures.push_back(m);
    pol.Inicia();
    *fet = true;
    return 0;
}

void ArcsPoligonsBD::ValorsRegistreArc(uint32_t k, std::vector<double> *v, std::vector<bool> *enters) const
{
    const REGISTRE_ARC &a = arcs[k];
    *v = {(double)k, (double)a.N_VERTEXS, a.LONG_ARC};
    *enters = {true, true, false};
    if (ellipsoidal) {
        v->push_back(ell[k]);
        enters->push_back(false);
    }
    // Computed from k rather than read from the record, so these are the provisional numbers;
    // ConstrueixNodes later corrects them in the table of a line layer.
    v->insert(v->end(), {(double)(2 * k), (double)(2 * k + 1)});
    enters->insert(enters->end(), {true, true});
}

void ArcsPoligonsBD::ValorsRegistrePoligon(uint32_t p, std::vector<double> *v, std::vector<bool> *enters) const
{
    const REGISTRE_POLIGON &r = pols[p];
    const MESURES_POLIGON &m = mesures[p];
    *v = {(double)p, (double)m.NVertexs, r.PERIMETRE};
    *enters = {true, true, false};
    // The ellipsoidal values sit next to their plane counterparts, giving 8 values instead of 6;
    // the table's fields must follow the same order.
    if (ellipsoidal) {
        v->push_back(m.PerimetreEllipsoidal);
        enters->push_back(false);
    }
    v->push_back(r.AREA);
    enters->push_back(false);
    if (ellipsoidal) {
        v->push_back(m.AreaEllipsoidal);
        enters->push_back(false);
    }
    v->insert(v->end(), {(double)r.N_ARCS, (double)r.N_POLIG});
    enters->insert(enters->end(), {true, true});
}

int ArcsPoligonsBD::ConstrueixNodes(const ENVOLUPANT &envolupant, const METADADES_CAPA *md, uint8_t sense_dades,
                                    BDXP *taula_linies, uint32_t camp_node_ini, uint32_t *n_nodes)
{
    const uint32_t n = (uint32_t)arcs.size();
    CAPCALERA_VECTOR cap = CapcaleraVectorNova("ARC", tres_d, envolupant, n);
    *n_nodes = 0;
    // Ends at one place are one node.
    if (ConstrueixFitxerNodes(base.c_str(), arcs.data(), n_nodes, extrems.data(), n, &cap, md, nullptr, true, 1e-5f,
                              1e-5f, 0, 0, 0, 0, sense_dades, true) != 0)
        return 1;
    // Swapping with an empty vector frees the memory, which clear() would not do.
    std::vector<EXTREM_ARC>().swap(extrems);
    if (poligons || !taula_linies) return 0;
    // The table names the nodes that were built, not the provisional ones.
    BDXP *t = taula_linies;
    // A scratch record: just the bytes of the two node fields are written back, so its blanks
    // never reach the other fields. Record k of the table must belong to arc k.
    std::string r(t->BytesPerRegistre, ' ');
    for (uint32_t k = 0; k < n; k++) {
        uint64_t on = t->OffsetPrimerRegistre + (uint64_t)k * t->BytesPerRegistre;
        for (uint32_t c = camp_node_ini; c <= camp_node_ini + 1; c++) {
            const CAMP_BDXP &camp = t->Camp[c];
            EscriuNombreCampBD(&r, camp, c == camp_node_ini ? arcs[k].NODE_INI : arcs[k].NODE_FI, true);
            if (PosicionaFitxerBDXP(t, on + camp.BytesAcumulats) ||
                EscriuFitxerBDXP(t, &r[camp.BytesAcumulats], camp.BytesPerCamp) != camp.BytesPerCamp) {
                MostraMissatgeErrorId(40, t->NomFitxer);
                return 1;
            }
        }
    }
    return 0;
}

int ArcsPoligonsBD::CompletaFitxers(const ENVOLUPANT &envolupant, const ENVOLUPANT &envolupant_poligon_0,
                                    METADADES_CAPA *md, uint32_t n_nodes, bool longituds_ellipsoidals_taula,
                                    uint8_t sense_dades, bool en_lloc_arcs, bool en_lloc_poligons)
{
    const uint32_t n = (uint32_t)arcs.size();
    const uint64_t bytes_vertexs = offset_vertexs - reserva_arc;
    const uint8_t flags_arc = tres_d ? VEC_3D : 0;
    if (!CompletaFitxerArcs(farc, arcs.data(), nom_arc.c_str(), ".arc", (uint32_t)reserva_arc, n, flags_arc, &envolupant,
                            en_lloc_arcs))
        return 1;
    if (tres_d && (n || seccio_3d_buida)) {
        // Z values still in the stream's buffer must reach the file before they are copied behind
        // the vertices.
        if (fflush(z.f) != 0 ||
            EscriuSeccio3D(farc, z.f, nom_arc.c_str(), nullptr, rz.data(), (int64_t)bytes_vertexs, n) != 0)
            return 1;
    }
    // Buffered data may fail to be written as late as the close, so its result counts as a write
    // error.
    bool tancat = fclose(farc) == 0;
    farc = nullptr;
    if (!tancat) {
        MostraMissatgeErrorId(40, nom_arc.c_str());
        return 1;
    }
    if (!poligons) return 0;
    const bool amb_ell = ellipsoidal && longituds_ellipsoidals_taula;
    // No arc, no length: the table still has its ellipsoidal field, and needs lengths to say so.
    static const double kCapLongitud = 0;
    const double *longituds = amb_ell ? (ell.empty() ? &kCapLongitud : ell.data()) : nullptr;
    if (EscriuTaulaArcs(base.c_str(), arcs.data(), n, n_nodes, longituds, amb_ell, unitats.c_str(), sense_dades))
        return 1;
    // This changes the caller's metadata, which still says 'A' on return.
    md->VisioGeneral.objects = 'A';
    if (EscriuMetadades(nom_arc.c_str(), md, 4) != 0) return 1;
    // Polygon 0 must already be in the table, as nothing here adds it.
    pols[0].envolupant = envolupant_poligon_0;
    uint8_t flags = VEC_POL_INDEPENDENTS | (tres_d ? VEC_3D : 0) | (multi_exterior ? VEC_POL_GRUPS : 0);
    if (!CompletaFitxerPoligons(fpol, pols.data(), costats.data(), nom_pol.c_str(), ".pol", (uint32_t)reserva_pol,
                                (uint32_t)pols.size(), n, flags, &envolupant, desplaca_poligon_0, en_lloc_poligons))
        return 1;
    tancat = fclose(fpol) == 0;
    fpol = nullptr;
    if (!tancat) {
        MostraMissatgeErrorId(40, nom_pol.c_str());
        return 1;
    }
    return 0;
}
