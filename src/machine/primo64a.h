// The machine window "Primo A64" without its widgets: controls as plain
// members, handlers named after the control and the event, and the emulated
// screen as a 512 x 384 picture (`Picture1`). A frame end only saves the
// screen memory its render mode shows; the pixels are made when someone looks
// (`Layers` for the window's paint, `Picture1` for a PNG). The Qt window
// mirrors the members, forwards events to the handlers and repaints the
// picture whenever `PictureVersion` has moved.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cpu/cpu.h"
#include "machine/monitor_link.h"
#include "platform/files.h"
#include "platform/host.h"

namespace primo {

// ---- picture geometry ----
inline constexpr int kPictureWidth = 512;
inline constexpr int kPictureHeight = 384;
inline constexpr int kPicturePixels = kPictureWidth * kPictureHeight;
inline constexpr int kScreenWidth = 256;
inline constexpr int kScreenHeight = 192;
inline constexpr int kScreenBytes = 6144;
inline constexpr int kScreenBase = 59392;  // 0xE800

// Pixels of `Picture1`: 0xFFRRGGBB in a uint32_t (on a little-endian host
// the bytes are blue, green, red, 0xFF: QImage::Format_RGB32 as it is).
inline constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return 0xFF000000u | r << 16 | g << 8 | b; }
inline constexpr uint32_t kBlack = Rgb(0, 0, 0);
inline constexpr uint32_t kWhite = Rgb(255, 255, 255);
inline constexpr uint32_t kGreen = Rgb(0, 255, 0);
inline constexpr uint32_t kDiBitsColour0 = Rgb(32, 255, 255);
inline constexpr uint32_t kDiBitsColour1 = Rgb(0, 0, 0);

// ---- snapshot layout ----
inline constexpr int kPssFileSize = 49702;
inline constexpr int kPssDataEnd = 49190;  // a loadable file has at least this many bytes
inline constexpr int kPssMemOffset = 107;
inline constexpr int kPssMemFirst = 16453;  // 0x4045
inline constexpr int kPssAddressDelta = kPssMemFirst - kPssMemOffset;  // 16346
inline constexpr const char* kPssSaveName = "out.pss";
// A save over an older, longer file used to keep that file's tail, so a
// loadable snapshot may be somewhat longer than kPssFileSize; a file longer
// than this is not a snapshot.
inline constexpr InputKind kSnapshotFile{"snapshot", 65536};

struct SnapshotResult {
  bool ok = false;
  std::string error;  // the message to show when !ok, naming the file
};

// Writes the whole snapshot image to a temporary file beside `path` and
// renames it over `path`, so a failed save leaves the old file as it was.
SnapshotResult SaveSnapshot(const Cpu& cpu, const std::string& path);
// Reads and checks the whole file first; a file that cannot be read or is
// shorter than kPssDataEnd leaves the CPU untouched. On success sets IM = 1,
// IFF1 = IFF2 = 1, I = R = 0, TStates = InstrCount = 0, the registers, the
// flags, PC (and InstrAddr), SP, IX, IY and Mem[0x4045..0xFFFF].
SnapshotResult LoadSnapshot(Cpu& cpu, const std::string& path);
// The same from the file's bytes; `name` is only for the message.
SnapshotResult LoadSnapshotImage(Cpu& cpu, std::span<const uint8_t> data, const std::string& name);

// The matrix position of a host virtual-key code, or -1 when the key is not
// in the table (the Shift/Ctrl rule then applies).
int KeyPosition(int keyCode);
// The host keys the machine takes, by name, for a help text.
std::string HostKeyList();
// Key positions 0..63 of the matrix.
inline constexpr int kKeyPositions = 64;

// Host modifier bits of the key events.
inline constexpr int kShiftMask = 1;
inline constexpr int kCtrlMask = 2;
inline constexpr int kAltMask = 4;

// ---- render options (option buttons above the picture) ----
enum class RenderMode { Disable, VbPset, Picbits, DiBits };

struct OptionButton {
  std::string_view name;
  std::string_view caption;
  RenderMode mode;
};
inline constexpr std::array<OptionButton, 4> kOptionButtons{{
    {"Option1", "Disable", RenderMode::Disable},
    {"Option2", "VbPset", RenderMode::VbPset},
    {"Option3", "Picbits", RenderMode::Picbits},
    {"Option4", "DiBits", RenderMode::DiBits},
}};

