// The connection state: a machine is on line when one of its interfaces other than loopback is up and has
// an address that reaches past the link (every up IPv6 interface has a link-local one of its own).
#include <wininet.h>

#include <windows.h>

#include "compat/network.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

bool InterficieConnectada(const ifaddrs *i)
{
    if (!i->ifa_addr || !(i->ifa_flags & IFF_UP) || (i->ifa_flags & IFF_LOOPBACK)) return false;
    if (i->ifa_addr->sa_family == AF_INET) return true;
    if (i->ifa_addr->sa_family != AF_INET6) return false;
    const in6_addr &a = reinterpret_cast<const sockaddr_in6 *>(i->ifa_addr)->sin6_addr;
    return !IN6_IS_ADDR_LINKLOCAL(&a) && !IN6_IS_ADDR_LOOPBACK(&a) && !IN6_IS_ADDR_UNSPECIFIED(&a);
}

} // namespace

bool compat::SomeInterfaceOnline(const ifaddrs *list)
{
    for (const ifaddrs *i = list; i; i = i->ifa_next)
        if (InterficieConnectada(i)) return true;
    return false;
}

BOOL WINAPI InternetGetConnectedState(LPDWORD lpdwFlags, DWORD dwReserved)
{
    if (lpdwFlags) *lpdwFlags = 0;
    if (dwReserved != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ifaddrs *llista = nullptr;
    if (getifaddrs(&llista) != 0) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    const bool connectada = compat::SomeInterfaceOnline(llista);
    freeifaddrs(llista);
    if (!connectada) return FALSE;
    if (lpdwFlags) *lpdwFlags = INTERNET_CONNECTION_LAN | INTERNET_CONNECTION_CONFIGURED;
    return TRUE;
}
