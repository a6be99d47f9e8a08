// Machine events: which of the 25 event handlers a game object's machine
// table defines, and the dispatch of one. Its debug lines' formats are the
// image's: they go through report_print (report_texts.h).
#include "guest/script/report_texts.h"
#include "guest/script/script_values.h"

namespace script {

namespace {

const uint32_t kEventCount = 25;
// A byte per event id picks a word in the variant table, and that word is the case address that
// decides which arguments the handler gets.
const uint32_t kVariantIndex = 0x0009EED0, kVariantTable = 0x0009EEA8;
const uint32_t kNoMachineFormat = 0x0017A5F8, kErrorFormat = 0x0017A5E4, kUnhandledFormat = 0x0017A5A8;
const uint32_t kNoErrorText = 0x0017A878, kNoObjectName = 0x001718FC;
const uint32_t kSubNames = 3;

// The interface calls of the dispatch, on the current state.
struct Stack {
    uint32_t state;
    // One return address serves every call made through this struct. Results come back in g_eax,
    // so each call overwrites the result before it.
    uint32_t ra;
    void call(vavodo_fn f, std::initializer_list<uint32_t> args) { vavodo_call_cdecl(f, ra, args); }
    uint32_t height() {
        call(sub_0009F210, {state});
        return g_eax;
    }
    int32_t tag(int32_t index) {
        call(sub_0009F250, {state, static_cast<uint32_t>(index)});
        return static_cast<int32_t>(g_eax);
    }
    void set_top(int32_t index) { call(sub_0009F220, {state, static_cast<uint32_t>(index)}); }
    void push_text(uint32_t text) { call(sub_0009F380, {state, text}); }
    void push_global(uint32_t name) { call(sub_0009F420, {state, name}); }
    void push_float_word(uint32_t word) { call(sub_0009F350, {state, word}); }
    void push_integer(uint32_t value) {
        // Script numbers are single floats: the word is read as signed, converted, and passed as
        // its bits, so 3 goes as 0x40400000. Magnitudes above 16777216 can be rounded.
        push_float_word(vavodo_bits(vavodo_f32(static_cast<double>(static_cast<int32_t>(value)))));
    }
    void push_name_of(uint32_t object) { push_text(rd32(object + kObjectScriptName)); }
};

}  // namespace

}  // namespace script

using namespace script;

// (object): eax bit i set when the object's machine holds a function under
// event name i; 0 without an object, a script name, a loaded state or a
// machine table; pops 0.
void sub_0009E0B0() {
    const uint32_t object = vavodo_arg(0), state = rd32(g_script_state);
    uint32_t mask = 0;
    if (object != 0 && rd32(object + kObjectScriptName) != 0 && state != 0) {
        vavodo_call_cdecl(sub_0009F420, 0x0009E0B1, {state, rd32(object + kObjectScriptName)});
        vavodo_call_cdecl(sub_0009F250, 0x0009E0B2, {state, 0xFFFFFFFF});
        if (static_cast<int32_t>(g_eax) == kTagTable) {
            for (uint32_t i = 0; i < kEventCount; i++) {
                vavodo_call_cdecl(sub_0009F380, 0x0009E0B3, {state, rd32(g_script_event_names + 4 * i)});
                // The lookup swaps the event name for the table's value under it, so one pop per
                // turn leaves the machine table on top for the next name.
                vavodo_call_cdecl(sub_0009F470, 0x0009E0B4, {state, 0xFFFFFFFE});
                vavodo_call_cdecl(sub_0009F250, 0x0009E0B5, {state, 0xFFFFFFFF});
                // 25 events fit the 32-bit mask; functions under names 0 and 3 alone give 1 + 8 =
                // 9.
                if (static_cast<int32_t>(g_eax) == kTagFunction) mask |= 1u << i;
                vavodo_call_cdecl(sub_0009F220, 0x0009E0B6, {state, 0xFFFFFFFE});
            }
        }
        // Outside the table test because the global was pushed whatever its type, and it has to
        // come off in either case.
        vavodo_call_cdecl(sub_0009F220, 0x0009E0B7, {state, 0xFFFFFFFE});
    }
    g_eax = mask;
    vavodo_ret();
}

