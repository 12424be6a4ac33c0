#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include <curl/curl.h>
#include <wininet.h>
#ifdef _WIN32
#include <windows.h>
#include <psapi.h>
#else
#include <sys/resource.h>
#endif

#include "compat/paths.h"
#include "general/internet.h"
#include "general/missatge.h"
#include "ajuts_internet.h"
#include "obre_taules.h"
#include "servidors.h"
#include "testenv.h"

namespace {

using tvtest::W;

// A file's modification time in seconds since 1970, read and set alike on both systems.
time_t DataModificacio(const std::string &cami)
{
    auto t = std::chrono::file_clock::to_sys(std::filesystem::last_write_time(cami));
    return time_t(std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count());
}

void PosaDataModificacio(const std::string &cami, time_t segons)
{
    std::filesystem::last_write_time(
        cami, std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(segons))));
}

// The peak memory of this process so far, in kilobytes.
long PicMemoriaKb()
{
#ifdef _WIN32
    PROCESS_MEMORY_COUNTERS c{};
    GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof c);
    return long(c.PeakWorkingSetSize / 1024);
#else
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return long(u.ru_maxrss);
#endif
}

tvtest::Servidor &Http()
{
    static tvtest::Servidor s("servidor_http.py");
    return s;
}

// Runs the wait dialog on a request with the queued actions and returns its result.
INT_PTR PreguntaEspera(PETICIO_ESPERA *espera, std::initializer_list<const char *> accions)
{
    tvtest::ResetUser();
    for (const char *a : accions) EXPECT_TRUE(tvtest::User().Queue(a)) << a;
    return DialogBoxParamA(nullptr, espera->plantilla, nullptr, DialegTempsEspera, (LPARAM)espera);
}

} // namespace

TEST(DialegTempsEspera, RefusesBadTimesAndTakesALongerOne)
{
    tvtest::OpenMessageTables();
    PETICIO_ESPERA e{2500, nullptr, "DLG_DEFINIR_TEMPS_ESPERA", nullptr, DialegTempsEspera, 1000, 200, 0x100, 0};
    EXPECT_EQ(PreguntaEspera(&e, {"type 103 \\t ", "click 4", "type 103 abc", "click 4", "type 103 2.5", "click 4",
                                  "check 105", "type 103 7,25", "click 4"}),
              IDRETRY);
    auto &u = tvtest::User();
    ASSERT_EQ(u.boxes.size(), 3u);
    EXPECT_EQ(u.boxes[0].text, "There are empty boxes");
    EXPECT_EQ(u.boxes[0].type & MB_ICONMASK, UINT(MB_ICONEXCLAMATION));
    EXPECT_EQ(u.boxes[1].text, "There are boxes with non numerical values.");
    EXPECT_EQ(u.boxes[2].text, "The new waiting time has to be higher than the initial waiting time.");
    EXPECT_EQ(u.boxes[2].type & MB_ICONMASK, UINT(MB_ICONINFORMATION));
    EXPECT_EQ(e.TempsEspera, 7250u);
    EXPECT_EQ(e.flags, 0x300u);
    ASSERT_FALSE(u.windows.empty());
    const compat::ui::WindowView &v = u.windows[0];
    EXPECT_EQ(v.caption, DonaBannerPrograma());
    ASSERT_TRUE(v.Find(101) && v.Find(102) && v.Find(103) && v.Find(105) && v.Find(IDRETRY) && v.Find(IDCANCEL));
    EXPECT_EQ(v.Find(101)->text,
              "Maximum download waiting time for this kind of files (2.500 seconds) has been reached.\n"
              "200 of 1000 total bytes have been downloaded at the moment.\n"
              "Please indicate a higher maximum download waiting time to continue the download or cancel it.");
    EXPECT_EQ(v.Find(102)->text, "Maximum download time:");
    EXPECT_EQ(v.Find(103)->text, "5.000");
    EXPECT_EQ(v.Find(IDRETRY)->text, "&Retry");
    EXPECT_EQ(v.Find(IDCANCEL)->text, "&Cancel");

    // Without the offer the check box is not there, and Cancel changes nothing.
    PETICIO_ESPERA f{4000, nullptr, "DLG_DEFINIR_TEMPS_ESPERA", nullptr, DialegTempsEspera, 0, 77, 0, 0};
    EXPECT_EQ(PreguntaEspera(&f, {"type 103 9", "click 2"}), IDCANCEL);
    EXPECT_EQ(f.TempsEspera, 4000u);
    EXPECT_EQ(f.flags, 0u);
    ASSERT_FALSE(u.windows.empty());
    EXPECT_EQ(u.windows[0].Find(105), nullptr);
    EXPECT_NE(u.windows[0].Find(101)->text.find("\n77 bytes have been downloaded at the moment.\n"), std::string::npos);
    EXPECT_EQ(PreguntaEspera(&f, {"type 103 4.5", "click 4"}), IDRETRY);
    EXPECT_EQ(f.TempsEspera, 4500u);
    EXPECT_EQ(f.flags, 0u);
    EXPECT_TRUE(u.boxes.empty());
    tvtest::ResetUser();
}

