// Connections to ArcSDE servers: one process-wide cache of open connections (one per server, instance,
// database and user), the password prompt, the layer's description from the server, the server's layer
// list, progress texts and the report of every ArcSDE return code.
#include "sde/sdetop.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "compat/dialogs.h"
#include "general/cadenes.h"
#include "general/ini.h"
#include "general/memoria.h"
#include "general/missatge.h"
#include "sde/sde_intern.h"
#include "sdo/sdo_progres.h"

namespace {

// Number of entries in use in g_connexions_sde. Count and array change together: ConnectaSDE looks
// for a matching entry before it opens a connection, AfegeixConnexioMemoriaSDE appends one, and
// TancaConnexionsSDE empties the cache.
uint32_t g_n_connexions_sde = 0;
// One contiguous block that grows by one entry at a time and may move when it does; null while the
// cache is empty.
CONNEXIO_MEMORIA_SDE *g_connexions_sde = nullptr;
// Never set back, so filling the cache again after TancaConnexionsSDE does not register a second
// exit handler.
bool g_tancament_registrat_sde = false;

// The prompt record of the password dialogs.
struct PREGUNTA_CONTRASENYA_SDE {
    char *titol;
    // Buffer sizes here count the terminating zero. DemanaContrasenyaSDE passes 0 because its
    // dialog only shows the user and does not edit it.
    uint32_t mida_usuari;
    char *usuari;
    uint32_t mida_contrasenya;
    char *contrasenya;
    uint8_t *desar; // the "keep the password" choice; null: not asked
    const char *servidor;
};

#define ID_ETIQUETA_CONTRASENYA_SDE 100
#define ID_CONTRASENYA_SDE 101
#define ID_ETIQUETA_USUARI_SDE 102
#define ID_USUARI_SDE 103
#define ID_DESAR_CONTRASENYA_SDE 104

// The name must equal the one DemanaContrasenyaSDE passes to DialogBoxParamA, and the control
// numbers those CaixaContrasenyaDlgProc uses.
const compat::DialogRegistration kDialegContrasenyaSDE([] { return compat::DialogTemplate{"CaixaRebrePasswordDlgBox",
     "",
     0,
     0,
     0,
     220,
     78,
     {{"Static", "", ID_ETIQUETA_CONTRASENYA_SDE, SS_LEFT, 7, 7, 206, 18},
      {"Edit", "", ID_CONTRASENYA_SDE, ES_AUTOHSCROLL | ES_PASSWORD | WS_BORDER | WS_TABSTOP, 7, 27, 206, 12},
      {"Button", "", ID_DESAR_CONTRASENYA_SDE, BS_AUTOCHECKBOX | WS_TABSTOP, 7, 43, 206, 10},
      {"Button", "", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 106, 58, 50, 14},
      {"Button", "", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 163, 58, 50, 14}}}; });

// Template for CaixaUsuariContrasenyaDlgProc: the user has an edit field of its own and there is
// no box for keeping the password.
const compat::DialogRegistration kDialegUsuariContrasenyaSDE([] { return compat::DialogTemplate{"CaixaRebreUsuariPasswordDlgBox",
     "",
     0,
     0,
     0,
     220,
     80,
     {{"Static", "", ID_ETIQUETA_USUARI_SDE, SS_LEFT, 7, 7, 60, 9},
      {"Edit", "", ID_USUARI_SDE, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 70, 5, 143, 12},
      {"Static", "", ID_ETIQUETA_CONTRASENYA_SDE, SS_LEFT, 7, 27, 60, 9},
      {"Edit", "", ID_CONTRASENYA_SDE, ES_AUTOHSCROLL | ES_PASSWORD | WS_BORDER | WS_TABSTOP, 70, 25, 143, 12},
      {"Button", "", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 106, 58, 50, 14},
      {"Button", "", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 163, 58, 50, 14}}}; });


// Without a dialog the text is dropped, so callers report progress without testing for one.
void ProgresSDE(const CAPA_SDE *capa, HWND dialeg, uint32_t control, const std::string &text)
{
    (void)capa;
    if (dialeg) MostraProgresSDE(dialeg, control, text.c_str());
}

// Linear search that gives the index of the first matching entry, or -1. ComparaConnexioSDE takes
// whole contexts, so each entry's connection part is copied into a scratch one first.
int CercaConnexioMemoriaSDE(const CAPA_SDE *capa)
{
    CAPA_SDE entrada{};
    for (uint32_t i = 0; g_connexions_sde && i < g_n_connexions_sde; i++) {
        // The entry's connection part read as a context's.
        static_cast<PART_CONNEXIO_SDE &>(entrada) = g_connexions_sde[i];
        if (ComparaConnexioSDE(&entrada, capa) == 0) return (int)i;
    }
    return -1;
}

void TancaConnexionsSDEEnSortir() { TancaConnexionsSDE(); }

} // namespace

