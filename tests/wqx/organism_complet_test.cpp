// The complete organisation dialog answered by the script user: how a new, an edited, a copied and a
// locked party open, what OK stores and Cancel puts back, an empty party, the contact lists and a list that
// cannot grow.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "general/memoria.h"
#include "metadata/metadades.h"
#include "metadata/qualitat_organisme.h"
#include "testenv.h"
#include "wqx/organism.h"

namespace {

// Must run before the dialog opens, because DialogBoxParamA returns only when the dialog has ended
// and the queued lines are what answers it. A failed ASSERT here leaves this helper only; the
// calling test goes on.
void ComencaComplet(const std::vector<std::string> &guio)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    tvtest::ResetUser();
    tvtest::User().Clear();
    for (const std::string &l : guio) ASSERT_TRUE(tvtest::User().Queue(l)) << l;
}

// A party with two phones and one resource.
DADES_ORGANISME PartComplet()
{
    // The party is returned by value, so its list pointers are copied and not the lists. The
    // caller's copy owns them and must be given to AlliberaOrganisme once.
    DADES_ORGANISME o;
    InicialitzaOrganisme(&o);
    o.role = 4;
    strcpy(o.OrganisationName, "Institut");
    o.nPhoneVoice = 2;
    // The lists come from the heap because the dialog may resize them and AlliberaOrganisme
    // releases them; a static array would not do here.
    o.phoneVoice = static_cast<char(*)[MIDA_TELEFON]>(calloc(2, MIDA_TELEFON));
    strcpy(o.phoneVoice[0], "111");
    strcpy(o.phoneVoice[1], "222");
    o.nRecursos = 1;
    o.Recursos = static_cast<RECURS_EN_LINIA *>(calloc(1, sizeof(RECURS_EN_LINIA)));
    strcpy(o.Recursos[0].linkage, "http://a");
    o.Recursos[0].function = 1;
    return o;
}

std::vector<std::string> TelefonsComplet(const DADES_ORGANISME &o)
{
    std::vector<std::string> v;
    for (uint32_t i = 0; i < o.nPhoneVoice; i++) v.push_back(o.phoneVoice[i]);
    return v;
}

// The mode is reported beside the result because the dialog can change it: an emptied party still
// ends with IDOK and is told apart only by MODE_ORGANISME_BUIT.
struct Obert {
    INT_PTR resultat;
    uint32_t mode;
};

Obert ObreComplet(DADES_ORGANISME *o, uint32_t mode, int rol_editable = 1, const char *plantilla =
                                                                             DLG_DADES_ORGANISME_COMPLET_ICONES_NOVES)
{
    // The dialog works on this local structure through the LPARAM pointer. That holds because the
    // call is modal: p is still alive when the dialog writes its mode, which is read after the
    // return.
    PARAMETRES_ORGANISME_COMPLET p{};
    p.titol = "Organizations";
    p.icones_noves = 1;
    p.mode = mode;
    p.organisme = o;
    p.rol_editable = rol_editable;
    INT_PTR r = DialogBoxParamA(nullptr, plantilla, nullptr, ProcDialegDadesOrganismeComplet, reinterpret_cast<LPARAM>(&p));
    return {r, p.mode};
}

// Window 0 is the organisation dialog, the first one opened; a text entry opened from it comes
// later. The view shows the controls as the dialog opened, not as the script left them: the new
// party test reads "0/0" in 1011 although its script has added a resource. What the script changed
// is therefore checked in the party itself. With no window recorded, at(0) throws.
const compat::ui::ControlView *ControlComplet(int id) { return tvtest::User().windows.at(0).Find(id); }
// A control the dialog does not have counts as not enabled, so a mistyped number satisfies an
// EXPECT_FALSE.
bool ActiuComplet(int id) { return ControlComplet(id) && ControlComplet(id)->enabled; }

std::vector<std::string> CaixesComplet()
{
    std::vector<std::string> v;
    for (const auto &b : tvtest::User().boxes) v.push_back(b.text);
    return v;
}

// Stands in for the function that resizes the contact lists. Like a failed realloc it returns null
// and leaves the old block alone, so the list the party already holds stays valid.
void *ReassignacioQueFalla(void *, size_t, size_t) { return nullptr; }

} // namespace

