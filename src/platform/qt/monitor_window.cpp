/*
 * Builds the Z80 monitor window: register, flag, instruction, peek, port, speed, hex-monitor and
 * trace-log panels in a grid, with a body column beside the hex monitor. Each panel is a QGroupBox
 * whose visibility follows monitor_.PanelVisible, and each box or label is bound to a Z80mon
 * member through mirror_. User actions are passed to host_.Handle, and Sync copies changed members
 * back. The constructor must build every box before WireRegisterEntry, which finds them by object
 * name. Menu items either run in the monitor, queued when they may start a run, or are handled
 * here with dialogs or the optional chooseFile, openDebugger and openBreakpoints hooks.
 */
#include "platform/qt/monitor_window.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>
#include <utility>
#include <vector>

#include "monitor/register_table.h"
#include "monitor/z80mon.h"
#include "platform/qt/qt_host.h"
#include "platform/qt/widgets.h"
#include "platform/qt/window_places.h"

namespace primo {

namespace {

// Object names of the panels, in the order of the Panel enumeration.
constexpr std::array<const char*, kPanelCount> kPanelNames = {
    "MainRegisters", "AlternRegisters", "Registers16", "SpecialRegisters", "InterruptControll",
    "MainF",         "AlternF",         "Hexmon",      "Peek",             "Port",
    "TraceLog",      "Speed",           "SpeedOuter",  "List2Panel",
};

// The speed gauge's size in pixels. The constructor gives the same width to monitor_.Shape1Width.
constexpr int kGaugeWidth = 120;
constexpr int kGaugeHeight = 12;
// The width, in characters, of the hex monitor lines and their header.
constexpr int kHexRowChars = 55;
constexpr int kTraceVisibleChars = 56;  // the 105-character lines scroll
// Behind the characters in which the two lines of a trace mismatch differ.
const QColor kTraceDiffBackground(255, 170, 90);

// Converts from UTF-8 using the view's length, so the text needs no terminating zero.
QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// The same 1 Shift, 2 Ctrl, 4 Alt mask the machine uses, read from the modifiers held at the
// moment of the call. Shift and Ctrl together give 3.
int ShiftMask() {
  const Qt::KeyboardModifiers m = QGuiApplication::keyboardModifiers();
  return (m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0) | (m & Qt::AltModifier ? 4 : 0);
}

// List boxes ask for 256 pixels by default; here they take what the column
// around them has.
void FitToColumn(QWidget* list) {
  // The list ignores its own width hint, so the layout sets the width, while the height stays
  // fixed.
  list->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  list->setMinimumWidth(80);
}

QLabel* NewLabel(std::string_view text, QWidget* parent = nullptr) { return new QLabel(Q(text), parent); }

}  // namespace

MonitorWindow::MonitorWindow(Z80mon& monitor, QtHost& host, QWidget* parent)
    : QMainWindow(parent), monitor_(monitor), host_(host) {
  setObjectName("Z80mon");
  setWindowTitle(Q(kZ80monCaption));
  // This is set before any panel is built, so the monitor knows the width the gauge's bar is
  // measured against.
  monitor_.Shape1Width = kGaugeWidth;

  auto* central = new QWidget(this);
  setCentralWidget(central);
  auto* grid = new QGridLayout(central);
  grid->setContentsMargins(6, 6, 6, 6);
  grid->setSpacing(6);

  // Row 0: registers, flags, and the instruction, peek, port and speed
  // panels. Row 1: the hex monitor and the window body. Row 2: trace log.
  auto* column0 = new QVBoxLayout;
  // The Panel values double as indexes into kPanelNames, kPanelCaptions and PanelVisible.
  column0->addWidget(RegisterPanel(static_cast<size_t>(Panel::MainRegisters)));
  column0->addWidget(RegisterPanel(static_cast<size_t>(Panel::AlternRegisters)));
  column0->addStretch();

  auto* column1 = new QVBoxLayout;
  QGroupBox* panel16 = RegisterPanel(static_cast<size_t>(Panel::Registers16));
  {
    // Two boxes that show fixed texts and do nothing.
    auto* layout = static_cast<QGridLayout*>(panel16->layout());
    // Goes in the row after the register rows, under the decimal and hex columns.
    const int row = layout->rowCount();
    layout->addWidget(Box("textPchs", monitor_.textPchs, 4), row, 1);
    layout->addWidget(Box("textspMM", monitor_.textspMM, 4), row, 2);
  }
  column1->addWidget(panel16);
  column1->addWidget(RegisterPanel(static_cast<size_t>(Panel::SpecialRegisters)));
  column1->addWidget(BuildInterrupt());
  column1->addStretch();

  auto* column2 = new QVBoxLayout;
  column2->addWidget(BuildFlags(static_cast<size_t>(Panel::MainF), 0));
  column2->addWidget(BuildFlags(static_cast<size_t>(Panel::AlternF), 16));
  column2->addStretch();

  auto* column3 = new QVBoxLayout;
  column3->addWidget(BuildInstructionPanel());
  {
    QGroupBox* peek = Panel(static_cast<size_t>(Panel::Peek));
    auto* peekLayout = new QHBoxLayout(peek);
    QLineEdit* text17 = Box("Text17", monitor_.Text17, 6);
    // textEdited fires only on typing, so the monitor's own writes through Sync never call
    // Text17_Change.
    connect(text17, &QLineEdit::textEdited, this, [this] { host_.Handle([this] { monitor_.Text17_Change(); }); });
    peekLayout->addWidget(text17);
    peekLayout->addWidget(Box("Text21", monitor_.Text21, 3));
    peekLayout->addStretch();
    column3->addWidget(peek);

    QGroupBox* port = Panel(static_cast<size_t>(Panel::Port));
    auto* portLayout = new QGridLayout(port);
    portLayout->setVerticalSpacing(2);
    auto* label6 = NewLabel(kLabel6Caption);
    label6->setObjectName("Label6");
    auto* label7 = NewLabel(kLabel7Caption);
    label7->setObjectName("Label7");
    portLayout->addWidget(label6, 0, 0);
    portLayout->addWidget(Box("Text31", monitor_.Text31, 3), 0, 1);
    portLayout->addWidget(Box("Text32", monitor_.Text32, 3), 0, 2);
    portLayout->addWidget(label7, 1, 0);
    portLayout->addWidget(Box("Text33", monitor_.Text33, 3), 1, 1);
    portLayout->addWidget(Box("Text34", monitor_.Text34, 3), 1, 2);
    portLayout->addWidget(Box("Text35", monitor_.Text35, 3), 1, 3);
    column3->addWidget(port);
  }
  column3->addWidget(BuildSpeed());
  column3->addStretch();

  grid->addLayout(column0, 0, 0);
  grid->addLayout(column1, 0, 1);
  grid->addLayout(column2, 0, 2);
  grid->addLayout(column3, 0, 3);
  // The hex monitor spans the first three columns, leaving column 3 for the body.
  grid->addWidget(BuildHexmon(), 1, 0, 1, 3, Qt::AlignLeft | Qt::AlignTop);

  // ---- window body, beside the hex monitor ----
  {
    auto* body = new QVBoxLayout;
    auto* check2 = new QCheckBox(Q(kCheck2Caption));
    check2->setObjectName("Check2");
    // A click runs the handler with the new state. That state is stored in Check2 inside the
    // handler before Check2_Click runs.
    mirror_.Check(
        check2, [this] { return monitor_.Check2; },
        [this](bool checked) {
          host_.Handle([this, checked] {
            monitor_.Check2 = checked;
            monitor_.Check2_Click();
          });
        });
    body->addWidget(check2);
    auto* text2 = new QLabel;
    text2->setObjectName("Text2");
    mirror_.Label(text2, monitor_.Text2);
    body->addWidget(text2);
    body->addWidget(Box("Text4", monitor_.Text4, 14));
    // Label2 sits inside Label1's caption, where the spaces leave room.
    auto* label1 = new QLabel;
    label1->setObjectName("Label1");
    mirror_.Label(label1, monitor_.Label1);
    auto* label2 = new QLabel(label1);
    label2->setObjectName("Label2");
    // Label2 is a child of Label1, outside any layout. It sits just past the width of "Cpu : "
    // plus 4 pixels.
    label2->move(label1->fontMetrics().horizontalAdvance(QStringLiteral("Cpu : ")) + 4, 0);
    // The width is wide enough for a value like 0.000000000.
    label2->setMinimumWidth(label1->fontMetrics().horizontalAdvance(QStringLiteral("0.000000000")));
    mirror_.Label(label2, monitor_.Label2);
    body->addWidget(label1);

    auto* lists = new QHBoxLayout;
    auto* list1 = new QListWidget;
    list1->setObjectName("List1");
    list1->setFixedHeight(64);
    FitToColumn(list1);
    mirror_.List(list1, monitor_.List1);
    lists->addWidget(list1);
    // The list is parented at once, because the Visible binding may show it before the layout
    // adopts it.
    auto* file1 = new QListWidget(centralWidget());
    file1->setObjectName("File1");
    file1->setFixedHeight(64);
    FitToColumn(file1);
    mirror_.List(file1, monitor_.File1);
    mirror_.Visible(file1, [this] { return monitor_.File1Visible; });
    connect(file1, &QListWidget::itemClicked, this, [this, file1](QListWidgetItem* item) {
      const int index = file1->row(item);
      // row gives -1 for an item that is not in the list.
      if (index < 0) return;
      host_.Handle([this, index] { monitor_.File1_Click(static_cast<size_t>(index)); });
    });
    lists->addWidget(file1);
    body->addLayout(lists);

    QGroupBox* list2Panel = Panel(static_cast<size_t>(Panel::List2Panel));
    auto* list2Layout = new QVBoxLayout(list2Panel);
    auto* list2 = new QListWidget;
    list2->setObjectName("List2");
    list2->setFixedHeight(48);
    FitToColumn(list2);
    mirror_.List(list2, monitor_.List2);
    // A double click anywhere on the list counts, also when it is empty.
    list2_ = list2;
    list2->viewport()->installEventFilter(this);
    list2Layout->addWidget(list2);
    body->addWidget(list2Panel);
    body->addStretch();
    grid->addLayout(body, 1, 3);
  }

  grid->addWidget(BuildTraceLog(), 2, 0, 1, 4);

  BuildMenus();
  // This comes after every panel is built, since it looks the boxes up by object name.
  WireRegisterEntry();

  timer1_ = new QTimer(this);
  timer1_->setObjectName("Timer1");
  connect(timer1_, &QTimer::timeout, this, [this] {
    // As in the machine window, ticks that arrive during a modal dialog are dropped.
    if (!host_.InModal()) host_.Handle([this] { monitor_.Timer1_Timer(); });
  });
  timer1_->start(kTimer1IntervalMs);

  // On a small screen the body scrolls instead of running off the screen;
  // the window asks for the body's whole size, which the host then fits to
  // the screen beside the machine window.
  const QSize body = central->sizeHint().expandedTo(central->minimumSizeHint());
  auto* scroll = new QScrollArea;
  scroll->setObjectName("MonitorScroll");
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  // takeCentralWidget hands the body over without deleting it, and the scroll area becomes its
  // owner.
  scroll->setWidget(takeCentralWidget());
  setCentralWidget(scroll);
  // The menu bar's height is added, so the full body fits under the menus before the host fits it
  // to the screen.
  resize(body + QSize(0, menuBar()->sizeHint().height()));
}

MonitorWindow::~MonitorWindow() = default;

// Each box is as wide as chars zeros plus 14 pixels of frame and margin. Every box is bound to its
// member through Edit.
QLineEdit* MonitorWindow::Box(std::string_view name, std::string& member, int chars) {
  auto* box = new QLineEdit;
  box->setObjectName(Q(name));
  box->setFixedWidth(box->fontMetrics().horizontalAdvance(QString(chars, QLatin1Char('0'))) + 14);
  mirror_.Edit(box, member);
  return box;
}

QGroupBox* MonitorWindow::Panel(size_t index) {
  // Parented at once: shown while parentless it would be a window of its own.
  auto* panel = new QGroupBox(Q(kPanelCaptions[index]), centralWidget());
  panel->setObjectName(kPanelNames[index]);
  // Each Sync shows or hides the panel as PanelVisible[index] says.
  mirror_.Visible(panel, [this, index] { return monitor_.PanelVisible[index]; });
  return panel;
}

// Rows come from kRegisterRows, filtered to this panel, in table order. Each row holds a label, a
// 5-character decimal box and a 4-character hex box.
QGroupBox* MonitorWindow::RegisterPanel(size_t index) {
  QGroupBox* panel = Panel(index);
  auto* layout = new QGridLayout(panel);
  layout->setHorizontalSpacing(4);
  layout->setVerticalSpacing(2);
  int row = 0;
  for (const RegisterRow& r : kRegisterRows) {
    if (static_cast<size_t>(r.panel) != index) continue;
    layout->addWidget(NewLabel(r.label), row, 0);
    // The row's pointer-to-member picks which Z80mon string the box edits.
    layout->addWidget(Box(r.decimal.name, monitor_.*r.decimal.text, 5), row, 1);
    layout->addWidget(Box(r.hex.name, monitor_.*r.hex.text, 4), row, 2);
    ++row;
  }
  return panel;
}

QWidget* MonitorWindow::BuildInterrupt() {
  QGroupBox* panel = Panel(static_cast<size_t>(Panel::InterruptControll));
  auto* layout = new QGridLayout(panel);
  layout->setVerticalSpacing(2);
  // The three interrupt buttons, with their names, captions and handlers.
  const struct {
    const char* name;
    std::string_view caption;
    std::function<void()> click;
  } buttons[] = {
      {"Command3", kCommand3Caption, [this] { monitor_.Command3_Click(); }},
      {"Command6", kCommand6Caption, [this] { monitor_.Command6_Click(); }},
      {"Command5", kCommand5Caption, [this] { monitor_.Command5_Click(); }},
  };
  int column = 0;
  for (const auto& b : buttons) {
    auto* button = new QPushButton(Q(b.caption));
    button->setObjectName(b.name);
    button->setFixedWidth(button->fontMetrics().horizontalAdvance(button->text()) + 20);
    // The slot keeps its own copy of the function, because the buttons array is gone once
    // BuildInterrupt returns.
    connect(button, &QPushButton::clicked, this, [this, click = b.click] { host_.Handle(click); });
    layout->addWidget(button, 0, column++);
  }
  column = 0;
  // Interrupt registers stand side by side, one column each, with a label in row 1 and a
  // 2-character decimal box in row 2. They have no hex box.
  for (const RegisterRow& r : kRegisterRows) {
    if (r.panel != Panel::InterruptControll) continue;
    layout->addWidget(NewLabel(r.label), 1, column);
    layout->addWidget(Box(r.decimal.name, monitor_.*r.decimal.text, 2), 2, column);
    ++column;
  }
  return panel;
}

// TFlag[first .. first+7] hold the flag values and TFlag[first+8 .. first+15] their labels. For
// example, with first = 16, bit 7 is value TFlag23 and label TFlag31, in row 0.
QWidget* MonitorWindow::BuildFlags(size_t index, int first) {
  QGroupBox* panel = Panel(index);
  auto* layout = new QGridLayout(panel);
  layout->setVerticalSpacing(0);
  // S (bit 7) on top, C (bit 0) at the bottom.
  for (int bit = 7; bit >= 0; --bit) {
    const int row = 7 - bit;
    const int valueItem = first + bit;
    const int labelItem = first + 8 + bit;
    auto* label = new QLabel;
    label->setObjectName(QStringLiteral("TFlag%1").arg(labelItem));
    label->setAlignment(Qt::AlignCenter);
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QStringLiteral("XX'")));
    mirror_.Label(label, monitor_.TFlag[static_cast<size_t>(labelItem)]);
    if (bit == 3 || bit == 5) {
      // The undocumented bits stand out on a darker grey.
      label->setAutoFillBackground(true);
      QPalette palette = label->palette();
      palette.setColor(QPalette::Window, QColor(160, 160, 160));
      label->setPalette(palette);
    }
    auto* value = new QLineEdit;
    value->setObjectName(QStringLiteral("TFlag%1").arg(valueItem));
    // A value box is one character wide.
    value->setFixedWidth(value->fontMetrics().horizontalAdvance(QStringLiteral("0")) + 14);
    mirror_.Edit(value, monitor_.TFlag[static_cast<size_t>(valueItem)]);
    layout->addWidget(label, row, 0);
    layout->addWidget(value, row, 1);
  }
  return panel;
}

