// COMCTL32 and the rich-edit control: list views in report mode, progress bars, tooltips, headers and rich
// edits, with the notifications the real ones send (WM_NOTIFY for the common controls).
#include "user_internal.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <utility>

namespace compat::user {

namespace {

// Implements list views, progress bars, tooltips and rich edits as window procedures over state
// kept with each window. A procedure finds its state through StateOf, leaves the message to
// DefWindowProcA if there is none, and otherwise changes or reads the state, invalidates the
// window and tells the parent where the control's protocol asks for it. The parent's code runs
// inside those notifications and may destroy the control, so a state pointer must be fetched again
// afterwards. The User functions replay a person's actions through the same paths, while
// DescribeCommonControl and TooltipFor report what such a person would see.
struct LVColumn {
    std::string text;
    int width = 50;
    int fmt = LVCFMT_LEFT;
};

// One row. The vector holds cells up to the highest one touched, so it may be shorter than the
// column list; readers treat a missing cell as blank.
struct LVItem {
    std::vector<std::string> cells;
    LPARAM param = 0;
    UINT state = 0;
    int image = 0;
    int indent = 0;
};

struct ListViewState : ControlState {
    std::vector<LVColumn> columns;
    std::vector<LVItem> items;
    DWORD exstyle = 0;
    // The selection mark is a row index, or -1 for none. Inserting and deleting rows shifts it so
    // that it stays on the same row.
    int mark = -1;
    COLORREF bk = 0xFFFFFF;
};

struct ProgressState : ControlState {
    int low = 0, high = 100, pos = 0, step = 10;
};

// A tool is identified by its window and id together; the other fields are what the program
// registered for that pair.
struct Tool {
    UINT flags = 0;
    HWND hwnd = nullptr;
    UINT_PTR id = 0;
    RECT rect{};
    HINSTANCE inst = nullptr;
    std::string text;
    LPARAM lparam = 0;
};

struct TooltipState : ControlState {
    std::vector<Tool> tools;
    bool active = true;
    bool tracking = false;
    POINT track{0, 0};
    // The value -1 means that no width limit has been set, and it is what TTM_GETMAXTIPWIDTH then
    // answers.
    int max_width = -1;
    std::string title;
    int icon = 0;
    COLORREF bk = 0, fg = 0;
    // These tell a colour that was set from the system default, as 0 is itself a valid colour
    // (black).
    bool bk_set = false, fg_set = false;
    // Indexed by the wParam of the delay messages, 0 to 3.
    int delays[4] = {500, 500, 5000, 100};
};

// A format over the half-open range start to end, in byte offsets of the window's text. Runs may
// overlap; the one added last wins.
struct CharRun {
    int start = 0, end = 0;
    CHARFORMATA format{};
};

// The rich edit shares the edit's selection and limit (its state derives from the edit's).
struct RichEditState : ControlState {
    // The two ends are byte offsets in either order, so code that needs them sorted goes through
    // RichSelFirst and RichSelLast.
    int sel_start = 0, sel_end = 0;
    size_t limit = 32767;
    CHARFORMATA default_format{};
    // The format for text about to be inserted at a bare caret. It counts only while has_insertion
    // is set, and a change of selection by message clears that.
    CHARFORMATA insertion{};
    bool has_insertion = false;
    std::vector<CharRun> runs;
    PARAFORMAT paragraph{};
    COLORREF background = 0xFFFFFF;
    DWORD event_mask = 0;
    DWORD options = 0;
    std::string rtf; // every RTF stream taken in, in order
};

// Null when the window is gone or when its state is of another kind, so a message sent to the
// wrong sort of control ends in the default procedure.
template <class T> T *StateOf(HWND hwnd)
{
    Window *w = Get(hwnd);
    return w ? dynamic_cast<T *>(w->state.get()) : nullptr;
}

// The size counts the final NUL: with 80, at most 79 characters are copied. A null buffer or a
// size of 0 or less writes nothing.
void CopyText(const std::string &text, LPSTR out, int size)
{
    if (!out || size <= 0) return;
    size_t n = std::min(text.size(), size_t(size - 1));
    memcpy(out, text.data(), n);
    out[n] = 0;
}

// ---------------------------------------------------------------------------------------------------------
// List views.

std::string &Cell(LVItem &item, int sub)
{
    if (sub < 0) sub = 0;
    // The row grows to reach the cell asked for, even when the caller just reads it. Growth moves
    // the strings, so a reference from an earlier call must not be kept.
    if (item.cells.size() <= size_t(sub)) item.cells.resize(size_t(sub) + 1);
    return item.cells[size_t(sub)];
}

// Returns the parent's answer. SetItemState takes it as a veto for LVN_ITEMCHANGING; the other
// callers ignore it.
LRESULT NotifyList(HWND lv, UINT code, int item, int sub, UINT new_state, UINT old_state, UINT changed, LPARAM param)
{
    NMLISTVIEW nm{};
    nm.iItem = item;
    nm.iSubItem = sub;
    nm.uNewState = new_state;
    nm.uOldState = old_state;
    nm.uChanged = changed;
    nm.lParam = param;
    return NotifyParent(lv, &nm.hdr, code);
}

// Changes the state bits of one item with the two notifications; false when the parent refused.
bool SetItemState(HWND lv, ListViewState &st, int i, UINT state, UINT mask)
{
    UINT old = st.items[size_t(i)].state;
    // Bits outside the mask survive: on a selected row, a state and mask of LVIS_FOCUSED give a
    // row both selected and focused.
    UINT next = (old & ~mask) | (state & mask);
    // No change means no notification, and it counts as success.
    if (next == old) return true;
    if (NotifyList(lv, LVN_ITEMCHANGING, i, 0, next, old, LVIF_STATE, st.items[size_t(i)].param)) return false;
    // The parent's code has just run. The window must be looked up before st is read, since st
    // lives in it, and the row may have been deleted too.
    if (!Get(lv) || size_t(i) >= st.items.size()) return false;
    st.items[size_t(i)].state = next;
    NotifyList(lv, LVN_ITEMCHANGED, i, 0, next, old, LVIF_STATE, st.items[size_t(i)].param);
    return true;
}

// Sets the state of one row while keeping the list-wide rules. Other rows lose the focus or the
// selection first, each through SetItemState, so the parent hears of the rows that lose a state
// before the row that gains it.
void ApplyItemState(HWND lv, ListViewState &st, int i, UINT state, UINT mask)
{
    Window *w = Get(lv);
    if (!w) return;
    bool single = (w->style & LVS_SINGLESEL) != 0;
    // Only one item has the focus, and with LVS_SINGLESEL only one is selected.
    if ((mask & LVIS_FOCUSED) && (state & LVIS_FOCUSED))
        for (int k = 0; k < int(st.items.size()); k++)
            if (k != i && (st.items[size_t(k)].state & LVIS_FOCUSED)) SetItemState(lv, st, k, 0, LVIS_FOCUSED);
    if (single && (mask & LVIS_SELECTED) && (state & LVIS_SELECTED))
        for (int k = 0; k < int(st.items.size()); k++)
            if (k != i && (st.items[size_t(k)].state & LVIS_SELECTED)) SetItemState(lv, st, k, 0, LVIS_SELECTED);
    if (size_t(i) < st.items.size()) SetItemState(lv, st, i, state, mask);
    if (mask & LVIS_SELECTED && state & LVIS_SELECTED) st.mark = i;
    Invalidate(lv);
}

// A row must have all the states asked for. With no state flag the wanted set is 0 and each row
// matches, which is how a plain walk through the list works.
bool Matches(const LVItem &item, UINT flags)
{
    UINT want = 0;
    if (flags & LVNI_SELECTED) want |= LVIS_SELECTED;
    if (flags & LVNI_FOCUSED) want |= LVIS_FOCUSED;
    if (flags & LVNI_CUT) want |= LVIS_CUT;
    return (item.state & want) == want;
}

std::vector<std::string> FirstCells(const ListViewState &st)
{
    std::vector<std::string> v;
    for (auto &i : st.items) v.push_back(i.cells.empty() ? "" : i.cells[0]);
    return v;
}

// Finds a row by "#n", counted from 0, or by the text of its first cell without regard to case.
// "#2" is the third row, and "#x" is -1 without being tried as text. Among equal texts the first
// row wins.
int ResolveRow(const ListViewState &st, const std::string &item)
{
    if (item.size() > 1 && item[0] == '#') {
        char *end = nullptr;
        long n = strtol(item.c_str() + 1, &end, 10);
        return (end && !*end && n >= 0 && n < long(st.items.size())) ? int(n) : -1;
    }
    auto cells = FirstCells(st);
    for (size_t i = 0; i < cells.size(); i++)
        if (EqualNoCase(cells[i], item)) return int(i);
    return -1;
}

// Starts painting a control whose whole client area has one background colour; text over it is transparent.
HDC BeginFilledPaint(HWND hwnd, const Window &w, COLORREF background, PAINTSTRUCT *ps, RECT *client)
{
    // The caller must finish with EndPaint on the same ps.
    HDC hdc = BeginPaint(hwnd, ps);
    *client = RECT{0, 0, ClientWidth(w), ClientHeight(w)};
    HBRUSH bk = CreateSolidBrush(background);
    FillRect(hdc, client, bk);
    DeleteObject(bk);
    SetBkMode(hdc, TRANSPARENT);
    return hdc;
}

// Removes a sort mark typed into a header's text, so "Name ^" and "Name v" both become "Name".
std::string HeaderWithoutMark(std::string text)
{
    if (text.size() >= 2 && text[text.size() - 2] == ' ' && (text.back() == '^' || text.back() == 'v'))
        text.resize(text.size() - 2);
    return text;
}

} // namespace

// Each class of window must get the state its procedure asks StateOf for; with another kind the
// control would answer by default processing alone.
std::unique_ptr<ControlState> MakeListViewState() { return std::make_unique<ListViewState>(); }
std::unique_ptr<ControlState> MakeProgressState() { return std::make_unique<ProgressState>(); }
std::unique_ptr<ControlState> MakeTooltipState() { return std::make_unique<TooltipState>(); }
std::unique_ptr<ControlState> MakeRichEditState() { return std::make_unique<RichEditState>(); }

namespace {

// One handler per message of the list view; the state passed is the one the procedure found, and a
// handler that sends a notification looks it up again, as the parent may have destroyed the control.

LRESULT LvInsertColumn(HWND hwnd, ListViewState &st, WPARAM wp, LPARAM lp)
{
    auto *col = (const LVCOLUMNA *)lp;
    if (!col) return -1;
    // A place beyond the last column appends, and a negative one inserts at the front.
    int at = std::clamp(int(wp), 0, int(st.columns.size()));
    LVColumn c;
    // LPSTR_TEXTCALLBACKA is a marker and not an address to read, so such a column starts with an
    // empty title.
    if ((col->mask & LVCF_TEXT) && col->pszText && col->pszText != LPSTR_TEXTCALLBACKA) c.text = col->pszText;
    if (col->mask & LVCF_WIDTH) c.width = col->cx;
    if (col->mask & LVCF_FMT) c.fmt = col->fmt;
    st.columns.insert(st.columns.begin() + at, c);
    // Cells from the new column on move right with their columns. A row too short to reach that
    // far has nothing to move.
    for (auto &item : st.items)
        if (item.cells.size() > size_t(at)) item.cells.insert(item.cells.begin() + at, std::string());
    Invalidate(hwnd);
    return at;
}

LRESULT LvDeleteColumn(HWND hwnd, ListViewState &st, WPARAM wp)
{
    int i = int(wp);
    if (i < 0 || i >= int(st.columns.size())) return FALSE;
    st.columns.erase(st.columns.begin() + i);
    // Dropping the cell as well keeps the later cells under their own columns.
    for (auto &item : st.items)
        if (item.cells.size() > size_t(i)) item.cells.erase(item.cells.begin() + i);
    Invalidate(hwnd);
    return TRUE;
}

// LVM_GETCOLUMNA and LVM_SETCOLUMNA.
LRESULT LvColumnInfo(HWND hwnd, ListViewState &st, bool get, WPARAM wp, LPARAM lp)
{
    auto *col = (LVCOLUMNA *)lp;
    int i = int(wp);
    if (!col || i < 0 || i >= int(st.columns.size())) return FALSE;
    LVColumn &c = st.columns[size_t(i)];
    if (get) {
        if (col->mask & LVCF_TEXT) CopyText(c.text, col->pszText, col->cchTextMax);
        if (col->mask & LVCF_WIDTH) col->cx = c.width;
        if (col->mask & LVCF_FMT) col->fmt = c.fmt;
        // Columns are shown in the order they are stored, so the index answers for both the
        // subitem and the order.
        if (col->mask & LVCF_SUBITEM) col->iSubItem = i;
        if (col->mask & LVCF_ORDER) col->iOrder = i;
        return TRUE;
    }
    if ((col->mask & LVCF_TEXT) && col->pszText && col->pszText != LPSTR_TEXTCALLBACKA) c.text = col->pszText;
    if (col->mask & LVCF_WIDTH) c.width = col->cx;
    if (col->mask & LVCF_FMT) c.fmt = col->fmt;
    Invalidate(hwnd);
    return TRUE;
}

LRESULT LvSetColumnWidth(HWND hwnd, ListViewState &st, WPARAM wp, LPARAM lp)
{
    int i = int(wp);
    if (i < 0 || i >= int(st.columns.size())) return FALSE;
    // The width is read as a signed 16-bit value, because the two autosize requests are negative
    // numbers.
    int width = short(LOWORD(lp));
    if (width == LVSCW_AUTOSIZE || width == LVSCW_AUTOSIZE_USEHEADER) {
        // The title counts towards the width just for LVSCW_AUTOSIZE_USEHEADER; otherwise the
        // longest cell decides. Width is estimated from the character count, so a longest text of
        // 5 characters gives 5 * kCharWidth + 12.
        size_t longest = width == LVSCW_AUTOSIZE_USEHEADER ? st.columns[size_t(i)].text.size() : 0;
        for (auto &item : st.items)
            if (item.cells.size() > size_t(i)) longest = std::max(longest, item.cells[size_t(i)].size());
        width = int(longest) * kCharWidth + 12;
    }
    st.columns[size_t(i)].width = width;
    Invalidate(hwnd);
    return TRUE;
}

// Where a row goes: the place asked, or in a sorted list the place its first cell sorts to.
int LvInsertionPlace(const Window &w, const ListViewState &st, int asked, const std::string &text)
{
    int count = int(st.items.size());
    if (!(w.style & (LVS_SORTASCENDING | LVS_SORTDESCENDING))) return std::clamp(asked, 0, count);
    bool up = (w.style & LVS_SORTASCENDING) != 0;
    int at = 0;
    // Walks past the rows that sort before or equal to the new text, so equal texts stay in the
    // order they came. In an ascending list of "apple" and "pear", "Banana" stops at "pear" and
    // gets place 1. This relies on the list being in order already.
    while (at < count) {
        const LVItem &row = st.items[size_t(at)];
        int c = strcasecmp(row.cells.empty() ? "" : row.cells[0].c_str(), text.c_str());
        if (up ? c > 0 : c < 0) break;
        at++;
    }
    return at;
}

LRESULT LvInsertItem(HWND hwnd, Window &w, ListViewState &st, LPARAM lp)
{
    auto *it = (const LVITEMA *)lp;
    // A row is created through its first cell; the others are filled in later by LVM_SETITEMA or
    // LVM_SETITEMTEXTA.
    if (!it || it->iSubItem != 0) return -1;
    LVItem item;
    if ((it->mask & LVIF_TEXT) && it->pszText && it->pszText != LPSTR_TEXTCALLBACKA) item.cells.push_back(it->pszText);
    if (it->mask & LVIF_PARAM) item.param = it->lParam;
    if (it->mask & LVIF_IMAGE) item.image = it->iImage;
    if (it->mask & LVIF_INDENT) item.indent = it->iIndent;
    // The state isn't stored with the new row but applied after it is in the list, so that the
    // focus and selection rules and their notifications take effect.
    UINT state = (it->mask & LVIF_STATE) ? (it->state & it->stateMask) : 0;
    int at = LvInsertionPlace(w, st, it->iItem, item.cells.empty() ? "" : item.cells[0]);
    assert(at >= 0 && size_t(at) <= st.items.size());
    st.items.insert(st.items.begin() + at, item);
    // The mark follows its row, which has moved down by one.
    if (st.mark >= at) st.mark++;
    NotifyList(hwnd, LVN_INSERTITEM, at, 0, 0, 0, 0, item.param);
    // The parent has just handled LVN_INSERTITEM and may have destroyed the control.
    ListViewState *now = StateOf<ListViewState>(hwnd);
    if (state && now) ApplyItemState(hwnd, *now, at, state, state);
    Invalidate(hwnd);
    return at;
}

// LVM_GETITEMA and LVM_SETITEMA.
LRESULT LvItemInfo(HWND hwnd, ListViewState &st, bool get, LPARAM lp)
{
    auto *it = (LVITEMA *)lp;
    if (!it || it->iItem < 0 || size_t(it->iItem) >= st.items.size()) return FALSE;
    LVItem &item = st.items[size_t(it->iItem)];
    if (get) {
        if (it->mask & LVIF_TEXT) CopyText(Cell(item, it->iSubItem), it->pszText, it->cchTextMax);
        if (it->mask & LVIF_PARAM) it->lParam = item.param;
        if (it->mask & LVIF_STATE) it->state = item.state & it->stateMask;
        if (it->mask & LVIF_IMAGE) it->iImage = item.image;
        if (it->mask & LVIF_INDENT) it->iIndent = item.indent;
        return TRUE;
    }
    // A null text clears the cell, while the callback marker leaves it as it was.
    if ((it->mask & LVIF_TEXT) && it->pszText != LPSTR_TEXTCALLBACKA) Cell(item, it->iSubItem) = it->pszText ? it->pszText : "";
    // Parameter, image, indent and state belong to the whole row, so they are taken when the
    // message addresses the first cell and ignored for the others.
    if (it->iSubItem == 0) {
        if (it->mask & LVIF_PARAM) item.param = it->lParam;
        if (it->mask & LVIF_IMAGE) item.image = it->iImage;
        if (it->mask & LVIF_INDENT) item.indent = it->iIndent;
        if (it->mask & LVIF_STATE) ApplyItemState(hwnd, st, it->iItem, it->state, it->stateMask);
    }
    Invalidate(hwnd);
    return TRUE;
}

LRESULT LvDeleteItem(HWND hwnd, ListViewState &st, WPARAM wp)
{
    int i = int(wp);
    if (i < 0 || size_t(i) >= st.items.size()) return FALSE;
    // Sent while the row still exists, with its lParam, so that the parent can release what the
    // value refers to.
    NotifyList(hwnd, LVN_DELETEITEM, i, 0, 0, 0, 0, st.items[size_t(i)].param);
    ListViewState *now = StateOf<ListViewState>(hwnd);
    // The parent may have removed rows or the whole control during the notification.
    if (!now || size_t(i) >= now->items.size()) return FALSE;
    now->items.erase(now->items.begin() + i);
    // A mark on the deleted row is lost; one further down moves up with its row.
    if (now->mark == i) now->mark = -1;
    else if (now->mark > i) now->mark--;
    Invalidate(hwnd);
    return TRUE;
}

LRESULT LvDeleteAllItems(HWND hwnd)
{
    // One notification with item -1 stands for the whole list; no LVN_DELETEITEM follows for the
    // single rows.
    NotifyList(hwnd, LVN_DELETEALLITEMS, -1, 0, 0, 0, 0, 0);
    ListViewState *now = StateOf<ListViewState>(hwnd);
    if (!now) return FALSE;
    now->items.clear();
    now->mark = -1;
    Invalidate(hwnd);
    return TRUE;
}

LRESULT LvNextItem(const ListViewState &st, WPARAM wp, LPARAM lp)
{
    UINT flags = LOWORD(lp);
    int start = int(wp);
    int count = int(st.items.size());
    // The starting row itself is left out in both directions: from row 2 this looks at 1 and then
    // 0, and the loop further down at 3 and on. A start of -1 makes the downward search begin at
    // row 0.
    if (flags & LVNI_ABOVE) {
        for (int i = std::min(start, count) - 1; i >= 0; i--)
            if (Matches(st.items[size_t(i)], flags)) return i;
        return -1;
    }
    for (int i = start < 0 ? 0 : start + 1; i < count; i++)
        if (Matches(st.items[size_t(i)], flags)) return i;
    return -1;
}

LRESULT LvFindItem(const ListViewState &st, WPARAM wp, LPARAM lp)
{
    auto *fi = (const LVFINDINFOA *)lp;
    int count = int(st.items.size());
    if (!fi || !count) return -1;
    int first = int(wp) < 0 ? 0 : int(wp) + 1;
    // With LVFI_WRAP each row is visited once, the starting row last: in 5 rows, starting from 3,
    // the order is 4, 0, 1, 2, 3. Without it the search ends at the last row.
    int n = (fi->flags & LVFI_WRAP) ? count : count - first;
    for (int k = 0; k < n; k++) {
        int i = (first + k) % count;
        const LVItem &item = st.items[size_t(i)];
        // A search by value ignores any text given with it.
        if (fi->flags & LVFI_PARAM) {
            if (item.param == fi->lParam) return i;
        } else if (fi->psz) {
            std::string cell = item.cells.empty() ? "" : item.cells[0];
            // A partial match is a prefix match. Both forms ignore case.
            bool hit = (fi->flags & LVFI_PARTIAL) ? strncasecmp(cell.c_str(), fi->psz, strlen(fi->psz)) == 0
                                                  : strcasecmp(cell.c_str(), fi->psz) == 0;
            if (hit) return i;
        }
    }
    return -1;
}

// LVM_SETITEMSTATE: one row, or every row for -1 (each change notified, so the state is looked up again).
LRESULT LvSetItemState(HWND hwnd, ListViewState &st, WPARAM wp, LPARAM lp)
{
    auto *it = (const LVITEMA *)lp;
    if (!it) return FALSE;
    int i = int(wp);
    if (i == -1) {
        size_t count = st.items.size();
        for (size_t k = 0; k < count; k++) {
            ListViewState *now = StateOf<ListViewState>(hwnd);
            // The row count was taken before the first change, so the loop must stop early if the
            // parent deletes rows or the control on the way.
            if (!now || k >= now->items.size()) break;
            SetItemState(hwnd, *now, int(k), it->state, it->stateMask);
        }
        Invalidate(hwnd);
        return TRUE;
    }
    if (i < 0 || size_t(i) >= st.items.size()) return FALSE;
    ApplyItemState(hwnd, st, i, it->state, it->stateMask);
    return TRUE;
}

LRESULT LvGetItemText(ListViewState &st, WPARAM wp, LPARAM lp)
{
    auto *it = (LVITEMA *)lp;
    if (!it || int(wp) < 0 || size_t(wp) >= st.items.size()) return 0;
    std::string &cell = Cell(st.items[wp], it->iSubItem);
    CopyText(cell, it->pszText, it->cchTextMax);
    // The length returned is what was copied, without the NUL: a cell of 10 characters read into a
    // buffer of 5 gives 4.
    return it->pszText && it->cchTextMax > 0 ? LRESULT(std::min(cell.size(), size_t(it->cchTextMax - 1))) : 0;
}

LRESULT LvSetItemText(HWND hwnd, ListViewState &st, WPARAM wp, LPARAM lp)
{
    auto *it = (const LVITEMA *)lp;
    if (!it || int(wp) < 0 || size_t(wp) >= st.items.size()) return FALSE;
    if (it->pszText != LPSTR_TEXTCALLBACKA) Cell(st.items[wp], it->iSubItem) = it->pszText ? it->pszText : "";
    Invalidate(hwnd);
    return TRUE;
}

// LVM_SORTITEMS hands the comparison the rows' values, LVM_SORTITEMSEX their places. The comparison is the
// caller's code: the rows are sorted in a copy and put back only if the list is still there as it was.
LRESULT LvSortItems(HWND hwnd, const ListViewState &st, bool by_param, WPARAM wp, LPARAM lp)
{
    auto compare = (PFNLVCOMPARE)lp;
    if (!compare) return FALSE;
    std::vector<LVItem> items = st.items;
    // What gets sorted is a list of old places; after the sort, order[i] is the old place of the
    // row that goes to place i.
    std::vector<size_t> order(items.size());
    for (size_t i = 0; i < order.size(); i++) order[i] = i;
    // The sort is stable, so rows that compare equal keep their order, as a user expects when
    // sorting by one column after another. The list itself doesn't move meanwhile, and the places
    // passed to the comparison still name its rows.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        LPARAM x = by_param ? items[a].param : LPARAM(a);
        LPARAM y = by_param ? items[b].param : LPARAM(b);
        return compare(x, y, LPARAM(wp)) < 0;
    });
    ListViewState *now = StateOf<ListViewState>(hwnd);
    if (!now || now->items.size() != items.size()) return FALSE;
    for (size_t i = 0; i < order.size(); i++) now->items[i] = items[order[i]];
    Invalidate(hwnd);
    return TRUE;
}

