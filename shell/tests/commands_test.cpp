/*
 * Tests check_arguments, which takes an operation name and its parsed JSON arguments and returns
 * an optional error text. A parameterized table pairs each operation with an argument document and
 * either nullptr for acceptance or a fragment the error must contain; every rejection must also
 * contain the operation name. A second test sends names outside the granted set, including case
 * and trailing-space variants and the empty string, and expects the refusal text for each.
 */
#include <gtest/gtest.h>

#include "commands.h"

using orvane::check_arguments;
using orvane::Json;

namespace {

struct Case {
    const char* operation;
    const char* args;
    const char* expect_in_error;  // nullptr: accepted
};

class ArgumentCheck : public ::testing::TestWithParam<Case> {};

// An accepted row must produce an empty optional; a rejected row must produce an error holding
// both the expected fragment and the operation name.
TEST_P(ArgumentCheck, AcceptsOrNamesArgumentAndCommand) {
    const Case& c = GetParam();
    auto error = check_arguments(c.operation, Json::parse(c.args));
    if (!c.expect_in_error) {
        // The streamed *error is only evaluated when the expectation fails, which is exactly when
        // error holds a value, so the dereference never meets an empty optional.
        EXPECT_FALSE(error) << *error;
        return;
    }
    // ASSERT rather than EXPECT: it stops the test before the find calls below would dereference
    // an empty optional.
    ASSERT_TRUE(error);
    EXPECT_NE(error->find(c.expect_in_error), std::string::npos) << *error;
    // For rows such as load_token with [1] the expected fragment is the operation name itself, so
    // both finds look for the same text.
    EXPECT_NE(error->find(c.operation), std::string::npos) << *error;
}

// Rows probe edges: chromePort accepts 0 and 65535 but refuses 65536, 70000, -1, the string "9222"
// and 9222.5; an empty token string passes while null or a number fails; key names are
// case-sensitive, so filename does not stand in for fileName. Names come from the index because
// operation strings like log|write hold characters gtest does not allow in test names.
INSTANTIATE_TEST_SUITE_P(
    Commands, ArgumentCheck,
    ::testing::Values(
        Case{"save_token", R"({"token":"abc"})", nullptr},
        Case{"save_token", R"({"token":""})", nullptr},
        Case{"save_token", R"({})", "token"},
        Case{"save_token", R"({"token":null})", "token"},
        Case{"save_token", R"({"token":42})", "token"},
        Case{"load_token", R"({})", nullptr},
        Case{"load_token", R"(null)", nullptr},
        Case{"load_token", R"([1])", "load_token"},
        Case{"save_report_file", R"({"fileName":"a.html","content":"<p>"})", nullptr},
        Case{"save_report_file", R"({"filename":"a.html","content":"<p>"})", "fileName"},
        Case{"save_report_file", R"({"fileName":"a.html","content":["x"]})", "content"},
        Case{"run_local_executor", R"({"recordId":"r","apiBase":"http://x","chromePort":9222})", nullptr},
        Case{"run_local_executor", R"({"recordId":"r","apiBase":"http://x","chromePort":0})", nullptr},
        Case{"run_local_executor", R"({"recordId":"r","apiBase":"http://x","chromePort":65535})", nullptr},
        Case{"run_local_executor", R"({"recordId":"r","apiBase":"http://x","chromePort":70000})", "chromePort"},
        Case{"run_local_executor", R"({"recordId":"r","apiBase":"http://x","chromePort":65536})", "chromePort"},
        Case{"run_local_executor", R"({"recordId":"r","apiBase":"http://x","chromePort":-1})", "chromePort"},
        Case{"run_local_executor", R"({"recordId":"r","apiBase":"http://x","chromePort":"9222"})", "chromePort"},
        Case{"run_local_executor", R"({"recordId":"r","apiBase":"http://x","chromePort":9222.5})", "chromePort"},
        Case{"run_local_executor", R"({"recordId":7,"apiBase":"http://x","chromePort":9222})", "recordId"},
        Case{"run_local_executor", R"({"recordId":"r","chromePort":9222})", "apiBase"},
        Case{"log|write", R"({"level":5,"message":"boom"})", nullptr},
        Case{"log|write", R"({"level":5,"message":"boom","keyValues":"x"})", "keyValues"},
        Case{"store|set", R"({"rid":1,"key":"k","value":null})", nullptr},
        Case{"event|listen", R"({"event":"local-executor-log","handler":"3"})", "handler"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(OperationTable, RefusesOperationsNotGranted) {
    // Matching is exact: an upper-case name or one with a trailing space is refused like an
    // operation that was never granted.
    for (const char* op : {"fs|read_file", "shell|execute", "window|close", "SAVE_TOKEN", "save_token ", ""}) {
        auto error = check_arguments(op, Json::object());
        ASSERT_TRUE(error) << op;
        EXPECT_NE(error->find("不允许的操作"), std::string::npos);
    }
}

}  // namespace
