// Helpers shared by the fuzz targets: a scratch folder for targets whose entry point reads a file,
// and the one way a target reports a broken property (a message, then a crash libFuzzer records).
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace fuzzsupport {

/// Prints what broke and aborts: libFuzzer keeps the input as a crash.
[[noreturn]] inline void Violated(const char* what, const QString& detail = {})
{
    std::fprintf(stderr, "PROPERTY VIOLATED: %s\n", what);
    if (!detail.isEmpty()) std::fprintf(stderr, "  %s\n", detail.toUtf8().constData());
    std::fflush(stderr);
    std::abort();
}

/// The bytes of a text, escaped for the report ("\r" shown as \r, other controls as \xNN).
inline QString Escaped(const QByteArray& bytes)
{
    QString out;
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\r')
            out += QStringLiteral("\\r");
        else if (c == '\n')
            out += QStringLiteral("\\n");
        else if (u < 0x20 || u >= 0x7F)
            out += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
        else
            out += QLatin1Char(c);
    }
    return out;
}

/// A private folder for the whole run (in memory when /dev/shm is there), removed at exit.
inline const QString& ScratchDir()
{
    static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                                 ? QStringLiteral("/dev/shm/lorik-fuzz-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/lorik-fuzz-XXXXXX"));
    static const QString path = dir.path();
    if (!dir.isValid()) {
        std::fprintf(stderr, "no scratch folder\n");
        std::abort();
    }
    return path;
}

/// Writes `bytes` to `path` whole (aborts when it cannot: the target would test nothing).
inline void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", path.toUtf8().constData());
        std::abort();
    }
}

inline QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace fuzzsupport
