// Reading a layer's tables from its REL (module "L_REL_qx").
#include "rel/L_REL_qx.h"
#include "general/textcomu.h"
#include "rel/exprcamp.h"

#include <cassert>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "dbf/relcomu.h"
#include "general/camins.h"
#include "general/datfitx.h"
#include "general/ini.h"
#include "general/initip.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "odbc/odbc_c.h"
#include "odbc/odbc_rel.h"
#include "odbc/odbc_taula.h"
#include "rel/BDGneric.h"
#include "rel/BDGneric_rel.h"
#include "rel/bdsenserel.h"
#include "rel/dialegsrel.h"
#include "rel/origen_bd_espacial.h"
#include "rel/geotopo.h"
#include "rel/taulesassoc.h"
#include "rel/versrel.h"

using namespace relcomu;

namespace {

// The tables being read, from the main table down to the one read now: a table met again is a loop. Each
// is held by its folded key and as it is shown ("file [section]").
std::vector<std::pair<std::string, std::string>> g_taules_en_lectura;

// Message number of the loop report. Its one argument is the chain of tables joined with " -> ",
// which ends in the table that closes the loop.
constexpr int kBucleTaules = 9443;

// Works on its own copy of the text, one byte at a time. The cast matters: toupper is undefined
// for a negative char, which is what an accented byte is where char is signed.
std::string Majuscules(std::string s)
{
    for (char &c : s) c = char(toupper((unsigned char)c));
    return s;
}

// Enters a table into the chain, or reports the loop (with the tables that make it) or the depth and gives
// false.
bool EntraTaula(const char *rel, const char *seccio)
{
    // Both parts are folded so that the same table written in another case gives the same key. The
    // '|' cannot occur in a Windows file name, so the path and the section cannot run into each
    // other. A null REL or section counts as empty text.
    std::string clau = Majuscules(std::string(rel ? rel : "")) + "|" + Majuscules(seccio ? seccio : "");
    std::string vista = std::string(rel ? rel : "") + " [" + (seccio ? seccio : "") + "]";
    // The size of the chain stands for "not found"; the loop stops at the first entry with this
    // key, since its condition needs primer to still hold that value.
    size_t primer = g_taules_en_lectura.size();
    for (size_t i = 0; i < g_taules_en_lectura.size() && primer == g_taules_en_lectura.size(); i++)
        if (g_taules_en_lectura[i].first == clau) primer = i;
    const bool bucle = primer < g_taules_en_lectura.size();
    // The depth test comes before the entry is added, so the chain holds at most
    // MAX_NIVELLS_TAULES_REL tables. A loop takes precedence over depth in the message.
    if (bucle || g_taules_en_lectura.size() >= MAX_NIVELLS_TAULES_REL) {
        std::string m = FormataMissatge(128, rel ? rel : "") + "\n[" + (seccio ? seccio : "") + "]";
        if (!bucle) m += FormataText(" (> %d)", MAX_NIVELLS_TAULES_REL);
        else {
            std::string cadena;
            for (size_t i = primer; i < g_taules_en_lectura.size(); i++) cadena += g_taules_en_lectura[i].second + " -> ";
            // Only the tables inside the loop are shown. With X, A, B in the chain and A met
            // again, primer is 1 and the text reads "A -> B -> A"; X led there but is no part of
            // it.
            m += "\n" + FormataMissatge(kBucleTaules, (cadena + vista).c_str());
        }
        m += '\n';
        m += Text(494);
        MostraMissatgeError(m.c_str());
        return false;
    }
    // A table is added only on the way to returning true, so one refused leaves the chain as it
    // was and must not be popped.
    g_taules_en_lectura.emplace_back(clau, vista);
    return true;
}

// Takes the last table off the chain when the reading function returns, by whichever path. Create
// it only after EntraTaula has given true: otherwise it would remove the entry of the table that
// is still being read above.
struct SortidaTaula {
    ~SortidaTaula() { g_taules_en_lectura.pop_back(); }
};

bool EsTaulaPrincipal(const char *s) { return _stricmp(s, SECCIO_TAULA_PRINCIPAL) == 0; }
bool EsTaulaBandes(const char *s) { return _stricmp(s, SECCIO_ATTRIBUTE_DATA) == 0; }

// Version as Vers * 100 + SubVers, for the tests "below 4.1" and "below 4.2".
unsigned VersioREL(const char *rel) { return DonaVersREL(rel) * 100 + DonaSubVersREL(rel); }

// Empty text without a handle or a descriptor, so messages can be built from a table that was not
// opened.
std::string TextConnexio(const BD_TAULA *bd) { return bd && bd->descriptor ? DonaTextConnexioBD(bd) : ""; }

// A new record's units are "?" (unknown): the table's own units may still set them.
bool UnitatsPendents(const char *u) { return !u[0] || strcmp(u, "?") == 0; }

} // namespace

// The key suffix of a language slot. Null means the slot has no key and must be skipped; "" means
// the key is written without suffix, which only slot 0 can have. The texts are literals, so nobody
// frees them.
const char *DonaSufixIdiomaREL(const METADADES_CAPA *md, int slot, int flags)
{
    if (slot < 0 || slot >= N_IDIOMES_MD) return nullptr;
    // Without a metadata record no languages are known: slot 0 alone is read, as "_cat" when the
    // flag asks for a suffix there too, and the other slots are skipped.
    if (!md) return slot == 0 ? (flags & LLEGEIX_REL_SUFIX_PRIMERA_LLENGUA ? "_cat" : "") : nullptr;
    const char *codi = md->metadades.idiomes.idioma[slot].codi;
    // A slot without a language code gives null, except slot 0 when it needs no suffix: its keys
    // are plain whatever its language is, so it can be read even with the code blank.
    if (EsTextBlanc(codi)) return slot == 0 && !(flags & LLEGEIX_REL_SUFIX_PRIMERA_LLENGUA) ? "" : nullptr;
    if (slot == 0 && !(flags & LLEGEIX_REL_SUFIX_PRIMERA_LLENGUA)) return "";
    // Codes are compared without regard to case, and one outside the three named here shares
    // "_alt". So "SPA" in slot 1 gives "_spa" and "fra" gives "_alt"; two slots with such other
    // codes read the same keys.
    std::string c = RetallaBlancsISaltsFinals(codi);
    if (_stricmp(c.c_str(), "cat") == 0) return "_cat";
    if (_stricmp(c.c_str(), "spa") == 0) return "_spa";
    if (_stricmp(c.c_str(), "eng") == 0) return "_eng";
    return "_alt";
}

// Works out the suffix of each text slot first and hands the whole set to the separator reader.
// Entries can be null for slots without a language. LlegeixCampDeREL takes a non-zero result as a
// failure.
int LlegeixSeparadorsCampDeREL(const char *seccio, const char *rel, const METADADES_CAPA *md,
                               TEXT_4_LLENGUES *separadors, int flags)
{
    const char *sufixos[N_LLENGUES_TEXT];
    for (int l = 0; l < N_LLENGUES_TEXT; l++) sufixos[l] = DonaSufixIdiomaREL(md, l, flags);
    return LlegeixSeparadorsCampAmbSufixos(seccio, rel, sufixos, separadors);
}

// Reads a list whose names are in one comma-separated key. With IndexsJoinTaula=1,2 and
// JoinTaula_1=RIUS, the first element keeps "1" as name and "RIUS" as value, and the callback
// reads section TAULA_RIUS into it. The caller owns the array and what its elements hold; n counts
// only the elements kept, and null means none.
void *LlegeixLlistaIndexadaDeREL(const char *seccio, const char *clau_index, const char *prefix_clau,
                                 const char *rel, uint32_t *n, void **llista, size_t mida, ptrdiff_t offset_nom,
                                 ptrdiff_t offset_valor, void *pare, uint8_t tipus_pare, METADADES_CAPA *md,
                                 int flags, const char *prefix_seccio, FUNCIO_ELEMENT_LLISTA_REL funcio)
{
    *n = 0;
    *llista = nullptr;
    std::string index = Valor(rel, seccio, clau_index);
    std::vector<std::string> noms;
    for (size_t p = 0; p <= index.size();) {
        size_t q = index.find(',', p);
        // The last name has no comma after it, so its end is the end of the text. Without this, q
        // + 1 would wrap from npos to 0 and the loop would start again for ever.
        if (q == std::string::npos) q = index.size();
        std::string nom = RetallaBlancsISaltsFinals(index.substr(p, q - p));
        // Empty names are dropped, so "a,,b," gives just a and b, and an empty or absent index key
        // gives no names at all.
        if (!nom.empty()) noms.push_back(nom);
        p = q + 1;
    }
    if (noms.empty()) return nullptr;
    // Room for every listed name. Elements are packed by k, so those left out only leave unused
    // room at the end.
    char *v = (char *)calloc(noms.size(), mida);
    if (!v) {
        MostraMissatgeErrorId(264);
        return nullptr;
    }
    uint32_t k = 0;
    for (const std::string &nom : noms) {
        std::string clau = std::string(prefix_clau) + nom;
        // A name listed in the index without its own key is reported and skipped; the rest of the
        // list is still read.
        if (!HiHaClauINI(seccio, clau.c_str(), rel)) {
            MostraMissatgeErrorId(397, clau.c_str(), seccio, rel);
            continue;
        }
        std::string valor = ValorRetallat(rel, seccio, clau.c_str());
        char *element = v + size_t(k) * mida;
        // The slot may have been used by an element that was then refused, because k did not
        // advance. Clearing it keeps the leavings of that one out of the next.
        memset(element, 0, mida);
        char *copia_nom = strdup(nom.c_str()), *copia_valor = strdup(valor.c_str());
        if (!copia_nom || !copia_valor) {
            free(copia_nom);
            free(copia_valor);
            MostraMissatgeErrorId(264);
            continue;
        }
        // A negative offset says the element has no member for that text; the copy is then freed
        // at once instead of being stored.
        char **pn = offset_nom >= 0 ? (char **)(element + offset_nom) : nullptr;
        char **pv = offset_valor >= 0 ? (char **)(element + offset_valor) : nullptr;
        if (pn) *pn = copia_nom;
        else free(copia_nom);
        if (pv) *pv = copia_valor;
        else free(copia_valor);
        std::string seccio_element = std::string(prefix_seccio) + valor;
        // The name and value are already in the element when the callback runs, so it can use
        // them. Without a callback every element is kept.
        if (funcio && !funcio(seccio_element.c_str(), element, pare, tipus_pare, rel, md, flags)) {
            // The callback released what it made; the names are freed here when still held.
            if (pn) {
                free(*pn);
                *pn = nullptr;
            }
            if (pv) {
                free(*pv);
                *pv = nullptr;
            }
            continue;
        }
        k++;
    }
    // With nothing kept the array goes, and *n and *llista stay at the 0 and null set on entry: a
    // list that is given back has at least one element.
    if (k == 0) {
        free(v);
        return nullptr;
    }
    *n = k;
    *llista = v;
    return v;
}

