// The parameter file: defaults, reading, layering by the corporate configuration, copies and the RERIZ
// list.
#include "general/LecQXPar.h"

#include <cassert>
#include <cctype>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <windows.h>

#include "general/cadenes.h"
#include "general/camins.h"
#include "general/codipag.h"
#include "general/datfitx.h"
#include "general/directori.h"
#include "general/fitxer.h"
#include "general/fitxmem.h"
#include "general/fitxpar.h"
#include "general/ini.h"
#include "general/initip.h"
#include "general/memoria.h"
#include "general/missatge.h"
#include "general/ordres.h"
#include "general/stb.h"
#include "general/temporal.h"
#include "general/winsis.h"
#include "general/unitats.h"

// Fills a settings record from INI parameter files. InicialitzaParametresAplicacio sets built-in
// defaults; a read then passes most held values as the default of their key, so a group file and a
// user file can be laid over the main one, in that order. A record must be initialised or zeroed
// before a read and released after use; a full read that runs out of memory releases it itself.
// The map directory and the memory modes are module state that initialised records point at. The
// corporate lookup decides which extra files apply, and a separate list keeps the RERIZ folders to
// remove.
PARAMETRES_APLICACIO ParametresAplicacio;

// Mode 0 until [Hardware] says otherwise; the last raster format and the second vector kind are always 3.
int32_t ModesMemoriaFormatsRaster[N_FORMATS_MEMORIA_RASTER] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 3};
int32_t ModesMemoriaTipusVector[N_TIPUS_MEMORIA_VECTOR] = {0, 3};
int32_t ModesMemoriaAltres[N_MODES_MEMORIA_ALTRES] = {0, 0};

// When set, this function replaces CercaGrupUsuariCorporatiu in LlegeixConfiguracioCorporativa. It
// must follow the same result codes, and a group text it returns is released there with free.
FUNCIO_CERCA_GRUP_USUARI GanxoCercaGrupUsuari = nullptr;

namespace {

const char kModul[] = "LecQXPar";
// The heap directory texts of a record are allocated with this size, and CopiaParametresAplicacio
// copies that many bytes from each one whatever the length of its text. A shorter allocation would
// be read past its end.
const size_t kCami = MIDA_CAMI_PARAMETRES;
const char kTalvera[] = SECCIO_PARAMETRES;
const char kMetrica[] = "Metrica";
const char kGPS[] = "GPS";
const char kHardware[] = "Hardware";
const char kBatch[] = "Batch";
const char kAdreces[] = "Adreces_Internet";
const char kXarxa[] = "Xarxa";
const char kKVT[] = "KVT";
const char kConfigMetadata[] = "CONFIG_METADATA";
const char kGeodatabase[] = "GEODATABASE";
// InterpretaColor answers 3 for this text. As the default of "ColorSeleccio" it lets an absent key
// be told apart from a badly written one.
const char kSenseColor[] = "(-1,-1,-1)";
const char kWebTalvera[] = "https://www.talvera.cat";

// The map directory that every record points at.
char g_directori_mapes[kCami];

// The window size the host keeps for choosing the user template; nothing in this system sets it.
int32_t g_ample_plantilla_amfitrio = 0, g_alt_plantilla_amfitrio = 0;

// The RERIZ list: a global block of 20-byte entries.
char *g_reriz = nullptr;
// Both count entries, not bytes. The next free entry starts at g_n_reriz * MIDA_ENTRADA_RERIZ, and
// a full list grows by five entries.
uint32_t g_capacitat_reriz = 0, g_n_reriz = 0;

// The one text kept by GuardaCopiaText. The module owns it and the next call frees it.
char *g_copia_text = nullptr;

const char *NoNulLecQXPar(const char *t) { return t ? t : ""; }

// Reports a refused value. The last argument is the value that stays or is used instead, not the
// refused text, so callers pass the setting in force.
void Missatge457LecQXPar(const char *fitxer, const char *seccio, const char *clau, const char *valor)
{
    MostraMissatgeError(
        FormataMissatge(457, NoNulLecQXPar(clau), NoNulLecQXPar(seccio), NoNulLecQXPar(fitxer), NoNulLecQXPar(valor)).c_str());
}

// The program directory that the message tables keep, else the executable's folder.
const char *DirectoriPrograma()
{
    if (DirectoriExecutable && *DirectoriExecutable) return DirectoriExecutable;
    // The buffer is static because its address is returned. It is filled again on each call that
    // gets this far, always from the path of the running executable.
    static char directori[kCami];
    ExtreuDirectori(directori, sizeof directori, DonaCamiExecutable());
    return directori;
}

// The folder of a file, copied out of the path module's static buffer.
std::string DirectoriDeLecQXPar(const char *fitxer) { return fitxer ? std::string(NoNulLecQXPar(DonaDirectoriFitxer(fitxer))) : ""; }

// The default folder of a directory key: the message's name under the program directory.
void CarpetaPerDefecte(char *desti, uint16_t id)
{
    // The bare folder name goes into desti first and is then turned into a full path in the same
    // buffer, so desti needs kCami bytes. The name depends on the current language, so the text
    // tables must be ready before a record is initialised.
    CopiaCadenaAcotada(desti, stb(0, id, IDIOMA_ACTUAL), kCami);
    ComposaCamiFitxer(DirectoriPrograma(), desti, true);
}

// Reads a text key into a field, with the field as the default.
void LlegeixText(const char *fitxer, const char *seccio, const char *clau, char *camp, size_t mida)
{
    // The field is both the default and the output buffer. The copy keeps the default intact while
    // the reader writes into the field.
    std::string actual = camp;
    LlegeixCadenaINI(seccio, clau, actual.c_str(), camp, (DWORD)mida, fitxer);
}

uint8_t LlegeixByte(const char *fitxer, const char *seccio, const char *clau, int32_t minim, int32_t maxim,
                    uint8_t actual)
{
    // The limits are applied to the 32-bit number before the cast. With a range of 0 to 255, a
    // text of 300 meets the limit as 300 and not as the 44 that its low byte would give.
    return (uint8_t)LlegeixEnterRangINI(fitxer, seccio, clau, minim, maxim, actual);
}

uint32_t LlegeixNatural(const char *fitxer, const char *seccio, const char *clau, int32_t minim, int32_t maxim,
                        uint32_t actual)
{
    // The reader works with signed numbers. Without this cut, a held value of 3000000000 would be
    // passed as -1294967296, below the minimum; it is passed as 2147483647.
    int32_t defecte = actual > (uint32_t)INT32_MAX ? INT32_MAX : (int32_t)actual;
    return (uint32_t)LlegeixEnterRangINI(fitxer, seccio, clau, minim, maxim, defecte);
}

int16_t LlegeixCurt(const char *fitxer, const char *seccio, const char *clau, int32_t minim, int32_t maxim,
                    int16_t actual)
{
    return (int16_t)LlegeixEnterRangINI(fitxer, seccio, clau, minim, maxim, actual);
}

// A value held as 8 (on) or 0, read as 0 or 1.
uint32_t LlegeixIndicador8(const char *fitxer, const char *clau, uint32_t actual)
{
    // A non-zero held value becomes the default 1, and the answer is turned back into 8 or 0. The
    // file thus uses 0 and 1 while the record keeps its own coding.
    return LlegeixEnterRangINI(fitxer, kTalvera, clau, 0, 1, actual ? 1 : 0) ? 8u : 0u;
}

// "(r,g,b)" with optional blanks before it: 0 three components 0-255, 1 not three numbers, 2 out of range,
// 3 the "(-1,-1,-1)" of no colour.
int InterpretaColor(const char *text, uint32_t *color, int cal_parentesi)
{
    while (*text == ' ' || *text == '\t') text++;
    // The opening parenthesis is skipped when present and demanded only if cal_parentesi is set.
    // "255,0,0" therefore passes for most colours but gives 1 for the optional metadata colours.
    if (*text == '(') text++;
    else if (cal_parentesi) return 1;
    long r, g, b;
    // Three numbers are enough: what follows the third one is not examined. "(255,128,0)" gives
    // r=255, g=128 and b=0, packed with red in the low byte as 0x0080FF before the palette flag is
    // added.
    if (sscanf(text, "%ld,%ld,%ld", &r, &g, &b) != 3) return 1;
    // This test must precede the range test, which would otherwise answer 2 for the same text, and
    // no caller could recognise a deliberate "no colour".
    if (r == -1 && g == -1 && b == -1) return 3;
    if (r < 0 || r > 255 || g < 0 || g > 255 || b < 0 || b > 255) return 2;
    *color = (uint32_t)r | ((uint32_t)g << 8) | ((uint32_t)b << 16) | COLOR_FLAG_PALETA;
    return 0;
}

std::string TextColor(uint32_t color)
{
    char t[32];
    TextColorRGBINI(t, color);
    return t;
}

// A colour that the file may change; a bad text is reported and the colour stays.
void LlegeixColorCamp(const char *fitxer, const char *seccio, const char *clau, uint32_t *camp)
{
    // The held colour is written as text so that it can serve as the default, and the same text is
    // named in the message when the value is refused. The three -1 are refused here too, since
    // only result 0 changes the field.
    std::string actual = TextColor(*camp);
    char text[512];
    LlegeixCadenaINI(seccio, clau, actual.c_str(), text, sizeof text, fitxer);
    uint32_t c;
    int r = InterpretaColor(text, &c, 0);
    if (r == 0) *camp = c;
    else Missatge457LecQXPar(fitxer, seccio, clau, actual.c_str());
}

// "ColorFons" and "ColorVores": anything but three components 0-255 gives no colour.
void LlegeixColorOpcional(const char *fitxer, const char *clau, uint32_t *camp, bool capa_posterior)
{
    // A later file without the key must leave before the read: the empty default below does not
    // parse as a colour and would wipe the one set by an earlier file.
    if (capa_posterior && !HiHaClauINI(kConfigMetadata, clau, fitxer)) return;
    char text[512];
    // In the main file an absent key reads as empty text, which InterpretaColor refuses, so the
    // field ends as COLOR_PARAMETRE_CAP. No message is given for a bad text here.
    LlegeixCadenaINI(kConfigMetadata, clau, "", text, sizeof text, fitxer);
    uint32_t c;
    *camp = InterpretaColor(TreuBlancsInicials(text), &c, 1) == 0 ? c : COLOR_PARAMETRE_CAP;
}

void ErrorIntern(long linia) { MostraMissatgeErrorId(486, linia, kModul); }

// The block is zeroed to its full length, so copying all of it later reads only defined bytes.
// Null means out of memory and is not reported here; the callers do that.
char *NouText260(const char *valor)
{
    char *t = (char *)calloc(1, kCami);
    if (t && valor) CopiaCadenaAcotada(t, valor, kCami);
    return t;
}

// Grows the data-folder list by extra empty slots; the entry pointers follow the block wherever it
// moves. 0 done, 1 out of memory (reported).
int AmpliaCarpetesDades(PARAMETRES_APLICACIO *p, uint32_t extra)
{
    // Only room is made here and NCarpetesDades stays as it is; AfegeixCarpetaDades does the
    // counting. With 2 folders and extra 3, total is 5 and slots 2 to 4 come out empty.
    uint32_t total = p->NCarpetesDades + extra;
    char **punters = (char **)realloc(p->CarpetesDades, total * sizeof(char *));
    if (!punters) {
        MostraErrorMancaMemoria();
        return 1;
    }
    // The new pointer array is stored at once because realloc may already have freed the old one.
    // If the text block then cannot grow, the record stays usable: its count is unchanged and the
    // first entries still point at valid text.
    p->CarpetesDades = punters;
    char *bloc = (char *)realloc(p->BlocCarpetesDades, (size_t)total * kCami);
    if (!bloc) {
        // Entries still point into the old block, which realloc left in place.
        MostraErrorMancaMemoria();
        return 1;
    }
    // realloc leaves the added bytes undefined, so the part after the folders in use is cleared.
    // With 2 folders the clearing starts at byte 2 * kCami.
    memset(bloc + (size_t)p->NCarpetesDades * kCami, 0, (size_t)extra * kCami);
    p->BlocCarpetesDades = bloc;
    // The pointers are rebuilt for the old folders as well as the new slots, since the block may
    // have moved as a whole.
    for (uint32_t i = 0; i < total; i++) p->CarpetesDades[i] = bloc + (size_t)i * kCami;
    return 0;
}

void AjustaCarpetesDades(PARAMETRES_APLICACIO *p)
{
    // An empty list is represented by two null pointers. Handling it here also avoids asking
    // realloc for zero bytes, whose result varies between libraries.
    if (p->NCarpetesDades == 0) {
        free(p->CarpetesDades);
        free(p->BlocCarpetesDades);
        p->CarpetesDades = nullptr;
        p->BlocCarpetesDades = nullptr;
        return;
    }
    // Only the pointer array is trimmed. The text block keeps its spare slots and its address, so
    // the entries stay valid, and a failed trim simply leaves the larger array in place.
    char **punters = (char **)realloc(p->CarpetesDades, p->NCarpetesDades * sizeof(char *));
    if (punters) p->CarpetesDades = punters;
}

// Resolves a value into the next slot and counts it unless it repeats an earlier folder.
void AfegeixCarpetaDades(PARAMETRES_APLICACIO *p, const char *fitxer, const char *valor)
{
    // AmpliaCarpetesDades must have made a free slot at this index beforehand; no bound is checked
    // here.
    char *slot = p->CarpetesDades[p->NCarpetesDades];
    slot[0] = 0;
    ResolDirectoriParametre(fitxer, slot, valor, 1867);
    // A repeated folder is left uncounted, so the next value overwrites its slot. For the values
    // A, A, B the second A is written to slot 1 and dropped, B then takes slot 1, and the count
    // ends at 2.
    if (!EsCarpetaDadesRepetida(p, p->NCarpetesDades)) p->NCarpetesDades++;
}

// Frees the texts and the array and leaves null with count 0, so it can run again on the same
// record. It serves both the final release and the replacement of a list by a later file.
void AlliberaPeticionsWMS(PARAMETRES_APLICACIO *p)
{
    if (p->PeticionsCapaWMS)
        for (uint32_t i = 0; i < p->NPeticionsCapaWMS; i++) free(p->PeticionsCapaWMS[i]);
    free(p->PeticionsCapaWMS);
    p->PeticionsCapaWMS = nullptr;
    p->NPeticionsCapaWMS = 0;
}

// The WMS requests of one file replace those of an earlier file; a file without them leaves the list.
// 0 done, 1 out of memory (reported).
int LlegeixPeticionsWMS(PARAMETRES_APLICACIO *p, const char *fitxer)
{
    // The return for zero keys comes before anything is touched, which is how the list of an
    // earlier file survives.
    int n = CompteClausNumeradesINI(kConfigMetadata, "PeticioCapaWMS", fitxer, 1);
    if (n <= 0) return 0;
    char **llista = (char **)calloc((size_t)n, sizeof(char *));
    if (!llista) {
        MostraErrorMancaMemoria();
        return 1;
    }
    uint32_t guardades = 0;
    for (int i = 1; i <= n; i++) {
        char clau[64], buffer[512];
        snprintf(clau, sizeof clau, "PeticioCapaWMS%d", i);
        char *llarg = nullptr;
        // The reader gives the text in one of two places: in buffer, or, when llarg is set, in a
        // heap block that this function then owns.
        GPPS_QL(kConfigMetadata, clau, "", buffer, sizeof buffer, fitxer, &llarg);
        if (llarg) {
            // A blank long text is freed here; any other passes to the list without a copy.
            // guardades moves only for stored texts, so blank keys leave no holes: with keys 1 and
            // 3 filled and 2 blank, they land in entries 0 and 1.
            if (EsCadenaBuida(llarg)) free(llarg);
            else llista[guardades++] = llarg;
            continue;
        }
        if (EsCadenaBuida(buffer)) continue;
        char *copia = strdup(buffer);
        if (!copia) {
            // Only the entries stored so far exist. The record still holds its earlier list at
            // this point, untouched.
            for (uint32_t j = 0; j < guardades; j++) free(llista[j]);
            free(llista);
            MostraErrorMancaMemoria();
            return 1;
        }
        llista[guardades++] = copia;
    }
    // The old list goes only after the new one is complete, so a failure above cannot leave the
    // record with half a list. If the keys exist but are all blank, the old list is dropped and
    // none replaces it.
    AlliberaPeticionsWMS(p);
    if (guardades == 0) {
        free(llista);
        return 0;
    }
    // The array was sized for n keys and is cut to those stored. If the cut fails, the original
    // array is still valid and is used as it is.
    char **ajustada = (char **)realloc(llista, guardades * sizeof(char *));
    p->PeticionsCapaWMS = ajustada ? ajustada : llista;
    p->NPeticionsCapaWMS = guardades;
    return 0;
}

// A directory key of [Talvera] into a heap text of 260 bytes.
void LlegeixDirectori(const char *fitxer, const char *clau, char *camp, uint16_t id)
{
    char valor[512];
    // The folder already held is the default, and it goes through the same existence tests in
    // ResolDirectoriParametre as a value from the file. valor is a separate buffer because camp
    // receives the result.
    std::string actual = camp;
    LlegeixCadenaINI(kTalvera, clau, actual.c_str(), valor, sizeof valor, fitxer);
    ResolDirectoriParametre(fitxer, camp, valor, id);
}

// A path key that, when not blank, is joined to the parameter file's folder.
void LlegeixCamiRelatiu(const char *fitxer, const char *seccio, const char *clau, char *camp)
{
    char valor[kCami];
    std::string actual = camp;
    LlegeixCadenaINI(seccio, clau, actual.c_str(), valor, sizeof valor, fitxer);
    // A blank value stays blank, because joining it would turn "no file" into the folder itself.
    // Unlike the directory keys, the resulting path is stored without testing that it exists.
    if (!EsCadenaBuida(valor)) {
        std::string carpeta = DirectoriDeLecQXPar(fitxer);
        ComposaCamiFitxer(carpeta.c_str(), valor, true);
    }
    CopiaCadenaAcotada(camp, valor, kCami);
}

// PlantillaDir must be read before this runs, since the template names are joined to it. The
// vertical and horizontal names are both stored, and then one of them is chosen as
// PlantillaUsuari.
void LlegeixPlantillesUsuari(PARAMETRES_APLICACIO *p, const char *fitxer)
{
    char *noms[2] = {p->PlantillaVerticUsuari, p->PlantillaHoritzUsuari};
    const char *claus[2] = {"PlantillaVerticUsuari", "PlantillaHoritzUsuari"};
    for (int i = 0; i < 2; i++) {
        LlegeixText(fitxer, kTalvera, claus[i], noms[i], 260);
        if (!EsCadenaBuida(noms[i])) ComposaCamiFitxer(p->PlantillaDir, noms[i], true);
    }
    // The template is vertical only when the width is less than the height. Equal sizes, such as
    // both at their initial 0, choose the horizontal one.
    bool vertical = g_ample_plantilla_amfitrio < g_alt_plantilla_amfitrio;
    char tria[260];
    CopiaCadenaAcotada(tria, vertical ? p->PlantillaVerticUsuari : p->PlantillaHoritzUsuari, sizeof tria);
    // When the name for this orientation is blank, the template already held in PlantillaUsuari,
    // perhaps from an earlier file, gets its chance.
    if (EsCadenaBuida(tria)) CopiaCadenaAcotada(tria, p->PlantillaUsuari, sizeof tria);
    // The join has to succeed before the access test, because that test needs the full path. Type
    // 3 is set only together with a template that passed both.
    if (!EsCadenaBuida(tria) && ComposaCamiFitxer(p->PlantillaDir, tria, true) && AccesFitxer(tria, 4) == 0) {
        CopiaCadenaAcotada(p->PlantillaUsuari, tria, sizeof p->PlantillaUsuari);
        p->TipusPlantillaUsuari = 3;
        return;
    }
    // Without a usable template the path is emptied, so that a stale one does not go with the new
    // type. Types 2 and 1 then record just the orientation, vertical or horizontal.
    p->PlantillaUsuari[0] = 0;
    p->TipusPlantillaUsuari = vertical ? 2 : 1;
}

// Brings a 64-bit result back into the 32-bit range by stopping at its ends, so that a sum such as
// 2147483647 + 10 gives 2147483647 and not a negative edge.
int32_t Acota32(int64_t v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int32_t)v; }

