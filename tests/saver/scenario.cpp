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

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace scenario {

namespace {

// A hung child is killed after this long, so a fault shows as a failure
// instead of a stalled test run. No test asserts on time.
constexpr int hang_limit_ms = 60000;

std::vector<std::string> child_environment(const std::string& screen, const std::string& windir,
                                           const std::string& script, const std::string& faults) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string_view v(*e);
        if (v.starts_with("TOLVANE_") || v.starts_with("DISPLAY=") || v.starts_with("WAYLAND_DISPLAY="))
            continue;
        env.emplace_back(v);
    }
    env.push_back("TOLVANE_BACKEND=headless");
    env.push_back("TOLVANE_SCREEN=" + screen);
    env.push_back("TOLVANE_WINDIR=" + windir);
    env.push_back("TOLVANE_SCRIPT=" + script);
    if (!faults.empty()) env.push_back("TOLVANE_FAULTS=" + faults);
    return env;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> p;
    for (auto& s : strings) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

}  // namespace

uint32_t Image::at(int x, int y) const {
    size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
    return static_cast<uint32_t>(rgb[i]) << 16 | static_cast<uint32_t>(rgb[i + 1]) << 8 | rgb[i + 2];
}

Box green_bounds(const Image& image, Box within) {
    int left = within.x + within.w, top = within.y + within.h, right = within.x - 1, bottom = within.y - 1;
    for (int y = std::max(within.y, 0); y < std::min(within.y + within.h, image.height); ++y)
        for (int x = std::max(within.x, 0); x < std::min(within.x + within.w, image.width); ++x)
            if (image.green(x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (right < left) return {};
    return {left, top, right - left + 1, bottom - top + 1};
}

int green_outside(const Image& image, const std::vector<Box>& boxes) {
    int n = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            if (!image.green(x, y)) continue;
            bool inside = false;
            for (const Box& b : boxes) inside = inside || b.contains(x, y);
            n += inside ? 0 : 1;
        }
    return n;
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tolvane-saver-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary directory");
    m_path = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

std::string read_file(const std::string& path) {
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

Run::Run(std::string screen) : m_screen(std::move(screen)), m_windir(m_dir.file("windir")) {
    std::filesystem::create_directory(m_windir);
}

void Run::write_ini(const std::string& text) const { write_file(m_windir + "/control.ini", text); }

std::string Run::ini() const { return read_file(m_windir + "/control.ini"); }

bool Run::exists(const std::string& name) const { return std::filesystem::exists(file(name)); }

std::string Run::text(const std::string& name) const { return read_file(file(name)); }

Result Run::run(const std::string& args, const std::string& script) const { return finish(start(args, script)); }

int Run::start(const std::string& args, const std::string& script, const std::string& name) const {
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
    posix_spawn_file_actions_addclose(&actions, err_pipe[0]);
    posix_spawn_file_actions_addclose(&actions, err_pipe[1]);

    std::vector<std::string> argv_strings{TOLVANE_BINARY};
    if (!args.empty()) argv_strings.push_back(args);
    std::vector<std::string> env_strings = child_environment(m_screen, m_windir, script_path, m_faults);
    auto argv = pointers(argv_strings);
    auto envp = pointers(env_strings);

    pid_t pid = 0;
    int rc = posix_spawn(&pid, TOLVANE_BINARY, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(err_pipe[1]);
    if (rc != 0) {
        close(err_pipe[0]);
        throw std::runtime_error(std::string("cannot start " TOLVANE_BINARY ": ") + std::strerror(rc));
    }
    m_running.emplace_back(pid, err_pipe[0]);
    return pid;
}

Result Run::finish(int pid) const {
    int fd = -1;
    for (auto it = m_running.begin(); it != m_running.end(); ++it)
        if (it->first == pid) {
            fd = it->second;
            m_running.erase(it);
            break;
        }
    if (fd < 0) throw std::runtime_error("finish() of a process not started here");

    Result result;
    char buffer[4096];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        int ready = poll(&p, 1, hang_limit_ms);
        if (ready <= 0) {
            kill(pid, SIGKILL);
            result.err += "\n[scenario: killed, the run hung]";
            break;
        }
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        result.err.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    int status = 0;
    waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

Image Run::shot(const std::string& name) const {
    Image image;
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, file(name).c_str())) return image;
    png.format = PNG_FORMAT_RGB;
    image.rgb.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr)) {
        png_image_free(&png);
        return {};
    }
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    return image;
}

std::vector<std::string> dump_lines(const std::string& dump, const std::vector<std::string>& words) {
    std::vector<std::string> lines;
    std::istringstream in(dump);
    for (std::string line; std::getline(in, line);) {
        bool all = true;
        for (const auto& w : words) all = all && line.find(w) != std::string::npos;
        if (all) lines.push_back(line);
    }
    return lines;
}

}  // namespace scenario
