// The transfer's result table in the proximity mode and with a links file, read back by dbfread: the distance
// field against GEOS's distances, the mean of the nearest donors' values, the fields a links file lists, a
// donor table in another code page, node receptors written as points; and the transfer's text report, its
// lines in the formats of its sections.
#include <gtest/gtest.h>

#include <geos_c.h>
#include <shapefil.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ajuts_transferencia.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "testenv.h"
#include "topogen/vudeziv2.h"
#include "vector/LibTop.h"
#include "topo/ciclarX.h"
#include "vector/LibTop_topologia.h"

namespace {

using transftest::FilaPunt;

class ProximitatTransferencia : public transftest::CarpetaTransferencia {
  protected:
    ProximitatTransferencia() : CarpetaTransferencia("proximitat_transferencia") {}

    // The second step with a report; the report's text, empty after a failure.
    std::string TransfereixAmbInforme(PARAMETRES_TRANSFERENCIA *p)
    {
        FILE *informe = tmpfile();
        EXPECT_NE(informe, nullptr);
        if (!informe) return "";
        p->Informe = informe;
        const int r = TransfereixAtributsPerProximitat(p);
        EXPECT_EQ(r, 0) << Caixes();
        const std::string text = r ? "" : transftest::TextFlux(informe);
        fclose(informe);
        p->Informe = nullptr;
        return text;
    }

    static PARAMETRES_TRANSFERENCIA Parametres(std::string &emissor, std::string &receptor, const char *ext_r = "pnt")
    {
        PARAMETRES_TRANSFERENCIA p{};
        p.Mode = TRANSFERENCIA_PROXIMITAT;
        p.ArrelEmissor = emissor.data();
        strcpy(p.ExtensioEmissor, "pnt");
        p.ArrelReceptor = receptor.data();
        snprintf(p.ExtensioReceptor, sizeof p.ExtensioReceptor, "%s", ext_r);
        p.PoliticaDiversosEmissors = 2;
        p.ComprovaRegistres = 1;
        return p;
    }
};

double DistanciaGeos(GEOSContextHandle_t h, const PUNT_2D &a, const PUNT_2D &b)
{
    GEOSGeometry *x = GEOSGeom_createPointFromXY_r(h, a.x, a.y), *y = GEOSGeom_createPointFromXY_r(h, b.x, b.y);
    double d = 0;
    GEOSDistance_r(h, x, y, &d);
    GEOSGeom_destroy_r(h, x);
    GEOSGeom_destroy_r(h, y);
    return d;
}

} // namespace

TEST_F(ProximitatTransferencia, DistanceFieldHoldsGeosDistances)
{
    std::mt19937 gen(21);
    std::uniform_real_distribution<double> u(0, 100);
    std::vector<PUNT_2D> donants, receptors;
    std::vector<FilaPunt> fd, fr;
    for (int i = 0; i < 60; i++) {
        donants.push_back({u(gen), u(gen)});
        fd.push_back({"d" + std::to_string(i), i * 1.5});
    }
    for (int i = 0; i < 40; i++) {
        receptors.push_back({u(gen), u(gen)});
        fr.push_back({"r" + std::to_string(i), 0});
    }
    std::string em = PuntsAmbTaula("donants", donants, fd), re = PuntsAmbTaula("receptors", receptors, fr);
    PARAMETRES_TRANSFERENCIA p = Parametres(em, re);
    p.DistanciaMaxima = 12;
    p.GuiatPerReceptor = 1;
    p.LletraCapa = 'B';
    ASSERT_EQ(TransfereixAtributsTopologics(&p), 0) << Caixes();
    std::string resultat = dir + "/resultat.pnt";
    p.FitxerResultat = resultat.data();
    ASSERT_EQ(TransfereixAtributsPerProximitat(&p), 0) << Caixes();

    // Each receptor's nearest donor within 12 m by GEOS: its name and distance beside the receptor's.
    GEOSContextHandle_t h = GEOS_init_r();
    std::vector<std::string> esperat;
    for (size_t k = 0; k < receptors.size(); k++) {
        size_t millor = 0;
        for (size_t i = 1; i < donants.size(); i++)
            if (DistanciaGeos(h, donants[i], receptors[k]) < DistanciaGeos(h, donants[millor], receptors[k])) millor = i;
        const double d = DistanciaGeos(h, donants[millor], receptors[k]);
        std::ostringstream s;
        if (d <= 12) s << k << "|" << fr[k].nom << "|" << fd[millor].nom << "|" << FormataText("%.3f", d);
        else s << k << "|" << fr[k].nom << "||None";
        esperat.push_back(s.str());
    }
    GEOS_finish_r(h);
    std::vector<std::string> files = Files(dir + "/resultatT.dbf", "ID_GRAFIC,NOM_A,NOM_B,PROXATT");
    ASSERT_FALSE(files.empty());
    EXPECT_EQ(files[0], "ID_GRAFIC,NOM_A,VALOR_A,NOM_B,VALOR_B,PROXATT");
    files.erase(files.begin());
    // dbfread gives the distance as a float: printed back with three decimals.
    for (std::string &f : files) {
        const size_t barra = f.rfind('|');
        const std::string v = f.substr(barra + 1);
        if (v != "None") f = f.substr(0, barra + 1) + FormataText("%.3f", std::stod(v));
    }
    EXPECT_EQ(files, esperat);
    free(p.Relacions);
    free(p.ArrelResultat);
}

