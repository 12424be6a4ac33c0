// Associated tables and join aliases (module "odbc_dbf").
#include "rel/taulesassoc.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "general/missatge.h"
#include "general/stb.h"
#include "odbc/odbc_c.h"
#include "odbc/odbc_taula.h"
#include "rel/BDGneric.h"

namespace {

// Attaches tables to the fields of other tables, finds and detaches them, and gives them unique
// aliases. DBF fields, ODBC fields and bands are first reduced to one common view whose pointers
// lead into the real record, so the same code reads and changes all three. A single walker visits
// the fields of a table, and the searches recurse through it into the associated tables. Those are
// held by value in a heap array per field, so attaching or detaching can move them and make older
// pointers to them invalid. An alias set on a handle before it is attached travels with the copy.
const char kModulTaulesassoc[] = "odbc_dbf";

// The caller passes its own __LINE__, so the message tells which check failed.
void ErrorInternTaulesassoc(long linia) { MostraMissatgeErrorId(486, linia, kModulTaulesassoc); }

// Letters and digits stay, any other character becomes '_'.
void NomesLletresIDigits(std::string &s)
{
    // The cast is needed because isalnum is undefined for negative values. Bytes above 127 are
    // replaced even if the locale calls them letters, so a UTF-8 accented letter becomes two
    // underscores; "ANY-2020" becomes "ANY_2020".
    for (char &c : s)
        if (!isalnum((unsigned char)c) || (unsigned char)c > 127) c = '_';
}

// Replaces an owned string. The copy is made before the old text is freed, so when memory runs out
// *desti keeps its value and only *ok changes; *ok is not set to true here.
void PosaText(char **desti, const std::string &text, bool *ok)
{
    char *c = strdup(text.c_str());
    if (!c) {
        *ok = false;
        return;
    }
    free(*desti);
    *desti = c;
}

// A parent field of any kind seen through what the associated tables need of it: its kind byte, count,
// array, documentation and name.
struct CampPare {
    uint8_t tipus = 0; // 1 DBF field, 2 band, 3 ODBC field; 0 none
    // Address of the real record, used as its identity in comparisons and returned by the
    // searches; tipus says which type to cast it to.
    void *registre = nullptr;
    // This and the next two point into the record, so writing through them changes the field
    // itself. They are null when tipus is 0.
    uint8_t *visible = nullptr;
    uint32_t *n = nullptr;
    BD_TAULA **taules = nullptr;
    // Borrowed from the record, like the descriptions; nothing here is freed through the view.
    const char *url = nullptr;
    const char *descripcio[N_DESCRIPCIONS_CAMP] = {};
    std::string nom;
};

// The first non-null argument wins, in the order DBF, ODBC, band. With all three null the view has
// tipus 0, and callers must test that before they follow its pointers.
CampPare VistaCamp(const CAMP_BDXP *dbf, const CAMP_ODBC *odbc, const DESCRIPCIO_BANDA *banda)
{
    CampPare p;
    if (dbf) {
        // The const is taken away because the same view serves readers and the functions that
        // attach or detach tables.
        CAMP_BDXP *c = const_cast<CAMP_BDXP *>(dbf);
        p.tipus = 1;
        p.registre = c;
        p.visible = &c->visible;
        p.n = &c->NTaulesAssociades;
        p.taules = &c->TaulesAssociades;
        p.url = c->DefinicioURL;
        for (int l = 0; l < N_DESCRIPCIONS_CAMP; l++) p.descripcio[l] = c->DescripcioCamp[l];
        p.nom = c->NomCamp;
    } else if (odbc) {
        CAMP_ODBC *c = const_cast<CAMP_ODBC *>(odbc);
        p.tipus = 3;
        p.registre = c;
        p.visible = &c->visible;
        p.n = &c->NTaulesAssociades;
        p.taules = &c->TaulesAssociades;
        p.url = c->DefinicioURL;
        // The two language limits may differ, so the loop stops at the smaller; missing texts
        // become "" and entries past the loop stay null.
        for (int l = 0; l < N_DESCRIPCIONS_CAMP && l < N_LLENGUES_TEXT; l++)
            p.descripcio[l] = c->descripcio.text[l] ? c->descripcio.text[l] : "";
        p.nom = c->NomCamp ? c->NomCamp : "";
    } else if (banda) {
        DESCRIPCIO_BANDA *c = const_cast<DESCRIPCIO_BANDA *>(banda);
        p.tipus = 2;
        p.registre = c;
        p.visible = &c->visible;
        p.n = &c->NTaulesAssociades;
        p.taules = &c->TaulesAssociades;
        p.url = c->URIDef;
        for (int l = 0; l < N_DESCRIPCIONS_CAMP; l++) p.descripcio[l] = c->descripcio[l];
        // A band without a name is called after its file: "C:\dades\mapa.v2.img" loses its folder
        // and then its last extension, which gives "mapa.v2".
        if (c->nom && *c->nom) {
            p.nom = c->nom;
        } else if (c->NomFitxer) {
            // The file name without its folder and extension.
            std::string f = c->NomFitxer;
            size_t barra = f.find_last_of("\\/:");
            if (barra != std::string::npos) f.erase(0, barra + 1);
            size_t punt = f.rfind('.');
            if (punt != std::string::npos) f.erase(punt);
            p.nom = f;
        }
    }
    return p;
}

// Calls f(parent field) for every field of the table: a DBF table's fields, a band table's bands, the
// fields of every query's description of an ODBC table and, when asked, those of every table description
// of its first connection. False for a handle of an unknown kind.
template <typename F> bool PerCadaCamp(const BD_TAULA *bd, bool amb_taules_connexio, F f)
{
    // When f returns true the walk stops, yet the function still returns true: its result only
    // says that the kind of table is known. Callers get their findings through captured variables,
    // and must check beforehand that the descriptor is not null.
    switch (bd->TipusBD) {
    case BD_DBF: {
        BDXP *b = (BDXP *)bd->descriptor;
        for (uint32_t i = 0; i < b->ncamps; i++)
            if (f(VistaCamp(&b->Camp[i], nullptr, nullptr))) return true;
        return true;
    }
    case BD_BANDES: {
        BD_GENERICA *g = (BD_GENERICA *)bd->descriptor;
        for (uint32_t i = 0; g->banda && i < g->nBandes; i++)
            if (f(VistaCamp(nullptr, nullptr, &g->banda[i]))) return true;
        return true;
    }
    case BD_ODBC: {
        BDODBC *o = (BDODBC *)bd->descriptor;
        // Here true has another meaning than in the outer function: f asked to stop. A null
        // description or field array counts as having no fields.
        auto Taula = [&](const TAULA_ODBC *t) {
            for (int32_t i = 0; t && t->camp && i < t->ncamps; i++)
                if (f(VistaCamp(nullptr, &t->camp[i], nullptr))) return true;
            return false;
        };
        for (uint32_t q = 0; o->consultes && q < o->NConsultesSQL; q++)
            if (Taula(o->consultes[q].descripcio)) return true;
        if (amb_taules_connexio && o->Num_Connec && o->connexions)
            for (uint16_t t = 0; o->connexions[0].taules && t < o->connexions[0].NTaules; t++)
                if (Taula(&o->connexions[0].taules[t])) return true;
        return true;
    }
    default: return false;
    }
}

// The field r of an attached table takes the parent field's URL definition and descriptions.
bool DocumentaCampRelacional(BD_TAULA *element, uint32_t r, const CampPare &p)
{
    // False means only that memory ran out. A field index out of range or a table without a
    // description is passed over and returns true.
    if (BDXP *b = DescriptorDBFDeBD(element)) {
        if (r >= b->ncamps || !b->Camp) return true;
        CAMP_BDXP *cr = &b->Camp[r];
        if (p.url) {
            // Copied before the old definition is freed, so a failure keeps the old one. A parent
            // without a URL leaves the field's own in place.
            char *u = strdup(p.url);
            if (!u) return false;
            free(cr->DefinicioURL);
            cr->DefinicioURL = u;
        }
        for (int l = 0; l < N_DESCRIPCIONS_CAMP; l++) {
            // strncpy writes no null when the text fills the space, so the last byte is set by
            // hand on the next line.
            strncpy(cr->DescripcioCamp[l], p.descripcio[l] ? p.descripcio[l] : "", MIDA_DESCRIPCIO_CAMP_BDXP - 1);
            cr->DescripcioCamp[l][MIDA_DESCRIPCIO_CAMP_BDXP - 1] = 0;
        }
        return true;
    }
    if (element->TipusBD != BD_ODBC) return true;
    BDODBC *o = (BDODBC *)element->descriptor;
    TAULA_ODBC *t = o && o->consultes && o->NConsultesSQL ? o->consultes[0].descripcio : nullptr;
    // Both sides are widened because r is unsigned and ncamps signed; compared directly, a
    // negative count would turn into a huge one.
    if (!t || !t->camp || int64_t(r) >= int64_t(t->ncamps)) return true;
    CAMP_ODBC *cr = &t->camp[r];
    char *u = nullptr;
    char *d[N_LLENGUES_TEXT] = {};
    // All the copies are made before the field is touched, so running out of memory halfway leaves
    // it unchanged.
    bool ok = !p.url || (u = strdup(p.url)) != nullptr;
    for (int l = 0; ok && l < N_DESCRIPCIONS_CAMP && l < N_LLENGUES_TEXT; l++)
        ok = (d[l] = strdup(p.descripcio[l] ? p.descripcio[l] : "")) != nullptr;
    if (!ok) {
        free(u);
        // Copies that were not reached are still null, which free accepts.
        for (char *x : d) free(x);
        return false;
    }
    if (u) {
        free(cr->DefinicioURL);
        cr->DefinicioURL = u;
    }
    for (int l = 0; l < N_DESCRIPCIONS_CAMP && l < N_LLENGUES_TEXT; l++) {
        // The field takes over each copy here, so nothing in d may be freed after this loop.
        free(cr->descripcio.text[l]);
        cr->descripcio.text[l] = d[l];
    }
    return true;
}

} // namespace

