// The real entry end to end, through a small program of ours: the backend
// choice, the script driving a run, the screenshot checked pixel by pixel,
// the exit statuses, the command line and the previous instance.
#include <fcntl.h>
#include <sys/file.h>
#include <png.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Runs the demo program as a child process and judges it by what it leaves behind: its exit
// status, its two output streams and the files its script had it write. Each test gets a scratch
// directory that holds the scripts, the results and the program's own files. `script` writes a
// script and points the environment at it, then `run` starts the child and waits for it; `start`
// and `finish` are used apart where two copies must overlap. A change to the environment map
// reaches only children started afterwards.
struct Outcome {
    int status = -1;
    std::string err;
    std::string out;
};

class Program : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tolvane-headless-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        m_env = {{"TOLVANE_BACKEND", "headless"}, {"TOLVANE_WINDIR", m_dir}, {"TOLVANE_SCREEN", "16x12"},
                 {"XDG_RUNTIME_DIR", m_dir}};
        m_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string path(const std::string& name) const { return m_dir + "/" + name; }

    // The temporary stream closes at the end of the statement, so the file is complete before a
    // child is started to read it.
    void write(const std::string& name, const std::string& text) const { std::ofstream(path(name)) << text; }

    std::string read(const std::string& name) const {
        std::ifstream in(path(name));
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Starts the program with the fixture's environment, stderr to a file.
    pid_t start(const std::vector<std::string>& args, const std::string& err_name = "stderr") {
        // The strings must outlive the pointers taken from them below, so they are all built
        // before the fork.
        std::vector<std::string> env;
        for (auto& [k, v] : m_env) env.push_back(k + "=" + v);
        std::string err = path(err_name);
        pid_t pid = fork();
        if (pid == 0) {
            int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(fd, 2);
            dup2(open((err + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
            std::vector<char*> argv{const_cast<char*>(TOLVANE_DEMO)}, envp;
            for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            for (auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
            envp.push_back(nullptr);
            execve(TOLVANE_DEMO, argv.data(), envp.data());
            // Reached only if execve failed. _exit skips the exit handlers and buffered output the
            // child copied from the test process.
            _exit(127);
        }
        return pid;
    }

    // The runs of a test share its 30 s: a program still running when they
    // are up hung, and is killed.
    Outcome finish(pid_t pid, const std::string& err_name = "stderr") {
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() >= m_deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                ADD_FAILURE() << "gave up after the test's 30 s waiting for the program to end its script; killed";
                break;
            }
            usleep(10000);
        }
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read(err_name), read(err_name + ".out")};
    }

    Outcome run(const std::vector<std::string>& args = {}) { return finish(start(args)); }

    // A second script needs a name of its own while an earlier child may still have to read the
    // first one.
    void script(const std::string& text, const std::string& name = "run.script") {
        write(name, text);
        m_env["TOLVANE_SCRIPT"] = path(name);
    }

    std::string m_dir;
    std::map<std::string, std::string> m_env;
    std::chrono::steady_clock::time_point m_deadline;
};

// The PNG's pixels as 0x00RRGGBB, row by row.
std::vector<uint32_t> read_png(const std::string& file, int& width, int& height) {
    std::vector<uint32_t> out;
    FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) return out;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here with a non-zero result, which leads past the
    // reading to the clean-up. The caller then sees too few pixels, or a size still at its start
    // value.
    if (!setjmp(png_jmpbuf(png))) {
        png_init_io(png, f);
        png_read_info(png, info);
        width = static_cast<int>(png_get_image_width(png, info));
        height = static_cast<int>(png_get_image_height(png, info));
        EXPECT_EQ(png_get_color_type(png, info), PNG_COLOR_TYPE_RGB);
        std::vector<png_byte> row(png_get_rowbytes(png, info));
        for (int y = 0; y < height; ++y) {
            png_read_row(png, row.data(), nullptr);
            for (int x = 0; x < width; ++x)
                out.push_back((uint32_t{row[3 * x]} << 16) | (uint32_t{row[3 * x + 1]} << 8) | row[3 * x + 2]);
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return out;
}

TEST_F(Program, ATimerDrawsAndTheScreenshotShowsIt) {
    // The demo's timer runs every 100 ms, so 350 lies midway between the third tick and the
    // fourth. The shot and the dump come before Escape, because that key destroys the window they
    // show.
    script("wait 350\nshot " + path("shot.png") + "\ndump " + path("tree.txt") + "\nkey Escape\n");
    Outcome r = run({"7", "and", "more"});
    // The demo exits with the number its command line starts with, here 7.
    EXPECT_EQ(r.status, 7) << r.err;
    EXPECT_EQ(r.err, "");
    int w = 0, h = 0;
    auto pixels = read_png(path("shot.png"), w, h);
    ASSERT_EQ(w, 16);
    ASSERT_EQ(h, 12);
    // Three ticks by 350 ms: black 2 x 2 squares at (0,0), (2,2), (4,4) on white.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Dividing by 2 gives the 2 x 2 block, and the diagonal has equal blocks: (5,4) is in
            // block (2,2) and black. The limit x < 6 ends the diagonal after three blocks, so
            // (6,6) is white.
            bool square = x / 2 == y / 2 && x < 6;
            EXPECT_EQ(pixels[y * w + x], square ? 0u : 0xFFFFFFu) << "at " << x << "," << y;
        }
    // The style is WS_POPUP, 80000000, together with WS_VISIBLE, 10000000.
    EXPECT_EQ(read("tree.txt"),
              "Demo \"prev=0 msg=1 cmd=[7 and more]\" (0,0)-(16,12) style=90000000 exstyle=00000000 enabled=1 "
              "visible=1 focus=1 active=1\n");
}

TEST_F(Program, AnInjectedFaultFailsRegisterWindowMessage) {
    // The demo calls only the second of the two functions named, so this also shows that a name is
    // found behind a comma.
    m_env["TOLVANE_FAULTS"] = "MakeProcInstance,RegisterWindowMessage";
    script("dump " + path("tree.txt") + "\nkey Escape\n");
    EXPECT_EQ(run().status, 0);
    EXPECT_NE(read("tree.txt").find("msg=0 cmd=[]"), std::string::npos) << read("tree.txt");
}

TEST_F(Program, TheRunEndsWhenTheScriptRunsOut) {
    // Nothing here closes the window, so the message loop is still waiting for input when the
    // commands run out.
    script("wait 100\n");
    Outcome r = run();
    EXPECT_EQ(r.status, 124);
    EXPECT_EQ(r.err, "tolvane: script ended\n");
    m_env.erase("TOLVANE_SCRIPT");  // no script: an empty one
    r = run();
    EXPECT_EQ(r.status, 124);
}

// The platform answers these before any backend starts: a display that
// cannot be opened does not matter, and nothing of the program runs.
TEST_F(Program, HelpAndVersionAnswerOnStandardOutputWithOrWithoutADisplay) {
    struct Case {
        const char* arg;
        const char* out_starts;
    } cases[] = {{"--help", "Usage: tolvane [/s | /c]"}, {"-h", "Usage: tolvane [/s | /c]"}, {"--version", "tolvane "}};
    for (const char* display : {"", ":9999"}) {
        // Without this variable the choice of a backend would fall to the display, which is what
        // the two values vary.
        m_env.erase("TOLVANE_BACKEND");
        m_env["DISPLAY"] = display;
        for (const Case& c : cases) {
            Outcome r = run({c.arg});
            EXPECT_EQ(r.status, 0) << c.arg << " " << display;
            // rfind with position 0 can match only at the start, so this tests a prefix without
            // searching the rest.
            EXPECT_EQ(r.out.rfind(c.out_starts, 0), 0u) << c.arg << ": " << r.out;
            EXPECT_EQ(r.err, "") << c.arg;
        }
    }
    // Asking for help or the version must not leave a settings file behind.
    EXPECT_FALSE(fs::exists(path("control.ini")));
    Outcome bad = run({"-window-id", "nowhere"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.out, "");
    EXPECT_NE(bad.err.find("-window-id takes a window id"), std::string::npos) << bad.err;
}

// Only a script makes a run without a display headless: on a text console or
// over SSH every mode says so and ends before the program runs.
TEST_F(Program, WithNeitherDisplayNorScriptEveryModeSaysNoDisplayWasFoundAndExits2) {
    const std::string said =
        "tolvane: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set); to run without one, give a "
        "headless script in TOLVANE_SCRIPT (see tolvane(1))\n";
    m_env.erase("TOLVANE_BACKEND");
    for (bool empty : {true, false}) {
        for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "TOLVANE_SCRIPT"}) {
            if (empty) m_env[variable] = "";
            else m_env.erase(variable);
        }
        for (const std::vector<std::string>& args : {std::vector<std::string>{"/s"}, {"/c"}, {}}) {
            const std::string mode = args.empty() ? "no mode" : args[0];
            Outcome r = run(args);
            EXPECT_EQ(r.status, 2) << mode << (empty ? ", variables empty" : ", variables unset") << ": " << r.err;
            EXPECT_EQ(r.err, said) << mode;
            EXPECT_EQ(r.out, "") << mode;
        }
    }
}

