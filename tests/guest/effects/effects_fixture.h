// The fixture of the effect tests: the factory and the loader's callees
// faked, banks laid out from descriptions, and the loader called through the
// checked guest call.
#pragma once
#include <cstdint>
#include <optional>

#include "effect_builder.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"

namespace vavodo_test::effects {

class EffectsTest : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        factory.emplace(heap(16));
        quad_header = heap(32);
        quad_data = heap(128);
        loader.emplace(quad_header, quad_data);
    }

    BuiltBank lay_out(const BankDescription& d) {
        const EffectBankBuilder builder(d);
        return builder.build(heap(builder.bytes()));
    }

    // The loader's answer (al) for the bank at `bank`.
    bool load(uint32_t bank) {
        const GuestCallResult r = GuestCall(0x00036740).args({bank}).pops(0).result(Result::Al).run();
        return (r.eax & 0xFF) == 1;
    }
    BuiltBank load_bank(const BankDescription& d) {
        BuiltBank b = lay_out(d);
        EXPECT_TRUE(load(b.base));
        return b;
    }

    std::optional<FakeFactory> factory;
    std::optional<LoaderFakes> loader;
    uint32_t quad_header = 0, quad_data = 0;
};

}  // namespace vavodo_test::effects