// Shows a standard text with the operation in brackets after it; a null operation leaves the
// brackets empty.
void MostraNoDisponibleEncara(const char *operacio)
{
    std::string t = FormataText("%s (%s)", stb(0, 508, IDIOMA_ACTUAL), operacio ? operacio : "");
    MostraMissatgeError(t.c_str());
}

int AfegeixTaulaAssociadaCamp(BD_TAULA *taula, uint32_t r, CAMP_BDXP *camp, void *camp_odbc, void *banda)
{
    if (!taula) return 1;
    CampPare p = VistaCamp(camp, (const CAMP_ODBC *)camp_odbc, (const DESCRIPCIO_BANDA *)banda);
    // A field of some kind must have been given; without one there is no array to extend and the
    // call fails without a message.
    if (!p.tipus) return 1;
    // An associated table is a DBF table or an ODBC query.
    if (taula->TipusBD != BD_DBF && taula->TipusBD != BD_ODBC) {
        ErrorInternTaulesassoc(__LINE__);
        return 1;
    }
    uint32_t n = *p.n;
    BD_TAULA *v;
    // A count without an array, or an array with count 0, is treated as empty and starts again
    // with one element. Otherwise realloc may move the array, so addresses of its elements taken
    // earlier are no longer valid.
    if (n != 0 && *p.taules) {
        v = (BD_TAULA *)realloc(*p.taules, (size_t(n) + 1) * sizeof(BD_TAULA));
    } else {
        n = 0;
        v = (BD_TAULA *)malloc(sizeof(BD_TAULA));
    }
    // When realloc fails the old block is still good, and neither the array nor the count of the
    // field has been changed yet.
    if (!v) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    *p.taules = v;
    *p.n = n;
    *p.visible = CAMP_AMB_TAULES_ASSOCIADES;
    // The handle is copied by value: element and taula then share the descriptor and the texts.
    // After success the array holds them, so they must not be released through taula as well.
    BD_TAULA *element = &v[n];
    *element = *taula;
    // The index of the linking field is kept in the table's description, not in the handle, so it
    // is also seen through taula. For ODBC it goes into the description of the first query, if
    // there is one.
    if (BDXP *b = DescriptorDBFDeBD(element)) {
        b->CampRelacional = r;
    } else if (BDODBC *o = (BDODBC *)element->descriptor; o && o->consultes && o->NConsultesSQL && o->consultes[0].descripcio) {
        o->consultes[0].descripcio->CampRelacional = int32_t(r);
    }
    // Only a table described by the parent's REL takes the parent field's documentation.
    if (!element->NomREL && !DocumentaCampRelacional(element, r, p)) {
        MostraMissatgeErrorId(264);
        return 1; // count unchanged: the element is not counted
    }
    *p.n = n + 1;
    return 0;
}

