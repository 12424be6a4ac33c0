// The columns of an ArcSDE table as DBF fields: which columns can be imported, their field descriptions,
// the attribute table of a layer, one column value of a stream row written into a record, the layer's
// identifier column, and the growable buffers a shape is read into.
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "dbf/accescamp.h"
#include "dbf/datadbf.h"
#include "dbf/odbc_dbf.h"
#include "general/cadenes.h"
#include "general/carac.h"
#include "general/codipag.h"
#include "general/datahora.h"
#include "general/memoria.h"
#include "general/missatge.h"
#include "general/nomfitx.h"
#include "general/tempsis.h"
#include "metadata/llegeixmd.h"
#include "metadata/metadades.h"
#include "rel/metadades_capa.h"
#include "rel/odbc_dbf.h"
#include "sde/sde_intern.h"

namespace {

// The layer kind by the extension of the import's output.
bool TeExtensioSDE(const CAPA_SDE *capa, const char *ext)
{
    size_t n = strlen(capa->NomFitxerSortida), k = strlen(ext);
    return n >= k && _stricmp(capa->NomFitxerSortida + n - k, ext) == 0;
}

// The rules of a mapped field: measure columns are described by their message and are plain fields only
// on the layers they measure.
void AplicaReglesCampSDE(const CAPA_SDE *capa, CAMP_BDXP *camp)
{
    const struct {
        const char *nom;
        unsigned missatge;
        const char *ext;
    } mesures[] = {{"AREA", 8955, ".pol"}, {"PERIMETER", 8956, ".pol"}, {"LENGTH", 8957, ".arc"}};
    bool mesura = false;
    for (const auto &m : mesures)
        if (_stricmp(camp->NomCamp, m.nom) == 0) {
            mesura = true;
            CopiaCadenaAcotada(camp->DescripcioCamp[0], FormataMissatge(m.missatge).c_str(), sizeof camp->DescripcioCamp[0]);
            bool propia = TeExtensioSDE(capa, m.ext);
            camp->visible = propia ? 1 : 0;
            camp->simbolitzable = propia ? 1 : 0;
            camp->MostrarUnitats = 0;
        }
    if (!mesura) {
        camp->visible = 1;
        camp->simbolitzable = 1;
        if (camp->tipus == 'N') {
            camp->unitats[0] = 0;
            camp->MostrarUnitats = 0;
        }
    }
    if (camp->AmpleDesitjat == 0) camp->AmpleDesitjat = camp->AmpleDesitjatOriginal = CalculaAmpladaVisualitzacioCamp(camp);
}

// The width of a number field in which every value of the column's type fits, sign included: the size
// counts digits only. A DBF number holds 21 characters at most; a wider value fails when it is written.
uint32_t AmpladaNumericaSDE(int32_t tipus, int32_t mida, uint8_t decimals)
{
    const uint32_t kMaxima = 21;
    uint32_t a;
    switch (tipus) {
    case SE_SMALLINT_TYPE: a = 6; break;  // -32768
    case SE_INTEGER_TYPE: a = 11; break;  // -2147483648
    case SE_INT64_TYPE: a = 20; break;    // -9223372036854775808
    default: a = (mida > 0 ? (uint32_t)mida : 1) + 1 + (decimals ? 1 : 0); break;
    }
    if (a > kMaxima) a = kMaxima;
    if (decimals && a < (uint32_t)decimals + 2) a = (uint32_t)decimals + 2 > kMaxima ? kMaxima : (uint32_t)decimals + 2;
    return a;
}

// A float or double in fixed notation with the given decimals: rounded when it has more, its shortest
// exact text padded with zeros when it has fewer.
template <typename T> std::string TextNumeroSDE(T v, int decimals)
{
    char b[400];
    auto [fi, ec] = std::to_chars(b, b + sizeof b, v, std::chars_format::fixed);
    if (ec != std::errc()) return FormataText("%.*f", decimals < 0 ? 0 : decimals, (double)v);
    std::string t(b, fi);
    if (decimals < 0) return t; // the shortest exact text itself
    size_t punt = t.find('.');
    int tenen = punt == std::string::npos ? 0 : (int)(t.size() - punt - 1);
    if (tenen > decimals) return FormataText("%.*f", decimals, (double)v);
    if (decimals > 0) {
        if (punt == std::string::npos) t += '.';
        t.append((size_t)(decimals - tenen), '0');
    }
    return t;
}

// A row's date as its DBF field holds it: a real day is "YYYYMMDD", written digit by digit (a million rows
// format a million dates); any other goes through the table's date check from "DD-MM-YYYY hh:mm:ss.mmm".
void TextDataDBFSDE(const SYSTEMTIME &st, char *data, size_t mida)
{
    auto xifres = [](char *p, unsigned v, int n) {
        for (int i = n - 1; i >= 0; i--, v /= 10) p[i] = (char)('0' + v % 10);
    };
    if (mida > 8 && st.wYear <= 9999 && st.wMonth >= 1 && st.wMonth <= 12 && st.wDay >= 1 &&
        st.wDay <= DiesMes(st.wMonth, st.wYear)) {
        xifres(data, st.wYear, 4);
        xifres(data + 4, st.wMonth, 2);
        xifres(data + 6, st.wDay, 2);
        data[8] = '\0';
        return;
    }
    snprintf(data, mida, "%02hu-%02hu-%04hu %02hu:%02hu:%02hu.%03hu", st.wDay, st.wMonth, st.wYear, st.wHour, st.wMinute,
             st.wSecond, st.wMilliseconds);
    ValidaTextData(data, 0);
}

// Characters of the texts written since the attribute table was prepared that the table's code page has no
// byte for (each written as "?"): the import names their count.
unsigned long g_caracters_perduts_sde = 0;

// Wide text in the table's code page; the characters it lacks are counted for the import's message.
std::string TextDeAmpleSDE(const WCHAR *ample, UINT joc) { return TextDeAmpleAJoc(ample, joc, &g_caracters_perduts_sde); }

// The columns the last description left out for want of a field form (not the shape, not a raster), in the
// table's order: the import names them.
std::string g_columnes_no_importades;

void CalculaOffsetsSDE(BDXP *taula)
{
    uint32_t acumulat = 1;
    for (uint32_t i = 0; i < taula->ncamps; i++) {
        taula->Camp[i].BytesAcumulats = acumulat;
        acumulat += taula->Camp[i].BytesPerCamp;
    }
    taula->BytesPerRegistre = acumulat;
}

} // namespace