TEST_F(ProximitatTransferencia, NearestDonorsGiveTheirMeanAndMostFrequentName)
{
    // Receptor 0 at the origin; donors at 1, 2, 3 and 4 m with values 10, 20, 60 and 1000. Three nearest:
    // 10, 20, 60 (mean 30), names "alfa", "ALFA" and "beta" (alfa twice, case ignored), distances 1, 2, 3.
    // Receptor 1 far away has none in range and keeps its own record.
    const std::vector<PUNT_2D> donants = {{1, 0}, {0, 2}, {-3, 0}, {0, -4}};
    const std::vector<FilaPunt> fd = {{"alfa", 10}, {"ALFA", 20}, {"beta", 60}, {"gamma", 1000}};
    std::string em = PuntsAmbTaula("donants", donants, fd);
    std::string re = PuntsAmbTaula("receptors", {{0, 0}, {90, 90}}, {{"", 0}, {"lluny", 5}});
    PARAMETRES_TRANSFERENCIA p = Parametres(em, re);
    p.DistanciaMaxima = 10;
    p.GuiatPerReceptor = 1;
    p.NProxims = 3;
    p.LletraCapa = 'B';
    ASSERT_EQ(TransfereixAtributsTopologics(&p), 0) << Caixes();
    std::string resultat = dir + "/mitjana.pnt";
    p.FitxerResultat = resultat.data();
    ASSERT_EQ(TransfereixAtributsPerProximitat(&p), 0) << Caixes();
    EXPECT_EQ(p.LlistesProxims, nullptr); // released by the second step
    EXPECT_EQ(Files(dir + "/mitjanaT.dbf", "ID_GRAFIC,NOM_A,VALOR_B,NOM_B,PROXATT"),
              (std::vector<std::string>{"ID_GRAFIC,NOM_A,VALOR_A,NOM_B,VALOR_B,PROXATT", "0||30.0|alfa|2.0",
                                        "1|lluny|None||None"}));
    free(p.Relacions);
    free(p.ArrelResultat);
}

TEST_F(ProximitatTransferencia, ALinksFileChoosesTheFieldsAndAnOtherCodePageIsConverted)
{
    // The donors' table is in code page 850, where "caf\x82" is "café"; the receptors' in Windows-1252, where
    // "\xe0rea" is "àrea": whatever the result's code page, one of them is converted.
    std::string em = PuntsAmbTaula("donants", {{0, 0}, {10, 0}}, {{"caf\x82", 1.25}, {"sol", 2.5}}, 0x02);
    std::string re = PuntsAmbTaula("receptors", {{0.5, 0}, {10, 0.5}, {50, 50}}, {{"\xe0rea", 7}, {"b", 8}, {"c", 9}});
    const std::string enllacos = dir + "/enllacos.txt";
    tvtest::WriteFile(enllacos, "[BASE_RESULTAT]\nCamp1=NOM_DONANT,,NOM\nCamp2=NOM_R,NOM\nCamp3=VALOR,VALOR,VALOR\n");
    PARAMETRES_TRANSFERENCIA p = Parametres(em, re);
    p.DistanciaMaxima = 2;
    ASSERT_EQ(TransfereixAtributsTopologics(&p), 0) << Caixes();
    std::string resultat = dir + "/enllacat.pnt";
    p.FitxerResultat = resultat.data();
    p.FitxerEnllacos = const_cast<char *>(enllacos.c_str());
    ASSERT_EQ(TransfereixAtributsPerProximitat(&p), 0) << Caixes();
    // The receptor's value and the donor's are both in VALOR: each merged record keeps the receptor's where it
    // has one (a receptor record and a donor record that differ stay two records).
    EXPECT_EQ(Files(dir + "/enllacatT.dbf", "ID_GRAFIC,NOM_DONANT,NOM_R,VALOR,PROXATT"),
              (std::vector<std::string>{"ID_GRAFIC,NOM_DONANT,NOM_R,VALOR,PROXATT", "0||àrea|7.0|None",
                                        "0|café||1.25|0.5", "1||b|8.0|None", "1|sol||2.5|0.5", "2||c|9.0|None"}));
    free(p.Relacions);
    free(p.ArrelResultat);
}

