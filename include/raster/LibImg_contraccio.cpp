// Contraction and expansion of a raster band, row by row.
#include "raster/LibImg_contraccio.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "general/datfitx.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "geometry/ordestad.h"
#include "metadata/Fmetadata.h"
#include "metadata/bandesmd.h"
#include "metadata/escriumd.h"
#include "metadata/llegeixmd.h"
#include "metadata/metadades.h"
#include "metadata/qualitat_procesactual.h"
#include "metadata/rasterrel.h"
#include "raster/LibImg.h"
#include "rel/BDGneric.h"
#include "rel/nomrel.h"
#include "rel/tipusdada.h"

namespace {

const unsigned kNoObreLibImgContraccio = 3;
const unsigned kErrorLecturaLibImgContraccio = 19;
const unsigned kErrorEscripturaLibImgContraccio = 24;
const unsigned kNoCreaLibImgContraccio = 51;
const unsigned kTipusNoSuportatLibImgContraccio = 251;
const unsigned kSenseMemoriaLibImgContraccio = 264;
const unsigned kImatgeUnSolValor = 476;
const unsigned kEsborraraFitxerLibImgContraccio = 55;
const unsigned kCriteriDesconegut = 7595;
const unsigned kFactorMassaGran = 7600;
const unsigned kRangSolapaNoData = 7602;
const double kIndefinitLibImgContraccio = 2.9e301;

// The plain type of a supported code (the RLE forms included), or 0.
uint8_t TipusPla(uint8_t tipus)
{
    if (tipus >= 1 && tipus <= 5) return tipus;
    if (tipus >= 251) return (uint8_t)(256 - tipus);
    return 0;
}

int32_t BytesValor(uint8_t pla)
{
    return pla == 1 ? 1 : (pla == 2 || pla == 5) ? 2 : 4;
}

double ArrodoneixLibImgContraccio(double v)
{
    return std::round(v);  // halves away from zero
}

struct EscriptorLibImgContraccio {
    FILE *f;
    uint8_t pla;
    bool compactat;
    std::vector<int32_t> desplacaments;

    bool Escriu(const double *fila, int32_t columnes, int32_t index)
    {
        if (compactat) {
            long pos = ftell(f);
            if (pos < 0 || pos > INT32_MAX) return false;
            desplacaments[(size_t)index] = (int32_t)pos;
            return EscriuFilaIMGDesDeDouble(f, fila, MODE_RLE_AMB_LITERALS, columnes, (int8_t)(256 - pla), 0) == 0;
        }
        return EscriuFilaIMGDesDeDouble(f, fila, 0, columnes, (int8_t)pla, (uint32_t)(columnes * BytesValor(pla))) == 0;
    }
};

struct Moda {
    int32_t n;
    double nodata;
    uint32_t flags;
    double puresa;  // the count the mode must reach, or 0
    bool byte;
    std::vector<uint64_t> comptes;
    std::vector<double> valors;
    std::vector<double> empats;

    // NODATA when no value wins.
    double Calcula(const double *bloc, int64_t index_empat)
    {
        empats.clear();
        if (byte) {
            std::fill(comptes.begin(), comptes.end(), 0);
            for (int32_t k = 0; k < n; k++) comptes[(uint8_t)(int32_t)bloc[k]]++;
            int32_t classe_nd = (nodata >= 0 && nodata <= 255) ? (int32_t)nodata : -1;
            if ((flags & CONTRACCIO_MAJORIA_NODATA) && classe_nd >= 0 && comptes[(size_t)classe_nd] > (uint64_t)(n / 2))
                return nodata;
            uint64_t millor = 0;
            for (int32_t c = 0; c < 256; c++) {
                uint64_t k = comptes[(size_t)c];
                if (k == 0 || c == classe_nd || (puresa > 0 && (double)k < puresa)) continue;
                if (k > millor) {
                    millor = k;
                    empats.clear();
                }
                if (k == millor) empats.push_back(c);
            }
        } else {
            valors.clear();
            for (int32_t k = 0; k < n; k++)
                if ((flags & CONTRACCIO_MAJORIA_NODATA) || !SonIgualsDoubleIMG(bloc[k], nodata))
                    valors.push_back(bloc[k]);
            std::sort(valors.begin(), valors.end());
            size_t millor = 0;
            for (size_t i = 0; i < valors.size();) {
                size_t j = i + 1;
                while (j < valors.size() && SonIgualsDoubleIMG(valors[j], valors[j - 1])) j++;
                size_t llarg = j - i;
                if (llarg > millor) {
                    millor = llarg;
                    empats.clear();
                }
                if (llarg == millor) empats.push_back(valors[i]);
                i = j;
            }
            if (puresa > 0 && (double)millor < puresa) return nodata;
        }
        if (empats.empty()) return nodata;
        if (empats.size() == 1) return empats[0];
        if (flags & CONTRACCIO_EMPAT_NODATA) return nodata;
        if (flags & CONTRACCIO_EMPAT_MINIM) return empats[0];
        return empats[(size_t)(index_empat % (int64_t)empats.size())];
    }
};

}  // namespace

