#include <algorithm>
#include <cerrno>

#include "Logging.h"
#include "Manifest.h"
#include "StoreCore.h"

namespace qel::kestrin {

namespace {

// The number a Segment's files are named by: the last part of its base.
std::optional<std::uint64_t> numberOfBase(std::string_view name) {
    if (std::size_t slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
    if (name.empty() || name.size() > 19) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : name) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

std::string fileNameOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void logRemovalFailure(const std::string& what, const files::OsError& failure) {
    log::emit(log::Level::Error, log::kStore, what + ": " + failure.text());
}

}  // namespace

files::Status StoreCore::publish(const std::vector<std::shared_ptr<Segment>>& replaced, std::shared_ptr<Segment> added,
                                 const std::vector<std::string>& journals) {
    std::lock_guard lock(publishMutex);
    auto current = segments.load();
    auto next = std::make_shared<SegmentList>();
    next->lockFile = current->lockFile;
    for (const auto& s : current->segments) {
        if (std::find(replaced.begin(), replaced.end(), s) == replaced.end()) next->segments.push_back(s);
    }
    if (added) next->segments.push_back(std::move(added));
    Manifest manifest;
    for (const auto& s : next->segments) {
        auto number = numberOfBase(s->base());
        if (!number) return files::OsError::custom(EINVAL, s->base() + ": a Segment not named by a number");
        manifest.segments.push_back(*number);
    }
    std::set<std::uint64_t> retired = retiredSegments;
    for (const auto& s : replaced) {
        if (auto number = numberOfBase(s->base())) retired.insert(*number);
    }
    for (std::uint64_t number : manifest.segments) retired.erase(number);
    std::set<std::string> published = publishedJournals;
    for (const std::string& path : journals) published.insert(fileNameOf(path));
    manifest.publishedJournals.assign(published.begin(), published.end());
    manifest.retiredSegments.assign(retired.begin(), retired.end());
    ManifestWrite written = writeManifest(*env, dir, manifest);
    if (!written.inPlace) return written.failure;
    publishedJournals = std::move(published);
    retiredSegments = std::move(retired);
    // The manifest names the new list from here on, even if the directory could not be synced.
    if (written.failure) {
        log::emit(log::Level::Error, log::kStore, "failed to sync the store directory after writing the manifest: " +
                                                      written.failure->text());
    }
    segments.store(std::shared_ptr<const SegmentList>(std::move(next)));
    return std::nullopt;
}

Result<std::shared_ptr<Segment>> installSegment(StoreCore& core, std::uint64_t number, const std::string& stage,
                                                const InstallTexts& texts, const SegmentBuild& build,
                                                const std::vector<std::shared_ptr<Segment>>& replaced,
                                                const std::vector<std::string>& journals) {
    const std::string finalBase = core.segmentBase(number);
    const std::string temporaryBase = finalBase + ".tmp";
    // Logs the failure and removes what the step left of the new Segment: files under the temporary
    // base (which the next open removes anyway), under the final names (committed, or moved by a
    // commit that failed half-way), or both.
    enum Left { kTemporary = 1, kFinal = 2 };
    // The failure carries the error number of its cause (EIO when it names none): ENOSPC tells the
    // store's owner that the disk lacks room.
    auto fail = [&](const char* what, const std::string& detail, int left, int code) {
        std::string text = what + detail;
        log::emit(log::Level::Error, log::kStore, text);
        if ((left & kTemporary) != 0) {
            if (auto failure = deleteSegmentFiles(segmentFilePaths(temporaryBase), *core.env)) {
                logRemovalFailure("failed to remove the temporary files of an unpublished Segment", *failure);
            }
        }
        if ((left & kFinal) != 0) {
            if (auto failure = deleteSegmentFiles(segmentFilePaths(finalBase), *core.env)) {
                logRemovalFailure("failed to remove the files of an unpublished Segment", *failure);
                // Named retired from the next change of the manifest. Until then nothing was forgotten
                // that its entries could come back over, should a crash leave it for the next open.
                core.retireSegments({number});
            }
        }
        return KestrinError::os(files::OsError::custom(code != 0 ? code : EIO, std::move(text)));
    };

    auto coverage = build(temporaryBase);
    if (!coverage) return fail(texts.writeFailed, coverage.error().text(), kTemporary, coverage.error().osError().code);
    (void)core.env->failPoint((stage + ".built").c_str());
    if (auto failure = commitSegment(temporaryBase, finalBase, stage, *core.env)) {
        return fail(texts.renameFailed, failure->text(), kTemporary | kFinal, failure->code);
    }
    (void)core.env->failPoint((stage + ".committed").c_str());
    auto loaded = Segment::load(finalBase, *core.env);
    // A Segment that cannot be loaded must not stay behind to fail the next open.
    if (!loaded) return fail(texts.loadFailed, loaded.error().text(), kFinal, loaded.error().osError().code);
    std::shared_ptr<Segment> segment = std::move(loaded.value());
    segment->setRemovalCoverage(coverage.value());
    if (auto failure = core.publish(replaced, segment, journals)) {
        segment.reset();
        return fail(texts.publishFailed, failure->text(), kFinal, failure->code);
    }
    return segment;
}

std::vector<std::string> removeDurably(Env& env, const std::string& dir, const std::vector<std::string>& items,
                                       const std::function<bool(const std::string&)>& remove, const std::string& what) {
    std::vector<std::string> removed;
    for (const std::string& item : items) {
        if (remove(item)) removed.push_back(item);
    }
    if (removed.empty()) return removed;
    // A removal a crash could undo must stay named.
    if (auto failure = env.syncDirectory(dir)) {
        logRemovalFailure("failed to sync the store directory after " + what, *failure);
        return {};
    }
    return removed;
}

void removeReplacedSegments(StoreCore& core, const std::vector<std::shared_ptr<Segment>>& replaced) {
    std::vector<std::string> bases;
    for (const auto& s : replaced) {
        s->markRemoveOnRelease();
        bases.push_back(s->base());
    }
    auto removed = removeDurably(*core.env, core.dir, bases, [&](const std::string& base) {
        // The seg file first: without it a leftover is never loaded.
        auto failure = deleteSegmentFiles(segmentFilePaths(base), *core.env);
        if (failure) {
            logRemovalFailure("failed to remove replaced Segment " + base +
                                  " (the manifest names it retired, so no open loads it)",
                              *failure);
        }
        (void)core.env->failPoint("compaction.source_removed");
        return !failure;
    }, "removing Segments");
    std::lock_guard lock(core.publishMutex);
    for (const std::string& base : removed) {
        if (auto number = numberOfBase(base)) core.retiredSegments.erase(*number);
    }
}

void StoreCore::retireSegments(const std::vector<std::uint64_t>& numbers) {
    std::lock_guard lock(publishMutex);
    retiredSegments.insert(numbers.begin(), numbers.end());
}

void StoreCore::removePublishedJournals(const std::vector<std::string>& journals, const char* what) {
    auto removed = removeDurably(*env, dir, journals, [&](const std::string& path) {
        if (auto failure = env->removeFile(path); failure && failure->code != ENOENT) {
            logRemovalFailure(std::string("failed to delete ") + what + " " + path +
                                  " (its records are published; the manifest keeps any open from replaying it)",
                              *failure);
            return false;
        }
        return true;
    }, "deleting journals");
    std::lock_guard lock(publishMutex);
    for (const std::string& path : removed) publishedJournals.erase(fileNameOf(path));
}

}  // namespace qel::kestrin
