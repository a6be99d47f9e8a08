// ScriptImageBuilder: a script state built on the host and written into
// guest memory, either planted at a fixed base (pointers as addresses) or as
// a relocatable image (pointers as offsets, with the relocation list), the
// form level files carry. Records are named by their offset from the image
// base (`Ref`); `at(ref)` gives the guest address once the image is placed.
//
//   ScriptImageBuilder b;
//   const Ref name = b.string("spawn");
//   b.global(name, Value::c_function(b.c_closure(0x00123450)));
//   b.plant(base);                     // or: image = b.relocatable(header)
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "guest/script/script_layout.h"
#include "runtime/vavodo.h"

namespace vavodo_test {

using Ref = uint32_t;
const Ref kNullRef = 0xFFFFFFFF;

// The game's name hash, computed independently of the translated one.
inline uint32_t test_name_hash(const std::string& text) {
    uint32_t h = 0;
    for (unsigned char byte : text) {
        const int32_t c = static_cast<int8_t>(byte);
        h = h + static_cast<uint32_t>(c) + (h << (c & 7));
    }
    return h;
}

// A value as the builder stores it: a payload that is a Ref is relocated.
struct Value {
    int32_t tag = script::kTagNil;
    uint32_t payload = 0;
    bool payload_is_ref = false;
    static Value nil() { return {}; }
    static Value number(float f) {
        uint32_t w;
        std::memcpy(&w, &f, 4);
        return {script::kTagNumber, w, false};
    }
    static Value object(int32_t tag, Ref r) { return {tag, r, true}; }
    static Value string(Ref r) { return object(script::kTagString, r); }
    static Value table(Ref r) { return object(script::kTagTable, r); }
    static Value function(Ref r) { return object(script::kTagFunction, r); }
    static Value raw(int32_t tag, uint32_t word) { return {tag, word, false}; }
};

// The small assembler: an instruction is its opcode and the operand bits
// above the opcode's six, encoded in 1, 2 or 4 bytes by the opcode's
// length in the size table the test plants.
struct Instruction {
    uint8_t op;
    uint32_t operand;
};
// Operands: A and B of a 4-byte word, S biased as U - 0x1FFFFFF, S2 as
// U2 - 511.
inline uint32_t operand_ab(uint32_t a, uint32_t b) { return (a << 9) | b; }
inline uint32_t operand_s(int32_t s) { return static_cast<uint32_t>(s + 0x1FFFFFF); }
inline uint32_t operand_s2(int32_t s) { return static_cast<uint32_t>(s + 511); }

inline std::vector<uint8_t> assemble(const std::vector<Instruction>& program, const uint8_t (&lengths)[64]) {
    std::vector<uint8_t> code;
    for (const Instruction& i : program) {
        const uint32_t word = (i.operand << 6) | (i.op & 0x3Fu);
        for (uint32_t k = 0; k < lengths[i.op & 0x3F]; k++) code.push_back(static_cast<uint8_t>(word >> (8 * k)));
    }
    return code;
}

class ScriptImageBuilder {
public:
    // A state with `stack_slots` stack slots, `buckets` string buckets
    // (a power of two) and a globals table of `global_nodes` nodes.
    explicit ScriptImageBuilder(uint32_t stack_slots = 64, uint32_t buckets = 8, uint32_t global_nodes = 8)
        : stack_slots_(stack_slots), buckets_(buckets) {
        using S = script::ScriptState;
        grow(80);
        stack_ = reserve(stack_slots * 8);
        for (uint32_t i = 0; i < stack_slots; i++) put32(stack_ + 8 * i, script::kTagNil);
        ref(S::kTop, stack_);
        ref(S::kStack, stack_);
        ref(S::kStackLast, stack_ + 8 * (stack_slots - 1));
        put32(S::kStackSize, stack_slots);
        ref(S::kCBase, stack_);
        put32(S::kCFunctionCount, 0x5A5A);  // overwritten by the loader
        put32(S::kCFunctions, 0xA5A5A5A5);
        ref(S::kProtos, kNullRef);
        ref(S::kTables, kNullRef);
        put32(S::kBuckets, buckets);
        bucket_array_ = reserve(4 * buckets);
        ref(S::kBucketArray, bucket_array_);
        bucket_last_.assign(buckets, kNullRef);
        for (uint32_t i = 0; i < buckets; i++) ref(bucket_array_ + 4 * i, kNullRef);
        put32(S::kHooksAllowed, 1);
        globals_ = table(global_nodes);
        ref(S::kGlobals, globals_);
    }

