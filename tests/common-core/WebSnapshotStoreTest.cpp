#include <filesystem>
#include <thread>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include "CommonCoreTestEnvironment.h"
#include "SnapshotHosts.h"
#include "common-core/HexDigest.h"
#include "common-core/WebSnapshotStore.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/Logger.h"
#include "support/TestSupport.h"

namespace orvalis {
namespace {

using namespace std::chrono;

// A second connection to the store's file, to look at what was written and to set up
// states (old timestamps, locks, failing triggers) that the store's own calls cannot.
class RawDatabase {
public:
    explicit RawDatabase(const std::string& path) {
        EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    }
    ~RawDatabase() { sqlite3_close(db_); }
    void exec(const std::string& sql) {
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
        sqlite3_free(error);
    }
    // The first column of each row, as text ("NULL" for null).
    std::vector<std::string> column(const std::string& sql) {
        std::vector<std::string> values;
        sqlite3_stmt* statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db_);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            values.push_back(text ? std::string(text, sqlite3_column_bytes(statement, 0)) : "NULL");
        }
        sqlite3_finalize(statement);
        return values;
    }
    std::string value(const std::string& sql) {
        const auto values = column(sql);
        return values.empty() ? "<no row>" : values.front();
    }

private:
    sqlite3* db_ = nullptr;
};

SnapshotMessage::GalleryImage image(const std::string& url, const std::string& bytes, std::int64_t order,
                                    const std::string& mime = "image/png") {
    return {url, mime, base64Encode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())),
            order};
}

std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

SnapshotMessage boatMessage() {
    return SnapshotMessage{"https://www.printables.test/model/1-boat/files/99",
                           "https://WWW.printables.test/model/1-boat/?lang=en",
                           "  boat.3mf \n",
                           " Boat ",
                           "Ann",
                           {image("https://media.printables.test/a.png", "AAA", 0),
                            image("https://media.printables.test/b.png", "BBB", 1)},
                           "www.printables.test",
                           " 2024-05-06T07:08:09Z "};
}

constexpr const char* kBoatDownloadKey = "https://www.printables.test/model/1-boat/files/99";
constexpr const char* kBoatPageKey = "https://www.printables.test/model/1-boat";

class WebSnapshotStoreTest : public ::testing::Test {
protected:
    WebSnapshotStoreTest() : store_(std::make_unique<WebSnapshotStore>(dir_.str())) {}
    std::string databasePath() const { return dir_.str() + "/web_snapshots.db"; }
    std::vector<std::string> imageColumn(const std::string& column, const std::string& page = kBoatPageKey) {
        return RawDatabase(databasePath())
            .column("SELECT " + column + " FROM web_snapshot_images WHERE source_page_url_norm = '" + page +
                    "' ORDER BY image_order;");
    }

    test::ScopedSnapshotHosts hosts_;
    test::TempDir dir_;
    std::unique_ptr<WebSnapshotStore> store_;
};

TEST_F(WebSnapshotStoreTest, SavedSnapshotIsFoundByItsDownloadAddress) {
    LogCapture capture;
    store_->saveSnapshot(boatMessage());
    const auto record = store_->findSnapshot({"https://WWW.Printables.test/model/1-boat/files/99/?ref=x#top"});
    ASSERT_TRUE(record);
    EXPECT_EQ(record->downloadURLNorm, kBoatDownloadKey);
    EXPECT_EQ(record->sourcePageURL, "https://WWW.printables.test/model/1-boat/?lang=en");
    EXPECT_EQ(record->sourcePageURLNorm, kBoatPageKey);
    EXPECT_EQ(record->sourceHost, SnapshotSourceHost::printables);
    EXPECT_EQ(record->downloadDisplayName, "boat.3mf");
    EXPECT_EQ(record->title, "Boat");
    EXPECT_EQ(record->author, "Ann");
    EXPECT_EQ(record->capturedAt, "2024-05-06T07:08:09Z");
    ASSERT_EQ(record->galleryImages.size(), 2u);
    EXPECT_EQ(record->galleryImages[0],
              (WebSnapshotGalleryImage{"https://media.printables.test/a.png", "https://media.printables.test/a.png",
                                       "image/png", bytesOf("AAA"), 0}));
    EXPECT_EQ(record->galleryImages[1].data, bytesOf("BBB"));
    EXPECT_EQ(imageColumn("blob_hash"), (std::vector<std::string>{HexDigest::sha256("AAA"), HexDigest::sha256("BBB")}));
    EXPECT_EQ(RawDatabase(databasePath()).value("SELECT source_host FROM web_snapshots;"), "printables.test");
    EXPECT_TRUE(capture.records().empty());
}

