// Internet transfers over libcurl. GET runs over one session shared by the process (its open flags and
// time-outs), which several threads may use at once: the session and the connection flag are guarded by
// one lock, held only while they are tested or changed, never during a transfer; each transfer has a
// connection of its own. Message texts are composed and shown under a lock of their own, since the message tables and
// boxes serve one thread at a time.
#include "general/internet.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include <curl/curl.h>
#include <wininet.h>

#include "compat/dialogs.h"

#include "general/aleator.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/copiafit.h"
#include "general/datahora.h"
#include "general/datfitx.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/nombtext.h"
#include "general/stb.h"
#include "general/temporal.h"

#ifndef _WIN32
// libcurl brings some twenty libraries (TLS, Kerberos, LDAP, SSH, ...) whose loading and relocation cost
// every program linked with this library most of its start-up, transfers or not: it is loaded on the first
// call that needs it, and every call below goes through this table. Without it, initialisation fails with
// the library's own message and the other calls behave as libcurl's do when they fail.
namespace {

// One list drives both the member declarations of FuncionsCurl and the symbol lookups in Curl(). A
// function added here also needs a fallback assignment in Curl() and a redirecting #define further
// down; without the #define, its calls would still refer to libcurl's own symbol at link time.
#define TV_FUNCIONS_CURL(F)                                                                                  \
    F(curl_easy_cleanup) F(curl_easy_escape) F(curl_easy_init) F(curl_easy_perform) F(curl_easy_reset)          \
    F(curl_easy_setopt) F(curl_easy_strerror) F(curl_free) F(curl_getdate) F(curl_global_init)                 \
    F(curl_slist_append) F(curl_slist_free_all) F(curl_url) F(curl_url_cleanup) F(curl_url_get) F(curl_url_set) \
    F(curl_url_strerror)

// Holds one pointer per listed function. The type comes from the header's own declaration through
// decltype, so a call through the table is checked against the same signature as a direct call.
struct FuncionsCurl {
// The leading :: is needed because the member has the same name as the global function it points
// to.
#define TV_MEMBRE(nom) decltype(&::nom) nom = nullptr;
    TV_FUNCIONS_CURL(TV_MEMBRE)
#undef TV_MEMBRE
};

// What each call does when libcurl cannot be loaded.
void SenseCurlEasyCleanup(CURL *) {}
// CamiFTP turns this null into an empty segment, and curl_free of a null does nothing.
char *SenseCurlEasyEscape(CURL *, const char *, int) { return nullptr; }
// Callers test for null before setting options, so a transfer ends here with a result code.
CURL *SenseCurlEasyInit() { return nullptr; }
CURLcode SenseCurlEasyPerform(CURL *) { return CURLE_FAILED_INIT; }
void SenseCurlEasyReset(CURL *) {}
CURLcode SenseCurlEasySetopt(CURL *, CURLoption, ...) { return CURLE_FAILED_INIT; }
const char *SenseCurlEasyStrerror(CURLcode) { return "libcurl.so.4 could not be loaded"; }
void SenseCurlFree(void *) {}
// -1 is also what curl_getdate gives for an unreadable date. The callers take it as "date unknown"
// and leave the file's time alone.
time_t SenseCurlGetdate(const char *, const time_t *) { return -1; }
CURLcode SenseCurlGlobalInit(long) { return CURLE_FAILED_INIT; }
// The list comes back unchanged, so one that began as null stays null and no header option is set.
curl_slist *SenseCurlSlistAppend(curl_slist *l, const char *) { return l; }
void SenseCurlSlistFreeAll(curl_slist *) {}
CURLU *SenseCurlUrl() { return nullptr; }
void SenseCurlUrlCleanup(CURLU *) {}
// The handle is const in some versions of the header: deduced from the table's type.
template <typename U> CURLUcode SenseCurlUrlGet(U *, CURLUPart, char **part, unsigned int)
{
    // Callers look at the pointer as well as the code, and some read it without testing the code,
    // so it must not be left undefined.
    if (part) *part = nullptr;
    return CURLUE_OUT_OF_MEMORY;
}
CURLUcode SenseCurlUrlSet(CURLU *, CURLUPart, const char *, unsigned int) { return CURLUE_OUT_OF_MEMORY; }
const char *SenseCurlUrlStrerror(CURLUcode) { return "libcurl.so.4 could not be loaded"; }

// The table is built inside a function-local static, which C++ initialises once even when several
// threads arrive together; the later ones wait until it is complete. After that it is read-only,
// so calls through it need no lock.
const FuncionsCurl &Curl()
{
    static const FuncionsCurl f = [] {
        FuncionsCurl t;
        // The handle is not kept or released when loading succeeds, because the pointers copied
        // from it must stay valid until the process ends.
        if (HMODULE h = LoadLibraryA("libcurl.so.4")) {
            // Loading is all or nothing: one missing symbol clears this, and the whole table then
            // falls back, so real and fallback functions are never mixed on the same handle.
            bool totes = true;
// The && chain stops looking up symbols after the first failure. #nom gives the exported name as
// text; the redirecting #defines come later in the file, so the names in the list still mean the
// plain libcurl functions here.
#define TV_CARREGA(nom)                                                                                           \
    totes = totes && (t.nom = reinterpret_cast<decltype(t.nom)>(reinterpret_cast<void (*)()>(GetProcAddress(h, #nom)))) != nullptr;
            TV_FUNCIONS_CURL(TV_CARREGA)
#undef TV_CARREGA
            if (totes) return t;
        }
        // Every entry is assigned again, including those that may have been found above, since a
        // partial load leaves some pointers set and the rest null.
        t.curl_easy_cleanup = SenseCurlEasyCleanup;
        t.curl_easy_escape = SenseCurlEasyEscape;
        t.curl_easy_init = SenseCurlEasyInit;
        t.curl_easy_perform = SenseCurlEasyPerform;
        t.curl_easy_reset = SenseCurlEasyReset;
        t.curl_easy_setopt = SenseCurlEasySetopt;
        t.curl_easy_strerror = SenseCurlEasyStrerror;
        t.curl_free = SenseCurlFree;
        t.curl_getdate = SenseCurlGetdate;
        t.curl_global_init = SenseCurlGlobalInit;
        t.curl_slist_append = SenseCurlSlistAppend;
        t.curl_slist_free_all = SenseCurlSlistFreeAll;
        t.curl_url = SenseCurlUrl;
        t.curl_url_cleanup = SenseCurlUrlCleanup;
        // SenseCurlUrlGet is a template; assigning it to the typed member makes the compiler
        // deduce the handle type, const or not, from the installed header.
        t.curl_url_get = SenseCurlUrlGet;
        t.curl_url_set = SenseCurlUrlSet;
        t.curl_url_strerror = SenseCurlUrlStrerror;
        return t;
    }();
    return f;
}

} // namespace

// The header may define some of these as macros of its own.
#undef curl_easy_cleanup
// The name reappears inside its own expansion, where the preprocessor does not expand it a second
// time, so it ends as the table's member. These redirections must stay below the table, which
// needs the untouched names.
#define curl_easy_cleanup Curl().curl_easy_cleanup
#undef curl_easy_escape
#define curl_easy_escape Curl().curl_easy_escape
#undef curl_easy_init
#define curl_easy_init Curl().curl_easy_init
#undef curl_easy_perform
#define curl_easy_perform Curl().curl_easy_perform
#undef curl_easy_reset
#define curl_easy_reset Curl().curl_easy_reset
#undef curl_easy_setopt
#define curl_easy_setopt Curl().curl_easy_setopt
#undef curl_easy_strerror
#define curl_easy_strerror Curl().curl_easy_strerror
#undef curl_free
#define curl_free Curl().curl_free
#undef curl_getdate
#define curl_getdate Curl().curl_getdate
#undef curl_global_init
#define curl_global_init Curl().curl_global_init
#undef curl_slist_append
#define curl_slist_append Curl().curl_slist_append
#undef curl_slist_free_all
#define curl_slist_free_all Curl().curl_slist_free_all
#undef curl_url
#define curl_url Curl().curl_url
#undef curl_url_cleanup
#define curl_url_cleanup Curl().curl_url_cleanup
#undef curl_url_get
#define curl_url_get Curl().curl_url_get
#undef curl_url_set
#define curl_url_set Curl().curl_url_set
#undef curl_url_strerror
#define curl_url_strerror Curl().curl_url_strerror
#endif

namespace {

// In milliseconds: 300000 is five minutes. PeticioHTTPGet takes it both as the connection time-out
// and as the longest silence allowed while receiving.
const uint32_t kTempsDescarrega = 300000;
// The one code that DescarregaURLAFitxerSistema and DescarregaURLACau give for every failure, so
// their callers cannot tell a refused status from a full disk.
const HRESULT kErrorDescarregaSistema = (HRESULT)0x800C0008;

// The shared session.
struct Sessio {
    // The open flags the session was made with. A GET that asks for different flags discards the
    // session, and the remembered time-outs go with it.
    uint32_t flags = 0;
    uint32_t temps_connexio = 0, temps_recepcio = 0; // ms; 0: the defaults below
};

// Stays spent after DescarregaWinInet, so loading again does not repeat curl_global_init.
std::once_flag g_inici_curl;
// Read and written under g_carrega.
bool g_carregat = false;
CRITICAL_SECTION g_clau; // guards g_sessio and g_connexio_intentada
// The critical section is created once and survives unloading, so this is separate from g_carregat
// and is not cleared with it.
bool g_clau_creada = false;
// Serialises loading and unloading. DescarregaWinInet takes g_clau while holding this, and
// CarregaWinInet takes g_missatges while holding it; code that already holds either of those must
// not wait for this one, or two threads could block each other.
std::mutex g_carrega;
Sessio *g_sessio = nullptr;
bool g_connexio_intentada = false;

// Messages: composing (the message tables' result slots) and showing are one thread's at a time.
std::recursive_mutex g_missatges;
// The last message of the whole process, whichever thread produced it. Other threads may overwrite
// it at any time, so it is handed out through the per-thread copy below.
char g_darrer_missatge[512] = "";
thread_local char t_darrer_missatge[512];
// The error code and its text are kept per thread, so a failure in one transfer does not end up in
// the message of another running beside it. GET and POST clear both on entry.
thread_local long t_darrer_error = 0;
thread_local char t_text_error[CURL_ERROR_SIZE] = "";

// Keeps the function and its data together: without it a transfer could call a new function with
// the old data pointer.
std::mutex g_progres_clau;
FUNCIO_PROGRES_INTERNET g_progres = nullptr;
void *g_progres_dades = nullptr;

// Slot 0 belongs to DonaDataHTTP and slot 1 to DonaDataHTTPFitxer. A result therefore survives a
// call to the other function, but the next call to the same one, from whichever thread, overwrites
// it.
char g_data_http[2][64];

// Holds g_clau for the length of a scope. CarregaWinInet must have succeeded first, because it is
// what initialises the critical section.
struct Clau {
    Clau() { EnterCriticalSection(&g_clau); }
    ~Clau() { LeaveCriticalSection(&g_clau); }
};

// The caller must hold g_clau. Running transfers are not affected, since PeticioHTTPGet copies the
// time-outs out of the session before it starts.
void TancaSessio()
{
    if (!g_sessio) return;
    delete g_sessio;
    g_sessio = nullptr;
}

// The user-info of a URL as libcurl reads it: after "scheme:" and its slashes, either way round ("http:/",
// "http:\\"), or from the start when no slash follows a scheme ("www.u:pw@host", which libcurl takes as
// user "www.u" on an http URL).
std::string SenseCredencialsText(const std::string &u)
{
    size_t inici = 0;
    size_t dos_punts = u.find(':');
    bool esquema = dos_punts != std::string::npos && dos_punts > 0 && isalpha((unsigned char)u[0]) &&
                   std::all_of(u.begin(), u.begin() + long(dos_punts),
                               [](char c) { return isalnum((unsigned char)c) || c == '+' || c == '-' || c == '.'; });
    if (esquema && dos_punts + 1 < u.size() && (u[dos_punts + 1] == '/' || u[dos_punts + 1] == '\\')) {
        inici = dos_punts + 1;
        while (inici < u.size() && (u[inici] == '/' || u[inici] == '\\')) inici++;
    }
    // The authority ends at the first '/', '?' or '#', so an '@' inside a path or query is not
    // mistaken for the end of the credentials.
    size_t fi = u.find_first_of("/?#", inici);
    if (fi == std::string::npos) fi = u.size();
    size_t arroba = fi > inici ? u.rfind('@', fi - 1) : std::string::npos;
    if (arroba == std::string::npos || arroba < inici) return u;
    return u.substr(0, inici) + u.substr(arroba + 1);
}

// The URL for messages: never a user name or password, whatever form libcurl would still take the URL in.
std::string SenseCredencials(const char *url)
{
    if (!url) return std::string();
    // The textual pass comes first, so that a URL libcurl refuses to parse has been through it as
    // well. The parse below then catches user-info that the textual pass did not recognise.
    std::string u = SenseCredencialsText(url);
    CURLU *h = curl_url();
    if (!h) return u;
    // The flags libcurl's transfers parse a URL with.
    if (curl_url_set(h, CURLUPART_URL, u.c_str(), CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
        char *usuari = nullptr, *contrasenya = nullptr;
        curl_url_get(h, CURLUPART_USER, &usuari, 0);
        curl_url_get(h, CURLUPART_PASSWORD, &contrasenya, 0);
        if (usuari || contrasenya) {
            char *net = nullptr;
            // Setting a part to null removes it from the handle, so the URL read back below is
            // rebuilt without it.
            curl_url_set(h, CURLUPART_USER, nullptr, 0);
            curl_url_set(h, CURLUPART_PASSWORD, nullptr, 0);
            // If the URL cannot be rebuilt the result is empty: showing no URL is preferred to
            // showing one that may still hold a password.
            u = curl_url_get(h, CURLUPART_URL, &net, 0) == CURLUE_OK && net ? net : "";
            curl_free(net);
        }
        curl_free(usuari);
        curl_free(contrasenya);
    }
    curl_url_cleanup(h);
    return u;
}

// Takes the lock itself although InformaInternet already holds it; that works because the mutex is
// recursive.
void GuardaMissatge(const std::string &text)
{
    std::lock_guard<std::recursive_mutex> l(g_missatges);
    CopiaCadenaAcotada(g_darrer_missatge, text.c_str(), sizeof g_darrer_missatge);
}

// Shows a composed text (unless silenced) and keeps it as the last message.
void InformaInternet(const std::string &text, bool mostra, bool informacio = false)
{
    // The lock stays held while the message box is open, so another thread that needs a message
    // text waits until the user answers. The text is stored before the silence test, so
    // DonaDarrerMissatgeInternet can still give a message that was not shown.
    std::lock_guard<std::recursive_mutex> l(g_missatges);
    GuardaMissatge(text);
    if (!mostra) return;
    if (informacio) MostraMissatgeInformacio(text.c_str());
    else MostraMissatgeError(text.c_str());
}

// The text is returned as a string of its own, so callers can join several with + after the lock
// has been released. Overload resolution prefers this plain function to the template when there
// are no arguments.
std::string MissatgeInternet(uint16_t id) { std::lock_guard<std::recursive_mutex> l(g_missatges); return FormataMissatge(id); }

template <typename... A> std::string MissatgeInternet(uint16_t id, A... a)
{
    std::lock_guard<std::recursive_mutex> l(g_missatges);
    return FormataMissatge(id, a...);
}

// Leaves the error where DonaTextErrorInternet looks for it, so both must run on the same thread.
// An empty text is replaced by libcurl's standard one for the code, which is how the time-out
// cases, passing "", get their wording.
void AnotaErrorCurl(CURLcode codi, const char *text)
{
    t_darrer_error = (long)codi;
    CopiaCadenaAcotada(t_text_error, text && *text ? text : curl_easy_strerror(codi), sizeof t_text_error);
}

// The error text of the last failure, with the URL (without credentials) as the fallback text.
std::string TextError(const char *funcio, const char *url)
{
    // The 1024 bytes must match the bound written into DonaTextErrorInternet, which is not told
    // the size of this buffer; the size passed is that of scratch.
    char text[1024], scratch[512];
    DonaTextErrorInternet(funcio, url, text, scratch, sizeof scratch);
    return text;
}

// Cuts the text at runs of CR and LF and drops empty lines: "A: 1\r\nB: 2\r\n" gives two entries.
// libcurl keeps a pointer to the list and not a copy, so the caller frees it with
// curl_slist_free_all after the transfer has ended.
curl_slist *LlistaCapcaleres(const char *capcaleres)
{
    curl_slist *llista = nullptr;
    if (!capcaleres) return nullptr;
    const char *p = capcaleres;
    while (*p) {
        const char *fi = strpbrk(p, "\r\n");
        std::string linia = fi ? std::string(p, size_t(fi - p)) : std::string(p);
        if (!linia.empty()) llista = curl_slist_append(llista, linia.c_str());
        if (!fi) break;
        p = fi;
        while (*p == '\r' || *p == '\n') p++;
    }
    return llista;
}

// The pair is copied under the lock and called outside it, so the function may itself call
// EstableixProgresInternet without blocking. It can therefore still be called once just after
// being replaced. A total of 0 means the length is not known.
void Progres(const std::string &url, uint64_t fets, uint64_t total)
{
    FUNCIO_PROGRES_INTERNET f;
    void *d;
    {
        std::lock_guard<std::mutex> l(g_progres_clau);
        f = g_progres;
        d = g_progres_dades;
    }
    if (f) f(url.c_str(), fets, total, d);
}

// One transfer's state, seen by libcurl's callbacks.
struct Transferencia {
    std::string url_missatges;
    // Borrowed from the caller. When null, the body is received and counted but stored nowhere.
    const char *fitxer = nullptr;
    // Opened by Decideix once the response has been accepted, closed and cleared by
    // TancaFitxerInternet.
    FILE *f = nullptr;
    // Whether a status other than 200 stops the transfer before the body is stored. It is false
    // for FTP, and PeticioHTTPPost clears it so that the body is kept whatever the status.
    bool es_http = true;
    bool mostra = true;
    uint32_t flags = 0;
    // headers of the last response
    long estat = 0;
    std::string text_estat;
    // The raw header lines, status line included, of the latest response.
    std::string capcaleres;
    // -1 means no usable Last-Modified header: the kept copy cannot be compared and the new file
    // keeps its own time.
    time_t ultima_modificacio = -1;
    // From Content-Length; 0 when the server did not send one.
    uint64_t llargada = 0;
    // decisions
    bool decidit = false;
    bool refusat = false;     // a status other than 200
    bool mantingut = false;   // the kept copy is not older
    // This flag and the next mean that the user has already been told, so the callers skip their
    // general error message when either is set.
    bool error_escriptura = false;
    bool error_obertura = false;
    // Bytes of body received, or the size of the local file when the kept copy was good enough.
    uint64_t rebuts = 0;
    uint64_t darrer_progres = 0;
    PETICIO_ESPERA *espera = nullptr; // POST with a wait request
    // In milliseconds. It can grow during the transfer, when the user chooses to go on waiting.
    uint32_t temps_espera = 0;
    // Tick of the last body data or of the user's last decision to wait; 0 until the clock has
    // been started.
    uint64_t darrer_canvi_ms = 0;
    bool abandonat = false;
    uint32_t temps_recepcio = 0;      // ms without any byte after which the transfer fails
    uint64_t darrera_activitat = 0;   // tick of the last byte sent or received
    // Total bytes seen at the previous progress call. It starts at -1 so that the first call
    // counts as a change and starts the clock.
    curl_off_t vist = -1;
    // Set when Espera aborts for silence, so the caller can report a time-out; libcurl itself
    // would report just that a callback aborted.
    bool temps_esgotat = false;
};

size_t RepCapcalera(char *dades, size_t mida, size_t n, void *usuari)
{
    // libcurl calls this once per header line, and the data does not end in a NUL, so the line is
    // built with its explicit length.
    Transferencia *t = static_cast<Transferencia *>(usuari);
    size_t total = mida * n;
    std::string linia(dades, total);
    if (linia.compare(0, 5, "HTTP/") == 0) {
        // A new response (after a redirection or an interim answer): its headers replace the earlier ones.
        t->capcaleres.clear();
        // Forgetting the earlier date and length keeps those of a redirection from being applied
        // to the final file.
        t->ultima_modificacio = -1;
        t->llargada = 0;
        // For "HTTP/1.1 404 Not Found" the first space is at 8 and the second at 12, which gives
        // status 404 and text "Not Found". A status line without a reason phrase leaves the text
        // empty.
        size_t b = linia.find(' ');
        if (b != std::string::npos) {
            t->estat = strtol(linia.c_str() + b + 1, nullptr, 10);
            size_t c = linia.find(' ', b + 1);
            t->text_estat = c == std::string::npos ? std::string() : linia.substr(c + 1);
            while (!t->text_estat.empty() && (t->text_estat.back() == '\r' || t->text_estat.back() == '\n'))
                t->text_estat.pop_back();
        }
    } else if (_strnicmp(linia.c_str(), "Last-Modified:", 14) == 0) {
        std::string valor = linia.substr(14);
        // The space after the colon is left in, since curl_getdate skips it.
        t->ultima_modificacio = curl_getdate(valor.c_str(), nullptr);
    } else if (_strnicmp(linia.c_str(), "Content-Length:", 15) == 0) {
        t->llargada = strtoull(linia.c_str() + 15, nullptr, 10);
    }
    t->capcaleres += linia;
    // Returning a count other than the one received would make libcurl fail the transfer.
    return total;
}

// Decides, once the response has begun, whether the body is to be written: the status, the kept copy.
bool Decideix(Transferencia *t)
{
    // Called for each block of body, but the decision is made on the first call and repeated from
    // the flags afterwards. Marking it as decided before doing the work means the file is opened,
    // or its failure reported, once.
    if (t->decidit) return !t->refusat && !t->mantingut && !t->error_obertura;
    t->decidit = true;
    // The refusal comes before the file is opened, because opening truncates: a 404 leaves an
    // existing local copy as it was.
    if (t->es_http && t->estat != 200) {
        t->refusat = true;
        return false;
    }
    if ((t->flags & GET_MANTE_SI_NO_ES_MES_VELL) && t->fitxer && t->ultima_modificacio >= 0 &&
        AccesFitxer(t->fitxer, 4) == 0) {
        struct stat st;
        // Equal times count as up to date. PosaDataFitxer gives a downloaded file the server's own
        // date, so an unchanged document compares equal the next time.
        if (DonaDadesFitxer(t->fitxer, &st) == 0 && st.st_mtime >= t->ultima_modificacio) {
            t->mantingut = true;
            // Counts the local bytes as received; otherwise the check for zero bytes at the end of
            // PeticioHTTPGet would turn a kept copy into result 1.
            t->rebuts = (uint64_t)st.st_size;
            return false;
        }
    }
    if (t->fitxer) {
        // Opened for reading as well as writing, because TreuNulFinalXML reads the finished file
        // back through the same stream.
        t->f = ObreFitxer(t->fitxer, "w+b");
        if (!t->f) {
            t->error_obertura = true;
            InformaInternet(MissatgeInternet(51, t->fitxer), t->mostra);
            return false;
        }
    }
    return true;
}

size_t RepDades(char *dades, size_t mida, size_t n, void *usuari)
{
    Transferencia *t = static_cast<Transferencia *>(usuari);
    size_t total = mida * n;
    // Makes curl_easy_perform stop with CURLE_WRITE_ERROR. The callers tell a deliberate stop from
    // a real failure by looking at refusat and mantingut.
    if (!Decideix(t)) return CURL_WRITEFUNC_ERROR;
    if (t->f && fwrite(dades, 1, total, t->f) != total) {
        t->error_escriptura = true;
        InformaInternet(MissatgeInternet(40, t->fitxer), t->mostra);
        return CURL_WRITEFUNC_ERROR;
    }
    t->rebuts += total;
    if (t->espera) t->darrer_canvi_ms = GetTickCount();
    // Progress is reported about every 64 KiB and when the announced length is reached. With
    // blocks of 16384 bytes that is every fourth block.
    if (t->rebuts - t->darrer_progres >= 65536 || t->rebuts == t->llargada) {
        t->darrer_progres = t->rebuts;
        Progres(t->url_missatges, t->rebuts, t->llargada);
    }
    return total;
}

// With a wait request: when nothing arrives for the waiting time, give up or ask.
int Espera(void *usuari, curl_off_t, curl_off_t baixats, curl_off_t, curl_off_t pujats)
{
    // libcurl calls this regularly, also while nothing arrives, which is what makes both waiting
    // clocks possible. Adding both directions lets a long upload count as activity.
    curl_off_t ara = baixats + pujats;
    Transferencia *t = static_cast<Transferencia *>(usuari);
    uint64_t tick = GetTickCount();
    if (ara != t->vist || t->darrera_activitat == 0) {
        t->vist = ara;
        t->darrera_activitat = tick;
    } else if (t->temps_recepcio && tick - t->darrera_activitat >= t->temps_recepcio) {
        // A result other than 0 makes libcurl abort the transfer.
        t->temps_esgotat = true; // a receive time-out: the server stalls
        return 1;
    }
    if (!t->espera) return 0;
    if (t->darrer_canvi_ms == 0) t->darrer_canvi_ms = tick;
    if (tick - t->darrer_canvi_ms < t->temps_espera) return 0;
    // With this bit the request gives up without asking the user.
    if (t->espera->flags & 0x1) {
        t->abandonat = true;
        return 1;
    }
    std::string text = MissatgeInternet(778, t->temps_espera / 1000.0) + "\n";
    if (t->llargada) text += MissatgeInternet(788, (long)t->rebuts, (long)t->llargada);
    else text += MissatgeInternet(787, (long)t->rebuts);
    int r;
    {
        // The dialog runs inside libcurl's callback, on the transfer's own thread, so this
        // transfer does not move while it is open. The message lock is held throughout, and other
        // threads' messages wait.
        std::lock_guard<std::recursive_mutex> l(g_missatges);
        HWND propietaria = t->espera->propietaria ? t->espera->propietaria : GetActiveWindow();
        if (t->espera->plantilla) {
            // The dialog reads the request and writes the new waiting time into it.
            t->espera->fets = (uint32_t)t->rebuts;
            if (t->llargada) t->espera->total = (uint32_t)t->llargada;
            t->espera->TempsEspera = t->temps_espera;
            DLGPROC procediment = t->espera->procediment ? t->espera->procediment : DialegTempsEspera;
            r = (int)DialogBoxParamA(t->espera->instancia, t->espera->plantilla, propietaria, procediment,
                                     (LPARAM)t->espera);
        } else {
            r = MostraCaixaMissatge(propietaria, text.c_str(), DonaBannerPrograma(), MB_RETRYCANCEL | MB_ICONQUESTION,
                                    IDCANCEL);
            // The plain box has no field for a time, so each retry doubles it: 60000 ms becomes
            // 120000.
            if (r == IDRETRY) t->espera->TempsEspera = t->temps_espera * 2;
        }
    }
    if (r == IDRETRY) {
        // Both ways of asking leave the new time in the request, so it is read back from there.
        t->temps_espera = t->espera->TempsEspera;
        // Restarts the waiting clock after the answer, so that the time the user spent on the
        // dialog does not count as waiting.
        t->darrer_canvi_ms = GetTickCount();
        return 0;
    }
    // Whatever is not IDRETRY ends here, including a dialog that could not be created.
    t->abandonat = true;
    return 1;
}

// Stores bare pointers to t and error in the handle, so both must outlive the transfer, and error
// must have CURL_ERROR_SIZE bytes.
void PreparaComu(CURL *c, Transferencia *t, const char *url, char *error)
{
    curl_easy_setopt(c, CURLOPT_URL, url);
    // Without this, libcurl may use signals for its time-outs, which does not suit a process that
    // runs transfers in several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    // Schemes outside this list, such as "file:", are refused by libcurl itself. The next option
    // is narrower: a server can redirect to http or https, but not to ftp.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https,ftp,ftps");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    // A certificate that cannot be verified, for its chain or its name, fails the transfer.
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_USERAGENT, "");
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, RepCapcalera);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, t);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, RepDades);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, t);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, Espera);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, t);
    // Progress is off by default in libcurl; without this line Espera would not be called, and
    // neither the receive time-out nor the wait request would work.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
}

