// The C run-time file calls of the product, taking Windows-form paths (Windows-1252): each maps the
// path to Linux (compat/paths.h) and calls the Linux function. The base library's file wrappers call
// these; nothing else in the product calls the Linux functions with a path.
#pragma once

#include <cstdio>
#include <ctime>
#include <cstdint>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "../win/types.h"

namespace compat {

FILE *fopen(const char *path, const char *mode);
// The last write time and size of the file as the opening of stream f for reading found them, and the
// system path it opened (what LinuxPath gives for the name), given once and only to the caller that asks
// right after that fopen (no other stream opened meanwhile); false otherwise, the caller then asking the
// file itself. The attributes are those a search for the file gives. *link tells whether the name opened
// is itself a link, which a search describes apart (true also when that cannot be told).
bool OpenedStatus(FILE *f, FILETIME *last_write, int64_t *size, std::string *system_path = nullptr,
                  DWORD *attributes = nullptr, bool *link = nullptr);
// access(): 0 exists, 2 writable, 4 readable, 6 both; 0 on success, -1 otherwise.
int access(const char *path, int mode);
int remove(const char *path);
int rename(const char *old_path, const char *new_path);
int mkdir(const char *path);
int rmdir(const char *path);
int chdir(const char *path);
// The current folder in Windows form; null when it does not fit.
char *getcwd(char *buffer, int size);
int stat(const char *path, struct ::stat *out);
// Reads up to `limit` bytes of the file at a system path (one LinuxPath already gave) with the system's own
// calls: a stream would ask for the file's status again to size its buffer. A read that gives less than it
// asked is the file's end (a regular file's). *out holds the bytes read; false when the file does not open
// or a read fails.
bool ReadSystemFile(const char *system_path, size_t limit, std::vector<uint8_t> *out);
// What one look at an open file tells: its size and last write, and the attributes a search for its name
// gives (a link described by what it leads to, as the opening followed it).
struct SystemFileStatus {
    uint64_t size = 0;
    FILETIME last_write{};
    DWORD attributes = 0;
};
// As ReadSystemFile, the bytes to read (at most) answered by `limit` from the status of the file opened, so
// that the file is not looked at again by name; 0 reads nothing. False, errno saying why, when the file does
// not open or cannot be looked at (`limit` then not asked), or when a read fails.
bool ReadSystemFile(const char *system_path, const std::function<size_t(const SystemFileStatus &)> &limit,
                    std::vector<uint8_t> *out);
// Reads up to n bytes of a binary stream that keeps no buffer of its own (setvbuf _IONBF) and has not been
// read through, with one read of the system where fread asks again after a short read to learn of the end:
// the caller tells the end of a regular file from the size its opening saw. The bytes read; *error on a
// failure.
size_t ReadUnbufferedStream(FILE *f, void *buffer, size_t n, bool *error);
// Makes the file of an open stream readable and writable by its owner alone, while it is still empty and
// before a secret is written into it; on Windows the user's own temporary folder keeps it private already.
bool MakeOwnerOnly(FILE *f);
// Creates a new file and opens it "w+b", readable and writable by its owner alone from the moment it
// exists. Null (errno EEXIST) when anything has the name already, a link included, dangling or not: what
// is there is never opened nor followed.
FILE *CreateNewPrivateFile(const char *path);
// n bytes from the system's random source, which no other process can foresee; false when it fails.
bool SystemRandomBytes(void *buffer, size_t n);
// times: access and modification, or null for now.
int utime(const char *path, const time_t times[2]);
// Runs a command line through the command interpreter, as the run-time's system() does.
int system(const char *command);

// The run-time library's find block (_finddata_t), with the 32-bit size and times of the Win32 run-time.
struct finddata_t {
    unsigned attrib;
    int64_t time_create;
    int64_t time_access;
    int64_t time_write;
    uint32_t size;
    char name[260];
};
#define _A_NORMAL 0x00
#define _A_RDONLY 0x01
#define _A_HIDDEN 0x02
#define _A_SYSTEM 0x04
#define _A_SUBDIR 0x10
#define _A_ARCH 0x20
// Pattern with '*' and '?' in its last component; -1 when nothing matches, else a handle for findnext.
intptr_t findfirst(const char *pattern, finddata_t *out);
int findnext(intptr_t handle, finddata_t *out);
int findclose(intptr_t handle);

} // namespace compat
