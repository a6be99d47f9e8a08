// The combat message kinds: the handler constructors the pool's registry
// runs, the posters of each kind (a record from the kind's handler, its
// flags and payload), the kind-19 post through a tracker and the hold
// switch of the kind-37 timers.
#include <bit>

#include "guest/combat/combat_message.h"

using namespace combat;

namespace {

constexpr uint32_t kOne = 0x3F800000;          // 1.0, stored by the posters
constexpr uint32_t kKind32Delay = 0x38D1B717;  // 0.0001
constexpr uint32_t kKind34Delay = 0x3E800000;  // 0.25
constexpr uint32_t kSignBound = 0x0018AC40;    // f64: draws above it take the first factor
constexpr uint32_t kPlusFactor = 0x0018AC38;   // f32
constexpr uint32_t kMinusFactor = 0x00170334;  // f32

// The base constructor on ecx, then the class's table and kind word.
void construct(uint32_t vtable, uint32_t kind_word, bool writes_kind, uint32_t ra) {
    const uint32_t h = g_ecx;
    vavodo_call(sub_000C77C0, ra);
    wr32(h + actors::handler::kVtable, vtable);
    if (writes_kind) wr32(h + actors::handler::kKindWord, kind_word);
    g_eax = h;
    vavodo_ret();
}

// A poster's record from the handler in ecx, its arguments read at entry.
class Post {
public:
    Post(uint32_t words, uint32_t ra) {
        for (uint32_t k = 0; k < words; k++) a_[k] = vavodo_arg(k);
        vavodo_call(sub_000C7950, ra);
        m_ = g_eax;
    }
    explicit operator bool() const { return m_ != 0; }
    uint32_t record() const { return m_; }
    uint32_t arg(uint32_t k) const { return a_[k]; }
    float argf(uint32_t k) const { return std::bit_cast<float>(a_[k]); }
    void flags(uint32_t kind, uint32_t sub_kind) const { write_flags(m_, kind, sub_kind); }
    // Arguments first .. first + count - 1 into consecutive words.
    void words(uint32_t first, uint32_t offset, uint32_t count = 1) const {
        for (uint32_t k = 0; k < count; k++) wr32(m_ + offset + 4 * k, a_[first + k]);
    }
    void set(uint32_t offset, uint32_t value) const { wr32(m_ + offset, value); }
    // Words copied from guest memory (a vector argument, the sender's own).
    void copy(uint32_t offset, uint32_t from, uint32_t count = 4) const {
        for (uint32_t k = 0; k < count; k++) wr32(m_ + offset + 4 * k, rd32(from + 4 * k));
    }
    void finish(uint32_t pops) const {
        g_eax = m_;
        vavodo_ret(pops);
    }

private:
    uint32_t a_[13] = {};
    uint32_t m_ = 0;
};

// Kinds 14 and 15: two vectors by value, sender, lifetime, sub-kind, limit, notify.
void post_motion(uint32_t kind, uint32_t ra) {
    const Post p(13, ra);
    if (p) {
        p.flags(kind, p.arg(10));
        p.words(0, kind14::kVelocity, 4);
        p.words(4, kind14::kAcceleration, 4);
        p.words(8, message::kSender);
        p.words(9, message::kLifetime);
        p.words(11, kind14::kLimit);
        p.words(12, message::kNotify);
    }
    p.finish(52);
}

// The sender's position or rotation beside the lifetime and easing words of kinds 16 and 17.
void timed_move(const Post& p, uint32_t sender_arg, uint32_t total_arg, uint32_t total, uint32_t curve) {
    p.words(sender_arg, message::kSender);
    p.words(total_arg, message::kLifetime);
    p.words(total_arg, total);
    wr16(p.record() + curve, static_cast<uint16_t>(p.arg(total_arg + 1)));
}

// The first record of `sender` in the kind-37 handler's list, its hold byte set.
void hold_timer(uint8_t hold) {
    const uint32_t h = g_ecx, sender = vavodo_arg(0);
    uint32_t r = rd32(h + actors::handler::kHead);
    while (r != 0 && rd32(r + message::kSender) != sender) r = rd32(r + message::kNext);
    if (r != 0) wr8(r + kind37::kHold, hold);
    g_eax = r;
    vavodo_ret(4);
}

}  // namespace

