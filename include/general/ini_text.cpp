// The text of profile files: sections and keys parsed from it, merged, compacted and written back.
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
#include "compat/crt.h"
#include "compat/paths.h"
#include "general/directori.h"
#include "general/docxml.h"
#include "general/nomfitx.h"
#include "general/temporal.h"
#include "general/textcomu.h"

using namespace ini;

// ---- the text of profile files ----

char *ExtreuTextRetallat(char *text)
{
    if (!text) return nullptr;
    while (EsBlancOSalt(*text)) text++;
    if (!*text) return nullptr;
    char *fi = text + strlen(text);
    while (fi > text && EsBlancOSalt(fi[-1])) fi--;
    *fi = 0;
    return text;
}

int CompactaSeccioINI(SECCIO_INI *s, uint32_t espai)
{
    if (!s) return 1;
    size_t cal = MidaBlocSeccio(s);
    size_t capacitat = cal + espai;
    char *bloc = (char *)malloc(capacitat ? capacitat : 1);
    if (!bloc) {
        MostraErrorMancaMemoria();
        return 1;
    }
    CopiaBlocSeccio(s, bloc);
    AlliberaPropi(s->bloc);
    s->bloc = bloc;
    s->capacitat_bloc = (uint32_t)capacitat;
    s->usat_bloc = (uint32_t)cal;
    s->inici_lliure = (uint32_t)cal;
    return 0;
}

int LlegeixClauINI(SECCIO_INI *s, const char *inici, const char **fi, uint32_t pista)
{
    if (!s || !inici || !fi || !*fi) return 1;
    const char *final = *fi;
    // A run that does not begin with a line end begins with the rest of a header line: no key there.
    bool capcalera = *inici != '\n';
    const char *linia = capcalera ? inici : inici + 1;
    const char *primera = linia;
    const char *linia_clau = nullptr, *igual = nullptr;
    bool primera_linia = true;
    while (linia < final) {
        const char *fl = (const char *)memchr(linia, '\n', size_t(final - linia));
        if (!fl) fl = final;
        if (!(primera_linia && capcalera) && !EsLiniaComentari(linia)) {
            const char *e = (const char *)memchr(linia, '=', size_t(fl - linia));
            if (e) {
                linia_clau = linia;
                igual = e;
                break;
            }
        }
        primera_linia = false;
        linia = fl < final ? fl + 1 : final;
    }
    if (!linia_clau) {
        *fi = inici; // given back: it belongs to what follows
        return 0;
    }
    const char *fl = (const char *)memchr(linia_clau, '\n', size_t(final - linia_clau));
    if (!fl) fl = final;
    return ini::AfegeixClauLlegida(s, primera, linia_clau, igual, fl, pista) ? 0 : 1;
}

namespace ini {

bool AfegeixClauLlegida(SECCIO_INI *s, const char *primera, const char *linia_clau, const char *igual, const char *fl,
                        uint32_t pista)
{
    // The texts point into the parsed text until the section's block is compacted.
    const char *na = linia_clau, *nb = igual;
    while (na < nb && EsBlancOSalt(*na)) na++;
    while (nb > na && EsBlancOSalt(nb[-1])) nb--;
    const char *va = igual + 1, *vb = fl;
    while (va < vb && EsBlanc(*va)) va++;
    while (vb > va && EsBlanc(vb[-1])) vb--;
    if (vb - va > 2 && ((*va == '"' && vb[-1] == '"') || (*va == '\'' && vb[-1] == '\''))) {
        va++;
        vb--;
    }
    const char *ca = primera, *cb = linia_clau;
    while (ca < cb && EsBlancOSalt(*ca)) ca++;
    while (cb > ca && EsBlancOSalt(cb[-1])) cb--;
    if (!ReservaClaus(s, pista)) return false;
    CLAU_INI &c = s->claus[s->n_claus];
    memset(&c, 0, sizeof c);
    c.nom = (char *)na;
    c.llarg_nom = uint32_t(nb - na);
    c.valor = (char *)va;
    c.llarg_valor = uint32_t(vb - va);
    if (cb > ca) {
        c.comentari = (char *)ca;
        c.llarg_comentari = uint32_t(cb - ca);
    }
    c.ordre = s->n_claus;
    s->n_claus++;
    return true;
}

} // namespace ini