DescripcioTaulaSDE::DescripcioTaulaSDE(const CAPA_SDE *capa)
{
    const int32_t r = FnSDE.SE_table_describe(capa->Connexio, capa->Taula, &n, &defs);
    ok = r == 0;
    if (!ok) InformaErrorSDE(r);
}

DescripcioTaulaSDE::~DescripcioTaulaSDE()
{
    if (defs) FnSDE.SE_table_free_descriptions(defs);
}

int EsColumnaImportableSDE(const SE_COLUMN_DEF *c)
{
    if (!c || (c->size == 0 && c->sde_type != SE_DATE_TYPE) || !c->column_name[0]) return 0;
    switch (c->sde_type) {
    case SE_SMALLINT_TYPE:
    case SE_INTEGER_TYPE:
    case SE_FLOAT_TYPE:
    case SE_DOUBLE_TYPE:
    case SE_STRING_TYPE:
    case SE_BLOB_TYPE:
    case SE_DATE_TYPE:
    case SE_INT64_TYPE:
    case SE_NSTRING_TYPE: return 1;
    default: return 0;
    }
}

int ConverteixColumnaACampSDE(uint16_t *n_mapades, int16_t columna, int32_t *tipus_columnes, SE_STREAM stream,
                              const SE_COLUMN_DEF *def, CAMP_BDXP *camp, uint32_t *text_mes_llarg)
{
    if (CarregaDLLSDE()) return 1;
    if (!EsColumnaImportableSDE(def)) return 2;
    char nom[SE_MAX_TABLE_LEN];
    CopiaCadenaAcotada(nom, def->column_name, sizeof nom);
    TextEntrantSDE(nom);
    char tipus = 'C';
    uint32_t amplada = 0;
    uint8_t decimals = 0;
    auto mida_text = [](int32_t mida) { return mida == -1 ? 4294967294u : (uint32_t)mida; };
    switch (def->sde_type) {
    case SE_SMALLINT_TYPE:
    case SE_INTEGER_TYPE:
    case SE_INT64_TYPE:
    case SE_FLOAT_TYPE:
    case SE_DOUBLE_TYPE:
        tipus = 'N';
        if (def->sde_type == SE_FLOAT_TYPE || def->sde_type == SE_DOUBLE_TYPE)
            decimals = (uint8_t)(def->decimal_digits & 0xFF);
        amplada = AmpladaNumericaSDE(def->sde_type, def->size, decimals);
        break;
    case SE_STRING_TYPE:
    case SE_NSTRING_TYPE: amplada = mida_text(def->size); break;
    case SE_BLOB_TYPE: {
        SE_BLOB_INFO blob{};
        int32_t r = FnSDE.SE_stream_get_blob(stream, columna, &blob);
        if (r != 0 && r != SE_NULL_VALUE) {
            InformaErrorSDE(r);
            return 1;
        }
        amplada = r == SE_NULL_VALUE ? 0 : mida_text(blob.blob_length);
        break;
    }
    case SE_DATE_TYPE:
        tipus = 'D';
        amplada = 23;
        break;
    }
    if (text_mes_llarg && tipus != 'N') {
        uint32_t minim = tipus == 'D' ? 23 : amplada;
        if (*text_mes_llarg < minim) *text_mes_llarg = minim;
    }
    if (camp) OmpleCampBDXP(camp, nom, nom, tipus, amplada, decimals, 1);
    if (tipus_columnes) tipus_columnes[*n_mapades] = def->sde_type;
    (*n_mapades)++;
    return 0;
}

