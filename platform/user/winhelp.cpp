// The help engine: WinHelp finds a help file, reads the topic asked for and
// shows it in a help window of its own that stays up beside the program.
// The file's format is help_file.h's.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/text.h"
#include "help_file.h"
#include "kernel/profile.h"
#include "user/controls.h"
#include "user/dialog.h"
#include "user/winhelp.h"

#ifndef TOLVANE_RESOURCE_DIR
#define TOLVANE_RESOURCE_DIR ""
#endif

namespace platform::user {

namespace {

constexpr int kMargin = 10;
constexpr int kWidth = 400;    // the client area's, where the screen allows
constexpr int kMinWidth = 200;  // narrower than this, the text reads badly

bool readable(const std::string& path) { return !path.empty() && access(path.c_str(), R_OK) == 0; }

std::string executable_dir() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "";
    std::string path(buf, n);
    return path.substr(0, path.rfind('/'));
}

// Where the program's installed data lies, in the order they are tried.
std::vector<std::string> data_directories() {
    if (std::string dir = env("TOLVANE_DATADIR"); !dir.empty()) return {dir};
    std::vector<std::string> dirs;
    if (std::string exe = executable_dir(); !exe.empty()) dirs.push_back(exe + "/../share/tolvane");
    if (*TOLVANE_RESOURCE_DIR) dirs.push_back(TOLVANE_RESOURCE_DIR);
    return dirs;
}

// The help window's class data: the topic's text it shows.
struct HelpText : ClassData {
    std::string text;
};

std::string help_text(HWND hwnd) {
    HelpText* t = class_data<HelpText>(hwnd);
    return t ? t->text : std::string();
}

Rect text_rect(const Rect& client, int button_h) {
    return {kMargin, kMargin, client.width() - kMargin, client.height() - 2 * kMargin - button_h};
}

void paint(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    RECT rc;
    GetClientRect(hwnd, &rc);
    prepare_text(hdc, 0, true);
    RECT tr = to_api(text_rect(from_api(rc), standard_button_size().height));
    DrawText(hdc, help_text(hwnd).c_str(), -1, &tr, DT_WORDBREAK | DT_NOPREFIX);
    EndPaint(hwnd, &ps);
}

// Where the window goes beside `by` (the window it helps with): to its
// right when there is room at full width, else to its left, else on the
// roomier side narrowed to fit, so that it covers none of the dialog's
// buttons; only a screen too small for even that puts it at the right edge.
struct Placement {
    int x;
    int width;  // the client area's
};
Placement beside(const RECT& by, int frame) {
    constexpr int kGap = 8;
    int screen_w = GetSystemMetrics(SM_CXSCREEN);
    int full = std::min(kWidth, screen_w - frame);
    int right_room = screen_w - (by.right + kGap) - frame, left_room = by.left - kGap - frame;
    if (right_room >= full) return {by.right + kGap, full};
    if (left_room >= full) return {by.left - kGap - frame - full, full};
    if (std::max(right_room, left_room) >= kMinWidth) {
        if (right_room >= left_room) return {by.right + kGap, right_room};
        return {0, left_room};
    }
    return {screen_w - full - frame, full};
}

// Sizes the window to its text and puts it beside `near`.
void lay_out(HWND hwnd, HWND near) {
    int screen_h = GetSystemMetrics(SM_CYSCREEN);
    RECT by{0, 0, 0, 0};
    if (near) GetWindowRect(near, &by);
    Placement at = beside(by, 2 * GetSystemMetrics(SM_CXDLGFRAME));
    Size text = measure_text(help_text(hwnd), DT_WORDBREAK | DT_NOPREFIX, at.width - 2 * kMargin);
    Size button = standard_button_size();
    int frame = GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYDLGFRAME);
    int height = std::min(kMargin + text.height + kMargin + button.height + kMargin, screen_h - frame);
    place_client(hwnd, Rect::from_size(at.x, by.top, at.width, height));
    keep_on_screen(hwnd);
    if (HWND close = GetDlgItem(hwnd, IDCANCEL))
        MoveWindow(close, (at.width - button.width) / 2, height - kMargin - button.height, button.width,
                   button.height, TRUE);
    InvalidateRect(hwnd, nullptr, TRUE);
}

bool show_topic(HWND near, const resources::HelpTopic& topic) {
    HWND hwnd = help_window();
    if (!hwnd) {
        hwnd = CreateWindowEx(0, kHelpClass, topic.title.c_str(), WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 1, 1, 0, 0,
                              0, nullptr);
        if (!hwnd) return false;
        HWND close = CreateWindowEx(0, "BUTTON", "Close", BS_PUSHBUTTON | WS_TABSTOP | WS_CHILD | WS_VISIBLE, 0, 0,
                                    1, 1, hwnd, static_cast<HMENU>(IDCANCEL), 0, nullptr);
        HelpText* text = make_class_data<HelpText>(hwnd);
        if (!close || !text) {
            DestroyWindow(hwnd);
            return false;
        }
        SendMessage(close, WM_SETFONT, dialog_font(), FALSE);
    } else {
        SetWindowText(hwnd, topic.title.c_str());
    }
    make_class_data<HelpText>(hwnd)->text = topic.text;
    Window* owner = top_level_of(find_window(near));
    lay_out(hwnd, handle_of(owner));
    // Beside the dialog, not in front of its keyboard: the dialog keeps the focus.
    ShowWindow(hwnd, SW_SHOWNA);
    return true;
}

}  // namespace

std::string find_help_file(const std::string& name) {
    if (name.find('/') != std::string::npos) return readable(name) ? name : "";
    std::vector<std::string> dirs;
    if (std::string windir = windows_directory(); !windir.empty()) dirs.push_back(windir);
    for (const std::string& d : data_directories()) dirs.push_back(d);
    for (const std::string& d : dirs)
        if (readable(d + "/" + name)) return d + "/" + name;
    return "";
}

HWND help_window() {
    for (Window* t : top_levels())
        if (t->cls->name == kHelpClass) return t->hwnd();
    return 0;
}

LRESULT CALLBACK help_window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_PAINT: paint(hwnd); return 0;
    case WM_COMMAND:
        if (wp == IDCANCEL) DestroyWindow(hwnd);
        return 0;
    }
    return DefWindowProc(hwnd, msg, wp, lp);
}

}  // namespace platform::user

using namespace platform::user;

BOOL WINAPI WinHelp(HWND hwnd, LPCSTR lpszHelpFile, UINT fuCommand, DWORD dwData) {
    if (!IsWindow(hwnd)) return FALSE;
    if (fuCommand == HELP_QUIT) {
        if (help_window()) DestroyWindow(help_window());
        return TRUE;
    }
    if (fuCommand != HELP_CONTEXT || !lpszHelpFile || !*lpszHelpFile) return FALSE;
    std::string path = find_help_file(lpszHelpFile);
    if (path.empty()) return FALSE;
    std::ifstream in(path);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::string error;
    auto topics = resources::parse_help(text, error);
    if (!topics) {
        std::fprintf(stderr, "tolvane: %s: %s\n", path.c_str(), error.c_str());
        return FALSE;
    }
    auto it = topics->find(static_cast<long>(dwData));
    if (it == topics->end()) return FALSE;
    return show_topic(hwnd, it->second) ? TRUE : FALSE;
}
