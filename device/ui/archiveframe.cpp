/*
 * Builds the archive page. The open button loads a zip archive into the ArchiveModel shown in the
 * table, and header clicks sort that model. The model's checked-count signal enables the transfer
 * button and updates the selection label. Ticked records either replace the verification results,
 * with the report date and serial set through the host, or are written as CSV; the CSV export
 * takes every row when none is ticked. A language change re-renders both counts and makes the view
 * fetch the column captions again.
 */
#include "device/ui/archiveframe.h"

#include "base/numbers.h"
#include "device/ui/framekit.h"
#include "link/ui/pagehost.h"
#include "platform/ini.h"
#include "platform/language.h"
#include "platform/messages.h"
#include "platform/messageservice.h"
#include "verification/protocoldata.h"
#include "verification/results.h"

#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace device {
namespace {

// Load failures are logged here with their path and reason before the error box appears.
Q_LOGGING_CATEGORY(lcArchive, "lorik.device.archive")

} // namespace

TFrameArchive::TFrameArchive(devlink::IPageHost* host, QWidget* parent)
    : TDeviceFrame(host, parent), m_model(this)
{
    BitBtn_Load = Named(new QPushButton(QStringLiteral("Открыть"), this), "BitBtn_Load");
    Label_ArcPath = Named(new QLabel(this), "Label_ArcPath");
    Label_FileInfo = Named(new QLabel(this), "Label_FileInfo");
    ListView1 = Named(new QTableView(this), "ListView1");
    // The view shows the frame's own model member, so the model lives exactly as long as the
    // frame.
    ListView1->setModel(&m_model);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Cells cannot be edited from the view; it only selects rows.
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->verticalHeader()->hide();
    ListView1->horizontalHeader()->setSectionsClickable(true);
    btnToExcell = Named(new QPushButton(QStringLiteral("В результаты поверки"), this), "btnToExcell");
    // The button stays disabled until Recount sees at least one ticked record.
    btnToExcell->setEnabled(false);
    lab_cSelected = Named(new QLabel(this), "lab_cSelected");
    lab_cSelected->hide();
    btnSaveCsv = Named(new QPushButton(QStringLiteral("Сохранить CSV"), this), "btnSaveCsv");
    btnSaveCsv->setToolTip(QStringLiteral("Сохранить отмеченные записи (или все) в файл CSV"));

    auto* top = new QHBoxLayout;
    top->addWidget(BitBtn_Load);
    top->addWidget(Label_ArcPath, 1);
    top->addWidget(Label_FileInfo);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(btnToExcell);
    bottom->addWidget(lab_cSelected);
    bottom->addStretch();
    bottom->addWidget(btnSaveCsv);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(ListView1, 1);
    layout->addLayout(bottom);

    connect(BitBtn_Load, &QPushButton::clicked, this, [this] { BitBtn_LoadClick(); });
    connect(btnToExcell, &QPushButton::clicked, this, [this] { btnToExcellClick(); });
    connect(btnSaveCsv, &QPushButton::clicked, this, [this] { btnSaveCsvClick(); });
    // every click sorts ascending again
    connect(ListView1->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int c) { m_model.sort(c); });
    // Every change in the number of ticked records passes through Recount, which keeps the button
    // and the label in step with the model.
    connect(&m_model, &ArchiveModel::checkedCountChanged, this, [this](int n) { Recount(n); });
    // Fills the count label from the start, before any archive has been opened.
    ShowCount();
}

void TFrameArchive::NewProject()
{
    // A new project clears both the records and the shown path.
    m_model.Clear();
    Label_ArcPath->clear();
    ShowCount();
}

void TFrameArchive::ShowCount()
{
    Label_FileInfo->setText(platform::Tr(QStringLiteral("Загружено записей: %1")).arg(m_model.rowCount()));
}

void TFrameArchive::Recount(int checked)
{
    // With no ticked records the label is hidden and the button disabled. CountText receives three
    // word forms and picks one to match the count.
    btnToExcell->setEnabled(checked > 0);
    lab_cSelected->setVisible(checked > 0);
    lab_cSelected->setText(platform::Tr(QStringLiteral("Выбрано: %1"))
                               .arg(sensors::CountText(checked, platform::Phrase("точка"), platform::Phrase("точки"),
                                                       platform::Phrase("точек"))));
}

