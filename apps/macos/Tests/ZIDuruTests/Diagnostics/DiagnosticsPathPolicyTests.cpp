/*
 * Pins down which names may enter the archive and which source paths must stay out of it. Archive
 * names are tested against an allowlist. Source paths go through exclusion rules in two forms: one
 * judges the text of a path alone, with optional data and home folders, and the other works on
 * real files and follows links before judging. The last test therefore needs a TempDir, while the
 * first two are pure tables.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "Diagnostics/DiagnosticsPathPolicy.h"
#include "DiagnosticsTestSupport.h"

namespace qel {
namespace {

namespace P = DiagnosticsPathPolicy;
using testing_diag::TempDir;
using testing_diag::writeFile;

TEST(DiagnosticsPathPolicy, ArchiveEntries) {
    struct Case {
        const char* name;
        bool allowed;
    };
    // Names match exactly, including case and extension. The ".." entry is refused although it
    // would resolve to an allowed name.
    const Case cases[] = {
        {"manifest.json", true},
        {"logs/shell.tail.jsonl", true},
        {"crashes/summary.json", true},
        {"", false},
        {"/manifest.json", false},
        {"logs/../manifest.json", false},
        {"logs\\shell.tail.jsonl", false},
        {"Manifest.json", false},
        {"logs/shell.tail.log", false},
    };
    for (const auto& c : cases) EXPECT_EQ(P::isAllowedArchiveEntry(c.name), c.allowed) << c.name;
}

TEST(DiagnosticsPathPolicy, HardExclusionsOnText) {
    struct Case {
        const char* path;
        std::optional<std::string> data;
        std::optional<std::string> home;
        bool excluded;
    };
    const std::nullopt_t none = std::nullopt;
    // Near misses sit beside the hits to fix where each rule ends. "ledger.json" matches in either
    // case and with ".bak" after it, but "ledger.jsonl" does not. In /Users/audit the word is an
    // account name, not an audit folder. /System/Volumes/Data counts as a prefix of the normal
    // tree, /Volumes/Data does not. A data folder covers its memory subfolder as a whole
    // component, so "memoryx" passes, and a data folder of "/" or "" adds no rule.
    const Case cases[] = {
        {"/Users/A/Desktop/", none, none, true},
        {"\\Users\\A\\Desktop", none, none, true},
        {"", none, none, false},
        {"/Users/alice/Library/Mobile Documents/notes.txt", none, none, true},
        {"/Users/alice/Library/Logs/app.log", none, none, false},
        {"/private/var/root/Documents/a.txt", none, none, true},
        {"/System/Volumes/Data/Users/alice/Downloads/a.zip", none, none, true},
        {"/Volumes/Data/Users/alice/Downloads/a.zip", none, none, false},
        {"/tmp/ledger.json", none, none, true},
        {"/tmp/LEDGER.JSON.bak", none, none, true},
        {"/srv/app/.env.production", none, none, true},
        {"/srv/app/.dev.vars", none, none, true},
        {"/srv/db/index.db-wal", none, none, true},
        {"/srv/app/.envrc", none, none, false},
        {"/srv/db/index.dbx", none, none, false},
        {"/srv/app/ledger.jsonl", none, none, false},
        {"/home/bob/.local/share/x", none, none, true},
        {"/opt/local/x", none, none, false},
        {"/var/lib/auth/token", none, none, true},
        {"/var/lib/auth/token.json", none, none, false},
        {"/audit/x.jsonl", none, none, true},
        {"/Users/audit/x.jsonl", none, none, false},
        {"/Users/bob/audit/x.jsonl", none, none, true},
        {"/Users/bob/audit/x.log", none, none, false},
        {"/Users/bob/agent/memory/1.md", none, none, true},
        {"/Users/bob/agent/logs/1.md", none, none, false},
        {"/srv/AgentService-dev/Tasks/1.json", none, none, true},
        {"/srv/agentservices/tasks/1.json", none, none, false},
        {"/Users/bob/appdata/memory", "/Users/bob/appdata", none, true},
        {"/Users/bob/appdata/memory/a.json", "/Users/bob/appdata/", none, true},
        {"/Users/bob/appdata/memoryx", "/Users/bob/appdata", none, false},
        {"/Users/bob/appdata/logs/a.log", "/Users/bob/appdata", none, false},
        {"/memory/a.json", "/", none, false},
        {"/memory/a.json", "", none, false},
        {"/Users/bob/Library/Containers/x/Data/Documents/a", none, "/Users/bob/Library/Containers/x/Data", true},
        {"/srv/home-ish/Documents/a", none, "/", false},
        // A data directory spelled decomposed still matches the composed path.
        {"/Users/bob/caf\xC3\xA9/memory/a", "/Users/bob/cafe\xCC\x81", none, true},
    };
    for (const auto& c : cases) EXPECT_EQ(P::isHardExcludedPathString(c.path, c.data, c.home), c.excluded) << c.path;
}

TEST(DiagnosticsPathPolicy, SourceTestFollowsLinksAndStandardizes) {
    TempDir dir;
    const auto home = dir / "home";
    writeFile(home / "Documents/secret.log", "private");
    writeFile(dir / "logs/plain.log", "ok");
    // The link's own path looks like an ordinary log, so a test on the text alone would let the
    // private target through.
    std::filesystem::create_symlink(home / "Documents/secret.log", dir / "logs/linked.log");
    std::filesystem::create_symlink(home / "Documents", dir / "docs");
    const std::optional<std::filesystem::path> noData;
    EXPECT_FALSE(P::isHardExcludedSource(dir / "logs/plain.log", noData, home));
    EXPECT_TRUE(P::isHardExcludedSource(dir / "logs/linked.log", noData, home));
    // The file does not exist and cannot be resolved itself, so the link in its parent folder has
    // to be followed.
    EXPECT_TRUE(P::isHardExcludedSource(dir / "docs/new.log", noData, home)) << "a missing file in a linked folder";
    EXPECT_TRUE(P::isHardExcludedSource(dir / "logs/../home/Documents/x", noData, home));

    const auto data = dir / "data";
    writeFile(data / "memory/notes.json", "{}");
    std::filesystem::create_symlink(data / "memory/notes.json", dir / "logs/notes.log");
    // The same link is refused with the data folder given and accepted without it, which shows
    // that this folder decides the outcome.
    EXPECT_TRUE(P::isHardExcludedSource(dir / "logs/notes.log", data, home));
    EXPECT_FALSE(P::isHardExcludedSource(dir / "logs/notes.log", std::nullopt, home));
}

}  // namespace
}  // namespace qel
