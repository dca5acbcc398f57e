/*
 * Ties each struct field to its wire name and limits through a members() table, which the record's
 * json::Codec works from. A new field travels only once it is in that table. File names and file
 * bytes share their limits between picking and saving, so changing one of those constants changes
 * both directions.
 */
#pragma once
// The parameters and results that travel between a user-app page and the shell: strict (members not
// listed fail), lengths in Unicode scalars, optional members refuse null. Encoders write table order
// and leave absent members out.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Bridge/Wire/BridgeRules.h"
#include "platform/enums/RawValues.h"
#include "platform/json/Record.h"

namespace qel {

namespace user_app_rules {

using json::decl::Items;
using json::decl::Text;

// The base64 text of at most 8 MiB: 4 * ceil(8388608 / 3) characters.
inline constexpr Text kBytesBase64{0, 11184812, "^[A-Za-z0-9+/]*={0,2}$"};
// The lower bound of 1 makes an empty name fail.
inline constexpr Text kFileName{1, 255};

}  // namespace user_app_rules

struct UserAppFile {
    std::string name;
    // The bound worked out: 8388608 / 3 is 2796202.67, rounded up to 2796203, times 4 is 11184812.
    // An empty string also passes and stands for a file of no bytes.
    std::string bytesBase64;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&UserAppFile::name>("name", user_app_rules::kFileName),
                     field<&UserAppFile::bytesBase64>("bytesBase64", user_app_rules::kBytesBase64));
    }
};
extern template struct json::Codec<UserAppFile>;

struct UserAppClipboardWriteParams {
    std::string text;
    static constexpr auto members() {
        using namespace json::decl;
        // Empty text is accepted. The bound counts scalars, so the UTF-8 text can take up to
        // 4000000 bytes.
        return table(field<&UserAppClipboardWriteParams::text>("text", Text{0, 1000000}));
    }
};
extern template struct json::Codec<UserAppClipboardWriteParams>;

struct UserAppLinkOpenParams {
    std::string url;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&UserAppLinkOpenParams::url>("url", Text{1, 2048, "^https?://"}));
    }
};
extern template struct json::Codec<UserAppLinkOpenParams>;

struct UserAppFilesPickParams {
    // An absent list stays nullopt and an empty one becomes an empty vector, so the reader of this
    // record can tell them apart and has to handle both.
    std::optional<std::vector<std::string>> types;  // items not checked
    // Absent is kept distinct from false; the default is left to the code that uses the record.
    std::optional<bool> multiple;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&UserAppFilesPickParams::types>("types", Items{0, 32}),
                     field<&UserAppFilesPickParams::multiple>("multiple"));
    }
};
extern template struct json::Codec<UserAppFilesPickParams>;

struct UserAppFilesPickResult {
    std::vector<UserAppFile> files;
    static constexpr auto members() {
        using namespace json::decl;
        // With ten files at the limit, the base64 alone comes to 10 * 11184812 = 111848120
        // characters. An empty list is valid.
        return table(field<&UserAppFilesPickResult::files>("files", Items{0, 10}));
    }
};
extern template struct json::Codec<UserAppFilesPickResult>;

struct UserAppFilesSaveParams {
    std::string suggestedName;
    std::string bytesBase64;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&UserAppFilesSaveParams::suggestedName>("suggestedName", user_app_rules::kFileName),
                     field<&UserAppFilesSaveParams::bytesBase64>("bytesBase64", user_app_rules::kBytesBase64));
    }
};
extern template struct json::Codec<UserAppFilesSaveParams>;

struct UserAppFilesSaveResult {
    bool saved = false;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&UserAppFilesSaveResult::saved>("saved"));
    }
};
extern template struct json::Codec<UserAppFilesSaveResult>;

// The kinds of a page error; the stored diagnostics use the same raw strings.
enum class UserAppErrorKind { error, unhandledrejection, console };

// This specialisation has to come before the first use of RawValues for the enum, or the primary
// template would be chosen instead.
template <>
struct RawValues<UserAppErrorKind> {
    static constexpr std::string_view name = "Kind";
    using E = UserAppErrorKind;
    // These strings are both wire format and stored data: renaming one would stop matching pages
    // that post it and diagnostics already saved.
    static constexpr auto entries = std::to_array<RawEntry<E>>({
        {E::error, "error"},
        {E::unhandledrejection, "unhandledrejection"},
        {E::console, "console"},
    });
};

struct UserAppAppErrorPost {
    using Kind = UserAppErrorKind;
    Kind kind = Kind::error;
    std::string message;
    std::optional<std::string> stack;
    static constexpr auto members() {
        using namespace json::decl;
        // The limits refuse longer text and do not shorten it, so a page has to cut a message to
        // 4000 scalars and a stack to 16000 before posting, or the whole post fails.
        return table(field<&UserAppAppErrorPost::kind>("kind"),
                     field<&UserAppAppErrorPost::message>("message", Text{0, 4000}),
                     field<&UserAppAppErrorPost::stack>("stack", Text{0, 16000}));
    }
};
extern template struct json::Codec<UserAppAppErrorPost>;

struct UserAppWindowDragRegionsPost {
    struct Rect {
        double x = 0;
        double y = 0;
        double width = 0;
        double height = 0;
        static constexpr auto members() {
            using namespace json::decl;
            using bridge_rules::kAnyNumber;
            return table(field<&Rect::x>("x", kAnyNumber), field<&Rect::y>("y", kAnyNumber),
                         field<&Rect::width>("width", kAnyNumber), field<&Rect::height>("height", kAnyNumber));
        }
    };
    std::vector<Rect> rects;
    static constexpr auto members() {
        using namespace json::decl;
        // An empty list is valid and reports no drag region at all. A 65th rectangle fails the
        // whole post, so the sender has to stay within 64.
        return table(field<&UserAppWindowDragRegionsPost::rects>("rects", Items{0, 64}));
    }
};
extern template struct json::Codec<UserAppWindowDragRegionsPost::Rect>;
extern template struct json::Codec<UserAppWindowDragRegionsPost>;

}  // namespace qel