QWidget* MonitorWindow::BuildInstructionPanel() {
  auto* panel = new QGroupBox;
  panel->setObjectName("InstructionPanel");
  auto* layout = new QGridLayout(panel);
  layout->setVerticalSpacing(2);
  // Makes a label bound to a monitor string, named for lookup.
  const auto caption = [this](const char* name, const std::string& member) {
    auto* label = new QLabel;
    label->setObjectName(name);
    mirror_.Label(label, member);
    return label;
  };
  layout->addWidget(caption("Text5", monitor_.Text5), 0, 0);
  QLineEdit* mnemonic = Box("Textmnemonik", monitor_.Textmnemonik, 12);
  layout->addWidget(mnemonic, 0, 1, 1, 2);
  layout->addWidget(caption("text200", monitor_.text200), 1, 0);
  layout->addWidget(Box("Text14", monitor_.Text14, 4), 1, 1);
  layout->addWidget(Box("Text7", monitor_.Text7, 3), 1, 2);
  layout->addWidget(caption("Text23", monitor_.Text23), 2, 0);
  layout->addWidget(Box("textInstCount", monitor_.textInstCount, 10), 2, 1, 1, 2);
  layout->addWidget(caption("Text22", monitor_.Text22), 3, 0);
  layout->addWidget(Box("TextTact", monitor_.TextTact, 10), 3, 1, 1, 2);
  // The empty column 3 takes the spare width, so the boxes keep their fixed sizes at the left.
  layout->setColumnStretch(3, 1);
  return panel;
}

