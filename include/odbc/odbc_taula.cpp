// Descriptions of ODBC tables and columns: release, deep copy and comparison.
#include "odbc/odbc_taula.h"
#include "odbc/odbc_api.h"

#include <cstdlib>
#include <cstring>

#include "dbf/odbc_dbf.h"
#include "general/cadenes.h"
#include "general/missatge.h"
#include "dbf/datadbf.h"

#include <string>

namespace {

// A null origin is a success that gives a null copy, so false means only that memory ran out. The
// old value of *desti is overwritten without being freed.
bool DuplicaText(char **desti, const char *origen)
{
    *desti = nullptr;
    if (!origen) return true;
    *desti = strdup(origen);
    return *desti != nullptr;
}

// Takes the pointer by reference to null it, so releasing the same member twice does no harm.
void Allibera(char *&text)
{
    free(text);
    text = nullptr;
}

} // namespace

// Releases what the field owns but not the CAMP_ODBC itself, which normally sits inside its
// table's array. The field ends zeroed, so a second call finds nothing to free.
void AlliberaCampODBC(CAMP_ODBC *camp)
{
    if (!camp) return;
    Allibera(camp->NomCamp);
    AlliberaText4Llengues(&camp->descripcio);
    Allibera(camp->DefinicioURL);
    Allibera(camp->TipusOriginal);
    AlliberaText4Llengues(&camp->separador);
    Allibera(camp->ValorDefecte);
    if (camp->TaulesAssociades) {
        // The array belongs to the field only while its kind says so.
        if (camp->visible == 3)
            for (uint32_t i = 0; i < camp->NTaulesAssociades; i++)
                AlliberaBD(&camp->TaulesAssociades[i]);
        if (camp->visible == 3) free(camp->TaulesAssociades);
    }
    AlliberaQualitat(&camp->qualitat);
    // Last of all, because visible and NTaulesAssociades decide above what has to be freed.
    memset(camp, 0, sizeof *camp);
}

// Releases the texts, each field and then the array that holds them; the TAULA_ODBC itself stays
// with the caller, zeroed. Only the first ncamps fields are visited, so whoever fills the array
// must keep that count up to date.
void AlliberaTaulaODBC(TAULA_ODBC *taula)
{
    if (!taula) return;
    Allibera(taula->directori);
    Allibera(taula->propietari);
    Allibera(taula->taula);
    Allibera(taula->TipusTaula);
    Allibera(taula->comentari);
    for (int32_t i = 0; taula->camp && i < taula->ncamps; i++) AlliberaCampODBC(&taula->camp[i]);
    free(taula->camp);
    memset(taula, 0, sizeof *taula);
}

// Frees the texts of the n elements and nulls them; the array itself remains the caller's.
void AlliberaTipusDadesODBC(TIPUS_DADES_ODBC *tipus, uint32_t n)
{
    for (uint32_t i = 0; tipus && i < n; i++) {
        Allibera(tipus[i].NomTipus);
        Allibera(tipus[i].PrefixLiteral);
        Allibera(tipus[i].SufixLiteral);
        Allibera(tipus[i].ParametresCreacio);
        Allibera(tipus[i].NomTipusLocal);
    }
}

