/*
 * Builds the connection panel and drives it from two sides: its own buttons and list, and the link
 * session's connected, linkLost and devicesChanged signals. A refresh clears the list and shows
 * the busy bar, then a 1 ms timer runs ListPortsNow once the event loop has come round.
 * ListPortsNow fills the list from the serial port's listing, marks busy ports and may connect at
 * once. m_busy covers a listing or a handshake, and a listing asked for meanwhile is recorded in
 * m_listAgain and run afterwards. Connecting and disconnecting are handed to the session, whose
 * signals switch the two buttons.
 */
#include "link/ui/findframe.h"

#include "link/interface.h"
#include "link/ui/pagehost.h"
#include "platform/language.h"
#include "platform/serialport.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace devlink {

namespace {
// A list entry keeps its port and whether another program holds it; the text shown is made from
// them in the current language.
constexpr int kPortRole = Qt::UserRole;
constexpr int kBusyRole = Qt::UserRole + 1;

bool IsBusy(const QListWidgetItem* item)
{
    return item->data(kBusyRole).toBool();
}

// The text is built from the roles and never stored, so changeEvent can rebuild it in a new
// language: a busy port gets the translated busy mark appended.
QString EntryText(const QListWidgetItem* item)
{
    const QString port = item->data(kPortRole).toString();
    return IsBusy(item) ? port + platform::Tr(QStringLiteral(" (занят)")) : port;
}
} // namespace

TFrameFindDevice::TFrameFindDevice(IPageHost* host, QWidget* parent) : QFrame(parent), m_host(host)
{
    setObjectName(QStringLiteral("FrameFindDevice1"));
    auto* layout = new QVBoxLayout(this);
    auto* hint = new QLabel(QStringLiteral("Выберите один из портов и нажмите кнопку  'Подключить'"), this);
    hint->setObjectName(QStringLiteral("Label_Instruction"));
    ListBox_Ports = new QListWidget(this);
    ListBox_Ports->setObjectName(QStringLiteral("ListBox_Ports"));
    btnLink = new QPushButton(QStringLiteral("   Подключить"), this);
    btnLink->setObjectName(QStringLiteral("btnLink"));
    btnLink->setToolTip(QStringLiteral("Перевод ЛОРИК в режим управления с ПК"));
    btnLink->setEnabled(false);
    btnDisLink = new QPushButton(QStringLiteral("   Отключить"), this);
    btnDisLink->setObjectName(QStringLiteral("btnDisLink"));
    btnDisLink->setToolTip(QStringLiteral("Перевод ЛОРИК в автономный режим работы"));
    btnDisLink->hide();
    ButtonRefreshList = new QPushButton(QStringLiteral("Обновить список портов"), this);
    ButtonRefreshList->setObjectName(QStringLiteral("ButtonRefreshList"));
    cbAutoConnect = new QCheckBox(QStringLiteral("Автоподключение"), this);
    cbAutoConnect->setObjectName(QStringLiteral("cbAutoConnect"));
    cbAutoConnect->setToolTip(QStringLiteral("Автоподключение устройства если обнаружен только один порт"));
    cbAutoConnect->setChecked(true);
    Panel_HelpNoPorts = new QLabel(
        QStringLiteral("Порт калибратора не найден. Проверьте, что прибор включён и кабель USB подключён, "
                       "что у вас есть право открывать порт (группа dialout или правило udev) "
                       "и что порт не занят другой программой."),
        this);
    Panel_HelpNoPorts->setObjectName(QStringLiteral("Panel_HelpNoPorts"));
    Panel_HelpNoPorts->setWordWrap(true);
    Panel_HelpNoPorts->hide();
    Animate_FindPorts = new QProgressBar(this);
    Animate_FindPorts->setObjectName(QStringLiteral("Animate_FindPorts"));
    Animate_FindPorts->setRange(0, 0); // a busy indicator
    Animate_FindPorts->setTextVisible(false);
    Animate_FindPorts->hide();
    // Linux needs no driver for the calibrator's USB adapter: the one link leads to the manual's
    // connection chapter (access rights, the udev rule, the dialout group, a busy port).
    Panel_FTDIcom = new QLabel(
        QStringLiteral(
            "<a href=\"manual\">Прибор не находится или порт не открывается: справка о подключении</a>"),
        this);
    Panel_FTDIcom->setObjectName(QStringLiteral("Panel_FTDIcom"));
    Panel_FTDIcom->setToolTip(
        QStringLiteral("Права доступа к порту, правило udev, группа dialout, занятый порт"));
    DriverFTDI = new QLabel(this); // kept for its name only: there is no driver to open
    DriverFTDI->setObjectName(QStringLiteral("DriverFTDI"));
    DriverFTDI->hide();
    TimerUI = new QTimer(this);
    TimerUI->setObjectName(QStringLiteral("TimerUI"));
    // The interval is 1 and the timer is not single-shot, but TimerUITimer stops it at its first
    // tick, so each start gives one deferred run.
    TimerUI->setInterval(1);
    TimerUI->setSingleShot(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnLink);
    buttons->addWidget(btnDisLink);
    buttons->addWidget(ButtonRefreshList);
    buttons->addStretch();
    auto* links = new QHBoxLayout;
    links->addWidget(Panel_FTDIcom);
    links->addStretch();
    layout->addWidget(hint);
    layout->addWidget(ListBox_Ports);
    layout->addWidget(Animate_FindPorts);
    layout->addWidget(Panel_HelpNoPorts);
    layout->addLayout(buttons);
    layout->addWidget(cbAutoConnect);
    layout->addLayout(links);

    connect(ListBox_Ports, &QListWidget::itemClicked, this, [this] { ListBox_PortsClick(); });
    // A click and a row change, including one made by keys or by setCurrentRow, both go through
    // the same selection rule.
    connect(ListBox_Ports, &QListWidget::currentRowChanged, this, [this] { ListBox_PortsClick(); });
    connect(btnLink, &QPushButton::clicked, this, [this] { btnLinkClick(); });
    connect(btnDisLink, &QPushButton::clicked, this, [this] { btnDisLinkClick(); });
    connect(ButtonRefreshList, &QPushButton::clicked, this, [this] { RefreshList(); });
    connect(TimerUI, &QTimer::timeout, this, [this] { TimerUITimer(); });
    connect(Panel_FTDIcom, &QLabel::linkActivated, this,
            [this] { m_host->OpenManual(QString::fromLatin1(kConnectionHelp)); });

    LinkSession& session = host->Session();
    // The panel's buttons follow the session rather than the outcome of its own calls, and a
    // device change rescans the ports.
    connect(&session, &LinkSession::connected, this, [this] { ShowConnected(); });
    connect(&session, &LinkSession::linkLost, this, [this] { ShowDisconnected(); });
    connect(&session, &LinkSession::devicesChanged, this, [this] { RefreshList(); });
}

