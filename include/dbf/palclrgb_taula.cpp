// Symbolisation tables: palettes kept as DBF tables of fixed field names, one entry a record. "CLAUSIMBOL"
// holds the key (a cell value, or a text), "R_COLOR", "G_COLOR" and "B_COLOR" the components 0 to 255 (-1
// for a colour left undefined) and "DESCRIPCIO" the legend text. The NODATA entry has a blank numeric key or
// the character key "%NODATA%".
#include "dbf/palclrgb_intern.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dbf/CapcaDBF.h"
#include "dbf/f_dbf_cella.h"
#include "dbf/lect_dbf.h"
#include "general/cadenes.h"
#include "general/codipag.h"
#include "general/datfitx.h"
#include "general/fitxer.h"
#include "general/missatge.h"

namespace {

// Turns a DBF table into a palette and back, and tests whether a table can serve as one. Reading
// finds the fields by name, works out where each cell starts in the rows that
// RecorreValorsCampsBDXP hands over, and fills one entry a row in its callback. Writing measures
// all the entries first, because the field widths must be set before the table is created. It then
// appends the records, the end mark and last the record count to a temporary table, which replaces
// the old one. Reader and writer each release their BDXP through a local struct whose destructor
// runs at every later return.
const char kClau[] = "CLAUSIMBOL";
const char *const kComponents[3] = {"R_COLOR", "G_COLOR", "B_COLOR"};
const char kDescripcio[] = "DESCRIPCIO";
const char kNoData[] = "%NODATA%";
constexpr size_t kLimitMissatgeCamps = 512;

// Field positions in the table, with -1 for a field that is absent.
struct CampsPaleta {
    int32_t clau = -1, color[3] = {-1, -1, -1}, descripcio = -1;
};

// Returns the first field of that name, or -1. With exacte the case of the letters must match too.
int32_t CercaCamp(const BDXP *bd, const char *nom, bool exacte)
{
    for (uint32_t i = 0; i < bd->ncamps; i++)
        if (exacte ? strcmp(bd->Camp[i].NomCamp, nom) == 0 : _stricmp(bd->Camp[i].NomCamp, nom) == 0) return int32_t(i);
    return -1;
}

// The missing-field message: 128 with the path, then 470 and 471.
std::string TextCampsAbsents(const char *path, const char *separador)
{
    return FormataMissatge(128, path) + separador + FormataMissatge(470, FormataMissatge(1072).c_str()) +
           FormataMissatge(471);
}

// The key compared with "%NODATA%" without the blanks that right-aligning a wider key puts before it, so
// that a table this module writes keeps its NODATA entry when read back.
bool EsClauNoData(const char *text)
{
    while (*text == ' ') text++;
    size_t n = strlen(text);
    while (n > 0 && text[n - 1] == ' ') n--;
    // The length is compared first, so memcmp reads only bytes that belong to the text. The mark
    // must match in case: "  %NODATA% " passes, "%nodata%" does not.
    return n == sizeof kNoData - 1 && memcmp(text, kNoData, n) == 0;
}

// A whole number as the table stores it: leading blanks, a sign and digits; anything else reads as 0.
long LlegeixEnter(const char *text) { return strtol(text, nullptr, 10); }

} // namespace

