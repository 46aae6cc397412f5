/*
 * Builds and drives the history window: three tabs (register, due list, equipment) sit above a
 * pane showing the chosen instrument's events and drift chart, with a status line, export and
 * refresh below. Every read goes through OpenStore, which asks the session for its store and
 * reports a failure through Failed. Reload runs at each show, and at each session change while the
 * window is visible; it reads the register, the due list and the equipment, then shows the chosen
 * instrument again. Choosing a row in either instrument list calls ShowInstrument, which loads the
 * record and then LoadEvents, which fills the events model, the chart and the buttons. m_busy
 * keeps Reload, remaking and correcting from running inside one another, and m_failed keeps an
 * error in the status line until the next Reload.
 */
#include "history/ui/historywindow.h"

#include "base/numbers.h"
#include "history/store.h"
#include "history/ui/driftchart.h"
#include "history/ui/historydialogs.h"
#include "history/ui/historymodels.h"
#include "history/ui/historysession.h"
#include "history/ui/remake.h"
#include "measure/ui/sheetexport.h"
#include "platform/language.h"
#include "platform/messages.h"
#include "platform/messageservice.h"
#include "verification/protocolmodule.h"
#include "verification/ui/resultsframe.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace history {
namespace {

// Lists up to this many rows get columns as wide as their texts; longer ones keep the default
// widths (measuring every row of a register of thousands would hold the window's opening).
constexpr int kFitRows = 500;

// Every list in the window starts from this: read-only, whole rows selected, one at a time, with
// no row numbers; callers change edit triggers or selection behaviour afterwards where needed.
QTableView* Table(QWidget* parent, const char* name, QAbstractItemModel* model)
{
    auto* t = new QTableView(parent);
    t->setObjectName(QString::fromLatin1(name));
    t->setModel(model);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->verticalHeader()->hide();
    // fixed row heights: a register of thousands of instruments opens without measuring each row
    t->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Row height is the font's line height plus 6 pixels of padding, e.g. a 14-pixel font gives
    // 20-pixel rows.
    t->verticalHeader()->setDefaultSectionSize(t->fontMetrics().height() + 6);
    t->horizontalHeader()->setStretchLastSection(true);
    // Lists longer than kFitRows keep this 110-pixel width, because they are never resized to
    // their contents.
    t->horizontalHeader()->setDefaultSectionSize(110);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return t;
}

// The caption stays empty here; ShowTexts sets it, so it can follow a language change.
QPushButton* Button(QWidget* parent, const char* name)
{
    auto* b = new QPushButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

} // namespace

// Creates the four models as children of this window, lays out the widgets, connects the signals,
// then sets the texts and the button states. m_today is fixed at construction; SetToday is the
// only way to move it.
TForm_History::TForm_History(THistorySession& session, HistoryWindowEnv env, QWidget* parent)
    : QWidget(parent, Qt::Window), m_session(session), m_env(std::move(env)), m_today(QDate::currentDate())
{
    setObjectName(QStringLiteral("Form_History"));
    resize(1280, 720);
    // By default the correction dialog runs modally, and only Accepted counts as a yes.
    runCorrection = [](TCorrectionDialog& d) { return d.exec() == QDialog::Accepted; };

    m_instruments = new TInstrumentsModel(this);
    m_due = new TInstrumentsModel(this);
    m_events = new TEventsModel(this);
    m_equipment = new TEquipmentModel(this);

    auto* layout = new QVBoxLayout(this);
    auto* split = new QSplitter(Qt::Vertical, this);
    split->setObjectName(QStringLiteral("sp_History"));
    layout->addWidget(split, 1);

    pc_History = new QTabWidget(split);
    pc_History->setObjectName(QStringLiteral("pc_History"));
    // the register
    auto* reg = new QWidget(pc_History);
    reg->setObjectName(QStringLiteral("ts_Instruments"));
    auto* rl = new QVBoxLayout(reg);
    auto* filters = new QHBoxLayout;
    ed_Search = new QLineEdit(reg);
    ed_Search->setObjectName(QStringLiteral("ed_Search"));
    ed_Search->setClearButtonEnabled(true);
    cb_Kind = new QComboBox(reg);
    cb_Kind->setObjectName(QStringLiteral("cb_Kind"));
    // Index 0 stands for every kind and indices 1 to 3 for InstrumentKind 0 to 2; LoadInstruments
    // subtracts 1, so index 0 becomes the filter kind -1.
    for (int k = 0; k < 4; ++k) // every kind, then each (ShowTexts names them)
        cb_Kind->addItem(QString());
    ed_Owner = new QLineEdit(reg);
    ed_Owner->setObjectName(QStringLiteral("ed_Owner"));
    filters->addWidget(ed_Search, 3);
    filters->addWidget(cb_Kind, 1);
    filters->addWidget(ed_Owner, 1);
    rl->addLayout(filters);
    lv_Instruments = Table(reg, "lv_Instruments", m_instruments);
    rl->addWidget(lv_Instruments);
    pc_History->addTab(reg, QString());
    // the due list
    auto* due = new QWidget(pc_History);
    due->setObjectName(QStringLiteral("ts_Due"));
    auto* dl = new QVBoxLayout(due);
    auto* dueRow = new QHBoxLayout;
    lab_DueDays = new QLabel(due);
    lab_DueDays->setObjectName(QStringLiteral("lab_DueDays"));
    dueRow->addWidget(lab_DueDays);
    se_DueDays = new QSpinBox(due);
    se_DueDays->setObjectName(QStringLiteral("se_DueDays"));
    // The look-ahead runs from 0 to 3650 days and starts at 30; it is handed to every model's
    // SetRows and to DueList.
    se_DueDays->setRange(0, 3650);
    se_DueDays->setValue(30);
    dueRow->addWidget(se_DueDays);
    lab_DueDaysUnit = new QLabel(due);
    lab_DueDaysUnit->setObjectName(QStringLiteral("lab_DueDaysUnit"));
    dueRow->addWidget(lab_DueDaysUnit);
    lab_DueCount = new QLabel(due);
    lab_DueCount->setObjectName(QStringLiteral("lab_DueCount"));
    dueRow->addWidget(lab_DueCount, 1);
    dl->addLayout(dueRow);
    lv_Due = Table(due, "lv_Due", m_due);
    dl->addWidget(lv_Due);
    pc_History->addTab(due, QString());
    // the equipment
    auto* eq = new QWidget(pc_History);
    eq->setObjectName(QStringLiteral("ts_Equipment"));
    auto* el = new QVBoxLayout(eq);
    lv_Equipment = Table(eq, "lv_Equipment", m_equipment);
    // This is the only editable list; an edit reaches the store through the save callback set at
    // the end of the constructor.
    lv_Equipment->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                  QAbstractItemView::SelectedClicked);
    el->addWidget(lv_Equipment);
    auto* eqRow = new QHBoxLayout;
    cb_EquipmentRole = new QComboBox(eq);
    cb_EquipmentRole->setObjectName(QStringLiteral("cb_EquipmentRole"));
    // Four empty roles whose indices match EquipmentRole 0 to 3, as ShowTexts and
    // btn_AddEquipmentClick read them.
    for (int r = 0; r < 4; ++r)
        cb_EquipmentRole->addItem(QString());
    btn_AddEquipment = Button(eq, "btn_AddEquipment");
    btn_RemoveEquipment = Button(eq, "btn_RemoveEquipment");
    eqRow->addWidget(cb_EquipmentRole);
    eqRow->addWidget(btn_AddEquipment);
    eqRow->addWidget(btn_RemoveEquipment);
    eqRow->addStretch(1);
    el->addLayout(eqRow);
    pc_History->addTab(eq, QString());