QWidget* MonitorWindow::BuildHexmon() {
  QGroupBox* panel = Panel(static_cast<size_t>(Panel::Hexmon));
  auto* layout = new QGridLayout(panel);
  layout->setVerticalSpacing(2);
  // The header gains a line at every reset; only the first is in view.
  auto* picture11 = new LinesView(1, kHexRowChars);
  picture11->setObjectName("Picture11");
  mirror_.Lines(picture11, monitor_.Picture11);
  auto* picture2 = new LinesView(kHexMonRows, kHexRowChars);
  picture2->setObjectName("Picture2");
  mirror_.Lines(picture2, monitor_.Picture2);
  auto* vscroll1 = new QScrollBar(Qt::Vertical);
  vscroll1->setObjectName("VScroll1");
  vscroll1->setRange(0, kVScroll1Max);
  connect(vscroll1, &QScrollBar::valueChanged, this, [this, vscroll1](int value) {
    host_.Handle([this, vscroll1, value] {
      monitor_.VScroll1 = value;
      // The slider state is read when the handler runs. A drag calls VScroll1_Scroll, and any
      // other move such as arrows, track or wheel calls VScroll1_Change. VScroll1 is written first
      // in both cases.
      if (vscroll1->isSliderDown()) {
        monitor_.VScroll1_Scroll();
      } else {
        monitor_.VScroll1_Change();
      }
    });
  });
  mirror_.Custom([this, vscroll1] {
    if (vscroll1->value() == monitor_.VScroll1) return;
    // Blocking signals stops the update from Sync from being taken as a user scroll.
    const QSignalBlocker blocker(vscroll1);
    vscroll1->setValue(monitor_.VScroll1);
  });
  QLineEdit* text30 = Box("Text30", monitor_.Text30, 7);
  connect(text30, &QLineEdit::returnPressed, this, [this, text30] {
    host_.Handle([this, text30] {
      // The box's current text is read again inside the handler, before Text30_KeyDown sees the
      // Enter.
      monitor_.Text30 = text30->text().toStdString();
      monitor_.Text30_KeyDown(kKeyEnter);
    });
  });
  auto* check3 = new QCheckBox;
  check3->setObjectName("Check3");
  mirror_.Check(
      check3, [this] { return monitor_.Check3; },
      [this](bool checked) { host_.Handle([this, checked] { monitor_.Check3 = checked; }); });

  layout->addWidget(picture11, 0, 0, 1, 2);
  layout->addWidget(picture2, 1, 0, 1, 2);
  layout->addWidget(vscroll1, 1, 2);
  layout->addWidget(text30, 2, 0);
  layout->addWidget(check3, 2, 1, Qt::AlignLeft);

  return panel;
}

