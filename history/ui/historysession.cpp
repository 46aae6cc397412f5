/*
 * Keeps the program's link to the history database: the store is opened lazily on first use and
 * reopened after failures. The time and text of the last failure are kept so automatic calls hold
 * off for kRetrySeconds while explicit ones always try again. Each successful open flushes the
 * pending file. A recording builds the event, asks the store for matching instruments and open
 * as-found runs, lets the user choose, resolves the equipment, and then records the event or
 * leaves it pending. After the state is updated, changed() is emitted and at most one message is
 * shown.
 */
#include "history/ui/historysession.h"

#include "history/analysis.h"
#include "history/ui/historydialogs.h"
#include "platform/language.h"
#include "platform/messageservice.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcHistoryUi, "lorik.history.ui")

namespace history {

QString DueSummaryText(const DueSummary& s)
{
    // The `message` field is not used here; an unusable database gets one fixed text.
    if (!s.open) return platform::Tr(QStringLiteral("История: база недоступна"));
    QString text;
    // due 3, overdue 1, pending 2 gives "К поверке: 3 (просрочено 1); не записано: 2"; nothing due
    // and nothing pending gives "".
    if (s.due > 0) {
        text = platform::Tr(QStringLiteral("К поверке: %1")).arg(s.due);
        if (s.overdue > 0)
            text += QLatin1Char(' ') + platform::Tr(QStringLiteral("(просрочено %1)")).arg(s.overdue);
    }
    if (s.pending > 0)
        text += (text.isEmpty() ? QString() : QStringLiteral("; ")) +
                platform::Tr(QStringLiteral("не записано: %1")).arg(s.pending);
    return text;
}

THistorySession::THistorySession(const QString& dataDir, QObject* parent)
    : QObject(parent), m_dataDir(dataDir),
      m_pending(QDir(dataDir).filePath(QString::fromLatin1(kPendingFileName)))
{
    // The pending file is fixed to the data folder at construction; SetTarget changes only the
    // database.
    m_target.file = QDir(dataDir).filePath(QString::fromLatin1(kDefaultFileName));
    askRecording = [](const RecordQuestion& q) { return TRecordDialog::Ask(q); };
}

THistorySession::~THistorySession() = default;

void THistorySession::SetTarget(const Target& target)
{
    m_store.reset();
    // Clearing the failure time lets the new target be tried at once, without waiting out the old
    // target's retry window.
    m_failedAt.invalidate();
    m_target = target;
}

void THistorySession::Close()
{
    m_store.reset();
}

HistoryStore* THistorySession::Store(Result* result)
{
    if (m_store) {
        // An already open store reports success by resetting `*result`.
        if (result) *result = Result{};
        return m_store.get();
    }
    Result r;
    m_store = HistoryStore::Open(m_target, m_options, &r);
    if (result) *result = r;
    if (!m_store) {
        qCWarning(lcHistoryUi).noquote() << r.message;
        // The failure time and text feed StoreIfAvailable's retry window and the due summary.
        m_failedAt.start();
        m_failure = r.message;
        return nullptr;
    }
    m_failedAt.invalidate();
    // Pending records are flushed right after each successful opening; changed() is emitted only
    // when at least one was recorded.
    if (m_pending.Count() > 0 && FlushPending(*m_store) > 0) Q_EMIT changed();
    return m_store.get();
}

bool THistorySession::Exists() const
{
    // Only an SQLite target can be missing; any other engine counts as existing.
    return m_store || m_target.engine != Engine::Sqlite || QFileInfo::exists(m_target.file);
}

HistoryStore* THistorySession::StoreIfAvailable()
{
    // After a failed opening at t = 0 s, calls at 30 s return null without trying and a call at 61
    // s tries again. Store() ignores this window, so explicit uses always try.
    if (!m_store && m_failedAt.isValid() && m_failedAt.elapsed() < kRetrySeconds * 1000) return nullptr;
    return Store();
}

int THistorySession::FlushPending(HistoryStore& store)
{
    Result r;
    const int n = RecordPending(store, m_pending, &r);
    // A flush failure is only logged; the records stay in the pending file for the next opening.
    if (!r.ok()) qCWarning(lcHistoryUi).noquote() << "pending records wait:" << r.message;
    return n;
}

DueSummary THistorySession::Summary(const QDate& today, int soonDays)
{
    DueSummary s;
    s.pending = m_pending.Count();
    // No store is opened here, so no SQLite file is made. `open` is false only while the last
    // failure is within the retry window.
    if (!Exists() && s.pending == 0) { // nothing recorded yet: nothing due, and no file made for it
        const bool failed = m_failedAt.isValid() && m_failedAt.elapsed() < kRetrySeconds * 1000;
        s.open = !failed;
        s.message = failed ? m_failure : QString();
        m_lastSummary = s;
        return s;
    }
    Result r;
    HistoryStore* store = StoreIfAvailable();
    if (!store) r = Result{Status::CannotOpen, m_failure};
    if (store) {
        const std::vector<InstrumentSummary> due = store->DueList(today, soonDays, &r);
        if (r.ok()) {
            s.open = true;
            s.due = int(due.size());
            for (const InstrumentSummary& i : due)
                s.overdue += ClassifyDue(i.nextDue, today, soonDays) == DueState::Overdue;
        } else {
            // A failed query closes the store and starts the retry window, so automatic calls
            // leave it alone for kRetrySeconds.
            Close();
            m_failedAt.start();
            m_failure = r.message;
        }
    }
    s.message = r.message;
    // Counted again because opening the store may have flushed pending records.
    s.pending = m_pending.Count();
    m_lastSummary = s;
    return s;
}

RecordQuestion THistorySession::Question(HistoryStore* store, const Recording& recording, Result* result)
{
    RecordQuestion q;
    q.recording = recording;
    // Without a store the question carries only the recording: no exact match, no near matches, no
    // open as-found runs.
    if (!store) return q;
    const InstrumentMatch m = store->Lookup(recording.instrument.serial, recording.instrument.type, result);
    // `result` is dereferenced from here on, so callers must pass one.
    if (!result->ok()) return q;
    q.exact = m.exact;
    q.near = m.near;
    std::vector<RowId> ids;
    if (q.exact) ids.push_back(q.exact);
    for (const Instrument& i : q.near)
        ids.push_back(i.id);
    for (RowId id : ids) {
        const std::vector<Event> events = store->History(id, false, result);
        if (!result->ok()) return q;
        std::set<RowId> followed;
        for (const Event& e : events)
            if (e.stage == Stage::AsLeft) followed.insert(e.asFoundId);
        std::vector<Event>& open = q.openAsFound[id];
        // As-found runs that no as-left run names are collected in reverse of History order.
        for (auto it = events.rbegin(); it != events.rend(); ++it)
            if (it->stage == Stage::AsFound && !followed.count(it->id)) open.push_back(*it);
    }
    return q;
}

int THistorySession::RecordVerification(const reports::ProtocolData& data, const verification::ResultList& results,
                                        const AmpTexts& amp, const std::vector<ProtocolFile>& files,
                                        const std::vector<EquipmentUse>& equipment)
{
    // The dialog runs the event loop, so a second call can arrive while the first is still asking;
    // it returns -1, as a cancel does.
    if (m_recording) return -1; // a dialog of this recording is open: one at a time
    m_recording = true;
    m_lastRecorded = 0;
    RecordingContext context;
    context.files = files;
    context.equipment = equipment;
    Recording recording = MakeRecording(data, results, amp, context);

    Result r;
    HistoryStore* store = Store(&r);
    QString why = r.message; // why the database cannot be used, said when the record waits
    RecordQuestion q = Question(store, recording, &r);
    // The question is rebuilt without candidates, so the user chooses without database data and
    // the event goes to the pending file.
    if (store && !r.ok()) { // the database failed while asking: recorded by serial number later
        why = r.message;
        Close();
        store = nullptr;
        q = RecordQuestion{};
        q.recording = recording;
    }
    RecordChoice choice;
    if (askRecording)
        choice = askRecording(q);
    else
        choice.accepted = true;
    if (!choice.accepted) {
        m_recording = false;
        return -1;
    }
    recording.event.stage = choice.stage;
    // An as-found link is kept only for an as-left run.
    recording.event.asFoundId = choice.stage == Stage::AsLeft ? choice.asFoundId : 0;
    recording.event.typedName = choice.typedName;
    if (store) {
        // Equipment is resolved against the local date the verification was performed.
        QDate day = recording.event.performedUtc.toLocalTime().date();
        store->ResolveEquipment(recording.event.equipment, day, &r);
    }
    const Actor actor = CurrentActor(choice.typedName);
    // the dialog ran the event loop: the store may have been closed (another database chosen)
    store = m_store.get();
    RowId id = 0;
    QString message;
    const RecordOutcome outcome =
        history::Record(store, m_pending, std::move(recording), choice.instrumentId, actor, &id, &message);
    if (outcome == RecordOutcome::Recorded) {
        m_lastRecorded = id;
    } else {
        Close(); // opened again at the next use; what waits is recorded then
        // without a store the message cannot say why: the failure to open it does
        const QString generic = platform::Tr(QStringLiteral("История поверок: база данных не открыта."));
        // When there is no store, the generic opening of the message is replaced by the reason the
        // opening failed.
        if (!store && !why.isEmpty() && message.startsWith(generic)) message.replace(0, generic.size(), why);
        if (outcome == RecordOutcome::Pending) { // the database failed: not tried again at once
            m_failedAt.start();
            // Only the first line of the message is kept as the failure text.
            m_failure = message.section(QLatin1Char('\n'), 0, 0);
        }
    }
    m_recording = false;
    Q_EMIT changed();
    if (outcome != RecordOutcome::Recorded)
        platform::Messages().Show(outcome == RecordOutcome::Lost ? platform::MessageService::Kind::Error
                                                                 : platform::MessageService::Kind::Warning,
                                  platform::Tr(QStringLiteral("История поверок")), message);
    // Returns the RecordOutcome as an int; -1 is left for a cancelled or refused recording.
    return int(outcome);
}

std::vector<EquipmentUse> THistorySession::WarnOverdueEquipment(std::vector<EquipmentUse> uses, const QDate& today)
{
    std::vector<EquipmentUse> fresh;
    // Checking Exists() first keeps this automatic check from making an SQLite file, and
    // StoreIfAvailable honours the retry window.
    HistoryStore* store = Exists() ? StoreIfAvailable() : nullptr;
    if (!store || uses.empty()) return fresh;
    Result r;
    store->ResolveEquipment(uses, today, &r);
    // A failure closes the store and reports nothing, without starting the retry window.
    if (!r.ok()) {
        Close();
        return fresh;
    }
    for (const EquipmentUse& u : uses) {
        if (!u.overdue) continue;
        // Role, name and serial form the key, e.g. "2|N|7"; m_warned only grows, so each piece is
        // reported once per session.
        const QString key = QString::number(int(u.role)) + QLatin1Char('|') + u.name + QLatin1Char('|') + u.serial;
        if (m_warned.insert(key).second) fresh.push_back(u);
    }
    if (fresh.empty()) return fresh;
    using platform::Tr;
    QString text = Tr(QStringLiteral("Истёк срок поверки средств поверки:"));
    for (const EquipmentUse& u : fresh) {
        text += QStringLiteral("\n - %1 %2").arg(Tr(EquipmentRoleText(u.role)), Tr(u.name));
        if (!u.serial.isEmpty()) text += Tr(QStringLiteral(" зав.№ %1")).arg(u.serial);
        text += Tr(QStringLiteral(" (срок до %1)")).arg(u.due.toString(QStringLiteral("dd.MM.yyyy")));
    }
    text += Tr(QStringLiteral("\nПоверку можно продолжить; в истории это будет отмечено."));
    platform::Messages().Show(platform::MessageService::Kind::Warning, Tr(QStringLiteral("История поверок")), text);
    return fresh;
}

} // namespace history