// ---- menus, in menu-bar order ----
enum class MenuCommand {
  xpssload, xpsssave, xsnapopen, xsnapsave, xscreenshot,
  xrestart, xstart, xsound, xfullscreen,
  set25, set50, c50Hz, xabout,
};

// Items whose file the desktop asks for in a dialog; MenuClick leaves them
// to it, and the window then calls OpenSnapshot, SaveSnapshotAs or saves the
// screenshot itself.
inline constexpr bool AsksForAFile(MenuCommand command) {
  return command == MenuCommand::xsnapopen || command == MenuCommand::xsnapsave ||
         command == MenuCommand::xscreenshot;
}

struct MenuItem {
  MenuCommand command;
  std::string_view name;
  std::string_view caption;
  bool checkable;
};
struct Menu {
  std::string_view name;
  std::string_view caption;
  std::span<const MenuItem> items;
};

inline constexpr std::array<MenuItem, 5> kFileMenuItems{{
    {MenuCommand::xpssload, "xpssload", "Load PSS", false},
    {MenuCommand::xpsssave, "xpsssave", "Save PSS", false},
    {MenuCommand::xsnapopen, "xsnapopen", "Open Snapshot\u2026", false},
    {MenuCommand::xsnapsave, "xsnapsave", "Save Snapshot As\u2026", false},
    {MenuCommand::xscreenshot, "xscreenshot", "Save Screenshot\u2026", false},
}};
inline constexpr std::array<MenuItem, 4> kHwMenuItems{{
    {MenuCommand::xrestart, "xrestart", "Restart", false},
    {MenuCommand::xstart, "xstart", "Pause", true},
    {MenuCommand::xsound, "xsound", "Sound", true},
    {MenuCommand::xfullscreen, "xfullscreen", "Full Screen", true},
}};
inline constexpr std::array<MenuItem, 2> kFpsMenuItems{{
    {MenuCommand::set25, "set25", "25", true},
    {MenuCommand::set50, "set50", "50", true},
}};
inline constexpr std::array<MenuItem, 1> kHw2MenuItems{{
    {MenuCommand::c50Hz, "c50Hz", "50Hz", true},
}};
inline constexpr std::array<MenuItem, 1> kHelpMenuItems{{
    {MenuCommand::xabout, "xabout", "About", false},
}};
inline constexpr std::array<Menu, 5> kMenus{{
    {"xfile", "File", kFileMenuItems},
    {"xhw", "HW", kHwMenuItems},
    {"xfps", "FPS", kFpsMenuItems},
    {"cHW", "HW", kHw2MenuItems},
    {"xhelp", "?", kHelpMenuItems},
}};

// What the picture shows, ready to paint: `screen`, a 256 x 192 image, drawn
// at `scale` times its size from the top-left corner (2 fills the picture),
// over `backdrop`, the 512 x 384 picture as it was before (empty: black),
// which only shows around a 1:1 corner.
struct PictureLayers {
  std::span<const uint32_t> screen;
  int scale = 2;
  std::span<const uint32_t> backdrop;
};

class Primo64a {
 public:
  Primo64a(Cpu& cpu, Host& host, MonitorLink& monitor);
  Primo64a(const Primo64a&) = delete;
  Primo64a& operator=(const Primo64a&) = delete;

  // ---- window and controls ----
  std::string Caption = "Primo A64";
  uint32_t BackColor = 0x8080FF;  // 0xRRGGBB: RGB(128, 128, 255)
  RenderMode renderMode = RenderMode::Picbits;

  // Menu check marks.
  bool xsound = true;
  bool set25 = false;
  bool set50 = true;
  bool c50Hz = false;
  // The window fills the screen.
  bool FullScreen = false;

  // The pacing tick: one frame per tick while pacing is on. "FPS" chooses
  // it ("50": 20 ms, "25": 40 ms); the monitor's "Real" asks for 50 always.
  static constexpr int kTick50Ms = 20;
  static constexpr int kTick25Ms = 40;
  int Timer2Interval() const;
  // Whether ReDraw waits for the tick: "50Hz", unless the monitor's "Speed"
  // says otherwise.
  bool Paced() const;

  // Frames drawn since the last caption update; empty until the first ReDraw.
  std::optional<int> fpsCount;
  int frameTick = 0;

  // Snapshot chooser panel.
  static constexpr std::string_view Frame1Caption = "Open";
  static constexpr std::string_view File1Pattern = "*.pss";
  bool Frame1Visible = false;
  std::vector<std::string> File1;

