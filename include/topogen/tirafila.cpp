// The context of the row machinery: the routines installed by mode and flags, the frames of the grid and its
// rotation, the row step over the features whose envelope meets a row, and the release of what a run holds.
#include "topogen/tirafila.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "general/missatge.h"
#include "metadata/catgoria.h"
#include "metadata/docdvc.h"

namespace {

const unsigned kNoImplementatTirafila = 508;
const unsigned kSenseMemoriaBytesTirafila = 256;
// The fifth reading rule, which no kernel serves.
const uint32_t kLecturaRebutjadaTirafila = 0x100000u;

// Types whose values are counted one by one in the zonal modes: bits, byte, integer, uinteger.
bool EsTipusCategoricTirafila(const DOC_RASTER *doc)
{
    const int c = doc ? doc->CodiTipus : 4;
    return c == 0 || c == 10 || c == 1 || c == -1 || c == 2 || c == -2 || c == 5 || c == -5;
}

void MarcTirafila(PUNT_2D *m, double x0, double x1, double y0, double y1)
{
    m[0] = {x0, y0};
    m[1] = {x0, y1};
    m[2] = {x1, y1};
    m[3] = {x1, y0};
    m[4] = {x0, y0};
}

void GiraPuntTirafila(const double *r, PUNT_2D &p)
{
    const double x = p.x, y = p.y;
    p.x = r[0] * x + r[1] * y;
    p.y = r[2] * x + r[3] * y;
}

}  // namespace

bool EsNoDataTirafila(double v)
{
    return std::isfinite(v) && std::fabs(v - NODATA_TIRAFILA) <= 25 * 1.1920929e-7 * std::fabs(NODATA_TIRAFILA);
}

void InicialitzaContextTirafila(CONTEXT_TIRAFILA *ct)
{
    memset(ct, 0, sizeof *ct);
    ct->darrera_fila = -1;
    ct->taula_valor = ct->camp_valor = -1;
    ct->taula_segon = ct->camp_segon = -1;
    ct->taula_tercer = ct->camp_tercer = -1;
}

