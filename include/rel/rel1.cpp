// The old REL1 form and the symbolisation keys (module "e_rel_qx").
#include "rel/rel1.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dbf/CapcaDBF.h"
#include "dbf/relcomu.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/codipag.h"
#include "general/copiafit.h"
#include "general/fitxer.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/textcomu.h"
#include "rel/e_rel_qx.h"

namespace {

// Rewrites REL files as text: a file is read into a vector of lines, a new vector is built from
// it, and the joined result replaces the file in one step. The three functions that do this first
// get the REL out of the profile cache, because that cache and the text on disk must not diverge
// while lines are edited. The two functions for symbolisation keys work one key at a time through
// the INI calls instead. Writing a table composes the field lines and link blocks from its
// description in memory, then adds geometry and topology once the new file is in place.
const char kModulRel1[] = "e_rel_qx";
const char kFi[] = "\r\n";

using LiniesRel1 = std::vector<std::string>;

// The lines of a file, each with its own line end; false when it cannot be read.
bool LlegeixLinies(const char *cami, LiniesRel1 *linies)
{
    // Binary mode keeps the carriage returns, so lines that are not touched go back byte for byte.
    FILE *f = ObreFitxer(cami, "rb");
    if (!f) return false;
    std::string text;
    char bloc[8192];
    size_t n;
    while ((n = fread(bloc, 1, sizeof bloc, f)) > 0) text.append(bloc, n);
    // fread gives 0 both at the end and on an error, so ferror has to be asked before the stream
    // is closed; a partly read file must not be taken for a whole one and written back.
    bool be = !ferror(f);
    fclose(f);
    if (!be) return false;
    linies->clear();
    size_t inici = 0;
    while (inici < text.size()) {
        size_t fi = text.find('\n', inici);
        // fi becomes the position after the line break, or the end of the text for a last line
        // without one. "a\r\nb" gives "a\r\n" and "b"; an empty file gives no lines.
        fi = fi == std::string::npos ? text.size() : fi + 1;
        linies->push_back(text.substr(inici, fi - inici));
        inici = fi;
    }
    return true;
}

// Writes the text beside the file and renames it over; false (nothing changed) on failure.
bool EscriuAlCostat(const char *cami, const std::string &text)
{
    return EscriuFitxerAlCostat(cami, text.data(), text.size()) == 0;
}

// Adds no separators, since each line carries its own end; joining the unedited lines of
// LlegeixLinies gives the same bytes again.
std::string Junta(const LiniesRel1 &linies)
{
    std::string t;
    for (const std::string &l : linies) t += l;
    return t;
}

// The bracket must be in the first column; a header with blanks before it counts as an ordinary
// line of the section above.
bool EsCapcalera(const std::string &l) { return !l.empty() && l[0] == '['; }

// The name of a section header line ("[NOM]..."); "" when the line is none.
std::string NomSeccio(const std::string &l)
{
    // "[ASSOCIAT]\r\n" gives "ASSOCIAT". A header without its closing bracket gives "", so it
    // still ends the previous section but matches no known name.
    if (!EsCapcalera(l)) return "";
    size_t fi = l.find(']');
    return fi == std::string::npos ? "" : l.substr(1, fi - 1);
}

// Compares the first 11 characters, the length of the mark; a shorter line simply differs.
bool EsEnllacComentat(const std::string &l) { return l.compare(0, 11, ";[ASSOCIAT]") == 0; }

// Puts a REL on disk and out of the profile cache before its lines are edited as text.
bool TreuDeCache(const char *rel) { return DesaIOblidaREL(rel); }

// The sections of an old description ([PRINCIPAL] and the given number of [ASSOCIAT]) and the commented
// link blocks are cut; every line of every other section stays as it was.
LiniesRel1 SenseDescripcio(const LiniesRel1 &linies, uint32_t n_associats)
{
    LiniesRel1 r;
    // talla holds from one header to the next, comentat from a commented link header to the first
    // line that does not begin with ';'. Both start false, so lines before the first header are
    // kept.
    bool talla = false, comentat = false;
    for (const std::string &l : linies) {
        if (comentat) {
            // Inside a commented block the ';' lines are dropped. Any other line, or the header of
            // another commented block, ends it and is then judged by the tests below like a normal
            // line.
            if (!l.empty() && l[0] == ';' && !EsEnllacComentat(l)) continue;
            comentat = false;
        }
        if (EsEnllacComentat(l)) {
            comentat = true;
            continue;
        }
        if (EsCapcalera(l)) {
            std::string nom = NomSeccio(l);
            // Decided before the count goes down. With n_associats 1 and two [ASSOCIAT] sections,
            // the first is cut and the count reaches 0, so the second stays. With 0 none is cut
            // here.
            talla = nom == "PRINCIPAL" || (nom == "ASSOCIAT" && n_associats > 0);
            if (nom == "ASSOCIAT" && n_associats > 0) n_associats--;
        }
        if (!talla) r.push_back(l);
    }
    return r;
}

// A line of the old form, ended by a line break.
std::string LiniaCamp(const CAMP_BDXP &c, bool principal)
{
    // Gives one or two lines: a separator line when the field has one, then the name with its
    // description. In the principal section a field with an associated file gets no separator
    // line.
    std::string t;
    const char *separador = c.separador.text[0];
    if (separador && separador[0] && !(principal && c.visible == CAMP_AMB_FITXER_ASSOCIAT)) {
        // The prepared text is a heap block released here; a null result just leaves the separator
        // line out.
        char *s = PreparaTextSeparadorREL(separador);
        if (s) {
            // Written as the old program did, in text mode after a line that kept its carriage return.
            t += std::string("-SEPARA-=") + s + "\r" + kFi;
            free(s);
        }
    }
    // The hook takes a writable string, so it works on a copy and the description in memory stays
    // as it is. The copy is exactly as long as the text with its null, so a hook has no room to
    // lengthen it.
    std::vector<char> descripcio(c.DescripcioCamp[0], c.DescripcioCamp[0] + strlen(c.DescripcioCamp[0]) + 1);
    if (GanxoTextAFitxer) GanxoTextAFitxer(descripcio.data());
    // A hidden field is written as a comment: a hidden CODI described as "Codi" gives
    // ";CODI=Codi".
    t += std::string(c.visible == CAMP_AMAGAT ? ";" : "") + c.NomCamp + "=" + descripcio.data() + kFi;
    return t;
}

// Path of cami as seen from the folder of the REL. When the REL has no folder or no relative path
// can be made, cami is returned as it came, and a null cami as "".
std::string RelatiuRel1(const char *rel, const char *cami)
{
    // DonaCamiRelatiu works in place, hence the local copy; the failure path returns cami and not
    // this buffer.
    char buffer[MAX_PATH * 4];
    CopiaCadenaAcotada(buffer, cami ? cami : "", sizeof buffer);
    std::string carpeta = relcomu::Directori(rel);
    if (carpeta.empty() || !DonaCamiRelatiu(carpeta.c_str(), buffer)) return cami ? cami : "";
    return buffer;
}

// The link block of field i, or "" when it has none to write.
std::string BlocEnllac(const char *rel, const BDXP *b, uint32_t i)
{
    const CAMP_BDXP &c = b->Camp[i];
    const char *fitxer = nullptr;
    const CAMP_BDXP *camps = nullptr;
    uint32_t n = 0;
    std::string associat;
    if (c.visible == CAMP_AMB_FITXER_ASSOCIAT) {
        // A field that shares the file of an earlier one reads its sub-fields from its owner.
        const CAMP_BDXP *p = &c;
        if (!p->SubCamp && p->CampPropietariAssociat >= 0 && (uint32_t)p->CampPropietariAssociat < b->ncamps)
            p = &b->Camp[p->CampPropietariAssociat];
        // The field's own file name goes first and the owner's is the fallback, while the
        // sub-fields and the key always come from p.
        fitxer = c.NomFitxerAssociat ? c.NomFitxerAssociat : p->NomFitxerAssociat;
        camps = p->SubCamp;
        n = p->SubCamp ? p->NSubCamps : 0;
        // A key index outside the sub-fields leaves associat empty, and the block is written with
        // "AssociatRel=" and no name.
        if (camps && p->CampClauAssociat < n) associat = camps[p->CampClauAssociat].NomCamp;
    } else if (c.visible == CAMP_AMB_TAULES_ASSOCIADES && c.NTaulesAssociades > 0 &&
               c.TaulesAssociades[0].TipusBD == BD_DBF && c.TaulesAssociades[0].descriptor) {
        // Only the first associated table is looked at, and only when it is a DBF table; its own
        // fields then play the part of the sub-fields.
        const BDXP *t = DonaBDXPDeBD(&c.TaulesAssociades[0]);
        fitxer = t->NomFitxer;
        camps = t->Camp;
        n = t->ncamps;
        uint32_t r = DonaCampRelacionalBD(&c.TaulesAssociades[0]);
        if (r < n) associat = camps[r].NomCamp;
    } else {
        return "";
    }
    // The leading line break leaves a blank line between this block and what comes before it.
    std::string t = std::string(kFi) + "[ASSOCIAT]" + kFi;
    t += "NomFitxer=" + RelatiuRel1(rel, fitxer) + kFi;
    t += "AssociatRel=" + associat + kFi;
    t += std::string("PrincipalRel=") + c.NomCamp + kFi;
    // Passing false marks these as fields outside the principal section, so their separators are
    // written whatever their kind. With n at 0 the block ends after PrincipalRel.
    for (uint32_t k = 0; k < n; k++) t += LiniaCamp(camps[k], false);
    return t;
}

// The order matters: ConverteixClausSimbolitzacioAIndexs uses the position of a key here to find
// its companion properties, and treats position 0 specially.
const char *const kClausSimbolitzacio[] = {"CampTextOQueIndexaColor", "CampQueIndexaGruix", "CampQueIndexaRadi",
                                           "CampQueIndexaNomSimbol"};

std::string ValorClau(const char *rel, const char *seccio, const char *clau)
{
    std::string v = relcomu::Valor(rel, seccio, clau);
    // Values are limited to 511 bytes; anything longer is cut, not refused.
    if (v.size() > 511) v.resize(511);
    return v;
}

} // namespace

