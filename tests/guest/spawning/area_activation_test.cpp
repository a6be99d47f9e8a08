// Area activation and trigger volumes over a box [0, 2]^3 whose planes the
// real builder makes: which objects an area switches (class bit, the
// activatable answer, the pool bit, inside), which ones a trigger scan
// reports (the player's switch, the volume's kind mask, the flags, the
// cutscene gate), and the trigger switch's own active bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Runs the guest's area switch and trigger scans on one volume planted in guest memory, and judges
// them by the calls that reach fake functions. The shared fixture builds the box and a fake object
// walk, and object() adds candidates that the walk hands out in the order they were made. One
// derived fixture drives the area switch and reads its activate calls. The other drives the
// trigger scans and reads their posts. Positions, flags, role and class bits must be planted
// before the guest code runs, since it reads them from memory.
const uint32_t kDatabaseWord = 0x008D2484, kPlayerWord = 0x0043B15C, kSwitch = 0x0043B058;

struct P {
    float x, y, z;
};

// Common ground for both suites: the box volume, the database pointer, and fakes for the vector
// normaliser, the two walk steps and the two virtual slots.
class AreaVolume : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        // Odd plane threshold and lift.
        ImagePlanter().f32(0x0018AC58, -0.0625f).f32(0x0018AC50, 0.125f);
        // The player's switch starts on, so a test that needs it off has to clear it.
        wr8(kSwitch, 1);
        normalise_.emplace(0x000FF0C2, 8);
        normalise_->body([](const FakeCall& c) {
            // The source is read in full before anything is written, so the call may normalise a
            // vector in place.
            const double x = rdf(c.arg(1)), y = rdf(c.arg(1) + 4), z = rdf(c.arg(1) + 8);
            // A zero vector gives a factor of 0 and a zero result instead of a division by zero.
            const double l = std::sqrt(x * x + y * y + z * z), k = l > 0 ? 1 / l : 0;
            wrf(c.arg(0), static_cast<float>(x * k));
            wrf(c.arg(0) + 4, static_cast<float>(y * k));
            wrf(c.arg(0) + 8, static_cast<float>(z * k));
        });
        database_ = heap(0x2100);
        wr32(kDatabaseWord, database_);
        // The walk's steps answer the planted objects in order.
        first_.emplace(0x00019970, 4);
        // With no planted objects the walk ends at once with 0.
        first_->body([this](const FakeCall&) { g_eax = objects_.empty() ? 0 : objects_[0]; });
        next_.emplace(0x000196D0, 12);
        next_->body([this](const FakeCall& c) {
            // Zero is the answer for the last object and for an address that was not planted,
            // which ends the walk.
            g_eax = 0;
            for (size_t i = 0; i < objects_.size(); i++)
                if (objects_[i] == c.arg(0) && i + 1 < objects_.size()) g_eax = objects_[i + 1];
        });
        vt_ = heap(0x100);
        activatable_.emplace(0x00160000, 0);
        // Objects answer 1 unless answers_ holds a raw eax for their address. Testing count()
        // first keeps the lookup from adding an entry of 0.
        activatable_->body([this](const FakeCall& c) { g_eax = answers_.count(c.ecx) ? answers_[c.ecx] : 1; });
        activate_.emplace(0x00160010, 4);
        FakeVtable(vt_).slot(0xA0, *activatable_).slot(0x30, *activate_);
        volume_ = heap(0x340);
        // The corners go round the y = 0 face and then round y = 2 in the same order, so corner i
        // + 4 lies straight above corner i. The planes come from these corners, so their order
        // matters.
        const P box[8] = {{0, 0, 0}, {2, 0, 0}, {2, 0, 2}, {0, 0, 2}, {0, 2, 0}, {2, 2, 0}, {2, 2, 2}, {0, 2, 2}};
        for (uint32_t i = 0; i < 8; i++) {
            // Twelve bytes a corner: corner 7 starts at 0x2C0 + 84 = 0x314 and ends at 0x320, just
            // where the kind word begins.
            wrf(volume_ + 0x2C0 + 12 * i, box[i].x);
            wrf(volume_ + 0x2C4 + 12 * i, box[i].y);
            wrf(volume_ + 0x2C8 + 12 * i, box[i].z);
        }
        // Kind 1 is the box. The OnlyABox tests show that other values make the volume do nothing.
        wr32(volume_ + 0x320, 1);
    }
    // Plants a candidate with the shared vtable and appends it to the walk. The order of calls to
    // object() is therefore the order in which results are expected.
    uint32_t object(P at, uint32_t role, uint32_t flags, uint32_t class_flags) {
        const uint32_t o = heap(0x340);
        wr32(o, vt_);
        wrf(o + 0xF0, at.x);
        wrf(o + 0xF4, at.y);
        wrf(o + 0xF8, at.z);
        wrf(o + 0xFC, 1.0f);
        wr32(o + 0x110, flags);
        wr32(o + 0x114, role);
        wr32(o + 0x124, class_flags);
        objects_.push_back(o);
        return o;
    }
    // Optional so that each fake is made inside SetUp, after the base fixture has done its own
    // setup.
    std::optional<FakeFn> normalise_, first_, next_, activatable_, activate_;
    std::vector<uint32_t> objects_;
    std::map<uint32_t, uint32_t> answers_;
    uint32_t database_ = 0, vt_ = 0, volume_ = 0;
};