// Copies the plain members in one go, then replaces the owned ones with copies of their own. desti
// must own nothing beforehand, as its content is overwritten. Gives 0, or 1 with the memory error
// already shown.
int CopiaCampODBC(CAMP_ODBC *desti, const CAMP_ODBC *origen)
{
    *desti = *origen;
    // After the plain copy these pointers are still those of origen. Clearing them before the
    // first duplicate means that a failure midway leaves none of them shared, which would free the
    // same block twice.
    desti->NomCamp = desti->DefinicioURL = desti->TipusOriginal = desti->ValorDefecte = nullptr;
    desti->descripcio = {};
    desti->separador = {};
    desti->qualitat = {};
    desti->TaulesAssociades = nullptr;
    desti->NTaulesAssociades = 0;
    // The chain stops at the first failure, and the members not reached stay empty.
    bool ok = DuplicaText(&desti->NomCamp, origen->NomCamp) &&
              DuplicaText(&desti->DefinicioURL, origen->DefinicioURL) &&
              DuplicaText(&desti->TipusOriginal, origen->TipusOriginal) &&
              DuplicaText(&desti->ValorDefecte, origen->ValorDefecte) &&
              CopiaText4Llengues(&desti->descripcio, &origen->descripcio) == 0 &&
              CopiaText4Llengues(&desti->separador, &origen->separador) == 0 &&
              CopiaMesuresQualitat(&desti->qualitat, &origen->qualitat, nullptr) == 0;
    // Follows the ownership rule of AlliberaCampODBC: only a field with visible equal to 3 owns
    // its associated tables. A copy of any other kind ends with none.
    if (ok && origen->visible == 3 && origen->TaulesAssociades && origen->NTaulesAssociades)
        ok = CopiaTaulesAssociades(&desti->TaulesAssociades, &desti->NTaulesAssociades,
                                                   origen->TaulesAssociades, origen->NTaulesAssociades) == 0;
    if (!ok) {
        MostraErrorMancaMemoria();
        return 1;
    }
    return 0;
}

// Copies a table with its texts and fields. desti is overwritten, not released, so it must own
// nothing when the call is made.
int CopiaTaulaODBC(TAULA_ODBC *desti, const TAULA_ODBC *origen)
{
    *desti = *origen;
    // Cleared at once so that desti never holds the field array of origen, whichever way the
    // function ends.
    desti->camp = nullptr;
    desti->ncamps = 0;
    if (!DuplicaText(&desti->directori, origen->directori) ||
        !DuplicaText(&desti->propietari, origen->propietari) || !DuplicaText(&desti->taula, origen->taula) ||
        !DuplicaText(&desti->TipusTaula, origen->TipusTaula) ||
        !DuplicaText(&desti->comentari, origen->comentari)) {
        MostraErrorMancaMemoria();
        return 1;
    }
    // A table without fields is a complete copy, not a failure.
    if (origen->ncamps <= 0 || !origen->camp) return 0;
    // Zeroed memory: fields not yet copied hold only nulls, so releasing them is harmless.
    desti->camp = (CAMP_ODBC *)calloc((size_t)origen->ncamps, sizeof(CAMP_ODBC));
    if (!desti->camp) {
        MostraErrorMancaMemoria();
        return 1;
    }
    for (int32_t i = 0; i < origen->ncamps; i++) {
        // Counted before the copy: a half-copied field is still released with the table.
        desti->ncamps = i + 1;
        // No message here: CopiaCampODBC has already shown the error.
        if (CopiaCampODBC(&desti->camp[i], &origen->camp[i])) return 1;
    }
    return 0;
}

namespace {

// One difference: shown under flag 0x08 in the frame of the two tables' remarks, or alone for a field.
int Diferencia(int flags, const char *text, const TAULA_ODBC *a = nullptr, const TAULA_ODBC *b = nullptr,
               bool marc = false)
{
    // The result is 1 on every path, so callers return it directly; the flag decides only whether
    // the user sees the text.
    if (!(flags & COMPARA_BD_MOSTRA)) return 1;
    if (!marc) {
        MostraMissatgeError(text);
        return 1;
    }
    // A null table is named NULL in the message, and one without a remark leaves an empty line.
    auto r = [](const TAULA_ODBC *t) { return !t ? "NULL" : t->comentari ? t->comentari : ""; };
    MostraMissatgeError(FormataText("Comparing\n\t%s\nand\n\t%s\n\n-> %s", r(a), r(b), text).c_str());
    return 1;
}

// 0 equal texts; else the difference reported with the matching text.
int DifereixText(const char *a, const char *b, int flags, const char *diferent, const char *nul,
                 const TAULA_ODBC *ta = nullptr, const TAULA_ODBC *tb = nullptr, bool marc = false)
{
    // Null and empty are not the same here: two nulls are equal, but null against "" is a
    // difference, reported with the nul text.
    if (!a && !b) return 0;
    if (!a || !b) return Diferencia(flags, nul, ta, tb, marc);
    return strcmp(a, b) ? Diferencia(flags, diferent, ta, tb, marc) : 0;
}

template <typename T> bool Difereix(T a, T b) { return !(a == b); }

} // namespace

