// An envelope ring whose documentation file cannot be written: a folder stands in its place. Linux only:
// Wine's rename puts a file over such a folder, which Windows and Linux refuse.
#include <gtest/gtest.h>

#include <string>

#include "ajuts_envfitxer.h"
#include "vector/envanells.h"

namespace {

class AnellSenseDocumentacio : public envtest::EnvolupantFitxer {
protected:
    // The documentation writer looks the reference system up in the product's tables.
    tvtest::ResWorkFolder res;
};

TEST_F(AnellSenseDocumentacio, FailedDocumentationIsTheResult)
{
    // A folder where the documentation file should go: the ring is written, its documentation cannot be.
    tvtest::WriteFile(dir + "/b.dvc/x", "");
    const ENVOLUPANT e{0, 10, 0, 5};
    EXPECT_EQ(EscriuEnvolupantComAnell(P("b.vec").c_str(), &e, "id", nullptr, nullptr, nullptr), 1);
    ASSERT_FALSE(geotest::Caixes().empty());
    EXPECT_NE(geotest::DarreraCaixa().find("Cannot create " + P("b.dvc")), std::string::npos)
        << geotest::DarreraCaixa();
}

} // namespace