int DescriuColumnesTaulaSDE(CAPA_SDE *capa, BDXP **taula, int16_t *posicio_forma, int32_t **tipus_columnes,
                            uint32_t *text_mes_llarg, int construeix)
{
    if (!capa || CarregaDLLSDE()) return 1;
    DescripcioTaulaSDE descripcio(capa);
    if (!descripcio.ok) return 1;
    const int16_t n = descripcio.n;
    const SE_COLUMN_DEF *defs = descripcio.defs;
    int32_t *tipus = nullptr;
    if (tipus_columnes) {
        tipus = (int32_t *)ReservaMemoriaGlobalZeros((size_t)(n > 0 ? n : 1) * sizeof(int32_t));
        if (!tipus) {
            MostraErrorMancaMemoria();
            return 1;
        }
    }
    int forma = -1, no_importables = 0, no_importables_abans = 0;
    g_columnes_no_importades.clear();
    for (int i = 0; i < n; i++) {
        if (defs[i].sde_type == SE_SHAPE_TYPE) {
            if (forma < 0) {
                forma = i;
                no_importables_abans = no_importables;
            }
        } else if (!EsColumnaImportableSDE(&defs[i])) {
            no_importables++;
            if (defs[i].sde_type != SE_RASTER_TYPE && defs[i].column_name[0]) {
                char nom[SE_MAX_TABLE_LEN];
                CopiaCadenaAcotada(nom, defs[i].column_name, sizeof nom);
                TextEntrantSDE(nom);
                g_columnes_no_importades += (g_columnes_no_importades.empty() ? "" : ", ") + std::string(nom);
            }
        }
    }
    if (forma < 0) {
        AlliberaMemoriaGlobal(tipus);
        MostraMissatgeErrorId(8970);
        return 1;
    }
    if (posicio_forma) *posicio_forma = (int16_t)(forma + 1 - no_importables_abans);
    BDXP *t = nullptr;
    if (construeix) {
        t = CreaBDXP((uint32_t)(n - no_importables - 1));
        if (!t) {
            AlliberaMemoriaGlobal(tipus);
            return 1;
        }
        t->BytesPerRegistre = 1;
    }
    uint16_t mapades = 0;
    for (int i = 0; i < n; i++) {
        if (i == forma) continue;
        CAMP_BDXP camp;
        InicialitzaCampBDXP(&camp);
        int c = ConverteixColumnaACampSDE(&mapades, (int16_t)(i + 1), tipus, nullptr, &defs[i], &camp, text_mes_llarg);
        if (c == 1) {
            AlliberaBDXP(t);
            AlliberaMemoriaGlobal(tipus);
            return 1;
        }
        if (c == 0 && t) {
            CAMP_BDXP *desti = &t->Camp[mapades - 1];
            OmpleCampBDXP(desti, camp.NomCamp, camp.DescripcioCamp[0], camp.tipus, camp.BytesPerCamp, camp.decimals, 1);
            AplicaReglesCampSDE(capa, desti);
        }
    }
    if (t) {
        CalculaOffsetsSDE(t);
        strcpy(t->ModeLectura, "wb");
        *taula = t;
    }
    if (tipus_columnes)
        *tipus_columnes = tipus;
    return 0;
}

