// Export of ODBC tables and queries into DBF files. The first reading measures every value (the longest,
// times of day in date columns, decimals of floating columns, values a DBF type cannot hold, characters the
// table's code page cannot hold) and keeps the rows in a temporary file; the rows are then written from it
// into a table beside the destination, renamed over it once complete. The source is read once, so volatile
// values (now(), random()) are written as measured. Only a value longer than its first buffer makes a second
// reading, inside the same transaction as the first (one state of the data where the driver has
// transactions), checked against the first. Values are fetched as UTF-16, whatever the driver's own narrow
// text is, and converted to the table's code page. Memory stays bounded by one block whatever the number of
// rows: the connection asks the drivers that would cache a whole result for a streaming cursor.
#include "metadata/odbc_dbf_exporta.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dbf/datadbf.h"
#include "dbf/f_dbf_cella.h"
#include "dbf/f_dbf_taula_nova.h"
#include "dbf/f_dbf_valors.h"
#include "dbf/lect_dbf.h"
#include "rel/odbc_dbf.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/missatge.h"
#include "general/nombtext.h"
#include "general/tempsis.h"
#include "general/temporal.h"
#include "general/textcomu.h"
#include "metadata/qualitat_parametres.h"
#include "odbc/odbc_c.h"
#include "odbc/odbc_consulta.h"
#include "odbc/odbc_drivers.h"

void (*GanxoExportacioODBC)(int moment) = nullptr;

