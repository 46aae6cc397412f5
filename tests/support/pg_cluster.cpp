/*
 * Gives tests and benchmarks a disposable PostgreSQL cluster by driving the PostgreSQL
 * command-line programs. Start finds the programs with BinDir, makes the temporary folder, gives
 * it to the server account when running as root, runs initdb, then StartServer. After that,
 * StopServer and StartServer can alternate on the same folder, and the destructor stops a running
 * server before the folder is removed. Every program goes through Run, which switches account only
 * on request and only as root. CreateDatabase and Uri reach the server through the socket folder,
 * so Start must have succeeded before either is called.
 */
#include "tests/support/pg_cluster.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <unistd.h>

namespace testsupport {
namespace {

// Who runs the server when we are root: Debian's postgres account, else nobody.
QString ServerUser()
{
    // Spawns id on every call: exit code 0 within five seconds means the account exists, while a
    // failure or a hang gives nobody.
    QProcess id;
    id.start(QStringLiteral("id"), {QStringLiteral("-u"), QStringLiteral("postgres")});
    if (id.waitForFinished(5000) && id.exitCode() == 0) return QStringLiteral("postgres");
    return QStringLiteral("nobody");
}

} // namespace

QString PgCluster::BinDir()
{
    const QString env = qEnvironmentVariable("LORIK_PG_BINDIR");
    // When the variable is set, only that folder is tried. It gives "" if the folder holds no
    // initdb, with no fallback to the installed versions.
    if (!env.isEmpty()) return QFileInfo::exists(env + QStringLiteral("/initdb")) ? env : QString();
    QDir root(QStringLiteral("/usr/lib/postgresql"));
    QStringList versions = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Sorted numerically, highest first, so 16 comes before 9 where a string sort would put 9
    // first. A name that is not a number counts as 0.
    std::sort(versions.begin(), versions.end(), [](const QString& a, const QString& b) { return a.toInt() > b.toInt(); });
    for (const QString& v : versions) {
        const QString bin = root.filePath(v + QStringLiteral("/bin"));
        // A version folder needs both initdb and pg_ctl; one with only one of them is passed over.
        if (QFileInfo::exists(bin + QStringLiteral("/initdb")) && QFileInfo::exists(bin + QStringLiteral("/pg_ctl")))
            return bin;
    }
    return {};
}

PgCluster::~PgCluster()
{
    if (m_running) StopServer();
}

bool PgCluster::Run(const QString& program, const QStringList& args, bool asServerUser, QString* why, int timeoutMs)
{
    QString exe = BinDir() + QLatin1Char('/') + program;
    QStringList argv = args;
    // As root the command becomes runuser -u <account> -- <program> <args>. The four prepends run
    // in reverse order, so "-u" ends up first.
    if (asServerUser && ::geteuid() == 0) {
        argv.prepend(exe);
        argv.prepend(QStringLiteral("--"));
        argv.prepend(ServerUser());
        argv.prepend(QStringLiteral("-u"));
        exe = QStringLiteral("runuser");
    }
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setWorkingDirectory(QDir::tempPath());
    p.start(exe, argv);
    // A timeout, a crash and a nonzero exit are all failures. A program still running is killed
    // and reaped before its merged output goes into *why.
    if (!p.waitForFinished(timeoutMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished(5000);
        }
        if (why) *why = program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(p.readAll()).trimmed();
        return false;
    }
    return true;
}

bool PgCluster::Start(QString* why, bool durable)
{
    if (BinDir().isEmpty()) {
        if (why) *why = QStringLiteral("PostgreSQL is not installed (no initdb under /usr/lib/postgresql/*/bin)");
        return false;
    }
    // Kept for StartServer, which reads it again on every restart.
    m_durable = durable;
    // QTemporaryDir fills in the XXXXXX and deletes the folder with all its contents when m_dir is
    // destroyed, which happens after the destructor body has stopped the server.
    m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/lorik-pg-XXXXXX"));
    if (!m_dir->isValid()) {
        if (why) *why = QStringLiteral("no temporary folder");
        return false;
    }
    if (::geteuid() == 0) {
        QProcess chown;
        // "user:" with a trailing colon also sets the group to that user's login group, so the
        // server account owns the folder before initdb runs as it.
        chown.start(QStringLiteral("chown"), {ServerUser() + QLatin1Char(':'), m_dir->path()});
        if (!chown.waitForFinished(10000) || chown.exitCode() != 0) {
            if (why) *why = QStringLiteral("cannot give the cluster folder to ") + ServerUser();
            return false;
        }
    }
    // The cluster's superuser is User(). Trust authentication lets local connections in without a
    // password, and --no-sync skips flushing the new files.
    if (!Run(QStringLiteral("initdb"),
             {QStringLiteral("-D"), m_dir->path() + QStringLiteral("/data"), QStringLiteral("-U"), User(),
              QStringLiteral("--auth=trust"), QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--locale=C"),
              QStringLiteral("--no-sync")},
             true, why))
        return false;
    return StartServer(why);
}

bool PgCluster::StartServer(QString* why)
{
    // -k puts the socket in the cluster folder, and an empty listen_addresses turns TCP off; Uri
    // and CreateDatabase use that folder as the host.
    QString options = QStringLiteral("-k %1 -c listen_addresses= -c max_connections=40").arg(m_dir->path());
    if (!m_durable) options += QStringLiteral(" -c fsync=off -c synchronous_commit=off -c full_page_writes=off");
    // -w waits up to 60 s for the server to accept connections; Run's 90 s timeout leaves room for
    // that wait.
    if (!Run(QStringLiteral("pg_ctl"),
             {QStringLiteral("-D"), m_dir->path() + QStringLiteral("/data"), QStringLiteral("-l"),
              m_dir->path() + QStringLiteral("/server.log"), QStringLiteral("-w"), QStringLiteral("-t"),
              QStringLiteral("60"), QStringLiteral("-o"), options, QStringLiteral("start")},
             true, why, 90000))
        return false;
    // Set only after pg_ctl reports the server ready; the destructor reads it to decide whether to
    // stop.
    m_running = true;
    return true;
}

bool PgCluster::StopServer()
{
    if (!m_dir) return false;
    const bool ok = Run(QStringLiteral("pg_ctl"),
                        {QStringLiteral("-D"), m_dir->path() + QStringLiteral("/data"), QStringLiteral("-m"),
                         QStringLiteral("fast"), QStringLiteral("-w"), QStringLiteral("stop")},
                        true, nullptr, 90000);
    // A failed stop leaves m_running true, so the destructor tries again.
    if (ok) m_running = false;
    return ok;
}

bool PgCluster::CreateDatabase(const QString& name, QString* why)
{
    // Runs as the caller, not the server account; trust authentication on the socket still admits
    // it as User().
    return Run(QStringLiteral("createdb"),
               {QStringLiteral("-h"), m_dir->path(), QStringLiteral("-U"), User(), name}, false, why);
}

QString PgCluster::Uri(const QString& database) const
{
    return QStringLiteral("postgresql://%1@/%2?host=%3").arg(User(), database, m_dir->path());
}

} // namespace testsupport
