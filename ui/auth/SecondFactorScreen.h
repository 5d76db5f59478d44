#pragma once

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QPushButton;

namespace tamrel::ui {

class AuthForm;
class AutoSubmit;
class LabelledField;
class ScreenContext;

// The screen of the "two-factor" state: the vault PIN of a known device, an authenticator or backup code,
// or a code sent by email, with links between the ways the status's methods allow.
class SecondFactorScreen : public QWidget
{
    Q_OBJECT

public:
    enum class Mode { Pin, Code, Email };

    explicit SecondFactorScreen(ScreenContext& context, QWidget* parent = nullptr);

private:
    // "code" while the PIN is chosen but no longer offered.
    Mode effectiveMode() const;
    bool offers(const QString& method) const;
    void switchTo(Mode mode);
    void configureInput(Mode mode);
    void refresh();
    void submit();
    void sendCode();
    QCoro::Task<> answer(QString value, Mode mode);
    QCoro::Task<> requestEmailCode();

    ScreenContext& m_context;
    Mode m_mode;
    std::optional<Mode> m_inputMode;
    std::optional<qint64> m_attemptsLeft;
    bool m_emailSent = false;

    AuthForm* m_form;
    QLabel* m_hint;
    LabelledField* m_code;
    AutoSubmit* m_autoSubmit;
    QLabel* m_attempts;
    QPushButton* m_submit;
    QPushButton* m_send;
    QPushButton* m_usePin;
    QPushButton* m_useAppCode;
    QPushButton* m_useEmailCode;
};

} // namespace tamrel::ui
