// The row machinery's tie rules on hand-worked literal grids, where they differ from gdal_rasterize and where
// no peer draws the same thing (majority rule, first or last feature winning, point squares, boundaries,
// the accumulators, crossing lists of rotated grids). Rows from the top, '.' for a cell left empty.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "testenv.h"
#include "tirafila_ajuts.h"

namespace tirafila_prova {
namespace {

using tirafilatest::Entitat;
using tirafilatest::Graella;
using tirafilatest::Rectangle;

// The grid as text: each cell its value's digit, '.' where empty.
std::string Text(const std::vector<double> &v, int32_t C)
{
    std::string s;
    for (size_t i = 0; i < v.size(); i++) {
        s += EsNoDataTirafila(v[i]) ? '.' : (char)('0' + (int)v[i]);
        if ((i + 1) % (size_t)C == 0) s += '\n';
    }
    return s;
}

const Graella kG5 = {0, 0, 5, 5, 1, 4};

struct CasLiteral {
    const char *nom;
    std::vector<Entitat> es;
    int32_t mode;
    uint32_t flags;
    double mida_punt;
    const char *esperat;
};

TEST(Tirafila, CasosLiterals)
{
    const uint32_t centre = TIRAFILA_SOBREESCRIU | TIRAFILA_CENTRE;
    const std::vector<CasLiteral> casos = {
        // gdal_rasterize sets a column whose centre lies on the right side and not one on the left side: here
        // the crossing at a centre counts as passed, so the left side's column is set and the right side's not.
        {"costat_esquerre_al_centre_difereix_de_gdal", {{{Rectangle(1.5, 1.2, 3.5, 3.5)}, 1}}, MODE_TIRAFILA_POLIGONS,
         centre, 0, ".....\n.11..\n.11..\n.11..\n.....\n"},
        // A top side on a row's centre line sets that row (as gdal_rasterize); a bottom side on it does not
        // (gdal_rasterize sets it): a horizontal side on the line belongs to the polygon below.
        {"costat_inferior_a_la_linia_central_difereix_de_gdal", {{{Rectangle(1.2, 1.5, 3.2, 3.2)}, 1}},
         MODE_TIRAFILA_POLIGONS, centre, 0, ".....\n.....\n.11..\n.....\n.....\n"},
        // A vertex touching the centre line from below adds two crossings at one place: no extra cell.
        {"vertex_que_toca_des_de_sota", {{{{{0.2, 0.2}, {2.5, 2.5}, {4.8, 0.2}, {0.2, 0.2}}}, 1}}, MODE_TIRAFILA_POLIGONS,
         centre, 0, ".....\n.....\n.....\n.11..\n1111.\n"},
        // Covering whole rows from beyond both edges: the parity of the crossings left of the grid fills them.
        {"files_senceres_per_paritat", {{{Rectangle(-3, 1.2, 9, 2.8)}, 4}}, MODE_TIRAFILA_POLIGONS, centre, 0,
         ".....\n.....\n44444\n44444\n.....\n"},
        // A strip narrower than half a cell crossing a column centre: the centre rule sets it, majority alone not.
        {"tira_estreta_per_centre", {{{Rectangle(2.3, 0.2, 2.7, 4.8)}, 2}}, MODE_TIRAFILA_POLIGONS,
         TIRAFILA_SOBREESCRIU | TIRAFILA_MAJORIA_CENTRE, 0, "..2..\n..2..\n..2..\n..2..\n..2..\n"},
        {"tira_estreta_per_majoria", {{{Rectangle(2.3, 0.2, 2.7, 4.8)}, 2}}, MODE_TIRAFILA_POLIGONS,
         TIRAFILA_SOBREESCRIU | TIRAFILA_MAJORIA, 0, ".....\n.....\n.....\n.....\n.....\n"},
        // Majority: a cell whose left half is inside is set, one whose right half is inside is not.
        {"majoria_meitat_esquerra", {{{Rectangle(0.2, 0.2, 2.5, 0.8)}, 3}, {{Rectangle(3.5, 2.2, 4.8, 2.8)}, 5}},
         MODE_TIRAFILA_POLIGONS, TIRAFILA_SOBREESCRIU | TIRAFILA_MAJORIA, 0, ".....\n.....\n....5\n.....\n333..\n"},
        // Overlapping polygons: without flag 0x1 the first drawn keeps the shared cells, with it the last.
        {"primer_guanya", {{{Rectangle(0.2, 0.2, 3.2, 3.2)}, 1}, {{Rectangle(1.2, 1.2, 4.8, 4.8)}, 2}},
         MODE_TIRAFILA_POLIGONS, TIRAFILA_CENTRE, 0, ".2222\n.2222\n11122\n11122\n111..\n"},
        {"darrer_guanya", {{{Rectangle(0.2, 0.2, 3.2, 3.2)}, 1}, {{Rectangle(1.2, 1.2, 4.8, 4.8)}, 2}},
         MODE_TIRAFILA_POLIGONS, centre, 0, ".2222\n.2222\n12222\n12222\n111..\n"},
        // Lines: one lying on a row's bottom edge is drawn in that row; on its top edge, in the row above.
        {"linia_a_la_vora_inferior", {{{{{0.2, 2.0}, {4.6, 2.0}}}, 1}}, MODE_TIRAFILA_LINIES, TIRAFILA_SOBREESCRIU, 0,
         ".....\n.....\n11111\n.....\n.....\n"},
        {"linia_a_la_vora_superior", {{{{{0.2, 3.0}, {4.6, 3.0}}}, 1}}, MODE_TIRAFILA_LINIES, TIRAFILA_SOBREESCRIU, 0,
         ".....\n11111\n.....\n.....\n.....\n"},
        // A vertical line marks one cell per row, the 45-degree diagonal too (steep).
        {"linia_vertical", {{{{{2.3, 0.4}, {2.3, 3.6}}}, 1}}, MODE_TIRAFILA_LINIES, TIRAFILA_SOBREESCRIU, 0,
         ".....\n..1..\n..1..\n..1..\n..1..\n"},
        {"diagonal_45", {{{{{0.2, 0.2}, {4.7, 4.7}}}, 1}}, MODE_TIRAFILA_LINIES, TIRAFILA_SOBREESCRIU, 0,
         "....1\n...1.\n..1..\n.1...\n1....\n"},
        // With flag 0x40000 the diagonal marks every cell it crosses, corners cut included.
        {"diagonal_totes_les_celles", {{{{{0.2, 0.1}, {4.7, 4.5}}}, 1}}, MODE_TIRAFILA_LINIES,
         TIRAFILA_SOBREESCRIU | TIRAFILA_TOTES_CELLES, 0, "....1\n...11\n..11.\n.11..\n11...\n"},
        // A zero-length segment marks only its vertex's cell.
        {"segment_de_longitud_zero", {{{{{3.3, 1.4}, {3.3, 1.4}}}, 7}}, MODE_TIRAFILA_LINIES, TIRAFILA_SOBREESCRIU, 0,
         ".....\n.....\n.....\n...7.\n.....\n"},
        // A steep segment inside one row's band that does not reach its centre line marks only its ends' cells
        // (the line through it would cross the centre line in a cell the segment never touches).
        {"segment_pendent_curt", {{{{{1.95, 2.05}, {2.05, 2.3}}}, 1}}, MODE_TIRAFILA_LINIES, TIRAFILA_SOBREESCRIU, 0,
         ".....\n.....\n.11..\n.....\n.....\n"},
        // With flag 0x10000 the line runs between its vertices' cell centres.
        {"linia_als_centres", {{{{{0.1, 0.9}, {4.9, 0.1}}}, 1}}, MODE_TIRAFILA_LINIES,
         TIRAFILA_SOBREESCRIU | TIRAFILA_CENTRE, 0, ".....\n.....\n.....\n.....\n11111\n"},
        // A point on a row's bottom edge belongs to that row (gdal_rasterize draws it in the row below).
        {"punt_a_la_vora_inferior_difereix_de_gdal", {{{{{2.3, 2.0}}}, 1}}, MODE_TIRAFILA_PUNTS, TIRAFILA_SOBREESCRIU, 0,
         ".....\n.....\n..1..\n.....\n.....\n"},
        // Point squares: a quarter cell marks its cell; one and a half cells marks up to 4 x 4, clipped.
        {"quadrat_petit", {{{{{2.5, 2.5}}}, 1}}, MODE_TIRAFILA_PUNTS, TIRAFILA_SOBREESCRIU, 0.25,
         ".....\n.....\n..1..\n.....\n.....\n"},
        {"quadrat_gran_retallat", {{{{{0.5, 4.5}}}, 1}}, MODE_TIRAFILA_PUNTS, TIRAFILA_SOBREESCRIU, 1.5,
         "11...\n11...\n.....\n.....\n.....\n"},
        // Mode 0: the interior gets the value, the boundary the second value (here the same feature's).
        {"interiors_i_vores", {{{Rectangle(0.5, 0.5, 4.5, 4.5)}, 6}}, MODE_TIRAFILA_POLIGONS_VORES, centre, 0,
         "66666\n66666\n66666\n66666\n66666\n"},
    };
    for (const CasLiteral &cas : casos) {
        SCOPED_TRACE(cas.nom);
        EXPECT_EQ(Text(tirafilatest::Rasteritza(cas.es, kG5, cas.mode, cas.flags, cas.mida_punt), kG5.C), cas.esperat);
    }
}

TEST(Tirafila, VoresAmbSegonValor)
{
    // Boundaries with a second value distinct from the interior's, counted apart.
    CONTEXT_TIRAFILA ct;
    InicialitzaContextTirafila(&ct);
    ct.mode = MODE_TIRAFILA_POLIGONS_VORES;
    ct.flags = TIRAFILA_CENTRE;  // first written wins: boundary cells keep the interior's value where it came first
    ct.doc = tirafilatest::FesDocTirafila(kG5);
    std::vector<double> fila(5);
    ct.fila = fila.data();
    tirafilatest::CarregaEntitatsTirafila(ct, {{{Rectangle(0.6, 0.6, 4.4, 4.4)}, 2}});
    ct.entitats[0].valor2 = 8;
    ASSERT_EQ(InstallaRutinesTirafila(&ct), 0);
    std::vector<double> v;
    for (int32_t r = 0; r < 5; r++) {
        std::fill(fila.begin(), fila.end(), NODATA_TIRAFILA);
        ASSERT_EQ(ProcessaFilaTirafila(&ct, r), 0);
        v.insert(v.end(), fila.begin(), fila.end());
    }
    EXPECT_EQ(Text(v, 5), "88888\n82228\n82228\n82228\n88888\n");
    EXPECT_EQ(ct.entitats[0].n_celles, 9);
    EXPECT_EQ(ct.entitats[0].n_celles2, 16);
    AlliberaContextTirafila(&ct);
}

TEST(Tirafila, BufferDeTallsCreixPerPassos)
{
    // A comb of 600 teeth crosses a row 1,200 times: the buffer grows from 1,024 to 1,280.
    std::vector<PUNT_2D> anell = {{0.01, 0.1}};
    for (int k = 0; k < 600; k++) {
        const double x = 0.02 + k * 0.008;
        anell.push_back({x, 4.9});
        anell.push_back({x + 0.004, 4.9});
        anell.push_back({x + 0.004, 0.2});
    }
    anell.push_back({4.99, 0.1});
    anell.push_back({0.01, 0.1});
    CONTEXT_TIRAFILA ct;
    InicialitzaContextTirafila(&ct);
    ct.mode = MODE_TIRAFILA_POLIGONS;
    ct.flags = TIRAFILA_CENTRE;
    ct.doc = tirafilatest::FesDocTirafila(kG5);
    std::vector<double> fila(5, NODATA_TIRAFILA);
    ct.fila = fila.data();
    tirafilatest::CarregaEntitatsTirafila(ct, {{{anell}, 1}});
    ASSERT_EQ(InstallaRutinesTirafila(&ct), 0);
    ASSERT_EQ(ProcessaFilaTirafila(&ct, 2), 0);
    EXPECT_EQ(ct.capacitat_talls, 1280u);
    EXPECT_EQ(ct.n_talls, 1200u);
    FinalitzaTirafila(&ct);
    EXPECT_EQ(ct.talls, nullptr);
    AlliberaContextTirafila(&ct);
}

TEST(Tirafila, AcumuladorsCategoricIContinu)
{
    // Over a byte raster, a polygon covering 7, 3, 7 and a NODATA cell: the table (7, 2), (3, 1); with flag
    // 0x400 the list 7, 3, 7.
    for (const bool continu : {false, true}) {
        CONTEXT_TIRAFILA ct;
        InicialitzaContextTirafila(&ct);
        ct.mode = MODE_TIRAFILA_ZONAL_POLIGONS;
        ct.flags = TIRAFILA_CENTRE | (continu ? TIRAFILA_ZONAL_CONTINU : 0);
        Graella g = {0, 0, 4, 1, 1, 1};
        ct.doc = tirafilatest::FesDocTirafila(g);
        std::vector<double> fila = {7, 3, 7, NODATA_TIRAFILA};
        ct.fila = fila.data();
        tirafilatest::CarregaEntitatsTirafila(ct, {{{Rectangle(0.1, 0.1, 3.9, 0.9)}, 0}});
        ASSERT_EQ(InstallaRutinesTirafila(&ct), 0);
        ASSERT_EQ(CreaAcumuladorZonalTirafila(&ct, &ct.entitats[0]), 0);
        ASSERT_EQ(ProcessaFilaTirafila(&ct, 0), 0);
        const ENTITAT_TIRAFILA &e = ct.entitats[0];
        if (continu) {
            ASSERT_EQ(e.n_celles, 3);
            const double *l = (const double *)e.acumulador;
            EXPECT_EQ(std::vector<double>(l, l + 3), (std::vector<double>{7, 3, 7}));
        } else {
            ASSERT_EQ(e.n_celles, 2);
            const CATEGORIA_ZONAL *t = (const CATEGORIA_ZONAL *)e.acumulador;
            EXPECT_EQ(t[0].valor, 7);
            EXPECT_EQ(t[0].n, 2);
            EXPECT_EQ(t[1].valor, 3);
            EXPECT_EQ(t[1].n, 1);
        }
        AlliberaContextTirafila(&ct);
    }
}

TEST(Tirafila, ValorsAPuntsALesVores)
{
    // A point on a row's top edge is read with that row, on its bottom edge with the row below; on the grid's
    // west edge it is read, on its east edge not.
    const Graella g = {0, 0, 3, 3, 1, 4};
    const std::vector<double> raster = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    const std::vector<PUNT_2D> punts = {{1.5, 2.0}, {1.5, 1.0}, {0.0, 0.5}, {3.0, 0.5}, {2.2, 3.0}};
    const std::vector<double> esperat = {5, 8, 7, NODATA_TIRAFILA, 3};
    CONTEXT_TIRAFILA ct;
    InicialitzaContextTirafila(&ct);
    ct.mode = MODE_TIRAFILA_VALOR_PUNTS;
    ct.tipus_capa = 3;
    ct.flags = TIRAFILA_CENTRE;
    ct.doc = tirafilatest::FesDocTirafila(g);
    std::vector<double> fila(3);
    ct.fila = fila.data();
    std::vector<Entitat> es;
    for (const PUNT_2D &p : punts) es.push_back({{{p}}, NODATA_TIRAFILA});
    tirafilatest::CarregaEntitatsTirafila(ct, es);
    ASSERT_EQ(InstallaRutinesTirafila(&ct), 0);
    for (int32_t r = 0; r < 3; r++) {
        std::copy(raster.begin() + r * 3, raster.begin() + r * 3 + 3, fila.begin());
        ASSERT_EQ(ProcessaFilaTirafila(&ct, r), 0);
    }
    for (size_t k = 0; k < punts.size(); k++) {
        EXPECT_EQ(ct.entitats[k].valor, esperat[k]) << k;
        EXPECT_EQ(ct.entitats[k].n_celles, EsNoDataTirafila(esperat[k]) ? 0 : 1) << k;
    }
    AlliberaContextTirafila(&ct);
}

// Mode 9 on a grid turned by `angle` with `marge` cells of margin: the crossing lists of every row.
std::vector<std::vector<TALL_VALOR>> TallsGirats(const std::vector<Entitat> &es, const Graella &g, double angle, int32_t marge)
{
    CONTEXT_TIRAFILA ct;
    InicialitzaContextTirafila(&ct);
    ct.mode = MODE_TIRAFILA_GIRADA;
    ct.angle = angle;
    ct.marge = marge;
    ct.doc = tirafilatest::FesDocTirafila(g);
    tirafilatest::CarregaEntitatsTirafila(ct, es);
    std::vector<std::vector<TALL_VALOR>> files;
    if (InstallaRutinesTirafila(&ct) == 0) {
        for (uint32_t i = 0; i < ct.n_entitats; i++) GiraEntitatTirafila(&ct, &ct.entitats[i]);
        for (int32_t r = 0; r < ct.doc->files; r++) {
            EXPECT_EQ(ProcessaFilaTirafila(&ct, r), 0);
            files.emplace_back(ct.talls_valor, ct.talls_valor + ct.n_talls_valor);
        }
    }
    AlliberaContextTirafila(&ct);
    return files;
}

TEST(Tirafila, LlistesDeTallsGirades)
{
    const Graella g = {0, 0, 10, 6, 1, 4};
    // Angle 0, no margin: a square gives two entries measured from the first column's centre.
    auto f = TallsGirats({{{Rectangle(2.2, 1.2, 5.7, 4.6)}, 3}}, g, 0, 0);
    ASSERT_EQ(f.size(), 6u);
    ASSERT_EQ(f[2].size(), 2u);
    EXPECT_DOUBLE_EQ(f[2][0].posicio, 1.7);
    EXPECT_DOUBLE_EQ(f[2][1].posicio, 5.2);
    EXPECT_EQ(f[2][0].valor, 3);
    EXPECT_TRUE(f[0].empty());
    // Two polygons sharing an edge: two entries at one place, ordered by value.
    f = TallsGirats({{{Rectangle(4, 1.2, 7.3, 4.6)}, 5}, {{Rectangle(1.1, 1.2, 4, 4.6)}, 2}}, g, 0, 0);
    ASSERT_EQ(f[3].size(), 4u);
    EXPECT_DOUBLE_EQ(f[3][1].posicio, 3.5);
    EXPECT_DOUBLE_EQ(f[3][2].posicio, 3.5);
    EXPECT_EQ(f[3][1].valor, 2);
    EXPECT_EQ(f[3][2].valor, 5);
    // A margin of one cell: the grid grows by two rows and the rows in the margin band give nothing.
    f = TallsGirats({{{Rectangle(-0.6, -0.6, 10.6, 6.6)}, 1}}, g, 0, 1);
    ASSERT_EQ(f.size(), 8u);
    EXPECT_TRUE(f[0].empty());
    EXPECT_TRUE(f[7].empty());
    EXPECT_EQ(f[1].size(), 2u);
    // A quarter turn swaps columns and rows and mirrors the positions: the polygon nearest the east edge of
    // the turned grid comes first.
    f = TallsGirats({{{Rectangle(0.2, 0.2, 9.8, 1.8)}, 4}, {{Rectangle(0.2, 3.2, 9.8, 4.8)}, 6}}, g, -kPiTirafila / 2, 0);
    ASSERT_EQ(f.size(), 10u);
    ASSERT_EQ(f[5].size(), 4u);
    EXPECT_EQ(f[5][0].valor, 6);
    EXPECT_EQ(f[5][3].valor, 4);
    // A vertex lying exactly on the scan line adds one entry there.
    f = TallsGirats({{{{{2, 1}, {4, 2.5}, {6, 1}, {2, 1}}}, 1}}, g, 0, 0);
    ASSERT_EQ(f[3].size(), 1u);
    EXPECT_DOUBLE_EQ(f[3][0].posicio, 3.5);
}

}  // namespace
}  // namespace tirafila_prova

