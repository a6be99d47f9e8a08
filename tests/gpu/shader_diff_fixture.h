// Shared set-up of the shader differential tests (header only): the
// processor-only Vulkan device, compiling a set of texts and running them
// against a processor-side computation, and the report of mismatches.
#pragma once
#ifndef _WIN32
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/shader_diff.h"
#include "sw3d_test_util.h"

namespace shader_diff {

using vavodo_test::SpirvJob;

inline constexpr float kColourTolerance = 1.0f / 255.0f + 1e-6f;
inline constexpr int kMismatchesShown = 4;  // the rest of a run are listed by name

inline std::string four(const float* v) {
    std::ostringstream s;
    s.precision(9);
    s << "(" << v[0] << ", " << v[1] << ", " << v[2] << ", " << v[3] << ")";
    return s.str();
}

// A test on fixture `Base` with the driver open.
template <class Base>
class ShaderDiffOn : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        if (!this->HasFatalFailure()) open_device();
    }
    void open_device() {
        std::string error;
        device_ = vavodo_test::shader_device(&error);
        ASSERT_NE(device_, nullptr) << "the processor-only Vulkan driver did not open (scripts/install-deps.sh "
                                       "installs mesa-vulkan-drivers and libvulkan-dev): "
                                    << error;
    }
    // Reports one mismatching case in full, or only its name after the first few.
    void mismatch(const std::string& name, const std::string& detail) {
        if (shown_++ < kMismatchesShown)
            ADD_FAILURE() << name << "\n" << detail;
        else
            ADD_FAILURE() << name << " differs too (details shown for the first " << kMismatchesShown << ")";
    }
    plat_vk_offscreen* device_ = nullptr;
    int shown_ = 0;
};

using ShaderDiff = ShaderDiffOn<sw3d_test::Sw3d>;

// Compiles `shared` and each plan's text as `stage` (entry point the plan's
// `entry` where it has one, else `entry`; plans with the same text share one
// compilation), runs each plan on the driver through
// `gpu_of` and on the processor through `cpu_of`, and has `judge` compare
// the two. One report per plan, empty where they agree; all empty, with the
// failure reported, when nothing could be compared.
template <class Plan, class Cpu, class Gpu, class Judge>
std::vector<std::string> compare_plans(const std::vector<Plan>& plans, SpirvJob shared, const char* stage,
                                       const char* entry, Cpu cpu_of, Gpu gpu_of, Judge judge) {
    std::vector<SpirvJob> jobs{std::move(shared)};
    std::map<std::string, size_t> job_of_text;
    std::vector<size_t> job(plans.size());  // plan i's text is jobs[job[i]]
    for (size_t i = 0; i < plans.size(); i++) {
        auto [it, added] = job_of_text.emplace(plans[i].text, jobs.size());
        job[i] = it->second;
        if (!added) continue;
        if constexpr (requires { plans[i].entry; })
            jobs.push_back({plans[i].name, stage, plans[i].entry, plans[i].text});
        else
            jobs.push_back({plans[i].name, stage, entry, plans[i].text});
    }
    vavodo_test::compile_spirv(&jobs);
    std::vector<std::string> reports(plans.size());
    if (jobs[0].code.empty()) {
        ADD_FAILURE() << jobs[0].log;
        return reports;
    }
    std::vector<std::vector<float>> gpu(plans.size()), cpu(plans.size());
    for (size_t i = 0; i < plans.size(); i++) cpu_of(plans[i], &cpu[i]);
    const bool vertex = std::string(stage) == "vert";
    std::string error;
    const bool drawn = vavodo_test::run_draws(
        plans.size(),
        [&](size_t i, plat_vk_offscreen* dev, std::string* e) {
            const std::vector<uint32_t>& own = jobs[job[i]].code;
            if (own.empty()) return true;  // reported below
            const std::vector<uint32_t>& other = jobs[0].code;
            if (gpu_of(dev, plans[i], vertex ? own : other, vertex ? other : own, &gpu[i], e)) return true;
            *e = plans[i].name + ": " + *e;
            return false;
        },
        &error);
    if (!drawn) {
        ADD_FAILURE() << error;
        return reports;
    }
    for (size_t i = 0; i < plans.size(); i++) {
        const SpirvJob& j = jobs[job[i]];
        if (j.code.empty())
            reports[i] = "glslang refused the text:\n" + j.log + "\n" + j.text;
        else
            reports[i] = judge(plans[i], gpu[i], cpu[i]);
    }
    return reports;
}

}  // namespace shader_diff
#endif