// Gives 0 when the fields match and 1 at the first difference. Names, types, sizes and the default
// value are compared under any flags. COMPARA_BD_SENSE_NOMS_1 leaves out descriptions, links and
// presentation, and either of the two SENSE_NOMS flags leaves out quality, statistics and storage
// widths.
int ComparaCampODBC(const CAMP_ODBC *a, const CAMP_ODBC *b, int flags)
{
    // Two null fields are equal; a single null is a difference.
    if (!a || !b) return a == b ? 0 : Diferencia(flags, "Null field pointer");
    if (DifereixText(a->NomCamp, b->NomCamp, flags, "Different field name", "Null field name pointer")) return 1;
    if (a->TipusDadesSQL != b->TipusDadesSQL) return 1;
    if (DifereixText(a->TipusOriginal, b->TipusOriginal, flags, "Different original type",
                     "Null original type pointer"))
        return 1;
    if (!(flags & COMPARA_BD_SENSE_NOMS_1)) {
        for (int l = 0; l < N_LLENGUES_TEXT; l++) {
            if (DifereixText(a->separador.text[l], b->separador.text[l], flags, "Different field separator",
                             "Null field separator") ||
                DifereixText(a->descripcio.text[l], b->descripcio.text[l], flags, "Different field description",
                             "Null field description"))
                return 1;
        }
        if (DifereixText(a->DefinicioURL, b->DefinicioURL, flags, "Different field definition URL",
                         "Null field definition URL"))
            return 1;
        // Every comparison is made while the table is built; the loop then reports the first that
        // differs, so the order of the rows decides which message is seen.
        const struct {
            bool diferent;
            const char *text;
        } membres[] = {
            {Difereix(a->visible, b->visible), "Different visible"},
            {Difereix(a->simbolitzable, b->simbolitzable), "Different symbolizable"},
            {Difereix(a->CampDescHipervincle, b->CampDescHipervincle), "Different field description of link"},
            {Difereix(a->hipervincle, b->hipervincle), "Different field is link"},
            {Difereix(a->ContingutIncrustat, b->ContingutIncrustat), "Different field is embed"},
            {Difereix(a->expressio, b->expressio), "Different field is expression"},
            {Difereix(a->NivellJerarquic, b->NivellJerarquic), "Different field is jerarquic level"},
        };
        for (const auto &m : membres)
            if (m.diferent) return Diferencia(flags, m.text);
        // visible was found equal just above, so testing it in a is enough for both fields.
        if (a->visible == 3) {
            if (a->NTaulesAssociades != b->NTaulesAssociades)
                return Diferencia(flags, "Different number of associated tables");
            // With equal counts and both arrays present or both absent, the loop can index b by
            // the limits of a.
            if ((!a->TaulesAssociades) != (!b->TaulesAssociades)) return Diferencia(flags, "Null table pointer");
            for (uint32_t k = 0; a->TaulesAssociades && k < a->NTaulesAssociades; k++)
                if (ComparaBD(&a->TaulesAssociades[k], &b->TaulesAssociades[k], flags)) return 1;
        }
        // unitats is an array inside the field, not a pointer, so strcmp needs no null check.
        const struct {
            bool diferent;
            const char *text;
        } presentacio[] = {
            {Difereix(a->TractamentVariable, b->TractamentVariable), "Different variable treatment"},
            {strcmp(a->unitats, b->unitats) != 0, "Different field units"},
            {Difereix(a->MostrarUnitats, b->MostrarUnitats), "Different show units"},
            {Difereix(a->TipusCampGeoTopo, b->TipusCampGeoTopo), "Different GeoTopo field type"},
        };
        for (const auto &m : presentacio)
            if (m.diferent) return Diferencia(flags, m.text);
    }
    if (!(flags & (COMPARA_BD_SENSE_NOMS_1 | COMPARA_BD_SENSE_NOMS_2))) {
        // The two helpers are read in opposite senses: 0 from ComparaQualitat counts as a
        // difference, and so does nonzero from SonDiferentsEstadistics.
        const struct {
            bool diferent;
            const char *text;
        } mesures[] = {
            {ComparaQualitat(&a->qualitat, &b->qualitat) == 0, "Different quality parameters"},
            {SonDiferentsEstadistics(&a->estadistics, &b->estadistics) != 0, "Different statistics"},
            {Difereix(a->AmpladaReal, b->AmpladaReal), "Different Real width"},
            {Difereix(a->AmpleDesitjat, b->AmpleDesitjat), "Different desired width"},
            {Difereix(a->AmpleDesitjatOriginal, b->AmpleDesitjatOriginal), "Different desired original width"},
            {Difereix(a->BytesAcumulats, b->BytesAcumulats), "Different accumulated bytes"},
            {Difereix(a->BytesAcumulatsAmbBarra0, b->BytesAcumulatsAmbBarra0), "Different accumulated bytes"},
            {Difereix(a->escala, b->escala), "Different scale"},
            {Difereix(a->EscalaOriginal, b->EscalaOriginal), "Different original scale"},
            {Difereix(a->radix, b->radix), "Different radius"},
        };
        for (const auto &m : mesures)
            if (m.diferent) return Diferencia(flags, m.text);
    }
    const struct {
        bool diferent;
        const char *text;
    } sempre[] = {
        {Difereix(a->precisio, b->precisio), "Different precision"},
        {Difereix(a->longitud, b->longitud), "Different length"},
        {Difereix(a->nullable, b->nullable), "Different nullable"},
        {Difereix(a->Display_Size, b->Display_Size), "Different Display_Size"},
        {Difereix(a->BytesAcumulatsDisplay_Size, b->BytesAcumulatsDisplay_Size),
         "Different BytesAcumulatsDisplay_Size"},
        {Difereix(a->BytesAcumulatsDisplay_SizeAmbBarra0iNomesVisibles,
                  b->BytesAcumulatsDisplay_SizeAmbBarra0iNomesVisibles),
         "Different BytesAcumulatsDisplay_SizeAmbBarra0iNomesVisibles"},
    };
    for (const auto &m : sempre)
        if (m.diferent) return Diferencia(flags, m.text);
    // The last check, so its 0 is also the result for two equal fields.
    return DifereixText(a->ValorDefecte, b->ValorDefecte, flags, "Different default value",
                        "Null default value pointer");
}

