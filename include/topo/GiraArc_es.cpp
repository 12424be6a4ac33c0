// Checked reads and writes of the editing operations, and the search of an element's table records.
#include "topo/GiraArc_es.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dbf/lect_dbf.h"
#include "general/cercfitx.h"
#include "general/diarirev.h"
#include "general/copiafit.h"
#include "general/fitxer.h"
#include "general/camins.h"
#include "general/missatge.h"
#include "metadata/taula_capa.h"
#include "rel/odbc_dbf.h"
#include "topo/GiraArc.h"

bool (*GanxoEscripturaGiraArc)(void) = nullptr;

bool LlegeixAGiraArc(FILE *f, uint64_t offset, void *bytes, size_t n, const char *nom)
{
    if (n == 0) return true;
    if (_fseeki64(f, int64_t(offset), SEEK_SET) != 0 || fread(bytes, 1, n, f) != n) {
        MostraMissatgeErrorId(20, nom);
        return false;
    }
    return true;
}

void MostraErrorEscripturaGiraArc(const char *nom)
{
    const DiariReversio *d = DiariReversioActiu();
    // Another writer changed the file since the edit read it: what the edit would write relies on the old.
    if (d && d->Error() == ErrorDiariReversio::kCanviat) MostraMissatgeErrorId(9995, d->FitxerError().c_str());
    else MostraMissatgeErrorId(68, nom);
}

bool EscriuAGiraArc(FILE *f, uint64_t offset, const void *bytes, size_t n, const char *nom)
{
    if (n == 0) return true;
    DiariReversio *d = DiariReversioActiu();
    // The original bytes go to the edit's journal before the file is touched.
    if (d && !d->AbansDEscriure(nom, offset, n)) {
        MostraErrorEscripturaGiraArc(nom);
        return false;
    }
    if ((GanxoEscripturaGiraArc && !GanxoEscripturaGiraArc()) || _fseeki64(f, int64_t(offset), SEEK_SET) != 0 ||
        fwrite(bytes, 1, n, f) != n || (d && fflush(f) != 0)) {
        MostraMissatgeErrorId(68, nom);
        return false;
    }
    return true;
}

bool NotaRangsGiraArc(const char *nom, const std::vector<RangGiraArc> &rangs)
{
    DiariReversio *d = DiariReversioActiu();
    if (!d) return true;
    bool be = true;
    for (const RangGiraArc &r : rangs) be = be && d->AbansDEscriure(nom, r.offset, r.n, false);
    if (!be || !d->Sincronitza()) {
        MostraErrorEscripturaGiraArc(nom);
        return false;
    }
    return true;
}

bool NotaRegistresGiraArc(const BDXP *t, const std::vector<uint32_t> &registres)
{
    std::vector<RangGiraArc> rangs;
    rangs.reserve(registres.size());
    for (uint32_t r : registres) rangs.push_back({t->OffsetPrimerRegistre + uint64_t(r) * t->BytesPerRegistre, t->BytesPerRegistre});
    return NotaRangsGiraArc(t->NomFitxer, rangs);
}

void AfegeixRegistresElementGiraArc(BDXP *t, uint32_t e, int32_t pista, std::vector<uint32_t> *r)
{
    int32_t n = 0;
    const int32_t primer = CercaRegistresElementGiraArc(t, e, pista, &n);
    for (int32_t k = 0; primer >= 0 && k < n; k++) r->push_back(uint32_t(primer + k));
}

bool NotaRegistresIAfegitsGiraArc(const BDXP *t, const std::vector<uint32_t> &registres, uint32_t n_nous)
{
    std::vector<RangGiraArc> rangs;
    for (uint32_t r : registres) rangs.push_back({t->OffsetPrimerRegistre + uint64_t(r) * t->BytesPerRegistre, t->BytesPerRegistre});
    rangs.push_back({4, 4});
    rangs.push_back({t->OffsetPrimerRegistre + uint64_t(t->nRegistres) * t->BytesPerRegistre, uint64_t(n_nous) * t->BytesPerRegistre + 1});
    return NotaRangsGiraArc(t->NomFitxer, rangs);
}