class AreaActivation : public AreaVolume {
protected:
    // The volume goes in ecx and the switch value on the stack, which the callee pops.
    void run(uint32_t on) { GuestCall(0x00097260).ecx(volume_).args({on}).pops(4).result(Result::None).run(); }
};

TEST_F(AreaActivation, SwitchesTheEligibleObjectsInside) {
    const uint32_t in = object({1, 1, 1}, 2, 0, 0x200);
    // x = 3 lies beyond the box's far side at 2; otherwise this object equals the first.
    const uint32_t out = object({3, 1, 1}, 2, 0, 0x200);
    // 0x1FF has the nine bits below 0x200 but not 0x200 itself, so it fails the class test.
    const uint32_t plain = object({1, 1, 1}, 3, 0, 0x1FF);
    const uint32_t refuses = object({1, 1, 1}, 3, 0, 0x200);
    // The whole register is non-zero but its low byte is 0, so a test of all of eax would wrongly
    // accept this object.
    answers_[refuses] = 0xFFFFFF00;  // al 0
    // Flag 0x200000 is what rules this one out; the next object has the same role and the exact
    // complement of that flag, and passes.
    const uint32_t pooled = object({1, 1, 1}, 23, 0x200000, 0x200);
    const uint32_t busy = object({1, 1, 1}, 23, 0xFFDFFFFF, 0xFFFFFFFF);  // every other flag
    // The head of bucket 2, the word at 4 * 2 = 8, is planted by hand. The objects after it come
    // from the next_ fake.
    wr32(database_ + 8, in);
    // Only the low byte is handed on: 0x1FF arrives as 0xFF, 0x100 as 0 and 1 as 1. Objects are
    // called in all three rounds, so switching off takes the same path.
    for (uint32_t on : {0x1FFu, 0x100u, 1u}) {
        activate_->calls.clear();
        run(on);
        std::vector<std::pair<uint32_t, uint32_t>> got;
        for (const FakeCall& c : activate_->calls) got.push_back({c.ecx, c.arg(0)});
        EXPECT_EQ(got, (std::vector<std::pair<uint32_t, uint32_t>>{{in, on & 0xFF}, {busy, on & 0xFF}})) << on;
    }
    (void)out, (void)plain, (void)pooled;
    // The class bit is tested before the activatable slot is asked.
    for (const FakeCall& c : activatable_->calls) EXPECT_NE(c.ecx, plain);
    // Stops the test here if the walk made no step, since calls[0] would not exist.
    ASSERT_GE(next_->calls.size(), 1u);
    EXPECT_EQ(next_->calls[0].ecx, database_);
    // The role mask has bits 2, 3 and 23, the roles used by the objects above.
    EXPECT_EQ(next_->calls[0].arg(1), 0x0080000Cu);
    EXPECT_EQ(rd32(next_->calls[0].arg(2)), 2u);  // from bucket 2
}

TEST_F(AreaActivation, ClassBitsAloneAndIgnoredState) {
    // Object n carries class bit n alone, so the index of the one switched names the bit: 1 << 9
    // is 0x200.
    for (uint32_t bit = 0; bit < 32; bit++) object({1, 1, 1}, 2, 0, 1u << bit);
    wr32(database_ + 8, objects_[0]);
    // The trigger mask, a blocking cutscene and the trigger switch do not matter.
    wr32(volume_ + 0x324, 0);
    wr8(kSwitch, 0);
    FakeFn cutscene(0x000175F0, 0);
    // An answer of 0 would stop a trigger scan. The count of 0 calls below shows that the area
    // switch does not even ask.
    cutscene.returns_eax(0);
    run(1);
    ASSERT_EQ(activate_->calls.size(), 1u);
    EXPECT_EQ(activate_->calls[0].ecx, objects_[9]);
    EXPECT_EQ(cutscene.calls.size(), 0u);
}