TEST(PeticioHTTPGet, StatusAndBodies)
{
    tvtest::OpenMessageTables();
    ASSERT_NE(Http().Port(), 0);
    std::string dir = tvtest::NewFolder("get");
    struct Cas {
        const char *cami;
        int resultat;
        bool existeix;
        std::string contingut;
        const char *caixa;
    };
    const Cas casos[] = {
        {"/file?size=1000", 0, true, Patro(1000), nullptr},
        {"/redirect", 0, true, Patro(10), nullptr},
        {"/empty", 1, true, "", nullptr},
        {"/missing", 1, false, "", "Internet comunication error 404: Not Found"},
    };
    for (const Cas &c : casos) {
        tvtest::ResetUser();
        std::string local = dir + "/out.bin";
        std::filesystem::remove(local);
        char *capcaleres = nullptr;
        int r = PeticioHTTPGet(W(local).c_str(), &capcaleres, Http().Url(c.cami).c_str(), nullptr,
                               OBERTURA_INTERNET_RECARREGA, nullptr, 5000, 0);
        EXPECT_EQ(r, c.resultat) << c.cami;
        EXPECT_EQ(std::filesystem::exists(local), c.existeix) << c.cami;
        if (c.existeix) {
            EXPECT_EQ(tvtest::ReadFile(local), c.contingut) << c.cami;
        }
        ASSERT_NE(capcaleres, nullptr) << c.cami;
        EXPECT_EQ(std::string(capcaleres).substr(0, 9), "HTTP/1.1 ") << c.cami;
        free(capcaleres);
        if (c.caixa) {
            EXPECT_EQ(tvtest::DarreraCaixa(), c.caixa);
        } else {
            EXPECT_TRUE(tvtest::User().boxes.empty()) << c.cami << ": " << TotesLesCaixes();
        }
    }
    // The file takes the server's Last-Modified time.
    std::string local = dir + "/lm.bin";
    ASSERT_EQ(PeticioHTTPGet(W(local).c_str(), nullptr, Http().Url("/file?size=5").c_str(), nullptr, 0, nullptr, 0, 0), 0);
    EXPECT_EQ(DataModificacio(local), kLastModified);
    // Without a local file the body is only counted; request headers reach the server.
    EXPECT_EQ(PeticioHTTPGet(nullptr, nullptr, Http().Url("/file?size=5").c_str(), "X-Test: abc", 0, nullptr, 0, 0), 0);
    EXPECT_EQ(PeticioHTTPGet(W(local).c_str(), nullptr, Http().Url("/headers").c_str(), "X-Test: abc\r\n", 0, nullptr, 0, 0), 0);
    EXPECT_EQ(tvtest::ReadFile(local), "X-Test=abc");
}

