// Reading and writing the "METADADES" section of a REL: languages, document settings, date stamp,
// character set and the parties of the metadata.
#include "metadata/metadades_rel.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <windows.h>

#include "general/LecQXPar.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/codipag.h"
#include "general/datahora.h"
#include "general/datfitx.h"
#include "general/fitxer.h"
#include "general/fitxpar.h"
#include "general/ini.h"
#include "general/initip.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "metadata/Fmetadata.h"
#include "metadata/convrel.h"
#include "metadata/md_niv2_comu.h"
#include "metadata/md_niv2_seccions.h"

// Moves the METADADES section of a REL between the INI file and the METADADES_CAPA record, with
// one function for each direction. The reader takes the languages first, because document file
// names are stored per language slot, then the HTML and XML settings, the date stamp, a check of
// the character set and the parties. The writer clears the document keys and writes back what the
// record holds. It renews the date and adds the configured organisation unless told to keep both.
// Opposite pairs of helpers turn stored template markers and relative paths into full paths and
// back.
const JOC_CARACTERS_MD JocsCaractersMD[N_JOCS_CARACTERS_MD] = {
    {"STB#Desconegut", ""},   {"ucs2", "001"},       {"ucs4", "002"},       {"utf7", "003"},
    {"utf8", "004"},          {"utf16", "005"},      {"8859part1", "006"},  {"8859part2", "007"},
    {"8859part3", "008"},     {"8859part4", "009"},  {"8859part5", "010"},  {"8859part6", "011"},
    {"8859part7", "012"},     {"8859part8", "013"},  {"8859part9", "014"},  {"8859part10", "015"},
    {"8859part11", "016"},    {"8859part13", "018"}, {"8859part14", "019"}, {"8859part15", "020"},
    {"8859part16", "021"},    {"jis", "022"},        {"shiftJS", "023"},    {"eucJP", "024"},
    {"usAscii", "025"},       {"ebcdic", "026"},     {"eucKR", "027"},      {"big5", "028"},
    {"GB2312", "029"},        {"oem850", "850"},
};

