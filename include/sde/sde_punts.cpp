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

// What one point import holds, from its tables to the counts of what it wrote; released on every path.
struct ImportacioPuntsSDE {
    CAPA_SDE *capa = nullptr;
    BDXP *atributs = nullptr, *sortida = nullptr;
    int32_t *tipus_columnes = nullptr;
    int16_t posicio_forma = 0, columna_forma = 0;
    uint32_t text_mes_llarg = 0;
    bool tres_d = false;
    // The layer's final ".pnt", and the working files beside it that replace the layer when whole.
    std::string final_pnt, treball, nom_pnt, nom_dbf;
    FILE *pnt = nullptr;
    ZPuntsSDO z;
    SE_STREAM stream = nullptr;
    SE_SHAPE forma = nullptr;
    int32_t cap_parts = 0, cap_subparts = 0, cap_punts = 0;
    int32_t *off_parts = nullptr, *off_subparts = nullptr;
    SE_POINT *xy = nullptr;
    double *x = nullptr, *y = nullptr, *zs = nullptr, *m = nullptr;
    // The shape of the row being read.
    int32_t parts = 0, subparts = 0, punts = 0;
    std::vector<char> registre, registre_sortida, text;
    std::vector<WCHAR> text_ample;
    std::string plantilla;
    uint32_t n_punts = 0, n_files = 0;
    ENVOLUPANT env;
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
    BDXP *s = TaulaSortidaPuntsImportatSDO(atributs, nullptr);
    if (!s) return nullptr;
    s->IdEntitat = atributs->ncamps ? 1 : -1;
    s->CharSet = atributs->CharSet; // the page its texts are written in
    return s;
}

// The output's final path and its working folder: 0 go on, 2 overwriting refused, 1 failed (reported).
int PreparaSortidaPuntsSDE(ImportacioPuntsSDE &s, int pregunta, std::unique_ptr<EscripturaConjunta> *conjunta)
{
    AfegeixExtensioSiCal(s.capa->NomFitxerSortida, ".pnt");
    s.final_pnt = s.capa->NomFitxerSortida;
    if (AccesFitxer(s.final_pnt.c_str(), 2) == 0 && pregunta && !ConfirmaSobreescriure(s.final_pnt.c_str(), 0))
        return 2;
    *conjunta = std::make_unique<EscripturaConjunta>(s.final_pnt.c_str());
    if (!(*conjunta)->CarpetaTreball(&s.treball)) {
        MostraMissatgeErrorId(51, s.final_pnt.c_str());
        return 1;
    }
    const std::string nom = NomSenseCarpetaSDO(SenseExtensioSDO(s.final_pnt));
    s.nom_pnt = s.treball + nom + ".pnt";
    s.nom_dbf = s.treball + nom + "T.dbf";
    return 0;
}

// The point file after its header, the Z values, the table "T.dbf" and the buffers of a row. false after the
// message.
bool ObreSortidesPuntsSDE(ImportacioPuntsSDE &s)
{
    if (!ObreFitxerBinariNou(&s.pnt, s.nom_pnt.c_str(), MIDA_CAPCALERA_VECTOR)) return false;
    if (s.tres_d && !s.z.Crea()) return false;
    PreparaCapcaleraBDXP(s.atributs);
    if (!(s.sortida = TaulaSortidaPuntsSDE(s.atributs))) {
        MostraErrorMancaMemoria();
        return false;
    }
    PreparaCapcaleraBDXP(s.sortida);
    if (!CreaDBFDeBDXP(s.sortida, s.nom_dbf.c_str(), 0) || ObreFitxerBDXP(s.sortida, -1)) return false;
    s.registre.assign(s.atributs->BytesPerRegistre + 1, 0);
    s.registre_sortida.assign(s.sortida->BytesPerRegistre + 1, 0);
    s.text.assign(s.text_mes_llarg + 15, 0);
    s.text_ample.assign(4 * (size_t)s.text_mes_llarg + 1, 0);
    s.plantilla = FormataText("%s %s.", stb(0, 8027, IDIOMA_ACTUAL), "%10lu");
    InicialitzaEnvolupant(&s.env);
    return true;
}

