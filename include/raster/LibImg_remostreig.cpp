// Resampling a raster file of rows into a target grid: the source sampled through a kernel at the centre of
// every target cell, with a linear map between the two extents or a reference-system transformation, and
// the output written row by row from the top.
//
// Memory: without a transformation the target rows meet the source rows in order, so only a band of five
// source rows (the 4 x 4 block of the bicubic kernels and one row of slack) is held, moved down as the
// target rows advance; with a transformation, or for the median (whose blocks are aligned on the whole
// raster), the whole source is loaded.
#include "raster/LibImg_remostreig.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "general/copiafit.h"
#include "general/datfitx.h"
#include "general/fitxer.h"
#include "general/formtext.h"
#include "general/missatge.h"
#include "general/substfitx.h"
#include "metadata/bandesmd.h"
#include "metadata/catgoria.h"
#include "metadata/metadades.h"
#include "raster/LibImg.h"
#include "refsys/transf_sr.h"
#include "rel/BDGneric.h"
#include "rel/tipusdada.h"

#include "jpeg/gif_qx.h"
#include "jpeg/jpeg_qx.h"
#include "jpeg/png_qx.h"

namespace {

const unsigned kNoObreLibImgRemostreig = 3;
const unsigned kErrorLecturaFitxer = 19;
const unsigned kErrorEscripturaLibImgRemostreig = 40;
const unsigned kMateixFitxerLibImgRemostreig = 88;
const unsigned kMetodeDesconegut = 201;
const unsigned kMemoriaBytes = 256;
const unsigned kSenseMemoriaLibImgRemostreig = 264;
const unsigned kRasterMassaGran = 270;
const unsigned kNoImplementatLibImgRemostreig = 508;
const double kIndefinitLibImgRemostreig = 2.9e301;

// Rows of source values held by the bounded path.
const int32_t kFilesFinestra = 5;

thread_local US_FONT_REMOSTREIG g_us = {};

// The raster is too large for the memory, with the advice to trim it; the file named first when given.
void MostraRasterMassaGran(const char *nom)
{
    std::string text;
    for (unsigned id = kRasterMassaGran; id <= kRasterMassaGran + 3; id++) {
        if (!text.empty()) text += "\n";
        text += FormataMissatge(id);
    }
    std::vector<char> partit(text.size() * 2 + 16);
    std::vector<char> copia(text.begin(), text.end());
    copia.push_back(0);
    TallaTextEnLinies(copia.data(), 512, partit.data(), partit.size(), 0);
    MostraMissatgeError(nom ? (std::string(nom) + "\n" + partit.data()).c_str() : partit.data());
}

bool EsPla(uint8_t tipus)
{
    return tipus == 1 || tipus == 2 || tipus == 3 || tipus == 4 || tipus == 5 || tipus == 8;
}

bool EsCompactatLibImgRemostreig(uint8_t tipus)
{
    return tipus == 248 || tipus >= 251;
}

bool Definit(double v)
{
    return std::fabs(v - kIndefinitLibImgRemostreig) > 25 * 2.220446049250313e-16 * kIndefinitLibImgRemostreig;
}

// The extension of a file name, lower case, at most 8 characters.
std::string ExtensioLibImgRemostreig(const char *nom)
{
    const char *p = strrchr(nom, '.');
    const char *s1 = strrchr(nom, '/'), *s2 = strrchr(nom, '\\');
    if (!p || (s1 && s1 > p) || (s2 && s2 > p)) return std::string();
    std::string e;
    for (const char *q = p + 1; *q && e.size() < 8; q++) e.push_back((char)tolower((unsigned char)*q));
    return e;
}

// The output is written beside its name and put in place only once whole: a failure leaves the file that
// was there as it was.
struct Fitxers {
    explicit Fitxers(bool missatges)
        : sortida(missatges ? kNoObreLibImgRemostreig : 0, missatges ? kErrorEscripturaLibImgRemostreig : 0)
    {
    }
    FILE *font = nullptr;
    FitxerAlCostat sortida;
    ~Fitxers()
    {
        if (font) fclose(font);
    }
};

// The band of source rows [primera, primera + n) held contiguously, read in order from the file.
class Finestra {
  public:
    Finestra(FILE *f, int32_t columnes, int32_t files, int32_t bytes_fila, uint8_t tipus, uint8_t bytes_valor)
        : f_(f), columnes_(columnes), files_(files), bytes_fila_(bytes_fila), tipus_(tipus), bytes_valor_(bytes_valor),
          mida_fila_((size_t)columnes * bytes_valor)
    {
    }
    bool Reserva()
    {
        try {
            dades_.resize(mida_fila_ * kFilesFinestra);
        } catch (...) {
            return false;
        }
        g_us.bytes_maxims = dades_.size();
        return true;
    }
    // Makes rows [de, a] present (a - de < kFilesFinestra); false after a message on a read failure.
    bool Cobreix(int32_t de, int32_t a)
    {
        if (n_ > 0 && de >= primera_ && a < primera_ + n_) return true;
        if (n_ > 0 && de >= primera_ && de < primera_ + n_) {
            const int32_t treu = de - primera_;
            memmove(dades_.data(), dades_.data() + (size_t)treu * mida_fila_, (size_t)(n_ - treu) * mida_fila_);
            primera_ = de;
            n_ -= treu;
        } else {
            primera_ = de;
            n_ = 0;
        }
        while (primera_ + n_ <= a) {
            if (!LlegeixFila(primera_ + n_, dades_.data() + (size_t)n_ * mida_fila_)) return false;
            n_++;
        }
        return true;
    }
    const void *Dades() const { return dades_.data(); }
    int32_t Primera() const { return primera_; }
    int32_t Files() const { return n_; }

