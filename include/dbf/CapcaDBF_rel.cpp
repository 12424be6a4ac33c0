// The REL descriptions of a table's fields (the current REL4 form through the profile cache, the old REL1
// form as text) and the old REL1 links of fields to associated files, with the sorted index of the
// associated key values; the names of a vector layer's files and the temporary tables of joins.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "compat/octets.h"
#include "dbf/CapcaDBF.h"
#include "dbf/CapcaDBF_intern.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/codipag.h"
#include "general/copiafit.h"
#include "general/directori.h"
#include "general/fitxer.h"
#include "general/formtext.h"
#include "general/htmltext.h"
#include "general/ini.h"
#include "general/memoria.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/temporal.h"
#include "dbf/funcions_rel.h"
#include "general/textcomu.h"

namespace {

// The REL beside the table: the file name with what follows its last '.' replaced by "rel".
bool NomRELDeTaula(const char *nom, char *rel, long linia)
{
    // A dot counts only after the last slash of either kind, so a name such as "dir.x\table" is
    // reported as an internal error instead of being cut inside the folder part.
    const char *punt = strrchr(nom, '.');
    const char *barra = std::max(strrchr(nom, '\\'), strrchr(nom, '/'));
    if (!punt || (barra && punt < barra)) {
        ErrorInternCapcaDBF(linia);
        return false;
    }
    size_t l = (size_t)(punt - nom) + 1;
    // Room is needed for the part up to and including the dot plus "rel" and its terminator:
    // "mapT.dbf" gives l = 5 and 9 bytes written. The caller's buffer must hold MAX_PATH bytes. A
    // name that doesn't fit fails without a message.
    if (l + 4 > MAX_PATH) return false;
    memcpy(rel, nom, l);
    strcpy(rel + l, "rel");
    return true;
}

// Lines of an old-form REL, read whole.
std::vector<std::string> LiniesREL(const char *rel)
{
    // An unreadable file and an empty one both give an empty list. Blank lines are kept as
    // entries, so indices follow the physical lines, which the fixed skip after [PRINCIPAL] relies
    // on; a final line break adds no extra entry.
    std::vector<std::string> linies;
    char *text = LlegeixFitxerSencer(rel, 0);
    if (!text) return linies;
    const char *p = text;
    while (*p) {
        const char *fi = strchr(p, '\n');
        size_t l = fi ? (size_t)(fi - p) : strlen(p);
        std::string linia(p, l);
        while (!linia.empty() && (linia.back() == '\r' || linia.back() == '\n')) linia.pop_back();
        linies.push_back(linia);
        p += l + (fi ? 1 : 0);
    }
    free(text);
    return linies;
}

// True when the trimmed line starts with '['; the closing bracket isn't required. The section
// loops stop on this test, so a description line starting with '[' would end its block.
bool EsCapcaleraSeccio(const std::string &linia) { return RetallaBlancs(linia).rfind('[', 0) == 0; }

// A separator or description value of the old form, decoded into the internal code page.
std::string DescodificaValorREL1(const std::string &valor)
{
    // The decoders work in place on a char buffer, hence the writable copy with spare room. The
    // copy takes size + 1 bytes to bring the terminator along.
    std::vector<char> t(valor.size() * 2 + 2, '\0');
    memcpy(t.data(), valor.c_str(), valor.size() + 1);
    // The prefix, in either case, selects the decoder: text marked as HTML goes through the HTML
    // one, the rest through the escape sequences. Only one of the two is applied.
    if (_strnicmp(t.data(), "<html>", 6) == 0)
        DesescapaTextREL(t.data());
    else
        InterpretaSequenciesEscapament(t.data());
    std::string r;
    for (const char *p = t.data(); *p; p++) {
        // A line feed on its own becomes CR LF, while an existing CR LF pair is left alone: "a\nb"
        // grows from 3 to 4 characters. This runs after decoding, so it also covers line breaks
        // produced by escapes.
        if (*p == '\n' && (r.empty() || r.back() != '\r')) r += '\r';
        r += *p;
    }
    std::vector<char> u(r.begin(), r.end());
    u.push_back('\0');
    GanxoTextDeFitxer(u.data());
    return std::string(u.data());
}

// One "key=value" line split in two. `amagat` records that the key was preceded by ';', which in a
// description block still carries data: the description is kept but the field isn't made visible.
struct LiniaCamp {
    std::string clau;
    std::string valor;
    bool amagat;
};

// Splits at the first '=', so the value may contain others, and leaves the value untrimmed because
// blanks can matter in a separator. ";NOM=Name" gives amagat true, clau "NOM" and valor "Name".
// Lines without '=', with an empty key or with a key of more than 12 characters return false,
// which description blocks treat as lines to pass over.
bool LlegeixLiniaCamp(const std::string &linia, LiniaCamp *out)
{
    size_t igual = linia.find('=');
    if (igual == std::string::npos) return false;
    std::string clau = RetallaBlancs(linia.substr(0, igual));
    out->amagat = !clau.empty() && clau[0] == ';';
    if (out->amagat) clau = RetallaBlancs(clau.substr(1));
    if (clau.empty() || clau.size() > 12) return false;
    out->clau = clau;
    out->valor = linia.substr(igual + 1);
    return true;
}

// Reads the description lines of a block (from `inici` to the next section header) into the fields,
// whose names are compared on their first 11 bytes. The name of a key that matches no field goes to
// `desconegut` and the reading stops there (false), unless `continua` asks to report it and go on.
bool LlegeixDescripcionsREL1(const std::vector<std::string> &linies, size_t &i, CAMP_BDXP *camps, uint32_t n,
                             const char *rel, uint16_t missatge_no_trobat, bool continua, std::string *desconegut)
{
    // The separator waits here until a field takes it. It goes to the next field whose description
    // is stored and to no other; lines that are skipped in between don't use it up.
    std::string separador;
    bool hi_ha_separador = false;
    // `i` belongs to the caller: after a complete read it stands on the next section header or at
    // the end of the lines, ready for the next section. On a false return it stays on the line
    // that stopped the reading.
    for (; i < linies.size() && !EsCapcaleraSeccio(linies[i]); i++) {
        LiniaCamp l;
        if (!LlegeixLiniaCamp(linies[i], &l)) continue;
        if (l.clau == "-SEPARA-") {
            separador = DescodificaValorREL1(l.valor);
            // A separator line with no value still means a separator, namely a line break.
            if (separador.empty()) separador = "\r\n";
            hi_ha_separador = true;
            continue;
        }
        uint32_t k = 0;
        for (; k < n; k++) {
            if (strncmp(camps[k].NomCamp, l.clau.c_str(), 11) != 0) continue;
            // A hidden line doesn't replace a description already present. The search goes on to
            // another field of the same name and, if there is none, the line is dropped below
            // without a message. A visible line does overwrite.
            if (l.amagat && camps[k].DescripcioCamp[0][0]) continue;
            break;
        }
        if (k == n) {
            if (l.amagat) continue;
            MostraMissatgeError((FormataMissatge(128, rel) + FormataMissatge(missatge_no_trobat, l.clau.c_str())).c_str());
            if (!continua) {
                // The name is handed back only in this case. Running out of memory also returns
                // false but leaves `desconegut` untouched, and the caller uses that difference to
                // decide whether to discard the sub-fields.
                if (desconegut) *desconegut = l.clau;
                return false;
            }
            continue;
        }
        CAMP_BDXP *c = &camps[k];
        CopiaCadenaAcotada(c->DescripcioCamp[0], DescodificaValorREL1(l.valor).c_str(), MIDA_DESCRIPCIO_CAMP_BDXP);
        if (hi_ha_separador) {
            // The field owns its separator text, so the previous one is freed before the new copy
            // is stored.
            free(c->separador.text[0]);
            c->separador.text[0] = strdup(separador.c_str());
            if (!c->separador.text[0]) {
                MostraErrorMancaMemoria();
                return false;
            }
            hi_ha_separador = false;
        }
        // A hidden line leaves `visible` as it was, so the fields must have been set to hidden
        // before the block is read; both callers' fields are.
        if (!l.amagat) c->visible = CAMP_VISIBLE;
    }
    return true;
}

// Only shows the message, with `final` appended to say which case it is; the callers abandon their
// reading themselves. It has no silent mode, so it appears even when `avisa` is 0.
void MostraCasNoPrevistREL1(const char *final)
{
    std::string text = std::string(stb(0, 480, IDIOMA_ACTUAL)) + " REL1 " + stb(1, 1024, IDIOMA_ACTUAL) + final;
    MostraMissatgeError(text.c_str());
}

void LlegeixREL4(BDXP *bd_xp, const char *rel)
{
    char nom[MIDA_NOM_CAMP_BDXP];
    LlegeixCadenaINI("TAULA_PRINCIPAL", "IdGrafic", "", nom, sizeof nom, rel);
    // ncamps, one past the last index, stands for "no such field". Users of IdGrafic must compare
    // it with ncamps before indexing.
    bd_xp->IdGrafic = bd_xp->ncamps;
    if (nom[0])
        for (uint32_t i = 0; i < bd_xp->ncamps; i++)
            if (_stricmp(bd_xp->Camp[i].NomCamp, nom) == 0) {
                // The loop doesn't stop at a match, so with repeated names the last one is kept.
                // An index above 255 is reported but remains stored.
                bd_xp->IdGrafic = i;
                if (i > 255) ErrorInternCapcaDBF(202);
            }
    for (uint32_t i = 0; i < bd_xp->ncamps; i++) {
        CAMP_BDXP *c = &bd_xp->Camp[i];
        // Each field has its own section, named after it: a field NOM is read from
        // "TAULA_PRINCIPAL:NOM".
        std::string seccio = std::string("TAULA_PRINCIPAL:") + c->NomCamp;
        LlegeixCadenaINI(seccio.c_str(), "descriptor", "", c->DescripcioCamp[0], MIDA_DESCRIPCIO_CAMP_BDXP, rel);
        char curt[512];
        char *llarg = nullptr;
        // The value comes back in one of two ways: in `llarg`, an allocated string that the field
        // then keeps as its own, or in the fixed buffer, which has to be copied. An empty value
        // leaves DefinicioURL null.
        GPPS_QL(seccio.c_str(), "URIDef", "", curt, sizeof curt, rel, &llarg);
        free(c->DefinicioURL);
        c->DefinicioURL = nullptr;
        if (llarg)
            c->DefinicioURL = llarg;
        else if (curt[0])
            c->DefinicioURL = strdup(curt);
        char text[32];
        LlegeixCadenaINI(seccio.c_str(), "visible", "1", text, sizeof text, rel);
        long v = atol(text);
        // A missing key defaults to "1" and so to visible. Text that isn't a number gives 0
        // through atol and hides the field; any other number shows it.
        c->visible = (v == 0) ? CAMP_AMAGAT : CAMP_VISIBLE;
        // The old separator texts are released before the structure is filled again, so that
        // reading the same table twice doesn't lose them.
        AlliberaText4Llengues(&c->separador);
        // The separator of the first language, without suffix.
        const char *const sufixos[N_LLENGUES_TEXT] = {""};
        LlegeixSeparadorsCampAmbSufixos(seccio.c_str(), rel, sufixos, &c->separador);
        // The default depends on the field's type and is passed on as the fallback for the key, so
        // a REL without it still yields a treatment suited to the type.
        uint8_t tractament = (uint8_t)TractamentVariablePerDefecte(c->tipus);
        LlegeixTractamentVariable(seccio.c_str(), "TractamentVariable", rel, tractament, &tractament);
        c->TractamentVariable = tractament;
        // Units are read only for the QC treatment and are cleared for the others, so that no
        // earlier value survives.
        c->unitats[0] = '\0';
        if (tractament == TRACTAMENT_VARIABLE_QC)
            LlegeixCadenaINI(seccio.c_str(), "unitats", "", c->unitats, sizeof c->unitats, rel);
        c->MostrarUnitats = 0;
        // Showing units makes sense only when there are some: with an empty `unitats` the flag
        // stays 0 whatever the REL says, and otherwise the default is to show them.
        if (c->unitats[0]) {
            LlegeixCadenaINI(seccio.c_str(), "MostrarUnitats", "1", text, sizeof text, rel);
            c->MostrarUnitats = atol(text) ? 1 : 0;
        }
    }
}

void LlegeixREL1CapcaDBFRel(BDXP *bd_xp, const char *rel)
{
    char nom[MIDA_NOM_CAMP_BDXP];
    LlegeixCadenaINI("PRINCIPAL", "IdGrafic", "", nom, sizeof nom, rel);
    bd_xp->IdGrafic = bd_xp->ncamps;
    if (!EsCadenaBuida(nom)) {
        for (uint32_t i = 0; i < bd_xp->ncamps; i++) {
            // Names are checked only as far as the match, and not at all when IdGrafic is blank. A
            // name of an unsupported class abandons the whole reading, descriptions included, so
            // the fields keep the hidden state set by the caller.
            if (ClassificaNomCamp(bd_xp->Camp[i].NomCamp) >= 2) {
                MostraCasNoPrevistREL1(" (NomCampDBF > 10) [or special characters]");
                return;
            }
            if (_stricmp(bd_xp->Camp[i].NomCamp, nom) == 0) {
                if (i >= 256) ErrorInternCapcaDBF(307);
                bd_xp->IdGrafic = i;
                break;
            }
        }
    }
    std::vector<std::string> linies = LiniesREL(rel);
    size_t i = 0;
    while (i < linies.size() && RetallaBlancs(linies[i]) != "[PRINCIPAL]") i++;
    if (i >= linies.size()) return;
    // This may step beyond the last line when the section is at the very end; the reading loop
    // tests the index before using it.
    i += 2; // the header and the line after it
    // Unknown names are reported and passed over here, so one wrong line doesn't cost the
    // remaining descriptions. The result is ignored because what was read stays valid.
    LlegeixDescripcionsREL1(linies, i, bd_xp->Camp, bd_xp->ncamps, rel, 159, true, nullptr);
}

} // namespace

