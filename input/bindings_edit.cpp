// Changes to the bindings: the settings file's lines, assignments with their
// swaps, clearing and resets. Every change that a save handler should keep is
// stored as its line.
#include <cstdlib>
#include <cstring>

#include "input/bindings_internal.h"
#include "input/text.h"

namespace {

// Turns settings lines and user choices into changes of the binding tables. xbox_BindSet reads one
// line and stores none back, while assignments, clears and resets also pass the affected lines to
// the save handler. The defaults are loaded before a table is changed, since loading them later
// would overwrite the change. Keys and pad buttons treat conflicts differently: a newly assigned
// key is taken away from other actions, a pad button is swapped with the action that held it.
int find_action(const char* key) {
    for (int a = 0; a < BIND_ACTIONS; a++)
        if (text_ieq(k_act[a].key, key)) return a;
    return -1;
}

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// A whole decimal or hexadecimal number, or false.
bool whole_number(const char* text, int base, unsigned long long* out) {
    // strtoull would skip blanks and accept a sign, turning "-1" into a huge number, so these are
    // refused first. A number too large comes back as the largest value, which the callers' range
    // checks reject.
    if (!*text || is_blank(*text) || *text == '+' || *text == '-') return false;
    char* end;
    *out = strtoull(text, &end, base);
    return *end == '\0';
}

// The key code one entry of a key line names, 0 when it names none.
uint32_t entry_code(const char* e) {
    // "[" and "]" have to be found here, as the one-character branch below takes only letters and
    // digits.
    for (const key_name& k : k_names)
        if (text_ieq(k.name, e)) return k.code;
    if (e[0] && !e[1]) {
        char c = e[0];
        if (c >= 'a' && c <= 'z') return static_cast<uint32_t>(c - 'a' + 'A');
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return static_cast<uint32_t>(c);
    }
    unsigned long long n;
    // "F5" gives 116. A lone "F" was already taken as the letter, and "F25" falls through to 0.
    if ((e[0] == 'F' || e[0] == 'f') && whole_number(e + 1, 10, &n) && n >= 1 && n <= 24)
        return static_cast<uint32_t>(111 + n);
    // Reads the names xbox_BindKeyName makes up: "Key E2" gives 226. Zero is refused because it
    // marks an empty slot.
    if (text_istarts(e, "Key ") && whole_number(e + 4, 16, &n) && n != 0 && n <= 0xFFFFFFFFull)
        return static_cast<uint32_t>(n);
    if (text_ieq(e, "LMB") || text_ieq(e, "Left click")) return 1;
    if (text_ieq(e, "RMB") || text_ieq(e, "Right click")) return 2;
    if (text_ieq(e, "MMB") || text_ieq(e, "Middle click")) return 4;
    if (text_ieq(e, "Escape")) return 27;
    if (text_ieq(e, "Return")) return 13;
    return 0;
}

// Replaces all three slots with the first three entries that name a key, packed to the front: "K,
// Foo, Space" gives 75, 32, 0. An empty value or "-" clears the action. Other actions' keys are
// not touched.
void set_keys_from_text(int action, const char* value) {
    char text[128];
    strncpy(text, value, sizeof text - 1);
    // strncpy leaves out the terminator when the value fills the buffer.
    text[sizeof text - 1] = '\0';
    uint32_t codes[3] = {};
    int n = 0;
    for (char* e = text; e && n < 3;) {
        char* comma = strchr(e, ',');
        if (comma) *comma = '\0';
        while (is_blank(*e)) e++;
        size_t len = strlen(e);
        while (len > 0 && is_blank(e[len - 1])) e[--len] = '\0';
        if (len > 0 && strcmp(e, "-") != 0)
            if (uint32_t code = entry_code(e)) codes[n++] = code;
        e = comma ? comma + 1 : nullptr;
    }
    for (int s = 0; s < 3; s++) bind_store(s_kb[action][s], codes[s]);
}

void assign_pad(int player, int action, uint32_t number) {
    if (action < 0 || action >= BIND_PAD_ACTIONS || number >= PADB_COUNT) return;
    uint32_t* row = bind_pad_row(player);
    if (!row) return;
    bind_ensure();
    uint32_t old = bind_load(row[action]);
    // The other action takes over the old button: with the defaults, giving ACT_A button 2 leaves
    // ACT_B with 1. None is exempt, since several actions may have no button.
    if (number != PADB_NONE)
        for (int a = 0; a < BIND_PAD_ACTIONS; a++)
            if (a != action && bind_load(row[a]) == number) {
                bind_store(row[a], old);
                bind_store_pad_line(player, a);
            }
    bind_store(row[action], number);
    bind_store_pad_line(player, action);
    bind_changed();
}

void reset_pad_row(int player) {
    uint32_t* row = bind_pad_row(player);
    // Player 1's row is reset through xbox_BindDefaults instead.
    if (!row || player == 1) return;
    bind_ensure();
    for (int a = 0; a < BIND_ACTIONS; a++) bind_store(row[a], a < BIND_PAD_ACTIONS ? static_cast<uint32_t>(a + 1) : 0);
    for (int a = 0; a < BIND_PAD_ACTIONS; a++) bind_store_pad_line(player, a);
    bind_changed();
}

}  // namespace

