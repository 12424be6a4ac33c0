// The REL and table file dialogs (module "L_REL_qx").
#include "rel/dialegsrel.h"

#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>

#include <commdlg.h>

#include "general/cadenes.h"
#include "general/camins.h"
#include "general/missatge.h"
#include "general/winsis.h"
#include "rel/versrel.h"

namespace {

const char kModulDialegsrel[] = "L_REL_qx";
const size_t kMidaResultat = 260;
const size_t kMidaFiltre = 512;

// What one dialog keeps between calls.
struct EstatDialeg {
    // Empty at the start, since the kept states are static objects and so are zeroed before filtre
    // gets its 1.
    char resultat[kMidaResultat];
    // Filter indexes of the common dialogs count from 1, so this is the first pair.
    DWORD filtre = 1;
};

// The filter text: description and pattern of each pair, each ended by a NUL, and a final NUL; a filter
// that would not fit its buffer is cut after the internal error.
std::string Filtre(std::initializer_list<std::pair<int, int>> parelles)
{
    std::string f;
    for (const auto &[descripcio, patro] : parelles) {
        std::string d = FormataMissatge(descripcio), p = FormataMissatge(patro);
        // The 3 counts the two NULs of this pair and the final one. With 480 characters held, a
        // pair of 20 and 10 gives 513, over 512, and is dropped with those after it.
        if (f.size() + d.size() + p.size() + 3 > kMidaFiltre) {
            MostraMissatgeErrorId(486, (long)__LINE__, kModulDialegsrel);
            break;
        }
        f += d + '\0' + p + '\0';
    }
    return f + '\0';
}

const DWORD kObreExistent = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
const DWORD kObre = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST;
const DWORD kDesa = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT;

// Runs one dialog on its kept state; its answer, or the empty text (cancelled silently, an error told).
const char *Dialeg(EstatDialeg *e, HWND propietari, const std::string &filtre, const char *titol, DWORD flags,
                   bool desa, const char *extensio, const char *nom_inicial)
{
    // A given name replaces the kept answer; a null one leaves the last answer as the proposal.
    if (nom_inicial) CopiaCadenaAcotada(e->resultat, nom_inicial, sizeof e->resultat);
    char fitxer[kMidaResultat];
    // The dialog edits this copy, so the kept answer changes only once the outcome is known.
    CopiaCadenaAcotada(fitxer, e->resultat, sizeof fitxer);
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = propietari;
    ofn.lpstrFilter = filtre.c_str();
    ofn.nFilterIndex = e->filtre;
    ofn.lpstrFile = fitxer;
    ofn.nMaxFile = sizeof fitxer;
    ofn.lpstrTitle = titol;
    ofn.Flags = flags;
    ofn.lpstrDefExt = extensio;
    BOOL fet = desa ? DialegDesarFitxer(&ofn) : DialegObrirFitxer(&ofn);
    if (!fet) {
        // The extended error is 0 when the user cancelled. In both cases the kept path is emptied,
        // so the next call without a name starts blank, while the filter choice stays.
        DWORD codi = CommDlgExtendedError();
        if (codi) MostraMissatgeError(FormataText("Error CODE: %lu", (unsigned long)codi).c_str());
        e->resultat[0] = '\0';
        return e->resultat;
    }
    e->filtre = ofn.nFilterIndex;
    CopiaCadenaAcotada(e->resultat, fitxer, sizeof e->resultat);
    return e->resultat;
}

// One state for each kind of file. The returned texts point into them, so the next dialog of the
// same kind overwrites an earlier answer.
EstatDialeg g_rel, g_dbf, g_bd;

} // namespace

const char *DialegFitxerREL(HWND propietari, int mode, const char *nom_inicial)
{
    std::string filtre = Filtre({{426, 428}});
    std::string titol;
    DWORD flags = kObre;
    if (mode == DIALEG_REL_OBRE) {
        titol = FormataMissatge(122);
        flags = kObreExistent;
    } else if (mode == DIALEG_REL_CREA) {
        titol = FormataMissatge(120);
        flags = kDesa;
    } else if (mode == DIALEG_REL_LOCALITZA) {
        // The title names the file being looked for, taken from the last answer when the caller
        // gives no name.
        const char *nom = nom_inicial ? nom_inicial : g_rel.resultat;
        titol = FormataMissatge(755, DonaNomFitxer(nom));
    }
    return Dialeg(&g_rel, propietari, filtre, titol.empty() ? nullptr : titol.c_str(), flags, mode == DIALEG_REL_CREA,
                  "rel", nom_inicial);
}

int LocalitzaFitxerREL(HWND propietari, char *nom, size_t mida, int flags)
{
    const char *triat = (flags & 1) ? DialegFitxerREL(propietari, DIALEG_REL_LOCALITZA, nom)
                                    : DialegFitxerREL(propietari, DIALEG_REL_OBRE, nullptr);
    if (!triat[0]) return REL_NO_EXISTEIX;
    CopiaCadenaAcotada(nom, triat, mida);
    int tipus = REL_NO_DE_CAPA;
    EsRELDeCapa(nom, &tipus);
    // The name is emptied for an unsuitable kind, but that kind is still returned, so callers must
    // test the result.
    if (tipus != REL_NOMES_TAULA && tipus != REL_DE_CAPA) {
        MostraMissatgeErrorId(41, nom);
        nom[0] = '\0';
    }
    return tipus;
}

const char *DialegObrirTaulaDBF(HWND propietari, int ha_d_existir)
{
    // The temporary filter and title last until the whole call ends, so their pointers hold while
    // the dialog runs.
    return Dialeg(&g_dbf, propietari, Filtre({{170, 248}}), FormataMissatge(99).c_str(),
                  ha_d_existir ? kObreExistent : kObre, false, "dbf", nullptr);
}

const char *DialegObrirTaulaBD(HWND propietari, int mode)
{
    std::string filtre = Filtre({{427, 429}, {244, 249}, {1891, 1892}, {245, 250}, {247, 248}});
    DWORD flags = mode == 2 ? kDesa : mode ? kObreExistent : kObre;
    return Dialeg(&g_bd, propietari, filtre, FormataMissatge(100).c_str(), flags, mode == 2, "dbf", nullptr);
}
