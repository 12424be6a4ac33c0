// A layer's own reference system read from its REL file, which comes from outside: the system is built
// from the REL's keys alone (no catalogue tables exist here), described in text and rows, copied,
// compared and released, and a point goes forward and back (the copy answers as the system does, both
// ways). The first line is also taken as an identifier through the URN, address
// and suffix conversions. Whatever the REL holds, nothing may crash, read out of bounds or leak.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "anada_tornada_fuzz.h"
#include "carpeta_fuzz.h"
#include "compat/paths.h"
#include "general/ini.h"
#include "refsys/cataleg_sr.h"
#include "refsys/crea_sr.h"
#include "refsys/desc_sr.h"
#include "refsys/ids_sr.h"

namespace {

void Identificador(const std::string &linia)
{
    char id[80];
    int (*const conversions[])(char *, size_t) = {ConverteixURNAIdOficial, ConverteixIdOficialAURN};
    for (auto f : conversions) {
        snprintf(id, sizeof id, "%s", linia.c_str());
        f(id, sizeof id);
    }
    snprintf(id, sizeof id, "%s", linia.c_str());
    ConverteixURLAIdOficial(id, sizeof id, 0);
    snprintf(id, sizeof id, "%s", linia.c_str());
    TreuSufixIdOficial(id);
    DonaFusUTMDeIdGeodes(linia.c_str());
    EsSistemaReferenciaPredefinit(linia.c_str());
    DonaFamiliaDatumDeIdGeodes(linia.c_str());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    carpetafuzz::Prepara("fuzz_sr_rel");
    std::string text((const char *)data, size);
    Identificador(text.substr(0, text.find_first_of("\r\n")));

    std::string cami = carpetafuzz::g_carpeta + "/capa.rel";
    carpetafuzz::EscriuFitxer(cami, (const char *)data, size);
    std::string rel = compat::WindowsPath(cami);
    for (int flags : {CREA_SR_MISSATGES, CREA_SR_MISSATGES | CREA_SR_UTM_A_TM}) {
        SISTEMA_REFERENCIA *sr = CreaSistemaReferencia(nullptr, nullptr, rel.c_str(), flags);
        if (!sr) continue;
        free(DonaTextDescripcioSistemaReferencia(sr, DESC_SR_NOMS | DESC_SR_DESCRIPCIONS | DESC_SR_PARAMETRES));
        DonaFilesInfoSistemaReferencia(sr);
        SISTEMA_REFERENCIA *copia = (SISTEMA_REFERENCIA *)calloc(1, sizeof(SISTEMA_REFERENCIA));
        if (copia && CopiaSistemaReferencia(copia, sr) == 0) {
            SonDiferentsSistemesReferencia(copia, sr);
            fuzz::ComprovaAnadaTornada(sr, copia, PUNT_3D{0.05, 0.7, 0}, true);
        }
        AlliberaSistemaReferencia(copia);
        EstableixEllipsoideGeodesic(sr);
        AlliberaSistemaReferencia(sr);
    }
    // The next input is read afresh.
    OblidaFitxerINI(rel.c_str());
    AlliberaCacheINI();
    AlliberaTaulesCatalegSR();
    return 0;
}