TEST(PeticioHTTPGet, KeptCopyNotOlderIsNotDownloaded)
{
    tvtest::OpenMessageTables();
    std::string dir = tvtest::NewFolder("kept");
    std::string local = dir + "/kept.bin";
    struct Cas {
        time_t data_local;
        std::string esperat;
    };
    const Cas casos[] = {{kLastModified, "old copy"}, {kLastModified + 3600, "old copy"}, {kLastModified - 1, Patro(100)}};
    for (const Cas &c : casos) {
        tvtest::WriteFile(local, "old copy");
        PosaDataModificacio(local, c.data_local);
        EXPECT_EQ(PeticioHTTPGet(W(local).c_str(), nullptr, Http().Url("/file?size=100").c_str(), nullptr,
                                 OBERTURA_INTERNET_RECARREGA, nullptr, 5000, GET_MANTE_SI_NO_ES_MES_VELL),
                  0);
        EXPECT_EQ(tvtest::ReadFile(local), c.esperat) << c.data_local;
    }
}

TEST(PeticioHTTPGet, StalledServerTimesOut)
{
    tvtest::OpenMessageTables();
    tvtest::ResetUser();
    std::string local = tvtest::NewFolder("stall") + "/s.bin";
    // The server is up before the clock starts; it stalls for two minutes, so a call that ends well before
    // that ended by its own time-out, however slow a loaded machine is.
    const std::string url = Http().Url("/stall");
    const uint32_t espera_ms = 1000;
    const auto limit = std::chrono::milliseconds(20 * espera_ms);
    auto t0 = std::chrono::steady_clock::now();
    int r = PeticioHTTPGet(W(local).c_str(), nullptr, url.c_str(), nullptr, 0, nullptr, espera_ms, 0);
    auto durada = std::chrono::steady_clock::now() - t0;
    EXPECT_EQ(r, 6); // bytes had arrived before the server stalled
    EXPECT_LT(durada, limit);
    EXPECT_EQ(tvtest::User().boxes.size(), 1u);
    // Later calls with a time-out of 0 keep the session's time-outs (not the default of a minute).
    t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(PeticioHTTPGet(W(local).c_str(), nullptr, url.c_str(), nullptr, 0, nullptr, 0, GET_SENSE_MISSATGES), 6);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, limit);
    EXPECT_EQ(tvtest::User().boxes.size(), 1u); // silenced
}

