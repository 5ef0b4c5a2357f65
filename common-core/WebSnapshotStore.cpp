/*
 * Keeps web page snapshots in an SQLite database inside the application group container.
 * web_snapshots holds one row per normalised download address, and web_snapshot_images holds
 * gallery images keyed by normalised page address and position. Every public call does its work
 * inside queue_.sync, so calls are serialised; readRecord and loadImages are called here only from
 * within those calls. saveSnapshot writes a message in one immediate transaction: the snapshot
 * row, each decodable image, then the removal of positions the save no longer covers. When the
 * container or the database cannot be opened, db_ stays null and every call does nothing or
 * returns empty.
 */
#include "common-core/WebSnapshotStore.h"

#include <algorithm>
#include <ctime>
#include <numeric>

#include <sqlite3.h>

#include "common-core/AppGroupContainer.h"
#include "common-core/AppLog.h"
#include "common-core/HexDigest.h"
#include "common-core/SnapshotURLNormalizer.h"
#include "platform/foundation/TextTrim.h"

namespace orvalis {
namespace {

// Created on first use and shared by all stores.
const Logger& storeLog() {
    static const Logger logger = AppLog::logger("WebSnapshotStore");
    return logger;
}

// Run on every open; IF NOT EXISTS makes that harmless for an existing file. Images are tied to
// snapshots only by the page key, with no foreign key, so several download addresses of one page
// share one image set.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS web_snapshots (
    download_url_norm TEXT PRIMARY KEY,
    source_page_url TEXT NOT NULL,
    source_page_url_norm TEXT NOT NULL,
    source_host TEXT NOT NULL,
    download_display_name TEXT,
    title TEXT,
    author TEXT,
    captured_at TIMESTAMP,
    created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
    last_accessed_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP
);
CREATE INDEX IF NOT EXISTS idx_web_snapshots_source_page_url_norm ON web_snapshots(source_page_url_norm);
CREATE INDEX IF NOT EXISTS idx_web_snapshots_created ON web_snapshots(created_at);
CREATE INDEX IF NOT EXISTS idx_web_snapshots_last_accessed ON web_snapshots(last_accessed_at);
CREATE INDEX IF NOT EXISTS idx_web_snapshots_captured ON web_snapshots(captured_at);
CREATE TABLE IF NOT EXISTS web_snapshot_images (
    source_page_url_norm TEXT NOT NULL,
    image_order INTEGER NOT NULL,
    source_url_norm TEXT NOT NULL,
    source_url TEXT NOT NULL,
    mime TEXT NOT NULL,
    blob BLOB NOT NULL,
    blob_hash TEXT NOT NULL,
    captured_at TIMESTAMP,
    created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
    last_accessed_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
    PRIMARY KEY (source_page_url_norm, image_order)
);
CREATE INDEX IF NOT EXISTS idx_web_snapshot_images_source_page ON web_snapshot_images(source_page_url_norm);
CREATE INDEX IF NOT EXISTS idx_web_snapshot_images_created ON web_snapshot_images(created_at);
CREATE INDEX IF NOT EXISTS idx_web_snapshot_images_last_accessed ON web_snapshot_images(last_accessed_at);
)sql";

// created_at is left out of the update, so it keeps the first save's time while last_accessed_at
// moves on; optional columns are overwritten, with NULL when a value is now absent.
constexpr const char* kUpsertSnapshot = R"sql(
INSERT INTO web_snapshots (download_url_norm, source_page_url, source_page_url_norm, source_host,
                           download_display_name, title, author, captured_at, created_at, last_accessed_at)
VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)
ON CONFLICT(download_url_norm) DO UPDATE SET
    source_page_url = excluded.source_page_url,
    source_page_url_norm = excluded.source_page_url_norm,
    source_host = excluded.source_host,
    download_display_name = excluded.download_display_name,
    title = excluded.title,
    author = excluded.author,
    captured_at = excluded.captured_at,
    last_accessed_at = CURRENT_TIMESTAMP;
)sql";

