#include "history/target.h"

#include "platform/ini.h"
#include "platform/language.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <cctype>

namespace history {
namespace {

// The port TargetUri leaves out of the URI, matching the Target default that ParseUri keeps when
// no port is given.
constexpr int kDefaultPort = 5432;

// Only these two prefixes mark a URI; ParseTarget refuses any other text containing "://" rather
// than taking it as a file name.
bool IsUri(const QString& text)
{
    return text.startsWith(QStringLiteral("postgresql://")) || text.startsWith(QStringLiteral("postgres://"));
}

// Percent-decoding as libpq does it: "%" and two hex digits, nothing else after a "%".
bool Decode(const QString& in, QString* out)
{
    // Text without '%' is passed through unchanged, skipping the UTF-8 round trip.
    if (!in.contains(QLatin1Char('%'))) {
        *out = in;
        return true;
    }
    // Decoding works on UTF-8 bytes, so a character escaped as several %XX bytes is rebuilt by
    // fromUtf8 only after all of its bytes are collected.
    QByteArray bytes;
    const QByteArray utf8 = in.toUtf8();
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        if (utf8[i] != '%') {
            bytes.append(utf8[i]);
            continue;
        }
        // A '%' needs two characters after it: in "ab%4" the '%' is at i = 2, i + 2 = 4 >= 4, so
        // the text is refused instead of being read past its end.
        if (i + 2 >= utf8.size()) return false;
        static const QByteArray digits("0123456789abcdef");
        // Lower-casing lets both "%2F" and "%2f" decode; indexOf gives -1 for a non-hex character,
        // which is refused below.
        const int hi = digits.indexOf(char(std::tolower(uchar(utf8[i + 1]))));
        const int lo = digits.indexOf(char(std::tolower(uchar(utf8[i + 2]))));
        if (hi < 0 || lo < 0) return false;
        const char c = char(hi * 16 + lo);
        // A decoded zero byte ("%00") is refused, so no decoded name carries an embedded NUL.
        if (c == 0) return false;
        bytes.append(c);
        // Skips the two hex digits just consumed.
        i += 2;
    }
    *out = QString::fromUtf8(bytes);
    return true;
}

bool ParsePort(const QString& text, int* port)
{
    bool ok = false;
    const int p = text.toInt(&ok, 10);
    // The explicit '+' check refuses "+5432", which toInt accepts; on failure *port is left
    // unchanged, so callers keep their default port.
    if (!ok || p < 1 || p > 65535 || text.startsWith(QLatin1Char('+'))) return false;
    *port = p;
    return true;
}

// Sets *error when one is given and returns false, so each refusal is a single return Fail(...)
// line.
bool Fail(QString* error, const QString& text)
{
    if (error) *error = text;
    return false;
}

bool ParseUri(const QString& text, Target* out, QString* error)
{
    // Filled as a local Target and copied to *out only at the end, so a refused URI leaves *out
    // untouched.
    Target t;
    t.engine = Engine::Postgresql;
    QString rest = text.mid(text.indexOf(QStringLiteral("://")) + 3);
    QString query;
    if (const qsizetype q = rest.indexOf(QLatin1Char('?')); q >= 0) {
        query = rest.mid(q + 1);
        rest.truncate(q);
    }
    QString path;
    if (const qsizetype s = rest.indexOf(QLatin1Char('/')); s >= 0) {
        path = rest.mid(s + 1);
        rest.truncate(s);
    }
    // A ':' in the user part means user:password and is refused, whether or not a password follows
    // it.
    if (const qsizetype at = rest.lastIndexOf(QLatin1Char('@')); at >= 0) {
        const QString user = rest.left(at);
        rest = rest.mid(at + 1);
        if (user.contains(QLatin1Char(':')))
            return Fail(error, QStringLiteral("пароль в адресе базы не принимается: его берут из ~/.pgpass или PGPASSWORD"));
        if (!Decode(user, &t.user)) return Fail(error, QStringLiteral("неверная %-последовательность в имени пользователя"));
    }
    // A comma would list several hosts; only one is accepted.
    if (rest.contains(QLatin1Char(',')))
        return Fail(error, QStringLiteral("в адресе базы можно указать только один сервер"));
    QString host = rest;
    QString port;
    // A bracketed IPv6 address keeps its colons: "[::1]:5433" gives host "::1" and port "5433".
    // After ']' only nothing or ":port" is accepted.
    if (host.startsWith(QLatin1Char('['))) {
        const qsizetype close = host.indexOf(QLatin1Char(']'));
        if (close < 0) return Fail(error, QStringLiteral("не закрыта скобка адреса IPv6"));
        port = host.mid(close + 1);
        host = host.mid(1, close - 1);
        if (!port.isEmpty() && !port.startsWith(QLatin1Char(':')))
            return Fail(error, QStringLiteral("неверный адрес сервера"));
        port = port.mid(1);
        if (host.isEmpty()) return Fail(error, QStringLiteral("неверный адрес сервера"));
    } else if (const qsizetype colon = host.indexOf(QLatin1Char(':')); colon >= 0) {
        port = host.mid(colon + 1);
        host.truncate(colon);
    }
    if (!Decode(host, &t.host)) return Fail(error, QStringLiteral("неверная %-последовательность в имени сервера"));
    // Without a port in the authority, t.port keeps the Target default, 5432.
    if (!port.isEmpty() && !ParsePort(port, &t.port))
        return Fail(error, QStringLiteral("неверный порт: \"%1\"").arg(port));
    if (!Decode(path, &t.database)) return Fail(error, QStringLiteral("неверная %-последовательность в имени базы"));
    // Parameters are applied after the authority, so ?host= or ?port= override it, and a repeated
    // key takes its last value. A pair with no name or no '=' (such as "=x" or "sslmode") is
    // refused.
    if (!query.isEmpty()) {
        for (const QString& pair : query.split(QLatin1Char('&'))) {
            const qsizetype eq = pair.indexOf(QLatin1Char('='));
            if (eq <= 0) return Fail(error, QStringLiteral("неверный параметр адреса: \"%1\"").arg(pair));
            QString key, value;
            if (!Decode(pair.left(eq), &key) || !Decode(pair.mid(eq + 1), &value))
                return Fail(error, QStringLiteral("неверная %-последовательность в параметре \"%1\"").arg(pair));
            if (key == QStringLiteral("host")) {
                t.host = value;
            } else if (key == QStringLiteral("port")) {
                if (!ParsePort(value, &t.port)) return Fail(error, QStringLiteral("неверный порт: \"%1\"").arg(value));
            } else if (key == QStringLiteral("user")) {
                t.user = value;
            } else if (key == QStringLiteral("dbname")) {
                t.database = value;
            } else if (key == QStringLiteral("connect_timeout")) {
                bool ok = false;
                const int s = value.toInt(&ok, 10);
                if (!ok || s < 1 || s > 3600)
                    return Fail(error, QStringLiteral("неверное время ожидания: \"%1\"").arg(value));
                t.connectTimeoutSeconds = s;
            } else if (key == QStringLiteral("sslmode")) {
                static const QStringList modes = {QStringLiteral("disable"), QStringLiteral("allow"),
                                                  QStringLiteral("prefer"), QStringLiteral("require"),
                                                  QStringLiteral("verify-ca"), QStringLiteral("verify-full")};
                if (!modes.contains(value)) return Fail(error, QStringLiteral("неверный sslmode: \"%1\"").arg(value));
                t.sslMode = value;
            } else if (key == QStringLiteral("application_name")) {
                // the program names itself
            } else if (key == QStringLiteral("password")) {
                return Fail(error, QStringLiteral("пароль в адресе базы не принимается: его берут из ~/.pgpass или PGPASSWORD"));
            } else {
                return Fail(error, QStringLiteral("параметр адреса \"%1\" не поддерживается").arg(key));
            }
        }
    }
    // These checks run on decoded values: a database name is required, and "%2F" in it is caught
    // here as a '/'.
    if (t.database.isEmpty()) return Fail(error, QStringLiteral("в адресе не указано имя базы"));
    if (t.database.contains(QLatin1Char('/'))) return Fail(error, QStringLiteral("неверное имя базы: \"%1\"").arg(t.database));
    // Control characters are refused in host, database and user, including any that arrived
    // percent-encoded.
    for (const QString* s : {&t.host, &t.database, &t.user})
        for (const QChar c : *s)
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                return Fail(error, QStringLiteral("в адресе базы управляющий символ"));
    *out = t;
    return true;
}

QString Encode(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

} // namespace

bool ParseTarget(const QString& text, const QString& baseDir, Target* out, QString* error)
{
    // Leading and trailing spaces are trimmed before the text is judged as a URI or a file.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return Fail(error, QStringLiteral("не указана база данных"));
    if (IsUri(trimmed)) return ParseUri(trimmed, out, error);
    if (trimmed.contains(QStringLiteral("://")))
        return Fail(error, QStringLiteral("адрес базы должен начинаться с postgresql://"));
    Target t;
    t.engine = Engine::Sqlite;
    // a name beginning with ':' is a file here, never one of Qt's resources
    const QString name = trimmed.startsWith(QLatin1Char(':')) ? QStringLiteral("./") + trimmed : trimmed;
    // A relative name is resolved against baseDir and cleaned: baseDir "/data" and
    // "sub/../h.sqlite" give "/data/h.sqlite". An absolute path ignores baseDir.
    t.file = QDir::cleanPath(QDir(baseDir).absoluteFilePath(name));
    *out = t;
    return true;
}

QString TargetUri(const Target& target)
{
    // An SQLite target is returned as its plain path, which ParseTarget reads back as the same
    // file.
    if (target.engine == Engine::Sqlite) return target.file;
    QString uri = QStringLiteral("postgresql://");
    if (!target.user.isEmpty()) uri += Encode(target.user) + QLatin1Char('@');
    // a plain name or address in the authority; an IPv6 address in brackets; anything else (a
    // socket folder above all) as the host parameter
    static const QRegularExpression plain(QStringLiteral("^[0-9A-Za-z._-]+$"));
    static const QRegularExpression ipv6(QStringLiteral("^[0-9A-Fa-f:.]*:[0-9A-Fa-f:.]*$"));
    // The host goes into the authority only when it is empty, a plain name or an address of hex
    // digits, dots and colons. "/run/postgresql" matches neither pattern, so it is written as
    // ?host=%2Frun%2Fpostgresql, because toPercentEncoding escapes '/'.
    const bool inAuthority = target.host.isEmpty() || plain.match(target.host).hasMatch() ||
                             ipv6.match(target.host).hasMatch();
    if (inAuthority) {
        // A host containing ':' can only have matched the IPv6 pattern, so it is bracketed: "::1"
        // becomes "[::1]".
        if (target.host.contains(QLatin1Char(':'))) uri += QLatin1Char('[') + target.host + QLatin1Char(']');
        else uri += target.host;
        // Port 5432 is omitted, and ParseUri fills it back in.
        if (target.port != kDefaultPort) uri += QLatin1Char(':') + QString::number(target.port);
    }
    uri += QLatin1Char('/') + Encode(target.database);
    QStringList params;
    if (!inAuthority) {
        params << QStringLiteral("host=") + Encode(target.host);
        if (target.port != kDefaultPort) params << QStringLiteral("port=") + QString::number(target.port);
    }
    // connect_timeout is written only when it differs from the Target default of 5 seconds.
    if (target.connectTimeoutSeconds != Target{}.connectTimeoutSeconds)
        params << QStringLiteral("connect_timeout=") + QString::number(target.connectTimeoutSeconds);
    if (!target.sslMode.isEmpty()) params << QStringLiteral("sslmode=") + target.sslMode;
    if (!params.isEmpty()) uri += QLatin1Char('?') + params.join(QLatin1Char('&'));
    return uri;
}

QString TargetText(const Target& target)
{
    if (target.engine == Engine::Sqlite)
        return platform::Tr(QStringLiteral("файл %1")).arg(QDir::toNativeSeparators(target.file));
    // An empty host reads as the local server, a host starting with '/' as a socket folder with
    // its port, and anything else as host:port.
    const QString where = target.host.isEmpty() ? platform::Tr(QStringLiteral("локальном сервере"))
                          : target.host.startsWith(QLatin1Char('/'))
                              ? platform::Tr(QStringLiteral("сокете %1 (порт %2)")).arg(target.host).arg(target.port)
                              : QStringLiteral("%1:%2").arg(target.host).arg(target.port);
    QString text = platform::Tr(QStringLiteral("база PostgreSQL %1 на %2")).arg(target.database, where);
    if (!target.user.isEmpty()) text += platform::Tr(QStringLiteral(" (пользователь %1)")).arg(target.user);
    return text;
}

Target ReadTarget(const platform::IniFile& ini, const QString& dataDir, QString* warning)
{
    const QString section = QString::fromUtf16(kSettingsSection);
    Target t;
    QStringList bad;
    // Engine is matched case-insensitively. An empty value means SQLite with no warning; an
    // unknown value is reported and SQLite is kept.
    const QString engine = ini.Value(section, QStringLiteral("Engine")).trimmed().toLower();
    if (engine == QStringLiteral("postgresql") || engine == QStringLiteral("postgres")) {
        t.engine = Engine::Postgresql;
    } else if (!engine.isEmpty() && engine != QStringLiteral("sqlite")) {
        bad << QStringLiteral("Engine");
    }
    QString file = ini.Value(section, QStringLiteral("File")).trimmed();
    // File is resolved even for PostgreSQL, so a target switched back to SQLite still has a path.
    if (file.isEmpty()) file = QString::fromLatin1(kDefaultFileName);
    t.file = QDir::cleanPath(QDir(dataDir).absoluteFilePath(file));
    t.host = ini.Value(section, QStringLiteral("Host")).trimmed();
    const QString port = ini.Value(section, QStringLiteral("Port")).trimmed();
    // A bad Port is reported, and ParsePort leaves t.port at 5432.
    if (!port.isEmpty() && !ParsePort(port, &t.port)) bad << QStringLiteral("Port");
    t.database = ini.Value(section, QStringLiteral("Database")).trimmed();
    t.user = ini.Value(section, QStringLiteral("User")).trimmed();
    // PostgreSQL without a Database name falls back to SQLite, and the Database key is reported.
    if (t.engine == Engine::Postgresql && t.database.isEmpty()) {
        bad << QStringLiteral("Database");
        t.engine = Engine::Sqlite;
    }
    if (warning) {
        // The warning is cleared first, so an empty warning after the call means every key was
        // read.
        warning->clear();
        if (!bad.isEmpty())
            *warning = QStringLiteral("В разделе [History] файла настроек неверные значения: %1; взяты значения по умолчанию.")
                           .arg(bad.join(QStringLiteral(", ")));
    }
    // connectTimeoutSeconds and sslMode are not read from the section and keep their Target
    // defaults.
    return t;
}

void WriteTarget(platform::IniFile& ini, const Target& target, const QString& dataDir)
{
    const QString section = QString::fromUtf16(kSettingsSection);
    ini.SetValue(section, QStringLiteral("Engine"),
                 target.engine == Engine::Postgresql ? QStringLiteral("postgresql") : QStringLiteral("sqlite"));
    QString file = target.file;
    if (!file.isEmpty()) {
        // A file inside dataDir is written relative to it: dataDir "/d" and "/d/history.sqlite"
        // give "history.sqlite". For "/e/h.sqlite" the relative form would be "../e/h.sqlite", so
        // the absolute path is kept.
        const QString relative = QDir(dataDir).relativeFilePath(file);
        if (!relative.startsWith(QStringLiteral(".."))) file = relative;
    }
    // Every key is written whatever the engine, so switching engines keeps the other engine's
    // values in the file.
    ini.SetValue(section, QStringLiteral("File"), file);
    ini.SetValue(section, QStringLiteral("Host"), target.host);
    ini.SetInt(section, QStringLiteral("Port"), target.port);
    ini.SetValue(section, QStringLiteral("Database"), target.database);
    ini.SetValue(section, QStringLiteral("User"), target.user);
    // Any Password key found in the section is deleted each time the target is saved.
    ini.RemoveKey(section, QStringLiteral("Password"));
}

QString PostgresOptions(const Target& target)
{
    QStringList options;
    // A timeout of 0 or less is replaced by 5 seconds, so connect_timeout is always a positive
    // number.
    options << QStringLiteral("connect_timeout=%1").arg(target.connectTimeoutSeconds > 0 ? target.connectTimeoutSeconds : 5);
    if (!target.sslMode.isEmpty()) options << QStringLiteral("sslmode=") + target.sslMode;
    options << QStringLiteral("application_name=lorikws");
    // The options are joined with ';', the separator QPSQL connect options use.
    return options.join(QLatin1Char(';'));
}

} // namespace history