int64_t MidaFitxerGiraArc(FILE *f, const char *nom)
{
    int64_t mida = -1;
    if (_fseeki64(f, 0, SEEK_END) == 0) mida = _ftelli64(f);
    if (mida < 0) MostraMissatgeErrorId(20, nom);
    return mida;
}

bool BuidaGiraArc(FILE *f, const char *nom)
{
    if (fflush(f) != 0) {
        MostraMissatgeErrorId(68, nom);
        return false;
    }
    return true;
}

bool LlegeixSencerGiraArc(FILE *f, const char *nom, std::vector<uint8_t> *b)
{
    const int64_t mida = MidaFitxerGiraArc(f, nom);
    if (mida < 0) return false;
    try {
        b->resize(size_t(mida));
    } catch (...) {
        MostraMissatgeErrorId(256, (unsigned long long)mida);
        return false;
    }
    return LlegeixAGiraArc(f, 0, b->data(), b->size(), nom);
}

namespace {

using RangsEscripturaGiraArc = std::vector<std::pair<size_t, size_t>>;

// Ranges closer than this are written as one.
constexpr size_t kForatGiraArc = 64;

// The ranges where b differs from ara: each from a byte that differs to before the first kForatGiraArc
// equal bytes behind it, counted in whole words (a range may take a few equal bytes more: it covers every
// byte that differs), and what b has beyond ara's end.
RangsEscripturaGiraArc RangsDiferentsGiraArc(const std::vector<uint8_t> &ara, const std::vector<uint8_t> &b)
{
    const size_t comu = std::min(ara.size(), b.size());
    RangsEscripturaGiraArc rangs;
    for (size_t i = 0; i < comu;) {
        // Whole blocks, then words, compared first: most of a file is as it was.
        while (i + 4096 <= comu && memcmp(&ara[i], &b[i], 4096) == 0) i += 4096;
        while (i + 8 <= comu && memcmp(&ara[i], &b[i], 8) == 0) i += 8;
        while (i < comu && ara[i] == b[i]) i++;
        if (i >= comu) break;
        size_t fi = i + 1, iguals = 0;
        while (fi + 8 <= comu && iguals < kForatGiraArc / 8) {
            iguals = memcmp(&ara[fi], &b[fi], 8) == 0 ? iguals + 1 : 0;
            fi += 8;
        }
        if (iguals >= kForatGiraArc / 8) fi -= 8 * iguals;
        else fi = comu;
        rangs.push_back({i, fi});
        i = fi;
    }
    if (b.size() > comu) rangs.push_back({comu, b.size()});
    return rangs;
}

// The same ranges for a new image given as ara, its first mida bytes, with these bytes put over it
// (sorted, apart; they cover whatever lies beyond ara's end), from the positions where the two differ.
struct PedacGiraArc {
    size_t a;
    const uint8_t *p;
    size_t n;
};

RangsEscripturaGiraArc RangsPedacosGiraArc(const std::vector<uint8_t> &ara, const std::vector<PedacGiraArc> &pedacos, size_t mida)
{
    const size_t comu = std::min(ara.size(), mida);
    std::vector<size_t> difs;
    for (const PedacGiraArc &x : pedacos) {
        if (x.a >= comu) break;
        const size_t n = std::min(x.n, comu - x.a);
        if (memcmp(&ara[x.a], x.p, n) == 0) continue;
        for (size_t k = 0; k < n; k++)
            if (ara[x.a + k] != x.p[k]) difs.push_back(x.a + k);
    }
    // As RangsDiferentsGiraArc walks them: a word is equal when no position in it differs.
    RangsEscripturaGiraArc rangs;
    size_t d = 0;
    for (size_t i = 0;;) {
        while (d < difs.size() && difs[d] < i) d++;
        if (d == difs.size()) break;
        i = difs[d];
        size_t fi = i + 1, iguals = 0, e = d;
        while (fi + 8 <= comu && iguals < kForatGiraArc / 8) {
            while (e < difs.size() && difs[e] < fi) e++;
            iguals = e < difs.size() && difs[e] < fi + 8 ? 0 : iguals + 1;
            fi += 8;
        }
        if (iguals >= kForatGiraArc / 8) fi -= 8 * iguals;
        else fi = comu;
        rangs.push_back({i, fi});
        i = fi;
    }
    if (mida > comu) rangs.push_back({comu, mida});
    return rangs;
}

// The ranges written over the file (the new image mida bytes long; dades gives the new bytes of a range),
// their original bytes noted first in the edit's journal with one sync, and the file cut to mida.
template <class Dades>
bool EscriuRangsGiraArc(FILE *f, const char *nom, const std::vector<uint8_t> &ara, const RangsEscripturaGiraArc &rangs, size_t mida,
                        Dades dades)
{
    if (DiariReversio *d = DiariReversioActiu()) {
        // The journal takes the original bytes from ara rather than reading the file again: a byte it has not
        // noted yet was not written in this edit, ara was read whole in this edit (under the edit's lock, so
        // no other writer touched the file) and nothing was written to the file since; its length is checked
        // against the file's all the same, and without the match the journal reads the file.
        const uint8_t *imatge = ara.data();
        uint64_t mida_imatge = ara.size();
        int64_t ara_mida = -1;
        if (_fseeki64(f, 0, SEEK_END) == 0) ara_mida = _ftelli64(f);
        if (ara_mida < 0 || uint64_t(ara_mida) != ara.size()) {
            imatge = nullptr;
            mida_imatge = 0;
        }
        bool be = true;
        for (const auto &[a, z] : rangs) be = be && d->AbansDEscriure(nom, a, z - a, imatge, mida_imatge, false);
        if (be && ara.size() > mida) be = d->AbansDeTallar(nom, mida, imatge, mida_imatge, false);
        if (!be || !d->Sincronitza()) {
            MostraErrorEscripturaGiraArc(nom);
            return false;
        }
    }
    for (const auto &[a, z] : rangs)
        if (!EscriuAGiraArc(f, a, dades(a, z), z - a, nom)) return false;
    if (!BuidaGiraArc(f, nom)) return false;
    if (ara.size() > mida &&
        ((GanxoEscripturaGiraArc && !GanxoEscripturaGiraArc()) || CanviaMidaFitxer(f, int32_t(mida)) != 0)) {
        MostraMissatgeErrorId(68, nom);
        return false;
    }
    return true;
}

// A new image given as pedacos over ara, mida bytes long, written as EscriuSencerGiraArc writes it.
bool EscriuPedacosGiraArc(FILE *f, const char *nom, const std::vector<uint8_t> &ara, const std::vector<PedacGiraArc> &pedacos, size_t mida)
{
    if (mida > INT32_MAX) {
        MostraMissatgeErrorId(68, nom);
        return false;
    }
    const RangsEscripturaGiraArc rangs = RangsPedacosGiraArc(ara, pedacos, mida);
    std::vector<uint8_t> tros;
    size_t primer = 0;
    return EscriuRangsGiraArc(f, nom, ara, rangs, mida, [&](size_t a, size_t z) -> const uint8_t * {
        tros.assign(z - a, 0);
        if (a < ara.size()) memcpy(tros.data(), &ara[a], std::min(z, ara.size()) - a);
        while (primer < pedacos.size() && pedacos[primer].a + pedacos[primer].n <= a) primer++;
        for (size_t k = primer; k < pedacos.size() && pedacos[k].a < z; k++) {
            const size_t x = std::max(a, pedacos[k].a), y = std::min(z, pedacos[k].a + pedacos[k].n);
            if (x < y) memcpy(&tros[x - a], pedacos[k].p + (x - pedacos[k].a), y - x);
        }
        return tros.data();
    });
}

// Up to how many changed records of a table of n are compared one by one rather than in a new image of the
// file (either way the same ranges are written).
size_t MaximPedacosGiraArc(size_t n) { return n / 8 + 16; }

} // namespace

