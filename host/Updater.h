#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QStringView>
#include <QUrl>

#include <functional>
#include <optional>

namespace tamrel::host {

// The platform side of updates, without any network: reads a release manifest, verifies a download's
// minisign signature and swaps the verified install tree in. The update commands (UpdateCommands) fetch
// the manifest and the download and call it. Const member functions are safe from any thread.
class Updater
{
public:
    struct Settings
    {
        QString endpoint;                           // the manifest URL; must be https
        QString publicKey;                          // minisign public key text (see MinisignVerifier)
        QString currentVersion;                     // a semantic version
        QList<QSslCertificate> extraCaCertificates; // trusted in addition to the system roots
        QString installDir;                         // the folder an update replaces as a whole
        QString launcher;              // the program inside installDir, relative; an update must contain it
        std::function<void()> restart; // main thread; default: start the launcher again once this process ended

        // The compiled-in configuration: endpoint, key, version and CA from AppConfig; the install folder is
        // the folder of the running program. Needs a QCoreApplication.
        static Settings compiledIn();
    };

    struct Release
    {
        QString version; // without a leading "v"
        QString notes;   // null when the manifest has none
        QUrl url;
        QString signature;
    };

    // What a manifest says: a failure text, no newer release (neither set), or the release to offer.
    struct ManifestResult
    {
        QString error;
        std::optional<Release> release;
    };

    explicit Updater(Settings settings);

    const Settings& settings() const { return m_settings; }

    // The configuration failure that stops every check (no or non-https endpoint, unreadable key or current
    // version), or an empty text.
    QString configurationError() const;
    // The endpoint with its placeholders ("{{current_version}}", "{{target}}", "{{arch}}", "{{bundle_type}}",
    // also percent-encoded) replaced.
    QUrl manifestUrl() const;
    // Reads the body of a 2xx manifest answer. A release is offered only when its version is greater than the
    // current one; its download comes from `platforms` → "linux-x86_64" when present, else the top level.
    ManifestResult readManifest(const QByteArray& body) const;

    // Verifies `archive` against `signature` and, only if it is authentic, unpacks it next to the install
    // folder and swaps it in by rename. Both the installed and the new tree must carry treeMarker() and the
    // new one the launcher. Answers an empty text on success, else the reason; on failure the
    // install folder is unchanged and no staging folder is left behind. Blocking: call it off the main thread.
    QString install(const QByteArray& archive, const QString& signature) const;

    // Semantic-version precedence (build metadata ignored; a leading "v" allowed): negative, zero or
    // positive; nothing when either text is not a semantic version.
    static std::optional<int> compareVersions(QStringView left, QStringView right);
    static QString platformKey() { return QStringLiteral("linux-x86_64"); }
    // The file at the top of every release tree; a folder without it is never replaced.
    static QString treeMarker() { return QStringLiteral(".tamrel-release"); }

private:
    QString replaceTree(const QByteArray& archive) const;

    Settings m_settings;
};

} // namespace tamrel::host
