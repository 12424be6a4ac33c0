// Transfers that need what only the Linux side gives: the interfaces of the machine (getifaddrs), a TLS
// server with a certificate made by openssl, and the FTP server (Python programs the test starts).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <wininet.h>

#include "general/internet.h"
#include "ajuts_internet.h"
#include "obre_taules.h"
#include "servidors.h"
#include "testenv.h"

namespace {
using tvtest::W;
} // namespace

TEST(HiHaConnexioInternet, AgreesWithTheInterfaces)
{
    // On line exactly when some interface other than loopback is up with an IPv4 address, or an IPv6 one
    // beyond the link.
    bool esperada = false;
    ifaddrs *llista = nullptr;
    ASSERT_EQ(getifaddrs(&llista), 0);
    for (ifaddrs *i = llista; i; i = i->ifa_next) {
        if (!i->ifa_addr || !(i->ifa_flags & IFF_UP) || (i->ifa_flags & IFF_LOOPBACK)) continue;
        if (i->ifa_addr->sa_family == AF_INET) esperada = true;
        if (i->ifa_addr->sa_family == AF_INET6) {
            const in6_addr &a = reinterpret_cast<sockaddr_in6 *>(i->ifa_addr)->sin6_addr;
            if (!IN6_IS_ADDR_LINKLOCAL(&a) && !IN6_IS_ADDR_LOOPBACK(&a)) esperada = true;
        }
    }
    freeifaddrs(llista);
    DWORD flags = 0xFFFF;
    BOOL r = InternetGetConnectedState(&flags, 0);
    EXPECT_EQ(r != FALSE, esperada);
    EXPECT_EQ(flags, r ? DWORD(INTERNET_CONNECTION_LAN | INTERNET_CONNECTION_CONFIGURED) : 0u);
    EXPECT_EQ(InternetGetConnectedState(nullptr, 0), r);
    flags = 0xFFFF;
    EXPECT_FALSE(InternetGetConnectedState(&flags, 1));
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    tvtest::OpenMessageTables();
    tvtest::ResetUser();
    EXPECT_EQ(HiHaConnexioInternet(), r ? 1 : 0);
    EXPECT_TRUE(tvtest::User().boxes.empty());
}

TEST(PeticioHTTPGet, UnverifiedCertificateFailsTheTransfer)
{
    tvtest::OpenMessageTables();
    tvtest::ResetUser();
    std::string dir = tvtest::NewFolder("tls");
    std::string ordre = "openssl req -x509 -newkey rsa:2048 -nodes -keyout '" + dir + "/k.pem' -out '" + dir +
                        "/c.pem' -days 1 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 2>/dev/null";
    ASSERT_EQ(system(ordre.c_str()), 0);
    tvtest::Servidor https("servidor_http.py", {dir + "/c.pem", dir + "/k.pem"});
    ASSERT_NE(https.Port(), 0);
    std::string local = dir + "/x.bin";
    // A minute to connect and shake hands: the refusal, not a time-out, is what ends the transfer.
    EXPECT_EQ(PeticioHTTPGet(W(local).c_str(), nullptr, https.Url("/file?size=10", "https").c_str(), nullptr, 0,
                             nullptr, 60000, 0),
              1);
    EXPECT_FALSE(std::filesystem::exists(local) && std::filesystem::file_size(local) > 0);
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_NE(tvtest::DarreraCaixa().find("certificate"), std::string::npos) << tvtest::DarreraCaixa();
}

TEST(PujaFitxersFTP, UploadsUnderTheFolder)
{
    tvtest::OpenMessageTables();
    tvtest::ResetUser();
    std::string arrel = tvtest::NewFolder("ftproot");
    std::filesystem::create_directories(arrel + "/in/sub");
    tvtest::Servidor ftp("servidor_ftp.py", {arrel});
    ASSERT_NE(ftp.Port(), 0);
    std::string host = "127.0.0.1:" + std::to_string(ftp.Port());
    std::string base = tvtest::NewFolder("ftplocal");
    tvtest::WriteFile(base + "/a file.txt", "first");
    tvtest::WriteFile(base + "/sub/b#1.txt", Patro(70000));
    std::string a = W(base + "/a file.txt"), b = W(base + "/sub/b#1.txt");
    const char *fitxers[] = {a.c_str(), b.c_str()};
    EXPECT_EQ(PujaFitxersFTP(host.c_str(), "tvuser", "s3cret", "in", fitxers, 2, W(base).c_str()), 0);
    EXPECT_EQ(tvtest::ReadFile(arrel + "/in/a file.txt"), "first");
    EXPECT_EQ(tvtest::ReadFile(arrel + "/in/sub/b#1.txt"), Patro(70000));
    EXPECT_TRUE(tvtest::User().boxes.empty()) << TotesLesCaixes();
    // An empty list connects, checks the folder and gives 6; a wrong password or folder gives 6 too.
    EXPECT_EQ(PujaFitxersFTP(host.c_str(), "tvuser", "s3cret", "in", fitxers, 0, W(base).c_str()), 6);
    EXPECT_EQ(PujaFitxersFTP(host.c_str(), "tvuser", "wrong-pw", "in", fitxers, 2, W(base).c_str()), 6);
    EXPECT_EQ(PujaFitxersFTP(host.c_str(), "tvuser", "s3cret", "nofolder", fitxers, 2, W(base).c_str()), 6);
    EXPECT_EQ(TotesLesCaixes().find("wrong-pw"), std::string::npos);
    EXPECT_EQ(tvtest::User().boxes.size(), 2u);
}