    // the instrument chosen
    auto* bottom = new QWidget(split);
    auto* bl = new QVBoxLayout(bottom);
    bl->setContentsMargins(0, 0, 0, 0);
    lab_Instrument = new QLabel(bottom);
    lab_Instrument->setObjectName(QStringLiteral("lab_Instrument"));
    QFont bold = lab_Instrument->font();
    bold.setBold(true);
    lab_Instrument->setFont(bold);
    bl->addWidget(lab_Instrument);
    auto* hs = new QSplitter(Qt::Horizontal, bottom);
    auto* left = new QWidget(hs);
    auto* ll = new QVBoxLayout(left);
    ll->setContentsMargins(0, 0, 0, 0);
    lv_Events = Table(left, "lv_Events", m_events);
    // Single cells are selected here so SelectEvent can make either the as-found or the as-left
    // column current.
    lv_Events->setSelectionBehavior(QAbstractItemView::SelectItems);
    ll->addWidget(lv_Events, 1);
    auto* evRow = new QHBoxLayout;
    cb_ShowAll = new QCheckBox(left);
    cb_ShowAll->setObjectName(QStringLiteral("cb_ShowAll"));
    btn_Remake = Button(left, "btn_Remake");
    btn_Correct = Button(left, "btn_Correct");
    evRow->addWidget(cb_ShowAll);
    evRow->addStretch(1);
    evRow->addWidget(btn_Remake);
    evRow->addWidget(btn_Correct);
    ll->addLayout(evRow);
    auto* right = new QWidget(hs);
    auto* rlay = new QVBoxLayout(right);
    rlay->setContentsMargins(0, 0, 0, 0);
    ch_Drift = new TDriftChart(right);
    ch_Drift->setMinimumSize(360, 240);
    lab_Drift = new QLabel(right);
    lab_Drift->setObjectName(QStringLiteral("lab_Drift"));
    lab_Drift->setWordWrap(true);
    rlay->addWidget(ch_Drift, 1);
    rlay->addWidget(lab_Drift);
    // The events list and the chart share the width 3 to 2.
    hs->setStretchFactor(0, 3);
    hs->setStretchFactor(1, 2);
    bl->addWidget(hs, 1);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);

    auto* foot = new QHBoxLayout;
    lab_Status = new QLabel(this);
    lab_Status->setObjectName(QStringLiteral("lab_Status"));
    btn_Export = Button(this, "btn_Export");
    btn_Refresh = Button(this, "btn_Refresh");
    foot->addWidget(lab_Status, 1);
    foot->addWidget(btn_Export);
    foot->addWidget(btn_Refresh);
    layout->addLayout(foot);

    m_filterTimer = new QTimer(this);
    m_filterTimer->setSingleShot(true);
    m_filterTimer->setInterval(250); // a search runs once typing pauses, not at every key
    connect(m_filterTimer, &QTimer::timeout, this, [this] { ApplyFilter(); });
    // Each keystroke restarts the single-shot timer, so ApplyFilter runs 250 ms after the last
    // change to either field.
    connect(ed_Search, &QLineEdit::textChanged, m_filterTimer, qOverload<>(&QTimer::start));
    connect(ed_Owner, &QLineEdit::textChanged, m_filterTimer, qOverload<>(&QTimer::start));
    // A change of kind applies at once, without the delay.
    connect(cb_Kind, &QComboBox::currentIndexChanged, this, [this] { ApplyFilter(); });
    // A new day count reads only the due list again; the register and the equipment take it at
    // their next load.
    connect(se_DueDays, &QSpinBox::valueChanged, this, [this] { LoadDue(); });
    // Both instrument lists lead to ShowInstrument; the model argument makes each row index look
    // up the instrument in the list it came from.
    const auto follow = [this](QTableView* view, TInstrumentsModel* model) {
        connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                [this, model](const QModelIndex& current) {
                    if (current.isValid()) ShowInstrument(model->Row(current.row()).instrument.id);
                });
    };
    follow(lv_Instruments, m_instruments);
    follow(lv_Due, m_due);
    // currentChanged, not currentRowChanged: moving between the two error cells of one line must
    // also update the buttons.
    connect(lv_Events->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { UpdateButtons(); });
    connect(cb_ShowAll, &QCheckBox::toggled, this, [this] { LoadEvents(); });
    connect(btn_Remake, &QPushButton::clicked, this, [this] { btn_RemakeClick(); });
    connect(btn_Correct, &QPushButton::clicked, this, [this] { btn_CorrectClick(); });
    connect(btn_Export, &QPushButton::clicked, this, [this] { btn_ExportClick(); });
    connect(btn_Refresh, &QPushButton::clicked, this, [this] { Reload(); });
    connect(btn_AddEquipment, &QPushButton::clicked, this, [this] { btn_AddEquipmentClick(); });
    connect(btn_RemoveEquipment, &QPushButton::clicked, this, [this] { btn_RemoveEquipmentClick(); });
    // A hidden window does not reload here; showEvent reads everything when it appears.
    connect(&m_session, &THistorySession::changed, this, [this] {
        if (isVisible()) Reload();
    });
    // Returns false when the store cannot be opened or the save fails; in the second case the
    // store's message goes to the status line.
    m_equipment->save = [this](EquipmentItem& item) {
        HistoryStore* store = OpenStore();
        if (!store) return false;
        const Result r = store->SaveEquipment(item, CurrentActor());
        if (!r.ok()) Failed(r.message);
        return r.ok();
    };
    ShowTexts();
    UpdateButtons();
}

