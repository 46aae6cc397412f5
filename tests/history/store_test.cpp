// The history store against both engines: a SQLite file in a temporary folder and a private
// PostgreSQL cluster (initdb, pg_ctl on a Unix socket in a temporary folder), one suite for both.
#include "history/analysis.h"
#include "history/audit.h"
#include "history/recording.h"
#include "history/store.h"
#include "tests/support/pg_cluster.h"
#include "tests/support/small_disk.h"
#include "verification/protocoldata.h"
#include "verification/results.h"
#include "platform/cp1251.h"
#include "platform/filewrite.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace history;

namespace {

// Converts a QString to a UTF-8 std::string for gtest messages.
std::string S(const QString& s)
{
    return s.toStdString();
}

// The two engines every StoreTest case runs against.
enum class Backend { Sqlite, Postgresql };

// One cluster for the whole run, started at its first use and stopped at the end.
class PgEnvironment : public ::testing::Environment {
public:
    // Starts the cluster on the first call only. s_tried keeps a failed start from being retried
    // by every test, and after a failure the cluster is dropped while its reason stays in s_why.
    // So each later caller gets nullptr and the same reason to report in its skip message.
    static testsupport::PgCluster* Cluster(QString* why)
    {
        if (!s_tried) {
            s_tried = true;
            s_cluster = std::make_unique<testsupport::PgCluster>();
            if (!s_cluster->Start(&s_why)) s_cluster.reset();
        }
        if (why) *why = s_why;
        return s_cluster.get();
    }
    // Called by gtest after the last test; destroying the cluster is what stops it.
    void TearDown() override { s_cluster.reset(); }

private:
    static inline bool s_tried = false;
    static inline QString s_why;
    static inline std::unique_ptr<testsupport::PgCluster> s_cluster;
};
// Registering during static initialization makes gtest own the environment and call TearDown at
// the end of the run; the variable exists only for that side effect.
[[maybe_unused]] ::testing::Environment* const g_pg = ::testing::AddGlobalTestEnvironment(new PgEnvironment);

// The actor every write is made as: OS user "tech" plus a typed name, both of which show up in the
// audit rows.
Actor Tech()
{
    return Actor{QStringLiteral("tech"), QStringLiteral("Иванов И.И.")};
}

// A pressure transmitter over 0 to 1.6 in the given unit, with a 0.5 permissible error and a
// 12-month interval. Serial and type together identify it in the store.
Instrument Transmitter(const QString& serial, const QString& type = QStringLiteral("ДД-150"))
{
    Instrument i;
    i.kind = InstrumentKind::PressureSensor;
    i.name = QStringLiteral("Датчик давления");
    i.type = type;
    i.serial = serial;
    i.rangeLow = 0;
    i.rangeHigh = 1.6;
    i.unit = QStringLiteral("МПа");
    i.permissibleError = 0.5;
    i.intervalMonths = 12;
    return i;
}

// Builds an event with one point per error. Point k has reference 0.4·k and measured = reference +
// error·0.016, so k = 1 with error 0.8 gives 0.4 and 0.4128. A point passes when |error| ≤ limit
// and the event only when all points do, so an empty list passes.
Event Verification(RowId instrument, const QDateTime& when, const std::vector<double>& errors, double limit = 0.5,
                   Stage stage = Stage::Single, RowId asFound = 0)
{
    Event e;
    e.instrumentId = instrument;
    e.performedUtc = when;
    e.utcOffsetSeconds = 3 * 3600;
    e.stage = stage;
    e.asFoundId = asFound;
    // The protocol number is derived from the timestamp, so events at different seconds get
    // different numbers.
    e.protocolNumber = QStringLiteral("П-%1").arg(when.toString(QStringLiteral("yyMMddhhmmss")));
    e.inspectionPassed = true;
    bool all = true;
    for (size_t k = 0; k < errors.size(); ++k) {
        Point p;
        p.reference = 0.4 * double(k);
        p.measured = p.reference + errors[k] * 0.016;
        p.error = errors[k];
        p.tolerance = limit;
        p.limit = limit;
        p.uncertainty = 0.05;
        p.coverage = 2;
        p.rangeHigh = 1.6;
        p.kind = 0;
        p.pass = std::fabs(errors[k]) <= limit;
        p.errorUnit = QStringLiteral("%");
        all = all && p.pass;
        e.points.push_back(p);
    }
    e.passed = all;
    return e;
}

// A UTC moment on the hour, 10:00 by default.
QDateTime Utc(int y, int m, int d, int h = 10)
{
    return QDateTime(QDate(y, m, d), QTime(h, 0), Qt::UTC);
}

// Each test runs once per backend against m_target, a database no other test touches; raw
// connections opened along the way are listed in m_raw for TearDown.
class StoreTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override
    {
        // Without a working cluster the PostgreSQL instance is skipped with the start failure's
        // reason instead of failing.
        if (GetParam() == Backend::Postgresql) {
            QString why;
            m_cluster = PgEnvironment::Cluster(&why);
            if (!m_cluster) GTEST_SKIP() << "PostgreSQL is not available here: " << S(why);
            ASSERT_TRUE(m_cluster->Running());
        }
        ASSERT_TRUE(m_dir.isValid());
        m_target = NewTarget();
    }
    void TearDown() override
    {
        // The handle lives in an inner block, so it is destroyed before removeDatabase; Qt wants
        // no live handle to a connection it removes.
        for (const QString& name : m_raw) {
            {
                QSqlDatabase db = QSqlDatabase::database(name, false);
                db.close();
            }
            QSqlDatabase::removeDatabase(name);
        }
    }

    bool Pg() const { return GetParam() == Backend::Postgresql; }

    // A new empty database.
    Target NewTarget()
    {
        // The counter is shared by the whole run and is atomic, because one PostgreSQL cluster
        // serves every test and database names must never repeat on it.
        static std::atomic<int> counter{0};
        const QString name = QStringLiteral("h%1").arg(++counter);
        Target t;
        if (Pg()) {
            QString why;
            // A new database on the cluster, reached through its URI parsed like any user-given
            // target.
            EXPECT_TRUE(m_cluster->CreateDatabase(name, &why)) << S(why);
            EXPECT_TRUE(ParseTarget(m_cluster->Uri(name), {}, &t, &why)) << S(why);
        } else {
            t.engine = Engine::Sqlite;
            // SQLite files go in this test's temporary folder; nothing creates the file until a
            // store or raw connection opens it.
            t.file = m_dir.filePath(name + QStringLiteral(".sqlite"));
        }
        return t;
    }

    // Opens the store and fails the test when the result is not ok; the store must be non-null
    // exactly when the result is ok.
    std::unique_ptr<HistoryStore> Open(const Target& t, const OpenOptions& o = {})
    {
        Result r;
        auto store = HistoryStore::Open(t, o, &r);
        EXPECT_TRUE(r.ok()) << S(r.message);
        EXPECT_EQ(store != nullptr, r.ok());
        return store;
    }

    // A plain connection beside the program's (what another program or a person could do).
    QSqlDatabase Raw(const Target& t)
    {
        // Names raw1, raw2 and so on are recorded, so TearDown can close and remove every one.
        const QString name = QStringLiteral("raw%1").arg(m_raw.size() + 1);
        m_raw << name;
        QSqlDatabase db = QSqlDatabase::addDatabase(Pg() ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"), name);
        if (Pg()) {
            db.setHostName(t.host);
            db.setPort(t.port);
            db.setDatabaseName(t.database);
            db.setUserName(t.user);
        } else {
            db.setDatabaseName(t.file);
            // The 5000 ms busy timeout lets raw statements wait for the store's locks instead of
            // failing at once.
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        }
        EXPECT_TRUE(db.open()) << S(db.lastError().text());
        return db;
    }
    static void Sql(QSqlDatabase& db, const QString& sql)
    {
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(sql)) << S(sql) << ": " << S(q.lastError().text());
    }
    // Gives the first column of the first row; after a reported failure the value is an invalid
    // QVariant.
    static QVariant Value(QSqlDatabase& db, const QString& sql)
    {
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(sql) && q.next()) << S(sql) << ": " << S(q.lastError().text());
        return q.value(0);
    }

    // AddInstrument fills in the new row's id in the instrument passed to it.
    RowId AddTransmitter(HistoryStore& store, const QString& serial)
    {
        Instrument i = Transmitter(serial);
        const Result r = store.AddInstrument(i, Tech());
        EXPECT_TRUE(r.ok()) << S(r.message);
        return i.id;
    }
    // The id is the one RecordEvent wrote into the event; a refused event keeps id 0.
    RowId Add(HistoryStore& store, Event e)
    {
        const Result r = store.RecordEvent(e, Tech());
        EXPECT_TRUE(r.ok()) << S(r.message);
        return e.id;
    }

    testsupport::PgCluster* m_cluster = nullptr;
    QTemporaryDir m_dir;
    Target m_target;
    QStringList m_raw;
};

