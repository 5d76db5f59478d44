#pragma once

#include <QString>
#include <QTemporaryDir>

namespace tamrel::ui {

// The pictures the style sheet draws inside controls (a check box's mark, a select's arrow), tinted with the
// named colours of both themes. A style sheet can only name image files, so they are written once into a
// private temporary folder that lives as long as this object. Main thread only.
class StyleImages
{
public:
    StyleImages();

    // The folder to hand to applicationStyleSheet; empty when it could not be written, and the controls
    // then go without their pictures.
    QString folder() const { return m_folder; }

private:
    QTemporaryDir m_dir;
    QString m_folder;
};

// The file name, inside the folder, of `picture` ("check", "chevron-down") for one theme.
QString styleImageName(const QString& picture, bool dark);

} // namespace tamrel::ui