namespace {

const char *const S_METADADES_REL = SECCIO_METADADES_REL;
// These two are rows of JocsCaractersMD, not codes. Row and code agree up to 16 but part from
// there, since no row has code "017": row 17 holds "018" and row 29 holds "850". Inserting a row
// means checking both numbers.
#define JOC_8859PART1 6
#define JOC_OEM850 29
#define ROL_PROCESSADOR 6
#define ROL_DESCONEGUT 13

// Ties a marker that may stand in a REL to the name of a template file in the template folder. The
// REL then holds no path for these templates, and each installation finds them in its own folder.
struct MARCADOR_PLANTILLA {
    const char *marcador;
    const char *fitxer;
    bool xml;
};
const MARCADOR_PLANTILLA kMarcadors[] = {
    {"#PLANTILLA_RESUM_HTM#", "PlantillaResumKestoPlus.htm", false},
    {"#PLANTILLA_COMPLETA_HTM#", "PlantillaCompletaKestoPlus.htm", false},
    {"#PLANTILLA_CORE_ISO_HTM#", "PlantillaCoreISOKestoPlus.htm", false},
    {"#PLANTILLA_ISO19139_IDEC_XML#", "PlantillaISO19139_IDEC.xml", true},
    {"#PLANTILLA_INSPIRE_XML#", "PlantillaInspire.xml", true},
};

// Decides which of two character sets the program works in: it gives the default when reading
// "characterSet" and the value when writing it, so both directions must ask here.
bool ProgramaLlegeixOEM(void)
{
    return ParametresAplicacio.JocCaracTXTPerDefecte == JOC_CARAC_OEM850;
}

// Callers append the file name directly to the result, so a configured PlantillaDir has to end in
// its separator. Without one, the folder is a subfolder beside the parameter file, named by text
// 445 or, if that is empty, "Template".
std::string DirectoriPlantilles(void)
{
    if (ParametresAplicacio.PlantillaDir && ParametresAplicacio.PlantillaDir[0]) return ParametresAplicacio.PlantillaDir;
    std::string dir = NomFitxerParametres ? DonaDirectoriFitxer(NomFitxerParametres) : "";
    const char *nom = stb(0, 445, IDIOMA_ACTUAL);
    return dir + (nom && nom[0] ? nom : "Template") + "\\";
}

std::string DirectoriRel(const char *rel)
{
    return DonaDirectoriFitxer(rel);
}

// A path relative to the REL's folder made absolute.
std::string CamiDeRel(const char *rel, const char *valor)
{
    // The path is composed in place, so the value is first copied into a writable buffer of
    // MAX_PATH.
    char cami[MAX_PATH];
    CopiaCadenaAcotada(cami, valor, sizeof cami);
    std::string dir = DirectoriRel(rel);
    // A value that cannot be composed is returned as it was read, so the caller still gets a text
    // to work with.
    if (!ComposaCamiFitxer(dir.c_str(), cami, true)) return valor;
    return cami;
}

// The inverse of CamiDeRel, used when writing. If no relative path can be made, the path is stored
// unchanged.
std::string CamiARel(const char *rel, const char *cami)
{
    char c[MAX_PATH];
    CopiaCadenaAcotada(c, cami, sizeof c);
    std::string dir = DirectoriRel(rel);
    if (!DonaCamiRelatiu(dir.c_str(), c)) return cami;
    return c;
}

// A template value: its file, and whether it is an XML template.
std::string FitxerPlantilla(const char *rel, const char *valor, bool *xml)
{
    // Markers are compared exactly, case included, and carry their own XML mark. Any other value
    // is a path, and its extension decides.
    for (const MARCADOR_PLANTILLA &m : kMarcadors)
        if (!strcmp(valor, m.marcador)) {
            *xml = m.xml;
            return DirectoriPlantilles() + m.fitxer;
        }
    std::string f = CamiDeRel(rel, valor);
    char ext[MAX_PATH];
    // The extension is accepted with or without its dot and in any case, so "XML" and ".xml" both
    // mean an XML template.
    DonaExtensioFitxer(ext, sizeof ext, f.c_str());
    *xml = !_stricmp(ext, "xml") || !_stricmp(ext, ".xml");
    return f;
}

// The inverse of FitxerPlantilla: a file that is one of the known templates goes back to its
// marker, and another becomes a path relative to the REL. For example, PlantillaInspire.xml in the
// template folder gives "#PLANTILLA_INSPIRE_XML#", while a file of the same name elsewhere that is
// not the same file keeps its path.
std::string ValorPlantilla(const char *rel, const char *fitxer, bool xml)
{
    for (const MARCADOR_PLANTILLA &m : kMarcadors) {
        if (m.xml != xml) continue;
        std::string f = DirectoriPlantilles() + m.fitxer;
        // The text comparison comes first, and the file comparison catches the same file written
        // with a different path.
        if (!_stricmp(f.c_str(), fitxer) || EsMateixFitxer(f.c_str(), fitxer, 0, nullptr) == 1) return m.marcador;
    }
    return CamiARel(rel, fitxer);
}

// Replaces an owned string: the old one is freed, so *desti must be null or come from malloc. When
// memory runs out it returns false and *desti is left null.
bool DuplicaMD(char **desti, const std::string &valor)
{
    free(*desti);
    *desti = strdup(valor.c_str());
    return *desti != nullptr;
}

// An entry counts as used with a template or with a file in at least one slot. The template is
// passed apart because its field has a different name in the two record types.
template <class C> bool ConfigEnUs(const C &c, char *const plantilla)
{
    if (plantilla && plantilla[0]) return true;
    for (char *f : c.Fitxer)
        if (f && f[0]) return true;
    return false;
}

// The memset after the release leaves null pointers behind. DuplicaMD frees what it replaces, so a
// stale pointer here would be freed twice.
void BuidaConfigHTM(CONFIG_HTM *c)
{
    AlliberaFitxerPresentacio(c);
    memset(c, 0, sizeof *c);
}

void BuidaConfigXML(CONFIG_XML *c)
{
    AlliberaFitxerPresentacio(c);
    memset(c, 0, sizeof *c);
}

// Builds keys such as "FitxerHTM2_cat" from the base "FitxerHTM", the number 2 and the suffix
// "_cat".
std::string Numerada(const char *base, int n, const char *sufix = "")
{
    return std::string(base) + std::to_string(n) + sufix;
}

// Reads one file name for each slot that has a language code, under the key with that language's
// suffix. An absent or empty key leaves the slot as it was, so the caller empties the entry
// beforehand. False means that memory ran out.
bool LlegeixFitxersSlots(const char *rel, METADADES_CAPA *md, const char *base, int n, char **fitxers, int flags)
{
    for (int slot = 0; slot < N_IDIOMES_MD; slot++) {
        if (!md->metadades.idiomes.idioma[slot].codi[0]) continue;
        char v[512];
        std::string clau = Numerada(base, n, DonaSufixIdioma(md, slot, flags));
        LlegeixClauMD(rel, S_METADADES_REL, clau.c_str(), "", v, sizeof v);
        if (v[0] && !DuplicaMD(&fitxers[slot], CamiDeRel(rel, v))) return false;
    }
    return true;
}

int LlegeixFlag(const char *rel, const char *clau, int per_defecte)
{
    return LlegeixEnterRangINI(rel, S_METADADES_REL, clau, 0, 1, per_defecte);
}

} // namespace

