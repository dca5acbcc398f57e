#pragma once
// Helpers shared by the engine's tests: scratch directories, file access, captured log records.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common.h"
#include "Logging.h"
#include "segmented_index/Segment.h"

namespace qel::kestrin::testing {

class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);
bool exists(const std::string& path);
std::vector<std::string> listNames(const std::string& dir);
std::string hex(const std::string& bytes);

StoreEntry entry(std::string key, std::string value = "/root", std::uint64_t seq = 0);

// Writes a Segment's checksum file anew from its four files as they are now: for tests of the checks
// below it, which a changed file would otherwise never reach.
void resealSegment(const std::string& base);

// The ordinals in a Segment's postings for one token (deltas undone); `count` gets the stored count.
std::vector<std::uint32_t> postingOrdinals(const Segment& segment, const std::string& token,
                                           std::uint32_t* count = nullptr);

// What may stand where the store keeps a file of its own.
enum class Stranger { Folder, Fifo, Link, DanglingLink, SecondName };
const char* strangerName(Stranger stranger);
// Plants `stranger` at `path` (which must be free): a link or a second name of `target`, or a folder
// (with a file inside), a FIFO, or a link to nothing.
void plantStranger(Stranger stranger, const std::string& path, const std::string& target);

// Runs `work` with a bounded wait. Past it, the FIFO at `path` is opened from both sides, so an open
// it holds goes on (a reader then finds no writer: the end of the file), and the wait is a failure.
Status boundedWork(const std::string& path, const std::function<Status()>& work);

// Collects log records while alive.
class LogCapture {
public:
    struct Record {
        log::Level level;
        std::string target;
        std::string message;
    };
    LogCapture();
    ~LogCapture();
    std::vector<Record> records() const;
    bool contains(const std::string& fragment) const;

private:
    struct Shared {
        std::mutex mutex;
        std::vector<Record> records;
    };
    std::shared_ptr<Shared> shared_;
};

}  // namespace qel::kestrin::testing