int ContreuExpandeixFitxerIMG(const char *font, const BANDA_CONTRACCIO *banda, const char *desti, int32_t factor,
                              char criteri, double puresa, uint32_t opcions_mediana, uint32_t flags,
                              RESULTAT_CONTRACCIO *resultat)
{
    if (EsMateixFitxer(font, desti, 1, nullptr) != 0) return 1;
    const uint8_t pla = TipusPla(banda->tipus);
    if (pla == 0) {
        MostraMissatgeError(
            FormataText("%s (%u) -> %s", FormataMissatge(kTipusNoSuportatLibImgContraccio).c_str(), (unsigned)banda->tipus, font).c_str());
        return 1;
    }
    const int32_t C = banda->columnes, R = banda->files;
    const bool expansio = factor >= 2;
    const int32_t h = expansio ? 1 : -factor;
    if (!expansio) {
        // Factors 0 and 1 neither expand nor contract.
        if (h < 1) {
            MostraMissatgeErrorId(kFactorMassaGran);
            return 1;
        }
        if (h > C || h > R) {
            MostraMissatgeErrorId(kFactorMassaGran);
            return 1;
        }
        if (!strchr("CMmdXi", criteri) || criteri == '\0') {
            MostraMissatgeErrorId(kCriteriDesconegut);
            return 1;
        }
    }
    const int32_t TC = expansio ? C * factor : C / h;
    const int32_t TR = expansio ? R * factor : R / h;
    const int32_t n = h * h;

    double nodata = banda->te_nodata ? banda->nodata : NODATA_INTERN_IMG;
    if (!expansio && criteri == 'M' && !banda->te_nodata) {
        double proposat = 0;
        int8_t tipus_sortida = (int8_t)pla;
        nodata = TriaValorNoData(banda->minim, banda->maxim, (int8_t)pla, &proposat, &tipus_sortida);
        if ((uint8_t)tipus_sortida != pla) {
            MostraMissatgeErrorId(kRangSolapaNoData, banda->minim, banda->maxim, nodata);
            return 1;
        }
    }

    FILE *fe = ObreFitxer(font, "rb");
    if (!fe) {
        MostraMissatgeErrorId(kNoObreLibImgContraccio, font);
        return 1;
    }
    char temporal[MAX_PATH + 64];
    FILE *fs = ObreFitxerAlCostat(desti, temporal, sizeof temporal);
    if (!fs) {
        fclose(fe);
        MostraMissatgeErrorId(kNoCreaLibImgContraccio, desti);
        return 1;
    }
    int ret = 1;
    bool esborra = false;
    EscriptorLibImgContraccio escriptor{fs, pla, pla != banda->tipus || (flags & CONTRACCIO_FORCA_RLE) != 0, {}};
    Moda moda{n, nodata, flags, 0, pla == 1, {}, {}, {}};
    double minim = kIndefinitLibImgContraccio, maxim = -kIndefinitLibImgContraccio;
    bool nodata_moda = false;
    const uint32_t bytes_fila = escriptor.compactat && pla != banda->tipus ? 0u : (uint32_t)(C * BytesValor(pla));
    auto llegeix = [&](double *fila) {
        if (LlegeixFilaIMGADouble(0, fe, nullptr, fila, C, (int8_t)banda->tipus, bytes_fila) != 0) {
            MostraMissatgeErrorId(kErrorLecturaLibImgContraccio);
            return false;
        }
        return true;
    };
    auto escriu = [&](const double *fila, int32_t index) {
        if (!escriptor.Escriu(fila, TC, index)) {
            MostraMissatgeErrorId(kErrorEscripturaLibImgContraccio);
            return false;
        }
        return true;
    };
    try {
        if (escriptor.compactat) escriptor.desplacaments.assign((size_t)TR + 1, 0);
        if (criteri == 'M') {
            moda.comptes.assign(256, 0);
            if (puresa != CONTRACCIO_SENSE_PURESA) moda.puresa = ArrodoneixLibImgContraccio((double)h * h * puresa * 0.01);
        }
        std::vector<double> bloc_files((size_t)h * C), fila((size_t)TC), bloc((size_t)n);
        if (expansio) {
            minim = banda->minim;
            maxim = banda->maxim;
            int32_t index = 0;
            for (int32_t r = 0; r < R; r++) {
                if (!llegeix(bloc_files.data())) goto fi;
                for (int32_t u = 0; u < TC; u++) fila[(size_t)u] = bloc_files[(size_t)(u / factor)];
                for (int32_t k = 0; k < factor; k++)
                    if (!escriu(fila.data(), index++)) goto fi;
            }
        } else {
            const bool real = pla == 4;
            for (int32_t r = 0; r < TR; r++) {
                for (int32_t k = 0; k < h; k++)
                    if (!llegeix(bloc_files.data() + (size_t)k * C)) goto fi;
                for (int32_t u = 0; u < TC; u++) {
                    for (int32_t i = 0; i < h; i++)
                        for (int32_t j = 0; j < h; j++)
                            bloc[(size_t)(i * h + j)] = bloc_files[(size_t)i * C + (size_t)(u * h + j)];
                    double v = nodata;
                    const int32_t llindar = (flags & CONTRACCIO_MAJORIA_NODATA) ? (n + 1) / 2 - 1 : 0;
                    bool valid = false;
                    switch (criteri) {
                    case 'C':
                        v = bloc[(size_t)((h / 2) * h + (h % 2 ? h / 2 : h / 2 - 1))];
                        valid = !SonIgualsFloatIMG(v, nodata);
                        break;
                    case 'm':
                    case 'X':
                    case 'i': {
                        double acc = criteri == 'm' ? 0 : criteri == 'X' ? -kIndefinitLibImgContraccio : kIndefinitLibImgContraccio;
                        int32_t valids = n;
                        for (double b : bloc) {
                            if (SonIgualsFloatIMG(b, nodata)) {
                                valids--;
                                continue;
                            }
                            if (criteri == 'm') acc += b;
                            else if (criteri == 'X') { if (acc < b) acc = b; }
                            else if (acc > b) acc = b;
                        }
                        if (valids > llindar) {
                            v = criteri == 'm' ? acc / valids : acc;
                            valid = true;
                        }
                        break;
                    }
                    case 'd': {
                        int32_t valids = 0;
                        for (double b : bloc)
                            if (!SonIgualsFloatIMG(b, nodata)) bloc[(size_t)valids++] = b;
                        double m = 0;
                        if (valids > llindar && valids > 0 && CalculaMediana((uint32_t)valids, bloc.data(), &m, opcions_mediana) == 0) {
                            v = real ? m : ArrodoneixLibImgContraccio(m);
                            valid = true;
                        }
                        break;
                    }
                    case 'M':
                        v = moda.Calcula(bloc.data(), (int64_t)r * TC + u);
                        valid = !SonIgualsDoubleIMG(v, nodata);
                        if (!valid) nodata_moda = true;
                        break;
                    }
                    if (valid && !real && criteri != 'M' && criteri != 'C') v = ArrodoneixLibImgContraccio(v);
                    if (valid) {
                        minim = std::min(minim, v);
                        maxim = std::max(maxim, v);
                    }
                    fila[(size_t)u] = v;
                }
                if (!real)
                    for (double &v : fila) v = ArrodoneixLibImgContraccio(v);
                if (!escriu(fila.data(), r)) goto fi;
            }
            if (criteri == 'M' && minim > maxim && !(flags & CONTRACCIO_MANTE_BUIDA)) {
                MostraMissatgeInformacio(FormataText("%s (NODATA). %s", FormataMissatge(kImatgeUnSolValor).c_str(),
                                                     FormataMissatge(kEsborraraFitxerLibImgContraccio).c_str())
                                             .c_str());
                esborra = true;
            }
        }
        if (escriptor.compactat && !esborra &&
            DesaIndexFilesIMG(0, fs, nullptr, TR, 0, escriptor.desplacaments.data()) != 0)
            goto fi;
        ret = 0;
    } catch (const std::bad_alloc &) {
        MostraMissatgeErrorId(kSenseMemoriaLibImgContraccio);
    }
fi:
    fclose(fe);
    if (fflush(fs) != 0 || ferror(fs)) {
        if (ret == 0) MostraMissatgeErrorId(kErrorEscripturaLibImgContraccio);
        ret = 1;
    }
    fclose(fs);
    // A failed or empty output leaves whatever the destination held before.
    if (ret != 0) {
        EsborraFitxer(temporal);
    } else if (esborra) {
        // An output without any value is not kept, nor what the destination held before.
        EsborraFitxer(temporal);
        EsborraFitxer(desti);
    } else if (SubstitueixFitxer(desti, temporal) != 0) {
        MostraMissatgeErrorId(kNoCreaLibImgContraccio, desti);
        ret = 1;
    }
    if (ret == 0 && resultat) {
        resultat->columnes = TC;
        resultat->files = TR;
        resultat->tipus = escriptor.compactat ? (uint8_t)(256 - pla) : pla;
        if (!(pla == 4) && minim <= maxim) {
            minim = ArrodoneixLibImgContraccio(minim);
            maxim = ArrodoneixLibImgContraccio(maxim);
        }
        resultat->minim = minim;
        resultat->maxim = maxim;
        resultat->nodata_moda = nodata_moda;
        resultat->nodata = nodata;
        resultat->esborrada = esborra;
    }
    return ret;
}

