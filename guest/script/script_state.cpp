// Script images: relocation in place, the loader that makes an image the
// current state, the script host's reset and its per-frame step.
#include "guest/script/script_state.h"

#include <algorithm>
#include <vector>

#include "guest/script/script_values.h"

namespace script {

namespace {

const uint32_t kNullOffset = 0xFFFFFFFF;

// Image constants of the per-frame step.
const uint32_t kStepScale = 0x001702F8, kRateFloor = 0x0018AC58, kRateScale = 0x0018AC38;
const uint32_t kUnsignedBias = 0x00170628;

const uint32_t kDebugChannel = 6;
const uint32_t kCFunctionTableEnd = 0x0017A400;

uint32_t image_base(uint32_t image) {
    return image + 4 + 4 * rd32(image);
}

uint32_t relocate(uint32_t image) {
    const uint32_t count = rd32(image), base = image_base(image);
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t field = base + rd32(image + 4 + 4 * i);
        const uint32_t stored = rd32(field);
        wr32(field, stored == kNullOffset ? 0 : base + stored);
    }
    return base;
}

// Why an image of `size` bytes at `image` cannot be relocated, or nullptr.
// Each listed field must be a word of its own: a field listed twice, or one
// across two words, would be relocated from a value other than the one
// checked here, and would change words the checks below read as stored.
const char* image_fault(uint32_t image, uint32_t size) {
    if (size < 4) return "no relocation count";
    const uint64_t count = rd32(image);
    const uint64_t header = 4 + 4 * count;
    if (header > size) return "relocation list past the chunk";
    const uint64_t proper = size - header;
    if (proper < ScriptState::kBytes) return "state record past the chunk";
    std::vector<uint32_t> fields(count);
    for (uint32_t i = 0; i < count; i++) {
        const uint64_t entry = rd32(image + 4 + 4 * i);
        if (entry + 4 > proper) return "listed field outside the image";
        if (entry % 4 != 0) return "listed field across two words";
        const uint32_t stored = rd32(static_cast<uint32_t>(image + header + entry));
        if (stored != kNullOffset && stored >= proper) return "offset outside the image";
        fields[i] = static_cast<uint32_t>(entry);
    }
    std::sort(fields.begin(), fields.end());
    if (std::adjacent_find(fields.begin(), fields.end()) != fields.end()) return "field listed twice";
    return nullptr;
}

// The word at `offset` of the image proper as the relocation will leave it.
uint32_t relocated_word(uint32_t image, uint32_t offset) {
    const uint32_t count = rd32(image), base = image_base(image);
    uint32_t word = rd32(base + offset);
    for (uint32_t i = 0; i < count; i++) {
        if (rd32(image + 4 + 4 * i) == offset) word = word == kNullOffset ? 0 : base + word;
    }
    return word;
}

// Why the state record, as the relocation will leave it, cannot be run, or
// nullptr: every push writes at its stack's top, which must lie inside the
// image proper (from `base`, up to `end`) past the state record; a raise
// writes into the innermost recovery point, and the error reports read the
// call record of each call mark below a slot: between host calls there is
// neither, and a mark's record lies outside the image.
const char* state_fault(uint32_t image, uint64_t base, uint64_t end) {
    if (relocated_word(image, ScriptState::kRecovery) != 0) return "a recovery point in the state record";
    const uint64_t top = relocated_word(image, ScriptState::kTop), stack = relocated_word(image, ScriptState::kStack);
    const uint64_t last = relocated_word(image, ScriptState::kStackLast);
    const uint64_t c_base = relocated_word(image, ScriptState::kCBase);
    if (stack < base || last < stack || last + ScriptValue::kSize > end) return "stack outside the image";
    if (stack < base + ScriptState::kBytes) return "stack on the state record";
    auto in_stack = [&](uint64_t slot) {
        return slot >= stack && slot <= last + ScriptValue::kSize && (slot - stack) % ScriptValue::kSize == 0;
    };
    if ((last - stack) % ScriptValue::kSize != 0 || !in_stack(top) || !in_stack(c_base)) {
        return "stack top outside the stack";
    }
    // Tags as stored: a listed tag word would be no tag at all.
    for (uint64_t slot = stack; slot < top; slot += ScriptValue::kSize) {
        if (static_cast<int32_t>(rd32(static_cast<uint32_t>(slot + ScriptValue::kTag))) == kTagMark) {
            return "a call mark on the stack";
        }
    }
    return nullptr;
}

}  // namespace

void remove_debugger(uint32_t ra) {
    const uint32_t state = rd32(g_script_state);
    if (state != 0) {
        wr32(state + ScriptState::kCallHook, 0);
        wr32(state + ScriptState::kLineHook, 0);
        wr32(state + ScriptState::kHooksAllowed, 0);
    }
    vavodo_call(sub_000E47D0, ra);
    vavodo_call(sub_000E5EA0, ra + 1);
    wr8(g_script_hooks_installed, 0);
}

}  // namespace script

using namespace script;

