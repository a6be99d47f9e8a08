// An extra player's own animation machine, built from his picked hero's
// machine script: the script image is loaded into a state of its own, the
// state gets player 1's hero table values under player 1's hero name, and a
// machine object is constructed on it in a block of the slot's. Everything
// the game allocates meanwhile goes into the slot's own heap, started afresh
// by every build. Game thread only.
#include "mods/coop/coop_file_machine.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "guest/script/script_layout.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/fixes/game_words.h"
#include "mods/heroes/hero_script.h"
#include "runtime/contiguous_memory.h"
#include "runtime/env.h"
#include "runtime/guest_call.h"
#include "runtime/guest_memory.h"

uint32_t coop_fm;         // not per player: the machine last built
uint32_t coop_fm_l;       // not per player: its script state
uint32_t coop_fm_x[3];    // not per player: the same for each slot
uint32_t coop_fm_lx[3];   // not per player

namespace {

using namespace script;

constexpr uint32_t kMachineBytes = 17616, kEventBlock = 17552;
constexpr uint32_t kHeapBytes = 0x100000, kControlBytes = 16;
constexpr uint32_t kArenaOn = 0x006B1CEC, kArenaNext = 0x006B1D00, kArenaBlock = 0x006B1D04;
constexpr uint32_t kLoadFn = 0x0009E190, kMachineCtor = 0x000525F0, kLookupFn = 0x0009F420;
constexpr uint32_t kPoolFn = 0x000E6B50, kEventFn = 0x0009E9D0, kBuiltEvent = 7;
constexpr uint32_t kName = 0x018, kMachine = 0x3F8;
constexpr uint32_t kBadAddress = 0x80000000u;  // a block at the window's first byte is not kept

struct slot_blocks {
    uint32_t machine, heap, control;
};
slot_blocks s_blocks[3];   // not per player: indexed by slot
bool s_tables_said[3];     // not per player: indexed by slot

bool valid(uint32_t p) { return p >= 0x10000u && p <= 0x87FFFFFFu; }

// A guest text (at most `cap` characters, only as far as mapped memory goes).
std::string text_at(uint32_t p, size_t cap = 255) {
    std::string s;
    if (!valid(p)) return s;
    for (; s.size() < cap && fixes::readable(p); p++) {
        const char c = static_cast<char>(rd8(p));
        if (c == 0) break;
        s.push_back(c);
    }
    return s;
}

// A table's node array and count, when the array lies in mapped memory.
struct node_span {
    uint32_t nodes = 0, count = 0;
    bool ok = false;
};
node_span nodes_of(uint32_t table) {
    node_span n;
    if (!fixes::there(table, ScriptTable::kBytes)) return n;
    n.nodes = rd32(table + ScriptTable::kNodes);
    n.count = rd32(table + ScriptTable::kSize);
    n.ok = n.count >= 1 && n.count <= 0x7FFFFFFu / ScriptNode::kBytes && fixes::there(n.nodes, n.count * ScriptNode::kBytes);
    return n;
}

std::string key_text(uint32_t node) {
    if (static_cast<int32_t>(rd32(node + ScriptNode::kKey)) != kTagString) return {};
    return text_at(rd32(node + ScriptNode::kKey + 4) + ScriptString::kChars);
}
bool value_is_table(uint32_t node) {
    return static_cast<int32_t>(rd32(node + ScriptNode::kValue)) == kTagTable;
}

// The node of `table` whose string key reads `key`, 0 none.
uint32_t find_key(uint32_t table, const std::string& key) {
    const node_span n = nodes_of(table);
    if (!n.ok) return 0;
    for (uint32_t k = 0; k < n.count; k++) {
        const uint32_t node = n.nodes + k * ScriptNode::kBytes;
        if (key_text(node) == key) return node;
    }
    return 0;
}

bool begins_create(const std::string& s) { return s.compare(0, 6, "create") == 0; }

// His table in S: the key with player 1's text from "Hero" on, else (unless
// strict) a "Hero" followed by a digit, else any "Hero"; keys beginning
// "create" are no tables of a hero.
uint32_t his_table(uint32_t globals, const std::string& p1_name, std::string& found) {
    const node_span n = nodes_of(globals);
    const std::string tail = p1_name.substr(p1_name.find("Hero"));
    uint32_t digit = 0, any = 0;
    std::string digit_key, any_key;
    for (uint32_t k = 0; k < n.count; k++) {
        const uint32_t node = n.nodes + k * ScriptNode::kBytes;
        if (!value_is_table(node)) continue;
        const std::string key = key_text(node);
        const size_t at = key.find("Hero");
        if (at == std::string::npos) continue;
        if (key.compare(at, std::string::npos, tail) == 0) return found = key, node;
        if (begins_create(key)) continue;
        const bool with_digit = key.size() > at + 4 && key[at + 4] >= '0' && key[at + 4] <= '9';
        if (with_digit && !digit) digit = node, digit_key = key;
        if (!any) any = node, any_key = key;
    }
    if (mk_getenv("MK_COOP_FMSTRICT")) return 0;
    if (digit) return found = digit_key, digit;
    if (any) return found = any_key, any;
    return 0;
}

// Player 1's string keys with number or string values into his table.
int copy_values(uint32_t from, uint32_t to) {
    const node_span n = nodes_of(from);
    int copied = 0;
    for (uint32_t k = 0; n.ok && k < n.count; k++) {
        const uint32_t node = n.nodes + k * ScriptNode::kBytes;
        const int32_t type = static_cast<int32_t>(rd32(node + ScriptNode::kValue));
        if (type != kTagNumber && type != kTagString) continue;
        const std::string key = key_text(node);
        if (key.empty()) continue;
        const uint32_t into = find_key(to, key);
        if (!into) continue;
        wr32(into + ScriptNode::kValue, static_cast<uint32_t>(type));
        wr32(into + ScriptNode::kValue + 4, rd32(node + ScriptNode::kValue + 4));
        copied++;
    }
    return copied;
}

uint32_t game_hash(const std::string& s) {
    uint32_t h = 0;
    for (const char ch : s) {
        const int32_t c = static_cast<int8_t>(ch);  // the game adds the characters signed
        h = h + static_cast<uint32_t>(c) + (h << (c & 7));
    }
    return h;
}

bool free_node(uint32_t node) {
    return static_cast<int32_t>(rd32(node + ScriptNode::kKey)) == kTagNil &&
           static_cast<int32_t>(rd32(node + ScriptNode::kValue)) == kTagNil && rd32(node + ScriptNode::kNext) == 0;
}

// S's string table and globals node array are usable: at least one bucket
// and one node, both arrays in mapped guest memory (the masks below then
// keep every write inside them).
bool tables_usable(uint32_t state, int slot) {
    const uint32_t size = rd32(state + ScriptState::kBuckets);
    const uint32_t buckets = rd32(state + ScriptState::kBucketArray);
    const node_span n = nodes_of(rd32(state + ScriptState::kGlobals));
    const bool ok = size >= 1 && size <= 0x1FFFFFFFu && fixes::there(buckets, size * 4) && n.ok;
    if (!ok && !s_tables_said[slot]) {
        s_tables_said[slot] = true;
        mk_dbg("[COOP2] his script state's tables are not usable (size %u, nodes %u)\n", size, n.count);
    }
    return ok;
}

// Binds `name` in S's globals to `table`: 0 done, -3 no node (or tables not
// usable), -5 no memory for the string. `text` gets the string's characters.
int bind_name(uint32_t state, const std::string& name, uint32_t table, int slot, uint32_t& text) {
    if (!tables_usable(state, slot)) return -3;
    const uint32_t size = rd32(state + ScriptState::kBuckets);
    const uint32_t buckets = rd32(state + ScriptState::kBucketArray);
    const node_span n = nodes_of(rd32(state + ScriptState::kGlobals));
    const uint32_t bytes = static_cast<uint32_t>(name.size()) + 24;
    const uint32_t str = mk_gcall(kPoolFn, 0, 1, &bytes);
    if (!valid(str) || !fixes::there(str, bytes)) return -5;
    const uint32_t h = game_hash(name);
    wr32(str + ScriptString::kHash, h);
    wr32(str + 4, 0);
    wr32(str + ScriptString::kLength, static_cast<uint32_t>(name.size()));
    wr32(str + 16, 0);
    for (size_t k = 0; k <= name.size(); k++) wr8(str + ScriptString::kChars + static_cast<uint32_t>(k), k < name.size() ? static_cast<uint8_t>(name[k]) : 0);
    const uint32_t bucket = buckets + 4 * (h & (size - 1));
    wr32(str + ScriptString::kChain, rd32(bucket));
    wr32(bucket, str);
    text = str + ScriptString::kChars;
    uint32_t node = n.nodes + ScriptNode::kBytes * ((n.count - 1) & h);
    if (!free_node(node)) {
        uint32_t spare = 0;
        for (uint32_t k = n.count; k-- > 0 && !spare;)
            if (free_node(n.nodes + k * ScriptNode::kBytes)) spare = n.nodes + k * ScriptNode::kBytes;
        if (!spare) return -3;
        uint32_t last = node;
        for (int guard = 0; guard < static_cast<int>(n.count) && fixes::there(rd32(last + ScriptNode::kNext), ScriptNode::kBytes); guard++)
            last = rd32(last + ScriptNode::kNext);
        wr32(last + ScriptNode::kNext, spare);
        node = spare;
    }
    wr32(node + ScriptNode::kKey, static_cast<uint32_t>(kTagString));
    wr32(node + ScriptNode::kKey + 4, str);
    wr32(node + ScriptNode::kValue, static_cast<uint32_t>(kTagTable));
    wr32(node + ScriptNode::kValue + 4, table);
    return 0;
}

// MK_COOP_FMKEYS: the keys of S's tables that look like hero tables, then
// player 1's and his hero table entries.
constexpr size_t kKeysCap = 1150, kTableCap = 860;
const char* const kHeroEnds[3] = {"thvane", "orrik", "aldrin"};  // all but the first letter

void append_capped(std::string& line, const std::string& piece, size_t cap) {
    if (line.size() + piece.size() <= cap) line += piece;
}

void log_hero_keys(uint32_t globals) {
    const node_span n = nodes_of(globals);
    std::string line;
    for (uint32_t k = 0; n.ok && k < n.count; k++) {
        const uint32_t node = n.nodes + k * ScriptNode::kBytes;
        const std::string key = key_text(node);
        if (!value_is_table(node) || key.empty()) continue;
        bool wanted = key.find("ero") != std::string::npos;
        for (const char* end : kHeroEnds) wanted = wanted || key.find(end) != std::string::npos;
        if (wanted) append_capped(line, " " + key, kKeysCap);
    }
    mk_dbg("[FMKEYS] his hero-like tables:%s\n", line.c_str());
}

void log_table(const char* whose, const std::string& name, uint32_t table) {
    const node_span n = nodes_of(table);
    std::string line;
    char piece[96];
    for (uint32_t k = 0; n.ok && k < n.count; k++) {
        const uint32_t node = n.nodes + k * ScriptNode::kBytes;
        const std::string key = key_text(node);
        if (key.empty()) continue;
        append_capped(line, " " + key + "=", kTableCap);
        const int32_t type = static_cast<int32_t>(rd32(node + ScriptNode::kValue));
        const uint32_t value = rd32(node + ScriptNode::kValue + 4);
        if (type == kTagString) std::snprintf(piece, sizeof piece, "'%s'", text_at(value + ScriptString::kChars, 60).c_str());
        else if (type == kTagNumber) std::snprintf(piece, sizeof piece, "%g", static_cast<double>(rdf(node + ScriptNode::kValue + 4)));
        else std::snprintf(piece, sizeof piece, "<%u>", static_cast<uint32_t>(type));
        append_capped(line, piece, kTableCap);
    }
    mk_dbg("[FMKEYS] %s '%s':%s\n", whose, name.c_str(), line.c_str());
}

// Player 1's hero table given to S under his name: the copied count, or -1
// to -5 as the reasons go.
int hero_table(uint32_t p1_state, uint32_t p1, uint32_t state, int slot) {
    const std::string name = text_at(rd32(p1 + kName));
    if (!fixes::there(p1_state, ScriptState::kBytes)) return -1;
    const uint32_t mine = find_key(rd32(p1_state + ScriptState::kGlobals), name);
    if (!mine || !value_is_table(mine) || name.find("Hero") == std::string::npos) return -1;
    if (!tables_usable(state, slot)) return -3;
    const uint32_t globals = rd32(state + ScriptState::kGlobals);
    if (nodes_of(globals).count <= 1) return -1;
    std::string his_key;
    const uint32_t his = his_table(globals, name, his_key);
    if (!his) return -2;
    if (his_key.compare(his_key.find("Hero"), std::string::npos, name.substr(name.find("Hero"))) != 0)
        mk_dbg("[COOP2] his variant's hero table '%s' for '%s'\n", his_key.c_str(), name.c_str());
    const uint32_t his_values = rd32(his + ScriptNode::kValue + 4);
    const int copied = copy_values(rd32(mine + ScriptNode::kValue + 4), his_values);
    if (mk_getenv("MK_COOP_FMKEYS")) {
        log_hero_keys(globals);
        log_table("player 1's", name, rd32(mine + ScriptNode::kValue + 4));
        log_table("his", his_key, his_values);
    }
    uint32_t text = 0;
    if (const int bound = bind_name(state, name, his_values, slot, text); bound != 0) return bound;
    const uint32_t args[2] = {state, text};
    mk_gcall(kLookupFn, 0, 2, args);
    const uint32_t top = rd32(state + ScriptState::kTop);
    const bool table = static_cast<int32_t>(rd32(top - ScriptValue::kSize)) == kTagTable;
    wr32(state + ScriptState::kTop, top - ScriptValue::kSize);
    return table ? copied : -4;
}

bool make_blocks(slot_blocks& b) {
    if (!b.machine) {
        b.machine = xbox_ContiguousAlloc(kMachineBytes, 4096);
        if (b.machine == kBadAddress) b.machine = xbox_ContiguousAlloc(kMachineBytes, 4096);
    }
    if (!b.heap) b.heap = xbox_ContiguousAlloc(kHeapBytes, 4096);
    if (!b.control) b.control = xbox_ContiguousAlloc(kControlBytes, 4096);
    return b.machine && b.heap && b.control;
}

}  // namespace

