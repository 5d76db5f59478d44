#pragma once

#include "ui/widgets/SettingsCard.h"

#include <QPointer>

class QPushButton;

namespace tamrel::ui {

class ExportDialog;
class ImportDialog;
class RootContext;

// The "Import and export" card: a line on what it is for and its two actions, each opening its dialog over
// the window (one at a time). Both need the unlocked vault. Main thread only; `root` outlives it.
class ExchangeCard : public SettingsCard
{
    Q_OBJECT

public:
    explicit ExchangeCard(RootContext& root, QWidget* parent = nullptr);

    QPushButton* importButton() const { return m_import; }
    QPushButton* exportButton() const { return m_export; }
    // The dialog now open, if any.
    ImportDialog* importDialog() const { return m_importDialog; }
    ExportDialog* exportDialog() const { return m_exportDialog; }

    void openImport();
    void openExport();
    // Closes an open dialog (as leaving the page does).
    void reset();

private:
    void retranslate();

    RootContext& m_root;
    QPushButton* m_import = nullptr;
    QPushButton* m_export = nullptr;
    QPointer<ImportDialog> m_importDialog;
    QPointer<ExportDialog> m_exportDialog;
};

} // namespace tamrel::ui
