/*
 * Runs the Measurement page, where a one-second timer drives ticks that ask the MeasurementRun for
 * a reading and hand it to Record. Record feeds the current field, the running statistics, both
 * chart series and the list model, and for live readings also the published value and the journal.
 * StartMeasurementClick prepares the link, the run, the time origin and the journal and then
 * enters the running state; EnterStopped reverses it from the Stop button, a lost link or
 * StopWork. The flags m_running, m_starting and m_inTick and the run counter m_run keep re-entry
 * through the event loop (message boxes, the unit wait) from starting twice, ticking twice or
 * acting for a run that has already ended. LoadJournal and OfferRecovery replay a stored journal
 * through the same Record with live off.
 */
#include "measure/ui/mesureframe.h"

#include "base/numbers.h"
#include "link/ui/pagehost.h"
#include "measure/reportmodel.h"
#include "measure/ui/chartpanel.h"
#include "measure/ui/charttoolbar.h"
#include "measure/ui/chartview.h"
#include "measure/ui/reportview.h"
#include "measure/ui/sheetexport.h"
#include "platform/delay.h"
#include "platform/language.h"
#include "platform/messages.h"
#include "platform/messageservice.h"
#include "sensors/ui/sensorframe.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace measure {
namespace {

// the reference's column, series and axis; the chart shows its axis title in the current language
const QString kReference = QString::fromUtf8(platform::Phrase("Эталон"));
// The reference-unit wait is bounded to kUnitPolls polls with kUnitPollMs of delay after each,
// which is at most 200 × 100 ms = 20 s of delays; journals older than kOldJournalDays are offered
// for deletion at recovery.
constexpr int kUnitPolls = 200;
constexpr int kUnitPollMs = 100;
constexpr int kOldJournalDays = 30;

void Error(const QString& text)
{
    platform::Messages().Show(platform::MessageService::Kind::Error, QString(), text);
}

} // namespace

