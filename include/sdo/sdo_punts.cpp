// The import of an Oracle Spatial layer of points: a point file with its table "T.dbf", its Z values and its
// documentation "T.rel", written beside the final names and put in place as one when whole.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dbf/CapcaDBF.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/fitxer.h"
#include "general/memoria.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/substfitx.h"
#include "general/temporal.h"
#include "sdo/sdo_geometria.h"
#include "sdo/sdo_intern.h"
#include "sdo/sdo_progres.h"
#include "sdo/sdo_slots.h"
#include "vector/LibTop.h"
#include "vector/LibTop_estructurat.h"

char *BlocGlobalSDO(size_t n)
{
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, n ? n : 1);
    char *p = h ? (char *)GlobalLock(h) : nullptr;
    if (!p) MostraErrorMancaMemoria();
    return p;
}

void ProgresSDO(const CAPA_SDO *capa, const std::string &text)
{
    if (capa->hDlgProgres) MostraProgresSDO(capa->hDlgProgres, capa->IdControlProgres, text.c_str());
}

std::string SenseExtensioSDO(const std::string &cami) { return NomSenseExtensio(cami); }

std::string NomSenseCarpetaSDO(const std::string &cami)
{
    size_t barra = cami.find_last_of("/\\");
    return barra == std::string::npos ? cami : cami.substr(barra + 1);
}

bool ColocaCapaImportadaSDO(EscripturaConjunta *conjunta, const std::string &treball, const std::string &final)
{
    conjunta->SubstituiraContingut(treball);
    std::string fallat;
    if (conjunta->Substitueix(&fallat)) {
        MostraMissatgeErrorId(51, fallat.empty() ? final.c_str() : fallat.c_str());
        return false;
    }
    // A display file of the old set describes objects that are gone.
    std::string dvt = SenseExtensioSDO(final) + ".dvt";
    if (AccesFitxer(dvt.c_str(), 0) == 0) EsborraFitxer(dvt.c_str());
    return true;
}

namespace {

// What the steps of a point import share.
struct ImportacioPuntsSDO {
    CAPA_SDO *capa = nullptr;
    BDODBC *bd = nullptr;
    uint8_t nomes_estructura = 0;
    bool tres_d = false;
    EscripturaConjunta *conjunta = nullptr;
    std::string final_pnt, treball, nom_dbf;
    char *where = nullptr;
    std::string where_ordenades;
    // The open queries: k, j the rows with points (or vertices), ke, je the element information.
    int32_t k = -1, j = -1, ke = -1, je = -1;
    uint32_t n_bloc = 0, n_blocs = 0, n_finals = 2, capacitat = 0;
    // The first column of the coordinates.
    int32_t cx = 0;
    // The row of the current block that the points in ordinates have come to.
    uint32_t fila = 0;
    bool darrer = true, ordenades = false, ajustades = false;
    int resultat = 0;
    BDXP *atributs = nullptr, *sortida = nullptr;
    FILE *pnt = nullptr;
    std::string nom_pnt;
    ZPuntsSDO z;
    BlocsGlobalsSDO b;
    size_t mida_valor = 0;
    uint32_t n_punts = 0;
    ENVOLUPANT env;
    double z_min = VALOR_INDEFINIT, z_max = -VALOR_INDEFINIT;
    ~ImportacioPuntsSDO()
    {
        if (pnt) fclose(pnt);
        if (sortida) {
            // A table never created has no file to close (and no name to look up).
            if (EsFitxerBDXPObert(sortida)) TancaFitxerBDXP(sortida, -1);
            TancaIAlliberaBDXP(sortida);
        }
        if (atributs) TancaIAlliberaBDXP(atributs);
    }
    // One point: its record (the attribute record already read), its envelope and its Z.
    bool Punt(const PUNT_2D &p, double zp)
    {
        std::string r(sortida->BytesPerRegistre, ' ');
        std::string id = std::to_string(n_punts);
        r.replace(1 + 20 - id.size(), id.size(), id);
        memcpy(&r[1 + 20], b.registre, std::min<size_t>(atributs->BytesPerRegistre, r.size() - 21));
        uint64_t on = sortida->OffsetPrimerRegistre + (uint64_t)n_punts * sortida->BytesPerRegistre;
        if (PosicionaFitxerBDXP(sortida, on) || EscriuFitxerBDXP(sortida, r.data(), r.size()) != r.size()) {
            MostraMissatgeErrorId(40, sortida->NomFitxer);
            return false;
        }
        sortida->nRegistres = n_punts + 1;
        AmpliaEnvolupantAmbPunt(&p, &env);
        if (tres_d) {
            if (!z.Afegeix(zp)) return false;
            if (zp < z_min) z_min = zp;
            if (zp > z_max) z_max = zp;
        }
        n_punts++;
        return true;
    }
};

BDXP *TaulaSortidaSDO(const CAPA_SDO *capa, const BDXP *atributs)
{
    BDXP *s = TaulaSortidaPuntsImportatSDO(atributs, NomCampValidSDO);
    if (!s) return nullptr;
    uint32_t n_taula = capa->TaulaAtributs ? capa->TaulaAtributs->ncamps : 0;
    s->IdEntitat = (int32_t)n_taula + 1;
    for (uint32_t i = 1; i < s->ncamps; i++)
        if (!strcmp(s->Camp[i].NomCamp, capa->CampAssociacio)) {
            s->IdEntitat = (int32_t)i;
            break;
        }
    return s;
}

} // namespace

