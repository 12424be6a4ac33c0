// Parallel downloads: one worker thread per URL over the transfers of the internet module, whose shared
// session is guarded there. Each worker writes only its own record.
#include "general/descpar.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "general/memoria.h"
#include "general/missatge.h"

namespace {

enum Tipus { FITXER, CAU, GET };

// The workers' results added up, as callers read them, but never 0 nor a wrapped value when one failed:
// failures of the system kind are negative codes, and two of them overflow an int. Then the first failure.
struct SumaResultatsDescpar {
    int64_t suma = 0;
    int primer = 0;
    void Afegeix(int r)
    {
        suma += r;
        if (primer == 0) primer = r;
    }
    int Valor() const
    {
        if (primer == 0) return 0;
        if (suma == 0 || suma < INT_MIN || suma > INT_MAX) return primer;
        return (int)suma;
    }
};

DWORD WINAPI FilFitxer(LPVOID p)
{
    FIL_DESCARREGA *f = static_cast<FIL_DESCARREGA *>(p);
    DWORD inici = GetTickCount();
    HRESULT r = DescarregaURLAFitxerSistema(f->url, f->fitxer);
    f->temps_transcorregut = GetTickCount() - inici;
    if (f->funcio) f->funcio(f, nullptr, (int)r);
    return (DWORD)r;
}

DWORD WINAPI FilCau(LPVOID p)
{
    FIL_DESCARREGA *f = static_cast<FIL_DESCARREGA *>(p);
    DWORD inici = GetTickCount();
    HRESULT r = DescarregaURLACau(f->url, f->fitxer, f->mida_buffer);
    f->temps_transcorregut = GetTickCount() - inici;
    if (f->funcio) f->funcio(f, nullptr, (int)r);
    return (DWORD)r;
}

DWORD WINAPI FilGet(LPVOID p)
{
    FIL_DESCARREGA *f = static_cast<FIL_DESCARREGA *>(p);
    DWORD inici = GetTickCount();
    char *capcaleres = nullptr;
    int r = PeticioHTTPGet(f->fitxer, &capcaleres, f->url, f->capcaleres, f->flags_obertura, f->espera,
                           f->temps_espera, f->flags);
    f->temps_transcorregut = GetTickCount() - inici;
    if (f->funcio) f->funcio(f, capcaleres, r);
    free(capcaleres);
    return (DWORD)r;
}

// Runs up to 64 workers and waits for them; their exit codes added to `suma`.
void ExecutaGrup(SumaResultatsDescpar &suma, Tipus tipus, FIL_DESCARREGA *registres, HANDLE *fils, uint32_t n)
{
    LPTHREAD_START_ROUTINE rutina = tipus == FITXER ? FilFitxer : tipus == CAU ? FilCau : FilGet;
    uint32_t creats = 0;
    for (; creats < n; creats++) {
        fils[creats] = CreateThread(nullptr, 0, rutina, &registres[creats], 0, nullptr);
        if (!fils[creats]) break;
    }
    if (creats == 0) return;
    WaitForMultipleObjects(creats, fils, TRUE, INFINITE);
    for (uint32_t i = 0; i < creats; i++) {
        DWORD codi;
        if (GetExitCodeThread(fils[i], &codi)) suma.Afegeix((int)codi);
        CloseHandle(fils[i]);
    }
}

int Executa(Tipus tipus, const char *const *urls, char *const *fitxers, uint32_t n, uint32_t mida_buffer,
            uint32_t flags_obertura, PETICIO_ESPERA *espera, uint32_t temps_espera, FUNCIO_FI_DESCARREGA funcio,
            void *dades, uint32_t flags)
{
    if (CarregaWinInet() != 0) return 1;
    if (n == 0) return 0;
    uint32_t grup = n < MAXIMUM_WAIT_OBJECTS ? n : MAXIMUM_WAIT_OBJECTS;
    HANDLE *fils = static_cast<HANDLE *>(GlobalLock(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, grup * sizeof(HANDLE))));
    FIL_DESCARREGA *registres = static_cast<FIL_DESCARREGA *>(
        GlobalLock(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, n * sizeof(FIL_DESCARREGA))));
    if (!fils || !registres) {
        AlliberaMemoriaGlobal(fils);
        AlliberaMemoriaGlobal(registres);
        MostraMissatgeErrorId(264);
        return 0;
    }
    for (uint32_t i = 0; i < n; i++) {
        FIL_DESCARREGA &r = registres[i];
        r.fitxer = fitxers ? fitxers[i] : nullptr;
        r.url = urls[i];
        r.mida_buffer = mida_buffer;
        r.funcio = funcio;
        r.dades = dades;
        r.index = i;
        r.flags_obertura = flags_obertura;
        r.espera = espera;
        r.temps_espera = temps_espera;
        r.flags = flags;
    }
    // The system's wait takes at most 64 handles: longer lists run in groups, one after the other.
    SumaResultatsDescpar suma;
    for (uint32_t i = 0; i < n; i += grup) ExecutaGrup(suma, tipus, registres + i, fils, n - i < grup ? n - i : grup);
    AlliberaMemoriaGlobal(fils);
    AlliberaMemoriaGlobal(registres);
    return suma.Valor();
}

} // namespace

int DescarregaURLsEnParalel(const char *const *urls, char *const *fitxers, uint32_t n, FUNCIO_FI_DESCARREGA funcio,
                            void *dades)
{
    return Executa(FITXER, urls, fitxers, n, 0, 0, nullptr, 0, funcio, dades, 0);
}

int DescarregaURLsACauEnParalel(const char *const *urls, char *const *buffers, uint32_t n, uint32_t mida_buffer,
                                FUNCIO_FI_DESCARREGA funcio, void *dades)
{
    return Executa(CAU, urls, buffers, n, mida_buffer, 0, nullptr, 0, funcio, dades, 0);
}

int PeticionsHTTPGetEnParalel(char *const *fitxers, const char *const *urls, uint32_t n, uint32_t flags_obertura,
                              PETICIO_ESPERA *espera, uint32_t temps_espera, FUNCIO_FI_DESCARREGA funcio, void *dades,
                              uint32_t flags)
{
    return Executa(GET, urls, fitxers, n, 0, flags_obertura, espera, temps_espera, funcio, dades, flags);
}