  // Display base panel (never shown in use).
  static constexpr std::string_view Command1Caption = "alap";
  static constexpr std::string_view Command2Caption = "On";
  static constexpr std::string_view Label1Caption = "Pich";
  static constexpr int HScroll1Min = 0;
  static constexpr int HScroll1Max = 29696;
  bool Frame2Visible = false;
  std::string Text1 = "59392";
  std::string Text2 = "0";
  std::string Text3 = "NMI";
  int HScroll1 = 0;

  // Moves on every draw, that is whenever the picture may have changed.
  uint64_t PictureVersion = 0;
  // The screen as the last draw made it: 256 x 192 pixels, rows top to
  // bottom, 0xFFRRGGBB each (Picbits green on black, shown at twice the
  // size; VbPset white on black and DiBits black on cyan, upside down, 1:1).
  // Up to date after Layers() or Picture1().
  std::vector<uint32_t> pixelBuffer;
  // The picture's layers, after converting the last draw's saved screen.
  const PictureLayers& Layers();
  // The whole picture: kPictureWidth x kPictureHeight pixels, rows top to
  // bottom, 0xFFRRGGBB each.
  const std::vector<uint32_t>& Picture1();

  // ---- handlers ----
  void Form_Load();
  void Form_Unload();
  void Timer1_Timer();
  void Timer2_Timer();
  void c50Hz_Click();
  void xsound_Click();
  void set25_Click();
  void set50_Click();
  void xpssload_Click();
  void xpsssave_Click();
  void File1_Click(const std::string& name);
  void Frame1_Click();
  void Command1_Click();
  void HScroll1_Scroll(int value);
  void Picture1_KeyDown(int keyCode, int shift);
  void Picture1_KeyUp(int keyCode, int shift);
  // Lets go of every key position (the window lost the keyboard).
  void ReleaseKeys();
  void Command2_Click() {}
  void xrestart_Click();
  // "Pause": pauses or continues the run, as the monitor's "Step by Step".
  void xstart_Click();
  void xfullscreen_Click() { FullScreen = !FullScreen; }
  void xabout_Click();

  // A snapshot chosen by name: checked whole first, so a bad file leaves the
  // machine as it was; then the machine is reset and the snapshot loaded, as
  // "Load PSS" does.
  void OpenSnapshot(const std::string& path);
  // "Save PSS" under another name.
  void SaveSnapshotAs(const std::string& path);

  // Dispatches a menu item by its command; IsChecked gives its check mark
  // (false for items without one).
  void MenuClick(MenuCommand command);
  bool IsChecked(MenuCommand command) const;

  // ---- public operations ----
  // Once per frame: pacing, beeper tone, render, frame count.
  void ReDraw();
  void Reset() {}
  void ADDPoint(int /*vcim*/, int /*pont*/) {}
  void PlayMIDI(int voiceNum, int noteNum, int duration);

  // Each takes the screen memory its mode shows, now; the pixels follow
  // when the picture is looked at. A base outside Mem draws nothing.
  void DrawPset();
  void DrawPicbits();
  void DrawDiBits();

  // The OUT hook's port-30 effect: 0 <-> red. The window shows the colour
  // at the next frame end (or repaint), once however often it toggled.
  void ToggleBackground();
  bool SoundChecked() const { return xsound; }

  bool MidiOpened() const { return midiOpened_; }

 private:
  // Text1 as a start address (leading number, rounded half to even, 0 when
  // it is not a number), before any page offset.
  int64_t DisplayBase() const;
  // Saves the 6144 screen bytes from `base` for `mode`, or nothing when they
  // would leave Mem. A saved frame of another mode is converted first, so
  // that what it left shows around a 1:1 corner.
  void SaveScreen(RenderMode mode, int64_t base);
  void ConvertSavedScreen();

  Cpu& cpu_;
  Host& host_;
  MonitorLink& monitor_;
  bool midiOpened_ = false;
  // A window repaint is due at the end of this frame.
  bool repaintDue_ = false;

  // The last draw's screen memory, not converted yet when savedMode_ is set.
  std::array<uint8_t, kScreenBytes> savedScreen_{};
  std::optional<RenderMode> savedMode_;
  int scale_ = 2;
  std::vector<uint32_t> backdrop_;
  PictureLayers layers_;
  std::vector<uint32_t> picture_;
  bool pictureStale_ = true;  // picture_ is older than the layers
};

}  // namespace primo