TEST_F(AreaActivation, OnlyABoxActivates) {
    // The object would be switched by a box, so the kind alone explains the missing calls.
    object({1, 1, 1}, 2, 0, 0x200);
    wr32(database_ + 8, objects_[0]);
    for (uint32_t kind : {0u, 2u, 3u}) {
        wr32(volume_ + 0x320, kind);
        run(1);
    }
    EXPECT_EQ(activate_->calls.size(), 0u);
    // The walk is not stepped either, so the kind is tested before it.
    EXPECT_EQ(next_->calls.size(), 0u);
}

// Adds the cutscene gate, open by default, and a fake for the post through which the scans report
// objects.
class TriggerVolume : public AreaVolume {
protected:
    void SetUp() override {
        AreaVolume::SetUp();
        cutscene_.emplace(0x000175F0, 0);
        // Only the low byte counts: 01 here lets the scan go on, while the 0x001DCA00 used later
        // ends in 00 and blocks it.
        cutscene_->returns_eax(0x001E5D01);
        post_.emplace(0x000C7030, 16);
        // Keeps the volume's flags as they stand during each post, which lets a test prove that
        // they were written before the scan.
        post_->body([this](const FakeCall&) { flags_at_post_.push_back(rd32(volume_ + 0x110)); });
    }
    // Returns the reported objects in order, and checks on the way that each post went to the same
    // receiver with the expected type, this volume and a last argument of 0.
    std::vector<uint32_t> reported(uint32_t type) const {
        std::vector<uint32_t> r;
        for (const FakeCall& c : post_->calls) {
            EXPECT_EQ(c.ecx, 0x0043C628u);
            EXPECT_EQ(c.arg(0), type);
            EXPECT_EQ(c.arg(1), volume_);
            EXPECT_EQ(c.arg(3), 0u);
            r.push_back(c.arg(2));
        }
        return r;
    }
    void scan(uint32_t address) { GuestCall(address).ecx(volume_).pops(0).result(Result::None).run(); }
    std::optional<FakeFn> cutscene_, post_;
    std::vector<uint32_t> flags_at_post_;
};

TEST_F(TriggerVolume, ReportsTheListenedKindsInside) {
    wr32(volume_ + 0x324, (1u << 3) | (1u << 23));
    // 0x5000 is 0x4000 plus 0x1000, and an object needs both to be reported.
    const uint32_t a = object({1, 1, 1}, 3, 0x5000, 0);
    object({1, 1, 1}, 4, 0x5000, 0);                    // kind not listened to
    const uint32_t wrapped = object({1, 1, 1}, 35, 0x5000, 0);  // 35 & 31 = 3
    object({5, 1, 1}, 3, 0x5000, 0);                    // outside
    // This one lacks 0x1000 and the next lacks 0x4000, so neither is reported.
    object({1, 1, 1}, 3, 0x4000, 0);
    object({1, 1, 1}, 3, 0x1000, 0);
    // All flags are set, including the 0x200000 that kept an object out of the area switch. The
    // scan reports it all the same.
    const uint32_t all = object({1, 1, 1}, 23, 0xFFFFFFFF, 0x200);
    // The two entries apply the same filters and differ in the posted type, 13 for the first and
    // 14 for the second.
    for (uint32_t address : {0x00097380u, 0x000974B0u}) {
        post_->calls.clear();
        scan(address);
        EXPECT_EQ(reported(address == 0x00097380 ? 13 : 14), (std::vector<uint32_t>{a, wrapped, all}));
    }
    // The walk is asked for roles 0 to 4 and 23. The fake ignores this mask, which is how role 35
    // reaches the volume's own test.
    EXPECT_EQ(first_->calls[0].arg(0), 0x0080001Fu);
    EXPECT_EQ(rd32(first_->calls[0].ecx), database_);
    EXPECT_EQ(next_->calls[0].ecx, database_);
    EXPECT_EQ(next_->calls[0].arg(1), 0x0080001Fu);
    // The walk state begins with the database pointer, and its word at +8 is what the next step
    // receives.
    EXPECT_EQ(next_->calls[0].arg(2), first_->calls[0].ecx + 8);
}

