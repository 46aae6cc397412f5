/*
 * Gives a chart its row of tool buttons and carries out their actions. The constructor builds one
 * button per table row and routes every click through Press by the button's object name; Press
 * turns that name into a list of actions and applies each to the chart's axes, series, printing or
 * saving. Save and Print get file names through the replaceable chooseSaveFile, by default a file
 * dialog that remembers the last folder, and write whole files with platform::WriteFileAtomically,
 * reporting a failure with the file name.
 */
#include "measure/ui/charttoolbar.h"

#include "measure/ui/chartview.h"
#include "platform/ini.h"
#include "platform/language.h"
#include "platform/messages.h"
#include "platform/messageservice.h"

#include <QBuffer>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStyle>
#include <QToolButton>

namespace measure {

namespace {

QString ChooseWithDialog(QWidget* parent, const SaveRequest& r)
{
    // One folder shared by every dialog of every tool bar in the process; it starts at the home
    // folder and moves to the folder of each accepted file.
    static QString lastDir = QDir::homePath();
    QFileDialog dialog(parent, r.title, lastDir);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(r.filters);
    dialog.setDefaultSuffix(r.defaultSuffix);
    dialog.selectFile(r.defaultName);
    // Keeps the default suffix in step with the chosen filter, so a name typed without an
    // extension gets the right one: for "Name (*.png)" the text after "*." is "png)", and the part
    // before ')' gives "png". A filter without "*." leaves the suffix as it was.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
        const qsizetype star = filter.indexOf(QStringLiteral("*."));
        if (star >= 0) dialog.setDefaultSuffix(filter.mid(star + 2).section(QLatin1Char(')'), 0, 0));
    });
    // A rejected dialog, or one with no selection, returns an empty string, which the callers read
    // as Cancel.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    const QString path = dialog.selectedFiles().constFirst();
    lastDir = QFileInfo(path).absolutePath();
    return path;
}

} // namespace

TChartToolBar::TChartToolBar(TChartView* chart, const QString& fileStem, const QString& saveHint,
                             QWidget* parent)
    : QFrame(parent), m_chart(chart), m_stem(fileStem)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    struct B {
        const char* name;
        const char* hint;
        // Rows marked SP_CustomBase show their text; all other rows show the style's standard
        // icon.
        QStyle::StandardPixmap icon; // SP_CustomBase: the text instead
        const char* text;
    };
    const B buttons[] = {
        {"MGLeft", "Сдвиг влево", QStyle::SP_ArrowLeft, ""},
        {"MGRight", "Сдвиг вправо", QStyle::SP_ArrowRight, ""},
        {"MGUp", "Сдвиг вверх", QStyle::SP_ArrowUp, ""},
        {"MGDown", "Сдвиг вниз", QStyle::SP_ArrowDown, ""},
        {"MGZoomXIn", "Увеличить масштаб горизонтальной оси", QStyle::SP_CustomBase, "X+"},
        {"MGZoomXOut", "Уменьшить масштаб горизонтальной оси", QStyle::SP_CustomBase, "X−"},
        {"MGZoomYIn", "Увеличить масштаб вертикальной оси", QStyle::SP_CustomBase, "Y+"},
        {"MGZoomYOut", "Уменьшить масштаб вертикальной оси", QStyle::SP_CustomBase, "Y−"},
        {"MGNoZoom", "Масштаб по умолчанию (100%)", QStyle::SP_CustomBase, "100%"},
        {"MGSave", nullptr, QStyle::SP_DialogSaveButton, ""},
        {"MGPrint", "Распечатать график", QStyle::SP_CustomBase, "Печать"},
        {"MGClear", "Очистить график", QStyle::SP_TrashIcon, ""},
    };
    // Each button is parented to this frame, so Button finds it among the direct children and Qt
    // deletes it with the tool bar.
    for (const B& b : buttons) {
        auto* button = new QToolButton(this);
        button->setObjectName(QString::fromLatin1(b.name));
        // Only the MGSave row has no hint of its own; it takes the saveHint passed in.
        button->setToolTip(b.hint ? QString::fromUtf8(b.hint) : saveHint);
        if (b.icon == QStyle::SP_CustomBase)
            button->setText(QString::fromUtf8(b.text));
        else
            button->setIcon(style()->standardIcon(b.icon));
        button->setAutoRaise(true);
        layout->addWidget(button);
        // The click is resolved by the button's object name, so renaming a row in the table
        // changes which actions it runs.
        connect(button, &QToolButton::clicked, this, [this, button] { Press(button->objectName()); });
    }
    layout->addStretch(1);
    // Captures this so the dialog is parented to the tool bar.
    chooseSaveFile = [this](const SaveRequest& r) { return ChooseWithDialog(this, r); };
}

TChartToolBar::~TChartToolBar() = default;

QToolButton* TChartToolBar::Button(const QString& name) const
{
    return findChild<QToolButton*>(name, Qt::FindDirectChildrenOnly);
}

