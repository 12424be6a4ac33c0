// The organisations list dialog answered by the script user: the rows role by role, the view-only kind,
// additions, edits that re-sort, deletions, Cancel, and a backup that cannot be made.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "general/cadenes.h"
#include "general/missatge.h"
#include "metadata/metadades.h"
#include "metadata/qualitat_organisme.h"
#include "testenv.h"
#include "wqx/organism.h"

namespace {

// Drives the modal organisations list dialog with queued script lines and checks what it displayed
// and what it left in the caller's list. Each test queues its script first, then opens the dialog
// over a LlistaProva, because the modal call returns only once the dialog has closed. The results
// are then read from the recorded windows and boxes and from the list itself. The prefix below
// goes before script lines meant for the complete organisation dialog opened from the list; lines
// without it act on the list or answer a box.
const char kComplet[] = "[DLG_DADES_ORGANISME_COMPLET_ICONES_NOVES] ";

// Returns void because the ASSERT macros need it. A failed one leaves this helper only, with the
// name of the script line that was not accepted.
void ComencaLlista(const std::vector<std::string> &guio)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    tvtest::ResetUser();
    tvtest::User().Clear();
    for (const std::string &l : guio) ASSERT_TRUE(tvtest::User().Queue(l)) << l;
}

// Parties of the given roles and organisation names, in that order (already sorted by the caller).
struct LlistaProva {
    // The dialog receives the addresses of these three fields, so the array and its count can
    // change while it is open; read them again after Obre.
    uint32_t n = 0;
    DADES_ORGANISME *organismes = nullptr;
    METADADES_CAPA *md = nullptr;
    explicit LlistaProva(const std::vector<std::pair<int, std::string>> &parts)
    {
        n = uint32_t(parts.size());
        // An empty list is a null pointer with a count of 0, the same state the tests expect after
        // the last party is deleted.
        organismes = n ? static_cast<DADES_ORGANISME *>(calloc(n, sizeof(DADES_ORGANISME))) : nullptr;
        for (uint32_t i = 0; i < n; i++) {
            InicialitzaOrganisme(&organismes[i]);
            organismes[i].role = uint8_t(parts[i].first);
            // Unbounded copy: the names given by the tests must fit in OrganisationName.
            strcpy(organismes[i].OrganisationName, parts[i].second.c_str());
        }
    }
    // Passes the current pointer and count, so whatever array the dialog left is the one released.
    ~LlistaProva() { AlliberaLlistaOrganismes(&organismes, &n); }
    std::vector<std::pair<int, std::string>> Parts() const
    {
        std::vector<std::pair<int, std::string>> v;
        for (uint32_t i = 0; i < n; i++) v.push_back({organismes[i].role, organismes[i].OrganisationName});
        return v;
    }
    // The parameter block can live on the stack because DialogBoxParamA does not return until the
    // dialog has ended.
    INT_PTR Obre(uint8_t tipus)
    {
        PARAMETRES_LLISTA_ORGANISMES p{};
        p.titol = "Metadata";
        p.icones_noves = 1;
        p.n = &n;
        p.organismes = &organismes;
        p.metadades = &md;
        p.tipus_llista = tipus;
        return DialogBoxParamA(nullptr, DLG_ORGANISME, nullptr, ProcDialegOrganismes, reinterpret_cast<LPARAM>(&p));
    }
};

// Looks in the first recorded window, the list dialog itself, as the complete dialog only opens
// after it. at(0) throws if no window was recorded, and the result is null for an unknown control.
const compat::ui::ControlView *ControlLlista(int id) { return tvtest::User().windows.at(0).Find(id); }

std::vector<std::string> CaixesLlista()
{
    std::vector<std::string> v;
    for (const auto &b : tvtest::User().boxes) v.push_back(b.text);
    return v;
}

