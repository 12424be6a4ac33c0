// The import of an ArcSDE layer of lines or areas: every line piece or ring of a row's shape becomes an arc of
// its own (nodes where ends meet), an area shape one polygon with its rings, and every line arc or polygon a
// record of "A.dbf" or "P.dbf" with the row's attributes. A counting pass first sizes the tables and the
// files' reserves; the files are written in a working folder beside their place and replace the old layer
// only when whole.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "dbf/CapcaDBF.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/datfitx.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/substfitx.h"
#include "geometry/ellipsoi.h"
#include "metadata/metadades.h"
#include "metadata/srhciclat.h"
#include "refsys/crea_sr.h"
#include "refsys/transf_sr.h"
#include "refsys/unitats_sr.h"
#include "sde/sde_intern.h"
#include "sdo/sdo_arcs_bd.h"
#include "sdo/sdo_intern.h"
#include "vector/LibTop_estructurat.h"

namespace {

// Working tables above this many bytes are not counted for, but estimated.
const uint64_t kMemoriaMaximaLiniesSDE = 400000000;
const uint32_t kFormesEstimadesSDE = 1500000;
// Bytes of table records written at a time.
const uint32_t kBytesBlocLiniesSDE = 25600;

bool EsCoordenadaUtilSDE(double v) { return std::isfinite(v) && v != 2.9e301 && v != -2.9e301; }

bool EsFinestraUtilSDE(const ENVOLUPANT *f)
{
    return f && (EsCoordenadaUtilSDE(f->MinX) || EsCoordenadaUtilSDE(f->MaxX) || EsCoordenadaUtilSDE(f->MinY) ||
                 EsCoordenadaUtilSDE(f->MaxY));
}

uint32_t SumaAcotadaSDE(uint32_t a, int64_t b)
{
    const uint64_t s = (uint64_t)a + (uint64_t)std::max<int64_t>(b, 0);
    return s > UINT32_MAX ? UINT32_MAX : (uint32_t)s;
}

bool EsTipusLiniaSDE(int32_t t) { return t == 2 || t == 4 || t == 258 || t == 260; }
bool EsTipusAreaSDE(int32_t t) { return t == 8 || t == 264; }

// The current row's shape: its type (0 for a nil or null shape), parts and subparts. 0 done; 1 failed (reported).
int LlegeixFormaSDE(SE_STREAM stream, int16_t columna, SE_SHAPE forma, int32_t *tipus, int32_t *parts,
                    int32_t *subparts)
{
    *tipus = *parts = *subparts = 0;
    int32_t r = FnSDE.SE_stream_get_shape(stream, columna, forma);
    if (r == SE_NULL_VALUE) return 0;
    if (!r) r = FnSDE.SE_shape_get_type(forma, tipus);
    if (r) {
        InformaErrorSDE(r);
        return 1;
    }
    if (*tipus == 0) return 0;
    if (!EsTipusLiniaSDE(*tipus) && !EsTipusAreaSDE(*tipus)) {
        MostraMissatgeError(FormataText("%s: %ld\n%s", FormataMissatge(7882).c_str(), (long)*tipus,
                                        FormataMissatge(480).c_str())
                                .c_str());
        return 1;
    }
    if ((r = FnSDE.SE_shape_get_num_parts(forma, parts, subparts))) {
        InformaErrorSDE(r);
        return 1;
    }
    return 0;
}

// The query passes of one request: the spatial pass (the filter, the selection's rows left out) and the
// selection pass (the selection's rows alone). A window that is given but holds no usable coordinate leaves
// only the selection pass; with a selection and no such window, the selection pass follows the spatial one.
struct PassadesSDE {
    CAPA_SDE *capa = nullptr;
    const BDXP *atributs = nullptr;
    int16_t posicio_forma = 0, columna_forma = 0;
    SE_STREAM stream = nullptr;
    const SE_FILTER *filtre = nullptr;
    SELECCIO_REGISTRES *seleccio = nullptr;
    BD_TAULA *taula = nullptr;
    bool seleccio_primer = false, segona = false;
    int executat = 0;

