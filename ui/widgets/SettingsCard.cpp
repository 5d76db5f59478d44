/*
 * Builds a card from a heading, a description and a body layout, and makes Enter in its line edits
 * call one submit handler. setSubmitHandler connects the edits already there, and childEvent
 * schedules another look when a child arrives. Both rely on watchLineEdits, which can run again
 * without harm because it marks the edits it has connected.
 */
#include "ui/widgets/SettingsCard.h"

#include <QChildEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace tamrel::ui {

SettingsCard::SettingsCard(QWidget* parent) : QFrame(parent)
{
    setProperty("role", QStringLiteral("card"));
    m_title = new QLabel(this);
    m_title->setProperty("role", QStringLiteral("heading"));
    m_title->setWordWrap(true);
    m_description = new QLabel(this);
    m_description->setProperty("role", QStringLiteral("muted"));
    m_description->setWordWrap(true);
    m_description->hide();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(8);
    column->addWidget(m_title);
    column->addWidget(m_description);
    m_body = new QVBoxLayout;
    m_body->setSpacing(12);
    column->addSpacing(4);
    column->addLayout(m_body);
}

void SettingsCard::setTitle(const QString& title)
{
    m_title->setText(title);
    setAccessibleName(title);
}

void SettingsCard::setDescription(const QString& description)
{
    m_description->setText(description);
    m_description->setVisible(!description.isEmpty());
}

void SettingsCard::setSubmitHandler(std::function<void()> submit)
{
    m_submit = std::move(submit);
    watchLineEdits();
}

void SettingsCard::childEvent(QChildEvent* event)
{
    QFrame::childEvent(event);
    // Inputs are usually added after the handler; look again once the new child is fully built.
    if (event->added() && m_submit)
        QTimer::singleShot(0, this, &SettingsCard::watchLineEdits);
}

void SettingsCard::watchLineEdits()
{
    for (QLineEdit* edit : findChildren<QLineEdit*>()) {
        // An edit without the mark reads as false and goes on to be connected. Without this check
        // each new look would add a connection, and one Enter would submit several times.
        if (edit->property("tamrelSubmits").toBool())
            continue;
        edit->setProperty("tamrelSubmits", true);
        // The handler is read when Enter is pressed, so a replaced one takes effect without
        // reconnecting and an empty one does nothing.
        connect(edit, &QLineEdit::returnPressed, this, [this] {
            if (m_submit)
                m_submit();
        });
    }
}

} // namespace tamrel::ui

#include "moc_SettingsCard.cpp"
