/*
 * Connects controls to values held by other objects. A registry of named value transformers,
 * guarded by one mutex, starts with a boolean negation. A settings controller maps
 * "values."-prefixed key paths onto defaults keys. Bindings keeps one entry per binding name: it
 * shows the observed value through an optional transformer on the main thread, and writes user
 * changes back through the reverse transformation. Binding a name again replaces its earlier
 * binding, and ending a binding clears a shared flag so that queued shows do nothing.
 */
#include "platform/ui/binding.h"

#include <mutex>

#include "platform/foundation/dispatch.h"
#include "platform/foundation/system_log.h"

namespace platform {

namespace {

class NegateBoolean final : public ValueTransformer {
 public:
  // Registered as "NSNegateBoolean", so a check box bound through it shows a true setting
  // unticked.
  Value transformedValue(const Value& value) const override { return Value(!value.toBool()); }
};

struct TransformerRegistry {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<ValueTransformer>> byName{
      {"NSNegateBoolean", std::make_shared<NegateBoolean>()}};
};

TransformerRegistry& bindingRegistry() {
  // A function-local static is built once, on first use, so every lookup finds the built-in entry.
  static TransformerRegistry r;
  return r;
}

}  // namespace

std::shared_ptr<ValueTransformer> ValueTransformer::valueTransformerForName(const std::string& name) {
  std::lock_guard<std::mutex> lock(bindingRegistry().mutex);
  auto it = bindingRegistry().byName.find(name);
  // An unknown name gives null, and the binding then shows values untransformed.
  return it == bindingRegistry().byName.end() ? nullptr : it->second;
}

void ValueTransformer::setValueTransformer(std::shared_ptr<ValueTransformer> transformer, const std::string& name) {
  std::lock_guard<std::mutex> lock(bindingRegistry().mutex);
  // Passing a null transformer removes the name instead of storing null.
  if (transformer) bindingRegistry().byName[name] = std::move(transformer);
  else bindingRegistry().byName.erase(name);
}

// --- settings ---

std::shared_ptr<UserDefaultsController> UserDefaultsController::sharedUserDefaultsController() {
  // One controller for the standard defaults, made on the first call and shared by every caller.
  static auto shared = std::make_shared<UserDefaultsController>(UserDefaults::standardUserDefaults());
  return shared;
}

std::string UserDefaultsController::keyOf(const std::string& keyPath) {
  static const std::string prefix = "values.";
  // rfind with position 0 matches only at the start, so "values.AutoViewImages" becomes
  // "AutoViewImages" while a path without the prefix is used unchanged.
  return keyPath.rfind(prefix, 0) == 0 ? keyPath.substr(prefix.size()) : keyPath;
}

Value UserDefaultsController::valueForKeyPath(const std::string& keyPath) const {
  return defaults_.objectForKey(keyOf(keyPath));
}

void UserDefaultsController::setValueForKeyPath(const Value& value, const std::string& keyPath) {
  defaults_.setObject(value, keyOf(keyPath));
}

void UserDefaultsController::addObserver(const void* owner, const std::string& keyPath, Observer observer) {
  // The defaults pass the key as well, and the wrapper hands the observer only the new value.
  defaults_.addObserver(owner, keyOf(keyPath),
                        [observer = std::move(observer)](const std::string&, const Value& v) { observer(v); });
}

void UserDefaultsController::removeObserver(const void* owner, const std::string& keyPath) {
  defaults_.removeObserver(owner, keyOf(keyPath));
}

// --- bindings of a control ---

std::shared_ptr<ValueTransformer> transformerOf(const BindingInfo& info) {
  // A transformer object given directly wins over a name, and missing options or an empty name
  // mean none.
  if (!info.options) return nullptr;
  if (info.options->valueTransformer) return info.options->valueTransformer;
  if (info.options->valueTransformerName.empty()) return nullptr;
  return ValueTransformer::valueTransformerForName(info.options->valueTransformerName);
}

Bindings::~Bindings() {
  // Removes every observer, so no object calls back into a destroyed Bindings.
  for (auto& [name, entry] : bindings_) end(entry);
}

void Bindings::end(Entry& entry) {
  // Cleared before the observer goes, so a show already queued for the main thread finds it false
  // and skips.
  entry.live->store(false);
  if (entry.info.observedObject) entry.info.observedObject->removeObserver(this, entry.info.observedKeyPath);
}

void Bindings::bind(const std::string& binding, BindingInfo info, std::function<void(const Value&)> show) {
  // Ending the earlier binding of this name first keeps one observer per name.
  unbind(binding);
  auto live = std::make_shared<std::atomic<bool>>(true);
  bindings_[binding] = Entry{info, live, {}};
  // The entry stays recorded even here, so infoForBinding and propagateValue still see it, though
  // nothing is shown.
  if (!info.observedObject || info.observedKeyPath.empty() || !show) return;
  auto transformer = transformerOf(info);
  auto present = [transformer, show, live](const Value& v) {
    if (live->load()) show(transformer ? transformer->transformedValue(v) : v);
  };
  // Kept so refresh can show the current value again.
  bindings_[binding].present = present;
  // Settings and other bound objects tell their observers on the thread that wrote; controls live on the main
  // thread. The hop reads the value afresh: changes from several threads may reach it out of order.
  std::weak_ptr<KeyValueObject> object = info.observedObject;
  const std::string keyPath = info.observedKeyPath;
  info.observedObject->addObserver(this, keyPath, [present, object, keyPath, live](const Value& v) {
    if (isMainThread()) {
      present(v);
      return;
    }
    runOnMainThread([present, object, keyPath, live] {
      // The weak pointer keeps a queued hop from holding the object alive, and a gone object shows
      // nothing.
      auto strong = object.lock();
      if (strong && live->load()) present(strong->valueForKeyPath(keyPath));
    });
  });
  // Shows the current value at once, so the control matches before any change arrives.
  present(info.observedObject->valueForKeyPath(info.observedKeyPath));
}

void Bindings::unbind(const std::string& binding) {
  auto it = bindings_.find(binding);
  if (it == bindings_.end()) return;
  end(it->second);
  bindings_.erase(it);
}

void Bindings::refresh(const std::string& binding) const {
  auto it = bindings_.find(binding);
  // Does nothing for an unknown binding or one that was never given a show function.
  if (it == bindings_.end() || !it->second.present || !it->second.info.observedObject) return;
  it->second.present(it->second.info.observedObject->valueForKeyPath(it->second.info.observedKeyPath));
}

std::optional<BindingInfo> Bindings::infoForBinding(const std::string& binding) const {
  auto it = bindings_.find(binding);
  if (it == bindings_.end()) return std::nullopt;
  return it->second.info;
}

void Bindings::propagateValue(const Value& value, const std::string& binding, const char* operation) const {
  const std::optional<BindingInfo> info = infoForBinding(binding);
  if (!info) return;
  Value v = value;
  if (auto transformer = transformerOf(*info)) {
    // Without reverse transformation, the value is written as the control gave it, after a
    // warning.
    if (transformer->allowsReverseTransformation()) {
      v = transformer->reverseTransformedValue(v);
    } else {
      systemLogf(LogLevel::Warning,
                 "WARNING: binding \"%s\" has value transformer, but it doesn't allow reverse transformations in %s",
                 binding.c_str(), operation);
    }
  }
  // Nothing is written without an object and key path, only logged.
  if (!info->observedObject) {
    systemLogf(LogLevel::Error, "ERROR: NSObservedObjectKey was nil for binding \"%s\" in %s", binding.c_str(),
               operation);
    return;
  }
  if (info->observedKeyPath.empty()) {
    systemLogf(LogLevel::Error, "ERROR: NSObservedKeyPathKey was nil for binding \"%s\" in %s", binding.c_str(),
               operation);
    return;
  }
  info->observedObject->setValueForKeyPath(v, info->observedKeyPath);
}

}  // namespace platform
