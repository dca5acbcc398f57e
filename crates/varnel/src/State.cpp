/*
 * Turns the index's saved state into JSON text and back, and moves that text to and from disk.
 * Saving puts the text in a temporary file beside the target and renames it into place, so a
 * reader finds either the previous state or the new one. Loading reads the whole text and checks
 * each member's type; one bad member makes the whole result nothing, with no partly filled state.
 * The writer and the reader each spell out the key names, so a key changed in one must change in
 * the other.
 */
#include "State.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <set>

#include "kestrin/Env.h"
#include "platform/json/Json.h"
#include "platform/text/Text.h"

namespace qel::varnel {

std::string jsonEscape(const std::string& text) {
    std::string out = "\"";
    for (char ch : text) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed, and would
        // pass the `c < 0x20` test below.
        auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case 0x08: out += "\\b"; break;
        case 0x09: out += "\\t"; break;
        case 0x0A: out += "\\n"; break;
        case 0x0C: out += "\\f"; break;
        case 0x0D: out += "\\r"; break;
        default:
            if (c < 0x20) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u00%02x", c);
                out += buffer;
            } else {
                out.push_back(ch);
            }
        }
    }
    out += '"';
    return out;
}

namespace {

// An empty list stays on one line as []; otherwise each item has its own line. `comma` is false
// for the last member of the object, since JSON allows no trailing comma.
void writeList(std::string& out, const char* key, const std::vector<std::string>& items, bool comma) {
    out += "    \"";
    out += key;
    out += "\": [";
    for (std::size_t i = 0; i < items.size(); ++i) {
        out += "\n      ";
        out += jsonEscape(items[i]);
        if (i + 1 < items.size()) out += ',';
    }
    if (!items.empty()) out += "\n    ";
    out += ']';
    if (comma) out += ',';
    out += '\n';
}

using json::Type;
using json::Value;

// One element that is not a string refuses the whole list, while an empty array gives an empty
// list rather than nothing.
std::optional<std::vector<std::string>> readStrings(Value v) {
    if (v.type() != Type::array) return std::nullopt;
    std::vector<std::string> out;
    for (Value e : v.elements()) {
        if (e.type() != Type::string) return std::nullopt;
        out.emplace_back(e.getString());
    }
    return out;
}

std::optional<std::string> readString(Value v) {
    if (v.type() != Type::string) return std::nullopt;
    return std::string(v.getString());
}

// Takes both integer types the parser reports; a negative value such as -1, or any other type,
// gives nothing.
std::optional<std::uint64_t> readUnsigned(Value v) {
    if (v.type() == Type::int64) {
        if (v.getInt64() < 0) return std::nullopt;
        return static_cast<std::uint64_t>(v.getInt64());
    }
    if (v.type() == Type::uint64) return v.getUint64();
    return std::nullopt;
}

// The members of a record in file order, from an object (any order, extra keys skipped, each key
// once) or an array of exactly that many values.
std::optional<std::vector<Value>> recordMembers(Value v, const std::vector<std::string_view>& keys) {
    std::vector<Value> out(keys.size());
    if (v.type() == Type::array) {
        // Checked before the loop, which fills `out` by position and would otherwise run past its
        // end.
        if (v.count() != keys.size()) return std::nullopt;
        std::size_t i = 0;
        for (Value e : v.elements()) out[i++] = e;
        return out;
    }
    if (v.type() != Type::object) return std::nullopt;
    std::vector<bool> seen(keys.size(), false);
    for (const json::Member& m : v.members()) {
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (m.key != keys[i]) continue;
            if (seen[i]) return std::nullopt;  // duplicate field
            seen[i] = true;
            // Stored at the key's place in `keys`, not in the text: with "volumes" written first
            // and "store" last, "store" still lands at 0 and "volumes" at 3 for readIdentity.
            out[i] = m.value;
        }
    }
    for (bool s : seen) {
        if (!s) return std::nullopt;  // missing field
    }
    return out;
}

std::optional<Identity> readIdentity(Value v) {
    // The order of this list fixes the indexes used below.
    auto members = recordMembers(v, {"store", "extensions", "roots", "volumes"});
    if (!members) return std::nullopt;
    Identity identity;
    auto store = readString((*members)[0]);
    auto extensions = readStrings((*members)[1]);
    auto roots = readStrings((*members)[2]);
    auto volumes = readStrings((*members)[3]);
    if (!store || !extensions || !roots || !volumes) return std::nullopt;
    identity.store = std::move(*store);
    identity.extensions = std::move(*extensions);
    identity.roots = std::move(*roots);
    identity.volumes = std::move(*volumes);
    return identity;
}

