// The lineage, distribution and responsible-party keys and the extent keys of the metadata documents, each
// family asked in English (slot 0, messages in English) and in Spanish (slot 1, messages in Spanish), and
// the distribution content tests that open their blocks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "general/stb.h"
#include "mdhtml/htm_md.h"
#include "mdhtml/htm_md_claus.h"
#include "mdhtml/htm_md_families.h"
#include "mdhtml/htm_md_valors.h"
#include "metadata/metadades.h"
#include "metadata/qualitat_llinatge.h"
#include "refsys/cataleg_sr.h"
#include "rel/codisiso.h"
#include "registre_complet_md.h"
#include "testenv.h"

namespace {

// The two languages of every family: the slot that holds the language and the message language.
struct Llengua {
    // Index into the text array of a TEXT_4_LLENGUES, and also the language slot handed to
    // ValorClauMetadades. It is kept apart from the message language because stored texts and
    // built-in messages are chosen by two separate arguments.
    uint32_t slot;
    int missatges;
    // Expected answer of a yes/no key when it holds. The negative answer is the empty string in
    // both languages, so it needs no field.
    const char *si;
};
const Llengua kAngles{0, IDIOMA_ANGLES, "yes"};
// The byte ED is an accented i in the single-byte Western encoding, so the expected texts here are
// compared as single bytes and not as UTF-8.
const Llengua kCastella{1, IDIOMA_CASTELLA, "s\xED"};

// Puts heap copies in slots 0 and 1, while a null argument leaves its slot as it was. Slots 2 and
// 3 are not touched, which the tests use to ask for a language without text. An earlier pointer in
// the slot is overwritten and not freed, so call it on empty slots.
void Text4(TEXT_4_LLENGUES &t, const char *angles, const char *castella)
{
    if (angles) t.text[0] = strdup(angles);
    if (castella) t.text[1] = strdup(castella);
}

// Gives each test a fresh record and a fresh identifier counter. Tests fill md with calloc and
// strdup and free nothing themselves: the record is released as a whole in TearDown.
class FamiliesMD : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test body, so the tests can use md and
        // the message tables without checking them again.
        ASSERT_TRUE(tvtest::OpenMessageTables());
        tvtest::ResetUser();
        // The catalogue tables outlive a single record, so they are dropped before and after each
        // test. Otherwise a catalogue read by one test could still answer in the next.
        AlliberaTaulesCatalegSR();
        md = CreaMetadades();
        ASSERT_NE(md, nullptr);
        // The counter is global and moves on with each ContadorID key, so the test that expects
        // ID1 and then ID2 depends on this reset.
        ComptadorIDMD = 0;
    }
    void TearDown() override
    {
        AlliberaMetadades(md);
        AlliberaTaulesCatalegSR();
    }
    // Asks for one key and returns its value as a string. What i1, i2 and i3 count depends on the
    // key, for instance distributor, transfer option and on-line resource. The defaults ask in
    // English for the first element of everything, as HTML.
    std::string Valor(const char *clau, const Llengua &l = kAngles, uint32_t i1 = 0, uint32_t i2 = 0,
                      uint32_t i3 = 0, uint8_t sortida = SORTIDA_MD_HTML, const char *param = nullptr)
    {
        char *v = ValorClauMetadades(clau, md, "dades.rel", i1, i2, i3, 0, param, 0, "Prova", sortida, l.missatges,
                                     l.slot, 1, nullptr, nullptr);
        // The copy must be made before AlliberaValorMD releases the buffer. A std::string cannot
        // be built from a null pointer, so a key without a value has to come back as an empty
        // text.
        std::string r = v;
        AlliberaValorMD(v);
        return r;
    }
    // Distribution: one distributor with an order process, two transfer options and a format; the layer's
    // own transfer option and format.
    void Distribucio()
    {
        INFO_DISTRIBUCIO &d = md->distribucio;
        d.nDistributors = 1;
        d.Distributors = (DISTRIBUIDOR *)calloc(1, sizeof(DISTRIBUIDOR));
        DISTRIBUIDOR &dist = d.Distributors[0];
        InicialitzaOrganisme(&dist.organisme);
        dist.organisme.nElectronicMailAddress = 1;
        dist.organisme.electronicMailAddress = (char(*)[MIDA_EMAIL])calloc(1, MIDA_EMAIL);
        strcpy(dist.organisme.electronicMailAddress[0], "shop@example.org");
        // The two processes split their content: the first has only fees, in slots 0 and 1, and
        // the second only a planned date, which belongs to no language. Each can therefore be
        // tested for the slots in which it counts as filled.
        dist.nProcessosComanda = 2;
        dist.ProcessosComanda = (PROCES_COMANDA *)calloc(2, sizeof(PROCES_COMANDA));
        Text4(dist.ProcessosComanda[0].fees, "Free", "Gratuito");
        // The date of the first process stays as initialised and must count as undefined. If it
        // did not, that process would hold something in slot 2, where the content test expects 0.
        IniciaDataHora(&dist.ProcessosComanda[0].plannedAvailableDateTime);
        IniciaDataHora(&dist.ProcessosComanda[1].plannedAvailableDateTime);
        dist.ProcessosComanda[1].plannedAvailableDateTime.any = 2010;
        dist.ProcessosComanda[1].plannedAvailableDateTime.mes = 3;
        dist.ProcessosComanda[1].plannedAvailableDateTime.dia = 4;
        // Each option has a single kind of content: a size in 0, on-line resources in 1 and a
        // medium in 2. A positive answer for an option can then come from one source only.
        dist.nTransferOptions = 3;
        dist.TransferOptions = (OPCIO_TRANSFERENCIA *)calloc(3, sizeof(OPCIO_TRANSFERENCIA));
        OPCIO_TRANSFERENCIA *o = dist.TransferOptions;
        o[0].transferSize = 1024;
        // A magnitude this large reads as "no size", so option 1 counts through its resources
        // alone and its transferSize key is empty.
        o[1].transferSize = 5.3e37;
        o[1].nRecursos = 2;
        // Resource 0 stays zeroed and only resource 1 has a linkage, so a search that stopped at
        // the first resource would wrongly find option 1 empty.
        o[1].Recursos = (RECURS_EN_LINIA *)calloc(2, sizeof(RECURS_EN_LINIA));
        strcpy(o[1].Recursos[1].linkage, "https://example.org/a&b");
        strcpy(o[1].Recursos[1].name[0], "Download");
        strcpy(o[1].Recursos[1].name[1], "Descarga");
        o[1].Recursos[1].function = 1;
        o[2].transferSize = -3;
        o[2].MEDIUM = (MITJA_DISTRIBUCIO *)calloc(1, sizeof(MITJA_DISTRIBUCIO));
        // This name value gives an empty nameISO, so the medium has to count through its volumes
        // or its note.
        o[2].MEDIUM->name = N_MD_MediumNameCode;
        o[2].MEDIUM->volumes = 2;
        Text4(o[2].MEDIUM->mediumNote, "Two discs", "Dos discos");
        dist.nFormat = 1;
        dist.Format = (FORMAT_DISTRIBUCIO *)calloc(1, sizeof(FORMAT_DISTRIBUCIO));
        // With no English name, the same format is present in slot 1 and absent in slot 0, and
        // HiHaFormats must answer differently in the two languages.
        Text4(dist.Format[0].name, nullptr, "TIFF con georreferencia");
        d.nFormat = 1;
        d.Format = (FORMAT_DISTRIBUCIO *)calloc(1, sizeof(FORMAT_DISTRIBUCIO));
        // A version has no language, so this format counts in every slot, unlike the distributor's
        // format, which has only a Spanish name.
        d.Format[0].version = strdup("1.0");
        d.nTransferOptions = 1;
        d.TransferOptions = (OPCIO_TRANSFERENCIA *)calloc(1, sizeof(OPCIO_TRANSFERENCIA));
        d.TransferOptions[0].MEDIUM = (MITJA_DISTRIBUCIO *)calloc(1, sizeof(MITJA_DISTRIBUCIO));
        d.TransferOptions[0].MEDIUM->name = 1; // cdRom
        Text4(d.TransferOptions[0].MEDIUM->mediumNote, "Layer note", "Nota de la capa");
    }
    METADADES_CAPA *md = nullptr;
};