int LlegeixSeccioBlocINI(FITXER_INI *f, SECCIO_INI *seccio, const char *inici, const char **fi, int mode,
                         uint32_t pista)
{
    if (!inici || !fi || !*fi) return 1;
    const char *final = *fi;
    const char *cami = f ? f->cami : nullptr;
    const char *capcalera = CercaCapcalera(inici, final);
    if (!capcalera && inici < final && inici[0] == '[') capcalera = inici - 1; // a block that starts at its header
    if (!capcalera) {
        // Only text: a "]" outside comment lines is a malformed header.
        for (const char *l = inici; l < final;) {
            const char *fl = (const char *)memchr(l, '\n', size_t(final - l));
            if (!fl) fl = final;
            if (!EsLiniaComentari(l) && memchr(l, ']', size_t(fl - l)) && mode != 0) {
                if (cami) MostraErrorNom(984, cami);
                else MostraErrorId(985);
                return 1;
            }
            l = fl < final ? fl + 1 : final;
        }
        return 0; // nothing of a section: the text belongs to what follows
    }
    const char *nom_inici = capcalera + 2;
    const char *fi_linia = (const char *)memchr(nom_inici, '\n', size_t(final - nom_inici));
    if (!fi_linia) fi_linia = final;
    const char *tanca = (const char *)memchr(nom_inici, ']', size_t(fi_linia - nom_inici));
    if (!tanca) {
        if (cami) MostraErrorNom(447, cami);
        else MostraErrorId(448);
        return 1;
    }
    const char *na = nom_inici, *nb = tanca;
    Retallat(na, nb, false);
    const char *ca = inici, *cb = capcalera > inici ? capcalera : inici;
    Retallat(ca, cb, true);

    SECCIO_INI nova{};
    SECCIO_INI *s = &nova;
    uint32_t ordre = 0;
    if (mode == 0) {
        if (!f) return 1;
        ordre = f->n_seccions;
    } else if (seccio) {
        ordre = seccio->ordre;
    }
    // The texts point into the parsed text until the one compaction below.
    s->nom = (char *)na;
    s->llarg_nom = uint32_t(nb - na);
    if (cb > ca) {
        s->comentari = (char *)ca;
        s->llarg_comentari = uint32_t(cb - ca);
    }
    s->ordre = ordre;

    // A section that joins a file entry gathers its keys in one array kept from section to section, and
    // then moves to the entry's pieces.
    bool a_peces = mode == 0 && f;
    if (a_peces) {
        s->claus = g_claus_lectura;
        s->capacitat_claus = g_capacitat_lectura;
    }
    // The keys' hint is this block's own count: the file's hint counts sections, and taken for every
    // section it would make reading cost the square of their number.
    uint32_t iguals = (uint32_t)std::count(tanca, final, '=');
    const char *resta = LlegeixClaus(s, tanca + 1, final, iguals, true);
    if (a_peces) {
        g_claus_lectura = s->claus;
        g_capacitat_lectura = s->capacitat_claus;
    }
    // The lines after the last key belong to the next section (or are the file's trailing text).
    *fi = TeTextReal(resta, final) ? resta : final;

    if (a_peces ? PassaAPeces(f, s) != 0 : CompactaSeccioINI(s, 0) != 0) {
        if (a_peces && s->claus == g_claus_lectura) s->claus = nullptr;
        AlliberaSeccio(s);
        return 1;
    }
    OrdenaClaus(s);
    if (TreuClausDuplicadesINI(s, cami) && f) f->modificat = 1;
    s->seguent_ordre_clau = s->n_claus;

    if (mode == 0) {
        if (!ReservaSeccions(f, pista)) {
            AlliberaSeccio(s);
            return 1;
        }
        f->seccions[f->n_seccions++] = *s;
    } else {
        if (!seccio) {
            AlliberaSeccio(s);
            return 1;
        }
        AlliberaSeccio(seccio);
        *seccio = *s;
    }
    return 0;
}

