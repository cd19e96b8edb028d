// Xvfb, child processes and pixel reads for the X11 tests.
#include "xserver.h"

#include <X11/Xutil.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

// Runs X servers and test programs as child processes and queries a server through Xlib. Server
// launches, Child, run and output_of all start their process through spawn, then collect it with
// reap, which gives up at a deadline, or kill_and_reap, which does not. A process can be collected
// only once, so whoever holds a pid must remember that it has ended. A starting server reports its
// display number through a pipe, and only then is a connection opened to it.
extern char** environ;

namespace x11test {
namespace {

std::vector<std::string> merged_environment(const std::vector<std::string>& env) {
    std::vector<std::string> out;
    auto overridden = [&](const std::string& entry) {
        const std::string name = entry.substr(0, entry.find('='));
        for (const std::string& e : env)
            if (e.substr(0, e.find('=')) == name) return true;
        return false;
    };
    for (char** e = environ; *e; ++e)
        if (!overridden(*e)) out.emplace_back(*e);
    // An entry such as "HOME=" has its '=' at 4, and 4 + 1 equals the size 5, so it is left out
    // here. The inherited HOME was dropped above, so the child sees it unset, not empty.
    for (const std::string& e : env)
        if (e.find('=') + 1 < e.size()) out.push_back(e);
    return out;
}

// The pointers borrow the strings' storage, so the strings must stay alive and unchanged until
// exec. The closing null ends the array, as exec requires.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (std::string& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// A descriptor of -1 leaves that stream shared with the parent. A program that cannot be executed
// shows up only later, as exit status 127.
pid_t spawn(std::vector<std::string> argv, const std::vector<std::string>& env, int out_fd, int err_fd,
            int keep_fd = -1) {
    // Built before the fork, so the child allocates nothing between fork and exec; another thread
    // could have held the allocator's lock at the fork.
    std::vector<std::string> environment = merged_environment(env);
    std::vector<char*> args = pointers(argv);
    std::vector<char*> envp = pointers(environment);
    const pid_t pid = fork();
    if (pid == 0) {
        // dup2 clears close-on-exec on the copy, so a pipe end opened with O_CLOEXEC survives as
        // stream 1 or 2 while the original closes at exec.
        if (out_fd >= 0) dup2(out_fd, 1);
        if (err_fd >= 0) dup2(err_fd, 2);
        const int devnull = ::open("/dev/null", O_RDONLY);
        dup2(devnull, 0);
        // Cleared in the child alone: the parent's descriptor keeps its flag and does not leak
        // into other children.
        if (keep_fd >= 0) fcntl(keep_fd, F_SETFD, 0);
        execvpe(args[0], args.data(), envp.data());
        // _exit skips the exit handlers and the stdio buffers copied from the parent, which would
        // otherwise run or be written twice.
        _exit(127);
    }
    return pid;
}

// The status is checked before the clock, so a timeout of 0 polls exactly once. Death by SIGKILL
// (9) gives 137. An empty result leaves the child running and still to be reaped.
std::optional<int> reap(pid_t pid, int timeout_ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (std::chrono::steady_clock::now() >= end) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void kill_and_reap(pid_t pid) {
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
}

}  // namespace

std::unique_ptr<Xvfb> Xvfb::launch(std::vector<std::string> argv, std::string& why) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        why = "no pipe";
        return nullptr;
    }
    const std::string program = argv[0];
    argv.insert(argv.begin() + 1, {"-displayfd", std::to_string(fds[1])});
    const int devnull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    auto server = std::unique_ptr<Xvfb>(new Xvfb);
    // The pid goes into the object at once, so each early return below also stops the server
    // through the destructor.
    server->m_pid = spawn(argv, {}, devnull, devnull, fds[1]);
    close(devnull);
    // The parent's write end must go before the read: with it open, a server that died would give
    // no end of file, and the loop would sit out its 10 seconds.
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c;
    while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    // Reached with nothing read when exec failed, the server died early or it stayed silent.
    // Otherwise "99" and a newline become ":99".
    if (number.empty()) {
        why = program + " did not start (is it installed?)";
        return nullptr;
    }
    server->m_name = ":" + number;
    server->m_display = XOpenDisplay(server->m_name.c_str());
    if (!server->m_display) {
        why = "cannot connect to " + program + " on " + server->m_name;
        return nullptr;
    }
    return server;
}

