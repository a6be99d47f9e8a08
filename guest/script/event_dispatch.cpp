// Machine events: which of the 25 event handlers a game object's machine
// table defines.
#include "guest/script/script_values.h"

namespace script {

namespace {

const uint32_t kEventCount = 25;
const uint32_t kObjectScriptName = 24;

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
                vavodo_call_cdecl(sub_0009F470, 0x0009E0B4, {state, 0xFFFFFFFE});
                vavodo_call_cdecl(sub_0009F250, 0x0009E0B5, {state, 0xFFFFFFFF});
                if (static_cast<int32_t>(g_eax) == kTagFunction) mask |= 1u << i;
                vavodo_call_cdecl(sub_0009F220, 0x0009E0B6, {state, 0xFFFFFFFE});
            }
        }
        vavodo_call_cdecl(sub_0009F220, 0x0009E0B7, {state, 0xFFFFFFFE});
    }
    g_eax = mask;
    vavodo_ret();
}
