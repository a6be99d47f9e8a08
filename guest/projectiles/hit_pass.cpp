// The hit pass: what a flying projectile's hit does. A world surface holds
// it or throws it back; an object or actor takes a damage message; a
// blocking actor deflects it or lets it glance off; any other actor has the
// shot tested against its body, where it sticks or from which it rebounds.
// Also the struck-object kind test that picks the armoured impact sound.
#include "guest/projectiles/projectile_layout.h"
#include "guest/spawning/game_object.h"
#include "runtime/vavodo.h"

using namespace projectile;

namespace {

// Resolves one hit from the projectile and the finished sweep record. The pass first prepares the
// impact point, shot direction and damage scale, then branches on whether the sweep found an
// object. On the object path the source is settled first, since the side check, the blocking arc
// and the damage message depend on it; the actor stage then decides whether damage follows. The
// vectors, the struck volume and the source are carried between these stages as members, and the
// spent flag set by a glance makes the damage stage do nothing.
constexpr uint32_t kKindId = 0x2F0, kInput = 0x3D8, kBrain = 0x494;
constexpr uint32_t kBlockBits = 0x49C, kBlocking = 0x20;
constexpr uint32_t kKnockDirection = 0x470, kKnockPoint = 0x480, kKnocked = 0x4AC;
constexpr uint32_t kBrainOwner = 0x04, kBrainFlags = 0x20, kBrainAttacker = 0x98, kOwnerPinned = 0x355;
constexpr uint32_t kNotifySlot = 0x90;
constexpr uint32_t kPlayer = 0x0043B15C, kDamageScaleSwitch = 0x0043B191;
constexpr uint32_t kDamageScale = 0x140;  // float of a data table B record
constexpr uint32_t kShakeLimit = 0x004205F8, kShakeKind = 0x00420608, kShakeTarget = 0x00420618;
constexpr uint32_t kShakeDuration = 0x00420624, kShakeVector = 0x00420668;
constexpr uint32_t kArcAngle = 0x0017BC78, kPi = 0x0017BC7C, kHalf = 0x0018AC34;
constexpr uint32_t kGlanceNear = 0x00170580, kGlanceFar = 0x001742B4;
constexpr uint32_t kPitchSpread = 0x0018AC68, kPitchBase = 0x0017429C;
constexpr int32_t kFirstArrow = 13, kLastArrow = 23, kQuake = 24, kBounceTypeA = 8, kBounceTypeB = 10;
// Type 23 is never tested against the body; 23 and 22 make a glanced blocker react.
constexpr int32_t kUntestedType = 23, kGlanceReactA = 23, kGlanceReactB = 22;
constexpr uint32_t kArmouredSound = 221, kGlanceSound = 531, kGlanceEffect = 352;
constexpr uint32_t kQuakeHitKind = 11, kCriticalHitKind = 7, kPlainHitKind = 5;
constexpr uint32_t kInputStruck = 19, kInputBlocked = 49, kBlockedMessage = 24, kAttackerBit = 58;
constexpr uint32_t kSharpUpgrade = 39, kSharpHero = 2;
constexpr uint32_t kRa = 0x000DA180;  // the call placeholders count from here

// True when at least one of the given bits is set, not only when all are.
bool has(uint32_t object, uint32_t bits) { return (rd32(object + game_object::kClassFlags) & bits) != 0; }

// Roles 1, 2 and 23 count as one side; actor_hit uses this to drop a shot from one of them at
// another.
bool one_side(uint32_t object) {
    const uint32_t role = rd32(object + game_object::kKindCode);
    return role == 1 || role == 2 || role == 23;
}

void copy4(uint32_t to, uint32_t from) {
    for (uint32_t c = 0; c < 16; c += 4) wr32(to + c, rd32(from + c));
}

// Lives for a single pass. The six vector members are guest addresses, 16 bytes apart, in the
// caller's 96-byte block, so the object must not outlive that block.
class HitPass {
public:
    HitPass(uint32_t p, uint32_t w, uint32_t frame_time, uint32_t locals)
        : p_(p), w_(w), dt_(frame_time), record_(rd32(p + kRecord)),
          type_(static_cast<int32_t>(rd32(p + kType))), d_(locals), hit_(locals + 16), shot_(locals + 32),
          knock_(locals + 48), q_(locals + 64), t_(locals + 80) {}

