/*
 * Leads an import through five pages: file, column mapping, preview, run and report. openFile()
 * detects the format; sealed exports and databases then wait for a password and go through
 * openSealed(), while CSV goes on directly or by way of applyMapping(). These paths meet in
 * preparePreview(), which plans the source against the vault's contents, and runImport() carries
 * that plan out. m_working marks a pending read and holds back openFile() and proceed(). refresh()
 * derives the buttons and fields from this state, so it has to follow a change to it.
 */
#include "ui/settings/ImportDialog.h"

#include "crypto/SecretBytes.h"
#include "engine/VaultEngine.h"
#include "exchange/ExportContent.h"
#include "exchange/ImportFile.h"
#include "exchange/KdbxImportSource.h"
#include "exchange/csv/CsvFormat.h"
#include "exchange/kdbx/KdbxReader.h"
#include "ui/context/Guarded.h"
#include "ui/context/ScreenContext.h"
#include "ui/i18n/ErrorTexts.h"
#include "ui/i18n/LeftToRight.h"
#include "ui/i18n/TextTemplate.h"
#include "ui/settings/ImportMappingStep.h"
#include "ui/settings/ImportPreviewStep.h"
#include "ui/widgets/LabelledField.h"
#include "ui/widgets/StyleProperty.h"
#include "ui/widgets/SwitchButton.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <variant>