void MonitorWindow::WireRegisterEntry() {
  // Enter in a register or flag box goes to the logic, which decides
  // whether the box writes back now.
  for (const RegisterRow& row : kRegisterRows) {
    // Rows without a hex box, or without a decimal box, have a null text and are skipped.
    for (const RegisterBox* b : {&row.decimal, &row.hex}) {
      if (b->text == nullptr) continue;
      auto* box = findChild<QLineEdit*>(Q(b->name));
      const RegisterRow* r = &row;
      connect(box, &QLineEdit::returnPressed, this, [this, box, r, b] {
        // The modifiers are read when Return is pressed, and the handler uses that saved value.
        const int shift = ShiftMask();
        const std::string text = box->text().toStdString();
        host_.Handle([this, r, b, text, shift] {
          // The box text is written into the member first, so RegisterBox_KeyDown sees exactly
          // what was typed.
          monitor_.*b->text = text;
          monitor_.RegisterBox_KeyDown(*r, *b, kKeyEnter, shift);
        });
      });
    }
  }
  // Indexes 0–7 and 16–23 are the value boxes of the two flag panels. Labels 24–31 lie past the
  // end of this loop.
  for (size_t index = 0; index < 24; ++index) {
    if (index >= 8 && index < 16) continue;  // the labels
    auto* box = findChild<QLineEdit*>(QStringLiteral("TFlag%1").arg(index));
    connect(box, &QLineEdit::returnPressed, this, [this, box, index] {
      const std::string text = box->text().toStdString();
      host_.Handle([this, index, text] {
        monitor_.TFlag[index] = text;
        monitor_.TFlag_KeyDown(index, kKeyEnter);
      });
    });
  }
}