// Entry point for the descriptions. Without a readable REL the fields keep their visibility and
// IdGrafic is set to "none"; with one, its version decides the reader. The geometry and topology
// types are read last in both cases, but not for a table with no file name.
void LlegeixDescripcionsCampsREL(BDXP *bd_xp)
{
    if (EsCadenaBuida(bd_xp->NomFitxer)) return;
    char rel[MAX_PATH];
    if (!NomRELDeTaula(bd_xp->NomFitxer, rel, 151) || AccesFitxer(rel, 4) != 0) {
        bd_xp->IdGrafic = bd_xp->ncamps;
    } else {
        // All fields start hidden because the REL1 reader turns on just those that have a visible
        // description line. The REL4 reader sets the value for each field itself.
        for (uint32_t i = 0; i < bd_xp->ncamps; i++) bd_xp->Camp[i].visible = CAMP_AMAGAT;
        if (EsVersioREL4(rel))
            LlegeixREL4(bd_xp, rel);
        else
            LlegeixREL1CapcaDBFRel(bd_xp, rel);
    }
    LlegeixTipusGeoTopoREL(bd_xp);
}

// ---- Old REL1 links ----------------------------------------------------------------------------------------

namespace {

// Both calls act on the whole table, not on the section that failed, so a failure isn't confined
// to one link. The result is always 1, so callers can return it directly.
int FallaEnllacos(BDXP *bd_xp)
{
    TancaFitxersAssociatsBDXP(bd_xp);
    TancaEstructuresAssociadesBDXP(bd_xp);
    return 1;
}

// The header and sub-fields of a field's associated file, read through the stream of the field that
// owns the file. False after a message.
bool LlegeixCapcaleraAssociat(BDXP *bd_xp, CAMP_BDXP *c, FILE *f, const char *rel)
{
    // Reads from the start of the stream whatever its position, because several fields may share
    // it. SubCamp is assigned only after all descriptors have been read and checked; until then a
    // failure frees the block here.
    int64_t mida = DonaMidaFitxerObert(f);
    uint8_t h[32];
    if (mida < 32 || _fseeki64(f, 0, SEEK_SET) != 0 || fread(h, 1, 32, f) != 32) {
        MostraMissatgeErrorId(128, c->NomFitxerAssociat);
        return false;
    }
    c->CharSetAssociat = h[29];
    c->NRegistresAssociat = octets::U32(h + 4);
    c->OffsetPrimerRegistreAssociat = (uint32_t)h[8] | ((uint32_t)h[9] << 8);
    bool estesa = bd_xp->versio == VERSIO_DBF_ESTESA;
    // The record size takes four bytes in the extended form and two in the classic one, low byte
    // first.
    c->BytesPerRegistreAssociat = estesa ? octets::U32(h + 10) : ((uint32_t)h[10] | ((uint32_t)h[11] << 8));
    uint64_t l = c->OffsetPrimerRegistreAssociat;
    // A DBF header takes 32 bytes, 32 more per field and one terminator, that is 33 + 32n. Other
    // sizes are rounded down to that form: 100 becomes 97, as (100 - 1) % 32 is 3, and (97 - 33) /
    // 32 gives 2 sub-fields. As the offset has 16 bits, n can't exceed 2046.
    if (l >= 33) l -= (l - 1) % 32;
    uint64_t n = l >= 33 ? (l - 33) / 32 : 0;
    // Counts from the file are checked against it before anything is sized by them.
    uint64_t dades = (uint64_t)c->OffsetPrimerRegistreAssociat + (uint64_t)c->NRegistresAssociat * c->BytesPerRegistreAssociat;
    if (32 + 32 * n > (uint64_t)mida || dades > (uint64_t)mida) {
        MostraMissatgeErrorId(128, c->NomFitxerAssociat);
        return false;
    }
    c->NSubCamps = 0;
    c->SubCamp = nullptr;
    // No sub-fields isn't an error at this point; the search for the key sub-field fails
    // afterwards and reports it.
    if (n == 0) return true;
    size_t bytes = (size_t)n * sizeof(CAMP_BDXP);
    // The block is global memory kept locked while in use, so it must be released with
    // AlliberaMemoriaGlobal and not with free.
    HGLOBAL hg = GlobalAlloc(GMEM_MOVEABLE, bytes);
    CAMP_BDXP *sub = hg ? (CAMP_BDXP *)GlobalLock(hg) : nullptr;
    if (!sub) {
        if (hg) GlobalFree(hg);
        MostraMissatgeErrorId(257, (unsigned long)bytes);
        return false;
    }
    // Offsets start at 1 because the first byte of a DBF record is its deletion mark. Widths of 5
    // and 8 give offsets 1 and 6 and a final total of 14, the minimum record size.
    uint64_t acumulat = 1;
    for (uint32_t k = 0; k < n; k++) {
        uint8_t d[32];
        if (fread(d, 1, 32, f) != 32) {
            AlliberaMemoriaGlobal(sub);
            MostraMissatgeErrorId(128, c->NomFitxerAssociat);
            return false;
        }
        CAMP_BDXP *s = &sub[k];
        InicialitzaCampBDXP(s);
        // The name fills up to 11 bytes of the descriptor and may lack a terminator, so one is
        // forced after them.
        memcpy(s->NomCamp, d, 11);
        s->NomCamp[11] = '\0';
        // 'F' is stored as 'N' so that both kinds of number pass the same type comparison and get
        // a numeric index.
        s->tipus = d[11] == 'F' ? 'N' : (char)d[11];
        s->BytesPerCamp = d[16];
        s->decimals = d[17];
        s->visible = CAMP_AMAGAT;
        s->BytesAcumulats = (uint32_t)acumulat;
        acumulat += s->BytesPerCamp;
        if (estesa)
            MostraMissatgeError(FormataText("Extended DBF and REL1 are not supported yet. Please report this ERROR_443 to %s",
                                            ContacteSuportTecnic ? ContacteSuportTecnic : "")
                                    .c_str());
        // A text sub-field LINK placed straight after DESCLINK takes it as its description. Both
        // names must match exactly, and the order matters: with DESCLINK after LINK no relation is
        // set.
        if (k > 0 && s->tipus == 'C' && strcmp(s->NomCamp, "LINK") == 0 && strcmp(sub[k - 1].NomCamp, "DESCLINK") == 0)
            s->CampDescHipervincle = (int32_t)(k - 1);
    }
    // A sub-field reaching past the associated record would be read past it.
    if (acumulat > c->BytesPerRegistreAssociat) {
        AlliberaMemoriaGlobal(sub);
        MostraMissatgeError((FormataMissatge(128, c->NomFitxerAssociat)).c_str());
        return false;
    }
    // From here the field owns the block. A field sharing another's file still has its own
    // sub-fields, since its section may describe them differently.
    c->SubCamp = sub;
    c->NSubCamps = (uint32_t)n;
    return true;
}

// The three keys of an [ASSOCIAT] section from line *i on (comments and blank lines passed over): the
// associated file, its key field and the main table's linked field. False after its message.
bool LlegeixClausAssociatREL1(const std::vector<std::string> &linies, size_t *i, const char *rel, int avisa,
                              std::string valors[3])
{
    // The keys are expected in exactly this order and with this case. On success *i is left just
    // after the third one, where the sub-field descriptions begin.
    const char *claus[3] = {"NomFitxer", "AssociatRel", "PrincipalRel"};
    for (int k = 0; k < 3; k++) {
        while (*i < linies.size() && !EsCapcaleraSeccio(linies[*i])) {
            std::string t = RetallaBlancs(linies[*i]);
            if (t.empty() || t[0] == ';' || t[0] == '=') {
                ++*i;
                continue;
            }
            break;
        }
        if (*i >= linies.size()) {
            if (avisa) MostraMissatgeErrorId(128, rel);
            return false;
        }
        LiniaCamp l;
        if (EsCapcaleraSeccio(linies[*i]) || !LlegeixLiniaCamp(linies[*i], &l) || l.amagat || l.clau != claus[k]) {
            if (avisa) MostraMissatgeError((FormataMissatge(128, rel) + "\n\"" + claus[k] + "=\" not found.").c_str());
            return false;
        }
        valors[k] = RetallaBlancs(l.valor);
        ++*i;
    }
    return true;
}

// The main table's field named `nom`; -1 after its message (a field name that REL1 cannot hold, or none).
int32_t CampEnllacatREL1(const BDXP *bd_xp, const std::string &nom, const char *rel, int avisa)
{
    for (uint32_t k = 0; k < bd_xp->ncamps; k++) {
        const CAMP_BDXP *c = &bd_xp->Camp[k];
        // Fields whose type doesn't exist in a DBF can't be linked and are passed over before
        // their names are checked.
        if (!EsTipusCampDBF(c->tipus)) continue;
        if (ClassificaNomCamp(c->NomCamp) >= 2) {
            MostraCasNoPrevistREL1(" (NomCampDBF > 10)[or special characters]");
            return -1;
        }
        if (_stricmp(c->NomCamp, nom.c_str()) == 0) return (int32_t)k;
    }
    if (avisa) MostraMissatgeError((FormataMissatge(128, rel) + FormataMissatge(159, nom.c_str())).c_str());
    return -1;
}

// Field `enllacat` linked to the associated file `fitxer` (relative to the REL's folder): the file opened
// by the first field that links it, whose structures the others share. False after its message.
bool ObreFitxerAssociatREL1(BDXP *bd_xp, int32_t enllacat, const char *carpeta, const std::string &fitxer)
{
    CAMP_BDXP *c = &bd_xp->Camp[enllacat];
    // Besides its visibility, this value marks the field as linked: the owner search below and the
    // check for repeated links both depend on it.
    c->visible = CAMP_AMB_FITXER_ASSOCIAT;
    char nom[MAX_PATH], absolut_associat[MAX_PATH];
    CopiaCadenaAcotada(nom, fitxer.c_str(), sizeof nom);
    if (!EsCamiAbsolut(nom)) {
        std::string complet = UneixCami(carpeta, nom);
        CopiaCadenaAcotada(nom, complet.c_str(), sizeof nom);
    }
    // The absolute form lets two sections that write the same file differently be recognised as
    // one by the comparison below.
    if (!DonaCamiAbsolut(absolut_associat, nom)) CopiaCadenaAcotada(absolut_associat, nom, sizeof absolut_associat);
    c->NomFitxerAssociat = strdup(absolut_associat);
    if (!c->NomFitxerAssociat) {
        MostraErrorMancaMemoria();
        return false;
    }
    // -1 means that the field owns its file. Only fields with -1 are accepted as owners in the
    // search, so sharing is one level deep and never forms a chain.
    c->CampPropietariAssociat = -1;
    for (uint32_t k = 0; k < bd_xp->ncamps; k++) {
        const CAMP_BDXP *o = &bd_xp->Camp[k];
        if ((int32_t)k != enllacat && o->visible == CAMP_AMB_FITXER_ASSOCIAT && o->CampPropietariAssociat == -1 &&
            o->NomFitxerAssociat && _stricmp(o->NomFitxerAssociat, c->NomFitxerAssociat) == 0) {
            c->CampPropietariAssociat = (int32_t)k;
            break;
        }
    }
    CAMP_BDXP *propi = c->CampPropietariAssociat >= 0 ? &bd_xp->Camp[c->CampPropietariAssociat] : c;
    // Another field has already opened the file, so its stream is reused.
    if (propi->FitxerAssociat) return true;
    ConnectaRecursXarxa(propi->NomFitxerAssociat);
    propi->FitxerAssociat = ObreFitxer(propi->NomFitxerAssociat, "rb");
    if (!propi->FitxerAssociat) {
        // The message comes before the name is freed because `propi` may be `c` itself, and then
        // both are the same string.
        MostraMissatgeErrorId(3, propi->NomFitxerAssociat);
        c->visible = CAMP_AMAGAT;
        free(c->NomFitxerAssociat);
        c->NomFitxerAssociat = nullptr;
        return false;
    }
    DonaEstatFitxer(propi->NomFitxerAssociat, &propi->EstatFitxerAssociat, 2);
    return true;
}

// The associated file's key sub-field `clau_nom`, of the linked field's (`enllacat_nom`) type and width.
// Its index, or -1 after its message.
int32_t SubcampClauAssociatREL1(const CAMP_BDXP *c, const std::string &clau_nom, const std::string &enllacat_nom,
                                const char *rel, int avisa)
{
    // The key name is compared with its exact case, unlike the linked field of the main table,
    // whose case is ignored.
    int32_t clau = -1;
    for (uint32_t k = 0; k < c->NSubCamps; k++)
        if (EsTipusCampDBF(c->SubCamp[k].tipus) && strcmp(c->SubCamp[k].NomCamp, clau_nom.c_str()) == 0) {
            clau = (int32_t)k;
            break;
        }
    if (clau < 0) {
        if (avisa) MostraMissatgeError((FormataMissatge(128, rel) + FormataMissatge(158, clau_nom.c_str())).c_str());
        return -1;
    }
    // Type and width must both agree for values to be comparable: a 'C' field of 10 bytes linked
    // to a 'C' key of 12 is refused.
    if (c->SubCamp[clau].tipus != c->tipus || c->SubCamp[clau].BytesPerCamp != c->BytesPerCamp) {
        if (avisa)
            MostraMissatgeError(
                (FormataMissatge(128, rel) + FormataMissatge(332, clau_nom.c_str(), enllacat_nom.c_str())).c_str());
        return -1;
    }
    return clau;
}

// A field whose sub-fields' descriptions name an unknown sub-field loses them, and its value index with them
// (the owner of the file frees it); it stays visible only when it can still be searched.
void DescartaSubcampsAssociatREL1(CAMP_BDXP *c)
{
    if (c->CampPropietariAssociat == -1) {
        // The value index goes with the sub-fields that give its key's type.
        const char tipus_clau = c->SubCamp && c->CampClauAssociat < c->NSubCamps ? c->SubCamp[c->CampClauAssociat].tipus : 'N';
        AlliberaIndexValors(&c->IndexValors, tipus_clau);
    }
    // A field that shares the file holds a borrowed index, so it just forgets the pointer.
    c->IndexValors = nullptr;
    if (c->SubCamp) {
        // The separator texts are separate allocations that only the sub-fields point to, so they
        // go before the block that holds them.
        for (uint32_t k = 0; k < c->NSubCamps; k++) AlliberaText4Llengues(&c->SubCamp[k].separador);
        AlliberaMemoriaGlobal(c->SubCamp);
    }
    c->SubCamp = nullptr;
    c->NSubCamps = 0;
    if (!c->PucFerCercaBinariaAssociat) c->visible = CAMP_AMAGAT;
}

// One [ASSOCIAT] section from line *i on (past its heading): its link set up, or passed over for a field
// hidden or already linked. 0, or what FallaEnllacos gives after its message.
int LlegeixSeccioAssociatREL1(BDXP *bd_xp, const std::vector<std::string> &linies, size_t *i, const char *rel,
                              const char *carpeta, int avisa)
{
    // The steps depend on one another: the keys name the field and the file, the open file gives
    // the sub-fields, these give the key, and the key is needed to build the index. The
    // descriptions come last because they need the sub-fields in place.
    std::string valors[3];
    if (!LlegeixClausAssociatREL1(linies, i, rel, avisa, valors)) return FallaEnllacos(bd_xp);
    const int32_t enllacat = CampEnllacatREL1(bd_xp, valors[2], rel, avisa);
    if (enllacat < 0) return FallaEnllacos(bd_xp);
    CAMP_BDXP *c = &bd_xp->Camp[enllacat];
    // The first link of a field wins. The lines left in the section are passed over so that the
    // caller finds itself on the next header, and the result is 0, as this doesn't invalidate the
    // other links.
    if (c->visible == CAMP_AMAGAT || c->visible == CAMP_AMB_FITXER_ASSOCIAT) {
        if (c->visible == CAMP_AMB_FITXER_ASSOCIAT && avisa) MostraMissatgeErrorId(360);
        while (*i < linies.size() && !EsCapcaleraSeccio(linies[*i])) ++*i;
        return 0;
    }
    if (!ObreFitxerAssociatREL1(bd_xp, enllacat, carpeta, valors[0])) return FallaEnllacos(bd_xp);
    CAMP_BDXP *propi = c->CampPropietariAssociat >= 0 ? &bd_xp->Camp[c->CampPropietariAssociat] : c;
    if (!LlegeixCapcaleraAssociat(bd_xp, c, propi->FitxerAssociat, rel)) return FallaEnllacos(bd_xp);
    const int32_t clau = SubcampClauAssociatREL1(c, valors[1], valors[2], rel, avisa);
    if (clau < 0) return FallaEnllacos(bd_xp);
    // Must be set before the next call, which reads it to know which sub-field to index.
    c->CampClauAssociat = (uint32_t)clau;
    // A 0 here isn't treated as a failure: the link stays, marked as not searchable by binary
    // search.
    c->PucFerCercaBinariaAssociat = (uint8_t)PreparaCampRelacional((uint32_t)enllacat, bd_xp);
    std::string desconegut;
    if (!LlegeixDescripcionsREL1(linies, *i, c->SubCamp, c->NSubCamps, rel, 158, false, &desconegut)) {
        if (!desconegut.empty()) DescartaSubcampsAssociatREL1(c);
        return FallaEnllacos(bd_xp);
    }
    return 0;
}

} // namespace

