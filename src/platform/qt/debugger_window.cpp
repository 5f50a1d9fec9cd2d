/*
 * Builds the Qt debugger window and its parts. RowsView paints lists of ViewRow spans and reports
 * clicks, the context menu, wheel steps and resizes by row index through callbacks. DebuggerWindow
 * sets those callbacks to select lines, toggle breakpoints and scroll the disassembly. A timer
 * drives Poll, which compares a snapshot of the pause state, the last stop and the CPU against the
 * previous one and rebuilds every pane through Refresh at a new stop, and otherwise at most about
 * once a second while the window is visible. Commands go through runCommand when it is set, else
 * straight to the DebugController, and each one ends in AfterCommand. BreakpointDialog validates
 * its fields and closes only when the DebugModel reports the entry as added.
 */
#include "platform/qt/debugger_window.h"

#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/qt/mirror.h"
#include "platform/qt/widgets.h"
#include "program/emulator.h"

namespace primo {

namespace {

// Poll interval of the timer; kRefreshMs bounds timed rebuilds, so a running machine gets at most
// one full Refresh per second unless a stop occurs.
constexpr int kPollMs = 100;
constexpr int kRefreshMs = 1000;
// When the view has to move to PC, DisassemblyStart is asked to place this many instructions above
// it, so the current line has context before it.
constexpr int kRowsBeforePc = 4;
// Rows in the memory pane: sets both the pane's minimum height and how many rows MemoryRows
// builds.
constexpr int kMemoryRows = 8;

// Colours of the attributes: the current line stands out most, a changed
// value is drawn in red, a watched byte on yellow.
const QColor kCurrentBack(255, 236, 140);
const QColor kSelectedBack(200, 220, 255);
const QColor kChangedText(200, 0, 0);
const QColor kWatchedBack(255, 255, 170);
const QColor kLabelText(0, 70, 160);
const QColor kBreakpointMark(210, 30, 30);

// Columns of the breakpoint list, in the order of the header labels set in the constructor;
// kColumnOn carries the check box and the item's hidden kind and id.
enum Column { kColumnOn, kColumnId, kColumnKind, kColumnWhere, kColumnCondition, kColumnIgnore, kColumnHits };
// Item data roles on the On column: the kind picks which Enable or Remove call of the model
// applies, and the id names the entry within it.
constexpr int kKindRole = Qt::UserRole;
constexpr int kIdRole = Qt::UserRole + 1;

}  // namespace

// ---- RowsView ----

RowsView::RowsView(int visibleRows, int columns, bool margin, QWidget* parent) : QFrame(parent) {
  setFont(FixedFont());
  setFrameShape(QFrame::StyledPanel);
  setFrameShadow(QFrame::Sunken);
  setBackgroundRole(QPalette::Base);
  setAutoFillBackground(true);
  const QFontMetrics metrics(font());
  // The margin is one line height plus 4 pixels wide, room for the round mark drawn in paintEvent;
  // a zero width turns off both the marks and margin clicks.
  marginWidth_ = margin ? metrics.height() + 4 : 0;
  // The minimum width fits `columns` zero digits of the fixed font after the margin, plus frame
  // and padding on both sides; e.g. the disassembly asks for 44 columns by 24 rows.
  setMinimumSize(marginWidth_ + metrics.horizontalAdvance(QString(columns, QLatin1Char('0'))) + 2 * (frameWidth() + 3),
                 metrics.lineSpacing() * visibleRows + 2 * (frameWidth() + 2));
}

void RowsView::SetRows(std::vector<ViewRow> rows) {
  rows_ = std::move(rows);
  // Only schedules a repaint; the new rows are drawn by the next paintEvent.
  update();
}

// Text starts 2 pixels below the frame; RowAt, RowPoint, VisibleRows and paintEvent all use this
// origin, which keeps clicks mapped to the rows as painted.
int RowsView::Top() const { return frameWidth() + 2; }

int RowsView::VisibleRows() const {
  // Never less than one, so even a collapsed view still asks for one row of disassembly.
  return std::max(1, (height() - 2 * Top()) / QFontMetrics(font()).lineSpacing());
}

QPoint RowsView::RowPoint(int index, bool inMargin) const {
  const int line = QFontMetrics(font()).lineSpacing();
  // y is the vertical middle of the row, half a line below the row's top; x lies just inside the
  // frame for the margin, or 6 pixels past the margin for the text.
  return {inMargin ? frameWidth() + 2 : frameWidth() + marginWidth_ + 6, Top() + index * line + line / 2};
}

int RowsView::RowAt(int y) const {
  const int row = (y - Top()) / QFontMetrics(font()).lineSpacing();
  // Returns -1 above the first row and below the last filled one, so any non-negative result can
  // index rows() directly.
  return y >= Top() && row < static_cast<int>(rows_.size()) ? row : -1;
}

void RowsView::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  QPainter painter(this);
  const QFontMetrics metrics(font());
  const int line = metrics.lineSpacing();
  const int left = frameWidth() + marginWidth_ + 3;
  const int right = width() - frameWidth();
  int y = Top();
  for (const ViewRow& row : rows_) {
    // Rows below the widget's height are skipped; callers may supply more rows than fit.
    if (y > height()) break;
    // The current-line colour wins over the selection colour when a row is both.
    if (row.attributes & kRowCurrent) painter.fillRect(left - 2, y, right - left + 2, line, kCurrentBack);
    else if (row.attributes & kRowSelected) painter.fillRect(left - 2, y, right - left + 2, line, kSelectedBack);
    // An enabled breakpoint draws a filled dot and a disabled one only an outline; neither is
    // drawn without a margin.
    if (marginWidth_ > 0 && (row.attributes & (kRowBreakpoint | kRowDisabled))) {
      // The dot's diameter is the line spacing less 6, at least 4 pixels, centred in the margin
      // and in the row.
      const int d = std::max(4, line - 6);
      const QRect dot(frameWidth() + (marginWidth_ - d) / 2 + 1, y + (line - d) / 2, d, d);
      painter.setRenderHint(QPainter::Antialiasing, true);
      painter.setPen(kBreakpointMark);
      painter.setBrush(row.attributes & kRowBreakpoint ? QBrush(kBreakpointMark) : QBrush(Qt::NoBrush));
      painter.drawEllipse(dot);
      painter.setRenderHint(QPainter::Antialiasing, false);
    }
    int x = left;
    for (const ViewSpan& span : row.spans) {
      const QString text = ToQString(span.text);
      const int w = metrics.horizontalAdvance(text);
      // Spans are laid out left to right by measured width, so a watched span's background covers
      // exactly its own text.
      if (span.attributes & kRowWatched) painter.fillRect(x, y, w, line, kWatchedBack);
      QColor colour = palette().color(QPalette::Text);
      if (row.attributes & kRowLabel) colour = kLabelText;
      // A changed span's red overrides the label colour of its row.
      if (span.attributes & kRowChanged) colour = kChangedText;
      painter.setPen(colour);
      painter.drawText(x, y + metrics.ascent(), text);
      x += w;
    }
    y += line;
  }
}

