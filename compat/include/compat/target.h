// The folder that one extraction run writes into.
//
// Files are made only in folders reached from the target one step at a time, each step opened as it is
// found on disk: a step that is a link is followed only when the folder it opens lies inside the target,
// so that no link already on disk leads a file out of it. A file that replaces another is written beside
// its name and put in place by renaming it over the name: a link of that name is itself replaced, never
// the file it leads to. A name that nothing has yet is made exclusively, and removed if its file cannot
// be completed.
// On Linux, names are matched without regard to case from one listing per folder and run, kept up to
// date by the run's own writes (the exact name is tried on disk first, unless the listing has no name
// that matches it).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <windows.h>

namespace compat {

class TargetFolder {
public:
    // root: Windows-form path of the target (empty: the current folder), made with its parents at the
    // first file. Links in the root's own path are followed: it is the caller's choice.
    explicit TargetFolder(std::string_view root);
    ~TargetFolder();
    TargetFolder(const TargetFolder &) = delete;
    TargetFolder &operator=(const TargetFolder &) = delete;

    enum Result { kDone, kOutside, kFailed };

    // Steps: the folders below the target, then the file's name (Windows-1252 names, no separators, no
    // "." or ".."). Whether anything has that name; a step that leaves the target counts as nothing.
    bool Exists(const std::vector<std::string> &steps);
    // Opens a new working file for the name, making the folders that are missing; its stream goes to
    // *stream. kOutside when a step is a link that leads out of the target, kFailed with the Windows
    // error in *error when nothing can be made there. One working file at a time.
    Result Create(const std::vector<std::string> &steps, FILE **stream, DWORD *error);
    // Gives the complete working file its last-write time (null: left as it is) and attributes (only
    // the read-only bit has a Linux counterpart), closes it and puts it in the place of its name. 0 done
    // (*attributes_failed tells whether the time or attributes could not be set), else the Windows error
    // and the working file is removed.
    DWORD Place(const FILETIME *last_write, DWORD attributes, bool *attributes_failed);
    // Closes and removes the working file.
    void Discard();
    // The bytes free to the caller on the disk that holds the target (or, while it does not exist, its
    // nearest parent): true with *bytes, false with the Windows error in *error.
    bool FreeSpace(uint64_t *bytes, DWORD *error);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Calls the Linux layer made to find names on disk, counted since the process started: stat-family
// calls and opens of folders, and folder listings. (On Windows, where the system finds names, both 0.)
struct NameLookups {
    uint64_t lookups = 0;
    uint64_t listings = 0;
};
NameLookups CountedNameLookups();

} // namespace compat
