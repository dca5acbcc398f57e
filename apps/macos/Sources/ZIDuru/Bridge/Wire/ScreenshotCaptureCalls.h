/*
 * Models a screenshot request and its answer as JSON records built from tagged unions. A union
 * struct holds a variant, and its unionInfo() names the key that tells the alternatives apart;
 * each alternative repeats that key in its members() table as a literal with its own value. A
 * request is told apart by purpose, an answer by ok, and what to launch by kind. A successful
 * answer nests further records, while a failed one carries just a reason. Enumerations get cases
 * and texts from the macro lists.
 */
#pragma once
// A screenshot the page asks for: an interactive capture (a still or a recording) or an image; the
// answer delivers the file, its context file, what to launch with it and the focused text target, or
// why no file came.

#include <optional>
#include <string>
#include <variant>

#include "Bridge/Wire/CommandOptions.h"
#include "Bridge/Wire/FileRef.h"
#include "platform/enums/RawValues.h"
#include "platform/json/Record.h"

// Each enumeration and its raw texts, from one list: X(case, "text").
#define QEL_SCREENSHOT_CAPTURE_MODE_CASES(X) X(screenshot, "screenshot") X(record, "record")
#define QEL_SCREENSHOT_CAPTURE_INTENT_CASES(X) X(run, "run") X(choose, "choose") X(edit, "edit")
#define QEL_SCREENSHOT_CAPTURE_SELECTION_KIND_CASES(X) X(text, "text") X(cells, "cells") X(unknown, "unknown")
// Besides cancelled, the reasons cover a missing permission and two cases, recording and
// longScreenshot, whose names do not say failure; a reader has to treat them as answers without a
// file too.
#define QEL_SCREENSHOT_CAPTURE_REASON_CASES(X) \
    X(cancelled, "cancelled")                  \
    X(notPermitted, "notPermitted")            \
    X(recording, "recording")                  \
    X(longScreenshot, "longScreenshot")

namespace qel {

struct ScreenshotCaptureParams {
    struct Capture {
        enum class Mode { QEL_SCREENSHOT_CAPTURE_MODE_CASES(QEL_RAW_CASE) };
        // Without a default, so whoever builds a Capture sets it. Adding an initializer can break
        // the build: the variant below is instantiated inside the enclosing class, before a nested
        // type's default member initializers may be used.
        Mode mode;
        std::optional<bool> fromComposer;
        static constexpr auto members() {
            using namespace json::decl;
            // The literal has no member behind it: the type itself stands for the value. A still
            // asked for from the composer reads {"purpose": "capture", "mode": "screenshot",
            // "fromComposer": true}.
            return table(literal("purpose", "capture"), field<&Capture::mode>("mode"),
                         field<&Capture::fromComposer>("fromComposer"));
        }
    };
    // Has no data at all; its whole record is {"purpose": "image"}. The empty struct is still
    // needed as an alternative that the variant can hold.
    struct Image {
        static constexpr auto members() { return json::decl::table(json::decl::literal("purpose", "image")); }
    };
    // A default-constructed variant holds its first alternative, so a request that was never
    // assigned is a Capture, not an Image.
    std::variant<Capture, Image> value;
    static constexpr json::UnionInfo unionInfo() { return {"ScreenshotCaptureParams", "purpose"}; }
};

struct ScreenshotCaptureResult {
    struct Ok {
        // What the assistant starts with the capture: a command, or a question.
        struct Launch {
            struct Command {
                enum class Intent { QEL_SCREENSHOT_CAPTURE_INTENT_CASES(QEL_RAW_CASE) };
                std::string id;  // any text: no pattern
                // Arguments, intent and selection may each be absent, so a command can be launched
                // by its id alone. Check for presence before use.
                std::optional<CommandArguments> arguments;
                std::optional<Intent> intent;
                std::optional<std::string> selection;
                static constexpr auto members() {
                    using namespace json::decl;
                    // The selection must have at least length 1 when it is present. An empty
                    // selection is therefore expressed by leaving the member out, not by an empty
                    // text; the same holds in Ask.
                    return table(literal("kind", "command"), field<&Command::id>("id", Text{1, 128}),
                                 field<&Command::arguments>("arguments"), field<&Command::intent>("intent"),
                                 field<&Command::selection>("selection", Text{1, 100000}));
                }
            };
            // The alternative without a command: the question takes the place of the id and is
            // required, with at least length 1.
            struct Ask {
                std::string question;
                std::optional<std::string> selection;
                static constexpr auto members() {
                    using namespace json::decl;
                    return table(literal("kind", "ask"), field<&Ask::question>("question", Text{1, 100000}),
                                 field<&Ask::selection>("selection", Text{1, 100000}));
                }
            };
            std::variant<Command, Ask> value;
            // Launch is the name of the union and kind the key that selects: "command" leads to
            // Command and "ask" to Ask. The strings must match the literals in the two tables, so
            // change them together.
            static constexpr json::UnionInfo unionInfo() { return {"Launch", "kind"}; }
        };
        // The text target that had the focus.
        struct Target {
            enum class SelectionKind { QEL_SCREENSHOT_CAPTURE_SELECTION_KIND_CASES(QEL_RAW_CASE) };
            std::string id;  // any text: no pattern
            std::string app;
            // Left without an initializer for the same reason as the mode of a Capture: the
            // optional around Target is instantiated while Ok is still incomplete. Set it whenever
            // a Target is built.
            bool writable;
            std::optional<SelectionKind> selectionKind;
            static constexpr auto members() {
                using namespace json::decl;
                // SelectionKind may be absent, which differs from its case unknown: absent means
                // that nothing was said about the selection, unknown is an explicit statement.
                return table(field<&Target::id>("id", Text{1, 128}), field<&Target::app>("app", Text{1, 255}),
                             field<&Target::writable>("writable"), field<&Target::selectionKind>("selectionKind"));
            }
        };
        FileRef file;
        std::optional<FileRef> context;  // a second file that goes with the capture
        std::string capturedAt;          // as text: only its length is checked
        std::optional<Launch> launch;
        std::optional<Target> target;
        static constexpr auto members() {
            using namespace json::decl;
            // The literal here is a boolean, not a text, so the key selects on true against false.
            // Context is nullable, so null states that there is no second file, whereas launch and
            // target are optional fields that can be left out.
            return table(literal("ok", true), field<&Ok::file>("file"), nullable<&Ok::context>("context"),
                         field<&Ok::capturedAt>("capturedAt", Text{0, 64}), field<&Ok::launch>("launch"),
                         field<&Ok::target>("target"));
        }
    };
    // Carries no file and no partial result, so a reader has to look at which alternative is held
    // before it asks for a file.
    struct NotOk {
        enum class Reason { QEL_SCREENSHOT_CAPTURE_REASON_CASES(QEL_RAW_CASE) };
        Reason reason;
        static constexpr auto members() {
            using namespace json::decl;
            // A cancelled capture reads {"ok": false, "reason": "cancelled"}; the false is what
            // separates it from Ok.
            return table(literal("ok", false), field<&NotOk::reason>("reason"));
        }
    };
    std::variant<Ok, NotOk> value;
    static constexpr json::UnionInfo unionInfo() { return {"ScreenshotCaptureResult", "ok"}; }
};

}  // namespace qel