void RowsView::mousePressEvent(QMouseEvent* event) {
  QFrame::mousePressEvent(event);
  const int row = RowAt(static_cast<int>(event->position().y()));
  // Only left clicks on a filled row are reported; inMargin is true for a click left of the
  // margin's right edge, frame included.
  if (event->button() == Qt::LeftButton && row >= 0 && onClick)
    onClick(row, event->position().x() < frameWidth() + marginWidth_);
}

void RowsView::contextMenuEvent(QContextMenuEvent* event) {
  const int row = RowAt(event->pos().y());
  // Right-clicks below the last row reach no callback, so no menu opens there.
  if (row >= 0 && onContextMenu) onContextMenu(row, event->globalPos());
}

void RowsView::wheelEvent(QWheelEvent* event) {
  // One step per 40 units of angle delta, with the sign flipped so wheeling down gives positive
  // steps; a 120-unit notch gives 3 steps, and smaller deltas give 0 and pass the event on to
  // QFrame.
  const int steps = -event->angleDelta().y() / 40;
  if (steps != 0 && onWheel) {
    onWheel(steps);
    event->accept();
  } else {
    QFrame::wheelEvent(event);
  }
}

void RowsView::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  // Lets the owner rebuild for the new VisibleRows count.
  if (onResize) onResize();
}

// ---- BreakpointDialog ----

