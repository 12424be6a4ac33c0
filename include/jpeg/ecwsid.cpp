// ECW, JPEG 2000 and MrSID readers without their vendor libraries. The box names the library that is
// missing and the file that therefore cannot be read, the way a library that does not load is reported.
#include "jpeg/ecwsid.h"

#include <string>

#include "general/missatge.h"

namespace {

#define TIPUS_BYTE_ECW 14

const char DLL_ECW[] = "NCSEcw4_RO.dll";
const char DLL_MRSID[] = "lti_dsdk_9.0.dll";

int NoLlegible(const char *dll, const char *nom)
{
    if (!nom) return 1;
    MostraMissatgeError((FormataMissatge(3, dll) + "\n" + FormataMissatge(3, nom)).c_str());
    return 1;
}

} // namespace

int DonaInfoImatgeECW(const char *nom, int32_t *, int32_t *, int32_t *, double *)
{
    return NoLlegible(DLL_ECW, nom);
}

int8_t DonaTipusDadaFitxerECW(const char *nom)
{
    NoLlegible(DLL_ECW, nom);
    return TIPUS_BYTE_ECW;
}

int DonaInfoImatgeMrSID(const char *nom, int, int32_t *, int32_t *, int32_t *, double *)
{
    return NoLlegible(DLL_MRSID, nom);
}

int DonaMidesMrSID(const char *nom, int, int32_t *, int32_t *, int32_t *)
{
    return NoLlegible(DLL_MRSID, nom);
}