    void run() {
        g_ecx = p_ + kCurrent;
        vavodo_call_args(sub_0001BC10, kRa + 1, {d_, p_ + kPrevious});
        // The shot direction starts as the projectile's movement. It is kept apart from d_ because
        // later stages replace shot_, while world_hit still needs the plain movement.
        copy4(shot_, d_);
        impact_point(hit_);
        player_arrow_scale();
        // Done before the branch, so a quake shakes the view whether it met the world or an
        // object.
        if (type_ == kQuake) quake_shake();
        const uint32_t s = rd32(w_ + sweep::kObjectHit);
        if (s == 0) return world_hit();
        object_hit(s);
    }

private:
    // W's start + W's segment x fraction.
    void impact_point(uint32_t out) {
        g_ecx = w_ + sweep::kDelta;
        vavodo_call_args(sub_0001D770, kRa + 2, {t_, rd32(w_ + sweep::kFraction)});
        g_ecx = w_ + sweep::kStart;
        vavodo_call_args(sub_0001CB90, kRa + 3, {out, t_});
    }

    void player_arrow_scale() {
        const uint32_t player = rd32(kPlayer);
        if (rd32(p_ + game_object::kHolder) != player || type_ < kFirstArrow || type_ > kLastArrow) return;
        if (rd8(kDamageScaleSwitch) == 0) return;
        vavodo_call_cdecl(sub_0006CAB0, kRa + 4, {rd32(player + kKindId)});
        // Without a record the scale stays at 1.0, as it does after the early returns above.
        if (g_eax != 0) scale_ = rdf(g_eax + kDamageScale);
    }

    void quake_shake() {
        wr32(kShakeLimit, 10);
        wr32(kShakeDuration, 10);
        wr32(kShakeKind, 1);
        wrf(kShakeTarget, 1.0f);
        for (uint32_t k = 0; k < 3; k++) wrf(kShakeVector + 4 * k, 0.4f);
        vavodo_call(sub_00061980, kRa + 5);
    }

    // The type record's noise (with the projectile's camera shake), impact
    // effect and impact sound at the current position.
    void feedback(uint32_t sound, uint32_t ra) {
        const uint32_t at = p_ + kCurrent;
        // A value of -1 in the record turns off its part. The camera shake depends on the noise
        // entry, so a type without noise does not shake here either.
        if (static_cast<int32_t>(rd32(record_ + type_record::kNoise)) != -1) {
            vavodo_call_cdecl(sub_00087CA0, ra,
                              {rd32(record_ + type_record::kNoise), at, rd32(p_ + game_object::kHolder)});
            g_ecx = p_;
            vavodo_call(sub_000D6260, ra + 1);
        }
        const uint32_t effect = rd32(record_ + type_record::kImpactEffect);
        if (static_cast<int32_t>(effect) != -1)
            vavodo_call_cdecl(sub_0008E470, ra + 2, {effect, at, p_ + game_object::kAngles, vavodo_bits(-1.0f)});
        if (static_cast<int32_t>(sound) != -1) play(sound, at, 1.0f, 0, ra + 3);
    }

    // The pitch arrives as raw float bits: the 0 from feedback is 0.0, while glance converts its
    // float first.
    static void play(uint32_t sound, uint32_t at, float volume, uint32_t pitch, uint32_t ra) {
        vavodo_call_cdecl(sub_000C3B90, ra,
                          {sound, vavodo_bits(volume), pitch, rd32(at), rd32(at + 4), rd32(at + 8), rd32(at + 12),
                           vavodo_bits(-1.0f), 0, 0});
    }

    void react(uint32_t ra) {
        g_ecx = p_;
        vavodo_call_args(sub_000DA110, ra, {dt_, w_});
    }

    void rebound(uint32_t ra) {
        g_ecx = p_;
        // The normal goes over as an address but the fraction as its value.
        vavodo_call_args(sub_000D5A40, ra, {w_ + sweep::kNormal, rd32(w_ + sweep::kFraction)});
    }