LRESULT LvSetExtendedStyle(HWND hwnd, ListViewState &st, WPARAM wp, LPARAM lp)
{
    DWORD old = st.exstyle;
    // A mask of 0 means that all bits are replaced. Otherwise the bits outside the mask keep their
    // value.
    DWORD mask = wp ? DWORD(wp) : 0xFFFFFFFF;
    st.exstyle = (st.exstyle & ~mask) | (DWORD(lp) & mask);
    Invalidate(hwnd);
    return old;
}

// Draws headers and rows from the top, as the list has no scroll position. Outside report mode a
// row shows its first cell alone and no header line is drawn.
void LvPaint(HWND hwnd, const Window &w, const ListViewState &st)
{
    PAINTSTRUCT ps;
    RECT r;
    HDC hdc = BeginFilledPaint(hwnd, w, st.bk, &ps, &r);
    bool report = (w.style & LVS_TYPEMASK) == LVS_REPORT;
    int y = 0;
    if (report && !(w.style & LVS_NOCOLUMNHEADER)) {
        RECT head{0, 0, r.right, kLineHeight};
        FillRect(hdc, &head, GetSysColorBrush(COLOR_BTNFACE));
        int x = 0;
        for (auto &c : st.columns) {
            DrawTextRun(hdc, x + 3, 0, c.text);
            x += c.width;
        }
        y = kLineHeight;
    }
    for (auto &item : st.items) {
        // Rows below the client area are not drawn.
        if (y >= r.bottom) break;
        bool sel = (item.state & LVIS_SELECTED) != 0;
        if (sel) {
            RECT row{0, y, r.right, y + kLineHeight};
            FillRect(hdc, &row, GetSysColorBrush(COLOR_HIGHLIGHT));
        }
        // Set for each row, since the colour chosen for a selected row would otherwise carry over
        // to the next.
        SetTextColor(hdc, GetSysColor(sel ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        int x = 0;
        // At least one column is drawn, so a report list with no columns yet still shows its first
        // cells.
        size_t ncols = report ? std::max<size_t>(st.columns.size(), 1) : 1;
        for (size_t c = 0; c < ncols; c++) {
            if (c < item.cells.size()) DrawTextRun(hdc, x + 3, y, item.cells[c]);
            x += c < st.columns.size() ? st.columns[c].width : 100;
        }
        y += kLineHeight;
    }
    EndPaint(hwnd, &ps);
}

LRESULT LvNotifyFocus(HWND hwnd, UINT code)
{
    NMHDR h{};
    NotifyParent(hwnd, &h, code);
    return 0;
}

} // namespace

LRESULT CALLBACK ListViewProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    Window *w = Get(hwnd);
    auto *st = StateOf<ListViewState>(hwnd);
    // Messages can arrive before the state exists or after it is gone.
    if (!w || !st) return DefWindowProcA(hwnd, msg, wp, lp);
    int count = int(st->items.size());
    auto valid = [&](int i) { return i >= 0 && i < count; };
    switch (msg) {
    case LVM_GETITEMCOUNT: return count;
    case LVM_INSERTCOLUMNA: return LvInsertColumn(hwnd, *st, wp, lp);
    case LVM_DELETECOLUMN: return LvDeleteColumn(hwnd, *st, wp);
    case LVM_GETCOLUMNA:
    case LVM_SETCOLUMNA: return LvColumnInfo(hwnd, *st, msg == LVM_GETCOLUMNA, wp, lp);
    case LVM_GETCOLUMNWIDTH: return int(wp) >= 0 && size_t(wp) < st->columns.size() ? st->columns[wp].width : 0;
    case LVM_SETCOLUMNWIDTH: return LvSetColumnWidth(hwnd, *st, wp, lp);
    // There is no header window; the titles are drawn by LvPaint and clicks on them come from
    // UserClicksHeader.
    case LVM_GETHEADER: return 0;
    case LVM_INSERTITEMA: return LvInsertItem(hwnd, *w, *st, lp);
    case LVM_SETITEMA:
    case LVM_GETITEMA: return LvItemInfo(hwnd, *st, msg == LVM_GETITEMA, lp);
    case LVM_DELETEITEM: return LvDeleteItem(hwnd, *st, wp);
    case LVM_DELETEALLITEMS: return LvDeleteAllItems(hwnd);
    case LVM_GETNEXTITEM: return LvNextItem(*st, wp, lp);
    case LVM_FINDITEMA: return LvFindItem(*st, wp, lp);
    case LVM_GETITEMRECT:
        if (!valid(int(wp)) || !lp) return FALSE;
        *(RECT *)lp = RECT{0, (int(wp) + 1) * kLineHeight, ClientWidth(*w), (int(wp) + 2) * kLineHeight};
        return TRUE;
    // Nothing scrolls, so these have no work to do and report success, and the top index below is
    // always 0.
    case LVM_ENSUREVISIBLE:
    case LVM_REDRAWITEMS:
    case LVM_UPDATE: return TRUE;
    case LVM_GETTOPINDEX: return 0;
    // One line is taken off for the headers: a client area 10 lines high holds 9 rows. The answer
    // is at least 1, so a caller may divide by it.
    case LVM_GETCOUNTPERPAGE: return std::max(1, ClientHeight(*w) / kLineHeight - 1);
    case LVM_SETITEMSTATE: return LvSetItemState(hwnd, *st, wp, lp);
    case LVM_GETITEMSTATE: return valid(int(wp)) ? LRESULT(st->items[wp].state & UINT(lp)) : 0;
    case LVM_GETITEMTEXTA: return LvGetItemText(*st, wp, lp);
    case LVM_SETITEMTEXTA: return LvSetItemText(hwnd, *st, wp, lp);
    // This reserves memory and adds no rows, so LVM_GETITEMCOUNT stays the same.
    case LVM_SETITEMCOUNT: st->items.reserve(size_t(wp)); return TRUE;
    case LVM_SORTITEMS:
    case LVM_SORTITEMSEX: return LvSortItems(hwnd, *st, msg == LVM_SORTITEMS, wp, lp);
    case LVM_GETSELECTEDCOUNT:
        return std::count_if(st->items.begin(), st->items.end(), [](const LVItem &i) { return (i.state & LVIS_SELECTED) != 0; });
    case LVM_SETEXTENDEDLISTVIEWSTYLE: return LvSetExtendedStyle(hwnd, *st, wp, lp);
    case LVM_GETEXTENDEDLISTVIEWSTYLE: return st->exstyle;
    case LVM_GETSELECTIONMARK: return st->mark;
    case LVM_SETSELECTIONMARK: return std::exchange(st->mark, int(lp));
    case LVM_GETBKCOLOR: return st->bk;
    case LVM_SETBKCOLOR: st->bk = COLORREF(lp); Invalidate(hwnd); return TRUE;
    case LVM_GETIMAGELIST:
    case LVM_SETIMAGELIST: return 0;
    case WM_SETFOCUS: return LvNotifyFocus(hwnd, NM_SETFOCUS);
    case WM_KILLFOCUS: return LvNotifyFocus(hwnd, NM_KILLFOCUS);
    case WM_ENABLE: Invalidate(hwnd); return 0;
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_PAINT: LvPaint(hwnd, *w, *st); return 0;
    default: return DefWindowProcA(hwnd, msg, wp, lp);
    }
}

