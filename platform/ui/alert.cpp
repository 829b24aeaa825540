#include "platform/ui/alert.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <QVariant>

#include "platform/graphics/font.h"
#include "platform/ui/modal_session.h"
#include "platform/ui/presenter.h"
#include "platform/ui/window.h"
#include "platform/ui/window_placement.h"

namespace platform {

namespace {

constexpr const char* kAlertProperty = "vxAlert";
constexpr double kWidth = 420;

// The colours of the program's own alert (its dark panel, light texts, flat rounded buttons with the default one
// in orange), so that a question the platform asks looks like every other alert of the program.
constexpr const char* kAlertStyleSheet =
    "QWidget#vxAlertView { background-color: #1c1c1e; }"
    "QLabel { color: #e5e5ea; background: transparent; }"
    "QLabel#messageText { color: #ffffff; }"
    "QPushButton { background-color: #2c2c2e; color: #e5e5ea; border: 1px solid #636366; border-radius: 6px;"
    "  min-width: 96px; min-height: 28px; padding: 0 12px; }"
    "QPushButton:pressed { background-color: #48484a; border-color: #8e8e93; color: #ffffff; }"
    "QPushButton:default { background-color: #e67e00; border-color: #e67e00; color: #ffffff; }"
    "QPushButton:default:pressed { background-color: #ff9f0a; border-color: #ff9f0a; }"
    "QLineEdit { background-color: #2c2c2e; color: #ffffff; border: 1px solid #636366; border-radius: 4px;"
    "  padding: 0 4px; selection-background-color: #e67e00; selection-color: #ffffff; }";

}  // namespace

Alert::Alert() : window_(std::make_unique<Window>(false)) {
    window_->setProperty(kAlertProperty, QVariant::fromValue(static_cast<void*>(this)));
    // A dialog's title bar, as the program's alerts have: the window manager frames it over the window it answers.
    window_->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    QWidget* content = window_->contentView();
    content->setObjectName("vxAlertView");
    content->setAttribute(Qt::WA_StyledBackground, true);
    content->setStyleSheet(QString::fromLatin1(kAlertStyleSheet));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 16);
    column->setSpacing(8);
    auto* message = new QLabel(content);
    message->setObjectName("messageText");
    message->setWordWrap(true);
    message->setFont(Font::systemFont(15, FontWeight::Bold).qfont());
    auto* informative = new QLabel(content);
    informative->setObjectName("informativeText");
    informative->setWordWrap(true);
    informative->setFont(Font::systemFont(13).qfont());
    informative->hide();
    auto* row = new QHBoxLayout();
    row->setObjectName("buttons");
    row->addStretch(1);
    column->addWidget(message);
    column->addWidget(informative);
    column->addSpacing(8);
    column->addLayout(row);
}

Alert::~Alert() = default;

Alert* Alert::alertOfWindow(const Window* window) {
    if (window == nullptr) return nullptr;
    return static_cast<Alert*>(window->property(kAlertProperty).value<void*>());
}

void Alert::setMessageText(const QString& text) {
    window_->contentView()->findChild<QLabel*>("messageText")->setText(text);
    window_->setWindowTitle(text);
}

void Alert::setInformativeText(const QString& text) {
    auto* label = window_->contentView()->findChild<QLabel*>("informativeText");
    label->setText(text);
    label->setVisible(!text.isEmpty());
}

QString Alert::messageText() const { return window_->contentView()->findChild<QLabel*>("messageText")->text(); }
QString Alert::informativeText() const {
    return window_->contentView()->findChild<QLabel*>("informativeText")->text();
}

void Alert::setAccessoryView(QWidget* view) {
    if (view == accessory_) return;
    auto* column = static_cast<QVBoxLayout*>(window_->contentView()->layout());
    if (accessory_) {
        column->removeWidget(accessory_);
        delete accessory_;
    }
    accessory_ = view;
    if (!view) return;
    view->setParent(window_->contentView());
    view->setFixedSize(view->size());
    // Below the texts, above the gap before the buttons.
    column->insertWidget(2, view, 0, Qt::AlignLeft);
}

QWidget* Alert::accessoryView() const { return accessory_; }

QPushButton* Alert::addButtonWithTitle(const QString& title) {
    auto* row = window_->contentView()->findChild<QHBoxLayout*>("buttons");
    auto* button = new QPushButton(title, window_->contentView());
    button->setFont(Font::systemFont(13, FontWeight::Semibold).qfont());
    const int response = NSAlertFirstButtonReturn + int(buttons_.size());
    // Its own session, wherever it lies: another alert may have come up over it meanwhile.
    QObject::connect(button, &QPushButton::clicked, button,
                     [window = window_.get(), response] { stopModalForWindow(window, response); });
    // The first button is the default one and sits at the right end; later ones line up to its left.
    if (buttons_.empty()) {
        button->setDefault(true);
        row->addWidget(button);
    } else {
        row->insertWidget(1, button);
    }
    buttons_.push_back(button);
    return button;
}

int Alert::runModal() {
    // An alert always has a way out.
    if (buttons_.empty()) addButtonWithTitle(QStringLiteral("OK"));
    // Return presses the first button, Escape the one titled "Cancel" (when there is one).
    if (window_->findChildren<QShortcut*>().isEmpty()) {
        QPushButton* first = buttons_.front();
        for (QKeySequence key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
            QObject::connect(new QShortcut(key, window_.get()), &QShortcut::activated, first, &QPushButton::click);
        }
        for (QPushButton* button : buttons_) {
            if (button->text() != QLatin1String("Cancel")) continue;
            QObject::connect(new QShortcut(QKeySequence(Qt::Key_Escape), window_.get()), &QShortcut::activated,
                             button, &QPushButton::click);
            break;
        }
    }
    QWidget* content = window_->contentView();
    // A wrapped label's own height for a width may leave the last line's descenders a pixel short: each text
    // gets the height its lines need at the width it has.
    const QMargins margins = content->layout()->contentsMargins();
    const int textWidth = int(kWidth) - margins.left() - margins.right();
    for (QLabel* label : content->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
        const QRect needed = QFontMetrics(label->font())
                                 .boundingRect(QRect(0, 0, textWidth, 100000), Qt::TextWordWrap | label->alignment(),
                                               label->text());
        label->setMinimumHeight(label->text().isEmpty() ? 0 : needed.height());
    }
    content->layout()->activate();
    const int height = content->layout()->heightForWidth(int(kWidth));
    window_->setContentSize({kWidth, double(height > 0 ? height : content->sizeHint().height())});
    placeOverFrontWindow(window_.get());
    if (accessory_) {
        accessory_->setFocus();
        if (auto* field = qobject_cast<QLineEdit*>(accessory_)) field->selectAll();
    }
    const int response = currentPresenter().runModal(*window_);
    window_->orderOut();
    return response;
}

std::optional<QString> runTextInputAlert(const QString& message, const QString& text) {
    Alert alert;
    alert.setMessageText(message);
    alert.addButtonWithTitle(QStringLiteral("OK"));
    alert.addButtonWithTitle(QStringLiteral("Cancel"));
    auto* field = new QLineEdit(text);
    field->setFont(Font::systemFont(13).qfont());
    field->resize(kTextInputFieldWidth, kTextInputFieldHeight);
    alert.setAccessoryView(field);
    if (alert.runModal() != NSAlertFirstButtonReturn) return std::nullopt;
    return field->text();
}

}  // namespace platform