void LlegeixCaixaConsulta(PARAMETRES_APLICACIO *p, const char *fitxer, bool capa_posterior)
{
    int32_t *r = p->MidaCaixaConLoc; // left, top, right, bottom
    // A later file without the key keeps the box that the earlier ones gave.
    if (!capa_posterior || HiHaClauINI(kTalvera, "MidaCaixaConLoc", fitxer)) {
        char text[512];
        LlegeixCadenaINI(kTalvera, "MidaCaixaConLoc", "", text, sizeof text, fitxer);
        // The key has two forms. With a comma it is left, top, width and height; without one it is
        // a single size that scales the standard box.
        if (strchr(text, ',')) {
            int32_t q[4] = {r[0], r[1], r[2], r[3]};
            int v[4];
            // The text is parsed here as well because the four numbers must also be non-negative,
            // and the box may change only if both this check and the reader agree.
            bool bo = sscanf(text, "%d,%d,%d,%d", &v[0], &v[1], &v[2], &v[3]) == 4 && v[0] >= 0 && v[1] >= 0 &&
                      v[2] >= 0 && v[3] >= 0;
            // The reader reports a bad text and leaves the box as it is; only a good one is converted.
            if (LlegeixRectangleIntINI(fitxer, kTalvera, "MidaCaixaConLoc", q) == 4 && bo) {
                r[0] = q[0];
                r[1] = q[1];
                // The file gives a width and a height but the record keeps right and bottom edges.
                // "50,77,547,604" becomes 50, 77, 597, 681, the same box that
                // InicialitzaParametresAplicacio sets.
                r[2] = Acota32((int64_t)q[0] + q[2]);
                r[3] = Acota32((int64_t)q[1] + q[3]);
            }
        } else {
            int64_t n = LlegeixEnterRangINI(fitxer, kTalvera, "MidaCaixaConLoc", 0, 1600, 800);
            // A size of 800 stands for a box of 547 by 604, and left and top stay as they are.
            // With left 50 and top 77, a size of 400 gives 273 by 302 after integer division, so
            // right is 323 and bottom 379.
            r[2] = Acota32(n * 547 / 800 + r[0]);
            r[3] = Acota32(n * 604 / 800 + r[1]);
        }
    }
    // The fit to the screen runs even when the key is absent, since the box held may come from a
    // larger screen. A resolution that is not positive skips its test.
    int64_t ample = ResolucioHoritzontalPantalla, alt = ResolucioVerticalPantalla;
    if (ample > 0 && (int64_t)r[2] - r[0] > ample) {
        r[0] = 0;
        // The bottom edge is scaled with the old right edge, so this must come before r[2] is
        // replaced. For 50, 77, 1250, 800 on a screen 1024 wide, bottom becomes 800 * 1024 / 1250
        // = 655 and the box ends as 0, 77, 1024, 655.
        if (r[2] > 0) r[3] = Acota32((int64_t)r[3] * ample / r[2]);
        r[2] = (int32_t)ample;
    }
    // The height is tested on the box already fitted in width, so both reductions can apply one
    // after the other. The right edge shrinks in the same proportion as the bottom one.
    if (alt > 0 && (int64_t)r[3] - r[1] > alt) {
        r[1] = 0;
        if (r[3] > 0) r[2] = Acota32((int64_t)r[2] * alt / r[3]);
        r[3] = (int32_t)alt;
    }
}

// The key value of "GestioMemoriaTaules" that gives a table mode.
const char *ClauModeTaules(int mode)
{
    // This is the reverse of the conversion at the end of LlegeixGestioMemoria, and the two must
    // change together. A mode other than 0 or 1, including the -1 used when there is no mode to
    // read, gives "0".
    if (mode == 1) return "1";
    if (mode == 0) return "3";
    return "0";
}

void LlegeixGestioMemoria(PARAMETRES_APLICACIO *p, const char *fitxer, bool capa_posterior)
{
    static const char *const claus[7] = {"GestioMemoriaIMG",  "GestioMemoriaRGB24", "GestioMemoriaJPEG",
                                         "GestioMemoriaJPEG2000", "GestioMemoriaBMP", "GestioMemoriaSID",
                                         "GestioMemoriaECW"};
    // A record without its own arrays falls back on the module's. InicialitzaParametresAplicacio
    // points records at those same arrays, so a mode read for one such record is seen by the
    // others.
    int32_t *raster = p->ModesMemoriaRaster ? p->ModesMemoriaRaster : ModesMemoriaFormatsRaster;
    for (int i = 0; i < 7; i++) {
        // The index into claus is also the index into the mode array, so the order of the names is
        // binding. JPEG, at index 2, accepts values up to 2; the other formats go up to 3.
        uint32_t v = LlegeixNaturalRangINI(fitxer, kHardware, claus[i], 0, i == 2 ? 2 : 3, (uint32_t)raster[i]);
        // ECW has no mode 2: the value is refused and the mode kept is the one named.
        if (i == 6 && v == 2 && raster[i] != 2) {
            Missatge457LecQXPar(fitxer, kHardware, claus[i], FormataText("%d", raster[i]).c_str());
            continue;
        }
        raster[i] = (int32_t)v;
    }
    // The last format has no key and is put back to 3 on each read, so a changed array cannot keep
    // another mode there.
    raster[N_FORMATS_MEMORIA_RASTER - 1] = 3;

    int32_t *vector = p->ModesMemoriaVector ? p->ModesMemoriaVector : ModesMemoriaTipusVector;
    uint32_t v = LlegeixNaturalRangINI(fitxer, kHardware, "GestioMemoriaVectorsTipics", 0, 3, (uint32_t)vector[0]);
    // The range lets 2 through, so it is refused by hand. Here the mode falls to 0, whereas a
    // refused ECW value leaves the mode that was held.
    if (v == 2) {
        Missatge457LecQXPar(fitxer, kHardware, "GestioMemoriaVectorsTipics", "0");
        v = 0;
    }
    vector[0] = (int32_t)v;
    vector[1] = 3;

    // Its default is 0, not the mode held; a later file without the key keeps the mode.
    if (capa_posterior && !HiHaClauINI(kHardware, "GestioMemoriaTaules", fitxer)) return;
    int actual = ModeGestioMemoriaTaulesParametres ? *ModeGestioMemoriaTaulesParametres : -1;
    // Value 2 is inside the range but refused below, and the mode then stays unchanged. The
    // message names the mode in force in the coding of the file, not in that of the program.
    uint32_t t = LlegeixNaturalRangINI(fitxer, kHardware, "GestioMemoriaTaules", 0, 3, 0);
    if (t == 2) {
        Missatge457LecQXPar(fitxer, kHardware, "GestioMemoriaTaules", ClauModeTaules(actual));
        return;
    }
    // The file and the program number these modes differently: 0 in the file becomes mode 3, 1
    // stays 1 and 3 becomes mode 0.
    if (ModeGestioMemoriaTaulesParametres) *ModeGestioMemoriaTaulesParametres = t == 0 ? 3 : t == 1 ? 1 : 0;
}

