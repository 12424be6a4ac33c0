// The transfer's result table read back by dbfread: polygons labelled with the names of the points inside
// them, each polygon's records joined with those of its points, and polygon 0 with the points in none.
#include <gtest/gtest.h>

#include <shapefil.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ajuts_transferencia.h"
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

class ResultatTransferencia : public transftest::CarpetaTransferencia {
  protected:
    ResultatTransferencia() : CarpetaTransferencia("resultat_transferencia") {}
};

} // namespace

TEST_F(ResultatTransferencia, PolygonsTakeTheNamesOfThePointsInside)
{
    // Two cells side by side: polygon numbers come from the polygon building.
    std::string pol = DuesCelles();

    // Points: two in the left cell, one in the right one, one outside; their table: ID_GRAFIC, NOM and VALOR.
    const std::vector<PUNT_2D> punts = {{2, 2}, {5, 5}, {15, 5}, {30, 30}};
    const std::vector<std::string> noms = {"alfa", "beta", "gamma", "delta"};
    std::string pnt = PuntsAmbTaula("punts", punts, {{"alfa", 1}, {"beta", 2}, {"gamma", 3}, {"delta", 4}});
    PARAMETRES_TRANSFERENCIA p = ParametresInclusio(pnt, pol);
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