// Plays a click on a row. The choice is a row as ResolveRow reads it, and a leading "+" adds it to
// the selection instead of replacing it. False means the click could not be made, and a missing or
// refused row is explained in why.
bool UserChoosesList(HWND lv, const std::string &choice, std::string *why)
{
    Window *w = Get(lv);
    auto *st = StateOf<ListViewState>(lv);
    if (!w || !st) return false;
    bool add = !choice.empty() && choice[0] == '+';
    std::string item = add ? choice.substr(1) : choice;
    int i = ResolveRow(*st, item);
    if (i < 0) {
        *why = "the list has no row \"" + item + "\"";
        return false;
    }
    if (add && (w->style & LVS_SINGLESEL)) {
        *why = "the list takes one row only";
        return false;
    }
    SetFocus(lv);
    // Moving the focus runs the parent's handlers. If they close the list the click has still
    // happened, hence true.
    if (!(st = StateOf<ListViewState>(lv))) return true;
    if (!add)
        for (int k = 0; k < int(st->items.size()); k++)
            if (k != i && (st->items[size_t(k)].state & LVIS_SELECTED)) SetItemState(lv, *st, k, 0, LVIS_SELECTED);
    if (!(st = StateOf<ListViewState>(lv)) || size_t(i) >= st->items.size()) return true;
    // The selection changes before NM_CLICK goes out, so the parent's click handler finds the new
    // row already selected.
    ApplyItemState(lv, *st, i, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    NMITEMACTIVATE nm{};
    nm.iItem = i;
    NotifyParent(lv, &nm.hdr, NM_CLICK);
    return true;
}

// Plays a double click on the focused row or, if none has the focus, on the topmost selected one.
bool UserDoubleClicksList(HWND lv, std::string *)
{
    auto *st = StateOf<ListViewState>(lv);
    if (!st) return false;
    int item = -1;
    for (int k = 0; k < int(st->items.size()); k++)
        if (st->items[size_t(k)].state & LVIS_FOCUSED) item = k;
    // The loop runs upwards without stopping, so the last hit it keeps is the lowest index.
    if (item < 0)
        for (int k = int(st->items.size()) - 1; k >= 0; k--)
            if (st->items[size_t(k)].state & LVIS_SELECTED) item = k;
    NMITEMACTIVATE nm{};
    nm.iItem = item;
    NotifyParent(lv, &nm.hdr, NM_DBLCLK);
    // With no row, the double click is reported with item -1 and nothing is activated. The window
    // is looked up again because a handler of NM_DBLCLK may close it.
    if (item >= 0 && Get(lv)) {
        NMITEMACTIVATE act{};
        act.iItem = item;
        NotifyParent(lv, &act.hdr, LVN_ITEMACTIVATE);
    }
    return true;
}

bool UserClicksHeader(HWND lv, const std::string &column, std::string *why)
{
    Window *w = Get(lv);
    auto *st = StateOf<ListViewState>(lv);
    if (!w || !st) {
        *why = "the control has no column headers";
        return false;
    }
    // Both styles leave no header that answers a click, so the parent must not get
    // LVN_COLUMNCLICK.
    if (w->style & (LVS_NOSORTHEADER | LVS_NOCOLUMNHEADER)) {
        *why = "the column headers take no clicks";
        return false;
    }
    int c = -1;
    char *end = nullptr;
    // A number, with or without "#", is a column counted from 0 if there is one at that place.
    long n = strtol(column.c_str() + (column.size() > 1 && column[0] == '#' ? 1 : 0), &end, 10);
    if (!column.empty() && end && !*end && n >= 0 && n < long(st->columns.size())) c = int(n);
    // Otherwise the text is compared with the titles, as they stand and without a sort mark, so
    // "Name" still finds the column once the program shows it as "Name ^". A title such as "2024"
    // is found here too, its number being past the last column.
    for (size_t i = 0; c < 0 && i < st->columns.size(); i++)
        if (EqualNoCase(st->columns[i].text, column) || EqualNoCase(HeaderWithoutMark(st->columns[i].text), column))
            c = int(i);
    if (c < 0) {
        *why = "the list has no column \"" + column + "\"";
        return false;
    }
    NotifyList(lv, LVN_COLUMNCLICK, -1, c, 0, 0, 0, 0);
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Progress bars.

LRESULT CALLBACK ProgressProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    Window *w = Get(hwnd);
    auto *st = StateOf<ProgressState>(hwnd);
    if (!w || !st) return DefWindowProcA(hwnd, msg, wp, lp);
    // Shared end of each message that can move the bar: pulls the position into the range,
    // whichever end is larger, and reports a change just when there is one. It returns the
    // position it was given, which is what the position messages answer.
    auto moved = [&](int old) {
        st->pos = std::clamp(st->pos, std::min(st->low, st->high), std::max(st->low, st->high));
        if (st->pos != old) {
            Invalidate(hwnd);
            ProgressMoved(hwnd);
        }
        return LRESULT(old);
    };
    switch (msg) {
    case PBM_SETRANGE:
    case PBM_SETRANGE32: {
        LRESULT old = MAKELRESULT(WORD(st->low), WORD(st->high));
        // PBM_SETRANGE packs both ends into lParam as unsigned 16-bit values; PBM_SETRANGE32 has a
        // full parameter for each.
        if (msg == PBM_SETRANGE) st->low = LOWORD(lp), st->high = HIWORD(lp);
        else st->low = int(wp), st->high = int(lp);
        int before = st->pos;
        // A narrower range can move the position: at 80, a new range of 0 to 50 brings it to 50
        // and reports the move.
        moved(before);
        // The filled part depends on the range too, so it is repainted even if the position
        // stayed.
        Invalidate(hwnd);
        return old;
    }
    case PBM_GETRANGE: {
        if (lp) ((PBRANGE *)lp)->iLow = st->low, ((PBRANGE *)lp)->iHigh = st->high;
        return wp ? st->low : st->high;
    }
    case PBM_SETPOS: {
        int old = st->pos;
        st->pos = int(wp);
        return moved(old);
    }
    case PBM_DELTAPOS: {
        int old = st->pos;
        // The increment is signed, so it can also move the bar back.
        st->pos += int(wp);
        return moved(old);
    }
    case PBM_SETSTEP: {
        int old = st->step;
        st->step = int(wp);
        return old;
    }
    case PBM_STEPIT: {
        int old = st->pos;
        st->pos += st->step;
        // A step past the end starts again from the low end: in 0 to 100, 95 plus 10 is 105, which
        // becomes 0 + 5 - 1 = 4.
        if (st->pos > std::max(st->low, st->high)) st->pos = st->low + (st->pos - std::max(st->low, st->high)) - 1;
        return moved(old);
    }
    case PBM_GETPOS: return st->pos;
    case PBM_SETBARCOLOR:
    case PBM_SETBKCOLOR: Invalidate(hwnd); return LRESULT(0xFF000000); // CLR_DEFAULT
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(hwnd, &ps);
        RECT r{0, 0, ClientWidth(*w), ClientHeight(*w)};
        FillRect(hdc, &r, GetSysColorBrush(COLOR_BTNFACE));
        FrameRect(hdc, &r, GetSysColorBrush(COLOR_BTNSHADOW));
        int range = st->high - st->low;
        // An empty range would divide by zero, and the two pixels are the frame's left and right
        // edges.
        if (range > 0 && r.right > 2) {
            // The product is taken in 64 bits so that large ranges don't overflow. For a width of
            // 102 and position 25 of 0 to 100, the bar spans 100 * 25 / 100 = 25 pixels.
            RECT bar{1, 1, 1 + int((long long)(r.right - 2) * (st->pos - st->low) / range), r.bottom - 1};
            FillRect(hdc, &bar, GetSysColorBrush(COLOR_HIGHLIGHT));
        }
        EndPaint(hwnd, &ps);
        return 0;
    }
    default: return DefWindowProcA(hwnd, msg, wp, lp);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Tooltips: they keep their tools; there is no pointer to show them.

namespace {

Tool *FindTool(TooltipState &st, const TOOLINFOA *ti)
{
    if (!ti) return nullptr;
    for (auto &t : st.tools)
        if (t.hwnd == ti->hwnd && t.id == ti->uId) return &t;
    return nullptr;
}

std::string ToolText(const TOOLINFOA *ti)
{
    if (!ti->lpszText || ti->lpszText == LPSTR_TEXTCALLBACKA) return "";
    // A small number in place of a pointer is a string resource's id. It is kept as "#" and the
    // number, so 42 becomes "#42", and must not be read as an address.
    if (IS_INTRESOURCE(ti->lpszText)) return "#" + std::to_string((uintptr_t)ti->lpszText);
    return ti->lpszText;
}

} // namespace

LRESULT CALLBACK TooltipProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    Window *w = Get(hwnd);
    auto *st = StateOf<TooltipState>(hwnd);
    if (!w || !st) return DefWindowProcA(hwnd, msg, wp, lp);
    auto *ti = (TOOLINFOA *)lp;
    // lParam is a tool record only for the tool messages: other messages carry points or nothing there.
    bool tool_message = msg == TTM_ADDTOOLA || msg == TTM_DELTOOLA || msg == TTM_NEWTOOLRECTA ||
                        msg == TTM_GETTOOLINFOA || msg == TTM_SETTOOLINFOA || msg == TTM_UPDATETIPTEXTA ||
                        msg == TTM_GETTEXTA;
    // The structure's size is read only once the message is known to carry one. Tool messages with
    // a shorter structure than the first version are refused or ignored.
    bool info_ok = tool_message && ti && ti->cbSize >= TTTOOLINFOA_V1_SIZE;
    switch (msg) {
    case TTM_ADDTOOLA: {
        if (!info_ok) return FALSE;
        Tool t;
        t.flags = ti->uFlags;
        t.hwnd = ti->hwnd;
        t.id = ti->uId;
        t.rect = ti->rect;
        t.inst = ti->hinst;
        t.text = ToolText(ti);
        // The first version of the structure ends before lParam, so the field is read just when
        // the caller's size covers it.
        if (ti->cbSize >= TTTOOLINFOA_V2_SIZE) t.lparam = ti->lParam;
        // Adding a tool with a known window and id replaces the old one, which keeps the pair
        // unique for FindTool.
        if (Tool *old = FindTool(*st, ti)) *old = t;
        else st->tools.push_back(t);
        return TRUE;
    }
    case TTM_DELTOOLA:
        if (info_ok)
            st->tools.erase(std::remove_if(st->tools.begin(), st->tools.end(),
                                           [&](const Tool &t) { return t.hwnd == ti->hwnd && t.id == ti->uId; }),
                            st->tools.end());
        return 0;
    case TTM_NEWTOOLRECTA:
        if (info_ok)
            if (Tool *t = FindTool(*st, ti)) t->rect = ti->rect;
        return 0;
    case TTM_GETTOOLINFOA: {
        Tool *t = info_ok ? FindTool(*st, ti) : nullptr;
        if (!t) return FALSE;
        ti->uFlags = t->flags;
        ti->rect = t->rect;
        ti->hinst = t->inst;
        // The caller must supply a buffer for the text. The message carries no length, so 80
        // characters with the NUL are the limit.
        if (ti->lpszText && ti->lpszText != LPSTR_TEXTCALLBACKA && !IS_INTRESOURCE(ti->lpszText))
            CopyText(t->text, ti->lpszText, 80);
        return TRUE;
    }
    case TTM_SETTOOLINFOA: {
        Tool *t = info_ok ? FindTool(*st, ti) : nullptr;
        if (t) t->flags = ti->uFlags, t->rect = ti->rect, t->text = ToolText(ti);
        return 0;
    }
    case TTM_UPDATETIPTEXTA:
        if (info_ok)
            if (Tool *t = FindTool(*st, ti)) t->text = ToolText(ti);
        return 0;
    case TTM_GETTEXTA: {
        Tool *t = info_ok ? FindTool(*st, ti) : nullptr;
        // Here wParam may give the buffer's size; 0 falls back to 80.
        if (t && ti->lpszText) CopyText(t->text, ti->lpszText, wp ? int(wp) : 80);
        return 0;
    }
    case TTM_GETTOOLCOUNT: return LRESULT(st->tools.size());
    case TTM_ACTIVATE: st->active = wp != 0; return 0;
    case TTM_TRACKACTIVATE:
        st->tracking = wp != 0;
        // Shown without being activated, so the window in use keeps the focus.
        if (st->tracking) ShowWindow(hwnd, SW_SHOWNA);
        else ShowWindow(hwnd, SW_HIDE);
        return 0;
    // The coordinates are signed, as screens left of or above the main one have negative ones.
    case TTM_TRACKPOSITION: st->track = POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}; return 0;
    case TTM_SETMAXTIPWIDTH: {
        int old = st->max_width;
        st->max_width = int(lp);
        return old;
    }
    case TTM_GETMAXTIPWIDTH: return st->max_width;
    case TTM_SETTITLEA:
        if (wp > TTI_ERROR) return FALSE;
        st->icon = int(wp);
        // The title is copied, so the caller's string need not outlive the message.
        st->title = lp ? (const char *)lp : "";
        return TRUE;
    case TTM_SETTIPBKCOLOR: st->bk = COLORREF(wp), st->bk_set = true; return 0;
    case TTM_SETTIPTEXTCOLOR: st->fg = COLORREF(wp), st->fg_set = true; return 0;
    case TTM_GETTIPBKCOLOR: return st->bk_set ? st->bk : GetSysColor(COLOR_INFOBK);
    case TTM_GETTIPTEXTCOLOR: return st->fg_set ? st->fg : GetSysColor(COLOR_INFOTEXT);
    case TTM_SETDELAYTIME:
        // The delay is the signed low word of lParam; an index above 3 is ignored.
        if (wp <= 3) st->delays[wp] = int(short(LOWORD(lp)));
        return 0;
    case TTM_GETDELAYTIME: return wp <= 3 ? st->delays[wp] : 0;
    case TTM_POP:
    case TTM_UPDATE:
    case TTM_RELAYEVENT: return 0;
    default: return DefWindowProcA(hwnd, msg, wp, lp);
    }
}

