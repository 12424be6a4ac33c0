// The recent-file lists when they cannot be written back (a file-size limit, setrlimit, plays a full disk in
// a forked child): the update fails with one message naming the lists' file.
#include <gtest/gtest.h>

#include <string>
#include <sys/resource.h>
#include <unistd.h>

#include <windows.h>

#include "carpeta_recents.h"
#include "file_size_limit.h"
#include "testenv.h"
#include "wkvt/expl_dir.h"

TEST(RecentFileListsWrite, AFailedWriteBackIsReported)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    CarpetaRecents c("recents_escriptura");
    const std::string notificacio = c.Linux() + "/EXLQ9998.mse";
    tvtest::WriteFile(notificacio, "[OPEN_FILE_1]\r\nfile=" + c.W() +
                                       "\\a_file_with_a_long_name.img\r\ndate=2026-03-01T10:00:00.000Z\r\n");
    const std::string w = tvtest::W(notificacio);
    EXPECT_EQ(tvtest::RunUnderFileSizeLimit(16, [&] {
                  EXPECT_EQ(ActualitzaLlistaRecents(w.c_str(), 1), 2);
                  const auto &caixes = tvtest::User().boxes;
                  ASSERT_EQ(caixes.size(), 1u);
                  EXPECT_NE(caixes[0].text.find(c.Par()), std::string::npos) << caixes[0].text;
              }),
              0);
    // Where it can be written, the same update succeeds without a message.
    tvtest::ResetUser();
    tvtest::User().Clear();
    EXPECT_EQ(ActualitzaLlistaRecents(w.c_str(), 1), 0);
    EXPECT_TRUE(tvtest::User().boxes.empty());
    EXPECT_EQ(c.Compte("OPEN_FILE_"), 1);
    OblidaFitxerINI(w.c_str());
}