namespace {

// Fits the table reader to the callback of the list reader. This is where the reading of tables
// recurses: a field's join table can have fields with join tables of their own, and the chain in
// EntraTaula is what stops it. The tolerant flag lets a join table without AssociatRel be read.
int LlegeixTaulaAssociadaDeREL(const char *seccio, void *element, void *pare, uint8_t tipus_pare, const char *rel,
                               METADADES_CAPA *md, int flags)
{
    return LlegeixTaulaDeREL(seccio, (BD_TAULA *)element, pare, tipus_pare, rel, md, flags | LLEGEIX_REL_TOLERANT);
}

// "1" or "0" keys read as integers within a range, with the integer reader's messages.
int32_t Enter(const char *rel, const char *seccio, const char *clau, int32_t minim, int32_t maxim, int32_t defecte)
{
    // An absent key gives the default in silence; the range reader, with its messages, sees only
    // keys that are written.
    if (!HiHaClauINI(seccio, clau, rel)) return defecte;
    return LlegeixEnterRangINI(rel, seccio, clau, minim, maxim, defecte);
}

// The join tables of a field section, attached to the field (a DBF field or an ODBC column): while they
// are read the field's kind byte is 3, and it goes back to the value read when none was attached.
void LlegeixTaulesJoinDeREL(const char *seccio, void *camp, uint8_t tipus, uint8_t *visible, const char *rel,
                            METADADES_CAPA *md, int flags)
{
    if (!HiHaClauINI(seccio, "IndexsJoinTaula", rel)) return;
    // Kept because the reads below can change the byte as well: a join table that fails sets its
    // parent field to CAMP_VISIBLE. Without this copy a hidden field would come out visible.
    uint8_t llegit = *visible;
    *visible = CAMP_AMB_TAULES_ASSOCIADES;
    uint32_t n = 0;
    void *v = nullptr;
    LlegeixLlistaIndexadaDeREL(seccio, "IndexsJoinTaula", "JoinTaula_", rel, &n, &v, sizeof(BD_TAULA),
                               offsetof(BD_TAULA, alies_join), offsetof(BD_TAULA, alies), camp, tipus, md,
                               flags | LLEGEIX_REL_TOLERANT, "TAULA_", LlegeixTaulaAssociadaDeREL);
    BD_TAULA *taules = (BD_TAULA *)v;
    *visible = llegit;
    uint32_t afegides = 0;
    for (uint32_t k = 0; k < n; k++) {
        // The relational field is asked for only of DBF and ODBC tables; another kind, such as a
        // band table, is attached with 0.
        uint32_t r = taules[k].TipusBD == BD_DBF || taules[k].TipusBD == BD_ODBC ? DonaCampRelacionalBD(&taules[k]) : 0;
        if (AfegeixTaulaAssociadaCamp(&taules[k], r, tipus == BD_DBF ? (CAMP_BDXP *)camp : nullptr,
                                      tipus == BD_ODBC ? camp : nullptr, nullptr) == 0) {
            afegides++;
        } else {
            // A table that could not be attached still belongs to this function, so its contents
            // are released here.
            AlliberaBD(&taules[k]);
        }
    }
    // Only the array goes. The contents of the attached tables are not released, as they now serve
    // the field.
    free(taules);
    *visible = afegides ? CAMP_AMB_TAULES_ASSOCIADES : llegit;
}

// An ODBC column's section is read with the keys of a DBF field: into a one-field DBF mirror of the column
// (name, DBF type of its SQL type, width, documentation), whose values are then carried back.
void MirallDeCampODBC(const CAMP_ODBC &o, CAMP_BDXP &c)
{
    // Fixed-size members are cut to fit and null texts become empty, so the mirror can be read by
    // the DBF code without null checks. The units are copied by size here and in
    // PortaMirallACampODBC, which needs both arrays to be of the same size.
    snprintf(c.NomCamp, sizeof c.NomCamp, "%s", o.NomCamp ? o.NomCamp : "");
    c.tipus = TipusDBFDeTipusSQL(&o);
    c.BytesPerCamp = DonaAmpladaCampODBC(&o);
    for (int l = 0; l < N_DESCRIPCIONS_CAMP && l < N_LLENGUES_TEXT; l++)
        snprintf(c.DescripcioCamp[l], MIDA_DESCRIPCIO_CAMP_BDXP, "%s", o.descripcio.text[l] ? o.descripcio.text[l] : "");
    c.TractamentVariable = o.TractamentVariable;
    memcpy(c.unitats, o.unitats, sizeof c.unitats);
    c.MostrarUnitats = o.MostrarUnitats;
    c.TipusCampGeoTopo = o.TipusCampGeoTopo;
}

// Carries the values read into the mirror back to the column. Pointers are moved, not copied, and
// are cleared in the mirror because LlegeixCampODBCDeREL destroys it right after. 0 means memory
// ran out; texts carried before that stay in the column.
int PortaMirallACampODBC(CAMP_BDXP &c, CAMP_ODBC &o)
{
    for (int l = 0; l < N_DESCRIPCIONS_CAMP && l < N_LLENGUES_TEXT; l++) {
        if (o.descripcio.text[l] && strcmp(o.descripcio.text[l], c.DescripcioCamp[l]) == 0) continue;
        // The copy is made before the old text is freed, so a failure leaves the column with its
        // former description rather than a dangling pointer.
        char *d = strdup(c.DescripcioCamp[l]);
        if (!d) {
            MostraMissatgeErrorId(264);
            return 0;
        }
        free(o.descripcio.text[l]);
        o.descripcio.text[l] = d;
    }
    // A null link means the REL gave none, or gave an empty one: the column then keeps the
    // definition it had.
    if (c.DefinicioURL) {
        free(o.DefinicioURL);
        o.DefinicioURL = c.DefinicioURL;
        c.DefinicioURL = nullptr;
    }
    AlliberaText4Llengues(&o.separador);
    o.separador = c.separador;
    c.separador = {};
    // A column that takes no part in a row stays hidden.
    o.visible = o.visible || c.tipus == 'C' || c.tipus == 'N' || c.tipus == 'D' || c.tipus == 'L' ? c.visible : 0;
    o.simbolitzable = c.simbolitzable;
    o.CampDescHipervincle = c.CampDescHipervincle;
    o.hipervincle = c.EsHipervincle;
    o.ContingutIncrustat = c.EsContingutIncrustat;
    o.expressio = c.EsExpressio;
    o.TractamentVariable = c.TractamentVariable;
    memcpy(o.unitats, c.unitats, sizeof o.unitats);
    o.MostrarUnitats = c.MostrarUnitats;
    o.AmpleDesitjat = c.AmpleDesitjat;
    o.AmpleDesitjatOriginal = c.AmpleDesitjatOriginal;
    o.TipusCampGeoTopo = c.TipusCampGeoTopo;
    return 1;
}

int LlegeixCampODBCDeREL(const char *seccio, CAMP_ODBC *o, const char *rel, METADADES_CAPA *md, int flags)
{
    BDXP *m = ReservaBDXP(1);
    if (!m) return 0;
    MirallDeCampODBC(*o, m->Camp[0]);
    // Join tables are held back here, since they would be attached to the mirror and not to the
    // column. They are read below, once the column has its final visible byte, which
    // LlegeixTaulesJoinDeREL saves and restores.
    int resultat = LlegeixCampDeREL(seccio, &m->Camp[0], BD_DBF, rel, md, flags | LLEGEIX_REL_SENSE_ASSOCIADES);
    if (resultat) resultat = PortaMirallACampODBC(m->Camp[0], *o);
    DestrueixBDXP(m);
    if (resultat && !(flags & LLEGEIX_REL_SENSE_ASSOCIADES))
        LlegeixTaulesJoinDeREL(seccio, o, BD_ODBC, &o->visible, rel, md, flags);
    return resultat;
}

} // namespace

