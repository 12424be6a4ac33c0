// The Windows run-time's own names for the calls that the C and C++ standards lack (case-blind compares,
// 64-bit stream offsets, the size of an open file, reentrant token and time calls), as the product calls
// them. On Windows they come from the run-time's headers (<string.h>, <stdio.h>, <io.h>, <time.h>).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>

// Compare without regard to the case of ASCII letters, as the "C" locale does.
int _stricmp(const char *a, const char *b);
int _strnicmp(const char *a, const char *b, size_t n);

// Stream positions of 64 bits.
int _fseeki64(FILE *f, int64_t offset, int origin);
int64_t _ftelli64(FILE *f);

// The descriptor of a stream, and setting the size of an open file (0, or the error number).
int _fileno(FILE *f);
int _chsize_s(int fd, int64_t size);
// The file handle of a descriptor, owned by the descriptor (never closed by the caller); -1 for a descriptor
// that is not open.
intptr_t _get_osfhandle(int fd);

// The reentrant forms: the caller's own state and result; 0 or an error number.
char *strtok_s(char *text, const char *separators, char **state);
int localtime_s(struct tm *out, const time_t *time);
int gmtime_s(struct tm *out, const time_t *time);
