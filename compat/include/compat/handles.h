// Kernel objects behind HANDLE values: files and searches of the layer (and any other kind that derives
// from KernelObject) are registered here so that CloseHandle can tell a live handle from a stale one.
#pragma once

#include "../win/types.h"

namespace compat {

struct KernelObject {
    virtual ~KernelObject() = default;
    // Releases what the object holds; false when that failed (the object is deleted all the same).
    virtual bool Close() { return true; }
};

// A kernel object that the wait functions can wait on (processes, threads, events).
class Waitable : public KernelObject {
public:
    // WAIT_OBJECT_0 when signalled within the time, else WAIT_TIMEOUT.
    virtual DWORD Wait(DWORD milliseconds) = 0;
};

// Registers a new object and returns its handle.
HANDLE RegisterObject(KernelObject *object);
// The object of a handle, or null for an unknown one.
KernelObject *LookupObject(HANDLE handle);
// Closes and deletes the object of a handle; false (ERROR_INVALID_HANDLE) for an unknown one.
bool CloseObject(HANDLE handle);

} // namespace compat