TFrameMesure::TFrameMesure(devlink::IPageHost* host, QWidget* parent, const QString& polynomsPath)
    : TSensorPage(host, parent, polynomsPath, sensors::Role::Measuring)
{
    QHBoxLayout* layout = PageLayout();
    QVBoxLayout* left = LeftColumn();

    auto* buttons = new QHBoxLayout;
    StartMeasurement = new QPushButton(QStringLiteral("   Начать измерение"), this);
    StartMeasurement->setObjectName(QStringLiteral("StartMeasurement"));
    StartMeasurement->setDefault(true);
    StopMeasurement = new QPushButton(QStringLiteral("   Остановить"), this);
    StopMeasurement->setObjectName(QStringLiteral("StopMeasurement"));
    StopMeasurement->hide();
    buttons->addWidget(StartMeasurement);
    buttons->addWidget(StopMeasurement);
    left->addLayout(buttons);

    auto* stats = new QGridLayout;
    // Builds one read-only caption and field pair at the given grid row; the field takes the name
    // given as its object name and its label takes that name with the Label_ prefix.
    auto field = [this, stats](const char* name, const char* caption, int row) {
        auto* label = new QLabel(QString::fromUtf8(caption), this);
        label->setObjectName(QStringLiteral("Label_") + QString::fromLatin1(name));
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setReadOnly(true);
        // the figures of the list shown now: a project restored after a restart has no list
        edit->setProperty("notInProject", true);
        stats->addWidget(label, row, 0);
        stats->addWidget(edit, row, 1);
        return edit;
    };
    MCurrent = field("MCurrent", "Текущее:", 0);
    MAverage = field("MAverage", "Среднее:", 1);
    MMin = field("MMin", "Минимальное:", 2);
    MMax = field("MMax", "Максимальное:", 3);
    MDelta = field("MDelta", "Max - Min:", 4);
    MSko = field("MSko", "СКО:", 5);
    left->addLayout(stats);

    // Column 2 holds the reference and stays empty for rows without one; BitToExcelClick reads row
    // 0 of that column to choose how many columns to export.
    m_model = new TReportListModel({QStringLiteral("№ "), QStringLiteral("Измеренное"), kReference}, this);
    ListView3 = new TReportView(m_model, {53, 110, 110}, this);
    ListView3->setObjectName(QStringLiteral("ListView3"));
    left->addWidget(ListView3, 1);

    BitToExcel = new QPushButton(QStringLiteral(" Сохранить в MS Excel"), this);
    BitToExcel->setObjectName(QStringLiteral("BitToExcel"));
    left->addWidget(BitToExcel);

    m_chart = new TChartPanel(QStringLiteral("MeasurementGraph"), QStringLiteral("График измерения"),
                              QStringLiteral("measurement"), QStringLiteral("Сохранить результаты измерения"),
                              this);
    layout->addWidget(m_chart, 1);
    MeasurementGraph = m_chart->Chart();
    MeasurementGraph->AddSeries(QStringLiteral("Измеренное  "), Qt::red, 2, ChartAxis::Left);
    MeasurementGraph->AddSeries(kReference, Qt::darkBlue, 2, ChartAxis::Right);
    MeasurementGraph->SetAxisTitle(ChartAxis::Right, kReference);
    MeasurementTools = m_chart->Tools();
    MeasurementTools->setObjectName(QStringLiteral("MeasurementTools"));
    EGLast = m_chart->LastValues();
    EGLast->setSingleStep(5);

    Timer_Measure = new QTimer(this);
    Timer_Measure->setObjectName(QStringLiteral("Timer_Measure"));
    Timer_Measure->setInterval(1000);

    connect(StartMeasurement, &QPushButton::clicked, this, [this] { StartMeasurementClick(); });
    connect(StopMeasurement, &QPushButton::clicked, this, [this] { StopMeasurementClick(); });
    connect(BitToExcel, &QPushButton::clicked, this, [this] { BitToExcelClick(); });
    connect(Timer_Measure, &QTimer::timeout, this, [this] { Timer_MeasureTimer(); });
    // A nonzero count gets a white field, while zero shows in the window's button colour.
    connect(EGLast, &QSpinBox::valueChanged, this, [this](int v) {
        QPalette p = EGLast->palette();
        p.setColor(QPalette::Base, v != 0 ? QColor(Qt::white) : palette().color(QPalette::Button));
        EGLast->setPalette(p);
    });
    // The left axis title follows the physical unit of the sensor description each time the
    // description reports a change.
    FrameSensor1->onChange = [this](sensors::TFrameSensor* f) {
        MeasurementGraph->SetAxisTitle(ChartAxis::Left, f->Setup().physUnit);
    };
    if (host) {
        devlink::LinkSession& s = host->Session();
        // The latest relay texts are kept so that each tick can stamp them into its journal row.
        connect(&s, &devlink::LinkSession::relaysChanged, this, [this](const QString& r1, const QString& r2) {
            m_relay1 = r1;
            m_relay2 = r2;
        });
    }
    // The lambda checks the host at the moment it is called, so the channel IO sees a lost link
    // without being rebuilt.
    m_io = std::make_unique<ChannelMeasureIo>(FrameSensor1->Channel(),
                                              [this] { return Host() && Host()->IsConnected(); });
    m_measure = std::make_unique<MeasurementRun>(*m_io);
    FrameSensor1->Update();
    StartMeasurement->setEnabled(LinkUp());
    // the numeric fields swallow Enter for themselves: it reaches the page's button first
    for (QLineEdit* field : findChildren<QLineEdit*>())
        field->installEventFilter(this);
}

bool TFrameMesure::PressStartOnEnter(QKeyEvent* e)
{
    // a default button acts by itself only in a dialog
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    // The keypad modifier is masked out, so keypad Enter alone still counts while Shift, Ctrl or
    // Alt with Enter pass on; a disabled button (no link) or a hidden one (running) leaves the key
    // to normal handling.
    if (!enter || (e->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier ||
        !StartMeasurement->isEnabled() || !StartMeasurement->isVisibleTo(this))
        return false;
    e->accept();
    StartMeasurement->click();
    return true;
}

// Installed on every line edit of the page, so Enter is consumed here before a field can swallow
// it.
bool TFrameMesure::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::KeyPress && PressStartOnEnter(static_cast<QKeyEvent*>(e))) return true;
    return devlink::TDeviceFrame::eventFilter(watched, e);
}

// The timer stops first so that no tick can append a row after the journal is closed.
TFrameMesure::~TFrameMesure()
{
    Timer_Measure->stop();
    if (m_journal.IsOpen()) m_journal.Finish(QDateTime::currentDateTime());
}

