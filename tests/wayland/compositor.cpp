/*
 * Runs a compositor through the compositor script and drives it for the tests. The script's run
 * command fills a temporary directory whose ready file both signals that clients may connect and
 * holds the environment lines they need. Screen captures, typing and sway commands all go through
 * run(), which wraps them with in_root() so that they execute beside the compositor and share that
 * directory. The virtual pointer is instead a helper process on the host: commands reach it
 * through a FIFO, and its answers are read from its standard error.
 */
#include "compositor.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace wltest {
namespace {

const std::string kScript = std::string(TOLVANE_SOURCE_DIR) + "/scripts/compositor";

}  // namespace

// A file that cannot be opened reads as an empty string, so callers see missing and empty files
// alike.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The rectangle is clipped to the image, so at() is never asked for a pixel outside it, and an
// empty image counts 0. With x 1280 and w 1280, a capture 2560 wide gives columns 1280 to 2559,
// and one only 1280 wide gives none.
long Image::count(uint32_t rgb, int x, int y, int w, int h) const {
    long n = 0;
    for (int row = std::max(y, 0); row < std::min(y + h, height); ++row)
        for (int col = std::max(x, 0); col < std::min(x + w, width); ++col)
            if (at(col, row) == rgb) ++n;
    return n;
}

std::unique_ptr<Compositor> Compositor::start(const std::string& kind, int outputs, std::string& why,
                                              bool& skip) {
    skip = false;
    if (geteuid() != 0) {
        skip = true;
        why = "the compositor tests run a compositor in a chroot, which needs root";
        return nullptr;
    }
    if (x11test::output_of({std::string(TOLVANE_SOURCE_DIR) + "/scripts/trixie-root", "--path"}, {}).empty()) {
        why = "no compositor root: scripts/trixie-root makes it (./check does)";
        return nullptr;
    }
    char dir[] = "/tmp/tolvane-wl-XXXXXX";
    if (!mkdtemp(dir)) {
        why = "no temporary directory";
        return nullptr;
    }
    // From here on an early return also removes the directory, through the destructor.
    std::unique_ptr<Compositor> c(new Compositor);
    c->m_kind = kind;
    c->m_dir = dir;
    c->m_process = std::make_unique<x11test::Child>(
        std::vector<std::string>{kScript, "run", kind, c->m_dir, "--outputs", std::to_string(outputs)},
        std::vector<std::string>{});
    const std::string ready = c->m_dir + "/ready";
    // The wait also ends when the process does, so the file is looked for once more to tell a
    // ready compositor from one that died.
    if (!x11test::wait_until([&] { return std::filesystem::exists(ready) || !c->m_process->running(); },
                             20000) ||
        !std::filesystem::exists(ready)) {
        why = kind + " did not become ready within 20 s; its log:\n" + c->log();
        return nullptr;
    }
    std::istringstream lines(read_file(ready));
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) c->m_ready.push_back(line);
    return c;
}

Compositor::~Compositor() {
    // The process goes before the directory it works in. The error code keeps remove_all from
    // throwing out of a destructor.
    m_process.reset();
    std::error_code ignored;
    std::filesystem::remove_all(m_dir, ignored);
}

std::vector<std::string> Compositor::client_env() const {
    std::vector<std::string> env = m_ready;
    env.push_back("XDG_RUNTIME_DIR=" + m_dir);
    env.push_back("DISPLAY=");
    return env;
}

std::vector<std::string> Compositor::in_root(const std::vector<std::string>& command) const {
    std::vector<std::string> argv{kScript, "exec", m_dir};
    argv.insert(argv.end(), command.begin(), command.end());
    return argv;
}

int Compositor::run(const std::vector<std::string>& command, int timeout_ms) const {
    return x11test::run(in_root(command), {}, timeout_ms);
}