// The systems are looked up in the catalogue the caller gives: it stands above this module.
void LlegeixSistemaReferencia(const char *fitxer, const char *clau_sistema, const char *clau_unitats,
                              char *sistema, char *unitats, uint8_t *conegut, bool capa_posterior,
                              const FUNCIONS_SISTEMES_PARAMETRES *cataleg)
{
    // Whether the key is present is asked separately because the read that follows uses the held
    // system as its default, after which an absent key could no longer be told from a repeated
    // value.
    bool hi_ha_sistema = HiHaClauINI(kMetrica, clau_sistema, fitxer);
    LlegeixText(fitxer, kMetrica, clau_sistema, sistema, 80);
    *conegut = cataleg->EsSistemaReferenciaConegut(sistema) ? 1 : 0;
    // A later file that names neither keeps the units of the earlier ones.
    if (capa_posterior && !hi_ha_sistema && !HiHaClauINI(kMetrica, clau_unitats, fitxer)) return;
    // The default is empty and not the units held: when a file names a new system without units,
    // the old units must not stay attached to it. They are then taken from the catalogue.
    LlegeixCadenaINI(kMetrica, clau_unitats, "", unitats, 66, fitxer);
    if (!EsCadenaBuida(unitats)) return;
    unitats[0] = 0;
    cataleg->DonaUnitatsSistemaReferencia(unitats, 66, sistema);
    // A system for which the catalogue gives no units ends with "pixels", so the units are not
    // left blank on this path.
    if (EsCadenaBuida(unitats)) CopiaCadenaAcotada(unitats, "pixels", 66);
}

// The tables stand above this module: their search of the corporate table is handed down at start-up.
static FUNCIO_CERCA_GRUP_USUARI g_cerca_usuari_taula = nullptr;

