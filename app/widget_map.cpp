#include "app/widget_map.h"

#include <QApplication>
#include <QFile>
#include <QSaveFile>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <ctime>

#include "platform/foundation/system_log.h"

namespace app_testing {
namespace {

// What a label or a button says, what a text field shows (masked where it masks) and a drop-down's current item,
// on one line; empty for a widget that says nothing.
QString textOf(const QWidget* w) {
  const char* property = w->inherits("QAbstractButton") || w->inherits("QLabel") ? "text"
                         : w->inherits("SYFlatButton")                            ? "title"
                         : w->inherits("QLineEdit")                               ? "displayText"
                         : w->inherits("QComboBox")                               ? "currentText"
                                                                                  : nullptr;
  return property ? w->property(property).toString().simplified() : QString();
}

}  // namespace

QByteArray widgetMapNow() {
  QByteArray out;
  // The window that takes the input: an open popup, else the modal one in front while one is up (every other is
  // blocked), else the active one.
  const QWidget* front = QApplication::activePopupWidget();
  if (!front) front = QApplication::activeModalWidget();
  if (!front) front = QApplication::activeWindow();
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (!top->isVisible()) continue;
    // Shown but not yet mapped by the window manager: a click there would reach the window below.
    const QWindow* native = top->windowHandle();
    if (!native || !native->isExposed()) continue;
    const QByteArray window = ' ' + QByteArray::number(static_cast<qulonglong>(top->winId())) +
                              (top == front ? " 1" : " 0");
    QList<QWidget*> widgets = top->findChildren<QWidget*>();
    widgets.prepend(top);
    for (QWidget* w : widgets) {
      if (!w->isVisible()) continue;
      const QString text = textOf(w);
      // An unnamed button (a picker's value) goes by its text: "text:3".
      QString name = w->objectName();
      if (name.isEmpty()) {
        if (text.isEmpty() || !(w->inherits("QAbstractButton") || w->inherits("SYFlatButton"))) continue;
        name = "text:" + QString(text).replace(' ', '_');
      }
      const QPoint at = w->mapToGlobal(QPoint(0, 0));
      out += name.toUtf8() + ' ' + QByteArray::number(at.x()) + ' ' + QByteArray::number(at.y()) + ' ' +
             QByteArray::number(w->width()) + ' ' + QByteArray::number(w->height()) + ' ' +
             (w->isEnabled() ? "1" : "0") + window + ' ' + text.toUtf8() + '\n';
    }
  }
  return out;
}

void startWidgetMapIfAsked() {
  const QString path = qEnvironmentVariable("VX_WIDGET_MAP");
  if (path.isEmpty()) return;
  auto* timer = new QTimer(qApp);
  QObject::connect(timer, &QTimer::timeout, qApp, [path] {
    QSaveFile file(path);  // whole or not at all: a reader never sees half a map
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write(widgetMapNow());
    file.commit();
  });
  timer->start(200);
  platform::setSystemLogSink([](platform::LogLevel, const std::string& line) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::fprintf(stderr, "vorlaxent log: %s (at %lld.%06ld)\n", line.c_str(), static_cast<long long>(now.tv_sec),
                 now.tv_nsec / 1000);
  });
}

}  // namespace app_testing