BreakpointDialog::BreakpointDialog(DebugModel& model, const SymbolTable& symbols, int32_t address, QWidget* parent)
    : QDialog(parent),
      model_(model),
      symbols_(symbols),
      kind_(new QComboBox(this)),
      where_(new QLineEdit(this)),
      condition_(new QLineEdit(this)),
      ignore_(new QLineEdit(this)),
      access_(new QComboBox(this)),
      error_(new QLabel(this)) {
  setWindowTitle("Add Breakpoint");
  setFont(FixedFont());
  kind_->addItems({"Breakpoint", "Watchpoint", "Port break"});
  // A negative address leaves Where empty; otherwise it is prefilled from the given address.
  where_->setText(ToQString(address >= 0 ? AddressText(address) : std::string()));
  where_->setPlaceholderText("0123h, label, 8000h-80FFh or port");
  condition_->setPlaceholderText("A == 3Ch && (HL) != 0");
  ignore_->setText("0");
  error_->setWordWrap(true);
  error_->setStyleSheet("color: rgb(200, 0, 0)");
  // Access choices depend on the kind and follow the order of the kAccess and kDirection tables in
  // TryAccept; condition and ignore count apply only to plain breakpoints.
  const auto kindChanged = [this] {
    const int k = kind_->currentIndex();
    access_->clear();
    if (k == 1) access_->addItems({"w", "r", "rw"});
    if (k == 2) access_->addItems({"in/out", "in", "out"});
    access_->setEnabled(k != 0);
    condition_->setEnabled(k == 0);
    ignore_->setEnabled(k == 0);
  };
  connect(kind_, &QComboBox::currentIndexChanged, this, kindChanged);
  // Run once so the fields of the initial kind are set before the dialog shows.
  kindChanged();

  auto* form = new QFormLayout;
  form->addRow("Kind", kind_);
  form->addRow("Where", where_);
  form->addRow("Condition", condition_);
  form->addRow("Ignore count", ignore_);
  form->addRow("Access", access_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  // OK goes to TryAccept rather than accept, so a refused entry keeps the dialog open.
  connect(buttons, &QDialogButtonBox::accepted, this, &BreakpointDialog::TryAccept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(error_);
  layout->addWidget(buttons);
}

void BreakpointDialog::TryAccept() {
  std::string error;
  const std::string where = where_->text().trimmed().toStdString();
  DebugModel::Change change;
  // Each case either fills change from the model or breaks with only the parse error set; the
  // combo box index selects breakpoint, watchpoint or port break.
  switch (kind_->currentIndex()) {
    case 0: {
      const auto address = ParseAddress(where, &symbols_, DebugModel::kMaxAddress, error);
      if (!address) break;
      const QString ignoreText = ignore_->text().trimmed();
      bool number = true;
      // An empty ignore count means 0; text that is no whole number, or a negative one, is refused
      // before the model is touched.
      const qlonglong ignore = ignoreText.isEmpty() ? 0 : ignoreText.toLongLong(&number);
      if (!number || ignore < 0) {
        error = ToQString("\"").append(ignoreText).append("\" is no ignore count: give a whole number from 0").toStdString();
        break;
      }
      change = model_.AddBreakpoint(*address, condition_->text().trimmed().toStdString(), ignore);
      error = change.error;
      break;
    }
    case 1: {
      // Where is split at its first dash into a range, each half parsed on its own; without a
      // dash, last equals first and the watchpoint covers one address.
      const size_t dash = where.find('-');
      const auto first = ParseAddress(where.substr(0, dash), &symbols_, DebugModel::kMaxAddress, error);
      if (!first) break;
      auto last = first;
      if (dash != std::string::npos) last = ParseAddress(where.substr(dash + 1), &symbols_, DebugModel::kMaxAddress, error);
      if (!last) break;
      // Indexed by the access box; std::max turns the -1 of an empty combo box into the first
      // entry.
      static constexpr Access kAccess[] = {Access::Write, Access::Read, Access::ReadWrite};
      change = model_.AddWatchpoint(*first, *last, kAccess[std::max(0, access_->currentIndex())]);
      error = change.error;
      break;
    }
    default: {
      // Port numbers are parsed without the symbol table and are limited to kMaxPort.
      const auto port = ParseAddress(where, nullptr, DebugModel::kMaxPort, error);
      if (!port) break;
      static constexpr PortDirection kDirection[] = {PortDirection::Both, PortDirection::In, PortDirection::Out};
      change = model_.AddPortBreak(*port, kDirection[std::max(0, access_->currentIndex())]);
      error = change.error;
      break;
    }
  }
  if (change.ok) {
    accept();
    return;
  }
  // On refusal, the message from the parser or the model is shown and the dialog stays open.
  error_->setText(ToQString(error));
}

// ---- DebuggerWindow ----

DebuggerWindow::DebuggerWindow(Emulator& emulator, QWidget* parent)
    : QWidget(parent, Qt::Window),
      emulator_(emulator),
      debug_(emulator.debugger()),
      code_(new RowsView(24, 44, true)),
      codeScroll_(new QScrollBar(Qt::Vertical)),
      goTo_(new QLineEdit),
      registers_(new RowsView(6, 58, false)),
      stack_(new RowsView(6, 40, false)),
      breakpoints_(new QTreeWidget),
      status_(new QLabel),
      message_(new QLabel),
      memory_(new RowsView(kMemoryRows, 72, false)),
      follow_(new QComboBox),
      memoryAddress_(new QLineEdit),
      editAddress_(new QLineEdit),
      editBytes_(new QLineEdit),
      runToCursor_(new QAction("Run to Cursor", this)),
      toggle_(new QAction("Toggle Breakpoint\tF9", this)),
      poll_(new QTimer(this)) {
  setWindowTitle("Z80 Debugger");
  setFont(FixedFont());

  // ---- commands ----
  auto* buttons = new QHBoxLayout;
  // Each button calls a member command through a pointer to member; one lambda shape serves all
  // six buttons.
  const auto button = [&](const char* caption, void (DebuggerWindow::*command)()) {
    auto* b = new QPushButton(caption);
    b->setFocusPolicy(Qt::NoFocus);  // keys stay with the panes, F-keys with the window
    connect(b, &QPushButton::clicked, this, [this, command] { (this->*command)(); });
    buttons->addWidget(b);
  };
  button("Continue F5", &DebuggerWindow::ContinueRun);
  button("Pause", &DebuggerWindow::PauseRun);
  button("Step Into F11", &DebuggerWindow::StepInto);
  button("Step Over F10", &DebuggerWindow::StepOver);
  button("Step Out Shift+F11", &DebuggerWindow::StepOut);
  button("Breakpoint F9", &DebuggerWindow::ToggleBreakpoint);
  buttons->addStretch();
  goTo_->setPlaceholderText("go to address or label");
  connect(goTo_, &QLineEdit::returnPressed, this, [this] { GoTo(goTo_->text().toStdString()); });
  buttons->addWidget(goTo_);

  // ---- disassembly ----
  codeScroll_->setRange(0, 0xFFFF);
  // The range spans the 64K address space; a page step moves by 64 bytes, not by instructions.
  codeScroll_->setPageStep(64);
  connect(codeScroll_, &QScrollBar::valueChanged, this, [this](int value) {
    // Values equal to codeStart_ are ignored; a real drag stops following PC and starts the view
    // at the chosen byte, which may fall mid-instruction.
    if (value == codeStart_) return;
    codeStart_ = value;
    followPc_ = false;
    RefreshCode();
  });
  // Rows with a negative address ignore clicks; a margin click toggles a breakpoint, and a text
  // click selects the line and reports it through onSelect.
  code_->onClick = [this](int row, bool inMargin) {
    const int32_t address = code_->rows()[row].address;
    if (address < 0) return;
    if (inMargin) {
      ToggleBreakpointAt(address);
    } else {
      selected_ = address;
      if (onSelect) onSelect(selected_);
      RefreshCode();
    }
  };
  // Right-click selects the row before the menu opens, so Run to Cursor and Toggle act on that
  // row.
  code_->onContextMenu = [this](int row, QPoint where) {
    selected_ = code_->rows()[row].address;
    if (onSelect) onSelect(selected_);
    RefreshCode();
    QMenu menu(this);
    menu.addAction(runToCursor_);
    menu.addAction(toggle_);
    menu.exec(where);
  };
  // The wheel scrolls by instructions: forward adds each decoded length, capped at FFFFh, and
  // backward asks PreviousInstruction for the start before. E.g. three forward steps at 8000h over
  // 3-, 1- and 2-byte instructions start the view at 8006h.
  code_->onWheel = [this](int steps) {
    int32_t start = codeStart_;
    for (int i = 0; i < std::abs(steps); ++i)
      start = steps > 0 ? std::min(0xFFFF, start + Decode(emulator_.cpu().Mem, start, nullptr).length)
                        : PreviousInstruction(emulator_.cpu().Mem, start);
    codeStart_ = start;
    followPc_ = false;
    RefreshCode();
  };
  // A taller view needs more rows, so every resize rebuilds the disassembly.
  code_->onResize = [this] { RefreshCode(); };
  connect(runToCursor_, &QAction::triggered, this, &DebuggerWindow::RunToCursor);
  connect(toggle_, &QAction::triggered, this, &DebuggerWindow::ToggleBreakpoint);
  auto* codeBox = new QGroupBox("Disassembly");
  auto* codeLayout = new QHBoxLayout(codeBox);
  codeLayout->addWidget(code_, 1);
  codeLayout->addWidget(codeScroll_);

  // ---- breakpoints ----
  breakpoints_->setColumnCount(7);
  breakpoints_->setHeaderLabels({"On", "#", "Kind", "Where", "Condition", "Ignore", "Hits"});
  breakpoints_->setRootIsDecorated(false);
  breakpoints_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  // Only check box changes in the On column act; the hidden kind and id choose the model call.
  // RefreshBreakpoints blocks this signal while it rebuilds the items.
  connect(breakpoints_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
    if (column != kColumnOn) return;
    const bool on = item->checkState(kColumnOn) == Qt::Checked;
    const int id = item->data(kColumnOn, kIdRole).toInt();
    switch (static_cast<BreakpointRow::Kind>(item->data(kColumnOn, kKindRole).toInt())) {
      case BreakpointRow::Kind::Breakpoint: debug_.Model().EnableBreakpoint(id, on); break;
      case BreakpointRow::Kind::Watchpoint: debug_.Model().EnableWatchpoint(id, on); break;
      case BreakpointRow::Kind::PortBreak: debug_.Model().EnablePortBreak(id, on); break;
    }
    // The margin marks distinguish enabled from disabled breakpoints, so the code pane is redrawn.
    RefreshCode();
  });
  auto* add = new QPushButton("Add...");
  auto* remove = new QPushButton("Remove");
  connect(add, &QPushButton::clicked, this, [this] { OpenAddDialog(); });
  connect(remove, &QPushButton::clicked, this, &DebuggerWindow::RemoveSelectedBreakpoint);
  auto* breakBox = new QGroupBox("Breakpoints");
  auto* breakLayout = new QVBoxLayout(breakBox);
  breakLayout->addWidget(breakpoints_);
  auto* breakButtons = new QHBoxLayout;
  breakButtons->addWidget(add);
  breakButtons->addWidget(remove);
  breakButtons->addStretch();
  breakLayout->addLayout(breakButtons);

  auto* registerBox = new QGroupBox("Registers");
  (new QVBoxLayout(registerBox))->addWidget(registers_);
  auto* stackBox = new QGroupBox("Call Stack");
  (new QVBoxLayout(stackBox))->addWidget(stack_);
  auto* side = new QVBoxLayout;
  side->addWidget(registerBox);
  side->addWidget(stackBox);
  side->addWidget(breakBox, 1);
  auto* middle = new QHBoxLayout;
  middle->addWidget(codeBox, 1);
  middle->addLayout(side);

  // ---- memory ----
  for (std::string_view name : kMemoryFollowNames) follow_->addItem(ToQString(std::string(name)));
  follow_->setCurrentIndex(static_cast<int>(MemoryFollow::HL));
  connect(follow_, &QComboBox::currentIndexChanged, this, [this] { RefreshMemory(); });
  memoryAddress_->setPlaceholderText("address or label");
  connect(memoryAddress_, &QLineEdit::returnPressed, this, [this] {
    std::string error;
    // A valid entry fixes the pane at that address and switches Follow to Address; an invalid one
    // keeps the view and shows why.
    const auto address = ParseAddress(memoryAddress_->text().trimmed().toStdString(), &debug_.Symbols(), 0xFFFF, error);
    if (!address) {
      Say(error);
      return;
    }
    Say("");
    memoryFixed_ = *address;
    follow_->setCurrentIndex(static_cast<int>(MemoryFollow::Address));
    RefreshMemory();
  });
  editAddress_->setPlaceholderText("at");
  editBytes_->setPlaceholderText("3C 4F or \"TEXT\"");
  connect(editBytes_, &QLineEdit::returnPressed, this, &DebuggerWindow::WriteMemory);
  auto* write = new QPushButton("Write");
  connect(write, &QPushButton::clicked, this, &DebuggerWindow::WriteMemory);
  auto* memoryBox = new QGroupBox("Memory");
  auto* memoryLayout = new QVBoxLayout(memoryBox);
  auto* memoryTop = new QHBoxLayout;
  memoryTop->addWidget(new QLabel("Follow"));
  memoryTop->addWidget(follow_);
  memoryTop->addWidget(memoryAddress_);
  memoryTop->addStretch();
  memoryTop->addWidget(new QLabel("Edit"));
  memoryTop->addWidget(editAddress_);
  memoryTop->addWidget(editBytes_);
  memoryTop->addWidget(write);
  memoryLayout->addLayout(memoryTop);
  memoryLayout->addWidget(memory_);

  message_->setStyleSheet("color: rgb(200, 0, 0)");
  message_->setWordWrap(true);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(buttons);
  layout->addLayout(middle, 1);
  layout->addWidget(memoryBox);
  layout->addWidget(status_);
  layout->addWidget(message_);

  connect(poll_, &QTimer::timeout, this, &DebuggerWindow::Poll);
  poll_->start(kPollMs);
  lastRefresh_.start();
  // Fills every pane at construction, before the first timer tick.
  Refresh();
}

DebuggerWindow::~DebuggerWindow() = default;

// Also counts as paused while the monitor's run loop is not running, e.g. before any run has
// started.
bool DebuggerWindow::Paused() const { return debug_.Paused() || !emulator_.monitor().Running(); }

void DebuggerWindow::Say(const std::string& message) { message_->setText(ToQString(message)); }

void DebuggerWindow::ShowWindow() {
  Refresh();
  show();
  raise();
  activateWindow();
}

void DebuggerWindow::Poll() {
  const Cpu& cpu = emulator_.cpu();
  const StopReason& stop = debug_.LastStop();
  const bool paused = Paused();
  // Snapshot of what makes a stop new: paused flag, stop kind, stop PC, stop id, current PC and
  // T-states; a repeated step that lands on the same PC still differs in T-states.
  std::vector<int64_t> now = {paused, static_cast<int64_t>(stop.kind), stop.pc, stop.id, cpu.PC, cpu.TStates};
  // Acts only on a paused snapshot that differs from the last; NoteStop hands the CPU state to the
  // register watch, and the view follows PC again.
  if (paused && now != seen_) {
    seen_ = std::move(now);
    watch_.NoteStop(cpu);
    followPc_ = true;
    // Only the first breakpoint stop opens a hidden window; after that, stops refresh the window
    // only while it is visible.
    if (!openedAtBreakpoint_ && stop.kind == StopKind::Breakpoint) {
      openedAtBreakpoint_ = true;
      if (!isVisible()) ShowWindow();
    }
    if (isVisible()) Refresh();
    return;
  }
  // Stored while running too, so the pause that follows compares against a running snapshot and
  // always counts as new.
  seen_ = std::move(now);
  // Once a second in any case: a load or an edit elsewhere shows too.
  if (isVisible() && lastRefresh_.elapsed() >= kRefreshMs) Refresh();
}

void DebuggerWindow::Refresh() {
  // Restarted here, so a Refresh from any caller delays the next timed one by a full second.
  lastRefresh_.restart();
  const Cpu& cpu = emulator_.cpu();
  const bool paused = Paused();
  status_->setText(ToQString(StatusLine(debug_.LastStop(), paused, &debug_.Symbols())));
  registers_->SetRows(RegisterRows(cpu, watch_.Reference(paused)));
  stack_->SetRows(CallStackRows(cpu, &debug_.Symbols(), 64));
  RefreshCode();
  RefreshBreakpoints();
  RefreshMemory();
}

void DebuggerWindow::RefreshCode() {
  const Cpu& cpu = emulator_.cpu();
  const int rows = code_->VisibleRows();
  if (followPc_) {
    // Keep the view while PC is on it, away from its last line.
    const auto& shown = code_->rows();
    // The scan leaves out the last two rows, so PC on one of them moves the view; a PC above the
    // first row also recentres it with kRowsBeforePc instructions above.
    const bool onView = std::any_of(shown.begin(), shown.size() > 2 ? shown.end() - 2 : shown.end(),
                                    [&](const ViewRow& row) { return row.address == cpu.PC; });
    // PC is masked to 16 bits before the search for a start.
    if (!onView || codeStart_ > cpu.PC) codeStart_ = DisassemblyStart(cpu.Mem, cpu.PC & 0xFFFF, kRowsBeforePc);
  }
  code_->SetRows(DisassemblyRows(cpu, debug_, codeStart_, rows, selected_));
  // Blocked so that setting the scroll bar does not come back through valueChanged as a user
  // scroll.
  const QSignalBlocker block(codeScroll_);
  codeScroll_->setValue(codeStart_);
}

void DebuggerWindow::RefreshBreakpoints() {
  const auto rows = BreakpointRows(debug_.Model(), &debug_.Symbols());
  std::vector<std::string> texts;
  // One fingerprint string per entry covers all shown columns and the enabled flag; the tree is
  // rebuilt only when a fingerprint differs, so the timed refresh keeps the list's selection and
  // scroll position.
  for (const BreakpointRow& r : rows)
    texts.push_back(r.kindText + r.where + r.condition + std::to_string(r.id) + "/" + std::to_string(r.ignoreCount) +
                    "/" + std::to_string(r.hitCount) + (r.enabled ? "+" : "-"));
  if (texts == shownBreakpoints_) return;
  shownBreakpoints_ = texts;
  // Blocked so that setting check states does not reach the itemChanged handler and toggle
  // entries.
  const QSignalBlocker block(breakpoints_);
  breakpoints_->clear();
  for (const BreakpointRow& r : rows) {
    auto* item = new QTreeWidgetItem(breakpoints_);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(kColumnOn, r.enabled ? Qt::Checked : Qt::Unchecked);
    item->setData(kColumnOn, kKindRole, static_cast<int>(r.kind));
    item->setData(kColumnOn, kIdRole, r.id);
    item->setText(kColumnId, QString::number(r.id));
    item->setText(kColumnKind, ToQString(r.kindText));
    item->setText(kColumnWhere, ToQString(r.where));
    item->setText(kColumnCondition, ToQString(r.condition));
    item->setText(kColumnIgnore, QString::number(r.ignoreCount));
    item->setText(kColumnHits, QString::number(r.hitCount));
  }
}

void DebuggerWindow::RefreshMemory() {
  // An empty combo box's -1 falls back to the first follow mode.
  const auto follow = static_cast<MemoryFollow>(std::max(0, follow_->currentIndex()));
  const int32_t start = MemoryStart(emulator_.cpu(), follow, memoryFixed_);
  memory_->SetRows(MemoryRows(emulator_.cpu(), debug_.Model(), start, kMemoryRows));
}

// ---- commands ----

void DebuggerWindow::AfterCommand() {
  Say("");
  // Poll first records a stop the command caused, updating seen_ and the register watch; Refresh
  // then redraws whether or not Poll already did.
  Poll();
  Refresh();
}

void DebuggerWindow::ContinueRun() {
  // With runCommand set, the monitor carries out the command; otherwise the DebugController is
  // told directly.
  if (runCommand) {
    runCommand(MonitorCommand::cContinue);
  } else {
    debug_.Continue();
  }
  AfterCommand();
}

void DebuggerWindow::PauseRun() {
  if (runCommand) {
    runCommand(MonitorCommand::cPause);
  } else {
    debug_.Pause();
  }
  AfterCommand();
}

void DebuggerWindow::StepInto() {
  if (runCommand) {
    runCommand(MonitorCommand::cStepInto);
    AfterCommand();
    return;
  }
  debug_.StepInto();
  // Before the first "STEP" no loop runs: one instruction is safe to run here.
  if (!emulator_.monitor().Running()) debug_.RunInstructions(1);
  AfterCommand();
}

void DebuggerWindow::StepOver() {
  if (runCommand) {
    runCommand(MonitorCommand::cStepOver);
  } else {
    debug_.StepOver();
  }
  AfterCommand();
}

void DebuggerWindow::StepOut() {
  if (runCommand) {
    runCommand(MonitorCommand::cStepOut);
  } else {
    debug_.StepOut();
  }
  AfterCommand();
}

// With no line selected, the toggle acts at the current PC.
void DebuggerWindow::ToggleBreakpoint() { ToggleBreakpointAt(selected_ >= 0 ? selected_ : emulator_.cpu().PC); }

void DebuggerWindow::ToggleBreakpointAt(int32_t address) {
  DebugModel& model = debug_.Model();
  std::vector<int> here;
  // Collects every breakpoint at the address, so toggling off removes all of them and leaves no
  // duplicate behind.
  for (const Breakpoint& b : model.Breakpoints())
    if (b.address == address) here.push_back(b.id);
  DebugModel::Change change;
  if (here.empty()) {
    change = model.AddBreakpoint(address);
  } else {
    // Only the result of the last removal is reported.
    for (int id : here) change = model.RemoveBreakpoint(id);
  }
  // Success clears the message, so an earlier error does not linger.
  Say(change.ok ? std::string() : change.error);
  RefreshCode();
  RefreshBreakpoints();
}

void DebuggerWindow::RunToCursor() {
  // Without a selected line there is no target, so nothing runs and the user is told why.
  if (selected_ < 0) {
    Say("Select a line first: Run to Cursor runs to the selected line.");
    return;
  }
  if (runCommand) {
    runCommand(MonitorCommand::cRunToCursor);
  } else {
    debug_.RunTo(selected_);
  }
  AfterCommand();
}

void DebuggerWindow::GoTo(const std::string& text) {
  std::string error;
  const auto address = ParseAddress(text, &debug_.Symbols(), 0xFFFF, error);
  if (!address) {
    Say(error);
    return;
  }
  Say("");
  // Starts the view at the address and selects it; followPc_ stays off until Poll sees the next
  // new stop.
  codeStart_ = *address;
  selected_ = *address;
  if (onSelect) onSelect(selected_);
  followPc_ = false;
  RefreshCode();
}

BreakpointDialog* DebuggerWindow::OpenAddDialog() {
  // Where is prefilled with the selected line; a selected_ of -1 leaves it empty.
  auto* dialog = new BreakpointDialog(debug_.Model(), debug_.Symbols(), selected_, this);
  // Opened without blocking and deleted on close, so the returned pointer is valid only while the
  // dialog is open.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // Only an accepted dialog refreshes the panes; the list, the code margin and the watched memory
  // bytes may all change.
  connect(dialog, &QDialog::accepted, this, [this] {
    RefreshBreakpoints();
    RefreshCode();
    RefreshMemory();
  });
  dialog->open();
  return dialog;
}

void DebuggerWindow::RemoveSelectedBreakpoint() {
  QTreeWidgetItem* item = breakpoints_->currentItem();
  if (!item) {
    Say("Select an entry of the list to remove.");
    return;
  }
  // Kind and id come from the hidden roles set in RefreshBreakpoints.
  const int id = item->data(kColumnOn, kIdRole).toInt();
  switch (static_cast<BreakpointRow::Kind>(item->data(kColumnOn, kKindRole).toInt())) {
    case BreakpointRow::Kind::Breakpoint: debug_.Model().RemoveBreakpoint(id); break;
    case BreakpointRow::Kind::Watchpoint: debug_.Model().RemoveWatchpoint(id); break;
    case BreakpointRow::Kind::PortBreak: debug_.Model().RemovePortBreak(id); break;
  }
  Say("");
  RefreshBreakpoints();
  RefreshCode();
  RefreshMemory();
}

void DebuggerWindow::WriteMemory() {
  // EditMemory receives the pause state along with both fields and the symbols; its result alone
  // decides between showing an error and redrawing.
  const EditResult result = EditMemory(emulator_.cpu(), Paused(), editAddress_->text().toStdString(),
                                       editBytes_->text().toStdString(), &debug_.Symbols());
  Say(result.ok ? std::string() : result.error);
  // Success rebuilds every pane, so the new bytes show in memory, in the disassembly and in the
  // registers.
  if (result.ok) Refresh();
}

// The F-keys work wherever focus sits in the window, since the buttons take none; every other key
// goes on to QWidget.
void DebuggerWindow::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_F5: ContinueRun(); break;
    case Qt::Key_F9: ToggleBreakpoint(); break;
    case Qt::Key_F10: StepOver(); break;
    case Qt::Key_F11:
      // Shift+F11 steps out, and plain F11 steps in.
      if (event->modifiers() & Qt::ShiftModifier) {
        StepOut();
      } else {
        StepInto();
      }
      break;
    default: QWidget::keyPressEvent(event); return;
  }
  event->accept();
}

}  // namespace primo
