/*
 * Takes the user's choices for an export, gathers the vault's content and writes it to a file the
 * user names. The save button leads through chooseFile to exportTo, a coroutine on the main thread
 * that hands the encoding and writing to a worker. canExport decides whether an export may start,
 * and refresh shows that answer on the widgets after a change to the format, the passwords, the
 * CSV checkbox or m_working. While m_working is set, no second export can start.
 */
#include "ui/settings/ExportDialog.h"

#include "crypto/AccountKeys.h"
#include "crypto/SecretBytes.h"
#include "engine/VaultEngine.h"
#include "exchange/ExportContent.h"
#include "exchange/ExportCsv.h"
#include "exchange/ExportFile.h"
#include "exchange/ExportKdbx.h"
#include "exchange/TamrelExport.h"
#include "exchange/kdbx/KdbxWriter.h"
#include "ui/context/Guarded.h"
#include "ui/context/ScreenContext.h"
#include "ui/i18n/ErrorTexts.h"
#include "ui/i18n/LeftToRight.h"
#include "ui/i18n/TextTemplate.h"
#include "ui/widgets/ChoiceButton.h"
#include "ui/widgets/LabelledField.h"
#include "ui/widgets/StyleProperty.h"
#include "ui/widgets/SwitchButton.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <optional>

