#pragma once

#include "ui/vault/AvatarChoice.h"

#include <QFont>
#include <QRect>

class QPainter;

namespace tamrel::ui {

// Draws an avatar into `square` (rounded corners): the letter in bold, a symbol or brand mark at 55 % of
// the square, or an emoji at 1.4 times `font`'s size on the muted colour of the theme (`dark`).
void paintAvatar(QPainter& painter, const QRect& square, const AvatarChoice& avatar, const QFont& font, bool dark);

// Draws the importance dot of rank 0..3 (a circle of `diameter` px with a faint dark ring) centred on
// `center`.
void paintImportanceDot(QPainter& painter, const QPointF& center, int rank, qreal diameter = 10);

} // namespace tamrel::ui
