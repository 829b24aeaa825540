/*
 * Binds named properties of Qt widgets (value, enabled, hidden, and a combo box's selectedIndex
 * and content) to values kept in a Bindings object. The Bindings object lives in a holder that is
 * a child of the control and is found again by its object name. bind() chooses a setter by binding
 * name and widget kind, and for controls the user can change it connects their user-action signals
 * to a writer that passes the new value back. Each binding gets its own connection context, so
 * binding a name again, or unbinding it, first drops the old connections. The setters block the
 * control's signals, so a value pushed in is not written back as if the user had entered it.
 */
#include "platform/ui/control_binding.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSignalBlocker>
#include <algorithm>
#include <cmath>
#include <map>

#include "platform/foundation/system_log.h"
#include "platform/ui/formatter.h"

namespace platform {

namespace {

// Object name of the holder; holderOf looks only among direct children with this name, so each
// control keeps at most one holder, made by ensureHolder.
constexpr const char* kHolderName = "vxBindings";

// Shows a label's bound text elided in the middle when the label is narrower than it, the whole text as its tool
// tip: for a label that gives up its text's width to the layout (a path beside a button), which would otherwise
// cut the text off mid-letter at its right edge. Follows the label's size.
class MiddleElider : public QObject {
 public:
  // Parented to the label so it is deleted with it; the filter makes the text be elided again
  // whenever the width or font changes.
  explicit MiddleElider(QLabel* label) : QObject(label), label_(label) { label->installEventFilter(this); }

  void setText(const QString& text) {
    text_ = text;
    show();
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    // Returns false so the label still handles its own resize and font events.
    if (watched == label_ && (event->type() == QEvent::Resize || event->type() == QEvent::FontChange)) show();
    return false;
  }

 private:
  void show() {
    // The width left for text: the contents width less the margin on both sides, e.g. 200 − 2 × 4
    // = 192; a negative result becomes 0 in the elidedText call below.
    const int room = label_->contentsRect().width() - 2 * label_->margin();
    const QString shown = QFontMetrics(label_->font()).elidedText(text_, Qt::ElideMiddle, std::max(room, 0));
    // Comparing first means a resize that keeps the same elided result does not set the text
    // again.
    if (label_->text() != shown) label_->setText(shown);
    // An empty tool tip when the whole text fits; otherwise the full text.
    label_->setToolTip(shown == text_ ? QString() : text_);
  }

  QLabel* label_;
  QString text_;
};

// Holds a control's bindings as its child, so that they end with it, and one connection context per binding,
// so that binding a name again drops the user-action connections of the binding it replaces.
class BindingHolder : public QObject {
 public:
  explicit BindingHolder(QWidget* control) : QObject(control) { setObjectName(kHolderName); }
  Bindings bindings;

  // Deleting the old context object disconnects every connection made with it as context, so the
  // replaced binding's user-action handlers stop writing.
  QObject* freshContext(const std::string& binding) {
    dropContext(binding);
    auto* context = new QObject(this);
    contexts_[binding] = context;
    return context;
  }
  void dropContext(const std::string& binding) {
    auto it = contexts_.find(binding);
    if (it == contexts_.end()) return;
    delete it->second;
    contexts_.erase(it);
  }
  // What the user gave the control goes to the bound object.
  auto writer(const std::string& binding) {
    return [this, binding](const Value& v) { bindings.propagateValue(v, binding, "bind"); };
  }