// Returns the text a person would see on pointing at a control. It goes through the tooltip
// windows among the top-level ones, skips those switched off, and takes the first tool with a
// non-empty text.
std::string TooltipFor(HWND control)
{
    Window *c = Get(control);
    if (!c) return "";
    for (HWND top : TopLevelWindows()) {
        Window *w = Get(top);
        auto *st = w ? dynamic_cast<TooltipState *>(w->state.get()) : nullptr;
        if (!st || !st->active) continue;
        for (auto &t : st->tools) {
            // With TTF_IDISHWND the tool's id is the control's handle; otherwise the tool belongs
            // to the window named in hwnd.
            bool hit = (t.flags & TTF_IDISHWND) ? (HWND)t.id == control : (t.hwnd == control);
            if (hit && !t.text.empty()) return t.text;
        }
    }
    return "";
}

LRESULT CALLBACK HeaderProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) { return DefWindowProcA(hwnd, msg, wp, lp); }

// ---------------------------------------------------------------------------------------------------------
// Rich edits.

namespace {

// What an RTF reader shows of an RTF text: groups of tables and destinations are dropped.
std::string RtfToText(const std::string &rtf)
{
    std::string out;
    // One entry for each open group, plus one for text outside them, telling whether its text is
    // dropped. A group starts with its parent's value, so whatever is nested in a dropped group is
    // dropped too.
    std::vector<bool> skip{false};
    int unicode_skip = 1, pending_skip = 0;
    for (size_t i = 0; i < rtf.size();) {
        char c = rtf[i];
        if (c == '{') {
            bool inherited = skip.back();
            skip.push_back(inherited);
            // "{\*" marks a destination that a reader may ignore if it doesn't know it; all of
            // these are dropped.
            if (rtf.compare(i + 1, 2, "\\*") == 0) skip.back() = true;
            i++;
            continue;
        }
        if (c == '}') {
            // The bottom entry stays even if the text closes more groups than it opened, because
            // the code below relies on skip.back().
            if (skip.size() > 1) skip.pop_back();
            i++;
            continue;
        }
        // Line breaks in the RTF source are layout; real ones come from the control words.
        if (c == '\r' || c == '\n') {
            i++;
            continue;
        }
        if (c != '\\') {
            if (pending_skip > 0) pending_skip--;
            else if (!skip.back()) out += c;
            i++;
            continue;
        }
        if (i + 1 >= rtf.size()) break;
        char n = rtf[i + 1];
        if (n == '\\' || n == '{' || n == '}') {
            if (!skip.back()) out += n;
            i += 2;
            continue;
        }
        if (n == '\'') {
            if (i + 3 < rtf.size()) {
                std::string hex = rtf.substr(i + 2, 2);
                char *end = nullptr;
                long v = strtol(hex.c_str(), &end, 16);
                // An escaped byte such as \'e9 counts as one fallback character. Outside a
                // fallback it adds the byte 0xE9 as it is, without code page conversion.
                if (pending_skip > 0) pending_skip--;
                else if (!skip.back() && end && !*end) out += char(v);
            }
            i += 4;
            continue;
        }
        if (!isalpha((unsigned char)n)) {
            if (n == '~' && !skip.back()) out += ' ';
            i += 2;
            continue;
        }
        // A control word is a run of letters, then an optional signed number, then at most one
        // space that belongs to the word. So "\b1 x" yields the word "b", the number 1 and the
        // text "x".
        size_t j = i + 1;
        while (j < rtf.size() && isalpha((unsigned char)rtf[j])) j++;
        std::string word = rtf.substr(i + 1, j - i - 1);
        long param = 0;
        bool has_param = false;
        size_t k = j;
        if (k < rtf.size() && (rtf[k] == '-' || isdigit((unsigned char)rtf[k]))) {
            size_t p = k + 1;
            while (p < rtf.size() && isdigit((unsigned char)rtf[p])) p++;
            param = strtol(rtf.substr(k, p - k).c_str(), nullptr, 10);
            has_param = true;
            k = p;
        }
        if (k < rtf.size() && rtf[k] == ' ') k++;
        i = k;
        if (word == "fonttbl" || word == "colortbl" || word == "stylesheet" || word == "info" || word == "pict" ||
            word == "header" || word == "footer" || word == "listtable" || word == "listoverridetable") {
            // The mark is set on the innermost open group, so text resumes at the brace that
            // closes it.
            skip.back() = true;
        } else if (skip.back()) {
            continue;
        } else if (word == "par" || word == "line" || word == "row") {
            out += "\r\n";
        } else if (word == "tab" || word == "cell") {
            out += '\t';
        } else if (word == "uc" && has_param) {
            unicode_skip = int(param);
        } else if (word == "u" && has_param) {
            out += (param >= 0 && param < 256) ? char(param) : '?';
            pending_skip = unicode_skip;
        } else if (word == "emdash" || word == "endash") {
            out += '-';
        } else if (word == "lquote" || word == "rquote") {
            out += '\'';
        } else if (word == "ldblquote" || word == "rdblquote") {
            out += '"';
        }
    }
    return out;
}

void NotifyRichChange(HWND hwnd, RichEditState &st)
{
    Invalidate(hwnd);
    // Each notification goes out only if the program asked for it with EM_SETEVENTMASK.
    if (st.event_mask & ENM_UPDATE) NotifyCommand(hwnd, EN_UPDATE);
    if (st.event_mask & ENM_CHANGE) NotifyCommand(hwnd, EN_CHANGE);
}

// Replaces the selection, cut to what the limit allows, moves the format runs along and leaves the
// caret after the new text. Callers that replace the whole text select it first, and they send the
// change notification themselves.
void RichReplace(HWND hwnd, Window &w, RichEditState &st, const std::string &insert)
{
    int len = int(w.text.size());
    int a = std::clamp(std::min(st.sel_start, st.sel_end), 0, len);
    int b = std::clamp(std::max(st.sel_start, st.sel_end), 0, len);
    std::string add = insert;
    // The text being replaced doesn't count against the limit: with a limit of 10, a text of 8 and
    // 3 selected, 5 remain and 5 more fit.
    size_t room = st.limit > w.text.size() - size_t(b - a) ? st.limit - (w.text.size() - size_t(b - a)) : 0;
    if (add.size() > room) add.resize(room);
    w.text.replace(size_t(a), size_t(b - a), add);
    int delta = int(add.size()) - (b - a);
    for (auto &run : st.runs) {
        // Runs after the replaced part shift by the change in length. One that reaches into it has
        // its end moved instead, but not before the place of the replacement: a run from 2 to 8,
        // with 4 to 6 replaced by 5 characters, ends at 11.
        if (run.start >= b) run.start += delta, run.end += delta;
        else if (run.end > a) run.end = std::max(a, run.end + delta);
    }
    // Added last, so that it overrides the run it may stand in. An empty insertion would give a
    // run that covers nothing.
    if (st.has_insertion && !add.empty()) st.runs.push_back(CharRun{a, a + int(add.size()), st.insertion});
    st.sel_start = st.sel_end = a + int(add.size());
}

// Copies just the fields that the source's mask names, and adds those names to the target's mask.
// Effects are taken bit by bit: a mask of CFM_BOLD with no effect set turns bold off and leaves
// italic alone.
void MergeFormat(CHARFORMATA &into, const CHARFORMATA &from)
{
    DWORD m = from.dwMask;
    DWORD effects = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_PROTECTED | CFM_LINK;
    into.dwEffects = (into.dwEffects & ~(m & effects)) | (from.dwEffects & m & effects);
    if (m & CFM_COLOR) {
        into.crTextColor = from.crTextColor;
        // The automatic colour has no mask bit of its own here; it is switched on or off together
        // with the colour.
        into.dwEffects = (into.dwEffects & ~CFE_AUTOCOLOR) | (from.dwEffects & CFE_AUTOCOLOR);
    }
    if (m & CFM_SIZE) into.yHeight = from.yHeight;
    if (m & CFM_OFFSET) into.yOffset = from.yOffset;
    if (m & CFM_CHARSET) into.bCharSet = from.bCharSet;
    if (m & CFM_FACE) {
        memcpy(into.szFaceName, from.szFaceName, sizeof into.szFaceName);
        // The name comes from the caller and may fill the whole array, so the end is forced.
        into.szFaceName[sizeof into.szFaceName - 1] = 0;
        into.bPitchAndFamily = from.bPitchAndFamily;
    }
    into.dwMask |= m;
}

} // namespace

