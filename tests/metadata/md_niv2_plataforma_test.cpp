// The platform and instrument section of a layer and the radiometry of a band: the cases of the mended
// values, the labels and references, the keys left out, and written-then-read round trips.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "general/ini.h"
#include "metadata/metadades.h"
#include "rel/BDGneric.h"
#include "rel/tipusdada.h"
#include "testenv.h"

namespace {

// The tests on the two fixtures write short REL texts into a folder of their own, pass them to the
// library's read and write functions, and check the returned code, the fields and the message
// boxes shown to the user. Reading fills a layer record or a band; writing goes to a second REL,
// whose keys are looked up directly or read into another record and compared. Reads depend on the
// layer's spatial reference, which the fixture sets beforehand, and on the band's data type. The
// box list is shared by the whole process, so it is reset before the cases that count boxes one by
// one.
const char *const kSeccioPlat = "OVERVIEW:ASPECTES_TECNICS:PLAT_INSTR_INFO";

// GoogleTest builds a new fixture for each test, so no record passes from one test to the next.
// Within a test the same record is read into repeatedly, and each case relies on the read
// replacing what the previous one left.
class PlataformaRel : public ::testing::Test {
  protected:
    std::string carpeta;
    // Starts as null so that TearDown has a definite value even when an assertion ends SetUp
    // before the record is created.
    METADADES_CAPA *md = nullptr;
    void SetUp() override
    {
        ASSERT_TRUE(tvtest::OpenMessageTables());
        tvtest::ResetUser();
        // The folder carries the test's name, so tests that use the same file name, such as b.rel,
        // do not overwrite each other.
        carpeta = tvtest::NewFolder(std::string("plataforma_") +
                                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        md = CreaMetadades();
        ASSERT_NE(nullptr, md);
        // An instrument position without a reference of its own takes the layer's, and only a
        // Cartographic one is accepted. Without these three fields, reads of InstrumentPosition
        // would report an error; the test of the local layer changes them on purpose.
        md->SRH.tipus = SRH_CARTOGRAFIC;
        strcpy(md->SRH.HorizontalSystemIdentifier, "UTM-31N-ETRS89");
        strcpy(md->SRH.unitats, "m");
    }
    void TearDown() override { AlliberaMetadades(md); }
    // Loops rewrite the same file name with new contents, so the INI module is told to forget the
    // file after each write and before the path is handed out. Empty contents give a blank file to
    // write into.
    std::string Rel(const std::string &nom, const std::string &contingut)
    {
        tvtest::WriteFile(carpeta + "/" + nom, contingut);
        std::string w = tvtest::W(carpeta + "/" + nom);
        OblidaFitxerINI(w.c_str());
        return w;
    }
    // Tells a missing key from one that is present with no value: the first gives "<absent>", the
    // second an empty string. The tests on removed keys depend on that difference.
    static std::string Clau(const std::string &rel, const char *seccio, const char *clau)
    {
        if (!HiHaClauINI(seccio, clau, rel.c_str())) return "<absent>";
        char b[1024];
        LlegeixCadenaINI(seccio, clau, "", b, sizeof b, rel.c_str());
        return b;
    }
    // Looked up afresh on each call because a read can replace the part; a pointer kept from
    // before the read could point to the old one.
    INFO_PLATAFORMA_INSTRUMENT *P() { return md->VisioGeneral.AspectesTecnics.PlataformaInstrument; }
    size_t Caixes() { return tvtest::User().boxes.size(); }
    std::string Caixa(size_t i) { return i < Caixes() ? tvtest::User().boxes[i].text : "<none>"; }
};

TEST_F(PlataformaRel, AbsentSectionKeepsThePartAPresentOneReplacesIt)
{
    md->VisioGeneral.AspectesTecnics.PlataformaInstrument = CreaInfoPlataformaInstrument();
    strcpy(P()->PathNumber, "198");
    // Only the parent section exists here. The read must return 0 and leave the part alone, which
    // shows in both the value set by hand (198) and the default name given at creation.
    std::string sense = Rel("a.rel", "[OVERVIEW:ASPECTES_TECNICS]\nArcSource=x\n");
    EXPECT_EQ(0, LlegeixInfoPlataformaInstrument(sense.c_str(), md));
    ASSERT_NE(nullptr, P());
    EXPECT_STREQ("198", P()->PathNumber);
    EXPECT_STREQ("STB#Pl_Desconeguda", P()->PlatformFullName);

    std::string amb = Rel("b.rel", std::string("[") + kSeccioPlat + "]\nRowNumber=31\n");
    EXPECT_EQ(0, LlegeixInfoPlataformaInstrument(amb.c_str(), md));
    ASSERT_NE(nullptr, P());
    // The file has no PathNumber, so an empty text proves that the part was replaced and not
    // merged: 198 would have survived a merge.
    EXPECT_STREQ("", P()->PathNumber);
    EXPECT_STREQ("31", P()->RowNumber);
    EXPECT_STREQ("", P()->PlatformFullName); // absent keys read empty, not as the defaults of a new part
    EXPECT_EQ(0u, Caixes());
}

// A MissionName of STB# asks for the name to be composed as short name, hyphen, serial: SAT and 7
// give SAT-7. The writer does the reverse and stores STB# when the name equals that composition.
TEST_F(PlataformaRel, MissionNameMadeOfShortNameAndSerial)
{
    std::string rel = Rel("m.rel", std::string("[") + kSeccioPlat +
                                       "]\nMissionName=STB#\nPlatformShortName=SAT\nPlatformSerialIdentifier=7\n");
    EXPECT_EQ(0, LlegeixInfoPlataformaInstrument(rel.c_str(), md));
    EXPECT_STREQ("SAT-7", P()->MissionName);
    std::string sortida = Rel("ms.rel", "");
    EXPECT_EQ(0, EscriuInfoPlataformaInstrument(sortida.c_str(), md));
    EXPECT_EQ("STB#", Clau(sortida, kSeccioPlat, "MissionName"));
    // The serial is still 7, so the composition remains SAT-7 and no longer matches; the name has
    // to be written out in full or it would be lost on the next read.
    strcpy(P()->MissionName, "SAT-8");
    EXPECT_EQ(0, EscriuInfoPlataformaInstrument(sortida.c_str(), md));
    EXPECT_EQ("SAT-8", Clau(sortida, kSeccioPlat, "MissionName"));
}

// Values that are not finite, or the undefined marker with either sign, read as undefined: written back
// their keys go, and a second reading gives the same part.
TEST_F(PlataformaRel, ValuesWithoutATextReadAsUndefined)
{
    // 1e400 exceeds the largest double, about 1.8e308, so it cannot be read as a finite number.
    // The two triples mix NaN, infinities and the marker 2.9e301 so that no component is defined,
    // which is what makes the whole key go.
    struct Cas {
        const char *claus;
        const char *clau;
    } casos[] = {
        {"FocalLength_mm=1e400\n", "FocalLength_mm"},
        {"InstrumentAttitude_deg=nan,inf,-2.9e301\n", "InstrumentAttitude_deg"},
        {"InstrumentPosition=-inf,-2.9e301,2.9e301\n", "InstrumentPosition"},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.claus);
        // RowNumber gives the section one defined key, so the written file still has something to
        // read back once the undefined key is dropped.
        std::string rel = Rel("nf.rel", std::string("[") + kSeccioPlat + "]\nRowNumber=3\n" + c.claus);
        // Only the lowest bit is tested, so a reported value, which other tests here see as 0x10,
        // would not stop the case.
        ASSERT_EQ(0, LlegeixInfoPlataformaInstrument(rel.c_str(), md) & 1);
        std::string sortida = Rel("nfs.rel", "");
        EXPECT_EQ(0, EscriuInfoPlataformaInstrument(sortida.c_str(), md));
        EXPECT_EQ("<absent>", Clau(sortida, kSeccioPlat, c.clau));
        METADADES_CAPA *altre = CreaMetadades();
        ASSERT_NE(nullptr, altre);
        LlegeixInfoPlataformaInstrument(sortida.c_str(), altre);
        EXPECT_EQ(0, ComparaInfoPlataformaInstrument(P(), altre->VisioGeneral.AspectesTecnics.PlataformaInstrument));
        AlliberaMetadades(altre);
    }
}

TEST_F(PlataformaRel, SceneValuesMended)
{
    // The scene type decides which row keys are valid. X is unknown and is emptied; F refuses a
    // final row, which is cleared; E requires the approximate flag, so the 0 of the absent key is
    // reported and becomes 1; 2 forbids the flag, so 1 becomes 0; C accepts both keys unchanged.
    struct Cas {
        const char *claus;
        const char *escena, *fila_final;
        int aprox;
        const char *valor_erroni; // in message 398
    } casos[] = {
        {"TipusEscena=X\n", "", "", 0, "Wrong value X in key TipusEscena"},
        {"TipusEscena=F\nFinalRowNumber=120\n", "F", "", 0, "Wrong value 120 in key FinalRowNumber"},
        {"TipusEscena=E\n", "E", "", 1, "Wrong value 0 in key RowNumberIsApprox"},
        {"TipusEscena=2\nRowNumberIsApprox=1\n", "2", "", 0, "Wrong value 1 in key RowNumberIsApprox"},
        {"TipusEscena=C\nFinalRowNumber=120\nRowNumberIsApprox=1\n", "C", "120", 1, nullptr},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.claus);
        // Clears the previous case's box; otherwise the count of exactly one would fail from the
        // second mended case on.
        tvtest::ResetUser();
        std::string rel = Rel("e.rel", std::string("[") + kSeccioPlat + "]\n" + c.claus);
        // A mended value returns 0x10 together with one box, while an accepted combination returns
        // 0 and shows none.
        EXPECT_EQ(c.valor_erroni ? 0x10 : 0, LlegeixInfoPlataformaInstrument(rel.c_str(), md));
        EXPECT_STREQ(c.escena, P()->TipusEscena);
        EXPECT_STREQ(c.fila_final, P()->FinalRowNumber);
        EXPECT_EQ(c.aprox, P()->RowNumberIsApprox);
        if (c.valor_erroni) {
            ASSERT_EQ(1u, Caixes());
            EXPECT_NE(std::string::npos, Caixa(0).find(c.valor_erroni)) << Caixa(0);
        } else {
            EXPECT_EQ(0u, Caixes());
        }
    }
}

