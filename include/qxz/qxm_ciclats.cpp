// Cycle lists of arc layers (the polygon files listed in a ".dva"), the companions of a program that is
// packed, and the removal of every file of a dataset or map.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "general/cadenes.h"
#include "general/camins.h"
#include "general/directori.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "qxz/qxm.h"

namespace {

// Size of the path buffers here; CopiaCadenaAcotada gets it as the limit when a line or name goes
// into one.
const size_t kCamiQxmCiclats = 260;
// Thirteen characters with the colon at index 12, so it passes EsLiniaDocumentacio and its value
// starts at index 13.
const char *const kNrCiclats = "Nr Ciclats  :";

// A line shorter than the prefix compares unequal, so short and empty lines need no length test
// first.
bool ComencaQxmCiclats(const std::string &l, const char *p) { return l.compare(0, std::strlen(p), p) == 0; }

// A header line carries its colon at index 12; the first line without one ends the block for both
// readers below.
bool EsLiniaDocumentacio(const std::string &l) { return l.size() >= 13 && l[12] == ':'; }

// The lines of a text file without their line ends; false when it cannot be read.
bool LlegeixLinies(const char *cami, std::vector<std::string> *linies)
{
    // Binary mode leaves the carriage returns in the text, which is why they are stripped line by
    // line further down.
    FILE *f = ObreFitxer(cami, "rb");
    if (!f) return false;
    std::string s;
    char b[65536];
    size_t n;
    while ((n = std::fread(b, 1, sizeof b, f)) > 0) s.append(b, n);
    // The error flag has to be read before the stream is closed. Lines read before an error are
    // still delivered, with false as the result.
    bool ok = !std::ferror(f);
    std::fclose(f);
    size_t i = 0;
    while (i < s.size()) {
        // The last line may lack a line end. "a\r\nb" gives "a" and "b", while "a\n" gives just
        // "a", with no empty line after it. Blank lines in between are kept.
        size_t fi = s.find('\n', i);
        if (fi == std::string::npos) fi = s.size();
        std::string l = s.substr(i, fi - i);
        if (!l.empty() && l.back() == '\r') l.pop_back();
        linies->push_back(l);
        i = fi + 1;
    }
    return ok;
}

int ErrorFormat(const char *dva)
{
    MostraMissatgeErrorId(568, 99, dva);
    return 1;
}

std::string ExtensioQxmCiclats(const char *cami)
{
    char e[9];
    DonaExtensioFitxer(e, sizeof e, cami);
    return e;
}

} // namespace

// Returns 0 when the header block is consistent, 1 when a count does not match its cycle lines,
// and -1 when the file cannot be read. A block without a count line passes.
int ComprovaCiclatsDVA(const char *dva)
{
    std::vector<std::string> linies;
    if (!dva || !LlegeixLinies(dva, &linies)) {
        MostraMissatgeErrorId(3, dva ? dva : "");
        return -1;
    }
    for (size_t i = 0; i < linies.size() && EsLiniaDocumentacio(linies[i]); i++) {
        if (!ComencaQxmCiclats(linies[i], kNrCiclats)) continue;
        // A value without digits reads as 0, which asks for no cycle lines.
        long n = std::strtol(linies[i].c_str() + 13, nullptr, 10);
        // Bounding the count by the number of lines keeps the index sums below small, even for an
        // absurd number in the file.
        if (n < 0 || size_t(n) > linies.size()) return ErrorFormat(dva);
        // With the count at index 4 and a value of 3, the lines at 5, 6 and 7 must exist and start
        // with "Ciclat ".
        for (long k = 1; k <= n; k++)
            if (i + size_t(k) >= linies.size() || !ComencaQxmCiclats(linies[i + size_t(k)], "Ciclat ")) return ErrorFormat(dva);
    }
    return 0;
}