int EsborraDescripcioREL1(const BDXP *bd_xp, const char *rel)
{
    uint32_t associats = 0;
    // The number of fields with an associated file is the number of [ASSOCIAT] sections to cut, so
    // later ones survive. A null bd_xp counts 0, and then only [PRINCIPAL] and the commented
    // blocks go.
    for (uint32_t i = 0; bd_xp && i < bd_xp->ncamps; i++)
        if (bd_xp->Camp[i].visible == CAMP_AMB_FITXER_ASSOCIAT) associats++;
    if (!TreuDeCache(rel)) return 1;
    LiniesRel1 linies;
    if (!LlegeixLinies(rel, &linies)) {
        MostraMissatgeErrorId(3, rel);
        return 0;
    }
    LiniesRel1 r = SenseDescripcio(linies, associats);
    // SenseDescripcio only removes lines and never alters one, so an equal count means nothing was
    // cut and the file need not be written.
    if (r.size() == linies.size()) return 0;
    if (!EscriuAlCostat(rel, Junta(r))) {
        MostraMissatgeErrorId(40, rel);
        return 1;
    }
    return 0;
}

int MouVersioAlPrincipi(const char *rel)
{
    if (!TreuDeCache(rel)) return 1;
    LiniesRel1 linies;
    if (!LlegeixLinies(rel, &linies)) {
        MostraMissatgeErrorId(3, rel);
        return 1;
    }
    // True for lines that are blank or start with ';', which do not count as content when the top
    // of the file is sought.
    auto Buida = [](const std::string &l) {
        std::string s = RetallaBlancsISaltsFinals(SenseSaltsFinals(l));
        return s.empty() || s[0] == ';';
    };
    // contingut is the first line with content and versio the first [VERSIO] line from there on,
    // or the number of lines when there is none.
    size_t contingut = 0;
    while (contingut < linies.size() && Buida(linies[contingut])) contingut++;
    size_t versio = contingut;
    while (versio < linies.size() && SenseSaltsFinals(linies[versio]).compare(0, 8, "[VERSIO]") != 0) versio++;
    LiniesRel1 r = linies;
    // Everything from [VERSIO] to the end moves up, not just its section. With ";c", "[A]", "a=1",
    // "[VERSIO]", "v=4", contingut is 1 and versio 3, giving ";c", "[VERSIO]", "v=4", a line
    // break, "[A]", "a=1".
    if (versio < linies.size() && versio > contingut) {
        r.assign(linies.begin(), linies.begin() + contingut);
        r.insert(r.end(), linies.begin() + versio, linies.end());
        // If the old last line had no line break, this one closes it, so the next header does not
        // run on from it; otherwise it makes a blank line.
        r.push_back(kFi);
        r.insert(r.end(), linies.begin() + contingut, linies.begin() + versio);
    }
    size_t primera = 0;
    while (primera < r.size() && Buida(r[primera])) primera++;
    // Blank and comment lines at the top are dropped so that content begins on the first line,
    // even when [VERSIO] did not have to move.
    r.erase(r.begin(), r.begin() + primera);
    if (r == linies) return 0;
    if (!EscriuAlCostat(rel, Junta(r))) {
        MostraMissatgeErrorId(40, rel);
        return 1;
    }
    return 0;
}

