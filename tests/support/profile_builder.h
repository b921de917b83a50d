#pragma once
// Builds Thunderbird-like folders for tests, inside a folder the test owns
// (normally a QTemporaryDir). Nothing here touches a real profile.
//
//   QTemporaryDir tmp;
//   testsupport::ProfileBuilder b(tmp.path());
//   auto p = b.profile("Thunderbird/Profiles/abc.default");   // folder + empty Mail/Local Folders
//   p.account({"account1", "server1", "pop3", "pop.example.com", "Home", {}, {{"id1", "me@example.com", ""}}});
//   p.local_folders_server("account2", "server2");
//   p.write_prefs();                                          // prefs.js with mail.account.list and all lines
//   p.mbox("Mail/Local Folders", {"Archives", "2020"}, testsupport::simple_mbox({"Hello"}));
//   testsupport::ProfilesIni ini;
//   ini.profile("default", "Profiles/abc.default").install("308046B0AF4A39CB", "Profiles/abc.default");
//   ini.write(b.path("Thunderbird"));                          // Thunderbird/profiles.ini
//
// With APPDATA pointing at tmp.path() (qputenv in the test), the profile
// readers find this profiles.ini as Thunderbird's own.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace testsupport {

// One identity of an account: id ("id1"), e-mail ("useremail") and sent-folder
// address ("fcc_folder"; empty: no fcc_folder line is written).
struct IdentitySpec {
    QString id;
    QString email;
    QString fcc_folder;
};

// One account with its server. Empty fields write no line for that setting.
struct AccountSpec {
    QString account_id;  // "account1"
    QString server_id;   // "server1"
    QString type;        // "pop3", "imap", "none", "nntp", "rss", ...
    QString name;        // mail.server.serverN.name (the host for mail servers)
    QString pretty_name; // mail.server.serverN.prettyName
    QString directory;   // mail.server.serverN.directory, written with doubled backslashes
    QList<IdentitySpec> identities;
};

class Profile {
public:
    explicit Profile(QString folder) : path(std::move(folder)) {}
    QString path; // the profile folder (absolute)

    // Adds an account: its lines go to prefs.js at write_prefs (file order:
    // mail.account.list first, then each account's lines in the order added),
    // and its account id joins mail.account.list.
    Profile &account(const AccountSpec &a);
    // The Local Folders server (type "none", name "Local Folders").
    Profile &local_folders_server(const QString &account_id, const QString &server_id);
    // A raw line appended after the account lines.
    Profile &line(const QString &raw);
    // A user_pref line with a string value.
    Profile &pref(const QString &key, const QString &value);
    // Leaves mail.account.list out (or writes this exact list instead).
    Profile &account_list(const QString &list);
    Profile &no_account_list();

    // Writes prefs.js from the lines above; returns its path.
    QString write_prefs() const;
    // Writes prefs.js with exactly these bytes.
    QString write_prefs_raw(const QByteArray &bytes) const;

    // An account folder: Mail/<name> (pop3) or ImapMail/<name> (imap).
    QString pop3_folder(const QString &name) const;
    QString imap_folder(const QString &name) const;

    // A mail folder under `account_dir` (relative to the profile, e.g.
    // "Mail/Local Folders" or "ImapMail/imap.example.com"). `trail` names the
    // folder and its parents: {"Archives", "2020"} writes Archives (an empty
    // mbox unless it exists), Archives.sbd/2020 with `content`, and the .msf
    // index of each when `with_msf`. Returns the mbox path.
    QString mbox(const QString &account_dir, const QStringList &trail, const QByteArray &content = QByteArray(),
                 bool with_msf = true) const;

    // Any file inside the profile (parents created). Returns its path.
    QString file(const QString &relative, const QByteArray &content = QByteArray()) const;

private:
    QStringList _account_ids;
    QStringList _lines;
    QString _account_list;
    bool _write_account_list = true;
    bool _list_overridden = false;
};

class ProfileBuilder {
public:
    explicit ProfileBuilder(QString base) : _base(std::move(base)) {}
    QString base() const { return _base; }
    // An absolute path under the base.
    QString path(const QString &relative) const;
    // A profile folder under the base with an empty prefs.js-less layout:
    // the folder and Mail/Local Folders (call write_prefs for prefs.js).
    Profile profile(const QString &relative) const;
    // Any folder or file under the base.
    QString dir(const QString &relative) const;
    QString file(const QString &relative, const QByteArray &content = QByteArray()) const;

private:
    QString _base;
};

// profiles.ini text. Sections are written in the order added.
class ProfilesIni {
public:
    // [ProfileN] with Name, IsRelative (omitted when `is_relative` is empty),
    // Path and, when set, Default=1.
    ProfilesIni &profile(const QString &name, const QString &path, const QString &is_relative = QStringLiteral("1"),
                         bool is_default = false);
    // [Install<id>] with Default=<path>.
    ProfilesIni &install(const QString &id, const QString &default_path);
    // A raw line (a section header, a key line, anything).
    ProfilesIni &raw(const QString &line);
    QByteArray bytes() const;
    // Writes <thunderbird_dir>/profiles.ini; returns its path.
    QString write(const QString &thunderbird_dir) const;

private:
    QStringList _lines{QStringLiteral("[General]"), QStringLiteral("StartWithLastProfile=1"), QString()};
    int _next = 0;
};

// A tiny mbox with one message per subject ("From - ..." separators, LF ends).
QByteArray simple_mbox(const QStringList &subjects);

// Sets a file's modification time (seconds since the epoch).
bool set_mtime(const QString &path, double seconds_since_epoch);

} // namespace testsupport