int LlegeixFitxerINI(FITXER_INI *f, const char *cami, int per_escriure)
{
    return LlegeixFitxerINIObert(f, cami, per_escriure, nullptr);
}

namespace ini {

int LlegeixFitxerINIObert(FITXER_INI *f, const char *cami, int per_escriure, ObertaINI *oberta)
{
    if (!f || !cami) return 1;
    if (cami[0] == '\\' && cami[1] == '\\') {
        char arrel[MAX_PATH];
        DonaArrelUNC(arrel, cami);
        bool connectat = false;
        for (uint32_t i = 0; i < g_n_fitxers && !connectat; i++) {
            char altra[MAX_PATH];
            const char *c = g_fitxers[i].cami;
            if (c && c[0] == '\\' && c[1] == '\\' && DonaArrelUNC(altra, c) && NomsIguals(altra, arrel)) connectat = true;
        }
        if (!connectat) ConnectaRecursXarxa(cami);
    }
    if (cami[0] == ':' && g_text_node_xml) {
        // A profile held in an XML node: its text, framed by line ends, parsed as a file.
        std::string normal = "\n";
        for (size_t i = 0; i < g_text_node_xml->size(); i++) {
            char c = (*g_text_node_xml)[i];
            if (c == '\r' && i + 1 < g_text_node_xml->size() && (*g_text_node_xml)[i + 1] == '\n') continue;
            normal += c;
        }
        normal += '\n';
        char *text = (char *)malloc(normal.size());
        if (!text) {
            MostraErrorMancaMemoria();
            return 1;
        }
        memcpy(text, normal.data(), normal.size());
        return LlegeixText(f, text, normal.size(), normal.size(), cami) != 0 ? 1 : 0;
    }
    // Binary: the line ends are read below, and a Ctrl+Z, which ends a text-mode read, must not cut off
    // the rest of a file that is later written back whole. The file is opened at once (a missing one is
    // told apart only when the open fails), and its time and size come from the open file itself.
    FILE *fp = nullptr;
    int64_t previst = -1;
    bool estat = false;
    // The attributes the opening saw, for a text kept for a later reader of the file.
    DWORD atributs = 0;
    bool amb_atributs = false;
    if (oberta && oberta->fp) {
        // Opened while its key was found: read from that opening, with what it saw of the file.
        std::swap(fp, oberta->fp);
        f->data_fitxer = oberta->data;
        previst = oberta->mida;
        atributs = oberta->atributs;
        amb_atributs = oberta->amb_atributs;
        estat = true;
    } else if (!(oberta && oberta->absent)) {
        fp = ObreFitxer(cami, "rb");
    }
    if (!fp) {
        if ((oberta && oberta->absent) || AccesFitxer(cami, 0) != 0) {
            if (!per_escriure) return 1;
            return 0; // an empty profile, written when it gets something
        }
        MostraErrorNom(3, cami);
        return 1;
    }
    g_fitxers_llegits++;
    // Read straight into the block below, through no buffer of the stream's own.
    setvbuf(fp, nullptr, _IONBF, 0);
    // The opening already looked at the file (to refuse a folder): its time and size are taken from there.
    if (!estat && compat::OpenedStatus(fp, &f->data_fitxer, &previst, nullptr, &atributs)) amb_atributs = true;
    else if (!estat && !DadesFitxerObert(fp, &f->data_fitxer, &previst)) {
        bool existeix;
        f->data_fitxer = DataFitxer(cami, &existeix);
        previst = DonaMidaFitxerObert(fp);
    }
    // Read straight into a heap block of the file's size, framed by line ends; a file that grows meanwhile
    // is read to its end. The block then holds the sections' texts.
    size_t capacitat = size_t(previst > 0 ? previst : 0) + 3, llarg = 1;
    if (capacitat >= kBlocReservable / 2) ComencaLecturaGran();
    char *text = (char *)PrenBloc(capacitat, &capacitat);
    bool error = !text;
    while (!error) {
        if (capacitat - llarg < 2) {
            char *t = (char *)CreixBloc(text, llarg, capacitat + capacitat / 2 + 65536, &capacitat);
            if (!t) {
                error = true;
                break;
            }
            text = t;
        }
        const size_t demanats = capacitat - 1 - llarg;
        bool fallada = false;
        size_t n = compat::ReadUnbufferedStream(fp, text + llarg, demanats, &fallada);
        llarg += n;
        if (fallada) {
            error = true;
            break;
        }
        // Read to the size its opening saw, a file ends where a read gives less than asked.
        if (n == 0 || (n < demanats && previst > 0 && int64_t(llarg - 1) >= previst)) break;
    }
    error = error || ferror(fp) != 0;
    fclose(fp);
    if (error) {
        DeixaBloc(text);
        if (text) MostraErrorNom(20, cami);
        else MostraErrorMancaMemoria();
        return 1;
    }
    text[0] = '\n';
    // A NUL byte is no text: such a file is refused rather than cut short and rewritten.
    if (memchr(text, 0, llarg)) {
        DeixaBloc(text);
        MostraErrorNom(128, cami);
        return 1;
    }
    if (amb_atributs && AmbitTextsFitxers::Obert())
        AmbitTextsFitxers::Guarda(cami, text + 1, llarg - 1, f->data_fitxer, atributs);
    // A UTF-8 byte-order mark before the first line is no part of it: left there it would hide the first
    // header, and the keys under it would be written back as comments.
    // Files written by editors that put a mark before an existing one carry several: all of them go.
    size_t marques = 0;
    while (llarg - 1 - marques >= 3 && memcmp(text + 1 + marques, "\xEF\xBB\xBF", 3) == 0) marques += 3;
    // Text mode: a CR LF pair is one line end, and so is a CR alone (files from old systems). The text
    // only shrinks, so it is normalised in place.
    size_t escrit = 1;
    for (size_t i = 1 + marques; i < llarg;) {
        const char *cr = (const char *)memchr(text + i, '\r', llarg - i);
        size_t fi = cr ? size_t(cr - text) : llarg;
        if (escrit != i) memmove(text + escrit, text + i, fi - i);
        escrit += fi - i;
        if (!cr) break;
        if (fi + 1 >= llarg || text[fi + 1] != '\n') text[escrit++] = '\n';
        i = fi + 1;
    }
    text[escrit++] = '\n';
    if (LlegeixText(f, text, escrit, capacitat, cami) != 0) return 1;
    return 0;
}

} // namespace ini