// The nested enumerations are named by their full path from outside the namespace. A renamed or
// moved struct has to be followed here, in the extern declarations and in the .cpp file.
template <>
struct qel::RawValues<qel::ScreenshotCaptureParams::Capture::Mode> {
    QEL_RAW_MEMBERS(qel::ScreenshotCaptureParams::Capture::Mode, "Mode", QEL_SCREENSHOT_CAPTURE_MODE_CASES)
};
template <>
struct qel::RawValues<qel::ScreenshotCaptureResult::Ok::Launch::Command::Intent> {
    QEL_RAW_MEMBERS(qel::ScreenshotCaptureResult::Ok::Launch::Command::Intent, "Intent",
                    QEL_SCREENSHOT_CAPTURE_INTENT_CASES)
};
template <>
struct qel::RawValues<qel::ScreenshotCaptureResult::Ok::Target::SelectionKind> {
    QEL_RAW_MEMBERS(qel::ScreenshotCaptureResult::Ok::Target::SelectionKind, "SelectionKind",
                    QEL_SCREENSHOT_CAPTURE_SELECTION_KIND_CASES)
};
template <>
struct qel::RawValues<qel::ScreenshotCaptureResult::NotOk::Reason> {
    QEL_RAW_MEMBERS(qel::ScreenshotCaptureResult::NotOk::Reason, "Reason", QEL_SCREENSHOT_CAPTURE_REASON_CASES)
};

// Code that includes this header uses the codecs without instantiating them. A new alternative in
// one of the variants needs a line here and one in ScreenshotCaptureCalls.cpp to be handled the
// same way.
extern template struct qel::json::Codec<qel::ScreenshotCaptureParams>;
extern template struct qel::json::Codec<qel::ScreenshotCaptureParams::Capture>;
extern template struct qel::json::Codec<qel::ScreenshotCaptureParams::Image>;
extern template struct qel::json::Codec<qel::ScreenshotCaptureResult>;
extern template struct qel::json::Codec<qel::ScreenshotCaptureResult::Ok>;
extern template struct qel::json::Codec<qel::ScreenshotCaptureResult::Ok::Launch>;
extern template struct qel::json::Codec<qel::ScreenshotCaptureResult::Ok::Launch::Command>;
extern template struct qel::json::Codec<qel::ScreenshotCaptureResult::Ok::Launch::Ask>;
extern template struct qel::json::Codec<qel::ScreenshotCaptureResult::Ok::Target>;
extern template struct qel::json::Codec<qel::ScreenshotCaptureResult::NotOk>;
