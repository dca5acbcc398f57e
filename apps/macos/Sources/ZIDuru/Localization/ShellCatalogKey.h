#pragma once
// Key catalogues that a `ShellText` takes directly. A catalogue opts in by specializing
// `declaresShellCatalogKey` to true beside its key table; nothing else conforms, so a call with the key
// of any other catalogue does not compile.

#include "platform/enums/RawValues.h"

namespace qel::localization {

template <class Key>
inline constexpr bool declaresShellCatalogKey = false;

template <class Key>
concept ShellCatalogKey = qel::RawEnum<Key> && declaresShellCatalogKey<Key>;

}  // namespace qel::localization
