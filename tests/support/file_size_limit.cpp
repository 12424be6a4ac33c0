// A forked child rather than a new process: it costs a fraction of starting the sanitized test binary again,
// needs no second test registered for the child's part, and the child sees the parent's state as it is.
#include "file_size_limit.h"

#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "testenv.h"

namespace tvtest {

FileSizeLimit::FileSizeLimit(rlim_t bytes)
{
    if (getrlimit(RLIMIT_FSIZE, &before_) != 0) return;
    signal_ = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = before_;
    limit.rlim_cur = bytes;
    set_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

FileSizeLimit::~FileSizeLimit()
{
    if (set_) setrlimit(RLIMIT_FSIZE, &before_);
    if (signal_ != SIG_ERR) std::signal(SIGXFSZ, signal_ ? signal_ : SIG_DFL);
}

namespace {

// The failed assertions of the running test so far.
int FailedParts()
{
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!test) return 0;
    int failed = 0;
    for (int i = 0; i < test->result()->total_part_count(); i++) failed += test->result()->GetTestPartResult(i).failed();
    return failed;
}

} // namespace

int RunUnderFileSizeLimit(rlim_t bytes, const std::function<void()> &child)
{
    // What stdio holds unwritten would otherwise be written twice.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        const int before = FailedParts();
        FileSizeLimit limit(bytes);
        if (!limit.Set()) {
            ADD_FAILURE() << "the file-size limit could not be set";
        } else {
            ResetUser();
            child();
        }
        std::fflush(nullptr);
        // No exit handlers: the parent's prefix and its test program's state are the parent's to end.
        _exit(FailedParts() > before ? 1 : 0);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace tvtest