    static Ref state() { return 0; }
    Ref stack() const { return stack_; }
    Ref globals() const { return globals_; }
    uint32_t stack_slots() const { return stack_slots_; }

    // An interned string of `text`, appended to its bucket's chain; `hash`
    // overrides the stored hash (a collision planted by hand).
    Ref string(const std::string& text) { return string_with_hash(text, test_name_hash(text)); }
    Ref string_with_hash(const std::string& text, uint32_t hash) {
        const Ref s = reserve(20 + static_cast<uint32_t>(text.size()) + 1);
        put32(s + 0, hash);
        put32(s + 8, static_cast<uint32_t>(text.size()));
        ref(s + 12, kNullRef);
        std::memcpy(&bytes_[s + 20], text.data(), text.size());
        const uint32_t b = hash & (buckets_ - 1);
        ref(bucket_last_[b] == kNullRef ? bucket_array_ + 4 * b : bucket_last_[b] + 12, s);
        bucket_last_[b] = s;
        return s;
    }

    // A table of `size` nodes (a power of two), all free, first-free the
    // last node, at the head of the state's table list.
    Ref table(uint32_t size) {
        using T = script::ScriptTable;
        const Ref t = reserve(T::kBytes);
        const Ref nodes = reserve(20 * size);
        ref(t + T::kNodes, nodes);
        put32(t + T::kTagWord, 4);
        put32(t + T::kSize, size);
        ref(t + T::kFirstFree, nodes + 20 * (size - 1));
        ref(t + T::kNext, tables_head_);
        ref(t + T::kMark, t);
        tables_head_ = t;
        ref(script::ScriptState::kTables, t);
        for (uint32_t i = 0; i < size; i++) {
            put32(nodes + 20 * i, script::kTagNil);
            put32(nodes + 20 * i + 8, script::kTagNil);
            ref(nodes + 20 * i + 16, kNullRef);
        }
        return t;
    }
    Ref node(Ref table, uint32_t index) const { return get32(table) + 20 * index; }
    // Node `index` of `table` by hand: its key, value and chain link.
    void set_node(Ref table, uint32_t index, Value key, Value value, Ref next = kNullRef) {
        const Ref n = node(table, index);
        put_value(n, key);
        put_value(n + 8, value);
        ref(n + 16, next == kNullRef ? kNullRef : node(table, next));
    }
    void set_first_free(Ref table, uint32_t index) { ref(table + 12, node(table, index)); }

    Ref c_closure(uint32_t code) {
        const Ref c = reserve(16);
        put32(c, code);
        put16(c + 12, 1);
        return c;
    }
    Ref script_closure(Ref proto) {
        const Ref c = reserve(16);
        ref(c, proto);
        put16(c + 12, 0);
        return c;
    }
    // A prototype with its code bytes (later issues extend it).
    Ref proto(const std::vector<uint8_t>& code, int16_t params = 0, int16_t max_stack = 8) {
        const Ref p = reserve(72);
        const Ref c = reserve(static_cast<uint32_t>(code.size()) + 1);
        if (!code.empty()) std::memcpy(&bytes_[c], code.data(), code.size());
        ref(p + 0, kNullRef);
        ref(p + 8, kNullRef);
        ref(p + 24, c);
        put16(p + 32, static_cast<uint16_t>(params));
        put16(p + 36, static_cast<uint16_t>(max_stack));
        ref(p + 44, kNullRef);
        ref(p + 56, kNullRef);
        ref(p + 64, kNullRef);
        return p;
    }

