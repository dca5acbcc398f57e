// Damage to the files of a store: bytes flipped, zeroed, cut off, files deleted. Every outcome is the
// intact answer or an error that names the damaged file; never a wrong or a shortened answer.

#include <filesystem>
#include <functional>
#include <map>
#include <variant>

#include <gtest/gtest.h>

#include "kestrin/SegmentedIndex.h"
#include "TestSupport.h"
#include "Wal.h"

namespace qel::kestrin {
namespace {

using testing::entry;
using Listing = std::map<std::string, std::string>;

struct Mutation {
    std::string name;
    // Changes the bytes of the file; nullopt deletes it.
    std::function<std::optional<std::string>(std::string)> apply;
    // Touches only the journal's last record: a torn write looks the same, so the store may answer
    // as if that record had never been written.
    bool mayCutLastRecord = false;
};

std::vector<Mutation> mutationsFor(std::size_t size) {
    std::vector<Mutation> out;
    for (std::size_t at : {std::size_t{0}, std::size_t{1}, std::size_t{4}, std::size_t{9}, size / 3, size / 2, size - 5, size - 1}) {
        if (at >= size) continue;
        out.push_back({"flip@" + std::to_string(at), [at](std::string b) -> std::optional<std::string> {
                           b[at] = static_cast<char>(b[at] ^ 0x10);
                           return b;
                       }});
    }
    for (std::size_t at : {std::size_t{0}, size / 2, size >= 16 ? size - 16 : 0}) {
        out.push_back({"zero16@" + std::to_string(at), [at](std::string b) -> std::optional<std::string> {
                           for (std::size_t i = at; i < std::min(b.size(), at + 16); ++i) b[i] = 0;
                           return b;
                       }});
    }
    for (std::size_t length : {std::size_t{0}, std::size_t{1}, size / 2, size - 1}) {
        if (length >= size) continue;
        out.push_back({"cut@" + std::to_string(length), [length](std::string b) -> std::optional<std::string> {
                           return b.substr(0, length);
                       }});
    }
    out.push_back({"delete", [](std::string) -> std::optional<std::string> { return std::nullopt; }});
    return out;
}

class CorruptionTest : public ::testing::Test {
protected:
    void SetUp() override {
        StoreOptions options;
        options.mergeFanIn = 100;  // keep the Segments apart
        auto store = SegmentedIndex::open(original(), options);
        ASSERT_TRUE(store);
        auto& s = *store.value();
        std::vector<StoreEntry> batch;
        for (int i = 0; i < 150; ++i) batch.push_back(entry("/one/" + std::to_string(i), "v" + std::to_string(i)));
        ASSERT_TRUE(s.insertEntries(batch).isOk());
        ASSERT_TRUE(s.waitForFlush().isOk());
        batch.clear();
        for (int i = 0; i < 150; i += 2) batch.push_back(entry("/one/" + std::to_string(i), "w" + std::to_string(i)));
        ASSERT_TRUE(s.insertEntries(batch).isOk());
        for (int i = 1; i < 40; i += 3) ASSERT_TRUE(s.remove("/one/" + std::to_string(i)).isOk());
        ASSERT_TRUE(s.waitForFlush().isOk());
        ASSERT_TRUE(s.removePrefix(std::nullopt, "/one/7").isOk());
        ASSERT_TRUE(s.insertEntries({entry("/two/a", "x"), entry("/two/b", "y")}).isOk());
        ASSERT_TRUE(s.syncWal().isOk());
        store.value().reset();
        // Opening replays the journal: the intact answer comes from a copy.
        std::filesystem::copy(original(), scratch_ / "probe");
        intact_ = answer(scratch_ / "probe");
        ASSERT_TRUE(intact_);
        ASSERT_GT(intact_->size(), 100u);
    }

    std::string original() const { return scratch_ / "original"; }

    // The listing of a store, or the text of the error it gave.
    static std::variant<Listing, std::string> attempt(const std::string& dir) {
        StoreOptions options;
        options.mergeFanIn = 100;
        auto store = SegmentedIndex::open(dir, options);
        if (!store) return store.error().text();
        store.value()->waitForRecovery();
        auto listed = store.value()->lookup("");
        if (!listed) return listed.error().text();
        Listing out;
        for (const auto& e : listed.value()) out[e.key] = e.value;
        return out;
    }
    static std::optional<Listing> answer(const std::string& dir) {
        auto got = attempt(dir);
        if (auto* listing = std::get_if<Listing>(&got)) return *listing;
        return std::nullopt;
    }