TEST_F(WebSnapshotStoreTest, BlankTextsAreStoredAsNull) {
    SnapshotMessage message = boatMessage();
    message.downloadDisplayName = " \t";
    message.title = "\n";
    message.author = std::nullopt;
    message.capturedAt = "  ";
    message.sourceHost = "elsewhere.example";
    store_->saveSnapshot(message);
    const auto record = store_->findSnapshot({kBoatDownloadKey});
    ASSERT_TRUE(record);
    EXPECT_EQ(record->downloadDisplayName, std::nullopt);
    EXPECT_EQ(record->title, std::nullopt);
    EXPECT_EQ(record->author, std::nullopt);
    EXPECT_EQ(record->capturedAt, std::nullopt);
    EXPECT_EQ(record->sourceHost, SnapshotSourceHost::unknown);
    EXPECT_EQ(RawDatabase(databasePath()).value("SELECT source_host FROM web_snapshots;"), "unknown");
    EXPECT_EQ(imageColumn("captured_at"), (std::vector<std::string>{"NULL", "NULL"}));
}

TEST_F(WebSnapshotStoreTest, TextsAreTrimmedOfUnicodeSpacesAndLineBreaks) {
    SnapshotMessage message = boatMessage();
    message.title = "\u3000\u00A0Boat \u00E9t\u00E9\u2029\r\n";
    message.author = "\u2003\u0085";
    message.downloadDisplayName = "\tboat.3mf\u202F";
    store_->saveSnapshot(message);
    const auto record = store_->findSnapshot({kBoatDownloadKey});
    ASSERT_TRUE(record);
    EXPECT_EQ(record->title, "Boat \u00E9t\u00E9");
    EXPECT_EQ(record->author, std::nullopt);
    EXPECT_EQ(record->downloadDisplayName, "boat.3mf");
}

TEST_F(WebSnapshotStoreTest, SavingTheSamePageAgainMergesIntoTheStoredRows) {
    store_->saveSnapshot(boatMessage());
    RawDatabase raw(databasePath());
    raw.exec("UPDATE web_snapshots SET created_at = '2001-01-01 00:00:00', last_accessed_at = '2001-01-01 00:00:00';");
    raw.exec("UPDATE web_snapshot_images SET created_at = '2001-01-01 00:00:00', "
             "last_accessed_at = '2001-01-01 00:00:00';");

    store_->saveSnapshot(boatMessage());
    EXPECT_EQ(raw.value("SELECT count(*) FROM web_snapshots;"), "1");
    EXPECT_EQ(raw.value("SELECT created_at FROM web_snapshots;"), "2001-01-01 00:00:00");
    EXPECT_NE(raw.value("SELECT last_accessed_at FROM web_snapshots;"), "2001-01-01 00:00:00");
    EXPECT_EQ(imageColumn("image_order"), (std::vector<std::string>{"0", "1"}));
    EXPECT_EQ(imageColumn("blob"), (std::vector<std::string>{"AAA", "BBB"}));
    EXPECT_EQ(imageColumn("created_at"), (std::vector<std::string>(2, "2001-01-01 00:00:00")));
    for (const auto& accessed : imageColumn("last_accessed_at")) EXPECT_NE(accessed, "2001-01-01 00:00:00");

    // A later snapshot replaces every text, absent ones included; an image whose address,
    // type and bytes are unchanged keeps its stored capture time, a changed one takes all.
    SnapshotMessage later = boatMessage();
    later.author = std::nullopt;
    later.title = "Boat v2";
    later.capturedAt = "2025-01-01T00:00:00Z";
    later.galleryImages[0] = image("https://media.printables.test/a.png", "AAA2", 0);
    store_->saveSnapshot(later);
    const auto record = store_->findSnapshot({kBoatDownloadKey});
    ASSERT_TRUE(record);
    EXPECT_EQ(record->author, std::nullopt);
    EXPECT_EQ(record->title, "Boat v2");
    EXPECT_EQ(record->capturedAt, "2025-01-01T00:00:00Z");
    EXPECT_EQ(imageColumn("blob"), (std::vector<std::string>{"AAA2", "BBB"}));
    EXPECT_EQ(imageColumn("captured_at"), (std::vector<std::string>{"2025-01-01T00:00:00Z", "2024-05-06T07:08:09Z"}));
    EXPECT_EQ(raw.value("SELECT created_at FROM web_snapshots;"), "2001-01-01 00:00:00");
}

