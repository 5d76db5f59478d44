#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

#include <sys/types.h>

namespace tamrel::cli {

// A command's process ends at once, and on X11 the clipboard empties with the process that owns it. So a
// copy hands the text to a small detached process (tamrel-clipboard-keeper) that owns the clipboard and clears it 30
// seconds later unless it changed; it exits once its input has ended and the last clear is done. The text
// travels through a pipe, never the command line or a file. The agent keeps one keeper for its copies.

// The variables that say which display's clipboard is meant (DISPLAY, WAYLAND_DISPLAY, XAUTHORITY), name and
// value, those set only.
using DisplayVariables = QList<std::pair<QString, QString>>;
// Those of them that `valueOf` gives a value, in a fixed order.
DisplayVariables displayVariablesFrom(const std::function<QString(const QString&)>& valueOf);
// This process's own.
DisplayVariables currentDisplayVariables();

// A keeper process as its caller holds it: started for a display, taking one text after another.
class ClipboardKeeper
{
public:
    // Starts the keeper `program` for `display`; an error text when there is no display or it could not start.
    static std::optional<QString> start(const QString& program, const DisplayVariables& display,
                                        ClipboardKeeper* started);
    ClipboardKeeper() = default;
    ClipboardKeeper(ClipboardKeeper&& other) noexcept;
    ClipboardKeeper& operator=(ClipboardKeeper&& other) noexcept;
    ClipboardKeeper(const ClipboardKeeper&) = delete;
    ClipboardKeeper& operator=(const ClipboardKeeper&) = delete;
    // Closes the keeper's input: it exits after its last clear, at once when it was given nothing.
    ~ClipboardKeeper();

    // Whether it takes texts: started, and no copy has failed.
    bool isStarted() const { return m_input >= 0; }
    pid_t pid() const { return m_pid; }
    const DisplayVariables& display() const { return m_display; }
    // Gives the keeper `text` and waits for its answer: nothing once the clipboard holds it, else the error
    // (after which the keeper is let go).
    std::optional<QString> copy(const QString& text);

private:
    void closePipes();

    pid_t m_pid = 0;
    int m_input = -1;
    int m_output = -1;
    DisplayVariables m_display;
};

// Starts a keeper (`program`, cli/keeper) with `text` for this process's display; an error text when there is
// none or it failed.
std::optional<QString> spawnClipboardKeeper(const QString& program, const QString& text);

// The keeper is a program of its own, beside the command line's: only it loads the display libraries.
inline constexpr char kClipboardKeeperProgram[] = "tamrel-clipboard-keeper";
// The keeper beside `program`.
QString clipboardKeeperBeside(const QString& program);

} // namespace tamrel::cli
