// A launcher user-interface layer without a screen: windows and controls are
// records, the message queue is real (posts from any thread), and system
// dialogs answer "cancelled". Linux runs the launcher on it; tests derive
// their fake from it. Standard library only, so it builds on every host.
#pragma once
#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "platform/launcher_ui.h"

// Keeps every window and control as a record in one map under rising handles, and runs the
// launcher's messages over those records. Messages enter the queue through post() or quit(), leave
// it in get_message(), and dispatch() hands them to deliver(), which calls the top-level window's
// procedure and then the default handling if that declines. Worker threads are counted so that the
// loop can tell waiting from being finished. The queue, the worker count and the liveness table
// share mutex_; the window records have no lock and belong to the thread that runs the loop.
class HeadlessLauncherUi : public LauncherUi {
public:
    // One record type serves top-level windows and controls alike, told apart by `top`. Destroying
    // one only clears `alive`, so its last text and state can still be read afterwards.
    struct Window {
        lui_wnd parent = 0;  // the parent of a control, the owner of a top-level window
        bool top = false;
        bool alive = true;
        lui_frame frame = lui_frame::Main;
        lui_control kind = lui_control::Static;
        std::u16string cls;
        lui_proc proc = nullptr;
        std::u16string text;
        uint32_t style = 0;
        int id = 0;
        bool rtl = false;
        bool enabled = true;
        bool visible = false;
        bool checked = false;
        int lo = 0, hi = 100, pos = 0;
        std::vector<std::u16string> items;
        int selection = -1;
        std::u16string picture;
        lui_rect rect;
    };

    // --- what tests and the headless program look at --------------------------

    Window* window(lui_wnd w) {
        // Finds destroyed windows too, so callers that care must test `alive`. The pointer stays
        // good while other windows are added, because map nodes do not move and no record is
        // erased.
        auto it = windows_.find(w);
        return it == windows_.end() ? nullptr : &it->second;
    }
    // The live child of `parent` with control id `id` (0 when none).
    lui_wnd control(lui_wnd parent, int id) {
        // Looks at direct children only; when several share an id, the earliest created wins.
        for (auto& [h, win] : windows_)
            if (win.alive && !win.top && win.parent == parent && win.id == id) return h;
        return 0;
    }
    // Live children of `parent` in creation order.
    std::vector<lui_wnd> children(lui_wnd parent) {
        std::vector<lui_wnd> out;
        // Handles are handed out in rising order and the map is sorted by handle, so plain
        // iteration gives creation order.
        for (auto& [h, win] : windows_)
            if (win.alive && !win.top && win.parent == parent) out.push_back(h);
        return out;
    }
    // The live top-level window of class `cls` (0 when none).
    lui_wnd top_window(const std::u16string& cls) {
        for (auto& [h, win] : windows_)
            if (win.alive && win.top && win.cls == cls) return h;
        return 0;
    }
    // Messages queued now.
    size_t queued() {
        std::lock_guard<std::mutex> lock(mutex_);
        return queue_.size();
    }
    // Sends a message straight to a window's procedure, default handling included.
    void send(lui_wnd wnd, uint32_t message, uintptr_t wparam = 0, intptr_t lparam = 0) {
        // Runs on the caller's thread before returning and passes by the queue, so it overtakes
        // messages already posted.
        deliver(lui_msg{wnd, message, wparam, lparam});
    }

    // --- the layer ---------------------------------------------------------------