// Sends a pass of the query on the stream: 1 rows to read, 2 none, 0 failed (reported).
int ConsultaPassadaPuntsSDE(ImportacioPuntsSDE &s, const SE_FILTER *filtre, SELECCIO_REGISTRES *seleccio,
                            BD_TAULA *taula, bool positiu, int *executat)
{
    return ConsultaRecompteSDE(s.capa, s.atributs, s.posicio_forma, &s.columna_forma, s.stream, nullptr, filtre,
                               seleccio, taula, positiu ? 1 : 0, nullptr, executat);
}

// The shape of the fetched row into the buffers: 1 a point shape read, 0 a row without points, -1 failed
// (reported).
int LlegeixFormaFilaPuntsSDE(ImportacioPuntsSDE &s)
{
    int32_t r = FnSDE.SE_stream_get_shape(s.stream, s.columna_forma, s.forma);
    if (r == SE_NULL_VALUE) return 0;
    int32_t tipus = 0;
    if (r || (r = FnSDE.SE_shape_get_type(s.forma, &tipus))) {
        InformaErrorSDE(r);
        return -1;
    }
    // Only point shapes make points: a row of another kind contributes nothing.
    if (tipus != 1 && tipus != 257) return 0;
    s.parts = s.subparts = s.punts = 0;
    if ((r = FnSDE.SE_shape_get_num_parts(s.forma, &s.parts, &s.subparts)) ||
        (r = FnSDE.SE_shape_get_num_points(s.forma, 0, 0, &s.punts))) {
        InformaErrorSDE(r);
        return -1;
    }
    if (s.parts <= 0 || s.punts <= 0 || s.subparts <= 0) return 0;
    if (AmpliaBuffersFormaSDE(s.parts, 5, &s.cap_parts, s.subparts, 100, &s.cap_subparts, s.punts, 0, 30, &s.cap_punts,
                              nullptr, &s.off_parts, &s.off_subparts, &s.xy, &s.x, &s.y, &s.zs, &s.m, nullptr,
                              nullptr)) {
        MostraErrorMancaMemoria();
        return -1;
    }
    if ((r = FnSDE.SE_shape_get_all_points(s.forma, 0, s.off_parts, s.off_subparts, s.xy, s.zs, s.m))) {
        InformaErrorSDE(r);
        return -1;
    }
    SeparaCoordenadesXY(s.xy, s.x, s.y, s.punts);
    s.off_parts[s.parts] = s.subparts;
    s.off_subparts[s.subparts] = s.punts;
    return 1;
}

// The row's attributes into the output record, after its identifier part. false after the message.
bool CopiaAtributsFilaPuntsSDE(ImportacioPuntsSDE &s)
{
    memset(s.registre.data(), ' ', s.atributs->BytesPerRegistre);
    memset(s.registre_sortida.data(), ' ', s.sortida->BytesPerRegistre);
    for (uint32_t i = 0; i < s.atributs->ncamps; i++) {
        int e = EscriuValorColumnaSDE(i, s.tipus_columnes[i], s.stream, (int16_t)(i + 1), s.atributs,
                                      s.registre.data(), s.text.data(), s.text_ample.data(), 1);
        if (e == 1) return false;
    }
    memcpy(s.registre_sortida.data() + 21, s.registre.data() + 1, s.atributs->BytesPerRegistre - 1);
    return true;
}

// One table record per subpart of the row, numbered on from the points written. false after the message.
bool EscriuRegistresFilaPuntsSDE(ImportacioPuntsSDE &s)
{
    for (int32_t k = 0; k < s.subparts; k++) {
        std::string id = std::to_string((unsigned long)s.n_punts + (unsigned long)k);
        memset(s.registre_sortida.data(), ' ', 21);
        memcpy(s.registre_sortida.data() + 21 - id.size(), id.data(), id.size());
        uint64_t on = s.sortida->OffsetPrimerRegistre + (uint64_t)(s.n_punts + (uint32_t)k) * s.sortida->BytesPerRegistre;
        if (PosicionaFitxerBDXP(s.sortida, on) ||
            EscriuFitxerBDXP(s.sortida, s.registre_sortida.data(), s.sortida->BytesPerRegistre) !=
                s.sortida->BytesPerRegistre) {
            MostraMissatgeErrorId(24);
            return false;
        }
        s.sortida->nRegistres = s.n_punts + (uint32_t)k + 1;
    }
    return true;
}

