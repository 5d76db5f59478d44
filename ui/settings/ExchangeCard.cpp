/*
 * Offers two buttons that open the import and the export dialog, with one dialog at a time across
 * both. The buttons follow the session: they are brought up to date whenever the language or the
 * status changes. Two pointers record the open dialog; they are set on opening, cleared when the
 * dialog finishes, and tested before either one opens.
 */
#include "ui/settings/ExchangeCard.h"

#include "ui/context/RootContext.h"
#include "ui/settings/ExportDialog.h"
#include "ui/settings/ImportDialog.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace tamrel::ui {

ExchangeCard::ExchangeCard(RootContext& root, QWidget* parent) : SettingsCard(parent), m_root(root)
{
    setObjectName(QStringLiteral("exchangeCard"));
    m_import = new QPushButton(this);
    m_import->setObjectName(QStringLiteral("importOpen"));
    m_export = new QPushButton(this);
    m_export->setObjectName(QStringLiteral("exportOpen"));
    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addWidget(m_import);
    actions->addWidget(m_export);
    actions->addStretch();
    body()->addLayout(actions);
    connect(m_import, &QPushButton::clicked, this, &ExchangeCard::openImport);
    connect(m_export, &QPushButton::clicked, this, &ExchangeCard::openExport);
    connect(&m_root, &ScreenContext::dictionaryChanged, this, &ExchangeCard::retranslate);
    connect(&m_root, &ScreenContext::statusChanged, this, &ExchangeCard::retranslate);
    retranslate();
}

void ExchangeCard::retranslate()
{
    const Dictionary& texts = m_root.dictionary();
    setTitle(texts.text(QStringLiteral("exchange.title")));
    setDescription(texts.text(QStringLiteral("exchange.description")));
    m_import->setText(texts.text(QStringLiteral("exchange.import")));
    m_import->setAccessibleName(m_import->text());
    m_export->setText(texts.text(QStringLiteral("exchange.export")));
    m_export->setAccessibleName(m_export->text());
    // The dialogs take the engine by reference, so its presence counts as well as the unlocked
    // state.
    const bool open = m_root.engine() && m_root.status().state == engine::SessionState::Unlocked;
    m_import->setEnabled(open);
    m_export->setEnabled(open);
}

void ExchangeCard::openImport()
{
    // Tested here as well as by the buttons' state, because this method is public and can be
    // called directly.
    if (!m_root.engine() || m_importDialog || m_exportDialog)
        return;
    m_importDialog = new ImportDialog(m_root, *m_root.engine(), this);
    m_importDialog->setAttribute(Qt::WA_DeleteOnClose);
    // Deleted later; from now on the card may open another.
    connect(m_importDialog, &QDialog::finished, this, [this] { m_importDialog = nullptr; });
    // open() returns at once, so the pointer is what remembers the dialog until it finishes.
    m_importDialog->open();
}

void ExchangeCard::openExport()
{
    if (!m_root.engine() || m_importDialog || m_exportDialog)
        return;
    m_exportDialog = new ExportDialog(m_root, *m_root.engine(), this);
    m_exportDialog->setAttribute(Qt::WA_DeleteOnClose);
    // Without this the pointer would keep blocking both actions until the closed dialog is really
    // deleted.
    connect(m_exportDialog, &QDialog::finished, this, [this] { m_exportDialog = nullptr; });
    m_exportDialog->open();
}

void ExchangeCard::reset()
{
    if (m_importDialog)
        m_importDialog->close();
    if (m_exportDialog)
        m_exportDialog->close();
}

} // namespace tamrel::ui

#include "moc_ExchangeCard.cpp"
