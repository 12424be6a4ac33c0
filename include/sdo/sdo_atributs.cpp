// The attributes of an Oracle Spatial layer as a DBF table: described from Oracle's column dictionary,
// fitted to the first block an import fetches, and each fetched row turned into a record.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dbf/datadbf.h"
#include "dbf/f_dbf_tipus.h"
#include "general/cadenes.h"
#include "general/carac.h"
#include "general/memoria.h"
#include "general/missatge.h"
#include "general/nombtext.h"
#include "general/stb.h"
#include "general/tempsis.h"
#include "odbc/odbc_c.h"
#include "odbc/odbc_consulta.h"
#include "sdo/sdo_intern.h"
#include "sdo/sdo_progres.h"

namespace {

// The widest ODBC timestamp, "1999-12-31 23:59:59.999".
const uint32_t kAmpladaDataHoraSDO = 23;
// The widest DBF number field.
const uint32_t kAmpladaMaximaNSDO = 21;

// These are ODBC's approximate types, SQL_FLOAT, SQL_REAL and SQL_DOUBLE. AjustaCampsTaulaSDO
// measures such columns from their fetched values, while the other numbers keep their dictionary
// width and take the scale of the result column.
bool EsColumnaRealSDO(const CAMP_ODBC &c) { return c.TipusDadesSQL == 6 || c.TipusDadesSQL == 7 || c.TipusDadesSQL == 8; }

// The columns of a result that hold attributes: those with a DBF form, the trailing ones left out.
std::vector<int32_t> ColumnesAtributsSDO(const TAULA_ODBC *t, uint32_t n_finals)
{
    std::vector<int32_t> v;
    // The SELECT texts put the coordinates behind the attributes, so dropping n_finals columns
    // from the end leaves only fields. If n_finals exceeds the column count, n is negative and the
    // list comes back empty.
    int32_t n = t->ncamps - (int32_t)n_finals;
    for (int32_t i = 0; i < n; i++)
        if (EsTipusDBFCampODBC(t, i)) v.push_back(i);
    return v;
}

// A global block of at least n bytes, grown zero-filled.
bool AsseguraMidaGlobalSDO(char **bloc, size_t *mida, size_t n)
{
    // A block that is already large enough is left as it is, old contents included, so a caller
    // that needs it clear must clear it. Growing may move the block: pointers into it have to be
    // taken again from *bloc. On failure *bloc and *mida keep their former values.
    if (*bloc && *mida >= n) return true;
    void *nou = *bloc ? ReassignaMemoriaGlobal(*bloc, n, GMEM_MOVEABLE | GMEM_ZEROINIT) : nullptr;
    if (!*bloc) {
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, n);
        nou = h ? GlobalLock(h) : nullptr;
    }
    if (!nou) {
        MostraErrorMancaMemoria();
        return false;
    }
    // Only the part beyond the old size is cleared, so this has to run before *mida takes the new
    // size.
    if (*bloc && n > *mida) memset((char *)nou + *mida, 0, n - *mida);
    *bloc = (char *)nou;
    *mida = n;
    return true;
}

// Takes the locked address, not the handle, for callers that hold nothing else. Null counts as
// size 0.
size_t MidaGlobalSDO(const void *bloc) { return bloc ? GlobalSize(GlobalHandle(bloc)) : 0; }

} // namespace

// Added up over rows and layers by LlegeixRegistreTaulaSDO until InformaCaractersPerdutsSDO clears
// it.
unsigned long g_caracters_perduts_sdo = 0;

// The counter is cleared even when capa is null and no message appears, so the next layer starts
// from zero.
void InformaCaractersPerdutsSDO(const CAPA_SDO *capa)
{
    if (g_caracters_perduts_sdo && capa)
        MostraMissatgeInformacio(
            FormataMissatge(9349, g_caracters_perduts_sdo, capa->Taula ? capa->Taula : "", kJocTaulaSDO).c_str());
    g_caracters_perduts_sdo = 0;
}

