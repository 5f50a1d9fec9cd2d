// What the machine window asks of the monitor window: its reset (the same
// action as the monitor's "Reset" button) and the refresh of its hex view
// and register panel after a snapshot load.
#pragma once

namespace primo {

class MonitorLink {
 public:
  virtual ~MonitorLink() = default;
  virtual void ResetMachine() = 0;
  virtual void RefreshAfterLoad() = 0;
};

}  // namespace primo
