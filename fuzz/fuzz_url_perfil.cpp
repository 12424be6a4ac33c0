// Internet shortcuts (".url" files), which come from outside: the platform layer reads the
// [InternetShortcut] section of the profile text, writes it to a new file and reads it again; the
// address, folder, icon (its index with its file), show command and hot key come back.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>
#include <intshcut.h>
#include <objbase.h>
#include <shlobj.h>

#include "compat/paths.h"

#include "edicio_dbf_fuzz.h"

namespace {

struct Acces {
    IUniformResourceLocatorA *url = nullptr;
    IShellLinkA *enllac = nullptr;
    IPersistFile *fitxer = nullptr;
    Acces()
    {
        if (FAILED(CoCreateInstance(CLSID_InternetShortcut, nullptr, CLSCTX_INPROC_SERVER, IID_IUniformResourceLocatorA,
                                    (void **)&url)) ||
            FAILED(url->QueryInterface(IID_IShellLinkA, (void **)&enllac)) ||
            FAILED(url->QueryInterface(IID_IPersistFile, (void **)&fitxer)))
            abort();
    }
    ~Acces()
    {
        fitxer->Release();
        enllac->Release();
        url->Release();
    }
};

struct Camps {
    std::string url, carpeta, icona;
    int index = 0, mostra = 0;
    WORD tecla = 0;
    bool operator==(const Camps &o) const
    {
        // An icon index without an icon file is not written (as Windows does not).
        return url == o.url && carpeta == o.carpeta && icona == o.icona && (icona.empty() || index == o.index) &&
               mostra == o.mostra && tecla == o.tecla;
    }
};

Camps Llegeix(Acces &a)
{
    Camps c;
    char *u = nullptr;
    if (SUCCEEDED(a.url->GetURL(&u)) && u) {
        c.url = u;
        CoTaskMemFree(u);
    }
    char buf[MAX_PATH];
    if (SUCCEEDED(a.enllac->GetWorkingDirectory(buf, sizeof buf))) c.carpeta = buf;
    if (SUCCEEDED(a.enllac->GetIconLocation(buf, sizeof buf, &c.index))) c.icona = buf;
    a.enllac->GetShowCmd(&c.mostra);
    a.enllac->GetHotkey(&c.tecla);
    return c;
}

std::vector<WCHAR> Ample(const std::string &s)
{
    std::vector<WCHAR> w(s.begin(), s.end());
    w.push_back(0);
    return w;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool iniciat = false;
    if (!iniciat) {
        CoInitialize(nullptr);
        iniciat = true;
    }
    const std::string carpeta = fuzzdbf::Carpeta("fuzz_url_perfil");
    const std::string entrada = compat::WindowsPath(carpeta + "/entrada.url"),
                      sortida = compat::WindowsPath(carpeta + "/sortida.url");
    fuzzdbf::Escriu(carpeta + "/entrada.url", data, size);
    ::remove((carpeta + "/sortida.url").c_str());
    {
        Acces a;
        if (SUCCEEDED(a.fitxer->Load(Ample(entrada).data(), STGM_READ))) {
            Camps llegits = Llegeix(a);
            if (SUCCEEDED(a.fitxer->Save(Ample(sortida).data(), FALSE))) {
                Acces b;
                if (FAILED(b.fitxer->Load(Ample(sortida).data(), STGM_READ)) || !(Llegeix(b) == llegits)) abort();
            }
        }
    }
    return 0;
}
