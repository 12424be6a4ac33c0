// WinInet's connection state, answered from the machine's network interfaces. The transfers themselves go
// through libcurl, so this is the one WinInet call the layer carries.
#pragma once

#ifdef _WIN32
#include_next <wininet.h>
#else

#include "win/types.h"

#define INTERNET_CONNECTION_MODEM 0x01
#define INTERNET_CONNECTION_LAN 0x02
#define INTERNET_CONNECTION_PROXY 0x04
#define INTERNET_CONNECTION_MODEM_BUSY 0x08
#define INTERNET_RAS_INSTALLED 0x10
#define INTERNET_CONNECTION_OFFLINE 0x20
#define INTERNET_CONNECTION_CONFIGURED 0x40

// TRUE when an interface other than loopback is up with an address (IPv4, or IPv6 beyond link-local);
// the flags then say LAN and configured, otherwise they are 0. dwReserved must be 0.
BOOL WINAPI InternetGetConnectedState(LPDWORD lpdwFlags, DWORD dwReserved);
#endif
