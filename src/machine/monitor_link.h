// What the machine window asks of the monitor window: its reset (the same
// action as the monitor's "Reset" button), the refresh of its hex view and
// register panel after a snapshot load, the pacing its "Speed" option asks
// for, and the paused state that "HW -> Pause" shows and sets.
#pragma once

namespace primo {

// How frames are paced: as the machine window's "50Hz" says, not at all
// ("Ultimate"), or at the machine's real 50 frames a second ("Real").
enum class Pacing { Window, Unpaced, Real };

class MonitorLink {
 public:
  virtual ~MonitorLink() = default;
  virtual void ResetMachine() = 0;
  virtual void RefreshAfterLoad() = 0;
  virtual Pacing SpeedPacing() const { return Pacing::Window; }
  virtual bool RunPaused() const { return false; }
  virtual void SetRunPaused(bool /*paused*/) {}
};

}  // namespace primo