void TFrameMesure::SetLinkUp(bool up)
{
    TSensorPage::SetLinkUp(up);
    StartMeasurement->setEnabled(up);
    // Stopping here only changes the page's state, because no command can reach the calibrator any
    // more.
    if (!up && m_running) EnterStopped(); // no command: the link is gone
}

void TFrameMesure::StopWork()
{
    if (m_running) EnterStopped();
}

void TFrameMesure::EnterRunning()
{
    m_running = true;
    // Each run gets a new number, so a reference-unit wait begun for an earlier run sees that it
    // has been superseded.
    ++m_run;
    Timer_Measure->start();
    StartMeasurement->hide();
    StopMeasurement->show();
    MeasurementGraph->ClearSeries();
    m_model->Clear();
    // The sensor description is locked while the run uses it and is unlocked again in
    // EnterStopped.
    FrameSensor1->setEnabled(false);
}

void TFrameMesure::EnterStopped()
{
    m_running = false;
    // The run is aborted before the timer stops, and the buttons swap back to Start.
    m_measure->Abort();
    Timer_Measure->stop();
    StopMeasurement->hide();
    StartMeasurement->show();
    FrameSensor1->setEnabled(true);
    // a tick that is under way writes its row first; it closes the journal when it ends
    if (!m_inTick && m_journal.IsOpen()) m_journal.Finish(QDateTime::currentDateTime());
}

void TFrameMesure::keyPressEvent(QKeyEvent* e)
{
    if (!PressStartOnEnter(e)) devlink::TDeviceFrame::keyPressEvent(e);
}

void TFrameMesure::StartMeasurementClick()
{
    // m_starting rejects a second click that arrives through the event loop while Start or the
    // unit wait is in progress.
    if (m_running || m_starting || !Host()) return;
    devlink::IPageHost& host = *Host();
    host.Session().ClearRelays();
    // The fields are cleared even when the start then fails for lack of a link or bad inputs.
    for (QLineEdit* e : {MCurrent, MAverage, MMin, MMax, MDelta, MSko})
        e->clear();
    if (!host.IsConnected()) {
        host.NoLinkMessage();
        return;
    }
    // Any nonzero result from CheckInputs abandons the start before the run is touched.
    if (FrameSensor1->CheckInputs() != 0) return;
    m_starting = true;
    FrameSensor1->SetLink(host.Link());
    // If Start fails, the page goes through EnterStopped, which also calls Abort on the run.
    if (!m_measure->Start()) {
        m_starting = false;
        EnterStopped();
        return;
    }
    SetTimeOrigin();
    // The journal start time is the same time origin, in whole seconds, that the chart labels
    // count from.
    const QDateTime start = QDateTime::fromSecsSinceEpoch(TimeOrigin());
    m_referenceUnit.clear();
    MeasurementGraph->SetAxisTitle(ChartAxis::Right, kReference);
    EnterRunning();
    Reset(m_stats);
    const bool journal = m_journal.Start(TJournal::FolderIn(host.DataDir()), start);
    // The wait receives the current run number so that it can tell whether its own run is still
    // the active one.
    if (m_measure->WaitsForReferenceUnit()) WaitForReferenceUnit(m_run);
    m_starting = false;
    if (!journal) // last: the box runs the event loop, and the run goes on meanwhile
        Error(platform::Tr(QStringLiteral("Журнал измерения не может быть записан:\n%1\n%2"))
                  .arg(m_journal.Path(), m_journal.Error()));
}

void TFrameMesure::WaitForReferenceUnit(int run)
{
    // ticks meanwhile do nothing: the run waits
    for (int i = 0; i < kUnitPolls; ++i) {
        // The loop ends when PollReferenceUnit returns false, when the page stops, or when a new
        // run has begun; for example, if the calibrator answers at the third poll, the wait takes
        // about 300 ms.
        if (!m_measure->PollReferenceUnit() || !m_running || m_run != run) break;
        // the calibrator is still finding out: the interface stays alive meanwhile
        QApplication::processEvents();
        platform::BlockingDelay(kUnitPollMs);
        // processEvents and the delay can run Stop or a fresh start, so both conditions are
        // checked again before the next poll.
        if (!m_running || m_run != run) break;
    }
    // EndUnitWait is called on every way out of the loop, including a stop or a restart.
    m_measure->EndUnitWait();
    if (!m_running || m_run != run) return; // stopped (or restarted) during the wait
    m_referenceUnit = m_measure->ReferenceUnit();
    MeasurementGraph->SetAxisTitle(ChartAxis::Right,
                                   m_referenceUnit.isEmpty() ? kReference : m_referenceUnit);
}

