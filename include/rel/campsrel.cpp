// Field descriptions of a table's REL following the edits of its structure.
#include "rel/campsrel.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dbf/CapcaDBF.h"
#include "dbf/relcomu.h"
#include "general/camins.h"
#include "general/codipag.h"
#include "general/datfitx.h"
#include "general/fitxer.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/textcomu.h"
#include "rel/L_REL_qx.h"
#include "rel/geotopo.h"
#include "rel/versrel.h"

namespace {

using Bloc = std::vector<std::string>;

// Longest piece that fgets takes at once. A longer line arrives as several pieces without line
// ends of their own, which join up again when they are written one after another.
const size_t kLiniaMax = 519;

// Splits a multi-string at its NULs, so "A", "B" and an empty text give two lines. Null gives no
// lines, and the first empty text ends the reading, so a block cannot hold an empty line without
// its line end.
Bloc LiniesCampsrel(const char *multi)
{
    Bloc b;
    for (const char *p = multi; p && *p; p += strlen(p) + 1) b.push_back(p);
    return b;
}

// A multi-string of the lines; null after message 264.
char *MultiText(const Bloc &b)
{
    // The starting 1 is for the empty text that closes the block: the lines "ab" and "c" need 1 +
    // 3 + 2 = 6 bytes. No lines at all give a block of one NUL.
    size_t n = 1;
    for (const std::string &l : b) n += l.size() + 1;
    char *m = (char *)malloc(n), *p = m;
    if (!m) {
        MostraMissatgeErrorId(264);
        return nullptr;
    }
    for (const std::string &l : b) {
        memcpy(p, l.c_str(), l.size() + 1);
        p += l.size() + 1;
    }
    *p = 0;
    return m;
}

// The new text is built before the old one is freed, so running out of memory leaves the block as
// it was.
bool Substitueix(char **bloc, const Bloc &b)
{
    char *m = MultiText(b);
    if (!m) return false;
    free(*bloc);
    *bloc = m;
    return true;
}

bool Comenca(const std::string &l, const char *prefix) { return l.compare(0, strlen(prefix), prefix) == 0; }

// Also recognises a section header commented out with ';', so that a disabled block is filed with
// its own kind.
bool ComencaBloc(const std::string &l, const char *nom)
{
    return Comenca(l, nom) || (l[0] == ';' && l.compare(1, strlen(nom), nom) == 0);
}

// The line of field nom in the principal block: the name (after an optional ';') followed by '='.
bool EsLiniaCamp(const std::string &l, const std::string &nom)
{
    // Requiring '=' right after the name keeps field "AREA" from matching the line "AREA2=...".
    // The comparison is case sensitive.
    size_t i = !l.empty() && l[0] == ';' ? 1 : 0;
    return l.compare(i, nom.size(), nom) == 0 && l.size() > i + nom.size() && l[i + nom.size()] == '=';
}

// The whole line must match, so a link of field "AB" is not taken for one of field "A".
bool EnllacDeCamp(const Bloc &b, const std::string &nom)
{
    for (const std::string &l : b)
        if (SenseSaltsFinals(l) == "PrincipalRel=" + nom) return true;
    return false;
}

// The colour block refers to its field by position, not by name. Comparing the whole line keeps
// index 3 from matching 30, and a commented line counts too.
bool ColorDeCamp(const Bloc &b, uint32_t index)
{
    std::string v = "CampTextOQueIndexaColor=" + std::to_string(index);
    for (const std::string &l : b) {
        std::string s = SenseSaltsFinals(l);
        if (s == v || s == ";" + v) return true;
    }
    return false;
}

std::string RELDeDBF(const char *dbf) { return relcomu::SenseExtensio(dbf) + ".rel"; }

// The name of field i in the header on disk, without REL; "" when there is none.
std::string NomCampDisc(const char *dbf, uint32_t index)
{
    // Empty also when the header cannot be read; callers take it as failure. The name is copied to
    // a string before the description that holds it is destroyed.
    BDXP *b = LlegeixCapcaleraBDXP(dbf, 0);
    if (!b) return "";
    std::string nom = index < b->ncamps ? b->Camp[index].NomCamp : "";
    DestrueixBDXP(b);
    return nom;
}

// Null clau and valor together remove the whole section, and a null valor alone removes the key;
// the callers below rely on both.
bool EscriuCampsrel(const char *seccio, const char *clau, const char *valor, const std::string &rel)
{
    if (EscriuCadenaINI(seccio, clau, valor, rel.c_str())) return true;
    MostraMissatgeErrorId(40, rel.c_str());
    return false;
}

// Loads, edits and writes back a REL1; 1 done, 0 failure (reported).
template <class Edicio>
int EditaREL1(const char *dbf, Edicio edicio)
{
    // An edit that returns false skips the writing, so the REL on disk stays untouched. The
    // document is released in either case.
    DOCUMENT_REL1 *d = LlegeixDocumentREL1(dbf);
    if (!d) return 0;
    int r = edicio(d) ? EscriuDocumentREL1(d) : 0;
    AlliberaDocumentREL1(d, nullptr);
    return r;
}

} // namespace