const DADES_ORGANISME *DonaOrganismeAmbRol(const char *fitxer_parametres, int rol)
{
    static DADES_ORGANISME organisme;
    const char *par = fitxer_parametres ? fitxer_parametres : NomFitxerParametres;
    // The strings of the previous result are released here, so a pointer returned earlier must not
    // be used after another call.
    AlliberaOrganisme(&organisme);
    memset(&organisme, 0, sizeof organisme);
    if (!par || !HiHaSeccioINI("ORGANISME", par)) return nullptr;
    if (LlegeixOrganisme(&organisme, "ORGANISME", par, ROL_DESCONEGUT, nullptr, 0, 0, nullptr, 0, nullptr) != 0) return nullptr;
    // The role is neutral during the emptiness test and the requested one is set after it.
    // Otherwise an organisation without data could pass as filled in because of its role alone.
    organisme.role = (uint8_t)ROL_DESCONEGUT;
    if (EsOrganismeBuit(&organisme)) return nullptr;
    organisme.role = (uint8_t)rol;
    return &organisme;
}

// The record must be zeroed or validly filled on entry, because the former lists and document
// entries are released before the new ones are stored.
int LlegeixSeccioMETADADES(const char *rel, METADADES_CAPA *md, int flags)
{
    SECCIO_METADADES *s = &md->metadades;
    LlegeixMDIdiom(rel, &s->idiomes);
    s->language = LlegeixLlistaIdiomes(&s->nLanguage, s->language, S_METADADES_REL, "language", rel);
    // The slots must have their final order before any document file is read: the Fitxer arrays
    // are indexed by slot, and a later change of order would pair files with the wrong language.
    if (OrdenaIdiomesMetadades(md)) return 1;

    // Starting from empty entries means that a key missing in this REL leaves null, not the value
    // of an earlier read.
    for (CONFIG_HTM &c : s->ConfigHTM) BuidaConfigHTM(&c);
    for (CONFIG_XML &c : s->ConfigXML) BuidaConfigXML(&c);
    bool ok = true;
    // Next free entry of ConfigXML, shared by the two loops. With an XML template under
    // PlantillaHTM1, that one takes ConfigXML[0], j becomes 1 and PlantillaXML1 goes to
    // ConfigXML[1].
    int j = 0;
    for (int n = 1; n <= N_CONFIG_DOCUMENT && ok; n++) {
        char v[512];
        LlegeixClauMD(rel, S_METADADES_REL, Numerada("PlantillaHTM", n).c_str(), "", v, sizeof v);
        bool xml = false;
        CONFIG_HTM *htm = &s->ConfigHTM[n - 1];
        CONFIG_XML *cxml = nullptr;
        if (v[0]) {
            std::string f = FitxerPlantilla(rel, v, &xml);
            // A PlantillaHTM key may name an XML template. It is then stored among the XML
            // entries, and the next write puts it under a PlantillaXML key.
            if (xml) {
                if (j < N_CONFIG_DOCUMENT) {
                    cxml = &s->ConfigXML[j++];
                    ok = DuplicaMD(&cxml->PlantillaXML, f);
                }
            } else
                ok = DuplicaMD(&htm->PlantillaHTM, f);
        }
        if (!ok) break;
        // The output files follow their template: the FitxerHTM keys fill the XML entry when the
        // template turned out to be XML.
        ok = LlegeixFitxersSlots(rel, md, "FitxerHTM", n, cxml ? cxml->Fitxer : (xml ? nullptr : htm->Fitxer), flags);
        if (!ok) break;
        if (cxml) {
            cxml->ActualitzarFitxerXML = (uint32_t)LlegeixFlag(rel, Numerada("ActualitzarFitxerHTM", n).c_str(), 1);
        } else if (!xml) {
            // The two flags have a meaning only with a template. Without one they are 0 and their
            // keys are not looked at.
            bool te = htm->PlantillaHTM && htm->PlantillaHTM[0];
            htm->MostrarBuidesHTM = te ? (uint8_t)LlegeixFlag(rel, Numerada("MostrarBuidesHTM", n).c_str(), 0) : 0;
            htm->ActualitzarFitxerHTM = te ? LlegeixFlag(rel, Numerada("ActualitzarFitxerHTM", n).c_str(), 1) : 0;
        }
    }
    // If the first entry is unused and the second is used, the second moves to the front. Only
    // these two positions are compared.
    if (ok && !ConfigEnUs(s->ConfigHTM[0], s->ConfigHTM[0].PlantillaHTM) &&
        ConfigEnUs(s->ConfigHTM[1], s->ConfigHTM[1].PlantillaHTM)) {
        BuidaConfigHTM(&s->ConfigHTM[0]);
        s->ConfigHTM[0] = s->ConfigHTM[1];
        // The assignment above copied the pointers, so the old place is zeroed without freeing:
        // the strings now belong to entry 0 alone.
        memset(&s->ConfigHTM[1], 0, sizeof s->ConfigHTM[1]);
    }
    // The key numbers start again at 1 while j goes on from the first loop, and reading stops as
    // soon as ConfigXML is full.
    for (int n = 1; n <= N_CONFIG_DOCUMENT && j < N_CONFIG_DOCUMENT && ok; n++) {
        CONFIG_XML *cxml = &s->ConfigXML[j++];
        char v[512];
        LlegeixClauMD(rel, S_METADADES_REL, Numerada("PlantillaXML", n).c_str(), "", v, sizeof v);
        if (v[0]) {
            // The answer is not used: under a PlantillaXML key the template is taken as XML
            // whatever its extension.
            bool xml;
            ok = DuplicaMD(&cxml->PlantillaXML, FitxerPlantilla(rel, v, &xml));
        }
        if (ok) ok = LlegeixFitxersSlots(rel, md, "FitxerXML", n, cxml->Fitxer, flags);
        cxml->ActualitzarFitxerXML = cxml->PlantillaXML && cxml->PlantillaXML[0]
                                         ? (uint32_t)LlegeixFlag(rel, Numerada("ActualitzarFitxerXML", n).c_str(), 1)
                                         : 0;
    }
    if (ok && !ConfigEnUs(s->ConfigXML[0], s->ConfigXML[0].PlantillaXML) &&
        ConfigEnUs(s->ConfigXML[1], s->ConfigXML[1].PlantillaXML)) {
        BuidaConfigXML(&s->ConfigXML[0]);
        s->ConfigXML[0] = s->ConfigXML[1];
        memset(&s->ConfigXML[1], 0, sizeof s->ConfigXML[1]);
    }
    // A failed string copy in either loop ends up here, so the message appears once.
    if (!ok) {
        MostraMissatgeErrorId(264);
        return 1;
    }

    IniciaPeriode(&s->dateStamp);
    // Without the key, or with an empty one, the stamp stays the blank period set just before.
    if (HiHaClauINI(S_METADADES_REL, "dateStamp", rel)) {
        char v[512];
        LlegeixClauMD(rel, S_METADADES_REL, "dateStamp", "", v, sizeof v);
        if (v[0]) {
            int32_t n = 0;
            PERIODE *p = Cadena_a_LlistaPeriodes(&n, 0, nullptr, v, S_METADADES_REL, "dateStamp", rel, nullptr, 1);
            // The stamp is a single period. If the text holds a list, the first one is kept,
            // copied out before the array is freed.
            if (p && n > 0) s->dateStamp = p[0];
            free(p);
        }
    }

    bool oem = ProgramaLlegeixOEM();
    char joc[16];
    // The default is the program's own set, so a REL without the key triggers none of the messages
    // below. The set found is not stored in the record; it serves for these warnings.
    LlegeixClauMD(rel, S_METADADES_REL, "characterSet", oem ? "850" : "006", joc, sizeof joc);
    int fila = -1;
    // Row 0 is skipped because its empty code would match an empty value. Comparing four
    // characters includes the final NUL, so "0061" does not pass for "006".
    for (int k = 1; k < N_JOCS_CARACTERS_MD; k++)
        if (!strncmp(joc, JocsCaractersMD[k].codi, 4)) fila = k;
    if (fila < 0)
        MostraMissatgeErrorId(457, "characterSet", S_METADADES_REL, rel, oem ? "850" : "006");
    else if ((fila == JOC_8859PART1 && oem) || (fila == JOC_OEM850 && !oem)) {
        // One statement after the other: a message formatted after the note was taken would reuse the
        // note's result slot.
        std::string text = FormataMissatge(8081, oem ? "oem850" : "8859part1", JocsCaractersMD[fila].nom);
        text += "\n\n";
        text += stb(0, 8082, IDIOMA_ACTUAL);
        MostraMissatgeInformacio(text.c_str());
    } else if (fila != JOC_8859PART1 && fila != JOC_OEM850)
        MostraMissatgeInformacio(FormataMissatge(8081, oem ? "oem850" : "8859part1", JocsCaractersMD[fila].nom).c_str());

    AlliberaLlistaOrganismes(&s->Organismes, &s->nOrganismes);
    char n_text[32];
    LlegeixClauMD(rel, S_METADADES_REL, "nOrganismes", "", n_text, sizeof n_text);
    if (n_text[0]) {
        char *fi = nullptr;
        unsigned long n = strtoul(n_text, &fi, 10);
        // Text after the digits, as in "3x", is an error. The minus sign needs its own test
        // because strtoul accepts "-1" and wraps it to a huge count.
        if (*fi || n_text[0] == '-') {
            MostraValorErroniMD(n_text, "nOrganismes", S_METADADES_REL, rel);
            n = 0;
        }
        // The count comes from the file: only the sections that are there are read, every one of them (a
        // party left out would be deleted from the file at the next write).
        const std::vector<uint32_t> numeros = NumerosSeccionsN2(
            rel, std::string(S_METADADES_REL) + ":ORGANISME_", (uint32_t)std::min<unsigned long>(n, UINT32_MAX));
        // Each party read is moved into the list as it is (no copy); the list is made for the sections there
        // (grown by doubling if need be) and sorted once at the end, so many parties cost linearly many
        // steps, not a sort per party.
        uint32_t capacitat = 0;
        bool ok_llista = true;
        for (size_t i = 0; i < numeros.size() && ok_llista; i++) {
            std::string seccio = std::string(S_METADADES_REL) + ":ORGANISME_" + std::to_string(numeros[i]);
            DADES_ORGANISME o = {};
            int r = LlegeixOrganisme(&o, seccio.c_str(), rel, ROL_DESCONEGUT, md->metadades.idiomes.idioma,
                                     flags & MD_MULTILINGUE ? ORGANISME_SUFIX_SLOT_0 : 0, 1, md, s->nOrganismes, nullptr);
            // Code 17 is the one result that stops the reading. After any other, the party is
            // judged by whether it holds data.
            if (r == 17) {
                AlliberaOrganisme(&o);
                ok_llista = false;
                break;
            }
            if (EsOrganismeBuit(&o)) {
                AlliberaOrganisme(&o);
                continue;
            }
            // The first allocation has room for as many parties as there are section numbers, so
            // empty ones leave spare room that is given back after the loop.
            if (s->nOrganismes == capacitat) {
                uint32_t nova_cap = capacitat ? 2 * capacitat : (uint32_t)numeros.size();
                auto *nova = (DADES_ORGANISME *)realloc(s->Organismes, (size_t)nova_cap * sizeof(DADES_ORGANISME));
                // A failed realloc leaves the old block valid. The parties already read stay in
                // the record, and just the one in hand is released.
                if (!nova) {
                    AlliberaOrganisme(&o);
                    MostraMissatgeErrorId(264);
                    ok_llista = false;
                    break;
                }
                s->Organismes = nova;
                capacitat = nova_cap;
            }
            // Ownership of the strings passes to the list with this assignment, so o must not be
            // released afterwards.
            s->Organismes[s->nOrganismes++] = o;
        }
        if (s->nOrganismes == 0) {
            free(s->Organismes);
            s->Organismes = nullptr;
        } else if (s->nOrganismes < capacitat) {
            auto *justa = (DADES_ORGANISME *)realloc(s->Organismes, (size_t)s->nOrganismes * sizeof(DADES_ORGANISME));
            // If the block cannot be shrunk, the larger one stays in use and nothing is lost.
            if (justa) s->Organismes = justa;
        }
        // The parties read before a failure are sorted too, so the record is left in order even
        // when the function returns 1.
        if (OrdenaLlistaOrganismes(s->Organismes, s->nOrganismes)) ok_llista = false;
        if (!ok_llista) return 1;
    }
    return 0;
}

