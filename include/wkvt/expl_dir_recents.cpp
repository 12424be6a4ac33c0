// The recent-file lists of the suite's launcher and the notification that feeds them. A program writes a
// small notification profile in the temporary folder and names it to the launcher's window; without a
// launcher it applies the notification to "DirectQX.par" itself. Updates hold a lock beside the lists for
// the whole read, change and write-back, so that programs reporting at once lose no update.
#include "expl_dir.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "general/cadenes.h"
#include "general/camins.h"
#include "general/datfitx.h"
#include "general/datahora.h"
#include "general/fitxer.h"
#include "general/ini.h"
#include "general/LecQXPar.h"
#include "general/missatge.h"
#include "general/nomfitx.h"
#include "general/temporal.h"
#include "general/tempsis.h"
#include "general/fitxpar.h"
#include "metadata/Fmetadata.h"
#include "metadata/llegeixmd.h"
#include "metadata/md_niv2_categories.h"
#include "metadata/metadades.h"
#include "metadata/qualitat_organisme.h"
#include "qxz/qxz_opc.h"
#include "rel/nomrel.h"

namespace {

const char *const kPrefixos[] = {"OPEN_FILE_", "RECENT_USED_FILE_", "RECENT_UPDATED_FILE_"};
const char kClasseLlancador[] = "Director Talvera";
const char kMissatgeLlancador[] = "EXE_A_Direct_TeTriaFitxer";

std::string Seccio(int llista, int n) { return std::string(kPrefixos[llista]) + std::to_string(n); }

std::string Llegeix(const std::string &seccio, const char *clau, const char *fitxer)
{
    char buf[MAX_PATH * 2] = "";
    LlegeixCadenaINI(seccio.c_str(), clau, "", buf, sizeof buf, fitxer);
    return buf;
}

void Escriu(const std::string &seccio, const char *clau, const std::string &valor, const char *fitxer)
{
    EscriuCadenaINI(seccio.c_str(), clau, valor.c_str(), fitxer);
}

// The lock of the lists, held from the fresh read to the write-back. It is a file of its own beside the
// lists: the profile cache takes a lock on the lists themselves while it replaces them.
class BloqueigRecents {
public:
    explicit BloqueigRecents(const char *llistes)
    {
        std::string nom = std::string(llistes) + ".lock";
        h_ = CreateFileA(nom.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h_ == INVALID_HANDLE_VALUE) return; // a folder that takes no lock file: the update goes on unlocked
        OVERLAPPED o{};
        if (!LockFileEx(h_, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &o)) {
            CloseHandle(h_);
            h_ = INVALID_HANDLE_VALUE;
        }
    }
    ~BloqueigRecents()
    {
        if (h_ == INVALID_HANDLE_VALUE) return;
        OVERLAPPED o{};
        UnlockFileEx(h_, 0, 1, 0, &o);
        CloseHandle(h_);
    }
    BloqueigRecents(const BloqueigRecents &) = delete;
    BloqueigRecents &operator=(const BloqueigRecents &) = delete;

private:
    HANDLE h_ = INVALID_HANDLE_VALUE;
};

// The number after the four letters of the notification's name: EXLQ0042.mse gives 42.
LPARAM ComptadorNotificacio(const char *cami)
{
    char nom[MAX_PATH];
    ExtreuNomFitxer(nom, sizeof nom, cami);
    char sense[MAX_PATH];
    TreuExtensio(sense, sizeof sense, nom);
    return strlen(sense) > 4 ? LPARAM(atol(sense + 4)) : 0;
}

// A new notification file, made exclusively so that neither a file nor a link already there is used;
// its heap path, or null.
char *CreaNotificacio(const std::string &text)
{
    for (int intent = 0; intent < 100; intent++) {
        char *nom = DonaNomFitxerTemporal("EXLQ", ".mse");
        if (!nom) return nullptr;
        FILE *f = ObreFitxer(nom, "wbx");
        if (!f) {
            free(nom); // taken meanwhile, or a link: the next name
            continue;
        }
        bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
        if (fclose(f) != 0) ok = false;
        if (ok) return nom;
        EsborraFitxer(nom);
        free(nom);
        return nullptr;
    }
    return nullptr;
}

// Describes the file of an entry from its metadata, with the boxes silenced.
void DescriuFitxer(const std::string &seccio, const char *fitxer, const char *par)
{
    if (ComprovaFitxerLlegible(fitxer, 0) != 0) return;
    char extensio[16] = "";
    DonaExtensioFitxer(extensio, sizeof extensio, fitxer);
    if (lstrcmpiA(extensio, "qxzx") == 0) {
        // A package describes itself in its core properties, filled from its dataset's metadata when it
        // was made: the category holds the extent's description, the keywords the topic categories.
        PROPIETATS_NUCLI_QXZ p{};
        if (LlegeixPropietatsPaquetZip(&p, fitxer) == 0) {
            if (p.title && *p.title) Escriu(seccio, "Titol", p.title, par);
            if (p.category && *p.category) Escriu(seccio, "EXTENT", p.category, par);
            if (p.keywords && *p.keywords) Escriu(seccio, "topicCategory", p.keywords, par);
            if (p.created[0]) Escriu(seccio, "ContentDate", p.created, par);
            if (p.creator && *p.creator) Escriu(seccio, "OrganisationName", p.creator, par);
        }
        AlliberaPropietatsNucli(&p);
        return;
    }
    SilenciMissatges silenci(true);
    const char *rel = DonaNomFitxerREL(fitxer, nullptr, 0);
    if (rel && *rel) {
        const std::string cami_rel = rel;
        METADADES_CAPA *md = nullptr;
        int r = LlegeixMetadades(cami_rel.c_str(), &md, nullptr, 1);
        if (md && !(r & (MD_NO_LLEGIT | MD_ERROR))) {
            if (md->identificacio.DatasetTitle[0][0]) Escriu(seccio, "Titol", md->identificacio.DatasetTitle[0], par);
            if (char *extensio_md = DonaDescripcioExtensio(md)) {
                if (*extensio_md) Escriu(seccio, "EXTENT", extensio_md, par);
                free(extensio_md);
            }
            const char *temes = DonaTextTopicCategory(&md->identificacio.topicCategory, nullptr);
            if (temes && *temes) Escriu(seccio, "topicCategory", temes, par);
            if (md->DescEspacial.nContentDate > 0 && md->DescEspacial.ContentDate) {
                const char *data = DataHora_a_CadenaISO8601(&md->DescEspacial.ContentDate[0].inici);
                if (data && *data) Escriu(seccio, "ContentDate", data, par);
            }
            if (md->VisioGeneral.nOrganismes > 0 && md->VisioGeneral.Organismes[0].OrganisationName[0])
                Escriu(seccio, "OrganisationName", md->VisioGeneral.Organismes[0].OrganisationName, par);
        }
        if (md) AlliberaMetadades(md);
    }
}

int EntradaDelFitxer(int llista, int n, const char *fitxer, const char *par)
{
    // The same name is the same file; another name can be only when the file exists, and only then are
    // the names resolved on disk (a list of missing files costs no look-ups).
    std::vector<std::string> noms;
    for (int i = 1; i <= n; i++) {
        noms.push_back(Llegeix(Seccio(llista, i), "file", par));
        if (lstrcmpiA(noms.back().c_str(), fitxer) == 0) return i;
    }
    if (DonaAtributsFitxer(fitxer) == INVALID_FILE_ATTRIBUTES) return 0;
    for (int i = 1; i <= n; i++)
        if (!noms[size_t(i - 1)].empty() && EsMateixFitxer(noms[size_t(i - 1)].c_str(), fitxer, 0, nullptr)) return i;
    return 0;
}

void Afegeix(int llista, const char *fitxer, const std::string &avis, const char *notificacio, const char *par)
{
    const int n = CompteSeccionsNumeradesINI(kPrefixos[llista], par);
    int k = EntradaDelFitxer(llista, n, fitxer, par);
    if (!k) {
        if (n < N_MAX_ENTRADES_RECENTS) {
            k = n + 1;
        } else {
            // A full list gives the place of its newest entry (the greatest date as text; of equal dates the
            // first): the entries it keeps are those the launcher's user has not just seen again.
            std::string nova;
            for (int i = 1; i <= n; i++) {
                std::string d = Llegeix(Seccio(llista, i), "date", par);
                if (i == 1 || d > nova) {
                    nova = d;
                    k = i;
                }
            }
            EscriuCadenaINI(Seccio(llista, k).c_str(), nullptr, nullptr, par); // nothing of the former file stays
        }
    }
    const std::string seccio = Seccio(llista, k);
    Escriu(seccio, "file", fitxer, par);
    for (const char *clau : {"date", "session", "hwnd"}) {
        std::string v = Llegeix(avis, clau, notificacio);
        if (!v.empty()) Escriu(seccio, clau, v, par);
    }
    DescriuFitxer(seccio, fitxer, par);
}

void Treu(int llista, const char *fitxer, const char *par)
{
    const int n = CompteSeccionsNumeradesINI(kPrefixos[llista], par);
    const int k = EntradaDelFitxer(llista, n, fitxer, par);
    if (!k) return;
    for (int i = k; i < n; i++) {
        const std::string desti = Seccio(llista, i), origen = Seccio(llista, i + 1);
        EscriuCadenaINI(desti.c_str(), nullptr, nullptr, par);
        Escriu(desti, "file", Llegeix(origen, "file", par), par);
        for (const char *clau : {"date", "session", "hwnd"}) {
            std::string v = Llegeix(origen, clau, par);
            if (!v.empty()) Escriu(desti, clau, v, par);
        }
    }
    EscriuCadenaINI(Seccio(llista, n).c_str(), nullptr, nullptr, par);
}

} // namespace