void MostraProgresSDE(HWND dialeg, uint32_t control, const char *text) { MostraProgresSDO(dialeg, control, text); }

// Appends the context's connection and returns its index, or -1 for a null context or lack of
// memory. The block may move, so pointers from DonaConnexioMemoriaSDE must not be held across this
// call.
int32_t AfegeixConnexioMemoriaSDE(const CAPA_SDE *capa)
{
    if (!capa) return -1;
    auto *nou = (CONNEXIO_MEMORIA_SDE *)(g_connexions_sde
                                             ? ReassignaMemoriaGlobal(g_connexions_sde,
                                                                      (g_n_connexions_sde + 1) * sizeof(CONNEXIO_MEMORIA_SDE),
                                                                      GMEM_MOVEABLE | GMEM_ZEROINIT)
                                             : ReservaMemoriaGlobalZeros(sizeof(CONNEXIO_MEMORIA_SDE)));
    if (!nou) {
        MostraErrorMancaMemoria();
        return -1;
    }
    // Assigned only after the null test, so on failure the cache still has its former pointer and
    // count.
    g_connexions_sde = nou;
    CONNEXIO_MEMORIA_SDE *e = &g_connexions_sde[g_n_connexions_sde];
    memset(e, 0, sizeof *e);
    // The copy goes through a full context because CopiaConnexioSDE works on contexts; the
    // assignment below then keeps only the connection part.
    CAPA_SDE part;
    IniciaCapaSDE(&part);
    CopiaConnexioSDE(&part, capa, 0);
    static_cast<PART_CONNEXIO_SDE &>(*e) = part;
    // The cache needs no password to find an entry: what it keeps of the user's password is nothing.
    memset(e->Contrasenya, 0, sizeof e->Contrasenya);
    memset(part.Contrasenya, 0, sizeof part.Contrasenya);
    // The entry starts without users; ConnectaSDE sets the count to 1 for the context that opened
    // it.
    e->NUsos = 0;
    if (!g_tancament_registrat_sde) {
        // The connections are closed and the cache freed when the program ends.
        g_tancament_registrat_sde = true;
        std::atexit(TancaConnexionsSDEEnSortir);
    }
    return (int32_t)g_n_connexions_sde++;
}

// Only lowers the use count: the server connection stays open in the cache, so a later ConnectaSDE
// with the same data reuses it.
void AlliberaConnexioCapaSDE(const CAPA_SDE *capa)
{
    if (!g_n_connexions_sde) return;
    int i = CercaConnexioMemoriaSDE(capa);
    if (i >= 0) g_connexions_sde[i].NUsos--;
}

// Closes every connection whatever its use count, so contexts must not use a Connexio taken from
// the cache afterwards.
void TancaConnexionsSDE(void)
{
    for (uint32_t i = 0; g_connexions_sde && i < g_n_connexions_sde; i++)
        if (g_connexions_sde[i].Connexio) {
            // At program end the library may already have been released, and its function must not
            // be called then; the handle is just forgotten.
            if (EsCarregadaDLLSDE()) FnSDE.SE_connection_free(g_connexions_sde[i].Connexio);
            g_connexions_sde[i].Connexio = nullptr;
        }
    g_n_connexions_sde = 0;
    AlliberaMemoriaGlobal(g_connexions_sde);
    g_connexions_sde = nullptr;
}