// Returns the record of the field that holds the table with this descriptor, at any depth.
// *tipus_camp is set only when something is found, and is needed to cast the result.
void *CercaCampPareDeTaula(const BD_TAULA *bd, const void *descriptor, uint8_t *tipus_camp)
{
    if (!bd || !bd->descriptor || !descriptor) return nullptr;
    void *trobat = nullptr;
    PerCadaCamp(bd, true, [&](const CampPare &p) {
        if (*p.visible != CAMP_AMB_TAULES_ASSOCIADES || !*p.taules) return false;
        // The tables directly on this field are all compared before any of them is searched
        // inside, so a direct match does not cost a descent.
        for (uint32_t j = 0; j < *p.n; j++)
            if ((*p.taules)[j].descriptor == descriptor) {
                if (tipus_camp) *tipus_camp = p.tipus;
                trobat = p.registre;
                return true;
            }
        for (uint32_t j = 0; j < *p.n; j++)
            if ((trobat = CercaCampPareDeTaula(&(*p.taules)[j], descriptor, tipus_camp)) != nullptr) return true;
        return false;
    });
    return trobat;
}

// Returns the descriptor of the table that contains the field record, not the field. It checks the
// table's own fields first and descends into associated tables in a second walk only if that
// fails.
void *CercaTaulaDeRegistreCamp(const BD_TAULA *bd, const void *registre)
{
    if (!bd || !bd->descriptor || !registre) return nullptr;
    bool propi = false;
    // The assignment also serves as the result, so the walk stops at the matching record and propi
    // keeps the answer.
    PerCadaCamp(bd, true, [&](const CampPare &p) { return propi = p.registre == registre; });
    if (propi) return bd->descriptor;
    void *trobat = nullptr;
    PerCadaCamp(bd, true, [&](const CampPare &p) {
        if (*p.visible != CAMP_AMB_TAULES_ASSOCIADES || !*p.taules) return false;
        for (uint32_t j = 0; j < *p.n; j++)
            if ((trobat = CercaTaulaDeRegistreCamp(&(*p.taules)[j], registre)) != nullptr) return true;
        return false;
    });
    return trobat;
}

