// The verification chart window: the readings of the device under test, of the reference and the
// measured error over the points of a verification run. The verification procedure shows it and
// fills it through Chart() (series 0 "Поверяемый", 1 "Эталон", 2 "погрешность").
//
// Each series is drawn while its tick box is ticked, however the box got its state: a click, a
// setChecked, or a project that sets the box with its signals blocked (then the series follow
// when the window is shown or the chart is next painted).
#pragma once

#include <QDialog>

class QCheckBox;
class QSpinBox;

namespace measure {

class TChartToolBar;
class TChartView;

class TFormGraphChk : public QDialog {
    Q_OBJECT
public:
    explicit TFormGraphChk(QWidget* parent = nullptr);

    TChartView* Chart() const { return ChkGraph; }
    /// Shows each series as its tick box says.
    void FollowBoxes();

    TChartView* ChkGraph;
    TChartToolBar* ChkGraphTools;
    QCheckBox* CheckBox1;
    QCheckBox* CheckBox2;
    QCheckBox* CheckBox3;
    QSpinBox* EGLast;

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
};

} // namespace measure