namespace tirafila_doc_prova {
namespace {

using tirafilatest::Entitat;
using tirafilatest::Graella;
using tirafilatest::Rectangle;

// A context over a 5 x 5 grid with features of the values given (squares of one cell along the diagonal).
struct ContextValors {
    CONTEXT_TIRAFILA ct;
    explicit ContextValors(const std::vector<double> &valors)
    {
        InicialitzaContextTirafila(&ct);
        ct.mode = MODE_TIRAFILA_POLIGONS;
        ct.doc = tirafilatest::FesDocTirafila({0, 0, 5, 5, 1, 4});
        std::vector<Entitat> es;
        for (size_t i = 0; i < valors.size(); i++)
            es.push_back({{Rectangle((double)i, (double)i, i + 1.0, i + 1.0)}, valors[i]});
        tirafilatest::CarregaEntitatsTirafila(ct, es);
    }
    ~ContextValors() { AlliberaContextTirafila(&ct); }
};

TEST(TirafilaDoc, TipusAutomatic)
{
    struct Cas {
        std::vector<double> valors;
        const char *tipus;
    };
    const std::vector<Cas> casos = {{{0, 17, 254}, "byte-RLE"},        {{3, 255}, "integer-RLE"},
                                    {{-32767, 32767}, "integer-RLE"},  {{-32768}, "long-RLE"},
                                    {{2147483647.0}, "long-RLE"},      {{2147483648.0}, "real-RLE"},
                                    {{1, 2.5, 3}, "real-RLE"},         {{}, "byte-RLE"}};
    for (const Cas &c : casos) {
        ContextValors x(c.valors);
        EXPECT_STREQ(DonaTipusDadesAutoTirafila(&x.ct), c.tipus) << c.valors.size();
    }
    // A constant decides alone; Z values are always real.
    ContextValors x({1000.5});
    x.ct.flags = TIRAFILA_CONSTANT;
    x.ct.constant = 7;
    EXPECT_STREQ(DonaTipusDadesAutoTirafila(&x.ct), "byte-RLE");
    x.ct.flags = TIRAFILA_VALORS_Z;
    EXPECT_STREQ(DonaTipusDadesAutoTirafila(&x.ct), "real-RLE");
    // Second values join the test.
    ContextValors s({3});
    s.ct.te_segon_valor = 1;
    s.ct.entitats[0].valor2 = -5;
    EXPECT_STREQ(DonaTipusDadesAutoTirafila(&s.ct), "integer-RLE");
    ASSERT_EQ(AssignaTipusDadesTirafila(&s.ct, "byte"), 0);
    EXPECT_EQ(s.ct.doc->CodiTipus, 1);
    EXPECT_EQ(s.ct.doc->BytesFila, 5);
    ASSERT_EQ(AssignaTipusDadesTirafila(&s.ct, "integer-RLE"), 0);
    EXPECT_EQ(s.ct.doc->BytesFila, 0);
}

TEST(TirafilaDoc, AmbitDeLesEntitats)
{
    ContextValors x({1, 2});
    x.ct.entitats[1].env = {-3, 9, 1, 12};
    ASSERT_EQ(AjustaAmbitRasterTirafila(&x.ct), 0);
    EXPECT_EQ(x.ct.doc->MinX, -3);
    EXPECT_EQ(x.ct.doc->MaxX, 9);
    EXPECT_EQ(x.ct.doc->MinY, 0);
    EXPECT_EQ(x.ct.doc->MaxY, 12);
    // The outer cell centres' frame follows.
    EXPECT_EQ(x.ct.marcs[2][0].x, -2.5);
    // A margin is refused, with its message.
    ASSERT_TRUE(tvtest::OpenMessageTables());
    x.ct.marge = 1;
    EXPECT_EQ(AjustaAmbitRasterTirafila(&x.ct), 1);
    ASSERT_FALSE(tvtest::User().boxes.empty());
    EXPECT_EQ(tvtest::User().boxes.back().text, "Still not implemented.");
}

TEST(TirafilaDoc, RangDeValors)
{
    // Features that wrote cells widen the range; those equal to the flag value and those that wrote nothing not.
    ContextValors x({4, 9, -1, 30});
    x.ct.entitats[0].n_celles = 2;
    x.ct.entitats[1].n_celles = 1;
    x.ct.entitats[2].n_celles = 3;
    snprintf(x.ct.doc->ValorIndicador, sizeof x.ct.doc->ValorIndicador, "-1");
    x.ct.doc->IndicadorNumeric = 1;
    ASSERT_EQ(CompletaDocRasterTirafila(&x.ct), 0);
    EXPECT_EQ(x.ct.doc->ValorMinim, 4);
    EXPECT_EQ(x.ct.doc->ValorMaxim, 9);
    // Extending an existing raster keeps its range and widens it.
    x.ct.raster_existent = "vell";
    x.ct.doc->ValorMinim = 6;
    x.ct.doc->ValorMaxim = 7;
    x.ct.entitats[1].n_celles = 0;
    ASSERT_EQ(CompletaDocRasterTirafila(&x.ct), 0);
    EXPECT_EQ(x.ct.doc->ValorMinim, 4);
    EXPECT_EQ(x.ct.doc->ValorMaxim, 7);
    // A constant is the whole range; a second constant widens it.
    x.ct.flags = TIRAFILA_CONSTANT | TIRAFILA_SEGONA_CONSTANT;
    x.ct.constant = 5;
    x.ct.segona_constant = 2;
    ASSERT_EQ(CompletaDocRasterTirafila(&x.ct), 0);
    EXPECT_EQ(x.ct.doc->ValorMinim, 2);
    EXPECT_EQ(x.ct.doc->ValorMaxim, 5);
}

}  // namespace
}  // namespace tirafila_doc_prova