    void stop_trail(uint32_t flag, uint32_t ra) {
        vavodo_call_cdecl(sub_0008E1B0, ra, {rd32(p_ + kTrail), flag});
    }

    void input(uint32_t actor, uint32_t id, uint32_t ra) {
        g_ecx = actor + kInput;
        vavodo_call_args(sub_00053090, ra, {id});
    }

    bool armoured(uint32_t s, uint32_t ra) {
        vavodo_call_args(sub_000D4FF0, ra, {s});
        // The test called here sets its answer in al alone, so the rest of eax must be masked off.
        return (g_eax & 0xFF) != 0;
    }

    void die() { wr8(p_ + kDead, 1); }

    void world_hit() {
        const uint32_t surface = rd32(w_ + sweep::kSurface);
        if (type_ == kQuake) {
            // This uses placeholders 6 to 9, one for each call that feedback can make, which is
            // why react goes on at 10.
            feedback(rd32(record_ + type_record::kImpactSound), kRa + 6);
            react(kRa + 10);
            return die();
        }
        // State 2 is the rebound and state 1 the hold. Only a surface with its low flag bit set
        // can hold a projectile, and types 8 and 10 rebound even there.
        uint32_t state = 2;
        if (type_ != kBounceTypeA && type_ != kBounceTypeB && surface != 0 &&
            (rd8(surface + sweep::kSurfaceFlags) & 1) != 0)
            state = 1;
        wr32(p_ + kState, state);
        if (state == 1) {
            g_ecx = d_;
            // Places the projectile at the contact: a previous x of 10, a movement of 4 and a
            // fraction of 0.25 give 11. This branch returns without rebound, sound or reaction.
            vavodo_call_args(sub_0001D770, kRa + 11, {t_, rd32(w_ + sweep::kFraction)});
            g_ecx = p_ + kPrevious;
            vavodo_call_args(sub_0001CB90, kRa + 12, {p_ + kCurrent, t_});
            wrf(p_ + kCurrent + 12, 1.0f);
            wrf(p_ + kPrevious + 12, 1.0f);
            return;
        }
        rebound(kRa + 13);
        feedback(rd32(record_ + type_record::kImpactSound), kRa + 14);
        react(kRa + 18);
        wrf(p_ + kAge, 0.0f);
    }

    void object_hit(uint32_t s) {
        // The player is the fallback source. A holder that is a character replaces it; failing
        // that, a struck character becomes its own source, which exempts it from the side check in
        // actor_hit.
        source_ = rd32(kPlayer);
        const uint32_t owner = rd32(p_ + game_object::kHolder);
        if (owner != 0 && has(owner, game_object::class_flag::kCharacter)) {
            g_ecx = kMessageQueue;
            vavodo_call_args(sub_000C7130, kRa + 19, {owner, s});
            source_ = owner;
        } else if (has(s, game_object::class_flag::kCharacter)) {
            source_ = s;
        }
        if (has(s, game_object::class_flag::kCharacter)) {
            if (!actor_hit(s)) return;
        } else if (has(s, game_object::class_flag::kWeaponObject)) {
            // A weapon object ends a quake but only turns other types back; both cases still go on
            // to the damage message.
            if (type_ == kQuake) {
                die();
                stop_trail(1, kRa + 20);
            } else {
                wr32(p_ + kState, 2);
                rebound(kRa + 21);
                react(kRa + 22);
            }
        }
        damage(s);
    }

