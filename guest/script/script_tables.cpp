// Script tables: the main node of a key, the four chain walks (number key,
// string by reference, string by hash, any key), insertion with its node
// moves and full-table error, resize, iteration, the globals and the checked
// indexed access. Memory is asked of the interpreter's request, which may
// answer nothing; a table is never written through a block it did not get.
#include <cstring>

#include "guest/crt/crt.h"
#include "guest/script/script_tables.h"

namespace script {

namespace {

const uint32_t kNoMainNode = 0x0017ACC8, kInvalidKey = 0x0017ACDC, kTableOverflow = 0x0017ACF4;
const uint32_t kFullStringFormat = 0x0017AD58, kFullNumberFormat = 0x0017AD2C, kFullOtherFormat = 0x0017AD04;
const uint32_t kIndexVerb = 0x0017AD88;
const uint32_t kFullMessageBytes = 256;
const uint32_t kLargestNodeArray = 0x7FFFFFFD;

uint32_t table_nodes(uint32_t table) {
    return rd32(table + ScriptTable::kNodes);
}
uint32_t table_size(uint32_t table) {
    return rd32(table + ScriptTable::kSize);
}
uint32_t node_at(uint32_t table, uint32_t index) {
    return table_nodes(table) + ScriptNode::kBytes * index;
}
float as_float(uint32_t word) {
    float f;
    std::memcpy(&f, &word, 4);
    return f;
}

void raise(uint32_t state, uint32_t message, uint32_t ra) {
    vavodo_call_cdecl(sub_0009FEC0, ra, {state, message});
}

// Whether the loaded image holds the table's record and node array. A
// table it does not hold is not followed: lookups find nothing, inserts get
// no slot, and as a value it is no table.
bool table_in_image(uint32_t table) {
    if (in_current_image(table, ScriptTable::kBytes) &&
        in_current_image(table_nodes(table), uint64_t{ScriptNode::kBytes} * table_size(table))) {
        return true;
    }
    VAVODO_LOG_ONCE("[SCRIPT] table %08X outside the image\n", table);
    return false;
}

// The main node of a key of `hash`; 0 for a table with no nodes or one the
// image does not hold.
uint32_t node_of_hash(uint32_t table, uint32_t hash) {
    if (!table_in_image(table) || table_size(table) == 0) return 0;
    return node_at(table, hash & (table_size(table) - 1));
}

// The main node of a key, 0 for nil and tags above 5. A number's hash is
// the guest's truncating conversion of the float.
uint32_t main_node(uint32_t table, Key key, uint32_t ra) {
    switch (key.tag) {
    case kTagNumber:
        vavodo_fpush(as_float(key.payload));
        vavodo_call(sub_000FF7BC, ra);
        return node_of_hash(table, g_eax);
    case kTagString: return node_of_hash(table, string_hash(key.payload));
    case kTagUserdata:
    case kTagTable:
    case kTagFunction: return node_of_hash(table, key.payload >> 3);
    default: return 0;
    }
}

// The next node of a chain. A link outside the node array (a damaged image)
// ends the chain.
uint32_t chain_next(uint32_t table, uint32_t node) {
    const uint32_t next = rd32(node + ScriptNode::kNext);
    if (next == 0) return 0;
    const uint32_t offset = next - table_nodes(table);
    if (offset >= ScriptNode::kBytes * table_size(table) || offset % ScriptNode::kBytes != 0) {
        VAVODO_LOG_ONCE("[SCRIPT] table %08X: chain link %08X outside its nodes\n", table, next);
        return 0;
    }
    return next;
}

// Walks the chain from `first`: the first node whose key `matches`, or 0.
// A chain holds at most every node once; a longer one is a loop.
template <typename Match>
uint32_t walk(uint32_t table, uint32_t first, Match matches) {
    if (first == 0) return 0;  // no main node: the table may be one not followed
    const uint32_t limit = table_size(table);
    uint32_t n = 0;
    for (uint32_t node = first; node != 0; node = chain_next(table, node)) {
        if (n++ == limit) {
            VAVODO_LOG_ONCE("[SCRIPT] table %08X: a chain that does not end\n", table);
            return 0;
        }
        if (matches(read_key(node + ScriptNode::kKey))) return node;
    }
    return 0;
}

uint32_t slot_or_nil(uint32_t node) {
    return node ? node + ScriptNode::kValue : g_script_nil_object;
}

}  // namespace

uint32_t find_number(uint32_t table, float key, uint32_t ra) {
    const uint32_t first = main_node(table, Key{kTagNumber, vavodo_bits(key)}, ra);
    return slot_or_nil(walk(table, first, [key](Key k) { return k.tag == kTagNumber && as_float(k.payload) == key; }));
}

uint32_t find_string_ref(uint32_t table, uint32_t string) {
    const uint32_t first = node_of_hash(table, string_hash(string));
    return slot_or_nil(walk(table, first, [string](Key k) { return k.tag == kTagString && k.payload == string; }));
}

uint32_t find_string_hash(uint32_t table, uint32_t hash) {
    return slot_or_nil(walk(table, node_of_hash(table, hash),
                            [hash](Key k) { return k.tag == kTagString && string_hash(k.payload) == hash; }));
}

uint32_t find_any(uint32_t state, uint32_t table, Key key, uint32_t ra) {
    if (!table_in_image(table)) return g_script_nil_object;
    const uint32_t first = main_node(table, key, ra);
    if (first == 0) {
        raise(state, kNoMainNode, ra + 1);
        return g_script_nil_object;
    }
    return slot_or_nil(walk(table, first, [key](Key k) { return values_equal(k, key); }));
}

uint32_t find_general(uint32_t state, uint32_t table, Key key, uint32_t ra) {
    switch (key.tag) {
    case kTagNil: return g_script_nil_object;
    case kTagNumber: return find_number(table, as_float(key.payload), ra);
    case kTagString: return key.payload ? find_string_hash(table, string_hash(key.payload)) : g_script_nil_object;
    default: return find_any(state, table, key, ra);
    }
}

bool is_table(uint32_t value) {
    return value_tag(value) == kTagTable && table_in_image(value_payload(value)) &&
           rd32(value_payload(value) + ScriptTable::kTagWord) == 4;
}

void type_error(uint32_t state, uint32_t value, uint32_t ra) {
    vavodo_call_cdecl(sub_0009FD30, ra, {state, value, kIndexVerb});
}

uint32_t globals_of(uint32_t state) {
    return rd32(state + ScriptState::kGlobals);
}

}  // namespace script

