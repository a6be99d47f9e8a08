// Builds the cutscene players' world in guest memory for the cutscene tests:
// player states and flags, assets, event lists and binding tables, over the
// fixed player records (guest/objects/cutscene_layout.h). The guest window is
// zeroed before every test, so an unset player is state 0 (neither idle nor
// playing).
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "guest/objects/cutscene_layout.h"
#include "runtime/guest_memory.h"
#include "runtime/vavodo.h"
#include "support/guest_code_test.h"
#include "track_builder.h"

namespace vavodo_test {

// An event list: records back to back; each add returns the record's address.
class EventList {
public:
    explicit EventList(uint32_t address) : at_(address), first_(address) {}
    uint32_t first() const { return first_; }
    uint32_t end() const { return at_; }
    uint32_t record(uint16_t type, uint16_t size) {
        const uint32_t r = at_;
        wr16(r + cutscene::kEventSize, size);
        wr16(r + cutscene::kEventType, type);
        at_ += size;
        return r;
    }
    uint32_t wait(uint16_t type, float seconds) {
        const uint32_t r = record(type, 8);
        wrf(r + 4, seconds);
        return r;
    }
    uint32_t text(uint16_t type, const std::string& s) {
        const uint16_t size = static_cast<uint16_t>((4 + s.size() + 1 + 3) & ~3u);
        const uint32_t r = record(type, size);
        for (size_t i = 0; i < s.size(); i++) wr8(r + 4 + static_cast<uint32_t>(i), static_cast<uint8_t>(s[i]));
        wr8(r + 4 + static_cast<uint32_t>(s.size()), 0);
        return r;
    }
    uint32_t end_record() { return record(cutscene::kTypeEnd, 4); }

private:
    uint32_t at_, first_;
};

// Entry equivalence runs: a routine's host function called on a fresh stack
// with its arguments and a return address pushed by hand (as its caller
// would, without the checked path), and the final state compared between the
// run from the start and the run from an entry.
struct EntryFinal {
    vavodo_gpr_snapshot gprs;
    uint32_t ebp, fp_top;
    std::vector<uint8_t> memory;
};
inline EntryFinal entry_final(std::initializer_list<std::pair<uint32_t, uint32_t>> ranges) {
    EntryFinal f{vavodo_save_gprs(), g_ebp, g_fp_top, {}};
    for (auto& r : ranges)
        for (uint32_t i = 0; i < r.second; i++) f.memory.push_back(rd8(r.first + i));
    return f;
}
inline void expect_same_final(const EntryFinal& a, const EntryFinal& b) {
    EXPECT_EQ(a.gprs.eax, b.gprs.eax);
    EXPECT_EQ(a.gprs.ecx, b.gprs.ecx);
    EXPECT_EQ(a.gprs.edx, b.gprs.edx);
    EXPECT_EQ(a.gprs.ebx, b.gprs.ebx);
    EXPECT_EQ(a.gprs.esi, b.gprs.esi);
    EXPECT_EQ(a.gprs.edi, b.gprs.edi);
    EXPECT_EQ(a.ebp, b.ebp);
    EXPECT_EQ(a.gprs.esp, b.gprs.esp);
    EXPECT_EQ(a.fp_top, b.fp_top);
    EXPECT_EQ(a.memory, b.memory);
}
constexpr uint32_t kEntryStackTop = 0x0119FF00;
constexpr uint32_t kEntryCaller = 0x00012345;
inline void call_at_top(vavodo_fn f, std::initializer_list<uint32_t> args) {
    g_esp = kEntryStackTop;
    for (const uint32_t* p = args.end(); p != args.begin();) vavodo_push32(*--p);
    vavodo_push32(kEntryCaller);
    f();
}

class CutsceneTest : public GuestCodeTest {
protected:
    static uint32_t player(uint32_t k) { return cutscene::object(k); }
    static void set_player(uint32_t k, uint32_t state, uint32_t flags = 0, uint32_t asset = 0) {
        wr32(player(k) + cutscene::kState, state);
        wr32(player(k) + cutscene::kFlags, flags);
        wr32(player(k) + cutscene::kAsset, asset);
    }
    // A CutsceneAsset with its event list room (`event_bytes`) right behind.
    uint32_t asset(uint32_t kind, uint8_t drives_camera, uint8_t casts_player, uint32_t event_bytes = 256) {
        const uint32_t a = heap(32 + event_bytes);
        wr32(a + cutscene::kAssetKind, kind);
        wr32(a + cutscene::kAssetFirstEvent, a + 32);
        wr8(a + cutscene::kAssetDrivesCamera, drives_camera);
        wr8(a + cutscene::kAssetCastsPlayer, casts_player);
        return a;
    }
    static EventList events_of(uint32_t asset) { return EventList(rd32(asset + cutscene::kAssetFirstEvent)); }
    // A binding table of {key, value} pairs.
    uint32_t bindings(std::initializer_list<std::pair<uint32_t, uint32_t>> pairs) {
        const uint32_t t = heap(8 * static_cast<uint32_t>(pairs.size()) + 8);
        uint32_t at = t;
        for (auto& p : pairs) {
            wr32(at, p.first);
            wr32(at + 4, p.second);
            at += 8;
        }
        return t;
    }
    // The four players' first `bytes` bytes each, for before/after comparisons.
    static std::vector<uint8_t> players_bytes(uint32_t bytes = 0x2C00) {
        std::vector<uint8_t> v;
        for (uint32_t k = 0; k < cutscene::kPlayers; k++)
            for (uint32_t i = 0; i < bytes; i++) v.push_back(rd8(player(k) + i));
        return v;
    }
};

}  // namespace vavodo_test