TEST(CompleteOrganisationDialog, ANewPartyOpensAsUnknownAndTakesWhatIsTyped)
{
    // Lines that begin with [DLG_NOU_TEXT] answer the text entry that button 1034 opens over the
    // dialog. Button 1014 has to be clicked before typing in 1017, which is read-only while the
    // party has no resource.
    ComencaComplet({"type 1005 Anna Puig", "type 1009 Servei", "click 1034", "[DLG_NOU_TEXT] type 351 93 555 00 00",
                    "[DLG_NOU_TEXT] enter", "click 1014", "type 1017 http://x", "choose 1021 Download", "enter"});
    DADES_ORGANISME o;
    InicialitzaOrganisme(&o);
    // The role is preset to 2 so that the 13 found after OK can only have come from the dialog: a
    // new party starts at "Unknown" whatever the structure held.
    o.role = 2;
    Obert r = ObreComplet(&o, MODE_ORGANISME_NOU);
    EXPECT_EQ(r.resultat, IDOK);
    EXPECT_EQ(r.mode, uint32_t(MODE_ORGANISME_NOU));
    EXPECT_EQ(ControlComplet(1222)->items.size(), 14u);
    EXPECT_EQ(ControlComplet(1222)->items.at(3), "Distributor");
    // The role is the position in this list: 14 items, numbered 0 to 13, with "Unknown" at 13. The
    // script chooses no role, so 13 is also what OK stores.
    ASSERT_EQ(ControlComplet(1222)->selected, std::vector<int>{13});
    EXPECT_EQ(ControlComplet(1222)->items.at(13), "Unknown");
    EXPECT_EQ(ControlComplet(1011)->text, "0/0");
    for (int id : {1012, 1013, 1021, 1223, 1023, 1025, 1027, 1028, 1030, 1031}) EXPECT_FALSE(ActiuComplet(id)) << id;
    EXPECT_TRUE(ControlComplet(1017)->readonly);
    EXPECT_TRUE(ActiuComplet(1014));
    EXPECT_EQ(ControlComplet(1004)->text, "Individual name:");
    EXPECT_EQ(ControlComplet(1034)->tooltip, "Add");
    EXPECT_EQ(ControlComplet(1035)->tooltip, "Delete");
    EXPECT_STREQ(o.IndividualName, "Anna Puig");
    EXPECT_STREQ(o.OrganisationName, "Servei");
    EXPECT_EQ(o.role, 13);
    EXPECT_EQ(TelefonsComplet(o), std::vector<std::string>{"93 555 00 00"});
    ASSERT_EQ(o.nRecursos, 1u);
    EXPECT_STREQ(o.Recursos[0].linkage, "http://x");
    EXPECT_EQ(o.Recursos[0].function, 1);
    AlliberaOrganisme(&o);
}

TEST(CompleteOrganisationDialog, EditsAreKeptOnOkAndPutBackOnCancel)
{
    // Each row gives the mode, origin and script, then the result, role, name, phones and messages
    // expected. In "cancelled" the script deletes 111 and adds 333, which makes the list 222, 333;
    // escape must bring back 111, 222 along with the old name. In "nothing selected" the message
    // leaves the dialog open, so a further click on OK is needed to end it.
    struct Cas {
        const char *nom;
        uint32_t mode;
        uint8_t origen;
        std::vector<std::string> guio;
        INT_PTR resultat;
        uint8_t rol;
        const char *organisme;
        std::vector<std::string> telefons;
        std::vector<std::string> caixes;
    } casos[] = {
        {"edited", MODE_ORGANISME_EDITA, 0,
         {"type 1009 Altre", "choose 1222 Owner", "choose 1033 222", "click 1035", "click 1"}, IDOK, 5, "Altre", {"111"}, {}},
        {"cancelled", MODE_ORGANISME_EDITA, 0,
         {"type 1009 Altre", "choose 1033 111", "click 1035", "click 1034", "[DLG_NOU_TEXT] type 351 333",
          "[DLG_NOU_TEXT] enter", "escape"},
         IDCANCEL, 4, "Institut", {"111", "222"}, {}},
        // Adding a phone and cancelling the text entry leaves the list as it was.
        {"entry cancelled", MODE_ORGANISME_EDITA, 0, {"click 1034", "[DLG_NOU_TEXT] escape", "click 1"}, IDOK, 4,
         "Institut", {"111", "222"}, {}},
        {"phone edited", MODE_ORGANISME_EDITA, 0,
         {"choose 1033 111", "click 1036", "[DLG_NOU_TEXT] type 351 999", "[DLG_NOU_TEXT] enter", "click 1"}, IDOK, 4,
         "Institut", {"999", "222"}, {}},
        {"nothing selected", MODE_ORGANISME_EDITA, 0, {"click 1036", "click 1"}, IDOK, 4, "Institut", {"111", "222"},
         {"No element from the list of \"Phone\" has been chosen.\nPlease select one."}},
        // A copy: only the role can change.
        {"copy", MODE_ORGANISME_COPIA, 0, {"choose 1222 Custodian", "enter"}, IDOK, 10, "Institut", {"111", "222"}, {}},
    };
    for (const Cas &c : casos) {
        ComencaComplet(c.guio);
        // A new party for every row, since the dialog changes it in place and one row's edits
        // would otherwise reach the next.
        DADES_ORGANISME o = PartComplet();
        o.DeBDDocumental = c.origen;
        Obert r = ObreComplet(&o, c.mode);
        EXPECT_EQ(r.resultat, c.resultat) << c.nom;
        EXPECT_EQ(o.role, c.rol) << c.nom;
        EXPECT_STREQ(o.OrganisationName, c.organisme) << c.nom;
        EXPECT_EQ(TelefonsComplet(o), c.telefons) << c.nom;
        EXPECT_EQ(CaixesComplet(), c.caixes) << c.nom;
        // No row touches the resources, so the first of one is shown whatever the mode.
        EXPECT_EQ(ControlComplet(1011)->text, "1/1") << c.nom;
        EXPECT_EQ(ControlComplet(1017)->text, "http://a") << c.nom;
        // In a copy the text fields are read-only and the buttons that change the lists are
        // disabled, while the role list 1222 stays enabled.
        if (c.mode == MODE_ORGANISME_COPIA) {
            for (int id : {1005, 1007, 1009, 1017, 1049}) EXPECT_TRUE(ControlComplet(id)->readonly) << id;
            for (int id : {1034, 1035, 1036, 1014, 1015, 1021}) EXPECT_FALSE(ActiuComplet(id)) << id;
            EXPECT_TRUE(ActiuComplet(1222));
        }
        AlliberaOrganisme(&o);
    }
}

