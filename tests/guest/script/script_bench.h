// The script tests' bench: a GuestCodeTest with a state built by
// ScriptImageBuilder and planted at a fixed base, guest texts by value, and
// the values of guest slots.
#pragma once
#include <cstring>
#include <string>

#include "guest/script/script_layout.h"
#include "guest/script/script_state.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"
#include "script_image_builder.h"

namespace vavodo_test {

class ScriptBench : public GuestCodeTest {
protected:
    // Where the bench plants states and texts.
    static const uint32_t kStateBase = 0x00600000;

    // A state an earlier test loaded is no longer the image its extent
    // bounds.
    void SetUp() override {
        GuestCodeTest::SetUp();
        script::g_script_loaded_image = script::LoadedScriptImage();
    }

    // Plants `b` at the bench's base; returns the state's address.
    uint32_t plant(ScriptImageBuilder& b) { return b.plant(kStateBase); }

    // A guest copy of `text` with its NUL.
    uint32_t text(const std::string& s) {
        const uint32_t a = heap(static_cast<uint32_t>(s.size()) + 1, 4);
        for (size_t i = 0; i < s.size(); i++) wr8(a + static_cast<uint32_t>(i), static_cast<uint8_t>(s[i]));
        return a;
    }
    // A guest value {tag, payload}.
    uint32_t value(int32_t tag, uint32_t payload) {
        const uint32_t v = heap(8, 4);
        wr32(v, static_cast<uint32_t>(tag));
        wr32(v + 4, payload);
        return v;
    }
    uint32_t number_value(float f) { return value(script::kTagNumber, bits(f)); }

    static uint32_t bits(float f) {
        uint32_t w;
        std::memcpy(&w, &f, 4);
        return w;
    }
    static std::string guest_text(uint32_t a, uint32_t max = 4096) {
        std::string s;
        for (uint32_t i = 0; i < max && rd8(a + i) != 0; i++) s.push_back(static_cast<char>(rd8(a + i)));
        return s;
    }
    static int32_t tag_at(uint32_t v) { return static_cast<int32_t>(rd32(v)); }
};

}  // namespace vavodo_test