bool EscriuSencerGiraArc(FILE *f, const char *nom, const std::vector<uint8_t> &b, const std::vector<uint8_t> *ara)
{
    if (b.size() > INT32_MAX) {
        MostraMissatgeErrorId(68, nom);
        return false;
    }
    // Only the ranges that differ are written: the edit's journal then holds only what it changed.
    std::vector<uint8_t> llegit;
    if (!ara) {
        if (!LlegeixSencerGiraArc(f, nom, &llegit)) return false;
        ara = &llegit;
    }
    return EscriuRangsGiraArc(f, nom, *ara, RangsDiferentsGiraArc(*ara, b), b.size(),
                              [&b](size_t a, size_t) { return &b[a]; });
}

bool ReescriuRegistresGiraArc(BDXP *t, const std::vector<std::string> &registres)
{
    std::vector<uint8_t> ara;
    if (!LlegeixSencerGiraArc(t->pfBD, t->NomFitxer, &ara)) return false;
    if (ara.size() < t->OffsetPrimerRegistre) {
        MostraMissatgeErrorId(20, t->NomFitxer);
        return false;
    }
    const uint32_t n = uint32_t(registres.size());
    const uint8_t compte[4] = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)}, fi = 0x1A;
    const size_t inici = t->OffsetPrimerRegistre, mida = t->BytesPerRegistre;
    // Each record compared with the one the image holds at its place: when few differ (records appended or
    // changed in place), only those are compared and written.
    std::vector<PedacGiraArc> pedacos{{4, compte, 4}};
    size_t canviats = 0;
    const size_t pocs = MaximPedacosGiraArc(n);
    for (uint32_t j = 0; inici >= 8 && mida > 0 && j < n && canviats <= pocs; j++) {
        const size_t a = inici + size_t(j) * mida;
        if (a + mida <= ara.size() && memcmp(&ara[a], registres[j].data(), mida) == 0) continue;
        canviats++;
        pedacos.push_back({a, reinterpret_cast<const uint8_t *>(registres[j].data()), mida});
    }
    if (inici >= 8 && mida > 0 && canviats <= pocs) {
        pedacos.push_back({inici + size_t(n) * mida, &fi, 1});
        if (!EscriuPedacosGiraArc(t->pfBD, t->NomFitxer, ara, pedacos, inici + size_t(n) * mida + 1)) return false;
    } else {
        std::vector<uint8_t> b(ara.begin(), ara.begin() + t->OffsetPrimerRegistre);
        b.reserve(t->OffsetPrimerRegistre + registres.size() * t->BytesPerRegistre + 1);
        for (const std::string &r : registres) b.insert(b.end(), r.begin(), r.begin() + t->BytesPerRegistre);
        b.push_back(fi);
        memcpy(&b[4], compte, 4);
        if (!EscriuSencerGiraArc(t->pfBD, t->NomFitxer, b, &ara)) return false;
    }
    t->nRegistres = n;
    return true;
}

