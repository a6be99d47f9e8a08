// The level globals' accessors: number, mode byte (and the view byte it
// negates), the results and level-select words, the factors by difficulty,
// the level parameter lookup, the set-up table, the name flags, the
// checkpoint record and the progress block's level status word.
// Caller-cleaned.
#include "guest/app/game_progress.h"
#include "runtime/vavodo.h"

using app::CheckpointRecord;
using app::GameProgress;
using app::LevelState;

namespace {

const uint32_t kDefaultA = 0x40000000, kDefaultB = 0x43960000;  // 2.0 and 300.0

// Index of `name` in the name table, or -1.
int32_t name_index(uint32_t name) {
    for (uint32_t i = 0; i < LevelState::kNameCount; i++)
        if (vavodo_guest_streq(name, rd32(LevelState::kNames + 4 * i))) return static_cast<int32_t>(i);
    return -1;
}

void result(uint32_t value) {
    g_eax = value;
    vavodo_ret();
}

}  // namespace

// eax the results screen's level word.
void sub_000D1BB0() { result(rd32(LevelState::kResultsWord)); }

// eax the level-select screens' level word.
void sub_000D1BC0() { result(rd32(LevelState::kSelectWord)); }

// (n): eax word +0 of set-up entry n.
void sub_000D1BD0() { result(rd32(LevelState::kSetupTable + 12 * vavodo_arg(0))); }

// (n): eax word +4 of set-up entry n.
void sub_000D1BE0() { result(rd32(LevelState::kSetupTable + 12 * vavodo_arg(0) + 4)); }

// eax the level number.
void sub_000D1BF0() { result(rd32(LevelState::kNumber)); }

// (number): eax the number, now the level's.
void sub_000D1C00() {
    wr32(LevelState::kNumber, vavodo_arg(0));
    result(vavodo_arg(0));
}

// x87 factor A of the current difficulty.
void sub_000D23A0_gen() {
    vavodo_fpush(rdf(LevelState::kFactorA + 4 * rd8(GameProgress::kDifficulty)));
    vavodo_ret();
}

// x87 factor B of the current difficulty.
void sub_000D23B0_gen() {
    vavodo_fpush(rdf(LevelState::kFactorB + 4 * rd8(GameProgress::kDifficulty)));
    vavodo_ret();
}

// Clears the checkpoint: id 0, the second and third -1, the rest 0.
void sub_000D2490() {
    const uint32_t c = CheckpointRecord::kAddress;
    wr32(c + CheckpointRecord::kId, 0);
    wr32(c + CheckpointRecord::kSecond, 0xFFFFFFFF);
    wr32(c + CheckpointRecord::kThird, 0xFFFFFFFF);
    for (uint32_t i = 0; i < CheckpointRecord::kPlayerBytes; i += 4) wr32(c + CheckpointRecord::kPlayer + i, 0);
    wr32(c + CheckpointRecord::kLast, 0);
    vavodo_ret();
}

// eax the checkpoint record.
void sub_000D24E0() { result(CheckpointRecord::kAddress); }

// (checkpoint): eax its id; it replaces the stored one only with a greater
// id (copied as a move: the source may overlap the record).
void sub_000D24F0() {
    const uint32_t src = vavodo_arg(0), c = CheckpointRecord::kAddress;
    const uint32_t id = rd32(src + CheckpointRecord::kId);
    if (static_cast<int32_t>(rd32(c + CheckpointRecord::kId)) < static_cast<int32_t>(id)) {
        uint32_t words[CheckpointRecord::kBytes / 4];
        for (uint32_t i = 0; i < CheckpointRecord::kBytes / 4; i++) words[i] = rd32(src + 4 * i);
        for (uint32_t i = 0; i < CheckpointRecord::kBytes / 4; i++) wr32(c + 4 * i, words[i]);
    }
    result(id);
}

// (address of A, address of B): the level's parameter pair, (2.0, 300.0)
// for a level the table does not hold.
void sub_000D2520() {
    const uint32_t a = vavodo_arg(0), b = vavodo_arg(1), level = rd32(LevelState::kNumber);
    uint32_t va = kDefaultA, vb = kDefaultB;
    for (uint32_t i = 0; i < LevelState::kParameterCount; i++) {
        const uint32_t entry = LevelState::kParameters + 12 * i;
        if (rd32(entry) == level) {
            va = rd32(entry + 4);
            vb = rd32(entry + 8);
            break;
        }
    }
    wr32(a, va);
    wr32(b, vb);
    vavodo_ret();
}

// al the level mode byte.
void sub_000D27E0() {
    vavodo_set_al(rd8(LevelState::kMode));
    vavodo_ret();
}

// (b): the mode byte = b, then on into the view byte's setter with b's
// negation in place of the argument.
void sub_000D27F0() {
    const uint8_t b = static_cast<uint8_t>(vavodo_arg(0));
    wr8(LevelState::kMode, b);
    vavodo_set_arg(0, b == 0 ? 1 : 0);
    vavodo_jump(sub_00049360);
}

// (name): marks the name's flag; name 31 also sets the whole high word.
void sub_000D2840() {
    const int32_t i = name_index(vavodo_arg(0));
    if (i >= 0) {
        const uint32_t bit = 1u << (i % 32);
        wr32(GameProgress::kNameFlagsLow, rd32(GameProgress::kNameFlagsLow) | bit);
        if (bit & 0x80000000u) wr32(GameProgress::kNameFlagsHigh, rd32(GameProgress::kNameFlagsHigh) | 0xFFFFFFFF);
    }
    vavodo_ret();
}

// (name): al 1 when the name is marked, or not in the table at all.
void sub_000D28A0() {
    const int32_t i = name_index(vavodo_arg(0));
    uint8_t marked = 1;
    if (i >= 0) {
        const uint32_t bit = 1u << (i % 32);
        marked = (rd32(GameProgress::kNameFlagsLow) & bit) != 0 ||
                 (i == 31 && rd32(GameProgress::kNameFlagsHigh) != 0);
    }
    vavodo_set_al(marked);
    vavodo_ret();
}

// eax the progress block's level status word.
void sub_000D2900() { result(rd32(GameProgress::kLevelStatus)); }

// (word): eax the word, now the level status word.
void sub_000D2910() {
    wr32(GameProgress::kLevelStatus, vavodo_arg(0));
    result(vavodo_arg(0));
}
