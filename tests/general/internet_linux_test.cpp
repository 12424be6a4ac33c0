// Transfers that need what only the Linux side gives: the interfaces of the machine (getifaddrs), a TLS
// server with a certificate made by openssl, and the FTP server (Python programs the test starts).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <cstring>
#include <vector>

#include <wininet.h>

#include "compat/network.h"
#include "general/internet.h"
#include "ajuts_internet.h"
#include "obre_taules.h"
#include "servidors.h"
#include "testenv.h"

namespace {
using tvtest::W;
} // namespace

// One interface of a made-up list: its flags and one address (none when family is AF_UNSPEC).
struct InterficieProva {
    unsigned flags;
    int family;
    const char *adreca;
};

TEST(HiHaConnexioInternet, OnLineExactlyWithAnInterfaceBeyondLoopbackAndTheLink)
{
    const unsigned amunt = IFF_UP | IFF_RUNNING, lo = IFF_UP | IFF_RUNNING | IFF_LOOPBACK;
    const struct {
        std::vector<InterficieProva> llista;
        bool connectada;
    } casos[] = {
        {{}, false},
        {{{lo, AF_INET, "127.0.0.1"}, {lo, AF_INET6, "::1"}}, false},
        {{{lo, AF_INET, "127.0.0.1"}, {amunt, AF_INET, "192.168.1.20"}}, true},
        {{{amunt, AF_INET, "10.0.0.5"}}, true},
        {{{IFF_RUNNING, AF_INET, "10.0.0.5"}}, false},
        {{{amunt, AF_INET6, "fe80::1"}}, false},
        {{{amunt, AF_INET6, "fe80::1"}, {amunt, AF_INET6, "2001:db8::7"}}, true},
        {{{amunt, AF_INET6, "::1"}}, false},
        {{{amunt, AF_INET6, "::"}}, false},
        {{{amunt, AF_UNSPEC, nullptr}}, false},
        {{{lo, AF_INET, "10.0.0.5"}, {amunt, AF_INET6, "fe80::2"}}, false},
        {{{0, AF_INET6, "2001:db8::7"}, {amunt, AF_INET, "172.16.0.1"}}, true},
    };
    for (const auto &c : casos) {
        std::vector<sockaddr_in6> adreces(c.llista.size());
        std::vector<ifaddrs> nodes(c.llista.size());
        for (size_t k = 0; k < c.llista.size(); k++) {
            const InterficieProva &p = c.llista[k];
            sockaddr_in6 &a = adreces[k];
            std::memset(&a, 0, sizeof a);
            if (p.family == AF_INET) {
                auto *a4 = reinterpret_cast<sockaddr_in *>(&a);
                a4->sin_family = AF_INET;
                ASSERT_EQ(inet_pton(AF_INET, p.adreca, &a4->sin_addr), 1) << p.adreca;
            } else if (p.family == AF_INET6) {
                a.sin6_family = AF_INET6;
                ASSERT_EQ(inet_pton(AF_INET6, p.adreca, &a.sin6_addr), 1) << p.adreca;
            }
            nodes[k] = ifaddrs{};
            nodes[k].ifa_next = k + 1 < nodes.size() ? &nodes[k + 1] : nullptr;
            nodes[k].ifa_name = const_cast<char *>("prova0");
            nodes[k].ifa_flags = p.flags;
            nodes[k].ifa_addr = p.family == AF_UNSPEC ? nullptr : reinterpret_cast<sockaddr *>(&a);
        }
        std::string descripcio;
        for (const InterficieProva &p : c.llista)
            descripcio += std::string(p.adreca ? p.adreca : "(none)") + ((p.flags & IFF_UP) ? " up " : " down ");
        EXPECT_EQ(compat::SomeInterfaceOnline(nodes.empty() ? nullptr : nodes.data()), c.connectada) << descripcio;
    }
}

TEST(HiHaConnexioInternet, FlagsAndAnswerAgreeWithTheStateFunction)
{
    DWORD flags = 0xFFFF;
    BOOL r = InternetGetConnectedState(&flags, 0);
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
