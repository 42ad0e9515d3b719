#include "tests/Platform/ui/TestApplication.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace dorvane::test {
namespace {

QApplication* sharedApplication = nullptr;

// Fails the case that leaves the process on another application object than the shared one (its
// own, or none after destroying its own), whichever order the cases run in.
class ApplicationGuard : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        if (QCoreApplication::instance() != sharedApplication)
            ADD_FAILURE() << "this case made or destroyed an application object; view tests share processApplication()";
    }
};

const bool applicationGuardInstalled = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new ApplicationGuard);
    return true;
}();

} // namespace

QApplication& processApplication()
{
    static int argc = 1;
    static char name[] = "UITests";
    static char* argv[] = {name, nullptr};
    if (sharedApplication == nullptr) {
        if (QCoreApplication::instance() != nullptr) {
            std::fputs("processApplication(): an application object was made elsewhere in this process\n", stderr);
            std::abort();
        }
        qputenv("QT_QPA_PLATFORM", "offscreen");
        sharedApplication = new QApplication(argc, argv);
    }
    return *sharedApplication;
}

} // namespace dorvane::test
