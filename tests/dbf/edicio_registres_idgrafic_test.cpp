// One record per graphic identifier: layers left alone and the refusals. The three modes, read back by
// dbfread, and a real write failure in each mode are in edicio_registres_idgrafic_posix_test.cpp.
#include <gtest/gtest.h>

#include "ajuts_edicio_registres_idgrafic.h"

namespace {

// Layers with one record per element, and apply 0, change nothing in any mode.
TEST_F(IdGrafic, NothingToDo)
{
    std::vector<Reg> uns = {{"0", "a", "1"}, {"1", "b", "2"}, {"2", "c", "3"}};
    for (int mode : {1, 2, 0}) {
        // With aplica 1 the layer has one record for each of elements 0 to 2, so no mode has
        // anything to drop. kRepetits does hold repeats, so there it is aplica 0 alone that keeps
        // the files unchanged.
        for (auto &[registres, aplica] : {std::pair{uns, 1}, std::pair{kRepetits, 0}}) {
            SCOPED_TRACE(mode);
            tvtest::ResetUser();
            Capa(3, registres);
            std::string abans = tvtest::ReadFile(Taula()), rel = tvtest::ReadFile(dir + "/capaA.rel");
            EXPECT_EQ(UnificaRegistresPerIdGrafic(W(Taula()).c_str(), aplica, -1, mode, nullptr, 0), 0);
            EXPECT_EQ(Caixes(), "");
            EXPECT_EQ(tvtest::ReadFile(Taula()), abans);
            AlliberaCacheINI();
            EXPECT_EQ(tvtest::ReadFile(dir + "/capaA.rel"), rel);
        }
    }
}

// Each case spoils a sound layer in one way; the call must then return 1, show a box containing
// the given fragment and leave the table's bytes alone. The last two cases use modes 0 and 1,
// which need records for exactly the elements of the layer: with four elements and identifiers 0
// to 2, element 3 has no record, and a record with an empty identifier belongs to no element.
TEST_F(IdGrafic, RefusedLayersAndTables)
{
    struct Cas {
        const char *nom;
        std::function<void()> prepara;
        int mode;
        const char *missatge;
    } casos[] = {
        {"no REL", [&] { fs::remove(dir + "/capaA.rel"); }, 2,
         "Cannot find the graphic layer. The file does not seem to be the main table of a graphic layer."},
        {"a layer of version 2.0", [&] { Capa(3, kRepetits, " 2.0"); }, 2, "Unsupported version for vectori file."},
        {"no element file", [&] { fs::remove(dir + "/capa.arc"); }, 2, "Cannot open"},
        {"an element count larger than its file", [&] {
             std::string a = tvtest::ReadFile(dir + "/capa.arc");
             // Changing this one byte raises the stored element count while the file keeps its
             // length, so the elements claimed cannot fit in it.
             a[42] = 0x7F;
             tvtest::WriteFile(dir + "/capa.arc", a);
         }, 2, "File corrupted?"},
        {"no graphic identifier field", [&] {
             // The new REL keeps its version and main table section but no longer names the field
             // that links records to elements.
             tvtest::WriteFile(dir + "/capaA.rel", "[VERSIO]\nVers=4\nSubVers=3\n[TAULA_PRINCIPAL]\n");
         }, 2, "Field name to link with IdGrafic not found in database"},
        {"identifiers out of order", [&] { Capa(3, {{"1", "a", "1"}, {"0", "b", "1"}, {"0", "b", "1"}}); }, 2,
         "not in ascending order"},
        {"an element without records, one slot each", [&] { Capa(4, kRepetits); }, 0, "Probably the table is corrupted"},
        {"records outside the index, one slot each", [&] { Capa(3, {{"0", "a", "1"}, {"0", "a", "1"}, {"1", "b", "1"}, {"2", "c", "1"}, {"", "d", "1"}}); },
         1, "Probably the table is corrupted"},
    };
    for (auto &c : casos) {
        SCOPED_TRACE(c.nom);
        tvtest::ResetUser();
        // The sound layer is written before prepara runs, so damage from one case does not reach
        // the next. Cases that call Capa themselves replace it.
        Capa(3, kRepetits);
        c.prepara();
        std::string abans = fs::exists(Taula()) ? tvtest::ReadFile(Taula()) : "";
        EXPECT_EQ(UnificaRegistresPerIdGrafic(W(Taula()).c_str(), 1, 1, c.mode, nullptr, 0), 1);
        EXPECT_NE(Caixes().find(c.missatge), std::string::npos) << Caixes();
        EXPECT_EQ(tvtest::ReadFile(Taula()), abans);
        // The next case writes its REL to the same path, so cached text from this one is dropped
        // first.
        AlliberaCacheINI();
    }
}

} // namespace