TEST_F(ProximitatTransferencia, ALinksFileCannotReplaceTheReceptor)
{
    std::string em = PuntsAmbTaula("donants", {{0, 0}}, {{"x", 1}});
    std::string re = PuntsAmbTaula("receptors", {{0, 0}}, {{"y", 2}});
    const std::string enllacos = dir + "/enllacos.txt";
    tvtest::WriteFile(enllacos, "[BASE_RESULTAT]\nCamp1=NOM,,NOM\n");
    PARAMETRES_TRANSFERENCIA p = Parametres(em, re);
    p.DistanciaMaxima = 2;
    ASSERT_EQ(TransfereixAtributsTopologics(&p), 0) << Caixes();
    const std::string abans = tvtest::ReadFile(re + "T.dbf");
    std::string resultat = re + ".pnt";
    p.FitxerResultat = resultat.data();
    p.FitxerEnllacos = const_cast<char *>(enllacos.c_str());
    tvtest::ResetUser();
    EXPECT_EQ(TransfereixAtributsPerProximitat(&p), 1);
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_NE(tvtest::User().boxes[0].text.find("Resulting database is the same as the receptor database."), std::string::npos);
    EXPECT_EQ(tvtest::ReadFile(re + "T.dbf"), abans);
    free(p.Relacions);
    free(p.ArrelResultat);
}

namespace {

// A heading as the report writes it: the text and a colon, then a rule of dashes under it.
std::string CapcaleraTransf(const std::string &t, const std::string &sagnat = "")
{
    return sagnat + t + ":\n" + sagnat + std::string(t.size() + 1, '-') + "\n";
}

// The rule of a table line: after its leading blanks '|' and '+' give '+', the rest '-'.
std::string ReglaTransf(const std::string &l)
{
    std::string r = l;
    for (size_t i = l.find_first_not_of(' '); i < r.size(); i++) r[i] = (r[i] == '|' || r[i] == '+') ? '+' : '-';
    return r + "\n";
}

std::string TaulaInformeTransf(const std::string &titol, const std::string &fitxer, unsigned elements, unsigned registres)
{
    return CapcaleraTransf(titol) + "  File name: " + fitxer + "\n  Number of graphical objects: " + std::to_string(elements) +
           "\n  Number of records: " + std::to_string(registres) + "\n\n";
}

unsigned RegistresDbf(const std::string &dbf)
{
    DBFHandle d = DBFOpen(dbf.c_str(), "rb");
    if (!d) return ~0u;
    const unsigned n = unsigned(DBFGetRecordCount(d));
    DBFClose(d);
    return n;
}

} // namespace

// Points labelling the polygons of two cells: one point inside and one outside, so that every polygon labelled,
// the outer one too, takes exactly one donor and none had data before. The report's lines follow the formats
// of its sections; the field table's rows are checked for the donor's fields.
TEST_F(ProximitatTransferencia, ReportOfPolygonsLabelledByOnePointEach)
{
    std::string pol = DuesCelles();
    std::string pnt = PuntsAmbTaula("punts", {{5, 5}, {30, 30}}, {{"alfa", 1}, {"gamma", 3}});
    PARAMETRES_TRANSFERENCIA p = ParametresInclusio(pnt, pol);
    ASSERT_EQ(TransfereixAtributsTopologics(&p), 0) << Caixes();
    ASSERT_EQ(p.NRelacions, 2u);
    const unsigned n_pol = p.NElementsReceptor;
    std::string resultat = dir + "/informat.pol";
    p.FitxerResultat = resultat.data();
    const std::string text = TransfereixAmbInforme(&p);
    ASSERT_FALSE(text.empty());

    std::string esperat = CapcaleraTransf("Report file for program VUDEZIV") + "\n" +
                          TaulaInformeTransf("Donor table", pnt + "T.dbf", 2, 2) +
                          TaulaInformeTransf("Receptor table", pol + "P.dbf", n_pol, RegistresDbf(pol + "P.dbf")) +
                          TaulaInformeTransf("Resulting table", dir + "/informat" + "P.dbf", n_pol, RegistresDbf(dir + "/informatP.dbf"));
    const std::string cap = FormataText("  | %19.19s | %19.19s | %19.19s |", "Donor table", "Receptor table", "Resulting table");
    esperat += CapcaleraTransf("Field correspondences") + cap + "\n" + ReglaTransf(cap);
    ASSERT_EQ(text.substr(0, esperat.size()), esperat);
    // The donor's name and value, each its own field of the result.
    EXPECT_NE(text.find(FormataText("  | %10.10s %c %3d %2d | %19.19s | %10.10s %c %3d %2d |\n", "NOM", 'C', 8, 0, "", "NOM", 'C', 8, 0)),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(FormataText("  | %10.10s %c %3d %2d | %19.19s | %10.10s %c %3d %2d |\n", "VALOR", 'N', 8, 2, "", "VALOR", 'N', 8, 2)),
              std::string::npos)
        << text;
    const std::string cua = ReglaTransf(cap) + "\n\n" + CapcaleraTransf("Objects labelling polygon 0") +
                            "  There is one object over polygon 0 which generates 1 records.\n  (Donor graphical identifier: 1)\n\n" +
                            CapcaleraTransf("Non-labelled objects") + "  No object\n\n" +
                            CapcaleraTransf("Objects labelled with more than one donor object") + "  No object\n\n" +
                            CapcaleraTransf("Labelled objects that previously had one or more labels") + "  No object\n\n";
    ASSERT_GE(text.size(), cua.size());
    EXPECT_EQ(text.substr(text.size() - cua.size()), cua);
    free(p.Relacions);
    free(p.ArrelResultat);
}

