// Effect tests' fixtures: EffectBankBuilder lays an effect bank out in guest
// memory from a description (effects, their definitions' emitter entries with
// handler records and params, a texture block, a mesh table) with every
// offset still an offset, as the game reads it from its files; FakeFactory
// answers the handler factory by type id with recording handler fakes at
// fake code addresses (0 for ids it is told to refuse); LoaderFakes stands in
// for the render helpers and the texture-bank routines the loader calls.
// Made after the fixture's set-up, which clears the overrides.
#pragma once
#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "guest/effects/effect_globals.h"
#include "guest/effects/effect_records.h"
#include "guest/effects/free_particle_pool.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"

namespace vavodo_test::effects {

// A word at a byte offset of a record, for fields the description does not name.
using Word = std::pair<uint32_t, uint32_t>;

struct Handler {
    Handler(uint16_t id = 0, uint16_t v = 0, std::vector<Word> w = {})  // NOLINT: a type id is a handler
        : type_id(id), variant(v), words(std::move(w)) {}
    uint16_t type_id = 0;
    uint16_t variant = 0;
    std::vector<Word> words;  // parameters, offsets from the record (from +0x08)
};

struct Params {
    uint8_t colour_a[4] = {10, 20, 30, 40};
    uint8_t colour_b[4] = {110, 120, 130, 140};
    float size_min = 1.0f, size_max = 3.0f;
    float life_min = 2.0f, life_max = 6.0f;
    uint16_t spawn_rate = 10, max_particles = 100;
    uint32_t flags = 0;
    uint32_t start_param = 0, stop_param = 0;  // bits (a float or an integer)
    uint32_t frame_flags = 0;                  // low byte: the frame count
    float period = 1.0f;
    std::vector<uint32_t> frames;  // texture keys; at least the frame count of them is laid out
    std::vector<Word> words;       // further fields
};

struct Emitter {
    uint32_t slot = 0;  // 0..7 of the definition
    Handler spawn{2000};
    std::optional<Handler> update1, update2;
    Handler particle{3000};
    Params params;
};

struct Effect {
    Effect(int32_t i = 1, std::vector<Emitter> e = {}, std::vector<Word> g = {})
        : id(i), emitters(std::move(e)), group_words(std::move(g)) {}
    int32_t id = 1;
    std::vector<Emitter> emitters;
    std::vector<Word> group_words;  // definition fields from +0x20
};

struct Texture {
    Texture(uint32_t k = 0, uint32_t bytes = 0x40, bool good = true)  // NOLINT: a key is a texture
        : key(k), data_bytes(bytes), good_header(good) {}
    uint32_t key = 0;
    uint32_t data_bytes = 0x40;
    bool good_header = true;  // "xb" version 5
};

struct Mesh {
    Mesh(uint32_t i = 0, uint32_t texture = 0, uint32_t model = 0, uint32_t bytes = 0)  // NOLINT: an id is a mesh
        : id(i), texture_data_offset(texture), model_data_offset(model), model_bytes(bytes) {}
    uint32_t id = 0;
    uint32_t texture_data_offset = 0;  // the texture-bank file's +0x11C
    uint32_t model_data_offset = 0;    // the model block's +0x48
    uint32_t model_bytes = 0;          // the model block's +0x4C
};

struct BankDescription {
    uint32_t magic = fx::EffectBank::kMagicWord;
    uint32_t version = fx::EffectBank::kVersionValue;
    std::vector<Effect> effects;
    uint32_t texture_magic = fx::TextureBlock::kMagicWord;
    std::vector<Texture> textures;
    std::vector<Mesh> meshes;
};

// Bank offsets of what was laid out (0 for a record that is not there).
struct BuiltEmitter {
    uint32_t entry = 0, spawn = 0, update1 = 0, update2 = 0, particle = 0, params = 0;
};
struct BuiltBank {
    uint32_t base = 0, bytes = 0;
    uint32_t effect_table = 0, texture_block = 0, texture_data = 0, mesh_table = 0;
    std::vector<uint32_t> definitions;             // per effect
    std::vector<std::vector<BuiltEmitter>> emitters;  // per effect, in description order
    std::vector<uint32_t> texbank_files, model_blocks;  // per mesh
    uint32_t at(uint32_t offset) const { return base + offset; }
};

// A bank of every kind of record: one effect of two emitters (slot 1 with
// both updates and three frame keys, slot 6 bare), textures of keys 7 and 8
// and two meshes.
inline BankDescription every_record_bank() {
    BankDescription d;
    Emitter full;
    full.slot = 1;
    full.update1 = Handler{2002};
    full.update2 = Handler{2003};
    full.params.frame_flags = 3;
    full.params.frames = {7, 8, 9};
    Emitter bare;
    bare.slot = 6;
    d.effects = {{5, {full, bare}}};
    d.textures = {{7, 0x40}, {8, 0x20}};
    d.meshes = {{0x501, 0x10, 0x20, 0x10}, {0x502, 0x30, 0x40, 0x10}};
    return d;
}

// Marks the routine word of every handler record until the loader writes it.
constexpr uint32_t kUnresolved = 0xC0DEC0DE;

class EffectBankBuilder {
public:
    explicit EffectBankBuilder(BankDescription d) : d_(std::move(d)) {}

