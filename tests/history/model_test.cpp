// The pure parts of the history: database targets and their settings, near matches, due dates,
// the drift trend, the pending file and the audit hash.
#include "history/analysis.h"
#include "history/audit.h"
#include "history/pending.h"
#include "history/recording.h"
#include "history/target.h"
#include "platform/filewrite.h"
#include "platform/ini.h"
#include "verification/protocoldata.h"
#include "verification/results.h"
#include "tests/support/scoped_env.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>

using namespace history;

namespace {

// Converts a QString to a UTF-8 std::string so it can be streamed into gtest failure messages and
// SCOPED_TRACE, which do not print QString directly.
std::string S(const QString& s)
{
    return s.toStdString();
}

} // namespace

TEST(HistoryTarget, ParsesFilesAndUris)
{
    // One text to parse and what should come of it; host, port, database and user are compared
    // only for accepted PostgreSQL rows, and for refused rows they are placeholders.
    struct Row {
        const char* text;
        bool ok;
        Engine engine;
        const char* host;
        int port;
        const char* database;
        const char* user;
    };
    const Row rows[] = {
        {"history.sqlite", true, Engine::Sqlite, "", 5432, "", ""},
        {"/var/lab/h.sqlite", true, Engine::Sqlite, "", 5432, "", ""},
        {"postgresql://ivanov@lab-server:5433/lab", true, Engine::Postgresql, "lab-server", 5433, "lab", "ivanov"},
        {"postgres://lab-server/lab", true, Engine::Postgresql, "lab-server", 5432, "lab", ""},
        {"postgresql://ivanov@/lab?host=/run/postgresql", true, Engine::Postgresql, "/run/postgresql", 5432, "lab", "ivanov"},
        {"postgresql://[::1]:6000/lab", true, Engine::Postgresql, "::1", 6000, "lab", ""},
        {"postgresql://h/%D0%BB%D0%B0%D0%B1?connect_timeout=3&sslmode=require", true, Engine::Postgresql, "h", 5432,
         "лаб", ""},
        {"postgresql:///lab?host=%2Ftmp%2Fpg&port=7000&user=u", true, Engine::Postgresql, "/tmp/pg", 7000, "lab", "u"},
        // refused
        {"postgresql://ivanov:secret@h/lab", false, Engine::Sqlite, "", 0, "", ""},
        {"postgresql://h/lab?password=secret", false, Engine::Sqlite, "", 0, "", ""},
        {"postgresql://h:0/lab", false, Engine::Sqlite, "", 0, "", ""},
        {"postgresql://h:99999/lab", false, Engine::Sqlite, "", 0, "", ""},
        {"postgresql://h:x/lab", false, Engine::Sqlite, "", 0, "", ""},
        {"postgresql://h/lab?options=-c%20x", false, Engine::Sqlite, "", 0, "", ""},
        {"postgresql://h/lab?sslmode=maybe", false, Engine::Sqlite, "", 0, "", ""},
        {"postgresql://h/%zz", false, Engine::Sqlite, "", 0, "", ""},
        {"postgresql://h/l%00b", false, Engine::Sqlite, "", 0, "", ""},
        {"postgresql://h1,h2/lab", false, Engine::Sqlite, "", 0, "", ""},
        {"postgresql://h", false, Engine::Sqlite, "", 0, "", ""},
        {"mysql://h/lab", false, Engine::Sqlite, "", 0, "", ""},
        {"   ", false, Engine::Sqlite, "", 0, "", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        // The sentinel database name shows whether a refused parse left the output target as it
        // was.
        Target t;
        t.database = QStringLiteral("untouched");
        QString error;
        // "/data" is the base folder that relative file names are resolved against.
        const bool ok = ParseTarget(QString::fromUtf8(r.text), QStringLiteral("/data"), &t, &error);
        // ASSERT stops this row at once, so a wrong verdict is not followed by misleading field
        // checks; the parser's error text is printed with it.
        ASSERT_EQ(ok, r.ok) << S(error);
        // A refusal must always explain itself and must never write a half-filled target.
        if (!ok) {
            EXPECT_FALSE(error.isEmpty());
            EXPECT_EQ(t.database, QStringLiteral("untouched"));
            continue;
        }
        EXPECT_EQ(t.engine, r.engine);
        // For SQLite rows only the absolute path is checked here; how a relative name is resolved
        // is checked after the loop.
        if (r.engine == Engine::Sqlite) {
            EXPECT_TRUE(t.file.startsWith(QLatin1Char('/')));
            continue;
        }
        EXPECT_EQ(t.host, QString::fromUtf8(r.host));
        EXPECT_EQ(t.port, r.port);
        EXPECT_EQ(t.database, QString::fromUtf8(r.database));
        EXPECT_EQ(t.user, QString::fromUtf8(r.user));
        // the URI written reads back as the same target
        Target back;
        // The written URI is parsed with an empty base folder. The comparison also covers sslMode
        // and connectTimeoutSeconds, which the table does not list; the row with
        // connect_timeout=3&sslmode=require is the one that exercises them.
        ASSERT_TRUE(ParseTarget(TargetUri(t), {}, &back)) << S(TargetUri(t));
        EXPECT_EQ(back.host, t.host);
        EXPECT_EQ(back.port, t.port);
        EXPECT_EQ(back.database, t.database);
        EXPECT_EQ(back.user, t.user);
        EXPECT_EQ(back.sslMode, t.sslMode);
        EXPECT_EQ(back.connectTimeoutSeconds, t.connectTimeoutSeconds);
    }
    Target rel;
    // The relative name is joined to the base and normalized: "sub/../h.sqlite" under "/data"
    // gives "/data/h.sqlite".
    ASSERT_TRUE(ParseTarget(QStringLiteral("sub/../h.sqlite"), QStringLiteral("/data"), &rel));
    EXPECT_EQ(rel.file, QStringLiteral("/data/h.sqlite"));
}

TEST(HistoryTarget, SettingsSectionKeepsNoPassword)
{
    // An IniFile with no [History] section, so every key takes its default.
    platform::IniFile ini;
    // nothing set: SQLite in the data folder
    Target t = ReadTarget(ini, QStringLiteral("/home/u/data"));
    EXPECT_EQ(t.engine, Engine::Sqlite);
    EXPECT_EQ(t.file, QStringLiteral("/home/u/data/history.sqlite"));

    // The section uses CRLF line ends and carries a Password key, which reading must ignore.
    ini.ParseBytes(QByteArrayLiteral("[History]\r\nEngine=postgresql\r\nHost=lab\r\nPort=6543\r\nDatabase=lab\r\n"
                                     "User=ivanov\r\nPassword=secret\r\n"));
    QString warning;
    // The optional warning collects complaints about bad values; all values here are valid, so it
    // must stay empty.
    t = ReadTarget(ini, QStringLiteral("/d"), &warning);
    EXPECT_TRUE(warning.isEmpty()) << S(warning);
    EXPECT_EQ(t.engine, Engine::Postgresql);
    EXPECT_EQ(t.host, QStringLiteral("lab"));
    EXPECT_EQ(t.port, 6543);
    EXPECT_EQ(t.database, QStringLiteral("lab"));
    EXPECT_EQ(t.user, QStringLiteral("ivanov"));
    // Neither the written URI nor the connection options string handed to the PostgreSQL driver
    // may carry the stored password.
    EXPECT_FALSE(TargetUri(t).contains(QStringLiteral("secret")));
    EXPECT_FALSE(PostgresOptions(t).contains(QStringLiteral("secret")));

    // out starts as a serialize-and-parse copy of ini, Password key included, so the check below
    // proves WriteTarget removes the key rather than merely not writing it.
    platform::IniFile out;
    out.ParseBytes(ini.Serialize());
    WriteTarget(out, t, QStringLiteral("/d"));
    EXPECT_FALSE(out.HasKey(QStringLiteral("History"), QStringLiteral("Password")));
    const Target back = ReadTarget(out, QStringLiteral("/d"));
    // The round trip is compared through TargetUri, which covers every connection field at once.
    EXPECT_EQ(TargetUri(back), TargetUri(t));

    // a file inside the data folder is kept relative, so the folder can move
    Target file;
    // A file under the data folder "/d" is written as "lab/h.sqlite"; read back with data folder
    // "/e", it becomes "/e/lab/h.sqlite".
    file.file = QStringLiteral("/d/lab/h.sqlite");
    WriteTarget(out, file, QStringLiteral("/d"));
    EXPECT_EQ(out.Value(QStringLiteral("History"), QStringLiteral("File")), QStringLiteral("lab/h.sqlite"));
    EXPECT_EQ(ReadTarget(out, QStringLiteral("/e")).file, QStringLiteral("/e/lab/h.sqlite"));

    // bad values: defaults and a warning naming the keys
    platform::IniFile bad;
    // "oracle" is no known engine and 70000 is no valid port; each falls back to its default
    // (SQLite, 5432) and both key names appear in the warning.
    bad.ParseBytes(QByteArrayLiteral("[History]\r\nEngine=oracle\r\nPort=70000\r\n"));
    t = ReadTarget(bad, QStringLiteral("/d"), &warning);
    EXPECT_EQ(t.engine, Engine::Sqlite);
    EXPECT_EQ(t.port, 5432);
    EXPECT_TRUE(warning.contains(QStringLiteral("Engine")) && warning.contains(QStringLiteral("Port"))) << S(warning);
}

TEST(HistoryLookup, NearMatchesAreOfferedNotExact)
{
    // Two serial and type pairs, and whether NearMatch should call them a near match.
    struct Row {
        const char* serialA;
        const char* typeA;
        const char* serialB;
        const char* typeB;
        bool near;
    };
    // Type comparison ignores letter case, and serials differing only by letter case, dashes,
    // slashes or leading zeros are near. One substituted or dropped character is near when the
    // type is the same, and the same serial with another type is near as well. A pair that is
    // equal counts as exact rather than near. Two differences, a difference in both serial and
    // type, three-character serials and empty serials are never near.
    const Row rows[] = {
        {"12345", "ДД-150", "12345", "ДД-150", false}, // the same: an exact match, not a near one
        {"12345", "ДД-150", "12345", "ДД-100", true},  // same serial, other type
        {"AB-12/345", "ДД-150", "ab12345", "ДД-150", true},
        {"0012345", "ДД-150", "12345", "дд-150", true},
        {"12345", "ДД-150", "12346", "ДД-150", true},  // one character off
        {"12345", "ДД-150", "1245", "ДД-150", true},   // one dropped
        {"12345", "ДД-150", "12367", "ДД-150", false}, // two off
        {"12345", "ДД-150", "12346", "ДД-100", false}, // other type and other serial
        {"123", "ДД-150", "124", "ДД-150", false},     // too short to guess
        {"", "ДД-150", "", "ДД-150", false},
    };
    for (const Row& r : rows) {
        // Both serials go into the trace, because one row's failure only makes sense with the
        // pair.
        SCOPED_TRACE(std::string(r.serialA) + " / " + r.serialB);
        EXPECT_EQ(NearMatch(QString::fromUtf8(r.serialA), QString::fromUtf8(r.typeA), QString::fromUtf8(r.serialB),
                            QString::fromUtf8(r.typeB)),
                  r.near);
    }
}

TEST(HistoryRecording, TheEventIsOfTheDayTheProtocolStates)
{
    // points read back from the calibrator's archive carry their own date into the protocol: the
    // event, and the next due date, count from it, not from the day they were recorded
    auto data = std::make_unique<reports::ProtocolData>();
    // Protocol data and results stay at their defaults for every case; only the amp texts and the
    // context change.
    auto results = std::make_unique<verification::ResultList>();
    const QDate today = QDate::currentDate();
    // Noon at UTC+3 on 2026-12-01, which is 09:00 UTC.
    const QDateTime given(QDate(2026, 12, 1), QTime(12, 0), Qt::OffsetFromUTC, 3 * 3600);
    // protocolDate goes in as the amp_CD_DATE text and performed as the context's time.
    struct Case {
        const char* name;
        QString protocolDate;
        QDateTime performed;
        QDate expected; // local date of the event; invalid: today
    };
    // Both "dd.MM.yyyy" and "yyyy-MM-dd" are read as dates. Empty or unreadable text falls back to
    // the current moment, and a valid context time wins over any protocol date.
    const Case cases[] = {
        {"no date", QString(), {}, {}},
        {"today", today.toString(QStringLiteral("dd.MM.yyyy")), {}, {}},
        {"an archive record's day", QStringLiteral("04.03.2025"), {}, QDate(2025, 3, 4)},
        // the archive page copies the record's date as the calibrator writes it
        {"an archive record's day as the archive writes it", QStringLiteral("2025-03-04"), {}, QDate(2025, 3, 4)},
        {"not a date", QStringLiteral("4 марта"), {}, {}},
        {"the page's own time wins", QStringLiteral("04.03.2025"), given, QDate(2026, 12, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingContext context;
        context.performed = c.performed;
        // The serial and date texts are looked up by their field names.
        const AmpTexts amp = {{QStringLiteral("amp_D1_SERIAL"), QStringLiteral("1001")},
                              {QStringLiteral("amp_CD_DATE"), c.protocolDate}};
        const Recording rec = MakeRecording(*data, *results, amp, context);
        // The stored UTC moment is shifted back by the stored offset, so the date checked is the
        // local calendar day of the event.
        const QDateTime local = rec.event.performedUtc.toOffsetFromUtc(rec.event.utcOffsetSeconds);
        if (!c.expected.isValid()) {
            // Where the current moment is expected, the recorded instant must lie within a minute
            // of now. The "today" row also lands here, because its expected date is invalid.
            EXPECT_LE(std::llabs(rec.event.performedUtc.secsTo(QDateTime::currentDateTimeUtc())), 60);
        } else {
            EXPECT_EQ(local.date(), c.expected);
            // A day taken from the protocol alone is placed at local noon, e.g. "04.03.2025"
            // becomes 2025-03-04 12:00 in the event's offset.
            if (!c.performed.isValid()) {
                EXPECT_EQ(local.time(), QTime(12, 0));
            }
        }
        // The protocol's own text is always stored verbatim, even when it could not be read as a
        // date.
        EXPECT_EQ(rec.event.protocolDate, c.protocolDate);
    }
}

TEST(HistoryDue, NextDueAndItsState)
{
    // A last verification date, an interval in months and the due date NextDue should give.
    struct Row {
        QDate last;
        int months;
        QDate due;
    };
    // Months are added and the day is clamped to the month's end. So 2026-01-31 + 1 gives
    // 2026-02-28, 2028-01-31 + 1 gives the leap-year 2028-02-29, 2024-02-29 + 12 gives 2025-02-28,
    // and 2026-08-31 + 6 gives 2027-02-28. A zero interval or a null last date means there is no
    // due date.
    const Row rows[] = {
        {QDate(2026, 3, 15), 12, QDate(2027, 3, 15)},
        {QDate(2026, 1, 31), 1, QDate(2026, 2, 28)},
        {QDate(2028, 1, 31), 1, QDate(2028, 2, 29)},
        {QDate(2024, 2, 29), 12, QDate(2025, 2, 28)},
        {QDate(2026, 8, 31), 6, QDate(2027, 2, 28)},
        {QDate(2026, 5, 1), 0, QDate()},
        {QDate(), 12, QDate()},
    };
    for (const Row& r : rows) {
        // The trace shows the start date and the month count, e.g. "2026-01-31 + 1".
        SCOPED_TRACE(S(r.last.toString(Qt::ISODate)) + " + " + std::to_string(r.months));
        EXPECT_EQ(NextDue(r.last, r.months), r.due);
    }
    const QDate today(2026, 12, 13);
    // With a 30-day window from 2026-12-13, a due date the day before is Overdue. Due today up to
    // 2027-01-12 (exactly 30 days later) is Soon, 2027-01-13 (31 days later) is Ok, and a null due
    // date is None.
    EXPECT_EQ(ClassifyDue(QDate(2026, 12, 12), today, 30), DueState::Overdue);
    EXPECT_EQ(ClassifyDue(today, today, 30), DueState::Soon);
    EXPECT_EQ(ClassifyDue(QDate(2027, 1, 12), today, 30), DueState::Soon);
    EXPECT_EQ(ClassifyDue(QDate(2027, 1, 13), today, 30), DueState::Ok);
    EXPECT_EQ(ClassifyDue(QDate(), today, 30), DueState::None);
}

namespace {

// Builds an event at 10:00 UTC on the given day with one point per error. Each point uses the same
// value as tolerance and limit and the unit "%".
Event EventAt(RowId id, const QDate& date, std::vector<double> errors, double tolerance, Stage stage = Stage::Single)
{
    Event e;
    e.id = id;
    e.performedUtc = QDateTime(date, QTime(10, 0), Qt::UTC);
    e.stage = stage;
    for (double err : errors) {
        Point p;
        p.error = err;
        p.tolerance = tolerance;
        p.limit = tolerance;
        p.errorUnit = QStringLiteral("%");
        e.points.push_back(p);
    }
    return e;
}

} // namespace

TEST(HistoryDrift, SeriesTrendAndCrossing)
{
    // the largest |error| of each as-found or single event, sign kept; as-left runs left out
    const std::vector<Event> events = {
        EventAt(1, QDate(2023, 1, 10), {0.05, -0.10, 0.02}, 0.5),
        EventAt(2, QDate(2024, 1, 10), {0.20, -0.05}, 0.5, Stage::AsFound),
        EventAt(3, QDate(2024, 1, 10), {0.01}, 0.5, Stage::AsLeft),
        EventAt(4, QDate(2025, 1, 9), {-0.30, std::nan("")}, 0.5, Stage::AsFound),
        EventAt(5, QDate(2025, 6, 1), {}, 0.5),
    };
    // The events above give three series points. Event 1's largest |error| is 0.10, kept as -0.10.
    // Event 2 (as-found) gives 0.20 and event 3 (as-left) is left out. Event 4's NaN point is
    // ignored, leaving -0.30, and event 5 has no points, so it adds none.
    const std::vector<DriftPoint> series = DriftSeries(events);
    ASSERT_EQ(series.size(), 3u);
    EXPECT_EQ(series[0].eventId, 1);
    EXPECT_DOUBLE_EQ(series[0].error, -0.10);
    EXPECT_DOUBLE_EQ(series[1].error, 0.20);
    EXPECT_DOUBLE_EQ(series[2].error, -0.30);
    // The series' tolerance comes from the events' points, all 0.5 here.
    EXPECT_DOUBLE_EQ(SeriesTolerance(series), 0.5);

    // A hand-made series and the trend and crossing expected from it.
    struct Row {
        const char* name;
        std::vector<std::pair<QDate, double>> points;
        double tolerance;
        bool valid;
        double slopePerYear; ///< of |error|, per 365 days
        QDate crossing;      ///< null: none
        bool already;
    };
    const QDate d0(2020, 1, 1);
    // The fit is made on |error|, so -0.1 then 0.2 rises like 0.1 then 0.2. A falling or flat
    // trend never crosses. A last |error| already beyond the tolerance sets the already flag and
    // gives no date, and a single point or points all at one time cannot be fitted.
    const Row rows[] = {
        // 0.1 per 365 days from 0.1: 0.5 is reached 4 × 365 days after the first point
        {"steady rise", {{d0, 0.1}, {d0.addDays(365), 0.2}, {d0.addDays(730), 0.3}}, 0.5, true, 0.1, d0.addDays(1460), false},
        {"sign does not matter", {{d0, -0.1}, {d0.addDays(365), 0.2}}, 0.5, true, 0.1, d0.addDays(1460), false},
        {"falling", {{d0, 0.3}, {d0.addDays(365), 0.2}}, 0.5, true, -0.1, QDate(), false},
        {"flat", {{d0, 0.2}, {d0.addDays(365), 0.2}}, 0.5, true, 0, QDate(), false},
        {"already beyond", {{d0, 0.4}, {d0.addDays(365), 0.6}}, 0.5, true, 0.2, QDate(), true},
        {"one point", {{d0, 0.4}}, 0.5, false, 0, QDate(), false},
        {"one time", {{d0, 0.1}, {d0, 0.3}}, 0.5, false, 0, QDate(), false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<DriftPoint> s;
        for (const auto& [date, err] : r.points)
            s.push_back({0, QDateTime(date, QTime(0, 0), Qt::UTC), err, r.tolerance, QStringLiteral("%")});
        const Trend t = FitTrend(s);
        ASSERT_EQ(t.valid, r.valid);
        if (!t.valid) {
            // Even without a valid trend the crossing query must give a null date rather than an
            // arbitrary one.
            EXPECT_FALSE(ToleranceCrossing(t, r.tolerance, s.back().whenUtc).isValid());
            continue;
        }
        // The slope is kept per day; times 365 it is compared with the table's per-year figure.
        EXPECT_NEAR(t.slopePerDay * 365, r.slopePerYear, 1e-9);
        bool already = false;
        // The crossing is projected from the last point's time; a day of slack below allows for
        // rounding of the projected day.
        const QDate crossing = ToleranceCrossing(t, r.tolerance, s.back().whenUtc, &already);
        EXPECT_EQ(already, r.already);
        if (r.crossing.isValid()) {
            EXPECT_NEAR(crossing.toJulianDay(), r.crossing.toJulianDay(), 1) << S(crossing.toString(Qt::ISODate));
        } else {
            EXPECT_FALSE(crossing.isValid()) << S(crossing.toString(Qt::ISODate));
        }
    }
}

TEST(HistoryPending, RoundTripsAndRefusesWhatIsNotOurs)
{
    PendingRecord r;
    r.instrument.kind = InstrumentKind::TemperatureSensor;
    // The serial holds a double quote and a newline, so the stored file must escape both for the
    // record to come back intact.
    r.instrument.serial = QStringLiteral("ТС-1\"\n2");
    r.instrument.type = QStringLiteral("ТСП-100");
    r.instrument.rangeHigh = 150.25;
    r.instrument.intervalMonths = 24;
    // Seconds and milliseconds must survive the round trip, not only the minute.
    r.event.performedUtc = QDateTime(QDate(2026, 12, 1), QTime(9, 30, 15, 250), Qt::UTC);
    r.event.utcOffsetSeconds = 3 * 3600;
    r.event.stage = Stage::AsLeft;
    r.event.asFoundId = 4242;
    r.event.isPeriodic = false;
    Point p;
    p.error = -0.125;
    // JSON has no NaN literal, so the pending file must carry a missing uncertainty some other
    // way; the check below expects NaN back.
    p.uncertainty = std::nan("");
    p.kind = 1;
    p.fromArchive = false;
    p.errorUnit = QStringLiteral("°C");
    r.event.points = {p, Point{}};
    // The second point differs from the default in this flag, so the two points cannot be mistaken
    // for each other.
    r.event.points[1].fromArchive = true;
    r.event.equipment = {{EquipmentRole::TemperatureCalibrator, QStringLiteral("КТ-500"), QStringLiteral("77"),
                          QDate(2026, 11, 30), true}};
    r.event.files = {{QStringLiteral("/d/п.ods"), QStringLiteral("ab")}};
    r.instrumentId = 9;
    r.actor = {QStringLiteral("tech"), QStringLiteral("Иванов")};
    r.queuedUtc = QDateTime(QDate(2026, 12, 1), QTime(9, 31), Qt::UTC);

    QTemporaryDir dir;
    // The file does not exist yet, so Count reads 0.
    PendingFile file(dir.filePath(QString::fromLatin1(kPendingFileName)));
    EXPECT_EQ(file.Count(), 0);
    // The same record appended twice is stored twice; Load returns both with no merging.
    ASSERT_TRUE(file.Append(r));
    ASSERT_TRUE(file.Append(r));
    std::vector<PendingRecord> back;
    ASSERT_TRUE(file.Load(&back));
    ASSERT_EQ(back.size(), 2u);
    const PendingRecord& b = back[0];
    // everything the record keeps comes back, the NaN included
    Event expected = r.event;
    // CanonicalText covers every field of the event and instrument, so one string comparison
    // checks everything the record keeps.
    EXPECT_EQ(CanonicalText(b.event), CanonicalText(expected));
    EXPECT_EQ(CanonicalText(b.instrument), CanonicalText(r.instrument));
    EXPECT_TRUE(std::isnan(b.event.points[0].uncertainty));
    EXPECT_EQ(b.instrumentId, 9);
    EXPECT_EQ(b.actor.typedName, QStringLiteral("Иванов"));
    EXPECT_EQ(b.queuedUtc, r.queuedUtc);

    // Storing an empty list deletes the file instead of leaving an empty one.
    ASSERT_TRUE(file.Store({}));
    EXPECT_FALSE(QFile::exists(file.path()));

    struct Row {
        const char* name;
        QByteArray bytes;
        bool ok;
        int records;
        int skipped;
    };
    // Empty or unparseable bytes, another format tag and a newer version each make the whole file
    // fail with an error. A file without a records array is an empty but valid one. A record that
    // is not an object (the 1) is skipped and counted, while an object with out-of-range values is
    // kept.
    const Row rows[] = {
        {"empty", QByteArray(), false, 0, 0},
        {"not json", QByteArrayLiteral("{\"format\": "), false, 0, 0},
        {"other format", QByteArrayLiteral("{\"format\":\"x\",\"version\":1,\"records\":[]}"), false, 0, 0},
        {"newer", QByteArrayLiteral("{\"format\":\"lorikws-history-pending\",\"version\":2,\"records\":[]}"), false, 0, 0},
        {"no records", QByteArrayLiteral("{\"format\":\"lorikws-history-pending\",\"version\":1}"), true, 0, 0},
        {"a bad record skipped",
         QByteArrayLiteral("{\"format\":\"lorikws-history-pending\",\"version\":1,\"records\":[1,{\"instrument\":{},"
                           "\"event\":{\"stage\":7,\"points\":[{\"kind\":99}]}}]}"),
         true, 1, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<PendingRecord> out;
        QString error;
        // skipped starts at -1, so the check shows ParsePending actually wrote it.
        int skipped = -1;
        EXPECT_EQ(ParsePending(row.bytes, &out, &error, &skipped), row.ok);
        if (!row.ok) {
            EXPECT_FALSE(error.isEmpty());
            continue;
        }
        EXPECT_EQ(int(out.size()), row.records);
        EXPECT_EQ(skipped, row.skipped);
        for (const PendingRecord& o : out) {
            // Stage 7 and point kind 99 lie outside their ranges and read as Stage::Single and -1.
            EXPECT_EQ(o.event.stage, Stage::Single); // out-of-range values read as their defaults
            EXPECT_EQ(o.event.points.at(0).kind, -1);
        }
    }

    // a damaged pending file is never overwritten: what it holds may still be recovered
    ASSERT_TRUE(platform::WriteFileAtomically(file.path(), QByteArrayLiteral("garbage")));
    int error = 0;
    // Append must fail and report an error code rather than replace the unreadable content with a
    // fresh file.
    EXPECT_FALSE(file.Append(r, &error));
    QFile f(file.path());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArrayLiteral("garbage"));
}

TEST(HistoryAudit, HashCoversEveryFieldAndTextsIgnoreLocale)
{
    AuditEntry a;
    a.seq = 7;
    a.table = QStringLiteral("event");
    a.rowId = 3;
    a.action = QStringLiteral("insert");
    a.osUser = QStringLiteral("tech");
    a.typedName = QStringLiteral("Иванов");
    a.whenUtc = QDateTime(QDate(2026, 12, 13), QTime(12, 0), Qt::UTC);
    a.oldValue = QStringLiteral("{}");
    a.newValue = QStringLiteral("{\"id\":3}");
    a.reason = QStringLiteral("r");
    // The first entry of a chain links to GenesisHash instead of an earlier entry's hash.
    a.prevHash = GenesisHash();
    const QString h = AuditHash(a);
    // The hash is 64 characters long, the same length as the prev hash values below.
    EXPECT_EQ(h.size(), 64);
    // each field changes the hash, and moving text between two fields does too
    std::vector<AuditEntry> changed(10, a);
    // Ten copies of the entry, each changed in one field only, and every changed copy must hash
    // differently from the original.
    changed[0].seq = 8;
    changed[1].table = QStringLiteral("instrument");
    changed[2].rowId = 4;
    changed[3].action = QStringLiteral("update");
    changed[4].osUser = QStringLiteral("root");
    changed[5].typedName.clear();
    changed[6].whenUtc = a.whenUtc.addMSecs(1);
    // A single trailing space in the old value must be enough to change the hash.
    changed[7].oldValue = QStringLiteral("{} ");
    changed[8].reason = QString();
    // The "r" moves from reason to the end of newValue, so the joined characters stay the same and
    // only the field boundaries tell the two entries apart.
    changed[8].newValue = a.newValue + QStringLiteral("r");
    // A different predecessor alone must change the hash; this is what ties each entry to the one
    // before it.
    changed[9].prevHash = QString(64, QLatin1Char('1'));
    for (size_t i = 0; i < changed.size(); ++i)
        EXPECT_NE(AuditHash(changed[i]), h) << i;

    Event e;
    e.id = 1;
    e.coefficient = 0.1;
    Point p;
    // 0.25 is exact in float and double alike, so it must print as "0.25".
    p.error = 0.25f;
    e.points.push_back(p);
    const QString plain = CanonicalText(e);
    // While the comma locale is in effect for the rest of the test, the canonical text must come
    // out identical.
    testsupport::ScopedCommaLocale comma;
    EXPECT_EQ(CanonicalText(e), plain);
    EXPECT_TRUE(plain.contains(QStringLiteral("\"error\":0.25"))) << S(plain);
    // 0.1 is written with 17 significant digits, enough for the double to read back exactly;
    // shorter text could parse to a neighbouring value.
    EXPECT_TRUE(plain.contains(QStringLiteral("\"coefficient\":0.10000000000000001"))) << S(plain);
}
