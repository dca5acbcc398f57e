/*
 * Checks two small lookups with tables of cases: how service availability and two counts become
 * the menu bar's state, and which brand image belongs to a provider id. Each row is independent,
 * so new cases can go anywhere.
 */
#include <gtest/gtest.h>

#include "MenuBar/MenuBarStatus.h"
#include "ProviderBrands/ProviderBrands.h"

namespace qel {
namespace {

using S = MenuBarState;

TEST(MenuBarStatus, StateFromAvailabilityAndCounts) {
    const ServiceAvailability dev{ServiceAvailability::Unavailable{true}};
    const ServiceAvailability down{ServiceAvailability::Unavailable{false}};
    const ServiceAvailability connecting{ServiceAvailability::Connecting{}};
    const ServiceAvailability up{ServiceAvailability::Available{}};
    struct Case {
        ServiceAvailability availability;
        std::int64_t running, attention;
        S state;
        std::int64_t runningOut, attentionOut;
        bool hint;
    } cases[] = {
        {dev, 3, 2, S::unavailable, 3, 2, true},
        {down, -1, 2, S::unavailable, 0, 2, false},
        {connecting, 3, 2, S::attention, 3, 2, false},
        {up, 5, 0, S::running, 5, 0, false},
        {up, 0, 0, S::idle, 0, 0, false},
        {up, -4, -9, S::idle, 0, 0, false},
        {connecting, 0, 1, S::attention, 0, 1, false},
    };
    for (const auto& c : cases) {
        const MenuBarStatus s(c.availability, c.running, c.attention);
        EXPECT_EQ(s.state, c.state);
        EXPECT_EQ(s.running, c.runningOut);
        EXPECT_EQ(s.attention, c.attentionOut);
        EXPECT_EQ(s.developmentHint, c.hint);
    }
}

TEST(ProviderBrands, Assets) {
    struct Case {
        const char* id;
        std::optional<std::string> asset;
    } cases[] = {
        {"openai", "brand-openai"},
        {"openai-codex", "brand-openai"},
        {"google", "brand-google-gemini-symbol"},
        {"opencode", "brand-opencode-symbol"},
        {"opencode-go", "brand-opencode-symbol"},
        {"zai-coding-cn", "brand-z-ai"},
        {"cloudflare-ai-gateway", "brand-cloudflare"},
        {"deepseek", "brand-deepseek"},
        {"radius", "brand-radius"},
        {"qwen-max", "brand-qwen"},
        {"qwen", "brand-qwen"},
        {"xiaomi-mimo", "brand-xiaomi"},
        {"unknown", std::nullopt},
        {"OpenAI", std::nullopt},
        {"", std::nullopt},
        {"qwen-", "brand-qwen"},
        {"brand-openai", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ProviderBrands::asset(c.id), c.asset) << c.id;
}

}  // namespace
}  // namespace qel
