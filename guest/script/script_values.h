// Host helpers for what every script routine repeats: stack slots, value
// copies, the push rule, and the text of a string value.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "guest/script/script_layout.h"
#include "guest/script/script_state.h"
#include "runtime/vavodo.h"

namespace script {

inline int32_t value_tag(uint32_t value) {
    return static_cast<int32_t>(rd32(value + ScriptValue::kTag));
}
inline uint32_t value_payload(uint32_t value) {
    return rd32(value + ScriptValue::kPayload);
}
inline void set_value(uint32_t value, int32_t tag, uint32_t payload) {
    wr32(value + ScriptValue::kTag, static_cast<uint32_t>(tag));
    wr32(value + ScriptValue::kPayload, payload);
}
inline void copy_value(uint32_t to, uint32_t from) {
    set_value(to, value_tag(from), value_payload(from));
}

// The slot `count` slots above (below, when negative) `slot`.
inline uint32_t slot_add(uint32_t slot, int32_t count) {
    return slot + static_cast<uint32_t>(count) * ScriptValue::kSize;
}
// The text address of a tag's type name: a mark reads as a function, a
// tag outside the six names as no value.
inline uint32_t type_name(int32_t tag) {
    if (tag >= kTagUserdata && tag <= kTagFunction) return rd32(g_script_type_names + 4 * static_cast<uint32_t>(tag));
    if (tag == kTagMark) return rd32(g_script_type_names + 4 * kTagFunction);
    return g_script_no_value_name;
}

// The function slot of the level-th active call from the innermost (0),
// or 0 when fewer calls are active.
inline uint32_t call_level_slot(uint32_t state, int32_t level) {
    const uint32_t stack = rd32(state + ScriptState::kStack);
    for (uint32_t slot = rd32(state + ScriptState::kTop); slot > stack;) {
        slot -= ScriptValue::kSize;
        if (static_cast<int32_t>(rd32(slot + ScriptValue::kTag)) == kTagMark && level-- == 0) return slot;
    }
    return 0;
}

// The size entry of an opcode (its low 6 bits) in the image's table.
inline uint32_t opcode_size(uint32_t op) {
    return rd32(g_script_opcode_sizes + 4 * (op & 0x3F));
}

// Slots from `from` up to `to` (signed: negative when `to` lies below).
inline int32_t slot_span(uint32_t from, uint32_t to) {
    return static_cast<int32_t>(to - from) / static_cast<int32_t>(ScriptValue::kSize);
}

inline uint32_t state_top(uint32_t state) {
    return rd32(state + ScriptState::kTop);
}

// The slot an interface index names: i >= 1 counts from the C base (0 is
// the slot just below it), i < 0 from the top (-1 the topmost value).
inline uint32_t index_slot(uint32_t state, int32_t index) {
    if (index >= 0) return slot_add(rd32(state + ScriptState::kCBase), index - 1);
    return slot_add(state_top(state), index);
}

// The acceptable-index rule: a non-negative index must name a slot below
// the top; 0 when it does not.
inline uint32_t acceptable_slot(uint32_t state, int32_t index) {
    const uint32_t slot = index_slot(state, index);
    if (index >= 0 && slot >= state_top(state)) return 0;
    return slot;
}

// The call record behind the mark in `slot` when the debug readers may
// follow it, else 0 (logged once). A mark is a value like any other, and a
// table of the image may hold one that a script pushes: its record is
// followed only when it and its closure lie in mapped memory, its pc
// variable too when set, and for a script function its prototype inside the
// image and the running position inside the prototype's code there.
uint32_t followed_call_record(uint32_t slot);

// Pushes {tag, payload}: written at the top; when the top is the stack's
// last slot the room check runs first (it may raise the limit or break);
// then the top moves up. A push that still finds the top at the last slot
// after a room check that returned is dropped, and so is one whose top
// lies outside the stack, so nothing is ever written past the stack array.
void push_value(uint32_t state, int32_t tag, uint32_t payload, uint32_t ra);

// The same for the current state: the routines that are handed a record
// and not its state.
inline bool in_current_image(uint64_t at, uint64_t bytes) {
    return in_state_image(rd32(g_script_state), at, bytes);
}

// A string value's text. The null reference (the string of a text that no
// interned string has) reads as the empty text with hash 0 and length 0,
// and so does a string whose record (header and characters) the loaded
// image does not hold.
inline bool string_held(uint32_t string) {
    if (string == 0) return false;
    if (in_current_image(string, ScriptString::kChars) &&
        in_current_image(string, ScriptString::kChars + uint64_t{rd32(string + ScriptString::kLength)} + 1)) {
        return true;
    }
    VAVODO_LOG_ONCE("[SCRIPT] string %08X outside the image\n", string);
    return false;
}
inline uint32_t string_hash(uint32_t string) {
    return string_held(string) ? rd32(string + ScriptString::kHash) : 0;
}
inline uint32_t string_length(uint32_t string) {
    return string_held(string) ? rd32(string + ScriptString::kLength) : 0;
}
// The address of the characters, 0 for the null reference.
inline uint32_t string_chars(uint32_t string) {
    return string_held(string) ? string + ScriptString::kChars : 0;
}

// A value taken out of guest memory: its tag and payload word.
struct Key {
    int32_t tag;
    uint32_t payload;
};
inline Key read_key(uint32_t value) {
    return Key{value_tag(value), value_payload(value)};
}
// Value equality: numbers as floats, nil with nil, objects by address, tags
// above 5 by tag alone.
bool values_equal(Key a, Key b);

// Calls a host routine of the guest C runtime that has no row, in the
// guest convention (cdecl): arguments pushed, a return address, popped
// after.
void crt_host_call(void (*fn)(), uint32_t ra, std::initializer_list<uint32_t> args);

// Takes the debugger out: the current state's hooks cleared, the game
// core's debugger record emptied (calls with return addresses ra, ra + 1).
void remove_debugger(uint32_t ra);

// The game's name hash over the guest text at `text`.
uint32_t name_hash(uint32_t text);

// The interned string whose hash is `hash`, or 0.
uint32_t interned_string(uint32_t state, uint32_t hash);

}  // namespace script