NousRegistresGiraArc::NousRegistresGiraArc(const BDXP *t, const std::vector<uint8_t> &ara)
    : ara_(ara), inici_(t->OffsetPrimerRegistre), mida_(t->BytesPerRegistre)
{
}

void NousRegistresGiraArc::Mante(uint32_t i)
{
    if (!trossos_.empty() && trossos_.back().copia == SIZE_MAX && trossos_.back().vell + trossos_.back().n == i) trossos_.back().n++;
    else trossos_.push_back({i, 1, SIZE_MAX});
}

uint8_t *NousRegistresGiraArc::Copia(uint32_t i)
{
    trossos_.push_back({i, 1, copies_.size()});
    copies_.insert(copies_.end(), Vell(i), Vell(i) + mida_);
    return &copies_[copies_.size() - mida_];
}

void NousRegistresGiraArc::Insereix(uint32_t posicio, const uint8_t *registres, const std::vector<uint32_t> &vells)
{
    // The piece that holds the position, cut there when it is a run of the image.
    size_t k = 0;
    for (uint32_t abans = 0; k < trossos_.size() && abans + trossos_[k].n <= posicio; k++) abans += trossos_[k].n;
    uint32_t dins = posicio;
    for (size_t j = 0; j < k; j++) dins -= trossos_[j].n;
    if (k < trossos_.size() && dins > 0) {
        Tros resta = trossos_[k];
        resta.vell += dins;
        resta.n -= dins;
        trossos_[k].n = dins;
        trossos_.insert(trossos_.begin() + ptrdiff_t(++k), resta);
    }
    std::vector<Tros> nous;
    for (size_t j = 0; j < vells.size(); j++) nous.push_back({vells[j], 1, copies_.size() + j * mida_});
    copies_.insert(copies_.end(), registres, registres + vells.size() * mida_);
    trossos_.insert(trossos_.begin() + ptrdiff_t(k), nous.begin(), nous.end());
}