int InstallaRutinesTirafila(CONTEXT_TIRAFILA *ct)
{
    switch (ct->mode) {
    case MODE_TIRAFILA_POLIGONS_VORES: ct->FuncioFila = OmplePoligonsIVoresFilaTirafila; break;
    case MODE_TIRAFILA_POLIGONS:
    case MODE_TIRAFILA_ZONAL_POLIGONS: ct->FuncioFila = OmplePoligonsFilaTirafila; break;
    case MODE_TIRAFILA_LINIES:
    case MODE_TIRAFILA_LINIES_TANCADES:
    case MODE_TIRAFILA_ZONAL_ARCS: ct->FuncioFila = DibuixaLiniesFilaTirafila; break;
    case MODE_TIRAFILA_PUNTS:
    case MODE_TIRAFILA_PUNTS_2:
    case MODE_TIRAFILA_PUNTS_VEC: ct->FuncioFila = DibuixaPuntsFilaTirafila; break;
    case MODE_TIRAFILA_VALOR_PUNTS: ct->FuncioFila = LlegeixValorPuntsFilaTirafila; break;
    case MODE_TIRAFILA_VALOR_VERTEXS: ct->FuncioFila = LlegeixValorVertexsFilaTirafila; break;
    case MODE_TIRAFILA_GIRADA: ct->FuncioFila = DonaTallsFilaGiradaTirafila; break;
    case MODE_TIRAFILA_TRIANGLES: ct->FuncioFila = OmpleTrianglesFilaTirafila; break;
    default: MostraMissatgeErrorId(kNoImplementatTirafila); return 1;
    }
    if (ct->mode != MODE_TIRAFILA_GIRADA) {
        // Rotation and margin serve only rotated grids.
        ct->angle = 0;
        ct->marge = 0;
    }
    if (EsModeLecturaTirafila(ct->mode)) {
        // The kernel by the first reading flag set (none: nearest), and the rows around the current one it needs.
        if (ct->flags & TIRAFILA_CENTRE) ct->Interpola = InterpolaVeiProperDouble, ct->semi_finestra = 0;
        else if (ct->flags & TIRAFILA_MAJORIA) ct->Interpola = InterpolaBilinealDouble, ct->semi_finestra = 1;
        else if (ct->flags & TIRAFILA_TOTES_CELLES) ct->Interpola = InterpolaBicubicDouble, ct->semi_finestra = 2;
        // Four neighbours: the cell itself at its centre, else the weighted majority of the 2 x 2 cells around.
        else if (ct->flags & TIRAFILA_MAJORIA_CENTRE) ct->Interpola = InterpolaMajoritariDouble, ct->semi_finestra = 1;
        else if (ct->flags & kLecturaRebutjadaTirafila) {
            MostraMissatgeErrorId(kNoImplementatTirafila);
            return 1;
        } else ct->Interpola = InterpolaVeiProperDouble, ct->semi_finestra = 0;
        if (ct->mode == MODE_TIRAFILA_ZONAL_POLIGONS || ct->mode == MODE_TIRAFILA_ZONAL_ARCS) {
            if ((ct->flags & TIRAFILA_ZONAL_CONTINU) || !EsTipusCategoricTirafila(ct->doc)) {
                ct->FuncioEntitat = AcumulaValorsCentreTirafila;
                ct->EscriuCella = DesaValorNoBuitTirafila;
                ct->AcumulaCategoria = nullptr;
                ct->FuncioEntitatCategories = nullptr;
            } else {
                ct->FuncioEntitatCategories = AcumulaCategoriesCentreTirafila;
                ct->AcumulaCategoria = AcumulaCategoriaTirafila;
                ct->FuncioEntitat = nullptr;
                ct->EscriuCella = nullptr;
            }
        }
    } else {
        ct->EscriuCella = (ct->flags & TIRAFILA_SOBREESCRIU) ? EscriuCellaSempreTirafila : EscriuCellaBuidaTirafila;
        if (ct->flags & TIRAFILA_MAJORIA) ct->FuncioEntitat = OmpleCellesMajoriaTirafila;
        else if (ct->flags & TIRAFILA_MAJORIA_CENTRE) ct->FuncioEntitat = OmpleCellesMajoriaICentreTirafila;
        else if (ct->flags & TIRAFILA_CENTRE) ct->FuncioEntitat = OmpleCellesCentreTirafila;
        else ct->FuncioEntitat = OmpleCellesMajoriaICentreTirafila;
    }
    if (ct->mode == MODE_TIRAFILA_GIRADA) PreparaGraellaGiradaTirafila(ct);
    else CalculaMarcsTirafila(ct);
    return 0;
}

CONTEXT_TIRAFILA *CalculaMarcsTirafila(CONTEXT_TIRAFILA *ct)
{
    const DOC_RASTER *d = ct->doc;
    if (!d) return ct;
    const double c = d->AmpladaCella, m = ct->marge * c;
    MarcTirafila(ct->marcs[0], d->MinX - m, d->MaxX + m, d->MinY - m, d->MaxY + m);
    MarcTirafila(ct->marcs[1], d->MinX, d->MaxX, d->MinY, d->MaxY);
    MarcTirafila(ct->marcs[2], d->MinX + c / 2, d->MaxX - c / 2, d->MinY + c / 2, d->MaxY - c / 2);
    return ct;
}