// Name "AREA", value "Surface" and amagat 1 give ";AREA=Surface" with its line end; a null value
// gives nothing after '='. The caller frees the text.
char *FormaLiniaREL1(const char *nom, const char *valor, int amagat)
{
    std::string l = std::string(amagat == 1 ? ";" : "") + nom + "=" + (valor ? valor : "") + "\r\n";
    char *t = strdup(l.c_str());
    if (!t) MostraMissatgeErrorId(264);
    return t;
}

// Files a block under its kind, judged by its first line alone. The document keeps its own copy,
// so bloc stays the caller's. On null the document is not released, which is also left to the
// caller.
DOCUMENT_REL1 *AfegeixBlocDocumentREL1(DOCUMENT_REL1 *d, const char *bloc, size_t mida)
{
    (void)mida;
    Bloc b = LiniesCampsrel(bloc);
    if (b.empty()) return d;
    const std::string &primera = b[0];
    // Only the uncommented header counts here; a commented one goes to resta. A second principal
    // block is refused with message 9002 instead of replacing the first.
    if (Comenca(primera, "[PRINCIPAL]")) {
        if (d->principal) {
            MostraMissatgeErrorId(9002);
            return nullptr;
        }
        return Substitueix(&d->principal, b) ? d : nullptr;
    }
    if (ComencaBloc(primera, "[ASSOCIAT]")) {
        char **nous = (char **)realloc(d->enllacos, (d->nEnllacos + 1u) * sizeof(char *));
        if (!nous) {
            MostraMissatgeErrorId(264);
            return nullptr;
        }
        // Stored at once because realloc may have moved the array. The count grows only after the
        // text exists, so a failure leaves no null entry inside the counted range.
        d->enllacos = nous;
        d->enllacos[d->nEnllacos] = MultiText(b);
        if (!d->enllacos[d->nEnllacos]) return nullptr;
        d->nEnllacos++;
        return d;
    }
    if (ComencaBloc(primera, "[COLOR_TEXT]")) {
        if (d->color) {
            MostraMissatgeErrorId(9002);
            return nullptr;
        }
        return Substitueix(&d->color, b) ? d : nullptr;
    }
    // Blocks of unknown kinds are appended in reading order, so that they survive the rewriting of
    // the file.
    Bloc resta = LiniesCampsrel(d->resta);
    resta.insert(resta.end(), b.begin(), b.end());
    return Substitueix(&d->resta, resta) ? d : nullptr;
}

// Cuts the file into blocks at each section header and files them through AfegeixBlocDocumentREL1.
// A REL4 is refused, because it is edited key by key and not as blocks.
DOCUMENT_REL1 *LlegeixDocumentREL1(const char *dbf)
{
    std::string rel = RELDeDBF(dbf);
    if (EsVersioREL4(rel.c_str())) {
        MostraMissatgeError(FormataText("%s (REL4)\n[%s]", relcomu::Text(508).c_str(), dbf).c_str());
        return nullptr;
    }
    DOCUMENT_REL1 *d = (DOCUMENT_REL1 *)calloc(1, sizeof(DOCUMENT_REL1));
    // The zero fill matters: AlliberaDocumentREL1 can then release the document at whatever stage
    // the loading stops.
    if (!d || !(d->NomFitxer = strdup(rel.c_str()))) {
        free(d);
        MostraMissatgeErrorId(264);
        return nullptr;
    }
    d->pf = ObreFitxer(rel.c_str(), "rb");
    if (!d->pf) {
        MostraMissatgeErrorId(3, rel.c_str());
        AlliberaDocumentREL1(d, nullptr);
        return nullptr;
    }
    Bloc bloc;
    bool be = true;
    // Closes the block gathered so far. A failure sets be to false, which stops the reading loop.
    auto Arxiva = [&]() {
        if (bloc.empty()) return;
        char *m = MultiText(bloc);
        be = m && AfegeixBlocDocumentREL1(d, m, 0) != nullptr;
        free(m);
        bloc.clear();
    };
    char linia[kLiniaMax + 1];
    while (be && fgets(linia, sizeof linia, d->pf)) {
        std::string l = linia;
        // Lines that come before the first section header form a block of their own, which ends up
        // in resta.
        if ((l[0] == '[' || Comenca(l, ";[")) && !bloc.empty()) Arxiva();
        bloc.push_back(l);
    }
    // The last block has no header after it to close it.
    if (be) Arxiva();
    fclose(d->pf);
    // Cleared so that AlliberaDocumentREL1 does not close the file a second time.
    d->pf = nullptr;
    if (be && !d->principal) {
        MostraMissatgeErrorId(169);
        be = false;
    }
    if (!be) {
        AlliberaDocumentREL1(d, nullptr);
        return nullptr;
    }
    return d;
}