bool NousRegistresGiraArc::Escriu(BDXP *t)
{
    uint32_t n = 0;
    bool al_seu_lloc = true;
    for (const Tros &x : trossos_) {
        al_seu_lloc = al_seu_lloc && x.vell == n;
        n += x.n;
    }
    const uint8_t compte[4] = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
    const uint8_t fi = 0x1A;
    const size_t mida = inici_ + size_t(n) * mida_ + 1;
    size_t copies = 0;
    for (const Tros &x : trossos_) copies += x.copia != SIZE_MAX;
    if (al_seu_lloc && inici_ >= 8 && copies <= MaximPedacosGiraArc(n)) {
        // Every record where it was: only the changed ones, the count and the end mark can differ.
        std::vector<PedacGiraArc> pedacos{{4, compte, 4}};
        for (const Tros &x : trossos_)
            if (x.copia != SIZE_MAX) pedacos.push_back({inici_ + size_t(x.vell) * mida_, &copies_[x.copia], mida_});
        pedacos.push_back({mida - 1, &fi, 1});
        if (!EscriuPedacosGiraArc(t->pfBD, t->NomFitxer, ara_, pedacos, mida)) return false;
    } else {
        std::vector<uint8_t> b;
        b.reserve(mida);
        b.assign(ara_.begin(), ara_.begin() + ptrdiff_t(inici_));
        for (const Tros &x : trossos_) {
            const uint8_t *p = x.copia == SIZE_MAX ? Vell(x.vell) : &copies_[x.copia];
            b.insert(b.end(), p, p + size_t(x.n) * mida_);
        }
        b.push_back(fi);
        memcpy(&b[4], compte, 4);
        if (!EscriuSencerGiraArc(t->pfBD, t->NomFitxer, b, &ara_)) return false;
    }
    t->nRegistres = n;
    return true;
}

namespace {

int ComparaClauGiraArc(const void *clau, const void *llegida)
{
    return strcmp(static_cast<const char *>(clau), static_cast<const char *>(llegida));
}

} // namespace

int32_t CercaRegistresElementGiraArc(BDXP *t, uint32_t e, int32_t pista, int32_t *n)
{
    *n = 0;
    if (t->IdGrafic >= t->ncamps || t->nRegistres == 0) return -1;
    const CAMP_BDXP &c = t->Camp[t->IdGrafic];
    const std::string clau = FormataText("%*u", int(c.BytesPerCamp), e);
    // A number wider than the field is in no record.
    if (clau.size() != c.BytesPerCamp) return -1;
    if (pista < 0 || uint32_t(pista) >= t->nRegistres) pista = int32_t(t->nRegistres - 1);
    if (t->pfmBD)
        return CercaBinariaRegistresIgualsFitxerMemoria(clau.c_str(), t->pfmBD, c.BytesAcumulats, int32_t(t->nRegistres),
                                                        t->BytesPerRegistre, c.BytesPerCamp, t->OffsetPrimerRegistre,
                                                        ComparaClauGiraArc, pista, n);
    return CercaBinariaRegistresIgualsFitxer(clau.c_str(), t->pfBD, c.BytesAcumulats, int32_t(t->nRegistres),
                                             t->BytesPerRegistre, c.BytesPerCamp, t->OffsetPrimerRegistre,
                                             ComparaClauGiraArc, pista, n);
}