namespace {

const char kModulOdbcDbfExporta[] = "odbc_dbf";
// Rows per fetched block, and the bytes a block may take (a block holds one row at least).
const uint32_t kFilesBloc = 1024;
const size_t kBytesBloc = 4u << 20;
// The longest text kept whole; a longer value is cut and its column reported as too long.
const uint32_t kAmpladaMaximaText = 2097152;
// A numeric field's width is one byte of its descriptor.
const uint32_t kAmpladaMaximaNumero = 255;
// Characters a first reading gives to numbers, dates and times: a longer value fits no DBF number or date.
const uint32_t kCapacitatNumero = kAmpladaMaximaNumero + 1;
const uint32_t kCapacitatData = 64;
// The length of "1999-12-31 23:59:59.999".
const uint32_t kAmpladaDataHora = 23;
// The table's code page: the program's own.
const UINT kPaginaCodis = 1252;

bool Afegeix(char ***llista, uint32_t *n, const char *text)
{
    char **nova = (char **)realloc(*llista, ((size_t)*n + 1) * sizeof(char *));
    if (!nova) return MostraMissatgeErrorId(264), false;
    *llista = nova;
    if (!(nova[*n] = DuplicaText(text ? text : ""))) return MostraMissatgeErrorId(264), false;
    (*n)++;
    return true;
}

bool EsFlotant(int16_t tipus) { return tipus == SQL_FLOAT || tipus == SQL_REAL || tipus == SQL_DOUBLE; }
bool EsHora(int16_t tipus) { return tipus == SQL_TYPE_TIME || tipus == SQL_TIME; }
bool EsXifra(char c) { return c >= '0' && c <= '9'; }

// Whether a date-time text holds a time of day.
bool TeHora(const char *text)
{
    SYSTEMTIME t{};
    DataHoraODBC_a_SYSTEMTIME(&t, text, 0);
    return (t.wHour >= 1 && t.wHour <= 24) || (t.wMinute >= 1 && t.wMinute <= 60) ||
           (t.wSecond >= 1 && t.wSecond <= 60);
}

// Whether a text begins with a date written year-month-day ("2024-03-07").
bool ComencaAmbData(const std::string &v)
{
    return v.size() >= 10 && EsXifra(v[0]) && EsXifra(v[1]) && EsXifra(v[2]) && EsXifra(v[3]) && v[4] == '-' &&
           EsXifra(v[5]) && EsXifra(v[6]) && v[7] == '-' && EsXifra(v[8]) && EsXifra(v[9]);
}

// A date value as a DBF date cell ("YYYYMMDD"), or false when a DBF date cannot hold it whole: a valid
// date alone or at midnight ("2024-03-07", "2024-03-07 00:00:00.000").
bool CellaData(const std::string &v, char cella[11])
{
    if (!ComencaAmbData(v)) return false;
    if (v.size() > 10) {
        if (v[10] != ' ') return false;
        for (size_t k = 11; k < v.size(); k++)
            if (v[k] != '0' && v[k] != ':' && v[k] != '.') return false;
    }
    snprintf(cella, 11, "%.2s-%.2s-%.4s", v.c_str() + 8, v.c_str() + 5, v.c_str());
    return ValidaTextData(cella, 0) == 1;
}

// A date-time value as text with its date written day-month-year and the rest as it came.
std::string TextDataHora(const std::string &v)
{
    if (!ComencaAmbData(v)) return v;
    return v.substr(8, 2) + "-" + v.substr(5, 2) + "-" + v.substr(0, 4) + v.substr(10);
}

// Whether a text, its separators already normalised, is a number a DBF numeric field holds.
bool EsNombre(const std::string &v)
{
    size_t i = 0, n = v.size();
    if (i < n && (v[i] == '-' || v[i] == '+')) i++;
    size_t xifres = 0;
    while (i < n && EsXifra(v[i])) i++, xifres++;
    if (i < n && v[i] == '.') {
        i++;
        while (i < n && EsXifra(v[i])) i++, xifres++;
    }
    if (!xifres) return false;
    if (i < n && (v[i] == 'e' || v[i] == 'E')) {
        i++;
        if (i < n && (v[i] == '-' || v[i] == '+')) i++;
        size_t e = 0;
        while (i < n && EsXifra(v[i])) i++, e++;
        if (!e) return false;
    }
    return i == n;
}

// UTF-16 text as the table's code page; sets *perdut when some character has no byte there.
std::string DeUTF16(const SQLWCHAR *text, size_t n, bool *perdut)
{
    *perdut = false;
    if (!n) return {};
    BOOL usat = FALSE;
    int mida = WideCharToMultiByte(kPaginaCodis, WC_NO_BEST_FIT_CHARS, (LPCWSTR)text, (int)n, nullptr, 0, nullptr,
                                   &usat);
    if (mida <= 0) {
        *perdut = true;
        return std::string(n, '?');
    }
    std::string r((size_t)mida, '\0');
    WideCharToMultiByte(kPaginaCodis, WC_NO_BEST_FIT_CHARS, (LPCWSTR)text, (int)n, &r[0], mida, nullptr, &usat);
    *perdut = usat != FALSE;
    return r;
}

// Order-independent digest of the rows read: a change of any value, or of the number of rows, between the
// two readings shows in it, while rows that come back in another order do not.
struct Empremta {
    uint64_t suma = 0;
    uint64_t files = 0;
    bool operator==(const Empremta &o) const { return suma == o.suma && files == o.files; }
};

uint64_t FNV(uint64_t h, const void *dades, size_t n)
{
    const unsigned char *p = (const unsigned char *)dades;
    for (size_t i = 0; i < n; i++) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

uint64_t Barreja(uint64_t h)
{
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    return h ^ (h >> 33);
}

std::string TextEstret(const char *text, bool *perdut);
std::string NomFontInforme(const char *text);

// One value of a row, as the export sees it: in the table's code page, with what the source held.
struct Valor {
    bool nul = true;
    std::string text;
    uint64_t necessari = 0; // characters the source value has (more than text holds when it was cut)
    bool tallat = false;    // the buffer held only part of the value
    bool perdut = false;    // a character had no byte in the table's code page
};

// One export: the columns that have a DBF type, what the rows tell about them, and the table written.
class Exportacio {
public:
    Exportacio(TAULA_ODBC *t, const char *separador_decimal, const char *separador_milers)
        : t_(t), decimal_(separador_decimal ? separador_decimal : "."),
          milers_(separador_milers ? separador_milers : "")
    {
        for (int32_t i = 0; t && i < t->ncamps; i++) {
            char tipus = TipusDBFDeTipusSQL(&t->camp[i]);
            if (tipus != 'C' && tipus != 'N' && tipus != 'D' && tipus != 'L') continue;
            Columna c;
            c.odbc = i;
            c.tipus = tipus;
            c.temps = EsHora(t->camp[i].TipusDadesSQL);
            if (c.temps) c.tipus = 'C';
            c.nom = t->camp[i].NomCamp ? t->camp[i].NomCamp : "";
            c.nom_font = c.nom;
            columnes_.push_back(c);
        }
    }
    ~Exportacio() { AlliberaBDXPIBuffer(bd_, nullptr, 0); }

    bool SenseCamps() const { return columnes_.empty(); }
    size_t NColumnes() const { return columnes_.size(); }
    int32_t ColumnaODBC(size_t k) const { return columnes_[k].odbc; }
    // The names as the source gives them, in the table's code page.
    void CanviaNom(size_t k, const std::string &nom, bool perdut, const std::string &nom_font)
    {
        columnes_[k].nom = nom;
        columnes_[k].nom_font = nom_font;
        if (perdut) columnes_[k].perdut = true;
    }
    // Characters a buffer gives the column in the first reading.
    uint32_t CapacitatInicial(size_t k) const
    {
        const Columna &c = columnes_[k];
        const CAMP_ODBC &camp = t_->camp[c.odbc];
        uint32_t d = std::max<uint32_t>(camp.Display_Size, 1);
        if (c.tipus == 'N') return std::max(d, kCapacitatNumero);
        if (c.tipus == 'D' || c.temps || c.tipus == 'L') return std::max(d, kCapacitatData);
        return std::min(d, kAmpladaMaximaText);
    }
    // Characters the second reading needs to take every value whole (as far as a text is kept whole).
    uint32_t CapacitatFinal(size_t k) const
    {
        const Columna &c = columnes_[k];
        return std::max<uint32_t>(1, (uint32_t)std::min<uint64_t>(c.necessari, kAmpladaMaximaText));
    }

    // First reading: one row.
    void Observa(const Valor *valors)
    {
        for (size_t k = 0; k < columnes_.size(); k++) {
            Columna &c = columnes_[k];
            const Valor &v = valors[k];
            if (v.nul) continue;
            c.necessari = std::max(c.necessari, v.necessari);
            if (v.perdut) c.perdut = true;
            if (v.necessari > kAmpladaMaximaText) c.llarg = true;
            uint64_t bytes = v.tallat ? v.necessari : v.text.size();
            if (c.tipus == 'C' && !c.temps) {
                c.maxim = std::max(c.maxim, bytes);
                continue;
            }
            if (v.tallat) {
                // No number or date is that long.
                c.no_tipus = true;
                c.maxim = std::max(c.maxim, bytes);
                continue;
            }
            if (c.temps || c.tipus == 'L') {
                c.maxim = std::max(c.maxim, bytes);
            } else if (c.tipus == 'D') {
                char cella[11];
                if (CellaData(v.text, cella)) {
                    c.maxim = std::max<uint64_t>(c.maxim, 8);
                } else if (ComencaAmbData(v.text) && TeHora(v.text.c_str())) {
                    c.hora = true;
                } else {
                    c.no_tipus = true;
                }
                c.maxim_text = std::max<uint64_t>(c.maxim_text, TextDataHora(v.text).size());
            } else {
                std::string n = Numero(v.text);
                if (!EsNombre(n)) c.no_tipus = true;
                c.maxim = std::max<uint64_t>(c.maxim, n.size());
                c.maxim_text = std::max<uint64_t>(c.maxim_text, v.text.size());
                if (EsFlotant(t_->camp[c.odbc].TipusDadesSQL) && EsNombre(n) && n.find_first_of("eE") == std::string::npos) {
                    std::vector<char> w(n.begin(), n.end());
                    w.push_back('\0');
                    TreuZerosDecimalsFinals(w.data());
                    c.decimals = std::max(c.decimals, DonaNombreDecimals(w.data()));
                }
            }
        }
    }

    // The new table's fields, and the lists of the report. False after a message.
    bool Descriu(const char *cami, INFORME_EXPORTACIO_ODBC *informe)
    {
        if (informe) {
            AlliberaInformeExportacio(informe);
            for (int32_t i = 0; i < t_->ncamps; i++) {
                char tipus = TipusDBFDeTipusSQL(&t_->camp[i]);
                bool exportat = tipus == 'C' || tipus == 'N' || tipus == 'D' || tipus == 'L';
                if (!exportat && !Afegeix(&informe->NoExportats, &informe->NNoExportats,
                                          NomFontInforme(t_->camp[i].NomCamp).c_str()))
                    return false;
            }
        }
        bd_ = CreaBDXP((uint32_t)columnes_.size());
        if (!bd_) return false;
        bd_->CharSet = 'X';
        CopiaCadenaAcotada(bd_->NomFitxer, cami, sizeof bd_->NomFitxer);
        for (uint32_t k = 0; k < columnes_.size(); k++) {
            Columna &c = columnes_[k];
            const CAMP_ODBC &camp = t_->camp[c.odbc];
            CAMP_BDXP *f = &bd_->Camp[k];
            if (camp.DefinicioURL && !(f->DefinicioURL = DuplicaText(camp.DefinicioURL))) return MostraMissatgeErrorId(264), false;
            char nom[MIDA_NOM_CAMP_BDXP];
            CopiaCadenaAcotada(nom, c.nom.c_str(), sizeof nom);
            ComprovaNomCampLlarg(nom);
            std::string unic = nom;
            for (uint32_t j = 0; j < k && !unic.empty(); j++)
                if (_stricmp(bd_->Camp[j].NomCamp, unic.c_str()) == 0) {
                    unic = AmbSufixNumeric(nom, k);
                    break;
                }
            char tipus = c.tipus;
            int decimals = camp.escala < 0 ? 0 : camp.escala;
            uint64_t amplada = c.maxim;
            if (tipus == 'D') {
                if (c.hora || c.no_tipus) {
                    tipus = 'C';
                    c.data_c = true;
                    // Room for "31-12-1999 23:59:59.999" at least, as the dates with times of other exports.
                    amplada = c.hora ? std::max<uint64_t>(c.maxim_text, kAmpladaDataHora) : c.maxim_text;
                } else {
                    amplada = 8;
                }
                decimals = 0;
            } else if (tipus == 'N') {
                if (EsFlotant(camp.TipusDadesSQL)) decimals = c.decimals;
                if (decimals > 0 && (uint64_t)decimals + 2 > amplada) amplada = (uint64_t)decimals + 2;
                if (!c.no_tipus && amplada > kAmpladaMaximaNumero) c.no_tipus = true;
                if (c.no_tipus) {
                    tipus = 'C';
                    amplada = c.maxim_text;
                }
            }
            if (tipus == 'L' || tipus == 'C') decimals = 0;
            // A column without values keeps the size the source gives it.
            if (c.necessari == 0 && tipus != 'D') amplada = std::min<uint32_t>(std::max<uint32_t>(camp.Display_Size, 1), kAmpladaMaximaText);
            if (tipus == 'C' && amplada > kAmpladaMaximaText) amplada = kAmpladaMaximaText;
            if (tipus == 'L') amplada = 1;
            if (amplada == 0) amplada = 1;
            if (decimals > 255) decimals = 255;
            // A name the engine refuses keeps the field's default name.
            if (!OmpleCampBDXP(f, unic.empty() ? nullptr : unic.c_str(), c.nom.c_str(), tipus, (uint32_t)amplada,
                               (uint8_t)decimals, CAMP_VISIBLE))
                OmpleCampBDXP(f, nullptr, c.nom.c_str(), tipus, (uint32_t)amplada, (uint8_t)decimals, CAMP_VISIBLE);
            c.amplada = (uint32_t)amplada;
            c.tipus_dbf = tipus;
            if (informe) {
                bool ok = true;
                const char *nom = c.nom_font.c_str();
                if (c.hora || c.temps) ok = Afegeix(&informe->DataHora, &informe->NDataHora, nom);
                else if (c.no_tipus) ok = Afegeix(&informe->NoTipus, &informe->NNoTipus, nom);
                if (ok && c.llarg) ok = Afegeix(&informe->MassaLlargs, &informe->NMassaLlargs, nom);
                if (ok && c.perdut) ok = Afegeix(&informe->NoRepresentables, &informe->NNoRepresentables, nom);
                if (!ok) return false;
            }
        }
        PreparaCapcaleraBDXP(bd_);
        registre_.assign(bd_->BytesPerRegistre, ' ');
        return nova_.Obre(bd_, ModeAvisosBD == 1);
    }

    // Second reading: one row into the new table. With check set, a value the first reading did not
    // measure makes it answer -1 (the rows changed); 0 after a message; 1 written.
    int Escriu(const Valor *valors, bool comprova)
    {
        char *r = registre_.data();
        r[0] = ' ';
        for (uint32_t k = 0; k < columnes_.size(); k++) {
            const Columna &c = columnes_[k];
            const Valor &v = valors[k];
            const CAMP_BDXP &dbf = bd_->Camp[k];
            std::string text;
            if (!v.nul) {
                if (comprova && ((v.tallat && !c.llarg) || (v.perdut && !c.perdut))) return -1;
                if (c.data_c) {
                    text = TextDataHora(v.text);
                } else if (c.tipus_dbf == 'D') {
                    char cella[11];
                    if (!CellaData(v.text, cella)) return comprova ? -1 : Inconsistent(__LINE__);
                    text = cella;
                } else if (c.tipus_dbf == 'N') {
                    std::string n = Numero(v.text);
                    if (!EsNombre(n)) return comprova ? -1 : Inconsistent(__LINE__);
                    std::vector<char> b(std::max<size_t>(n.size(), dbf.BytesPerCamp) + 2, '\0');
                    memcpy(b.data(), n.c_str(), n.size());
                    NormalitzaValorPerDBF(bd_, k, COSTAT_DBF, ".", "", b.data());
                    text = b.data();
                } else if (c.tipus_dbf == 'L') {
                    char b[2] = {NormalitzaValorLogic(v.text.empty() ? ' ' : v.text[0], ' '), '\0'};
                    text = b[0] ? b : " ";
                } else {
                    text = v.text;
                }
            }
            if (text.size() > dbf.BytesPerCamp) {
                // Only a value longer than any text kept whole is cut; any other was measured before.
                if (comprova && !c.llarg) return -1;
                if (!c.llarg) return Inconsistent(__LINE__);
                text.resize(dbf.BytesPerCamp);
            }
            char *d = r + dbf.BytesAcumulats;
            memcpy(d, text.data(), text.size());
            memset(d + text.size(), ' ', dbf.BytesPerCamp - text.size());
        }
        if (nova_.NRegistres() == UINT32_MAX) return MostraMissatgeErrorId(264), 0;
        return nova_.Afegeix(r, registre_.size()) ? 1 : 0;
    }

    void Abandona() { nova_.Abandona(); }

    // The table in its place, the report's names and the table for the caller. False after a message.
    bool Acaba(BDXP **out, INFORME_EXPORTACIO_ODBC *informe)
    {
        bd_->nRegistres = nova_.NRegistres();
        if (!nova_.Acaba()) return false;
        if (informe) {
            for (uint32_t k = 0; k < bd_->ncamps; k++)
                if (!Afegeix(&informe->NomsDBF, &informe->NCamps, bd_->Camp[k].NomCamp)) return false;
            for (uint32_t k = 0, n = 0; k < bd_->ncamps; k++)
                if (!Afegeix(&informe->NomsODBC, &n, columnes_[k].nom.c_str())) return false;
            for (uint32_t k = 0, n = 0; k < bd_->ncamps; k++)
                if (!Afegeix(&informe->NomsFont, &n, columnes_[k].nom_font.c_str())) return false;
            informe->ColumnesODBC = (int32_t *)calloc(std::max<size_t>(bd_->ncamps, 1), sizeof(int32_t));
            if (!informe->ColumnesODBC) return MostraMissatgeErrorId(264), false;
            for (uint32_t k = 0; k < bd_->ncamps; k++) informe->ColumnesODBC[k] = columnes_[k].odbc;
        }
        if (out) {
            EstableixModeAccesBDXP(bd_);
            *out = bd_;
            bd_ = nullptr;
        }
        return true;
    }

private:
    struct Columna {
        int32_t odbc = 0;
        char tipus = 'C';      // the source's DBF type
        char tipus_dbf = 'C';  // the type of the field written
        std::string nom;
        std::string nom_font;  // the source's own name, as the report shows it
        bool temps = false;    // a time column: written as text
        bool hora = false;     // a date column holding a time of day: written as text
        bool no_tipus = false; // a value its DBF type cannot hold: written as text
        bool llarg = false;    // a value longer than any text kept whole: cut
        bool perdut = false;   // a character without byte in the table's code page
        bool data_c = false;
        int decimals = 0;
        uint64_t necessari = 0;  // characters of the longest value of the source
        uint64_t maxim = 0;      // bytes of the longest value as its type writes it
        uint64_t maxim_text = 0; // bytes of the longest value written as text
        uint32_t amplada = 0;
    };

    // A number with the connection's separators as the DBF writes it.
    std::string Numero(const std::string &v) const
    {
        std::vector<char> b(v.begin(), v.end());
        b.push_back('\0');
        TreuBlancsExtrems(b.data());
        NormalitzaSeparadorDecimal(b.data(), decimal_, milers_);
        return b.data();
    }

    static std::string AmbSufixNumeric(const std::string &nom, uint32_t k)
    {
        std::string sufix = "_" + std::to_string(k);
        std::string r = nom + sufix;
        if (r.size() > MAX_LONG_NOM_CAMP) r = nom.substr(0, MAX_LONG_NOM_CAMP - sufix.size()) + sufix;
        return r;
    }

    int Inconsistent(long linia)
    {
        MostraMissatgeErrorId(486, linia, kModulOdbcDbfExporta);
        return 0;
    }

    TAULA_ODBC *t_;
    const char *decimal_, *milers_;
    std::vector<Columna> columnes_;
    BDXP *bd_ = nullptr;
    TaulaNovaAlCostat nova_;
    std::vector<char> registre_;
};

std::string AmbExtensioDBF(const char *cami)
{
    char extensio[8];
    DonaExtensioFitxer(extensio, sizeof extensio, cami);
    std::string r = cami;
    if (!extensio[0]) r += ".dbf";
    return r;
}

// The rows of a statement in blocks, every exported column bound as UTF-16 text of the capacity given.
class Lector {
public:
    Lector(SQLHSTMT s, const Exportacio &e) : s_(s), e_(e), columnes_(e.NColumnes()), valors_(e.NColumnes()) {}
    ~Lector()
    {
        SQLFreeStmt(s_, SQL_UNBIND);
        SQLSetStmtAttr(s_, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
    }

    // Lays out a row and binds the columns. False after a message.
    bool Vincula(const std::vector<uint32_t> &capacitats)
    {
        size_t desp = 0;
        for (size_t k = 0; k < columnes_.size(); k++) {
            columnes_[k].capacitat = capacitats[k];
            columnes_[k].desp = desp;
            desp += ((size_t)capacitats[k] + 1) * sizeof(SQLWCHAR);
            desp = (desp + sizeof(SQLLEN) - 1) / sizeof(SQLLEN) * sizeof(SQLLEN);
        }
        for (Col &c : columnes_) {
            c.ind = desp;
            desp += sizeof(SQLLEN);
        }
        fila_ = desp;
        files_ = (uint32_t)std::max<size_t>(1, std::min<size_t>(kFilesBloc, kBytesBloc / fila_));
        try {
            bloc_.assign(fila_ * files_, 0);
        } catch (const std::bad_alloc &) {
            return MostraMissatgeErrorId(264), false;
        }
        SQLFreeStmt(s_, SQL_UNBIND);
        bool ok = CorrecteODBC(SQLSetStmtAttr(s_, SQL_ATTR_ROW_BIND_TYPE, (SQLPOINTER)(uintptr_t)fila_, 0)) &&
                  CorrecteODBC(SQLSetStmtAttr(s_, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)(uintptr_t)files_, 0)) &&
                  CorrecteODBC(SQLSetStmtAttr(s_, SQL_ATTR_ROW_STATUS_PTR, nullptr, 0)) &&
                  CorrecteODBC(SQLSetStmtAttr(s_, SQL_ATTR_ROWS_FETCHED_PTR, &llegides_, 0));
        for (size_t k = 0; ok && k < columnes_.size(); k++)
            ok = CorrecteODBC(SQLBindCol(s_, (SQLUSMALLINT)(e_.ColumnaODBC(k) + 1), SQL_C_WCHAR, bloc_.data() + columnes_[k].desp,
                                     (SQLLEN)(((size_t)columnes_[k].capacitat + 1) * sizeof(SQLWCHAR)),
                                     (SQLLEN *)(bloc_.data() + columnes_[k].ind)));
        if (!ok) MostraDiagnosticODBC(nullptr, nullptr, s_);
        return ok;
    }

    // Rows of the next block: 0 at the end of the rows, -1 after a message.
    long Llegeix()
    {
        llegides_ = 0;
        SQLRETURN r = SQLFetchScroll(s_, SQL_FETCH_NEXT, 0);
        if (r == SQL_NO_DATA) return 0;
        // A warning says that a value was longer than its buffer: the indicators tell which.
        if (!CorrecteODBC(r)) {
            MostraDiagnosticODBC(nullptr, nullptr, s_);
            return -1;
        }
        return (long)std::min<SQLULEN>(llegides_, files_);
    }

    // The values of row f of the block; the digest of what was read grows by the row.
    const Valor *Fila(size_t f, const std::vector<uint32_t> &part_empremta, Empremta *empremta)
    {
        const char *fila = bloc_.data() + f * fila_;
        uint64_t h = 1469598103934665603ull;
        for (size_t k = 0; k < columnes_.size(); k++) {
            const Col &c = columnes_[k];
            Valor &v = valors_[k];
            SQLLEN l;
            memcpy(&l, fila + c.ind, sizeof l);
            const SQLWCHAR *text = (const SQLWCHAR *)(fila + c.desp);
            v.nul = l == SQL_NULL_DATA;
            v.tallat = false;
            size_t unitats = 0;
            if (v.nul) {
                v.text.clear();
                v.necessari = 0;
                v.perdut = false;
            } else {
                if (l == SQL_NO_TOTAL) {
                    v.necessari = (uint64_t)kAmpladaMaximaText + 1;
                } else {
                    v.necessari = (uint64_t)std::max<SQLLEN>(l, 0) / sizeof(SQLWCHAR);
                }
                unitats = (size_t)std::min<uint64_t>(v.necessari, c.capacitat);
                v.tallat = v.necessari > c.capacitat;
                v.text = DeUTF16(text, unitats, &v.perdut);
            }
            SQLLEN marca = v.nul ? -1 : (SQLLEN)v.necessari;
            h = FNV(h, &marca, sizeof marca);
            size_t part = std::min<size_t>(unitats, part_empremta[k]);
            h = FNV(h, text, part * sizeof(SQLWCHAR));
        }
        empremta->suma += Barreja(h);
        empremta->files++;
        return valors_.data();
    }

private:
    struct Col {
        uint32_t capacitat = 0;
        size_t desp = 0, ind = 0;
    };
    SQLHSTMT s_;
    const Exportacio &e_;
    std::vector<Col> columnes_;
    std::vector<Valor> valors_;
    std::vector<char> bloc_;
    size_t fila_ = 0;
    uint32_t files_ = 1;
    SQLULEN llegides_ = 0;
};

// The rows of the first reading, kept in a temporary file as the export sees them, so that they are written
// without reading the source again.
class Bolcat {
public:
    explicit Bolcat(size_t columnes) : valors_(columnes) {}
    ~Bolcat()
    {
        if (f_) TancaFitxerTemporal(f_, nom_);
    }
    // False when no temporary file can be made: the rows are then read again.
    bool Obre() { return (f_ = ObreFitxerTemporal(&nom_)) != nullptr; }
    bool Actiu() const { return f_ && be_; }
    // One row; a failed write leaves the file unused.
    void Desa(const Valor *valors)
    {
        if (!Actiu()) return;
        std::string &b = buffer_;
        b.clear();
        for (size_t k = 0; k < valors_.size(); k++) {
            const Valor &v = valors[k];
            b += (char)((v.nul ? 1 : 0) | (v.tallat ? 2 : 0) | (v.perdut ? 4 : 0));
            AfegeixEnter(&b, v.necessari);
            AfegeixEnter(&b, v.text.size());
            b += v.text;
        }
        if (fwrite(b.data(), 1, b.size(), f_) != b.size()) be_ = false;
    }
    bool Rebobina() { return Actiu() && fflush(f_) == 0 && fseek(f_, 0, SEEK_SET) == 0; }
    // The next row, or null after message 24 when the file cannot be read back.
    const Valor *Llegeix()
    {
        for (Valor &v : valors_) {
            int flags = fgetc(f_);
            uint64_t mida = 0;
            if (flags == EOF || !LlegeixEnter(&v.necessari) || !LlegeixEnter(&mida) || mida > kAmpladaMaximaText * 4ull)
                return MostraMissatgeErrorId(24), nullptr;
            v.nul = flags & 1;
            v.tallat = flags & 2;
            v.perdut = flags & 4;
            v.text.resize((size_t)mida);
            if (mida && fread(&v.text[0], 1, (size_t)mida, f_) != mida) return MostraMissatgeErrorId(24), nullptr;
        }
        return valors_.data();
    }

private:
    static void AfegeixEnter(std::string *b, uint64_t n)
    {
        for (int k = 0; k < 8; k++) *b += (char)(unsigned char)(n >> (8 * k));
    }
    bool LlegeixEnter(uint64_t *n)
    {
        unsigned char c[8];
        if (fread(c, 1, 8, f_) != 8) return false;
        *n = 0;
        for (int k = 7; k >= 0; k--) *n = (*n << 8) | c[k];
        return true;
    }
    FILE *f_ = nullptr;
    char *nom_ = nullptr;
    bool be_ = true;
    std::string buffer_;
    std::vector<Valor> valors_;
};

// psqlODBC writes a timestamp with time zone in the session's time zone and leaves its offset out: such
// columns are read as the server's own text, which keeps it. Empty when no column needs it, or when the
// columns cannot be named one by one.
std::string AmbDesplacamentsHoraris(const char *sql, const TAULA_ODBC *t, const CONNEXIO_ODBC *c)
{
    if (!EsDBMSODBC(c, "PostgreSQL")) return {};
    bool cal = false;
    for (int32_t i = 0; i < t->ncamps; i++) {
        const char *tipus = t->camp[i].TipusOriginal;
        if (tipus && _stricmp(tipus, "timestamptz") == 0) cal = true;
        const char *nom = t->camp[i].NomCamp;
        if (!nom || !*nom) return {};
        for (int32_t j = 0; j < i; j++)
            if (strcmp(t->camp[j].NomCamp, nom) == 0) return {};
    }
    if (!cal) return {};
    std::string interior = sql;
    while (!interior.empty() && (interior.back() == ';' || isspace((unsigned char)interior.back()))) interior.pop_back();
    std::string r = "SELECT ";
    for (int32_t i = 0; i < t->ncamps; i++) {
        std::string nom = DelimitaIdentificadorSQL(t->camp[i].NomCamp, c);
        const char *tipus = t->camp[i].TipusOriginal;
        r += i ? ", " : "";
        r += tipus && _stricmp(tipus, "timestamptz") == 0 ? "CAST(TAULA_QXM." + nom + " AS VARCHAR) AS " + nom
                                                          : "TAULA_QXM." + nom;
    }
    return r + " FROM (" + interior + ") TAULA_QXM";
}

bool TornaAExecutar(SQLHSTMT s, const char *sql)
{
    SQLFreeStmt(s, SQL_CLOSE);
    std::vector<char> b(sql, sql + strlen(sql) + 1);
    const char *enviat = GanxoTextSortida ? GanxoTextSortida(b.data()) : b.data();
    SQLRETURN r = SQLExecDirect(s, (SQLCHAR *)enviat, (SQLINTEGER)strlen(enviat));
    if (CorrecteODBC(r) || r == SQL_NO_DATA) return true;
    MostraDiagnosticODBC(nullptr, nullptr, s);
    return false;
}

// A text of the driver's narrow calls in the table's code page. The Windows driver manager hands them over
// in the program's code page already; unixODBC's drivers speak UTF-8 there (and an ANSI driver's texts reach
// the wide calls byte by byte), so they are read as UTF-8, and as they are when they are not UTF-8.
#ifndef _WIN32
// A driver's narrow text as UTF-16; false when it is empty or not UTF-8.
bool AmpleDeUTF8(const std::string &r, std::vector<SQLWCHAR> *ample)
{
    int n = r.empty() ? 0 : MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, r.data(), (int)r.size(), nullptr, 0);
    if (n <= 0) return false;
    ample->resize((size_t)n);
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, r.data(), (int)r.size(), (LPWSTR)ample->data(), n);
    return true;
}
#endif