void PreparaGraellaGiradaTirafila(CONTEXT_TIRAFILA *ct)
{
    DOC_RASTER *d = ct->doc;
    if (!d) return;
    const double a = ct->angle;
    const bool gira = std::fabs(a) > 5.551115e-15;
    if (gira) {
        ct->rotacio[0] = std::cos(a);
        ct->rotacio[1] = -std::sin(a);
        ct->rotacio[2] = std::sin(a);
        ct->rotacio[3] = std::cos(a);
    }
    CalculaMarcsTirafila(ct);
    const double c = d->AmpladaCella, m = ct->marge * c;
    d->MinX -= m;
    d->MaxX += m;
    d->MinY -= m;
    d->MaxY += m;
    d->columnes += 2 * ct->marge;
    d->files += 2 * ct->marge;
    if (!gira) return;
    PUNT_2D q[4] = {{d->MinX, d->MinY}, {d->MinX, d->MaxY}, {d->MaxX, d->MaxY}, {d->MaxX, d->MinY}};
    ENVOLUPANT e = {2.9e301, -2.9e301, 2.9e301, -2.9e301};
    for (PUNT_2D &p : q) {
        GiraPuntTirafila(ct->rotacio, p);
        e = {std::min(e.MinX, p.x), std::max(e.MaxX, p.x), std::min(e.MinY, p.y), std::max(e.MaxY, p.y)};
    }
    const double fa = std::fabs(a);
    const int32_t C = d->columnes, R = d->files;
    if (IgualsTirafila(fa, kPiTirafila / 4)) {
        d->columnes = d->files = C + R;
        d->AmpladaCella = d->AlcadaCella = c * 0.7071067811865476;
    } else if (IgualsTirafila(fa, 0.4636476090008061)) {
        d->columnes = d->files = C + 2 * R;
        d->AmpladaCella = d->AlcadaCella = c / std::sqrt(5.0);
    } else if (IgualsTirafila(fa, 1.1071487177940904)) {
        d->files = R + 2 * C;
        d->AmpladaCella = d->AlcadaCella = c / std::sqrt(5.0);
    } else if (IgualsTirafila(fa, kPiTirafila / 2)) {
        d->columnes = R;
        d->files = C;
    }
    for (auto &marc : ct->marcs)
        for (PUNT_2D &p : marc) GiraPuntTirafila(ct->rotacio, p);
    d->MinX = e.MinX;
    d->MaxX = e.MaxX;
    d->MinY = e.MinY;
    d->MaxY = e.MaxY;
    if (IgualsTirafila(a, 0.4636476090008061) || IgualsTirafila(a, 1.1071487177940904))
        ct->pas_marc_girat = ct->marcs[1][2].y - ct->marcs[2][2].y;
    else if (IgualsTirafila(a, -0.4636476090008061) || IgualsTirafila(a, -1.1071487177940904))
        ct->pas_marc_girat = ct->marcs[1][1].y - ct->marcs[2][1].y;
}

void GiraEntitatTirafila(const CONTEXT_TIRAFILA *ct, ENTITAT_TIRAFILA *e)
{
    if (std::fabs(ct->angle) <= 5.551115e-15) return;
    PUNT_2D q[4] = {{e->env.MinX, e->env.MinY}, {e->env.MinX, e->env.MaxY}, {e->env.MaxX, e->env.MaxY}, {e->env.MaxX, e->env.MinY}};
    ENVOLUPANT env = {2.9e301, -2.9e301, 2.9e301, -2.9e301};
    for (PUNT_2D &p : q) {
        GiraPuntTirafila(ct->rotacio, p);
        env = {std::min(env.MinX, p.x), std::max(env.MaxX, p.x), std::min(env.MinY, p.y), std::max(env.MaxY, p.y)};
    }
    e->env = env;
    uint32_t n = 0;
    for (uint32_t a = 0; a < e->n_anells; a++) n += (uint32_t)e->n_vertexs_anell[a];
    for (uint32_t i = 0; i < n && e->vertexs; i++) GiraPuntTirafila(ct->rotacio, e->vertexs[i]);
}

