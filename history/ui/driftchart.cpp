/*
 * Draws one instrument's drift chart. SetEvents turns the events into the drift series, the trend
 * and the tolerance, refills the point, line, trend and band series, and sets both axis ranges.
 * ShowTexts then writes the titles, legend names and summary from that stored state, so it must
 * run after SetEvents. The constructor builds the series and axes once, attaches each chart series
 * to both axes, and calls SetEvents with nothing so the chart starts empty. changeEvent calls
 * ShowTexts again on a language change, without recomputing anything.
 */
#include "history/ui/driftchart.h"

#include "base/numbers.h"
#include "history/ui/historymodels.h"
#include "platform/language.h"

#include <QAreaSeries>
#include <QChart>
#include <QDateTimeAxis>
#include <QEvent>
#include <QLineSeries>
#include <QScatterSeries>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace history {

TDriftChart::TDriftChart(QWidget* parent) : QChartView(parent)
{
    setObjectName(QStringLiteral("ch_Drift"));
    setRenderHint(QPainter::Antialiasing);
    auto* chart = new QChart;
    chart->legend()->setAlignment(Qt::AlignBottom);
    setChart(chart);

    m_bandTop = new QLineSeries(this);
    m_bandBottom = new QLineSeries(this);
    // The area fills between m_bandTop and m_bandBottom. Those two edge series are only refilled
    // in SetEvents and are never added to the chart.
    m_band = new QAreaSeries(m_bandTop, m_bandBottom);
    m_band->setColor(QColor(200, 235, 200));
    m_band->setBorderColor(QColor(90, 160, 90));
    m_line = new QLineSeries;
    m_line->setColor(QColor(30, 80, 200));
    m_points = new QScatterSeries;
    m_points->setColor(QColor(30, 80, 200));
    m_points->setMarkerSize(9);
    m_trendLine = new QLineSeries;
    QPen pen(QColor(220, 80, 0));
    pen.setStyle(Qt::DashLine);
    pen.setWidth(2);
    m_trendLine->setPen(pen);
    for (QAbstractSeries* s : std::initializer_list<QAbstractSeries*>{m_band, m_line, m_points, m_trendLine})
        chart->addSeries(s);

    m_time = new QDateTimeAxis;
    m_time->setFormat(QStringLiteral("MM.yyyy"));
    m_value = new QValueAxis;
    m_value->setLabelFormat(QStringLiteral("%.3g"));
    chart->addAxis(m_time, Qt::AlignBottom);
    chart->addAxis(m_value, Qt::AlignLeft);
    // chart->series() holds only the four series added above. The band's edge series get no axes
    // of their own; the area series carries them.
    for (QAbstractSeries* s : chart->series()) {
        s->attachAxis(m_time);
        s->attachAxis(m_value);
    }
    // the band's edges are helpers of the area, not series of their own in the legend
    SetEvents({}, {});
}

