#pragma once

#include <QList>
#include <QWidget>

class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class QGridLayout;
class QHBoxLayout;
class QSpacerItem;
class QVBoxLayout;

namespace tamrel::ui {

class ProgressMarks;
class ScreenContext;

// The pages that greet a user after the first unlock on this computer: the dictionary's desktop pages, one
// at a time, each with its pictogram, heading, body and three points; "Skip" at the top (not on the last
// page), the progress marks and "Next" or, on the last page, "Get started" at the bottom. There is no way
// back. Each time the page changes, focus moves to its heading. Skip and start both end it; `finished` is
// emitted once. Main thread only; `context` outlives it.
class OnboardingScreen : public QWidget
{
    Q_OBJECT

public:
    explicit OnboardingScreen(ScreenContext& context, QWidget* parent = nullptr);

    int page() const { return m_page; }
    int pageCount() const;
    QLabel* heading() const { return m_title; }

    static constexpr int kWideWindow = 1024;

Q_SIGNALS:
    void finished();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildPoints();
    void showPage();
    void next();
    void finish();
    void retranslate();
    void applyTheme();
    void drawPictogram();
    void applyWidth();

    ScreenContext& m_context;
    int m_page = 0;
    bool m_finished = false;
    bool m_focusedOnce = false;
    QGridLayout* m_outer = nullptr;
    QVBoxLayout* m_columnLayout = nullptr;
    QVBoxLayout* m_pointList = nullptr;
    QVBoxLayout* m_footerLayout = nullptr;
    QList<QSpacerItem*> m_gaps;      // around the title block
    QList<QHBoxLayout*> m_pointRows; // each point card's inner row
    QPushButton* m_skip = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_column = nullptr;
    QLabel* m_pictogram = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_body = nullptr;
    QWidget* m_points = nullptr;
    QList<QLabel*> m_pointTexts;
    QWidget* m_footer = nullptr;
    ProgressMarks* m_marks = nullptr;
    QPushButton* m_next = nullptr;
    QLabel* m_nextText = nullptr;
    QLabel* m_nextArrow = nullptr;
    QPushButton* m_start = nullptr;
};

} // namespace tamrel::ui