namespace tamrel::ui {
namespace {

using exchange::ImportError;
using exchange::ImportFormat;
using OpenedFile = std::variant<exchange::ImportSource, ImportError>;

// Used for the numbers put into translated templates, which may be right-to-left sentences.
QString isolatedCount(qsizetype value)
{
    return isolateLeftToRight(QString::number(value));
}

// Reads a KeePass database on a worker thread: its key derivation may take seconds.
OpenedFile readDatabase(const QByteArray& file, const exchange::KdbxCredentials& credentials)
{
    const exchange::KdbxReadResult read = exchange::readKdbx(file, credentials);
    if (read.ok())
        return exchange::importSourceFromKdbx(read.value());
    // The keys are looked up under "exchange.fileErrors." by showImportError(), and openSealed()
    // compares with "wrong_password", so a key cannot be renamed here alone.
    switch (read.error()) {
    case exchange::KdbxError::WrongCredentials:
        return ImportError{QStringLiteral("wrong_password"), QStringLiteral("the password or key file is wrong")};
    case exchange::KdbxError::TooLarge:
        return ImportError{QStringLiteral("file_too_large"), QStringLiteral("the database is too large")};
    case exchange::KdbxError::UnknownCipher:
    case exchange::KdbxError::UnknownKdf:
    case exchange::KdbxError::UnsupportedVersion:
        return ImportError{QStringLiteral("kdbx_unsupported"), QStringLiteral("this database cannot be read")};
    case exchange::KdbxError::Damaged:
    // A file that is no database at all leaves the switch too and gets the same "kdbx_damaged"
    // key.
    case exchange::KdbxError::NotKdbx:
        break;
    }
    return ImportError{QStringLiteral("kdbx_damaged"), QStringLiteral("the database is damaged")};
}

} // namespace

ImportDialog::ImportDialog(ScreenContext& context, engine::VaultEngine& vault, QWidget* parent)
    : FittedDialog(parent), m_context(context), m_vault(vault)
{
    setObjectName(QStringLiteral("importDialog"));
    // The steps share one column and only the current one shows: a stack would take the height of its
    // tallest page (the mapping's) for every step.
    auto* steps = new QWidget(this);

    auto* filePage = new QWidget(steps);
    auto* fileColumn = new QVBoxLayout(filePage);
    fileColumn->setContentsMargins(0, 0, 0, 0);
    fileColumn->setSpacing(10);
    m_intro = new QLabel(filePage);
    m_intro->setWordWrap(true);
    m_choose = new QPushButton(filePage);
    m_choose->setObjectName(QStringLiteral("importChooseFile"));
    m_fileLine = new QLabel(filePage);
    m_fileLine->setObjectName(QStringLiteral("importFileLine"));
    m_fileLine->setWordWrap(true);
    // A QLabel left to detect the format could take a file name with tags in it for rich text;
    // plain text shows it as it is. The key file line and the error label do the same.
    m_fileLine->setTextFormat(Qt::PlainText);
    m_password = new LabelledField(QStringLiteral("importPassword"), LabelledField::Kind::Password, filePage);
    m_keyFileButton = new QPushButton(filePage);
    m_keyFileButton->setObjectName(QStringLiteral("importKeyFile"));
    m_keyFileLine = new QLabel(filePage);
    m_keyFileLine->setWordWrap(true);
    m_keyFileLine->setTextFormat(Qt::PlainText);
    fileColumn->addWidget(m_intro);
    fileColumn->addWidget(m_choose, 0, Qt::AlignLeading);
    fileColumn->addWidget(m_fileLine);
    fileColumn->addWidget(m_password);
    fileColumn->addWidget(m_keyFileButton, 0, Qt::AlignLeading);
    fileColumn->addWidget(m_keyFileLine);
    fileColumn->addStretch();
    // The order of the append calls matters: setStep() uses the numeric value of Step as the index
    // into m_pages.
    m_pages.append(filePage);

    m_mapping = new ImportMappingStep(steps);
    m_pages.append(m_mapping);
    m_preview = new ImportPreviewStep(steps);
    m_pages.append(m_preview);

    auto* runPage = new QWidget(steps);
    auto* runColumn = new QVBoxLayout(runPage);
    runColumn->setContentsMargins(0, 0, 0, 0);
    m_progress = new QProgressBar(runPage);
    m_progress->setObjectName(QStringLiteral("importProgress"));
    m_progress->setTextVisible(false);
    m_progressLine = new QLabel(runPage);
    m_progressLine->setObjectName(QStringLiteral("importProgressLine"));
    m_progressLine->setWordWrap(true);
    runColumn->addWidget(m_progress);
    runColumn->addWidget(m_progressLine);
    runColumn->addStretch();
    m_pages.append(runPage);

    m_report = new QLabel(steps);
    m_report->setObjectName(QStringLiteral("importReport"));
    m_report->setWordWrap(true);
    m_report->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    m_pages.append(m_report);

    auto* stepColumn = new QVBoxLayout(steps);
    stepColumn->setContentsMargins(0, 0, 0, 0);
    for (QWidget* page : std::as_const(m_pages)) {
        stepColumn->addWidget(page);
        page->setVisible(page == filePage);
    }
    body()->addWidget(steps);
    // The error label sits beside the steps and not on a page, so an error can show under
    // whichever page is current.
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("importError"));
    setStyleProperty(m_error, "role", QStringLiteral("danger"));
    m_error->setWordWrap(true);
    m_error->setTextFormat(Qt::PlainText);
    m_error->hide();
    body()->addWidget(m_error);
    body()->addStretch();

    m_cancel = new QPushButton(this);
    m_cancel->setObjectName(QStringLiteral("importCancel"));
    m_primary = new QPushButton(this);
    m_primary->setObjectName(QStringLiteral("importPrimary"));
    setStyleProperty(m_primary, "variant", QStringLiteral("primary"));
    m_primary->setDefault(true);
    footer()->addWidget(m_cancel);
    footer()->addWidget(m_primary);

    connect(m_choose, &QPushButton::clicked, this, &ImportDialog::chooseFile);
    connect(m_keyFileButton, &QPushButton::clicked, this, &ImportDialog::chooseKeyFile);
    connect(m_primary, &QPushButton::clicked, this, &ImportDialog::proceed);
    connect(m_cancel, &QPushButton::clicked, this, &ImportDialog::cancel);
    connect(m_password->input(), &QLineEdit::textChanged, this, &ImportDialog::refresh);
    // Enter in the password field reaches proceed() without the button, which is why proceed()
    // checks the button's state itself.
    connect(m_password->input(), &QLineEdit::returnPressed, this, &ImportDialog::proceed);
    connect(m_mapping, &ImportMappingStep::changed, this, &ImportDialog::refresh);
    connect(m_preview, &ImportPreviewStep::includeDuplicatesChanged, this, [this] { replan(); });
    connect(&m_context, &ScreenContext::dictionaryChanged, this, &ImportDialog::retranslate);
    // Comes last because it writes to widgets of several pages and ends in refresh(), which needs
    // the footer buttons as well.
    retranslate();
}

