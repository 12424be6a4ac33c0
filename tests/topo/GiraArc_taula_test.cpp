// The graphic identifier of a table record as the editing code reads it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "topo/GiraArc_es.h"

namespace {

// A table description in memory with one numeric field of 5 bytes after the deletion flag.
struct TaulaMemoria {
    std::vector<CAMP_BDXP> camps = std::vector<CAMP_BDXP>(1);
    BDXP t{};
    TaulaEdicioGiraArc o;
    explicit TaulaMemoria(bool amb_id)
    {
        camps[0].BytesAcumulats = 1;
        camps[0].BytesPerCamp = 5;
        t.ncamps = 1;
        t.Camp = camps.data();
        t.IdGrafic = amb_id ? 0 : 1;
        o.t = &t;
    }
    ~TaulaMemoria() { o.t = nullptr; } // nothing opened: nothing for the editing table to close
};

} // namespace

TEST(TaulaEdicioGiraArcId, TheIdentifierOrNoneWhenTheTableHasNoSuchField)
{
    TaulaMemoria amb(true), sense(false);
    EXPECT_EQ(amb.o.Id("    42"), 42);
    EXPECT_EQ(amb.o.Id("      "), -1);
    EXPECT_EQ(amb.o.Id(" "), -1); // a record shorter than its fields
    EXPECT_EQ(sense.o.Id("    42"), -1);
}
