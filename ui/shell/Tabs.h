#pragma once

#include <QStringList>

namespace tamrel::ui {

// The tabs of the unlocked frame in order: "vault", "generator", "teams" (only with a shared collection),
// "settings".
QStringList frameTabs(bool hasSharedVaults);

// The tab to show for a remembered one: itself when it is in `tabs`, else "vault".
QString visibleTab(const QString& remembered, const QStringList& tabs);

} // namespace tamrel::ui