TForm_History::~TForm_History() = default;

void TForm_History::ShowTexts()
{
    using platform::Tr;
    setWindowTitle(Tr(QStringLiteral("История поверок")));
    ed_Search->setPlaceholderText(Tr(QStringLiteral("Поиск: зав. №, тип, наименование, позиция, владелец")));
    cb_Kind->setItemText(0, Tr(QStringLiteral("все виды")));
    // The three kinds fill combo items 1 to 3; item 0 was set just above.
    for (int k = 0; k < 3; ++k)
        cb_Kind->setItemText(k + 1, Tr(InstrumentKindText(InstrumentKind(k))));
    ed_Owner->setPlaceholderText(Tr(QStringLiteral("владелец")));
    lab_DueDays->setText(Tr(QStringLiteral("Срок поверки истёк или наступит в ближайшие")));
    lab_DueDaysUnit->setText(Tr(QStringLiteral("дн.")));
    for (int r = 0; r < 4; ++r)
        cb_EquipmentRole->setItemText(r, Tr(EquipmentRoleText(EquipmentRole(r))));
    btn_AddEquipment->setText(Tr(QStringLiteral("Добавить")));
    btn_RemoveEquipment->setText(Tr(QStringLiteral("Удалить")));
    cb_ShowAll->setText(Tr(QStringLiteral("с исправленными и отозванными")));
    btn_Remake->setText(Tr(QStringLiteral("Протокол по записи")));
    btn_Correct->setText(Tr(QStringLiteral("Исправить запись ...")));
    btn_Export->setText(Tr(QStringLiteral("Список в Calc")));
    btn_Export->setToolTip(Tr(QStringLiteral("Открытый список (приборы, сроки, средства поверки или история "
                                             "прибора) в новую таблицу")));
    btn_Refresh->setText(Tr(QStringLiteral("Обновить")));
    ShowCounts();
    ShowHead();
    // a failure keeps the words it was reported in; the database's name follows the language
    if (!m_failed) lab_Status->setText(TargetText(m_session.GetTarget()));
    // The models are told too, so their headers and cell texts follow the language.
    for (QAbstractItemModel* m : std::initializer_list<QAbstractItemModel*>{m_instruments, m_due, m_events, m_equipment})
        ShowNewTexts(*m);
}