TEST_F(PlataformaRel, PositionWrittenWholeOrNotAtAll)
{
    md->VisioGeneral.AspectesTecnics.PlataformaInstrument = CreaInfoPlataformaInstrument();
    // The file starts with a position, its source, its reference flag and the reference's
    // sub-section. The new part has no defined position, so the writer must remove all four;
    // leaving any would attach old data to the record.
    std::string sortida = Rel("p.rel", std::string("[") + kSeccioPlat +
                                           "]\nInstrumentPosition=1,2,3\nfont_InstrumentPosition=GPS\n"
                                           "InstrumentPosition_SRHIgualBase=0\n"
                                           "[OVERVIEW:ASPECTES_TECNICS:PLAT_INSTR_INFO:INSTRUMENT_POSITION_SRH]\n"
                                           "HorizontalSystemIdentifier=UTM-30N-ETRS89\n");
    EXPECT_EQ(0, EscriuInfoPlataformaInstrument(sortida.c_str(), md));
    for (const char *k : {"InstrumentPosition", "font_InstrumentPosition", "InstrumentPosition_SRHIgualBase"})
        EXPECT_EQ("<absent>", Clau(sortida, kSeccioPlat, k)) << k;
    EXPECT_FALSE(HiHaSeccioINI("OVERVIEW:ASPECTES_TECNICS:PLAT_INSTR_INFO:INSTRUMENT_POSITION_SRH", sortida.c_str()));

    // One defined coordinate is enough to write the key. The other two are filled with the marker,
    // so 41.5 keeps its place in the middle and the reader can tell that its neighbours are
    // undefined.
    P()->InstrumentPosition[1] = 41.5;
    EXPECT_EQ(0, EscriuInfoPlataformaInstrument(sortida.c_str(), md));
    EXPECT_EQ("2.9E+301,41.5,2.9E+301", Clau(sortida, kSeccioPlat, "InstrumentPosition"));
    METADADES_CAPA *llegit = CreaMetadades();
    // Plain assignment copies pointers as well as values. The reference system is nulled and the
    // quality block zeroed so that the two records do not share them when each is released.
    llegit->SRH = md->SRH;
    llegit->SRH.SistemaReferencia = nullptr;
    memset(&llegit->SRH.qualitat, 0, sizeof llegit->SRH.qualitat);
    EXPECT_EQ(0, LlegeixInfoPlataformaInstrument(sortida.c_str(), llegit));
    INFO_PLATAFORMA_INSTRUMENT *q = llegit->VisioGeneral.AspectesTecnics.PlataformaInstrument;
    ASSERT_NE(nullptr, q);
    EXPECT_DOUBLE_EQ(41.5, q->InstrumentPosition[1]);
    EXPECT_EQ(0, HiHaValorDefinit2(q->InstrumentPosition[0], q->InstrumentPosition[2]));
    AlliberaMetadades(llegit);
}

