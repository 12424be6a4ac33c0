// The tests' Oracle database: PostGIS on the PostgreSQL server of the ODBC tests, with the dictionary and
// functions of oracle_pg/oracle_pg.sql, reached through the stand-in driver of oracle_pg/driver_oracle.cpp,
// registered in a private odbcinst.ini like any ODBC driver. Each test makes a database of its own.
#pragma once

#include <gtest/gtest.h>

#include <iconv.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "../odbc/servidor_pg.h"
#include "elements_llegits.h"
#include "general/missatge.h"
#include "sdo/sdotop.h"
#include "testenv.h"

namespace oracletest {

inline const char kDriverOracle[] = "Talvera Oracle";
// The stand-in on a driver that refuses wide text.
inline const char kDriverOracleANSI[] = "Talvera Oracle ANSI";

inline std::string PsqlFitxerPG(const std::string &db, const std::string &fitxer)
{
    odbctest::ServidorPG &s = odbctest::DonaServidorPG();
    return tvtest::CommandOutput("psql -X -q -A -t -v ON_ERROR_STOP=1 -h " + tvtest::QuoteForCommand(s.carpeta) + " -U " +
                                 odbctest::kUsuariPG + " -d " + tvtest::QuoteForCommand(db) + " -f " +
                                 tvtest::QuoteForCommand(fitxer) + " 2>&1");
}

// Registers the stand-in driver once per process; fails the test naming what is missing.
inline bool PreparaOracle()
{
    tvtest::OpenMessageTables();
    tvtest::ResetUser();
    static std::string carpeta;
    std::string driver = TALVERA_DRIVER_ORACLE_PG;
    EXPECT_FALSE(driver.empty()) << "the PostgreSQL ODBC driver (Debian package odbc-postgresql) is not installed: "
                                    "the stand-in for Oracle's driver was not built";
    if (driver.empty()) return false;
    const odbctest::ServidorPG &s = odbctest::DonaServidorPG();
    EXPECT_EQ(s.error, "");
    if (!s.error.empty()) return false;
    if (carpeta.empty()) {
        carpeta = tvtest::NewFolder("odbcinst_oracle");
        std::string ansi = TALVERA_DRIVER_ORACLE_PG_ANSI;
        tvtest::WriteFile(carpeta + "/odbcinst.ini", std::string("[") + kDriverOracle + "]\nDescription=Oracle over PostGIS\nDriver=" +
                                                         driver + "\nSetup=" + driver + "\n[" + kDriverOracleANSI +
                                                         "]\nDescription=Oracle over PostGIS, narrow text\nDriver=" + ansi +
                                                         "\nSetup=" + ansi + "\n");
        tvtest::WriteFile(carpeta + "/odbc.ini", "");
        setenv("ODBCSYSINI", carpeta.c_str(), 1);
        setenv("ODBCINSTINI", "odbcinst.ini", 1);
        setenv("ODBCINI", (carpeta + "/odbc.ini").c_str(), 1);
    }
    return true;
}

// A new database with Oracle's dictionary and the schemas "GIS" (the owner of the layers, first in the
// search path) and "ALTRE"; the SQL given then runs in it. Empty on failure (the test fails).
inline std::string CreaBaseOracle(const std::string &nom, const std::string &sql)
{
    static bool plantilla = false;
    const char kPlantilla[] = "oracle_plantilla";
    if (!plantilla) {
        std::string r = odbctest::PsqlPG("postgres", std::string("CREATE DATABASE ") + kPlantilla);
        EXPECT_EQ(r, "") << "cannot create the template database";
        r = PsqlFitxerPG(kPlantilla, TALVERA_ORACLE_PG_SQL);
        EXPECT_EQ(r, "") << "PostGIS (Debian package postgresql-15-postgis-3) or the dictionary failed";
        if (!r.empty()) return {};
        plantilla = true;
    }
    std::string r = odbctest::PsqlPG("postgres", "CREATE DATABASE " + nom + " TEMPLATE " + kPlantilla);
    EXPECT_EQ(r, "") << nom;
    if (!r.empty()) return {};
    // Settings of a database do not pass to the databases made from it.
    r = odbctest::PsqlPG("postgres", "ALTER DATABASE " + nom + " SET search_path = \"GIS\", public");
    EXPECT_EQ(r, "") << nom;
    if (!sql.empty()) {
        r = odbctest::PsqlPG(nom, sql);
        EXPECT_EQ(r, "") << sql;
        if (!r.empty()) return {};
    }
    return nom;
}

// A unique database name for the running test.
inline std::string NomBase()
{
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string n = std::string("o_") + info->test_suite_name() + "_" + info->name();
    for (char &c : n) c = isalnum((unsigned char)c) ? (char)tolower((unsigned char)c) : '_';
    return n.substr(0, 60);
}

// A file DSN of the stand-in driver; the session's numeric characters when given.
inline void EscriuDSNOracle(const std::string &dsn, const std::string &base, const std::string &nls = "",
                            const char *driver = kDriverOracle)
{
    std::string t = std::string("[ODBC]\nDRIVER=") + driver + "\nServername=" + odbctest::DonaServidorPG().carpeta +
                    "\nPort=5432\nDatabase=" + base + "\nUsername=" + odbctest::kUsuariPG + "\nUpdatableCursors=0\n";
    if (!nls.empty()) t += "ConnSettings=SET talvera.nls_numeric_characters = '" + nls + "'\n";
    tvtest::WriteFile(dsn, t);
}

// The REL of an Oracle Spatial layer.
inline void EscriuRELSDO(const std::string &rel, const std::string &dsn, const std::string &taula,
                         const std::string &associat = "", const std::string &extra = "")
{
    std::string t = "[TAULA_PRINCIPAL]\nvia=ODBC_SDO\nNomFitxer=" + dsn + "\nTaula=" + taula + "\n";
    if (!associat.empty()) t += "AssociatRel=" + associat + "\n";
    tvtest::WriteFile(rel, t + extra);
}

// The driver's record of the texts it received (one a line), kept in the file it names.
class RegistreDriver {
  public:
    explicit RegistreDriver(const std::string &fitxer) : fitxer_(fitxer)
    {
        tvtest::WriteFile(fitxer_, "");
        setenv("TALVERA_ORACLE_PG_LOG", fitxer_.c_str(), 1);
    }
    ~RegistreDriver() { unsetenv("TALVERA_ORACLE_PG_LOG"); }
    std::vector<std::string> Textos() const
    {
        std::vector<std::string> v;
        std::string t = tvtest::ReadFile(fitxer_), linia;
        for (char c : t) {
            if (c == '\n') {
                v.push_back(linia);
                linia.clear();
            } else
                linia += c;
        }
        return v;
    }

