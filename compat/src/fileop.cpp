// SHFileOperationA: deleting files and trees.
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <windows.h>

#include "compat/paths.h"
#include "compat/ui.h"

namespace {

// Removes a file, a link or a whole tree without following links; errno of the first failure.
int RemoveTree(const std::string &path)
{
    struct stat st;
    // lstat looks at the link itself, so a link to a folder takes the unlink branch and the folder
    // it leads to stays untouched.
    if (lstat(path.c_str(), &st) != 0) return errno;
    if (!S_ISDIR(st.st_mode)) return unlink(path.c_str()) == 0 ? 0 : errno;
    DIR *dir = opendir(path.c_str());
    if (!dir) return errno;
    int err = 0;
    while (struct dirent *e = readdir(dir)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        int r = RemoveTree(path + "/" + name);
        // A failure does not stop the loop: the other entries are still removed, and the first
        // error is kept for the caller.
        if (r && !err) err = r;
    }
    closedir(dir);
    // With an entry left behind, rmdir would fail as not empty and hide the real cause.
    if (err) return err;
    return rmdir(path.c_str()) == 0 ? 0 : errno;
}

} // namespace

int WINAPI SHFileOperationA(LPSHFILEOPSTRUCTA op)
{
    if (!op || !op->pFrom) return ERROR_INVALID_PARAMETER;
    op->fAnyOperationsAborted = FALSE;
    if (op->wFunc != FO_DELETE) return ERROR_NOT_SUPPORTED;
    if (!(op->fFlags & FOF_NOCONFIRMATION)) {
        std::string text = "Are you sure you want to delete ";
        // pFrom holds names each ended by a null, with one more null closing the list: "a\0b\0\0"
        // has 'b' after the first terminator, so the question is plural.
        text += op->pFrom[strlen(op->pFrom) + 1] ? "these items?" : std::string("'") + op->pFrom + "'?";
        compat::ui::MessageBoxRequest box;
        box.owner = op->hwnd;
        box.text = text;
        box.caption = "Delete";
        box.type = MB_YESNO | MB_ICONQUESTION;
        if (compat::ui::CurrentDriver().MessageBox(box) != IDYES) {
            op->fAnyOperationsAborted = TRUE;
            return 0;
        }
    }
    // Stops at the first name that fails; names before it stay deleted.
    for (const char *p = op->pFrom; *p; p += strlen(p) + 1) {
        int err = RemoveTree(compat::LinuxPath(p));
        if (err) {
            DWORD code = compat::ErrorFromErrno(err);
            SetLastError(code);
            return int(code);
        }
    }
    return 0;
}