// Two coherent points outside both cells label polygon 0 together; a point in a cell whose record had data
// before labels it over that record.
TEST_F(ProximitatTransferencia, ReportOfSeveralDonorsAndOfLabelsOverEarlierRecords)
{
    std::string pol = DuesCelles();
    std::string pnt = PuntsAmbTaula("punts", {{5, 5}, {30, 30}, {40, 40}}, {{"alfa", 1}, {"fora", 3}, {"fora", 3}});
    // A first transfer gives the cells their names; the second, from the same points, labels over them.
    PARAMETRES_TRANSFERENCIA p = ParametresInclusio(pnt, pol);
    ASSERT_EQ(TransfereixAtributsTopologics(&p), 0) << Caixes();
    std::string primer = dir + "/primer.pol";
    p.FitxerResultat = primer.data();
    ASSERT_EQ(TransfereixAtributsPerProximitat(&p), 0) << Caixes();
    free(p.ArrelResultat);
    p.ArrelResultat = nullptr;
    std::string arrel_primer = dir + "/primer";
    p.ArrelReceptor = arrel_primer.data();
    std::string segon = dir + "/segon.pol";
    p.FitxerResultat = segon.data();
    const std::string text = TransfereixAmbInforme(&p);
    ASSERT_FALSE(text.empty());
    uint32_t cella = 0;
    for (uint32_t i = 0; i < p.NRelacions; i++)
        if (p.Relacions[i].Emissor == 0) cella = p.Relacions[i].Receptor;
    ASSERT_NE(cella, 0u);

    // Polygon 0: two donors of one record each, equal: coherent, 2 records with data before the repeats go.
    EXPECT_NE(text.find(CapcaleraTransf("Objects labelling polygon 0") +
                        "  There are several objects over polygon 0 with coherent labels, which generate 2 records.\n"),
              std::string::npos)
        << text;
    const std::string cap_diversos = FormataText("    | %9.9s | %19.19s |", "ID. POL", "Total donor records") +
                                     FormataText(" %9.9s %9.9s |", "ID. PNT", "donor") + FormataText(" %19.19s |", "Donor records");
    EXPECT_NE(text.find(CapcaleraTransf("with coherent labels", "  ") + cap_diversos + "\n" + ReglaTransf(cap_diversos) +
                        FormataText("    |%*u%3.3s | %*u | %*u | %*u |\n", 7, 0u, "", 19, 2u, 19, 1u, 19, 1u) +
                        FormataText("    | %9.9s | %19.19s | %*u | %*u |\n", "", "", 19, 2u, 19, 1u) + ReglaTransf(cap_diversos)),
              std::string::npos)
        << text;
    // Labelled again by the same points, polygon 0 and the cell find their records of the first transfer:
    // coherent.
    const std::string cap_sobre = FormataText("    | %9.9s | %19.19s |", "ID. POL", "Receptor records") +
                                  FormataText(" %19.19s |", "Total donor records") +
                                  FormataText(" %9.9s %9.9s |", "ID. PNT", "donor") + FormataText(" %19.19s |", "Donor records");
    EXPECT_NE(text.find(CapcaleraTransf("Coherently with previous labels", "  ") + cap_sobre + "\n" + ReglaTransf(cap_sobre) +
                        FormataText("    |%*u%3.3s | %*u | %*u | %*u | %*u |\n", 7, 0u, "", 19, 1u, 19, 2u, 19, 1u, 19, 1u) +
                        FormataText("    | %9.9s | %19.19s | %19.19s | %*u | %*u |\n", "", "", "", 19, 2u, 19, 1u) +
                        FormataText("    |%*u%3.3s | %*u | %*u | %*u | %*u |\n", 7, cella, "", 19, 1u, 19, 1u, 19, 0u, 19, 1u)),
              std::string::npos)
        << text;
    free(p.Relacions);
    free(p.ArrelResultat);
}