    void init() override {}
    std::u16string program_path() override { return u""; }
    int make_font(const std::u16string& face) override {
        face_ = face;
        return font_height_;
    }
    // Every character is half a line wide.
    int text_width(lui_wnd control) override {
        Window* w = window(control);
        // With a line height of 16 each UTF-16 unit is 8 wide, so a five-letter text measures 40.
        return w ? static_cast<int>(w->text.size()) * (font_height_ / 2) : 0;
    }
    int text_extent(const std::u16string& text) override {
        return static_cast<int>(text.size()) * (font_height_ / 2);
    }
    int text_height(const std::u16string& text, int width) override {
        // Both lower bounds matter: the inner one prevents a division by zero for a tiny font, the
        // outer one keeps at least one character per line when the width is smaller than a
        // character.
        const int per_line = std::max(1, width / std::max(1, font_height_ / 2));
        // Rounds up, and empty text still takes one line. At width 100 and height 16, 12
        // characters fit on a line, so 30 characters need (30 + 11) / 12 = 3 lines, 48 high.
        const int lines = std::max<int>(1, (static_cast<int>(text.size()) + per_line - 1) / per_line);
        return lines * font_height_;
    }
    lui_wnd create_window(const std::u16string& cls, lui_proc proc, lui_frame frame, const std::u16string& title,
                          lui_wnd owner, int x, int y, int w, int h) override {
        Window win;
        win.top = true;
        win.cls = cls;
        win.proc = proc;
        win.frame = frame;
        win.text = title;
        win.parent = owner;
        // kDefaultPos is INT32_MIN, so it has to be replaced before the right and bottom edges are
        // computed from it.
        if (x == kDefaultPos) x = 0;
        if (y == kDefaultPos) y = 0;
        win.rect = {x, y, x + w, y + h};
        return add(win);
    }
    // A client area of 400 by 300 becomes 406 by 332 for a main window and 406 by 328 for a
    // dialog, whose caption is 4 lower.
    void window_size_for_client(lui_frame frame, int* w, int* h) override {
        *w += 2 * frame_border_;
        *h += 2 * frame_border_ + (frame == lui_frame::Main ? caption_height_ : caption_height_ - 4);
    }
    lui_rect window_rect(lui_wnd wnd) override {
        Window* w = window(wnd);
        return w ? w->rect : lui_rect{};
    }
    lui_rect work_area() override { return work_area_; }
    void set_window_size(lui_wnd wnd, int w, int h) override {
        if (Window* win = window(wnd)) win->rect = {win->rect.left, win->rect.top, win->rect.left + w, win->rect.top + h};
    }
    lui_wnd create_control(lui_wnd parent, lui_control kind, const std::u16string& text, uint32_t style, int id,
                           bool rtl, int x, int y, int w, int h) override {
        Window win;
        win.parent = parent;
        win.kind = kind;
        win.text = text;
        win.style = style;
        win.id = id;
        win.rtl = rtl;
        // Controls start visible, unlike top-level windows, which wait for show().
        win.visible = true;
        // Stored just as passed in; nothing is converted to screen coordinates or mirrored for
        // right-to-left.
        win.rect = {x, y, x + w, y + h};
        return add(win);
    }
    void move(lui_wnd wnd, int x, int y, int w, int h) override {
        if (Window* win = window(wnd)) win->rect = {x, y, x + w, y + h};
    }
    void set_text(lui_wnd wnd, const std::u16string& text) override {
        if (Window* win = window(wnd)) {
            win->text = text;
            // Runs after the new text is stored, so an override sees it. It also runs for
            // top-level windows and when the text is unchanged, but not for the text given at
            // creation.
            on_text(*win);
        }
    }
    std::u16string text(lui_wnd wnd) override {
        Window* w = window(wnd);
        return w ? w->text : std::u16string();
    }
    void enable(lui_wnd wnd, bool on) override {
        if (Window* w = window(wnd)) w->enabled = on;
    }
    bool enabled(lui_wnd wnd) override {
        Window* w = window(wnd);
        return w && w->enabled;
    }
    void show(lui_wnd wnd, bool on) override {
        if (Window* w = window(wnd)) w->visible = on;
    }
    void set_check(lui_wnd control, bool on) override {
        if (Window* w = window(control)) w->checked = on;
    }
    bool checked(lui_wnd control) override {
        Window* w = window(control);
        return w && w->checked;
    }
    void progress_range(lui_wnd control, int lo, int hi) override {
        if (Window* w = window(control)) {
            w->lo = lo;
            w->hi = hi;
        }
    }
    void progress_pos(lui_wnd control, int pos) override {
        // Clamped to the range set at this moment: 150 in the default 0 to 100 is kept as 100. A
        // later progress_range() leaves the stored position as it is, so set the range first.
        if (Window* w = window(control)) w->pos = std::clamp(pos, w->lo, w->hi);
    }
    void combo_clear(lui_wnd control) override {
        if (Window* w = window(control)) {
            w->items.clear();
            // The old index would point into a list that no longer exists.
            w->selection = -1;
        }
    }
    int combo_add(lui_wnd control, const std::u16string& text) override {
        Window* w = window(control);
        if (!w) return -1;
        w->items.push_back(text);
        return static_cast<int>(w->items.size()) - 1;
    }
    void combo_select(lui_wnd control, int index) override {
        // An index outside the list clears the selection: with three items, 3 gives -1. No
        // LUI_CBN_SELCHANGE is sent; a test that wants one has to send it itself.
        if (Window* w = window(control))
            w->selection = index >= 0 && static_cast<size_t>(index) < w->items.size() ? index : -1;
    }
    int combo_selection(lui_wnd control) override {
        Window* w = window(control);
        return w ? w->selection : -1;
    }
    bool set_picture(lui_wnd control, const std::u16string& bmp_file) override {
        (void)control;
        (void)bmp_file;
        return false;
    }
    void repaint(lui_wnd) override {}
    void focus(lui_wnd wnd) override { focus_ = wnd; }
    void to_foreground(lui_wnd wnd) override { foreground_ = wnd; }
    void destroy(lui_wnd wnd) override {
        Window* w = window(wnd);
        // Makes a second call harmless, including one made by the window's own procedure while it
        // handles LUI_WM_DESTROY.
        if (!w || !w->alive) return;
        if (w->top) {
            // Owned windows go first, each through this same method, so their procedures run while
            // the owner is still alive. Marking instead of erasing keeps this loop's iterator
            // valid across the recursion.
            for (auto& [h, other] : windows_)
                if (other.alive && other.top && other.parent == wnd && h != wnd) destroy(h);
        }
        w = window(wnd);
        w->alive = false;
        // From here on post() refuses the window. Messages already queued for it stay there and
        // are dropped in deliver().
        mark_dead(wnd);
        // Called before the children are marked dead, so the procedure can still find its controls
        // by id.
        if (w->top && w->proc) w->proc(wnd, LUI_WM_DESTROY, 0, 0);
        for (auto& [h, other] : windows_)
            if (!other.top && other.parent == wnd && other.alive) {
                other.alive = false;
                mark_dead(h);
            }
    }

