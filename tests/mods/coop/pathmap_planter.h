// A pathmap planted for the co-op tests: the record (corners, cell size,
// width, height, main cell layer) entered in the game's pathmap table for
// one index, cells of any class in the main layer and the shared override
// layer, and characters stood on its cells. Every cell byte carries its
// class in bits 2 and 3 with other bits of the byte set beside it, so a code
// that reads the class from the wrong bits sees a different class.
// The planter takes its memory from the contiguous window and gives it
// back, with the table entry and the override bytes it wrote, when it goes;
// it lives inside one test. The pathmap queries take a record only in
// memory the address queries know as mapped: CoopTest's layout does that
// (a fixture without it holds a KnownGuestLayout).
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "runtime/contiguous_memory.h"
#include "runtime/guest_memory.h"

namespace vavodo_test {

struct PathmapPlan {
    uint32_t index = 9;  // the table entry, a character's +0x2EC
    float minx = -21.5f, miny = -13.25f, minz = -6.0f;
    int32_t cell = 2;  // world units per cell
    int32_t width = 24, height = 20;
    // The maximum corner; unset (NaN) is the grid's far corner and minz + 30.
    float maxx = kUnset, maxy = kUnset, maxz = kUnset;
    // Where the record and the main layer go; 0 takes a block of the
    // contiguous window.
    uint32_t record = 0, layer = 0;

    static constexpr float kUnset = std::numeric_limits<float>::quiet_NaN();
};

class PathmapPlanter {
public:
    // The game's words: the pathmap table, the override layer (one byte per
    // 16-bit cell index, shared by every pathmap).
    static constexpr uint32_t kTable = 0x004204B0;
    static constexpr uint32_t kOverride = 0x00418C00;
    // The record's fields.
    static constexpr uint32_t kMin = 0x48, kMax = 0x58, kCellSize = 0x68, kLayer = 0x6C, kWidth = 0x70,
                              kHeight = 0x74, kRecordBytes = 0x80;
    // A character's pathmap index and position.
    static constexpr uint32_t kIndexWord = 0x2EC, kPosition = 0xF0;

    explicit PathmapPlanter(const PathmapPlan& plan = PathmapPlan()) : plan_(plan) {
        const uint32_t cells = static_cast<uint32_t>(plan.width) * static_cast<uint32_t>(plan.height);
        record_ = plan.record ? plan.record : take(kRecordBytes);
        layer_ = plan.layer ? plan.layer : take(cells);
        vavodo_fill(record_, 0, kRecordBytes);
        const float maxx = std::isnan(plan.maxx) ? plan.minx + float(plan.cell * plan.width) : plan.maxx;
        const float maxy = std::isnan(plan.maxy) ? plan.miny + float(plan.cell * plan.height) : plan.maxy;
        const float maxz = std::isnan(plan.maxz) ? plan.minz + 30.0f : plan.maxz;
        const float corners[6] = {plan.minx, plan.miny, plan.minz, maxx, maxy, maxz};
        for (uint32_t i = 0; i < 3; i++) {
            wrf(record_ + kMin + 4 * i, corners[i]);
            wrf(record_ + kMax + 4 * i, corners[3 + i]);
        }
        wr32(record_ + kCellSize, static_cast<uint32_t>(plan.cell));
        wr32(record_ + kLayer, layer_);
        wr32(record_ + kWidth, static_cast<uint32_t>(plan.width));
        wr32(record_ + kHeight, static_cast<uint32_t>(plan.height));
        all(0);
        wr32(kTable + 4 * plan.index, record_);
    }
    ~PathmapPlanter() {
        wr32(kTable + 4 * plan_.index, 0);
        for (uint32_t at : overrides_) wr8(at, 0);
        for (const auto& [block, bytes] : blocks_) {
            vavodo_fill(block, 0, bytes);
            xbox_ContiguousFree(block);
        }
    }
    PathmapPlanter(const PathmapPlanter&) = delete;
    PathmapPlanter& operator=(const PathmapPlanter&) = delete;

    uint32_t record() const { return record_; }
    uint32_t layer() const { return layer_; }
    uint32_t index() const { return plan_.index; }
    const PathmapPlan& plan() const { return plan_; }

    // The byte the planter writes for a cell of class `cls` (0 to 3).
    static uint8_t byte_of(int cls, int cx, int cy) {
        static const uint8_t kOtherBits[] = {0x01, 0x02, 0x10, 0x20, 0x40, 0x80, 0xF3, 0x33};
        const uint32_t k = static_cast<uint32_t>(cx * 3 + cy * 5) % 8u;
        return static_cast<uint8_t>(kOtherBits[k] | ((cls & 3) << 2));
    }

    // Main layer: one cell, a rectangle (both corners included), every cell.
    PathmapPlanter& cell(int cx, int cy, int cls) {
        EXPECT_TRUE(inside(cx, cy)) << cx << "," << cy;
        if (inside(cx, cy)) wr8(layer_ + cy * uint32_t(plan_.width) + cx, byte_of(cls, cx, cy));
        return *this;
    }
    PathmapPlanter& cells(int cx0, int cy0, int cx1, int cy1, int cls) {
        for (int cy = cy0; cy <= cy1; cy++)
            for (int cx = cx0; cx <= cx1; cx++) cell(cx, cy, cls);
        return *this;
    }
    PathmapPlanter& all(int cls) { return cells(0, 0, plan_.width - 1, plan_.height - 1, cls); }
    // Override layer: the byte of a cell's 16-bit index with class `cls`
    // (0 writes a nonzero byte of class 0, which leaves the main layer's
    // class in force).
    PathmapPlanter& override_cell(int cx, int cy, int cls) {
        const uint32_t at = kOverride + ((uint32_t(cy) * uint32_t(plan_.width) + uint32_t(cx)) & 0xFFFFu);
        wr8(at, byte_of(cls, cx, cy));
        overrides_.push_back(at);
        return *this;
    }

    // The centre of a cell in world units (exact for the planted corners
    // and sizes: halves and quarters).
    float x_of(int cx) const { return plan_.minx + (float(cx) + 0.5f) * float(plan_.cell); }
    float y_of(int cy) const { return plan_.miny + (float(cy) + 0.5f) * float(plan_.cell); }
    // The character's pathmap index made this one's.
    void put_on(uint32_t character) const { wr32(character + kIndexWord, plan_.index); }
    // The character on this pathmap at the centre of a cell (z kept).
    void stand(uint32_t character, int cx, int cy) const {
        put_on(character);
        wrf(character + kPosition, x_of(cx));
        wrf(character + kPosition + 4, y_of(cy));
    }

private:
    bool inside(int cx, int cy) const { return cx >= 0 && cy >= 0 && cx < plan_.width && cy < plan_.height; }
    uint32_t take(uint32_t bytes) {
        const uint32_t block = xbox_ContiguousAlloc(bytes, 0x1000);
        EXPECT_NE(block, 0u);
        vavodo_fill(block, 0, bytes);
        blocks_.push_back({block, bytes});
        return block;
    }

    PathmapPlan plan_;
    uint32_t record_ = 0, layer_ = 0;
    std::vector<std::pair<uint32_t, uint32_t>> blocks_;  // address, bytes
    std::vector<uint32_t> overrides_;
};

}  // namespace vavodo_test
