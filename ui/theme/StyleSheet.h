#pragma once

#include <QString>

namespace tamrel::ui {

// The application-wide style sheet, generated from the named colours of the theme and the root text size.
// Widgets choose their look with dynamic properties: buttons `variant` ("primary", "outline", "link",
// "icon", "nav", "bottomTab", "danger-link", "dangerOutline") and `buttonSize` ("large"; not `size`, which is
// QWidget's own property); labels `role` ("title", "heading", "subtitle", "muted", "danger", "success",
// "warningBox", "status", "tabName"); line edits `mono` and `pinInput`; frames `role` ("card", "sidebar", "topbar",
// "bottomNav", "drawer", "offlineBanner", "updateBanner", "badge").
// `remPx`: the pixel size of 1rem (the root font size); `imageFolder`: where StyleImages wrote the
// pictures inside controls (none are drawn when it is empty).
QString applicationStyleSheet(bool dark, qreal remPx, const QString& imageFolder = QString());

// The family names of the embedded fonts, as the style sheet and the font loader use them.
QString sansFamily();
QString monoFamily();

} // namespace tamrel::ui
