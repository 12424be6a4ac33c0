// The "#BD_DOCUMENTAL#" values of a layer's level-2 sections (an alternate title, the summary, the user
// size) filled from its documentary database (a SQLite file through the SQLite ODBC driver) when the REL is
// read, and written back as the marker.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <windows.h>

#include "general/ini.h"
#include "metadata/escriumd.h"
#include "metadata/llegeixmd.h"
#include "metadata/metadades.h"
#include "metadata/metadades_rel.h"
#include "../metadata/prova_res.h"
#include "odbc_util.h"

namespace {

// Checks a round trip: a REL is written with markers in three of its keys, read into a record,
// compared with the database and written back. The sqlite3 client, called through this function,
// both fills the database and supplies the expected values; its final newlines are removed so the
// text can equal a field of the record. The fixture makes a new database before the test, and the
// same REL body is then tried with and without a database named in its header.
std::string ClientSQLiteN2(const std::string &db, const std::string &sql)
{
    std::string s = tvtest::CommandOutput("sqlite3 " + tvtest::QuoteForCommand(db) + " " + tvtest::QuoteForCommand(sql));
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
}

// Tp_Doc and Tc_Doc hold different texts so that the test can tell which column fills the
// alternate title: it must be 'MG 50000'. The file size is stored as text and has to be converted
// to a number.
const char *const kEsquemaN2 =
    "CREATE TABLE Tau_prin(Id_Doc INTEGER, Tp_Doc VARCHAR(254), Tc_Doc VARCHAR(254), Resum VARCHAR(500), Id_Editor INTEGER);"
    "CREATE TABLE Tes_editor(Id_Editor INTEGER, Editor VARCHAR(100));"
    "CREATE TABLE Tau_docdig(Id_Doc INTEGER, Mida_Fitxer VARCHAR(20));"
    "INSERT INTO Tau_prin VALUES (1,'Mapa geologic','MG 50000','Resum del mapa',10);"
    "INSERT INTO Tes_editor VALUES (10,'Institut Cartografic');"
    "INSERT INTO Tau_docdig VALUES (1,'2048.5');";

class CitacioNivell2 : public ProvaMetadadesRes {
  protected:
    CitacioNivell2() : ProvaMetadadesRes("citacion2_") {}
    void SetUp() override
    {
        // The base class goes first because the database path is built from its folder.
        ProvaMetadadesRes::SetUp();
        odbctest::Prepara();
        db = carpeta + "/documents.db";
        ClientSQLiteN2(db, kEsquemaN2);
        // The output of the creation is not looked at, so a client that is absent or a schema that
        // failed shows up here.
        ASSERT_EQ(ClientSQLiteN2(db, "SELECT COUNT(*) FROM Tau_prin;"), "1") << "sqlite3 command-line client";
    }
    std::string CaixesN2()
    {
        std::string t;
        // Notes about an untested driver are left out, so an empty result means that no other
        // message appeared.
        for (const auto &b : tvtest::User().boxes)
            if (b.text.find("not tested.") == std::string::npos) t += b.text + "\n";
        return t;
    }
    std::string ClauN2(const std::string &rel, const char *seccio, const char *clau)
    {
        // Forgetting the file before and after makes the read come from the disk and leaves
        // nothing remembered for the next reader. A missing key gives "-", which differs from the
        // marker.
        OblidaFitxerINI(rel.c_str());
        char b[512];
        LlegeixCadenaINI(seccio, clau, "-", b, sizeof b, rel.c_str());
        OblidaFitxerINI(rel.c_str());
        return b;
    }
    std::string db;
};

TEST_F(CitacioNivell2, MarkedValuesFromTheDatabase)
{
    // AlternateTitle1 is an ordinary value among the marked ones: it must come through unchanged
    // and with its flag at 0.
    const std::string marques = "[IDENTIFICATION]\nDatasetTitle=Capa\nAlternateTitle1=Propi\nAlternateTitle2=#BD_DOCUMENTAL#\n"
                                "[OVERVIEW]\nsummary=#BD_DOCUMENTAL#\n"
                                "[OVERVIEW:ASPECTES_TECNICS]\nMidaUsuari=#BD_DOCUMENTAL#\n"
                                "[EXTENT]\nMinX=0\nMaxX=1\nMinY=0\nMaxY=1\n";
    struct Cas {
        const char *nom;
        bool amb_bd;
        std::string titol2, resum, mida;
        uint8_t flag_titol, flag_resum, flag_mida;
    } casos[] = {
        {"ambbdT.rel", true, ClientSQLiteN2(db, "SELECT Tc_Doc FROM Tau_prin WHERE Id_Doc=1;"),
         ClientSQLiteN2(db, "SELECT Resum FROM Tau_prin WHERE Id_Doc=1;"),
         ClientSQLiteN2(db, "SELECT Mida_Fitxer FROM Tau_docdig WHERE Id_Doc=1;"), 1, 1, 1},
        // No database named: the markers stay the values.
        {"sensebdT.rel", false, "#BD_DOCUMENTAL#", "#BD_DOCUMENTAL#", "", 0, 0, 0},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.nom);
        tvtest::User().boxes.clear();
        std::string rel = tvtest::W(carpeta + "/" + c.nom);
        std::string capcalera = "[VERSIO]\nVersMetaDades=5\nSubVersMetaDades=0\n[METADADES]\nFileIdentifier=c1\nMDIdiom=cat\n";
        // These two keys are the only difference between the cases; the identifier 1 selects the
        // rows whose Id_Doc is 1.
        if (c.amb_bd) capcalera += "BD_Documental=" + tvtest::W(db) + "\nId_BD_Documental=1\n";
        tvtest::WriteFile(carpeta + "/" + c.nom, capcalera + marques);
        OblidaFitxerINI(rel.c_str());
        METADADES_CAPA *md = nullptr;
        ASSERT_EQ(LlegeixMetadades(rel.c_str(), &md, nullptr, 0), 0) << CaixesN2();
        const IDENTIFICACIO_MD &id = md->identificacio;
        ASSERT_EQ(id.nAlternateTitle, 2u);
        EXPECT_STREQ(id.AlternateTitle[0].text, "Propi");
        EXPECT_EQ(id.AlternateTitle[0].DeBDDocumental, 0);
        EXPECT_EQ(id.AlternateTitle[1].text, c.titol2);
        EXPECT_EQ(id.AlternateTitle[1].DeBDDocumental, c.flag_titol);
        ASSERT_NE(md->VisioGeneral.summary.text[0], nullptr);
        EXPECT_EQ(md->VisioGeneral.summary.text[0], c.resum);
        EXPECT_EQ(md->VisioGeneral.FlagSummary, c.flag_resum);
        const ASPECTES_TECNICS &at = md->VisioGeneral.AspectesTecnics;
        EXPECT_EQ(at.FlagMidaUsuari, c.flag_mida);
        // The size is compared only when the database supplied it: the text 2048.5 must arrive as
        // the number 2048.5.
        if (c.flag_mida) {
            EXPECT_EQ(at.MidaUsuari, atof(c.mida.c_str()));
        }
        EXPECT_EQ(CaixesN2(), "");

        // Written back, each value taken from the database is the marker again.
        EXPECT_EQ(EscriuMetadades(rel.c_str(), md, ESCRIU_MD_MANTE_DATA_ORGANISMES), 0) << CaixesN2();
        AlliberaMetadades(md);
        // The keys are read straight from the file after the record is released, so they show what
        // was written and not what was in memory.
        EXPECT_EQ(ClauN2(rel, "IDENTIFICATION", "AlternateTitle1"), "Propi");
        EXPECT_EQ(ClauN2(rel, "IDENTIFICATION", "AlternateTitle2"), "#BD_DOCUMENTAL#");
        EXPECT_EQ(ClauN2(rel, "OVERVIEW", "summary"), "#BD_DOCUMENTAL#");
        if (c.amb_bd) {
            EXPECT_EQ(ClauN2(rel, "OVERVIEW:ASPECTES_TECNICS", "MidaUsuari"), "#BD_DOCUMENTAL#");
        }
    }
}

} // namespace