// The result is the common form in which names from the dictionary, the query result and the
// tables are compared. Blanks go before the cut, so that leading ones do not use up the permitted
// length. Null is treated as an empty name.
std::string NomCampValidSDO(const char *nom)
{
    char b[MIDA_NOM_CAMP_BDXP + 256];
    CopiaCadenaAcotada(b, nom ? nom : "", sizeof b);
    TreuBlancsExtrems(b);
    b[MAX_LONG_NOM_CAMP] = 0;
    ComprovaNomCampLlarg(b);
    return b;
}

// Restores Oracle's own column names in atributs, because the SELECT texts delimit them and a
// delimited name must match exactly. Fields are found by their cleaned name. If the query fails or
// has no rows, they stay as they were.
void NomsColumnesOrigenSDO(CAPA_SDO *capa, BDXP *atributs)
{
    if (!capa || !capa->Connexio || !capa->Taula || !atributs || !atributs->ncamps) return;
    std::string taula = capa->NomTaula ? capa->NomTaula : NomDiccionariSDO(capa->Taula);
    std::string sql = "SELECT COLUMN_NAME FROM ALL_TAB_COLUMNS WHERE TABLE_NAME=" + LiteralSQL(taula);
    if (capa->Propietari) sql += " AND OWNER=" + LiteralSQL(capa->Propietari);
    bool fila = false;
    if (ConsultaSDO(capa, sql, true, &fila, nullptr) || !fila) return;
    const BDODBC *bd = capa->Connexio;
    for (uint32_t f = 0; f < bd->consultes[0].NFiles; f++) {
        const char *v = ValorFilaSDO(bd, 0, f, 0);
        std::string nom = v ? v : "";
        // The dictionary pads nothing but a fixed-width column would: only trailing blanks are not the name's.
        nom.erase(nom.find_last_not_of(' ') + 1);
        // A name that does not fit whole in NomCamp is passed over, since a cut one would no
        // longer name the column.
        if (nom.empty() || nom.size() >= sizeof atributs->Camp[0].NomCamp) continue;
        std::string net = NomCampValidSDO(nom.c_str());
        if (net == nom) continue;
        for (uint32_t i = 0; i < atributs->ncamps; i++)
            if (net == atributs->Camp[i].NomCamp) CopiaCadenaAcotada(atributs->Camp[i].NomCamp, nom.c_str(), sizeof atributs->Camp[i].NomCamp);
    }
}

// Returns 'C', 'D', 'N' or 'L', or '-' for a type without a DBF form, null included.
// LlegeixCampsTaulaSDO leaves the '-' columns out. Case is ignored, but the whole type name has to
// match.
char TipusDBFDeTipusOracle(const char *tipus)
{
    static const char *const c[] = {"CHAR", "CHARACTER", "VARCHAR", "VARCHAR2", "NCHAR", "NVARCHAR", "NVARCHAR2",
                                    "LONG", "CLOB", "NCLOB", "TIMESTAMP"};
    static const char *const d[] = {"DATE", "TIME"};
    static const char *const n[] = {"NUMBER", "NUMERIC", "DECIMAL", "DEC", "INTEGER", "INT",
                                    "SMALLINT", "FLOAT", "REAL", "DOUBLE PRECISION", "DOUBLE"};
    if (!tipus) return '-';
    for (const char *t : c)
        if (!_stricmp(tipus, t)) return 'C';
    for (const char *t : d)
        if (!_stricmp(tipus, t)) return 'D';
    for (const char *t : n)
        if (!_stricmp(tipus, t)) return 'N';
    // Oracle names every timestamp with its precision ("TIMESTAMP(6)", "... WITH TIME ZONE"): a date and
    // time like DATE, never a column to leave out without a word.
    if (!_strnicmp(tipus, "TIMESTAMP(", 10)) {
        const char *p = tipus + 10;
        while (*p >= '0' && *p <= '9') p++;
        // At least one digit is required: "TIMESTAMP(6) WITH TIME ZONE" stops at the parenthesis
        // and gives 'D', while "TIMESTAMP()" falls through to '-'.
        if (p > tipus + 10 && *p == ')' &&
            (!p[1] || !_stricmp(p + 1, " WITH TIME ZONE") || !_stricmp(p + 1, " WITH LOCAL TIME ZONE")))
            return 'D';
    }
    return !_stricmp(tipus, "BIT") || !_stricmp(tipus, "BOOLEAN") ? 'L' : '-';
}