QWidget* MonitorWindow::BuildTraceLog() {
  QGroupBox* panel = Panel(static_cast<size_t>(Panel::TraceLog));
  auto* layout = new QGridLayout(panel);
  layout->setVerticalSpacing(2);
  const QFont fixed = FixedFont();
  auto* check1 = new QCheckBox(Q(kCheck1Caption));
  check1->setObjectName("Check1");
  mirror_.Check(
      check1, [this] { return monitor_.Check1; },
      [this](bool checked) {
        host_.Handle([this, checked] {
          monitor_.Check1 = checked;
          monitor_.Check1_Click();
        });
      });
  layout->addWidget(check1, 0, 0);
  auto* label3 = new QLabel;
  label3->setObjectName("Label3");
  label3->setFont(fixed);
  // The header is as long as a trace line; it is cut, not the window widened.
  label3->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  mirror_.Label(label3, monitor_.Label3);
  layout->addWidget(label3, 1, 0, 1, 3);
  const struct {
    const char* name;
    std::string* member;
  } lines[] = {{"textLOGok", &monitor_.textLOGok},
               {"textLOG", &monitor_.textLOG},
               {"textLOG1", &monitor_.textLOG1},
               {"textLOG2", &monitor_.textLOG2}};
  int row = 2;
  for (const auto& line : lines) {
    auto* box = new QLineEdit;
    box->setObjectName(line.name);
    box->setFont(fixed);
    // The box is at least 56 fixed-width characters wide. Longer trace lines scroll inside it.
    box->setMinimumWidth(QFontMetrics(fixed).horizontalAdvance(QString(kTraceVisibleChars, QLatin1Char('0'))));
    mirror_.Edit(box, *line.member);
    // Only these two boxes are marked with TraceDiffColumns.
    if (line.member == &monitor_.textLOGok || line.member == &monitor_.textLOG) {
      // After the text, which it marks; marked again whenever either changes.
      auto shown = std::make_shared<std::pair<std::string, std::vector<int>>>();
      mirror_.Custom([this, box, member = line.member, shown] {
        // The marks are redone only when the text or the column list has changed since the last
        // time.
        if (shown->first == *member && shown->second == monitor_.TraceDiffColumns) return;
        *shown = {*member, monitor_.TraceDiffColumns};
        MarkColumns(box, monitor_.TraceDiffColumns, kTraceDiffBackground);
      });
    }
    layout->addWidget(box, row++, 0, 1, 3);
  }
  auto* label4 = new QLabel;
  label4->setObjectName("Label4");
  mirror_.Label(label4, monitor_.Label4);
  auto* label5 = new QLabel;
  label5->setObjectName("Label5");
  mirror_.Label(label5, monitor_.Label5);
  layout->addWidget(label4, 0, 1);
  layout->addWidget(label5, 0, 2);
  return panel;
}