// The same reading with messages switched on.
int LlegeixEnllacosREL1(BDXP *bd_xp) { return LlegeixEnllacosREL1_Avis(bd_xp, 1); }

// Returns 0 when the links were read or there are none to read (no REL, or no [ASSOCIAT] section),
// and 1 on failure or when the REL is of the REL4 form. With `avisa` at 0 many messages are
// silenced, but not those about opening or reading the associated file.
int LlegeixEnllacosREL1_Avis(BDXP *bd_xp, int avisa)
{
    char absolut[MAX_PATH], rel[MAX_PATH];
    if (!DonaCamiAbsolut(absolut, bd_xp->NomFitxer) || !NomRELDeTaula(absolut, rel, 6736)) return 1;
    if (AccesFitxer(rel, 4) != 0) return 0;
    if (EsVersioREL4(rel)) {
        if (avisa) MostraMissatgeError(FormataText("%s -> REL4\n%s", rel, stb(0, 509, IDIOMA_ACTUAL)).c_str());
        return 1;
    }
    std::vector<std::string> linies = LiniesREL(rel);
    char carpeta[MAX_PATH];
    ExtreuDirectori(carpeta, sizeof carpeta, rel);
    size_t i = 0;
    while (i < linies.size() && RetallaBlancs(linies[i]) != "[ASSOCIAT]") i++;
    if (i >= linies.size()) return 0;
    // Links come in a run of [ASSOCIAT] sections; another section ends them.
    while (i < linies.size() && RetallaBlancs(linies[i]) == "[ASSOCIAT]") {
        // The heading has to be passed first; otherwise the section reader would take it for the
        // start of the next section and find no keys.
        i++;
        if (const int r = LlegeixSeccioAssociatREL1(bd_xp, linies, &i, rel, carpeta, avisa)) return r;
    }
    // The files are kept open until all sections are read so that fields can share their streams.
    // PreparaCampRelacional opens the file by itself if it is needed later.
    TancaFitxersAssociatsBDXP(bd_xp);
    return 0;
}