namespace tamrel::ui {
namespace {

// An empty `failure` means that the file was written. The struct keeps that apart from the empty
// optional that guarded can give to exportTo.
struct Written
{
    std::optional<exchange::ImportError> failure;
};

// Encrypts (for the encrypted formats: a key derivation of seconds) and writes, on a worker thread.
Written encryptAndWrite(const exchange::ExportContent& content, ExportDialog::Format format, const QString& password,
                        const QString& path)
{
    QByteArray bytes;
    try {
        switch (format) {
        case ExportDialog::Format::Csv:
            bytes = exchange::exportCsv(content);
            break;
        case ExportDialog::Format::Tamrel:
            // The account's default cost: an export password deserves the master password's protection.
            bytes = exchange::writeTamrelExport(content, password, crypto::KdfParams::defaults());
            break;
        case ExportDialog::Format::Kdbx: {
            const exchange::KdbxCredentials credentials{password, std::nullopt};
            bytes = exchange::writeKdbx(exchange::kdbxContentFromExport(content), credentials,
                                        exchange::KdbxCipher::ChaCha20, exchange::KdbxArgon2Parameters{});
            break;
        }
        }
    } catch (const std::exception& error) {
        // An encoder's exception becomes a plain value here, so exportTo has a single kind of
        // write failure to handle.
        return {exchange::ImportError{QStringLiteral("write_failed"), QString::fromUtf8(error.what())}};
    }
    // Stops before any file is created when an encoder produced nothing.
    if (bytes.isEmpty())
        return {exchange::ImportError{QStringLiteral("write_failed"), QStringLiteral("nothing to write")}};
    std::optional<exchange::ImportError> failed = exchange::writePrivateFile(path, bytes);
    // Runs whether or not the write succeeded, which is why the result is kept in a variable
    // first; for CSV these bytes hold readable passwords.
    crypto::wipeBytes(bytes);
    return {failed};
}

} // namespace

ExportDialog::ExportDialog(ScreenContext& context, engine::VaultEngine& vault, QWidget* parent)
    : FittedDialog(parent), m_context(context), m_vault(vault)
{
    setObjectName(QStringLiteral("exportDialog"));
    m_formatLabel = new QLabel(this);
    body()->addWidget(m_formatLabel);
    m_formats = new QButtonGroup(this);
    m_formats->setExclusive(true);
    auto* formats = new QVBoxLayout;
    formats->setSpacing(6);
    for (const auto& [format, id] :
         {std::pair{Format::Tamrel, "exportFormat-tamrel"}, std::pair{Format::Kdbx, "exportFormat-kdbx"},
          std::pair{Format::Csv, "exportFormat-csv"}}) {
        auto* choice = new ChoiceButton(ChoiceButton::Role::Radio, this);
        choice->setObjectName(QLatin1String(id));
        // A ring marks the chosen one, as for the text sizes, on a single line.
        choice->setProperty("variant", QStringLiteral("optionChoice"));
        // Checked before the handler below is connected: setFormat uses the password fields, the
        // checkbox and the result line, which do not exist yet.
        choice->setChecked(format == m_format);
        // The format's number serves as the button's id, by which formatButton finds it again.
        m_formats->addButton(choice, int(format));
        formats->addWidget(choice);
        connect(choice, &ChoiceButton::toggled, this, [this, format](bool on) {
            if (on)
                setFormat(format);
        });
    }
    body()->addLayout(formats);

    auto* shared = new QHBoxLayout;
    m_sharedLabel = new QLabel(this);
    m_sharedLabel->setWordWrap(true);
    m_shared = new SwitchButton(this);
    m_shared->setObjectName(QStringLiteral("exportIncludeShared"));
    m_sharedLabel->setBuddy(m_shared);
    shared->addWidget(m_sharedLabel, 1);
    shared->addWidget(m_shared);
    body()->addLayout(shared);

    m_password = new LabelledField(QStringLiteral("exportPassword"), LabelledField::Kind::Password, this);
    m_repeat = new LabelledField(QStringLiteral("exportPasswordAgain"), LabelledField::Kind::Password, this);
    m_mismatch = new QLabel(this);
    m_mismatch->setObjectName(QStringLiteral("exportMismatch"));
    setStyleProperty(m_mismatch, "role", QStringLiteral("danger"));
    m_mismatch->setWordWrap(true);
    m_csvRisk = new QLabel(this);
    m_csvRisk->setObjectName(QStringLiteral("exportCsvRisk"));
    setStyleProperty(m_csvRisk, "role", QStringLiteral("danger"));
    m_csvRisk->setWordWrap(true);
    m_csvConfirm = new QCheckBox(this);
    m_csvConfirm->setObjectName(QStringLiteral("exportCsvConfirm"));
    m_result = new QLabel(this);
    m_result->setObjectName(QStringLiteral("exportResult"));
    m_result->setWordWrap(true);
    // The line can show a file path, whose characters must not be taken for rich text.
    m_result->setTextFormat(Qt::PlainText);
    m_result->hide();
    for (QWidget* widget :
         {static_cast<QWidget*>(m_password), static_cast<QWidget*>(m_repeat), static_cast<QWidget*>(m_mismatch),
          static_cast<QWidget*>(m_csvRisk), static_cast<QWidget*>(m_csvConfirm), static_cast<QWidget*>(m_result)})
        body()->addWidget(widget);
    body()->addStretch();

    m_close = new QPushButton(this);
    m_close->setObjectName(QStringLiteral("exportClose"));
    m_export = new QPushButton(this);
    m_export->setObjectName(QStringLiteral("exportSave"));
    setStyleProperty(m_export, "variant", QStringLiteral("primary"));
    footer()->addWidget(m_close);
    footer()->addWidget(m_export);

    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_export, &QPushButton::clicked, this, &ExportDialog::chooseFile);
    connect(m_csvConfirm, &QCheckBox::toggled, this, &ExportDialog::refresh);
    for (LabelledField* field : {m_password, m_repeat})
        connect(field->input(), &QLineEdit::textChanged, this, &ExportDialog::refresh);
    connect(&m_context, &ScreenContext::dictionaryChanged, this, &ExportDialog::retranslate);
    // Also sets the first visibility and enabled state, through refresh, so every widget has to
    // exist by now.
    retranslate();
}

// The cast holds because the constructor puts only ChoiceButtons in the group, one for each
// format.
ChoiceButton* ExportDialog::formatButton(Format format) const
{
    return static_cast<ChoiceButton*>(m_formats->button(int(format)));
}