TEST_F(PlataformaRel, SourceLabelsKeptOnlyFromTheAllowedMessages)
{
    // The first descriptor is allowed for a position source and is kept as a message number. The
    // laboratory one exists but is not allowed here, so its text is stored as a literal. An
    // unknown descriptor and free text are stored exactly as written.
    struct Cas {
        const char *font;
        uint8_t tipus;
        uint16_t id;
        const char *literal;
    } casos[] = {
        {"STB#FONT_EFEMERIDES", ETIQUETA_STB_NUMERO, 6513, nullptr},
        {"STB#FONT_CALIBRATGE_LABORATORI", ETIQUETA_STB_LITERAL, 0, "Laboratory calibration"},
        {"STB#NO_SUCH_DESCRIPTOR", ETIQUETA_STB_LITERAL, 0, "STB#NO_SUCH_DESCRIPTOR"},
        {"Survey of 2019", ETIQUETA_STB_LITERAL, 0, "Survey of 2019"},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.font);
        std::string rel = Rel("f.rel", std::string("[") + kSeccioPlat + "]\nInstrumentPosition=1,2,3\nfont_InstrumentPosition=" +
                                           c.font + "\n");
        EXPECT_EQ(0, LlegeixInfoPlataformaInstrument(rel.c_str(), md));
        const ETIQUETA_STB &e = P()->font_InstrumentPosition;
        EXPECT_EQ(c.tipus, e.tipus);
        // Only the member that matches the label's type is compared: the text for a literal, the
        // message number otherwise.
        if (c.literal) {
            EXPECT_STREQ(c.literal, e.text);
        } else {
            EXPECT_EQ(c.id, e.IdMissatge);
        }
    }
    // The unknown descriptor alone is reported, by the message module's own box.
    EXPECT_EQ(1u, Caixes());
    std::string sortida = Rel("fs.rel", "");
    // A label held as a number must go back to the file as its descriptor, not as the number or
    // the translated text.
    std::string rel = Rel("f.rel", std::string("[") + kSeccioPlat +
                                       "]\nInstrumentPosition=1,2,3\nfont_InstrumentPosition=STB#FONT_EFEMERIDES\n");
    EXPECT_EQ(0, LlegeixInfoPlataformaInstrument(rel.c_str(), md));
    EXPECT_EQ(0, EscriuInfoPlataformaInstrument(sortida.c_str(), md));
    EXPECT_EQ("STB#FONT_EFEMERIDES", Clau(sortida, kSeccioPlat, "font_InstrumentPosition"));
}

