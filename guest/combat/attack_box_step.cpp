// The attack box's step. For a player-controlled attacker: the blade (or a
// sphere at the pose object's origin) swept from its earlier to its current
// pose through the world's object query, the script's test objects added,
// and each object touched for the first time contacted and hit, with the
// hit reactions of characters. For any other attacker: one roll against
// its current target, then the box ends.
#include "guest/combat/combat_message.h"

using namespace combat;

namespace {

// A bit mask for the word at +0x49C, not an offset. The routine at the end tests it on the
// attacker to choose between roll and sweep_step, and roll tests it on the target.
constexpr uint32_t kPlayerControlled = 0x100;         // +0x49C
constexpr uint32_t kControl = 0x49C, kBrain = 0x494, kBrainTarget = 0x98;
constexpr uint32_t kHasPose = 0x466;                  // u8
// Two 64-byte matrices back to back: 0x60 + 64 = 0xA0.
constexpr uint32_t kPoseNow = 0x60, kPoseBefore = 0xA0;
constexpr uint32_t kWaterHeight = 0x530, kKindWord = 0x2F0, kProxy = 0x3BC, kInput = 0x3D8;
constexpr uint32_t kWeaponId = 0x2F4, kBladeStart = 0x44, kBladeEnd = 0x48;
constexpr uint32_t kWeaponObjectCode = 22;
constexpr uint32_t kRegisterDebug = 0x001B12D4, kDrawSweeps = 0x0043BABC, kDrawContacts = 0x0043BABD;
constexpr uint32_t kSweepsName = 0x0017B014, kContactsName = 0x0017AFF8;
constexpr uint32_t kObjectDatabase = 0x008D2484, kDebugLineMember = 0x2090;
constexpr uint32_t kObbSlots = 0x0043B0E8, kObbSlotCount = 5;
constexpr uint32_t kBladeFraction = 0x0018AC34, kOne = 0x0018AC38, kLift = 0x0018AC50, kDrawnLength = 0x001705A4,
                   kBlockFactor = 0x0017AFC0, kRollBound = 0x001706C4;  // f32
// Floats held as raw bits, to be passed as words or stored with wr32; the f32 constants above them
// are addresses and have to be read with rdf.
constexpr uint32_t kOneBits = 0x3F800000, kMinusOneBits = 0xBF800000, kWaterC = 0x3F19999A;  // 1.0, -1.0, 0.6
constexpr uint32_t kWaterEffect = 200, kHitEffect = 90, kHitSounds[3] = {171, 172, 173};
constexpr uint32_t kLiftedKind = 97, kEffectKind = 38, kHitInput = 10;
// Eight result words from 0x74 end at 0x94, inside the 0xA0 bytes of the query, so a larger limit
// needs a larger record.
constexpr uint32_t kMaxResults = 8;

namespace query {
constexpr uint32_t kStart = 0x00, kEnd = 0x10, kDelta = 0x20, kRadius = 0x30, kRadiusSquared = 0x34;
constexpr uint32_t kExcluded = 0x38, kExcluded2 = 0x3C, kKindMask = 0x40, kParameter = 0x44, kGroupMask = 0x48;
constexpr uint32_t kFlags = 0x6C, kCount = 0x70, kResults = 0x74;
constexpr uint32_t kBytes = 0xA0;
}  // namespace query

// Frame locals (callees receive their addresses).
constexpr uint32_t kNow = 0x000, kBefore = 0x040, kQuery = 0x080, kSample = 0x120, kP1 = 0x130, kP2 = 0x140,
                   kPoint = 0x150, kDirection = 0x160, kAttackerDirection = 0x170, kColour = 0x180, kAngles = 0x190,
                   kDrawn = 0x1A0, kFraction = 0x1B0, kLocals = 0x1C0;

// The four arguments are raw words, so a float has to come in as bits, through vavodo_bits or one
// of the bit constants.
void put4(uint32_t at, uint32_t x, uint32_t y, uint32_t z, uint32_t w) {
    wr32(at, x);
    wr32(at + 4, y);
    wr32(at + 8, z);
    wr32(at + 12, w);
}
void copy4(uint32_t to, uint32_t from) {
    for (uint32_t c = 0; c < 16; c += 4) wr32(to + c, rd32(from + c));
}

// The two calls at the return sites the modifications know, defined after
// the step's routine.
void listed_sweep_test(uint32_t box, uint32_t v, uint32_t point, uint32_t direction, uint32_t fraction);
void listed_hit(uint32_t v, uint32_t weapon, uint32_t attacker, uint32_t point, uint32_t direction, uint32_t box,
                uint32_t part, uint32_t blade);

// One frame of one attack box. The caller runs either roll or sweep_step. The helpers pass vectors
// to each other through fixed places in the guest frame rather than as arguments: run_query reads
// kSample, hit_message reads kPoint and kDirection, and draw reads kColour, so each must be filled
// before the call.
class BoxStep {
public:
    BoxStep(uint32_t box, uint32_t f)
        : b_(box), f_(f), q_(f + kQuery), attacker_(rd32(box + attack_box::kAttacker)),
          weapon_(rd32(box + attack_box::kWeapon)), type_(static_cast<int32_t>(rd32(box + attack_box::kBoxType))) {}

