// Copying and comparing metadata records: flags, detaching from the parent, failures that leave the
// source whole, and the comparison rules of the parts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "metadata/copiamd.h"
#include "testenv.h"

namespace {

// Heap copy, since the record owns its texts and AlliberaMetadades releases them; a literal could
// not be freed.
char *Text(const char *t) { return strdup(t); }

// A record with owned values and marks in most parts.
METADADES_CAPA *Record()
{
    METADADES_CAPA *md = CreaMetadades();
    // A prefix, an underscore and five digits: the test of new identifiers relies on this shape.
    strcpy(md->FileIdentifier, "rius_04711");
    md->BD_Documental = Text("docs.mdb");
    md->Donant = (DONANT_METADADES *)calloc(1, sizeof(DONANT_METADADES));
    strcpy(md->Donant->NomFitxer, "donant.pnt");
    strcpy(md->parent.Fitxer, "serie.rel");
    strcpy(md->parent.FileIdentifier, "serie_00001");
    IDENTIFICACIO_MD &id = md->identificacio;
    strcpy(id.code, "RIUS");
    // The marks are set to 1 throughout the record so that a detached copy can be seen to clear
    // them.
    id.MarcaCode = 1;
    strcpy(id.DatasetTitle[0], "Rius");
    // Each count must match the array allocated beside it, as copying, comparing and releasing
    // have no other way to know its length.
    id.nAlternateTitle = 1;
    id.AlternateTitle = (TITOL_ALTERNATIU *)calloc(1, sizeof(TITOL_ALTERNATIU));
    strcpy(id.AlternateTitle[0].text, "Xarxa hidrografica");
    id.AlternateTitle[0].Marca = 1;
    id.nAggregationInfo = 1;
    id.AggregationInfo = (AGGREGATION_INFO *)calloc(1, sizeof(AGGREGATION_INFO));
    id.AggregationInfo[0].aggregateDataset.Marca = 1;
    id.AggregationInfo[0].associationType = 2;
    id.topicCategory.bits = 1u << 12;
    id.topicCategory.MarcaTema = 1;
    VISIO_GENERAL &vg = md->VisioGeneral;
    vg.objects = 'A';
    vg.MarcaObjects = 1;
    vg.summary.text[0] = Text("Resum");
    vg.nActualizationDate = 1;
    vg.ActualizationDate = (PERIODE *)calloc(1, sizeof(PERIODE));
    // Needed after calloc: it gives the period its initial state, and the year is set afterwards
    // so that it is not overwritten.
    IniciaPeriode(&vg.ActualizationDate[0]);
    vg.ActualizationDate[0].inici.any = 2020;
    vg.ActualizationDate[0].marca = 1;
    vg.nDates2 = 1;
    // This period keeps its initial state, whose start year is 0; the failure test reads that year
    // back from the source.
    vg.Dates2 = (PERIODE *)calloc(1, sizeof(PERIODE));
    IniciaPeriode(&vg.Dates2[0]);
    vg.Manteniment = (MANTENIMENT_CONTINGUT *)calloc(1, sizeof(MANTENIMENT_CONTINGUT));
    vg.Manteniment->ContentMaintenancePeriode = (DURADA *)calloc(1, sizeof(DURADA));
    vg.Manteniment->ContentMaintenancePeriode->segons = 1.5;
    vg.nOrganismes = 1;
    vg.Organismes = (DADES_ORGANISME *)calloc(1, sizeof(DADES_ORGANISME));
    strcpy(vg.Organismes[0].OrganisationName, "Servei");
    // An inheritance level rather than a 0/1 mark, but a detached copy resets it to 0 as well.
    vg.Organismes[0].NivellHerencia = 2;
    vg.Organismes[0].nDeliveryPoint = 1;
    // Two levels of ownership: the array of pointers and each text in it. A copy of the array
    // alone would leave both records holding the same text.
    vg.Organismes[0].deliveryPoint = (char **)calloc(1, sizeof(char *));
    vg.Organismes[0].deliveryPoint[0] = Text("Carrer 1");
    // The count and the capacity are set together, to the one entry allocated on the next line.
    vg.nConstraints = vg.nMaxConstraints = 1;
    vg.CONSTRAINTS = (RESTRICCIO *)calloc(1, sizeof(RESTRICCIO));
    vg.CONSTRAINTS[0].tipusConstraints = TIPUS_RESTRICCIO_LEGAL;
    vg.CONSTRAINTS[0].Legal = (RESTRICCIO_LEGAL *)calloc(1, sizeof(RESTRICCIO_LEGAL));
    vg.CONSTRAINTS[0].Legal->nOtherConstraints = 1;
    vg.CONSTRAINTS[0].Legal->otherConstraints = (TEXT_4_LLENGUES *)calloc(1, sizeof(TEXT_4_LLENGUES));
    vg.CONSTRAINTS[0].Legal->otherConstraints[0].text[0] = Text("CC-BY");
    vg.CONSTRAINTS[0].Marca = 1;
    ASPECTES_TECNICS &at = vg.AspectesTecnics;
    at.UbicacioAlternativa = Text("\\\\servidor\\rius");
    at.MarcaUbicacioAlternativa = 1;
    at.nCiclat = 1;
    // A single block of fixed-size rows, not an array of pointers: Ciclat[0] is itself a buffer of
    // MIDA_CAMI_MD characters.
    at.Ciclat = (char (*)[MIDA_CAMI_MD])calloc(1, MIDA_CAMI_MD);
    strcpy(at.Ciclat[0], "rius.pol");
    at.PlataformaInstrument = CreaInfoPlataformaInstrument();
    at.comentari.text[0] = Text("linia 1\r\nlinia 2");
    md->SRH.tipus = SRH_CARTOGRAFIC;
    strcpy(md->SRH.HorizontalSystemIdentifier, "UTM-31N-ETRS89");
    md->SRH.MarcaDefinicio = md->SRH.MarcaResolucio = 1;
    // Builds the nested parameter, indicator and measure. As this is the first one added, the
    // tests reach it as Parametres[0].Indicadors[0].Mesures[0].
    AfegeixMesuraQualitat(&md->SRH.qualitat, "Positional accuracy", "Absolute horizontal accuracy", "RMS", 'F', "2.5",
                          "m", 1, 0, 1);
    md->DescEspacial.env = {400000, 410000, 4600000, 4610000};
    md->DescEspacial.nContentDate = 1;
    md->DescEspacial.ContentDate = (PERIODE *)calloc(1, sizeof(PERIODE));
    IniciaPeriode(&md->DescEspacial.ContentDate[0]);
    md->DescEspacial.ContentDate[0].marca = 1;
    md->llinatge.statement.text[0] = Text("Digitalitzat");
    md->llinatge.MarcaStatement = 1;
    md->llinatge.nProcessos = 1;
    md->llinatge.Processos = (PROCES_LLINATGE *)calloc(1, sizeof(PROCES_LLINATGE));
    md->llinatge.Processos[0].runTimeParameters = Text("prog.exe rius.arc");
    md->llinatge.Processos[0].Marca = 1;
    md->llinatge.Processos[0].nTolerancies = 1;
    md->llinatge.Processos[0].Tolerancies = (TOLERANCIA_PROCES *)calloc(1, sizeof(TOLERANCIA_PROCES));
    strcpy(md->llinatge.Processos[0].Tolerancies[0].nom, "Precision");
    // The template and the XML file name are document settings: a copy with the same identifier
    // takes them over, and one with flags 0 leaves them null.
    md->metadades.ConfigHTM[1].PlantillaHTM = Text("fitxa.htm");
    md->metadades.ConfigXML[0].Fitxer[2] = Text("rius.xml");
    md->metadades.MarcaIdiomes = 1;
    INFO_DISTRIBUCIO &d = md->distribucio;
    d.nDistributors = 1;
    d.Distributors = (DISTRIBUIDOR *)calloc(1, sizeof(DISTRIBUIDOR));
    d.Distributors[0].Marca = 1;
    d.Distributors[0].nTransferOptions = 1;
    d.Distributors[0].TransferOptions = (OPCIO_TRANSFERENCIA *)calloc(1, sizeof(OPCIO_TRANSFERENCIA));
    d.Distributors[0].TransferOptions[0].MEDIUM = (MITJA_DISTRIBUCIO *)calloc(1, sizeof(MITJA_DISTRIBUCIO));
    d.Distributors[0].TransferOptions[0].MEDIUM->name = 15;
    d.nFormat = 1;
    d.Format = (FORMAT_DISTRIBUCIO *)calloc(1, sizeof(FORMAT_DISTRIBUCIO));
    d.Format[0].version = Text("5.0");
    d.Format[0].name.text[0] = Text("Talvera");
    // Names and records are parallel arrays of N_COMPONENTS_MD entries: name 1 belongs to record
    // 1. The other entries keep an empty name and a zero-filled record.
    md->NomsComponents = (char (*)[MIDA_CAMI_MD])calloc(N_COMPONENTS_MD, MIDA_CAMI_MD);
    md->Components = (METADADES_CAPA *)calloc(N_COMPONENTS_MD, sizeof(METADADES_CAPA));
    strcpy(md->NomsComponents[1], "serie.rel");
    // Turns the zero-filled entry into a usable record, so it must come before the values are set.
    InicialitzaMetadades(&md->Components[1]);
    strcpy(md->Components[1].identificacio.DatasetTitle[0], "Serie");
    md->Components[1].VisioGeneral.summary.text[1] = Text("Series");
    // Copied with the record but left out of the comparison, as the first test shows.
    strcpy(md->FitxerRELPropi, "propi.rel");
    return md;
}

TEST(CopiaMetadades, SameIdentifierGivesAnEqualRecordThatSharesNothing)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    METADADES_CAPA *a = Record();
    METADADES_CAPA *b = CopiaMetadades(a, COPIA_MD_MATEIX_IDENTIFICADOR);
    ASSERT_NE(b, nullptr);
    // Compared both ways round, so that a rule that looks at one side alone would be noticed.
    EXPECT_EQ(ComparaMetadades(a, b, 0), 0);
    EXPECT_EQ(ComparaMetadades(b, a, 0), 0);
    EXPECT_STREQ(b->FileIdentifier, "rius_04711");
    // Different addresses show that the arrays were duplicated. A shared one would be released
    // twice when both records are freed.
    EXPECT_NE(b->VisioGeneral.Dates2, a->VisioGeneral.Dates2);
    EXPECT_NE(b->metadades.ConfigHTM[1].PlantillaHTM, a->metadades.ConfigHTM[1].PlantillaHTM);
    EXPECT_STREQ(b->metadades.ConfigHTM[1].PlantillaHTM, "fitxa.htm");
    ASSERT_NE(b->Components, nullptr);
    EXPECT_STREQ(b->Components[1].identificacio.DatasetTitle[0], "Serie");
    // The components are copied in depth too, down to their texts.
    EXPECT_NE(b->Components[1].VisioGeneral.summary.text[1], a->Components[1].VisioGeneral.summary.text[1]);
    EXPECT_STREQ(b->FitxerRELPropi, "propi.rel");
    // The parent's mark is not copied.
    a->parent.Marca = 1;
    METADADES_CAPA *sense_marca = CopiaMetadades(a, COPIA_MD_MATEIX_IDENTIFICADOR);
    ASSERT_NE(sense_marca, nullptr);
    // The file name of the parent is kept while its mark is dropped. The comparison does look at
    // that mark, so a source with it set differs even from its own copy.
    EXPECT_EQ(sense_marca->parent.Marca, 0);
    EXPECT_STREQ(sense_marca->parent.Fitxer, "serie.rel");
    EXPECT_EQ(ComparaMetadades(a, sense_marca, 0), 1);
    AlliberaMetadades(sense_marca);
    // A copy of the copy compares equal to both; differences anywhere are seen.
    METADADES_CAPA *c = CopiaMetadades(b, COPIA_MD_MATEIX_IDENTIFICADOR);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(ComparaMetadades(b, c, 0), 0);
    // Each change is a lambda without captures, which converts to a plain function pointer, and
    // touches one part of the record, so a failure names the part whose difference was missed.
    struct Canvi {
        const char *cas;
        void (*fes)(METADADES_CAPA *);
    } canvis[] = {
        {"title", [](METADADES_CAPA *m) { strcpy(m->identificacio.DatasetTitle[3], "x"); }},
        {"summary", [](METADADES_CAPA *m) { m->VisioGeneral.summary.text[2] = strdup("y"); }},
        {"party", [](METADADES_CAPA *m) { strcpy(m->VisioGeneral.Organismes[0].city, "Lleida"); }},
        {"legal text", [](METADADES_CAPA *m) {
             // The record owns the old text, so it is freed before its pointer is replaced.
             free(m->VisioGeneral.CONSTRAINTS[0].Legal->otherConstraints[0].text[0]);
             m->VisioGeneral.CONSTRAINTS[0].Legal->otherConstraints[0].text[0] = strdup("CC0");
         }},
        {"extent", [](METADADES_CAPA *m) { m->DescEspacial.env.MaxX += 1; }},
        {"quality", [](METADADES_CAPA *m) { strcpy(m->SRH.qualitat.Parametres[0].Indicadors[0].Mesures[0].valor, "3"); }},
        {"lineage", [](METADADES_CAPA *m) { m->llinatge.Processos[0].Tolerancies[0].valor = 0.5; }},
        {"medium", [](METADADES_CAPA *m) { m->distribucio.Distributors[0].TransferOptions[0].MEDIUM->name = 1; }},
        {"template", [](METADADES_CAPA *m) { m->metadades.ConfigHTM[1].MostrarBuidesHTM = 1; }},
        {"alternative location", [](METADADES_CAPA *m) {
             // Freed and set to null: a missing text must differ from a present one, and the null
             // keeps the release of the record from freeing it again.
             free(m->VisioGeneral.AspectesTecnics.UbicacioAlternativa);
             m->VisioGeneral.AspectesTecnics.UbicacioAlternativa = nullptr;
         }},
    };
    // A new copy for each change keeps the changes from adding up; otherwise the first one would
    // hide a later one that goes unseen.
    for (const Canvi &k : canvis) {
        METADADES_CAPA *d = CopiaMetadades(b, COPIA_MD_MATEIX_IDENTIFICADOR);
        ASSERT_NE(d, nullptr) << k.cas;
        k.fes(d);
        EXPECT_EQ(ComparaMetadades(b, d, 0), 1) << k.cas;
        AlliberaMetadades(d);
    }
    // FitxerRELPropi and the component records are not compared.
    strcpy(c->FitxerRELPropi, "altre.rel");
    strcpy(c->Components[1].identificacio.DatasetTitle[0], "Altra");
    EXPECT_EQ(ComparaMetadades(b, c, 0), 0);
    // Nothing is shared, so the three records can be released in any order.
    AlliberaMetadades(a);
    AlliberaMetadades(b);
    AlliberaMetadades(c);
}