bool EscriuEnterCellaGiraArc(BDXP *t, uint32_t camp, uint32_t r, uint64_t valor)
{
    std::string text = FormataText("%*llu", int(t->Camp[camp].BytesPerCamp), (unsigned long long)valor);
    if (GanxoEscripturaGiraArc && !GanxoEscripturaGiraArc()) {
        MostraMissatgeErrorId(68, t->NomFitxer);
        return false;
    }
    return EscriuCellaBDXP(t, camp, r, text.data(), 1) == 1;
}

TaulaEdicioGiraArc::~TaulaEdicioGiraArc()
{
    if (!t) return;
    TancaFitxerBDXP(t, -1);
    t->ModeAcces = mode_acces;
    if (!donada) AlliberaBD(&bd);
}

bool TaulaEdicioGiraArc::Obre(const char *fitxer, BDXP *taula_donada)
{
    donada = taula_donada;
    t = ObreTaulaDBFDeCapa(fitxer, taula_donada, &bd);
    if (t) mode_acces = t->ModeAcces;
    return t != nullptr;
}

bool TaulaEdicioGiraArc::ObreFitxer()
{
    TancaFitxerBDXP(t, -1);
    strcpy(t->ModeLectura, "r+b");
    t->ModeAcces = MODE_ACCES_FLUX;
    return ObreFitxerBDXP(t, -1) == 0 && t->pfBD;
}

bool TaulaEdicioGiraArc::Registres(std::vector<std::string> *r)
{
    // The records in one read, then cut into images.
    std::vector<char> b;
    try {
        b.resize(size_t(t->nRegistres) * t->BytesPerRegistre);
        r->assign(t->nRegistres, std::string());
    } catch (...) {
        MostraMissatgeErrorId(256, (unsigned long long)t->nRegistres * t->BytesPerRegistre);
        return false;
    }
    if (!LlegeixAGiraArc(t->pfBD, t->OffsetPrimerRegistre, b.data(), b.size(), t->NomFitxer)) return false;
    for (uint32_t i = 0; i < t->nRegistres; i++) (*r)[i].assign(&b[size_t(i) * t->BytesPerRegistre], t->BytesPerRegistre);
    return true;
}

bool TaulaEdicioGiraArc::Imatge(std::vector<uint8_t> *ara)
{
    if (!LlegeixSencerGiraArc(t->pfBD, t->NomFitxer, ara)) return false;
    if (ara->size() < t->OffsetPrimerRegistre + uint64_t(t->nRegistres) * t->BytesPerRegistre) {
        MostraMissatgeErrorId(20, t->NomFitxer);
        return false;
    }
    return true;
}

namespace {

// The number a cell of n bytes holds, as "%u" reads it after its leading blanks; -1 for none.
int64_t EnterCellaGiraArc(const char *s, size_t n)
{
    size_t p = 0;
    while (p < n && s[p] == ' ') p++;
    if (p == n) return -1;
    // Digits up to the end of the cell, as every number the edits write is.
    uint64_t v = 0;
    size_t q = p;
    while (q < n && q - p < 19 && uint8_t(s[q] - '0') < 10) v = v * 10 + uint64_t(s[q++] - '0');
    if (q == n) return int64_t(v);
    const std::string x(s + p, n - p);
    char *fi = nullptr;
    v = strtoull(x.c_str(), &fi, 10);
    return fi == x.c_str() ? -1 : int64_t(v);
}

// The decimal digits of x, last first: their count.
size_t XifresGiraArc(uint64_t x, char d[20])
{
    size_t k = 0;
    do {
        d[k++] = char('0' + x % 10);
        x /= 10;
    } while (x);
    return k;
}

// As "%*llu" would give it, right-aligned in the field (a wider number keeps its last digits), without
// formatting through printf: a renumbering writes every record of the table.
void PosaEnterCellaGiraArc(char *q, size_t amplada, uint64_t x)
{
    char d[20];
    const size_t k = XifresGiraArc(x, d), n = std::min(k, amplada);
    memset(q, ' ', amplada - n);
    for (size_t i = 0; i < n; i++) q[amplada - 1 - i] = d[i];
}

void PosaRealCellaGiraArc(char *q, const CAMP_BDXP &c, double x)
{
    std::string s = FormataText("%*.*f", int(c.BytesPerCamp), int(c.decimals), x);
    if (s.size() > c.BytesPerCamp) s = std::string(c.BytesPerCamp, '*'); // as the engine marks a number that does not fit
    memcpy(q, s.data(), s.size());
}

} // namespace