// Returns 0 on success and 1 on failure, the reverse of AjustaCampsTaulaSDO. *out is written only
// on success, and the table then belongs to the caller. Types and widths are provisional until the
// first block has been fetched.
int LlegeixCampsTaulaSDO(CAPA_SDO *capa, BDXP **out)
{
    if (!capa || !capa->Connexio || !capa->Taula || !out) return 1;
    std::string taula = capa->NomTaula ? capa->NomTaula : NomDiccionariSDO(capa->Taula);
    std::string sql = "SELECT COLUMN_NAME, DATA_TYPE, DATA_SCALE, DATA_LENGTH FROM ALL_TAB_COLUMNS WHERE TABLE_NAME=" +
                      LiteralSQL(taula);
    if (capa->Propietari) sql += " AND OWNER=" + LiteralSQL(capa->Propietari);
    bool fila;
    if (ConsultaSDO(capa, sql, true, &fila, nullptr) || !fila) return 1;
    const BDODBC *bd = capa->Connexio;
    uint32_t n_files = bd->consultes[0].NFiles;
    auto valor = [&](uint32_t f, int32_t c) {
        const char *v = ValorFilaSDO(bd, 0, f, c);
        std::string s = v ? v : "";
        size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
        return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
    };
    // An upper bound: it leaves out the geometry but still counts columns without a DBF form. With
    // six rows, one the geometry and one a BLOB, n is 5 and four fields get filled;
    // CanviaNCampsBDXP then drops the spare one.
    uint32_t n = 0;
    for (uint32_t f = 0; f < n_files; f++)
        if (_stricmp(valor(f, 0).c_str(), capa->CampGeometria)) n++;
    BDXP *b = CreaBDXP(n);
    if (!b) return 1;
    uint32_t omplerts = 0;
    for (uint32_t f = 0; f < n_files && omplerts < n; f++) {
        std::string nom = valor(f, 0);
        if (!_stricmp(nom.c_str(), capa->CampGeometria)) continue;
        char tipus = TipusDBFDeTipusOracle(valor(f, 1).c_str());
        if (tipus == '-') continue;
        unsigned long escala = strtoul(valor(f, 2).c_str(), nullptr, 10);
        unsigned long amplada = strtoul(valor(f, 3).c_str(), nullptr, 10);
        unsigned long maxim = tipus == 'N' ? 21 : 254;
        // Oracle gives a NUMBER a length of 22 bytes, which becomes 21 here; a VARCHAR2(4000)
        // becomes 254.
        if (amplada > maxim) amplada = maxim;
        // The counter advances only when the field was accepted, so the slot of a rejected one
        // goes to the next column.
        if (OmpleCampBDXP(&b->Camp[omplerts], NomCampValidSDO(nom.c_str()).c_str(), "", tipus, (uint32_t)amplada,
                          (uint8_t)escala, 1))
            omplerts++;
    }
    CanviaNCampsBDXP(b, omplerts);
    std::string fitxer = capa->Taula;
    if (fitxer.size() < 4 || _stricmp(fitxer.c_str() + fitxer.size() - 4, ".dbf")) fitxer += ".dbf";
    CopiaCadenaAcotada(b->NomFitxer, fitxer.c_str(), sizeof b->NomFitxer);
    *out = b;
    return 0;
}

