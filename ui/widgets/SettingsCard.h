#pragma once

#include <QFrame>

#include <functional>

class QLabel;
class QVBoxLayout;

namespace tamrel::ui {

// A rounded card with a level-two heading, an optional muted description and its content. With a submit
// handler it behaves as a form: Enter in any of its line edits submits. Main thread only.
class SettingsCard : public QFrame
{
    Q_OBJECT

public:
    explicit SettingsCard(QWidget* parent = nullptr);

    void setTitle(const QString& title);
    // An empty description hides it.
    void setDescription(const QString& description);
    // Where the card's content goes.
    QVBoxLayout* body() const { return m_body; }
    // Called when Enter is pressed in a line edit of the card (those present now and added later).
    void setSubmitHandler(std::function<void()> submit);

protected:
    void childEvent(QChildEvent* event) override;

private:
    void watchLineEdits();

    QLabel* m_title = nullptr;
    QLabel* m_description = nullptr;
    QVBoxLayout* m_body = nullptr;
    std::function<void()> m_submit;
};

} // namespace tamrel::ui