const char *TextSeccionsINI(SECCIO_INI *seccions, uint32_t n)
{
    if (!seccions || n == 0) return nullptr;
    std::vector<SECCIO_INI *> s;
    for (uint32_t i = 0; i < n; i++) s.push_back(&seccions[i]);
    std::stable_sort(s.begin(), s.end(), [](SECCIO_INI *a, SECCIO_INI *b) { return a->ordre < b->ordre; });
    std::string t = "\n";
    bool primera = true;
    for (SECCIO_INI *x : s) {
        if (primera) {
            t += '[';
            t.append(x->nom, x->llarg_nom);
            t += "]\n";
        } else {
            t += '\n';
            if (x->comentari) t += LiniesComentari(x->comentari, x->llarg_comentari);
            t += '\n';
        }
        primera = false;
        for (CLAU_INI *c : ClausEnOrdre(x)) {
            if (c->comentari) {
                t += LiniesComentari(c->comentari, c->llarg_comentari);
                t += '\n';
            }
            t += LiniaClau(c);
            t += '\n';
        }
    }
    g_text_seccions = t;
    return g_text_seccions.c_str();
}

int FusionaSeccionsDuplicadesINI(FITXER_INI *f)
{
    if (!f) return 0;
    OrdenaAfegides(f);
    int fusionat = 0;
    // The array is compacted in one pass, each section moved at most once: moving the rest of the array
    // down after every merge made a large profile with sections repeated here and there cost the square of
    // its size.
    const uint32_t n = f->n_seccions;
    uint32_t escrit = 0, i = 0;
    auto mou = [&](uint32_t des_de, uint32_t quantes) {
        if (escrit != des_de && quantes) {
            memmove(f->seccions + escrit, f->seccions + des_de, quantes * sizeof(SECCIO_INI));
            g_registres_moguts += quantes;
        }
        escrit += quantes;
    };
    // What is left goes down whole, and the room freed is cleared.
    auto acaba = [&]() {
        mou(i, n - i);
        if (escrit < n) memset(f->seccions + escrit, 0, (n - escrit) * sizeof(SECCIO_INI));
        f->n_seccions = escrit;
        return fusionat;
    };
    while (i < n) {
        SECCIO_INI *a = &f->seccions[i];
        uint32_t j = i + 1;
        while (j < n && NomsIgualsINI(a->nom, a->llarg_nom, f->seccions[j].nom, f->seccions[j].llarg_nom)) j++;
        // A section met once needs no copy of its name.
        if (j - i < 2 || NomsIguals(std::string(a->nom, a->llarg_nom).c_str(), "ASSOCIAT")) {
            mou(i, j - i);
            i = j;
            continue;
        }
        const char *text = TextSeccionsINI(f->seccions + i, j - i);
        if (!text) return acaba();
        std::string copia = text;
        SECCIO_INI unida{};
        uint32_t primer_ordre = f->seccions[i].ordre;
        std::string comentari;
        for (uint32_t k = i; k < j; k++)
            if (f->seccions[k].ordre <= primer_ordre) {
                primer_ordre = f->seccions[k].ordre;
                comentari = f->seccions[k].comentari ? std::string(f->seccions[k].comentari, f->seccions[k].llarg_comentari) : "";
            }
        unida.ordre = primer_ordre;
        // The first section's comment stays with the merged section.
        std::string ple = comentari + copia;
        const char *fi = ple.c_str() + ple.size();
        if (LlegeixSeccioBlocINI(f, &unida, ple.c_str(), &fi, 2, 0) != 0) return acaba();
        unida.ordre = primer_ordre;
        // Whatever followed the last key of the run stays with the merged section's last lines.
        for (uint32_t k = i; k < j; k++) AlliberaSeccio(&f->seccions[k]);
        f->seccions[escrit++] = unida;
        i = j;
        fusionat = 1;
        f->modificat = 1;
    }
    return acaba();
}