std::string TextEstret(const char *text, bool *perdut)
{
    *perdut = false;
    std::string r = text ? text : "";
#ifndef _WIN32
    std::vector<SQLWCHAR> ample;
    if (!AmpleDeUTF8(r, &ample)) return r;
    return DeUTF16(ample.data(), ample.size(), perdut);
#else
    return r;
#endif
}

// A source's name as the report shows it: in the table's code page, each character the code page cannot hold
// written as its code point, so that a column is named by its own name, not by question marks.
std::string NomFontInforme(const char *text)
{
    std::string r = text ? text : "";
#ifndef _WIN32
    std::vector<SQLWCHAR> ample;
    if (!AmpleDeUTF8(r, &ample)) return r;
    std::string sortida;
    for (size_t i = 0; i < ample.size(); i++) {
        uint32_t punt = ample[i];
        size_t unitats = 1;
        if (punt >= 0xD800 && punt < 0xDC00 && i + 1 < ample.size() && ample[i + 1] >= 0xDC00 && ample[i + 1] < 0xE000) {
            punt = 0x10000 + ((punt - 0xD800) << 10) + (ample[i + 1] - 0xDC00u);
            unitats = 2;
        }
        bool perdut = false;
        std::string c = DeUTF16(&ample[i], unitats, &perdut);
        if (perdut) {
            char b[16];
            snprintf(b, sizeof b, "<U+%04X>", (unsigned)punt);
            c = b;
        }
        sortida += c;
        i += unitats - 1;
    }
    return sortida;
#else
    return r;
#endif
}

