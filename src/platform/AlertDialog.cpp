#include "platform/AlertDialog.hpp"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace pondril {

AlertDialog::AlertDialog(QWidget* parent, const AlertRequest& request) : QMessageBox(parent) {
    setIcon(request.critical ? QMessageBox::Critical : QMessageBox::Warning);
    // Messages carry file names and the user's own text: a "<b>" in them is shown, not obeyed.
    setTextFormat(Qt::PlainText);
    setText(request.message);
    setInformativeText(request.informativeText);
    if (auto* informative = findChild<QLabel*>("qt_msgbox_informativelabel"))
        informative->setTextFormat(Qt::PlainText);
    if (request.buttons.isEmpty()) {
        buttons_.push_back(addButton(QMessageBox::Ok));
    } else {
        for (int i = 0; i < request.buttons.size(); ++i) {
            auto role = i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole;
            buttons_.push_back(addButton(request.buttons[i], role));
        }
    }
    setDefaultButton(qobject_cast<QPushButton*>(buttons_.front()));
    // QMessageBox finds no Escape button among several of the same role by itself.
    if (buttons_.size() > 1)
        setEscapeButton(buttons_.back());
    if (!request.textField)
        return;
    // QMessageBox has no accessory view: the field goes into its grid, between the texts and
    // the row of buttons.
    field_ = new QLineEdit(*request.textField, this);
    field_->setFixedSize(280, 26);
    auto* grid = qobject_cast<QGridLayout*>(layout());
    auto* buttonRow = findChild<QDialogButtonBox*>();
    if (grid && buttonRow) {
        int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(grid->indexOf(buttonRow), &row, &column, &rowSpan, &columnSpan);
        grid->removeWidget(buttonRow);
        grid->addWidget(field_, row, 1, 1, std::max(1, grid->columnCount() - 1));
        grid->addWidget(buttonRow, row + 1, column, rowSpan, columnSpan);
    }
    // The field, not the default button, has the keyboard once the alert shows.
    field_->selectAll();
    field_->setFocus(Qt::OtherFocusReason);
}

AlertResponse AlertDialog::run() {
    exec();
    AlertResponse response;
    for (std::size_t i = 0; i < buttons_.size(); ++i)
        if (clickedButton() == buttons_[i])
            response.button = static_cast<int>(i);
    if (!clickedButton() && buttons_.size() > 1)
        response.button = static_cast<int>(buttons_.size()) - 1; // closed: the cancel button
    if (field_)
        response.fieldText = field_->text();
    return response;
}

} // namespace pondril
