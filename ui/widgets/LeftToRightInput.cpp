#include "ui/widgets/LeftToRightInput.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace tamrel::ui {

void keepLeftToRight(QLineEdit* input)
{
    input->setLayoutDirection(Qt::LeftToRight);
    input->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter);
    // The direction key is the only way to fix a line edit's text direction. It is handed to the widget
    // itself rather than posted, so the application's event filters do not count it as the user's activity.
    QKeyEvent directionKey(QEvent::KeyPress, Qt::Key_Direction_L, Qt::NoModifier);
    static_cast<QObject*>(input)->event(&directionKey);
}

} // namespace tamrel::ui