// The column names in the table's code page.
void LlegeixNomsColumnes(const TAULA_ODBC *t, Exportacio *e)
{
    for (size_t k = 0; k < e->NColumnes(); k++) {
        bool perdut = false;
        const char *nom = t->camp[e->ColumnaODBC(k)].NomCamp;
        std::string r = TextEstret(nom, &perdut);
        if (!r.empty()) e->CanviaNom(k, r, perdut, NomFontInforme(nom));
    }
}

} // namespace

void AlliberaInformeExportacio(INFORME_EXPORTACIO_ODBC *informe)
{
    if (!informe) return;
    auto allibera = [](char ***llista, uint32_t *n) {
        for (uint32_t i = 0; *llista && i < *n; i++) free((*llista)[i]);
        free(*llista);
        *llista = nullptr;
        *n = 0;
    };
    uint32_t n = informe->NCamps;
    allibera(&informe->NomsODBC, &n);
    n = informe->NCamps;
    allibera(&informe->NomsFont, &n);
    allibera(&informe->NomsDBF, &informe->NCamps);
    free(informe->ColumnesODBC);
    informe->ColumnesODBC = nullptr;
    allibera(&informe->NoExportats, &informe->NNoExportats);
    allibera(&informe->DataHora, &informe->NDataHora);
    allibera(&informe->MassaLlargs, &informe->NMassaLlargs);
    allibera(&informe->NoTipus, &informe->NNoTipus);
    allibera(&informe->NoRepresentables, &informe->NNoRepresentables);
}