TEST_F(FamiliesMD, DistributionContentTests)
{
    Distribucio();
    // A distributor index equal to the count gives 0 from every test.
    EXPECT_EQ(HiHaProcesComandaDistribuidor(md, 1, 0, 0), 0);
    EXPECT_EQ(HiHaRecursEnLiniaTransferenciaDistribuidor(md, 1, 1), 0);
    EXPECT_EQ(HiHaMitjaTransferenciaDistribuidor(md, 1, 2, 0), 0);
    EXPECT_EQ(HiHaOpcioTransferenciaDistribuidor(md, 1, 0, 0), 0);
    EXPECT_EQ(HiHaFormatDistribuidor(md, 1, 0, 1), 0);
    // Sizes: 1024 is set; 5.3e37 and a negative size are not.
    EXPECT_EQ(HiHaOpcioTransferenciaDistribuidor(md, 0, 0, 0), 1);
    // Option 0 has neither resources nor a medium, so once its size is zero nothing is left and
    // the answer turns from 1 to 0.
    md->distribucio.Distributors[0].TransferOptions[0].transferSize = 0;
    EXPECT_EQ(HiHaOpcioTransferenciaDistribuidor(md, 0, 0, 0), 0);
    // The second option holds only a second on-line resource with a linkage.
    EXPECT_EQ(HiHaRecursEnLiniaTransferenciaDistribuidor(md, 0, 1), 1);
    // An option counts as soon as one of its parts does: the size here is unset, and the resource
    // alone is enough.
    EXPECT_EQ(HiHaOpcioTransferenciaDistribuidor(md, 0, 1, 0), 1);
    // The third holds a medium of two volumes with no name.
    EXPECT_EQ(HiHaMitjaTransferenciaDistribuidor(md, 0, 2, 3), 1);
    EXPECT_EQ(HiHaRecursEnLiniaTransferenciaDistribuidor(md, 0, 2), 0);
    // An order process with only a planned date of 2010 holds something in every slot.
    for (int slot = 0; slot < 4; slot++) EXPECT_EQ(HiHaProcesComandaDistribuidor(md, 0, 1, slot), 1) << slot;
    // The fees exist in slots 0 and 1 only and the date is undefined, so in slot 2 the first
    // process is empty.
    EXPECT_EQ(HiHaProcesComandaDistribuidor(md, 0, 0, 2), 0);
    // A format with only a Spanish name.
    for (int slot = 0; slot < 4; slot++) EXPECT_EQ(HiHaFormatDistribuidor(md, 0, 0, slot), slot == 1) << slot;
    EXPECT_EQ(HiHaFormatDistribucio(md, 0, 3), 1);
    // The layer has one format and one transfer option, so index 1 equals the count and must give
    // 0, here and in the last check of the test.
    EXPECT_EQ(HiHaFormatDistribucio(md, 1, 0), 0);
    EXPECT_EQ(HiHaMitjaTransferencia(md, 0, 0), 1);
    EXPECT_EQ(HiHaRecursEnLiniaTransferencia(md, 0), 0);
    // The layer's option has no size and no resources and counts only through its medium, which
    // the two checks before this one establish.
    EXPECT_EQ(HiHaOpcioTransferencia(md, 0, 0), 1);
    EXPECT_EQ(HiHaOpcioTransferencia(md, 1, 0), 0);
}

