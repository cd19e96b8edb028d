// In-process tests of the leaf display's numbers: the generator, where a
// leaf lands and how large it is, and the settings' 16-bit round trips.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "leaves/animation.h"
#include "resources.h"
#include "scenario.h"
#include "skeleton/skeleton.h"

namespace {

TEST(Generator, FirstTwelveValuesFromTheUnseededState) {
    const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464, 5705, 28145};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(leaves::rand(), expected[i]) << "value " << i + 1;
}

TEST(LeafPlace, PlacesOnScreensOfEverySize) {
    struct Case {
        int t, screen, image, expected;
    };
    const Case cases[] = {
        // The first two ticks' x and y on 640 x 480 (divisors 51 and 68)...
        {18467, 640, 150, 212},
        {6334, 480, 158, 93},
        {19169, 640, 150, 225},
        {15724, 480, 158, 73},
        // ...and on 1024 x 768 (divisors 31 and 42).
        {18467, 1024, 150, 445},
        {6334, 768, 158, 150},
        {29358, 1024, 150, 797},
        {26962, 768, 158, 483},
        // r < W stays r; r = W starts at 0; the far end of the range.
        {149 * 51, 640, 150, 149},
        {150 * 51, 640, 150, 0},
        {32767, 640, 150, 492},
        // A one-pixel and a 32767-pixel screen keep the formula.
        {32767, 1, 150, 1},
        {32767, 32767, 150, 32617},
        // Beyond the formula's range the divisor stays at least 1.
        {32767, 0, 150, 1},
        {0, 0, 150, 0},
        {32767, 40000, 150, 32617},
        {100, 40000, 150, 100},
        {32767, -5, 150, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(leaves::LeafPlace(c.t, c.screen, static_cast<INT16>(c.image)), c.expected)
            << "t " << c.t << " screen " << c.screen << " image " << c.image;
}

TEST(LeafScale, TruncatedShareOfTheImage) {
    struct Case {
        int image, i, expected;
    };
    const Case cases[] = {
        {150, 32767, 150}, {158, 32767, 158},  // full size only at 32767
        {150, 32766, 149}, {150, 26501, 121},  // the second tick's leaf
        {158, 26501, 127}, {150, 218, 0},      // too small to see
        {150, 219, 1},     {158, 207, 0},
        {158, 208, 1},     {150, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(leaves::LeafScale(static_cast<INT16>(c.image), static_cast<INT16>(c.i)), c.expected)
            << "image " << c.image << " i " << c.i;
}

// The settings through the real profile functions, in a directory of their own.
class Settings : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TOLVANE_WINDIR", dir.path().c_str(), 1);
        resources::register_program_resources();
        LoadString(hMainInstance, IDS_APPNAME, szAppName, sizeof(szAppName));
        GetIniEntries();
    }
    void TearDown() override { unsetenv("TOLVANE_WINDIR"); }
    std::string ini() const { return scenario::read_file(dir.file("control.ini")); }

    scenario::TempDir dir;
};

TEST_F(Settings, NoProfileFileReadsTheDefaults) {
    GetIniSettings();
    EXPECT_EQ(wElapse, 50);
    EXPECT_EQ(xPosInit, -110);
    EXPECT_EQ(yPosInit, 0);
    EXPECT_EQ(xVelocInit, 5);
    EXPECT_EQ(nLeaves, 15);
    EXPECT_EQ(bPause, 1);
    EXPECT_EQ(bPassword, 0);
}

TEST_F(Settings, StoredNumbersKeepTheirLow16Bits) {
    struct Case {
        const char* value;
        int speed, signed_value, flag;
    };
    // 65536 and 65537 read as 0 and 1 even where the profile function returns
    // wider results: the seven settings are 16-bit values.
    const Case cases[] = {{"65535", 65535, -1, -1}, {"65536", 0, 0, 0}, {"65537", 1, 1, 1}, {"7", 7, 7, 7}};
    for (const Case& c : cases) {
        std::string v = c.value;
        scenario::write_file(dir.file("control.ini"), "[Tolvane.Drune]\nSpeed=" + v + "\nLeaves=" + v + "\nxPosition=" +
                                                          v + "\nyPosition=" + v + "\nxVelocity=" + v +
                                                          "\nPause at bottom=" + v + "\nPWProtected=" + v + "\n");
        GetIniSettings();
        EXPECT_EQ(wElapse, c.speed) << v << ": Speed is unsigned";
        EXPECT_EQ(nLeaves, c.signed_value) << v;
        EXPECT_EQ(xPosInit, c.signed_value) << v;
        EXPECT_EQ(yPosInit, c.signed_value) << v;
        EXPECT_EQ(xVelocInit, c.signed_value) << v;
        EXPECT_EQ(bPause, c.flag) << v;
        EXPECT_EQ(bPassword, c.flag) << v;
    }
    scenario::write_file(dir.file("control.ini"), "[Tolvane.Drune]\nxPosition=65426\n");
    GetIniSettings();
    EXPECT_EQ(xPosInit, -110);
}

TEST_F(Settings, WriteProfileIntWritesUnsignedDecimal) {
    struct Case {
        int value;
        const char* line;
    };
    const Case cases[] = {{-110, "xPosition=65426"}, {-1, "xPosition=65535"}, {0, "xPosition=0"},
                          {32767, "xPosition=32767"}, {-32768, "xPosition=32768"}};
    for (const Case& c : cases) {
        EXPECT_TRUE(WriteProfileInt(szAppName, szXPosName, static_cast<INT16>(c.value)));
        EXPECT_NE(ini().find(std::string(c.line) + "\n"), std::string::npos) << "expected " << c.line << " in\n" << ini();
    }
    GetIniSettings();
    EXPECT_EQ(xPosInit, -32768);
}

TEST_F(Settings, WriteProfileIntReportsAFailedWrite) {
    // A Windows directory whose parent is a regular file cannot be made or
    // written, even by root.
    scenario::write_file(dir.file("plain"), "x");
    setenv("TOLVANE_WINDIR", dir.file("plain/windir").c_str(), 1);
    EXPECT_FALSE(WriteProfileInt(szAppName, szSpeedName, 50));
}

}  // namespace