int LlegeixPaletaTaula(const char *path, PALETA *paleta, int flags, int mostra)
{
    if (ComprovaFitxerLlegible(path, 1)) return 1;
    BDXP *bd = LlegeixBDXPAmbREL(path);
    if (!bd) return 1;
    // Closes and frees the table at every return from here on, the failures included.
    struct Tanca {
        BDXP *bd;
        ~Tanca() { TancaIAlliberaBDXP(bd); }
    } tanca{bd};
    if (bd->nRegistres == 0) {
        if (mostra) MostraMissatgeErrorId(9076);
        return 1;
    }
    CampsPaleta camps;
    camps.clau = CercaCamp(bd, kClau, true);
    for (int k = 0; k < 3; k++) camps.color[k] = CercaCamp(bd, kComponents[k], false);
    camps.descripcio = CercaCamp(bd, kDescripcio, false);
    // The description field is required only when the caller asked for descriptions, so a table
    // without it still serves as a plain palette.
    if (camps.clau < 0 || camps.color[0] < 0 || camps.color[1] < 0 || camps.color[2] < 0 ||
        ((flags & PALETA_DESCRIPCIONS) && camps.descripcio < 0)) {
        if (mostra) MostraMissatgeError(TextCampsAbsents(path, " ").c_str());
        return 1;
    }
    const bool descripcions = (flags & PALETA_DESCRIPCIONS) != 0;
    // The record count sizes the arrays. The count then restarts at 0 and follows the entries
    // filled, which is what AlliberaPaleta needs to free the right texts after a failure.
    paleta->n_colors = bd->nRegistres;
    if (ReservaPaleta(paleta, flags)) return 1;
    paleta->n_colors = 0;

    // This order fixes the cells of a row: key, red, green, blue, description. The last element is
    // a filler when only four fields are requested.
    uint32_t llista[5] = {uint32_t(camps.clau), uint32_t(camps.color[0]), uint32_t(camps.color[1]),
                          uint32_t(camps.color[2]), descripcions ? uint32_t(camps.descripcio) : 0};
    const int32_t n_camps = descripcions ? 5 : 4;
    // Where each cell starts in a row of cells each followed by its terminator.
    uint32_t inici[5] = {};
    // With widths 10, 3, 3, 3 the cells start at 0, 11, 15, 19 and 23, each one byte further on
    // for the terminator before it.
    for (int32_t k = 1; k < n_camps; k++) inici[k] = inici[k - 1] + bd->Camp[llista[k - 1]].BytesPerCamp + 1;
    const bool clau_numerica = bd->Camp[camps.clau].tipus != 'C';
    const bool setze = (flags & PALETA_COLORS_16BITS) != 0;
    // Tells a failed allocation inside the callback from a failure of the reading itself, since
    // both end the walk.
    bool memoria = true;
    int be = RecorreValorsCampsBDXP(bd, n_camps, llista, VALORS_CAMPS_SEPARATS, [&](char *const *files, uint32_t, uint32_t m) {
        for (uint32_t q = 0; q < m; q++) {
            const char *fila = files[q];
            const char *clau = fila + inici[0];
            const uint32_t i = paleta->n_colors;
            // The type of the key field decides what marks NODATA: a blank cell in a numeric
            // field, the text mark in a character field.
            if (clau_numerica ? EsCadenaBuida(clau) : EsClauNoData(clau)) paleta->estat[i] = ESTAT_PALETA_NODATA;
            if (flags & PALETA_VALORS) {
                double v = 0;
                // A key that does not read as a number, such as a text, gets the value 0.
                if (!LlegeixNombreCellaDBF(clau, strlen(clau), &v)) v = 0;
                paleta->valors[i] = v;
            }
            if (flags & PALETA_TEXTS) {
                if (!(paleta->texts[i] = static_cast<char *>(malloc(strlen(clau) + 1)))) return memoria = false;
                strcpy(paleta->texts[i], clau);
            }
            for (int k = 0; k < 3; k++) {
                long c = LlegeixEnter(fila + inici[k + 1]);
                // The -1 must be recognised before the clamp, which would turn it into an ordinary
                // 0.
                if (c == -1) {
                    paleta->estat[i] = ESTAT_PALETA_SENSE_COLOR;
                    c = 0;
                }
                // Components beyond a byte are taken as the nearest byte, not wrapped round.
                c = std::clamp(c, 0L, 255L);
                // Multiplying by 257 spreads a byte over the full 16 bits (255 gives 65535), and
                // EscriuPaletaTaula divides by the same number.
                if (setze)
                    (k == 0 ? paleta->r16 : k == 1 ? paleta->g16 : paleta->b16)[i] = uint16_t(c * 257);
                else
                    (k == 0 ? paleta->r : k == 1 ? paleta->g : paleta->b)[i] = uint8_t(c);
            }
            if (descripcions) {
                const char *d = fila + inici[4];
                if (!(paleta->descripcions[i] = static_cast<char *>(malloc(strlen(d) + 1)))) return memoria = false;
                strcpy(paleta->descripcions[i], d);
            }
            paleta->n_colors++;
        }
        return true;
    });
    if (!memoria) {
        // The entry being read owns what it got so far: counted, so that the release frees it.
        paleta->n_colors++;
        if (mostra) MostraMissatgeErrorId(264);
        return 1;
    }
    // The walk reports success as 1, the opposite of this function's own convention.
    return be == 1 ? 0 : 1;
}

