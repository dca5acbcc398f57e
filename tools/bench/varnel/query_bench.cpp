// The search alone, over an index that varnel_bench left behind: the names table is loaded by
// opening the index (no walk), then each query of the mix runs in process, without the file status
// calls of finishing, and again through the index's query operation.
// varnel_query_bench <tree> <index dir> [rounds] [query...]

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "IndexShared.h"
#include "Pattern.h"
#include "Search.h"
#include "Timing.h"
#include "varnel/Varnel.h"

using namespace qel::varnel;
using namespace qel::varnel::bench;

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: varnel_query_bench <tree> <index dir> [rounds] [query...]\n");
        return 2;
    }
    std::string tree = std::filesystem::canonical(argv[1]).string();
    // At least one round, because the processor time is divided by it; text that is not a number
    // also becomes 1. Queries are read from the argument after this one, so giving any requires a
    // rounds value.
    int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 30;
    std::vector<std::string> mix;
    for (int i = 4; i < argc; ++i) mix.emplace_back(argv[i]);
    if (mix.empty()) mix = {"", "r", "rep", "report", "rprt", "r\xC3\xA9sum\xC3\xA9"};

    // Uses the same root and extension list as varnel_bench, whose index this opens.
    auto opened = openRoots(argv[2], IndexOptions{{{tree, "", true}},
                                                  {"pdf", "docx", "txt", "md", "xlsx", "pptx", "csv", "rtf", "jpg", "png",
                                                   "heic", "mp3", "mov", "mp4"}});
    if (auto* e = std::get_if<VarnelError>(&opened)) {
        std::fprintf(stderr, "open failed: %s\n", e->text().c_str());
        return 1;
    }
    // Refers to the handle inside opened, which therefore has to live until the end of main.
    auto& index = *std::get<std::unique_ptr<IndexHandle>>(opened);
    std::size_t names = index.shared().store->withNames([](const NamesTable& t) { return t.nameCount(); });
    std::printf("%zu names\n", names);
    std::vector<RootLabel> roots{{tree, ""}};
    auto now = std::chrono::system_clock::now().time_since_epoch();
    // Read once, so all queries of a run are built with the same time in whole seconds.
    QueryTime time{static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(now).count()), 0};

    std::vector<double> allSearch;
    std::vector<double> allQuery;
    for (const std::string& q : mix) {
        // Built outside the timed loop, so the search figures leave out the preparation of the
        // request. index.query() below gets the raw text instead, and whatever it does with it is
        // timed.
        SearchRequest request = makeSearchRequest(q, 20, time, roots);
        std::vector<double> search;
        std::vector<double> query;
        std::size_t hits = 0;
        double cpu = cpuMs();
        for (int i = 0; i < rounds; ++i) {
            auto s = Clock::now();
            // The lambda returns the result by value, so the timing includes producing it and
            // handing it out of withNames. Only the last round's count is kept for the report.
            hits = index.shared().store->withNames([&](const NamesTable& t) { return runQuery(request, t); }).size();
            search.push_back(ms(Clock::now() - s));
        }
        // Taken before the second loop starts, so the processor time covers the search rounds
        // alone.
        cpu = (cpuMs() - cpu) / rounds;
        for (int i = 0; i < rounds; ++i) {
            auto s = Clock::now();
            (void)index.query(q, 20);
            query.push_back(ms(Clock::now() - s));
        }
        // Raw samples are pooled for the closing line: with the default six queries and 30 rounds,
        // its percentiles come from 180 samples on each side.
        allSearch.insert(allSearch.end(), search.begin(), search.end());
        allQuery.insert(allQuery.end(), query.begin(), query.end());
        std::printf("%-12s search p50 %6.2f p95 %6.2f ms, %6.2f ms processor (%zu ranked) | query p50 %6.2f p95 %6.2f ms\n",
                    ("\"" + q + "\"").c_str(), percentile(search, 0.5), percentile(search, 0.95), cpu, hits,
                    percentile(query, 0.5), percentile(query, 0.95));
    }
    std::printf("mix          search p50 %6.2f p95 %6.2f ms | query p50 %6.2f p95 %6.2f ms\n", percentile(allSearch, 0.5),
                percentile(allSearch, 0.95), percentile(allQuery, 0.5), percentile(allQuery, 0.95));
    (void)index.close();
    return 0;
}
