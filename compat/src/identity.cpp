// The user and the computer the program runs for.
#include <cctype>
#include <cerrno>
#include <cstring>
#include <pwd.h>
#include <string>
#include <unistd.h>

#include <windows.h>

#include "compat/paths.h"

namespace {

// Answers who runs the program and on which machine, as code page 1252 text. The user is taken
// from the account entry of the effective user ID, then from USER or LOGNAME, and an empty string
// tells GetUserNameA that none was found. Both exported calls build the whole name first, compare
// the caller's count with its length plus the NUL, and copy only when it fits.
std::string LinuxUser()
{
    struct passwd entrada, *resultat = nullptr;
    char buffer[4096];
    if (getpwuid_r(geteuid(), &entrada, buffer, sizeof buffer, &resultat) == 0 && resultat && resultat->pw_name)
        return resultat->pw_name;
    for (const char *variable : {"USER", "LOGNAME"}) {
        const char *valor = getenv(variable);
        if (valor && *valor) return valor;
    }
    return "";
}

} // namespace

BOOL WINAPI GetUserNameA(LPSTR lpBuffer, LPDWORD pcbBuffer)
{
    if (!pcbBuffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string nom = compat::Cp1252FromUtf8(LinuxUser());
    if (nom.empty()) {
        SetLastError(ERROR_NOT_FOUND);
        return FALSE;
    }
    if (!lpBuffer || *pcbBuffer < nom.size() + 1) {
        *pcbBuffer = DWORD(nom.size() + 1);
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    memcpy(lpBuffer, nom.c_str(), nom.size() + 1);
    *pcbBuffer = DWORD(nom.size() + 1);
    return TRUE;
}

BOOL WINAPI GetComputerNameA(LPSTR lpBuffer, LPDWORD nSize)
{
    if (!nSize) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    char host[256] = "";
    // One byte is held back so that a host name filling the buffer still ends in NUL.
    if (gethostname(host, sizeof host - 1) != 0) {
        SetLastError(compat::ErrorFromErrno(errno));
        return FALSE;
    }
    host[sizeof host - 1] = 0;
    // A NetBIOS name: the first label, upper case, at most 15 characters.
    std::string nom = compat::Cp1252FromUtf8(std::string(host, strcspn(host, ".")));
    if (nom.size() > MAX_COMPUTERNAME_LENGTH) nom.resize(MAX_COMPUTERNAME_LENGTH);
    for (char &c : nom) c = (char)compat::Upper1252((unsigned char)c);
    if (!lpBuffer || *nSize < nom.size() + 1) {
        *nSize = DWORD(nom.size() + 1);
        SetLastError(ERROR_BUFFER_OVERFLOW);
        return FALSE;
    }
    // The count now leaves out the NUL, unlike GetUserNameA: "BOX" gives 3 here, though a short
    // buffer is told 4.
    memcpy(lpBuffer, nom.c_str(), nom.size() + 1);
    *nSize = DWORD(nom.size());
    return TRUE;
}