int TreuTaulaAssociadaCamp(BD_TAULA *arrel, BD_TAULA *taula)
{
    // The root hangs from no field, so it cannot be detached and has its own return code.
    if (arrel == taula) return 2;
    if (!arrel || !taula) return 1;
    uint8_t tipus = 0;
    // The descriptor leads to the parent field, and tipus then selects which argument of VistaCamp
    // receives the record. If nothing is found all three are null and the view has tipus 0.
    void *registre = CercaCampPareDeTaula(arrel, taula->descriptor, &tipus);
    CampPare c = VistaCamp(tipus == 1 ? (const CAMP_BDXP *)registre : nullptr,
                           tipus == 3 ? (const CAMP_ODBC *)registre : nullptr,
                           tipus == 2 ? (const DESCRIPCIO_BANDA *)registre : nullptr);
    if (!c.tipus || *c.n == 0) {
        ErrorInternTaulesassoc(__LINE__);
        return 1;
    }
    // k equal to n stands for not found. Elements are compared by address, so taula must point
    // into the field's array; a copy of the handle is rejected.
    uint32_t n = *c.n, k = n;
    for (uint32_t j = 0; j < n; j++)
        if (&(*c.taules)[j] == taula) k = j;
    if (k == n) {
        ErrorInternTaulesassoc(__LINE__);
        return 1;
    }
    // What the element owns is released before its slot is overwritten or freed. After success the
    // caller's taula no longer points to the table it passed.
    AlliberaBD(&(*c.taules)[k]);
    // With its last table gone the field becomes an ordinary visible one again, so the array,
    // count and kind byte keep agreeing.
    if (n == 1) {
        free(*c.taules);
        *c.taules = nullptr;
        *c.n = 0;
        *c.visible = CAMP_VISIBLE;
        return 0;
    }
    // Closes the gap: with n 4 and k 1, the elements 2 and 3 move down one place. This has to come
    // before the block shrinks, or the last element would be lost.
    memmove(&(*c.taules)[k], &(*c.taules)[k + 1], (n - k - 1) * sizeof(BD_TAULA));
    BD_TAULA *v = (BD_TAULA *)realloc(*c.taules, (n - 1) * sizeof(BD_TAULA));
    // If shrinking fails the old, larger block is still valid and stays in use; only the count
    // matters.
    if (v) *c.taules = v;
    *c.n = n - 1;
    return 0;
}

int ExisteixAliesBD(const BD_TAULA *bd, const char *nom)
{
    // Bad arguments answer 1, the same as a name already taken, so a caller does not use the name.
    if (!nom || !bd || !bd->descriptor) return 1;
    if (bd->alies && strcmp(bd->alies, nom) == 0) return 1;
    // A table with a REL of its own is compared by its own alias only; the tables below it are not
    // searched.
    if (bd->NomREL) return 0;
    int trobat = 0;
    // With false the table descriptions of the connection are left out, and only the queries'
    // fields are walked for ODBC.
    bool conegut = PerCadaCamp(bd, false, [&](const CampPare &p) {
        if (!*p.taules) return false;
        for (uint32_t j = 0; j < *p.n; j++)
            if (ExisteixAliesBD(&(*p.taules)[j], nom)) return (trobat = 1) != 0;
        return false;
    });
    if (!conegut) {
        ErrorInternTaulesassoc(__LINE__);
        return 1;
    }
    return trobat;
}

