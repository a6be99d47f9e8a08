// RuntimeTest: the audio runtime's routines over the real kernel services of
// the guest libraries' import slots (critical sections, IRQL, timer, DPC,
// system time), back at IRQL 0 around every test.
#pragma once

#include <initializer_list>
#include <memory>

#include "guest/sound/runtime_layout.h"
#include "kernel/irql.h"
#include "runtime/guest_memory.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"
#include "support/import_slots.h"

namespace vavodo_test {

class RuntimeTest : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        imports_ = std::make_unique<BoundImports>(ImportSlotTable::guest_libraries());
        reset_irql();
    }
    void TearDown() override {
        reset_irql();
        imports_.reset();
        GuestCodeTest::TearDown();
    }
    static void reset_irql() {
        irql_reset_for_tests();
        wr8(g_fs_base + 0x24, 0);
    }
    static void set_irql_byte(uint8_t level) { wr8(g_fs_base + 0x24, level); }
    // List heads made empty (self-linked).
    static void empty_lists(std::initializer_list<uint32_t> heads) {
        for (uint32_t head : heads) audio_runtime::list_init(head);
    }

    std::unique_ptr<BoundImports> imports_;
};

}  // namespace vavodo_test
