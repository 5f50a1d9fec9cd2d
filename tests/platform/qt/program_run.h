// One run of the program for the window tests: host, emulator and both
// windows, started in a temporary working directory holding "primo64a.rom"
// and any extra files, and taken down in order when the run ends.
#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/qt/machine_window.h"
#include "platform/qt/monitor_window.h"
#include "platform/qt/qt_host.h"
#include "program/emulator.h"

namespace primo {

class ProgramRun {
 public:
  using Files = std::vector<std::pair<QString, QByteArray>>;

  // `beforeStart` sets the host up once the windows are attached and before
  // the emulator starts.
  explicit ProgramRun(const QByteArray& rom, const Files& files = {},
                      const std::function<void(ProgramRun&)>& beforeStart = {}) {
    previousDir_ = QDir::currentPath();
    QDir::setCurrent(dir_.path());
    WriteFile("primo64a.rom", rom);
    for (const auto& [name, bytes] : files) WriteFile(name, bytes);
    host_ = std::make_unique<QtHost>();
    emulator_ = std::make_unique<Emulator>(*host_);
    monitor_ = std::make_unique<MonitorWindow>(emulator_->monitor(), *host_);
    machine_ = std::make_unique<MachineWindow>(emulator_->machine(), *host_);
    host_->Attach(monitor_.get(), machine_.get());
    if (beforeStart) beforeStart(*this);
    emulator_->Start();
  }
  ~ProgramRun() {
    host_->Quit();
    machine_.reset();
    monitor_.reset();
    emulator_.reset();
    host_.reset();
    QDir::setCurrent(previousDir_);
  }
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  static void WriteFile(const QString& name, const QByteArray& bytes) {
    QFile file(name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }

  QtHost& host() { return *host_; }
  Emulator& emulator() { return *emulator_; }
  Cpu& cpu() { return emulator_->cpu(); }
  MonitorWindow& monitor() { return *monitor_; }
  MachineWindow& machine() { return *machine_; }

 private:
  QTemporaryDir dir_;
  QString previousDir_;
  std::unique_ptr<QtHost> host_;
  std::unique_ptr<Emulator> emulator_;
  std::unique_ptr<MonitorWindow> monitor_;
  std::unique_ptr<MachineWindow> machine_;
};

}  // namespace primo