// (image): relocates the state image and makes it current; eax 0; pops 0.
// An image the level loader's note shows to reach outside its chunk is
// refused and changes nothing; a noted image's extent is kept for the
// interpreter.
void sub_0009F1A0() {
    const uint32_t image = vavodo_arg(0);
    const ScriptImageExtent extent = g_script_image_extent;
    g_script_image_extent = ScriptImageExtent();
    if (extent.set && extent.data == image) {
        const char* fault = image_fault(image, extent.size);
        if (!fault) fault = state_fault(image, image_base(image), uint64_t{image} + extent.size);
        if (fault) {
            mk_dbg("[SCRIPT] script image at %08X refused: %s\n", image, fault);
            g_eax = 0;
            vavodo_ret();
            return;
        }
    }
    const uint32_t base = relocate(image);
    g_script_loaded_image = extent.set && extent.data == image
                                ? LoadedScriptImage{base, base, uint64_t{image} + extent.size}
                                : LoadedScriptImage();
    wr32(g_script_state, base);
    wr32(base + ScriptState::kCFunctionCount, kScriptCFunctionCount);
    wr32(base + ScriptState::kCFunctions, g_script_cfunctions);
    if (rd8(g_script_debug) != 0) vavodo_call(sub_0009F0C0, 0x0009F1A1);
    g_eax = 0;
    vavodo_ret();
}

// (image): relocates an image by the same rule; eax the image base; pops 0.
void sub_0009E190() {
    g_eax = relocate(vavodo_arg(0));
    vavodo_ret();
}

// (): eax the object whose machine runs; pops 0.
void sub_0009E180() {
    g_eax = rd32(g_script_self);
    vavodo_ret();
}

// (): the script host's reset; pops 0.
void sub_0009E4D0() {
    if (rd8(g_script_first_reset) != 0) {
        wr8(g_script_first_reset, 0);
        struct Variable {
            uint32_t name, kind, address;
        };
        const Variable variables[] = {
            {0x0017A550, 2, kCFunctionTableEnd},
            {0x0017A540, 2, g_script_instruction_count},
            {0x0017A530, 4, g_script_instruction_rate},
            {0x0017A520, 2, g_script_c_calls},
            {0x0017A50C, 4, g_script_c_call_rate},
            {0x0017A4F8, 2, g_script_l_calls},
            {0x0017A4E8, 2, g_script_dispatch_count},
            {0x0017A4DC, 1, g_script_error_reports},
            {0x0017A4CC, 7, g_script_debug},
        };
        uint32_t ra = 0x0009E4D1;
        for (const Variable& v : variables) {
            vavodo_call_cdecl(sub_000E51B0, ra++, {kDebugChannel, v.name, v.kind, v.address});
        }
    } else if (rd8(g_script_debug) != 0) {
        remove_debugger(0x0009E4DA);
    }
    for (uint32_t i = 0; i < kScriptBreakpointCount; i++) wr32(g_script_breakpoints + 4 * i, 0xFFFFFFFF);
    for (uint32_t word : {g_script_self, g_script_state, g_script_c_calls, g_script_l_calls, g_script_dispatch_count,
                          g_script_call_depth}) {
        wr32(word, 0);
    }
    wr8(g_script_error_reports, 0);
    wr32(g_script_instruction_rate, vavodo_bits(0.0f));
    wr32(g_script_c_call_rate, vavodo_bits(0.0f));
    wr8(g_script_run_flag, 1);
    wr32(g_script_step_depth, 0xFFFFFFFF);
    vavodo_ret();
}

namespace {

// A count the guest loads as a signed integer and corrects by the image's
// bias when negative.
double unsigned_count(uint32_t count) {
    double value = static_cast<double>(static_cast<int32_t>(count));
    if (static_cast<int32_t>(count) < 0) value += rdf(kUnsignedBias);
    return value;
}

}  // namespace

// (frame time as float): the rates of the last frame and the counters
// cleared; pops 0.
void sub_0009E1D0() {
    const float t = vavodo_f32(static_cast<double>(vavodo_argf(0)) * rdf(kStepScale));
    vavodo_set_arg(0, vavodo_bits(t));
    if (rd8(g_script_debug) != 0) vavodo_call(sub_000E47D0, 0x0009E1D1);
    float instruction_rate = 0.0f, c_call_rate = 0.0f;
    if (vavodo_fcom(t, rdf(kRateFloor)) == 1) {
        const double r = static_cast<double>(rdf(kRateScale)) / static_cast<double>(t);
        instruction_rate = vavodo_f32(unsigned_count(rd32(g_script_instruction_count)) * r);
        c_call_rate = vavodo_f32(unsigned_count(rd32(g_script_c_calls)) * r);
    }
    wr32(g_script_instruction_rate, vavodo_bits(instruction_rate));
    wr32(g_script_c_call_rate, vavodo_bits(c_call_rate));
    vavodo_call_cdecl(sub_000E5200, 0x0009E1D2, {kDebugChannel});
    for (uint32_t word : {g_script_instruction_count, g_script_c_calls, g_script_l_calls, g_script_dispatch_count}) {
        wr32(word, 0);
    }
    vavodo_ret();
}
