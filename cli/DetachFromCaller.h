#pragma once

namespace tamrel::cli {

// For a helper process that outlives the command which started it (the clipboard keeper, the agent): points
// standard input, output and error at /dev/null and leaves the caller's working folder, so that the caller's
// pipes close and its folder can be removed. Best effort; call once the caller has had its answer.
void detachFromCaller();

} // namespace tamrel::cli