int EscriuValorColumnaSDE(uint32_t camp, int32_t tipus, SE_STREAM stream, int16_t columna, const BDXP *taula,
                          char *registre, char *text, WCHAR *text_ample, int converteix_joc)
{
    const CAMP_BDXP &c = taula->Camp[camp];
    char *desti = registre + c.BytesAcumulats;
    int amplada = (int)c.BytesPerCamp;
    int32_t r = 0;
    // Writes a value of the field's width exactly; a longer one is never cut: it fails, naming the column.
    bool cap = true;
    auto escriu = [&](std::string_view valor) {
        if (valor.size() > (size_t)amplada) {
            std::string mostra(valor.substr(0, 40));
            if (valor.size() > 40) mostra += "...";
            MostraMissatgeErrorId(9348, mostra.c_str(), c.NomCamp, (unsigned)amplada);
            cap = false;
            return;
        }
        memset(desti, ' ', (size_t)amplada);
        memcpy(desti, valor.data(), valor.size());
    };
    // A number with the field's decimals, right-aligned. Digits the value does not hold (beyond the shortest
    // text that reads back as the same float or double) are written as zeros, never as binary noise.
    auto numero = [&](auto v, int decimals) {
        std::string t = TextNumeroSDE(v, decimals);
        // Too wide with the field's decimals: the value's own shortest exact text, when that fits, is the
        // same number (the zeros it lacks say nothing).
        if (t.size() > (size_t)amplada) {
            std::string exacte = TextNumeroSDE(v, -1);
            if (exacte.size() <= (size_t)amplada) t = exacte;
        }
        if (t.size() > (size_t)amplada) return escriu(t);
        const size_t blancs = (size_t)amplada - t.size();
        memset(desti, ' ', blancs);
        memcpy(desti + blancs, t.data(), t.size());
    };
    // An integer, right-aligned: the text numero gives it with no decimals, without passing through a double.
    auto enter = [&](int32_t v) {
        char b[16];
        const size_t n = size_t(std::to_chars(b, b + sizeof b, v).ptr - b);
        if (n > (size_t)amplada) return escriu(std::string_view(b, n));
        memset(desti, ' ', (size_t)amplada - n);
        memcpy(desti + (size_t)amplada - n, b, n);
    };
    auto joc = [&](char *t) {
        if (converteix_joc && GanxoANSIADBF) GanxoANSIADBF(t, DonaJocCaracDeLanguageDriverDBF(taula->CharSet, 1252));
    };
    // Wide text goes to the table's code page, or to the program's own when the caller converts nothing.
    const UINT joc_taula = converteix_joc ? (UINT)DonaJocCaracDeLanguageDriverDBF(taula->CharSet, 1252) : 1252u;
    switch (tipus) {
    case SE_SMALLINT_TYPE: {
        int16_t v = 0;
        r = FnSDE.SE_stream_get_smallint(stream, columna, &v);
        if (r == 0 || r == SE_NULL_VALUE) enter(r ? 0 : v);
        break;
    }
    case SE_INTEGER_TYPE: {
        int32_t v = 0;
        r = FnSDE.SE_stream_get_integer(stream, columna, &v);
        if (r == 0 || r == SE_NULL_VALUE) enter(r ? 0 : v);
        break;
    }
    case SE_INT64_TYPE: {
        int64_t v = 0;
        r = FnSDE.SE_stream_get_int64(stream, columna, &v);
        if (r == 0 || r == SE_NULL_VALUE) {
            char b[64];
            snprintf(b, sizeof b, "%*lld", amplada > 40 ? 40 : amplada, (long long)(r ? 0 : v));
            escriu(b);
        }
        break;
    }
    case SE_FLOAT_TYPE: {
        float v = 0;
        r = FnSDE.SE_stream_get_float(stream, columna, &v);
        if (r == 0 || r == SE_NULL_VALUE) numero(r ? 0.0f : v, c.decimals);
        break;
    }
    case SE_DOUBLE_TYPE: {
        double v = 0;
        r = FnSDE.SE_stream_get_double(stream, columna, &v);
        if (r == 0 || r == SE_NULL_VALUE) numero(r ? 0.0 : v, c.decimals);
        break;
    }
    case SE_STRING_TYPE:
        // Wide text first, so that no code page of the client's stands between the server and the table; a
        // server that gives the column only as narrow text is read as before.
        text_ample[0] = 0;
        r = FnSDE.SE_stream_get_nstring(stream, columna, text_ample);
        if (r == 0 || r == SE_NULL_VALUE) {
            if (r == SE_NULL_VALUE) text_ample[0] = 0;
            escriu(TextDeAmpleSDE(text_ample, joc_taula));
            break;
        }
        text[0] = 0;
        r = FnSDE.SE_stream_get_string(stream, columna, text);
        if (r == SE_NULL_VALUE) text[0] = 0;
        if (r == 0 || r == SE_NULL_VALUE) {
            TextEntrantSDE(text);
            joc(text);
            escriu(text);
        }
        break;
    case SE_NSTRING_TYPE:
        text_ample[0] = 0;
        r = FnSDE.SE_stream_get_nstring(stream, columna, text_ample);
        if (r == SE_NULL_VALUE) text_ample[0] = 0;
        // In the table's code page directly: a character it lacks is "?", counted, never a byte of another.
        if (r == 0 || r == SE_NULL_VALUE) escriu(TextDeAmpleSDE(text_ample, joc_taula));
        break;
    case SE_BLOB_TYPE: {
        SE_BLOB_INFO blob{};
        r = FnSDE.SE_stream_get_blob(stream, columna, &blob);
        if (r == 0 || r == SE_NULL_VALUE) {
            size_t n = r == 0 && blob.blob_length > 0 && blob.blob_buffer ? (size_t)blob.blob_length : 0;
            escriu(std::string(blob.blob_buffer ? blob.blob_buffer : "", n < (size_t)amplada ? n : (size_t)amplada));
        }
        if (r == 0) free(blob.blob_buffer);
        break;
    }
    case SE_DATE_TYPE: {
        struct tm t{};
        r = FnSDE.SE_stream_get_date(stream, columna, &t);
        if (r == SE_NULL_VALUE)
            escriu("");
        else if (r == 0) {
            SYSTEMTIME st;
            TM_a_SYSTEMTIME(&st, &t);
            st.wMilliseconds = 0;
            char data[64];
            TextDataDBFSDE(st, data, sizeof data);
            escriu(data);
        }
        break;
    }
    case SE_CLOB_TYPE: return 0;
    default: MostraMissatgeErrorId(486, (long)__LINE__, kModulSDE); return 1;
    }
    if (r != 0 && r != SE_NULL_VALUE) {
        InformaErrorSDE(r);
        return 1;
    }
    return cap ? 0 : 1;
}

