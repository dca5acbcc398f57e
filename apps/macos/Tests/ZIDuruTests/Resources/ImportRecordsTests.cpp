/*
 * Follows files and folders from a drop or pick to the records reported back: names come from
 * paths, a batch applies its limits, and import and registration answers become results or events.
 * Items over a limit, and items whose answer never came, must surface as failures. The later tests
 * cover the state shown while dragging and importing, and the choice of paste handler.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Resources/FileDrops.h"
#include "Resources/ImportBatch.h"
#include "Resources/ResourceImport.h"

namespace qel {
namespace {

TEST(AttachmentRules, Basename) {
    struct Case {
        std::string path, expected;
    };
    // One trailing slash is dropped before the last component is taken. "/Users/ann/Reports/"
    // therefore gives "Reports", but "/Users/ann//" still ends in a slash and gives an empty name.
    // ".." is returned as it stands, not resolved.
    const Case cases[] = {
        {"/Users/ann/Reports/q3.pdf", "q3.pdf"}, {"/Users/ann/Reports/", "Reports"}, {"q3.pdf", "q3.pdf"},
        {"/", ""}, {"", ""}, {"/Users/ann//", ""}, {"a/..", ".."},
    };
    for (const auto& c : cases) EXPECT_EQ(AttachmentRules::basename(c.path), c.expected) << c.path;
}

ResourceRef resource(std::string id) { return {id, id + ".txt", 12, "text/plain", std::nullopt, "2026-01-01T00:00:00Z"}; }

TEST(ResourceImport, BridgeRecords) {
    EXPECT_EQ(fileRef(resource("r1")), (FileRef{"r1", "r1.txt", 12, "text/plain"}));
    const auto empty = filesPickResult(ResourceImportResponse::empty());
    EXPECT_TRUE(empty.resources.empty());
    EXPECT_TRUE(empty.failures.empty());

    ResourceImportResponse response;
    response.imported = {{"/tmp/r1.txt", resource("r1")}};
    response.failures = {{"/tmp/big.mov", ResourceImportFailureReason::tooLarge, "too big"},
                         {"/tmp/x.bin", ResourceImportFailureReason::unsupported, "no"}};
    const auto pick = filesPickResult(response);
    ASSERT_EQ(pick.resources.size(), 1u);
    EXPECT_EQ(pick.resources[0].id, "r1");
    ASSERT_EQ(pick.failures.size(), 2u);
    // The failure record carries a full path; the page gets its last component alone.
    EXPECT_EQ(pick.failures[0].name, "big.mov");
    EXPECT_EQ(pick.failures[0].reason, FilesPickResult::Failure::Reason::tooLarge);
    EXPECT_EQ(pick.failures[1].reason, FilesPickResult::Failure::Reason::unsupported);
}

std::string file(const std::string& name) { return "file:///Users/ann/" + name; }

// Files come before folders and both are numbered from 1, so the names that fall past a limit are
// known in advance.
std::vector<ImportItem> items(int files, int folders) {
    std::vector<ImportItem> out;
    for (int k = 1; k <= files; ++k) out.push_back({file("f" + std::to_string(k) + ".txt"), false});
    for (int k = 1; k <= folders; ++k) out.push_back({file("d" + std::to_string(k)), true});
    return out;
}

TEST(ImportBatch, LimitsAndSkipped) {
    const ImportBatch batch(items(12, 3));
    // Files and folders are limited separately, ten of each: 12 files and 3 folders keep 10 and 3,
    // and the two last files are skipped.
    EXPECT_EQ(batch.files.size(), 10u);
    EXPECT_EQ(batch.folders.size(), 3u);
    EXPECT_EQ(batch.skippedNames(), (std::vector<std::string>{"f11.txt", "f12.txt"}));

    const ImportBatch folders(items(0, 11));
    EXPECT_EQ(folders.folders.size(), 10u);
    EXPECT_EQ(folders.skippedNames(), std::vector<std::string>{"d11"});
    // The response is empty, so the single failure comes from the skipped folder d11.
    const auto pick = filesPickFolderResult(folders, FolderRegisterResponse::empty());
    ASSERT_EQ(pick.failures.size(), 1u);
    EXPECT_EQ(pick.failures.back().reason, FilesPickFolderResult::Failure::Reason::tooMany);

    // Items that are not file URLs vanish from the batch: they are neither kept nor listed as
    // skipped.
    const ImportBatch web({{"https://example.com/a.txt", false}, {"not a url", false}});
    EXPECT_TRUE(web.isEmpty());
    EXPECT_TRUE(web.skipped.empty());
}

TEST(ImportBatch, FilePaths) {
    struct Case {
        std::string url;
        std::optional<std::string> path;
    };
    // Percent escapes are decoded, dot segments resolved and a trailing slash removed, except for
    // the root itself. The scheme matches in either case and "localhost" counts as no host. A bare
    // path is not a URL and gives nullopt.
    const Case cases[] = {
        {"file:///Users/ann/My%20Report.pdf", "/Users/ann/My Report.pdf"},
        {"file:///Users/ann/./a/../b.txt", "/Users/ann/b.txt"},
        {"file:///Users/ann/folder/", "/Users/ann/folder"},
        {"file://localhost/tmp/x", "/tmp/x"},
        {"FILE:///tmp/x", "/tmp/x"},
        {"file:///", "/"},
        {"https://example.com/x", std::nullopt},
        {"/tmp/x", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(fileUrlPath(c.url), c.path) << c.url;
}

TEST(ImportBatch, EventWithMissingAnswers) {
    const ImportBatch batch({{file("a.txt"), false}, {file("b.txt"), false}, {file("Notes"), true}});
    using R = ResourcesImportedEvent::Failure::Reason;

    // A missing answer is not an empty one: each item of that kind is reported as failed, files
    // first, hence "Notes" at index 2.
    const auto none = resourcesImportedEvent(batch, std::nullopt, std::nullopt);
    EXPECT_TRUE(none.resources.empty());
    EXPECT_TRUE(none.folders.empty());
    ASSERT_EQ(none.failures.size(), 3u);
    EXPECT_EQ(none.failures[0], (ResourcesImportedEvent::Failure{"a.txt", R::failed}));
    EXPECT_EQ(none.failures[2], (ResourcesImportedEvent::Failure{"Notes", R::failed}));

    ResourceImportResponse files;
    files.imported = {{"/Users/ann/a.txt", resource("a")}};
    files.failures = {{"/Users/ann/b.txt", ResourceImportFailureReason::unreadable, "x"}};
    // With the files answered, b.txt keeps the reason from its answer, a.txt is no failure, and
    // just the unanswered folder is marked failed.
    const auto half = resourcesImportedEvent(batch, files, std::nullopt);
    ASSERT_EQ(half.resources.size(), 1u);
    ASSERT_EQ(half.failures.size(), 2u);
    EXPECT_EQ(half.failures[0], (ResourcesImportedEvent::Failure{"b.txt", R::unreadable}));
    EXPECT_EQ(half.failures[1], (ResourcesImportedEvent::Failure{"Notes", R::failed}));

    FolderRegisterResponse folders;
    folders.registered = {{"/Users/ann/Notes", {"f1", "Notes", "/Volumes/Other/Notes"}}};
    folders.failures = {{"/Users/ann/notes.txt", FolderRegisterFailureReason::notDirectory, "x"}};
    // Failures are ordered by source: b.txt from the files answer, notes.txt from the folders
    // answer, then the skipped f11.txt and f12.txt, four in total.
    const auto both = resourcesImportedEvent(ImportBatch(items(12, 0)), files, folders);
    ASSERT_EQ(both.folders.size(), 1u);
    EXPECT_EQ(both.folders[0].path, "/Volumes/Other/Notes") << "the folder's own path";
    ASSERT_EQ(both.failures.size(), 4u);
    EXPECT_EQ(both.failures[1], (ResourcesImportedEvent::Failure{"notes.txt", R::notDirectory}));
    EXPECT_EQ(both.failures[2], (ResourcesImportedEvent::Failure{"f11.txt", R::tooMany}));

    const auto pick = filesPickFolderResult(folders);
    ASSERT_EQ(pick.folders.size(), 1u);
    EXPECT_EQ(pick.failures[0].name, "notes.txt");
    EXPECT_EQ(pick.failures[0].reason, FilesPickFolderResult::Failure::Reason::notDirectory);
}

TEST(FileDrops, DragSummaryAndState) {
    // The first number counts everything dragged, the second what the limits let through.
    EXPECT_EQ(FileDragSummary::fromItems(items(15, 0)), (FileDragSummary{15, 10}));
    EXPECT_EQ(FileDragSummary::arriving(15), (FileDragSummary{15, 10}));
    // Each kind has its own limit, so 12 files and 12 folders give 10 + 10 = 20 out of 24.
    EXPECT_EQ(FileDragSummary::fromItems(items(12, 12)), (FileDragSummary{24, 20}));
    // The web link counts towards the total but not towards what can be taken.
    EXPECT_EQ(FileDragSummary::fromItems({{file("a"), false}, {file("b"), true}, {"https://x.test/", false}}),
              (FileDragSummary{3, 2}));

    using Phase = FilesDragEvent::Phase;
    FileDropState state;
    state.drag = FileDragSummary{3, 2};
    // Imports may overlap, so they are counted. A drag in progress takes precedence over them in
    // the reported phase.
    state.beginImport();
    state.beginImport();
    EXPECT_EQ(state.event(), (FilesDragEvent{Phase::over, 3, 2}));
    state.drag.reset();
    EXPECT_EQ(state.event(), (FilesDragEvent{Phase::importing, 0, 0}));
    state.endImport();
    // Two begins need two ends before the phase returns to none.
    state.endImport();
    EXPECT_EQ(state.event(), (FilesDragEvent{Phase::none, 0, 0}));
    // A surplus end must leave the count at zero; a negative count would hide the next import.
    state.endImport();
    EXPECT_EQ(state.imports, 0);
}

TEST(FileDrops, PasteRoute) {
    using R = PasteboardPaste::Route;
    struct Case {
        bool files, text, image;
        R expected;
    };
    // Files win over an image, and text beside an image sends the paste to WebKit, as does an
    // empty pasteboard.
    const Case cases[] = {
        {true, false, true, R::files}, {false, false, true, R::image}, {false, true, true, R::webKit},
        {false, true, false, R::webKit}, {false, false, false, R::webKit},
    };
    for (const auto& c : cases) EXPECT_EQ(PasteboardPaste::route(c.files, c.text, c.image), c.expected);
}

}  // namespace
}  // namespace qel