TEST_F(FamiliesMD, DistributionKeysInTwoLanguages)
{
    Distribucio();
    // The record is filled once and read in both languages, so asking a key must not change what
    // the next one finds.
    for (const Llengua &l : {kAngles, kCastella}) {
        const bool es = l.slot == 1;
        const struct {
            const char *clau;
            // For the distributor's keys i1 is the distributor, i2 its order process, transfer
            // option or format, and i3 the on-line resource within the option. For the layer's own
            // keys i1 is the format or transfer option itself. Rows with an index equal to its
            // count expect an empty text.
            uint32_t i1, i2, i3;
            std::string esperat;
        } casos[] = {
            {"DISTRIBUTION_INFO:HiHaOrganismes", 0, 0, 0, l.si},
            {"DISTRIBUTION_INFO:ORGANISME:HiHaOrganismeDistribuidor", 0, 0, 0, l.si},
            {"DISTRIBUTION_INFO:ORGANISME:HiHaOrganismeDistribuidor", 1, 0, 0, ""},
            {"DISTRIBUTION_INFO:ORGANISME:ADDRESS:electronicMailAddress", 0, 0, 0, "shop@example.org"},
            {"DISTRIBUTION_INFO:ORGANISME:HiHaOrderProcess", 0, 0, 0, l.si},
            {"DISTRIBUTION_INFO:ORGANISME:ORDER_PROCESS:fees", 0, 0, 0, es ? "Gratuito" : "Free"},
            // Python: datetime(2010, 3, 4).isoformat()
            {"DISTRIBUTION_INFO:ORGANISME:ORDER_PROCESS:plannedAvailableDateTime", 0, 1, 0, "2010-03-04T00:00:00"},
            {"DISTRIBUTION_INFO:ORGANISME:ORDER_PROCESS:plannedAvailableDateTimeISOguions", 0, 1, 0, "2010-03-04T00:00:00"},
            {"DISTRIBUTION_INFO:ORGANISME:HiHaTransferOptions", 0, 1, 0, l.si},
            {"DISTRIBUTION_INFO:ORGANISME:TRANSFER_OPTIONS:transferSize", 0, 0, 0, "1024"},
            {"DISTRIBUTION_INFO:ORGANISME:TRANSFER_OPTIONS:transferSize", 0, 1, 0, ""},
            {"DISTRIBUTION_INFO:ORGANISME:TRANSFER_OPTIONS:HiHaOnLineResources", 0, 1, 0, l.si},
            {"DISTRIBUTION_INFO:ORGANISME:TRANSFER_OPTIONS:ONLINE_RESOURCE:linkage", 0, 1, 1,
             "https://example.org/a&amp;b"},
            {"DISTRIBUTION_INFO:ORGANISME:TRANSFER_OPTIONS:ONLINE_RESOURCE:name", 0, 1, 1, es ? "Descarga" : "Download"},
            {"DISTRIBUTION_INFO:ORGANISME:TRANSFER_OPTIONS:ONLINE_RESOURCE:functionNameISO", 0, 1, 1, "download"},
            {"DISTRIBUTION_INFO:ORGANISME:TRANSFER_OPTIONS:ONLINE_RESOURCE:linkage", 0, 1, 2, ""},
            {"DISTRIBUTION_INFO:ORGANISME:TRANSFER_OPTIONS:HihaMedium", 0, 2, 0, l.si},
            {"DISTRIBUTION_INFO:ORGANISME:TRANSFER_OPTIONS:MEDIUM:volumes", 0, 2, 0, "2"},
            {"DISTRIBUTION_INFO:ORGANISME:TRANSFER_OPTIONS:MEDIUM:nameISO", 0, 2, 0, ""},
            {"DISTRIBUTION_INFO:ORGANISME:TRANSFER_OPTIONS:MEDIUM:mediumNote", 0, 2, 0, es ? "Dos discos" : "Two discs"},
            {"DISTRIBUTION_INFO:ORGANISME:HiHaFormats", 0, 0, 0, es ? l.si : ""},
            {"DISTRIBUTION_INFO:ORGANISME:FORMAT:name", 0, 0, 0, es ? "TIFF con georreferencia" : ""},
            {"DISTRIBUTION_INFO:HiHaFormats", 0, 0, 0, l.si},
            {"DISTRIBUTION_INFO:FORMAT:version", 0, 0, 0, "1.0"},
            {"DISTRIBUTION_INFO:FORMAT:version", 1, 0, 0, ""},
            {"DISTRIBUTION_INFO:HiHaTransferOptions", 0, 0, 0, l.si},
            {"DISTRIBUTION_INFO:TRANSFER_OPTIONS:MEDIUM:nameISO", 0, 0, 0, "cdRom"},
            {"DISTRIBUTION_INFO:TRANSFER_OPTIONS:MEDIUM:name", 0, 0, 0, "CDROM"},
            {"DISTRIBUTION_INFO:MEDIUM:mediumNote", 0, 0, 0, es ? "Nota de la capa" : "Layer note"},
            // The layer's medium note has no "TRANSFER_OPTIONS:" in its key: with it the key is unknown.
            {"DISTRIBUTION_INFO:TRANSFER_OPTIONS:MEDIUM:mediumNote", 0, 0, 0,
             "DISTRIBUTION_INFO:TRANSFER_OPTIONS:MEDIUM:mediumNote"},
        };
        for (const auto &c : casos) EXPECT_EQ(Valor(c.clau, l, c.i1, c.i2, c.i3), c.esperat) << c.clau << " " << l.slot;
    }
    // Only a layer-level format is enough for the distribution block.
    AlliberaMetadades(md);
    // The new record goes into the fixture's member, so TearDown releases this one and the old one
    // is not released twice.
    md = CreaMetadades();
    md->distribucio.nFormat = 1;
    // The format is all zeros, yet the block is announced: this key goes by the number of formats
    // and not by their content.
    md->distribucio.Format = (FORMAT_DISTRIBUCIO *)calloc(1, sizeof(FORMAT_DISTRIBUCIO));
    EXPECT_EQ(Valor("DISTRIBUTION_INFO:HiHaOrganismesOFormatsOTransferOptions"), "yes");
    // The pointer stays set while the count drops to zero, and the answer becomes empty, so the
    // count decides.
    md->distribucio.nFormat = 0;
    EXPECT_EQ(Valor("DISTRIBUTION_INFO:HiHaOrganismesOFormatsOTransferOptions"), "");
    // The unknown medium (row 0) has no ISO code: the ISO element stays empty.
    md->distribucio.nTransferOptions = 1;
    md->distribucio.TransferOptions = (OPCIO_TRANSFERENCIA *)calloc(1, sizeof(OPCIO_TRANSFERENCIA));
    md->distribucio.TransferOptions[0].MEDIUM = (MITJA_DISTRIBUCIO *)calloc(1, sizeof(MITJA_DISTRIBUCIO));
    EXPECT_EQ(Valor("DISTRIBUTION_INFO:TRANSFER_OPTIONS:MEDIUM:nameISO"), "");
    // No key above may show the user a message box, not even one with an index out of range or an
    // unknown name. SetUp resets the recorded user state, so a box found here comes from this
    // test.
    EXPECT_TRUE(tvtest::User().boxes.empty());
}