// The time-outs: connecting, and a receive that gets nothing at all for that long (watched by the progress
// callback for transfers, by libcurl's low-speed check for the others).
void PosaTempsEspera(CURL *c, uint32_t connexio_ms, uint32_t recepcio_ms, Transferencia *t = nullptr)
{
    // Zero means "not chosen" for both times and becomes one minute.
    if (connexio_ms == 0) connexio_ms = 60000;
    if (recepcio_ms == 0) recepcio_ms = 60000;
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, (long)connexio_ms);
    if (t) {
        t->temps_recepcio = recepcio_ms;
    } else {
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
        // libcurl takes whole seconds here, so the time is rounded up: 1500 ms gives 2. Rounding
        // down would turn 500 ms into 0, which switches the check off.
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, (long)((recepcio_ms + 999) / 1000));
    }
}

bool EsHttp(const char *url) { return _strnicmp(url, "http:", 5) == 0 || _strnicmp(url, "https:", 6) == 0; }

// Clears the pointer, so it can be called on the normal path and again at the end of the request.
// fclose writes out the last buffered bytes, so its failure is treated as a write error; callers
// must therefore test error_escriptura after this call and not before.
void TancaFitxerInternet(Transferencia &t)
{
    if (!t.f) return;
    if (fclose(t.f) != 0 && !t.error_escriptura) {
        t.error_escriptura = true;
        InformaInternet(MissatgeInternet(40, t.fitxer), t.mostra);
    }
    t.f = nullptr;
}