// Attribute column i of query k, field i of atributs and field primer + i of sortida must be the
// same field. Returns 1 on success and 0 after a message. A failure midway leaves the earlier
// fields already changed.
int AjustaCampsTaulaSDO(CAPA_SDO *capa, uint32_t k, BDXP *atributs, BDXP *sortida, uint32_t primer, uint32_t n_finals)
{
    BDODBC *bd = capa->Connexio;
    CONSULTA_SQL *q = bd && k < bd->NConsultesSQL ? &bd->consultes[k] : nullptr;
    if (!q || !q->descripcio || q->descripcio->ncamps <= 0) {
        MostraMissatgeErrorId(350);
        return 0;
    }
    TAULA_ODBC *t = q->descripcio;
    std::vector<int32_t> columnes = ColumnesAtributsSDO(t, n_finals);
    if (columnes.size() != atributs->ncamps) {
        MostraMissatgeError(FormataText("%s (%u)", stb(0, 9139, IDIOMA_ACTUAL), (unsigned)columnes.size()).c_str());
        return 0;
    }
    sortida->CharSet = 88; // code page 1252, kJocTaulaSDO
    const CONNEXIO_ODBC *cn = &bd->connexions[0];
    for (uint32_t i = 0; i < columnes.size(); i++) {
        CAMP_ODBC &c = t->camp[columnes[i]];
        CAMP_BDXP &fa = atributs->Camp[i];
        CAMP_BDXP *fs = primer + i < sortida->ncamps ? &sortida->Camp[primer + i] : nullptr;
        std::string nom = NomCampValidSDO(c.NomCamp);
        // The atributs side is cleaned before comparing because NomsColumnesOrigenSDO may have put
        // Oracle's spelling back there. The output table is expected to hold the cleaned name
        // already.
        if (!fs || nom != NomCampValidSDO(fa.NomCamp) || nom != fs->NomCamp) {
            MostraMissatgeErrorId(486, (long)2908, kModulSDO);
            return 0;
        }
        char tipus = TipusDBFDeTipusSQL(&c);
        uint8_t decimals = c.escala > 0 && c.escala < 256 ? (uint8_t)c.escala : 0;
        fa.tipus = fs->tipus = tipus;
        fa.decimals = fs->decimals = decimals;
        // A DBF date field holds only year, month and day, so a date becomes text wide enough to
        // keep its time.
        if (tipus == 'D') {
            fa.tipus = fs->tipus = 'C';
            fa.BytesPerCamp = fs->BytesPerCamp = kAmpladaDataHoraSDO;
        } else if (tipus == 'N' && EsColumnaRealSDO(c)) {
            // Decimals and width from the values of the block: the floating column's own say nothing.
            uint32_t amplada = DonaAmpladaCampODBC(&c), comptador = 0;
            if (q->NFiles) {
                fa.decimals = fs->decimals = 0;
                for (uint32_t f = 0; f < q->NFiles; f++) {
                    char *v = q->files[f] + c.BytesAcumulatsDisplay_SizeAmbBarra0iNomesVisibles;
                    NormalitzaSeparadorDecimal(v, cn->SeparadorDecimal, cn->SeparadorMilers);
                    // Trailing zeros are removed from a copy, so the fetched row keeps them:
                    // "2.500" counts as one decimal.
                    std::vector<char> copia(v, v + strlen(v) + 1);
                    TreuZerosDecimalsFinals(copia.data());
                    uint32_t d = (uint32_t)DonaNombreDecimals(copia.data());
                    if (d > fa.decimals) fa.decimals = fs->decimals = (uint8_t)(d > 255 ? 255 : d);
                    const char *p = copia.data();
                    // LlegeixRegistreTaulaSDO puts a zero before a bare decimal point, and this
                    // reserves its place. With width 4, ".125" fills the field, so comptador
                    // becomes 1 and the width 5, enough for "0.125".
                    if (strchr(p, '.') && (p[0] == '.' || p[0] == '-') && strlen(p) >= amplada + comptador) comptador++;
                }
            }
            fa.BytesPerCamp = fs->BytesPerCamp = amplada + comptador;
            if ((uint8_t)fa.BytesPerCamp < fa.decimals) fa.decimals = fs->decimals = 0;
        }
        if (!_stricmp(fa.NomCamp, "ROWID")) fa.BytesPerCamp = fs->BytesPerCamp = DonaAmpladaCampODBC(&c);
    }
    // Both layouts are prepared once types and widths are final, and before the shift below, which
    // works on the finished offsets.
    PreparaCapcaleraBDXP(atributs);
    PreparaCapcaleraBDXP(sortida);
    // Attribute records are copied whole behind the graphic identifier: no deletion flag of their own.
    for (uint32_t i = 0; i < atributs->ncamps; i++) atributs->Camp[i].BytesAcumulats--;
    atributs->BytesPerRegistre--;
    return 1;
}