void ExportDialog::setFormat(Format format)
{
    m_format = format;
    // A direct call checks the button here, and its toggled signal calls this method once more. By
    // then the button is checked, so the second call goes no deeper.
    if (!formatButton(format)->isChecked())
        formatButton(format)->setChecked(true);
    // Acceptance of the risk is for one choice of CSV, not for later ones.
    if (format != Format::Csv)
        m_csvConfirm->setChecked(false);
    // The line speaks of the last attempt, so it goes when the format is set again.
    m_result->hide();
    refresh();
}

void ExportDialog::retranslate()
{
    const Dictionary& texts = m_context.dictionary();
    setHeading(texts.text(QStringLiteral("exchange.exportTitle")));
    m_formatLabel->setText(texts.text(QStringLiteral("exchange.exportFormat")));
    // Each format needs an entry here as well as in the constructor, or its button would stay
    // without a text.
    for (const auto& [format, key] :
         {std::pair{Format::Tamrel, "tamrel"}, std::pair{Format::Kdbx, "kdbx"}, std::pair{Format::Csv, "csv"}}) {
        ChoiceButton* choice = formatButton(format);
        choice->setText(texts.text(QStringLiteral("exchange.exportFormats.") + QLatin1String(key)));
        choice->setAccessibleName(choice->text());
    }
    m_sharedLabel->setText(texts.text(QStringLiteral("exchange.includeShared")));
    m_shared->setAccessibleName(m_sharedLabel->text());
    m_password->setLabel(texts.text(QStringLiteral("exchange.exportPassword")));
    m_repeat->setLabel(texts.text(QStringLiteral("exchange.exportPasswordAgain")));
    m_mismatch->setText(texts.text(QStringLiteral("exchange.passwordsDiffer")));
    m_csvRisk->setText(texts.text(QStringLiteral("exchange.csvRisk")));
    m_csvRisk->setAccessibleName(m_csvRisk->text());
    m_csvConfirm->setText(texts.text(QStringLiteral("exchange.csvConfirm")));
    m_csvConfirm->setAccessibleName(m_csvConfirm->text());
    m_close->setText(texts.text(QStringLiteral("exchange.close")));
    m_close->setAccessibleName(m_close->text());
    m_export->setText(texts.text(QStringLiteral("exchange.saveAs")));
    m_export->setAccessibleName(m_export->text());
    refresh();
}

// The one gate for an export: refresh asks it for the save button, chooseFile before the save
// dialog, and exportTo before doing any work. CSV needs the checkbox and ignores the passwords;
// the other formats do the reverse.
bool ExportDialog::canExport() const
{
    if (m_working)
        return false;
    if (m_format == Format::Csv)
        return m_csvConfirm->isChecked();
    // Two empty fields are equal, so the comparison alone would let an export without a password
    // through.
    return !m_password->text().isEmpty() && m_password->text() == m_repeat->text();
}

void ExportDialog::refresh()
{
    const bool csv = m_format == Format::Csv;
    m_password->setVisible(!csv);
    m_repeat->setVisible(!csv);
    // The warning waits until the repeat is begun: `abc` with an empty repeat shows nothing, `abc`
    // with `ab` shows it, and `abc` with `abc` hides it again.
    m_mismatch->setVisible(!csv && !m_repeat->text().isEmpty() && m_password->text() != m_repeat->text());
    m_csvRisk->setVisible(csv);
    m_csvConfirm->setVisible(csv);
    m_export->setEnabled(canExport());
    // Keeps the buttons on the format being written while an export runs.
    for (QAbstractButton* choice : m_formats->buttons())
        choice->setEnabled(!m_working);
}

