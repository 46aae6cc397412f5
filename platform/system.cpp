/*
 * Answers questions put to the operating system: the effective user's login name, whether that
 * user may open USB serial devices, tty arrival and removal notices from udev, and SIGINT/SIGTERM
 * turned into bytes on a pipe. The udev handles are kept as void pointers so the header needs no
 * libudev, and the monitor is set up only when every construction step succeeds. The termination
 * pipe is process-wide state made once; its handler writes one byte and the event loop drains the
 * read end.
 */
#include "platform/system.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <libudev.h>

#include <vector>

namespace platform {

QString CurrentUserName()
{
    // If the entry does not fit this buffer or is absent, getpwuid_r fails or leaves found null
    // and the name comes from $USER.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    return qEnvironmentVariable("USER");
}

bool CanOpenSerialDevices(const QString& devDir)
{
    if (geteuid() == 0) return true;
    gid_t owner = 0;
    bool haveGroup = false;
    const QStringList devices = QDir(devDir).entryList({QStringLiteral("ttyUSB*"), QStringLiteral("ttyACM*")},
                                                       QDir::System | QDir::Files);
    for (const QString& d : devices) {
        const QByteArray path = QFile::encodeName(devDir + QLatin1Char('/') + d);
        // the permission check of open(2) itself: mode bits, ACLs (uaccess), the effective ids
        if (faccessat(AT_FDCWD, path.constData(), R_OK | W_OK, AT_EACCESS) == 0) return true;
        struct stat st {};
        // Only the first device that can be stat'ed decides the group; later devices are not
        // compared.
        if (!haveGroup && stat(path.constData(), &st) == 0) {
            owner = st.st_gid;
            haveGroup = true;
        }
    }
    if (!haveGroup) {
        const struct group* g = getgrnam("dialout");
        if (!g) return false;
        owner = g->gr_gid;
    }
    // The effective group is checked on its own first, because getgroups may not list it.
    if (getegid() == owner) return true;
    // getgroups(0, nullptr) gives the count of supplementary groups; the second call fills them.
    const int n = getgroups(0, nullptr);
    if (n <= 0) return false;
    std::vector<gid_t> groups(static_cast<size_t>(n));
    if (getgroups(n, groups.data()) < 0) return false;
    for (gid_t g : groups)
        if (g == owner) return true;
    return false;
}

TtyMonitor::TtyMonitor()
{
    udev* u = udev_new();
    if (!u) return;
    udev_monitor* m = udev_monitor_new_from_netlink(u, "udev");
    if (!m || udev_monitor_filter_add_match_subsystem_devtype(m, "tty", nullptr) < 0 ||
        udev_monitor_enable_receiving(m) < 0) {
        if (m) udev_monitor_unref(m);
        udev_unref(u);
        return;
    }
    m_udev = u;
    m_monitor = m;
    m_fd = udev_monitor_get_fd(m);
}

TtyMonitor::~TtyMonitor()
{
    if (m_monitor) udev_monitor_unref(static_cast<udev_monitor*>(m_monitor));
    if (m_udev) udev_unref(static_cast<udev*>(m_udev));
}

bool TtyMonitor::Drain()
{
    bool changed = false;
    if (!m_monitor) return false;
    // Every queued event is consumed; ones other than add and remove, such as change, are dropped
    // without counting as a change.
    while (udev_device* d = udev_monitor_receive_device(static_cast<udev_monitor*>(m_monitor))) {
        const char* action = udev_device_get_action(d);
        if (action && (QByteArray(action) == "add" || QByteArray(action) == "remove")) changed = true;
        udev_device_unref(d);
    }
    return changed;
}

namespace {
int g_pipe[2] = {-1, -1};
void OnTermination(int)
{
    const char b = 1;
    const int saved = errno;
    // Only async-signal-safe work here, and errno is restored so the interrupted code sees its own
    // value; with the pipe non-blocking, a full pipe drops the byte instead of blocking the
    // handler.
    [[maybe_unused]] ssize_t n = write(g_pipe[1], &b, 1);
    errno = saved;
}
} // namespace

int InstallTerminationPipe()
{
    // A second call returns the same read end instead of making another pipe.
    if (g_pipe[0] >= 0) return g_pipe[0];
    if (pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
    struct sigaction sa {};
    sa.sa_handler = OnTermination;
    sigemptyset(&sa.sa_mask);
    // SA_RESTART makes system calls interrupted by the signal restart instead of failing with
    // EINTR.
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    return g_pipe[0];
}

void DrainTerminationPipe(int fd)
{
    char buf[16];
    // The read end is non-blocking, so the loop stops once it is empty.
    while (read(fd, buf, sizeof buf) > 0) {
    }
}

} // namespace platform