namespace {

// A record released or never initialised gets its directory texts back; false when memory runs out.
bool RestauraTextsDirectori(PARAMETRES_APLICACIO *p)
{
    // The readers build a string from the held text, which a null pointer would break. The texts
    // restored here are empty, not defaults, and those created before a failure are freed by
    // AbandonaLectura.
    for (char **t : {&p->ImgDir, &p->SegonDirectoriMapes, &p->PalDir, &p->SimbolDir, &p->PatroDir, &p->PlantillaDir}) {
        if (!*t && !(*t = NouText260(nullptr))) {
            MostraErrorMancaMemoria();
            return false;
        }
    }
    return true;
}

// The first keys, the map and data folders and the other folders; false when the data folders fail.
bool LlegeixDirectoris(PARAMETRES_APLICACIO *p, const char *f, int mantenir_color_fons)
{
    p->MaxIni = LlegeixNatural(f, kTalvera, "MaxIni", 0, 1, p->MaxIni);
    // The key is read in either case, but mantenir_color_fons prevents it from replacing the
    // colour in the record.
    uint32_t color_fons = LlegeixNatural(f, kTalvera, "ColorFonsInit", 41, 45, p->ColorFonsInit);
    if (!mantenir_color_fons) p->ColorFonsInit = color_fons;

    {
        char valor[512];
        // The default is the module's map directory, left by the last record initialised or read,
        // and not the folder held in this record.
        LlegeixCadenaINI(kTalvera, "ImgDir", g_directori_mapes, valor, sizeof valor, f);
        ResolDirectoriParametre(f, p->ImgDir, valor, 442);
    }
    if (LlegeixCarpetesDades(p, f) != 0) return false;
    // The shared map directory changes only after the data folders have been read, so a failure
    // there leaves it as it was. The record points at the shared text and also gets a copy of it
    // as its second map directory.
    CopiaCadenaAcotada(g_directori_mapes, p->ImgDir, kCami);
    p->DirectoriMapes = g_directori_mapes;
    CopiaCadenaAcotada(p->SegonDirectoriMapes, p->ImgDir, kCami);

    LlegeixText(f, kTalvera, "PaginaHTM_AlternativaPresentacio", p->PaginaHTM_AlternativaPresentacio,
                sizeof p->PaginaHTM_AlternativaPresentacio);
    LlegeixDirectori(f, "PalDir", p->PalDir, 443);
    p->PalExt = LlegeixCurt(f, kTalvera, "PalExt", 0, 2, p->PalExt);
    LlegeixDirectori(f, "SimbolDir", p->SimbolDir, 444);
    LlegeixDirectori(f, "PatroDir", p->PatroDir, 997);
    // This folder must be settled before LlegeixPlantillesUsuari, which joins the template names
    // to it.
    LlegeixDirectori(f, "PlantillaDir", p->PlantillaDir, 445);
    LlegeixPlantillesUsuari(p, f);
    return true;
}

// Decimal digits, the coordinate box and the zoom and button bars.
void LlegeixCoordenadesIBarres(PARAMETRES_APLICACIO *p, const char *f, bool capa_posterior)
{
    p->DigitsDecimals = LlegeixNatural(f, kTalvera, "DigitsDecimals", 0, 15, p->DigitsDecimals);
    p->DigitsDecimalsLonLat = LlegeixNatural(f, kTalvera, "DigitsDecimalsLonLat", 0, 15, p->DigitsDecimalsLonLat);
    p->DigitsDecimalsConsultEstad =
        LlegeixNatural(f, kTalvera, "DigitsDecimalsConsultEstad", 0, 15, p->DigitsDecimalsConsultEstad);
    p->MostrarCoordenades = LlegeixIndicador8(f, "MostrarCoordenades", p->MostrarCoordenades);
    p->XCaixaCoord = LlegeixCurt(f, kTalvera, "XCaixaCoord", INT16_MIN, INT16_MAX, p->XCaixaCoord);
    p->YCaixaCoord = LlegeixCurt(f, kTalvera, "YCaixaCoord", INT16_MIN, INT16_MAX, p->YCaixaCoord);
    {
        // The number is read without limits and checked before it is narrowed to 16 bits. A value
        // of 40000 is reported and the width stays, while the bare cast would have made it
        // negative.
        int32_t ample = LlegeixEnterINI(f, kTalvera, "AmpleCaixaCoord", p->AmpleCaixaCoord);
        if (ample < 0 || ample > INT16_MAX) MostraMissatgeErrorId(8910, "AmpleCaixaCoord", kTalvera, f);
        else p->AmpleCaixaCoord = (int16_t)ample;
    }
    p->MostrarCoordMapa = LlegeixByte(f, kTalvera, "MostrarCoordMapa", 0, 1, p->MostrarCoordMapa);
    p->MostrarCoordLonLat = LlegeixByte(f, kTalvera, "MostrarCoordLonLat", 0, 1, p->MostrarCoordLonLat);
    p->FormatLonLatGMS = LlegeixByte(f, kTalvera, "FormatLonLatGMS", 0, 1, p->FormatLonLatGMS);
    p->OrdreMostrarCoordLongLat =
        LlegeixNatural(f, kMetrica, "OrdreMostrarCoordLongLat", 0, 1, p->OrdreMostrarCoordLongLat);
    p->MostrarLlegenda = LlegeixIndicador8(f, "MostrarLlegenda", p->MostrarLlegenda);
    p->MostrarBarraZoom = LlegeixIndicador8(f, "MostrarBarraZoom", p->MostrarBarraZoom);
    p->XBarraZoom = LlegeixCurt(f, kTalvera, "XBarraZoom", INT16_MIN, INT16_MAX, p->XBarraZoom);
    p->YBarraZoom = LlegeixCurt(f, kTalvera, "YBarraZoom", INT16_MIN, INT16_MAX, p->YBarraZoom);
    // The main file without the key hides the button bar; a later file without it changes nothing.
    if (!capa_posterior || HiHaClauINI(kTalvera, "MostrarBarraBotons", f))
        p->MostrarBarraBotons = LlegeixByte(f, kTalvera, "MostrarBarraBotons", 0, 1, 0);
    p->MostrarIndColLleg = LlegeixByte(f, kTalvera, "MostrarIndColLleg", 0, 1, p->MostrarIndColLleg);
    p->RadiPnt = LlegeixByte(f, kTalvera, "RadiPnt", 0, 255, p->RadiPnt);
    p->MostrarIndEnllacCat = LlegeixByte(f, kTalvera, "MostrarIndEnllacCat", 0, 1, p->MostrarIndEnllacCat);
}

// Polygons, objects without attributes, the query box and the selection colour.
void LlegeixObjectesIConsulta(PARAMETRES_APLICACIO *p, const char *f, bool capa_posterior)
{
    // The record holds -1 for transparent and 1 for opaque, while the file uses 1 and 0. The held
    // value is converted for the default and the answer is converted back.
    p->PolTransparent =
        LlegeixEnterRangINI(f, kTalvera, "PolTransparent", 0, 1, p->PolTransparent == -1 ? 1 : 0) == 1 ? -1 : 1;
    p->UsarUltimColorPaletaComFlagValue =
        LlegeixByte(f, kTalvera, "UsarUltimColorPaletaComFlagValue", 0, 1, p->UsarUltimColorPaletaComFlagValue);
    p->RadiObjectesSenseAtribut = LlegeixByte(f, kTalvera, "RadiObjectesSenseAtribut", 0, 255, p->RadiObjectesSenseAtribut);
    // A negative thickness is raised to 0 after the read, without a message.
    p->GruixObjectesSenseAtribut = LlegeixFloatINI(f, kTalvera, "GruixObjectesSenseAtribut", p->GruixObjectesSenseAtribut, 7);
    if (p->GruixObjectesSenseAtribut < 0) p->GruixObjectesSenseAtribut = 0;
    {
        std::string actual = TextColor(p->ColorObjectesSenseAtribut);
        char text[512];
        LlegeixCadenaINI(kTalvera, "ColorObjectesSenseAtribut", actual.c_str(), text, sizeof text, f);
        uint32_t c;
        int r = InterpretaColor(text, &c, 0);
        if (r == 0) p->ColorObjectesSenseAtribut = c;
        else
            Missatge457LecQXPar(f, kTalvera, "ColorObjectesSenseAtribut", DonaTextColorRGB(p->ColorObjectesSenseAtribut, r == 1 ? 0 : 1));
    }
    p->MantenirSeriesCartografiquesEnQXM =
        LlegeixByte(f, kTalvera, "MantenirSeriesCartografiquesEnQXM", 0, 1, p->MantenirSeriesCartografiquesEnQXM);
    p->PreInfoBox = LlegeixByte(f, kTalvera, "PreInfoBox", 0, 1, p->PreInfoBox);
    LlegeixCaixaConsulta(p, f, capa_posterior);
    {
        // The default leaves the colour as it is: the held value is a complement, not the file's text.
        char text[512];
        LlegeixCadenaINI(kTalvera, "ColorSeleccio", kSenseColor, text, sizeof text, f);
        uint32_t c;
        int r = InterpretaColor(text, &c, 0);
        // The colour is stored as its complement: "(255,0,0)" is 0x0000FF, which becomes 0xFFFF00,
        // and the palette flag is then set. This is why the held value cannot serve as the default
        // of the key. Result 3, the default text, passes in silence and changes nothing.
        if (r == 0) p->ColorSeleccio = (c ^ 0x00FFFFFFu) | COLOR_FLAG_PALETA;
        else if (r != 3) Missatge457LecQXPar(f, kTalvera, "ColorSeleccio", kSenseColor);
    }
}

// Redrawing, the localisation query, the zoom handling and reloads.
void LlegeixRedibuixIZoom(PARAMETRES_APLICACIO *p, const char *f)
{
    p->RedibuixaDespresDeConsultaLocalit =
        LlegeixByte(f, kTalvera, "RedibuixaDespresDeConsultaLocalit", 0, 1, p->RedibuixaDespresDeConsultaLocalit);
    p->RedibAutomPrevisImpr = LlegeixByte(f, kTalvera, "RedibAutomPrevisImpr", 0, 1, p->RedibAutomPrevisImpr);
    {
        char text[512];
        LlegeixCadenaINI(kTalvera, "ParamInfoConsultaLocalitz", "", text, sizeof text, f);
        // A blank or absent key leaves both sets of bits. A text with none of the known words
        // clears them, because the bits are built from zero.
        if (!EsCadenaBuida(text)) {
            static const char *const paraules[8] = {"NomFitxer", "Titol", "TipusFitxer", "Visualitzacio",
                                                     "Posicio_XY", "LongitudArcs", "PeriAreaPoligs", "AltresGeomTopol"};
            uint8_t bits = 0;
            // The position of a word in the table is its bit number. "Titol,Posicio_XY" sets bits
            // 1 and 4, so the value is 0x12. The words are found anywhere in the text and must
            // match in case, whatever separates them.
            for (int i = 0; i < 8; i++)
                if (strstr(text, paraules[i])) bits |= (uint8_t)(1u << i);
            p->InfoConsultaLocalitz = bits;
            bits = 0;
            if (strstr(text, "InfoBasesDades")) bits |= INFO_CONSULTA_BD_INFO;
            if (strstr(text, "BaseDadesAlfan")) bits |= INFO_CONSULTA_BD_ALFANUMERICA;
            p->InfoConsultaLocalitzBD = bits;
        }
    }
    p->ComMostrarEnllacosTrencatsPerNODATA =
        LlegeixByte(f, kTalvera, "ComMostrarEnllacosTrencatsPerNODATA", 1, 2, p->ComMostrarEnllacosTrencatsPerNODATA);
    {
        // The two words stand for 1 and 0. The comparison ignores case and outer blanks, and a
        // word that matches neither is reported while the held mode stays.
        const char *actual = p->GestZoom == 1 ? "Windows" : "Talvera";
        char text[512];
        LlegeixCadenaINI(kTalvera, "GestZoom", actual, text, sizeof text, f);
        TreuBlancsExtrems(text);
        if (_stricmp(text, "Talvera") == 0) p->GestZoom = 0;
        else if (_stricmp(text, "Windows") == 0) p->GestZoom = 1;
        else Missatge457LecQXPar(f, kTalvera, "GestZoom", actual);
        // The initial mode is taken after the key is settled, so it follows the file and also
        // equals the held mode when the word was refused.
        p->GestZoomInicial = p->GestZoom;
    }
    p->AvisaErrorRed = LlegeixByte(f, kTalvera, "AvisaErrorRed", 0, 1, p->AvisaErrorRed);
    p->IgnorarCanvisAtributsHoraDataMida =
        LlegeixByte(f, kTalvera, "IgnorarCanvisAtributsHoraDataMida", 0, 1, p->IgnorarCanvisAtributsHoraDataMida);
    p->InformaRecarregaFitxersModif =
        LlegeixNatural(f, kTalvera, "InformaRecarregaFitxersModif", 0, 2, p->InformaRecarregaFitxersModif);
}

// Default character sets, digitising and printing.
void LlegeixDigitalitzacioIImpressio(PARAMETRES_APLICACIO *p, const char *f, int32_t programa)
{
    {
        const char *claus[2] = {"JocCaracTXTPerDefecte", "JocCaracDBFPerDefecte"};
        uint32_t *camps[2] = {&p->JocCaracTXTPerDefecte, &p->JocCaracDBFPerDefecte};
        for (int i = 0; i < 2; i++) {
            // Just two character sets are accepted. The number is read without limits and compared
            // with both, so any other value leaves the field as it was and is reported with the
            // value kept.
            uint32_t v = LlegeixNaturalINI(f, kTalvera, claus[i], *camps[i]);
            if (v == JOC_CARAC_OEM850 || v == JOC_CARAC_ANSI1252) *camps[i] = v;
            else Missatge457LecQXPar(f, kTalvera, claus[i], FormataText("%u", *camps[i]).c_str());
        }
    }
    p->MarcaObjecteCopiat = LlegeixByte(f, kTalvera, "MarcaObjecteCopiat", 0, 1, p->MarcaObjecteCopiat);
    p->DefineixForatCreaPoligonOPregunta =
        LlegeixByte(f, kTalvera, "DefineixForatCreaPoligonOPregunta", 0, INT32_MAX, p->DefineixForatCreaPoligonOPregunta);
    LlegeixRectangleIntINI(f, kTalvera, "PosicioDimensioLlegenda", p->PosicioDimensioLlegenda);
    p->IgnorarMostrarLlegenda = LlegeixByte(f, kTalvera, "IgnorarMostrarLlegenda", 0, 1, p->IgnorarMostrarLlegenda);
    {
        uint32_t n = LlegeixNatural(f, kTalvera, "NPassosEntreCopiesEnDigit", 0, INT32_MAX, p->NPassosEntreCopiesEnDigit);
        // A zero is not stored as the interval; it clears CopiesEnDigitalitzar and the interval
        // keeps the number it had.
        if (n == 0) p->CopiesEnDigitalitzar = 0;
        else p->NPassosEntreCopiesEnDigit = n;
    }
    p->MostrarBarraEinesDigit = LlegeixByte(f, kTalvera, "MostrarBarraEinesDigit", 0, 1, p->MostrarBarraEinesDigit);
    p->F3Continu = LlegeixByte(f, kTalvera, "F3Continu", 0, 1, p->F3Continu);
    LlegeixColorCamp(f, kTalvera, "ColorVertexFinal_F3Continu", &p->ColorVertexFinal_F3Continu);
    LlegeixColorCamp(f, kTalvera, "ColorVertexIntermedi_F3Continu", &p->ColorVertexIntermedi_F3Continu);
    LlegeixColorCamp(f, kTalvera, "ColorVertexNou_F3Continu", &p->ColorVertexNou_F3Continu);
    p->Radi_F3Continu = LlegeixByte(f, kTalvera, "Radi_F3Continu", 1, 12, p->Radi_F3Continu);
    p->Gruix_F3Continu = LlegeixByte(f, kTalvera, "Gruix_F3Continu", 1, 24, p->Gruix_F3Continu);
    p->ExageraRadi_i_Gruix = LlegeixFloatINI(f, kTalvera, "ExageraRadi_i_Gruix", p->ExageraRadi_i_Gruix, 7);
    if (p->ExageraRadi_i_Gruix < 0) p->ExageraRadi_i_Gruix = 0;
    p->UsarTaulaUnica = LlegeixByte(f, kTalvera, "UsarTaulaUnica", 0, 1, p->UsarTaulaUnica);
    p->ConfirmacioSortirTalvera = LlegeixByte(f, kTalvera, "ConfirmacioSortirTalvera", 0, 1, p->ConfirmacioSortirTalvera);
    p->MinutsCicleTestDirector = LlegeixNatural(f, kTalvera, "MinutsCicleTestDirector", 1, INT32_MAX, p->MinutsCicleTestDirector);
    p->EscalaApagaObjectesSeleccionats =
        LlegeixNatural(f, kTalvera, "EscalaApagaObjectesSeleccionats", 0, 1, p->EscalaApagaObjectesSeleccionats);
    LlegeixCamiRelatiu(f, kTalvera, "BD_Documental", p->BD_Documental);
    p->TestIdGr = LlegeixByte(f, kTalvera, "TestIdGr", 1, 2, p->TestIdGr);
    p->ImprLlegMostraCapesNoVisib = LlegeixByte(f, kTalvera, "ImprLlegMostraCapesNoVisib", 0, 1, p->ImprLlegMostraCapesNoVisib);
    p->CaixaModernaTriaImpressora = LlegeixNatural(f, kTalvera, "CaixaModernaTriaImpressora", 0, 1, p->CaixaModernaTriaImpressora);
    // On these three system versions the flag is forced off after the read, whatever the file
    // says.
    if (programa == VERSIO_WINDOWS_NT4 || programa == VERSIO_WINDOWS_95 || programa == VERSIO_WINDOWS_98)
        p->CaixaModernaTriaImpressora = 0;
    p->BarraBotonsEspecial = LlegeixByte(f, kTalvera, "BarraBotonsEspecial", 0, 1, p->BarraBotonsEspecial);
}

// Reference systems, unit converters and the view (the metric section).
void LlegeixMetrica(PARAMETRES_APLICACIO *p, const char *f, bool capa_posterior,
                    const FUNCIONS_SISTEMES_PARAMETRES *cataleg)
{
    LlegeixSistemaReferencia(f, "RefSystem", "RefUnits", p->RefSystem, p->RefUnits, &p->RefSystemConegut,
                             capa_posterior, cataleg);
    LlegeixSistemaReferencia(f, "RefSystemScreen", "RefUnitsScreen", p->RefSystemScreen, p->RefUnitsScreen,
                             &p->RefSystemScreenConegut, capa_posterior, cataleg);
    // Both reference systems have been read by now; the screen system goes through the same steps
    // as the main one but has its own keys and its own known flag.
    p->TransformacioGeometriaAlVol =
        LlegeixByte(f, kMetrica, "TransformacioGeometriaAlVol", 0, 1, p->TransformacioGeometriaAlVol);
    p->UsarTransDatumEnCompararSRH =
        LlegeixByte(f, kMetrica, "UsarTransDatumEnCompararSRH", 0, 1, p->UsarTransDatumEnCompararSRH);
    LlegeixConversorsUnitats(f, p);
    p->MantenirVistaActualEnObrirNovaCapa =
        LlegeixByte(f, kMetrica, "MantenirVistaActualEnObrirNovaCapa", 0, 1, p->MantenirVistaActualEnObrirNovaCapa);
    p->CentraSeleccio = LlegeixByte(f, kMetrica, "CentraSeleccio", 0, 1, p->CentraSeleccio);
    p->PercentPantallaSeleccio =
        LlegeixDoubleRangINI(f, kMetrica, "PercentPantallaSeleccio", 0.5, 1.0, p->PercentPantallaSeleccio, 15);
    // The file counts the modes one place behind the record. Mode 1 is offered as default 0, and 0
    // in the file comes back as (0 + 1) % 3 = 1; file value 2 gives mode 0. The two shifts must
    // stay each other's inverse or an absent key would change the mode.
    p->ModeZoom = (LlegeixNatural(f, kMetrica, "ModeGestioZoom", 0, 2, (p->ModeZoom + 2) % 3) + 1) % 3;
    p->BarraEstatVisible = LlegeixNatural(f, kMetrica, "BarraEstatVisible", 0, 1, p->BarraEstatVisible);
    p->MostrarBarresFinestraPintar =
        LlegeixNatural(f, kMetrica, "MostrarBarresFinestraPintar", 0, 1, p->MostrarBarresFinestraPintar);
}

// The GPS section.
void LlegeixGPS(PARAMETRES_APLICACIO *p, const char *f)
{
    p->PercentPantallaNOCentratGPS =
        LlegeixByte(f, kGPS, "PercentPantallaNOCentratGPS", 0, 100, p->PercentPantallaNOCentratGPS);
    p->RadiSeguimentGPS = LlegeixDoubleINI(f, kGPS, "RadiSeguimentGPS", p->RadiSeguimentGPS, 15);
    if (p->RadiSeguimentGPS < 0) p->RadiSeguimentGPS = 0;
    p->TipusUnitatsRadiSeguimentGPS =
        LlegeixByte(f, kGPS, "TipusUnitatsRadiSeguimentGPS", 0, 2, p->TipusUnitatsRadiSeguimentGPS);
}

// Screen, graphic card, printer, memory and the last batch files (the hardware section).
void LlegeixMaquinari(PARAMETRES_APLICACIO *p, const char *f, bool capa_posterior)
{
    // The limits lie just outside -1 and 1, so those two values are inside the range even after
    // rounding in float.
    p->TempsArrossegamentDinamicSegons = LlegeixFloatRangINI(f, kHardware, "TempsArrossegamentDinamicSegons",
                                                             -1.000001f, 1.000001f, p->TempsArrossegamentDinamicSegons, 7);
    p->ActivaArrossegamentDinamicDurantDigitalitzacio = LlegeixByte(
        f, kHardware, "ActivaArrossegamentDinamicDurantDigitalitzacio", 0, 1, p->ActivaArrossegamentDinamicDurantDigitalitzacio);
    p->X_mm_Pantalla = LlegeixDoubleRangINI(f, kHardware, "X_mm_Pantalla", 0.1, 32767.0, p->X_mm_Pantalla, 15);
    // The height follows from the width and the shape of the screen, taking the pixels as square:
    // 260 mm at 1024 by 768 gives 260 * 768 / 1024 = 195 mm. Without a known resolution the height
    // held is kept.
    if (ResolucioHoritzontalPantalla > 0)
        p->Y_mm_Pantalla = p->X_mm_Pantalla * ResolucioVerticalPantalla / ResolucioHoritzontalPantalla;
    // The pair of keys ending in Ex wins over the plain pair, and the single key shared by screen
    // and printer comes last. The screen key alone decides the branch, so a printer key without
    // its screen partner is not read.
    if (HiHaClauINI(kHardware, "MaxVertexsTargetaGraficaEx", f)) {
        p->MaxVertexsPantalla = LlegeixNatural(f, kHardware, "MaxVertexsTargetaGraficaEx", 0, INT32_MAX, p->MaxVertexsPantalla);
        p->MaxVertexsImpressora = LlegeixNatural(f, kHardware, "MaxVertexsImpressoraEx", 0, INT32_MAX, p->MaxVertexsImpressora);
    } else if (HiHaClauINI(kHardware, "MaxVertexsTargetaGrafica", f)) {
        p->MaxVertexsPantalla = LlegeixNatural(f, kHardware, "MaxVertexsTargetaGrafica", 0, INT32_MAX, p->MaxVertexsPantalla);
        p->MaxVertexsImpressora = LlegeixNatural(f, kHardware, "MaxVertexsImpressora", 0, INT32_MAX, p->MaxVertexsImpressora);
    } else {
        p->MaxVertexsPantalla =
            LlegeixNatural(f, kHardware, "MaxVertexsTargetaGraficaOImpressora", 0, INT32_MAX, p->MaxVertexsPantalla);
        p->MaxVertexsImpressora =
            LlegeixNatural(f, kHardware, "MaxVertexsTargetaGraficaOImpressora", 0, INT32_MAX, p->MaxVertexsImpressora);
    }
    p->N_Objectes_PntNod_EvitaNoRespon =
        LlegeixNatural(f, kHardware, "N_Objectes_PntNod_EvitaNoRespon", 0, INT32_MAX, p->N_Objectes_PntNod_EvitaNoRespon);
    p->N_Objectes_ArcPol_EvitaNoRespon =
        LlegeixNatural(f, kHardware, "N_Objectes_ArcPol_EvitaNoRespon", 0, INT32_MAX, p->N_Objectes_ArcPol_EvitaNoRespon);
    p->N_PntNod_SenseAturarRedib_x_clic = LlegeixEnterRangINI(f, kHardware, "N_PntNod_SenseAturarRedib_x_clic", -1,
                                                              INT32_MAX, p->N_PntNod_SenseAturarRedib_x_clic);
    p->N_ArcPol_SenseAturarRedib_x_clic = LlegeixEnterRangINI(f, kHardware, "N_ArcPol_SenseAturarRedib_x_clic", -1,
                                                              INT32_MAX, p->N_ArcPol_SenseAturarRedib_x_clic);
    p->DibuixaObjectesComplexos = LlegeixByte(f, kHardware, "DibuixaObjectesComplexos", 0, 1, p->DibuixaObjectesComplexos);
    p->GenerarImpressioAOrdinadorAbansDEnviarAImpressora =
        LlegeixByte(f, kHardware, "GenerarImpressioAOrdinadorAbansDEnviarAImpressora", 0, 2,
                    p->GenerarImpressioAOrdinadorAbansDEnviarAImpressora);
    p->ImprimirRastersEnPaquetsPetits =
        LlegeixByte(f, kHardware, "ImprimirRastersEnPaquetsPetits", 0, 1, p->ImprimirRastersEnPaquetsPetits);
    // The full unsigned range is allowed here, which LlegeixNatural cannot express because its
    // limits are signed.
    p->MaxNVistesWMSSalvades =
        LlegeixNaturalRangINI(f, kHardware, "MaxNVistesWMSSalvades", 0, 4294967295u, p->MaxNVistesWMSSalvades);
    p->WMS_Tessellat = LlegeixByte(f, kHardware, "WMS_Tessellat", 0, 1, p->WMS_Tessellat);
    p->UsaIEPerPeticionsOGC = LlegeixByte(f, kHardware, "UsaIEPerPeticionsOGC", 0, 1, p->UsaIEPerPeticionsOGC);
    LlegeixText(f, kHardware, "InternetUserAgent", p->InternetUserAgent, sizeof p->InternetUserAgent);
    LlegeixGestioMemoria(p, f, capa_posterior);
    p->TempsEsperaRespostaECWP = LlegeixCurt(f, kHardware, "TempsEsperaRespostaECWP", 1, 300, p->TempsEsperaRespostaECWP);
    LlegeixDarrerFitxerBat(p, f);
    LlegeixDarrerFitxerPS(p, f);
}

// The addresses and the network section.
void LlegeixAdrecesIXarxa(PARAMETRES_APLICACIO *p, const char *f)
{
    // The table holds bare pointers, so the loop cannot find out the size of a field: an address
    // added here must have at least 260 bytes.
    const std::pair<const char *, char *> adreces[] = {
        {"AdrecaElectronicaSuport", p->AdrecaElectronicaSuport},
        {"AdrecaElectronicaContacte", p->AdrecaElectronicaContacte},
        {"URLWebTalvera", p->URLWebTalvera},
        {"URLWebZEP", p->URLWebZEP},
        {"URLBaseDescarreguesRecursos", p->URLBaseDescarreguesRecursos},
        {"URLBaseWebAjuda", p->URLBaseWebAjuda},
        {"URLBaseRecursosKestoPlus", p->URLBaseRecursosKestoPlus},
        {"URLBaseOGCQX", p->URLBaseOGCQX},
    };
    for (const auto &[clau, camp] : adreces) LlegeixText(f, kAdreces, clau, camp, 260);
    p->TempsEsperaRespostaXarxa = LlegeixCurt(f, kXarxa, "TempsEsperaRespostaXarxa", 1, 1800, p->TempsEsperaRespostaXarxa);
    p->MaxReintents_1_Xarxa = LlegeixCurt(f, kXarxa, "MaxReintents_1_Xarxa", 1, 32767, p->MaxReintents_1_Xarxa);
    p->MaxReintents_2_Xarxa = LlegeixCurt(f, kXarxa, "MaxReintents_2_Xarxa", 1, 32767, p->MaxReintents_2_Xarxa);
}

// The section of the vector tools.
void LlegeixKVT(PARAMETRES_APLICACIO *p, const char *f)
{
    p->CampsAmbMesuresEllipsoidals = LlegeixByte(f, kKVT, "CampsAmbMesuresEllipsoidals", 0, 1, p->CampsAmbMesuresEllipsoidals);
    {
        // Version 3 is written "4+DOC" in the file, so it needs its own text as the default. The
        // digit 3 itself is not accepted.
        std::string actual = p->VersioEnCrearREL == 3 ? std::string("4+DOC") : FormataText("%u", p->VersioEnCrearREL);
        char text[512];
        LlegeixCadenaINI(kKVT, "VersioEnCrearREL", actual.c_str(), text, sizeof text, f);
        TreuBlancsExtrems(text);
        if (_stricmp(text, "4+DOC") == 0) p->VersioEnCrearREL = 3;
        else if (strcmp(text, "4") == 0) p->VersioEnCrearREL = 4;
        else if (strcmp(text, "1") == 0) p->VersioEnCrearREL = 1;
        else {
            // Unlike most keys, a refused text does not leave the held value: the version is set
            // to 4.
            MostraMissatgeErrorId(398, text, "VersioEnCrearREL", kKVT, f);
            p->VersioEnCrearREL = 4;
        }
    }
    p->EstilLlinatge = LlegeixNatural(f, kKVT, "EstilLlinatge", 0, 1, p->EstilLlinatge);
    p->ObrirResultatKVTaTalvera = LlegeixByte(f, kKVT, "ObrirResultatKVTaTalvera", 0, 1, p->ObrirResultatKVTaTalvera);
}

// The metadata configuration before the WMS requests.
void LlegeixConfiguracioMetadades(PARAMETRES_APLICACIO *p, const char *f, bool capa_posterior)
{
    p->ObligatorietatNegreta = LlegeixByte(f, kConfigMetadata, "ObligatorietatNegreta", 0, 1, p->ObligatorietatNegreta);
    // The Ex key wins and has the wider range. A main file with neither key sets 0, replacing the
    // -1 given at initialisation, while a later file with neither keeps what the earlier ones
    // gave.
    if (HiHaClauINI(kConfigMetadata, "TipusObligatorietatEx", f))
        p->TipusObligatorietat = LlegeixEnterRangINI(f, kConfigMetadata, "TipusObligatorietatEx", -1, 4, p->TipusObligatorietat);
    else if (!capa_posterior || HiHaClauINI(kConfigMetadata, "TipusObligatorietat", f))
        p->TipusObligatorietat = LlegeixEnterRangINI(f, kConfigMetadata, "TipusObligatorietat", 0, 1, 0);
    LlegeixCamiRelatiu(f, kConfigMetadata, "PlantillaObligatoriUsu", p->PlantillaObligatoriUsu);
    LlegeixText(f, kConfigMetadata, "IdiomaMostrar", p->IdiomaMostrar, sizeof p->IdiomaMostrar);
    p->DesarProcesEdicioMD = LlegeixByte(f, kConfigMetadata, "DesarProcesEdicioMD", 0, 1, p->DesarProcesEdicioMD);
    LlegeixColorOpcional(f, "ColorFons", &p->ColorFons, capa_posterior);
    LlegeixColorOpcional(f, "ColorVores", &p->ColorVores, capa_posterior);
    p->MidaSituacioHTML = LlegeixNatural(f, kConfigMetadata, "MidaSituacioHTML", 0, INT32_MAX, p->MidaSituacioHTML);
}

// The keys after the WMS requests.
void LlegeixProgramaIGeodatabase(PARAMETRES_APLICACIO *p, const char *f)
{
    p->UsarProgramaRegistrat =
        LlegeixByte(f, kConfigMetadata, "UsarProgramaRegistrat", 0, INT32_MAX, p->UsarProgramaRegistrat);
    p->RefrescLlistaCapesSDO = LlegeixByte(f, kGeodatabase, "RefrescLlistaCapesSDO", 0, 1, p->RefrescLlistaCapesSDO);
}

// Every failure of the read ends here: the record is released.
int AbandonaLectura(PARAMETRES_APLICACIO *p)
{
    // After this the owned texts and lists are null, but the plain fields keep what was read so
    // far. A new read can still start from such a record, since RestauraTextsDirectori recreates
    // the texts.
    AlliberaParametresAplicacio(p);
    return 1;
}

} // namespace

