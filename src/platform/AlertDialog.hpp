#pragma once

#include "platform/Services.hpp"

#include <QMessageBox>

#include <vector>

class QAbstractButton;
class QLineEdit;

namespace pondril {

// The modal alert of the running program. Its buttons come in the request's order, the first
// the default (Return) and the last the cancel button (Escape). A text field, when asked for,
// is 280 x 26 above the buttons, holds the initial text selected and has the keyboard when the
// alert opens.
class AlertDialog final : public QMessageBox {
    Q_OBJECT
public:
    AlertDialog(QWidget* parent, const AlertRequest& request);

    // Runs the alert in its own event loop until it is answered.
    AlertResponse run();
    QLineEdit* field() const { return field_; }

private:
    std::vector<QAbstractButton*> buttons_;
    QLineEdit* field_ = nullptr;
};

} // namespace pondril
