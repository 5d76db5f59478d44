/*
 * Shows two muted text lines and a sign-out button, with refresh() as the one place that writes
 * their texts and the button's state. It runs at the end of construction, on a tray change and
 * whenever the context reports a new busy state or dictionary. A click is only passed on as
 * signOutRequested().
 */
#include "ui/settings/GeneralCard.h"

#include "ui/context/ScreenContext.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tamrel::ui {

GeneralCard::GeneralCard(ScreenContext& context, QWidget* parent) : SettingsCard(parent), m_context(context)
{
    setObjectName(QStringLiteral("generalCard"));
    for (QLabel** line : {&m_autoLock, &m_trayNote}) {
        *line = new QLabel(this);
        (*line)->setProperty("role", QStringLiteral("muted"));
        (*line)->setWordWrap(true);
        body()->addWidget(*line);
    }
    m_autoLock->setObjectName(QStringLiteral("autoLock"));
    m_trayNote->setObjectName(QStringLiteral("trayNote"));
    m_signOut = new QPushButton(this);
    m_signOut->setObjectName(QStringLiteral("settingsSignOut"));
    body()->addWidget(m_signOut, 0, Qt::AlignLeading);
    connect(m_signOut, &QPushButton::clicked, this, &GeneralCard::signOutRequested);
    connect(&m_context, &ScreenContext::busyChanged, this, &GeneralCard::refresh);
    connect(&m_context, &ScreenContext::dictionaryChanged, this, &GeneralCard::refresh);
    // Has to follow the creation of the widgets: refresh() writes to both labels and the button,
    // which are null before.
    refresh();
}

void GeneralCard::setTrayAvailable(bool available)
{
    m_trayAvailable = available;
    refresh();
}

void GeneralCard::refresh()
{
    const Dictionary& texts = m_context.dictionary();
    setTitle(texts.text(QStringLiteral("settings")));
    m_autoLock->setText(texts.text(QStringLiteral("autoLock")));
    m_trayNote->setText(texts.text(m_trayAvailable ? QStringLiteral("trayNote") : QStringLiteral("trayNoteNoTray")));
    m_signOut->setText(texts.text(QStringLiteral("signOut")));
    m_signOut->setAccessibleName(m_signOut->text());
    // busyChanged leads back here, so the button returns when the work ends.
    m_signOut->setEnabled(!m_context.busy());
}

} // namespace tamrel::ui

#include "moc_GeneralCard.cpp"