std::unique_ptr<Xvfb> Xvfb::start(int width, int height, const std::vector<std::string>& extra,
                                  std::string& why) {
    std::vector<std::string> argv = {"Xvfb", "-screen", "0",
                                     std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten",
                                     "tcp"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return launch(argv, why);
}

std::unique_ptr<Xvfb> Xvfb::start_dummy_xorg(int width, int height, const std::string& dir, std::string& why) {
    const std::string mode = std::to_string(width) + "x" + std::to_string(height);
    const std::string w = std::to_string(width), h = std::to_string(height);
    // A pixel clock of 60 frames a second, or the driver's least (12 MHz,
    // below 200 frames a second down to 320x240).
    const double clock_mhz = std::max(12.0, (width + 24) * (height + 3) * 60 / 1e6);
    // For 640x480 the clock is 664 * 483 * 60 / 1e6 = 19.2427 MHz, with horizontal timings 640 648
    // 656 664 and vertical 480 481 482 483. The temporary stream is closed at the end of this
    // statement, so the file is complete before the server reads it.
    std::ofstream(dir + "/xorg.conf")
        << "Section \"Device\"\n  Identifier \"dummy\"\n  Driver \"dummy\"\n  VideoRam 64000\nEndSection\n"
        << "Section \"Monitor\"\n  Identifier \"monitor\"\n  HorizSync 5.0-1000.0\n  VertRefresh 5.0-200.0\n"
        << "  Modeline \"" << mode << "\" " << clock_mhz << " " << w << " " << width + 8 << " " << width + 16 << " " << width + 24
        << " " << h << " " << height + 1 << " " << height + 2 << " " << height + 3 << "\nEndSection\n"
        << "Section \"Screen\"\n  Identifier \"screen\"\n  Device \"dummy\"\n  Monitor \"monitor\"\n"
        << "  DefaultDepth 24\n  SubSection \"Display\"\n    Depth 24\n    Modes \"" << mode << "\"\n"
        << "    Virtual " << w << " " << h << "\n  EndSubSection\nEndSection\n"
        << "Section \"ServerFlags\"\n  Option \"AutoAddDevices\" \"false\"\n"
        << "  Option \"AllowDeactivateGrabs\" \"true\"\nEndSection\n";
    return launch({"Xorg", "-config", dir + "/xorg.conf", "-configdir", dir, "-logfile", dir + "/xorg.log",
                   "-nolisten", "tcp", "-noreset"},
                  why);
}

// The connection is closed while the server still lives. SIGTERM lets the server clean up after
// itself; after 5 seconds it is killed. The pid test matters because kill with -1 would signal
// every process it may.
Xvfb::~Xvfb() {
    if (m_display) XCloseDisplay(m_display);
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        if (!reap(m_pid, 5000)) kill_and_reap(m_pid);
    }
}

// Standard error goes to a file, not a pipe, so a talkative child never blocks on a full pipe that
// nobody reads.
Child::Child(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    char path[] = "/tmp/tolvane-x11-stderr-XXXXXX";
    const int fd = mkstemp(path);
    m_stderr_path = path;
    m_pid = spawn(argv, env, -1, fd);
    close(fd);
}

Child::~Child() {
    // Once a status is stored the pid has been reaped and may belong to another process, so it
    // must not be signalled.
    if (!m_status) kill_and_reap(m_pid);
    unlink(m_stderr_path.c_str());
}

// The status is kept because a second waitpid on a reaped pid cannot return it. A timeout stores
// nothing, so the call can be repeated.
std::optional<int> Child::wait_exit(int timeout_ms) {
    if (!m_status) m_status = reap(m_pid, timeout_ms);
    return m_status;
}

// Polls once without waiting, and reaps the child if it has just ended.
bool Child::running() { return !wait_exit(0); }

void Child::signal(int signo) {
    if (!m_status) kill(m_pid, signo);
}

