// The program's way into the history: which database it names (the settings' target), the store
// opened on it when first needed and opened again after a failure, the pending file in the data
// folder, and what the program asks of them: the due summary for the status bar, recording a
// verification (the user chooses the instrument and the stage), and the equipment past its due
// date at the start of a verification.
//
// A database that cannot be used never stops the verification: a recording goes to the pending
// file with one message naming the database, and what waits there is recorded the next time the
// store opens (at a recording, a refresh of the due summary, or the history window).
//
// Everything runs on the GUI thread; the store's time-outs bound every call. The questions of a
// recording go through `askRecording` (tests answer them); messages through the message service,
// each shown after the state it reports has been changed.
#pragma once

#include "history/pending.h"
#include "history/recording.h"
#include "history/store.h"
#include "history/target.h"

#include <QDate>
#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace history {

/// What the user is asked at recording: the verification as the report parameters describe it,
/// the instrument of the register with the same serial number and type (0 when none), the similar
/// ones (offered, never taken without asking), and for each of them the as-found records that no
/// as-left record follows yet (the as-left run links to one of them).
struct RecordQuestion {
    Recording recording;
    RowId exact = 0;
    std::vector<Instrument> near;
    std::map<RowId, std::vector<Event>> openAsFound;
};

/// The answer: `accepted` false cancels; `instrumentId` 0 makes a new instrument of the report
/// parameters (or takes the exact one); `asFoundId` is the as-found record of an as-left run.
struct RecordChoice {
    bool accepted = false;
    RowId instrumentId = 0;
    Stage stage = Stage::Single;
    RowId asFoundId = 0;
    QString typedName;
};

/// The due summary of the status bar.
struct DueSummary {
    bool open = false;  ///< the database could be used
    int due = 0;        ///< due within the days asked, overdue ones included
    int overdue = 0;
    int pending = 0;    ///< records still waiting in the pending file
    QString message;    ///< why the database could not be used
};
/// "К поверке: 3 (просрочено 1)", "История: база недоступна", "" when nothing is due.
QString DueSummaryText(const DueSummary& summary);

class THistorySession : public QObject {
    Q_OBJECT
public:
    /// `dataDir`: the data folder (pending file, relative SQLite files).
    explicit THistorySession(const QString& dataDir, QObject* parent = nullptr);
    ~THistorySession() override;

    const QString& DataDir() const { return m_dataDir; }
    const Target& GetTarget() const { return m_target; }
    /// Another database: the open store is closed; the next use opens the new one.
    void SetTarget(const Target& target);
    OpenOptions& Options() { return m_options; }

    /// The store, opened (and what waits in the pending file recorded) when it is not open; null
    /// when it cannot be opened, `*result` then says why.
    HistoryStore* Store(Result* result = nullptr);
    /// The same for what the program does on its own (the due count, the equipment check): after a
    /// failed opening it is not tried again for kRetrySeconds, so a server that does not answer
    /// holds the window once, not at every verification started.
    HistoryStore* StoreIfAvailable();
    static constexpr int kRetrySeconds = 60;
    /// Whether there is a database to read: a server, or an SQLite file made by a recording. What
    /// the program does on its own never makes the file (a fresh data folder stays as it was).
    bool Exists() const;
    bool IsOpen() const { return m_store != nullptr; }
    /// Closes the store (a failure showed it unusable; the next use opens it again).
    void Close();
    PendingFile& Pending() { return m_pending; }

    /// Opens the store when needed and counts what is due within `soonDays` of `today`.
    DueSummary Summary(const QDate& today, int soonDays);
    /// What Summary() last counted: the status bar shows it again in a new language without
    /// asking the database.
    const DueSummary& LastSummary() const { return m_lastSummary; }

    /// Records a verification: the instrument and the stage are asked (askRecording), then the
    /// event is recorded, or kept in the pending file. Returns the outcome, or -1 when the user
    /// cancelled; a failure shows one message (after every state change).
    int RecordVerification(const reports::ProtocolData& data, const verification::ResultList& results,
                           const AmpTexts& amp, const std::vector<ProtocolFile>& files,
                           const std::vector<EquipmentUse>& equipment);
    /// The id of the last event recorded by RecordVerification (0 when it was not recorded).
    RowId LastRecorded() const { return m_lastRecorded; }

    /// The equipment of `uses` past its due date on `today` in the register, each piece reported
    /// once a session: the ones not reported before (a message lists them; the user goes on).
    /// Without a database nothing is reported.
    std::vector<EquipmentUse> WarnOverdueEquipment(std::vector<EquipmentUse> uses, const QDate& today);

    /// Asks the user at recording; the default shows the recording dialog. Tests replace it.
    std::function<RecordChoice(const RecordQuestion&)> askRecording;

Q_SIGNALS:
    /// The register or the history changed (a recording, pending records recorded).
    void changed();

private:
    RecordQuestion Question(HistoryStore* store, const Recording& recording, Result* result);
    int FlushPending(HistoryStore& store);

    QString m_dataDir;
    Target m_target;
    OpenOptions m_options;
    std::unique_ptr<HistoryStore> m_store;
    PendingFile m_pending;
    RowId m_lastRecorded = 0;
    DueSummary m_lastSummary;
    std::set<QString> m_warned; // equipment reported past its due date this session
    QElapsedTimer m_failedAt;   // the last failure of the database
    QString m_failure;          // and what it was
    bool m_recording = false;
};

} // namespace history