// Reads one field's section over the values the field already has. Band tables have no field
// sections, so they are done at once. An ODBC column comes back into this function through its
// mirror, this time as BD_DBF, which ends the recursion. 0 is kept for lack of memory, separators
// that fail and unknown table kinds; a wrong value is reported and replaced instead.
int LlegeixCampDeREL(const char *seccio, void *registre, uint8_t tipus_taula, const char *rel, METADADES_CAPA *md,
                     int flags)
{
    if (tipus_taula == BD_BANDES) return 1;
    if (tipus_taula == BD_ODBC) return LlegeixCampODBCDeREL(seccio, (CAMP_ODBC *)registre, rel, md, flags);
    if (tipus_taula != BD_DBF) return 0;
    CAMP_BDXP *c = (CAMP_BDXP *)registre;
    // The separators are read afresh, so the old ones are released first, or they would be lost.
    AlliberaText4Llengues(&c->separador);
    if (LlegeixSeparadorsCampDeREL(seccio, rel, md, &c->separador, flags)) return 0;
    for (int l = 0; l < N_DESCRIPCIONS_CAMP; l++) {
        const char *sufix = DonaSufixIdiomaREL(md, l, flags);
        // A slot without a language, or without its key in the REL, keeps the description it had,
        // for example the one from the table itself. A key that is present but empty clears it.
        if (!sufix) continue;
        std::string clau = std::string("descriptor") + sufix;
        if (!HiHaClauINI(seccio, clau.c_str(), rel)) continue;
        std::string d = Valor(rel, seccio, clau.c_str());
        if (d.size() > 511) d.resize(511);
        snprintf(c->DescripcioCamp[l], MIDA_DESCRIPCIO_CAMP_BDXP, "%s", d.c_str());
    }
    if (HiHaClauINI(seccio, "URIDef", rel)) {
        std::string u = Valor(rel, seccio, "URIDef");
        // An empty URIDef gives a null copy with no error and so removes the definition. The old
        // one is freed only after the copy has been made.
        char *copia = u.empty() ? nullptr : strdup(u.c_str());
        if (!u.empty() && !copia) {
            MostraMissatgeErrorId(264);
            return 0;
        }
        free(c->DefinicioURL);
        c->DefinicioURL = copia;
    }
    int32_t visible = Enter(rel, seccio, "visible", 0, 2, 1);
    // The REL writes 0, 1 or 2, but 2 is held as CAMP_VISIBLE_4. 0 and 1 are stored as they stand.
    c->visible = uint8_t(visible == 2 ? CAMP_VISIBLE_4 : visible);
    c->simbolitzable = uint8_t(Enter(rel, seccio, "simbolitzable", 0, 1, 1));
    // The treatment must be known before the link and unit keys below, which are accepted or
    // refused by it.
    LlegeixTractamentVariable(seccio, "TractamentVariable", rel, uint8_t(TractamentVariablePerDefecte(c->tipus)),
                              &c->TractamentVariable);
    unsigned versio = VersioREL(rel);
    // Strict from version 5.0 on, or in version 4 when SubVersMetaDades is above 1. In 4.3, versio
    // is 403: the first test fails, 403 / 100 is 4, and SubVersMetaDades decides.
    bool estricte = versio > 499 || (versio / 100 == 4 && LlegeixUnsignedINI("VERSIO", "SubVersMetaDades", 0, rel) > 1);
    // A field that may be a link: character, and categorical where the REL's version asks for it.
    auto PotSerEnllac = [&](bool nomes_categoric) {
        if (c->tipus != 'C') return false;
        if (nomes_categoric && c->TractamentVariable != TRACTAMENT_VARIABLE_CATEGORIC) return false;
        return true;
    };
    // Below 4.2 a character field is a link unless the REL says otherwise. 4.1 gives 401 and a
    // default of 1; 4.2 gives 402 and a default of 0.
    int32_t defecte_enllac = c->tipus == 'C' && versio < 402 ? 1 : 0;
    c->EsHipervincle = uint32_t(Enter(rel, seccio, "EsHipervincle", 0, 1, defecte_enllac));
    if (c->EsHipervincle && !PotSerEnllac(estricte)) {
        // Only a link that the REL asks for is reported. The default of 1 can also fail the test,
        // for a field that is not categorical under the strict rule, and is then dropped in
        // silence.
        if (HiHaClauINI(seccio, "EsHipervincle", rel)) MostraMissatgeErrorId(456, "EsHipervincle", seccio, rel);
        c->EsHipervincle = 0;
    }
    if (HiHaClauINI(seccio, "CampDescHipervincle", rel)) {
        unsigned long long j;
        // Only the range of the number is checked, because the table is not known here. The
        // callers compare it with the number of fields after the read: LlegeixCampsTaula and
        // LlegeixCampsODBCDeREL.
        if (LlegeixNatural(Valor(rel, seccio, "CampDescHipervincle"), &j) && j < 0x7FFFFFFFull)
            c->CampDescHipervincle = int32_t(j);
        else MostraMissatgeErrorId(456, "CampDescHipervincle", seccio, rel);
    }
    c->EsContingutIncrustat = uint32_t(Enter(rel, seccio, "EsContingutIncrustat", 0, 1, 0));
    // Embedded content needs a categorical character field in every version. As its default is 0,
    // it can only come from a written key, so the message needs no test for the key.
    if (c->EsContingutIncrustat && !PotSerEnllac(true)) {
        MostraMissatgeErrorId(456, "EsContingutIncrustat", seccio, rel);
        c->EsContingutIncrustat = 0;
    }
    c->EsExpressio = uint32_t(Enter(rel, seccio, "EsExpressio", 0, 1, 0));
    if (c->EsExpressio && c->tipus != 'C') {
        MostraMissatgeErrorId(456, "EsExpressio", seccio, rel);
        c->EsExpressio = 0;
    }
    // Only quantitative fields, by TRACTAMENT_VARIABLE_QC, carry units; others are emptied even if
    // the REL has the key. An absent key gives "?", which is not empty, so MostrarUnitats then
    // defaults to 1.
    if (c->TractamentVariable == TRACTAMENT_VARIABLE_QC) {
        std::string u = Valor(rel, seccio, "unitats", "?");
        snprintf(c->unitats, sizeof c->unitats, "%s", u.c_str());
    } else {
        c->unitats[0] = 0;
    }
    c->MostrarUnitats = uint8_t(Enter(rel, seccio, "MostrarUnitats", 0, 1, c->unitats[0] ? 1 : 0));
    // The width worked out from the field is set first and stays when the REL gives none (-1). A
    // written width of 0 to 255 replaces it, and only then does AmpleDesitjatOriginal change. The
    // range is what makes the casts to a byte exact.
    c->AmpleDesitjat = CalculaAmpladaVisualitzacioCamp(c);
    int32_t ample = Enter(rel, seccio, "AmpleVisualitzacio", -1, 255, -1);
    if (ample >= 0) {
        c->AmpleDesitjat = uint8_t(ample);
        c->AmpleDesitjatOriginal = uint8_t(ample);
    }
    if (!(flags & LLEGEIX_REL_SENSE_ASSOCIADES)) LlegeixTaulesJoinDeREL(seccio, c, BD_DBF, &c->visible, rel, md, flags);
    // Quality sections wait for the metadata sections that read them.
    return 1;
}

