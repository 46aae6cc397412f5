// A private PostgreSQL cluster for tests and benchmarks: initdb in a temporary folder, the server on
// a Unix socket in that folder only (no TCP), run as an unprivileged user when the process is root
// (the server refuses root), stopped and removed with the object.
#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace testsupport {

class PgCluster {
public:
    PgCluster() = default;
    ~PgCluster();
    PgCluster(const PgCluster&) = delete;
    PgCluster& operator=(const PgCluster&) = delete;

    /// Makes and starts the cluster; false and `*why` when PostgreSQL is not installed or does not
    /// start. `durable`: fsync on (benchmarks), else off.
    bool Start(QString* why, bool durable = false);
    /// Stops the server (fast shutdown) / starts it again on the same folder.
    bool StopServer();
    bool StartServer(QString* why = nullptr);
    bool Running() const { return m_running; }

    /// Creates a database; its libpq URI over the socket.
    bool CreateDatabase(const QString& name, QString* why = nullptr);
    QString Uri(const QString& database) const;
    QString SocketDir() const { return m_dir ? m_dir->path() : QString(); }
    /// The superuser every connection uses (trust authentication on the socket).
    static QString User() { return QStringLiteral("lorik"); }

    /// The folder of the PostgreSQL programs ("" when none is installed).
    static QString BinDir();

private:
    bool Run(const QString& program, const QStringList& args, bool asServerUser, QString* why, int timeoutMs = 60000);
    std::unique_ptr<QTemporaryDir> m_dir;
    bool m_running = false;
    bool m_durable = false;
};

} // namespace testsupport
