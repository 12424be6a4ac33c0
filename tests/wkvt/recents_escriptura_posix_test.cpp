// The recent-file lists when they cannot be written back (a file-size limit, setrlimit, plays a full disk in
// a forked child): the update fails with one message naming the lists' file.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <windows.h>

#include "carpeta_recents.h"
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
    fflush(nullptr);
    const pid_t fill = fork();
    ASSERT_GE(fill, 0);
    if (fill == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {16, 16};
        setrlimit(RLIMIT_FSIZE, &limit);
        tvtest::ResetUser();
        tvtest::User().Clear();
        const int r = ActualitzaLlistaRecents(w.c_str(), 1);
        const auto &caixes = tvtest::User().boxes;
        const bool dit = caixes.size() == 1 && caixes[0].text.find(c.Par()) != std::string::npos;
        _exit(r == 2 && dit ? 0 : 10 + r);
    }
    int estat = 0;
    ASSERT_EQ(waitpid(fill, &estat, 0), fill);
    ASSERT_TRUE(WIFEXITED(estat));
    EXPECT_EQ(WEXITSTATUS(estat), 0) << "10 + the result, when it is not 2 with one message naming the lists";
    // Where it can be written, the same update succeeds without a message.
    tvtest::ResetUser();
    tvtest::User().Clear();
    EXPECT_EQ(ActualitzaLlistaRecents(w.c_str(), 1), 0);
    EXPECT_TRUE(tvtest::User().boxes.empty());
    EXPECT_EQ(c.Compte("OPEN_FILE_"), 1);
    OblidaFitxerINI(w.c_str());
}
