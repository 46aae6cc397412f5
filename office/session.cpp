// The office session: the private office process of this module, its bridge, the time limits
// and the watchdog that ends an office that stops answering.
#include "office/office.h"
#include "office/sessionstate.h"

#include "platform/library.h"
#include "platform/process.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>

#include <com/sun/star/bridge/BridgeFactory.hpp>
#include <com/sun/star/connection/Connector.hpp>
#include <com/sun/star/connection/NoConnectException.hpp>
#include <com/sun/star/connection/XConnection.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <cppuhelper/bootstrap.hxx>

#include <cstdlib>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcOffice, "lorik.office")

namespace office {
namespace {

// Set when the shared session has been destroyed (the exit, or the unload of the module that holds
// it): clean-up handlers that run later find nothing to do.
bool g_sessionGone = false;

// The folder that holds this module's office profiles.
QString ProfileRoot()
{
    const QString own = qEnvironmentVariable("LORIK_OFFICE_PROFILE");
    if (!own.isEmpty()) return own;
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/lorikws/office-profile");
}

// Profiles are "<module>-<pid>": two programs (or two runs of one test) never share one, which
// would make one office hand its work to the other. Profiles of processes that no longer exist
// (killed before they could clean up) are removed.
QString MakeProfile(const QString& module)
{
    const QString root = ProfileRoot();
    const QString prefix = module + QLatin1Char('-');
    for (const QString& name : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!name.startsWith(prefix)) continue;
        bool ok = false;
        const int pid = name.mid(prefix.size()).toInt(&ok);
        if (ok && pid != getpid() && !platform::ProcessExists(pid))
            QDir(root + QLatin1Char('/') + name).removeRecursively();
    }
    const QString path = root + QLatin1Char('/') + prefix + QString::number(getpid());
    QDir().mkpath(path);
    return path;
}

} // namespace

// The office reads file names in the character set of its locale: under "C" or "POSIX" the
// protocols' Cyrillic names cannot be opened. Such a locale gets UTF-8 characters for the office.
std::vector<std::string> Utf8Locale()
{
    const auto utf8 = [](const QString& v) {
        return v.contains(QStringLiteral("utf-8"), Qt::CaseInsensitive) ||
               v.contains(QStringLiteral("utf8"), Qt::CaseInsensitive);
    };
    const QString all = qEnvironmentVariable("LC_ALL");
    if (!all.isEmpty())
        return utf8(all) ? std::vector<std::string>() : std::vector<std::string>{"LC_ALL=C.UTF-8"};
    QString ctype = qEnvironmentVariable("LC_CTYPE");
    if (ctype.isEmpty()) ctype = qEnvironmentVariable("LANG");
    return utf8(ctype) ? std::vector<std::string>() : std::vector<std::string>{"LC_CTYPE=C.UTF-8"};
}

Session& Session::Shared()
{
    // ShutdownOffice() ends the office at the close, the unload or the exit, while the binding's
    // own objects still exist; the object itself goes with the module.
    static Session s;
    return s;
}

Session::Session() : m_impl(std::make_unique<Impl>())
{
    QString module =
        QFileInfo(platform::ModulePathOf(reinterpret_cast<const void*>(&Session::Shared))).fileName();
    if (module.isEmpty()) module = QStringLiteral("lorikws");
    m_impl->module = module;
}

Session::~Session()
{
    Shutdown();
    m_impl->ReleaseBinding();
    g_sessionGone = true;
}

bool Session::Installed()
{
    return QFileInfo::exists(QStringLiteral(LORIK_LO_HOME "/program/soffice.bin"));
}
bool Session::Running() const
{
    return m_impl->bridge.is() && m_impl->ProcessRuns();
}
int Session::Pid() const
{
    return m_impl->Pid();
}
QString Session::Profile() const
{
    return m_impl->profile;
}
int Session::LastStartMs() const
{
    return m_impl->lastStartMs;
}
const TimeLimits& Session::Limits() const
{
    return m_impl->limits;
}
void Session::SetLimits(const TimeLimits& limits)
{
    m_impl->limits = limits;
}

