#pragma once

#include <QObject>

class QDBusPendingCallWatcher;
class QDBusVariant;
class QPalette;

namespace tamrel::ui {

// Whether the desktop prefers a dark interface: the freedesktop portal's org.freedesktop.appearance
// "color-scheme" setting (1 is dark) read over the session bus and followed while it changes; when the
// portal does not answer, the lightness of the palette the application started with. Main thread only.
class SystemColorScheme : public QObject
{
    Q_OBJECT

public:
    // Asks the portal at once; until it answers (a short timeout), and when it cannot, `paletteIsDark` (the
    // lightness of the palette the application started with) stands.
    explicit SystemColorScheme(bool paletteIsDark, QObject* parent = nullptr);

    // Whether `palette` is dark: its window darker than its text.
    static bool isDarkPalette(const QPalette& palette);

    bool prefersDark() const { return m_dark; }

Q_SIGNALS:
    void changed(bool dark);

private Q_SLOTS:
    void onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    void onReadFinished(QDBusPendingCallWatcher* watcher);
    void setDark(bool dark);

    bool m_dark = false;
};

} // namespace tamrel::ui
