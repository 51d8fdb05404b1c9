#pragma once
// Starts an external program (the device updater) and waits for its end for a
// bounded time; the program is left running when the time is up.
#include <QString>
#include <QtGlobal>
#include <chrono>
#include <optional>
#include <utility>
#include <vector>

namespace quorvel {

// The updater gets this long to finish before the configurator carries on.
inline constexpr std::chrono::milliseconds kStartProgramWaitLimit{150000};

enum class StartProgramResult {
    NotStarted,    // the program could not be started (missing, not executable, ...)
    Ended,         // the program ended within the limit
    StillRunning,  // the limit passed; the program keeps running on its own
};

struct StartProgramOutcome {
    StartProgramResult result = StartProgramResult::NotStarted;
    qint64 pid = 0;
    QString error;  // for NotStarted
};

// Variables the started program gets set (with a value) or removed (without), on top of
// the configurator's environment, which itself stays as it is.
using EnvironmentChanges = std::vector<std::pair<QString, std::optional<QString>>>;

// Starts `NomeSW` with the command line `Parameter`, shown normally when `tipo`
// is false and hidden when true (where the platform has such a choice), in the
// program's own folder. While it waits, the windows keep repainting and timers
// run, but user input is discarded and no window can be closed.
// `limit` is shortened by tests only.
// True while the program `pid` (one Start_Program left running) has not ended.
bool Program_Running(qint64 pid);

StartProgramOutcome Start_Program(const QString& NomeSW, const QString& Parameter, bool tipo,
                                  std::chrono::milliseconds limit = kStartProgramWaitLimit,
                                  const EnvironmentChanges& environment = {});

}  // namespace quorvel
