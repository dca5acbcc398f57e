#pragma once
// The result card of a text-capture run as a value: title, what was read, status notes, the answer
// (plain text, the list of marks drawn, or the replaced paragraphs), the draft of a version being
// made, version paging, buttons and keyboard hints. Built from the run and the capture's document
// alone; never fails. The shell resolves notes, scopes and the gone marker to texts through the
// capture-text catalog (`stringKey`), numbers in a note's payload being the text's arguments.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "CaptureText/CaptureTextRun.h"
#include "Localization/CaptureTextStringKey.h"

namespace qel {

struct CaptureResultCard {
    struct Note {
        enum class Kind {
            replacing,    // first = done, second = total
            replaced,     // first
            steps,        // first, last
            highlights,   // first
            marked,       // first
            redacted,     // first
            review,       // version, count
            reviewMarks,  // version, count
            making,       // first: the version being made
            reading,
            writing,
            unchanged,
            copied,
            nothing,
            restored,
            versionFailed,
            stopped,
            failed,
        };
        Kind kind = Kind::nothing;
        std::int64_t first = 0;
        std::int64_t second = 0;
        friend bool operator==(const Note&, const Note&) = default;
    };

    struct Entry {
        struct Marker {
            enum class Kind { number, gone, pending, highlight, box, ellipse, arrow, spotlight, mosaic };
            Kind kind = Kind::pending;
            std::int64_t number = 0;  // for `number`
            friend bool operator==(const Marker&, const Marker&) = default;
        };
        std::size_t id = 0;  // index of the item
        std::optional<std::string> paragraph;
        Marker marker;
        std::string text;  // trimmed
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    struct Replacement {
        std::size_t id = 0;
        std::string original;
        std::string text;
        friend bool operator==(const Replacement&, const Replacement&) = default;
    };

    struct Body {
        enum class Kind { answer, items, replacements, none, skeleton };
        Kind kind = Kind::none;
        std::string text;  // the answer, or the lead of `items`
        std::vector<Entry> entries;
        std::vector<Replacement> replacements;
        friend bool operator==(const Body&, const Body&) = default;
    };

    struct Versions {
        static constexpr std::int64_t kMostVersions = 20;
        std::int64_t version = 0;
        std::int64_t count = 0;
        bool pending = false;
        bool drafting = false;
        std::vector<std::string> adjustments;
        std::int64_t pages() const { return drafting ? count + 1 : count; }
        bool full() const { return count >= kMostVersions; }
        bool takesVersion() const { return count < kMostVersions && !pending; }
        friend bool operator==(const Versions&, const Versions&) = default;
    };

    enum class Action { revert, reapply, copy, copyScreenshot, open, insert, apply };
    enum class Hint { stop, close, discard, original };

    struct Content {
        std::vector<Note> notes;
        Body body;
        bool reviewing = false;
        std::vector<Action> actions;
        std::optional<Action> primary;
        bool busy = false;
        std::optional<std::string> copyText;
        std::vector<Hint> hints;
        friend bool operator==(const Content&, const Content&) = default;
    };

    std::string run;
    std::string title;
    CaptureTextScope scope;
    std::vector<Note> notes;
    Body body;
    std::optional<Body> draft;
    bool reviewing = false;
    std::optional<Versions> versions;
    std::vector<Hint> hints;
    std::vector<Action> actions;
    std::optional<Action> primary;
    bool busy = false;
    std::optional<std::string> copyText;
    std::optional<std::size_t> covered;  // paragraphs read, when fewer than the scope counts

    CaptureResultCard(const CaptureTextRun& run, const AnnotationDocument& document, bool canInsert);

    static localization::CaptureTextStringKey stringKey(Note::Kind kind);
    static localization::CaptureTextStringKey stringKey(CaptureTextScope::Kind kind);

    // Content builders, by destination; `marks` and `review` serve the runs that draw marks and every
    // run awaiting acceptance.
    static Content card(const CaptureTextRun& run, bool canInsert);
    static Content replace(const CaptureTextRun& run, const AnnotationDocument& document);
    static Content marks(const CaptureTextRun& run, const AnnotationDocument& document, bool canInsert);
    static Content review(const CaptureTextRun& run, const AnnotationDocument& document);
    static std::vector<Replacement> replacements(const CaptureTextRun& run, const std::vector<CaptureTextItem>& items);
    static std::optional<std::string> replacedText(const std::vector<Replacement>& replacements);
    static Body draftBody(const CaptureTextRun::Draft& draft, const CaptureTextRun& run);
    static std::vector<Entry> entries(const CaptureTextRun& run, const std::map<std::size_t, std::int64_t>& numbers);
    static std::optional<std::string> notesText(const std::string& lead, const std::vector<Entry>& entries);
    static std::map<std::size_t, std::int64_t> previewNumbers(const CaptureTextRun& run, const AnnotationDocument& document);

    friend bool operator==(const CaptureResultCard&, const CaptureResultCard&) = default;
};

}  // namespace qel