uint32_t DonaNConnexionsMemoriaSDE(void) { return g_n_connexions_sde; }

// The pointer is valid until the cache next grows or is closed; an index past the end gives null.
const CONNEXIO_MEMORIA_SDE *DonaConnexioMemoriaSDE(uint32_t i)
{
    return i < g_n_connexions_sde ? &g_connexions_sde[i] : nullptr;
}

// Returns 0 with capa->Connexio set, 1 on failure. The library is loaded first, because everything
// after it depends on FnSDE or on connections made through it.
int ConnectaSDE(CAPA_SDE *capa, HWND dialeg, uint32_t control)
{
    if (!capa) return 1;
    CursorEsperaSDO cursor;
    if (CarregaDLLSDE()) return 1;
    int i = CercaConnexioMemoriaSDE(capa);
    if (i >= 0) {
        // A cached connection is shared rather than reopened, and each context that takes it
        // counts as one more use, to be given back through AlliberaConnexioCapaSDE.
        capa->Connexio = g_connexions_sde[i].Connexio;
        g_connexions_sde[i].NUsos++;
        ProgresSDE(capa, dialeg, control, "");
        return 0;
    }
    ProgresSDE(capa, dialeg, control, FormataMissatge(7163, capa->Servidor, capa->Instancia) + "...\n");
    SE_ERROR error;
    memset(&error, 0, sizeof error);
    int32_t r = FnSDE.SE_connection_create(capa->Servidor, capa->Instancia, capa->Database, capa->Usuari,
                                           capa->Contrasenya, &error, &capa->Connexio);
    if (r == SE_SUCCESS) {
        int32_t k = AfegeixConnexioMemoriaSDE(capa);
        if (k >= 0) g_connexions_sde[k].NUsos = 1;
        ProgresSDE(capa, dialeg, control, FormataMissatge(7164) + "...\n");
        return 0;
    }
    capa->Connexio = nullptr;
    if (r == SE_INVALID_USER) {
        // An empty password is the normal first attempt when none was kept, so the user goes
        // straight to the prompt; only a password actually given is reported as refused.
        if (capa->Contrasenya[0]) InformaErrorSDE(r);
        // Tries again with the password just typed, which the dialog has put into the context.
        // This repeats until the server accepts it, another error occurs or DemanaContrasenyaSDE
        // returns 0.
        if (DemanaContrasenyaSDE(capa)) return ConnectaSDE(capa, dialeg, control);
        ProgresSDE(capa, dialeg, control, "");
        return 1;
    }
    if (r == SE_TOO_MANY_CONNECTIONS)
        MostraMissatgeError(
            FormataText("The maximum number of server connections has been exceeded (%s).", capa->Servidor).c_str());
    else
        InformaErrorSDE(r);
    ProgresSDE(capa, dialeg, control, "");
    return 1;
}

// Connects and then reads the layer's description; 0 on success.
int ConnectaCapaSDE(CAPA_SDE *capa)
{
    if (!capa) return 1;
    CursorEsperaSDO cursor;
    if (ConnectaSDE(capa, capa->hDlgProgres, capa->IdControlProgres)) return 1;
    // With neither a table nor a layer number the context stands for the server alone, so being
    // connected is enough.
    if (EsCadenaBuida(capa->Taula) && capa->IdCapa == -1) return 0;
    return LlegeixInfoCapaSDE(capa);
}

// Returns 1 when ready and 0 when not, the reverse of ConnectaCapaSDE and LlegeixInfoCapaSDE,
// hence the inverted test below.
int AsseguraCapaSDE(CAPA_SDE *capa)
{
    if (!capa) return 0;
    if (!capa->Connexio) return ConnectaCapaSDE(capa) == 0 ? 1 : 0;
    if (capa->InfoCapa) return 1;
    if (LlegeixInfoCapaSDE(capa)) {
        MostraMissatgeErrorId(7166);
        return 0;
    }
    return 1;
}