int EscriuDocumentREL1(DOCUMENT_REL1 *d)
{
    if (!d->principal) {
        MostraMissatgeErrorId(169);
        return 0;
    }
    if (!d->NomFitxer || !d->NomFitxer[0]) {
        MostraMissatgeErrorId(34);
        return 0;
    }
    // The new text is written beside the old REL and then renamed over it: a failed write leaves the old
    // REL whole.
    char temporal[MAX_PATH * 4];
    d->pf = ObreFitxerAlCostat(d->NomFitxer, temporal, sizeof temporal);
    if (!d->pf) {
        MostraMissatgeErrorId(3, d->NomFitxer);
        return 0;
    }
    // The order is fixed whatever it was in the old file: principal, links, colour, rest. Blocks
    // that are null contribute no lines.
    std::vector<const char *> blocs = {d->principal};
    for (uint16_t i = 0; i < d->nEnllacos; i++) blocs.push_back(d->enllacos[i]);
    blocs.push_back(d->color);
    blocs.push_back(d->resta);
    bool be = true;
    for (const char *b : blocs)
        for (const std::string &l : LiniesCampsrel(b))
            if (be && fwrite(l.data(), 1, l.size(), d->pf) != l.size()) be = false;
    // Written data may still sit in the buffer, so a full disk can show up only at the flush or
    // the close; both are checked before the old REL is replaced.
    if (fflush(d->pf) != 0 || ferror(d->pf)) be = false;
    if (fclose(d->pf) != 0) be = false;
    d->pf = nullptr;
    if (!be) EsborraFitxer(temporal);
    // A failed rename removes the new file itself.
    if (!be || SubstitueixFitxer(d->NomFitxer, temporal) != 0) {
        MostraMissatgeError((relcomu::Text(24) + " (" + d->NomFitxer + ")").c_str());
        return 0;
    }
    return 1;
}

// Accepts null and partly filled documents; extra is freed even when there is no document.
void AlliberaDocumentREL1(DOCUMENT_REL1 *d, void *extra)
{
    free(extra);
    if (!d) return;
    if (d->pf) fclose(d->pf);
    free(d->NomFitxer);
    free(d->principal);
    for (uint16_t i = 0; i < d->nEnllacos; i++) free(d->enllacos[i]);
    free(d->enllacos);
    free(d->color);
    free(d->resta);
    free(d);
}

// In a REL4 the field's sections are removed. In a REL1 its line, its link and a colour block
// based on it are taken out; index serves only for that colour block.
int EsborraDescripcioCampREL(const char *dbf, const char *nom, uint32_t index)
{
    std::string rel = RELDeDBF(dbf);
    if (EsVersioREL4(rel.c_str())) {
        // The field's sub-sections (its quality) go with it.
        std::string s = std::string(SECCIO_TAULA_PRINCIPAL) + ":" + nom;
        uint32_t n = 0;
        // The final ':' in the prefix keeps field "A" from taking the sub-sections of "AB". The
        // last argument 0 asks for full section names, ready to be passed on for removal.
        char **seccions = DonaLlistaSeccionsAmbPrefix(rel.c_str(), &n, (s + ":").c_str(), 0);
        bool be = true;
        for (uint32_t k = 0; seccions && k < n && be; k++) be = EscriuCampsrel(seccions[k], nullptr, nullptr, rel);
        AlliberaLlistaCadenes(seccions, n);
        // The main section goes last, and only if every sub-section could be removed.
        return be && EscriuCampsrel(s.c_str(), nullptr, nullptr, rel) ? 1 : 0;
    }
    std::string camp = nom;
    return EditaREL1(dbf, [&](DOCUMENT_REL1 *d) {
        Bloc p = LiniesCampsrel(d->principal), q;
        for (const std::string &l : p)
            if (!EsLiniaCamp(l, camp)) q.push_back(l);
        if (!Substitueix(&d->principal, q)) return false;
        for (uint16_t i = 0; i < d->nEnllacos; i++)
            if (EnllacDeCamp(LiniesCampsrel(d->enllacos[i]), camp)) {
                free(d->enllacos[i]);
                // Closes the gap: with 4 links and i = 1, the 2 pointers behind it move down. At
                // most one link is removed, so the loop ends here.
                memmove(d->enllacos + i, d->enllacos + i + 1, (d->nEnllacos - i - 1u) * sizeof(char *));
                d->nEnllacos--;
                break;
            }
        if (d->color && ColorDeCamp(LiniesCampsrel(d->color), index)) {
            free(d->color);
            d->color = nullptr;
        }
        return true;
    });
}

