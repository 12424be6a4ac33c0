// The editor of one descriptive text that is kept either as plain text or as a small subset of HTML: its
// stored and editing forms, the editor dialog with its tag buttons and formatted preview, and the font
// dialog that builds a font tag.
#pragma once

#include <cstdint>

#include <windows.h>

// Templates.
#define DLG_TEXT_PLA_O_HTM "DLG_TEXT_PLA_O_HTM"
#define DLG_TIPUS_COLOR_FONT "DLG_TIPUS_COLOR_FONT"

// Option bits of a text, kept by the caller beside it.
#define TEXT_PERMET_HTML 0x01   // HTML is allowed
#define TEXT_PERMET_PLA 0x02    // plain text is allowed
#define TEXT_HTML_PRE 0x04      // HTML is stored between "<pre>" and "</pre>"
#define TEXT_FINAL_LINIA 0x08   // the stored text ends with "\r\n"; small preview font, sizes in half steps
#define TEXT_HTML_ETIQUETA 0x10 // HTML is stored inside "<html>" and "</html>"
#define TEXT_ES_HTML 0x80       // set by the editor: the text is HTML

// Controls of the editor that other dialogs and tests name.
#define ID_EDITOR_TEXT_PRE 110
#define ID_EDITOR_TEXT 114
#define ID_EDITOR_VISTA_PREVIA 115

struct PARAMETRES_TEXT_PLA_O_HTM {
    char **text;        // the caller's heap text, replaced on OK
    uint32_t opcions;   // option bits; OK updates TEXT_ES_HTML
    const char *titol;  // caption (null: the program's title)
    COLORREF *colors_personalitzats; // 16 custom colours of the colour dialog (null: the module's own)
};

struct TIPUS_COLOR_FONT {
    char font[255];        // face name
    double mida;           // HTML font size 1 to 7; -1 when none was chosen
    int32_t mitges_mides;  // sizes offered in half steps
    COLORREF color;        // 0: no colour chosen
};

// New heap texts (null for a null text; the editing form also after message 264 when out of memory).
char *PreparaTextPerEditar(const char *text, uint32_t opcions);
char *PreparaTextPerDesar(const char *text, uint32_t opcions);
// Fills the edit field (unless only the preview is asked for) and the preview; 1 when out of memory.
int MostraVistaPreviaText(HWND dialeg, const char *text, int nomes_vista, int id_edicio, uint32_t opcions);

INT_PTR CALLBACK ProcDialegTextPlaOHTM(HWND dialeg, UINT missatge, WPARAM wparam, LPARAM lparam);
INT_PTR CALLBACK ProcDialegTipusColorFont(HWND dialeg, UINT missatge, WPARAM wparam, LPARAM lparam);
int CALLBACK ProcEnumeraFonts(const LOGFONTA *font, const TEXTMETRICA *metrica, DWORD tipus, LPARAM lparam);
void PintaMostraColorFont(HWND dialeg);

// ---------------------------------------------------------------------------------------------------------
// The four-language text dialog: one field per language slot of the record, with optional HTML editing per
// language and an optional hyperlink chosen among predefined proposals.

#define DLG_MULTIDIOMA_TEXT_PLA "DLG_MULTIDIOMA_TEXT_PLA"

struct IDIOMES_METADADES;

// Options of the dialog.
#define MULTIDIOMA_SENSE_SALTS 0x01      // line breaks refused, trailing blanks removed
#define MULTIDIOMA_SLOT0_LECTURA 0x02    // slot 0 read-only
#define MULTIDIOMA_NOMES_ALTRE 0x08      // only the other language's slot can be edited
#define MULTIDIOMA_FINAL_LINIA 0x10      // each text ends with a line end
#define MULTIDIOMA_DISPONIBILITAT 0x20   // slots switched off by the availability flags
#define MULTIDIOMA_EDITOR_HTML 0x40      // each language edited in the HTML editor
#define MULTIDIOMA_HIPERVINCLE 0x80      // the dialog has a hyperlink

#pragma pack(push, 1)
struct HIPERVINCLE_PREDEFINIT {
    uint16_t missatge;       // message of the descriptions that go with the hyperlink
    char hipervincle[400];
};
#pragma pack(pop)
static_assert(sizeof(HIPERVINCLE_PREDEFINIT) == 402, "records of 402 bytes");

struct PARAMETRES_TEXT_MULTIDIOMA {
    char titol[100];                 // caption, and the field's name in messages
    char *textos[4];                 // heap texts, or fixed buffers of mida_buffer bytes
    const char *etiqueta_hipervincle; // null: "Hyperlink"
    char *hipervincle;               // heap text, replaced on OK
    uint8_t n_propostes;
    const HIPERVINCLE_PREDEFINIT *propostes;
    int32_t buffers_fixos;           // 1: textos are fixed buffers
    int32_t mida_buffer;             // with the terminating zero
    const IDIOMES_METADADES *idiomes;
    const char *titol_caixes;        // caption of the boxes
    uint8_t opcions;
    uint8_t nomes_lectura;           // 0x01: nothing can be changed
    uint8_t reserva[3];
    int32_t disponible[4];           // with MULTIDIOMA_DISPONIBILITAT, 0 disables the slot
};

INT_PTR CALLBACK ProcDialegMultidiomaTextPla(HWND dialeg, UINT missatge, WPARAM wparam, LPARAM lparam);
void CarregaIconesIdiomes(void);
void AlliberaIconesIdiomes(void);
// Reads the hyperlink control into *hipervincle (null when none); 1 when it cannot be read or copied.
int LlegeixHipervincleDialeg(HWND dialeg, char **hipervincle, int amb_propostes, int id,
                             const HIPERVINCLE_PREDEFINIT *propostes);
