// Binding state, the default layouts, queries, key names and stored lines.
#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "input/bindings_internal.h"
#include "runtime/env.h"

// Holds the live key and pad tables and answers the queries on them. A query first goes through
// bind_ensure, which fills the tables from the built-in layouts on first use, so that neither
// start-up order nor a missing settings file matters. Entries are read and written singly with
// relaxed atomics, while s_inited publishes the filled tables to other threads. Changes end in
// bind_changed, whose counter tells readers to look again, and go to the save handler as lines of
// text that xbox_BindSet can read back.
uint32_t xbox_bind_rev = 1;
// Three key codes for each action, 0 for an empty slot; slot 0 holds the key assigned last.
uint32_t s_kb[BIND_ACTIONS][3];
uint32_t s_pad[BIND_ACTIONS];
// Rows for players 2 to 4, so player 3 is row 1.
uint32_t s_padx[3][BIND_ACTIONS];

namespace {

std::atomic<int> s_inited;
std::atomic<int> s_defaults_runs;
std::atomic<mk_save_handler> s_save;

bool action_ok(int action) {
    return action >= 0 && action < BIND_ACTIONS;
}

// Action a gets button a + 1 because number 0 means None: ACT_BLACK (4) gets 5, LB, and
// ACT_RS_CLICK (15) gets 16. Actions from 16 up have no pad button and get 0.
void default_pad_row(uint32_t* row) {
    for (int a = 0; a < BIND_ACTIONS; a++) bind_store(row[a], a < BIND_PAD_ACTIONS ? static_cast<uint32_t>(a + 1) : 0);
}

}  // namespace

void bind_changed() {
    __atomic_add_fetch(&xbox_bind_rev, 1, __ATOMIC_SEQ_CST);
}

void bind_ensure() {
    // The acquire pairs with the release in xbox_BindDefaults: a thread that reads 1 here also
    // sees the filled tables.
    if (!s_inited.load(std::memory_order_acquire)) xbox_BindDefaults(-1);
}

uint32_t* bind_pad_row(int player) {
    if (player == 1) return s_pad;
    if (player >= 2 && player <= 4) return s_padx[player - 2];
    return nullptr;
}

void xbox_BindDefaults(int layout) {
    if (layout < 0) {
        // Only the first letter counts; unset or anything else gives wasd.
        const char* v = vavodo_cgetenv("VAVODO_KB_LAYOUT");
        layout = v && (v[0] == 'c' || v[0] == 'C') ? 1 : 0;
    }
    const uint8_t(*keys)[3] = layout == 1 ? k_layout_classic : k_layout_wasd;
    for (int a = 0; a < BIND_ACTIONS; a++)
        for (int s = 0; s < 3; s++) bind_store(s_kb[a][s], keys[a][s]);
    default_pad_row(s_pad);
    // Players 2 to 4 start as player 1; later defaults leave them alone.
    if (s_defaults_runs.fetch_add(1) == 0)
        for (auto& row : s_padx) default_pad_row(row);
    s_inited.store(1, std::memory_order_release);
    bind_changed();
}

void xbox_BindSetSaveHandler(mk_save_handler handler) {
    s_save.store(handler);
}

void bind_store_line(const char* key, const char* value) {
    // The pointer is loaded once, so the test and the call use the same handler even if another
    // thread replaces it in between.
    if (auto save = s_save.load()) save(key, value);
}

// The caller must have checked the action. An action without keys is stored as "-", which reads
// back as no keys.
void bind_store_kb_line(int action) {
    char key[32], value[96];
    snprintf(key, sizeof key, "kb_%s", k_act[action].key);
    xbox_BindFormatKeys(action, value, sizeof value);
    bind_store_line(key, value);
}

void bind_store_pad_line(int player, int action) {
    char key[32];
    if (player == 1)
        snprintf(key, sizeof key, "pad_%s", k_act[action].key);
    else
        snprintf(key, sizeof key, "p%dpad_%s", player, k_act[action].key);
    bind_store_line(key, xbox_BindPadName(bind_load(bind_pad_row(player)[action])));
}