void TFrameMesure::StopMeasurementClick()
{
    if (!m_running || !Host()) return;
    Host()->Session().ClearRelays();
    // The page switches only when Stop reports success; m_running is checked again because a lost
    // link can already have stopped the page through SetLinkUp.
    if (m_measure->Stop() && m_running) EnterStopped();
}

void TFrameMesure::Timer_MeasureTimer()
{
    // Ticks are skipped during the unit wait and while another tick is in progress, since a nested
    // event loop can fire the timer again.
    if (!m_running || m_measure->WaitsForReferenceUnit() || m_inTick || !Host()) return;
    struct InTick {
        TFrameMesure* f;
        explicit InTick(TFrameMesure* frame) : f(frame) { f->m_inTick = true; }
        ~InTick()
        {
            f->m_inTick = false;
            // If a stop arrived during this tick, EnterStopped left the journal open, so it is
            // closed here once the row has been written.
            if (!f->m_running && f->m_journal.IsOpen()) f->m_journal.Finish(QDateTime::currentDateTime());
        }
    } guard(this);

    Host()->Session().ShowRelays();
    if (!m_running) return; // the link went down
    std::optional<JournalRow> r = m_measure->Tick(QDateTime::currentDateTime());
    if (!r) return; // a reading taken before the link went down is still a row
    r->relay1 = m_relay1;
    r->relay2 = m_relay2;
    // The chart labels of live rows count from the run's time origin.
    Record(*r, TimeOrigin(), true);
}

void TFrameMesure::Record(const JournalRow& r, std::int64_t origin, bool live)
{
    // A non-finite reading is still shown and listed, using the missing-value text, but it stays
    // out of the chart and the statistics.
    const bool finite = std::isfinite(r.measured);
    const QString text = sensors::FixedText(r.measured, 5);
    MCurrent->setText(text);
    if (finite) {
        // The x label is seconds since the origin; for example, a reading at origin + 75 s is
        // labelled ElapsedLabel(75).
        MeasurementGraph->AddPoint(0, r.measured, ElapsedLabel(r.time.toSecsSinceEpoch() - origin));
        AddRunning(m_stats, r.measured);
    }
    ShowStatistics();
    if (live) Host()->PublishValue(text);
    QString referenceCell;
    if (r.hasReference) {
        // The reference point is plotted only with a finite measured value, so both series gain
        // points together.
        if (finite) MeasurementGraph->AddPoint(1, r.reference, QString());
        referenceCell =
            sensors::CommaText(sensors::CompactText(r.reference)) + QLatin1Char(' ') + r.referenceUnit;
    }
    // a decimal comma for the spreadsheet; the missing-value text stays as it is
    m_model->AppendRow(
        {(finite ? sensors::CommaText(text) : text) + QLatin1Char(' ') + r.unit, referenceCell});
    // Replayed rows neither scroll the list nor go back into a journal.
    if (!live) return;
    ListView3->scrollToBottom();
    if (m_journal.IsOpen() && !m_journal.Append(r)) JournalFailed();
}

void TFrameMesure::JournalFailed()
{
    // Shown after the tick, outside it: the measurement goes on while the box is open.
    if (m_journalMessageDue) return;
    // While one message is queued, further failures add no second box; singleShot(0) shows the
    // message after the current tick has returned.
    m_journalMessageDue = true;
    QTimer::singleShot(0, this, [this] {
        m_journalMessageDue = false;
        Error(platform::Tr(QStringLiteral("Журнал измерения не может быть записан:\n%1\n%2"))
                  .arg(m_journal.Path(), m_journal.Error()));
    });
}

void TFrameMesure::ShowStatistics()
{
    // no valid reading yet: no statistics, never a 0 that reads as one
    if (m_stats.count == 0) {
        // Every statistic shows the missing-value text until a finite reading arrives; MCurrent is
        // left to Record.
        for (QLineEdit* e : {MAverage, MMin, MMax, MDelta, MSko})
            e->setText(sensors::CompactText(sensors::MissingValue()));
        return;
    }
    MMin->setText(sensors::CompactText(m_stats.minimum));
    MMax->setText(sensors::CompactText(m_stats.maximum));
    MDelta->setText(sensors::CompactText(m_stats.spread));
    MAverage->setText(sensors::CompactText(m_stats.mean));
    MSko->setText(sensors::CompactText(m_stats.populationDeviation));
}