BDXP *TaulaSortidaPuntsImportatSDO(const BDXP *atributs, std::string (*nom)(const char *))
{
    BDXP *s = CreaBDXP(atributs->ncamps + 1);
    if (!s) return nullptr;
    OmpleCampBDXP(&s->Camp[0], "ID_GRAFIC", stb(0, 371, IDIOMA_ACTUAL), 'N', 20, 0, 1);
    s->Camp[0].TipusCampGeoTopo = 1;
    for (uint32_t i = 0; i < atributs->ncamps; i++) {
        const CAMP_BDXP &c = atributs->Camp[i];
        OmpleCampBDXP(&s->Camp[i + 1], nom ? nom(c.NomCamp).c_str() : c.NomCamp, c.DescripcioCamp[0], c.tipus,
                      c.BytesPerCamp, c.decimals, 1);
    }
    s->IdGrafic = 0;
    return s;
}

// The description with a last field "ROWID" for a layer without primary key.
BDXP *DescripcioAtributsSDO(CAPA_SDO *capa)
{
    BDXP *a = (BDXP *)calloc(1, sizeof(BDXP));
    if (!a) {
        MostraErrorMancaMemoria();
        return nullptr;
    }
    if (CopiaBDXP(a, capa->TaulaAtributs)) {
        AlliberaBDXP(a);
        return nullptr;
    }
    NomsColumnesOrigenSDO(capa, a);
    if (capa->ClauEsROWID) {
        uint32_t n = a->ncamps;
        if (!CanviaNCampsBDXP(a, n + 1) ||
            !OmpleCampBDXP(&a->Camp[n], "ROWID", stb(0, 1240, IDIOMA_ACTUAL), 'C', 254, 0, 1)) {
            TancaIAlliberaBDXP(a);
            return nullptr;
        }
    }
    return a;
}