// Names the instances, so test names end in SQLite or PostgreSQL.
std::string BackendName(const ::testing::TestParamInfo<Backend>& info)
{
    return info.param == Backend::Sqlite ? "SQLite" : "PostgreSQL";
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Engines, StoreTest, ::testing::Values(Backend::Sqlite, Backend::Postgresql), BackendName);

TEST_P(StoreTest, NewDatabaseGetsTheSchemaAndKeepsWhatWasWritten)
{
    {
        // The store is opened and closed inside this block, so the probe and the second open below
        // see only what reached the database.
        auto store = Open(m_target);
        ASSERT_TRUE(store);
        EXPECT_EQ(store->SchemaVersion(), kSchemaVersion);
        EXPECT_TRUE(store->Instruments({}).empty());
        EXPECT_TRUE(store->CheckIntegrity().ok());
        const RowId id = AddTransmitter(*store, QStringLiteral("1001"));
        Add(*store, Verification(id, Utc(2026, 3, 1), {0.1, -0.2}));
    }
    // ProbeSchemaVersion reads the stored version without opening a store.
    EXPECT_EQ(HistoryStore::ProbeSchemaVersion(m_target, {}, nullptr), kSchemaVersion);
    auto again = Open(m_target);
    ASSERT_TRUE(again);
    const auto list = again->Instruments({});
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].instrument.serial, QStringLiteral("1001"));
    EXPECT_EQ(list[0].eventCount, 1);
    EXPECT_EQ(list[0].lastDate, QDate(2026, 3, 1));
    // One event on 2026-03-01 plus the 12-month interval gives 2027-03-01.
    EXPECT_EQ(list[0].nextDue, QDate(2027, 3, 1));
    if (!Pg()) {
        QSqlDatabase raw = Raw(m_target);
        // The store switches SQLite files to write-ahead logging, which persists in the file and
        // so shows on a separate connection.
        EXPECT_EQ(Value(raw, QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
    }
}

TEST_P(StoreTest, NewerSchemaIsRefusedAndLeftUntouched)
{
    {
        auto store = Open(m_target);
        ASSERT_TRUE(store);
    }
    {
        QSqlDatabase raw = Raw(m_target);
        // The stored version is raised by one and a table the program does not know is added, as a
        // newer program might leave them.
        Sql(raw, QStringLiteral("UPDATE hist_meta SET value = '%1' WHERE key = 'schema_version'").arg(kSchemaVersion + 1));
        Sql(raw, QStringLiteral("CREATE TABLE hist_future (x INTEGER)"));
        raw.close();
    }
    QByteArray before;
    if (!Pg()) {
        QFile f(m_target.file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // A SHA-256 of the file before the refused open proves below that nothing was written to
        // it.
        before = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
    }
    Result r;
    // The two-argument Open overload, with default options.
    EXPECT_EQ(HistoryStore::Open(m_target, &r), nullptr);
    EXPECT_EQ(r.status, Status::NewerSchema);
    // The message must name the target, so the user knows which database is newer.
    EXPECT_TRUE(r.message.contains(TargetText(m_target))) << S(r.message);
    EXPECT_EQ(HistoryStore::ProbeSchemaVersion(m_target, {}, nullptr), kSchemaVersion + 1);
    if (!Pg()) {
        QFile f(m_target.file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256), before);
        // A write would go to the WAL file first, so the file must be absent or empty as well.
        EXPECT_FALSE(QFile::exists(m_target.file + QStringLiteral("-wal")) &&
                     QFile(m_target.file + QStringLiteral("-wal")).size() > 0);
    } else {
        QSqlDatabase raw = Raw(m_target);
        // On PostgreSQL the raised version must still be stored as it was set.
        EXPECT_EQ(Value(raw, QStringLiteral("SELECT value FROM hist_meta WHERE key = 'schema_version'")).toString(),
                  QString::number(kSchemaVersion + 1));
    }
}

// A database as the first version of the program left it: instruments, events, points and the
// audit chain, without makers, corrections, equipment or files.
TEST_P(StoreTest, VersionOneDatabaseIsMigrated)
{
    // Auto-numbered key columns differ between the engines; everything else in the old schema is
    // the same text for both.
    const QString id = Pg() ? QStringLiteral("BIGSERIAL PRIMARY KEY") : QStringLiteral("INTEGER PRIMARY KEY");
    QSqlDatabase raw = Raw(m_target);
    // Version 1's tables and index are created by hand, and the stored version is set to 1.
    for (const QString& sql : {
             QStringLiteral("CREATE TABLE hist_meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)"),
             QStringLiteral("INSERT INTO hist_meta VALUES ('schema_version', '1')"),
             QStringLiteral("CREATE TABLE hist_instrument (id %1, kind INTEGER NOT NULL DEFAULT 0, name TEXT NOT NULL DEFAULT '',"
                            " type TEXT NOT NULL DEFAULT '', serial TEXT NOT NULL, inventory TEXT NOT NULL DEFAULT '',"
                            " owner TEXT NOT NULL DEFAULT '', range_low DOUBLE PRECISION NOT NULL DEFAULT 0,"
                            " range_high DOUBLE PRECISION NOT NULL DEFAULT 0, unit TEXT NOT NULL DEFAULT '',"
                            " permissible_error DOUBLE PRECISION NOT NULL DEFAULT 0, accuracy_class TEXT NOT NULL DEFAULT '',"
                            " interval_months INTEGER NOT NULL DEFAULT 12, notes TEXT NOT NULL DEFAULT '', UNIQUE (serial, type))")
                 .arg(id),
             QStringLiteral("CREATE TABLE hist_event (id %1, instrument_id BIGINT NOT NULL REFERENCES hist_instrument(id),"
                            " performed_utc TEXT NOT NULL, utc_offset INTEGER NOT NULL DEFAULT 0, kind INTEGER NOT NULL DEFAULT 0,"
                            " is_calibration INTEGER NOT NULL DEFAULT 0, is_periodic INTEGER NOT NULL DEFAULT 1,"
                            " stage INTEGER NOT NULL DEFAULT 0, as_found_id BIGINT REFERENCES hist_event(id),"
                            " decision_rule INTEGER NOT NULL DEFAULT 0, coefficient DOUBLE PRECISION NOT NULL DEFAULT 0,"
                            " air_temperature TEXT NOT NULL DEFAULT '', air_humidity TEXT NOT NULL DEFAULT '',"
                            " air_pressure TEXT NOT NULL DEFAULT '', performer TEXT NOT NULL DEFAULT '',"
                            " checker TEXT NOT NULL DEFAULT '', procedure_doc TEXT NOT NULL DEFAULT '',"
                            " protocol_number TEXT NOT NULL DEFAULT '', protocol_date TEXT NOT NULL DEFAULT '',"
                            " inspection_passed INTEGER NOT NULL DEFAULT 0, passed INTEGER NOT NULL DEFAULT 0,"
                            " recorded_by TEXT NOT NULL DEFAULT '', typed_name TEXT NOT NULL DEFAULT '',"
                            " recorded_utc TEXT NOT NULL DEFAULT '')")
                 .arg(id),
             QStringLiteral("CREATE INDEX hist_event_by_instrument ON hist_event (instrument_id, performed_utc)"),
             QStringLiteral("CREATE TABLE hist_point (event_id BIGINT NOT NULL REFERENCES hist_event(id), idx INTEGER NOT NULL,"
                            " reference DOUBLE PRECISION, reference_signal DOUBLE PRECISION, measured DOUBLE PRECISION,"
                            " measured_signal DOUBLE PRECISION, error DOUBLE PRECISION, error_signal DOUBLE PRECISION,"
                            " tolerance DOUBLE PRECISION, lim DOUBLE PRECISION, uncertainty DOUBLE PRECISION,"
                            " coverage DOUBLE PRECISION, range_low DOUBLE PRECISION, range_high DOUBLE PRECISION,"
                            " rule INTEGER NOT NULL DEFAULT 0, method INTEGER NOT NULL DEFAULT 0, kind INTEGER NOT NULL DEFAULT -1,"
                            " pass INTEGER NOT NULL DEFAULT 0, from_archive INTEGER NOT NULL DEFAULT 0,"
                            " error_unit TEXT NOT NULL DEFAULT '', PRIMARY KEY (event_id, idx))"),
             QStringLiteral("CREATE TABLE hist_audit (seq BIGINT PRIMARY KEY, tbl TEXT NOT NULL, row_id BIGINT NOT NULL,"
                            " action TEXT NOT NULL, os_user TEXT NOT NULL DEFAULT '', typed_name TEXT NOT NULL DEFAULT '',"
                            " when_utc TEXT NOT NULL, old_value TEXT NOT NULL DEFAULT '', new_value TEXT NOT NULL DEFAULT '',"
                            " reason TEXT NOT NULL DEFAULT '', prev_hash TEXT NOT NULL, hash TEXT NOT NULL)"),
         })
        Sql(raw, sql);
    // one instrument and one event with two points, as version 1 wrote them
    Instrument inst = Transmitter(QStringLiteral("V1-77"));
    // A 24-month interval that differs from Transmitter's default, so the due date below shows the
    // old row's interval was read.
    inst.intervalMonths = 24;
    // The instrument row is inserted by hand; RETURNING gives its id in both engines.
    inst.id = Value(raw, QStringLiteral("INSERT INTO hist_instrument (kind, name, type, serial, range_high, unit,"
                                        " permissible_error, interval_months) VALUES (0, 'Датчик давления', 'ДД-150',"
                                        " 'V1-77', 1.6, 'МПа', 0.5, 24) RETURNING id"))
                  .toLongLong();
    // The event as the program would build it; the hand-written rows below must read back as
    // exactly this.
    Event e = Verification(inst.id, Utc(2025, 5, 20), {0.25, -0.125});
    e.recordedBy = QStringLiteral("old");
    e.recordedUtc = Utc(2025, 5, 20, 11);
    {
        QSqlQuery q(raw);
        // Only the listed columns are written; the others take their version 1 defaults, which
        // match the event's defaults.
        q.prepare(QStringLiteral("INSERT INTO hist_event (instrument_id, performed_utc, utc_offset, protocol_number,"
                                 " inspection_passed, passed, recorded_by, recorded_utc) VALUES (?,?,?,?,1,1,?,?) RETURNING id"));
        q.addBindValue(qint64(inst.id));
        q.addBindValue(e.performedUtc.toString(Qt::ISODateWithMs));
        q.addBindValue(e.utcOffsetSeconds);
        q.addBindValue(e.protocolNumber);
        q.addBindValue(e.recordedBy);
        q.addBindValue(e.recordedUtc.toString(Qt::ISODateWithMs));
        ASSERT_TRUE(q.exec() && q.next()) << S(q.lastError().text());
        e.id = q.value(0).toLongLong();
    }
    for (size_t k = 0; k < e.points.size(); ++k) {
        const Point& p = e.points[k];
        QSqlQuery q(raw);
        q.prepare(QStringLiteral("INSERT INTO hist_point (event_id, idx, reference, reference_signal, measured,"
                                 " measured_signal, error, error_signal, tolerance, lim, uncertainty, coverage, range_low,"
                                 " range_high, kind, pass, error_unit) VALUES (?,?,?,0,?,0,?,0,?,?,?,?,0,?,0,1,'%')"));
        for (const QVariant& v : {QVariant(qint64(e.id)), QVariant(int(k)), QVariant(p.reference), QVariant(p.measured),
                                  QVariant(p.error), QVariant(p.tolerance), QVariant(p.limit), QVariant(p.uncertainty),
                                  QVariant(p.coverage), QVariant(p.rangeHigh)})
            q.addBindValue(v);
        ASSERT_TRUE(q.exec()) << S(q.lastError().text());
    }
    // its audit rows, hashed as version 1 hashed them
    AuditEntry a1{1, QStringLiteral("instrument"), inst.id, QStringLiteral("insert"), QStringLiteral("old"), {},
                  Utc(2025, 5, 20, 9), {}, CanonicalText(inst), {}, GenesisHash(), {}};
    // Each hash covers its entry with an empty hash field, and entry 2's prev hash is entry 1's
    // hash, which forms the chain.
    a1.hash = AuditHash(a1);
    AuditEntry a2{2, QStringLiteral("event"), e.id, QStringLiteral("insert"), QStringLiteral("old"), {},
                  Utc(2025, 5, 20, 11), {}, CanonicalText(e), {}, a1.hash, {}};
    a2.hash = AuditHash(a2);
    for (const AuditEntry& a : {a1, a2}) {
        QSqlQuery q(raw);
        q.prepare(QStringLiteral("INSERT INTO hist_audit VALUES (?,?,?,?,?,?,?,?,?,?,?,?)"));
        // Null QStrings are bound as empty strings, because every text column of the audit table
        // is NOT NULL.
        const auto text = [](const QString& t) { return QVariant(t.isNull() ? QString::fromLatin1("") : t); };
        for (const QVariant& v : {QVariant(qint64(a.seq)), text(a.table), QVariant(qint64(a.rowId)), text(a.action),
                                  text(a.osUser), text(a.typedName), text(a.whenUtc.toString(Qt::ISODateWithMs)),
                                  text(a.oldValue), text(a.newValue), text(a.reason), text(a.prevHash), text(a.hash)})
            q.addBindValue(v);
        ASSERT_TRUE(q.exec()) << S(q.lastError().text());
    }
    raw.close();
    // Before the program opens it, the database still reports version 1.
    EXPECT_EQ(HistoryStore::ProbeSchemaVersion(m_target, {}, nullptr), 1);

    // Opening migrates the database to the current version.
    auto store = Open(m_target);
    ASSERT_TRUE(store);
    EXPECT_EQ(store->SchemaVersion(), kSchemaVersion);
    EXPECT_EQ(HistoryStore::ProbeSchemaVersion(m_target, {}, nullptr), kSchemaVersion);
    // the old records read as they were, the chain still holds, and the due list knows them
    const std::vector<Event> history = store->History(inst.id);
    // The old event must read back field for field as it was built, defaults included.
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(CanonicalText(history[0]), CanonicalText(e));
    const AuditCheck check = store->VerifyAudit();
    EXPECT_TRUE(check.intact) << S(check.what);
    EXPECT_EQ(check.rowsChecked, 2);
    // 2025-05-20 plus 24 months is 2027-05-20, which lies before 2027-06-01 and so is listed even
    // with a zero window.
    const auto due = store->DueList(QDate(2027, 6, 1), 0);
    ASSERT_EQ(due.size(), 1u);
    EXPECT_EQ(due[0].nextDue, QDate(2027, 5, 20));
    // and the new columns work on the old rows
    Instrument changed = history.empty() ? inst : inst;
    // The instrument is read back through the store, so the update starts from the migrated row.
    ASSERT_TRUE(store->GetInstrument(inst.id, &changed).ok());
    changed.manufacturer = QStringLiteral("Завод");
    changed.tag = QStringLiteral("PT-101");
    // Makers and tags are columns the migration adds; updating them on an old row must work and be
    // audited.
    EXPECT_TRUE(store->UpdateInstrument(changed, Tech(), QStringLiteral("уточнён изготовитель")).ok());
    Event corrected = Verification(inst.id, Utc(2025, 5, 20), {0.25, -0.1});
    // Corrections are also new in this schema; the old event is corrected and keeps its own row.
    EXPECT_TRUE(store->CorrectEvent(e.id, corrected, QStringLiteral("опечатка в точке 2"), Tech()).ok());
    const AuditCheck after = store->VerifyAudit();
    EXPECT_TRUE(after.intact) << S(after.what);
    // Two old audit rows plus the update and the correction make four links, all intact.
    EXPECT_EQ(after.rowsChecked, 4);
}

TEST_P(StoreTest, VerificationsAreRecordedWithTheirPoints)
{
    auto store = Open(m_target);
    ASSERT_TRUE(store);
    // A pending file that must stay empty, because the store takes every record.
    PendingFile pending(m_dir.filePath(QStringLiteral("pending.json")));

    // A verification type, the kind its result rows carry and the error unit its points should
    // get.
    struct Case {
        const char* name;
        int kind;          ///< verification type
        int rowKind;       ///< the rows' kind (-1: from the calibrator's archive)
        const char* unit;  ///< the points' error unit
    };
    // Pressure and archive both use verification type 0, so they share the serial "4711-0" and the
    // same instrument.
    const Case cases[] = {
        {"pressure", 0, 0, "%"},
        {"temperature", 1, 1, "°C"},
        {"archive", 0, -1, "%"},
    };
    auto data = std::make_unique<reports::ProtocolData>();
    auto results = std::make_unique<verification::ResultList>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        *data = reports::ProtocolData{};
        // Only the fields the recording reads are set; the rest stay at their defaults.
        data->verificationType = c.kind;
        data->isPeriodic = 1;
        data->inspectionPassed = 1;
        data->decisionRule = 1;
        data->errorCoefficient = 0.8f;
        data->device.rangeLow = c.kind == 1 ? -50 : 0;
        data->device.rangeHigh = c.kind == 1 ? 150 : 2.5f;
        data->device.permissibleError = 0.5f;
        // SetText fills the protocol's fixed-size text fields.
        platform::SetText(data->device.units, c.kind == 1 ? u"°C" : u"МПа");
        platform::SetText(data->protocolNumber, u"П-17");
        platform::SetText(data->airTemperature, u"21.5");
        verification::ClearRows(*results);
        // Five rows with errors from -0.2 to 0.2. The last row fails and has a NaN uncertainty,
        // which must survive storage.
        for (int k = 0; k < 5; ++k) {
            verification::ResultRow row;
            row.reference = float(k);
            row.measured = float(k) + 0.01f * float(k);
            row.error = 0.1f * float(k) - 0.2f;
            row.tolerance = 0.5f;
            row.limit = 0.4f;
            row.uncertainty = k == 4 ? std::nanf("") : 0.05f;
            row.coverage = 2;
            row.pass = k < 4;
            row.kind = c.rowKind;
            row.rule = 1;
            row.rangeHigh = data->device.rangeHigh;
            // AppendRow gives a positive value when the row was added.
            ASSERT_GT(verification::AppendRow(*results, row), 0);
        }
        // A protocol file whose SHA-256 the recording must store.
        QFile protocol(m_dir.filePath(QStringLiteral("%1.ods").arg(QString::fromLatin1(c.name))));
        ASSERT_TRUE(protocol.open(QIODevice::WriteOnly));
        protocol.write("protocol bytes");
        protocol.close();
        // The serial has spaces around it; it is stored trimmed, as the check on inst.serial
        // expects.
        const AmpTexts amp = {{QStringLiteral("amp_D1_SERIAL"), QStringLiteral(" 4711-%1 ").arg(c.kind)},
                              {QStringLiteral("amp_D1_TYPE"), QStringLiteral("ТСМ-50М")},
                              {QStringLiteral("amp_D1_NAME"), QStringLiteral("Термопреобразователь")},
                              {QStringLiteral("amp_D1_MANUF"), QStringLiteral("Завод")},
                              {QStringLiteral("amp_D1_MODEL"), QStringLiteral("М-1")},
                              {QStringLiteral("amp_D1_TAG"), QStringLiteral("TE-12")},
                              {QStringLiteral("amp_CD_VERIF"), QStringLiteral("Петров")},
                              {QStringLiteral("amp_CD_CHEF"), QStringLiteral("Сидоров")}};
        RecordingContext context;
        // Noon at UTC+3, stored as 09:00 UTC with the offset kept apart.
        context.performed = QDateTime(QDate(2026, 12, 1), QTime(12, 0), Qt::OffsetFromUTC, 3 * 3600);
        // The file's hash is left empty for the recording to compute.
        context.files = {{protocol.fileName(), {}}};
        // The calibrator by serial in every case; the temperature case also names a temperature
        // calibrator, giving two equipment entries.
        context.equipment = EquipmentOf(QStringLiteral("LK-0042"), c.kind == 1 ? QStringLiteral("КТ-650") : QString(),
                                        QString());
        Recording rec = MakeRecording(*data, *results, amp, context);
        RowId id = 0;
        QString message;
        // With a working store the record goes straight in, its id comes back, and nothing is
        // queued.
        ASSERT_EQ(Record(store.get(), pending, rec, 0, Tech(), &id, &message), RecordOutcome::Recorded) << S(message);

        Event back;
        ASSERT_TRUE(store->GetEvent(id, &back).ok());
        Instrument inst;
        ASSERT_TRUE(store->GetInstrument(back.instrumentId, &inst).ok());
        EXPECT_EQ(inst.serial, QStringLiteral("4711-%1").arg(c.kind));
        EXPECT_EQ(int(inst.kind), c.kind);
        EXPECT_EQ(inst.manufacturer, QStringLiteral("Завод"));
        EXPECT_EQ(inst.model, QStringLiteral("М-1"));
        EXPECT_EQ(inst.tag, QStringLiteral("TE-12"));
        EXPECT_EQ(inst.unit, c.kind == 1 ? QStringLiteral("°C") : QStringLiteral("МПа"));
        EXPECT_EQ(back.performedUtc, QDateTime(QDate(2026, 12, 1), QTime(9, 0), Qt::UTC));
        EXPECT_EQ(back.utcOffsetSeconds, 3 * 3600);
        EXPECT_EQ(back.performer, QStringLiteral("Петров"));
        EXPECT_EQ(back.checker, QStringLiteral("Сидоров"));
        EXPECT_EQ(back.protocolNumber, QStringLiteral("П-17"));
        EXPECT_EQ(back.decisionRule, 1);
        EXPECT_NEAR(back.coefficient, 0.8, 1e-6);
        EXPECT_FALSE(back.passed); // one point does not conform
        EXPECT_EQ(back.recordedBy, QStringLiteral("tech"));
        EXPECT_EQ(back.typedName, QStringLiteral("Иванов И.И."));
        ASSERT_EQ(back.files.size(), 1u);
        EXPECT_EQ(back.files[0].sha256, QString::fromLatin1(QCryptographicHash::hash("protocol bytes",
                                                                                      QCryptographicHash::Sha256).toHex()));
        ASSERT_EQ(back.equipment.size(), c.kind == 1 ? 2u : 1u);
        EXPECT_EQ(back.equipment[0].serial, QStringLiteral("LK-0042"));
        ASSERT_EQ(back.points.size(), 5u);
        for (size_t k = 0; k < 5; ++k) {
            const Point& p = back.points[k];
            EXPECT_EQ(p.fromArchive, c.rowKind < 0);
            EXPECT_EQ(p.errorUnit, QString::fromUtf8(c.unit));
            EXPECT_EQ(p.kind, c.rowKind);
            // Points are compared in float, the precision the result rows hold.
            EXPECT_FLOAT_EQ(float(p.error), results->rows[k].error);
            EXPECT_FLOAT_EQ(float(p.limit), 0.4f);
            EXPECT_EQ(p.pass, k < 4);
        }
        EXPECT_TRUE(std::isnan(back.points[4].uncertainty));
        // Reading one event and reading the instrument's history must give the same record.
        EXPECT_EQ(CanonicalText(back), CanonicalText(store->History(back.instrumentId).back()));
    }
    // the same instrument again: found by serial number and type, never a second one
    EXPECT_EQ(store->Instruments({}).size(), 2u); // "4711-0" (pressure, archive) and "4711-1"
    // The text filter matches the tag regardless of letter case, and both instruments carry the
    // tag "TE-12".
    InstrumentFilter filter;
    filter.text = QStringLiteral("te-12");
    EXPECT_EQ(store->Instruments(filter).size(), 2u);
    // Kind 1 keeps only the temperature instrument.
    filter.kind = 1;
    EXPECT_EQ(store->Instruments(filter).size(), 1u);
    // Both instruments were recorded with the type "ТСМ-50М", so this serial and type find an
    // exact match.
    const InstrumentMatch m = store->Lookup(QStringLiteral("4711-0"), QStringLiteral("ТСМ-50М"));
    EXPECT_NE(m.exact, 0);
    // "47110" matches neither serial exactly, so no instrument is chosen for it.
    const InstrumentMatch near = store->Lookup(QStringLiteral("47110"), QStringLiteral("ТСМ-50М"));
    EXPECT_EQ(near.exact, 0);
    // "4711-0" typed without its dash, and "4711-1" one character away: both offered, neither taken
    ASSERT_EQ(near.near.size(), 2u);
    EXPECT_EQ(near.near[0].serial, QStringLiteral("4711-0"));
    EXPECT_EQ(near.near[1].serial, QStringLiteral("4711-1"));
    EXPECT_TRUE(store->VerifyAudit().intact);
    EXPECT_EQ(pending.Count(), 0);
}

