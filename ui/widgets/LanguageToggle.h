#pragma once

#include <QPushButton>

namespace tamrel::ui {

class ScreenContext;

// The button labelled `languageToggle` with a globe and the other language's own name ("English" while the
// interface is Arabic, "العربية" otherwise); pressing it switches to that language. Main thread only.
class LanguageToggle : public QPushButton
{
    Q_OBJECT

public:
    explicit LanguageToggle(ScreenContext& context, QWidget* parent = nullptr);

    // "en" while the interface is Arabic, else "ar".
    QString otherLanguage() const;

private:
    void refresh();

    ScreenContext& m_context;
};

} // namespace tamrel::ui