    // Runs every mutation on every file whose name passes `pick`; with `withoutChecksums`, on a copy
    // whose checksum files are gone too.
    void campaign(const std::function<bool(const std::string&)>& pick,
                  const std::function<std::vector<Mutation>(const std::string&, std::size_t)>& mutations,
                  bool withoutChecksums = false) {
        int checked = 0;
        for (const std::string& name : testing::listNames(original())) {
            if (!pick(name)) continue;
            std::string bytes = testing::readFile(original() + "/" + name);
            for (const Mutation& m : mutations(name, bytes.size())) {
                SCOPED_TRACE(name + " " + m.name);
                std::string dir = scratch_ / ("case" + std::to_string(checked++));
                std::filesystem::copy(original(), dir);
                auto changed = m.apply(bytes);
                if (changed) {
                    testing::writeFile(dir + "/" + name, *changed);
                } else {
                    std::filesystem::remove(dir + "/" + name);
                }
                if (withoutChecksums) {
                    for (const std::string& other : testing::listNames(dir)) {
                        if (other.size() > 4 && other.substr(other.size() - 4) == ".sum") std::filesystem::remove(dir + "/" + other);
                    }
                }
                auto got = attempt(dir);
                if (withoutChecksums) {
                    // No answer can be trusted: the store is damage.
                    auto* text = std::get_if<std::string>(&got);
                    ASSERT_TRUE(text) << "an answer of " << std::get<Listing>(got).size() << " keys";
                    EXPECT_NE(text->find("damaged store file"), std::string::npos) << *text;
                } else if (auto* text = std::get_if<std::string>(&got)) {
                    EXPECT_NE(text->find(name), std::string::npos) << "the error does not name the file: " << *text;
                } else if (m.mayCutLastRecord && std::get<Listing>(got) != *intact_) {
                    EXPECT_EQ(std::get<Listing>(got), withoutLastRecord_) << "neither intact nor a clean cut";
                } else {
                    EXPECT_EQ(std::get<Listing>(got), *intact_) << "a wrong or shortened answer";
                }
                std::filesystem::remove_all(dir);
            }
        }
        EXPECT_GT(checked, 0);
    }

    testing::ScratchDir scratch_;
    std::optional<Listing> intact_;
    Listing withoutLastRecord_;
};

TEST_F(CorruptionTest, EveryFileOfASegmentIsIntactOrNamedWhenDamaged) {
    for (const char* ext : {".seg", ".dat", ".post", ".meta", ".sum"}) {
        SCOPED_TRACE(ext);
        campaign([&](const std::string& name) { return name.size() > 4 && name.substr(name.find('.')) == ext; },
                 [](const std::string&, std::size_t size) { return mutationsFor(size); });
    }
}

// Without their checksum files no damaged Segment gives an answer, wrong, short or whole.
TEST_F(CorruptionTest, SegmentsWithoutTheirChecksumFilesAreDamage) {
    for (const char* ext : {".seg", ".dat", ".post", ".meta"}) {
        SCOPED_TRACE(ext);
        campaign([&](const std::string& name) { return name.size() > 4 && name.substr(name.find('.')) == ext; },
                 [](const std::string&, std::size_t size) { return mutationsFor(size); }, true);
    }
}

// Each journal record stands between its length and checksum records. A changed byte is an error that names the
// journal, also within the last record, which only zeros up to the end cut as a torn write would;
// never a changed entry.
TEST_F(CorruptionTest, EveryDamagedJournalByteIsNamedOrZerosCutOnlyTheLastRecord) {
    std::string journal = testing::readFile(original() + "/journal.wal");
    WalContents contents = readWal(original() + "/journal.wal");
    ASSERT_EQ(contents.entries.size(), 2u);
    ASSERT_FALSE(contents.damage || contents.tornTail);
    // The tombstone comes first (rotation journals it again), then "/two/a" and "/two/b".
    // Where the first entry record and the last record's length record start.
    std::size_t second = kJournalHeaderSize + encodePrefixTombstoneRecord(std::nullopt, "/one/7", 1).size() +
                         kRecordFramingSize + kLengthRecordSize;
    std::size_t last = journal.size() - encodeEntryRecord("/two/b", "y", {}).size() - kRecordFramingSize;
    {
        std::string dir = scratch_ / "cut";
        std::filesystem::copy(original(), dir);
        testing::writeFile(dir + "/journal.wal", journal.substr(0, last));
        auto cut = answer(dir);
        ASSERT_TRUE(cut);
        withoutLastRecord_ = *cut;
        ASSERT_EQ(withoutLastRecord_.count("/two/b"), 0u);
    }
    campaign([](const std::string& name) { return name == "journal.wal"; },
             [&](const std::string&, std::size_t size) {
                 std::vector<Mutation> out;
                 // Every byte is flipped in the reader's own test; here a spread of them through a store.
                 for (std::size_t at = 0; at < size; at += 7) {
                     for (std::uint8_t mask : {0x02, 0x10}) {
                         out.push_back({"flip" + std::to_string(mask) + "@" + std::to_string(at),
                                        [at, mask](std::string b) -> std::optional<std::string> {
                                            b[at] = static_cast<char>(b[at] ^ mask);
                                            return b;
                                        }});
                     }
                 }
                 out.push_back({"kind", [second](std::string b) -> std::optional<std::string> {
                                    b[second] = 7;
                                    return b;
                                }});
                 out.push_back({"zero-middle", [second](std::string b) -> std::optional<std::string> {
                                    for (std::size_t i = second; i < second + 60 && i < b.size(); ++i) b[i] = 0;
                                    return b;
                                }});
                 out.push_back({"reserved", [last](std::string b) -> std::optional<std::string> {
                                    b[last - kChecksumRecordSize - 2] = 1;  // the first entry's reserved bytes
                                    return b;
                                }});
                 out.push_back({"sequence", [second](std::string b) -> std::optional<std::string> {
                                    // the high byte of the first entry record's sequence number
                                    std::size_t keyLength = static_cast<std::uint8_t>(b[second + 1]);
                                    std::size_t valueAt = second + 5 + keyLength;
                                    std::size_t valueLength = static_cast<std::uint8_t>(b[valueAt]);
                                    b[valueAt + 4 + valueLength + 7] = 0x7F;
                                    return b;
                                }});
                 out.push_back({"zeroed-tail", [last](std::string b) -> std::optional<std::string> {
                                    for (std::size_t i = last; i < b.size(); ++i) b[i] = 0;
                                    return b;
                                },
                                true});
                 return out;
             });
}

}  // namespace
}  // namespace qel::kestrin