// Constructors: ecx the block; eax this.
void sub_000BEF70() { construct(0x0017B03C, 28, true, 0x000BEF71); }
void sub_000BEFE0() { construct(0x0017B040, 31, true, 0x000BEFE1); }
void sub_000BF050() { construct(0x0017B044, 32, true, 0x000BF051); }
void sub_000BF070() { construct(0x0017B048, 33, true, 0x000BF071); }
void sub_000BF700() { construct(0x0017B054, 14, true, 0x000BF701); }
void sub_000BF720() { construct(0x0017B058, 16, true, 0x000BF721); }
void sub_000BF740() { construct(0x0017B05C, 19, true, 0x000BF741); }
void sub_000BF7C0() { construct(0x0017B060, 15, true, 0x000BF7C1); }
void sub_000BF7E0() { construct(0x0017B064, 17, true, 0x000BF7E1); }
void sub_000BF800() { construct(0x0017B068, 34, true, 0x000BF801); }
void sub_000BF820() { construct(0x0017B06C, 35, true, 0x000BF821); }
void sub_000BF840() { construct(0x0017B070, 18, true, 0x000BF841); }
void sub_000BF860() { construct(0x0017B074, 20, true, 0x000BF861); }
void sub_000BF880() { construct(0x0017B078, 22, true, 0x000BF881); }
void sub_000BF8A0() { construct(0x0017B07C, 21, true, 0x000BF8A1); }
// The kind-2 handler's class carries the kind word 14.
void sub_000BF8C0() { construct(0x0017B080, 14, true, 0x000BF8C1); }
void sub_000C2CF0() { construct(0x0017B0AC, 1, true, 0x000C2CF1); }
// Kind 37 writes no kind word.
void sub_000C2D10() { construct(0x0017B0B0, 0, false, 0x000C2D11); }

// Kind 28 (sender, value, rate, duration, notify): timed by its duration.
void sub_000BEF90() {
    const Post p(5, 0x000BEF91);
    if (p) {
        p.flags(28, 1);
        p.words(0, message::kSender);
        p.words(1, kind28::kCurrent);
        p.words(1, kind28::kStart);
        p.words(2, kind28::kRate);
        p.words(3, message::kLifetime);
        p.words(3, kind28::kDuration);
        p.words(4, message::kNotify);
    }
    p.finish(20);
}

// Kind 31 (sender, five words).
void sub_000BF000() {
    const Post p(6, 0x000BF001);
    if (p) {
        p.flags(31, 0);
        p.words(0, message::kSender);
        p.words(1, kind31::kWords, 5);
    }
    p.finish(24);
}

// Kind 32 (sender, weapon, point, effect, three sounds): fires after a short delay.
void sub_000BF1F0() {
    const Post p(10, 0x000BF1F1);
    if (p) {
        p.flags(32, 0);
        p.words(0, message::kSender);
        p.words(1, kind32::kWeapon);
        p.words(2, kind32::kPoint, 4);
        p.words(6, kind32::kEffect);
        p.words(7, kind32::kSounds, 3);
        p.set(message::kLifetime, kKind32Delay);
    }
    p.finish(40);
}

// Kind 33 (sender, six words, a byte).
void sub_000BF650() {
    const Post p(8, 0x000BF651);
    if (p) {
        p.flags(33, 0);
        p.words(0, message::kSender);
        p.words(1, kind33::kObject, 6);
        wr8(p.record() + kind33::kByte, static_cast<uint8_t>(p.arg(7)));
    }
    p.finish(32);
}

// Kind 19 (target, acceleration, limit, arrival distance, sender, lifetime, sub-kind, notice).
void sub_000BF760() {
    const Post p(8, 0x000BF761);
    if (p) {
        p.flags(19, p.arg(6));
        p.words(0, kind19::kTarget);
        p.words(1, kind19::kAcceleration);
        p.words(2, kind19::kLimit);
        p.words(3, kind19::kArrival);
        p.words(4, message::kSender);
        p.words(5, message::kLifetime);
        p.words(7, kind19::kArrivalNotice);
        p.set(kind19::kSpeed, 0);
    }
    p.finish(32);
}