void TFrameArchive::BitBtn_LoadClick()
{
    const QString path = QFileDialog::getOpenFileName(
        this, QString(), QString(), platform::Tr(QStringLiteral("Файл архива ЛОРИК (*.zip)")));
    // A cancelled dialog keeps the current records and only refreshes the count.
    if (path.isEmpty()) {
        ShowCount();
        return;
    }
    LoadArchive(path);
}

bool TFrameArchive::LoadArchive(const QString& path)
{
    // The path is shown before reading, so it stays visible even when the load fails.
    Label_ArcPath->setText(path);
    ArchiveLoad load = ReadArchiveFile(path);
    if (!load.Ok()) qCWarning(lcArchive) << path << load.reason;
    // On failure the model is emptied rather than keeping the earlier records; on success the
    // records are moved in.
    m_model.SetRecords(load.Ok() ? std::move(load.records) : std::vector<ArchiveRecord>());
    ShowCount();
    // The error box comes after ShowCount, so the label already shows the emptied count while the
    // box is open.
    if (!load.Ok()) platform::ErrorMessage(9);
    return load.Ok();
}

void TFrameArchive::btnToExcellClick()
{
    const std::vector<const ArchiveRecord*> rows = m_model.CheckedRecords();
    // The button is disabled when nothing is ticked, but the handler checks again because it can
    // also be called directly.
    if (rows.empty()) return;
    verification::ResultList& results = verification::Results();
    // measured points are not thrown away unasked
    if (results.count > 0 && !platform::Messages().Ask(
                                 QString(), platform::Tr(QStringLiteral("Удалить все измеренные значения!"))))
        return;
    // Report fields and the results page are updated even when only part of the rows fit. For
    // example, 120 offered and 100 taken gives the warning with "100 из 120".
    const TransferOutcome out = TransferArchiveRows(rows, results, reports::Protocol());
    Host()->SetReportField(QStringLiteral("amp_CD_DATE"), out.date);
    Host()->SetReportField(QStringLiteral("amp_D1_SERIAL"), out.serial);
    Host()->ShowResults();
    if (out.taken < out.offered)
        platform::Messages().Show(
            platform::MessageService::Kind::Warning, QString(),
            platform::Tr(QStringLiteral(
                             "В результаты поверки перенесено записей: %1 из %2 (больше список не вмещает)."))
                .arg(out.taken)
                .arg(out.offered));
}

void TFrameArchive::btnSaveCsvClick()
{
    // a name typed without an extension gets ".csv" (the dialog adds it), as the charts' files do
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QStringLiteral("CSV (*.csv)"));
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    // Cancelling, or accepting with no file, writes nothing.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    SaveCsv(dialog.selectedFiles().constFirst());
}

void TFrameArchive::changeEvent(QEvent* event)
{
    TDeviceFrame::changeEvent(event);
    if (event->type() != QEvent::LanguageChange) return;
    ShowCount();
    // Recount is given the model's current count so that the label text is translated again
    // without any change to the ticks.
    Recount(m_model.CheckedCount());
    // Signalling every column makes the view ask the model again for the captions in the new
    // language.
    Q_EMIT m_model.headerDataChanged(Qt::Horizontal, 0, kArchiveColumns - 1);
}

bool TFrameArchive::SaveCsv(const QString& path)
{
    std::vector<const ArchiveRecord*> rows = m_model.CheckedRecords();
    // With nothing ticked, every row is exported in the model's current order, so the exported
    // order follows the last sort.
    if (rows.empty())
        for (int i = 0; i < m_model.rowCount(); ++i)
            rows.push_back(&m_model.Record(i));
    int error = 0;
    // On failure the error code filled in by the write is passed on to the failure message.
    if (!platform::WriteFileAtomically(path, ArchiveTable(rows, QLatin1Char(';')).toUtf8(), &error)) {
        platform::ShowWriteFailure(path, error);
        return false;
    }
    return true;
}

} // namespace device