TEST(CompleteOrganisationDialog, APartyFromTheDocumentaryDatabaseIsReadOnly)
{
    ComencaComplet({"enter"});
    DADES_ORGANISME o = PartComplet();
    // This mark outweighs the mode: the dialog is opened for editing and still locks its fields.
    // Unlike a copy, it locks the role list 1222 as well.
    o.DeBDDocumental = 1;
    EXPECT_EQ(ObreComplet(&o, MODE_ORGANISME_EDITA).resultat, IDOK);
    for (int id : {1005, 1007, 1009, 1049, 1051, 1053, 1055}) EXPECT_TRUE(ControlComplet(id)->readonly) << id;
    for (int id : {1222, 1034, 1035, 1036, 1039, 1040, 1041, 1045, 1046, 1047, 1058, 1059, 1060, 1028, 1031})
        EXPECT_FALSE(ActiuComplet(id)) << id;
    AlliberaOrganisme(&o);
}

TEST(CompleteOrganisationDialog, AnEmptyPartyIsDroppedWithAMessage)
{
    struct Cas {
        uint32_t mode;
        const char *caixa;
    } casos[] = {{MODE_ORGANISME_NOU, "It will not add an empty string"},
                 {MODE_ORGANISME_EDITA, "As a string of spaces it will be deleted"}};
    for (const Cas &c : casos) {
        // The text typed is a single space, the one after the separator, so a name made of blanks
        // counts as empty. Trimming the end of this line would change what is tested.
        ComencaComplet({"type 1009  ", "enter"});
        DADES_ORGANISME o;
        InicialitzaOrganisme(&o);
        Obert r = ObreComplet(&o, c.mode);
        EXPECT_EQ(r.resultat, IDOK) << c.mode;
        EXPECT_EQ(r.mode, uint32_t(MODE_ORGANISME_BUIT)) << c.mode;
        EXPECT_EQ(CaixesComplet(), std::vector<std::string>{c.caixa}) << c.mode;
        // The dropped party still belongs to the caller, who releases it as usual.
        AlliberaOrganisme(&o);
    }
}

// A contact list that cannot grow stays as it was, and the failure is reported.
TEST(CompleteOrganisationDialog, AListThatCannotGrowStaysAsItWas)
{
    // No line answers the text entry, because the addition is expected to stop at the failed
    // growth. The click on OK then goes to the organisation dialog.
    ComencaComplet({"click 1034", "click 1"});
    DADES_ORGANISME o = PartComplet();
    ReassignaLlistaOrganisme = ReassignacioQueFalla;
    Obert r = ObreComplet(&o, MODE_ORGANISME_EDITA);
    // The function pointer is shared by every dialog opened afterwards, so the real one is put
    // back at once, before the checks.
    ReassignaLlistaOrganisme = ReassignaMemoriaAmbZeros;
    EXPECT_EQ(r.resultat, IDOK);
    EXPECT_EQ(CaixesComplet(), std::vector<std::string>{"Out of memory"});
    EXPECT_EQ(TelefonsComplet(o), (std::vector<std::string>{"111", "222"}));
    AlliberaOrganisme(&o);
}

// What OK finds missing is told in a box that belongs to the dialog, which stays disabled under it.
TEST(CompleteOrganisationDialog, ItsBoxesAreOwnedByTheDialog)
{
    // Each row spoils one value and keeps the other valid, so exactly one box is expected. 200
    // lies outside the roles 0 to 13 and matches no item of that list.
    struct Cas {
        const char *nom;
        uint8_t rol, funcio;
    } casos[] = {
        {"no role", 200, 1},
        {"no resource function", 4, 200},
    };
    for (const Cas &c : casos) {
        // The box refuses the OK and the dialog stays open; escape then closes it, which is why
        // the result is IDCANCEL.
        ComencaComplet({"enter", "escape"});
        DADES_ORGANISME o = PartComplet();
        o.role = c.rol;
        o.Recursos[0].function = c.funcio;
        EXPECT_EQ(ObreComplet(&o, MODE_ORGANISME_EDITA).resultat, IDCANCEL) << c.nom;
        ASSERT_EQ(tvtest::User().boxes.size(), 1u) << c.nom << "\n" << ::testing::PrintToString(CaixesComplet());
        EXPECT_EQ(tvtest::User().boxes[0].owner, tvtest::User().windows.at(0).hwnd) << c.nom;
        AlliberaOrganisme(&o);
    }
}
