#pragma once
// The brand image of an AI model provider: its mark by the inline table, then the providers table, then
// the id prefixes in order, else the id itself; an image name ("brand-" and the mark) only for one of
// the 38 marks that have an image. Exact, case-sensitive matching.

#include <optional>
#include <string>
#include <string_view>

namespace qel::ProviderBrands {

std::optional<std::string> asset(std::string_view providerId);

}  // namespace qel::ProviderBrands
