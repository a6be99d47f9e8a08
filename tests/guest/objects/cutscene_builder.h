// Builds the cutscene players' world in guest memory for the cutscene tests:
// player states and flags, assets, event lists and binding tables, over the
// fixed player records (guest/objects/cutscene_layout.h). The guest window is
// zeroed before every test, so an unset player is state 0 (neither idle nor
// playing).
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "guest/objects/cutscene_layout.h"
#include "runtime/guest_memory.h"
#include "runtime/vavodo.h"
#include "support/entry_probe.h"
#include "support/fake_fn.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"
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

// Entry equivalence: the state a run leaves (registers, x87 top and chosen
// guest ranges), and a call of a host function as its caller would make it on
// a fresh stack (arguments, then the return address 0x12345).
constexpr uint32_t kEntryStackTop = 0x0119FF00;
constexpr uint32_t kEntryCaller = 0x00012345;  // the return address enter_from_start pushes
struct EntryOutcome {
    vavodo_gpr_snapshot gprs;
    uint32_t ebp, fp_top;
    std::vector<uint8_t> memory;
};
inline EntryOutcome entry_outcome(std::initializer_list<std::pair<uint32_t, uint32_t>> ranges) {
    EntryOutcome f{vavodo_save_gprs(), g_ebp, g_fp_top, {}};
    for (auto& r : ranges)
        for (uint32_t i = 0; i < r.second; i++) f.memory.push_back(rd8(r.first + i));
    return f;
}
// Routines that use ebp as a scratch register may leave it differently from
// the two starts; their comparisons leave it out.
enum class EntryEbp { Compared, Ignored };
inline void expect_same_outcome(const EntryOutcome& a, const EntryOutcome& b, EntryEbp ebp = EntryEbp::Compared) {
    EXPECT_EQ(a.gprs.eax, b.gprs.eax);
    EXPECT_EQ(a.gprs.ecx, b.gprs.ecx);
    EXPECT_EQ(a.gprs.edx, b.gprs.edx);
    EXPECT_EQ(a.gprs.ebx, b.gprs.ebx);
    EXPECT_EQ(a.gprs.esi, b.gprs.esi);
    EXPECT_EQ(a.gprs.edi, b.gprs.edi);
    if (ebp == EntryEbp::Compared) {
        EXPECT_EQ(a.ebp, b.ebp);
    }
    EXPECT_EQ(a.gprs.esp, b.gprs.esp);
    EXPECT_EQ(a.fp_top, b.fp_top);
    EXPECT_EQ(a.memory, b.memory);
}
inline void enter_from_start(vavodo_fn f, std::initializer_list<uint32_t> args) {
    g_esp = kEntryStackTop;
    vavodo_push_words(args);
    vavodo_push32(kEntryCaller);
    f();
}

// An entry test's two runs: `start` runs the routine from its beginning until
// the probe at `entry` (holding `stack_bytes` of stack) stops it; `between`
// checks the probe and the first outcome and puts back what the entry's run
// must find; then `at_entry` runs from the probe's state. Both outcomes cover
// `ranges` and are compared; the entry run's comes back for further checks.
using EntryRanges = std::initializer_list<std::pair<uint32_t, uint32_t>>;
inline EntryOutcome expect_entry_matches(uint32_t entry, uint32_t stack_bytes, const std::function<void()>& start,
                                         const std::function<void()>& at_entry, EntryRanges ranges,
                                         const std::function<void(const EntryProbe&, const EntryOutcome&)>& between,
                                         EntryEbp ebp = EntryEbp::Compared) {
    EntryOutcome whole, part;
    {
        EntryProbe probe(entry, stack_bytes);
        start();
        if (!probe.hit()) {
            ADD_FAILURE() << "the run from the start never reached the entry";
            return whole;
        }
        whole = entry_outcome(ranges);
        between(probe, whole);
        probe.restore();
        at_entry();
        part = entry_outcome(ranges);
    }
    expect_same_outcome(whole, part, ebp);
    return part;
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
    // The main object database: a zeroed registry published at 0x8D2484,
    // its buckets linked by hand (each object's +16 holds the next one's
    // +16, 0 after the last), objects with an id at +20 and a virtual table.
    uint32_t object_database() {
        const uint32_t db = heap(0x2100);
        wr32(0x008D2484, db);
        return db;
    }
    static void link_bucket(uint32_t db, uint32_t bucket, const std::vector<uint32_t>& objects) {
        wr32(db + 4 * bucket, objects.empty() ? 0 : objects[0]);
        for (size_t i = 0; i < objects.size(); i++)
            wr32(objects[i] + 16, i + 1 < objects.size() ? objects[i + 1] + 16 : 0);
    }
    uint32_t game_object(uint32_t id, uint32_t vtable = 0, uint32_t bytes = 0x500) {
        const uint32_t o = heap(bytes);
        wr32(o, vtable);
        wr32(o + 20, id);
        return o;
    }
    // The four players' first `bytes` bytes each, for before/after comparisons.
    static std::vector<uint8_t> players_bytes(uint32_t bytes = 0x2C00) {
        std::vector<uint8_t> v;
        for (uint32_t k = 0; k < cutscene::kPlayers; k++)
            for (uint32_t i = 0; i < bytes; i++) v.push_back(rd8(player(k) + i));
        return v;
    }
};