TEST_P(StoreTest, AsFoundAndAsLeftAreOneEvent)
{
    auto store = Open(m_target);
    ASSERT_TRUE(store);
    const RowId inst = AddTransmitter(*store, QStringLiteral("2002"));
    const RowId other = AddTransmitter(*store, QStringLiteral("2003"));
    // The 0.7 point is beyond the 0.5 limit, so the as-found run fails.
    const RowId found = Add(*store, Verification(inst, Utc(2026, 4, 1, 9), {0.3, 0.7}, 0.5, Stage::AsFound));
    const RowId single = Add(*store, Verification(other, Utc(2026, 4, 1, 9), {0.1}));

    // An event the store must refuse, and why.
    struct Bad {
        const char* name;
        Event event;
    };
    // An as-left run needs an as-found id naming an existing as-found event of the same
    // instrument. An event of an instrument that does not exist is refused as well.
    const Bad bad[] = {
        {"no as-found", Verification(inst, Utc(2026, 4, 1, 10), {0.1}, 0.5, Stage::AsLeft, 0)},
        {"as-found of another instrument", Verification(other, Utc(2026, 4, 1, 10), {0.1}, 0.5, Stage::AsLeft, found)},
        {"a single run as as-found", Verification(other, Utc(2026, 4, 1, 10), {0.1}, 0.5, Stage::AsLeft, single)},
        {"an event that does not exist", Verification(inst, Utc(2026, 4, 1, 10), {0.1}, 0.5, Stage::AsLeft, 999999)},
        {"no instrument", Verification(999999, Utc(2026, 4, 1, 10), {0.1})},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        Event e = b.event;
        const Result r = store->RecordEvent(e, Tech());
        EXPECT_EQ(r.status, Status::Invalid) << S(r.message);
        // A refused event never gets an id.
        EXPECT_EQ(e.id, 0);
    }
    // A proper as-left run pointing at the as-found one.
    const RowId left = Add(*store, Verification(inst, Utc(2026, 4, 1, 11), {0.05, -0.1}, 0.5, Stage::AsLeft, found));
    const std::vector<Event> history = store->History(inst);
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0].id, found);
    EXPECT_EQ(history[0].stage, Stage::AsFound);
    EXPECT_FALSE(history[0].passed);
    EXPECT_EQ(history[1].id, left);
    EXPECT_EQ(history[1].asFoundId, found);
    EXPECT_TRUE(history[1].passed);
    // the register shows the as-left verdict; the drift follows the as-found run
    const auto list = store->Instruments({});
    ASSERT_EQ(list.size(), 2u);
    // The register's verdict comes from the as-left run, and both runs count as events.
    EXPECT_TRUE(list[0].lastPassed);
    EXPECT_EQ(list[0].eventCount, 2);
    // The drift series uses only the as-found run, whose largest error is 0.7.
    const auto drift = DriftSeries(history);
    ASSERT_EQ(drift.size(), 1u);
    EXPECT_DOUBLE_EQ(drift[0].error, 0.7);
    EXPECT_TRUE(store->VerifyAudit().intact);
}

