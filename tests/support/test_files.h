// Files and pictures that tests make for themselves.
#pragma once
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace vavodo_test {

// A fresh folder under the system's temporary folder, removed at the end.
// Its own: the test programs of a run (and of other runs on the machine)
// make theirs at once, so a name already taken is never shared but
// passed over.
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "vavodo_test") {
        static std::atomic<unsigned> n{0};
        static const unsigned process = std::random_device{}();
        const std::filesystem::path temp = std::filesystem::temp_directory_path();
        do {
            const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
            path_ = temp / (prefix + "_" + std::to_string(stamp) + "_" + std::to_string(process % 100000) + "_" +
                            std::to_string(n++));
        } while (!std::filesystem::create_directories(path_));
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A fresh temporary folder made the working folder, the one before put back
// at the end (tests of code that writes its files where it runs).
class InTempFolder {
public:
    explicit InTempFolder(const std::string& prefix) : folder_(prefix), before_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder_.path());
    }
    ~InTempFolder() { std::filesystem::current_path(before_); }
    InTempFolder(const InTempFolder&) = delete;
    InTempFolder& operator=(const InTempFolder&) = delete;
    const std::filesystem::path& path() const { return folder_.path(); }
    // The names of the files in the folder.
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder_.path()))
            names.push_back(e.path().filename().string());
        return names;
    }

private:
    TempDir folder_;
    std::filesystem::path before_;
};

inline std::string read_all(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void write_all(const std::filesystem::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

// Everything written to an open file so far, such as the log's copy in a
// temporary file (mk_dbg_tee).
inline std::string read_from_start(FILE* f) {
    std::string out;
    rewind(f);
    char buffer[512];
    while (fgets(buffer, sizeof buffer, f)) out += buffer;
    return out;
}

// The path as the program forms it: folders separated by backslashes.
inline std::string game_path(const std::filesystem::path& p) {
    std::string s = p.string();
    for (char& c : s)
        if (c == '/') c = '\\';
    return s;
}

// The lines of a text, without their line breaks (LF or CR LF).
inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(line);
    }
    return out;
}

// A BC7 mode 6 block of one colour: both endpoints equal, every index 0.
// Channels must share their lowest bit (it is the endpoints' p-bit).
inline std::array<uint8_t, 16> bc7_solid_block(const std::array<uint8_t, 4>& c) {
    std::array<uint8_t, 16> b{};
    int bit = 0;
    auto put = [&](uint32_t v, int n) {
        for (int i = 0; i < n; ++i, ++bit)
            if (v >> i & 1) b[bit / 8] |= uint8_t(1 << (bit % 8));
    };
    put(1u << 6, 7);
    for (int ch = 0; ch < 4; ++ch) {
        put(c[ch] >> 1, 7);
        put(c[ch] >> 1, 7);
    }
    put(c[0] & 1, 1);
    put(c[0] & 1, 1);
    return b;
}

}  // namespace vavodo_test