int64_t TaulaEdicioGiraArc::Id(const std::string &r) const
{
    // A table without the graphic identifier (IdGrafic == ncamps) ties no record to an element.
    if (!t || t->IdGrafic >= t->ncamps) return -1;
    const CAMP_BDXP &c = t->Camp[t->IdGrafic];
    if (c.BytesAcumulats >= r.size()) return -1;
    return EnterCellaGiraArc(r.data() + c.BytesAcumulats, std::min<size_t>(c.BytesPerCamp, r.size() - c.BytesAcumulats));
}

int64_t TaulaEdicioGiraArc::Id(const uint8_t *r) const
{
    if (!t || t->IdGrafic >= t->ncamps) return -1;
    const CAMP_BDXP &c = t->Camp[t->IdGrafic];
    if (c.BytesAcumulats >= t->BytesPerRegistre) return -1;
    return EnterCellaGiraArc(reinterpret_cast<const char *>(r) + c.BytesAcumulats,
                             std::min<size_t>(c.BytesPerCamp, t->BytesPerRegistre - c.BytesAcumulats));
}

void TaulaEdicioGiraArc::PosaEnter(std::string &r, uint32_t camp, uint64_t x) const
{
    if (camp >= t->ncamps) return;
    PosaEnterCellaGiraArc(&r[t->Camp[camp].BytesAcumulats], t->Camp[camp].BytesPerCamp, x);
}

void TaulaEdicioGiraArc::PosaEnter(uint8_t *r, uint32_t camp, uint64_t x) const
{
    if (camp >= t->ncamps) return;
    PosaEnterCellaGiraArc(reinterpret_cast<char *>(r) + t->Camp[camp].BytesAcumulats, t->Camp[camp].BytesPerCamp, x);
}

namespace {

// Whether PosaEnter would leave the cell as it is, by writing it.
bool TeEnterLentGiraArc(const uint8_t *q, size_t amplada, uint64_t x)
{
    char d[20];
    const size_t k = XifresGiraArc(x, d), n = std::min(k, amplada);
    for (size_t i = 0; i < amplada - n; i++)
        if (q[i] != ' ') return false;
    for (size_t i = 0; i < n; i++)
        if (q[amplada - 1 - i] != uint8_t(d[i])) return false;
    return true;
}

} // namespace

bool TaulaEdicioGiraArc::TeEnter(const uint8_t *r, uint32_t camp, uint64_t x) const
{
    if (camp >= t->ncamps) return true;
    const CAMP_BDXP &c = t->Camp[camp];
    // Read as PosaEnter writes it: blanks, then the digits with no leading zero. A cell in another form is
    // compared with what PosaEnter would write.
    const uint8_t *q = r + c.BytesAcumulats;
    size_t p = 0;
    while (p < c.BytesPerCamp && q[p] == ' ') p++;
    if (p < c.BytesPerCamp && c.BytesPerCamp - p < 20 && (q[p] != '0' || c.BytesPerCamp - p == 1)) {
        uint64_t v = 0;
        size_t i = p;
        for (; i < c.BytesPerCamp && uint8_t(q[i] - '0') < 10; i++) v = v * 10 + uint64_t(q[i] - '0');
        // A number wider than the field would keep only its last digits, with no blank.
        if (i == c.BytesPerCamp && (v == x || p > 0)) return v == x;
    }
    return TeEnterLentGiraArc(q, c.BytesPerCamp, x);
}

