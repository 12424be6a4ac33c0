// Reading a layer's metadata from its REL and writing it back: round trips for every layer kind, the
// keys as Python's configparser reads them, the donor and own-REL chains (bounded, loops refused), the
// format version, and a writing that fails on disk.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <windows.h>

#include "general/ini.h"
#include "general/ordres.h"
#include "metadata/copiamd.h"
#include "metadata/escriumd.h"
#include "metadata/llegeixmd.h"
#include "metadata/srsrel.h"
#include "refsys/cataleg_sr.h"
#include "prova_res.h"
#include "file_size_limit.h"
#include "testenv.h"

namespace {

// The text ends in a newline inside the QUALITY section, so whatever a test appends has to open
// with its own [section] line; a bare key would land among the quality keys.
const char *const kRelComplet =
    "[VERSIO]\nVers=4\nSubVers=3\nVersMetaDades=5\nSubVersMetaDades=0\n"
    "[METADADES]\nFileIdentifier=capa_01234\nMDIdiom=cat,eng\nlanguage=cat,eng,spa\ncharacterSet=006\n"
    "dateStamp=20200102\nnOrganismes=1\n"
    "[METADADES:ORGANISME_1]\nrole=010\nOrganisationName=Institut\nelectronicMailAddress1=a@b.c\n"
    "hoursOfService=9-14\nhoursOfService_eng=9am-2pm\n"
    "[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\nHorizontalSystemIdentifier=EPSG:25831\nresolution=5\n"
    "EquivalentScaleDenominator=25000\n"
    "[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL:QUALITY]\nParameter1=Positional accuracy\n"
    "Parameter1Indicator1=Absolute horizontal accuracy\nParameter1Indicator1Measure1=RMS\n"
    "Parameter1Indicator1Measure1TypeValues=N\nParameter1Indicator1Measure1ResultValue=1.5\n";

// The fixture sees one folder under two names: `carpeta`, with slashes, for direct writes and
// reads on disk, and `w`, with backslashes, for the paths handed to the library. A file written
// under one can be read under the other.
class MetadadesRel : public ProvaMetadadesRes {
  protected:
    MetadadesRel() : ProvaMetadadesRes("llegmd_") {}
    // Puts the text on disk and returns the Windows path of the file. `nom` may carry a subfolder
    // with a backslash, which must already exist or be created by the test: "d\donantT.rel" goes
    // to carpeta + "/d/donantT.rel" and comes back as w + "\d\donantT.rel".
    std::string Escriu(const std::string &nom, const std::string &text)
    {
        std::string cami_linux = nom, windows = nom;
        for (char &c : cami_linux) if (c == '\\') c = '/';
        tvtest::WriteFile(carpeta + "/" + cami_linux, text);
        std::string r = w + "\\" + windows;
        // The file was written without passing through the INI functions, so a copy they hold
        // would be out of date. This matters where a test rewrites the same name, as with aT.rel
        // and bT.rel in the loop cases.
        OblidaFitxerINI(r.c_str());
        return r;
    }
};

TEST_F(MetadadesRel, RoundTripForEveryLayerKind)
{
    // `objectes` is the layer kind the reader must find. puntsT, nodesN, fotoJ and taula_1 have
    // exactly the same text, so their different kinds can only come from the file name: T and N
    // stand as they are, J is read as 'I', and a name without such a letter gives 0.
    struct Cas {
        const char *nom;
        const char *extra;
        char objectes;
    } casos[] = {
        {"puntsT.rel", "", 'T'},
        {"riusA.rel", "[OVERVIEW:ASPECTES_TECNICS]\nCiclat1=conques.pol\nCiclat2=sub\\zones.pol\n", 'A'},
        {"conquesP.rel", "[OVERVIEW:ASPECTES_TECNICS]\nArcSource=rius.arc\n", 'P'},
        {"nodesN.rel", "", 'N'},
        {"mdtI.rel", "[OVERVIEW:ASPECTES_TECNICS]\ncolumns=4\nrows=3\n", 'I'},
        {"fotoJ.rel", "", 'I'},
        {"taula_1.rel", "", 0},
        {"corbesA.rel", "[SPATIAL_REFERENCE_SYSTEM:VERTICAL]\nunitats=m\n", 'A'},
    };
    for (const Cas &c : casos) {
        tvtest::ResetUser();
        std::string rel = Escriu(c.nom, std::string(kRelComplet) + c.extra);
        METADADES_CAPA *md = nullptr;
        ASSERT_EQ(LlegeixMetadades(rel.c_str(), &md, nullptr, 0), 0) << c.nom;
        ASSERT_NE(md, nullptr);
        // The message indexes boxes[0], which gtest evaluates only when the check fails, that is,
        // when there is at least one box.
        EXPECT_TRUE(tvtest::User().boxes.empty()) << c.nom << ": " << tvtest::User().boxes[0].text;
        EXPECT_EQ(md->VisioGeneral.objects, c.objectes) << c.nom;
        EXPECT_STREQ(md->FileIdentifier, "capa_01234");
        // The REL says EPSG:25831; the record holds the catalogue's own name for that system, and
        // it is this name that gets written later.
        EXPECT_STREQ(md->SRH.HorizontalSystemIdentifier, "UTM-31N-ETRS89");
        EXPECT_EQ(md->SRH.resolution, 5.0);
        ASSERT_EQ(md->metadades.nOrganismes, 1u);
        // The index follows the order of MDIdiom: with "cat,eng" the plain key is text[0] and the
        // one ending in _eng is text[1].
        EXPECT_STREQ(md->metadades.Organismes[0].hoursOfService.text[1], "9am-2pm");

        // The prefix goes in front so that the end of the name, which decides the kind, stays the
        // same: riusA.rel becomes copia_riusA.rel and is still an arc layer.
        std::string copia = w + "\\copia_" + c.nom;
        EXPECT_EQ(EscriuMetadades(copia.c_str(), md, 0), 0) << c.nom;
        METADADES_CAPA *altre = nullptr;
        EXPECT_EQ(LlegeixMetadades(copia.c_str(), &altre, nullptr, 0), 0) << c.nom;
        ASSERT_NE(altre, nullptr);
        // A result of 0 means no difference. Both records have to be alive here, so they are
        // released only afterwards.
        EXPECT_EQ(ComparaMetadades(md, altre, 0), 0) << c.nom;
        AlliberaMetadades(md);
        AlliberaMetadades(altre);
    }
}

// The written REL as another INI reader sees it: Python's configparser, on the file's text.
TEST_F(MetadadesRel, WrittenKeysAsConfigparserReadsThem)
{
    std::string rel = Escriu("capaP.rel", std::string(kRelComplet) + "[OVERVIEW:ASPECTES_TECNICS]\nArcSource=rius.arc\n");
    METADADES_CAPA *md = nullptr;
    ASSERT_EQ(LlegeixMetadades(rel.c_str(), &md, nullptr, 0), 0);
    std::string copia = w + "\\escritP.rel";
    ASSERT_EQ(EscriuMetadades(copia.c_str(), md, 0), 0);
    AlliberaMetadades(md);
    std::string script = carpeta + "/llegeix.py";
    // The parser's defaults would get in the way: optionxform = str keeps the case of the keys,
    // which are otherwise lowercased, interpolation=None leaves percent signs alone, and
    // strict=False accepts repeated keys. Each key is printed as section|key=value, the form
    // searched for below.
    tvtest::WriteFile(script,
                      "import configparser, sys\n"
                      "c = configparser.ConfigParser(interpolation=None, strict=False)\n"
                      "c.optionxform = str\n"
                      "c.read_string(open(sys.argv[1], encoding='cp1252').read())\n"
                      "for s in c.sections():\n"
                      "    for k, v in c.items(s):\n"
                      "        print(s + '|' + k + '=' + v)\n");
    // Error output is joined to the normal output so that, if Python cannot run, the next
    // assertion shows why.
    std::string sortida = tvtest::CommandOutput("/usr/bin/python3 " + tvtest::QuoteForCommand(script) + " " +
                                                tvtest::QuoteForCommand(carpeta + "/escritP.rel") + " 2>&1");
    ASSERT_NE(sortida.find("VERSIO|"), std::string::npos) << "python3 with configparser is needed: " << sortida;
    // These are searched as pieces of the output. dateStamp is given without a value, so any date
    // passes.
    for (const char *clau :
         {"VERSIO|VersMetaDades=5", "VERSIO|SubVersMetaDades=0", "METADADES|FileIdentifier=capa_01234",
          "METADADES|MDIdiom=cat,eng", "METADADES|language=cat,eng,spa", "METADADES|characterSet=006",
          "METADADES|nOrganismes=1", "METADADES:ORGANISME_1|role=010", "METADADES:ORGANISME_1|OrganisationName=Institut",
          "METADADES:ORGANISME_1|hoursOfService_eng=9am-2pm", "METADADES:ORGANISME_1|electronicMailAddress1=a@b.c",
          "SPATIAL_REFERENCE_SYSTEM:HORIZONTAL|HorizontalSystemIdentifier=UTM-31N-ETRS89",
          "SPATIAL_REFERENCE_SYSTEM:HORIZONTAL|resolution=5",
          "SPATIAL_REFERENCE_SYSTEM:HORIZONTAL|EquivalentScaleDenominator=25000",
          "SPATIAL_REFERENCE_SYSTEM:HORIZONTAL:QUALITY|Parameter1Indicator1Measure1ResultValue=1.5",
          "OVERVIEW:ASPECTES_TECNICS|ArcSource=rius.arc",
          "METADADES|dateStamp="})
        EXPECT_NE(sortida.find(clau), std::string::npos) << clau << "\n" << sortida;
    // Defaults are not written.
    for (const char *clau : {"HorizontalSystemDefinition", "hierarchyLevel", "unitatsY", "ResolutionY"})
        EXPECT_EQ(sortida.find(std::string("|") + clau + "="), std::string::npos) << clau;
}

TEST_F(MetadadesRel, DonorAndOwnRelChainsEnd)
{
    // A donor named relative to the REL: found in the REL's folder, whatever the current folder is.
    tvtest::NewFolder("llegmd_DonorAndOwnRelChainsEnd/d");
    Escriu("d\\donantT.rel", kRelComplet);
    std::string rel = Escriu("capaT.rel", "[VERSIO]\nVersMetaDades=5\n[DONA_METADADES]\nNomFitxer=d\\donantT.rel\n");
    METADADES_CAPA *md = nullptr;
    EXPECT_EQ(LlegeixMetadades(rel.c_str(), &md, nullptr, 0), 0);
    ASSERT_NE(md, nullptr);
    ASSERT_NE(md->Donant, nullptr);
    // The donor's name is kept as the REL gives it, relative, and not as the path it was resolved
    // to.
    EXPECT_STREQ(md->Donant->NomFitxer, "d\\donantT.rel");
    EXPECT_STREQ(md->FileIdentifier, "capa_01234");
    AlliberaMetadades(md);

    // Two files that name each other, first as donors and then through FitxerRELPropi. The message
    // names DONA_METADADES in both cases, even though the second pair has no such section.
    struct Cas {
        const char *a, *b;
        const char *clau;
    } casos[] = {
        {"[VERSIO]\nVersMetaDades=5\n[DONA_METADADES]\nNomFitxer=bT.rel\n",
         "[VERSIO]\nVersMetaDades=5\n[DONA_METADADES]\nNomFitxer=aT.rel\n", "DONA_METADADES"},
        {"[VERSIO]\nVersMetaDades=5\n[METADADES]\nFitxerRELPropi=bT.rel\n",
         "[VERSIO]\nVersMetaDades=5\n[METADADES]\nFitxerRELPropi=aT.rel\n", "DONA_METADADES"},
    };
    for (const Cas &c : casos) {
        tvtest::ResetUser();
        std::string a = Escriu("aT.rel", c.a);
        Escriu("bT.rel", c.b);
        // Only these two bits are compared, so others may be set too; the depth test below asks
        // for exactly these.
        EXPECT_EQ(LlegeixMetadades(a.c_str(), &md, nullptr, 0) & (MD_NO_LLEGIT | MD_ERROR), MD_NO_LLEGIT | MD_ERROR);
        AlliberaMetadades(md);
        // One box for the whole loop, and it names the file the reading started from, not the one
        // where the loop closed.
        ASSERT_EQ(tvtest::User().boxes.size(), 1u);
        EXPECT_EQ(tvtest::User().boxes[0].text, "Wrong file format found in " + a + "\n" + c.clau + "\nCannot continue.");
    }

    // A chain without a loop ends at its bounded depth.
    for (int i = 0; i < MAX_REDIRECCIONS_MD + 2; i++)
        Escriu("c" + std::to_string(i) + "T.rel",
               "[VERSIO]\nVersMetaDades=5\n[DONA_METADADES]\nNomFitxer=c" + std::to_string(i + 1) + "T.rel\n");
    // The last file holds a complete record, so the failure can come only from the depth and not
    // from a missing donor. Reaching it from c0T.rel takes MAX_REDIRECCIONS_MD + 2 steps; with a
    // limit of 8, as in the message checked below, c0T to c9T are links and c10T is the record.
    Escriu("c" + std::to_string(MAX_REDIRECCIONS_MD + 2) + "T.rel", kRelComplet);
    tvtest::ResetUser();
    EXPECT_EQ(LlegeixMetadades((w + "\\c0T.rel").c_str(), &md, nullptr, 0), MD_NO_LLEGIT | MD_ERROR);
    AlliberaMetadades(md);
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_NE(tvtest::User().boxes[0].text.find("(> 8)"), std::string::npos) << tvtest::User().boxes[0].text;
}

// A higher main version is refused outright and leaves no record. A higher subversion is put to
// the user, whose answer decides.
TEST_F(MetadadesRel, NewerFormatVersions)
{
    std::string nou = Escriu("nouT.rel", "[VERSIO]\nVersMetaDades=6\n");
    METADADES_CAPA *md = nullptr;
    EXPECT_EQ(LlegeixMetadades(nou.c_str(), &md, nullptr, 0), MD_NO_LLEGIT | MD_ERROR);
    EXPECT_EQ(md, nullptr);
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_EQ(tvtest::User().boxes[0].text,
              "Wrong file format found in " + nou +
                  "\nThis file was written in a posterior version than the program is. You must upgrade the program.\n");

    std::string complet = kRelComplet;
    // 18 is the length of "SubVersMetaDades=0", so just that key changes and the rest of the text
    // stays readable.
    complet.replace(complet.find("SubVersMetaDades=0"), 18, "SubVersMetaDades=1");
    std::string sub = Escriu("subT.rel", complet);
    for (int resposta : {IDNO, IDYES}) {
        tvtest::ResetUser();
        // The question comes up inside the reading, so its answer has to be waiting beforehand. No
        // gives the same result as an unreadable version; Yes reads the record normally.
        tvtest::User().QueueAnswer(resposta);
        int r = LlegeixMetadades(sub.c_str(), &md, nullptr, 0);
        EXPECT_EQ(r, resposta == IDYES ? 0 : MD_NO_LLEGIT | MD_ERROR);
        EXPECT_EQ(md != nullptr, resposta == IDYES);
        AlliberaMetadades(md);
        ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    }
}

// A writing that fails on disk (the file-size limit of the process stops it) leaves the REL as it was,
// in every mode, and nothing of it in the profile cache for a later flush.
TEST_F(MetadadesRel, FailedWritingLeavesTheOldRel)
{
    // This text is 82 bytes, so the limit set below is 90: the old REL fits, the full record does
    // not.
    std::string vell = "[VERSIO]\nVersMetaDades=5\nSubVersMetaDades=0\n[METADADES]\nFileIdentifier=vell_00001\n";
    std::string rel = Escriu("capaP.rel", vell);
    METADADES_CAPA *md = nullptr;
    std::string origen = Escriu("origenP.rel", std::string(kRelComplet) + "[OVERVIEW:ASPECTES_TECNICS]\nArcSource=origen.arc\n");
    ASSERT_EQ(LlegeixMetadades(origen.c_str(), &md, nullptr, 0), 0);
    for (int flags : {0, ESCRIU_MD_REL_BUIT}) {
        tvtest::ResetUser();
        int r;
        {
            // The limit lasts only to the end of this block. The flush and the checks after it run
            // without it, so they cannot pass merely because the disk refuses the write.
            tvtest::FileSizeLimit limit(vell.size() + 8);
            ASSERT_TRUE(limit.Set());
            r = EscriuMetadades(rel.c_str(), md, flags);
        }
        EXPECT_EQ(r & ESCRIU_MD_ERROR_ESCRIPTURA, ESCRIU_MD_ERROR_ESCRIPTURA) << flags;
        ASSERT_FALSE(tvtest::User().boxes.empty());
        EXPECT_NE(tvtest::User().boxes[0].text.find(rel), std::string::npos) << tvtest::User().boxes[0].text;
        EXPECT_EQ(tvtest::ReadFile(carpeta + "/capaP.rel"), vell) << flags;
        // Any change still pending in the cache would reach the disk now, with the limit gone, and
        // alter the old text.
        DesaTotsFitxersINI();
        EXPECT_EQ(tvtest::ReadFile(carpeta + "/capaP.rel"), vell) << flags;
        char b[64];
        // The same check through the INI functions: they too must give the old identifier, not the
        // one from the failed writing.
        LlegeixCadenaINI("METADADES", "FileIdentifier", "", b, sizeof b, rel.c_str());
        EXPECT_STREQ(b, "vell_00001");
        // Drops what this read left in the cache, so the next mode starts from the file on disk.
        OblidaFitxerINI(rel.c_str());
    }
    // The same writing with room goes through, and the empty-REL mode leaves no old key.
    EXPECT_EQ(EscriuMetadades(rel.c_str(), md, ESCRIU_MD_REL_BUIT), 0);
    std::string escrit = tvtest::ReadFile(carpeta + "/capaP.rel");
    EXPECT_NE(escrit.find("FileIdentifier=capa_01234"), std::string::npos) << escrit;
    EXPECT_EQ(escrit.find("vell_00001"), std::string::npos) << escrit;
    AlliberaMetadades(md);
}

} // namespace
