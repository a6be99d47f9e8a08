// The contract every placement factory keeps, as one table row per factory:
// a record whose name block is 12 bytes (body at record + 20), the pool size
// asked, the constructor reached with the block in ecx, the identity words,
// the position and orientation slots with the body's vectors (x at [esp+4]),
// the anchor slots with the object's own +0xF0 and +0xE0, and a failed
// allocation answered with 0 and nothing written.
//
// A test file derives its own suite from FactoryContractTest and runs its
// rows with TEST_P / INSTANTIATE_TEST_SUITE_P:
//   class MyContract : public FactoryContractTest {};
//   TEST_P(MyContract, Builds) { check_builds(GetParam()); }
//   TEST_P(MyContract, PoolFailure) { check_pool_failure(GetParam()); }
//   INSTANTIATE_TEST_SUITE_P(Rows, MyContract, ::testing::ValuesIn(kRows), row_name);
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "guest/core/level_bench.h"
#include "runtime/guest_args.h"

namespace vavodo_test {

// A callee the factory needs an answer from (eax), with its pops.
struct Answer {
    uint32_t address, pops, eax;
};

enum class Role { RecordKind, Fixed, Untouched };

struct FactoryRow {
    const char* name;
    uint32_t factory;
    uint32_t pops;
    bool record_in_ecx;  // the factory takes the world-step record in ecx
    uint32_t pool_bytes;
    uint32_t constructor;  // reached with the block in ecx
    uint32_t constructor_pops;
    Role role;
    uint32_t fixed_role;
    int position_at;     // body offset of the slot-10 vector, -1 when not called
    int orientation_at;  // the same for slot 11
    bool anchors;        // slots 25 and 26
    std::vector<std::pair<uint32_t, uint32_t>> body;  // (offset, word) over the pattern
    std::vector<Answer> answers;
    uint32_t vtable_at = 0;  // a vtable the object is given in place (else the constructor's)
    uint32_t body_bytes = 256;
};

inline std::string row_name(const ::testing::TestParamInfo<FactoryRow>& info) {
    return info.param.name;
}

class FactoryContractTest : public LevelBench, public ::testing::WithParamInterface<FactoryRow> {
protected:
    static constexpr uint32_t kKind = 7, kKey = 0x00C0FFEE, kRoleSentinel = 0x51E55E;

    // The body's pattern word at a byte offset: distinct floats.
    static uint32_t pattern(uint32_t offset) {
        return vavodo_bits(1.5f + 0.25f * static_cast<float>(offset / 4));
    }

    // Plants the record and the fakes of a row; the pool answers a block of
    // the size asked, or 0 when `fail`.
    void arrange(const FactoryRow& row, bool fail) {
        pool_ = std::make_unique<FakeFn>(0x000E6B50, 0);
        pool_->args(1).body([this, fail](const FakeCall& c) { g_eax = fail ? 0 : heap(c.arg(0)); });
        // The slots' code at fixed addresses where no routine lies (the
        // shared fake-code range wraps onto rows of other areas in a long run).
        position_ = std::make_unique<FakeFn>(kSlotCode[0], 12);
        orientation_ = std::make_unique<FakeFn>(kSlotCode[1], 12);
        anchor_a_ = std::make_unique<FakeFn>(kSlotCode[2], 4);
        anchor_b_ = std::make_unique<FakeFn>(kSlotCode[3], 4);
        const uint32_t fixed_vtable = row.vtable_at;
        if (fixed_vtable) plant_slots(fixed_vtable);
        constructor_ = std::make_unique<FakeFn>(row.constructor, row.constructor_pops);
        constructor_->body([this, fixed_vtable](const FakeCall& c) {
            if (on_construct) on_construct(c);
            wr32(c.ecx + 0x114, kRoleSentinel);
            if (fixed_vtable) return;
            const uint32_t vt = heap(0x80);
            wr32(c.ecx, vt);
            plant_slots(vt);
            g_eax = c.ecx;
        });
        answers_.clear();
        for (const Answer& a : row.answers) {
            auto f = std::make_unique<FakeFn>(a.address, a.pops);
            f->args(a.pops / 4 > 4 ? a.pops / 4 : 4).returns_eax(a.eax);  // a few words even for a caller-removed list
            answers_.push_back(std::move(f));
        }
        record_at_ = heap(8 + 12 + row.body_bytes);
        wr32(record_at_, kKind);
        wr32(record_at_ + 4, 12);
        const char* name = "contract";
        for (uint32_t k = 0; name[k]; k++) wr8(record_at_ + 8 + k, static_cast<uint8_t>(name[k]));
        body_ = record_at_ + 20;
        for (uint32_t o = 0; o < row.body_bytes; o += 4) wr32(body_ + o, pattern(o));
        for (const auto& [offset, word] : row.body) wr32(body_ + offset, word);
    }

