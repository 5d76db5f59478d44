#pragma once

#include "ui/settings/FittedDialog.h"

#include <qcoro/qcorotask.h>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QPushButton;

namespace tamrel::engine {
class VaultEngine;
}

namespace tamrel::ui {

class ChoiceButton;
class LabelledField;
class ScreenContext;
class SwitchButton;

// Writing the vault to a new file: the format (this system's encrypted export, a KeePass database, or CSV),
// whether shared items go too, an export password typed twice for the encrypted formats or, for CSV, the
// user's explicit acceptance that every password will be readable. The file is new and readable by the owner
// only; an existing one is never replaced. Encryption runs on a worker thread. Main thread only; `context`
// and `vault` outlive it.
class ExportDialog : public FittedDialog
{
    Q_OBJECT

public:
    enum class Format { Tamrel, Kdbx, Csv };

    ExportDialog(ScreenContext& context, engine::VaultEngine& vault, QWidget* parent);

    void setFormat(Format format);
    Format format() const { return m_format; }
    // Whether everything the format needs is given.
    bool canExport() const;
    // Writes the export to `path` (the save dialog's choice).
    QCoro::Task<> exportTo(QString path);

    SwitchButton* includeShared() const { return m_shared; }
    LabelledField* passwordField() const { return m_password; }
    LabelledField* repeatField() const { return m_repeat; }
    QCheckBox* csvConfirmation() const { return m_csvConfirm; }
    QLabel* resultLine() const { return m_result; }
    QPushButton* exportButton() const { return m_export; }
    QPushButton* closeButton() const { return m_close; }
    ChoiceButton* formatButton(Format format) const;

Q_SIGNALS:
    // After each attempt, with whether a file was written.
    void exportFinished(bool written);

private:
    void retranslate();
    void refresh();
    void chooseFile();
    void showResult(const QString& text, bool failed);

    ScreenContext& m_context;
    engine::VaultEngine& m_vault;
    Format m_format = Format::Tamrel;
    bool m_working = false;

    QLabel* m_formatLabel = nullptr;
    QButtonGroup* m_formats = nullptr;
    QLabel* m_sharedLabel = nullptr;
    SwitchButton* m_shared = nullptr;
    LabelledField* m_password = nullptr;
    LabelledField* m_repeat = nullptr;
    QLabel* m_mismatch = nullptr;
    QLabel* m_csvRisk = nullptr;
    QCheckBox* m_csvConfirm = nullptr;
    QLabel* m_result = nullptr;
    QPushButton* m_close = nullptr;
    QPushButton* m_export = nullptr;
};

} // namespace tamrel::ui