// Gives the file the server's date, for both access and modification. It has to run after the file
// is closed, since a late write would change the time again.
void PosaDataFitxer(const char *fitxer, time_t data)
{
    if (!fitxer || data < 0) return;
    time_t temps[2] = {data, data};
    CanviaDataFitxer(fitxer, temps);
}

} // namespace

void EstableixProgresInternet(FUNCIO_PROGRES_INTERNET funcio, void *dades)
{
    std::lock_guard<std::mutex> l(g_progres_clau);
    g_progres = funcio;
    g_progres_dades = dades;
}

// Returns 0 when ready and 5 when libcurl could not be initialised. The requests call it on entry,
// and once loaded it costs just a lock and a test.
int CarregaWinInet(void)
{
    std::lock_guard<std::mutex> l(g_carrega);
    if (g_carregat) return 0;
    CURLcode r = CURLE_OK;
    // r keeps CURLE_OK when the call has already been made, since the lambda is then not run.
    std::call_once(g_inici_curl, [&] { r = curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (r != CURLE_OK) {
        std::string text = MissatgeInternet(3, "libcurl") + "\n" + curl_easy_strerror(r) + "\n" + MissatgeInternet(550) + "\n" +
                           MissatgeInternet(551);
        InformaInternet(text, true);
        return 5;
    }
    if (!g_clau_creada) {
        InitializeCriticalSection(&g_clau);
        g_clau_creada = true;
    }
    g_carregat = true;
    return 0;
}

// Forgets the session but leaves libcurl initialised. A later request simply loads again and
// starts a session with default time-outs.
void DescarregaWinInet(void)
{
    std::lock_guard<std::mutex> l(g_carrega);
    if (!g_carregat) return;
    {
        Clau c;
        TancaSessio();
        g_connexio_intentada = false;
    }
    g_carregat = false;
    // The lock stays: a thread that still holds a copy of the state may yet take it.
}

// The caller releases the result with free.
char *DonaURLPerMissatges(const char *url) { return strdup(SenseCredencials(url).c_str()); }

// Composes from the error stored for the calling thread, so it must run on the thread where the
// request failed. text needs room for 1024 bytes; mida is the size of scratch, which receives
// libcurl's text alone. Either buffer may be null, and the composed text also becomes the thread's
// last message.
char *DonaTextErrorInternet(const char *funcio, const char *url, char *text, char *scratch, size_t mida)
{
    std::lock_guard<std::recursive_mutex> l(g_missatges);
    std::string nom = funcio ? funcio : FormataMissatge(548);
    std::string u = SenseCredencials(url);
    std::string r;
    if (t_text_error[0]) {
        if (scratch && mida) CopiaCadenaAcotada(scratch, t_text_error, mida);
        r = FormataText("%s %lu:\n%s ", nom.c_str(), (unsigned long)t_darrer_error, t_text_error) + u;
    } else {
        r = FormataText("%s %lu:\n", nom.c_str(), (unsigned long)t_darrer_error) + FormataMissatge(549, u.c_str());
    }
    if (text) CopiaCadenaAcotada(text, r.c_str(), 1024);
    CopiaCadenaAcotada(t_darrer_missatge, r.c_str(), sizeof t_darrer_missatge);
    return text;
}

// The pointer stays valid for the calling thread, but its contents change with the next call here
// or to DonaTextErrorInternet on that thread.
const char *DonaDarrerMissatgeInternet(void)
{
    std::lock_guard<std::recursive_mutex> l(g_missatges);
    CopiaCadenaAcotada(t_darrer_missatge, g_darrer_missatge, sizeof t_darrer_missatge);
    return t_darrer_missatge;
}

// Returns 0 when the file was stored or the local copy kept, 1 when the server refused or no bytes
// came, 5 when libcurl could not be initialised and 6 for other failures. Response headers, when
// asked for, are a new string that the caller frees, and may also be set after a failure.
int PeticioHTTPGet(const char *fitxer_local, char **capcaleres_resposta, const char *url, const char *capcaleres,
                   uint32_t flags_obertura, PETICIO_ESPERA *espera, uint32_t temps_espera_ms, uint32_t flags)
{
    int c = CarregaWinInet();
    if (c) return c;
    if (capcaleres_resposta) *capcaleres_resposta = nullptr;
    // A call with no file, no headers, no URL and no flags is the request to close the shared
    // session.
    if (!fitxer_local && !capcaleres_resposta && !url && flags_obertura == 0) {
        Clau clau;
        TancaSessio();
        return 0;
    }
    bool mostra = !(flags & GET_SENSE_MISSATGES);
    t_text_error[0] = 0;
    t_darrer_error = 0;
    if (!url) {
        InformaInternet(TextError(nullptr, ""), mostra);
        return 1;
    }
    uint32_t t_connexio, t_recepcio;
    {
        Clau clau;
        g_connexio_intentada = true;
        // Asking for other open flags replaces the session, so time-outs set by earlier calls are
        // lost and start again from the defaults.
        if (g_sessio && g_sessio->flags != flags_obertura) TancaSessio();
        if (!g_sessio) {
            g_sessio = new Sessio;
            g_sessio->flags = flags_obertura;
        }
        // The time is stored in the session: later GETs with the same flags that pass 0 inherit
        // it.
        if (temps_espera_ms) g_sessio->temps_connexio = g_sessio->temps_recepcio = temps_espera_ms;
        // Copied while the lock is held, so the transfer below can run without the lock or the
        // session.
        t_connexio = g_sessio->temps_connexio;
        t_recepcio = g_sessio->temps_recepcio;
    }
    Transferencia t;
    t.url_missatges = SenseCredencials(url);
    t.fitxer = fitxer_local;
    t.es_http = EsHttp(url);
    t.mostra = mostra;
    t.flags = flags;
    CURL *curl = curl_easy_init();
    if (!curl) {
        InformaInternet(MissatgeInternet(264), mostra);
        return 6;
    }
    char error[CURL_ERROR_SIZE] = "";
    PreparaComu(curl, &t, url, error);
    PosaTempsEspera(curl, t_connexio, t_recepcio, &t);
    curl_slist *llista = LlistaCapcaleres(capcaleres);
    if (llista) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, llista);
    CURLcode r = curl_easy_perform(curl);
    int resultat = 6;
    // A write error caused by our own callback is a normal end: the body was refused or not
    // needed.
    if (r == CURLE_OK || (r == CURLE_WRITE_ERROR && (t.refusat || t.mantingut))) {
        if (!t.decidit) Decideix(&t); // an empty body: the status and the kept copy are decided now
        if (capcaleres_resposta) *capcaleres_resposta = strdup(t.capcaleres.c_str());
        if (t.refusat) {
            std::string text = FormataText("%s %u: %s", MissatgeInternet(548).c_str(), (unsigned)t.estat, t.text_estat.c_str());
            InformaInternet(text, mostra);
            resultat = 1;
        } else if (t.mantingut) {
            resultat = 0;
        } else if (!t.error_obertura) {
            // Must come before the file is closed, as it works on the open stream, and before the
            // date is set, as it may change the file.
            if (t.f && !(flags & GET_MANTE_NUL_FINAL_XML)) TreuNulFinalXML(t.f, 1);
            TancaFitxerInternet(t);
            if (!t.error_escriptura) {
                PosaDataFitxer(fitxer_local, t.ultima_modificacio);
                resultat = 0;
                Progres(t.url_missatges, t.rebuts, t.llargada);
            }
        }
    } else if (!t.error_escriptura && !t.error_obertura) {
        if (t.temps_esgotat) AnotaErrorCurl(CURLE_OPERATION_TIMEDOUT, "");
        else AnotaErrorCurl(r, error);
        if (capcaleres_resposta && !t.capcaleres.empty()) *capcaleres_resposta = strdup(t.capcaleres.c_str());
        // The function named in the message shows how far it got: with some bytes received the
        // read failed, otherwise the general name is used.
        InformaInternet(TextError(t.rebuts ? "InternetReadFile" : nullptr, url), mostra);
    }
    // Closes a file left open by a failed transfer; after a normal end there is nothing left to
    // close.
    TancaFitxerInternet(t);
    curl_slist_free_all(llista);
    curl_easy_cleanup(curl);
    // The byte count has the last word: without a single byte the result is 1, even after an
    // earlier 0 or 6. A failure after some bytes, a refused status included, becomes 6.
    if (t.rebuts == 0) resultat = 1;
    else if (resultat != 0 && t.rebuts) resultat = 6;
    return resultat;
}

// Returns 0 when done, 2 when the wait was abandoned, 4 when the connection failed or the status
// was not 200, 5 when libcurl could not be initialised and 6 otherwise. cos is the body itself
// with POST_COS_ES_TEXT, and otherwise the name of a file holding it.
int PeticioHTTPPost(const char *fitxer_local, char **capcaleres_resposta, const char *host, uint16_t port,
                    const char *objecte, const char *usuari, const char *contrasenya, const char *capcaleres,
                    const char *cos, uint32_t flags_peticio, PETICIO_ESPERA *espera, uint32_t flags)
{
    int c = CarregaWinInet();
    if (c) return c;
    if (capcaleres_resposta) *capcaleres_resposta = nullptr;
    t_text_error[0] = 0;
    t_darrer_error = 0;
    if (!host) return 6;
    bool segura = (flags_peticio & PETICIO_INTERNET_SEGURA) != 0;
    std::string url = segura ? "https://" : "http://";
    url += host;
    if (port) {
        url += ':';
        url += std::to_string(port);
    }
    std::string obj = objecte ? objecte : "";
    // The path is joined straight after the host and port, so it must begin with a slash; a
    // missing object becomes "/".
    if (obj.empty() || obj[0] != '/') obj.insert(0, 1, '/');
    url += obj;

    std::string dades;
    if (flags & POST_COS_ES_TEXT) {
        dades = cos ? cos : "";
    } else if (cos) {
        FILE *f = ObreFitxer(cos, "rb");
        if (!f) {
            InformaInternet(MissatgeInternet(51, cos), true);
            return 6;
        }
        char bloc[65536];
        size_t n;
        while ((n = fread(bloc, 1, sizeof bloc, f)) > 0) dades.append(bloc, n);
        // The stream's error state has to be read before fclose; without the test, a failed read
        // would send a shortened body.
        bool error = ferror(f) != 0;
        fclose(f);
        if (error) {
            InformaInternet(MissatgeInternet(20, cos), true);
            return 6;
        }
    }
    Transferencia t;
    t.url_missatges = SenseCredencials(url.c_str());
    t.fitxer = fitxer_local;
    t.es_http = true;
    t.flags = flags;
    t.espera = espera;
    // A request without a time of its own waits 60000 ms; without a request the clock is not used.
    t.temps_espera = espera ? (espera->TempsEspera ? espera->TempsEspera : 60000) : 0;
    CURL *curl = curl_easy_init();
    if (!curl) {
        InformaInternet(MissatgeInternet(264), true);
        return 6;
    }
    char error[CURL_ERROR_SIZE] = "";
    PreparaComu(curl, &t, url.c_str(), error);
    PosaTempsEspera(curl, 0, 0, &t);
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, (long)CURL_HTTP_VERSION_1_0);
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // libcurl keeps the pointer and does not copy the body, so dades must live until the transfer
    // ends.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, dades.data());
    // The explicit size lets a body with NUL bytes go out whole; without it libcurl would measure
    // the data as a C string.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, (curl_off_t)dades.size());
    if (usuari && *usuari) curl_easy_setopt(curl, CURLOPT_USERNAME, usuari);
    if (contrasenya && *contrasenya) curl_easy_setopt(curl, CURLOPT_PASSWORD, contrasenya);
    curl_slist *llista = LlistaCapcaleres(capcaleres);
    if (llista) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, llista);
    // The status is judged after the body has been kept.
    t.es_http = false;
    CURLcode r = curl_easy_perform(curl);
    int resultat = 6;
    if (capcaleres_resposta && !t.capcaleres.empty()) *capcaleres_resposta = strdup(t.capcaleres.c_str());
    if (espera && t.llargada) espera->total = (uint32_t)t.llargada;
    if (espera) espera->fets = (uint32_t)t.rebuts;
    // Tested before the libcurl code, since abandoning also makes the transfer fail and would
    // otherwise be reported as an error.
    if (t.abandonat) {
        TancaFitxerInternet(t);
        resultat = 2;
    } else if (r == CURLE_OK || (r == CURLE_WRITE_ERROR && t.mantingut)) {
        if (!t.decidit) Decideix(&t);
        TancaFitxerInternet(t);
        if (t.mantingut) resultat = 0;
        else if (!t.error_escriptura && !t.error_obertura) {
            PosaDataFitxer(fitxer_local, t.ultima_modificacio);
            resultat = 0;
        }
        // An error page has been stored in the local file by now; the caller learns of it from the
        // result 4 and, if asked for, the headers.
        if (resultat == 0 && !t.mantingut && t.estat != 200) {
            InformaInternet(FormataText("%s %u: %s", MissatgeInternet(548).c_str(), (unsigned)t.estat, t.text_estat.c_str()), true);
            resultat = 4;
        }
    } else if (!t.error_escriptura && !t.error_obertura) {
        if (t.temps_esgotat) AnotaErrorCurl(CURLE_OPERATION_TIMEDOUT, "");
        else AnotaErrorCurl(r, error);
        // These codes mean that the request did not get through, result 4. Other failures count as
        // reading failures, result 6.
        bool connexio = r == CURLE_COULDNT_CONNECT || r == CURLE_COULDNT_RESOLVE_HOST || r == CURLE_SEND_ERROR ||
                        r == CURLE_SSL_CONNECT_ERROR || r == CURLE_PEER_FAILED_VERIFICATION;
        InformaInternet(TextError(connexio ? "HttpSendRequest" : "InternetReadFile", url.c_str()), true);
        resultat = connexio ? 4 : 6;
    }
    TancaFitxerInternet(t);
    curl_slist_free_all(llista);
    curl_easy_cleanup(curl);
    return resultat;
}

