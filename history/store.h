// The history store: one schema through Qt SQL over SQLite (one PC) or PostgreSQL (a laboratory),
// one code path for both.
//
// Opening:
//  - connects with time-outs (SQLite busy_timeout; PostgreSQL connect_timeout and
//    statement_timeout), so no call waits longer than OpenOptions says;
//  - SQLite: WAL journal, synchronous=FULL, foreign keys, and quick_check on open (a damaged file
//    is refused as Corrupt and left alone);
//  - creates the schema in an empty database, migrates an older one forward in one transaction
//    (a failed migration leaves it as it was), and refuses a newer one (NewerSchema) without
//    writing anything.
//
// Writing: every operation is one transaction; a failure rolls it back, so the database stays as
// it was, and the Result says why (DiskFull, Locked, Timeout, WriteFailed). Events and points are
// only ever inserted; every insert and every register change also appends one audit row chained to
// the previous by SHA-256 (see audit.h), in the same transaction. Two workstations writing at once
// both get their records in (the audit chain is extended under a lock on its last row; a conflict
// is retried).
//
// Threads: a store belongs to the thread that opened it (Qt SQL connections do). Each store has
// its own connection name, so several stores may be open at once (tests open two on one database).
#pragma once

#include "history/target.h"
#include "history/types.h"

#include <QDate>
#include <QString>

#include <memory>
#include <vector>

namespace history {

/// The schema version this program writes. Version 1: instruments, events, points, audit.
/// Version 2 adds the equipment register, equipment used, protocol files, maker/model/tag and the
/// correction columns.
inline constexpr int kSchemaVersion = 2;

struct OpenOptions {
    int connectTimeoutSeconds = 5; ///< PostgreSQL: overrides Target's when > 0
    int statementTimeoutMs = 5000; ///< PostgreSQL statement_timeout
    int busyTimeoutMs = 3000;      ///< SQLite: how long a locked database is waited for
    bool integrityCheck = true;    ///< SQLite: quick_check at open
};

/// The filter of the instrument list (all empty: every instrument).
struct InstrumentFilter {
    QString text;   ///< contained (case-insensitive) in serial, type, name, tag, owner or inventory number
    int kind = -1;  ///< InstrumentKind, -1 any
    QString owner;  ///< exact owner, empty any
};

/// An instrument with its last event and next due date (the register list and the due list).
struct InstrumentSummary {
    Instrument instrument;
    QDate lastDate;     ///< date of the last effective event (local date of the workstation); null: never
    bool lastPassed = false;
    QDate nextDue;      ///< null when never verified or no interval
    int eventCount = 0;
};

/// The result of looking an instrument up by serial number and type.
struct InstrumentMatch {
    RowId exact = 0;                 ///< the instrument with this serial number and type; 0 none
    std::vector<Instrument> near;    ///< similar ones (NearMatch) to offer; never merged
};

/// What verifying the audit chain found.
struct AuditCheck {
    bool intact = true;
    int rowsChecked = 0;   ///< audit rows walked
    RowId firstBroken = 0; ///< seq of the first audit row whose link is broken; 0 when intact
    QString what;          ///< the first broken link in words (which row, which table, what differs)
};

class HistoryStore {
public:
    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    /// Opens (creating or migrating) the database of `target`. On failure null and `*result` says
    /// why (one message naming the database); on success `*result` is Ok.
    static std::unique_ptr<HistoryStore> Open(const Target& target, const OpenOptions& options, Result* result);
    static std::unique_ptr<HistoryStore> Open(const Target& target, Result* result)
    {
        return Open(target, OpenOptions{}, result);
    }

    /// The schema version found in a database without changing it: 0 for an empty database, -1 when
    /// it cannot be read (`*result` says why).
    static int ProbeSchemaVersion(const Target& target, const OpenOptions& options, Result* result);

    const Target& target() const { return m_target; }
    /// The version of the open database (kSchemaVersion after a successful open).
    int SchemaVersion() const;
    /// SQLite integrity_check (PostgreSQL: the tables answer); Corrupt with the first finding.
    Result CheckIntegrity();

    // The register
    std::vector<InstrumentSummary> Instruments(const InstrumentFilter& filter, Result* result = nullptr);
    Result GetInstrument(RowId id, Instrument* out);
    /// The instrument with this serial number (any type); NotFound when none, Invalid when several
    /// share it (then `*out` is the first and `*count` says how many).
    Result FindBySerial(const QString& serial, Instrument* out, int* count = nullptr);
    InstrumentMatch Lookup(const QString& serial, const QString& type, Result* result = nullptr);
    /// Adds an instrument (id set on success); Invalid when serial number + type is taken.
    Result AddInstrument(Instrument& instrument, const Actor& actor);
    /// Changes an instrument's register data (an audit row keeps old and new).
    Result UpdateInstrument(const Instrument& instrument, const Actor& actor, const QString& reason = {});

    // Events
    /// Records an event with its points, files and equipment (ids set on success). The instrument
    /// must exist; an as-left event must name an as-found event of the same instrument; a correction
    /// must name an effective event of the same instrument and give a reason (else Invalid).
    Result RecordEvent(Event& event, const Actor& actor);
    /// Records `replacement` as a correction of event `corrected` with `reason`.
    Result CorrectEvent(RowId corrected, Event& replacement, const QString& reason, const Actor& actor);
    /// Withdraws event `withdrawn` (an event that names it, no points) with `reason`.
    Result WithdrawEvent(RowId withdrawn, const QString& reason, const Actor& actor, RowId* id = nullptr);
    /// One event with its points, files and equipment.
    Result GetEvent(RowId id, Event* out);
    /// The events of an instrument, oldest first, with points; `all` also gives the corrected and
    /// withdrawn ones and the withdrawing records.
    std::vector<Event> History(RowId instrumentId, bool all = false, Result* result = nullptr);
    /// Whether a later event corrects or withdraws `id`.
    bool IsSuperseded(RowId id);

    // Due dates
    /// Instruments with an interval, verified at least once, due on or before today + withinDays
    /// (overdue ones included), earliest first. withinDays < 0: every instrument with a due date.
    std::vector<InstrumentSummary> DueList(const QDate& today, int withinDays, Result* result = nullptr);

    // The equipment register
    std::vector<EquipmentItem> Equipment(Result* result = nullptr);
    /// Adds (id 0) or changes an item; audit row.
    Result SaveEquipment(EquipmentItem& item, const Actor& actor);
    Result RemoveEquipment(RowId id, const Actor& actor);
    /// Fills due and overdue of each use from the register on `date` (matched by role and serial,
    /// else role and name); uses not in the register keep what they had.
    void ResolveEquipment(std::vector<EquipmentUse>& uses, const QDate& date, Result* result = nullptr);

    // Audit
    /// Walks the chain from the first row: each row's hash and link to the previous, then each
    /// instrument, event (with points) and equipment row against its last audit text.
    AuditCheck VerifyAudit(Result* result = nullptr);
    /// The newest `limit` audit rows, newest first.
    std::vector<AuditEntry> Audit(int limit, Result* result = nullptr);

private:
    class Impl;
    HistoryStore(const Target& target, std::unique_ptr<Impl> impl);
    Target m_target;
    std::unique_ptr<Impl> m_impl;
};

} // namespace history