  private:
    bool LlegeixFila(int32_t fila, unsigned char *desti)
    {
        if (fila != seguent_) {
            if (EsPla(tipus_)) {
                if (SituaFilaIMG(0, f_, nullptr, columnes_, files_, (int8_t)tipus_, (uint32_t)bytes_fila_,
                                 bytes_valor_, fila, nullptr)) {
                    MostraMissatgeErrorId(kErrorLecturaFitxer);
                    return false;
                }
            } else {
                // Packed rows are reached by decoding the ones before: the rows only go down.
                std::vector<unsigned char> salta(mida_fila_);
                while (seguent_ < fila) {
                    if (LlegeixFilaIMG(f_, salta.data(), columnes_, (int8_t)tipus_, 0, bytes_valor_, 0)) {
                        MostraMissatgeErrorId(kErrorLecturaFitxer);
                        return false;
                    }
                    g_us.files_llegides++;
                    seguent_++;
                }
            }
        }
        if (LlegeixFilaIMG(f_, desti, columnes_, (int8_t)tipus_, 0, bytes_valor_, 0)) {
            MostraMissatgeErrorId(kErrorLecturaFitxer);
            return false;
        }
        g_us.files_llegides++;
        seguent_ = fila + 1;
        return true;
    }

    FILE *f_;
    int32_t columnes_, files_, bytes_fila_;
    uint8_t tipus_, bytes_valor_;
    size_t mida_fila_;
    std::vector<unsigned char> dades_;
    int32_t primera_ = 0, n_ = 0, seguent_ = 0;
};

} // namespace

void DonaUsFontRemostreig(US_FONT_REMOSTREIG *us)
{
    *us = g_us;
}

int ConverteixDoubleATipusRaster(uint8_t tipus, void *b, double v)
{
    switch (tipus) {
    case 1: case 255: {
        uint8_t x = (uint8_t)(int64_t)std::trunc(v);
        memcpy(b, &x, 1);
        return 0;
    }
    case 2: case 254: case 5: case 251: {
        uint16_t x = (uint16_t)(int64_t)std::trunc(v);
        memcpy(b, &x, 2);
        return 0;
    }
    case 3: case 253: {
        uint32_t x = (uint32_t)(int64_t)std::trunc(v);
        memcpy(b, &x, 4);
        return 0;
    }
    case 4: case 252: {
        float x = (float)v;
        memcpy(b, &x, 4);
        return 0;
    }
    case 8: case 248: memcpy(b, &v, 8); return 0;
    default: return 1;
    }
}