// Splits the URL and hands the pieces to PeticioHTTPPost, returning its result, or 6 when the URL
// cannot be split. An https scheme adds the secure flag to those of the caller.
int PeticioHTTPPostURL(const char *fitxer_local, char **capcaleres_resposta, const char *url, const char *capcaleres,
                       const char *cos, uint32_t flags_peticio, PETICIO_ESPERA *espera, uint32_t flags)
{
    PARTS_URL parts;
    int r = DescomponURL(&parts, url);
    if (r) return r;
    char objecte[512];
    DonaObjecteURL(objecte, sizeof objecte, &parts);
    if (parts.tipus_esquema == ESQUEMA_INTERNET_HTTPS) flags_peticio |= PETICIO_INTERNET_SEGURA;
    // DescomponURL leaves the port at 0 when the URL names none, and the scheme then decides: 443
    // for https, 80 otherwise.
    uint16_t port = parts.port ? parts.port : (parts.tipus_esquema == ESQUEMA_INTERNET_HTTPS ? 443 : 80);
    r = PeticioHTTPPost(fitxer_local, capcaleres_resposta, parts.host, port, objecte[0] ? objecte : nullptr,
                        parts.usuari, parts.contrasenya, capcaleres, cos, flags_peticio, espera, flags);
    AlliberaPartsURL(&parts);
    return r;
}