TEST_F(PlataformaRel, PositionReferenceOfALocalLayerIsRefused)
{
    md->SRH.tipus = SRH_LOCAL;
    strcpy(md->SRH.HorizontalSystemIdentifier, "");
    // The file gives no reference for the position, so the layer's own is tried. It is Local here,
    // hence the refusal: the position's reference ends as Cartographic with an empty identifier
    // and "?" as units.
    std::string rel = Rel("r.rel", std::string("[") + kSeccioPlat + "]\nInstrumentPosition=1,2,3\n");
    EXPECT_EQ(0x10, LlegeixInfoPlataformaInstrument(rel.c_str(), md));
    ASSERT_EQ(1u, Caixes());
    EXPECT_EQ("Parameter 'InstrumentPosition:HorizontalSystemDefinition' must be Cartographic.", Caixa(0));
    EXPECT_EQ(SRH_CARTOGRAFIC, P()->SRHInstrumentPosition.tipus);
    EXPECT_STREQ("", P()->SRHInstrumentPosition.HorizontalSystemIdentifier);
    EXPECT_STREQ("?", P()->SRHInstrumentPosition.unitats);

    // A Cartographic layer: the key absent means the layer's own reference.
    md->SRH.tipus = SRH_CARTOGRAFIC;
    strcpy(md->SRH.HorizontalSystemIdentifier, "UTM-31N-ETRS89");
    tvtest::ResetUser();
    // The same file is read again and only the layer has changed, so the result depends on the
    // layer's reference and not on the text.
    EXPECT_EQ(0, LlegeixInfoPlataformaInstrument(rel.c_str(), md));
    EXPECT_STREQ("UTM-31N-ETRS89", P()->SRHInstrumentPosition.HorizontalSystemIdentifier);
    EXPECT_EQ(1, EsIgualSRHCapa(md, &P()->SRHInstrumentPosition));
}

