// A layer's citation from its documentary database, on both drivers: a SQLite file through the SQLite ODBC
// driver, and a database of the test PostgreSQL server reached as a data file of a driver registered for
// its extension. Each part filled, the duplicates and missing rows, the comparison that drops stale marks,
// identifiers that hold quotes and SQL text (bound, so they change nothing), and the "#BD_DOCUMENTAL#"
// title read and written by the metadata. Expected values come from each database's own client.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <windows.h>

#include "metadata/odbc_dbf_citacio.h"
#include "general/cadenes.h"
#include "general/ini.h"
#include "metadata/escriumd.h"
#include "metadata/llegeixmd.h"
#include "metadata/metadades.h"
#include "metadata/metadades_rel.h"
#include "../metadata/prova_res.h"
#include "odbc_util.h"

namespace {

// The rows of a SQLite file as its own command-line client gives them.
std::string ClientSQLiteCitacio(const std::string &db, const std::string &sql)
{
    return tvtest::CommandOutput("sqlite3 " + tvtest::QuoteForCommand(db) + " " + tvtest::QuoteForCommand(sql));
}

const char kCitacioPG[] = "pg";

std::string SenseSaltCitacio(std::string s)
{
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
}

const char *const kEsquemaCitacio =
    "CREATE TABLE Tau_prin(Id_Doc INTEGER, Tp_Doc VARCHAR(254), Tc_Doc VARCHAR(254), Resum VARCHAR(500), Id_Editor INTEGER);"
    "CREATE TABLE Tes_editor(Id_Editor INTEGER, Editor VARCHAR(100));"
    "CREATE TABLE Tau_docdig(Id_Doc INTEGER, Mida_Fitxer VARCHAR(20));"
    "CREATE TABLE Tau_Autors(Id_Doc INTEGER, Id_Autors INTEGER);"
    "CREATE TABLE Tes_Autors(Id_Autor INTEGER, Nom_Autor VARCHAR(40), Cognom_1 VARCHAR(40), Cognom_2 VARCHAR(40));"
    "CREATE TABLE tau_autornominal(Id_Doc INTEGER, Id_Autornominal INTEGER);"
    "CREATE TABLE tes_autornominal(Id_Autornominal INTEGER, nom_autornominal VARCHAR(100));"
    "CREATE TABLE tau_autorconfe(Id_Doc INTEGER, Id_Autorconfe INTEGER);"
    "CREATE TABLE tes_autorconfe(Id_Autorconfe INTEGER, nom_autorconfe VARCHAR(100));"
    "INSERT INTO Tau_prin VALUES (1,'Mapa geologic','MG 50000','Resum del mapa',10),(2,'Sense autors','S','r',10),"
    "(5,'Primer','D1','r',10),(5,'Segon','D2','r',10);"
    "INSERT INTO Tes_editor VALUES (10,'Institut Cartografic');"
    "INSERT INTO Tau_docdig VALUES (1,'2048.5'),(2,'n/a');"
    "INSERT INTO Tau_Autors VALUES (1,100),(1,101);"
    "INSERT INTO Tes_Autors VALUES (100,'Joan','Puig','Vila'),(101,'Anna','Serra','Mas');"
    "INSERT INTO tau_autornominal VALUES (1,200);"
    "INSERT INTO tes_autornominal VALUES (200,'Servei Geologic');";

class CitacioBD : public ProvaMetadadesRes, public ::testing::WithParamInterface<const char *> {
  protected:
    CitacioBD() : ProvaMetadadesRes("citaciobd_") {}
    void SetUp() override
    {
        ProvaMetadadesRes::SetUp();
        odbctest::Prepara();
        if (EsPG()) {
            ASSERT_TRUE(odbctest::ServidorPGEnMarxa());
            // The database is named after its data file, which the driver takes as the database's name;
            // the server is reached through its socket folder, which libpq takes from PGHOST.
            static int comptador = 0;
            const std::string &servidor = odbctest::DonaServidorPG().carpeta;
            db = servidor + "/cit" + std::to_string(++comptador) + odbctest::kExtensioFitxerPG;
            tvtest::WriteFile(db, "");
            ASSERT_EQ(odbctest::PsqlPG("postgres", "CREATE DATABASE \"" + db + "\""), "");
            setenv("PGHOST", servidor.c_str(), 1);
            setenv("PGUSER", odbctest::kUsuariPG, 1);
            ASSERT_EQ(Client(kEsquemaCitacio).find("ERROR"), std::string::npos) << "psql";
        } else {
            db = carpeta + "/documents.db";
            Client(kEsquemaCitacio);
        }
        ASSERT_EQ(Client("SELECT COUNT(*) FROM Tau_prin;"), "4\n") << (EsPG() ? "psql" : "sqlite3 command-line client");
        md = CreaMetadades();
        ASSERT_NE(md, nullptr);
        md->BD_Documental = strdup(tvtest::W(db).c_str());
    }
    void TearDown() override
    {
        AlliberaMetadades(md);
        if (EsPG()) {
            unsetenv("PGHOST");
            unsetenv("PGUSER");
        }
        ProvaMetadadesRes::TearDown();
    }
    static bool EsPG() { return std::string(GetParam()) == kCitacioPG; }
    // The rows of a statement as the database's own client gives them ('|' between columns).
    std::string Client(const std::string &sql)
    {
        return EsPG() ? odbctest::PsqlPG(db, sql) : ClientSQLiteCitacio(db, sql);
    }
    void Document(const char *id) { CopiaCadenaAcotada(md->Id_BD_Documental, id, sizeof md->Id_BD_Documental); }
    // A responsible party of the layer with that role and names.
    void Organisme(int rol, uint8_t de_bd, const char *persona, const char *organitzacio)
    {
        DADES_ORGANISME o = {};
        o.role = (uint8_t)rol;
        o.DeBDDocumental = de_bd;
        CopiaCadenaAcotada(o.IndividualName, persona, sizeof o.IndividualName);
        CopiaCadenaAcotada(o.OrganisationName, organitzacio, sizeof o.OrganisationName);
        ASSERT_EQ(AfegeixOrganismeALlista(&md->VisioGeneral.Organismes, &md->VisioGeneral.nOrganismes, &o), 0);
    }
    // The boxes shown, but for the warning that every connection to a driver of no known version gives.
    std::string Caixes()
    {
        std::string t;
        for (const auto &b : tvtest::User().boxes)
            if (b.text.find("not tested.") == std::string::npos) t += b.text + "\n";
        return t;
    }
    std::string db;
    METADADES_CAPA *md = nullptr;
};

// The parts one at a time, with the values that the database's own client gives.
TEST_P(CitacioBD, EachPartFromTheDatabase)
{
    Document("1");
    EXPECT_EQ(OmpleCitacioDesDeBDDocumental(CITACIO_BD_EXISTEIX, md, 0), 0) << Caixes();
    EXPECT_EQ(OmpleCitacioDesDeBDDocumental(CITACIO_BD_TITOL, md, 0), 0) << Caixes();
    EXPECT_EQ(md->identificacio.DatasetTitle[0], SenseSaltCitacio(Client("SELECT Tp_Doc FROM Tau_prin WHERE Id_Doc=1;")));
    EXPECT_EQ(md->identificacio.TitolDeBDDocumental, 1);
    EXPECT_EQ(OmpleCitacioDesDeBDDocumental(CITACIO_BD_RESUM, md, 0), 0) << Caixes();
    ASSERT_NE(md->VisioGeneral.summary.text[0], nullptr);
    EXPECT_EQ(md->VisioGeneral.summary.text[0], SenseSaltCitacio(Client("SELECT Resum FROM Tau_prin WHERE Id_Doc=1;")));
    EXPECT_EQ(md->VisioGeneral.FlagSummary, 1);
    EXPECT_EQ(OmpleCitacioDesDeBDDocumental(CITACIO_BD_MIDA_FITXER, md, 0), 0) << Caixes();
    EXPECT_EQ(md->VisioGeneral.AspectesTecnics.MidaUsuari,
              atof(Client("SELECT Mida_Fitxer FROM Tau_docdig WHERE Id_Doc=1;").c_str()));
    EXPECT_EQ(md->VisioGeneral.AspectesTecnics.FlagMidaUsuari, 1);

    TITOL_ALTERNATIU *t = (TITOL_ALTERNATIU *)calloc(1, sizeof *t);
    ASSERT_NE(t, nullptr);
    md->identificacio.AlternateTitle = t;
    md->identificacio.nAlternateTitle = 1;
    EXPECT_EQ(OmpleCitacioDesDeBDDocumental(CITACIO_BD_TITOL_ALTERNATIU, md, 0), 0) << Caixes();
    EXPECT_EQ(std::string(t->text), SenseSaltCitacio(Client("SELECT Tc_Doc FROM Tau_prin WHERE Id_Doc=1;")));
    EXPECT_EQ(t->DeBDDocumental, 1);

    Organisme(2, 0, "Algu", "Abans");
    EXPECT_EQ(OmpleCitacioDesDeBDDocumental(CITACIO_BD_EDITOR, md, 0), 0) << Caixes();
    const DADES_ORGANISME &e = md->VisioGeneral.Organismes[0];
    EXPECT_STREQ(e.IndividualName, "");
    EXPECT_EQ(e.OrganisationName, SenseSaltCitacio(Client(
                                      "SELECT Editor FROM Tes_editor JOIN Tau_prin USING (Id_Editor) WHERE Id_Doc=1;")));
    EXPECT_EQ(e.DeBDDocumental, 1);
    EXPECT_EQ(Caixes(), "");
}

// Two personal authors and one corporate author replace the old database authors, sorted; a party of the
// layer's own stays. A document without authors keeps the old ones, with a message and result 1.
TEST_P(CitacioBD, AuthorsReplacedOrKept)
{
    Document("1");
    Organisme(4, 1, "Vell Autor", "");
    Organisme(7, 0, "Propi", "");
    uint32_t index = md->VisioGeneral.Organismes[0].role == 4 ? 0 : 1;
    EXPECT_EQ(OmpleCitacioDesDeBDDocumental(CITACIO_BD_AUTORS, md, index), 0) << Caixes();
    std::string persones = Client(
        "SELECT Nom_Autor||' '||Cognom_1||' '||Cognom_2 FROM Tes_Autors JOIN Tau_Autors ON Id_Autor=Id_Autors "
            "WHERE Id_Doc=1 ORDER BY 1;");
    std::string entitats = Client(
        "SELECT nom_autornominal FROM tes_autornominal JOIN tau_autornominal USING (Id_Autornominal) WHERE Id_Doc=1;");
    std::string autors, propis;
    for (uint32_t i = 0; i < md->VisioGeneral.nOrganismes; i++) {
        const DADES_ORGANISME &o = md->VisioGeneral.Organismes[i];
        if (o.role == 4) {
            EXPECT_EQ(o.DeBDDocumental, 1);
            autors += std::string(o.IndividualName[0] ? o.IndividualName : o.OrganisationName) + "\n";
        } else
            propis += std::string(o.IndividualName) + "\n";
    }
    EXPECT_EQ(autors, persones + entitats);
    EXPECT_EQ(propis, "Propi\n");

    AlliberaLlistaOrganismes(&md->VisioGeneral.Organismes, &md->VisioGeneral.nOrganismes);
    Organisme(4, 1, "Vell Autor", "");
    Document("2");
    tvtest::ResetUser();
    EXPECT_EQ(OmpleCitacioDesDeBDDocumental(CITACIO_BD_AUTORS, md, 0), 1);
    ASSERT_EQ(md->VisioGeneral.nOrganismes, 1u);
    EXPECT_STREQ(md->VisioGeneral.Organismes[0].IndividualName, "Vell Autor");
    EXPECT_EQ(Caixes(), "No associated record (Author): Id_Doc=2. Ignored.\n");
}

// Missing rows, duplicates (answered both ways) and a size that is no number.
TEST_P(CitacioBD, MissingDuplicateAndWrongValues)
{
    struct Cas {
        uint8_t part;
        const char *id;
        int resposta; // 0: no question expected
        int resultat;
        const char *missatge;
        const char *titol;
    } casos[] = {
        {CITACIO_BD_EXISTEIX, "99", 0, 2, "No associated record: Id_Doc=99 FROM Tau_prin\n", ""},
        {CITACIO_BD_TITOL, "99", 0, 2, "No associated record: Id_Doc=99 FROM Tau_prin\n", ""},
        {CITACIO_BD_TITOL, "5", IDYES, 1, "", "Primer"},
        {CITACIO_BD_TITOL, "5", IDNO, 2, "", ""},
        {CITACIO_BD_MIDA_FITXER, "2", 0, 1, "There are boxes with non numerical values: Mida_Fitxer ignored.\n", ""},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(std::string(c.id) + " " + std::to_string(c.part));
        tvtest::ResetUser();
        md->identificacio.DatasetTitle[0][0] = '\0';
        md->VisioGeneral.AspectesTecnics.MidaUsuari = 0;
        Document(c.id);
        if (c.resposta) {
            tvtest::User().QueueAnswer(IDOK); // the driver's warning
            tvtest::User().QueueAnswer(c.resposta);
        }
        EXPECT_EQ(OmpleCitacioDesDeBDDocumental(c.part, md, 0), c.resultat);
        std::string caixes = Caixes();
        if (c.resposta) {
            EXPECT_EQ(caixes, "There are duplicate records for 'Id_Doc' in table 'Tau_prin'. Are you sure you want to continue? "
                              "(Choosing \"Yes\" will recover first record information.)\n");
        } else
            EXPECT_EQ(caixes.find(c.missatge), 0u) << caixes;
        EXPECT_STREQ(md->identificacio.DatasetTitle[0], c.titol);
        if (c.part == CITACIO_BD_MIDA_FITXER) {
            EXPECT_EQ(md->VisioGeneral.AspectesTecnics.MidaUsuari, NO_DEFINIT_MD);
        }
    }
}

// Identifiers as a REL may hold them: a text stored with its SQL quotes stands for the text inside; one that
// holds quotes and SQL text is only a value, compared with Id_Doc, so it reaches no row (SQLite finds none;
// PostgreSQL refuses it as no integer) and the database is unchanged.
TEST_P(CitacioBD, IdentifierIsAValueNeverSQL)
{
    const std::string titol = SenseSaltCitacio(Client("SELECT Tp_Doc FROM Tau_prin WHERE Id_Doc=1;"));
    struct Cas {
        const char *id;
        int resultat;
    } casos[] = {
        {"'1'", 0},
        {"1) OR (1=1", 2},
        {"'1'' OR ''1''=''1'", 2},
        {"1' OR '1'='1", 2},
        {"1; DELETE FROM Tau_prin", 2},
        {"'1''); DROP TABLE Tau_prin; --'", 2},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.id);
        tvtest::ResetUser();
        md->identificacio.DatasetTitle[0][0] = '\0';
        Document(c.id);
        EXPECT_EQ(OmpleCitacioDesDeBDDocumental(CITACIO_BD_TITOL, md, 0), c.resultat) << Caixes();
        if (c.resultat == 0) {
            EXPECT_EQ(md->identificacio.DatasetTitle[0], titol);
            EXPECT_EQ(Caixes(), "");
        } else {
            EXPECT_STREQ(md->identificacio.DatasetTitle[0], "");
            if (EsPG())
                EXPECT_TRUE(odbctest::AlgunaCaixaConte("invalid input syntax for type integer")) << Caixes();
            else
                EXPECT_EQ(Caixes(), std::string("No associated record: Id_Doc=") + c.id + " FROM Tau_prin\n");
        }
    }
    EXPECT_EQ(Client("SELECT COUNT(*) FROM Tau_prin;"), "4\n");
    EXPECT_EQ(Client("SELECT COUNT(*) FROM Tes_editor;"), "1\n");
}