char *FormataDataSegonsCostat(int costat, char *text, int estil)
{
    if (!text) return text;
    if (costat == COSTAT_DBF) return DataDBFAText(text);
    char b[64];
    FormataDataHoraODBC_a_DMA(text, b, estil);
    return strcpy(text, b);
}

int NormalitzaValorPerDBF(const void *taula, uint32_t camp, int costat, const char *separador_decimal,
                          const char *separador_milers, char *valor)
{
    if (!taula || !valor) return 1;
    const CAMP_BDXP *dbf = nullptr;
    const TAULA_ODBC *odbc = nullptr;
    char tipus = 0;
    uint32_t amplada = 0;
    uint8_t decimals = 0;
    if (costat == COSTAT_DBF) {
        const BDXP *b = (const BDXP *)taula;
        if (camp >= b->ncamps) return 1;
        dbf = &b->Camp[camp];
        tipus = dbf->tipus;
        amplada = dbf->BytesPerCamp;
        decimals = dbf->decimals;
    } else {
        odbc = (const TAULA_ODBC *)taula;
        if ((int32_t)camp >= odbc->ncamps) return 1;
        tipus = TipusDBFDeTipusSQL(&odbc->camp[camp]);
        amplada = DonaAmpladaCampODBC(&odbc->camp[camp]);
        decimals = (uint8_t)std::max<int16_t>(odbc->camp[camp].escala, 0);
    }
    switch (tipus) {
    case 'C':
        if (dbf) ComprovaIFormataValorCamp(valor, dbf, nullptr, FORMAT_VALOR_DESA, 0);
        break;
    case 'D':
        // Without the field record: the description of the export stays as it is.
        if (odbc) FormataDataODBC_a_Normal(nullptr, valor, 0);
        else DataDBFAText(valor);
        break;
    case 'L':
        valor[0] = NormalitzaValorLogic(valor[0], ' ');
        if (valor[0]) valor[1] = '\0';
        break;
    case 'N': {
        TreuBlancsExtrems(valor);
        if (!valor[0]) {
            memset(valor, ' ', amplada);
            valor[amplada] = '\0';
            break;
        }
        NormalitzaSeparadorDecimal(valor, separador_decimal, separador_milers);
        if (strchr(valor, '.') && decimals == 0) {
            TreuZerosDecimalsFinals(valor);
            size_t l = strlen(valor);
            if (l < amplada) {
                memmove(valor + (amplada - l), valor, l + 1);
                memset(valor, ' ', amplada - l);
            }
        }
        break;
    }
    default: break;
    }
    return 1;
}

