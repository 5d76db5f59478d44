#pragma once

#include <QColor>
#include <QIcon>

namespace tamrel::ui {

// The interface's pictograms: simple outline shapes on a 24-unit grid, drawn here so they need no asset
// and scale to any size.
enum class IconName { Sun, Moon, Globe, Lock, Exit, Vault, Key, People, Gear, Close, Check, Plus, Search, Star };

// `color` for the normal state (half transparent when disabled); `mirrored` flips it left to right, for
// icons that point along the reading direction under right-to-left.
QIcon makeIcon(IconName name, const QColor& color, bool mirrored = false);

} // namespace tamrel::ui
