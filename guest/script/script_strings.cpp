// The name hash and the interned-string lookup: the string of a text is the
// first string of the text's bucket with the same hash; characters are never
// compared, and nothing creates a string.
#include "guest/script/script_state.h"
#include "guest/script/script_values.h"

namespace script {

namespace {

// A bucket chain longer than this is a loop in a damaged image.
const uint32_t kChainLimit = 0x100000;

}  // namespace

uint32_t name_hash(uint32_t text) {
    uint32_t h = 0;
    for (uint32_t p = text;; p++) {
        const int8_t c = static_cast<int8_t>(rd8(p));
        if (c == 0) break;
        h = h + static_cast<uint32_t>(static_cast<int32_t>(c)) + (h << (c & 7));
    }
    return h;
}

// A bucket word or a string of the chain outside the loaded image ends
// the walk: the text has no string.
uint32_t interned_string(uint32_t state, uint32_t hash) {
    const uint32_t buckets = rd32(state + ScriptState::kBuckets);
    const uint32_t bucket = rd32(state + ScriptState::kBucketArray) + 4 * (hash & (buckets - 1));
    if (!in_state_image(state, bucket, 4)) {
        VAVODO_LOG_ONCE("[SCRIPT] string bucket %08X outside the image\n", bucket);
        return 0;
    }
    uint32_t s = rd32(bucket);
    for (uint32_t n = 0; s != 0; n++, s = rd32(s + ScriptString::kChain)) {
        if (n == kChainLimit) {
            VAVODO_LOG_ONCE("[SCRIPT] string chain of bucket %u does not end\n", hash & (buckets - 1));
            return 0;
        }
        if (!in_state_image(state, s, ScriptString::kChars)) {
            VAVODO_LOG_ONCE("[SCRIPT] string %08X outside the image\n", s);
            return 0;
        }
        if (rd32(s + ScriptString::kHash) == hash) return s;
    }
    return 0;
}

}  // namespace script

using namespace script;

// (text): eax the name hash; pops 0.
void sub_000B4910() {
    g_eax = name_hash(vavodo_arg(0));
    vavodo_ret();
}

// (state, text): eax the interned string of the text's hash, or 0; pops 0.
void sub_000B4940() {
    g_eax = interned_string(vavodo_arg(0), name_hash(vavodo_arg(1)));
    vavodo_ret();
}

// (state, text): the same lookup, the string-creation entry that creates
// nothing; pops 0.
void sub_000B4990() {
    g_eax = interned_string(vavodo_arg(0), name_hash(vavodo_arg(1)));
    vavodo_ret();
}
