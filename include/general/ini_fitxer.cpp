// The text of a cached file: parsing it into sections, finding and adding entries, the arguments and
// results of the calls, and what another process wrote meanwhile.
#include "general/ini.h"
#include "general/ini_intern.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <deque>
#include <map>
#include <set>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>
#ifdef _WIN32
#include <io.h>
#endif

#include "general/cadenes.h"
#include "general/camins.h"
#include "general/carac.h"
#include "general/codipag.h"
#include "general/copiafit.h"
#include "general/datfitx.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "compat/paths.h"
#include "general/directori.h"
#include "general/docxml.h"
#include "general/nomfitx.h"
#include "general/temporal.h"
#include "general/textcomu.h"

using namespace ini;

namespace ini {

// ---- the file's text ----

// Is the line that starts at p a comment line?
bool EsLiniaComentari(const char *p) { return *p == ';'; }

// The next "\n[" at or after p, below fi; null when none.
const char *CercaCapcalera(const char *p, const char *fi)
{
    // Brackets are rarer than line ends: each one found is checked for the line end before it.
    for (const char *q = p + 1; q < fi; q++) {
        q = (const char *)memchr(q, '[', size_t(fi - q));
        if (!q) return nullptr;
        if (q[-1] == '\n') return q - 1;
    }
    return nullptr;
}

// Parses the key area [inici, fi) of a section (capcalera: its first line is the rest of the header
// line, which holds no key). Returns where the text left after the last key starts.
const char *LlegeixClaus(SECCIO_INI *s, const char *inici, const char *fi, uint32_t pista, bool capcalera)
{
    const char *run = inici;
    const char *linia = inici;
    bool primera = true;
    while (linia < fi) {
        const char *fl = (const char *)memchr(linia, '\n', size_t(fi - linia));
        if (!fl) fl = fi;
        const char *igual = !(primera && capcalera) && !EsLiniaComentari(linia)
                                ? (const char *)memchr(linia, '=', size_t(fl - linia))
                                : nullptr;
        primera = false;
        if (igual) {
            // The key is this line, found here: its comment is the text of the run before it (past the run's
            // line end, or the rest of the header line that begins the first run).
            AfegeixClauLlegida(s, *run != '\n' ? run : run + 1, linia, igual, fl, pista);
            run = fl;
        }
        linia = fl < fi ? fl + 1 : fi;
    }
    return run;
}

bool TeTextReal(const char *a, const char *b)
{
    for (; a < b; a++)
        if (!EsBlancOSalt(*a)) return true;
    return false;
}

std::string TextEscrit(FITXER_INI *f)
{
    std::vector<SECCIO_INI *> seccions;
    for (uint32_t i = 0; i < f->n_seccions; i++) seccions.push_back(&f->seccions[i]);
    std::stable_sort(seccions.begin(), seccions.end(), [](SECCIO_INI *a, SECCIO_INI *b) { return a->ordre < b->ordre; });
    std::string t;
    bool primera = true;
    for (SECCIO_INI *s : seccions) {
        if (!primera) t += '\n';
        primera = false;
        if (s->comentari && s->llarg_comentari) {
            t += LiniesComentari(s->comentari, s->llarg_comentari);
            t += "\n\n";
        }
        t += '[';
        t.append(s->nom, s->llarg_nom);
        t += "]\n";
        std::vector<CLAU_INI *> claus;
        for (uint32_t k = 0; k < s->n_claus; k++) claus.push_back(&s->claus[k]);
        std::stable_sort(claus.begin(), claus.end(), [](CLAU_INI *a, CLAU_INI *b) { return a->ordre < b->ordre; });
        for (CLAU_INI *c : claus) {
            if (c->comentari && c->llarg_comentari) {
                t += LiniesComentari(c->comentari, c->llarg_comentari);
                t += '\n';
            }
            t += LiniaClau(c);
            t += '\n';
        }
    }
    if (f->text_final && f->llarg_text_final) {
        t += '\n';
        t += LiniesComentari(f->text_final, f->llarg_text_final);
        t += '\n';
    }
    return t;
}

// Parses a whole text (framed by line ends) into the entry's sections.
// The text (a heap block) passes to the entry, whose sections' texts it then holds.
int LlegeixText(FITXER_INI *f, char *text, size_t llarg, size_t capacitat, const char *cami)
{
    const char *fi = text + llarg;
    uint32_t claudators = (uint32_t)std::count(text, text + llarg, '[');
    if (!f->memoria) {
        f->memoria = new MEMORIA_INI;
        f->memoria->primer = std::clamp<size_t>(llarg, 1024, kMidaTros);
    }
    f->memoria->Adopta(text, llarg, capacitat);
    const char *cur = text;
    for (;;) {
        const char *capcalera = CercaCapcalera(cur, fi);
        if (!capcalera) break;
        const char *seguent = CercaCapcalera(capcalera + 1, fi);
        const char *fi_bloc = seguent ? seguent : fi;
        if (LlegeixSeccioBlocINI(f, nullptr, cur, &fi_bloc, 0, claudators) != 0) return 1;
        cur = fi_bloc;
        if (!seguent) break;
    }
    // The text after the last key of the last section (or the whole text of a file without sections,
    // which is kept instead of being lost).
    std::string final = Comentari(cur, fi);
    free(f->text_final);
    f->text_final = nullptr;
    f->llarg_text_final = 0;
    if (!final.empty()) {
        f->text_final = strdup(final.c_str());
        if (!f->text_final) {
            MostraErrorMancaMemoria();
            return 1;
        }
        f->llarg_text_final = (uint32_t)final.size();
    }
    OrdenaSeccions(f);
    if (FusionaSeccionsDuplicadesINI(f)) f->modificat = 1;
    f->pista_seccio = f->n_seccions / 2;
    f->seguent_ordre_seccio = f->n_seccions;
    (void)cami;
    return 0;
}

// The entry of a file, created and read when not cached; the index in the cache or -1.
int32_t TrobaEntrada(const char *cami, int per_escriure)
{
    if (!cami) return -1;
    RegistraSortida();
    uint32_t pos;
    // A recorded name carries its drive or share, so it is never blank: the test of a blank name waits for
    // a name not recorded.
    if (int32_t i = EntradaRecordada(cami, &pos); i >= 0) {
        g_pista = (uint32_t)i;
        FesMesRecent((uint32_t)i);
        return i;
    }
    if (EsCadenaBuida(cami)) return -1;
    ObertaINI oberta;
    std::string clau = ClauObrint(cami, &oberta);
    if (clau.empty()) clau = ClauDeCami(cami);
    int32_t i = CercaEntrada(clau, &pos);
    bool expandit = false;
    if (i < 0 && cami[0] != ':' && clau.find('~') != std::string::npos) {
        expandit = true;
        char llarg[MAX_PATH];
        CopiaCadenaAcotada(llarg, clau.c_str(), sizeof llarg);
        ExpandeixNomsCurts(llarg);
        if (GanxoMajuscules) GanxoMajuscules(llarg);
        clau = llarg;
        i = CercaEntrada(clau, &pos);
    }
    if (i < 0) {
        if (g_n_fitxers == g_capacitat) {
            if (g_capacitat < kMaximFitxers) {
                uint32_t nova = std::min(g_capacitat + kCreixementCache, kMaximFitxers);
                FITXER_INI *n = (FITXER_INI *)realloc(g_fitxers, nova * sizeof(FITXER_INI));
                if (!n) {
                    MostraErrorMancaMemoria();
                    return -1;
                }
                memset(n + g_capacitat, 0, (nova - g_capacitat) * sizeof(FITXER_INI));
                g_fitxers = n;
                g_capacitat = nova;
            } else {
                int32_t vell = -1;
                for (uint32_t k = 0; k < g_n_fitxers; k++)
                    if (g_fitxers[k].recencia == g_capacitat - 1) vell = (int32_t)k;
                if (vell < 0) {
                    char text[512];
                    snprintf(text, sizeof text, stb(0, 486, 3), 3081L, kModul);
                    MostraMissatgeError(text);
                    return -1;
                }
                BuidaEntrada((uint32_t)vell, true);
                CercaEntrada(clau, &pos);
            }
        }
        FITXER_INI nova{};
        nova.recencia = g_n_fitxers;
        nova.clau = strdup(clau.c_str());
        nova.cami = strdup(cami);
        if (!nova.clau || !nova.cami) {
            free(nova.clau);
            free(nova.cami);
            MostraErrorMancaMemoria();
            return -1;
        }
        if (LlegeixFitxerINIObert(&nova, cami, per_escriure, &oberta) != 0) {
            AlliberaEntrada(&nova);
            return -1;
        }
        memmove(g_fitxers + pos + 1, g_fitxers + pos, (g_n_fitxers - pos) * sizeof(FITXER_INI));
        g_fitxers[pos] = nova;
        g_n_fitxers++;
        i = (int32_t)pos;
    }
    // A name that short names were expanded in depends on the disk: it is resolved every time.
    if (!expandit) RecordaClau(cami, clau, i);
    g_pista = (uint32_t)i;
    FesMesRecent((uint32_t)i);
    return i;
}

Argument Prepara(const char *s, bool valor)
{
    Argument a;
    if (!s) return a;
    a.present = true;
    a.text = RetallaBlancs(s);
    if (valor) a.text = ValorSenseCometes(a.text);
    // The hook converts in place, within the text's own terminated bytes.
    if (GanxoTextAFitxer) {
        GanxoTextAFitxer(a.text.data());
        a.text.resize(strlen(a.text.c_str()));
    }
    return a;
}

void PreparaVista(const char *s, bool valor, Vista &a)
{
    if (!s) return;
    a.present = true;
    const char *inici = s, *fi = s + strlen(s);
    Retallat(inici, fi, false);
    if (valor && fi - inici > 2 && ((*inici == '"' && fi[-1] == '"') || (*inici == '\'' && fi[-1] == '\''))) {
        inici++;
        fi--;
    }
    if (GanxoTextAFitxer && GanxoTextAFitxer != RetornaArgument) {
        a.propi.assign(inici, fi);
        GanxoTextAFitxer(a.propi.data());
        a.propi.resize(strlen(a.propi.c_str()));
        a.p = a.propi.c_str();
        a.n = (uint32_t)a.propi.size();
    } else {
        a.p = inici;
        a.n = (uint32_t)(fi - inici);
    }
}

std::string AIntern(std::string s)
{
    // Converted in place in the text given; it ends where the conversion leaves its first NUL.
    if (GanxoTextDeFitxer && GanxoTextDeFitxer != RetornaArgument) GanxoTextDeFitxer(s.data());
    s.resize(strlen(s.c_str()));
    return s;
}

// Copies a value into the caller's buffer, cut to mida - 1.
DWORD CopiaValor(char *buffer, DWORD mida, const char *valor, size_t llarg)
{
    if (!buffer || mida == 0) return 0;
    if (!GanxoTextDeFitxer || GanxoTextDeFitxer == RetornaArgument) {
        // No conversion: the bytes go straight to the caller, with no copy between.
        size_t n = std::min<size_t>(llarg, mida - 1);
        memcpy(buffer, valor, n);
        buffer[n] = 0;
        return (DWORD)n;
    }
    std::string v = AIntern(std::string(valor, llarg));
    size_t n = std::min<size_t>(v.size(), mida - 1);
    memcpy(buffer, v.data(), n);
    buffer[n] = 0;
    return (DWORD)n;
}

// Copies a list of names (NUL after each, one more at the end); size - 2 when cut.
DWORD CopiaLlista(char *buffer, DWORD mida, const std::vector<std::string> &noms)
{
    if (!buffer || mida == 0) return 0;
    if (mida == 1) {
        buffer[0] = 0;
        return 0;
    }
    std::string tot;
    for (const std::string &n : noms) {
        tot += AIntern(n);
        tot += '\0';
    }
    if (tot.size() + 1 <= mida) {
        memcpy(buffer, tot.data(), tot.size());
        buffer[tot.size()] = 0;
        if (tot.empty()) buffer[1] = 0;
        return (DWORD)tot.size();
    }
    memcpy(buffer, tot.data(), mida - 2);
    buffer[mida - 2] = 0;
    buffer[mida - 1] = 0;
    return mida - 2;
}

std::vector<std::string> NomsSeccions(FITXER_INI *f)
{
    std::vector<SECCIO_INI *> s;
    for (uint32_t i = 0; i < f->n_seccions; i++) s.push_back(&f->seccions[i]);
    std::stable_sort(s.begin(), s.end(), [](SECCIO_INI *a, SECCIO_INI *b) { return a->ordre < b->ordre; });
    std::vector<std::string> noms;
    for (SECCIO_INI *x : s) noms.emplace_back(x->nom, x->llarg_nom);
    return noms;
}

std::vector<CLAU_INI *> ClausEnOrdre(SECCIO_INI *s)
{
    std::vector<CLAU_INI *> c;
    for (uint32_t k = 0; k < s->n_claus; k++) c.push_back(&s->claus[k]);
    std::stable_sort(c.begin(), c.end(), [](CLAU_INI *a, CLAU_INI *b) { return a->ordre < b->ordre; });
    return c;
}

// Removes the section at index i, handing its comment on; the hint becomes its index.
void TreuSeccio(FITXER_INI *f, uint32_t i)
{
    SECCIO_INI *s = &f->seccions[i];
    if (s->comentari && s->llarg_comentari) {
        std::string c(s->comentari, s->llarg_comentari);
        int32_t seguent = -1;
        for (uint32_t k = 0; k < f->n_seccions; k++)
            if (f->seccions[k].ordre > s->ordre && (seguent < 0 || f->seccions[k].ordre < f->seccions[seguent].ordre))
                seguent = (int32_t)k;
        if (seguent >= 0) {
            SECCIO_INI *n = &f->seccions[seguent];
            TextsTemporals tmp;
            std::string nou = n->comentari ? c + "\n" + std::string(n->comentari, n->llarg_comentari) : c;
            n->comentari = tmp.posa(nou);
            n->llarg_comentari = (uint32_t)nou.size();
            CompactaSeccioINI(n, 0);
        } else {
            std::string nou = f->text_final ? c + "\n" + std::string(f->text_final, f->llarg_text_final) : c;
            char *t = strdup(nou.c_str());
            if (t) {
                free(f->text_final);
                f->text_final = t;
                f->llarg_text_final = (uint32_t)nou.size();
            }
        }
    }
    if (AfegidesINI *a = Afegides(f)) {
        // The places of the waiting sections after it move down by one.
        if (i >= f->n_seccions - std::min(a->n, f->n_seccions)) a->n--;
        a->indexades = false;
    }
    AlliberaSeccio(&f->seccions[i]);
    memmove(f->seccions + i, f->seccions + i + 1, (f->n_seccions - i - 1) * sizeof(SECCIO_INI));
    f->n_seccions--;
    memset(f->seccions + f->n_seccions, 0, sizeof(SECCIO_INI));
    f->pista_seccio = i < f->n_seccions ? i : (i > 0 ? i - 1 : 0);
}

// A new section with the file's next order number, at the end of a cached file's array (waiting for its
// sorted place) or at its sorted place; its index or -1.
int32_t NovaSeccio(FITXER_INI *f, const std::string &nom)
{
    if (!ReservaSeccions(f, 0)) return -1;
    uint32_t pos = f->n_seccions;
    if (!f->clau) CercaSeccio(f, nom.data(), (uint32_t)nom.size(), &pos);
    memmove(f->seccions + pos + 1, f->seccions + pos, (f->n_seccions - pos) * sizeof(SECCIO_INI));
    SECCIO_INI *s = &f->seccions[pos];
    memset(s, 0, sizeof *s);
    TextsTemporals tmp;
    s->nom = tmp.posa(nom);
    s->llarg_nom = (uint32_t)nom.size();
    // The text of a file that has no section yet goes before the first one instead of being lost.
    if (f->n_seccions == 0 && f->text_final) {
        s->comentari = tmp.posa(std::string(f->text_final, f->llarg_text_final));
        s->llarg_comentari = f->llarg_text_final;
        free(f->text_final);
        f->text_final = nullptr;
        f->llarg_text_final = 0;
    }
    s->ordre = f->seguent_ordre_seccio++;
    f->n_seccions++;
    if (CompactaSeccioINI(s, 0) != 0) {
        AlliberaSeccio(s);
        memmove(f->seccions + pos, f->seccions + pos + 1, (f->n_seccions - pos - 1) * sizeof(SECCIO_INI));
        f->n_seccions--;
        memset(f->seccions + f->n_seccions, 0, sizeof(SECCIO_INI));
        return -1;
    }
    if (f->clau) {
        AfegidesINI &a = g_afegides[f->clau];
        a.n++;
        if (a.indexades) a.index.emplace(NomPlegat(s->nom, s->llarg_nom), pos);
    }
    f->pista_seccio = pos;
    return (int32_t)pos;
}

// The key lines of a list ("key=value" texts ended by an empty one) parsed into a section.
void LlegeixLlistaClaus(SECCIO_INI *s, const char *llista)
{
    std::string text = "\n";
    for (const char *p = llista; p && *p; p += strlen(p) + 1) {
        text += p;
        text += '\n';
    }
    std::vector<char> b(text.begin(), text.end());
    b.push_back(0);
    const char *inici = b.data();
    uint32_t iguals = (uint32_t)std::count(text.begin(), text.end(), '=');
    LlegeixClaus(s, inici, inici + text.size(), iguals, false);
    CompactaSeccioINI(s, 0);
}

std::string DescripcioCaixa()
{
    char nom[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, nom, sizeof nom);
    char *punt = strrchr(nom, '.');
    char *barra = strrchr(nom, '\\');
    if (punt && (!barra || punt > barra)) *punt = 0;
    return nom;
}

std::string Plegat(const char *nom, uint32_t llarg)
{
    std::string t;
    t.reserve(llarg);
    for (uint32_t k = 0; k < llarg; k++) t += Majuscula(nom[k]);
    return t;
}

std::string PlegatClau(const std::string &seccio, const std::string &clau)
{
    return Plegat(seccio.data(), (uint32_t)seccio.size()) + '\n' + Plegat(clau.data(), (uint32_t)clau.size());
}

CANVIS_INI *Canvis(FITXER_INI *f)
{
    if (!f->canvis) f->canvis = new CANVIS_INI;
    return f->canvis;
}

// Notes a change of a key, with its value as it was before this process first changed it.
void AnotaClau(FITXER_INI *f, const std::string &seccio, const std::string &clau)
{
    if (f->font_xml) return;
    std::pair<bool, std::string> abans{false, ""};
    int32_t si = CercaSeccio(f, seccio.data(), (uint32_t)seccio.size(), nullptr);
    if (si >= 0) {
        SECCIO_INI *s = &f->seccions[si];
        int32_t ci = CercaClau(s, clau.data(), (uint32_t)clau.size(), nullptr);
        if (ci >= 0) abans = {true, std::string(s->claus[ci].valor, s->claus[ci].llarg_valor)};
    }
    Canvis(f)->claus.emplace(PlegatClau(seccio, clau), abans);
}

// Notes a section deleted or replaced whole. Its keys' values as they stand go with it: a key written into
// the section afterwards (a writer that clears a section before filling it) is then compared, at
// write-back, with what this process read, not with its own deletion, which would take the file's
// unchanged key for another process's change.
void AnotaSeccio(FITXER_INI *f, const char *nom, uint32_t llarg)
{
    if (f->font_xml) return;
    CANVIS_INI *c = Canvis(f);
    int32_t si = CercaSeccio(f, nom, llarg, nullptr);
    if (si >= 0) {
        const SECCIO_INI *s = &f->seccions[si];
        const std::string seccio(s->nom, s->llarg_nom);
        for (uint32_t k = 0; k < s->n_claus; k++) {
            const CLAU_INI &cl = s->claus[k];
            c->claus.emplace(PlegatClau(seccio, std::string(cl.nom, cl.llarg_nom)),
                             std::pair<bool, std::string>{true, std::string(cl.valor, cl.llarg_valor)});
        }
    }
    c->seccions.insert(Plegat(nom, llarg));
}

bool Bloqueig::Pren(const char *cami)
{
    char sistema[MAX_PATH * 4];
    CopiaCadenaAcotada(sistema, cami, sizeof sistema);
    GanxoCami(sistema);
    for (int intent = 0; intent < 1000; intent++) {
        h = CreateFileA(sistema, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) return false;
        // One byte far past any data: a Windows lock also bars reading the bytes it covers.
        OVERLAPPED o{};
        o.OffsetHigh = 0x40000000;
        if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &o)) {
            Deixa();
            return false;
        }
        if (CamiEsDelFitxerObert(h, sistema)) return true;
        Deixa();
    }
    return false;
}