TEST_F(FamiliesMD, LineageKeysInTwoLanguages)
{
    LLINATGE &ll = md->llinatge;
    Text4(ll.statement, "Scanned maps", "Mapas escaneados");
    Text4(ll.DescripcioFonts, "Sheets", "Hojas");
    ll.nProcessos = 2;
    ll.Processos = (PROCES_LLINATGE *)calloc(2, sizeof(PROCES_LLINATGE));
    PROCES_LLINATGE &p = ll.Processos[0];
    IniciaPeriode(&p.date);
    // Only year and month are given. Century is 1999 / 100 + 1 = 20 with whole division, month is
    // 3, and the day key must be empty because the day stays undefined.
    p.date.inici.any = 1999;
    p.date.inici.mes = 3;
    // The HTML output expected below escapes the opening angle bracket and keeps the closing one.
    // XML output escapes both, as the unknown key in the credits test shows.
    p.history = strdup("Georeferenced <by hand>");
    p.nTolerancies = 1;
    p.Tolerancies = (TOLERANCIA_PROCES *)calloc(1, sizeof(TOLERANCIA_PROCES));
    strcpy(p.Tolerancies[0].nom, "RMS");
    p.Tolerancies[0].valor = 0.1 + 0.2; // 0.30000000000000004: fifteen significant digits
    // One party has only an organisation name and the other only an individual name. The
    // Organisation key gives "Survey", and OrganisationOrIndividualName falls back to the person
    // for party 1.
    p.nOrganismes = 2;
    p.Organismes = (DADES_ORGANISME *)calloc(2, sizeof(DADES_ORGANISME));
    InicialitzaOrganisme(&p.Organismes[0]);
    InicialitzaOrganisme(&p.Organismes[1]);
    strcpy(p.Organismes[0].OrganisationName, "Survey");
    strcpy(p.Organismes[1].IndividualName, "A. Person");
    // Process 1 gets an initialised date and nothing else, so its century and month keys must be
    // empty and its tolerance and party blocks absent.
    IniciaPeriode(&ll.Processos[1].date);
    for (const Llengua &l : {kAngles, kCastella}) {
        const bool es = l.slot == 1;
        const struct {
            const char *clau;
            // Here i1 is the process and i2 the tolerance or the party within it.
            uint32_t i1, i2;
            std::string esperat;
        } casos[] = {
            {"QUALITY:LINEAGE:HihaQualitat", 0, 0, l.si},
            {"QUALITATISO:HihadataQualityInfo", 0, 0, l.si},
            {"QUALITY:LINEAGE:LineageStatement", 0, 0, es ? "Mapas escaneados" : "Scanned maps"},
            {"QUALITY:LINEAGE:DescripcioFonts", 0, 0, es ? "Hojas" : "Sheets"},
            {"QUALITY:LINEAGE:HihaProcessosQualitat", 0, 0, l.si},
            {"QUALITY:LINEAGE:Organisation", 0, 0, "Survey"},
            {"QUALITY:LINEAGE:Organisation", 1, 0, ""},
            {"QUALITY:LINEAGE:History", 0, 0, "Georeferenced &lt;by hand>"},
            {"QUALITY:LINEAGE:CenturyISO", 0, 0, "20"},
            {"QUALITY:LINEAGE:YearISO", 0, 0, "1999"},
            {"QUALITY:LINEAGE:MonthISO", 0, 0, "3"},
            {"QUALITY:LINEAGE:DayISO", 0, 0, ""},
            {"QUALITY:LINEAGE:CenturyISO", 1, 0, ""},
            {"QUALITY:LINEAGE:MonthISO", 1, 0, ""},
            {"QUALITY:LINEAGE:HihaToleranciaProcesQualitat", 0, 0, l.si},
            {"QUALITY:LINEAGE:HihaToleranciaProcesQualitat", 1, 0, ""},
            {"QUALITY:LINEAGE:name", 0, 0, "RMS"},
            {"QUALITY:LINEAGE:value", 0, 0, "0.3"},
            {"QUALITY:LINEAGE:value", 0, 1, ""},
            {"QUALITY:LINEAGE:HiHaOrganismes", 0, 0, l.si},
            {"QUALITY:LINEAGE:HiHaOrganismes", 1, 0, ""},
            {"QUALITY:LINEAGE:ORGANISME:OrganisationOrIndividualName", 0, 1, "A. Person"},
            {"QUALITY:LINEAGE:ORGANISME:OrganisationOrIndividualName", 1, 0, ""},
        };
        for (const auto &c : casos) EXPECT_EQ(Valor(c.clau, l, c.i1, c.i2), c.esperat) << c.clau << " " << l.slot;
    }
    // The century key counts the year's hundreds plus one, so the year 2000 itself falls in the 21st.
    ll.Processos[0].date.inici.any = 2000;
    EXPECT_EQ(Valor("QUALITY:LINEAGE:CenturyISO"), "21");
}