    // False when the pass ends without damage.
    bool actor_hit(uint32_t s) {
        // A shot from role 1 at an actor of role 23, for example, ends here: the projectile dies
        // and no damage is sent.
        if (source_ != 0 && source_ != s && one_side(s) && one_side(source_)) {
            die();
            return false;
        }
        if (s == rd32(kPlayer)) {
            vavodo_call(sub_000D1BF0, kRa + 23);
            // A zero answer for the player kills the projectile and skips the damage.
            if (g_eax == 0) {
                die();
                return false;
            }
        }
        if (type_ == kQuake) {
            die();
            stop_trail(1, kRa + 24);
            input(s, kInputStruck, kRa + 25);
            return true;
        }
        // Blocking is settled before the body test. The true returned after a block still leads to
        // damage(), which drops out by itself if the projectile has been marked spent.
        if (blocks(s)) {
            blocked(s);
            return true;
        }
        // Reached only when the shot was not blocked; within blocked() a shot of this type can
        // still be tested against the body. Damage follows with the volume left at -1.
        if (type_ == kUntestedType) return true;
        g_ecx = p_;
        vavodo_call_args(sub_000D9D80, kRa + 26, {s, hit_, shot_, rd8(p_ + kHeavy) != 0 ? 2u : 0u});
        volume_ = g_eax;
        // A shot that misses the body is treated like the two bounce types. Type 10 alone survives
        // this branch; the others get the impact point and direction from the sweep again, after
        // the body test was handed both vectors, and then die.
        if (static_cast<int32_t>(volume_) == -1 || type_ == kBounceTypeA || type_ == kBounceTypeB) {
            wr32(p_ + kState, 2);
            rebound(kRa + 27);
            react(kRa + 28);
            if (type_ != kBounceTypeB) {
                impact_point(hit_);
                copy4(shot_, w_ + sweep::kDelta);
                notify(s, kRa + 29);
                die();
            }
            return true;
        }
        wr32(p_ + kState, 3);
        stop_trail(0, kRa + 30);
        // A heavy projectile reports its own position as the impact point. The two subtractions
        // swap their operands, so the shot direction and the knock direction written to the actor
        // point opposite ways.
        if (rd8(p_ + kHeavy) != 0) {
            copy4(hit_, p_ + kCurrent);
            g_ecx = p_ + kCurrent;
            vavodo_call_args(sub_0001BC10, kRa + 31, {shot_, p_ + kDisplay});
            g_ecx = p_ + kDisplay;
            vavodo_call_args(sub_0001BC10, kRa + 32, {s + kKnockDirection, p_ + kCurrent});
            vavodo_call_args(sub_000FF0C2, kRa + 33, {s + kKnockDirection, s + kKnockDirection});
            copy4(s + kKnockPoint, p_ + kCurrent);
            wr32(s + kKnocked, 1);
        }
        const uint32_t role = rd32(s + game_object::kKindCode);
        // This removes the projectile but not its damage, since the stage still returns true.
        if (role == 1 || role == 2 || rd32(s + kKindId) == 12) die();
        return true;
    }

    bool blocks(uint32_t s) {
        bool blocking = (rd8(s + kBlockBits) & kBlocking) != 0;
        if (!blocking) {
            vavodo_call_cdecl(sub_00086BE0, kRa + 34, {s});
            if ((g_eax & 0xFF) == 1) {
                g_ecx = s;
                vavodo_call(sub_00086CA0, kRa + 35);
                blocking = g_eax == 1;
            }
        }
        // A blocking player needs no facing test. For other actors the source must also lie within
        // the arc, whose angle is multiplied by the factor at kHalf before it is passed.
        if (!blocking || s == rd32(kPlayer)) return blocking;
        const double arc = static_cast<double>(rdf(kArcAngle)) * rdf(kHalf);
        // The callee also takes positions in ecx and eax, so no other call may come between these
        // lines and the call.
        g_ecx = source_ + game_object::kPosition;
        g_eax = s + game_object::kPosition;
        vavodo_call_cdecl(sub_000D62F0, kRa + 36, {rd32(s + game_object::kHeading), vavodo_bits(vavodo_f32(arc))});
        return g_eax != 0;
    }

    void blocked(uint32_t s) {
        const int32_t kind = static_cast<int32_t>(rd32(s + kKindId));
        vavodo_call_cdecl(sub_0006CAB0, kRa + 37, {static_cast<uint32_t>(kind)});
        // Only kinds 2 and 30 with a record can let a shot glance off. A heavy projectile, or a
        // body test that returns -1, ends in a deflection like that of other kinds.
        if (g_eax != 0 && (kind == 2 || kind == 30)) {
            if (rd8(p_ + kHeavy) != 0) {
                g_ecx = kMessageQueue;
                vavodo_call_args(sub_000C7030, kRa + 38, {kBlockedMessage, s, 0, 0});
                return deflect(s);
            }
            g_ecx = p_;
            vavodo_call_args(sub_000D9D80, kRa + 39, {s, hit_, shot_, 1});
            if (static_cast<int32_t>(g_eax) != -1) {
                volume_ = g_eax;
                return glance(s);
            }
        }
        deflect(s);
    }

