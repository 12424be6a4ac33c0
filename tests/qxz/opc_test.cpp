// The package parts written byte for byte as the package layout fixes them, the core properties filled
// from a layer's metadata (dates in the W3C profile of ISO 8601), and core-properties parts read back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "general/datahora.h"
#include "metadata/metadades.h"
#include "metadata/qualitat_organisme.h"
#include "qxz/qxz_opc.h"

#include "testenv.h"

namespace {

// The properties own their texts and AlliberaPropietatsNucli releases them, so a string literal
// has to be copied to the heap before it is stored there.
char *CopiaTextOPCProva(const char *s)
{
    char *t = static_cast<char *>(std::malloc(std::strlen(s) + 1));
    std::strcpy(t, s);
    return t;
}

// A value of 99 marks a part of the date or time as unknown, which is why the time defaults to it.
// The offset is in minutes to add to local time to get UTC, so it is negative east of Greenwich:
// one hour east is -60.
DATA_HORA DataOPC(int any, int mes, int dia, int tipus = TIPUS_HORA_CAP, int hora = 99, int minut = 99,
                  int segon = 99, int desplacament = 0)
{
    DATA_HORA d;
    IniciaDataHora(&d);
    d.any = int16_t(any);
    d.mes = uint8_t(mes);
    d.dia = uint8_t(dia);
    d.tipus_hora = int8_t(tipus);
    d.hora = uint8_t(hora);
    d.minut = uint8_t(minut);
    d.segon = uint8_t(segon);
    d.desplacament = int16_t(desplacament);
    return d;
}

} // namespace

TEST(PartsOPC, PackageRelationshipsAndCorePropertiesAsLaidOut)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    std::string f = tvtest::NewFolder("opc_parts");
    // Only the main file is passed in. The relationships to the core properties and the thumbnail
    // are written regardless, and the backslash of the path becomes a forward slash in the target.
    ASSERT_EQ(EscriuRelacionsPaquetOPC(tvtest::W(f + "/rels").c_str(), "capes\\rius.qxm"), 0);
    EXPECT_EQ(tvtest::ReadFile(f + "/rels"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
              "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">\r\n"
              "    <Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/package/2006/relationships/"
              "metadata/core-properties\" Target=\"qxzProps/core.xml\"/>\r\n"
              "    <Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/package/2006/relationships/"
              "metadata/thumbnail\" Target=\"qxzProps/thumbnail.jpeg\"/>\r\n"
              "    <Relationship Id=\"rId1\" Type=\"" URI_RELACIO_ARREL_QXZ "\" Target=\"capes/rius.qxm\"/>\r\n"
              "</Relationships>\r\n");

    const std::string cap = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
                            "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/"
                            "core-properties\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://"
                            "purl.org/dc/terms/\" xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" xmlns:xsi=\"http://"
                            "www.w3.org/2001/XMLSchema-instance\">\r\n";
    struct Cas {
        const char *title;
        // A version of 0.0 writes no version line. The letter is added after a further dot, so 2,
        // 3 and 'a' give 2.3.a, and a zero letter adds nothing.
        uint8_t major, menor;
        char lletra;
        const char *modified;
        // Only fields with a value produce a line. In the text, & and < are escaped while > stays
        // as it is, and the single byte E8 becomes the two UTF-8 bytes C3 A8.
        std::string linies;
    } casos[] = {
        {nullptr, 1, 0, 0, "", "\t<cp:version>1.0</cp:version>\r\n"},
        {nullptr, 0, 0, 0, "", ""},
        {"A & B <c> d\xE8", 2, 3, 'a', "2020-02-29T23:59:59Z",
         "\t<dc:title>A &amp; B &lt;c> d\xC3\xA8</dc:title>\r\n\t<cp:version>2.3.a</cp:version>\r\n"
         "\t<dcterms:modified xsi:type=\"dcterms:W3CDTF\">2020-02-29T23:59:59Z</dcterms:modified>\r\n"},
    };
    for (const Cas &c : casos) {
        PROPIETATS_NUCLI_QXZ p{};
        if (c.title) p.title = CopiaTextOPCProva(c.title);
        p.version_major = c.major, p.version_minor = c.menor, p.version_lletra = c.lletra;
        // The date is stored in an array inside the structure, unlike the title, so it is copied
        // in place and needs no allocation.
        std::strcpy(p.modified, c.modified);
        // Each case writes over the same file, so the exact comparison would also show anything
        // left from a longer earlier part.
        ASSERT_EQ(EscriuPropietatsNucliOPC(tvtest::W(f + "/core").c_str(), &p), 0);
        EXPECT_EQ(tvtest::ReadFile(f + "/core"), cap + c.linies + "</cp:coreProperties>\r\n");
        AlliberaPropietatsNucli(&p);
    }
}

