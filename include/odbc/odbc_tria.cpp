// The table-or-SQL choice dialog and its memory of the last table, position and statement.
#include "odbc/odbc_tria.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "compat/dialogs.h"
#include "general/cadenes.h"
#include "general/missatge.h"
#include "general/textcomu.h"
#include "odbc/odbc_consulta.h"

namespace {

// Runs a modal dialog that offers a connection's catalogue entries in a list beside an edit box
// for SQL, and turns the user's choice into one number. MostraTriaTaulaOSQL is the single way in:
// a record with a command goes to Ordre, which touches only g_tria, and one without opens the
// dialog. ProcDlgTriaTaulaOSQL starts from what g_tria remembers and writes the new choice back
// before it closes, so the next opening begins there. The caller's record reaches later messages
// through g_tria.actual, which WM_INITDIALOG must set first.
const char kModulOdbcTria[] = "..\\..\\..\\..\\..\\include\\odbc\\odbc_tria";

// Mode is 101 for picking a table or 102 for typing SQL, the same numbers as the radio buttons'
// ids. A position of -1 means that no row has been chosen yet, and amb_taula says whether taula
// holds a name.
struct MemoriaTria {
    int mode = 101;
    std::string taula;
    bool amb_taula = false;
    int posicio = -1;
    std::string sentencia;
    PARAMETRES_TRIA_TAULA_O_SQL *actual = nullptr;
};
// Never taken apart: a destructor run at exit cost the pages of its code in every program.
MemoriaTria &g_tria = *new MemoriaTria;

// Captions are empty because WM_INITDIALOG fills them from the message texts. The ids must match
// those used in the dialog procedure.
const compat::DialogRegistration kDialegTria([] { return compat::DialogTemplate{NOM_DIALEG_TRIA_TAULA_O_SQL,
                                              "",
                                              0,
                                              0,
                                              0,
                                              300,
                                              210,
                                              {{"Button", "", 101, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 7, 7, 286, 10},
                                               {"ListBox", "", 121, LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 17, 20, 276, 70},
                                               {"Button", "", 102, BS_AUTORADIOBUTTON | WS_TABSTOP, 7, 96, 286, 10},
                                               {"Edit", "", 131, ES_MULTILINE | ES_AUTOVSCROLL | WS_BORDER | WS_VSCROLL | WS_TABSTOP, 17, 109, 276, 70},
                                               {"Button", "", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 180, 188, 50, 14},
                                               {"Button", "", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 243, 188, 50, 14}}}; });

void Mode(HWND dialeg, int mode)
{
    g_tria.mode = mode;
    CheckRadioButton(dialeg, 101, 102, mode);
    // Only the edit box follows the mode. The list stays enabled in both, since a double-click in
    // SQL mode inserts a table name.
    EnableWindow(GetDlgItem(dialeg, 131), mode == 102);
}

// A command that only changes the memory: 1 done, 0 failure.
INT_PTR Ordre(const char *ordre)
{
    if (_stricmp(ordre, "allibera") == 0) {
        g_tria.sentencia.clear();
        g_tria.mode = 101;
        g_tria.taula.clear();
        g_tria.amb_taula = false;
        return 1;
    }
    // The text starts at index 8, after the seven letters and one separator: "reserva RIUS" gives
    // "RIUS". With nothing after the separator, message 486 is shown and 0 returned.
    if (_strnicmp(ordre, "reserva", 7) == 0) {
        if (!ordre[7] || !ordre[8]) {
            MostraMissatgeErrorId(486, (long)__LINE__, kModulOdbcTria);
            return 0;
        }
        const char *text = ordre + 8;
        // The text itself decides which choice is remembered: a SELECT goes to the statement and
        // mode 102, anything else is taken as a table name and mode 101.
        if (EsConsultaSELECT(text)) {
            g_tria.sentencia = text;
            g_tria.mode = 102;
        } else {
            g_tria.taula = text;
            g_tria.amb_taula = true;
            g_tria.mode = 101;
        }
        return 1;
    }
    MostraMissatgeErrorId(511, ordre, " !=2");
    return 1;
}

} // namespace

