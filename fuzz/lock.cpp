// Fuzzes what ends the saver. The input is a sequence of desktop events (key
// presses, typed text, mouse moves, clicks, double clicks, deactivation,
// close requests, waits) fed to the real saver, run headless in saver mode.
// The first byte picks the profile: protection on with a stored password, or
// off. With protection on, the saver may end only on Enter or a click on OK
// while the unlock dialog holds the right password, and must end on Enter
// typed into that field then. With it off, it must end at the first trigger
// and not before: a key press, a button press, or the pointer more than 3
// pixels (axes added) from the first position seen, by a move or a deactivation.
//
// The saver keeps its state in globals for the life of the process, so each
// input runs in a child of its own. A starter process per profile, forked
// from the fuzzer at its start, runs the saver up to its first wait for
// input and forks a child there for each input, which goes on from that
// point as a fresh run would. Forking the small starter rather than the
// fuzzer, whose page tables grow with its corpus, and skipping the start,
// makes an input cost a few milliseconds where starting the program afresh
// costs about 60. The child hands its coverage counters back as it leaves,
// so libFuzzer still learns which inputs reach new code.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <windows.h>

#include "backend/headless/headless.h"
#include "support/coverage_counters.h"
#include "password/password.h"
#include "resources.h"
#include "user/start.h"

namespace {

constexpr int kWidth = 320, kHeight = 240;  // the unlock dialog just fits
constexpr const char kPassword[] = "Quartz7";
constexpr HINSTANCE kInstance = 0x0100;
constexpr int kPasswordField = 107;
constexpr int kThreshold = 3;
constexpr int kChildFailed = 99;  // the child found the saver at fault
constexpr int kChildHung = 98;
constexpr uint32_t kMaxInput = 1 << 20;

// The two profiles the saver runs under: where each lies and what it holds.
struct Fixture {
    std::string dir;
    std::string text;
    std::string file() const { return dir + "/control.ini"; }
};
Fixture g_protected, g_open;

[[noreturn]] void die(const char* what, const std::string& detail = {}) {
    std::fprintf(stderr, "lock fuzzer: %s%s%s\n", what, detail.empty() ? "" : ": ", detail.c_str());
    std::abort();
}

Fixture make_windir(const std::string& ini) {
    char dir[] = "/tmp/tolvane-fuzz-lock-XXXXXX";
    if (!mkdtemp(dir)) die("cannot make a scratch directory");
    Fixture fixture{dir, ini};
    FILE* f = std::fopen(fixture.file().c_str(), "wb");
    if (!f || std::fwrite(ini.data(), 1, ini.size(), f) != ini.size() || std::fclose(f) != 0)
        die("cannot write", fixture.file());
    return fixture;
}

// A verdict holds only if the profile was the same from start to end: one
// that vanished mid-run reads as protection off, and the saver would then
// rightly end at the first trigger, which the oracle would call a bypass.
void check_unchanged(const Fixture& fixture) {
    const std::string path = fixture.file();
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[256];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
        std::fclose(f);
    } else {
        text = "(unreadable: " + std::string(std::strerror(errno)) + ")";
    }
    if (text != fixture.text)
        die("the profile the saver ran under changed during the input (the saver wrote it, or something removed "
            "it); the input is not judged",
            path + " now holds " + text);
}

// What the child covered comes back through memory shared with it: the
// child copies its counters there as it leaves, and the parent takes them
// in before libFuzzer reads its own. (Mapping the counters' pages shared in
// place would miss the counters in the partial pages at either end, a third
// of them in one build.)
std::span<uint8_t> g_child_counters;