// Fills InfoCapa and the spatial column, returning 0 on success. A layer number leads straight to
// the layer; without one (-1) the server's list is searched for the table name, and the number is
// learnt from it. Needs an open connection.
int LlegeixInfoCapaSDE(CAPA_SDE *capa)
{
    if (!capa || CarregaDLLSDE()) return 1;
    ProgresSDE(capa, capa->hDlgProgres, capa->IdControlProgres, FormataMissatge(8985) + "...\n");
    if (capa->IdCapa == -1) {
        SE_LAYERINFO *llista = nullptr;
        int32_t n = 0;
        int32_t r = FnSDE.SE_layer_get_info_list(capa->Connexio, &llista, &n);
        if (r) {
            InformaErrorSDE(r);
            return 1;
        }
        int resultat = 1;
        bool trobada = false;
        for (int32_t i = 0; i < n && !trobada; i++) {
            char taula[SE_MAX_TABLE_LEN] = "", columna[SE_MAX_COLUMN_LEN] = "";
            r = FnSDE.SE_layerinfo_get_spatial_column(llista[i], taula, columna);
            // The comparison is exact, so Taula must be written as the server gives it, letter
            // case included. When the name could not be read the entry is not skipped: the error
            // ends the search and is reported.
            if (!r && strcmp(taula, capa->Taula) != 0) continue;
            trobada = true;
            if (!r) r = FnSDE.SE_layerinfo_get_id(llista[i], &capa->IdCapa);
            if (!r) {
                CopiaCadenaAcotada(capa->ColumnaEspacial, columna, 32);
                TextEntrantSDE(capa->ColumnaEspacial);
                r = FnSDE.SE_layerinfo_create(nullptr, &capa->InfoCapa);
            }
            // The list is freed below, so the context needs a description of its own, created
            // first and then filled from the list's entry.
            if (!r) r = FnSDE.SE_layerinfo_duplicate(llista[i], capa->InfoCapa);
            if (r)
                InformaErrorSDE(r);
            else
                resultat = 0;
        }
        if (!trobada) MostraMissatgeErrorId(7166);
        // Reached by every outcome of the search, found or not, so the list is released once.
        FnSDE.SE_layer_free_info_list(n, llista);
        return resultat;
    }
    int32_t r = FnSDE.SE_layerinfo_create(nullptr, &capa->InfoCapa);
    if (!r) r = FnSDE.SE_layer_get_info_by_id(capa->Connexio, capa->IdCapa, capa->InfoCapa);
    // Here the server supplies the table name too, so Taula is replaced by the one that belongs to
    // the layer number.
    if (!r) r = FnSDE.SE_layerinfo_get_spatial_column(capa->InfoCapa, capa->Taula, capa->ColumnaEspacial);
    if (r) {
        InformaErrorSDE(r);
        return 1;
    }
    TextEntrantSDE(capa->ColumnaEspacial);
    return 0;
}

