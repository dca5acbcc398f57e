/*
 * Builds the text that accompanies a kept band, and picks the paragraphs that remain available in
 * it. The constructor shifts masks and recognized lines to the band's top, drops what is cut off
 * or hidden, and has pagesOf() sort the rest into the exported image's pages. markdown() turns the
 * stored fields into a head and sections, and capped() joins them within the length limit.
 * Paragraph layout works apart from this, in the source's own unshifted coordinates.
 */
#include "LongScreenshot/LongScreenshotContext.h"

#include <algorithm>

#include "CaptureText/CaptureTextLayout.h"
#include "platform/numeric/Numeric.h"
#include "platform/text/Characters.h"
#include "platform/text/Text.h"
#include "platform/text/WhiteSpace.h"

namespace qel {

namespace {

// kMarkerLength must equal this text's length in grapheme clusters: 11 for the bracketed word and
// one for each line feed. The budget sets that room aside, so the marker can be added at any point
// without passing the maximum.
constexpr std::string_view kMarker = "\n[truncated]\n";
constexpr std::size_t kMarkerLength = 13;
constexpr std::size_t kBudget = static_cast<std::size_t>(LongScreenshotContext::maxCharacters) - kMarkerLength;

// Collapsing the white space first makes a value of nothing but spaces count as absent, so no bare
// label is written.
std::optional<std::string> metaLine(std::string_view label, const std::optional<std::string>& value) {
    if (!value) return std::nullopt;
    std::string collapsed = text::collapsingWhiteSpace(*value);
    if (collapsed.empty()) return std::nullopt;
    return std::string(label) + collapsed;
}

bool isBlank(const std::string& line) { return text::trimmingSpacesAndTabs(line).empty(); }

}  // namespace

LongScreenshotContext::LongScreenshotContext(const LongScreenshotCardSource& source, const LongScreenshotKept& kept,
                                             std::int64_t pixelWidth, std::int64_t pixelHeight) {
    // Points from the band's top: a 1 x 1 selection turns them into unit rectangles unchanged.
    const Size unit{1, 1};
    std::vector<UnitRect> hidden;
    for (const Rect& area : kept.redactedAreas()) {
        if (auto u = UnitRect::fromPoints(area.offsetBy(0, -kept.top), unit)) hidden.push_back(*u);
    }
    std::vector<ScreenContext::TextBox> boxes;
    for (const LongScreenshotLine& line : source.lines) {
        // Masks and boxes are shifted by the same kept.top; unredacted() compares the two, so
        // changing one shift alone would hide the wrong lines.
        if (kept.keeps(line.box)) boxes.push_back({line.text, line.box.offsetBy(0, -kept.top), std::nullopt});
    }
    if (!kept.redacts()) {
        app = source.shot.appName;
        window = source.shot.windowTitle;
    }
    // Hidden lines are removed before paging, so pages never holds their text and markdown() needs
    // no check of its own.
    pages = pagesOf(ScreenContext::unredacted(boxes, unit, hidden), kept.bottom - kept.top, pixelWidth, pixelHeight);
}

std::vector<std::vector<std::string>> LongScreenshotContext::pagesOf(const std::vector<ScreenContext::TextBox>& boxes,
                                                                     double height, std::int64_t pixelWidth,
                                                                     std::int64_t pixelHeight) {
    const std::vector<LongScreenshotRowRange> rows = LongScreenshotPages::rows(pixelWidth, pixelHeight);
    // The negated comparison also turns away a NaN height, which would otherwise reach the
    // division below.
    if (rows.empty() || !(height > 0)) return {};
    std::vector<std::vector<ScreenContext::TextBox>> perPage(rows.size());
    for (const ScreenContext::TextBox& box : boxes) {
        // The middle of a box decides its page, so a line across a page break appears once. In a
        // band 1000 points tall exported at 2000 pixels, a middle at 250 falls on row 500.
        const double y = box.box.midY() / height * static_cast<double>(pixelHeight);
        // A row beyond the integer range lies above the first page or below the last.
        const std::optional<std::int64_t> row = numeric::truncatedInt64(y);
        std::size_t page = y < 0 ? 0 : rows.size() - 1;
        if (row) {
            const auto it = std::find_if(rows.begin(), rows.end(), [&](const LongScreenshotRowRange& r) { return r.contains(*row); });
            if (it != rows.end()) page = static_cast<std::size_t>(it - rows.begin());
            else page = *row < 0 ? 0 : rows.size() - 1;
        }
        perPage[page].push_back(box);
    }
    std::vector<std::vector<std::string>> out;
    out.reserve(perPage.size());
    for (const auto& page : perPage) out.push_back(ScreenContext::readingOrder(page));
    return out;
}

std::optional<std::string> LongScreenshotContext::markdown() const {
    std::vector<std::string> meta;
    if (auto line = metaLine("- App: ", app)) meta.push_back(*line);
    if (auto line = metaLine("- Window: ", window)) meta.push_back(*line);
    std::vector<Section> sections;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        // The number comes from the page's index, not from the sections written, so it still
        // matches the image when a page is skipped: text on pages 1 and 3 alone gives the headings
        // 1 and 3.
        Section section{"## Page " + std::to_string(i + 1), {}};
        for (const std::string& line : pages[i]) {
            if (!isBlank(line)) section.lines.push_back(line);
        }
        if (!section.lines.empty()) sections.push_back(std::move(section));
    }
    if (meta.empty() && sections.empty()) return std::nullopt;
    std::string head = "# Long screenshot context\n";
    if (!meta.empty()) {
        head += "\n";
        for (std::size_t i = 0; i < meta.size(); ++i) {
            if (i > 0) head += "\n";
            head += meta[i];
        }
        head += "\n";
    }
    if (!sections.empty()) head += "\nRecognized text, by the pages the image is read as, top to bottom.\n";
    return capped(head, sections);
}

