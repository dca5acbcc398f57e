/*
 * Checks how web addresses are reduced to origins, which files may be uploaded or downloaded,
 * where the directory of a run lies and how key chords are spelled. The address, directory and
 * chord tests are tables of inputs and exact results. The file tests work on a real directory tree
 * built afresh for each test, since links, sizes and file types have to come from the file system.
 * Uploads answer with resolved paths or a refusal message, while a refused download simply gives
 * no value.
 */
#include "Computer/Browser/BrowserOrigins.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace qel {
namespace {

namespace fs = std::filesystem;
using BrowserFileScope::Refusal;

// Scheme and host become lower case, and a port is dropped only when it is empty or the default of
// its own scheme: 443 goes from https but stays on http. Any user part makes the address invalid,
// even the empty one in the row with :@.
TEST(BrowserOrigins, OriginOfAnAddress) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"HTTPS://Www.Example.COM:443/a/b?q=1#f", "https://www.example.com"},
        {"https://a.example:8443/", "https://a.example:8443"},
        {"http://a.example:80/x", "http://a.example"},
        {"https://a.example:80", "https://a.example:80"},
        {"http://a.example:443", "http://a.example:443"},
        {"https://a.example:", "https://a.example"},
        {"http://[::1]:8080/", "http://[::1]:8080"},
        {"https://[2001:DB8::1]/", "https://[2001:db8::1]"},
        {"ftp://a.example/", std::nullopt},
        {"https://user@a.example/", std::nullopt},
        {"https://:@a.example/", std::nullopt},
        {"a.example/path", std::nullopt},
        {"https:///path", std::nullopt},
        {"https://a b/", std::nullopt},
    };
    for (const auto& [address, origin] : cases) EXPECT_EQ(BrowserOrigins::origin(address), origin) << address;
}

// A binding origin may end in one slash and nothing more. Even an empty query or fragment
// disqualifies it.
TEST(BrowserOrigins, BindingOrigins) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"https://a.example", "https://a.example"},
        {"https://A.example/", "https://a.example"},
        {"https://a.example/app", std::nullopt},
        {"https://a.example/?", std::nullopt},
        {"https://a.example#", std::nullopt},
        {"https://a.example/#top", std::nullopt},
        {"not an origin", std::nullopt},
    };
    for (const auto& [text, normalized] : cases) EXPECT_EQ(BrowserOrigins::normalized(text), normalized) << text;

    // The first entry carries a path and so is no valid origin by the table above. The second
    // matches despite its capitals and its slash.
    const std::vector<std::string> origins{"https://a.example/app", "https://A.EXAMPLE/"};
    EXPECT_TRUE(BrowserOrigins::allows("https://a.example/x", origins));
    // An empty list allows nothing.
    EXPECT_FALSE(BrowserOrigins::allows("https://a.example/x", {}));
    EXPECT_FALSE(BrowserOrigins::allows("https://b.example/x", origins));
    EXPECT_FALSE(BrowserOrigins::allows("about:blank", origins));
    // A target needs an allowed origin and the given prefix; the next address has the origin but
    // not the prefix.
    EXPECT_TRUE(BrowserOrigins::isTarget("https://a.example/app/1", "https://a.example/app", origins));
    EXPECT_FALSE(BrowserOrigins::isTarget("https://a.example/other", "https://a.example/app", origins));
    // Keeps the explicit port, drops path and query and ends in a slash. That slash stops the
    // prefix from also matching a longer port or host name.
    EXPECT_EQ(BrowserOrigins::pageRulePrefix("https://a.example:8443/p/q?x=1"),
              std::optional<std::string>("https://a.example:8443/"));
    EXPECT_EQ(BrowserOrigins::pageRulePrefix("file:///tmp/x"), std::nullopt);
}

