// The frame every script command is built on: the argument checks and
// readers over the interface functions, self and the object lookup, the
// pushes, and game methods called on an object. A command is cdecl with
// the state at [esp+4] and answers in eax the number of values it pushed.
//
//   CommandFrame f(0x000A0630);
//   if (f.count_ok(1) && f.type_ok(kTagNumber, 1)) { ... f.arg_int(1) ... }
//   f.push_number(r);
//   f.done(1);
#pragma once
#include <cstdint>
#include <initializer_list>

#include "guest/script/script_layout.h"
#include "runtime/vavodo.h"

namespace script_commands {

// Game globals the commands read where they are used.
const uint32_t g_actor_script_helpers = 0x0043C5E8;
const uint32_t g_player_character = 0x0043B15C;
const uint32_t g_object_database = 0x008D2484;
const uint32_t g_message_queue = 0x0043C628;
// Script angles are degrees: times this factor on the x87 stack.
const uint32_t g_deg_to_rad = 0x0043B98C;
// The number tonumber gives for a value that is no number: a flag is true
// when its number differs from it.
const uint32_t kFlagFalse = 0x0018AC58;
// The opposite form some commands use: a flag is true only when its number
// equals this float.
const uint32_t kFlagTrue = 0x0018AC38;
// The five character slots the player's projectiles are tested against.
const uint32_t g_obb_test_slots = 0x0043B0E8;
// The object whose script runs now.
using script::g_script_self;

// An actor brain's current order set (120 bytes each from +0x148, picked
// by the signed byte at +0x238).
inline uint32_t brain_order_set(uint32_t brain) {
    return brain + 0x148 + 120 * static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(rd8(brain + 0x238))));
}

// The arguments of a row-form command, by kind, one letter each (argument
// k is letter k - 1): 'o' an object name (a string, looked up), 't' a text
// (a string, kept as text), 'x' a number as a 4-byte float, 'a' an angle
// (the number times g_deg_to_rad, as a 4-byte float), 'i' an int, 'f' a
// flag, 'e' a flag of the opposite form. `word[k]` is what argument k passes on (the object, the
// float's bits, the int, the flag); `text[k]` the characters of a string.
struct RowArgs {
    static const uint32_t kMax = 12;
    uint32_t word[kMax + 1] = {};
    uint32_t text[kMax + 1] = {};
    uint32_t operator[](uint32_t k) const { return word[k]; }
};

class CommandFrame {
public:
    // `handler`: the command's own guest address, named in log lines and the
    // base of its placeholder return addresses.
    explicit CommandFrame(uint32_t handler) : handler_(handler), state_(vavodo_arg(0)), ra_(handler + 1) {}

    uint32_t state() const { return state_; }

    // The count and type checks; each failure has reported itself.
    bool count_ok(uint32_t n);
    bool type_ok(int32_t tag, uint32_t index);
    // The count check with n, then the type check of argument k + 1 with
    // tags[k], in order; false at the first failure.
    bool checks(uint32_t n, std::initializer_list<int32_t> tags);
    uint32_t height();
    int32_t tag(uint32_t index);

    // Argument readers.
    int32_t arg_int(uint32_t index);      // tonumber, then the C runtime's truncation: low 32 bits
    float arg_float(uint32_t index);      // as the 4-byte float a command keeps
    double arg_number(uint32_t index);    // as tonumber leaves it
    uint8_t arg_flag(uint32_t index);     // 1 when it differs from the no-number value
    uint8_t arg_flag_equal(uint32_t index);  // 1 only when it equals kFlagTrue's float
    uint32_t arg_text(uint32_t index);    // tostring: the characters or 0
    // A value the command computed, to an int as the arguments are.
    int32_t truncate(double v);

    // self (g_script_self), and the object a name names through the lookup
    // `sub_000B4690` called with return address `ra`; a text of 0 names no
    // object and is never hashed.
    uint32_t self();
    uint32_t lookup(uint32_t text, uint32_t ra);
    // Arguments 1 and 2 as names (tostring; a text of 0 stops there), then
    // both looked up; false when either names no object.
    bool named_pair(uint32_t& first, uint32_t& second);

    // The row form: the count check with the number of kinds, the type
    // checks in order, every argument read in order, then the objects looked
    // up in argument order (or in `order`, argument numbers); false at the
    // first failed check, with nothing read.
    bool row(const char* kinds, RowArgs& a, std::initializer_list<uint32_t> order = {});
    // The arguments of `kinds` read in order and their objects looked up,
    // with no checks.
    void read_row(const char* kinds, RowArgs& a, std::initializer_list<uint32_t> order = {});
    // True when every object argument of `kinds` names an object; else the
    // first missing one's line.
    bool found(const char* kinds, const RowArgs& a) const;
    // An actor script helper: g_actor_script_helpers in ecx, popped by it.
    uint32_t helper(vavodo_fn fn, std::initializer_list<uint32_t> args) {
        return method(fn, g_actor_script_helpers, next_ra(), args);
    }

    // The helper called with argument words 1 … n of `a` in order.
    uint32_t helper_words(vavodo_fn fn, const RowArgs& a, uint32_t n);

    // A handler whose object (or self, or the player character) is 0 skips
    // its body: one line each.
    void no_object(uint32_t text) const;
    void no_self() const;
    void no_player() const;
    void no_brain(uint32_t text) const;

    void push_number(float f);
    void push_integer(int32_t n) { push_number(vavodo_f32(static_cast<double>(n))); }
    void push_nil();
    void push_string(uint32_t text);
    // An object's name (the text its word +0x18 points to), or nil for 0.
    void push_name(uint32_t object);

    // A thiscall method: `self` in ecx, the arguments pushed, popped by it.
    uint32_t method(vavodo_fn fn, uint32_t self, uint32_t ra, std::initializer_list<uint32_t> args);

    // Returns from the handler with `results` values pushed.
    void done(uint32_t results);

    uint32_t next_ra() { return ra_++; }

private:
    void call(vavodo_fn fn, std::initializer_list<uint32_t> args) { vavodo_call_cdecl(fn, next_ra(), args); }

    uint32_t handler_, state_, ra_;
};

// The most common command: the row's checks and reads, then, when every
// object exists, the actor script helper with the argument words in
// order; eax 0. `quiet`: a missing object skips it without a line (rows
// that test their object themselves).
void helper_command(uint32_t handler, const char* kinds, vavodo_fn fn, bool quiet = false);

// A check's report: the message from the image's `format` with `values`
// (one word per 'i' or 's' of `kinds`, at most three) formatted bounded
// into a 256-byte buffer on the stack (empty when the format does not take
// them; a text not in mapped memory goes as the empty text), then the
// report of it (sub_0009EEF0 with a traceback, and the listing when
// `listing` is 1); the formatter called with return address `format_ra`,
// the report with `report_ra`.
void report_check(uint32_t format, const char* kinds, std::initializer_list<uint32_t> values, uint32_t listing,
                  uint32_t format_ra, uint32_t report_ra);

}  // namespace script_commands