void TFrameFindDevice::RefreshList()
{
    ListBox_Ports->clear();
    btnLink->setEnabled(false);
    ButtonRefreshList->setEnabled(false);
    Animate_FindPorts->show();
    Panel_HelpNoPorts->hide();
    // The flag tells the next timer tick that a listing is owed; a tick without it does nothing.
    m_refreshStarted = true;
    TimerUI->start();
}

void TFrameFindDevice::TimerUITimer()
{
    TimerUI->stop();
    TimerUI->setInterval(1);
    if (m_refreshStarted) {
        m_refreshStarted = false;
        ListPortsNow();
    }
}

void TFrameFindDevice::ListPortsNow()
{
    TInterface* link = m_host->Link();
    if (!link) return;
    if (m_busy) {
        m_listAgain = true;
        return;
    }
    m_busy = true;
    Animate_FindPorts->show();
    Animate_FindPorts->raise();
    QStringList entries;
    // The return value, not the number of list entries, decides below between showing the help
    // panel and selecting the first entry.
    const int count = link->Frames().Port().ListPorts(
        QStringLiteral("tty"), QString::fromLatin1(platform::TInterface_RS232::kUsbSerialFilter), &entries);
    const QString busySuffix = QString::fromUtf16(platform::kBusySuffix);
    for (const QString& e : entries) {
        auto* item = new QListWidgetItem(ListBox_Ports);
        // A busy entry is recognised by the suffix the listing appends. The port role keeps the
        // bare name and the busy role keeps the flag, and the shown text is rebuilt from both.
        const bool busy = e.endsWith(busySuffix);
        item->setData(kPortRole, busy ? e.chopped(busySuffix.size()) : e);
        item->setData(kBusyRole, busy);
        item->setText(EntryText(item));
        if (busy) {
            item->setForeground(QColor(192, 192, 192));
            // neither the mouse nor the keys nor the program can make it the current entry
            item->setFlags(item->flags() & ~(Qt::ItemIsSelectable | Qt::ItemIsEnabled));
        }
    }
    bool connectNow = false;
    if (count > 0) {
        // If the first entry is busy, ListBox_PortsClick drops the selection and the connect
        // button stays disabled.
        ListBox_Ports->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
        ListBox_PortsClick();
        Panel_HelpNoPorts->hide();
        Panel_HelpNoPorts->lower();
        // Auto-connect needs exactly one entry in the list, the box checked and the connect button
        // showing, that is, no link already up.
        connectNow = ListBox_Ports->count() == 1 && cbAutoConnect->isChecked() && !btnLink->isHidden();
    } else {
        Panel_HelpNoPorts->show();
        Panel_HelpNoPorts->raise();
    }
    Animate_FindPorts->hide();
    ButtonRefreshList->setEnabled(true);
    // m_busy is cleared before the reactions below, because btnLinkClick returns at once while it
    // is set.
    m_busy = false;
    // Finding no port at all is handled by the session as a lost link.
    if (count == 0)
        m_host->Session().LinkLostReaction();
    else if (connectNow)
        btnLinkClick();
    // A listing asked for while this one ran goes back through RefreshList, so it is deferred
    // through the timer again.
    if (m_listAgain) {
        m_listAgain = false;
        RefreshList();
    }
}

