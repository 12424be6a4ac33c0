// Recently used reference systems, kept by the launcher in numbered sections of its parameter file: the
// exchange file and message for a running launcher, and the merge into its file when none runs.
#include "refsys/recents_sr.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "general/cadenes.h"
#include "general/datfitx.h"
#include "general/fitxer.h"
#include "general/fitxpar.h"
#include "general/ini.h"
#include "general/initip.h"
#include "general/temporal.h"
#include "general/tempsis.h"
#include "general/textcomu.h"

namespace {

const char *const kClausCopiades[] = {"date", "session", "hwnd"};

std::string Seccio(uint32_t i) { return PREFIX_SECCIO_SRH_RECENT + std::to_string(i); }

std::string Llegeix(const std::string &seccio, const char *clau, const char *fitxer, DWORD mida = 256)
{
    std::string buf(mida + 1, '\0');
    LlegeixCadenaINI(seccio.c_str(), clau, "", buf.data(), mida + 1, fitxer);
    buf.resize(strlen(buf.c_str()));
    return buf;
}

// Writes the file back and drops it from the profile cache, so that the next read sees what another
// process (the launcher) wrote meanwhile.
void Desa(const char *fitxer) { EscriuCadenaINI(nullptr, nullptr, nullptr, fitxer); }

bool TeClaus(const std::string &seccio, const char *fitxer)
{
    uint32_t n = 0;
    char **claus = DonaLlistaClausINI(fitxer, seccio.c_str(), &n);
    AlliberaLlistaClausINI(claus);
    return n > 0;
}

// The numbers of the list's sections that have keys, in increasing order.
std::vector<uint32_t> SeccionsNumerades(const char *fitxer)
{
    std::vector<uint32_t> numeros;
    uint32_t n = 0;
    char **noms = DonaLlistaSeccionsAmbPrefix(fitxer, &n, PREFIX_SECCIO_SRH_RECENT, 1);
    for (uint32_t k = 0; k < n; k++) {
        const char *t = noms[k];
        char *fi = nullptr;
        unsigned long v = *t >= '1' && *t <= '9' ? strtoul(t, &fi, 10) : 0;
        if (v && fi && !*fi && v <= UINT32_MAX && TeClaus(Seccio(uint32_t(v)), fitxer)) numeros.push_back(uint32_t(v));
    }
    AlliberaLlistaCadenes(noms, n);
    std::sort(numeros.begin(), numeros.end());
    numeros.erase(std::unique(numeros.begin(), numeros.end()), numeros.end());
    return numeros;
}

// The counter of the exchange file's name: the digits after the stem.
WPARAM ComptadorDeNom(const char *cami)
{
    const char *nom = cami;
    for (const char *c = cami; *c; c++)
        if (*c == '\\' || *c == '/' || *c == ':') nom = c + 1;
    nom += strlen(PREFIX_FITXER_SRH_RECENT);
    return (WPARAM)strtoul(nom, nullptr, 10);
}

} // namespace

int ActualitzaSRHRecents(const char *fitxer_intercanvi, int afegeix)
{
    char par[MAX_PATH];
    DonaNomFitxerParDirectQX(par);
    Desa(par);
    const std::string seccio_e = Seccio(1);
    std::string id = Llegeix(seccio_e, "id", fitxer_intercanvi, 40);
    if (EsTextBlanc(id)) return 1;

    // Every numbered section with keys counts, gaps or not: a list whose "_1" went missing must not grow
    // past its cap from the next addition.
    std::vector<uint32_t> seccions = SeccionsNumerades(par);

    if (afegeix) {
        uint32_t slot = 0;
        for (uint32_t i : seccions)
            if (!slot && lstrcmpiA(Llegeix(Seccio(i), "id", par).c_str(), id.c_str()) == 0) slot = i;
        if (!slot && seccions.size() < MAX_SRH_RECENTS) {
            // The first free number: a gap is filled before the list goes on.
            slot = 1;
            for (uint32_t i : seccions)
                if (i == slot) slot++;
        }
        if (!slot) {
            // The oldest use goes: ISO 8601 dates compare as texts; the first of equal ones.
            std::string mes_antiga;
            for (uint32_t i : seccions) {
                std::string d = Llegeix(Seccio(i), "date", par);
                if (!slot || d < mes_antiga) slot = i, mes_antiga = d;
            }
        }
        const std::string s = Seccio(slot);
        EscriuCadenaINI(s.c_str(), "id", id.c_str(), par);
        for (const char *clau : kClausCopiades) {
            std::string v = Llegeix(seccio_e, clau, fitxer_intercanvi);
            if (!EsTextBlanc(v)) EscriuCadenaINI(s.c_str(), clau, v.c_str(), par);
        }
    } else {
        size_t trobat = seccions.size();
        for (size_t k = 0; k < seccions.size() && trobat == seccions.size(); k++)
            if (EsMateixFitxer(Llegeix(Seccio(seccions[k]), "id", par).c_str(), id.c_str(), 0, nullptr) == 1) trobat = k;
        if (trobat < seccions.size()) {
            for (size_t k = trobat; k + 1 < seccions.size(); k++) {
                const std::string d = Seccio(seccions[k]), o = Seccio(seccions[k + 1]);
                EscriuCadenaINI(d.c_str(), "id", Llegeix(o, "id", par).c_str(), par);
                // A value the next system lacks is removed, not left behind from the one that goes.
                for (const char *clau : kClausCopiades) {
                    std::string v = Llegeix(o, clau, par);
                    EscriuCadenaINI(d.c_str(), clau, EsTextBlanc(v) ? nullptr : v.c_str(), par);
                }
            }
            EscriuCadenaINI(Seccio(seccions.back()).c_str(), nullptr, nullptr, par);
        }
    }
    Desa(par);
    return 0;
}

int NotificaSRHRecent(const char *id, int32_t sessio, int afegeix, int envia)
{
    char *fitxer = DonaNomFitxerTemporal(PREFIX_FITXER_SRH_RECENT, EXTENSIO_FITXER_SRH_RECENT);
    if (!fitxer) return 1;
    const std::string s = Seccio(1);
    char id_40[41];
    CopiaCadenaAcotada(id_40, id ? id : "", sizeof id_40);
    EscriuCadenaINI(s.c_str(), "id", id_40, fitxer);
    SYSTEMTIME ara;
    GetSystemTime(&ara);
    EscriuCadenaINI(s.c_str(), "date", SystemTime_a_CadenaISO8601(&ara), fitxer);
    if (sessio >= 0) EscriuEnterINI(fitxer, s.c_str(), "session", sessio, -1, INI_SENSE_MISSATGE);
    Desa(fitxer);

    HWND llancador = FindWindowA(CLASSE_FINESTRA_LLANCADOR, nullptr);
    if (llancador) {
        // The exchange file stays for the launcher, which reads it when the message arrives.
        UINT missatge = RegisterWindowMessageA(MISSATGE_SRH_RECENT);
        WPARAM comptador = ComptadorDeNom(fitxer);
        if (envia) {
            DWORD_PTR resultat = 0;
            SendMessageTimeoutA(llancador, missatge, (WPARAM)(afegeix ? 1 : 0), (LPARAM)comptador, SMTO_NORMAL, 1000,
                                &resultat);
        } else {
            PostMessageA(llancador, missatge, (WPARAM)(afegeix ? 1 : 0), (LPARAM)comptador);
        }
    } else {
        ActualitzaSRHRecents(fitxer, afegeix);
        OblidaFitxerINI(fitxer);
        EsborraFitxer(fitxer);
    }
    free(fitxer);
    return 0;
}