files::Status removeFolderInPlaceOfState(const std::string& path) {
    std::error_code ec;
    // The link itself is examined, so a link to a folder is left alone. A path that does not exist
    // is no directory either and counts as success.
    if (std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::directory) return std::nullopt;
    std::filesystem::remove_all(path, ec);
    if (ec) return files::OsError::fromErrno(ec.value());
    return std::nullopt;
}

// Reads a whole file of the index's own, opened as the store opens its files: nothing when anything
// but a regular file stands at the path, which is never followed nor waited on. A second name (a
// hard-link snapshot of the index's folder) changes nothing read through this one.
std::optional<std::string> readOwnFile(const std::string& path) {
    auto file = kestrin::Env::posix()->openFile(path, O_RDONLY, 0, nullptr);
    if (!file) return std::nullopt;
    return files::readToEnd(file->fd());
}

}  // namespace

std::string serializeState(const SavedState& state) {
    std::string out = "{\n";
    out += "  \"format\": " + std::to_string(state.format) + ",\n";
    out += "  \"identity\": {\n";
    out += "    \"store\": " + jsonEscape(state.identity.store) + ",\n";
    writeList(out, "extensions", state.identity.extensions, true);
    writeList(out, "roots", state.identity.roots, true);
    writeList(out, "volumes", state.identity.volumes, false);
    out += "  },\n";
    out += std::string("  \"scan_complete\": ") + (state.scanComplete ? "true" : "false") + ",\n";
    out += "  \"last_event_id\": " + std::to_string(state.lastEventId) + "\n";
    out += "}";
    return out;
}

std::optional<SavedState> parseState(std::string_view text) {
    try {
        json::Document doc = json::Document::parse(text);
        auto members = recordMembers(doc.root(), {"format", "identity", "scan_complete", "last_event_id"});
        if (!members) return std::nullopt;
        auto format = readUnsigned((*members)[0]);
        // Keeps the narrowing below exact: 4294967295 is accepted, 4294967296 is not. The number
        // is not compared with kStateFormatVersion, so another version is returned as read.
        if (!format || *format > UINT32_MAX) return std::nullopt;
        auto identity = readIdentity((*members)[1]);
        if (!identity) return std::nullopt;
        if ((*members)[2].type() != Type::boolean) return std::nullopt;
        auto last = readUnsigned((*members)[3]);
        if (!last) return std::nullopt;
        SavedState state;
        state.format = static_cast<std::uint32_t>(*format);
        state.identity = std::move(*identity);
        state.scanComplete = (*members)[2].getBool();
        state.lastEventId = *last;
        return state;
    } catch (...) {
        // Malformed text makes the parser throw, and that ends here as the same empty result as a
        // wrong type.
        return std::nullopt;
    }
}

files::Status saveState(const std::string& statePath, const SavedState& state) {
    std::string tmp = statePath;
    std::size_t slash = tmp.rfind('/');
    std::size_t dot = tmp.rfind('.');
    // Only a dot after the last slash starts an extension: "a.b/state.json" and "a.b/state" both
    // give "a.b/state.json.tmp". The temporary stays in the target's folder, because rename cannot
    // cross file systems.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) tmp.resize(dot);
    tmp += ".json.tmp";
    // The file and its temporary belong to the index: a folder in their place would fail every save.
    if (auto failed = removeFolderInPlaceOfState(statePath)) return failed;
    files::OsError error;
    // Made as the store makes its files: whatever stands at the temporary's name is cleared, and the
    // file created exclusively, so nothing that took the name is followed, waited on or written through.
    auto file = kestrin::Env::posix()->createFile(tmp, O_WRONLY, 0666, &error);
    if (!file) return error;
    std::string bytes = serializeState(state);
    if (auto failed = files::writeAll(file->fd(), bytes.data(), bytes.size())) return failed;
    // The bytes must reach the disk before the rename, or a crash could leave the final name on
    // incomplete contents. A failure up to here leaves the previous state file as it was.
    if (auto failed = files::fullSync(file->fd())) return failed;
    if (::rename(tmp.c_str(), statePath.c_str()) != 0) return files::OsError::fromErrno(errno);
    return std::nullopt;
}

// A file that cannot be read and one that does not parse give the same empty result, so the caller
// cannot tell them apart.
std::optional<SavedState> loadState(const std::string& statePath) {
    auto text = readOwnFile(statePath);
    if (!text) return std::nullopt;
    return parseState(*text);
}

}  // namespace qel::varnel