// Rebuilds the header with just the cycles whose polygon file can be reached, numbered again from
// 1. Returns how many were kept, or -1 after a report. The new text is made from the header block
// alone, since the loop stops at the first line that is not a header line.
int RevisaCiclatsDVA(const char *dva)
{
    std::vector<std::string> linies;
    if (!dva || !LlegeixLinies(dva, &linies)) {
        MostraMissatgeErrorId(3, dva ? dva : "");
        return -1;
    }
    // Keeps the final separator. For a name without a folder, npos + 1 wraps to 0 and the folder
    // is empty.
    std::string carpeta = std::string(dva).substr(0, std::string(dva).find_last_of("\\/") + 1);
    std::vector<std::string> bloc;
    int guardats = 0;
    for (size_t i = 0; i < linies.size() && EsLiniaDocumentacio(linies[i]); i++) {
        if (!ComencaQxmCiclats(linies[i], kNrCiclats)) {
            bloc.push_back(linies[i]);
            continue;
        }
        long n = std::strtol(linies[i].c_str() + 13, nullptr, 10);
        if (n < 0 || size_t(n) > linies.size()) {
            ErrorFormat(dva);
            return -1;
        }
        for (long k = 1; k <= n; k++) {
            size_t j = i + size_t(k);
            if (j >= linies.size() || !ComencaQxmCiclats(linies[j], "Ciclat ")) {
                ErrorFormat(dva);
                return -1;
            }
            char valor[kCamiQxmCiclats];
            // A line of 13 characters or fewer has no value and yields an empty text. The loop
            // below then moves the text left, terminator included, until no leading blank remains.
            CopiaCadenaAcotada(valor, linies[j].size() > 13 ? linies[j].c_str() + 13 : "", sizeof valor);
            while (valor[0] == ' ' || valor[0] == '\t') std::memmove(valor, valor + 1, std::strlen(valor));
            // Noted before the reference is normalised, because valor is rewritten in place and
            // its original form decides how it is stored.
            bool absolut = EsCamiAbsolut(valor);
            // A reference that fails this step or either of the checks after it is dropped without
            // a message, and the cycles after it close the gap in the numbering.
            if (NormalitzaReferenciaFitxer(valor, dva) != 0) continue;
            if (ExtensioQxmCiclats(valor).empty()) AfegeixExtensioSiCal(valor, "pol");
            if (AccesFitxer(valor, 4) != 0) continue;
            if (!absolut && !DonaCamiRelatiu(carpeta.c_str(), valor)) continue;
            std::string sense = valor;
            // The dot counts as an extension only when no separator follows it: "..\pol\riu.pol"
            // becomes "..\pol\riu", but "capes.v2\riu" stays whole.
            size_t p = sense.find_last_of(".\\/");
            if (p != std::string::npos && sense[p] == '.') sense.resize(p);
            // The padded number keeps the colon at index 12, as in "Ciclat 12   : riu", so the
            // line is recognised on the next read.
            bloc.push_back(FormataText("Ciclat %-5d: %s", ++guardats, sense.c_str()));
        }
        // Skips the cycle lines already handled. From index 4 with three cycles i becomes 7, and
        // the loop's own step moves on to 8.
        i += size_t(n);
    }
    // The count goes before the first cycle or comment line, or at the end of the block.
    size_t on = bloc.size();
    for (size_t i = 0; i < bloc.size(); i++)
        if (ComencaQxmCiclats(bloc[i], "Ciclat ") || ComencaQxmCiclats(bloc[i], "comment     :")) {
            on = i;
            break;
        }
    // The old count line was never put in the block, so this is the one count in the result, and
    // it reflects the cycles kept.
    bloc.insert(bloc.begin() + long(on), FormataText("%s %hd", kNrCiclats, short(guardats)));
    std::string text;
    for (const std::string &l : bloc) text += l + "\r\n";

    ENTRADA_QXZ dates{};
    // The path is borrowed from the caller, so this entry must not go through AlliberaEntradaQXZ,
    // which would free it.
    dates.cami_disc = const_cast<char *>(dva);
    // Date and attributes are taken before the file is replaced, to be put back on the new one.
    int amb_dates = LlegeixDataIAtributsEntradaQXZ(&dates) == 0;
    char temporal[kCamiQxmCiclats + 64];
    FILE *o = ObreFitxerAlCostat(dva, temporal, sizeof temporal);
    if (!o) {
        MostraMissatgeErrorId(51, dva);
        return -1;
    }
    bool escrit = std::fwrite(text.data(), 1, text.size(), o) == text.size();
    // The call stands to the left of the && so that it runs even after a failed write; the same
    // order makes sure the stream is closed on the next line.
    escrit = std::fflush(o) == 0 && escrit;
    escrit = std::fclose(o) == 0 && escrit;
    if (!escrit) {
        // Until the replacement below, dva itself has not been touched, so removing the temporary
        // file undoes everything.
        EsborraFitxer(temporal);
        MostraMissatgeErrorId(24);
        return -1;
    }
    if (SubstitueixFitxer(dva, temporal) != 0) {
        MostraMissatgeErrorId(24);
        return -1;
    }
    if (amb_dates) PosaDataIAtributsEntradaQXZ(&dates);
    return guardats;
}

