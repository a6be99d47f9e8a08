// Wave format records (the standard WAVEFORMATEX layout and its extensible
// form) into the library's compact 12-byte SoundFormat, and the two public
// builders of PCM and ADPCM records.
#include "runtime/vavodo.h"

namespace {

const uint32_t kPcmSubFormat = 0x00133360, kAdpcmSubFormat = 0x00133350;
const uint16_t kTagPcm = 1, kTagAdpcm = 0x0069, kTagExtensible = 0xFFFE;

// SoundFormat: +0 tag, +2 channels (low byte), +3 bits, +4 rate, +8 block
// alignment (low byte, zero-extended).
void store_format(uint32_t sound, uint16_t tag, uint32_t wave, uint8_t bits) {
    wr16(sound, tag);
    wr8(sound + 2, rd8(wave + 2));
    wr8(sound + 3, bits);
    wr32(sound + 4, rd32(wave + 4));
    wr32(sound + 8, rd8(wave + 12));
}

void convert_pcm(uint32_t sound, uint32_t wave) { store_format(sound, kTagPcm, wave, rd8(wave + 14)); }
void convert_adpcm(uint32_t sound, uint32_t wave) { store_format(sound, kTagAdpcm, wave, 4); }

// The record's 16-byte sub-format against an identifier of the image, four
// dwords in order.
bool same_sub_format(uint32_t wave, uint32_t identifier) {
    for (uint32_t k = 0; k < 16; k += 4)
        if (rd32(wave + 24 + k) != rd32(identifier + k)) return false;
    return true;
}

uint32_t convert_extensible(uint32_t sound, uint32_t wave) {
    if (same_sub_format(wave, kPcmSubFormat))
        convert_pcm(sound, wave);
    else if (same_sub_format(wave, kAdpcmSubFormat))
        convert_adpcm(sound, wave);
    return rd32(wave + 20);
}

}  // namespace

// Convert by tag (SoundFormat, wave format): the channel mask of an
// extensible record, else 0; an unknown tag writes nothing.
void sub_0012BD04() {
    const uint32_t sound = vavodo_arg(0), wave = vavodo_arg(1);
    uint32_t result = 0;
    switch (rd16(wave)) {
    case kTagPcm: convert_pcm(sound, wave); break;
    case kTagAdpcm: convert_adpcm(sound, wave); break;
    case kTagExtensible: result = convert_extensible(sound, wave); break;
    default: break;
    }
    g_eax = result;
    vavodo_ret(8);
}

// Convert an extensible record; eax = its channel mask.
void sub_0012BCBB() {
    g_eax = convert_extensible(vavodo_arg(0), vavodo_arg(1));
    vavodo_ret(8);
}

// PCM conversion; eax = the SoundFormat.
void sub_0012BC6B() {
    convert_pcm(vavodo_arg(0), vavodo_arg(1));
    g_eax = vavodo_arg(0);
    vavodo_ret(8);
}

// ADPCM conversion; eax = the SoundFormat.
void sub_0012BC94() {
    convert_adpcm(vavodo_arg(0), vavodo_arg(1));
    g_eax = vavodo_arg(0);
    vavodo_ret(8);
}

// Fill a PCM record (channels, rate, bits, record); eax = bytes per second.
void sub_0012BBDE() {
    const uint16_t channels = static_cast<uint16_t>(vavodo_arg(0));
    const uint32_t rate = vavodo_arg(1);
    const uint16_t bits = static_cast<uint16_t>(vavodo_arg(2));
    const uint32_t record = vavodo_arg(3);
    const uint16_t block = static_cast<uint16_t>(static_cast<uint32_t>(channels) * bits / 8);
    wr16(record + 2, channels);
    wr16(record + 14, bits);
    wr16(record + 12, block);
    wr16(record + 16, 0);
    wr32(record + 4, rate);
    wr16(record, kTagPcm);
    const uint32_t per_second = rate * block;
    wr32(record + 8, per_second);
    g_eax = per_second;
    vavodo_ret(16);
}

// Fill an ADPCM record (channels, rate, record): 64-sample blocks of 36
// bytes per channel; the bytes per second are not scaled by the channels.
void sub_0012BC28() {
    const uint16_t channels = static_cast<uint16_t>(vavodo_arg(0));
    const uint32_t rate = vavodo_arg(1), record = vavodo_arg(2);
    wr16(record, kTagAdpcm);
    wr16(record + 2, channels);
    wr32(record + 4, rate);
    wr32(record + 8, rate / 64 * 36);
    wr16(record + 12, static_cast<uint16_t>(36u * channels));
    wr16(record + 14, 4);
    wr16(record + 16, 2);
    wr16(record + 18, 64);
    g_eax = record;
    vavodo_ret(12);
}