TEST_P(StoreTest, CorrectionsAreNewRecordsWithAReason)
{
    auto store = Open(m_target);
    ASSERT_TRUE(store);
    const RowId inst = AddTransmitter(*store, QStringLiteral("3003"));
    const RowId first = Add(*store, Verification(inst, Utc(2025, 1, 10), {0.1, 0.2}));
    const RowId second = Add(*store, Verification(inst, Utc(2026, 1, 10), {0.9}));

    Event fix = Verification(inst, Utc(2026, 1, 10), {0.09});
    // A reason of blanks counts as no reason.
    const Result noReason = store->CorrectEvent(second, fix, QStringLiteral("  "), Tech());
    EXPECT_EQ(noReason.status, Status::Invalid);
    ASSERT_TRUE(store->CorrectEvent(second, fix, QStringLiteral("ошибка ввода: 0,09 вместо 0,9"), Tech()).ok());
    // The corrected event stays stored but is marked superseded.
    EXPECT_TRUE(store->IsSuperseded(second));
    // a record is corrected once: the correction is what is corrected next
    Event again = Verification(inst, Utc(2026, 1, 10), {0.08});
    // A superseded event cannot be corrected again; a further correction has to target the
    // correction itself.
    EXPECT_EQ(store->CorrectEvent(second, again, QStringLiteral("ещё раз"), Tech()).status, Status::Invalid);

    RowId withdrawal = 0;
    // Withdrawal writes a record of its own and gives back its id.
    ASSERT_TRUE(store->WithdrawEvent(first, QStringLiteral("поверка другого прибора"), Tech(), &withdrawal).ok());
    // An event already withdrawn cannot be withdrawn again.
    EXPECT_EQ(store->WithdrawEvent(first, QStringLiteral("дважды"), Tech()).status, Status::Invalid);

    const std::vector<Event> effective = store->History(inst);
    // The first event is withdrawn and the second superseded, so only the correction remains in
    // the effective history.
    ASSERT_EQ(effective.size(), 1u);
    EXPECT_EQ(effective[0].id, fix.id);
    EXPECT_EQ(effective[0].corrects, second);
    EXPECT_EQ(effective[0].reason, QStringLiteral("ошибка ввода: 0,09 вместо 0,9"));
    // With the superseded rows included, the history holds both originals, the correction and the
    // withdrawal record.
    const std::vector<Event> all = store->History(inst, true);
    EXPECT_EQ(all.size(), 4u);
    // the originals are still there, unchanged
    Event original;
    ASSERT_TRUE(store->GetEvent(second, &original).ok());
    // The superseded event still holds its original 0.9.
    EXPECT_DOUBLE_EQ(original.points.at(0).error, 0.9);

    const auto audit = store->Audit(10);
    // Newest first: the withdrawal, the correction, the two events and the instrument.
    ASSERT_EQ(audit.size(), 5u);
    EXPECT_EQ(audit[0].action, QStringLiteral("withdraw"));
    EXPECT_EQ(audit[0].rowId, withdrawal);
    EXPECT_EQ(audit[1].action, QStringLiteral("correct"));
    EXPECT_EQ(audit[1].osUser, QStringLiteral("tech"));
    EXPECT_EQ(audit[1].typedName, QStringLiteral("Иванов И.И."));
    // The correction's audit row keeps the replaced record's text as its old value.
    EXPECT_TRUE(audit[1].oldValue.contains(QStringLiteral("\"error\":0.9"))) << S(audit[1].oldValue);
    // Each audit row links to the hash of the row before it.
    EXPECT_EQ(audit[1].prevHash, audit[2].hash);
    const auto state = store->Instruments({});
    // The register counts effective events only.
    EXPECT_EQ(state.at(0).eventCount, 1);
    EXPECT_TRUE(store->VerifyAudit().intact);
}

