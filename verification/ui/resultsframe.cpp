/*
 * Builds and drives the results page of a verification: a table of measured points, inspection
 * drop-downs that set the protocol's pass flag, the template and office-suite choice, and buttons
 * that make a protocol and a PDF through the protocol maker module. The page holds references to a
 * shared result list and protocol record and registers an observer on that list. Each change
 * reported for that list refreshes the table and, once the journal is active, rewrites the journal
 * and schedules a project save. RecoverJournal must run before any change is journalled, and
 * CloseJournal stops the journalling. Office warm-up runs on a timer so that making a protocol
 * does not block on starting the suite.
 */
#include "verification/ui/resultsframe.h"

#include "verification/ui/budgetwindow.h"

#include "link/ui/framekit.h"
#include "link/ui/pagehost.h"
#include "platform/cp1251.h"
#include "platform/filewrite.h"
#include "platform/language.h"
#include "platform/messages.h"
#include "platform/messageservice.h"
#include "verification/protocolmakerabi.h"
#include "verification/protocolmodule.h"
#include "verification/ui/resultsmodel.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <tuple>

Q_LOGGING_CATEGORY(lcResults, "lorik.verification.results")

namespace verification {
namespace {

using platform::Tr;

// These texts double as item data, so AmpFieldText can hand the protocol the same text whatever
// caption the item shows.
const QString kConforms = QStringLiteral("соответствует");
const QString kNotConforms = QStringLiteral("не соответствует");

QComboBox* Inspection(QWidget* parent, const char* name)
{
    auto* cb = new QComboBox(parent);
    cb->setObjectName(QString::fromLatin1(name));
    // With NoInsert, a typed remark never becomes an item, so ReadsConforms sees it as no pick.
    cb->setEditable(true); // a remark may be typed; a text that is no item does not pass
    cb->setInsertPolicy(QComboBox::NoInsert);
    // each item keeps its protocol text: the item's caption follows the interface's language
    cb->addItem(kConforms, kConforms);
    cb->addItem(kNotConforms, kNotConforms);
    // No item is picked at start, so the verdict reads 0 until the user chooses.
    cb->setCurrentIndex(-1);
    return cb;
}

bool ReadsConforms(const QComboBox* cb)
{
    // Both tests are needed: a remark typed over the first item keeps index 0 but changes the
    // text, and that must not pass.
    return cb->currentIndex() == 0 && cb->currentText() == cb->itemText(0);
}

using devlink::Caption;

QPushButton* Button(QWidget* parent, const char* name, const char* text)
{
    auto* b = new QPushButton(QString::fromUtf8(text), parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

} // namespace

// Each control type is matched in turn and the first match gives the text. A control of any other
// type yields an empty string.
QString AmpFieldText(const QWidget* control)
{
    if (const auto* e = qobject_cast<const QLineEdit*>(control)) return e->text();
    if (const auto* m = qobject_cast<const QPlainTextEdit*>(control))
        return m->toPlainText().remove(QLatin1Char('\r'));
    if (const auto* cb = qobject_cast<const QComboBox*>(control)) {
        // an item as it stands gives its protocol text (the caption may be in another language);
        // a typed remark goes as typed
        const int i = cb->currentIndex();
        const QVariant own = i >= 0 ? cb->itemData(i) : QVariant();
        // The item's data is used only while the shown text still equals the item's caption, so an
        // edited caption falls through to the typed text below.
        if (own.isValid() && cb->currentText() == cb->itemText(i)) return own.toString();
        return cb->currentText().remove(QLatin1Char('\r'));
    }
    if (const auto* c = qobject_cast<const QCheckBox*>(control)) return c->text();
    return {};
}

// Only controls whose object name starts with "amp_" are taken, and null entries are skipped.
std::vector<std::pair<QString, QString>> AmpFields(const QList<QWidget*>& controls)
{
    std::vector<std::pair<QString, QString>> in;
    for (const QWidget* c : controls)
        if (c && c->objectName().startsWith(QStringLiteral("amp_")))
            in.emplace_back(c->objectName(), AmpFieldText(c));
    // Each pair goes in its own place, except that the pairs whose keys are longer and contain its
    // key go just before it (in their own order): the key is "&" + the name without "amp_", so
    // comparing the names without the prefix compares the keys.
    const size_t n = in.size();
    // The four-character cut removes "amp_". Example: names amp_X, amp_XY, amp_Z give keys X, XY,
    // Z.
    std::vector<QString> keys(n);
    for (size_t i = 0; i < n; ++i)
        keys[i] = in[i].first.mid(4);
    std::vector<bool> placed(n, false);
    std::vector<std::pair<QString, QString>> out;
    out.reserve(n);
    // Tracing the example, place(0) first places XY, because it is longer and contains X, then X;
    // place(1) is skipped; place(2) adds Z. The result is XY, X, Z, and the relative order of
    // unrelated pairs is kept.
    std::function<void(size_t)> place = [&](size_t i) {
        if (placed[i]) return;
        placed[i] = true; // keys only grow along the chain, so it always ends
        for (size_t j = 0; j < n; ++j)
            if (!placed[j] && keys[j].size() > keys[i].size() && keys[j].contains(keys[i])) place(j);
        out.push_back(in[i]);
    };
    for (size_t i = 0; i < n; ++i)
        place(i);
    return out;
}

// The result is the prefix for verification or calibration, the device-kind phrase and ".xls".
QString ShippedTemplateName(int kind, bool calibration)
{
    static const char* const kinds[3] = {"датчика давления", "датчика температуры", "вторичного прибора"};
    // Out-of-range kinds fall back to 0. Example: kind 5 with calibration true gives the
    // calibration prefix followed by the pressure-sensor phrase.
    const int k = kind >= 0 && kind <= 2 ? kind : 0;
    return (calibration ? QStringLiteral("Протокол калибровки ") : QStringLiteral("Протокол поверки ")) +
           QString::fromUtf8(kinds[k]) + QStringLiteral(".xls");
}

// m_results binds to the list that Results() returns, and m_maker defaults to the program's
// module. The journal path is left empty when the host has no data directory, and RecoverJournal
// then does nothing.
TFrame_Chk_result::TFrame_Chk_result(devlink::IPageHost* host, QWidget* parent, reports::ProtocolData& data)
    : QFrame(parent), m_host(host), m_data(data), m_results(Results()), m_maker(&reports::ProtocolMaker()),
      m_journal(host->DataDir().isEmpty()
                    ? QString()
                    : host->DataDir() + QLatin1Char('/') + QString::fromLatin1(kJournalFileName))
{
    setObjectName(QStringLiteral("Frame_Chk_result1"));
    // Assigning through the reference empties the shared list in place rather than rebinding
    // m_results.
    m_results = ResultList(); // the page starts with an empty list

    auto* layout = new QHBoxLayout(this);
    // the table on the left
    lv_Results = new QTableView(this);
    lv_Results->setObjectName(QStringLiteral("lv_Results"));
    // The model reads m_results and m_data directly, and its parent is the table, so it is
    // destroyed with it.
    m_model = new TResultsModel(m_results, m_data, lv_Results);
    lv_Results->setModel(m_model);
    lv_Results->setSelectionBehavior(QAbstractItemView::SelectRows);
    lv_Results->setSelectionMode(QAbstractItemView::SingleSelection);
    lv_Results->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lv_Results->verticalHeader()->hide();
    lv_Results->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(lv_Results, 1);
    connect(lv_Results, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { ShowBudget(index.row()); });
    lv_Results->setToolTip(QStringLiteral("Двойной щелчок по строке: бюджет неопределённости точки"));

    // the panels on the right
    auto* right = new QVBoxLayout;
    layout->addLayout(right);
    auto* rows = new QHBoxLayout;
    Btn_RemoveLine = Button(this, "Btn_RemoveLine", "Удалить выделенную запись");
    BitBtnClear = Button(this, "BitBtnClear", "Удалить все записи");
    rows->addWidget(Btn_RemoveLine);
    rows->addWidget(BitBtnClear);
    right->addLayout(rows);

    auto* inspection = new QGroupBox(QStringLiteral(" Осмотр и опробование "), this);
    inspection->setObjectName(QStringLiteral("gb_Inspection"));
    auto* ig = new QGridLayout(inspection);
    ig->addWidget(Caption(inspection, "lab_D1_NOTES", "Результаты внешнего осмотра"), 0, 0, 1, 2);
    amp_D1_NOTES = new QPlainTextEdit(inspection);
    amp_D1_NOTES->setObjectName(QStringLiteral("amp_D1_NOTES"));
    amp_D1_NOTES->setMaximumHeight(70);
    ig->addWidget(amp_D1_NOTES, 1, 0, 1, 2);
    amp_D1_CHECK_THT = Inspection(inspection, "amp_D1_CHECK_THT");
    amp_D1_CHECK_USG = Inspection(inspection, "amp_D1_CHECK_USG");
    amp_D1_CHECK_EL = Inspection(inspection, "amp_D1_CHECK_EL");
    amp_D1_CHECK_R = Inspection(inspection, "amp_D1_CHECK_R");
    ig->addWidget(Caption(inspection, "lab_D1_CHECK_THT", "Проверка герметичности"), 2, 0);
    ig->addWidget(amp_D1_CHECK_THT, 2, 1);
    ig->addWidget(Caption(inspection, "lab_D1_CHECK_USG", "Опробование"), 3, 0);
    ig->addWidget(amp_D1_CHECK_USG, 3, 1);
    ig->addWidget(Caption(inspection, "lab_D1_CHECK_EL", "Проверка эл. прочности изоляции"), 4, 0);
    ig->addWidget(amp_D1_CHECK_EL, 4, 1);
    ig->addWidget(Caption(inspection, "lab_D1_CHECK_R", "Проверка эл. сопр. изоляции"), 5, 0);
    ig->addWidget(amp_D1_CHECK_R, 5, 1);
    right->addWidget(inspection);

    auto* templ = new QGroupBox(QStringLiteral(" Шаблон протокола "), this);
    templ->setObjectName(QStringLiteral("gb_Template"));
    auto* tg = new QGridLayout(templ);
    edTempl_Dir = new QLineEdit(templ);
    edTempl_Dir->setObjectName(QStringLiteral("edTempl_Dir"));
    edTempl_Dir->setReadOnly(true);
    edTempl_Name = new QLineEdit(templ);
    edTempl_Name->setObjectName(QStringLiteral("edTempl_Name"));
    edTempl_Name->setReadOnly(true);
    edTempl_Name->setPlaceholderText(Tr(QStringLiteral("по виду поверки")));
    btn_SetDirTemplates = Button(templ, "btn_SetDirTemplates", "выбрать");
    pn_TemplExplore = new QFrame(templ);
    pn_TemplExplore->setObjectName(QStringLiteral("pn_TemplExplore"));
    pn_TemplExplore->setFrameShape(QFrame::StyledPanel);
    pn_TemplExplore->setCursor(Qt::PointingHandCursor);
    auto* pl = new QHBoxLayout(pn_TemplExplore);
    pl->setContentsMargins(4, 2, 4, 2);
    auto* explore = Caption(pn_TemplExplore, "lab_TemplExplore", "Каталог с шаблонами");
    // Clicks pass through the caption to pn_TemplExplore, whose event filter installed below turns
    // a left release into pn_TemplExploreClick.
    explore->setAttribute(Qt::WA_TransparentForMouseEvents);
    pl->addWidget(explore);
    pn_TemplExplore->installEventFilter(this);
    tg->addWidget(edTempl_Dir, 0, 0, 1, 2);
    tg->addWidget(edTempl_Name, 1, 0);
    tg->addWidget(btn_SetDirTemplates, 1, 1);
    tg->addWidget(pn_TemplExplore, 2, 0, 1, 2);
    right->addWidget(templ);

    auto* office = new QGroupBox(QStringLiteral(" Офисный пакет "), this);
    office->setObjectName(QStringLiteral("gb_Office"));
    auto* ol = new QHBoxLayout(office);
    cbTypeMSExcell = new QRadioButton(QStringLiteral("MS Excell"), office);
    cbTypeMSExcell->setObjectName(QStringLiteral("cbTypeMSExcell"));
    cbTypeLibreOffice = new QRadioButton(QStringLiteral("Libre Office"), office);
    cbTypeLibreOffice->setObjectName(QStringLiteral("cbTypeLibreOffice"));
    // fixed hints (the language files translate them): what each choice needs here
    cbTypeMSExcell->setToolTip(QStringLiteral("Microsoft Excel в этой системе недоступен"));
    cbTypeLibreOffice->setToolTip(
        QStringLiteral("Протоколы заполняются в LibreOffice Calc: нужен пакет libreoffice-calc"));
    for (QRadioButton* r : {cbTypeMSExcell, cbTypeLibreOffice}) {
        // With auto-exclusivity off, both buttons can be unchecked; ApplySuites then sets their
        // real state after every toggle or click.
        r->setAutoExclusive(false); // neither may be checked
        ol->addWidget(r);
        // whatever checks or unchecks them (a click, a project), they show what can be used
        connect(r, &QRadioButton::toggled, this, [this] { ApplySuites(); });
        connect(r, &QRadioButton::clicked, this, [this] { ApplySuites(); });
    }
    right->addWidget(office);

    ToExcell = Button(this, "ToExcell", "в Excell");
    right->addWidget(ToExcell);
    ToPdf = Button(this, "ToPdf", "PDF из протокола");
    ToPdf->setToolTip(QStringLiteral("PDF из последнего протокола в том виде, в каком он сохранён сейчас"));
    right->addWidget(ToPdf);
    btn_ToHistory = Button(this, "btn_ToHistory", "Сохранить в историю");
    btn_ToHistory->setToolTip(QStringLiteral("Записать результаты в историю поверок прибора без протокола"));
    btn_ToHistory->hide(); // until the program installs the history
    right->addWidget(btn_ToHistory);
    Label_wait = Caption(this, "Label_wait", "Создание протокола ...");
    QFont bold = Label_wait->font();
    bold.setBold(true);
    Label_wait->setFont(bold);
    Label_wait->hide();
    right->addWidget(Label_wait);
    right->addStretch(1);

    // A zero-interval single-shot timer: each start() restarts it, so several list changes in one
    // event-loop pass lead to a single SaveProject. The journal flag is checked again when the
    // timer fires.
    m_projectSave = new QTimer(this); // unnamed: no component of the page
    m_projectSave->setSingleShot(true);
    m_projectSave->setInterval(0);
    connect(m_projectSave, &QTimer::timeout, this, [this] {
        if (m_journalActive) m_host->SaveProject();
    });

    connect(Btn_RemoveLine, &QPushButton::clicked, this, [this] { Btn_RemoveLineClick(); });
    connect(BitBtnClear, &QPushButton::clicked, this, [this] { BitBtnClearClick(); });
    connect(btn_SetDirTemplates, &QPushButton::clicked, this, [this] { btn_SetDirTemplatesClick(); });
    connect(ToExcell, &QPushButton::clicked, this, [this] { ToExcellClick(); });
    connect(ToPdf, &QPushButton::clicked, this, [this] { ToPdfClick(); });
    connect(btn_ToHistory, &QPushButton::clicked, this, [this] { btn_ToHistoryClick(); });
    connect(lv_Results->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // Selection only enables removal; RefreshResults disables it when the list becomes empty.
        if (lv_Results->selectionModel()->hasSelection()) Btn_RemoveLine->setEnabled(true);
    });
    for (QComboBox* cb : {amp_D1_CHECK_THT, amp_D1_CHECK_USG, amp_D1_CHECK_EL, amp_D1_CHECK_R}) {
        // Both the picked item and typed text change the verdict, so both signals recompute it.
        connect(cb, &QComboBox::currentIndexChanged, this, [this] { UpdateInspection(); });
        connect(cb, &QComboBox::editTextChanged, this, [this] { UpdateInspection(); });
    }

    // The initial verdict, suite state and table are set before the observer is registered,
    // because ListChanged uses all of them.
    UpdateInspection();
    ApplySuites();
    RefreshResults();
    UpdatePdfButton();
    // Removal stays disabled until a row is selected, even though RefreshResults enables it only
    // as a side effect of selection.
    Btn_RemoveLine->setEnabled(false);
    SetResultsObserver([this](const ResultList& list) { ListChanged(list); });
}

TFrame_Chk_result::~TFrame_Chk_result()
{
    // An empty observer is passed so that the list no longer calls into this frame after it is
    // destroyed.
    SetResultsObserver({});
}

void TFrame_Chk_result::ListChanged(const ResultList& list)
{
    // Only the list this page holds is followed; notifications about other lists are ignored.
    if (&list != &m_results) return; // another list (an archive preview, a test's own)
    RefreshResults();
    if (m_results.count > 0) WarmUpOffice(); // a protocol is in sight
    // The signal is emitted before the journal check, so listeners hear about changes made before
    // recovery and after closing as well.
    Q_EMIT resultsChanged();
    if (!m_journalActive) return;
    int error = 0;
    // A failed write is reported but does not stop the project save that follows.
    if (!m_journal.Write(m_results, m_data, &error)) JournalFailed(error);
    m_projectSave->start(); // once for a burst of changes (an archive transfer)
}

void TFrame_Chk_result::JournalFailed(int error)
{
    // The log line is written at once, while the message box is deferred to the event loop.
    qCWarning(lcResults) << "the results journal cannot be written:" << m_journal.Path();
    // the change is in the middle of its caller's work: the box comes once that has ended (one box
    // per cause, however many changes fail meanwhile)
    QTimer::singleShot(0, this, [this, error] { platform::ReportWriteFailure(m_journal.Path(), error); });
}

int TFrame_Chk_result::AddResultRow(const ResultRow& row)
{
    // The row index comes from AppendRow unchanged, so -1 for a full list reaches the caller. The
    // table is refreshed either way.
    const int r = AppendRow(m_results, row);
    RefreshResults();
    if (m_results.count > 0) WarmUpOffice();
    return r;
}

void TFrame_Chk_result::RefreshResults()
{
    // Repaints are suspended while the model rebuilds, so the table is not drawn half-updated.
    lv_Results->setUpdatesEnabled(false);
    m_model->SetVerification(m_verification);
    m_model->Refresh();
    lv_Results->setUpdatesEnabled(true);
    const bool any = m_results.count > 0;
    // Making and history saving stay disabled while a protocol or PDF is being made.
    ToExcell->setEnabled(any && !m_making);
    btn_ToHistory->setVisible(bool(saveToHistory));
    btn_ToHistory->setEnabled(any && !m_making);
    BitBtnClear->setEnabled(any);
    if (!any) Btn_RemoveLine->setEnabled(false);
    // the inspections the kind's protocol prints, and only those, decide the device's verdict
    const bool pressure = ListKind() == 0;
    for (const char* name : {"lab_D1_CHECK_THT", "lab_D1_CHECK_EL"})
        if (auto* l = findChild<QLabel*>(QString::fromLatin1(name))) l->setVisible(pressure);
    amp_D1_CHECK_THT->setVisible(pressure);
    amp_D1_CHECK_EL->setVisible(pressure);
    // The verdict is recomputed last, because the list's kind may have changed which inspections
    // count.
    UpdateInspection();
}

int TFrame_Chk_result::ListKind() const
{
    // The first row's kind wins when it is set. Example: a first row of kind 1 gives 1 even if the
    // page's verificationType is 0. An empty list, or a kind of -1, gives the page's type.
    return m_results.count > 0 && m_results.rows[0].kind >= 0 ? m_results.rows[0].kind : m_data.verificationType;
}

void TFrame_Chk_result::SetVerification(bool verification)
{
    m_verification = verification;
}

void TFrame_Chk_result::UpdateInspection()
{
    // a pressure sensor's protocol prints four inspections; a temperature sensor's and a secondary
    // instrument's the trial and the insulation resistance
    const bool pressure = ListKind() == 0;
    // Example for kind 1: the tightness check can be empty while the trial and resistance checks
    // conform, and the result is still passed, 1.
    const bool passed = ReadsConforms(amp_D1_CHECK_USG) && ReadsConforms(amp_D1_CHECK_R) &&
                        (!pressure || (ReadsConforms(amp_D1_CHECK_THT) && ReadsConforms(amp_D1_CHECK_EL)));
    m_data.inspectionPassed = passed ? 1 : 0;
}

void TFrame_Chk_result::ResetInspection(bool periodic)
{
    if (periodic) amp_D1_NOTES->clear();
    // Only the two insulation checks are reset; the tightness check and the trial keep their
    // values.
    for (QComboBox* cb : {amp_D1_CHECK_EL, amp_D1_CHECK_R}) {
        cb->setCurrentIndex(0);
        cb->setEditText(cb->itemText(0)); // a typed remark goes too
    }
    UpdateInspection();
}

void TFrame_Chk_result::Btn_RemoveLineClick()
{
    const QModelIndexList sel = lv_Results->selectionModel()->selectedRows();
    // With no selection, -1 goes to RemoveRow as it stands.
    const int index = sel.isEmpty() ? -1 : sel.first().row();
    RemoveRow(m_results, index);
    RefreshResults();
    if (m_results.count <= 0) return;
    // The selection moves to the same position, or to the new last row. Example: 3 rows with row 2
    // removed leaves count 2, so row min(2, 1) = 1 is selected.
    const int row = std::min(index < 0 ? 0 : index, m_results.count - 1);
    lv_Results->selectRow(row);
    lv_Results->setCurrentIndex(m_model->index(row, 0));
    lv_Results->setFocus();
}

void TFrame_Chk_result::BitBtnClearClick()
{
    // The clear happens only if the user confirms.
    if (!platform::Messages().Ask(QString(), Tr(QStringLiteral("Удалить все измеренные значения!")))) return;
    ClearRows(m_results);
    RefreshResults();
}

void TFrame_Chk_result::btn_SetDirTemplatesClick()
{
    QString folder = edTempl_Dir->text();
    // An empty or vanished directory falls back to the host's template directory, and the field
    // shows that fallback even if the dialog is then cancelled.
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        folder = m_host->TemplateDir();
        edTempl_Dir->setText(folder);
    }
    // A test-installed chooser replaces the file dialog when set.
    const QString file = chooseTemplate
                             ? chooseTemplate(folder)
                             : QFileDialog::getOpenFileName(this, Tr(QStringLiteral("Шаблон протокола")),
                                                            folder, QStringLiteral("Excel files (*.xls)"));
    if (file.isEmpty()) return;
    const QFileInfo fi(file);
    // The chosen file is split into its name and absolute folder; ToExcellClick later passes them
    // as the template.
    edTempl_Name->setText(fi.fileName());
    edTempl_Dir->setText(fi.absolutePath());
}

void TFrame_Chk_result::pn_TemplExploreClick()
{
    m_host->OpenThroughDesktop(m_host->TemplateDir());
}

bool TFrame_Chk_result::eventFilter(QObject* watched, QEvent* event)
{
    // Only a left-button release on the panel counts as a click.
    if (watched == pn_TemplExplore && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        pn_TemplExploreClick();
        // Returning true consumes the release so the panel does not also handle it.
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

void TFrame_Chk_result::mousePressEvent(QMouseEvent* event)
{
    QFrame::mousePressEvent(event);
    // The fill happens only in debug mode, and only for left presses that reach the frame itself
    // rather than a child widget.
    if (m_host->DebugMode() && event->button() == Qt::LeftButton) DebugFill();
}

void TFrame_Chk_result::DebugFill()
{
    ClearRows(m_results);
    // The device data is set so that the synthetic errors and tolerance fall inside a plausible
    // range.
    m_data.device.permissibleError = 22.0f;
    m_data.device.rangeLow = -100.0f;
    m_data.device.rangeHigh = 600.0f;
    // Example for i = 1: reference 11, measured 31, error 0.01, uncertainty 51, all marked as
    // passing.
    for (int i = 1; i <= 4; ++i) {
        ResultRow r;
        r.reference = float(i + 10);
        r.referenceSignal = float(i + 20);
        r.measured = float(i + 30);
        r.measuredSignal = float(i + 40);
        r.error = 0.01f * float(i);
        r.errorSignal = 0.1f * float(i);
        r.tolerance = 22.0f;
        r.pass = 1;
        r.uncertainty = float(i + 50);
        AppendRow(m_results, r);
    }
    m_data.pointCount = 4;
    m_results.hasData = 1;
    RefreshResults();
}

void TFrame_Chk_result::DetectOfficeSuites()
{
    // The flag is set before asking the module, so later calls do not repeat the detection even if
    // no suite is found.
    m_detected = true;
    // OfficeSuites returns a bit mask, and only the LibreOffice bit is tested.
    m_libreOffice = (m_maker->OfficeSuites() & PROTOCOL_SUITE_LIBREOFFICE) != 0;
    ApplySuites();
}

void TFrame_Chk_result::ApplySuites()
{
    // setChecked below emits toggled, which calls ApplySuites again; this guard ends that
    // recursion.
    if (m_applyingSuites) return;
    m_applyingSuites = true;
    // Microsoft Excel does not exist here; LibreOffice, when usable, is the only suite: checked.
    cbTypeMSExcell->setChecked(false);
    cbTypeMSExcell->setEnabled(false);
    cbTypeLibreOffice->setChecked(m_libreOffice);
    cbTypeLibreOffice->setEnabled(m_libreOffice);
    m_applyingSuites = false;
}

void TFrame_Chk_result::ToExcellClick()
{
    // A second click while a protocol or PDF is being made is ignored.
    if (m_making) return;
    UpdateInspection(); // the verdict reads the inspections as they are now
    if (!m_detected) DetectOfficeSuites();
    const QString file = QString::fromLatin1(reports::kProtocolMakerFile);
    // A missing symbol gets a different message from other unusable states; either way nothing is
    // made.
    if (!m_maker->Usable()) {
        if (m_maker->GetState() == reports::ProtocolMakerModule::State::SymbolMissing)
            platform::ErrorMessageFmt(19, file);
        else
            platform::ErrorMessageFmt(18, file);
        return;
    }
    reports::ProtocolMakerModule::Request q;
    q.templateDir = edTempl_Dir->text();
    q.templateName = edTempl_Name->text();
    // An empty name means the shipped template for the rows' kind, taken from the host's template
    // directory rather than the chosen folder.
    if (q.templateName.isEmpty()) { // the kind's own shipped template
        q.templateDir = m_host->TemplateDir();
        q.templateName = ShippedTemplateName(ListKind(), m_data.isCalibration != 0); // the rows' kind
    }
    q.reportsDir = m_host->DataDir() + QStringLiteral("/reports");
    // The Excel path is used whenever the LibreOffice choice is not checked.
    q.useExcel = !cbTypeLibreOffice->isChecked();
    // Report fields are gathered from the whole main window and ordered by AmpFields so that
    // longer keys come first.
    q.amp = AmpFields(m_host->MainWindowWidgets(QStringLiteral("amp_")));
    if (workingRange) std::tie(q.rangeLowText, q.rangeHighText) = workingRange();
    devlink::IPageHost* host = m_host;
    // The callback copies the host pointer rather than capturing the frame.
    q.open = [host](const QString& path) { host->OpenThroughDesktop(path); };

    // everything set before the wait label is painted (the event loop runs for it)
    m_making = true;
    ToExcell->setEnabled(false);
    Label_wait->show();
    // User input is excluded, so clicks queued during this call are not processed here.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    m_lastPath.clear();
    // These values are recorded before Make, so the PDF name later matches the protocol that was
    // made.
    m_lastCalibration = m_data.isCalibration != 0;
    m_lastNumber = platform::GetText(m_data.protocolNumber);
    m_lastResult = m_maker->Make(m_data, m_results, q, &m_lastPath);
    if (m_lastResult != 0) m_lastPath.clear(); // nothing was stored
    m_making = false;
    Label_wait->hide();
    ToExcell->setEnabled(m_results.count > 0);
    UpdatePdfButton();
    if (!m_lastPath.isEmpty() && protocolMade)
        protocolMade(MadeProtocol{m_lastPath, &m_data, &m_results, std::move(q.amp)});
}

void TFrame_Chk_result::btn_ToHistoryClick()
{
    // Nothing happens while a protocol is being made, when the list is empty, or when no handler
    // is installed.
    if (m_making || m_results.count <= 0 || !saveToHistory) return;
    UpdateInspection(); // the verdict reads the inspections as they are now
    saveToHistory(MadeProtocol{QString(), &m_data, &m_results,
                               AmpFields(m_host->MainWindowWidgets(QStringLiteral("amp_")))});
}

void TFrame_Chk_result::UpdatePdfButton()
{
    // PDF export needs a stored protocol from this session and no job in progress.
    ToPdf->setEnabled(!m_making && !m_lastPath.isEmpty());
}

void TFrame_Chk_result::ToPdfClick()
{
    if (m_making || m_lastPath.isEmpty()) return;
    // The path is cleared first, so any failure below leaves LastPdfPath empty.
    m_lastPdf.clear();
    if (!QFileInfo(m_lastPath).isFile()) {
        platform::Messages().Show(platform::MessageService::Kind::Error,
                                  Tr(QStringLiteral("Ошибка создания PDF")),
                                  Tr(QStringLiteral("Файл протокола не найден:\n %1")).arg(m_lastPath));
        return;
    }
    const QString pdf =
        reports::ProtocolPdfPath(m_lastPath, m_lastCalibration, m_lastNumber, QDateTime::currentDateTime());
    devlink::IPageHost* host = m_host;
    m_making = true;
    ToExcell->setEnabled(false);
    UpdatePdfButton();
    // The wait label's own text is saved and put back afterwards, so protocol making still shows
    // its message.
    const QString waiting = Label_wait->text();
    Label_wait->setText(Tr(QStringLiteral("Создание PDF ...")));
    Label_wait->show();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    const int result = m_maker->ExportPdf(m_lastPath, pdf, [host](const QString& path) {
        host->OpenThroughDesktop(path);
    });
    m_making = false;
    Label_wait->hide();
    Label_wait->setText(waiting);
    ToExcell->setEnabled(m_results.count > 0);
    UpdatePdfButton();
    // An unusable module gets the same message as in ToExcellClick; other nonzero results have
    // already been reported by the module.
    if (result == reports::kMakerUnusable) {
        platform::ErrorMessageFmt(18, QString::fromLatin1(reports::kProtocolMakerFile));
        return;
    }
    if (result != 0) return; // the module has said why
    m_lastPdf = pdf;
    platform::Messages().Show(platform::MessageService::Kind::Information,
                              Tr(QStringLiteral("PDF из протокола")),
                              Tr(QStringLiteral("Протокол сохранён в PDF:\n %1")).arg(pdf));
}

void TFrame_Chk_result::WarmUpOffice()
{
    // An existing timer means warm-up was already begun, so it is never started twice.
    if (m_warmTimer) return;
    if (!m_detected) DetectOfficeSuites();
    // Without a usable LibreOffice, no timer is created, so WarmUpBegun stays false.
    if (!m_libreOffice) return; // no office here: nothing is started
    m_warmTimer = new QTimer(this);
    m_warmTimer->setInterval(100);
    connect(m_warmTimer, &QTimer::timeout, this, [this] {
        if (m_making) return; // the run brings it up itself
        // The timer polls every 100 ms until WarmUp returns nonzero and skips its turns while a
        // job runs.
        if (m_maker->WarmUp() != 0) m_warmTimer->stop(); // ready, or it cannot be
    });
    m_warmTimer->start();
}

void TFrame_Chk_result::changeEvent(QEvent* event)
{
    // the list's column captions and verdicts, and the template's hint, in the new language
    if (event->type() == QEvent::LanguageChange) {
        // Both the model's texts and the template hint are rebuilt through Tr in the new language.
        m_model->TextsChanged();
        edTempl_Name->setPlaceholderText(Tr(QStringLiteral("по виду поверки")));
    }
    QFrame::changeEvent(event);
}

void TFrame_Chk_result::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    // The warm-up starts on the first show, and later shows find the timer already there.
    WarmUpOffice();
}

void TFrame_Chk_result::RecoverJournal()
{
    // Recovery runs at most once: it is skipped when already active, while running, or without a
    // journal path.
    if (m_journalActive || m_recovering || m_journal.Path().isEmpty()) return;
    // This flag blocks re-entry while the restore question's modal dialog runs the event loop.
    m_recovering = true;
    auto record = std::make_unique<JournalRecord>();
    QString reason;
    switch (m_journal.Read(record.get(), &reason)) {
    case ResultJournal::ReadResult::Missing:
        break;
    case ResultJournal::ReadResult::Bad: {
        qCWarning(lcResults).noquote()
            << "the results journal" << m_journal.Path() << "is damaged:" << reason;
        // SetAsideBad keeps the damaged file; its result decides whether the warning names the
        // kept copy.
        const bool kept = m_journal.SetAsideBad();
        // The list is cleared while the journal is still inactive, so any notification from this
        // clear does not write the journal.
        ClearRows(m_results);
        m_journalActive = true;
        m_recovering = false;
        QString text =
            Tr(QStringLiteral("Файл результатов незавершённой поверки\n %1\nповреждён: результаты не "
                              "восстановлены."))
                .arg(m_journal.Path());
        if (kept) text += Tr(QStringLiteral("\nФайл сохранён как\n %1")).arg(m_journal.BadPath());
        platform::Messages().Show(platform::MessageService::Kind::Warning, Tr(QStringLiteral("Внимание")),
                                  text);
        return;
    }
    case ResultJournal::ReadResult::Ok: {
        const int n = record->list.count;
        // An empty journal is retired without asking.
        if (n <= 0) {
            m_journal.Retire();
            break;
        }
        const bool restore = platform::Messages().Ask(
            QString(),
            Tr(QStringLiteral("Найдены результаты незавершённой поверки (%1). Восстановить?")).arg(n));
        if (!restore) {
            m_journal.Retire();
            break;
        }
        // The record's fields go into m_data before the rows are copied, so ListKind and the
        // verdict see the restored kind.
        record->ApplyTo(m_data);
        ClearRows(m_results);
        for (int i = 0; i < n; ++i)
            AppendRow(m_results, record->list.rows[i]);
        // Activation comes before ListChanged so that the restored list is written back to the
        // journal and the project is saved.
        m_journalActive = true;
        m_recovering = false;
        ListChanged(m_results); // journalled and saved as restored
        Q_EMIT restored();
        return;
    }
    }
    // The missing, empty and declined cases all end here: journalling starts from the current
    // list.
    m_journalActive = true;
    m_recovering = false;
}

void TFrame_Chk_result::CloseJournal()
{
    if (!m_journalActive) return;
    m_journalActive = false;
    // A pending project save is cancelled, so no save fires after the close sequence.
    m_projectSave->stop();
    // A failed retire is only logged; the journal stays inactive either way.
    if (!m_journal.Retire())
        qCWarning(lcResults) << "the results journal could not be retired:" << m_journal.Path();
}

void TFrame_Chk_result::ShowBudget(int index)
{
    // Indexes outside the list, including -1 from an invalid double-click index, are ignored.
    if (index < 0 || index >= m_results.count) return;
    if (!m_budgetWindow) {
        // The window is created on first use with this frame as its parent and the Window flag, so
        // it stands apart but is destroyed with the frame.
        m_budgetWindow = new TFormBudget(this);
        m_budgetWindow->setWindowFlag(Qt::Window);
    }
    // The row is shown with a 1-based number and the device's units.
    m_budgetWindow->ShowRow(m_results.rows[index], index + 1, platform::GetText(m_data.device.units));
    m_budgetWindow->show();
    m_budgetWindow->raise();
}

} // namespace verification
