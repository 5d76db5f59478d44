/*
 * Registers three commands whose answers are fixed, except that the challenge's length decides
 * between null and an error.
 */
#include "host/HelloCommands.h"

#include <QJsonArray>

namespace tamrel::host {

// The lambdas capture nothing, so overlapping calls on pool threads share no state here.
void HelloCommands::registerCommands(HostCommands& commands)
{
    commands.addAsync(QStringLiteral("hello_available"), {},
                      [](const QJsonObject&) { return CommandResult::success(false); });
    commands.addAsync(QStringLiteral("hello_create"), {},
                      [](const QJsonObject&) { return CommandResult::success(false); });
    // The argument check has already made sure every element is a byte value.
    commands.addAsync(QStringLiteral("hello_sign"), {{QStringLiteral("challenge"), HostCommands::ArgumentType::Bytes}},
                      [](const QJsonObject& arguments) {
                          // One element is one byte, so 0 or 129 elements answer "bad challenge",
                          // while 1 and 128 pass.
                          const qsizetype length = arguments.value(QStringLiteral("challenge")).toArray().size();
                          if (length < 1 || length > maxChallengeBytes)
                              return CommandResult::failure(QStringLiteral("bad challenge"));
                          return CommandResult::success();
                      });
}

} // namespace tamrel::host