 private:
  std::map<std::string, QObject*> contexts_;
};

BindingHolder* holderOf(const QWidget* control) {
  return control ? control->findChild<BindingHolder*>(kHolderName, Qt::FindDirectChildrenOnly) : nullptr;
}

BindingHolder& ensureHolder(QWidget* control) {
  if (BindingHolder* h = holderOf(control)) return *h;
  return *new BindingHolder(control);
}

QString textOf(const Value& v) { return QString::fromStdString(v.toString()); }

// Non-finite input gives lo; otherwise the value is rounded and then clamped, e.g. 7.6 in 0..5 → 8
// → 5.
int wholeNumber(const Value& v, int lo, int hi) {
  const double x = v.toDouble();
  if (!std::isfinite(x)) return lo;
  return int(std::clamp<double>(std::round(x), lo, hi));
}

// A bar's position for a bound number (see the header).
int progressPosition(const QProgressBar* bar, const Value& v) {
  // Optional minValue/maxValue properties on the bar give the bound range, which is mapped
  // linearly onto the bar's range: with 0..1 on a 0..100 bar, 0.25 → 25. Without maxValue, or when
  // both ends are equal, the raw number is only rounded and clamped.
  const QVariant from = bar->property("minValue"), to = bar->property("maxValue");
  double x = v.toDouble();
  if (to.isValid()) {
    const double a = from.isValid() ? from.toDouble() : 0.0, b = to.toDouble();
    if (b != a) x = bar->minimum() + (x - a) / (b - a) * (bar->maximum() - bar->minimum());
  }
  return wholeNumber(Value(x), bar->minimum(), bar->maximum());
}

bool bindValueOf(QWidget* control, BindingHolder& holder, QObject* context, BindingInfo info) {
  Bindings& b = holder.bindings;
  const std::string name = "value";
  auto write = holder.writer(name);
  if (auto* button = qobject_cast<QAbstractButton*>(control)) {
    b.bind(name, std::move(info), [button](const Value& v) {
      const QSignalBlocker quiet(button);
      button->setChecked(v.toBool());
    });
    // clicked comes only from user actions, so the checked state set by the binding is never
    // written back.
    QObject::connect(button, &QAbstractButton::clicked, context, [button, write] { write(Value(button->isChecked())); });
    return true;
  }
  if (auto* field = qobject_cast<QLineEdit*>(control)) {
    b.bind(name, std::move(info), [field](const Value& v) { setObjectValue(field, v); });
    setFieldCommitHandler(field, write);
    return true;
  }
  if (auto* slider = qobject_cast<QAbstractSlider*>(control)) {
    b.bind(name, std::move(info), [slider](const Value& v) {
      const QSignalBlocker quiet(slider);
      slider->setValue(wholeNumber(v, slider->minimum(), slider->maximum()));
    });
    // The setter above blocks signals, so only positions the user changes reach the writer.
    QObject::connect(slider, &QAbstractSlider::valueChanged, context, [write](int position) { write(Value(position)); });
    return true;
  }
  if (auto* combo = qobject_cast<QComboBox*>(control)) {
    b.bind(name, std::move(info), [combo](const Value& v) {
      const QSignalBlocker quiet(combo);
      if (combo->isEditable()) combo->setEditText(textOf(v));
      else combo->setCurrentIndex(combo->findText(textOf(v)));
    });
    QObject::connect(combo, &QComboBox::activated, context, [combo, write] { write(Value(combo->currentText().toStdString())); });
    // An editable combo also commits typed text; editingFinished also fires on focus loss, so the
    // modified flag filters out unchanged text and is cleared so the same edit is not written
    // twice.
    if (QLineEdit* edit = combo->lineEdit()) {
      QObject::connect(edit, &QLineEdit::editingFinished, context, [combo, edit, write] {
        if (!edit->isModified()) return;
        edit->setModified(false);
        write(Value(combo->currentText().toStdString()));
      });
    }
    return true;
  }
  if (auto* label = qobject_cast<QLabel*>(control)) {
    // A label whose horizontal size policy is Ignored gets middle elision instead of plain text.
    if (label->sizePolicy().horizontalPolicy() == QSizePolicy::Ignored) {
      auto* elider = new MiddleElider(label);
      b.bind(name, std::move(info), [elider](const Value& v) { elider->setText(textOf(v)); });
    } else {
      b.bind(name, std::move(info), [label](const Value& v) { label->setText(textOf(v)); });
    }
    return true;
  }
  if (auto* bar = qobject_cast<QProgressBar*>(control)) {
    b.bind(name, std::move(info), [bar](const Value& v) { bar->setValue(progressPosition(bar, v)); });
    return true;
  }
  return false;
}

}  // namespace

bool bind(QWidget* control, const std::string& binding, BindingInfo info) {
  if (!control) return false;
  BindingHolder& holder = ensureHolder(control);
  // The context is made before it is known whether the name is supported; the failure branch below
  // deletes it again.
  QObject* context = holder.freshContext(binding);
  Bindings& b = holder.bindings;
  auto* combo = qobject_cast<QComboBox*>(control);
  bool bound = false;
  if (binding == "value") {
    bound = bindValueOf(control, holder, context, std::move(info));
  } else if (binding == "enabled") {
    b.bind(binding, std::move(info), [control](const Value& v) { control->setEnabled(v.toBool()); });
    bound = true;
  } else if (binding == "hidden") {
    b.bind(binding, std::move(info), [control](const Value& v) { control->setHidden(v.toBool()); });
    bound = true;
  } else if (binding == "selectedIndex" && combo) {
    b.bind(binding, std::move(info), [combo](const Value& v) {
      const QSignalBlocker quiet(combo);
      // Null or an out-of-range index both clear the combo's current item (−1).
      const int64_t index = v.isNull() ? -1 : v.toInteger();
      combo->setCurrentIndex(index >= 0 && index < combo->count() ? int(index) : -1);
    });
    auto write = holder.writer(binding);
    QObject::connect(combo, &QComboBox::activated, context, [write](int index) { write(Value(index)); });
    bound = true;
  } else if (binding == "content" && combo) {
    // Holding the holder by reference works because this setter is stored in the holder's own
    // bindings, which go away with the holder.
    b.bind(binding, std::move(info), [combo, &holder](const Value& v) {
      {
        // Signals stay blocked only while the items are replaced; the two refreshes below run
        // after the blocker's scope ends and apply the bound selection to the new items.
        const QSignalBlocker quiet(combo);
        combo->clear();
        for (const Value& item : v.toArray()) combo->addItem(textOf(item));
      }
      // The selection, from the new items.
      holder.bindings.refresh("selectedIndex");
      holder.bindings.refresh("value");
    });
    bound = true;
  }
  if (!bound) {
    holder.dropContext(binding);
    systemLogf(LogLevel::Error, "bind: a %s has no binding \"%s\"", control->metaObject()->className(),
               binding.c_str());
  }
  return bound;
}

// Nothing to do for a control that has never been bound.
void unbind(QWidget* control, const std::string& binding) {
  BindingHolder* h = holderOf(control);
  if (!h) return;
  h->dropContext(binding);
  h->bindings.unbind(binding);
  // A field's commit handler is set directly rather than through a context, so it has to be
  // cleared here by hand.
  if (auto* field = qobject_cast<QLineEdit*>(control); field && binding == "value") {
    setFieldCommitHandler(field, nullptr);
  }
}

// Gives nullopt when the control has no holder.
std::optional<BindingInfo> bindingInfo(const QWidget* control, const std::string& binding) {
  BindingHolder* h = holderOf(control);
  return h ? h->bindings.infoForBinding(binding) : std::nullopt;
}

// These wrappers drop bind()'s result; an unsupported control is only logged.
void bindValue(QAbstractButton* button, BindingInfo info) { bind(button, "value", std::move(info)); }
void bindValue(QLineEdit* field, BindingInfo info) { bind(field, "value", std::move(info)); }
void unbindValue(QWidget* control) { unbind(control, "value"); }
std::optional<BindingInfo> valueBindingInfo(const QWidget* control) { return bindingInfo(control, "value"); }

}  // namespace platform