TEST(PeticioHTTPGet, LargeDownloadIsStreamedWithProgress)
{
    tvtest::OpenMessageTables();
    std::string local = tvtest::NewFolder("big") + "/big.bin";
    struct Vist {
        std::atomic<uint64_t> crides{0}, darrer{0}, total{0};
        std::atomic<bool> decreix{false};
    } vist;
    EstableixProgresInternet(
        [](const char *, uint64_t fets, uint64_t total, void *d) {
            Vist *v = static_cast<Vist *>(d);
            if (fets < v->darrer) v->decreix = true;
            v->darrer = fets;
            v->total = total;
            v->crides++;
        },
        &vist);
    const long abans = PicMemoriaKb();
    const size_t mb = 40;
    EXPECT_EQ(PeticioHTTPGet(W(local).c_str(), nullptr, Http().Url("/big?mb=40").c_str(), nullptr, 0, nullptr, 10000, 0), 0);
    const long despres = PicMemoriaKb();
    EstableixProgresInternet(nullptr, nullptr);
    EXPECT_EQ(std::filesystem::file_size(local), mb << 20);
    // Not held in memory: the peak grows by far less than the file.
    EXPECT_LT(despres - abans, 20 * 1024L);
    FILE *f = fopen(local.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    for (size_t off : {size_t(0), size_t(12345678), (mb << 20) - 100}) {
        std::string b(100, '\0');
        fseek(f, long(off), SEEK_SET);
        ASSERT_EQ(fread(b.data(), 1, 100, f), 100u);
        EXPECT_EQ(b, Patro(100, off)) << off;
    }
    fclose(f);
    std::filesystem::remove(local);
    EXPECT_GT(vist.crides.load(), 10u);
    EXPECT_FALSE(vist.decreix.load());
    EXPECT_EQ(vist.darrer.load(), uint64_t(mb << 20));
    EXPECT_EQ(vist.total.load(), uint64_t(mb << 20));
}

TEST(PeticioHTTPGet, CredentialsInUrlsAreUsedButNeverShown)
{
    tvtest::OpenMessageTables();
    tvtest::ResetUser();
    std::string dir = tvtest::NewFolder("cred");
    std::string transcripcio = dir + "/log.txt";
    char *abans = NomFitxerTranscripcio;
    NomFitxerTranscripcio = strdup(W(transcripcio).c_str());
    std::string local = dir + "/a.bin";
    std::string port = std::to_string(Http().Port());
    EXPECT_EQ(PeticioHTTPGet(W(local).c_str(), nullptr, ("http://tvuser:s3cret@127.0.0.1:" + port + "/auth").c_str(),
                             nullptr, 0, nullptr, 5000, 0),
              0);
    EXPECT_EQ(tvtest::ReadFile(local), "welcome");
    const std::string fallides[] = {
        "http://tvuser:s3cret@127.0.0.1:" + port + "/missing",
        "http://tvuser:s3cret@127.0.0.1:1/x",           // nothing listens there
        "http://tvuser:s3cret@no-such-host.invalid/x",  // no such host
        "ftp://tvuser:s3cret@127.0.0.1:1/x",
        // Written without "://", which libcurl still tries.
        "http:/tvuser:s3cret@127.0.0.1:1/x",
        "http:\\\\tvuser:s3cret@127.0.0.1:1/x",
        "www.tvuser:s3cret@127.0.0.1:1/x",
        "tvuser:s3cret@127.0.0.1:1/x",
    };
    for (const std::string &u : fallides)
        EXPECT_NE(PeticioHTTPGet(W(local).c_str(), nullptr, u.c_str(), nullptr, 0, nullptr, 2000, 0), 0) << u;
    EXPECT_EQ(tvtest::User().boxes.size(), std::size(fallides));
    std::string vist = TotesLesCaixes() + tvtest::ReadFile(transcripcio) + DonaDarrerMissatgeInternet();
    EXPECT_EQ(vist.find("s3cret"), std::string::npos) << vist;
    EXPECT_EQ(vist.find("tvuser"), std::string::npos) << vist;
    EXPECT_NE(vist.find("127.0.0.1"), std::string::npos) << vist;
    const std::pair<const char *, const char *> per_missatges[] = {
        {"https://a:b@host:8/p?q=x@y#f", "https://host:8/p?q=x@y#f"},
        {"http:/a:b@host/p", "http:/host/p"},
        {"http:\\\\a:b@host/p", "http:\\\\host/p"},
        {"www.a:b@host/p", "host/p"},
        {"a:b@host", "host"},
        {"http://host/p", "http://host/p"},
    };
    for (auto [url, esperat] : per_missatges) {
        char *u = DonaURLPerMissatges(url);
        EXPECT_STREQ(u, esperat) << url;
        // libcurl, reading the text as its transfers would, finds no user or password in it (or no URL).
        CURLU *h = curl_url();
        if (curl_url_set(h, CURLUPART_URL, u, CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
            char *usuari = nullptr, *contrasenya = nullptr;
            EXPECT_NE(curl_url_get(h, CURLUPART_USER, &usuari, 0), CURLUE_OK) << u;
            EXPECT_NE(curl_url_get(h, CURLUPART_PASSWORD, &contrasenya, 0), CURLUE_OK) << u;
            curl_free(usuari);
            curl_free(contrasenya);
        }
        curl_url_cleanup(h);
        free(u);
    }
    free(NomFitxerTranscripcio);
    NomFitxerTranscripcio = abans;
}

TEST(PeticioHTTPGet, FinalNulOfXmlFiles)
{
    tvtest::OpenMessageTables();
    std::string local = tvtest::NewFolder("nul") + "/d.xml";
    ASSERT_EQ(PeticioHTTPGet(W(local).c_str(), nullptr, Http().Url("/xmlnul").c_str(), nullptr, 0, nullptr, 0, 0), 0);
    EXPECT_EQ(tvtest::ReadFile(local), "<?xml version=\"1.0\"?><a/>");
    ASSERT_EQ(PeticioHTTPGet(W(local).c_str(), nullptr, Http().Url("/xmlnul").c_str(), nullptr, 0, nullptr, 0,
                             GET_MANTE_NUL_FINAL_XML),
              0);
    EXPECT_EQ(tvtest::ReadFile(local), std::string("<?xml version=\"1.0\"?><a/>\0", 26));
}

TEST(TreuNulFinalXML, OnlyAfterAnXmlDocument)
{
    struct Cas {
        std::string text, esperat;
    };
    const Cas casos[] = {
        {std::string("<?xml v?>\0", 10), "<?xml v?>"},
        {std::string("\n\r\t<?XML x\0", 11), "\n\r\t<?XML x"},
        {std::string("<?xml\0", 6), std::string("<?xml\0", 6)}, // 6 bytes or less keep it
        {std::string("<doc>x</doc>\0", 13), std::string("<doc>x</doc>\0", 13)},
        {"<?xml v?>", "<?xml v?>"},
    };
    std::string dir = tvtest::NewFolder("nul2");
    for (const Cas &c : casos) {
        std::string p = dir + "/f";
        tvtest::WriteFile(p, c.text);
        FILE *f = fopen(p.c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(TreuNulFinalXML(f, 1), 0);
        fclose(f);
        EXPECT_EQ(tvtest::ReadFile(p), c.esperat);
    }
}

TEST(PeticioHTTPPost, TextBodyAndRefusal)
{
    tvtest::OpenMessageTables();
    tvtest::ResetUser();
    std::string dir = tvtest::NewFolder("post");
    std::string local = dir + "/r.txt";
    EXPECT_EQ(PeticioHTTPPostURL(W(local).c_str(), nullptr, Http().Url("/echo").c_str(), "Content-Type: text/plain",
                                 "hello", 0, nullptr, POST_COS_ES_TEXT),
              0);
    EXPECT_EQ(tvtest::ReadFile(local), "got:hello");
    tvtest::WriteFile(dir + "/body.txt", "from a file");
    EXPECT_EQ(PeticioHTTPPost(W(local).c_str(), nullptr, "127.0.0.1", (uint16_t)Http().Port(), "/echo", nullptr,
                              nullptr, nullptr, W(dir + "/body.txt").c_str(), 0, nullptr, 0),
              0);
    EXPECT_EQ(tvtest::ReadFile(local), "got:from a file");
    EXPECT_TRUE(tvtest::User().boxes.empty());
    EXPECT_EQ(PeticioHTTPPostURL(W(local).c_str(), nullptr, Http().Url("/other").c_str(), nullptr, "x", 0, nullptr,
                                 POST_COS_ES_TEXT),
              4);
    EXPECT_EQ(tvtest::DarreraCaixa(), "Internet comunication error 500: Server Error");
}

TEST(PeticioHTTPPost, StalledServerAsksWithTheWaitDialog)
{
    tvtest::OpenMessageTables();
    std::string local = tvtest::NewFolder("post_stall") + "/s.bin";
    PETICIO_ESPERA e{300, nullptr, "DLG_DEFINIR_TEMPS_ESPERA", nullptr, DialegTempsEspera, 0, 0, 0, 0};
    tvtest::ResetUser();
    for (const char *a : {"type 103 0.6", "click 4", "click 2"}) ASSERT_TRUE(tvtest::User().Queue(a));
    EXPECT_EQ(PeticioHTTPPostURL(W(local).c_str(), nullptr, Http().Url("/stall").c_str(), nullptr, "x", 0, &e,
                                 POST_COS_ES_TEXT),
              2);
    EXPECT_EQ(e.TempsEspera, 600u); // the time the user gave
    EXPECT_EQ(e.fets, 10u);
    EXPECT_EQ(e.total, 1000u);
    EXPECT_EQ(tvtest::ReadFile(local), std::string(10, 'x'));
    ASSERT_EQ(tvtest::User().windows.size(), 2u); // asked twice: no box instead of the dialog
    EXPECT_EQ(tvtest::User().windows[1].Find(103)->text, "1.200");
    EXPECT_TRUE(tvtest::User().boxes.empty());
    EXPECT_TRUE(tvtest::User().actions.empty());
    tvtest::ResetUser();
}

TEST(DataRFC822ADataISO, Table)
{
    struct Cas {
        const char *text, *iso;
    };
    const Cas casos[] = {
        {"Tue, 15 Nov 1994 08:12:31 GMT", "1994-11-15T08:12:31Z"},
        {"Tue, 15 Nov 94 08:12:31 GMT", "2094-11-15T08:12:31Z"},
        {"Tue, 15 November 1994", "1994-11-15T00:00:00"},
        {"Tue, 15 Nov 1994 08:12:31", "1994-11-15T08:12:31Z"},
        {"Tue, 15 Nov 1994 08:12:31 EST", "1994-11-15T08:12:31-05:00"},
        {"Tue, 15 Nov 1994 08:12:31 CEST", "1994-11-15T08:12:31+02:00"},
        {"Tue, 15 Nov 1994 08:12:31 +0130", "1994-11-15T08:12:31+01:30"},
        {"Tue, 15 Nov 1994 08:12:31 A", "1994-11-15T08:12:31-01:00"},
        {"Tue, 15 Nov 1994 08:12:31 Y", "1994-11-15T08:12:31+12:00"},
        {"Tue, 15 Nov 1994 08:12:31 Mars", "1994-11-15T08:12:31"},
        {"Tue, 15 Nov 1994 08:12 GMT", "1994-11-15T08:00:00Z"},
        {"Tue, 15 Foo 1994 08:12:31 GMT", "1994-00-00T00:00:00"},
        {"Tue, 0 Nov 1994", "1994-11-00T00:00:00"},
        {"Tue, 1 Jan 9999 00:00:00 GMT", ""},
        {"", ""},
        // Fields beyond their ranges are unknown: a long text never writes past the buffer.
        {"Tue, 4294967295 Nov 1994 4294967295:4294967295:4294967295 +1600", "1994-11-00T00:00:00"},
        {"Tue, 15 Nov 1994 4294967295:4294967295:4294967295 +1600", "1994-11-15T00:00:00"},
        {"Tue, 15 Nov 1994 08:4294967295:4294967295 GMT", "1994-11-15T08:00:00Z"},
        {"Tue, 15 Nov 1994 24:00:00 GMT", "1994-11-15T00:00:00"},
        {"Tue, 15 Nov 2147483648", ""},
        {"Tue, 15 Nov -5 08:12:31 GMT", ""},
        {"Tue, -2147483648 Nov -2147483648 -2147483648:-2147483648:-2147483648 +1600", ""},
    };
    for (const Cas &c : casos) {
        char out[64] = "garbage";
        EXPECT_EQ(DataRFC822ADataISO(c.text, out, sizeof out), 0) << c.text;
        EXPECT_STREQ(out, c.iso) << c.text;
    }
    // A buffer too small for the result gets nothing, and says so.
    char petit[20] = "garbage";
    EXPECT_EQ(DataRFC822ADataISO("Tue, 15 Nov 1994 08:12:31 GMT", petit, sizeof petit), 1);
    EXPECT_STREQ(petit, "");
}

TEST(DonaDataHTTP, Rfc1123AndTheOutsideReader)
{
    SYSTEMTIME t{};
    t.wYear = 1994;
    t.wMonth = 11;
    t.wDay = 15;
    t.wHour = 8;
    t.wMinute = 12;
    t.wSecond = 31;
    EXPECT_STREQ(DonaDataHTTP(&t), "Tue, 15 Nov 1994 08:12:31 GMT");
    std::string dir = tvtest::NewFolder("dates");
    tvtest::WriteFile(dir + "/f", "x");
    PosaDataModificacio(dir + "/f", kLastModified);
    EXPECT_STREQ(DonaDataHTTPFitxer(W(dir + "/f").c_str()), "Tue, 15 Nov 1994 08:12:31 GMT");
    EXPECT_STREQ(DonaDataHTTPFitxer(W(dir + "/none").c_str()), "");
    // Today's date, as libcurl's own date reader understands it.
    time_t ara = time(nullptr);
    const char *avui = DonaDataHTTPFitxer(nullptr);
    EXPECT_LE(std::llabs((long long)curl_getdate(avui, nullptr) - (long long)ara), 2LL) << avui;
}

TEST(DescomponURL, Parts)
{
    tvtest::OpenMessageTables();
    PARTS_URL p;
    ASSERT_EQ(DescomponURL(&p, "https://us:pw@example.org:8443/a/b.xml?x=1&y=2#frag"), 0);
    EXPECT_EQ(p.tipus_esquema, ESQUEMA_INTERNET_HTTPS);
    EXPECT_STREQ(p.host, "example.org");
    EXPECT_EQ(p.port, 8443);
    EXPECT_STREQ(p.usuari, "us");
    EXPECT_STREQ(p.contrasenya, "pw");
    EXPECT_STREQ(p.cami, "/a/b.xml");
    EXPECT_STREQ(p.extra, "?x=1&y=2#frag");
    char obj[16];
    EXPECT_STREQ(DonaObjecteURL(obj, sizeof obj, &p), "/a/b.xml?x=1&y=");
    AlliberaPartsURL(&p);
    ASSERT_EQ(DescomponURL(&p, "http://example.org"), 0);
    EXPECT_EQ(p.port, 0);
    EXPECT_EQ(p.usuari, nullptr);
    AlliberaPartsURL(&p);
}

TEST(DonaFitxerLocalURL, FileUrlsDownloadsAndPlainPaths)
{
    tvtest::OpenMessageTables();
    struct Cas {
        const char *text, *esperat;
    };
    const Cas casos[] = {
        {"file:///C:/Data/a.xml", "C:\\Data\\a.xml"},
        {"file://server/share/a.xml", "\\\\server\\share\\a.xml"},
        {"FILE:C:/x", "C:\\x"},
    };
    for (const Cas &c : casos) {
        char *r = DonaFitxerLocalURL(c.text, "C:\\tmp", "GC");
        ASSERT_NE(r, nullptr) << c.text;
        EXPECT_STREQ(r, c.esperat);
        AlliberaFitxerLocalURL(r, c.text);
    }
    EXPECT_EQ(DonaFitxerLocalURL("file:///", "C:\\tmp", "GC"), nullptr);
    const char *pla = "C:\\Data\\plain.xml";
    EXPECT_EQ(DonaFitxerLocalURL(pla, "C:\\tmp", "GC"), pla);
    std::string dir = tvtest::NewFolder("local");
    std::string url = Http().Url("/file?size=20");
    char *r = DonaFitxerLocalURL(url.c_str(), W(dir).c_str(), "GC");
    ASSERT_NE(r, nullptr);
    std::string cami = compat::LinuxPath(r);
    EXPECT_EQ(tvtest::ReadFile(cami), Patro(20));
    AlliberaFitxerLocalURL(r, url.c_str());
    EXPECT_FALSE(std::filesystem::exists(cami));
}

TEST(DescarregaFitxerURL, FailureRemovesTheCopyAndExplains)
{
    tvtest::OpenMessageTables();
    tvtest::ResetUser();
    std::string dir = tvtest::NewFolder("needed");
    std::string local = dir + "/need.dat";
    tvtest::WriteFile(local, "old");
    EXPECT_EQ(DescarregaFitxerURL(nullptr, W(local).c_str(), Http().Url("/missing").c_str(), nullptr, nullptr, 0), 1);
    EXPECT_FALSE(std::filesystem::exists(local));
    EXPECT_EQ(tvtest::DarreraCaixa(), "You need to establish connection to the following network address: " +
                                          Http().Url("/missing") + "\nmanually download the file need.dat and copy it to " +
                                          W(dir) + " directory.");
    EXPECT_EQ(DescarregaFitxerURL(nullptr, W(local).c_str(), Http().Url("/file?size=3").c_str(), nullptr, nullptr, 0), 0);
    EXPECT_EQ(tvtest::ReadFile(local), Patro(3));
    // Asked first: No declines (silenced boxes answer No as well).
    tvtest::User().QueueAnswer(IDNO);
    EXPECT_EQ(DescarregaFitxerURL(nullptr, W(dir + "/other.dat").c_str(), Http().Url("/file?size=3").c_str(), nullptr,
                                  nullptr, 1),
              1);
    EXPECT_FALSE(std::filesystem::exists(dir + "/other.dat"));
}