    uint32_t bytes() const {
        BuiltBank b;
        return place(b);
    }

    // Writes the bank at `base` (zeroed memory of bytes() bytes).
    BuiltBank build(uint32_t base) const {
        BuiltBank b;
        b.base = base;
        b.bytes = place(b);
        write(b);
        return b;
    }

private:
    static uint32_t round16(uint32_t n) { return (n + 15) & ~15u; }
    static uint32_t record_bytes(const Handler& h) {
        uint32_t end = fx::EffectHandlerRecord::kParameters;
        for (const Word& w : h.words) end = std::max(end, w.first + 4);
        return round16(end);
    }
    static uint32_t params_bytes(const Params& p) {
        const uint32_t frames = std::max<uint32_t>(static_cast<uint32_t>(p.frames.size()),
                                                   fx::EmitterParams::frame_count(p.frame_flags));
        uint32_t end = fx::EmitterParams::kFrames + 4 * frames;
        for (const Word& w : p.words) end = std::max(end, w.first + 4);
        return round16(end);
    }

    // Offsets of everything; returns the bank's size.
    uint32_t place(BuiltBank& b) const {
        uint32_t at = fx::EffectBank::kHeaderBytes;
        b.effect_table = at;
        at += round16(fx::EffectTableEntry::kBytes * static_cast<uint32_t>(d_.effects.size()));
        b.definitions.clear();
        b.emitters.clear();
        for (const Effect& e : d_.effects) {
            b.definitions.push_back(at);
            uint32_t def_end = 0x50;
            for (const Word& w : e.group_words) def_end = std::max(def_end, w.first + 4);
            at += round16(def_end);
            std::vector<BuiltEmitter> list;
            for (const Emitter& m : e.emitters) {
                BuiltEmitter o;
                o.entry = at;
                at += round16(fx::EmitterEntry::kBytes);
                o.spawn = at;
                at += record_bytes(m.spawn);
                if (m.update1) {
                    o.update1 = at;
                    at += record_bytes(*m.update1);
                }
                if (m.update2) {
                    o.update2 = at;
                    at += record_bytes(*m.update2);
                }
                o.particle = at;
                at += record_bytes(m.particle);
                o.params = at;
                at += params_bytes(m.params);
                list.push_back(o);
            }
            b.emitters.push_back(list);
        }
        b.texture_block = at;
        at += fx::TextureBlock::kRecords + fx::TextureRecord::kBytes * static_cast<uint32_t>(d_.textures.size());
        b.texture_data = at;
        for (const Texture& t : d_.textures) at += round16(t.data_bytes);
        at = round16(at + 16);
        b.mesh_table = at;
        at += round16(fx::BankMeshEntry::kBytes * static_cast<uint32_t>(d_.meshes.size()));
        b.texbank_files.clear();
        b.model_blocks.clear();
        for (size_t j = 0; j < d_.meshes.size(); j++) {
            b.texbank_files.push_back(at);
            at += 0x120;
            b.model_blocks.push_back(at);
            at += 0x50;
        }
        return at;
    }

