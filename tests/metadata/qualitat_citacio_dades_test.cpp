// Whether a citation holds anything, per language slot: one case per kind of content.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "metadata/qualitat.h"

// Each row fills one thing in a freshly prepared citation through its lambda, then asks for the
// answer once per language index. Text kept per language counts only for its own slot and for
// index 5, while content without a language counts for every index asked.
TEST(HiHaDadesCitacio, EachKindOfContentCountsAndBlanksDoNot)
{
    // The citation fields for details, alternate titles, dates, identifiers and parties are
    // pointers, so their targets live here, outside the lambdas, which capture them by reference.
    // They have to outlast the call being tested. The citation is not handed to AlliberaCitacio,
    // because it would then hold pointers to these locals.
    char detalls[] = "Only in slot 3";
    char detalls_buits[] = " \t";
    TITOL_ALTERNATIU_CITACIO alternatiu{};
    IDENTIFICADOR_CITACIO identificador{};
    PERIODE data{};
    DADES_ORGANISME organisme{};
    char hores[] = "9-14";
    using Omple = std::function<void(CITACIO &)>;
    // Expected for the language indexes 0, 1, 2, 3 and 5 (any slot).
    struct Cas {
        const char *nom;
        Omple omple;
        // Read position by position against llengues: a title in slot 2 gives {0, 0, 1, 0, 1},
        // that is index 2 and the any-slot index 5.
        int esperat[5];
    } casos[] = {
        {"nothing", [](CITACIO &) {}, {0, 0, 0, 0, 0}},
        {"title in slot 2", [](CITACIO &c) { strcpy(c.Titol[2], "Mapa"); }, {0, 0, 1, 0, 1}},
        {"blank title", [](CITACIO &c) { strcpy(c.Titol[0], " \t "); }, {0, 0, 0, 0, 0}},
        {"edition in slot 1", [](CITACIO &c) { strcpy(c.Edition[1], "2a"); }, {0, 1, 0, 0, 1}},
        {"other details in slot 3", [&](CITACIO &c) { c.OtherCitationDetails.text[3] = detalls; }, {0, 0, 0, 1, 1}},
        {"blank other details", [&](CITACIO &c) { c.OtherCitationDetails.text[0] = detalls_buits; }, {0, 0, 0, 0, 0}},
        {"collective title in slot 0", [](CITACIO &c) { strcpy(c.CollectiveTitle[0], "Serie"); }, {1, 0, 0, 0, 1}},
        {"alternate title",
         [&](CITACIO &c) {
             strcpy(alternatiu.text, "Alt");
             c.nAlternateTitle = 1;
             c.AlternateTitle = &alternatiu;
         },
         {1, 1, 1, 1, 1}},
        {"blank alternate title",
         [&](CITACIO &c) {
             // The count says there is one title, but its text is only blanks: the entry's content
             // decides, not the count.
             strcpy(alternatiu.text, "  ");
             c.nAlternateTitle = 1;
             c.AlternateTitle = &alternatiu;
         },
         {0, 0, 0, 0, 0}},
        {"creation date", [](CITACIO &c) { c.CreationDate.inici.any = 2020; }, {1, 1, 1, 1, 1}},
        {"creation date 9999", [](CITACIO &c) { c.CreationDate.inici.any = 9999; }, {0, 0, 0, 0, 0}},
        {"edition end date", [](CITACIO &c) { c.EditionDate.fi.any = 1999; }, {1, 1, 1, 1, 1}},
        {"revision date",
         [&](CITACIO &c) {
             data.inici.any = 2001;
             c.nActualizationDate = 1;
             c.ActualizationDate = &data;
         },
         {1, 1, 1, 1, 1}},
        {"publication date",
         [&](CITACIO &c) {
             data.inici.any = 2002;
             c.nPublicationDate = 1;
             c.PublicationDate = &data;
         },
         {1, 1, 1, 1, 1}},
        {"publication date 9999",
         [&](CITACIO &c) {
             // Year 9999 stands for no date, so a list with one such period is still empty.
             data.inici.any = 9999;
             c.nPublicationDate = 1;
             c.PublicationDate = &data;
         },
         {0, 0, 0, 0, 0}},
        {"identifier code space only",
         [&](CITACIO &c) {
             // Either half of an identifier is enough: here code stays empty, and in the next row
             // codeSpace does.
             strcpy(identificador.codeSpace, "EPSG");
             c.nIdentificadors = 1;
             c.Identificadors = &identificador;
         },
         {1, 1, 1, 1, 1}},
        {"identifier code only",
         [&](CITACIO &c) {
             strcpy(identificador.code, "25831");
             c.nIdentificadors = 1;
             c.Identificadors = &identificador;
         },
         {1, 1, 1, 1, 1}},
        {"blank identifier",
         [&](CITACIO &c) {
             strcpy(identificador.code, " ");
             c.nIdentificadors = 1;
             c.Identificadors = &identificador;
         },
         {0, 0, 0, 0, 0}},
        {"party with a role",
         [&](CITACIO &c) {
             // Differs from the 13 set before each case, which alone counts as no role.
             organisme.role = 6;
             c.nOrganismes = 1;
             c.Organismes = &organisme;
         },
         {1, 1, 1, 1, 1}},
        {"party without role nor names",
         [&](CITACIO &c) {
             c.nOrganismes = 1;
             c.Organismes = &organisme;
         },
         {0, 0, 0, 0, 0}},
        {"party with hours of service in slot 1 only",
         [&](CITACIO &c) {
             // Hours are the one party field here kept per language, so the party counts at
             // indexes 1 and 5 only.
             organisme.hoursOfService.text[1] = hores;
             c.nOrganismes = 1;
             c.Organismes = &organisme;
         },
         {0, 1, 0, 0, 1}},
        // Presentation forms: code 1 in bit 0 of the first byte, code 14 in bit 5 of the second.
        {"presentation form 1", [](CITACIO &c) { c.PresentationForm[0] = 0x01; }, {1, 1, 1, 1, 1}},
        {"presentation form 14", [](CITACIO &c) { c.PresentationForm[1] = 0x20; }, {1, 1, 1, 1, 1}},
        {"ISBN", [](CITACIO &c) { strcpy(c.ISBN, "978-84-393-0000-0"); }, {1, 1, 1, 1, 1}},
        {"ISSN", [](CITACIO &c) { strcpy(c.ISSN, "1234-5679"); }, {1, 1, 1, 1, 1}},
        {"blank ISSN", [](CITACIO &c) { strcpy(c.ISSN, "\t"); }, {0, 0, 0, 0, 0}},
    };
    const int llengues[] = {0, 1, 2, 3, 5};
    for (const Cas &cas : casos) {
        // The lambdas write into shared objects, so these are reset for each row. Without it the
        // "EPSG" left in codeSpace by an earlier row would make the blank identifier count as
        // content.
        alternatiu = {};
        identificador = {};
        IniciaPeriode(&data);
        organisme = {};
        // Has to follow the zero fill, which would leave role 0 instead of the value that means
        // none.
        organisme.role = 13;
        CITACIO c;
        InicialitzaCitacio(&c);
        cas.omple(c);
        for (int i = 0; i < 5; i++)
            EXPECT_EQ(HiHaDadesCitacio(&c, llengues[i]), cas.esperat[i]) << cas.nom << " " << llengues[i];
    }
    // A null citation is answered as empty, even for the any-slot index.
    EXPECT_EQ(HiHaDadesCitacio(nullptr, 5), 0);
}
