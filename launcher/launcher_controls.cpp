// The controls dialog: keyboard and mouse keys and the controller button of
// each of the 25 pad actions, with key capture.
#include <cwctype>

#include "launcher/launcher.h"

// Edits a working copy of the bindings, g_ctl, in a modal window. controlsSettings fills it with
// ctlRead (layout defaults overlaid by the settings file), builds the controls and runs its own
// message loop until ctlProc sees the window destroyed. Changes go to g_ctl first and ctlRefresh
// then redraws from it; only OK calls ctlSave, so closing any other way discards them. A row
// number r ties everything together: it indexes this table, both default tables, g_ctl and the
// handle arrays, and is added to 700, 800 or 900 to form control ids. Rows 0 to 15, and no others,
// have a controller button, so reordering rows means changing all of these.
const CtlRow kCtl[25] = {
    {"a", u"A button", true},
    {"b", u"B button", true},
    {"x", u"X button", true},
    {"y", u"Y button", true},
    {"black", u"Black button", true},
    {"white", u"White button", true},
    {"lt", u"Left trigger", true},
    {"rt", u"Right trigger", true},
    {"start", u"Start", true},
    {"back", u"Back", true},
    {"dpad_up", u"D-pad up", true},
    {"dpad_down", u"D-pad down", true},
    {"dpad_left", u"D-pad left", true},
    {"dpad_right", u"D-pad right", true},
    {"ls_click", u"Left stick click", true},
    {"rs_click", u"Right stick click", true},
    {"move_up", u"Move forward", false},
    {"move_down", u"Move back", false},
    {"move_left", u"Move left", false},
    {"move_right", u"Move right", false},
    {"look_up", u"Right stick up", false},
    {"look_down", u"Right stick down", false},
    {"look_left", u"Right stick left", false},
    {"look_right", u"Right stick right", false},
    {"walk", u"Walk (hold)", false},
};

// CtlState::pad holds indexes into this list, 0 meaning no button. Entries 1 to 16 stand in the
// same order as rows 0 to 15 of kCtl, which lets ctlDefaults use r + 1: row 4 (black) gets entry
// 5, LB. The untranslated names are also what the settings file stores, so renaming one makes
// ctlRead ignore the old value.
const char16_t* const kPadSrc[17] = {
    u"None", u"A",     u"B",        u"X",          u"Y",          u"LB",          u"RB",          u"LT",       u"RT",
    u"Start", u"Back", u"D-pad up", u"D-pad down", u"D-pad left", u"D-pad right", u"LS click",    u"RS click",
};

// Used in both directions: keysText writes these names and parseKeys looks them up again. A name
// must not contain a comma, because parseKeys splits there first; that is why the comma key is
// spelled out.
const KeyName kKeyNames[50] = {
    {0x01, u"Mouse Left"}, {0x02, u"Mouse Right"}, {0x04, u"Mouse Middle"}, {0x05, u"Mouse 4"},
    {0x06, u"Mouse 5"},    {0x20, u"Space"},       {0x0D, u"Enter"},        {0x1B, u"Esc"},
    {0x09, u"Tab"},        {0x08, u"Backspace"},   {0x10, u"Shift"},        {0x11, u"Ctrl"},
    {0x12, u"Alt"},        {0x14, u"Caps Lock"},   {0x26, u"Up"},           {0x28, u"Down"},
    {0x25, u"Left"},       {0x27, u"Right"},       {0x2D, u"Insert"},       {0x2E, u"Delete"},
    {0x24, u"Home"},       {0x23, u"End"},         {0x21, u"Page Up"},      {0x22, u"Page Down"},
    {0x60, u"Num 0"},      {0x61, u"Num 1"},       {0x62, u"Num 2"},        {0x63, u"Num 3"},
    {0x64, u"Num 4"},      {0x65, u"Num 5"},       {0x66, u"Num 6"},        {0x67, u"Num 7"},
    {0x68, u"Num 8"},      {0x69, u"Num 9"},       {0x6A, u"Num *"},        {0x6B, u"Num +"},
    {0x6D, u"Num -"},      {0x6E, u"Num ."},       {0x6F, u"Num /"},        {0xBA, u"Semicolon"},
    {0xBB, u"Equals"},     {0xBC, u"Comma"},       {0xBD, u"Minus"},        {0xBE, u"Period"},
    {0xBF, u"Slash"},      {0xC0, u"Backquote"},   {0xDB, u"["},            {0xDC, u"Backslash"},
    {0xDD, u"]"},          {0xDE, u"Quote"},
};

