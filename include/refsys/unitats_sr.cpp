// Units and properties of a reference system, answered from the catalogue.
#include "refsys/unitats_sr.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "general/LecQXPar.h"
#include "general/cadenes.h"
#include "general/fitxpar.h"
#include "general/missatge.h"
#include "general/ordres.h"
#include "general/stb.h"
#include "refsys/cataleg_sr.h"

namespace {

// Answers single questions about a reference system by reading one catalogue field at a time. The
// system's identifier leads to its Geodes row, that row's ID_PRJ to the projection row, and the
// units or the property are read there when the system's own row is not enough. Unit answers that
// come from the tables are remembered under a text key and dropped from consideration if the
// catalogue's generation moved during the reading. The ellipsoidal setting is separate: it comes
// from the parameter file and is held in two process-wide variables.
char UnitatsSistemaEstatic[MIDA_UNITATS_SR_ESTATIC];
char UnitatsProjeccioEstatic[MIDA_UNITATS_SR_ESTATIC];

// A separate flag marks the setting as read, because every integer, 0 included, is a possible
// stored value.
bool CampsEllipsoidalsLlegit = false;
int CampsEllipsoidals = 1;

// "ID_PRJ" of the system, from either Geodes table; false when the catalogue has none.
bool LlegeixIdProjeccio(char *id_prj, size_t mida, const char *id_geodes)
{
    if (!id_geodes) return false;
    ObreTaulesCatalegSR(CATALEG_SR_GEODES);
    if (!LlegeixCampCatalegSR(id_prj, mida - 1, "ID_PRJ", id_geodes, -1, CATALEG_SR_GEODES, nullptr, nullptr,
                              CATALEG_SR_SENSE_MAJUSCULES | CATALEG_SR_CERCA_MESTRA | CATALEG_SR_CERCA_USUARI))
        return false;
    // A row that exists but has an empty projection identifier counts as no answer.
    return !EsCadenaBuida(id_prj);
}

} // namespace

char *DonaUnitatsSistemaReferencia(char *out, size_t mida, const char *id_geodes, const char *rel)
{
    if (!out || mida == 0) return out;
    out[0] = '\0';
    bool amb_rel = rel && rel[0];
    // The tables are opened even when a REL is given, since that call stands first in the test.
    // Their absence ends the call only without a REL.
    if (ObreTaulesCatalegSR(CATALEG_SR_GEODES) == 1 && !amb_rel) {
        const char *nom = CatalegSR[CATALEG_SR_GEODES].NomFitxer;
        std::string tots = FormataText("m_%s %s u_%s", nom, stb(0, 1073, IDIOMA_ACTUAL), nom);
        MostraMissatgeErrorId(3, tots.c_str());
        return out;
    }
    // With room for the terminator alone the field length would be 0, so the lookup and the memory
    // are skipped.
    if (mida <= 1) {
        const char *prj = DonaUnitatsProjeccio(id_geodes);
        CopiaCadenaAcotada(out, prj ? prj : "?", mida);
        return out;
    }
    // The master table is searched first, before the REL: units it gives are the tables' alone, and are kept
    // for the next layer of that system.
    const std::string memo = "UNITATS\n" + std::to_string(mida) + "\n" + (id_geodes ? id_geodes : "");
    // The key includes the buffer size because an answer cut to fit a small buffer must not serve
    // a larger one: sizes 10 and 66 are remembered apart.
    if (const std::string *r = RespostaRecordadaCatalegSR(memo)) {
        CopiaCadenaAcotada(out, r->c_str(), mida);
        return out;
    }
    // Noted before reading and compared afterwards: if the catalogue changes in between, the
    // answer is still returned but not remembered.
    const uint64_t generacio = GeneracioCatalegSR();
    if (LlegeixCampCatalegSR(out, mida - 1, "UNITATS", id_geodes ? id_geodes : "", -1, CATALEG_SR_GEODES, nullptr, rel,
                             CATALEG_SR_SENSE_MAJUSCULES | CATALEG_SR_CERCA_MESTRA | CATALEG_SR_CERCA_USUARI) &&
        !EsCadenaBuida(out)) {
        // Kept only when the master table gave it: the REL and the user table come after it.
        if (FontRespostaCatalegSR() == FONT_CATALEG_SR_MESTRA && GeneracioCatalegSR() == generacio)
            RecordaRespostaCatalegSR(memo, out);
        return out;
    }
    // Reached also when the system's own field exists but is empty.
    const char *prj = DonaUnitatsProjeccio(id_geodes);
    CopiaCadenaAcotada(out, prj ? prj : "?", mida);
    return out;
}

