// lorikctl history: opens the history database (--db, else the one the program's settings name),
// which creates or migrates its schema, and prints what was asked.
#include "lorikctl/history.h"

#include "base/numbers.h"
#include "history/analysis.h"
#include "history/export.h"
#include "history/store.h"
#include "history/target.h"
#include "platform/ini.h"
#include "platform/language.h"
#include "shell/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QLoggingCategory>

#include <cmath>
#include <memory>
#include <set>

#include <cstdio>

namespace {

// The exit statuses take the values of the BSD sysexits convention (usage, data error, no input,
// unavailable), and kHistoryUsage documents 65, 66 and 69.
constexpr int kUsage = 64;
constexpr int kDamaged = 65;     // the audit chain is broken, or the database is damaged
constexpr int kNotFound = 66;    // no instrument with that serial number
constexpr int kUnavailable = 69; // the database cannot be opened or used

// The number of days ahead that "due" looks when --within is not given.
constexpr int kDefaultWithin = 30;

// Prints the reason and then every history usage line on stderr. The result is always 64, so a
// caller can return it directly.
int Usage(const char* why)
{
    std::fprintf(stderr, "lorikctl: %s\n%s", why, kHistoryUsage);
    return kUsage;
}

void Out(const QString& text)
{
    std::fputs(text.toUtf8().constData(), stdout);
}

// One output row: the fields joined by tabs and ended by a newline, written through Out as UTF-8.
void Line(const QStringList& fields)
{
    Out(fields.join(QLatin1Char('\t')) + QLatin1Char('\n'));
}

// Prints the store's message and maps its status to an exit code: Corrupt gives 65, NotFound gives
// 66, and every other status gives 69.
int Fail(const history::Result& r)
{
    std::fprintf(stderr, "%s\n", r.message.toUtf8().constData());
    switch (r.status) {
    case history::Status::Corrupt: return kDamaged;
    case history::Status::NotFound: return kNotFound;
    default: return kUnavailable;
    }
}

// An invalid or null QDate prints "-", so the column is never empty. A valid date prints in ISO
// year-month-day form.
QString Day(const QDate& d)
{
    return d.isValid() ? d.toString(Qt::ISODate) : QStringLiteral("-");
}

QString Verdict(bool passed)
{
    return passed ? QStringLiteral("годен") : QStringLiteral("не годен");
}

// The instruments with this serial number (several types may share one).
std::vector<history::InstrumentSummary> BySerial(history::HistoryStore& store, const QString& serial,
                                                 history::Result* r)
{
    // The store's text filter only narrows the search. The erase then keeps only the instruments
    // whose serial equals the trimmed argument exactly, so " 12 " matches serial "12" and no other
    // filter hit survives. On a store error the caller must check r before using the list.
    history::InstrumentFilter filter;
    filter.text = serial;
    std::vector<history::InstrumentSummary> list = store.Instruments(filter, r);
    std::erase_if(list, [&](const history::InstrumentSummary& s) { return s.instrument.serial != serial.trimmed(); });
    return list;
}

// For each instrument with this serial, prints its identity lines, one row per event and, when a
// trend can be fitted, a drift line. If a later store call fails, the text already printed stays
// on stdout.
int Show(history::HistoryStore& store, const QString& serial)
{
    history::Result r;
    const auto list = BySerial(store, serial, &r);
    if (!r.ok()) return Fail(r);
    // A successful lookup with no exact match exits 66, the same as a store NotFound.
    if (list.empty()) {
        std::fprintf(stderr, "нет прибора с заводским номером %s\n", serial.toUtf8().constData());
        return kNotFound;
    }
    for (const history::InstrumentSummary& s : list) {
        const history::Instrument& i = s.instrument;
        Out(QStringLiteral("%1 %2 зав. № %3 (%4)\n").arg(i.name, i.type, i.serial, history::InstrumentKindText(i.kind)));
        if (!i.manufacturer.isEmpty() || !i.model.isEmpty())
            Out(QStringLiteral("изготовитель: %1, модель: %2\n").arg(i.manufacturer, i.model));
        Out(QStringLiteral("диапазон: %1…%2 %3, допуск %4, интервал %5 мес.\n")
                .arg(QString::number(i.rangeLow, 'g', 7), QString::number(i.rangeHigh, 'g', 7), i.unit,
                     QString::number(i.permissibleError, 'g', 7))
                .arg(i.intervalMonths));
        if (!i.owner.isEmpty() || !i.tag.isEmpty() || !i.inventoryNumber.isEmpty())
            Out(QStringLiteral("владелец: %1, позиция: %2, инв. № %3\n").arg(i.owner, i.tag, i.inventoryNumber));
        Out(QStringLiteral("следующая поверка: %1\n").arg(Day(s.nextDue)));
        const std::vector<history::Event> events = store.History(i.id, true, &r);
        if (!r.ok()) return Fail(r);
        // Holds the events named by some other event's corrects field. Each such event gets
        // "исправлено" in its note.
        std::set<history::RowId> superseded;
        for (const history::Event& e : events)
            if (e.corrects) superseded.insert(e.corrects);
        for (const history::Event& e : events) {
            // The worst error is the finite one of largest magnitude. Because of >=, a later point
            // wins a tie, so errors -0.3, 0.2, 0.3 give 0.3 with that last point's unit. When
            // every error is non-finite, the column shows 0 with no unit.
            double worst = 0;
            QString unit;
            for (const history::Point& p : e.points)
                if (std::isfinite(p.error) && std::fabs(p.error) >= std::fabs(worst)) {
                    worst = p.error;
                    unit = p.errorUnit;
                }
            QString note;
            // The note joins its parts with "; ": first a withdrawal or a correction with its
            // target and reason, then "исправлено" when the event is superseded, then the as-found
            // link. An event that another event corrects and whose asFoundId is 7 gets
            // "исправлено; после события 7".
            if (e.withdrawn) note = QStringLiteral("отменяет событие %1: %2").arg(e.corrects).arg(e.reason);
            else if (e.corrects) note = QStringLiteral("исправляет событие %1: %2").arg(e.corrects).arg(e.reason);
            if (superseded.count(e.id)) note += (note.isEmpty() ? QString() : QStringLiteral("; ")) + QStringLiteral("исправлено");
            if (e.asFoundId) note += (note.isEmpty() ? QString() : QStringLiteral("; ")) +
                                     QStringLiteral("после события %1").arg(e.asFoundId);
            // Columns: id, time, stage, calibration or verification, protocol or "-", verdict ("-"
            // for withdrawn events), point count in its Russian plural form, worst error with
            // unit, and note.
            Line({QString::number(e.id), history::EventTimeText(e), history::StageText(e.stage),
                  e.isCalibration ? QStringLiteral("калибровка") : QStringLiteral("поверка"),
                  e.protocolNumber.isEmpty() ? QStringLiteral("-") : e.protocolNumber,
                  e.withdrawn ? QStringLiteral("-") : Verdict(e.passed),
                  sensors::CountText(qint64(e.points.size()), platform::Phrase("точка"), platform::Phrase("точки"),
                                     platform::Phrase("точек")),
                  e.points.empty() ? QStringLiteral("-") : QString::number(worst, 'g', 6) + QLatin1Char(' ') + unit, note});
        }
        // the drift of the as-found errors and where its trend meets the tolerance
        const auto effective = store.History(i.id, false, &r);
        const auto series = history::DriftSeries(effective);
        const history::Trend trend = history::FitTrend(series);
        if (trend.valid) {
            bool already = false;
            const double tolerance = history::SeriesTolerance(series);
            const QDate crossing = history::ToleranceCrossing(trend, tolerance, series.back().whenUtc, &already);
            // The slope per day times 365.25 gives the yearly drift, so 0.001 per day prints
            // 0.365. The tail says whether the trend already exceeds the tolerance, reaches it
            // near a date, or never reaches it.
            Out(QStringLiteral("дрейф: %1 %2 в год; допуск %3 %4\n")
                    .arg(QString::number(trend.slopePerDay * 365.25, 'g', 3), series.back().unit,
                         QString::number(tolerance, 'g', 6), already ? QStringLiteral("уже превышен по тренду")
                                                             : crossing.isValid()
                                                                 ? QStringLiteral("будет достигнут около ") + Day(crossing)
                                                                 : QStringLiteral("не достигается")));
        }
    }
    return 0;
}

// Runs one subcommand against an opened store. Each branch checks its own arguments, and every
// store failure leaves through Fail.
int Run(history::HistoryStore& store, const QString& sub, const QStringList& rest)
{
    history::Result r;
    if (sub == QStringLiteral("instruments")) {
        if (!rest.isEmpty()) return Usage("history instruments takes no arguments");
        // An empty filter lists every instrument. The verdict shows "-" for an instrument with no
        // events, and its lastPassed is not read.
        const auto list = store.Instruments({}, &r);
        if (!r.ok()) return Fail(r);
        for (const history::InstrumentSummary& s : list)
            Line({s.instrument.serial, s.instrument.type, s.instrument.name, s.instrument.owner, s.instrument.tag,
                  Day(s.lastDate), s.eventCount ? Verdict(s.lastPassed) : QStringLiteral("-"), Day(s.nextDue),
                  QString::number(s.eventCount)});
        return 0;
    }
    if (sub == QStringLiteral("show")) {
        if (rest.size() != 1) return Usage("history show takes one SERIAL");
        return Show(store, rest[0]);
    }
    if (sub == QStringLiteral("due")) {
        // Only "--within DAYS", as exactly two arguments, is accepted. "--within 7" gives 7,
        // "--within 0" is allowed, and "--within -1" or "--within x" is a usage error.
        int within = kDefaultWithin;
        if (rest.size() == 2 && rest[0] == QStringLiteral("--within")) {
            bool ok = false;
            within = rest[1].toInt(&ok, 10);
            if (!ok || within < 0) return Usage("DAYS must be a whole number of days, 0 or more");
        } else if (!rest.isEmpty()) {
            return Usage("history due [--within DAYS]");
        }
        // The same date goes to both DueList and ClassifyDue, so the list and its labels agree.
        // Any state other than Overdue is labelled "скоро".
        const QDate today = QDate::currentDate();
        const auto list = store.DueList(today, within, &r);
        if (!r.ok()) return Fail(r);
        for (const history::InstrumentSummary& s : list) {
            const history::DueState state = history::ClassifyDue(s.nextDue, today, within);
            Line({Day(s.nextDue), state == history::DueState::Overdue ? QStringLiteral("просрочена") : QStringLiteral("скоро"),
                  s.instrument.serial, s.instrument.type, s.instrument.name, s.instrument.owner, s.instrument.tag});
        }
        return 0;
    }
    if (sub == QStringLiteral("export")) {
        if (rest.size() != 1) return Usage("history export takes one SERIAL");
        const auto list = BySerial(store, rest[0], &r);
        if (!r.ok()) return Fail(r);
        if (list.empty()) {
            std::fprintf(stderr, "нет прибора с заводским номером %s\n", rest[0].toUtf8().constData());
            return kNotFound;
        }
        // Several instruments may share the serial. Their CSV texts are concatenated, and each
        // text after the first is cut after its first newline, so only one header line appears. A
        // text with no newline is kept whole, because indexOf gives -1 and mid(0) returns all of
        // it.
        bool first = true;
        for (const history::InstrumentSummary& s : list) {
            const auto events = store.History(s.instrument.id, true, &r);
            if (!r.ok()) return Fail(r);
            QString csv = history::EventsCsv(s.instrument, events);
            if (!first) csv = csv.mid(csv.indexOf(QLatin1Char('\n')) + 1); // one header
            first = false;
            Out(csv);
        }
        return 0;
    }
    if (sub == QStringLiteral("verify")) {
        if (!rest.isEmpty()) return Usage("history verify takes no arguments");
        // The integrity check runs first, then the audit chain walk. A broken chain is reported on
        // stdout with status 65, while store failures go through Fail.
        r = store.CheckIntegrity(); // the whole file (SQLite), beyond the quick check at open
        if (!r.ok()) return Fail(r);
        const history::AuditCheck check = store.VerifyAudit(&r);
        if (!r.ok()) return Fail(r);
        if (!check.intact) {
            Out(QStringLiteral("журнал изменений нарушен: %1\n").arg(check.what));
            return kDamaged;
        }
        Out(QStringLiteral("журнал изменений цел: проверено ") +
            sensors::CountText(check.rowsChecked, platform::Phrase("звено"), platform::Phrase("звена"),
                               platform::Phrase("звеньев")) +
            QLatin1Char('\n'));
        return 0;
    }
    return Usage("unknown history command");
}

} // namespace

