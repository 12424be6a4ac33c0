// The tests' ArcSDE server: PostGIS on the PostgreSQL server of the ODBC tests, with the catalogue of
// sde_pg/sde_pg.sql, reached through the stand-in client library of sde_pg/sde_pg.cpp, which each test puts
// as "sde.dll" in the program's folder. Each test makes a database of its own.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <string>
#include <vector>

#include "../odbc/servidor_pg.h"
#include "general/cadenes.h"
#include "general/ini.h"
#include "general/stb.h"
#include "dbf/odbc_dbf.h"
#include "rel/f_dbf_seleccio.h"
#include "sde/sdetop.h"
#include "testenv.h"

namespace sdetest {

// The stand-in put in a folder as "sde.dll", and that folder made the program's folder; the library and
// the connection cache forgotten, so that every test binds and connects anew.
inline void PosaBibliotecaSDE(const std::string &carpeta, const std::string &biblioteca = TALVERA_SDE_PG)
{
    TancaConnexionsSDE();
    AlliberaDLLSDE();
    // A link to the build's library: the sanitizers' reports then name its functions.
    tvtest::WriteFile(carpeta + "/.carpeta", "");
    remove((carpeta + "/sde.dll").c_str());
    EXPECT_EQ(symlink(biblioteca.c_str(), (carpeta + "/sde.dll").c_str()), 0) << carpeta;
    static std::string directori;
    directori = tvtest::W(carpeta) + "\\";
    free(DirectoriExecutable);
    DirectoriExecutable = strdup(directori.c_str());
}

// What psql prints for a command on database db.
inline std::string Psql(const std::string &db, const std::string &sql) { return odbctest::PsqlPG(db, sql); }

// What "ogrinfo -ro -so" prints for a table of database db.
inline std::string OgrinfoSDE(const std::string &db, const std::string &taula)
{
    odbctest::ServidorPG &s = odbctest::DonaServidorPG();
    std::string pg = "PG:host=" + s.carpeta + " dbname=" + db + " user=" + odbctest::kUsuariPG;
    return tvtest::CommandOutput("ogrinfo -ro -so " + tvtest::QuoteForCommand(pg) + " " + tvtest::QuoteForCommand(taula) +
                                 " 2>&1");
}

// The extent that ogrinfo prints ("Extent: (minx, miny) - (maxx, maxy)"); false when it printed none.
inline bool ExtentOgrinfoSDE(const std::string &info, ENVOLUPANT *env)
{
    size_t p = info.find("Extent: (");
    return p != std::string::npos && sscanf(info.c_str() + p, "Extent: (%lf, %lf) - (%lf, %lf)", &env->MinX, &env->MinY,
                                            &env->MaxX, &env->MaxY) == 4;
}

inline std::string PsqlFitxer(const std::string &db, const std::string &fitxer)
{
    odbctest::ServidorPG &s = odbctest::DonaServidorPG();
    return tvtest::CommandOutput("psql -X -q -A -t -v ON_ERROR_STOP=1 -h " + tvtest::QuoteForCommand(s.carpeta) + " -U " +
                                 odbctest::kUsuariPG + " -d " + tvtest::QuoteForCommand(db) + " -f " +
                                 tvtest::QuoteForCommand(fitxer) + " 2>&1");
}

// A new database with the stand-in's catalogue, then the SQL given. Empty on failure (the test fails).
inline std::string CreaBaseSDE(const std::string &nom, const std::string &sql)
{
    static bool plantilla = false;
    const char kPlantilla[] = "sde_plantilla";
    if (!plantilla) {
        std::string r = Psql("postgres", std::string("CREATE DATABASE ") + kPlantilla);
        EXPECT_EQ(r, "") << "cannot create the template database";
        r = PsqlFitxer(kPlantilla, TALVERA_SDE_PG_SQL);
        EXPECT_EQ(r, "") << "PostGIS (Debian package postgresql-15-postgis-3) or the catalogue failed";
        if (!r.empty()) return {};
        plantilla = true;
    }
    Psql("postgres", "DROP DATABASE IF EXISTS " + nom);
    std::string r = Psql("postgres", "CREATE DATABASE " + nom + " TEMPLATE " + kPlantilla);
    EXPECT_EQ(r, "") << nom;
    if (!r.empty()) return {};
    if (!sql.empty()) {
        r = Psql(nom, sql);
        EXPECT_EQ(r, "") << sql;
        if (!r.empty()) return {};
    }
    return nom;
}

inline std::string NomBase()
{
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string n = std::string("s_") + info->test_suite_name() + "_" + info->name();
    for (char &c : n) c = isalnum((unsigned char)c) ? (char)tolower((unsigned char)c) : '_';
    return n.substr(0, 50); // the context's database name holds 59 characters
}

inline std::vector<std::string> Caixes()
{
    std::vector<std::string> v;
    for (const auto &b : tvtest::User().boxes) v.push_back(b.text);
    tvtest::User().boxes.clear();
    return v;
}

// The stand-in's record of connections and SQL texts, one a line.
class RegistreSDE {
  public:
    explicit RegistreSDE(const std::string &fitxer) : fitxer_(fitxer)
    {
        tvtest::WriteFile(fitxer_, "");
        setenv("TALVERA_SDE_PG_LOG", fitxer_.c_str(), 1);
    }
    ~RegistreSDE() { unsetenv("TALVERA_SDE_PG_LOG"); }
    std::string Text() const { return tvtest::ReadFile(fitxer_); }
    int Compta(const std::string &linia) const
    {
        int n = 0;
        for (const std::string &l : tvtest::CommandOutputLines("cat " + tvtest::QuoteForCommand(fitxer_)))
            n += l == linia;
        return n;
    }

