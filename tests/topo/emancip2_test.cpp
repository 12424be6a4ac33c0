// Emancipation of a polygon layer that leaves some arcs of its arc-node set unused: the new set holds only
// the arcs its polygons use and passes the independent topology check; the polygons read back by the
// independent decoder are the same, and shapelib reads the renumbered tables.
#include <gtest/gtest.h>

#include <shapefil.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ajuts_ciclar.h"
#include "testenv.h"
#include "topo/ciclarX.h"
#include "topo/emancip2.h"
#include "validador_topologia.h"

namespace {

using ciclartest::Linia;
using ciclartest::Quadrat;

// The count sits as a 32-bit value at byte 40 of the 48-byte header, for .arc and .nod files
// alike. An unreadable file or one shorter than the header gives 0xFFFFFFFF, so the read at 40
// stays within the buffer.
uint32_t CompteEmancipa(const std::string &fitxer)
{
    std::string b;
    if (!tvtest::validador::LlegeixTot(fitxer, &b) || b.size() < 48) return 0xFFFFFFFF;
    return tvtest::validador::U32(b, 40);
}

// Gives the record count only if every record k holds k in ID_GRAFIC, so comparing the result with
// a header count checks the numbering as well. A table that cannot be opened gives -1 and a number
// out of step gives -2.
int RegistresEmancipa(const std::string &dbf)
{
    DBFHandle h = DBFOpen(dbf.c_str(), "rb");
    if (!h) return -1;
    const int n = DBFGetRecordCount(h), id = DBFGetFieldIndex(h, "ID_GRAFIC");
    for (int k = 0; k < n; k++)
        if (DBFReadIntegerAttribute(h, k, id) != k) {
            DBFClose(h);
            return -2;
        }
    DBFClose(h);
    return n;
}

// The areas keep the order of the polygons, and the tests compare the vectors with exact equality:
// a reordered polygon fails as surely as a changed one.
std::vector<double> ArreesEmancipa(const ciclartest::CapaLlegida &c)
{
    std::vector<double> a;
    for (const ciclartest::PoligonLlegit &p : c.poligons) a.push_back(p.area);
    return a;
}

class Emancipacio : public ciclartest::CarpetaCiclar {
  protected:
    Emancipacio() : CarpetaCiclar("emancip2") {}
    // Two squares, one with a hole, and dangling lines that no polygon uses.
    std::string Capa(const std::string &nom, std::string *arcs)
    {
        // The square of side 3 at (22, 2) lies within the one spanning 20 to 30 and makes its
        // hole. The line from (10, 5) to (20, 5) bridges the two squares and the last one ends
        // free at (40, 20), so neither separates two faces.
        const std::vector<Linia> l = {Quadrat(0, 0, 10), Quadrat(20, 0, 10), Quadrat(22, 2, 3), {{10, 5}, {20, 5}},
                                      {{30, 5}, {40, 5}, {40, 20}}};
        *arcs = FesArcs(nom, l);
        const std::string pol = dir + "/" + nom;
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function
        // returning a string does not allow.
        EXPECT_EQ(ConstrueixPoligonsDesDArcs((pol + ".pol").c_str(), (*arcs + ".arc").c_str(), 0), 0) << Caixes();
        return pol;
    }
};

} // namespace

TEST_F(Emancipacio, NewSetHoldsOnlyTheUsedArcs)
{
    std::string arcs;
    const std::string pol = Capa("e", &arcs);
    const ciclartest::CapaLlegida abans = ciclartest::LlegeixCapaPython(pol, arcs);
    ASSERT_EQ(abans.estat, "ok");
    // Taken before the call, to show afterwards both that the new set is smaller and that the old
    // one kept its count.
    const uint32_t n_arcs = CompteEmancipa(arcs + ".arc");

    const std::string desti = dir + "/nova";
    // The request takes writable character pointers, so the names are copied into vectors. The
    // string's range leaves out its terminator, hence the zero pushed after each copy.
    std::vector<char> o(pol.begin(), pol.end()), d(desti.begin(), desti.end());
    o.push_back(0);
    d.push_back(0);
    PETICIO_EMANCIPACIO p{o.data(), nullptr, d.data(), nullptr};
    ASSERT_EQ(EmancipaPoligons(&p), 0) << Caixes();
    // The source arcs were not named in the request, and after a success the field must be null
    // again.
    EXPECT_EQ(p.NomArcsOrigen, nullptr);

    const uint32_t k = CompteEmancipa(desti + ".arc");
    EXPECT_LT(k, n_arcs) << "the dangling arcs are left out";
    // The same base name serves twice because the new arcs are written under the target layer's
    // own name.
    EXPECT_EQ(tvtest::ValidaTopologia(desti, desti).errors, "");
    const ciclartest::CapaLlegida despres = ciclartest::LlegeixCapaPython(desti, desti);
    ASSERT_EQ(despres.estat, "ok");
    EXPECT_EQ(ArreesEmancipa(despres), ArreesEmancipa(abans));
    EXPECT_EQ(RegistresEmancipa(desti + "A.dbf"), int(k));
    EXPECT_EQ(RegistresEmancipa(desti + "N.dbf"), int(CompteEmancipa(desti + ".nod")));
    // Polygons are neither dropped nor renumbered, so this table is measured against the old one,
    // while the arc and node tables follow the new headers.
    EXPECT_EQ(RegistresEmancipa(desti + "P.dbf"), RegistresEmancipa(pol + "P.dbf"));
    // The old set and layer are untouched and still sound.
    EXPECT_EQ(CompteEmancipa(arcs + ".arc"), n_arcs);
    EXPECT_EQ(tvtest::ValidaTopologia(arcs, pol).errors, "");
}

