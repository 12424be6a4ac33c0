// A layer whose REL takes its metadata from another REL (its donor), written back: where its creation date
// ends up, for each kind of donor, read back by our profile reader and by Python's configparser.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "general/ini.h"
#include "metadata/escriumd.h"
#include "metadata/llegeixmd.h"
#include "metadata/metadades.h"
#include "metadata/metadades_rel.h"
#include "prova_res.h"
#include "file_size_limit.h"
#include "testenv.h"
#include "../rel/relfix.h"

namespace {

// The donor: a layer's REL of its own (it documents donant.pnt), with its creation date.
const char *const kRelDonant = "[VERSIO]\nVers=4\nSubVers=3\nVersMetaDades=5\nSubVersMetaDades=0\n"
                               "[METADADES]\nFileIdentifier=donant_id\nMDIdiom=cat\nlanguage=cat\nhierarchyLevel=005\n"
                               "hierarchyLevelName=%NIVELL%\n"
                               "[IDENTIFICATION]\ncode=DON\nDatasetTitle=Donant\n"
                               "[OVERVIEW]\nCreationDate=20100101\n"
                               "[EXTENT]\nMinX=1\nMaxX=2\nMinY=3\nMaxY=4\n";

// The layer's REL: it names the donor; the kind line and the layer's own part follow.
const char *const kCapa = "[VERSIO]\nVers=4\nSubVers=3\nVersMetaDades=5\n[DONA_METADADES]\nNomFitxer=donantT.rel\n";

// What the layer's REL holds beside its "DONA_METADADES" section (a points layer keeps its own part).
const char *const kPropiPunts = "[EXTENT]\nMinX=1\nMaxX=2\nMinY=3\nMaxY=4\n[OVERVIEW]\nCreationDate=20200315\n"
                                "[TAULA_PRINCIPAL]\nNomFitxer=punts.dbf\nIdGrafic=ID_GRAFIC\nTipusRelacio=RELACIO_1_1_DICC\n";

std::string Substitueix(std::string s, const std::string &que, const std::string &per)
{
    size_t p = s.find(que);
    if (p != std::string::npos) s.replace(p, que.size(), per);
    return s;
}

class DonantEscrit : public ProvaMetadadesRes {
  protected:
    DonantEscrit() : ProvaMetadadesRes("mddonant_") {}
    std::string Escriu(const std::string &nom, const std::string &text)
    {
        tvtest::WriteFile(carpeta + "/" + nom, text);
        std::string r = w + "\\" + nom;
        OblidaFitxerINI(r.c_str());
        return r;
    }
    std::string Caixes()
    {
        std::string t;
        for (const auto &b : tvtest::User().boxes) t += b.text + "\n";
        return t;
    }
    // "OVERVIEW" "CreationDate" of each file, one line each, as configparser reads the text ("-" when absent).
    std::string DatesPython(const std::vector<std::string> &fitxers)
    {
        std::string script = carpeta + "/dates.py", ordre = "/usr/bin/python3 " + tvtest::QuoteForCommand(script);
        tvtest::WriteFile(script, "import configparser, sys\n"
                                  "for f in sys.argv[1:]:\n"
                                  "    c = configparser.ConfigParser(interpolation=None, strict=False)\n"
                                  "    c.optionxform = str\n"
                                  "    c.read(f, encoding='cp1252')\n"
                                  "    print(c.get('OVERVIEW', 'CreationDate', fallback='-'))\n");
        for (const std::string &f : fitxers) ordre += " " + tvtest::QuoteForCommand(f);
        return tvtest::CommandOutput(ordre);
    }
};

std::string DataINI(const std::string &rel)
{
    OblidaFitxerINI(rel.c_str());
    char b[512];
    LlegeixCadenaINI("OVERVIEW", "CreationDate", "-", b, sizeof b, rel.c_str());
    return b;
}

// Every kind of donor: the layer is read, written back (its date kept as read, or recomputed from the
// data files) and read again. A plain donor is the REL the record comes from: it keeps the date. A points
// table gives a points layer all but its own part: the date is the layer's, in the layer's REL, and the
// table's REL holds none.
TEST_F(DonantEscrit, TheCreationDateStaysWhereTheReaderTakesItFrom)
{
    struct Cas {
        const char *nom;
        const char *tipus;        // "TipusDonaMetaDades" line, or "" for none
        const char *nivell;       // the donor's hierarchy level name
        const char *propi;        // the layer's own part
        int flags;
        const char *data_donant;  // "CreationDate" in the donor's REL afterwards ("-" absent, "*" a date of the data file's day)
        const char *data_capa;    // the same in the layer's REL
        int any_llegit;           // the year read back
    } casos[] = {
        {"plain donor, date kept", "", "##CapaFull##", "", ESCRIU_MD_MANTE_DATA_ORGANISMES, "20100101", "-", 2010},
        {"empty kind, date kept", "TipusDonaMetaDades=\n", "##CapaFull##", "", ESCRIU_MD_MANTE_DATA_ORGANISMES,
         "20100101", "-", 2010},
        {"unknown kind, date kept", "TipusDonaMetaDades=Tipus_Altre\n", "##CapaFull##", "",
         ESCRIU_MD_MANTE_DATA_ORGANISMES, "20100101", "-", 2010},
        {"plain donor, date from its files", "", "##CapaFull##", "", 0, "*", "-", -1},
        {"points table, date kept", "TipusDonaMetaDades=Tipus_BDPNT_f\n", "##CapaFullPntDeTaula##", kPropiPunts,
         ESCRIU_MD_MANTE_DATA_ORGANISMES, "-", "20200315", 2020},
        {"points table, not into the donor", "TipusDonaMetaDades=Tipus_BDPNT_f\n", "##CapaFullPntDeTaula##",
         kPropiPunts, ESCRIU_MD_MANTE_DATA_ORGANISMES | 0x0800, "20100101", "20200315", 2020},
        {"plain donor, not into the donor", "", "##CapaFull##", "", ESCRIU_MD_MANTE_DATA_ORGANISMES | 0x0800,
         "20100101", "-", 2010},
    };
    tvtest::WriteFile(carpeta + "/donant.pnt", "punts");
    tvtest::WriteFile(carpeta + "/punts.dbf", relfix::DBF({{"ID_GRAFIC", 'N', 5}, {"NOM", 'C', 20}}, {{"1", "Puig"}}));
    // The day the donor's data file was made, as coreutils' stat tells it (birth, else status change).
    std::string sortida = tvtest::CommandOutput("stat -c '%W %Z' " + tvtest::QuoteForCommand(carpeta + "/donant.pnt"));
    long long naixement = 0, canvi = 0;
    ASSERT_EQ(sscanf(sortida.c_str(), "%lld %lld", &naixement, &canvi), 2)
        << "stat (coreutils) is needed to tell the data file's creation day: " << sortida;
    time_t t = (time_t)(naixement > 0 ? naixement : canvi);
    struct tm l;
    localtime_r(&t, &l);
    char dia_fitxer[16];
    strftime(dia_fitxer, sizeof dia_fitxer, "%Y%m%d", &l);
    const int any_fitxer = l.tm_year + 1900;
    std::vector<std::string> copies;
    std::string esperat_python;
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.nom);
        tvtest::ResetUser();
        std::string donant = Escriu("donantT.rel", Substitueix(kRelDonant, "%NIVELL%", c.nivell));
        std::string capa = Escriu("capaT.rel", std::string(kCapa) + c.tipus + c.propi);
        METADADES_CAPA *md = nullptr;
        ASSERT_EQ(LlegeixMetadades(capa.c_str(), &md, nullptr, 0), 0) << Caixes();
        ASSERT_NE(md->Donant, nullptr);
        EXPECT_EQ(EscriuMetadades(capa.c_str(), md, c.flags), 0) << Caixes();
        AlliberaMetadades(md);

