// Permissions do not bind root, and CI runs as root: a test that checks how the library meets a file or
// folder it may not read or write runs that part as the unprivileged user "nobody" (Linux only).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <cstdlib>
#include <grp.h>
#include <string>
#include <unistd.h>

#include "testenv.h"

namespace tvtest {

// While it lives, this process acts as "nobody" (real and effective ids; the saved ones stay root, so the
// end of the scope takes root back). The folder (a test's own, under the prefix) becomes nobody's, the
// prefix's folders above it can be passed through, and the prefix's temporary folder is open to all. Nothing changes for a test that does not run as root.
class Unprivileged {
  public:
    static constexpr uid_t kNobody = 65534;

    explicit Unprivileged(const std::string &folder)
    {
        if (geteuid() != 0) return;
        namespace fs = std::filesystem;
        fs::path prefix = fs::path(PrefixFolder()).lexically_normal(), f = fs::path(folder).lexically_normal();
        for (fs::path p = f.parent_path(); p.string().size() >= prefix.string().size(); p = p.parent_path()) {
            fs::permissions(p, fs::perms::others_exec, fs::perm_options::add);
            if (p == prefix) break;
        }
        // The prefix's temporary folder takes anyone's files, as /tmp does.
        const char *tmp = getenv("TMPDIR");
        if (tmp && std::string(tmp).rfind(prefix.string() + "/", 0) == 0)
            fs::permissions(tmp, fs::perms::all | fs::perms::sticky_bit, fs::perm_options::replace);
        EXPECT_EQ(lchown(folder.c_str(), kNobody, kNobody), 0) << folder;
        for (const fs::directory_entry &e : fs::recursive_directory_iterator(folder))
            EXPECT_EQ(lchown(e.path().c_str(), kNobody, kNobody), 0) << e.path();
        ngroups_ = getgroups(int(sizeof groups_ / sizeof groups_[0]), groups_);
        EXPECT_EQ(setgroups(0, nullptr), 0);
        EXPECT_EQ(setresgid(kNobody, kNobody, 0), 0);
        EXPECT_EQ(setresuid(kNobody, kNobody, 0), 0);
        dropped_ = true;
    }
    ~Unprivileged()
    {
        if (!dropped_) return;
        EXPECT_EQ(setresuid(0, 0, 0), 0);
        EXPECT_EQ(setresgid(0, 0, 0), 0);
        if (ngroups_ >= 0) {
            EXPECT_EQ(setgroups(size_t(ngroups_), groups_), 0);
        }
    }
    Unprivileged(const Unprivileged &) = delete;
    Unprivileged &operator=(const Unprivileged &) = delete;

  private:
    bool dropped_ = false;
    gid_t groups_[64];
    int ngroups_ = -1;
};

} // namespace tvtest