void sub_000BF9E0() { post_motion(14, 0x000BF9E1); }
void sub_000C01B0() { post_motion(15, 0x000C01B1); }

// Kind 16 towards an object (target, sender, total, curve, sub-kind, notify).
void sub_000BFB70() {
    const Post p(6, 0x000BFB71);
    if (p) {
        p.flags(16, p.arg(4));
        p.words(0, kind16::kTarget);
        timed_move(p, 1, 2, kind16::kTotal, kind16::kCurve);
        p.copy(kind16::kStart, p.arg(1) + game_object::kPosition);
        p.words(5, message::kNotify);
        wr8(p.record() + kind16::kTargetForm, 0);
        p.set(kind16::kElapsed, 0);
    }
    p.finish(24);
}

// Kind 16 towards a point (x, y, z, sender, total, curve, sub-kind, notify).
void sub_000BFBF0() {
    const Post p(8, 0x000BFBF1);
    if (p) {
        p.flags(16, p.arg(6));
        p.words(0, kind16::kPoint, 3);
        p.set(kind16::kPoint + 12, kOne);
        timed_move(p, 3, 4, kind16::kTotal, kind16::kCurve);
        p.copy(kind16::kStart, p.arg(3) + game_object::kPosition);
        p.words(7, message::kNotify);
        wr8(p.record() + kind16::kTargetForm, 1);
        p.set(kind16::kElapsed, 0);
    }
    p.finish(32);
}

// Kind 17 (target rotation, sender, total, curve, sub-kind, notify).
void sub_000C0340() {
    const Post p(6, 0x000C0341);
    if (p) {
        p.flags(17, p.arg(4));
        p.copy(kind17::kTarget, p.arg(0));
        timed_move(p, 1, 2, kind17::kTotal, kind17::kCurve);
        p.copy(kind17::kStart, p.arg(1) + game_object::kAngles);
        p.words(5, message::kNotify);
        p.set(kind17::kElapsed, 0);
    }
    p.finish(24);
}

// Kind 34 (sender, vector, word, sub-kind, notify).
void sub_000C0740() {
    const Post p(8, 0x000C0741);
    if (p) {
        p.flags(34, p.arg(6));
        p.words(0, message::kSender);
        p.copy(kind34::kMatrix, p.arg(0) + game_object::kAuxMatrix, object::kMatrixWords);
        p.words(1, kind34::kVector, 4);
        p.words(5, kind34::kWord);
        p.words(7, message::kNotify);
        p.set(message::kLifetime, kKind34Delay);
        p.set(kind34::kElapsed, 0);
    }
    p.finish(32);
}

// Kind 35 (sender, vector, word, lifetime, sub-kind, notify).
void sub_000C0B10() {
    const Post p(9, 0x000C0B11);
    if (p) {
        p.flags(35, p.arg(7));
        p.words(0, message::kSender);
        p.copy(kind35::kMatrix, p.arg(0) + game_object::kAuxMatrix, object::kMatrixWords);
        p.words(1, kind35::kVector, 4);
        p.words(5, kind35::kWord);
        p.words(6, message::kLifetime);
        p.words(8, message::kNotify);
        p.set(kind35::kElapsed, 0);
    }
    p.finish(36);
}

// Kind 18 (amplitude, sender, lifetime, sub-kind, notify): each of the three
// amplitudes signed by a draw of the game's random number.
void sub_000C0E10() {
    const Post p(5, 0x000C0E11);
    if (p) {
        p.flags(18, p.arg(3));
        p.words(1, message::kSender);
        p.words(2, message::kLifetime);
        p.words(4, message::kNotify);
        const float amplitude = p.argf(0);
        for (uint32_t k = 0; k < 3; k++) {
            vavodo_call(sub_000F8980, 0x000C0E12 + k);
            const bool above = vavodo_fcom(vavodo_fpop(), rdd(kSignBound)) == 1;
            const double factor = rdf(above ? kPlusFactor : kMinusFactor);
            wrf(p.record() + kind18::kAmplitudes + 4 * k, vavodo_f32(factor * amplitude));
        }
        p.set(kind18::kScale, kOne);
        p.copy(kind18::kMatrix, p.arg(1) + game_object::kAuxMatrix, object::kMatrixWords);
        p.set(kind18::kWord, 0);
    }
    p.finish(20);
}