// A count below zero means the list has not been read yet, and the caption then shows no number;
// e.g. 12 due with 3 overdue puts 12 in the tab caption and both numbers beside the spin box.
void TForm_History::ShowCounts()
{
    using platform::Tr;
    pc_History->setTabText(0, m_instrumentCount < 0 ? Tr(QStringLiteral("Приборы"))
                                                    : Tr(QStringLiteral("Приборы (%1)")).arg(m_instrumentCount));
    pc_History->setTabText(1, m_dueCount < 0 ? Tr(QStringLiteral("Сроки поверки"))
                                             : Tr(QStringLiteral("Сроки поверки (%1)")).arg(m_dueCount));
    pc_History->setTabText(2, Tr(QStringLiteral("Средства поверки")));
    lab_DueCount->setText(m_dueCount < 0 ? QString()
                                         : Tr(QStringLiteral("  всего: %1, просрочено: %2")).arg(m_dueCount).arg(m_overdueCount));
}

// An id of 0 means no instrument is chosen, and the drift summary is cleared with it.
void TForm_History::ShowHead()
{
    using platform::Tr;
    const Instrument& i = m_instrument;
    if (!i.id) {
        lab_Instrument->setText(Tr(QStringLiteral("Выберите прибор в списке.")));
        lab_Drift->clear();
        return;
    }
    // simplified() joins the parts around an empty field with single spaces, e.g. an empty type
    // leaves no double gap between name and serial number.
    QString head = Tr(QStringLiteral("%1 %2 зав.№ %3")).arg(i.name, i.type, i.serial).simplified();
    if (!i.owner.isEmpty()) head += QStringLiteral(", %1").arg(i.owner);
    if (!i.tag.isEmpty()) head += Tr(QStringLiteral(", поз. %1")).arg(i.tag);
    head += Tr(QStringLiteral("; диапазон %1 … %2 %3; интервал %4 мес."))
                .arg(sensors::CompactText(i.rangeLow), sensors::CompactText(i.rangeHigh), ShownText(i.unit))
                .arg(i.intervalMonths);
    lab_Instrument->setText(head);
    ch_Drift->ShowTexts(); // before its own notice of the language, which comes after this window's
    lab_Drift->setText(ch_Drift->Summary());
}