// In a REL4 only what differs from the default is written, so a visible field without description
// leaves the file alone and still returns 1. In a REL1 the line is added in any case.
int AfegeixDescripcioCampREL(const char *dbf, const char *nom, const char *descripcio, int amagat)
{
    std::string rel = RELDeDBF(dbf);
    if (EsVersioREL4(rel.c_str())) {
        std::string s = std::string(SECCIO_TAULA_PRINCIPAL) + ":" + nom;
        if (descripcio && descripcio[0] && !EscriuCampsrel(s.c_str(), "descriptor", descripcio, rel)) return 0;
        if (amagat && !EscriuCampsrel(s.c_str(), "visible", "0", rel)) return 0;
        return 1;
    }
    return EditaREL1(dbf, [&](DOCUMENT_REL1 *d) {
        std::string text = descripcio ? descripcio : "";
        // The hook changes the text in place, so it gets a writable copy. The buffer is exactly as
        // long as the text and its NUL, so the hook must not lengthen it.
        std::vector<char> buffer(text.begin(), text.end());
        buffer.push_back(0);
        if (GanxoTextAFitxer) GanxoTextAFitxer(buffer.data());
        char *l = FormaLiniaREL1(nom, buffer.data(), amagat);
        if (!l) {
            MostraMissatgeErrorId(9001);
            return false;
        }
        Bloc p = LiniesCampsrel(d->principal);
        size_t mida = 0;
        for (const std::string &x : p) mida += x.size();
        // Strips the blank lines at the end of the block so that the new field follows the last
        // one directly; one blank line is put back after it. A block ending in "A=x" and two blank
        // lines ends as "A=x", the new line and one blank line.
        while (mida > 7 && p.size() >= 2 && p.back() == "\r\n" && p[p.size() - 2].size() >= 2 &&
               p[p.size() - 2].compare(p[p.size() - 2].size() - 2, 2, "\r\n") == 0) {
            mida -= 2;
            p.pop_back();
        }
        p.push_back(l);
        p.push_back("\r\n");
        free(l);
        return Substitueix(&d->principal, p);
    });
}