namespace {

// A feature the rows have passed: counted as drawn when it wrote cells, and its geometry released when the
// row step loaded it (the layer's files are known) and it is not to be kept.
void AllunyaEntitatTirafila(CONTEXT_TIRAFILA *ct, ENTITAT_TIRAFILA *e)
{
    if (!ct->nom_base || !e->vertexs || (ct->flags & TIRAFILA_MANTE_GEOMETRIA)) return;
    if (e->n_celles > 0) ct->n_dibuixades++;
    AlliberaGeometriaEntitatTirafila(e);
}

// The geometry of a feature the band meets, loaded from the layer's files when the driver built the table.
int CarregaSiCalTirafila(CONTEXT_TIRAFILA *ct, ENTITAT_TIRAFILA *e)
{
    if (e->vertexs || !ct->nom_base || !ct->extensio || e->posicio == ENTITAT_RETIRADA_TIRAFILA) return 0;
    return CarregaGeometriaEntitatTirafila(ct, e);
}

// The active features of row `fila` of band [B, T]: those whose top the rows have reached and that they have
// not passed, in table order. Rows walked from the top down add and drop features as they go; a row above
// the last one starts again. 0, 1 out of memory.
int ActualitzaActivesTirafila(CONTEXT_TIRAFILA *ct, int32_t fila, double B, double T)
{
    if (!ct->ordre_sostre || ct->n_ordre_sostre != ct->n_entitats || fila <= ct->darrera_fila) {
        free(ct->ordre_sostre);
        free(ct->actives);
        ct->ordre_sostre = (uint32_t *)malloc(((size_t)ct->n_entitats + 1) * sizeof(uint32_t));
        ct->actives = (uint32_t *)malloc(((size_t)ct->n_entitats + 1) * sizeof(uint32_t));
        if (!ct->ordre_sostre || !ct->actives) return 1;
        for (uint32_t i = 0; i < ct->n_entitats; i++) ct->ordre_sostre[i] = i;
        const ENTITAT_TIRAFILA *e = ct->entitats;
        std::stable_sort(ct->ordre_sostre, ct->ordre_sostre + ct->n_entitats,
                         [e](uint32_t a, uint32_t b) { return e[a].env.MaxY > e[b].env.MaxY; });
        ct->n_ordre_sostre = ct->n_entitats;
        ct->seguent_sostre = 0;
        ct->n_actives = 0;
    }
    ct->darrera_fila = fila;
    // Those passed leave (wholly above this row, so above every later one), and the geometry the row step
    // loaded for them goes.
    uint32_t n = 0;
    for (uint32_t k = 0; k < ct->n_actives; k++) {
        ENTITAT_TIRAFILA &e = ct->entitats[ct->actives[k]];
        if (!(e.env.MinY > T + 0.00001) && e.posicio != ENTITAT_RETIRADA_TIRAFILA) ct->actives[n++] = ct->actives[k];
        else AllunyaEntitatTirafila(ct, &e);
    }
    const uint32_t abans = n;
    while (ct->seguent_sostre < ct->n_ordre_sostre) {
        const uint32_t i = ct->ordre_sostre[ct->seguent_sostre];
        const ENTITAT_TIRAFILA &e = ct->entitats[i];
        if (!(e.env.MaxY + 0.00001 > B)) break;
        ct->seguent_sostre++;
        if (!(e.env.MinY > T + 0.00001) && e.posicio != ENTITAT_RETIRADA_TIRAFILA) ct->actives[n++] = i;
    }
    if (n > abans) std::sort(ct->actives, ct->actives + n);
    ct->n_actives = n;
    return 0;
}

}  // namespace

namespace {

int ProcessaFilaInternaTirafila(CONTEXT_TIRAFILA *ct, int32_t fila);

}  // namespace

int ProcessaFilaTirafila(CONTEXT_TIRAFILA *ct, int32_t fila)
{
    int32_t centre = fila;
    const int32_t h = EsModeLecturaTirafila(ct->mode) && ct->finestra ? ct->semi_finestra : 0;
    if (h > 0) {
        // The row read enters the window; the rows beyond the raster are rows without data.
        AvancaFinestraTirafila(ct, fila < ct->doc->files ? ct->fila : nullptr);
        if (fila < h) return 0;
        centre = fila - h;
    }
    const int r = ProcessaFilaInternaTirafila(ct, centre);
    // No file stays open between rows.
    for (FILE *&f : ct->fluxos_fila) {
        if (f) fclose(f);
        f = nullptr;
    }
    // After the last row, the rows still above the window's middle.
    if (r == 0 && h > 0 && fila + 1 >= ct->doc->files && fila + 1 < ct->doc->files + h) return ProcessaFilaTirafila(ct, fila + 1);
    return r;
}