TEST_F(PlataformaRel, WrittenThenReadGivesAnEqualPart)
{
    // The two references take different routes: the position has no flag and follows the layer,
    // while the principal point sets its flag to 0 and brings a Local reference in millimetres in
    // its own sub-section. The scene values use type C, which allows a final row and the
    // approximate flag together.
    std::string rel = Rel("t.rel", std::string("[") + kSeccioPlat +
                                       "]\nMissionName=Landsat-5\nPlatformFullName=Landsat 5\nPlatformShortName=L5\n"
                                       "PlatformSerialIdentifier=5\nInstrumentFullName=Thematic Mapper\n"
                                       "InstrumentShortName=TM\nTipusEscena=C\nPathNumber=198\nRowNumber=31\n"
                                       "FinalRowNumber=32\nRowNumberIsApprox=1\n"
                                       "InstrumentPosition=2.125,41.5,705000\nfont_InstrumentPosition=STB#FONT_GPS\n"
                                       "InstrumentAttitude_deg=0.1,-0.2,98.2\nfont_InstrumentAttitude_deg=own estimate\n"
                                       "FocalLength_mm=152.817\nfont_FocalLength_mm=STB#FONT_METADADES_ORIGINALS\n"
                                       "LocalPrincipalPointOfSymmetry=0.003,-0.011\n"
                                       "LocalPrincipalPointOfSymmetry_SRHIgualBase=0\n"
                                       "font_LocalPrincipalPointOfSymmetry=STB#FONT_CALIBRATGE_LABORATORI\n"
                                       "[OVERVIEW:ASPECTES_TECNICS:PLAT_INSTR_INFO:LOCAL_PRINCIPAL_POINT_OF_SYMMETRY_SRH]\n"
                                       "HorizontalSystemDefinition=Local\nunitats=mm\n");
    EXPECT_EQ(0, LlegeixInfoPlataformaInstrument(rel.c_str(), md));
    EXPECT_EQ(0u, Caixes());
    std::string sortida = Rel("ts.rel", "");
    EXPECT_EQ(0, EscriuInfoPlataformaInstrument(sortida.c_str(), md));
    EXPECT_EQ("Landsat-5", Clau(sortida, kSeccioPlat, "MissionName"));
    EXPECT_EQ("152.817", Clau(sortida, kSeccioPlat, "FocalLength_mm"));
    EXPECT_EQ("0", Clau(sortida, kSeccioPlat, "LocalPrincipalPointOfSymmetry_SRHIgualBase"));
    // A reference equal to the layer's is expressed by leaving the flag out; 0 is written only
    // where the sub-section has to be read.
    EXPECT_EQ("<absent>", Clau(sortida, kSeccioPlat, "InstrumentPosition_SRHIgualBase"));
    METADADES_CAPA *llegit = CreaMetadades();
    // The second record needs the same layer reference before reading, because the position
    // inherits it; with another one the comparison would differ. Copying the fields singly shares
    // no pointers between the records.
    llegit->SRH.tipus = md->SRH.tipus;
    strcpy(llegit->SRH.HorizontalSystemIdentifier, md->SRH.HorizontalSystemIdentifier);
    strcpy(llegit->SRH.unitats, md->SRH.unitats);
    EXPECT_EQ(0, LlegeixInfoPlataformaInstrument(sortida.c_str(), llegit));
    EXPECT_EQ(0, ComparaInfoPlataformaInstrument(P(), llegit->VisioGeneral.AspectesTecnics.PlataformaInstrument));
    // Changing a single field shows that the comparison does detect differences, which gives
    // meaning to the 0 obtained just before.
    strcpy(llegit->VisioGeneral.AspectesTecnics.PlataformaInstrument->RowNumber, "33");
    EXPECT_EQ(1, ComparaInfoPlataformaInstrument(P(), llegit->VisioGeneral.AspectesTecnics.PlataformaInstrument));
    AlliberaMetadades(llegit);

    // Without a platform part the section and its sub-sections go.
    AlliberaInfoPlataformaInstrument(&md->VisioGeneral.AspectesTecnics.PlataformaInstrument);
    // The file still holds the section and sub-section from the earlier write, so this checks that
    // they are removed and not merely left unwritten.
    EXPECT_EQ(0, EscriuInfoPlataformaInstrument(sortida.c_str(), md));
    EXPECT_FALSE(HiHaSeccioINI(kSeccioPlat, sortida.c_str()));
    EXPECT_FALSE(HiHaSeccioINI("OVERVIEW:ASPECTES_TECNICS:PLAT_INSTR_INFO:LOCAL_PRINCIPAL_POINT_OF_SYMMETRY_SRH",
                               sortida.c_str()));
}