namespace {

// A path for an FTP URL: each segment escaped, so that a name never reads as a query or another host.
std::string CamiFTP(CURL *c, const std::string &cami)
{
    // "a b/c?d" becomes "a%20b/c%3Fd": the slashes are put back between the segments and
    // everything inside a segment is escaped.
    std::string out;
    size_t p = 0;
    // The bound includes the end position, so that a last segment, even an empty one after a final
    // slash, is handled before p moves past the end.
    while (p <= cami.size()) {
        size_t q = cami.find('/', p);
        if (q == std::string::npos) q = cami.size();
        std::string seg = cami.substr(p, q - p);
        char *e = curl_easy_escape(c, seg.c_str(), (int)seg.size());
        out += e ? e : "";
        curl_free(e);
        if (q < cami.size()) out += '/';
        p = q + 1;
    }
    return out;
}

// Accepts the folder listing and drops it; without a write function libcurl would print it on
// standard output.
size_t Descarta(char *, size_t mida, size_t n, void *) { return mida * n; }

} // namespace

// Returns 0 when the files were sent, 4 when one could not be opened or sent, 5 when libcurl could
// not be initialised and 6 when there is no host, the folder cannot be listed or no file was
// given. It stops at the first failure, and files already sent stay on the server.
int PujaFitxersFTP(const char *host, const char *usuari, const char *contrasenya, const char *carpeta_remota,
                   const char *const *fitxers, uint32_t n, const char *carpeta_base)
{
    int c = CarregaWinInet();
    if (c) return c;
    t_text_error[0] = 0;
    if (!host) return 6;
    CURL *curl = curl_easy_init();
    if (!curl) return 6;
    std::string carpeta = carpeta_remota ? carpeta_remota : "";
    SubstitueixCaracter(carpeta.data(), '\\', '/');
    while (!carpeta.empty() && carpeta.back() == '/') carpeta.pop_back();
    if (!carpeta.empty() && carpeta[0] == '/') carpeta.erase(0, 1);
    std::string base = std::string("ftp://") + host + "/" + CamiFTP(curl, carpeta) + (carpeta.empty() ? "" : "/");
    char error[CURL_ERROR_SIZE] = "";
    auto prepara = [&](const std::string &url) {
        // Clears the options of the previous operation, such as listing or uploading, while
        // libcurl keeps the open connection for the next file. Everything a transfer needs must
        // therefore be set again here.
        curl_easy_reset(curl);
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp,ftps");
        curl_easy_setopt(curl, CURLOPT_USERNAME, usuari ? usuari : "anonymous");
        curl_easy_setopt(curl, CURLOPT_PASSWORD, contrasenya ? contrasenya : "");
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Descarta);
        PosaTempsEspera(curl, 0, 0);
    };
    // The remote folder must exist: list it.
    prepara(base);
    // The base URL ends in a slash, which makes libcurl treat it as a folder; names are enough,
    // since just success matters.
    curl_easy_setopt(curl, CURLOPT_DIRLISTONLY, 1L);
    CURLcode r = curl_easy_perform(curl);
    if (r != CURLE_OK) {
        AnotaErrorCurl(r, error);
        const char *nom = r == CURLE_LOGIN_DENIED || r == CURLE_COULDNT_CONNECT || r == CURLE_COULDNT_RESOLVE_HOST
                              ? "InternetConnect"
                              : "FtpSetCurrentDirectoryA";
        InformaInternet(TextError(nom, host), true);
        curl_easy_cleanup(curl);
        return 6;
    }
    int resultat = 6;
    for (uint32_t i = 0; i < n; i++) {
        if (!fitxers || !fitxers[i]) continue;
        char relatiu[MAX_PATH * 2];
        CopiaCadenaAcotada(relatiu, fitxers[i], sizeof relatiu);
        // Shortens the name in place relative to the base folder, so the subfolders below it
        // become part of the remote path.
        if (carpeta_base) DonaCamiRelatiu(carpeta_base, relatiu);
        SubstitueixCaracter(relatiu, '\\', '/');
        FILE *f = ObreFitxer(fitxers[i], "rb");
        if (!f) {
            InformaInternet(MissatgeInternet(51, fitxers[i]), true);
            resultat = 4;
            break;
        }
        fseek(f, 0, SEEK_END);
        long mida = ftell(f);
        fseek(f, 0, SEEK_SET);
        prepara(base + CamiFTP(curl, relatiu));
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        // No read function is set, so libcurl reads from this stream with its default, fread.
        curl_easy_setopt(curl, CURLOPT_READDATA, f);
        curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, (curl_off_t)mida);
        r = curl_easy_perform(curl);
        fclose(f);
        if (r != CURLE_OK) {
            AnotaErrorCurl(r, error);
            InformaInternet(TextError("FtpPutFileA", host), true);
            resultat = 4;
            break;
        }
        resultat = 0;
    }
    curl_easy_cleanup(curl);
    return resultat;
}

