// Loading of the ECW and MrSID decoding libraries. Both loaders are one family: the library is loaded from
// the folder the program keeps them in, its entry points bound by name, and everything unloaded again when
// one is missing, so that the next use tries afresh.
//
// The libraries are never downloaded: the program holds no checksum of the vendors' files to check a
// download against, and unchecked code is not loaded. A missing one is reported with the folder to copy it
// into instead.
#include "tiff/dllecw.h"

#include <cstring>
#include <string>

#include "general/cadenes.h"
#include "general/camins.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/winsis.h"
#include "tiff/gdaldata.h"

FUNCIONS_ECW FuncionsECW;
FUNCIONS_MRSID FuncionsMrSID;

namespace {

const unsigned kMsgNoPotObrir = 3, kMsgCopiaLlibreria = 9444;

const char kDllECW[] = "NCSEcw4_RO.dll", kDllUtilECW[] = "NCSUtil4.dll", kDllMrSID[] = "lti_dsdk_9.0.dll";

char g_carpeta_dlls[MAX_PATH];

std::string CarpetaDLLs()
{
    char c[MAX_PATH];
    return DonaCarpetaDLLsImatges(c);
}

// The library's path in the folder, existing or not.
std::string CamiDLL(const char *dll) { return UneixCami(CarpetaDLLs().c_str(), dll); }

// LoadLibrary of the file when it exists; null otherwise.
HMODULE CarregaSiExisteix(const std::string &cami)
{
    if (AccesFitxer(cami.c_str(), 0) != 0) return nullptr;
    return LoadLibraryA(cami.c_str());
}

// The library cannot be used: its name and the folder it belongs in; with the path of a file that is there
// but does not load, that first, with the system's reason.
void InformaLlibreriaAbsent(const char *dll, const char *no_carrega)
{
    std::string text;
    if (no_carrega) {
        char error[512] = "";
        DonaTextDarrerErrorSistema(error, sizeof error);
        text = FormataMissatge(kMsgNoPotObrir, no_carrega) + "\n" + error + "\n";
    }
    text += FormataMissatge(kMsgCopiaLlibreria, dll, CarpetaDLLs().c_str());
    MostraMissatgeError(text.c_str());
}

template <class F> bool Enllaca(HMODULE modul, F *desti, const char *funcio, const char *etiqueta_modul)
{
    *desti = reinterpret_cast<F>(reinterpret_cast<void (*)(void)>(GetProcAddress(modul, funcio)));
    if (*desti) return true;
    char error[512] = "";
    DonaTextDarrerErrorSistema(error, sizeof error);
    std::string etiqueta = FormataText("GetProcAddress(%s, %s)", etiqueta_modul, funcio);
    MostraMissatgeError(FormataText("%s:\n%s", etiqueta.c_str(), error).c_str());
    return false;
}

} // namespace

void EstableixCarpetaDLLsImatges(const char *carpeta) { CopiaCadenaAcotada(g_carpeta_dlls, carpeta ? carpeta : "", MAX_PATH); }

char *DonaCarpetaDLLsImatges(char *carpeta)
{
    if (g_carpeta_dlls[0]) return CopiaCadenaAcotada(carpeta, g_carpeta_dlls, MAX_PATH);
    char exe[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, exe, sizeof exe);
    const char *dir = DonaDirectoriFitxer(exe); // a module buffer
    CopiaCadenaAcotada(carpeta, dir ? dir : "", MAX_PATH);
    TreuSeparadorFinal(carpeta);
    return carpeta;
}

void AlliberaDLLECW(void)
{
    if (FuncionsECW.hLib) FreeLibrary(FuncionsECW.hLib);
    if (FuncionsECW.hLibUtil) FreeLibrary(FuncionsECW.hLibUtil);
    FuncionsECW = FUNCIONS_ECW{};
}

int CarregaDLLECW(void)
{
    if (FuncionsECW.hLib) return 0;
    const std::string cami = CamiDLL(kDllECW);
    FuncionsECW.hLib = CarregaSiExisteix(cami);
    const bool no_carrega = !FuncionsECW.hLib && AccesFitxer(cami.c_str(), 0) == 0;
    if (FuncionsECW.hLib) FuncionsECW.hLibUtil = LoadLibraryA(CamiDLL(kDllUtilECW).c_str());
    // Without its companion or its first entry point the library is as good as missing.
    if (!FuncionsECW.hLib || !FuncionsECW.hLibUtil ||
        !(FuncionsECW.NCScbmOpenFileView = reinterpret_cast<PFN_NCScbmOpenFileView>(
              reinterpret_cast<void (*)(void)>(GetProcAddress(FuncionsECW.hLib, "NCScbmOpenFileView"))))) {
        AlliberaDLLECW();
        InformaLlibreriaAbsent(kDllECW, no_carrega ? cami.c_str() : nullptr);
        return 1;
    }
    return 0;
}

