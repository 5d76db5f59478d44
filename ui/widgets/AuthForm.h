#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tamrel::ui {

// The frame of the sign-in, second-factor and unlock screens: a large level-one heading, an optional
// subtitle, and a column of rows. Enter in any of its inputs submits, as a web form does: only while
// the submit button (when one is set) is enabled.
class AuthForm : public QWidget
{
    Q_OBJECT

public:
    explicit AuthForm(QWidget* parent = nullptr);

    void setTitle(const QString& title);
    // An empty subtitle is hidden.
    void setSubtitle(const QString& subtitle);

    // Adds a row; every line edit inside it submits on Enter.
    void addRow(QWidget* row);
    void addRow(QWidget* row, Qt::Alignment alignment);
    // Pressing `button` submits; Enter submits only while it is enabled and shown.
    void setSubmitButton(QPushButton* button);
    // Marks the row where the layout's messages line belongs: beside the actions its errors are about.
    void addMessagesPlace();
    // Puts `line` at the marked row; false when the form has none.
    bool placeMessages(QWidget* line);

public Q_SLOTS:
    // Submits unconditionally, as a script asking the form to submit.
    void requestSubmit();

Q_SIGNALS:
    void submitted();

private:
    void submitFromKeyboard();
    void watchInputs(QWidget* row);

    QLabel* m_title;
    QLabel* m_subtitle;
    QVBoxLayout* m_rows;
    QVBoxLayout* m_messagesPlace = nullptr;
    QPointer<QPushButton> m_submit;
};

} // namespace tamrel::ui
