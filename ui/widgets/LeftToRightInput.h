#pragma once

class QLineEdit;

namespace tamrel::ui {

// Makes `input` read left to right whatever it holds: emails, codes and secrets, whose bullets must not
// stand at the right for a password written in Arabic (that would tell its script). A plain QLineEdit takes
// its text direction from its content even when its layout direction is left to right.
void keepLeftToRight(QLineEdit* input);

} // namespace tamrel::ui