// The bindings being edited, not yet saved. In each row the keys in use come first and 0 marks a
// free slot.
CtlState g_ctl{};
lui_wnd g_ctlWnd = 0;
bool g_ctlDone = false;
// The row waiting for a key, or -1 when none is.
int g_ctlCapture = -1;

static lui_wnd g_ctlKey[25];
static lui_wnd g_ctlPad[25];
static lui_wnd g_ctlHint;

namespace {

// Default keys per row: wasd, then classic.
const int kWasd[25][3] = {
    {0x4B, 0x01, 0x20}, {0x4C}, {0x4A, 0x02}, {0x49}, {0x43}, {0x5A}, {0x46}, {0x52}, {0x0D, 0x1B},
    {0x08, 0x09},       {0x26}, {0x28},       {0x25}, {0x27}, {0x10}, {0x04}, {0x57}, {0x53},
    {0x41},             {0x44}, {0x68},       {0x62}, {0x64}, {0x66}, {0x42},
};
// One key per row here; the slots left out are zero-filled and so count as free.
const int kClassic[25][3] = {
    {0x5A}, {0x58}, {0x41}, {0x53}, {0x45}, {0x51}, {0x31}, {0x33}, {0x0D}, {0x08}, {0x26}, {0x28}, {0x25},
    {0x27}, {0x10}, {0x11}, {0x68}, {0x62}, {0x64}, {0x66}, {0x49}, {0x4B}, {0x4A}, {0x4C}, {0x42},
};

// Folds ASCII letters only, so comparisons do not depend on the locale.
char16_t fold(char16_t c) {
    return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
}

bool sameText(const std::u16string& a, const char16_t* b) {
    size_t i = 0;
    for (; b[i] && i < a.size(); i++)
        if (fold(a[i]) != fold(b[i])) return false;
    // Both texts must end together, otherwise a mere prefix would match, such as "Num" for "Num
    // 1".
    return !b[i] && i == a.size();
}

bool classicLayout() {
    const std::u16string layout = iniGet(u"Input", u"layout", u"wasd");
    // Only the first letter decides; anything not starting with c, an empty value included, means
    // wasd.
    return !layout.empty() && (layout[0] == u'C' || layout[0] == u'c');
}

// Leading blanks, an optional sign, then digits of `base`; the rest ignored.
long readNumber(const std::u16string& s, int base) {
    size_t i = 0;
    while (i < s.size() && (s[i] == u' ' || s[i] == u'\t')) i++;
    bool neg = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) neg = s[i++] == u'-';
    if (base == 16 && i + 1 < s.size() && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X')) i += 2;
    long v = 0;
    for (; i < s.size(); i++) {
        int d;
        char16_t c = s[i];
        if (c >= u'0' && c <= u'9')
            d = c - u'0';
        else if (base == 16 && fold(c) >= u'a' && fold(c) <= u'f')
            d = fold(c) - u'a' + 10;
        else
            break;
        // Tested before multiplying so that v cannot overflow a 32-bit long: the largest v let
        // through, 0x7FFFFFF, times 16 plus 15 is exactly 0x7FFFFFFF.
        if (v > 0x7FFFFFF) return neg ? -0x7FFFFFFF : 0x7FFFFFFF;  // far past any key code
        v = v * base + d;
    }
    return neg ? -v : v;
}

}  // namespace