// Writes row fila of query k into *registre, after AjustaCampsTaulaSDO has fitted both tables. A
// number that does not fit widens its field in both of them, so the record length may change and
// the three buffers may move: callers must read them again after each call. Returns 0 on failure.
int LlegeixRegistreTaulaSDO(CAPA_SDO *capa, uint32_t k, BDXP *sortida, uint32_t primer, BDXP *atributs, uint32_t fila,
                            char **registre, char **registre_sortida, char **valor, size_t *mida_valor)
{
    BDODBC *bd = capa->Connexio;
    const CONSULTA_SQL &q = bd->consultes[k];
    const TAULA_ODBC *t = q.descripcio;
    const CONNEXIO_ODBC *cn = &bd->connexions[0];
    // No trailing columns are left out here, but they come after the attributes and the loop stops
    // at atributs->ncamps.
    std::vector<int32_t> columnes = ColumnesAtributsSDO(t, 0);
    for (uint32_t i = 0; i < atributs->ncamps && i < columnes.size(); i++) {
        const CAMP_ODBC &c = t->camp[columnes[i]];
        CAMP_BDXP *fa = &atributs->Camp[i];
        // The two spare bytes are for the terminator and for the zero that may be put before a
        // decimal point.
        size_t cal = (size_t)std::max<uint32_t>(c.Display_Size, fa->BytesPerCamp) + 2;
        if (!AsseguraMidaGlobalSDO(valor, mida_valor, cal)) return 0;
        memset(*valor, 0, *mida_valor);
        const char *text = q.files[fila] + c.BytesAcumulatsDisplay_SizeAmbBarra0iNomesVisibles;
        CopiaCadenaAcotada(*valor, text, *mida_valor);
        char *v = *valor;
        if (fa->tipus == 'C' && TipusDBFDeTipusSQL(&c) == 'D') {
            if (*v) {
                char dma[64] = "";
                FormataDataHoraODBC_a_DMA(v, dma, 1);
                CopiaCadenaAcotada(v, dma, *mida_valor);
            }
        } else if (fa->tipus == 'D') {
            ConverteixValorODBCaDBF(t, columnes[i], 3, cn->SeparadorDecimal, cn->SeparadorMilers, v);
            ValidaTextData(v, 0);
        } else if (fa->tipus == 'N') {
            ConverteixValorODBCaDBF(t, columnes[i], 3, cn->SeparadorDecimal, cn->SeparadorMilers, v);
            TreuBlancsExtrems(v);
            TreuZerosDecimalsFinals(v);
            size_t llarg_abans = strlen(v);
            bool zero = false;
            // ".5" becomes "0.5" and "-.5" becomes "-0.5": the tail moves one place together with
            // its terminator.
            if (v[0] == '.' || (v[0] == '-' && v[1] == '.')) {
                size_t p = v[0] == '.' ? 0 : 1;
                memmove(v + p + 1, v + p, strlen(v + p) + 1);
                v[p] = '0';
                zero = true;
            }
            uint32_t decimals = (uint32_t)DonaNombreDecimals(v);
            uint32_t creix = 0;
            // More decimals widen the field by the difference, plus one for the point if it had
            // none. Width 5 without decimals and the value "3.25" give a growth of 3: width 8 with
            // 2 decimals.
            if (fa->decimals < decimals) creix = decimals - fa->decimals + (fa->decimals == 0 ? 1 : 0);
            // With width 3 and 2 decimals, ".25" filled the field before it became "0.25", so one
            // more character is needed.
            if (zero && fa->BytesPerCamp <= llarg_abans) creix++;
            // Digits beyond the width would be lost: they widen the field too.
            if (strlen(v) > fa->BytesPerCamp + creix) creix = (uint32_t)strlen(v) - fa->BytesPerCamp;
            // A DBF number holds 21 characters: a value wider than that is never cut.
            if (creix && fa->BytesPerCamp + creix > kAmpladaMaximaNSDO) {
                MostraMissatgeErrorId(9348, v, fa->NomCamp, (unsigned)fa->BytesPerCamp);
                return 0;
            }
            if (creix) {
                if (capa->hDlgProgres) MostraProgresSDO(capa->hDlgProgres, capa->IdControlProgres, stb(0, 9392, IDIOMA_ACTUAL));
                uint32_t s = primer + i;
                uint8_t nous_decimals = (uint8_t)std::max<uint32_t>(fa->decimals, decimals);
                // The two calls report in opposite ways: DesaNRegistresBDXP gives zero on failure,
                // CanviaAmpladaIDecimalsCamp gives nonzero.
                if (!DesaNRegistresBDXP(sortida) ||
                    CanviaAmpladaIDecimalsCamp(sortida, s, sortida->Camp[s].BytesPerCamp + creix, nous_decimals, 1, 0))
                    return 0;
                fa->decimals = nous_decimals;
                fa->BytesPerCamp = sortida->Camp[s].BytesPerCamp;
                atributs->BytesPerRegistre += creix;
                // Only the fields behind this one move, so cells already written in this record
                // stay valid. With a growth of 3, an offset of 12 becomes 15.
                for (uint32_t j = i + 1; j < atributs->ncamps; j++) atributs->Camp[j].BytesAcumulats += creix;
                // The file is positioned behind its last record, computed with the new record
                // length. The cast keeps the product in 64 bits.
                if (EsFitxerBDXPObert(sortida) &&
                    PosicionaFitxerBDXP(sortida, sortida->OffsetPrimerRegistre +
                                                     (uint64_t)sortida->nRegistres * sortida->BytesPerRegistre))
                    return 0;
                // Only the addresses are passed in, so the sizes are asked of the heap. Both
                // records must grow before the cell is written, or the longer layout would run
                // past their end.
                size_t m1 = MidaGlobalSDO(*registre), m2 = MidaGlobalSDO(*registre_sortida);
                if (!AsseguraMidaGlobalSDO(registre, &m1, atributs->BytesPerRegistre + 1) ||
                    !AsseguraMidaGlobalSDO(registre_sortida, &m2, sortida->BytesPerRegistre + 1))
                    return 0;
                if (capa->hDlgProgres) MostraProgresSDO(capa->hDlgProgres, capa->IdControlProgres, "");
            }
            TreuZerosDecimalsFinals(v);
            std::string r = v;
            // Numbers are right-aligned: "3.25" in a field of width 8 gets four blanks in front.
            if (r.size() < fa->BytesPerCamp) r = std::string(fa->BytesPerCamp - r.size(), ' ') + r;
            if (!AsseguraMidaGlobalSDO(valor, mida_valor, r.size() + 2)) return 0;
            // The block may have moved when it grew, so v is taken again.
            v = *valor;
            strcpy(v, r.c_str());
        } else if (const SQLWCHAR *ample = fa->tipus == 'C' ? TextAmpleFilaODBC(t, q.files[fila], columnes[i]) : nullptr) {
            // Wide text straight into the table's code page: a character it lacks is "?", counted.
            std::string r = TextDeAmpleAJoc((const WCHAR *)ample, kJocTaulaSDO, &g_caracters_perduts_sdo);
            if (!AsseguraMidaGlobalSDO(valor, mida_valor, r.size() + 2)) return 0;
            v = *valor;
            memcpy(v, r.c_str(), r.size() + 1);
        } else {
            ConverteixValorODBCaDBF(t, columnes[i], 3, cn->SeparadorDecimal, cn->SeparadorMilers, v);
        }
        // The cell: the value left-aligned (numbers come aligned), blanks after it.
        size_t l = strlen(v);
        // Text longer than the field is cut at its width, and no terminator is written, since the
        // next cell follows directly.
        char *celda = *registre + fa->BytesAcumulats;
        memset(celda, ' ', fa->BytesPerCamp);
        memcpy(celda, v, std::min<size_t>(l, fa->BytesPerCamp));
    }
    return 1;
}

// Names the layer in ODBC diagnostics for the lifetime of the object. The previous name is kept in
// abans, so nested objects each restore the one around them.
CapaEnDiagnosticsSDO::CapaEnDiagnosticsSDO(const CAPA_SDO *capa) : abans(DonaCapaDiagnosticODBC())
{
    EstableixCapaDiagnosticODBC(capa && capa->Taula ? capa->Taula : nullptr);
}

CapaEnDiagnosticsSDO::~CapaEnDiagnosticsSDO() { EstableixCapaDiagnosticODBC(abans.c_str()); }