// (object, event id as 16 bits, event record): runs the object's handler of
// the event under a protected call; eax the stack height; pops 0.
void sub_0009E9D0_gen() {
    const uint32_t object = vavodo_arg(0), id = vavodo_arg(1) & 0xFFFF, event = vavodo_arg(2);
    if (rd32(g_script_state) == 0) {
        // No script in the level (or its image refused): nothing to push on.
        wr32(g_script_self, object);
        VAVODO_LOG_ONCE("[SCRIPT] event %u for %08X with no script loaded\n", id, object);
        wr32(g_script_self, 0);
        g_eax = 0;
        vavodo_ret();
        return;
    }
    Stack st{rd32(g_script_state), 0x0009E9D1};
    // The height before anything is pushed; the unhandled path cuts the stack back to it.
    const uint32_t start = st.height();
    const uint32_t script_name = rd32(object + kObjectScriptName);
    wr32(g_script_self, object);
    wr32(g_script_dispatch_count, rd32(g_script_dispatch_count) + 1);
    st.push_global(script_name);
    bool unhandled = false;
    if (st.tag(-1) != kTagTable) {
        report_print(kNoMachineFormat, "s", {script_name}, st.ra);
        st.set_top(-2);
    } else if (id >= kEventCount) {
        unhandled = true;
    } else {
        // Events 9 and 10 carry their sub-id and values in the event record; for other ids the
        // same offsets are read from the object.
        const uint32_t src = (id == 9 || id == 10) ? event : object;
        uint32_t name = rd32(g_script_event_names + 4 * id);
        if (id == 9 || id == 10) {
            const uint32_t sub = rd32(event + 28);
            // Three names each; another sub-id names no handler.
            if (sub < kSubNames) name = rd32((id == 9 ? g_script_event9_names : g_script_event10_names) + 4 * sub);
            else unhandled = true;
        }
        if (!unhandled) {
            st.push_text(name);
            st.call(sub_0009F470, {st.state, 0xFFFFFFFE});
            // The machine table goes in again as the handler's first argument, which is why n
            // starts at 1. From the bottom the stack now holds table, handler, table, then the
            // arguments pushed below.
            st.push_global(script_name);
            const uint32_t variant = rd32(kVariantTable + 4 * rd8(kVariantIndex + id));
            uint32_t n = 1;
            switch (variant) {
            case 0x0009EAE4: break;
            case 0x0009EAEE:
            case 0x0009ED60:
                st.push_integer(rd32(event + 12));
                n = 2;
                break;
            case 0x0009ED51:
            case 0x0009EDAE:
                st.push_name_of(rd32(event + 4));
                n = 2;
                break;
            case 0x0009EB06: {
                const uint32_t other = rd32(event + 4);
                st.push_text(other ? rd32(other + kObjectScriptName) : kNoObjectName);
                st.push_integer(rd32(event + 24));
                n = 3;
                break;
            }
            case 0x0009ED75:
                st.push_float_word(rd32(event + 20));
                st.push_float_word(rd32(event + 24));
                st.push_float_word(rd32(event + 28));
                n = 4;
                break;
            case 0x0009EB46:
            case 0x0009ECBE: {
                // The sub-id sets how many arguments follow: above 2 only the table (n = 1), 2
                // adds a name and an integer (n = 3), and 0 or 1 goes on to 5 values, or to 7 for
                // variant 0x0009EB46.
                const uint32_t sub = rd32(src + 28);
                if (sub > 2) break;
                st.push_name_of(rd32(event + 4));
                st.push_integer(rd32(src + 24));
                n = 3;
                if (sub == 2) break;
                st.push_float_word(vavodo_bits(0.0f));
                st.push_integer(rd32(src + 32));
                n = 5;
                if (variant == 0x0009ECBE) break;
                st.push_float_word(rd32(src + 36));
                const uint32_t last = rd32(src + 48);
                if (last) st.push_name_of(last);
                else st.call(sub_0009F320, {st.state});
                n = 7;
                break;
            }
            case 0x0009EE70: unhandled = true; break;
            // An address not among the cases is jumped to as guest code, and this function returns
            // at once, without the cleanup at its end.
            default: vavodo_ijump(variant); return;
            }
            if (!unhandled) {
                // The handler lies just below its n arguments. With an empty stack at the start
                // and n = 3, the height is 5 and the handler is at index 5 - 3 = 2.
                if (st.tag(static_cast<int32_t>(st.height() - n)) == kTagFunction) {
                    // A raise unwinds past the return hooks that would lower this count, so each
                    // handler starts again from 0; otherwise the debugger's step comparisons would
                    // drift.
                    wr32(g_script_call_depth, 0);
                    st.call(sub_000A05E0, {st.state, n, 0});
                    if (g_eax != 0) {
                        // sub_0009FEC0 stores the count after filling a buffer, so the newest
                        // message is in buffer count - 1: a count of 1 means buffer 0. A count
                        // outside 1 to 4 gives the default text.
                        const int32_t count = static_cast<int32_t>(rd32(g_script_error_buffer_count));
                        const uint32_t message =
                            count >= 1 && count <= 4
                                ? g_script_error_buffers + kScriptErrorBufferBytes * static_cast<uint32_t>(count - 1)
                                : kNoErrorText;
                        report_print(kErrorFormat, "s", {message}, st.ra);
                        st.call(sub_0009E290, {2});
                    }
                } else {
                    // Without a function nothing consumed the values, so the n arguments and the
                    // value under the event name are dropped here. For n = 3, a top of -5 removes
                    // four and leaves the machine table, which the next line pops.
                    st.set_top(-static_cast<int32_t>(n + 2));
                }
                st.set_top(-2);
            }
        }
    }
    if (unhandled) {
        report_print(kUnhandledFormat, "i", {id}, st.ra);
        // An absolute height is needed because the leftovers differ: one table when the id or
        // sub-id is out of range, three values when the variant itself is the unhandled one.
        st.set_top(static_cast<int32_t>(start));
    }
    // Cleared only after the reports, because the traceback in sub_0009E290 reads the object's
    // name through it.
    wr32(g_script_self, 0);
    g_eax = st.height();
    vavodo_ret();
}
