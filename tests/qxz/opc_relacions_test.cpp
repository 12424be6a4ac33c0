// The relationships of one member of a package to the other files of its dataset (byte for byte, then
// read by Python's zipfile with xml.etree after ECMA-376 Part 2), and the core properties taken from the
// first layer documentation file of a dataset file list.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "general/ini.h"
#include "general/ordres.h"
#include "qxz/conjdades.h"
#include "qxz/qxz.h"
#include "qxz/qxz_opc.h"
#include "refsys/cataleg_sr.h"

#include "testenv.h"

namespace {

// Returns a malloc copy with its terminating zero, so the directory built below keeps its own text
// after the temporary string from tvtest::W is gone.
char *CopiaTextRelacionsOPC(const std::string &s)
{
    char *t = static_cast<char *>(std::malloc(s.size() + 1));
    std::memcpy(t, s.c_str(), s.size() + 1);
    return t;
}

// Builds one expected line of a relationships part. The target goes in as given, so a caller must
// pass it already escaped for XML and with forward slashes: the table R&D.dbf is passed as
// R&amp;D.dbf.
std::string LiniaRelacioOPC(const char *id, const char *tipus, const char *objectiu)
{
    return std::string("    <Relationship Id=\"") + id + "\" Type=\"" URI_TIPUS_RELACIO_QXZ + tipus +
           "\" Target=\"" + objectiu + "\"/>\r\n";
}

} // namespace

