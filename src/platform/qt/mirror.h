// Keeps widgets in step with the plain members of the window logic. Each
// binding remembers what it last showed, so Sync() touches only the widgets
// whose member changed: cheap enough to run at every frame yield.
// User edits flow back into the member (text boxes, check boxes, options);
// everything else about an event is the caller's handler.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QListWidget;
class QWidget;

namespace primo {

class LinesView;

class Mirror {
 public:
  Mirror();
  ~Mirror();
  Mirror(const Mirror&) = delete;
  Mirror& operator=(const Mirror&) = delete;

  // A text box: shows `member`; typing writes the text back into it.
  void Edit(QLineEdit* widget, std::string& member);
  void Label(QLabel* widget, const std::string& member);
  void Lines(LinesView* widget, const std::vector<std::string>& member);
  void List(QListWidget* widget, const std::vector<std::string>& member);
  // Shown or hidden as `visible()` says. The widget must have its parent
  // already, or showing it would open it as a window.
  void Visible(QWidget* widget, std::function<bool()> visible);
  // A check box or option button: checked as `checked()` says. `clicked`
  // runs on a user click with the new state (after the member is written).
  void Check(QAbstractButton* widget, std::function<bool()> checked, std::function<void(bool)> clicked);
  // Anything else: a cheap function that compares and updates itself.
  void Custom(std::function<void()> sync);

  void Sync();

 private:
  struct Binding;
  std::vector<std::unique_ptr<Binding>> bindings_;
};

inline QString ToQString(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace primo