// Compare mode: a publisher renamed in the database loses its mark; the title that still matches keeps it.
TEST_P(CitacioBD, ComparisonDropsStaleMarks)
{
    Document("1");
    ASSERT_EQ(OmpleCitacioDesDeBDDocumental(CITACIO_BD_TITOL, md, 0), 0) << Caixes();
    Organisme(2, 1, "", "Institut Cartografic");
    EXPECT_EQ(OmpleCitacioDesDeBDDocumental(CITACIO_BD_COMPARA, md, 0), 0) << Caixes();
    EXPECT_EQ(md->VisioGeneral.Organismes[0].DeBDDocumental, 1);
    Client("UPDATE Tes_editor SET Editor='Nou Institut';");
    EXPECT_EQ(OmpleCitacioDesDeBDDocumental(CITACIO_BD_COMPARA, md, 0), 0) << Caixes();
    EXPECT_EQ(md->VisioGeneral.Organismes[0].DeBDDocumental, 0);
    EXPECT_STREQ(md->VisioGeneral.Organismes[0].OrganisationName, "Institut Cartografic");
    EXPECT_EQ(md->identificacio.TitolDeBDDocumental, 1);
}

// A REL whose title is "#BD_DOCUMENTAL#": read, the database's title; written, the marker while the
// database still has that title, the record's own title once it no longer does.
TEST_P(CitacioBD, TheMarkedTitleOfALayer)
{
    std::string rel = carpeta + "/capaT.rel";
    tvtest::WriteFile(rel, "[VERSIO]\nVersMetaDades=5\nSubVersMetaDades=0\n[METADADES]\nFileIdentifier=c1\nMDIdiom=cat\n"
                           "BD_Documental=" + tvtest::W(db) + "\nId_BD_Documental=1\n"
                           "[IDENTIFICATION]\nDatasetTitle=#BD_DOCUMENTAL#\n"
                           "[EXTENT]\nMinX=0\nMaxX=1\nMinY=0\nMaxY=1\n");
    std::string w_rel = tvtest::W(rel);
    OblidaFitxerINI(w_rel.c_str());
    METADADES_CAPA *capa = nullptr;
    ASSERT_EQ(LlegeixMetadades(w_rel.c_str(), &capa, nullptr, 0), 0) << Caixes();
    std::string titol = SenseSaltCitacio(Client("SELECT Tp_Doc FROM Tau_prin WHERE Id_Doc=1;"));
    EXPECT_EQ(capa->identificacio.DatasetTitle[0], titol);
    EXPECT_EQ(capa->identificacio.TitolDeBDDocumental, 1);

    char b[256];
    EXPECT_EQ(EscriuMetadades(w_rel.c_str(), capa, ESCRIU_MD_MANTE_DATA_ORGANISMES), 0) << Caixes();
    OblidaFitxerINI(w_rel.c_str());
    LlegeixCadenaINI("IDENTIFICATION", "DatasetTitle", "", b, sizeof b, w_rel.c_str());
    EXPECT_STREQ(b, "#BD_DOCUMENTAL#");
    OblidaFitxerINI(w_rel.c_str());

    Client("UPDATE Tau_prin SET Tp_Doc='Titol nou' WHERE Id_Doc=1;");
    EXPECT_EQ(EscriuMetadades(w_rel.c_str(), capa, ESCRIU_MD_MANTE_DATA_ORGANISMES), 0) << Caixes();
    OblidaFitxerINI(w_rel.c_str());
    LlegeixCadenaINI("IDENTIFICATION", "DatasetTitle", "", b, sizeof b, w_rel.c_str());
    EXPECT_EQ(std::string(b), titol);
    OblidaFitxerINI(w_rel.c_str());
    AlliberaMetadades(capa);
}

INSTANTIATE_TEST_SUITE_P(Drivers, CitacioBD, ::testing::Values("sqlite", kCitacioPG),
                         [](const ::testing::TestParamInfo<const char *> &i) { return std::string(i.param); });

} // namespace
