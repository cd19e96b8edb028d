// MakeProcInstance fails when TOLVANE_FAULTS names it; the list is read once
// per process, so this runs in a child started with the variable set.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "windows.h"

namespace {

int CALLBACK procedure() { return 0; }

TEST(ProcInstance, FailsWhenTheFaultIsInjected) {
    pid_t child = ::fork();
    if (child == 0) {
        ::setenv("TOLVANE_FAULTS", "RegisterWindowMessage,MakeProcInstance", 1);
        _exit(MakeProcInstance(procedure, 1) == NULL ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "MakeProcInstance did not fail";
}

}  // namespace