char *DonaUnitatsSistemaReferenciaEstatic(const char *id_geodes, const char *rel)
{
    return DonaUnitatsSistemaReferencia(UnitatsSistemaEstatic, sizeof UnitatsSistemaEstatic, id_geodes, rel);
}

// DonaUnitatsSistemaReferencia falls back on this function, so calling it can overwrite this
// buffer too.
char *DonaUnitatsProjeccio(const char *id_geodes)
{
    if (!id_geodes) return nullptr;
    // The tables' answer alone: one found is kept for the next layer of that system.
    const std::string memo = std::string("DonaUnitatsProjeccio\n") + id_geodes;
    if (const std::string *r = RespostaRecordadaCatalegSR(memo)) {
        CopiaCadenaAcotada(UnitatsProjeccioEstatic, r->c_str(), sizeof UnitatsProjeccioEstatic);
        return UnitatsProjeccioEstatic;
    }
    const uint64_t generacio = GeneracioCatalegSR();
    char id_prj[MIDA_UNITATS_SR_ESTATIC];
    if (!LlegeixIdProjeccio(id_prj, sizeof id_prj, id_geodes)) return nullptr;
    ObreTaulesCatalegSR(CATALEG_SR_PRJ);
    char unitats[MIDA_UNITATS_SR_ESTATIC];
    // Unlike the Geodes lookup, this one asks for the master table only and does not pass the flag
    // for ignoring case.
    if (!LlegeixCampCatalegSR(unitats, sizeof unitats - 1, "UNITATS", id_prj, -1, CATALEG_SR_PRJ, nullptr, nullptr,
                              CATALEG_SR_CERCA_MESTRA) ||
        EsCadenaBuida(unitats))
        return nullptr;
    // The static buffer is written only after both lookups succeed, so a failed call leaves the
    // earlier text in place.
    CopiaCadenaAcotada(UnitatsProjeccioEstatic, unitats, sizeof UnitatsProjeccioEstatic);
    if (GeneracioCatalegSR() == generacio) RecordaRespostaCatalegSR(memo, UnitatsProjeccioEstatic);
    return UnitatsProjeccioEstatic;
}

int DonaPropietatProjeccio(const char *id_geodes, int propietat)
{
    // The order must follow the property constants, which start at 1: property 2 reads index 1,
    // EQUIVALENT.
    static const char *const kColumnes[] = {"CONFORME", "EQUIVALENT", "EQUIDISTAN"};
    if (!id_geodes || propietat < PROPIETAT_PRJ_CONFORME || propietat > PROPIETAT_PRJ_EQUIDISTANT)
        return PROPIETAT_PRJ_DESCONEGUDA;
    char id_prj[MIDA_UNITATS_SR_ESTATIC];
    if (!LlegeixIdProjeccio(id_prj, sizeof id_prj, id_geodes)) return PROPIETAT_PRJ_DESCONEGUDA;
    ObreTaulesCatalegSR(CATALEG_SR_PRJ);
    char valor[32];
    if (!LlegeixCampCatalegSR(valor, sizeof valor - 1, kColumnes[propietat - 1], id_prj, -1, CATALEG_SR_PRJ, nullptr,
                              nullptr, CATALEG_SR_CERCA_MESTRA))
        return PROPIETAT_PRJ_DESCONEGUDA;
    char *fi = nullptr;
    errno = 0;
    long n = strtol(valor, &fi, 10);
    // The field must be a whole number with nothing after it: "2" gives 2, while "2x", an empty
    // field or "4" give 99.
    if (fi == valor || *fi != '\0' || errno != 0 || n < 0 || n > 3) return PROPIETAT_PRJ_DESCONEGUDA;
    return (int)n;
}

void LlegeixCampsAmbMesuresEllipsoidals(void)
{
    // The parameter file's name is set up here if nothing has done so yet. If it is still null,
    // the default text "1" stands.
    if (!NomFitxerParametres) EstableixFitxerParametres(NOM_FITXER_PARAMETRES, DirectoriExecutable, DirectoriTreball);
    char valor[32] = "1";
    if (NomFitxerParametres)
        LlegeixCadenaINICorporativa("KVT", "CampsAmbMesuresEllipsoidals", "1", valor, sizeof valor, NomFitxerParametres, 0);
    CampsEllipsoidals = (int)strtol(valor, nullptr, 10);
    CampsEllipsoidalsLlegit = true;
}

int DonaCampsAmbMesuresEllipsoidals(void)
{
    if (!CampsEllipsoidalsLlegit) LlegeixCampsAmbMesuresEllipsoidals();
    return CampsEllipsoidals;
}