    static void write_words(uint32_t record, const std::vector<Word>& words) {
        for (const Word& w : words) wr32(record + w.first, w.second);
    }
    static void write_handler(uint32_t record, const Handler& h) {
        wr16(record + fx::EffectHandlerRecord::kTypeId, h.type_id);
        wr16(record + fx::EffectHandlerRecord::kVariant, h.variant);
        wr32(record + fx::EffectHandlerRecord::kRoutine, kUnresolved);
        write_words(record, h.words);
    }
    static void write_params(uint32_t at, const Params& p) {
        using P = fx::EmitterParams;
        for (uint32_t c = 0; c < 4; c++) {
            wr8(at + P::kColourA + c, p.colour_a[c]);
            wr8(at + P::kColourB + c, p.colour_b[c]);
        }
        wrf(at + P::kSizeMin, p.size_min);
        wrf(at + P::kSizeMax, p.size_max);
        wrf(at + P::kLifeMin, p.life_min);
        wrf(at + P::kLifeMax, p.life_max);
        wr16(at + P::kSpawnRate, p.spawn_rate);
        wr16(at + P::kMaxParticles, p.max_particles);
        wr32(at + P::kFlags, p.flags);
        wr32(at + P::kStartParam, p.start_param);
        wr32(at + P::kStopParam, p.stop_param);
        wr32(at + P::kFrameFlags, p.frame_flags);
        wrf(at + P::kPeriod, p.period);
        for (size_t k = 0; k < p.frames.size(); k++) wr32(P::frame(at, static_cast<uint32_t>(k)), p.frames[k]);
        write_words(at, p.words);
    }

    void write(const BuiltBank& b) const {
        using fx::EffectBank;
        const uint32_t base = b.base;
        wr32(base + EffectBank::kMagic, d_.magic);
        wr32(base + EffectBank::kVersion, d_.version);
        wr32(base + EffectBank::kEffectCount, static_cast<uint32_t>(d_.effects.size()));
        wr32(base + EffectBank::kTextureBlock, b.texture_block);
        wr32(base + EffectBank::kMeshCount, static_cast<uint32_t>(d_.meshes.size()));
        wr32(base + EffectBank::kMeshTable, b.mesh_table);
        wr32(base + EffectBank::kEffectTable, b.effect_table);
        for (size_t e = 0; e < d_.effects.size(); e++) {
            const Effect& effect = d_.effects[e];
            const uint32_t entry = base + b.effect_table + fx::EffectTableEntry::kBytes * static_cast<uint32_t>(e);
            wr32(entry + fx::EffectTableEntry::kId, static_cast<uint32_t>(effect.id));
            wr32(entry + fx::EffectTableEntry::kDefinition, b.definitions[e]);
            const uint32_t def = base + b.definitions[e];
            write_words(def, effect.group_words);
            for (size_t m = 0; m < effect.emitters.size(); m++) {
                const Emitter& em = effect.emitters[m];
                const BuiltEmitter& o = b.emitters[e][m];
                wr32(fx::EffectDefinition::slot(def, em.slot), o.entry);
                const uint32_t me = base + o.entry;
                wr32(me + fx::EmitterEntry::kSpawnRecord, o.spawn);
                wr32(me + fx::EmitterEntry::kUpdate1Record, o.update1);
                wr32(me + fx::EmitterEntry::kUpdate2Record, o.update2);
                wr32(me + fx::EmitterEntry::kParticleRecord, o.particle);
                wr32(me + fx::EmitterEntry::kParams, o.params);
                write_handler(base + o.spawn, em.spawn);
                if (em.update1) write_handler(base + o.update1, *em.update1);
                if (em.update2) write_handler(base + o.update2, *em.update2);
                write_handler(base + o.particle, em.particle);
                write_params(base + o.params, em.params);
            }
        }
        const uint32_t block = base + b.texture_block;
        wr32(block + fx::TextureBlock::kMagic, d_.texture_magic);
        wr32(block + fx::TextureBlock::kCount, static_cast<uint32_t>(d_.textures.size()));
        wr32(block + fx::TextureBlock::kDataOffset, b.texture_data);
        uint32_t data = 0;
        for (size_t i = 0; i < d_.textures.size(); i++) {
            const Texture& t = d_.textures[i];
            const uint32_t r = fx::TextureBlock::record(block, static_cast<uint32_t>(i));
            if (t.good_header) {
                wr16(r + fx::TextureRecord::kSignature, 0x6278);  // "xb"
                wr16(r + fx::TextureRecord::kSignature + 2, 5);
            }
            wr32(r + fx::TextureRecord::kResource + 4, data);  // its data's offset in the block's data
            wr32(r + fx::TextureRecord::kDataBytes, t.data_bytes);
            wr32(r + fx::TextureRecord::kKey, t.key);
            data += round16(t.data_bytes);
        }
        for (size_t j = 0; j < d_.meshes.size(); j++) {
            const Mesh& m = d_.meshes[j];
            const uint32_t row = base + b.mesh_table + fx::BankMeshEntry::kBytes * static_cast<uint32_t>(j);
            wr32(row + fx::BankMeshEntry::kId, m.id);
            wr32(row + fx::BankMeshEntry::kTextureBank, b.texbank_files[j]);
            wr32(row + fx::BankMeshEntry::kModelBlock, b.model_blocks[j]);
            wr32(base + b.texbank_files[j] + fx::kTextureBankDataOffset, m.texture_data_offset);
            const uint32_t model = base + b.model_blocks[j];
            wr32(model + fx::ModelBlock::kDataOffset, m.model_data_offset);
            wr32(model + fx::ModelBlock::kDataBytes, m.model_bytes);
        }
    }