// Builds a store with a small file, a large file, a directory and a link that leads out of it,
// plus a directory next to the store.
class BrowserFileScopeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep tests that run at the same time out of each
        // other's files.
        base_ = fs::temp_directory_path() / ("qel-file-scope-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an aborted run with the same process id may have left behind.
        fs::remove_all(base_);
        fs::create_directories(base_ / "store");
        fs::create_directories(base_ / "outside");
        write(base_ / "store/a.txt", 10);
        write(base_ / "store/big.bin", 2 * 1048576);
        write(base_ / "outside/secret.txt", 3);
        // The link lies inside the store but its target does not, so a check of the plain path
        // alone would accept it.
        fs::create_symlink(base_ / "outside/secret.txt", base_ / "store/link.txt");
        fs::create_directories(base_ / "store/dir");
        // The temporary directory may itself be reached through a link, as is usual on macOS. The
        // code under test returns resolved paths, so the expected ones have to be resolved too,
        // which requires the directory to exist already.
        store_ = fs::canonical(base_ / "store").string();
    }
    void TearDown() override { fs::remove_all(base_); }
    // The stream is a temporary that closes at the end of the statement, so the full size is on
    // disk before a test reads it.
    static void write(const fs::path& p, std::size_t bytes) { std::ofstream(p) << std::string(bytes, 'x'); }
    std::string at(const std::string& rel) const { return (base_ / rel).string(); }

    fs::path base_;
    std::string store_;
};

// Each call gets past the checks of the calls before it, so the messages also show the order:
// names, count, store, location, file type, size.
TEST_F(BrowserFileScopeTest, UploadRefusalsInOrder) {
    const std::string root = at("store");
    // Gives the refusal message, or an empty string when the upload is accepted.
    const auto refusal = [&](std::optional<std::vector<std::string>> files, std::vector<std::string> ids,
                             std::string storeRoot, std::int64_t limit) -> std::string {
        const auto result = BrowserFileScope::uploadFiles(files, ids, storeRoot, limit);
        if (const auto* r = std::get_if<Refusal>(&result)) return r->message;
        return "";
    };
    // 50 times 1048576 bytes, well above the 2 MB file, so size plays no part until a call passes
    // a smaller limit.
    const std::int64_t limit = 52428800;
    EXPECT_EQ(refusal(std::nullopt, {}, root, limit), "The upload names no files; only the service fills them in.");
    EXPECT_EQ(refusal(std::vector<std::string>{}, {}, root, limit),
              "The upload names no files; only the service fills them in.");
    // The count is compared before the paths are looked at, and naming one file twice still counts
    // as two.
    EXPECT_EQ(refusal(std::vector<std::string>{at("store/a.txt"), at("store/a.txt")}, {"r1", "r2", "r3"}, root, limit),
              "The upload names 2 files for 3 resources.");
    EXPECT_EQ(refusal(std::vector<std::string>{at("store/a.txt")}, {"r"}, at("missing"), limit),
              "The task resource store does not exist.");
    // One message covers a link leading out, the store itself, a missing file and a path that
    // climbs out with two dots.
    const std::string outside = "A file of the upload is outside the task resource store.";
    EXPECT_EQ(refusal(std::vector<std::string>{at("store/link.txt")}, {"r"}, root, limit), outside);
    EXPECT_EQ(refusal(std::vector<std::string>{at("store")}, {"r"}, root, limit), outside);
    EXPECT_EQ(refusal(std::vector<std::string>{at("store/nothing.txt")}, {"r"}, root, limit), outside);
    EXPECT_EQ(refusal(std::vector<std::string>{at("store/../outside/secret.txt")}, {"r"}, root, limit), outside);
    EXPECT_EQ(refusal(std::vector<std::string>{at("store/dir")}, {"r"}, root, limit),
              "A file of the upload is not a regular file.");
    EXPECT_EQ(refusal(std::vector<std::string>{at("store/big.bin")}, {"r"}, root, 1048576),
              "A file of the upload is larger than 1 MB.");
    // The limit is shown in whole units of 1048576 bytes, rounded down, so 9 bytes and 1000000
    // bytes both read as 0 MB.
    EXPECT_EQ(refusal(std::vector<std::string>{at("store/a.txt")}, {"r"}, root, 9),
              "A file of the upload is larger than 0 MB.");
    EXPECT_EQ(refusal(std::vector<std::string>{at("store/big.bin")}, {"r"}, root, 1000000),
              "A file of the upload is larger than 0 MB.");

    // The result holds resolved paths in the order given; the single dot in the first one
    // disappears.
    const auto ok = BrowserFileScope::uploadFiles(std::vector<std::string>{at("store/./a.txt"), at("store/big.bin")},
                                                  {"r1", "r2"}, root, limit);
    ASSERT_TRUE(std::holds_alternative<std::vector<std::string>>(ok));
    EXPECT_EQ(std::get<std::vector<std::string>>(ok),
              (std::vector<std::string>{store_ + "/a.txt", store_ + "/big.bin"}));
}

