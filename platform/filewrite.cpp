#include "platform/filewrite.h"

#include "platform/language.h"
#include "platform/messages.h"
#include "platform/messageservice.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

std::mutex g_reportedMutex;
QHash<QString, int>& Reported()
{
    static QHash<QString, int> reported; // path -> the errno last shown for it
    return reported;
}

QString Key(const QString& path)
{
    return QFileInfo(path).absoluteFilePath();
}

bool Fail(int* error, int e)
{
    if (error) *error = e;
    return false;
}

bool WriteAll(int fd, const QByteArray& bytes, int* error)
{
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR) continue;
            *error = errno;
            return false;
        }
        if (n == 0) { // nothing written and no reason given: treat it as a full disk
            *error = ENOSPC;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

// The folder's entry of the new name reaches the disk too (a crash right after the rename must not
// bring the old file back). A folder that cannot be synced is no failure of the write.
void SyncFolder(const QByteArray& folder)
{
    const int fd = ::open(folder.isEmpty() ? "." : folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

bool WriteFileAtomically(const QString& path, const QByteArray& bytes, int* error)
{
    if (path.isEmpty()) return Fail(error, ENOENT);
    // a link is followed: the file it names is replaced, the link stays a link
    QString real = path;
    if (const QFileInfo link(path); link.isSymLink() && !link.canonicalFilePath().isEmpty())
        real = link.canonicalFilePath();
    const QByteArray target = QFile::encodeName(real);
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray() : target.left(slash == 0 ? 1 : slash);

    struct stat old {};
    const bool existed = ::stat(target.constData(), &old) == 0;
    if (existed && S_ISDIR(old.st_mode)) return Fail(error, EISDIR);

    // A name of our own beside the target: never another writer's file.
    QByteArray temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = target + ".tmp-" + QByteArray::number(quint64(::getpid())) + '-' +
               QByteArray::number(QRandomGenerator::global()->generate(), 16);
        do {
            fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0 && errno != EEXIST) return Fail(error, errno);
    }
    if (fd < 0) return Fail(error, EEXIST);

    int e = 0;
    bool ok = WriteAll(fd, bytes, &e);
    if (ok && existed && ::fchmod(fd, old.st_mode & 07777) != 0) e = errno, ok = false;
    if (ok && ::fsync(fd) != 0) e = errno, ok = false;
    // close() can report a delayed write error (a network file system): it counts as a failure
    if (::close(fd) != 0 && ok) e = errno, ok = false;
    if (ok && ::rename(temp.constData(), target.constData()) != 0) e = errno, ok = false;
    if (!ok) {
        ::unlink(temp.constData());
        return Fail(error, e);
    }
    SyncFolder(folder);
    ForgetWriteFailure(path);
    if (error) *error = 0;
    return true;
}

int WhyNotWritable(const QString& folder)
{
    // a page of zeros written whole, as a new file beside the others, then removed
    int error = 0;
    const QString probe = folder + QStringLiteral("/.write-probe");
    if (WriteFileAtomically(probe, QByteArray(4096, '\0'), &error)) QFile::remove(probe);
    return error;
}

QString FileErrorText(int error)
{
    switch (error) {
    case 0:
        return {};
    case ENOSPC:
        return Tr(QStringLiteral("на диске нет места"));
    case EDQUOT:
        return Tr(QStringLiteral("превышена дисковая квота"));
    case EACCES:
    case EPERM:
        return Tr(QStringLiteral("нет прав на запись"));
    case EROFS:
        return Tr(QStringLiteral("диск доступен только для чтения"));
    case ENOENT:
    case ENOTDIR:
        return Tr(QStringLiteral("папка не существует"));
    case EISDIR:
        return Tr(QStringLiteral("на месте файла находится папка"));
    case EFBIG:
        return Tr(QStringLiteral("файл слишком велик"));
    case ENAMETOOLONG:
        return Tr(QStringLiteral("слишком длинное имя файла"));
    case EIO:
        return Tr(QStringLiteral("ошибка ввода-вывода"));
    default:
        return QString::fromLocal8Bit(std::strerror(error)) + Tr(QStringLiteral(" (код %1)")).arg(error);
    }
}

QString WriteFailureText(const QString& path, int error, const QString& headline)
{
    QString text =
        headline.isEmpty() ? FormatMessage(MessageText(1), path) : headline + QStringLiteral("\n ") + path;
    const QString why = FileErrorText(error);
    if (!why.isEmpty()) text += Tr(QStringLiteral("\nПричина: ")) + why + QLatin1Char('.');
    return text;
}

bool ReportWriteFailure(const QString& path, int error, const QString& headline)
{
    {
        std::lock_guard<std::mutex> lock(g_reportedMutex);
        const QString key = Key(path);
        const auto it = Reported().constFind(key);
        if (it != Reported().constEnd() && *it == error) return false;
        Reported().insert(key, error);
    }
    // last, once the state has changed: the box runs the event loop
    Messages().Show(MessageService::Kind::Error, Tr(QStringLiteral("Ошибка")),
                    WriteFailureText(path, error, headline));
    return true;
}

void ShowWriteFailure(const QString& path, int error, const QString& headline)
{
    ForgetWriteFailure(path);
    ReportWriteFailure(path, error, headline);
}

void ForgetWriteFailure(const QString& path)
{
    std::lock_guard<std::mutex> lock(g_reportedMutex);
    Reported().remove(Key(path));
}

} // namespace platform
