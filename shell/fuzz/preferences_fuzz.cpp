// A preferences file as the page's store finds it on disk.
// Properties: a file that loads answers every key it lists; saving and reading
// it back (in the same store and in a fresh one) gives the same entries.
#include <fstream>
#include <string>

#include "check.h"
#include "temp_folder.h"
#include "preferences.h"

using namespace orvane;

namespace {

// Builds the {"rid": …} argument object that the store calls take to name one loaded store.
Json rid_args(const Json& rid) { return Json{{"rid", rid}}; }

// Fails the run unless the entries call succeeds with an array; each element is then read below as
// a [key, value] pair.
Json entries(PreferenceStores& stores, const Json& rid) {
    Outcome out = stores.call("store|entries", rid_args(rid));
    FUZZ_CHECK(out.ok && out.value.is_array(), "a loaded store lists its entries");
    return out.value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string name = "preferences.json";
    {
        // The input bytes become the whole file, and the inner block closes the stream so the
        // bytes are on disk before the store reads them.
        std::ofstream out(fuzz_temp_folder() + "/" + name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }

    PreferenceStores stores(fuzz_temp_folder());
    Outcome loaded = stores.call("store|load", Json{{"path", name}});
    // Rejecting the file is allowed; the only demand is that the refusal carries text.
    if (!loaded.ok) {
        FUZZ_CHECK(loaded.value.is_string(), "a refusal is a text");
        return 0;
    }
    // The load result is the handle passed as rid to every later call on this store.
    const Json rid = loaded.value;
    const Json before = entries(stores, rid);

    Outcome length = stores.call("store|length", rid_args(rid));
    FUZZ_CHECK(length.ok && length.value == before.size(), "the length counts the entries");
    for (const auto& entry : before) {
        Outcome got = stores.call("store|get", Json{{"rid", rid}, {"key", entry[0]}});
        FUZZ_CHECK(got.ok && got.value.is_array() && got.value.size() == 2, "get answers [value, found]");
        FUZZ_CHECK(got.value[1] == true && got.value[0] == entry[1], "every listed key answers its value");
    }

    // Save writes the same file back, and reload reads it into the same handle, so the entries
    // must match the ones taken before either step.
    Outcome saved = stores.call("store|save", rid_args(rid));
    FUZZ_CHECK(saved.ok, "a loaded store saves");
    Outcome reloaded = stores.call("store|reload", rid_args(rid));
    FUZZ_CHECK(reloaded.ok, "the saved file reloads");
    FUZZ_CHECK(entries(stores, rid) == before, "save and reload keep every entry");

    // A second store over the same folder reads the saved file with no state shared with the
    // first.
    PreferenceStores fresh(fuzz_temp_folder());
    Outcome again = fresh.call("store|load", Json{{"path", name}});
    FUZZ_CHECK(again.ok, "the saved file loads in a new store");
    FUZZ_CHECK(entries(fresh, again.value) == before, "a new store reads the same entries");
    return 0;
}