TEST_F(FamiliesMD, PartyKeysAtTheirLevelsInTwoLanguages)
{
    SECCIO_METADADES &s = md->metadades;
    // Two contacts here against a single party in the overview make index 1 valid in one family
    // and out of range in the other, so a key that used the wrong count would show.
    s.nOrganismes = 2;
    s.Organismes = (DADES_ORGANISME *)calloc(2, sizeof(DADES_ORGANISME));
    InicialitzaOrganisme(&s.Organismes[0]);
    InicialitzaOrganisme(&s.Organismes[1]);
    strcpy(s.Organismes[0].OrganisationName, "Belcor");
    s.Organismes[0].nRecursos = 2;
    s.Organismes[0].Recursos = (RECURS_EN_LINIA *)calloc(2, sizeof(RECURS_EN_LINIA));
    // A linkage of blanks counts as none. URL_o_OrganisationName therefore gives the name "Belcor"
    // until a real linkage is stored near the end of the test.
    strcpy(s.Organismes[0].Recursos[0].linkage, "  ");
    strcpy(s.Organismes[0].Recursos[1].name[0], "Web page");
    strcpy(s.Organismes[0].Recursos[1].name[1], "Pagina web");
    // This name has no built-in contact block and the party has no resources, so both keys that
    // depend on the block are empty for index 1.
    strcpy(s.Organismes[1].OrganisationName, "Other");
    VISIO_GENERAL &vg = md->VisioGeneral;
    vg.nOrganismes = 1;
    vg.Organismes = (DADES_ORGANISME *)calloc(1, sizeof(DADES_ORGANISME));
    InicialitzaOrganisme(&vg.Organismes[0]);
    strcpy(vg.Organismes[0].IndividualName, "J. Smith");
    vg.Organismes[0].role = 2; // publisher
    vg.Organismes[0].nPhoneVoice = 1;
    // The numbers are one block of fixed-size rows, with nPhoneVoice giving how many are valid.
    // Asking for number 1 of a single one must give an empty text.
    vg.Organismes[0].phoneVoice = (char(*)[MIDA_TELEFON])calloc(1, MIDA_TELEFON);
    strcpy(vg.Organismes[0].phoneVoice[0], "+34 900");
    Text4(vg.Organismes[0].hoursOfService, "9 to 14", "de 9 a 14");
    for (const Llengua &l : {kAngles, kCastella}) {
        const bool es = l.slot == 1;
        const struct {
            const char *clau;
            uint32_t i1, i2;
            std::string esperat;
        } casos[] = {
            {"METADADES:HiHaOrganismes", 0, 0, l.si},
            {"METADADES:ORGANISME:NoEsPrimerOrganisme", 0, 0, ""},
            {"METADADES:ORGANISME:NoEsPrimerOrganisme", 1, 0, l.si},
            {"METADADES:ORGANISME:NoEsPrimerOrganisme", 2, 0, ""},
            {"METADADES:ORGANISME:ONLINE_RESOURCE:name", 0, 1, es ? "Pagina web" : "Web page"},
            {"METADADES:ORGANISME:URL_o_OrganisationName", 0, 0, "Belcor"},
            {"METADADES:ORGANISME:TelefonAdrecaContacteOrganismeSiOrvaneoBelcor", 1, 0, ""},
            {"METADADES:ORGANISME:HiHaOnLineResourcesOTelefonAdrecaContacteOrganismeSiOrvaneoBelcor", 1, 0, ""},
            {"METADADES:ORGANISME:HiHaOnLineResourcesOTelefonAdrecaContacteOrganismeSiOrvaneoBelcor", 0, 0, l.si},
            {"OVERVIEW:HiHaOrganismes", 0, 0, l.si},
            {"OVERVIEW:ORGANISME:OrganisationOrIndividualName", 0, 0, "J. Smith"},
            // Bounded by the overview parties, not by the two metadata contacts.
            {"OVERVIEW:ORGANISME:OrganisationOrIndividualName", 1, 0, ""},
            {"OVERVIEW:ORGANISME:HiHaPhones", 0, 0, l.si},
            {"OVERVIEW:ORGANISME:HiHaPhonesVoice", 0, 0, l.si},
            {"OVERVIEW:ORGANISME:HiHaPhonesFacsimile", 0, 0, ""},
            {"OVERVIEW:ORGANISME:PHONE:voice", 0, 0, "+34 900"},
            {"OVERVIEW:ORGANISME:PHONE:voice", 0, 1, ""},
            {"OVERVIEW:ORGANISME:hoursOfService", 0, 0, es ? "de 9 a 14" : "9 to 14"},
            {"OVERVIEW:ORGANISME:HiHaContactInfo", 0, 0, l.si},
            {"OVERVIEW:ORGANISME:role", 0, 0, es ? "Editor" : "Editor, Publisher"},
            {"OVERVIEW:ORGANISME:roleNameISO", 0, 0, "publisher"},
        };
        for (const auto &c : casos) EXPECT_EQ(Valor(c.clau, l, c.i1, c.i2), c.esperat) << c.clau << " " << l.slot;
    }
    // The built-in block of a known organisation is markup, also in an HTML document.
    const std::string bloc = Valor("METADADES:ORGANISME:TelefonAdrecaContacteOrganismeSiOrvaneoBelcor");
    // Searching backwards from position 0 can match only at the start, so a result of 0 means that
    // the block begins with this markup, unescaped.
    EXPECT_EQ(bloc.rfind("<gmd:phone><gmd:CI_Telephone><gmd:voice><gco:CharacterString>", 0), 0u) << bloc;
    EXPECT_NE(bloc.find("</gmd:CI_Address></gmd:address>"), std::string::npos) << bloc;
    // The overview party is a person without an organisation name, so the same key there must not
    // produce the block.
    EXPECT_NE(bloc, Valor("OVERVIEW:ORGANISME:TelefonAdrecaContacteOrganismeSiOrvaneoBelcor"));
    // A contact with a linkage gives it.
    strcpy(s.Organismes[0].Recursos[1].linkage, "https://belcor.example");
    // The linkage sits in resource 1 behind the blank one, so the key has to look past the first
    // resource before it falls back to the name.
    EXPECT_EQ(Valor("METADADES:ORGANISME:URL_o_OrganisationName"), "https://belcor.example");
    EXPECT_TRUE(tvtest::User().boxes.empty());
}

