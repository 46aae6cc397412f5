#include "platform/folderlock.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

FolderLock::~FolderLock()
{
    if (m_fd >= 0) ::close(m_fd); // releases the lock; the file stays for the next owner
}

FolderLock::Result FolderLock::Acquire(const QString& folder)
{
    if (m_fd >= 0) return Result::Owned;
    QDir().mkpath(folder);
    const QByteArray name = QFile::encodeName(folder + QStringLiteral("/lorikws.lock"));
    int fd;
    do {
        fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return Result::Failed;
    int r;
    do {
        r = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (r != 0 && errno == EINTR);
    if (r != 0) {
        const bool busy = errno == EWOULDBLOCK;
        char text[32] = {};
        const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
        m_holder = n > 0 ? QByteArray(text, int(n)).trimmed().toLongLong() : 0;
        ::close(fd);
        return busy ? Result::Busy : Result::Failed;
    }
    // the owner's process id, for the second program's message (a hint only: the lock decides)
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.constData(), size_t(pid.size()), 0) != pid.size()) {
        // without the hint a second program's message names no process; the lock holds all the same
    }
    m_fd = fd;
    m_holder = 0;
    return Result::Owned;
}

} // namespace platform