    uint32_t run(const FactoryRow& row) {
        g_ebx = ebx_kind;
        GuestCall call(row.factory);
        if (row.record_in_ecx) call.ecx(record());
        return call.args({record_at_, kKey}).pops(row.pops).result(Result::Eax).run().eax;
    }

    void check_builds(const FactoryRow& row) {
        arrange(row, false);
        const uint32_t object = run(row);
        ASSERT_EQ(pool_->calls.size(), 1u);
        EXPECT_EQ(pool_->calls[0].arg(0), row.pool_bytes);
        ASSERT_NE(object, 0u);
        ASSERT_EQ(constructor_->calls.size(), 1u);
        EXPECT_EQ(constructor_->calls[0].ecx, object);
        EXPECT_EQ(rd32(object + 20), kKey);
        EXPECT_EQ(rd32(object + 24), record_at_ + 8);
        const uint32_t role = rd32(object + 0x114);
        switch (row.role) {
        case Role::RecordKind: EXPECT_EQ(role, kKind); break;
        case Role::Fixed: EXPECT_EQ(role, row.fixed_role); break;
        case Role::Untouched: EXPECT_EQ(role, kRoleSentinel); break;
        }
        check_vector(*position_, object, row.position_at, "position");
        check_vector(*orientation_, object, row.orientation_at, "orientation");
        if (row.anchors) {
            ASSERT_EQ(anchor_a_->calls.size(), 1u);
            ASSERT_EQ(anchor_b_->calls.size(), 1u);
            EXPECT_EQ(anchor_a_->calls[0].ecx, object);
            EXPECT_EQ(anchor_a_->calls[0].arg(0), object + 0xF0);
            EXPECT_EQ(anchor_b_->calls[0].ecx, object);
            EXPECT_EQ(anchor_b_->calls[0].arg(0), object + 0xE0);
            EXPECT_LT(anchor_a_->calls[0].seq, anchor_b_->calls[0].seq);
        } else {
            EXPECT_EQ(anchor_a_->calls.size() + anchor_b_->calls.size(), 0u);
        }
    }

    void check_pool_failure(const FactoryRow& row) {
        arrange(row, true);
        EXPECT_EQ(run(row), 0u);
        EXPECT_EQ(pool_->calls.size(), 1u);
        EXPECT_TRUE(constructor_->calls.empty());
        EXPECT_EQ(position_->calls.size() + orientation_->calls.size() + anchor_a_->calls.size() +
                      anchor_b_->calls.size(),
                  0u);
        // Nothing written through the null block: guest page 0 traps.
    }

    uint32_t record_at() const { return record_at_; }
    uint32_t body() const { return body_; }
    // The fake of a row's answer.
    FakeFn& answer(uint32_t address) {
        for (auto& f : answers_)
            if (f->address() == address) return *f;
        ADD_FAILURE() << "no answer fake at " << std::hex << address;
        return *answers_.at(0);
    }

    // Runs inside the constructor fake, while its stack arguments are live.
    std::function<void(const FakeCall&)> on_construct;
    // What the record handler leaves in ebx (the record kind).
    uint32_t ebx_kind = kKind;

    std::unique_ptr<FakeFn> pool_, constructor_, position_, orientation_, anchor_a_, anchor_b_;
    std::vector<std::unique_ptr<FakeFn>> answers_;

private:
    static constexpr uint32_t kSlotCode[4] = {0x0016FF10, 0x0016FF20, 0x0016FF30, 0x0016FF40};
    static void plant_slots(uint32_t vt) {
        wr32(vt + 0x28, kSlotCode[0]);
        wr32(vt + 0x2C, kSlotCode[1]);
        wr32(vt + 0x64, kSlotCode[2]);
        wr32(vt + 0x68, kSlotCode[3]);
    }
    void check_vector(const FakeFn& slot, uint32_t object, int at, const char* what) {
        if (at < 0) {
            EXPECT_TRUE(slot.calls.empty()) << what;
            return;
        }
        ASSERT_EQ(slot.calls.size(), 1u) << what;
        EXPECT_EQ(slot.calls[0].ecx, object) << what;
        for (uint32_t k = 0; k < 3; k++)
            EXPECT_EQ(slot.calls[0].arg(k), rd32(body_ + static_cast<uint32_t>(at) + 4 * k)) << what << " " << k;
    }

    uint32_t record_at_ = 0, body_ = 0;
};

}  // namespace vavodo_test
