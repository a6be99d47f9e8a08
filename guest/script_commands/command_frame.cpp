// The command frame's checks, readers, lookup and pushes, and the three
// shared routines behind them: the count check, the type check and the
// object lookup by name hash.
#include "guest/script_commands/command_frame.h"

#include "guest/script/report_texts.h"
#include "guest/script/script_values.h"

namespace script_commands {

namespace {

const uint32_t kCountFormat = 0x0017ABE8, kTypeFormat = 0x0017AC08;
const uint32_t kMessageBytes = 256;
// The reserved player name: 'p' followed by the image's text from here
// (cut to the buffer).
const uint32_t kPlayerNameTail = 0x0017AC3D, kPlayerNameBytes = 256;
const uint32_t kPlayerHash = 0x0043BA30, kPlayerHashSet = 0x0043BA34;

}  // namespace

bool CommandFrame::count_ok(uint32_t n) {
    call(sub_000B4520, {state_, n});
    return (g_eax & 0xFF) != 0;
}

bool CommandFrame::type_ok(int32_t tag, uint32_t index) {
    call(sub_000B4590, {state_, static_cast<uint32_t>(tag), index});
    return (g_eax & 0xFF) != 0;
}

bool CommandFrame::checks(uint32_t n, std::initializer_list<int32_t> tags) {
    if (!count_ok(n)) return false;
    uint32_t i = 1;
    for (int32_t tag : tags) {
        if (!type_ok(tag, i++)) return false;
    }
    return true;
}

uint32_t CommandFrame::height() {
    call(sub_0009F210, {state_});
    return g_eax;
}

int32_t CommandFrame::tag(uint32_t index) {
    call(sub_0009F250, {state_, index});
    return static_cast<int32_t>(g_eax);
}

double CommandFrame::arg_number(uint32_t index) {
    call(sub_0009F2A0, {state_, index});
    return vavodo_fpop();
}

int32_t CommandFrame::arg_int(uint32_t index) {
    call(sub_0009F2A0, {state_, index});
    vavodo_call(sub_000FF7BC, next_ra());
    return static_cast<int32_t>(g_eax);
}

int32_t CommandFrame::truncate(double v) {
    vavodo_fpush(v);
    vavodo_call(sub_000FF7BC, next_ra());
    return static_cast<int32_t>(g_eax);
}

float CommandFrame::arg_float(uint32_t index) {
    return vavodo_f32(arg_number(index));
}

uint8_t CommandFrame::arg_flag(uint32_t index) {
    const double v = arg_number(index);
    return v != static_cast<double>(rdf(kFlagFalse)) ? 1 : 0;  // unordered counts as different
}

uint8_t CommandFrame::arg_flag_equal(uint32_t index) {
    const double v = arg_number(index);
    return v == static_cast<double>(rdf(kFlagTrue)) ? 1 : 0;  // unordered counts as different
}

uint32_t CommandFrame::arg_text(uint32_t index) {
    call(sub_0009F2E0, {state_, index});
    return g_eax;
}

uint32_t CommandFrame::self() {
    call(sub_0009E180, {});
    return g_eax;
}

uint32_t CommandFrame::lookup(uint32_t text, uint32_t ra) {
    if (text == 0) return 0;
    vavodo_call_cdecl(sub_000B4690, ra, {text});
    return g_eax;
}

namespace {

// A guest name for a log line, cut to the buffer.
struct LogName {
    char text[64] = {};
    explicit LogName(uint32_t at) {
        for (uint32_t i = 0; at != 0 && i + 1 < sizeof text && rd8(at + i) != 0; i++) text[i] = static_cast<char>(rd8(at + i));
    }
};

}  // namespace

bool CommandFrame::named_pair(uint32_t& first, uint32_t& second) {
    first = second = 0;
    const uint32_t t1 = arg_text(1);
    const uint32_t t2 = t1 ? arg_text(2) : 0;
    if (t2 != 0) {
        first = lookup(t1, next_ra());
        second = lookup(t2, next_ra());
    }
    return first != 0 && second != 0;
}

bool CommandFrame::row(const char* kinds, RowArgs& a, std::initializer_list<uint32_t> order) {
    uint32_t n = 0;
    while (kinds[n] != 0) n++;
    if (!count_ok(n)) return false;
    for (uint32_t k = 1; k <= n; k++) {
        const char c = kinds[k - 1];
        if (!type_ok(c == 'o' || c == 't' ? script::kTagString : script::kTagNumber, k)) return false;
    }
    read_row(kinds, a, order);
    return true;
}

void CommandFrame::read_row(const char* kinds, RowArgs& a, std::initializer_list<uint32_t> order) {
    uint32_t n = 0;
    for (; kinds[n] != 0 && n < RowArgs::kMax; n++) {
        const uint32_t k = n + 1;
        switch (kinds[n]) {
            case 'o':
            case 't': a.text[k] = a.word[k] = arg_text(k); break;
            case 'x': a.word[k] = vavodo_bits(arg_float(k)); break;
            case 'a': a.word[k] = vavodo_bits(vavodo_f32(arg_number(k) * static_cast<double>(rdf(g_deg_to_rad)))); break;
            case 'i': a.word[k] = static_cast<uint32_t>(arg_int(k)); break;
            case 'e': a.word[k] = arg_flag_equal(k); break;
            default: a.word[k] = arg_flag(k); break;
        }
    }
    if (order.size() == 0) {
        for (uint32_t k = 1; k <= n; k++) {
            if (kinds[k - 1] == 'o') a.word[k] = lookup(a.text[k], next_ra());
        }
    } else {
        for (uint32_t k : order) a.word[k] = lookup(a.text[k], next_ra());
    }
}

bool CommandFrame::found(const char* kinds, const RowArgs& a) const {
    for (uint32_t k = 1; kinds[k - 1] != 0 && k <= RowArgs::kMax; k++) {
        if (kinds[k - 1] == 'o' && a.word[k] == 0) {
            no_object(a.text[k]);
            return false;
        }
    }
    return true;
}

uint32_t CommandFrame::helper_words(vavodo_fn fn, const RowArgs& a, uint32_t n) {
    for (uint32_t k = n; k >= 1; k--) vavodo_push32(a[k]);
    g_ecx = g_actor_script_helpers;
    vavodo_call(fn, next_ra());
    return g_eax;
}

void helper_command(uint32_t handler, const char* kinds, vavodo_fn fn, bool quiet) {
    CommandFrame f(handler);
    RowArgs a;
    uint32_t n = 0;
    while (kinds[n] != 0) n++;
    if (f.row(kinds, a)) {
        bool all = true;
        for (uint32_t k = 1; k <= n; k++) all = all && (kinds[k - 1] != 'o' || a[k] != 0);
        if (all) f.helper_words(fn, a, n);
        else if (!quiet) f.found(kinds, a);
    }
    f.done(0);
}

namespace {

// The log-once rule kept per handler and kind of line (all commands share
// the frame's three call sites): true the first time in this log life.
enum LineKind : uint32_t { kNoObject, kNoBrain, kNoSelf, kNoPlayer, kLineKinds };
bool first_line(uint32_t handler, LineKind kind) {
    static uint32_t logged_epoch[4096 * kLineKinds];
    const uint32_t epoch = __atomic_load_n(&g_vavodo_log_once_epoch, __ATOMIC_RELAXED) + 1;
    uint32_t& slot = logged_epoch[((handler >> 4) & 0xFFF) * kLineKinds + kind];
    if (slot == epoch) return false;
    slot = epoch;
    return true;
}

}  // namespace

void CommandFrame::no_object(uint32_t text) const {
    if (first_line(handler_, kNoObject)) mk_dbg("[SCRIPT] sub_%08X: no object named \"%s\"\n", handler_, LogName(text).text);
}

void CommandFrame::no_brain(uint32_t text) const {
    if (first_line(handler_, kNoBrain)) mk_dbg("[SCRIPT] sub_%08X: \"%s\" has no brain\n", handler_, LogName(text).text);
}

void CommandFrame::no_player() const {
    if (first_line(handler_, kNoPlayer)) mk_dbg("[SCRIPT] sub_%08X: no player character\n", handler_);
}

void CommandFrame::no_self() const {
    if (first_line(handler_, kNoSelf)) mk_dbg("[SCRIPT] sub_%08X: no self\n", handler_);
}

void CommandFrame::push_number(float f) {
    call(sub_0009F350, {state_, vavodo_bits(f)});
}

void CommandFrame::push_nil() {
    call(sub_0009F320, {state_});
}

void CommandFrame::push_string(uint32_t text) {
    call(sub_0009F380, {state_, text});
}

void CommandFrame::push_name(uint32_t object) {
    if (object == 0) push_nil();
    else push_string(rd32(object + 0x18));
}

uint32_t CommandFrame::method(vavodo_fn fn, uint32_t self, uint32_t ra, std::initializer_list<uint32_t> args) {
    g_ecx = self;
    vavodo_call_args(fn, ra, args);
    return g_eax;
}

void CommandFrame::done(uint32_t results) {
    g_eax = results;
    vavodo_ret();
}

// The check's message from the image's format into the 256-byte buffer on
// the stack, then the report. The format is formatted bounded, cut at the
// buffer, and only when it takes the values given; a text value not in
// mapped memory goes as the empty text, and a format that does not fit
// leaves the message empty: the report still goes out, without it.
void report_check(uint32_t format, const char* kinds, std::initializer_list<uint32_t> values, uint32_t listing,
                  uint32_t format_ra, uint32_t report_ra) {
    const uint32_t mark = g_esp;
    const uint32_t buffer = vavodo_locals(kMessageBytes + 4, 4), empty = buffer + kMessageBytes;
    wr8(buffer, 0);
    wr32(empty, 0);
    if (script::report_format_fits(format, kinds)) {
        uint32_t words[3] = {};
        uint32_t n = 0;
        const char* k = kinds;
        for (uint32_t v : values) {
            if (n == 3) break;
            words[n++] = *k++ == 's' ? script::report_text(v, empty) : v;
        }
        for (uint32_t i = n; i-- > 0;) vavodo_push32(words[i]);
        vavodo_push32(format);
        vavodo_push32(kMessageBytes - 1);
        vavodo_push32(buffer);
        vavodo_call(sub_0010128D, format_ra);
        g_esp += 4 * (n + 3);
        wr8(buffer + kMessageBytes - 1, 0);
    }
    vavodo_call_cdecl(sub_0009EEF0, report_ra, {buffer, 1, listing});
    vavodo_locals_release(mark);
}

}  // namespace script_commands