    // Follows the attacker's brain to its target and makes one attempt. Each path ends in cancel,
    // with no target, a failed roll or a hit alike, so a box gets a single roll.
    void roll() {
        uint32_t t = rd32(rd32(attacker_ + kBrain) + kBrainTarget);
        if (t == 0) return cancel();
        // A target with class bit 0x10 is replaced by its proxy when it has one; the class tests
        // below then look at the proxy.
        if ((rd32(t + game_object::kClassFlags) & 0x10) != 0 && rd32(t + kProxy) != 0) t = rd32(t + kProxy);
        bool rolls;
        // A target with class bit 0x200 is rolled against only when it is not player controlled.
        // Any other needs bit 0x20 or bit 0x20000; one of the two is enough.
        if ((rd32(t + game_object::kClassFlags) & 0x200) != 0)
            rolls = (rd32(t + kControl) & kPlayerControlled) == 0;
        else
            rolls = (rd32(t + game_object::kClassFlags) & 0x20020) != 0;
        if (rolls) {
            vavodo_call(sub_000F8980, 0x000BE0D4);
            // Only a comparison result of -1 lands; an equal value (0) does not. The pop also
            // takes the roll off the x87 stack, so it has to happen whatever the outcome.
            bool lands = vavodo_fcom(vavodo_fpop(), rdf(kRollBound)) == -1;
            if (lands) {
                // The target is asked only once the roll has landed, and just the low byte of its
                // answer counts.
                g_ecx = t;
                vavodo_call(sub_00045B20, 0x000BE0D5);
                lands = (g_eax & 0xFF) != 0;
            }
            if (lands) {
                // hit_message copies the point and direction by value, so both must be in the
                // frame before it is called. There is no sweep here, hence the direction (0, 0, 0,
                // 1).
                g_ecx = f_ + kPoint;
                vavodo_call_args(sub_00018160, 0x000BE0D6, {t + game_object::kPosition});
                put4(f_ + kDirection, 0, 0, 0, kOneBits);
                hit_message(t, 0, 0, 0x000BE0D7);
                g_ecx = kMessageQueue;
                vavodo_call_args(sub_000C7130, 0x000BE0D8, {attacker_, t});
            }
        }
        cancel();
    }

