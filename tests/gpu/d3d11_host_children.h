// Shared set-up of the tests on the host's real Direct3D 11 device (header
// only). A first child process brings the back end up with the product's
// built-in texts and logs every mandatory compile; the parent reads which
// mandatory entry points the installed compiler refused, and a second child
// brings the back end up with substitute texts for those. Parent and
// children talk through files in a folder named by an environment variable.
#pragma once
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gpu/hlsl_builtin.h"
#include "gpu/shader_cache.h"
#include "gpu/sw3d.h"
#include "platform/system.h"
#include "runtime/env.h"
#include "support/test_files.h"

namespace d3d_host_test {

// Substitute texts within the forms the Wine compiler accepts.
struct Substitute {
    const char* entry;
    const char* text;
};
inline const Substitute kSubstitutes[] = {
    {"ps_main", "float4 ps_main(float4 pos : SV_Position, float4 diffuse : COLOR0) : SV_Target { return diffuse; }"},
    {"ps_present",
     "Texture2D tx0 : register(t0);\nSamplerState sm0 : register(s0);\n"
     "float4 ps_present(float4 pos : SV_Position, float2 uv : TEXCOORD0) : SV_Target { return tx0.Sample(sm0, uv); }"},
};

// The substitute text for `entry` (null if there is none).
inline const char* substitute_text(const char* entry) {
    for (const Substitute& s : kSubstitutes)
        if (std::string(entry) == s.entry) return s.text;
    return nullptr;
}

inline std::string env(const char* name) {
    char* v = plat_env_get(name);
    std::string s = v ? v : "";
    free(v);
    return s;
}

inline std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

inline void write_file(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// True in the test's own process, false in a death-test child.
inline bool is_parent() {
    return GTEST_FLAG_GET(internal_run_death_test).empty();
}

// The mandatory entry points the first child's log says the compiler
// refused, as ",a,b," ("," for none); each refusing line goes to `lines`.
inline std::string refused_mandatory(const std::string& first_log, std::vector<std::string>* lines = nullptr) {
    std::string refused = ",";
    std::istringstream in(first_log);
    for (std::string line; std::getline(in, line);) {
        const std::string head = "[D3D11] shader ";
        if (line.rfind(head, 0) != 0) continue;
        const std::string entry = line.substr(head.size(), line.find(' ', head.size()) - head.size());
        for (const hlsl_entry& e : hlsl_entries())
            if (e.mandatory && entry == e.name && refused.find("," + entry + ",") == std::string::npos) {
                if (lines) lines->push_back(line);
                refused += entry + ",";
            }
    }
    return refused;
}

// One test's pair of children: the folder and substitute-list variables it
// names, and a setting its bring-ups add (none when `extra_var` is null).
struct HostChildren {
    const char* dir_var;
    const char* subst_var;
    const char* extra_var = nullptr;
    const char* extra_value = nullptr;

    std::string file(const char* name) const {
        return env(dir_var) + "/" + name;
    }

    // In the parent: a new folder for the children, named in the environment.
    std::unique_ptr<vavodo_test::TempDir> make_folder(const char* prefix) const {
        if (!is_parent()) return nullptr;
        auto dir = std::make_unique<vavodo_test::TempDir>(prefix);
        mk_setenv(dir_var, dir->path().string().c_str());
        plat_env_set(dir_var, dir->path().string().c_str());
        return dir;
    }

    // Brings the back end up on the host; the log goes to `log_name`.
    int bring_up(const char* log_name) const {
        mk_setenv("VAVODO_SHADER_CACHE", "0");
        mk_setenv("VAVODO_RENDERER", nullptr);
        if (extra_var) mk_setenv(extra_var, extra_value);
        mk_env_reset_for_tests();
        testing::internal::CaptureStderr();
        const int mode = gpu_on();
        write_file(file(log_name), testing::internal::GetCapturedStderr());
        return mode;
    }

    // Every mandatory built-in compiled on its own (bring-up stops at the
    // first refused one), then the bring-up itself, all in "first.log".
    [[noreturn]] void first_child() const {
        mk_setenv("VAVODO_SHADER_CACHE", "0");
        mk_env_reset_for_tests();
        testing::internal::CaptureStderr();
        if (d3dcompiler_load())
            for (const hlsl_entry& e : hlsl_entries())
                if (e.mandatory) gpu_compile(e.name, e.target);
        const std::string compiles = testing::internal::GetCapturedStderr();
        bring_up("first.log");
        write_file(file("first.log"), compiles + read_file(file("first.log")));
        plat_exit_now(0);
    }

    // In the second child: the substitute texts for the entry points the
    // parent named refused.
    void use_substitutes() const {
        const std::string subst = env(subst_var);
        for (const Substitute& s : kSubstitutes)
            if (subst.find(std::string(",") + s.entry + ",") != std::string::npos)
                gpu_builtin_text_override_for_tests(s.entry, s.text);
    }

    // In the parent: the refused list the second child reads (null: none).
    void set_refused(const char* refused) const {
        mk_setenv(subst_var, refused);
        plat_env_set(subst_var, refused);
    }
};

}  // namespace d3d_host_test