namespace {

int ProcessaFilaInternaTirafila(CONTEXT_TIRAFILA *ct, int32_t fila)
{
    ct->n_talls_valor = 0;
    const DOC_RASTER *d = ct->doc;
    const double c = d->AmpladaCella;
    const double B = d->MinY + (d->files - fila - 1) * c, T = d->MinY + (d->files - fila) * c;
    const bool punts = ct->tipus_capa == 3 || ct->tipus_capa == 6;
    const bool ordenats = punts && (ct->flags & TIRAFILA_PUNTS_ORDENATS);
    auto Troba = [&](const ENTITAT_TIRAFILA &e) {
        return e.posicio != ENTITAT_RETIRADA_TIRAFILA && e.env.MinX < d->MaxX + 0.00001 && e.env.MaxX + 0.00001 > d->MinX &&
               e.env.MinY < T + 0.00001 && e.env.MaxY + 0.00001 > B;
    };
    if (!ordenats && ct->mode != MODE_TIRAFILA_VALOR_PUNTS && ct->mode != MODE_TIRAFILA_GIRADA) {
        // Only the features whose envelope spans the row are walked: the cost of a row follows its features.
        if (ActualitzaActivesTirafila(ct, fila, B, T)) {
            MostraMissatgeErrorId(kSenseMemoriaBytesTirafila, (unsigned long long)ct->n_entitats * 2 * sizeof(uint32_t));
            return 1;
        }
        bool algun = false;
        for (uint32_t k = 0; k < ct->n_actives; k++) {
            ENTITAT_TIRAFILA &e = ct->entitats[ct->actives[k]];
            if (!Troba(e)) continue;
            if (CarregaSiCalTirafila(ct, &e)) return 1;
            algun = algun || e.posicio != ENTITAT_RETIRADA_TIRAFILA;
        }
        return algun ? ct->FuncioFila(ct, fila) : 0;
    }
    bool algun = false;
    uint32_t i = punts && ct->primera_entitat > 0 ? (uint32_t)ct->primera_entitat : 0;
    const uint32_t inici = i;
    int32_t seguent = (int32_t)i;
    for (; i < ct->n_entitats; i++) {
        const ENTITAT_TIRAFILA &e = ct->entitats[i];
        if (e.posicio == ENTITAT_RETIRADA_TIRAFILA) continue;
        // Sorted points (from the top down): those at the head of the table wholly above this row's bottom edge
        // meet no later row.
        if (ordenats && (int32_t)i == seguent && e.env.MinY >= B + 0.00001) seguent = (int32_t)i + 1;
        if (Troba(e)) {
            if (CarregaSiCalTirafila(ct, &ct->entitats[i])) return 1;
            algun = true;
            if (!ordenats && !ct->nom_base) break;
        } else if (ordenats && e.env.MaxY + 0.00001 <= B) {
            break;
        }
    }
    const int r = algun ? ct->FuncioFila(ct, fila) : 0;
    // The workers of this row start where the last row left off; the next row past these points, whose
    // geometry goes.
    if (ordenats) {
        for (uint32_t k = inici; k < (uint32_t)seguent && k < ct->n_entitats; k++) AllunyaEntitatTirafila(ct, &ct->entitats[k]);
        ct->primera_entitat = seguent;
    }
    return r;
}

}  // namespace