    void glance(uint32_t s) {
        const double pi = rdf(kPi);
        g_ecx = s;
        vavodo_call_args(sub_000809F0, kRa + 40,
                         {source_ + game_object::kPosition, vavodo_bits(vavodo_f32(pi * rdf(kGlanceNear))),
                          vavodo_bits(vavodo_f32(pi * rdf(kGlanceFar)))});
        wrf(q_, 0.0f);
        wrf(q_ + 4, 0.0f);
        wrf(q_ + 8, 0.0f);
        wrf(q_ + 12, 1.0f);
        vavodo_call_cdecl(sub_0008E470, kRa + 41, {kGlanceEffect, p_ + game_object::kPosition, q_, vavodo_bits(-1.0f)});
        const uint32_t sound = armoured(s, kRa + 42) ? kArmouredSound : kGlanceSound;
        vavodo_call(sub_000F8980, kRa + 43);
        const double r = vavodo_fpop();
        const float pitch = vavodo_f32(r * rdf(kPitchSpread) - rdf(kPitchBase));
        play(sound, p_ + game_object::kPosition, 0.75f, vavodo_bits(pitch), kRa + 44);
        wr32(p_ + kState, 3);
        // Two things hang on this flag: damage() returns at once, and the free body's display end
        // moves for twice the time step, which sets the shot tumbling.
        wr8(p_ + kSpent, 1);
        stop_trail(0, kRa + 45);
        if (type_ == kGlanceReactA || type_ == kGlanceReactB) {
            g_ecx = s;
            vavodo_call_args(sub_00083FF0, kRa + 46, {vavodo_bits(5.0f), type_ == kGlanceReactA ? 325u : 3u});
        }
    }

    void deflect(uint32_t s) {
        g_ecx = p_;
        vavodo_call_args(sub_000D5D90, kRa + 47, {s});
        if (s == rd32(kPlayer)) {
            g_ecx = s;
            vavodo_call(sub_00080BE0, kRa + 48);
        }
        input(s, kInputBlocked, kRa + 49);
        const uint32_t brain = rd32(s + kBrain), owner = rd32(p_ + game_object::kHolder);
        // The attacker is recorded only for an actor with a brain, a projectile with a holder and
        // a clear pinned byte. The attacker word is written before the flag bit is raised.
        if (brain != 0 && owner != 0 && rd8(rd32(brain + kBrainOwner) + kOwnerPinned) == 0) {
            wr32(brain + kBrainAttacker, owner);
            g_ecx = brain + kBrainFlags;
            vavodo_call_args(sub_00055C70, kRa + 50, {kAttackerBit});
        }
    }

    void notify(uint32_t s, uint32_t ra) {
        if (rd8(p_ + kNotify) != 0 && has(s, game_object::class_flag::kEntity)) vavodo_vcall(s, kNotifySlot, ra);
    }

