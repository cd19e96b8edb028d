// The scenario fixture: spawns the binary with a headless environment and a
// script, collects its output, and decodes what it wrote.
#include "scenario.h"

#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <strings.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "password/password.h"

// Each start() writes the script, spawns a child and records its pid with the read end of its
// output pipe in m_running; finish() takes that entry out, drains the pipe and reaps the child, so
// several children can run side by side. The waits in finish() and read_fifo() draw on one
// deadline per test. What a child leaves in the run's directory is then read by name: a dump goes
// through parse_dump() into a flat list that the lookup functions walk, and a screenshot becomes
// an Image for the pixel checks.
extern char** environ;

namespace scenario {

namespace {

// The runs of one test share one minute: a hung child is killed when it is
// up, so a fault shows as a failure that says what hung, even in a test of
// many runs, instead of a stalled test run. No test asserts on time.
constexpr auto kTestLimit = std::chrono::seconds(60);

// The clock starts at the first call made under a new test name and later calls in that test get
// the same time point. Outside a test the name is empty and equals the initial value of `test`, so
// the check for an unset deadline is what starts the clock there.
std::chrono::steady_clock::time_point test_deadline() {
    static std::string test;
    static std::chrono::steady_clock::time_point deadline;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : std::string();
    if (name != test || deadline == std::chrono::steady_clock::time_point{}) {
        test = name;
        deadline = std::chrono::steady_clock::now() + kTestLimit;
    }
    return deadline;
}

int ms_left(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Clamped at zero because poll() takes a negative timeout as "wait forever", which would undo
    // the limit once the deadline has passed.
    return static_cast<int>(std::max<int64_t>(left.count(), 0));
}

const std::string kHung = "[scenario: gave up after the test's " + std::to_string(kTestLimit.count()) +
                          " s waiting for the program to end its script; killed]";

std::vector<std::string> child_environment(const std::string& screen, const std::string& windir,
                                           const std::string& script, const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string_view v(*e);
        // Settings inherited from the caller's shell would change the run or clash with the
        // entries added below. The filter does not touch `extra`, so a test can still pass
        // TOLVANE_ variables of its own.
        if (v.starts_with("TOLVANE_") || v.starts_with("DISPLAY=") || v.starts_with("WAYLAND_DISPLAY="))
            continue;
        env.emplace_back(v);
    }
    env.push_back("TOLVANE_BACKEND=headless");
    env.push_back("TOLVANE_SCREEN=" + screen);
    env.push_back("TOLVANE_WINDIR=" + windir);
    env.push_back("TOLVANE_SCRIPT=" + script);
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// The result points into `strings`, which must outlive it and not grow or change meanwhile. The
// closing null is how posix_spawn() finds the end of an argument or environment list.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> p;
    for (auto& s : strings) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

}  // namespace

uint32_t Image::at(int x, int y) const {
    // Three bytes a pixel with no padding between rows: in an image 640 wide, (2,1) starts at (1 *
    // 640 + 2) * 3 = 1926. There is no range check, so callers keep x and y inside the image.
    size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
    return static_cast<uint32_t>(rgb[i]) << 16 | static_cast<uint32_t>(rgb[i + 1]) << 8 | rgb[i + 2];
}

Box green_bounds(const Image& image, Box within) {
    // The edges start inside out so that the first green pixel sets all four. For a box at 10,20
    // of size 5x5 they are left 15, top 25, right 9, bottom 19; if no pixel is green, right stays
    // below left, which is the test for "none".
    int left = within.x + within.w, top = within.y + within.h, right = within.x - 1, bottom = within.y - 1;
    // The box may reach past the image; clipping both ranges keeps every lookup within the pixel
    // data.
    for (int y = std::max(within.y, 0); y < std::min(within.y + within.h, image.height); ++y)
        for (int x = std::max(within.x, 0); x < std::min(within.x + within.w, image.width); ++x)
            if (image.green(x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (right < left) return {};
    // Right and bottom are the last green pixels themselves, hence the + 1: columns 12 to 14 give
    // a width of 3.
    return {left, top, right - left + 1, bottom - top + 1};
}

int green_outside(const Image& image, const std::vector<Box>& boxes) {
    int n = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            if (!image.green(x, y)) continue;
            bool inside = false;
            for (const Box& b : boxes) inside = inside || b.contains(x, y);
            // A pixel covered by overlapping boxes is still judged once, so boxes may overlap
            // freely.
            n += inside ? 0 : 1;
        }
    return n;
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tolvane-saver-XXXXXX").string();
    // mkdtemp() replaces the X's in place, so afterwards `pattern` holds the real path.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary directory");
    m_path = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload reports failure without throwing a filesystem error, which must not
    // escape a destructor.
    std::filesystem::remove_all(m_path, ec);
}

std::string read_file(const std::string& path) {
    // A file that cannot be opened gives an empty string, not an error; ini() and text() rely on
    // this for missing files.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string protected_ini(const std::string& password, const std::string& flag) {
    char stored[PASSWORD_BUFFER] = {};
    // copy() adds no terminator; the zeroed buffer and the byte held back supply it. A password
    // longer than PASSWORD_BUFFER - 1 is cut to fit.
    password.copy(stored, sizeof stored - 1);
    ConvertString(stored);
    return "[Tolvane.Drune]\nPWProtected=" + flag + "\n[Tolvane]\nPassword=" + stored + "\n";
}

// m_windir is built from m_dir, which works because the class declares m_dir first. A directory
// given later to set_windir() is not created here.
Program::Program(std::string screen) : m_screen(std::move(screen)), m_windir(m_dir.file("windir")) {
    std::filesystem::create_directory(m_windir);
}

void Program::write_ini(const std::string& text) const { write_file(m_windir + "/control.ini", text); }

std::string Program::ini() const { return read_file(m_windir + "/control.ini"); }

bool Program::exists(const std::string& name) const { return std::filesystem::exists(file(name)); }

std::string Program::text(const std::string& name) const { return read_file(file(name)); }

Result Program::run(const std::string& args, const std::string& script) const { return finish(start(args, script)); }

// `name` picks the script file, so children that run at the same time need different names, or the
// second start overwrites the first one's script. Pass the returned pid to finish() to collect the
// output and reap the child.
int Program::start(const std::string& args, const std::string& script, const std::string& name) const {
    std::string script_path = file(name + ".script");
    write_file(script_path, script);

    int err_pipe[2];
    if (pipe(err_pipe) != 0) throw std::runtime_error("pipe failed");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, m_dir.path().c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Standard output and standard error both land in Result::err, so a
    // test can check that nothing the program prints gives a secret away.
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    // With the copies on 1 and 2 in place, the child drops the original pipe ends, so the pipe
    // reaches end of file once those two are closed.
    posix_spawn_file_actions_addclose(&actions, err_pipe[0]);
    posix_spawn_file_actions_addclose(&actions, err_pipe[1]);

    std::vector<std::string> argv_strings{TOLVANE_BINARY};
    // The whole string becomes a single argument; it is not split at spaces.
    if (!args.empty()) argv_strings.push_back(args);
    std::vector<std::string> env_strings = child_environment(m_screen, m_windir, script_path, m_env);
    auto argv = pointers(argv_strings);
    auto envp = pointers(env_strings);

    pid_t pid = 0;
    // posix_spawn() returns the error number instead of setting errno, so `rc` goes to strerror().
    int rc = posix_spawn(&pid, TOLVANE_BINARY, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its write end, or finish() would never see end of file.
    close(err_pipe[1]);
    if (rc != 0) {
        close(err_pipe[0]);
        throw std::runtime_error(std::string("cannot start " TOLVANE_BINARY ": ") + std::strerror(rc));
    }
    m_running.emplace_back(pid, err_pipe[0]);
    return pid;
}

Result Program::finish(int pid) const {
    int fd = -1;
    for (auto it = m_running.begin(); it != m_running.end(); ++it)
        if (it->first == pid) {
            fd = it->second;
            // Each pid can be finished once; a second call finds no entry and throws.
            m_running.erase(it);
            break;
        }
    if (fd < 0) throw std::runtime_error("finish() of a process not started here");

    Result result;
    char buffer[4096];
    const auto deadline = test_deadline();
    // The pipe is drained before waitpid(), because a child blocked on a full pipe would never
    // exit.
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        int ready = poll(&p, 1, ms_left(deadline));
        if (ready <= 0) {
            kill(pid, SIGKILL);
            result.err += "\n" + kHung;
            ADD_FAILURE() << kHung;
            break;
        }
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        result.err.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    int status = 0;
    // A killed child is reaped here too; its status is not a normal exit, so it comes out as -1.
    waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

void Program::make_fifo(const std::string& name) const {
    if (mkfifo(file(name).c_str(), 0600) != 0) throw std::runtime_error("cannot make the pipe " + name);
}

// Opened without blocking, so a program that never gets to its dump cannot
// hang the test: the wait for the text is bounded like a run.
std::string Program::read_fifo(const std::string& name) const {
    int fd = open(file(name).c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) throw std::runtime_error("cannot open the pipe " + name);
    std::string text;
    char buffer[4096];
    const auto deadline = test_deadline();
    while (ms_left(deadline) > 0) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            text.append(buffer, static_cast<size_t>(n));
            continue;
        }
        // End of file before any text only means no writer has come yet.
        if (n == 0 && !text.empty()) break;
        // Either a writer is connected but has sent nothing yet, or there is no writer. The short
        // sleep keeps the loop from spinning when poll() returns at once on a closed pipe.
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 10) == 0 || n == 0) usleep(2000);
    }
    close(fd);
    if (text.empty())
        ADD_FAILURE() << "[scenario: gave up after the test's " << kTestLimit.count() << " s waiting for the dump on the pipe "
                      << name << "]";
    return text;
}