const char *PrefixLlistaRecents(int llista)
{
    return llista >= 0 && llista <= 2 ? kPrefixos[llista] : nullptr;
}

int ActualitzaLlistaRecents(const char *notificacio, int accio)
{
    if (!notificacio) return 1;
    // The lock lies in the temporary folder and is taken before the lists' path is looked for: that look
    // opens the lists to see that they can be written, which on Windows would stop another program from
    // replacing them.
    char temporal[MAX_PATH];
    DonaDirectoriTemporal(temporal);
    AfegeixSeparadorFinal(temporal);
    BloqueigRecents bloqueig((std::string(temporal) + "DirectQX.par").c_str());
    char par[MAX_PATH];
    DonaNomFitxerParDirectQX(par);
    EscriuCadenaINI(nullptr, nullptr, nullptr, par); // what this process holds goes out first
    OblidaFitxerINI(par);

    int llista = -1;
    std::string fitxer;
    for (int l = 0; l < 3 && llista < 0; l++) {
        fitxer = Llegeix(Seccio(l, 1), "file", notificacio);
        if (!fitxer.empty()) llista = l;
    }
    if (llista < 0) return 1;
    char absolut[MAX_PATH * 2];
    if (EsCamiAbsolut(fitxer.c_str())) {
        CopiaCadenaAcotada(absolut, fitxer.c_str(), MAX_PATH);
    } else {
        ExtreuDirectori(absolut, MAX_PATH, notificacio);
        char nom[MAX_PATH * 2];
        CopiaCadenaAcotada(nom, fitxer.c_str(), MAX_PATH);
        ComposaCamiFitxer(absolut, nom, true);
        CopiaCadenaAcotada(absolut, nom, MAX_PATH);
    }

    if (accio)
        Afegeix(llista, absolut, Seccio(llista, 1), notificacio, par);
    else
        Treu(llista, absolut, par);
    // The lists go back to disk now; the profile layer reports a failed write (the file and the cause), and
    // the update has then failed: what was not written is dropped rather than written later unasked.
    FITXER_INI *f = DonaFitxerINIMemoria(par, 1);
    const int fallida = f ? DesaFitxerINIMemoria(f) : 0;
    OblidaFitxerINI(par);
    return fallida ? 2 : 0;
}

