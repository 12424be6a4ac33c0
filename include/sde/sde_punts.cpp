// The import of an ArcSDE layer of points: one point per part of each row's shape, the row's attributes
// copied to each, written as a point file with its table "T.dbf", its Z values and its documentation "T.rel".
// The files are written in a working folder beside their place and replace the old layer only when whole.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dbf/CapcaDBF.h"
#include "dbf/f_dbf_camps_edicio.h"
#include "dbf/f_dbf_tipus.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/datfitx.h"
#include "general/fitxer.h"
#include "general/memoria.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/substfitx.h"
#include "sde/sde_intern.h"
#include "sdo/sdo_intern.h"
#include "vector/LibTop.h"
#include "vector/LibTop_estructurat.h"

namespace {

// Undefined: the program's no-value, its negative, or an infinity.
bool EsValorIndefinitPuntsSDE(double v) { return !std::isfinite(v) || v == VALOR_INDEFINIT || v == -VALOR_INDEFINIT; }

// What one point import holds, released on every path.
struct ImportacioPuntsSDE {
    CAPA_SDE *capa = nullptr;
    BDXP *atributs = nullptr, *sortida = nullptr;
    int32_t *tipus_columnes = nullptr;
    FILE *pnt = nullptr;
    ZPuntsSDO z;
    SE_STREAM stream = nullptr;
    SE_SHAPE forma = nullptr;
    int32_t *off_parts = nullptr, *off_subparts = nullptr;
    SE_POINT *xy = nullptr;
    double *x = nullptr, *y = nullptr, *zs = nullptr, *m = nullptr;
    int resultat = 1;
    ~ImportacioPuntsSDE()
    {
        if (forma) FnSDE.SE_shape_free(forma);
        AlliberaBuffersFormaSDE(&off_parts, &off_subparts, &xy, &x, &y, &zs, &m, nullptr, nullptr);
        if (stream) FnSDE.SE_stream_free(stream);
        if (pnt) fclose(pnt);
        if (sortida) {
            TancaFitxerBDXP(sortida, -1);
            TancaIAlliberaBDXP(sortida);
        }
        if (atributs) AlliberaBDXP(atributs);
        AlliberaMemoriaGlobal(tipus_columnes);
        if (capa && capa->hDlgProgres && resultat != 0) MostraProgresSDE(capa->hDlgProgres, capa->IdControlProgres, "");
    }
};

// The output table: ID_GRAFIC, then the attribute fields.
BDXP *TaulaSortidaPuntsSDE(const BDXP *atributs)
{
    BDXP *s = CreaBDXP(atributs->ncamps + 1);
    if (!s) return nullptr;
    OmpleCampBDXP(&s->Camp[0], "ID_GRAFIC", stb(0, 371, IDIOMA_ACTUAL), 'N', 20, 0, 1);
    s->Camp[0].TipusCampGeoTopo = 1;
    for (uint32_t i = 0; i < atributs->ncamps; i++) {
        const CAMP_BDXP &c = atributs->Camp[i];
        OmpleCampBDXP(&s->Camp[i + 1], c.NomCamp, c.DescripcioCamp[0], c.tipus, c.BytesPerCamp, c.decimals, 1);
    }
    s->IdGrafic = 0;
    s->IdEntitat = atributs->ncamps ? 1 : -1;
    s->CharSet = atributs->CharSet; // the page its texts are written in
    return s;
}

} // namespace