// Looks only at the tables directly on this field, without descending. A null name or no field at
// all answers 1, as if the name were taken.
int ExisteixAliesTaulesAssociadesCamp(const CAMP_BDXP *camp, const void *camp_odbc, const void *banda,
                                      const char *nom)
{
    if (!nom) return 1;
    CampPare p = VistaCamp(camp, (const CAMP_ODBC *)camp_odbc, (const DESCRIPCIO_BANDA *)banda);
    if (!p.tipus) return 1;
    if (!*p.taules) return 0;
    for (uint32_t j = 0; j < *p.n; j++)
        if ((*p.taules)[j].alies && strcmp((*p.taules)[j].alies, nom) == 0) return 1;
    return 0;
}

int CreaNomAliesJoin(const BD_TAULA *arrel, BD_TAULA *taula, const CAMP_BDXP *camp, const void *camp_odbc,
                     const void *banda, const char *nom_base)
{
    if (!arrel || !taula) return 1;
    CampPare p = VistaCamp(camp, (const CAMP_ODBC *)camp_odbc, (const DESCRIPCIO_BANDA *)banda);
    if (!p.tipus) return 1;
    std::string base;
    try {
        // A given name is used up to 511 bytes. Otherwise the name is built from the field, the
        // number of tables it already has and the source: field "codi" with 2 tables and source
        // text "pobles.dbf" gives "CODI_2_POBLES_DBF" once the characters are cleaned.
        if (nom_base) {
            base.assign(nom_base, strnlen(nom_base, 511));
        } else {
            base = p.nom;
            if (*p.n) base += FormataText("_%d_", int(*p.n));
            else base += "_";
            std::string font = DonaTextConnexioBD(taula);
            // The source text fills the name up to 79 characters at most; a field name that is
            // already longer is not cut.
            if (base.size() < 79) base += font.substr(0, 79 - base.size());
            for (char &ch : base) ch = char(toupper((unsigned char)ch));
        }
        NomesLletresIDigits(base);
        std::string join = base;
        // The join name is checked against the tables of this field. Each try adds the suffix to
        // base and not to the previous try: X, X_2, X_3, until MAX_SUFIX_ALIES ends the search.
        for (uint32_t k = 2; ExisteixAliesTaulesAssociadesCamp(camp, camp_odbc, banda, join.c_str()); k++) {
            if (k >= MAX_SUFIX_ALIES) {
                ErrorInternTaulesassoc(__LINE__);
                return 1;
            }
            join = base + FormataText("_%u", k);
        }
        std::string alies = base;
        // The alias has the wider scope, as it is checked through the tree below arrel; the two
        // names can therefore end with different suffixes.
        for (uint32_t k = 2; ExisteixAliesBD(arrel, alies.c_str()); k++) {
            if (k >= MAX_SUFIX_ALIES) {
                ErrorInternTaulesassoc(__LINE__);
                return 1;
            }
            alies = base + FormataText("_%u", k);
        }
        bool ok = true;
        PosaText(&taula->alies_join, join, &ok);
        if (ok) PosaText(&taula->alies, alies, &ok);
        if (!ok) {
            MostraMissatgeErrorId(264);
            return 1;
        }
    } catch (...) {
        // Building the strings can throw when memory runs out, and this is reported like a failed
        // strdup.
        MostraMissatgeErrorId(264);
        return 1;
    }
    return 0;
}

// True when this table and the associated tables below it are all joined by a relation that gives
// at most one record. A null handle or descriptor counts as true, so it does not spoil the answer
// for its parent.
int EsBDAmbRelacionsAUn(const BD_TAULA *bd)
{
    if (!bd || !bd->descriptor) return 1;
    bool totes = true;
    // The inner expression clears totes and returns true at once, so the first table that fails
    // ends the walk.
    bool conegut = PerCadaCamp(bd, false, [&](const CampPare &p) {
        if (!*p.taules) return false;
        for (uint32_t j = 0; j < *p.n; j++)
            if (!EsBDAmbRelacionsAUn(&(*p.taules)[j])) return !(totes = false);
        return false;
    });
    // A table of an unknown kind answers 0, the cautious result, since its relations cannot be
    // examined.
    if (!conegut) {
        ErrorInternTaulesassoc(__LINE__);
        return 0;
    }
    if (!totes) return 0;
    // The table's own relation is tested last, for the root as well: a table joined by RELACIO_N_1
    // passes only if the tables under it passed too.
    switch (bd->TipusRelacio) {
    case RELACIO_N_1_DICC: case RELACIO_1_1: case RELACIO_1_1_DICC: case RELACIO_N_1: return 1;
    default: return 0;
    }
}