void Bloqueig::Deixa()
{
    if (h == INVALID_HANDLE_VALUE) return;
    OVERLAPPED o{};
    o.OffsetHigh = 0x40000000;
    UnlockFileEx(h, 0, 1, 0, &o);
    CloseHandle(h);
    h = INVALID_HANDLE_VALUE;
}

// Brings into the entry what another process wrote to the file since this one read it: every section and
// key this process did not change takes the file's present state. True when another process also changed
// a key that this process changed (the write-back then overwrites that change).
bool ReconciliaAmbDisc(FITXER_INI *f)
{
    FITXER_INI d{};
    d.cami = strdup(f->cami);
    if (!d.cami || LlegeixFitxerINI(&d, f->cami, 0) != 0) {
        AlliberaEntrada(&d);
        return false;
    }
    static const CANVIS_INI cap;
    const CANVIS_INI &c = f->canvis ? *f->canvis : cap;
    bool conflicte = false;
    for (const auto &[nom, abans] : c.claus) {
        size_t salt = nom.find('\n');
        int32_t si = CercaSeccio(&d, nom.data(), (uint32_t)salt, nullptr);
        std::pair<bool, std::string> ara{false, ""};
        if (si >= 0) {
            SECCIO_INI *s = &d.seccions[si];
            int32_t ci = CercaClau(s, nom.data() + salt + 1, uint32_t(nom.size() - salt - 1), nullptr);
            if (ci >= 0) ara = {true, std::string(s->claus[ci].valor, s->claus[ci].llarg_valor)};
        }
        if (ara != abans) conflicte = true;
    }
    auto canviada = [&](const std::string &plegat) { return c.seccions.count(plegat) > 0; };
    auto alguna_clau = [&](const std::string &plegat) {
        auto it = c.claus.lower_bound(plegat + '\n');
        return it != c.claus.end() && it->first.compare(0, plegat.size() + 1, plegat + '\n') == 0;
    };
    // Sections of the file. A name repeated in the file (the "ASSOCIAT" sections, kept apart) pairs its
    // occurrences in file order: the n-th of the file with the n-th of the entry. Paired with one section
    // of the entry each, they emptied it and filled it again in another order.
    auto per_ordre = [](const FITXER_INI *x) {
        return [x](uint32_t a, uint32_t b) { return x->seccions[a].ordre < x->seccions[b].ordre; };
    };
    std::vector<uint32_t> disc;
    std::vector<int32_t> entrada;
    for (uint32_t i = 0, j = 0, r = 0; i < d.n_seccions; i++, r++) {
        if (i == j) {
            // The next run of equal names, of the file and of the entry.
            for (j = i + 1; j < d.n_seccions && NomsIgualsINI(d.seccions[i].nom, d.seccions[i].llarg_nom,
                                                            d.seccions[j].nom, d.seccions[j].llarg_nom);)
                j++;
            disc.clear();
            for (uint32_t k = i; k < j; k++) disc.push_back(k);
            std::stable_sort(disc.begin(), disc.end(), per_ordre(&d));
            entrada.clear();
            r = 0;
            int32_t si = CercaSeccio(f, d.seccions[i].nom, d.seccions[i].llarg_nom, nullptr);
            if (si >= 0 && j - i > 1) {
                uint32_t lo = (uint32_t)si, hi = (uint32_t)si + 1;
                const SECCIO_INI &t = f->seccions[si];
                while (lo > 0 && NomsIgualsINI(t.nom, t.llarg_nom, f->seccions[lo - 1].nom, f->seccions[lo - 1].llarg_nom)) lo--;
                while (hi < f->n_seccions && NomsIgualsINI(t.nom, t.llarg_nom, f->seccions[hi].nom, f->seccions[hi].llarg_nom)) hi++;
                std::vector<uint32_t> run;
                for (uint32_t k = lo; k < hi; k++) run.push_back(k);
                std::stable_sort(run.begin(), run.end(), per_ordre(f));
                entrada.assign(run.begin(), run.end());
            } else if (si >= 0) {
                entrada.push_back(si);
            }
        }
        SECCIO_INI *sd = &d.seccions[disc[r]];
        std::string nom(sd->nom, sd->llarg_nom), plegat = Plegat(sd->nom, sd->llarg_nom);
        if (canviada(plegat)) continue;
        // Only occurrences past those the entry has make new sections, so the indices kept stay valid.
        int32_t si = r < entrada.size() ? entrada[r] : -1;
        if (si < 0) {
            si = NovaSeccio(f, nom);
            if (si < 0) continue;
        }
        SECCIO_INI *s = &f->seccions[si];
        TextsTemporals tmp;
        bool tocat = false;
        // A name repeated in a section (the "-SEPARA-" lines of old RELs) pairs its occurrences in order:
        // the n-th of the file with the n-th of the entry. Equal names lie together in file order, so the
        // next occurrence is the place after the previous one.
        int32_t anterior = -1;
        for (uint32_t k = 0; k < sd->n_claus; k++) {
            CLAU_INI *cd = &sd->claus[k];
            const bool repetida = k > 0 && NomsIgualsINI(cd->nom, cd->llarg_nom, sd->claus[k - 1].nom, sd->claus[k - 1].llarg_nom);
            std::string clau(cd->nom, cd->llarg_nom), valor(cd->valor, cd->llarg_valor);
            if (c.claus.count(plegat + '\n' + Plegat(cd->nom, cd->llarg_nom))) continue;
            int32_t ci;
            if (!repetida) ci = CercaClau(s, cd->nom, cd->llarg_nom, nullptr);
            else if (anterior >= 0 && (uint32_t)anterior + 1 < s->n_claus &&
                     NomsIgualsINI(cd->nom, cd->llarg_nom, s->claus[anterior + 1].nom, s->claus[anterior + 1].llarg_nom))
                ci = anterior + 1;
            else ci = -1;
            anterior = ci;
            if (ci < 0) {
                AfegeixClau(s, tmp, clau, valor, "", s->seguent_ordre_clau++, 0);
                tocat = true;
            } else if (s->claus[ci].llarg_valor != cd->llarg_valor || memcmp(s->claus[ci].valor, cd->valor, cd->llarg_valor) != 0) {
                s->claus[ci].valor = tmp.posa(valor);
                s->claus[ci].llarg_valor = cd->llarg_valor;
                tocat = true;
            }
        }
        if (tocat) CompactaSeccioINI(s, 0);
        // Keys the other process deleted: of a repeated name, the occurrences beyond those the file has.
        std::vector<uint32_t> esborrades;
        for (uint32_t a = 0; a < s->n_claus;) {
            const CLAU_INI *cl = &s->claus[a];
            uint32_t b = a + 1;
            while (b < s->n_claus && NomsIgualsINI(cl->nom, cl->llarg_nom, s->claus[b].nom, s->claus[b].llarg_nom)) b++;
            uint32_t al_disc = 0;
            int32_t di = CercaClau(sd, cl->nom, cl->llarg_nom, nullptr);
            if (di >= 0)
                for (uint32_t j = (uint32_t)di; j < sd->n_claus && al_disc < b - a &&
                                                NomsIgualsINI(cl->nom, cl->llarg_nom, sd->claus[j].nom, sd->claus[j].llarg_nom);
                     j++)
                    al_disc++;
            if (al_disc < b - a && !c.claus.count(plegat + '\n' + Plegat(cl->nom, cl->llarg_nom)))
                for (uint32_t k = a + al_disc; k < b; k++) esborrades.push_back(k);
            a = b;
        }
        for (size_t k = esborrades.size(); k-- > 0;) EsborraClauDeSeccioINI(&s->claus[esborrades[k]], s);
    }
    // Sections the other process deleted.
    for (uint32_t i = f->n_seccions; i-- > 0;) {
        SECCIO_INI *s = &f->seccions[i];
        if (CercaSeccio(&d, s->nom, s->llarg_nom, nullptr) >= 0) continue;
        std::string plegat = Plegat(s->nom, s->llarg_nom);
        if (canviada(plegat) || alguna_clau(plegat)) continue;
        TreuSeccio(f, i);
    }
    AlliberaEntrada(&d);
    return conflicte;
}

} // namespace ini