int CopiaQueFalla(const DADES_ORGANISME *origen, uint32_t n, DADES_ORGANISME **desti, uint32_t *n_desti)
{
    // The first party copied whole, then no memory: what the real copy leaves and reports.
    *desti = static_cast<DADES_ORGANISME *>(calloc(n, sizeof(DADES_ORGANISME)));
    *n_desti = n;
    // Every entry is initialised before one is copied, so the partial list is still valid to
    // release. With B and C as input, it holds B and one blank party.
    for (uint32_t i = 0; i < n; i++) InicialitzaOrganisme(&(*desti)[i]);
    if (n) CopiaOrganisme(&origen[0], &(*desti)[0]);
    MostraErrorMancaMemoria();
    return 1;
}

} // namespace

TEST(OrganisationsListDialog, RowsGoRoleByRoleWithTheirIndexWithinTheRole)
{
    ComencaLlista({"click 1"});
    LlistaProva l({{0, "Coord"}, {4, "Autor A"}, {4, "Autor B"}});
    // Only the third party gets these two values, so its row alone reads "Documentary Database"
    // and "yes", while the zeros of the others give "Metadata" and "no".
    l.organismes[2].NivellHerencia = 2;
    l.organismes[2].DeBDDocumental = 1;
    EXPECT_EQ(l.Obre(LLISTA_ORGANISMES_METADADES), IDOK);
    EXPECT_EQ(tvtest::User().windows.at(0).caption, "Edition of metadata related organizations");
    const compat::ui::ControlView *v = ControlLlista(1215);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->columns, (std::vector<std::string>{"Role", "Index", "Individual name", "Position", "Organization name",
                                                    "Online resources", "Data origin", "Inherited"}));
    // The role is written only on its first row: the two authors are 1/2 and 2/2, and the second
    // has a blank role cell.
    EXPECT_EQ(v->items, (std::vector<std::string>{"Coordinator | 1/1 |  |  | Coord |  | Metadata | no",
                                                  "Author | 1/2 |  |  | Autor A |  | Metadata | no",
                                                  " | 2/2 |  |  | Autor B |  | Documentary Database | yes"}));
    EXPECT_EQ(ControlLlista(348)->text, "Add...");
    EXPECT_EQ(ControlLlista(349)->text, "Delete...");
    EXPECT_EQ(ControlLlista(350)->text, "Edit...");
    EXPECT_EQ(ControlLlista(1220)->text, "Copying with a new role");
    EXPECT_EQ(l.n, 3u);
}

// The final lists show the order kept, by role number and then by name: C renamed to A moves ahead
// of B, and the copy of B as Owner (5) follows the Author (4).
TEST(OrganisationsListDialog, CommandsEditTheSortedListInPlace)
{
    struct Cas {
        const char *nom;
        uint8_t tipus;
        std::vector<std::pair<int, std::string>> inicials;
        std::vector<std::string> guio;
        INT_PTR resultat;
        std::vector<std::pair<int, std::string>> finals;
        // Expected box texts, in order. The literals that begin with "\xBF" are split after it
        // because the A of "Are" is a hexadecimal digit and would be read as part of the escape.
        std::vector<std::string> caixes;
    } casos[] = {
        {"edited to sort first", LLISTA_ORGANISMES_METADADES, {{4, "B"}, {4, "C"}},
         {"choose 1215 #1", "click 350", std::string(kComplet) + "type 1009 A", std::string(kComplet) + "click 1",
          "click 1"},
         IDOK, {{4, "A"}, {4, "B"}}, {}},
        {"added", LLISTA_ORGANISMES_CAPA, {{4, "B"}},
         {"click 348", std::string(kComplet) + "type 1009 Nou", std::string(kComplet) + "choose 1222 Coordinator",
          std::string(kComplet) + "click 1", "click 1"},
         IDOK, {{0, "Nou"}, {4, "B"}}, {}},
        {"added then cancelled", LLISTA_ORGANISMES_CAPA, {{4, "B"}},
         {"click 348", std::string(kComplet) + "type 1009 Nou", std::string(kComplet) + "click 1", "escape"}, IDCANCEL,
         {{4, "B"}}, {}},
        {"copied with a new role", LLISTA_ORGANISMES_CAPA, {{4, "B"}},
         {"choose 1215 #0", "click 1220", std::string(kComplet) + "choose 1222 Owner", std::string(kComplet) + "click 1",
          "click 1"},
         IDOK, {{4, "B"}, {5, "B"}}, {}},
        {"last one deleted", LLISTA_ORGANISMES_CAPA, {{4, "B"}}, {"choose 1215 #0", "click 349", "answer YES", "click 1"},
         IDOK, {}, {"\xBF" "Are you sure you want to delete the organization \"Author: B\"?"}},
        {"deletion refused", LLISTA_ORGANISMES_CAPA, {{4, "B"}}, {"choose 1215 #0", "click 349", "answer NO", "click 1"},
         IDOK, {{4, "B"}}, {"\xBF" "Are you sure you want to delete the organization \"Author: B\"?"}},
        {"nothing selected", LLISTA_ORGANISMES_CAPA, {{4, "B"}}, {"click 350", "click 1"}, IDOK, {{4, "B"}},
         {"No element from the list of \"Organizations\" has been chosen.\nPlease select one."}},
        {"double click on an empty list", LLISTA_ORGANISMES_CAPA, {}, {"dblclick 1215", "click 1"}, IDOK, {}, {}},
    };
    for (const Cas &c : casos) {
        ComencaLlista(c.guio);
        LlistaProva l(c.inicials);
        EXPECT_EQ(l.Obre(c.tipus), c.resultat) << c.nom;
        EXPECT_EQ(l.Parts(), c.finals) << c.nom;
        EXPECT_EQ(CaixesLlista(), c.caixes) << c.nom;
        // An emptied list must also have a null pointer, not just a count of 0; this covers the
        // deleted last party and the list that was empty from the start.
        if (c.finals.empty()) {
            EXPECT_EQ(l.organismes, nullptr) << c.nom;
        }
    }
}