// Builds a DBF descriptor with no DBF to read: each section [<main table>:<field>] is one field,
// in the order of the section list. Wrong values are reported and replaced by defaults, so only
// lack of memory gives null. The caller owns the result and sets its file name.
BDXP *LlegeixTaulaDescritaAlREL(const char *rel)
{
    uint32_t n = 0;
    char **seccions = DonaLlistaSeccionsAmbPrefix(rel, &n, SECCIO_TAULA_PRINCIPAL ":", 1);
    // Names with a further ':' belong to sub-sections of a field and are not fields themselves.
    // Names beyond MAX_CAMPS_TAULA_REL are left out.
    std::vector<std::string> noms;
    for (uint32_t i = 0; i < n; i++)
        if (seccions[i] && !strchr(seccions[i], ':') && noms.size() < MAX_CAMPS_TAULA_REL) noms.push_back(seccions[i]);
    if (seccions) AlliberaLlistaCadenes(seccions, n);
    BDXP *b = ReservaBDXP(uint32_t(noms.size()));
    if (!b) return nullptr;
    // Starts at 1 because the first byte of a DBF record is its deletion mark. It is 64 bits wide
    // so that the sum can be tested before it is cut to 32.
    uint64_t acumulat = 1;
    for (uint32_t i = 0; i < noms.size(); i++) {
        CAMP_BDXP *c = &b->Camp[i];
        std::string seccio = std::string(SECCIO_TAULA_PRINCIPAL ":") + noms[i];
        snprintf(c->NomCamp, sizeof c->NomCamp, "%s", noms[i].substr(0, MAX_LONG_NOM_CAMP).c_str());
        std::string tipus = Valor(rel, seccio.c_str(), "Tipus", "C");
        // Stays 0 when the type is not one of the letters, which gives a field of width 0. An
        // absent key counts as "C"; a blank value gives no message, any other wrong one does.
        c->tipus = 0;
        if (tipus.size() == 1 && strchr("CNDLMGB", tipus[0])) {
            c->tipus = tipus[0];
        } else if (!EsTextBlanc(tipus)) {
            MostraMissatgeError((FormataMissatge(398, tipus.c_str(), "Tipus", seccio.c_str(), rel) + " " + Text(528)).c_str());
        }
        uint64_t amplada = 0;
        uint8_t decimals = 0;
        switch (c->tipus) {
        case 'C': case 'N': {
            // Default and largest widths: 254 and 4294967294 for text, 21 and 21 for numbers.
            // "Mida=30" on an N field is refused and leaves 21; "Mida=0" is refused for both
            // types.
            uint64_t defecte = c->tipus == 'C' ? 254 : 21, limit = c->tipus == 'C' ? 4294967294ull : 21;
            amplada = defecte;
            std::string mida = Valor(rel, seccio.c_str(), "Mida");
            unsigned long long m;
            if (!EsTextBlanc(mida)) {
                if (LlegeixNatural(mida, &m) && m <= limit && m > 0) amplada = m;
                else MostraMissatgeError((FormataMissatge(398, mida.c_str(), "Mida", seccio.c_str(), rel) + " " + Text(528)).c_str());
            }
            // The record must stay addressable: a width that would overflow it is refused like a wrong one.
            if (acumulat + amplada > 0xFFFFFFFFull) {
                MostraMissatgeError((FormataMissatge(398, mida.c_str(), "Mida", seccio.c_str(), rel) + " " + Text(528)).c_str());
                amplada = defecte;
            }
            if (c->tipus == 'N') {
                std::string d = Valor(rel, seccio.c_str(), "Decimals");
                unsigned long long dd;
                if (!EsTextBlanc(d)) {
                    // The decimals must be fewer than the width, which is at most 21 here, so the
                    // value fits the byte. A refused value leaves 0.
                    if (LlegeixNatural(d, &dd) && dd < amplada) decimals = uint8_t(dd);
                    else MostraMissatgeError((FormataMissatge(398, d.c_str(), "Decimals", seccio.c_str(), rel) + " " + Text(528)).c_str());
                }
            }
            break;
        }
        // These types have the fixed widths of the DBF format, so Mida is not read for them. In M,
        // G and B the ten bytes hold a block number in the memo file, not the content.
        case 'D': amplada = 8; break;
        case 'L': amplada = 1; break;
        case 'M': case 'G': case 'B': amplada = 10; break;
        default: amplada = 0; break;
        }
        c->BytesPerCamp = uint32_t(amplada);
        c->decimals = decimals;
        // The offset is the sum of the widths before this field. A text of 10 and a number of 5
        // start at 1 and 11, and the record ends up 16 bytes long.
        c->BytesAcumulats = uint32_t(acumulat);
        acumulat += amplada;
        c->visible = CAMP_VISIBLE;
        c->simbolitzable = 1;
        c->TractamentVariable = uint8_t(TractamentVariablePerDefecte(c->tipus));
        if (c->TractamentVariable == TRACTAMENT_VARIABLE_QC) strcpy(c->unitats, "?");
        InicialitzaEstadistics(&c->estadistics);
    }
    b->BytesPerRegistre = uint32_t(acumulat);
    // The number of fields, one past the last index, stands for "no field" in IdGrafic and
    // CampRelacional, while IdEntitat uses -1. Tests for a missing role must follow the same
    // convention.
    b->IdGrafic = b->ncamps;
    b->IdEntitat = -1;
    b->CampRelacional = b->ncamps;
    b->CampQueTeFitxerObert = -1;
    return b;
}

// Sets the graphic identifier by field name; it has to be a numeric field. On failure the role is
// set to "none", the message is shown here and -1 is returned, so a tolerant caller can go on with
// a consistent table but cannot keep the message from showing.
int AssignaCampIdGraficDeREL(const char *nom, const char *rel, BD_TAULA *bd)
{
    if (bd && bd->TipusBD == BD_ODBC && bd->descriptor) {
        // For an ODBC table the roles live in the description of the first query, so consultes
        // must have at least one entry.
        TAULA_ODBC *t = ((BDODBC *)bd->descriptor)->consultes[0].descripcio;
        int32_t g = nom ? CercaIndexCampODBC(t, nom) : -1;
        if (g >= 0 && g < t->ncamps && DonaTipusDBFCampODBC(t, g) == 'N') {
            t->IdGrafic = g;
            t->camp[g].TipusCampGeoTopo = 1;
            return 0;
        }
        t->IdGrafic = t->ncamps;
        MostraMissatgeError((FormataMissatge(128, rel) + Text(359)).c_str());
        return -1;
    }
    BDXP *b = DonaBDXPDeBD(bd);
    if (!b) {
        MostraNoDisponibleEncara("AssignaCampIdGraficDeREL");
        return -1;
    }
    int32_t i = CercaIndexCamp(b, -1, nom);
    if (i >= 0 && uint32_t(i) < b->ncamps && b->Camp[i].tipus == 'N') {
        b->IdGrafic = uint32_t(i);
        b->Camp[i].TipusCampGeoTopo = 1;
        return 0;
    }
    b->IdGrafic = b->ncamps;
    MostraMissatgeError((FormataMissatge(128, rel) + Text(359)).c_str());
    return -1;
}

// Sets the entity field by name, of whatever type. Unlike the graphic identifier, a name that is
// not found is no error shown here: the caller gets 1 and reports it.
int AssignaCampIdEntitatDeREL(const char *nom, BD_TAULA *bd)
{
    if (bd && bd->TipusBD == BD_ODBC && bd->descriptor) {
        TAULA_ODBC *t = ((BDODBC *)bd->descriptor)->consultes[0].descripcio;
        int32_t e = nom ? CercaIndexCampODBC(t, nom) : -1;
        // "No entity" is INT32_MAX in an ODBC table but -1 in a DBF one.
        t->IdEntitat = e >= 0 && e < t->ncamps ? e : INT32_MAX;
        return e >= 0 && e < t->ncamps ? 0 : 1;
    }
    BDXP *b = DonaBDXPDeBD(bd);
    if (!b) {
        MostraNoDisponibleEncara("AssignaCampIdEntitatDeREL");
        return 1;
    }
    int32_t i = CercaIndexCamp(b, -1, nom);
    if (i >= 0 && uint32_t(i) < b->ncamps) {
        b->IdEntitat = i;
        return 0;
    }
    b->IdEntitat = -1;
    return 1;
}

// The common end of a table read: shows the pending message, frees the buffer and, when the read
// failed, undoes what it left in the parent field and in the handle. The result is handed back
// unchanged so that callers can return it directly.
int AcabaLecturaTaulaDeREL(int resultat, void *buffer, const char *missatge, uint8_t *visible_pare, BD_TAULA *bd,
                           int alies_fets_aqui)
{
    if (missatge && *missatge) MostraMissatgeError(missatge);
    free(buffer);
    if (!resultat) {
        // The parent may have been marked as a field with associated tables while this one was
        // read; after a failure it has to be an ordinary visible field again.
        if (visible_pare) *visible_pare = CAMP_VISIBLE;
        if (bd) {
            // With a descriptor the whole handle is released. Without one only aliases set by this
            // read are freed: those of a join table came from the list reader, which frees them
            // itself when the callback gives 0.
            if (bd->descriptor) {
                AlliberaBD(bd);
            } else if (alies_fets_aqui) {
                free(bd->alies_join);
                free(bd->alies);
                bd->alies_join = bd->alies = nullptr;
            }
            free(bd->NomREL);
            bd->NomREL = nullptr;
        }
    }
    return resultat;
}