void *MEMORIA_INI::Reserva(size_t n)
{
    usat = (usat + alignof(CLAU_INI) - 1) & ~(alignof(CLAU_INI) - 1);
    if (trossos.empty() || usat + n > trossos.back().second) {
        // Each piece twice the last: the room left unused stays below the room used.
        size_t mida = std::max(n, trossos.empty() ? primer : std::min<size_t>(trossos.back().second * 2, kMidaTros));
        char *t = (char *)PrenBloc(mida, &mida);
        if (!t) return nullptr;
        trossos.emplace_back(t, mida);
        g_trossos[(uintptr_t)t] = (uintptr_t)t + mida;
        usat = 0;
    }
    void *p = trossos.back().first + usat;
    usat += n;
    return p;
}

void MEMORIA_INI::Adopta(char *text, size_t mida, size_t capacitat)
{
    textos.emplace_back(text, capacitat);
    g_trossos[(uintptr_t)text] = (uintptr_t)text + mida;
    escriptura = text;
    fi_text = text + mida;
}

MEMORIA_INI::~MEMORIA_INI()
{
    for (auto &[t, mida] : trossos) {
        g_trossos.erase((uintptr_t)t);
        DeixaBlocAmbMida(t, mida);
    }
    for (auto &[t, mida] : textos) {
        g_trossos.erase((uintptr_t)t);
        DeixaBlocAmbMida(t, mida);
    }
}