int ImportaPuntsSDE(CAPA_SDE *capa, int es_3d, const char *sistema_referencia, const ENVOLUPANT *finestra,
                    int nomes_estructura, int mante_amplada_id, int pregunta, const SE_FILTER *filtre,
                    SELECCIO_REGISTRES *seleccio, BD_TAULA *taula, uint32_t n_camps, const AccesACampBD4 *camps)
{
    if (!capa || CarregaDLLSDE()) return 1;
    // Declared first so that it goes last: the working files are closed before their folder goes.
    std::unique_ptr<EscripturaConjunta> conjunta;
    ImportacioPuntsSDE s;
    s.capa = capa;
    // 1. The attribute table.
    int16_t posicio_forma = 0;
    uint32_t text_mes_llarg = 0;
    int r = PreparaTaulaAtributsSDE(capa, &s.atributs, taula, n_camps, camps, &posicio_forma, &s.tipus_columnes,
                                    &text_mes_llarg);
    if (r) return s.resultat = r;
    // 2. The output path, and what is there.
    AfegeixExtensioSiCal(capa->NomFitxerSortida, ".pnt");
    const std::string final_pnt = capa->NomFitxerSortida;
    if (AccesFitxer(final_pnt.c_str(), 2) == 0 && pregunta && !ConfirmaSobreescriure(final_pnt.c_str(), 0))
        return s.resultat = 2;
    conjunta = std::make_unique<EscripturaConjunta>(final_pnt.c_str());
    std::string treball;
    if (!conjunta->CarpetaTreball(&treball)) {
        MostraMissatgeErrorId(51, final_pnt.c_str());
        return 1;
    }
    const std::string nom = NomSenseCarpetaSDO(SenseExtensioSDO(final_pnt));
    const std::string nom_pnt = treball + nom + ".pnt", nom_dbf = treball + nom + "T.dbf";
    // 3. The point file, after its header.
    if (!ObreFitxerBinariNou(&s.pnt, nom_pnt.c_str(), MIDA_CAPCALERA_VECTOR)) return 1;
    // 4. The Z values.
    const bool tres_d = es_3d != 0;
    if (tres_d && !s.z.Crea()) return 1;
    // 5. The tables.
    PreparaCapcaleraBDXP(s.atributs);
    if (!(s.sortida = TaulaSortidaPuntsSDE(s.atributs))) {
        MostraErrorMancaMemoria();
        return 1;
    }
    PreparaCapcaleraBDXP(s.sortida);
    if (!CreaDBFDeBDXP(s.sortida, nom_dbf.c_str(), 0) || ObreFitxerBDXP(s.sortida, -1)) return 1;
    // 6. The record buffers, 8. the value buffers.
    std::vector<char> registre(s.atributs->BytesPerRegistre + 1), registre_sortida(s.sortida->BytesPerRegistre + 1);
    std::vector<char> text(text_mes_llarg + 15);
    std::vector<WCHAR> text_ample(4 * (size_t)text_mes_llarg + 1);
    // 7. The progress text.
    const std::string plantilla = FormataText("%s %s.", stb(0, 8027, IDIOMA_ACTUAL), "%10lu");
    uint32_t n_punts = 0, n_files = 0;
    ENVOLUPANT env;
    InicialitzaEnvolupant(&env);
    if (!nomes_estructura) {
        // 10. The first pass.
        r = FnSDE.SE_stream_create(capa->Connexio, &s.stream);
        if (r) return 1;
        bool finestra_indefinida = finestra && EsValorIndefinitPuntsSDE(finestra->MinX) &&
                                   EsValorIndefinitPuntsSDE(finestra->MaxX) && EsValorIndefinitPuntsSDE(finestra->MinY) &&
                                   EsValorIndefinitPuntsSDE(finestra->MaxY);
        bool positiu = (!finestra && seleccio && !filtre) || finestra_indefinida;
        bool segona = seleccio && !positiu;
        int16_t columna_forma = 0;
        int executat = 0;
        int q = ConsultaRecompteSDE(capa, s.atributs, posicio_forma, &columna_forma, s.stream, nullptr, filtre, seleccio,
                                    taula, positiu ? 1 : 0, nullptr, &executat);
        if (q == 0) return 1;
        bool llegeix = q == 1;
        // 11. The shape buffers and object.
        int32_t cap_parts = 0, cap_subparts = 0, cap_punts = 0;
        if (ReservaBuffersFormaSDE(5, &cap_parts, 100, &cap_subparts, 30, &cap_punts, &s.off_parts, &s.off_subparts,
                                   &s.xy, &s.x, &s.y, &s.zs, &s.m, nullptr, nullptr))
            return 1;
        r = FnSDE.SE_shape_create(capa->RefCoordenades, &s.forma);
        if (r) {
            InformaErrorSDE(r);
            return 1;
        }
        // 12. The rows of each pass.
        while (llegeix) {
            for (;;) {
                r = FnSDE.SE_stream_fetch(s.stream);
                if (r == SE_FINISHED) break;
                if (r) {
                    // A fetch that fails is no end of the rows: the layer would be short of them.
                    InformaErrorSDE(r);
                    return 1;
                }
                r = FnSDE.SE_stream_get_shape(s.stream, columna_forma, s.forma);
                if (r == SE_NULL_VALUE) continue;
                if (r) {
                    InformaErrorSDE(r);
                    return 1;
                }
                int32_t tipus = 0, parts = 0, subparts = 0, punts = 0;
                if ((r = FnSDE.SE_shape_get_type(s.forma, &tipus))) {
                    InformaErrorSDE(r);
                    return 1;
                }
                // Only point shapes make points: a row of another kind contributes nothing.
                if (tipus != 1 && tipus != 257) continue;
                if ((r = FnSDE.SE_shape_get_num_parts(s.forma, &parts, &subparts)) ||
                    (r = FnSDE.SE_shape_get_num_points(s.forma, 0, 0, &punts))) {
                    InformaErrorSDE(r);
                    return 1;
                }
                if (parts <= 0 || punts <= 0 || subparts <= 0) continue;
                if (AmpliaBuffersFormaSDE(parts, 5, &cap_parts, subparts, 100, &cap_subparts, punts, 0, 30, &cap_punts,
                                          nullptr, &s.off_parts, &s.off_subparts, &s.xy, &s.x, &s.y, &s.zs, &s.m,
                                          nullptr, nullptr)) {
                    MostraErrorMancaMemoria();
                    return 1;
                }
                if ((r = FnSDE.SE_shape_get_all_points(s.forma, 0, s.off_parts, s.off_subparts, s.xy, s.zs, s.m))) {
                    InformaErrorSDE(r);
                    return 1;
                }
                SeparaCoordenadesXY(s.xy, s.x, s.y, punts);
                s.off_parts[parts] = subparts;
                s.off_subparts[subparts] = punts;
                // The row's attributes.
                memset(registre.data(), ' ', s.atributs->BytesPerRegistre);
                memset(registre_sortida.data(), ' ', s.sortida->BytesPerRegistre);
                for (uint32_t i = 0; i < s.atributs->ncamps; i++) {
                    int e = EscriuValorColumnaSDE(i, s.tipus_columnes[i], s.stream, (int16_t)(i + 1), s.atributs,
                                                  registre.data(), text.data(), text_ample.data(), 1);
                    if (e == 1) return 1;
                }
                memcpy(registre_sortida.data() + 21, registre.data() + 1, s.atributs->BytesPerRegistre - 1);
                // One record per subpart, one point per subpart of each part.
                for (int32_t k = 0; k < subparts; k++) {
                    std::string id = std::to_string((unsigned long)n_punts + (unsigned long)k);
                    memset(registre_sortida.data(), ' ', 21);
                    memcpy(registre_sortida.data() + 21 - id.size(), id.data(), id.size());
                    uint64_t on = s.sortida->OffsetPrimerRegistre +
                                  (uint64_t)(n_punts + (uint32_t)k) * s.sortida->BytesPerRegistre;
                    if (PosicionaFitxerBDXP(s.sortida, on) ||
                        EscriuFitxerBDXP(s.sortida, registre_sortida.data(), s.sortida->BytesPerRegistre) !=
                            s.sortida->BytesPerRegistre) {
                        MostraMissatgeErrorId(24);
                        return 1;
                    }
                    s.sortida->nRegistres = n_punts + (uint32_t)k + 1;
                }
                for (int32_t i = 0; i < parts; i++) {
                    int32_t primer = s.off_parts[i];
                    int32_t fi = i + 1 <= parts ? s.off_parts[i + 1] : subparts;
                    if (primer < 0 || primer >= subparts) continue;
                    int32_t v = s.off_subparts[primer];
                    if (v < 0 || v >= punts) continue;
                    for (int32_t k = primer; k < fi && k < subparts; k++) {
                        PUNT_2D p = {s.x[v], s.y[v]};
                        if (!EscriuVertexs(s.pnt, &p, 1)) {
                            MostraMissatgeErrorId(40, final_pnt.c_str());
                            return 1;
                        }
                        AmpliaEnvolupantAmbPunt(&p, &env);
                        if (tres_d && !s.z.Afegeix(s.zs[v])) return 1;
                        n_punts++;
                    }
                }
                n_files++;
                if (capa->hDlgProgres && n_files % 100 == 0)
                    MostraProgresSDE(capa->hDlgProgres, capa->IdControlProgres,
                                     FormataText(plantilla.c_str(), (unsigned long)n_files).c_str());
            }
            if (!segona) break;
            // The selection alone, after the rows of the window that it does not pick.
            segona = false;
            if (executat) FnSDE.SE_stream_close(s.stream, 1);
            q = ConsultaRecompteSDE(capa, s.atributs, posicio_forma, &columna_forma, s.stream, nullptr, nullptr,
                                    seleccio, taula, 1, nullptr, &executat);
            if (q == 0) return 1;
            llegeix = q == 1;
        }
        // 13. The stream and shape go.
        FnSDE.SE_shape_free(s.forma);
        s.forma = nullptr;
        AlliberaBuffersFormaSDE(&s.off_parts, &s.off_subparts, &s.xy, &s.x, &s.y, &s.zs, &s.m, nullptr, nullptr);
        r = FnSDE.SE_stream_free(s.stream);
        s.stream = nullptr;
        if (r) {
            InformaErrorSDE(r);
            return 1;
        }
    }
    // 14, 15. The table's count and date.
    if (!DesaNRegistresBDXP(s.sortida)) {
        MostraMissatgeErrorId(24);
        return 1;
    }
    TancaFitxerBDXP(s.sortida, -1);
    if (!nomes_estructura && capa->hDlgProgres) MostraProgresSDE(capa->hDlgProgres, capa->IdControlProgres, "");
    InformaCaractersPerdutsSDE(capa, s.atributs);
    int final = n_punts ? 0 : 2;
    // 16. The identifier as wide as the count needs.
    if (!mante_amplada_id && n_files) {
        uint32_t w = (uint32_t)NombreXifresEnter(n_punts);
        if (CanviaAmpladaCampFitxerDBF(nom_dbf.c_str(), 0, w, 0, 0, 0, MODE_AMPLADA_REESCRIU)) {
            s.sortida->Camp[0].BytesPerCamp = w;
            PreparaCapcaleraBDXP(s.sortida);
        } else
            MostraMissatgeErrorId(7178);
    }
    // 17. The header.
    CAPCALERA_VECTOR cap;
    InicialitzaCapcaleraVector(&cap);
    memcpy(cap.tipus, "PNT", 4);
    cap.VersioMajor = 1;
    cap.VersioMinor = 1;
    cap.flags = tres_d ? VEC_3D : 0;
    cap.envolupant = nomes_estructura ? capa->EnvolupantCapcalera : env;
    cap.nElements = n_punts;
    if (EscriuCapcaleraVector(s.pnt, &cap) != 0) {
        MostraMissatgeErrorId(40, final_pnt.c_str());
        return 1;
    }
    // 18. The Z section.
    if (tres_d && (fflush(s.z.f) != 0 ||
                   EscriuSeccio3D(s.pnt, s.z.f, nom_pnt.c_str(), nullptr, s.z.registres.data(), 0, n_punts) != 0))
        return 1;
    bool tancat = fclose(s.pnt) == 0;
    s.pnt = nullptr;
    if (!tancat) {
        MostraMissatgeErrorId(40, final_pnt.c_str());
        return 1;
    }
    // 19. The documentation, beside the working files; the table under its final name.
    std::string dbf_final = SenseExtensioSDO(final_pnt) + "T.dbf";
    CopiaCadenaAcotada(s.sortida->NomFitxer, dbf_final.c_str(), sizeof s.sortida->NomFitxer);
    if (!DocumentaCapaImportadaSDEA(capa, sistema_referencia, &s.sortida, 0, nullptr, nom_pnt.c_str())) return 1;
    conjunta->SubstituiraContingut(treball);
    std::string fallat;
    if (conjunta->Substitueix(&fallat)) {
        MostraMissatgeErrorId(51, fallat.empty() ? final_pnt.c_str() : fallat.c_str());
        return 1;
    }
    return s.resultat = final;
}