TEST(CopiaMetadades, NewIdentifierAndNoDocumentSettings)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    METADADES_CAPA *a = Record();
    METADADES_CAPA *b = CopiaMetadades(a, 0);
    ASSERT_NE(b, nullptr);
    std::string id = b->FileIdentifier;
    // The new identifier keeps the length of the old one, 10 characters: the five of "rius_" and
    // five digits. The search from position 5 for anything but a digit finds nothing.
    ASSERT_EQ(id.size(), strlen("rius_04711"));
    EXPECT_EQ(id.substr(0, 5), "rius_");
    EXPECT_EQ(id.find_first_not_of("0123456789", 5), std::string::npos);
    // Without the same-identifier flag the document settings stay behind, so the copy does not
    // point at the template and XML file of the source.
    EXPECT_EQ(b->metadades.ConfigHTM[1].PlantillaHTM, nullptr);
    EXPECT_EQ(b->metadades.ConfigXML[0].Fitxer[2], nullptr);
    EXPECT_EQ(ComparaMetadades(a, b, 0), 1);
    // Two copies never get the same identifier in one process.
    METADADES_CAPA *c = CopiaMetadades(a, 0);
    ASSERT_NE(c, nullptr);
    EXPECT_STRNE(c->FileIdentifier, b->FileIdentifier);
    AlliberaMetadades(a);
    AlliberaMetadades(b);
    AlliberaMetadades(c);
}