int EscriuConsultaODBCaDBF(CONSULTA_SQL *consulta, const char *cami_dbf, BDXP **bd_xp,
                           INFORME_EXPORTACIO_ODBC *informe, const char *separador_decimal,
                           const char *separador_milers)
{
    if (!consulta || !consulta->descripcio || !cami_dbf) return MostraMissatgeErrorId(8040), 0;
    std::string cami = AmbExtensioDBF(cami_dbf);
    TAULA_ODBC *t = consulta->descripcio;
    Exportacio e(t, separador_decimal, separador_milers);
    if (e.SenseCamps()) return MostraMissatgeErrorId(350), 0;
    LlegeixNomsColumnes(t, &e);
    uint32_t n = consulta->files ? consulta->NFiles : 0;
    // The rows were fetched before as text of the driver's narrow calls.
    std::vector<Valor> valors(e.NColumnes());
    auto fila = [&](uint32_t f) {
        for (size_t k = 0; k < e.NColumnes(); k++) {
            const CAMP_ODBC &c = t->camp[e.ColumnaODBC(k)];
            const char *v = consulta->files[f] + c.BytesAcumulatsDisplay_SizeAmbBarra0iNomesVisibles;
            valors[k].text = TextEstret(v, &valors[k].perdut);
            valors[k].nul = !*v;
            valors[k].necessari = valors[k].text.size();
            valors[k].tallat = false;
        }
        return valors.data();
    };
    for (uint32_t f = 0; f < n; f++) e.Observa(fila(f));
    if (!e.Descriu(cami.c_str(), informe)) return 0;
    for (uint32_t f = 0; f < n; f++)
        if (e.Escriu(fila(f), false) != 1) return 0;
    return e.Acaba(bd_xp, informe) ? 1 : 0;
}

