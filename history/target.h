// Which database the history lives in: an SQLite file (the default, "history.sqlite" in the data
// folder) or a PostgreSQL server shared by a laboratory.
//
// A target is written in one of two ways:
//  - a file path (anything that is not a URI): an SQLite database;
//  - a libpq connection URI: postgresql://[user@][host][:port][/database][?param=value&...] (also
//    "postgres://"), host possibly empty with the Unix socket folder as ?host=/run/postgresql.
//    Parameters understood: host, port, user, dbname, connect_timeout, sslmode, application_name;
//    any other is refused. A password in the URI is refused: libpq reads it from ~/.pgpass or
//    PGPASSWORD, never from the program's files.
//
// The settings file keeps it in section [History]:
//   Engine=sqlite|postgresql   (default sqlite)
//   File=history.sqlite        (SQLite; relative names are inside the data folder)
//   Host=, Port=5432, Database=, User=   (PostgreSQL; Host may be a socket folder)
// There is no password key, and one found there is ignored.
#pragma once

#include <QString>

namespace platform {
class IniFile;
}

namespace history {

enum class Engine : int { Sqlite = 0, Postgresql = 1 };

struct Target {
    Engine engine = Engine::Sqlite;
    QString file;      ///< SQLite: absolute path of the database file
    QString host;      ///< PostgreSQL: host name, address, or a Unix socket folder ("/run/...")
    int port = 5432;
    QString database;
    QString user;      ///< empty: libpq's default (the OS user)
    QString sslMode;   ///< empty: libpq's default
    int connectTimeoutSeconds = 5; ///< the server must answer within this
};

/// The default SQLite file name in the data folder.
inline constexpr char kDefaultFileName[] = "history.sqlite";
/// The settings section.
inline constexpr char16_t kSettingsSection[] = u"History";

/// Reads a target from a command line or a dialog: a postgresql:// URI or a file path (a relative
/// path is taken relative to `baseDir`). False and `*error` (a message in Russian) when a URI does
/// not read (bad port, unknown parameter, a password, bad percent-escape); `out` is then untouched.
bool ParseTarget(const QString& text, const QString& baseDir, Target* out, QString* error = nullptr);

/// The target as a URI (PostgreSQL) or the file path (SQLite): what ParseTarget reads back.
QString TargetUri(const Target& target);

/// How messages name the database (in the interface's language): "файл /home/u/.local/share/lorikws/history.sqlite" or
/// "сервер PostgreSQL lab на host:5432 (пользователь u)".
QString TargetText(const Target& target);

/// The target the settings name: section [History] of `ini`; missing keys take their defaults,
/// an unknown engine or a bad port the defaults too (`*warning` then says which key). `dataDir` is
/// where a relative (or missing) File is.
Target ReadTarget(const platform::IniFile& ini, const QString& dataDir, QString* warning = nullptr);

/// Puts the target into section [History] of `ini` (an SQLite file inside `dataDir` is written
/// relative to it). Never writes a password.
void WriteTarget(platform::IniFile& ini, const Target& target, const QString& dataDir);

/// The connection options string for Qt's QPSQL driver (connect_timeout, sslmode, application
/// name), without a password.
QString PostgresOptions(const Target& target);

} // namespace history
