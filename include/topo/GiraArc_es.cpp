// Checked reads and writes of the editing operations, and the search of an element's table records.
#include "topo/GiraArc_es.h"

#include <algorithm>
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
    const size_t comu = std::min(ara->size(), b.size());
    // Ranges closer than this are written as one.
    constexpr size_t kForat = 64;
    std::vector<std::pair<size_t, size_t>> rangs;
    for (size_t i = 0; i < comu;) {
        // Whole blocks, then words, compared first: most of a file is as it was.
        while (i + 4096 <= comu && memcmp(&(*ara)[i], &b[i], 4096) == 0) i += 4096;
        while (i + 8 <= comu && memcmp(&(*ara)[i], &b[i], 8) == 0) i += 8;
        while (i < comu && (*ara)[i] == b[i]) i++;
        if (i >= comu) break;
        // The range ends before the first kForat equal bytes, counted in whole words (a range may take a
        // few equal bytes more: it covers every byte that differs).
        size_t fi = i + 1, iguals = 0;
        while (fi + 8 <= comu && iguals < kForat / 8) {
            iguals = memcmp(&(*ara)[fi], &b[fi], 8) == 0 ? iguals + 1 : 0;
            fi += 8;
        }
        if (iguals >= kForat / 8) fi -= 8 * iguals;
        else fi = comu;
        rangs.push_back({i, fi});
        i = fi;
    }
    if (b.size() > comu) rangs.push_back({comu, b.size()});
    // Every original range noted with one sync of the journal, before the first write.
    if (DiariReversio *d = DiariReversioActiu()) {
        bool be = true;
        for (const auto &[a, z] : rangs) be = be && d->AbansDEscriure(nom, a, z - a, false);
        if (be && ara->size() > b.size()) be = d->AbansDeTallar(nom, b.size());
        if (!be || !d->Sincronitza()) {
            MostraErrorEscripturaGiraArc(nom);
            return false;
        }
    }
    for (const auto &[a, z] : rangs)
        if (!EscriuAGiraArc(f, a, &b[a], z - a, nom)) return false;
    if (!BuidaGiraArc(f, nom)) return false;
    if (ara->size() > b.size() &&
        ((GanxoEscripturaGiraArc && !GanxoEscripturaGiraArc()) || CanviaMidaFitxer(f, int32_t(b.size())) != 0)) {
        MostraMissatgeErrorId(68, nom);
        return false;
    }
    return true;
}

bool ReescriuRegistresGiraArc(BDXP *t, const std::vector<std::string> &registres)
{
    std::vector<uint8_t> ara;
    if (!LlegeixSencerGiraArc(t->pfBD, t->NomFitxer, &ara)) return false;
    if (ara.size() < t->OffsetPrimerRegistre) {
        MostraMissatgeErrorId(20, t->NomFitxer);
        return false;
    }
    std::vector<uint8_t> b(ara.begin(), ara.begin() + t->OffsetPrimerRegistre);
    b.reserve(t->OffsetPrimerRegistre + registres.size() * t->BytesPerRegistre + 1);
    for (const std::string &r : registres) b.insert(b.end(), r.begin(), r.begin() + t->BytesPerRegistre);
    b.push_back(0x1A);
    const uint32_t n = uint32_t(registres.size());
    for (int i = 0; i < 4; i++) b[4 + i] = uint8_t(n >> (8 * i));
    if (!EscriuSencerGiraArc(t->pfBD, t->NomFitxer, b, &ara)) return false;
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

int64_t TaulaEdicioGiraArc::Id(const std::string &r) const
{
    // A table without the graphic identifier (IdGrafic == ncamps) ties no record to an element.
    if (!t || t->IdGrafic >= t->ncamps) return -1;
    const CAMP_BDXP &c = t->Camp[t->IdGrafic];
    if (c.BytesAcumulats >= r.size()) return -1;
    const std::string s = r.substr(c.BytesAcumulats, c.BytesPerCamp);
    const size_t p = s.find_first_not_of(' ');
    if (p == std::string::npos) return -1;
    char *fi = nullptr;
    const unsigned long long v = strtoull(s.c_str() + p, &fi, 10);
    return fi == s.c_str() + p ? -1 : int64_t(v);
}

void TaulaEdicioGiraArc::PosaEnter(std::string &r, uint32_t camp, uint64_t x) const
{
    if (camp >= t->ncamps) return;
    const CAMP_BDXP &c = t->Camp[camp];
    // As "%*llu" would give it, right-aligned in the field (a wider number keeps its last digits), without
    // formatting through printf: a renumbering writes every record of the table.
    char d[20];
    size_t k = 0;
    do {
        d[k++] = char('0' + x % 10);
        x /= 10;
    } while (x);
    const size_t amplada = c.BytesPerCamp, n = std::min(k, amplada);
    char *q = &r[c.BytesAcumulats];
    memset(q, ' ', amplada - n);
    for (size_t i = 0; i < n; i++) q[amplada - 1 - i] = d[i];
}

void TaulaEdicioGiraArc::PosaReal(std::string &r, uint32_t camp, double x) const
{
    if (camp >= t->ncamps) return;
    const CAMP_BDXP &c = t->Camp[camp];
    std::string s = FormataText("%*.*f", int(c.BytesPerCamp), int(c.decimals), x);
    if (s.size() > c.BytesPerCamp) s = std::string(c.BytesPerCamp, '*'); // as the engine marks a number that does not fit
    memcpy(&r[c.BytesAcumulats], s.data(), s.size());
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
    std::vector<std::string> vells, nous;
    if (!o->Registres(&vells)) return false;
    for (std::string &r : vells) {
        const int64_t id = o->Id(r);
        if (id == int64_t(k)) continue;
        if (id > int64_t(k)) o->PosaEnter(r, o->t->IdGrafic, uint64_t(id - 1));
        nous.push_back(std::move(r));
    }
    if (esborrats) *esborrats = uint32_t(vells.size() - nous.size());
    return ReescriuRegistresGiraArc(o->t, nous);
}
