// The launcher's logic on a fake user-interface layer, in a program folder of
// the test's own.
#pragma once
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "launcher/launcher.h"
#include "platform/launcher_ui_headless.h"
#include "support/test_files.h"
#include "ultra_build/pack_files.h"

namespace launcher_test {

namespace fs = std::filesystem;

// Replaces the real user interface: a test sets the knobs, runs launcher code and then reads the
// records. Nothing waits for a user, and a worker normally runs inside the call that starts it, so
// the order of events is the same on every run. Posted messages stay queued until `pump` or a
// dialog's own loop takes them.
class FakeUi : public HeadlessLauncherUi {
public:
    struct Box {
        std::u16string caption, text;
        lui_box kind;
    };
    struct Started {
        std::u16string command_line, folder;
        bool no_window;
    };

    // Knobs.
    bool threads_fail = false;
    bool threads_real = false;  // a real thread instead of running the body at once
    bool process_ok = true;
    // A question the test has not prepared for is answered with No.
    int yes_no_answer = LUI_IDNO;
    bool cover = false;
    std::u16string file_choice, folder_choice;  // empty: the dialog is cancelled
    std::u16string self_path;
    std::deque<std::function<void()>> script;  // run one by one whenever the queue is empty

    // What happened.
    std::vector<Box> boxes;
    std::vector<Started> started;
    std::vector<std::u16string> opened_folders;
    std::vector<std::u16string> statuses;  // texts of the status line, in order
    // Filled by `post` alone. Clicks queued with `post_click` go round it and do not appear here.
    std::vector<lui_msg> posted;
    int quits = 0;
    int threads_started = 0;

    void set_font_height(int h) { font_height_ = h; }
    void set_modes(std::vector<lui_mode> m) { modes_ = std::move(m); }
    const std::u16string& face() const { return face_; }
    lui_wnd focused() const { return focus_; }

    std::u16string program_path() override { return self_path; }
    bool set_picture(lui_wnd, const std::u16string&) override { return cover; }
    int message_box(lui_wnd, const std::u16string& caption, const std::u16string& text, lui_box kind) override {
        boxes.push_back({caption, text, kind});
        return kind == lui_box::YesNo ? yes_no_answer : LUI_IDOK;
    }
    bool pick_file(lui_wnd, const std::vector<std::pair<std::u16string, std::u16string>>&,
                   std::u16string* path) override {
        // A cancelled dialog leaves `*path` untouched, so callers may use it only after a true
        // result.
        if (file_choice.empty()) return false;
        *path = file_choice;
        return true;
    }
    bool pick_folder(lui_wnd, const std::u16string&, std::u16string* path) override {
        if (folder_choice.empty()) return false;
        *path = folder_choice;
        return true;
    }
    bool start_process(const std::u16string& cmd, const std::u16string& folder, bool no_window) override {
        started.push_back({cmd, folder, no_window});
        return process_ok;
    }
    void open_folder(const std::u16string& folder) override { opened_folders.push_back(folder); }
    bool start_thread(std::function<void()> body) override {
        // Checked before the count, so a refused start does not add to `threads_started`.
        if (threads_fail) return false;
        threads_started++;
        if (threads_real) return HeadlessLauncherUi::start_thread(std::move(body));
        // The body has finished before the caller continues, so whatever the caller does after
        // starting the thread happens after the work, with the body's messages already queued.
        body();
        return true;
    }
    bool post(lui_wnd wnd, uint32_t message, uintptr_t wparam, intptr_t lparam) override {
        {
            // A real worker and the window's thread may post at the same time. The lock covers
            // only the record and is released before the base class is called. The readers below
            // take no lock, so use them when no worker is posting.
            std::lock_guard<std::mutex> lock(record_);
            posted.push_back({wnd, message, wparam, lparam});
        }
        return HeadlessLauncherUi::post(wnd, message, wparam, lparam);
    }
    void quit(int code) override {
        quits++;
        HeadlessLauncherUi::quit(code);
    }