// The cast commands' stage: player 1 playing an asset, a binding table, the
// main database, the scene arena, and fakes at the subsystem's borders: the
// allocation from the selected arena (chosen allocations answer 0), the
// character and weapon constructors (their block with the stage's virtual
// table), the resource lookup answering the planted (type, key) table, the
// name copy (charged to the arena), a name hash, the game's word store as the
// plain store it is, the prints, the hero query, the actor's weapon routines
// and every virtual slot the commands call. Each appends its name to `calls_`
// in order ("s30" for the slot at +0x30).
class CastStage : public CutsceneTest {
protected:
    static constexpr uint32_t kSubArenaNext = 0x006B1D00, kSubArenaCounter = 0x006B1D04;
    static constexpr uint32_t kEquipAnswer = 0x00004455;

    void SetUp() override {
        CutsceneTest::SetUp();
        o_ = player(1);
        asset_ = asset(2, 0, 0);
        set_player(1, cutscene::kPlaying, 0, asset_);
        wr32(o_ + cutscene::kBindings,
             bindings({{0xA1, 0x1A1}, {0xB1, 0x1B1}, {0xC1, 0x1C1}, {0xD1, 0x1D1}, {0xE1, 0x1E1}, {0xF1, 0x1F1}}));
        wr32(o_ + cutscene::kBindingCount, 6);
        resources_ = {{{4, 0x1A1}, 0x7040}, {{8, 0x1B1}, 0x7080}, {{1, 0x1C1}, 0x7110}, {{1, 0x1D1}, 0x7120},
                      {{1, 0x1E1}, 0x7130}, {{2, 0x1F1}, 0x7200}};
        db_ = object_database();
        vtable_ = heap(0x100);
        wr32(cutscene::kArenaBase, 0x03800000);
        wr32(cutscene::kArenaFree, cutscene::kArenaSize - 0x100);
        wr32(cutscene::kArenaUsed, 0x80);
        wr32(o_ + cutscene::kArenaCharge, 0x1000);
        ImagePlanter()
            .cstr(0x001704BC, "cast full")
            .cstr(0x001704B4, "Cast%u")
            .cstr(0x0017049C, "added %u")
            .cstr(0x001704EC, "hero %u")
            .cstr(0x00170508, "Wpn%u")
            .f32(0x00170504, 72.0f);

        auto fake = [this](uint32_t address, uint32_t pops, const std::string& name) {
            auto f = std::make_unique<FakeFn>(address, pops);
            f->body([this, name](const FakeCall&) { calls_.push_back(name); });
            fakes_[name] = f.get();
            owned_.push_back(std::move(f));
            return fakes_[name];
        };
        fake(0x000F8380, 0, "orientation");
        fake(0x000E3CA0, 0, "full")->args(1);
        fake(0x000E5220, 0, "added")->args(3);
        fake(0x000E2070, 0, "check");
        fake(0x000263E0, 4, "anim");
        fake(0x000860C0, 4, "detach");
        fake(0x00081570, 8, "attach");
        FakeFn* alloc = fake(0x000E6B50, 0, "alloc");
        alloc->args(1).body([this, alloc](const FakeCall& c) {
            calls_.push_back("alloc");
            // The arena is the selected sub-pool, its free-byte word charged.
            EXPECT_EQ(rd32(kSubArenaCounter), cutscene::kArenaFree);
            EXPECT_EQ(rd32(kSubArenaNext),
                      rd32(cutscene::kArenaBase) + cutscene::kArenaSize - rd32(cutscene::kArenaFree));
            const bool refused = refused_.count(allocations_++) != 0;
            alloc->returns_eax(refused ? 0 : heap(c.arg(0)));
            if (!refused) {
                wr32(cutscene::kArenaFree, rd32(cutscene::kArenaFree) - c.arg(0));
                wr32(kSubArenaNext, rd32(kSubArenaNext) + c.arg(0));
            }
        });
        const std::pair<uint32_t, const char*> constructors[] = {{0x0008FD80, "weapon"}, {0x00082C10, "character"}};
        for (auto [address, name] : constructors) {
            FakeFn* f = fake(address, 0, name);
            f->body([this, f, name = std::string(name)](const FakeCall& c) {
                calls_.push_back(name);
                wr32(c.ecx, vtable_);
                f->returns_eax(c.ecx);
            });
        }
        FakeFn* res = fake(0x000F5530, 8, "res");
        res->body([this, res](const FakeCall& c) {
            calls_.push_back("res");
            EXPECT_EQ(c.ecx, db_);
            auto it = resources_.find({c.arg(0), c.arg(1)});
            res->returns_eax(it == resources_.end() ? 0 : it->second);
        });
        fake(0x00097A80, 4, "name")->body([this](const FakeCall& c) {
            calls_.push_back("name");
            names_.push_back(text_at(c.arg(0)));
            wr32(c.ecx + 8, heap(32));
            // The copy comes from the selected pool.
            wr32(cutscene::kArenaFree, rd32(cutscene::kArenaFree) - 16);
            wr32(kSubArenaNext, rd32(kSubArenaNext) + 16);
        });
        FakeFn* hash = fake(0x000B4910, 0, "hash");
        hash->args(1).body([this, hash](const FakeCall& c) {
            calls_.push_back("hash");
            hash->returns_eax(name_hash(text_at(c.arg(0))));
        });
        fake(0x00097AD0, 4, "link")->body([this](const FakeCall& c) {
            calls_.push_back("link");
            wr32(c.ecx, c.arg(0));
        });
        FakeFn* hero = fake(0x000D2310, 0, "hero");
        hero->body([this, hero](const FakeCall&) {
            calls_.push_back("hero");
            hero->returns_eax(hero_);
        });
        const std::pair<uint32_t, uint32_t> slots[] = {{0x00, 0},  {0x04, 4},  {0x14, 4}, {0x28, 12}, {0x2C, 12},
                                                       {0x30, 4},  {0x64, 4},  {0x68, 4}, {0xB0, 4},  {0xC8, 0}};
        uint32_t code = 0x00160000;
        for (auto [offset, pops] : slots) {
            char name[8];
            snprintf(name, sizeof name, "s%02X", offset);
            // The table names the fakes' own addresses (no row lies there),
            // so the checked calls hold each slot to its own pops.
            fake(code, pops, name);
            wr32(vtable_ + offset, code);
            code += 16;
        }
        fakes_["sB0"]->returns_eax(kEquipAnswer);
    }

