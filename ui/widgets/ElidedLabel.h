#pragma once

#include <QLabel>

namespace tamrel::ui {

// A one-line label that cuts its text with an ellipsis instead of growing. The full text stays its tool tip
// and accessible name. The shown text can be isolated from the text around it: as a left-to-right value
// (emails, addresses) or with its direction taken from its own content (names and subtitles that may be in
// either script). Main thread only.
class ElidedLabel : public QLabel
{
    Q_OBJECT

public:
    enum class Isolation { None, LeftToRight, ByContent };

    explicit ElidedLabel(Isolation isolation = Isolation::None, QWidget* parent = nullptr);

    void setFullText(const QString& text);
    QString fullText() const { return m_full; }

    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();

    Isolation m_isolation;
    QString m_full;
};

} // namespace tamrel::ui