namespace {

// The output: a new folder of the temporary folder, or the name given with ".pnt" when it has no extension.
bool PreparaSortidaPuntsSDO(CAPA_SDO *capa)
{
    if (EsCadenaBuida(capa->NomFitxerSortida)) {
        char *carpeta = DonaNomFitxerTemporal("ODBCSDO", "");
        if (!carpeta) return false;
        bool feta = CreaDirectori(carpeta) == 0;
        std::string cami = UneixCami(carpeta, "punts.pnt");
        if (!feta) MostraMissatgeErrorId(51, carpeta);
        free(carpeta);
        if (!feta) return false;
        CopiaCadenaAcotada(capa->NomFitxerSortida, cami.c_str(), sizeof capa->NomFitxerSortida);
    } else {
        char ext[8] = "";
        DonaExtensioFitxer(ext, sizeof ext, capa->NomFitxerSortida);
        if (!ext[0]) ConcatenaCadenaAcotada(capa->NomFitxerSortida, ".pnt", sizeof capa->NomFitxerSortida);
    }
    return true;
}

// The attribute columns, from the column dictionary when the layer has no description yet, and the
// descriptions of the rows read and of the table written.
bool PreparaDescripcionsPuntsSDO(ImportacioPuntsSDO &s)
{
    if (!s.capa->TaulaAtributs) {
        ProgresSDO(s.capa, stb(0, 7358, IDIOMA_ACTUAL));
        if (LlegeixCampsTaulaSDO(s.capa, &s.capa->TaulaAtributs)) return false;
    }
    if (!(s.atributs = DescripcioAtributsSDO(s.capa)) || !(s.sortida = TaulaSortidaSDO(s.capa, s.atributs)))
        return false;
    PreparaCapcaleraBDXP(s.sortida);
    return true;
}

// The element information fetched whole, then the first block of the vertices: -1 failure, 0 no element.
int ObreOrdenadesPuntsSDO(ImportacioPuntsSDO &s)
{
    char *sql_elem = nullptr, *sql_vertexs = nullptr;
    if (ConstrueixSelectElemInfoSDO(s.capa, s.where_ordenades.c_str(), &sql_elem)) return -1;
    if (ConstrueixSelectVertexsCampsSDO(s.capa, s.where_ordenades.c_str(), s.atributs, &sql_vertexs)) {
        AlliberaMemoriaGlobal(sql_elem);
        return -1;
    }
    ProgresSDO(s.capa, FormataText("%s...", stb(0, 829, IDIOMA_ACTUAL)));
    bool hi_ha = false;
    int r = ExecutaConsultaSDO(s.bd, sql_elem, &s.ke, &s.je, 0);
    if (!r && s.bd->consultes[s.ke].NFiles) {
        r = ExecutaConsultaSDO(s.bd, sql_vertexs, &s.k, &s.j, MIDA_BLOC_SDO);
        hi_ha = true;
    }
    AlliberaMemoriaGlobal(sql_elem);
    AlliberaMemoriaGlobal(sql_vertexs);
    if (r) return -1;
    if (!hi_ha) return 0;
    s.n_bloc = s.bd->consultes[s.k].NFiles;
    s.n_blocs = 1;
    s.darrer = s.n_bloc < MIDA_BLOC_SDO;
    return 1;
}

// The output table's fields fitted to the query's columns, once.
bool AjustaCampsPuntsSDO(ImportacioPuntsSDO &s)
{
    if (!AjustaCampsTaulaSDO(s.capa, (uint32_t)s.k, s.atributs, s.sortida, 1, s.n_finals)) {
        MostraMissatgeErrorId(51, s.nom_dbf.c_str());
        return false;
    }
    s.ajustades = true;
    return true;
}

// The rows: stored points, or else the rows whose points are in the ordinates (multipoints, or points outside
// SDO_POINT). A layer may hold both kinds: its type comes from one row only.
bool ConsultaPuntsSDO(ImportacioPuntsSDO &s)
{
    char *sql = nullptr;
    if (ConstrueixSelectPuntsSDO(s.capa, s.where, s.atributs, &sql)) return false;
    ProgresSDO(s.capa, FormataText("%s...", stb(0, 829, IDIOMA_ACTUAL)));
    AlliberaConsultesSQL(s.bd);
    if (AlliberaSentenciesSDO(s.bd)) {
        AlliberaMemoriaGlobal(sql);
        return false;
    }
    ProgresSDO(s.capa, FormataText("%s...", stb(0, 6906, IDIOMA_ACTUAL)));
    int r = ExecutaConsultaSDO(s.bd, sql, &s.k, &s.j, MIDA_BLOC_SDO);
    AlliberaMemoriaGlobal(sql);
    if (r) return false;
    s.n_bloc = s.bd->consultes[s.k].NFiles;
    s.n_blocs = 1;
    s.darrer = s.n_bloc < MIDA_BLOC_SDO;
    if (s.n_bloc == 0) {
        if (TancaConsultaSDO(s.bd, &s.k, s.j)) return false;
        int o = ObreOrdenadesPuntsSDO(s);
        if (o < 0) return false;
        s.ordenades = o == 1;
    }
    if ((s.ordenades || s.n_bloc) && !AjustaCampsPuntsSDO(s)) return false;
    if (!s.ordenades && s.n_bloc == 0) s.resultat = 2;
    return true;
}

// The table, the point file, the Z values, and the record blocks when there are rows to read.
bool CreaFitxersPuntsSDO(ImportacioPuntsSDO &s)
{
    if (!CreaDBFDeBDXP(s.sortida, s.nom_dbf.c_str(), 0)) return false;
    if (ObreFitxerBDXP(s.sortida, -1)) return false;
    if (!ObreFitxerBinariNou(&s.pnt, s.nom_pnt.c_str(), MIDA_CAPCALERA_VECTOR)) return false;
    if (s.tres_d && !s.z.Crea()) return false;
    if (s.resultat == 0) {
        if (!(s.b.registre = BlocGlobalSDO(s.atributs->BytesPerRegistre + 1)) ||
            !(s.b.registre_sortida = BlocGlobalSDO(s.sortida->BytesPerRegistre + 1)))
            return false;
    }
    s.cx = (int32_t)s.bd->consultes[s.k < 0 ? 0 : s.k].descripcio->ncamps - (int32_t)s.n_finals;
    return true;
}

void MostraProgresPuntsSDO(const ImportacioPuntsSDO &s)
{
    if (s.n_punts % 100 == 0)
        ProgresSDO(s.capa, FormataText("%s %10lu.", stb(0, 8027, IDIOMA_ACTUAL), (unsigned long)s.n_punts));
}

bool LlegeixRegistrePuntsSDO(ImportacioPuntsSDO &s, uint32_t fila)
{
    return LlegeixRegistreTaulaSDO(s.capa, (uint32_t)s.k, s.sortida, 1, s.atributs, fila, &s.b.registre,
                                   &s.b.registre_sortida, &s.b.valor, &s.mida_valor);
}

// The vertex of a row appended to the vertices read: false on failure.
bool LlegeixVertexPuntsSDO(ImportacioPuntsSDO &s, uint32_t fila, uint32_t *n_vertexs)
{
    return !LlegeixVertexsSDO(1, s.bd, (uint32_t)s.k, &fila, s.cx, s.cx + 1, s.cx + 2, &s.b.vertexs, &s.b.z,
                              n_vertexs, &s.capacitat, s.tres_d);
}

// Stored points, block after block; then the query of the rows of the same layer whose points are in the
// ordinates.
bool ImportaPuntsDesatsSDO(ImportacioPuntsSDO &s)
{
    for (;;) {
        uint32_t n_vertexs = 0;
        for (uint32_t f = 0; f < s.n_bloc; f++) {
            MostraProgresPuntsSDO(s);
            if (!LlegeixRegistrePuntsSDO(s, f)) return false;
            uint32_t abans = n_vertexs;
            if (!LlegeixVertexPuntsSDO(s, f, &n_vertexs)) return false;
            if (n_vertexs == abans) continue;
            if (!s.Punt(s.b.vertexs[n_vertexs - 1], s.tres_d ? s.b.z[n_vertexs - 1] : 0)) return false;
        }
        if (n_vertexs && !EscriuVertexs(s.pnt, s.b.vertexs, n_vertexs)) return false;
        if (s.darrer) break;
        uint32_t fila = 0;
        // A block that cannot be fetched ends the import as a failure, not as part of a layer.
        if (!LlegeixBlocSeguentSDO(s.bd, s.j, (uint32_t)s.k, nullptr, MIDA_BLOC_SDO, &fila, &s.n_bloc, &s.n_blocs))
            return false;
        s.darrer = s.n_bloc < MIDA_BLOC_SDO;
    }
    if (TancaConsultaSDO(s.bd, &s.k, s.j)) return false;
    int o = ObreOrdenadesPuntsSDO(s);
    if (o < 0) return false;
    s.ordenades = o == 1;
    return !s.ordenades || s.ajustades || AjustaCampsPuntsSDO(s);
}

// 1 a vertex row is there, 0 no more rows, -1 failure.
int AsseguraFilaPuntsSDO(ImportacioPuntsSDO &s)
{
    if (s.fila < s.n_bloc) return 1;
    if (s.darrer) return 0;
    if (!LlegeixBlocSeguentSDO(s.bd, s.j, (uint32_t)s.k, nullptr, MIDA_BLOC_SDO, &s.fila, &s.n_bloc, &s.n_blocs))
        return -1;
    s.darrer = s.n_bloc < MIDA_BLOC_SDO;
    return s.n_bloc ? 1 : 0;
}

std::string ValorElementPuntsSDO(const ImportacioPuntsSDO &s, uint32_t f, int32_t c)
{
    const char *v = ValorFilaSDO(s.bd, (uint32_t)s.ke, f, c);
    return std::string(v ? v : "");
}

// The vertex rows of element e, which is no point: up to the next element's offset when it is of the same row,
// or else all the rows of its key. false on failure.
bool SaltaElementPuntsSDO(ImportacioPuntsSDO &s, uint32_t e, uint32_t n_elem, const std::string &clau,
                          unsigned long offset)
{
    const uint32_t d = s.tres_d ? 3 : 2;
    if (e + 1 < n_elem && ValorElementPuntsSDO(s, 3 * (e + 1), 0) == clau) {
        unsigned long seguent = strtoul(ValorElementPuntsSDO(s, 3 * (e + 1), 1).c_str(), nullptr, 10);
        for (unsigned long n = seguent > offset ? (seguent - offset) / d : 0; n > 0; n--) {
            int a = AsseguraFilaPuntsSDO(s);
            if (a < 0) return false;
            if (a == 0) break;
            s.fila++;
        }
        return true;
    }
    const int32_t col_entitat = s.sortida->IdEntitat - 1;
    for (;;) {
        int a = AsseguraFilaPuntsSDO(s);
        if (a < 0) return false;
        const char *v = a ? ValorFilaSDO(s.bd, (uint32_t)s.k, s.fila, col_entitat) : nullptr;
        std::string sv = v ? v : "";
        while (!sv.empty() && sv.back() == ' ') sv.pop_back();
        if (!a || sv != clau) break;
        s.fila++;
    }
    return true;
}

// The interp points of an element, its record first: 1 done, 0 no more rows, -1 failure.
int ImportaElementPuntsSDO(ImportacioPuntsSDO &s, unsigned long interp)
{
    int a = AsseguraFilaPuntsSDO(s);
    if (a <= 0) return a;
    if (!LlegeixRegistrePuntsSDO(s, s.fila)) return -1;
    // The element's points, consecutive repeats dropped, across blocks as they come.
    uint32_t n_vertexs = 0;
    for (unsigned long n = 0; n < interp; n++) {
        a = AsseguraFilaPuntsSDO(s);
        if (a < 0) return -1;
        if (a == 0) break;
        uint32_t abans = n_vertexs;
        if (!LlegeixVertexPuntsSDO(s, s.fila, &n_vertexs)) return -1;
        s.fila++;
        if (n_vertexs > abans && abans > 0 && s.b.vertexs[abans].x == s.b.vertexs[abans - 1].x &&
            s.b.vertexs[abans].y == s.b.vertexs[abans - 1].y)
            n_vertexs--;
    }
    if (n_vertexs && !EscriuVertexs(s.pnt, s.b.vertexs, n_vertexs)) return -1;
    for (uint32_t v = 0; v < n_vertexs; v++) {
        MostraProgresPuntsSDO(s);
        if (!s.Punt(s.b.vertexs[v], s.tres_d ? s.b.z[v] : 0)) return -1;
    }
    return 1;
}

// Points in ordinates: the element information three rows at a time, the vertex rows alongside.
bool ImportaPuntsOrdenadesSDO(ImportacioPuntsSDO &s)
{
    const uint32_t n_elem = s.bd->consultes[s.ke].NFiles / 3;
    s.fila = 0;
    for (uint32_t e = 0; e < n_elem; e++) {
        std::string clau = ValorElementPuntsSDO(s, 3 * e, 0);
        unsigned long offset = strtoul(ValorElementPuntsSDO(s, 3 * e, 1).c_str(), nullptr, 10);
        unsigned long etype = strtoul(ValorElementPuntsSDO(s, 3 * e + 1, 1).c_str(), nullptr, 10);
        unsigned long interp = strtoul(ValorElementPuntsSDO(s, 3 * e + 2, 1).c_str(), nullptr, 10);
        if (etype == 0 || (etype == 1 && interp == 0)) continue;
        if (etype != 1) {
            if (!SaltaElementPuntsSDO(s, e, n_elem, clau, offset)) return false;
            continue;
        }
        int a = ImportaElementPuntsSDO(s, interp);
        if (a < 0) return false;
        if (a == 0) break;
    }
    return true;
}

// The table's count, the point file's header and Z section, and the file closed.
bool TancaFitxersPuntsSDO(ImportacioPuntsSDO &s)
{
    ProgresSDO(s.capa, FormataText("%s %10lu.", stb(0, 8027, IDIOMA_ACTUAL), (unsigned long)s.n_punts));
    if (!DesaNRegistresBDXP(s.sortida)) return false;
    TancaFitxerBDXP(s.sortida, -1);
    InformaCaractersPerdutsSDO(s.capa);
    if (s.n_punts == 0) s.resultat = 2;
    return TancaFitxerPuntsImportatSDO(&s.pnt, s.z, s.tres_d, s.n_punts ? s.env : s.capa->EnvolupantCapcalera,
                                       s.n_punts, s.nom_pnt, s.final_pnt);
}

// The documentation, the new set put in place of the old, and the old set's display file gone.
bool DocumentaIColocaPuntsSDO(ImportacioPuntsSDO &s)
{
    CAPA_SDO *capa = s.capa;
    // A query layer is documented by what it gave.
    if (capa->SubconsultaSQL && !s.nomes_estructura && s.n_punts) capa->EnvolupantCapa = s.env;
    // The table under its final name.
    std::string dbf_final = SenseExtensioSDO(s.final_pnt) + "T.dbf";
    CopiaCadenaAcotada(s.sortida->NomFitxer, dbf_final.c_str(), sizeof s.sortida->NomFitxer);
    // The documentation's extent is the data's, as the header's is, not the bounds the layer declares.
    const ENVOLUPANT dades = capa->EnvolupantDades;
    if (!s.nomes_estructura && s.n_punts) capa->EnvolupantDades = s.env;
    const bool documentat = EscriuMetadadesCapaSDOA(capa, &s.sortida, 0, nullptr, s.nom_pnt.c_str()) != 0;
    capa->EnvolupantDades = dades;
    if (!documentat) return false;
    return ColocaCapaImportadaSDO(s.conjunta, s.treball, s.final_pnt);
}

} // namespace