void TDriftChart::SetEvents(const std::vector<Event>& events, const QDate& nextDue)
{
    // Every derived field is reset and every series cleared before refilling. A second call with
    // fewer events then leaves nothing behind from the first call.
    m_series = DriftSeries(events);
    m_trend = FitTrend(m_series);
    m_tolerance = SeriesTolerance(m_series);
    m_crossing = QDate();
    m_already = false;
    m_points->clear();
    m_line->clear();
    m_trendLine->clear();
    m_bandTop->clear();
    m_bandBottom->clear();

    m_nextDue = nextDue;
    // With no points, the axes still get a sensible span: the last twelve months and 0..1.
    // ShowTexts then gives the "no verifications" summary.
    if (m_series.empty()) {
        const QDateTime now = QDateTime::currentDateTime();
        m_time->setRange(now.addMonths(-12), now);
        m_value->setRange(0, 1);
        ShowTexts();
        return;
    }
    double top = m_tolerance;
    for (const DriftPoint& p : m_series) {
        // x is milliseconds since the epoch, as a double, because that is the value space the
        // QDateTimeAxis range maps onto.
        const double x = double(p.whenUtc.toMSecsSinceEpoch());
        m_points->append(x, std::fabs(p.error));
        m_line->append(x, std::fabs(p.error));
        // top starts at the tolerance, so the band always fits under the axis maximum even when
        // every error is smaller.
        top = std::max(top, std::fabs(p.error));
    }
    // The series order is taken as time order: the front is the earliest point and the back the
    // latest.
    QDateTime first = m_series.front().whenUtc;
    QDateTime last = m_series.back().whenUtc;
    QDateTime end = last;
    if (nextDue.isValid()) {
        // The due date is placed at noon UTC. It only moves the end later, so a due date before
        // the last point never shrinks the range.
        const QDateTime due(nextDue, QTime(12, 0), Qt::UTC);
        if (due > end) end = due;
    }
    if (m_trend.valid) {
        // ToleranceCrossing also sets m_already through the pointer. The trend line is drawn from
        // the first point to the end, which is the due date or the last point.
        m_crossing = ToleranceCrossing(m_trend, m_tolerance, last, &m_already);
        m_trendLine->append(double(first.toMSecsSinceEpoch()), m_trend.At(first));
        m_trendLine->append(double(end.toMSecsSinceEpoch()), m_trend.At(end));
        // An extrapolated trend can end above every measured point, so its ends also raise top.
        top = std::max({top, m_trend.At(end), m_trend.At(first)});
    }
    // room on both sides of the points, a month at least
    QDateTime from = first.addDays(-30), to = end.addDays(30);
    // With a zero tolerance the band series stay empty, and ShowTexts leaves the tolerance text
    // blank.
    if (m_tolerance > 0) {
        m_bandTop->append(double(from.toMSecsSinceEpoch()), m_tolerance);
        m_bandTop->append(double(to.toMSecsSinceEpoch()), m_tolerance);
        m_bandBottom->append(double(from.toMSecsSinceEpoch()), 0);
        m_bandBottom->append(double(to.toMSecsSinceEpoch()), 0);
    }
    m_time->setRange(from, to);
    // 15% headroom above the highest value, e.g. top 0.2 gives a range of 0..0.23. When top is 0
    // (all errors zero and no tolerance), 0..1 avoids an empty range.
    m_value->setRange(0, top > 0 ? top * 1.15 : 1);
    ShowTexts();
}

void TDriftChart::ShowTexts()
{
    chart()->setTitle(platform::Tr(QStringLiteral("Дрейф: наибольшая погрешность до регулировки")));
    m_band->setName(platform::Tr(QStringLiteral("Допуск")));
    m_line->setName(platform::Tr(QStringLiteral("|Погрешность|")));
    m_points->setName(platform::Tr(QStringLiteral("Поверки")));
    m_trendLine->setName(platform::Tr(QStringLiteral("Тренд")));
    m_time->setTitleText(platform::Tr(QStringLiteral("Дата")));
    // The unit comes from the first point only.
    const QString unit = m_series.empty() ? QString() : ShownText(m_series.front().unit);
    m_value->setTitleText(unit.isEmpty() ? platform::Tr(QStringLiteral("|Погрешность|"))
                                         : platform::Tr(QStringLiteral("|Погрешность|, %1")).arg(unit));
    if (m_series.empty()) {
        m_summary = platform::Tr(QStringLiteral("Нет поверок с точками для графика дрейфа."));
        return;
    }
    const QString tol = m_tolerance > 0 ? sensors::CompactText(m_tolerance) + QLatin1Char(' ') + unit : QString();
    const QString date = QStringLiteral("dd.MM.yyyy");
    // The cases are checked in this order: no trend, trend already beyond the tolerance, a
    // crossing date, and otherwise a trend that never reaches the tolerance.
    if (!m_trend.valid)
        m_summary = platform::Tr(QStringLiteral("Для тренда нужны хотя бы две поверки."));
    else if (m_already)
        m_summary = platform::Tr(QStringLiteral("Погрешность по тренду уже вне допуска %1.")).arg(tol);
    else if (m_crossing.isValid())
        m_summary = platform::Tr(QStringLiteral("Тренд достигнет допуска %1: %2.")).arg(tol, m_crossing.toString(date));
    else
        m_summary = platform::Tr(QStringLiteral("Тренд не растёт: допуск %1 не достигается.")).arg(tol);
    // The next due date is appended to every summary except the one for an empty series.
    if (m_nextDue.isValid())
        m_summary += platform::Tr(QStringLiteral(" Следующая поверка: %1.")).arg(m_nextDue.toString(date));
}

void TDriftChart::changeEvent(QEvent* event)
{
    QChartView::changeEvent(event);
    // The base class handles the event first; only a language change rewrites the texts.
    if (event->type() == QEvent::LanguageChange) ShowTexts();
}

QList<QPointF> TDriftChart::TrendPoints() const
{
    // Two points when the trend is valid, an empty list otherwise, since SetEvents clears the
    // series each time.
    return m_trendLine->points();
}

} // namespace history
