// What the office session and its documents share inside this library: the log category, the
// text and property conversions of the UNO binding, and the session's state (Session::Impl: the
// office process, its bridge and desktop, the watchdog). Not part of the library's interface.
#pragma once

#include "office/office.h"
#include "platform/process.h"

#include <QDir>
#include <QLoggingCategory>
#include <QString>
#include <QUrl>

#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/bridge/XBridge.hpp>
#include <com/sun/star/bridge/XBridgeFactory2.hpp>
#include <com/sun/star/connection/XConnector.hpp>
#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <rtl/ustring.hxx>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

Q_DECLARE_LOGGING_CATEGORY(lcOffice)

namespace office {

using namespace com::sun::star;
using rtl::OUString;
using uno::Any;
using uno::Reference;
using uno::Sequence;
using uno::UNO_QUERY;
using uno::UNO_QUERY_THROW;

using Clock = std::chrono::steady_clock;

inline OUString ToOU(const QString& s)
{
    return OUString(reinterpret_cast<const sal_Unicode*>(s.utf16()), s.size());
}
inline QString FromOU(const OUString& s)
{
    return QString(reinterpret_cast<const QChar*>(s.getStr()), s.getLength());
}

inline beans::PropertyValue Prop(const char* name, const Any& value)
{
    beans::PropertyValue p;
    p.Name = OUString::createFromAscii(name);
    p.Value = value;
    return p;
}

inline Sequence<beans::PropertyValue> Props(std::initializer_list<beans::PropertyValue> list)
{
    Sequence<beans::PropertyValue> s(sal_Int32(list.size()));
    sal_Int32 i = 0;
    for (const auto& p : list)
        s.getArray()[i++] = p;
    return s;
}

// The office reads file names in the character set of its locale: under "C" or "POSIX" the
// protocols' Cyrillic names cannot be opened. Such a locale gets UTF-8 characters for the office.
std::vector<std::string> Utf8Locale();

struct Session::Impl {
    QString module;
    QString profile;
    QString pipe;
    int lastStartMs = 0;
    TimeLimits limits;
    Reference<uno::XComponentContext> local;
    Reference<bridge::XBridge> bridge;
    Reference<uno::XComponentContext> remote;
    Reference<frame::XDesktop2> desktop;
    Reference<connection::XConnector> connector;
    Reference<bridge::XBridgeFactory2> factory;
    bool exitHandler = false;
    bool restarted = false;  // the office restarted itself once on its fresh profile
    bool calcWarmed = false; // a first spreadsheet was opened and closed by WarmUp()
    bool warmFailed = false; // WarmUp() gave up: Start() alone may try again

    // The watchdog. Everything below is guarded by `mutex`; `pid` too, since the watchdog reads it.
    std::mutex mutex;
    std::condition_variable wake;
    std::thread watchdog;
    bool quit = false;
    Clock::time_point deadline = Clock::time_point::max();
    int expiries = 0;
    int pid = -1;

    int Pid()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return pid;
    }
    void SetPid(int p)
    {
        std::lock_guard<std::mutex> lock(mutex);
        pid = p;
    }

    void RunWatchdog()
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (!quit) {
            if (deadline == Clock::time_point::max()) {
                wake.wait(lock);
                continue;
            }
            if (wake.wait_until(lock, deadline) == std::cv_status::timeout && Clock::now() >= deadline) {
                ++expiries;
                deadline = Clock::time_point::max();
                qCWarning(lcOffice) << "the office did not answer in time; ending it (pid" << pid << ")";
                if (pid > 0) platform::KillProcessGroup(pid);
            }
        }
    }
    void EnsureWatchdog()
    {
        if (watchdog.joinable()) return;
        {
            std::lock_guard<std::mutex> lock(mutex);
            quit = false;
        }
        watchdog = std::thread([this] { RunWatchdog(); });
    }
    void StopWatchdog()
    {
        if (!watchdog.joinable()) return;
        {
            std::lock_guard<std::mutex> lock(mutex);
            quit = true;
        }
        wake.notify_all();
        watchdog.join();
    }

    // Whether our office process still runs (reaps it when it ended).
    bool ProcessRuns()
    {
        const int p = Pid();
        if (p <= 0) return false;
        int code = 0;
        if (platform::PollChild(p, &code) == 0) return true;
        SetPid(-1);
        return false;
    }

    // One round trip to the desktop: false when the office is gone (or was ended by the watchdog).
    bool Answers()
    {
        if (!desktop.is() || !ProcessRuns()) return false;
        try {
            desktop->getCurrentComponent();
            return true;
        } catch (const uno::Exception&) {
            return false;
        }
    }

    // Lets go of the office's objects and disposes the bridge (which joins its threads).
    void CloseBridge()
    {
        desktop.clear();
        remote.clear();
        if (bridge.is()) {
            try {
                Reference<lang::XComponent>(bridge, UNO_QUERY_THROW)->dispose();
            } catch (const uno::Exception&) {
            }
        }
        bridge.clear();
    }

    void EndProcess(int waitMs)
    {
        const int p = Pid();
        if (p > 0) {
            if (waitMs <= 0 || !platform::WaitChild(p, waitMs)) platform::KillChildGroup(p);
            SetPid(-1);
        }
    }

    // The binding's own objects: a library that is unloaded would otherwise leave them behind
    // unreachable. The next Start() bootstraps again.
    void ReleaseBinding()
    {
        if (!local.is()) return;
        try {
            Reference<lang::XComponent>(local, UNO_QUERY_THROW)->dispose();
        } catch (const uno::Exception&) {
        }
        local.clear();
    }

    void RemoveProfile()
    {
        if (!profile.isEmpty()) QDir(profile).removeRecursively();
        profile.clear();
    }

    int Spawn()
    {
        const QString bin = QStringLiteral(LORIK_LO_HOME "/program/soffice.bin");
        std::vector<std::string> argv = {bin.toStdString()};
        for (const char* a :
             {"--headless", "--invisible", "--nologo", "--nodefault", "--norestore", "--nolockcheck"})
            argv.push_back(a);
        argv.push_back(QString(QStringLiteral("-env:UserInstallation=") +
                               QUrl::fromLocalFile(profile).toString(QUrl::FullyEncoded))
                           .toStdString());
        argv.push_back(QString(QStringLiteral("--accept=pipe,name=") + pipe +
                               QStringLiteral(";urp;StarOffice.ComponentContext"))
                           .toStdString());
        const int p = platform::SpawnTiedProcess(argv, Utf8Locale());
        SetPid(p);
        return p;
    }
};

} // namespace office