namespace {

// One handler per message of the rich edit, as for the list view.

// The selection's ends in order, not clamped to the text.
int RichSelFirst(const RichEditState &st) { return std::min(st.sel_start, st.sel_end); }
int RichSelLast(const RichEditState &st) { return std::max(st.sel_start, st.sel_end); }

void RichCreate(RichEditState &st)
{
    st.default_format.cbSize = sizeof(CHARFORMATA);
    // The mask names each field that has a default, since EM_GETCHARFORMAT returns it to say which
    // values are valid.
    st.default_format.dwMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_COLOR | CFM_SIZE | CFM_FACE;
    st.default_format.dwEffects = CFE_AUTOCOLOR;
    st.default_format.yHeight = 180;
    strcpy(st.default_format.szFaceName, "Microsoft Sans Serif");
    st.paragraph.cbSize = sizeof(PARAFORMAT);
    st.paragraph.wAlignment = PFA_LEFT;
}

// A text that opens as RTF is kept as RTF and shown as the text it holds.
std::string RichTakeText(RichEditState &st, const char *given)
{
    std::string text = given ? given : "";
    if (text.compare(0, 5, "{\\rtf") == 0) {
        st.rtf += text;
        text = RtfToText(text);
    }
    return text;
}

LRESULT RichSetText(HWND hwnd, Window &w, RichEditState &st, LPARAM lp)
{
    w.text = RichTakeText(st, (const char *)lp);
    // The old runs are offsets into a text that no longer exists.
    st.runs.clear();
    st.sel_start = st.sel_end = 0;
    NotifyRichChange(hwnd, st);
    return TRUE;
}

LRESULT RichGetSel(const RichEditState &st, WPARAM wp, LPARAM lp)
{
    DWORD a = DWORD(RichSelFirst(st)), b = DWORD(RichSelLast(st));
    if (wp) *(DWORD *)wp = a;
    if (lp) *(DWORD *)lp = b;
    // The packed answer has 16 bits for each end, so a larger offset gives -1; the pointers
    // receive the full values either way.
    return (a > 0xFFFF || b > 0xFFFF) ? -1 : MAKELRESULT(a, b);
}

// EM_SETSEL and EM_EXSETSEL: a start of -1 drops the selection and keeps the caret at its end.
LRESULT RichSetSel(RichEditState &st, int len, UINT msg, WPARAM wp, LPARAM lp)
{
    int a, b;
    if (msg == EM_SETSEL) a = int(wp), b = int(lp);
    else if (lp) a = ((CHARRANGE *)lp)->cpMin, b = ((CHARRANGE *)lp)->cpMax;
    else return 0;
    if (a == -1) {
        st.sel_start = st.sel_end = RichSelLast(st);
    } else {
        // A negative end means the end of the text, so 0 and -1 select everything.
        if (b < 0 || b > len) b = len;
        st.sel_start = std::clamp(a, 0, len);
        st.sel_end = b;
    }
    // A format chosen at the caret is dropped once the selection is set again.
    st.has_insertion = false;
    return RichSelLast(st);
}

LRESULT RichSetTextEx(HWND hwnd, Window &w, RichEditState &st, WPARAM wp, LPARAM lp)
{
    auto *ex = (const SETTEXTEX *)wp;
    std::string text = RichTakeText(st, (const char *)lp);
    // Without ST_SELECTION the whole text is selected first, so that RichReplace swaps all of it
    // and applies the limit. A null SETTEXTEX is treated the same way.
    if (!ex || !(ex->flags & ST_SELECTION)) st.sel_start = 0, st.sel_end = int(w.text.size()), st.runs.clear();
    RichReplace(hwnd, w, st, text);
    NotifyRichChange(hwnd, st);
    return 1;
}

LRESULT RichLineFromChar(const Window &w, const RichEditState &st, int ch)
{
    if (ch < 0) ch = st.sel_end;
    int line = 0;
    for (int i = 0; i < ch && size_t(i) < w.text.size(); i++)
        if (w.text[size_t(i)] == '\n') line++;
    return line;
}

// The format in force at a place: the last run that covers it, else the one given.
CHARFORMATA RichFormatAt(const RichEditState &st, int at, CHARFORMATA f)
{
    // The loop doesn't stop at the first hit, because later runs override earlier ones.
    for (auto &run : st.runs)
        if (run.start <= at && at < run.end) f = run.format;
    return f;
}

LRESULT RichSetCharFormat(HWND hwnd, RichEditState &st, WPARAM wp, LPARAM lp)
{
    auto *cf = (const CHARFORMATA *)lp;
    if (!cf || cf->cbSize < sizeof(CHARFORMATA) - 2) return FALSE;
    // The change goes into the default and into each run, since the runs would otherwise keep
    // hiding it.
    if (wp & SCF_ALL) {
        MergeFormat(st.default_format, *cf);
        for (auto &run : st.runs) MergeFormat(run.format, *cf);
    } else if (wp & (SCF_SELECTION | SCF_WORD)) {
        int a = RichSelFirst(st), b = RichSelLast(st);
        // The fields the caller doesn't name are taken from the format at the start of the
        // selection.
        CHARFORMATA f = RichFormatAt(st, a, st.has_insertion ? st.insertion : st.default_format);
        MergeFormat(f, *cf);
        // With nothing selected there is no text to format, so the result waits for the next
        // insertion.
        if (a == b) {
            st.insertion = f;
            st.has_insertion = true;
        } else {
            // The new run is laid over the old ones, which stay in the list and still apply
            // outside it.
            st.runs.push_back(CharRun{a, b, f});
        }
    } else {
        MergeFormat(st.default_format, *cf);
    }
    Invalidate(hwnd);
    return TRUE;
}

LRESULT RichGetCharFormat(const RichEditState &st, WPARAM wp, LPARAM lp)
{
    auto *cf = (CHARFORMATA *)lp;
    if (!cf || cf->cbSize < sizeof(CHARFORMATA) - 2) return 0;
    CHARFORMATA f = st.default_format;
    if (wp & SCF_SELECTION) f = RichFormatAt(st, RichSelFirst(st), st.has_insertion ? st.insertion : f);
    UINT size = cf->cbSize;
    // No more than the caller's structure holds is written. The copy overwrites its size field, so
    // the saved value is put back.
    memcpy(cf, &f, std::min<size_t>(size, sizeof f));
    cf->cbSize = size;
    return f.dwMask;
}

LRESULT RichSetParaFormat(RichEditState &st, LPARAM lp)
{
    auto *pf = (const PARAFORMAT *)lp;
    if (!pf || pf->cbSize < sizeof(PARAFORMAT)) return FALSE;
    DWORD m = pf->dwMask;
    PARAFORMAT &p = st.paragraph;
    // One paragraph format serves the whole control; it isn't kept for each paragraph.
    if (m & PFM_STARTINDENT) p.dxStartIndent = pf->dxStartIndent;
    if (m & PFM_OFFSETINDENT) p.dxStartIndent += pf->dxStartIndent;
    if (m & PFM_RIGHTINDENT) p.dxRightIndent = pf->dxRightIndent;
    if (m & PFM_OFFSET) p.dxOffset = pf->dxOffset;
    if (m & PFM_ALIGNMENT) p.wAlignment = pf->wAlignment;
    if (m & PFM_NUMBERING) p.wNumbering = pf->wNumbering;
    if (m & PFM_TABSTOPS) {
        // The count is held to the size of the tab array, so later readers can use it as a bound.
        p.cTabCount = std::clamp<SHORT>(pf->cTabCount, 0, MAX_TAB_STOPS);
        memcpy(p.rgxTabs, pf->rgxTabs, sizeof p.rgxTabs);
    }
    // PFM_OFFSETINDENT asks for an addition and names no field, so it isn't kept in the mask.
    p.dwMask |= m & ~PFM_OFFSETINDENT;
    return TRUE;
}

LRESULT RichGetParaFormat(const RichEditState &st, LPARAM lp)
{
    auto *pf = (PARAFORMAT *)lp;
    if (!pf || pf->cbSize < sizeof(PARAFORMAT)) return 0;
    *pf = st.paragraph;
    pf->cbSize = sizeof(PARAFORMAT);
    // All the stored groups are reported as valid, whether set by the program or still at their
    // defaults.
    pf->dwMask = PFM_STARTINDENT | PFM_RIGHTINDENT | PFM_OFFSET | PFM_ALIGNMENT | PFM_NUMBERING | PFM_TABSTOPS;
    return pf->dwMask;
}

// Reads the caller's stream to its end; the RTF formats are kept as RTF and shown as their text.
LRESULT RichStreamIn(HWND hwnd, Window &w, RichEditState &st, WPARAM wp, LPARAM lp)
{
    auto *es = (EDITSTREAM *)lp;
    if (!es || !es->pfnCallback) return 0;
    std::string data;
    BYTE buffer[4096];
    for (;;) {
        LONG got = 0;
        es->dwError = es->pfnCallback(es->dwCookie, buffer, sizeof buffer, &got);
        // The callback signals the end by delivering nothing, and a failure by its return value,
        // which the caller finds in dwError. What came before a failure is still used.
        if (es->dwError || got <= 0) break;
        // A callback that claims more than the buffer holds is cut to the buffer's size.
        data.append((const char *)buffer, size_t(std::min<LONG>(got, sizeof buffer)));
    }
    std::string text = data;
    if ((wp & 0xFF) == SF_RTF || (wp & 0xFF) == SF_RTFNOOBJS) {
        st.rtf += data;
        text = RtfToText(data);
    }
    // As for EM_SETTEXTEX, the whole text is selected unless the caller asked to replace the
    // selection.
    if (!(wp & SFF_SELECTION)) st.sel_start = 0, st.sel_end = int(w.text.size()), st.runs.clear();
    RichReplace(hwnd, w, st, text);
    NotifyRichChange(hwnd, st);
    return LRESULT(text.size());
}

// The text or the selection written to the caller's stream, as plain text or as RTF.
LRESULT RichStreamOut(const Window &w, const RichEditState &st, WPARAM wp, LPARAM lp)
{
    auto *es = (EDITSTREAM *)lp;
    if (!es || !es->pfnCallback) return 0;
    int len = int(w.text.size());
    std::string text = w.text;
    if (wp & SFF_SELECTION) {
        int a = std::clamp(RichSelFirst(st), 0, len), b = std::clamp(RichSelLast(st), 0, len);
        text = w.text.substr(size_t(a), size_t(b - a));
    }
    if ((wp & 0xFF) == SF_RTF) {
        std::string rtf = "{\\rtf1\\ansi ";
        for (char c : text) {
            // The characters that RTF itself uses are escaped. A line end becomes one \par,
            // because '\r' is dropped, and RtfToText turns it back into "\r\n".
            if (c == '\\' || c == '{' || c == '}') rtf += '\\', rtf += c;
            else if (c == '\n') rtf += "\\par ";
            else if (c != '\r') rtf += c;
        }
        text = rtf + "}";
    }
    size_t done = 0;
    // Sends pieces of up to 4096 bytes and goes on from what the callback says it took: 10000
    // bytes taken whole go as 4096, 4096 and 1808. An error or a piece not taken at all ends the
    // loop, and the result is the amount delivered.
    while (done < text.size()) {
        LONG put = 0;
        LONG n = LONG(std::min<size_t>(4096, text.size() - done));
        es->dwError = es->pfnCallback(es->dwCookie, (LPBYTE)(text.data() + done), n, &put);
        if (es->dwError || put <= 0) break;
        done += size_t(put);
    }
    return LRESULT(done);
}

LRESULT RichTextRange(const Window &w, LPARAM lp)
{
    auto *tr = (TEXTRANGEA *)lp;
    if (!tr || !tr->lpstrText) return 0;
    int len = int(w.text.size());
    int a = std::clamp(int(tr->chrg.cpMin), 0, len);
    // A negative end means the end of the text, and an end before the start gives an empty range.
    // The caller's buffer must hold the range and a NUL.
    int b = tr->chrg.cpMax < 0 ? len : std::clamp(int(tr->chrg.cpMax), a, len);
    memcpy(tr->lpstrText, w.text.data() + a, size_t(b - a));
    tr->lpstrText[b - a] = 0;
    return b - a;
}

LRESULT RichSelText(const Window &w, const RichEditState &st, LPARAM lp)
{
    int len = int(w.text.size());
    int a = std::clamp(RichSelFirst(st), 0, len);
    int b = std::clamp(RichSelLast(st), 0, len);
    // Without a buffer the message just answers the length; with one, it must have room for that
    // length and the NUL.
    if (lp) memcpy((char *)lp, w.text.data() + a, size_t(b - a)), ((char *)lp)[b - a] = 0;
    return b - a;
}

// The character under a point: its line by height, its column by width, within that line.
LRESULT RichCharFromPos(const Window &w, LPARAM lp)
{
    if (!lp) return 0;
    POINT pt = *(const POINT *)lp;
    int len = int(w.text.size());
    // If the point is below the last line, the search stops at the last line there is, as no
    // further '\n' moves the start.
    int line = std::max(0, int(pt.y) / kLineHeight), start = 0, seen = 0;
    for (int i = 0; i < len && seen < line; i++)
        if (w.text[size_t(i)] == '\n') seen++, start = i + 1;
    int end = start;
    while (end < len && w.text[size_t(end)] != '\r' && w.text[size_t(end)] != '\n') end++;
    // Kept inside the line, so a point to the right of its text gives the position just after the
    // last character.
    return std::clamp(start + int(pt.x) / kCharWidth, start, end);
}

void RichPaint(HWND hwnd, const Window &w, const RichEditState &st)
{
    PAINTSTRUCT ps;
    RECT r;
    HDC hdc = BeginFilledPaint(hwnd, w, st.background, &ps, &r);
    // The whole text is drawn in one format; the runs are stored for the messages that ask for
    // them and have no effect here.
    RECT t{2, 1, r.right - 2, r.bottom};
    DrawTextA(hdc, w.text.c_str(), -1, &t, DT_NOPREFIX | DT_WORDBREAK);
    EndPaint(hwnd, &ps);
}

} // namespace