namespace {

const unsigned kErrorMetadadesOriginalsLibImgContraccio = 63;
const unsigned kNoPotContinuarLibImgContraccio = 494;
const unsigned kNoImplementatLibImgContraccio = 508;
const unsigned kContraccioFitxer = 7596;
const unsigned kExpansioFitxer = 7597;
const unsigned kCriteriGeneralitzacio = 7598;
const unsigned kCriteriDuplicacio = 7599;

unsigned NomCriteri(char criteri)
{
    switch (criteri) {
    case 'C': return 638;
    case 'M': return 625;
    case 'm': return 624;
    case 'd': return 656;
    case 'X': return 630;
    default: return 629;
    }
}

std::string ExtensioLibImgContraccio(const char *nom)
{
    const char *barra = strrchr(nom, '\\');
    const char *punt = strrchr(nom, '.');
    if (!punt || (barra && punt < barra)) return std::string();
    std::string e(punt + 1, strnlen(punt + 1, 8));
    for (char &c : e) c = (char)tolower((unsigned char)c);
    return e;
}

struct MetadadesPropies {
    METADADES_CAPA *md = nullptr;
    ~MetadadesPropies() { AlliberaMetadades(md); }
};

}  // namespace

int RemostrejaCapaRaster(const char *font, const char *desti, int32_t factor, char criteri, int16_t qualitat,
                         const char *raster_desempat, int32_t files_tira, double puresa, uint32_t opcions_mediana,
                         uint32_t flags)
{
    (void)qualitat;
    (void)files_tira;
    if (EsMateixFitxer(font, desti, 1, nullptr) != 0) return 1;
    // JPEG sources and the tie-break raster are still to come.
    const std::string ext = ExtensioLibImgContraccio(font);
    if (ext == "gif" || ext == "png" || ext == "jpg" || ext == "jpeg" || raster_desempat) {
        MostraMissatgeErrorId(kNoImplementatLibImgContraccio);
        return 1;
    }
    MetadadesPropies m;
    if (LlegeixMetadades(font, &m.md, nullptr, 0) & MD_ERROR) return 1;
    BD_GENERICA *bd = m.md && m.md->taula.TipusBD == BD_BANDES ? static_cast<BD_GENERICA *>(m.md->taula.descriptor)
                                                                : nullptr;
    const int32_t i = bd ? DonaBandaDeFitxer(bd, font, 0) : -1;
    if (i < 0) {
        MostraMissatgeError(FormataText("%s\n%s", FormataMissatge(kErrorMetadadesOriginalsLibImgContraccio).c_str(),
                                        FormataMissatge(kNoPotContinuarLibImgContraccio).c_str())
                                .c_str());
        return 1;
    }
    DESCRIPCIO_BANDA &b = bd->banda[i];
    const uint8_t codi = b.TipusDada ? (uint8_t)b.TipusDada->codi : 0;
    if (TipusPla(codi) == 0) {
        MostraMissatgeError(FormataText("%s (%s) -> %s", FormataMissatge(kTipusNoSuportatLibImgContraccio).c_str(),
                                        b.TipusDada ? b.TipusDada->nom : "", font)
                                .c_str());
        return 1;
    }
    BANDA_CONTRACCIO banda = {b.columnes, b.files, codi, b.HiHaNoData, b.NoData, b.estadistics.Minim,
                              b.estadistics.Maxim};
    RESULTAT_CONTRACCIO res = {};
    if (ContreuExpandeixFitxerIMG(font, &banda, desti, factor, criteri, puresa, opcions_mediana, flags, &res) != 0)
        return 1;
    if (res.esborrada) return 0;

    const bool expansio = factor >= 2;
    const int32_t h = expansio ? 1 : -factor;
    const double cela_x = b.columnes > 0 ? (b.DescEspacial.env.MaxX - b.DescEspacial.env.MinX) / b.columnes : 0;
    const double cela_y = b.files > 0 ? (b.DescEspacial.env.MaxY - b.DescEspacial.env.MinY) / b.files : 0;
    b.columnes = res.columnes;
    b.files = res.files;
    b.estadistics.Minim = res.minim;
    b.estadistics.Maxim = res.maxim;
    if (res.tipus != codi) {
        const TIPUS_DADA *tipus = nullptr;
        if (DonaTipusDada(&tipus, (int8_t)res.tipus) && tipus) {
            if (bd->TipusDada == b.TipusDada) bd->TipusDada = tipus;
            b.TipusDada = tipus;
        }
    }
    if (res.nodata_moda && !b.HiHaNoData) EstableixNoDataBandaDeValor(m.md, (uint32_t)i, 1, res.nodata, "NODATA");
    std::string primer, segon;
    if (expansio) {
        // The grid keeps its extent: the cells shrink with the factor.
        if (b.AmpladaCella > 0) b.AmpladaCella /= factor;
        if (b.AlcadaCella > 0) b.AlcadaCella /= factor;
        primer = FormataMissatge(kExpansioFitxer, font);
        segon = FormataText("%s (%dx%d)\n", FormataMissatge(kCriteriDuplicacio).c_str(), factor, factor);
    } else {
        b.DescEspacial.env.MaxX = b.DescEspacial.env.MinX + h * cela_x * res.columnes;
        b.DescEspacial.env.MinY = b.DescEspacial.env.MaxY - h * cela_y * res.files;
        b.resolucio = std::max(h * cela_x, b.resolucio);
        b.resolucioY = std::max(h * cela_y, b.resolucioY);
        if (b.AmpladaCella > 0) b.AmpladaCella *= h;
        if (b.AlcadaCella > 0) b.AlcadaCella *= h;
        primer = FormataMissatge(kContraccioFitxer, font);
        segon = FormataMissatge(kCriteriGeneralitzacio) + ": " + FormataMissatge(NomCriteri(criteri)) +
                FormataText(" (%dx%d)", h, h);
    }
    ConcatenaText4Llengues(&m.md->VisioGeneral.AspectesTecnics.comentari, primer.c_str(), "\r\n", 0);
    ConcatenaText4Llengues(&m.md->VisioGeneral.AspectesTecnics.comentari, segon.c_str(), "\r\n", 0);
    const std::string proces = primer + ". " + segon;
    if (AfegeixProcesActualLlinatge(&m.md->llinatge, nullptr, nullptr, proces.c_str(), nullptr, desti) != 0 ||
        RestringeixBandesAUnFitxer(m.md, desti, (uint32_t)i) != 0)
        return 1;
    ActualitzaMetadadesGlobalsDeBandes(m.md);
    const std::string rel = DonaNomFitxerREL(desti, nullptr, 1);
    if (rel.empty() || EscriuMetadades(rel.c_str(), m.md, 0x1800) != 0) return 1;
    return 0;
}
