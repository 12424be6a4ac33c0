// Export of ODBC tables and queries into DBF files. The export streams the rows in blocks, twice: a first
// reading measures the widths, finds dates that hold a time of day and the decimals of floating columns;
// the second writes the rows into a table beside the destination, renamed over it once complete. Memory
// stays bounded by one block whatever the number of rows.
#include "metadata/odbc_dbf_exporta.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dbf/datadbf.h"
#include "dbf/f_dbf_cella.h"
#include "dbf/f_dbf_taula_nova.h"
#include "dbf/f_dbf_valors.h"
#include "dbf/lect_dbf.h"
#include "dbf/odbc_dbf.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/missatge.h"
#include "general/nombtext.h"
#include "general/tempsis.h"
#include "metadata/qualitat_parametres.h"
#include "odbc/odbc_consulta.h"
#include "odbc/odbc_drivers.h"

namespace {

const char kModul[] = "odbc_dbf";
// Rows per fetched block.
const uint32_t kFilesBloc = 1024;
// The length of "1999-12-31 23:59:59.999": a date column holding times is written as text this wide.
const uint32_t kAmpladaDataHora = 23;
const uint32_t kAmpladaMaxima = 4294967294u;

bool Correcte(SQLRETURN r) { return r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO; }

char *Duplica(const char *text)
{
    char *c = strdup(text ? text : "");
    if (!c) MostraMissatgeErrorId(264);
    return c;
}

bool Afegeix(char ***llista, uint32_t *n, const char *text)
{
    char **nova = (char **)realloc(*llista, ((size_t)*n + 1) * sizeof(char *));
    if (!nova) return MostraMissatgeErrorId(264), false;
    *llista = nova;
    if (!(nova[*n] = Duplica(text))) return false;
    (*n)++;
    return true;
}

bool EsFlotant(int16_t tipus) { return tipus == SQL_FLOAT || tipus == SQL_REAL || tipus == SQL_DOUBLE; }

// Whether a date-time text holds a time of day.
bool TeHora(const char *text)
{
    SYSTEMTIME t{};
    DataHoraODBC_a_SYSTEMTIME(&t, text, 0);
    return (t.wHour >= 1 && t.wHour <= 24) || (t.wMinute >= 1 && t.wMinute <= 60) ||
           (t.wSecond >= 1 && t.wSecond <= 60);
}

// The name followed by "_" and a number, the number written over the end of a name that would be too long.
std::string AmbSufixNumeric(const std::string &nom, uint32_t k)
{
    std::string sufix = "_" + std::to_string(k);
    std::string r = nom + sufix;
    if (r.size() > MAX_LONG_NOM_CAMP) r = nom.substr(0, MAX_LONG_NOM_CAMP - sufix.size()) + sufix;
    return r;
}

// One export: the columns that have a DBF type, what the rows tell about them, and the table written.
class Exportacio {
public:
    Exportacio(TAULA_ODBC *t, const char *separador_decimal, const char *separador_milers)
        : t_(t), decimal_(separador_decimal ? separador_decimal : "."), milers_(separador_milers ? separador_milers : "")
    {
        for (int32_t i = 0; t && i < t->ncamps; i++) {
            char tipus = TipusDBFDeTipusSQL(&t->camp[i]);
            if (tipus == 'C' || tipus == 'N' || tipus == 'D' || tipus == 'L') columnes_.push_back({i, tipus});
        }
    }
    ~Exportacio() { AlliberaBDXPIBuffer(bd_, nullptr, 0); }

    bool SenseCamps() const { return columnes_.empty(); }