// Adds each file named in a text list, one per line, under the parent given. Returns 1 when the
// list cannot be read or an addition fails.
int AfegeixLlistaFitxersPrograma(LLISTA_FITXERS_CONJUNT_DADES *llista, const char *fitxer_llista, int32_t pare,
                                 uint32_t tipus)
{
    if (!llista || !fitxer_llista) return 1;
    char real[kCamiQxmCiclats];
    // DonaFitxerReal works on this copy, so fitxer_llista keeps the original name, against which
    // the references are resolved.
    CopiaCadenaAcotada(real, fitxer_llista, sizeof real);
    std::vector<std::string> linies;
    if (!LlegeixLinies(DonaFitxerReal(real, llista->taula_substitucio), &linies)) {
        MostraMissatgeErrorId(3, fitxer_llista);
        return 1;
    }
    llista->nivell++;
    int resultat = 0;
    for (const std::string &l : linies) {
        char ref[kCamiQxmCiclats];
        CopiaCadenaAcotada(ref, l.c_str(), sizeof ref);
        if (NormalitzaReferenciaFitxer(ref, fitxer_llista) != 0) continue;
        // A negative index is a failure. The loop is left with break, not return, so that nivell
        // is lowered again.
        if (AfegeixFitxerLlista(llista, ref, pare, tipus) < 0) {
            resultat = 1;
            break;
        }
    }
    llista->nivell--;
    return resultat;
}