void TChartToolBar::Press(const QString& name)
{
    // One name can yield several actions; they run in the order ToolActions returns them.
    for (ToolAction a : ToolActions(name)) {
        switch (a) {
        case ToolAction::Clear:
            m_chart->ClearSeries();
            break;
        case ToolAction::Left:
            // Left moves the visible X window toward lower indices, hence ShiftDown on the bottom
            // axis.
            m_chart->Step(ChartAxis::Bottom, AxisStep::ShiftDown);
            break;
        case ToolAction::Right:
            m_chart->Step(ChartAxis::Bottom, AxisStep::ShiftUp);
            break;
        case ToolAction::Up:
            // Vertical shifts and zooms step the left and right value axes together, so both
            // scales move alike.
            m_chart->Step(ChartAxis::Left, AxisStep::ShiftUp);
            m_chart->Step(ChartAxis::Right, AxisStep::ShiftUp);
            break;
        case ToolAction::Down:
            m_chart->Step(ChartAxis::Left, AxisStep::ShiftDown);
            m_chart->Step(ChartAxis::Right, AxisStep::ShiftDown);
            break;
        case ToolAction::ZoomXIn:
            m_chart->Step(ChartAxis::Bottom, AxisStep::ZoomIn);
            break;
        case ToolAction::ZoomXOut:
            m_chart->Step(ChartAxis::Bottom, AxisStep::ZoomOut);
            break;
        case ToolAction::ZoomYIn:
            m_chart->Step(ChartAxis::Left, AxisStep::ZoomIn);
            m_chart->Step(ChartAxis::Right, AxisStep::ZoomIn);
            break;
        case ToolAction::ZoomYOut:
            m_chart->Step(ChartAxis::Left, AxisStep::ZoomOut);
            m_chart->Step(ChartAxis::Right, AxisStep::ZoomOut);
            break;
        case ToolAction::NoZoom:
            m_chart->DefaultScale();
            break;
        case ToolAction::Print:
            Print();
            break;
        case ToolAction::Save:
            Save();
            break;
        }
    }
}

void TChartToolBar::Save()
{
    // The picture dialog proposes a BMP name, with the BMP filter listed first.
    const QString picture = chooseSaveFile({platform::Tr(QStringLiteral("Сохранение графика")),
                                            {platform::Tr(QStringLiteral("График измерения (*.bmp)")),
                                             platform::Tr(QStringLiteral("График измерения (*.png)"))},
                                            DefaultFileName(m_stem, QStringLiteral("bmp")),
                                            QStringLiteral("bmp")});
    // An empty path (Cancel) skips the picture and goes on to the table.
    if (!picture.isEmpty()) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // The format follows the chosen extension: "chart.PNG" gives PNG, while any other name,
        // such as "chart.jpg", gets BMP bytes.
        const char* format = picture.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive) ? "PNG" : "BMP";
        // Stays 0 when the image itself could not be encoded, since WriteFileAtomically is then
        // not called.
        int error = 0;
        if (!m_chart->Picture().save(&buffer, format) ||
            !platform::WriteFileAtomically(picture, bytes, &error)) {
            platform::ShowWriteFailure(picture, error);
            return; // no table after a picture that was not written
        }
    }
    const QString table = chooseSaveFile({platform::Tr(QStringLiteral("Сохранение результатов")),
                                          {platform::Tr(QStringLiteral("Результаты измерения (*.txt)"))},
                                          DefaultFileName(m_stem, QStringLiteral("txt")),
                                          QStringLiteral("txt")});
    if (table.isEmpty()) return;
    int error = 0;
    // The table text comes whole from the chart and is written in one go.
    if (!platform::WriteFileAtomically(table, m_chart->Table(), &error))
        platform::ShowWriteFailure(table, error);
}

void TChartToolBar::Print()
{
    // With no default printer the user may print into a PDF file instead; declining ends the
    // print.
    if (QPrinterInfo::defaultPrinter().isNull()) {
        if (!platform::Messages().Ask(QString(),
                                      platform::Tr(QStringLiteral("Принтер не найден.\nСохранить график в файл PDF?"))))
            return;
        const QString pdf = chooseSaveFile({platform::Tr(QStringLiteral("Печать в файл PDF")),
                                            {platform::Tr(QStringLiteral("Документ PDF (*.pdf)"))},
                                            DefaultFileName(m_stem, QStringLiteral("pdf")),
                                            QStringLiteral("pdf")});
        if (pdf.isEmpty()) return;
        QByteArray bytes;
        {
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            QPdfWriter writer(&buffer);
            writer.setPageOrientation(QPageLayout::Landscape);
            writer.setTitle(m_chart->chart()->title());
            QPainter painter(&writer);
            // The painter's viewport is the page's paintable area; RenderTo fits the chart into
            // it.
            m_chart->RenderTo(&painter, painter.viewport());
        }
        int error = 0;
        if (!platform::WriteFileAtomically(pdf, bytes, &error)) platform::ShowWriteFailure(pdf, error);
        // The PDF route never falls through to the printer.
        return;
    }
    // Made at the first print and kept afterwards, so later prints reuse the same printer object.
    if (!m_printer) m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    // The printer's own orientation is saved so that landscape holds only for this print.
    const QPageLayout::Orientation old = m_printer->pageLayout().orientation();
    m_printer->setPageOrientation(QPageLayout::Landscape);
    bool ok;
    {
        QPainter painter;
        ok = painter.begin(m_printer.get());
        if (ok) {
            m_chart->RenderTo(&painter, painter.viewport());
            // Success needs both a clean painter end and a printer that is not in its Error state.
            ok = painter.end() && m_printer->printerState() != QPrinter::Error;
        }
    }
    m_printer->setPageOrientation(old); // also when printing failed
    // A failure is reported with the name of the printer that was used.
    if (!ok)
        platform::Messages().Show(platform::MessageService::Kind::Error, QString(),
                                  platform::Tr(QStringLiteral("Не удалось напечатать график на принтере %1"))
                                      .arg(m_printer->printerName()));
}

} // namespace measure
