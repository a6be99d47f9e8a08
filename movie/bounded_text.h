// A shader text written into a fixed buffer: every piece is checked, and one
// that does not fit (with its terminator) fails the whole text, so a program
// is never compiled cut short.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>

class bounded_text {
public:
    bounded_text(char* buffer, size_t capacity) : buf_(buffer), cap_(capacity) {
        if (cap_ == 0) failed_ = true;
        else buf_[0] = '\0';
    }
    void add(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        if (failed_) return;
        va_list args;
        va_start(args, format);
        const int n = vsnprintf(buf_ + len_, cap_ - len_, format, args);
        va_end(args);
        if (n < 0 || static_cast<size_t>(n) >= cap_ - len_) {
            failed_ = true;
            buf_[len_] = '\0';
            return;
        }
        len_ += static_cast<size_t>(n);
    }
    void fail() { failed_ = true; }
    bool failed() const { return failed_; }
    const char* text() const { return buf_; }
    // The text's length, or -1 when a piece did not fit.
    int result() const { return failed_ ? -1 : static_cast<int>(len_); }

private:
    char* buf_;
    size_t cap_;
    size_t len_ = 0;
    bool failed_ = false;
};