QWidget* MonitorWindow::BuildSpeed() {
  QGroupBox* outer = Panel(static_cast<size_t>(Panel::SpeedOuter));
  auto* outerLayout = new QVBoxLayout(outer);
  QGroupBox* speed = Panel(static_cast<size_t>(Panel::Speed));
  auto* speedLayout = new QGridLayout(speed);
  speedLayout->setVerticalSpacing(0);
  // Options are numbered from 1, two per row. For example, i = 3 (Option4) goes to row 1, column
  // 1.
  for (int i = 0; i < static_cast<int>(kOptionCaptions.size()); ++i) {
    auto* radio = new QRadioButton(Q(kOptionCaptions[static_cast<size_t>(i)]));
    radio->setObjectName(QStringLiteral("Option%1").arg(i + 1));
    const int option = i + 1;
    mirror_.Check(
        radio, [this, option] { return monitor_.SelectedOption == option; },
        [this, option](bool checked) {
          // Only a click that leaves the button checked reaches Option_Click.
          if (checked) host_.Handle([this, option] { monitor_.Option_Click(option); });
        });
    speedLayout->addWidget(radio, i / 2, i % 2);
  }
  outerLayout->addWidget(speed);
  auto* gauge = new Gauge(kGaugeWidth, kGaugeHeight);
  gauge->setObjectName("Shape1");
  // Sets the bar width on every Sync, with no comparison.
  mirror_.Custom([this, gauge] { gauge->SetBarWidth(monitor_.Shape2Width); });
  outerLayout->addWidget(gauge);
  return outer;
}