uint32_t xbox_BindKey(int action, int slot) {
    bind_ensure();
    if (!action_ok(action) || slot < 0 || slot > 2) return 0;
    return bind_load(s_kb[action][slot]);
}

uint32_t xbox_BindPad(int action) {
    bind_ensure();
    return action_ok(action) ? bind_load(s_pad[action]) : 0;
}

uint32_t xbox_BindPadP(int player, int action) {
    bind_ensure();
    if (player < 2 || player > 4 || !action_ok(action)) return 0;
    return bind_load(s_padx[player - 2][action]);
}

uint32_t xbox_BindPad2(int action) {
    return xbox_BindPadP(2, action);
}

const char* xbox_BindActionName(int action) {
    bind_ensure();
    return action_ok(action) ? k_act[action].name : "";
}

const char* xbox_BindActionKey(int action) {
    bind_ensure();
    return action_ok(action) ? k_act[action].key : "";
}

int xbox_BindIsButton(int action) {
    bind_ensure();
    return action >= 0 && action < BIND_PAD_ACTIONS ? 1 : 0;
}

const char* xbox_BindPadName(uint32_t number) {
    bind_ensure();
    return number < PADB_COUNT ? k_pad[number] : k_pad[0];
}

uint16_t bind_pad_mask(uint32_t number) {
    return number < PADB_COUNT ? k_pad_mask[number] : 0;
}

const char* xbox_BindKeyName(uint32_t code) {
    bind_ensure();
    // The table goes first, so its names win over the made-up ones below.
    for (const key_name& k : k_names)
        if (k.code == code) return k.name;
    // Letters and digits name themselves.
    static constexpr auto kSingle = [] {
        // The second char of each entry stays zero and ends the string; static storage keeps the
        // returned pointer valid.
        std::array<std::array<char, 2>, 36> t{};
        const char* chars = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
        for (int i = 0; i < 36; i++) t[i][0] = chars[i];
        return t;
    }();
    if (code >= '0' && code <= '9') return kSingle[code - '0'].data();
    if (code >= 'A' && code <= 'Z') return kSingle[10 + code - 'A'].data();
    // The overlay (render thread) and the prompts (game thread) ask at the
    // same time: each thread turns its own buffers.
    static thread_local char s_buf[8][16];
    static thread_local unsigned s_turn;
    char* out = s_buf[s_turn++ & 7];
    // Code 112 gives F1 and 135 gives F24; entry_code does the reverse.
    if (code >= 112 && code <= 135)
        snprintf(out, sizeof s_buf[0], "F%u", code - 111);
    else
        snprintf(out, sizeof s_buf[0], "Key %02X", code);
    return out;
}

void xbox_BindFormatKeys(int action, char* buffer, int size) {
    if (!buffer || size <= 0) return;
    buffer[0] = '\0';
    bind_ensure();
    if (!action_ok(action)) return;
    size_t cap = static_cast<size_t>(size), used = 0;
    // Cuts the text instead of overrunning, always keeping one byte for the terminator: with size
    // 8, "Enter, Esc" ends as "Enter, ".
    auto put = [&](const char* text) {
        size_t n = strlen(text);
        if (used + 1 >= cap) return;
        if (n > cap - 1 - used) n = cap - 1 - used;
        memcpy(buffer + used, text, n);
        used += n;
        buffer[used] = '\0';
    };
    int written = 0;
    for (int s = 0; s < 3; s++) {
        uint32_t code = bind_load(s_kb[action][s]);
        if (!code) continue;
        if (written++) put(", ");
        put(xbox_BindKeyName(code));
    }
    if (!written) put("-");
}

// Clearing both s_inited and s_defaults_runs makes the next query load the defaults again, for
// players 2 to 4 too.
void xbox_bind_reset_for_tests() {
    s_inited = 0;
    s_defaults_runs = 0;
    s_save.store(nullptr);
    memset(s_kb, 0, sizeof s_kb);
    memset(s_pad, 0, sizeof s_pad);
    memset(s_padx, 0, sizeof s_padx);
    xbox_bind_rev = 1;
}
