// ".cpg" files, which come from outside beside a table: the code page they name becomes the table's
// code-page byte, 0xFF for UTF-8, 88 for ISO-8859-1 and Windows-1252, the 850 byte for DOS 850 or 0 for
// anything else.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "compat/paths.h"
#include "dbf/CapcaDBF.h"
#include "general/codipag.h"

#include "edicio_dbf_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string carpeta = fuzzdbf::Carpeta("fuzz_cpg");
    fuzzdbf::Escriu(carpeta + "/taula.cpg", data, size);
    uint8_t byte = DonaLanguageDriverDeCPG(compat::WindowsPath(carpeta + "/taula.dbf").c_str());
    if (byte != 0 && byte != 88 && byte != 0xFF && byte != DonaLanguageDriverDeJocCarac(JOC_CARAC_OEM850)) abort();
    return 0;
}
