// Global memory: fixed blocks are their own handles; movable blocks are reached through a handle record
// that follows the block when it moves. Every block carries a header before its data, so a locked
// pointer leads back to its handle (GlobalHandle).
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <sys/mman.h>

#include <windows.h>

namespace {

const uint32_t kMagic = 0x474D454Du; // "GMEM"

struct Header {
    uint32_t magic;
    uint32_t flags;
    size_t size;
    struct Movable *owner; // null for fixed blocks
    size_t pad;            // keeps the data 16-byte aligned
};
static_assert(sizeof(Header) % 16 == 0, "block data must stay aligned");

struct Movable {
    uint32_t locks;
    void *data; // the block's data, after its header
};

Header *HeaderOf(const void *data) { return (Header *)((char *)data - sizeof(Header)); }


void *NewBlock(size_t bytes, UINT flags, Movable *owner)
{
    // Zeros from calloc: a large block comes from the system already zero, not written once more.
    size_t total = sizeof(Header) + (bytes ? bytes : 1);
    Header *h = (Header *)((flags & GMEM_ZEROINIT) ? calloc(1, total) : malloc(total));
    if (!h) return nullptr;
    // A large block (a table's rows, a resolution's results) is filled once from one end to the other: in
    // large pages its first writes cost a fault per 2 MiB rather than per 4 KiB. Only whole large pages
    // inside the block are asked for; the system may refuse, and nothing changes then.
    const uintptr_t kGran = uintptr_t(2) << 20;
    if (total >= 4 * kGran) {
        uintptr_t ini = ((uintptr_t)h + kGran - 1) & ~(kGran - 1), fi = ((uintptr_t)h + total) & ~(kGran - 1);
        if (fi > ini) madvise((void *)ini, fi - ini, MADV_HUGEPAGE);
    }
    h->magic = kMagic;
    h->flags = flags;
    h->size = bytes;
    h->owner = owner;
    h->pad = 0;
    return h + 1;
}

// Every handle has a header before it: a fixed block's data, or a movable block's handle record.
const uint32_t kHandleMagic = 0x474D4848u;

Movable *AsMovable(HGLOBAL h)
{
    if (!h) return nullptr;
    return HeaderOf(h)->magic == kHandleMagic ? (Movable *)h : nullptr;
}

Movable *NewHandleMemory()
{
    Header *h = (Header *)malloc(sizeof(Header) + sizeof(Movable));
    if (!h) return nullptr;
    memset(h, 0, sizeof(Header) + sizeof(Movable));
    h->magic = kHandleMagic;
    return (Movable *)(h + 1);
}

void FreeHandle(Movable *m)
{
    HeaderOf(m)->magic = 0;
    free(HeaderOf(m));
}

void *DataOf(HGLOBAL h)
{
    if (!h) return nullptr;
    if (Movable *m = AsMovable(h)) return m->data;
    return h;
}

} // namespace

HGLOBAL WINAPI GlobalAlloc(UINT uFlags, SIZE_T dwBytes)
{
    if (uFlags & GMEM_MOVEABLE) {
        Movable *m = NewHandleMemory();
        if (!m) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        m->data = NewBlock(dwBytes, uFlags, m);
        if (!m->data) {
            FreeHandle(m);
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        return m;
    }
    void *data = NewBlock(dwBytes, uFlags, nullptr);
    if (!data) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return data;
}

HGLOBAL WINAPI GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags)
{
    void *data = DataOf(hMem);
    if (!data) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (uFlags & GMEM_MODIFY) return hMem;
    Header *h = HeaderOf(data);
    size_t old_size = h->size;
    Movable *m = AsMovable(hMem);
    // A fixed block moves only when the caller allows it.
    if (!m && !(uFlags & GMEM_MOVEABLE) && dwBytes > old_size) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    Header *nh = (Header *)realloc(h, sizeof(Header) + (dwBytes ? dwBytes : 1));
    if (!nh) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    nh->size = dwBytes;
    void *ndata = nh + 1;
    if ((uFlags & GMEM_ZEROINIT) && dwBytes > old_size) memset((char *)ndata + old_size, 0, dwBytes - old_size);
    if (m) {
        m->data = ndata;
        return m;
    }
    return ndata;
}

HGLOBAL WINAPI GlobalFree(HGLOBAL hMem)
{
    if (!hMem) return nullptr;
    if (Movable *m = AsMovable(hMem)) {
        HeaderOf(m->data)->magic = 0;
        free(HeaderOf(m->data));
        FreeHandle(m);
        return nullptr;
    }
    Header *h = HeaderOf(hMem);
    if (h->magic != kMagic) {
        SetLastError(ERROR_INVALID_HANDLE);
        return hMem;
    }
    h->magic = 0;
    free(h);
    return nullptr;
}

LPVOID WINAPI GlobalLock(HGLOBAL hMem)
{
    if (Movable *m = AsMovable(hMem)) {
        if (m->locks < GMEM_LOCKCOUNT) m->locks++;
        return m->data;
    }
    return hMem;
}

BOOL WINAPI GlobalUnlock(HGLOBAL hMem)
{
    if (Movable *m = AsMovable(hMem)) {
        if (m->locks == 0) {
            SetLastError(ERROR_NOT_LOCKED);
            return FALSE;
        }
        m->locks--;
        if (m->locks == 0) {
            SetLastError(NO_ERROR);
            return FALSE;
        }
        return TRUE;
    }
    return FALSE;
}

HGLOBAL WINAPI GlobalHandle(LPCVOID pMem)
{
    if (!pMem) return nullptr;
    Header *h = HeaderOf(pMem);
    if (h->magic != kMagic) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return h->owner ? (HGLOBAL)h->owner : (HGLOBAL)pMem;
}

SIZE_T WINAPI GlobalSize(HGLOBAL hMem)
{
    void *data = DataOf(hMem);
    return data ? HeaderOf(data)->size : 0;
}

UINT WINAPI GlobalFlags(HGLOBAL hMem)
{
    if (Movable *m = AsMovable(hMem)) return m->locks & GMEM_LOCKCOUNT;
    return 0;
}

HLOCAL WINAPI LocalAlloc(UINT uFlags, SIZE_T uBytes) { return GlobalAlloc(uFlags, uBytes); }
HLOCAL WINAPI LocalFree(HLOCAL hMem) { return GlobalFree(hMem); }

void WINAPI GlobalMemoryStatus(LPMEMORYSTATUS lpBuffer)
{
    MEMORYSTATUS st{};
    st.dwLength = sizeof st;
    std::ifstream in("/proc/meminfo");
    std::string key;
    unsigned long long kb;
    std::string unit;
    unsigned long long total = 0, avail = 0;
    while (in >> key >> kb) {
        std::getline(in, unit);
        if (key == "MemTotal:") total = kb * 1024;
        else if (key == "MemAvailable:") avail = kb * 1024;
    }
    st.dwTotalPhys = total;
    st.dwAvailPhys = avail;
    st.dwTotalPageFile = total;
    st.dwAvailPageFile = avail;
    st.dwTotalVirtual = total;
    st.dwAvailVirtual = avail;
    st.dwMemoryLoad = total ? DWORD(100 - avail * 100 / total) : 0;
    *lpBuffer = st;
}