int LlegeixParametresDeFitxer(PARAMETRES_APLICACIO *p, const char *f, int mantenir_color_fons, int32_t programa,
                              bool capa_posterior, const FUNCIONS_SISTEMES_PARAMETRES *cataleg)
{
    // A null name fails without releasing the record, unlike the later failures, which go through
    // AbandonaLectura.
    if (!f) return 1;
    assert(p);
    if (!RestauraTextsDirectori(p)) return AbandonaLectura(p);
    // The screen size is asked for before the sections that depend on it: the query box is fitted
    // to it and the screen height in millimetres is derived from it.
    DonaResolucioPantalla(0);
    LlegeixJocsCaracPerDefecte();
    if (!LlegeixDirectoris(p, f, mantenir_color_fons)) return AbandonaLectura(p);
    LlegeixCoordenadesIBarres(p, f, capa_posterior);
    LlegeixObjectesIConsulta(p, f, capa_posterior);
    LlegeixRedibuixIZoom(p, f);
    LlegeixDigitalitzacioIImpressio(p, f, programa);
    LlegeixMetrica(p, f, capa_posterior, cataleg);
    LlegeixGPS(p, f);
    LlegeixMaquinari(p, f, capa_posterior);
    LlegeixAdrecesIXarxa(p, f);
    LlegeixKVT(p, f);
    LlegeixConfiguracioMetadades(p, f, capa_posterior);
    // The WMS requests are the last step that can fail; a failure here releases the record
    // although the earlier sections were read.
    if (LlegeixPeticionsWMS(p, f) != 0) return AbandonaLectura(p);
    LlegeixProgramaIGeodatabase(p, f);
    return 0;
}

// One part from one file: 0 done, 1 failed.
int LlegeixPart(PARAMETRES_APLICACIO *p, const char *fitxer, int part, int mantenir_color_fons, int32_t programa,
                bool capa_posterior, const FUNCIONS_SISTEMES_PARAMETRES *cataleg)
{
    // The partial reads touch only their own fields and do not release the record on failure. An
    // unknown part is reported as an internal error but counts as done.
    switch (part) {
    case PARAMETRES_TOTS:
        return LlegeixParametresDeFitxer(p, fitxer, mantenir_color_fons, programa, capa_posterior, cataleg);
    case PARAMETRES_DARRER_BAT: return LlegeixDarrerFitxerBat(p, fitxer);
    case PARAMETRES_CARPETES_DADES: return LlegeixCarpetesDades(p, fitxer);
    case PARAMETRES_DARRER_PS: return LlegeixDarrerFitxerPS(p, fitxer);
    default: ErrorIntern(__LINE__); return 0;
    }
}

// A name that can stand as one component of a file name.
bool EsNomSimple(const char *nom)
{
    // Separators, a drive colon, wildcards and the two dot names are refused, so a name that
    // passes cannot lead to another folder when it is joined to a path.
    return nom && *nom && !strpbrk(nom, "\\/:*?\"<>|") && strcmp(nom, ".") != 0 && strcmp(nom, "..") != 0;
}

// The name of the folder that holds a path.
std::string NomCarpetaContenidora(const char *cami)
{
    // The folder is taken first and then its last component: a path such as C:\X\RERIZ_12\a.img
    // gives RERIZ_12.
    std::string carpeta = DirectoriDeLecQXPar(cami);
    if (carpeta.empty()) return "";
    return NoNulLecQXPar(DonaNomFitxer(carpeta.c_str()));
}