void ShutdownOffice()
{
    if (g_sessionGone) return; // the exit or the unload is past the session already
    Session& s = Session::Shared();
    s.Shutdown();
    s.impl()->ReleaseBinding();
}

namespace {

// Connecting: 1 connected, 0 not listening yet, a StartResult (< 0) when it cannot be.
enum { Connected = 1, NotYet = 0 };

} // namespace

// Starts a fresh office process (the last one, if any, ended): profile, pipe, binding, spawn.
static int Launch(Session::Impl& d)
{
    d.CloseBridge();
    d.EndProcess(0);
    d.RemoveProfile();
    d.calcWarmed = false;
    d.restarted = false;
    if (!Session::Installed()) {
        qCWarning(lcOffice) << "LibreOffice is not installed";
        return NoServer;
    }
    // Both settings are needed for the binding to find the office API types (see the build notes).
    setenv("URE_BOOTSTRAP", "vnd.sun.star.pathname:" LORIK_LO_HOME "/program/fundamentalrc", 0);
    d.profile = MakeProfile(d.module);
    d.pipe = QStringLiteral("lorikws%1x%2").arg(getpid()).arg(QDateTime::currentMSecsSinceEpoch() % 1000000);
    try {
        if (!d.local.is()) d.local = cppu::defaultBootstrap_InitialComponentContext();
        if (!d.exitHandler) { // after the binding came up, so it runs before the binding's own clean-up
            d.exitHandler = true;
            std::atexit([] { ShutdownOffice(); });
        }
        d.connector = connection::Connector::create(d.local);
        d.factory = bridge::BridgeFactory::create(d.local);
    } catch (const uno::Exception& e) {
        qCWarning(lcOffice) << "UNO bootstrap failed:" << FromOU(e.Message);
        return NoServer;
    }
    if (d.Spawn() < 0) return NoServer;
    return StartOk;
}

// One attempt to reach the launched office; Connected, NotYet, or a StartResult.
static int TryConnect(Session::Impl& d, const TimeLimit& limit)
{
    if (!d.connector.is() || !d.factory.is()) return NoServer;
    Reference<connection::XConnection> connection;
    try {
        connection = d.connector->connect(ToOU(QStringLiteral("pipe,name=%1").arg(d.pipe)));
    } catch (const connection::NoConnectException&) {
    } catch (const uno::Exception& e) {
        qCWarning(lcOffice) << "cannot reach the office:" << FromOU(e.Message);
        return NoServer;
    }
    if (!connection.is()) {
        int code = 0;
        const int p = d.Pid();
        if (p > 0 && platform::PollChild(p, &code) == 1) {
            d.SetPid(-1);
            if (code == 81 && !d.restarted) { // a fresh profile: the office restarts itself once
                d.restarted = true;
                if (d.Spawn() < 0) return NoServer;
            } else {
                qCWarning(lcOffice) << "the office ended with" << code;
                return NoServer;
            }
        } else if (p <= 0) {
            return NoServer;
        }
        return NotYet;
    }
    try {
        d.bridge = d.factory->createBridge(OUString(), OUString("urp"), connection, nullptr);
        d.remote.set(d.bridge->getInstance(OUString("StarOffice.ComponentContext")), UNO_QUERY);
    } catch (const uno::Exception& e) {
        qCWarning(lcOffice) << "no bridge to the office:" << FromOU(e.Message);
        return NoServer;
    }
    if (!d.remote.is()) return limit.Expired() ? NoServer : NoApplication;
    try {
        d.desktop = frame::Desktop::create(d.remote);
    } catch (const uno::Exception&) {
        return limit.Expired() ? NoServer : NoDesktop;
    }
    if (!d.desktop.is()) return NoDesktop;
    if (limit.Expired()) return NoServer;
    return Connected;
}