    FakeFn& fake(const std::string& name) { return *fakes_.at(name); }
    const FakeCall& last(const std::string& name) { return fakes_.at(name)->calls.back(); }
    // The calls of one fake whose ecx is `object`.
    std::vector<FakeCall> calls_on(const std::string& name, uint32_t object) {
        std::vector<FakeCall> v;
        for (const FakeCall& c : fakes_.at(name)->calls)
            if (c.ecx == object) v.push_back(c);
        return v;
    }
    static std::string text_at(uint32_t a) {
        std::string t;
        for (; rd8(a) && t.size() < 64; a++) t += static_cast<char>(rd8(a));
        return t;
    }
    static uint32_t name_hash(const std::string& text) {
        uint32_t h = 2166136261u;
        for (char ch : text) h = (h ^ static_cast<uint8_t>(ch)) * 16777619u;
        return h;
    }
    // A level object with the stage's virtual table, in `bucket`'s list.
    uint32_t level_object(uint32_t id, uint32_t bucket) {
        const uint32_t obj = game_object(id, vtable_, 0x600);
        const uint32_t head = rd32(db_ + 4 * bucket);
        wr32(obj + 16, head ? head + 16 : 0);
        wr32(db_ + 4 * bucket, obj);
        return obj;
    }
    uint32_t entry(uint32_t i) const { return o_ + cutscene::kCastTable + i * cutscene::kCastSize; }
    // Whether an object is in a bucket's list.
    bool in_bucket(uint32_t object, uint32_t bucket) const {
        for (uint32_t at = rd32(db_ + 4 * bucket), n = 0; at && n < 4096; n++) {
            if (at == object) return true;
            const uint32_t link = rd32(at + 16);
            at = link ? link - 16 : 0;
        }
        return false;
    }
    bool in_id_table(uint32_t object) const {
        for (uint32_t s = 0; s < 2048; s++)
            if (rd32(db_ + 132 + 4 * s) == object) return true;
        return false;
    }

    uint32_t o_ = 0, asset_ = 0, db_ = 0, vtable_ = 0, hero_ = 1, allocations_ = 0;
    std::set<uint32_t> refused_;  // allocations (counted from 0) that answer 0
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> resources_;
    std::vector<std::string> calls_, names_;
    std::map<std::string, FakeFn*> fakes_;
    std::vector<std::unique_ptr<FakeFn>> owned_;
};

}  // namespace vavodo_test