  private:
    std::string fitxer_;
};

// The texts of the boxes shown since the last call.
inline std::vector<std::string> Caixes()
{
    std::vector<std::string> v;
    for (const auto &b : tvtest::User().boxes) v.push_back(b.text);
    tvtest::User().boxes.clear();
    return v;
}

// A test on a database of its own: a folder, the database made with the test's tables, a DSN "oracle.dsn".
class ProvaOracle : public ::testing::Test {
  protected:
    std::string carpeta, base, dsn;
    bool Prepara(const char *nom_carpeta, const char *sql)
    {
        if (!PreparaOracle()) return false;
        carpeta = tvtest::NewFolder(nom_carpeta);
        base = CreaBaseOracle(NomBase(), sql);
        if (base.empty()) return false;
        dsn = carpeta + "/oracle.dsn";
        EscriuDSNOracle(dsn, base);
        return true;
    }
    // Opens a layer of the database through a REL of its own.
    bool ObreCapa(CAPA_SDO *capa, const std::string &taula, const std::string &associat = "")
    {
        std::string rel = carpeta + "/capa" + std::to_string(++n_rels_) + ".rel";
        EscriuRELSDO(rel, dsn, taula, associat);
        return ObreCapaSDO(rel.c_str(), 0, capa, 1) == 0;
    }

  private:
    int n_rels_ = 0;
};

// What ogr2ogr reads from the server: one line per point, "X,Y,<fields>".
inline std::vector<std::string> Ogr(const std::string &base, const std::string &sql, bool explota, bool wkt = false)
{
    std::string pg = "PG:host=" + odbctest::DonaServidorPG().carpeta + " user=" + odbctest::kUsuariPG + " dbname=" + base;
    std::string r = tvtest::CommandOutput("ogr2ogr -f CSV /vsistdout/ " + tvtest::QuoteForCommand(pg) + " -sql " +
                                          tvtest::QuoteForCommand(sql) + " -lco GEOMETRY=" + std::string(wkt ? "AS_WKT" : "AS_XY") +
                                          (explota ? " -explodecollections" : "") + " 2>&1");
    std::vector<std::string> v;
    std::istringstream in(r);
    std::string linia;
    while (std::getline(in, linia)) v.push_back(linia);
    EXPECT_FALSE(v.empty()) << "ogr2ogr (Debian package gdal-bin) gave nothing";
    if (!v.empty()) v.erase(v.begin()); // the header
    return v;
}

using tvtest::CampsCSV;

// A text of a code page as UTF-8, by the C library's converter; "<not convertible>" when it fails.
inline std::string Utf8DeJoc(const std::string &text, const char *joc)
{
    iconv_t cd = iconv_open("UTF-8", joc);
    if (cd == (iconv_t)-1) return "<no converter for " + std::string(joc) + ">";
    std::string r(text.size() * 4 + 4, '\0');
    char *in = const_cast<char *>(text.data()), *out = &r[0];
    size_t n_in = text.size(), n_out = r.size();
    size_t k = iconv(cd, &in, &n_in, &out, &n_out);
    iconv_close(cd);
    if (k == (size_t)-1) return "<not convertible>";
    r.resize(r.size() - n_out);
    return r;
}

// The text of a field of a record as it stands in a DBF file, trailing blanks dropped (readers trim both ends).
inline std::string CellaDbf(const std::string &dbf, uint32_t registre, const char *camp)
{
    std::string b = tvtest::ReadFile(dbf);
    if (b.size() < 32) return "?";
    size_t capcalera = (unsigned char)b[8] | (size_t)(unsigned char)b[9] << 8;
    size_t longitud = (unsigned char)b[10] | (size_t)(unsigned char)b[11] << 8;
    for (size_t p = 32, off = 1; p + 32 <= capcalera && b[p] != '\r'; p += 32) {
        size_t w = (unsigned char)b[p + 16];
        if (strncmp(&b[p], camp, 11) == 0) {
            size_t on = capcalera + registre * longitud + off;
            if (on + w > b.size()) return "?";
            std::string v = b.substr(on, w);
            v.erase(v.find_last_not_of(' ') + 1);
            return v;
        }
        off += w;
    }
    return "?";
}


} // namespace oracletest