ImportDialog::~ImportDialog()
{
    wipe();
}

// Drops the file, the key file, the parsed table and the import source. m_plan is left alone on
// purpose of order: runImport() wipes first, and reportText() still reads the duplicate and
// refusal counts from the plan. openFile() and cancel() reset the plan themselves.
void ImportDialog::wipe()
{
    // Wiping has to precede clear(): afterwards the array no longer refers to the old buffer and
    // there would be nothing left to overwrite.
    crypto::wipeBytes(m_file);
    crypto::wipeBytes(m_keyFile);
    m_file.clear();
    m_keyFile.clear();
    m_table = {};
    m_source.reset();
}

// Sets the texts that do not depend on the step; the final refresh() sets the ones that do, so a
// change of dictionary updates both kinds.
void ImportDialog::retranslate()
{
    const Dictionary& texts = m_context.dictionary();
    setHeading(texts.text(QStringLiteral("exchange.importTitle")));
    m_intro->setText(texts.text(QStringLiteral("exchange.importIntro")));
    m_choose->setText(texts.text(QStringLiteral("exchange.chooseFile")));
    m_choose->setAccessibleName(m_choose->text());
    m_password->setLabel(texts.text(QStringLiteral("exchange.filePassword")));
    m_keyFileButton->setText(texts.text(QStringLiteral("exchange.keyFile")));
    m_keyFileButton->setAccessibleName(m_keyFileButton->text());
    m_mapping->retranslate(texts);
    m_progress->setAccessibleName(texts.text(QStringLiteral("exchange.progressLabel")));
    refresh();
}