void TaulaEdicioGiraArc::PosaReal(std::string &r, uint32_t camp, double x) const
{
    if (camp >= t->ncamps) return;
    PosaRealCellaGiraArc(&r[t->Camp[camp].BytesAcumulats], t->Camp[camp], x);
}

void TaulaEdicioGiraArc::PosaReal(uint8_t *r, uint32_t camp, double x) const
{
    if (camp >= t->ncamps) return;
    PosaRealCellaGiraArc(reinterpret_cast<char *>(r) + t->Camp[camp].BytesAcumulats, t->Camp[camp], x);
}

bool AfegeixRegistresTaulaGiraArc(BDXP *t, const std::vector<std::string> &nous)
{
    const auto Posicio = [t](uint32_t r) { return t->OffsetPrimerRegistre + uint64_t(r) * t->BytesPerRegistre; };
    // The count and every byte from the old end mark on, noted with one sync.
    if (!NotaRangsGiraArc(t->NomFitxer, {{4, 4}, {Posicio(t->nRegistres), uint64_t(nous.size()) * t->BytesPerRegistre + 1}})) return false;
    for (const std::string &im : nous) {
        if (!EscriuAGiraArc(t->pfBD, Posicio(t->nRegistres), im.data(), t->BytesPerRegistre, t->NomFitxer)) return false;
        t->nRegistres++;
    }
    uint8_t n[4] = {uint8_t(t->nRegistres), uint8_t(t->nRegistres >> 8), uint8_t(t->nRegistres >> 16), uint8_t(t->nRegistres >> 24)};
    const uint8_t fi = 0x1A;
    return EscriuAGiraArc(t->pfBD, 4, n, 4, t->NomFitxer) && EscriuAGiraArc(t->pfBD, Posicio(t->nRegistres), &fi, 1, t->NomFitxer) &&
           BuidaGiraArc(t->pfBD, t->NomFitxer);
}

bool ObreTaulaNodesGiraArc(const char *arc, TaulaEdicioGiraArc *o)
{
    char absolut[MAX_PATH], sense[MAX_PATH];
    if (!DonaCamiAbsolut(absolut, arc)) return false;
    TreuExtensio(sense, sizeof sense - 6, absolut);
    o->t = nullptr;
    if (ObreTaulaDeCapa((std::string(sense) + "N.rel").c_str(), &o->bd, nullptr, 1) != 0) return false;
    o->t = DonaBDXPDeBD(&o->bd);
    if (o->bd.TipusBD != BD_DBF || !o->t) {
        AlliberaBD(&o->bd);
        o->t = nullptr;
        MostraMissatgeErrorId(9074);
        return false;
    }
    o->mode_acces = o->t->ModeAcces;
    return true;
}

bool EsborraRegistresElementGiraArc(TaulaEdicioGiraArc *o, uint32_t k, uint32_t *esborrats)
{
    std::vector<uint8_t> ara;
    if (!o->Imatge(&ara)) return false;
    // By value, over the image: k's records go wherever they are, every higher number is lowered. When
    // k's records are the last ones and no number above k is there, every other record keeps its place
    // and only the count and the end mark are written.
    NousRegistresGiraArc nous(o->t, ara);
    uint32_t trets = 0;
    for (uint32_t i = 0; i < o->t->nRegistres; i++) {
        const int64_t id = o->Id(nous.Vell(i));
        if (id == int64_t(k)) trets++;
        else if (id > int64_t(k)) o->PosaEnter(nous.Copia(i), o->t->IdGrafic, uint64_t(id - 1));
        else nous.Mante(i);
    }
    if (esborrats) *esborrats = trets;
    return nous.Escriu(o->t);
}