// Compares cheap things first: texts and record counts, unless a SENSE_NOMS flag is set, then the
// number of fields, then the fields one by one, and last the three special indexes. Gives 0 for
// equal tables and 1 at the first difference.
int ComparaTaulaODBC(const TAULA_ODBC *a, const TAULA_ODBC *b, int flags)
{
    if (!a || !b) return a == b ? 0 : Diferencia(flags, "Null pointer", a, b, true);
    auto dins = [](const TAULA_ODBC *t) { return t->IdGrafic >= 0 && t->IdGrafic < t->ncamps; };
    // Bit 0x04 is decided here for the field comparisons, whatever the caller passed: set only
    // when IdGrafic is a real field index in both tables. With 5 fields, an IdGrafic of 5 is past
    // the end and clears it.
    int flags_camps = (dins(a) && dins(b)) ? (flags | 0x04) : (flags & ~0x04);
    if (!(flags & (COMPARA_BD_SENSE_NOMS_1 | COMPARA_BD_SENSE_NOMS_2))) {
        const struct {
            const char *x, *y, *diferent, *nul;
        } texts[] = {
            {a->directori, b->directori, "Different directory", "Null directory pointer"},
            {a->propietari, b->propietari, "Different proprietary", "Null proprietary pointer"},
            {a->taula, b->taula, "Different table", "Null table pointer"},
            {a->TipusTaula, b->TipusTaula, "Different table types", "Null table type pointer"},
            {a->comentari, b->comentari, "Different remark", "Null remark pointer"},
        };
        for (const auto &t : texts)
            if (DifereixText(t.x, t.y, flags, t.diferent, t.nul, a, b, true)) return 1;
        if (a->NRegistres != b->NRegistres) return Diferencia(flags, "Different number of records", a, b, true);
        if (a->BytesPerRegistre != b->BytesPerRegistre)
            return Diferencia(flags, "Different bytes per record", a, b, true);
    }
    // Equal counts, and arrays both present or both null, are what lets the loop below walk the
    // two tables with one index.
    if (a->ncamps != b->ncamps) return Diferencia(flags, "Different number of fields", a, b, true);
    if ((!a->camp) != (!b->camp)) return Diferencia(flags, "Null table pointer", a, b, true);
    // Fields are compared silently, without COMPARA_BD_MOSTRA, so the user gets one framed message
    // with the field's index, counted from 0, instead of two.
    for (int32_t i = 0; a->camp && i < a->ncamps; i++)
        if (ComparaCampODBC(&a->camp[i], &b->camp[i], flags_camps & ~COMPARA_BD_MOSTRA))
            return Diferencia(flags, FormataText("Different field (%u)", (unsigned)i).c_str(), a, b, true);
    if (a->CampRelacional != b->CampRelacional) return Diferencia(flags, "Different relational field", a, b, true);
    if (a->IdGrafic != b->IdGrafic) return Diferencia(flags, "Different IdGrafic field", a, b, true);
    if (a->IdEntitat != b->IdEntitat) return Diferencia(flags, "Different IdEntity field", a, b, true);
    return 0;
}