void TForm_History::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::LanguageChange) return;
    ShowTexts();
    // the columns fit their captions in the new language (a long list keeps its widths, as on loading)
    if (m_instrumentCount <= kFitRows) lv_Instruments->resizeColumnsToContents();
    if (lv_Due->model() && lv_Due->model()->rowCount() <= kFitRows) lv_Due->resizeColumnsToContents();
    // The events list is always fitted; it holds only one instrument's history.
    lv_Events->resizeColumnsToContents();
}

void TForm_History::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Each time the window is shown, everything is read again, so changes made while it was hidden
    // appear.
    Reload();
}

HistoryStore* TForm_History::OpenStore()
{
    Result r;
    HistoryStore* store = m_session.Store(&r);
    // Callers only check for null; the reason has already been shown in the status line.
    if (!store) Failed(r.message);
    return store;
}

void TForm_History::Failed(const QString& message)
{
    // While this flag is set, ShowTexts leaves the message alone; only Reload clears it.
    m_failed = true;
    lab_Status->setText(message);
    lab_Status->setStyleSheet(QStringLiteral("color: red"));
}

void TForm_History::Reload()
{
    // A Reload started while a load, a remake or a correction is still running is dropped, not
    // queued.
    if (m_busy) return;
    m_busy = true;
    // The previous failure and its red colour are cleared before the reads, so only a new failure
    // shows.
    m_failed = false;
    lab_Status->setStyleSheet(QString());
    lab_Status->setText(TargetText(m_session.GetTarget()));
    // If the store cannot be opened, nothing is read, and the lists keep the rows they had.
    if (OpenStore()) {
        LoadInstruments();
        LoadDue();
        LoadEquipment();
        // The same id is shown again, so the chosen instrument's events and chart are read afresh.
        ShowInstrument(m_instrument.id);
    }
    m_busy = false;
}

void TForm_History::ApplyFilter()
{
    // Stops a pending timer, so a change of kind does not cause a second load 250 ms later.
    m_filterTimer->stop();
    LoadInstruments();
}

