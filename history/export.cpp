/*
 * Turns history records into CSV text, and event times into their recorded local form. Each row is
 * a list of strings passed through Line, which quotes fields where needed and ends the row with a
 * line feed. Numbers go through Number and dates through Day first. EventsCsv writes one row per
 * point and repeats the event's columns on each; InstrumentsCsv writes one row per summary.
 */
#include "history/export.h"

#include <QStringList>

#include <cmath>

namespace history {
namespace {

QString Field(const QString& text)
{
    // A field is quoted only when it holds a comma, a quote or a line break. For example a"b
    // becomes "a""b", with the inner quote doubled.
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n')) &&
        !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString Number(double v)
{
    // Nine significant digits with '.' whatever the locale; NaN and infinities give an empty cell.
    return std::isfinite(v) ? QString::number(v, 'g', 9) : QString();
}

QString Line(const QStringList& fields)
{
    QStringList out;
    for (const QString& f : fields)
        out << Field(f);
    return out.join(QLatin1Char(',')) + QLatin1Char('\n');
}

QString Day(const QDate& d)
{
    return d.isValid() ? d.toString(Qt::ISODate) : QString();
}

QString Verdict(bool passed)
{
    return passed ? QStringLiteral("годен") : QStringLiteral("не годен");
}

} // namespace

QString EventTimeText(const Event& event)
{
    const QDateTime local = event.performedUtc.toOffsetFromUtc(event.utcOffsetSeconds);
    // The sign comes from the offset and the digits from its magnitude. -12600 s gives 210
    // minutes, shown as -03:30, and 0 gives +00:00. Leftover seconds are dropped.
    const int minutes = std::abs(event.utcOffsetSeconds) / 60;
    return local.toString(QStringLiteral("yyyy-MM-dd HH:mm ")) + (event.utcOffsetSeconds < 0 ? QLatin1Char('-') : QLatin1Char('+')) +
           QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString EventsCsv(const Instrument& instrument, const std::vector<Event>& events)
{
    QString out = Line({QStringLiteral("serial"), QStringLiteral("type"), QStringLiteral("event"), QStringLiteral("time"),
                        QStringLiteral("stage"), QStringLiteral("as_found_event"), QStringLiteral("corrects"),
                        QStringLiteral("kind"), QStringLiteral("protocol"), QStringLiteral("event_verdict"),
                        QStringLiteral("point"), QStringLiteral("reference"), QStringLiteral("measured"),
                        QStringLiteral("error"), QStringLiteral("unit"), QStringLiteral("limit"), QStringLiteral("U"),
                        QStringLiteral("k"), QStringLiteral("point_verdict"), QStringLiteral("from_archive")});
    for (const Event& e : events) {
        // Columns 1 to 10 are shared by every row of the event. Zero ids give empty cells, and a
        // withdrawn event shows the withdrawn text instead of its verdict.
        const QStringList head = {instrument.serial,
                                  instrument.type,
                                  QString::number(e.id),
                                  EventTimeText(e),
                                  StageText(e.stage),
                                  e.asFoundId ? QString::number(e.asFoundId) : QString(),
                                  e.corrects ? QString::number(e.corrects) : QString(),
                                  e.isCalibration ? QStringLiteral("калибровка") : QStringLiteral("поверка"),
                                  e.protocolNumber,
                                  e.withdrawn ? QStringLiteral("отменено") : Verdict(e.passed)};
        // An event without points still gets one row, which holds only these ten columns.
        if (e.points.empty()) out += Line(head);
        for (size_t k = 0; k < e.points.size(); ++k) {
            const Point& p = e.points[k];
            // Points are numbered from 1 in their stored order and fill columns 11 to 20.
            out += Line(head + QStringList{QString::number(k + 1), Number(p.reference), Number(p.measured),
                                           Number(p.error), p.errorUnit, Number(p.limit), Number(p.uncertainty),
                                           Number(p.coverage), Verdict(p.pass),
                                           p.fromArchive ? QStringLiteral("да") : QStringLiteral("нет")});
        }
    }
    return out;
}

QString InstrumentsCsv(const std::vector<InstrumentSummary>& list)
{
    QString out = Line({QStringLiteral("serial"), QStringLiteral("type"), QStringLiteral("name"), QStringLiteral("kind"),
                        QStringLiteral("manufacturer"), QStringLiteral("model"), QStringLiteral("inventory"),
                        QStringLiteral("owner"), QStringLiteral("tag"), QStringLiteral("range_low"),
                        QStringLiteral("range_high"), QStringLiteral("unit"), QStringLiteral("interval_months"),
                        QStringLiteral("last"), QStringLiteral("verdict"), QStringLiteral("next_due"),
                        QStringLiteral("events")});
    for (const InstrumentSummary& s : list) {
        const Instrument& i = s.instrument;
        // The verdict cell stays empty when eventCount is 0, so an instrument with no events never
        // shows a verdict.
        out += Line({i.serial, i.type, i.name, InstrumentKindText(i.kind), i.manufacturer, i.model, i.inventoryNumber,
                     i.owner, i.tag, Number(i.rangeLow), Number(i.rangeHigh), i.unit, QString::number(i.intervalMonths),
                     Day(s.lastDate), s.eventCount ? Verdict(s.lastPassed) : QString(), Day(s.nextDue),
                     QString::number(s.eventCount)});
    }
    return out;
}

} // namespace history