using namespace script;

namespace {

void install_nodes(uint32_t state, uint32_t table, uint32_t size) {
    if (size > kLargestNodeArray) {
        raise(state, kTableOverflow, 0x000B4C21);
        return;
    }
    vavodo_call_cdecl(sub_000D3BA0, 0x000B4C22, {state, 0, size * ScriptNode::kBytes});
    const uint32_t block = g_eax;
    if (block == 0) {
        VAVODO_LOG_ONCE("[SCRIPT] no memory for a table's nodes\n");
        return;
    }
    for (uint32_t i = 0; i < size; i++) {
        const uint32_t node = block + ScriptNode::kBytes * i;
        set_value(node + ScriptNode::kKey, kTagNil, 0);
        set_value(node + ScriptNode::kValue, kTagNil, 0);
        wr32(node + ScriptNode::kNext, 0);
    }
    const uint32_t old_size = table_size(table);
    wr32(state + ScriptState::kTableBytes, rd32(state + ScriptState::kTableBytes) + (size - old_size) * ScriptNode::kBytes);
    wr32(table + ScriptTable::kNodes, block);
    wr32(table + ScriptTable::kSize, size);
    wr32(table + ScriptTable::kFirstFree, block + ScriptNode::kBytes * (size - 1));
}

uint32_t insert(uint32_t state, uint32_t table, Key key, uint32_t ra);

void resize(uint32_t state, uint32_t table) {
    const uint32_t old_nodes = table_nodes(table), n = table_size(table);
    uint32_t used = 0;
    for (uint32_t i = 0; i < n; i++) {
        if (value_tag(old_nodes + ScriptNode::kBytes * i + ScriptNode::kValue) != kTagNil) used++;
    }
    uint32_t size = n;
    if (used >= n - n / 4) size = 2 * n;
    else if (used <= n / 4 && n > 4) size = n / 2;
    vavodo_call_cdecl(sub_000B4C20, 0x000B4D01, {state, table, size});
    if (table_nodes(table) == old_nodes) return;  // no new array: the table stays as it was
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t old = old_nodes + ScriptNode::kBytes * i;
        if (value_tag(old + ScriptNode::kValue) == kTagNil) continue;
        const uint32_t slot = insert(state, table, read_key(old + ScriptNode::kKey), 0x000B4D02);
        if (slot != 0) copy_value(slot, old + ScriptNode::kValue);
    }
    vavodo_call_cdecl(sub_000D3BA0, 0x000B4D03, {state, old_nodes, 0});
}