// Recomputes the file lines, the password fields and both footer buttons from the members. It
// changes none of the import state, so it can be called after any change, but it does overwrite
// the file line, which openSealed() has to allow for.
void ImportDialog::refresh()
{
    const Dictionary& texts = m_context.dictionary();
    const auto path = [](const QString& file) {
        // Shows the name without its folders: "/data/in/list.csv" becomes "list.csv".
        return isolateLeftToRight(QFileInfo(file).fileName());
    };
    if (m_path.isEmpty()) {
        m_fileLine->setText(texts.text(QStringLiteral("exchange.noFile")));
    } else {
        // The format is still unknown when the file could not be read; the template then gets an
        // empty text for it.
        const QString format = !m_format ? QString()
                               : *m_format == ImportFormat::Tamrel
                                   ? texts.text(QStringLiteral("exchange.formats.tamrel"))
                               : *m_format == ImportFormat::Kdbx ? texts.text(QStringLiteral("exchange.formats.kdbx"))
                                                                 : texts.text(QStringLiteral("exchange.formats.csv"));
        m_fileLine->setText(fillTemplate(texts.text(QStringLiteral("exchange.fileChosen")),
                                         {{QStringLiteral("path"), path(m_path)}, {QStringLiteral("format"), format}}));
    }
    m_fileLine->setAccessibleName(m_fileLine->text());
    // m_sealed is set only after an export was parsed, so one that fails to parse shows no
    // password field and leaves the primary button off. A database needs the field as soon as its
    // format is detected.
    const bool needsPassword = m_sealed.has_value() || m_format == ImportFormat::Kdbx;
    m_password->setVisible(needsPassword);
    m_keyFileButton->setVisible(m_format == ImportFormat::Kdbx);
    m_keyFileLine->setVisible(m_format == ImportFormat::Kdbx && !m_keyFilePath.isEmpty());
    m_keyFileLine->setText(fillTemplate(texts.text(QStringLiteral("exchange.keyFileChosen")),
                                        {{QStringLiteral("path"), path(m_keyFilePath)}}));

    m_cancel->setText(texts.text(QStringLiteral("exchange.cancel")));
    m_cancel->setVisible(m_step != Step::Report);
    // After one press during a run the button stays off until the run ends, as the request is
    // already noted.
    m_cancel->setEnabled(!(m_step == Step::Running && m_cancelRequested));
    QString primary;
    bool enabled = !m_working;
    switch (m_step) {
    case Step::File:
        primary = texts.text(QStringLiteral("exchange.continue"));
        // A CSV file never needs this button, since openFile() moves it on by itself. For a
        // database a key file alone is enough; a sealed export needs a password that is not empty.
        enabled = enabled && needsPassword &&
                  (!m_password->text().isEmpty() || (m_format == ImportFormat::Kdbx && !m_keyFile.isEmpty()));
        break;
    case Step::Mapping:
        primary = texts.text(QStringLiteral("exchange.continue"));
        enabled = enabled && m_mapping->isComplete();
        break;
    case Step::Preview:
        primary = texts.text(QStringLiteral("exchange.importNow"));
        // A plan with no items can still be worth running: 0 items and 2 new sections enable the
        // button, 0 and 0 do not.
        enabled = enabled && m_plan && (!m_plan->items.isEmpty() || !m_plan->newSections.isEmpty());
        break;
    case Step::Running:
        primary = texts.text(QStringLiteral("exchange.importNow"));
        enabled = false;
        break;
    case Step::Report:
        primary = texts.text(QStringLiteral("exchange.close"));
        break;
    }
    m_primary->setText(primary);
    m_primary->setAccessibleName(primary);
    m_cancel->setAccessibleName(m_cancel->text());
    m_primary->setEnabled(enabled);
    m_primary->setVisible(m_step != Step::Running);
    m_choose->setEnabled(!m_working);
}

// Moves to a page and hides the error of the previous one. An error meant for the new page
// therefore has to be shown after this call, not before it.
void ImportDialog::setStep(Step step)
{
    m_step = step;
    for (qsizetype index = 0; index < m_pages.size(); ++index)
        m_pages.at(index)->setVisible(index == qsizetype(step));
    m_error->hide();
    refresh();
}

void ImportDialog::showError(const QString& text)
{
    m_error->setText(text);
    m_error->setAccessibleName(text);
    m_error->show();
}

// An error whose key gives an empty text falls back to the general "unreadable" message, so the
// user does not face a blank line.
void ImportDialog::showImportError(const ImportError& error)
{
    const Dictionary& texts = m_context.dictionary();
    QString text = texts.text(QStringLiteral("exchange.fileErrors.") + error.key);
    if (text.isEmpty())
        text = texts.text(QStringLiteral("exchange.fileErrors.unreadable"));
    showError(text);
}

void ImportDialog::chooseFile()
{
    const QString path =
        QFileDialog::getOpenFileName(this, m_context.dictionary().text(QStringLiteral("exchange.chooseFile")));
    // The path is empty when the user cancels the file dialog; the file chosen earlier then stays
    // in place.
    if (!path.isEmpty())
        openFile(path);
}

void ImportDialog::chooseKeyFile()
{
    const QString path =
        QFileDialog::getOpenFileName(this, m_context.dictionary().text(QStringLiteral("exchange.keyFile")));
    if (!path.isEmpty())
        setKeyFile(path);
}

// Reads the new file before touching the old one, so a failed read keeps the key file and path
// chosen earlier. The refresh() at the end matters because a key file alone can enable the primary
// button.
void ImportDialog::setKeyFile(const QString& path)
{
    std::variant<QByteArray, ImportError> read = exchange::readImportFile(path);
    if (const ImportError* error = std::get_if<ImportError>(&read)) {
        showImportError(*error);
        return;
    }
    crypto::wipeBytes(m_keyFile);
    m_keyFile = std::get<QByteArray>(std::move(read));
    m_keyFilePath = path;
    refresh();
}