int EscriuPaletaTaula(const char *path, const PALETA *p, int flags)
{
    const bool setze = (flags & PALETA_COLORS_16BITS) != 0;
    // The key comes from the texts if there are any, otherwise from the values, otherwise from the
    // entry's index. A flag whose array is null counts as not given.
    const bool amb_texts = (flags & PALETA_TEXTS) && p->texts;
    const bool amb_valors = !amb_texts && (flags & PALETA_VALORS) && p->valors;
    const bool amb_descripcions = (flags & PALETA_DESCRIPCIONS) && p->descripcions;
    // This is the count when there is no such entry, so the tests i == nodata below then never
    // hold.
    const uint32_t nodata = DonaIndexNoDataPaleta(p);
    // An entry may lack its text or description; a null one is written as an empty cell.
    auto text = [](char *const *t, uint32_t i) { return t[i] ? t[i] : ""; };

    BDXP *bd = CreaBDXP(amb_descripcions ? 5 : 4);
    if (!bd) {
        MostraMissatgeErrorId(51, path);
        return 1;
    }
    // Frees the descriptor at every return from here on. The open file is closed separately,
    // before the rename.
    struct Allibera {
        BDXP *bd;
        ~Allibera() { AlliberaBDXP(bd); }
    } allibera{bd};

    if (amb_texts) {
        // The width is that of the longest text, and at least 1. The mark needs 8 places, so texts
        // of up to 3 characters still give a field of 8 when there is a NODATA entry.
        size_t ample = 1;
        for (uint32_t i = 0; i < p->n_colors; i++) ample = std::max(ample, strlen(text(p->texts, i)));
        // The NODATA entry takes its mark whatever its own text.
        if (nodata < p->n_colors) ample = std::max(ample, sizeof kNoData - 1);
        OmpleCampBDXP(&bd->Camp[0], kClau, nullptr, 'C', uint32_t(ample), 0, CAMP_VISIBLE);
    } else if (amb_valors) {
        // Both limits start at 0, so the range always includes it. The NODATA entry is left out
        // because its key is written blank and its value must not widen the field.
        double minim = 0, maxim = 0;
        for (uint32_t i = 0; i < p->n_colors; i++) {
            if (i == nodata) continue;
            minim = std::min(minim, p->valors[i]);
            maxim = std::max(maxim, p->valors[i]);
        }
        uint8_t decimals = 0;
        uint32_t ample = CalculaAmpladaCampNumeric(minim, maxim, &decimals);
        OmpleCampBDXP(&bd->Camp[0], kClau, nullptr, 'N', ample, decimals, CAMP_VISIBLE);
    } else
        OmpleCampBDXP(&bd->Camp[0], kClau, nullptr, 'N', uint32_t(NombreXifresEnter(p->n_colors)), 0, CAMP_VISIBLE);

    // Gives the component as a byte whatever the palette's width: 65535 / 257 = 255.
    auto component = [&](int k, uint32_t i) -> unsigned {
        if (setze) return ((k == 0 ? p->r16 : k == 1 ? p->g16 : p->b16)[i] / 257u) & 0xFFu;
        return (k == 0 ? p->r : k == 1 ? p->g : p->b)[i];
    };
    // All the entries are examined before the colour fields are defined, because the three share
    // one width and it must hold the largest component.
    unsigned maxim_component = 0;
    bool sense_color = false;
    for (uint32_t i = 0; i < p->n_colors; i++) {
        for (int k = 0; k < 3; k++) maxim_component = std::max(maxim_component, component(k, i));
        if (p->estat[i] == ESTAT_PALETA_SENSE_COLOR) sense_color = true;
    }
    // An undefined colour is written as -1, which needs two places even when every component has one digit.
    uint32_t ample_color = uint32_t(NombreXifresEnter(maxim_component));
    if (sense_color) ample_color = std::max(ample_color, 2u);
    for (int k = 0; k < 3; k++) OmpleCampBDXP(&bd->Camp[k + 1], kComponents[k], nullptr, 'N', ample_color, 0, CAMP_VISIBLE);
    if (amb_descripcions) {
        size_t ample = 1;
        for (uint32_t i = 0; i < p->n_colors; i++) ample = std::max(ample, strlen(text(p->descripcions, i)));
        OmpleCampBDXP(&bd->Camp[4], kDescripcio, nullptr, 'C', uint32_t(ample), 0, CAMP_VISIBLE);
    }

    // Written beside the old file and renamed over it, so that a failed write leaves the old table whole.
    char temporal[MAX_PATH + 32];
    FILE *f = ObreFitxerAlCostat(path, temporal, sizeof temporal);
    if (!f) {
        MostraMissatgeErrorId(51, path);
        return 1;
    }
    // The stream was needed only to obtain a temporary file beside the target. It is closed
    // because CreaDBFDeBDXP creates the table at that path by name.
    fclose(f);
    bool be = CreaDBFDeBDXP(bd, temporal, 0) == 1;
    if (!be) {
        EsborraFitxer(temporal);
        MostraMissatgeErrorId(51, path);
        return 1;
    }
    // The mode must be set before ObreFitxerBDXP. "r+b" opens the existing file for update without
    // emptying it, so the header just written survives.
    strcpy(bd->ModeLectura, "r+b");
    bd->ModeAcces = MODE_ACCES_FLUX; // a stream, so that a failed write is seen at the write
    // The records are written one after another from here, so the position is set only once.
    be = ObreFitxerBDXP(bd, -1) == 0 && PosicionaFitxerBDXP(bd, bd->OffsetPrimerRegistre) == 0;
    const int codi = DonaJocCaracDeLanguageDriverDBF(bd->CharSet, JocCaracTaulesSenseMarca);
    auto caracter = [&](const char *t) { return TextADBF(t, codi); };
    // One buffer serves all the records, each field being overwritten in turn. The extra byte is
    // never written to the file.
    std::vector<char> registre(bd->BytesPerRegistre + 1, ' ');
    for (uint32_t i = 0; be && i < p->n_colors; i++) {
        // The first byte of a DBF record is its deletion mark; a blank means the record is live.
        registre[0] = ' ';
        const CAMP_BDXP &clau = bd->Camp[0];
        if (i == nodata)
            PosaTextDretaRegistre(registre, clau, clau.tipus == 'C' ? kNoData : "");
        else if (amb_texts)
            PosaTextDretaRegistre(registre, clau, caracter(text(p->texts, i)));
        else if (amb_valors)
            PosaTextDretaRegistre(registre, clau, FormataText("%*.*f", int(clau.BytesPerCamp), int(clau.decimals), p->valors[i]));
        else
            PosaTextDretaRegistre(registre, clau, std::to_string(i));
        for (int k = 0; k < 3; k++)
            PosaTextDretaRegistre(registre, bd->Camp[k + 1],
                      p->estat[i] == ESTAT_PALETA_SENSE_COLOR ? std::string("-1") : std::to_string(component(k, i)));
        if (amb_descripcions) PosaTextDretaRegistre(registre, bd->Camp[4], caracter(text(p->descripcions, i)));
        // A short write stops the loop and leads to the removal of the temporary table.
        be = EscriuFitxerBDXP(bd, registre.data(), bd->BytesPerRegistre) == bd->BytesPerRegistre;
    }
    if (be) {
        // The byte that ends the data of a DBF file, placed straight after the last record.
        const char fi = 0x1A;
        be = EscriuFitxerBDXP(bd, &fi, 1) == 1 && (!bd->pfBD || fflush(bd->pfBD) == 0);
    }
    // The record count goes in last, once every record and the end mark have been written. The
    // flush brings out errors still held in the buffer.
    if (be) {
        bd->nRegistres = p->n_colors;
        be = DesaNRegistresBDXP(bd) == 1 && (!bd->pfBD || fflush(bd->pfBD) == 0);
    }
    // Closed before the rename, since Windows does not normally let an open file be replaced.
    TancaFitxerBDXP(bd, -1);
    // The old table is replaced only if every step succeeded. Otherwise, or when the replacement
    // fails, the temporary file is deleted.
    if (!be || SubstitueixFitxer(path, temporal) != 0) {
        EsborraFitxer(temporal);
        MostraMissatgeErrorId(40, path);
        return 1;
    }
    return 0;
}

