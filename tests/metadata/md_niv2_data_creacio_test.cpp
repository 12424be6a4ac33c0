// The creation date of a dataset from its data files: the file's birth time where the file system keeps
// one, else the time of its last status change, each compared with what coreutils' stat reports.
#include <gtest/gtest.h>

#include <utime.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "compat/filetimes.h"
#include "general/ini.h"
#include "metadata/md_niv2_seccions.h"
#include "metadata/metadades.h"
#include "testenv.h"

namespace {

struct FontCreacio {
    explicit FontCreacio(compat::CreationTimeSource s) { compat::SetCreationTimeSource(s); }
    ~FontCreacio() { compat::SetCreationTimeSource(compat::CreationTimeSource::birth_or_change); }
};

void EsperaData(const PERIODE &p, time_t t)
{
    struct tm l;
    localtime_r(&t, &l);
    EXPECT_EQ(p.inici.any, l.tm_year + 1900);
    EXPECT_EQ(p.inici.mes, l.tm_mon + 1);
    EXPECT_EQ(p.inici.dia, l.tm_mday);
    EXPECT_EQ(p.inici.hora, l.tm_hour);
    EXPECT_EQ(p.inici.minut, l.tm_min);
    EXPECT_EQ(p.inici.segon, l.tm_sec);
}

TEST(DataCreacioNivell2, FromTheDataFileBirthElseStatusChange)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    std::string carpeta = tvtest::NewFolder("niv2_data_creacio");
    tvtest::WriteFile(carpeta + "/capa.pnt", "punts");
    tvtest::WriteFile(carpeta + "/capaT.rel", "[VERSIO]\nVersMetaDades=5\n[OVERVIEW]\nCreationDate=19990101\n");
    std::string rel = tvtest::W(carpeta + "/capaT.rel");
    std::string dades = carpeta + "/capa.pnt";
    // A last write long before: the creation time must not be taken from it.
    struct utimbuf abans = {978307200, 978307200};
    ASSERT_EQ(utime(dades.c_str(), &abans), 0);
    std::string sortida = tvtest::CommandOutput("stat -c '%W %Z' " + tvtest::QuoteForCommand(dades));
    ASSERT_FALSE(sortida.empty()) << "stat (coreutils) is needed to check creation times";
    long long naixement = 0, canvi = 0;
    ASSERT_EQ(sscanf(sortida.c_str(), "%lld %lld", &naixement, &canvi), 2) << sortida;
    struct Cas {
        compat::CreationTimeSource font;
        time_t esperat;
    } casos[] = {
        {compat::CreationTimeSource::birth_or_change, (time_t)(naixement > 0 ? naixement : canvi)},
        {compat::CreationTimeSource::change_only, (time_t)canvi},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE((int)c.font);
        FontCreacio font(c.font);
        METADADES_CAPA *md = CreaMetadades();
        ASSERT_EQ(EscriuDataCreacio(rel.c_str(), md, 0), 0);
        EsperaData(md->VisioGeneral.CreationDate, c.esperat);
        METADADES_CAPA *llegit = CreaMetadades();
        ASSERT_EQ(LlegeixDataCreacio(rel.c_str(), llegit), 0);
        EsperaData(llegit->VisioGeneral.CreationDate, c.esperat);
        AlliberaMetadades(llegit);
        AlliberaMetadades(md);
    }
    // Without data files the key goes, whatever the record held; with flag 0x80 the record's date stands,
    // unless it is not the record's own.
    tvtest::WriteFile(carpeta + "/soleT.rel", "[OVERVIEW]\nCreationDate=19990101\n");
    std::string sol = tvtest::W(carpeta + "/soleT.rel");
    OblidaFitxerINI(sol.c_str());
    METADADES_CAPA *md = CreaMetadades();
    ASSERT_EQ(LlegeixDataCreacio(sol.c_str(), md), 0);
    EXPECT_EQ(md->VisioGeneral.CreationDate.inici.any, 1999);
    ASSERT_EQ(EscriuDataCreacio(sol.c_str(), md, NIVELL2_DATA_CREACIO_TAL_QUAL), 0);
    EXPECT_EQ(HiHaClauINI("OVERVIEW", "CreationDate", sol.c_str()), 1);
    md->VisioGeneral.CreationDate.marca = 1;
    ASSERT_EQ(EscriuDataCreacio(sol.c_str(), md, NIVELL2_DATA_CREACIO_TAL_QUAL), 0);
    EXPECT_EQ(HiHaClauINI("OVERVIEW", "CreationDate", sol.c_str()), 0);
    md->VisioGeneral.CreationDate.marca = 0;
    ASSERT_EQ(EscriuDataCreacio(sol.c_str(), md, 0), 0);
    EXPECT_EQ(HiHaClauINI("OVERVIEW", "CreationDate", sol.c_str()), 0);
    // An absent key clears the record's date.
    ASSERT_EQ(LlegeixDataCreacio(sol.c_str(), md), 0);
    EXPECT_EQ(md->VisioGeneral.CreationDate.inici.any, 0);
    AlliberaMetadades(md);
}

} // namespace