using namespace script;
using namespace script_commands;

// (state, n): al 1 when the call has exactly n arguments, else the count
// text (n, actual) reported with a traceback and al 0; pops 0.
void sub_000B4520() {
    const uint32_t state = vavodo_arg(0), n = vavodo_arg(1);
    vavodo_call_cdecl(sub_0009F210, 0x000B4521, {state});
    if (g_eax == n) {
        vavodo_set_al(1);
        vavodo_ret();
        return;
    }
    vavodo_call_cdecl(sub_0009F210, 0x000B4522, {state});
    const uint32_t actual = g_eax;
    report_check(kCountFormat, "ii", {n, actual}, 0, 0x000B4523, 0x000B4524);
    vavodo_set_al(0);
    vavodo_ret();
}

// (state, tag, index): al 1 when argument index has the tag, else the type
// text (expected name, index, actual name) reported with a traceback and
// the argument listing, al 0; pops 0.
void sub_000B4590() {
    const uint32_t state = vavodo_arg(0), tag = vavodo_arg(1), index = vavodo_arg(2);
    vavodo_call_cdecl(sub_0009F250, 0x000B4591, {state, index});
    if (g_eax == tag) {
        vavodo_set_al(1);
        vavodo_ret();
        return;
    }
    vavodo_call_cdecl(sub_0009F250, 0x000B4592, {state, index});
    const uint32_t actual = g_eax;
    vavodo_call_cdecl(sub_0009F280, 0x000B4593, {state, tag});
    const uint32_t expected_name = g_eax;
    vavodo_call_cdecl(sub_0009F280, 0x000B4594, {state, actual});
    const uint32_t actual_name = g_eax;
    report_check(kTypeFormat, "sis", {expected_name, index, actual_name}, 1, 0x000B4595, 0x000B4596);
    vavodo_set_al(0);
    vavodo_ret();
}