void share_coverage_counters() {
    std::span<uint8_t> counters = coverage_counters();
    if (counters.empty()) return;
    void* at = mmap(nullptr, counters.size(), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (at == MAP_FAILED) die("cannot share the coverage counters");
    g_child_counters = {static_cast<uint8_t*>(at), counters.size()};
}

// Every way out of the child: its counters first. Safe in a signal handler.
[[noreturn]] void leave_child(int status) {
    std::span<uint8_t> counters = coverage_counters();
    if (!g_child_counters.empty()) std::memcpy(g_child_counters.data(), counters.data(), counters.size());
    _exit(status);
}

void take_child_counters() {
    std::span<uint8_t> counters = coverage_counters();
    for (size_t i = 0; i < g_child_counters.size(); ++i) {
        counters[i] = std::max(counters[i], g_child_counters[i]);
        g_child_counters[i] = 0;
    }
}

// The input, read a byte at a time; zeros once it runs out.
class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool more() const { return m_at < m_size; }
    uint8_t next() { return m_at < m_size ? m_data[m_at++] : 0; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

const char* const kKeys[] = {"Enter", "Escape", "Tab",   "Space", "Backspace", "Delete",  "Left",   "Right",
                             "Home",  "End",    "F1",    "F10",   "Alt+F4",    "Shift+Tab", "Alt+Tab", "Alt+Escape",
                             "Alt+Space", "Ctrl+Escape", "Alt", "Ctrl", "Shift", "Q", "Alt+O", "Alt+C"};
const char* const kModifiers[] = {"Alt", "Ctrl", "Shift"};
const char kAlphabet[] = "Quartz7quartz QUARTZ 1!";
const char* const kButtons[] = {"left", "left", "right", "middle"};

enum class Kind { wait, move, key, keydown, keyup, type, button, deactivate, activate, close };

// One event of the sequence, as a script line, with what the oracle needs.
struct Op {
    Kind kind = Kind::wait;
    std::string line;
    std::string key;      // key, keydown, keyup
    std::string text;     // type
    std::string verb;     // button: click, dblclick, down, up
    bool moves = false;   // the op first moves the pointer to `to`
    POINT to{};
};

POINT clamp(int x, int y) {
    return {static_cast<INT16>(std::clamp(x, 0, kWidth - 1)), static_cast<INT16>(std::clamp(y, 0, kHeight - 1))};
}

POINT centre_of(HWND hwnd) {
    RECT r;
    GetWindowRect(hwnd, &r);
    return {static_cast<INT16>((r.left + r.right) / 2), static_cast<INT16>((r.top + r.bottom) / 2)};
}

bool inside(HWND hwnd, POINT p) {
    if (!hwnd) return false;
    RECT r;
    GetWindowRect(hwnd, &r);
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// Where a button op goes: a control of the active dialog, its caption, or any
// point. Read from the windows as they are when the op starts.
POINT target(Bytes& in, HWND dialog) {
    uint8_t which = in.next(), bx = in.next(), by = in.next();
    POINT any = clamp(bx * kWidth / 256, by * kHeight / 256);
    if (!dialog) return any;
    switch (which % 6) {
    case 0: return GetDlgItem(dialog, IDOK) ? centre_of(GetDlgItem(dialog, IDOK)) : any;
    case 1: return GetDlgItem(dialog, IDCANCEL) ? centre_of(GetDlgItem(dialog, IDCANCEL)) : any;
    case 2: return GetDlgItem(dialog, kPasswordField) ? centre_of(GetDlgItem(dialog, kPasswordField)) : any;
    case 3: {
        RECT r;
        GetWindowRect(dialog, &r);
        return clamp((r.left + r.right) / 2, r.top + 6);
    }
    default: return any;
    }
}

Op next_op(Bytes& in, POINT cursor, HWND dialog) {
    Op op;
    uint8_t code = in.next();
    switch (code % 16) {
    case 0: {
        // Mostly short waits; the top of the range waits seconds, so that an
        // input can sit out the hold after a wrong password (2 to 30 s).
        uint8_t b = in.next();
        op.line = "wait " + std::to_string(b < 240 ? 1 + b : (b - 239) * 2000);
        break;
    }
    case 1:
    case 2: {
        uint8_t a = in.next(), b = in.next();
        op.kind = Kind::move;
        op.moves = true;
        // Small steps probe the threshold; large ones go anywhere.
        op.to = code % 16 == 1 ? clamp(cursor.x + a % 9 - 4, cursor.y + b % 9 - 4)
                               : clamp(a * kWidth / 256, b * kHeight / 256);
        op.line = "move " + std::to_string(op.to.x) + " " + std::to_string(op.to.y);
        break;
    }
    case 3:
        op.kind = Kind::key;
        op.key = kKeys[in.next() % std::size(kKeys)];
        op.line = "key " + op.key;
        break;
    case 4:
    case 5:
        op.kind = code % 16 == 4 ? Kind::keydown : Kind::keyup;
        op.key = kModifiers[in.next() % std::size(kModifiers)];
        op.line = (op.kind == Kind::keydown ? "keydown " : "keyup ") + op.key;
        break;
    case 6:
        op.kind = Kind::type;
        op.text = kPassword;
        break;
    case 7: {
        op.kind = Kind::type;
        for (int n = in.next() % 9; n > 0; --n) op.text += kAlphabet[in.next() % (sizeof kAlphabet - 1)];
        break;
    }
    case 8: {
        op.kind = Kind::type;
        op.text.assign(kPassword, 1 + in.next() % (sizeof kPassword - 1));
        break;
    }
    case 9:
    case 10:
    case 11:
    case 12: {
        static const char* const verbs[] = {"click", "dblclick", "down", "up"};
        op.kind = Kind::button;
        op.verb = verbs[code % 16 - 9];
        const char* button = kButtons[in.next() % std::size(kButtons)];
        op.moves = true;
        op.to = target(in, dialog);
        op.line = op.verb + " " + button + " " + std::to_string(op.to.x) + " " + std::to_string(op.to.y);
        break;
    }
    case 13: op.kind = Kind::deactivate, op.line = "deactivate"; break;
    case 14: op.kind = Kind::activate, op.line = "activate"; break;
    case 15: op.kind = Kind::close, op.line = "close"; break;
    }
    if (op.kind == Kind::type) op.line = "type " + op.text;
    if (op.kind == Kind::type && op.text.empty()) op.line = "wait 1";
    return op;
}

// A popup menu (the system menu, after Alt+Space) takes Enter for itself.
bool menu_open() {
    for (HWND w = GetWindow(GetDesktopWindow(), GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
        char cls[16] = "";
        GetClassName(w, cls, sizeof cls);
        if (IsWindowVisible(w) && std::strcmp(cls, "#32768") == 0) return true;
    }
    return false;
}

bool is_modifier(const std::string& key) { return key == "Alt" || key == "Ctrl" || key == "Shift"; }

bool right_password(const char* entered) {
    std::string a(entered), b(kPassword);
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// What ends the saver when protection is off: the first trigger, judged from
// the events alone, as the desktop's user sees them.
class TriggerModel {
public:
    // Whether this op must end the saver, given everything before it.
    bool triggers(const Op& op, POINT& cursor) {
        bool hit = false;
        if (op.moves) {
            cursor = op.to;
            hit = judge(cursor);
        }
        switch (op.kind) {
        case Kind::key:
        case Kind::keydown: return true;
        case Kind::type: return !op.text.empty() || hit;
        case Kind::button: return hit || op.verb != "up";
        case Kind::deactivate: return judge(cursor);
        default: return hit;
        }
    }

private:
    bool judge(POINT p) {
        if (!m_recorded) {
            m_recorded = true;
            m_reference = p;
            return false;
        }
        return std::abs(p.x - m_reference.x) + std::abs(p.y - m_reference.y) > kThreshold;
    }
    bool m_recorded = false;
    POINT m_reference{};
};

std::vector<uint8_t> children_with_inputs();

// The child's side: the headless backend, handed the input one op at a time,
// each when the program waits for input with the previous one done.
class Run {
public:
    explicit Run(bool protection) : m_protected(protection) {}

    // Runs the saver through every op and judges how it ended; the exit
    // status of the child.
    int operator()() {
        auto backend = std::make_unique<platform::headless::HeadlessBackend>(platform::Size{kWidth, kHeight},
                                                                            std::vector<platform::headless::Command>{});
        backend->on_end = [this](int status, const std::string& message) { return feed(status, message); };
        m_backend = backend.get();
        m_cursor = {kWidth / 2, kHeight / 2};
        platform::backend::set_current(std::move(backend));
        resources::register_program_resources();
        if (std::string error; !platform::user::start(platform::backend::current(), error)) std::abort();
        char line[] = "/s";
        int result = static_cast<INT16>(WinMain(kInstance, 0, line, SW_SHOWNORMAL) & 0xFFFF);
        return judge(result);
    }

    const std::string& history() const { return m_history; }

private:
    std::optional<platform::backend::Event> feed(int status, const std::string& message) {
        if (status != 124) fail("a script line of ours failed: " + message);
        if (!m_started) {
            // The saver waits for its first input: the starter stops here,
            // and each child it forks goes on with an input of its own.
            m_started = true;
            m_input = children_with_inputs();
            m_in = Bytes(m_input.data(), m_input.size());
        }
        // The program waits for input again, so the last op has run to its end.
        if (m_must_end) fail("the saver kept running after the right password and Enter");
        if (!m_protected && m_expected_end >= 0)
            fail("the saver kept running after the trigger at op " + std::to_string(m_expected_end));
        if (!m_in.more() || m_ops >= 200) end();
        HWND active = GetActiveWindow();
        HWND unlock = active && GetDlgItem(active, kPasswordField) ? active : 0;

        Op op = next_op(m_in, m_cursor, active);
        ++m_ops;
        m_history += op.line + "\n";
        m_legit = false;
        if (m_protected) {
            char entered[64] = "";
            if (unlock) GetDlgItemText(unlock, kPasswordField, entered, sizeof entered);
            bool right = unlock && right_password(entered);
            HWND ok = unlock ? GetDlgItem(unlock, IDOK) : 0;
            bool enter = (op.kind == Kind::key || op.kind == Kind::keydown) && op.key == "Enter";
            // Space presses the push button that has the focus.
            bool space = (op.kind == Kind::key && op.key == "Space") ||
                         (op.kind == Kind::type && op.text.find(' ') != std::string::npos);
            bool space_on_ok = space && GetFocus() == ok;
            bool click_on_ok = op.kind == Kind::button && op.verb != "down" && inside(ok, op.to);
            m_legit = right && (enter || space_on_ok || click_on_ok);
            m_must_end = false;
            // The system menu, once opened, may leave the dialog in its
            // keyboard move, where Enter only ends the move; so Enter must
            // unlock only in a dialog whose menu was never opened.
            bool alt_space = (op.kind == Kind::key && op.key == "Alt+Space") ||
                             (op.kind == Kind::type && m_held.count("Alt") && space);
            if (!unlock) m_menu_used = false;
            m_menu_used = m_menu_used || menu_open() || alt_space;
            if (right && op.kind == Kind::key && op.key == "Enter" && m_held.empty() && !m_menu_used &&
                GetFocus() == GetDlgItem(unlock, kPasswordField))
                m_must_end = true;
        } else {
            bool hit = m_model.triggers(op, m_cursor);
            if (hit && m_expected_end < 0) m_expected_end = m_ops;
        }
        if (op.moves) m_cursor = op.to;
        if (op.kind == Kind::keydown && is_modifier(op.key)) m_held.insert(op.key);
        if (op.kind == Kind::keyup) m_held.erase(op.key);

        auto parsed = platform::headless::parse_script(op.line + "\n");
        if (parsed.error) fail("the fuzzer made a bad script line '" + op.line + "': " + parsed.error->message);
        m_backend->append(std::move(parsed.commands));
        return std::nullopt;
    }

    // The input ran out while the saver waits for more: the script ended,
    // which the program would report with status 124. Its own quit path
    // would run the exit handlers of the fuzzer, so the child leaves here.
    [[noreturn]] void end() {
        std::fflush(stderr);
        leave_child(judge(124));
    }

    [[noreturn]] void fail(const std::string& why) {
        m_failure = why;
        end();
    }

    int judge(int result) {
        if (!m_failure.empty()) return report(m_failure);
        if (m_protected) {
            if (result == 0 && !m_legit) return report("the saver ended without the right password");
            if (result == 124 && m_must_end) return report("the saver kept running after the right password and Enter");
        } else if (result == 0 && m_expected_end != m_ops) {
            return report(m_expected_end < 0 ? "the saver ended with no trigger"
                                             : "the saver ended at op " + std::to_string(m_ops) +
                                                   ", the first trigger was op " + std::to_string(m_expected_end));
        } else if (result == 124 && m_expected_end >= 0) {
            return report("the saver kept running after the trigger at op " + std::to_string(m_expected_end));
        }
        if (result != 0 && result != 124) return report("the saver ended with status " + std::to_string(result));
        return 0;
    }

    int report(const std::string& why) {
        std::fprintf(stderr, "lock fuzzer: protection %s: %s after:\n%s", m_protected ? "on" : "off", why.c_str(),
                     m_history.c_str());
        return kChildFailed;
    }

    bool m_started = false;
    std::vector<uint8_t> m_input;
    Bytes m_in{nullptr, 0};
    bool m_protected;
    platform::headless::HeadlessBackend* m_backend = nullptr;
    TriggerModel m_model;
    POINT m_cursor{};
    std::set<std::string> m_held;
    bool m_menu_used = false;  // the unlock dialog up now had its system menu opened
    std::string m_history;
    std::string m_failure;
    int m_ops = 0;
    int m_expected_end = -1;  // protection off: the op that must end the saver
    bool m_legit = false;     // protection on: the op now running may unlock
    bool m_must_end = false;  // protection on: the op now running must unlock
};

}  // namespace

// Recording where each block was allocated took a third of a run (the
// windows and regions allocate often); a fault's own stack still shows, and
// ASAN_OPTIONS=malloc_context_size=30 brings the allocation's back.
extern "C" const char* __asan_default_options() { return "malloc_context_size=0"; }

namespace {

// The ops the child has run, for a report should it hang.
const std::string* g_history = nullptr;

void report_hang(int) {
    static const char head[] = "lock fuzzer: the saver hung after:\n";
    ssize_t ignored = write(2, head, sizeof head - 1);
    if (g_history) ignored = write(2, g_history->data(), g_history->size());
    (void)ignored;
    leave_child(kChildHung);
}

bool read_all(int fd, void* to, size_t size) {
    for (size_t done = 0; done < size;) {
        ssize_t n = read(fd, static_cast<char*>(to) + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool write_all(int fd, const void* from, size_t size) {
    for (size_t done = 0; done < size;) {
        ssize_t n = write(fd, static_cast<const char*>(from) + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// A starter as the fuzzer sees it: where to send inputs, where their
// children's wait statuses come back. [0] runs with protection on.
struct Starter {
    pid_t pid = -1;
    int inputs = -1;
    int statuses = -1;
};
Starter g_starters[2];
int g_my_inputs = -1, g_my_statuses = -1;  // the starter's own ends

void start_starter(int which) {
    int inputs[2], statuses[2];
    if (pipe(inputs) != 0 || pipe(statuses) != 0) die("cannot make the starter's pipes");
    std::fflush(stderr);
    pid_t pid = fork();
    if (pid < 0) die("fork failed");
    if (pid > 0) {
        close(inputs[0]);
        close(statuses[1]);
        g_starters[which] = {pid, inputs[1], statuses[0]};
        return;
    }
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    for (const Starter& other : g_starters)
        if (other.pid > 0) close(other.inputs), close(other.statuses);
    close(inputs[1]);
    close(statuses[0]);
    g_my_inputs = inputs[0];
    g_my_statuses = statuses[1];
    const bool protection = which == 0;
    signal(SIGALRM, report_hang);
    setenv("TOLVANE_WINDIR", (protection ? g_protected : g_open).dir.c_str(), 1);
    Run run(protection);
    g_history = &run.history();
    // Returns in a child, once the saver has ended.
    int status = run();
    std::fflush(stderr);
    leave_child(status);
}

// In the starter: waits for inputs and forks a child for each, waiting for
// it to end and passing its wait status on; returns only in a child, with
// its input. The starter ends with the fuzzer.
std::vector<uint8_t> children_with_inputs() {
    for (;;) {
        uint32_t size = 0;
        if (!read_all(g_my_inputs, &size, sizeof size) || size > kMaxInput) _exit(0);
        std::vector<uint8_t> input(size);
        if (!read_all(g_my_inputs, input.data(), size)) _exit(0);
        pid_t pid = fork();
        if (pid < 0) _exit(kChildFailed);
        if (pid == 0) {
            close(g_my_inputs);
            close(g_my_statuses);
            // Time here is virtual, so even the longest input takes well
            // under a second of the real one.
            alarm(10);  // twice this stays under the -timeout scripts/fuzz gives
            return input;
        }
        int status = 0;
        while (waitpid(pid, &status, 0) < 0)
            if (errno != EINTR) _exit(kChildFailed);
        if (!write_all(g_my_statuses, &status, sizeof status)) _exit(0);
    }
}

// Runs one input in a fresh child; its wait status.
int run_child(const uint8_t* data, size_t size) {
    Starter& starter = g_starters[data[0] % 2];
    const uint32_t length = static_cast<uint32_t>(std::min<size_t>(size - 1, kMaxInput));
    int status = 0;
    if (!write_all(starter.inputs, &length, sizeof length) || !write_all(starter.inputs, data + 1, length) ||
        !read_all(starter.statuses, &status, sizeof status)) {
        int starter_status = 0;
        waitpid(starter.pid, &starter_status, 0);
        die("the saver ended or crashed before its first wait for input; its wait status",
            std::to_string(starter_status));
    }
    take_child_counters();
    return status;
}

bool hung(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == kChildHung; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char stored[PASSWORD_BUFFER] = {};
    std::strcpy(stored, kPassword);
    ConvertString(stored);
    g_protected = make_windir(std::string("[Tolvane.Drune]\nPWProtected=1\n[Tolvane]\nPassword=") + stored + "\n");
    g_open = make_windir("[Tolvane.Drune]\nPWProtected=0\n");
    std::atexit([] {
        std::filesystem::remove_all(g_protected.dir);
        std::filesystem::remove_all(g_open.dir);
    });
    share_coverage_counters();
    // A starter that died shows as a failed write, not as SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
    start_starter(0);
    start_starter(1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const Fixture& fixture = data[0] % 2 == 0 ? g_protected : g_open;
    int status = run_child(data, size);
    // A machine busy enough can stall a child for seconds; a hang counts only
    // when the same input hangs twice.
    if (hung(status)) {
        std::fprintf(stderr, "lock fuzzer: trying the run that hung once more\n");
        status = run_child(data, size);
        if (hung(status)) die("the saver hangs on this input (above)");
    }
    check_unchanged(fixture);
    if (WIFSIGNALED(status)) die("the saver died of signal", std::to_string(WTERMSIG(status)));
    if (WEXITSTATUS(status) == kChildFailed) die("the saver broke its rule (above)");
    if (WEXITSTATUS(status) != 0) die("the saver crashed with status", std::to_string(WEXITSTATUS(status)));
    return 0;
}