    // Copies the poses, builds and runs the query for the box type, adds the listed objects, then
    // hands the results to candidates. A box without a pose, or of a type other than 2, 3 or 4,
    // runs no query.
    void sweep_step() {
        // The byte is cleared after the two registrations, so they run once and not on each step.
        if (rd8(kRegisterDebug) != 0) {
            vavodo_call_cdecl(sub_000E4E00, 0x000BE0D9, {kSweepsName, kDrawSweeps});
            vavodo_call_cdecl(sub_000E4E00, 0x000BE0DA, {kContactsName, kDrawContacts});
            wr8(kRegisterDebug, 0);
        }
        g_ecx = rd32(b_ + attack_box::kModel);
        vavodo_call_cdecl(sub_00024500, 0x000BE0DB,
                          {weapon_, rd32(b_ + attack_box::kModel), rd32(b_ + attack_box::kBone), kMinusOneBits});
        // The matrices come from the weapon when there is one and from the attacker otherwise, but
        // the byte that says a pose exists is read from the attacker in both cases.
        const uint32_t pose = weapon_ != 0 ? weapon_ : attacker_;
        const bool posed = rd8(attacker_ + kHasPose) != 0;
        if (posed) {
            for (uint32_t k = 0; k < 64; k += 4) {
                wr32(f_ + kNow + k, rd32(pose + kPoseNow + k));
                wr32(f_ + kBefore + k, rd32(pose + kPoseBefore + k));
            }
            if (weapon_ != 0 && rd32(weapon_ + game_object::kKindCode) == kWeaponObjectCode) water_check();
        }
        // Must come before any query is set up. The test of flag bit 0 at the end also runs when
        // no query was made, and it relies on this clearing to find the bit 0.
        for (uint32_t k = 0; k < query::kBytes; k += 4) wr32(q_ + k, 0);
        bool swept = false;
        if (!posed) {
            // Nothing wrote the pose words the samples would be placed with.
            VAVODO_LOG_ONCE("[COMBAT] attack box %08X: no pose\n", b_);
        } else if (type_ == 2 || type_ == 4) {
            swept = blade_query();
        } else if (type_ == 3) {
            // Type 3 sweeps the pose's own origin: the sample is (0, 0, 0, 1), the radius comes
            // from the box and no object is excluded.
            put4(f_ + kSample, 0, 0, 0, kOneBits);
            const float r = rdf(b_ + attack_box::kRadius);
            run_query(r, 0);
            swept = true;
        } else {
            VAVODO_LOG_ONCE("[COMBAT] attack box %08X: type %d has no query\n", b_, type_);
        }
        // Being the player object is a narrower test than the control bit that led here; other
        // player-controlled attackers get no listed objects.
        if (swept && attacker_ == rd32(kPlayerObject) && type_ == 2) add_obb_objects();
        // Bit 0 means that the result list holds something, whether it was set by the query or by
        // add_obb_objects.
        if ((rd8(q_ + query::kFlags) & 1) != 0) candidates();
    }

private:
    // Only marks the message, keeping its other flag bits; nothing is released here.
    void cancel() { wr32(b_ + message::kFlags, rd32(b_ + message::kFlags) | message::kCancelled); }

    void place(uint32_t matrix, uint32_t out, uint32_t in, uint32_t ra) {
        g_ecx = matrix;
        vavodo_call_args(sub_000257B0, ra, {out, in});
    }
    void draw(uint32_t a, uint32_t b, uint32_t ra) {
        g_ecx = rd32(kObjectDatabase) + kDebugLineMember;
        vavodo_call_args(sub_0004EC10, ra, {a, b, f_ + kColour});
    }
    // The weapon record, or 0 (game data naming none: logged).
    uint32_t weapon_record(uint32_t ra) {
        // Reads through weapon_, so callers must have ruled out 0: sweep_step does so before
        // water_check, and blade_query does so itself.
        const uint32_t id = rd32(weapon_ + kWeaponId);
        vavodo_call_cdecl(sub_0006DD70, ra, {id});
        if (g_eax == 0)
            VAVODO_LOG_ONCE("[COMBAT] attack box %08X: weapon id %d has no record\n", b_, static_cast<int32_t>(id));
        return g_eax;
    }