// The result is 1 as soon as one argument is defined. Zero counts as a defined value, and so does
// 2.8e301, although it is close to the marker 2.9e301.
TEST(ValorsDefinitsPlataforma, UndefinedInfiniteAndNaNAreNotDefined)
{
    const double nd = 2.9e301;
    EXPECT_EQ(0, HiHaValorDefinit3(nd, -nd, INFINITY));
    EXPECT_EQ(0, HiHaValorDefinit2(NAN, nd * (1 + 1e-16)));
    EXPECT_EQ(1, HiHaValorDefinit3(nd, nd, 0.0));
    EXPECT_EQ(1, HiHaValorDefinit2(2.8e301, nd));
}

// Extends the platform fixture to reuse its folder, REL helpers and box access, adding a band and
// the default radiometry that both the reader and the writer receive.
class RadiometriaRel : public PlataformaRel {
  protected:
    DESCRIPCIO_BANDA banda{};
    DEFECTES_RADIOMETRIA defectes{};
    void SetUp() override
    {
        PlataformaRel::SetUp();
        // Allocated with strdup because TearDown releases it with free. The folder in the path
        // matters too: the messages are expected to show only banda1.img.
        banda.NomFitxer = strdup("C:\\dades\\banda1.img");
        ASSERT_EQ(1, DonaTipusDada(&banda.TipusDada, 1)); // byte
        // These defaults match a newly created radiometry, which is why writing one against them
        // leaves no keys.
        strcpy(defectes.unitatsWavelength, "?");
        strcpy(defectes.unitatsL, "?");
        defectes.ToneGradation = -1;
        defectes.CalibRadiom = 3;
    }
    void TearDown() override
    {
        free(banda.NomFitxer);
        // Reads and CreaRadiometriaBanda leave the radiometry in the band, and the fixture frees
        // it here; a test that never made one passes null, which free accepts.
        free(banda.radiometria);
        PlataformaRel::TearDown();
    }
};

