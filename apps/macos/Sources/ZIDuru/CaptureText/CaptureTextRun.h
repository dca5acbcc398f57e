#pragma once
// One text-capture request: the paragraphs sent (numbered p1, p2, ... in reading order), the answer
// streamed back, its result items and the annotations drawn for them, per review version. A plain value:
// the shell creates it, keeps it in the capture's run list and hands it to these operations, which are
// pure functions of the run and their arguments (fresh UUIDs come from the `UuidSource` passed in).
//
// Sending: `event` and `reading` write the paragraphs with their boxes on the selection's 0 to 1000
// grid; a new run and `rescope` both keep within the payload budget (CaptureTextBudget), so the page
// never receives an over-budget payload. `rescope` keeps the id of every paragraph seen before.
// Progress: `apply` takes one "captureText.progress" message and decides whether the marks drawn so far
// still fit the new result or are drawn afresh (their ids move to `superseded`).
// Landing: the shell draws `unapplied` items (CaptureTextMarks::applying) and reports the ids with
// `landed`; each fully landed review version is remembered, and `follow` switches back to the version
// whose marks the document shows after an undo.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Bridge/Wire/CaptureTextEvents.h"
#include "Bridge/Wire/CaptureTextProgressCalls.h"
#include "Bridge/Wire/CaptureTextResult.h"
#include "Bridge/Wire/CommandOptions.h"
#include "Bridge/Wire/FileRef.h"
#include "Capture/AnnotationDocument.h"
#include "CaptureText/CaptureTextLayout.h"
#include "CaptureText/CaptureTextPicks.h"

namespace qel {

using CaptureTextItem = CaptureTextResult::Item;
using CaptureTextApplied = std::map<std::size_t, std::vector<uuid::Uuid>>;  // item index -> annotation ids

// The ids of a document's annotations.
std::set<uuid::Uuid> annotationIDs(const AnnotationDocument& document);

struct CaptureTextLandings {
    struct Landing {
        std::string lead;
        std::vector<CaptureTextItem> items;
        CaptureTextApplied applied;
        friend bool operator==(const Landing&, const Landing&) = default;
    };
    std::map<std::int64_t, Landing> landings;  // by review version
    std::optional<std::int64_t> current;       // the version whose marks are on the document

    const Landing* find(std::int64_t version) const;
    // Of the landings other than `current`, the one sharing most ids with `ids` (the larger version on
    // a tie); none when no landing shares any.
    std::optional<std::int64_t> version(const std::set<uuid::Uuid>& ids) const;

    friend bool operator==(const CaptureTextLandings&, const CaptureTextLandings&) = default;
};

class CaptureTextRun {
public:
    enum class Phase { thinking, streaming, done, stopped, failed };
    enum class Destination { replace, steps, marks, card };

    struct Paragraph {
        std::string id;
        CaptureTextParagraph paragraph;
        friend bool operator==(const Paragraph&, const Paragraph&) = default;
    };
    struct Draft {
        std::string text;
        std::string lead;
        std::vector<CaptureTextItem> items;
        friend bool operator==(const Draft&, const Draft&) = default;
    };
    // What one drawing pass produced for an item: its index and the ids drawn for it, in order.
    struct Produced {
        std::size_t item = 0;
        std::vector<uuid::Uuid> ids;
        friend bool operator==(const Produced&, const Produced&) = default;
    };
    struct Replaced {
        std::size_t done = 0;
        std::size_t total = 0;
        friend bool operator==(const Replaced&, const Replaced&) = default;
    };

    static constexpr const char* kAskID = "@ask";
    static constexpr std::size_t kMaxParagraphs = 4000;
    static constexpr std::size_t kMaxSelectionLength = 100000;

    // The paragraphs (reading order) as p1, p2, ... as far as they fit the payload budget; the rest are
    // not sent (check `paragraphs` for what was taken).
    CaptureTextRun(std::string id, std::string commandId, std::string command, CaptureTextScope scope,
                   const std::vector<CaptureTextParagraph>& paragraphs, CommandOutputAction output,
                   std::optional<Rect> bounds, const UuidSource& uuids = randomUuids());

