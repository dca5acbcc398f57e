#pragma once
// The two fixed privacy rules of a diagnostics bundle: the closed list of archive entry names, and the
// hard exclusions no diagnostics reader may ever read from (personal folders under a home, credential,
// ledger, token and index-database files, audit logs, the agent's private data). The text test is pure;
// the source test also checks the path with its links resolved, so a log linked into a personal or
// private folder is refused like the folder itself.

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace qel::DiagnosticsPathPolicy {

// The 15 names, in the builder's order.
const std::vector<std::string>& allowedArchiveEntryList();
const std::set<std::string>& allowedArchiveEntries();
bool isAllowedArchiveEntry(std::string_view name);

// How many leading components of a normalized path form a recognised home prefix, or 0.
std::size_t userHomeRelativeIndex(const std::vector<std::string>& components);

bool isHardExcludedPathString(std::string_view path, const std::optional<std::string>& dataDirectoryPath,
                              const std::optional<std::string>& homeDirectoryPath);

// With the current user's home folder ($HOME, else the account database).
bool isHardExcludedSource(const std::filesystem::path& source, const std::optional<std::filesystem::path>& dataDirectory);
// The same with a given home folder.
bool isHardExcludedSource(const std::filesystem::path& source, const std::optional<std::filesystem::path>& dataDirectory,
                          const std::optional<std::filesystem::path>& home);

std::optional<std::filesystem::path> currentHomeDirectory();

}  // namespace qel::DiagnosticsPathPolicy