void MonitorWindow::BuildMenus() {
  const auto connectCommand = [this](QAction* action, MonitorCommand command) {
    // Every menu command's action is kept by command, for action() and runActions().
    actions_[command] = action;
    if (AsksTheDesktop(command)) {
      connect(action, &QAction::triggered, this, [this, command] { AskTheDesktop(command); });
      return;
    }
    // What may start the run is queued: the run loop must not live inside
    // the menu bar's mouse handling, or the bar would keep the mouse for the
    // whole run.
    const auto type = StartsTheRun(command) ? Qt::QueuedConnection : Qt::AutoConnection;
    connect(
        action, &QAction::triggered, this,
        [this, command] { host_.Handle([this, command] { monitor_.MenuClick(command); }); }, type);
  };
  for (const MonitorMenu& menu : kZ80monMenus) {
    const QString caption = Q(menu.caption);
    // A menu without items is a single action on the menu bar itself. The cSTEP one is kept in
    // step_.
    if (menu.items.empty()) {
      QAction* action = menuBar()->addAction(caption);
      action->setObjectName(Q(menu.name));
      connectCommand(action, menu.command);
      if (menu.command == MonitorCommand::cSTEP) step_ = action;
      continue;
    }
    QMenu* qmenu = menuBar()->addMenu(caption);
    qmenu->setObjectName(Q(menu.name));
    for (const MonitorMenuItem& item : menu.items) {
      QAction* action = qmenu->addAction(Q(item.caption));
      action->setObjectName(Q(item.name));
      // The shortcut text is parsed by QKeySequence's text form.
      if (!item.shortcut.empty()) action->setShortcut(QKeySequence(Q(item.shortcut)));
      connectCommand(action, item.command);
      // MenuChecked returns a value only for items that can be checked. Those become checkable and
      // follow it at each Sync, and any other item never shows a check mark.
      if (monitor_.MenuChecked(item.command)) {
        action->setCheckable(true);
        mirror_.Custom([this, action, command = item.command] {
          const bool checked = monitor_.MenuChecked(command).value_or(false);
          if (action->isChecked() != checked) action->setChecked(checked);
        });
      }
    }
  }
}

// Gives nullptr for a command that no menu placed.
QAction* MonitorWindow::action(MonitorCommand command) const {
  const auto found = actions_.find(command);
  return found == actions_.end() ? nullptr : found->second;
}

QList<QAction*> MonitorWindow::runActions() const {
  QList<QAction*> list;
  // There is one entry per simulation item. An item with no action adds a nullptr.
  for (const MonitorMenuItem& item : kMonitorSimulationMenuItems) list << action(item.command);
  return list;
}

