// Standard error captured while a test's case runs, and how often a piece
// stands in what was captured.
#pragma once
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace vavodo_test {

// How often `piece` stands in `text`.
inline size_t count_of(const std::string& text, const std::string& piece) {
    size_t n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) n++;
    return n;
}

// Captures standard error while it lives; text() ends the capture.
class LogLines {
public:
    LogLines() { testing::internal::CaptureStderr(); }
    ~LogLines() { text(); }
    const std::string& text() {
        if (open_) {
            text_ = testing::internal::GetCapturedStderr();
            open_ = false;
        }
        return text_;
    }
    bool has(const std::string& line) { return text().find(line) != std::string::npos; }

private:
    bool open_ = true;
    std::string text_;
};

}  // namespace vavodo_test