int DonaCampClauPrimariaSDE(CAPA_SDE *capa)
{
    if (!capa) return 0;
    if (capa->CampAssociacio[0]) return 1;
    if (CarregaDLLSDE()) return 0;
    if (!capa->Connexio && ConnectaCapaSDE(capa)) return 0;
    DescripcioTaulaSDE descripcio(capa);
    if (!descripcio.ok) return 0;
    const int16_t n = descripcio.n;
    const SE_COLUMN_DEF *defs = descripcio.defs;
    const char *nom = nullptr;
    for (int i = 0; i < n && !nom; i++)
        if (EsColumnaImportableSDE(&defs[i]) && defs[i].row_id_type == 1) nom = defs[i].column_name;
    for (int i = 0; i < n && !nom; i++)
        if (strcmp(defs[i].column_name, "OBJECTID") == 0) nom = defs[i].column_name;
    if (nom) {
        CopiaCadenaAcotada(capa->CampAssociacio, nom, sizeof capa->CampAssociacio);
        TextEntrantSDE(capa->CampAssociacio);
    }
    if (!nom) MostraMissatgeErrorId(8969);
    return nom ? 1 : 0;
}

// ---- Shape buffers -----------------------------------------------------------------------------------------

namespace {

// An array of n elements of the given size: allocated when there is none, else grown with its new part zeroed.
bool AmpliaArraySDE(void **array, size_t n, size_t mida)
{
    void *nou = *array ? ReassignaMemoriaGlobal(*array, n * mida, GMEM_MOVEABLE | GMEM_ZEROINIT)
                       : ReservaMemoriaGlobalZeros(n * mida);
    if (!nou) return false;
    *array = nou;
    return true;
}

} // namespace

