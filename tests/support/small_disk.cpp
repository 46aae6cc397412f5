/*
 * Gives tests a 2 MiB tmpfs that only this process sees, plus two scoped states of it.
 * PrepareSmallDisk runs once at start: it moves the process into a new mount namespace, makes all
 * mounts private, mounts the tmpfs on a new folder under /tmp and records it in g_folder, or
 * records in g_why why it could not. SmallDiskFolder, FullDisk and ReadOnlyDisk all read g_folder
 * and do nothing when it is empty.
 */
#include "tests/support/small_disk.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace testsupport {
namespace {

QString g_folder;
// Keeps this text if PrepareSmallDisk never ran; each failing step overwrites it.
QString g_why = QStringLiteral("the small disk was not prepared");

void Unmount()
{
    if (g_folder.isEmpty()) return;
    // MNT_DETACH detaches the mount even while files in it are open, so the emptied mount point
    // can then be removed.
    const QByteArray f = QFile::encodeName(g_folder);
    ::umount2(f.constData(), MNT_DETACH);
    ::rmdir(f.constData());
}

} // namespace

void PrepareSmallDisk()
{
    // unshare(CLONE_NEWNS) needs a process of one thread: the entry calls this first
    if (::geteuid() != 0) {
        g_why = QStringLiteral("a tmpfs of its own needs root");
        return;
    }
    if (::unshare(CLONE_NEWNS) != 0) {
        g_why = QStringLiteral("no private mount namespace: ") + QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    // nothing mounted here reaches the rest of the machine
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        g_why = QStringLiteral("the root cannot be made private: ") +
                QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    char dir[] = "/tmp/lorik-small-disk-XXXXXX";
    if (!::mkdtemp(dir)) {
        g_why = QStringLiteral("no folder for the tmpfs");
        return;
    }
    // size=2m caps the file system at 2 MiB, and mode=0777 lets any user write there.
    if (::mount("tmpfs", dir, "tmpfs", MS_NOSUID | MS_NODEV, "size=2m,mode=0777") != 0) {
        g_why = QStringLiteral("tmpfs cannot be mounted: ") + QString::fromLocal8Bit(std::strerror(errno));
        ::rmdir(dir);
        return;
    }
    g_folder = QFile::decodeName(dir);
    // Registered only after a successful mount, so a failure leaves nothing to undo at exit.
    std::atexit(Unmount);
}

QString SmallDiskFolder(QString* why)
{
    // *why is written only when there is no folder.
    if (g_folder.isEmpty() && why) *why = g_why;
    return g_folder;
}

FullDisk::FullDisk()
{
    if (g_folder.isEmpty()) return;
    m_filler = g_folder + QStringLiteral("/.filler");
    const QByteArray name = QFile::encodeName(m_filler);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const QByteArray page(4096, 'f');
    // pages while they fit, then single bytes up to the end of the last page
    while (::write(fd, page.constData(), size_t(page.size())) == page.size()) {
    }
    while (::write(fd, "f", 1) == 1) {
    }
    // True only if the last write failed with ENOSPC; any other error leaves it false, though the
    // filler still exists until the destructor removes it.
    m_full = errno == ENOSPC;
    ::close(fd);
}

FullDisk::~FullDisk()
{
    // Removed whenever a name was set, even if the fill stopped early or the open failed.
    if (!m_filler.isEmpty()) QFile::remove(m_filler);
}

ReadOnlyDisk::ReadOnlyDisk()
{
    if (g_folder.isEmpty()) return;
    const QByteArray f = QFile::encodeName(g_folder);
    // MS_REMOUNT replaces the mount flags, so MS_NOSUID and MS_NODEV are given again with
    // MS_RDONLY.
    m_readOnly = ::mount(nullptr, f.constData(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV,
                         "size=2m,mode=0777") == 0;
}

ReadOnlyDisk::~ReadOnlyDisk()
{
    // Only a remount that succeeded is undone; the second remount leaves out MS_RDONLY.
    if (!m_readOnly) return;
    const QByteArray f = QFile::encodeName(g_folder);
    ::mount(nullptr, f.constData(), nullptr, MS_REMOUNT | MS_NOSUID | MS_NODEV, "size=2m,mode=0777");
}

} // namespace testsupport
