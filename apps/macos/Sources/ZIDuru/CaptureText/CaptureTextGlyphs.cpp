/*
 * Finds the x positions between the characters of a line by matching recognised runs against it.
 * Runs lying inside the line's box are trimmed, sorted from left to right and joined with the
 * spacing rule that paragraphs use for their lines. Their character spans are used only if the
 * joined text equals the line's text; otherwise the characters are spread evenly over the line
 * box.
 */
#include "CaptureText/CaptureTextGlyphs.h"

#include <algorithm>

#include "platform/text/Characters.h"
#include "platform/text/Text.h"
#include "platform/text/WhiteSpace.h"

namespace qel {

namespace {

struct Span {
    double lower = 0;
    double upper = 0;
};

// The two vectors run in parallel, one span per character.
struct Piece {
    std::vector<std::string> characters;
    std::vector<Span> spans;
};

bool isBlank(const std::string& character) {
    for (char32_t c : text::toScalars(character)) {
        if (!text::isWhiteSpaceProperty(c)) return false;
    }
    return !character.empty();
}

std::optional<Piece> trimmed(const CaptureTextGlyphs::Run& run) {
    const std::vector<std::string> chars = text::graphemes(run.text);
    const std::size_t n = chars.size();
    std::size_t begin = 0;
    std::size_t end = n;
    while (begin < end && isBlank(chars[begin])) ++begin;
    while (end > begin && isBlank(chars[end - 1])) --end;
    if (begin == end) return std::nullopt;
    const Rect box = run.box.standardized();
    // The step counts the blanks too, so an untrimmed index still finds its place: \" ab\" in a
    // box from 0 to 30 puts a at 10 to 20.
    const double step = box.width() / static_cast<double>(std::max<std::size_t>(n, 1));
    Piece out;
    for (std::size_t v = begin; v < end; ++v) {
        out.characters.push_back(chars[v]);
        // Indexing by v relies on the caller having checked that the run has one box per
        // character.
        const Rect c = run.characters[v].standardized();
        if (!c.isNull() && c.size.width >= 0) {
            out.spans.push_back({c.minX(), c.maxX()});
        } else {
            out.spans.push_back({box.minX() + static_cast<double>(v) * step, box.minX() + static_cast<double>(v + 1) * step});
        }
    }
    return out;
}

bool containsRect(const Rect& outer, const Rect& inner) {
    return inner.minX() >= outer.minX() && inner.maxX() <= outer.maxX() && inner.minY() >= outer.minY() && inner.maxY() <= outer.maxY();
}

std::optional<std::vector<Span>> spansFor(const std::vector<CaptureTextGlyphs::Run>& runs, const CaptureTextParagraph::Line& line) {
    // A run may stick out of the line box by up to 1 on each side and still belong to it.
    const Rect area = line.box.insetBy(-1, -1);
    std::vector<Piece> pieces;
    for (const auto& run : runs) {
        if (run.characters.size() != text::graphemeCount(run.text)) continue;
        if (area.isNull() || !containsRect(area, run.box.standardized())) continue;
        if (auto piece = trimmed(run)) pieces.push_back(std::move(*piece));
    }
    std::stable_sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) {
        const double x = a.spans.empty() ? 0 : a.spans.front().lower;
        const double y = b.spans.empty() ? 0 : b.spans.front().lower;
        return x < y;
    });
    std::string joined;
    std::vector<Span> spans;
    std::string lastCharacter;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const Piece& p = pieces[i];
        if (i > 0 && !lastCharacter.empty() && !p.characters.empty() &&
            !CaptureTextParagraph::joinsTight(lastCharacter, p.characters.front())) {
            const double from = spans.empty() ? 0 : spans.back().upper;
            const double to = p.spans.front().lower;
            joined += " ";
            // The added space fills the gap between two pieces. If they overlap, say 50 to 47, it
            // gets zero width at 50, so its span does not run backwards.
            spans.push_back({from, std::max(from, to)});
        }
        for (std::size_t k = 0; k < p.characters.size(); ++k) {
            joined += p.characters[k];
            spans.push_back(p.spans[k]);
        }
        if (!p.characters.empty()) lastCharacter = p.characters.back();
    }
    // Canonical equality accepts composed and decomposed forms of the same text, but a missing or
    // additional run makes the match fail.
    if (!text::canonicallyEqual(joined, line.text)) return std::nullopt;
    return spans;
}

}  // namespace

std::vector<double> CaptureTextGlyphs::carets(const CaptureTextParagraph::Line& line) const {
    const std::size_t n = text::graphemeCount(line.text);
    std::vector<double> out;
    if (auto spans = spansFor(runs, line); spans && spans->size() == n && n > 0) {
        out.push_back(spans->front().lower);
        // A caret sits midway between neighbours: spans 0 to 10 and 12 to 20 give 0, 11, 20. The
        // maximum holds the order when character boxes overlap or are out of sequence.
        for (std::size_t k = 1; k < n; ++k) out.push_back(std::max(out.back(), ((*spans)[k - 1].upper + (*spans)[k].lower) / 2));
        out.push_back(std::max(out.back(), spans->back().upper));
        return out;
    }
    const double step = line.box.width() / static_cast<double>(std::max<std::size_t>(n, 1));
    // An empty line still gets one caret, at the left edge of its box.
    for (std::size_t j = 0; j <= n; ++j) out.push_back(line.box.minX() + static_cast<double>(j) * step);
    return out;
}

}  // namespace qel
