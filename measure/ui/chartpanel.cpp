/*
 * Builds the panel shared by the pages: the chart view fills the panel below a row holding its
 * tool bar and a spin box for the last values, and the accessors hand these children out.
 */
#include "measure/ui/chartpanel.h"

#include "measure/ui/charttoolbar.h"
#include "measure/ui/chartview.h"

#include <QHBoxLayout>
#include <QSpinBox>
#include <QVBoxLayout>

namespace measure {

TChartPanel::TChartPanel(const QString& name, const QString& title, const QString& fileStem,
                         const QString& saveHint, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_chart = new TChartView(this);
    m_chart->setObjectName(name);
    m_chart->SetTitle(title);
    m_tools = new TChartToolBar(m_chart, fileStem, saveHint, this);
    m_last = new QSpinBox(this);
    m_last->setObjectName(QStringLiteral("EGLast"));
    m_last->setToolTip(QStringLiteral("Отображать только последние значения"));
    // Limited to 0..99999 and hidden at first; nothing in this constructor shows it.
    m_last->setMaximum(99999);
    m_last->hide();
    auto* bar = new QHBoxLayout;
    // Stretch 1 gives the tool bar the spare width of the row, as the chart below takes the spare
    // height.
    bar->addWidget(m_tools, 1);
    bar->addWidget(m_last);
    layout->addLayout(bar);
    layout->addWidget(m_chart, 1);
}

} // namespace measure