namespace ini {

// The room a section's texts take in a block, NUL-terminated.
size_t MidaBlocSeccio(const SECCIO_INI *s)
{
    size_t cal = 0;
    if (s->comentari) cal += s->llarg_comentari + 1;
    cal += s->llarg_nom + 1;
    for (uint32_t k = 0; k < s->n_claus; k++) {
        const CLAU_INI &c = s->claus[k];
        if (c.comentari) cal += c.llarg_comentari + 1;
        cal += c.llarg_nom + 1 + c.llarg_valor + 1;
    }
    return cal;
}

// Copies a section's texts into a block of MidaBlocSeccio bytes and points them there.
void CopiaBlocSeccio(SECCIO_INI *s, char *bloc)
{
    char *p = bloc;
    auto copia = [&](char *&text, uint32_t llarg) {
        if (llarg) memmove(p, text, llarg);
        p[llarg] = 0;
        text = p;
        p += llarg + 1;
    };
    if (s->comentari) copia(s->comentari, s->llarg_comentari);
    copia(s->nom, s->llarg_nom);
    for (uint32_t k = 0; k < s->n_claus; k++) {
        CLAU_INI &c = s->claus[k];
        if (c.comentari) copia(c.comentari, c.llarg_comentari);
        copia(c.nom, c.llarg_nom);
        copia(c.valor, c.llarg_valor);
    }
}

// Moves a section just read (its texts still in the parsed text, its keys in the shared array) into the
// file's pieces, laid out as CompactaSeccioINI lays out a block.
int PassaAPeces(FITXER_INI *f, SECCIO_INI *s)
{
    if (!f->memoria) f->memoria = new MEMORIA_INI;
    MEMORIA_INI *m = f->memoria;
    size_t cal = MidaBlocSeccio(s);
    CLAU_INI *claus = s->n_claus ? (CLAU_INI *)m->Reserva(s->n_claus * sizeof(CLAU_INI)) : nullptr;
    // The block goes over the parsed text when every text, in the block's order, lies in the file's text
    // past the place of its copy: each text is then moved back, never over one not yet moved.
    char *bloc = m->escriptura;
    const char *p = bloc;
    auto cap = [&](const char *text, uint32_t llarg) {
        if (p && (text <= p || text + llarg > m->fi_text)) p = nullptr;
        if (p) p += llarg + 1;
    };
    if (s->comentari) cap(s->comentari, s->llarg_comentari);
    cap(s->nom, s->llarg_nom);
    for (uint32_t k = 0; k < s->n_claus && p; k++) {
        const CLAU_INI &c = s->claus[k];
        if (c.comentari) cap(c.comentari, c.llarg_comentari);
        cap(c.nom, c.llarg_nom);
        cap(c.valor, c.llarg_valor);
    }
    if (p) m->escriptura += cal;
    else bloc = (char *)m->Reserva(cal);
    if ((s->n_claus && !claus) || !bloc) {
        MostraErrorMancaMemoria();
        return 1;
    }
    if (s->n_claus) memcpy(claus, s->claus, s->n_claus * sizeof(CLAU_INI));
    s->claus = claus;
    s->capacitat_claus = s->n_claus;
    CopiaBlocSeccio(s, bloc);
    s->bloc = bloc;
    s->capacitat_bloc = s->usat_bloc = s->inici_lliure = (uint32_t)cal;
    return 0;
}

} // namespace ini
