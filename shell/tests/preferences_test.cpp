/*
 * Drives PreferenceStores only through its string-keyed call interface. store|load hands back a
 * resource id, and every other operation names that id. Each test works in a temporary folder
 * named after the process id, which is removed before and after the test so an earlier run cannot
 * leak in. The tests pin down that changes stay in memory until store|save, that an unparseable or
 * absurdly nested file is refused and left untouched, and that only plain .json names are opened.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "preferences.h"

using namespace orvane;
namespace fs = std::filesystem;

namespace {

class PreferencesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The pid suffix keeps concurrent test processes apart, and remove_all clears leftovers
        // from a crashed run. The folder is not created here, so store|load is also run against a
        // folder that does not exist yet.
        dir = fs::temp_directory_path() / ("orvane-prefs-" + std::to_string(::getpid()));
        fs::remove_all(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs one operation and records a failure together with the operation name and the returned
    // value, which then holds the error. The value comes back either way, so a test can carry on.
    Json ok(PreferenceStores& s, const char* op, Json args) {
        Outcome out = s.call(op, args);
        EXPECT_TRUE(out.ok) << op << " " << out.value.dump();
        return out.value;
    }
    fs::path dir;
};

TEST_F(PreferencesTest, ValuesPersistOnlyAfterSave) {
    {
        PreferenceStores stores(dir.string());
        // Loading a file that does not exist succeeds and gives an empty store.
        Json rid = ok(stores, "store|load", {{"path", "preferences.json"}});
        // A second load of the same name gives back the same resource id rather than a new one.
        EXPECT_EQ(ok(stores, "store|load", {{"path", "preferences.json"}}), rid);  // same file, same resource
        // get answers a pair [value, found]; a missing key gives [null, false], which keeps it
        // apart from a stored null.
        EXPECT_EQ(ok(stores, "store|get", {{"rid", rid}, {"key", "account.balance_alert"}}),
                  Json::array({nullptr, false}));
        ok(stores, "store|set", {{"rid", rid}, {"key", "account.balance_alert"}, {"value", {{"threshold", "50.00"}}}});
        ok(stores, "store|set", {{"rid", rid}, {"key", "other"}, {"value", 3}});
        // Two keys are counted while nothing is on disk yet, because set only changes memory.
        EXPECT_EQ(ok(stores, "store|length", {{"rid", rid}}), 2);
        EXPECT_FALSE(fs::exists(dir / "preferences.json"));
        // The delete comes before save, so the file written holds only account.balance_alert.
        ok(stores, "store|delete", {{"rid", rid}, {"key", "other"}});
        ok(stores, "store|save", {{"rid", rid}});
    }
    // A fresh instance over the same folder sees only what save wrote.
    PreferenceStores again(dir.string());
    Json rid = ok(again, "store|load", {{"path", "preferences.json"}});
    EXPECT_EQ(ok(again, "store|get", {{"rid", rid}, {"key", "account.balance_alert"}}),
              Json::array({Json{{"threshold", "50.00"}}, true}));
    EXPECT_EQ(ok(again, "store|keys", {{"rid", rid}}), Json::array({"account.balance_alert"}));
    EXPECT_EQ(ok(again, "store|has", {{"rid", rid}, {"key", "other"}}), false);
}

// The unparseable text must survive byte for byte: a failed load must not write an empty store in
// its place.
TEST_F(PreferencesTest, CorruptFileIsRefusedAndNeverOverwritten) {
    fs::create_directories(dir);
    std::ofstream(dir / "preferences.json") << "{ broken";
    PreferenceStores stores(dir.string());
    Outcome out = stores.call("store|load", {{"path", "preferences.json"}});
    EXPECT_FALSE(out.ok);
    std::ifstream in(dir / "preferences.json");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "{ broken");
}

TEST_F(PreferencesTest, OnlyPlainJsonNamesAndKnownResources) {
    PreferenceStores stores(dir.string());
    // Refused names: a parent step, an absolute path, a subfolder, a dot-file, another extension
    // and the empty name.
    for (const char* bad : {"../preferences.json", "/etc/passwd", "a/b.json", ".hidden.json", "prefs.txt", ""}) {
        EXPECT_FALSE(stores.call("store|load", {{"path", bad}}).ok) << bad;
    }
    // An id that no load returned is an error, not a new empty store.
    EXPECT_FALSE(stores.call("store|get", {{"rid", 99}, {"key", "x"}}).ok);
}

// A hand-edited or damaged file nested absurdly deep must be refused, not crash the
// shell when a value is read; nesting a page could plausibly store still loads.
TEST_F(PreferencesTest, AbsurdlyDeepFileIsRefusedNotFollowed) {
    struct Case {
        int depth;
        bool loads;
    };
    for (const Case& c : {Case{999, true}, Case{300000, false}}) {
        fs::create_directories(dir);
        // For depth 2 the text would be {"a":[[]]}: one object holding nested empty arrays.
        const std::string text = "{\"a\":" + std::string(c.depth, '[') + std::string(c.depth, ']') + "}";
        std::ofstream(dir / "preferences.json", std::ios::trunc) << text;
        PreferenceStores stores(dir.string());
        Outcome out = stores.call("store|load", {{"path", "preferences.json"}});
        ASSERT_EQ(out.ok, c.loads) << c.depth << " " << out.value.dump();
        if (c.loads) {
            Json got = ok(stores, "store|get", {{"rid", out.value}, {"key", "a"}});
            // Index 1 is the found flag of the [value, found] pair.
            EXPECT_EQ(got[1], true);
        } else {
            // A refused load carries its reason as a string in place of a resource id.
            EXPECT_TRUE(out.value.is_string());
            std::ifstream in(dir / "preferences.json");
            std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_EQ(kept, text);  // refused, never replaced
        }
    }
}

// reload re-reads the file, so b, which was set after the last save, disappears while a stays.
TEST_F(PreferencesTest, ReloadDiscardsUnsavedChanges) {
    PreferenceStores stores(dir.string());
    Json rid = ok(stores, "store|load", {{"path", "preferences.json"}});
    ok(stores, "store|set", {{"rid", rid}, {"key", "a"}, {"value", 1}});
    ok(stores, "store|save", {{"rid", rid}});
    ok(stores, "store|set", {{"rid", rid}, {"key", "b"}, {"value", 2}});
    ok(stores, "store|reload", {{"rid", rid}});
    // entries lists [key, value] pairs.
    EXPECT_EQ(ok(stores, "store|entries", {{"rid", rid}}), Json::array({Json::array({"a", 1})}));
    // clear only empties the store in memory, checked through values, which then gives an empty
    // array.
    ok(stores, "store|clear", {{"rid", rid}});
    EXPECT_EQ(ok(stores, "store|values", {{"rid", rid}}), Json::array());
}

}  // namespace
