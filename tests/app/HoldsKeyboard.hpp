#pragma once

#include <QApplication>
#include <QTest>

namespace pondril::test {

// Whether `widget` has the keyboard, once the window system has caught up: a window activated
// by code becomes active a few events later.
inline bool holdsKeyboard(const QWidget* widget) {
    return QTest::qWaitFor([widget] { return QApplication::focusWidget() == widget; });
}

} // namespace pondril::test