LRESULT CALLBACK RichEditProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    Window *w = Get(hwnd);
    auto *st = StateOf<RichEditState>(hwnd);
    if (!w || !st) return DefWindowProcA(hwnd, msg, wp, lp);
    int len = int(w->text.size());
    switch (msg) {
    case WM_CREATE: RichCreate(*st); return 0;
    case WM_SETTEXT: return RichSetText(hwnd, *w, *st, lp);
    case EM_GETSEL: return RichGetSel(*st, wp, lp);
    case EM_SETSEL:
    case EM_EXSETSEL: return RichSetSel(*st, len, msg, wp, lp);
    case EM_EXGETSEL:
        if (lp) ((CHARRANGE *)lp)->cpMin = RichSelFirst(*st), ((CHARRANGE *)lp)->cpMax = RichSelLast(*st);
        return 0;
    case EM_REPLACESEL:
        RichReplace(hwnd, *w, *st, lp ? (const char *)lp : "");
        NotifyRichChange(hwnd, *st);
        return 0;
    case EM_SETTEXTEX: return RichSetTextEx(hwnd, *w, *st, wp, lp);
    // A limit of 0 asks for the default of 32767.
    case EM_EXLIMITTEXT: st->limit = lp ? size_t(lp) : 32767; return 0;
    case EM_LIMITTEXT: st->limit = wp ? size_t(wp) : 32767; return 0;
    case EM_GETLIMITTEXT: return LRESULT(st->limit);
    case EM_EXLINEFROMCHAR: return RichLineFromChar(*w, *st, int(lp));
    case EM_LINEFROMCHAR: return RichLineFromChar(*w, *st, int(wp));
    case EM_SETCHARFORMAT: return RichSetCharFormat(hwnd, *st, wp, lp);
    case EM_GETCHARFORMAT: return RichGetCharFormat(*st, wp, lp);
    case EM_SETPARAFORMAT: return RichSetParaFormat(*st, lp);
    case EM_GETPARAFORMAT: return RichGetParaFormat(*st, lp);
    case EM_SETBKGNDCOLOR: {
        // A nonzero wParam asks for the system's window colour and lParam is then ignored. The
        // colour is resolved now, so a later change of the system colour isn't followed.
        COLORREF old = std::exchange(st->background, wp ? GetSysColor(COLOR_WINDOW) : COLORREF(lp));
        Invalidate(hwnd);
        return old;
    }
    case EM_SETEVENTMASK: return std::exchange(st->event_mask, DWORD(lp));
    case EM_GETEVENTMASK: return st->event_mask;
    case EM_STREAMIN: return RichStreamIn(hwnd, *w, *st, wp, lp);
    case EM_STREAMOUT: return RichStreamOut(*w, *st, wp, lp);
    case EM_GETTEXTRANGE: return RichTextRange(*w, lp);
    case EM_GETSELTEXT: return RichSelText(*w, *st, lp);
    case EM_GETTEXTLENGTHEX: return len;
    case EM_SELECTIONTYPE: return st->sel_start == st->sel_end ? 0 : 1;
    case EM_SETOPTIONS: st->options = DWORD(lp); return st->options;
    case EM_GETOPTIONS: return st->options;
    case EM_SETTARGETDEVICE: return TRUE;
    case EM_AUTOURLDETECT:
    case EM_HIDESELECTION:
    case EM_REQUESTRESIZE:
    case EM_FORMATRANGE:
    case EM_CANPASTE: return 0;
    // The search isn't carried out; -1 is the answer for a text not found.
    case EM_FINDTEXT: return -1;
    case EM_SETREADONLY:
        // The flag is kept in the window style, where DescribeCommonControl reads it. It doesn't
        // stop the messages above from changing the text.
        if (wp) w->style |= ES_READONLY;
        else w->style &= ~ES_READONLY;
        return TRUE;
    case EM_SCROLLCARET:
    case EM_LINESCROLL: return TRUE;
    case EM_GETFIRSTVISIBLELINE: return 0;
    // An empty text still has one line, and a final '\n' opens another.
    case EM_GETLINECOUNT: return 1 + std::count(w->text.begin(), w->text.end(), '\n');
    case EM_CHARFROMPOS: return RichCharFromPos(*w, lp);
    case WM_SETFOCUS: NotifyCommand(hwnd, EN_SETFOCUS); return 0;
    case WM_KILLFOCUS: NotifyCommand(hwnd, EN_KILLFOCUS); return 0;
    case WM_GETDLGCODE: return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS | DLGC_WANTALLKEYS;
    case WM_PAINT: RichPaint(hwnd, *w, *st); return 0;
    default: return DefWindowProcA(hwnd, msg, wp, lp);
    }
}

