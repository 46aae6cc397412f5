/*
 * Appends records to a file and makes them durable in the background: Append writes on the
 * caller's thread and counts the call, while a syncer thread started by Open runs fdatasync until
 * its own count catches up. Sync waits for that count and Close drains it. The first write or sync
 * error blocks further appends and stays for Error.
 */
#include "platform/appendfile.h"

#include "platform/filewrite.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

bool DurableAppendFile::Open(const QString& path)
{
    // Closing first joins any earlier syncer, since assigning to a still joinable m_syncer would
    // terminate the program.
    Close();
    const QByteArray name = QFile::encodeName(path);
    int fd;
    do {
        fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (fd < 0) {
        m_openError = FileErrorText(errno);
        return false;
    }
    m_fd = fd;
    m_stop = false;
    m_written = m_done = 0;
    m_error = 0;
    m_openError.clear();
    m_syncer = std::thread([this] { SyncLoop(); });
    return true;
}

void DurableAppendFile::Fail(int error)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only the first error is kept, so Error names the cause that stopped the file, not a later
    // consequence.
    if (m_error == 0) m_error = error;
}

bool DurableAppendFile::Append(const QByteArray& bytes)
{
    if (m_fd < 0) return false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_error != 0) return false;
    }
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(m_fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail(errno);
            return false;
        }
        p += n;
        left -= n;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Counts calls, not bytes: the syncer only compares this with m_done.
        ++m_written;
    }
    m_wake.notify_one();
    return true;
}

void DurableAppendFile::SyncLoop()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || m_done != m_written; });
        if (m_done == m_written && m_stop) return;
        // One fdatasync covers every append counted so far: with m_written 3 and m_done 0 a single
        // sync sets m_done to 3; appends during it start another round.
        const unsigned target = m_written;
        lock.unlock();
        // EINVAL: a file that cannot be synced (a pipe, a character device)
        const int r = ::fdatasync(m_fd) == 0 || errno == EINVAL ? 0 : errno;
        lock.lock();
        if (r != 0 && m_error == 0) m_error = r;
        m_done = target;
        m_synced.notify_all();
    }
}

bool DurableAppendFile::Sync()
{
    if (m_fd < 0) return false;
    std::unique_lock<std::mutex> lock(m_mutex);
    // Returns as soon as an error is recorded, even with appends left unsynced.
    m_synced.wait(lock, [this] { return m_done == m_written || m_error != 0; });
    return m_error == 0;
}

void DurableAppendFile::Close()
{
    if (m_fd < 0) return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    m_syncer.join(); // the last lines reach the disk first
    ::close(m_fd);
    m_fd = -1;
}

QString DurableAppendFile::Error() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A write or sync error outranks the text kept from a failed Open.
    if (m_error != 0) return FileErrorText(m_error);
    return m_openError;
}

} // namespace platform