void TFrameFindDevice::ListBox_PortsClick()
{
    QListWidgetItem* item = ListBox_Ports->currentItem();
    if (!item || ListBox_Ports->currentRow() < 0) return;
    if (IsBusy(item)) {
        // The blocker keeps setCurrentRow(-1) from emitting currentRowChanged, which would call
        // this method again.
        const QSignalBlocker block(ListBox_Ports);
        ListBox_Ports->setCurrentRow(-1);
        ListBox_Ports->clearSelection();
        btnLink->setEnabled(false);
        return;
    }
    btnLink->setEnabled(true);
}

void TFrameFindDevice::btnLinkClick()
{
    if (m_busy) return;
    // Pending events other than user input run first, so the panel repaints before the handshake
    // blocks. m_busy is tested again afterwards because those events may have changed it.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    TInterface* link = m_host->Link();
    if (!link || m_busy) return;
    QListWidgetItem* item = ListBox_Ports->currentItem();
    if (ListBox_Ports->currentRow() < 0 || !item) {
        btnLink->setEnabled(true);
        return;
    }
    if (IsBusy(item) || !(item->flags() & Qt::ItemIsEnabled)) return; // never a busy port
    const QString port = item->data(kPortRole).toString().trimmed();
    if (port.isEmpty()) return;
    // While Connect runs, a listing triggered by a device change only sets m_listAgain; it runs
    // once the handshake has ended.
    m_busy = true;
    // The buttons follow the session: the connected reaction shows "Отключить", a loss "Подключить".
    m_host->Session().Connect(port);
    m_busy = false;
    if (m_listAgain) {
        m_listAgain = false;
        RefreshList();
    }
}

void TFrameFindDevice::changeEvent(QEvent* event)
{
    QFrame::changeEvent(event);
    if (event->type() != QEvent::LanguageChange) return;
    // Only the text is rebuilt; the port and busy roles are unchanged.
    for (int i = 0; i < ListBox_Ports->count(); ++i) {
        QListWidgetItem* item = ListBox_Ports->item(i);
        item->setText(EntryText(item));
    }
}

void TFrameFindDevice::btnDisLinkClick()
{
    // The buttons are switched before the session is asked to disconnect.
    ShowDisconnected();
    m_host->Session().Disconnect();
}

void TFrameFindDevice::ShowDisconnected()
{
    btnDisLink->hide();
    btnLink->show();
}

void TFrameFindDevice::ShowConnected()
{
    btnDisLink->show();
    btnLink->hide();
}

} // namespace devlink
