#pragma once
// A screenshot the page asks for: an interactive capture (a still or a recording) or an image; the
// answer delivers the file, its context file, what to launch with it and the focused text target, or
// why no file came.

#include <optional>
#include <string>
#include <variant>

#include "Bridge/Wire/CommandOptions.h"
#include "Bridge/Wire/FileRef.h"
#include "Bridge/Wire/RawTextTables.h"
#include "platform/json/Record.h"

namespace qel {

struct ScreenshotCaptureParams {
    struct Capture {
        enum class Mode { screenshot, record };
        Mode mode;
        std::optional<bool> fromComposer;
        static constexpr auto members() {
            using namespace json::decl;
            return table(literal("purpose", "capture"), field<&Capture::mode>("mode"),
                         field<&Capture::fromComposer>("fromComposer"));
        }
    };
    struct Image {
        static constexpr auto members() { return json::decl::table(json::decl::literal("purpose", "image")); }
    };
    std::variant<Capture, Image> value;
    static constexpr json::UnionInfo unionInfo() { return {"ScreenshotCaptureParams", "purpose"}; }
};

struct ScreenshotCaptureResult {
    struct Ok {
        // What the assistant starts with the capture: a command, or a question.
        struct Launch {
            struct Command {
                enum class Intent { run, choose, edit };
                std::string id;  // any text: no pattern
                std::optional<CommandArguments> arguments;
                std::optional<Intent> intent;
                std::optional<std::string> selection;
                static constexpr auto members() {
                    using namespace json::decl;
                    return table(literal("kind", "command"), field<&Command::id>("id", Text{1, 128}),
                                 field<&Command::arguments>("arguments"), field<&Command::intent>("intent"),
                                 field<&Command::selection>("selection", Text{1, 100000}));
                }
            };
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
            static constexpr json::UnionInfo unionInfo() { return {"Launch", "kind"}; }
        };
        // The text target that had the focus.
        struct Target {
            enum class SelectionKind { text, cells, unknown };
            std::string id;  // any text: no pattern
            std::string app;
            bool writable;
            std::optional<SelectionKind> selectionKind;
            static constexpr auto members() {
                using namespace json::decl;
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
            return table(literal("ok", true), field<&Ok::file>("file"), nullable<&Ok::context>("context"),
                         field<&Ok::capturedAt>("capturedAt", Text{0, 64}), field<&Ok::launch>("launch"),
                         field<&Ok::target>("target"));
        }
    };
    struct NotOk {
        enum class Reason { cancelled, notPermitted, recording, longScreenshot };
        Reason reason;
        static constexpr auto members() {
            using namespace json::decl;
            return table(literal("ok", false), field<&NotOk::reason>("reason"));
        }
    };
    std::variant<Ok, NotOk> value;
    static constexpr json::UnionInfo unionInfo() { return {"ScreenshotCaptureResult", "ok"}; }
};

namespace screenshot_capture_calls {
inline constexpr RawTexts<2> kModeTexts{"Mode", {"screenshot", "record"}};
inline constexpr RawTexts<3> kIntentTexts{"Intent", {"run", "choose", "edit"}};
inline constexpr RawTexts<3> kSelectionKindTexts{"SelectionKind", {"text", "cells", "unknown"}};
inline constexpr RawTexts<4> kReasonTexts{"Reason", {"cancelled", "notPermitted", "recording", "longScreenshot"}};
}  // namespace screenshot_capture_calls

}  // namespace qel

template <>
struct qel::RawValues<qel::ScreenshotCaptureParams::Capture::Mode>
    : qel::RawTable<qel::ScreenshotCaptureParams::Capture::Mode, qel::screenshot_capture_calls::kModeTexts> {};
template <>
struct qel::RawValues<qel::ScreenshotCaptureResult::Ok::Launch::Command::Intent>
    : qel::RawTable<qel::ScreenshotCaptureResult::Ok::Launch::Command::Intent,
                    qel::screenshot_capture_calls::kIntentTexts> {};
template <>
struct qel::RawValues<qel::ScreenshotCaptureResult::Ok::Target::SelectionKind>
    : qel::RawTable<qel::ScreenshotCaptureResult::Ok::Target::SelectionKind,
                    qel::screenshot_capture_calls::kSelectionKindTexts> {};
template <>
struct qel::RawValues<qel::ScreenshotCaptureResult::NotOk::Reason>
    : qel::RawTable<qel::ScreenshotCaptureResult::NotOk::Reason, qel::screenshot_capture_calls::kReasonTexts> {};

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
