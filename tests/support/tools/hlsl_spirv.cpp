// hlsl_spirv FOLDER: compiles the HLSL texts FOLDER/list names, three at a
// time, with glslang's library, as `glslangValidator -D -V -S <stage>
// -e <entry> [--stb 10 --ssb 20]` compiles one. The built-in symbol tables
// are parsed once for all of them. Each line of the list is
// "<stage> <entry> <shifted 0|1> <file>"; <file>.log gets glslang's
// messages, <file>.spv the code of an accepted text.
// Built without the sanitizers: the tests' texts are the input here, not
// this code, and the optimiser's many small allocations under the
// address sanitizer's heap would cost more than the process it replaces.
#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Job {
    std::string stage, entry, file;
    bool shifted = false;
};

bool compile(const std::string& folder, const Job& job) {
    std::ifstream in(folder + "/" + job.file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string source_text = text.str();
    const EShLanguage language = job.stage == "vert" ? EShLangVertex : EShLangFragment;
    const auto messages = static_cast<EShMessages>(EShMsgSpvRules | EShMsgVulkanRules | EShMsgReadHlsl);
    glslang::TShader shader(language);
    const char* source = source_text.c_str();
    shader.setStrings(&source, 1);
    shader.setEntryPoint(job.entry.c_str());
    if (job.shifted) {
        shader.setShiftBinding(glslang::EResTexture, 10);
        shader.setShiftBinding(glslang::EResSampler, 20);
    }
    shader.setEnvInput(glslang::EShSourceHlsl, language, glslang::EShClientVulkan, 100);
    shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
    shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
    const bool parsed = shader.parse(GetDefaultResources(), 100, false, messages);
    std::string log = std::string(shader.getInfoLog()) + shader.getInfoDebugLog();
    glslang::TProgram program;
    program.addShader(&shader);
    const bool accepted = parsed && program.link(messages) && program.mapIO();
    log += std::string(program.getInfoLog()) + program.getInfoDebugLog();
    std::vector<uint32_t> code;
    if (accepted) {
        spv::SpvBuildLogger logger;
        glslang::SpvOptions options;
        options.disableOptimizer = false;  // HLSL is legalised, as the validator does
        glslang::GlslangToSpv(*program.getIntermediate(language), code, &logger, &options);
        log += logger.getAllMessages();
    }
    const std::string base = folder + "/" + job.file;
    std::ofstream(base + ".log", std::ios::binary) << log;
    if (!accepted) return true;
    std::ofstream spv(base + ".spv", std::ios::binary);
    spv.write(reinterpret_cast<const char*>(code.data()), static_cast<std::streamsize>(code.size() * 4));
    return static_cast<bool>(spv);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: hlsl_spirv FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    std::ifstream list(folder + "/list");
    std::vector<Job> jobs;
    for (Job job; list >> job.stage >> job.entry;) {
        int shifted = 0;
        if (!(list >> shifted >> job.file) || (job.stage != "vert" && job.stage != "frag")) {
            std::fprintf(stderr, "hlsl_spirv: a bad line in %s/list\n", folder.c_str());
            return 2;
        }
        job.shifted = shifted != 0;
        jobs.push_back(job);
    }
    glslang::InitializeProcess();
    std::atomic<size_t> next{0};
    std::atomic<bool> written{true};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; t++)
        threads.emplace_back([&] {
            for (size_t i = next++; i < jobs.size(); i = next++)
                if (!compile(folder, jobs[i])) written = false;
        });
    for (std::thread& t : threads) t.join();
    glslang::FinalizeProcess();
    if (!written) {
        std::fprintf(stderr, "hlsl_spirv: could not write into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
