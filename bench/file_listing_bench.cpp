// A 10,000-entry directory listing as a pane receives it: the strict decoder, the full paths
// filled in and the sort by name, against a bare nlohmann parse of the same text and a std::sort
// of its entries by lower-cased name.
#include <algorithm>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "bench/compare.h"
#include "ui/models/file_listing.h"

namespace {

constexpr int kEntries = 10'000;

// Directories and files of mixed case and length, in no order, as a lister gives them.
std::string listingText() {
    nlohmann::ordered_json entries = nlohmann::ordered_json::array();
    for (int i = 0; i < kEntries; ++i) {
        const int scrambled = (i * 7919) % kEntries;
        const bool directory = i % 10 == 0;
        std::string name = (i % 3 == 0 ? "Report_" : i % 3 == 1 ? "photo-" : "Notes ") + std::to_string(scrambled);
        if (!directory) name += i % 2 ? ".JPG" : ".txt";
        entries.push_back({{"entry_type", directory ? 0 : 4},
                           {"modified_time", 1'700'000'000 + scrambled},
                           {"name", name},
                           {"size", scrambled * 37}});
    }
    return nlohmann::ordered_json{{"id", 0}, {"path", "/home/me/Pictures"}, {"entries", entries}}.dump();
}

void Listing10000(benchmark::State& state) {
    const std::string text = listingText();
    quillmar::bench::compare(
        state,
        [&] {
            auto listing = quillmar::model::FileDirectory::fromJson(text);
            if (!listing || listing->entries.size() != kEntries) state.SkipWithError("the listing did not decode");
            listing->format(false, quillmar::model::SortBy::name);
            benchmark::DoNotOptimize(listing->entries.data());
        },
        [&] {
            const nlohmann::json parsed = nlohmann::json::parse(text);
            const nlohmann::json& entries = parsed.at("entries");
            std::vector<std::pair<std::string, size_t>> keyed;
            keyed.reserve(entries.size());
            for (size_t i = 0; i < entries.size(); ++i) {
                std::string name = entries[i].at("name").get<std::string>();
                std::transform(name.begin(), name.end(), name.begin(),
                               [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
                keyed.emplace_back(std::move(name), i);
            }
            std::sort(keyed.begin(), keyed.end());
            benchmark::DoNotOptimize(keyed.data());
        });
}

BENCHMARK(Listing10000)->Unit(benchmark::kMillisecond);

}  // namespace

