#pragma once

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QPushButton;

namespace tamrel::ui {

class AuthForm;
class LabelledField;
class ScreenContext;

// The screen of the "locked" state: the vault PIN when one is set up on this computer, else the master
// password; the platform key when the status offers it; and signing out.
class UnlockScreen : public QWidget
{
    Q_OBJECT

public:
    explicit UnlockScreen(ScreenContext& context, QWidget* parent = nullptr);

private:
    LabelledField* currentField() const;
    void statusChanged();
    void setPinMode(bool pinMode);
    void refresh();
    bool canSubmit() const;
    void submit();
    QCoro::Task<> unlock(QString value, bool pinMode);
    QCoro::Task<> unlockWithHello();
    QCoro::Task<> signOut();

    ScreenContext& m_context;
    bool m_pinMode;
    bool m_statusPin;
    std::optional<qint64> m_attemptsLeft;

    AuthForm* m_form;
    QPushButton* m_hello;
    QLabel* m_offlineHelloHint;
    QLabel* m_or;
    LabelledField* m_pin;
    LabelledField* m_master;
    QLabel* m_attempts;
    QLabel* m_offlinePinHint;
    QPushButton* m_submit;
    QPushButton* m_toggleMode;
    QPushButton* m_signOut;
};

} // namespace tamrel::ui