// Fills capa->Capes with the name and kind of each layer, connecting first if needed. Returns 0 on
// success, also for a server without layers, and 1 on failure, when no half-filled list is left.
int LlegeixLlistaCapesServidorSDE(CAPA_SDE *capa, HWND dialeg, uint32_t control)
{
    if (!capa || CarregaDLLSDE()) return 1;
    // Done before anything can fail after loading, so an old list never remains as if it were the
    // new one.
    AlliberaLlistaCapesSDE(capa);
    if (!capa->Connexio && ConnectaSDE(capa, dialeg, control)) return 1;
    ProgresSDE(capa, dialeg, control, FormataMissatge(8985) + "...\n");
    SE_LAYERINFO *capes = nullptr;
    int32_t n = 0;
    int32_t r = FnSDE.SE_layer_get_info_list(capa->Connexio, &capes, &n);
    if (r) {
        InformaErrorSDE(r);
        ProgresSDE(capa, dialeg, control, "");
        return 1;
    }
    // Common way out once the layer list is held: reports the code unless it is 0, releases both
    // lists, clears the progress text and yields 1 for the caller to return.
    auto falla = [&](int32_t codi) {
        if (codi) InformaErrorSDE(codi);
        FnSDE.SE_layer_free_info_list(n, capes);
        AlliberaLlistaCapesSDE(capa);
        ProgresSDE(capa, dialeg, control, "");
        return 1;
    };
    if (n == 0) {
        FnSDE.SE_layer_free_info_list(n, capes);
        ProgresSDE(capa, dialeg, control, "");
        return 0;
    }
    // Tables that have a raster column; they also appear in the layer list, and this is how they
    // are told apart there.
    std::vector<std::string> rasters;
    SE_RASCOLINFO *columnes = nullptr;
    int32_t m = 0;
    r = FnSDE.SE_rastercolumn_get_info_list(capa->Connexio, &columnes, &m);
    if (r) return falla(r);
    for (int32_t i = 0; i < m && !r; i++) {
        char taula[SE_MAX_TABLE_LEN] = "", columna[SE_MAX_COLUMN_LEN] = "";
        r = FnSDE.SE_rascolinfo_get_raster_column(columnes[i], taula, columna);
        if (!r) rasters.emplace_back(taula);
    }
    // Released before the result is tested, so a name that failed to read does not leave the list
    // allocated.
    FnSDE.SE_rastercolumn_free_info_list(m, columnes);
    if (r) return falla(r);
    // The binary search below requires sorted names.
    std::sort(rasters.begin(), rasters.end());
    ReservaLlistaCapesSDE(capa, n);
    // No server code exists for this failure, so 0 is passed and nothing is reported here.
    if (!capa->Capes) return falla(0);
    for (int32_t i = 0; i < n; i++) {
        char taula[SE_MAX_TABLE_LEN] = "", columna[SE_MAX_COLUMN_LEN] = "";
        r = FnSDE.SE_layerinfo_get_spatial_column(capes[i], taula, columna);
        if (r) return falla(r);
        CopiaCadenaAcotada(capa->Capes[i].NomCapa, taula, MIDA_NOM_CAPA_SDS);
        // A raster table is kind 4 whatever its shape mask, which is not even asked for.
        if (std::binary_search(rasters.begin(), rasters.end(), std::string(taula))) {
            capa->Capes[i].Tipus = 4;
            continue;
        }
        int32_t mascara = 0;
        r = FnSDE.SE_layerinfo_get_shape_types(capes[i], &mascara);
        if (r) return falla(r);
        // The first matching test wins when a layer admits several shapes: mask 18 (2 and 16)
        // gives 1, mask 24 (8 and 16) gives 2, mask 16 gives 3, and a mask with none of these bits
        // gives 0.
        capa->Capes[i].Tipus = (mascara & 2) ? 1 : (mascara & (4 | 8)) ? 2 : (mascara & 16) ? 3 : 0;
    }
    FnSDE.SE_layer_free_info_list(n, capes);
    ProgresSDE(capa, dialeg, control, FormataMissatge(8994));
    return 0;
}

