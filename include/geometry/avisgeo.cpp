// Reports shared by the geometry and numerics modules.
#include "geometry/avisgeo.h"

#include <cinttypes>
#include <string>

#include "general/missatge.h"
#include "general/stb.h"

void MostraErrorMancaMemoriaBytes(uint64_t bytes)
{
    // The tables keep the Windows conversion "%I64u"; glibc reads "I" as a flag, so it is rewritten.
    std::string format = stb(0, 256, IDIOMA_ACTUAL);
    for (size_t pos; (pos = format.find("%I64u")) != std::string::npos;) format.replace(pos, 5, "%" PRIu64);
    for (size_t pos; (pos = format.find("%I64d")) != std::string::npos;) format.replace(pos, 5, "%" PRId64);
    MostraMissatgeError(FormataText(format.c_str(), bytes).c_str());
}

void MostraErrorMidaMatrius(bool files)
{
    std::string a = stb(0, 6700, IDIOMA_ACTUAL);
    std::string b = stb(1, files ? 586 : 585, IDIOMA_ACTUAL);
    MostraMissatgeError(FormataText("%s (%s).", a.c_str(), b.c_str()).c_str());
}