// The text serves both as the button caption and as the stored kb_ value, so each form written
// here must be one that parseKeys understands. It is therefore not translated.
std::u16string keysText(const CtlState& state, int row) {
    std::u16string out;
    for (int s = 0; s < 3; s++) {
        const int code = state.keys[row][s];
        if (code == 0) continue;
        if (!out.empty()) out += u", ";
        const char16_t* name = nullptr;
        for (const KeyName& k : kKeyNames)
            if (k.vk == static_cast<uint32_t>(code)) {
                name = k.name;
                break;
            }
        if (name) {
            out += name;
        } else if ((code >= 0x30 && code <= 0x39) || (code >= 0x41 && code <= 0x5A)) {
            out += static_cast<char16_t>(code);
        } else if (code >= 0x70 && code <= 0x87) {
            // F1 is 0x70, which is 112, so 112 - 111 gives 1; the last one, 0x87, gives F24.
            out += u"F" + W(std::to_string(code - 111));
        } else {
            // Keys without a name are written as two hex digits: code 0x15 becomes "Key 15", which
            // parseKeys reads back as hexadecimal.
            static const char digits[] = "0123456789ABCDEF";
            out += u"Key ";
            out += static_cast<char16_t>(digits[(code >> 4) & 15]);
            out += static_cast<char16_t>(digits[code & 15]);
        }
    }
    // A row without keys is stored as "-", which parseKeys skips, so a cleared row stays cleared
    // when read again instead of getting its defaults back.
    return out.empty() ? u"-" : out;
}

// Blank, "-" and unrecognised entries are skipped and do not use up one of the three places.
// "Enter, ?, F5" gives 0x0D and 0x74.
std::vector<int> parseKeys(const std::u16string& value) {
    std::vector<int> codes;
    size_t pos = 0;
    while (codes.size() < 3 && pos <= value.size()) {
        size_t comma = value.find(u',', pos);
        if (comma == std::u16string::npos) comma = value.size();
        std::u16string t = value.substr(pos, comma - pos);
        // For the last entry comma equals the size, so pos becomes size + 1 and the loop ends.
        pos = comma + 1;
        const size_t b = t.find_first_not_of(u' ');
        if (b == std::u16string::npos) continue;
        t = t.substr(b, t.find_last_not_of(u' ') - b + 1);
        if (t == u"-") continue;
        long code = 0;
        bool named = false;
        for (const KeyName& k : kKeyNames)
            if (sameText(t, k.name)) {
                code = static_cast<long>(k.vk);
                named = true;
                break;
            }
        if (!named) {
            // Must come before the function-key test: a lone "F" is the letter key 0x46, while
            // "F5" is longer and goes on to become 111 + 5. For letters and digits the key code
            // equals the upper-case character.
            if (t.size() == 1 && std::iswalnum(static_cast<wint_t>(t[0]))) {
                code = static_cast<long>(std::towupper(static_cast<wint_t>(t[0])));
            } else if (t[0] == u'F' || t[0] == u'f') {
                const long n = readNumber(t.substr(1), 10);
                // A number out of range, as in "F25", leaves code at 0 and the entry is dropped.
                if (n >= 1 && n <= 24) code = 111 + n;
            }
            if (code == 0 && t.size() >= 4 && sameText(t.substr(0, 4), u"Key ")) code = readNumber(t.substr(4), 16);
        }
        if (code != 0) codes.push_back(static_cast<int>(code));
    }
    return codes;
}

// Each of the first 16 rows gets its own controller button, so the sources start out distinct,
// which ctlSwap then preserves.
CtlState ctlDefaults(bool classic) {
    CtlState s{};
    const int(*table)[3] = classic ? kClassic : kWasd;
    for (int r = 0; r < 25; r++) {
        for (int k = 0; k < 3; k++) s.keys[r][k] = table[r][k];
        s.pad[r] = r < 16 ? r + 1 : 0;
    }
    return s;
}

CtlState ctlRead() {
    CtlState s = ctlDefaults(classicLayout());
    for (int r = 0; r < 25; r++) {
        const std::u16string id = W(kCtl[r].id);
        // The control character is a marker for "no such line", which keysText never produces. It
        // keeps an absent line (defaults stay) apart from one that holds no keys (row becomes
        // empty).
        const std::u16string kb = iniGet(u"Controls", u"kb_" + id, u"\x01");
        if (kb != u"\x01") {
            // A stored line replaces the defaults entirely; with fewer than three codes, leftover
            // default keys would otherwise remain behind them.
            for (int k = 0; k < 3; k++) s.keys[r][k] = 0;
            const std::vector<int> codes = parseKeys(kb);
            for (size_t k = 0; k < codes.size(); k++) s.keys[r][k] = codes[k];
        }
        if (!kCtl[r].pad) continue;
        const std::u16string pad = iniGet(u"Controls", u"pad_" + id, u"");
        if (pad.empty()) continue;
        // A name not in the list matches nothing and the row keeps its default button.
        for (int i = 0; i < 17; i++)
            if (sameText(pad, kPadSrc[i])) {
                s.pad[r] = i;
                break;
            }
    }
    return s;
}