namespace {

// The field sections and the geometry and topology roles of an ODBC table. 1 done, 0 failed (its message
// shown).
int LlegeixCampsODBCDeREL(const char *S, TAULA_ODBC *t, const char *rel, METADADES_CAPA *md, int flags)
{
    if (!t->ncamps) return 1;
    for (int32_t i = 0; i < t->ncamps; i++) {
        CAMP_ODBC &o = t->camp[i];
        std::string seccio = std::string(S) + ":" + (o.NomCamp ? o.NomCamp : "");
        if (!LlegeixCampDeREL(seccio.c_str(), &o, BD_ODBC, rel, md, flags)) return 0;
        // The index was read without knowing the number of columns; one that names no column is
        // dropped here, with no message.
        if (o.CampDescHipervincle < 0 || o.CampDescHipervincle >= t->ncamps) o.CampDescHipervincle = -1;
    }
    if (!EsTaulaPrincipal(S)) return 1;
    // The roles are given by the same rules as a DBF's, on a mirror of the columns.
    BDXP *m = ReservaBDXP(uint32_t(t->ncamps));
    if (!m) return 0;
    for (int32_t i = 0; i < t->ncamps; i++) MirallDeCampODBC(t->camp[i], m->Camp[i]);
    // The column index may be negative or past the end when there is no graphic identifier; the
    // mirror expects "none" as its own number of fields.
    m->IdGrafic = t->IdGrafic >= 0 && t->IdGrafic < t->ncamps ? uint32_t(t->IdGrafic) : m->ncamps;
    // The general view is passed only if it has objects, and the units only if they are known, so
    // that "?" is not given to fields as a unit.
    LlegeixCampsGeoTopoDeREL(m, BD_DBF, rel, md && md->VisioGeneral.objects ? md : nullptr,
                             md && !UnitatsPendents(md->SRH.unitats) ? md->SRH.unitats : nullptr);
    // Only the members that the roles can change go back to the columns. The rest of the mirror is
    // a shortened copy and would lose data.
    for (int32_t i = 0; i < t->ncamps; i++) {
        CAMP_ODBC &o = t->camp[i];
        const CAMP_BDXP &c = m->Camp[i];
        o.TipusCampGeoTopo = c.TipusCampGeoTopo;
        o.TractamentVariable = c.TractamentVariable;
        memcpy(o.unitats, c.unitats, sizeof o.unitats);
        o.MostrarUnitats = c.MostrarUnitats;
    }
    DestrueixBDXP(m);
    return 1;
}

// The ODBC table of section S: the connection named by NomFitxer, the table or query of Taula, then the
// relational, graphic-identifier and entity fields by name. 1 done, 0 failed (its message shown).
int LlegeixTaulaODBCDeREL(const char *S, BD_TAULA *bd, bool pare, const char *rel, const std::string &nom_fitxer,
                          int descrita, uint8_t relacio, METADADES_CAPA *md, int flags)
{
    std::string font;
    if (nom_fitxer.empty()) {
        MostraMissatgeErrorId(397, "NomFitxer", S, rel);
        return 0;
    }
    if (!ComposaAmbDirectori(rel, nom_fitxer, &font)) {
        MostraMissatgeErrorId(41, nom_fitxer.c_str());
        return 0;
    }
    std::string taula = ValorRetallat(rel, S, "Taula");
    if (taula.empty()) {
        MostraMissatgeErrorId(397, "Taula", S, rel);
        return 0;
    }
    // A query may be written with its closing semicolon. The user is told, and the read goes on
    // with the semicolon and the blanks before it removed.
    if (taula.back() == ';') {
        MostraMissatgeError(FormataText("A  ';'  is at the end of the key: \"Taula=\", in section:\n\n\t%s\n\nof file:"
                                        "\n\n\t%s.\n\nThis  ';'  should be removed",
                                        S, rel)
                                .c_str());
        taula.pop_back();
        while (!taula.empty() && (taula.back() == ' ' || taula.back() == '\t')) taula.pop_back();
    }
    BDODBC *o = ObreBDODBCDeREL(font.c_str(), taula.c_str(), rel, S, uint8_t(descrita ? 1 : 0));
    if (!o) return 0;
    // From here on the handle owns the connection, so the failures below just return 0 and
    // AcabaLecturaTaulaDeREL releases it.
    bd->TipusBD = BD_ODBC;
    bd->descriptor = o;
    bd->TipusRelacio = relacio;
    TAULA_ODBC *t = o->consultes[0].descripcio;
    for (int32_t i = 0; i < t->ncamps; i++) InicialitzaEstadistics(&t->camp[i].estadistics);

    if (t->ncamps) {
        std::string associat = ValorRetallat(rel, S, "AssociatRel");
        int32_t r = associat.empty() ? -1 : CercaIndexCampODBC(t, associat.c_str());
        if (r >= 0 && r < t->ncamps) {
            // A relational field that is not found is accepted when the table has no parent, or in
            // a tolerant read when the key is absent. With a parent, a name that is written but
            // does not exist fails the read even if tolerant, because the join would have no key.
            t->CampRelacional = r;
        } else if (!pare || ((flags & LLEGEIX_REL_TOLERANT) && associat.empty())) {
            t->CampRelacional = t->ncamps;
        } else {
            MostraMissatgeError(FormataText("Key field AssociatRel=%s not found in table defined in %s in file %s",
                                            associat.c_str(), S, rel)
                                    .c_str());
            return 0;
        }
    }
    if (!EsTaulaPrincipal(S)) return LlegeixCampsODBCDeREL(S, t, rel, md, flags);
    std::string id = ValorRetallat(rel, S, "IdGrafic");
    int32_t g = id.empty() ? -1 : CercaIndexCampODBC(t, id.c_str());
    // The identifier must be a column whose SQL type maps to a DBF number. Without one the main
    // table is refused, unless the read is tolerant.
    if (g >= 0 && g < t->ncamps && DonaTipusDBFCampODBC(t, g) == 'N') {
        t->IdGrafic = g;
        t->camp[g].TipusCampGeoTopo = 1;
    } else {
        t->IdGrafic = t->ncamps;
        if (!(flags & LLEGEIX_REL_TOLERANT)) {
            MostraMissatgeError((FormataMissatge(128, rel) + Text(359)).c_str());
            return 0;
        }
    }
    // A main table without AssociatRel is joined by its graphic identifier. This has to follow the
    // choice of IdGrafic; if that is missing as well, the value stays at ncamps, "none".
    if (t->CampRelacional >= t->ncamps) t->CampRelacional = t->IdGrafic;
    std::string ent = ValorRetallat(rel, S, "IdEntitat");
    t->IdEntitat = INT32_MAX;
    if (!ent.empty()) {
        int32_t e = CercaIndexCampODBC(t, ent.c_str());
        if (e >= 0 && e < t->ncamps) t->IdEntitat = e;
        else MostraMissatgeErrorId(9334, TextConnexio(bd).c_str(), ent.c_str());
    }
    if (!LlegeixCampsODBCDeREL(S, t, rel, md, flags)) return 0;
    // The metadata takes the main table once it is whole.
    if (md && !pare && !md->taula.descriptor && !EsRELNomesDeTaula(rel) && CopiaBD(&md->taula, bd)) {
        // CopiaBD gives non-zero when it fails. What it had copied is released and the message
        // shown, but the table itself was read, so the result is still 1.
        AlliberaBD(&md->taula);
        MostraMissatgeErrorId(264);
    }
    return 1;
}

// Declared ahead because the reader just below passes its result to it.
int PosaTaulaBandes(BD_TAULA *bd, BD_GENERICA *g, bool amb_pare, METADADES_CAPA *md);

// The band table of a raster layer read from the REL.
int LlegeixTaulaBandesDeREL(BD_TAULA *bd, bool amb_pare, const char *rel, METADADES_CAPA *md, int flags)
{
    uint32_t errors = 0;
    BD_GENERICA *g = LlegeixBDGenericaDeREL(rel, md, &errors, flags);
    if (!g) return 0;
    return PosaTaulaBandes(bd, g, amb_pare, md);
}

// The band table into the handle; the metadata record takes a copy as its main table.
int PosaTaulaBandes(BD_TAULA *bd, BD_GENERICA *g, bool amb_pare, METADADES_CAPA *md)
{
    if (bd->descriptor) {
        // Only the old descriptor goes: the handle keeps its aliases and REL name.
        BD_TAULA vell{};
        // A temporary handle holds just the kind and the old descriptor, so AlliberaBD picks the
        // right way to release it and finds no names to free.
        vell.TipusBD = bd->TipusBD;
        vell.descriptor = bd->descriptor;
        AlliberaBD(&vell);
    }
    // The handle takes ownership of the band table; the caller must not release it afterwards.
    bd->descriptor = g;
    bd->TipusBD = BD_BANDES;
    bd->TipusRelacio = RELACIO_1_1_DICC;
    if (md && !amb_pare && !md->taula.descriptor && CopiaBD(&md->taula, bd)) {
        AlliberaBD(&md->taula);
        MostraMissatgeErrorId(264);
    }
    return 1;
}

} // namespace

// Only shows the message; ending the read is up to the caller. "ODBC_SDO" is matched without
// regard to case, and null texts are shown as empty.
void MostraFaltaModulBDEspacial(const char *via, const char *seccio, const char *rel)
{
    const char *font = via && _stricmp(via, "ODBC_SDO") == 0 ? "Oracle Spatial" : "ArcSDE";
    MostraMissatgeError(FormataText("%s [%s] of %s: via=%s, a layer of %s; reading it needs the spatial-database module, "
                                    "which this program does not include.",
                                    stb(0, 508, IDIOMA_ACTUAL), seccio ? seccio : "", rel ? rel : "", via ? via : "", font)
                            .c_str());
}

