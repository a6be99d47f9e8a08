// The transition rule code's image tables in guest memory: the character
// classes of the condition texts and their continuations, the group tables
// and the relative-step table, each in a permuted assignment (names are
// letters, digits and '_'; '[' ']' an OR group, '(' ')' an AND group, '<'
// '>' a NAND group, every other character ignored; the steps 101 +2, 102
// +1, 103 -1, 104 the same). The name tables are the caller's.
#pragma once
#include <cstdint>

#include "guest/actors/transition_rules.h"
#include "runtime/guest_memory.h"
#include "support/image_planter.h"

namespace vavodo_test {

// The code bytes the tables cover, for a caller that copies them into an
// image: from the continuations' table to the last class byte, and each
// group's and the steps' table.
struct RuleTableSpan {
    uint32_t at, bytes;
};
inline constexpr RuleTableSpan kRuleTableSpans[] = {{actors::rule_tables::kCharTargets, 4 + 94},
                                                    {actors::rule_tables::kAndTargets, 20},
                                                    {actors::rule_tables::kOrTargets, 20},
                                                    {actors::rule_tables::kNandTargets, 24},
                                                    {actors::rule_tables::kStepTargets, 16}};

inline void plant_rule_code_tables() {
    const uint32_t targets[] = {0x000C871F, 0x000C872D, 0x000C86E7, 0x000C86E4,
                                0x000C8711, 0x000C86D9, 0x000C8703, 0x000C86F5};
    enum { kNandClose, kName, kOrClose, kIgnore, kNandOpen, kOrOpen, kAndClose, kAndOpen };
    for (uint32_t k = 0; k < 8; k++) wr32(actors::rule_tables::kCharTargets + 4 * k, targets[k]);
    for (uint32_t c = 32; c <= 93; c++) {
        uint8_t cls = kIgnore;
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_') cls = kName;
        if (c == '[') cls = kOrOpen;
        if (c == ']') cls = kOrClose;
        if (c == '(') cls = kAndOpen;
        if (c == ')') cls = kAndClose;
        if (c == '<') cls = kNandOpen;
        if (c == '>') cls = kNandClose;
        wr8(actors::rule_tables::kCharClass + c, cls);
    }
    // Bytes 201 .. 205 (206 for NAND) as the game's brackets pair them.
    ImagePlanter()
        .words(actors::rule_tables::kAndTargets, {0x000C829A, 0x000C82D9, 0x000C82AF, 0x000C8315, 0x000C82C4})
        .words(actors::rule_tables::kOrTargets, {0x000C851A, 0x000C8591, 0x000C852F, 0x000C8559, 0x000C8544})
        .words(actors::rule_tables::kNandTargets, {0x000C85FA, 0x000C8639, 0x000C860F, 0x000C8639, 0x000C8624, 0x000C8675})
        .words(actors::rule_tables::kStepTargets, {0x000C885B, 0x000C884E, 0x000C8874, 0x000C8868});
}

}  // namespace vavodo_test