    // Runs every queued message through the main loop's steps.
    void pump() {
        lui_msg m;
        // Messages queued by the handlers are processed too, until none is left. Testing the count
        // first means get_message is not asked to wait on an empty queue.
        while (queued() > 0) {
            if (!get_message(&m)) continue;
            // Dialog handling gets the message first, and only what it declines is dispatched, so
            // no message is handled twice.
            if (!dialog_message(g_hwnd, m)) dispatch(m);
        }
    }
    // A click on a control of `parent`.
    void click(lui_wnd parent, int id, uint32_t notification = LUI_BN_CLICKED) {
        // Sent, not queued: the handler has finished when this returns.
        send(parent, LUI_WM_COMMAND, lui_command_wparam(id, notification), intptr_t(control(parent, id)));
    }
    // Queues a click (for the dialogs' own loops).
    void post_click(lui_wnd parent, int id, uint32_t notification = LUI_BN_CLICKED) {
        HeadlessLauncherUi::post(parent, LUI_WM_COMMAND, lui_command_wparam(id, notification),
                                 intptr_t(control(parent, id)));
    }
    // Chooses an item of a drop-down list and tells its window.
    void choose(lui_wnd parent, int id, int index) {
        combo_select(control(parent, id), index);
        click(parent, id, LUI_CBN_SELCHANGE);
    }
    std::u16string text_of(lui_wnd parent, int id) { return text(control(parent, id)); }

    // The status and progress messages posted, by kind.
    std::vector<uintptr_t> progress_posted() {
        std::vector<uintptr_t> v;
        for (const lui_msg& m : posted)
            if (m.message == kMsgProgress) v.push_back(m.wparam);
        return v;
    }
    // Pairs of result and job: `wparam` is 1 for success and 0 for failure, `lparam` says which
    // work ended, such as kDoneInstall.
    std::vector<std::pair<uintptr_t, intptr_t>> done_posted() {
        std::vector<std::pair<uintptr_t, intptr_t>> v;
        for (const lui_msg& m : posted)
            if (m.message == kMsgDone) v.push_back({m.wparam, m.lparam});
        return v;
    }

protected:
    bool idle() override {
        if (script.empty()) return false;
        // The step leaves the queue before it runs. It may open a dialog whose own loop comes back
        // here, and a step still at the front would then run again.
        auto step = std::move(script.front());
        script.pop_front();
        step();
        return true;
    }
    void on_text(const Window& w) override {
        // Only a child control can be the status line, so a top-level window that happens to have
        // the same id is left out.
        if (!w.top && w.id == kIdStatus) statuses.push_back(w.text);
    }

private:
    std::mutex record_;
};

// Creates missing parent folders and replaces an existing file. Binary mode keeps line ends
// unchanged on Windows, which the digest checks depend on.
inline void write_file(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// Returns an empty string for a file that cannot be read as well as for an empty one; use
// fs::exists where the difference matters.
inline std::string read_file(const fs::path& p) {
    std::vector<uint8_t> v;
    if (!ultra_build::read_file(p, v)) return {};
    return std::string(v.begin(), v.end());
}

// A fresh launcher in a program folder of its own.
class LauncherTest : public ::testing::Test {
protected:
    // Resets the launcher's globals before pointing them at this test's objects. The pack builder
    // is replaced by stubs that report nothing to build and fail if called. The digest is saved
    // here so that a derived SetUp can change it afterwards.
    void SetUp() override {
        launcherReset();
        g_ui = &ui;
        setExeDir(dir.path());
        ui.self_path = (dir.path() / "The Marrowgate Vavodoiled.exe").u16string();
        g_ultraNeeded = [](const fs::path&) { return false; };
        g_ultraBuilder = [](const fs::path&, const ultra_build::BuildProgress&, std::string&, int) { return false; };
        g_installWriteCheck = nullptr;
        saved_digest = g_expectedDigest;
    }
    // Pending messages are handled while `g_ui` is still set, since their handlers may use it. The
    // pointer is cleared last because `ui` is destroyed with the test.
    void TearDown() override {
        ui.pump();
        g_expectedDigest = saved_digest;
        g_ui = nullptr;
    }
    // Not called by SetUp, so a test can prepare settings or files before the launcher starts.
    void start(const std::string& command_line = "") { launcherStart(command_line); }
    std::string ini() { return read_file(iniPath()); }
    void set(const char16_t* section, const char16_t* key, const char16_t* value) {
        ASSERT_TRUE(iniSet(section, key, value));
    }

    // Declared before `ui` and so destroyed after it: the folder outlasts the fake interface.
    vavodo_test::TempDir dir{"launcher"};
    FakeUi ui;
    std::string saved_digest;
};

}  // namespace launcher_test