// One point per subpart of each part of the row, at the first vertex of the part's first subpart, with its Z.
// false after the message.
bool EscriuPuntsFilaPuntsSDE(ImportacioPuntsSDE &s)
{
    for (int32_t i = 0; i < s.parts; i++) {
        int32_t primer = s.off_parts[i];
        int32_t fi = i + 1 <= s.parts ? s.off_parts[i + 1] : s.subparts;
        if (primer < 0 || primer >= s.subparts) continue;
        int32_t v = s.off_subparts[primer];
        if (v < 0 || v >= s.punts) continue;
        for (int32_t k = primer; k < fi && k < s.subparts; k++) {
            PUNT_2D p = {s.x[v], s.y[v]};
            if (!EscriuVertexs(s.pnt, &p, 1)) {
                MostraMissatgeErrorId(40, s.final_pnt.c_str());
                return false;
            }
            AmpliaEnvolupantAmbPunt(&p, &s.env);
            if (s.tres_d && !s.z.Afegeix(s.zs[v])) return false;
            s.n_punts++;
        }
    }
    return true;
}

// The rows of the pass sent, to the end of the stream. false after the message.
bool ImportaFilesPassadaPuntsSDE(ImportacioPuntsSDE &s)
{
    for (;;) {
        int32_t r = FnSDE.SE_stream_fetch(s.stream);
        if (r == SE_FINISHED) return true;
        if (r) {
            // A fetch that fails is no end of the rows: the layer would be short of them.
            InformaErrorSDE(r);
            return false;
        }
        int forma = LlegeixFormaFilaPuntsSDE(s);
        if (forma < 0) return false;
        if (forma == 0) continue;
        if (!CopiaAtributsFilaPuntsSDE(s) || !EscriuRegistresFilaPuntsSDE(s) || !EscriuPuntsFilaPuntsSDE(s))
            return false;
        s.n_files++;
        if (s.capa->hDlgProgres && s.n_files % 100 == 0)
            MostraProgresSDE(s.capa->hDlgProgres, s.capa->IdControlProgres,
                             FormataText(s.plantilla.c_str(), (unsigned long)s.n_files).c_str());
    }
}

// The rows of the layer that the window, the filter and the selection take: a first pass, and with a selection
// that was not the first pass, the selection alone after it. false after the message.
bool ImportaFilesPuntsSDE(ImportacioPuntsSDE &s, const ENVOLUPANT *finestra, const SE_FILTER *filtre,
                          SELECCIO_REGISTRES *seleccio, BD_TAULA *taula)
{
    if (FnSDE.SE_stream_create(s.capa->Connexio, &s.stream)) return false;
    bool finestra_indefinida = finestra && EsValorIndefinitPuntsSDE(finestra->MinX) &&
                               EsValorIndefinitPuntsSDE(finestra->MaxX) && EsValorIndefinitPuntsSDE(finestra->MinY) &&
                               EsValorIndefinitPuntsSDE(finestra->MaxY);
    bool positiu = (!finestra && seleccio && !filtre) || finestra_indefinida;
    bool segona = seleccio && !positiu;
    int executat = 0;
    int q = ConsultaPassadaPuntsSDE(s, filtre, seleccio, taula, positiu, &executat);
    if (q == 0) return false;
    if (ReservaBuffersFormaSDE(5, &s.cap_parts, 100, &s.cap_subparts, 30, &s.cap_punts, &s.off_parts, &s.off_subparts,
                               &s.xy, &s.x, &s.y, &s.zs, &s.m, nullptr, nullptr))
        return false;
    if (int32_t r = FnSDE.SE_shape_create(s.capa->RefCoordenades, &s.forma)) {
        InformaErrorSDE(r);
        return false;
    }
    for (bool llegeix = q == 1; llegeix;) {
        if (!ImportaFilesPassadaPuntsSDE(s)) return false;
        if (!segona) break;
        // The selection alone, after the rows of the window that it does not pick.
        segona = false;
        if (executat) FnSDE.SE_stream_close(s.stream, 1);
        q = ConsultaPassadaPuntsSDE(s, nullptr, seleccio, taula, true, &executat);
        if (q == 0) return false;
        llegeix = q == 1;
    }
    FnSDE.SE_shape_free(s.forma);
    s.forma = nullptr;
    AlliberaBuffersFormaSDE(&s.off_parts, &s.off_subparts, &s.xy, &s.x, &s.y, &s.zs, &s.m, nullptr, nullptr);
    return AlliberaStreamLecturaSDE(&s.stream);
}

