/*
 * Holds the list of bindings that keep Qt widgets showing plain std::string and vector members.
 * Each binding is a sync function. Custom runs it once at registration and keeps it, and Sync
 * later runs all of them in the order they were added. The members are held by pointer, so each
 * one must outlive its Mirror. Most bindings keep a shared copy of what they last showed and touch
 * the widget only when the member differs. Text boxes also write user typing back into the member.
 */
#include "platform/qt/mirror.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

#include "platform/qt/widgets.h"

namespace primo {

// Wraps a single sync function, so bindings_ can keep each one behind a pointer.
struct Mirror::Binding {
  std::function<void()> sync;
};

Mirror::Mirror() = default;
Mirror::~Mirror() = default;

void Mirror::Edit(QLineEdit* widget, std::string& member) {
  widget->setText(ToQString(member));
  widget->setCursorPosition(0);
  // The shared copy is used by both the typing handler and the sync function. Text the user typed
  // updates it too, so the next Sync does not rewrite the box under the cursor.
  auto shown = std::make_shared<std::string>(member);
  // textEdited comes from the user only, never from setText.
  std::string* m = &member;
  QObject::connect(widget, &QLineEdit::textEdited, widget, [m, shown](const QString& text) {
    *m = text.toStdString();
    *shown = *m;
  });
  Custom([widget, m, shown] {
    if (*m == *shown) return;
    *shown = *m;
    widget->setText(ToQString(*m));
    // Show the start of a long text, but leave a box being typed in alone.
    if (!widget->hasFocus()) widget->setCursorPosition(0);
  });
}

void Mirror::Label(QLabel* widget, const std::string& member) {
  widget->setText(ToQString(member));
  auto shown = std::make_shared<std::string>(member);
  const std::string* m = &member;
  Custom([widget, m, shown] {
    if (*m == *shown) return;
    *shown = *m;
    widget->setText(ToQString(*m));
  });
}

void Mirror::Lines(LinesView* widget, const std::vector<std::string>& member) {
  widget->SetLines(member);
  const std::vector<std::string>* m = &member;
  Custom([widget, m] {
    // This compares with the widget's current lines rather than a saved copy.
    if (*m != widget->lines()) widget->SetLines(*m);
  });
}

void Mirror::List(QListWidget* widget, const std::vector<std::string>& member) {
  // shown starts empty, so the sync() below fills the list unless the member is empty too.
  // Custom's own first run is then a no-op.
  auto shown = std::make_shared<std::vector<std::string>>();
  const std::vector<std::string>* m = &member;
  auto sync = [widget, m, shown] {
    if (*m == *shown) return;
    *shown = *m;
    widget->clear();
    for (const std::string& item : *m) widget->addItem(ToQString(item));
  };
  sync();
  Custom(sync);
}

void Mirror::Visible(QWidget* widget, std::function<bool()> visible) {
  Custom([widget, visible = std::move(visible)] {
    const bool v = visible();
    // isHidden() equals v only when the state is wrong, that is, hidden while it should show or
    // shown while it should hide.
    if (widget->isHidden() == v) widget->setVisible(v);
  });
}

void Mirror::Check(QAbstractButton* widget, std::function<bool()> checked, std::function<void(bool)> clicked) {
  // An empty clicked function connects nothing, and the button then only follows checked().
  if (clicked) QObject::connect(widget, &QAbstractButton::clicked, widget, std::move(clicked));
  Custom([widget, checked = std::move(checked)] {
    const bool c = checked();
    if (widget->isChecked() != c) widget->setChecked(c);
  });
}

void Mirror::Custom(std::function<void()> sync) {
  // Running at once gives each widget its initial state without waiting for the first Sync.
  sync();
  bindings_.push_back(std::make_unique<Binding>(Binding{std::move(sync)}));
}

void Mirror::Sync() {
  for (const auto& b : bindings_) b->sync();
}

}  // namespace primo
