#pragma once

class QCoreApplication;

namespace pondril {

// Installs Qt's own texts in Simplified Chinese, whatever the system's language, so that the
// standard buttons of alerts, the edit menus of text fields and the file dialogs speak the
// language of the rest of the interface. Without the translation files Qt keeps its English;
// false then.
bool installChineseQtTexts(QCoreApplication& application);

} // namespace pondril
