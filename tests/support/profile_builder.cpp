/*
 * Lays out Thunderbird profiles on disk for tests: prefs.js, mail folders with their mbox files,
 * and profiles.ini. Profile and ProfilesIni gather text lines through chained calls, and those
 * lines reach the disk only when a write method is called. The folder and file methods act at
 * once. ProfileBuilder resolves paths below its base folder and hands out Profile objects for
 * them.
 */
#include "support/profile_builder.h"

#include "support/test_env.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace testsupport {

namespace {
// Nothing is escaped here, so a value with quotes or backslashes has to come already escaped for
// prefs.js.
QString user_pref(const QString &key, const QString &value) {
    return QStringLiteral("user_pref(\"%1\", \"%2\");").arg(key, value);
}
} // namespace

// Adds the account's id to the default account list and one line for each field that is filled in;
// an empty field leaves its pref out altogether. Identities appear twice: as a comma-joined list
// of ids on the account, then with their own prefs.
Profile &Profile::account(const AccountSpec &a) {
    _account_ids.append(a.account_id);
    const QString acc = QStringLiteral("mail.account.") + a.account_id;
    if (!a.server_id.isEmpty())
        _lines.append(user_pref(acc + QStringLiteral(".server"), a.server_id));
    QStringList ids;
    for (const IdentitySpec &i : a.identities)
        ids.append(i.id);
    if (!ids.isEmpty())
        _lines.append(user_pref(acc + QStringLiteral(".identities"), ids.join(u',')));
    const QString srv = QStringLiteral("mail.server.") + a.server_id;
    if (!a.directory.isEmpty()) {
        QString d = a.directory;
        // A backslash starts an escape in a prefs.js string, so C:\Mail has to be written as
        // C:\\Mail.
        d.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
        _lines.append(user_pref(srv + QStringLiteral(".directory"), d));
    }
    if (!a.name.isEmpty())
        _lines.append(user_pref(srv + QStringLiteral(".name"), a.name));
    if (!a.pretty_name.isEmpty())
        _lines.append(user_pref(srv + QStringLiteral(".prettyName"), a.pretty_name));
    if (!a.type.isEmpty())
        _lines.append(user_pref(srv + QStringLiteral(".type"), a.type));
    for (const IdentitySpec &i : a.identities) {
        const QString id = QStringLiteral("mail.identity.") + i.id;
        if (!i.email.isEmpty())
            _lines.append(user_pref(id + QStringLiteral(".useremail"), i.email));
        if (!i.fcc_folder.isEmpty())
            _lines.append(user_pref(id + QStringLiteral(".fcc_folder"), i.fcc_folder));
    }
    return *this;
}

Profile &Profile::local_folders_server(const QString &account_id, const QString &server_id) {
    return account(
        {account_id, server_id, QStringLiteral("none"), QStringLiteral("Local Folders"), QString(), QString(), {}});
}

Profile &Profile::line(const QString &raw) {
    _lines.append(raw);
    return *this;
}

// The value is always written as a quoted string; a number or boolean pref has to go through line.
Profile &Profile::pref(const QString &key, const QString &value) {
    return line(user_pref(key, value));
}

// The given text replaces the list built from the accounts, including accounts added later, and
// undoes an earlier no_account_list.
Profile &Profile::account_list(const QString &list) {
    _account_list = list;
    _list_overridden = true;
    _write_account_list = true;
    return *this;
}

Profile &Profile::no_account_list() {
    _write_account_list = false;
    return *this;
}

QString Profile::write_prefs() const {
    QStringList all{QStringLiteral("// Mozilla User Preferences"), QString()};
    // The list is put together at write time and placed before the other prefs, so it covers every
    // account whatever the order of calls. Ids account1 and account2 give "account1,account2".
    if (_write_account_list)
        all.append(
            user_pref(QStringLiteral("mail.account.list"), _list_overridden ? _account_list : _account_ids.join(u',')));
    all.append(_lines);
    return write_prefs_raw((all.join(u'\n') + u'\n').toUtf8());
}

QString Profile::write_prefs_raw(const QByteArray &bytes) const {
    const QString p = QDir(path).filePath(QStringLiteral("prefs.js"));
    write_file(p, bytes);
    return p;
}

QString Profile::pop3_folder(const QString &name) const {
    const QString p = QDir(path).filePath(QStringLiteral("Mail/") + name);
    QDir().mkpath(p);
    return QDir::toNativeSeparators(p);
}

QString Profile::imap_folder(const QString &name) const {
    const QString p = QDir(path).filePath(QStringLiteral("ImapMail/") + name);
    QDir().mkpath(p);
    return QDir::toNativeSeparators(p);
}

