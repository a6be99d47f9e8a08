// Animation events: the dispatcher that turns an event kind into a message
// to the model's owner, the event step (layer signals and data events), the
// data event selection, bone contacts, random-choice and time marks, bone
// marks; the node's messages to its attached objects (matrix, texture
// record) and the animation flag test.
#include <utility>

#include "guest/anim/animation_records.h"
#include "guest/anim/model_layout.h"
#include "guest/anim/resource_block.h"
#include "guest/anim/truncation.h"
#include "runtime/vavodo.h"

using namespace anim;

namespace {

const uint32_t kKindCases = 0x00025FB0;   // ten case addresses, one per kind
const uint32_t kDispatcher = 0x00025E80;  // the cases lie between it and the table
const uint32_t kQueue = 0x0043C628;
const uint32_t kPlayerCharacter = 0x0043B15C;
const uint32_t kZero = 0x0018AC58;
const uint32_t kVelocityScale = 0x00170620;
const uint32_t kOne = 0x3F800000;
constexpr uint32_t kKinds = 10;
constexpr uint32_t kSlotTextureRecord = 0x48;

// The message parameter of each kind.
const uint32_t kParameters[kKinds] = {2, 1, 10, 3, 4, 5, 6, 7, 8, 9};

struct Event {
    uint32_t animation, kind;
    uint32_t event = 0, extra = 0;
    uint32_t point[4] = {0, 0, 0, kOne};
    uint32_t choice = 0xFFFFFFFF, value = 0, random = kOne;
};

void dispatch(uint32_t self, const Event& e, uint32_t ra) {
    g_ecx = rd32(self + model::kNode);
    vavodo_call_args(sub_00025E80, ra,
                     {e.animation, e.kind, e.event, e.extra, e.point[0], e.point[1], e.point[2], e.point[3], e.choice,
                      e.value, e.random});
}

// A mark's time fires below the window's end, from its start on, or from 0
// on when the window wraps.
bool in_window(uint32_t t, uint32_t start, uint32_t end) { return t < end && (t >= start || start > end); }

double draw_random(uint32_t ra) {
    vavodo_call(sub_000F8980, ra);
    return vavodo_fpop();
}

// Layer state 2 (near its end) and 1 (ended) become kinds 2 and 1.
void signal_layer(uint32_t self, uint32_t layer_address, uint32_t ra) {
    const uint32_t status = rd32(layer_address + layer::kStatus);
    const uint32_t word = rd32(layer_address + layer::kAnimation);
    if (status == layer::kStatusNearEnd) dispatch(self, {word, kEventNearEnd}, ra);
    if (status == layer::kStatusEnded) dispatch(self, {word, kEventLayerEnd}, ra + 1);
}

// Appends the data events of a layer's window (own set only).
void collect(uint32_t self, uint32_t layer_address, bool backwards, uint32_t ra) {
    const uint32_t word = rd32(layer_address + layer::kAnimation);
    if (word & kOverrideBit) return;
    const uint32_t record = record_in(rd32(self + model::kSet), word & kIndexMask);
    const uint32_t count = record ? rd32(record + animation::kDataEventCount) : 0;
    const uint32_t times = count ? record + rd32(record + animation::kDataEventTicks) : 0;
    const uint32_t events = count ? record + rd32(record + animation::kDataEvents) : 0;
    vavodo_call_cdecl(sub_00027E50, ra,
                      {self + model::kEvents, rd16(layer_address + layer::kPrevious),
                       rd16(layer_address + layer::kCurrent), backwards ? 1u : 0u, times, events, count,
                       static_cast<uint32_t>(rd16(layer_address + layer::kAnimation))});
}

// The record a layer word names; the callers only pass playing animations,
// so a missing one is data gone wrong: reported and skipped.
uint32_t playing_record(uint32_t self, uint32_t word) {
    const uint32_t record = record_named(self, word);
    if (record == 0) VAVODO_LOG_ONCE("[ANIM] animation word %08X of a playing layer names no animation\n", word);
    return record;
}

}  // namespace