void *CarregaRasterAMemoria(int32_t files, int32_t columnes, int32_t bytes_fila, uint8_t tipus, uint8_t bytes_valor,
                            FILE *f, int32_t fila0, int32_t fila1, int32_t col0, int32_t col1)
{
    const bool finestra = fila0 != -1 && fila1 != -1 && col0 != -1 && col1 != -1;
    if (finestra && (fila0 < 0 || fila1 < fila0 || fila1 >= files || col0 < 0 || col1 < col0 || col1 >= columnes)) {
        MostraMissatgeErrorId(kErrorLecturaFitxer);
        return nullptr;
    }
    const uint64_t nf = finestra ? (uint64_t)(fila1 - fila0 + 1) : (uint64_t)(files > 0 ? files : 0);
    const uint64_t nc = finestra ? (uint64_t)(col1 - col0 + 1) : (uint64_t)(columnes > 0 ? columnes : 0);
    if (nf * nc * bytes_valor >= ((uint64_t)1 << 32)) {
        MostraRasterMassaGran(nullptr);
        return nullptr;
    }
    uint64_t mida;
    if ((tipus >= 1 && tipus <= 5) || tipus == 8 || EsCompactatLibImgRemostreig(tipus)) mida = nf * nc * bytes_valor;
    else if (tipus == 0) mida = (uint64_t)(bytes_fila > 0 ? bytes_fila : 0) * nf;
    else {
        MostraMissatgeErrorId(kNoImplementatLibImgRemostreig);
        return nullptr;
    }
    unsigned char *bloc = (unsigned char *)malloc(mida ? (size_t)mida : 1);
    if (!bloc) {
        MostraMissatgeErrorId(kMemoriaBytes, (unsigned long long)mida);
        return nullptr;
    }
    auto falla = [&]() -> void * {
        MostraMissatgeErrorId(kErrorLecturaFitxer);
        free(bloc);
        return nullptr;
    };
    if (finestra && tipus != 0) {
        if (SituaFilaIMG(0, f, nullptr, columnes, files, (int8_t)tipus, (uint32_t)bytes_fila, bytes_valor, fila0,
                         nullptr))
            return falla();
        std::vector<unsigned char> fila;
        try {
            fila.resize((size_t)bytes_valor * (size_t)columnes);
        } catch (...) {
            free(bloc);
            MostraMissatgeErrorId(kSenseMemoriaLibImgRemostreig);
            return nullptr;
        }
        for (uint64_t r = 0; r < nf; r++) {
            if (LlegeixFilaIMG(f, fila.data(), columnes, (int8_t)tipus, 0, bytes_valor, 0)) return falla();
            g_us.files_llegides++;
            memcpy(bloc + r * nc * bytes_valor, fila.data() + (size_t)col0 * bytes_valor, (size_t)(nc * bytes_valor));
        }
        return bloc;
    }
    if (finestra) {
        // Bit rows keep their whole width: the window's rows, one every bytes per row.
        if (SituaFilaIMG(0, f, nullptr, columnes, files, (int8_t)tipus, (uint32_t)bytes_fila, bytes_valor, fila0,
                         nullptr))
            return falla();
        for (uint64_t r = 0; r < nf; r++) {
            if (LlegeixFilaIMG(f, bloc + r * (uint64_t)bytes_fila, columnes, (int8_t)tipus, (uint32_t)bytes_fila,
                               bytes_valor, 0))
                return falla();
            g_us.files_llegides++;
        }
        return bloc;
    }
    if (fseek(f, 0, SEEK_SET)) return falla();
    if (EsPla(tipus)) {
        if (mida && fread(bloc, 1, (size_t)mida, f) != (size_t)mida) return falla();
        g_us.files_llegides += nf;
        return bloc;
    }
    const size_t pas = tipus == 0 ? (size_t)bytes_fila : (size_t)nc * bytes_valor;
    for (uint64_t r = 0; r < nf; r++) {
        if (LlegeixFilaIMG(f, bloc + r * pas, columnes, (int8_t)tipus, tipus == 0 ? (uint32_t)bytes_fila : 0,
                           bytes_valor, 0))
            return falla();
        g_us.files_llegides++;
    }
    return bloc;
}

namespace {

// Where the target cells fall in the source grid: through the linear map between the two extents, or
// through the transformation (with its node table when k >= 2).
class Posicions {
  public:
    Posicions(const MALLA_RASTER *loc, const TRANSFORMACIO_COORD *t, uint32_t k, double ax, double bx, double ay,
              double by, double dMinX, double dMaxY, double dcx, double dcy, int32_t dcol, int32_t dfil)
        : loc_(loc), t_(t), k_(k), ax_(ax), bx_(bx), ay_(ay), by_(by), dMinX_(dMinX), dMaxY_(dMaxY), dcx_(dcx),
          dcy_(dcy), dcol_(dcol), dfil_(dfil)
    {
    }
    // Builds the node table; false when it cannot be had.
    bool Prepara()
    {
        if (!t_ || k_ < 2) return true;
        ncn_ = (2 * k_ + (uint32_t)dcol_ - 2) / k_;
        nfn_ = (2 * k_ + (uint32_t)dfil_ - 2) / k_ + 1;
        try {
            nodes_.resize((size_t)ncn_ * nfn_);
        } catch (...) {
            return false;
        }
        for (uint32_t i = 0; i < nfn_; i++)
            for (uint32_t j = 0; j < ncn_; j++) {
                PUNT_3D &p = nodes_[(size_t)i * ncn_ + j];
                p = {dMinX_ + (j * (double)k_ + 0.5) * dcx_, dMaxY_ - (i * (double)k_ + 0.5) * dcy_, 0};
                if (TransformaPunt(t_, nullptr, &p, 0)) p = {kIndefinitLibImgRemostreig, kIndefinitLibImgRemostreig, 0};
            }
        return true;
    }
    // The source (column, row) of every cell of target row r into cf (2 per cell) and whether it falls
    // inside into ok; *sr the row's source row without a transformation (NaN when the row is outside).
    void Fila(int32_t r, double *cf, uint8_t *ok, double *sr)
    {
        const double y = dMaxY_ - (r + 0.5) * dcy_;
        *sr = std::nan("");
        if (!t_) {
            const double s = loc_->files - (ay_ + by_ * y - loc_->MinY) / loc_->cela_y;
            const bool fila_dins = s >= 0 && s < loc_->files;
            if (fila_dins) *sr = s;
            for (int32_t c = 0; c < dcol_; c++) {
                const double x = dMinX_ + (c + 0.5) * dcx_;
                cf[2 * c] = (ax_ + bx_ * x - loc_->MinX) / loc_->cela_x;
                cf[2 * c + 1] = s;
                ok[c] = fila_dins && cf[2 * c] >= 0 && cf[2 * c] < loc_->columnes;
            }
            return;
        }
        const uint32_t k = k_ >= 2 ? k_ : 1;
        const uint32_t I = (uint32_t)r / k, ir = (uint32_t)r % k;
        double punt[2] = {0, 0}, pas[2] = {kIndefinitLibImgRemostreig, kIndefinitLibImgRemostreig};
        bool anterior = false;
        for (int32_t c = 0; c < dcol_; c++) {
            const double x = dMinX_ + (c + 0.5) * dcx_;
            bool fet;
            if (nodes_.empty()) {
                fet = Exacte(x, y, punt);
            } else {
                const uint32_t J = (uint32_t)c / k, jc = (uint32_t)c % k;
                if (J >= ncn_ - 1 || I >= nfn_ - 1) {
                    fet = Exacte(x, y, punt);
                } else if (jc == 0) {
                    const PUNT_3D &n00 = Node(I, J), &n01 = Node(I, J + 1), &n10 = Node(I + 1, J),
                                  &n11 = Node(I + 1, J + 1);
                    if (Definit(n00.x) && Definit(n01.x) && Definit(n10.x) && Definit(n11.x)) {
                        const double L[2] = {((k - ir) * n00.x + ir * n10.x) / k, ((k - ir) * n00.y + ir * n10.y) / k};
                        const double R[2] = {((k - ir) * n01.x + ir * n11.x) / k, ((k - ir) * n01.y + ir * n11.y) / k};
                        punt[0] = L[0];
                        punt[1] = L[1];
                        pas[0] = (R[0] - L[0]) / k;
                        pas[1] = (R[1] - L[1]) / k;
                        fet = true;
                    } else {
                        pas[0] = pas[1] = kIndefinitLibImgRemostreig;
                        fet = Exacte(x, y, punt);
                    }
                } else if (Definit(pas[0]) && anterior) {
                    punt[0] += pas[0];
                    punt[1] += pas[1];
                    fet = true;
                } else {
                    fet = Exacte(x, y, punt);
                }
            }
            anterior = fet;
            ok[c] = fet && CoordenadaAColumnaFila(cf + 2 * c, punt, loc_) == 0;
        }
    }