// Returns 1 when the user accepted and any requested saving succeeded, 0 on cancel or when the
// file could not be written; ConnectaSDE gives up on 0.
int DemanaContrasenyaSDE(CAPA_SDE *capa)
{
    if (!capa) return 0;
    CursorEsperaSDO cursor;
    std::string titol = FormataMissatge(1963);
    // The dialog works on a copy, so DesarContrasenya changes only when the user accepts.
    uint8_t desar = capa->DesarContrasenya;
    PREGUNTA_CONTRASENYA_SDE p{titol.data(), 0, capa->Usuari, sizeof capa->Contrasenya, capa->Contrasenya, &desar,
                               capa->Servidor};
    if (DialogBoxParamA(nullptr, "CaixaRebrePasswordDlgBox", GetActiveWindow(), CaixaContrasenyaDlgProc,
                        reinterpret_cast<LPARAM>(&p)) != IDOK)
        return 0;
    // The password is written back only when the user ticked the box that keeps it.
    capa->DesarContrasenya = desar;
    if (capa->DesarContrasenya && !EsCadenaBuida(capa->FitxerSDS)) {
        EscriuCadenaINI(nullptr, nullptr, nullptr, capa->FitxerSDS);
        // The buffers below limit n to 40: the scrambled bytes need n + 1 places and the letters
        // 2n + 1. If the context's password field grows, both must grow with it.
        size_t n = strnlen(capa->Contrasenya, sizeof capa->Contrasenya - 1);
        unsigned char barrejat[41];
        char lletres[83];
        // The user name is the key, so the same user is needed to read the password back. The
        // length is passed on because a scrambled byte can be zero: 'a' with key 'a' gives 0,
        // written "AA", while 'a' (0x61) with key 'b' (0x62) gives 3, written "AD".
        BarrejaBitsAmbClau(barrejat, (const unsigned char *)capa->Contrasenya, n, capa->Usuari);
        ConverteixBytesALletres(lletres, barrejat, n);
        // The flag is written only after the password was, so the file does not announce a
        // password that failed to be stored.
        int ok = EscriuCadenaINI("SDE", "Contrasenya", lletres, capa->FitxerSDS) &&
                 EscriuCadenaINI("SDE", "DesarContrasenya", "1", capa->FitxerSDS);
        memset(lletres, 0, sizeof lletres);
        EscriuCadenaINI(nullptr, nullptr, nullptr, capa->FitxerSDS);
        if (!ok) return 0;
    }
    return 1;
}

INT_PTR CALLBACK CaixaContrasenyaDlgProc(HWND dialeg, UINT missatge, WPARAM wparam, LPARAM lparam)
{
    // Null until WM_INITDIALOG has stored the record, so messages that arrive earlier fall through
    // to the FALSE below.
    auto *p = (PREGUNTA_CONTRASENYA_SDE *)GetWindowLongPtrA(dialeg, DWLP_USER);
    if (missatge == WM_INITDIALOG) {
        p = (PREGUNTA_CONTRASENYA_SDE *)lparam;
        SetWindowLongPtrA(dialeg, DWLP_USER, lparam);
        if (p->titol) SetWindowTextA(dialeg, p->titol);
        std::string etiqueta = FormataMissatge(1938, p->usuari ? p->usuari : "", p->servidor ? p->servidor : "") + ":";
        SetDlgItemTextA(dialeg, ID_ETIQUETA_CONTRASENYA_SDE, etiqueta.c_str());
        // One less than the buffer, leaving room for the terminating zero.
        SendDlgItemMessageA(dialeg, ID_CONTRASENYA_SDE, EM_LIMITTEXT, p->mida_contrasenya - 1, 0);
        HWND desar = GetDlgItem(dialeg, ID_DESAR_CONTRASENYA_SDE);
        if (desar) {
            SetWindowTextA(desar, FormataMissatge(SDE_MISSATGE_DESAR_CONTRASENYA).c_str());
            SendMessageA(desar, BM_SETCHECK, p->desar && *p->desar ? BST_CHECKED : BST_UNCHECKED, 0);
            // A record without a place for the choice hides the box, and IDOK then leaves the
            // choice alone.
            if (!p->desar) ShowWindow(desar, SW_HIDE);
        }
        SetDlgItemTextA(dialeg, IDOK, FormataMissatge(521).c_str());
        SetDlgItemTextA(dialeg, IDCANCEL, FormataMissatge(522).c_str());
        return TRUE;
    }
    if (missatge != WM_COMMAND || !p) return FALSE;
    if (LOWORD(wparam) == IDOK) {
        // Writes straight into the caller's buffer, and an empty password is accepted.
        GetDlgItemTextA(dialeg, ID_CONTRASENYA_SDE, p->contrasenya, (int)p->mida_contrasenya);
        if (p->desar) *p->desar = IsDlgButtonChecked(dialeg, ID_DESAR_CONTRASENYA_SDE) == BST_CHECKED ? 1 : 0;
        EndDialog(dialeg, IDOK);
        return TRUE;
    }
    if (LOWORD(wparam) == IDCANCEL) {
        // Any result other than IDOK counts as a cancel for the caller.
        EndDialog(dialeg, 0);
        return TRUE;
    }
    return FALSE;
}