// The full-table message naming the key, raised.
void raise_full(uint32_t state, Key key) {
    const uint32_t mark = g_esp;
    const uint32_t buffer = vavodo_locals(kFullMessageBytes + 8, 4), args = buffer + kFullMessageBytes;
    uint32_t format = kFullOtherFormat;
    if (key.tag == kTagString) {
        format = kFullStringFormat;
        const uint32_t chars = string_chars(key.payload);
        wr32(args, chars ? chars : args + 4);  // the null reference names the empty text
        wr32(args + 4, 0);
    } else if (key.tag == kTagNumber) {
        format = kFullNumberFormat;
        const double wide = as_float(key.payload);
        uint64_t w;
        std::memcpy(&w, &wide, 8);
        wr32(args, static_cast<uint32_t>(w));
        wr32(args + 4, static_cast<uint32_t>(w >> 32));
    }
    crt_format_into(buffer, kFullMessageBytes, format, args);
    raise(state, buffer, 0x000B4DB5);
    vavodo_locals_release(mark);
}

// The slot for `key` in `table`, the key inserted when absent (its value
// left as the node held it); 0 when the key has no main node.
uint32_t insert(uint32_t state, uint32_t table, Key key, uint32_t ra) {
    if (!table_in_image(table)) return 0;
    // The first-free word comes with the image: a node of the array or the
    // insert has nowhere to go.
    const uint32_t free_offset = rd32(table + ScriptTable::kFirstFree) - table_nodes(table);
    if (free_offset >= uint64_t{ScriptNode::kBytes} * table_size(table) || free_offset % ScriptNode::kBytes != 0) {
        VAVODO_LOG_ONCE("[SCRIPT] table %08X: first free node outside its nodes\n", table);
        return 0;
    }
    uint32_t mp = main_node(table, key, ra);
    if (mp == 0) {
        raise(state, kNoMainNode, 0x000B4DB1);
        return 0;  // no node: nothing to write into, never the nil object
    }
    if (const uint32_t found = walk(table, mp, [key](Key k) { return values_equal(k, key); })) {
        return found + ScriptNode::kValue;
    }
    if (value_tag(mp + ScriptNode::kKey) != kTagNil) {
        const uint32_t n = rd32(table + ScriptTable::kFirstFree);
        const uint32_t othern = main_node(table, read_key(mp + ScriptNode::kKey), 0x000B4DB2);
        if (mp > n && othern != mp) {
            // mp's entry is a guest from another chain: move it to the free node.
            uint32_t prev = othern, steps = 0;
            while (prev != 0 && rd32(prev + ScriptNode::kNext) != mp && steps++ < table_size(table)) {
                prev = chain_next(table, prev);
            }
            if (prev == 0 || rd32(prev + ScriptNode::kNext) != mp) {
                VAVODO_LOG_ONCE("[SCRIPT] table %08X: a moved node's chain does not reach it\n", table);
                return 0;
            }
            wr32(prev + ScriptNode::kNext, n);
            for (uint32_t b = 0; b < ScriptNode::kBytes; b += 4) wr32(n + b, rd32(mp + b));
            wr32(mp + ScriptNode::kNext, 0);
        } else {
            wr32(n + ScriptNode::kNext, rd32(mp + ScriptNode::kNext));
            wr32(mp + ScriptNode::kNext, n);
            mp = n;
        }
    }
    set_value(mp + ScriptNode::kKey, key.tag, key.payload);
    for (;;) {
        const uint32_t free = rd32(table + ScriptTable::kFirstFree);
        if (value_tag(free + ScriptNode::kKey) == kTagNil) return mp + ScriptNode::kValue;
        if (free == table_nodes(table)) break;
        wr32(table + ScriptTable::kFirstFree, free - ScriptNode::kBytes);
    }
    const uint32_t old_nodes = table_nodes(table);
    raise_full(state, key);
    vavodo_call_cdecl(sub_000B4D00, 0x000B4DB6, {state, table});
    if (table_nodes(table) == old_nodes) return mp + ScriptNode::kValue;  // unresized: the key sits in mp
    return insert(state, table, key, ra);
}

