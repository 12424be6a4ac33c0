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

std::string SenseExtensioSDO(const std::string &cami)
{
    size_t punt = cami.find_last_of('.'), barra = cami.find_last_of("/\\");
    return punt != std::string::npos && (barra == std::string::npos || punt > barra) ? cami.substr(0, punt) : cami;
}

std::string NomSenseCarpetaSDO(const std::string &cami)
{
    size_t barra = cami.find_last_of("/\\");
    return barra == std::string::npos ? cami : cami.substr(barra + 1);
}

namespace {

struct ImportacioPuntsSDO {
    CAPA_SDO *capa = nullptr;
    bool tres_d = false;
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
    BDXP *s = CreaBDXP(atributs->ncamps + 1);
    if (!s) return nullptr;
    OmpleCampBDXP(&s->Camp[0], "ID_GRAFIC", stb(0, 371, IDIOMA_ACTUAL), 'N', 20, 0, 1);
    s->Camp[0].TipusCampGeoTopo = 1;
    for (uint32_t i = 0; i < atributs->ncamps; i++) {
        const CAMP_BDXP &c = atributs->Camp[i];
        OmpleCampBDXP(&s->Camp[i + 1], NomCampValidSDO(c.NomCamp).c_str(), c.DescripcioCamp[0], c.tipus, c.BytesPerCamp,
                      c.decimals, 1);
    }
    s->IdGrafic = 0;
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

int ImportaPuntsSDO(CAPA_SDO *capa, uint8_t nomes_estructura, BD_TAULA *taula, const ENVOLUPANT *finestra,
                    SELECCIO_REGISTRES *seleccio, uint32_t n_claus, const char *const *claus)
{
    if (!capa || !capa->Connexio) return 1;
    BDODBC *bd = capa->Connexio;
    g_caracters_perduts_sdo = 0;
    // 1. The output: a new folder of the temporary folder, or the name given with ".pnt".
    if (EsCadenaBuida(capa->NomFitxerSortida)) {
        char *carpeta = DonaNomFitxerTemporal("ODBCSDO", "");
        if (!carpeta) return 1;
        bool feta = CreaDirectori(carpeta) == 0;
        std::string cami = UneixCami(carpeta, "punts.pnt");
        if (!feta) MostraMissatgeErrorId(51, carpeta);
        free(carpeta);
        if (!feta) return 1;
        CopiaCadenaAcotada(capa->NomFitxerSortida, cami.c_str(), sizeof capa->NomFitxerSortida);
    } else {
        char ext[8] = "";
        DonaExtensioFitxer(ext, sizeof ext, capa->NomFitxerSortida);
        if (!ext[0]) ConcatenaCadenaAcotada(capa->NomFitxerSortida, ".pnt", sizeof capa->NomFitxerSortida);
    }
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
    s.tres_d = capa->NDimensions >= 3;
    s.nom_pnt = treball + nom + ".pnt";
    InicialitzaEnvolupant(&s.env);
    const std::string nom_dbf = treball + nom + "T.dbf";
    // The server's errors name the layer.
    CapaEnDiagnosticsSDO diagnostics(capa);
    // 2. The condition.
    char *where = nullptr;
    std::unique_ptr<char, HGLOBAL (*)(void *)> allibera_where(nullptr, AlliberaMemoriaGlobal);
    if (!nomes_estructura) {
        if (ConstrueixWhereSDO(capa, finestra, seleccio, taula, n_claus, claus, nullptr, &where)) return 1;
        allibera_where.reset(where);
    }
    // 3. The attribute columns, from the column dictionary when the layer has no description yet.
    if (!capa->TaulaAtributs) {
        ProgresSDO(capa, stb(0, 7358, IDIOMA_ACTUAL));
        if (LlegeixCampsTaulaSDO(capa, &capa->TaulaAtributs)) return 1;
    }
    // 4. The descriptions.
    if (!(s.atributs = DescripcioAtributsSDO(capa)) || !(s.sortida = TaulaSortidaSDO(capa, s.atributs))) return 1;
    PreparaCapcaleraBDXP(s.sortida);
    // 5. The rows: stored points, then the rows whose points are in the ordinates (multipoints, or points
    // outside SDO_POINT). A layer may hold both kinds: its type comes from one row only.
    int32_t k = -1, j = -1, ke = -1, je = -1;
    uint32_t n_bloc = 0, n_blocs = 0;
    bool darrer = true, ordenades = false, ajustades = false;
    const uint32_t n_finals = s.tres_d ? 3 : 2;
    int resultat = 0;
    const std::string where_ordenades = CondicioPuntsOrdenadesSDO(capa, where);
    // The element information fetched whole, then the first block of the vertices: -1 failure, 0 no element.
    auto obre_ordenades = [&]() -> int {
        char *sql_elem = nullptr, *sql_vertexs = nullptr;
        if (ConstrueixSelectElemInfoSDO(capa, where_ordenades.c_str(), &sql_elem)) return -1;
        if (ConstrueixSelectVertexsCampsSDO(capa, where_ordenades.c_str(), s.atributs, &sql_vertexs)) {
            AlliberaMemoriaGlobal(sql_elem);
            return -1;
        }
        ProgresSDO(capa, FormataText("%s...", stb(0, 829, IDIOMA_ACTUAL)));
        bool hi_ha = false;
        int r = ExecutaConsultaSDO(bd, sql_elem, &ke, &je, 0);
        if (!r && bd->consultes[ke].NFiles) {
            r = ExecutaConsultaSDO(bd, sql_vertexs, &k, &j, MIDA_BLOC_SDO);
            hi_ha = true;
        }
        AlliberaMemoriaGlobal(sql_elem);
        AlliberaMemoriaGlobal(sql_vertexs);
        if (r) return -1;
        if (!hi_ha) return 0;
        n_bloc = bd->consultes[k].NFiles;
        n_blocs = 1;
        darrer = n_bloc < MIDA_BLOC_SDO;
        return 1;
    };
    if (!nomes_estructura) {
        char *sql = nullptr;
        if (ConstrueixSelectPuntsSDO(capa, where, s.atributs, &sql)) return 1;
        ProgresSDO(capa, FormataText("%s...", stb(0, 829, IDIOMA_ACTUAL)));
        AlliberaConsultesSQL(bd);
        if (AlliberaSentenciesSDO(bd)) {
            AlliberaMemoriaGlobal(sql);
            return 1;
        }
        ProgresSDO(capa, FormataText("%s...", stb(0, 6906, IDIOMA_ACTUAL)));
        int r = ExecutaConsultaSDO(bd, sql, &k, &j, MIDA_BLOC_SDO);
        AlliberaMemoriaGlobal(sql);
        if (r) return 1;
        n_bloc = bd->consultes[k].NFiles;
        n_blocs = 1;
        darrer = n_bloc < MIDA_BLOC_SDO;
        if (n_bloc == 0) {
            if (TancaConsultaSDO(bd, &k, j)) return 1;
            int o = obre_ordenades();
            if (o < 0) return 1;
            ordenades = o == 1;
        }
        if (ordenades || n_bloc) {
            if (!AjustaCampsTaulaSDO(capa, (uint32_t)k, s.atributs, s.sortida, 1, n_finals)) {
                MostraMissatgeErrorId(51, nom_dbf.c_str());
                return 1;
            }
            ajustades = true;
        }
        if (!ordenades && n_bloc == 0) resultat = 2;
    } else
        resultat = 2;
    // 6. The table, 7. the point file, 8. the Z values.
    if (!CreaDBFDeBDXP(s.sortida, nom_dbf.c_str(), 0)) return 1;
    if (ObreFitxerBDXP(s.sortida, -1)) return 1;
    if (!ObreFitxerBinariNou(&s.pnt, s.nom_pnt.c_str(), MIDA_CAPCALERA_VECTOR)) return 1;
    if (s.tres_d && !s.z.Crea()) return 1;
    const bool files = resultat == 0;
    if (files) {
        if (!(s.b.registre = BlocGlobalSDO(s.atributs->BytesPerRegistre + 1)) ||
            !(s.b.registre_sortida = BlocGlobalSDO(s.sortida->BytesPerRegistre + 1)))
            return 1;
    }
    const int32_t cx = (int32_t)bd->consultes[k < 0 ? 0 : k].descripcio->ncamps - (int32_t)n_finals;
    uint32_t capacitat = 0;
    auto progres = [&]() {
        if (s.n_punts % 100 == 0)
            ProgresSDO(capa, FormataText("%s %10lu.", stb(0, 8027, IDIOMA_ACTUAL), (unsigned long)s.n_punts));
    };
    if (files && !ordenades) {
        // 10. Stored points, block after block.
        for (;;) {
            uint32_t n_vertexs = 0;
            for (uint32_t f = 0; f < n_bloc; f++) {
                progres();
                if (!LlegeixRegistreTaulaSDO(capa, (uint32_t)k, s.sortida, 1, s.atributs, f, &s.b.registre,
                                             &s.b.registre_sortida, &s.b.valor, &s.mida_valor))
                    return 1;
                uint32_t fila = f;
                uint32_t abans = n_vertexs;
                if (LlegeixVertexsSDO(1, bd, (uint32_t)k, &fila, cx, cx + 1, cx + 2, &s.b.vertexs, &s.b.z, &n_vertexs,
                                      &capacitat, s.tres_d))
                    return 1;
                if (n_vertexs == abans) continue;
                if (!s.Punt(s.b.vertexs[n_vertexs - 1], s.tres_d ? s.b.z[n_vertexs - 1] : 0)) return 1;
            }
            if (n_vertexs && !EscriuVertexs(s.pnt, s.b.vertexs, n_vertexs)) return 1;
            if (darrer) break;
            uint32_t fila = 0;
            // A block that cannot be fetched ends the import as a failure, not as part of a layer.
            if (!LlegeixBlocSeguentSDO(bd, j, (uint32_t)k, nullptr, MIDA_BLOC_SDO, &fila, &n_bloc, &n_blocs)) return 1;
            darrer = n_bloc < MIDA_BLOC_SDO;
        }
        // The rows of the same layer whose points are in the ordinates.
        if (TancaConsultaSDO(bd, &k, j)) return 1;
        int o = obre_ordenades();
        if (o < 0) return 1;
        ordenades = o == 1;
        if (ordenades && !ajustades && !AjustaCampsTaulaSDO(capa, (uint32_t)k, s.atributs, s.sortida, 1, n_finals)) {
            MostraMissatgeErrorId(51, nom_dbf.c_str());
            return 1;
        }
    }
    if (files && ordenades) {
        // 11. Points in ordinates: the element information three rows at a time, the vertex rows alongside.
        const uint32_t d = s.tres_d ? 3 : 2;
        const uint32_t n_elem = bd->consultes[ke].NFiles / 3;
        uint32_t fila = 0;
        int32_t col_entitat = s.sortida->IdEntitat - 1;
        auto assegura_fila = [&]() -> int { // 1 a row is there, 0 no more rows, -1 failure
            if (fila < n_bloc) return 1;
            if (darrer) return 0;
            if (!LlegeixBlocSeguentSDO(bd, j, (uint32_t)k, nullptr, MIDA_BLOC_SDO, &fila, &n_bloc, &n_blocs)) return -1;
            darrer = n_bloc < MIDA_BLOC_SDO;
            return n_bloc ? 1 : 0;
        };
        auto valor_elem = [&](uint32_t f, int32_t c) {
            const char *v = ValorFilaSDO(bd, (uint32_t)ke, f, c);
            return std::string(v ? v : "");
        };
        for (uint32_t e = 0; e < n_elem; e++) {
            std::string clau = valor_elem(3 * e, 0);
            unsigned long offset = strtoul(valor_elem(3 * e, 1).c_str(), nullptr, 10);
            unsigned long etype = strtoul(valor_elem(3 * e + 1, 1).c_str(), nullptr, 10);
            unsigned long interp = strtoul(valor_elem(3 * e + 2, 1).c_str(), nullptr, 10);
            if (etype == 0 || (etype == 1 && interp == 0)) continue;
            if (etype != 1) {
                bool mateixa = e + 1 < n_elem && valor_elem(3 * (e + 1), 0) == clau;
                if (mateixa) {
                    unsigned long seguent = strtoul(valor_elem(3 * (e + 1), 1).c_str(), nullptr, 10);
                    for (unsigned long n = seguent > offset ? (seguent - offset) / d : 0; n > 0; n--) {
                        int a = assegura_fila();
                        if (a < 0) return 1;
                        if (a == 0) break;
                        fila++;
                    }
                } else {
                    for (;;) {
                        int a = assegura_fila();
                        if (a < 0) return 1;
                        const char *v = a ? ValorFilaSDO(bd, (uint32_t)k, fila, col_entitat) : nullptr;
                        std::string sv = v ? v : "";
                        while (!sv.empty() && sv.back() == ' ') sv.pop_back();
                        if (!a || sv != clau) break;
                        fila++;
                    }
                }
                continue;
            }
            int a = assegura_fila();
            if (a < 0) return 1;
            if (a == 0) break;
            if (!LlegeixRegistreTaulaSDO(capa, (uint32_t)k, s.sortida, 1, s.atributs, fila, &s.b.registre,
                                         &s.b.registre_sortida, &s.b.valor, &s.mida_valor))
                return 1;
            // The element's points, consecutive repeats dropped, across blocks as they come.
            uint32_t n_vertexs = 0;
            std::string x_ant, y_ant;
            for (unsigned long n = 0; n < interp; n++) {
                a = assegura_fila();
                if (a < 0) return 1;
                if (a == 0) break;
                uint32_t abans = n_vertexs;
                uint32_t f = fila;
                if (LlegeixVertexsSDO(1, bd, (uint32_t)k, &f, cx, cx + 1, cx + 2, &s.b.vertexs, &s.b.z, &n_vertexs,
                                      &capacitat, s.tres_d))
                    return 1;
                fila++;
                if (n_vertexs > abans && abans > 0 && s.b.vertexs[abans].x == s.b.vertexs[abans - 1].x &&
                    s.b.vertexs[abans].y == s.b.vertexs[abans - 1].y)
                    n_vertexs--;
            }
            if (n_vertexs && !EscriuVertexs(s.pnt, s.b.vertexs, n_vertexs)) return 1;
            for (uint32_t v = 0; v < n_vertexs; v++) {
                progres();
                if (!s.Punt(s.b.vertexs[v], s.tres_d ? s.b.z[v] : 0)) return 1;
            }
        }
    }
    // 12. Finish.
    ProgresSDO(capa, FormataText("%s %10lu.", stb(0, 8027, IDIOMA_ACTUAL), (unsigned long)s.n_punts));
    if (!DesaNRegistresBDXP(s.sortida)) return 1;
    TancaFitxerBDXP(s.sortida, -1);
    InformaCaractersPerdutsSDO(capa);
    if (s.n_punts == 0) resultat = 2;
    CAPCALERA_VECTOR cap;
    InicialitzaCapcaleraVector(&cap);
    memcpy(cap.tipus, "PNT", 4);
    cap.VersioMajor = 1;
    cap.VersioMinor = 1;
    cap.flags = s.tres_d ? VEC_3D : 0;
    cap.envolupant = s.n_punts ? s.env : capa->EnvolupantCapcalera;
    cap.nElements = s.n_punts;
    if (EscriuCapcaleraVector(s.pnt, &cap) != 0) {
        MostraMissatgeErrorId(40, final_pnt.c_str());
        return 1;
    }
    if (s.tres_d) {
        if (fflush(s.z.f) != 0 ||
            EscriuSeccio3D(s.pnt, s.z.f, s.nom_pnt.c_str(), nullptr, s.z.registres.data(), 0, s.n_punts) != 0)
            return 1;
    }
    bool tancat = fclose(s.pnt) == 0;
    s.pnt = nullptr;
    if (!tancat) {
        MostraMissatgeErrorId(40, final_pnt.c_str());
        return 1;
    }
    // 13. A query layer is documented by what it gave.
    if (capa->SubconsultaSQL && !nomes_estructura && s.n_punts) capa->EnvolupantCapa = s.env;
    // 14. The documentation: the table under its final name.
    std::string dbf_final = SenseExtensioSDO(final_pnt) + "T.dbf";
    CopiaCadenaAcotada(s.sortida->NomFitxer, dbf_final.c_str(), sizeof s.sortida->NomFitxer);
    // The documentation's extent is the data's, as the header's is, not the bounds the layer declares.
    const ENVOLUPANT dades = capa->EnvolupantDades;
    if (!nomes_estructura && s.n_punts) capa->EnvolupantDades = s.env;
    const bool documentat = EscriuMetadadesCapaSDOA(capa, &s.sortida, 0, nullptr, s.nom_pnt.c_str()) != 0;
    capa->EnvolupantDades = dades;
    if (!documentat) return 1;
    conjunta.SubstituiraContingut(treball);
    std::string fallat;
    if (conjunta.Substitueix(&fallat)) {
        MostraMissatgeErrorId(51, fallat.empty() ? final_pnt.c_str() : fallat.c_str());
        return 1;
    }
    // A display file of the old set describes points that are gone.
    std::string dvt = SenseExtensioSDO(final_pnt) + ".dvt";
    if (AccesFitxer(dvt.c_str(), 0) == 0) EsborraFitxer(dvt.c_str());
    return resultat;
}
