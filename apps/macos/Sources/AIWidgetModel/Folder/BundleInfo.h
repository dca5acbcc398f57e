#pragma once
// A program's bundle information: the Info.json beside the program's executable, a JSON object whose
// string members the extensions read (QelHostBundleIdentifier, QelURLScheme, QelServiceMenuTitle).
// Tests build one in code or point at a folder of their own.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace qel {

class BundleInfo {
public:
    BundleInfo() = default;
    // Members that are not strings are kept as present but not text.
    explicit BundleInfo(std::map<std::string, std::optional<std::string>> values) : values_(std::move(values)) {}

    // Info.json read from `folder`; empty information when it is missing or not a JSON object.
    static BundleInfo load(const std::string& folder);
    // The same from a JSON object file anywhere (string tables share the form).
    static BundleInfo fromFile(const std::string& path);
    // The running program's: Info.json in the folder of /proc/self/exe.
    static const BundleInfo& main();
    // The folder of the running program's executable.
    static std::string mainFolder();

    // The member's text; nothing when absent or not a string.
    std::optional<std::string> string(std::string_view key) const;
    bool contains(std::string_view key) const { return values_.find(std::string(key)) != values_.end(); }

private:
    std::map<std::string, std::optional<std::string>> values_;
};

}  // namespace qel
