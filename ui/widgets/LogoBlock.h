#pragma once

#include <QWidget>

class QLabel;

namespace tamrel::ui {

class ScreenContext;

// The logo picture (36 px) beside the product name in bold and, with the company line, the muted
// `byMorvane` under it. Re-reads its text when the dictionary changes. Main thread only.
class LogoBlock : public QWidget
{
    Q_OBJECT

public:
    LogoBlock(ScreenContext& context, bool companyLine, QWidget* parent = nullptr);

    // White text, for the deep green brand panel.
    void setOnDark(bool onDark);

private:
    void retranslate();

    ScreenContext& m_context;
    QLabel* m_company = nullptr;
};

} // namespace tamrel::ui
