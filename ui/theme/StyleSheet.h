#pragma once

#include <QString>

namespace tamrel::ui {

// The application-wide style sheet, generated from the named colours of the theme and the root text size.
// Widgets choose their look with dynamic properties: buttons `variant` ("primary", "outline", "link",
// "icon", "nav", "tab", "danger-link") and `size` ("large"); labels `role` ("title", "heading", "subtitle",
// "muted", "danger", "success", "warningBox", "status"); line edits `mono` and `pinInput`; frames `role`
// ("card", "sidebar", "topbar", "bottomNav", "drawer", "offlineBanner", "updateBanner", "badge").
// `remPx`: the pixel size of 1rem (the root font size).
QString applicationStyleSheet(bool dark, qreal remPx);

// The family names of the embedded fonts, as the style sheet and the font loader use them.
QString sansFamily();
QString monoFamily();

} // namespace tamrel::ui
