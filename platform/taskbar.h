// Progress on the task-bar button. The desktops we run on have no common interface for it, so it
// shows nothing; the callers keep their calls, as the task-bar state is also kept in the model.
#pragma once

namespace platform {

inline bool TaskbarProgressSupported() { return false; }
inline void SetTaskbarProgress(int /*value*/, int /*maximum*/) {}
inline void ClearTaskbarProgress() {}

}  // namespace platform