// Shared with main, which prints it after its own usage text, both for errors and for --help.
const char* const kHistoryUsage =
    "  history [--db FILE|URI] instruments     the register: serial, type, name, owner, tag, last\n"
    "                          verification, verdict, next due date, events (tab-separated)\n"
    "  history [--db FILE|URI] show SERIAL     an instrument, its events and its drift\n"
    "  history [--db FILE|URI] due [--within DAYS]  overdue and due within DAYS (default 30)\n"
    "  history [--db FILE|URI] export SERIAL   the instrument's points as CSV (UTF-8)\n"
    "  history [--db FILE|URI] verify          checks the database, walks the audit chain; reports the\n"
    "                          first broken link\n"
    "                          FILE is an SQLite file; URI postgresql://[user@][host][:port]/db\n"
    "                          (socket: postgresql://user@/db?host=/run/postgresql); without --db the\n"
    "                          database of the program's settings ([History] in its INI file).\n"
    "                          Exit status: 65 audit chain broken or database damaged; 66 no such\n"
    "                          instrument; 69 the database cannot be opened or used.\n";

// --db is recognised only as the first argument. The subcommand name is checked before the
// settings are read or the store is opened, so a typo exits 64 without creating or migrating a
// database.
int HistoryCommand(const QStringList& arguments)
{
    QStringList args = arguments;
    QString db;
    if (!args.isEmpty() && args[0] == QStringLiteral("--db")) {
        if (args.size() < 2) return Usage("--db needs FILE or URI");
        db = args[1];
        args = args.mid(2);
    }
    if (args.isEmpty()) return Usage("history needs a command");
    const QString sub = args.takeFirst();
    static const QStringList known = {QStringLiteral("instruments"), QStringLiteral("show"), QStringLiteral("due"),
                                      QStringLiteral("export"), QStringLiteral("verify")};
    if (!known.contains(sub)) return Usage("unknown history command");

    // messages go to stderr once, from here, not again through the log
    QLoggingCategory::setFilterRules(QStringLiteral("lorik.history.warning=false"));
    // the program's own files: lorikctl reads the settings lorikws writes
    QCoreApplication::setApplicationName(QStringLiteral("lorikws"));
    history::Target target;
    if (!db.isEmpty()) {
        QString error;
        // ParseTarget is given the current directory to resolve the argument against. A target it
        // rejects exits 64.
        if (!history::ParseTarget(db, QDir::currentPath(), &target, &error)) {
            std::fprintf(stderr, "lorikctl: %s\n", error.toUtf8().constData());
            return kUsage;
        }
    } else {
        // Without --db, the target comes from the program's INI file and data folder. Any warning
        // is printed, but the command goes on.
        platform::IniFile ini;
        ini.Load(shell::SettingsPath());
        QString warning;
        target = history::ReadTarget(ini, shell::DataDir(), &warning);
        if (!warning.isEmpty()) std::fprintf(stderr, "%s\n", warning.toUtf8().constData());
    }
    history::Result r;
    // Open returns null on failure and fills r with the reason, and Fail then picks the exit code.
    std::unique_ptr<history::HistoryStore> store = history::HistoryStore::Open(target, &r);
    if (!store) return Fail(r);
    return Run(*store, sub, args);
}
