#include "Dorvane/tables/PodStatusSeverity.h"

#include <gtest/gtest.h>

namespace dorvane::tables {
namespace {

using components::StatusSeverity;

struct SeverityCase {
    const char* status;
    const char* ready;
    bool deleting;
    StatusSeverity expected;
};

class PodStatusSeverityTest : public ::testing::TestWithParam<SeverityCase> {};

TEST_P(PodStatusSeverityTest, GradesTheStatusText)
{
    const auto& c = GetParam();
    EXPECT_EQ(podStatusSeverity(c.status, c.ready, c.deleting), c.expected) << c.status << " " << c.ready;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PodStatusSeverityTest,
    ::testing::Values(SeverityCase{"Running", "2/2", false, StatusSeverity::ok},
                    SeverityCase{"Running", "1/2", false, StatusSeverity::warning},
                    SeverityCase{"Running", "", false, StatusSeverity::warning},
                    SeverityCase{"Running", "2/x/2", false, StatusSeverity::ok}, // the bad piece drops out
                    SeverityCase{"Running", "2/2", true, StatusSeverity::terminating},
                    SeverityCase{"Terminating", "0/1", false, StatusSeverity::terminating},
                    SeverityCase{"Completed", "0/1", false, StatusSeverity::inactive},
                    SeverityCase{"Evicted", "0/1", false, StatusSeverity::error},
                    SeverityCase{"ContainerCreating", "0/1", false, StatusSeverity::progressing},
                    SeverityCase{"", "", false, StatusSeverity::unknown},
                    SeverityCase{"CrashLoopBackOff", "0/1", false, StatusSeverity::error},
                    SeverityCase{"ErrImagePull", "0/1", false, StatusSeverity::error},
                    SeverityCase{"Init:CrashLoopBackOff", "0/1", false, StatusSeverity::error},
                    SeverityCase{"Init:Error", "0/1", false, StatusSeverity::error},
                    SeverityCase{"Init:0/2", "0/1", false, StatusSeverity::progressing},
                    SeverityCase{"OOMKilled", "0/1", false, StatusSeverity::warning},
                    SeverityCase{"Init:OOMKilled", "0/1", false, StatusSeverity::warning},
                    SeverityCase{"NodeLost", "0/1", false, StatusSeverity::warning}));

} // namespace
} // namespace dorvane::tables
