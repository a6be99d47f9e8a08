// The words a voice sequence sends, computed afresh into guest stack scratch
// by the library's own routines: the routing word (with the low format bits
// into the voice), nine volume words (three per hardware voice) and pitch.
#pragma once
#include <cstdint>

#include "guest/dsound/voice_writes.h"
#include "runtime/vavodo.h"

namespace dsound {

class Words {
public:
    Words() : mark_(g_esp), at_(vavodo_locals(44, 4)) {}
    ~Words() { vavodo_locals_release(mark_); }
    Words(const Words&) = delete;
    Words& operator=(const Words&) = delete;

    void bins(uint32_t voice, uint32_t return_address) {
        g_ecx = voice;
        vavodo_call_args(sub_0012D454, return_address, {at_, voice + kVoiceFormat});
    }
    void volumes(uint32_t voice, uint32_t return_address) {
        g_ecx = voice;
        vavodo_call_args(sub_0012D52F, return_address, {at_ + 4});
    }
    void pitch(uint32_t voice, uint32_t return_address) {
        g_ecx = voice;
        vavodo_call_args(sub_0012D74B, return_address, {at_ + 40});
    }
    uint32_t routing() const { return rd32(at_); }
    // Method 0x360 + 4k for hardware voice i.
    uint32_t volume(uint32_t k, uint32_t i) const { return rd32(at_ + 4 + 4 * (3 * k + i)); }
    uint32_t pitch_word() const { return rd32(at_ + 40); }

    void send_volumes(uint32_t i) const {
        for (uint32_t k = 0; k < 3; k++) voice_method(0x360 + 4 * k, volume(k, i));
    }
    void send_routing(uint32_t voice, uint32_t i) const {
        voice_method(0x300, routing());
        voice_method(kFormatMethod, format_for_hardware_voice(voice, i));
        send_volumes(i);
    }

private:
    uint32_t mark_, at_;
};

}  // namespace dsound