int EnllacaFuncionsECW(void)
{
    if (FuncionsECW.hLib) return 0;
    if (CarregaDLLECW()) {
        AlliberaDLLECW();
        return 1;
    }
    FUNCIONS_ECW &f = FuncionsECW;
    HMODULE h = f.hLib;
    const char *e = "hLib";
    if (!Enllaca(h, &f.NCScbmOpenFileView, "NCScbmOpenFileView", e) ||
        !Enllaca(h, &f.NCSSetJP2GeodataUsage, "NCSSetJP2GeodataUsage", e) ||
        !Enllaca(h, &f.NCScbmCloseFileView, "NCScbmCloseFileView", e) ||
        !Enllaca(h, &f.NCScbmGetViewFileInfoEx, "NCScbmGetViewFileInfoEx", e) ||
        !Enllaca(h, &f.NCScbmSetFileView, "NCScbmSetFileView", e) ||
        !Enllaca(h, &f.NCScbmGetViewInfo, "NCScbmGetViewInfo", e) ||
        !Enllaca(h, &f.NCSGetGDTPath, "NCSGetGDTPath", e) || !Enllaca(h, &f.NCSSetGDTPath, "NCSSetGDTPath", e) ||
        !Enllaca(h, &f.NCSGetEPSGCode, "NCSGetEPSGCode", e) ||
        !Enllaca(h, &f.NCSGetProjectionAndDatum, "NCSGetProjectionAndDatum", e) ||
        !Enllaca(h, &f.NCScbmReadViewLineBILEx, "NCScbmReadViewLineBILEx", e) ||
        !Enllaca(h, &f.NCSFreeFileInfoEx, "NCSFreeFileInfoEx", e) ||
        !Enllaca(h, &f.NCScbmCloseFileViewEx, "NCScbmCloseFileViewEx", e) ||
        !Enllaca(f.hLibUtil, &f.NCSGetErrorText, "NCSGetErrorText", e)) {
        AlliberaDLLECW();
        return 1;
    }
    return 0;
}

void AlliberaDLLMrSID(void)
{
    if (FuncionsMrSID.hinstLibSID) FreeLibrary(FuncionsMrSID.hinstLibSID);
    FuncionsMrSID = FUNCIONS_MRSID{};
}

int CarregaDLLMrSID(void)
{
    if (FuncionsMrSID.hinstLibSID) return 0;
    // The library finds its coordinate-system tables through GDAL_DATA; without them it still decodes.
    PreparaDadesGDAL(CarpetaDLLs().c_str());
    const std::string cami = CamiDLL(kDllMrSID);
    HMODULE h = CarregaSiExisteix(cami);
    if (!h) {
        InformaLlibreriaAbsent(kDllMrSID, AccesFitxer(cami.c_str(), 0) == 0 ? cami.c_str() : nullptr);
        return 1;
    }
    FUNCIONS_MRSID &f = FuncionsMrSID;
    f.hinstLibSID = h;
    const char *e = "hinstLibSID";
    if (!Enllaca(h, &f.ltic_openMrSIDImageFile, "ltic_openMrSIDImageFile", e) ||
        !Enllaca(h, &f.ltic_openJP2ImageFile, "ltic_openJP2ImageFile", e) ||
        !Enllaca(h, &f.ltic_closeImage, "ltic_closeImage", e) || !Enllaca(h, &f.ltic_getWidth, "ltic_getWidth", e) ||
        !Enllaca(h, &f.ltic_getHeight, "ltic_getHeight", e) ||
        !Enllaca(h, &f.ltic_getColorSpace, "ltic_getColorSpace", e) ||
        !Enllaca(h, &f.ltic_getNumBands, "ltic_getNumBands", e) ||
        !Enllaca(h, &f.ltic_getDataType, "ltic_getDataType", e) ||
        !Enllaca(h, &f.ltic_getMinMagnification, "ltic_getMinMagnification", e) ||
        !Enllaca(h, &f.ltic_getMaxMagnification, "ltic_getMaxMagnification", e) ||
        !Enllaca(h, &f.ltic_getGeoXOrigin, "ltic_getGeoXOrigin", e) ||
        !Enllaca(h, &f.ltic_getGeoYOrigin, "ltic_getGeoYOrigin", e) ||
        !Enllaca(h, &f.ltic_getGeoXResolution, "ltic_getGeoXResolution", e) ||
        !Enllaca(h, &f.ltic_getGeoYResolution, "ltic_getGeoYResolution", e) ||
        !Enllaca(h, &f.ltic_decode, "ltic_decode", e) ||
        !Enllaca(h, &f.ltic_getNumMetadataRecords, "ltic_getNumMetadataRecords", e) ||
        !Enllaca(h, &f.ltic_getMetadataRecord, "ltic_getMetadataRecord", e)) {
        AlliberaDLLMrSID();
        return 1;
    }
    return 0;
}
