#pragma once

#include "exchange/ImportPlan.h"

#include <QWidget>

class QLabel;
class QListWidget;

namespace tamrel::ui {

class Dictionary;
class SwitchButton;

// What an import would do, before anything is written: the counts, each refusal by its row or entry, name
// and reason (never a value), the sections that cannot be made, and the "include duplicates" switch.
// Main thread only.
class ImportPreviewStep : public QWidget
{
    Q_OBJECT

public:
    explicit ImportPreviewStep(QWidget* parent = nullptr);

    void present(const exchange::ImportPlan& plan, const Dictionary& texts);
    SwitchButton* includeDuplicates() const { return m_duplicatesSwitch; }
    QListWidget* refusals() const { return m_refusals; }
    QLabel* summary() const { return m_summary; }

    // "Row 4 “Bank”: no name": where the refused entry stands in its file, its name and why.
    static QString refusalText(const exchange::ImportRefusal& refusal, const QString& format, const Dictionary& texts);

Q_SIGNALS:
    void includeDuplicatesChanged(bool include);

private:
    QLabel* m_summary = nullptr;
    QLabel* m_refusalsLabel = nullptr;
    QListWidget* m_refusals = nullptr;
    QLabel* m_duplicatesLabel = nullptr;
    SwitchButton* m_duplicatesSwitch = nullptr;
};

} // namespace tamrel::ui
