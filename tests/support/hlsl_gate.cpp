#include "support/hlsl_gate.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "support/test_files.h"

namespace vavodo_test {

std::vector<std::string> hlsl_gate_refused(const std::vector<HlslGateShader>& shaders) {
    TempDir dir("hlsl_gate");
    std::string list;
    for (size_t i = 0; i < shaders.size(); i++) {
        const std::string file = std::to_string(i) + "." + shaders[i].stage + "." + shaders[i].entry + ".hlsl";
        write_all(dir.path() / file, shaders[i].text);
        list += file + "\n";
    }
    write_all(dir.path() / "list", list);
    // Each file is named <index>.<stage>.<entry>.hlsl.
    write_all(dir.path() / "check.sh",
              "cd \"$(dirname \"$0\")\"\n"
              "xargs -P 3 -n 1 sh -c '"
              "s=$(echo \"$0\" | cut -d. -f2); e=$(echo \"$0\" | cut -d. -f3); "
              "glslangValidator -D -V -S $s -e $e -o /dev/null \"$0\" > \"$0.log\" 2>&1 || "
              "echo \"$0\" >> failed' < list\n");
    EXPECT_EQ(std::system(("sh '" + (dir.path() / "check.sh").string() + "'").c_str()), 0);
    std::vector<std::string> out;
    const std::string failed = read_all(dir.path() / "failed");
    size_t at = 0;
    while (at < failed.size()) {
        const size_t nl = failed.find('\n', at);
        const std::string file = failed.substr(at, nl - at);
        at = nl == std::string::npos ? failed.size() : nl + 1;
        const size_t index = std::stoul(file);
        out.push_back(shaders[index].name + ": " + read_all(dir.path() / (file + ".log")) + "\n" +
                      shaders[index].text);
    }
    return out;
}

bool hlsl_gate_validator_present() {
    return std::system("glslangValidator --version > /dev/null 2>&1") == 0;
}

}  // namespace vavodo_test
