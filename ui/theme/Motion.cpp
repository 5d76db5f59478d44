/*
 * An environment value of 1 forces reduced motion; anything else defers to Qt's two effect flags.
 */
#include "ui/theme/Motion.h"

#include <QApplication>

namespace tamrel::ui {

bool reducedMotion()
{
    if (qEnvironmentVariableIntValue("TAMREL_REDUCED_MOTION") == 1)
        return true;
    return !QApplication::isEffectEnabled(Qt::UI_General) || !QApplication::isEffectEnabled(Qt::UI_AnimateMenu);
}

} // namespace tamrel::ui
