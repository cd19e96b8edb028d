// The saver's own dialogs run in the test's process: USER on a 640 x 480
// headless screen, the program's resources, and a Windows directory of the
// test's own from which the settings are read.
#pragma once

#include <cstdlib>

#include "../platform/user/fixture.h"
#include "resources.h"
#include "scenario.h"
#include "skeleton/skeleton.h"

namespace tolvane_test {

class SaverInProcess : public UserTest {
protected:
    SaverInProcess() : UserTest({640, 480}) {}
    void SetUp() override {
        UserTest::SetUp();
        setenv("TOLVANE_WINDIR", dir.path().c_str(), 1);
        resources::register_program_resources();
        GetIniEntries();
    }
    void TearDown() override {
        unsetenv("TOLVANE_WINDIR");
        UserTest::TearDown();
    }
    scenario::TempDir dir;
};

}  // namespace tolvane_test