// ecx the node; (a1..a11: animation word, kind, data event, extra word,
// point x, y, z, w, choice, value, random): posts the kind's message to the
// node's owner; pops 44.
void sub_00025E80() {
    const uint32_t self = g_ecx;
    uint32_t a[event_message::kArgCount];
    for (uint32_t k = 0; k < event_message::kArgCount; k++) a[k] = vavodo_arg(k);
    const uint32_t point = g_esp + 4 + 4 * event_message::kArgPoint;
    if (rd32(self + node::kOwner) == 0 || a[1] >= kKinds) {
        vavodo_ret(44);
        return;
    }
    // The image's case table: a word outside the dispatcher is followed there.
    const uint32_t target = rd32(kKindCases + 4 * a[1]);
    if (target < kDispatcher || target >= kKindCases) {
        vavodo_ijump(target);
        return;
    }
    const uint32_t kind = a[1];
    if (kind == kEventLayerEnd && rd8(self + node::kPlacing)) {
        if (a[0] != rd32(self + node::kPlaceAnimation)) {
            vavodo_ret(44);
            return;
        }
        wr32(self + node::kPlaceAnimation, 0xFFFFFFFF);
        wr8(self + node::kPlacing, 0);
    }
    if (kind == kEventContact || kind == kEventContactAlt) {
        const uint32_t hooked = rd32(self + node::kOwner);
        if (rd32(hooked + game_object::kClassFlags) & game_object::class_flag::kCharacter) {
            g_ecx = hooked;
            vavodo_call_args(sub_00081B60, 0x00025E81, {point});
        }
    }
    const uint32_t recipient = rd32(self + node::kOwner);
    if (recipient == 0) {
        vavodo_ret(44);
        return;
    }
    if ((rd32(recipient + game_object::kClassFlags) & game_object::class_flag::kCharacterBase) &&
        recipient != rd32(kPlayerCharacter) && rd8(recipient + owner::kQuiet)) {
        vavodo_ret(44);
        return;
    }
    g_ecx = kQueue;
    vavodo_call_args(sub_000C7690, 0x00025E82,
                     {recipient, kParameters[kind], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[0], a[2]});
    vavodo_ret(44);
}

// ecx the model: the event step. Layer signals and a finished blend, then
// the data events of the active layers' windows (layer A's first).
void sub_0002A610() {
    const uint32_t self = g_ecx;
    const uint32_t a = self + model::kLayerA, b = self + model::kLayerB;
    signal_layer(self, a, 0x0002A611);
    signal_layer(self, b, 0x0002A613);
    if (rd32(self + model::kBlendFinished)) dispatch(self, {0xFFFFFFFF, kEventBlendFinished}, 0x0002A615);
    const uint32_t mode = rd32(self + model::kMode);
    if (mode == model::kModeNone) {
        vavodo_ret();
        return;
    }
    const bool backwards = rdf(self + model::kRate) < rdf(kZero);
    const uint32_t list = self + model::kEvents;
    wr32(list + event_list::kCount, 0);
    collect(self, a, backwards, 0x0002A616);
    if (mode == model::kModeBlend) collect(self, b, backwards, 0x0002A617);
    for (uint32_t i = 0; i < rd32(list + event_list::kCount); i++) {
        const uint32_t r = event_list::record(list, i);
        Event e{rd16(r + event_list::kAnimation), kEventData};
        e.event = rd32(r + event_list::kEvent);
        e.extra = rd32(r + event_list::kExtra);
        dispatch(self, e, 0x0002A618);
    }
    vavodo_ret();
}

// The filler bytes before the event step fall into it.
void sub_0002A60D() { vavodo_jump(sub_0002A610); }

// cdecl (list, start, end, backwards, times, events, count, word): appends
// the data events whose ticks lie in the window (16-bit ticks; backwards
// the window's ends change places). The list holds 64 records: the rest of
// a step's events are dropped.
void sub_00027E50() {
    const uint32_t list = vavodo_arg(0), times = vavodo_arg(4), events = vavodo_arg(5);
    uint32_t start = vavodo_arg(1) & 0xFFFF, end = vavodo_arg(2) & 0xFFFF;
    const uint32_t count = vavodo_arg(6) & 0xFFFF, word = vavodo_arg(7) & 0xFFFF;
    if (vavodo_arg(3) & 0xFF) std::swap(start, end);
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t entry = times + 4 * i;
        const uint32_t t = rd16(entry);
        const bool selected = end < start ? (t >= start || t < end) : (t >= start && t < end);
        if (!selected) continue;
        const uint32_t n = rd32(list + event_list::kCount);
        if (n >= event_list::kCapacity) {
            VAVODO_LOG_ONCE("[ANIM] more than 64 animation events in one step; the rest are dropped\n");
            break;
        }
        const uint32_t r = event_list::record(list, n);
        wr16(r + event_list::kAnimation, static_cast<uint16_t>(word));
        wr32(r + event_list::kEvent, events + animation::kDataEventBytes * i);
        wr32(r + event_list::kExtra, rd16(entry + 2));
        wr32(list + event_list::kCount, n + 1);
    }
    vavodo_ret();
}

