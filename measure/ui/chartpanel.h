// The chart of a running measurement or emulation with its tool bar and the "last values" field:
// the part the Measurement and Emulation pages share.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class QSpinBox;

namespace measure {

class TChartToolBar;
class TChartView;

class TChartPanel : public QWidget {
    Q_OBJECT
public:
    /// `name` is the chart's object name ("MeasurementGraph"), `fileStem` and `saveHint` those of
    /// the tool bar.
    TChartPanel(const QString& name, const QString& title, const QString& fileStem, const QString& saveHint,
                QWidget* parent = nullptr);

    TChartView* Chart() const { return m_chart; }
    TChartToolBar* Tools() const { return m_tools; }
    QSpinBox* LastValues() const { return m_last; }

private:
    TChartView* m_chart;
    TChartToolBar* m_tools;
    QSpinBox* m_last;
};

} // namespace measure
