#pragma once
// The island's compose card: the instruction text, up to 10 attached files and a note over the field;
// the chip row of attached files, which scrolls when the chips do not fit; and the card's sizes.

#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Bridge/Wire/FileRef.h"
#include "Bridge/Wire/PinTaskProgressEvents.h"

namespace qel {

class ComposeDraft {
public:
    static constexpr std::size_t maxFiles = 10;

    struct Note {
        struct Failed {
            std::string message;
            friend bool operator==(const Failed&, const Failed&) = default;
        };
        struct Limit {  // more files were offered than fit; the extra ones were left out
            friend bool operator==(const Limit&, const Limit&) = default;
        };
        struct ScreenRecording {
            friend bool operator==(const ScreenRecording&, const ScreenRecording&) = default;
        };
        std::variant<Failed, Limit, ScreenRecording> value;
        friend bool operator==(const Note&, const Note&) = default;
    };

    std::string text;
    std::optional<Note> note;

    ComposeDraft() = default;
    // Keeps the first 10 files; no note.
    ComposeDraft(std::string text, std::vector<FileRef> files);

    const std::vector<FileRef>& files() const { return files_; }
    // A file, or a character that is not white space (line breaks included).
    bool canRun() const;
    // Appends what still fits; the note becomes `limit` when some were left out, else none.
    void attach(const std::vector<FileRef>& files);
    // Out-of-range indexes change nothing, the note included.
    void remove(std::ptrdiff_t index);
    // The text as typed (not trimmed) and the files; the note is not sent.
    CommandProgressActionEvent::Compose input() const;
    friend bool operator==(const ComposeDraft&, const ComposeDraft&) = default;

private:
    std::vector<FileRef> files_;
};

// The chip row's geometry in row coordinates: a margin before the first chip and after the last, 4
// points between chips.
class ComposeChipRow {
public:
    static constexpr double gap = 4;
    static constexpr double clear = 24;  // a chip must clear this zone at each end to count as shown
    static constexpr double tolerance = 0.5;

    struct Cut {
        std::optional<std::size_t> leading;
        std::optional<std::size_t> trailing;
        double container = 0;
        friend bool operator==(const Cut&, const Cut&) = default;
    };

    ComposeChipRow(std::vector<double> widths, double margin) : widths_(std::move(widths)), margin_(margin) {}
    const std::vector<double>& widths() const { return widths_; }
    double margin() const { return margin_; }

    // left(n) for n chips is where a further chip would start; right of an index past the last chip is its left.
    double left(std::size_t index) const;
    double right(std::size_t index) const;
    Cut cut(double offset, double container) const;
    // A page back: the leading cut chip moves to just before the trailing clear zone.
    std::optional<double> offsetRevealingLeading(const Cut& cut) const;
    // A page forward: the trailing cut chip moves to just after the leading clear zone.
    std::optional<double> offsetRevealingTrailing(const Cut& cut) const;
    friend bool operator==(const ComposeChipRow&, const ComposeChipRow&) = default;

private:
    double clampOffset(double offset, double container) const;
    std::vector<double> widths_;
    double margin_ = 0;
};

namespace IslandMetrics {

inline constexpr double composeMinWidth = 400;
inline constexpr int composeMaxLines = 6;
inline constexpr double composeFieldInset = 6;
inline constexpr double composeChipHeight = 28;
inline constexpr double composeRadius() { return 12; }

double composeCardWidth(double ideal);
double composeFieldHeight(std::int64_t lines, double lineHeight);
double composeCardHeight(double note, double field, bool chips);

}  // namespace IslandMetrics

}  // namespace qel
