/*
 * Turns untyped JSON and the page's save parameters into checked values, or into a failure; the
 * saving and the clipboard write themselves happen elsewhere. fileSave and clipboardWrite read
 * their input through stringMember, so a missing or mistyped member is handled like an empty text,
 * and the first check that fails decides the message. SavedFile::validate starts from typed
 * parameters and can fail only for an image. The two save paths treat names differently: fileSave
 * refuses an unusable one, while SavedFile::name falls back to a default.
 */
#include "Capabilities/CapabilityInputs.h"

#include "Resources/ResourceImport.h"
#include "platform/crypto/Crypto.h"
#include "platform/text/Characters.h"
#include "platform/text/Text.h"

namespace qel {

// The pointer refers into the given value, so it must not outlive that value or a change to it.
const JSONValue* member(const JSONValue& value, const std::string& key) {
    const auto* object = std::get_if<JSONValue::Object>(&value.value);
    if (!object) return nullptr;
    const auto found = object->find(key);
    return found == object->end() ? nullptr : &found->second;
}

std::optional<std::string> stringMember(const JSONValue& value, const std::string& key) {
    const JSONValue* m = member(value, key);
    const auto* text = m ? std::get_if<std::string>(&m->value) : nullptr;
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

// Nothing is converted: the text "true" or the number 1 gives no value, just like a missing
// member.
std::optional<bool> boolMember(const JSONValue& value, const std::string& key) {
    const JSONValue* m = member(value, key);
    const auto* flag = m ? std::get_if<bool>(&m->value) : nullptr;
    return flag ? std::optional<bool>(*flag) : std::nullopt;
}

namespace {

bool isBase64Letter(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// At most two "=" at the end; every other byte from the standard alphabet.
bool passesAlphabet(std::string_view content) {
    // Counts the trailing "=" first, so the loop below can reject one that stands earlier: in
    // "Q=I=" the padding is 1 and the "=" at index 1 fails.
    std::size_t padding = 0;
    while (padding < content.size() && content[content.size() - 1 - padding] == '=') ++padding;
    if (padding > 2) return false;
    // Adding padding to k, rather than subtracting it from the size, keeps the unsigned arithmetic
    // from wrapping.
    for (std::size_t k = 0; k + padding < content.size(); ++k) {
        if (!isBase64Letter(static_cast<unsigned char>(content[k]))) return false;
    }
    return true;
}

// What a save would be named after: "" for "/", and the special directory names.
bool namesAFile(std::string_view suggested) { return !suggested.empty() && suggested != "." && suggested != ".."; }

// Touches only A to Z, so the result doesn't depend on the locale and bytes of multi-byte
// characters stay as they are.
std::string lowercasedAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// Foundation's path extension: after the last "." of the last component, unless that dot leads it.
std::string pathExtension(std::string_view name) {
    const auto dot = name.rfind('.');
    // "photo.PNG" gives "PNG", while "photo", ".png" and "photo." all give an empty extension.
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return {};
    return std::string(name.substr(dot + 1));
}

}  // namespace

std::variant<CapabilityInputs::FileSave, CapabilityInputs::InputError> CapabilityInputs::fileSave(const JSONValue& input) {
    const std::string name = stringMember(input, "name").value_or("");
    const std::string content = stringMember(input, "contentBase64").value_or("");
    if (text::trimmingWhitespaceAndNewlines(name).empty() ||
        static_cast<std::int64_t>(text::utf16Length(name)) > maxSaveNameLength) {
        return InputError{std::string(kEnterFileName)};
    }
    // The limit applies to the encoded text: 700000 characters decode to at most 525000 bytes.
    if (content.empty() || static_cast<std::int64_t>(text::utf16Length(content)) > maxSaveBase64Length) {
        return InputError{std::string(kContentMissingOrTooLarge)};
    }
    // Checked before decoding, so line breaks, spaces and the "-" and "_" of the URL alphabet are
    // refused whatever the decoder would accept.
    if (content.size() % 4 != 0 || !passesAlphabet(content)) return InputError{std::string(kNotBase64)};
    auto bytes = crypto::base64Decode(content);
    if (!bytes) return InputError{std::string(kNotBase64)};
    std::string suggested = AttachmentRules::basename(name);
    // A name like "/", "a/.." or "." passes the checks above yet names no file: refuse it the same way.
    if (!namesAFile(suggested)) return InputError{std::string(kEnterFileName)};
    return FileSave{std::move(suggested), std::move(*bytes)};
}

JSONValue CapabilityInputs::fileSaved(const std::string& name, std::int64_t size) {
    // JSON numbers are doubles here, which hold whole sizes exactly up to 2^53.
    return JSONValue(JSONValue::Object{{"saved", JSONValue(true)}, {"name", JSONValue(name)},
                                       {"size", JSONValue(static_cast<double>(size))}});
}

std::variant<std::string, CapabilityInputs::InputError> CapabilityInputs::clipboardWrite(const JSONValue& input) {
    std::string text = stringMember(input, "text").value_or("");
    if (text.empty()) return InputError{std::string(kNothingToWrite)};
    // Counts UTF-16 units, not bytes: an emoji outside the basic plane counts as 2 although it
    // takes 4 bytes in UTF-8.
    if (static_cast<std::int64_t>(text::utf16Length(text)) > maxClipboardWriteLength) {
        return InputError{std::string(kClipboardTooLong)};
    }
    return text;
}

std::string SavedFile::name(std::string_view name, std::string_view fallback) {
    // Trims before looking for dots, since a leading space would otherwise hide them from the next
    // step.
    std::string base = text::trimmingWhitespaceAndNewlines(AttachmentRules::basename(name));
    const auto firstKept = base.find_first_not_of('.');
    // "..notes.txt" becomes "notes.txt"; a name of dots alone becomes empty and so takes the
    // fallback.
    base = firstKept == std::string::npos ? std::string() : base.substr(firstKept);
    return base.empty() ? std::string(fallback) : base;
}

std::variant<SavedFile, SavedFile::Failure> SavedFile::validate(const FilesSaveParams& params) {
    using Content = FilesSaveParams::Content;
    if (const auto* png = std::get_if<Content::Png>(&params.content.value)) {
        auto bytes = crypto::base64Decode(png->base64);
        // The array has no terminating zero, so its length must be passed explicitly.
        const std::string_view signature(reinterpret_cast<const char*>(pngSignature), sizeof pngSignature);
        // Tests for a failed decode first, because the bytes may be read only if there are any.
        // Only the leading eight bytes are compared.
        if (!bytes || !std::string_view(*bytes).starts_with(signature)) return Failure::invalidImage;
        std::string fileName = name(params.name, "download.png");
        // Appends rather than replaces: "photo.jpg" becomes "photo.jpg.png", while "photo.PNG" is
        // kept because the comparison ignores case.
        if (lowercasedAscii(pathExtension(fileName)) != "png") fileName += ".png";
        return SavedFile{std::move(fileName), std::move(*bytes), true};
    }
    // std::get throws if the content holds neither Png nor Text, so a new kind of content needs
    // its own branch above.
    const auto& text = std::get<Content::Text>(params.content.value);
    // Text is passed on unchanged, even when empty, and its name gets no extension added;
    // "download.txt" is used only when no name is left.
    return SavedFile{name(params.name, "download.txt"), text.text, false};
}

}  // namespace qel