// An image position takes the new address, type, bytes and capture time only when its
// address, type or bytes changed; an unchanged image keeps its stored row.
constexpr const char* kUpsertImage = R"sql(
INSERT INTO web_snapshot_images (source_page_url_norm, image_order, source_url_norm, source_url, mime,
                                 blob, blob_hash, captured_at, created_at, last_accessed_at)
VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)
ON CONFLICT(source_page_url_norm, image_order) DO UPDATE SET
    source_url_norm = CASE WHEN source_url_norm IS NOT excluded.source_url_norm OR mime IS NOT excluded.mime
                                OR blob_hash IS NOT excluded.blob_hash
                           THEN excluded.source_url_norm ELSE source_url_norm END,
    source_url = CASE WHEN source_url_norm IS NOT excluded.source_url_norm OR mime IS NOT excluded.mime
                           OR blob_hash IS NOT excluded.blob_hash
                      THEN excluded.source_url ELSE source_url END,
    mime = CASE WHEN source_url_norm IS NOT excluded.source_url_norm OR mime IS NOT excluded.mime
                     OR blob_hash IS NOT excluded.blob_hash
                THEN excluded.mime ELSE mime END,
    blob = CASE WHEN source_url_norm IS NOT excluded.source_url_norm OR mime IS NOT excluded.mime
                     OR blob_hash IS NOT excluded.blob_hash
                THEN excluded.blob ELSE blob END,
    blob_hash = CASE WHEN source_url_norm IS NOT excluded.source_url_norm OR mime IS NOT excluded.mime
                          OR blob_hash IS NOT excluded.blob_hash
                     THEN excluded.blob_hash ELSE blob_hash END,
    captured_at = CASE WHEN source_url_norm IS NOT excluded.source_url_norm OR mime IS NOT excluded.mime
                            OR blob_hash IS NOT excluded.blob_hash
                       THEN excluded.captured_at ELSE captured_at END,
    last_accessed_at = CURRENT_TIMESTAMP;
)sql";

// Surplus positions: at or above the gallery's length, and not written by this save
// (?3 is a JSON array of the save's orders), so that a gallery whose orders have gaps
// never loses the images it has just stored.
constexpr const char* kDeleteSurplusImages = R"sql(
DELETE FROM web_snapshot_images
WHERE source_page_url_norm = ?1 AND image_order >= ?2
  AND image_order NOT IN (SELECT value FROM json_each(?3));
)sql";

// The column order here is the index order readRecord reads: 0 is the download key and 7 the
// capture time.
constexpr const char* kSnapshotColumns =
    "download_url_norm, source_page_url, source_page_url_norm, source_host, download_display_name, title, author, "
    "captured_at";