// Kind 2 (four vectors, sender, lifetime, sub-kind, word, notify), with the
// sender's body vector and position at the post.
void sub_000C2240() {
    const Post p(9, 0x000C2241);
    if (p) {
        p.flags(2, p.arg(6));
        p.copy(kind2::kFirst, p.arg(0));
        p.copy(kind2::kSecond, p.arg(1));
        p.copy(kind2::kThird, p.arg(2));
        p.copy(kind2::kFourth, p.arg(3));
        p.words(4, message::kSender);
        p.words(5, message::kLifetime);
        p.words(7, kind2::kWord);
        p.words(8, message::kNotify);
        g_ecx = p.arg(4);
        vavodo_call_args(sub_00086630, 0x000C2242, {p.record() + kind2::kBody});
        p.copy(kind2::kBodyCopy, p.record() + kind2::kBody);
        p.copy(kind2::kStart, p.arg(4) + game_object::kPosition);
    }
    p.finish(36);
}

// Kind 37 (sender, word, countdown, byte): held from the start.
void sub_000C2D30() {
    const Post p(4, 0x000C2D31);
    if (p) {
        p.flags(37, 0);
        p.words(0, message::kSender);
        p.words(1, kind37::kWord);
        p.words(2, kind37::kCountdown);
        p.words(2, kind37::kReload);
        wr8(p.record() + kind37::kByteA, static_cast<uint8_t>(p.arg(3)));
        p.set(message::kNotify, 1);
        wr8(p.record() + kind37::kByteB, 0);
        wr8(p.record() + kind37::kHold, 1);
    }
    p.finish(16);
}

// Kind 1 (sender, notify, lifetime, time-step choice).
void sub_000C2DE0() {
    const Post p(4, 0x000C2DE1);
    if (p) {
        p.flags(1, 1);
        p.words(0, message::kSender);
        p.words(1, message::kNotify);
        p.words(2, message::kLifetime);
        p.words(3, kind1::kTimeStepChoice);
    }
    p.finish(16);
}

// ecx the kind-37 handler; (sender): hold or release its first listed timer.
void sub_000C2D80() { hold_timer(1); }
void sub_000C2DB0() { hold_timer(0); }

// ecx a tracker: both links cleared; eax this, ecx 0.
void sub_000BF8E0() {
    const uint32_t t = g_ecx;
    wr32(t + tracker::kActionLink, 0);
    wr32(t + tracker::kTurnLink, 0);
    g_eax = t;
    g_ecx = 0;
    vavodo_ret();
}

// ecx a tracker; (target, arrival distance, limit, acceleration, notify):
// eax the kind-19 record its action link holds, refreshed or posted, or 0.
void sub_000C2940() {
    const uint32_t t = g_ecx, target = vavodo_arg(0), arrival = vavodo_arg(1), limit = vavodo_arg(2),
                   acceleration = vavodo_arg(3), notify = vavodo_arg(4);
    const uint32_t owner = rd32(t + tracker::kOwner);
    uint32_t link = rd32(t + tracker::kActionLink);
    if (link != 0 && rd32(link + message::kSender) != owner) {
        link = 0;
        wr32(t + tracker::kActionLink, 0);
    }
    if (link != 0 && (rd32(link + message::kFlags) & message::kKindMask) != 19) {
        wr32(link + message::kFlags, rd32(link + message::kFlags) | message::kCancelled);
        link = 0;
        wr32(t + tracker::kActionLink, 0);
    }
    if (link != 0) {
        wr32(link + kind19::kTarget, target);
        wr32(link + kind19::kAcceleration, acceleration);
        wr32(link + kind19::kLimit, limit);
        wr32(link + kind19::kArrival, arrival);
        wr32(link + kind19::kArrivalNotice, notify);
    } else if (target != 0) {
        g_ecx = handler_for(19);
        vavodo_call_args(sub_000BF760, 0x000C2941, {target, acceleration, limit, arrival, owner, 0, 4, notify});
        link = g_eax;
        wr32(t + tracker::kActionLink, link);
    }
    g_eax = link;
    vavodo_ret(20);
}