// Pieces are counted one by one as they are added. Clusters do not join across a line feed, except
// after a carriage return, so the running sum is never below the real length.
std::string LongScreenshotContext::capped(std::string_view head, const std::vector<Section>& sections) {
    const std::size_t headLength = text::graphemeCount(head);
    if (headLength >= kBudget) return text::clipGraphemes(head, static_cast<std::size_t>(maxCharacters));
    std::string out(head);
    std::size_t used = headLength;
    // Everything appended passes this test first, so used never exceeds kBudget and the unsigned
    // kBudget - used below cannot wrap.
    const auto fits = [&](std::size_t length) { return used + length <= kBudget; };
    const auto append = [&](std::string_view piece, std::size_t length) {
        out += piece;
        used += length;
    };
    bool wroteLine = false;
    for (const Section& section : sections) {
        const std::string title = "\n" + section.title + "\n\n";
        const std::size_t titleLength = text::graphemeCount(title);
        if (!fits(titleLength)) return out + std::string(kMarker);
        append(title, titleLength);
        for (std::size_t i = 0; i < section.lines.size(); ++i) {
            const std::string piece = i == 0 ? section.lines[i] : "\n" + section.lines[i];
            const std::size_t length = text::graphemeCount(piece);
            if (!fits(length)) {
                // Without this, a single huge first line would leave a title with no text. With
                // 39000 used, 987 clusters of it are kept and the marker brings the total to
                // 40000.
                if (i == 0 && !wroteLine) out += text::clipGraphemes(piece, kBudget - used);
                return out + std::string(kMarker);
            }
            append(piece, length);
            wroteLine = true;
        }
        // A last section that fills the budget exactly still ends in the marker, because its
        // closing line feed no longer fits.
        if (!fits(1)) return out + std::string(kMarker);
        append("\n", 1);
    }
    return out;
}

// Takes all lines, kept or not, in source coordinates, so paragraph indexes do not depend on the
// chosen band.
CaptureTextLayout LongScreenshotCardSource::paragraphs() const {
    std::vector<ScreenContext::TextBox> boxes;
    boxes.reserve(lines.size());
    for (const LongScreenshotLine& line : lines) boxes.push_back({line.text, line.box, std::nullopt});
    return CaptureTextLayout::fromLines(boxes);
}

// Expects a layout in the same unshifted coordinates as the masks. One line outside the band drops
// its whole paragraph, so no partial paragraph is offered.
std::vector<std::size_t> LongScreenshotKept::available(const CaptureTextLayout& layout) const {
    std::vector<std::size_t> out;
    for (const std::size_t index : layout.available(redactedAreas())) {
        const auto& lines = layout[index].lines;
        if (std::all_of(lines.begin(), lines.end(), [&](const CaptureTextParagraph::Line& l) { return keeps(l.box); })) {
            out.push_back(index);
        }
    }
    return out;
}

}  // namespace qel