// ecx the model; (palette, world): the two bone contacts of layer A's
// animation. A contact goes down while its bone falls below both its last
// height and the set's threshold (posting kind 4 or 5 with the world
// point), up while it rises above both; pops 8.
void sub_0002A8C0() {
    const uint32_t self = g_ecx, palette = vavodo_arg(0), world = vavodo_arg(1);
    const uint32_t word = rd32(self + model::kLayerA + layer::kAnimation);
    const uint32_t record = playing_record(self, word);
    const uint32_t mode = record ? rd8(record + animation::kContactMode) : 0;
    if (mode == 0) {
        vavodo_ret(8);
        return;
    }
    const uint32_t kind = mode == 1 ? kEventContact : mode == 2 ? kEventContactAlt : kKinds;
    const uint32_t own = rd32(self + model::kSet);
    const float threshold = rdf(block_of(own) + skeleton_block::kContactThreshold);
    const struct {
        uint32_t chunk, tracker, number;
    } contacts[2] = {{chunk::kContactA, model::kContactA, 3}, {chunk::kContactB, model::kContactB, 2}};
    for (const auto& c : contacts) {
        const uint32_t list = chunk_of(own, c.chunk);
        if (list == 0) continue;
        const uint32_t bone = rd32(list + chunk::kData);
        if (bone == 0xFFFFFFFF) continue;
        const uint32_t row = palette + matrix44::kBytes * (bone + 1) + matrix44::kTranslation;
        const float h = rdf(row + 8);
        const uint32_t tracker = self + c.tracker;
        const float last = rdf(tracker + contact::kHeight);
        if (rd8(tracker + contact::kDown)) {
            if (h > last && h > threshold) wr8(tracker + contact::kDown, 0);
        } else if (h < last && h < threshold) {
            wr8(tracker + contact::kDown, 1);
            if (kind < kKinds) {
                const uint32_t mark = g_esp;
                const uint32_t out = vavodo_locals(32, 16), v = out + 16;
                for (uint32_t k = 0; k < 3; k++) wr32(v + 4 * k, rd32(row + 4 * k));
                g_ecx = world;
                vavodo_call_args(sub_0002F710, 0x0002A8C1, {out, v});
                Event e{word, kind};
                e.extra = c.number;
                for (uint32_t k = 0; k < 4; k++) e.point[k] = rd32(out + 4 * k);
                vavodo_locals_release(mark);
                dispatch(self, e, 0x0002A8C2);
            }
        }
        wrf(tracker + contact::kHeight, h);
    }
    vavodo_ret(8);
}