int CreaAcumuladorZonalTirafila(CONTEXT_TIRAFILA *ct, ENTITAT_TIRAFILA *e)
{
    free(e->acumulador);
    e->acumulador = nullptr;
    e->n_celles = 0;
    e->capacitat_acumulador = 0;
    // The cells of the grid that the feature's envelope reaches, counted from the grid's own corner (a
    // bound that holds for any placement of the grid): no feature takes more values, nor more distinct ones.
    const DOC_RASTER *d = ct->doc;
    const double c = d->AmpladaCella;
    auto Celles = [c](double minim, double maxim, double origen, int32_t n) {
        const double a = std::max(std::floor((minim - origen) / c), 0.0);
        const double b = std::min(std::floor((maxim - origen) / c), (double)n - 1);
        return b >= a ? b - a + 1 : 0.0;
    };
    const double n_celles = Celles(e->env.MinX, e->env.MaxX, d->MinX, d->columnes) *
                            Celles(e->env.MinY, e->env.MaxY, d->MinY, d->files) + 4;
    if (!(n_celles < 1e9)) {
        MostraMissatgeErrorId(kSenseMemoriaBytesTirafila, (unsigned long long)(n_celles * sizeof(double)));
        return 1;
    }
    size_t bytes, entrades = (size_t)n_celles;
    if (ct->AcumulaCategoria) {
        const int t = d->CodiTipus;
        // One entry more than the type has values: a table holding every value still takes their cells.
        entrades = std::min<size_t>(entrades, t == 0 || t == 10 ? 3 : t == 1 || t == -1 ? 257 : 65537);
        bytes = entrades * sizeof(CATEGORIA_ZONAL);
    } else {
        bytes = entrades * sizeof(double);
    }
    e->acumulador = calloc(1, bytes);
    if (!e->acumulador) {
        MostraMissatgeErrorId(kSenseMemoriaBytesTirafila, (unsigned long long)bytes);
        return 1;
    }
    e->capacitat_acumulador = (uint32_t)std::min<size_t>(entrades, UINT32_MAX);
    return 0;
}

int FinalitzaTirafila(CONTEXT_TIRAFILA *ct)
{
    for (FILE *&f : ct->fluxos_fila) {
        if (f) fclose(f);
        f = nullptr;
    }
    free(ct->talls);
    ct->talls = nullptr;
    ct->capacitat_talls = ct->n_talls = ct->n_talls_esquerra = 0;
    free(ct->talls_valor);
    ct->talls_valor = nullptr;
    ct->capacitat_talls_valor = ct->n_talls_valor = 0;
    free(ct->ordre_sostre);
    free(ct->actives);
    ct->ordre_sostre = ct->actives = nullptr;
    ct->n_ordre_sostre = ct->seguent_sostre = ct->n_actives = 0;
    // The geometry the row step loaded, the accumulators of the zonal modes, and the layer's records.
    if (ct->nom_base) {
        for (uint32_t i = 0; ct->entitats && i < ct->n_entitats; i++) {
            ENTITAT_TIRAFILA &e = ct->entitats[i];
            if (e.posicio == ENTITAT_RETIRADA_TIRAFILA || !e.vertexs) continue;
            if (e.n_celles > 0) ct->n_dibuixades++;
            AlliberaGeometriaEntitatTirafila(&e);
        }
    }
    AlliberaEstructuraTopologica(&ct->topologia);
    free(ct->z_punts);
    ct->z_punts = nullptr;
    if (ct->finestra) {
        free(ct->finestra);
        ct->finestra = nullptr;
    }
    return 0;
}

void AlliberaGeometriaEntitatTirafila(ENTITAT_TIRAFILA *e)
{
    free(e->vertexs);
    free(e->z);
    free(e->n_vertexs_anell);
    e->vertexs = nullptr;
    e->z = nullptr;
    e->n_vertexs_anell = nullptr;
    e->n_anells = 0;
}

void AlliberaEntitatsTirafila(CONTEXT_TIRAFILA *ct)
{
    for (uint32_t i = 0; i < ct->n_entitats; i++) {
        AlliberaGeometriaEntitatTirafila(&ct->entitats[i]);
        free(ct->entitats[i].acumulador);
    }
    free(ct->entitats);
    ct->entitats = nullptr;
    ct->n_entitats = 0;
}

void AlliberaContextTirafila(CONTEXT_TIRAFILA *ct)
{
    FinalitzaTirafila(ct);
    AlliberaEntitatsTirafila(ct);
    AlliberaDocRaster(ct->doc);
    ct->doc = nullptr;
    free(ct->nom_base);
    ct->nom_base = nullptr;
    AlliberaDocVector(ct->doc_vector);
    ct->doc_vector = nullptr;
    free(ct->nom_sortida);
    ct->nom_sortida = nullptr;
    free(ct->nom_arcs);
    ct->nom_arcs = nullptr;
}