namespace {

// What the steps of reading one table share: where it is read from, its parent, and what the steps found.
struct LecturaTaula {
    // The pointers down to md are lent by the caller of LlegeixTaulaDeREL and must outlive the
    // read. That function fills the first seven members by position, so their order has to match
    // its initialiser.
    const char *S;
    BD_TAULA *bd;
    void *camp_pare;
    uint8_t tipus_pare;
    const char *rel;
    METADADES_CAPA *md;
    int flags;
    CAMP_BDXP *pare = nullptr;       // the parent field of a DBF table
    uint8_t *visible_pare = nullptr; // made visible again when the read fails
    bool principal = false, bandes = false;
    int alies_aqui = 0;              // the aliases were set here: a failed read frees them
    unsigned versio = 0;             // Vers * 100 + SubVers (from version 2)
    bool odbc = false;
    bool sdo = false; // an Oracle Spatial or ArcSDE layer's table, described from the layer
    uint8_t tipus_bd = 0; // which of the two (ORIGEN_BD_ESPACIAL_SDO or _SDE)
    uint8_t relacio = 0;
    std::string nom_fitxer{};
    BDXP *b = nullptr;               // the DBF descriptor, once there is one
    std::string missatge{};          // shown when the read ends
};

// A step either lets the next one go on or ends the read with its result (0 failed, 1 done).
constexpr int kSegueix = -1;

// Stores the message instead of showing it, so that it comes out once, in AcabaLecturaTaulaDeREL.
// A step that has already shown its own message ends with an empty one.
int Acaba(LecturaTaula &l, int resultat, std::string missatge = "")
{
    l.missatge = std::move(missatge);
    return resultat;
}

// A version this program cannot read refuses the table; a later subversion of 5 asks first.
int ComprovaVersioTaula(LecturaTaula &l)
{
    unsigned vers = DonaVersREL(l.rel), subvers = DonaSubVersREL(l.rel);
    // Only the main table and the band table are checked; join tables just get their version
    // noted. Above 5 is refused, 5.0 goes on without a question, and 5.1 asks, with "No" as the
    // default button.
    if (l.principal || l.bandes) {
        if (vers > 5) return Acaba(l, 0, FormataMissatge(128, l.rel) + "\n" + Text(545) + " " + Text(547));
        if (vers == 5 && subvers != 0) {
            std::string q = std::string(l.rel) + ":\n" + Text(546) + " " + Text(510);
            int r = MostraCaixaMissatge(nullptr, q.c_str(), DonaBannerPrograma(),
                                        MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2, IDYES);
            if (r != IDYES) return Acaba(l, 0);
        }
    }
    // The subversion counts from version 2 on: 1.3 gives 100 and 4.1 gives 401.
    l.versio = vers * 100 + (vers >= 2 ? subvers : 0);
    return kSegueix;
}

// The aliases of the tables read without parent.
int AssignaAliesTaula(LecturaTaula &l)
{
    // A table with a parent is left alone, because the list reader has already given it its
    // aliases.
    if (l.camp_pare || !(l.principal || l.bandes)) return kSegueix;
    const char *a = l.principal ? "PRINCIPAL" : "GENERICA_PRINCIPAL";
    char *j = strdup(a), *k = strdup(a);
    if (!j || !k) {
        free(j);
        free(k);
        MostraMissatgeErrorId(264);
        return Acaba(l, 0);
    }
    // The old aliases go only after both copies exist, so running out of memory leaves the handle
    // as it was. alies_aqui then tells the end of the read that these two are its own to free.
    free(l.bd->alies_join);
    free(l.bd->alies);
    l.bd->alies_join = j;
    l.bd->alies = k;
    l.alies_aqui = 1;
    return kSegueix;
}

// The methods of a spatial-database kind for a table read: those of the record's source when it is of that
// kind, with its context, else those its module named at start-up, with no context (null: not linked).
const METODES_ORIGEN_BD_ESPACIAL *MetodesBDLectura(const LecturaTaula &l, uint8_t tipus, void **context)
{
    const ORIGEN_BD_ESPACIAL *o = l.md ? l.md->OrigenBDEspacial : nullptr;
    *context = nullptr;
    // The record's own source is used only when it is of the kind asked for and is open. Its
    // context remains the record's: whoever gets it must not close it.
    if (o && o->tipus == tipus && o->context && o->metodes) {
        *context = o->context;
        return o->metodes;
    }
    return DonaMetodesOrigenBDEspacial(tipus);
}

// What a kind describes from the record's context, or else from a context opened from the REL for the call.
template <typename T> using DescripcioBD = T *(*)(void *);
// One function for both kinds of description: the last argument is a pointer to the member of the
// method table to call. A lent context is used and left open; one opened here from the REL is
// closed before returning, so the description must not depend on it. Null covers a missing module
// or method, a layer that does not open and a description that fails.
template <typename T>
T *DescriuDesDeCapaBD(const LecturaTaula &l, uint8_t tipus, const char *rel,
                      DescripcioBD<T> METODES_ORIGEN_BD_ESPACIAL::*descriu)
{
    void *context = nullptr;
    const METODES_ORIGEN_BD_ESPACIAL *m = MetodesBDLectura(l, tipus, &context);
    if (!m || !(m->*descriu)) return nullptr;
    if (context) return (m->*descriu)(context);
    void *propi = rel ? m->Obre(rel) : nullptr;
    if (!propi) return nullptr;
    T *r = (m->*descriu)(propi);
    m->Tanca(propi);
    return r;
}

// The band table of an ArcSDE raster column, described from its raster (the record's source when it holds it).
int LlegeixTaulaBandesSDE(LecturaTaula &l)
{
    BD_GENERICA *g =
        DescriuDesDeCapaBD<BD_GENERICA>(l, ORIGEN_BD_ESPACIAL_SDE, l.rel, &METODES_ORIGEN_BD_ESPACIAL::DescripcioBandes);
    if (!g) return 0;
    return PosaTaulaBandes(l.bd, g, l.camp_pare != nullptr, l.md);
}

// Whether the kind's module can describe a table (bandes: a band table) of this read.
bool DescriuCapaBD(const LecturaTaula &l, uint8_t tipus, bool bandes)
{
    // Only asks whether the method exists. Nothing is opened, so the description itself can still
    // fail later.
    void *context = nullptr;
    const METODES_ORIGEN_BD_ESPACIAL *m = MetodesBDLectura(l, tipus, &context);
    return m && (bandes ? m->DescripcioBandes != nullptr : m->DescripcioTaula != nullptr);
}

// How the table is reached: a band table is read whole here; a spatial database is refused.
int LlegeixViaTaula(LecturaTaula &l)
{
    const char *S = l.S, *rel = l.rel;
    std::string via = ValorRetallat(rel, S, "via");
    // A band table without the key is read as a raster; another table without it goes on as a DBF,
    // like "DBF_directe".
    if (via.empty() && l.bandes) via = "raster";
    if (!via.empty() && _stricmp(via.c_str(), "DBF_directe") != 0) {
        static const char *const valides[] = {"raster", "ODBC", "SDE", "ODBC_SDO"};
        bool valida = false;
        // Names are compared without regard to case. One outside the list ends the read with a
        // message that gives the accepted values.
        for (const char *v : valides)
            if (_stricmp(via.c_str(), v) == 0) valida = true;
        if (!valida)
            return Acaba(l, 0, FormataText("%s must be \"%s\" or \"%s\" or \"%s\" or \"%s\" or \"%s\".", "via",
                                           "DBF_directe", "ODBC", "raster", "SDE", "ODBC_SDO"));
        if (l.bandes && _stricmp(via.c_str(), "raster") == 0)
            return Acaba(l, LlegeixTaulaBandesDeREL(l.bd, l.camp_pare != nullptr, rel, l.md, l.flags));
        // An ArcSDE band table or table, or an Oracle Spatial table, is described from its layer in the
        // spatial database: without that module no descriptor can be built, so the read fails.
        if (_stricmp(via.c_str(), "ODBC_SDO") == 0 && DescriuCapaBD(l, ORIGEN_BD_ESPACIAL_SDO, false)) {
            // Notes the kind and lets the read go on: LlegeixDescriptorTaula then asks that module
            // for the description, and the later steps treat the result as a DBF table.
            l.sdo = true;
            l.tipus_bd = ORIGEN_BD_ESPACIAL_SDO;
            return kSegueix;
        }
        if (_stricmp(via.c_str(), "SDE") == 0 && l.bandes && DescriuCapaBD(l, ORIGEN_BD_ESPACIAL_SDE, true))
            return Acaba(l, LlegeixTaulaBandesSDE(l));
        if (_stricmp(via.c_str(), "SDE") == 0 && !l.bandes && DescriuCapaBD(l, ORIGEN_BD_ESPACIAL_SDE, false)) {
            l.sdo = true;
            l.tipus_bd = ORIGEN_BD_ESPACIAL_SDE;
            return kSegueix;
        }
        // What gets this far and is not ODBC has no module to describe it, so the read ends here.
        // ODBC goes on, and its table is opened by LlegeixDescriptorTaula.
        if (_stricmp(via.c_str(), "ODBC") != 0) {
            MostraFaltaModulBDEspacial(via.c_str(), S, rel);
            return Acaba(l, 0);
        }
    }
    l.odbc = _stricmp(via.c_str(), "ODBC") == 0;
    return kSegueix;
}

int LlegeixTipusRelacioTaula(LecturaTaula &l)
{
    const char *defecte;
    // The main table of a full layer defaults to RELACIO_1_N_DICC in every version. The main table
    // of a REL that only describes a table, and a join table, depend on the version: 4.0 (400)
    // gives RELACIO_N_N_DICC and 4.1 (401) gives RELACIO_N_N.
    if (l.principal)
        defecte = EsRELNomesDeTaula(l.rel) ? (l.versio < 401 ? "RELACIO_N_N_DICC" : "RELACIO_N_N") : "RELACIO_1_N_DICC";
    else defecte = l.versio < 401 ? "RELACIO_N_N_DICC" : "RELACIO_N_N";
    l.relacio = uint8_t(DonaTipusRelacioDeNom(defecte));
    if (!HiHaClauINI(l.S, "TipusRelacio", l.rel)) return kSegueix;
    std::string t = ValorRetallat(l.rel, l.S, "TipusRelacio");
    int k = -1;
    // Tries the codes 0 to 7 by name, skipping those without one. The comparison is exact, case
    // included. An unknown name is reported and the default stays, so this step does not stop the
    // read.
    for (int r = 0; r < 8; r++)
        if (DonaNomTipusRelacio(uint8_t(r)) && t == DonaNomTipusRelacio(uint8_t(r))) k = r;
    if (k < 0) MostraMissatgeError((FormataMissatge(457, "TipusRelacio", l.S, l.rel, defecte) + "\n" + Text(8013)).c_str());
    else l.relacio = uint8_t(k);
    return kSegueix;
}

// The file of the table, or the REL that describes it as its own main table: that one is read instead.
int LlegeixFitxerTaula(LecturaTaula &l)
{
    BD_TAULA *bd = l.bd;
    l.nom_fitxer = ValorRetallat(l.rel, l.S, "NomFitxer");
    if (l.principal) {
        // The main table keeps the name of its REL only when it hangs from a parent field; read on
        // its own, it holds null.
        free(bd->NomREL);
        bd->NomREL = nullptr;
        if (l.camp_pare && !(bd->NomREL = strdup(l.rel))) {
            MostraMissatgeErrorId(264);
            return Acaba(l, 0);
        }
        return kSegueix;
    }
    if (l.nom_fitxer.empty() || _stricmp(Extensio(l.nom_fitxer.c_str()).c_str(), "rel") != 0) return kSegueix;
    std::string altre;
    if (!ComposaAmbDirectori(l.rel, l.nom_fitxer, &altre)) {
        MostraMissatgeErrorId(41, l.nom_fitxer.c_str());
        return Acaba(l, 0);
    }
    // A missing REL can be located by the user. Saying no, or leaving the dialog without a file,
    // ends the read with no further message.
    if (!Existeix(altre.c_str())) {
        std::string q = FormataMissatge(3, altre.c_str()) + "\n\n" + Text(753) + " " + Text(754);
        int r = MostraCaixaMissatge(nullptr, q.c_str(), DonaBannerPrograma(), MB_YESNO | MB_ICONWARNING, IDNO);
        const char *triat = r == IDYES ? DialegFitxerREL(nullptr, DIALEG_REL_LOCALITZA, altre.c_str()) : "";
        if (!triat[0]) return Acaba(l, 0);
        altre = triat;
    }
    // The other REL's main table is read into the same handle and for the same parent, and its
    // result ends this read too: the remaining steps must not run on a table that is already
    // complete. As this section is still in the chain, RELs that point to each other are caught as
    // a loop.
    return Acaba(l, LlegeixTaulaDeREL(SECCIO_TAULA_PRINCIPAL, bd, l.camp_pare, l.tipus_pare, altre.c_str(), l.md,
                                      (l.flags | LLEGEIX_REL_TOLERANT) & ~LLEGEIX_REL_TAULA_DE_REL));
}

// The descriptor: an ODBC table is read whole here; a DBF's header, or its structure described in the REL.
int LlegeixDescriptorTaula(LecturaTaula &l)
{
    const char *S = l.S, *rel = l.rel;
    BD_TAULA *bd = l.bd;
    int descrita = 0;
    // DescritaAlREL is looked at only if the caller asked for described tables; otherwise it
    // counts as 0.
    if (l.flags & (LLEGEIX_REL_DESCRITA_AL_REL | LLEGEIX_REL_TAULA_DE_REL))
        descrita = LlegeixEnterINI(rel, S, "DescritaAlREL", 0);
    if (l.odbc) {
        // A descriptor already in the handle is replaced; its aliases and REL name stay.
        if (bd->descriptor && bd->TipusBD == BD_ODBC) AlliberaBDODBC((BDODBC *)bd->descriptor);
        else if (bd->descriptor && bd->TipusBD == BD_DBF) DestrueixBDXP((BDXP *)bd->descriptor);
        // Cleared before the new read, which can fail before it sets a descriptor.
        // AcabaLecturaTaulaDeREL would then release the old one a second time.
        bd->descriptor = nullptr;
        return Acaba(l, LlegeixTaulaODBCDeREL(S, bd, l.camp_pare != nullptr, rel, l.nom_fitxer, descrita, l.relacio,
                                              l.md, l.flags));
    }
    // The description from the spatial database is held as a DBF descriptor, so the steps after
    // this one need no case for it. A descriptor that the handle already has is used as it is.
    if (l.sdo && !bd->descriptor) {
        BDXP *b = DescriuDesDeCapaBD<BDXP>(l, l.tipus_bd, rel, &METODES_ORIGEN_BD_ESPACIAL::DescripcioTaula);
        if (!b) return Acaba(l, 0);
        bd->TipusBD = BD_DBF;
        bd->descriptor = b;
    }
    std::string dbf;
    if (l.sdo) {
        // The table is the layer's: no DBF file stands behind it.
    } else if (l.nom_fitxer.empty()) {
        // A join table must name its file. The main table may leave it out: the DBF then has the
        // base name of FitxerRELPropi, or of the REL itself, so "rius.rel" gives "rius.dbf".
        if (!l.principal) return Acaba(l, 0, FormataMissatge(397, "NomFitxer", S, rel));
        std::string propi = ValorRetallat(rel, "METADADES", "FitxerRELPropi");
        if (!propi.empty()) {
            if (!ComposaAmbDirectori(rel, propi, &dbf)) dbf.clear();
            dbf = SenseExtensio(dbf.c_str()) + ".dbf";
        } else {
            dbf = SenseExtensio(rel) + ".dbf";
        }
    } else if (!ComposaAmbDirectori(rel, l.nom_fitxer, &dbf)) {
        MostraMissatgeErrorId(41, l.nom_fitxer.c_str());
        return Acaba(l, 0);
    }
    if (!bd->descriptor) {
        BDXP *b = nullptr;
        if (l.principal && (l.flags & LLEGEIX_REL_TAULA_DE_REL)) {
            // The caller wanted a table described in the REL and this one is not. The read ends
            // well with a DBF handle that has no descriptor, so callers using this flag must test
            // for that.
            if (!descrita) {
                bd->TipusBD = BD_DBF;
                bd->TipusRelacio = l.relacio;
                return Acaba(l, 1);
            }
            b = LlegeixTaulaDescritaAlREL(rel);
            // A structure read from the REL comes without a file, so the name worked out above is
            // set here. LlegeixCapcaleraBDXP gets it as its argument.
            if (b) snprintf(b->NomFitxer, sizeof b->NomFitxer, "%s", dbf.c_str());
        } else {
            b = LlegeixCapcaleraBDXP(dbf.c_str(), 0);
        }
        if (!b) return Acaba(l, 0);
        bd->TipusBD = BD_DBF;
        bd->descriptor = b;
    }
    bd->TipusRelacio = l.relacio;
    l.b = DonaBDXPDeBD(bd);
    if (!l.b) {
        MostraNoDisponibleEncara("LlegeixTaulaDeREL");
        return Acaba(l, 0);
    }
    // Done for the descriptors that came with the handle too, so that no statistics of an earlier
    // use remain.
    for (uint32_t i = 0; i < l.b->ncamps; i++) InicialitzaEstadistics(&l.b->Camp[i].estadistics);
    return kSegueix;
}

// The relational field, by name (a parent field's join needs a field of a DBF type).
int LlegeixCampRelacionalTaula(LecturaTaula &l)
{
    BDXP *b = l.b;
    // This step and the next two run only after LlegeixDescriptorTaula has let the read go on, and
    // that happens with l.b set.
    assert(b && b == DonaBDXPDeBD(l.bd));
    if (l.bandes || !b->ncamps) return kSegueix;
    std::string associat = ValorRetallat(l.rel, l.S, "AssociatRel");
    uint32_t r = b->ncamps;
    if (!associat.empty()) {
        for (uint32_t i = 0; i < b->ncamps && r == b->ncamps; i++) {
            if (_stricmp(b->Camp[i].NomCamp, associat.c_str()) != 0) continue;
            // For a join with a DBF parent, a field of the right name but not of a DBF type is
            // passed over, and the search goes on to a later one of the same name.
            if (l.pare && !EsTipusCampDBF(b->Camp[i].tipus)) continue;
            r = i;
        }
    }
    if (r < b->ncamps) {
        b->CampRelacional = r;
        if (l.pare) b->PucFerCercaBinaria = 0;
    } else if (!l.camp_pare || ((l.flags & LLEGEIX_REL_TOLERANT) && associat.empty())) {
        // No relational field. For the main table LlegeixRolsTaulaPrincipal puts the graphic
        // identifier here afterwards.
        b->CampRelacional = b->ncamps;
    } else {
        return Acaba(l, 0, FormataText("Key field AssociatRel=%s not found in table defined in %s in file %s",
                                       associat.c_str(), l.S, l.rel));
    }
    return kSegueix;
}

// The field sections: links, expressions, and link descriptions that name no field.
int LlegeixCampsTaula(LecturaTaula &l)
{
    BDXP *b = l.b;
    assert(b && b == DonaBDXPDeBD(l.bd));
    if (l.bandes) return kSegueix;
    const char *S = l.S, *rel = l.rel;
    const int flags = l.flags;
    METADADES_CAPA *md = l.md;
    for (uint32_t i = 0; i < b->ncamps; i++) {
        std::string seccio = std::string(S) + ":" + b->Camp[i].NomCamp;
        if (!LlegeixCampDeREL(seccio.c_str(), &b->Camp[i], BD_DBF, rel, md, flags)) return Acaba(l, 0);
        // A text field LINK right after a field DESCLINK is a link described by that field. It is
        // set after the section has been read, so it wins over what the REL says. The test i > 0
        // protects the look at the field before.
        if (b->Camp[i].tipus == 'C' && i > 0 && _stricmp(b->Camp[i].NomCamp, "LINK") == 0 &&
            _stricmp(b->Camp[i - 1].NomCamp, "DESCLINK") == 0) {
            b->Camp[i].EsHipervincle = 1;
            b->Camp[i].CampDescHipervincle = int32_t(i - 1);
        }
        if (b->Camp[i].EsExpressio && !(flags & LLEGEIX_REL_SENSE_EXPRESSIONS)) {
            // A failure is reported there; the field stays an expression field.
            int permisos = ((flags & LLEGEIX_REL_EXPRESSIONS_URL) ? EXPRESSIO_PERMET_URL : 0) |
                           ((flags & LLEGEIX_REL_EXPRESSIONS_FORA_CARPETA) ? EXPRESSIO_PERMET_FORA_CARPETA : 0);
            // Links to URLs and to files outside the folder are each allowed only if the caller's
            // flag says so; without flags, neither is. The metadata's main table is passed if it
            // has been read already.
            ConverteixCampExpressioEnJoin(md && md->taula.descriptor ? &md->taula : nullptr, l.bd, i,
                                          !(flags & LLEGEIX_REL_EXPRESSIONS_AL_DIRECTORI), permisos);
        }
    }
    // A link description index from the REL that names no field of the table is dropped.
    for (uint32_t i = 0; i < b->ncamps; i++) {
        // A negative index means no description field. In a table of 5 fields 4 is the last valid
        // index; 5 is reported and dropped, so later code can use the index without checking it.
        int32_t j = b->Camp[i].CampDescHipervincle;
        if (j >= 0 && uint32_t(j) >= b->ncamps) {
            std::string seccio = std::string(S) + ":" + b->Camp[i].NomCamp;
            MostraMissatgeErrorId(456, "CampDescHipervincle", seccio.c_str(), rel);
            b->Camp[i].CampDescHipervincle = -1;
        }
    }
    return kSegueix;
}

// The main table: graphic identifier, entity, geometry and topology roles; the metadata takes a copy.
int LlegeixRolsTaulaPrincipal(LecturaTaula &l)
{
    BDXP *b = l.b;
    assert(b && b == DonaBDXPDeBD(l.bd));
    if (!l.principal) return kSegueix;
    const char *S = l.S, *rel = l.rel;
    BD_TAULA *bd = l.bd;
    METADADES_CAPA *md = l.md;
    std::string id = ValorRetallat(rel, S, "IdGrafic");
    if (id.empty()) {
        // A main table needs a graphic identifier. A tolerant read goes on without one, with
        // IdGrafic as "none", and the same holds when the key names a field that will not do.
        if (!(l.flags & LLEGEIX_REL_TOLERANT)) return Acaba(l, 0, FormataMissatge(128, rel) + Text(359));
        b->IdGrafic = b->ncamps;
    } else if (AssignaCampIdGraficDeREL(id.c_str(), rel, bd) != 0 && !(l.flags & LLEGEIX_REL_TOLERANT)) {
        return Acaba(l, 0);
    }
    // Without AssociatRel the main table is joined by its graphic identifier, so this has to come
    // after that identifier is set.
    if (b->CampRelacional >= b->ncamps) b->CampRelacional = b->IdGrafic;
    std::string ent = ValorRetallat(rel, S, "IdEntitat");
    if (ent.empty()) {
        b->IdEntitat = -1;
    } else if (AssignaCampIdEntitatDeREL(ent.c_str(), bd) != 0) {
        // A missing entity field is only reported; the table is usable without it.
        MostraMissatgeErrorId(9334, TextConnexio(bd).c_str(), ent.c_str());
    }
    // Comes after the field sections and the identifier, whose values it starts from, and before
    // the copy for the metadata, which would otherwise lack the roles.
    LlegeixCampsGeoTopoDeREL(b, BD_DBF, rel, md && md->VisioGeneral.objects ? md : nullptr,
                             md && !UnitatsPendents(md->SRH.unitats) ? md->SRH.unitats : nullptr);
    // The metadata takes the main table once it is whole.
    if (md && !l.camp_pare && !md->taula.descriptor && !EsRELNomesDeTaula(rel) && CopiaBD(&md->taula, bd)) {
        AlliberaBD(&md->taula);
        MostraMissatgeErrorId(264);
    }
    return kSegueix;
}

} // namespace