void MonitorWindow::AskTheDesktop(MonitorCommand command) {
  switch (command) {
    case MonitorCommand::cLoadProgram: {
      // The chooseFile hook, when set, replaces the file dialog.
      const QString path = chooseFile ? chooseFile(command) : ChooseFileDialog(command);
      if (path.isEmpty()) return;
      host_.Handle([this, name = path.toStdString()] { monitor_.LoadProgram(name); });
      break;
    }
    case MonitorCommand::cSaveMemory: AskSaveMemory(); break;
    case MonitorCommand::cRecordTrace: {
      QString path;
      // When the monitor asks for no file, RecordTrace_Click gets an empty name.
      if (monitor_.RecordTraceAsksFile()) {
        path = chooseFile ? chooseFile(command) : ChooseFileDialog(command);
        if (path.isEmpty()) {
          // A checkable action ticks itself when chosen; nothing started.
          Sync();
          return;
        }
      }
      host_.Handle([this, name = path.toStdString()] { monitor_.RecordTrace_Click(name); });
      // A Sync after the handler shows the new recording state in the check mark.
      Sync();
      break;
    }
    case MonitorCommand::cDebugger:
      // With no hook set, the command does nothing.
      if (openDebugger) openDebugger();
      break;
    case MonitorCommand::cBreakpoints:
      // The list lives in the debugger window; its owner may only offer that.
      if (openBreakpoints) {
        openBreakpoints();
      } else if (openDebugger) {
        openDebugger();
      }
      break;
    default: break;
  }
}

QString MonitorWindow::ChooseFileDialog(MonitorCommand command) {
  WindowPlaces& places = host_.places();
  // Shares the last directory with the machine window through WindowPlaces.
  const QString start = places.lastDirectory().isEmpty() ? QDir::currentPath() : places.lastDirectory();
  QString path;
  if (command == MonitorCommand::cLoadProgram) {
    path = QFileDialog::getOpenFileName(this, tr("Load Program"), start, tr("Programs (*.obj)"));
  } else if (command == MonitorCommand::cRecordTrace) {
    path = QFileDialog::getSaveFileName(this, tr("Record Trace"), start, tr("Trace logs (*.log);;All files (*)"));
  } else {
    // Covers cSaveMemory and any other command that gets here.
    path = QFileDialog::getSaveFileName(this, tr("Save Memory"), start, tr("Memory images (*.bin);;All files (*)"));
  }
  // Only a chosen path updates the last directory.
  if (!path.isEmpty()) places.SetLastDirectory(QFileInfo(path).absolutePath());
  return path;
}

void MonitorWindow::AskSaveMemory() {
  QDialog dialog(this);
  dialog.setObjectName("SaveMemoryDialog");
  dialog.setWindowTitle(tr("Save Memory"));
  auto* layout = new QFormLayout(&dialog);
  auto* start = new QLineEdit(QStringLiteral("0"));
  start->setObjectName("SaveMemoryStart");
  auto* end = new QLineEdit(QStringLiteral("0FFFFh"));
  end->setObjectName("SaveMemoryEnd");
  layout->addRow(new QLabel(tr("Addresses as 0123h, 0x123, 291 or a label.")));
  layout->addRow(tr("Start"), start);
  layout->addRow(tr("End"), end);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  layout->addRow(buttons);
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  // The lambda captures dialog, start and end by reference. All three live until exec returns.
  connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
    // A bad range is said at once and the dialog stays for a correction.
    std::string error;
    // MemoryRange checks the two texts and fills error when it returns false. For example, "Bad
    // start" becomes "Save Memory: Bad start.".
    if (monitor_.MemoryRange(start->text().toStdString(), end->text().toStdString(), error)) {
      dialog.accept();
    } else {
      host_.MessageBox("Save Memory: " + error + ".", "");
    }
  });
  // Cancel or closing the dialog ends here without asking for a file.
  if (dialog.exec() != QDialog::Accepted) return;
  // The range is asked for before the file, so a bad range never leads to a file dialog.
  const QString path = chooseFile ? chooseFile(MonitorCommand::cSaveMemory) : ChooseFileDialog(MonitorCommand::cSaveMemory);
  if (path.isEmpty()) return;
  // The texts are read again after the dialog has closed. The boxes are still its children until
  // the function returns.
  host_.Handle([this, first = start->text().toStdString(), last = end->text().toStdString(),
                name = path.toStdString()] { monitor_.SaveMemory(first, last, name); });
}

bool MonitorWindow::eventFilter(QObject* watched, QEvent* event) {
  if (list2_ && watched == list2_->viewport() && event->type() == QEvent::MouseButtonDblClick) {
    host_.Handle([this] { monitor_.List2_DblClick(); });
    // Returning true consumes the double click, so the list does nothing more with it.
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

void MonitorWindow::Sync() { mirror_.Sync(); }

void MonitorWindow::closeEvent(QCloseEvent* event) {
  event->accept();
  // As in the machine window, the close is accepted, and Form_Unload runs through the host.
  host_.Handle([this] { monitor_.Form_Unload(); });
}

}  // namespace primo
