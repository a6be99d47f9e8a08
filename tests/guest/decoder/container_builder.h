// ContainerBuilder: the bytes of a compressed-audio container (the header
// object with its inner objects, the packet area's opening and the packets),
// with the image's identifiers planted at their addresses with odd values so
// that the readers must compare against the image's copies.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/guest_memory.h"

namespace vavodo_test {

class ContainerBuilder {
public:
    using Bytes = std::vector<uint8_t>;

    static constexpr uint32_t kHeader = 0x0015A568, kPacketLayout = 0x0015A578, kStream = 0x0015A588,
                              kStream2 = 0x0015A638, kTextLengths = 0x0015A598, kTagTable = 0x0015A608,
                              kAttached = 0x0015A628, kAudioKind = 0x0015A5E8, kCorrection9 = 0x0015A5D8,
                              kCorrection8 = 0x0015A5C8;
    // An identifier the image does not hold (the packet area's opening, unknown objects).
    static constexpr uint32_t kUnknown = 0;

    // The identifiers at their image addresses: sixteen bytes each, all different.
    static void plant_identifiers() {
        const uint32_t ids[] = {kHeader,   kPacketLayout, kStream,   kStream2,     kTextLengths,
                                kTagTable, kAttached,     kAudioKind, kCorrection9, kCorrection8};
        uint8_t seed = 0x31;
        for (uint32_t at : ids)
            for (uint32_t i = 0; i < 16; i++) wr8(at + i, static_cast<uint8_t>(seed++ * 7));
    }
    static Bytes id(uint32_t at) {
        Bytes b(16, 0xEE);
        if (at != kUnknown)
            for (uint32_t i = 0; i < 16; i++) b[i] = rd8(at + i);
        return b;
    }
    static void put16(Bytes& b, uint32_t v) {
        b.push_back(static_cast<uint8_t>(v));
        b.push_back(static_cast<uint8_t>(v >> 8));
    }
    static void put32(Bytes& b, uint32_t v) {
        put16(b, v & 0xFFFF);
        put16(b, v >> 16);
    }
    static void put(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

    // An object: identifier, size (24 + body unless given), body.
    static Bytes object(uint32_t ident, const Bytes& body, int64_t size = -1) {
        Bytes b = id(ident);
        put32(b, size < 0 ? static_cast<uint32_t>(24 + body.size()) : static_cast<uint32_t>(size));
        put32(b, 0);
        put(b, body);
        return b;
    }
    static Bytes packet_layout(uint32_t count, uint32_t smallest, uint32_t largest, uint32_t duration_low = 10000000,
                               uint32_t duration_high = 0, uint32_t lead = 3000, uint32_t count_high = 0) {
        Bytes b(32, 0);
        put32(b, count);
        put32(b, count_high);
        put32(b, 0);
        put32(b, 0);
        put32(b, duration_low);
        put32(b, duration_high);
        put32(b, lead);
        put32(b, 0);
        put32(b, 0);
        put32(b, smallest);
        put32(b, largest);
        put32(b, 0);
        return object(kPacketLayout, b);
    }
    struct Format {
        uint32_t code = 353, channels = 2, rate = 44100, byte_rate = 16000, block = 2048, samples = 2048,
                 options = 0x0F;
        uint32_t bytes = 28;  // F
    };
    static Bytes format_record(const Format& f) {
        Bytes b;
        put16(b, f.code);
        put16(b, f.channels);
        put32(b, f.rate);
        put32(b, f.byte_rate);
        put16(b, f.block);
        put16(b, 0);
        put16(b, 0);
        if (f.code == 352) {
            put16(b, f.samples);
            put16(b, f.options);
        } else {
            put32(b, f.samples);
            put16(b, f.options);
            put16(b, 0);
            put16(b, 0);
        }
        b.resize(f.bytes, 0);
        return b;
    }
    static Bytes stream(const Format& f, uint32_t kind = kAudioKind, uint32_t correction = kCorrection8,
                        const Bytes& correction_data = {1, 0x00, 0x08, 0, 0, 0, 0, 0}, uint32_t flags = 0x81,
                        uint32_t ident = kStream) {
        Bytes b = id(kind);
        put(b, id(correction));
        b.resize(b.size() + 8, 0);
        const Bytes record = f.bytes ? format_record(f) : Bytes{};
        put32(b, static_cast<uint32_t>(record.size()));
        put32(b, static_cast<uint32_t>(correction_data.size()));
        put16(b, flags);
        put32(b, 0);
        put(b, record);
        put(b, correction_data);
        return object(ident, b);
    }
    static Bytes texts(const std::vector<std::string>& five) {
        Bytes b;
        for (const std::string& s : five) put16(b, static_cast<uint32_t>(s.size()));
        for (const std::string& s : five) b.insert(b.end(), s.begin(), s.end());
        return object(kTextLengths, b);
    }
    struct Tag {
        std::string name, value;
        uint32_t type;
    };
    static Bytes tags(const std::vector<Tag>& entries) {
        Bytes b;
        put16(b, static_cast<uint32_t>(entries.size()));
        for (const Tag& t : entries) {
            put16(b, static_cast<uint32_t>(t.name.size()));
            b.insert(b.end(), t.name.begin(), t.name.end());
            put16(b, t.type);
            put16(b, static_cast<uint32_t>(t.value.size()));
            b.insert(b.end(), t.value.begin(), t.value.end());
        }
        return object(kTagTable, b);
    }
    static Bytes attached(const Bytes& data, int64_t length = -1) {
        Bytes b;
        put32(b, 0);
        put32(b, length < 0 ? static_cast<uint32_t>(data.size()) : static_cast<uint32_t>(length));
        put(b, data);
        return object(kAttached, b);
    }

    // A data packet of `packet_size` bytes with one payload of `data` for
    // `stream` (plain: replicated length 8; grouped: 1) and a u16 packet length.
    static Bytes packet(uint8_t stream, const Bytes& data, uint32_t packet_size, bool grouped = false) {
        Bytes p{0x40, 0x5D};
        const uint32_t header = grouped ? 8 : 15;
        put16(p, static_cast<uint32_t>(10 + header + data.size()));
        p.insert(p.end(), {1, 0, 0, 0, 2, 0});
        p.insert(p.end(), {stream, 7, 0, 0, 0, 0});
        if (grouped) {
            p.insert(p.end(), {1, 0x55});
        } else {
            p.push_back(8);
            p.insert(p.end(), {0x40, 0, 0, 0, 0x10, 0, 0, 0});
        }
        put(p, data);
        p.resize(packet_size, 0xEE);
        return p;
    }

    // `packets` data packets of stream 1 whose payloads hold `per_payload`
    // codec packets of `codec_bytes` each, every one numbered on (mod 16) and
    // carrying one frame at offset 0, the rest of its bits 0.
    static Bytes one_frame_codec_packets(uint32_t packets, uint32_t per_payload, uint32_t codec_bytes,
                                         uint32_t packet_size) {
        Bytes all;
        uint32_t number = 0;
        for (uint32_t p = 0; p < packets; p++) {
            Bytes payload;
            for (uint32_t k = 0; k < per_payload; k++) {
                Bytes codec(codec_bytes, 0);
                codec[0] = static_cast<uint8_t>((number++ % 16) << 4 | 1);
                put(payload, codec);
            }
            put(all, packet(1, payload, packet_size));
        }
        return all;
    }

    // A whole file: the header object around `inner`, the packet area's
    // 50-byte opening and `packets` packets of `packet_size` bytes.
    static Bytes file(const std::vector<Bytes>& inner, uint32_t packets, uint32_t packet_size, uint8_t b28 = 1,
                      uint8_t b29 = 2) {
        Bytes body;
        for (const Bytes& o : inner) put(body, o);
        Bytes f = id(kHeader);
        put32(f, static_cast<uint32_t>(30 + body.size()));
        put32(f, 0);
        put32(f, static_cast<uint32_t>(inner.size()));
        f.push_back(b28);
        f.push_back(b29);
        put(f, body);
        Bytes area(26, 0);
        put(f, object(kUnknown, area, 50 + static_cast<int64_t>(packets) * packet_size));
        for (uint32_t p = 0; p < packets; p++)
            for (uint32_t i = 0; i < packet_size; i++) f.push_back(static_cast<uint8_t>(p * 16 + i));
        return f;
    }
};

}  // namespace vavodo_test