int TreuClausDuplicadesINI(SECCIO_INI *s, const char *cami)
{
    if (!s) return 0;
    int tret = 0;
    // Compacted in one pass, each key moved at most once, as the sections of a file are.
    const uint32_t n = s->n_claus;
    uint32_t escrit = 0;
    for (uint32_t i = 0; i < n;) {
        uint32_t j = i + 1;
        while (j < n && NomsIgualsINI(s->claus[i].nom, s->claus[i].llarg_nom, s->claus[j].nom, s->claus[j].llarg_nom))
            j++;
        if (j - i < 2 || NomsIguals(std::string(s->claus[i].nom, s->claus[i].llarg_nom).c_str(), "-SEPARA-")) {
            if (escrit != i) {
                memmove(s->claus + escrit, s->claus + i, (j - i) * sizeof(CLAU_INI));
                g_registres_moguts += j - i;
            }
            escrit += j - i;
            i = j;
            continue;
        }
        // The first occurrence in the file stays.
        uint32_t queda = i;
        for (uint32_t k = i; k < j; k++)
            if (s->claus[k].ordre < s->claus[queda].ordre) queda = k;
        bool diferents = false;
        std::string valor(s->claus[queda].valor, s->claus[queda].llarg_valor);
        for (uint32_t k = i; k < j; k++)
            if (k != queda && std::string(s->claus[k].valor, s->claus[k].llarg_valor) != valor) diferents = true;
        if (diferents) {
            std::string nom(s->claus[queda].nom, s->claus[queda].llarg_nom), seccio(s->nom, s->llarg_nom);
            std::string text = Formata(stb(0, 128, 3), cami ? cami : "");
            text += " ";
            text += Formata(stb(0, 453, 3), nom.c_str(), seccio.c_str());
            text += " ";
            text += stb(0, 469, 3);
            MostraMissatgeError(text.c_str());
        }
        if (escrit != queda) {
            s->claus[escrit] = s->claus[queda];
            g_registres_moguts++;
        }
        escrit++;
        tret = 1;
        i = j;
    }
    if (escrit < n) memset(s->claus + escrit, 0, (n - escrit) * sizeof(CLAU_INI));
    s->n_claus = escrit;
    if (tret) CompactaSeccioINI(s, 0);
    return tret;
}