    // First reading: dates with a time of day and the decimals of floating columns.
    void Analitza(char **files, uint32_t n)
    {
        for (Columna &c : columnes_) {
            const CAMP_ODBC &camp = t_->camp[c.odbc];
            const uint32_t offset = camp.BytesAcumulatsDisplay_SizeAmbBarra0iNomesVisibles;
            bool flotant = c.tipus == 'N' && EsFlotant(camp.TipusDadesSQL);
            if (c.tipus != 'D' && !flotant) continue;
            for (uint32_t f = 0; f < n; f++) {
                const char *v = files[f] + offset;
                if (!*v) continue;
                if (c.tipus == 'D') {
                    if (!c.hora && TeHora(v)) c.hora = true;
                } else {
                    std::string b(v);
                    std::vector<char> w(b.begin(), b.end());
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
                const CAMP_ODBC &camp = t_->camp[i];
                char tipus = TipusDBFDeTipusSQL(&camp);
                bool exportat = tipus == 'C' || tipus == 'N' || tipus == 'D' || tipus == 'L';
                if (!exportat && !Afegeix(&informe->NoExportats, &informe->NNoExportats, camp.NomCamp)) return false;
                if (exportat && DonaAmpladaCampODBC(&camp) == UINT32_MAX &&
                    !Afegeix(&informe->MassaLlargs, &informe->NMassaLlargs, camp.NomCamp))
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
            if (camp.DefinicioURL && !(f->DefinicioURL = Duplica(camp.DefinicioURL))) return false;
            char nom[MIDA_NOM_CAMP_BDXP];
            CopiaCadenaAcotada(nom, camp.NomCamp ? camp.NomCamp : "", sizeof nom);
            ComprovaNomCampLlarg(nom);
            std::string unic = nom;
            for (uint32_t j = 0; j < k && !unic.empty(); j++)
                if (_stricmp(bd_->Camp[j].NomCamp, unic.c_str()) == 0) {
                    unic = AmbSufixNumeric(nom, k);
                    break;
                }
            char tipus = c.tipus;
            uint32_t amplada = (uint32_t)std::min<uint64_t>(DonaAmpladaCampODBC(&camp), kAmpladaMaxima);
            int decimals = camp.escala < 0 ? 0 : camp.escala;
            if (tipus == 'D') {
                if (c.hora) {
                    tipus = 'C';
                    c.data_c = true;
                    amplada = kAmpladaDataHora;
                    if (informe && !Afegeix(&informe->DataHora, &informe->NDataHora, camp.NomCamp)) return false;
                } else {
                    amplada = 8;
                }
                decimals = 0;
            } else if (tipus == 'N' && EsFlotant(camp.TipusDadesSQL)) {
                decimals = std::max(c.decimals, 0);
            }
            if (tipus == 'L' || tipus == 'C') decimals = 0;
            if (amplada == 0) amplada = 1;
            // A numeric field keeps room for its integer digit and point.
            if (tipus == 'N' && decimals > 0 && (uint32_t)decimals + 2 > amplada) amplada = (uint32_t)decimals + 2;
            if (decimals > 255) decimals = 255;
            // A name the engine refuses keeps the field's default name.
            if (!OmpleCampBDXP(f, unic.empty() ? nullptr : unic.c_str(), camp.NomCamp, tipus, amplada, (uint8_t)decimals,
                               CAMP_VISIBLE))
                OmpleCampBDXP(f, nullptr, camp.NomCamp, tipus, amplada, (uint8_t)decimals, CAMP_VISIBLE);
            c.amplada = amplada;
        }
        PreparaCapcaleraBDXP(bd_);
        registre_.assign(bd_->BytesPerRegistre, ' ');
        uint32_t mida = 32;
        for (const Columna &c : columnes_) mida = std::max({mida, c.amplada + 32, t_->camp[c.odbc].Display_Size + 32});
        valor_.assign(mida, '\0');
        return nova_.Obre(bd_, ModeAvisosBD == 1);
    }

    // Second reading: the rows into the new table. False after a message.
    bool Escriu(char **files, uint32_t n)
    {
        for (uint32_t f = 0; f < n; f++) {
            char *r = registre_.data();
            r[0] = ' ';
            for (uint32_t k = 0; k < columnes_.size(); k++) {
                const Columna &c = columnes_[k];
                const CAMP_ODBC &camp = t_->camp[c.odbc];
                const CAMP_BDXP &dbf = bd_->Camp[k];
                const char *origen = files[f] + camp.BytesAcumulatsDisplay_SizeAmbBarra0iNomesVisibles;
                size_t l = strlen(origen);
                if (l + 1 > valor_.size()) return Inconsistent(__LINE__);
                char *v = valor_.data();
                memcpy(v, origen, l + 1);
                if (c.data_c) {
                    char b[64];
                    FormataDataHoraODBC_a_DMA(v, b, 1);
                    CopiaCadenaAcotada(v, b, valor_.size());
                } else if (dbf.tipus == 'D') {
                    // A time of day seen only now: the rows changed since they were measured.
                    if (*v && TeHora(v)) return Inconsistent(__LINE__);
                    if (*v) {
                        NormalitzaValorPerDBF(t_, (uint32_t)c.odbc, COSTAT_ODBC, decimal_, milers_, v);
                        // A text that is no date leaves the cell without date.
                        if (!ValidaTextData(v, 0)) v[0] = '\0';
                    }
                } else {
                    NormalitzaValorPerDBF(bd_, k, COSTAT_DBF, decimal_, milers_, v);
                }
                size_t lv = strlen(v);
                if (lv > dbf.BytesPerCamp) return Inconsistent(__LINE__);
                char *d = r + dbf.BytesAcumulats;
                memcpy(d, v, lv);
                memset(d + lv, ' ', dbf.BytesPerCamp - lv);
            }
            if (nova_.NRegistres() == UINT32_MAX) return MostraMissatgeErrorId(264), false;
            if (!nova_.Afegeix(r, registre_.size())) return false;
        }
        return true;
    }

    // The table in its place, the report's names and the table for the caller. False after a message.
    bool Acaba(BDXP **out, INFORME_EXPORTACIO_ODBC *informe)
    {
        bd_->nRegistres = nova_.NRegistres();
        if (!nova_.Acaba()) return false;
        if (informe) {
            for (uint32_t k = 0; k < bd_->ncamps; k++)
                if (!Afegeix(&informe->NomsDBF, &informe->NCamps, bd_->Camp[k].NomCamp)) return false;
            for (uint32_t k = 0, n = 0; k < bd_->ncamps; k++)
                if (!Afegeix(&informe->NomsODBC, &n, bd_->Camp[k].DescripcioCamp[0])) return false;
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
        int32_t odbc;
        char tipus;
        bool hora = false;
        bool data_c = false;
        int decimals = 0;
        uint32_t amplada = 0;
    };

    bool Inconsistent(long linia)
    {
        MostraMissatgeErrorId(486, linia, kModul);
        return false;
    }

    TAULA_ODBC *t_;
    const char *decimal_, *milers_;
    std::vector<Columna> columnes_;
    BDXP *bd_ = nullptr;
    TaulaNovaAlCostat nova_;
    std::vector<char> registre_, valor_;
};

std::string AmbExtensioDBF(const char *cami)
{
    char extensio[8];
    DonaExtensioFitxer(extensio, sizeof extensio, cami);
    std::string r = cami;
    if (!extensio[0]) r += ".dbf";
    return r;
}

// Reads every row of a statement in blocks, handing each block on. False after a message.
template <class F> bool LlegeixPerBlocs(SQLHSTMT s, TAULA_ODBC *t, F tracta)
{
    char **files = nullptr;
    size_t mida = 0;
    bool ok = true;
    for (;;) {
        uint32_t n = 0;
        if (!LlegeixBlocFilesODBC(s, t, &files, kFilesBloc, 99, 0, &n, nullptr, nullptr, 1, &mida)) {
            ok = false;
            break;
        }
        if (n == 0) break;
        if (!tracta(files, n)) {
            ok = false;
            break;
        }
        if (n < kFilesBloc) break;
    }
    AlliberaFilesODBC(files);
    SQLFreeStmt(s, SQL_UNBIND);
    return ok;
}

bool TornaAExecutar(SQLHSTMT s, const char *sql)
{
    SQLFreeStmt(s, SQL_CLOSE);
    std::vector<char> b(sql, sql + strlen(sql) + 1);
    const char *enviat = GanxoTextSortida ? GanxoTextSortida(b.data()) : b.data();
    SQLRETURN r = SQLExecDirect(s, (SQLCHAR *)enviat, (SQLINTEGER)strlen(enviat));
    if (Correcte(r) || r == SQL_NO_DATA) return true;
    MostraDiagnosticODBC(nullptr, nullptr, s);
    return false;
}

bool EsFitxerDSN(const char *font)
{
    char extensio[8];
    DonaExtensioFitxer(extensio, sizeof extensio, font);
    return _stricmp(extensio, "dsn") == 0;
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
    allibera(&informe->NomsDBF, &informe->NCamps);
    allibera(&informe->NoExportats, &informe->NNoExportats);
    allibera(&informe->DataHora, &informe->NDataHora);
    allibera(&informe->MassaLlargs, &informe->NMassaLlargs);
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
    Exportacio e(consulta->descripcio, separador_decimal, separador_milers);
    if (e.SenseCamps()) return MostraMissatgeErrorId(350), 0;
    char **files = consulta->NFiles ? consulta->files : nullptr;
    uint32_t n = files ? consulta->NFiles : 0;
    e.Analitza(files, n);
    if (!e.Descriu(cami.c_str(), informe) || !e.Escriu(files, n) || !e.Acaba(bd_xp, informe)) return 0;
    return 1;
}

int ExportaTaulaODBCaDBF(const char *cami_dbf, INFORME_EXPORTACIO_ODBC *informe, const char *dsn,
                         const char *fitxer_dades, const char *taula, const char *sql, BDXP **bd_xp)
{
    if (!cami_dbf || (!taula && !sql)) return MostraMissatgeErrorId(8040), 1;
    BDODBC *bd = nullptr;
    if (dsn ? ObreConnexioODBC(&bd, dsn, nullptr, nullptr, nullptr, 0, nullptr) : ObreConnexioODBCFitxerDades(&bd, fitxer_dades))
        return 1;
    struct Allibera {
        BDODBC *bd;
        ~Allibera() { AlliberaBDODBC(bd); }
    } allibera{bd};
    std::string text = sql ? std::string(sql)
                           : "SELECT TAULA_QXM.* from " + DelimitaIdentificadorSQL(taula, &bd->connexions[0]) + " TAULA_QXM";
    uint32_t k = bd->NConsultesSQL;
    // The rows are read once forward in each pass: a forward-only cursor lets the driver hand them over
    // without keeping them all.
    if (bd->connexions[0].NSentencies && bd->connexions[0].sentencies[0])
        SQLSetStmtAttr(bd->connexions[0].sentencies[0], SQL_ATTR_CURSOR_TYPE, (SQLPOINTER)SQL_CURSOR_FORWARD_ONLY, 0);
    SQLHSTMT s = ExecutaConsultaODBC(bd, k, 0, 0, text.c_str(), nullptr, 0, nullptr, nullptr, 0, 0);
    if (!s) return 1;
    CONNEXIO_ODBC *c = &bd->connexions[0];
    TAULA_ODBC *t = bd->consultes[k].descripcio;
    std::string cami = AmbExtensioDBF(cami_dbf);
    Exportacio e(t, c->SeparadorDecimal, c->SeparadorMilers);
    if (e.SenseCamps()) return MostraMissatgeErrorId(350), 1;
    if (!LlegeixPerBlocs(s, t, [&](char **files, uint32_t n) {
            e.Analitza(files, n);
            return true;
        }))
        return 1;
    if (!e.Descriu(cami.c_str(), informe) || !TornaAExecutar(s, t->comentari ? t->comentari : text.c_str())) return 1;
    if (!LlegeixPerBlocs(s, t, [&](char **files, uint32_t n) { return e.Escriu(files, n); })) return 1;
    return e.Acaba(bd_xp, informe) ? 0 : 1;
}

int InformaExportacioODBCaDBF(const char *cami_dbf, const char *font, const char *taula_o_sql)
{
    if (!font || !taula_o_sql) return MostraMissatgeErrorId(8040), 1;
    bool dsn = EsFitxerDSN(font);
    bool sql = EsConsultaSELECT(taula_o_sql) != 0;
    INFORME_EXPORTACIO_ODBC informe{};
    if (ExportaTaulaODBCaDBF(cami_dbf, &informe, dsn ? font : nullptr, dsn ? nullptr : font, sql ? nullptr : taula_o_sql,
                             sql ? taula_o_sql : nullptr, nullptr))
        return AlliberaInformeExportacio(&informe), 1;
    std::string text;
    std::vector<uint32_t> llargs;
    for (uint32_t k = 0; k < informe.NCamps; k++)
        if (_stricmp(informe.NomsDBF[k], informe.NomsODBC[k]) != 0) llargs.push_back(k);
    if (!llargs.empty()) {
        text += FormataMissatge(9272, taula_o_sql, (unsigned)llargs.size());
        text += "\n" + FormataMissatge(9273) + "\n";
        for (uint32_t k : llargs) text += FormataMissatge(9274, informe.NomsDBF[k], informe.NomsODBC[k]) + "\n";
    }
    auto llista = [&](char **noms, uint32_t n) {
        for (uint32_t i = 0; i < n; i++) text += std::string(noms[i]) + "\n";
    };
    if (informe.NNoExportats) {
        text += FormataMissatge(9275, taula_o_sql, informe.NNoExportats);
        text += "\n" + FormataMissatge(9278) + ":\n";
        llista(informe.NoExportats, informe.NNoExportats);
    }
    if (informe.NDataHora) {
        text += FormataMissatge(9276, taula_o_sql, informe.NDataHora);
        text += "\n" + FormataMissatge(9277) + "\n" + FormataMissatge(9278) + ":\n";
        llista(informe.DataHora, informe.NDataHora);
    }
    if (informe.NMassaLlargs) {
        text += FormataMissatge(9279, taula_o_sql, informe.NMassaLlargs);
        text += "\n" + FormataMissatge(9273) + "\n" + FormataMissatge(9278) + ":\n";
        llista(informe.MassaLlargs, informe.NMassaLlargs);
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
    bool dsn = EsFitxerDSN(font.c_str());
    const TAULA_ODBC *t = b->consultes[0].descripcio;
    std::string text = t->comentari ? t->comentari : "";
    bool sql = EsConsultaSELECT(text.c_str()) != 0;
    INFORME_EXPORTACIO_ODBC informe{};
    BDXP *nou = nullptr;
    if (ExportaTaulaODBCaDBF(cami_dbf, &informe, dsn ? font.c_str() : nullptr, dsn ? nullptr : font.c_str(),
                             sql ? nullptr : text.c_str(), sql ? text.c_str() : nullptr, &nou))
        return AlliberaInformeExportacio(&informe), 1;
    // Each field takes the documentation of the column it came from, paired by name: columns left out of
    // the export shift no documentation onto another field.
    for (uint32_t k = 0; k < nou->ncamps && k < informe.NCamps; k++) {
        int32_t i = CercaIndexCampODBC(t, informe.NomsODBC[k]);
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
        if (odbc->DefinicioURL && !(url = Duplica(odbc->DefinicioURL))) return 1;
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
