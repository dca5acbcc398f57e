#pragma once
// "state.json" in the index directory: which index the store holds, whether its first scan
// finished, and the event identifier the store reflects. Written whole (temporary file, full sync,
// rename) in one fixed layout; read strictly.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/Files.h"

namespace qel::varnel {

inline constexpr std::uint32_t kStateFormatVersion = 1;
inline constexpr const char* kStoreFormatTag = "kestrin=0.36.0;paths=display;time=micros;scope=work-trees";

struct Identity {
    std::string store;
    std::vector<std::string> extensions;
    std::vector<std::string> roots;
    std::vector<std::string> volumes;
    friend bool operator==(const Identity&, const Identity&) = default;
};

struct SavedState {
    std::uint32_t format = kStateFormatVersion;
    Identity identity;
    bool scanComplete = false;
    std::uint64_t lastEventId = 0;
    friend bool operator==(const SavedState&, const SavedState&) = default;
};

std::string jsonEscape(const std::string& text);
std::string serializeState(const SavedState& state);
// Nothing when the text is not a valid state (syntax, types, ranges, missing or repeated keys).
std::optional<SavedState> parseState(std::string_view text);

files::Status saveState(const std::string& statePath, const SavedState& state);
std::optional<SavedState> loadState(const std::string& statePath);

}  // namespace qel::varnel
