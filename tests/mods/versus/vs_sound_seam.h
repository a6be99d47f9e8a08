// Records what the versus sound players are asked while the seam is in
// place, and answers for them: the callers' tests see the calls without
// any wave bank. Installed by construction, removed by destruction.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "mods/versus/vs_voices.h"

namespace vavodo_test {

class VsSoundSeam {
public:
    struct Call {
        int kind;
        std::string skin;  // "" when none
        uint32_t id;       // a voice line's slot
        float volume;
    };
    VsSoundSeam() {
        self() = this;
        vs_sound_seam = &answer_of;
    }
    ~VsSoundSeam() {
        vs_sound_seam = nullptr;
        self() = nullptr;
    }
    VsSoundSeam(const VsSoundSeam&) = delete;
    VsSoundSeam& operator=(const VsSoundSeam&) = delete;

    // The calls of one kind, and the voice lines as "skin, slot, volume" texts.
    std::vector<Call> of(int kind) const {
        std::vector<Call> out;
        for (const Call& c : calls)
            if (c.kind == kind) out.push_back(c);
        return out;
    }
    int count(int kind) const { return static_cast<int>(of(kind).size()); }
    std::vector<std::string> voices() const {
        std::vector<std::string> out;
        for (const Call& c : of(VS_SOUND_VOICE)) {
            char text[96];
            std::snprintf(text, sizeof text, "%s, %u, %.2f", c.skin.c_str(), c.id, static_cast<double>(c.volume));
            out.push_back(text);
        }
        return out;
    }

    // The same voice lines as the calls read: "mk_vs_voice(skin, slot, volume)".
    std::vector<std::string> voice_calls() const {
        std::vector<std::string> out;
        for (const std::string& line : voices()) out.push_back("mk_vs_voice(" + line + ")");
        return out;
    }

    std::vector<Call> calls;
    int answer[5] = {0, 0, 0, 0, 0};  // by kind
    // When set, the answer to a hero's sound by skin (else answer[]).
    int (*by_skin)(const char* skin) = nullptr;

private:
    static VsSoundSeam*& self() {
        static VsSoundSeam* s = nullptr;  // not per player
        return s;
    }
    static int answer_of(int kind, const char* skin, uint32_t id, float volume) {
        VsSoundSeam* s = self();
        s->calls.push_back({kind, skin ? skin : "", id, volume});
        if (kind == VS_SOUND_HERO && s->by_skin) return s->by_skin(skin);
        return s->answer[kind];
    }
};

}  // namespace vavodo_test