    BankDescription d_;
};

// The handler factory faked: each type id it is asked for is answered with
// the fake code address of a recording handler of its own (made on first
// use), or 0 for a refused id. Handlers are guest cdecl (emitter, record,
// dt or particle); a handler's answer (al for the particle slot) comes from
// its script, a function of the call (0 when none is set).
class FakeFactory {
public:
    struct HandlerCall {
        uint32_t emitter, record, third;  // third: dt's bits or the particle
        uint32_t esi, ebx;                // at the call
        uint32_t ra;
    };
    struct HandlerFake {
        explicit HandlerFake(uint16_t id) : type_id(id), fn(0, 0) { fn.args(3); }
        uint16_t type_id;
        FakeFn fn;
        uint32_t code = 0;
        std::vector<HandlerCall> calls;
        std::function<uint32_t(const HandlerCall&)> answer;  // eax; null = 0
    };

    // `scratch`: a guest word the fake code addresses pass through.
    explicit FakeFactory(uint32_t scratch) : scratch_(scratch) {
        factory.args(2).body([this](const FakeCall& c) {
            const uint16_t id = static_cast<uint16_t>(c.arg(0));
            ids.push_back(id);
            g_eax = refused_.count(id) ? 0 : handler(id).code;
        });
    }

    void refuse(uint16_t id) { refused_[id] = true; }

    HandlerFake& handler(uint16_t id) {
        for (HandlerFake& h : handlers_)
            if (h.type_id == id) return h;
        HandlerFake& h = handlers_.emplace_back(id);
        FakeVtable(scratch_).slot(0, h.fn);
        h.code = rd32(scratch_);
        h.fn.body([&h](const FakeCall& c) {
            const HandlerCall call{c.arg(0), c.arg(1), c.arg(2), c.esi, c.ebx, c.ra};
            h.calls.push_back(call);
            g_eax = h.answer ? h.answer(call) : 0;
        });
        return h;
    }
    uint32_t code(uint16_t id) { return handler(id).code; }