int ReservaBuffersFormaSDE(int32_t parts, int32_t *cap_parts, int32_t subparts, int32_t *cap_subparts, int32_t punts,
                           int32_t *cap_punts, int32_t **off_parts, int32_t **off_subparts, SE_POINT **xy, double **x,
                           double **y, double **z, double **m, SE_POINT **xy2, double **extra)
{
    *off_parts = (int32_t *)ReservaMemoriaGlobalZeros((size_t)(parts + 1) * sizeof(int32_t));
    *off_subparts = (int32_t *)ReservaMemoriaGlobalZeros((size_t)(subparts + 1) * sizeof(int32_t));
    size_t np = (size_t)(punts > 0 ? punts : 1);
    *xy = (SE_POINT *)ReservaMemoriaGlobalZeros(np * sizeof(SE_POINT));
    *x = (double *)ReservaMemoriaGlobalZeros(np * sizeof(double));
    *y = (double *)ReservaMemoriaGlobalZeros(np * sizeof(double));
    *z = (double *)ReservaMemoriaGlobalZeros(np * sizeof(double));
    *m = (double *)ReservaMemoriaGlobalZeros(np * sizeof(double));
    bool ok = *off_parts && *off_subparts && *xy && *x && *y && *z && *m;
    if (xy2) ok = (*xy2 = (SE_POINT *)ReservaMemoriaGlobalZeros(np * sizeof(SE_POINT))) && ok;
    if (extra) ok = (*extra = (double *)ReservaMemoriaGlobalZeros(np * sizeof(double))) && ok;
    if (!ok) {
        AlliberaBuffersFormaSDE(off_parts, off_subparts, xy, x, y, z, m, xy2, extra);
        MostraErrorMancaMemoria();
        return 1;
    }
    *cap_parts = parts + 1;
    *cap_subparts = subparts + 1;
    *cap_punts = punts;
    return 0;
}