// The tail after "RERIZ_" of the folder that holds a path; false when that folder is not one.
bool CuaRERIZ(const char *cami, std::string *cua)
{
    std::string nom = NomCarpetaContenidora(cami);
    // The length is tested first and the prefix is compared without regard to case. RERIZ_12
    // leaves the tail 12, while a folder named just RERIZ_ is accepted with an empty tail.
    if (nom.size() < 6 || _strnicmp(nom.c_str(), "RERIZ_", 6) != 0) return false;
    *cua = nom.substr(6);
    return true;
}

// Holds the buffers that LlegeixConfiguracioCorporativa fills, all starting empty. A path can
// remain in grup or usuari although its file is not readable, so callers that read must go by the
// result code and not by a non-empty name.
struct FitxersCorporatius {
    char grup[kCami] = "", usuari[kCami] = "", nom_usuari[MIDA_NOM_USUARI_CORPORATIU] = "", taula[kCami] = "",
         queixa[kCami] = "", info[kCami] = "", registre[kCami] = "";
    int Llegeix(const char *fitxer, uint8_t mostra)
    {
        return LlegeixConfiguracioCorporativa(fitxer, grup, usuari, nom_usuari, taula, queixa, info, registre, mostra);
    }
};

} // namespace

// ---------------------------------------------------------------------------------------------------
// The record.

int InicialitzaParametresAplicacio(PARAMETRES_APLICACIO *p)
{
    // The record is cleared without freeing anything, so one that already owns memory must be
    // released first. Fields not named below start at zero.
    memset(p, 0, sizeof *p);
    p->ImgDir = NouText260(nullptr);
    p->SegonDirectoriMapes = NouText260("C:\\");
    p->PalDir = NouText260(nullptr);
    p->SimbolDir = NouText260(nullptr);
    p->PatroDir = NouText260(nullptr);
    p->PlantillaDir = NouText260(nullptr);
    // The six allocations are tested together: the texts that did succeed are freed by the
    // release, which accepts nulls. The result is 0 for failure and 1 for success.
    if (!p->ImgDir || !p->SegonDirectoriMapes || !p->PalDir || !p->SimbolDir || !p->PatroDir || !p->PlantillaDir) {
        AlliberaParametresAplicacio(p);
        MostraErrorMancaMemoria();
        return 0;
    }
    CarpetaPerDefecte(p->ImgDir, 442);
    CopiaCadenaAcotada(g_directori_mapes, p->ImgDir, kCami);
    // This pointer refers to module memory. It is not owned by the record and
    // AlliberaParametresAplicacio leaves it alone.
    p->DirectoriMapes = g_directori_mapes;
    CarpetaPerDefecte(p->PalDir, 443);
    CarpetaPerDefecte(p->SimbolDir, 444);
    CarpetaPerDefecte(p->PatroDir, 997);
    CarpetaPerDefecte(p->PlantillaDir, 445);

    p->ColorFonsInit = 42;
    p->PalExt = 1;
    p->TipusPlantillaUsuari = 4;
    p->Reservat15 = 1;
    CopiaCadenaAcotada(p->PlantillaVerticUsuari, "Vert_Usuari.qxm", 260);
    // The template names become full paths, so PlantillaDir must have its default by now.
    ComposaCamiFitxer(p->PlantillaDir, p->PlantillaVerticUsuari, true);
    CopiaCadenaAcotada(p->PlantillaHoritzUsuari, "Hori_Usuari.qxm", 260);
    ComposaCamiFitxer(p->PlantillaDir, p->PlantillaHoritzUsuari, true);
    p->DigitsDecimals = 2;
    p->DigitsDecimalsLonLat = 4;
    p->DigitsDecimalsConsultEstad = 4;
    p->XCaixaCoord = 100;
    p->YCaixaCoord = 425;
    p->AmpleCaixaCoord = 550;
    p->MostrarCoordMapa = 1;
    p->MostrarCoordLonLat = 1;
    p->FormatLonLatGMS = 1;
    p->MostrarBarraZoom = 8;
    p->YBarraZoom = 128;
    p->MostrarBarraBotons = 1;
    p->RadiPnt = 1;
    p->PolTransparent = 1;
    p->RadiObjectesSenseAtribut = 1;
    p->GruixObjectesSenseAtribut = 1.0f;
    p->ColorObjectesSenseAtribut = COLOR_FLAG_PALETA;
    p->MantenirSeriesCartografiquesEnQXM = 1;
    p->MidaCaixaConLoc[0] = 50;
    p->MidaCaixaConLoc[1] = 77;
    p->MidaCaixaConLoc[2] = 597;
    p->MidaCaixaConLoc[3] = 681;
    p->ColorSeleccio = COLOR_PARAMETRE_CAP;
    p->InfoConsultaLocalitz = INFO_CONSULTA_NOM_FITXER | INFO_CONSULTA_TITOL | INFO_CONSULTA_POSICIO_XY |
                              INFO_CONSULTA_LONGITUD_ARCS | INFO_CONSULTA_PERI_AREA_POLIGS;
    p->InfoConsultaLocalitzBD = INFO_CONSULTA_BD_ALFANUMERICA;
    p->ComMostrarEnllacosTrencatsPerNODATA = 1;
    p->InformaRecarregaFitxersModif = 1;
    p->JocCaracTXTPerDefecte = JOC_CARAC_ANSI1252;
    p->JocCaracDBFPerDefecte = JOC_CARAC_OEM850;
    p->MarcaObjecteCopiat = 1;
    p->PosicioDimensioLlegenda[0] = 476;
    p->PosicioDimensioLlegenda[1] = 9;
    p->PosicioDimensioLlegenda[2] = 152;
    p->PosicioDimensioLlegenda[3] = 456;
    p->NPassosEntreCopiesEnDigit = 20;
    p->CopiesEnDigitalitzar = 1;
    p->MostrarBarraEinesDigit = 1;
    p->F3Continu = 1;
    // Red is in the low byte, as InterpretaColor packs it, so these three colours are red, yellow
    // and cyan.
    p->ColorVertexFinal_F3Continu = 0x0000FFu | COLOR_FLAG_PALETA;
    p->ColorVertexIntermedi_F3Continu = 0x00FFFFu | COLOR_FLAG_PALETA;
    p->ColorVertexNou_F3Continu = 0xFFFF00u | COLOR_FLAG_PALETA;
    p->Radi_F3Continu = 7;
    p->Gruix_F3Continu = 2;
    p->MinutsCicleTestDirector = 60;
    p->EscalaApagaObjectesSeleccionats = 1;
    p->TestIdGr = 1;
    p->CaixaModernaTriaImpressora = 1;
    p->ExageraRadi_i_Gruix = 2.0f;
    p->UsarTaulaUnica = 1;
    CopiaCadenaAcotada(p->RefSystem, "plane", sizeof p->RefSystem);
    CopiaCadenaAcotada(p->RefUnits, "pixels", sizeof p->RefUnits);
    CopiaCadenaAcotada(p->RefSystemScreen, "plane", sizeof p->RefSystemScreen);
    CopiaCadenaAcotada(p->RefUnitsScreen, "pixels", sizeof p->RefUnitsScreen);
    p->TransformacioGeometriaAlVol = 1;
    p->CentraSeleccio = 1;
    p->PercentPantallaSeleccio = 1.0;
    p->ModeZoom = 1;
    p->BarraEstatVisible = 1;
    p->MostrarBarresFinestraPintar = 1;
    p->PercentPantallaNOCentratGPS = 80;
    p->RadiSeguimentGPS = 20.0;
    p->TempsArrossegamentDinamicSegons = 0.2f;
    p->ActivaArrossegamentDinamicDurantDigitalitzacio = 1;
    p->X_mm_Pantalla = 260.0;
    p->Y_mm_Pantalla = 195.0;
    p->MaxVertexsPantalla = 1048576;
    p->MaxVertexsImpressora = 1048576;
    p->N_Objectes_PntNod_EvitaNoRespon = 50000;
    p->N_Objectes_ArcPol_EvitaNoRespon = 30000;
    p->N_PntNod_SenseAturarRedib_x_clic = 500;
    p->N_ArcPol_SenseAturarRedib_x_clic = 1000;
    p->DibuixaObjectesComplexos = 1;
    p->ImprimirRastersEnPaquetsPetits = 1;
    p->Reservat125[0] = 1200;
    p->Reservat125[1] = 1000000;
    p->Reservat125[2] = 768;
    p->Reservat125[3] = 768;
    p->Reservat125[4] = 512;
    p->MaxNVistesWMSSalvades = 350;
    p->WMS_Tessellat = 1;
    CopiaCadenaAcotada(p->InternetUserAgent, "Mozilla/5.0 (compatible; Windows NT 6.1; Win64; x64; rv:74.0)",
                       sizeof p->InternetUserAgent);
    // The three pointers share the module's arrays. Setting them does not reset the modes, so
    // those read earlier remain in force for a new record.
    p->ModesMemoriaRaster = ModesMemoriaFormatsRaster;
    p->ModesMemoriaVector = ModesMemoriaTipusVector;
    p->ModesMemoriaAltres = ModesMemoriaAltres;
    p->TempsEsperaRespostaECWP = 7;
    CopiaCadenaAcotada(p->LastBatName, "C:\\Talvera\\Tasca.BAT", 260);
    CopiaCadenaAcotada(p->LastPSName, "C:\\Talvera\\Tasca.PS1", 260);
    CopiaCadenaAcotada(p->AdrecaElectronicaSuport, "suport@talvera.cat", 260);
    CopiaCadenaAcotada(p->AdrecaElectronicaContacte, "info@talvera.cat", 260);
    CopiaCadenaAcotada(p->URLWebTalvera, kWebTalvera, 260);
    snprintf(p->URLWebZEP, 260, "%s/ZEP", kWebTalvera);
    snprintf(p->URLBaseDescarreguesRecursos, 260, "%s/qxupdate", kWebTalvera);
    snprintf(p->URLBaseWebAjuda, 260, "%s/ajuda", kWebTalvera);
    snprintf(p->URLBaseRecursosKestoPlus, 260, "%s/md/KestoPlus", kWebTalvera);
    snprintf(p->URLBaseOGCQX, 260, "%s/ogc", kWebTalvera);
    p->TempsEsperaRespostaXarxa = 5;
    p->MaxReintents_1_Xarxa = 10;
    p->MaxReintents_2_Xarxa = 10;
    p->CampsAmbMesuresEllipsoidals = 1;
    p->VersioEnCrearREL = 4;
    p->ObrirResultatKVTaTalvera = 1;
    p->ObligatorietatNegreta = 1;
    p->TipusObligatorietat = -1;
    // English and Spanish have their own codes; any other current language gives "cat".
    int idioma = TaulesStb.IdiomaActual;
    CopiaCadenaAcotada(p->IdiomaMostrar,
                       idioma == IDIOMA_ANGLES ? "eng" : idioma == IDIOMA_CASTELLA ? "spa" : "cat",
                       sizeof p->IdiomaMostrar);
    p->ColorFons = COLOR_PARAMETRE_CAP;
    p->ColorVores = COLOR_PARAMETRE_CAP;
    p->MidaSituacioHTML = 300;
    p->UsarProgramaRegistrat = 1;
    p->RefrescLlistaCapesSDO = 1;
    return 1;
}

// Accepts null and can be called twice, since the owned pointers are nulled and the counts set to
// zero. DirectoriMapes and the memory mode arrays are not freed because they belong to the module.
void AlliberaParametresAplicacio(PARAMETRES_APLICACIO *p)
{
    if (!p) return;
    char **texts[] = {&p->ImgDir, &p->SegonDirectoriMapes, &p->PalDir, &p->SimbolDir, &p->PatroDir, &p->PlantillaDir};
    for (char **t : texts) {
        free(*t);
        *t = nullptr;
    }
    free(p->CarpetesDades);
    free(p->BlocCarpetesDades);
    p->CarpetesDades = nullptr;
    p->BlocCarpetesDades = nullptr;
    p->NCarpetesDades = 0;
    AlliberaPeticionsWMS(p);
}