// Nodes receiving the names of the nearest points, written as a point layer: a point at each node, its
// records joined with the donor's, read back by shapelib's reader of the table.
TEST_F(ProximitatTransferencia, NodesWrittenAsPoints)
{
    const std::string xarxa = FesArcs("xarxa", {{{0, 0}, {10, 0}}, {{10, 0}, {10, 10}}});
    std::string nodes = xarxa;
    std::string em = PuntsAmbTaula("donants", {{0.5, 0}, {10, 10.5}}, {{"primer", 1}, {"darrer", 2}});
    PARAMETRES_TRANSFERENCIA p = Parametres(em, nodes, "nod");
    p.DistanciaMaxima = 1;
    ASSERT_EQ(TransfereixAtributsTopologics(&p), 0) << Caixes();
    ASSERT_EQ(p.NElementsReceptor, 3u);
    std::string resultat = dir + "/nodes.pnt";
    p.FitxerResultat = resultat.data();
    ASSERT_EQ(TransfereixAtributsPerProximitat(&p), 0) << Caixes();
    // The point file: its header and three points of 16 bytes, at the nodes.
    const std::string pnt = tvtest::ReadFile(resultat);
    ASSERT_EQ(pnt.size(), size_t(MIDA_CAPCALERA_VECTOR) + 3 * 16);
    std::vector<std::string> llocs;
    for (int i = 0; i < 3; i++) {
        double xy[2];
        memcpy(xy, pnt.data() + MIDA_CAPCALERA_VECTOR + 16 * i, 16);
        llocs.push_back(FormataText("%g,%g", xy[0], xy[1]));
    }
    // Each node with the donor near it, or none.
    std::map<std::string, std::string> nom_a_lloc = {{"0,0", "primer"}, {"10,0", ""}, {"10,10", "darrer"}};
    std::vector<std::string> esperat;
    for (int i = 0; i < 3; i++) esperat.push_back(std::to_string(i) + "|" + nom_a_lloc[llocs[i]]);
    std::vector<std::string> files = Files(dir + "/nodesT.dbf", "ID_GRAFIC,NOM");
    ASSERT_FALSE(files.empty());
    files.erase(files.begin());
    EXPECT_EQ(files, esperat) << llocs[0] << " " << llocs[1] << " " << llocs[2];
    free(p.Relacions);
    free(p.ArrelResultat);
}

// A report stream that takes no writes: the table is whole, the failure is reported and returned.
TEST_F(ProximitatTransferencia, AReportThatCannotBeWrittenFailsTheTransfer)
{
    std::string em = PuntsAmbTaula("donants", {{0, 0}}, {{"x", 1}});
    std::string re = PuntsAmbTaula("receptors", {{0, 0.5}}, {{"y", 2}});
    PARAMETRES_TRANSFERENCIA p = Parametres(em, re);
    p.DistanciaMaxima = 1;
    ASSERT_EQ(TransfereixAtributsTopologics(&p), 0) << Caixes();
    tvtest::WriteFile(dir + "/informe.txt", "");
    FILE *informe = fopen((dir + "/informe.txt").c_str(), "rb");
    ASSERT_NE(informe, nullptr);
    p.Informe = informe;
    std::string resultat = dir + "/sense_informe.pnt";
    p.FitxerResultat = resultat.data();
    tvtest::ResetUser();
    EXPECT_EQ(TransfereixAtributsPerProximitat(&p), 1);
    fclose(informe);
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_EQ(tvtest::User().boxes[0].text, "Report file cannot be finished.\nWrite error. Disk error? Network error?");
    EXPECT_EQ(Files(dir + "/sense_informeT.dbf", "ID_GRAFIC,NOM,PROXATT"),
              (std::vector<std::string>{"ID_GRAFIC,NOM,VALOR,PROXATT", "0|y|None", "0|x|0.5"}));
    EXPECT_TRUE(std::filesystem::exists(resultat));
    free(p.Relacions);
    free(p.ArrelResultat);
}
