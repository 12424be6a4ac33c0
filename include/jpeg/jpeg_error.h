// The error manager that every JPEG object of the library installs, also those that read and write GIF and
// BMP files through our modules (their codes in jpeg/errjpeg_qx.h): the library's standard manager with our
// add-on message table (codes 1000 to 1031), trace level 0, and the name of the file shown after each
// message. A fatal error shows its text and jumps back to the point armed by the operation that called the
// library, so that a corrupt file ends as a failure of that operation and never ends the process.
#pragma once

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

struct ERROR_JPEG {
    jpeg_error_mgr pub;
    const char *nom_fitxer; // the caller's text, not owned; null shows no name
    jmp_buf salt;           // armed with setjmp by the function that calls the library
};

// First and last codes of the add-on message table.
enum { PRIMER_MISSATGE_JPEG_QX = 1000, DARRER_MISSATGE_JPEG_QX = 1031 };

// Fills err, hooks it to the object (cinfo->err) and returns the library's view of it. The caller arms
// err->salt with setjmp before any library call that may fail; a fatal error jumps there with value 1
// after its message was shown. Nothing that needs a destructor may live in the frames it skips.
jpeg_error_mgr *IniciaErrorJPEG(ERROR_JPEG *err, const char *nom_fitxer);
