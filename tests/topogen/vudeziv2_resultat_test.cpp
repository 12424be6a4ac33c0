// The transfer's result table read back by dbfread: polygons labelled with the names of the points inside
// them, each polygon's records joined with those of its points, and polygon 0 with the points in none.
#include <gtest/gtest.h>

#include <shapefil.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../topo/ajuts_ciclar.h"
#include "dbf/CapcaDBF.h"
#include "general/ini.h"
#include "metadata/llegeixmd.h"
#include "metadata/metadades.h"
#include "testenv.h"
#include "topo/ciclarX.h"
#include "topogen/vudeziv2.h"
#include "vector/LibTop.h"
#include "vector/LibTop_topologia.h"

namespace {

using ciclartest::Linia;

class ResultatTransferencia : public ciclartest::CarpetaCiclar {
  protected:
    ResultatTransferencia() : CarpetaCiclar("resultat_transferencia") {}
};

} // namespace

TEST_F(ResultatTransferencia, PolygonsTakeTheNamesOfThePointsInside)
{
    ASSERT_EQ(tvtest::RunCommand("/usr/bin/python3 -c 'import dbfread' > /dev/null 2>&1"), 0)
        << "python3-dbfread is missing";
    // Two cells side by side: polygon numbers come from the polygon building.
    std::vector<Linia> l = {{{0, 0}, {20, 0}}, {{0, 10}, {20, 10}}, {{0, 0}, {0, 10}}, {{10, 0}, {10, 10}}, {{20, 0}, {20, 10}}};
    const std::string arcs = FesArcs("quad", l);
    std::string pol = dir + "/quad";
    ASSERT_EQ(ConstrueixPoligonsDesDArcs((pol + ".pol").c_str(), (arcs + ".arc").c_str(), 0), 0) << Caixes();

    // Points: two in the left cell, one in the right one, one outside; their table: ID_GRAFIC and NOM.
    const std::vector<PUNT_2D> punts = {{2, 2}, {5, 5}, {15, 5}, {30, 30}};
    const std::vector<std::string> noms = {"alfa", "beta", "gamma", "delta"};
    std::string pnt = dir + "/punts";
    ASSERT_EQ(ConverteixNodesAPunts((pnt + ".pnt").c_str(), arcs.c_str(), 0), 0) << Caixes();
    {
        CAPCALERA_VECTOR cap;
        InicialitzaCapcaleraVector(&cap);
        memcpy(cap.tipus, "PNT", 4);
        cap.VersioMajor = 1;
        cap.VersioMinor = 1;
        cap.envolupant = ENVOLUPANT{0, 30, 0, 30};
        cap.nElements = uint32_t(punts.size());
        FILE *f = fopen((pnt + ".pnt").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(EscriuCapcaleraVector(f, &cap), 0);
        for (const PUNT_2D &p : punts) fwrite(&p, 16, 1, f);
        fclose(f);
        std::filesystem::remove(pnt + "T.dbf");
        DBFHandle d = DBFCreate((pnt + "T.dbf").c_str());
        ASSERT_NE(d, nullptr);
        DBFAddField(d, "ID_GRAFIC", FTInteger, 5, 0);
        DBFAddField(d, "NOM", FTString, 8, 0);
        for (int i = 0; i < int(punts.size()); i++) {
            DBFWriteIntegerAttribute(d, i, 0, i);
            DBFWriteStringAttribute(d, i, 1, noms[i].c_str());
        }
        DBFClose(d);
        // The points' documentation names its table and the table's identifier field.
        ASSERT_EQ(EscriuCadenaINI("VERSIO", "Vers", "4", (pnt + "T.rel").c_str()), 1);
        ASSERT_EQ(EscriuCadenaINI("VERSIO", "SubVers", "3", (pnt + "T.rel").c_str()), 1);
        ASSERT_EQ(EscriuCadenaINI("TAULA_PRINCIPAL", "NomFitxer", "puntsT.dbf", (pnt + "T.rel").c_str()), 1);
        ASSERT_EQ(EscriuCadenaINI("TAULA_PRINCIPAL", "IdGrafic", "ID_GRAFIC", (pnt + "T.rel").c_str()), 1);
        EscriuCadenaINI(nullptr, nullptr, nullptr, (pnt + "T.rel").c_str());
    }
    PARAMETRES_TRANSFERENCIA p{};
    p.Mode = TRANSFERENCIA_INCLUSIO;
    p.ArrelEmissor = pnt.data();
    strcpy(p.ExtensioEmissor, "pnt");
    p.ArrelReceptor = pol.data();
    strcpy(p.ExtensioReceptor, "pol");
    p.PoliticaDiversosEmissors = 2;
    p.ComprovaRegistres = 1;
    ASSERT_EQ(TransfereixAtributsTopologics(&p), 0) << Caixes();
    std::string resultat = dir + "/resultat.pol";
    p.FitxerResultat = resultat.data();
    ASSERT_EQ(TransfereixAtributsPerProximitat(&p), 0) << Caixes();

    // Which polygon holds which point, from the relations (checked against GEOS elsewhere).
    std::vector<std::pair<uint32_t, std::string>> esperat;
    for (uint32_t i = 0; i < p.NRelacions; i++) esperat.push_back({p.Relacions[i].Receptor, noms[p.Relacions[i].Emissor]});
    std::string text;
    for (const auto &[poligon, nom] : esperat) text += std::to_string(poligon) + " " + nom + "\n";
    const std::string script =
        "from dbfread import DBF\n"
        "import sys\n"
        "for r in DBF(sys.argv[1]): print(r['ID_GRAFIC'], r['NOM'])\n";
    tvtest::WriteFile(dir + "/llegeix.py", script);
    EXPECT_EQ(tvtest::CommandOutput("/usr/bin/python3 " + tvtest::QuoteForCommand(dir + "/llegeix.py") + " " +
                                    tvtest::QuoteForCommand(dir + "/resultatP.dbf") + " 2>&1"),
              text);
    EXPECT_TRUE(std::filesystem::exists(resultat));
    EXPECT_TRUE(std::filesystem::exists(dir + "/resultatP.rel"));

    // Into the receptor itself, keeping backups: the former table becomes quadP.bk1, whole.
    const std::string antiga = tvtest::ReadFile(pol + "P.dbf");
    std::string mateix = pol + ".pol";
    p.FitxerResultat = mateix.data();
    p.Opcions = TRANSFERENCIA_COPIES_SEGURETAT;
    ASSERT_EQ(TransfereixAtributsPerProximitat(&p), 0) << Caixes();
    EXPECT_EQ(tvtest::ReadFile(pol + "P.bk1"), antiga);
    EXPECT_TRUE(std::filesystem::exists(pol + "P.bk2"));
    {
        // The receptor's documentation names its own table, not the work one.
        METADADES_CAPA *md = nullptr;
        ASSERT_EQ(LlegeixMetadades(mateix.c_str(), &md, nullptr, 0) & MD_ERROR, 0) << Caixes();
        ASSERT_NE(md, nullptr);
        ASSERT_NE(md->taula.descriptor, nullptr);
        EXPECT_EQ(std::filesystem::path(static_cast<BDXP *>(md->taula.descriptor)->NomFitxer).filename().string(), "quadP.dbf");
        AlliberaMetadades(md);
    }
    EXPECT_EQ(tvtest::CommandOutput("/usr/bin/python3 " + tvtest::QuoteForCommand(dir + "/llegeix.py") + " " +
                                    tvtest::QuoteForCommand(pol + "P.dbf") + " 2>&1"),
              text);
    free(p.Relacions);
    free(p.ArrelResultat);
}
