// The scene end over one table of scenarios with the calls it makes in
// order (named by object), the real database walk and unlink over a planted
// registry, the player's fields and the globals it restores; the mended
// player-character and null-object cases belong to the same table.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cutscene_builder.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace cutscene;

// Its address also appears in the log, as the second argument of the print call: 17048C.
const uint32_t kFormat = 0x0017048C;

// The end routine at 0x199C0 runs for real on player 1, and its calls leave through fakes that
// write one line of text each, with objects shown by the names given in obj(). A test plants the
// player's tables and the bucket lists, calls end(), then compares log_ and reads back what was
// cleared. The bucket walks and the unlink are the real ones, so the lists must be linked just as
// the game links them.
class CutsceneStop : public CutsceneTest {
protected:
    void SetUp() override {
        CutsceneTest::SetUp();
        ImagePlanter().cstr(kFormat, "end %d");
        // The game's word store: the real unlink links through it.
        store_ = std::make_unique<FakeFn>(0x00097AD0, 4);
        // This fake does the write itself and logs nothing. Without it the real unlink would leave
        // the lists unchanged.
        store_->body([](const FakeCall& c) { wr32(c.ecx, c.arg(0)); });
        db_ = object_database();
        vt_ = heap(0x100);
        using Text = std::function<std::string(const FakeCall&)>;
        // Text is built at the moment of the call, because the end routine clears the entries and
        // links that the arguments came from.
        auto logged = [this](uint32_t address, uint32_t pops, uint32_t args, Text text) {
            auto f = std::make_unique<FakeFn>(address, pops);
            if (args) f->args(args);
            f->body([this, text](const FakeCall& c) { log_.push_back(text(c)); });
            fakes_.push_back(std::move(f));
            return fakes_.back().get();
        };
        logged(0x000E5220, 0, 2,
               [](const FakeCall& c) { return "print " + std::to_string(c.arg(0)) + " " + hex(c.arg(1)); });
        logged(0x00081C50, 0, 0, [this](const FakeCall& c) { return "input17 " + name(c.ecx); });
        logged(0x000860C0, 4, 0, [this](const FakeCall& c) { return "detach " + name(c.ecx) + " " + name(c.arg(0)); });
        logged(0x000815E0, 0, 0, [this](const FakeCall& c) { return "done " + name(c.ecx); });
        // Looks the id up in nodes_ and answers 0 for an unknown one, which is how a case plants
        // an effect that has no node.
        find_ = logged(0x0008E190, 0, 1, [this](const FakeCall& c) {
            auto it = nodes_.find(c.arg(0));
            find_->returns_eax(it == nodes_.end() ? 0 : it->second);
            return "find " + hex(c.arg(0));
        });
        logged(0x0008E1B0, 0, 2, [](const FakeCall& c) { return "stop " + hex(c.arg(0)) + " " + hex(c.arg(1)); });
        logged(0x000235E0, 0, 1, [](const FakeCall& c) { return "light " + hex(c.arg(0)); });
        logged(0x000CC3F0, 0, 1, [](const FakeCall& c) { return "hud " + hex(c.arg(0)); });
        logged(0x000DBB20, 0, 1, [](const FakeCall& c) { return "aim " + hex(c.arg(0)); });
        logged(0x00022830, 0, 1, [](const FakeCall& c) { return "render " + hex(c.arg(0)); });
        logged(0x000E3600, 0, 0, [](const FakeCall&) { return std::string("frame step"); });
        logged(0x000E3530, 0, 0, [](const FakeCall&) { return std::string("fixed step"); });
        logged(0x00068D90, 8, 0, [this](const FakeCall& c) {
            return "camera " + name(c.ecx) + " " + hex(c.arg(0)) + " " + hex(c.arg(1));
        });
        logged(0x00089510, 0, 0, [this](const FakeCall& c) { return "message " + name(c.ecx); });
        FakeVtable vt(vt_);
        vt.slot(0xCC, *logged(0x00160400, 0, 0, [this](const FakeCall& c) { return "cc " + name(c.ecx); }));
        vt.slot(0x30, *logged(0x00160410, 4, 0, [this](const FakeCall& c) {
            // Lets one chosen object leave its bucket in the middle of the walk that is calling
            // it.
            if (c.ecx == self_unlinking_) unlink_by_hand(c.ecx);
            return "30(" + hex(c.arg(0)) + ") " + name(c.ecx);
        }));
        vt.slot(0xB0, *logged(0x00160420, 4, 0,
                              [this](const FakeCall& c) { return "b0(" + hex(c.arg(0)) + ") " + name(c.ecx); }));
        vt.slot(0x3C, *logged(0x00160430, 4, 0,
                              [this](const FakeCall& c) { return "3c(" + hex(c.arg(0)) + ") " + name(c.ecx); }));
        o_ = player(1);
    }
    static std::string hex(uint32_t v) {
        char b[16];
        std::snprintf(b, sizeof b, "%X", v);
        return b;
    }
    // An address without a name comes out as hex, so an unexpected object still shows in a failed
    // comparison.
    std::string name(uint32_t v) const {
        auto it = names_.find(v);
        return it == names_.end() ? hex(v) : it->second;
    }
    // A game object with the fake virtual table, named in the log.
    uint32_t obj(const std::string& n, uint32_t id = 0) {
        const uint32_t o = game_object(id, vt_);
        names_[o] = n;
        return o;
    }
    // A bucket's objects in walk order.
    std::vector<std::string> bucket(uint32_t k) const {
        std::vector<std::string> v;
        // Stops after 16 objects, so a list damaged into a ring fails the comparison and does not
        // hang the test.
        for (uint32_t o = rd32(db_ + 4 * k); o && v.size() < 16;) {
            v.push_back(name(o));
            const uint32_t link = rd32(o + 16);
            // Both 0 and 0x10 end the list: 0x10 is the link to a null object, its address 0 plus
            // 16.
            o = (link & ~0x10u) ? link - 16 : 0;
        }
        return v;
    }
    // Takes an object out of its bucket list as an object leaving the world
    // during its own call does.
    void unlink_by_hand(uint32_t object) {
        for (uint32_t k = 0; k < 32; k++) {
            uint32_t at = db_ + 4 * k;
            for (uint32_t o = rd32(at); o;) {
                const uint32_t link = rd32(o + 16);
                const uint32_t next = (link & ~0x10u) ? link - 16 : 0;
                if (o == object) {
                    // The head takes the object's own address and an inner link takes the address
                    // plus 16, or 0 at the end of the list.
                    wr32(at, at == db_ + 4 * k ? next : (next ? next + 16 : 0));
                    // Clearing the object's own link means that a walk can go on only if it had
                    // fetched the successor before the call.
                    wr32(o + 16, 0);
                    return;
                }
                at = o + 16;
                o = next;
            }
        }
    }
    uint32_t cast(uint32_t i) const { return o_ + kCastTable + kCastSize * i; }
    uint32_t prop(uint32_t k) const { return o_ + kPropTable + kPropSize * k; }
    uint32_t light(uint32_t k) const { return o_ + kRenderTable + kRenderSize * k; }
    uint32_t effect(uint32_t j) const { return o_ + kEffectTable + kEffectSize * j; }
    // A present cast entry of character c (borrowing `borrowed`).
    void cast_entry(uint32_t i, uint32_t flags, uint32_t c, uint32_t borrowed = 0) {
        // Bit 1 of the flags marks the entry as present. The routine handles entries by that bit,
        // not by whether they hold a character.
        wr32(cast(i) + kCastFlags, flags);
        wr32(cast(i) + kCastId, 0x100 + i);
        wr32(cast(i) + kCastObject, c);
        wr32(cast(i) + kCastBorrowed, borrowed);
        // A marker in the word at +0x10, there to show whether the entry was cleared.
        wr32(cast(i) + 0x10, 0x0AB10C);
        // The count becomes i + 1, so entries have to be planted in rising order.
        wr32(o_ + kCastCount, i + 1);
    }
    void end() { GuestCall(0x000199C0).ecx(o_).pops(0).result(Result::None).run(); }