int AmpliaBuffersFormaSDE(int32_t parts, int32_t pas_parts, int32_t *cap_parts, int32_t subparts, int32_t pas_subparts,
                          int32_t *cap_subparts, int32_t punts, int32_t punts2, int32_t pas_punts, int32_t *cap_punts,
                          int32_t *cap_punts2, int32_t **off_parts, int32_t **off_subparts, SE_POINT **xy, double **x,
                          double **y, double **z, double **m, SE_POINT **xy2, double **extra)
{
    if (*cap_parts <= parts + 1) {
        if (!AmpliaArraySDE((void **)off_parts, (size_t)(parts + pas_parts + 1), sizeof(int32_t))) return 1;
        *cap_parts = parts + pas_parts + 1;
    }
    if (*cap_subparts <= subparts + 1) {
        if (!AmpliaArraySDE((void **)off_subparts, (size_t)(subparts + pas_subparts + 1), sizeof(int32_t))) return 1;
        *cap_subparts = subparts + pas_subparts + 1;
    }
    if (*cap_punts <= punts) {
        size_t n = (size_t)(punts + pas_punts);
        if (!AmpliaArraySDE((void **)xy, n, sizeof(SE_POINT)) || !AmpliaArraySDE((void **)x, n, sizeof(double)) ||
            !AmpliaArraySDE((void **)y, n, sizeof(double)) || !AmpliaArraySDE((void **)z, n, sizeof(double)) ||
            !AmpliaArraySDE((void **)m, n, sizeof(double)) || (extra && !AmpliaArraySDE((void **)extra, n, sizeof(double))))
            return 1;
        *cap_punts = (int32_t)n;
    }
    if (cap_punts2 && *cap_punts2 <= punts2) {
        if (xy2 && !AmpliaArraySDE((void **)xy2, (size_t)(punts2 + pas_punts), sizeof(SE_POINT))) return 1;
        *cap_punts2 = punts2 + pas_punts;
    }
    return 0;
}

void AlliberaBuffersFormaSDE(int32_t **off_parts, int32_t **off_subparts, SE_POINT **xy, double **x, double **y,
                             double **z, double **m, SE_POINT **xy2, double **extra)
{
    void **arrays[] = {(void **)off_parts, (void **)off_subparts, (void **)xy, (void **)x, (void **)y,
                       (void **)z,         (void **)m,            (void **)xy2, (void **)extra};
    for (void **a : arrays)
        if (a && *a) {
            AlliberaMemoriaGlobal(*a);
            *a = nullptr;
        }
}

void SeparaCoordenadesXY(const SE_POINT *punts, double *x, double *y, int32_t n)
{
    for (int32_t i = 0; i < n; i++) {
        x[i] = punts[i].x;
        y[i] = punts[i].y;
    }
}