  private:
    std::string fitxer_;
};

// Error codes that the stand-in gives while the object lives ("name=code[@n],...").
class ErrorsSDE {
  public:
    explicit ErrorsSDE(const std::string &guio) { setenv("TALVERA_SDE_PG_ERRORS", guio.c_str(), 1); }
    ~ErrorsSDE() { unsetenv("TALVERA_SDE_PG_ERRORS"); }
};

// A spatial filter of a rectangle on a layer's spatial column, as the import driver makes one from a window.
class FiltreRectangleSDE {
  public:
    FiltreRectangleSDE(const CAPA_SDE &capa, const char *taula, const char *columna, SE_ENVELOPE e)
    {
        EXPECT_EQ(FnSDE.SE_shape_create(capa.RefCoordenades, &forma_), 0);
        if (forma_) {
            EXPECT_EQ(FnSDE.SE_shape_generate_rectangle(&e, forma_), 0);
        }
        CopiaCadenaAcotada(filtre.table, taula, sizeof filtre.table);
        CopiaCadenaAcotada(filtre.column, columna, sizeof filtre.column);
        filtre.filter_type = 1;
        filtre.shape = forma_;
        filtre.truth = 1;
    }
    ~FiltreRectangleSDE()
    {
        if (forma_) FnSDE.SE_shape_free(forma_);
    }
    FiltreRectangleSDE(const FiltreRectangleSDE &) = delete;
    FiltreRectangleSDE &operator=(const FiltreRectangleSDE &) = delete;
    SE_FILTER filtre{};

  private:
    SE_SHAPE forma_ = nullptr;
};

// The rows whose field number camp (from 0, of the layer's table as the server describes it) equals a text.
class SeleccioIgualSDE {
  public:
    SeleccioIgualSDE(CAPA_SDE *capa, uint32_t camp, const char *valor) : valor_(valor)
    {
        BDXP *taula = nullptr;
        EXPECT_EQ(DescriuColumnesTaulaSDE(capa, &taula, nullptr, nullptr, nullptr, 1), 0);
        InicialitzaBD(&bd, BD_DBF, taula, RELACIO_1_N_DICC);
        seleccio.estat = 0;
        pas_ = {camp, -1};
        seleccio.condicio[0].acces.n_passos = 1;
        seleccio.condicio[0].acces.pas = &pas_;
        seleccio.condicio[0].operador = EQ;
        seleccio.condicio[0].valor = valor_.data();
    }
    ~SeleccioIgualSDE() { AlliberaBD(&bd); }
    SeleccioIgualSDE(const SeleccioIgualSDE &) = delete;
    SeleccioIgualSDE &operator=(const SeleccioIgualSDE &) = delete;
    BD_TAULA bd{};
    SELECCIO_REGISTRES seleccio{};

  private:
    PAS_ACCES_CAMP_BD4 pas_{};
    std::string valor_;
};

// A test on a database of its own, with the stand-in in place and a context whose connection part names it.
class ProvaSDE : public ::testing::Test {
  protected:
    std::string carpeta, base;
    bool Prepara(const char *sql)
    {
        tvtest::OpenMessageTables();
        tvtest::ResetUser();
        const odbctest::ServidorPG &s = odbctest::DonaServidorPG();
        EXPECT_EQ(s.error, "");
        if (!s.error.empty()) return false;
        carpeta = tvtest::NewFolder(NomBase());
        PosaBibliotecaSDE(carpeta);
        base = CreaBaseSDE(NomBase(), sql);
        return !base.empty();
    }
    void OmpleConnexio(CAPA_SDE *capa, const char *usuari = odbctest::kUsuariPG, const char *clau = "")
    {
        IniciaCapaSDE(capa);
        CopiaCadenaAcotada(capa->Servidor, odbctest::DonaServidorPG().carpeta.c_str(), sizeof capa->Servidor);
        CopiaCadenaAcotada(capa->Instancia, "5432", sizeof capa->Instancia);
        CopiaCadenaAcotada(capa->Database, base.c_str(), sizeof capa->Database);
        CopiaCadenaAcotada(capa->Usuari, usuari, sizeof capa->Usuari);
        CopiaCadenaAcotada(capa->Contrasenya, clau, sizeof capa->Contrasenya);
    }
    void TearDown() override
    {
        TancaConnexionsSDE();
        AlliberaDLLSDE();
    }
};

} // namespace sdetest