int ConverteixClausSimbolitzacioANoms(const BDXP *bd_xp, const char *rel, const char *seccio)
{
    for (const char *clau : kClausSimbolitzacio) {
        std::string v = ValorClau(rel, seccio, clau);
        unsigned index = 0;
        // Blank values, values that do not start with a number and indices beyond the fields are
        // left as they stand: with 5 fields "2" becomes the name of the third, while "7" is kept.
        if (EsTextBlanc(v) || sscanf(v.c_str(), "%u", &index) != 1 || index >= bd_xp->ncamps) continue;
        // A failed write stops the loop, and the keys before it stay converted.
        if (!EscriuCadenaINI(seccio, clau, bd_xp->Camp[index].NomCamp, rel)) {
            MostraMissatgeErrorId(40, rel);
            return 1;
        }
    }
    return 0;
}

int ConverteixClausSimbolitzacioAIndexs(const BD_TAULA *bd, const char *rel, const char *seccio)
{
    if (!bd || !bd->descriptor) {
        MostraMissatgeErrorId(486, (long)__LINE__, kModulRel1);
        return 2;
    }
    if (bd->TipusBD != BD_DBF) {
        MostraMissatgeErrorId(9074);
        return 2;
    }
    const BDXP *b = DonaBDXPDeBD(bd);
    // What each key takes with it when it becomes a constant property.
    static const std::vector<const char *> companys[] = {
        {"ColorConstant_L", "ColorConstant_P", "N_ClassesLleg"}, {"GruixConstant_L"}, {"RadiConstant"}, {}};
    bool constant = false;
    for (size_t k = 0; k < 4; k++) {
        const char *clau = kClausSimbolitzacio[k];
        std::string v = ValorClau(rel, seccio, clau);
        if (EsTextBlanc(v)) continue;
        // A value with a backtick is not looked up in the principal table; it is treated directly
        // like a name that was not found.
        int32_t index = v.find('`') == std::string::npos ? CercaIndexCamp(b, -1, v.c_str()) : -1;
        bool be = true;
        if (index < 0) {
            constant = true;
            // The key itself is written last. If an earlier write fails, its name is still there
            // and a repeated call takes this branch again.
            if (k == 0) be = EscriuCadenaINI(seccio, "TextPunt", "0", rel) != 0;
            for (const char *c : companys[k]) be = be && EscriuCadenaINI(seccio, c, nullptr, rel);
            be = be && EscriuCadenaINI(seccio, clau, nullptr, rel);
        } else {
            be = EscriuCadenaINI(seccio, clau, std::to_string(index).c_str(), rel) != 0;
        }
        if (!be) {
            MostraMissatgeErrorId(40, rel);
            return 2;
        }
    }
    // Message 420 is given once after the loop, however many keys became constant.
    if (!constant) return 0;
    MostraMissatgeErrorId(420, rel);
    return 1;
}