    void water_check() {
        const uint32_t w = weapon_record(0x000BE0DC);
        if (w == 0) return;
        const float lo = rdf(w + kBladeStart), hi = rdf(w + kBladeEnd);
        // A point on the blade along local Y. For a blade from 10 to 30 and a fraction F it is 10
        // + 20F. The sum is made in double and rounded to float once.
        const float mid = vavodo_f32(lo + static_cast<double>(rdf(kBladeFraction)) * (static_cast<double>(hi) - lo));
        put4(f_ + kSample, 0, vavodo_bits(mid), 0, kOneBits);
        place(f_ + kNow, f_ + kP1, f_ + kSample, 0x000BE0DD);
        place(f_ + kBefore, f_ + kP2, f_ + kSample, 0x000BE0DE);
        const float z1 = rdf(f_ + kP1 + 8), z2 = rdf(f_ + kP2 + 8), height = rdf(attacker_ + kWaterHeight);
        // The bounds are uneven on purpose of counting a rise once: with height 5, going from 4 to
        // 5 counts, and going on from 5 to 6 in the next frame does not, because the earlier z
        // must be strictly below.
        const bool crossed = (z1 < height && height < z2) || (z2 < height && height <= z1);
        if (!crossed) return;
        const uint32_t x = rd32(f_ + kP1), y = rd32(f_ + kP1 + 4);
        vavodo_call_cdecl(sub_0004A470, 0x000BE0DF, {x, y, kWaterC});
        // Takes x and y from the current pose but z from the water height, which puts the effect
        // on the surface and not at the blade.
        put4(f_ + kDrawn, x, y, vavodo_bits(height), kOneBits);
        put4(f_ + kAngles, 0, 0, 0, kOneBits);
        vavodo_call_cdecl(sub_0008E470, 0x000BE0E0, {kWaterEffect, f_ + kDrawn, f_ + kAngles, kMinusOneBits});
    }

    // The sample point under both poses, swept with radius r.
    void run_query(float r, uint32_t excluded) {
        // The start is the sample under the earlier pose and the end the sample under the current
        // one, so the delta points the way the blade moved. Swapping them would reverse the hit
        // direction that candidates takes from it.
        place(f_ + kBefore, q_ + query::kStart, f_ + kSample, 0x000BE0E1);
        place(f_ + kNow, q_ + query::kEnd, f_ + kSample, 0x000BE0E2);
        for (uint32_t c = 0; c < 16; c += 4)
            wrf(q_ + query::kDelta + c,
                vavodo_f32(static_cast<double>(rdf(q_ + query::kEnd + c)) - rdf(q_ + query::kStart + c)));
        wrf(q_ + query::kRadius, r);
        wrf(q_ + query::kRadiusSquared, vavodo_f32(static_cast<double>(r) * r));
        wr32(q_ + query::kExcluded, excluded);
        wr32(q_ + query::kExcluded2, 0);
        wr32(q_ + query::kKindMask, rd32(b_ + attack_box::kTargetMask));
        wr32(q_ + query::kParameter, 0);
        wr32(q_ + query::kGroupMask, 1);
        vavodo_call_cdecl(sub_0006A160, 0x000BE0E3, {q_});
    }

    // Returns false when there is no weapon or no record. The query then stays cleared, so no
    // object is added and no candidate is looked at.
    bool blade_query() {
        if (weapon_ == 0) {
            // No weapon record to take the blade from: no blade this frame.
            VAVODO_LOG_ONCE("[COMBAT] attack box %08X: no weapon\n", b_);
            return false;
        }
        const uint32_t w = weapon_record(0x000BE0E4);
        if (w == 0) return false;
        const float lo = rdf(w + kBladeStart), hi = rdf(w + kBladeEnd);
        // The same product serves as radius and as distance from the blade's start. For a blade
        // from 10 to 30 and a fraction F, the radius is 20F and the centre 10 + 20F, so the
        // sphere's near side lies at 10 whatever F is.
        const float r = vavodo_f32(static_cast<double>(rdf(kBladeFraction)) * (static_cast<double>(hi) - lo));
        put4(f_ + kSample, 0, vavodo_bits(vavodo_f32(static_cast<double>(lo) + r)), 0, kOneBits);
        // Type 2 keeps the weapon out of its own results; type 4 excludes nothing.
        run_query(r, type_ == 2 ? weapon_ : 0);
        if (rd8(kDrawSweeps) != 0) {
            put4(f_ + kColour, kOneBits, kOneBits, kOneBits, kOneBits);
            // Each matrix uses three return numbers, so the two passes take 0x000BE0E5 to
            // 0x000BE0EA, and candidates carries on at 0x000BE0EB.
            uint32_t ra = 0x000BE0E5;
            for (const uint32_t matrix : {f_ + kNow, f_ + kBefore}) {
                put4(f_ + kSample, 0, vavodo_bits(lo), 0, kOneBits);
                place(matrix, f_ + kP1, f_ + kSample, ra++);
                put4(f_ + kSample, 0, vavodo_bits(hi), 0, kOneBits);
                place(matrix, f_ + kP2, f_ + kSample, ra++);
                draw(f_ + kP1, f_ + kP2, ra++);
            }
        }
        return true;
    }