// Each case edits the database behind the program's back; verify names the first broken link.
TEST_P(StoreTest, TamperingIsFoundAtItsFirstBrokenLink)
{
    // One edit made behind the program's back, and the audit row and words verify should report.
    // %1 and %2 are replaced with ids, not passed to QString::arg. The cases change a point (idx 1
    // is reported as points[2]), an event's verdict, an instrument's interval and an equipment due
    // date. They also change an audit row's text, which breaks its hash, and remove an audit row,
    // a point, or an event with its points.
    struct Case {
        const char* name;
        const char* sql;     ///< %1 the first event, %2 the second
        RowId broken;        ///< the audit row reported
        const char* words;   ///< found in the report
    };
    // audit rows: 1 instrument, 2 first event, 3 second event, 4 equipment
    const Case cases[] = {
        {"a point's reading", "UPDATE hist_point SET measured = measured + 0.001 WHERE event_id = %1 AND idx = 1", 2,
         "points[2].measured"},
        {"an event's verdict", "UPDATE hist_event SET passed = 1 WHERE id = %2", 3, "passed"},
        {"the instrument's interval", "UPDATE hist_instrument SET interval_months = 60", 1, "interval_months"},
        {"equipment due date", "UPDATE hist_equipment SET due = '2099-01-01'", 4, "due"},
        {"an audit row's text", "UPDATE hist_audit SET reason = 'ничего' WHERE seq = 3", 3, "хеш"},
        {"an audit row removed", "DELETE FROM hist_audit WHERE seq = 2", 2, "отсутствует"},
        {"a point removed", "DELETE FROM hist_point WHERE event_id = %2", 3, "points"},
        {"an event removed",
         "DELETE FROM hist_point WHERE event_id = %2; DELETE FROM hist_event WHERE id = %2", 3, "удалено"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case damages its database, so each gets a new one.
        const Target target = NewTarget();
        auto store = Open(target);
        ASSERT_TRUE(store);
        const RowId inst = AddTransmitter(*store, QStringLiteral("4004"));
        const RowId a = Add(*store, Verification(inst, Utc(2025, 2, 1), {0.1, 0.2, 0.3}));
        const RowId b = Add(*store, Verification(inst, Utc(2026, 2, 1), {0.1, 0.9}));
        EquipmentItem item{0, EquipmentRole::Calibrator, QStringLiteral("ЛОРИК"), QStringLiteral("LK-1"),
                           QDate(2027, 1, 1), {}};
        ASSERT_TRUE(store->SaveEquipment(item, Tech()).ok());
        // The chain must be intact before the edit, so the break below comes from the edit alone.
        ASSERT_TRUE(store->VerifyAudit().intact);

        QSqlDatabase raw = Raw(target);
        QString text = QString::fromUtf8(c.sql);
        text.replace(QStringLiteral("%1"), QString::number(a)).replace(QStringLiteral("%2"), QString::number(b));
        // The statements of a case are run one at a time.
        for (const QString& sql : text.split(QStringLiteral("; ")))
            Sql(raw, sql);
        raw.close();

        Result r;
        // The check itself must succeed; a broken chain is its finding, not a failed query.
        const AuditCheck check = store->VerifyAudit(&r);
        ASSERT_TRUE(r.ok()) << S(r.message);
        EXPECT_FALSE(check.intact);
        EXPECT_EQ(check.firstBroken, c.broken) << S(check.what);
        EXPECT_TRUE(check.what.contains(QString::fromUtf8(c.words))) << S(check.what);
    }
}

TEST_P(StoreTest, DueListAndEquipmentDueDates)
{
    auto store = Open(m_target);
    ASSERT_TRUE(store);
    const QDate today(2026, 12, 13);
    // An instrument's serial, its interval and its last verification day.
    struct Row {
        const char* serial;
        int interval;
        QDate last; ///< null: never verified
    };
    const Row rows[] = {
        {"overdue", 12, QDate(2025, 12, 1)},   // due 2026-12-01
        {"soon", 12, QDate(2026, 1, 2)},       // due 2027-01-02
        {"later", 12, QDate(2026, 6, 1)},      // due 2027-06-01
        {"no interval", 0, QDate(2020, 1, 1)}, // never due
        {"never", 12, QDate()},                // no date
        {"end of month", 1, QDate(2026, 11, 30)}, // due 2026-12-30
    };
    for (const Row& r : rows) {
        Instrument i = Transmitter(QString::fromLatin1(r.serial));
        i.intervalMonths = r.interval;
        ASSERT_TRUE(store->AddInstrument(i, Tech()).ok());
        // Instruments never verified get no event and so have no due date.
        if (r.last.isValid()) Add(*store, Verification(i.id, QDateTime(r.last, QTime(7, 0), Qt::UTC), {0.1}));
    }
    std::vector<QString> within30;
    // Overdue instruments and those due within 30 days, in due order: 2026-12-01, 2026-12-30,
    // 2027-01-02. The zero-interval and never-verified ones are left out.
    for (const InstrumentSummary& s : store->DueList(today, 30))
        within30.push_back(s.instrument.serial);
    EXPECT_EQ(within30, (std::vector<QString>{QStringLiteral("overdue"), QStringLiteral("end of month"),
                                              QStringLiteral("soon")}));
    // A window of -1 lists every instrument that has a due date, four here, the latest last.
    const auto every = store->DueList(today, -1);
    ASSERT_EQ(every.size(), 4u);
    EXPECT_EQ(every.back().instrument.serial, QStringLiteral("later"));
    EXPECT_EQ(every.back().nextDue, QDate(2027, 6, 1));
    EXPECT_EQ(ClassifyDue(every.front().nextDue, today, 30), DueState::Overdue);
    // a changed interval moves the due date at once
    Instrument later = every.back().instrument;
    // 2026-06-01 plus 6 months is 2026-12-01, now before 2026-12-13, so the instrument turns
    // overdue at once.
    later.intervalMonths = 6;
    ASSERT_TRUE(store->UpdateInstrument(later, Tech(), QStringLiteral("межповерочный интервал 6 мес.")).ok());
    EXPECT_EQ(store->DueList(today, 0).size(), 2u); // overdue, and "later" due 2026-12-01 now

    // the equipment register: calibrator by serial, temperature calibrator by name
    EquipmentItem lorik{0, EquipmentRole::Calibrator, QStringLiteral("ЛОРИК"), QStringLiteral("LK-7"), QDate(2026, 12, 1), {}};
    // The temperature calibrator has no serial and is matched by name.
    EquipmentItem kt{0, EquipmentRole::TemperatureCalibrator, QStringLiteral("КТ-650"), {}, QDate(2027, 3, 1), {}};
    EquipmentItem gone{0, EquipmentRole::Reference, QStringLiteral("МО-1"), QStringLiteral("9"), QDate(2027, 3, 1), {}};
    ASSERT_TRUE(store->SaveEquipment(lorik, Tech()).ok());
    ASSERT_TRUE(store->SaveEquipment(kt, Tech()).ok());
    ASSERT_TRUE(store->SaveEquipment(gone, Tech()).ok());
    // An empty equipment item is refused.
    EXPECT_EQ(store->SaveEquipment(*std::make_unique<EquipmentItem>(), Tech()).status, Status::Invalid);
    ASSERT_TRUE(store->RemoveEquipment(gone.id, Tech()).ok());
    // Saving kt again, now with the id it got on its first save, updates it rather than adding a
    // third item.
    kt.due = QDate(2027, 4, 1);
    ASSERT_TRUE(store->SaveEquipment(kt, Tech()).ok());
    EXPECT_EQ(store->Equipment().size(), 2u);
    std::vector<EquipmentUse> uses = EquipmentOf(QStringLiteral("LK-7"), QStringLiteral("КТ-650"), QStringLiteral("МО-1"));
    // Due dates and overdue flags are filled in against today: LK-7, due 2026-12-01, is overdue on
    // 2026-12-13.
    store->ResolveEquipment(uses, today);
    ASSERT_EQ(uses.size(), 3u);
    EXPECT_EQ(uses[0].due, QDate(2026, 12, 1));
    EXPECT_TRUE(uses[0].overdue);
    EXPECT_FALSE(uses[1].due.isValid()); // the reference was removed from the register
    EXPECT_EQ(uses[2].due, QDate(2027, 4, 1));
    EXPECT_FALSE(uses[2].overdue);
    const AuditCheck check = store->VerifyAudit();
    EXPECT_TRUE(check.intact) << S(check.what);
}

// The database cannot take the record: it waits in the pending file and goes in when it can.
TEST_P(StoreTest, UnavailableDatabaseKeepsTheRecordPending)
{
    // Short timeouts make the failed attempts below end quickly.
    OpenOptions quick;
    quick.busyTimeoutMs = 200;
    quick.connectTimeoutSeconds = 2;
    quick.statementTimeoutMs = 2000;
    auto store = Open(m_target, quick);
    ASSERT_TRUE(store);
    PendingFile pending(m_dir.filePath(QString::fromLatin1(kPendingFileName)));
    Recording rec;
    rec.instrument = Transmitter(QStringLiteral("5005"));
    // Instrument id 0: recording finds or adds the instrument from the recording's own data.
    rec.event = Verification(0, Utc(2026, 12, 10), {0.1, 0.2});

    QSqlDatabase holder;
    if (Pg()) {
        ASSERT_TRUE(m_cluster->StopServer());
    } else {
        holder = Raw(m_target);
        // An exclusive transaction on another connection blocks every write, and the store gives
        // up after its 200 ms busy timeout.
        Sql(holder, QStringLiteral("BEGIN EXCLUSIVE"));
    }
    QString message;
    // The message names the target, where the record waits and why: Unavailable for a stopped
    // server, Locked for a locked file.
    EXPECT_EQ(Record(store.get(), pending, rec, 0, Tech(), nullptr, &message), RecordOutcome::Pending);
    EXPECT_TRUE(message.contains(TargetText(m_target))) << S(message);
    EXPECT_TRUE(message.contains(pending.path())) << S(message);
    EXPECT_TRUE(message.contains(StatusText(Pg() ? Status::Unavailable : Status::Locked))) << S(message);
    // no store at all (the database did not open at start): pending as well
    rec.event.performedUtc = Utc(2026, 12, 11);
    // With no store at all the record is queued as well.
    EXPECT_EQ(Record(nullptr, pending, rec, 0, Tech(), nullptr, &message), RecordOutcome::Pending);
    EXPECT_EQ(pending.Count(), 2);
    Result r;
    // Draining fails while the database is still out of reach, records nothing and keeps both
    // queued records.
    EXPECT_EQ(RecordPending(*store, pending, &r), 0);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(pending.Count(), 2);

    if (Pg()) {
        QString why;
        ASSERT_TRUE(m_cluster->StartServer(&why)) << S(why);
    } else {
        Sql(holder, QStringLiteral("COMMIT"));
        holder.close();
    }
    // Once the database is back, both records go in and the emptied file is deleted.
    EXPECT_EQ(RecordPending(*store, pending, &r), 2) << S(r.message);
    EXPECT_TRUE(r.ok()) << S(r.message);
    EXPECT_EQ(pending.Count(), 0);
    EXPECT_FALSE(QFile::exists(pending.path()));
    const auto list = store->Instruments({});
    ASSERT_EQ(list.size(), 1u);
    // Both queued events belong to the same instrument, found by serial and type.
    EXPECT_EQ(store->History(list[0].instrument.id).size(), 2u);
    // the same file again (a crash before it was rewritten) records nothing twice
    std::vector<PendingRecord> again(1);
    again[0].instrument = rec.instrument;
    again[0].event = rec.event;
    ASSERT_TRUE(pending.Store(again));
    // The replayed record is reported as handled, yet the history still holds two events, so it
    // was not added twice.
    EXPECT_EQ(RecordPending(*store, pending, &r), 1);
    EXPECT_EQ(store->History(list[0].instrument.id).size(), 2u);
    EXPECT_TRUE(store->VerifyAudit().intact);
}

TEST_P(StoreTest, TwoWritersLoseNothing)
{
    { ASSERT_TRUE(Open(m_target)); } // the schema first: both writers then only write
    // Records per writer and per kind.
    constexpr int kEach = 15;
    std::atomic<int> failures{0};
    std::vector<std::string> messages(2);
    // Each thread opens its own store, and long timeouts make contention wait instead of failing.
    const auto writer = [&](int n) {
        Result r;
        OpenOptions o;
        o.busyTimeoutMs = 20000;
        o.statementTimeoutMs = 20000;
        auto store = HistoryStore::Open(m_target, o, &r);
        if (!store) {
            ++failures;
            messages[size_t(n)] = S(r.message);
            return;
        }
        // A separate pending file per writer keeps the two threads out of each other's files.
        PendingFile nowhere(m_dir.filePath(QStringLiteral("pending-%1.json").arg(n)));
        for (int k = 0; k < kEach; ++k) {
            // each writer its own instrument, and both the shared one
            Recording own{Transmitter(QStringLiteral("own-%1").arg(n)), Verification(0, Utc(2026, 1, 1 + k), {0.1 * k})};
            // The writers use different hours (0 and 1) on the same day, so their shared events
            // never coincide.
            Recording shared{Transmitter(QStringLiteral("shared")), Verification(0, Utc(2026, 2, 1 + k, n), {0.2})};
            QString message;
            // The shared record is only tried when the writer's own one went in.
            if (Record(store.get(), nowhere, own, 0, Tech(), nullptr, &message) != RecordOutcome::Recorded ||
                Record(store.get(), nowhere, shared, 0, Tech(), nullptr, &message) != RecordOutcome::Recorded) {
                ++failures;
                messages[size_t(n)] = S(message);
            }
        }
    };
    std::thread a(writer, 0), b(writer, 1);
    a.join();
    b.join();
    EXPECT_EQ(failures.load(), 0) << messages[0] << " / " << messages[1];
    auto store = Open(m_target);
    ASSERT_TRUE(store);
    const auto list = store->Instruments({});
    // own-0, own-1 and shared.
    ASSERT_EQ(list.size(), 3u);
    int events = 0;
    for (const InstrumentSummary& s : list)
        events += int(store->History(s.instrument.id).size());
    // 2 writers × 2 records × 15 = 60 events.
    EXPECT_EQ(events, 4 * kEach);
    const AuditCheck check = store->VerifyAudit();
    EXPECT_TRUE(check.intact) << S(check.what);
    // Three instrument inserts plus 60 event inserts make 63 links.
    EXPECT_EQ(check.rowsChecked, 3 + 4 * kEach);
}

// SQLite alone: what a file can do to it.
TEST_P(StoreTest, DamagedOrMissingFilesAreNamed)
{
    // The PostgreSQL instance is skipped, since a server has no database file to damage.
    if (Pg()) GTEST_SKIP() << "a property of SQLite files";
    struct Case {
        const char* name;
        QByteArray bytes;
        Status status;
    };
    QByteArray damaged;
    {
        const Target t = NewTarget();
        auto store = Open(t);
        ASSERT_TRUE(store);
        const RowId inst = AddTransmitter(*store, QStringLiteral("6006"));
        // 40 events of 20 points each make the file large enough that its middle lies in data
        // pages.
        for (int k = 0; k < 40; ++k)
            Add(*store, Verification(inst, Utc(2026, 1, 1).addDays(k), std::vector<double>(20, 0.1)));
        // The store is closed first, so the file read is complete.
        store.reset();
        QFile f(t.file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        damaged = f.readAll();
        // a page in the middle overwritten
        for (int k = 0; k < 4096; ++k)
            damaged[damaged.size() / 2 + k] = char(0x5a);
    }
    // A file of all 'x' bytes and the damaged copy must both be reported as corrupt.
    const Case cases[] = {
        {"not a database", QByteArray(8192, 'x'), Status::Corrupt},
        {"a damaged page", damaged, Status::Corrupt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Target t = NewTarget();
        // NewTarget only names a file, so this write creates it with the given bytes.
        ASSERT_TRUE(platform::WriteFileAtomically(t.file, c.bytes));
        Result r;
        EXPECT_EQ(HistoryStore::Open(t, &r), nullptr);
        EXPECT_EQ(r.status, c.status) << S(r.message);
        EXPECT_TRUE(r.message.contains(t.file)) << S(r.message);
        QFile f(t.file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), c.bytes); // never repaired or rewritten behind the user's back
    }
    Target missing;
    // No file can be created in a folder that does not exist.
    missing.file = QStringLiteral("/proc/no-such-folder/h.sqlite");
    Result r;
    EXPECT_EQ(HistoryStore::Open(missing, &r), nullptr);
    EXPECT_EQ(r.status, Status::CannotOpen) << S(r.message);
}

TEST_P(StoreTest, FullDiskLeavesTheDatabaseAsItWas)
{
    if (Pg()) GTEST_SKIP() << "the server's disk is the server's";
    QString why;
    // The folder is empty, with a reason, when no small disk is available, and the test is then
    // skipped.
    const QString folder = testsupport::SmallDiskFolder(&why);
    if (folder.isEmpty()) GTEST_SKIP() << "no small disk here: " << S(why);
    Target t;
    t.file = folder + QStringLiteral("/history.sqlite");
    // Files left by an earlier run on the same disk are removed, WAL and shared-memory files
    // included.
    QFile::remove(t.file);
    QFile::remove(t.file + QStringLiteral("-wal"));
    QFile::remove(t.file + QStringLiteral("-shm"));
    auto store = Open(t);
    ASSERT_TRUE(store);
    const RowId inst = AddTransmitter(*store, QStringLiteral("7007"));
    Add(*store, Verification(inst, Utc(2026, 1, 1), {0.1}));
    const QString before = CanonicalText(store->History(inst).at(0));
    // 200 points make each event span many pages, so the disk runs out in the middle of a write.
    Event big = Verification(inst, Utc(2026, 6, 1), std::vector<double>(200, 0.25));
    {
        testsupport::FullDisk full;
        // The test goes on only if the disk really was filled.
        ASSERT_TRUE(full.Full());
        Event e = big;
        Result r;
        // the WAL may hold a few pages already: write until the disk says no
        for (int k = 0; k < 50 && r.ok(); ++k) {
            e = big;
            e.performedUtc = big.performedUtc.addDays(k);
            r = store->RecordEvent(e, Tech());
        }
        // The failure must be reported as a full disk, by its status text and with the file's
        // path.
        EXPECT_EQ(r.status, Status::DiskFull) << S(r.message);
        EXPECT_TRUE(r.message.contains(StatusText(Status::DiskFull))) << S(r.message);
        EXPECT_TRUE(r.message.contains(t.file)) << S(r.message);
    }
    // what went in before stays; what failed left nothing behind; the chain holds
    store.reset();
    // Reopening reads the file from disk rather than from the open connection.
    auto again = Open(t);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->CheckIntegrity().ok());
    const std::vector<Event> history = again->History(inst);
    ASSERT_GE(history.size(), 1u);
    EXPECT_EQ(CanonicalText(history[0]), before);
    // Every event is all or nothing: the one-point first event or a complete 200-point one, never
    // a partial one.
    for (const Event& e : history)
        EXPECT_TRUE(e.points.size() == 1 || e.points.size() == 200);
    const AuditCheck check = again->VerifyAudit();
    EXPECT_TRUE(check.intact) << S(check.what);
    // Once the disk is free again, writing works as before.
    Event after = big;
    after.performedUtc = Utc(2027, 1, 1);
    EXPECT_TRUE(again->RecordEvent(after, Tech()).ok());
}

// lorikctl history reads what the program wrote, from the file or the server the target names.
TEST_P(StoreTest, CommandLineShowsTheRegister)
{
    // The tool gets a copy of this test's target, as a URI.
    Target target = m_target;
    {
        auto store = Open(target);
        ASSERT_TRUE(store);
        Instrument i = Transmitter(QStringLiteral("8008"));
        // A comma and quotes in a field exercise the tool's quoting in its output.
        i.owner = QStringLiteral("Цех, \"2\"");
        ASSERT_TRUE(store->AddInstrument(i, Tech()).ok());
        // 360 days ago plus a 12-month interval gives a due date about five days ahead, inside the
        // 10-day window below.
        const QDateTime now = QDateTime::currentDateTimeUtc().addDays(-360);
        const RowId found = Add(*store, Verification(i.id, now, {0.3, 0.8}, 0.5, Stage::AsFound));
        Add(*store, Verification(i.id, now.addSecs(3600), {0.1, -0.05}, 0.5, Stage::AsLeft, found));
        // Verified 2020-01-01, so due 2021-01-01 and long overdue.
        Add(*store, Verification(AddTransmitter(*store, QStringLiteral("9009")), Utc(2020, 1, 1), {0.1}));
    }
    // Runs the command-line tool's history command with --db and the target URI ahead of the given
    // arguments, with its home folder set to this test's folder. It returns the tool's standard
    // output and error together and sets the exit code.
    const auto ctl = [&](QStringList args, int* code) -> QString {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LORIKWS_HOME"), m_dir.path());
        p.setProcessEnvironment(env);
        args.prepend(TargetUri(target));
        args.prepend(QStringLiteral("--db"));
        args.prepend(QStringLiteral("history"));
        p.start(QStringLiteral(LORIK_BIN_DIR "/lorikctl"), args);
        EXPECT_TRUE(p.waitForFinished(30000));
        *code = p.exitCode();
        return QString::fromUtf8(p.readAllStandardOutput()) + QString::fromUtf8(p.readAllStandardError());
    };
    int code = -1;
    QString out = ctl({QStringLiteral("instruments")}, &code);
    EXPECT_EQ(code, 0) << S(out);
    // One line per instrument.
    EXPECT_EQ(out.count(QLatin1Char('\n')), 2) << S(out);
    EXPECT_TRUE(out.contains(QStringLiteral("8008\tДД-150"))) << S(out);

    out = ctl({QStringLiteral("show"), QStringLiteral("8008")}, &code);
    EXPECT_EQ(code, 0) << S(out);
    // The as-found and as-left runs both appear, with their own stage labels and verdicts.
    EXPECT_TRUE(out.contains(QStringLiteral("до регулировки")) && out.contains(QStringLiteral("после регулировки")))
        << S(out);
    EXPECT_TRUE(out.contains(QStringLiteral("не годен")) && out.contains(QStringLiteral("\tгоден"))) << S(out);

    out = ctl({QStringLiteral("due"), QStringLiteral("--within"), QStringLiteral("10")}, &code);
    EXPECT_EQ(code, 0) << S(out);
    // 8008 is due soon and 9009, with its 2021-01-01 due date, is overdue.
    EXPECT_TRUE(out.contains(QStringLiteral("скоро\t8008"))) << S(out);
    EXPECT_TRUE(out.contains(QStringLiteral("2021-01-01\tпросрочена\t9009"))) << S(out);
    // The tool refuses -1 with exit code 64, although DueList itself accepts it.
    out = ctl({QStringLiteral("due"), QStringLiteral("--within"), QStringLiteral("-1")}, &code);
    EXPECT_EQ(code, 64);

    out = ctl({QStringLiteral("export"), QStringLiteral("8008")}, &code);
    EXPECT_EQ(code, 0) << S(out);
    // A header and the four points of the two runs. lines[2] is the as-found run's second point:
    // reference 0.4, measured 0.4 + 0.8·0.016 = 0.4128, error 0.8, beyond 0.5, so it fails.
    const QStringList lines = out.trimmed().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 5) << S(out); // the header and four points
    EXPECT_TRUE(lines[2].contains(QStringLiteral(",2,0.4,0.4128,0.8,%,0.5,0.05,2,не годен,нет"))) << S(lines[2]);

    // A serial that is not in the register ends with exit code 66.
    out = ctl({QStringLiteral("show"), QStringLiteral("0000")}, &code);
    EXPECT_EQ(code, 66) << S(out);

    out = ctl({QStringLiteral("verify")}, &code);
    EXPECT_EQ(code, 0) << S(out);
    EXPECT_TRUE(out.contains(QStringLiteral("5 звеньев"))) << S(out); // two instruments, three events
    {
        // The 0.8 point is changed to 0.4 outside the program; its event was audit row 2.
        QSqlDatabase raw = Raw(target);
        Sql(raw, QStringLiteral("UPDATE hist_point SET error = 0.4 WHERE error > 0.79"));
        raw.close();
    }
    out = ctl({QStringLiteral("verify")}, &code);
    // Verification now fails with exit code 65 and names link 2 and the changed field.
    EXPECT_EQ(code, 65) << S(out);
    EXPECT_TRUE(out.contains(QStringLiteral("звена 2")) && out.contains(QStringLiteral("points[2].error"))) << S(out);
}