void TForm_History::LoadInstruments()
{
    HistoryStore* store = OpenStore();
    if (!store) return;
    InstrumentFilter f;
    f.text = ed_Search->text().trimmed();
    // Combo index 0 gives -1 (all kinds), and 1 to 3 give kinds 0 to 2.
    f.kind = cb_Kind->currentIndex() - 1;
    f.owner = ed_Owner->text().trimmed();
    Result r;
    std::vector<InstrumentSummary> rows = store->Instruments(f, &r);
    if (!r.ok()) {
        Failed(r.message);
        // After a failed query the session is closed; LoadDue and LoadEquipment then find it not
        // open and skip their reads.
        m_session.Close();
        return;
    }
    // The count is taken before the rows are moved into the model.
    const int n = int(rows.size());
    m_instruments->SetRows(std::move(rows), m_today, se_DueDays->value());
    if (n <= kFitRows) lv_Instruments->resizeColumnsToContents();
    m_instrumentCount = n;
    ShowCounts();
    // Selects the chosen instrument again if the new rows hold it. The blocker stops
    // currentRowChanged, so the selection does not start a second ShowInstrument.
    for (int row = 0; row < n; ++row)
        if (m_instruments->Row(row).instrument.id == m_instrument.id) {
            QSignalBlocker block(lv_Instruments->selectionModel());
            lv_Instruments->selectRow(row);
            break;
        }
}

void TForm_History::LoadDue()
{
    // Skips when the session reports it is not open, e.g. after LoadInstruments closed it in the
    // same Reload.
    HistoryStore* store = m_session.IsOpen() ? OpenStore() : nullptr;
    if (!store) return;
    Result r;
    std::vector<InstrumentSummary> rows = store->DueList(m_today, se_DueDays->value(), &r);
    if (!r.ok()) {
        Failed(r.message);
        m_session.Close();
        return;
    }
    int overdue = 0;
    for (const InstrumentSummary& s : rows)
        overdue += ClassifyDue(s.nextDue, m_today, se_DueDays->value()) == DueState::Overdue;
    m_dueCount = int(rows.size());
    m_overdueCount = overdue;
    ShowCounts();
    // Decided before the move leaves rows empty.
    const bool fit = rows.size() <= size_t(kFitRows);
    m_due->SetRows(std::move(rows), m_today, se_DueDays->value());
    if (fit) lv_Due->resizeColumnsToContents();
}

void TForm_History::LoadEquipment()
{
    HistoryStore* store = m_session.IsOpen() ? OpenStore() : nullptr;
    if (!store) return;
    Result r;
    std::vector<EquipmentItem> items = store->Equipment(&r);
    // Unlike the two instrument lists, a failure here leaves the session open.
    if (!r.ok()) {
        Failed(r.message);
        return;
    }
    m_equipment->SetItems(std::move(items), m_today, se_DueDays->value());
}

void TForm_History::ShowInstrument(RowId id)
{
    // m_instrument is reset first, so an id of 0, a store that cannot be opened, or a failed read
    // all leave no instrument chosen.
    m_instrument = Instrument{};
    m_instrument.id = 0;
    HistoryStore* store = id ? OpenStore() : nullptr;
    if (store) {
        const Result r = store->GetInstrument(id, &m_instrument);
        if (!r.ok()) {
            // The reset drops anything GetInstrument filled before it failed.
            m_instrument = Instrument{};
            Failed(r.message);
        }
    }
    // With no instrument, the events, the chart and the header are cleared, and the buttons are
    // disabled.
    if (!m_instrument.id) {
        m_events->SetEvents({});
        ch_Drift->SetEvents({}, {});
        ShowHead();
        UpdateButtons();
        return;
    }
    ShowHead();
    LoadEvents();
}