TEST_F(BrowserFileScopeTest, Downloads) {
    using Download = BrowserWorkerReply::Download;
    // A name of nothing but white space falls back to the name of the file, and an empty type
    // becomes none.
    const auto inStore = BrowserFileScope::download(Download{"  \n", at("store/a.txt"), 99, ""}, at("store"));
    ASSERT_TRUE(inStore);
    EXPECT_EQ(inStore->name, "a.txt");
    EXPECT_EQ(inStore->path, store_ + "/a.txt");
    EXPECT_EQ(inStore->bytes, 10);  // the file's own size, not the worker's
    EXPECT_FALSE(inStore->mime);
    // The name is trimmed, but a type that is not empty is passed on as it is, leading blank
    // included.
    const auto named = BrowserFileScope::download(Download{" Report.pdf ", at("store/a.txt"), 0, " application/pdf"}, at("store"));
    ASSERT_TRUE(named);
    EXPECT_EQ(named->name, "Report.pdf");
    EXPECT_EQ(named->mime, std::optional<std::string>(" application/pdf"));
    // Refused in turn: a file outside, a link leading out, a directory, a missing file and a
    // missing store.
    EXPECT_FALSE(BrowserFileScope::download(Download{"s", at("outside/secret.txt"), 3, {}}, at("store")));
    EXPECT_FALSE(BrowserFileScope::download(Download{"s", at("store/link.txt"), 3, {}}, at("store")));
    EXPECT_FALSE(BrowserFileScope::download(Download{"d", at("store/dir"), 0, {}}, at("store")));
    EXPECT_FALSE(BrowserFileScope::download(Download{"m", at("store/missing"), 0, {}}, at("store")));
    EXPECT_FALSE(BrowserFileScope::download(Download{"a", at("store/a.txt"), 0, {}}, at("missing")));
}

// The id becomes one path component, so it must have 1 to 128 characters and may contain neither a
// slash nor a dot.
TEST(BrowserFileScope, RunDirectory) {
    EXPECT_EQ(BrowserFileScope::runDirectory("/tmp/runs", "run_1-a"), std::optional<std::string>("/tmp/runs/run_1-a"));
    EXPECT_TRUE(BrowserFileScope::runDirectory("/tmp/runs", std::string(128, 'r')));
    for (const std::string& bad : {std::string(), std::string(129, 'r'), std::string("a/b"), std::string(".."),
                                  std::string("a.b")}) {
        EXPECT_FALSE(BrowserFileScope::runDirectory("/tmp/runs", bad)) << bad;
    }
}

// Modifiers are written as Control, Alt, Shift, Meta whatever their order in the input, and a
// repeated one appears once. Cmd, shift, cmd with a therefore gives Shift+Meta+a.
TEST(BrowserKeyChord, Chords) {
    using K = ComputerKeyName;
    using M = ComputerModifier;
    EXPECT_EQ(BrowserKeyChord::chord(K::a, {M::cmd, M::shift, M::cmd}), "Shift+Meta+a");
    EXPECT_EQ(BrowserKeyChord::chord(K::return_, {M::ctrl, M::option}), "Control+Alt+Enter");
    EXPECT_EQ(BrowserKeyChord::chord(K::f5, {}), "F5");
    EXPECT_EQ(BrowserKeyChord::chord(K::f12, {M::option}), "Alt+F12");
    EXPECT_EQ(BrowserKeyChord::chord(K::digit0, {}), "0");
    // Key names follow the browser's spelling, so delete_ becomes Backspace just as return_
    // becomes Enter.
    EXPECT_EQ(BrowserKeyChord::chord(K::delete_, {M::shift, M::ctrl, M::option, M::cmd}), "Control+Alt+Shift+Meta+Backspace");
    EXPECT_EQ(BrowserKeyChord::chord(K::pagedown, {}), "PageDown");
}

}  // namespace
}  // namespace qel