    // Prototype fields beyond the code.
    void set_strings(Ref proto, const std::vector<Ref>& strings) {
        const Ref a = reserve(4 * static_cast<uint32_t>(strings.size()) + 4);
        for (uint32_t i = 0; i < strings.size(); i++) ref(a + 4 * i, strings[i]);
        ref(proto + 8, a);
    }
    void set_numbers(Ref proto, const std::vector<float>& numbers) {
        const Ref a = reserve(4 * static_cast<uint32_t>(numbers.size()) + 4);
        for (uint32_t i = 0; i < numbers.size(); i++) std::memcpy(&bytes_[a + 4 * i], &numbers[i], 4);
        ref(proto + 0, a);
    }
    void set_varargs(Ref proto) { put16(proto + 34, 1); }
    // Line information: a non-negative entry is the index where the next
    // line starts, -k before it advances the line by 1 + k.
    void set_line_info(Ref proto, const std::vector<int32_t>& entries) {
        const Ref a = reserve(4 * static_cast<uint32_t>(entries.size()));
        for (uint32_t i = 0; i < entries.size(); i++) put32(a + 4 * i, static_cast<uint32_t>(entries[i]));
        ref(proto + 44, a);
    }
    struct Local {
        Ref name;
        uint32_t start, end;
    };
    void set_locals(Ref proto, const std::vector<Local>& locals) {
        const Ref a = reserve(12 * static_cast<uint32_t>(locals.size()) + 4);
        for (uint32_t i = 0; i < locals.size(); i++) {
            ref(a + 12 * i, locals[i].name);
            put32(a + 12 * i + 4, locals[i].start);
            put32(a + 12 * i + 8, locals[i].end);
        }
        put32(proto + 52, static_cast<uint32_t>(locals.size()));
        ref(proto + 56, a);
    }

    // Stack slot i (0 = the first) holds `v`; the top is `count` slots up.
    void stack_value(uint32_t i, Value v) { put_value(stack_ + 8 * i, v); }
    void set_top(uint32_t count) { ref(script::ScriptState::kTop, stack_ + 8 * count); }
    void set_c_base(uint32_t slot) { ref(script::ScriptState::kCBase, stack_ + 8 * slot); }

    // Raw words, for fields this builder does not name.
    void put32(Ref at, uint32_t v) { std::memcpy(&bytes_[at], &v, 4); }
    void put16(Ref at, uint16_t v) { std::memcpy(&bytes_[at], &v, 2); }
    uint32_t get32(Ref at) const {
        uint32_t v;
        std::memcpy(&v, &bytes_[at], 4);
        return v;
    }
    // A pointer field to `target` (kNullRef: a null pointer).
    void ref(Ref at, Ref target) {
        put32(at, target);
        for (Ref f : fields_)
            if (f == at) return;
        fields_.push_back(at);
    }
    // Takes a field out of the relocation list: its word is used as stored.
    void unlist(Ref at) { fields_.erase(std::remove(fields_.begin(), fields_.end(), at), fields_.end()); }
    void put_value(Ref at, Value v) {
        put32(at, static_cast<uint32_t>(v.tag));
        if (v.payload_is_ref) ref(at + 4, v.payload);
        else put32(at + 4, v.payload);
    }
    Ref reserve(uint32_t n) {
        const Ref r = static_cast<Ref>(bytes_.size());
        grow((n + 3) & ~3u);
        return r;
    }

    uint32_t proper_bytes() const { return static_cast<uint32_t>(bytes_.size()); }
    uint32_t relocation_count() const { return static_cast<uint32_t>(fields_.size()); }
    // Bytes of the relocatable form: count, list, image proper.
    uint32_t relocatable_bytes() const { return 4 + 4 * relocation_count() + proper_bytes(); }

    // Writes the image with pointers as addresses at `base`.
    uint32_t plant(uint32_t base) {
        base_ = base;
        for (uint32_t i = 0; i < bytes_.size(); i++) wr8(base + i, bytes_[i]);
        for (Ref f : fields_) {
            const uint32_t v = get32(f);
            wr32(base + f, v == kNullRef ? 0 : base + v);
        }
        return base;
    }
    // Writes the relocatable form at `header`; returns `header`. The image
    // base then is header + 4 + 4N.
    uint32_t relocatable(uint32_t header) {
        wr32(header, relocation_count());
        for (uint32_t i = 0; i < fields_.size(); i++) wr32(header + 4 + 4 * i, fields_[i]);
        base_ = header + 4 + 4 * relocation_count();
        for (uint32_t i = 0; i < bytes_.size(); i++) wr8(base_ + i, bytes_[i]);
        return header;
    }
    uint32_t base() const { return base_; }
    uint32_t at(Ref r) const { return base_ + r; }

private:
    void grow(uint32_t n) { bytes_.resize(bytes_.size() + n, 0); }

    uint32_t stack_slots_, buckets_;
    std::vector<uint8_t> bytes_;
    std::vector<Ref> fields_;
    std::vector<Ref> bucket_last_;
    Ref stack_ = 0, bucket_array_ = 0, globals_ = 0, tables_head_ = kNullRef;
    uint32_t base_ = 0;
};

}  // namespace vavodo_test
