/*
 * Reads and writes the device clock as six integer registers, one per field from year to second,
 * and builds the PC's current local time together with its zone abbreviation and UTC offset. It
 * also turns clocks, zones and second differences into display text. Reads and writes stop at the
 * first nonzero link result and return that result unchanged. A clock that fails IsValid is shown
 * as raw padded fields and gives no difference.
 */
#include "device/clock.h"

#include "platform/language.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace device {
namespace {

// The caller must have checked IsValid; ClockDifference checks both clocks before calling this.
QDateTime Naive(const DeviceClock& c)
{
    // fields compared as fields: UTC is used only as "no zone"
    return QDateTime(QDate(c.year, c.month, c.day), QTime(c.hour, c.minute, c.second), Qt::UTC);
}

} // namespace

bool DeviceClock::IsValid() const
{
    // Both date and time must exist: 2023-02-29 fails on the date, and second 60 fails on the
    // time.
    return QDate::isValid(year, month, day) && QTime::isValid(hour, minute, second);
}

int ReadClock(devlink::TInterface& link, DeviceClock* clock)
{
    // This order must match kClockRegisters index by index. Values are written straight into
    // *clock, so after a failed read the fields before the failing one are already replaced and
    // the rest keep their old values.
    int* fields[6] = {&clock->year, &clock->month, &clock->day, &clock->hour, &clock->minute, &clock->second};
    for (int i = 0; i < 6; ++i) {
        const int r = link.ReadRegisterInt(kClockRegisters[i], fields[i]);
        if (r != 0) return r;
    }
    return 0;
}

int WriteClock(devlink::TInterface& link, const DeviceClock& clock)
{
    const int fields[6] = {clock.year, clock.month, clock.day, clock.hour, clock.minute, clock.second};
    for (int i = 0; i < 6; ++i) {
        // Registers before a failing one have already been written to the device, so a failure can
        // leave the device clock partly set.
        const int r = link.WriteRegisterInt(kClockRegisters[i], fields[i]);
        if (r != 0) return r;
    }
    return 0;
}

PcTime SystemPcTime()
{
    // The fields below are local wall-clock time. offsetS is the offset in seconds, for example
    // 10800 for UTC+3.
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    PcTime pc;
    pc.clock = {d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()};
    pc.zone = now.timeZoneAbbreviation();
    pc.offsetS = now.offsetFromUtc();
    return pc;
}

DeviceClock SyncFields(const DeviceClock& pc)
{
    DeviceClock c = pc;
    // There is no carry into the minute: 12:00:58 becomes 12:00:59, while 12:00:59 stays as it is.
    if (c.second < 59) ++c.second;
    return c;
}

QString RawClockText(const DeviceClock& c)
{
    // Each field is zero-padded to its width, so year 5, month 3 gives "0005-03-…".
    return QStringLiteral("%1-%2-%3 %4:%5:%6")
        .arg(c.year, 4, 10, QLatin1Char('0'))
        .arg(c.month, 2, 10, QLatin1Char('0'))
        .arg(c.day, 2, 10, QLatin1Char('0'))
        .arg(c.hour, 2, 10, QLatin1Char('0'))
        .arg(c.minute, 2, 10, QLatin1Char('0'))
        .arg(c.second, 2, 10, QLatin1Char('0'));
}

QString ClockText(const DeviceClock& c, const QLocale& locale)
{
    // Out-of-range fields, such as month 13, cannot form a QDate, so the raw fields are shown as
    // they are.
    if (!c.IsValid()) return RawClockText(c);
    return locale.toString(QDate(c.year, c.month, c.day), QLocale::ShortFormat) + QLatin1Char(' ') +
           QTime(c.hour, c.minute, c.second).toString(QStringLiteral("HH:mm:ss"));
}

QString ZoneText(const PcTime& pc)
{
    // Hours and minutes come from the absolute offset, and the sign is added separately. For
    // example, -12600 gives 3 and 210 % 60 = 30, which shows as "UTC-03:30". The two-string arg
    // fills %1 and %2, and the two number args fill %3 and %4.
    const int a = pc.offsetS < 0 ? -pc.offsetS : pc.offsetS;
    return QStringLiteral("%1, UTC%2%3:%4")
        .arg(pc.zone, pc.offsetS < 0 ? QStringLiteral("-") : QStringLiteral("+"))
        .arg(a / 3600, 2, 10, QLatin1Char('0'))
        .arg(a / 60 % 60, 2, 10, QLatin1Char('0'));
}

std::optional<long long> ClockDifference(const DeviceClock& calibrator, const DeviceClock& pc)
{
    if (!calibrator.IsValid() || !pc.IsValid()) return std::nullopt;
    // The result is positive when the calibrator is ahead of the PC: PC 12:00:00 and calibrator
    // 12:00:05 give +5.
    return Naive(pc).secsTo(Naive(calibrator));
}

QString DifferenceText(long long seconds)
{
    // A typographic minus marks negative values and zero has no sign. The number is the magnitude,
    // so -7 shows as "−7" and 0 shows as "0".
    const QString sign = seconds < 0 ? QStringLiteral("−") : seconds > 0 ? QStringLiteral("+") : QString();
    return platform::Tr(QStringLiteral("(Δ %1 с)"))
        .arg(sign + QString::number(seconds < 0 ? -seconds : seconds));
}

} // namespace device