// With the same bytes, an image position is rewritten whole (address text, type, capture
// time) when its address key or its media type changed; an address that differs only in
// what the key leaves out keeps the stored row, its address text and capture time included.
TEST_F(WebSnapshotStoreTest, AnImageRowIsRewrittenWhenOnlyItsAddressOrTypeChanged) {
    struct Case {
        const char* name;
        std::string url;
        std::string mime;
        bool rewritten;
    };
    const Case cases[] = {
        {"another address", "https://media.printables.test/moved.png", "image/png", true},
        {"another media type", "https://media.printables.test/a.png", "image/webp", true},
        {"the same address key", "https://MEDIA.printables.test/a.png?w=100", "image/png", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store_->saveSnapshot(boatMessage());
        ASSERT_EQ(imageColumn("source_url").front(), "https://media.printables.test/a.png");
        SnapshotMessage later = boatMessage();
        later.capturedAt = "2025-01-01T00:00:00Z";
        later.galleryImages[0] = image(c.url, "AAA", 0, c.mime);
        store_->saveSnapshot(later);

        const std::string url = c.rewritten ? c.url : "https://media.printables.test/a.png";
        EXPECT_EQ(imageColumn("source_url_norm").front(), url);
        EXPECT_EQ(imageColumn("source_url").front(), url);
        EXPECT_EQ(imageColumn("mime").front(), c.rewritten ? c.mime : "image/png");
        EXPECT_EQ(imageColumn("captured_at").front(), c.rewritten ? "2025-01-01T00:00:00Z" : "2024-05-06T07:08:09Z");
        EXPECT_EQ(imageColumn("blob").front(), "AAA");
    }
}

TEST_F(WebSnapshotStoreTest, ShrunkenGalleryLosesItsSurplusPositions) {
    SnapshotMessage message = boatMessage();
    message.galleryImages.clear();
    for (int order = 0; order < 5; ++order)
        message.galleryImages.push_back(
            image("https://media.printables.test/" + std::to_string(order) + ".png", "img" + std::to_string(order), order));
    store_->saveSnapshot(message);
    EXPECT_EQ(imageColumn("image_order"), (std::vector<std::string>{"0", "1", "2", "3", "4"}));
    message.galleryImages.resize(3);
    store_->saveSnapshot(message);
    EXPECT_EQ(imageColumn("image_order"), (std::vector<std::string>{"0", "1", "2"}));
    message.galleryImages.clear();
    store_->saveSnapshot(message);
    EXPECT_TRUE(imageColumn("image_order").empty());
}

TEST_F(WebSnapshotStoreTest, DuplicateAddressesKeepTheFirstInGalleryOrder) {
    SnapshotMessage message = boatMessage();
    message.galleryImages = {
        image("https://media.printables.test/b.png", "B-late", 2),
        image("https://MEDIA.printables.test/a.png?w=100", "A-second", 1),
        image("https://media.printables.test/a.png", "A-first", 1),
        image("https://media.printables.test/a.png", "A-zero", 0),
    };
    store_->saveSnapshot(message);
    // Sorted: A-zero (0), A-second (1), A-first (1, later in the message), B-late (2);
    // the two later "a.png" images are dropped.
    EXPECT_EQ(imageColumn("image_order"), (std::vector<std::string>{"0", "2"}));
    EXPECT_EQ(imageColumn("blob"), (std::vector<std::string>{"A-zero", "B-late"}));
}

TEST_F(WebSnapshotStoreTest, OrdersWithGapsKeepTheImagesJustWritten) {
    SnapshotMessage message = boatMessage();
    message.galleryImages = {image("https://media.printables.test/1.png", "one", 1),
                             image("https://media.printables.test/2.png", "two", 2)};
    store_->saveSnapshot(message);
    EXPECT_EQ(imageColumn("image_order"), (std::vector<std::string>{"1", "2"}));
    message.galleryImages = {image("https://media.printables.test/1.png", "one", 1)};
    store_->saveSnapshot(message);
    EXPECT_EQ(imageColumn("image_order"), (std::vector<std::string>{"1"}));
}

TEST_F(WebSnapshotStoreTest, InvalidImagesAreSkippedButCountTowardsTheBound) {
    SnapshotMessage message = boatMessage();
    message.galleryImages = {image("https://m.test/0.png", "old0", 0), image("https://m.test/1.png", "old1", 1),
                             image("https://m.test/2.png", "old2", 2), image("https://m.test/3.png", "old3", 3)};
    store_->saveSnapshot(message);
    message.galleryImages = {image("https://m.test/0.png", "new0", 0), image("https://m.test/1.png", "x", 1),
                             image("https://m.test/2.png", "", 2)};
    message.galleryImages[1].base64 = "not base64!";  // invalid: skipped
    // message.galleryImages[2] decodes to no bytes: skipped too; both still count.
    LogCapture capture;
    store_->saveSnapshot(message);
    EXPECT_TRUE(capture.records().empty());
    EXPECT_EQ(imageColumn("image_order"), (std::vector<std::string>{"0", "1", "2"}));
    EXPECT_EQ(imageColumn("blob"), (std::vector<std::string>{"new0", "old1", "old2"}));
}

TEST_F(WebSnapshotStoreTest, UnparsableAddressesAreStoredAsSent) {
    SnapshotMessage message = boatMessage();
    message.downloadURL = "https://d.test/%zz/file";
    message.sourcePageURL = "https://p.test/%zz";
    store_->saveSnapshot(message);
    RawDatabase raw(databasePath());
    EXPECT_EQ(raw.value("SELECT download_url_norm FROM web_snapshots;"), "https://d.test/%zz/file");
    EXPECT_EQ(raw.value("SELECT source_page_url_norm FROM web_snapshots;"), "https://p.test/%zz");
    const auto bySlug = store_->findSnapshots("file");
    ASSERT_EQ(bySlug.size(), 1u);
    EXPECT_EQ(bySlug[0].galleryImages.size(), 2u);
    // An exact lookup never falls back to the text as sent.
    EXPECT_EQ(store_->findSnapshot({"https://d.test/%zz/file"}), std::nullopt);
}

TEST_F(WebSnapshotStoreTest, ExactLookupNormalisesCandidatesAndMarksTheRowAccessed) {
    store_->saveSnapshot(boatMessage());
    RawDatabase raw(databasePath());
    raw.exec("UPDATE web_snapshots SET last_accessed_at = '2001-01-01 00:00:00';");
    for (const std::string candidate : {"https://www.PRINTABLES.test/model/1-boat/files/99",
                                        "https://www.printables.test/model/1-boat/files/99?x=1",
                                        "https://www.printables.test/model/1-boat/files/99/"}) {
        SCOPED_TRACE(candidate);
        raw.exec("UPDATE web_snapshots SET last_accessed_at = '2001-01-01 00:00:00';");
        const auto record = store_->findSnapshot({"%zz", " ", candidate});
        ASSERT_TRUE(record);
        EXPECT_EQ(record->downloadURLNorm, kBoatDownloadKey);
        EXPECT_NE(raw.value("SELECT last_accessed_at FROM web_snapshots;"), "2001-01-01 00:00:00");
    }
    EXPECT_EQ(store_->findSnapshot({"https://www.printables.test/model/1-boat/files/98"}), std::nullopt);
    EXPECT_EQ(store_->findSnapshot({}), std::nullopt);
}

// On a damaged file every query fails to prepare and says so; candidates that do not
// normalise end the lookup before any query.
TEST(WebSnapshotStoreFailureTest, CandidatesThatDoNotNormaliseNeverReachTheDatabase) {
    test::TempDir dir;
    dir.write("web_snapshots.db", std::string(4096, 'x'));
    WebSnapshotStore store(dir.str());
    LogCapture capture;
    EXPECT_EQ(store.findSnapshot({"", " \n", "https://x.test/%zz"}), std::nullopt);
    EXPECT_TRUE(capture.records().empty());
    EXPECT_EQ(store.findSnapshot({"https://x.test/a"}), std::nullopt);
    EXPECT_EQ(capture.messages("WebSnapshotStore"), (std::vector<std::string>{"准备查询语句失败: <private>"}));
}

TEST_F(WebSnapshotStoreTest, SlugLookupMatchesTheKeyOrItsLastSegments) {
    auto save = [&](const std::string& download, const std::optional<std::string>& captured) {
        SnapshotMessage message = boatMessage();
        message.downloadURL = download;
        message.capturedAt = captured.value_or("");
        store_->saveSnapshot(message);
    };
    save("https://a.test/models/abc", "2024-01-01");
    save("abc", "2024-06-01");
    save("https://b.test/x/ABC", std::nullopt);
    save("https://a.test/models/xabc", "2025-01-01");
    save("https://a.test/abc/more", "2025-01-01");
    const auto found = store_->findSnapshots("abc");
    std::vector<std::string> keys;
    for (const auto& record : found) keys.push_back(record.downloadURLNorm);
    EXPECT_EQ(keys, (std::vector<std::string>{"abc", "https://a.test/models/abc", "https://b.test/x/ABC"}));
    EXPECT_EQ(found[0].galleryImages.size(), 2u);
    EXPECT_TRUE(store_->findSnapshots("nothing").empty());
    // The slug is a pattern: its wildcards are not escaped.
    EXPECT_EQ(store_->findSnapshots("a_c").size(), 2u);
}

TEST_F(WebSnapshotStoreTest, TimeLookupUsesCreationAndLastAccessSeconds) {
    SnapshotMessage first = boatMessage();
    SnapshotMessage second = boatMessage();
    second.downloadURL = "https://www.printables.test/model/2";
    store_->saveSnapshot(first);
    store_->saveSnapshot(second);
    RawDatabase raw(databasePath());
    raw.exec("UPDATE web_snapshots SET created_at = '2024-05-06 07:08:09', last_accessed_at = '2024-05-06 09:00:00' "
             "WHERE download_url_norm = '" + std::string(kBoatDownloadKey) + "';");
    raw.exec("UPDATE web_snapshots SET created_at = '2024-05-01 00:00:00', last_accessed_at = '2024-05-06 07:08:11' "
             "WHERE download_url_norm = 'https://www.printables.test/model/2';");

    const auto at = [](int hour, int minute, int second, int millisecond) {
        return sys_days{year{2024} / May / 6} + hours{hour} + minutes{minute} + seconds{second} +
               milliseconds{millisecond};
    };
    auto count = [&](system_clock::time_point date, std::int64_t window) {
        return store_->findRecentSnapshots(time_point_cast<system_clock::duration>(date), window).size();
    };
    EXPECT_EQ(count(at(7, 8, 9, 500), 0), 1u);  // same second as the first's creation
    EXPECT_EQ(count(at(7, 8, 10, 0), 0), 0u);
    EXPECT_EQ(count(at(7, 8, 10, 0), 1), 2u);   // creation of one, last access of the other
    EXPECT_EQ(count(at(9, 0, 0, 0), 0), 1u);    // last access
    EXPECT_EQ(count(at(12, 0, 0, 0), 3600), 0u);
    EXPECT_EQ(count(at(12, 0, 0, 0), 6 * 86400), 2u);
    EXPECT_EQ(count(at(7, 8, 9, 0), -1), 0u);
    const auto records = store_->findRecentSnapshots(time_point_cast<system_clock::duration>(at(7, 8, 9, 0)), 0);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].downloadURLNorm, kBoatDownloadKey);
    EXPECT_EQ(records[0].galleryImages.size(), 2u);
    // Lookups by time leave the access time alone.
    EXPECT_EQ(raw.value("SELECT last_accessed_at FROM web_snapshots WHERE download_url_norm = '" +
                        std::string(kBoatDownloadKey) + "';"),
              "2024-05-06 09:00:00");
}