uint32_t below_top(uint32_t state) {
    return slot_add(state_top(state), -1);
}

}  // namespace

// (table, key): eax the key's main node, 0 for nil and tags above 5; pops 0.
void sub_000B49B0() {
    g_eax = main_node(vavodo_arg(0), read_key(vavodo_arg(1)), 0x000B49B1);
    vavodo_ret();
}

// (state, table, key): eax the slot of a key of any kind; pops 0.
void sub_000B4A10() {
    g_eax = find_any(vavodo_arg(0), vavodo_arg(1), read_key(vavodo_arg(2)), 0x000B4A11);
    vavodo_ret();
}

// (table, float): eax the slot of the number key; pops 0.
void sub_000B4A70() {
    g_eax = find_number(vavodo_arg(0), vavodo_argf(1), 0x000B4A71);
    vavodo_ret();
}

// (table, string): eax the slot of the string key, by reference; pops 0.
void sub_000B4AC0() {
    g_eax = find_string_ref(vavodo_arg(0), vavodo_arg(1));
    vavodo_ret();
}

// (table, hash): eax the slot of the string key of that hash; pops 0.
void sub_000B4B00() {
    g_eax = find_string_hash(vavodo_arg(0), vavodo_arg(1));
    vavodo_ret();
}

// (state, table, key): eax the slot by the key's kind; pops 0.
void sub_000B4B40() {
    g_eax = find_general(vavodo_arg(0), vavodo_arg(1), read_key(vavodo_arg(2)), 0x000B4B41);
    vavodo_ret();
}

// (state, table, key): eax the next node after the key that holds an entry,
// or 0; pops 0. A key not in the table (after its error returned) ends the
// iteration.
void sub_000B4BA0() {
    const uint32_t state = vavodo_arg(0), table = vavodo_arg(1);
    const Key key = read_key(vavodo_arg(2));
    uint32_t i = 0, next = 0;
    bool valid = table_in_image(table);
    if (valid && key.tag != kTagNil) {
        const uint32_t slot = find_general(state, table, key, 0x000B4BA1);
        if (slot == g_script_nil_object) {
            raise(state, kInvalidKey, 0x000B4BA2);
            valid = false;
        } else {
            i = (slot - ScriptNode::kValue - table_nodes(table)) / ScriptNode::kBytes + 1;
        }
    }
    for (const uint32_t size = table_size(table); valid && i < size; i++) {
        const uint32_t node = node_at(table, i);
        if (value_tag(node + ScriptNode::kValue) != kTagNil) {
            next = node;
            break;
        }
    }
    g_eax = next;
    vavodo_ret();
}

// (state, table, size): installs a fresh node array; pops 0. Without a
// block the table stays as it was.
void sub_000B4C20() {
    install_nodes(vavodo_arg(0), vavodo_arg(1), vavodo_arg(2));
    vavodo_ret();
}

// (state, size): eax a new table, 0 when no memory was given; pops 0.
void sub_000B4CB0() {
    const uint32_t state = vavodo_arg(0), size = vavodo_arg(1);
    vavodo_call_cdecl(sub_000D3BA0, 0x000B4CB1, {state, 0, ScriptTable::kBytes});
    const uint32_t table = g_eax;
    if (table == 0) {
        VAVODO_LOG_ONCE("[SCRIPT] no memory for a table\n");
        g_eax = 0;
        vavodo_ret();
        return;
    }
    wr32(table + ScriptTable::kNodes, 0);
    wr32(table + ScriptTable::kSize, 0);
    wr32(table + ScriptTable::kTagWord, 4);
    wr32(table + ScriptTable::kMark, table);
    wr32(table + ScriptTable::kNext, rd32(state + ScriptState::kTables));
    wr32(state + ScriptState::kTables, table);
    wr32(state + ScriptState::kTableBytes, rd32(state + ScriptState::kTableBytes) + ScriptTable::kBytes);
    uint32_t nodes = 4;
    while (nodes <= size && nodes < 0x80000000u) nodes <<= 1;
    vavodo_call_cdecl(sub_000B4C20, 0x000B4CB2, {state, table, nodes});
    g_eax = table;
    vavodo_ret();
}