    void Decideix(const ENVOLUPANT *finestra)
    {
        seleccio_primer = finestra ? !EsFinestraUtilSDE(finestra) : seleccio && !filtre;
        segona = seleccio && !seleccio_primer;
    }
    // 1 rows to read, 2 none, 0 failed (reported).
    int Executa(bool positiu)
    {
        return ConsultaRecompteSDE(capa, atributs, posicio_forma, &columna_forma, stream, nullptr, filtre, seleccio, taula,
                                   positiu ? 1 : 0, nullptr, &executat);
    }
    int Primera(const ENVOLUPANT *finestra)
    {
        Decideix(finestra);
        return Executa(seleccio_primer);
    }
    // After the rows of a pass: the next pass (1), none left (2), or a failure (0).
    int Seguent()
    {
        Tanca();
        if (!segona) return 2;
        segona = false;
        return Executa(true);
    }
    void Tanca()
    {
        if (executat) FnSDE.SE_stream_close(stream, 1);
        executat = 0;
    }
    // The next row of the passes, the shape of it read: 1 a row, 2 no more rows, 0 failed (reported; the stream
    // closed). A fetch that fails is no end of the rows: the layer would be short of them.
    int Fila(SE_SHAPE forma, int32_t *tipus, int32_t *parts, int32_t *subparts)
    {
        for (;;) {
            int32_t r = FnSDE.SE_stream_fetch(stream);
            if (r == SE_FINISHED) {
                int q = Seguent();
                if (q != 1) return q;
                continue;
            }
            if (r) {
                Tanca();
                InformaErrorSDE(r);
                return 0;
            }
            if (LlegeixFormaSDE(stream, columna_forma, forma, tipus, parts, subparts)) {
                Tanca();
                return 0;
            }
            return 1;
        }
    }
};

struct FormaSDE {
    SE_SHAPE f = nullptr;
    ~FormaSDE()
    {
        if (f) FnSDE.SE_shape_free(f);
    }
};

} // namespace

int CompteFormesSDE(int nomes_estructura, SE_STREAM stream, CAPA_SDE *capa, int poligons, const ENVOLUPANT *finestra,
                    const SE_FILTER *filtre, SELECCIO_REGISTRES *seleccio, BD_TAULA *taula, const BDXP *atributs,
                    int16_t posicio_forma, int16_t *columna_forma, uint32_t *pas_creixement, uint32_t *n_poligons,
                    uint32_t *n_arcs, uint8_t *predimensiona_pol, uint8_t *predimensiona_arc, uint32_t *pas_progres,
                    int *mode_estimat, uint32_t *n_elements, CAPACITAT_VECTOR_ESTRUCTURAT *capacitat)
{
    if (!capa || CarregaDLLSDE()) return 1;
    if (!nomes_estructura) {
        if (!*mode_estimat) {
            PassadesSDE p;
            p.capa = capa;
            p.atributs = atributs;
            p.posicio_forma = posicio_forma;
            p.stream = stream;
            p.filtre = filtre;
            p.seleccio = seleccio;
            p.taula = taula;
            int q = p.Primera(finestra);
            FormaSDE forma;
            if (q == 1) {
                int32_t r = FnSDE.SE_shape_create(capa->RefCoordenades, &forma.f);
                if (r) {
                    p.Tanca();
                    InformaErrorSDE(r);
                    return 1;
                }
            }
            int32_t tipus, parts, subparts;
            while (q == 1 && (q = p.Fila(forma.f, &tipus, &parts, &subparts)) == 1) {
                if (tipus == 0) continue;
                *n_elements = SumaAcotadaSDE(*n_elements, 1);
                *n_arcs = SumaAcotadaSDE(*n_arcs, subparts);
                if (poligons && EsTipusAreaSDE(tipus)) *n_poligons = SumaAcotadaSDE(*n_poligons, parts);
            }
            p.Tanca();
            if (columna_forma) *columna_forma = p.columna_forma;
            if (q == 0) return 1;
        } else {
            *n_elements = kFormesEstimadesSDE;
            *n_poligons = poligons ? kFormesEstimadesSDE + 1 : 0;
            *n_arcs = poligons ? *n_poligons : kFormesEstimadesSDE;
        }
        *pas_creixement = 100;
        *predimensiona_pol = capa->PredimensionaPol;
        *predimensiona_arc = capa->PredimensionaArc;
        if (finestra) *pas_progres = 10;
        else if (*mode_estimat) *pas_progres = 100;
        else {
            const int d = NombreXifresEnter(*n_elements);
            uint32_t pas = 1;
            for (int i = 0; i < (d > 3 ? d - 3 : d); i++) pas *= 10;
            *pas_progres = pas;
        }
    }
    capacitat->arcs = std::max<uint32_t>(*n_arcs, 50);
    capacitat->poligons = poligons ? std::max<uint32_t>(*n_poligons, 50) : 0;
    return (poligons ? *n_poligons <= 1 : *n_arcs == 0) ? 2 : 0;
}

