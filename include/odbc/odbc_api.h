// The ODBC API and its installer functions: the system's own headers on Windows; on Linux unixODBC's,
// told that <windows.h> (the platform layer's) already gave the Windows types, with the few it lacks.
#pragma once

#include <windows.h>

#ifndef _WIN32
#define ALREADY_HAVE_WINDOWS_TYPE
#define FAR
#define CALLBACK
#define SQL_API
typedef signed char SCHAR;
typedef SCHAR SQLSCHAR;
typedef int SDWORD;
typedef unsigned int UDWORD;
typedef signed short int SWORD;
typedef unsigned short int UWORD;
typedef signed int SLONG;
typedef signed short SSHORT;
typedef double SDOUBLE;
typedef double LDOUBLE;
typedef float SFLOAT;
typedef void *PTR;
typedef signed short RETCODE;
typedef void *SQLHWND;
#endif

#include <sql.h>
#include <sqlext.h>
#include <odbcinst.h>