// The old name is read from the DBF header, so this must run while the file on disk still carries
// it. An index with no field returns 0.
int CanviaNomCampREL(const char *dbf, uint32_t index, const char *nou_nom)
{
    std::string vell = NomCampDisc(dbf, index);
    if (vell.empty()) return 0;
    std::string rel = RELDeDBF(dbf);
    if (EsVersioREL4(rel.c_str())) {
        // Every reference to the field follows it: its section and sub-sections (quality, ...), the
        // graphic and entity identifiers and the geometric roles.
        std::string s = std::string(SECCIO_TAULA_PRINCIPAL) + ":" + vell;
        std::string n = std::string(SECCIO_TAULA_PRINCIPAL) + ":" + nou_nom;
        uint32_t ns = 0;
        // The last argument 1 gives the names without the prefix, which can then be joined to
        // either field name. They are copied before the renaming starts, and the list is released
        // at once.
        char **seccions = DonaLlistaSeccionsAmbPrefix(rel.c_str(), &ns, (s + ":").c_str(), 1);
        std::vector<std::string> subseccions;
        for (uint32_t k = 0; seccions && k < ns; k++) subseccions.push_back(seccions[k]);
        AlliberaLlistaCadenes(seccions, ns);
        bool be = true;
        // A section that is missing or has no keys is passed over, since a field without
        // description is not a failure.
        if (HiHaSeccioINI(s.c_str(), rel.c_str()) && relcomu::SeccioTeClaus(rel.c_str(), s.c_str()))
            be = CanviaNomSeccioINI(n.c_str(), s.c_str(), rel.c_str()) == 0;
        for (const std::string &sub : subseccions)
            if (be) be = CanviaNomSeccioINI((n + ":" + sub).c_str(), (s + ":" + sub).c_str(), rel.c_str()) == 0;
        // These keys hold a field name as their value. They are compared without regard to case
        // and rewritten only when they name this field.
        for (const char *clau : {"IdGrafic", "IdEntitat"})
            if (be && _stricmp(relcomu::ValorRetallat(rel.c_str(), SECCIO_TAULA_PRINCIPAL, clau).c_str(), vell.c_str()) == 0)
                be = EscriuCadenaINI(SECCIO_TAULA_PRINCIPAL, clau, nou_nom, rel.c_str()) != 0;
        for (const ROL_GEOTOPO &rol : TaulaRolsGeoTopo)
            if (be && rol.clau &&
                _stricmp(relcomu::ValorRetallat(rel.c_str(), SECCIO_GEOMETRIA_I_TOPOLOGIA, rol.clau).c_str(), vell.c_str()) == 0)
                be = EscriuCadenaINI(SECCIO_GEOMETRIA_I_TOPOLOGIA, rol.clau, nou_nom, rel.c_str()) != 0;
        if (!be) MostraMissatgeErrorId(40, rel.c_str());
        return be ? 1 : 0;
    }
    std::string nou = nou_nom;
    return EditaREL1(dbf, [&](DOCUMENT_REL1 *d) {
        Bloc p = LiniesCampsrel(d->principal);
        for (std::string &l : p)
            if (EsLiniaCamp(l, vell)) {
                size_t i = l[0] == ';' ? 1 : 0;
                // For ";OLD=Text" i is 1, so the ';' is kept, the new name is put in and "=Text"
                // follows from position 4.
                l = l.substr(0, i) + nou + l.substr(i + vell.size());
                break;
            }
        if (!Substitueix(&d->principal, p)) return false;
        // Links name the field and have to follow it; the colour block uses its position, which a
        // renaming does not change.
        for (uint16_t k = 0; k < d->nEnllacos; k++) {
            Bloc e = LiniesCampsrel(d->enllacos[k]);
            for (std::string &l : e)
                if (SenseSaltsFinals(l) == "PrincipalRel=" + vell) {
                    l = "PrincipalRel=" + nou + "\r\n";
                    break;
                }
            if (!Substitueix(&d->enllacos[k], e)) return false;
        }
        return true;
    });
}

// Like the renaming, it finds the field by its position in the header on disk. If the REL1 has no
// line for it, the file is written back with its text as it was and the result is still 1.
int CanviaDescriptorCampREL(const char *dbf, uint32_t index, const char *descripcio)
{
    std::string nom = NomCampDisc(dbf, index);
    if (nom.empty()) return 0;
    std::string rel = RELDeDBF(dbf);
    if (EsVersioREL4(rel.c_str())) {
        std::string s = std::string(SECCIO_TAULA_PRINCIPAL) + ":" + nom;
        // An empty description removes the key here, whereas a REL1 keeps the line with nothing
        // after '='.
        return EscriuCampsrel(s.c_str(), "descriptor", descripcio && descripcio[0] ? descripcio : nullptr, rel) ? 1 : 0;
    }
    return EditaREL1(dbf, [&](DOCUMENT_REL1 *d) {
        Bloc p = LiniesCampsrel(d->principal);
        for (std::string &l : p)
            if (EsLiniaCamp(l, nom)) {
                l = std::string(l[0] == ';' ? ";" : "") + nom + "=" + (descripcio ? descripcio : "") + "\r\n";
                break;
            }
        return Substitueix(&d->principal, p);
    });
}

// Takes the path of the REL itself, not of the DBF. Only a REL4 can store the width; a REL1 gets
// message 452.
int CanviaAmpleVisualitzacioCampREL(const char *rel, const char *nom, int ample)
{
    // With everything null, the profile convention is to flush the cached changes, so that the
    // checks below see the file as it really stands.
    EscriuCadenaINI(nullptr, nullptr, nullptr, rel);
    if (ComprovaFitxerEscrivible(rel, 1) != 0) return 0;
    if (!EsVersioREL4(rel)) {
        MostraMissatgeErrorId(452, "");
        return 0;
    }
    char t[16];
    snprintf(t, sizeof t, "%d", ample);
    // At most 7 characters are accepted: 9999999 passes, while 10000000 returns 0 without a
    // message.
    if (strlen(t) > 7) return 0;
    std::string s = std::string(SECCIO_TAULA_PRINCIPAL) + ":" + nom;
    return EscriuCampsrel(s.c_str(), "AmpleVisualitzacio", t, rel) ? 1 : 0;
}
