// A path map for the route planner's tests: a drawn grid of 10-unit cells
// from the corner (100, 200, 0), the real grid routines under it, the
// image's constants planted odd and the goal-passed table planted.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "guest/targeting/path_map_builder.h"
#include "support/image_planter.h"

namespace vavodo_test {

class RouteBench : public PathMapTest {
protected:
    static constexpr float kMinX = 100, kMinY = 200;
    static constexpr uint32_t kPassedTable = 0x0005C0DC;

    void SetUp() override {
        PathMapTest::SetUp();
        ImagePlanter().f32(0x00172350, 0.5f).f32(0x0018AC58, -0.0625f).f32(0x0018AC34, 0.375f);
        ImagePlanter::natural().f32(0x0018AC38, 1.0f);  // the cell walk's unit slope
        ImagePlanter().words(kPassedTable, {0x0005C070, 0x0005BF7D, 0x0005BFD2, 0x0005C023});
        map_ = heap(path_map::Map::kBytes);
        out_ = heap(16);
    }
    // Rows from the top (the highest row) down, cells "0123" the codes of
    // +y, +x, -y, -x.
    void grid(const std::vector<std::string>& top_down, int32_t cell_size = 10) {
        namespace Map = path_map::Map;
        std::vector<std::string> rows(top_down.rbegin(), top_down.rend());
        const std::vector<uint8_t> c = cells(rows);
        width_ = static_cast<int32_t>((rows[0].size() + 1) / 5);
        height_ = static_cast<int32_t>(rows.size());
        const uint32_t bytes = heap(static_cast<uint32_t>(c.size()) + 4);
        for (size_t i = 0; i < c.size(); i++) wr8(bytes + static_cast<uint32_t>(i), c[i]);
        wr32(map_ + Map::kCellSize, static_cast<uint32_t>(cell_size));
        wr32(map_ + Map::kCells, bytes);
        wr32(map_ + Map::kWidth, static_cast<uint32_t>(width_));
        wr32(map_ + Map::kHeight, static_cast<uint32_t>(height_));
        wr32(map_ + Map::kOccupantCount, 0);
        const float box[6] = {kMinX, kMinY, 0, kMinX + 10.0f * width_, kMinY + 10.0f * height_, 50};
        for (uint32_t k = 0; k < 3; k++) {
            wrf(map_ + Map::kMin + 4 * k, box[k]);
            wrf(map_ + Map::kMax + 4 * k, box[3 + k]);
        }
    }
    // A point at offsets (x, y) from the corner.
    uint32_t point(float x, float y, float z = 5) {
        const uint32_t p = heap(16);
        wrf(p, kMinX + x), wrf(p + 4, kMinY + y), wrf(p + 8, z), wrf(p + 12, 1.0f);
        return p;
    }
    struct Plan {
        uint32_t al;
        std::array<float, 4> waypoint;
        uint32_t code;
    };
    Plan plan(uint32_t a, uint32_t b, uint32_t tolerance = 0) {
        for (uint32_t k = 0; k < 4; k++) wr32(out_ + 4 * k, 0x7FC0DEAD);
        const uint32_t al = GuestCall(0x0005F130).ecx(map_).args({a, b, out_, tolerance}).pops(16)
                                .result(Result::Al).run().eax & 0xFF;
        const uint32_t root = rd32(map_ + path_map::Map::kRoot);
        return {al, {rdf(out_), rdf(out_ + 4), rdf(out_ + 8), rdf(out_ + 12)}, root ? rd32(root) : 0xFFFFFFFF};
    }
    uint32_t cell_of(uint32_t node) const { return rd16(node + path_map::PathNode::kCell); }
    // The cells of a branch's chain.
    std::vector<uint32_t> chain(uint32_t branch) const {
        std::vector<uint32_t> out;
        for (uint32_t n = rd32(branch + path_map::BranchNode::kChain); n != 0 && out.size() < 600;
             n = rd32(n + path_map::PathNode::kNext))
            out.push_back(cell_of(n));
        return out;
    }

    uint32_t map_ = 0, out_ = 0;
    int32_t width_ = 0, height_ = 0;
};

}  // namespace vavodo_test