Image Program::shot(const std::string& name) const {
    Image image;
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, file(name).c_str())) return image;
    png.format = PNG_FORMAT_RGB;
    // The size macro depends on the format, so the format has to be set first.
    image.rgb.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr)) {
        png_image_free(&png);
        return {};
    }
    // The size is filled in only after the pixels are read, since empty() goes by the width.
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    return image;
}

std::vector<Window> parse_dump(const std::string& dump) {
    std::vector<Window> windows;
    std::istringstream in(dump);
    for (std::string line; std::getline(in, line);) {
        Window w;
        size_t p = line.find_first_not_of(' ');
        if (p == std::string::npos) continue;
        // Two spaces of indent make one level, so four leading spaces give depth 2.
        w.depth = static_cast<int>(p / 2);
        size_t space = line.find(' ', p);
        w.cls = line.substr(p, space - p);
        p = space + 1;
        if (line[p] == '"') {
            for (++p; p < line.size() && line[p] != '"'; ++p) {
                if (line[p] == '\\' && p + 1 < line.size()) {
                    ++p;
                    // A backslash followed by n is a line break; any other escaped character
                    // stands for itself, so an escaped quote does not end the text.
                    w.text += line[p] == 'n' ? '\n' : line[p];
                } else {
                    w.text += line[p];
                }
            }
            ++p;
        } else {
            size_t end = line.find('>', p);
            // Unquoted text runs through the closing bracket and keeps both brackets, as in "<5
            // characters>".
            w.text = line.substr(p, end + 1 - p);
            p = end + 1;
        }
        std::string rest = line.substr(p);
        int enabled = 0, visible = 0, focus = 0, active = 0, def = 0;
        std::sscanf(rest.c_str(), " (%d,%d)-(%d,%d) style=%X exstyle=%X enabled=%d visible=%d focus=%d active=%d",
                    &w.left, &w.top, &w.right, &w.bottom, &w.style, &w.exstyle, &enabled, &visible, &focus, &active);
        // These two fields are looked up separately because a line may lack them; `checked` then
        // stays -1.
        if (size_t c = rest.find(" checked="); c != std::string::npos)
            std::sscanf(rest.c_str() + c, " checked=%d default=%d", &w.checked, &def);
        w.enabled = enabled, w.visible = visible, w.focus = focus, w.active = active, w.is_default = def;
        windows.push_back(w);
    }
    return windows;
}