void TForm_History::LoadEvents()
{
    if (!m_instrument.id) return;
    HistoryStore* store = OpenStore();
    if (!store) return;
    Result r;
    // With the box checked this holds the corrected and withdrawn records as well; this is what
    // the list shows.
    std::vector<Event> all = store->History(m_instrument.id, cb_ShowAll->isChecked(), &r);
    if (!r.ok()) {
        Failed(r.message);
        return;
    }
    // The chart always uses the history without those records; a second read is needed only when
    // the list shows them.
    std::vector<Event> effective = cb_ShowAll->isChecked() ? store->History(m_instrument.id, false, &r) : all;
    // the drift and the next date come from the effective history
    QDate last;
    for (const Event& e : effective)
        if (!e.withdrawn) last = e.performedUtc.toOffsetFromUtc(e.utcOffsetSeconds).date();
    // With no such event, last stays a null date and goes to NextDue as that.
    const QDate next = NextDue(last, m_instrument.intervalMonths);
    m_events->SetEvents(std::move(all));
    lv_Events->resizeColumnsToContents();
    ch_Drift->SetEvents(effective, next);
    lab_Drift->setText(ch_Drift->Summary());
    // The newest line becomes current, so the buttons refer to it at once.
    if (m_events->rowCount() > 0) SelectEvent(m_events->rowCount() - 1);
    UpdateButtons();
}

void TForm_History::SelectEvent(int line, bool asLeft)
{
    // A line outside the list is ignored.
    if (line < 0 || line >= m_events->rowCount()) return;
    lv_Events->setCurrentIndex(
        m_events->index(line, asLeft ? TEventsModel::ColLeftError : TEventsModel::ColFoundError));
    UpdateButtons();
}

const Event* TForm_History::SelectedEvent() const
{
    // Null when no cell is current or the index holds no event.
    return m_events->EventAt(lv_Events->currentIndex());
}

void TForm_History::UpdateButtons()
{
    const Event* e = SelectedEvent();
    // Remaking needs measured points; a withdrawn event can be neither remade nor corrected.
    btn_Remake->setEnabled(e && !e->withdrawn && !e->points.empty());
    btn_Correct->setEnabled(e && !e->withdrawn);
}

void TForm_History::btn_RemakeClick()
{
    const Event* e = SelectedEvent();
    if (!e || m_busy) return;
    // A maker from the environment takes precedence; otherwise the program's module is used.
    reports::ProtocolMakerModule* maker = m_env.maker ? m_env.maker : &reports::ProtocolMaker();
    const QString file = QString::fromLatin1(reports::kProtocolMakerFile);
    // A module that is not usable is loaded now. If loading fails, the result is recorded and one
    // of two messages is shown, depending on whether the module reported a missing symbol.
    if (!maker->Usable() && maker->Load() != reports::ProtocolMakerModule::State::Loaded) {
        m_lastRemake = reports::kMakerUnusable;
        if (maker->GetState() == reports::ProtocolMakerModule::State::SymbolMissing)
            platform::ErrorMessageFmt(19, file);
        else
            platform::ErrorMessageFmt(18, file);
        return;
    }
    // copies of the record: the program's own record and list stay as they are
    std::unique_ptr<RemadeProtocol> p = RemakeProtocol(m_instrument, *e);
    reports::ProtocolMakerModule::Request q;
    q.templateDir = m_env.templateDir;
    q.templateName = verification::ShippedTemplateName(int(e->kind), e->isCalibration);
    q.reportsDir = m_env.reportsDir;
    q.amp = p->amp;
    q.rangeLowText = sensors::CompactText(m_instrument.rangeLow);
    q.rangeHighText = sensors::CompactText(m_instrument.rangeHigh);
    q.open = m_env.open;
    // m_busy makes a Reload caused by a session change during Make return at once; the button
    // stays disabled until UpdateButtons.
    m_busy = true;
    btn_Remake->setEnabled(false);
    m_lastRemakePath.clear();
    m_lastRemake = maker->Make(p->data, p->results, q, &m_lastRemakePath);
    // A path is kept only when Make returns 0.
    if (m_lastRemake != 0) m_lastRemakePath.clear();
    m_busy = false;
    UpdateButtons();
}

