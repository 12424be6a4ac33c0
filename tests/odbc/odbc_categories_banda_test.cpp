// The legend categories of a raster band taken from an attribute table that an ODBC source holds, on both
// test drivers: the categories are what the database's own client gives for the same rows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "rel/odbc_dbf.h"
#include "metadata/bandesmd.h"
#include "metadata/mdraster.h"
#include "metadata/metadades.h"
#include "rel/BDGneric.h"
#include "rel/L_REL_qx.h"
#include "metadata/docmetadades.h"
#include "odbc_util.h"

using namespace odbctest;

namespace {

struct BaseCategories {
    const char *driver;
    std::string carpeta;
    std::function<std::string(const std::string &)> client;
};

// Value 3 has two rows; -1, 2.5 and 1000000 are not values a category list takes.
const char kEsquemaCategories[] = "CREATE TABLE usos(codi VARCHAR(8), nom VARCHAR(20), ha INTEGER);"
                                  "INSERT INTO usos VALUES ('3', 'water', 10);"
                                  "INSERT INTO usos VALUES ('7', 'forest', 20);"
                                  "INSERT INTO usos VALUES ('3', 'lake', 30);"
                                  "INSERT INTO usos VALUES ('-1', 'none', 40);"
                                  "INSERT INTO usos VALUES ('2.5', 'half', 50);"
                                  "INSERT INTO usos VALUES ('1000000', 'far', 60);"
                                  "CREATE TABLE xifres(codi INTEGER, ha INTEGER);INSERT INTO xifres VALUES (1, 2);";

std::vector<BaseCategories> BasesCategories()
{
    std::vector<BaseCategories> v;
    {
        std::string carpeta = tvtest::NewFolder("categories_sqlite");
        std::string db = carpeta + "/d.db";
        auto client = [db](const std::string &sql) {
            return tvtest::CommandOutput("sqlite3 -separator '|' " + tvtest::QuoteForCommand(db) + " " +
                                         tvtest::QuoteForCommand(sql + ";"));
        };
        client(kEsquemaCategories);
        EscriuDSNSQLite(carpeta + "/d.dsn", db);
        v.push_back({kDriverSQLite, carpeta, client});
    }
    if (ServidorPGEnMarxa()) {
        static int n = 0;
        std::string db = "categories" + std::to_string(n++);
        PsqlPG("postgres", "CREATE DATABASE " + db);
        PsqlPG(db, kEsquemaCategories);
        std::string carpeta = tvtest::NewFolder("categories_pg");
        EscriuDSNPG(carpeta + "/d.dsn", db);
        v.push_back({kDriverPG, carpeta, [db](const std::string &sql) { return PsqlPG(db, sql); }});
    }
    return v;
}

// A raster record of one band whose attribute table is the ODBC table of a section of the REL.
METADADES_CAPA *BandaAmbTaulaODBC(const std::string &rel, const char *seccio)
{
    BD_TAULA h{};
    if (LlegeixTaulaDeREL(seccio, &h, nullptr, 0, tvtest::W(rel).c_str(), nullptr, 0) != 1) {
        std::string caixes;
        for (auto &c : tvtest::User().boxes) caixes += c.text + "\n";
        ADD_FAILURE() << "the table of " << rel << " does not open\n" << caixes;
        return nullptr;
    }
    EXPECT_EQ(h.TipusBD, BD_ODBC);
    METADADES_CAPA *md = CreaMetadadesRaster(1, "plane", "m", 1, "usos.img", 4, 2, 1, 1, "");
    if (!md) {
        ADD_FAILURE() << "no raster record";
        AlliberaBD(&h);
        return nullptr;
    }
    DESCRIPCIO_BANDA *b = DonaBandaMD(md, 0);
    b->TaulesAssociades = (BD_TAULA *)calloc(1, sizeof(BD_TAULA));
    b->TaulesAssociades[0] = h;
    b->NTaulesAssociades = 1;
    b->visible = CAMP_AMB_TAULES_ASSOCIADES;
    return md;
}

class CategoriesODBC : public ::testing::Test {
protected:
    void SetUp() override { Prepara(); }
};

// Value 3 of two rows gives their names joined by the separator in the rows' order, value 7 its name, the
// count is the highest value plus one, and rows whose value is not a whole number up to 999,999 are left
// out. The expected texts are the client's rows of the same table.
TEST_F(CategoriesODBC, CategoriesFromAnOdbcAttributeTable)
{
    for (const BaseCategories &b : BasesCategories()) {
        SCOPED_TRACE(b.driver);
        const std::string rel = b.carpeta + "/usos.rel";
        tvtest::WriteFile(rel, "[TAULA_USOS]\nvia=ODBC\nNomFitxer=d.dsn\nTaula=usos\nAssociatRel=codi\n"
                               "[TAULA_USOS:nom]\ndescriptor=Land use\n"
                               "[TAULA_USOS:ha]\nTractamentVariable=QuantitatiuContinu\n");
        tvtest::ResetUser();
        METADADES_CAPA *md = BandaAmbTaulaODBC(rel, "TAULA_USOS");
        ASSERT_NE(md, nullptr);

        std::map<long, std::string> esperat;
        std::istringstream files(b.client("SELECT codi, nom FROM usos"));
        for (std::string linia; std::getline(files, linia);) {
            const size_t barra = linia.find('|');
            ASSERT_NE(barra, std::string::npos) << linia;
            const std::string codi = linia.substr(0, barra), nom = linia.substr(barra + 1);
            if (codi.find_first_not_of("0123456789") != std::string::npos || std::stol(codi) > 999999) continue;
            std::string &t = esperat[std::stol(codi)];
            t += (t.empty() ? "" : ", ") + nom;
        }
        ASSERT_EQ(esperat.size(), 2u) << "the client gives values 3 and 7";

        char **cats = nullptr;
        uint32_t n = 0;
        char desc[133];
        int32_t primer = -1;
        ASSERT_EQ(DonaCategoriesDeTaulaBanda(&cats, &n, desc, ", ", md, 0, &primer), 0) << tvtest::User().boxes.size();
        EXPECT_EQ(n, (uint32_t)esperat.rbegin()->first + 1);
        for (uint32_t i = 0; i < n; i++) {
            auto e = esperat.find((long)i);
            EXPECT_STREQ(cats[i] ? cats[i] : "", e == esperat.end() ? "" : e->second.c_str()) << i;
            if (e == esperat.end()) {
                EXPECT_EQ(cats[i], nullptr) << i;
            }
            free(cats[i]);
        }
        free(cats);
        EXPECT_EQ(esperat[3], "water, lake");
        EXPECT_STREQ(desc, "Land use");
        EXPECT_EQ(primer, 1);
        EXPECT_TRUE(tvtest::User().boxes.empty() || NomesAvisDriverNoProvat());
        AlliberaMetadades(md);
    }
}

// A table with no text field gives no categories and says so, naming the source.
TEST_F(CategoriesODBC, TableWithoutTextFieldsIsRefused)
{
    for (const BaseCategories &b : BasesCategories()) {
        SCOPED_TRACE(b.driver);
        const std::string rel = b.carpeta + "/xifres.rel";
        tvtest::WriteFile(rel, "[TAULA_XIFRES]\nvia=ODBC\nNomFitxer=d.dsn\nTaula=xifres\nAssociatRel=codi\n"
                               "[TAULA_XIFRES:ha]\nTractamentVariable=QuantitatiuContinu\n");
        tvtest::ResetUser();
        METADADES_CAPA *md = BandaAmbTaulaODBC(rel, "TAULA_XIFRES");
        ASSERT_NE(md, nullptr);
        char **cats = nullptr;
        uint32_t n = 5;
        EXPECT_EQ(DonaCategoriesDeTaulaBanda(&cats, &n, nullptr, ", ", md, 0, nullptr), 1);
        EXPECT_EQ(cats, nullptr);
        EXPECT_EQ(n, 0u);
        EXPECT_TRUE(AlgunaCaixaConte("There is not any 'C' field.")) << tvtest::User().boxes.size();
        AlliberaMetadades(md);
    }
}

} // namespace