TEST(RelacionsMembreOPC, EachMembersRelationsTowardsTheOtherFilesOfItsDataset)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    tvtest::ResetUser();
    std::string f = tvtest::NewFolder("opc_relacions_membre");
    // The list: a map that names a raster, itself, a shared palette, its own file again under another case,
    // and a table whose name needs escaping; the raster names its REL. Paths in the package beside them.
    struct Fitxer {
        // The two paths share an index, which is also the index into the list l and into entrades.
        // Entry 3 differs from entry 0 in the list but matches it, except for case, in the
        // package, so only the package path shows that they are the same file.
        const char *llista, *paquet;
    } fitxers[] = {
        {"c:\\dades\\mapa.qxm", "dades\\mapa.qxm"},   {"c:\\dades\\capa.img", "dades\\capa.img"},
        {"c:\\comuns\\p.pal", "comuns\\p.pal"},        {"c:\\dades\\MAPA2.qxm", "DADES\\Mapa.qxm"},
        {"c:\\dades\\R&D.dbf", "dades\\R&D.dbf"},      {"c:\\dades\\capaI.rel", "dades\\capaI.rel"},
        {"c:\\arrel.htm", "arrel.htm"},
    };
    LLISTA_FITXERS_CONJUNT_DADES l{};
    for (const Fitxer &x : fitxers) ASSERT_GE(AfegeixFitxerLlista(&l, x.llista, -1, 0), 0);
    // The arguments after the list are the entry that refers, the entry referred to and the kind
    // of relation. This relation of entry 1 is added before those of entry 0, so the list is out
    // of order until AgrupaRelacionsLlista runs.
    ASSERT_EQ(AfegeixRelacioLlista(&l, 1, 5, 9), 0);
    ASSERT_EQ(AfegeixRelacioLlista(&l, 0, 1, 5), 0);
    ASSERT_EQ(AfegeixRelacioLlista(&l, 0, 0, 12), 0);
    ASSERT_EQ(AfegeixRelacioLlista(&l, 0, 2, 8), 0);
    ASSERT_EQ(AfegeixRelacioLlista(&l, 0, 3, 1), 0);
    ASSERT_EQ(AfegeixRelacioLlista(&l, 0, 4, 7), 0);
    // Kind 77 has no name of its own and is expected to come out as "others", still pointing at
    // arrel.htm.
    ASSERT_EQ(AfegeixRelacioLlista(&l, 0, 6, 77), 0);
    ASSERT_EQ(AfegeixRelacioLlista(&l, 6, 0, 16), 0);
    // Grouping has to come before any part is written: identifiers count from zero within one
    // entry's relations. Entry 0 then has numbers 0 to 5, in the order in which its relations were
    // added.
    ASSERT_EQ(AgrupaRelacionsLlista(&l), 0);
    // These entries only lend their package paths, which point at string literals. They must not
    // be given to a function that frees an entry's text.
    std::vector<ENTRADA_QXZ> entrades(std::size(fitxers));
    for (size_t i = 0; i < std::size(fitxers); i++)
        entrades[i].cami_paquet = const_cast<char *>(fitxers[i].paquet);

    const std::string cap = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
                            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">\r\n";
    const std::string fi = "</Relationships>\r\n";
    struct Cas {
        int32_t index;
        // The lines expected between the opening and closing tags. Entry 2 has none because it
        // refers to nothing, yet its part is still written, with an empty Relationships element.
        std::string linies;
    } casos[] = {
        // The relation to itself and the one to the same file under another case keep their numbers.
        {0, LiniaRelacioOPC("rId0", "raster", "capa.img") + LiniaRelacioOPC("rId2", "symbolizationTable", "../comuns/p.pal") +
                LiniaRelacioOPC("rId4", "associatedTable", "R&amp;D.dbf") + LiniaRelacioOPC("rId5", "others", "../arrel.htm")},
        // Its relations follow those of the entries before it.
        {1, LiniaRelacioOPC("rId0", "relationshipMetadataSymbolization", "capaI.rel")},
        {2, ""},
        // From the package's root, the target's whole path.
        {6, LiniaRelacioOPC("rId0", "hyperlink", "dades/mapa.qxm")},
    };
    for (const Cas &c : casos) {
        std::string part = f + "/rels" + std::to_string(c.index);
        // Targets are relative to the folder of the referring member. From dades\mapa.qxm,
        // dades\capa.img becomes capa.img, while comuns\p.pal needs one step up and becomes
        // ../comuns/p.pal.
        ASSERT_EQ(EscriuRelacionsArrelOPC(tvtest::W(part).c_str(), &l, entrades.data(), c.index), 0);
        EXPECT_EQ(tvtest::ReadFile(part), cap + c.linies + fi) << c.index;
    }

    // The same parts in a package, beside the files they name: every target is found by the reader.
    std::vector<std::pair<std::string, std::string>> membres;
    std::vector<const char *> noms;
    // Entry 3 is left out because its package path equals that of entry 0 except for case.
    for (int i : {0, 1, 2, 4, 5, 6}) {
        std::string disc = f + "/disc" + std::to_string(i);
        tvtest::WriteFile(disc, std::string("fitxer ") + fitxers[i].paquet);
        membres.push_back({disc, fitxers[i].paquet});
        noms.push_back(fitxers[i].paquet);
    }
    // The content types are worked out from the dataset's files alone, before the parts that
    // describe the package join the members.
    ASSERT_EQ(EscriuTipusContingutOPC(tvtest::W(f + "/ct").c_str(), noms.data(), uint32_t(noms.size())), 0);
    ASSERT_EQ(EscriuRelacionsPaquetOPC(tvtest::W(f + "/pr").c_str(), "dades\\mapa.qxm"), 0);
    membres.push_back({f + "/ct", "[Content_Types].xml"});
    membres.push_back({f + "/pr", "_rels\\.rels"});
    // The relationships of a member go in a _rels folder beside it, under the member's name plus
    // .rels. A member at the root, such as arrel.htm, therefore has its part in the root's _rels
    // folder.
    membres.push_back({f + "/rels0", "dades\\_rels\\mapa.qxm.rels"});
    membres.push_back({f + "/rels1", "dades\\_rels\\capa.img.rels"});
    membres.push_back({f + "/rels6", "_rels\\arrel.htm.rels"});
    auto *d = static_cast<DIRECTORI_QXZ *>(std::calloc(1, sizeof(DIRECTORI_QXZ)));
    d->versio_major = 4;
    // The zeroed memory leaves unset every field that the loop below does not fill.
    d->entrades = static_cast<ENTRADA_QXZ *>(std::calloc(membres.size() + 1, sizeof(ENTRADA_QXZ)));
    d->capacitat = uint32_t(membres.size());
    for (const auto &[disc, paquet] : membres) {
        // The count grows as each slot is taken, so it ends equal to the number of members and
        // within capacitat.
        ENTRADA_QXZ &e = d->entrades[d->n_entrades++];
        e.cami_disc = CopiaTextRelacionsOPC(tvtest::W(disc));
        e.cami_paquet = CopiaTextRelacionsOPC(paquet);
    }
    std::string paquet = f + "/relacions.qxzx";
    ASSERT_EQ(EscriuPaquet(tvtest::W(paquet).c_str(), d, 6, nullptr, nullptr), 0);
    AlliberaDirectoriQXZ(d);
    std::string script = std::string(TALVERA_SOURCE_DIR) + "/tests/qxz/comprova_opc.py";
    // Error output is joined to normal output, and a failing command adds a line of its own, so a
    // reader that cannot start leaves text that matches none of the lines sought below.
    std::string python = tvtest::CommandOutput("/usr/bin/python3 " + tvtest::QuoteForCommand(script) + " " +
                                               tvtest::QuoteForCommand(paquet) +
                                               " 2>&1 || echo 'python3 failed (is python3 installed?)'");
    EXPECT_EQ(python.find("error"), std::string::npos) << python;
    // The reader gives targets after XML parsing, so the escaped name is expected here as plain
    // R&D.dbf.
    for (const char *linia : {
             "rel dades/_rels/mapa.qxm.rels rId0 " URI_TIPUS_RELACIO_QXZ "raster capa.img found\n",
             "rel dades/_rels/mapa.qxm.rels rId2 " URI_TIPUS_RELACIO_QXZ "symbolizationTable ../comuns/p.pal found\n",
             "rel dades/_rels/mapa.qxm.rels rId4 " URI_TIPUS_RELACIO_QXZ "associatedTable R&D.dbf found\n",
             "rel dades/_rels/mapa.qxm.rels rId5 " URI_TIPUS_RELACIO_QXZ "others ../arrel.htm found\n",
             "rel dades/_rels/capa.img.rels rId0 " URI_TIPUS_RELACIO_QXZ
             "relationshipMetadataSymbolization capaI.rel found\n",
             "rel _rels/arrel.htm.rels rId0 " URI_TIPUS_RELACIO_QXZ "hyperlink dades/mapa.qxm found\n"})
        EXPECT_NE(python.find(linia), std::string::npos) << linia << python;
    AlliberaLlistaFitxersConjuntDades(&l);
    EXPECT_TRUE(tvtest::User().boxes.empty());
}