void ExportDialog::chooseFile()
{
    if (!canExport())
        return;
    // The save dialog's own question about replacing a file is turned off, since exportTo refuses
    // an existing path whatever the answer.
    const QString path =
        QFileDialog::getSaveFileName(this, m_context.dictionary().text(QStringLiteral("exchange.saveAs")), QString(),
                                     QString(), nullptr, QFileDialog::DontConfirmOverwrite);
    // An empty path means the user cancelled. The task is not awaited: exportTo carries on by
    // itself and reports through the result line and its signal.
    if (!path.isEmpty())
        exportTo(path);
}

void ExportDialog::showResult(const QString& text, bool failed)
{
    setStyleProperty(m_result, "role", failed ? QStringLiteral("danger") : QStringLiteral("success"));
    m_result->setText(text);
    m_result->setAccessibleName(text);
    m_result->show();
}

// `path` is taken by value because the coroutine goes on after the caller has returned. After each
// co_await the result must be tested before a member is touched.
QCoro::Task<> ExportDialog::exportTo(QString path)
{
    if (!canExport())
        co_return;
    // Used only up to the first co_await; later messages ask the context again, as the language
    // may have changed meanwhile.
    const Dictionary& texts = m_context.dictionary();
    const QVariantMap named{{QStringLiteral("path"), isolateLeftToRight(path)}};
    // Never over another file: it may be the only copy of something.
    if (QFileInfo::exists(path)) {
        showResult(fillTemplate(texts.text(QStringLiteral("exchange.fileExists")), named), true);
        Q_EMIT exportFinished(false);
        co_return;
    }
    // Set before the first co_await, so that another call made during the wait ends at canExport.
    m_working = true;
    showResult(texts.text(QStringLiteral("exchange.exporting")), false);
    refresh();
    // Format and password are copied before the waiting starts. The password fields stay editable
    // during an export, and what is written must be what was accepted at the start.
    const Format format = m_format;
    const QString password = format == Format::Csv ? QString() : m_password->text();
    QCoro::Task<engine::Outcome<exchange::ExportContent>> collecting =
        exchange::collectExport(m_vault, m_shared->isChecked());
    // An empty answer ends the coroutine without touching the dialog or emitting exportFinished. A
    // failed collection is different: it arrives as an outcome that is not ok, and is shown.
    const std::optional<engine::Outcome<exchange::ExportContent>> content = co_await guarded(this, collecting);
    if (!content)
        co_return;
    if (!content->ok()) {
        // Cleared before refresh, or canExport would leave the save button disabled.
        m_working = false;
        refresh();
        showResult(errorText(m_context.dictionary(), content->error()), true);
        Q_EMIT exportFinished(false);
        co_return;
    }
    const exchange::ExportContent exported = content->value();
    // The lambda holds its own copies and no `this`, so the worker does not depend on the dialog
    // still existing.
    QFuture<Written> writing = QtConcurrent::run(
        [exported, format, password, path] { return encryptAndWrite(exported, format, password, path); });
    const std::optional<Written> written = co_await guarded(this, writing);
    if (!written)
        co_return;
    m_working = false;
    // The inputs stay as they are after a failure, so the user can try another path at once.
    if (written->failure) {
        refresh();
        showResult(fillTemplate(m_context.dictionary().text(QStringLiteral("exchange.writeFailed")), named), true);
        Q_EMIT exportFinished(false);
        co_return;
    }
    // After a success the next export needs the password typed, or the CSV risk accepted, anew.
    m_password->clear();
    m_repeat->clear();
    m_csvConfirm->setChecked(false);
    refresh();
    showResult(
        fillTemplate(m_context.dictionary().text(QStringLiteral("exchange.exported")),
                     {{QStringLiteral("path"), isolateLeftToRight(path)},
                      {QStringLiteral("items"), isolateLeftToRight(QString::number(exported.items.size()))},
                      {QStringLiteral("sections"), isolateLeftToRight(QString::number(exported.sections.size()))}}),
        false);
    // Emitted last, so that a listener finds the widgets in their final state.
    Q_EMIT exportFinished(true);
}

} // namespace tamrel::ui

#include "moc_ExportDialog.cpp"