uint32_t coop_machine_from_file(const char* name) {
    const uint32_t p1 = rd32(fixes::kPlayer);
    if (mk_getenv("MK_COOP_NOFILEMACHINE") || !valid(p1)) return 0;
    const uint32_t p1_machine = rd32(p1 + kMachine);
    if (!valid(p1_machine)) return 0;
    const uint32_t saved_state = rd32(g_script_state), saved_self = rd32(g_script_self);
    uint32_t size = 0;
    const uint32_t image = mk_heroes_hero_script(name, &size);
    if (!image) return 0;

    const int slot = coop_slot_cur >= 0 && coop_slot_cur < 3 ? coop_slot_cur : 0;
    slot_blocks& b = s_blocks[slot];
    if (!make_blocks(b)) return 0;
    std::memset(vavodo_host(b.machine), 0, kMachineBytes);

    const uint32_t state = mk_gcall(kLoadFn, 0, 1, &image);
    if (!fixes::there(state, ScriptState::kBytes)) return 0;
    if (fixes::there(saved_state, ScriptState::kBytes)) {
        wr32(state + ScriptState::kCFunctionCount, rd32(saved_state + ScriptState::kCFunctionCount));
        wr32(state + ScriptState::kCFunctions, rd32(saved_state + ScriptState::kCFunctions));
    }
    mk_gcall(kMachineCtor, b.machine, 0, nullptr);
    const uint32_t machine = b.machine;
    wr32(machine + 0x18, rd32(p1_machine + 0x18));
    wr32(machine + 0x14, rd32(p1_machine + 0x14));

    const uint8_t saved_on = rd8(kArenaOn);
    const uint32_t saved_next = rd32(kArenaNext), saved_block = rd32(kArenaBlock);
    wr32(b.control, kHeapBytes);
    wr32(b.control + 4, b.heap);
    wr32(kArenaNext, b.heap);
    wr32(kArenaBlock, b.control);
    wr8(kArenaOn, 1);
    coop_fm = coop_fm_x[slot] = machine;
    coop_fm_l = coop_fm_lx[slot] = state;

    const int fields = hero_table(saved_state, p1, state, slot);
    mk_dbg("[COOP2] '%s' in his script state: %d fields from player 1's table\n", text_at(rd32(p1 + kName)).c_str(),
           fields);

    wr32(g_script_state, state);
    const uint32_t event[3] = {machine, kBuiltEvent, machine + kEventBlock};
    mk_gcall(kEventFn, 0, 3, event);
    wr32(g_script_state, saved_state);
    wr32(g_script_self, saved_self);
    wr8(kArenaOn, saved_on);
    wr32(kArenaNext, saved_next);
    wr32(kArenaBlock, saved_block);

    for (const uint32_t at : {0x16Cu, 0x110u, 0x124u}) wr32(machine + at, rd32(p1_machine + at));
    mk_dbg("[COOP2] the machine took %u bytes\n", kHeapBytes - rd32(b.control));
    const auto w = [](uint32_t m, uint32_t at) { return rd32(m + at); };
    mk_dbg("[COOP2] player 2 (%s): machine %08X built from his hero's level file as '%s' (script state %u bytes at "
           "%08X): +170 %u +174 %u +178 %u +480 %u +484 %u +488 %u; player 1's %08X: +170 %u +174 %u +178 %u +480 "
           "%u +484 %u +488 %u\n",
           name, machine, text_at(rd32(machine + 0x18)).c_str(), size, image, w(machine, 0x170), w(machine, 0x174),
           w(machine, 0x178), w(machine, 0x480), w(machine, 0x484), w(machine, 0x488), p1_machine,
           w(p1_machine, 0x170), w(p1_machine, 0x174), w(p1_machine, 0x178), w(p1_machine, 0x480),
           w(p1_machine, 0x484), w(p1_machine, 0x488));
    return machine;
}

void coop_file_machine_reset_for_tests() {
    for (slot_blocks& b : s_blocks) b = {};
    for (bool& said : s_tables_said) said = false;
    coop_fm = coop_fm_l = 0;
    coop_zero(coop_fm_x);
    coop_zero(coop_fm_lx);
}
