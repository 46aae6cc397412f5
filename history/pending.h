// The pending file: verifications that could not be recorded (database unavailable, locked, full,
// newer) wait here, in the data folder ("history-pending.json"), until the database takes them.
//
// The file is JSON: {"format": "lorikws-history-pending", "version": 1, "records": [...]}, each
// record the instrument, the event with its points, files and equipment, the instrument id chosen
// (0: look up by serial number + type), the actor and when it was queued. It is written whole
// (platform::WriteFileAtomically) on every change, so a crash leaves the old or the new file.
#pragma once

#include "history/types.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace history {

/// The pending file's name in the data folder.
inline constexpr char kPendingFileName[] = "history-pending.json";

struct PendingRecord {
    Instrument instrument;
    Event event;
    RowId instrumentId = 0; ///< chosen from the register; 0: by serial number + type
    Actor actor;
    QDateTime queuedUtc;
};

/// Serialises records as the pending file holds them.
QByteArray SerializePending(const std::vector<PendingRecord>& records);
/// Reads a pending file's bytes. False and `*error` (Russian) when it is not a pending file or a
/// newer version; a record that does not read is skipped and counted in `*skipped`.
bool ParsePending(const QByteArray& bytes, std::vector<PendingRecord>* out, QString* error = nullptr,
                  int* skipped = nullptr);

class PendingFile {
public:
    explicit PendingFile(const QString& path) : m_path(path) {}
    const QString& path() const { return m_path; }

    /// The records waiting (a missing file: none). False and `*error` when the file is unreadable.
    bool Load(std::vector<PendingRecord>* out, QString* error = nullptr) const;
    /// How many wait (0 when the file is missing or unreadable).
    int Count() const;
    /// Appends a record (the file written whole). False and `*error` (an errno value) when the
    /// file cannot be written; it is then as it was.
    bool Append(const PendingRecord& record, int* error = nullptr);
    /// Replaces the waiting records (an empty list removes the file).
    bool Store(const std::vector<PendingRecord>& records, int* error = nullptr);

private:
    QString m_path;
};

} // namespace history
