#pragma once

#include "exchange/ImportFormat.h"
#include "exchange/ImportPlan.h"
#include "exchange/ImportRun.h"
#include "exchange/ImportSource.h"
#include "exchange/TamrelExport.h"
#include "exchange/csv/CsvReader.h"
#include "ui/settings/FittedDialog.h"

#include <QList>

#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace tamrel::engine {
class VaultEngine;
}

namespace tamrel::ui {

class ImportMappingStep;
class ImportPreviewStep;
class LabelledField;
class ScreenContext;

// Bringing a file into the vault: the file (its format told by its content), its password and a KeePass key
// file when it needs them, the columns of an unknown CSV, the preview, then the writing with its progress and
// the report. Nothing is written before Import. Key derivations run on a worker thread. Main thread only;
// `context` and `vault` outlive it.
class ImportDialog : public FittedDialog
{
    Q_OBJECT

public:
    enum class Step { File, Mapping, Preview, Running, Report };

    ImportDialog(ScreenContext& context, engine::VaultEngine& vault, QWidget* parent);
    ~ImportDialog() override;

    Step step() const { return m_step; }
    // Reads the file at `path` (the file dialog's choice) and goes on as far as it can without the user.
    void openFile(const QString& path);
    void setKeyFile(const QString& path);
    // The password step's Continue, the mapping's Continue, the preview's Import.
    void proceed();
    void cancel();

    LabelledField* passwordField() const { return m_password; }
    QLabel* errorLine() const { return m_error; }
    ImportMappingStep* mappingStep() const { return m_mapping; }
    ImportPreviewStep* previewStep() const { return m_preview; }
    QProgressBar* progressBar() const { return m_progress; }
    QLabel* progressLine() const { return m_progressLine; }
    QLabel* reportLine() const { return m_report; }
    QPushButton* primaryButton() const { return m_primary; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* chooseButton() const { return m_choose; }
    const std::optional<exchange::ImportPlan>& plan() const { return m_plan; }

Q_SIGNALS:
    // Once the report stands.
    void finishedImport(const exchange::ImportReport& report);

private:
    void retranslate();
    void refresh();
    void setStep(Step step);
    void showError(const QString& text);
    void showImportError(const exchange::ImportError& error);
    void chooseFile();
    void chooseKeyFile();
    void applyMapping();
    void wipe();
    QCoro::Task<> openSealed();
    QCoro::Task<> preparePreview(exchange::ImportSource source);
    QCoro::Task<> replan();
    QCoro::Task<> runImport();
    QString reportText(const exchange::ImportReport& report) const;

    ScreenContext& m_context;
    engine::VaultEngine& m_vault;
    Step m_step = Step::File;
    bool m_working = false;
    bool m_cancelRequested = false;
    QString m_path;
    QString m_keyFilePath;
    QByteArray m_file;
    QByteArray m_keyFile;
    std::optional<exchange::ImportFormat> m_format;
    std::optional<exchange::TamrelExportFile> m_sealed;
    exchange::csv::CsvTable m_table;
    std::optional<exchange::ImportSource> m_source;
    std::optional<exchange::VaultContents> m_contents;
    std::optional<exchange::ImportPlan> m_plan;

    QList<QWidget*> m_pages; // in the order of Step
    QLabel* m_intro = nullptr;
    QPushButton* m_choose = nullptr;
    QLabel* m_fileLine = nullptr;
    LabelledField* m_password = nullptr;
    QPushButton* m_keyFileButton = nullptr;
    QLabel* m_keyFileLine = nullptr;
    QLabel* m_error = nullptr;
    ImportMappingStep* m_mapping = nullptr;
    ImportPreviewStep* m_preview = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_progressLine = nullptr;
    QLabel* m_report = nullptr;
    QPushButton* m_primary = nullptr;
    QPushButton* m_cancel = nullptr;
};

} // namespace tamrel::ui
