// The tool bar of the measurement, emulation and verification charts.
//
// TChartToolBar is the tool bar of a chart: buttons found by their names (MGLeft, MGRight, MGUp,
// MGDown, MGZoomXIn, MGZoomXOut, MGZoomYIn, MGZoomYOut, MGNoZoom, MGSave, MGPrint, MGClear) whose
// press runs the actions their names ask for (see measure::ToolActions): shift and zoom, default
// scale, clear, print, and save (the picture, then the text table).
#pragma once

#include <QFrame>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QPrinter;
class QToolButton;

namespace measure {

class TChartView;

/// What a save dialog asks for.
struct SaveRequest {
    QString title;
    QStringList filters; ///< the first is the default
    QString defaultName; ///< file name proposed
    QString defaultSuffix;
};

class TChartToolBar : public QFrame {
    Q_OBJECT
public:
    /// The tool bar of `chart`; `fileStem` begins the proposed file names ("measurement"), `saveHint`
    /// is the hint of MGSave ("Сохранить результаты измерения").
    TChartToolBar(TChartView* chart, const QString& fileStem, const QString& saveHint,
                  QWidget* parent = nullptr);
    ~TChartToolBar() override;

    TChartView* Chart() const { return m_chart; }
    /// A button by its name (MGLeft ...), or nullptr.
    QToolButton* Button(const QString& name) const;
    /// Runs the actions of the button named `name`.
    void Press(const QString& name);

    /// Save: the picture ("Сохранение графика", BMP first, PNG second), then, whatever the first
    /// dialog's outcome, the table ("Сохранение результатов"). A picture or a table that cannot be
    /// written is reported with its file name; after a failed picture the table is not offered.
    void Save();
    /// Print: landscape on the default printer, the printer's orientation restored afterwards;
    /// without a printer, an offer to print into a PDF file.
    void Print();

    /// The save dialogs; tests replace it. Returns the chosen path, "" for Cancel.
    std::function<QString(const SaveRequest&)> chooseSaveFile;

private:
    TChartView* m_chart;
    QString m_stem;
    std::unique_ptr<QPrinter> m_printer; // made at the first print
};

} // namespace measure
