/*
 * Decides which tabs exist and which one shows; a remembered "teams" falls back to "vault" while
 * the list has no teams tab.
 */
#include "ui/shell/Tabs.h"

namespace tamrel::ui {

QStringList frameTabs(bool hasSharedVaults)
{
    QStringList tabs{QStringLiteral("vault"), QStringLiteral("generator")};
    if (hasSharedVaults)
        tabs.append(QStringLiteral("teams"));
    tabs.append(QStringLiteral("settings"));
    return tabs;
}

QString visibleTab(const QString& remembered, const QStringList& tabs)
{
    return tabs.contains(remembered) ? remembered : QStringLiteral("vault");
}

} // namespace tamrel::ui