TEST(OrganisationsListDialog, InheritedProcessPartiesAreOnlyLookedAt)
{
    ComencaLlista({"click 1"});
    LlistaProva l({{6, "Proc"}});
    EXPECT_EQ(l.Obre(LLISTA_ORGANISMES_PROCES_HERETAT), IDOK);
    EXPECT_EQ(tvtest::User().windows.at(0).caption, "Process related organizations (inherited)");
    // Cancel (2) is disabled as well, so the script can close this kind only with OK.
    for (int id : {2, 348, 349, 350, 1220, 1235}) EXPECT_FALSE(ControlLlista(id)->enabled) << id;
    EXPECT_TRUE(ControlLlista(1)->enabled);
}

// Without a backup Cancel could not put the list back: the dialog closes at once, after the copy's message.
TEST(OrganisationsListDialog, ABackupThatCannotBeMadeClosesTheDialog)
{
    // These lines are never played, since no window is recorded; the deletion they ask for must
    // not reach the list.
    ComencaLlista({"choose 1215 #0", "click 349", "escape"});
    LlistaProva l({{4, "B"}, {5, "C"}});
    CopiaSeguretatOrganismes = CopiaQueFalla;
    const INT_PTR r = l.Obre(LLISTA_ORGANISMES_CAPA);
    // The real copy is put back before any check, because the replacement is shared state that
    // would make later openings fail too.
    CopiaSeguretatOrganismes = CopiaLlistaOrganismes;
    EXPECT_EQ(r, IDCANCEL);
    EXPECT_TRUE(tvtest::User().windows.empty());
    EXPECT_EQ(CaixesLlista(), std::vector<std::string>{"Out of memory"});
    EXPECT_EQ(l.Parts(), (std::vector<std::pair<int, std::string>>{{4, "B"}, {5, "C"}}));
}

// The deletion question belongs to the dialog, which stays disabled under it.
TEST(OrganisationsListDialog, TheDeletionQuestionIsOwnedByTheDialog)
{
    ComencaLlista({"choose 1215 #0", "click 349", "answer NO", "click 1"});
    LlistaProva l({{4, "B"}});
    EXPECT_EQ(l.Obre(LLISTA_ORGANISMES_CAPA), IDOK);
    // Asserted rather than expected, since the next line indexes the first box.
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_EQ(tvtest::User().boxes[0].owner, tvtest::User().windows.at(0).hwnd);
}