  private:
    const PUNT_3D &Node(uint32_t i, uint32_t j) const { return nodes_[(size_t)i * ncn_ + j]; }
    bool Exacte(double x, double y, double *s) const
    {
        PUNT_3D p = {x, y, 0};
        if (TransformaPunt(t_, nullptr, &p, 0)) return false;
        s[0] = p.x;
        s[1] = p.y;
        return true;
    }

    const MALLA_RASTER *loc_;
    const TRANSFORMACIO_COORD *t_;
    uint32_t k_;
    double ax_, bx_, ay_, by_, dMinX_, dMaxY_, dcx_, dcy_;
    int32_t dcol_, dfil_;
    uint32_t ncn_ = 0, nfn_ = 0;
    std::vector<PUNT_3D> nodes_;
};

enum class Classe { Raster, JPEG, GIF, PNG };

// The bytes of planes a picture source may take: its pixels are held whole.
const uint64_t kPressupostImatgeRemostreig = (uint64_t)1 << 30;
// Deflate never expands more than 1032 times: a PNG of fewer bytes than its rows (one filter byte and at
// least a bit a pixel) over that cannot hold them.
const uint64_t kExpansioMaximaDeflate = 1032;

// A result as a byte of a picture plane: no value, or a value past 255, is the plane's fill; a negative one
// (the bilinear kernels extrapolate at the edges) is 0 rather than wrapped round.
uint8_t ValorPla(double v, uint8_t farciment)
{
    if (v == NODATA_INTERN_IMG || !(v <= 255)) return farciment;
    if (std::fabs(v - NODATA_INTERN_IMG) <= 25 * 2.220446049250313e-16 * std::fabs(NODATA_INTERN_IMG)) return farciment;
    return v < 0 ? 0 : (uint8_t)v;
}

// A picture resampled plane by plane, the whole source held as planes of bytes. 0 done, 1 failure.
int32_t RemostrejaImatge(Classe classe, Fitxers &fx, const char *nom_font, const char *nom_sortida, int32_t fcol,
                         int32_t ffil, MALLA_RASTER &malla, FUNCIO_REMOSTREIG nucli, Posicions &pos, int32_t dcol,
                         int32_t dfil, uint16_t qualitat, uint8_t opcions)
{
    const unsigned kErrorLecturaNom = 20;
    const bool missatges = (opcions & 2) != 0;
    const size_t mida_pla = (size_t)fcol * (size_t)ffil;
    std::vector<std::vector<uint8_t>> plans;
    std::vector<uint8_t> farciment;
    auto reserva = [&](int n) {
        try {
            plans.assign((size_t)n, std::vector<uint8_t>(mida_pla));
            g_us.bytes_maxims = (uint64_t)mida_pla * (uint64_t)n;
            return true;
        } catch (...) {
            if (missatges) MostraMissatgeErrorId(kMemoriaBytes, (unsigned long long)mida_pla * (unsigned long long)n);
            return false;
        }
    };
    auto error_lectura = [&]() {
        if (missatges) MostraMissatgeErrorId(kErrorLecturaNom, nom_font);
        return 1;
    };
    // The size the caller read from the picture's header bounds nothing yet: it must fit the budget (with a
    // JPEG's three planes, which its own decoder may need again) before a reader or a plane is made for it,
    // and a PNG's file must be able to hold that many rows.
    const uint64_t plans_maxims = classe == Classe::GIF ? 1 : classe == Classe::JPEG ? 3 : 4;
    if (fcol <= 0 || ffil <= 0) return error_lectura();
    if ((uint64_t)mida_pla > kPressupostImatgeRemostreig / plans_maxims) {
        if (missatges) MostraRasterMassaGran(nom_font);
        return 1;
    }
    if (classe == Classe::PNG) {
        const uint64_t files = (uint64_t)ffil * (1 + ((uint64_t)fcol + 7) / 8);
        const int64_t mida = DonaMidaFitxerObert(fx.font);
        if (mida < 0 || (uint64_t)mida < files / kExpansioMaximaDeflate) return error_lectura();
    }
    LECTOR_GIF *lg = nullptr;
    ESCRIPTOR_GIF *eg = nullptr;
    LECTOR_JPEG *lj = nullptr;
    ESCRIPTOR_JPEG *ej = nullptr;
    LECTOR_PNG *lp = nullptr;
    ESCRIPTOR_PNG *ep = nullptr;
    struct Tanca {
        LECTOR_GIF *&lg;
        ESCRIPTOR_GIF *&eg;
        LECTOR_JPEG *&lj;
        ESCRIPTOR_JPEG *&ej;
        LECTOR_PNG *&lp;
        ESCRIPTOR_PNG *&ep;
        Fitxers &fx;
        ~Tanca()
        {
            if (lg) TancaLecturaGIF(lg);
            if (eg) TancaEscripturaGIF(eg);
            if (lj) TancaLecturaJPEG(lj);
            if (ej) TancaEscripturaJPEG(ej);
            // The PNG records close their streams when given up.
            if (lp) {
                TancaLecturaPNG(lp);
                fx.font = nullptr;
            }
            if (ep) {
                AnullaEscripturaPNG(ep);
                fx.sortida.f = nullptr;
            }
        }
    } tanca{lg, eg, lj, ej, lp, ep, fx};

    if (classe == Classe::GIF) {
        lg = ObreLecturaGIF(fx.font, nom_font);
        if (!lg) return 1;
        if (!lg->mapa_colors || lg->nombre_colors <= 0) return error_lectura();
        if (!reserva(1)) return 1;
        const uint8_t fons = lg->transparencia ? lg->index_transparent : (uint8_t)(lg->nombre_colors - 1);
        farciment.push_back(fons);
        if ((int32_t)lg->cinfo.image_width != fcol || (int32_t)lg->cinfo.image_height != ffil) return error_lectura();
        for (int32_t r = 0; r < ffil; r++) {
            uint8_t *fila = plans[0].data() + (size_t)r * fcol;
            if (LlegeixFilaGIF(lg, &fila)) return error_lectura();
        }
        eg = ObreEscripturaGIF(fx.sortida.f, nom_sortida, lg->mapa_colors[0], lg->mapa_colors[1], lg->mapa_colors[2],
                               lg->nombre_colors, lg->transparencia, lg->index_transparent, dcol, dfil);
        if (!eg) return 1;
    } else if (classe == Classe::JPEG) {
        lj = ObreLecturaJPEG(fx.font, nom_font);
        if (!lj) return 1;
        const int32_t bandes = DonaComponentsLectorJPEG(lj);
        if ((bandes != 1 && bandes != 3) || DonaAmpladaLectorJPEG(lj) != fcol || DonaNFilesLectorJPEG(lj) != ffil)
            return error_lectura();
        if (!reserva(bandes)) return 1;
        farciment.assign((size_t)bandes, 255);
        for (int32_t r = 0; r < ffil; r++) {
            unsigned char *files[3];
            for (int b = 0; b < bandes; b++) files[b] = plans[(size_t)b].data() + (size_t)r * fcol;
            if (LlegeixFilaJPEG(lj, files, -1)) return error_lectura();
        }
        ej = ObreEscripturaJPEG(fx.sortida.f, nom_sortida, bandes, qualitat, dcol, dfil, 0, nullptr);
        if (!ej) return 1;
    } else {
        lp = ObreLecturaPNG(fx.font, nom_font);
        if (!lp) return 1;
        if (IniciaLecturaPNG(lp)) return 1;
        if (DonaAmpladaPNG(lp) != (uint32_t)fcol || DonaAlcadaPNG(lp) != (uint32_t)ffil) return error_lectura();
        if (!reserva(4)) return 1;
        farciment = {255, 255, 255, 0};
        std::vector<unsigned char> rgba((size_t)fcol * 4);
        for (int32_t r = 0; r < ffil; r++) {
            if (LlegeixFilaPNG(lp, rgba.data())) return 1;
            for (int32_t c = 0; c < fcol; c++)
                for (int b = 0; b < 4; b++) plans[(size_t)b][(size_t)r * fcol + c] = rgba[(size_t)c * 4 + b];
        }
        ep = ObreEscripturaPNG(fx.sortida.f, nom_sortida);
        if (!ep || EscriuCapcaleraPNG(ep, (uint32_t)dcol, (uint32_t)dfil)) return 1;
    }

    // The GIF's fill index is its NODATA pointer; pictures have no NODATA flag.
    malla.nodata = classe == Classe::GIF ? &farciment[0] : nullptr;
    const size_t nplans = plans.size();
    std::vector<std::vector<uint8_t>> sortida(nplans, std::vector<uint8_t>((size_t)dcol));
    std::vector<double> cf((size_t)dcol * 2);
    std::vector<uint8_t> ok((size_t)dcol);
    std::vector<unsigned char> rgba(classe == Classe::PNG ? (size_t)dcol * 4 : 0);
    for (int32_t r = 0; r < dfil; r++) {
        double sr;
        pos.Fila(r, cf.data(), ok.data(), &sr);
        for (size_t b = 0; b < nplans; b++) {
            malla.dades = plans[b].data();
            for (int32_t c = 0; c < dcol; c++)
                sortida[b][(size_t)c] = ok[(size_t)c] ? ValorPla(nucli(&cf[2 * (size_t)c], &malla), farciment[b])
                                                      : farciment[b];
        }
        malla.dades = plans[0].data();
        if (classe == Classe::GIF && (opcions & 1))
            for (int32_t c = 0; c < dcol; c++)
                if ((c + r) % 2) sortida[0][(size_t)c] = farciment[0];
        unsigned char *files[4];
        for (size_t b = 0; b < nplans; b++) files[b] = sortida[b].data();
        int falla;
        if (classe == Classe::GIF) falla = EscriuFilaGIF(eg, files);
        else if (classe == Classe::JPEG) falla = EscriuFilaJPEG(ej, files);
        else {
            for (int32_t c = 0; c < dcol; c++)
                for (int b = 0; b < 4; b++) rgba[(size_t)c * 4 + b] = sortida[(size_t)b][(size_t)c];
            falla = EscriuFilaPNG(ep, rgba.data());
        }
        if (falla) {
            if (missatges && classe != Classe::PNG) MostraMissatgeErrorId(kErrorEscripturaLibImgRemostreig, nom_sortida);
            return 1;
        }
    }
    int r = 0;
    if (classe == Classe::GIF) r = TancaEscripturaGIF(eg), eg = nullptr;
    else if (classe == Classe::JPEG) r = TancaEscripturaJPEG(ej), ej = nullptr;
    else {
        r = TancaEscripturaPNG(ep);
        ep = nullptr;
        AlliberaLecturaPNG(lp);
        lp = nullptr;
    }
    return r ? 1 : fx.sortida.Desa();
}

} // namespace

