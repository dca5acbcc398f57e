/*
 * Turns a provider id into an image name in two stages: a mark is chosen first, then checked
 * against the marks that have an image. The tables and prefixes only propose a mark, so a row
 * whose mark is absent from kMarks yields no image. The data is constant, and no state is kept
 * between calls.
 */
#include "ProviderBrands/ProviderBrands.h"

#include <algorithm>
#include <array>
#include <utility>

namespace qel {

namespace {

using Row = std::pair<std::string_view, std::string_view>;

// Without the first row, "opencode" would stand for itself and give "brand-opencode", since that
// mark is in kMarks too.
constexpr std::array<Row, 2> kInline{{{"opencode", "opencode-symbol"}, {"opencode-go", "opencode-symbol"}}};

constexpr std::array<Row, 24> kProviders{{
    {"openai", "openai"},
    {"openai-codex", "openai"},
    {"anthropic", "anthropic"},
    {"google", "google-gemini-symbol"},
    {"google-vertex", "google-cloud"},
    {"amazon-bedrock", "amazon-aws"},
    {"azure", "microsoft-azure"},
    {"xai", "x-ai"},
    {"nvidia", "nvidia-symbol"},
    {"mistral", "mistral-ai"},
    {"moonshotai", "moonshot-ai"},
    {"moonshotai-cn", "moonshot-ai"},
    {"kimi-coding", "kimi"},
    {"github-copilot", "github-copilot"},
    {"huggingface", "hugging-face"},
    {"together", "together-ai"},
    {"vercel-ai-gateway", "vercel"},
    {"cloudflare-workers-ai", "cloudflare"},
    {"cloudflare-ai-gateway", "cloudflare"},
    {"minimax-cn", "minimax"},
    {"meta", "meta"},
    {"vllm", "vllm"},
    {"zai", "z-ai"},
    {"zai-coding-cn", "z-ai"},
}};

constexpr std::array<Row, 2> kPrefixes{{{"qwen-", "qwen"}, {"xiaomi-", "xiaomi"}}};

constexpr std::array<std::string_view, 38> kMarks{
    "openai",        "amazon-aws",      "anthropic",    "cerebras",    "claude",          "cloudflare",
    "deepseek",      "github-copilot",  "google-cloud", "google-gemini-symbol", "google-gemini", "groq",
    "hugging-face",  "kimi",            "lm-studio",    "meta",        "microsoft-azure", "minimax",
    "mistral-ai",    "moonshot-ai",     "nvidia-symbol", "nvidia",     "ollama",          "opencode-symbol",
    "opencode",      "openrouter",      "qwen",         "together-ai", "vercel",          "vllm",
    "x-ai",          "xiaomi",          "z-ai",         "ant-ling",    "baseten",         "fireworks",
    "llamacpp",      "radius",
};

// The result points into the table itself, so it stays valid after the return; null means no row
// has this id.
template <std::size_t N>
const std::string_view* lookup(const std::array<Row, N>& rows, std::string_view id) {
    for (const auto& [key, mark] : rows) {
        if (key == id) return &mark;
    }
    return nullptr;
}

}  // namespace

std::optional<std::string> ProviderBrands::asset(std::string_view id) {
    std::string_view mark = id;
    if (const auto* m = lookup(kInline, id)) {
        mark = *m;
    } else if (const auto* p = lookup(kProviders, id)) {
        mark = *p;
    } else {
        // The hyphen belongs to the prefix: "qwen-x" becomes "qwen" here, while plain "qwen"
        // passes as its own mark.
        for (const auto& [prefix, m2] : kPrefixes) {
            if (id.starts_with(prefix)) {
                mark = m2;
                break;
            }
        }
    }
    // An unknown or empty id still stands for itself at this point and is turned away here.
    if (std::find(kMarks.begin(), kMarks.end(), mark) == kMarks.end()) return std::nullopt;
    return "brand-" + std::string(mark);
}

}  // namespace qel