TEST(WebSnapshotStoreDateTest, FormatsISO8601WithMilliseconds) {
    struct Case {
        system_clock::time_point date;
        std::string text;
    };
    const Case cases[] = {
        {system_clock::time_point{}, "1970-01-01T00:00:00.000Z"},
        {sys_days{year{2024} / May / 6} + 7h + 8min + 9s + 123ms, "2024-05-06T07:08:09.123Z"},
        {system_clock::time_point{} - 1ms, "1969-12-31T23:59:59.999Z"},
        {system_clock::time_point{} + 999999us, "1970-01-01T00:00:00.999Z"},
        {sys_days{year{2262} / 1 / 1} + 23h + 59min, "2262-01-01T23:59:00.000Z"},
    };
    for (const auto& c : cases) EXPECT_EQ(WebSnapshotStore::iso8601(c.date), c.text);
}

TEST_F(WebSnapshotStoreTest, ConcurrentSavesLoseNothing) {
    constexpr int kThreads = 4;
    constexpr int kPagesPerThread = 10;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int page = 0; page < kPagesPerThread; ++page) {
                SnapshotMessage message = boatMessage();
                const std::string name = std::to_string(t) + "-" + std::to_string(page);
                message.downloadURL = "https://www.printables.test/model/" + name + "/file";
                message.sourcePageURL = "https://www.printables.test/model/" + name;
                message.galleryImages = {image("https://m.test/" + name + "/a.png", name + "a", 0),
                                         image("https://m.test/" + name + "/b.png", name + "b", 1)};
                store_->saveSnapshot(message);
                (void)store_->findSnapshots(name);
            }
        });
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t)
        for (int page = 0; page < kPagesPerThread; ++page) {
            const std::string name = std::to_string(t) + "-" + std::to_string(page);
            const auto record = store_->findSnapshot({"https://www.printables.test/model/" + name + "/file"});
            ASSERT_TRUE(record) << name;
            ASSERT_EQ(record->galleryImages.size(), 2u) << name;
            EXPECT_EQ(record->galleryImages[1].data, bytesOf(name + "b"));
        }
    EXPECT_EQ(RawDatabase(databasePath()).value("SELECT count(*) FROM web_snapshot_images;"),
              std::to_string(2 * kThreads * kPagesPerThread));
}