// (id): eax the object with that id: the player character for the player
// name's hash (computed once), else the database's search; 0 without a
// database; pops 0.
void sub_000B4620() {
    const uint32_t id = vavodo_arg(0);
    if ((rd8(kPlayerHashSet) & 1) == 0) {
        wr8(kPlayerHashSet, static_cast<uint8_t>(rd8(kPlayerHashSet) | 1));
        const uint32_t mark = g_esp;
        const uint32_t name = vavodo_locals(kPlayerNameBytes, 4);
        wr8(name, 'p');
        uint32_t n = 1;
        for (; n + 1 < kPlayerNameBytes && rd8(kPlayerNameTail + n - 1) != 0; n++) wr8(name + n, rd8(kPlayerNameTail + n - 1));
        wr8(name + n, 0);
        vavodo_call_cdecl(sub_000B4910, 0x000B4621, {name});
        vavodo_locals_release(mark);
        wr32(kPlayerHash, g_eax);
    }
    if (id == rd32(kPlayerHash)) {
        g_eax = rd32(g_player_character);
    } else {
        const uint32_t database = rd32(g_object_database);
        g_eax = 0;
        if (database != 0) {
            g_ecx = database;
            vavodo_call_args(sub_00098F30, 0x000B4622, {id});
        } else {
            VAVODO_LOG_ONCE("[SCRIPT] object lookup without an object database\n");
        }
    }
    vavodo_ret();
}

// (name): eax the object whose id is the name's hash, or 0; pops 0. The
// hash replaces the name in the argument slot and the search by hash
// answers for this routine.
void sub_000B4690_gen() {
    vavodo_call_cdecl(sub_000B4910, 0x000B4691, {vavodo_arg(0)});
    vavodo_set_arg(0, g_eax);
    vavodo_jump(sub_000B4620);
}