// Walks the trail from the account folder down, creating each level, and returns the path of the
// last one. The trail {"Inbox", "Work"} gives the files Inbox and Inbox.sbd/Work, with the content
// in Work. An empty trail creates just the account folder and returns an empty path.
QString Profile::mbox(const QString &account_dir, const QStringList &trail, const QByteArray &content,
                      bool with_msf) const {
    QString dir = QDir(path).filePath(account_dir);
    QDir().mkpath(dir);
    QString last;
    for (qsizetype i = 0; i < trail.size(); ++i) {
        const QString file = QDir(dir).filePath(trail[i]);
        const bool leaf = i + 1 == trail.size();
        // Only the last level receives the content. A parent is created empty when missing and
        // otherwise left alone, so adding a subfolder keeps the messages its parent already holds.
        if (leaf)
            write_file(file, content);
        else if (!QFileInfo::exists(file))
            write_file(file, QByteArray());
        // An index that is already there is kept, so a test can put its own in place first.
        if (with_msf && !QFileInfo::exists(file + QStringLiteral(".msf")))
            write_file(file + QStringLiteral(".msf"), QByteArray("// <!-- <mdb:mork:z v=\"1.4\"/> -->\n"));
        if (!leaf) {
            // Subfolders live in a folder named after the parent's mbox file plus .sbd, because
            // the parent's own name is taken by that file.
            dir = file + QStringLiteral(".sbd");
            QDir().mkpath(dir);
        }
        last = file;
    }
    return QDir::toNativeSeparators(last);
}

QString Profile::file(const QString &relative, const QByteArray &content) const {
    const QString p = QDir(path).filePath(relative);
    write_file(p, content);
    return QDir::toNativeSeparators(p);
}

// An absolute argument is not joined to the base: filePath returns it as it is. Any "." and ".."
// parts are folded away.
QString ProfileBuilder::path(const QString &relative) const {
    return QDir::toNativeSeparators(QDir::cleanPath(QDir(_base).filePath(relative)));
}

Profile ProfileBuilder::profile(const QString &relative) const {
    const QString p = path(relative);
    // The local mail folder is there from the start, even when the test adds no account.
    QDir().mkpath(p + QStringLiteral("/Mail/Local Folders"));
    return Profile(p);
}

QString ProfileBuilder::dir(const QString &relative) const {
    const QString p = path(relative);
    QDir().mkpath(p);
    return p;
}

QString ProfileBuilder::file(const QString &relative, const QByteArray &content) const {
    const QString p = path(relative);
    write_file(p, content);
    return p;
}

// Sections are numbered in call order. is_relative is text rather than a bool so that a test can
// leave the key out with an empty string or write an unusual value.
ProfilesIni &ProfilesIni::profile(const QString &name, const QString &path, const QString &is_relative,
                                  bool is_default) {
    _lines.append(QStringLiteral("[Profile%1]").arg(_next++));
    _lines.append(QStringLiteral("Name=") + name);
    if (!is_relative.isEmpty())
        _lines.append(QStringLiteral("IsRelative=") + is_relative);
    _lines.append(QStringLiteral("Path=") + path);
    if (is_default)
        _lines.append(QStringLiteral("Default=1"));
    _lines.append(QString());
    return *this;
}

ProfilesIni &ProfilesIni::install(const QString &id, const QString &default_path) {
    _lines.append(QStringLiteral("[Install") + id + u']');
    _lines.append(QStringLiteral("Default=") + default_path);
    _lines.append(QStringLiteral("Locked=1"));
    _lines.append(QString());
    return *this;
}

ProfilesIni &ProfilesIni::raw(const QString &line) {
    _lines.append(line);
    return *this;
}

QByteArray ProfilesIni::bytes() const {
    return (_lines.join(u'\n') + u'\n').toUtf8();
}

QString ProfilesIni::write(const QString &thunderbird_dir) const {
    const QString p = QDir(thunderbird_dir).filePath(QStringLiteral("profiles.ini"));
    write_file(p, bytes());
    return QDir::toNativeSeparators(p);
}

QByteArray simple_mbox(const QStringList &subjects) {
    QByteArray r;
    int n = 0;
    for (const QString &s : subjects) {
        ++n;
        r += "From - Mon Jan  1 10:00:00 2024\n";
        r += "From: sender" + QByteArray::number(n) + "@example.com\n";
        r += "To: me@example.com\n";
        r += "Subject: " + s.toUtf8() + "\n";
        r += "Date: Mon, 1 Jan 2024 10:00:00 +0000\n";
        r += "Message-ID: <" + QByteArray::number(n) + "@example.com>\n\n";
        r += "Body " + QByteArray::number(n) + "\n\n";
    }
    return r;
}

bool set_mtime(const QString &path, double seconds_since_epoch) {
#ifdef Q_OS_WIN
    // setFileTime needs an open file, and the time is cut to whole milliseconds.
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        return false;
    return f.setFileTime(QDateTime::fromMSecsSinceEpoch(qint64(seconds_since_epoch * 1000)),
                         QFileDevice::FileModificationTime);
#else
    // Folders too, so not through QFile.
    struct timespec tempos[2];
    tempos[0].tv_sec = 0;
    // Leaves the access time as it is; the seconds beside it are then ignored.
    tempos[0].tv_nsec = UTIME_OMIT;
    // Rounding down rather than towards zero keeps the nanoseconds from going negative before
    // 1970: -0.5 becomes -1 second plus 500000000 nanoseconds.
    tempos[1].tv_sec = static_cast<time_t>(std::floor(seconds_since_epoch));
    tempos[1].tv_nsec = static_cast<long>((seconds_since_epoch - std::floor(seconds_since_epoch)) * 1e9);
    // For a symbolic link, the time of the link itself changes and its target keeps its own.
    return utimensat(AT_FDCWD, QFile::encodeName(path).constData(), tempos, AT_SYMLINK_NOFOLLOW) == 0;
#endif
}

} // namespace testsupport