std::string Child::stderr_text() const {
    std::ifstream in(m_stderr_path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A command killed by a signal gives 128 plus its number; -1 here means the time ran out and the
// command was killed.
int run(const std::vector<std::string>& argv, const std::vector<std::string>& env, int timeout_ms) {
    const pid_t pid = spawn(argv, env, -1, -1);
    if (auto status = reap(pid, timeout_ms)) return *status;
    kill_and_reap(pid);
    return -1;
}

std::string output_of(const std::vector<std::string>& argv, const std::vector<std::string>& env, int timeout_ms) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return {};
    const pid_t pid = spawn(argv, env, fds[1], -1);
    // Without this close the read below would never see the end of the output.
    close(fds[1]);
    std::string out;
    // The timeout bounds each wait for more output, not the whole run, and reap then gets the same
    // allowance again. Output read before a timeout is still returned.
    pollfd p{fds[0], POLLIN, 0};
    char buf[256];
    ssize_t n;
    while (poll(&p, 1, timeout_ms) > 0 && (n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, n);
    close(fds[0]);
    if (!reap(pid, timeout_ms)) kill_and_reap(pid);
    return out;
}

std::vector<pid_t> children_of(pid_t parent) {
    std::vector<pid_t> out;
    DIR* proc = opendir("/proc");
    while (dirent* d = proc ? readdir(proc) : nullptr) {
        // Names that are not numbers, such as "self", give 0 and are skipped.
        const pid_t pid = std::atoi(d->d_name);
        if (pid <= 0) continue;
        std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
        std::stringstream text;
        text << in.rdbuf();
        const std::string stat = text.str();
        // "pid (comm) state ppid ...": comm may hold blanks, so read after the last ')'.
        const size_t close = stat.rfind(')');
        // A process can end between the directory read and the open; its text is then empty and it
        // is passed over.
        if (close == std::string::npos) continue;
        // From "42 (a b) S 7 ..." this leaves " S 7 ...", giving state S and parent 7.
        std::istringstream rest(stat.substr(close + 1));
        char state = 0;
        pid_t ppid = 0;
        rest >> state >> ppid;
        const bool helper = stat.find("(tolvane-helper)") != std::string::npos;
        if (ppid == parent && state != 'Z' && !helper) out.push_back(pid);
    }
    if (proc) closedir(proc);
    return out;
}

// The condition is tested before the deadline, so it runs at least once even with a timeout of 0.
bool wait_until(const std::function<bool()>& done, int timeout_ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void pause_for(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void send_wm_delete(Display* display, Window window) {
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = window;
    close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    // With an empty event mask the server delivers the event to the client that created the
    // window, whatever events it selected.
    XSendEvent(display, window, False, NoEventMask, &close);
    XSync(display, False);
}

std::vector<uint32_t> read_pixels(Display* display, Drawable d, int x, int y, int width, int height) {
    std::vector<uint32_t> out;
    XImage* image = XGetImage(display, d, x, y, width, height, AllPlanes, ZPixmap);
    if (!image) return out;
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col) out.push_back(XGetPixel(image, col, row) & 0xFFFFFF);
    XDestroyImage(image);
    return out;
}

// The pixels come back with their top byte cleared, so a colour with any of those bits set matches
// nothing. A failed read counts as 0.
size_t count_on_root(Display* display, uint32_t colour, int width, int height) {
    const std::vector<uint32_t> s = read_pixels(display, DefaultRootWindow(display), 0, 0, width, height);
    return std::count(s.begin(), s.end(), colour);
}

bool can_grab_input(Display* display) {
    Window root = DefaultRootWindow(display);
    const bool keyboard =
        XGrabKeyboard(display, root, False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
    const bool pointer =
        XGrabPointer(display, root, False, 0, GrabModeAsync, GrabModeAsync, None, None, CurrentTime) == GrabSuccess;
    // Releasing a grab this client does not hold has no effect, so both are released without
    // checking. The XSync makes sure the server has done so before the result is used.
    XUngrabKeyboard(display, CurrentTime);
    XUngrabPointer(display, CurrentTime);
    XSync(display, False);
    return keyboard || pointer;
}

int key_events(Display* display) {
    int keys = 0;
    // The round trip brings in events the server has already sent, and False keeps them queued.
    // The loop then empties the queue, so events of other types are discarded too.
    XSync(display, False);
    while (XPending(display)) {
        XEvent e;
        XNextEvent(display, &e);
        keys += e.type == KeyPress || e.type == KeyRelease;
    }
    return keys;
}

}  // namespace x11test