Window find_window(const std::vector<Window>& windows, const std::string& cls, const std::string& text) {
    for (const Window& w : windows)
        if (strcasecmp(w.cls.c_str(), cls.c_str()) == 0 && w.text == text) return w;
    return {};
}

std::vector<Window> children_of(const std::vector<Window>& windows, const std::string& caption) {
    std::vector<Window> children;
    for (size_t i = 0; i < windows.size(); ++i) {
        if (windows[i].depth != 0 || windows[i].text != caption) continue;
        // A window's descendants follow it directly until the next line of depth 0, so deeper
        // levels are included: depths 0, 1, 2, 1, 0 give three entries.
        for (size_t j = i + 1; j < windows.size() && windows[j].depth > 0; ++j) children.push_back(windows[j]);
        break;
    }
    return children;
}

int count_windows(const std::vector<Window>& windows, const std::string& cls, const std::string& text) {
    int n = 0;
    for (const Window& w : windows) n += strcasecmp(w.cls.c_str(), cls.c_str()) == 0 && w.text == text ? 1 : 0;
    return n;
}

Window window_showing(const std::string& dump, const std::string& caption, const std::string& text) {
    auto windows = parse_dump(dump);
    for (size_t i = 0; i < windows.size(); ++i) {
        // Unlike children_of(), the search goes on to later windows with the same caption when the
        // first does not show the text.
        if (windows[i].depth != 0 || windows[i].text != caption) continue;
        for (size_t j = i + 1; j < windows.size() && windows[j].depth > 0; ++j)
            if (windows[j].text == text) return windows[i];
    }
    return {};
}

std::string lines(std::initializer_list<std::string> commands) {
    std::string s;
    for (const auto& c : commands) s += c + "\n";
    return s;
}

}  // namespace scenario
