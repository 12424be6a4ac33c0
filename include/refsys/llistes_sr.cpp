// Lists of reference systems for choosers, built from the catalogue's Geodes tables with the default
// system and a layer's own system in front, and the default system and units of the parameter file.
#include "refsys/llistes_sr.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dbf/CapcaDBF.h"
#include "general/LecQXPar.h"
#include "general/cadenes.h"
#include "general/fitxpar.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/unitats.h"
#include "refsys/cataleg_sr.h"
#include "refsys/ids_sr.h"
#include "refsys/unitats_sr.h"

namespace {

// Collects system summaries into one heap-allocated list and reads the configured default system
// and units. Building opens the catalogue tables, sizes the array for the largest possible result,
// then appends the default system, the layer's own, the user table and the master table, in that
// order. Each append goes through one helper that fills the next free slot and advances the count
// only on success. The order matters because duplicate checks look only at what is already listed,
// so the earlier source wins. The caller owns the list and its descriptions until it releases
// them.
const char kMetrica[] = "Metrica";
const char kClauHoritzontal[] = "HorizontalSystemIdentifier";

// Reads the table pointers, so it is meaningful only after ObreTaulesCatalegSR has run. A value
// other than TAULA_CATALEG_SR_MESTRA selects the user table.
bool Carregada(int quina)
{
    const ENTRADA_CATALEG_SR &e = CatalegSR[CATALEG_SR_GEODES];
    return (quina == TAULA_CATALEG_SR_MESTRA ? e.Mestra.Taula : e.Usuari.Taula) != nullptr;
}

// The table has an "ID_GEODES" column of character type.
bool TeColumnaId(int quina)
{
    const ENTRADA_CATALEG_SR &e = CatalegSR[CATALEG_SR_GEODES];
    const BDXP *t = quina == TAULA_CATALEG_SR_MESTRA ? e.Mestra.Taula : e.Usuari.Taula;
    if (!t) return false;
    int32_t i = CercaIndexCamp(t, -1, "ID_GEODES");
    return i >= 0 && DonaTipusCampBDXP(t, -1, (uint32_t)i) == 'C';
}

// A table that is loaded but has no records gives text 396 with its file name; one that is not
// loaded gives error 3 instead. Both files are named only when both were requested and both are
// loaded. Otherwise a requested master table decides the message: with both requested and only the
// user table loaded, error 3 names the m_ file.
void MostraSenseRegistres(uint32_t flags, bool mestra, bool usuari)
{
    const char *nom = CatalegSR[CATALEG_SR_GEODES].NomFitxer;
    const std::string cap = stb(0, 396, IDIOMA_ACTUAL);
    if ((flags & LLISTA_SR_MESTRA) && (flags & LLISTA_SR_USUARI) && mestra && usuari) {
        MostraMissatgeError(FormataText("%s m_%s %s u_%s", cap.c_str(), nom, stb(0, 1024, IDIOMA_ACTUAL), nom).c_str());
    } else if (!(flags & LLISTA_SR_MESTRA)) {
        if (!(flags & LLISTA_SR_USUARI)) MostraMissatgeError(cap.c_str());
        else if (usuari) MostraMissatgeError(FormataText("%s u_%s", cap.c_str(), nom).c_str());
        else MostraMissatgeErrorId(3, FormataText("u_%s", nom).c_str());
    } else if (mestra) {
        MostraMissatgeError(FormataText("%s m_%s", cap.c_str(), nom).c_str());
    } else {
        MostraMissatgeErrorId(3, FormataText("m_%s", nom).c_str());
    }
}

// Summarises one system into the next free item; true when it was listed.
bool AfegeixLlistesSr(LLISTA_SISTEMES_REFERENCIA *l, uint32_t capacitat, const char *id, const char *rel, uint32_t flags,
             uint32_t origen)
{
    if (l->n >= capacitat) return false;
    RESUM_SISTEMA_REFERENCIA *r = &l->Items[l->n];
    // Clearing the slot first makes Descripcio null, so the free on the failure path is valid
    // whether or not a description was allocated.
    memset(r, 0, sizeof *r);
    if (OmpleResumSistemaReferencia(r, id, rel, flags) != 0) {
        free(r->Descripcio);
        memset(r, 0, sizeof *r);
        return false;
    }
    r->Flags |= origen;
    // The count moves only after success, so a rejected system leaves no gap and the caller finds
    // the new item at n - 1.
    l->n++;
    return true;
}

// Every identifier of a Geodes table, in table order.
void AfegeixTaula(LLISTA_SISTEMES_REFERENCIA *l, uint32_t capacitat, int quina, uint32_t flags_resum,
                  bool comprova_repetits, uint32_t origen)
{
    if (!TeColumnaId(quina)) return;
    const uint32_t n = DonaNRegistresCatalegSR(CATALEG_SR_GEODES, quina);
    char id[MIDA_NOM_SR + 40];
    for (uint32_t i = 0; i < n; i++) {
        if (!LlegeixCampRegistreCatalegSR(id, sizeof id - 1, CATALEG_SR_GEODES, quina, i, "ID_GEODES") ||
            EsCadenaBuida(id))
            continue;
        // The search also covers items added earlier from this same table, so with the check on,
        // an identifier repeated inside the table is listed once; with it off, both records stay.
        if (comprova_repetits && CercaEnLlistaSistemes(l, id) >= 0) continue;
        AfegeixLlistesSr(l, capacitat, id, nullptr, flags_resum, origen);
    }
}

} // namespace