TEST(RelacionsMembreOPC, CorePropertiesFromTheFirstLayerDocumentationOfAList)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    tvtest::ResetUser();
    // The catalogue tables are released before DirectoriTreball changes and again before it is put
    // back, so that tables loaded under one folder are not kept for the other.
    AlliberaTaulesCatalegSR();
    char *anterior = DirectoriTreball;
    std::string res = tvtest::W(tvtest::ResFolder());
    // DirectoriTreball only borrows the buffer of res, so it must be restored before res goes out
    // of scope.
    DirectoriTreball = res.data();
    std::string f = tvtest::NewFolder("opc_propietats_llista");
    std::string w = tvtest::W(f);
    // A points layer with its documentation, a REL whose layer file is missing (not a layer's) and a
    // REL that does not exist.
    tvtest::WriteFile(f + "/capa.pnt", "");
    tvtest::WriteFile(f + "/capaT.rel",
                      "[VERSIO]\nVers=4\nSubVers=3\nVersMetaDades=5\nSubVersMetaDades=0\n"
                      "[METADADES]\nFileIdentifier=capa_9\nlanguage=cat\n"
                      "[IDENTIFICATION]\nDatasetTitle=Fonts & pous\n");
    // This title would turn up in the results if a REL without its layer file were accepted.
    tvtest::WriteFile(f + "/solT.rel", "[IDENTIFICATION]\nDatasetTitle=Sense capa\n");
    for (const char *n : {"capaT.rel", "solT.rel"}) OblidaFitxerINI((w + "\\" + n).c_str());
    struct Cas {
        std::vector<std::string> noms;
        const char *title, *identifier, *lastModifiedBy;
    } casos[] = {
        {{"mapa.qxm", "faltaT.rel", "solT.rel", "capaT.rel"}, "Fonts & pous", "capa_9", "Anna"},
        {{"mapa.qxm", "solT.rel", "faltaT.rel"}, nullptr, nullptr, nullptr},
        {{}, nullptr, nullptr, nullptr},
    };
    // In the first case the search has to pass the map, a missing REL and a REL without a layer
    // before it reaches capaT.rel. The other two cases, one of them an empty list, find nothing
    // and still return 0.
    for (const Cas &c : casos) {
        LLISTA_FITXERS_CONJUNT_DADES l{};
        for (const std::string &n : c.noms) ASSERT_GE(AfegeixFitxerLlista(&l, (w + "\\" + n).c_str(), -1, 0), 0);
        PROPIETATS_NUCLI_QXZ p;
        // Filling the structure with a nonzero pattern proves that the function sets these fields
        // itself: the null pointers and the zero version expected below cannot be left over from
        // the caller.
        std::memset(&p, 0x5A, sizeof p);
        ASSERT_EQ(OmplePropietatsDeLlista(&p, &l, "Anna"), 0);
        EXPECT_STREQ(p.title, c.title);
        EXPECT_STREQ(p.identifier, c.identifier);
        // The user's name is passed in every case but is kept only when a layer's documentation
        // was found.
        EXPECT_STREQ(p.lastModifiedBy, c.lastModifiedBy);
        EXPECT_STREQ(p.contentStatus, c.title ? "Final" : nullptr);
        EXPECT_EQ(p.version_major, c.title ? 1 : 0);
        AlliberaPropietatsNucli(&p);
        AlliberaLlistaFitxersConjuntDades(&l);
    }
    EXPECT_TRUE(tvtest::User().boxes.empty());
    AlliberaTaulesCatalegSR();
    DirectoriTreball = anterior;
}
