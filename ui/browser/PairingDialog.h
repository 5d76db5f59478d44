#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

namespace tamrel::ui {

class Dictionary;

// The question whether a browser may pair: its name and the code its extension shows, Confirm and Refuse.
// A window of its own whose title carries the code, so that the user (and a test driving the desktop) can
// tell which request it answers. Confirm is the default button, but only after a moment: a key pressed for
// another window as this one appears must not confirm it. Closing it refuses. Main thread only.
class PairingDialog : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kConfirmDelayMs = 1000;

    PairingDialog(const Dictionary& texts, const QString& browser, const QString& code, QWidget* parent = nullptr);

    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* refuseButton() const { return m_refuse; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPushButton* m_confirm = nullptr;
    QPushButton* m_refuse = nullptr;
    bool m_armed = false;
};

} // namespace tamrel::ui