void ctlRefresh() {
    // Lets g_ctl be changed while no dialog is open.
    if (!g_ctlWnd) return;
    for (int r = 0; r < 25; r++) {
        g_ui->set_text(g_ctlKey[r], r == g_ctlCapture ? T(u"press a key or mouse button\u2026") : keysText(g_ctl, r));
        if (kCtl[r].pad) g_ui->combo_select(g_ctlPad[r], g_ctl.pad[r]);
    }
    g_ui->set_text(g_ctlHint,
                   g_ctlCapture < 0
                       ? T(u"Click a key box, then press a key or mouse button. The drop-downs choose which button of "
                           u"your controller does each action. These can also be changed in game: F10, Controls page.")
                       : T(u"Press the key or mouse button for this action (Esc cancels). It replaces the action's "
                           u"first key; other actions lose it."));
}

void ctlCapture(int vk) {
    const int row = g_ctlCapture;
    // Left and right Shift, Ctrl and Alt are merged into the general codes, the ones kKeyNames and
    // the default tables use.
    if (vk == 0xA0 || vk == 0xA1) vk = 0x10;
    if (vk == 0xA2 || vk == 0xA3) vk = 0x11;
    if (vk == 0xA4 || vk == 0xA5) vk = 0x12;
    // Esc only ends the waiting, so it cannot be bound by capture, though defaults and the
    // settings file may contain it.
    if (vk != 0x1B && row >= 0 && row < 25) {
        // The key is removed from every row, the waiting one included, and the gaps are closed.
        // This keeps a key on one action and prevents it from appearing twice in the same row.
        for (auto& keys : g_ctl.keys) {
            int out[3] = {0, 0, 0}, n = 0;
            for (int k : keys)
                if (k != 0 && k != vk) out[n++] = k;
            for (int k = 0; k < 3; k++) keys[k] = out[k];
        }
        int* keys = g_ctl.keys[row];
        // The new key goes first and a full row loses its third. With K, Mouse Left, Space,
        // pressing C gives C, K, Mouse Left; pressing Space instead only moves it to the front,
        // since it was taken out above.
        keys[2] = keys[1];
        keys[1] = keys[0];
        keys[0] = vk;
    }
    g_ctlCapture = -1;
    ctlRefresh();
}

// Exchanges buttons rather than duplicating them: from the defaults, choosing B for row 0 gives
// row 1, which held B, the A that row 0 had. The range check also rejects a negative selection.
void ctlSwap(int row, int s) {
    if (row < 0 || row >= 16 || s < 0 || s >= 17) return;
    const int old = g_ctl.pad[row];
    // None is not exchanged, so several rows may have no button.
    if (s > 0)
        for (int r = 0; r < 16; r++)
            if (r != row && g_ctl.pad[r] == s) g_ctl.pad[r] = old;
    g_ctl.pad[row] = s;
}

void ctlSave() {
    for (int r = 0; r < 25; r++) {
        const std::u16string id = W(kCtl[r].id);
        iniSet(u"Controls", u"kb_" + id, keysText(g_ctl, r));
        // The table's own name is written, not the translated one shown in the list, so the file
        // can be read under any language.
        if (kCtl[r].pad) iniSet(u"Controls", u"pad_" + id, kPadSrc[g_ctl.pad[r]]);
    }
}