    // "ct-" and a lower-case UUID.
    static std::string mintID(const UuidSource& uuids = randomUuids());
    static std::string paragraphID(std::size_t index);
    static Destination destinationOf(CommandOutputAction output);
    static bool draws(Destination destination, CaptureTextItem::Tool tool);
    static bool running(Phase phase) { return phase == Phase::thinking || phase == Phase::streaming; }
    static bool ended(Phase phase) { return !running(phase); }
    // An item bound to a paragraph, without point or coordinates.
    static CaptureTextItem item(std::string paragraph, CaptureTextItem::Tool tool, std::optional<std::string> phrase,
                                std::string text);

    const CaptureTextParagraph* paragraph(const std::string& id) const;
    Destination destination() const { return destinationOf(output); }
    Phase shownPhase() const;
    bool awaitsReview() const { return gated && !accepted; }
    bool awaitsApply() const { return gated && !accepted && review.has_value(); }
    bool remaking() const { return review && review->pending.has_value(); }
    bool versioned() const;

    // --- sending ---
    CaptureTextActionEvent::Reading reading(const std::vector<FileRef>& files) const;
    CaptureTextRunEvent event(CaptureTextRunEvent::Surface surface, std::optional<std::string> commandId,
                              std::optional<std::string> question, std::optional<CommandArguments> arguments,
                              const std::vector<FileRef>& files) const;
    // A new reading under known ids (new paragraphs continue the numbering), cut to the budget; none,
    // and nothing changed, when the reading is the same or an empty reading is not allowed.
    std::optional<std::vector<Paragraph>> rescope(const std::vector<CaptureTextParagraph>& paragraphs, CaptureTextScope scope,
                                                  std::optional<Rect> bounds);

    // --- landings ---
    std::set<uuid::Uuid> annotationIDs() const;
    std::vector<std::size_t> unapplied() const;
    std::vector<std::size_t> previewed() const;
    bool needsLanding() const { return !unapplied().empty() || !superseded.empty(); }
    Replaced replaced() const;
    bool allAppliedStand(const AnnotationDocument& document) const;
    bool restored(const AnnotationDocument& document) const;
    std::map<std::size_t, std::int64_t> stepNumbers(const AnnotationDocument& document) const;
    void accept();
    void landed(const std::vector<Produced>& produced);
    void remember();
    void reapply(const AnnotationDocument& document, const UuidSource& uuids = randomUuids());
    std::optional<std::int64_t> follow(const std::set<uuid::Uuid>& ids);

    // --- progress ---
    // False, changing nothing, for a message of another run.
    bool apply(const CaptureTextProgressParams& params, const AnnotationDocument& document,
               std::optional<bool> copied = std::nullopt, const UuidSource& uuids = randomUuids());

    // Fields; the first three never change, the others only through the operations above.
    std::string id;
    std::string commandId;
    std::string command;
    CaptureTextScope scope;
    std::vector<Paragraph> paragraphs;
    std::optional<Rect> selectionBounds;
    uuid::Uuid burst;
    CommandOutputAction output;
    Phase phase = Phase::thinking;
    std::string text;
    std::string lead;
    std::vector<CaptureTextItem> items;
    std::optional<CaptureTextProgressParams::Review> review;
    std::optional<Draft> draft;
    bool gated = false;
    bool accepted = false;
    std::optional<std::int64_t> copied;
    CaptureTextApplied applied;
    std::set<uuid::Uuid> superseded;
    CaptureTextLandings landings;
    CaptureTextApplied redrawn;
    std::map<std::string, CaptureTextParagraph> known;
    std::optional<std::int64_t> following;
    std::optional<std::int64_t> shownVersion;

    friend bool operator==(const CaptureTextRun& a, const CaptureTextRun& b);

private:
    std::vector<std::size_t> drawable(bool ignoringGate) const;
    std::vector<CaptureTextItem> placeable(const std::vector<CaptureTextItem>& list) const;
    bool show(const std::vector<CaptureTextItem>& fresh, const AnnotationDocument& document, bool initialVersion,
              bool versionChanged, const UuidSource& uuids);
};

}  // namespace qel
