/*
 * Reads and writes the editor's remembered styles, its recent colours and fonts, and one corner
 * radius through a preferences store that the caller passes in. Styles go slot by slot through
 * `loadSlot` and `saveSlot`, which must agree on key names and on what a missing key means.
 * Loading starts from the defaults and overwrites only what it can read, except the custom colour,
 * which is cleared when incomplete. Recording a recent item reloads the list, puts the new item
 * first, drops its duplicates and writes the whole list back. Nothing is cached here, so each call
 * works on the store's current content.
 */
#include "Capture/AnnotationStyleMemory.h"

#include <algorithm>
#include <cmath>

#include "platform/numeric/Numeric.h"
#include "platform/text/Characters.h"
#include "platform/text/Text.h"

namespace qel {

namespace AnnotationStyleMemory {

namespace {

using defaults::PreferencesStore;
using defaults::PreferenceValue;

// These two keys are spelled out in full and do not follow a change to `kPrefix`.
constexpr std::string_view kRecentColors = "capture.annotation.recentColors";
constexpr std::string_view kRecentFonts = "capture.annotation.recentFonts";

// The shared slot's "color" becomes "capture.annotation.style.color"; the highlighter's becomes
// "capture.annotation.highlighter.color".
std::string keyOf(AnnotationStyleSlot slot, std::string_view name) {
    return std::string(kPrefix) + (slot == AnnotationStyleSlot::shared ? "style." : "highlighter.") + std::string(name);
}

// The field changes only if the key holds text and that text names a value of `E`; otherwise it
// keeps what the caller put there.
template <class E>
void readEnum(const PreferencesStore& store, const std::string& key, E& field) {
    if (auto t = store.text(key)) {
        if (auto e = fromRawValue<E>(*t)) field = *e;
    }
}

// `s` arrives by value holding the defaults, so every field not overwritten below comes back as
// its default.
AnnotationStyle loadSlot(const PreferencesStore& store, AnnotationStyleSlot slot, AnnotationStyle s) {
    const auto key = [&](std::string_view name) { return keyOf(slot, name); };
    readEnum(store, key("color"), s.color);
    if (auto x = store.number(key("stroke"))) s.stroke = AnnotationStroke(*x);
    const auto r = store.number(key("customR"));
    const auto g = store.number(key("customG"));
    const auto b = store.number(key("customB"));
    // A custom colour needs all three channels; a missing alpha alone counts as 1.
    if (r && g && b) {
        s.customColor = AnnotationRGBA(*r, *g, *b, store.number(key("customA")).value_or(1));
    } else {
        // Missing channels mean "no custom colour", which is how `saveSlot` records it, so one in
        // the incoming style is cleared too.
        s.customColor.reset();
    }
    if (slot != AnnotationStyleSlot::shared) return s;
    // The order matters: this flag first sets a plate of solid or none, then a readable
    // "textPlate" overrides both fields. Flag true with plate "none" therefore loads as no
    // background, while an unknown plate text leaves the flag's result standing.
    if (auto on = store.boolean(key("textBackground"))) {
        s.textBackground = *on;
        s.textPlate = *on ? AnnotationTextPlate::solid : AnnotationTextPlate::none;
    }
    if (auto t = store.text(key("textPlate"))) {
        if (auto plate = fromRawValue<AnnotationTextPlate>(*t)) {
            s.textPlate = *plate;
            s.textBackground = *plate != AnnotationTextPlate::none;
        }
    }
    readEnum(store, key("redaction"), s.redaction);
    readEnum(store, key("fillMode"), s.fillMode);
    readEnum(store, key("cornerStyle"), s.cornerStyle);
    // A negative radius loads as 0. The finite test comes first because `std::max` would turn NaN
    // into 0 and let infinity through.
    if (auto v = store.number(key("cornerRadius")); v && std::isfinite(*v)) s.cornerRadius = std::max(0.0, *v);
    readEnum(store, key("arrowStyle"), s.arrowStyle);
    if (auto dashed = store.truthValue(key("isDashed"))) s.isDashed = *dashed;
    readEnum(store, key("mosaicMode"), s.mosaicMode);
    readEnum(store, key("spotlightShape"), s.spotlightShape);
    if (auto f = store.text(key("fontFamily")); f && !f->empty()) s.fontFamily = *f;
    return s;
}

void saveSlot(const AnnotationStyle& s, AnnotationStyleSlot slot, PreferencesStore& store) {
    const auto key = [&](std::string_view name) { return keyOf(slot, name); };
    store.set(key("color"), std::string(rawValue(s.color)));
    store.set(key("stroke"), s.stroke.value());
    if (s.customColor) {
        store.set(key("customR"), s.customColor->red());
        store.set(key("customG"), s.customColor->green());
        store.set(key("customB"), s.customColor->blue());
        store.set(key("customA"), s.customColor->alpha());
    } else {
        // Channels left from an earlier save would load as a custom colour again, so all four keys
        // go.
        for (const char* c : {"customR", "customG", "customB", "customA"}) store.remove(key(c));
    }
    if (slot != AnnotationStyleSlot::shared) return;
    store.set(key("textBackground"), s.textBackground);
    store.set(key("redaction"), std::string(rawValue(s.redaction)));
    store.set(key("fillMode"), std::string(rawValue(s.fillMode)));
    store.set(key("cornerStyle"), std::string(rawValue(s.cornerStyle)));
    if (s.cornerRadius && std::isfinite(*s.cornerRadius)) {
        store.set(key("cornerRadius"), std::max(0.0, *s.cornerRadius));
    } else {
        // An absent key stands for "no radius set", which differs from a stored 0.
        store.remove(key("cornerRadius"));
    }
    store.set(key("arrowStyle"), std::string(rawValue(s.arrowStyle)));
    store.set(key("isDashed"), s.isDashed);
    store.set(key("textPlate"), std::string(rawValue(s.textPlate)));
    store.set(key("mosaicMode"), std::string(rawValue(s.mosaicMode)));
    store.set(key("spotlightShape"), std::string(rawValue(s.spotlightShape)));
    if (s.fontFamily && !s.fontFamily->empty()) {
        store.set(key("fontFamily"), *s.fontFamily);
    } else {
        store.remove(key("fontFamily"));
    }
}

// A colour as four whole numbers, its components times 255, used only to compare colours; the
// stored lists keep the original doubles.
struct Quantized {
    std::int64_t c[4];
    friend bool operator==(const Quantized&, const Quantized&) = default;
};

std::optional<Quantized> quantized(const AnnotationRGBA& color) {
    Quantized q{};
    const double parts[4] = {color.red(), color.green(), color.blue(), color.alpha()};
    for (int i = 0; i < 4; ++i) {
        // Red 0.501 and 0.503 give 127.755 and 128.265, which both round to 128 and so count as
        // equal. A component that cannot be rounded makes the whole colour incomparable.
        auto v = numeric::roundedInt64(parts[i] * 255);
        if (!v) return std::nullopt;
        q.c[i] = *v;
    }
    return q;
}

}  // namespace

AnnotationStyles load(const PreferencesStore& store) {
    AnnotationStyles out = AnnotationStyles::defaults();
    out.shared = loadSlot(store, AnnotationStyleSlot::shared, out.shared);
    out.highlighter = loadSlot(store, AnnotationStyleSlot::highlighter, out.highlighter);
    return out;
}

void save(const AnnotationStyles& styles, PreferencesStore& store) {
    saveSlot(styles.shared, AnnotationStyleSlot::shared, store);
    saveSlot(styles.highlighter, AnnotationStyleSlot::highlighter, store);
}

std::vector<AnnotationRGBA> loadRecentColors(const PreferencesStore& store) {
    std::vector<AnnotationRGBA> out;
    const auto list = store.list(kRecentColors);
    if (!list) return out;
    // The limit counts stored elements, so a skipped one still uses up one of the eight places.
    for (std::size_t i = 0; i < list->size() && i < kRecentLimit; ++i) {
        const auto* element = (*list)[i].list();
        if (!element) continue;
        std::vector<double> numbers;
        bool allNumbers = true;
        for (const PreferenceValue& n : *element) {
            const auto x = n.number();
            if (!x) {
                allNumbers = false;
                break;
            }
            numbers.push_back(*x);
        }
        // Three numbers are enough and alpha then becomes 1; numbers after the fourth are ignored.
        if (!allNumbers || numbers.size() < 3) continue;
        out.emplace_back(numbers[0], numbers[1], numbers[2], numbers.size() > 3 ? numbers[3] : 1.0);
    }
    return out;
}

void recordRecentColor(const AnnotationRGBA& color, PreferencesStore& store) {
    const auto key = quantized(color);
    if (!key) return;
    // The new colour leads the list, so using an old colour again moves it to the front with its
    // latest exact components.
    std::vector<AnnotationRGBA> colors{color};
    for (const AnnotationRGBA& c : loadRecentColors(store)) {
        if (quantized(c) != key) colors.push_back(c);
    }
    // Eight loaded colours plus a new one make nine, and the last, oldest one is cut.
    if (colors.size() > kRecentLimit) colors.resize(kRecentLimit);
    PreferenceValue::List stored;
    for (const AnnotationRGBA& c : colors) stored.push_back(PreferenceValue::List{c.red(), c.green(), c.blue(), c.alpha()});
    store.set(kRecentColors, std::move(stored));
}

std::vector<std::string> loadRecentFonts(const PreferencesStore& store) {
    std::vector<std::string> out;
    const auto list = store.list(kRecentFonts);
    if (!list) return out;
    for (const PreferenceValue& e : *list) {
        if (!e.text()) continue;
        std::string name = text::trimmingWhitespaceAndNewlines(*e.text());
        if (name.empty()) continue;
        out.push_back(std::move(name));
        // Here the limit counts accepted names, so skipped elements do not use up places.
        if (out.size() == kRecentLimit) break;
    }
    return out;
}

void recordRecentFont(std::string_view name, PreferencesStore& store) {
    std::string trimmed = text::trimmingWhitespaceAndNewlines(name);
    if (trimmed.empty()) return;
    // Names are compared in lower case but stored as typed: recording "menlo" after "Menlo" leaves
    // one entry, "menlo".
    const std::string folded = text::lowercased(trimmed);
    PreferenceValue::List stored{PreferenceValue(trimmed)};
    for (std::string& f : loadRecentFonts(store)) {
        // Tested before each append, so the new name and at most seven earlier ones are kept.
        if (stored.size() == kRecentLimit) break;
        if (text::lowercased(f) != folded) stored.push_back(PreferenceValue(std::move(f)));
    }
    store.set(kRecentFonts, std::move(stored));
}

}  // namespace AnnotationStyleMemory

namespace CaptureCornerRadiusMemory {

namespace {
constexpr std::string_view kKey = "capture.screenshot.cornerRadius";
}

// A missing or non-finite value gives 0, and a finite one is brought into 0 to `kMaxRadius`: 80
// loads as 64.
double load(const defaults::PreferencesStore& store) {
    const auto v = store.number(kKey);
    if (!v || !std::isfinite(*v)) return 0;
    return std::clamp(*v, 0.0, kMaxRadius);
}

// Applies the same range before writing. Infinity is stored as 0, not as the maximum, and the
// finite test also keeps NaN away from `std::clamp`, which would hand it back unchanged.
void save(double radius, defaults::PreferencesStore& store) {
    store.set(kKey, std::isfinite(radius) ? std::clamp(radius, 0.0, kMaxRadius) : 0.0);
}

}  // namespace CaptureCornerRadiusMemory

}  // namespace qel
