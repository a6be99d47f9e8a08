// The path maps' bench: kind-950 level blocks written from maps (boxes, cell
// sizes, wall-code grids drawn as pictures), portals, portal lists and links,
// loaded through the real loader; the game pool faked over the test heap
// with its blocks poisoned and a chosen call refused.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "guest/targeting/log_capture.h"
#include "guest/targeting/path_map.h"
#include "runtime/guest_memory.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"

namespace vavodo_test {

inline uint32_t bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// A wall-code grid from a picture: one row per string (row 0 first, +y
// upward in the map but first here), one cell per four characters giving
// the codes of sides 0 (+y), 1 (+x), 2 (-y), 3 (-x), e.g. "3000" a wall on +y.
inline std::vector<uint8_t> cells(const std::vector<std::string>& rows) {
    std::vector<uint8_t> out;
    for (const std::string& row : rows)
        for (size_t i = 0; i + 4 <= row.size(); i += 5) {  // cells separated by a space
            uint8_t b = 0;
            for (int d = 0; d < 4; d++) b = static_cast<uint8_t>(b | ((row[i + d] - '0') & 3) << (6 - 2 * d));
            out.push_back(b);
        }
    return out;
}

struct MapData {
    float cell_size;
    int32_t width = 0, height = 0;
    float min[3] = {0, 0, 0}, max[3] = {0, 0, 0};
    std::vector<uint8_t> cells;  // width x height when the cell size is not 0
    std::vector<std::pair<uint32_t, uint32_t>> portal_list;
};
struct PortalData {
    float a[3], b[3], normal[3];
    int32_t negative_map, positive_map;
};
struct LinkData {
    uint32_t from, to, words[3];
};

class PathMapBuilder {
public:
    PathMapBuilder& map(MapData m) { return maps_.push_back(std::move(m)), *this; }
    PathMapBuilder& portal(PortalData p) { return portals_.push_back(p), *this; }
    PathMapBuilder& link(LinkData l) { return links_.push_back(l), *this; }
    // Counts written in place of the true ones (the records stay as given).
    PathMapBuilder& map_count(int32_t n) { return map_count_ = n, has_map_count_ = true, *this; }
    PathMapBuilder& portal_count(int32_t n) { return portal_count_ = n, has_portal_count_ = true, *this; }
    PathMapBuilder& list_count(size_t map, int32_t n) { return list_counts_.push_back({map, n}), *this; }

    std::vector<uint32_t> words() const {
        std::vector<uint8_t> b;
        auto w = [&](uint32_t v) {
            for (int i = 0; i < 4; i++) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
        };
        w(has_map_count_ ? static_cast<uint32_t>(map_count_) : static_cast<uint32_t>(maps_.size()));
        for (const MapData& m : maps_) {
            w(bits(m.cell_size));
            if (static_cast<int32_t>(m.cell_size) != 0) {
                w(static_cast<uint32_t>(m.width));
                w(static_cast<uint32_t>(m.height));
            }
            for (float f : m.min) w(bits(f));
            for (float f : m.max) w(bits(f));
            if (static_cast<int32_t>(m.cell_size) != 0) {
                for (uint8_t c : m.cells) b.push_back(c);
                while (b.size() % 4 != 0) b.push_back(0xEE);  // padding
            }
        }
        w(has_portal_count_ ? static_cast<uint32_t>(portal_count_) : static_cast<uint32_t>(portals_.size()));
        for (const PortalData& p : portals_) {
            for (float f : p.a) w(bits(f));
            for (float f : p.b) w(bits(f));
            for (float f : p.normal) w(bits(f));
            w(static_cast<uint32_t>(p.negative_map));
            w(static_cast<uint32_t>(p.positive_map));
        }
        for (size_t k = 0; k < maps_.size(); k++) {
            int32_t n = static_cast<int32_t>(maps_[k].portal_list.size());
            for (auto& lc : list_counts_)
                if (lc.first == k) n = lc.second;
            w(static_cast<uint32_t>(n));
        }
        for (const MapData& m : maps_)
            for (auto& e : m.portal_list) w(e.first), w(e.second);
        const size_t n = maps_.size();
        for (size_t r = 0; r < n; r++)
            for (size_t c = 0; c < n; c++) {
                uint32_t count = 0;
                for (auto& l : links_) count += l.from == r && l.to == c;
                w(count);
            }
        for (size_t r = 0; r < n; r++)
            for (size_t c = 0; c < n; c++)
                for (auto& l : links_)
                    if (l.from == r && l.to == c) w(l.words[0]), w(l.words[1]), w(l.words[2]);
        std::vector<uint32_t> out((b.size() + 3) / 4);
        std::memcpy(out.data(), b.data(), b.size());
        return out;
    }

private:
    std::vector<MapData> maps_;
    std::vector<PortalData> portals_;
    std::vector<LinkData> links_;
    int32_t map_count_ = 0, portal_count_ = 0;
    bool has_map_count_ = false, has_portal_count_ = false;
    std::vector<std::pair<size_t, int32_t>> list_counts_;
};

// The stack probe lowers the caller's esp by eax (the test's stack is not
// in the kernel's page table); the frame poisoned.
inline std::unique_ptr<FakeFn> stack_probe_fake() {
    auto probe = std::make_unique<FakeFn>(0x000FF900, 0);
    probe->body([](const FakeCall& c) {
        g_esp = c.esp - c.eax;
        for (uint32_t a = g_esp; a < c.esp; a += 4) wr32(a, 0xC3C3C3C3);
    });
    return probe;
}

class PathMapTest : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        pool_ = std::make_unique<FakeFn>(0x000E6B50, 0);
        pool_->args(1).body([this](const FakeCall& c) {
            pool_calls_++;
            if (pool_calls_ == fail_at_) {
                g_eax = 0;
                return;
            }
            g_eax = heap(c.arg(0));
            for (uint32_t a = 0; a < c.arg(0); a++) wr8(g_eax + a, 0xA5);
        });
        triangles_ = std::make_unique<FakeFn>(0x000410D0, 12);
        probe_ = stack_probe_fake();
    }
    // The n-th pool call (from 1) answers 0.
    void fail_allocation(int n) { fail_at_ = n; }

    uint32_t plant(const PathMapBuilder& b) {
        const std::vector<uint32_t> w = b.words();
        const uint32_t block = heap(static_cast<uint32_t>(4 * w.size() + 16));
        for (size_t i = 0; i < w.size(); i++) wr32(block + 4 * static_cast<uint32_t>(i), w[i]);
        return block;
    }
    void load(uint32_t block) {
        GuestCall(0x0005DC10).ecx(path_map::kTable).args({block}).pops(4).result(Result::None).run();
    }
    uint32_t load(const PathMapBuilder& b) {
        const uint32_t block = plant(b);
        load(block);
        return block;
    }
    static uint32_t map(uint32_t k) { return path_map::slot(k); }

    std::unique_ptr<FakeFn> pool_, triangles_, probe_;
    int pool_calls_ = 0, fail_at_ = 0;
};

}  // namespace vavodo_test