uint64_t RegistresMogutsINI(void) { return g_registres_moguts; }

uint64_t FitxersLlegitsINI(void) { return g_fitxers_llegits; }

int EsborraClauDeSeccioINI(CLAU_INI *clau, SECCIO_INI *s)
{
    if (!clau || !s || s->n_claus == 0) return 0;
    uint32_t i = uint32_t(clau - s->claus);
    if (i >= s->n_claus) return 0;
    TextsTemporals tmp;
    if (clau->comentari && clau->llarg_comentari && i + 1 < s->n_claus) {
        CLAU_INI &seguent = s->claus[i + 1];
        std::string c(clau->comentari, clau->llarg_comentari);
        std::string nou = seguent.comentari ? c + "\n" + std::string(seguent.comentari, seguent.llarg_comentari) : c;
        seguent.comentari = tmp.posa(nou);
        seguent.llarg_comentari = (uint32_t)nou.size();
    }
    memmove(s->claus + i, s->claus + i + 1, (s->n_claus - i - 1) * sizeof(CLAU_INI));
    s->n_claus--;
    memset(s->claus + s->n_claus, 0, sizeof(CLAU_INI));
    if (s->n_claus == 0) {
        AlliberaPropi(s->claus);
        s->claus = nullptr;
        s->capacitat_claus = 0;
    }
    CompactaSeccioINI(s, 0);
    return 0;
}

// Rewrites a profile in place, a copy of the old file kept in the temporary folder until the new text is
// whole; a failed write puts the copy back. 0 done, 1 reported.
int EscriuEnLloc(FITXER_INI *f, const char *cami, const std::string &disc)
{
    char *copia = DonaNomFitxerTemporal("INI", ".TMP");
    char origen[MAX_PATH * 4], desti[MAX_PATH * 4];
    CopiaCadenaAcotada(origen, cami, sizeof origen);
    GanxoCami(origen);
    if (copia) {
        CopiaCadenaAcotada(desti, copia, sizeof desti);
        GanxoCami(desti);
    }
    if (!copia || !CopyFileA(origen, desti, FALSE)) {
        if (copia) free(copia);
        MostraErrorNom(51, cami);
        return 1;
    }
    FILE *fp = ObreFitxer(cami, "wb");
    bool error = !fp;
    if (fp) {
        if (!disc.empty() && fwrite(disc.data(), 1, disc.size(), fp) != disc.size()) error = true;
        if (fflush(fp) != 0 || ferror(fp)) error = true;
        if (fclose(fp) != 0) error = true;
    }
    if (error) {
        CopyFileA(desti, origen, FALSE);
        EsborraFitxer(copia);
        free(copia);
        MostraErrorNom(40, cami);
        return 1;
    }
    EsborraFitxer(copia);
    free(copia);
    bool existeix;
    f->data_fitxer = DataFitxer(cami, &existeix);
    f->modificat = 0;
    delete f->canvis;
    f->canvis = nullptr;
    return 0;
}