Image Compositor::capture(const std::string& output) const {
    const std::string path = m_dir + "/capture.ppm";
    std::vector<std::string> grim{"grim", "-t", "ppm"};
    if (!output.empty()) grim.insert(grim.end(), {"-o", output});
    grim.push_back(path);
    Image image;
    // The image is still 0 by 0 here, which callers test through its width.
    if (run(grim) != 0) return image;
    const std::string data = read_file(path);
    std::filesystem::remove(path);
    // P6, width, height, 255, then one white-space byte and the pixels.
    std::istringstream header(data);
    std::string magic;
    int max = 0;
    header >> magic >> image.width >> image.height >> max;
    // For "P6", "2560 720" and "255" on lines of their own, tellg() gives 15 after the 255, and
    // the pixels start at 16.
    const size_t start = size_t(header.tellg()) + 1;
    const size_t n = size_t(image.width) * image.height;
    if (magic != "P6" || max != 255 || data.size() < start + 3 * n) return Image{};
    image.pixels.resize(n);
    const auto* p = reinterpret_cast<const unsigned char*>(data.data() + start);
    // Bytes FF 00 FF become 0xFF00FF, the form count() compares with.
    for (size_t i = 0; i < n; ++i, p += 3) image.pixels[i] = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    return image;
}

bool Compositor::type(const std::string& text, const std::vector<std::string>& keys) const {
    std::vector<std::string> args;
    // Empty text is left out, so that keys can be sent alone: type("", {"Return"}) runs wtype with
    // just -k Return after the pause.
    if (!text.empty()) args.push_back(text);
    for (const std::string& k : keys) args.insert(args.end(), {"-k", k});
    return wtype(args);
}

bool Compositor::wtype(const std::vector<std::string>& args) const {
    // The compositor hands the new keyboard to the focused client, which
    // must take its keymap before the first key: keys sent sooner are lost.
    std::vector<std::string> argv{"wtype", "-s", "150"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv) == 0;
}

// The command is handed to the shell as $1, not pasted into the script, so its spaces and quotes
// reach swaymsg unchanged.
int Compositor::swaymsg(const std::string& command) const {
    // Its reply goes to a file, out of the test's output.
    return run({"sh", "-c", "swaymsg \"$1\" >\"$2\"", "sh", command, m_dir + "/swaymsg.out"});
}

std::unique_ptr<Pointer> Compositor::pointer(std::string& why, bool& skip) const {
#ifndef TOLVANE_VIRTUAL_POINTER
    why = "the tests were built without the virtual pointer (no wayland-client or wayland-scanner)";
    skip = true;
    return nullptr;
#else
    skip = false;
    const std::string fifo = m_dir + "/pointer-commands";
    // mkfifo fails on an existing name, so the FIFO of an earlier pointer has to go first.
    std::filesystem::remove(fifo);
    if (mkfifo(fifo.c_str(), 0600) != 0) {
        why = "cannot make " + fifo;
        return nullptr;
    }
    auto p = std::make_unique<Pointer>();
    // Read and write, so that opening it waits for no reader.
    p->m_fifo = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    p->m_process = std::make_unique<x11test::Child>(std::vector<std::string>{TOLVANE_VIRTUAL_POINTER, fifo}, client_env());
    const bool ready = x11test::wait_until(
        [&] { return !p->m_process->running() || p->m_process->stderr_text().find("ready\n") != std::string::npos; },
        5000);
    const std::string said = p->m_process->stderr_text();
    if (ready && said.find("ready\n") != std::string::npos) return p;
    // Only a helper that reports a missing offer makes the test skip; another early end, or a
    // timeout, is a failure.
    skip = said.find("offers no") != std::string::npos;
    why = ready ? "the virtual pointer ended: " + said : "the virtual pointer was not ready within 5 s";
    return nullptr;
#endif
}

Pointer::~Pointer() {
    if (m_fifo >= 0) close(m_fifo);
    m_process.reset();
}

bool Pointer::send(const std::string& command) {
    const std::string line = command + "\n";
    if (write(m_fifo, line.data(), line.size()) != ssize_t(line.size())) {
        m_error = "could not write " + command;
        return false;
    }
    // Standard error accumulates, so the answers are counted against the commands written so far:
    // the third command needs three "done" lines, and an earlier answer cannot pass for it. After
    // a timeout the count stays raised, so the next send waits for the late answer too.
    ++m_done;
    auto done = [&] {
        const std::string said = m_process->stderr_text();
        int n = 0;
        for (size_t at = said.find("done\n"); at != std::string::npos; at = said.find("done\n", at + 1)) ++n;
        return n >= m_done;
    };
    // The helper's end also stops the wait, so done() is asked again: an answer given just before
    // the end still counts.
    if (x11test::wait_until([&] { return done() || !m_process->running(); }, 5000) && done()) return true;
    m_error = "the compositor did not take \"" + command + "\" within 5 s: " + m_process->stderr_text();
    return false;
}

}  // namespace wltest