TEST_F(RadiometriaRel, WrongValuesReportedAndKept)
{
    // With 8 bits there are 2^8 = 256 values, so a gradation of 256 passes and 257 is reported.
    // When the band has NODATA one value is reserved and the limit falls to 255. A gradation of -2
    // is reported too. The other cases check that each minimum does not exceed its maximum and
    // that the peak lies between the wavelengths: 0.6 is outside 0.4 to 0.5.
    struct Cas {
        const char *claus;
        int8_t tipus;
        uint8_t nodata;
        int bits;
        const char *detall;
    } casos[] = {
        {"MinimumWavelength=0.9\nMaximumWavelength=0.5\n", 1, 0, 0x10, "Band: banda1.img):\r\n\tMaximumWavelength > 0.9 (MinimumWavelength)"},
        {"BitsPerValue=8\nToneGradation=256\n", 1, 0, 0, nullptr},
        {"BitsPerValue=8\nToneGradation=257\n", 1, 0, 0x10, "257 > 2^8 (ToneGradation>2^BitsPerValue)"},
        {"BitsPerValue=8\nToneGradation=256\n", 1, 1, 0x10, "256 > 2^8 - 1 (ToneGradation > 2^BitsPerValue - 1 [NODATA])"},
        {"BitsPerValue=8\nToneGradation=255\n", 1, 1, 0, nullptr},
        {"BitsPerValue=8\nToneGradation=-2\n", 1, 0, 0x10, "-2 > 2^8"},
        {"BitsPerValue=8\nToneGradation=100000\n", 4, 0, 0, nullptr}, // real: not checked
        {"MinL=5\nMaxL=1\n", 1, 0, 0x10, "MaxL > 5 (MinL)"},
        {"MinimumWavelength=0.4\nMaximumWavelength=0.5\nPeakResponse=0.6\n", 1, 0, 0x10, "Wrong value 0.6 in key PeakResponse"},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.claus);
        tvtest::ResetUser();
        // The gradation check depends on both the data type and the NODATA flag, so they must be
        // set on the band before the read.
        ASSERT_EQ(1, DonaTipusDada(&banda.TipusDada, c.tipus));
        banda.HiHaNoData = c.nodata;
        std::string rel = Rel("b.rel", std::string("[ATTRIBUTE_DATA:B1:BAND]\n") + c.claus);
        EXPECT_EQ(c.bits, LlegeixRadiometriaBanda(&banda, "ATTRIBUTE_DATA:B1:BAND", rel.c_str(), &defectes));
        ASSERT_NE(nullptr, banda.radiometria);
        if (c.detall) {
            ASSERT_EQ(1u, Caixes());
            EXPECT_NE(std::string::npos, Caixa(0).find(c.detall)) << Caixa(0);
        } else {
            EXPECT_EQ(0u, Caixes());
        }
    }
    // The values found wrong are kept as read.
    std::string rel = Rel("b.rel", "[B]\nMinimumWavelength=0.9\nMaximumWavelength=0.5\n");
    // Unlike the scene values of a platform, a wrong pair is only reported: the reader neither
    // swaps nor clears it, so the user's figures are not lost.
    LlegeixRadiometriaBanda(&banda, "B", rel.c_str(), &defectes);
    EXPECT_DOUBLE_EQ(0.9, banda.radiometria->MinimumWavelength);
    EXPECT_DOUBLE_EQ(0.5, banda.radiometria->MaximumWavelength);
}

