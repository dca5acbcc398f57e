#pragma once
// Scratch file trees and an in-memory engine for the index's tests.

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "Events.h"
#include "Names.h"
#include "Scope.h"
#include "varnel/Varnel.h"

namespace qel::varnel::testing {

class TempTree {
public:
    TempTree() {
        std::string pattern = (std::filesystem::temp_directory_path() / "varnel-XXXXXX").string();
        char* made = ::mkdtemp(pattern.data());
        EXPECT_NE(made, nullptr);
        path_ = std::filesystem::canonical(pattern).string();
    }
    ~TempTree() {
        std::error_code ec;
        // Unreadable folders made by a test must not stop the cleanup.
        for (auto it = std::filesystem::recursive_directory_iterator(path_, std::filesystem::directory_options::skip_permission_denied, ec);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0755);
        }
        ::chmod(path_.c_str(), 0755);
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

    void file(const std::string& rel, const std::string& body = "x") const {
        std::filesystem::create_directories(std::filesystem::path(*this / rel).parent_path());
        std::ofstream(*this / rel) << body;
    }
    void dir(const std::string& rel) const { std::filesystem::create_directories(*this / rel); }
    void touch(const std::string& rel, std::int64_t mtime) const {
        std::filesystem::last_write_time(*this / rel, std::filesystem::file_time_type::clock::from_sys(
                                                           std::chrono::system_clock::from_time_t(mtime)));
    }

private:
    std::string path_;
};

inline IndexScope scopeFor(const std::vector<RootOptions>& roots, std::vector<std::string> extensions,
                           std::optional<std::string> indexDirectory = std::nullopt) {
    IndexScope scope;
    for (const RootOptions& r : roots) {
        scope.roots.push_back(ScopeRoot{r.path, r.label, r.home, *buildExclusionMatcher(nullptr)});
    }
    std::sort(extensions.begin(), extensions.end());
    scope.extensions = extensions;
    scope.indexDirectory = indexDirectory;
    return scope;
}

// Polls until `done` holds or ten seconds pass.
inline bool eventually(const std::function<bool()>& done) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

// An engine in memory whose prefix removal ignores ASCII case, like the store's; operations can be
// told to fail. Walk threads insert at once, as into the real engine, so every call holds the lock.
class MemoryStore final : public EntryStore {
public:
    struct Shared {
        std::recursive_mutex mutex;
        std::map<std::string, StoredName> entries;
        int failInsertAfter = -1;  // inserts allowed before failing; -1 never
        bool failRemove = false;
        bool failSync = false;
        int syncCalls = 0;
    };
    explicit MemoryStore(std::shared_ptr<Shared> shared) : s_(std::move(shared)) {}

    std::optional<std::string> insert(std::vector<StoredName> entries) override {
        std::lock_guard lock(s_->mutex);
        if (s_->failInsertAfter == 0) return std::string("disk full");
        if (s_->failInsertAfter > 0) --s_->failInsertAfter;
        for (auto& e : entries) s_->entries[e.key] = e;
        return std::nullopt;
    }
    std::optional<std::string> remove(std::string_view key) override {
        std::lock_guard lock(s_->mutex);
        if (s_->failRemove) return std::string("disk full");
        s_->entries.erase(std::string(key));
        return std::nullopt;
    }
    std::optional<std::string> removePrefix(const std::string& value, std::string_view prefix) override {
        std::lock_guard lock(s_->mutex);
        if (s_->failRemove) return std::string("disk full");
        auto lower = [](std::string t) {
            for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return t;
        };
        std::string p = lower(std::string(prefix));
        for (auto it = s_->entries.begin(); it != s_->entries.end();) {
            std::string k = lower(it->first);
            bool under = k == p || (k.size() > p.size() && k.compare(0, p.size(), p) == 0 && k[p.size()] == '/');
            it = under && it->second.value == value ? s_->entries.erase(it) : std::next(it);
        }
        return std::nullopt;
    }
    std::optional<std::string> listAll(const std::function<void(const StoredName&)>& each) override {
        std::lock_guard lock(s_->mutex);
        for (auto& [k, e] : s_->entries) each(e);
        return std::nullopt;
    }
    std::optional<std::string> sync() override {
        std::lock_guard lock(s_->mutex);
        ++s_->syncCalls;
        if (s_->failSync) return std::string("sync failed");
        return std::nullopt;
    }
    std::optional<std::string> flush() override { return std::nullopt; }

private:
    std::shared_ptr<Shared> s_;
};

// An event source driven by the test: it keeps the sender of the last stream.
class FakeEventSource final : public EventSource {
public:
    struct Stream final : EventStream {
        FakeEventSource* source;
        explicit Stream(FakeEventSource* s) : source(s) {}
        void stop() override {
            std::lock_guard lock(source->mutex);
            source->sender.reset();
        }
    };
    std::uint64_t currentEventId() override { return current; }
    std::variant<std::unique_ptr<EventStream>, VarnelError> start(const EventStart& s, EventChannel::Sender out) override {
        std::lock_guard lock(mutex);
        started = s;
        sender = std::move(out);
        return std::unique_ptr<EventStream>(std::make_unique<Stream>(this));
    }
    bool send(EventBatch batch) {
        std::lock_guard lock(mutex);
        return sender && sender->send(std::move(batch));
    }
    std::mutex mutex;
    std::optional<EventChannel::Sender> sender;
    std::optional<EventStart> started;
    std::uint64_t current = 1000;
};

class LocalVolumes final : public VolumeInfo {
public:
    std::optional<Facts> facts(const std::string& path) override {
        if (path.find("/remote") != std::string::npos) return Facts{false, "/"};
        if (path.find("/external") != std::string::npos) return Facts{true, "/Volumes/Disk"};
        return Facts{true, "/"};
    }
    std::string uuid(const std::string&) override { return volumeUuid; }
    std::string volumeUuid = "0A1B2C3D-0000-1111-2222-333344445555";
};

// The fakes an index runs over in a test: its event stream, its volumes, a fixed clock, and the hook
// called at its named steps (empty: none).
struct IndexWorld {
    std::shared_ptr<FakeEventSource> events = std::make_shared<FakeEventSource>();
    std::shared_ptr<LocalVolumes> volumes = std::make_shared<LocalVolumes>();
    std::function<void(std::string_view)> step;
    // The store's files (a test's faults); empty: the real ones.
    std::shared_ptr<kestrin::Env> storeFiles;
    IndexEnv env() const {
        IndexEnv e;
        e.events = events;
        e.volumes = volumes;
        e.now = [] { return std::pair<std::uint64_t, std::uint32_t>{1800000000, 0}; };
        e.step = step;
        e.storeFiles = storeFiles;
        return e;
    }
};

// Starts an opened index; a resumed one is told that the history of `home` is done. Answers once it
// watches or failed; nothing when it could not start.
inline std::unique_ptr<IndexHandle> settled(std::unique_ptr<IndexHandle> index, const std::string& home,
                                            IndexWorld& world) {
    if (index->start()) return nullptr;
    if (index->status().resumed) world.events->send({{home, world.events->current, EventFlags::HistoryDone}});
    (void)eventually([&] {
        Phase phase = index->status().phase;
        return phase == Phase::Watching || phase == Phase::Failed;
    });
    return index;
}

}  // namespace qel::varnel::testing