int32_t RemostrejaRaster(const char *nom_font, double fMinX, double fMaxX, double fMinY, double fMaxY, double fcx,
                         double fcy, int32_t fcol, int32_t ffil, int32_t fbytes_fila, uint8_t ftipus,
                         uint8_t fbytes_valor, uint8_t fte_nodata, double fnodata, const char *nom_sortida,
                         double dMinX, double dMaxX, double dMinY, double dMaxY, double dcx, double dcy,
                         int32_t dcol, int32_t dfil, int32_t dbytes_fila, uint8_t dtipus, uint8_t *dte_nodata,
                         double *dnodata, const TRANSFORMACIO_COORD *transf, uint32_t pas_nodes, uint16_t qualitat,
                         int32_t metode, uint8_t opcions)
{
    const bool missatges = (opcions & 2) != 0;
    g_us = {};
    if (AjustaAmbitAMidaDeCela(&dMinX, &dMaxX, &dMinY, &dMaxY, dcx, dcy, &dcol, &dfil, 0)) return 1;

    double ax = 0, bx = 1, ay = 0, by = 1;
    if (!transf) {
        bx = (fMaxX - fMinX) / (dMaxX - dMinX);
        ax = fMaxX - bx * dMaxX;
        by = (fMaxY - fMinY) / (dMaxY - dMinY);
        ay = fMaxY - by * dMaxY;
    }

    const std::string ext = ExtensioLibImgRemostreig(nom_font);
    const Classe classe = ext == "jpg" || ext == "jpeg" ? Classe::JPEG
                          : ext == "gif"               ? Classe::GIF
                          : ext == "png"               ? Classe::PNG
                                                       : Classe::Raster;

    // An output that is the source itself (another spelling, a link) would replace what is being read.
    if (EsMateixFitxer(nom_font, nom_sortida, 0, nullptr) == 1) {
        if (missatges) MostraMissatgeErrorId(kMateixFitxerLibImgRemostreig, nom_font, nom_sortida);
        return 1;
    }
    Fitxers fx(missatges);
    fx.font = ObreFitxer(nom_font, "rb");
    if (!fx.font) {
        if (missatges) MostraMissatgeErrorId(kNoObreLibImgRemostreig, nom_font);
        return 1;
    }
    if (!fx.sortida.Obre(nom_sortida)) return 1;

    FUNCIO_REMOSTREIG nucli = nullptr;
    const bool te_nucli = TriaFuncioRemostreig(&nucli, classe == Classe::Raster ? ftipus : 1, metode, 0) == 0;

    // The median reads its block on the whole raster; a transformation may reach any source row.
    const bool per_bandes = classe == Classe::Raster && !transf && metode != REMOSTREIG_MEDIANA && by > 0 && te_nucli;
    void *tot = nullptr;
    Finestra finestra(fx.font, fcol, ffil, fbytes_fila, ftipus, fbytes_valor);
    if (classe == Classe::Raster) {
        if (per_bandes) {
            if (!finestra.Reserva()) {
                if (missatges)
                    MostraMissatgeErrorId(kMemoriaBytes, (unsigned long long)fcol * fbytes_valor * kFilesFinestra);
                return 1;
            }
        } else {
            tot = CarregaRasterAMemoria(ffil, fcol, fbytes_fila, ftipus, fbytes_valor, fx.font, -1, -1, -1, -1);
            if (!tot) return 1;
            g_us.bytes_maxims = (uint64_t)ffil * (uint64_t)fcol * fbytes_valor;
        }
    }
    struct Allibera {
        void *p;
        ~Allibera() { free(p); }
    } allibera_tot{tot};
    if (!te_nucli) {
        if (missatges) MostraMissatgeErrorId(kMetodeDesconegut);
        return 1;
    }

    unsigned char nodata_font[8] = {};
    const bool amb_nodata = classe == Classe::Raster && fte_nodata;
    if (amb_nodata) ConverteixDoubleATipusRaster(ftipus, nodata_font, fnodata);

    // One record locates points with the source's cell sizes; the kernel's own record carries the median's
    // block size in their place.
    MALLA_RASTER loc, malla;
    OmpleMallaRaster(&loc, tot, fcol, ffil, amb_nodata ? 1 : 0, amb_nodata ? nodata_font : nullptr, fcx, fcy, fMinX,
                     fMinY, metode, 0, -5.3e37f, 5.3e37f);
    malla = loc;
    std::vector<double> treball;
    if (metode == REMOSTREIG_MEDIANA) {
        // A block of source cells per target cell, from the ratio of the cell sizes.
        malla.cela_x = std::fabs(bx) * dcx / fcx;
        malla.cela_y = std::fabs(by) * dcy / fcy;
        if (!(malla.cela_x > 0) || !(malla.cela_y > 0) || malla.cela_x > fcol || malla.cela_y > ffil) {
            if (missatges) MostraMissatgeErrorId(kMetodeDesconegut);
            return 1;
        }
        try {
            treball.resize((size_t)(std::ceil(malla.cela_x) + 1) * (size_t)(std::ceil(malla.cela_y) + 1));
        } catch (...) {
            if (missatges) MostraMissatgeErrorId(kSenseMemoriaLibImgRemostreig);
            return 1;
        }
        malla.mediana_treball = treball.data();
    }

    Posicions pos(&loc, transf, pas_nodes, ax, bx, ay, by, dMinX, dMaxY, dcx, dcy, dcol, dfil);
    if (!pos.Prepara()) {
        if (missatges) MostraMissatgeErrorId(kSenseMemoriaLibImgRemostreig);
        return 1;
    }
    if (classe != Classe::Raster)
        return RemostrejaImatge(classe, fx, nom_font, nom_sortida, fcol, ffil, malla, nucli, pos, dcol, dfil, qualitat,
                                opcions);

    std::vector<double> fila, cf;
    std::vector<uint8_t> ok;
    try {
        fila.resize((size_t)dcol);
        cf.resize((size_t)dcol * 2);
        ok.resize((size_t)dcol);
    } catch (...) {
        if (missatges) MostraMissatgeErrorId(kSenseMemoriaLibImgRemostreig);
        return 1;
    }
    // Without a transformation every target column falls on one source column: the bicubic kernels of
    // integer cells then take whole rows.
    FilaBicubicaRemostreig bicubica;
    const bool per_files = !transf && bicubica.Prepara(nucli, &malla, dcol);
    for (int32_t r = 0; r < dfil; r++) {
        double sr;
        pos.Fila(r, cf.data(), ok.data(), &sr);
        for (auto &v : fila) v = NODATA_INTERN_IMG;
        double desplacament = 0;
        bool buida = false;
        if (per_bandes) {
            if (std::isnan(sr)) {
                buida = true;
            } else {
                // The band of source rows that every kernel may read around this row.
                const int32_t base = (int32_t)sr;
                const int32_t de = base - 2 < 0 ? 0 : base - 2;
                const int32_t a = base + 2 >= ffil ? ffil - 1 : base + 2;
                if (!finestra.Cobreix(de, a)) return 1;
                malla.dades = finestra.Dades();
                malla.files = finestra.Files();
                desplacament = finestra.Primera();
            }
        }
        if (!buida && per_files)
            bicubica.Calcula(&malla, cf.data(), ok.data(), desplacament, fila.data());
        else if (!buida)
            for (int32_t c = 0; c < dcol; c++) {
                if (!ok[(size_t)c]) continue;
                const double p[2] = {cf[2 * (size_t)c], cf[2 * (size_t)c + 1] - desplacament};
                fila[(size_t)c] = nucli(p, &malla);
            }
        // An unknown target type has shown its message; the row goes out with the cells not reached.
        AssignaNoDataFilaDeValor(dcol, dte_nodata, dnodata, (int8_t)dtipus, fila.data());
        if (EscriuFilaIMGDesDeDouble(fx.sortida.f, fila.data(), MODE_RLE_AMB_LITERALS, dcol, (int8_t)dtipus,
                                     (uint32_t)dbytes_fila))
            return 1;
    }
    return fx.sortida.Desa();
}

