// The achievement calls a test's code made, in order, as text
// ("mk_ach_vs_hit(0, 50, 1, caldrin, 0)"): the achievements' divert keeps
// them from the earned flags and the file, so the callers' tests see only
// what they asked.
#pragma once
#include <string>
#include <vector>

#include "mods/menus/achievements.h"

namespace vavodo_test::ach_journal {

inline std::vector<std::string>& calls() {
    static std::vector<std::string> kept;
    return kept;
}
inline void note(const char* call) { calls().emplace_back(call); }
// An empty journal, the calls diverted into it.
inline void start() {
    calls().clear();
    ach_divert_for_tests(note);
}
// The real achievements again.
inline void stop() {
    ach_divert_for_tests(nullptr);
    calls().clear();
}

}  // namespace vavodo_test::ach_journal