TEST(CopiaMetadades, DetachedCopyHasNoParentNoDonorNoMarks)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    METADADES_CAPA *a = Record();
    // The flags combine. Keeping the identifier also keeps the document settings, while detaching
    // clears the parent, the donor and the marks.
    METADADES_CAPA *b = CopiaMetadades(a, COPIA_MD_DESVINCULA_PARE | COPIA_MD_MATEIX_IDENTIFICADOR);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b->parent.Fitxer, "");
    EXPECT_STREQ(b->parent.FileIdentifier, "");
    EXPECT_EQ(b->Donant, nullptr);
    // Detaching drops the components and their names too, although COPIA_MD_SENSE_COMPONENTS is
    // not given.
    EXPECT_EQ(b->Components, nullptr);
    EXPECT_EQ(b->NomsComponents, nullptr);
    EXPECT_EQ(b->identificacio.MarcaCode, 0);
    EXPECT_EQ(b->identificacio.AlternateTitle[0].Marca, 0);
    // Marks inside array elements and nested parts are cleared as well, not just those at the top
    // of each part.
    EXPECT_EQ(b->identificacio.AggregationInfo[0].aggregateDataset.Marca, 0);
    EXPECT_EQ(b->identificacio.topicCategory.MarcaTema, 0);
    EXPECT_EQ(b->VisioGeneral.MarcaObjects, 0);
    EXPECT_EQ(b->VisioGeneral.ActualizationDate[0].marca, 0);
    EXPECT_EQ(b->VisioGeneral.Organismes[0].NivellHerencia, 0);
    EXPECT_EQ(b->VisioGeneral.CONSTRAINTS[0].Marca, 0);
    EXPECT_EQ(b->VisioGeneral.AspectesTecnics.MarcaUbicacioAlternativa, 0);
    EXPECT_EQ(b->SRH.MarcaDefinicio, 0);
    EXPECT_EQ(b->SRH.MarcaResolucio, 0);
    EXPECT_EQ(b->SRH.qualitat.Parametres[0].Indicadors[0].Mesures[0].Marca, 0);
    EXPECT_EQ(b->DescEspacial.ContentDate[0].marca, 0);
    EXPECT_EQ(b->llinatge.MarcaStatement, 0);
    EXPECT_EQ(b->llinatge.Processos[0].Marca, 0);
    EXPECT_EQ(b->metadades.MarcaIdiomes, 0);
    EXPECT_EQ(b->distribucio.Distributors[0].Marca, 0);
    // The values taken over stay as the record's own.
    EXPECT_STREQ(b->identificacio.AlternateTitle[0].text, "Xarxa hidrografica");
    // Clearing a mark leaves its value alone: what the source had inherited becomes the copy's own
    // text.
    EXPECT_STREQ(b->VisioGeneral.summary.text[0], "Resum");
    // The source keeps its marks.
    EXPECT_EQ(a->identificacio.AlternateTitle[0].Marca, 1);
    AlliberaMetadades(a);
    AlliberaMetadades(b);
}