void TForm_History::btn_CorrectClick()
{
    const Event* selected = SelectedEvent();
    if (!selected || m_busy) return;
    const Event event = *selected; // the dialog runs the event loop: the list may be read again
    TCorrectionDialog d(event, this);
    // A null runCorrection counts as declined, and nothing is written.
    if (!runCorrection || !runCorrection(d)) return;
    HistoryStore* store = OpenStore();
    if (!store) return;
    const Actor actor = CurrentActor();
    Result r;
    // The dialog decides between withdrawing the event and writing a replacement; both carry its
    // reason and the current actor.
    if (d.Withdraw()) {
        r = store->WithdrawEvent(event.id, d.Reason(), actor);
    } else {
        Event replacement = d.Replacement();
        r = store->CorrectEvent(event.id, replacement, d.Reason(), actor);
    }
    // The lists are read again even when the write failed, so they show what the store holds
    // before the error message appears.
    Reload();
    if (!r.ok())
        platform::Messages().Show(platform::MessageService::Kind::Error,
                                  platform::Tr(QStringLiteral("История поверок")), r.message);
}

void TForm_History::btn_ExportClick()
{
    QAbstractItemView* view = nullptr;
    // The events list is exported when it has focus and holds rows; otherwise the list of the
    // current tab is used, with index 2 and anything beyond falling to the equipment.
    if (lv_Events->hasFocus() && m_events->rowCount() > 0)
        view = lv_Events;
    else if (pc_History->currentIndex() == 0)
        view = lv_Instruments;
    else if (pc_History->currentIndex() == 1)
        view = lv_Due;
    else
        view = lv_Equipment;
    const QString library = m_env.sheetLibrary.isEmpty() ? QString::fromLatin1(measure::kSheetoutLibrary)
                                                          : m_env.sheetLibrary;
    // Every column of the chosen view is exported.
    measure::ExportList(view, view->model()->columnCount(), library, m_env.open);
}

void TForm_History::btn_AddEquipmentClick()
{
    HistoryStore* store = OpenStore();
    if (!store) return;
    EquipmentItem item;
    // A combo with no current item (index -1) is clamped to role 0.
    item.role = EquipmentRole(std::max(0, cb_EquipmentRole->currentIndex()));
    // the name the register gives a new piece until the user types its own (the calibrator's is
    // the one a verification records, whatever the language)
    item.name = item.role == EquipmentRole::Calibrator ? QString::fromUtf8(platform::Phrase("ЛОРИК"))
                                                       : platform::Tr(QStringLiteral("новое средство"));
    // The new piece is stored at once, with a default name, before the user edits it.
    const Result r = store->SaveEquipment(item, CurrentActor());
    if (!r.ok()) {
        Failed(r.message);
        return;
    }
    LoadEquipment();
    // After the reload, the row whose id matches the saved item is made current and opened for
    // editing its name.
    for (int row = 0; row < m_equipment->rowCount(); ++row)
        if (m_equipment->Item(row).id == item.id) {
            lv_Equipment->setCurrentIndex(m_equipment->index(row, TEquipmentModel::ColName));
            lv_Equipment->edit(lv_Equipment->currentIndex());
        }
}

void TForm_History::btn_RemoveEquipmentClick()
{
    const QModelIndex current = lv_Equipment->currentIndex();
    if (!current.isValid()) return;
    const EquipmentItem item = m_equipment->Item(current.row());
    // Nothing is removed unless the user confirms; simplified() closes the gap left by an empty
    // name or serial number.
    if (!platform::Messages().Ask(QString(), platform::Tr(QStringLiteral("Удалить %1 %2 из списка средств поверки?"))
                                                 .arg(ShownText(item.name), item.serial)
                                                 .simplified()))
        return;
    HistoryStore* store = OpenStore();
    if (!store) return;
    const Result r = store->RemoveEquipment(item.id, CurrentActor());
    // The list is read again even after a failed removal, so it shows what the store holds.
    LoadEquipment();
    if (!r.ok()) Failed(r.message);
}

} // namespace history