// Builds the sorted index of the key values of field `i`, each entry holding a value and its
// zero-based record. Returns 1 when the field is ready for searching and 0 otherwise. The
// associated header and CampClauAssociat must already be set.
int PreparaCampRelacional(uint32_t i, BDXP *bd_xp)
{
    if (i >= bd_xp->ncamps) return 0;
    CAMP_BDXP *c = &bd_xp->Camp[i];
    if (!c->SubCamp || c->CampClauAssociat >= c->NSubCamps) return 0;
    // A field that shares another field's associated file shares its value index too; only the owner of
    // the file builds one (and frees it).
    if (c->CampPropietariAssociat >= 0 && (uint32_t)c->CampPropietariAssociat < bd_xp->ncamps) {
        const CAMP_BDXP *o = &bd_xp->Camp[c->CampPropietariAssociat];
        // An index is sorted by a single key, so it can be shared only if both fields use the same
        // key sub-field; otherwise the field is left without one.
        if (o->CampClauAssociat == c->CampClauAssociat) {
            c->IndexValors = o->IndexValors;
            return 1;
        }
        c->IndexValors = nullptr;
        MostraMissatgeErrorId(333);
        return 0;
    }
    // With no records there is nothing to sort: the field counts as ready with a null index, which
    // searches must allow for.
    if (c->NRegistresAssociat == 0) {
        c->IndexValors = nullptr;
        return 1;
    }
    const CAMP_BDXP *s = &c->SubCamp[c->CampClauAssociat];
    char tipus = s->tipus;
    if (!EsTipusCampDBF(tipus)) {
        MostraMissatgeError(FormataText("Unexpected error. Field type: %c.", tipus).c_str());
        return 0;
    }
    CAMP_BDXP *propi = c->CampPropietariAssociat >= 0 ? &bd_xp->Camp[c->CampPropietariAssociat] : c;
    FILE *f = propi->FitxerAssociat;
    bool obert_aqui = false;
    // The stream may have been closed since the links were read. One opened here is also closed
    // here, on the failure paths too; the owner's stays open.
    if (!f) {
        f = ObreFitxer(propi->NomFitxerAssociat, "rb");
        if (!f) {
            MostraMissatgeErrorId(3, propi->NomFitxerAssociat);
            return 0;
        }
        obert_aqui = true;
    }
    uint32_t n = c->NRegistresAssociat, w = s->BytesPerCamp;
    bool numeric = tipus == 'N';
    size_t mida_entrades = (size_t)n * (numeric ? sizeof(INDEX_VALOR_NUMERIC) : sizeof(INDEX_VALOR_TEXT));
    auto reserva = [](size_t mida) -> void * {
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, mida ? mida : 1);
        void *p = h ? GlobalLock(h) : nullptr;
        if (!p && h) GlobalFree(h);
        return p;
    };
    void *entrades = reserva(mida_entrades);
    // All texts live in one block, w + 1 bytes per record including the terminator, so with w = 5
    // record 3 starts at byte 18. A numeric index needs no such block.
    char *textos = entrades && !numeric ? (char *)reserva((size_t)n * (w + 1)) : nullptr;
    if (!entrades || (!numeric && !textos)) {
        if (entrades) AlliberaMemoriaGlobal(entrades);
        MostraMissatgeErrorId(256, (unsigned long long)mida_entrades + (numeric ? 0 : (unsigned long long)n * (w + 1)));
        if (obert_aqui) fclose(f);
        return 0;
    }
    std::vector<char> registre(c->BytesPerRegistreAssociat ? c->BytesPerRegistreAssociat : 1);
    bool be = _fseeki64(f, c->OffsetPrimerRegistreAssociat, SEEK_SET) == 0;
    std::vector<char> cella(w + 1);
    for (uint32_t r = 0; be && r < n; r++) {
        if (fread(registre.data(), 1, c->BytesPerRegistreAssociat, f) != c->BytesPerRegistreAssociat) {
            be = false;
            break;
        }
        // Copying by offset stays within the record because LlegeixCapcaleraAssociat refuses
        // sub-fields that reach past it.
        memcpy(cella.data(), registre.data() + s->BytesAcumulats, w);
        cella[w] = '\0';
        if (numeric) {
            INDEX_VALOR_NUMERIC *e = (INDEX_VALOR_NUMERIC *)entrades + r;
            // A blank cell isn't zero: it gets the undefined value and is sorted by it.
            e->valor = EsCadenaBuida(cella.data()) ? VALOR_DBF_INDEFINIT : strtod(cella.data(), nullptr);
            e->registre = r;
        } else {
            INDEX_VALOR_TEXT *e = (INDEX_VALOR_TEXT *)entrades + r;
            e->valor = textos + (size_t)r * (w + 1);
            memcpy(e->valor, cella.data(), w + 1);
            e->registre = r;
        }
    }
    if (obert_aqui) fclose(f);
    // A short read discards everything, since an index lacking records would make existing keys
    // look absent.
    if (!be) {
        if (textos) AlliberaMemoriaGlobal(textos);
        AlliberaMemoriaGlobal(entrades);
        MostraMissatgeErrorId(20, propi->NomFitxerAssociat);
        return 0;
    }
    if (numeric) {
        INDEX_VALOR_NUMERIC *e = (INDEX_VALOR_NUMERIC *)entrades;
        // The stable sort keeps equal keys in record order, so repeated values are met in the
        // order of the file.
        std::stable_sort(e, e + n, [](const INDEX_VALOR_NUMERIC &a, const INDEX_VALOR_NUMERIC &b) { return a.valor < b.valor; });
    } else {
        INDEX_VALOR_TEXT *e = (INDEX_VALOR_TEXT *)entrades;
        // The order is by bytes and trailing blanks count, so a search must compare padded values
        // of the same width with strcmp.
        std::stable_sort(e, e + n, [](const INDEX_VALOR_TEXT &a, const INDEX_VALOR_TEXT &b) { return strcmp(a.valor, b.valor) < 0; });
        // The first entry must point at the start of the block of texts, through which it is freed.
        if (e[0].valor != textos) {
            // Contents and pointers are both exchanged, so each entry keeps its own value and
            // record. With w = 1 and the texts C, A, B at bytes 0, 2, 4, sorting gives pointers 2,
            // 4, 0; entry 0 points to 2 and k is 2. Afterwards A is at byte 0 and C at byte 2, and
            // entries 0 and 2 point to them.
            uint32_t k = 0;
            while (k < n && e[k].valor != textos) k++;
            std::vector<char> t(e[0].valor, e[0].valor + w + 1);
            memcpy(e[0].valor, textos, w + 1);
            memcpy(textos, t.data(), w + 1);
            std::swap(e[0].valor, e[k].valor);
        }
    }
    c->IndexValors = entrades;
    return 1;
}