    void add_obb_objects() {
        for (uint32_t k = 0; k < kObbSlotCount; k++) {
            const uint32_t o = rd32(kObbSlots + 4 * k);
            if (o == 0) continue;
            // With bit 0 clear the list counts as empty: the first object starts it, setting bit,
            // count and first entry together. Later slots then take the append path below.
            if ((rd8(q_ + query::kFlags) & 1) == 0) {
                wr8(q_ + query::kFlags, rd8(q_ + query::kFlags) | 1);
                wr32(q_ + query::kCount, 1);
                wr32(q_ + query::kResults, o);
                continue;
            }
            const uint32_t n = rd32(q_ + query::kCount);
            bool listed = false;
            for (uint32_t i = 0; i < n; i++) listed = listed || rd32(q_ + query::kResults + 4 * i) == o;
            // An object already listed is not added again, and one that finds eight entries is
            // dropped, which keeps the store inside the query.
            if (!listed && n < kMaxResults) {
                wr32(q_ + query::kResults + 4 * n, o);
                wr32(q_ + query::kCount, n + 1);
            }
        }
    }

    // Message 3 to V from the weapon with the contact point and direction.
    void hit_message(uint32_t v, uint32_t part, uint32_t blade, uint32_t ra) {
        // Sends fifteen words, with point and direction copied by value. listed_hit sends the same
        // list in the same order, so a change to one belongs in the other.
        const uint32_t p = f_ + kPoint, d = f_ + kDirection;
        g_ecx = kMessageQueue;
        vavodo_call_args(sub_000C7610, ra,
                         {v, weapon_, attacker_, rd32(p), rd32(p + 4), rd32(p + 8), rd32(p + 12), rd32(d), rd32(d + 4),
                          rd32(d + 8), rd32(d + 12), rd32(b_ + attack_box::kHitA), rd32(b_ + attack_box::kHitB), part,
                          blade});
    }