void TFrameMesure::BitToExcelClick()
{
    // The export has 3 columns when the first row carries a reference cell and 2 otherwise,
    // including when the list is empty.
    const int columns = m_model->Rows() > 0 && !m_model->Cell(0, 2).isEmpty() ? 3 : 2;
    ExportTable(ListView3, columns);
}

int TFrameMesure::LoadJournal(const QString& path)
{
    // A running page and an unreadable file both return -1 before anything on the page is cleared.
    if (m_running) return -1;
    TJournal::Content c;
    if (!TJournal::Read(path, &c)) return -1;
    MeasurementGraph->ClearSeries();
    Reset(m_stats);
    for (QLineEdit* e : {MCurrent, MAverage, MMin, MMax, MDelta, MSko})
        e->clear();
    const std::int64_t origin = c.start.toSecsSinceEpoch();
    QString unit, referenceUnit;
    m_model->Clear();
    // Batch mode is on only while the rows are replayed inside the model's Fill.
    MeasurementGraph->SetBatch(true);
    m_model->Fill([&] {
        for (const JournalRow& r : c.rows) {
            Record(r, origin, false);
            // The left unit comes from the first row that has a non-empty unit, and the reference
            // unit from the first row that has a reference.
            if (unit.isEmpty()) unit = r.unit;
            if (r.hasReference && referenceUnit.isEmpty()) referenceUnit = r.referenceUnit;
        }
    });
    MeasurementGraph->SetBatch(false);
    if (!unit.isEmpty()) MeasurementGraph->SetAxisTitle(ChartAxis::Left, unit);
    // Without any reference unit, the right axis falls back to the generic reference title.
    MeasurementGraph->SetAxisTitle(ChartAxis::Right, referenceUnit.isEmpty() ? kReference : referenceUnit);
    ListView3->scrollToBottom();
    return int(c.rows.size());
}

int TFrameMesure::OfferRecovery()
{
    if (m_running || !Host()) return 0;
    const QString folder = TJournal::FolderIn(Host()->DataDir());
    const QStringList unfinished = TJournal::Unfinished(folder);
    if (unfinished.isEmpty()) return 0;
    const QDateTime now = QDateTime::currentDateTime();
    // Only the first unfinished journal is read and offered, but all of them are marked finished
    // before the question, whatever the answer.
    const QString path = unfinished.constFirst();
    TJournal::Content c;
    const bool readable = TJournal::Read(path, &c);
    // Each journal a crashed run left is offered once: it gets its closing line now (its rows
    // stay as they are).
    for (const QString& p : unfinished)
        TJournal::MarkFinished(p, now);
    int loaded = 0;
    if (readable && !c.rows.empty()) {
        const QString question =
            platform::Tr(QStringLiteral(
                             "Измерение, начатое %1, не было завершено.\nЕго журнал хранит %2 строк:\n%3\n\n"
                             "Загрузить их в список и график?"))
                .arg(c.start.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")))
                .arg(c.rows.size())
                .arg(QDir::toNativeSeparators(path));
        // m_running is checked again after the question because the dialog ran the event loop.
        if (platform::Messages().Ask(QString(), question) && !m_running) loaded = LoadJournal(path);
    }
    const QStringList old = TJournal::OlderThan(folder, now, kOldJournalDays);
    if (!old.isEmpty()) {
        QStringList names;
        // At most 20 names are listed; for example, with 25 old journals the list shows 20 names
        // followed by "... (25)".
        for (const QString& p : old.mid(0, 20))
            names << QFileInfo(p).fileName();
        if (old.size() > 20) names << QStringLiteral("... (%1)").arg(old.size());
        if (platform::Messages().Ask(
                QString(),
                platform::Tr(QStringLiteral("Журналы измерений старше %1 дней:\n%2\n\nУдалить их?"))
                    .arg(kOldJournalDays)
                    .arg(names.join(QLatin1Char('\n'))))) {
            bool all = true;
            for (const QString& p : old)
                all = QFile::remove(p) && all;
            if (!all) platform::ErrorMessage(13);
        }
    }
    // A -1 from LoadJournal is reported as 0 rows.
    return std::max(loaded, 0);
}

} // namespace measure
