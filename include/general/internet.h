// Internet transfers: HTTP GET of a URL into a local file over one session that the whole process shares,
// HTTP POST of a body with the response into a file, FTP upload of a list of files, the download of a data
// file the program needs (with a kept local copy renewed now and then), local files of URLs and "file:"
// URLs, and the date texts of HTTP. Transfers run on libcurl; certificates are always checked.
//
// User names and passwords written in URLs are used for the transfer and never shown: every text composed
// for a message carries the URL without them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <windows.h>

// INTERNET_SCHEME values.
#define ESQUEMA_INTERNET_DESCONEGUT (-1)
#define ESQUEMA_INTERNET_FTP 1
#define ESQUEMA_INTERNET_HTTP 3
#define ESQUEMA_INTERNET_HTTPS 4
#define ESQUEMA_INTERNET_FILE 5

// Open flags callers pass: reload, do not write to the cache.
#define OBERTURA_INTERNET_RECARREGA 0x84000000u
// Request flag of POST: a secure (HTTPS) request.
#define PETICIO_INTERNET_SEGURA 0x00800000u

// GET and POST flags.
#define GET_MANTE_SI_NO_ES_MES_VELL 0x4
#define GET_MANTE_NUL_FINAL_XML 0x10
#define POST_COS_ES_TEXT 0x20
#define GET_SENSE_MISSATGES 0x40

// A wait request: the time after which the user is asked, and what to ask with.
struct PETICIO_ESPERA {
    uint32_t TempsEspera; // milliseconds
    HINSTANCE instancia;
    const char *plantilla; // "DLG_DEFINIR_TEMPS_ESPERA", or null for a message box
    HWND propietaria;
    DLGPROC procediment;
    uint32_t total;  // bytes, 0 when unknown
    uint32_t fets;   // bytes transferred so far
    uint32_t flags;  // 0x1 give up at the time-out; 0x100 offer the default check box; 0x200 it was ticked
    uint32_t reservat;
};

struct PARTS_URL {
    uint32_t mida;
    char *esquema;
    uint32_t llarg_esquema;
    int32_t tipus_esquema;
    char *host;
    uint32_t llarg_host;
    uint16_t port; // 0 when the URL has none
    char *usuari;
    uint32_t llarg_usuari;
    char *contrasenya;
    uint32_t llarg_contrasenya;
    char *cami;
    uint32_t llarg_cami;
    char *extra; // query and fragment, with their '?' and '#'
    uint32_t llarg_extra;
};

// Progress of transfers: called in the transferring thread (so it must be safe to call from several at
// once) with the URL as shown in messages, the bytes so far and the total (0 when unknown).
typedef void (*FUNCIO_PROGRES_INTERNET)(const char *url, uint64_t fets, uint64_t total, void *dades);
void EstableixProgresInternet(FUNCIO_PROGRES_INTERNET funcio, void *dades);

int CarregaWinInet(void);
void DescarregaWinInet(void);

int PeticioHTTPGet(const char *fitxer_local, char **capcaleres_resposta, const char *url, const char *capcaleres,
                   uint32_t flags_obertura, PETICIO_ESPERA *espera, uint32_t temps_espera_ms, uint32_t flags);
int PeticioHTTPPost(const char *fitxer_local, char **capcaleres_resposta, const char *host, uint16_t port,
                    const char *objecte, const char *usuari, const char *contrasenya, const char *capcaleres,
                    const char *cos, uint32_t flags_peticio, PETICIO_ESPERA *espera, uint32_t flags);
int PeticioHTTPPostURL(const char *fitxer_local, char **capcaleres_resposta, const char *url, const char *capcaleres,
                       const char *cos, uint32_t flags_peticio, PETICIO_ESPERA *espera, uint32_t flags);
int PujaFitxersFTP(const char *host, const char *usuari, const char *contrasenya, const char *carpeta_remota,
                   const char *const *fitxers, uint32_t n, const char *carpeta_base);
int DescarregaFitxerURL(HWND propietaria, const char *fitxer_local, const char *url, const char *text_missatges,
                        PETICIO_ESPERA *espera, uint32_t flags);
int HiHaConnexioInternet(void);
// The wait dialog (template "DLG_DEFINIR_TEMPS_ESPERA", parameter: the wait request). Ends with IDRETRY and
// the new time-out in the request, or IDCANCEL.
INT_PTR CALLBACK DialegTempsEspera(HWND dialeg, UINT missatge, WPARAM wparam, LPARAM lparam);

int DescomponURL(PARTS_URL *parts, const char *url);
void AlliberaPartsURL(PARTS_URL *parts);
char *DonaObjecteURL(char *sortida, size_t mida, const PARTS_URL *parts);

char *DonaFitxerLocalURL(const char *text, const char *carpeta, const char *prefix);
void AlliberaFitxerLocalURL(char *resultat, const char *text);

// The last error of this thread's transfers into text, with explanations in scratch (size bytes).
char *DonaTextErrorInternet(const char *funcio, const char *url, char *text, char *scratch, size_t mida);
// The last composed error text (a copy owned by the calling thread).
const char *DonaDarrerMissatgeInternet(void);
// The URL without the user name and password it may hold (a new text).
char *DonaURLPerMissatges(const char *url);

const char *DonaDataHTTP(const SYSTEMTIME *temps);
const char *DonaDataHTTPFitxer(const char *cami);
// An RFC 822/1123 date as ISO 8601 into a buffer of size bytes: 0, or 1 when the result would not fit (empty).
int DataRFC822ADataISO(const char *text, char *sortida, size_t mida);

// Removes a final NUL byte that follows an XML document (flag 1). 0 done or nothing to do.
int TreuNulFinalXML(FILE *f, int flags);

HRESULT DescarregaURLAFitxerSistema(const char *url, const char *fitxer);
HRESULT DescarregaURLACau(const char *url, char *buffer, DWORD mida);
int NoPucAnarEnLinia(const char *url);