// What a user sees of the common controls.
bool DescribeCommonControl(HWND control, compat::ui::ControlView *v)
{
    using compat::ui::ControlKind;
    Window *w = Get(control);
    if (!w) return false;
    switch (w->cls->builtin) {
    case Builtin::ListView: {
        auto *st = StateOf<ListViewState>(control);
        v->kind = ControlKind::ListView;
        v->text.clear();
        v->multiple = !(w->style & LVS_SINGLESEL);
        if (st) {
            for (auto &c : st->columns) v->columns.push_back(c.text);
            for (size_t i = 0; i < st->items.size(); i++) {
                std::string row;
                // Cells are joined with " | ", so a row of "a" and "b" reads "a | b". The selected
                // list holds row indexes that match the places in items.
                for (size_t c = 0; c < st->items[i].cells.size(); c++) row += (c ? " | " : "") + st->items[i].cells[c];
                v->items.push_back(row);
                if (st->items[i].state & LVIS_SELECTED) v->selected.push_back(int(i));
            }
        }
        return true;
    }
    case Builtin::Progress: {
        auto *st = StateOf<ProgressState>(control);
        v->kind = ControlKind::Progress;
        v->text.clear();
        if (st) v->pos = st->pos, v->low = st->low, v->high = st->high;
        return true;
    }
    case Builtin::RichEdit:
        // Reported as an ordinary multi-line edit. The text isn't touched here, so it stays as the
        // caller filled it in.
        v->kind = ControlKind::Edit;
        v->multiline = true;
        v->readonly = (w->style & ES_READONLY) != 0;
        return true;
    default: return false;
    }
}

} // namespace compat::user

// Nothing has to be loaded or registered through this call; it exists so that programs which make
// it still build and run.
void WINAPI InitCommonControls(void) {}

BOOL WINAPI InitCommonControlsEx(const INITCOMMONCONTROLSEX *icc)
{
    // Only the structure's size is checked; the classes asked for are not looked at.
    if (!icc || icc->dwSize != sizeof(INITCOMMONCONTROLSEX)) return FALSE;
    return TRUE;
}

BOOL WINAPI _TrackMouseEvent(LPTRACKMOUSEEVENT event) { return TrackMouseEvent(event); }