TEST_F(FamiliesMD, CreditsCounterAndUnknownKeys)
{
    // The text between the fixed pieces and after the last one depends on the run, so only the
    // start and the part around the program name are compared. The quotes are written as entities
    // in XML here and in HTML below.
    const std::string en = Valor("ClauDeduida_CreditsHTMGenerat", kAngles, 0, 0, 0, SORTIDA_MD_XML, "Generador");
    EXPECT_EQ(en.rfind("Metadata extraction performed by &quot;", 0), 0u) << en;
    EXPECT_NE(en.find("&quot; with the program Generador on "), std::string::npos) << en;
    const std::string es = Valor("ClauDeduida_CreditsHTMGenerat", kCastella, 0, 0, 0, SORTIDA_MD_HTML, "Generador");
    EXPECT_EQ(es.rfind("Extracci\xF3n de metadatos realizada por &quot;", 0), 0u) << es;
    EXPECT_NE(es.find("&quot; con el programa Generador el "), std::string::npos) << es;
    // The same key gives a new identifier each time, counting from the zero set in SetUp.
    EXPECT_EQ(Valor("ContadorID"), "ID1");
    EXPECT_EQ(Valor("ContadorID"), "ID2");
    // An unknown key comes back as its own text, escaped for the output format, so a misspelt key
    // is visible in the document.
    EXPECT_EQ(Valor("Unknown <key>", kAngles, 0, 0, 0, SORTIDA_MD_XML), "Unknown &lt;key&gt;");
}

