// The light constant block the model drawing loads into vertex-shader
// registers 0x6E to 0x74: two scene colours, the scene light vector and two
// point light slots with their colours, four f32 each.
#pragma once
#include <cstdint>

namespace text {

struct LightBlock {
    static constexpr uint32_t kSecondColour = 0x003A32DC;  // register 0x6E
    static constexpr uint32_t kSceneVector = 0x003A32A0;   // 0x6F
    static constexpr uint32_t kFirstColour = 0x003A77B0;   // 0x70
    static constexpr uint32_t kSlot0 = 0x003A32BC;         // 0x71: x, y, z, range squared
    static constexpr uint32_t kSlot0Colour = 0x003A77C4;   // 0x72
    static constexpr uint32_t kSlot1 = 0x003A32CC;         // 0x73
    static constexpr uint32_t kSlot1Colour = 0x003A77D4;   // 0x74
    // In register order 0x6E to 0x74.
    static constexpr uint32_t kRegisterOrder[7] = {kSecondColour, kSceneVector, kFirstColour, kSlot0,
                                                   kSlot0Colour,  kSlot1,       kSlot1Colour};
    static constexpr uint32_t kFirstRegister = 0x6E;
    static constexpr uint32_t kSpecular = 0x0018D6D8;      // image vector, register 0x75
};

// A light record (the scene light objects share it): colour and range read
// as four words, then the position.
struct LightRecord {
    static constexpr uint32_t kColour = 0x08;    // 3 x f32, then the range
    static constexpr uint32_t kRange = 0x14;     // f32
    static constexpr uint32_t kPosition = 0x18;  // 4 x f32
};

}  // namespace text