// Reads one table, 1 or 0, by running the steps in turn over a shared record; the first that does
// not answer kSegueix ends it. The handle must be zeroed or hold valid contents, since its
// descriptor may be used or released. It is entered again for join tables and for RELs that point
// to another, so the state of a read is in the local record and only the chain is shared.
int LlegeixTaulaDeREL(const char *S, BD_TAULA *bd, void *camp_pare, uint8_t tipus_pare, const char *rel,
                      METADADES_CAPA *md, int flags)
{
    if (!S || !bd || !rel) return 0;
    // EntraTaula has already told the user. The handle and the parent are passed as null because
    // this read has not touched them; aliases put there by the list reader are freed by it.
    if (!EntraTaula(rel, S)) return AcabaLecturaTaulaDeREL(0, nullptr, "", nullptr, nullptr, 0);
    SortidaTaula sortida;
    LecturaTaula l{S, bd, camp_pare, tipus_pare, rel, md, flags};
    l.pare = tipus_pare == BD_DBF ? (CAMP_BDXP *)camp_pare : nullptr;
    // The byte to restore on failure is in a different structure for a DBF field and for an ODBC
    // column. For another kind of parent there is none.
    l.visible_pare = l.pare                                ? &l.pare->visible
                     : tipus_pare == BD_ODBC && camp_pare ? &((CAMP_ODBC *)camp_pare)->visible
                                                          : nullptr;
    l.principal = EsTaulaPrincipal(S);
    l.bandes = EsTaulaBandes(S);
    // In this order: the version decides the relation type's default, the file the descriptor, and the
    // descriptor what the last steps read into.
    static constexpr int (*const kPassos[])(LecturaTaula &) = {
        ComprovaVersioTaula,      AssignaAliesTaula,          LlegeixViaTaula,   LlegeixTipusRelacioTaula,
        LlegeixFitxerTaula,       LlegeixDescriptorTaula,     LlegeixCampRelacionalTaula,
        LlegeixCampsTaula,        LlegeixRolsTaulaPrincipal,
    };
    // Stands when every step lets the next one go on, which is how a DBF table normally ends.
    int resultat = 1;
    for (auto pas : kPassos) {
        int r = pas(l);
        if (r != kSegueix) {
            resultat = r;
            break;
        }
    }
    return AcabaLecturaTaulaDeREL(resultat, nullptr, l.missatge.c_str(), l.visible_pare, bd, l.alies_aqui);
}