int Session::Start()
{
    Impl& d = *m_impl;
    d.lastStartMs = 0;
    d.warmFailed = false;
    TimeLimit limit(*this, d.limits.connectMs);
    if (d.Answers()) return StartOk;
    auto fail = [&](int code) {
        d.CloseBridge();
        d.EndProcess(0);
        d.RemoveProfile();
        return code;
    };
    if (limit.Expired()) return fail(NoServer); // it hung: the watchdog has ended it
    QElapsedTimer clock;
    clock.start();
    // an office that WarmUp() launched and that has not been reached yet is taken over as it is
    const bool launched = !d.bridge.is() && !d.pipe.isEmpty() && d.Pid() > 0;
    if (!launched) {
        const int r = Launch(d);
        if (r != StartOk) return fail(r);
    }
    for (;;) {
        if (limit.Expired() || clock.elapsed() > d.limits.connectMs) return fail(NoServer);
        const int r = TryConnect(d, limit);
        if (r == Connected) break;
        if (r != NotYet) return fail(r);
        QThread::msleep(20);
    }
    d.lastStartMs = int(clock.elapsed());
    return StartOk;
}

int Session::WarmUp()
{
    Impl& d = *m_impl;
    if (d.warmFailed) return -1;
    auto fail = [&] {
        d.warmFailed = true;
        d.CloseBridge();
        d.EndProcess(0);
        d.RemoveProfile();
        return -1;
    };
    if (d.bridge.is()) {
        if (!d.ProcessRuns()) return fail();
        if (d.calcWarmed) return 1;
        // a first spreadsheet stored as .xls, then read back and written as PDF: the filters a
        // protocol needs are loaded (a step per call, each a fraction of a second)
        TimeLimit limit(*this, d.limits.connectMs);
        const QString xls = d.profile + QStringLiteral("/warm.xls");
        Document doc(*this);
        bool ok = false;
        if (!QFileInfo::exists(xls)) {
            ok = doc.Create() && doc.StoreAs(xls);
        } else {
            ok = doc.Open(xls) && doc.ExportPdf(d.profile + QStringLiteral("/warm.pdf"));
            d.calcWarmed = ok;
        }
        doc.Close();
        if (!ok || limit.Expired()) return fail();
        return d.calcWarmed ? 1 : 0;
    }
    // (an office that ended is not reaped here: it may be the restart on a fresh profile, which
    // TryConnect() follows)
    if (d.pipe.isEmpty() || d.Pid() <= 0) {
        if (!Installed()) return -1;
        if (Launch(d) != StartOk) return fail();
        return 0;
    }
    TimeLimit limit(*this, d.limits.connectMs);
    const int r = TryConnect(d, limit);
    if (r == NotYet) return 0;
    if (r != Connected) return fail();
    return 0; // connected; the next call opens the first spreadsheet
}

void Session::Shutdown()
{
    Impl& d = *m_impl;
    const bool asked = d.desktop.is() && d.ProcessRuns();
    if (asked) {
        TimeLimit limit(*this, d.limits.shutdownMs);
        try {
            d.desktop->terminate();
        } catch (const uno::Exception&) { // the bridge dies during the call
        }
    }
    d.CloseBridge();
    // an office never reached (still coming up) was not asked to end: nothing to wait for
    d.EndProcess(asked ? d.limits.shutdownMs : 0);
    d.StopWatchdog();
    d.RemoveProfile();
    d.pipe.clear();
    d.calcWarmed = false;
    d.warmFailed = false;
}

TimeLimit::TimeLimit(Session& session, int ms) : m_session(session)
{
    Session::Impl& d = *session.impl();
    d.EnsureWatchdog();
    {
        std::lock_guard<std::mutex> lock(d.mutex);
        m_saved = d.deadline;
        m_expiries = d.expiries;
        d.deadline = std::min(d.deadline, Clock::now() + std::chrono::milliseconds(std::max(ms, 0)));
    }
    d.wake.notify_all();
}

TimeLimit::~TimeLimit()
{
    Session::Impl& d = *m_session.impl();
    {
        std::lock_guard<std::mutex> lock(d.mutex);
        d.deadline = m_saved;
    }
    d.wake.notify_all();
}

bool TimeLimit::Expired() const
{
    Session::Impl& d = *m_session.impl();
    std::lock_guard<std::mutex> lock(d.mutex);
    return d.expiries != m_expiries;
}

} // namespace office