// Adds a program and then its companions as children of it. The first failed addition ends the
// work with 1, and what was already added stays in the list.
int AfegeixFitxersPrograma(LLISTA_FITXERS_CONJUNT_DADES *llista, const char *exe, int32_t pare, uint32_t tipus)
{
    if (!llista || !exe) return 1;
    // This check also guarantees that the path ends in three extension letters, which AmbExtensio
    // cuts off.
    if (_stricmp(ExtensioQxmCiclats(exe).c_str(), "exe") != 0) {
        MostraMissatgeErrorId(49, exe);
        return 1;
    }
    int32_t i = AfegeixFitxerLlista(llista, exe, pare, tipus);
    if (i < 0) return 1;
    std::string cami = exe;
    // "C:\p\edit.exe" with "dst" gives "C:\p\edit.dst". cami is captured by reference, so a later
    // change of it moves the companions looked up afterwards.
    auto AmbExtensio = [&](const char *e) { return cami.substr(0, cami.size() - 3) + e; };
    // Existence is tested on the substituted file, while the name added to the list is the
    // original one.
    auto Existeix = [&](const std::string &nom) {
        char b[kCamiQxmCiclats];
        CopiaCadenaAcotada(b, nom.c_str(), sizeof b);
        return AccesFitxer(DonaFitxerReal(b, llista->taula_substitucio), 0) == 0;
    };
    auto Afegeix = [&](const std::string &nom, uint32_t k) { return AfegeixFitxerLlista(llista, nom.c_str(), i, k) >= 0; };
    llista->nivell++;
    // Lowers nivell on each return from here on, including the early ones after a failed addition.
    struct Torna {
        LLISTA_FITXERS_CONJUNT_DADES *l;
        ~Torna() { l->nivell--; }
    } torna{llista};
    if (llista->taula_substitucio) {
        std::string k = cami;
        // Only the last letter changes: "edit.exe" is looked up as "edit.exK".
        k.back() = 'K';
        if (Existeix(k) && !Afegeix(k, RELACIO_CONJUNT_CERTIFICACIO)) return 1;
    }
    std::string dst = AmbExtensio("dst");
    if (Existeix(dst)) {
        if (!Afegeix(dst, RELACIO_CONJUNT_MISSATGES)) return 1;
    } else {
        // A program kept in an "NT" subfolder has its message tables one folder up.
        std::string carpeta = DonaDirectoriSenseSeparador(exe);
        // "C:\p\NT\edit.exe" becomes "C:\p\edit.exe", and all lookups below use that folder. The
        // program itself was added earlier under its own path.
        if (carpeta.size() >= 3 && _stricmp(carpeta.c_str() + carpeta.size() - 3, "\\NT") == 0)
            cami = carpeta.substr(0, carpeta.size() - 3) + cami.substr(carpeta.size());
    }
    std::string stb = AmbExtensio("stb");
    if (Existeix(stb)) {
        if (!Afegeix(stb, RELACIO_CONJUNT_MISSATGES)) return 1;
        // These three are added without an existence test once the stb is there; the w files below
        // are added whether or not it is.
        for (const char *e : {"sca", "ses", "sus"})
            if (!Afegeix(AmbExtensio(e), RELACIO_CONJUNT_MISSATGES)) return 1;
    }
    for (const char *e : {"wca", "wes", "wus"})
        if (!Afegeix(AmbExtensio(e), RELACIO_CONJUNT_MISSATGES)) return 1;
    std::string htm = AmbExtensio("htm");
    if (Existeix(htm) && !Afegeix(htm, RELACIO_CONJUNT_AJUDA)) return 1;
    std::string manifest = cami.substr(0, cami.find_last_of("\\/") + 1) + "INST_QX3.000";
    if (Existeix(manifest) && !Afegeix(manifest, RELACIO_CONJUNT_ALTRES)) return 1;
    std::string lst = AmbExtensio("LST");
    if (Existeix(lst)) {
        if (!Afegeix(lst, RELACIO_CONJUNT_LLISTA)) return 1;
        // The listed files hang from the program, index i, and not from the list file.
        if (AfegeixLlistaFitxersPrograma(llista, lst.c_str(), i, RELACIO_CONJUNT_LLISTA) != 0) return 1;
    }
    return 0;
}

// With conserva_mapes set, files with the extension qxm stay and the others go through
// EsborraFitxerIDirectorisBuits; otherwise each listed file is deleted. The result 0 means the
// list was built and walked, as the deletions' own results are not looked at.
int EsborraFitxersConjunt(const char *fitxer, int conserva_mapes)
{
    LLISTA_FITXERS_CONJUNT_DADES llista{};
    // The whole list is gathered before the first deletion, so a failure here leaves the disk as
    // it was. The partly filled list still has to be released.
    if (!fitxer || AfegeixFitxerConjuntDades(&llista, fitxer, -1, RELACIO_CONJUNT_ALTRES) != 0) {
        AlliberaLlistaFitxersConjuntDades(&llista);
        return 1;
    }
    for (int32_t i = 0; i < llista.n; i++) {
        const char *nom = llista.noms[i];
        if (conserva_mapes) {
            if (_stricmp(ExtensioQxmCiclats(nom).c_str(), "qxm") != 0) EsborraFitxerIDirectorisBuits(nom, nullptr);
        } else {
            EsborraFitxer(nom);
        }
    }
    AlliberaLlistaFitxersConjuntDades(&llista);
    return 0;
}