LLISTA_SISTEMES_REFERENCIA *CreaLlistaSistemesReferencia(uint32_t flags, const char *rel)
{
    ObreTaulesCatalegSR(CATALEG_SR_GEODES);
    ObreTaulesCatalegSR(CATALEG_SR_PRJ);
    const bool mestra = Carregada(TAULA_CATALEG_SR_MESTRA), usuari = Carregada(TAULA_CATALEG_SR_USUARI);
    const bool amb_rel = rel && rel[0];
    // An upper bound, with one place for each candidate: a layer file, the default flag, 3 user
    // records and 400 master records give 1 + 1 + 3 + 400 = 405. Skipped or rejected candidates
    // leave unused places at the end, and the list can come back with n = 0 rather than null.
    uint64_t capacitat = (amb_rel ? 1 : 0) + ((flags & LLISTA_SR_PER_DEFECTE) ? 1 : 0);
    if ((flags & LLISTA_SR_MESTRA) && mestra)
        capacitat += DonaNRegistresCatalegSR(CATALEG_SR_GEODES, TAULA_CATALEG_SR_MESTRA);
    if ((flags & LLISTA_SR_USUARI) && usuari)
        capacitat += DonaNRegistresCatalegSR(CATALEG_SR_GEODES, TAULA_CATALEG_SR_USUARI);
    if (capacitat == 0) {
        MostraSenseRegistres(flags, mestra, usuari);
        return nullptr;
    }
    auto *l = (LLISTA_SISTEMES_REFERENCIA *)calloc(1, sizeof(LLISTA_SISTEMES_REFERENCIA));
    if (l) l->Items = (RESUM_SISTEMA_REFERENCIA *)calloc((size_t)capacitat, sizeof(RESUM_SISTEMA_REFERENCIA));
    if (!l || !l->Items) {
        free(l);
        MostraErrorMancaMemoria();
        return nullptr;
    }
    const uint32_t cap = (uint32_t)capacitat;
    const bool repetits = (flags & LLISTA_SR_REPETITS) != 0;

    if ((flags & LLISTA_SR_PER_DEFECTE) && NomFitxerParametres) {
        char id[80], unitats[66];
        DonaSistemaReferenciaPerDefecte(id, unitats);
        if (!EsCadenaBuida(id)) {
            ConverteixAIdGeodes(id, sizeof id, nullptr, 0);
            // The layer's file is passed for the default system too, not only for the layer's own.
            if (AfegeixLlistesSr(l, cap, id, rel, flags, RESUM_SR_PER_DEFECTE)) {
                RESUM_SISTEMA_REFERENCIA *r = &l->Items[l->n - 1];
                // Units from the parameter file take precedence over those the summary found.
                if (!EsCadenaBuida(unitats)) CopiaCadenaAcotada(r->Unitats, unitats, sizeof r->Unitats);
                std::string d = FormataText(stb(0, 8049, IDIOMA_ACTUAL), "RefSystem") + ": " +
                                (r->Descripcio ? r->Descripcio : "");
                // The copy is made before the old description is released, so if memory runs out
                // the item keeps its plain description.
                char *nova = strdup(d.c_str());
                if (nova) {
                    free(r->Descripcio);
                    r->Descripcio = nova;
                }
            }
        }
    }
    if (amb_rel) {
        char id[80] = "";
        LlegeixCadenaINI(SECCIO_REL_SR_HORIZONTAL, kClauHoritzontal, "", id, sizeof id, rel);
        if (!EsCadenaBuida(id)) {
            // Conversion comes before the search so that an official name in the file is compared
            // in the same form as the identifiers already listed.
            ConverteixAIdGeodes(id, sizeof id, nullptr, 0);
            if (!((flags & LLISTA_SR_PER_DEFECTE) && !repetits && CercaEnLlistaSistemes(l, id) >= 0))
                AfegeixLlistesSr(l, cap, id, rel, flags, RESUM_SR_REL);
        }
    }
    // User records go in before master ones, so an identifier present in both keeps the user's
    // entry unless repeats are allowed. Checking is skipped when no earlier source was requested.
    if ((flags & LLISTA_SR_USUARI) && usuari)
        AfegeixTaula(l, cap, TAULA_CATALEG_SR_USUARI, flags & ~(uint32_t)LLISTA_SR_MESTRA,
                     !repetits && ((flags & LLISTA_SR_PER_DEFECTE) || amb_rel), RESUM_SR_USUARI);
    if ((flags & LLISTA_SR_MESTRA) && mestra)
        AfegeixTaula(l, cap, TAULA_CATALEG_SR_MESTRA, flags & ~(uint32_t)LLISTA_SR_USUARI,
                     !repetits && ((flags & (LLISTA_SR_PER_DEFECTE | LLISTA_SR_USUARI)) || amb_rel), RESUM_SR_MESTRA);
    return l;
}