int32_t RemostrejaRasterDesDeDoc(const char *nom_font, const DOC_RASTER *f, const char *nom_sortida, DOC_RASTER *d,
                                 int32_t metode, uint8_t opcions)
{
    double nodata_font = 0, nodata_desti = 0;
    char *final = nullptr;
    const double vf = strtod(f->ValorIndicador, &final);
    if (final != f->ValorIndicador) nodata_font = vf;
    const double vd = strtod(d->ValorIndicador, &final);
    if (final != d->ValorIndicador) nodata_desti = vd;
    const int32_t r = RemostrejaRaster(
        nom_font, f->MinX, f->MaxX, f->MinY, f->MaxY, f->AmpladaCella, f->AmpladaCella, f->columnes, f->files,
        f->BytesFila, (uint8_t)f->CodiTipus, f->BytesValor, f->IndicadorNumeric, nodata_font, nom_sortida, d->MinX,
        d->MaxX, d->MinY, d->MaxY, d->AmpladaCella, d->AmpladaCella, d->columnes, d->files, d->BytesFila,
        (uint8_t)d->CodiTipus, &d->IndicadorNumeric, &nodata_desti, nullptr, 1, 75, metode, opcions);
    if (r == 0 && d->IndicadorNumeric) {
        // The value as the documentation writes it: whole for the integer types, 9 digits for the real ones.
        const int8_t t = d->CodiTipus < 0 ? (int8_t)-d->CodiTipus : d->CodiTipus;
        if (t == TIPUS_IMG_REAL || t == TIPUS_IMG_DOUBLE)
            snprintf(d->ValorIndicador, sizeof d->ValorIndicador, "%.9g", nodata_desti);
        else
            snprintf(d->ValorIndicador, sizeof d->ValorIndicador, "%lld", (long long)std::trunc(nodata_desti));
        d->IndicadorNumeric = 1;
    }
    return r;
}