namespace {

// What one line or polygon import holds, released on every path.
struct ImportacioLiniesSDE {
    CAPA_SDE *capa = nullptr;
    BDXP *atributs = nullptr, *estandard = nullptr, *sortida = nullptr;
    int32_t *tipus_columnes = nullptr;
    SISTEMA_REFERENCIA *sr = nullptr;
    TRANSFORMACIO_COORD *transf = nullptr;
    METADADES_CAPA *md = nullptr;
    SE_STREAM stream = nullptr;
    FormaSDE forma;
    int32_t *off_parts = nullptr, *off_subparts = nullptr;
    SE_POINT *xy = nullptr;
    double *x = nullptr, *y = nullptr, *zs = nullptr, *m = nullptr;
    ArcsPoligonsBD g;
    // The table's records, a block at a time.
    std::string bloc;
    uint32_t per_bloc = 1, al_bloc = 0, primer_bloc = 0;
    int resultat = 1;
    // The request.
    bool pol = false, tres_d = false, copia_id = false, ellipsoidal = false;
    int nomes_estructura = 0, mante_amplada = 0;
    const ENVOLUPANT *finestra = nullptr;
    const SE_FILTER *filtre = nullptr;
    SELECCIO_REGISTRES *seleccio = nullptr;
    BD_TAULA *taula = nullptr;
    const char *sr_nom = "";
    int16_t posicio_forma = 0, columna_forma = 0;
    uint32_t text_mes_llarg = 0;
    // The names: the final layer, its name without folder or extension, the working folder and table.
    std::string final_capa, nom, treball, nom_dbf;
    EscripturaConjunta *conjunta = nullptr;
    // What the counting found.
    uint32_t pas_creixement = 100, n_poligons = 0, n_arcs = 0, n_formes = 0, pas_progres = 10;
    uint8_t predimensiona_pol = 0, predimensiona_arc = 0;
    int estimat = 0;
    bool buida = false;
    CAPACITAT_VECTOR_ESTRUCTURAT capacitat{};
    uint64_t reserva_arc = 0, reserva_pol = 0;
    // The reading of the rows.
    PassadesSDE passades;
    std::string plantilla;
    std::vector<char> registre_atributs, text;
    std::vector<WCHAR> text_ample;
    uint32_t offset_atributs = 0, llarg_atributs = 0, n_elements = 0;
    int32_t cap_parts = 0, cap_subparts = 0, cap_punts = 0;
    std::vector<PUNT_2D> punts;
    ~ImportacioLiniesSDE()
    {
        AlliberaBuffersFormaSDE(&off_parts, &off_subparts, &xy, &x, &y, &zs, &m, nullptr, nullptr);
        if (forma.f) {
            FnSDE.SE_shape_free(forma.f);
            forma.f = nullptr;
        }
        if (stream) FnSDE.SE_stream_free(stream);
        if (sortida) {
            TancaFitxerBDXP(sortida, -1);
            TancaIAlliberaBDXP(sortida);
        }
        if (estandard) AlliberaBDXP(estandard);
        if (atributs) AlliberaBDXP(atributs);
        AlliberaMemoriaGlobal(tipus_columnes);
        if (md) AlliberaMetadades(md);
        if (transf) AlliberaTransformacio(transf);
        if (sr) AlliberaSistemaReferencia(sr);
        if (capa && capa->hDlgProgres && resultat != 0) MostraProgresSDE(capa->hDlgProgres, capa->IdControlProgres, "");
    }

