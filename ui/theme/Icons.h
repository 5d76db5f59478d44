#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

namespace tamrel::ui {

// The interface's pictograms, compiled in as :/icons/<name>.svg under their published kebab-case names
// ("log-out", "building-2"). Each is drawn in one colour: the SVG's currentColor becomes `color`. The icons
// scale to any size and device pixel ratio; rendered pixmaps are kept in QPixmapCache per name, colour,
// size and mode, so asking again for the same icon is cheap. Main thread only (QPixmapCache).

// The named icon in `color`; a null icon when no icon has that name.
QIcon icon(const QString& name, const QColor& color);

// The same icon flipped left to right, for pictograms that point along the reading direction (exit,
// arrows) in right-to-left layouts.
QIcon mirroredIcon(const QString& name, const QColor& color);

// `icon` in left-to-right layouts, `mirroredIcon` in right-to-left ones.
QIcon directionalIcon(const QString& name, const QColor& color, Qt::LayoutDirection direction);

// The pictograms the frame and the shared widgets use, by role rather than by file name.
enum class IconName { Sun, Moon, Globe, Lock, Exit, Vault, Key, People, Gear, Close, Check, Plus, Search, Star };

// `name`'s pictogram in `color`; `mirrored` flips it for right-to-left reading direction.
QIcon makeIcon(IconName name, const QColor& color, bool mirrored = false);

// `name`'s pictogram for a button whose label is `textColor`, and `disabledTextColor` while it is disabled:
// the icon reads as part of the label in every state.
QIcon makeButtonIcon(IconName name, const QColor& textColor, const QColor& disabledTextColor);

// A single 24x24 SVG path (a brand mark) filled with `color`; a null icon for empty path data.
QIcon pathIcon(const QString& pathData, const QColor& color);

} // namespace tamrel::ui
