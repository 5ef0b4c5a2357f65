#pragma once
// Snapshots of model pages kept in an SQLite database in the application group's shared
// container ("web_snapshots.db"), so that any program of the group can find the page,
// title, author and gallery images recorded for a download address. Saving merges a new
// snapshot of a page into what is stored; lookups go by download address, time or slug.
// Nothing is deleted except surplus images of a page that is saved again.
//
// Thread-safe: every operation runs synchronously on the store's serial queue, so the
// operations of one process never overlap; never call one from that queue. Failures never
// reach the caller: they are logged under "WebSnapshotStore" and give nothing.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common-core/SnapshotMessage.h"
#include "common-core/WebSnapshotRecord.h"
#include "platform/foundation/Dispatch.h"

struct sqlite3;
struct sqlite3_stmt;

namespace orvalis {

class WebSnapshotStore {
public:
    static constexpr std::string_view groupIdentifier = "group.com.velmorrow.Kestrada";
    static constexpr std::string_view dbFileName = "web_snapshots.db";
    static constexpr std::string_view queueLabel = "com.velmorrow.kestrada.websnapshot.db";

    // The process-wide store on the group's container, opened on first use and kept for
    // the life of the process.
    static WebSnapshotStore& shared();

    // A store on `dbFileName` inside `containerPath`, creating the file and its tables
    // when missing. None stands for an unavailable container: the store then answers
    // every call with nothing.
    explicit WebSnapshotStore(std::optional<std::string> containerPath);
    ~WebSnapshotStore();
    WebSnapshotStore(const WebSnapshotStore&) = delete;
    WebSnapshotStore& operator=(const WebSnapshotStore&) = delete;

    // Stores one snapshot in one transaction: either all of it or, on any failure,
    // nothing (the stored rows stay as they were). Images that are not valid Base64 or are
    // empty are skipped; of images with the same normalised address only the first in
    // gallery order is kept.
    void saveSnapshot(const SnapshotMessage& message);

    // The snapshot whose download key equals one of the normalised candidates (tried in
    // the given order; candidates that do not normalise are dropped); marks it accessed.
    std::optional<WebSnapshotRecord> findSnapshot(const std::vector<std::string>& candidateURLs);

    // Snapshots created or last accessed within `withinSeconds` of `aroundDate` (whole
    // seconds), in the database's natural order.
    std::vector<WebSnapshotRecord> findRecentSnapshots(std::chrono::system_clock::time_point aroundDate,
                                                       std::int64_t withinSeconds);

    // Snapshots whose download key is `slug` or ends in "/" + `slug` (LIKE: ASCII letter
    // case ignored, "%" and "_" in the slug act as wildcards), newest capture time first.
    std::vector<WebSnapshotRecord> findSnapshots(std::string_view slug);

    // ISO 8601 with milliseconds in UTC ("2024-05-06T07:08:09.123Z"); empty outside the
    // years 0 to 9999.
    static std::string iso8601(std::chrono::system_clock::time_point date);

private:
    bool writeSnapshot(const SnapshotMessage& message);
    WebSnapshotRecord readRecord(sqlite3_stmt* row);
    std::vector<WebSnapshotRecord> readRecords(sqlite3_stmt* statement);
    std::vector<WebSnapshotGalleryImage> loadImages(const std::string& pageKey);
    std::string lastErrorMessage() const;
    bool execute(const char* sql);

    sqlite3* db_ = nullptr;
    dispatch::SerialQueue queue_{std::string(queueLabel)};
};

}  // namespace orvalis