    std::unique_ptr<FakeFn> store_;
    std::vector<std::unique_ptr<FakeFn>> fakes_;
    FakeFn* find_ = nullptr;
    std::vector<std::string> log_;
    std::map<uint32_t, std::string> names_;
    std::map<uint32_t, uint32_t> nodes_;  // effect id -> node
    uint32_t db_ = 0, vt_ = 0, o_ = 0, self_unlinking_ = 0;
};

const std::string kPrint = "print 4 17048C";

// One scene end: the player's flags, a function that plants the rest, the calls expected after the
// opening print, and further checks. A case without checks of its own gets an empty function.
struct EndCase {
    const char* name;
    uint32_t flags;
    std::function<void()> plant;
    std::vector<std::string> calls;  // after the print
    std::function<void()> check = [] {};
};

TEST_F(CutsceneStop, Scenarios) {
    uint32_t c = 0, a = 0, x1 = 0, x3 = 0, p1 = 0, p2 = 0, pc = 0, cam = 0, s = 0, w1 = 0, w2 = 0, w3 = 0, w4 = 0;
    // Makes new objects for every case. The case functions capture these variables by reference,
    // so they see the addresses of the current round and not those from when the table was built.
    auto fresh = [&] {
        c = obj("C");
        a = obj("A");
        x1 = obj("X1");
        x3 = obj("X3");
        p1 = obj("P1");
        p2 = obj("P2");
        pc = obj("PC");
        cam = obj("CAM");
        s = obj("S");
        w1 = obj("W1");
        w2 = obj("W2");
        w3 = obj("W3");
        w4 = obj("W4");
    };
    auto none = [] {};
    // Replaces the loop's default asset, whose bytes +0x18 and +0x19 are both 0, with one that has
    // the given bytes.
    auto asset_with = [&](uint8_t drives, uint8_t casts) {
        const uint32_t as = asset(1, drives, casts, 0);
        wr32(o_ + kAsset, as);
    };
    const EndCase cases[] = {
        {"cast count 0: the later steps still run", 0x200, none, {"fixed step"},
         [&] { EXPECT_EQ(rd32(o_ + kFlags), 0u); }},
        {"an entry without the present bit is untouched", 0,
         [&] {
             // 0x2A has bit 1 clear, so the entry does not count as present even though it holds a
             // character and lies within the count.
             cast_entry(0, 0x2A, c);
             link_bucket(db_, 25, {c});
         },
         {},
         [&] {
             EXPECT_EQ(rd32(cast(0) + kCastFlags), 0x2Au);
             EXPECT_EQ(rd32(cast(0) + kCastObject), c);
             EXPECT_EQ(rd32(cast(0) + 0x10), 0x0AB10Cu);
             EXPECT_EQ(bucket(25), (std::vector<std::string>{"C"}));
         }},
        {"a borrowed actor with flag bit 2 gets input 17", 0,
         [&] {
             // 0x5 is the present bit plus bit 4. The input goes to the borrowed A, between the
             // two calls on C, and C is neither disposed of nor unlinked because it was borrowed.
             cast_entry(0, 0x5, c, a);
             link_bucket(db_, 25, {c});
         },
         {"cc C", "input17 A", "done C"},
         [&] { EXPECT_EQ(bucket(25), (std::vector<std::string>{"C"})); }},
        {"a borrowed actor without flag bit 2 is left alone", 0, [&] { cast_entry(0, 0x1, c, a); }, {"cc C", "done C"}},
        {"a created member is disposed of and leaves bucket 25", 0,
         [&] {
             // No borrowed object here, so the end calls slot 0x30 with 0 and unlinks C. It sits
             // between two others to show that the list is joined up again.
             cast_entry(0, 0x3, c);
             link_bucket(db_, 25, {w1, c, w2});
         },
         {"cc C", "30(0) C", "done C"},
         [&] { EXPECT_EQ(bucket(25), (std::vector<std::string>{"W1", "W2"})); }},
        {"the unlink starts at bucket 25", 0,
         [&] {
             cast_entry(0, 0x1, c);
             // The calls are the same as in the case before, but the unlink's search does not
             // reach bucket 24, so C stays linked.
             link_bucket(db_, 24, {c});
         },
         {"cc C", "30(0) C", "done C"},
         [&] { EXPECT_EQ(bucket(24), (std::vector<std::string>{"C"})); }},
        {"attached objects and effect slots", 0,
         [&] {
             cast_entry(0, 0x1, c, a);
             wr32(cast(0) + kCastAttached, x1);
             // Slots 0 and 2 are filled and 1 and 3 left empty, so the loop has to pass over a gap
             // and not stop at it.
             wr32(cast(0) + kCastAttached + 8, x3);
             link_bucket(db_, 22, {x1});
             // X3 gets the same calls as X1 yet stays in its list, since the search for attached
             // objects starts at bucket 22.
             link_bucket(db_, 21, {x3, w1});  // below the unlink's first bucket
             wr32(cast(0) + kCastEffects, 0x77);
             wr32(cast(0) + kCastEffects + 12, 0x78);
             const uint32_t node = heap(16);
             // The object at the node's +12 is detached from the character. Effect 78 has no node,
             // so it is stopped without a detach.
             wr32(node + 12, w2);
             nodes_[0x77] = node;
         },
         {"cc C", "b0(0) X1", "detach C X1", "30(0) X1", "b0(0) X3", "detach C X3", "30(0) X3", "find 77",
          "detach C W2", "stop 77 0", "find 78", "stop 78 0", "done C"},
         [&] {
             EXPECT_TRUE(bucket(22).empty());
             EXPECT_EQ(bucket(21), (std::vector<std::string>{"X3", "W1"}));
             // All four slots of both arrays end at 0, whether or not they were filled.
             for (uint32_t i = 0; i < 4; i++) {
                 EXPECT_EQ(rd32(cast(0) + kCastAttached + 4 * i), 0u);
                 EXPECT_EQ(rd32(cast(0) + kCastEffects + 4 * i), 0u);
             }
         }},
        {"the second entry of two is reached; the count is re-read", 0,
         [&] {
             // Both entries are borrowed, so two calls each are enough to show that the loop goes
             // on to the second.
             cast_entry(0, 0x1, c, a);
             cast_entry(1, 0x1, x1, a);
         },
         {"cc C", "done C", "cc X1", "done X1"},
         [&] { EXPECT_EQ(rd32(cast(1) + kCastFlags), 2u); }},
        {"a present entry without a character makes no call on it", 0,
         [&] {
             cast_entry(0, 0x1, 0);
             wr32(cast(0) + kCastAttached, x1);
             link_bucket(db_, 22, {x1});
             wr32(cast(0) + kCastEffects + 4, 0x77);
             const uint32_t node = heap(16);
             // The node does hold an object, but there is no character to detach it from, so the
             // log shows the find and the stop with nothing in between.
             wr32(node + 12, w2);
             nodes_[0x77] = node;
         },
         {"b0(0) X1", "30(0) X1", "find 77", "stop 77 0"},
         [&] {
             EXPECT_TRUE(bucket(22).empty());
             EXPECT_EQ(rd32(cast(0) + kCastFlags), 2u);
         }},
        {"flag 0x80: the player character is told when its byte is set", kFlagPlayerCast,
         [&] {
             wr32(0x0043B15C, pc);
             // The character is told through slot 0xCC only if this byte is set. The flag 0x080 is
             // cleared either way, as the next two cases show.
             wr8(pc + 0x464, 1);
         },
         {"cc PC"}, [&] { EXPECT_EQ(rd32(o_ + kFlags), 0u); }},
        {"flag 0x80 with the byte clear", kFlagPlayerCast, [&] { wr32(0x0043B15C, pc); }, {},
         [&] { EXPECT_EQ(rd32(o_ + kFlags), 0u); }},
        {"flag 0x80 with no player character", kFlagPlayerCast, [&] { wr32(0x0043B15C, 0); }, {},
         [&] { EXPECT_EQ(rd32(o_ + kFlags), 0u); }},
        {"effect entries: running ones stop gracefully", 0,
         [&] {
             wr32(effect(0) + kEffectId, 0x91);
             // Entry 1 stays 0 and gets no call. The second argument is 1 here, where the effects
             // held by a cast member are stopped with 0.
             wr32(effect(2) + kEffectId, 0x93);
             wr32(o_ + kEffectCount, 3);
         },
         {"stop 91 1", "stop 93 1"},
         [&] {
             EXPECT_EQ(rd32(effect(0) + kEffectId), 0u);
             EXPECT_EQ(rd32(effect(2) + kEffectId), 0u);
             EXPECT_EQ(rd32(o_ + kEffectCount), 0u);
         }},
        {"props with and without the keep flag", 0,
         [&] {
             wr32(prop(0), 5);
             wr32(prop(0) + kPropObject, p1);
             wr32(prop(1), 6);
             wr32(prop(1) + kPropObject, p2);
             // P2 is both the prop's object and its found object, so it was in the world already:
             // the entry is cleared, but P2 gets no call and stays in bucket 26.
             wr32(prop(1) + kPropFound, p2);
             wr32(prop(2), 7);
             wr32(prop(3), 8);
             wr32(prop(3) + kPropObject, w3);
             wr32(o_ + kPropCount, 4);
             link_bucket(db_, 26, {p2, p1});
             // For props the search starts at bucket 26, so W3 is disposed of but keeps its place
             // in bucket 25.
             link_bucket(db_, 25, {w3});  // below the unlink's first bucket
         },
         {"b0(0) P1", "30(0) P1", "b0(0) W3", "30(0) W3"},
         [&] {
             EXPECT_EQ(bucket(26), (std::vector<std::string>{"P2"}));
             EXPECT_EQ(bucket(25), (std::vector<std::string>{"W3"}));
             for (uint32_t k = 0; k < 4; k++)
                 for (uint32_t w : {0u, 4u, 8u}) EXPECT_EQ(rd32(prop(k) + w), 0u) << k << " " << w;
         }},
        {"lights: a render index of -1 releases nothing", 0,
         [&] {
             wr32(light(0), 0x11);
             wr32(light(0) + kRenderIndex, 5);
             wr32(light(1), 0x12);
             wr32(light(1) + kRenderIndex, 0xFFFFFFFF);
             wr32(light(2), 0x13);
             // 0 is a valid render index and must be released. The value for none is -1, which is
             // also what the end leaves in the entries.
             wr32(light(2) + kRenderIndex, 0);
             wr32(o_ + kRenderCount, 3);
         },
         {"light 5", "light 0"},
         [&] {
             // The entry that released nothing is reset like the others.
             for (uint32_t k = 0; k < 3; k++) {
                 EXPECT_EQ(rd32(light(k) + kRenderIndex), 0xFFFFFFFFu);
                 EXPECT_EQ(rd32(light(k)), 0u);
             }
         }},
        {"HUD and aim, render value, time scaling", 0x034, none,
         {"hud BF800000", "aim 1", "render 0", "frame step"},
         [&] { EXPECT_EQ(rd32(o_ + kFlags), 0x030u); }},
        {"fixed step while another player keeps both bits", 0x200,
         [&] { set_player(2, kPlaying, 0x204); }, {}, [&] { EXPECT_EQ(rd32(o_ + kFlags), 0u); }},
        {"fixed step when the other player is not playing", 0x200, [&] { set_player(2, kIdle, 0x204); },
         {"fixed step"}},
        {"fixed step when the other player lacks 0x004", 0x200, [&] { set_player(3, kPlaying, 0x200); },
         {"fixed step"}},
        {"flag 0x02: the camera gets (0, 0), the asset's bytes are not used", kFlagCameraVariant,
         [&] {
             // Both asset bytes are set and the subject has a value, yet flag 0x02 wins: the
             // camera gets zeros and the two globals keep their planted 7 and 9.
             asset_with(1, 1);
             wr32(o_ + kCamera, cam);
             wr32(o_ + kSubject, s);
             wr32(s + 0x190, 0x4321);
         },
         {"camera CAM 0 0", "message S"},
         [&] {
             EXPECT_EQ(rd8(0x0043B1C0), 7u);
             EXPECT_EQ(rdf(0x0043B194), 9.0f);
         }},
        {"asset byte +0x18 with a subject", 0,
         [&] {
             asset_with(1, 0);
             wr32(o_ + kCamera, cam);
             wr32(o_ + kSubject, s);
             // The end reads +0x190 and +0x198, each 4 bytes past the field that the start reads.
             // 40300000 in the log is the bits of 2.75f.
             wr32(s + 0x190, 0x4321);
             wrf(s + 0x198, 2.75f);
         },
         {"camera CAM 4321 40300000", "message S"},
         [&] {
             EXPECT_EQ(rd8(0x0043B1C0), 7u);
             EXPECT_EQ(rdf(0x0043B194), 9.0f);
         }},
        {"asset byte +0x18 without a subject", 0,
         [&] {
             asset_with(1, 0);
             // With no subject the camera is still given back, with zeros, and the message is left
             // out.
             wr32(o_ + kCamera, cam);
         },
         {"camera CAM 0 0"}},
        {"asset byte +0x19 resets the camera values", 0, [&] { asset_with(0, 1); }, {},
         [&] {
             // Byte +0x19 alone resets both globals and makes no camera call.
             EXPECT_EQ(rd8(0x0043B1C0), 0u);
             EXPECT_EQ(rdf(0x0043B194), 0.25f);
         }},
        {"flag 0x08 gives up the module flag", kFlagModuleOwner, none, {},
         [&] {
             EXPECT_EQ(rd8(kModuleFlag), 0u);
             EXPECT_EQ(rd32(o_ + kFlags), 0u);
         }},
        {"the first end walk resumes suspended objects and survives one leaving", 0,
         [&] {
             wr32(w1 + 0x49C, 0x4000);
             wr32(w2 + 0x49C, 0x4000);
             // 0x0400 is not the suspended bit 0x4000, so W3 is not resumed. W4's 0xC000 contains
             // it, and its bucket 23 shows how far the walk goes at least.
             wr32(w3 + 0x49C, 0x0400);
             wr32(w4 + 0x49C, 0xC000);
             link_bucket(db_, 1, {w1});
             link_bucket(db_, 2, {w2, w3});
             link_bucket(db_, 4, {x1});
             link_bucket(db_, 23, {w4});
             // X1 has the suspended bit too but sits in bucket 4, which the walk leaves out: there
             // is no 30(1) X1 in the log.
             wr32(x1 + 0x49C, 0x4000);
             self_unlinking_ = w2;
         },
         {"30(1) W1", "30(1) W2", "30(1) W4"},
         [&] { EXPECT_EQ(bucket(2), (std::vector<std::string>{"W3"})); }},
        {"flags 0x40 and 0x100: only the bucket-14 walk", kFlagLeaveWorld | kFlagBucket14Told,
         [&] {
             // W1 is marked as suspended, but flag 0x040 says this scene left the world alone, so
             // the resume walk does not run.
             wr32(w1 + 0x49C, 0x4000);
             link_bucket(db_, 1, {w1});
             link_bucket(db_, 14, {w2, w3});
             // The neighbouring bucket is filled to show that the notification stops at the end of
             // bucket 14.
             link_bucket(db_, 15, {w4});
         },
         {"3c(1) W2", "3c(1) W3"}},
        {"every step in order", kFlagPlayerCast | kFlagTakeOver | 0x010 | 0x020 | kFlagPaused | kFlagBucket14Told,
         [&] {
             // One item for each step, so the log gives the whole order: cast, player character,
             // effects, props, lights, HUD and aim, render value, time, camera, message, and the
             // two world walks last.
             cast_entry(0, 0x1, c, a);
             wr32(0x0043B15C, pc);
             wr8(pc + 0x464, 1);
             wr32(effect(0) + kEffectId, 0x91);
             wr32(o_ + kEffectCount, 1);
             wr32(prop(0) + kPropObject, p1);
             wr32(o_ + kPropCount, 1);
             wr32(light(0) + kRenderIndex, 3);
             wr32(o_ + kRenderCount, 1);
             asset_with(1, 0);
             wr32(o_ + kCamera, cam);
             wr32(o_ + kSubject, s);
             wr32(w1 + 0x49C, 0x4000);
             link_bucket(db_, 3, {w1});
             link_bucket(db_, 14, {w2});
         },
         {"cc C", "done C", "cc PC", "stop 91 1", "b0(0) P1", "30(0) P1", "light 3", "hud BF800000", "aim 1",
          "render 0", "frame step", "fixed step", "camera CAM 0 0", "message S", "30(1) W1", "3c(1) W2"}},
    };
    for (const EndCase& k : cases) {
        SCOPED_TRACE(k.name);
        vavodo_fill(o_, 0, 0x2C00);
        // 0x80 bytes are the 32 bucket heads, so objects linked by the case before drop out of
        // every list.
        vavodo_fill(db_, 0, 0x80);
        nodes_.clear();
        names_.clear();
        self_unlinking_ = 0;
        fresh();
        set_player(1, kPlaying, k.flags, asset(1, 0, 0, 0));  // a playing player has its asset
        set_player(2, 0);
        set_player(3, 0);
        // Leftover values in four fields, so the zeros and the -1 checked below must have been
        // written by the end.
        for (uint32_t off : {kBindings, kBindingCount, kCurrentEvent, kTargetWord}) wr32(o_ + off, 0x5A5A);
        wr8(0x006B2D40, 1);
        // These globals start at values that the end does not write, so a reset and an untouched
        // value can be told apart.
        wr8(kModuleFlag, 1);
        wr8(0x0043B1C0, 7);
        wrf(0x0043B194, 9.0f);
        wr32(0x0043B15C, 0);
        // Planting comes after all defaults, so a case can override the asset, the other players
        // or a global.
        k.plant();
        log_.clear();
        end();
        std::vector<std::string> expected{kPrint};
        expected.insert(expected.end(), k.calls.begin(), k.calls.end());
        EXPECT_EQ(log_, expected);
        // What every end leaves.
        EXPECT_EQ(rd32(o_ + kState), kIdle);
        for (uint32_t off : {kCastCount, kEffectCount, kPropCount, kRenderCount, kAsset, kBindings, kBindingCount,
                             kCurrentEvent, kSubject, kCamera})
            EXPECT_EQ(rd32(o_ + off), 0u) << std::hex << off;
        EXPECT_EQ(rd32(o_ + kTargetWord), 0xFFFFFFFFu);
        EXPECT_EQ(rd8(0x006B2D40), 0u);
        // 0x28C is 0x200 + 0x080 + 0x008 + 0x004. Flags 0x010 and 0x020 are outside the mask
        // because the end leaves them set, as the 0x034 case shows with its 0x030.
        EXPECT_EQ(rd32(o_ + kFlags) & 0x28Cu, 0u);
        k.check();
    }
}

// A present entry is cleared to flag value 2 and keeps no pointers, its
// flags' other bits kept.
TEST_F(CutsceneStop, PresentEntryIsCleared) {
    const uint32_t c = obj("C"), a = obj("A");
    // The low bits 111 become 010 while the upper 29 stay: 0xFFFFFF07 turns into 0xFFFFFF02. The
    // present bit has to go, or a later end would handle the entry again.
    cast_entry(0, 0xFFFFFF07, c, a);
    set_player(1, kPlaying, 0, asset(1, 0, 0, 0));
    end();
    EXPECT_EQ(rd32(cast(0) + kCastFlags), 0xFFFFFF02u);
    for (uint32_t off : {kCastId, kCastObject, kCastBorrowed, 0x10u}) EXPECT_EQ(rd32(cast(0) + off), 0u) << off;
}

}  // namespace
