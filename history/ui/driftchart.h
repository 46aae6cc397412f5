// The drift chart of one instrument: the largest as-found |error| of each verification against
// time, the tolerance band, and the least-squares trend extrapolated to the next due date, with
// the date the trend reaches the tolerance. The numbers come from history/analysis.h; the chart
// only draws them.
#pragma once

#include "history/analysis.h"

#include <QChartView>
#include <QDate>

#include <vector>

class QDateTimeAxis;
class QLineSeries;
class QScatterSeries;
class QAreaSeries;
class QValueAxis;

namespace history {

class TDriftChart : public QChartView {
    Q_OBJECT
public:
    explicit TDriftChart(QWidget* parent = nullptr);

    /// Draws the effective events of an instrument (History order); `nextDue` is where the trend
    /// is taken to (null: to the last point).
    void SetEvents(const std::vector<Event>& events, const QDate& nextDue);

    const std::vector<DriftPoint>& Series() const { return m_series; }
    const Trend& GetTrend() const { return m_trend; }
    double Tolerance() const { return m_tolerance; }
    /// The date the trend reaches the tolerance (null when it does not, or already has).
    const QDate& Crossing() const { return m_crossing; }
    bool AlreadyBeyond() const { return m_already; }
    /// The trend line as drawn: (ms since the epoch, |error|) at its two ends.
    QList<QPointF> TrendPoints() const;
    /// What the line under the chart says about the trend.
    QString Summary() const { return m_summary; }
    /// The titles, the series' names and the summary in the interface's language.
    void ShowTexts();

protected:
    /// A new language: the texts again.
    void changeEvent(QEvent* event) override;

private:
    std::vector<DriftPoint> m_series;
    Trend m_trend;
    double m_tolerance = 0;
    QDate m_crossing;
    QDate m_nextDue;
    bool m_already = false;
    QString m_summary;
    QScatterSeries* m_points;
    QLineSeries* m_line;
    QLineSeries* m_trendLine;
    QLineSeries* m_bandTop;
    QLineSeries* m_bandBottom;
    QAreaSeries* m_band;
    QDateTimeAxis* m_time;
    QValueAxis* m_value;
};

} // namespace history