// Owns one prepared statement and finalizes it on destruction or re-preparation; copying is
// deleted so no two owners finalize the same handle.
class Statement {
public:
    Statement() = default;
    ~Statement() { finalize(); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool prepare(sqlite3* db, const std::string& sql) {
        // sqlite3_finalize does nothing for a null handle, so calling this on an empty Statement
        // is harmless.
        finalize();
        return sqlite3_prepare_v2(db, sql.c_str(), -1, &statement_, nullptr) == SQLITE_OK;
    }
    void finalize() {
        sqlite3_finalize(statement_);
        statement_ = nullptr;
    }
    // Clearing the bindings as well as resetting keeps one image's values from carrying over to
    // the next when a parameter is left unbound.
    void restart() {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }
    // SQLITE_TRANSIENT makes SQLite copy the bytes at bind time, so temporaries such as the result
    // of normalizedSourceURL() may end right after the call.
    void bindText(int index, std::string_view text) {
        sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    void bindOptionalText(int index, const std::optional<std::string>& text) {
        if (text)
            bindText(index, *text);
        else
            sqlite3_bind_null(statement_, index);
    }
    void bindInteger(int index, std::int64_t value) { sqlite3_bind_int64(statement_, index, value); }
    void bindBlob(int index, const std::vector<std::uint8_t>& bytes) {
        sqlite3_bind_blob64(statement_, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
    }
    int step() { return sqlite3_step(statement_); }
    sqlite3_stmt* get() const { return statement_; }

private:
    sqlite3_stmt* statement_ = nullptr;
};

std::optional<std::string> columnText(sqlite3_stmt* statement, int column) {
    // NULL is told apart by the column type. The length then comes from sqlite3_column_bytes, read
    // after the text as SQLite recommends, so text with embedded zero bytes is kept whole.
    if (sqlite3_column_type(statement, column) == SQLITE_NULL) return std::nullopt;
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    if (text == nullptr) return std::nullopt;
    return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
}

// White space trimmed at both ends; none when nothing is left.
std::optional<std::string> trimmedOrNone(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    const std::string_view trimmed = TextTrim::trimmed(*text);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

std::string normalizedOrAsSent(const std::string& text) {
    // Used for the download key; the page key goes through the message's own helper, which falls
    // back in the same way.
    return SnapshotURLNormalizer::normalize(text).value_or(text);
}

// The message's images sorted by order (ties in message order), keeping the first of each
// normalised address.
std::vector<SnapshotMessage::GalleryImage> preparedGallery(const std::vector<SnapshotMessage::GalleryImage>& images) {
    // Positions, not images, are sorted, and stable_sort keeps message order among equal orders.
    // Worked: orders 2, 0, 2 with addresses A, B, A give B at 0 and A at 2, and the second A is
    // dropped. Two different addresses that share an order both stay, and the later one's upsert
    // takes that position.
    std::vector<std::size_t> positions(images.size());
    std::iota(positions.begin(), positions.end(), std::size_t{0});
    std::stable_sort(positions.begin(), positions.end(),
                     [&](std::size_t a, std::size_t b) { return images[a].order < images[b].order; });
    std::vector<SnapshotMessage::GalleryImage> kept;
    std::vector<std::string> seen;
    for (const std::size_t position : positions) {
        std::string key = images[position].normalizedSourceURL();
        // This is a linear search, so the cost grows with the square of the gallery size.
        if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
        seen.push_back(std::move(key));
        kept.push_back(images[position]);
    }
    return kept;
}

}  // namespace

WebSnapshotStore& WebSnapshotStore::shared() {
    // Never released: the connection lives as long as the process.
    static WebSnapshotStore* const store = new WebSnapshotStore(AppGroupContainer::path(groupIdentifier));
    return *store;
}

WebSnapshotStore::WebSnapshotStore(std::optional<std::string> containerPath) {
    if (!containerPath) {
        storeLog().error("无法访问 App Group 容器: %s", {groupIdentifier});
        return;
    }
    const std::string path = *containerPath + "/" + std::string(dbFileName);
    sqlite3* connection = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    // sqlite3_open_v2 can hand back a connection even when it fails, which is why its message is
    // read and it is closed; closing null does nothing.
    if (sqlite3_open_v2(path.c_str(), &connection, flags, nullptr) != SQLITE_OK) {
        storeLog().error("打开 SQLite 失败: %s", {connection ? sqlite3_errmsg(connection) : "unknown"});
        sqlite3_close(connection);
        return;
    }
    db_ = connection;
    // A schema failure is only logged. db_ stays set, and later statements on missing tables fail
    // at prepare and log there.
    if (!execute(kSchema)) storeLog().error("创建数据表失败: %s", {lastErrorMessage()});
}

WebSnapshotStore::~WebSnapshotStore() {
    // Closing on the queue waits for any call in progress before the connection goes.
    queue_.sync([this] {
        sqlite3_close(db_);
        db_ = nullptr;
    });
}

// Read inside the queue, this is the message of the failure that the same call just met.
std::string WebSnapshotStore::lastErrorMessage() const { return db_ ? sqlite3_errmsg(db_) : "unknown"; }

bool WebSnapshotStore::execute(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

void WebSnapshotStore::saveSnapshot(const SnapshotMessage& message) {
    queue_.sync([&] {
        if (db_ == nullptr) return;
        // IMMEDIATE takes the write lock at the start, so the snapshot row, the images and the
        // cleanup commit or roll back together.
        if (!execute("BEGIN IMMEDIATE TRANSACTION;")) {
            storeLog().error("开始事务失败: %s", {lastErrorMessage()});
            return;
        }
        if (writeSnapshot(message)) {
            // A failed commit falls through to the rollback below.
            if (execute("COMMIT;")) return;
            storeLog().error("提交事务失败: %s", {lastErrorMessage()});
        }
        // The statements are finalized by now; the save leaves no trace.
        execute("ROLLBACK;");
    });
}

bool WebSnapshotStore::writeSnapshot(const SnapshotMessage& message) {
    // A blank or unparseable download address becomes the key as sent, and the page key falls back
    // in the same way.
    const std::string downloadKey = normalizedOrAsSent(message.downloadURL);
    const std::string pageKey = message.normalizedSourcePageURL();
    // One capture time, trimmed and NULL when blank, serves the snapshot row and every image row.
    const std::optional<std::string> capturedAt = trimmedOrNone(message.capturedAt);

    Statement snapshot;
    if (!snapshot.prepare(db_, kUpsertSnapshot)) {
        storeLog().error("准备快照写入语句失败: %s", {lastErrorMessage()});
        return false;
    }
    snapshot.bindText(1, downloadKey);
    snapshot.bindText(2, message.sourcePageURL);
    snapshot.bindText(3, pageKey);
    // The host is stored as the matching site's configured name or as "unknown"; readRecord
    // classifies the stored text again against the settings of that moment.
    snapshot.bindText(4, rawValue(SnapshotSourceHosts::classify(message.sourceHost)));
    snapshot.bindOptionalText(5, trimmedOrNone(message.downloadDisplayName));
    snapshot.bindOptionalText(6, trimmedOrNone(message.title));
    snapshot.bindOptionalText(7, trimmedOrNone(message.author));
    snapshot.bindOptionalText(8, capturedAt);
    if (snapshot.step() != SQLITE_DONE) {
        storeLog().error("执行快照写入失败: %s", {lastErrorMessage()});
        return false;
    }

    const auto gallery = preparedGallery(message.galleryImages);
    Statement image;
    if (!image.prepare(db_, kUpsertImage)) {
        storeLog().error("准备图片写入语句失败: %s", {lastErrorMessage()});
        return false;
    }
    // writtenOrders gathers every order of the prepared gallery, including those of images skipped
    // below, so the cleanup spares their stored rows. Worked: orders 0, 1, 5 bind ?2 = 3 and ?3 =
    // "[0,1,5]", which deletes stored positions 3, 4, 6 and above but keeps 5.
    std::string writtenOrders = "[";
    for (const auto& item : gallery) {
        if (writtenOrders.size() > 1) writtenOrders += ',';
        writtenOrders += std::to_string(item.order);
        const auto bytes = item.decodedData();
        // An image whose Base64 does not decode, or decodes to nothing, leaves its stored row at
        // that position as it was.
        if (!bytes || bytes->empty()) continue;
        image.restart();
        image.bindText(1, pageKey);
        image.bindInteger(2, item.order);
        image.bindText(3, item.normalizedSourceURL());
        image.bindText(4, item.sourceURL);
        image.bindText(5, item.mime);
        image.bindBlob(6, *bytes);
        // kUpsertImage compares this digest to tell changed bytes from unchanged ones.
        image.bindText(7, HexDigest::sha256(*bytes));
        image.bindOptionalText(8, capturedAt);
        if (image.step() != SQLITE_DONE) {
            storeLog().error("执行图片写入失败（order=%ld）: %s", {item.order, lastErrorMessage()});
            return false;
        }
    }
    writtenOrders += ']';

    Statement cleanup;
    if (!cleanup.prepare(db_, kDeleteSurplusImages)) {
        storeLog().error("准备清理语句失败: %s", {lastErrorMessage()});
        return false;
    }
    cleanup.bindText(1, pageKey);
    // This is the count after duplicates were dropped, not the message's image count.
    cleanup.bindInteger(2, static_cast<std::int64_t>(gallery.size()));
    cleanup.bindText(3, writtenOrders);
    if (cleanup.step() != SQLITE_DONE) {
        storeLog().error("执行清理失败: %s", {lastErrorMessage()});
        return false;
    }
    return true;
}

// Candidates are normalised, those that do not normalise are dropped, and duplicates are removed
// while keeping the given order. The first key with a row wins and has its last_accessed_at
// refreshed. The result is none when no key matches or the store is closed.
std::optional<WebSnapshotRecord> WebSnapshotStore::findSnapshot(const std::vector<std::string>& candidateURLs) {
    std::optional<WebSnapshotRecord> found;
    queue_.sync([&] {
        if (db_ == nullptr) return;
        std::vector<std::string> keys;
        for (const auto& candidate : candidateURLs) {
            auto key = SnapshotURLNormalizer::normalize(candidate);
            if (key && std::find(keys.begin(), keys.end(), *key) == keys.end()) keys.push_back(std::move(*key));
        }
        if (keys.empty()) return;
        Statement query;
        if (!query.prepare(db_, std::string("SELECT ") + kSnapshotColumns +
                                    " FROM web_snapshots WHERE download_url_norm = ? LIMIT 1;")) {
            storeLog().error("准备查询语句失败: %s", {lastErrorMessage()});
            return;
        }
        for (const auto& key : keys) {
            query.restart();
            query.bindText(1, key);
            // No row, or a step error, moves on to the next key.
            if (query.step() != SQLITE_ROW) continue;
            found = readRecord(query.get());
            if (sqlite3_column_type(query.get(), 0) == SQLITE_NULL) found->downloadURLNorm = key;
            // The select is finished before the update runs on the same connection.
            query.finalize();
            Statement touch;
            // The refresh's result is not checked; the record found is returned either way.
            if (touch.prepare(db_, "UPDATE web_snapshots SET last_accessed_at = CURRENT_TIMESTAMP "
                                   "WHERE download_url_norm = ?;")) {
                touch.bindText(1, key);
                (void)touch.step();
            }
            return;
        }
    });
    return found;
}

// Returns rows created or last used within withinSeconds of aroundDate on either side, in no set
// order. strftime('%s', …) turns both the stored CURRENT_TIMESTAMP texts and the bound ISO 8601
// text into Unix seconds. Worked: withinSeconds 300 keeps rows from five minutes before to five
// minutes after.
std::vector<WebSnapshotRecord> WebSnapshotStore::findRecentSnapshots(std::chrono::system_clock::time_point aroundDate,
                                                                     std::int64_t withinSeconds) {
    std::vector<WebSnapshotRecord> records;
    queue_.sync([&] {
        if (db_ == nullptr) return;
        // An empty date, from a time point iso8601 cannot write, makes strftime give NULL, so no
        // row matches.
        const std::string date = iso8601(aroundDate);
        Statement query;
        const std::string sql =
            std::string("SELECT ") + kSnapshotColumns +
            " FROM web_snapshots WHERE"
            " (created_at IS NOT NULL AND abs(strftime('%s', created_at) - strftime('%s', ?1)) <= ?2)"
            " OR (last_accessed_at IS NOT NULL AND abs(strftime('%s', last_accessed_at) - strftime('%s', ?3)) <= ?4);";
        if (!query.prepare(db_, sql)) {
            storeLog().error("准备按时间查找快照语句失败: %s", {lastErrorMessage()});
            return;
        }
        query.bindText(1, date);
        query.bindInteger(2, withinSeconds);
        query.bindText(3, date);
        query.bindInteger(4, withinSeconds);
        records = readRecords(query.get());
    });
    return records;
}

// Matches a download key whose last path segment is the slug, or a key equal to it: slug "abc"
// matches ".../models/abc" but not ".../abcd". % and _ in the slug act as LIKE wildcards, and LIKE
// ignores ASCII case. Rows come newest captured_at first, compared as text, with NULL capture
// times last.
std::vector<WebSnapshotRecord> WebSnapshotStore::findSnapshots(std::string_view slug) {
    std::vector<WebSnapshotRecord> records;
    queue_.sync([&] {
        if (db_ == nullptr) return;
        Statement query;
        if (!query.prepare(db_, std::string("SELECT ") + kSnapshotColumns +
                                    " FROM web_snapshots WHERE download_url_norm LIKE ?1 OR download_url_norm = ?2"
                                    " ORDER BY captured_at DESC;")) {
            storeLog().error("准备按 slug 查找快照语句失败: %s", {lastErrorMessage()});
            return;
        }
        query.bindText(1, "%/" + std::string(slug));
        query.bindText(2, slug);
        records = readRecords(query.get());
    });
    return records;
}

// NULL texts become empty for required fields and none for optional ones; each record runs its own
// image query.
WebSnapshotRecord WebSnapshotStore::readRecord(sqlite3_stmt* row) {
    WebSnapshotRecord record;
    record.downloadURLNorm = columnText(row, 0).value_or("");
    record.sourcePageURL = columnText(row, 1).value_or("");
    record.sourcePageURLNorm = columnText(row, 2).value_or("");
    record.sourceHost = SnapshotSourceHosts::classify(columnText(row, 3));
    record.downloadDisplayName = columnText(row, 4);
    record.title = columnText(row, 5);
    record.author = columnText(row, 6);
    record.capturedAt = columnText(row, 7);
    record.galleryImages = loadImages(record.sourcePageURLNorm);
    return record;
}

// Every row the statement yields; a step error ends the walk.
std::vector<WebSnapshotRecord> WebSnapshotStore::readRecords(sqlite3_stmt* statement) {
    std::vector<WebSnapshotRecord> records;
    while (sqlite3_step(statement) == SQLITE_ROW) records.push_back(readRecord(statement));
    return records;
}

// Rows with a NULL text or an empty blob are skipped; the rest come in ascending position.
std::vector<WebSnapshotGalleryImage> WebSnapshotStore::loadImages(const std::string& pageKey) {
    std::vector<WebSnapshotGalleryImage> images;
    if (db_ == nullptr || pageKey.empty()) return images;
    Statement query;
    if (!query.prepare(db_, "SELECT source_url_norm, source_url, mime, blob, image_order FROM web_snapshot_images "
                            "WHERE source_page_url_norm = ? ORDER BY image_order ASC;")) {
        storeLog().error("准备图片查询语句失败: %s", {lastErrorMessage()});
        return images;
    }
    query.bindText(1, pageKey);
    sqlite3_stmt* row = query.get();
    while (query.step() == SQLITE_ROW) {
        auto sourceURLNorm = columnText(row, 0);
        auto sourceURL = columnText(row, 1);
        auto mime = columnText(row, 2);
        // The blob pointer is taken before its size, the order SQLite recommends.
        const auto* blob = static_cast<const std::uint8_t*>(sqlite3_column_blob(row, 3));
        const int size = sqlite3_column_bytes(row, 3);
        if (!sourceURLNorm || !sourceURL || !mime || blob == nullptr || size <= 0) continue;
        images.push_back(WebSnapshotGalleryImage{std::move(*sourceURLNorm), std::move(*sourceURL), std::move(*mime),
                                                 std::vector<std::uint8_t>(blob, blob + size),
                                                 sqlite3_column_int64(row, 4)});
    }
    return images;
}

std::string WebSnapshotStore::iso8601(std::chrono::system_clock::time_point date) {
    using namespace std::chrono;
    // floor keeps the fraction in 0..999 also before the epoch: -0.5 s becomes second -1 with
    // fraction 500.
    const auto milliseconds = floor<std::chrono::milliseconds>(date);
    const auto seconds = floor<std::chrono::seconds>(milliseconds);
    const auto fraction = (milliseconds - seconds).count();
    const std::time_t time = static_cast<std::time_t>(seconds.time_since_epoch().count());
    std::tm parts{};
    if (gmtime_r(&time, &parts) == nullptr) return {};
    const long year = static_cast<long>(parts.tm_year) + 1900;
    // Outside four-digit years the text is empty, and findRecentSnapshots then matches nothing.
    if (year < 0 || year > 9999) return {};
    char text[64];
    std::snprintf(text, sizeof text, "%04ld-%02d-%02dT%02d:%02d:%02d.%03dZ", year, parts.tm_mon + 1, parts.tm_mday,
                  parts.tm_hour, parts.tm_min, parts.tm_sec, static_cast<int>(fraction));
    return text;
}

}  // namespace orvalis