int ExportaTaulaODBCaDBF(const char *cami_dbf, INFORME_EXPORTACIO_ODBC *informe, const char *dsn,
                         const char *fitxer_dades, const char *taula, const char *sql, BDXP **bd_xp)
{
    if (!cami_dbf || (!taula && !sql)) return MostraMissatgeErrorId(8040), 1;
    BDODBC *bd = nullptr;
    if (dsn ? ObreConnexioODBC(&bd, dsn, nullptr, nullptr, nullptr, 0, nullptr, AtributsCursorContinuODBC)
            : ObreConnexioODBCFitxerDades(&bd, fitxer_dades, AtributsCursorContinuODBC))
        return 1;
    // Released last: the transaction ends before the base goes.
    struct Allibera {
        BDODBC *bd;
        int transaccio;
        ~Allibera()
        {
            AcabaLecturaConsistentODBC(bd, 0, transaccio);
            AlliberaBDODBC(bd);
        }
    } allibera{bd, 0};
    allibera.transaccio = IniciaLecturaConsistentODBC(bd, 0);
    std::string text = sql ? std::string(sql)
                           : "SELECT TAULA_QXM.* from " + DelimitaIdentificadorSQL(taula, &bd->connexions[0]) + " TAULA_QXM";
    uint32_t k = bd->NConsultesSQL;
    // The rows are read once forward in each reading: a forward-only cursor lets the driver hand them over
    // without keeping them all.
    if (bd->connexions[0].NSentencies && bd->connexions[0].sentencies[0])
        SQLSetStmtAttr(bd->connexions[0].sentencies[0], SQL_ATTR_CURSOR_TYPE, (SQLPOINTER)SQL_CURSOR_FORWARD_ONLY, 0);
    SQLHSTMT s = ExecutaConsultaODBC(bd, k, 0, 0, text.c_str(), nullptr, 0, nullptr, nullptr, 0, 0);
    if (!s) return 1;
    CONNEXIO_ODBC *c = &bd->connexions[0];
    TAULA_ODBC *t = bd->consultes[k].descripcio;
    std::string executat = t->comentari ? t->comentari : text;
    std::string amb_desplacaments = AmbDesplacamentsHoraris(executat.c_str(), t, c);
    if (!amb_desplacaments.empty()) {
        if (!TornaAExecutar(s, amb_desplacaments.c_str())) return 1;
        executat = amb_desplacaments;
    }
    std::string cami = AmbExtensioDBF(cami_dbf);
    Exportacio e(t, c->SeparadorDecimal, c->SeparadorMilers);
    if (e.SenseCamps()) return MostraMissatgeErrorId(350), 1;
    LlegeixNomsColumnes(t, &e);

    std::vector<uint32_t> capacitat1(e.NColumnes());
    for (size_t j = 0; j < e.NColumnes(); j++) capacitat1[j] = e.CapacitatInicial(j);
    Empremta primera, segona;
    Bolcat bolcat(e.NColumnes());
    bolcat.Obre();
    // Whether some value was longer than its first buffer and shorter than the longest text kept whole.
    bool relectura = false;
    {
        Lector l(s, e);
        if (!l.Vincula(capacitat1)) return 1;
        for (long n; (n = l.Llegeix()) != 0;) {
            if (n < 0) return 1;
            for (long f = 0; f < n; f++) {
                const Valor *v = l.Fila((size_t)f, capacitat1, &primera);
                e.Observa(v);
                for (size_t j = 0; j < e.NColumnes(); j++)
                    if (v[j].tallat && capacitat1[j] < kAmpladaMaximaText) relectura = true;
                if (!relectura) bolcat.Desa(v);
            }
        }
    }
    if (GanxoExportacioODBC) GanxoExportacioODBC(1);
    SQLFreeStmt(s, SQL_CLOSE);
    if (GanxoExportacioODBC) GanxoExportacioODBC(2);
    if (!e.Descriu(cami.c_str(), informe)) return 1;

    if (!relectura && bolcat.Rebobina()) {
        for (uint64_t f = 0; f < primera.files; f++) {
            const Valor *v = bolcat.Llegeix();
            if (!v || e.Escriu(v, false) != 1) return e.Abandona(), 1;
        }
        return e.Acaba(bd_xp, informe) ? 0 : 1;
    }

    if (!TornaAExecutar(s, executat.c_str())) return 1;
    std::vector<uint32_t> capacitat2(e.NColumnes());
    for (size_t j = 0; j < e.NColumnes(); j++) capacitat2[j] = e.CapacitatFinal(j);
    bool canviat = false;
    {
        Lector l(s, e);
        if (!l.Vincula(capacitat2)) return 1;
        for (long n; !canviat && (n = l.Llegeix()) != 0;) {
            if (n < 0) return 1;
            for (long f = 0; f < n && !canviat; f++) {
                int r = e.Escriu(l.Fila((size_t)f, capacitat1, &segona), true);
                if (r == 0) return 1;
                canviat = r < 0;
            }
        }
    }
    SQLFreeStmt(s, SQL_CLOSE);
    // Within one transaction the rows change only by values no transaction holds still (random(),
    // clock_timestamp()), or where the driver has no transactions.
    if (canviat || !(primera == segona)) {
        e.Abandona();
        MostraMissatgeErrorId(9565, taula ? taula : text.c_str(), cami.c_str());
        return 1;
    }
    return e.Acaba(bd_xp, informe) ? 0 : 1;
}