bool ctlProc(lui_wnd wnd, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    (void)lparam;
    switch (message) {
    case LUI_WM_CLOSE:
        g_ui->destroy(wnd);
        return true;
    // Every way of closing ends in this message, and the flag set here is what stops the loop in
    // controlsSettings.
    case LUI_WM_DESTROY:
        g_ctlDone = true;
        return true;
    case LUI_WM_COMMAND: {
        // A command carries the control id in the low 16 bits and the notification code in the
        // high 16.
        const int id = static_cast<int>(wparam & 0xFFFF);
        const uint32_t code = static_cast<uint32_t>((wparam >> 16) & 0xFFFF);
        if (id == LUI_IDCANCEL || id == 601) {
            g_ui->destroy(wnd);
            return true;
        }
        if (id == 600) {
            ctlSave();
            g_ui->destroy(wnd);
            return true;
        }
        if (id == 602) {
            // Replaces only the working copy, using the layout named in the settings file; the
            // file itself changes on OK.
            g_ctl = ctlDefaults(classicLayout());
            g_ctlCapture = -1;
            ctlRefresh();
            return true;
        }
        if (id >= 700 && id <= 724 && code == LUI_BN_CLICKED) {
            g_ctlCapture = id - 700;
            ctlRefresh();
            g_ui->focus(g_ctlWnd);
            return true;
        }
        if (id >= 900 && id <= 924) {
            for (int& k : g_ctl.keys[id - 900]) k = 0;
            g_ctlCapture = -1;
            ctlRefresh();
            return true;
        }
        if (id >= 800 && id <= 824 && code == LUI_CBN_SELCHANGE) {
            const int row = id - 800;
            if (row < 16) ctlSwap(row, g_ui->combo_selection(g_ctlPad[row]));
            // The exchange may have altered another row's button, so all lists are set again.
            ctlRefresh();
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}

// The key or mouse button a message carries while a row waits; 0 for others.
static int capturedKey(const lui_msg& msg) {
    switch (msg.message) {
    case LUI_WM_KEYDOWN:
    // Alt and F10 arrive as system key messages, so without this case they could not be bound.
    case LUI_WM_SYSKEYDOWN: return static_cast<int>(msg.wparam & 0xFFFF);
    case LUI_WM_LBUTTONDOWN: return 1;
    case LUI_WM_RBUTTONDOWN: return 2;
    case LUI_WM_MBUTTONDOWN: return 4;
    // The high half of wparam tells which extra button it was: 1 is Mouse 4 (code 5), otherwise
    // Mouse 5 (code 6).
    case LUI_WM_XBUTTONDOWN: return ((msg.wparam >> 16) & 0xFFFF) == 1 ? 5 : 6;
    default: return 0;
    }
}

void controlsSettings() {
    const int F = g_fontH;
    g_ctl = ctlRead();
    // All measures derive from the line height, with minimums for small fonts. For F = 16: m = 16,
    // g = 5, row pitch P = 28, column width Wc = 460, first row at y0 = 42, hint at yh = 411,
    // buttons at yb = 464, and a client area of 984 x 512.
    const int m = F >= 15 ? F : 14;
    const int g = F / 3 >= 5 ? F / 3 : 4;
    const int P = F + g / 2 + 10;
    const int bhgt = F + F / 2 + 8;
    const int Wc = 28 * F + 2 * g + g / 2;
    const int y0 = m + F + 10;
    const int yh = y0 + 13 * P + g;
    const int yb = yh + 3 * F + g;
    int w = 2 * Wc + 4 * m, h = yb + bhgt + m;

    g_ctlCapture = -1;
    // Turns the client size into the outer window size, which placement and creation need.
    g_ui->window_size_for_client(lui_frame::Dialog, &w, &h);
    const lui_rect at = placeDialog(g_ui->window_rect(g_hwnd), w, h, g_ui->work_area());
    g_ctlWnd = g_ui->create_window(u"MarrowgateCtl", ctlProc, lui_frame::Dialog, T(u"Controls"), g_hwnd, at.left,
                                   at.top, w, h);
    auto ctl = [](lui_control kind, const std::u16string& text, uint32_t style, int id, int x, int y, int cw, int ch) {
        return g_ui->create_control(g_ctlWnd, kind, text, style, id, g_rtl, x, y, cw, ch);
    };
    for (int col = 0; col < 2; col++) {
        // The second column starts at Wc + 3m and is Wc wide, which leaves a margin of m at the
        // right edge. Inside a column the label, key box, clear button and controller list add up
        // to exactly Wc.
        const int x = col == 0 ? m : Wc + 3 * m;
        const int kx = x + g + 8 * F;
        const int cx = kx + 11 * F + g / 2;
        const int px = cx + g + 2 * F;
        ctl(lui_control::Static, T(u"Action"), 0, -1, x, m + 4, 8 * F, F + 4);
        ctl(lui_control::Static, T(u"Keyboard / mouse"), 0, -1, kx, m + 4, 11 * F, F + 4);
        ctl(lui_control::Static, T(u"Controller"), 0, -1, px, m + 4, 7 * F, F + 4);
        // 13 rows on the left and 12 on the right; yh allows for the longer column.
        const int first = col == 0 ? 0 : 13, last = col == 0 ? 12 : 24;
        for (int r = first; r <= last; r++) {
            const int y = y0 + (r - first) * P;
            ctl(lui_control::Static, T(kCtl[r].label), 0, -1, x, y + 5, 8 * F, F + 4);
            g_ctlKey[r] = ctl(lui_control::Button, u"", LUI_LEFTTEXT | LUI_TABSTOP, 700 + r, kx, y, 11 * F, F + 10);
            ctl(lui_control::Button, T(u"\u00D7"), LUI_TABSTOP, 900 + r, cx, y, 2 * F, F + 10);
            if (kCtl[r].pad) {
                // The height of a drop-down box includes its opened list, hence far more than one
                // row. The list is filled in kPadSrc order, so a selection index is directly a pad
                // value.
                g_ctlPad[r] = ctl(lui_control::ComboBox, u"", LUI_DROPDOWN | LUI_TABSTOP, 800 + r, px, y, 7 * F,
                                  13 * F + 10);
                for (const char16_t* name : kPadSrc) g_ui->combo_add(g_ctlPad[r], T(name));
            } else {
                g_ctlPad[r] = 0;
                // Rows 16 to 19 move, 20 to 23 look and 24 walks; these belong to a stick, so a
                // fixed text stands in place of the list.
                const char16_t* what = r < 20 ? u"left stick" : r < 24 ? u"right stick" : u"stick part way";
                ctl(lui_control::Static, T(what), 0, -1, px, y + 5, 7 * F, F + 4);
            }
        }
    }
    g_ctlHint = ctl(lui_control::Static, u"", 0, -1, m, yh, 2 * Wc + 2 * m, 3 * F);
    ctl(lui_control::Button, T(u"Defaults"), LUI_TABSTOP, 602, m, yb, 7 * F, bhgt);
    ctl(lui_control::Button, T(u"OK"), LUI_TABSTOP | LUI_DEFAULT, 600, 2 * Wc + 3 * m - 14 * F - g, yb, 7 * F, bhgt);
    ctl(lui_control::Button, T(u"Cancel"), LUI_TABSTOP, 601, 2 * Wc + 3 * m - 7 * F, yb, 7 * F, bhgt);

    ctlRefresh();
    // The main window is disabled while this loop runs, which makes the dialog modal.
    g_ui->enable(g_hwnd, false);
    g_ui->show(g_ctlWnd, true);
    // The flag is still true from an earlier dialog, and the loop would then stop after its first
    // message.
    g_ctlDone = false;
    lui_msg msg;
    while (g_ui->get_message(&msg)) {
        // Has to come before dialog_message, which would use Tab, Enter, Esc and the arrows for
        // navigation. The captured message goes no further, so a mouse click that is being bound
        // does not also press the control under it.
        if (g_ctlCapture != -1) {
            const int vk = capturedKey(msg);
            if (vk != 0) {
                ctlCapture(vk);
                continue;
            }
        }
        if (!g_ui->dialog_message(g_ctlWnd, msg)) g_ui->dispatch(msg);
        if (g_ctlDone) break;
    }
    // The dialog was destroyed while its owner was still disabled, so Windows may have activated
    // another program's window; the main window is enabled first and then brought to the front.
    g_ui->enable(g_hwnd, true);
    g_ui->to_foreground(g_hwnd);
    g_ctlWnd = 0;
}