// Makes a copy with its own texts and lists. desti is overwritten without being freed, so it must
// own nothing before the call.
int CopiaParametresAplicacio(const PARAMETRES_APLICACIO *origen, PARAMETRES_APLICACIO *desti)
{
    PARAMETRES_APLICACIO c = *origen;
    // The plain assignment has also copied the owned pointers. They are cleared at once, so that
    // releasing c after a failure cannot free memory that belongs to origen.
    c.ImgDir = c.SegonDirectoriMapes = c.PalDir = c.SimbolDir = c.PatroDir = c.PlantillaDir = nullptr;
    c.CarpetesDades = nullptr;
    c.BlocCarpetesDades = nullptr;
    c.NCarpetesDades = 0;
    c.PeticionsCapaWMS = nullptr;
    c.NPeticionsCapaWMS = 0;
    bool ok = true;
    // A null source stays null in the copy. After the first failure the remaining calls do
    // nothing, so one test of ok at the end covers all six.
    auto copia260 = [&](const char *font, char **dest) {
        if (!font || !ok) return;
        *dest = (char *)malloc(kCami);
        if (!*dest) ok = false;
        else memcpy(*dest, font, kCami);
    };
    copia260(origen->ImgDir, &c.ImgDir);
    copia260(origen->SegonDirectoriMapes, &c.SegonDirectoriMapes);
    copia260(origen->PalDir, &c.PalDir);
    copia260(origen->SimbolDir, &c.SimbolDir);
    copia260(origen->PatroDir, &c.PatroDir);
    copia260(origen->PlantillaDir, &c.PlantillaDir);
    if (ok && origen->NCarpetesDades > 0 && origen->CarpetesDades) {
        uint32_t n = origen->NCarpetesDades;
        c.CarpetesDades = (char **)malloc(n * sizeof(char *));
        c.BlocCarpetesDades = (char *)calloc(n, kCami);
        if (!c.CarpetesDades || !c.BlocCarpetesDades) {
            ok = false;
        } else {
            for (uint32_t i = 0; i < n; i++) {
                // The entries must point into the copy's own block; pointers taken from origen
                // would dangle once that record is released.
                c.CarpetesDades[i] = c.BlocCarpetesDades + (size_t)i * kCami;
                CopiaCadenaAcotada(c.CarpetesDades[i], NoNulLecQXPar(origen->CarpetesDades[i]), kCami);
            }
            c.NCarpetesDades = n;
        }
    }
    if (ok && origen->NPeticionsCapaWMS > 0 && origen->PeticionsCapaWMS) {
        c.PeticionsCapaWMS = (char **)calloc(origen->NPeticionsCapaWMS, sizeof(char *));
        if (!c.PeticionsCapaWMS) ok = false;
        for (uint32_t i = 0; ok && i < origen->NPeticionsCapaWMS; i++) {
            // The count follows the texts one by one. If the third strdup fails, the count is 2
            // and the release frees exactly those two and the array.
            c.PeticionsCapaWMS[i] = strdup(NoNulLecQXPar(origen->PeticionsCapaWMS[i]));
            if (!c.PeticionsCapaWMS[i]) ok = false;
            else c.NPeticionsCapaWMS = i + 1;
        }
    }
    if (!ok) {
        if (c.PeticionsCapaWMS && c.NPeticionsCapaWMS == 0) {
            free(c.PeticionsCapaWMS);
            c.PeticionsCapaWMS = nullptr;
        }
        // On failure desti receives the plain values with null lists and texts, so releasing it
        // later does no harm.
        AlliberaParametresAplicacio(&c);
        *desti = c;
        MostraErrorMancaMemoria();
        return 1;
    }
    *desti = c;
    return 0;
}

// ---------------------------------------------------------------------------------------------------
// Reading.

int LlegeixParametresAplicacioAmbCataleg(const char *fitxer, PARAMETRES_APLICACIO *p, int part, int mantenir_color_fons,
                                         int32_t programa, const FUNCIONS_SISTEMES_PARAMETRES *cataleg)
{
    // Reads the main file and then the group and user files that apply. It returns 1 for success
    // and 0 for failure, the opposite of LlegeixPart.
    assert(cataleg);
    char principal[kCami];
    if (fitxer) {
        CopiaCadenaAcotada(principal, fitxer, sizeof principal);
    } else {
        // The standard file name is set up only if nobody has chosen one yet. The chosen name is
        // then copied to a local buffer for the rest of the read.
        if (!NomFitxerParametres) EstableixFitxerParametres(NOM_FITXER_PARAMETRES, DirectoriPrograma(), DirectoriTreball);
        if (!NomFitxerParametres) return 0;
        CopiaCadenaAcotada(principal, NomFitxerParametres, sizeof principal);
    }
    FitxersCorporatius fc;
    int r = fc.Llegeix(principal, 1);
    // This leaves before the record is touched, so a failed corporate lookup keeps the settings as
    // they were.
    if (r == CORPORATIU_ERROR) return 0;

    bool grup = r == CORPORATIU_GRUP_I_USUARI || r == CORPORATIU_NOMES_GRUP;
    bool usuari = r == CORPORATIU_GRUP_I_USUARI || r == CORPORATIU_NOMES_USUARI;
    // Every file read leaves the profile cache, so that a later read sees it as it is on disk.
    struct Oblida {
        const char *a, *b, *c;
        ~Oblida()
        {
            for (const char *f : {a, b, c})
                if (f && *f) EscriuCadenaINI(nullptr, nullptr, nullptr, f);
        }
    } oblida{principal, grup ? fc.grup : nullptr, usuari ? fc.usuari : nullptr};

    // The order gives the user's file the last word, then the group's, then the main one. The flag
    // is false just for the main file, which lets it set defaults for absent keys that the later
    // files must not set again.
    if (LlegeixPart(p, principal, part, mantenir_color_fons, programa, false, cataleg) != 0) return 0;
    if (grup && LlegeixPart(p, fc.grup, part, mantenir_color_fons, programa, true, cataleg) != 0) return 0;
    if (usuari && LlegeixPart(p, fc.usuari, part, mantenir_color_fons, programa, true, cataleg) != 0) return 0;
    return 1;
}

// Reads this one file, without looking for group or user files. The result is 0 when done and 1 on
// failure, unlike the function above.
int LlegeixParametresAplicacioDeFitxerAmbCataleg(PARAMETRES_APLICACIO *p, const char *fitxer, int mantenir_color_fons,
                                                 int32_t programa, const FUNCIONS_SISTEMES_PARAMETRES *cataleg)
{
    assert(cataleg);
    return LlegeixParametresDeFitxer(p, fitxer, mantenir_color_fons, programa, false, cataleg);
}

// Returns 0 in all cases because an absent key simply keeps the held name; the result exists so
// that LlegeixPart can treat it like the other parts.
int LlegeixDarrerFitxerBat(PARAMETRES_APLICACIO *p, const char *fitxer)
{
    LlegeixText(fitxer, kBatch, "LastBatName", p->LastBatName, sizeof p->LastBatName);
    return 0;
}

int LlegeixDarrerFitxerPS(PARAMETRES_APLICACIO *p, const char *fitxer)
{
    LlegeixText(fitxer, kBatch, "LastPSName", p->LastPSName, sizeof p->LastPSName);
    return 0;
}

// Adds to the folders already in the record and does not clear them, so the files of the group and
// the user extend the main list. Reading the same folder again adds nothing, because repeats are
// dropped.
int LlegeixCarpetesDades(PARAMETRES_APLICACIO *p, const char *fitxer)
{
    char valor[512];
    LlegeixCadenaINI(kTalvera, "CollecDir", "", valor, sizeof valor, fitxer);
    if (!EsCadenaBuida(valor)) {
        if (AmpliaCarpetesDades(p, 1) != 0) return 1;
        AfegeixCarpetaDades(p, fitxer, valor);
    }
    int n = CompteClausNumeradesINI(kTalvera, "CollecDir", fitxer, 0);
    if (n > 0) {
        // Room is made for all numbered keys at once, as if none were repeated. With CollecDir,
        // three numbered keys and one repeat among them, four slots are made, three are counted
        // and the pointer array is trimmed to three.
        if (AmpliaCarpetesDades(p, (uint32_t)n) != 0) return 1;
        for (int i = 1; i <= n; i++) {
            char clau[32];
            snprintf(clau, sizeof clau, "CollecDir%d", i);
            LlegeixCadenaINI(kTalvera, clau, "", valor, sizeof valor, fitxer);
            // A blank numbered key is not skipped: it resolves to a default folder, which is added
            // unless it is already listed. The unnumbered key, in contrast, is passed over when
            // blank.
            AfegeixCarpetaDades(p, fitxer, valor);
        }
    }
    AjustaCarpetesDades(p);
    return 0;
}

// Tries the value under the parameter file's folder, then under the program directory, then the
// default folder, then the root of drive C, and takes the first that exists. desti needs kCami
// bytes and is not written until a folder is chosen.
char *ResolDirectoriParametre(const char *fitxer, char *desti, const char *valor, uint16_t id_nom_defecte)
{
    char candidat[kCami];
    // A value too long for a path is no folder: it is not cut into another one.
    if (valor && !EsCadenaBuida(valor) && strlen(valor) < kCami) {
        if (fitxer) {
            std::string carpeta = DirectoriDeLecQXPar(fitxer);
            CopiaCadenaAcotada(candidat, valor, sizeof candidat);
            if (ComposaCamiFitxer(carpeta.c_str(), candidat, true) && ExisteixFitxer(candidat)) return CopiaCadenaAcotada(desti, candidat, kCami);
        }
        // The first attempt has already turned candidat into a path, so the value is copied afresh
        // before it is joined to the second folder.
        CopiaCadenaAcotada(candidat, valor, sizeof candidat);
        if (ComposaCamiFitxer(DirectoriPrograma(), candidat, true) && ExisteixFitxer(candidat)) return CopiaCadenaAcotada(desti, candidat, kCami);
    }
    CarpetaPerDefecte(candidat, id_nom_defecte);
    if (ExisteixFitxer(candidat)) return CopiaCadenaAcotada(desti, candidat, kCami);
    if (ExisteixFitxer("C:\\")) return CopiaCadenaAcotada(desti, "C:\\", kCami);
    // The last resort is returned without a test, so the caller always gets some folder.
    return CopiaCadenaAcotada(desti, DirectoriPrograma(), kCami);
}

// Compares one entry with those before it. The entry at index may lie just past the counted ones,
// which is how AfegeixCarpetaDades tests a slot before accepting it, so its text must already be
// filled in.
int EsCarpetaDadesRepetida(const PARAMETRES_APLICACIO *p, uint32_t index)
{
    if (!p || !p->CarpetesDades) return 0;
    for (uint32_t j = 0; j < index; j++)
        if (EsMateixFitxer(p->CarpetesDades[j], p->CarpetesDades[index], 0, nullptr) == 1) return 1;
    return 0;
}

// ---------------------------------------------------------------------------------------------------
// The corporate configuration.

int LlegeixConfiguracioCorporativa(const char *fitxer, char *fitxer_grup, char *fitxer_usuari, char *usuari,
                                   char *taula, char *queixa, char *info, char *registre, uint8_t mostra)
{
    // The outputs are emptied before the first exit, so a caller finds empty texts and not
    // leftovers wherever the function stops.
    for (char *t : {fitxer_grup, fitxer_usuari, usuari, taula, queixa, info, registre})
        if (t) t[0] = 0;
    if (!fitxer || !fitxer_grup || !fitxer_usuari || !usuari || !taula || !queixa || !info || !registre) return 0;
    if (!HiHaClauINI(kTalvera, "cfg_corporativa", fitxer)) return CORPORATIU_NO;

    std::string carpeta = DirectoriDeLecQXPar(fitxer);
    LlegeixCadenaINI(kTalvera, "cfg_corporativa", "", taula, kCami, fitxer);
    bool buida = EsCadenaBuida(taula);
    if (!buida) ComposaCamiFitxer(carpeta.c_str(), taula, true);
    // A table that is blank or cannot be read does not stop the program: the main file alone is
    // used.
    if (buida || ComprovaFitxerLlegible(taula, 0) != 0) {
        if (mostra) MostraMissatgeErrorId(3, taula);
        return CORPORATIU_NOMES_PRINCIPAL;
    }
    // These texts are read before the user is looked up because the case of an unlisted user needs
    // them.
    LlegeixCadenaINI(kTalvera, "msg_queixa_grup", "", queixa, kCami, fitxer);
    LlegeixCadenaINI(kTalvera, "info_grup", "", info, kCami, fitxer);
    LlegeixCadenaINI(kTalvera, "path_log", "", registre, kCami, fitxer);
    if (!EsCadenaBuida(registre)) ComposaCamiFitxer(carpeta.c_str(), registre, true);

    DWORD mida = MIDA_NOM_USUARI_CORPORATIU;
    if (!GetUserNameA(usuari, &mida)) {
        usuari[0] = 0;
        if (mostra) {
            // The error code is taken before other calls can change the thread's last error, as it
            // is needed if no system text can be had.
            DWORD error = GetLastError();
            char text[512];
            if (DonaTextDarrerErrorSistema(text, sizeof text) == 0) MostraMissatgeError(text);
            else MostraMissatgeErrorId(525, (int)error);
        }
        return CORPORATIU_ERROR;
    }

    char *grup = nullptr;
    int r = (GanxoCercaGrupUsuari ? GanxoCercaGrupUsuari : CercaGrupUsuariCorporatiu)(usuari, taula, &grup);
    // Only result 1 hands over a group text. Any text that comes with another result is freed
    // here, so the branches below need not think about it.
    if (r != 1) {
        free(grup);
        grup = nullptr;
    }
    // An unlisted user still gets the main settings. The complaint and the log line appear only
    // with mostra set, so silent lookups leave no trace in the log.
    if (r == 2) {
        if (mostra) {
            if (!EsCadenaBuida(queixa)) MostraMissatgeError(queixa);
            if (!EsCadenaBuida(registre)) {
                char ordinador[MAX_COMPUTERNAME_LENGTH + 1] = "";
                DWORD n = sizeof ordinador;
                if (!GetComputerNameA(ordinador, &n)) ordinador[0] = 0;
                const char *domini = getenv("USERDOMAIN");
                SYSTEMTIME ara;
                GetLocalTime(&ara);
                // The log line holds the user, domain, computer, date and time separated by
                // semicolons. The numbers are padded with zeros, so five past nine is written
                // 09:05, and an unknown domain or computer leaves its place empty.
                std::string linia = FormataText("%s;%s;%s;%04d-%02d-%02d;%02d:%02d", usuari, domini ? domini : "",
                                            ordinador, ara.wYear, ara.wMonth, ara.wDay, ara.wHour, ara.wMinute);
                AfegeixTextAFitxer(registre, linia.c_str(), 1);
            }
        }
        return CORPORATIU_NOMES_PRINCIPAL;
    }
    if (r != 1 && r != 3) return CORPORATIU_ERROR;

    // The group and user files are sought beside the table, not beside the parameter file. For a
    // group VENDES and a parameter file X.par the name is VENDES_X.par.
    std::string carpeta_taula = DirectoriDeLecQXPar(taula);
    std::string nom_par = NoNulLecQXPar(DonaNomFitxer(fitxer));
    // A user listed without a group, or with a group that is no plain name, has no group file.
    bool falta_grup = true;
    if (r == 1) {
        if (EsNomSimple(grup)) {
            CopiaCadenaAcotada(fitxer_grup, (std::string(grup) + "_" + nom_par).c_str(), kCami);
            ComposaCamiFitxer(carpeta_taula.c_str(), fitxer_grup, true);
            // The group counts only when its file can be read; otherwise its settings are passed
            // over without an error.
            falta_grup = ComprovaFitxerLlegible(fitxer_grup, 0) != 0;
        }
        free(grup);
    }
    CopiaCadenaAcotada(fitxer_usuari, (std::string(usuari) + "_" + nom_par).c_str(), kCami);
    ComposaCamiFitxer(carpeta_taula.c_str(), fitxer_usuari, true);
    // The path is left in fitxer_usuari even when there is no such file yet.
    // EscriuCadenaINICorporativa uses it to decide where a setting is written.
    bool te_usuari = EsNomSimple(usuari) && ComprovaFitxerLlegible(fitxer_usuari, 0) == 0;
    if (te_usuari) return falta_grup ? CORPORATIU_NOMES_USUARI : CORPORATIU_GRUP_I_USUARI;
    return falta_grup ? CORPORATIU_NOMES_PRINCIPAL : CORPORATIU_NOMES_GRUP;
}