// Starts over with a new file. Everything derived from the previous one is dropped before reading,
// so a failure at any point below cannot leave an old plan or password paired with the new path.
void ImportDialog::openFile(const QString& path)
{
    if (m_working)
        return;
    wipe();
    m_sealed.reset();
    m_format.reset();
    m_plan.reset();
    m_keyFilePath.clear();
    m_password->clear();
    m_path = path;
    // Comes before the first possible error because setStep() hides the error label.
    setStep(Step::File);
    std::variant<QByteArray, ImportError> read = exchange::readImportFile(path);
    if (const ImportError* error = std::get_if<ImportError>(&read)) {
        showImportError(*error);
        return;
    }
    m_file = std::get<QByteArray>(std::move(read));
    m_format = exchange::detectImportFormat(m_file);
    // Shows the detected format, and for a database the password field, which has to be visible
    // before it can take the focus below.
    refresh();
    switch (*m_format) {
    case ImportFormat::Tamrel: {
        std::variant<exchange::TamrelExportFile, ImportError> parsed = exchange::parseTamrelExport(m_file);
        if (const ImportError* error = std::get_if<ImportError>(&parsed)) {
            showImportError(*error);
            return;
        }
        // Only the outer file is parsed so far. The parsed form is kept so that openSealed() can
        // try one password after another without reading the file again.
        m_sealed = std::get<exchange::TamrelExportFile>(std::move(parsed));
        refresh();
        m_password->input()->setFocus();
        return;
    }
    case ImportFormat::Kdbx:
        m_password->input()->setFocus();
        return;
    case ImportFormat::Csv:
        break;
    }
    std::variant<exchange::csv::CsvTable, ImportError> table = exchange::csv::readCsv(m_file);
    // The table now holds what is needed, so the raw bytes go at once, also when parsing failed.
    // Only CSV gets here; a database still needs m_file in openSealed().
    crypto::wipeBytes(m_file);
    m_file.clear();
    if (const ImportError* error = std::get_if<ImportError>(&table)) {
        showImportError(*error);
        return;
    }
    m_table = std::get<exchange::csv::CsvTable>(std::move(table));
    std::variant<exchange::ImportSource, ImportError> entries = exchange::csv::entriesFromCsv(m_table);
    if (const ImportError* error = std::get_if<ImportError>(&entries)) {
        // Unknown columns are the one error the user can settle by hand: the table goes to the
        // mapping page. Other errors end here, on the file page.
        if (error->key != u"csv_unknown_columns") {
            showImportError(*error);
            return;
        }
        m_mapping->setTable(m_table);
        setStep(Step::Mapping);
        return;
    }
    // The returned task is dropped; it has already started and goes on to the preview by itself.
    preparePreview(std::get<exchange::ImportSource>(std::move(entries)));
}

// Tries the same table again with the user's column choice. On an error the mapping page stays
// open, so the choice can be changed and tried once more.
void ImportDialog::applyMapping()
{
    std::variant<exchange::ImportSource, ImportError> entries =
        exchange::csv::entriesFromCsv(m_table, m_mapping->mapping());
    if (const ImportError* error = std::get_if<ImportError>(&entries)) {
        showImportError(*error);
        return;
    }
    preparePreview(std::get<exchange::ImportSource>(std::move(entries)));
}

void ImportDialog::proceed()
{
    // Repeats the button's condition for Enter in the password field. With a database, no password
    // and no key file, the button is off and Enter does nothing.
    if (m_working || !m_primary->isEnabled())
        return;
    switch (m_step) {
    case Step::File:
        openSealed();
        break;
    case Step::Mapping:
        applyMapping();
        break;
    case Step::Preview:
        runImport();
        break;
    case Step::Running:
        break;
    case Step::Report:
        accept();
        break;
    }
}