TEST_F(TriggerVolume, EachKindBitAlone) {
    for (uint32_t k = 0; k < 32; k++) object({1, 1, 1}, k, 0x5000, 0);
    for (uint32_t bit : {0u, 1u, 4u, 23u, 31u}) {
        wr32(volume_ + 0x324, 1u << bit);
        post_->calls.clear();
        scan(0x00097380);
        // Kind k is object k, so exactly one object must answer each mask bit, bit 31 included.
        EXPECT_EQ(reported(13), (std::vector<uint32_t>{objects_[bit]})) << bit;
    }
}

TEST_F(TriggerVolume, ThePlayersSwitchAndTheCutscene) {
    wr32(volume_ + 0x324, 0xFFFFFFFF);
    const uint32_t player = object({1, 1, 1}, 0, 0x5000, 0x200), other = object({1, 1, 1}, 1, 0x5000, 0);
    wr32(kPlayerWord, player);
    wr8(kSwitch, 0);
    scan(0x00097380);
    // With the switch off the player is skipped, but the scan goes on to the other object.
    EXPECT_EQ(reported(13), (std::vector<uint32_t>{other}));
    wr8(kSwitch, 1);
    post_->calls.clear();
    scan(0x00097380);
    EXPECT_EQ(reported(13), (std::vector<uint32_t>{player, other}));
    cutscene_->returns_eax(0x001DCA00);
    post_->calls.clear();
    scan(0x00097380);
    scan(0x000974B0);
    EXPECT_EQ(post_->calls.size(), 0u);
    // The two open scans started a walk and the two blocked ones did not, so the gate comes before
    // the walk.
    EXPECT_EQ(first_->calls.size(), 2u);
}

TEST_F(TriggerVolume, OnlyABoxScans) {
    wr32(volume_ + 0x324, 0xFFFFFFFF);
    object({1, 1, 1}, 0, 0x5000, 0);
    // 0x101 has a low byte of 1 and is still refused, so the whole word is compared.
    for (uint32_t kind : {0u, 2u, 0x101u}) {
        wr32(volume_ + 0x320, kind);
        scan(0x00097380);
        scan(0x000974B0);
    }
    // The sum is 0 only if no post, gate query or walk happened, which puts the kind test first.
    EXPECT_EQ(post_->calls.size() + cutscene_->calls.size() + first_->calls.size(), 0u);
}

TEST_F(TriggerVolume, TheSwitchSetsItsActiveBitBeforeTheScan) {
    wr32(volume_ + 0x324, 0x1);
    const uint32_t o = object({1, 1, 1}, 0, 0x5000, 0);
    const struct {
        // A non-zero argument sets 0x1000 and posts 13; zero clears it and posts 14. Unlike the
        // area switch the whole word counts, so 0x100 and 0x80000000 both mean on. The other bits
        // stay, as 0x2000 becoming 0x3000 shows.
        uint32_t before, on, after, type;
    } cases[] = {{0x0, 1, 0x1000, 13}, {0xFFFFFFFF, 0, 0xFFFFEFFF, 14}, {0x2000, 0x100, 0x3000, 13},
                 {0x1000, 0, 0, 14},   {0x5000, 0x80000000, 0x5000, 13}};
    for (auto c : cases) {
        wr32(volume_ + 0x110, c.before);
        post_->calls.clear();
        flags_at_post_.clear();
        GuestCall(0x000975E0).ecx(volume_).args({c.on}).pops(4).result(Result::None).run();
        EXPECT_EQ(rd32(volume_ + 0x110), c.after);
        EXPECT_EQ(reported(c.type), (std::vector<uint32_t>{o}));
        // One entry holding the final flags proves that the bit was written before the single
        // post.
        EXPECT_EQ(flags_at_post_, (std::vector<uint32_t>{c.after}));
    }
}

// Needs no volume, so it stands on the plain guest fixture. GoogleTest runs suites whose names end
// in DeathTest ahead of the others.
class TriggerVolumeDeathTest : public GuestCodeTest {};

// The scan's per-object steps, reached only from an entry without a row.
TEST_F(TriggerVolumeDeathTest, TheScanEntryIsUnreached) { expect_unreached({0x00097412}); }

}  // namespace
