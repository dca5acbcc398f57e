#pragma once
// Writing an answer back into another application: whether the write is refused before anything is
// touched, the text actually inserted, whether a focused element takes text, the paced chunks that make
// a long answer look typed, and the caret check that a pasted chunk arrived. Values and pure functions;
// the shell measures the time since typing began and reads the caret.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Bridge/Wire/TextWriteCalls.h"
#include "platform/time/Duration.h"

namespace qel {

struct TextWriteFacts {
    bool trusted = false;
    bool targetAvailable = false;
    bool secureInput = false;
    bool hasSelection = false;
    friend bool operator==(const TextWriteFacts&, const TextWriteFacts&) = default;
};

namespace TextWritePlan {
using Reason = TextWriteResult::NotOk::Reason;
// One of notTrusted, targetGone, secureInput, noSelection (first match wins), or none.
std::optional<Reason> refusal(TextWriteParams::Mode mode, const TextWriteFacts& facts);
// After a selection the text gets a separator: two line feeds when the selection holds a line break,
// else one blank.
std::string insertion(std::string_view text, TextWriteParams::Mode mode, const std::optional<std::string>& selectedText);
}  // namespace TextWritePlan

namespace WriteTargetWritability {
enum class Ancestor { present, absent, unknown };
enum class Settable { settable, notSettable, unsupported, unknown };
inline constexpr std::string_view textRoles[] = {"AXTextField", "AXTextArea", "AXComboBox"};

bool decided(Ancestor ancestor);
bool decided(const std::optional<std::string>& role);
bool decided(Settable settable);
bool writable(Ancestor ancestor, const std::optional<std::string>& role, Settable value, Settable selectedText);
}  // namespace WriteTargetWritability

// One paced write: the text cut into chunks (whole characters) with the time each is due.
class TypingPace {
public:
    static constexpr time::Duration tick = time::Duration::milliseconds(20);
    static constexpr std::int64_t baseChunk = 4;
    static constexpr time::Duration budget = time::Duration::milliseconds(1200);
    static constexpr time::Duration margin = time::Duration::milliseconds(300);
    static constexpr time::Duration deadline = time::Duration::milliseconds(1900);

    struct Chunk {
        std::string text;
        time::Duration due;  // since typing began
        bool isLast = false;
        friend bool operator==(const Chunk&, const Chunk&) = default;
    };

    TypingPace(std::string_view text, bool typing, bool reduceMotion, bool caretTracked);

    // `now` is the time since typing began; none once everything was handed out.
    std::optional<Chunk> next(time::Duration now);

    // The chunk size for `count` characters left at `due`; a cycle of zero or less gives the whole count.
    static std::int64_t size(std::int64_t count, time::Duration due, time::Duration cycle);
    // How long to wait for the caret after pasting a chunk, never below zero.
    static time::Duration confirmationLimit(const Chunk& chunk, time::Duration pastedAt);

    std::int64_t restCount() const { return static_cast<std::int64_t>(characters_.size() - taken_); }
    bool paced() const { return paced_; }
    std::optional<time::Duration> lastDue() const { return lastDue_; }

private:
    std::vector<std::string> characters_;
    std::size_t taken_ = 0;
    bool paced_ = false;
    std::optional<time::Duration> lastDue_;
};

// The caret of one write, advanced by each confirmed chunk.
class PasteProgress {
public:
    PasteProgress(std::int64_t selection, std::int64_t length, TextWriteParams::Mode mode);
    std::int64_t threshold(std::string_view text) const;
    bool confirm(std::string_view text, std::int64_t caretAt);
    std::int64_t caret() const { return caret_; }

private:
    std::int64_t caret_ = 0;
};

}  // namespace qel
