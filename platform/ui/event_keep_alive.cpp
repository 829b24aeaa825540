#include "platform/ui/event_keep_alive.h"

#include <QCoreApplication>
#include <QTimer>
#include <vector>

namespace platform {

namespace {

std::vector<std::shared_ptr<void>>& keptAlive() {
  static std::vector<std::shared_ptr<void>> kept;
  return kept;
}

}  // namespace

void keepAliveThroughEvent(std::shared_ptr<void> object) {
  if (!object) return;
  const bool first = keptAlive().empty();
  keptAlive().push_back(std::move(object));
  // The timer's call holds nothing: dropped undelivered at the end, it lets nothing go inside Qt's teardown.
  if (first && QCoreApplication::instance()) QTimer::singleShot(0, QCoreApplication::instance(), [] { releaseKeptAlive(); });
}

void releaseKeptAlive() {
  std::vector<std::shared_ptr<void>> going;
  going.swap(keptAlive());
  // Let go here, outside the list: a destruction that keeps something else starts a list of its own.
  going.clear();
}

}  // namespace platform