int32_t RemostrejaRasterDesDeMetadades(const char *nom_font, const METADADES_CAPA *font, uint32_t i_font,
                                       const char *nom_sortida, METADADES_CAPA *desti, uint32_t i_desti,
                                       int32_t metode, uint8_t opcions)
{
    const DESCRIPCIO_BANDA *f = DonaBandaMD(font, i_font);
    DESCRIPCIO_BANDA *d = DonaBandaMD(desti, i_desti);
    if (!f || !d || !f->TipusDada || !d->TipusDada) {
        if (opcions & 2) MostraMissatgeErrorId(kMetodeDesconegut);
        return 1;
    }
    const uint16_t q = desti->VisioGeneral.AspectesTecnics.QualitatJPEG;
    const ENVOLUPANT &ef = f->DescEspacial.env, &ed = d->DescEspacial.env;
    return RemostrejaRaster(nom_font, ef.MinX, ef.MaxX, ef.MinY, ef.MaxY, f->AmpladaCella, f->AlcadaCella, f->columnes,
                            f->files, (int32_t)f->BytesPerFila, (uint8_t)f->TipusDada->codi, f->TipusDada->mida_valor,
                            f->HiHaNoData, f->NoData, nom_sortida, ed.MinX, ed.MaxX, ed.MinY, ed.MaxY,
                            d->AmpladaCella, d->AlcadaCella, d->columnes, d->files, (int32_t)d->BytesPerFila,
                            (uint8_t)d->TipusDada->codi, &d->HiHaNoData, &d->NoData, nullptr, 1, q ? q : 75, metode,
                            opcions);
}
