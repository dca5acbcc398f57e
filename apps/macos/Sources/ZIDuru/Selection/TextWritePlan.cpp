/*
 * Takes a text write from permission to confirmation: whether it is refused, whether the target
 * looks writable, what exactly is inserted, how the text is cut into timed chunks, and whether
 * each chunk has landed. TypingPace and PasteProgress keep state: `next` uses up the characters in
 * order, and each successful `confirm` moves the caret that the following chunk is measured
 * against.
 */
#include "Selection/TextWritePlan.h"

#include <algorithm>

#include "platform/text/Characters.h"

namespace qel {

using Mode = TextWriteParams::Mode;

std::optional<TextWritePlan::Reason> TextWritePlan::refusal(Mode mode, const TextWriteFacts& facts) {
    if (!facts.trusted) return Reason::notTrusted;
    if (!facts.targetAvailable) return Reason::targetGone;
    if (facts.secureInput) return Reason::secureInput;
    if ((mode == Mode::selection || mode == Mode::afterSelection) && !facts.hasSelection) return Reason::noSelection;
    return std::nullopt;
}

namespace {

bool isLineBreakScalar(char32_t c) {
    return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// A character whose first scalar is a line break.
bool holdsLineBreak(std::string_view text) {
    for (const auto& character : text::graphemes(text)) {
        const std::u32string scalars = text::toScalars(character);
        if (!scalars.empty() && isLineBreakScalar(scalars.front())) return true;
    }
    return false;
}

}  // namespace

// Only text placed after a selection gets a separator: a blank line if the selection holds a line
// break, otherwise a space, also when the selected text is unknown.
std::string TextWritePlan::insertion(std::string_view text, Mode mode, const std::optional<std::string>& selectedText) {
    if (mode != Mode::afterSelection) return std::string(text);
    const bool multiline = selectedText && holdsLineBreak(*selectedText);
    return (multiline ? std::string("\n\n") : std::string(" ")) + std::string(text);
}

bool WriteTargetWritability::decided(Ancestor ancestor) { return ancestor != Ancestor::absent; }

bool WriteTargetWritability::decided(const std::optional<std::string>& role) {
    return role && std::find(std::begin(textRoles), std::end(textRoles), *role) != std::end(textRoles);
}

bool WriteTargetWritability::decided(Settable settable) {
    return settable == Settable::settable || settable == Settable::unknown;
}

// One sign in favour is enough, and an unknown settable state counts as one.
bool WriteTargetWritability::writable(Ancestor ancestor, const std::optional<std::string>& role, Settable value,
                                      Settable selectedText) {
    return decided(ancestor) || decided(value) || decided(role) || decided(selectedText);
}

TypingPace::TypingPace(std::string_view text, bool typing, bool reduceMotion, bool caretTracked)
    : characters_(text::graphemes(text)), paced_(typing && caretTracked && !reduceMotion) {}

std::optional<TypingPace::Chunk> TypingPace::next(time::Duration now) {
    const std::int64_t rest = restCount();
    if (rest <= 0) return std::nullopt;
    time::Duration due = now;
    time::Duration cycle = tick;
    if (lastDue_) {
        // A chunk is due no sooner than one tick after the last, and a late call stretches the
        // cycle. If the tick were 50 ms and the last chunk due at 100, a call at 130 gives due 150
        // and cycle 50; a call at 220 gives due 220 and cycle 120.
        due = std::max(now, *lastDue_ + tick);
        cycle = std::max(now - *lastDue_, tick);
    }
    lastDue_ = due;
    const std::int64_t count = paced_ ? size(rest, due, cycle) : rest;
    const auto take = static_cast<std::size_t>(std::clamp<std::int64_t>(count, 0, rest));
    Chunk chunk;
    for (std::size_t k = 0; k < take; ++k) chunk.text += characters_[taken_ + k];
    taken_ += take;
    chunk.due = due;
    chunk.isLast = rest - count <= 0;
    if (chunk.isLast) taken_ = characters_.size();
    return chunk;
}

std::int64_t TypingPace::size(std::int64_t count, time::Duration due, time::Duration cycle) {
    // A cycle of zero or less would divide by zero: the rest goes at once.
    if (cycle <= time::Duration::zero()) return count;
    const time::Duration remaining = budget - due;
    if (remaining < cycle) return count;
    // Whole cycles in what remains: the ratio of the two exact counts, truncated.
    const std::int64_t cycles = remaining.nanos() / cycle.nanos();
    const std::int64_t parts = cycles + 1;
    // Rounds up so the parts cover the whole rest: 101 characters with four whole cycles left make
    // five parts of at most 21. A result under the base chunk is raised to it.
    const std::int64_t per = count / parts + (count % parts > 0 ? 1 : 0);
    return per >= baseChunk ? std::min(per, count) : std::min(count, baseChunk);
}

time::Duration TypingPace::confirmationLimit(const Chunk& chunk, time::Duration pastedAt) {
    // The last chunk may wait until the deadline, others until the budget plus margin. A paste
    // already past its limit gets zero, not a negative wait.
    const time::Duration limit = (chunk.isLast ? deadline : budget + margin) - pastedAt;
    return std::max(limit, time::Duration::zero());
}

namespace {
// Positions come from another application: saturate rather than overflow.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t out = 0;
    // A sum overflows only when both signs agree, so the sign of b tells which end was passed.
    if (__builtin_add_overflow(a, b, &out)) return b > 0 ? INT64_MAX : INT64_MIN;
    return out;
}
}  // namespace

PasteProgress::PasteProgress(std::int64_t selection, std::int64_t length, Mode mode)
    : caret_(mode == Mode::afterSelection ? saturatingAdd(selection, length) : selection) {}

// A chunk with text has landed only once the caret is at least one position further; an empty one
// accepts the caret where it was.
std::int64_t PasteProgress::threshold(std::string_view text) const {
    return text.empty() ? caret_ : saturatingAdd(caret_, 1);
}

bool PasteProgress::confirm(std::string_view text, std::int64_t caretAt) {
    if (caretAt < threshold(text)) return false;
    caret_ = caretAt;
    return true;
}

}  // namespace qel