// "p3pad_x" sets action 2 of player 3. Returns 0 for a key that is no binding key, including a pad
// line for an action from 16 up. An unknown button name keeps the old button but still returns 1.
int xbox_BindSet(const char* key, const char* value) {
    if (!key) return 0;
    bind_ensure();
    int player;
    const char* rest;
    if (text_istarts(key, "kb_")) {
        player = 0;
        rest = key + 3;
    } else if (text_istarts(key, "pad_")) {
        player = 1;
        rest = key + 4;
    } else if ((key[0] == 'p' || key[0] == 'P') && key[1] >= '2' && key[1] <= '4' && text_istarts(key + 2, "pad_")) {
        player = key[1] - '0';
        rest = key + 6;
    } else {
        return 0;
    }
    int action = find_action(rest);
    if (action < 0) return 0;
    if (!value) value = "";
    if (player == 0) {
        set_keys_from_text(action, value);
    } else {
        if (action >= BIND_PAD_ACTIONS) return 0;
        for (uint32_t n = 0; n < PADB_COUNT; n++)
            if (text_ieq(k_pad[n], value)) {
                bind_store(bind_pad_row(player)[action], n);
                break;
            }
    }
    bind_changed();
    return 1;
}

void xbox_BindAssignKey(int action, uint32_t code) {
    // Code 0 must be refused: the removal loop below refills slot 2 with 0 and would match it
    // forever.
    if (action < 0 || action >= BIND_ACTIONS || code == 0) return;
    bind_ensure();
    // A key belongs to one action at a time.
    for (int a = 0; a < BIND_ACTIONS; a++) {
        bool lost = false;
        for (int s = 0; s < 3;) {
            if (bind_load(s_kb[a][s]) != code) {
                s++;
                continue;
            }
            // Closes the gap and leaves s where it is, because the code moved into this slot may
            // match as well.
            for (int t = s; t < 2; t++) bind_store(s_kb[a][t], bind_load(s_kb[a][t + 1]));
            bind_store(s_kb[a][2], 0);
            lost = true;
        }
        if (lost && a != action) bind_store_kb_line(a);
    }
    // Shifts from the back so that nothing is overwritten early; the key in slot 2 drops out.
    // Assigning P (80) to 75, 1, 32 gives 80, 75, 1.
    bind_store(s_kb[action][2], bind_load(s_kb[action][1]));
    bind_store(s_kb[action][1], bind_load(s_kb[action][0]));
    bind_store(s_kb[action][0], code);
    bind_store_kb_line(action);
    bind_changed();
}

void xbox_BindClearKeys(int action) {
    if (action < 0 || action >= BIND_ACTIONS) return;
    bind_ensure();
    for (int s = 0; s < 3; s++) bind_store(s_kb[action][s], 0);
    // The stored "-" keeps the action empty when the line is read back over the defaults.
    bind_store_kb_line(action);
    bind_changed();
}

void xbox_BindAssignPad(int action, uint32_t number) {
    assign_pad(1, action, number);
}

void xbox_BindAssignPadP(int player, int action, uint32_t number) {
    if (player >= 2 && player <= 4) assign_pad(player, action, number);
}

void xbox_BindAssignPad2(int action, uint32_t number) {
    assign_pad(2, action, number);
}

// Players 2 to 4 keep their buttons if defaults were loaded before, as only the first load fills
// their rows. xbox_BindDefaults stores nothing, so the lines are written here.
void xbox_BindResetAll() {
    xbox_BindDefaults(-1);
    for (int a = 0; a < BIND_ACTIONS; a++) bind_store_kb_line(a);
    for (int a = 0; a < BIND_PAD_ACTIONS; a++) bind_store_pad_line(1, a);
}

void xbox_BindResetPadP(int player) {
    if (player >= 2 && player <= 4) reset_pad_row(player);
}

void xbox_BindResetPad2() {
    reset_pad_row(2);
}
