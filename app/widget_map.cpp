#include "app/widget_map.h"

#include <QApplication>
#include <QFile>
#include <QSaveFile>
#include <QTimer>
#include <QWidget>
#include <cstdio>

#include "platform/foundation/system_log.h"

namespace app_testing {
namespace {

QByteArray describeVisibleWidgets() {
  QByteArray out;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (!top->isVisible()) continue;
    QList<QWidget*> widgets = top->findChildren<QWidget*>();
    widgets.prepend(top);
    for (QWidget* w : widgets) {
      if (!w->isVisible()) continue;
      // An unnamed button (a picker's value) goes by its text: "text:3".
      QString name = w->objectName();
      if (name.isEmpty()) {
        const char* property = w->inherits("QAbstractButton") ? "text" : w->inherits("SYFlatButton") ? "title" : nullptr;
        if (!property) continue;
        const QString text = w->property(property).toString().simplified().replace(' ', '_');
        if (text.isEmpty()) continue;
        name = "text:" + text;
      }
      const QPoint at = w->mapToGlobal(QPoint(0, 0));
      out += name.toUtf8() + ' ' + QByteArray::number(at.x()) + ' ' + QByteArray::number(at.y()) + ' ' +
             QByteArray::number(w->width()) + ' ' + QByteArray::number(w->height()) + ' ' +
             (w->isEnabled() ? "1" : "0") + '\n';
    }
  }
  return out;
}

}  // namespace

void startWidgetMapIfAsked() {
  const QString path = qEnvironmentVariable("VX_WIDGET_MAP");
  if (path.isEmpty()) return;
  auto* timer = new QTimer(qApp);
  QObject::connect(timer, &QTimer::timeout, qApp, [path] {
    QSaveFile file(path);  // whole or not at all: a reader never sees half a map
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write(describeVisibleWidgets());
    file.commit();
  });
  timer->start(200);
  platform::setSystemLogSink([](platform::LogLevel, const std::string& line) {
    std::fprintf(stderr, "vorlaxent log: %s\n", line.c_str());
  });
}

}  // namespace app_testing
