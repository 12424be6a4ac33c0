// ECW, JPEG 2000 and MrSID readers as the lower layers reach them: through the functions the imagery layer
// hands over, or, before it has, an answer that the file cannot be read, naming the library it needs.
#include "jpeg/ecwsid.h"

#include <string>

#include "general/missatge.h"

namespace {

// Keeps one table of function pointers, g_lectors, through which the public ECW and MrSID queries
// are forwarded. The table starts with substitutes that show a message and report failure, and
// EstableixFuncionsECWMrSID replaces them member by member. Because the substitutes fill every
// slot, the forwarding functions call without testing a pointer. The table is shared and has no
// lock, so setting it must not overlap a query from another thread.
#define TIPUS_BYTE_ECW 14

const char DLL_ECW[] = "NCSEcw4_RO.dll";
const char DLL_MRSID[] = "lti_dsdk_9.0.dll";

// The result is 1 in either case; a null name only skips the message.
int NoLlegible(const char *dll, const char *nom)
{
    if (!nom) return 1;
    MostraMissatgeError((FormataMissatge(3, dll) + "\n" + FormataMissatge(3, nom)).c_str());
    return 1;
}

int SenseInfoECW(const char *nom, int32_t *, int32_t *, int32_t *, double *) { return NoLlegible(DLL_ECW, nom); }

// The failure code is dropped, as the return type has no error value: an unreadable file looks
// like a byte file to the caller.
int8_t SenseTipusECW(const char *nom)
{
    NoLlegible(DLL_ECW, nom);
    return TIPUS_BYTE_ECW;
}

int SenseInfoMrSID(const char *nom, int, int32_t *, int32_t *, int32_t *, double *) { return NoLlegible(DLL_MRSID, nom); }

int SenseMidesMrSID(const char *nom, int, int32_t *, int32_t *, int32_t *) { return NoLlegible(DLL_MRSID, nom); }

const FUNCIONS_ECW_MRSID kSenseLectors = {SenseInfoECW, SenseTipusECW, SenseInfoMrSID, SenseMidesMrSID};
FUNCIONS_ECW_MRSID g_lectors = kSenseLectors;

} // namespace

void EstableixFuncionsECWMrSID(const FUNCIONS_ECW_MRSID *funcions)
{
    if (!funcions) {
        g_lectors = kSenseLectors;
        return;
    }
    // A null member leaves its slot as it stands, so successive partial calls add up instead of
    // bringing back the substitutes.
    if (funcions->DonaInfoImatgeECW) g_lectors.DonaInfoImatgeECW = funcions->DonaInfoImatgeECW;
    if (funcions->DonaTipusDadaFitxerECW) g_lectors.DonaTipusDadaFitxerECW = funcions->DonaTipusDadaFitxerECW;
    if (funcions->DonaInfoImatgeMrSID) g_lectors.DonaInfoImatgeMrSID = funcions->DonaInfoImatgeMrSID;
    if (funcions->DonaMidesMrSID) g_lectors.DonaMidesMrSID = funcions->DonaMidesMrSID;
}

int DonaInfoImatgeECW(const char *nom, int32_t *amplada, int32_t *alcada, int32_t *bandes, double *envolupant)
{
    return g_lectors.DonaInfoImatgeECW(nom, amplada, alcada, bandes, envolupant);
}

int8_t DonaTipusDadaFitxerECW(const char *nom) { return g_lectors.DonaTipusDadaFitxerECW(nom); }

int DonaInfoImatgeMrSID(const char *nom, int tipus, int32_t *amplada, int32_t *alcada, int32_t *bandes,
                        double *envolupant)
{
    return g_lectors.DonaInfoImatgeMrSID(nom, tipus, amplada, alcada, bandes, envolupant);
}

int DonaMidesMrSID(const char *nom, int tipus, int32_t *amplada, int32_t *alcada, int32_t *bandes)
{
    return g_lectors.DonaMidesMrSID(nom, tipus, amplada, alcada, bandes);
}