int PreparaTaulaAtributsSDE(CAPA_SDE *capa, BDXP **atributs, BD_TAULA *taula, uint32_t n_camps,
                            const AccesACampBD4 *camps, int16_t *posicio_forma, int32_t **tipus_columnes,
                            uint32_t *text_mes_llarg)
{
    if (!capa || !atributs || CarregaDLLSDE() || !AsseguraCapaSDE(capa)) return 1;
    if (!capa->TaulaAtributs) {
        // The layer's table as its REL describes it, kept for the later calls.
        METADADES_CAPA *md = nullptr;
        int r = LlegeixMetadades(capa->NomRel, &md, nullptr, 0);
        if ((r & MD_ERROR) || !md) {
            AlliberaMetadades(md);
            return 1;
        }
        if (md->taula.TipusBD == BD_DBF) {
            capa->TaulaAtributs = (BDXP *)md->taula.descriptor;
            md->taula.descriptor = nullptr;
        }
        AlliberaMetadades(md);
        if (!capa->TaulaAtributs) return 1;
    }
    const BDXP *kept = capa->TaulaAtributs;
    BDXP *a = (BDXP *)calloc(1, sizeof(BDXP));
    if (!a) {
        MostraErrorMancaMemoria();
        return 1;
    }
    if (n_camps == 0) {
        if (CopiaBDXP(a, kept)) {
            AlliberaBDXP(a);
            return 1;
        }
    } else {
        // The kept table's descriptor with only the selected fields, in the kept table's order.
        memcpy(a, kept, sizeof *a);
        a->pfBD = nullptr;
        a->pfmBD = nullptr;
        a->PucFerCercaBinaria = 0;
        a->ValorsRelacionals = nullptr;
        a->Camp = (CAMP_BDXP *)calloc(kept->ncamps ? kept->ncamps : 1, sizeof(CAMP_BDXP));
        a->ncamps = 0;
        if (!a->Camp) {
            free(a);
            MostraErrorMancaMemoria();
            return 1;
        }
        for (uint32_t i = 0; i < kept->ncamps; i++) {
            bool triat = false;
            for (uint32_t j = 0; j < n_camps && !triat; j++) {
                const char *nom = camps[j].n_passos ? DonaNomCampBD(taula, camps[j].pas[0].camp, 0) : nullptr;
                triat = nom && _stricmp(nom, kept->Camp[i].NomCamp) == 0;
            }
            if (triat && CopiaCampBDXP(&a->Camp[a->ncamps++], &kept->Camp[i])) {
                AlliberaBDXP(a);
                return 1;
            }
        }
        CalculaOffsetsSDE(a);
    }
    // Its texts are written in its code page, the program's own when the REL names none; the output tables
    // take the same page.
    if (!a->CharSet) a->CharSet = DonaLanguageDriverDeJocCarac(1252);
    g_caracters_perduts_sde = 0;
    // The column types of the attribute table's fields, in its order.
    int32_t *tipus_taula = nullptr;
    BDXP *descrita = nullptr;
    if (DescriuColumnesTaulaSDE(capa, &descrita, posicio_forma, &tipus_taula, text_mes_llarg, 1)) {
        AlliberaBDXP(a);
        return 1;
    }
    int32_t *tipus = (int32_t *)ReservaMemoriaGlobalZeros((a->ncamps ? a->ncamps : 1) * sizeof(int32_t));
    if (!tipus) {
        MostraErrorMancaMemoria();
        AlliberaMemoriaGlobal(tipus_taula);
        AlliberaBDXP(descrita);
        AlliberaBDXP(a);
        return 1;
    }
    // A number field of the REL narrower than its column's values widens to the column's width.
    // Columns that no field can hold are named, never dropped without a word.
    if (!g_columnes_no_importades.empty())
        MostraMissatgeInformacio(FormataMissatge(9350, capa->Taula, g_columnes_no_importades.c_str()).c_str());
    for (uint32_t i = 0; i < a->ncamps; i++)
        for (uint32_t k = 0; k < descrita->ncamps; k++)
            if (_stricmp(a->Camp[i].NomCamp, descrita->Camp[k].NomCamp) == 0) {
                tipus[i] = tipus_taula[k];
                CAMP_BDXP &f = a->Camp[i];
                if (f.tipus == 'N' && descrita->Camp[k].tipus == 'N' && f.BytesPerCamp < descrita->Camp[k].BytesPerCamp) {
                    f.BytesPerCamp = descrita->Camp[k].BytesPerCamp;
                    if (f.decimals && f.BytesPerCamp < (uint32_t)f.decimals + 2) f.decimals = descrita->Camp[k].decimals;
                }
            }
    CalculaOffsetsSDE(a);
    AlliberaMemoriaGlobal(tipus_taula);
    AlliberaBDXP(descrita);
    if (tipus_columnes)
        *tipus_columnes = tipus;
    else
        AlliberaMemoriaGlobal(tipus);
    *atributs = a;
    return 0;
}

void InformaCaractersPerdutsSDE(const CAPA_SDE *capa, const BDXP *atributs)
{
    if (!g_caracters_perduts_sde || !capa || !atributs) return;
    MostraMissatgeInformacio(FormataMissatge(9349, g_caracters_perduts_sde, capa->Taula,
                                             (unsigned)DonaJocCaracDeLanguageDriverDBF(atributs->CharSet, 1252))
                                 .c_str());
    g_caracters_perduts_sde = 0;
}