TEST_F(WebSnapshotStoreTest, FailureInsideASaveLeavesTheStoredPageAsItWas) {
    store_->saveSnapshot(boatMessage());
    RawDatabase raw(databasePath());
    raw.exec("CREATE TRIGGER refuse_second_image BEFORE INSERT ON web_snapshot_images WHEN NEW.image_order = 1 "
             "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    SnapshotMessage later = boatMessage();
    later.title = "Changed";
    later.galleryImages = {image("https://media.printables.test/a.png", "NEW", 0),
                           image("https://media.printables.test/b.png", "NEW", 1)};
    LogCapture capture;
    store_->saveSnapshot(later);
    EXPECT_EQ(capture.messages("WebSnapshotStore"),
              (std::vector<std::string>{"执行图片写入失败（order=1）: <private>"}));
    EXPECT_EQ(raw.value("SELECT title FROM web_snapshots;"), "Boat");
    EXPECT_EQ(imageColumn("blob"), (std::vector<std::string>{"AAA", "BBB"}));

    // The store is not stuck in the failed transaction.
    raw.exec("DROP TRIGGER refuse_second_image;");
    store_->saveSnapshot(later);
    EXPECT_EQ(raw.value("SELECT title FROM web_snapshots;"), "Changed");
}

TEST_F(WebSnapshotStoreTest, LockedDatabaseRefusesTheSaveAndKeepsItsRows) {
    store_->saveSnapshot(boatMessage());
    RawDatabase other(databasePath());
    other.exec("BEGIN IMMEDIATE TRANSACTION;");
    SnapshotMessage later = boatMessage();
    later.title = "Changed";
    LogCapture capture;
    store_->saveSnapshot(later);
    EXPECT_EQ(capture.messages("WebSnapshotStore"), (std::vector<std::string>{"开始事务失败: <private>"}));
    other.exec("ROLLBACK;");
    const auto record = store_->findSnapshot({kBoatDownloadKey});
    ASSERT_TRUE(record);
    EXPECT_EQ(record->title, "Boat");
    EXPECT_EQ(record->galleryImages.size(), 2u);
}

TEST(WebSnapshotStoreFailureTest, DamagedFileAnswersWithNothingAndStaysUntouched) {
    test::TempDir dir;
    const std::string garbage(8192, 'x');
    const std::string path = dir.write("web_snapshots.db", garbage);
    LogCapture capture;
    WebSnapshotStore store(dir.str());
    store.saveSnapshot(boatMessage());
    EXPECT_EQ(store.findSnapshot({kBoatDownloadKey}), std::nullopt);
    EXPECT_TRUE(store.findSnapshots("99").empty());
    EXPECT_TRUE(store.findRecentSnapshots(system_clock::now(), 60).empty());
    EXPECT_EQ(capture.messages("WebSnapshotStore"),
              (std::vector<std::string>{"创建数据表失败: <private>", "开始事务失败: <private>",
                                        "准备查询语句失败: <private>", "准备按 slug 查找快照语句失败: <private>",
                                        "准备按时间查找快照语句失败: <private>"}));
    EXPECT_EQ(test::readText(path), garbage);
}

TEST(WebSnapshotStoreFailureTest, UnavailableContainerAnswersWithNothing) {
    LogCapture capture;
    WebSnapshotStore store(std::nullopt);
    store.saveSnapshot(boatMessage());
    EXPECT_EQ(store.findSnapshot({kBoatDownloadKey}), std::nullopt);
    EXPECT_TRUE(store.findSnapshots("99").empty());
    EXPECT_TRUE(store.findRecentSnapshots(system_clock::now(), 60).empty());
    EXPECT_EQ(capture.messages("WebSnapshotStore"),
              (std::vector<std::string>{"无法访问 App Group 容器: <private>"}));
}

TEST(WebSnapshotStoreFailureTest, UnopenableFileLogsOnce) {
    test::TempDir dir;
    std::filesystem::create_directory(dir.path() / "web_snapshots.db");  // a folder where the file belongs
    LogCapture capture;
    WebSnapshotStore store(dir.str());
    store.saveSnapshot(boatMessage());
    EXPECT_EQ(store.findSnapshot({kBoatDownloadKey}), std::nullopt);
    EXPECT_EQ(capture.messages("WebSnapshotStore"), (std::vector<std::string>{"打开 SQLite 失败: <private>"}));
}

TEST(WebSnapshotStoreSharedTest, LivesInTheGroupContainerOfTheDataHome) {
    test::ScopedSnapshotHosts hosts;
    WebSnapshotStore& store = WebSnapshotStore::shared();
    EXPECT_EQ(&store, &WebSnapshotStore::shared());
    store.saveSnapshot(boatMessage());
    EXPECT_TRUE(std::filesystem::is_regular_file(test::testDataHome() + "/group.com.velmorrow.Kestrada/web_snapshots.db"));
    const auto record = store.findSnapshot({kBoatDownloadKey});
    ASSERT_TRUE(record);
    EXPECT_EQ(record->galleryImages.size(), 2u);
}

}  // namespace
}  // namespace orvalis