// Gives 1 when libcurl could be initialised and the system reports a connection, otherwise 0. No
// transfer is tried.
int HiHaConnexioInternet(void)
{
    DWORD flags = 0;
    return CarregaWinInet() == 0 && InternetGetConnectedState(&flags, 0) ? 1 : 0;
}

// Returns 0 when the file is in place or an optional update was skipped, and 1 otherwise. Bits 0x2
// and 0x4 ask for an update of an existing file, 0x2 being the occasional, optional kind; 0x1 asks
// the user first, and 0x8 changes the wording of one message.
int DescarregaFitxerURL(HWND propietaria, const char *fitxer_local, const char *url, const char *text_missatges,
                        PETICIO_ESPERA *espera, uint32_t flags)
{
    if (!fitxer_local || !url) return 1;
    std::string url_text = text_missatges ? std::string(text_missatges) : SenseCredencials(url);
    std::string nom = DonaNomFitxer(fitxer_local) ? DonaNomFitxer(fitxer_local) : "";
    std::string carpeta = DonaDirectoriFitxer(fitxer_local) ? DonaDirectoriFitxer(fitxer_local) : "";
    uint32_t flags_get = 0;
    if (flags & 0x6) {
        if (AccesFitxer(fitxer_local, 4) != 0) {
            // With no local file there is nothing to update, so the download is no longer optional
            // and its failures are reported.
            flags &= ~0x2u;
        } else {
            if (ComprovaFitxerEscrivible(fitxer_local, 0) != 0) return 0;
            // The occasional update goes ahead just when Aleatori(50) gives 0; otherwise the
            // present copy is accepted without contacting the server.
            if ((flags & 0x2) && Aleatori(50) != 0) return 0;
            flags_get = GET_MANTE_SI_NO_ES_MES_VELL;
        }
    }
    // The closing part of the failure messages, naming the file and its folder.
    auto manual = [&]() { return MissatgeInternet(785, nom.c_str(), carpeta.c_str()); };
    if (!HiHaConnexioInternet()) {
        if (flags & 0x2) return 0;
        InformaInternet(MissatgeInternet(769) + "\n" + MissatgeInternet(515, url_text.c_str()) + "\n" + manual(), true, true);
        return 1;
    }
    // An existing file must itself be writable; a new one needs write access to its folder.
    bool existeix = AccesFitxer(fitxer_local, 0) == 0;
    if ((existeix && ComprovaFitxerEscrivible(fitxer_local, 0) != 0) ||
        (!existeix && AccesFitxer(carpeta.c_str(), 2) != 0)) {
        std::string text = MissatgeInternet(51, fitxer_local) + "\n";
        if (flags & 0x8) text += MissatgeInternet(883) + ".\n" + MissatgeInternet(809, url_text.c_str()) + ", \n";
        else text += MissatgeInternet(515, url_text.c_str()) + "\n";
        InformaInternet(text + manual(), true, true);
        return 1;
    }
    if (flags & 0x1) {
        std::string text = (flags & 0x2) ? MissatgeInternet(786, nom.c_str())
                                         : FormataText("%s (%s)", MissatgeInternet(779).c_str(), nom.c_str());
        int r;
        {
            std::lock_guard<std::recursive_mutex> l(g_missatges);
            r = MostraCaixaMissatge(propietaria, text.c_str(), DonaBannerPrograma(), MB_YESNO | MB_ICONINFORMATION, IDNO);
        }
        // Declining an optional update is a success, since a copy exists; declining a needed
        // download is not.
        if (r != IDYES) return (flags & 0x2) ? 0 : 1;
    }
    PETICIO_ESPERA propia{};
    PETICIO_ESPERA *peticio = nullptr;
    if (propietaria) {
        propia.TempsEspera = espera ? espera->TempsEspera : 60000;
        propia.propietaria = propietaria;
        if (espera) propia.flags |= 0x100;
        peticio = &propia;
    }
    int r = PeticioHTTPGet(fitxer_local, nullptr, url, nullptr, OBERTURA_INTERNET_RECARREGA, peticio, kTempsDescarrega,
                           flags_get);
    if (espera && peticio && (propia.flags & 0x200)) espera->TempsEspera = propia.TempsEspera;
    if (r == 0) return 0;
    if (AccesFitxer(fitxer_local, 0) == 0) EsborraFitxer(fitxer_local);
    InformaInternet(MissatgeInternet(515, url_text.c_str()) + "\n" + manual(), true, true);
    return 1;
}

// Returns 0, or 6 after reporting the problem. parts is cleared first, so AlliberaPartsURL can be
// called after a failure too. The texts are copies that belong to the caller until that call; the
// scheme is given as tipus_esquema and not as text.
int DescomponURL(PARTS_URL *parts, const char *url)
{
    if (!parts) return 6;
    memset(parts, 0, sizeof *parts);
    parts->mida = sizeof *parts;
    parts->tipus_esquema = ESQUEMA_INTERNET_DESCONEGUT;
    CarregaWinInet();
    CURLU *u = curl_url();
    if (!u) {
        InformaInternet(MissatgeInternet(264), true);
        return 6;
    }
    // Schemes libcurl does not know are accepted, but none is guessed, so a plain "host/path" is
    // an error here.
    CURLUcode r = url ? curl_url_set(u, CURLUPART_URL, url, CURLU_NON_SUPPORT_SCHEME) : CURLUE_MALFORMED_INPUT;
    if (r != CURLUE_OK) {
        InformaInternet(std::string(curl_url_strerror(r)), true);
        curl_url_cleanup(u);
        return 6;
    }
    // Copies with strdup so that AlliberaPartsURL can use free; libcurl's own string has to go
    // back through curl_free. A part the URL lacks stays null with length 0.
    auto part = [&](CURLUPart p, char **text, uint32_t *llarg, unsigned flags = 0) {
        char *v = nullptr;
        if (curl_url_get(u, p, &v, flags) == CURLUE_OK && v) {
            *text = strdup(v);
            *llarg = (uint32_t)strlen(v);
            curl_free(v);
        }
    };
    char *esquema = nullptr;
    if (curl_url_get(u, CURLUPART_SCHEME, &esquema, 0) == CURLUE_OK && esquema) {
        if (!_stricmp(esquema, "http")) parts->tipus_esquema = ESQUEMA_INTERNET_HTTP;
        else if (!_stricmp(esquema, "https")) parts->tipus_esquema = ESQUEMA_INTERNET_HTTPS;
        else if (!_stricmp(esquema, "ftp")) parts->tipus_esquema = ESQUEMA_INTERNET_FTP;
        else if (!_stricmp(esquema, "file")) parts->tipus_esquema = ESQUEMA_INTERNET_FILE;
        curl_free(esquema);
    }
    part(CURLUPART_HOST, &parts->host, &parts->llarg_host);
    part(CURLUPART_USER, &parts->usuari, &parts->llarg_usuari);
    part(CURLUPART_PASSWORD, &parts->contrasenya, &parts->llarg_contrasenya);
    part(CURLUPART_PATH, &parts->cami, &parts->llarg_cami);
    char *port = nullptr;
    // libcurl gives a port just when the URL writes one, so 0 means "the scheme's default".
    if (curl_url_get(u, CURLUPART_PORT, &port, 0) == CURLUE_OK && port) {
        parts->port = (uint16_t)atoi(port);
        curl_free(port);
    }
    std::string extra;
    char *v = nullptr;
    // libcurl returns the query and the fragment without their '?' and '#', which are put back, so
    // extra can follow the path as it is.
    if (curl_url_get(u, CURLUPART_QUERY, &v, 0) == CURLUE_OK && v) {
        extra += '?';
        extra += v;
        curl_free(v);
    }
    v = nullptr;
    if (curl_url_get(u, CURLUPART_FRAGMENT, &v, 0) == CURLUE_OK && v) {
        extra += '#';
        extra += v;
        curl_free(v);
    }
    if (!extra.empty()) {
        parts->extra = strdup(extra.c_str());
        parts->llarg_extra = (uint32_t)extra.size();
    }
    curl_url_cleanup(u);
    return 0;
}

// Frees the six texts and clears the structure, which makes a second call harmless. free accepts
// the null of a part that was absent.
void AlliberaPartsURL(PARTS_URL *parts)
{
    if (!parts) return;
    free(parts->esquema);
    free(parts->host);
    free(parts->usuari);
    free(parts->contrasenya);
    free(parts->cami);
    free(parts->extra);
    memset(parts, 0, sizeof *parts);
}

char *DonaObjecteURL(char *sortida, size_t mida, const PARTS_URL *parts)
{
    if (!sortida || mida == 0) return sortida;
    sortida[0] = 0;
    if (!parts) return sortida;
    std::string o = std::string(parts->cami ? parts->cami : "") + (parts->extra ? parts->extra : "");
    CopiaCadenaAcotada(sortida, o.c_str(), mida);
    return sortida;
}