// Asks for user and password together, starting from the values in the record. Neither may be
// empty, and the record changes only when both are valid.
INT_PTR CALLBACK CaixaUsuariContrasenyaDlgProc(HWND dialeg, UINT missatge, WPARAM wparam, LPARAM lparam)
{
    auto *p = (PREGUNTA_CONTRASENYA_SDE *)GetWindowLongPtrA(dialeg, DWLP_USER);
    if (missatge == WM_INITDIALOG) {
        p = (PREGUNTA_CONTRASENYA_SDE *)lparam;
        SetWindowLongPtrA(dialeg, DWLP_USER, lparam);
        if (p->titol) SetWindowTextA(dialeg, p->titol);
        SetDlgItemTextA(dialeg, ID_ETIQUETA_USUARI_SDE, (FormataMissatge(6326) + ":").c_str());
        SendDlgItemMessageA(dialeg, ID_USUARI_SDE, EM_LIMITTEXT, p->mida_usuari - 1, 0);
        SetDlgItemTextA(dialeg, ID_USUARI_SDE, p->usuari);
        SetDlgItemTextA(dialeg, ID_ETIQUETA_CONTRASENYA_SDE, (FormataMissatge(1939) + ":").c_str());
        SendDlgItemMessageA(dialeg, ID_CONTRASENYA_SDE, EM_LIMITTEXT, p->mida_contrasenya - 1, 0);
        SetDlgItemTextA(dialeg, ID_CONTRASENYA_SDE, p->contrasenya);
        SetDlgItemTextA(dialeg, IDOK, FormataMissatge(521).c_str());
        SetDlgItemTextA(dialeg, IDCANCEL, FormataMissatge(522).c_str());
        return TRUE;
    }
    if (missatge != WM_COMMAND || !p) return FALSE;
    if (LOWORD(wparam) == IDOK) {
        // Scratch buffers, so a refused entry or a cancel leaves the caller's texts as they were.
        std::vector<char> usuari(p->mida_usuari + 1), clau(p->mida_contrasenya + 1);
        GetDlgItemTextA(dialeg, ID_USUARI_SDE, usuari.data(), (int)p->mida_usuari);
        if (EsCadenaBuida(usuari.data())) {
            MostraMissatgeErrorId(821, "User");
            // The message is handled but the dialog is not ended, so the user can correct the
            // entry.
            return TRUE;
        }
        GetDlgItemTextA(dialeg, ID_CONTRASENYA_SDE, clau.data(), (int)p->mida_contrasenya);
        if (EsCadenaBuida(clau.data())) {
            MostraMissatgeErrorId(821, "Password");
            return TRUE;
        }
        CopiaCadenaAcotada(p->usuari, usuari.data(), p->mida_usuari);
        CopiaCadenaAcotada(p->contrasenya, clau.data(), p->mida_contrasenya);
        EndDialog(dialeg, IDOK);
        return TRUE;
    }
    if (LOWORD(wparam) == IDCANCEL) {
        EndDialog(dialeg, 0);
        return TRUE;
    }
    return FALSE;
}

// Reports a return code in the most specific way available: a message of the program's own for
// five codes (-9 shows 7187), else the library's text with the number, else the number alone.
// Returns what the message function returns.
int InformaErrorSDE(int32_t codi)
{
    unsigned id = codi == -1     ? 7186
                  : codi == -9   ? 7187
                  : codi == -100 ? 7188
                  : codi == -162 ? 7189
                  : codi == -102 ? 7190
                                 : 0;
    if (id) return MostraMissatgeErrorId(id);
    char text[SE_MAX_MESSAGE_LENGTH] = "";
    // The library must be loaded for its text to be asked for, as the pointer in FnSDE is bound
    // only by a successful load.
    if (EsCarregadaDLLSDE() && FnSDE.SE_error_get_string(codi, text) == 0) {
        text[sizeof text - 1] = 0;
        return MostraMissatgeError((FormataMissatge(501) + " (" + std::to_string(codi) + "): \"" + text + "\"").c_str());
    }
    return MostraMissatgeErrorId(7161, (int)codi);
}