// ---- Types and widths ----------------------------------------------------------------------------------

char TipusDBFDeTipusSQL(const CAMP_ODBC *camp)
{
    // '-' stands for no table type, both for a null field and for an SQL type outside the list.
    // The accessors by index rely on this, as Camp gives them null for a bad index.
    if (!camp) return '-';
    switch (camp->TipusDadesSQL) {
    case SQL_CHAR: case SQL_VARCHAR: case SQL_LONGVARCHAR: case SQL_WCHAR: case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR: case 9: case 10: case 11: return 'C';
    case SQL_NUMERIC: case SQL_DECIMAL: case SQL_INTEGER: case SQL_SMALLINT: case SQL_FLOAT: case SQL_REAL:
    case SQL_DOUBLE: case SQL_TINYINT: case SQL_BIGINT: return 'N';
    case SQL_BIT: return 'L';
    // Dates, times and timestamps share the one letter 'D'.
    case SQL_TYPE_DATE: case SQL_TYPE_TIME: case SQL_TYPE_TIMESTAMP: return 'D';
    // Binary columns, for example, end here, and PrenPartOdbcTaula then keeps them out of the row.
    default: return '-';
    }
}

namespace {
// The one place where a field index is checked: a null table, a null array, a negative index or
// one past the end all give null, so the accessors below need only test for that.
const CAMP_ODBC *Camp(const TAULA_ODBC *t, int32_t i)
{
    return t && t->camp && i >= 0 && i < t->ncamps ? &t->camp[i] : nullptr;
}
bool TipusDBFValid(char c) { return c == 'C' || c == 'D' || c == 'L' || c == 'N'; }
// Both passes of CalculaDesplacamentsFilaODBC ask this, which keeps the row size and the offsets
// in agreement.
bool PrenPartOdbcTaula(const CAMP_ODBC &c) { return TipusDBFValid(TipusDBFDeTipusSQL(&c)); }

// A text of at most n characters in a module buffer.
const char *CopiaAcotada(std::string &buffer, const char *text, size_t n)
{
    // A null text becomes empty, so the result is never null. It points into buffer and holds only
    // until that buffer is next assigned.
    buffer.assign(text ? text : "");
    if (buffer.size() > n) buffer.resize(n);
    return buffer.c_str();
}
} // namespace

char DonaTipusDBFCampODBC(const TAULA_ODBC *t, int32_t i) { return TipusDBFDeTipusSQL(Camp(t, i)); }

int EsTipusDBFCampODBC(const TAULA_ODBC *t, int32_t i) { return TipusDBFValid(DonaTipusDBFCampODBC(t, i)) ? 1 : 0; }

// The real width wins when it is known; 0 means unknown, and the display size is used. A field
// with AmpladaReal 0 and Display_Size 255 gives 255.
uint32_t DonaAmpladaCampODBC(const CAMP_ODBC *camp)
{
    if (!camp) return 0;
    return camp->AmpladaReal ? camp->AmpladaReal : camp->Display_Size;
}

uint32_t DonaAmpladaCampTaulaODBC(const TAULA_ODBC *t, int32_t i) { return DonaAmpladaCampODBC(Camp(t, i)); }