TEST_F(Program, WithoutADisplayTheDefaultIsHeadlessAt640x480) {
    m_env.erase("TOLVANE_BACKEND");
    m_env.erase("TOLVANE_SCREEN");
    script("dump " + path("tree.txt") + "\nkey Escape\n");
    EXPECT_EQ(run().status, 0);
    EXPECT_NE(read("tree.txt").find("(0,0)-(640,480)"), std::string::npos) << read("tree.txt");
}

TEST_F(Program, BadSetupsEndTheRunBeforeAnythingHappens) {
    struct Case {
        std::string key, value;
        std::string err;
    } cases[] = {
        {"TOLVANE_SCRIPT", "", "tolvane: " + path("run.script") + ":2: unknown command 'jump'\n"},
        {"TOLVANE_SCREEN", "640*480",
         "tolvane: TOLVANE_SCREEN must be WIDTHxHEIGHT with sides from 0 to 40000, not '640*480'\n"},
        {"TOLVANE_BACKEND", "svga", "tolvane: TOLVANE_BACKEND names no backend: 'svga' (wayland, x11 or headless)\n"},
        {"TOLVANE_SCRIPT", path("missing.script"),
         "tolvane: cannot read the script " + path("missing.script") + ": No such file or directory\n"},
    };
    for (const Case& c : cases) {
        auto saved = m_env;
        script("shot " + path("early.png") + "\njump\n");
        if (!c.value.empty()) m_env[c.key] = c.value;
        Outcome r = run();
        EXPECT_EQ(r.status, 2) << c.key;
        EXPECT_EQ(r.err, c.err);
        EXPECT_FALSE(fs::exists(path("early.png"))) << c.key;
        m_env = saved;
    }
}

