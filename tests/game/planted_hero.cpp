// The planted game's hero classes: the character class's table of
// operations and the message kind handlers' tables (the one planters of
// them), the character's message handler's case tables, the animated
// model's table, and the camera's behaviour list cases the player's set-up
// reaches.
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "game/planted_game.h"
#include "guest/anim/event_cases.h"
#include "support/character_class_table.h"
#include "support/message_kind_table.h"

namespace vavodo_game_test {

namespace {

// The character's message handler: the table of its cases (15 words up to
// the type index), the type index, the animation event sub-kinds' and the
// actions' cases, and the base handler's cases of types 43 to 48. Only
// types 1, 3 and 45 and sub-kinds 3 to 9 are named; the fifteenth case,
// every other type and action, and the base handler's types 43, 44 and 47
// lead to traps of the handlers' pops.
constexpr uint32_t kMessageCases = 0x00085DD4, kMessageTypeIndex = 0x00085E10, kMessageTypes = 55;
constexpr uint32_t kEventCases = 0x00085E48, kActionCases = 0x00085E64, kBaseCases = 0x00086384;
constexpr uint32_t kMessageCase[14] = {0x00085563, 0x00085572, 0x000855DA, 0x000855EA, 0x000855F7,
                                       0x00085603, 0x00085615, 0x00085627, 0x0008563B, 0x0008564B,
                                       0x0008565F, 0x000856B5, 0x00085723, 0x00085DA8};
constexpr uint32_t kUnnamedMessageCase = 14, kHandlerPops = 8;
// Type 48 (a machine for the move controller) has nothing of its own in
// the character's cases: the base handler's case that attaches the machine
// with the parameter as its state carries it out.
constexpr std::pair<uint32_t, uint32_t> kNamedMessageTypes[] = {{1, 0}, {3, 3}, {45, 12}, {48, 13}};
// Sub-kinds 6 to 9 are the animation's random choice, single mark, mark
// list and bone mark; the four further cases known by their address, in
// address order, are the ones whose payload those kinds carry: the
// positional sound of the choice's id, value and random value, the two
// surface calls, and the effect at the mark's value attached at its bone.
constexpr std::pair<uint32_t, uint32_t> kNamedEvents[] = {{3, 0x00085739}, {4, 0x00085C66}, {5, 0x00085CDF},
                                                          {6, 0x00085B3E}, {7, 0x00085B98}, {8, 0x00085BFE},
                                                          {9, 0x00085D51}};
constexpr std::pair<uint32_t, uint32_t> kNamedBaseTypes[] = {{45, 0x000861A1}, {46, 0x00086327}, {48, 0x00086354}};
// Action 4 of an animation event's record is the one whose word +0x04 the
// base handler takes for the attack flag; of the ten action cases the one
// that takes that word as a plain parameter (the type-18 message to
// itself) is its case. The other nine lead to a trap.
constexpr std::pair<uint32_t, uint32_t> kNamedActions[] = {{4, 0x000858D3}};

// The animated model's table of operations: the five colour draws and the
// shadow submission in their named order, the draw submissions of the
// argument lists slots 7 and 8 are called with, and in slot 10, which runs
// after every change of the layers, the sampler assignment that must run
// then; slots 6 and 9 have no named routine. Slot 9 (+0x24) is what the
// scene's object table draw calls on every listed object, a submitted model
// among them, with one word (its matrix or 0) that the callee removes.
constexpr uint32_t kModelTable = 0x0017095C;
constexpr std::pair<uint32_t, uint32_t> kNamedModelSlots[] = {
    {0, 0x0002EC40}, {1, 0x0002EE20}, {2, 0x0002EFF0}, {3, 0x0002F1E0}, {4, 0x0002F2C0},
    {5, 0x0002F5A0}, {7, 0x0002BC40}, {8, 0x0002BCA0}, {10, 0x0002E6D0}};
constexpr std::pair<uint32_t, uint32_t> kUnnamedModelSlots[] = {{6, 0}, {9, 4}};  // slot, pops

// The camera's behaviour list build: the table of its 22 cases by camera
// type, which lie in the image in type order.
constexpr uint32_t kCameraListCases = 0x00060DDC;
// The camera types' parameter blocks (88 bytes a type); type 0's, which the
// player's set-up gives the play camera, by member: the eye's height, the
// look-ahead, the field of view, the eye's radius, a word not named, the
// target's rate, the height range and rate, the orbit distance, two words
// not named and the pull-in rate; the shake and the framing words 0.
constexpr uint32_t kCameraTypeParams = 0x0019CA48, kCameraParamWords = 13;
constexpr uint32_t kCameraListCase[22] = {
    0x00060AE2, 0x00060B3D, 0x00060B84, 0x00060BB7, 0x00060BF4, 0x00060C09, 0x00060C28, 0x00060C33,
    0x00060C48, 0x00060C7B, 0x00060CA4, 0x00060CAF, 0x00060D14, 0x00060D29, 0x00060D48, 0x00060D71,
    0x00060D9A, 0x00060DA5, 0x00060DB0, 0x00060DBB, 0x00060DC6, 0x00060DD1};

// The hero update's frame handlers (19 entries of a word, the handler and
// its mode): the routines with a handler's form (one f32 dt, an x87
// answer, nothing popped, no direct caller): the target lock step, the
// movement step, the right stick and the six button handlers, in that
// order, each called every frame (the lock step sets the byte that stops
// the optional handlers every frame, so an optional one after it would
// never run). The entries no routine is known for are traps that are not
// called.
constexpr uint32_t kFrameHandlers = 0x001B0F68, kFrameHandlerCount = 19, kFrameHandlerBytes = 12;
constexpr uint32_t kFrameHandler[] = {0x000982F0, 0x0009A850, 0x000997E0, 0x0009A890, 0x0009A8E0,
                                      0x0009AA90, 0x0009AC80, 0x0009AD50, 0x0009AF00};
constexpr uint32_t kEveryFrame = 0, kNotCalled = 2;

// The falling step's three kind-code treatments (its jump table, named) and
// the treatment index of kind codes 1 to 23 (bytes after the table), which
// no description gives: every code the treatment that does nothing.
constexpr uint32_t kTreatmentTable = 0x000B9FF4, kTreatmentIndex = 0x000BA000, kTreatmentCodes = 23;
constexpr uint32_t kTreatments[3] = {0x000B9619, 0x000B961F, 0x000B964D};
constexpr uint32_t kTreatmentNothing = 2;

// The hero's rating meter: its band limits L1 < L2 < L3 and its ceiling,
// which no description gives (a meter at or above L3 starts the perfect
// phase, so with all 0 the first play frame would start it), and the band
// table's five entries, its four named targets in their listed order and
// the last band's the zero.
constexpr uint32_t kRatingLimits[3] = {0x00171084, 0x00175320, 0x00175324}, kRatingCeiling = 0x001752A8;
constexpr float kRatingLimit[3] = {10.25f, 20.5f, 30.75f}, kRatingTop = 40.125f;
constexpr uint32_t kRatingBands = 0x0009DA34;
constexpr uint32_t kRatingBand[5] = {0x0009DA10, 0x0009DA19, 0x0009DA22, 0x0009DA2B, 0x0009DA2B};

// A model's box: the mark of an unset box, which the model's set-up writes
// as the largest finite float and the radius query compares with the
// image's float, so the two are one value; and the default half-width (and
// radius) of an unset box, which no description gives.
constexpr uint32_t kUnsetBoxMark = 0x00170768, kUnsetBoxHalf = 0x00170764;
constexpr uint32_t kLargestFloatBits = 0x7F7FFFFF;
constexpr float kDefaultBoxHalf = 0.5625f;

// The brain's message cases and the index of their message types.
constexpr uint32_t kBrainCases = 0x00055718, kBrainCaseIndex = 0x0005572A;
constexpr uint32_t kBrainCaseAddresses[11] = {0x0005531D, 0x00055340, 0x0005535F, 0x00055374,
                                              0x00055389, 0x0005547D, 0x00055595, 0x00055695,
                                              0x000556A9, 0x000556BD, 0x0005570D};

// What turning reads (plant_turning): the polar angle's octant unit and
// offsets, the first initialiser group's P (half the turn length), the half
// and the full turns of the stick, the turn message and the cameras, the
// turn message's acceleration factor and rate base, and the words of the
// follow camera's distance band after the ones above.
constexpr uint32_t kOctantUnit = 0x00170450, kFirstGroupP = 0x001701A0;
constexpr uint32_t kOctantOffsets[] = {0x0018AC9C, 0x0018AC50, 0x00170444, 0x00170448, 0x0018AC54, 0x0017044C};
constexpr float kOctantOffsetValue[] = {2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f};
constexpr uint32_t kHalfTurns[] = {0x00174D48, 0x0017B050, 0x00172468, 0x00172464};
constexpr uint32_t kFullTurns[] = {0x0043B288, 0x0043BB10};
constexpr float kHalfTurnValue = 3.14159265358979f;
constexpr uint32_t kTurnAcceleration = 0x001705A4, kTurnRateBase = 0x00171080;
constexpr float kTurnAccelerationValue = 64.0f, kTurnRateBaseValue = 16.0f;
// The turn update's nearness: a character other than the player whose turn
// target lies no farther keeps his heading. The extra players turn by that
// rule (their turns are updated outside their context) toward the brain's
// move target, which their movement step puts the camera's look-ahead
// ahead of them, so it must lie below the look-ahead.
constexpr uint32_t kTurnNearness = 0x0018AC68;
constexpr float kTurnNearnessValue = 0.1015625f;
static_assert(kTurnNearnessValue < PlantedGame::kCameraLookAhead);
constexpr uint32_t kFarthestWord = 0x24, kFarthestRateWord = 0x28, kNearestRateWord = 0x2C;  // from +0x0C
constexpr float kCameraBandRate = 2.5f;

uint32_t named_in(const std::pair<uint32_t, uint32_t>* begin, const std::pair<uint32_t, uint32_t>* end, uint32_t k) {
    for (auto* p = begin; p != end; ++p)
        if (p->first == k) return p->second;
    return 0;
}

}  // namespace

void PlantedGame::plant_hero_classes() {
    using vavodo_test::CharacterClassTable;
    CharacterClassTable::plant_each(CharacterClassTable::kAddress,
                                    [this](uint32_t at, uint32_t routine) { plant(at, routine); });
    vavodo_test::MessageKindTable::plant_each([this](uint32_t at, uint32_t update) { plant(at, update); },
                                              [this](uint32_t at, uint32_t kind, uint32_t pops) {
                                                  plant_trap(at, "message kind " + std::to_string(kind) + " update",
                                                             pops);
                                              });

    for (uint32_t k = 0; k < 14; k++) plant(kMessageCases + 4 * k, kMessageCase[k]);
    plant_trap(kMessageCases + 4 * kUnnamedMessageCase, "character message case of an unnamed type", kHandlerPops);
    std::string index(kMessageTypes, static_cast<char>(kUnnamedMessageCase));
    for (const auto& [type, c] : kNamedMessageTypes) index[type] = static_cast<char>(c);
    for (uint32_t at = 0; at < kMessageTypes; at += 4) {
        uint32_t w = 0;
        for (uint32_t b = 0; b < 4 && at + b < kMessageTypes; b++) w |= uint32_t{static_cast<uint8_t>(index[at + b])} << 8 * b;
        plant(kMessageTypeIndex + at, w);
    }
    // A case table of the keys first..last: the named keys' cases, one
    // trap for the others.
    const auto plant_cases = [this](uint32_t table, uint32_t first, uint32_t last,
                                    const std::pair<uint32_t, uint32_t>* begin, const std::pair<uint32_t, uint32_t>* end,
                                    const std::string& what) {
        std::vector<uint32_t> unnamed;
        for (uint32_t key = first; key <= last; key++) {
            const uint32_t named = named_in(begin, end, key);
            if (named != 0)
                plant(table + 4 * (key - first), named);
            else
                unnamed.push_back(table + 4 * (key - first));
        }
        plant_shared_trap(unnamed, what, kHandlerPops);
    };
    for (const auto& [sub_kind, c] : kNamedEvents) plant(kEventCases + 4 * (sub_kind - 3), c);
    plant_cases(kActionCases, 0, 9, std::begin(kNamedActions), std::end(kNamedActions),
                "character event actions 0 to 9 but 4");
    plant_cases(kBaseCases, 43, 48, std::begin(kNamedBaseTypes), std::end(kNamedBaseTypes),
                "character base message cases of types 43, 44 and 47");
    open_data_.push_back("the character's message cases: the table 0x00085DD4 the fourteen named cases in their "
                         "listed order and a trap; the type index 0x00085E10 type 1 to case 0, 3 to 3, 45 to 12, "
                         "48 to 13 (nothing), every other type to the trap; sub-kinds 3 to 5 (0x00085E48) as named, 6 to 9 the "
                         "positional sound 0x00085B3E, the surface calls 0x00085B98 and 0x00085BFE and the effect "
                         "0x00085D51 by the payload of the random choice, single mark, mark list and bone mark; the "
                         "actions (0x00085E64) 4 the type-18 message 0x000858D3 by the record word it passes on, "
                         "the other nine traps; the base handler's types 45 and 46 (0x00086384) as "
                         "named, 48 the machine's attachment 0x00086354 (by the message's machine and parameter "
                         "words), 43, 44 and 47 traps");

    for (const auto& [slot, routine] : kNamedModelSlots) plant(kModelTable + 4 * slot, routine);
    for (const auto& [slot, pops] : kUnnamedModelSlots)
        plant_trap(kModelTable + 4 * slot, "animated model table slot " + std::to_string(slot), pops);
    open_data_.push_back("the animated model's table 0x0017095C: slots 0 to 5 the draws as named, 7 and 8 the draw "
                         "submissions 0x0002BC40 and 0x0002BCA0 by their argument lists, 10 the sampler assignment "
                         "0x0002E6D0 by when it is called; slots 6 and 9 traps (9 removing the one word the scene's "
                         "object table draw hands it)");

    std::vector<uint32_t> unnamed_handlers;
    for (uint32_t k = 0; k < kFrameHandlerCount; k++) {
        const uint32_t entry = kFrameHandlers + kFrameHandlerBytes * k;
        if (k < std::size(kFrameHandler)) {
            plant(entry + 4, kFrameHandler[k]);
            plant(entry + 8, kEveryFrame);
        } else {
            unnamed_handlers.push_back(entry + 4);
            plant(entry + 8, kNotCalled);
        }
    }
    plant_shared_trap(unnamed_handlers, "hero frame handlers 9 to 18");
    open_data_.push_back("the hero's frame handlers 0x001B0F68: entries 0 to 8 the target lock step 0x000982F0, the "
                         "movement step 0x0009A850, the right stick 0x000997E0 and the button handlers 0x0009A890, "
                         "0x0009A8E0, 0x0009AA90, 0x0009AC80, 0x0009AD50, 0x0009AF00, each mode 0 (every frame); "
                         "entries 9 to 18 traps of mode 2 (not called)");

    for (uint32_t k = 0; k < 3; k++) plant(kTreatmentTable + 4 * k, kTreatments[k]);
    for (uint32_t code = 0; code < kTreatmentCodes; code += 4) plant(kTreatmentIndex + code, kTreatmentNothing * 0x01010101u);
    open_data_.push_back("the falling step's treatment index 0x000B9FFF + code: every kind code 1 to 23 treatment 2 "
                         "(0x000B964D, nothing)");

    for (uint32_t k = 0; k < 3; k++) plant_float(kRatingLimits[k], kRatingLimit[k]);
    plant_float(kRatingCeiling, kRatingTop);
    for (uint32_t band = 0; band < 5; band++) plant(kRatingBands + 4 * band, kRatingBand[band]);
    open_data_.push_back("the rating meter's band limits 10.25, 20.5, 30.75 (0x00171084, 0x00175320, 0x00175324) and "
                         "ceiling 40.125 (0x001752A8); its band table 0x0009DA34: bands 0 to 3 L3, L2, L1 and the "
                         "zero as listed, band 4 the zero");

    for (uint32_t k = 0; k < 10; k++)
        plant(vavodo_test::kAnimEventCaseTable + 4 * k, vavodo_test::kAnimEventCases[k]);
    open_data_.push_back("the animation event dispatcher's case table 0x00025FB0: ten addresses inside the "
                         "dispatcher, as the animation tests read them");
    plant(kUnsetBoxMark, kLargestFloatBits);
    plant_float(kUnsetBoxHalf, kDefaultBoxHalf);
    open_data_.push_back("a model's unset box: the mark 0x00170768 the largest finite float (the set-up's mark), the "
                         "default half-width 0x00170764 0.5625");

    const float follow[kCameraParamWords] = {kCameraEyeHeight, kCameraLookAhead, 0.875f, 0.25f, 0.0f, 4.5f, 0.75f,
                                             2.5f, kCameraOrbit, 0.0f, 0.0f, 0.0f, 3.0f};
    for (uint32_t w = 0; w < kCameraParamWords; w++) plant_float(kCameraTypeParams + 4 * w, follow[w]);
    open_data_.push_back("the camera type 0 parameters at 0x0019CA48: eye height 1.75, look-ahead 0.5, field of view "
                         "0.875, eye radius 0.25, target rate 4.5, height range 0.75 and rate 2.5, orbit distance "
                         "6.25, pull-in rate 3, the rest 0");

    // The player's set-up gives the play camera its type.
    for (uint32_t t = 0; t < 22; t++) plant(kCameraListCases + 4 * t, kCameraListCase[t]);
}

void PlantedGame::plant_turning() {
    // The angle measure is radians: a heading h faces (-sin h, cos h), the
    // polar angle's turn length is twice the first group's P (the half
    // turn) and its octant unit one eighth; its offsets are the octants'
    // numbers, counter-clockwise from the positive abscissa.
    plant_float(kOctantUnit, 0.125f);
    plant_float(kFirstGroupP, kHalfTurnValue);
    for (uint32_t k = 0; k < std::size(kOctantOffsets); k++) plant_float(kOctantOffsets[k], kOctantOffsetValue[k]);
    for (uint32_t at : kHalfTurns) plant_float(at, kHalfTurnValue);
    for (uint32_t at : kFullTurns) plant_float(at, kHalfTurnValue + kHalfTurnValue);
    plant_float(kTurnAcceleration, kTurnAccelerationValue);
    plant_float(kTurnRateBase, kTurnRateBaseValue);
    plant_float(kTurnNearness, kTurnNearnessValue);
    plant_float(kCameraTypeParams + kFarthestWord, kCameraFarthest);
    plant_float(kCameraTypeParams + kFarthestRateWord, kCameraBandRate);
    plant_float(kCameraTypeParams + kNearestRateWord, kCameraBandRate);
    open_data_.push_back("the angle measure in radians: the polar angle's octant unit 0.125 (0x00170450) and the first "
                         "initialiser group's P pi (0x001701A0, so the turn length 0x001D9968 is two pi); its octant "
                         "offsets 2, 3, 4, 5, 6, 7 (0x0018AC9C, 0x0018AC50, 0x00170444, 0x00170448, 0x0018AC54, "
                         "0x0017044C; 0x00170448's 5 is also the seconds the level's loading finish waits); the "
                         "half turns pi (0x00174D48, 0x0017B050, 0x00172468, 0x00172464) and the full turns two pi "
                         "(0x0043B288, 0x0043BB10)");
    open_data_.push_back("the player's turn: the acceleration factor 64 (0x001705A4) and the rate base 16 (0x00171080), so a "
                         "half turn takes five frames; "
                         "the follow camera's maximum distance 6.75 (type 0 +0x30) and the band's rates 2.5 (+0x34, "
                         "+0x38), its swing rate (+0x1C) 0; the turn update's nearness 0.1015625 (0x0018AC68, below "
                         "the look-ahead 0.5 at which the movement step puts the move target, so a turn away from "
                         "the player's context turns toward it)");
}

void PlantedGame::plant_brain_cases() {
    for (uint32_t i = 0; i < 11; i++) plant(kBrainCases + 4 * i, kBrainCaseAddresses[i]);
    // Types 26 to 45: the bytes 0x55744 to 0x55757, five whole words.
    for (uint32_t at = kBrainCaseIndex + 26; at < kBrainCaseIndex + 46; at += 4) plant(at, 0x0A0A0A0A);
    open_data_.push_back("the brain's message cases 0x00055718: eleven addresses inside its handler in their order; "
                         "the type index 0x0005572A types 26 to 45 the last case (nothing)");
}

}  // namespace vavodo_game_test
