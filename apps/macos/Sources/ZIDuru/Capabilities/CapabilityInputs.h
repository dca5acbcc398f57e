#pragma once
// The checks before a file is saved or text put on the clipboard: the agent service's "file.save" and
// "clipboard.write" inputs (lengths in UTF-16 units, base64 checked for its alphabet before decoding),
// the value answered after a save, and the page's "files.save" call with the name it is saved under.
// Every failure is a value with a sentence for the person.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "Bridge/Wire/FileCalls.h"
#include "platform/json/JSONValue.h"

namespace qel {

// Members of an object value by name; nothing when the value is no object, lacks the member, or the
// member has another type.
const JSONValue* member(const JSONValue& value, const std::string& key);
std::optional<std::string> stringMember(const JSONValue& value, const std::string& key);
std::optional<bool> boolMember(const JSONValue& value, const std::string& key);

namespace CapabilityInputs {

inline constexpr std::int64_t maxSaveNameLength = 255;
inline constexpr std::int64_t maxSaveBase64Length = 700000;
inline constexpr std::int64_t maxClipboardWriteLength = 1000000;

inline constexpr std::string_view kEnterFileName = "Enter a file name.";
inline constexpr std::string_view kContentMissingOrTooLarge =
    "The file content is missing or too large to save over the desktop.";
inline constexpr std::string_view kNotBase64 = "file.save content is not valid base64.";
inline constexpr std::string_view kNothingToWrite = "Nothing to write to the clipboard.";
inline constexpr std::string_view kClipboardTooLong = "Clipboard content exceeds the limit.";

struct FileSave {
    std::string suggestedName;
    std::string bytes;
    friend bool operator==(const FileSave&, const FileSave&) = default;
};

struct InputError {
    std::string message;
    friend bool operator==(const InputError&, const InputError&) = default;
};

// A name that reduces to no usable base name ("/", "a/..", ".", "..") is refused like an empty one.
std::variant<FileSave, InputError> fileSave(const JSONValue& input);
// {"saved": true, "name", "size"}
JSONValue fileSaved(const std::string& name, std::int64_t size);
// The text is not trimmed: white space alone is written.
std::variant<std::string, InputError> clipboardWrite(const JSONValue& input);

}  // namespace CapabilityInputs

struct SavedFile {
    enum class Failure { invalidImage };
    static constexpr unsigned char pngSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

    std::string suggestedName;
    std::string bytes;
    bool isPNG = false;

    static std::variant<SavedFile, Failure> validate(const FilesSaveParams& params);
    // The base name, trimmed, without leading dots; the fallback when nothing is left.
    static std::string name(std::string_view name, std::string_view fallback);
    friend bool operator==(const SavedFile&, const SavedFile&) = default;
};

}  // namespace qel
