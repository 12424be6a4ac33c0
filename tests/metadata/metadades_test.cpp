// The metadata record: initial values, clearing with and without the component part, release.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "general/stb.h"
#include "metadata/metadades.h"
#include "testenv.h"

namespace {

// A record with something in every part that clearing must free.
void Omple(METADADES_CAPA *md)
{
    // The pointers below are overwritten without being freed, so a record must be cleared before
    // it is filled a second time, or the first blocks are lost. What is allocated here comes from
    // strdup or calloc, to be released with free when the record is cleared.
    strcpy(md->FileIdentifier, "capa_12345");
    md->BD_Documental = strdup("docs.mdb");
    md->Donant = (DONANT_METADADES *)calloc(1, sizeof(DONANT_METADADES));
    strcpy(md->parent.Fitxer, "pare.rel");
    // Each count is set together with an array of exactly that many entries, so that code walking
    // the array by its count stays inside it.
    md->identificacio.nAlternateTitle = 1;
    md->identificacio.AlternateTitle = (TITOL_ALTERNATIU *)calloc(1, sizeof(TITOL_ALTERNATIU));
    md->VisioGeneral.summary.text[0] = strdup("Resum");
    md->VisioGeneral.nOrganismes = 1;
    md->VisioGeneral.Organismes = (DADES_ORGANISME *)calloc(1, sizeof(DADES_ORGANISME));
    // Three levels of ownership: the organisation array, its array of delivery points and the text
    // of each point. Clearing has to free from the innermost outwards, since the outer block holds
    // the only pointer to the inner one.
    md->VisioGeneral.Organismes[0].nDeliveryPoint = 1;
    md->VisioGeneral.Organismes[0].deliveryPoint = (char **)calloc(1, sizeof(char *));
    md->VisioGeneral.Organismes[0].deliveryPoint[0] = strdup("Carrer 1");
    md->VisioGeneral.AspectesTecnics.PlataformaInstrument = CreaInfoPlataformaInstrument();
    md->VisioGeneral.AspectesTecnics.UbicacioAlternativa = strdup("\\\\servidor\\dades");
    md->VisioGeneral.nConstraints = 1;
    md->VisioGeneral.CONSTRAINTS = (RESTRICCIO *)calloc(1, sizeof(RESTRICCIO));
    md->VisioGeneral.CONSTRAINTS[0].Legal = (RESTRICCIO_LEGAL *)calloc(1, sizeof(RESTRICCIO_LEGAL));
    md->VisioGeneral.Manteniment = (MANTENIMENT_CONTINGUT *)calloc(1, sizeof(MANTENIMENT_CONTINGUT));
    md->VisioGeneral.Manteniment->ContentMaintenancePeriode = (DURADA *)calloc(1, sizeof(DURADA));
    strcpy(md->SRH.HorizontalSystemIdentifier, "UTM-31N-ETRS89");
    // Deliberately different from the SRH_LOCAL of a new record, so that a check after clearing
    // can tell a kind that was kept from one that was reset.
    md->SRH.tipus = SRH_CARTOGRAFIC;
    md->metadades.ConfigHTM[0].PlantillaHTM = strdup("plantilla.htm");
    md->distribucio.nFormat = 1;
    md->distribucio.Format = (FORMAT_DISTRIBUCIO *)calloc(1, sizeof(FORMAT_DISTRIBUCIO));
    md->distribucio.Format[0].version = strdup("1.0");
    md->llinatge.nProcessos = 1;
    md->llinatge.Processos = (PROCES_LLINATGE *)calloc(1, sizeof(PROCES_LLINATGE));
    md->llinatge.Processos[0].runTimeParameters = strdup("prog.exe /x");
}

TEST(Metadades, NewRecordHasItsInitialValues)
{
    // The tables have to be open before the record is created, because the language values
    // expected below depend on them being in English.
    ASSERT_TRUE(tvtest::OpenMessageTables());
    METADADES_CAPA *md = CreaMetadades();
    ASSERT_NE(md, nullptr);
    EXPECT_EQ(md->hierarchyLevel, 2);
    EXPECT_EQ(md->hierarchyLevelName, 0);
    EXPECT_EQ(md->SRH.tipus, SRH_LOCAL);
    EXPECT_STREQ(md->SRH.unitats, "?");
    EXPECT_STREQ(md->SRH.unitatsY, "?");
    EXPECT_EQ(md->SRH.FactorDistorsio, 1.0);
    // An envelope with nothing in it is inverted, with its minimum above its maximum. Widening it
    // by minimum and maximum with a point at x=5 then gives 5 for both sides, with no special case
    // for the first point.
    EXPECT_EQ(md->DescEspacial.env.MinX, 2.9e301);
    EXPECT_EQ(md->DescEspacial.env.MaxX, -2.9e301);
    EXPECT_EQ(md->DescEspacial.EnvGlobal.MinY, 2.9e301);
    EXPECT_EQ(md->DescEspacial.ValorsNoDefinits[2], 2.9e301);
    EXPECT_EQ(md->VisioGeneral.IndexConstraint1, -1);
    EXPECT_EQ(md->VisioGeneral.IndexConstraint2, -1);
    EXPECT_EQ(md->VisioGeneral.AspectesTecnics.MidaUsuari, 2.9e301);
    EXPECT_EQ(md->VisioGeneral.CreationDate.inici.any, 0);
    EXPECT_EQ(md->taula.TipusRelacio, 4);
    // The tables are opened in English: slot 0 holds English under its own name.
    EXPECT_STREQ(md->metadades.idiomes.idioma[0].codi, "eng");
    EXPECT_STREQ(md->metadades.idiomes.idioma[0].nom, "English");
    EXPECT_EQ(md->metadades.idiomes.slot_angles, 0);
    // Three different languages cannot share one position, so 4 here says that the language has no
    // slot. Check for it before using one of these values as an index into idioma.
    EXPECT_EQ(md->metadades.idiomes.slot_catala, 4);
    EXPECT_EQ(md->metadades.idiomes.slot_castella, 4);
    EXPECT_EQ(md->metadades.idiomes.slot_altre, 4);
    EXPECT_STREQ(md->metadades.idiomes.idioma[1].codi, "");
    // Fatal if it fails, because the next line reads the first entry of the array.
    ASSERT_EQ(md->metadades.nLanguage, 1u);
    EXPECT_STREQ(md->metadades.language[0].codi, "eng");
    EXPECT_EQ(md->identificacio.topicCategory.bits, 0u);
    EXPECT_EQ(md->Components, nullptr);
    AlliberaMetadades(md);
}

TEST(Metadades, ClearingTwiceAndReleaseAreHarmless)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    METADADES_CAPA *md = CreaMetadades();
    ASSERT_NE(md, nullptr);
    Omple(md);
    // Set after filling, to values that differ from the initial ones (the level name starts at 0),
    // so that surviving the clear cannot be confused with being reset.
    strcpy(md->FitxerRELPropi, "propi.rel");
    md->hierarchyLevelName = 5;
    BuidaMetadades(md, 0);
    // Freed pointers must also be set to null: the second clear and the release below go over this
    // same record and would otherwise free the same blocks again.
    EXPECT_EQ(md->BD_Documental, nullptr);
    EXPECT_EQ(md->Donant, nullptr);
    EXPECT_STREQ(md->FileIdentifier, "");
    EXPECT_STREQ(md->parent.Fitxer, "");
    EXPECT_EQ(md->identificacio.AlternateTitle, nullptr);
    EXPECT_EQ(md->identificacio.nAlternateTitle, 0u);
    EXPECT_EQ(md->VisioGeneral.Organismes, nullptr);
    EXPECT_EQ(md->VisioGeneral.AspectesTecnics.PlataformaInstrument, nullptr);
    EXPECT_EQ(md->VisioGeneral.CONSTRAINTS, nullptr);
    EXPECT_EQ(md->VisioGeneral.Manteniment, nullptr);
    EXPECT_EQ(md->distribucio.Format, nullptr);
    EXPECT_EQ(md->llinatge.Processos, nullptr);
    // An emptied SRH keeps its kind, leaves units empty and the distortion at 1.
    EXPECT_EQ(md->SRH.tipus, SRH_CARTOGRAFIC);
    // Not the "?" of a new record, so a cleared record does not compare equal to one fresh from
    // CreaMetadades.
    EXPECT_STREQ(md->SRH.unitats, "");
    EXPECT_EQ(md->SRH.FactorDistorsio, 1.0);
    // What clearing does not reset.
    EXPECT_STREQ(md->FitxerRELPropi, "propi.rel");
    EXPECT_EQ(md->hierarchyLevelName, 5);
    EXPECT_STREQ(md->metadades.idiomes.idioma[0].codi, "eng");
    // The second clear meets a record whose parts are already null and whose counts are zero.
    // AlliberaMetadades takes the pointer by value, so md keeps its old address after the release
    // and must not be used again. Both functions accept null.
    BuidaMetadades(md, 0);
    AlliberaMetadades(md);
    AlliberaMetadades(nullptr);
    BuidaMetadades(nullptr, 0);
}

