#pragma once

#include "engine/VaultEngine.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

class QLabel;
class QPushButton;

namespace tamrel::ui {

class AuthForm;
class LabelledField;
class ScreenContext;

// The screen of the "signed-out" state: email and master password, with the device-limit "replace" flow
// and, after the server ended this computer's session, a notice saying so.
class SignInScreen : public QWidget
{
    Q_OBJECT

public:
    SignInScreen(ScreenContext& context, bool signedOutNotice, QWidget* parent = nullptr);

private:
    void retranslate();
    void refresh();
    bool canSubmit() const;
    void submit();
    QCoro::Task<> signIn(engine::SignInRequest request);

    ScreenContext& m_context;
    AuthForm* m_form;
    QLabel* m_notice;
    LabelledField* m_email;
    LabelledField* m_master;
    QPushButton* m_submit;
    QLabel* m_privacy;
};

} // namespace tamrel::ui
