// The debugger's value dump: the value on top of the stack shown under a
// label through the game's empty show routine, tables walked entry by
// entry. Keys and strings come from the level's scripts: their texts are
// cut to the 64-byte buffers, and nested tables are walked 16 deep at most
// (a table may hold itself).
#include <cstring>

#include "guest/crt/crt.h"
#include "guest/script/case_rank.h"
#include "guest/script/report_texts.h"
#include "guest/script/script_values.h"

namespace script {

namespace {

const uint32_t kDumpSwitch = 0x0009E9B8, kDumpCases = 5, kDumpBegin = 0x0009E850, kDumpEnd = 0x0009E9B8;
const uint32_t kStringFormat = 0x0017A5A0, kKeyFormat = 0x0017A590;
const uint32_t kNilText = 0x0017A584, kFunctionText = 0x0017A57C, kTableText = 0x0017A598;
const uint32_t kTextBytes = 64, kDepthLimit = 16;
enum Dumped { kNothing, kShown, kJumped };
enum Case { kNil, kNumber, kString, kTable, kFunction };

struct Dump {
    uint32_t state;
    void call(vavodo_fn f, uint32_t ra, std::initializer_list<uint32_t> args) { vavodo_call_cdecl(f, ra, args); }
    void show(std::initializer_list<uint32_t> args, uint32_t ra) { call(sub_000E47D0, ra, args); }
    // The image's `fmt` with the texts `args` (one 's' of `kinds` each)
    // into a 64-byte guest buffer; the empty text when the format does not
    // take them, the empty text for one not in mapped memory (report_texts.h).
    void format(uint32_t buffer, uint32_t fmt, const char* kinds, std::initializer_list<uint32_t> args) {
        wr8(buffer, 0);
        if (!report_format_fits(fmt, kinds)) return;
        const uint32_t mark = g_esp;
        const uint32_t list = vavodo_locals(12, 4), empty = list + 8;
        wr32(empty, 0);
        uint32_t at = list;
        for (uint32_t a : args) {
            wr32(at, report_text(a ? a : g_script_no_name_text, empty));
            at += 4;
        }
        crt_format_into(buffer, kTextBytes, fmt, list);
        vavodo_locals_release(mark);
    }

    Dumped value(uint32_t label, uint32_t depth);
    bool table(uint32_t label, uint32_t depth);
};

Dumped Dump::value(uint32_t label, uint32_t depth) {
    call(sub_0009F250, 0x0009E851, {state, 0xFFFFFFFF});
    const int32_t tag = static_cast<int32_t>(g_eax);
    if (tag < kTagNil || tag > kTagFunction) return kNothing;
    const uint32_t word = rd32(kDumpSwitch + 4 * static_cast<uint32_t>(tag - 1));
    const int32_t which = case_rank(kDumpSwitch, kDumpCases, word, kDumpBegin, kDumpEnd, kDumpCases);
    if (which < 0) {
        if (word >= kDumpBegin && word < kDumpEnd) return kNothing;
        vavodo_ijump(word);
        return kJumped;
    }
    const uint32_t mark = g_esp;
    const uint32_t buffer = vavodo_locals(kTextBytes, 4);
    Dumped result = kShown;
    switch (which) {
    case kNil: show({label, kNilText}, 0x0009E852); break;
    case kNumber: {
        call(sub_0009F2A0, 0x0009E853, {state, 0xFFFFFFFF});
        uint64_t w;
        const double v = vavodo_fpop();
        std::memcpy(&w, &v, 8);
        show({label, static_cast<uint32_t>(w), static_cast<uint32_t>(w >> 32)}, 0x0009E854);
        break;
    }
    case kString:
        call(sub_0009F2E0, 0x0009E855, {state, 0xFFFFFFFF});
        format(buffer, kStringFormat, "s", {g_eax});
        show({label, buffer}, 0x0009E856);
        break;
    case kTable:
        show({label, kTableText}, 0x0009E857);
        if (depth >= kDepthLimit) {
            VAVODO_LOG_ONCE("[SCRIPT] value dump stops at %u nested tables\n", kDepthLimit);
        } else if (!table(label, depth)) {
            result = kJumped;
        }
        break;
    default: show({label, kFunctionText}, 0x0009E858); break;
    }
    vavodo_locals_release(mark);
    return result;
}

// The entries of the table on top; false when a nested dump jumped away.
bool Dump::table(uint32_t label, uint32_t depth) {
    const uint32_t mark = g_esp;
    const uint32_t key_label = vavodo_locals(kTextBytes, 4);
    call(sub_0009F320, 0x0009E859, {state});
    for (;;) {
        call(sub_0009F4B0, 0x0009E85A, {state, 0xFFFFFFFE});
        if (g_eax == 0) break;
        // The key's text from a copy: a number key turned into a string in
        // its own slot would end the walk.
        call(sub_0009F1E0, 0x0009E85B, {state, slot_add(state_top(state), -2)});
        call(sub_0009F2E0, 0x0009E85C, {state, 0xFFFFFFFF});
        format(key_label, kKeyFormat, "ss", {g_eax, label});
        call(sub_0009F220, 0x0009E85D, {state, 0xFFFFFFFE});
        if (value(key_label, depth + 1) == kJumped) {
            vavodo_locals_release(mark);
            return false;
        }
        call(sub_0009F220, 0x0009E85E, {state, 0xFFFFFFFE});
    }
    vavodo_locals_release(mark);
    return true;
}

}  // namespace

}  // namespace script

using namespace script;

// (label): shows the value on top of the stack under the label; al 1 when
// it had a value of tags 1 to 5, else 0; pops 0.
void sub_0009E850() {
    Dump d{rd32(g_script_state)};
    const Dumped r = d.value(vavodo_arg(0), 0);
    if (r == kJumped) return;
    vavodo_set_al(r == kShown ? 1 : 0);
    vavodo_ret();
}
