/*
 * Loads a JSON object file into a map of its members and answers lookups from that map. Loading
 * does not report why it failed: an unreadable, oversized or malformed file gives the same empty
 * information as an empty object.
 */
#include "Folder/BundleInfo.h"

#include <unistd.h>

#include <array>

#include "Folder/BoundedRead.h"
#include "platform/json/Json.h"
#include "platform/json/Record.h"

namespace qel {

namespace {

constexpr std::size_t kInfoMaxBytes = 1 << 20;

}  // namespace

BundleInfo BundleInfo::load(const std::string& folder) { return fromFile(folder + "/Info.json"); }

BundleInfo BundleInfo::fromFile(const std::string& path) {
    auto bytes = widget_files::readRegularFile(path, kInfoMaxBytes);
    if (!bytes.ok()) return {};
    std::map<std::string, std::optional<std::string>> values;
    try {
        json::PooledParser parser;
        const json::Value root = parser->parse(bytes.bytes);
        if (root.type() != json::Type::object) return {};
        // Keys and texts are copied into owned strings, so the map does not depend on the parser,
        // which ends with this block.
        for (const json::Member m : root.members()) {
            values[std::string(m.key)] =
                m.value.type() == json::Type::string ? std::optional<std::string>(std::string(m.value.getString()))
                                                     : std::nullopt;
        }
    } catch (const json::DecodingError&) {
        return {};
    }
    return BundleInfo(std::move(values));
}

// Cuts the executable's path at its last slash: "/opt/app/tool" gives "/opt/app" and "/tool" gives
// "/". If the link cannot be read the answer is ".".
std::string BundleInfo::mainFolder() {
    std::array<char, 4096> buffer{};
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0) return ".";
    std::string path(buffer.data(), static_cast<std::size_t>(n));
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

// Loaded once, on the first call; later changes to the file are not seen.
const BundleInfo& BundleInfo::main() {
    static const BundleInfo info = load(mainFolder());
    return info;
}

std::optional<std::string> BundleInfo::string(std::string_view key) const {
    auto it = values_.find(std::string(key));
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

}  // namespace qel