TEST_F(Emancipacio, InPlaceTheLayerTakesItsOwnArcs)
{
    std::string arcs;
    const std::string pol = Capa("s", &arcs);
    const ciclartest::CapaLlegida abans = ciclartest::LlegeixCapaPython(pol, arcs);
    std::vector<char> o(pol.begin(), pol.end());
    o.push_back(0);
    // With the source alone given, the layer is its own target; it starts out using the arcs of a
    // separate set.
    PETICIO_EMANCIPACIO p{o.data(), nullptr, nullptr, nullptr};
    ASSERT_EQ(EmancipaPoligons(&p), 0) << Caixes();
    EXPECT_EQ(p.NomPoligonsDesti, nullptr);
    // The layer's own arc file now holds its arcs.
    EXPECT_EQ(tvtest::ValidaTopologia(pol, pol).errors, "");
    const ciclartest::CapaLlegida despres = ciclartest::LlegeixCapaPython(pol, pol);
    ASSERT_EQ(despres.estat, "ok");
    EXPECT_EQ(ArreesEmancipa(despres), ArreesEmancipa(abans));
    // No working file is left beside it.
    for (const auto &f : std::filesystem::directory_iterator(dir))
        EXPECT_EQ(f.path().filename().string().rfind("s0", 0), std::string::npos) << f.path();
}

TEST_F(Emancipacio, OnlyLayersOfImportedArcsAreEmancipatedOnOpening)
{
    std::string arcs;
    const std::string pol = Capa("i", &arcs);
    // Both calls below return 0 even though they do nothing, so only the bytes of the file can
    // show that the layer was left alone.
    const std::string abans = tvtest::ReadFile(pol + ".pol");
    EXPECT_EQ(EmancipaPoligonsImportats((pol + ".pol").c_str()), 0);
    EXPECT_EQ(EmancipaPoligonsImportats((pol + ".arc").c_str()), 0);
    EXPECT_EQ(tvtest::ReadFile(pol + ".pol"), abans) << "arcs not named RERIZ_ are left alone";
}

TEST_F(Emancipacio, ATargetThatIsTheLayerItselfIsRefused)
{
    std::string arcs;
    const std::string pol = Capa("m", &arcs);
    std::vector<char> o(pol.begin(), pol.end()), a(arcs.begin(), arcs.end());
    o.push_back(0);
    a.push_back(0);
    PETICIO_EMANCIPACIO p{o.data(), nullptr, o.data(), nullptr};
    EXPECT_EQ(EmancipaPoligons(&p), 1);
    // A refused call may leave a name here that the caller has to release; free accepts null as
    // well.
    free(p.NomArcsOrigen);
    ASSERT_FALSE(tvtest::User().boxes.empty());
    const std::string altra = dir + "/altra";
    std::vector<char> d(altra.begin(), altra.end());
    d.push_back(0);
    // Empties the recorded message boxes, so that the last check can only be met by a message of
    // the second call.
    tvtest::ResetUser();
    // Here the target layer is a new name, but the target arcs are the very set the layer already
    // uses, which is refused too.
    PETICIO_EMANCIPACIO q{o.data(), nullptr, d.data(), a.data()};
    EXPECT_EQ(EmancipaPoligons(&q), 1);
    free(q.NomArcsOrigen);
    EXPECT_FALSE(tvtest::User().boxes.empty());
}