TEST(CopiaMetadades, WithoutTableOrComponents)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    METADADES_CAPA *a = Record();
    METADADES_CAPA *b = CopiaMetadades(a, COPIA_MD_SENSE_COMPONENTS | COPIA_MD_SENSE_TAULA);
    ASSERT_NE(b, nullptr);
    // The source has both arrays, so the nulls come from the flag. The names must go with the
    // records, as the two are read by the same index.
    EXPECT_EQ(b->Components, nullptr);
    EXPECT_EQ(b->NomsComponents, nullptr);
    EXPECT_EQ(b->taula.descriptor, nullptr);
    AlliberaMetadades(a);
    AlliberaMetadades(b);
}

// A copy that fails part-way releases what it made and nothing of the source: the source's arrays stay
// readable and are released once, by their owner (the sanitizer sees any double release). The failure
// comes inside the identification part (its own arrays already copied, the part started as a byte copy)
// or after every part.
TEST(CopiaMetadades, FailureLeavesTheSourceWhole)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    // prepara makes the source impossible to copy at a chosen stage. desfa then checks it or puts
    // it back in a state that can be released.
    struct Cas {
        const char *nom;
        void (*prepara)(METADADES_CAPA *);
        void (*desfa)(METADADES_CAPA *);
    } casos[] = {
        // A temporary keyword table whose file is gone cannot be copied.
        {"identification part",
         [](METADADES_CAPA *a) {
             IDENTIFICACIO_MD &id = a->identificacio;
             // Gives the identification part one more array of its own, which must still be
             // readable in the source after the failure.
             id.nGraphicOverview = 1;
             id.GraphicOverview = (GRAPHIC_OVERVIEW *)calloc(1, sizeof(GRAPHIC_OVERVIEW));
             strcpy(id.GraphicOverview[0].fileName, "vista.png");
             id.nParaulesClau = id.nMaxParaulesClau = 1;
             id.ParaulesClau = (PARAULA_CLAU_TESAURE *)calloc(1, sizeof(PARAULA_CLAU_TESAURE));
             // A temporary table has to be duplicated with its file, and this path names a file
             // that does not exist, so the copy fails here.
             id.TaulaParaulesClau1.bd = (BDXP *)calloc(1, sizeof(BDXP));
             id.TaulaParaulesClau1.bd->EsTaulaTemporal = 1;
             strcpy(id.TaulaParaulesClau1.bd->NomFitxer, (tvtest::PrefixFolder() + "/no_hi_es.dbf").c_str());
         },
         [](METADADES_CAPA *a) { EXPECT_STREQ(a->identificacio.GraphicOverview[0].fileName, "vista.png"); }},
        // A table of an unknown kind cannot be copied: the copy fails after the overview.
        {"after the parts",
         [](METADADES_CAPA *a) {
             // Static, so that its address stays valid after the lambda returns. It stands where a
             // table descriptor would be and is not a heap block.
             static int taula_estranya = 0;
             // TipusBD 7 is no known kind of table, so the copy stops there, when the other parts
             // are already made.
             a->taula.TipusBD = 7;
             a->taula.descriptor = &taula_estranya;
         },
         [](METADADES_CAPA *a) { a->taula.descriptor = nullptr; }},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.nom);
        METADADES_CAPA *a = Record();
        c.prepara(a);
        // The boxes are not cleared between cases, so the check is that their number grows during
        // the copy.
        size_t caixes = tvtest::User().boxes.size();
        // A failure gives null, never a half-made record, so the caller has nothing to release.
        EXPECT_EQ(CopiaMetadades(a, COPIA_MD_MATEIX_IDENTIFICADOR), nullptr);
        EXPECT_GT(tvtest::User().boxes.size(), caixes);
        // Must run before AlliberaMetadades: in the second case it takes the static descriptor out
        // of the record, which must not be released as a table.
        c.desfa(a);
        // Reads through the pointers of several parts: had the failed copy released an array it
        // still shared with the source, these would touch freed memory.
        EXPECT_STREQ(a->VisioGeneral.Organismes[0].deliveryPoint[0], "Carrer 1");
        EXPECT_STREQ(a->VisioGeneral.AspectesTecnics.Ciclat[0], "rius.pol");
        EXPECT_STREQ(a->identificacio.AlternateTitle[0].text, "Xarxa hidrografica");
        EXPECT_EQ(a->identificacio.AggregationInfo[0].associationType, 2);
        EXPECT_EQ(a->VisioGeneral.Dates2[0].inici.any, 0);
        AlliberaMetadades(a);
    }
}