int EscriuREL1DeTaula(const char *rel, BD_TAULA *bd)
{
    const BDXP *b = DonaBDXPDeBD(bd);
    if (!b) {
        MostraMissatgeErrorId(486, (long)__LINE__, kModulRel1);
        return -1;
    }
    if (!TreuDeCache(rel)) return -1;
    // The sections kept from the old REL; the old REL itself stays whole until the new one replaces it.
    LiniesRel1 kept;
    if (relcomu::Existeix(rel)) {
        LiniesRel1 velles;
        if (!LlegeixLinies(rel, &velles)) {
            MostraMissatgeErrorId(3, rel);
            return -1;
        }
        // Lines before the first header are dropped, as are all sections but the three named
        // below. The call with 0 leaves [ASSOCIAT] in, but this filter removes it; what the call
        // adds is the removal of commented link blocks inside kept sections.
        bool guarda = false;
        for (const std::string &l : SenseDescripcio(velles, 0)) {
            if (EsCapcalera(l)) {
                std::string nom = NomSeccio(l);
                guarda = nom == "SERIES_CARTO" || nom == "COLOR_TEXT" || nom == "VISU_LLEGENDA";
            }
            if (guarda) kept.push_back(l);
        }
        // Only the last line of a file can lack its line break, and it gets one here so the new
        // text ends in a complete line.
        if (!kept.empty() && kept.back().find('\n') == std::string::npos) kept.back() += kFi;
    }
    std::string text = std::string("[PRINCIPAL]") + kFi;
    // An IdGrafic outside the fields means there is none, and the key is written empty.
    text += std::string("IdGrafic=") + (b->IdGrafic < b->ncamps ? b->Camp[b->IdGrafic].NomCamp : "") + kFi;
    // All field lines must come before the first link block, because its header ends the
    // [PRINCIPAL] section.
    for (uint32_t i = 0; i < b->ncamps; i++) text += LiniaCamp(b->Camp[i], true);
    for (uint32_t i = 0; i < b->ncamps; i++) text += BlocEnllac(rel, b, i);
    text += Junta(kept);
    if (!EscriuAlCostat(rel, text)) {
        MostraMissatgeErrorId(51, rel);
        return -1;
    }
    // The file was replaced as text, so what the INI layer remembers of it has to go before
    // geometry and topology are written into the new REL.
    OblidaFitxerINI(rel);
    if (EscriuGeometriaITopologiaAREL(b, BD_DBF, rel) != 0) {
        MostraMissatgeErrorId(40, rel);
        return -1;
    }
    return 0;
}