    bool post(lui_wnd wnd, uint32_t message, uintptr_t wparam, intptr_t lparam) override {
        std::lock_guard<std::mutex> lock(mutex_);
        // Checked under the same lock as the push, so a window cannot be marked dead between the
        // two.
        if (!post_target_alive(wnd)) return false;
        queue_.push_back(lui_msg{wnd, message, wparam, lparam});
        cv_.notify_all();
        return true;
    }
    bool get_message(lui_msg* msg) override {
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                // Also wakes when the last worker ends, since otherwise the loop would wait for a
                // post that nobody is left to make.
                cv_.wait(lock, [this] { return !queue_.empty() || running_threads_ == 0; });
                // The queue is tested before the worker count matters, so messages left by a
                // finished worker are still delivered.
                if (!queue_.empty()) {
                    *msg = queue_.front();
                    queue_.pop_front();
                    // The quit message is taken off the queue too, and its wparam holds the code
                    // given to quit().
                    return msg->message != LUI_WM_QUIT;
                }
            }
            // Nothing queued and no worker that could post: nothing can happen any more.
            if (!idle()) {
                *msg = lui_msg{0, LUI_WM_QUIT, 0, 0};
                return false;
            }
        }
    }
    bool dialog_message(lui_wnd dialog, const lui_msg& msg) override {
        (void)dialog;
        (void)msg;
        return false;
    }
    void dispatch(const lui_msg& msg) override { deliver(msg); }
    void quit(int code) override {
        std::lock_guard<std::mutex> lock(mutex_);
        // Goes to the back of the queue, so messages posted earlier are handled first. Window 0
        // would fail the liveness test in post(), hence the direct push.
        queue_.push_back(lui_msg{0, LUI_WM_QUIT, static_cast<uintptr_t>(code), 0});
        cv_.notify_all();
    }

    int message_box(lui_wnd owner, const std::u16string& caption, const std::u16string& text, lui_box kind) override {
        (void)owner;
        fprintf(stderr, "[%s] %s\n", plat_utf16_narrow(caption).c_str(), plat_utf16_narrow(text).c_str());
        // Nobody can answer, so a question gets No and the other boxes get OK.
        return kind == lui_box::YesNo ? LUI_IDNO : LUI_IDOK;
    }
    bool pick_file(lui_wnd, const std::vector<std::pair<std::u16string, std::u16string>>&, std::u16string*) override {
        return false;
    }
    bool pick_folder(lui_wnd, const std::u16string&, std::u16string*) override { return false; }
    bool start_process(const std::u16string&, const std::u16string&, bool) override { return false; }
    void open_folder(const std::u16string&) override {}
    std::vector<lui_mode> display_modes(int limit) override {
        // Works on a copy, so cutting the list to `limit` leaves modes_ whole. The list is empty
        // unless a derived class fills it.
        std::vector<lui_mode> out = modes_;
        if (out.size() > static_cast<size_t>(std::max(0, limit))) out.resize(static_cast<size_t>(limit));
        return out;
    }
    bool start_thread(std::function<void()> body) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Counted before the thread exists; otherwise get_message() could see no workers and
            // end the loop while one is just starting.
            running_threads_++;
        }
        try {
            // The detached thread uses `this`, so the layer must outlive every worker it started.
            std::thread([this, body = std::move(body)] {
                body();
                std::lock_guard<std::mutex> lock(mutex_);
                // Lowered only after the body returns, when everything it posted is already
                // queued.
                running_threads_--;
                cv_.notify_all();
            }).detach();
        } catch (...) {
            std::lock_guard<std::mutex> lock(mutex_);
            // No thread was made, so the count taken above is given back; left raised, it would
            // keep get_message() waiting for ever.
            running_threads_--;
            return false;
        }
        return true;
    }