// Failures are gathered in r and the writing goes on, so one bad key does not stop the others. The
// exception is the date stamp, which returns at once.
int EscriuSeccioMETADADES(const char *rel, METADADES_CAPA *md, int flags)
{
    SECCIO_METADADES *s = &md->metadades;
    int sufix_flags = flags & MD_MULTILINGUE ? SUFIX_IDIOMA_SLOT_0 : 0;
    int r = 0;
    for (int n = 1; n <= N_CONFIG_DOCUMENT; n++) {
        for (const char *base : {"PlantillaHTM", "FitxerHTM", "MostrarBuidesHTM", "ActualitzarFitxerHTM", "PlantillaXML",
                                 "FitxerXML", "ActualitzarFitxerXML"}) {
            // Each document key goes out with null first, in its plain and suffixed forms.
            // Otherwise a key from a removed entry or language would be read back next time.
            r |= EscriuClauMD(rel, S_METADADES_REL, Numerada(base, n).c_str(), nullptr);
            // Six characters pick out FitxerHTM and FitxerXML, the keys that take a language
            // suffix. "ActualitzarFitxerHTM" does not begin that way and is left out.
            if (!strncmp(base, "Fitxer", 6))
                for (const char *sufix : {"_cat", "_spa", "_eng", "_alt"})
                    r |= EscriuClauMD(rel, S_METADADES_REL, Numerada(base, n, sufix).c_str(), nullptr);
        }
        const CONFIG_HTM &h = s->ConfigHTM[n - 1];
        bool te = h.PlantillaHTM && h.PlantillaHTM[0];
        if (te) r |= EscriuClauMD(rel, S_METADADES_REL, Numerada("PlantillaHTM", n).c_str(), ValorPlantilla(rel, h.PlantillaHTM, false).c_str());
        // Files are written even when the entry has no template, as the reader accepts them on
        // their own.
        for (int slot = 0; slot < N_IDIOMES_MD; slot++)
            if (s->idiomes.idioma[slot].codi[0] && h.Fitxer[slot] && h.Fitxer[slot][0])
                r |= EscriuClauMD(rel, S_METADADES_REL, Numerada("FitxerHTM", n, DonaSufixIdioma(md, slot, sufix_flags)).c_str(),
                                  CamiARel(rel, h.Fitxer[slot]).c_str());
        // Written only when it differs from the reader's default, 0. The update flag below follows
        // the same rule with its default of 1, so changing a default in the reader means changing
        // it here.
        if (te && h.MostrarBuidesHTM) r |= EscriuClauMD(rel, S_METADADES_REL, Numerada("MostrarBuidesHTM", n).c_str(), "1");
        if (te && h.ActualitzarFitxerHTM != 1) {
            char b[16];
            snprintf(b, sizeof b, "%d", (int)h.ActualitzarFitxerHTM);
            r |= EscriuClauMD(rel, S_METADADES_REL, Numerada("ActualitzarFitxerHTM", n).c_str(), b);
        }
        const CONFIG_XML &x = s->ConfigXML[n - 1];
        te = x.PlantillaXML && x.PlantillaXML[0];
        if (te) r |= EscriuClauMD(rel, S_METADADES_REL, Numerada("PlantillaXML", n).c_str(), ValorPlantilla(rel, x.PlantillaXML, true).c_str());
        for (int slot = 0; slot < N_IDIOMES_MD; slot++)
            if (s->idiomes.idioma[slot].codi[0] && x.Fitxer[slot] && x.Fitxer[slot][0])
                r |= EscriuClauMD(rel, S_METADADES_REL, Numerada("FitxerXML", n, DonaSufixIdioma(md, slot, sufix_flags)).c_str(),
                                  CamiARel(rel, x.Fitxer[slot]).c_str());
        if (te && x.ActualitzarFitxerXML != 1) {
            char b[16];
            snprintf(b, sizeof b, "%u", (unsigned)x.ActualitzarFitxerXML);
            r |= EscriuClauMD(rel, S_METADADES_REL, Numerada("ActualitzarFitxerXML", n).c_str(), b);
        }
    }

    char *llista = DonaTextLlistaIdiomes(s->nLanguage, s->language);
    // Too many languages are reported as an error, and the "language" key of the REL is left as it
    // stands.
    if (s->nLanguage > MAX_IDIOMES_LLISTA_MD) {
        MostraMissatgeErrorId(486, (long)__LINE__, "metadata");
        r = 1;
    } else
        r |= EscriuClauMD(rel, S_METADADES_REL, "language", llista);
    free(llista);
    r |= EscriuMDIdiom(rel, md);

    if (!(flags & ESCRIU_MD_MANTE_DATA_ORGANISMES)) {
        // The date stamp is the time of this writing, not the REL's former date.
        IniciaPeriode(&s->dateStamp);
        DonaDataHoraActual(&s->dateStamp.inici);
    }
    // A period with both years at 0 counts as undefined, and then the key gets null in place of a
    // date.
    if (s->dateStamp.inici.any || s->dateStamp.fi.any) {
        char *text = nullptr;
        LlistaPeriodes_a_Cadena(&text, 1, &s->dateStamp, 1);
        if (EscriuClauMD(rel, S_METADADES_REL, "dateStamp", text)) {
            free(text);
            MostraMissatgeErrorId(40, rel);
            return 1;
        }
        free(text);
    } else
        r |= EscriuClauMD(rel, S_METADADES_REL, "dateStamp", nullptr);
    r |= EscriuClauMD(rel, S_METADADES_REL, "characterSet", ProgramaLlegeixOEM() ? "850" : "006");

    if (!(flags & ESCRIU_MD_MANTE_DATA_ORGANISMES)) {
        const DADES_ORGANISME *proc = DonaOrganismeAmbRol(nullptr, ROL_PROCESSADOR);
        // Without a configured organisation the question counts as settled, so the loop is skipped
        // and nothing is added. Otherwise an equal party already in the list prevents a second one
        // at each save.
        bool hi_es = !proc;
        for (uint32_t k = 0; !hi_es && k < s->nOrganismes; k++)
            if (!ComparaOrganisme(&s->Organismes[k], proc, 0x10000)) hi_es = true;
        if (!hi_es) AfegeixOrganismeALlista(&s->Organismes, &s->nOrganismes, proc);
    }
    // Counts the parties written, not those in the list, so the section numbers have no gaps. If
    // the second of three parties is inherited, the first and third become ORGANISME_1 and
    // ORGANISME_2.
    uint32_t escrits = 0;
    for (uint32_t k = 0; k < s->nOrganismes; k++) {
        if (s->Organismes[k].NivellHerencia) continue; // taken over from another level
        std::string seccio = std::string(S_METADADES_REL) + ":ORGANISME_" + std::to_string(++escrits);
        // A section reused for another party starts empty.
        if (HiHaSeccioINI(seccio.c_str(), rel)) EscriuCadenaINI(seccio.c_str(), nullptr, nullptr, rel);
        r |= EscriuOrganisme(&s->Organismes[k], seccio.c_str(), rel, ROL_DESCONEGUT, md->metadades.idiomes.idioma,
                             sufix_flags & SUFIX_IDIOMA_SLOT_0 ? ORGANISME_SUFIX_SLOT_0 : 0);
    }
    char n_text[16] = "";
    if (escrits) snprintf(n_text, sizeof n_text, "%u", escrits);
    r |= EscriuClauMD(rel, S_METADADES_REL, "nOrganismes", n_text);
    // Removes the sections left over from a longer list, up to the first number that is missing.
    // With 3 written and 5 there before, it clears 4 and 5 and stops at 6.
    for (uint32_t k = escrits + 1;; k++) {
        std::string seccio = std::string(S_METADADES_REL) + ":ORGANISME_" + std::to_string(k);
        if (!HiHaSeccioINI(seccio.c_str(), rel)) break;
        EscriuCadenaINI(seccio.c_str(), nullptr, nullptr, rel);
        // The online resources are INI sections of their own, so they do not go away with the
        // party's section and are cleared one by one.
        for (int i = 1;; i++) {
            std::string sub = seccio + ":ONLINE_RESOURCE_" + std::to_string(i);
            if (!HiHaSeccioINI(sub.c_str(), rel)) break;
            EscriuCadenaINI(sub.c_str(), nullptr, nullptr, rel);
        }
    }
    return r ? 1 : 0;
}
