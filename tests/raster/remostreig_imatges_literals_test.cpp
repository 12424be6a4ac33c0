// A picture that cannot be read fails its resampling with a message.
#include <gtest/gtest.h>

#include <string>

#include "ajuts_remostreig_imatges.h"
#include "img_util.h"

namespace remostreig_imatges_prova {
namespace {

namespace fs = std::filesystem;

TEST_F(RemostreigImatges, UnaImatgeQueNoEsPotLlegirFalla)
{
    tvtest::WriteFile(dir + "/a.gif", "not a GIF at all");
    EXPECT_EQ(Remostreja(dir + "/a.gif", dir + "/b.gif", 0, 2), 1);
    EXPECT_FALSE(imgtest::Caixes().empty());
}

} // namespace
} // namespace remostreig_imatges_prova