// ---- Names -------------------------------------------------------------------------------------------------

char *DonaNomFitxerVectorDeTaula(const char *nom)
{
    // The last letter of the table's name, in upper case, tells the kind of layer and is dropped:
    // "roadsA.dbf" gives "roads.arc". Returns null if the letter is another one or the file
    // doesn't exist; otherwise the caller must free the string.
    char sense[MAX_PATH];
    TreuExtensio(sense, sizeof sense, nom);
    size_t l = strlen(sense);
    if (l == 0) return nullptr;
    const char *extensio;
    switch (sense[l - 1]) {
    case 'T': extensio = ".pnt"; break;
    case 'A': extensio = ".arc"; break;
    case 'P': extensio = ".pol"; break;
    case 'N': extensio = ".nod"; break;
    default: return nullptr;
    }
    std::string cami = std::string(sense, l - 1) + extensio;
    if (AccesFitxer(cami.c_str(), 0) != 0) return nullptr;
    char *resultat = strdup(cami.c_str());
    if (!resultat) MostraErrorMancaMemoria();
    return resultat;
}

// The reverse path: "roads.arc" gives "roadsA.dbf". The extension is accepted in either case, but
// the letter added is upper case. Null means another extension, a table that doesn't exist or lack
// of memory; the caller frees the result.
char *DonaNomTaulaDeVector(const char *nom)
{
    char extensio[MAX_PATH];
    DonaExtensioFitxer(extensio, sizeof extensio, nom);
    char lletra;
    if (_stricmp(extensio, "pnt") == 0) lletra = 'T';
    else if (_stricmp(extensio, "arc") == 0) lletra = 'A';
    else if (_stricmp(extensio, "pol") == 0) lletra = 'P';
    else if (_stricmp(extensio, "nod") == 0) lletra = 'N';
    else return nullptr;
    char sense[MAX_PATH];
    TreuExtensio(sense, sizeof sense, nom);
    std::string cami = std::string(sense) + lletra + ".dbf";
    if (AccesFitxer(cami.c_str(), 0) != 0) return nullptr;
    char *resultat = strdup(cami.c_str());
    if (!resultat) MostraErrorMancaMemoria();
    return resultat;
}

// Mind the sense of the result: 0 means that it is a temporary join table and 1 that it isn't.
// Both conditions are required, the temporary folder and a file name starting with "JOIN" in upper
// case.
int EsTaulaJoinTemporal(const char *cami)
{
    if (!EsFitxerDelDirectoriTemporal(cami)) return 1;
    const char *nom = DonaNomFitxer(cami);
    return nom && strncmp(nom, "JOIN", 4) == 0 ? 0 : 1;
}