// The table's record count, then its identifier as wide as the count needs (unless kept). false after the
// message.
bool TancaTaulaPuntsSDE(ImportacioPuntsSDE &s, int nomes_estructura, int mante_amplada_id)
{
    if (!DesaNRegistresBDXP(s.sortida)) {
        MostraMissatgeErrorId(24);
        return false;
    }
    TancaFitxerBDXP(s.sortida, -1);
    if (!nomes_estructura && s.capa->hDlgProgres) MostraProgresSDE(s.capa->hDlgProgres, s.capa->IdControlProgres, "");
    InformaCaractersPerdutsSDE(s.capa, s.atributs);
    if (!mante_amplada_id && s.n_files) {
        uint32_t w = (uint32_t)NombreXifresEnter(s.n_punts);
        if (CanviaAmpladaCampFitxerDBF(s.nom_dbf.c_str(), 0, w, 0, 0, 0, MODE_AMPLADA_REESCRIU)) {
            s.sortida->Camp[0].BytesPerCamp = w;
            PreparaCapcaleraBDXP(s.sortida);
        } else
            MostraMissatgeErrorId(7178);
    }
    return true;
}

// The point file's header (the layer's envelope in structure-only mode), its Z section, and its close. false
// after the message.
bool TancaFitxerPuntsSDE(ImportacioPuntsSDE &s, int nomes_estructura)
{
    return TancaFitxerPuntsImportatSDO(&s.pnt, s.z, s.tres_d, nomes_estructura ? s.capa->EnvolupantCapcalera : s.env,
                                       s.n_punts, s.nom_pnt, s.final_pnt);
}

// The documentation beside the working files, the table under its final name; then the working files replace
// the layer. false after the message.
bool DocumentaISubstitueixPuntsSDE(ImportacioPuntsSDE &s, const char *sistema_referencia, EscripturaConjunta *conjunta)
{
    std::string dbf_final = SenseExtensioSDO(s.final_pnt) + "T.dbf";
    CopiaCadenaAcotada(s.sortida->NomFitxer, dbf_final.c_str(), sizeof s.sortida->NomFitxer);
    if (!DocumentaCapaImportadaSDEA(s.capa, sistema_referencia, &s.sortida, 0, nullptr, s.nom_pnt.c_str())) return false;
    conjunta->SubstituiraContingut(s.treball);
    std::string fallat;
    if (conjunta->Substitueix(&fallat)) {
        MostraMissatgeErrorId(51, fallat.empty() ? s.final_pnt.c_str() : fallat.c_str());
        return false;
    }
    return true;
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
    s.tres_d = es_3d != 0;
    if (int r = PreparaTaulaAtributsSDE(capa, &s.atributs, taula, n_camps, camps, &s.posicio_forma, &s.tipus_columnes,
                                        &s.text_mes_llarg))
        return s.resultat = r;
    if (int r = PreparaSortidaPuntsSDE(s, pregunta, &conjunta)) return s.resultat = r;
    if (!ObreSortidesPuntsSDE(s)) return 1;
    if (!nomes_estructura && !ImportaFilesPuntsSDE(s, finestra, filtre, seleccio, taula)) return 1;
    if (!TancaTaulaPuntsSDE(s, nomes_estructura, mante_amplada_id) || !TancaFitxerPuntsSDE(s, nomes_estructura) ||
        !DocumentaISubstitueixPuntsSDE(s, sistema_referencia, conjunta.get()))
        return 1;
    return s.resultat = s.n_punts ? 0 : 2;
}
