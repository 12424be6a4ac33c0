// The _lopen family over Linux descriptors.
#include <cerrno>
#include <string>
#include <fcntl.h>
#include <unistd.h>

#include <windows.h>

#include "compat/paths.h"
#include "lookups.h"

namespace {

// The descriptor itself serves as the HFILE. A failure is read from errno, so nothing that may
// change errno can come between the open and this call.
HFILE Opened(int fd)
{
    if (fd < 0) {
        SetLastError(compat::ErrorFromErrno(errno));
        return HFILE_ERROR;
    }
    return fd;
}

} // namespace

HFILE WINAPI _lopen(LPCSTR lpPathName, int iReadWrite)
{
    // The comma expression sets errno and yields -1, so a null path takes the same error route as
    // a failed open.
    if (!lpPathName) return Opened((errno = EINVAL, -1));
    // Only the two low bits choose the access; sharing bits above them are masked off. With 0x42,
    // 0x42 & 3 is 2, OF_READWRITE, hence O_RDWR.
    int flags = (iReadWrite & 3) == OF_WRITE ? O_WRONLY : (iReadWrite & 3) == OF_READWRITE ? O_RDWR : O_RDONLY;
    return Opened(open(compat::LinuxPath(lpPathName).c_str(), flags | O_CLOEXEC));
}

HFILE WINAPI _lcreat(LPCSTR lpPathName, int iAttribute)
{
    if (!lpPathName) return Opened((errno = EINVAL, -1));
    // The mode matters only when the file is created. Even with 0444 the descriptor returned here
    // can write; later opens meet the restriction.
    mode_t mode = (iAttribute & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    std::string p = compat::LinuxPath(lpPathName);
    // A create changes its folder: a listing of it kept without a watch is dropped, as every create of the layer does.
    compat::ForgetFolderListing(p);
    return Opened(open(p.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
}

UINT WINAPI _lread(HFILE hFile, LPVOID lpBuffer, UINT uBytes)
{
    size_t done = 0;
    // read may give less than asked, so it is repeated until the buffer is full. A count below
    // uBytes therefore means end of file.
    while (done < uBytes) {
        ssize_t n = read(hFile, (char *)lpBuffer + done, uBytes - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            SetLastError(compat::ErrorFromErrno(errno));
            return UINT(HFILE_ERROR);
        }
        if (n == 0) break;
        done += size_t(n);
    }
    return UINT(done);
}

UINT WINAPI _lwrite(HFILE hFile, LPCSTR lpBuffer, UINT uBytes)
{
    size_t done = 0;
    while (done < uBytes) {
        ssize_t n = write(hFile, lpBuffer + done, uBytes - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            SetLastError(compat::ErrorFromErrno(errno));
            return UINT(HFILE_ERROR);
        }
        done += size_t(n);
    }
    return UINT(done);
}

LONG WINAPI _llseek(HFILE hFile, LONG lOffset, int iOrigin)
{
    // An origin other than 1 or 2 counts from the start of the file.
    int whence = iOrigin == 1 ? SEEK_CUR : iOrigin == 2 ? SEEK_END : SEEK_SET;
    off_t r = lseek(hFile, lOffset, whence);
    if (r < 0) {
        SetLastError(compat::ErrorFromErrno(errno));
        return HFILE_ERROR;
    }
    return LONG(r);
}

HFILE WINAPI _lclose(HFILE hFile)
{
    if (close(hFile) != 0) {
        SetLastError(compat::ErrorFromErrno(errno));
        return HFILE_ERROR;
    }
    return 0;
}
