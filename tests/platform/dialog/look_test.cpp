// What the dialogs look like: the configuration template rendered with its
// controls, compared pixel for pixel with a reference image kept beside.
#include <png.h>

#include <filesystem>

#include "dialog_fixture.h"
#include "resources.h"

namespace tolvane_test {
namespace {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB
};

std::optional<Image> load_png(const std::string& path) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return std::nullopt;
    png.format = PNG_FORMAT_BGRA;
    Image image{static_cast<int>(png.width), static_cast<int>(png.height), {}};
    image.pixels.resize(static_cast<size_t>(image.width) * image.height);
    if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr)) return std::nullopt;
    for (uint32_t& p : image.pixels) p &= 0xFFFFFF;
    return image;
}

const std::string kDir = std::string(TOLVANE_SOURCE_DIR) + "/tests/platform/dialog/";

// Compares the screen shot at `shot` (in the test's temporary directory)
// with the reference `name`; on a mismatch the failure names the shot.
void expect_matches_reference(const std::string& shot, const std::string& name) {
    std::string reference = kDir + name + ".png";
    auto got = load_png(shot);
    ASSERT_TRUE(got) << "no screen shot was written to " << shot;
    auto want = load_png(reference);
    std::string verdict;
    if (!want) {
        verdict = "there is no reference image " + reference;
    } else if (want->width != got->width || want->height != got->height) {
        verdict = "the reference is " + std::to_string(want->width) + " x " + std::to_string(want->height) +
                  ", the screen " + std::to_string(got->width) + " x " + std::to_string(got->height);
    } else {
        size_t differ = 0, first = 0;
        for (size_t i = 0; i < got->pixels.size(); ++i)
            if (got->pixels[i] != want->pixels[i] && differ++ == 0) first = i;
        if (differ) {
            char line[160];
            std::snprintf(line, sizeof line, "%zu pixels differ; the first at (%zu, %zu): expected %06X, got %06X",
                          differ, first % got->width, first / got->width, want->pixels[first], got->pixels[first]);
            verdict = line;
        }
    }
    if (verdict.empty()) return;
    ADD_FAILURE() << verdict << "\nthe new image is " << shot << "; look at it, and if it is right, make it "
                  << reference;
}

BOOL CALLBACK ConfigureLookProc(HWND dlg, UINT msg, WPARAM wp, LPARAM) {
    switch (msg) {
    case WM_INITDIALOG:
        SetDlgItemInt(dlg, 101, 50, FALSE);
        SetDlgItemInt(dlg, 105, 15, FALSE);
        CheckDlgButton(dlg, 108, 1);
        return TRUE;
    case WM_COMMAND:
        if (wp == IDCANCEL) EndDialog(dlg, IDCANCEL);
        return TRUE;
    }
    return FALSE;
}

// The program's own configuration dialog, with the resources main would register.
class LookTest : public DialogFixture {
protected:
    LookTest() : DialogFixture({400, 360}) {}
    void SetUp() override {
        DialogFixture::SetUp();
        resources::register_program_resources();
    }
};

TEST_F(LookTest, ConfigurationTemplate) {
    std::string shot = temp_dir() + "/template2003.png";
    script("wait 10\nshot " + shot + "\nkey Escape");
    constexpr HINSTANCE kProgram = 0x0100;  // any instance: the icon is the program's
    EXPECT_EQ(DialogBox(kProgram, MAKEINTRESOURCE(2003), 0, ConfigureLookProc), IDCANCEL);
    expect_matches_reference(shot, "template2003");
}

}  // namespace
}  // namespace tolvane_test