// During a run this only sets a flag, which the run reads through options.cancelled, and the
// dialog stays open to show the report. In the other steps it drops the data and closes with a
// rejected result, whereas the report's button accepts.
void ImportDialog::cancel()
{
    if (m_step == Step::Running) {
        // The run stops before its next item; what was written stays.
        m_cancelRequested = true;
        m_progressLine->setText(m_context.dictionary().text(QStringLiteral("exchange.stopping")));
        refresh();
        return;
    }
    wipe();
    m_plan.reset();
    reject();
}

// Opens a sealed export or a database on a worker thread and hands the entries to
// preparePreview(). Which of the two it is depends on m_sealed alone, as proceed() only gets here
// for a file that needs a password or key.
QCoro::Task<> ImportDialog::openSealed()
{
    const QString password = m_password->text();
    m_working = true;
    m_error->hide();
    m_fileLine->setText(m_context.dictionary().text(QStringLiteral("exchange.opening")));
    refresh();
    // Set again because refresh() has just put the file name and format back into this line.
    m_fileLine->setText(m_context.dictionary().text(QStringLiteral("exchange.opening")));
    QFuture<OpenedFile> opening;
    if (m_sealed) {
        // The worker gets copies and never reads the dialog's members, which the main thread can
        // change or destroy while the key is derived.
        const exchange::TamrelExportFile sealed = *m_sealed;
        opening = QtConcurrent::run([sealed, password] { return exchange::openTamrelExport(sealed, password); });
    } else {
        exchange::KdbxCredentials credentials;
        // An empty password is left out instead of passed on: for a KeePass database, no password
        // and an empty password give different keys, and one locked by a key file alone needs the
        // former.
        if (!password.isEmpty())
            credentials.password = password;
        if (!m_keyFile.isEmpty())
            credentials.keyFile = m_keyFile;
        const QByteArray file = m_file;
        opening = QtConcurrent::run([file, credentials] { return readDatabase(file, credentials); });
    }
    std::optional<OpenedFile> opened = co_await guarded(this, opening);
    // Without a result the coroutine ends before it touches a member again; the same check follows
    // the other guarded waits.
    if (!opened)
        co_return;
    m_working = false;
    refresh();
    if (const ImportError* error = std::get_if<ImportError>(&*opened)) {
        showImportError(*error);
        // The file is still held, so the user can simply type over the selected password and try
        // again.
        if (error->key == u"wrong_password") {
            m_password->input()->selectAll();
            m_password->input()->setFocus();
        }
        co_return;
    }
    QCoro::Task<> preparing = preparePreview(std::get<exchange::ImportSource>(std::move(*opened)));
    co_await preparing;
}

// Reads the vault's current contents, plans the source against them and shows the result.
// m_working is set again here because callers arrive with it cleared. If the vault cannot be read,
// the page stays as it was and the error is shown on it.
QCoro::Task<> ImportDialog::preparePreview(exchange::ImportSource source)
{
    m_source = std::move(source);
    m_working = true;
    refresh();
    QCoro::Task<engine::Outcome<exchange::ExportContent>> collecting = exchange::collectExport(m_vault, false);
    const std::optional<engine::Outcome<exchange::ExportContent>> current = co_await guarded(this, collecting);
    if (!current)
        co_return;
    m_working = false;
    if (!current->ok()) {
        refresh();
        showError(errorText(m_context.dictionary(), current->error()));
        co_return;
    }
    // Kept beside m_source so that replan() can plan again without another read of the vault.
    m_contents = exchange::VaultContents{current->value().items, current->value().sections};
    m_plan = exchange::planImport(*m_source, *m_contents, m_preview->includeDuplicates()->isChecked());
    m_preview->present(*m_plan, m_context.dictionary());
    setStep(Step::Preview);
}

// Plans again from the stored source and contents when the duplicates switch changes. It awaits
// nothing, so it is finished when the call returns. Outside the preview it does nothing;
// preparePreview() reads the switch itself when it plans.
QCoro::Task<> ImportDialog::replan()
{
    if (m_step == Step::Preview && m_source && m_contents) {
        m_plan = exchange::planImport(*m_source, *m_contents, m_preview->includeDuplicates()->isChecked());
        m_preview->present(*m_plan, m_context.dictionary());
        refresh();
    }
    co_return;
}