TEST(ComparaMetadades, TransferSizesNearZero)
{
    // Sizes are compared with a tolerance, also around zero and across signs: 1e-20 and -1e-20 are
    // equal, and so are 5 and 5 * (1 + 1e-15), which are about 5e-15 apart. A gap of 1e-10 from
    // zero already counts as a difference.
    struct Cas {
        double a, b;
        int esperat;
    } casos[] = {{0, 1e-20, 0}, {0, 1e-10, 1}, {1e-20, -1e-20, 0}, {5, 5 * (1 + 1e-15), 0}, {5, 5.001, 1}};
    for (const Cas &c : casos) {
        // Zero-filled, so the two options differ in nothing but the size, and both lack a medium.
        OPCIO_TRANSFERENCIA x{}, y{};
        x.transferSize = c.a;
        y.transferSize = c.b;
        EXPECT_EQ(ComparaOpcioTransferencia(&x, &y), c.esperat) << c.a << " " << c.b;
    }
    OPCIO_TRANSFERENCIA x{}, y{};
    // Lives on the stack, which is fine as x is never released.
    MITJA_DISTRIBUCIO m{};
    x.MEDIUM = &m;
    EXPECT_EQ(ComparaOpcioTransferencia(&x, &y), 1); // one medium absent
}

TEST(ComparaMetadades, LanguageSlots)
{
    // Builds a set of slots from four codes; the fifth stays empty.
    auto idiomes = [](const char *c0, const char *c1, const char *c2, const char *c3, int altre) {
        IDIOMES_METADADES i{};
        strcpy(i.idioma[0].codi, c0);
        strcpy(i.idioma[1].codi, c1);
        strcpy(i.idioma[2].codi, c2);
        strcpy(i.idioma[3].codi, c3);
        // The three named languages are given no slot, whatever the codes say, so the cases differ
        // in the codes and in slot_altre alone.
        i.slot_catala = i.slot_castella = i.slot_angles = 4;
        i.slot_altre = altre;
        return i;
    };
    // The lax comparison forgives two things: a slot that is empty on one side (eng against
    // nothing), and different codes in the other-language slot when both sides have it at the same
    // place (eus and glg in slot 1). If one side alone has such a slot, or two filled slots
    // disagree as cat and spa do, the result is 1 in both modes.
    struct Cas {
        const char *cas;
        IDIOMES_METADADES a, b;
        int estricte, laxe;
    } casos[] = {
        {"equal", idiomes("cat", "eng", "", "", 4), idiomes("cat", "eng", "", "", 4), 0, 0},
        {"slot empty in one", idiomes("cat", "eng", "", "", 4), idiomes("cat", "", "", "", 4), 1, 0},
        {"other language in both", idiomes("cat", "eus", "", "", 1), idiomes("cat", "glg", "", "", 1), 1, 0},
        {"other language in one only", idiomes("cat", "eus", "", "", 1), idiomes("cat", "glg", "", "", 4), 1, 1},
        {"different codes", idiomes("cat", "eng", "", "", 4), idiomes("spa", "eng", "", "", 4), 1, 1},
    };
    for (const Cas &c : casos) {
        EXPECT_EQ(ComparaIdiomesMetadades(&c.a, &c.b, 0), c.estricte) << c.cas;
        EXPECT_EQ(ComparaIdiomesMetadades(&c.a, &c.b, COMPARA_MD_IDIOMES_LAXES), c.laxe) << c.cas;
    }
    // The default slot is not compared.
    IDIOMES_METADADES a = idiomes("cat", "", "", "", 4), b = a;
    // b started as a copy of a, so this is the sole difference between them.
    b.slot_per_defecte = 2;
    EXPECT_EQ(ComparaIdiomesMetadades(&a, &b, 0), 0);
}

