// No control string hides a secret: a line loses at least what the same line without its control
// strings loses, for every kind of string (a title or link, a device control string, an application
// command, a privacy message, start-of-string, tmux's passthrough), every terminator (BEL, ST, the 8-bit
// ST) and none, opened by the escape character as a byte, as a C1 control, written in any notation or
// as `cat -v` shows it, at every place of every pair the rules know, in every pipeline and in scrubFile.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Diagnostics/ScrubberPairProperty.h"
#include "Diagnostics/ScrubberSequenceProperty.h"
#include "Diagnostics/ScrubberTestSupport.h"

namespace qel {
namespace {

namespace st = scrubber_test;

// Lines a terminal shows as a key and its value: the value goes in every entry point.
TEST(ScrubberControlStrings, AStringBetweenAKeyAndItsValueHidesNothing) {
    const std::string esc = "\x1b";
    const struct {
        const char* name;
        std::string line;
        std::string value;
    } cases[] = {
        {"an OSC string whose text starts as a passthrough's", "token" + esc + "]tmux;\x07=V6RqP1rXRvsqFG", "V6RqP1rXRvsqFG"},
        {"a passthrough ended by BEL", "token" + esc + "Ptmux;\x07=V6RqP1rXRvsqFG", "V6RqP1rXRvsqFG"},
        {"a passthrough ended by the 8-bit ST", "token" + esc + "Ptmux;\xC2\x9C=V6RqP1rXRvsqFG", "V6RqP1rXRvsqFG"},
        {"a written OSC string whose text starts as a passthrough's", R"(token\e]tmux;\a=V6RqP1rXRvsqFG)", "V6RqP1rXRvsqFG"},
        {"a written passthrough ended by BEL", R"(token\x1bPtmux;\x07=V6RqP1rXRvsqFG)", "V6RqP1rXRvsqFG"},
        {"a title never ended", "password: " + esc + "]0;xV6RqP1rXRvsqFG", "V6RqP1rXRvsqFG"},
        {"a written title never ended", R"(password: \u001b]0;xV6RqP1rXRvsqFG)", "V6RqP1rXRvsqFG"},
        {"a device control string never ended", "password: " + esc + "P1$rxV6RqP1rXRvsqFG", "V6RqP1rXRvsqFG"},
        {"a written DCS inside the key", R"(passw\eP1$r\e\\ord: KOmxgJTeKdNnFR)", "KOmxgJTeKdNnFR"},
        {"a written APC inside the key", R"(passw\e_Gf=24\e\\ord: KOmxgJTeKdNnFR)", "KOmxgJTeKdNnFR"},
        {"a written PM inside the key", R"(passw\e^note\e\\ord: KOmxgJTeKdNnFR)", "KOmxgJTeKdNnFR"},
        {"a written SOS inside the key", R"(passw\eXtext\e\\ord: KOmxgJTeKdNnFR)", "KOmxgJTeKdNnFR"},
        {"a DCS as cat -v shows it inside the key", R"(passw^[P1$r^[\ord: KOmxgJTeKdNnFR)", "KOmxgJTeKdNnFR"},
        {"a spelled-out DCS inside the key", R"(passw\x1bP1$r\x1b\\ord: KOmxgJTeKdNnFR)", "KOmxgJTeKdNnFR"},
    };
    for (const auto& c : cases) {
        for (const st::Pipeline& pipeline : st::everyEntryPoint()) {
            const std::string out = pipeline.run(c.line);
            EXPECT_EQ(out.find(c.value), std::string::npos) << c.name << ", " << pipeline.name << ": " << st::shownAround(c.line, 0)
                                                           << "\n  out: " << st::shownAround(out, 0);
        }
    }
}

// The property, on generated lines: each pair the rules know, with one control string of every kind,
// opening, terminator and none, at every place of the pair, in one entry point each (taken in turn).
TEST(ScrubberControlStrings, ALineLosesWhatItLosesWithoutItsControlStrings) {
    static constexpr std::string_view kValues[] = {"V6RqP1rXRvsqFG", "KOmxgJTeKdNnFR", "Hq7Zx2Wv9KbLm3Rt", "a8Kp2Lm9Qz4Xw7Rv"};
    std::size_t shape = 0, checked = 0;
    int failingShapes = 0;
    for (const st::StringKind kind : st::kStringKinds) {
        for (const std::string_view escape : st::kStringEscapes) {
            for (const st::StringEnding ending : st::kStringEndings) {
                const st::PairForm& form = st::kPairForms[shape % st::kPairFormCount];
                const std::string pair = st::pairText(form, kValues[shape % std::size(kValues)]);
                const std::string sequence = st::controlString(kind, escape, ending, static_cast<std::uint8_t>(shape / st::kPairFormCount));
                ++shape;
                int failures = 0;  // at this shape's places
                for (std::size_t at = 0; at <= pair.size(); ++at) {
                    if (!st::insertable(pair, at, sequence)) continue;
                    const std::string line = pair.substr(0, at) + sequence + pair.substr(at);
                    const st::LinePipeline p = st::kLinePipelines[checked++ % std::size(st::kLinePipelines)];
                    if (auto what = st::keptOfWhatThePlainLineLoses(p, pair, line, {sequence}, st::kNone); what && failures++ == 0) {
                        ADD_FAILURE() << st::stringKindName(kind) << " opened by " << st::shownAround(escape, 0) << ", "
                                      << st::stringEndingName(ending) << ", at " << at << ": " << *what;
                    }
                }
                failingShapes += failures > 0 ? 1 : 0;
            }
        }
    }
    EXPECT_EQ(failingShapes, 0) << "of " << shape << " shapes";
    EXPECT_GT(checked, 5000u);
}

}  // namespace
}  // namespace qel