uint32_t DonaAmpladaRegistreODBC(const TAULA_ODBC *t)
{
    // Summed wide: display sizes from a driver may be as large as a 32-bit value each.
    uint64_t suma = 0;
    // Adds every column, including those with no table type, unlike the row size in
    // CalculaDesplacamentsFilaODBC. Two columns of 3,000,000,000 add up to 6,000,000,000, which is
    // returned as UINT32_MAX.
    for (int32_t i = 0; t && t->camp && i < t->ncamps; i++) suma += DonaAmpladaCampODBC(&t->camp[i]);
    return suma > UINT32_MAX ? UINT32_MAX : (uint32_t)suma;
}

const char *DonaNomCampODBC(const TAULA_ODBC *t, int32_t i)
{
    // One buffer for all calls: the next call to this function overwrites the name returned
    // before, so two names used together must be copied first.
    static std::string b;
    const CAMP_ODBC *c = Camp(t, i);
    return CopiaAcotada(b, c ? c->NomCamp : nullptr, 254);
}

const char *DonaDescripcioCampODBC(const TAULA_ODBC *t, int32_t i, int llengua)
{
    static std::string b;
    const CAMP_ODBC *c = Camp(t, i);
    // A language outside the range is treated as a missing description and gives an empty text.
    const char *d = c && llengua >= 0 && llengua < N_LLENGUES_TEXT ? c->descripcio.text[llengua] : nullptr;
    return CopiaAcotada(b, d, 2147);
}

const char *DonaDescripcioONomCampODBC(const TAULA_ODBC *t, int32_t i, int llengua)
{
    static std::string b;
    const CAMP_ODBC *c = Camp(t, i);
    const char *d = c && llengua >= 0 && llengua < N_LLENGUES_TEXT ? c->descripcio.text[llengua] : nullptr;
    // A missing or empty description, or a language out of range, falls back to the field name;
    // only a bad field index gives an empty text.
    if (c && (!d || !*d)) return CopiaAcotada(b, c->NomCamp, 254);
    return CopiaAcotada(b, d, 2147);
}

// Gives the field's own pointer, not a copy: it lasts as long as the field and is null when there
// is no URL, so callers must test it.
const char *DonaDefinicioURLCampODBC(const TAULA_ODBC *t, int32_t i)
{
    const CAMP_ODBC *c = Camp(t, i);
    return c ? c->DefinicioURL : nullptr;
}

const char *DonaTipusOriginalCampODBC(const TAULA_ODBC *t, int32_t i)
{
    const CAMP_ODBC *c = Camp(t, i);
    // Never null, but it may be the field's own text, which must not be kept after the table is
    // released.
    return c && c->TipusOriginal ? c->TipusOriginal : "";
}

uint32_t EsHipervincleCampODBC(const TAULA_ODBC *t, int32_t i) { return Camp(t, i) ? Camp(t, i)->hipervincle : 0; }
uint32_t EsContingutIncrustatCampODBC(const TAULA_ODBC *t, int32_t i)
{
    return Camp(t, i) ? Camp(t, i)->ContingutIncrustat : 0;
}
uint32_t EsExpressioCampODBC(const TAULA_ODBC *t, int32_t i) { return Camp(t, i) ? Camp(t, i)->expressio : 0; }

// Ignores case, as _stricmp does, and skips fields without a name. With repeated names the first
// one wins; -1 means not found, or a null table or name.
int32_t CercaIndexCampODBC(const TAULA_ODBC *t, const char *nom)
{
    for (int32_t i = 0; nom && t && t->camp && i < t->ncamps; i++)
        if (t->camp[i].NomCamp && _stricmp(t->camp[i].NomCamp, nom) == 0) return i;
    return -1;
}

int ExisteixCampODBC(const TAULA_ODBC *t, const char *nom)
{
    // Needed before the search, which would match an empty name with a field whose name is empty.
    if (!nom || !*nom) return 0;
    return CercaIndexCampODBC(t, nom) >= 0 ? 1 : 0;
}

