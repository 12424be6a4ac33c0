// Field access paths through a tree of related tables: text forms, enumeration, accessors, and the
// resolution of a path into the values of every main record, compared with sqlite3's joins.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dbf/CapcaDBF.h"
#include "rel/accescamp.h"
#include "dbf/f_dbf.h"
#include "rel/f_dbf_seleccio.h"
#include "dbf/lect_dbf.h"
#include "rel/odbc_dbf.h"
#include "dbf_util.h"
#include "sqlite_util.h"
#include "general/memoria.h"
#include "rel/taulesassoc.h"
#include "vector/enllac_capes.h"

using namespace dbftest;
namespace fs = std::filesystem;

namespace {

// Main table: ID (relational), MUN (key into municipalities), VAL.
// Municipalities: CODI (relational, text), NOM, COM (key into counties, numeric).
// Counties: ID (relational, numeric), NOM.
struct Fila {
    // Cells are texts in field order. Registre reads one for each field, so a row needs at least
    // as many cells as its table has fields.
    std::vector<std::string> cel;
};

// The text is cut to the width first, so the unsigned subtraction w - r.size() cannot wrap. With
// width 5, "7.0" becomes two blanks and 7.0 when aligned right.
std::string Ajusta(const std::string &s, uint32_t w, bool dreta)
{
    std::string r = s.substr(0, w);
    return dreta ? std::string(w - r.size(), ' ') + r : r + std::string(w - r.size(), ' ');
}

// Numeric cells are aligned right and the others left, with no separator. The first main record,
// with widths 4, 3 and 6, gives 13 characters: "   1", "A  " and "   1.5".
std::string Registre(const std::vector<CampCru> &camps, const Fila &f)
{
    std::string r;
    for (size_t i = 0; i < camps.size(); i++) r += Ajusta(f.cel[i], camps[i].amplada, camps[i].tipus == 'N');
    return r;
}

std::string Trim(const std::string &s)
{
    size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
    // A text of blanks alone has to be caught here: substr throws when its start is npos.
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// An empty cell becomes NULL, which matches nothing in a join, as a blank key must. Quotes are not
// escaped, so the sample cells must not contain one.
std::string Sql(const std::string &s) { return s.empty() ? "NULL" : "'" + s + "'"; }

class AccesCamps : public ::testing::Test {
protected:
    void SetUp() override
    {
        Prepara();
        dir = tvtest::NewFolder("accescamps");
    }
    void TearDown() override
    {
        // The tables go before their folder, because Windows does not delete a file that is still
        // open. Releasing the main table takes the attached ones with it.
        AlliberaBD(&principal);
        fs::remove_all(dir);
    }
    // Gives null when the header cannot be read, which the callers check. The result passes to the
    // BD_TAULA it is put into and is released through it.
    BDXP *Obre(const std::string &nom, const std::vector<CampCru> &camps, const std::vector<Fila> &files)
    {
        std::vector<std::string> regs;
        for (auto &f : files) regs.push_back(Registre(camps, f));
        std::string cami = dir + "/" + nom;
        tvtest::WriteFile(cami, FesDBF(camps, regs));
        return LlegeixCapcaleraBDXP(W(cami).c_str(), 0);
    }
    // Attaches a table under field camp of the parent, keyed by its field rel, with an alias.
    void Associa(BD_TAULA *pare, uint32_t camp, BDXP *fill, uint32_t rel, const char *alies)
    {
        BD_TAULA t;
        // The handle is a local that is not released here: its descriptor and its alias pass to
        // the parent's field, which releases them later. A failed assertion leaves this helper
        // alone, not the calling test.
        InicialitzaBD(&t, BD_DBF, fill, 0);
        t.alies = alies ? strdup(alies) : nullptr;
        ASSERT_EQ(AfegeixTaulaAssociadaCamp(&t, rel, &DonaBDXPDeBD(pare)->Camp[camp], nullptr, nullptr), 0);
    }
    // Builds the chain of main table, municipalities and counties, hung from field 1 (MUN) and
    // then from field 2 (COM). It does not release an earlier tree, so a test that calls it again
    // must do that first.
    void Arbre()
    {
        BDXP *m = Obre("m.dbf", cm, fm);
        ASSERT_NE(m, nullptr);
        // Field 0, ID, is the key that the resolution gives with each row.
        m->CampRelacional = 0;
        InicialitzaBD(&principal, BD_DBF, m, 0);
        BDXP *mu = Obre("mu.dbf", cmu, fmu);
        ASSERT_NE(mu, nullptr);
        Associa(&principal, 1, mu, 0, "MUNIC");
        BDXP *co = Obre("co.dbf", cco, fco);
        ASSERT_NE(co, nullptr);
        // The counties must hang from the handle stored in the tree, so it is fetched again; the
        // local one used to attach the municipalities is gone.
        Associa(DonaTaulaAssociadaCampBD(&principal, 1, 0), 2, co, 0, "COMARQ");
    }
    std::string dir;
    // Zeroed from the start, so that TearDown finds an empty handle when a test stops before
    // filling it.
    BD_TAULA principal{};
    std::vector<CampCru> cm = {{"ID", 'N', 4}, {"MUN", 'C', 3}, {"VAL", 'N', 6, 1}};
    std::vector<CampCru> cmu = {{"CODI", 'C', 3}, {"NOM", 'C', 8}, {"COM", 'N', 5, 1}};
    std::vector<CampCru> cco = {{"ID", 'N', 3}, {"NOM", 'C', 7}};
    // Records counted from 0 cover one case apiece: 1 has a blank VAL, 3 has no key, 4 has a blank
    // MUN, 5 points to a municipality Z that does not exist, and 7 has the key 0.
    std::vector<Fila> fm = {{{"1", "A", "1.5"}}, {{"2", "B", ""}},  {{"3", "07", "-2"}}, {{"", "A", "9"}},
                            {{"5", "", "3"}},    {{"6", "Z", "4"}}, {{"7", "C", "0.5"}}, {{"0", "A", "8"}},
                            {{"9", "7", "12"}},  {{"10", "D", "1"}}};
    // A repeats (relation to many), 7 and 07 differ as texts, COM 7.0 is the county 7.
    std::vector<Fila> fmu = {{{"B", "Bosc", "7.0"}}, {{"A", "Alp", "3"}}, {{"07", "Set", "12"}}, {{"A", "Avia", "7"}},
                             {{"C", "", "3"}},       {{"7", "Sis", "1"}}, {{"D", "Dos", ""}},   {{"A", "Anser", "abc"}}, {{"E", "Ext", "99"}}};
    // County 7 appears twice, so a municipality with COM 7 reaches two names, and county 12 has a
    // blank name, which gives a row without value.
    std::vector<Fila> fco = {{{"3", "Cerd"}}, {{"7", "Bergu"}}, {{"12", ""}}, {{"7", "Solso"}}};
};

TEST_F(AccesCamps, TextFormsRoundTripAndRefusals)
{
    Arbre();
    const char s = SEPARADOR_ACCES_CAMP;
    auto T = [&](std::vector<std::string> p) {
        std::string r;
        for (size_t k = 0; k < p.size(); k++) r += (k ? std::string(1, s) : "") + p[k];
        return r;
    };
    // Names are matched regardless of case. A path that stops at a table, MUN and MUNIC, is read
    // as the field MUN alone. Refused are a table index out of range or not wholly a number, a
    // field with no associated table, an unknown field and an unknown style.
    struct Cas {
        std::string text;
        int estil;
        // A step is a field index and the associated table to enter from it; -1 ends the path.
        // MUN, MUNIC, NOM is {1, 0}, {1, -1}: field 1 of the main table, its table 0, then field 1
        // there.
        std::vector<PAS_ACCES_CAMP_BD4> passos; // empty: refused
        // Style 7 writes the table's alias and style 8 its index; both write field names as the
        // table spells them, whichever style was read.
        std::string estil7, estil8;
    } casos[] = {
        {"VAL", 7, {{2, -1}}, "VAL", "VAL"},
        {"val", 8, {{2, -1}}, "VAL", "VAL"},
        {T({"MUN", "MUNIC", "NOM"}), 7, {{1, 0}, {1, -1}}, T({"MUN", "MUNIC", "NOM"}), T({"MUN", "0", "NOM"})},
        {T({"mun", "0", "nom"}), 8, {{1, 0}, {1, -1}}, T({"MUN", "MUNIC", "NOM"}), T({"MUN", "0", "NOM"})},
        {T({"MUN", "munic", "COM", "COMARQ", "NOM"}), 7, {{1, 0}, {2, 0}, {1, -1}},
         T({"MUN", "MUNIC", "COM", "COMARQ", "NOM"}), T({"MUN", "0", "COM", "0", "NOM"})},
        {T({"MUN", "MUNIC"}), 7, {{1, -1}}, "MUN", "MUN"},
        {T({"MUN", "5", "NOM"}), 7, {}, "", ""},
        {T({"MUN", "-1", "NOM"}), 7, {}, "", ""},
        {T({"MUN", "1x", "NOM"}), 7, {}, "", ""},
        {T({"ID", "0", "NOM"}), 7, {}, "", ""},
        {"XX", 7, {}, "", ""},
        {T({"MUN", "MUNIC", "XX"}), 8, {}, "", ""},
        {"VAL", 4, {}, "", ""},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.text + " style " + std::to_string(c.estil));
        tvtest::ResetUser();
        AccesACampBD4 a{};
        int r = Cadena_a_AccesACampBD4(&principal, &a, c.text.c_str(), c.estil, 1);
        ASSERT_EQ(r, c.passos.empty() ? 0 : 1);
        ASSERT_EQ(a.n_passos, c.passos.size());
        if (c.passos.empty()) {
            // A refused path holds no steps, so this case can go on without releasing anything.
            EXPECT_EQ(a.pas, nullptr);
            EXPECT_TRUE(AlgunaCaixaConte(c.estil == 4 ? "Style 4 not implemented in Cadena_a_AccesACampBD4()"
                                                      : "Wrong access to field ("))
                << DarreraCaixa();
            continue;
        }
        for (size_t k = 0; k < c.passos.size(); k++) {
            EXPECT_EQ(a.pas[k].camp, c.passos[k].camp);
            EXPECT_EQ(a.pas[k].taula, c.passos[k].taula);
        }
        EXPECT_EQ(ValidaAccesACampBD4(&principal, &a), ACCES_VALID);
        char buf[200];
        EXPECT_EQ(std::string(AccesACampBD4_a_Cadena(&principal, &a, buf, sizeof buf, 7)), c.estil7);
        EXPECT_EQ(std::string(AccesACampBD4_a_Cadena(&principal, &a, buf, sizeof buf, 8)), c.estil8);
        AccesACampBD4 b{};
        // The buffer still has the style 8 text, the last one written. Reading it as style 7 shows
        // that an index is accepted where an alias is expected.
        ASSERT_EQ(Cadena_a_AccesACampBD4(&principal, &b, buf, 7, 1), 1);
        // This comparison gives 1 for equal paths, the reverse of ComparaBD and ComparaCampBDXP,
        // which give 0 for equal.
        EXPECT_EQ(ComparaAccesACampBD4(&a, &b), 1);
        AlliberaAccesACampBD4(&b);
        AlliberaAccesACampBD4(&a);
    }
    // Silent when asked, except for an unknown style.
    tvtest::ResetUser();
    AccesACampBD4 a{};
    EXPECT_EQ(Cadena_a_AccesACampBD4(&principal, &a, "XX", 7, 0), 0);
    EXPECT_TRUE(tvtest::User().boxes.empty());
}

// The table layer releases, copies and compares a field's associated tables with their handles itself: a
// path through the tree resolves, and a copied field holds its own tree, equal to the source's.
TEST_F(AccesCamps, AFieldsAssociatedTablesAreCopiedComparedAndReleasedWithTheField)
{
    Arbre();
    // Points into the tree, which still owns the field; the test releases its copy and leaves this
    // one to TearDown.
    const CAMP_BDXP *mun = &DonaBDXPDeBD(&principal)->Camp[1];
    ASSERT_EQ(mun->NTaulesAssociades, 1u);
    const std::string nom = std::string("MUN") + SEPARADOR_ACCES_CAMP + "MUNIC" + SEPARADOR_ACCES_CAMP + "NOM";
    // Zeroed memory leaves the remaining conditions empty, with null names, when the selection is
    // resolved.
    SELECCIO_REGISTRES *s = (SELECCIO_REGISTRES *)calloc(1, sizeof(SELECCIO_REGISTRES));
    ASSERT_NE(s, nullptr);
    s->condicio[0].NomCamp = strdup(nom.c_str());
    s->condicio[0].valor = strdup("Alp");
    s->condicio[0].operador = EQ;
    // Turns the name of the condition into steps, the same {1, 0}, {1, -1} that reading the text
    // as a path gives.
    EXPECT_EQ(ResolNomsCampsSeleccio(s, &principal), 0);
    ASSERT_EQ(s->condicio[0].acces.n_passos, 2u);
    EXPECT_EQ(s->condicio[0].acces.pas[0].camp, 1u);
    EXPECT_EQ(s->condicio[0].acces.pas[0].taula, 0);
    EXPECT_EQ(s->condicio[0].acces.pas[1].camp, 1u);
    EXPECT_EQ(s->condicio[0].acces.pas[1].taula, -1);
    // Empties the selection's contents but not the structure, which is freed separately.
    BuidaSeleccioRegistres(s, 1);
    free(s);
    CAMP_BDXP copia{};
    ASSERT_EQ(CopiaCampBDXP(&copia, mun), 0);
    ASSERT_EQ(copia.NTaulesAssociades, 1u);
    EXPECT_NE(copia.TaulesAssociades, mun->TaulesAssociades);
    // Both levels must differ. With a new array over the same descriptor, releasing the copy would
    // take the descriptor away from the tree, and TearDown would release it a second time.
    EXPECT_NE(copia.TaulesAssociades[0].descriptor, mun->TaulesAssociades[0].descriptor);
    EXPECT_EQ(ComparaCampBDXP(&copia, mun, 0), 0);
    AlliberaCampBDXP(&copia);
    // The release also clears the count and the pointer, so the field does not refer to freed
    // tables.
    EXPECT_EQ(copia.NTaulesAssociades, 0u);
    EXPECT_EQ(copia.TaulesAssociades, nullptr);
}

// A kind's operations that count their calls: the handle goes through the operations its kind declared.
struct Crides {
    // The counters are global because the operations are plain function pointers, with no argument
    // through which a test could pass its own.
    int allibera = 0, copia = 0, compara = 0;
} g_crides;
void AlliberaComptat(void *d)
{
    g_crides.allibera++;
    free(d);
}
// Returns 0 on success and 1 when there is no memory, with *desti null in that case.
int CopiaComptat(void **desti, const void *origen)
{
    g_crides.copia++;
    *desti = malloc(sizeof(int));
    if (*desti) memcpy(*desti, origen, sizeof(int));
    return *desti ? 0 : 1;
}
// The result is 0 for equal and 1 for different, without memcmp's sign; the third argument plays
// no part.
int ComparaComptat(const void *a, const void *b, int)
{
    g_crides.compara++;
    return memcmp(a, b, sizeof(int)) ? 1 : 0;
}
// The order is release, copy, compare. The table has static lifetime, so its address stays valid
// after the test that declares it.
const OPERACIONS_DESCRIPTOR_BD kComptades = {AlliberaComptat, CopiaComptat, ComparaComptat};

TEST(TaulaBD, AHandleReleasesCopiesAndComparesItsDescriptorThroughTheOperationsOfItsKind)
{
    // The declaration holds for the whole kind and not for one handle, so it must come before the
    // handles are used and be put back at the end.
    DeclaraOperacionsDescriptorBD(BD_BANDES, &kComptades);
    g_crides = {};
    int *valor = (int *)malloc(sizeof(int));
    ASSERT_NE(valor, nullptr);
    *valor = 7;
    BD_TAULA a, b;
    // From here the handle owns valor, which has to be heap memory because AlliberaComptat frees
    // it.
    InicialitzaBD(&a, BD_BANDES, valor, RELACIO_1_N_DICC);
    a.NomREL = strdup("capa.rel");
    ASSERT_EQ(CopiaBD(&b, &a), 0);
    EXPECT_EQ(g_crides.copia, 1);
    EXPECT_NE(b.descriptor, a.descriptor);
    EXPECT_STREQ(b.NomREL, "capa.rel");
    EXPECT_NE(b.NomREL, a.NomREL);
    EXPECT_EQ(ComparaBD(&a, &b, 0), 0);
    *(int *)b.descriptor = 8;
    // The change through b leaves a at 7, so the same comparison turns from 0 to 1. The count of 2
    // below shows that both answers came from the declared operation.
    EXPECT_EQ(ComparaBD(&a, &b, 0), 1);
    EXPECT_EQ(g_crides.compara, 2);
    AlliberaBD(&a);
    AlliberaBD(&b);
    // Two handles with a descriptor apiece give two releases. After its release a handle is back
    // to null pointers and the kind BD_CAP.
    EXPECT_EQ(g_crides.allibera, 2);
    EXPECT_EQ(a.descriptor, nullptr);
    EXPECT_EQ(a.NomREL, nullptr);
    EXPECT_EQ(a.TipusBD, BD_CAP);
    // The band tables' own operations again, for the tests after this one.
    DeclaraDescriptorBandes();
}

TEST_F(AccesCamps, WritingStylesStayWithinTheBuffer)
{
    Arbre();
    PAS_ACCES_CAMP_BD4 p3[3] = {{1, 0}, {2, 0}, {1, -1}};
    // The path points to the array above, on the stack, so it must not be given to
    // AlliberaAccesACampBD4. The same holds for the other paths built from local arrays.
    AccesACampBD4 a{3, p3};
    char buf[64];
    const std::string cami_co = DonaNomFitxerBD(DonaTaulaAssociadaCampBD(DonaTaulaAssociadaCampBD(&principal, 1, 0), 2, 0));
    struct Cas {
        int estil;
        // The size includes the terminating null. "NOM (C)" needs 8, so style 11 with 6 falls back
        // to the name alone. Style 7 with 14 fits "MUN`MUNIC`..." exactly, 13 characters and the
        // null. With 23 the first 21 characters fit, but neither NOM nor the dots do, since either
        // would need 25.
        size_t mida;
        std::string esperat; // "*" : checked apart
    } casos[] = {
        {1, 64, "NOM"}, {11, 64, "NOM (C)"}, {11, 6, "NOM"}, {5, 8, "NOM (C)"}, {7, 64, "MUN`MUNIC`COM`COMARQ`NOM"},
        {7, 14, "MUN`MUNIC`..."}, {7, 23, "MUN`MUNIC`COM`COMARQ`"}, {8, 64, "MUN`0`COM`0`NOM"}, {4, 64, "*"},
        {4, 30, "*"},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(std::to_string(c.estil) + "/" + std::to_string(c.mida));
        // Filled with x so that a missing terminator shows as a result longer than the size
        // allows.
        memset(buf, 'x', sizeof buf);
        std::string r = AccesACampBD4_a_Cadena(&principal, &a, buf, c.mida, c.estil);
        EXPECT_LT(r.size(), c.mida);
        if (c.esperat != "*") {
            EXPECT_EQ(r, c.esperat);
        } else if (c.mida >= cami_co.size() + 7) {
            // The 7 added to the file name's length are "NOM (", the closing parenthesis and the
            // null.
            EXPECT_EQ(r, "NOM (" + cami_co + ")");
        } else {
            // When the file name does not fit, the parentheses must still close; how the name is
            // shortened is left open.
            EXPECT_EQ(r.substr(0, 5), "NOM (");
            EXPECT_EQ(r.back(), ')');
        }
    }
    for (int estil : {0, 9, 10, 12}) {
        tvtest::ResetUser();
        EXPECT_STREQ(AccesACampBD4_a_Cadena(&principal, &a, buf, sizeof buf, estil), "");
        EXPECT_TRUE(AlgunaCaixaConte("Style " + std::to_string(estil) + " not implemented in AccesACampBD4_a_Cadena()"));
    }
    // Without a buffer, or with size 0, the answer is null and not an empty text, so a caller
    // cannot print it unchecked.
    EXPECT_EQ(AccesACampBD4_a_Cadena(&principal, &a, nullptr, 10, 1), nullptr);
    EXPECT_EQ(AccesACampBD4_a_Cadena(&principal, &a, buf, 0, 1), nullptr);
}

TEST_F(AccesCamps, ValidationEnumerationAndSearch)
{
    Arbre();
    // The last step's field is checked against its table like every other.
    PAS_ACCES_CAMP_BD4 fora[2] = {{1, 0}, {3, -1}};
    // Municipalities have the fields 0 to 2, so the first step is right and the second is not.
    AccesACampBD4 a{2, fora};
    EXPECT_EQ(ValidaAccesACampBD4(&principal, &a), ACCES_INVALID);
    EXPECT_EQ(ResolCampAccesACampBD4(&principal, &a, nullptr), nullptr);
    EXPECT_EQ(ValidaAccesACampBD4(&principal, nullptr), ACCES_NUL);
    AccesACampBD4 buit{};
    // A null path and a path without steps have different codes, and two paths without steps count
    // as equal.
    EXPECT_EQ(ValidaAccesACampBD4(&principal, &buit), ACCES_BUIT);
    EXPECT_EQ(ComparaAccesACampBD4(&buit, &buit), 1);
    PAS_ACCES_CAMP_BD4 un[1] = {{0, -1}};
    AccesACampBD4 u{1, un};
    EXPECT_EQ(ValidaAccesACampBD4(&principal, &u), ACCES_VALID);
    EXPECT_EQ(ComparaAccesACampBD4(&u, &buit), 0);

    // Tree order: ID MUN [CODI NOM COM [ID NOM]] VAL.
    const std::vector<std::string> ordre = {"ID", "MUN", "CODI", "NOM", "COM", "ID", "NOM", "VAL"};
    char buf[100];
    for (uint32_t n = 0; n < ordre.size(); n++) {
        // The index goes in by address and may come back changed, so the loop gives a copy. When
        // it is out of range, the call returns 0 and leaves the number of fields there, as the
        // check with 100 shows.
        uint32_t k = n;
        AccesACampBD4 p{};
        ASSERT_EQ(DonaAccesNEssimCampBD(&principal, &k, FILTRE_CAMPS_TOTS, 0, &p), 1);
        EXPECT_EQ(std::string(DonaNomCampAccesACampBD4(&principal, &p, 1)), ordre[n]);
        uint32_t pos = 99;
        EXPECT_EQ(DonaPosicioAccesACampBD4(&principal, &p, &pos, FILTRE_CAMPS_TOTS, 0), 0);
        EXPECT_EQ(pos, n);
        // The flat index of a single table that holds the tree's fields in order, and back.
        AccesACampBD4 *pla = AccesACampBD4_a_IndexPla(&principal, &principal, &p, 0);
        ASSERT_NE(pla, nullptr);
        // In the flat table a field's index is its place in tree order. COM, {1, 0}, {2, -1} in
        // the tree, is field 4 there.
        EXPECT_EQ(pla->pas[0].camp, n);
        AccesACampBD4 *torna = IndexPla_a_AccesACampBD4(&principal, &principal, pla, 0);
        ASSERT_NE(torna, nullptr);
        EXPECT_EQ(ComparaAccesACampBD4(torna, &p), 1) << AccesACampBD4_a_Cadena(&principal, torna, buf, sizeof buf, 8);
        // The path of the field's own record.
        AccesACampBD4 q{};
        uint32_t capacitat = 0;
        // The search is by the address of the field's record. Names would not do, since ID and NOM
        // both appear in two tables.
        ASSERT_EQ(CercaAccesACampDescriptor(&principal, DonaDescriptorCampAccesACampBD4(&principal, &p), &q, &capacitat, 1), 1);
        EXPECT_EQ(ComparaAccesACampBD4(&q, &p), 1);
        // These two paths were allocated by the conversions, so both the steps and the structure
        // are released; q and p are locals and release their steps alone.
        for (AccesACampBD4 *x : {pla, torna}) {
            AlliberaAccesACampBD4(x);
            free(x);
        }
        AlliberaAccesACampBD4(&q);
        AlliberaAccesACampBD4(&p);
    }
    uint32_t n = 100;
    AccesACampBD4 p{};
    EXPECT_EQ(DonaAccesNEssimCampBD(&principal, &n, FILTRE_CAMPS_TOTS, 0, &p), 0);
    EXPECT_EQ(n, ordre.size());
    EXPECT_EQ(p.n_passos, 0);
    n = 100;
    EXPECT_EQ(DonaAccesNEssimCampBD(&principal, &n, FILTRE_CAMPS_TOTS, 1, &p), 0);
    // The four are ID, COM, the counties' ID and VAL.
    EXPECT_EQ(n, 4u) << "the numeric fields";
    // Relational fields left out of the count: each table's own key.
    PAS_ACCES_CAMP_BD4 pv[1] = {{2, -1}};
    AccesACampBD4 v{1, pv};
    uint32_t pos = 0;
    EXPECT_EQ(DonaPosicioAccesACampBD4(&principal, &v, &pos, FILTRE_CAMPS_TOTS, ACCES_SENSE_RELACIONALS), 0);
    // Without ID, CODI and the counties' ID, what precedes VAL is MUN, NOM, COM and NOM, so its
    // place goes from 7 to 4.
    EXPECT_EQ(pos, 4u);

    // Accessors through a path.
    PAS_ACCES_CAMP_BD4 p3[3] = {{1, 0}, {2, 0}, {1, -1}};
    AccesACampBD4 tres{3, p3};
    EXPECT_EQ(DonaTipusCampAccesACampBD4(&principal, &tres), 'C');
    // The width of 7 belongs to the counties' NOM; the municipalities' NOM has 8, so reading the
    // wrong table would show.
    EXPECT_EQ(DonaAmpladaCampAccesACampBD4(&principal, &tres), 7u);
    PAS_ACCES_CAMP_BD4 p2[2] = {{1, 0}, {2, -1}};
    AccesACampBD4 dos{2, p2};
    EXPECT_EQ(DonaDecimalsCampAccesACampBD4(&principal, &dos), 1);
    EXPECT_EQ(DonaTipusCampAccesACampBD4(&principal, &buit), '\0');
    EXPECT_STREQ(DonaDescripcioONomCampAccesACampBD4(&principal, &buit, 0), "");
    EXPECT_EQ(DonaDescriptorCampAccesACampBD4(&principal, &buit), nullptr);
}

// sqlite3's rows: record, key, value (NULL: none), for a path MUN -> NOM or MUN -> COM -> NOM.
std::vector<std::string> FilesJoin( const std::vector<Fila> &fm, const std::vector<Fila> &fmu,
                                     const std::vector<Fila> &fco, bool dos_nivells, bool mante_buits)
{
    // The column types decide how keys compare. MUN and CODI are TEXT, so 07 and 7 differ. COM and
    // the counties' ID are REAL, so 7.0 meets 7, while abc stays a text and meets nothing.
    std::string sql = "CREATE TABLE m(rid INTEGER, ID TEXT, MUN TEXT);\n"
                      "CREATE TABLE mu(rid INTEGER, CODI TEXT, NOM TEXT, COM REAL);\n"
                      "CREATE TABLE co(rid INTEGER, ID REAL, NOM TEXT);\n";
    for (size_t r = 0; r < fm.size(); r++)
        sql += "INSERT INTO m VALUES(" + std::to_string(r) + "," + Sql(fm[r].cel[0]) + "," + Sql(fm[r].cel[1]) + ");\n";
    for (size_t r = 0; r < fmu.size(); r++)
        sql += "INSERT INTO mu VALUES(" + std::to_string(r) + "," + Sql(fmu[r].cel[0]) + "," + Sql(fmu[r].cel[1]) + "," +
               Sql(fmu[r].cel[2]) + ");\n";
    for (size_t r = 0; r < fco.size(); r++)
        sql += "INSERT INTO co VALUES(" + std::to_string(r) + "," + Sql(fco[r].cel[0]) + "," + Sql(fco[r].cel[1]) + ");\n";
    // The inner join drops a municipality without a county before the main table is joined. A main
    // record left with no match then comes out once, with NULL, through the outer LEFT JOIN.
    std::string x = dos_nivells ? "SELECT mu.rid r1, co.rid r2, mu.CODI k, co.NOM v FROM mu JOIN co ON mu.COM = co.ID"
                                : "SELECT mu.rid r1, 0 r2, mu.CODI k, mu.NOM v FROM mu";
    // The rows follow the main records and, within one record, the file order of the linked
    // tables. The resolution is compared as a list, so it has to give this same order.
    sql += "SELECT m.rid, m.ID, x.v FROM m LEFT JOIN (" + x +
           ") x ON m.MUN = x.k WHERE m.ID IS NOT NULL " + (mante_buits ? "" : "AND x.v IS NOT NULL ") +
           "ORDER BY m.rid, x.r1, x.r2;\n";
    return FilesSqlite(sql);
}

TEST_F(AccesCamps, ResolutionGivesTheRowsOfSqliteJoins)
{
    // Then again without the repeated keys, where every record reaches one row at most on each table; and
    // with a main table of 600 wide records (4 KB each), which the resolution reads in more than one block of
    // about 1 MB. The speed on 1,000,000 records is measured in bench/bench_cami_acces.cpp.
    for (int cas : {0, 1, 2}) {
        SCOPED_TRACE(cas == 0 ? "repeated keys" : cas == 1 ? "keys without repeats" : "wide records in blocks");
        if (cas > 0) {
            // Arbre writes over the handle and creates the files again under the same names, so
            // the previous tree must be released first.
            AlliberaBD(&principal);
            principal = BD_TAULA{};
        }
        if (cas == 1) {
            // The higher index goes first so that 3 still means Avia afterwards. Alp remains as
            // the one A, and the removal below leaves a single county 7.
            fmu.erase(fmu.begin() + 7);
            fmu.erase(fmu.begin() + 3);
            fco.pop_back();
        }
        if (cas == 2) {
            // The linked tables stay as the previous case left them, without repeats; this case
            // changes the main table alone.
            std::vector<Fila> deu = fm;
            fm.clear();
            // Sixteen fields of 250 bytes and the 13 of the first three make 4013 bytes a record,
            // about 2.4 million for 600 records.
            for (int k = 0; k < 16; k++) cm.push_back({"F" + std::to_string(k), 'C', 250});
            for (uint32_t k = 0; k < 600; k++) {
                Fila f = deu[k % deu.size()];
                // The filler letter changes from one record to the next and from one field to the
                // next, so the records are not copies of one another across a block boundary.
                for (int c = 0; c < 16; c++) f.cel.push_back(std::string(1, (char)('a' + (k + c) % 26)));
                fm.push_back(f);
            }
        }
        Arbre();
        if (cas == 2) {
            ASSERT_GT(fs::file_size(dir + "/m.dbf"), 2u << 20); // more than two blocks of reading
        }
        for (bool dos : {false, true})
            for (int buits : {0, 1}) {
                SCOPED_TRACE(std::string(dos ? "three steps" : "two steps") + (buits ? ", keep empty" : ""));
                PAS_ACCES_CAMP_BD4 p3[3] = {{1, 0}, {2, 0}, {1, -1}};
                PAS_ACCES_CAMP_BD4 p2[2] = {{1, 0}, {1, -1}};
                AccesACampBD4 a = dos ? AccesACampBD4{3, p3} : AccesACampBD4{2, p2};
                // The 1 after the path asks for all matches, where 0 keeps the first; the final 0
                // lets rows with the key 0 through.
                RESOLUCIO_ACCES_CAMP_BD4 *r = ResolAccesACampBD4(&principal, &a, 1, SENSE_CONDICIO_RESOLUCIO, nullptr, buits, 0);
                ASSERT_NE(r, nullptr);
                std::vector<std::string> nostres;
                for (uint32_t k = 0; k < r->n; k++) {
                    const ENTRADA_RESOLUCIO_ACCES_CAMP_BD4 &e = r->entrada[k];
                    if (e.SenseClau) continue; // sqlite3's rows start from records with a key
                    EXPECT_EQ(e.SenseValor, e.valor[0] == '\0');
                    // The key is trimmed but the value is compared as it comes, so it must already
                    // be free of the field's padding.
                    nostres.push_back(std::to_string(e.registre) + "|" + Trim(e.clau) + "|" +
                                      (e.SenseValor ? std::string("<null>") : std::string(e.valor)));
                }
                EXPECT_EQ(nostres, FilesJoin(fm, fmu, fco, dos, buits));
                // Widths include the terminating null: 4 + 1 for ID, 7 + 1 for the counties' NOM
                // and 8 + 1 for the municipalities'.
                EXPECT_EQ(r->AmpladaClau, 5u);
                EXPECT_EQ(r->TipusClau, 'N');
                EXPECT_EQ(r->AmpladaValor, dos ? 8u : 9u);
                EXPECT_EQ(r->TipusValor, 'C');

                // Ids index the rows of each main key.
                ID_RESOLUCIO *ids = IndexaResolucioPerId(r, 7);
                ASSERT_NE(ids, nullptr);
                for (uint32_t id = 0; id < 7; id++) {
                    // An id without rows, such as 4, expects UINT32_MAX and 0. n counts the rows
                    // of the id and does not promise that they are adjacent: in the wide case the
                    // same key returns every ten records, so primera and n do not bound a run.
                    uint32_t primera = UINT32_MAX, n = 0;
                    for (uint32_t k = 0; k < r->n; k++)
                        if (!r->entrada[k].SenseClau && Trim(r->entrada[k].clau) == std::to_string(id)) {
                            if (!n) primera = k;
                            n++;
                        }
                    EXPECT_EQ(ids[id].primera, primera) << id;
                    EXPECT_EQ(ids[id].n, n) << id;
                }
                free(ids);
                AlliberaResolucioAccesACampBD4(&r);
                EXPECT_EQ(r, nullptr);
            }
    }
}

TEST_F(AccesCamps, FirstMatchOnlyZeroKeysDistinctValuesAndRange)
{
    Arbre();
    PAS_ACCES_CAMP_BD4 p2[2] = {{1, 0}, {1, -1}};
    AccesACampBD4 a{2, p2};
    RESOLUCIO_ACCES_CAMP_BD4 *r = ResolAccesACampBD4(&principal, &a, 0, SENSE_CONDICIO_RESOLUCIO, nullptr, 0, 1);
    ASSERT_NE(r, nullptr);
    std::vector<std::string> v;
    for (uint32_t k = 0; k < r->n; k++) v.push_back(std::to_string(r->entrada[k].registre) + ":" + r->entrada[k].valor);
    // Record 0 reaches three municipalities A and keeps the first; record 7 has the key 0.
    EXPECT_EQ(v, (std::vector<std::string>{"0:Alp", "1:Bosc", "2:Set", "8:Sis", "9:Dos"}));
    char **textos = nullptr;
    uint32_t n = 0;
    ASSERT_EQ(DonaValorsDiferentsResolucio(r, &textos, &n), 1);
    std::vector<std::string> d(textos, textos + n);
    EXPECT_EQ(d, (std::vector<std::string>{"Alp", "Bosc", "Dos", "Set", "Sis"}));
    // The texts and the array of pointers go in this one call; the strings in d are copies and
    // outlive it.
    AlliberaMatriu2DGlobal(textos);
    AlliberaResolucioAccesACampBD4(&r);

    // Range of VAL over the main table, and of COM through the path (abc counts as 0, blank left out).
    PAS_ACCES_CAMP_BD4 pv[1] = {{2, -1}};
    AccesACampBD4 val{1, pv};
    double mn, mx;
    // Success is 0 here, while DonaValorsDiferentsResolucio above answers 1.
    EXPECT_EQ(DonaMinMaxCampAccesACampBD4(&principal, &val, 1, 1, &mn, &mx, 0, 1), 0);
    EXPECT_EQ(mn, -2);
    EXPECT_EQ(mx, 12);
    PAS_ACCES_CAMP_BD4 pc[2] = {{1, 0}, {2, -1}};
    AccesACampBD4 com{2, pc};
    // The municipalities reached have COM 7, 3, 0 for abc, 12 and 1. E, with 99, is not used by
    // any main record, so 99 appears when the last argument is 0 and the final table is read
    // whole.
    EXPECT_EQ(DonaMinMaxCampAccesACampBD4(&principal, &com, 1, 1, &mn, &mx, 0, 1), 0);
    EXPECT_EQ(mn, 0);
    EXPECT_EQ(mx, 12);
    EXPECT_EQ(DonaMinMaxCampAccesACampBD4(&principal, &com, 1, 1, &mn, &mx, 0, 0), 0);
    EXPECT_EQ(mn, 0);
    EXPECT_EQ(mx, 99) << "the final table alone";
    // NOM is a text field, which has its own result, 3, and no range.
    EXPECT_EQ(DonaMinMaxCampAccesACampBD4(&principal, &a, 1, 1, &mn, &mx, 0, 1), 3);
    RESOLUCIO_ACCES_CAMP_BD4 sense{};
    EXPECT_EQ(DonaMinMaxResolucio(&sense, 0, &mn, &mx), 1);
    // With no rows the result is 1 and the limits stay crossed, the minimum above the maximum, so
    // a caller has to look at the result before using them.
    EXPECT_EQ(mn, 2.9e301);
    EXPECT_EQ(mx, -2.9e301);
}

// A path of one step reads the main table alone: each record with a key gives its cell; a record without a
// key or with a blank cell gives a row only when empty rows are kept, and a key of 0 none when zeros are
// skipped.
TEST_F(AccesCamps, APathOfOneStepGivesTheMainTablesCells)
{
    Arbre();
    PAS_ACCES_CAMP_BD4 pv[1] = {{2, -1}};
    AccesACampBD4 a{1, pv};
    struct Cas {
        int mante_buits, salta_zeros;
        // Record 3 has 9 in VAL, yet its row carries neither key nor value: a missing key hides
        // the cell. Its row and that of record 1, whose cell is blank, appear when empty rows are
        // kept. Record 7 depends on the skipping of zeros alone.
        std::vector<std::string> files; // record|key|value, <none> for a row without key, <null> without value
    } casos[] = {
        {0, 0, {"0|1|1.5", "2|3|-2", "4|5|3", "5|6|4", "6|7|0.5", "7|0|8", "8|9|12", "9|10|1"}},
        {0, 1, {"0|1|1.5", "2|3|-2", "4|5|3", "5|6|4", "6|7|0.5", "8|9|12", "9|10|1"}},
        {1, 0, {"0|1|1.5", "1|2|<null>", "2|3|-2", "3|<none>|<null>", "4|5|3", "5|6|4", "6|7|0.5", "7|0|8", "8|9|12", "9|10|1"}},
        {1, 1, {"0|1|1.5", "1|2|<null>", "2|3|-2", "3|<none>|<null>", "4|5|3", "5|6|4", "6|7|0.5", "8|9|12", "9|10|1"}},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE("keep empty " + std::to_string(c.mante_buits) + ", skip zeros " + std::to_string(c.salta_zeros));
        RESOLUCIO_ACCES_CAMP_BD4 *r =
            ResolAccesACampBD4(&principal, &a, 1, SENSE_CONDICIO_RESOLUCIO, nullptr, c.mante_buits, c.salta_zeros);
        ASSERT_NE(r, nullptr);
        std::vector<std::string> nostres;
        for (uint32_t k = 0; k < r->n; k++) {
            const ENTRADA_RESOLUCIO_ACCES_CAMP_BD4 &e = r->entrada[k];
            nostres.push_back(std::to_string(e.registre) + "|" + (e.SenseClau ? std::string("<none>") : Trim(e.clau)) + "|" +
                              (e.SenseValor ? std::string("<null>") : Trim(e.valor)));
        }
        EXPECT_EQ(nostres, c.files);
        EXPECT_EQ(r->AmpladaClau, 5u);
        EXPECT_EQ(r->AmpladaValor, 7u);
        EXPECT_EQ(r->TipusValor, 'N');
        AlliberaResolucioAccesACampBD4(&r);
    }
}

TEST_F(AccesCamps, AnEmptyMainTableKeepsTheWidths)
{
    BDXP *m = Obre("buida.dbf", cm, {});
    ASSERT_NE(m, nullptr);
    m->CampRelacional = 0;
    InicialitzaBD(&principal, BD_DBF, m, 0);
    PAS_ACCES_CAMP_BD4 pv[1] = {{1, -1}};
    AccesACampBD4 a{1, pv};
    RESOLUCIO_ACCES_CAMP_BD4 *r = ResolAccesACampBD4(&principal, &a, 1, SENSE_CONDICIO_RESOLUCIO, nullptr, 1, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->n, 0u);
    EXPECT_EQ(r->entrada, nullptr);
    EXPECT_EQ(r->dades, nullptr);
    // With no rows to measure, the widths come from the field definitions: 4 + 1 for ID and 3 + 1
    // for MUN.
    EXPECT_EQ(r->AmpladaClau, 5u);
    EXPECT_EQ(r->AmpladaValor, 4u);
    EXPECT_EQ(r->TipusValor, 'C');
    AlliberaResolucioAccesACampBD4(&r);
    uint32_t llista[] = {2, 1};
    // The name is found regardless of case. A name that is not there gives -1 and a message box,
    // so a caller need not add its own.
    EXPECT_EQ(CercaCampEnLlista(&principal, "mun", llista, 2), 1);
    tvtest::ResetUser();
    EXPECT_EQ(CercaCampEnLlista(&principal, "XX", llista, 2), -1);
    EXPECT_TRUE(AlgunaCaixaConte("Cannot find the field XX in table")) << DarreraCaixa();
}

// A first link keyed by a number: each main key text is compared as a number with the linked keys, as SQLite
// compares values of numeric affinity; whether the linked keys are all whole numbers (looked up by value) or
// not (looked up by hash) changes nothing.
TEST_F(AccesCamps, NumericKeysOfTheFirstLinkAsSqliteComparesThem)
{
    // 7, 07 and 7.0 all reach "set", +3 reaches "tres", -0 reaches "zero" and 4e1 reaches
    // "quaranta". abc and 0x10 are not numbers for SQLite's conversion, so they match nothing, as
    // do the blank and the values absent from the linked table.
    const std::vector<std::string> claus = {"7",  "07", "7.0",   "3",  "+3", "-2",  "-0",   "0",
                                            "abc", "",  "5",     "99999", "1234567890123456", "4e1", "0x10", "7.5", "12"};
    std::vector<Fila> fp;
    for (size_t r = 0; r < claus.size(); r++) fp.push_back({{std::to_string(r + 1), claus[r]}});
    for (bool enters : {true, false}) {
        SCOPED_TRACE(enters ? "whole linked keys" : "a linked key with decimals");
        std::vector<Fila> ft = {{{"12", "dotze"}}, {{"3", "tres"}}, {{"7.0", "set"}}, {{"-2", "menys"}}, {{"0", "zero"}},
                                {{"40", "quaranta"}}};
        // One key with decimals is enough to change the way of looking up. No main key is 2.5, so
        // the expected rows are the same in both turns.
        if (!enters) ft.push_back({{"2.5", "mig"}});
        AlliberaBD(&principal);
        principal = BD_TAULA{};
        BDXP *m = Obre("mn.dbf", {{"ID", 'N', 4}, {"K", 'C', 18}}, fp);
        ASSERT_NE(m, nullptr);
        m->CampRelacional = 0;
        InicialitzaBD(&principal, BD_DBF, m, 0);
        BDXP *t = Obre("tn.dbf", {{"K", 'N', 6}, {"V", 'C', 8}}, ft);
        ASSERT_NE(t, nullptr);
        Associa(&principal, 1, t, 0, "NUMS");
        PAS_ACCES_CAMP_BD4 p2[2] = {{1, 0}, {1, -1}};
        AccesACampBD4 a{2, p2};
        // Asking for the first match loses nothing, because the linked keys do not repeat. Empty
        // rows are kept so that each main record gives a row, as in the LEFT JOIN below.
        RESOLUCIO_ACCES_CAMP_BD4 *r = ResolAccesACampBD4(&principal, &a, 0, SENSE_CONDICIO_RESOLUCIO, nullptr, 1, 0);
        ASSERT_NE(r, nullptr);
        std::vector<std::string> nostres;
        for (uint32_t k = 0; k < r->n; k++)
            nostres.push_back(std::to_string(r->entrada[k].registre) + "|" +
                              (r->entrada[k].SenseValor ? std::string("<null>") : Trim(r->entrada[k].valor)));
        AlliberaResolucioAccesACampBD4(&r);
        // REAL on both sides makes SQLite turn the texts into numbers when they are stored, so the
        // join compares values and not spellings.
        std::string sql = "CREATE TABLE m(rid INTEGER, K REAL); CREATE TABLE t(K REAL, V TEXT);\n";
        for (size_t k = 0; k < fp.size(); k++)
            sql += "INSERT INTO m VALUES(" + std::to_string(k) + "," + Sql(fp[k].cel[1]) + ");\n";
        for (const Fila &f : ft) sql += "INSERT INTO t VALUES(" + Sql(f.cel[0]) + "," + Sql(f.cel[1]) + ");\n";
        // IFNULL writes the same mark that the loop above uses for a row without value. Ordering
        // by record is enough, since a record meets one linked row at most.
        sql += "SELECT m.rid, IFNULL(t.V, '<null>') FROM m LEFT JOIN t ON m.K = t.K ORDER BY m.rid;\n";
        EXPECT_EQ(nostres, FilesSqlite(sql));
    }
}

} // namespace
