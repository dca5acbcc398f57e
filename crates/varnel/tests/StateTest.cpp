#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <fstream>
#include <functional>
#include <optional>
#include <future>
#include <iterator>

#include "State.h"
#include "TestTree.h"
#include "platform/tests/support/Waiting.h"

namespace qel::varnel {
namespace {

TEST(StateTest, WrittenByteForByte) {
    SavedState state;
    state.identity.store = kStoreFormatTag;
    state.identity.extensions = {"md", "txt"};
    state.identity.roots = {"/home/a\"b\\c\td\x01"};
    state.identity.volumes = {"UUID"};
    state.scanComplete = true;
    state.lastEventId = 18446744073709551615ull;
    EXPECT_EQ(serializeState(state),
              "{\n"
              "  \"format\": 1,\n"
              "  \"identity\": {\n"
              "    \"store\": \"kestrin=0.36.0;paths=display;time=micros;scope=work-trees\",\n"
              "    \"extensions\": [\n"
              "      \"md\",\n"
              "      \"txt\"\n"
              "    ],\n"
              "    \"roots\": [\n"
              "      \"/home/a\\\"b\\\\c\\td\\u0001\"\n"
              "    ],\n"
              "    \"volumes\": [\n"
              "      \"UUID\"\n"
              "    ]\n"
              "  },\n"
              "  \"scan_complete\": true,\n"
              "  \"last_event_id\": 18446744073709551615\n"
              "}");
    SavedState empty;
    EXPECT_NE(serializeState(empty).find("\"extensions\": [],\n"), std::string::npos);
    EXPECT_EQ(parseState(serializeState(state)), state);
    EXPECT_EQ(parseState(serializeState(empty)), empty);
}

TEST(StateTest, ReaderAcceptsOtherFormsAndRefusesBadOnes) {
    const std::string identity = R"({"store":"s","extensions":["md"],"roots":["/r"],"volumes":[""]})";
    struct Case {
        const char* name;
        std::string text;
        bool valid;
    } cases[] = {
        {"object", R"({"format":1,"identity":)" + identity + R"(,"scan_complete":true,"last_event_id":5})", true},
        {"other order, extra keys, trailing newline",
         R"({"last_event_id":5,"x":[1,{"y":null}],"scan_complete":true,"identity":)" + identity + R"(,"format":1})" + "\n", true},
        {"array form", R"([1,["s",["md"],["/r"],[""]],true,5])", true},
        {"array with identity object", "[1," + identity + ",true,5]", true},
        {"array too short", R"([1,["s",["md"],["/r"],[""]],true])", false},
        {"format 1.0", R"({"format":1.0,"identity":)" + identity + R"(,"scan_complete":true,"last_event_id":5})", false},
        {"format above u32", R"({"format":4294967296,"identity":)" + identity + R"(,"scan_complete":true,"last_event_id":5})", false},
        {"negative id", R"({"format":1,"identity":)" + identity + R"(,"scan_complete":true,"last_event_id":-1})", false},
        {"id with exponent", R"({"format":1,"identity":)" + identity + R"(,"scan_complete":true,"last_event_id":1e3})", false},
        {"id beyond u64", R"({"format":1,"identity":)" + identity + R"(,"scan_complete":true,"last_event_id":18446744073709551616})", false},
        {"string boolean", R"({"format":1,"identity":)" + identity + R"(,"scan_complete":"true","last_event_id":5})", false},
        {"duplicate key", R"({"format":1,"format":1,"identity":)" + identity + R"(,"scan_complete":true,"last_event_id":5})", false},
        {"repeated roots", R"({"format":1,"identity":{"store":"s","extensions":[],"roots":[],"roots":[],"volumes":[]},"scan_complete":true,"last_event_id":5})", false},
        {"missing key", R"({"format":1,"identity":)" + identity + R"(,"scan_complete":true})", false},
        {"number in list", R"({"format":1,"identity":{"store":"s","extensions":[1],"roots":[],"volumes":[]},"scan_complete":true,"last_event_id":5})", false},
        {"trailing garbage", R"({"format":1,"identity":)" + identity + R"(,"scan_complete":true,"last_event_id":5} x)", false},
        {"not json", "{", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseState(c.text).has_value(), c.valid);
    }
}

TEST(StateTest, SaveReplacesTheFileAndLeavesTheTemporaryOnFailure) {
    testing::TempTree t;
    SavedState state;
    state.lastEventId = 7;
    ASSERT_FALSE(saveState(t / "state.json", state));
    EXPECT_EQ(loadState(t / "state.json"), state);
    EXPECT_FALSE(std::filesystem::exists(t / "state.json.tmp"));
    // A temporary path that cannot be opened fails the save and keeps the old file: here its name is
    // one byte longer than a file name may be, where the state's own name fits.
    const std::string longState = t / (std::string(NAME_MAX - 8, 's') + ".json");
    std::ofstream(longState) << serializeState(state);
    state.lastEventId = 8;
    EXPECT_TRUE(saveState(longState, state).has_value());
    EXPECT_EQ(loadState(longState)->lastEventId, 7u);
    EXPECT_FALSE(loadState(t / "missing.json"));
}

// What else may stand at the temporary's path is never opened as it is nor written through: a FIFO
// would hold the save until a reader came, a link or a second name would carry the state into
// another file. Each is replaced and the save succeeds; the other file keeps its bytes.
TEST(StateTest, AnythingButTheIndexsOwnFileAtTheTemporaryIsReplacedNotWrittenThrough) {
    const struct {
        const char* name;
        std::function<void(const testing::TempTree&)> plant;
    } cases[] = {
        {"a FIFO", [](const testing::TempTree& t) { ASSERT_EQ(::mkfifo((t / "state.json.tmp").c_str(), 0644), 0); }},
        {"a link to another file",
         [](const testing::TempTree& t) { std::filesystem::create_symlink(t / "other", t / "state.json.tmp"); }},
        {"a dangling link",
         [](const testing::TempTree& t) { std::filesystem::create_symlink(t / "gone", t / "state.json.tmp"); }},
        {"a second name of another file",
         [](const testing::TempTree& t) { std::filesystem::create_hard_link(t / "other", t / "state.json.tmp"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempTree t;
        t.file("other", "the user's own bytes");
        c.plant(t);
        SavedState state;
        state.lastEventId = 11;
        auto saving = std::async(std::launch::async, [&] { return saveState(t / "state.json", state); });
        if (saving.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            // A reader lets the blocked open go (and takes what it writes), so the test ends.
            const int reader = ::open((t / "state.json.tmp").c_str(), O_RDONLY | O_NONBLOCK);
            saving.wait();
            ::close(reader);
            FAIL() << "the save waited on the temporary's path";
        }
        const files::Status saved = saving.get();
        ASSERT_FALSE(saved) << saved->text();
        EXPECT_EQ(loadState(t / "state.json"), state);
        std::ifstream other(t / "other");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(other), {}), "the user's own bytes");
        EXPECT_FALSE(std::filesystem::exists(t / "gone"));
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(t / "state.json.tmp")));
    }
}

// The state file and its temporary belong to the index: a folder in the place of either is no
// state, and the next save replaces it.
TEST(StateTest, AFolderInThePlaceOfTheFileIsNoStateAndIsReplaced) {
    for (const char* folder : {"state.json", "state.json.tmp"}) {
        SCOPED_TRACE(folder);
        testing::TempTree t;
        t.file(std::string(folder) + "/inside/x");
        EXPECT_FALSE(loadState(t / "state.json"));
        SavedState state;
        state.lastEventId = 9;
        ASSERT_FALSE(saveState(t / "state.json", state));
        EXPECT_EQ(loadState(t / "state.json"), state);
    }
}

// The state file is read as the index's own: a link (to a sound state too) or a FIFO in its place is
// no state (so the index walks its folders), never followed nor waited on. A second name changes
// nothing (a hard-link snapshot of the index's folder gives one to every file): the state is read.
// The next save replaces whatever stands there, and the other file keeps its bytes.
TEST(StateTest, AnythingButTheIndexsOwnFileAtTheStatesPathIsNoState) {
    SavedState sound;
    sound.lastEventId = 5;
    sound.scanComplete = true;
    const struct {
        const char* name;
        std::function<void(const testing::TempTree&)> plant;
        std::optional<SavedState> loaded;
    } cases[] = {
        {"a link to a sound state", [](const testing::TempTree& t) { std::filesystem::create_symlink(t / "other", t / "state.json"); },
         std::nullopt},
        {"a second name of a sound state",
         [](const testing::TempTree& t) { std::filesystem::create_hard_link(t / "other", t / "state.json"); }, sound},
        {"a FIFO", [](const testing::TempTree& t) { ASSERT_EQ(::mkfifo((t / "state.json").c_str(), 0644), 0); },
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempTree t;
        t.file("other", serializeState(sound));
        c.plant(t);
        EXPECT_EQ(qel::testing::withoutWaitingOn({t / "state.json"}, [&] { return loadState(t / "state.json"); }), c.loaded);
        SavedState state;
        state.lastEventId = 12;
        ASSERT_FALSE(saveState(t / "state.json", state));
        EXPECT_EQ(loadState(t / "state.json"), state);
        std::ifstream other(t / "other");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(other), {}), serializeState(sound));
    }
}

}  // namespace
}  // namespace qel::varnel