// ecx the model; (word, start, end): the random-choice items, the single
// mark and the mark list of one layer's window; pops 12.
void sub_0002AB50() {
    const uint32_t self = g_ecx, word = vavodo_arg(0), start = vavodo_arg(1), end = vavodo_arg(2);
    const uint32_t record = playing_record(self, word);
    if (record == 0) {
        vavodo_ret(12);
        return;
    }
    const uint32_t index = word & kIndexMask;
    const uint32_t items = rd32(record + animation::kChoiceCount);
    const uint32_t table = record + rd32(record + animation::kChoiceTable);
    for (uint32_t i = 0; i < items; i++) {
        const uint32_t item = table + rd32(table + 4 * i);
        if (!in_window(rd16(item), start, end)) continue;
        const uint32_t choices = rd16(item + 0xC);
        if (choices == 0) {
            VAVODO_LOG_ONCE("[ANIM] random-choice item without choices in animation %u; skipped\n", index);
            continue;
        }
        const double r1 = draw_random(0x0002AB51);
        const int32_t pick = chop(static_cast<double>(choices) * r1);
        const uint32_t choice = item + rd32(item + 0x10) + 12 * static_cast<uint32_t>(pick);
        const double r2 = draw_random(0x0002AB52);
        const double low = rdf(item + 4), high = rdf(item + 8);
        Event e{index, kEventChoice};
        e.choice = rd16(choice);
        e.value = rd32(choice + 4);
        e.random = vavodo_bits(vavodo_f32(low + (high - low) * r2));
        dispatch(self, e, 0x0002AB53);
    }
    if (in_window(rd16(record + animation::kMarkTick), start, end)) dispatch(self, {index, kEventMark}, 0x0002AB54);
    const uint32_t marks = rd16(record + animation::kMarkCount);
    const uint32_t ticks = record + rd32(record + animation::kMarkTicks);
    if (marks != 0 && ticks != 0) {
        for (uint32_t j = 0; j < marks; j++)
            if (in_window(rd16(ticks + 2 * j), start, end)) dispatch(self, {index, kEventMarkList}, 0x0002AB55);
    }
    vavodo_ret(12);
}

// ecx the model; (palette, word, start, end, world): the bone marks of one
// layer's window, while a paired move places the node of a quiet-capable
// owner: kind 9 with the bone's point in the world; pops 20.
void sub_0002AD40() {
    const uint32_t self = g_ecx, palette = vavodo_arg(0), word = vavodo_arg(1), start = vavodo_arg(2);
    const uint32_t end = vavodo_arg(3), world = vavodo_arg(4);
    const uint32_t node_address = rd32(self + model::kNode);
    const uint32_t owner_address = rd32(node_address + node::kOwner);
    if (!rd8(node_address + node::kPlacing) || owner_address == 0 ||
        !(rd32(owner_address + game_object::kClassFlags) & game_object::class_flag::kCharacterBase)) {
        vavodo_ret(20);
        return;
    }
    const uint32_t set = set_for_word(self, word);
    const uint32_t record = playing_record(self, word);
    const uint32_t offset = record ? rd32(record + animation::kBoneMarks) : 0;
    const uint32_t table = offset ? record + offset : 0;
    const int32_t count = table ? static_cast<int32_t>(rd32(table)) : 0;
    if (count <= 0) {
        vavodo_ret(20);
        return;
    }
    const uint32_t marks = table + rd32(table + 4);
    const uint32_t header = header_of(set);
    const uint32_t base = header + rd32(header + skeleton_header::kPartRecords) + part_record::kRestFrame;
    for (int32_t k = 0; k < count; k++) {
        const uint32_t mark = marks + 8 * static_cast<uint32_t>(k);
        if (!in_window(rd16(mark), start, end)) continue;
        const uint32_t bone = rd32(mark + 4);
        const uint32_t saved = g_esp;
        const uint32_t first = vavodo_locals(2 * matrix44::kBytes, 16), second = first + matrix44::kBytes;
        vavodo_call_args(sub_000FF246, 0x0002AD41, {first, base, palette + matrix44::kBytes * (bone + 1)});
        vavodo_call_args(sub_000FF246, 0x0002AD42, {second, first, world});
        Event e{word, kEventBoneMark};
        e.extra = bone;
        for (uint32_t c = 0; c < 3; c++) e.point[c] = rd32(second + matrix44::kTranslation + 4 * c);
        e.choice = rd16(mark + 2);
        vavodo_locals_release(saved);
        dispatch(self, e, 0x0002AD43);
    }
    vavodo_ret(20);
}

