/*
 * Puts files on disk for the engine's tests to read back, damage or trip over, and keeps log
 * records in memory for them to search. The helpers build on one another: resealSegment reads a
 * Segment's files with readFile and writes their checksums with writeFile. The file helpers report
 * no I/O error, so a failed read looks like an empty file. LogCapture replaces the log sink for as
 * long as it lives.
 */
#include "TestSupport.h"

#include "Crc32c.h"
#include "platform/tests/support/Waiting.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

namespace qel::kestrin::testing {

const char* strangerName(Stranger stranger) {
    switch (stranger) {
    case Stranger::Folder: return "a folder";
    case Stranger::Fifo: return "a FIFO";
    case Stranger::Link: return "a link";
    case Stranger::DanglingLink: return "a dangling link";
    case Stranger::SecondName: return "a second name of another file";
    }
    return "";
}

// The ASSERT macros need a void function, and a failure returns only from here: the calling test
// goes on unless it checks for it.
void plantStranger(Stranger stranger, const std::string& path, const std::string& target) {
    switch (stranger) {
    case Stranger::Folder:
        std::filesystem::create_directories(path + "/inside");
        writeFile(path + "/inside/file", "x");
        return;
    case Stranger::Fifo: ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); return;
    case Stranger::Link: std::filesystem::create_symlink(target, path); return;
    // Nothing here creates the ".gone" name, so the link leads nowhere; `target` is not used.
    case Stranger::DanglingLink: std::filesystem::create_symlink(path + ".gone", path); return;
    case Stranger::SecondName: ASSERT_EQ(::link(target.c_str(), path.c_str()), 0); return;
    }
}

Status boundedWork(const std::string& path, const std::function<Status()>& work) {
    return qel::testing::withoutWaitingOn({path}, work);
}

ScratchDir::ScratchDir() {
    char pattern[] = "/tmp/kestrin-test-XXXXXX";
    // mkdtemp fills in the X's in place, so the pattern has to be a writable array.
    if (::mkdtemp(pattern) == nullptr) std::abort();
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    // Any value keeps the directory, even an empty one.
    if (std::getenv("KESTRIN_KEEP_SCRATCH") != nullptr) return;
    std::system(("rm -rf '" + path_ + "'").c_str());
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool exists(const std::string& path) {
    // stat follows links, so a dangling link counts as absent.
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

std::vector<std::string> listNames(const std::string& dir) {
    std::vector<std::string> names;
    DIR* stream = ::opendir(dir.c_str());
    // A folder that cannot be opened gives the same empty list as an empty one.
    if (stream == nullptr) return names;
    while (struct dirent* item = ::readdir(stream)) {
        std::string name = item->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(stream);
    // readdir promises no order.
    std::sort(names.begin(), names.end());
    return names;
}

std::string hex(const std::string& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) out.push_back(' ');
        // A plain char may be negative and would then index before the digits.
        auto b = static_cast<unsigned char>(bytes[i]);
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

void resealSegment(const std::string& base) {
    SegmentPaths paths = segmentFilePaths(base);
    std::string sum(kSumMagic, 4);
    putU32(sum, kSumVersion);
    // The order is part of the format: size, then checksum, for each file in turn.
    for (const std::string* path : {&paths.seg, &paths.dat, &paths.post, &paths.meta}) {
        std::string bytes = readFile(*path);
        putU64(sum, bytes.size());
        putU32(sum, crc32c(0, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    }
    // Covers every byte appended so far, so it must come last.
    putU32(sum, crc32c(0, reinterpret_cast<const std::uint8_t*>(sum.data()), sum.size()));
    writeFile(paths.sum, sum);
}

StoreEntry entry(std::string key, std::string value, std::uint64_t seq) {
    StoreEntry e;
    e.key = std::move(key);
    e.value = std::move(value);
    e.meta.seq = seq;
    return e;
}

LogCapture::LogCapture() : shared_(std::make_shared<Shared>()) {
    // The sink holds its own reference, so a call still running when the capture dies writes to
    // live memory.
    auto shared = shared_;
    log::setSink(std::make_shared<const log::Sink>([shared](log::Level level, std::string_view target, std::string_view message) {
        std::lock_guard lock(shared->mutex);
        shared->records.push_back(Record{level, std::string(target), std::string(message)});
    }));
}

LogCapture::~LogCapture() { log::setSink(nullptr); }

std::vector<LogCapture::Record> LogCapture::records() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->records;
}

bool LogCapture::contains(const std::string& fragment) const {
    for (const Record& r : records()) {
        if (r.message.find(fragment) != std::string::npos) return true;
    }
    return false;
}

std::vector<std::uint32_t> postingOrdinals(const Segment& segment, const std::string& token, std::uint32_t* count) {
    std::vector<std::uint32_t> ordinals;
    auto offset = segment.tokenMap().get(token);
    // An unknown token leaves `count` untouched.
    if (!offset) return ordinals;
    const std::uint8_t* p = segment.postings().data() + *offset;
    if (count != nullptr) *count = loadU32(p);
    const std::uint32_t length = loadU32(p + 4);
    std::uint32_t last = 0, i = 0;
    // `length` counts bytes, not ordinals. Each number is a delta in groups of seven bits, lowest
    // first, with the high bit set on all but its last byte: 05 03 AC 02 gives 5, 3 and 300, hence
    // the ordinals 5, 8 and 308.
    while (i < length) {
        std::uint32_t number = 0, shift = 0;
        while (true) {
            std::uint8_t byte = p[8 + i++];
            number |= static_cast<std::uint32_t>(byte & 0x7F) << shift;
            shift += 7;
            if (!(byte & 0x80)) break;
        }
        last += number;
        ordinals.push_back(last);
    }
    return ordinals;
}

}  // namespace qel::kestrin::testing