QCoro::Task<> ImportDialog::runImport()
{
    if (!m_plan)
        co_return;
    // Clears a request left by an earlier run, which would otherwise stop this one at its first
    // check.
    m_cancelRequested = false;
    // The maximum is at least 1: a plan with 0 items and 2 new sections gives the range 0 to 1. A
    // range of 0 to 0 would turn the bar into a busy indicator.
    m_progress->setRange(0, int(std::max<qsizetype>(1, m_plan->items.size())));
    m_progress->setValue(0);
    setStep(Step::Running);
    // The run may call back after the dialog is gone, so the callbacks hold this guarded pointer,
    // which becomes null then, and not `this`.
    const QPointer<ImportDialog> alive(this);
    exchange::ImportRunOptions options;
    options.progress = [alive](qsizetype done, qsizetype total) {
        if (!alive)
            return;
        alive->m_progress->setValue(int(done));
        alive->m_progressLine->setText(fillTemplate(
            alive->m_context.dictionary().text(QStringLiteral("exchange.progress")),
            {{QStringLiteral("done"), isolatedCount(done)}, {QStringLiteral("total"), isolatedCount(total)}}));
    };
    options.waiting = [alive](std::chrono::milliseconds) {
        if (alive)
            alive->m_progressLine->setText(alive->m_context.dictionary().text(QStringLiteral("exchange.waiting")));
    };
    // A closed dialog stops the run as Cancel does.
    options.cancelled = [alive] {
        return !alive || alive->m_cancelRequested;
    };
    QCoro::Task<exchange::ImportReport> running = exchange::runImport(m_vault, *m_plan, options);
    const std::optional<exchange::ImportReport> report = co_await guarded(this, running);
    if (!report)
        co_return;
    // The source is no longer needed once the run is over, however it ended. The plan survives for
    // reportText() below.
    wipe();
    m_report->setText(reportText(*report));
    m_report->setAccessibleName(m_report->text());
    setStep(Step::Report);
    Q_EMIT finishedImport(*report);
}

// Builds two lines, the first chosen by why the run stopped and the second about what was skipped.
// Both templates are filled from the same values, so a translation may use any of them. Imported,
// total and sections come from the run; duplicates and refusals come from the plan and count as 0
// without one.
QString ImportDialog::reportText(const exchange::ImportReport& report) const
{
    const Dictionary& texts = m_context.dictionary();
    const QVariantMap values{{QStringLiteral("imported"), isolatedCount(report.imported)},
                             {QStringLiteral("total"), isolatedCount(report.total)},
                             {QStringLiteral("sections"), isolatedCount(report.sectionsCreated)},
                             {QStringLiteral("duplicates"), isolatedCount(m_plan ? m_plan->duplicates : 0)},
                             {QStringLiteral("refused"), isolatedCount(m_plan ? m_plan->refusals.size() : 0)},
                             {QStringLiteral("error"), report.error ? errorText(texts, *report.error) : QString()}};
    QString key;
    switch (report.stop) {
    case exchange::ImportReport::Stop::Completed:
        key = QStringLiteral("exchange.reportDone");
        break;
    case exchange::ImportReport::Stop::Cancelled:
        key = QStringLiteral("exchange.reportCancelled");
        break;
    case exchange::ImportReport::Stop::ItemLimit:
        key = QStringLiteral("exchange.reportItemLimit");
        break;
    case exchange::ImportReport::Stop::Failed:
        key = QStringLiteral("exchange.reportFailed");
        break;
    }
    return fillTemplate(texts.text(key), values) + u'\n' +
           fillTemplate(texts.text(QStringLiteral("exchange.reportSkipped")), values);
}

} // namespace tamrel::ui

#include "moc_ImportDialog.cpp"