int DesaFitxerINIMemoria(FITXER_INI *f)
{
    if (!f || !f->modificat) return 0;
    if (f->font_xml) {
        // The text goes back into its node: wrapped as character data, after the prefix.
        FONT_XML_INI *x = f->font_xml;
        if (!x->document || !x->document->DocumentDOM) return 1;
        std::string t = TextEscrit(f);
        std::vector<char> intern(t.begin(), t.end());
        intern.push_back(0);
        if (GanxoTextDeFitxer) GanxoTextDeFitxer(intern.data());
        size_t capacitat = strlen(intern.data()) + 1;
        char *text = (char *)malloc(capacitat);
        if (!text) {
            MostraErrorMancaMemoria();
            return 1;
        }
        memcpy(text, intern.data(), capacitat);
        if (!EsCadenaBuida(text) && EmbolcallaCDATA(&text, &capacitat) != 0) {
            free(text);
            return 1;
        }
        std::string valor = (x->prefix && !EsCadenaBuida(x->prefix) ? std::string(x->prefix) : std::string()) + text;
        free(text);
        NODE_XML *node = nullptr;
        if (SeleccionaNodeXML(x->document->DocumentDOM, &node, x->xpath, XML_INFORMA_MEMORIA) != 0) return 1;
        if (PosaTextNodeXML(node, valor.c_str()) != 0) return 1;
        f->modificat = 0;
        return 0;
    }
    const char *cami = f->cami;
    bool existeix;
    FILETIME ara = DataFitxer(cami, &existeix);
    // Other processes writing the file wait here until this one has replaced it, and this one takes in
    // what they wrote before: what it did not change itself is kept as the file has it now.
    Bloqueig bloqueig;
    bool previ = existeix;
    if (bloqueig.Pren(cami) && previ) {
        ara = DataFitxer(cami, &existeix);
    }
    bool desaparegut = !existeix && !DataZero(f->data_fitxer);
    bool conflicte = false;
    if (existeix && previ) conflicte = ReconciliaAmbDisc(f);
    // Asked only where overwriting loses something: a key another process changed that this one changed
    // too, or a file that was deleted meanwhile.
    if (desaparegut || conflicte) {
        std::string text = Formata(stb(0, 125, 3), cami);
        text += " ";
        text += stb(1, 124, 3);
        std::string titol = DescripcioCaixa();
        HWND propietari = GetActiveWindow();
        if (MostraCaixaMissatge(propietari, text.c_str(), titol.c_str(), MB_OKCANCEL | MB_ICONEXCLAMATION, 1) == IDCANCEL)
            return 1;
    }
    // The new text goes to a temporary file beside the old one, which it then replaces (keeping its owner,
    // mode and links), so that a failure never leaves half a file.
    char temporal[MAX_PATH * 4] = "";
    FILE *fp = nullptr;
    bool protegit = existeix && AccesFitxer(cami, 2) != 0;
    for (int intent = 0; intent < 6 && !fp && !protegit; intent++) {
        if (intent > 0) Sleep(130);
        fp = ObreFitxerAlCostat(cami, temporal, sizeof temporal);
    }
    std::string text = TextEscrit(f);
    std::string disc;
    disc.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') disc += '\r';
        disc += c;
    }
    if (!fp) {
        // No file can be made beside it (a folder the user cannot write to): a file that is itself writable
        // is rewritten in place, after a copy of it is kept to put back if that write fails.
        if (existeix && !protegit) return EscriuEnLloc(f, cami, disc);
        MostraErrorNom(51, cami);
        return 1;
    }
    bool error = !disc.empty() && fwrite(disc.data(), 1, disc.size(), fp) != disc.size();
    if (fflush(fp) != 0 || ferror(fp)) error = true;
    if (error) {
        fclose(fp);
        EsborraFitxer(temporal);
        MostraErrorNom(40, cami);
        return 1;
    }
    if (fclose(fp) != 0) {
        EsborraFitxer(temporal);
        MostraErrorNom(26, cami);
        return 1;
    }
    if (SubstitueixFitxer(cami, temporal) != 0) {
        MostraErrorNom(40, cami);
        return 1;
    }
    f->data_fitxer = DataFitxer(cami, &existeix);
    f->modificat = 0;
    delete f->canvis;
    f->canvis = nullptr;
    return 0;
}