TEST_F(FamiliesMD, ExtentKeysInTwoLanguages)
{
    // Must stay alive for the whole test: it provides the reference-system catalogue in which the
    // identifier stored below is looked up.
    tvtest::ResWorkFolder carpeta;
    md->SRH.tipus = SRH_CARTOGRAFIC;
    strcpy(md->SRH.HorizontalSystemIdentifier, "lat/long-ETRS89");
    // The order is minimum X, maximum X, minimum Y, maximum Y. With two decimals -3.14159 becomes
    // -3.14 and 42.875 becomes 42.88.
    md->DescEspacial.env = ENVOLUPANT{-3.14159, 3.25, 40.5, 42.875};
    strcpy(md->DescEspacial.geographicIdentifier[0], "Catalonia");
    // The literal is split because a hexadecimal escape takes every hexadecimal digit that
    // follows: without the break the final "a" would be read as part of the escape.
    strcpy(md->DescEspacial.geographicIdentifier[1], "Catalu\xF1" "a");
    Text4(md->DescEspacial.DescripcioExtensio, "North-east", "Noreste");
    md->VisioGeneral.objects = 'T';
    for (const Llengua &l : {kAngles, kCastella}) {
        const bool es = l.slot == 1;
        EXPECT_EQ(Valor("EXTENT:GeographicIdentifierCode", l), es ? "Catalu\xF1" "a" : "Catalonia");
        EXPECT_EQ(Valor("EXTENT:description", l), es ? "Noreste" : "North-east");
        // The expected text is taken from the message table in the same language, so the check
        // follows the table if its wording changes.
        EXPECT_EQ(Valor("EXTENT:CartographicPrincipalPointOfSymmetryZ", l), stb(0, 1126, l.missatges));
        EXPECT_EQ(Valor("EXTENT:MinLonReal2Dec", l), "-3.14");
        EXPECT_EQ(Valor("EXTENT:MaxLatReal2Dec", l), "42.88");
    }
    // Slot 3 has no identifier, and the texts of the other slots must not be used in its place.
    EXPECT_EQ(Valor("EXTENT:GeographicIdentifierCode", Llengua{3, IDIOMA_ANGLES, "yes"}), "");
    // A raster without a stored principal point writes the undefined value as nothing.
    md->VisioGeneral.objects = 'I';
    md->DescEspacial.PuntPrincipal[2] = NO_DEFINIT_MD;
    EXPECT_EQ(Valor("EXTENT:CartographicPrincipalPointOfSymmetryZ"), "");
    EXPECT_EQ(Valor("EXTENT:MinX"), Valor("EXTENT:MinX", kCastella));
    // An unknown key returns its own name, so the equality above would also hold for a key nobody
    // handles. This check rules that out.
    EXPECT_NE(Valor("EXTENT:MinX"), "EXTENT:MinX");
}

} // namespace