    // The records of the block written at their place. false after the message.
    bool BuidaBloc()
    {
        if (!al_bloc) return true;
        const uint64_t on = sortida->OffsetPrimerRegistre + (uint64_t)primer_bloc * sortida->BytesPerRegistre;
        if (PosicionaFitxerBDXP(sortida, on) || EscriuFitxerBDXP(sortida, bloc.data(), bloc.size()) != bloc.size()) {
            MostraMissatgeErrorId(40, sortida->NomFitxer);
            return false;
        }
        primer_bloc += al_bloc;
        sortida->nRegistres = primer_bloc;
        al_bloc = 0;
        bloc.clear();
        return true;
    }
    bool Afegeix(const std::string &r)
    {
        bloc += r;
        return ++al_bloc < per_bloc || BuidaBloc();
    }
    // A record: the standard values, then the row's attributes (the copy of the identifier last).
    bool Registre(const std::vector<double> &valors, const std::vector<bool> &enters, bool amb_atributs)
    {
        std::string t(sortida->BytesPerRegistre, ' ');
        for (uint32_t i = 0; i < valors.size(); i++) EscriuNombreCampBD(&t, sortida->Camp[i], valors[i], enters[i]);
        if (amb_atributs && llarg_atributs)
            memcpy(&t[offset_atributs], registre_atributs.data() + 1,
                   std::min<size_t>(llarg_atributs, atributs->BytesPerRegistre - 1));
        if (copia_id) EscriuNombreCampBD(&t, sortida->Camp[sortida->ncamps - 1], valors[0], true);
        return Afegeix(t);
    }
};

// The output table: the standard fields, the attribute fields, and with copia_id a copy of ID_GRAFIC as the last.
BDXP *TaulaSortidaLiniesSDE(const BDXP *estandard, const BDXP *atributs, bool copia_id)
{
    const uint32_t n = estandard->ncamps + atributs->ncamps + (copia_id ? 1 : 0);
    BDXP *t = CreaBDXP(n);
    if (!t) return nullptr;
    bool be = true;
    for (uint32_t i = 0; be && i < estandard->ncamps; i++) be = CopiaCampBDXP(&t->Camp[i], &estandard->Camp[i]) == 0;
    for (uint32_t i = 0; be && i < atributs->ncamps; i++)
        be = CopiaCampBDXP(&t->Camp[estandard->ncamps + i], &atributs->Camp[i]) == 0;
    if (be && copia_id) {
        CAMP_BDXP *c = &t->Camp[n - 1];
        be = CopiaCampBDXP(c, &estandard->Camp[0]) == 0;
        if (be) {
            c->TipusCampGeoTopo = 0;
            be = FesNomCampUnic(c, t, 1, 0) != 2;
        }
    }
    if (!be) {
        TancaIAlliberaBDXP(t);
        return nullptr;
    }
    t->IdGrafic = 0;
    t->IdEntitat = atributs->ncamps ? (int32_t)estandard->ncamps : -1;
    t->CharSet = atributs->CharSet; // the page its texts are written in
    return t;
}

// The count of the shapes, arcs and polygons (or their estimate). 1 failed, 2 nothing to import, 0 rows.
int ComptaFormesLiniesSDE(ImportacioLiniesSDE &s)
{
    return CompteFormesSDE(s.nomes_estructura, s.stream, s.capa, s.pol, s.finestra, s.filtre, s.seleccio, s.taula,
                           s.atributs, s.posicio_forma, &s.columna_forma, &s.pas_creixement, &s.n_poligons, &s.n_arcs,
                           &s.predimensiona_pol, &s.predimensiona_arc, &s.pas_progres, &s.estimat, &s.n_formes,
                           &s.capacitat);
}

// The ellipsoidal measures when asked for and the reference system gives them.
void PreparaMesuresEllipsoidalsLiniesSDE(ImportacioLiniesSDE &s)
{
    if (DonaCampsAmbMesuresEllipsoidals() && !s.nomes_estructura && !EsCadenaBuida(s.sr_nom) &&
        _stricmp(s.sr_nom, "plane") != 0) {
        s.sr = CreaSistemaReferencia(s.sr_nom, nullptr, nullptr, 0);
        if (s.sr) s.transf = CreaTransformacio(s.sr, nullptr, 5);
        if (s.transf) {
            EstableixEllipsoideGeodesic(s.sr);
            s.ellipsoidal = true;
        } else if (s.sr) {
            AlliberaSistemaReferencia(s.sr);
            s.sr = nullptr;
        }
    }
}

// A layer too large for the working memory is estimated, not counted for.
void EstimaSiCalLiniesSDE(ImportacioLiniesSDE &s)
{
    if (s.nomes_estructura ||
        EstimaMemoriaVectorEstructurat(&s.capacitat, s.pol, s.ellipsoidal, s.tres_d) <= kMemoriaMaximaLiniesSDE)
        return;
    if (!s.capa->AvisMidaMostrat) {
        MostraMissatgeInformacio(FormataMissatge(8982, s.capa->NomRel).c_str());
        s.capa->AvisMidaMostrat = 1;
    }
    s.estimat = 1;
    s.n_poligons = s.pol ? 1 : 0;
    s.n_arcs = s.n_formes = 0;
    ComptaFormesLiniesSDE(s);
}

// The working tables sized by the count.
void ReservaTaulesTreballLiniesSDE(ImportacioLiniesSDE &s)
{
    ArcsPoligonsBD &g = s.g;
    g.poligons = s.pol;
    g.tres_d = s.tres_d;
    g.ellipsoidal = s.ellipsoidal;
    g.transf = s.transf;
    g.orienta_anells = true;
    g.seccio_3d_buida = false;
    g.desplaca_poligon_0 = true;
    g.arcs.reserve(s.capacitat.arcs);
    g.extrems.reserve(2 * (size_t)s.capacitat.arcs);
    if (s.tres_d) g.rz.reserve(s.capacitat.arcs);
    if (s.ellipsoidal) g.ell.reserve(s.capacitat.arcs);
    if (s.pol) {
        g.costats.reserve(s.capacitat.arcs);
        g.pols.reserve(s.capacitat.poligons);
        g.mesures.reserve(s.capacitat.poligons);
    }
}

// The arc and polygon files and the Z values in the working folder. false on failure.
bool ObreFitxersLiniesSDE(ImportacioLiniesSDE &s)
{
    // Room in front for the records the counting found, so that the blocks behind need not move.
    s.reserva_arc = s.predimensiona_arc ? MIDA_CAPCALERA_VECTOR + 56ull * s.n_arcs : 0;
    s.reserva_pol =
        s.pol && s.predimensiona_pol ? MIDA_CAPCALERA_VECTOR + 8ull * s.n_arcs + 64ull * s.n_poligons : 0;
    return s.g.Obre(s.treball + s.nom, "ZZZ", s.reserva_arc, s.reserva_pol) == 0;
}

// The field that ties the layer to its records must be there. false after the message.
bool ComprovaCampAssociacioLiniesSDE(const ImportacioLiniesSDE &s)
{
    if (EsCadenaBuida(s.capa->CampAssociacio)) {
        MostraMissatgeErrorId(486, (long)4257, kModulSDE);
        return false;
    }
    if (CercaIndexCamp(s.atributs, -1, s.capa->CampAssociacio) < 0) {
        MostraMissatgeErrorId(486, (long)4246, kModulSDE);
        return false;
    }
    return true;
}

// The standard fields, the output table and its file, the record blocks and the text buffers. false on failure.
bool CreaTaulaSortidaLiniesSDE(ImportacioLiniesSDE &s)
{
    const bool pol = s.pol, ellipsoidal = s.ellipsoidal;
    const uint32_t n_std = pol ? (ellipsoidal ? 8 : 6) : (ellipsoidal ? 6 : 5);
    if (!(s.estandard = CreaBDXP(n_std))) {
        MostraErrorMancaMemoria();
        return false;
    }
    const int definits = pol ? DefineixCampsTaulaPoligons(s.estandard, nullptr, nullptr, 0, ellipsoidal ? 0 : -1, 6, "m")
                             : DefineixCampsTaulaArcs(s.estandard, nullptr, nullptr, 0, 0, ellipsoidal, ellipsoidal, 6, "m");
    if (definits != (int)n_std) return false;
    PreparaCapcaleraBDXP(s.estandard);
    if (!(s.sortida = TaulaSortidaLiniesSDE(s.estandard, s.atributs, s.copia_id))) {
        MostraErrorMancaMemoria();
        return false;
    }
    PreparaCapcaleraBDXP(s.sortida);
    s.nom_dbf = s.treball + s.nom + (pol ? "P.dbf" : "A.dbf");
    if (!CreaDBFDeBDXP(s.sortida, s.nom_dbf.c_str(), 0) || ObreFitxerBDXP(s.sortida, -1)) return false;
    s.per_bloc = std::max<uint32_t>(1, kBytesBlocLiniesSDE / (s.estandard->BytesPerRegistre + 1));
    s.bloc.reserve((size_t)s.per_bloc * s.sortida->BytesPerRegistre);
    if (!s.buida) {
        s.text.assign(s.text_mes_llarg + 15, 0);
        s.text_ample.assign(4 * (size_t)s.text_mes_llarg + 1, 0);
    }
    s.offset_atributs = s.estandard->BytesPerRegistre;
    s.llarg_atributs = s.sortida->BytesPerRegistre - s.offset_atributs -
                       (s.copia_id ? s.sortida->Camp[s.sortida->ncamps - 1].BytesPerCamp : 0);
    return true;
}

// Polygon 0: identifier 0 and blanks.
bool IniciaPoligonExteriorLiniesSDE(ImportacioLiniesSDE &s)
{
    ArcsPoligonsBD &g = s.g;
    g.pols.push_back(REGISTRE_POLIGON{});
    InicialitzaRegistrePoligon(&g.pols[0]);
    g.pols[0].OffsetLlistaArcs = (uint32_t)g.offset_llistes;
    g.mesures.push_back(MESURES_POLIGON{});
    if (!s.Registre({0}, {true}, false)) return false;
    g.pol.Inicia();
    return true;
}

// The metadata record with the reference system. false after the message.
bool CreaMetadadesLiniesSDE(ImportacioLiniesSDE &s)
{
    if (!(s.md = CreaMetadades())) {
        MostraErrorMancaMemoria();
        return false;
    }
    CopiaCadenaAcotada(s.md->SRH.HorizontalSystemIdentifier, s.sr_nom, sizeof s.md->SRH.HorizontalSystemIdentifier);
    AssignaSRHMetadades(s.md, s.sr_nom);
    s.g.unitats = s.md->SRH.unitats;
    return true;
}

// The points of the current row's shape with its offsets checked: 1 read, 0 nothing to make of the row,
// -1 failed (the passes closed, reported).
int LlegeixPuntsFormaLiniesSDE(ImportacioLiniesSDE &s, int32_t parts, int32_t subparts)
{
    int32_t n_punts = 0;
    int32_t r;
    if ((r = FnSDE.SE_shape_get_num_points(s.forma.f, 0, 0, &n_punts))) {
        s.passades.Tanca();
        InformaErrorSDE(r);
        return -1;
    }
    if (n_punts <= 0 || parts <= 0 || subparts <= 0) return 0;
    if (AmpliaBuffersFormaSDE(parts, 5, &s.cap_parts, subparts, 100, &s.cap_subparts, n_punts, 0, 3000, &s.cap_punts,
                              nullptr, &s.off_parts, &s.off_subparts, &s.xy, &s.x, &s.y, &s.zs, &s.m, nullptr,
                              nullptr)) {
        s.passades.Tanca();
        MostraErrorMancaMemoria();
        return -1;
    }
    if ((r = FnSDE.SE_shape_get_all_points(s.forma.f, 2, s.off_parts, s.off_subparts, s.xy, s.zs, s.m))) {
        s.passades.Tanca();
        InformaErrorSDE(r);
        return -1;
    }
    s.off_parts[parts] = subparts;
    s.off_subparts[subparts] = n_punts;
    // Offsets that leave the arrays make nothing of the row rather than reading past them.
    bool sans = true;
    for (int32_t i = 0; sans && i < parts; i++)
        sans = s.off_parts[i] >= 0 && s.off_parts[i] <= s.off_parts[i + 1] && s.off_parts[i + 1] <= subparts;
    for (int32_t k = 0; sans && k < subparts; k++)
        sans = s.off_subparts[k] >= 0 && s.off_subparts[k] <= s.off_subparts[k + 1] && s.off_subparts[k + 1] <= n_punts;
    if (!sans) {
        s.passades.Tanca();
        MostraMissatgeErrorId(486, (long)__LINE__, kModulSDE);
        return -1;
    }
    return 1;
}

// The row's attributes into the attribute record. false on failure (the passes closed).
bool LlegeixAtributsFilaLiniesSDE(ImportacioLiniesSDE &s)
{
    memset(s.registre_atributs.data(), ' ', s.registre_atributs.size());
    for (uint32_t i = 0; i < s.atributs->ncamps; i++)
        if (EscriuValorColumnaSDE(i, s.tipus_columnes[i], s.stream, (int16_t)(i + 1), s.atributs,
                                  s.registre_atributs.data(), s.text.data(), s.text_ample.data(), 1) == 1) {
            s.passades.Tanca();
            return false;
        }
    return true;
}

// One arc per subpart of each part, and for a line its record. false on failure (the passes closed).
bool ArcsFormaLiniesSDE(ImportacioLiniesSDE &s, int32_t parts)
{
    ArcsPoligonsBD &g = s.g;
    for (int32_t i = 0; i < parts; i++)
        for (int32_t k = s.off_parts[i]; k < s.off_parts[i + 1]; k++) {
            const int32_t v0 = s.off_subparts[k];
            const uint32_t n = (uint32_t)(s.off_subparts[k + 1] - v0);
            s.punts.resize(n);
            for (uint32_t j = 0; j < n; j++) s.punts[j] = {s.xy[v0 + j].x, s.xy[v0 + j].y};
            const int tipus_arc = !s.pol ? ARC_BD_LINIA : k == s.off_parts[i] ? ARC_BD_EXTERIOR : ARC_BD_FORAT;
            const size_t abans = g.arcs.size();
            if (g.Arc(s.punts.data(), s.tres_d ? s.zs + v0 : nullptr, n, tipus_arc, true)) {
                s.passades.Tanca();
                return false;
            }
            if (g.arcs.size() == abans) continue;
            if (s.pol) {
                g.pol.anells++;
                if (tipus_arc == ARC_BD_EXTERIOR) g.pol.exteriors++;
                continue;
            }
            std::vector<double> v;
            std::vector<bool> e;
            g.ValorsRegistreArc((uint32_t)abans, &v, &e);
            if (!s.Registre(v, e, true)) {
                s.passades.Tanca();
                return false;
            }
        }
    return true;
}

// The polygon of the row closed, when it listed some arc, with its record. false on failure (the passes closed).
bool TancaPoligonFilaLiniesSDE(ImportacioLiniesSDE &s, int32_t parts)
{
    ArcsPoligonsBD &g = s.g;
    if (parts > 1) g.multi_exterior = true;
    bool fet = false;
    const int32_t exteriors = (int32_t)g.pol.exteriors;
    if (g.TancaPoligon(exteriors, &fet)) {
        s.passades.Tanca();
        return false;
    }
    if (fet) {
        std::vector<double> v;
        std::vector<bool> e;
        g.ValorsRegistrePoligon((uint32_t)g.pols.size() - 1, &v, &e);
        if (!s.Registre(v, e, true)) {
            s.passades.Tanca();
            return false;
        }
    }
    return true;
}

// The shape buffers, the passes over the rows and each row's arcs, polygon and records. false on failure.
bool ImportaFilesLiniesSDE(ImportacioLiniesSDE &s)
{
    CAPA_SDE *capa = s.capa;
    if (ReservaBuffersFormaSDE(5, &s.cap_parts, 100, &s.cap_subparts, 3000, &s.cap_punts, &s.off_parts,
                               &s.off_subparts, &s.xy, &s.x, &s.y, &s.zs, &s.m, nullptr, nullptr)) {
        MostraErrorMancaMemoria();
        return false;
    }
    PassadesSDE &passades = s.passades;
    passades.capa = capa;
    passades.atributs = s.atributs;
    passades.posicio_forma = s.posicio_forma;
    passades.stream = s.stream;
    passades.filtre = s.filtre;
    passades.seleccio = s.seleccio;
    passades.taula = s.taula;
    int q = passades.Primera(s.finestra);
    int32_t r;
    if (q == 1 && (r = FnSDE.SE_shape_create(capa->RefCoordenades, &s.forma.f))) {
        passades.Tanca();
        InformaErrorSDE(r);
        return false;
    }
    int32_t tipus, parts, subparts;
    while (q == 1 && (q = passades.Fila(s.forma.f, &tipus, &parts, &subparts)) == 1) {
        // A line makes no polygon: a polygon layer takes only areas.
        if (tipus == 0 || (s.pol && !EsTipusAreaSDE(tipus))) continue;
        const int l = LlegeixPuntsFormaLiniesSDE(s, parts, subparts);
        if (l < 0) return false;
        if (l == 0) continue;
        s.n_elements++;
        if (s.pol) s.g.pol.Inicia();
        if (!LlegeixAtributsFilaLiniesSDE(s) || !ArcsFormaLiniesSDE(s, parts)) return false;
        if (s.pol && !TancaPoligonFilaLiniesSDE(s, parts)) return false;
        if (!s.plantilla.empty() && s.n_elements % s.pas_progres == 0)
            MostraProgresSDE(capa->hDlgProgres, capa->IdControlProgres,
                             FormataText(s.plantilla.c_str(), (unsigned long)s.n_elements, (unsigned long)s.n_formes)
                                 .c_str());
    }
    passades.Tanca();
    return q != 0;
}

// The last block written, the shape and the stream released. false on failure.
bool AcabaLecturaLiniesSDE(ImportacioLiniesSDE &s)
{
    if (!s.BuidaBloc()) return false;
    AlliberaBuffersFormaSDE(&s.off_parts, &s.off_subparts, &s.xy, &s.x, &s.y, &s.zs, &s.m, nullptr, nullptr);
    if (s.forma.f) {
        FnSDE.SE_shape_free(s.forma.f);
        s.forma.f = nullptr;
    }
    return AlliberaStreamLecturaSDE(&s.stream);
}

// The nodes, the table's count and the arc and polygon files completed with their extents. false on failure.
bool CompletaArcsPoligonsSDE(ImportacioLiniesSDE &s)
{
    CAPA_SDE *capa = s.capa;
    ArcsPoligonsBD &g = s.g;
    const uint32_t n = (uint32_t)g.arcs.size();
    ENVOLUPANT env = g.env;
    if (s.nomes_estructura || n == 0) env = capa->EnvolupantCapcalera;
    const ENVOLUPANT &er = capa->EnvolupantREL;
    const bool rel_definit = !EsCadenaBuida(capa->NomRel) && EsCoordenadaUtilSDE(er.MinX) &&
                             EsCoordenadaUtilSDE(er.MaxX) && EsCoordenadaUtilSDE(er.MinY) &&
                             EsCoordenadaUtilSDE(er.MaxY);
    s.md->DescEspacial.env = s.md->DescEspacial.EnvGlobal = rel_definit ? er : capa->EnvolupantCapa;
    // The nodes; a line layer's table then names them.
    uint32_t n_nodes = 0;
    if (g.ConstrueixNodes(env, s.md, s.mante_amplada ? 1 : 0, s.pol ? nullptr : s.sortida, s.ellipsoidal ? 4 : 3,
                          &n_nodes))
        return false;
    if (!DesaNRegistresBDXP(s.sortida)) {
        MostraMissatgeErrorId(40, s.nom_dbf.c_str());
        return false;
    }
    TancaFitxerBDXP(s.sortida, -1);
    // In place only when the records fill the room exactly: a room left over (parts counted as polygons,
    // an estimate) would stay in the file as a gap, so the block behind moves up to the records instead.
    const bool cap_arcs = s.reserva_arc && MIDA_CAPCALERA_VECTOR + 56ull * n == s.reserva_arc;
    const bool cap_pols = s.reserva_pol && MIDA_CAPCALERA_VECTOR + 8ull * n + 64ull * g.pols.size() == s.reserva_pol;
    return g.CompletaFitxers(env, env, s.md, n_nodes, false, s.mante_amplada ? 1 : 0, cap_arcs, cap_pols) == 0;
}

// The documentation beside the working files, the new set put in place of the old, and the old set's display
// file gone. false on failure.
bool DocumentaIColocaLiniesSDE(ImportacioLiniesSDE &s)
{
    // The table under its final name.
    std::string dbf_final = SenseExtensioSDO(s.final_capa) + (s.pol ? "P.dbf" : "A.dbf");
    CopiaCadenaAcotada(s.sortida->NomFitxer, dbf_final.c_str(), sizeof s.sortida->NomFitxer);
    const std::string &escrit = s.pol ? s.g.nom_pol : s.g.nom_arc;
    if (!DocumentaCapaImportadaSDEA(s.capa, s.sr_nom, &s.sortida, s.pol ? 2 : 1, s.g.nom_arc.c_str(), escrit.c_str()))
        return false;
    return ColocaCapaImportadaSDO(s.conjunta, s.treball, s.final_capa);
}

} // namespace