// Lays out a row in two passes: the first adds up the sizes and refuses a row that is empty or too
// large, the second sets each field's offsets. Gives 0, or 1 with the error shown and the fields
// and outputs untouched.
int CalculaDesplacamentsFilaODBC(TAULA_ODBC *t, uint32_t *bytes_text, uint32_t *bytes_indicadors)
{
    uint64_t text = 0, indicadors = 0;
    for (int32_t i = 0; t && t->camp && i < t->ncamps; i++)
        if (PrenPartOdbcTaula(t->camp[i])) {
            // One byte more than the width, for the terminating null of each text; the length
            // indicators are added up apart.
            text += (uint64_t)t->camp[i].Display_Size + 1;
            indicadors += sizeof(SQLLEN);
        }
    // No column that can be read. A null t also ends here, so the code below can use it without a
    // test.
    if (!indicadors) {
        MostraMissatgeErrorId(9110, t && t->TipusTaula ? t->TipusTaula : "");
        return 1;
    }
    // A row is addressed with 32-bit offsets: one that would not fit is refused, not wrapped.
    if (text + indicadors > UINT32_MAX) {
        MostraMissatgeError(FormataText("A row of %llu bytes is too large to be read.",
                                        (unsigned long long)(text + indicadors)).c_str());
        return 1;
    }
    // Each field starts where the previous one ends, and field 0 keeps the offsets it has. From 0,
    // widths 10, 5 and 8 give 0, 10, 15 without terminators and 0, 11, 17 with them. A column with
    // no table type takes no room, so the next one gets the same offset. The test is by type, not
    // by visible.
    for (int32_t i = 1; i < t->ncamps; i++) {
        CAMP_ODBC &c = t->camp[i];
        const CAMP_ODBC &p = t->camp[i - 1];
        c.BytesAcumulatsDisplay_Size = p.BytesAcumulatsDisplay_Size;
        c.BytesAcumulatsDisplay_SizeAmbBarra0iNomesVisibles = p.BytesAcumulatsDisplay_SizeAmbBarra0iNomesVisibles;
        if (PrenPartOdbcTaula(p)) {
            c.BytesAcumulatsDisplay_Size += p.Display_Size;
            c.BytesAcumulatsDisplay_SizeAmbBarra0iNomesVisibles += p.Display_Size + 1;
        }
    }
    // Either output may be null when the caller doesn't need it.
    if (bytes_text) *bytes_text = (uint32_t)text;
    if (bytes_indicadors) *bytes_indicadors = (uint32_t)indicadors;
    return 0;
}

// Turns a date around in place, between year first and day first. Mode 1 puts the year first; any
// other mode puts the day first and drops the time. A text shorter than 10 characters is left as
// it is, unless it is empty.
void FormataDataODBC_a_Normal(CAMP_ODBC *camp, char *text, int mode)
{
    if (!text) return;
    if (!*text) {
        // An empty date becomes eight blanks, so even for an empty text the buffer must have room
        // for 9 bytes.
        strcpy(text, "        ");
        return;
    }
    if (strlen(text) < 10) return;
    char o[11];
    memcpy(o, text, 10);
    o[10] = 0;
    if (mode == 1) {
        // dd?mm?yyyy -> yyyy?mm?dd, the separators kept
        char r[11] = {o[6], o[7], o[8], o[9], o[5], o[3], o[4], o[2], o[0], o[1], 0};
        memcpy(text, r, 10);
        return;
    }
    // Cuts the time off at the blank, which also ends the text after the ten characters written
    // below: "2023-12-25 10:30:00" becomes "25-12-2023".
    if (char *blanc = strchr(text, ' ')) *blanc = 0;
    char r[11] = {o[8], o[9], o[7], o[5], o[6], o[4], o[0], o[1], o[2], o[3], 0};
    memcpy(text, r, 10);
    if (!camp) return;
    // Mode 2 only checks the result and leaves the field's widths alone.
    if (mode == 2) {
        if (!ValidaTextData(text, 0)) MostraMissatgeError("Internal Error in FormataDataODBC_a_Normal()");
        return;
    }
    // The column now shows ten characters. CalculaDesplacamentsFilaODBC works from Display_Size,
    // so offsets calculated before this change and after it can differ.
    camp->Display_Size = camp->AmpladaReal = 10;
}