// Answers 1 for yes and 0 for no, the reverse of the reader and the writer, where 0 means done.
int ComprovaTaulaPaleta(const char *path, int mostra)
{
    if (!path || EsCadenaBuida(path)) {
        if (mostra) MostraMissatgeErrorId(34);
        return 0;
    }
    const char *punt = strrchr(path, '.');
    const char *barra = std::max(strrchr(path, '\\'), strrchr(path, '/'));
    if (!punt || (barra && punt < barra) || _stricmp(punt + 1, "dbf") != 0) {
        if (mostra) MostraMissatgeErrorId(11);
        return 0;
    }
    if (ComprovaFitxerLlegible(path, mostra)) return 0;
    BDXP *bd = LlegeixCapcaleraBDXP(path, 0);
    if (!bd) return 0;
    // What the tests need is taken out of the descriptor first, so that it can be released once,
    // ahead of the several returns.
    const bool registres = bd->nRegistres > 0;
    bool camps = CercaCamp(bd, kClau, false) >= 0;
    for (int k = 0; k < 3; k++) camps = camps && CercaCamp(bd, kComponents[k], false) >= 0;
    TancaIAlliberaBDXP(bd);
    // An empty table is reported before missing fields, so only one message appears when both
    // apply.
    if (!registres) {
        if (mostra) MostraMissatgeErrorId(9076);
        return 0;
    }
    if (!camps) {
        if (mostra) {
            std::string text = TextCampsAbsents(path, "\n");
            // The text includes the path, so its length is not known beforehand; it is cut to at
            // most 512 bytes.
            if (text.size() > kLimitMissatgeCamps) text.resize(kLimitMissatgeCamps);
            MostraMissatgeError(text.c_str());
        }
        return 0;
    }
    return 1;
}
