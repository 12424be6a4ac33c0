// HTML text in a RichEdit control: a subset of HTML rendered with the control's own messages (text runs
// at the caret, character and paragraph formats, tables as RTF rows, links drawn blue and underlined),
// and a window procedure that shows a hand over links and opens one when the user clicks it. Without a
// control the same routine counts the characters and lines a text takes and fetches its title.
#pragma once

#include <cstdint>

#include <windows.h>

struct INFORMACIO_HTML_RICH {
    int32_t n_linies;
    char *titol; // heap copy, or null when the text has no title
};

struct FILA_HTML {
    uint32_t n_cel_les;
    uint32_t *llargades;  // text length of each cell, in characters
    uint32_t *amplades;   // width of each cell, in twips
    uint32_t *extensions; // column span of each cell
    char *rtf;            // the row's RTF text (heap)
};

struct TAULA_HTML {
    uint32_t n_files;
    FILA_HTML *files;
    uint32_t n_columnes;
    uint32_t *amplades_columna;  // twips
    uint32_t *amplades_acumulades; // characters
};

struct ENLLAC_HTML {
    int32_t inici;
    int32_t llargada;
    int32_t linia;
    uint8_t en_us;
    char desti[1300];
    char *base; // heap copy of the base path that resolves relative targets, or null
};

struct LLISTA_ENLLACOS_HTML {
    ENLLAC_HTML *enllacos;
    uint32_t n;
    uint32_t capacitat;
};

// Flags of HtmlARichEdit.
#define HTML_RICH_PRE 1
#define HTML_RICH_ENLLACOS 2
#define HTML_RICH_MIDES_ENTERES 16

// The list the window procedure consults.
extern uint32_t LlistaEnllacosActual;

int HtmlARichEdit(HWND control, const char *html, const char *base, const char *salt_linia, int flags,
                  INFORMACIO_HTML_RICH *informacio);
int EstableixFormatRichEdit(HWND control, double mida_html, const char *font, COLORREF color);
int RestableixFormatRichEdit(HWND control);
// The editor dialogs' names for the same services: the text rendered at the caret (0, or -1 after an error
// box), and the control cleared with its default character format set (0).
inline int MostraHTMLEnRichEdit(HWND control, const char *html, const char *base, const char *salt_linia, int flags,
                                INFORMACIO_HTML_RICH *informacio)
{
    return HtmlARichEdit(control, html, base, salt_linia, flags, informacio) < 0 ? -1 : 0;
}
inline int PosaFontPerDefecteRichEdit(HWND control, double mida_html, const char *font, COLORREF color)
{
    return EstableixFormatRichEdit(control, mida_html, font, color);
}
const char *LlegeixTaulaHtml(TAULA_HTML *taula, const char *html, int pre, double mida_html);
int EscriuTaulaRtf(HWND control, TAULA_HTML *taula);
void AlliberaTaulaHtml(TAULA_HTML *taula);
int InsereixRtfRichEdit(HWND control, const char *rtf);
DWORD CALLBACK LlegeixBlocRtf(DWORD_PTR cookie, LPBYTE buffer, LONG volgut, LONG *llegit);
int DimensionaLlistesEnllacos(uint32_t n);
int AmpliaLlistaEnllacos(uint32_t capacitat, uint32_t llista);
void AlliberaEnllacosHtml(void);
// The links of a list (tests and hosts look at them); null when there is no such list.
const LLISTA_ENLLACOS_HTML *DonaLlistaEnllacosHtml(uint32_t llista);
int SubclassificaRichEditEnllacos(HWND control);
void PermetSubclassificacioEnllacos(void);
LRESULT CALLBACK ProcedimentFinestraEnllacos(HWND finestra, UINT missatge, WPARAM wparam, LPARAM lparam);
double MidaHtmlAPunts(double mida_html);