int ObreINIDeNodeXML(DOCUMENT_XML *document, const char *xpath, const char *prefix, char **pseudo_cami)
{
    if (pseudo_cami) *pseudo_cami = nullptr;
    if (!document || !document->DocumentDOM || !document->NodeArrel || !xpath || EsCadenaBuida(xpath)) return 1;
    char *llegit = nullptr;
    if (LlegeixTextNodeXMLAlloc(document->DocumentDOM, &llegit, xpath, XML_INFORMA_MEMORIA) != 0) return 1;
    std::string text = RetallaBlancs(llegit);
    free(llegit);
    size_t llarg_prefix = prefix ? strlen(prefix) : 0;
    if (llarg_prefix && (text.size() < llarg_prefix || _strnicmp(text.c_str(), prefix, llarg_prefix) != 0)) return 1;
    text.erase(0, llarg_prefix);
    size_t b = text.find_first_not_of(" \t");
    text.erase(0, b == std::string::npos ? text.size() : b);
    std::vector<char> sense(text.begin(), text.end());
    sense.push_back(0);
    if (_strnicmp(sense.data(), "<![CDATA[", 9) == 0) {
        // The first "<![CDATA[" and the last "]]>" frame the profile; the section ends inside were rewritten.
        std::string t = sense.data() + 9;
        size_t fi = t.rfind("]]>");
        if (fi != std::string::npos) t.erase(fi, 3);
        for (size_t p; (p = t.find("]]]]><![CDATA[>")) != std::string::npos;) t.replace(p, 15, "]]>");
        for (size_t p; (p = t.find("]]&gt;")) != std::string::npos;) t.replace(p, 6, "]]>");
        text = t;
    } else {
        text = sense.data();
    }
    // The pseudo-path names the document's file; a document read from a text is named by its handle.
    std::string lloc;
    if (document->NomFitxerLocal) {
        char absolut[MAX_PATH * 4];
        lloc = DonaCamiAbsolut(absolut, document->NomFitxerLocal) ? absolut : document->NomFitxerLocal;
        if (lloc.find('~') != std::string::npos && lloc.size() < MAX_PATH) {
            char llarg[MAX_PATH];
            CopiaCadenaAcotada(llarg, lloc.c_str(), sizeof llarg);
            ExpandeixNomsCurts(llarg);
            lloc = llarg;
        }
    } else {
        char h[32];
        snprintf(h, sizeof h, "#%p", (void *)document->DocumentDOM);
        lloc = h;
    }
    std::string pseudo = ":" + lloc + "(" + xpath + ")";
    std::vector<char> fitxer(text.begin(), text.end());
    fitxer.push_back(0);
    if (GanxoTextAFitxer) GanxoTextAFitxer(fitxer.data());
    std::string text_fitxer = fitxer.data();
    g_text_node_xml = &text_fitxer;
    int32_t i = TrobaEntrada(pseudo.c_str(), 1);
    g_text_node_xml = nullptr;
    if (i < 0) return 1;
    FITXER_INI *f = &g_fitxers[i];
    if (!f->font_xml) {
        f->font_xml = (FONT_XML_INI *)calloc(1, sizeof(FONT_XML_INI));
        if (!f->font_xml) {
            MostraErrorMancaMemoria();
            TreuEntrada((uint32_t)i);
            return 1;
        }
        f->font_xml->document = document;
        f->font_xml->prefix = prefix ? strdup(prefix) : nullptr;
        f->font_xml->xpath = strdup(xpath);
    }
    if (pseudo_cami) *pseudo_cami = strdup(f->cami);
    return 0;
}