int InformaExportacioODBCaDBF(const char *cami_dbf, const char *font, const char *taula_o_sql)
{
    if (!font || !taula_o_sql) return MostraMissatgeErrorId(8040), 1;
    bool dsn = TeExtensio(font, "dsn");
    bool sql = EsConsultaSELECT(taula_o_sql) != 0;
    INFORME_EXPORTACIO_ODBC informe{};
    if (ExportaTaulaODBCaDBF(cami_dbf, &informe, dsn ? font : nullptr, dsn ? nullptr : font, sql ? nullptr : taula_o_sql,
                             sql ? taula_o_sql : nullptr, nullptr))
        return AlliberaInformeExportacio(&informe), 1;
    std::string text;
    std::vector<uint32_t> llargs;
    for (uint32_t k = 0; k < informe.NCamps; k++)
        if (_stricmp(informe.NomsDBF[k], informe.NomsFont[k]) != 0) llargs.push_back(k);
    if (!llargs.empty()) {
        text += FormataMissatge(9272, taula_o_sql, (unsigned)llargs.size());
        text += "\n" + FormataMissatge(9273) + "\n";
        for (uint32_t k : llargs) text += FormataMissatge(9274, informe.NomsDBF[k], informe.NomsFont[k]) + "\n";
    }
    // Each kind of column left out or changed: its count, the note on what happened (none for the first)
    // and the columns' names.
    const struct {
        uint32_t n;
        char **noms;
        unsigned missatge, nota;
    } grups[] = {{informe.NNoExportats, informe.NoExportats, 9275, 0},
                 {informe.NDataHora, informe.DataHora, 9276, 9277},
                 {informe.NNoTipus, informe.NoTipus, 9561, 9562},
                 {informe.NMassaLlargs, informe.MassaLlargs, 9279, 9273},
                 {informe.NNoRepresentables, informe.NoRepresentables, 9563, 9564}};
    for (const auto &g : grups) {
        if (!g.n) continue;
        text += FormataMissatge(g.missatge, taula_o_sql, g.n);
        text += "\n";
        if (g.nota) text += FormataMissatge(g.nota) + "\n";
        text += FormataMissatge(9278) + ":\n";
        for (uint32_t i = 0; i < g.n; i++) text += std::string(g.noms[i]) + "\n";
    }
    if (!text.empty()) MostraMissatgeInformacio(text.c_str());
    AlliberaInformeExportacio(&informe);
    return 0;
}

int ConverteixBDODBCaDBF(const char *cami_dbf, BD_TAULA *bd)
{
    if (!bd || bd->TipusBD != BD_ODBC || !bd->descriptor) return 1;
    BDODBC *b = (BDODBC *)bd->descriptor;
    if (!b->Num_Connec || !b->NConsultesSQL || !b->consultes[0].descripcio) return 1;
    const CONNEXIO_ODBC *c = &b->connexions[0];
    std::string font = !EsCadenaBuida(c->szNomFitxerDSN) ? c->szNomFitxerDSN : c->DB_Nom ? c->DB_Nom : "";
    bool dsn = TeExtensio(font.c_str(), "dsn");
    const TAULA_ODBC *t = b->consultes[0].descripcio;
    std::string text = t->comentari ? t->comentari : "";
    bool sql = EsConsultaSELECT(text.c_str()) != 0;
    INFORME_EXPORTACIO_ODBC informe{};
    BDXP *nou = nullptr;
    if (ExportaTaulaODBCaDBF(cami_dbf, &informe, dsn ? font.c_str() : nullptr, dsn ? nullptr : font.c_str(),
                             sql ? nullptr : text.c_str(), sql ? text.c_str() : nullptr, &nou))
        return AlliberaInformeExportacio(&informe), 1;
    // Each field takes the documentation of the column it came from (the same statement gives the same
    // columns): columns left out of the export shift no documentation onto another field.
    for (uint32_t k = 0; k < nou->ncamps && k < informe.NCamps; k++) {
        int32_t i = informe.ColumnesODBC ? informe.ColumnesODBC[k] : -1;
        if (i >= t->ncamps) i = -1;
        if (i >= 0 && OmpleCampBDXPDeCampODBC(&nou->Camp[k], &t->camp[i], 0x02)) {
            AlliberaInformeExportacio(&informe);
            AlliberaBDXPIBuffer(nou, nullptr, 0);
            return 1;
        }
        if (EsCadenaBuida(nou->Camp[k].DescripcioCamp[0]))
            CopiaCadenaAcotada(nou->Camp[k].DescripcioCamp[0], informe.NomsODBC[k], MIDA_DESCRIPCIO_CAMP_BDXP);
    }
    AlliberaBDODBC(b);
    bd->TipusBD = BD_DBF;
    bd->descriptor = nou;
    AlliberaInformeExportacio(&informe);
    return 0;
}

int OmpleCampBDXPDeCampODBC(CAMP_BDXP *dbf, const CAMP_ODBC *odbc, int parts)
{
    if (!dbf || !odbc) return MostraMissatgeErrorId(8040), 1;
    if (parts & 0x01) {
        char nom[MIDA_NOM_CAMP_BDXP];
        CopiaCadenaAcotada(nom, odbc->NomCamp ? odbc->NomCamp : "", sizeof nom);
        ComprovaNomCampLlarg(nom);
        std::string descripcio = dbf->DescripcioCamp[0];
        if (!OmpleCampBDXP(dbf, nom, descripcio.c_str(), TipusDBFDeTipusSQL(odbc), DonaAmpladaCampODBC(odbc),
                           (uint8_t)std::max<int16_t>(odbc->escala, 0), dbf->visible))
            return 1;
    }
    if (parts & 0x02) {
        char *url = nullptr;
        if (odbc->DefinicioURL && !(url = DuplicaText(odbc->DefinicioURL))) return MostraMissatgeErrorId(264), 1;
        free(dbf->DefinicioURL);
        dbf->DefinicioURL = url;
        for (int l = 0; l < N_DESCRIPCIONS_CAMP && l < N_LLENGUES_TEXT; l++)
            CopiaCadenaAcotada(dbf->DescripcioCamp[l], odbc->descripcio.text[l] ? odbc->descripcio.text[l] : "",
                               MIDA_DESCRIPCIO_CAMP_BDXP);
        AlliberaText4Llengues(&dbf->separador);
        if (CopiaText4Llengues(&dbf->separador, &odbc->separador) != 0) return MostraMissatgeErrorId(264), 1;
        dbf->visible = odbc->visible;
        dbf->simbolitzable = odbc->simbolitzable;
        dbf->CampDescHipervincle = odbc->CampDescHipervincle;
        dbf->EsHipervincle = odbc->hipervincle;
        dbf->EsContingutIncrustat = odbc->ContingutIncrustat;
        dbf->EsExpressio = odbc->expressio;
        dbf->NivellJerarquic = odbc->NivellJerarquic;
        if (odbc->visible == CAMP_AMB_TAULES_ASSOCIADES && odbc->TaulesAssociades && odbc->NTaulesAssociades &&
            CopiaTaulesAssociades(&dbf->TaulesAssociades, &dbf->NTaulesAssociades, odbc->TaulesAssociades,
                                  odbc->NTaulesAssociades) != 0)
            return 1;
        dbf->TractamentVariable = odbc->TractamentVariable;
        memcpy(dbf->unitats, odbc->unitats, sizeof dbf->unitats);
        dbf->MostrarUnitats = odbc->MostrarUnitats;
        dbf->TipusCampGeoTopo = odbc->TipusCampGeoTopo;
        if (CopiaMesuresQualitat(&dbf->qualitat, &odbc->qualitat, nullptr) != 0) return 1;
        dbf->AmpleDesitjat = odbc->AmpleDesitjat;
        dbf->AmpleDesitjatOriginal = odbc->AmpleDesitjatOriginal;
        dbf->estadistics = odbc->estadistics;
    }
    return 0;
}