TEST_F(Program, OddScreenSizesRun) {
    // 40000 is the largest side allowed, and 0x0 has no pixels at all. The wait of 150 ms lets one
    // tick draw on each size.
    for (const char* size : {"0x0", "1x1", "40000x1", "1x40000"}) {
        m_env["TOLVANE_SCREEN"] = size;
        script("wait 150\nkey Escape\n");
        Outcome r = run({"3"});
        EXPECT_EQ(r.status, 3) << size << ": " << r.err;
    }
}

// Only savers count one another: a copy with any other command line holds
// nothing and is told of none.
TEST_F(Program, APreviousInstanceIsSeenWhileItRunsAndNotOnceKilled) {
    // The first copy writes a screenshot into the pipe `sync`, which tells
    // that it runs (and holds its lock), then blocks for good opening `hold`,
    // which nobody reads.
    ASSERT_EQ(mkfifo(path("sync").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(path("hold").c_str(), 0600), 0);
    script("shot " + path("sync") + "\nshot " + path("hold") + "\n", "first.script");
    pid_t first = start({"/s"}, "first.err");
    // Opening a pipe for reading blocks until a writer opens it, so this returns once the first
    // copy has reached its first shot.
    int fd = open(path("sync").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    char buffer[4096];
    // Reads until the writer closes its end; the first copy could not get on to `hold` while its
    // picture was stuck in a full pipe.
    while (::read(fd, buffer, sizeof buffer) > 0) {
    }
    close(fd);
    script("dump " + path("second.txt") + "\nkey Escape\n", "second.script");
    EXPECT_EQ(run({"/s"}).status, 0);
    EXPECT_NE(read("second.txt").find("prev=1"), std::string::npos) << read("second.txt");
    // The first copy is still running here, so prev=0 comes from the other command line and not
    // from its having ended.
    EXPECT_EQ(run({"/c"}).status, 0);
    EXPECT_NE(read("second.txt").find("prev=0"), std::string::npos) << read("second.txt");
    kill(first, SIGKILL);
    // Reaps the killed copy first, so that it is certainly gone when the next one looks for it.
    finish(first, "first.err");
    EXPECT_EQ(run({"/s"}).status, 0);
    EXPECT_NE(read("second.txt").find("prev=0"), std::string::npos) << read("second.txt");
}

// A lock in a directory others may write is no proof of another copy: a
// stranger holding it there must not make the saver quit at once.
TEST_F(Program, ALockInADirectoryOthersMayWriteIsNotTrusted) {
    std::string shared = path("shared");
    ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
    // The mode given to mkdir is cut by the umask, so chmod sets the full 0777.
    ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
    m_env["XDG_RUNTIME_DIR"] = shared;
    std::string name = "tolvane-headless-";
    // Has to give the name the program gives its lock, or the test would hold an unrelated file
    // and prove nothing. A directory "/tmp/a.b" becomes "_tmp_a_b".
    for (char c : m_dir) name += (c == '/' || c == ':' || c == '.') ? '_' : c;
    int fd = open((shared + "/" + name + ".lock").c_str(), O_RDWR | O_CREAT, 0666);
    ASSERT_GE(fd, 0);
    // Held until the close at the end, so the stranger's lock is in force for the whole run.
    ASSERT_EQ(flock(fd, LOCK_SH), 0);
    script("dump " + path("second.txt") + "\nkey Escape\n");
    EXPECT_EQ(run({"/s"}).status, 0);
    EXPECT_NE(read("second.txt").find("prev=0"), std::string::npos) << read("second.txt");
    close(fd);
}

}  // namespace