TEST(Metadades, ComponentPartKeptOnlyWithFlag)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    METADADES_CAPA *md = CreaMetadades();
    ASSERT_NE(md, nullptr);
    // Names and slots are parallel arrays of N_COMPONENTS_MD entries, and index 1 of one belongs
    // to index 1 of the other. Zeroed memory makes each name empty, which marks its slot as unused
    // until a name is written. Both blocks pass to md, which frees them in the full clear.
    md->NomsComponents = (char (*)[MIDA_CAMI_MD])calloc(N_COMPONENTS_MD, MIDA_CAMI_MD);
    md->Components = (METADADES_CAPA *)calloc(N_COMPONENTS_MD, sizeof(METADADES_CAPA));
    strcpy(md->NomsComponents[1], "serie.rel");
    Omple(&md->Components[1]);
    // A slot without a name is never touched, whatever it holds.
    md->Components[2].BD_Documental = (char *)0x1;
    // With this flag the two arrays, the names and the contents of the slots all stay, while the
    // record's other parts are cleared.
    BuidaMetadades(md, BUIDA_MD_SENSE_COMPONENTS);
    ASSERT_NE(md->Components, nullptr);
    EXPECT_STREQ(md->NomsComponents[1], "serie.rel");
    EXPECT_NE(md->Components[1].BD_Documental, nullptr);
    // 0x1 was never allocated, so an attempt to free it would most likely have crashed the test.
    // It goes back to null before the clear that releases the whole component part.
    md->Components[2].BD_Documental = nullptr;
    BuidaMetadades(md, 0);
    EXPECT_EQ(md->Components, nullptr);
    EXPECT_EQ(md->NomsComponents, nullptr);
    AlliberaMetadades(md);

    // Clearing the slots alone, with and without their names.
    METADADES_CAPA comp[N_COMPONENTS_MD]{};
    char noms[N_COMPONENTS_MD][MIDA_CAMI_MD]{};
    // The name has to be there before the clear: a slot without one is skipped, and what Omple
    // allocated in it would leak.
    strcpy(noms[0], "full.rel");
    Omple(&comp[0]);
    BuidaComponentsMetadades(comp, noms, 0);
    EXPECT_STREQ(noms[0], "full.rel");
    EXPECT_EQ(comp[0].BD_Documental, nullptr);
    // The name kept by the previous call still marks slot 0 as used, so this call clears an
    // already empty slot again and then blanks its name.
    BuidaComponentsMetadades(comp, noms, BUIDA_COMPONENTS_NOMS);
    EXPECT_STREQ(noms[0], "");
    BuidaComponentsMetadades(nullptr, noms, 1);
}