    FakeFn factory{0x00036130, 0};
    std::vector<uint16_t> ids;  // the type ids asked for, in order

private:
    uint32_t scratch_;
    std::map<uint16_t, bool> refused_;
    std::deque<HandlerFake> handlers_;
};

// The loader's other callees: render helpers, protections, debug values and
// the texture-bank routines, each recording its arguments.
struct LoaderFakes {
    // `quad_header`: where the vertex buffer's header lies; `quad_data`: the
    // writable address the lock answers.
    LoaderFakes(uint32_t quad_header, uint32_t quad_data) {
        make_buffer.args(3).body([quad_header](const FakeCall& c) { wr32(c.arg(1), quad_header); });
        lock.returns_eax(quad_data);
        check_texture.args(1).returns_eax(1);
        register_data.args(2);
        debug_value.args(4);
        publish.args(2);
        // The object's first word holds the file; its data offset is the file's +0x11C.
        load_texbank.body([](const FakeCall& c) { wr32(c.ecx, c.arg(0)); });
        texbank_offset.body([](const FakeCall& c) { g_eax = rd32(rd32(c.ecx) + fx::kTextureBankDataOffset); });
        texbank_size.body([this](const FakeCall&) { g_eax = 0x300 + 0x10 * static_cast<uint32_t>(texbank_size.calls.size()); });
    }

    FakeFn debug_value{0x000E51B0, 0};
    FakeFn make_buffer{0x000DFEC0, 0};
    FakeFn lock{0x001191B0, 8};
    FakeFn check_texture{0x000E2070, 0};
    FakeFn register_data{0x000DFE60, 0};
    FakeFn protect{0x000F8A33, 12};
    FakeFn load_texbank{0x0003D660, 8};
    FakeFn texbank_offset{0x0003E020, 0};
    FakeFn texbank_size{0x0003E030, 0};
    FakeFn publish{0x000E4E00, 0};
};

// The game pool's allocation faked: the first `limit` requests are served
// from `alloc` (the test's heap), the later ones answered 0.
class FakeGamePool {
public:
    explicit FakeGamePool(std::function<uint32_t(uint32_t)> alloc) : alloc_(std::move(alloc)) {
        fn.args(1).body([this](const FakeCall& c) { g_eax = served_ < limit_ ? (served_++, alloc_(c.arg(0))) : 0; });
    }
    void serve(uint32_t limit) {
        limit_ = limit;
        served_ = 0;
    }
    FakeFn fn{0x000E6B50, 0};

private:
    std::function<uint32_t(uint32_t)> alloc_;
    uint32_t limit_ = 0xFFFFFFFF, served_ = 0;
};

// The real reset and emitter allocation on `group`; al of the allocation.
inline uint8_t make_group(uint32_t group) {
    g_ecx = group;
    vavodo_call(sub_0003B440, 0x00012345);
    g_ecx = group;
    vavodo_call(sub_0003B6D0, 0x00012345);
    return static_cast<uint8_t>(g_eax);
}

// n bare records from the pool pushed at the head of the emitter's list, its
// count raised; the new records in list order (the head first).
inline std::vector<uint32_t> hand_particles(uint32_t emitter, uint32_t n) {
    std::vector<uint32_t> taken;
    for (uint32_t i = 0; i < n; i++) {
        vavodo_call(sub_00036CE0, 0x00012345);
        const uint32_t q = g_eax;
        wr32(q + fx::EffectParticle::kLink, rd32(emitter + fx::EffectEmitter::kFirstParticle));
        wr32(emitter + fx::EffectEmitter::kFirstParticle, q);
        taken.insert(taken.begin(), q);
    }
    wr16(emitter + fx::EffectEmitter::kParticleCount,
         static_cast<uint16_t>(rd16(emitter + fx::EffectEmitter::kParticleCount) + n));
    return taken;
}

// The free list's records in order (stops after `limit`, against a cycle).
inline std::vector<uint32_t> free_list(size_t limit = fx::kParticleCount + 1) {
    std::vector<uint32_t> out;
    for (uint32_t q = rd32(fx::g_fx_free_particles); q != 0 && out.size() < limit;
         q = rd32(q + fx::EffectParticle::kLink))
        out.push_back(q);
    return out;
}

// An emitter's list in order.
inline std::vector<uint32_t> emitter_list(uint32_t emitter, size_t limit = fx::kParticleCount + 1) {
    std::vector<uint32_t> out;
    for (uint32_t q = rd32(emitter + fx::EffectEmitter::kFirstParticle); q != 0 && out.size() < limit;
         q = rd32(q + fx::EffectParticle::kLink))
        out.push_back(q);
    return out;
}

}  // namespace vavodo_test::effects