protected:
    // UTF-16 to UTF-8 for messages on standard error.
    static std::string plat_utf16_narrow(const std::u16string& s) {
        std::string out;
        for (char16_t c : s) {
            if (c < 0x80) {
                out += static_cast<char>(c);
            } else if (c < 0x800) {
                // Two bytes: 0xE9 becomes 0xC3 0xA9.
                out += static_cast<char>(0xC0 | (c >> 6));
                out += static_cast<char>(0x80 | (c & 0x3F));
            } else {
                // Three bytes: 0x20AC becomes 0xE2 0x82 0xAC.
                out += static_cast<char>(0xE0 | (c >> 12));
                out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (c & 0x3F));
            }
        }
        return out;
    }
    // Called when a control's text changes.
    virtual void on_text(const Window& w) { (void)w; }
    // The queue is empty and no worker runs: a fake may queue more input now
    // and answer true; false ends the message loop.
    virtual bool idle() { return false; }

    void deliver(const lui_msg& msg) {
        Window* w = window(msg.wnd);
        // A control's messages go to its window's procedure in this layer.
        while (w && !w->top) w = window(w->parent);
        if (!w || !w->alive || !w->proc) return;
        // The walk above ended with the record but not its handle, so it is repeated for the
        // handle. The procedure therefore receives the top-level window even when the message
        // named a control.
        lui_wnd top = msg.wnd;
        while (window(top) && !window(top)->top) top = window(top)->parent;
        if (!w->proc(top, msg.message, msg.wparam, msg.lparam)) default_proc(top, msg);
    }
    virtual void default_proc(lui_wnd top, const lui_msg& msg) {
        // Reached only when the procedure returned false, so a procedure can keep its window open
        // by answering true to the close message.
        if (msg.message == LUI_WM_CLOSE) destroy(top);
    }

    int font_height_ = 16;
    int frame_border_ = 3;
    int caption_height_ = 26;
    lui_rect work_area_{0, 0, 1920, 1040};
    std::vector<lui_mode> modes_;
    std::u16string face_;
    lui_wnd focus_ = 0, foreground_ = 0;
    std::map<lui_wnd, Window> windows_;

private:
    lui_wnd add(const Window& w) {
        const lui_wnd h = next_++;
        windows_[h] = w;
        // Entered here after the record is stored, so a window that accepts posts already has its
        // record.
        std::lock_guard<std::mutex> lock(mutex_);
        alive_.insert_or_assign(h, true);
        return h;
    }
    // Posts come from workers while the window thread changes windows_, so
    // liveness for posts is kept apart, under mutex_.
    bool post_target_alive(lui_wnd wnd) {
        // The caller must hold mutex_, as post() does. An unknown handle, 0 included, counts as
        // dead.
        auto it = alive_.find(wnd);
        return it != alive_.end() && it->second;
    }
    void mark_dead(lui_wnd wnd) {
        // Takes mutex_ itself, so it must not be called with the lock held; destroy() calls it
        // unlocked.
        std::lock_guard<std::mutex> lock(mutex_);
        alive_[wnd] = false;
    }

    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<lui_msg> queue_;
    // Workers started and not yet finished, guarded by mutex_.
    int running_threads_ = 0;
    std::map<lui_wnd, bool> alive_;
    // Never 0, which means no window, and never reused, so a stale handle cannot reach a newer
    // window.
    lui_wnd next_ = 0x100;
};
