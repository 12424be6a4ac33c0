// The ODBC drivers of the tests, registered in a private odbcinst.ini (never the machine's), and file
// DSNs and SQLite data files made for one test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "odbc/odbc_c.h"
#include "servidor_pg.h"
#include "testenv.h"

namespace odbctest {

inline const char kDriverSQLite[] = "Talvera SQLite3";
inline const char kDriverPG[] = "Talvera PostgreSQL";
// The PostgreSQL driver registered once more for data files of this extension, so that a database of the
// test server is opened as a data file (its path is the database's name; the server comes from PGHOST).
inline const char kDriverFitxerPG[] = "Talvera PostgreSQL files";
inline const char kExtensioFitxerPG[] = ".pgdoc";

// The SQLite ODBC driver's library; empty when it is not installed.
inline std::string LlibreriaSQLite()
{
    for (const char *p : {"/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so", "/usr/lib/aarch64-linux-gnu/odbc/libsqlite3odbc.so",
                          "/usr/lib/odbc/libsqlite3odbc.so"})
        if (access(p, R_OK) == 0) return p;
    return {};
}

inline std::string LlibreriaPG()
{
    for (const char *p : {"/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so", "/usr/lib/aarch64-linux-gnu/odbc/psqlodbcw.so",
                          "/usr/lib/odbc/psqlodbcw.so"})
        if (access(p, R_OK) == 0) return p;
    return {};
}

// Registers the drivers once per test process and opens the message tables; fails the test naming a
// missing driver.
inline void Prepara()
{
    tvtest::OpenMessageTables();
    tvtest::ResetUser();
    static std::string carpeta;
    if (carpeta.empty()) {
        carpeta = tvtest::NewFolder("odbcinst");
        std::string sqlite = LlibreriaSQLite();
        ASSERT_FALSE(sqlite.empty()) << "the SQLite ODBC driver (Debian package libsqliteodbc) is not installed";
        std::string pg = LlibreriaPG();
        ASSERT_FALSE(pg.empty()) << "the PostgreSQL ODBC driver (Debian package odbc-postgresql) is not installed";
        tvtest::WriteFile(carpeta + "/odbcinst.ini",
                          std::string("[") + kDriverSQLite + "]\nDescription=SQLite3\nDriver=" + sqlite + "\nSetup=" +
                              sqlite + "\nFileUsage=2\nFileExtns=*.db,*.sqlite\n[" + kDriverPG + "]\nDescription=PostgreSQL\nDriver=" + pg +
                              "\nSetup=" + pg + "\n[" + kDriverFitxerPG + "]\nDescription=PostgreSQL files\nDriver=" + pg + "\nSetup=" + pg +
                              "\nFileUsage=2\nFileExtns=*" + kExtensioFitxerPG + "\n");
        tvtest::WriteFile(carpeta + "/odbc.ini", "");
        setenv("ODBCSYSINI", carpeta.c_str(), 1);
        setenv("ODBCINSTINI", "odbcinst.ini", 1);
        setenv("ODBCINI", (carpeta + "/odbc.ini").c_str(), 1);
    }
}

// A file DSN for a SQLite data file (the Database text as written, so it may be relative).
inline void EscriuDSNSQLite(const std::string &dsn, const std::string &database)
{
    tvtest::WriteFile(dsn, std::string("[ODBC]\nDRIVER=") + kDriverSQLite + "\nDatabase=" + database + "\n");
}

// A file DSN for a database of the test server.
inline void EscriuDSNPG(const std::string &dsn, const std::string &database)
{
    tvtest::WriteFile(dsn, std::string("[ODBC]\nDRIVER=") + kDriverPG + "\nServername=" + DonaServidorPG().carpeta +
                               "\nPort=5432\nDatabase=" + database + "\nUsername=" + kUsuariPG + "\n");
}

// The test server, running; fails the test naming what is missing.
inline bool ServidorPGEnMarxa()
{
    const ServidorPG &s = DonaServidorPG();
    EXPECT_EQ(s.error, "");
    return s.error.empty();
}

// True when the only boxes shown are the information that a driver outside the tested releases is used.
inline bool NomesAvisDriverNoProvat()
{
    for (auto &b : tvtest::User().boxes)
        if (b.text.find("not tested.") == std::string::npos) return false;
    return true;
}

inline bool AlgunaCaixaConte(const std::string &text)
{
    for (auto &b : tvtest::User().boxes)
        if (b.text.find(text) != std::string::npos) return true;
    return false;
}

} // namespace odbctest
