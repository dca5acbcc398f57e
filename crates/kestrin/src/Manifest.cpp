#include "Manifest.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "Crc32c.h"

namespace qel::kestrin {

namespace {

constexpr std::size_t kManifestHeaderSize = 12;
constexpr std::size_t kManifestCrcSize = 4;
// Far more Segments than a store ever holds; a count past it can only be damage.
constexpr std::uint64_t kManifestMaxCount = std::uint64_t{1} << 20;
// Longer than any file name, and far more journals than a store ever leaves behind.
constexpr std::uint64_t kManifestMaxJournalName = 255;
constexpr std::uint64_t kManifestMaxJournals = std::uint64_t{1} << 16;
// The retired list holds Segments replaced but not yet removed: as bounded as the live list.
constexpr std::uint64_t kManifestMaxBytes = kManifestHeaderSize + 8 * kManifestMaxCount + 4 +
                                           kManifestMaxJournals * (4 + kManifestMaxJournalName) + 4 +
                                           8 * kManifestMaxCount + kManifestCrcSize;

bool isJournalName(std::string_view name) {
    return !name.empty() && name.size() <= kManifestMaxJournalName && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

std::uint32_t manifestCrc(const std::string& bytes, std::size_t size) {
    return crc32c(0, reinterpret_cast<const std::uint8_t*>(bytes.data()), size);
}

}  // namespace

ManifestWrite writeManifest(Env& env, const std::string& dir, const Manifest& manifest) {
    // What the reader would take for damage is never written: the manifest in place stays.
    bool readable = manifest.segments.size() <= kManifestMaxCount &&
                    manifest.publishedJournals.size() <= kManifestMaxJournals &&
                    manifest.retiredSegments.size() <= kManifestMaxCount;
    for (const std::string& name : manifest.publishedJournals) readable = readable && isJournalName(name);
    if (!readable) return {false, files::OsError::custom(EINVAL, dir + ": the manifest cannot hold this list")};
    std::string bytes(kManifestMagic, sizeof kManifestMagic);
    putU32(bytes, kManifestVersion);
    auto putNumbers = [&](const std::vector<std::uint64_t>& numbers) {
        putU32(bytes, static_cast<std::uint32_t>(numbers.size()));
        for (std::uint64_t number : numbers) putU64(bytes, number);
    };
    putNumbers(manifest.segments);
    putU32(bytes, static_cast<std::uint32_t>(manifest.publishedJournals.size()));
    for (const std::string& name : manifest.publishedJournals) {
        putU32(bytes, static_cast<std::uint32_t>(name.size()));
        bytes += name;
    }
    putNumbers(manifest.retiredSegments);
    putU32(bytes, manifestCrc(bytes, bytes.size()));

    const std::string temporary = dir + "/" + kManifestTemporaryName;
    // The temporary is the store's own, made new: a folder left at its path would fail every write for
    // good. What takes its place after the clearing is refused by the exclusive creation, never written
    // through nor waited on.
    files::OsError error;
    auto file = env.createFile(temporary, O_WRONLY, 0666, &error);
    if (!file) return {false, error};
    files::Status failure = env.write(file->fd(), bytes.data(), bytes.size());
    if (!failure) failure = env.sync(file->fd());
    file.reset();
    if (!failure) failure = env.rename(temporary, dir + "/" + kManifestName);
    if (failure) {
        (void)env.removeFile(temporary);
        return {false, failure};
    }
    return {true, env.syncDirectory(dir)};
}

Result<std::optional<Manifest>> readManifest(Env& env, const std::string& dir) {
    const std::string path = dir + "/" + kManifestName;
    files::OsError error;
    // Neither followed nor waited on: a link, a folder or a FIFO in its place is damage, which the
    // index answers by building the store again, where an OS error would fail every open the same way.
    auto file = env.openFile(path, O_RDONLY, 0, &error);
    if (!file) {
        if (error.code == ENOENT) return std::optional<Manifest>();
        if (error.code == files::kNotOwnFile) return KestrinError::corruption(path, "not a regular file");
        return KestrinError::os(files::OsError::custom(error.code, path + ": " + error.text()));
    }
    std::string bytes;
    char buffer[4096];
    while (true) {
        ssize_t n = ::read(file->fd(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            int code = errno;
            return KestrinError::os(files::OsError::custom(code, path + ": " + files::OsError::fromErrno(code).text()));
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
        if (bytes.size() > kManifestMaxBytes) return KestrinError::corruption(path, "longer than any manifest");
    }
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    if (bytes.size() < kManifestHeaderSize + kManifestCrcSize || bytes.compare(0, 4, kManifestMagic, 4) != 0) {
        return KestrinError::corruption(path, "not a manifest");
    }
    std::size_t crcAt = bytes.size() - kManifestCrcSize;
    if (loadU32(p + crcAt) != manifestCrc(bytes, crcAt)) return KestrinError::corruption(path, "checksum mismatch");
    std::uint32_t version = loadU32(p + 4);
    if (version < 1 || version > kManifestVersion) return KestrinError::corruption(path, "unknown version");
    // Every read below stays before the checksum.
    std::size_t at = 8;
    auto take = [&](std::size_t size) {
        if (crcAt - at < size) return false;
        at += size;
        return true;
    };
    // A count and then that many numbers.
    auto takeNumbers = [&](std::vector<std::uint64_t>& out) {
        if (!take(4)) return false;
        std::uint64_t count = loadU32(p + at - 4);
        if (count > kManifestMaxCount || (crcAt - at) / 8 < count) return false;
        out.reserve(static_cast<std::size_t>(count));
        for (std::uint64_t i = 0; i < count; ++i) {
            out.push_back(loadU64(p + at));
            at += 8;
        }
        return true;
    };
    Manifest manifest;
    manifest.namesRetired = version >= 3;
    if (!takeNumbers(manifest.segments)) return KestrinError::corruption(path, "length does not match its count");
    if (version >= 2) {
        if (!take(4)) return KestrinError::corruption(path, "length does not match its count");
        std::uint64_t journals = loadU32(p + at - 4);
        if (journals > kManifestMaxJournals) return KestrinError::corruption(path, "length does not match its count");
        for (std::uint64_t i = 0; i < journals; ++i) {
            if (!take(4)) return KestrinError::corruption(path, "length does not match its count");
            std::uint64_t size = loadU32(p + at - 4);
            if (size > kManifestMaxJournalName || !take(static_cast<std::size_t>(size))) {
                return KestrinError::corruption(path, "length does not match its count");
            }
            std::string name(bytes, at - static_cast<std::size_t>(size), static_cast<std::size_t>(size));
            if (!isJournalName(name)) return KestrinError::corruption(path, "names a journal outside the store");
            manifest.publishedJournals.push_back(std::move(name));
        }
    }
    if (version >= 3 && !takeNumbers(manifest.retiredSegments)) {
        return KestrinError::corruption(path, "length does not match its count");
    }
    if (at != crcAt) return KestrinError::corruption(path, "length does not match its count");
    return std::optional<Manifest>(std::move(manifest));
}

}  // namespace qel::kestrin