void AlliberaLlistaSistemesReferencia(LLISTA_SISTEMES_REFERENCIA *llista)
{
    if (!llista) return;
    // Only the first n items own descriptions; the places beyond n are zeroed.
    for (uint32_t i = 0; i < llista->n; i++) free(llista->Items[i].Descripcio);
    free(llista->Items);
    free(llista);
}

int CercaEnLlistaSistemes(const LLISTA_SISTEMES_REFERENCIA *llista, const char *id)
{
    if (!llista || !id) return -1;
    for (uint32_t i = 0; i < llista->n; i++)
        if (lstrcmpiA(llista->Items[i].IdGeodes, id) == 0) return (int)i;
    return -1;
}

// The text returned still belongs to the list, so it must not be freed or used after the list is
// released or that item is filtered out.
const char *DonaDescripcioDeLlistaSistemes(const LLISTA_SISTEMES_REFERENCIA *llista, const char *id)
{
    int i = CercaEnLlistaSistemes(llista, id);
    if (i < 0 || !llista->Items[i].Descripcio) return "";
    return llista->Items[i].Descripcio;
}

int DeixaNomesSistemesEnGraus(LLISTA_SISTEMES_REFERENCIA *llista)
{
    if (!llista) return 1;
    uint32_t k = 0;
    for (uint32_t i = 0; i < llista->n; i++) {
        // "deg" in any case, and the units the unit tables hold equivalent to it ("°" among them).
        const char *u = llista->Items[i].Unitats;
        if (lstrcmpiA(u, "deg") == 0 || SonUnitatsEquivalents(u, "deg")) {
            // Compacts in place, and the description's ownership moves with the copied item. With
            // units deg, m, deg, item 1 is freed, item 2 moves to place 1 and n becomes 2.
            llista->Items[k++] = llista->Items[i];
        } else {
            free(llista->Items[i].Descripcio);
        }
    }
    // Clears the stale copies left past the kept items, whose description pointers would otherwise
    // duplicate those of moved items or point to freed memory.
    for (uint32_t i = k; i < llista->n; i++) memset(&llista->Items[i], 0, sizeof llista->Items[i]);
    llista->n = k;
    return k == 0 ? 1 : 0;
}

void OmpleControlAmbSistemes(HWND finestra, UINT missatge, const LLISTA_SISTEMES_REFERENCIA *llista)
{
    if (!llista) return;
    for (uint32_t i = 0; i < llista->n; i++) {
        char text[256];
        CopiaCadenaAcotada(text, llista->Items[i].Descripcio ? llista->Items[i].Descripcio : "", sizeof text);
        // SendMessageA returns only after the message is processed, so the local buffer stays
        // valid throughout; a posted message would outlive it.
        SendMessageA(finestra, missatge, 0, (LPARAM)text);
    }
}

void LlegeixSistemaReferenciaPerDefecte(const char *fitxer, PARAMETRES_APLICACIO *p)
{
    if (!p) return;
    if (!fitxer) fitxer = NomFitxerParametres;
    if (fitxer) LlegeixCadenaINI(kMetrica, "RefSystem", "plane", p->RefSystem, sizeof p->RefSystem, fitxer);
    else CopiaCadenaAcotada(p->RefSystem, "plane", sizeof p->RefSystem);
    char unitats[66] = "";
    if (fitxer) LlegeixCadenaINI(kMetrica, "RefUnits", "", unitats, sizeof unitats, fitxer);
    if (EsCadenaBuida(unitats)) {
        // RefSystem must already be filled here, because the fallback units are looked up from it.
        const char *del_sistema = DonaUnitatsSistemaReferenciaEstatic(p->RefSystem, nullptr);
        CopiaCadenaAcotada(p->RefUnits, del_sistema && !EsCadenaBuida(del_sistema) ? del_sistema : "pixels",
                           sizeof p->RefUnits);
    } else {
        CopiaCadenaAcotada(p->RefUnits, unitats, sizeof p->RefUnits);
    }
    if (fitxer) LlegeixConversorsUnitats(fitxer, p);
}

// Either pointer may be null to skip that value. The defaults differ from those of
// LlegeixSistemaReferenciaPerDefecte: with neither key in the file this gives "UTM-31N-ETRS89" and
// "m", while that one starts from "plane".
void DonaSistemaReferenciaPerDefecte(char *id, char *unitats)
{
    if (NomFitxerParametres) {
        if (id) LlegeixCadenaINI(kMetrica, "RefSystem", "UTM-31N-ETRS89", id, 80, NomFitxerParametres);
        if (unitats) LlegeixCadenaINI(kMetrica, "RefUnits", "m", unitats, 66, NomFitxerParametres);
        return;
    }
    if (id) CopiaCadenaAcotada(id, "UTM-31N-ETRS89", 80);
    if (unitats) CopiaCadenaAcotada(unitats, "m", 66);
}
