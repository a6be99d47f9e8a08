// Language codes as a settings file may hold them, for both programs'
// language loaders: which ones name a folder under lang/ and which are
// refused. The refused ones that are paths lead from lang/ to the folder
// "outside" beside it (or name it whole), where a test plants a text that
// must never be read.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace vavodo_test {

struct LangCode {
    std::string code;
    bool accepted;
    bool folder_name;  // can be the name of a folder under lang/ on every host
};

inline constexpr char kOutsideLang[] = "outside";

// `program` is the program folder that holds lang/ and "outside".
inline std::vector<LangCode> lang_codes(const std::filesystem::path& program) {
    const std::string outside = (program / kOutsideLang).string();
    return {
        {"de", true, true},
        {"zh-Hans", true, true},
        {"pt_BR", true, true},
        {"x9", true, true},
        {"../outside", false, false},
        {"..\\outside", false, false},
        {"de/../../outside", false, false},
        {outside, false, false},
        {"..", false, false},
        {".", false, false},
        {"C:", false, false},
        {"de AT", false, true},
        {"de.AT", false, true},
        {"d\xC3\xA9", false, true},
        {"de~", false, true},
    };
}

}  // namespace vavodo_test
