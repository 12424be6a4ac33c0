// Text-mode streams as the Windows run-time has them, over Linux streams: writing turns every LF into
// CR LF; reading turns CR LF into LF and stops at the first Ctrl+Z. The library's text files (transcripts,
// list files, argument and batch files) are then the same bytes on both systems, and its readers see the
// same lines whichever system wrote the file.
#include "textmode.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include <sys/stat.h>

namespace compat {

namespace {

constexpr char kCtrlZ = '\x1A';

// Reading: the file is taken whole when it is opened (text files of the library are small) and served
// from memory; positions count the bytes as the program reads them.
struct Reading {
    std::string data;
    size_t pos = 0;
};

ssize_t ReadText(void *cookie, char *buf, size_t size)
{
    Reading *r = static_cast<Reading *>(cookie);
    size_t n = std::min(size, r->data.size() - r->pos);
    memcpy(buf, r->data.data() + r->pos, n);
    r->pos += n;
    return ssize_t(n);
}

int SeekText(void *cookie, off64_t *offset, int whence)
{
    Reading *r = static_cast<Reading *>(cookie);
    off64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? off64_t(r->pos) : off64_t(r->data.size());
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) return errno = EINVAL, -1;
    off64_t to = base + *offset;
    if (to < 0) return errno = EINVAL, -1;
    r->pos = size_t(to) < r->data.size() ? size_t(to) : r->data.size();
    *offset = off64_t(r->pos);
    return 0;
}

int CloseReading(void *cookie)
{
    delete static_cast<Reading *>(cookie);
    return 0;
}

// Writing: each LF goes out as CR LF through the binary stream beneath.
ssize_t WriteText(void *cookie, const char *buf, size_t size)
{
    FILE *raw = static_cast<FILE *>(cookie);
    std::string out;
    out.reserve(size + size / 8 + 2);
    for (size_t i = 0; i < size; i++) {
        if (buf[i] == '\n') out += '\r';
        out += buf[i];
    }
    if (fwrite(out.data(), 1, out.size(), raw) != out.size()) return -1;
    return ssize_t(size);
}

int SeekRaw(void *cookie, off64_t *offset, int whence)
{
    FILE *raw = static_cast<FILE *>(cookie);
    if (fseeko(raw, *offset, whence) != 0) return -1;
    *offset = ftello(raw);
    return *offset < 0 ? -1 : 0;
}

int CloseWriting(void *cookie) { return fclose(static_cast<FILE *>(cookie)) == 0 ? 0 : -1; }

} // namespace

bool IsTextMode(const char *mode)
{
    // As the Windows run-time: a mode without 'b' is text. A text file opened for update keeps its bytes as
    // they are (the library opens none).
    return !strchr(mode, 'b') && !strchr(mode, '+');
}

FILE *OpenTextStream(FILE *raw, char access)
{
    if (!raw) return nullptr;
    if (access == 'r') {
        Reading *r = new Reading;
        // Read straight into the text, sized by the file (one byte more, to see its end without growing).
        std::string &d = r->data;
        size_t n = 0;
        struct stat estat;
        d.resize(fstat(fileno(raw), &estat) == 0 && estat.st_size > 0 ? size_t(estat.st_size) + 1 : 4096);
        for (size_t k; (k = fread(&d[n], 1, d.size() - n, raw)) > 0;) {
            n += k;
            if (n == d.size()) d.resize(2 * n);
        }
        d.resize(n);
        int error = ferror(raw) ? (errno ? errno : EIO) : 0;
        fclose(raw);
        if (error) {
            delete r;
            errno = error;
            return nullptr;
        }
        size_t end = d.find(kCtrlZ);
        if (end != std::string::npos) d.resize(end);
        // Each CR that comes before an LF is dropped; the runs between are moved down whole.
        char *p = d.data();
        size_t out = 0, i = 0;
        const size_t size = d.size();
        while (i < size) {
            const void *cr = memchr(p + i, '\r', size - i);
            const size_t fi = cr ? size_t(static_cast<const char *>(cr) - p) : size;
            if (out != i) memmove(p + out, p + i, fi - i);
            out += fi - i;
            i = fi;
            if (i == size) break;
            if (i + 1 < size && p[i + 1] == '\n') {
                i++;
                continue;
            }
            p[out++] = '\r';
            i++;
        }
        d.resize(out);
        cookie_io_functions_t io{ReadText, nullptr, SeekText, CloseReading};
        FILE *f = fopencookie(r, "r", io);
        if (!f) delete r;
        return f;
    }
    cookie_io_functions_t io{nullptr, WriteText, SeekRaw, CloseWriting};
    FILE *f = fopencookie(raw, access == 'a' ? "a" : "w", io);
    if (!f) fclose(raw);
    return f;
}

} // namespace compat