TEST(PartsOPC, CorePropertiesFromALayersMetadata)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    // The dates as the W3C note on date and time formats writes them: only the known parts, and a time
    // of day only with its zone, here turned into UTC.
    struct Cas {
        // The start of the content date is expected as created, and the start of the metadata's
        // CreationDate as modified. The text stops at the first unknown part: July 2021 with day
        // 99 gives 2021-07, and a year of 0 gives an empty text.
        DATA_HORA contingut;
        DATA_HORA creacio;
        const char *created, *modified;
    } casos[] = {
        {DataOPC(2021, 7, 4), DataOPC(2022, 99, 99), "2021-07-04", "2022"},
        {DataOPC(2021, 7, 99), DataOPC(2022, 1, 31, TIPUS_HORA_UTC, 8, 5, 9), "2021-07", "2022-01-31T08:05:09Z"},
        // One hour east of Greenwich: 60 minutes to take away for UTC, across midnight into the year before.
        {DataOPC(2021, 1, 1, TIPUS_HORA_DESPLACAMENT, 0, 30, 0, -60), DataOPC(0, 99, 99), "2020-12-31T23:30:00Z", ""},
    };
    for (const Cas &c : casos) {
        METADADES_CAPA *md = CreaMetadades();
        ASSERT_NE(md, nullptr);
        std::strcpy(md->identificacio.DatasetTitle[0], "Rius");
        // The line break inside the summary must come out as a single space in the subject.
        md->VisioGeneral.summary.text[0] = CopiaTextOPCProva("Primera\r\nsegona");
        md->VisioGeneral.nOrganismes = 1;
        // The count set above must match the length of this array, which belongs to the metadata
        // from here on.
        md->VisioGeneral.Organismes = static_cast<DADES_ORGANISME *>(std::calloc(1, sizeof(DADES_ORGANISME)));
        std::strcpy(md->VisioGeneral.Organismes[0].OrganisationName, "Institut");
        std::strcpy(md->FileIdentifier, "ID-1");
        md->DescEspacial.nContentDate = 1;
        md->DescEspacial.ContentDate = static_cast<PERIODE *>(std::calloc(1, sizeof(PERIODE)));
        // The period is initialised before its start is assigned, so that its other parts hold the
        // library's starting values and not the zeros of calloc.
        IniciaPeriode(&md->DescEspacial.ContentDate[0]);
        md->DescEspacial.ContentDate[0].inici = c.contingut;
        md->VisioGeneral.CreationDate.inici = c.creacio;
        // The structure is passed in uninitialised, so the call has to set every field that is
        // read or released afterwards.
        PROPIETATS_NUCLI_QXZ p;
        ASSERT_EQ(OmplePropietatsDeMetadades(&p, md, "Anna"), 0);
        EXPECT_STREQ(p.title, "Rius");
        EXPECT_STREQ(p.subject, "Primera segona");
        EXPECT_STREQ(p.creator, "Institut");
        EXPECT_STREQ(p.lastModifiedBy, "Anna");
        EXPECT_STREQ(p.identifier, "ID-1");
        EXPECT_STREQ(p.contentStatus, "Final");
        // The test sets no status, version or revision in the metadata: Final, 1.0 and 0 are what
        // the function supplies by itself.
        EXPECT_EQ(p.version_major, 1);
        EXPECT_EQ(p.version_minor, 0);
        EXPECT_EQ(p.revision, 0);
        EXPECT_STREQ(p.created, c.created);
        EXPECT_STREQ(p.modified, c.modified);
        AlliberaPropietatsNucli(&p);
        AlliberaMetadades(md);
    }
}

TEST(PartsOPC, RelationshipTypeNamesOfTheRelationKinds)
{
    struct Cas {
        int tipus;
        const char *nom;
    } casos[] = {{0, "others"},          {1, "map"},          {6, "mainTable"},
                 {9, "relationshipMetadataSymbolization"}, {11, "distributedRel"}, {18, "worldFile"},
                 {20, "projectionFile"}, {25, "certification"}, {26, "others"}, {-1, "others"}};
    // Numbers outside the named kinds, here 26 and -1, fall back to the same name as kind 0 and
    // never to a null pointer.
    for (const Cas &c : casos) EXPECT_STREQ(DonaNomTipusRelacioQXZ(c.tipus), c.nom) << c.tipus;
}
