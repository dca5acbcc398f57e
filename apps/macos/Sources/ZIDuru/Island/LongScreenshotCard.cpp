/*
 * Keeps the trimmed band of a tall capture and works out what the card shows from it, plus the
 * card's size. Construction and restore both start from the whole image; after that setTrim moves
 * the band's edges, and nudge goes through it. Masked areas narrow the results step by step:
 * keptLines feeds characterCount and pages, and keptSensitive feeds unmaskedSensitive and the
 * counts. Nothing is cached, so a change to the band or the markup shows at the next read, and
 * each read repeats the filtering. The two IslandMetrics functions depend on their arguments and
 * constants, not on the state.
 */
#include "Island/LongScreenshotCard.h"

#include <algorithm>
#include <cmath>

#include "Capture/SensitiveText.h"
#include "platform/numeric/Numeric.h"
#include "platform/text/Characters.h"
#include "platform/text/WhiteSpace.h"

namespace qel {

static_assert(CardAsk<LongScreenshotAsk>);

namespace {

// Sets both the order of the counts and which kinds are counted: a kind not listed here is left
// out by counted().
constexpr SensitiveText::Kind kKindOrder[] = {SensitiveText::Kind::email, SensitiveText::Kind::phone,
                                              SensitiveText::Kind::key, SensitiveText::Kind::card};

LongScreenshotKept wholeImage(double height) { return {0, height, AnnotationDocument{}}; }

std::vector<LongScreenshotSensitiveCount> counted(const std::vector<SensitiveText::Box>& boxes) {
    std::vector<LongScreenshotSensitiveCount> out;
    for (const auto kind : kKindOrder) {
        const auto n = std::count_if(boxes.begin(), boxes.end(), [&](const SensitiveText::Box& b) { return b.kind == kind; });
        if (n > 0) out.push_back({kind, static_cast<std::int64_t>(n)});
    }
    return out;
}

// Ascending with NaN after every number, so the order stays a strict weak one.
bool lessNaNLast(double a, double b) {
    // Testing a first makes two NaNs compare false both ways, so they count as equal.
    if (std::isnan(a)) return false;
    if (std::isnan(b)) return true;
    return a < b;
}

}  // namespace

// kept_ is built from height(), which reads source_, so source_ must stay declared before kept_.
LongScreenshotCardState::LongScreenshotCardState(LongScreenshotCardSource source)
    : source_(std::move(source)), kept_(wholeImage(height())) {}

double LongScreenshotCardState::height() const {
    return static_cast<double>(source_.shot.image.height) / source_.shot.scale;
}

// An image 40 points tall gives 40 rather than 60, so bottom - shortest() does not fall below zero
// for the whole image.
double LongScreenshotCardState::shortest() const { return std::min(height(), minKept); }

double LongScreenshotCardState::setTrim(Edge edge, double value) {
    // NaN or infinity would spoil the clamping below, so the edge stays put and its present value
    // is returned.
    if (!std::isfinite(value)) return edge == Edge::top ? kept_.top : kept_.bottom;
    const double h = height();
    const double s = shortest();
    if (edge == Edge::bottom) {
        // The other handle sets the limit and does not move: with height 1000 and top 100, a
        // bottom dragged to 120 stops at 160.
        kept_.bottom = numeric::roundHalfAwayFromZero(std::min(h, std::max(value, kept_.top + s)));
        return kept_.bottom;
    }
    kept_.top = numeric::roundHalfAwayFromZero(std::min(kept_.bottom - s, std::max(0.0, value)));
    return kept_.top;
}

double LongScreenshotCardState::nudge(Edge edge, double delta) {
    return setTrim(edge, (edge == Edge::top ? kept_.top : kept_.bottom) + delta);
}

// Handles land on whole points while the height may be fractional, so a bottom of 1000 in an image
// 1000.4 points tall does not count as trimmed.
bool LongScreenshotCardState::isTrimmed() const { return kept_.top > 0.5 || kept_.bottom < height() - 0.5; }

bool LongScreenshotCardState::canRestore() const { return isTrimmed() || !kept_.annotations.annotations().empty(); }

void LongScreenshotCardState::restore() { kept_ = wholeImage(height()); }

double LongScreenshotCardState::screens() const {
    // The floor of 1 prevents division by zero, and fmax also yields 1 when the screen height is
    // NaN.
    return (kept_.bottom - kept_.top) / std::fmax(1.0, source_.shot.screenHeight);
}

std::vector<SensitiveText::Box> LongScreenshotCardState::keptSensitive() const {
    std::vector<SensitiveText::Box> out;
    for (const SensitiveText::Box& b : source_.sensitive) {
        if (kept_.touches(b.box)) out.push_back(b);
    }
    return out;
}

std::vector<SensitiveText::Box> LongScreenshotCardState::unmaskedSensitive() const {
    return SensitiveTextDetection::uncovered(keptSensitive(), kept_.redactedAreas());
}

std::vector<LongScreenshotSensitiveCount> LongScreenshotCardState::sensitiveCounts() const { return counted(keptSensitive()); }

std::vector<LongScreenshotSensitiveCount> LongScreenshotCardState::unmaskedSensitiveCounts() const {
    return counted(unmaskedSensitive());
}

std::vector<LongScreenshotLine> LongScreenshotCardState::keptLines() const {
    const std::vector<Rect> masks = kept_.redactedAreas();
    std::vector<LongScreenshotLine> out;
    for (const LongScreenshotLine& line : source_.lines) {
        if (!kept_.keeps(line.box)) continue;
        // One overlapping mask drops the whole line, so its unmasked words are left out of the
        // text as well.
        if (std::any_of(masks.begin(), masks.end(), [&](const Rect& m) { return line.box.intersects(m); })) continue;
        out.push_back(line);
    }
    std::stable_sort(out.begin(), out.end(), [](const LongScreenshotLine& a, const LongScreenshotLine& b) {
        const double ay = a.box.midY();
        const double by = b.box.midY();
        if (lessNaNLast(ay, by)) return true;
        if (lessNaNLast(by, ay)) return false;
        return lessNaNLast(a.box.minX(), b.box.minX());
    });
    return out;
}

std::int64_t LongScreenshotCardState::characterCount() const {
    std::int64_t count = 0;
    for (const LongScreenshotLine& line : keptLines()) {
        for (const std::string& character : text::graphemes(line.text)) {
            // The first scalar decides for the whole grapheme, so a letter with a combining accent
            // counts once and "a b" counts as 2.
            const std::u32string scalars = text::toScalars(character);
            if (!scalars.empty() && !text::isWhiteSpaceProperty(scalars.front())) ++count;
        }
    }
    return count;
}

std::vector<LongScreenshotCardPage> LongScreenshotCardState::pages() const {
    // Rows come back in pixels and are divided by this scale, so it is kept above zero.
    const double scale = std::fmax(source_.shot.scale, 0.01);
    const std::optional<std::int64_t> pixelHeight = numeric::roundedInt64((kept_.bottom - kept_.top) * scale);
    if (!pixelHeight) return {};
    const std::vector<LongScreenshotLine> lines = keptLines();
    std::vector<LongScreenshotCardPage> out;
    for (const LongScreenshotRowRange& rows : LongScreenshotPages::rows(source_.shot.image.width, *pixelHeight)) {
        LongScreenshotCardPage page;
        // Rows are counted from the top of the band, hence the added offset: at scale 2 with the
        // band starting at 100, row 1000 lies at 1000 / 2 + 100 = 600.
        page.top = static_cast<double>(rows.lower) / scale + kept_.top;
        // The last page takes the band's exact bottom, because rounding to whole pixels may have
        // lost a fraction of a point.
        page.bottom = rows.upper < *pixelHeight ? std::min(kept_.bottom, static_cast<double>(rows.upper) / scale + kept_.top)
                                                : kept_.bottom;
        for (const LongScreenshotLine& line : lines) {
            // Lines are already sorted from the top, so stopping here keeps the page's topmost
            // ones.
            if (static_cast<std::int64_t>(page.lines.size()) == pageLines) break;
            const double mid = line.box.midY();
            // The half-open test gives a line centred on a page break to the lower page alone.
            if (page.top <= mid && mid < page.bottom) page.lines.push_back(line.text);
        }
        out.push_back(std::move(page));
    }
    return out;
}

IslandMetrics::ShellCardLayout IslandMetrics::longScreenshotCardLayout(std::optional<double> answer, double quickAsks, WindowSize room) {
    const double a = answer.value_or(0);
    const double chrome = longScreenshotChromeHeight + std::max(0.0, quickAsks - 24) + (answer ? 45 : 0);
    // With an answer of 200, quick questions of 24 and a room 500 high, chrome is 168 + 45 = 213
    // and overflow is 300 + 213 + 200 - 500 = 213. The answer gives up 174, down to 26, and the
    // preview the other 39, leaving 261; 213 + 261 + 26 is 500 again.
    double overflow = longScreenshotPreviewBox.height + chrome + a - room.height;
    double shrink = 0;
    if (overflow <= 0) {
        overflow = 0;
    } else {
        shrink = std::min(overflow, std::max(0.0, a - shellAnswerMinimum));
    }
    const double preview = numeric::roundHalfAwayFromZero(
        std::max(longScreenshotPreviewMinimum, longScreenshotPreviewBox.height - (overflow - shrink)));
    const double content = chrome + preview + (a - shrink);
    const double slot = answer ? std::max(0.0, a - shrink) + 45 : 0;
    // The size is capped by the room, but the uncapped content height is passed too, as it can be
    // larger once answer and preview are at their minimums.
    return ShellCardLayout({std::min(room.width, longScreenshotCardWidth), std::min(room.height, content)},
                           {longScreenshotPreviewBox.width, preview}, slot, 0, quickAsks, content);
}

WindowSize IslandMetrics::longScreenshotImage(geometry::Size size, WindowSize box) {
    // Written as a negated comparison so that NaN sides are rejected too.
    if (!(size.width > 0) || !(size.height > 0)) return {0, 0};
    const double factor = std::min(box.height / size.height, box.width / size.width);
    // The floor keeps a very narrow image visible: 10 x 60000 in a 208 x 300 box has factor 0.005,
    // and its width of 0.05 becomes 1.
    const auto side = [&](double v) { return std::fmax(1.0, numeric::roundHalfAwayFromZero(v * factor)); };
    return {side(size.width), side(size.height)};
}

}  // namespace qel