TEST(ComparaMetadades, HorizontalSystemByDefinitionOnly)
{
    SRH_CAPA a{}, b{};
    strcpy(a.HorizontalSystemIdentifier, "UTM-31N-ETRS89");
    strcpy(b.HorizontalSystemIdentifier, "UTM-31N-ETRS89");
    // Equal on both sides, so that the resolution set on the next line is what makes them differ.
    a.FactorDistorsio = b.FactorDistorsio = 1;
    b.resolution = 0.5;
    EXPECT_EQ(ComparaSRHCapa(&a, &b, 0), 1);
    // SRH_NOMES_DEFINICIO leaves the resolution out: 0 against 0.5 no longer counts, as the
    // identifiers agree.
    EXPECT_EQ(ComparaSRHCapa(&a, &b, SRH_NOMES_DEFINICIO), 0);
    SRH_CAPA c{};
    // The same flag limits the copy. c starts zero-filled, so its resolution staying 0 and not
    // becoming 0.5 shows that the field was skipped.
    EXPECT_EQ(CopiaSRHCapa(&c, &b, SRH_NOMES_DEFINICIO), 0);
    EXPECT_STREQ(c.HorizontalSystemIdentifier, "UTM-31N-ETRS89");
    EXPECT_EQ(c.resolution, 0);
    // Two null records count as equal and are not read.
    EXPECT_EQ(ComparaMetadades(nullptr, nullptr, 0), 0);
}

} // namespace