int NotificaFitxerRecent(const char *fitxer, int sessio, HWND finestra, int llista, int accio, int espera)
{
    if (!fitxer || llista < 0 || llista > 2) return 1;
    SYSTEMTIME ara;
    GetSystemTime(&ara);
    std::string text = "[" + Seccio(llista, 1) + "]\r\nfile=" + fitxer + "\r\ndate=" + SystemTime_a_CadenaISO8601(&ara) +
                       "\r\n";
    if (sessio >= 0) text += "session=" + std::to_string(sessio) + "\r\n";
    if (finestra) {
        char h[32];
        snprintf(h, sizeof h, "%p", static_cast<void *>(finestra));
        text += std::string("hwnd=") + h + "\r\n";
    }
    char *nom = CreaNotificacio(text);
    if (!nom) return 1;

    HWND llancador = FindWindowA(kClasseLlancador, nullptr);
    if (llancador) {
        // The notification file is the launcher's from now on.
        UINT missatge = RegisterWindowMessageA(kMissatgeLlancador);
        const LPARAM comptador = ComptadorNotificacio(nom);
        if (espera) {
            DWORD_PTR resultat = 0;
            SendMessageTimeoutA(llancador, missatge, WPARAM(accio ? 1 : 0), comptador, SMTO_NORMAL, 1000, &resultat);
        } else {
            PostMessageA(llancador, missatge, WPARAM(accio ? 1 : 0), comptador);
        }
    } else {
        const int r = ActualitzaLlistaRecents(nom, accio);
        OblidaFitxerINI(nom);
        EsborraFitxer(nom);
        if (r == 2) {
            free(nom);
            return 1;
        }
    }
    free(nom);
    return 0;
}

int NotificaFitxerLlegit(const char *fitxer, int sessio, HWND finestra)
{
    if (!fitxer || EsFitxerRERIZ(fitxer)) return 0;
    char nom[MAX_PATH];
    ExtreuNomFitxer(nom, sizeof nom, fitxer);
    if (_strnicmp(nom, "RERIZ_", 6) == 0) return 0; // a working file of its own name as well as of its folder
    NotificaFitxerRecent(fitxer, sessio, finestra, LLISTA_RECENTS_USATS, 1, 0);
    return 0;
}