// Compares without regard to case and gives 0 for a null table, a missing type or a type outside
// the list, in which case the dialog shows the name without a suffix.
char DonaLletraTipusTaulaODBC(const TAULA_ODBC *t)
{
    const char *tipus = t && t->TipusTaula ? t->TipusTaula : "";
    static const struct {
        const char *tipus;
        char lletra;
    } kLletres[] = {{"TABLE", 'T'}, {"VIEW", 'V'}, {"SELECT", 'S'}, {"UPDATE", 'U'}};
    for (const auto &l : kLletres)
        if (_stricmp(tipus, l.tipus) == 0) return l.lletra;
    return 0;
}

INT_PTR CALLBACK ProcDlgTriaTaulaOSQL(HWND dialeg, UINT missatge, WPARAM wparam, LPARAM lparam)
{
    PARAMETRES_TRIA_TAULA_O_SQL *p = g_tria.actual;
    switch (missatge) {
    case WM_INITDIALOG: {
        p = g_tria.actual = (PARAMETRES_TRIA_TAULA_O_SQL *)lparam;
        CONNEXIO_ODBC *c = p->connexions;
        SetWindowTextA(dialeg, FormataMissatge(9523, c->DB_Nom ? c->DB_Nom : c->szNomFitxerDSN).c_str());
        HWND llista = GetDlgItem(dialeg, 121);
        // Walking backwards and inserting at row 0 leaves the rows in catalogue order, so row k is
        // taules[k]. The selection code below depends on that match.
        for (int t = (int)c->NTaules - 1; t >= 0; t--) {
            const TAULA_ODBC &e = c->taules[t];
            char lletra = DonaLletraTipusTaulaODBC(&e);
            std::string text = e.taula ? e.taula : "";
            if (lletra) text += std::string("  -  ") + lletra;
            SendMessageA(llista, LB_INSERTSTRING, 0, (LPARAM)text.c_str());
        }
        int seleccio = 0;
        // A remembered position wins over the remembered name as long as it falls within this
        // catalogue. Otherwise the name is searched for without regard to case, and row 0 is used
        // when nothing matches.
        if (g_tria.posicio != -1 && g_tria.posicio < (int)c->NTaules) seleccio = g_tria.posicio;
        else if (g_tria.amb_taula)
            for (int t = 0; t < (int)c->NTaules; t++)
                if (c->taules[t].taula && _stricmp(c->taules[t].taula, g_tria.taula.c_str()) == 0) {
                    seleccio = t;
                    break;
                }
        SendMessageA(llista, LB_SETCURSEL, (WPARAM)seleccio, 0);
        SetDlgItemTextA(dialeg, 101, FormataMissatge(9524).c_str());
        SetDlgItemTextA(dialeg, 102, FormataMissatge(9516).c_str());
        SetDlgItemTextA(dialeg, IDOK, FormataMissatge(521).c_str());
        SetDlgItemTextA(dialeg, IDCANCEL, FormataMissatge(522).c_str());
        if (!g_tria.sentencia.empty()) SetDlgItemTextA(dialeg, 131, g_tria.sentencia.c_str());
        Mode(dialeg, g_tria.mode);
        return TRUE;
    }
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
        // For the WM_CTLCOLOR messages a dialog procedure returns the brush itself as its result.
        // FALSE keeps the default colours when the caller gave no brush or colour.
        if (p && p->pinzell && p->color) {
            SetBkColor((HDC)wparam, *p->color);
            return (INT_PTR)p->pinzell;
        }
        return FALSE;
    case WM_COMMAND: break;
    default: return FALSE;
    }
    // Until WM_INITDIALOG has stored the record p can be null, and everything below reads through
    // it.
    if (!p) return FALSE;
    WORD id = LOWORD(wparam);
    HWND llista = GetDlgItem(dialeg, 121);
    bool ok = id == IDOK;
    if (id == 101 || id == 102) {
        Mode(dialeg, IsDlgButtonChecked(dialeg, 102) == BST_CHECKED ? 102 : 101);
        return TRUE;
    }
    if (id == 121 && HIWORD(wparam) == LBN_DBLCLK) {
        // In table mode a double-click counts as pressing OK. In SQL mode it puts the delimited
        // table name in the edit box, over the selection or at the caret, and TRUE makes that
        // undoable.
        if (g_tria.mode == 101) ok = true;
        else {
            int k = (int)SendMessageA(llista, LB_GETCURSEL, 0, 0);
            if (k >= 0 && k < (int)p->connexions->NTaules) {
                g_tria.posicio = k;
                std::string nom = DelimitaIdentificadorSQL(p->connexions->taules[k].taula, p->connexions);
                SendDlgItemMessageA(dialeg, 131, EM_REPLACESEL, TRUE, (LPARAM)nom.c_str());
            }
            return TRUE;
        }
    }
    if (id == IDCANCEL) {
        EndDialog(dialeg, 0);
        return TRUE;
    }
    if (!ok) return FALSE;
    if (g_tria.mode == 101) {
        int k = (int)SendMessageA(llista, LB_GETCURSEL, 0, 0);
        // LB_GETCURSEL gives -1 when no row is selected, as with an empty catalogue. Returning
        // without EndDialog keeps the dialog open for another try.
        if (k < 0 || k >= (int)p->connexions->NTaules) {
            MostraMissatgeErrorId(9527);
            return TRUE;
        }
        g_tria.posicio = k;
        g_tria.taula = p->connexions->taules[k].taula ? p->connexions->taules[k].taula : "";
        g_tria.amb_taula = true;
        // The row is shifted by one because 0 already means cancelled: the first row returns 1.
        EndDialog(dialeg, k + 1);
        return TRUE;
    }
    int llarg = GetWindowTextLengthA(GetDlgItem(dialeg, 131));
    std::vector<char> b((size_t)llarg + 1, 0);
    GetDlgItemTextA(dialeg, 131, b.data(), llarg + 1);
    // Remembered as typed, line breaks included, so the dialog shows it in the same layout next
    // time. Only the caller's copy is flattened below.
    g_tria.sentencia = b.data();
    if (EsCadenaBuida(b.data())) {
        MostraMissatgeErrorId(9527);
        return TRUE;
    }
    std::string t = g_tria.sentencia, r;
    // Puts the statement on one line: a CR LF pair becomes a single space, as does a lone LF, so
    // "SELECT *\r\nFROM RIUS" becomes "SELECT * FROM RIUS".
    for (size_t i = 0; i < t.size(); i++) {
        if (t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n') {
            r += ' ';
            i++;
        } else {
            r += t[i] == '\n' ? ' ' : t[i];
        }
    }
    r = RetallaBlancs(r);
    // The copy is made before the old text is freed, so a failed allocation leaves the caller's
    // pointer as it was. The caller's text must come from malloc or be null, because it is
    // released with free.
    char *copia = strdup(r.c_str());
    if (!copia) {
        MostraErrorMancaMemoria();
        return TRUE;
    }
    free(*p->sentencia);
    *p->sentencia = copia;
    EndDialog(dialeg, -1);
    return TRUE;
}