// Gives a local name for a URL or a path. The result is a new temporary file's name, a new string,
// or text itself, so it must be released through AlliberaFitxerLocalURL with the same text. Null
// means that the text was null, the download failed or a "file:" URL named nothing.
char *DonaFitxerLocalURL(const char *text, const char *carpeta, const char *prefix)
{
    if (!text) return nullptr;
    int k = DonaLongitudPrefixURL(text, false);
    if (k > 0 && _strnicmp(text, "file:", 5) != 0) {
        char *nom = CreaNomFitxerUnic(carpeta, prefix, nullptr, 4, 0);
        if (!nom) {
            InformaInternet(MissatgeInternet(854, prefix ? prefix : ""), true);
            return nullptr;
        }
        if (PeticioHTTPGet(nom, nullptr, text, nullptr, 0, nullptr, kTempsDescarrega, 0) != 0) {
            if (AccesFitxer(nom, 0) == 0) EsborraFitxer(nom);
            // The name was reserved before the download, so both the file and the string have to
            // go.
            free(nom);
            return nullptr;
        }
        return nom;
    }
    if (_strnicmp(text, "file:", 5) == 0) {
        const char *p = text + 5;
        while (*p == '/' || *p == '\\') p++;
        if (!*p) return nullptr;
        std::string r;
        if (p[1] == ':') r = p;
        else r = std::string("\\\\") + p;
        SubstitueixCaracter(r.data(), '/', '\\');
        return strdup(r.c_str());
    }
    return const_cast<char *>(text);
}

// Works out from text which of the three kinds of result it has. Text returned as it was is left
// alone, a downloaded file is deleted and its name freed, and for a "file:" URL just the string is
// freed, never the user's file.
void AlliberaFitxerLocalURL(char *resultat, const char *text)
{
    if (!resultat || resultat == text) return;
    if (text && DonaLongitudPrefixURL(text, false) > 0 && _strnicmp(text, "file:", 5) != 0) EsborraFitxer(resultat);
    free(resultat);
}

