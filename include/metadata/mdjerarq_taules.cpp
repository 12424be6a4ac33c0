// The files of the tables of a map series: the main table of its REL and the Sheets, Series and cuts tables
// joined to it through the identifier fields ID_FULL, ID_TEMA and ID_TALL.
#include <cstring>
#include <string>

#include <windows.h>

#include "dbf/relcomu.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/textcomu.h"
#include "metadata/mdjerarq.h"

namespace {

char g_taula_fulls[MIDA_CAMI_MD], g_taula_temes[MIDA_CAMI_MD], g_taula_talls[MIDA_CAMI_MD],
    g_taula_principal[MIDA_CAMI_MD];

// A table name joined to the folder of the REL that names it, with "." and ".." resolved.
bool UneixTaulaMD(const char *rel, const std::string &nom, std::string *sortida)
{
    return ComposaCamiCopia(relcomu::Directori(rel).c_str(), nom.c_str(), true, sortida);
}

const char *GuardaTaulaMD(char *buffer, const std::string &cami)
{
    CopiaCadenaAcotada(buffer, cami.c_str(), MIDA_CAMI_MD);
    return buffer;
}

// The first join name of the join section of rel_join that leads to a file; names relative to rel_base.
// In *seccio the section of the table found ("TAULA_PRINCIPAL" when the table is given by its REL).
std::string TaulaUnidaMD(const char *rel_join, const char *seccio_join, int segueix_rel, std::string *seccio)
{
    if (seccio) seccio->clear();
    std::string index = relcomu::Valor(rel_join, seccio_join, "IndexsJoinTaula");
    if (EsTextBlanc(index)) return "";
    size_t inici = 0;
    while (inici <= index.size()) {
        size_t coma = index.find(',', inici);
        std::string nom = RetallaBlancsISaltsFinals(index.substr(inici, coma == std::string::npos ? std::string::npos : coma - inici));
        inici = coma == std::string::npos ? index.size() + 1 : coma + 1;
        std::string taula = relcomu::ValorRetallat(rel_join, seccio_join, ("JoinTaula_" + nom).c_str());
        if (taula.empty()) continue;
        std::string seccio_taula = "TAULA_" + taula;
        std::string fitxer = relcomu::ValorRetallat(rel_join, seccio_taula.c_str(), "NomFitxer");
        std::string cami;
        if (fitxer.empty() || !UneixTaulaMD(rel_join, fitxer, &cami)) continue;
        if (segueix_rel && !_stricmp(relcomu::Extensio(cami.c_str()).c_str(), "rel")) {
            std::string propi = relcomu::ValorRetallat(cami.c_str(), "TAULA_PRINCIPAL", "NomFitxer");
            std::string dbf;
            if (propi.empty() || !UneixTaulaMD(cami.c_str(), propi, &dbf)) continue;
            if (seccio) *seccio = seccio_taula;
            return dbf;
        }
        if (seccio) *seccio = _stricmp(relcomu::Extensio(cami.c_str()).c_str(), "rel") ? seccio_taula : "TAULA_PRINCIPAL";
        return cami;
    }
    return "";
}

} // namespace

const char *DonaFitxerTaulaFulls(const char *rel, int segueix_rel, char *seccio, size_t mida)
{
    if (seccio && mida) seccio[0] = '\0';
    if (!rel) return GuardaTaulaMD(g_taula_fulls, "");
    std::string s;
    std::string cami = TaulaUnidaMD(rel, "TAULA_PRINCIPAL:ID_FULL", segueix_rel, &s);
    if (seccio && mida) CopiaCadenaAcotada(seccio, s.c_str(), mida);
    return GuardaTaulaMD(g_taula_fulls, cami);
}

const char *DonaFitxerTaulaTemes(const char *rel, int segueix_rel)
{
    return GuardaTaulaMD(g_taula_temes, rel ? TaulaUnidaMD(rel, "TAULA_PRINCIPAL:ID_TEMA", segueix_rel, nullptr) : "");
}

const char *DonaFitxerTaulaTalls(const char *rel, int segueix_rel)
{
    char seccio[MIDA_CAMI_MD];
    std::string fulls = rel ? DonaFitxerTaulaFulls(rel, 0, seccio, sizeof seccio) : "";
    if (fulls.empty()) return GuardaTaulaMD(g_taula_talls, "");
    // The Sheets table described by its own REL holds the join to the cuts; else this REL does.
    bool es_rel = !_stricmp(relcomu::Extensio(fulls.c_str()).c_str(), "rel");
    std::string join = std::string(seccio) + ":ID_TALL";
    return GuardaTaulaMD(g_taula_talls, TaulaUnidaMD(es_rel ? fulls.c_str() : rel, join.c_str(), segueix_rel, nullptr));
}

const char *DonaFitxerTaulaPrincipal(const char *rel)
{
    if (!rel) return GuardaTaulaMD(g_taula_principal, "");
    std::string nom = relcomu::ValorRetallat(rel, "TAULA_PRINCIPAL", "NomFitxer");
    std::string cami;
    if (nom.empty() || !UneixTaulaMD(rel, nom, &cami)) cami = relcomu::SenseExtensio(rel) + ".dbf";
    return GuardaTaulaMD(g_taula_principal, cami);
}