    void damage(uint32_t s) {
        // After a glance this is where the pass ends, so no message, notification or further
        // impact feedback is produced.
        if (rd8(p_ + kSpent) != 0) return;
        vavodo_fpush(static_cast<double>(scale_) * static_cast<int32_t>(rd32(record_ + type_record::kDamage)));
        vavodo_call(sub_000FF7BC, kRa + 51);
        // Guest integer arithmetic: wraps, never traps.
        uint32_t amount = g_eax;
        // The order matters to the rounding, as each step works on integers: record damage 10 at
        // scale 1.5 becomes 15, heavy makes it 60, and the bonus below adds 15 to give 75.
        if (rd8(p_ + kHeavy) != 0) amount *= 4u;
        uint32_t kind = kPlainHitKind;
        if (source_ == rd32(kPlayer)) {
            vavodo_call_cdecl(sub_00099A90, kRa + 52, {kSharpUpgrade});
            if ((g_eax & 0xFF) != 0) {
                vavodo_call(sub_000D2310, kRa + 53);
                // The signed division drops the remainder, so an amount of 7 gains 1 and an amount
                // of 3 gains nothing.
                if (g_eax == kSharpHero) amount += static_cast<uint32_t>(static_cast<int32_t>(amount) / 4);
            }
            vavodo_call(sub_0009BAD0, kRa + 54);
            kind = g_eax;
        }
        // Later choices override earlier ones: a critical replaces the plain or player kind, and a
        // quake replaces both. With a chance of 15, remainders 0 to 14 are critical; a chance of 0
        // or less skips the call altogether.
        const int32_t chance = static_cast<int32_t>(rd32(record_ + type_record::kCritical));
        if (chance > 0) {
            vavodo_call(sub_0010011D, kRa + 55);
            if (static_cast<int32_t>(g_eax % 100) < chance) kind = kCriticalHitKind;
        }
        if (type_ == kQuake) kind = kQuakeHitKind;
        g_ecx = kMessageQueue;
        vavodo_call_args(sub_000C7610, kRa + 56,
                         {s, p_, source_, rd32(hit_), rd32(hit_ + 4), rd32(hit_ + 8), rd32(hit_ + 12), rd32(shot_),
                          rd32(shot_ + 4), rd32(shot_ + 8), rd32(shot_ + 12), amount, kind,
                          volume_, 1});
        if (has(s, game_object::class_flag::kCharacter)) {
            copy4(knock_, shot_);
            if (source_ != 0) {
                // With a source, the knock direction follows the line between source and struck
                // actor instead of the shot. Its z is cleared before the vector is normalised, so
                // the result is level.
                g_ecx = source_ + game_object::kPosition;
                vavodo_call_args(sub_0001BC10, kRa + 57, {knock_, s + game_object::kPosition});
                wrf(knock_ + 8, 0.0f);
                vavodo_call_args(sub_000FF0C2, kRa + 58, {knock_, knock_});
            }
            const uint32_t shooter = has(p_, game_object::class_flag::kEntity) ? p_ : 0;
            g_ecx = s;
            vavodo_call_args(sub_00082EB0, kRa + 59,
                             {knock_, hit_, source_, shooter, kind, amount});
            g_ecx = s;
            vavodo_call_args(sub_00083000, kRa + 60,
                             {knock_, hit_, source_, shooter, kind, amount, 1});
        }
        notify(s, kRa + 61);
        uint32_t sound = rd32(record_ + type_record::kImpactSound);
        // The struck object is tested for armour only when this word is 0; otherwise the record's
        // own impact sound plays.
        if (rd32(p_ + kCopy3D8) == 0 && armoured(s, kRa + 62)) sound = kArmouredSound;
        feedback(sound, kRa + 63);
    }

    const uint32_t p_, w_, dt_, record_;
    const int32_t type_;
    const uint32_t d_, hit_, shot_, knock_, q_, t_;
    float scale_ = 1.0f;
    // A volume of -1 stands for no body part, and hits on plain objects send it as it is.
    uint32_t volume_ = 0xFFFFFFFFu, source_ = 0;
};

}  // namespace

// (object); pops 4: al 1 for an actor of kind 4, 71, 79 or 101, else 0.
void sub_000D4FF0() {
    const uint32_t object = vavodo_arg(0);
    bool armoured = false;
    // The kind is read only once the character flag is confirmed; other objects answer 0.
    if ((rd32(object + game_object::kClassFlags) & game_object::class_flag::kCharacter) != 0) {
        const int32_t kind = static_cast<int32_t>(rd32(object + kKindId));
        armoured = kind == 4 || kind == 71 || kind == 79 || kind == 101;
    }
    vavodo_set_al(armoured ? 1 : 0);
    vavodo_ret(4);
}

// ecx projectile; (frame time, sweep): pops 8.
void sub_000DA180_gen() {
    const uint32_t p = g_ecx, frame_time = vavodo_arg(0), w = vavodo_arg(1);
    const uint32_t mark = g_esp;
    // The 96 bytes are the pass's six vectors. Early exits inside run() come back here, so the
    // block is released on those paths too.
    HitPass(p, w, frame_time, vavodo_locals(96, 16)).run();
    vavodo_locals_release(mark);
    vavodo_ret(8);
}