namespace {

// HTTP dates use these English names whatever the system language. The order starts at Sunday to
// match dow in DataHTTP.
const char *const kDies[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char *const kMesos[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char *const kMesosLlargs[] = {"January", "February", "March",     "April",   "May",      "June",
                                    "July",    "August",   "September", "October", "November", "December"};

// The time is taken as GMT already and is not converted. A month or day out of range gives an
// empty text, which also keeps the month index inside its table.
const char *DataHTTP(char *buffer, size_t mida, int any, int mes, int dia, int hora, int minut, int segon)
{
    if (mes < 1 || mes > 12 || dia < 1 || dia > 31) {
        buffer[0] = 0;
        return buffer;
    }
    // Zeller's congruence for the weekday, so that no locale or time zone takes part.
    int y = any, m = mes;
    // The formula counts January and February as months 13 and 14 of the year before.
    if (m < 3) {
        m += 12;
        y--;
    }
    // For 6 November 1994: 6 + 31 + 1994 + 498 - 19 + 4 = 2514, and 2514 % 7 = 1, a Sunday. The
    // next line turns 1 into index 0 of kDies.
    int h = (dia + 13 * (m + 1) / 5 + y + y / 4 - y / 100 + y / 400) % 7; // 0 = Saturday
    int dow = (h + 6) % 7;
    snprintf(buffer, mida, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDies[dow], dia, kMesos[mes - 1], any, hora, minut,
             segon);
    return buffer;
}

} // namespace

// A null time gives an empty text.
const char *DonaDataHTTP(const SYSTEMTIME *t)
{
    if (!t) {
        g_data_http[0][0] = 0;
        return g_data_http[0];
    }
    return DataHTTP(g_data_http[0], sizeof g_data_http[0], t->wYear, t->wMonth, t->wDay, t->wHour, t->wMinute,
                    t->wSecond);
}

// Uses the file's modification time, or the present time when no path is given. A file whose data
// cannot be read gives an empty text.
const char *DonaDataHTTPFitxer(const char *cami)
{
    time_t ara;
    if (cami) {
        struct stat st;
        if (DonaDadesFitxer(cami, &st) != 0) {
            g_data_http[1][0] = 0;
            return g_data_http[1];
        }
        ara = st.st_mtime;
    } else {
        ara = time(nullptr);
    }
    struct tm tm;
    gmtime_s(&tm, &ara);
    return DataHTTP(g_data_http[1], sizeof g_data_http[1], tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                    tm.tm_min, tm.tm_sec);
}

// The leading digits of a text as a number from 0 to the bound; -1 when there are none or it is larger.
static int NombreDataFitat(const char *p, int maxim)
{
    if (!isdigit((unsigned char)*p)) return -1;
    long v = 0;
    for (; isdigit((unsigned char)*p); p++) {
        v = v * 10 + (*p - '0');
        // Testing inside the loop stops a long run of digits before the number could overflow.
        if (v > maxim) return -1;
    }
    return int(v);
}

// Returns 1 when there is no buffer or the result does not fit, and 0 otherwise, with an empty
// text when no usable year was found. "Sun, 06 Nov 1994 08:49:37 GMT" gives
// "1994-11-06T08:49:37Z". The fields are read by position, so the order of the steps below
// matters.
int DataRFC822ADataISO(const char *text, char *sortida, size_t mida)
{
    if (!sortida || mida == 0) return 1;
    sortida[0] = 0;
    if (!text) return 0;
    std::vector<std::string> parts;
    for (const char *p = text; *p;) {
        while (*p == ' ') p++;
        const char *q = p;
        while (*q && *q != ' ') q++;
        if (q > p) parts.emplace_back(p, size_t(q - p));
        p = q;
    }
    // Each field within its range, or unknown: the text is outside input.
    size_t i = 0;
    if (i < parts.size() && !isdigit((unsigned char)parts[i][0])) i++; // the weekday
    // Zero marks an unknown day, month or year, but is a real hour, minute or second, so those
    // start at -1.
    int dia = 0, mes = 0, any = 0, hora = -1, minut = -1, segon = -1;
    if (i < parts.size()) dia = std::max(NombreDataFitat(parts[i++].c_str(), 31), 0);
    if (i < parts.size()) {
        // Short and long English names are accepted in exactly this spelling; another leaves the
        // month unknown but still uses up the field, so the year is read from the next one.
        for (int m = 0; m < 12; m++)
            if (parts[i] == kMesos[m] || parts[i] == kMesosLlargs[m]) mes = m + 1;
        i++;
    }
    if (i < parts.size()) {
        const std::string &a = parts[i++];
        any = std::max(NombreDataFitat(a.c_str(), 9999), 0);
        // Two digits are taken as this century: "24" becomes 2024.
        if (a.size() == 2 && any) any += 2000;
    }
    bool te_hora = false;
    if (i < parts.size()) {
        const std::string &h = parts[i++];
        size_t c1 = h.find(':');
        if (c1 != std::string::npos) {
            hora = NombreDataFitat(h.c_str(), 23);
            te_hora = hora >= 0;
            size_t c2 = h.find(':', c1 + 1);
            if (c2 != std::string::npos) {
                minut = NombreDataFitat(h.c_str() + c1 + 1, 59);
                // Sixty is allowed, for a leap second.
                segon = NombreDataFitat(h.c_str() + c2 + 1, 60);
                if (minut < 0 || segon < 0) minut = segon = -1;
            }
        }
    }
// Zone: 0 UTC, 1 offset, 2 local.
    int zona = 0;
    int16_t despl = 0;
    if (te_hora && i < parts.size()) {
        const std::string &z = parts[i];
        struct Nom {
            const char *nom;
            int16_t minuts;
        };
        // Minutes to add to local time to reach UTC, so zones west of Greenwich are positive: EST
        // is 300 and CET is -60.
        static const Nom kZones[] = {{"EST", 300}, {"EDT", 240}, {"CST", 360}, {"CDT", 300}, {"MST", 420},
                                     {"MDT", 360}, {"PST", 480}, {"PDT", 420}, {"CET", -60}, {"CEST", -120}};
        if (z == "GMT" || z == "UT" || z == "Z") {
            zona = 0;
        } else if (std::any_of(std::begin(kZones), std::end(kZones), [&](const Nom &n) {
                       if (z != n.nom) return false;
                       // The match also stores the offset as a side effect, which the branch below
                       // relies on.
                       despl = n.minuts;
                       return true;
                   })) {
            zona = 1;
        } else if (z.size() == 1 && z[0] >= 'A' && z[0] <= 'Y' && z[0] != 'J') {
            char c = z[0];
            // Single letters count hours and J is skipped: 'C' gives 3, 'K' 10 and 'M' 12, while
            // 'N' gives -1 and 'Y' -12. 'K' thus becomes 600 minutes.
            int n = c <= 'I' ? c - 'A' + 1 : c <= 'M' ? c - 'A' : -(c - 'N' + 1);
            despl = int16_t(n * 60);
            zona = 1;
        } else if (Cadena_a_DesplacamentUTC(z.c_str(), &despl) == 0) {
            zona = 1;
        } else {
            // An unrecognised zone leaves the time without a suffix, so it reads as local time. A
            // text with no zone field at all keeps zona at 0 and gets "Z".
            zona = 2;
        }
    }
    if (any == 0 || any == 9999) return 0;
    char iso[48];
    // Unknown parts are written as 00, and once one is unknown the smaller ones are zeroed too, so
    // the result keeps a fixed layout.
    if (mes == 0) snprintf(iso, sizeof iso, "%04d-00-00T00:00:00", any);
    else if (dia == 0) snprintf(iso, sizeof iso, "%04d-%02d-00T00:00:00", any, mes);
    else if (!te_hora) snprintf(iso, sizeof iso, "%04d-%02d-%02dT00:00:00", any, mes, dia);
    else {
        if (minut < 0) snprintf(iso, sizeof iso, "%04d-%02d-%02dT%02d:00:00", any, mes, dia, hora);
        else snprintf(iso, sizeof iso, "%04d-%02d-%02dT%02d:%02d:%02d", any, mes, dia, hora, minut, segon);
        if (zona == 0) ConcatenaCadenaAcotada(iso, "Z", sizeof iso);
        else if (zona == 1) ConcatenaCadenaAcotada(iso, DesplacamentUTC_a_CadenaISO(despl), sizeof iso);
    }
    // A result that does not fit the caller's buffer is no result.
    if (strlen(iso) >= mida) return 1;
    memcpy(sortida, iso, strlen(iso) + 1);
    return 0;
}

// Drops one NUL from the end of an XML file. Returns 1 when the stream cannot be read, moved or
// cut, and 0 otherwise, also when there was nothing to remove. The stream must be open for reading
// and writing, and its position is not restored.
int TreuNulFinalXML(FILE *f, int flags)
{
    if (!f || !(flags & 1)) return 0;
    // C requires a flush or a repositioning between writing to a stream and reading from it.
    if (fflush(f) != 0 || fseek(f, 0, SEEK_END) != 0) return 1;
    long mida = ftell(f);
    if (mida <= 0) return 0;
    if (fseek(f, mida - 1, SEEK_SET) != 0) return 1;
    if (fgetc(f) != 0) return 0;
    if (fseek(f, 0, SEEK_SET) != 0) return 1;
    long pos = 0;
    // Skips NULs, line ends and tabs before the declaration; c is left holding the first other
    // character, which becomes the first of the five compared below.
    int c;
    while ((c = fgetc(f)) != EOF && (c == 0 || c == '\n' || c == '\r' || c == '\t')) pos++;
    // Too little is left to hold a declaration and more. This also covers a file of nothing but
    // skipped characters, where c would be EOF.
    if (mida - pos <= 6) return 0;
    char cap[6] = "";
    cap[0] = (char)c;
    if (fread(cap + 1, 1, 4, f) != 4) return 1;
    if (_strnicmp(cap, "<?xml", 5) != 0) return 0;
    return CanviaMidaFitxer(f, (int32_t)(mida - 1)) == 0 ? 0 : 1;
}

// The download without messages for callers that expect an HRESULT. It passes no time-out, so the
// one remembered in the session applies, and the file is stored as received, with a final NUL if
// it has one.
HRESULT DescarregaURLAFitxerSistema(const char *url, const char *fitxer)
{
    if (CarregaWinInet() != 0) return kErrorDescarregaSistema;
    return PeticioHTTPGet(fitxer, nullptr, url, nullptr, OBERTURA_INTERNET_RECARREGA, nullptr, 0, GET_SENSE_MISSATGES |
                                                                                                  GET_MANTE_NUL_FINAL_XML) == 0
               ? S_OK
               : kErrorDescarregaSistema;
}

// Downloads into a new temporary file and gives its path in buffer; on success the file belongs to
// the caller. On failure buffer is empty and the file is deleted.
HRESULT DescarregaURLACau(const char *url, char *buffer, DWORD mida)
{
    if (CarregaWinInet() != 0 || !buffer || mida == 0) return kErrorDescarregaSistema;
    buffer[0] = 0;
    char *nom;
    {
        // Workers may ask at once: the name is taken and the file made under one lock.
        static std::mutex noms;
        std::lock_guard<std::mutex> l(noms);
        std::lock_guard<std::recursive_mutex> m(g_missatges);
        nom = DonaNomFitxerTemporal("CAU", nullptr);
        if (!nom) return kErrorDescarregaSistema;
        // Creating the empty file reserves the name; otherwise another worker could be given the
        // same one before the download begins.
        FILE *f = ObreFitxer(nom, "wb");
        if (f) fclose(f);
    }
    HRESULT r = DescarregaURLAFitxerSistema(url, nom);
    // Strictly less leaves room for the final NUL. A path that does not fit makes a finished
    // download fail, since the caller could not find the file.
    if (r == S_OK && strlen(nom) < mida) strcpy(buffer, nom);
    else {
        if (AccesFitxer(nom, 0) == 0) EsborraFitxer(nom);
        if (r == S_OK) r = kErrorDescarregaSistema;
    }
    free(nom);
    return r;
}

// 0 means that libcurl could be initialised. The URL is not looked at and no connection is tried.
int NoPucAnarEnLinia(const char *url) { return CarregaWinInet() == 0 ? 0 : 1; }

// ---------------------------------------------------------------------------------------------------
// The wait dialog: asks for a longer waiting time when a download has waited too long.

namespace {

// Registered while the program's static objects are built, so the name can be used by the time a
// request asks for it. Control 101 holds the explanation, 102 the label, 103 the seconds and 105
// the check box; DialegTempsEspera fills in their texts and depends on these numbers.
const compat::DialogRegistration kDialegTempsEspera([] { return compat::DialogTemplate{"DLG_DEFINIR_TEMPS_ESPERA",
     "",
     0,
     0,
     0,
     260,
     122,
     {{"Static", "", 101, SS_LEFT, 7, 7, 246, 60},
      {"Static", "", 102, SS_LEFT, 7, 75, 120, 9},
      {"Edit", "", 103, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 130, 73, 60, 12},
      {"Button", "", 105, BS_AUTOCHECKBOX | WS_TABSTOP, 7, 90, 246, 10, 0, true},
      {"Button", "", IDRETRY, BS_DEFPUSHBUTTON | WS_TABSTOP, 146, 104, 50, 14},
      {"Button", "", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 203, 104, 50, 14}}}; });

// Reads the number of seconds the user typed; false when the text is not a number.
bool LlegeixSegons(char *text, double *segons)
{
    int classe = ClassificaCadenaNumerica(text, nullptr);
    if (classe == CLASSE_NO_NUMERO || classe == CLASSE_BUIDA) return false;
    // std::from_chars accepts neither leading spaces nor a plus sign, so both are stepped over.
    const char *p = text;
    while (*p == ' ') p++;
    if (*p == '+') p++;
    std::string numero(p);
    for (char &c : numero)
        if (c == 'D' || c == 'd') c = 'e';
    auto r = std::from_chars(numero.data(), numero.data() + numero.size(), *segons);
    return r.ec == std::errc();
}

} // namespace

// Works on the caller's PETICIO_ESPERA, passed as the creation parameter and kept in the dialog's
// user slot. On retry the new time is left in the request, from which Espera reads it; on cancel
// the request is unchanged.
INT_PTR CALLBACK DialegTempsEspera(HWND dialeg, UINT missatge, WPARAM wparam, LPARAM lparam)
{
    // Null for messages that arrive before WM_INITDIALOG has stored it, hence the test further
    // down.
    PETICIO_ESPERA *espera = (PETICIO_ESPERA *)GetWindowLongPtrA(dialeg, DWLP_USER);
    if (missatge == WM_INITDIALOG) {
        espera = (PETICIO_ESPERA *)lparam;
        SetWindowLongPtrA(dialeg, DWLP_USER, lparam);
        SetWindowTextA(dialeg, DonaBannerPrograma());
        double segons = espera->TempsEspera / 1000.0;
        std::string text = MissatgeInternet(778, segons) + "\n" +
                           (espera->total ? MissatgeInternet(788, (long)espera->fets, (long)espera->total)
                                          : MissatgeInternet(787, (long)espera->fets)) +
                           "\n" + MissatgeInternet(781);
        SetDlgItemTextA(dialeg, 101, text.c_str());
        SetDlgItemTextA(dialeg, 102, (MissatgeInternet(782) + ":").c_str());
        SetDlgItemTextA(dialeg, 105, MissatgeInternet(783).c_str());
        ShowWindow(GetDlgItem(dialeg, 105), (espera->flags & 0x100) ? SW_SHOW : SW_HIDE);
        SetDlgItemTextA(dialeg, IDRETRY, MissatgeInternet(780).c_str());
        SetDlgItemTextA(dialeg, IDCANCEL, MissatgeInternet(522).c_str());
        char proposta[64];
        // Proposes twice the present time: after 60000 ms the field shows "120.000".
        snprintf(proposta, sizeof proposta, "%.3f", 2 * segons);
        SetDlgItemTextA(dialeg, 103, proposta);
        return TRUE;
    }
    if (missatge != WM_COMMAND || !espera) return FALSE;
    switch (LOWORD(wparam)) {
    case IDCANCEL: EndDialog(dialeg, IDCANCEL); return TRUE;
    case IDRETRY: {
        char text[513] = "";
        GetDlgItemTextA(dialeg, 103, text, sizeof text);
        // Espera already holds this lock when it opens the dialog, on this same thread, so it has
        // to be recursive.
        std::lock_guard<std::recursive_mutex> l(g_missatges);
        double segons = 0;
        if (EsCadenaBuida(text)) {
            // After a complaint the dialog stays open, so the user can correct the number.
            MostraMissatgeError(FormataMissatge(517).c_str());
            return TRUE;
        }
        if (!LlegeixSegons(text, &segons)) {
            MostraMissatgeError(FormataMissatge(537).c_str());
            return TRUE;
        }
        // Accepts just a longer time than the present one. Written as a negated comparison, it
        // also rejects a NaN.
        if (!(segons > espera->TempsEspera / 1000.0)) {
            MostraMissatgeInformacio(FormataMissatge(784).c_str());
            return TRUE;
        }
        double ms = std::round(segons * 1000.0);
        // Converting a double too large for 32 bits is undefined in C++, so the value is capped
        // first.
        espera->TempsEspera = ms >= 4294967295.0 ? 0xFFFFFFFFu : (uint32_t)ms;
        // Bit 0x100 says that the check box was offered, and 0x200 reports back that it was
        // ticked.
        if ((espera->flags & 0x100) && IsDlgButtonChecked(dialeg, 105) == BST_CHECKED) espera->flags |= 0x200;
        EndDialog(dialeg, IDRETRY);
        return TRUE;
    }
    }
    return FALSE;
}