int ImportaPuntsSDO(CAPA_SDO *capa, uint8_t nomes_estructura, BD_TAULA *taula, const ENVOLUPANT *finestra,
                    SELECCIO_REGISTRES *seleccio, uint32_t n_claus, const char *const *claus)
{
    if (!capa || !capa->Connexio) return 1;
    g_caracters_perduts_sdo = 0;
    if (!PreparaSortidaPuntsSDO(capa)) return 1;
    const std::string final_pnt = capa->NomFitxerSortida;
    // The new layer is written in a working folder beside its place and replaces the old one only when whole.
    EscripturaConjunta conjunta(final_pnt.c_str());
    std::string treball;
    if (!conjunta.CarpetaTreball(&treball)) {
        MostraMissatgeErrorId(51, final_pnt.c_str());
        return 1;
    }
    const std::string nom = NomSenseCarpetaSDO(SenseExtensioSDO(final_pnt));
    ImportacioPuntsSDO s;
    s.capa = capa;
    s.bd = capa->Connexio;
    s.nomes_estructura = nomes_estructura;
    s.tres_d = capa->NDimensions >= 3;
    s.n_finals = s.tres_d ? 3 : 2;
    s.conjunta = &conjunta;
    s.final_pnt = final_pnt;
    s.treball = treball;
    s.nom_pnt = treball + nom + ".pnt";
    s.nom_dbf = treball + nom + "T.dbf";
    InicialitzaEnvolupant(&s.env);
    // The server's errors name the layer.
    CapaEnDiagnosticsSDO diagnostics(capa);
    std::unique_ptr<char, HGLOBAL (*)(void *)> allibera_where(nullptr, AlliberaMemoriaGlobal);
    if (!nomes_estructura) {
        if (ConstrueixWhereSDO(capa, finestra, seleccio, taula, n_claus, claus, nullptr, &s.where)) return 1;
        allibera_where.reset(s.where);
    }
    if (!PreparaDescripcionsPuntsSDO(s)) return 1;
    s.where_ordenades = CondicioPuntsOrdenadesSDO(capa, s.where);
    if (nomes_estructura) s.resultat = 2;
    else if (!ConsultaPuntsSDO(s))
        return 1;
    if (!CreaFitxersPuntsSDO(s)) return 1;
    if (s.resultat == 0 && !s.ordenades && !ImportaPuntsDesatsSDO(s)) return 1;
    if (s.resultat == 0 && s.ordenades && !ImportaPuntsOrdenadesSDO(s)) return 1;
    if (!TancaFitxersPuntsSDO(s) || !DocumentaIColocaPuntsSDO(s)) return 1;
    return s.resultat;
}

bool TancaFitxerPuntsImportatSDO(FILE **pnt, ZPuntsSDO &z, bool tres_d, const ENVOLUPANT &env, uint32_t n,
                                 const std::string &nom_pnt, const std::string &final)
{
    const CAPCALERA_VECTOR cap = CapcaleraVectorNova("PNT", tres_d, env, n);
    if (EscriuCapcaleraVector(*pnt, &cap) != 0) {
        MostraMissatgeErrorId(40, final.c_str());
        return false;
    }
    if (tres_d && (fflush(z.f) != 0 ||
                   EscriuSeccio3D(*pnt, z.f, nom_pnt.c_str(), nullptr, z.registres.data(), 0, n) != 0))
        return false;
    const bool tancat = fclose(*pnt) == 0;
    *pnt = nullptr;
    if (!tancat) {
        MostraMissatgeErrorId(40, final.c_str());
        return false;
    }
    return true;
}