// Must be called before the first lookup that goes through CercaGrupUsuariCorporatiu. Until then
// such a lookup ends with 5.
void EstableixCercaUsuariTaulaDBF(FUNCIO_CERCA_GRUP_USUARI cerca) { g_cerca_usuari_taula = cerca; }


// Result 5 becomes CORPORATIU_ERROR in LlegeixConfiguracioCorporativa, so a parameter file that
// names a readable corporate table cannot be read without a search function.
int CercaGrupUsuariCorporatiu(const char *usuari, const char *taula, char **grup)
{
    if (grup) *grup = nullptr;
    // A program that never linked the tables cannot search a corporate table.
    if (!g_cerca_usuari_taula) return MostraMissatgeErrorId(9316, NoNulLecQXPar(taula)), 5;
    return g_cerca_usuari_taula(usuari, taula, grup);
}

// The last file that has the key wins: main, then group, then user. The corporate configuration is
// worked out again on each call, which includes a search for the user.
DWORD LlegeixCadenaINICorporativa(const char *seccio, const char *clau, const char *per_defecte, char *buffer,
                                  DWORD mida, const char *fitxer, uint8_t mostra)
{
    DWORD n = LlegeixCadenaINI(seccio, clau, per_defecte, buffer, mida, fitxer);
    FitxersCorporatius fc;
    int r = fc.Llegeix(fitxer, mostra);
    // The presence test is essential: reading an absent key would put per_defecte in the buffer
    // over the value found in the main file.
    if ((r == CORPORATIU_GRUP_I_USUARI || r == CORPORATIU_NOMES_GRUP) && HiHaClauINI(seccio, clau, fc.grup))
        n = LlegeixCadenaINI(seccio, clau, per_defecte, buffer, mida, fc.grup);
    if ((r == CORPORATIU_GRUP_I_USUARI || r == CORPORATIU_NOMES_USUARI) && HiHaClauINI(seccio, clau, fc.usuari))
        n = LlegeixCadenaINI(seccio, clau, per_defecte, buffer, mida, fc.usuari);
    return n;
}

// Works like the text version, but the value found so far is passed on as the default of the next
// file. A lookup that fails leaves the value of the main file.
int32_t LlegeixEnterRangINICorporativa(const char *fitxer, const char *seccio, const char *clau, int32_t minim,
                                       int32_t maxim, int32_t per_defecte, uint8_t mostra)
{
    int32_t v = LlegeixEnterRangINI(fitxer, seccio, clau, minim, maxim, per_defecte);
    FitxersCorporatius fc;
    int r = fc.Llegeix(fitxer, mostra);
    if ((r == CORPORATIU_GRUP_I_USUARI || r == CORPORATIU_NOMES_GRUP) && HiHaClauINI(seccio, clau, fc.grup))
        v = LlegeixEnterRangINI(fc.grup, seccio, clau, minim, maxim, v);
    if ((r == CORPORATIU_GRUP_I_USUARI || r == CORPORATIU_NOMES_USUARI) && HiHaClauINI(seccio, clau, fc.usuari))
        v = LlegeixEnterRangINI(fc.usuari, seccio, clau, minim, maxim, v);
    return v;
}

// The same layering for real numbers: a main value of 0.5 with 0.8 in the user's file gives 0.8,
// and without that key it stays 0.5.
double LlegeixDoubleRangINICorporativa(const char *fitxer, const char *seccio, const char *clau, double minim,
                                       double maxim, double per_defecte, uint8_t mostra)
{
    double v = LlegeixDoubleRangINI(fitxer, seccio, clau, minim, maxim, per_defecte, 15);
    FitxersCorporatius fc;
    int r = fc.Llegeix(fitxer, mostra);
    if ((r == CORPORATIU_GRUP_I_USUARI || r == CORPORATIU_NOMES_GRUP) && HiHaClauINI(seccio, clau, fc.grup))
        v = LlegeixDoubleRangINI(fc.grup, seccio, clau, minim, maxim, v, 15);
    if ((r == CORPORATIU_GRUP_I_USUARI || r == CORPORATIU_NOMES_USUARI) && HiHaClauINI(seccio, clau, fc.usuari))
        v = LlegeixDoubleRangINI(fc.usuari, seccio, clau, minim, maxim, v, 15);
    return v;
}

// A setting is written to one file, the user's own when its path is known and otherwise the main
// one.
int EscriuCadenaINICorporativa(const char *seccio, const char *clau, const char *valor, const char *fitxer,
                               uint8_t mostra)
{
    FitxersCorporatius fc;
    int r = fc.Llegeix(fitxer, mostra);
    // The group has a file but the user has none, so the write is refused and the complaint text
    // is shown. This message does not depend on mostra.
    if (r == CORPORATIU_NOMES_GRUP) {
        if (!EsCadenaBuida(fc.queixa)) MostraMissatgeError(fc.queixa);
        return 0;
    }
    // A failed configuration writes nothing; without a user's file only the main file counts.
    if (r == CORPORATIU_ERROR) return 0;
    if (r == CORPORATIU_NO || EsCadenaBuida(fc.usuari)) return EscriuCadenaINI(seccio, clau, valor, fitxer);
    return EscriuCadenaINI(seccio, clau, valor, fc.usuari);
}

// ---------------------------------------------------------------------------------------------------
// The RERIZ list.

int IniciaLlistaRERIZ(uint32_t capacitat)
{
    // Any earlier list is released first. A capacity of 0 ends with a valid empty list without a
    // block, and AfegeixCarpetaRERIZ allocates when it first needs to.
    AlliberaLlistaRERIZ();
    if (capacitat == 0) return 0;
    // GlobalLock of a null handle gives null, so one test covers a failure of either call.
    char *bloc = (char *)GlobalLock(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, (SIZE_T)capacitat * MIDA_ENTRADA_RERIZ));
    if (!bloc) {
        MostraErrorMancaMemoria();
        return 1;
    }
    g_reriz = bloc;
    g_capacitat_reriz = capacitat;
    return 0;
}

// Notes the folder that holds segon when it is a RERIZ one and segon is not the same file as
// primer. The result 0 covers both a folder added and one passed over; 1 is for lack of memory.
int AfegeixCarpetaRERIZ(const char *primer, const char *segon)
{
    if (!segon || EsMateixFitxer(primer, segon, 0, nullptr) == 1) return 0;
    std::string cua;
    // A longer tail is refused: cut, it would name another folder, which would then be removed.
    if (!CuaRERIZ(segon, &cua) || cua.size() >= MIDA_ENTRADA_RERIZ) return 0;
    if (g_n_reriz >= g_capacitat_reriz) {
        uint32_t capacitat = g_capacitat_reriz + 5;
        SIZE_T mida = (SIZE_T)capacitat * MIDA_ENTRADA_RERIZ;
        // A list that started with capacity 0 has no block to enlarge, so it gets a first one. The
        // block may move, so addresses of entries must not be kept across calls.
        char *bloc = g_reriz ? (char *)ReassignaMemoriaGlobal(g_reriz, mida, GMEM_MOVEABLE | GMEM_ZEROINIT)
                             : (char *)GlobalLock(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, mida));
        if (!bloc) {
            MostraErrorMancaMemoria();
            return 1;
        }
        // Clears just the five added entries, starting after the old capacity; the earlier ones
        // keep their tails.
        memset(bloc + (size_t)g_capacitat_reriz * MIDA_ENTRADA_RERIZ, 0, (size_t)5 * MIDA_ENTRADA_RERIZ);
        g_reriz = bloc;
        g_capacitat_reriz = capacitat;
    }
    CopiaCadenaAcotada(g_reriz + (size_t)g_n_reriz * MIDA_ENTRADA_RERIZ, cua.c_str(), MIDA_ENTRADA_RERIZ);
    g_n_reriz++;
    return 0;
}

// Builds a command-line argument with the tails separated by commas. It returns 0 when everything
// fitted or the list is empty, and 1 when the buffer is unusable or an entry was left out.
int DonaParametreEsborraRERIZ(char *sortida, size_t mida)
{
    if (!sortida || mida == 0) return 1;
    sortida[0] = 0;
    if (g_n_reriz == 0) return 0;
    std::string text = "/ESBORRA_$RERIZ_=";
    if (text.size() >= mida) return 1;
    int tallat = 0;
    uint32_t posats = 0;
    for (uint32_t i = 0; i < g_n_reriz; i++) {
        // The comma depends on the entries already placed and not on i, so leaving out the first
        // entry does not produce a leading comma.
        std::string entrada = (posats ? "," : "") + std::string(g_reriz + (size_t)i * MIDA_ENTRADA_RERIZ);
        // The comparison keeps one byte for the final null. An entry that does not fit is left out
        // whole and later, shorter ones are still tried: with 23 bytes, a prefix of 17 and the
        // tails ab, cdefg and xy, the result ends in "=ab,xy" and 1 is returned.
        if (text.size() + entrada.size() >= mida) {
            tallat = 1;
            continue;
        }
        text += entrada;
        posats++;
    }
    memcpy(sortida, text.c_str(), text.size() + 1);
    return tallat;
}

int EsborraCarpetaRERIZ(const char *cua)
{
    // The tail may come from another program's command line: only a plain name stays inside the
    // temporary folder.
    if (!cua || !EsNomSimple((std::string("RERIZ_") + cua).c_str())) return -1;
    char cami[kCami], temporal[kCami];
    DonaDirectoriTemporal(temporal);
    // The prefix is added here again because the list and the argument carry only the tails.
    // Removal is thereby limited to names that begin with RERIZ_.
    CopiaCadenaAcotada(cami, (std::string("RERIZ_") + cua).c_str(), sizeof cami);
    if (!ComposaCamiFitxer(temporal, cami, true)) return -1;
    return EsborraFitxerOArbre(cami) == 0 ? 0 : -1;
}

// A folder that cannot be removed does not stop the others, and its result is ignored. The list
// itself stays until AlliberaLlistaRERIZ.
void EsborraCarpetesRERIZ(void)
{
    for (uint32_t i = 0; i < g_n_reriz; i++) EsborraCarpetaRERIZ(g_reriz + (size_t)i * MIDA_ENTRADA_RERIZ);
}

void AlliberaLlistaRERIZ(void)
{
    AlliberaMemoriaGlobal(g_reriz);
    g_reriz = nullptr;
    // The capacity must go to zero together with the pointer. Otherwise AfegeixCarpetaRERIZ would
    // think there was room and write through null.
    g_capacitat_reriz = 0;
    g_n_reriz = 0;
}

// Judges only the name of the folder that holds the path; the tail is not needed and is discarded.
// A null path gives 0.
int EsFitxerRERIZ(const char *cami)
{
    std::string cua;
    return cami && CuaRERIZ(cami, &cua) ? 1 : 0;
}

// Keeps one private copy at a time and returns it. The caller must not free the result, and must
// not pass back the pointer of an earlier call, because that text is freed before the new one is
// copied. Null just drops the copy held.
char *GuardaCopiaText(const char *text)
{
    free(g_copia_text);
    g_copia_text = nullptr;
    if (!text) return nullptr;
    g_copia_text = strdup(text);
    if (!g_copia_text) MostraErrorMancaMemoria();
    return g_copia_text;
}
