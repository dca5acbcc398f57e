#pragma once
// Facts about other processes, read afresh on every call: start time (tells a process from a later one
// reusing its id), parent, executable, whether that executable lies inside a bundle folder, and ancestry.
// Only ids >= 1 name a process; anything unreadable gives no answer or false. Nothing throws.
// The facts come from a ProcessFacts source: /proc on Linux, a table in tests.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace qel {

class ProcessFacts {
public:
    struct Info {
        std::uint64_t startMicros = 0;  // microseconds since 1970
        std::int32_t parentPid = 0;
    };
    virtual ~ProcessFacts() = default;
    virtual std::optional<Info> info(std::int32_t pid) const = 0;
    // The executable's path bytes as the kernel reports them.
    virtual std::optional<std::string> executablePath(std::int32_t pid) const = 0;
};

// /proc/<pid>/stat (parent, start in clock ticks after boot, placed on the wall clock by the boot time
// of /proc/stat) and /proc/<pid>/exe.
class ProcProcessFacts final : public ProcessFacts {
public:
    std::optional<Info> info(std::int32_t pid) const override;
    std::optional<std::string> executablePath(std::int32_t pid) const override;
};

class TableProcessFacts final : public ProcessFacts {
public:
    std::map<std::int32_t, Info> infos;
    std::map<std::int32_t, std::string> paths;
    mutable int reads = 0;
    std::optional<Info> info(std::int32_t pid) const override;
    std::optional<std::string> executablePath(std::int32_t pid) const override;
};

namespace ProcessIdentity {

inline constexpr std::size_t maxPathBytes = 4096;

const ProcessFacts& systemFacts();

std::optional<std::uint64_t> start(std::int32_t pid, const ProcessFacts& facts = systemFacts());
std::optional<std::int32_t> parentPid(std::int32_t pid, const ProcessFacts& facts = systemFacts());
std::optional<std::string> executablePath(std::int32_t pid, const ProcessFacts& facts = systemFacts());

// Links resolved, "." and ".." removed, no trailing "/" except for "/" itself; empty for empty. The part
// of a path that does not exist is kept as written (standardized).
std::string normalizedFilePath(std::string_view path);
std::string normalizedPath(const std::filesystem::path& url);

bool isExecutable(const std::optional<std::string>& path, const std::filesystem::path& bundle);
bool isProcess(std::int32_t pid, const std::filesystem::path& bundle, const ProcessFacts& facts = systemFacts());
// Whether `ancestor` is `pid` itself or one of its parents within `maxDepth` generations.
bool isDescendant(std::int32_t pid, std::int32_t ancestor, std::int64_t maxDepth,
                  const ProcessFacts& facts = systemFacts());

}  // namespace ProcessIdentity

}  // namespace qel
