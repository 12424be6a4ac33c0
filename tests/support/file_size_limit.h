// A file-size limit (RLIMIT_FSIZE) plays a full disk in the tests of write failures: with SIGXFSZ ignored, a
// write past the limit fails (EFBIG) where the library would meet ENOSPC on a full disk. Linux only.
#pragma once

#include <functional>
#include <sys/resource.h>

namespace tvtest {

// While it lives, this process's writes stop at `bytes` (the soft limit; the hard one stays) and SIGXFSZ is
// ignored; a program started meanwhile inherits both. Both come back at the end of the scope.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;
    // False when the limit could not be set (the test then shows nothing).
    bool Set() const { return set_; }

  private:
    struct rlimit before_ {};
    void (*signal_)(int) = nullptr;
    bool set_ = false;
};

// Runs `child` in a forked copy of this process under a file-size limit of `bytes`, with the user's boxes
// and answers forgotten: the failed writes and whatever the library then keeps in memory stay in the child,
// and the files on disk show what it left. The test's assertions work inside `child` and print as usual.
// 0 when `child` ran through without a failed assertion, 1 when one failed, -1 when the child could not
// start or did not end by itself (a crash).
int RunUnderFileSizeLimit(rlim_t bytes, const std::function<void()> &child);

} // namespace tvtest
