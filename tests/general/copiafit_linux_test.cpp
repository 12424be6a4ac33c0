// Local copies of network files: a share (\\server\share) is a folder of the Linux layer.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "compat/paths.h"
#include "general/copiafit.h"
#include "general/temporal.h"
#include "obre_taules.h"
#include "testenv.h"

namespace {

// The path buffer is both input and output: after a copy it holds the local path. The result is 2
// for a fresh copy, 1 when asked again with the copy in place, and 3 when the source is missing.
TEST(CopiaXarxa, LocalCopiesOfNetworkFiles)
{
    tvtest::ObreTaulesMissatges();
    tvtest::ResetUser();
    char cami[MAX_PATH];
    std::string unc = compat::LinuxPath("\\\\server\\share\\data\\n.txt");
    tvtest::WriteFile(unc, "network");
    std::string temporal = tvtest::NewFolder("localtmp");
    DefineixDirectoriTemporal(tvtest::W(temporal).c_str());
    snprintf(cami, sizeof cami, "\\\\server\\share\\data\\n.txt");
    EXPECT_EQ(DonaCopiaLocalFitxerXarxa(cami), 2);
    EXPECT_EQ(tvtest::ReadFile(compat::LinuxPath(cami)), "network");
    EXPECT_EQ(compat::LinuxPath(cami), temporal + "/n.txt");
    // The first call replaced the share path with the local one, so it is written again.
    snprintf(cami, sizeof cami, "\\\\server\\share\\data\\n.txt");
    EXPECT_EQ(DonaCopiaLocalFitxerXarxa(cami), 1);
    snprintf(cami, sizeof cami, "\\\\server\\share\\data\\none.txt");
    EXPECT_EQ(DonaCopiaLocalFitxerXarxa(cami), 3);
    // The fixed folder is a heap string; clearing the pointer keeps later code off freed memory.
    free(DirectoriTemporalFixat);
    DirectoriTemporalFixat = nullptr;
}

} // namespace