TEST(Metadades, PlatformInstrumentPart)
{
    INFO_PLATAFORMA_INSTRUMENT *p = CreaInfoPlataformaInstrument();
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->PlatformFullName, "STB#Pl_Desconeguda");
    EXPECT_STREQ(p->PlatformShortName, "STB#T_Desconegut");
    EXPECT_STREQ(p->InstrumentFullName, "STB#Sen_Desconegut");
    EXPECT_STREQ(p->InstrumentShortName, "STB#T_Desconegut");
    EXPECT_STREQ(p->MissionName, "");
    EXPECT_EQ(p->InstrumentPosition[1], 2.9e301);
    EXPECT_EQ(p->FocalLength_mm, 2.9e301);
    EXPECT_EQ(p->LocalPrincipalPointOfSymmetry[1], 2.9e301);
    EXPECT_EQ(p->SRHInstrumentPosition.tipus, SRH_CARTOGRAFIC);
    EXPECT_EQ(p->SRHLocalPrincipalPointOfSymmetry.tipus, SRH_LOCAL);
    EXPECT_EQ(p->font_FocalLength_mm.tipus, ETIQUETA_STB_LITERAL);
    // An empty source is an allocated empty string and not null, so it can be compared or freed
    // without a check.
    ASSERT_NE(p->font_FocalLength_mm.text, nullptr);
    EXPECT_STREQ(p->font_FocalLength_mm.text, "");

    // The record owns this text, so the initial string is freed before another heap string takes
    // its place.
    free(p->font_InstrumentPosition.text);
    p->font_InstrumentPosition.text = strdup("GPS");
    INFO_PLATAFORMA_INSTRUMENT *c = nullptr;
    ASSERT_EQ(CopiaInfoPlataformaInstrument(&c, p), 0);
    ASSERT_NE(c, nullptr);
    // The copy has its own strings. If the pointer were shared, releasing both p and c at the end
    // would free it twice.
    EXPECT_NE(c->font_InstrumentPosition.text, p->font_InstrumentPosition.text);
    EXPECT_STREQ(c->font_InstrumentPosition.text, "GPS");
    EXPECT_EQ(ComparaInfoPlataformaInstrument(c, p), 0);
    strcpy(c->PlatformShortName, "stb#t_desconegut"); // names compared ignoring case
    EXPECT_EQ(ComparaInfoPlataformaInstrument(c, p), 0);
    // The name still differs only in case, so the focal length, 150 against the initial 2.9e301,
    // is what makes the comparison return 1.
    c->FocalLength_mm = 150;
    EXPECT_EQ(ComparaInfoPlataformaInstrument(c, p), 1);

    INFO_PLATAFORMA_INSTRUMENT *res = nullptr;
    // A null source is not an error: the call returns 0 and the destination stays null.
    EXPECT_EQ(CopiaInfoPlataformaInstrument(&res, nullptr), 0);
    EXPECT_EQ(res, nullptr);
    // Takes the address of the pointer, so it can set it to null and a repeated call finds nothing
    // to free. A null address is accepted too.
    AlliberaInfoPlataformaInstrument(&p);
    EXPECT_EQ(p, nullptr);
    AlliberaInfoPlataformaInstrument(&p);
    AlliberaInfoPlataformaInstrument(nullptr);
    AlliberaInfoPlataformaInstrument(&c);
}

TEST(Metadades, TopicCategoriesAllOrNone)
{
    CATEGORIES_TEMA t{};
    // Both marks start at 1 so that their reset to 0 by the call is visible.
    t.MarcaTema = t.EstatParaulesClau = 1;
    EstableixCategoriesTema(&t, 3);
    // 0x7FFFF has the 19 lowest bits set (2^19 - 1). Mode 3 turns them all on, and mode 2 below
    // turns them all off.
    EXPECT_EQ(t.bits, 0x7FFFFu);
    EXPECT_EQ(t.MarcaTema, 0);
    EXPECT_EQ(t.EstatParaulesClau, 0);
    EstableixCategoriesTema(&t, 2);
    EXPECT_EQ(t.bits, 0u);
}

} // namespace
