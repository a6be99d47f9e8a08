// The system library's test fixture: the guest window of every translated-
// code test with the game image laid out over it and its kernel import table
// bound to the real kernel, the image header fields the library reads, the
// TLS index and per-thread data size the entry point stores, and fakes of the
// guest C runtime's guarded frame.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <memory>

#include "guest/xapi/xapi_calls.h"
#include "support/crt_fakes.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"
#include "support/import_slots.h"
#include "runtime/address_space.h"
#include "runtime/checked_calls.h"
#include "runtime/dispatch.h"
#include "runtime/guest_memory.h"

namespace vavodo_test {

// A kernel service through its import slot, as guest code calls it (from a
// return address no routine has).
inline uint32_t kernel_call(uint32_t slot, std::initializer_list<uint32_t> args) {
    return vavodo_kernel_call(slot, 0x00012345, args);
}

// What the entry point stores before any library call: the TLS index
// (negative: the block lies below the TLS array) and the data size, so the
// library finds the thread's block (its last-error word among them).
inline void plant_library_thread_data() {
    wr32(0x008D69B8, static_cast<uint32_t>(-static_cast<int32_t>(g_tls_total / 4)));
    wr32(0x008D91E0, g_tls_total);
}

class XapiTest : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        imports_ = std::make_unique<BoundImports>();
        plant_library_thread_data();
        // The thread notification list starts empty, its lock initialised.
        wr32(0x001D80C0, 0x001D80C0);
        wr32(0x001D80C4, 0x001D80C0);
        kernel_call(0x0016FFA8, {0x001D80A4});
        frames_ = std::make_unique<CrtFrameFakes>();
    }
    void TearDown() override {
        frames_.reset();
        imports_.reset();
        GuestCodeTest::TearDown();
    }

    // The calling thread's block and its last-error word.
    static uint32_t thread_block() { return rd32(rd32(g_fs_base + 4) + 4 * rd32(0x008D69B8)); }
    static uint32_t last_error() { return rd32(thread_block() + 4); }
    static void set_last_error(uint32_t code) { wr32(thread_block() + 4, code); }

    // Whether a checked call reached `callee` with the return address `ra`.
    static bool called(uint32_t ra, uint32_t callee) {
        const vavodo_call_pair* pairs;
        const size_t n = vavodo_call_pairs(&pairs);
        for (size_t i = 0; i < n; i++)
            if (pairs[i].return_address == ra && pairs[i].callee == callee) return true;
        return false;
    }

    std::unique_ptr<BoundImports> imports_;
    std::unique_ptr<CrtFrameFakes> frames_;
};

}  // namespace vavodo_test
