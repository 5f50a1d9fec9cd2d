// Qt key events to the Windows virtual-key codes and Shift/Ctrl/Alt mask the
// machine window's key handlers expect. Pure functions, so the table can be
// tested without a window.
#pragma once

#include <Qt>
#include <QtGlobal>
#include <utility>
#include <vector>

namespace primo {

// Windows virtual-key code of a key event, 0 for a key with none (the
// handlers then treat it as a key outside their table).
//
// Letters follow the host layout (Qt's key), as Windows virtual keys do.
// The digit row and the OEM punctuation keys are taken by their US-layout
// meaning: from the X11/evdev scan code when the caller passes one (it is the
// same physical key whatever Shift does), else from Qt's key, where a
// shifted symbol ("!", ":", "?") is mapped back to its US key.
// The 102nd key beside left Shift gives 226: X11 scan code 94, or without a
// scan code an unshifted "<" (no US key gives that; Shift+"," gives "<" with
// Shift held, which stays the comma key 188).
// Pass 0 as the scan code when it is not an X11/evdev key code.
int VirtualKeyFromQt(int qtKey, Qt::KeyboardModifiers modifiers, quint32 nativeScanCode);

// The handlers' modifier mask (1 Shift, 2 Ctrl, 4 Alt) for a press or a
// release of `qtKey`: a modifier key counts as held while it goes down and
// as released when it comes up, whatever the platform reported.
int ShiftMaskFromQt(int qtKey, Qt::KeyboardModifiers modifiers, bool press);

// The key code each held host key pressed, by its native scan code, so that
// its release lets go of the same position even when NumLock (or the layout)
// changed the key's meaning in between. Scan code 0 (none reported) is not
// tracked: the release then uses its own code.
class HeldKeys {
 public:
  // The code a press goes down with: the first one of a key still held.
  int Press(quint32 scanCode, int keyCode);
  // The code a release lets go of, and the key is no longer held.
  int Release(quint32 scanCode, int keyCode);
  void Clear() { held_.clear(); }
  size_t Count() const { return held_.size(); }

 private:
  std::vector<std::pair<quint32, int>> held_;
};

}  // namespace primo
