/*
 * Answers questions about a process by checking its id, asking a ProcessFacts source for the raw
 * facts and deriving the result. isProcess goes through executablePath to isExecutable, which
 * brings both paths to one normalized form before comparing them; isDescendant climbs one parent
 * at a time through info. No answer is cached, so two calls about one id can describe different
 * processes if the id was reused in between.
 */
#include "Diagnostics/ProcessIdentity.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/text/Text.h"

namespace qel {

namespace fs = std::filesystem;

namespace {

// Reads the first word of each line as the key and drops the rest of the line until "btime" turns
// up, whose value is the boot time in seconds since 1970.
std::optional<std::uint64_t> bootTimeSeconds() {
    std::ifstream in("/proc/stat");
    std::string key;
    while (in >> key) {
        if (key == "btime") {
            std::uint64_t value = 0;
            if (in >> value) return value;
            return std::nullopt;
        }
        std::string rest;
        std::getline(in, rest);
    }
    return std::nullopt;
}

}  // namespace

std::optional<ProcessFacts::Info> ProcProcessFacts::info(std::int32_t pid) const {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name is in parentheses and may itself hold ") ": fields follow the last one.
    const auto close = stat.rfind(')');
    // A file that could not be opened leaves the text empty and ends here too. For "42 (a) b) S 7
    // ..." the fields start at "S", so the parent is 7.
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(stat.substr(close + 1));
    std::string state;
    long long ppid = 0;
    fields >> state >> ppid;
    // Fields 5 to 21 come before the start time (field 22).
    std::string skip;
    for (int i = 0; i < 17; ++i) fields >> skip;
    unsigned long long startTicks = 0;
    // A failed read sticks to the stream, so this one test also covers the state, the parent and
    // the skipped fields.
    if (!(fields >> startTicks)) return std::nullopt;
    const long ticks = ::sysconf(_SC_CLK_TCK);
    const auto boot = bootTimeSeconds();
    if (ticks <= 0 || !boot) return std::nullopt;
    Info out;
    out.parentPid = static_cast<std::int32_t>(ppid);
    const auto perTick = 1000000ULL / static_cast<unsigned long long>(ticks);
    // Whole seconds and leftover ticks are converted apart, so the tick count is never multiplied
    // by a million as a whole. With 100 ticks a second, boot at 1000 s and 12345 start ticks:
    // 1,000,000,000 + 123,000,000 + 45 * 10,000 = 1,123,450,000.
    out.startMicros = *boot * 1000000ULL + startTicks / static_cast<unsigned long long>(ticks) * 1000000ULL +
                      startTicks % static_cast<unsigned long long>(ticks) * perTick;
    return out;
}

std::optional<std::string> ProcProcessFacts::executablePath(std::int32_t pid) const {
    std::string buffer(ProcessIdentity::maxPathBytes, '\0');
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    const ssize_t n = ::readlink(link.c_str(), buffer.data(), buffer.size());
    if (n <= 0) return std::nullopt;
    // readlink writes no terminator; its count is the only mark of where the path ends.
    buffer.resize(static_cast<std::size_t>(n));
    return buffer;
}

std::optional<ProcessFacts::Info> TableProcessFacts::info(std::int32_t pid) const {
    // Counts lookups that find nothing as well; ids below 1 are turned away by the ProcessIdentity
    // functions and do not reach this counter.
    ++reads;
    const auto it = infos.find(pid);
    if (it == infos.end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> TableProcessFacts::executablePath(std::int32_t pid) const {
    ++reads;
    const auto it = paths.find(pid);
    if (it == paths.end()) return std::nullopt;
    return it->second;
}

namespace ProcessIdentity {

const ProcessFacts& systemFacts() {
    static const ProcProcessFacts facts;
    return facts;
}

std::optional<std::uint64_t> start(std::int32_t pid, const ProcessFacts& facts) {
    if (pid < 1) return std::nullopt;
    if (auto i = facts.info(pid)) return i->startMicros;
    return std::nullopt;
}

std::optional<std::int32_t> parentPid(std::int32_t pid, const ProcessFacts& facts) {
    if (pid < 1) return std::nullopt;
    if (auto i = facts.info(pid)) return i->parentPid;
    return std::nullopt;
}

std::optional<std::string> executablePath(std::int32_t pid, const ProcessFacts& facts) {
    if (pid < 1) return std::nullopt;
    auto raw = facts.executablePath(pid);
    if (!raw || raw->empty()) return std::nullopt;
    return normalizedFilePath(text::withReplacements(*raw));
}

std::string normalizedPath(const fs::path& url) {
    std::error_code ec;
    fs::path p = fs::weakly_canonical(url, ec);
    if (ec) p = url;
    std::string s = p.lexically_normal().string();
    // lexically_normal keeps a trailing slash. isExecutable needs it gone, because it expects the
    // separator right after the root's last character.
    if (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

std::string normalizedFilePath(std::string_view path) {
    if (path.empty()) return {};
    return normalizedPath(fs::path(std::string(path)));
}

bool isExecutable(const std::optional<std::string>& path, const fs::path& bundle) {
    if (!path || path->empty()) return false;
    // Both sides get the same Unicode form, so an accented letter stored as one code point matches
    // the same letter stored as base plus accent.
    const std::string exe = text::nfc(normalizedFilePath(*path));
    const std::string root = text::nfc(normalizedPath(bundle));
    if (exe.empty() || root.empty()) return false;
    // The general test below would look for a second "/" at index 1, so the root folder needs its
    // own case.
    if (root == "/") return exe.front() == '/';
    if (exe == root) return true;
    // The separator check keeps siblings out: root "/opt/app" holds "/opt/app/run" but not
    // "/opt/app2/run".
    return exe.size() > root.size() && exe.compare(0, root.size(), root) == 0 && exe[root.size()] == '/';
}

bool isProcess(std::int32_t pid, const fs::path& bundle, const ProcessFacts& facts) {
    if (pid < 1) return false;
    const auto path = executablePath(pid, facts);
    return path && isExecutable(path, bundle);
}

// Each round reads one parent, so maxDepth also bounds the number of lookups. With parents 50 ->
// 40 -> 30, asking whether 50 descends from 30 is false for depth 1 and true for depth 2.
bool isDescendant(std::int32_t pid, std::int32_t ancestor, std::int64_t maxDepth, const ProcessFacts& facts) {
    if (maxDepth <= 0 || pid < 1 || ancestor < 1) return false;
    if (pid == ancestor) return true;
    std::set<std::int32_t> visited{pid};
    std::int32_t current = pid;
    for (std::int64_t depth = 0; depth < maxDepth; ++depth) {
        const auto i = facts.info(current);
        if (!i) return false;
        current = i->parentPid;
        // Stops before the comparison, so an ancestor of 1 matches only when pid is 1 itself.
        if (current < 2) return false;
        if (current == ancestor) return true;
        // Parents are read one after another, not as a snapshot, and a table can hold a cycle; an
        // id seen twice ends the walk.
        if (!visited.insert(current).second) return false;
    }
    return false;
}

}  // namespace ProcessIdentity

}  // namespace qel
