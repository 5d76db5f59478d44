/*
 * Signs the profile out through the engine that sessionEngine restores, without opening the vault,
 * and prints the resulting status as JSON or as a sentence.
 */
#include "cli/commands/Verbs.h"

namespace tamrel::cli {

QCoro::Task<int> LogoutCommand::execute()
{
    QCoro::Task<std::shared_ptr<engine::VaultEngine>> restoring = sessionEngine();
    std::shared_ptr<engine::VaultEngine> vault = co_await restoring;
    if (!vault)
        co_return m_run.status;
    const engine::EngineStatus status = co_await vault->signOut();
    if (json())
        output().printJson(status.toJson());
    else
        out() << "Signed out.\n";
    co_return ExitOk;
}

} // namespace tamrel::cli