INT_PTR MostraTriaTaulaOSQL(HWND propietari, PARAMETRES_TRIA_TAULA_O_SQL *p)
{
    if (!p) return 0;
    // Commands are handled before the connection and statement are checked, since their records
    // carry neither.
    if (p->ordre) return Ordre(p->ordre);
    if (!p->connexions || !p->sentencia) {
        MostraMissatgeErrorId(511, "", " !=2");
        return 1;
    }
    // Saved and put back so that a dialog opened while another is showing returns the outer one to
    // its own record, and so that no pointer to p remains after the call.
    PARAMETRES_TRIA_TAULA_O_SQL *abans = g_tria.actual;
    INT_PTR r = DialogBoxParamA(nullptr, NOM_DIALEG_TRIA_TAULA_O_SQL, propietari, ProcDlgTriaTaulaOSQL, (LPARAM)p);
    g_tria.actual = abans;
    return r;
}

int ReservaTriaTaulaOSQL(const char *text)
{
    std::string ordre = std::string("reserva ") + (text ? text : "");
    // The record borrows the characters of ordre, which outlives the call. A null or empty text
    // leaves just "reserva ", which Ordre rejects.
    PARAMETRES_TRIA_TAULA_O_SQL p{ordre.c_str(), nullptr, nullptr, nullptr, nullptr};
    return (int)MostraTriaTaulaOSQL(nullptr, &p);
}

void AlliberaTriaTaulaOSQL(void)
{
    PARAMETRES_TRIA_TAULA_O_SQL p{"allibera", nullptr, nullptr, nullptr, nullptr};
    MostraTriaTaulaOSQL(nullptr, &p);
}
