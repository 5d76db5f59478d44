#pragma once

#include <QFont>
#include <QString>

namespace tamrel::ui {

// Registers every font file embedded under `directory` (":/fonts") with the application. Gives whether the
// interface family (IBM Plex Sans Arabic) is now available; without it the system's interface font stays.
// Main thread only, after the QGuiApplication exists.
bool registerEmbeddedFonts(const QString& directory = QStringLiteral(":/fonts"));

// The factor of a text size: "small" 0.875, "default" 1, "large" 1.125, "larger" 1.25; 1 for anything else.
qreal textSizeFactor(const QString& size);

// The root font for text size `factor` (1 is the default size): the embedded interface family when it was
// registered, else the system's interface font, at `factor` times the base pixel size.
QFont rootFont(qreal factor);
// The pixel size of 1rem at `factor`.
qreal remPixels(qreal factor);

// The fixed-width font for values (passwords, codes, PINs) at `pixelSize`: JetBrains Mono when embedded,
// else the system's fixed-width font.
QFont monoFont(int pixelSize);

} // namespace tamrel::ui
