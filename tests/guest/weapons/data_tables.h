// Data tables B (kind records) and G (weapon records) as the entity code
// looks them up: fakes of the two lookups that answer records planted in
// the test heap by their id (word +0x20), 0 for an id without one. Make it
// inside a test (after the fixture's set-up, which clears test overrides).
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <utility>

#include "guest/weapons/entity.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"

namespace vavodo_test {

class DataTables {
public:
    // `heap` hands out zeroed guest blocks (the fixture's heap).
    explicit DataTables(std::function<uint32_t(uint32_t)> heap)
        : heap_(std::move(heap)), kinds_(0x0006CAB0, 0), weapons_(0x0006DD70, 0) {
        kinds_.args(1).body([this](const FakeCall& c) { g_eax = find(kind_records_, c.arg(0)); });
        weapons_.args(1).body([this](const FakeCall& c) { g_eax = find(weapon_records_, c.arg(0)); });
    }
    // A zeroed kind record with the id, its address.
    uint32_t kind(int32_t id) { return plant(kind_records_, id, entity::kind_record::kBytes); }
    uint32_t weapon(int32_t id) { return plant(weapon_records_, id, entity::weapon_record::kBytes); }
    FakeFn& kind_lookup() { return kinds_; }
    FakeFn& weapon_lookup() { return weapons_; }

private:
    static uint32_t find(const std::map<uint32_t, uint32_t>& table, uint32_t id) {
        const auto it = table.find(id);
        return it == table.end() ? 0 : it->second;
    }
    uint32_t plant(std::map<uint32_t, uint32_t>& table, int32_t id, uint32_t bytes) {
        const uint32_t r = heap_(bytes);
        wr32(r + 0x20, static_cast<uint32_t>(id));
        table[static_cast<uint32_t>(id)] = r;
        return r;
    }

    std::function<uint32_t(uint32_t)> heap_;
    FakeFn kinds_, weapons_;
    std::map<uint32_t, uint32_t> kind_records_, weapon_records_;
};

}  // namespace vavodo_test