    // Goes through the results and hits those not yet among the box's victims. The victim count is
    // taken once, before the loop, so the search covers victims recorded before this pass.
    void candidates() {
        const uint32_t n = rd32(b_ + attack_box::kVictimCount), count = rd32(q_ + query::kCount);
        for (uint32_t i = 0; i < count; i++) {
            const uint32_t v = rd32(q_ + query::kResults + 4 * i);
            int32_t found = -1;
            for (uint32_t k = 0; k < n && found < 0; k++)
                if (rd32(b_ + attack_box::kVictims + 4 * k) == v) found = static_cast<int32_t>(k);
            // These values stand for an object that skips the detailed test: no part, and not
            // touched by the blade.
            uint32_t part = 0xFFFFFFFFu, blade = 0;
            if ((rd32(v + game_object::kClassFlags) & 0x100) != 0 && type_ == 2) {
                wrf(f_ + kFraction, 1.0f);
                listed_sweep_test(b_, v, f_ + kPoint, f_ + kDirection, f_ + kFraction);
                // Nothing is passed between the two calls, so this one works on what the sweep
                // test left in the machine state; no other call may come between them.
                vavodo_call(sub_000FF7BC, 0x000BE0EB);
                const int32_t touched = static_cast<int32_t>(g_eax);
                if (touched == -1) {
                    // The slot of a victim no longer touched is zeroed but the count stays, which
                    // lets a new touch hit again. Victims {A, B} become {0, B} when A leaves and
                    // {0, B, A}, count 3, when it is touched again.
                    if (found >= 0) wr32(b_ + attack_box::kVictims + 4 * static_cast<uint32_t>(found), 0);
                    continue;
                }
                part = static_cast<uint32_t>(touched);
                blade = 1;
            } else {
                // Without the detailed test the contact is approximate: the sample's earlier
                // position and the whole movement of the sweep.
                copy4(f_ + kPoint, q_ + query::kStart);
                copy4(f_ + kDirection, q_ + query::kDelta);
            }
            // Stands after the touch test, because a recorded victim must still be tested for
            // having left the blade.
            if (found >= 0) continue;
            if ((rd32(attacker_ + game_object::kClassFlags) & 0x10) != 0 &&
                rd32(attacker_ + kKindWord) == kLiftedKind) {
                // For this attacker kind the contact point is replaced by the victim's position,
                // raised in z by kLift and with kOne added to w. The direction stays as it was.
                const uint32_t pv = v + game_object::kPosition, p = f_ + kPoint;
                wr32(p, rd32(pv));
                wr32(p + 4, rd32(pv + 4));
                wrf(p + 8, vavodo_f32(static_cast<double>(rdf(pv + 8)) + rdf(kLift)));
                wrf(p + 12, vavodo_f32(static_cast<double>(rdf(pv + 12)) + rdf(kOne)));
            }
            if (rd8(kDrawContacts) != 0) {
                const double scale = rdf(kDrawnLength);
                for (uint32_t c = 0; c < 16; c += 4)
                    wrf(f_ + kDrawn + c,
                        vavodo_f32(rdf(f_ + kPoint + c) + scale * rdf(f_ + kDirection + c)));
                put4(f_ + kColour, kOneBits, 0, 0, kOneBits);
                draw(f_ + kPoint, f_ + kDrawn, 0x000BE0EC);
            }
            g_ecx = kMessageQueue;
            vavodo_call_args(sub_000C7130, 0x000BE0ED, {attacker_, v});
            // listed_hit does not load ecx itself, so the queue has to be set again here after the
            // previous call.
            g_ecx = kMessageQueue;
            listed_hit(v, weapon_, attacker_, f_ + kPoint, f_ + kDirection, b_, part, blade);
            if ((rd32(v + game_object::kClassFlags) & 0x200) != 0) reactions(v);
            // Read afresh, since earlier rounds of this loop may have appended victims and n would
            // overwrite them. At kMaxVictims nothing is stored, which keeps the write inside the
            // list.
            const uint32_t recorded = rd32(b_ + attack_box::kVictimCount);
            if (recorded != attack_box::kMaxVictims) {
                wr32(b_ + attack_box::kVictims + 4 * recorded, v);
                wr32(b_ + attack_box::kVictimCount, recorded + 1);
            }
        }
    }