// ecx the node; (i, matrix): hands the matrix to entry i's object, directly
// for entries added by part list, else as a message it handles at once.
// With the half-size switch the object also gets the velocity that carries
// it from the owner's position to the matrix's; pops 8.
void sub_00025FE0() {
    const uint32_t self = g_ecx, i = vavodo_arg(0), matrix = vavodo_arg(1);
    const uint32_t entry = node::attachment(self, i);
    const uint32_t object = rd32(entry + attachment::kObject);
    if (rd8(rd32(self + node::kModel) + model::kHalfSize)) {
        const uint32_t owner_address = rd32(self + node::kOwner);
        const uint32_t mark = g_esp;
        const uint32_t out = vavodo_locals(32, 16), origin = out + 16;
        for (uint32_t c = 0; c < 3; c++) wr32(origin + 4 * c, 0);
        g_ecx = matrix;
        vavodo_call_args(sub_0002F710, 0x00025FE1, {out, origin});
        const double k = rdf(kVelocityScale);
        const bool carried = rd32(owner_address + game_object::kFlags) & game_object::flag::kMotionPending;
        for (uint32_t c = 0; c < 4; c++) {
            const double d =
                static_cast<double>(rdf(out + 4 * c)) - rdf(owner_address + game_object::kPosition + 4 * c);
            double v = d * k;
            if (carried) v += rdf(owner_address + game_object::kMotion + 4 * c);
            wrf(object + game_object::kMotion + 4 * c, vavodo_f32(v));
        }
        vavodo_locals_release(mark);
        wr32(object + game_object::kFlags, rd32(object + game_object::kFlags) | game_object::flag::kMotionPending);
    }
    if (rd16(entry + attachment::kFlag)) {
        g_ecx = object;
        vavodo_call_args(sub_00097980, 0x00025FE2, {matrix});
    } else {
        g_ecx = kQueue;
        vavodo_call_args(sub_000C7730, 0x00025FE3, {object, matrix});
    }
    vavodo_ret(8);
}

// ecx the node; (holder, words, switch): the model keeps the texture record,
// and every attached object gets the three arguments; pops 12.
void sub_000265D0_gen() {
    const uint32_t self = g_ecx, holder = vavodo_arg(0), words = vavodo_arg(1), flag = vavodo_arg(2);
    const uint32_t model_address = rd32(self + node::kModel);
    if (model_address) {
        wr32(model_address + model::kTextureHolder, holder);
        wr32(model_address + model::kTextureWords, rd32(words));
        wr32(model_address + model::kTextureWords + 4, rd32(words + 4));
        wr8(model_address + model::kTextureSwitch, static_cast<uint8_t>(flag));
    }
    for (uint32_t j = 0; j < rd32(self + node::kAttachmentCount); j++) {
        const uint32_t object = rd32(node::attachment(self, j) + attachment::kObject);
        vavodo_vcall_args(object, kSlotTextureRecord, 0x000265D1, {holder, words, flag});
    }
    vavodo_ret(12);
}

// ecx the model; (word): al 1 when the animation's flag byte is set for an
// owner with a contact hook that is not quiet, outside the level's own
// animations; pops 4.
void sub_00029B80() {
    const uint32_t self = g_ecx, word = vavodo_arg(0);
    vavodo_call(sub_000D27E0, 0x00029B81);
    bool pass = (g_eax & 0xFF) == 0;
    const uint32_t owner_address = pass ? rd32(rd32(self + model::kNode) + node::kOwner) : 0;
    pass = pass && owner_address != 0 &&
           (rd32(owner_address + game_object::kClassFlags) & game_object::class_flag::kCharacter) &&
           rd8(owner_address + owner::kQuiet) == 0 && (word & kOverrideBit) == 0;
    const uint32_t record = pass ? record_in(rd32(self + model::kSet), word & kIndexMask) : 0;
    g_eax = record && rd8(record + animation::kFlag) ? 1 : 0;
    vavodo_ret(4);
}

// ecx the model: al 1 when every active layer's animation passes the flag
// test (layer B only asked when layer A passes).
void sub_00029BE0() {
    const uint32_t self = g_ecx;
    const uint32_t mode = rd32(self + model::kMode);
    uint32_t pass = 1;
    if (mode != model::kModeNone) {
        g_ecx = self;
        vavodo_call_args(sub_00029B80, 0x00029BE1, {rd32(self + model::kLayerA + layer::kAnimation)});
        pass = g_eax & 0xFF;
        if (pass && mode >= model::kModeBlend) {
            g_ecx = self;
            vavodo_call_args(sub_00029B80, 0x00029BE2, {rd32(self + model::kLayerB + layer::kAnimation)});
            pass = g_eax & 0xFF;
        }
    }
    g_eax = pass ? 1 : 0;
    vavodo_ret();
}
