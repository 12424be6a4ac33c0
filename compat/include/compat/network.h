// The machine's connection state as the Internet functions report it, over a list of interfaces as
// getifaddrs gives it: the Linux side only (on Windows the system answers).
#pragma once

struct ifaddrs;

namespace compat {

// True when an interface of the list other than loopback is up with an address that reaches past the link.
bool SomeInterfaceOnline(const ifaddrs *list);

} // namespace compat
