#include "host/TrayMenu.h"

#include "host/HostCommands.h"
#include "host/HostEvents.h"

#include <QAction>
#include <QGuiApplication>
#include <QJsonObject>
#include <QList>
#include <QMenu>

namespace tamrel::host {
namespace {

// Counts code points, as the page's languages do: a character outside the BMP is one, not two units.
QString firstCharacters(const QString& text, int count)
{
    qsizetype units = 0;
    for (int seen = 0; seen < count && units < text.size(); ++seen) {
        const bool pair =
            text.at(units).isHighSurrogate() && units + 1 < text.size() && text.at(units + 1).isLowSurrogate();
        units += pair ? 2 : 1;
    }
    return text.left(units);
}

QString literalLabel(QString text)
{
    return text.replace(u'&', QStringLiteral("&&"));
}

} // namespace

TrayMenu::TrayMenu(HostEvents& events, std::function<void()> showMainWindow, std::function<void()> quit,
                   QObject* parent)
    : QObject(parent), m_events(events), m_showMainWindow(std::move(showMainWindow)), m_quit(std::move(quit)),
      m_menu(std::make_unique<QMenu>())
{
    const auto addItem = [this](const QString& id, const QString& label) {
        QAction* action = m_menu->addAction(label);
        action->setObjectName(id);
        connect(action, &QAction::triggered, this, [this, id] { choose(id); });
    };
    addItem(QStringLiteral("open"), QStringLiteral("فتح Tamrel"));
    addItem(QStringLiteral("lock"), QStringLiteral("قفل الآن"));
    m_menu->addSeparator();
    addItem(QStringLiteral("quit"), QStringLiteral("خروج"));

    m_icon = std::make_unique<QSystemTrayIcon>(QGuiApplication::windowIcon());
    m_icon->setToolTip(QStringLiteral("Tamrel"));
    m_icon->setContextMenu(m_menu.get());
    connect(m_icon.get(), &QSystemTrayIcon::activated, this, &TrayMenu::activated);
    // Without a tray host (some desktops, plain X servers) the icon stays hidden until one appears; the
    // window and the shortcut still work, so that is no reason to stop.
    m_icon->show();
}

TrayMenu::~TrayMenu() = default;

void TrayMenu::registerCommands(HostCommands& commands)
{
    const QList<HostCommands::Argument> arguments{
        {QStringLiteral("open")}, {QStringLiteral("lock")}, {QStringLiteral("quit")}};
    commands.addSync(QStringLiteral("tray_labels"), arguments, [this](const QJsonObject& given) {
        return setLabels(given.value(QStringLiteral("open")).toString(), given.value(QStringLiteral("lock")).toString(),
                         given.value(QStringLiteral("quit")).toString());
    });
}

CommandResult TrayMenu::setLabels(const QString& open, const QString& lock, const QString& quit)
{
    // A QAction's text cannot be refused, so unlike a native menu nothing here can fail.
    item(QStringLiteral("open"))->setText(literalLabel(firstCharacters(open, labelLimit)));
    item(QStringLiteral("lock"))->setText(literalLabel(firstCharacters(lock, labelLimit)));
    item(QStringLiteral("quit"))->setText(literalLabel(firstCharacters(quit, labelLimit)));
    return CommandResult::success();
}

QAction* TrayMenu::item(const QString& id) const
{
    const QList<QAction*> actions = m_menu->actions();
    for (QAction* action : actions) {
        if (!action->isSeparator() && action->objectName() == id)
            return action;
    }
    return nullptr;
}

void TrayMenu::choose(const QString& id)
{
    if (id == QStringLiteral("open")) {
        m_showMainWindow();
    } else if (id == QStringLiteral("lock")) {
        m_events.emitLock(QStringLiteral("tray"));
    } else if (id == QStringLiteral("quit")) {
        // The page locks on the event before the process goes; no confirmation is asked.
        m_events.emitLock(QStringLiteral("quit"));
        m_quit();
    }
}

void TrayMenu::activated(QSystemTrayIcon::ActivationReason reason)
{
    // Trigger is the completed left click; right clicks open the menu, double clicks and others are ignored.
    if (reason == QSystemTrayIcon::Trigger)
        m_showMainWindow();
}

} // namespace tamrel::host

#include "moc_TrayMenu.cpp"
