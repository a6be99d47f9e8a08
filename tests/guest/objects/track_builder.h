// Builds the key tables and tracks of the track tests in guest memory: a
// KeyTable of 12-, 32- or 40-byte keys, and a view of a SplineTrack placed
// in a zeroed owner record. The test hands in the guest blocks (from its
// fixture's heap), so the builder works with any fixture.
#pragma once
#include <cstdint>

#include "guest/objects/spline_track.h"
#include "runtime/guest_memory.h"

namespace vavodo_test {

struct Vec4f {
    float x, y, z, w;
};

inline void put_vec4(uint32_t p, Vec4f v) {
    wrf(p, v.x);
    wrf(p + 4, v.y);
    wrf(p + 8, v.z);
    wrf(p + 12, v.w);
}

inline Vec4f get_vec4(uint32_t p) {
    return {rdf(p), rdf(p + 4), rdf(p + 8), rdf(p + 12)};
}

class KeyTable {
public:
    // Bytes a table of `count` keys of `stride` bytes needs.
    static uint32_t bytes(uint32_t stride, uint32_t count) { return spline_track::kTableKeys + stride * count; }

    KeyTable(uint32_t address, uint32_t stride, uint16_t count) : address_(address), stride_(stride) {
        wr16(address + spline_track::kTableCount, count);
    }

    uint32_t address() const { return address_; }
    uint32_t keys() const { return address_ + spline_track::kTableKeys; }
    uint32_t key(uint32_t i) const { return keys() + stride_ * i; }

    KeyTable& head(uint32_t i, uint32_t ease, float duration) {
        wr32(key(i) + spline_track::kKeyEase, ease);
        wrf(key(i) + spline_track::kKeyDuration, duration);
        return *this;
    }
    // 12-byte keys.
    KeyTable& scalar(uint32_t i, float v) {
        wrf(key(i) + spline_track::kKeyValue, v);
        return *this;
    }
    // 32-byte keys: position and tangent.
    KeyTable& point(uint32_t i, float x, float y, float z) {
        wrf(key(i) + spline_track::kKeyValue, x);
        wrf(key(i) + spline_track::kKeyValue + 4, y);
        wrf(key(i) + spline_track::kKeyValue + 8, z);
        return *this;
    }
    KeyTable& tangent3(uint32_t i, float x, float y, float z) {
        wrf(key(i) + spline_track::kKeyTangent3, x);
        wrf(key(i) + spline_track::kKeyTangent3 + 4, y);
        wrf(key(i) + spline_track::kKeyTangent3 + 8, z);
        return *this;
    }
    // 40-byte keys: value and tangent.
    KeyTable& value4(uint32_t i, Vec4f v) {
        put_vec4(key(i) + spline_track::kKeyValue, v);
        return *this;
    }
    KeyTable& tangent4(uint32_t i, Vec4f v) {
        put_vec4(key(i) + spline_track::kKeyTangent4, v);
        return *this;
    }

private:
    uint32_t address_, stride_;
};

// A SplineTrack at `offset` inside an owner record the test allocated zeroed.
class Track {
public:
    Track(uint32_t owner, uint32_t offset) : at_(owner + offset) {}
    uint32_t at() const { return at_; }

    float time() const { return rdf(at_ + spline_track::kTime); }
    uint16_t kind() const { return rd16(at_ + spline_track::kKind); }
    uint16_t remaining() const { return rd16(at_ + spline_track::kRemaining); }
    float length_scale() const { return rdf(at_ + spline_track::kLengthScale); }
    float total() const { return rdf(at_ + spline_track::kTotal); }
    uint32_t arc_table() const { return rd32(at_ + spline_track::kArcTable); }
    uint32_t from() const { return rd32(at_ + spline_track::kFrom); }
    uint32_t to() const { return rd32(at_ + spline_track::kTo); }
    uint32_t reported() const { return rd32(at_ + spline_track::kReported); }
    float value() const { return rdf(at_ + spline_track::kValue); }
    Vec4f value4() const { return get_vec4(at_ + spline_track::kValue); }

    Track& set_time(float v) {
        wrf(at_ + spline_track::kTime, v);
        return *this;
    }
    Track& set_kind(uint16_t v) {
        wr16(at_ + spline_track::kKind, v);
        return *this;
    }
    Track& set_remaining(uint16_t v) {
        wr16(at_ + spline_track::kRemaining, v);
        return *this;
    }
    Track& set_length_scale(float v) {
        wrf(at_ + spline_track::kLengthScale, v);
        return *this;
    }
    Track& set_total(float v) {
        wrf(at_ + spline_track::kTotal, v);
        return *this;
    }
    Track& set_arc_table(uint32_t v) {
        wr32(at_ + spline_track::kArcTable, v);
        return *this;
    }
    Track& set_from(uint32_t v) {
        wr32(at_ + spline_track::kFrom, v);
        return *this;
    }
    Track& set_to(uint32_t v) {
        wr32(at_ + spline_track::kTo, v);
        return *this;
    }
    Track& set_reported(uint32_t v) {
        wr32(at_ + spline_track::kReported, v);
        return *this;
    }
    Track& set_value(float v) {
        wrf(at_ + spline_track::kValue, v);
        return *this;
    }
    Track& set_value4(Vec4f v) {
        put_vec4(at_ + spline_track::kValue, v);
        return *this;
    }

private:
    uint32_t at_;
};

}  // namespace vavodo_test