TEST_F(RadiometriaRel, DefaultsLeaveNoKeysAndRoundTrip)
{
    banda.radiometria = CreaRadiometriaBanda();
    ASSERT_NE(nullptr, banda.radiometria);
    // The file already has keys that the default radiometry does not justify. Writing must delete
    // them, and the section itself once it is empty.
    std::string sortida = Rel("d.rel", "[B]\nMinL=1\nBitsPerValue=3\nunitatsL=W\n");
    EXPECT_EQ(0, EscriuRadiometriaBanda(&banda, "B", sortida.c_str(), &defectes));
    EXPECT_FALSE(HiHaSeccioINI("B", sortida.c_str()));

    RADIOMETRIA_BANDA *r = banda.radiometria;
    r->MinimumWavelength = 0.45;
    r->MaximumWavelength = 0.52;
    strcpy(r->unitatsWavelength, "um");
    r->BitsPerValue = 8;
    r->ToneGradation = 255;
    r->CalibRadiom = 1;
    r->DN2L_ScaleFactorCoefficient = 0.7756863;
    r->MinL = -1.52;
    r->MaxL = 193;
    EXPECT_EQ(0, EscriuRadiometriaBanda(&banda, "B", sortida.c_str(), &defectes));
    EXPECT_EQ("0.45", Clau(sortida, "B", "MinimumWavelength"));
    EXPECT_EQ("255", Clau(sortida, "B", "ToneGradation"));
    // The units were left at their default "?", so no key is written for them even though MinL and
    // MaxL are.
    EXPECT_EQ("<absent>", Clau(sortida, "B", "unitatsL"));
    DESCRIPCIO_BANDA llegida{};
    // The reader checks the gradation against the data type, so the new band needs it before
    // reading; 255 with 8 bits is within the limit.
    llegida.TipusDada = banda.TipusDada;
    EXPECT_EQ(0, LlegeixRadiometriaBanda(&llegida, "B", sortida.c_str(), &defectes));
    EXPECT_EQ(0, ComparaRadiometriaBanda(banda.radiometria, llegida.radiometria));
    RADIOMETRIA_BANDA *copia = nullptr;
    EXPECT_EQ(0, CopiaRadiometriaBanda(&copia, llegida.radiometria));
    // Changing the copy must not reach the source; if both shared memory, the comparison would
    // still give 0.
    copia->CalibRadiom = 2;
    EXPECT_EQ(1, ComparaRadiometriaBanda(copia, llegida.radiometria));
    // Copying from null succeeds and leaves the destination as it was, which the value 2 set above
    // confirms.
    EXPECT_EQ(0, CopiaRadiometriaBanda(&copia, nullptr));
    EXPECT_EQ(2, copia->CalibRadiom);
    // Two missing radiometries are equal, while a missing one differs from any that exists.
    EXPECT_EQ(0, ComparaRadiometriaBanda(nullptr, nullptr));
    EXPECT_EQ(1, ComparaRadiometriaBanda(copia, nullptr));
    // TearDown frees only the fixture's own band, so the copy and the radiometry read into the
    // local band are released here.
    free(copia);
    free(llegida.radiometria);
}

} // namespace