// (state, table): resizes by the share of used nodes and inserts the
// entries again; nothing when no new array could be made; pops 0.
void sub_000B4D00() {
    resize(vavodo_arg(0), vavodo_arg(1));
    vavodo_ret();
}

// (state, table, key): eax the key's slot, inserting it when absent; 0 when
// the key has no main node; pops 0.
void sub_000B4DB0() {
    g_eax = insert(vavodo_arg(0), vavodo_arg(1), read_key(vavodo_arg(2)), 0x000B4DB3);
    vavodo_ret();
}

// (state, table, integer): eax the slot of that number key (inserting);
// pops 0.
void sub_000B4F20() {
    const float key = vavodo_f32(static_cast<double>(static_cast<int32_t>(vavodo_arg(2))));
    g_eax = insert(vavodo_arg(0), vavodo_arg(1), Key{kTagNumber, vavodo_bits(key)}, 0x000B4F21);
    vavodo_ret();
}

// (state, table, string, float): stores the number under the string key;
// pops 0.
void sub_000B4F50() {
    const uint32_t slot = insert(vavodo_arg(0), vavodo_arg(1), Key{kTagString, vavodo_arg(2)}, 0x000B4F51);
    if (slot != 0) set_value(slot, kTagNumber, vavodo_arg(3));
    vavodo_ret();
}

// (state, text): eax the slot of the global named by the text; pops 0.
void sub_000B4F90() {
    const uint32_t state = vavodo_arg(0);
    const uint32_t name = interned_string(state, name_hash(vavodo_arg(1)));
    g_eax = name ? find_string_ref(globals_of(state), name) : g_script_nil_object;
    vavodo_ret();
}

// (state, string): eax the slot of the global of that string; pops 0.
void sub_000B51B0() {
    g_eax = find_string_ref(globals_of(vavodo_arg(0)), vavodo_arg(1));
    vavodo_ret();
}

// (state, hash): eax the slot of the global whose name has that hash;
// pops 0.
void sub_000B51C0() {
    g_eax = find_string_hash(globals_of(vavodo_arg(0)), vavodo_arg(1));
    vavodo_ret();
}

// (state, string): the global of that name takes the value below the top;
// pops 0.
void sub_000B51D0() {
    const uint32_t state = vavodo_arg(0), name = vavodo_arg(1), globals = globals_of(state);
    uint32_t slot = find_string_ref(globals, name);
    if (slot == g_script_nil_object) slot = insert(state, globals, Key{kTagString, name}, 0x000B51D1);
    if (slot != 0) copy_value(slot, below_top(state));
    vavodo_ret();
}

// (state, t): eax the slot of t[key], the key below the top; 0 after a type
// error; pops 0.
void sub_000B5120() {
    const uint32_t state = vavodo_arg(0), t = vavodo_arg(1);
    if (is_table(t)) {
        g_eax = find_general(state, value_payload(t), read_key(below_top(state)), 0x000B5121);
    } else {
        type_error(state, t, 0x000B5122);
        g_eax = 0;
    }
    vavodo_ret();
}

// (state, t, key): t[key] takes the value below the top; pops 0.
void sub_000B5160() {
    const uint32_t state = vavodo_arg(0), t = vavodo_arg(1), key = vavodo_arg(2);
    if (is_table(t)) {
        const uint32_t slot = insert(state, value_payload(t), read_key(key), 0x000B5161);
        if (slot != 0) copy_value(slot, below_top(state));
    } else {
        type_error(state, t, 0x000B5162);
    }
    vavodo_ret();
}