    // Runs after the hit message for victims with class bit 0x200. An effect-kind victim gets only
    // effect and sounds; otherwise the guard tests may end it early, and what passes them goes to
    // one or two reaction calls.
    void reactions(uint32_t v) {
        const uint32_t ad = f_ + kAttackerDirection, a = attacker_ + game_object::kPosition,
                       pv = v + game_object::kPosition;
        // Points from the victim to the attacker, flattened to the ground plane by the zero z. An
        // attacker at (5, 4) and a victim at (2, 0) give (3, 4, 0), which the next call then
        // rewrites in place.
        wrf(ad, rdf(a) - rdf(pv));
        wrf(ad + 4, rdf(a + 4) - rdf(pv + 4));
        wr32(ad + 8, 0);
        wrf(ad + 12, rdf(a + 12) - rdf(pv + 12));
        vavodo_call_args(sub_000FF0C2, 0x000BE0EE, {ad, ad});
        const uint32_t armed = weapon_ != 0 && (rd32(weapon_ + game_object::kClassFlags) & 0x10) != 0 ? weapon_ : 0;
        const bool by_player = attacker_ == rd32(kPlayerObject);
        if (rd32(v + kKindWord) == kEffectKind) {
            const uint32_t p = f_ + kPoint;
            // The point goes by value as four words, making ten arguments in all; sub_000C67E0
            // pops exactly those 40 bytes, so the list cannot change length alone.
            vavodo_call_args(sub_000C67E0, 0x000BE0EF,
                             {attacker_, weapon_, rd32(p), rd32(p + 4), rd32(p + 8), rd32(p + 12), kHitEffect,
                              kHitSounds[0], kHitSounds[1], kHitSounds[2]});
            if (by_player) {
                g_ecx = attacker_ + kInput;
                vavodo_call_args(sub_00053090, 0x000BE0F0, {kHitInput});
            }
            return;
        }
        // Victims with control bit 0x20 may turn the hit away. If sub_00086BE0 answers nonzero,
        // only an answer of 1 from sub_00086CA0 lets it through; otherwise the position and
        // heading test decides, and there an answer of 1 stops it.
        if ((rd32(v + kControl) & 0x20) != 0) {
            vavodo_call_cdecl(sub_00086BE0, 0x000BE0F1, {v});
            if ((g_eax & 0xFF) != 0) {
                g_ecx = v;
                vavodo_call(sub_00086CA0, 0x000BE0F2);
                if (g_eax != 1) return;
            } else {
                // sub_000BE040 is given the attacker's position in ecx and the victim's in eax
                // besides its stack arguments, so both registers must be set with no guest call in
                // between.
                g_ecx = a;
                g_eax = pv;
                const float half = vavodo_f32(static_cast<double>(rdf(kBladeFraction)) * rdf(kBlockFactor));
                vavodo_call_cdecl(sub_000BE040, 0x000BE0F3, {rd32(v + game_object::kHeading), vavodo_bits(half)});
                if (g_eax == 1) return;
            }
        }
        const uint32_t hit_a = rd32(b_ + attack_box::kHitA), hit_b = rd32(b_ + attack_box::kHitB);
        g_ecx = v;
        // hit_b comes before hit_a here and in the second call, the reverse of the order in the
        // hit message.
        vavodo_call_args(sub_00082EB0, 0x000BE0F4, {ad, f_ + kPoint, attacker_, armed, hit_b, hit_a});
        // The second call is made for any attacker but the player, and for the player when hit_b
        // is 1. In the remaining case sub_00098970 is asked, and 0 lets it happen.
        bool second = !by_player || hit_b == 1;
        if (!second) {
            vavodo_call(sub_00098970, 0x000BE0F5);
            second = g_eax == 0;
        }
        if (second) {
            g_ecx = v;
            vavodo_call_args(sub_00083000, 0x000BE0F6, {ad, f_ + kPoint, attacker_, armed, hit_b, hit_a, 0});
        }
    }

    // Guest addresses, not host pointers. f_ and q_ point into the caller's frame, so the object
    // must not be used after those locals are released.
    uint32_t b_, f_, q_, attacker_, weapon_;
    int32_t type_;
};

}  // namespace

// ecx the kind-25 handler; (box): one frame of the attack box.
void sub_000BE0D0_gen() {
    const uint32_t box = vavodo_arg(0);
    vavodo_call(sub_000E6080, 0x000BE0D1);
    vavodo_call_cdecl(sub_000E60B0, 0x000BE0D2, {9});
    // The mark is taken before the frame is reserved, so that releasing to it gives back the whole
    // frame, alignment included.
    const uint32_t mark = g_esp, f = vavodo_locals(kLocals, 16);
    BoxStep step(box, f);
    if ((rd32(rd32(box + attack_box::kAttacker) + kControl) & kPlayerControlled) == 0)
        step.roll();
    else
        step.sweep_step();
    vavodo_locals_release(mark);
    vavodo_call(sub_000E6AC0, 0x000BE0D3);
    vavodo_ret(4);
}

namespace {

void listed_sweep_test(uint32_t box, uint32_t v, uint32_t point, uint32_t direction, uint32_t fraction) {
    // Leaves its result in the machine state for the caller's next call, so nothing may be added
    // after this one.
    vavodo_call_args(sub_000BA110, 0x000BEAB0, {box, v, point, direction, fraction});
}

void listed_hit(uint32_t v, uint32_t weapon, uint32_t attacker, uint32_t p, uint32_t d, uint32_t box, uint32_t part,
                uint32_t blade) {
    vavodo_call_args(sub_000C7610, 0x000BECFF,
                     {v, weapon, attacker, rd32(p), rd32(p + 4), rd32(p + 8), rd32(p + 12), rd32(d), rd32(d + 4),
                      rd32(d + 8), rd32(d + 12), rd32(box + attack_box::kHitA), rd32(box + attack_box::kHitB), part,
                      blade});
}

}  // namespace