int ImportaLiniesPoligonsSDE(CAPA_SDE *capa, int es_3d, int poligons, const char *sistema_referencia, int copia_id,
                             const ENVOLUPANT *finestra, int nomes_estructura, int mante_amplada, int pregunta,
                             const SE_FILTER *filtre, SELECCIO_REGISTRES *seleccio, BD_TAULA *taula, uint32_t n_camps,
                             const AccesACampBD4 *camps)
{
    if (!capa || CarregaDLLSDE()) return 1;
    // Declared first so that it goes last: the working files are closed before their folder goes.
    std::unique_ptr<EscripturaConjunta> conjunta;
    ImportacioLiniesSDE s;
    s.capa = capa;
    s.pol = poligons != 0;
    s.tres_d = es_3d != 0;
    s.copia_id = s.pol && copia_id;
    s.nomes_estructura = nomes_estructura;
    s.mante_amplada = mante_amplada;
    s.finestra = finestra;
    s.filtre = filtre;
    s.seleccio = seleccio;
    s.taula = taula;
    s.n_poligons = s.pol ? 1 : 0;
    try {
        // The attribute table.
        int r = PreparaTaulaAtributsSDE(capa, &s.atributs, taula, n_camps, camps, &s.posicio_forma, &s.tipus_columnes,
                                        &s.text_mes_llarg);
        if (r) return s.resultat = r;
        // The names, and the stream.
        AfegeixExtensioSiCal(capa->NomFitxerSortida, s.pol ? ".pol" : ".arc");
        s.final_capa = capa->NomFitxerSortida;
        s.nom = NomSenseCarpetaSDO(SenseExtensioSDO(s.final_capa));
        if ((r = FnSDE.SE_stream_create(capa->Connexio, &s.stream))) {
            s.stream = nullptr;
            return 1;
        }
        const int c = ComptaFormesLiniesSDE(s);
        if (c == 1) return 1;
        s.buida = c == 2;
        s.sr_nom = sistema_referencia ? sistema_referencia : "";
        PreparaMesuresEllipsoidalsLiniesSDE(s);
        EstimaSiCalLiniesSDE(s);
        ReservaTaulesTreballLiniesSDE(s);
        // What is there, and the working folder.
        if (AccesFitxer(s.final_capa.c_str(), 0) == 0 && pregunta && !ConfirmaSobreescriure(s.final_capa.c_str(), 0))
            return s.resultat = 2;
        conjunta = std::make_unique<EscripturaConjunta>(s.final_capa.c_str());
        s.conjunta = conjunta.get();
        if (!conjunta->CarpetaTreball(&s.treball)) {
            MostraMissatgeErrorId(51, s.final_capa.c_str());
            return 1;
        }
        if (!ObreFitxersLiniesSDE(s)) return 1;
        if (!nomes_estructura && capa->hDlgProgres)
            s.plantilla = FormataText("%s %s %s.", stb(0, s.pol ? 8010 : 7892, IDIOMA_ACTUAL), "%10lu",
                                      !s.estimat && !finestra ? "(%10lu)" : "");
        PreparaCapcaleraBDXP(s.atributs);
        s.registre_atributs.assign(s.atributs->BytesPerRegistre + 1, ' ');
        if (!ComprovaCampAssociacioLiniesSDE(s) || !CreaTaulaSortidaLiniesSDE(s)) return 1;
        if (s.pol && !IniciaPoligonExteriorLiniesSDE(s)) return 1;
        if (!CreaMetadadesLiniesSDE(s)) return 1;
        if (!nomes_estructura && !s.buida && !ImportaFilesLiniesSDE(s)) return 1;
        if (!AcabaLecturaLiniesSDE(s)) return 1;
        const int final = s.g.arcs.empty() ? 2 : 0;
        if (!nomes_estructura && capa->hDlgProgres) MostraProgresSDE(capa->hDlgProgres, capa->IdControlProgres, "");
        InformaCaractersPerdutsSDE(capa, s.atributs);
        if (!CompletaArcsPoligonsSDE(s) || !DocumentaIColocaLiniesSDE(s)) return 1;
        return s.resultat = final;
    } catch (const std::bad_alloc &) {
        MostraErrorMancaMemoria();
        return 1;
    }
}
