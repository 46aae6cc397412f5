/*
 * Charts the verified instrument and the reference against the left axis in mA, and the error
 * against the right axis in %, with the bottom axis fixed at 0..25. Three check boxes, box i
 * belonging to series i, show or hide the series. FollowBoxes copies the boxes' states to the
 * chart on every toggle or click, when the dialog is shown, and before each paint of the chart's
 * viewport.
 */
#include "measure/ui/graphchk.h"

#include "measure/ui/charttoolbar.h"
#include "measure/ui/chartview.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QSpinBox>
#include <QVBoxLayout>

namespace measure {

TFormGraphChk::TFormGraphChk(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormGraphChk"));
    setWindowTitle(QStringLiteral("График измеренных значений"));
    resize(800, 500);
    auto* layout = new QVBoxLayout(this);

    ChkGraph = new TChartView(this);
    ChkGraph->setObjectName(QStringLiteral("ChkGraph"));
    ChkGraph->SetLegendVisible(false);
    ChkGraph->AddSeries(QStringLiteral("Поверяемый"), Qt::red, 1, ChartAxis::Left);
    ChkGraph->AddSeries(QStringLiteral("Эталон"), Qt::darkBlue, 1, ChartAxis::Left);
    ChkGraph->AddSeries(QStringLiteral("погрешность"), Qt::darkGreen, 1, ChartAxis::Right);
    ChkGraph->SetAxisTitle(ChartAxis::Left, QStringLiteral("мА"));
    ChkGraph->SetAxisTitle(ChartAxis::Right, QStringLiteral("%"));
    // SetRange makes the bottom axis manual, so it no longer follows the data.
    ChkGraph->SetRange(ChartAxis::Bottom, {0, 25});

    auto* top = new QHBoxLayout;
    ChkGraphTools = new TChartToolBar(ChkGraph, QStringLiteral("verification"),
                                      QStringLiteral("Сохранить результаты измерения"), this);
    ChkGraphTools->setObjectName(QStringLiteral("ChkGraphTools"));
    top->addWidget(ChkGraphTools, 1);
    const struct {
        const char* name;
        const char* text;
        const char* hint;
    } boxes[] = {{"CheckBox1", "Поверяемый", "Данные с поверяемого прибора"},
                 {"CheckBox2", "Эталон", "Данные с эталона"},
                 {"CheckBox3", "Погрешность", "Измеренная погрешность поверяемого прибора"}};
    // The member addresses let the loop store each new box in its member, in the same order as
    // boxes.
    QCheckBox** targets[] = {&CheckBox1, &CheckBox2, &CheckBox3};
    for (int i = 0; i < 3; ++i) {
        auto* box = new QCheckBox(QString::fromUtf8(boxes[i].text), this);
        box->setObjectName(QString::fromLatin1(boxes[i].name));
        box->setToolTip(QString::fromUtf8(boxes[i].hint));
        box->setChecked(true);
        connect(box, &QCheckBox::toggled, this, &TFormGraphChk::FollowBoxes);
        connect(box, &QCheckBox::clicked, this, &TFormGraphChk::FollowBoxes); // a project's load
        top->addWidget(box);
        *targets[i] = box;
    }
    EGLast = new QSpinBox(this);
    EGLast->setObjectName(QStringLiteral("EGLast"));
    EGLast->setToolTip(QStringLiteral("Отображать только последние значения"));
    EGLast->setMaximum(99999);
    EGLast->hide();
    top->addWidget(EGLast);
    layout->addLayout(top);
    layout->addWidget(ChkGraph, 1);
    // a box set with its signals blocked reaches its series before the chart is drawn again
    ChkGraph->viewport()->installEventFilter(this);
    FollowBoxes();
}

void TFormGraphChk::FollowBoxes()
{
    const QCheckBox* boxes[] = {CheckBox1, CheckBox2, CheckBox3};
    for (int i = 0; i < 3; ++i)
        if (ChkGraph->SeriesVisible(i) != boxes[i]->isChecked())
            ChkGraph->SetSeriesVisible(i, boxes[i]->isChecked());
}

void TFormGraphChk::showEvent(QShowEvent* e)
{
    FollowBoxes();
    QDialog::showEvent(e);
}

bool TFormGraphChk::eventFilter(QObject* watched, QEvent* e)
{
    // The base's result is returned, so the paint goes ahead once the series match the boxes.
    if (e->type() == QEvent::Paint && watched == ChkGraph->viewport()) FollowBoxes();
    return QDialog::eventFilter(watched, e);
}

} // namespace measure