// Gives up on a table after it was opened: shows the message, frees the buffer and closes the
// DBF's files. The descriptor is left in the handle for the caller. For another kind of table
// nothing is closed and the result becomes -1 whatever was passed.
int AbandonaObrirTaulaDeCapa(BD_TAULA *bd, int resultat, void *buffer, const char *missatge)
{
    if (missatge && *missatge) MostraMissatgeError(missatge);
    free(buffer);
    if (bd && bd->descriptor) {
        if (bd->TipusBD == BD_DBF) {
            TancaFitxersBDXP((BDXP *)bd->descriptor);
        } else {
            std::string m = FormataText("Should close ODBC connexions. Please contact %s", ContacteSuportTecnic);
            MostraMissatgeError(m.c_str());
            return -1;
        }
    }
    return resultat;
}

// Opens the table of a layer or a DBF, 0 done and -1 failed. A version 4 REL is read by its
// sections; anything else is read as a DBF with its older REL, if any, and made into a table.
int ObreTaulaDeCapaAmbMetadades(const char *cami, BD_TAULA *bd, const char *unitats, int flags, METADADES_CAPA *md)
{
    if (!bd) return -1;
    // The handle is cleared without releasing anything, so it must not own a table on entry. After
    // a failure that comes before the read it is empty.
    memset(bd, 0, sizeof *bd);
    if (!cami) return -1;
    // A DBF is never a REL4: it is not read as a profile file.
    bool es_dbf = _stricmp(Extensio(cami).c_str(), "dbf") == 0;
    if (!es_dbf && EsVersioREL4(cami)) {
        // The caller's units only fill a gap: known units in the record stay. It has to be done
        // before the read, which gives them to the coordinate fields.
        if (md && unitats && UnitatsPendents(md->SRH.unitats)) snprintf(md->SRH.unitats, sizeof md->SRH.unitats, "%s", unitats);
        return LlegeixTaulaDeREL(SECCIO_TAULA_PRINCIPAL, bd, nullptr, 0, cami, md, flags) ? 0 : -1;
    }
    BDXP *b = LlegeixBDXPAmbREL(cami);
    if (!b) return -1;
    if (!(flags & LLEGEIX_REL_SENSE_ASSOCIADES) && !(flags & LLEGEIX_REL_DBF_AMB_REL1) &&
        !EsVersioREL4((SenseExtensio(b->NomFitxer) + ".rel").c_str())) {
        // The link reader answers 0 when it read the links or found none, 1 when a declared link failed;
        // the links it read are the fields with an associated file. Either way the REL1 declares them.
        bool declara = LlegeixEnllacosREL1(b) != 0;
        for (uint32_t i = 0; i < b->ncamps && !declara; i++)
            if (b->Camp[i].visible == CAMP_AMB_FITXER_ASSOCIAT) declara = true;
        if (declara) {
            // A table with declared links is not opened by this way: it is closed and -1 returned,
            // whether the links were read or not.
            TancaIAlliberaBDXP(b);
            return -1;
        }
    }
    BD_TAULA *nou = CreaBDDeDBFSenseREL(b, unitats);
    // The source table is no longer needed once the new one has been built from it, and it is
    // released whether or not that worked.
    TancaIAlliberaBDXP(b);
    if (!nou) return -1;
    *bd = *nou;
    // The contents were moved to the caller's handle by plain assignment, so only the shell is
    // freed. AlliberaBD here would release the descriptor that bd now owns.
    free(nou);
    return 0;
}
