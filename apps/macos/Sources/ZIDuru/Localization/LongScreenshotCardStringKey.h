/*
 * Connects typed keys with the dotted strings under which their display texts are looked up. A
 * call on `ShellText` turns the enumerator into its string through the table here, and the string
 * is what a `Catalog` function receives. The flag at the end admits the enumeration to that call.
 */
#pragma once
// Keys of the long-screenshot result card. Names leave out "longScreenshot.card".
// Conforms to `ShellCatalogKey`.

#include <array>

#include "Localization/ShellCatalogKey.h"

namespace qel::localization {

// Several names also occur in `LongScreenshotTextStringKey`, among them `doneTooltip` and
// `copyTooltip`. They are separate keys with separate texts, and the scoped enumerations keep them
// apart: passing one where the other type is expected does not compile.
enum class LongScreenshotCardStringKey {
    processing,
    card,
    title,
    screens,
    trimmed,
    restoreTooltip,
    preview,
    trimTop,
    trimBottom,
    reads,
    readsInfo,
    page,
    noText,
    recognized,
    lines,
    characters,
    sensitiveFound,
    sensitiveCovered,
    kindEmail,
    kindPhone,
    kindKey,
    kindCard,
    // Despite its name this is not a member of the "kind" group: its text is
    // "longScreenshot.card.kindSeparator", whereas `kindEmail` and the other three kinds have a
    // dot after "kind".
    kindSeparator,
    cover,
    coverTooltip,
    askPlaceholder,
    askLabel,
    askDefault,
    quickSummary,
    quickTable,
    quickKeyInfo,
    keptHeight,
    annotate,
    annotateTooltip,
    copy,
    copyTooltip,
    lightbox,
    lightboxTooltip,
    back,
    backTooltip,
    pageOf,
    previousPage,
    nextPage,
    zoomIn,
    zoomOut,
    zoomTooltip,
    fit,
    // A different key from `trimTop`, just as `trimEnd` differs from `trimBottom`; each of the
    // four has its own text.
    trimStart,
    trimEnd,
    hintScroll,
    hintZoom,
    overview,
    viewportTooltip,
    done,
    doneTooltip,
};

}  // namespace qel::localization

// The `using enum` brings common words such as `copy`, `back` and `done` into scope, but no
// further than this struct, so they do not leak into files that include the header.
template <>
struct qel::RawValues<qel::localization::LongScreenshotCardStringKey> {
    using enum qel::localization::LongScreenshotCardStringKey;
    // Most texts are the prefix "longScreenshot.card." followed by the unchanged name, so `card`
    // itself becomes "longScreenshot.card.card". The four kinds are the exception: `kindPhone`
    // becomes "longScreenshot.card.kind.phone". Changing a string here changes what a `Catalog` is
    // asked for, while renaming an enumerator does not.
    static constexpr auto entries = std::to_array<qel::RawEntry<qel::localization::LongScreenshotCardStringKey>>({
        {processing, "longScreenshot.card.processing"},
        {card, "longScreenshot.card.card"},
        {title, "longScreenshot.card.title"},
        {screens, "longScreenshot.card.screens"},
        {trimmed, "longScreenshot.card.trimmed"},
        {restoreTooltip, "longScreenshot.card.restoreTooltip"},
        {preview, "longScreenshot.card.preview"},
        {trimTop, "longScreenshot.card.trimTop"},
        {trimBottom, "longScreenshot.card.trimBottom"},
        {reads, "longScreenshot.card.reads"},
        {readsInfo, "longScreenshot.card.readsInfo"},
        {page, "longScreenshot.card.page"},
        {noText, "longScreenshot.card.noText"},
        {recognized, "longScreenshot.card.recognized"},
        {lines, "longScreenshot.card.lines"},
        {characters, "longScreenshot.card.characters"},
        {sensitiveFound, "longScreenshot.card.sensitiveFound"},
        {sensitiveCovered, "longScreenshot.card.sensitiveCovered"},
        {kindEmail, "longScreenshot.card.kind.email"},
        {kindPhone, "longScreenshot.card.kind.phone"},
        {kindKey, "longScreenshot.card.kind.key"},
        {kindCard, "longScreenshot.card.kind.card"},
        {kindSeparator, "longScreenshot.card.kindSeparator"},
        {cover, "longScreenshot.card.cover"},
        {coverTooltip, "longScreenshot.card.coverTooltip"},
        {askPlaceholder, "longScreenshot.card.askPlaceholder"},
        {askLabel, "longScreenshot.card.askLabel"},
        {askDefault, "longScreenshot.card.askDefault"},
        {quickSummary, "longScreenshot.card.quickSummary"},
        {quickTable, "longScreenshot.card.quickTable"},
        {quickKeyInfo, "longScreenshot.card.quickKeyInfo"},
        {keptHeight, "longScreenshot.card.keptHeight"},
        {annotate, "longScreenshot.card.annotate"},
        {annotateTooltip, "longScreenshot.card.annotateTooltip"},
        {copy, "longScreenshot.card.copy"},
        {copyTooltip, "longScreenshot.card.copyTooltip"},
        {lightbox, "longScreenshot.card.lightbox"},
        {lightboxTooltip, "longScreenshot.card.lightboxTooltip"},
        {back, "longScreenshot.card.back"},
        {backTooltip, "longScreenshot.card.backTooltip"},
        {pageOf, "longScreenshot.card.pageOf"},
        {previousPage, "longScreenshot.card.previousPage"},
        {nextPage, "longScreenshot.card.nextPage"},
        {zoomIn, "longScreenshot.card.zoomIn"},
        {zoomOut, "longScreenshot.card.zoomOut"},
        {zoomTooltip, "longScreenshot.card.zoomTooltip"},
        {fit, "longScreenshot.card.fit"},
        {trimStart, "longScreenshot.card.trimStart"},
        {trimEnd, "longScreenshot.card.trimEnd"},
        {hintScroll, "longScreenshot.card.hintScroll"},
        {hintZoom, "longScreenshot.card.hintZoom"},
        {overview, "longScreenshot.card.overview"},
        {viewportTooltip, "longScreenshot.card.viewportTooltip"},
        {done, "longScreenshot.card.done"},
        {doneTooltip, "longScreenshot.card.doneTooltip"},
    });
};

namespace qel::localization {

// Without this the primary template's false would apply, and calls on `ShellText` with these keys
// would stop compiling, even though the table above is complete.
template <>
inline constexpr bool declaresShellCatalogKey<LongScreenshotCardStringKey> = true;

}  // namespace qel::localization