        std::string d = DataINI(donant), l = DataINI(capa);
        // Kept for configparser, which reads them all at the end.
        for (const char *f : {"donantT.rel", "capaT.rel"}) {
            copies.push_back(carpeta + "/" + std::to_string(copies.size()) + f);
            tvtest::WriteFile(copies.back(), tvtest::ReadFile(carpeta + "/" + f));
        }
        esperat_python += d + "\n" + l + "\n";
        if (!strcmp(c.data_donant, "*"))
            EXPECT_EQ(d.rfind(dia_fitxer, 0), 0u) << d << " " << dia_fitxer;
        else
            EXPECT_EQ(d, c.data_donant);
        EXPECT_EQ(l, c.data_capa);

        METADADES_CAPA *llegit = nullptr;
        ASSERT_EQ(LlegeixMetadades(capa.c_str(), &llegit, nullptr, 0), 0) << Caixes();
        if (c.any_llegit > 0) {
            EXPECT_EQ(llegit->VisioGeneral.CreationDate.inici.any, c.any_llegit);
        }
        else EXPECT_EQ(llegit->VisioGeneral.CreationDate.inici.any, any_fitxer);
        AlliberaMetadades(llegit);
    }
    EXPECT_EQ(DatesPython(copies), esperat_python) << "configparser and our profile reader disagree";
}

// A writing stopped on disk while the donor's REL is written (a full disk, played by the file-size limit)
// leaves both RELs as they were, and nothing of either in the profile cache for a later flush.
TEST_F(DonantEscrit, AStoppedDonorWritingLeavesBothRels)
{
    struct Cas {
        const char *nom;
        const char *tipus;
        const char *nivell;
        const char *propi;
    } casos[] = {
        {"plain donor", "", "##CapaFull##", ""},
        {"points table", "TipusDonaMetaDades=Tipus_BDPNT_f\n", "##CapaFullPntDeTaula##", kPropiPunts},
    };
    tvtest::WriteFile(carpeta + "/punts.dbf", relfix::DBF({{"ID_GRAFIC", 'N', 5}, {"NOM", 'C', 20}}, {{"1", "Puig"}}));
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.nom);
        tvtest::ResetUser();
        std::string text_donant = Substitueix(kRelDonant, "%NIVELL%", c.nivell);
        std::string text_capa = std::string(kCapa) + c.tipus + c.propi;
        std::string donant = Escriu("donantT.rel", text_donant), capa = Escriu("capaT.rel", text_capa);
        METADADES_CAPA *md = nullptr;
        ASSERT_EQ(LlegeixMetadades(capa.c_str(), &md, nullptr, 0), 0) << Caixes();
        strcpy(md->identificacio.DatasetTitle[0], "Un titol prou llarg perque el REL del donant creixi");
        int r;
        {
            tvtest::FileSizeLimit limit(text_donant.size() + 8);
            ASSERT_TRUE(limit.Set());
            r = EscriuMetadades(capa.c_str(), md, ESCRIU_MD_MANTE_DATA_ORGANISMES);
        }
        AlliberaMetadades(md);
        EXPECT_EQ(r & ESCRIU_MD_ERROR_ESCRIPTURA, ESCRIU_MD_ERROR_ESCRIPTURA);
        EXPECT_NE(Caixes().find(donant), std::string::npos) << Caixes();
        DesaTotsFitxersINI();
        EXPECT_EQ(tvtest::ReadFile(carpeta + "/donantT.rel"), text_donant);
        EXPECT_EQ(tvtest::ReadFile(carpeta + "/capaT.rel"), text_capa);
        EXPECT_EQ(DataINI(donant), "20100101");
    }
}

} // namespace
