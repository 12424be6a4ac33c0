// Attribute transfer into the receptor itself: the table and documentation written under a work name take
// the places of the receptor's as one, the former ones kept as ".bk1" and ".bk2" when asked. Nothing of the
// receptor is removed before its replacement is whole and in place.
#include <string>

#include "dbf/f_dbf_cella.h"
#include "general/camins.h"
#include "general/copiafit.h"
#include "general/fitxer.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/substfitx.h"
#include "rel/nomrel.h"
#include "topogen/vudeziv2.h"

namespace {

// "stemP.dbf" -> "stemP.bk1".
std::string NomCopiaSeguretat(const std::string &fitxer, const char *extensio)
{
    const size_t punt = fitxer.find_last_of('.');
    return (punt == std::string::npos ? fitxer : fitxer.substr(0, punt)) + "." + extensio;
}

} // namespace

int SubstitueixTaulaReceptorTransferencia(const char *arrel_treball, const char *arrel_resultat, const char *extensio,
                                          uint32_t opcions)
{
    const char *sufix_dbf = DonaSufixDBFTopologia(extensio);
    const char *sufix_rel = DonaSufixRELDExtensio(extensio);
    if (!sufix_dbf || !*sufix_dbf || !sufix_rel || !*sufix_rel) {
        MostraMissatgeErrorId(128, (std::string(arrel_resultat) + "." + extensio).c_str());
        return 1;
    }
    const std::string taula = std::string(arrel_resultat) + sufix_dbf, rel = std::string(arrel_resultat) + sufix_rel;
    const std::string taula_treball = std::string(arrel_treball) + sufix_dbf,
                      rel_treball = std::string(arrel_treball) + sufix_rel;
    // The cached documentation goes to disk before its file is copied or replaced, and is read afresh after.
    EscriuCadenaINI(nullptr, nullptr, nullptr, rel.c_str());
    EscriuCadenaINI(nullptr, nullptr, nullptr, rel_treball.c_str());

    EscripturaConjunta escriptura(taula.c_str());
    auto Falla = [](const std::string &nom) {
        MostraMissatgeErrorId(51, nom.c_str());
        return 1;
    };
    if (opcions & TRANSFERENCIA_COPIES_SEGURETAT) {
        // The former table and documentation are copied beside their backup names; an older backup is
        // replaced only when the run puts everything in place.
        const std::pair<std::string, const char *> copies[] = {{taula, "bk1"}, {rel, "bk2"}};
        for (const auto &c : copies) {
            if (AccesFitxer(c.first.c_str(), 0) != 0) continue;
            const std::string desti = NomCopiaSeguretat(c.first, c.second);
            std::string treball;
            if (!escriptura.NomTreball(desti.c_str(), false, &treball) ||
                CopiaFitxer(c.first.c_str(), treball.c_str(), 1) != 0)
                return Falla(desti);
            escriptura.Substituira(desti.c_str(), treball.c_str());
        }
    }
    // The work files are put in place together with the backups; a failure leaves the receptor whole.
    if (AccesFitxer(taula_treball.c_str(), 0) != 0) return Falla(taula);
    escriptura.Substituira(taula.c_str(), taula_treball.c_str());
    if (AccesFitxer(rel_treball.c_str(), 0) == 0) escriptura.Substituira(rel.c_str(), rel_treball.c_str());
    std::string fallat;
    if (escriptura.Substitueix(&fallat) != 0) return Falla(fallat.empty() ? taula : fallat);
    OblidaFitxerINI(rel.c_str());
    return 0;
}
